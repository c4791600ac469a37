// The interpreter floor of the tiered execution: one loop that runs the main
// CPU's 65816 code instruction by instruction on the CPU-state bus, charges
// each instruction's time to the master clock, keeps the beam, coprocessors
// and APU in step, and bounces calls into translated bodies. Here: the run
// entries, the run loop and its batches, and the console's catch-up.
#include "runtime/bridge/bridge_internal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bodies/dispatch.h"
#include "base/env.h"
#include "cpu/interp816.h"
#include "cpu/op65816.h"
#include "runtime/bodies/protocol.h"
#include "runtime/bus/apu_bridge.h"
#include "runtime/bodies/fallback_capture.h"
#include "runtime/bus/write_log.h"
#include "snes/audio/apu.h"
#include "snes/cart.h"
#include "snes/catch_up.h"
#include "snes/dma.h"
#include "snes/refresh.h"
#include "snes/scheduler.h"
#include "snes/chips/cx4.h"
#include "snes/chips/sa1.h"
#include "snes/chips/sdd1.h"
#include "snes/chips/superfx.h"
#include "snes/snes.h"
#include "snes/base/timing.h"
#include "base/file_read.h"

namespace bridge {

// ---- the console's catch-up after an instruction, by events ----
// A run brings the console to the CPU's clock only once the clock reaches
// the scheduler's next clock (snes_schedule_next(), snes/scheduler.h): the
// first clock at which the catch-up could do more than move the DRAM
// refresh point and the beam on by plain adds and count the APU's time (a
// line end, the HDMA point, an IRQ position, the auto-joypad start, a
// refresh pause, the APU batch falling due, the run's deadline; 0: after
// every instruction). Before that the console may stand behind the clock
// (snes_schedule_left_behind), and since every stretch without an event gives
// the same console however it is cut up, bringing it up later in one go
// ends in the same state. Whatever can see or change the console first
// brings it up to the CPU's clock (bridge_settle): register and port
// accesses, calls into translated code, the end of the run. The run's beam
// hold is the scheduler's deadline slot. A batch of plain instructions may
// run on past the refresh pauses that fall before the next other event
// (snes_schedule_run_to).
// ---- nesting and owner, the runs' stops and ends, the counts ----
RunNesting s_nesting;
SliceState s_slice;
Counts s_counts;

// The console up to the CPU's clock where a run left it behind; then the
// instruction under way ends with the whole catch-up, since what follows
// may change what the console meets next.
[[gnu::noinline]] void bridge_settle_slow(CpuState* cpu) {
  snes_schedule_brought_up();
  if (!g_snes) return;
  SnesCatchUp up{kCatchUpRefresh | kCatchUpBeam};
  up.beam_hold = snes_beam_hold_at();
  up.publish = &cpu->sync_cycles;
  snes_catch_up(g_snes, &cpu->master_cycles, up);
}

namespace {

// ---- scope names ----
struct ScopeSlot {
  bool used;
  uint32_t pc;
  char name[20];
};
// The names of the runs' levels by entry PC (a table made at the first
// name asked for), and the last name asked for (a slot, once filled, keeps
// its PC and name).
struct ScopeNames {
  ScopeSlot* slots = nullptr;
  uint32_t last_pc = ~0u;
  const char* last_name = nullptr;
};
ScopeNames s_scope_names;

[[gnu::noinline]] const char* scope_name_find(uint32_t pc24) {
  if (!s_scope_names.slots) s_scope_names.slots = (ScopeSlot*)calloc(4096, sizeof(ScopeSlot));
  if (!s_scope_names.slots) return "interp@(table full)";
  // The product's high bits spread nearby addresses; a short probe keeps a
  // lookup cheap once the table fills (every run of the interpreter asks).
  uint32_t h = (pc24 * 0x9E3779B1u) >> 20;
  for (int probe = 0; probe < 32; probe++) {
    ScopeSlot& s = s_scope_names.slots[(h + probe) & 0xFFF];
    if (!s.used) {
      s.used = true;
      s.pc = pc24;
      snprintf(s.name, sizeof s.name, "interp@$%06X", pc24);
      return s.name;
    }
    if (s.pc == pc24) return s.name;
  }
  return "interp@(table full)";
}
inline const char* scope_name(uint32_t pc24) {
  if (pc24 == s_scope_names.last_pc) return s_scope_names.last_name;
  const char* name = scope_name_find(pc24);
  if (s_scope_names.slots) {
    s_scope_names.last_pc = pc24;
    s_scope_names.last_name = name;
  }
  return name;
}
bool irq_for_cpu_pending() {
  if (!g_snes) return false;
  if (g_snes->irqFlag) return true;
  Cart* cart = g_snes->cart;
  if (!cart) return false;
  if (cart->superfx && cart->superfx->irq_line) return true;
  if (cart->cx4 && cx4_irq_pending(cart->cx4)) return true;
  if (cart->sa1 && sa1_cpu_irq_pending(cart->sa1)) return true;
  return false;
}

// ---- quiescence ----
struct QRecord {
  uint32_t pc;
  uint16_t a, x, y, s, d;
  uint8_t db, pb, flags, e;
  uint64_t wepoch, repoch;
  long step;
  int repeat;
};

// Opcodes the loop looks at after executing them: RTI, the indirect
// jumps, the calls and the returns.
constexpr auto make_op_class() {
  std::array<uint8_t, 256> t{};
  for (int op = 0; op < 256; op++) {
    const OpInfo& o = kOpInfo[op];
    t[op] = o.is("RTI") || o.jumps_indirect() || o.calls() || o.returns();
  }
  return t;
}
constexpr std::array<uint8_t, 256> kOpClass = make_op_class();

// ---- batches of plain instructions ----
// Where the loop would do no more between instructions than charge their
// time, the interpreter runs them back to back (interp816_run_batch). A
// batch ends before an opcode the loop looks at (kOpClass), one that can
// change the program bank (the polled-byte check watches bank $C0), WAI
// and STP, and after the first instruction whose bus callbacks reach past
// plain memory: those charge the batch's instructions first
// (batch_charge), so whatever the access sees or changes finds the clocks
// as the loop would have left them. Reads of plain memory see no clock;
// where one moves the dynamic-value epoch the batch notes the step, as
// the loop's progress test would.
// What the loop does after an opcode depends on the run: RTS and RTL end
// only a plain run (its exit test), RTI an interrupt run, and the bank
// watch belongs to the frame driver's runs (until quiescent). Each run
// stops its batches at its own set; the rest run on.
// A plain run's batch may instead watch the stack (see run_batch): then TXS
// and TCS, which can move S anywhere, end it in place of RTS and RTL.
// The calls ask (2): a remembered one goes on inside the batch (see
// g_dispatch_pass_calls below).
constexpr auto make_batch_stops(bool plain, bool interrupt, bool bank_watch, bool stack_watch = false) {
  std::array<uint8_t, 256> t{};
  for (int op = 0; op < 256; op++) {
    const OpInfo& o = kOpInfo[op];
    if (o.jumps_indirect() || o.halts()) t[op] = 1;
    if (o.calls()) t[op] = 2;
    if (plain && !stack_watch && o.returns()) t[op] = 1;
    if (plain && stack_watch && o.loads_sp()) t[op] = 1;
    if (interrupt && o.is("RTI")) t[op] = 1;
    // The opcodes that can change the program bank (the calls among them
    // still ask).
    if (bank_watch && o.moves_bank() && !t[op]) t[op] = 1;
  }
  return t;
}
constexpr std::array<uint8_t, 256> kBatchStops = make_batch_stops(true, true, true);
constexpr std::array<uint8_t, 256> kBatchStopsPlain = make_batch_stops(true, false, false);
constexpr std::array<uint8_t, 256> kBatchStopsPlainWatched = make_batch_stops(true, false, false, true);
constexpr std::array<uint8_t, 256> kBatchStopsMain = make_batch_stops(false, false, true);
constexpr std::array<uint8_t, 256> kBatchStopsInterrupt = make_batch_stops(false, true, false);

struct RunParams {
  uint32_t entry;
  uint16_t exit_s;
  uint32_t* out_first;
  uint32_t* out_exit;
  RunMode mode;
  bool yield_mode;  // a scheduler run with a yield PC
  const uint32_t* targets;
  int ntargets;
  // The run may process the console's deadline event at the frame
  // driver's deadline (see run_deadline_event).
  bool deadline_event;
  // The frame driver's runs (until quiescent) and the scheduler loops.
  bool sched() const { return mode >= RunMode::Scheduler; }
  bool until_q() const { return mode == RunMode::Quiescent; }
  bool interrupt() const { return mode == RunMode::Interrupt; }
  bool plain() const { return mode == RunMode::Plain; }
};


// The innermost run's level on the recompiled-call stack while it waits to
// be pushed (see run_core): what the push at the run's entry would have
// recorded. At most one waits: every run inside another starts behind a
// bounce, which pushes the outer run's level.
// hint: whether the last run could wait: a run pushes at its entry when
// the last could not (as every run once did) and waits otherwise, until its
// own set-up tells (see run_core).
struct RunWrapper;
struct LazyLevel {
  RunWrapper* wrapper = nullptr;  // null: nothing waits
  const char* name = nullptr;
  uint16_t entry_s = 0;
  uint8_t entry_kind = 0;
  bool hint = false;
};
LazyLevel s_lazy_level;
void lazy_level_push();
void level_push_at_entry();

// An instruction of c cycles (at least 1) run by the interpreter, its bus
// accesses in s_bus: its time charged to the CPU record; returns its
// master clocks.
inline uint64_t charge_insn(CpuState* cpu, int c) {
  const uint64_t cost = interp816_insn_clocks(uint32_t(c), s_bus.cycles, s_bus.master, kClocksPerInternalCycle);
  cpu->cycles += uint64_t(c);
  cpu->master_cycles += cost;
  return cost;
}

void finish_clean(Interp816* ip, CpuState* cpu) {
  bridge_settle(cpu);
  sync_interp_to_cpu(ip, cpu);
  if (snes_apu_batch_pending()) bridge_apu_flush_owed(cpu);
}

// The runs' batch record (see BatchState).
constexpr Interp816Batch make_batch_record() {
  Interp816Batch b{};
  b.stop = &s_batch.stop;
  b.internal_clock = kClocksPerInternalCycle;
  b.epoch2 = &s_progress.dyn_epoch;
  b.pass_calls = g_dispatch_pass_calls;
  b.log = s_batch.log;
  b.log_room = BatchState::kLogRoom;
  b.watch_lo = 0x10000;
  return b;
}
}  // namespace
constinit BatchState s_batch{make_batch_record()};
namespace {

struct BounceSave {
  int owner_depth, recomp_base;
  int apu_driving;
  BounceSave() : owner_depth(s_bounce.owner_depth), recomp_base(s_bounce.recomp_base), apu_driving(g_interp_apu_driving) {}
  ~BounceSave() {
    s_bounce.owner_depth = owner_depth;
    s_bounce.recomp_base = recomp_base;
    g_interp_apu_driving = apu_driving;
  }
};

// One run of the interpreter on the main bus: its registers, what it has
// seen so far and the features it tests per instruction.
struct Run {
  Interp816 ipv;
  Interp816* ip;
  long cap;
  uint64_t base_w, base_d;
  long total;
  long j;
  uint32_t head[8];
  int nhead;
  QRecord* qrec;
  QRecord qbuf[64];
  int yield_steps;
  Cart* cart;
  bool has_chip;
  bool host_checks, ibr, traces, sa1_board, wlog_pc;
  bool batches;  // plain instructions may run in batches (see run_batch)
  bool stack_watch;  // a plain run whose batches may watch the stack (see run_batch)
  long lean_until;  // the steps that go alone first: kLeanSteps where the entry's last run was short (see ShortRuns)
  const uint8_t* batch_stops;  // the opcodes that end this run's batches
  bool by_events;  // the console's catch-up waits for the scheduler's next clock
};

constexpr RunEnd kBail{RunEnd::Bail};
constexpr RunEnd kClean{RunEnd::Clean};

// What a step tells the loop: go on; after an instruction, that it was a
// plain one (straight to the step cap) or that the CPU took WAI; that the
// frame driver's run went on past its deadline as a new run (see
// run_deadline_event); or that the run ends with `end`.
// (One word: the kinds of RunEnd, then the loop's own.)
struct Flow {
  enum Kind : uint8_t { Bail = RunEnd::Bail, Clean = RunEnd::Clean, Skip = RunEnd::Skip, GoOn, PlainStep, TookWai, Onward };
  Kind kind = GoOn;
  int skip = 0;
  constexpr bool ended() const { return kind <= Skip; }
  constexpr RunEnd end() const { return RunEnd{RunEnd::Kind(kind), skip}; }
};
constexpr Flow kGoOn{Flow::GoOn};
constexpr Flow kPlainStep{Flow::PlainStep};
constexpr Flow kTookWai{Flow::TookWai};
constexpr Flow kOnward{Flow::Onward};
constexpr Flow ended(RunEnd end) { return Flow{Flow::Kind(end.kind), end.skip}; }

// Ends a run: the registers back to the CPU, pending APU time flushed.
Flow run_leave(Run& r, CpuState* cpu, RunEnd end) {
  finish_clean(r.ip, cpu);
  return ended(end);
}

// The interpreter's record as runs on a CPU lay it out before loading its
// registers and entry: the callbacks, the pre-opcode hook and the inline
// pages, everything else zero. Runs one after another mostly find the same
// (the key: what the layout was made from and the page tables' owners), and
// take a copy instead of laying it out anew.
struct RunLayout {
  const CpuState* cpu = nullptr;
  Interp816Read8 read8 = nullptr;
  Interp816PreOpcode pre = nullptr;
  void* pre_ctx = nullptr;
  uint8_t pre_one = 0, pre_op = 0;
  const uint8_t* ram = nullptr;
  uint64_t generation = 0;  // the page table's (the board, its pages, the store hook)
  bool pages_off = false;
  Interp816 ipv{};
};
RunLayout s_run_layout;

[[gnu::noinline]] void run_layout_build(CpuState* cpu, Interp816Read8 read8, const Interp816Quirks* quirks) {
  RunLayout& lay = s_run_layout;
  Interp816* ip = &lay.ipv;
  memset(ip, 0, sizeof *ip);
  ip->owner = cpu;
  ip->read8 = read8;
  ip->write8 = bridge_bus_write;
  ip->read16 = bridge_bus_read_word;
  ip->write16 = bridge_bus_write_word;
  // BRK is the real instruction on the main CPU: signature byte, frame, vector.
  ip->brk_hook_enabled = 0;
  interp816_set_quirks(ip, quirks);
  inline_pages_attach(ip, cpu);
  // (A hook that may reach the bridge other than through the bus's
  // callbacks could find logged reads not yet taken.)
  if (quirks->pre_opcode && !quirks->bus_only) ip->logged_pages = nullptr;
  lay.cpu = cpu;
  lay.read8 = read8;
  lay.pre = quirks->pre_opcode;
  lay.pre_ctx = quirks->pre_opcode_ctx;
  lay.pre_one = quirks->one_opcode;
  lay.pre_op = quirks->opcode;
  lay.ram = cpu->ram;
  lay.generation = g_page_table.generation;
  lay.pages_off = s_test.read_pages_off;
}

// The entries whose last plain run was short. A batch's set-up costs more
// than a few instructions going alone, so a plain run from such an entry
// takes its first kLeanSteps instructions one by one (the events scheduled
// at its entry all the same), and batches from there. Where a batch ends
// changes nothing (see run_batch): only how the run is cut up follows the
// table.
constexpr long kLeanSteps = 4;
struct ShortRuns {
  uint32_t key[256] = {};  // the entry PC + 1 where its last run was short, else 0
  static constexpr size_t slot(uint32_t pc24) { return (pc24 ^ (pc24 >> 8)) & 255; }
  bool holds(uint32_t pc24) const { return key[slot(pc24)] == pc24 + 1; }
  // A run's end: `held` whether the table held its entry at its start.
  void note(uint32_t pc24, long steps, bool held) {
    if (steps < kLeanSteps)
      key[slot(pc24)] = pc24 + 1;
    else if (held)
      key[slot(pc24)] = 0;
  }
};
ShortRuns s_short_runs;

// A run's step counts and marks as its entry leaves them.
inline void run_marks_start(Run& r) {
  r.base_w = s_progress.write_epoch;
  r.base_d = s_progress.dyn_epoch;
  r.total = 0;
  r.j = 0;
  r.nhead = 0;
  r.qrec = nullptr;
  r.yield_steps = 0;
}

// Sets up the interpreter at the run's entry and decides once which of the
// features that are off in ordinary runs this one tests per step.
void run_enter(Run& r, CpuState* cpu, const RunParams& rp) {
  load_switches();
  bridge_settle(cpu);
  rom_pages_check();
  r.cap = s_test.step_cap > 0 ? s_test.step_cap : S.step_cap;
  const Interp816Read8 read8 = s_test.read_pages_off ? bridge_bus_read_general : s_rom_pages.read8[rp.plain()];
  const Interp816Quirks* const quirks = interp816_main_cpu_quirks();
  RunLayout& lay = s_run_layout;
  if (lay.cpu != cpu || lay.read8 != read8 || lay.pre != quirks->pre_opcode || lay.pre_ctx != quirks->pre_opcode_ctx ||
      lay.pre_one != quirks->one_opcode || lay.pre_op != quirks->opcode || lay.ram != cpu->ram ||
      lay.generation != g_page_table.generation || lay.pages_off != s_test.read_pages_off ||
      (s_rom_pages.enabled && g_page_table.ram != cpu->ram))
    run_layout_build(cpu, read8, quirks);
  r.ipv = lay.ipv;
  Interp816* ip = r.ip = &r.ipv;
  load_regs(ip, cpu);
  ip_set_pc(ip, rp.entry);

  run_marks_start(r);
  snes_apu_batch_set_size(uint64_t(S.apu_thresh));
  r.cart = g_snes ? g_snes->cart : nullptr;
  Cart* const cart = r.cart;
  r.has_chip = cart && (cart->superfx || cart->cx4 || cart->dsp1 || cart->sdd1 || cart->sa1);

  r.host_checks =
      s_hooks.count || rp.yield_mode || rp.ntargets > 0 ||
      (s_nesting.kept.sched_depth > 0 && s_nesting.depth > 1 && !rp.sched() && s_nesting.kept.sched_yield_pc);
  r.ibr = S.ibr && rp.entry >= S.ibr_lo && rp.entry <= S.ibr_hi &&
          (!S.ibr_one_frame || long(snes_frame_counter) == S.ibr_frame);
  r.traces = S.any_trace || r.ibr;
  if (r.ibr)
    fprintf(stderr, "[ibr] ENTER frame=%d pc=$%06X s_exit=$%04X cpu->S=$%04X\n", (int)snes_frame_counter, rp.entry,
            rp.exit_s, cpu->s);
  r.sa1_board = cart && cart->type == kCartSa1;
  // The address-range write log's register dump wants the PC of the
  // instruction making each write and the registers as they are.
  r.wlog_pc = S.wlog_pc;
  // The catch-up by events: in runs whose host checks and traces look at
  // the console between instructions nowhere, with the console's refresh
  // counting this CPU's clock and our APU time line. A board's
  // coprocessors still follow the clock instruction by instruction.
  r.by_events = g_snes && !r.host_checks && !r.traces && !r.wlog_pc &&
                !(s_test.sync_each >= 0 ? s_test.sync_each : S.sync_each) &&
                g_snes_cpu_clock == &cpu->master_cycles;
  r.batches = r.by_events && !r.sa1_board && ip->bus_cycles && !s_batch.on;
  if (!r.batches) return;  // (what follows only batches look at)
  r.stack_watch = rp.plain() && (!ip->pre_opcode || quirks->plain_stack);
  r.lean_until = rp.plain() && s_short_runs.holds(rp.entry) ? kLeanSteps : 0;
  r.batch_stops = rp.until_q()     ? kBatchStopsMain.data()
                  : rp.interrupt() ? kBatchStopsInterrupt.data()
                  : rp.plain()     ? kBatchStopsPlain.data()
                                 : kBatchStops.data();
}

// The events scheduled anew after a catch-up (see snes_schedule_events):
// the scheduler's next clock, 0 when the next instruction must catch up
// whatever it takes. Inside a batch nothing sees the clock (what could, a
// register or port access, charges the batch and brings the console up
// first, refresh included, and ends the batch), so the refresh pauses
// before the beam's event may as well be charged by the catch-up after the
// batch's last instruction (see snes_schedule_run_to). The APU's batch counts the
// instructions' clocks without the pauses, so its clock stays as it is. A
// batch that ends earlier for another reason, past a pause, meets the
// refresh slot after its last instruction and is caught up there, as one
// instruction going alone would be.
// kStart: the caller has found a run that batches (so by events), no beam
// hold and (with the APU's share) its batch not full.
template <bool kStart = false>
inline uint64_t schedule_events(const Run& r, const CpuState* cpu, bool apu) {
  if (!kStart && (!r.by_events || g_snes_beam_hold)) {
    snes_schedule_now();
    return 0;
  }
  // The console's next events (the HDMA point and quiet line ends passed
  // over where batches gain from it), the APU's batch falling due among
  // them with the APU's share. (Without it, on SA-1 boards with the frame
  // time line, the APU is not brought up here at all; that mode is set at
  // frame starts.)
  return snes_schedule_events<kStart>(g_snes, {cpu->master_cycles, kStart || r.batches, apu});
}

// The frame driver's run ends before its next instruction once the clock
// reached its deadline (the step cap, which reports, being far): the end
// of the run, or a translated body called first, settles the console with
// the deadline's hold, which leaves it as the whole catch-up would, the
// APU's share then flushed at the same clock. True when that is so (the
// console then left behind).
[[gnu::always_inline]] inline bool stop_at_deadline(const Run& r, CpuState* cpu, const RunParams& rp) {
  // (The clock past the deadline, rare, asked first; the deadline's slot
  // is UINT64_MAX while there is none.)
  if (cpu->master_cycles < snes_beam_hold_at()) return false;
  if (r.has_chip || !(r.by_events && rp.until_q() && r.j + 1 < r.cap)) return false;
  snes_schedule_left_behind();
  cpu->sync_cycles = cpu->master_cycles;
  return true;
}

// The console to the CPU's new clock, the APU's share batched. The
// instruction that crosses the deadline does not take the beam past it:
// the frame driver renders the line at that point, before the line's HDMA
// transfer.
// kGeneral: the general loop's (see after_step), which looks at the deadline
// here; the other's caller has, and only its runs off coprocessor boards
// stop short of the beam's event (a board's chips are brought along by the
// whole catch-up).
template <bool kGeneral>
[[gnu::noinline]] void process_due(Run& r, CpuState* cpu, const RunParams& rp, bool apu) {
  if (kGeneral && stop_at_deadline(r, cpu, rp)) return;
  if (!kGeneral && snes_schedule_next() && !r.has_chip) {
    const uint64_t beam = snes_beam_or_hold();
    if (cpu->master_cycles < beam && snes_process_pauses(g_snes, &cpu->master_cycles, &cpu->sync_cycles, apu, beam))
      return;
  }
  snes_schedule_brought_up();
  s_counts.full_syncs++;
  if (g_snes) {
    SnesProcessAsk ask;
    ask.hold = snes_beam_hold_at();
    ask.publish = &cpu->sync_cycles;
    ask.apu = apu;
    snes_process_events(g_snes, &cpu->master_cycles, ask);
    // A frame driver's run whose clock reached its deadline (here once the
    // refresh pause is charged) ends before its next instruction: no next
    // event to find (0 is also what the end of the run leaves).
    if (rp.until_q() && cpu->master_cycles >= snes_beam_hold_at())
      snes_schedule_now();
    else
      schedule_events(r, cpu, apu);
  } else {
    cpu->sync_cycles = cpu->master_cycles;
    if (apu) snes_apu_batch_run(nullptr, cpu->master_cycles, snes_apu_batch_size());  // (dropped: no console)
  }
}

// Whether the CPU's time counts towards the APU (not on SA-1 boards with
// the frame time line, which brings the APU up at frame starts).
inline bool run_apu_share(const Run& r) {
  return !(r.sa1_board && rtl_apu_frame_timeline_active() && !rtl_apu_extended_frame_timing());
}

// Before the first instruction of a run that may batch: the console's next
// events, as the catch-up after that instruction would find them, so that
// the first instructions can run in a batch too. The console stands at the
// run's clock; where the refresh point does too but its cached stretch is a
// past line's, a charge at the point itself (nothing is owed there) finds
// the current one. Where translated code called the run, its blocks left
// the point behind the clock inside the stretch free of pauses: a charge at
// the clock owes nothing there either and only moves the point on (the
// charge after the first instruction finds the same pauses from either).
// Not while the APU's share is due: its catch-up falls to the first
// instruction as before.
constexpr uint64_t kStartBatchMinClocks = 128;
[[gnu::noinline]] void schedule_at_entry(Run& r, CpuState* cpu, const RunParams& rp) {
  if (!g_snes || g_snes_beam_hold) return;
  if (rp.until_q() && !(snes_deadline_at() > cpu->master_cycles)) return;  // (no batches, or the run ends at once)
  const bool apu = run_apu_share(r);
  if (apu && snes_apu_batch_full()) return;
  // (Where the refresh unit cannot tell its next pause without a charge,
  // the one that owes nothing comes first: the events are then scheduled
  // once, from the point it leaves.)
  const uint64_t line_start = g_snes->beamClock - g_snes->hPos;
  if (!snes_refresh_due_from(cpu->master_cycles, line_start) &&
      (snes_refresh_point_at(cpu->master_cycles) || snes_refresh_free_at(cpu->master_cycles, line_start)))
    snes_refresh_charge_at(&cpu->master_cycles);
  const uint64_t next = schedule_events<true>(r, cpu, apu);
  // An event a few instructions away (the HDMA point after the render
  // point) would end the batch at once: the first instruction then goes
  // alone, followed by the whole catch-up, as without a known event.
  if (next < cpu->master_cycles + kStartBatchMinClocks) snes_schedule_now();
}

// After an instruction: its time counted towards the APU, and the console
// brought up when the clock reached the next event, a board's coprocessors
// along. kGeneral: the general loop's (see run_loop).
template <bool kGeneral = true>
[[gnu::always_inline]] inline void after_step(Run& r, CpuState* cpu, const RunParams& rp, uint64_t cost) {
  const bool apu = run_apu_share(r);
  if (apu) snes_apu_batch_add(cost);
  if (cpu->master_cycles < snes_schedule_next()) {
    snes_schedule_left_behind();
    // The coprocessors to the new clock while one runs, as the whole
    // catch-up would take them (the refresh point moves on without a charge
    // before it); while they are idle, the clock they are owed.
    if (r.has_chip) {
      cpu->sync_cycles = cpu->master_cycles;
      snes_chips_follow(r.cart, cpu->master_cycles);
    }
    return;
  }
  if (!kGeneral && stop_at_deadline(r, cpu, rp)) return;
  process_due<kGeneral>(r, cpu, rp, apu);
}

// Whether the frame driver's run that reached its deadline may process the
// deadline event there and go on as a new run (run_deadline_event): one
// where the console's event stands at the deadline, that batches (so nothing
// but the interpreter looks at the console or the run between
// instructions: no host checks, traces or write log; a board's chips only
// follow the clock, as at the run's end) and has
// made no call into a translated body (its level on the recompiled-call
// stack still waits, no inner run has been, so nothing has moved the
// deadline, and no unwind stands).
inline bool run_deadline_in_place(const Run& r, const RunParams& rp) {
  uint32_t pending;  // requests, WAI and STP (a fresh record has none)
  memcpy(&pending, &r.ip->irq_wanted, 4);
  return rp.deadline_event && r.batches && s_lazy_level.wrapper && !s_unwind.active && !S.ibr && !pending;
}
Flow run_deadline_event(Run& r, CpuState* cpu, RunParams& rp);

// The frame driver's run ends at a deliverable IRQ, at the deadline, in the
// polled-byte wait, or where the CPU repeats a state without progress; at
// the deadline it may go on as a new run instead (kOnward).
[[gnu::always_inline]] inline Flow run_check_quiescent(Run& r, CpuState* cpu, RunParams& rp) {
  Interp816* ip = r.ip;
  if (r.total > 0 && !ip->i && g_snes && (g_snes->irqFlag || (r.has_chip && irq_for_cpu_pending()))) {
    s_slice.resume_pc24 = ip_pc24(ip);
    return run_leave(r, cpu, kClean);
  }
  const uint64_t hold = snes_beam_hold_at();  // the deadline's slot: UINT64_MAX while none
  if (hold != kSlotNone && cpu->master_cycles >= hold) {
    s_slice.resume_pc24 = ip_pc24(ip);
    if (run_deadline_in_place(r, rp)) return run_deadline_event(r, cpu, rp);
    return run_leave(r, cpu, kClean);
  }
  if (ip->pb == s_idle.byte_poll_bank && !S.no_d9ff && polled_byte_fast_path(ip, cpu, hold == kSlotNone ? 0 : hold))
    return run_leave(r, cpu, kClean);
  if (hold == kSlotNone) {
    if (ip->pb >= s_idle.vblank_poll_bank) vblank_fast_forward(ip, cpu, 0);
    if (!r.qrec) {
      r.qrec = r.qbuf;
      memset(r.qbuf, 0, sizeof r.qbuf);
    }
    QRecord* qrec = r.qrec;
    const long j = r.j;
    QRecord cur{ip_pc24(ip), ip->a, ip->x, ip->y, ip->s, ip->dp, ip->db, ip->pb,
                uint8_t(interp816_getFlags(ip)), ip->e, s_progress.write_epoch, s_progress.read_epoch, j, 0};
    int match = -1;
    for (int q = 0; q < 64; q++) {
      const QRecord& rec = qrec[q];
      if (rec.step == 0 || rec.step > j || j - rec.step > 256) continue;
      if (rec.pc == cur.pc && rec.a == cur.a && rec.x == cur.x && rec.y == cur.y && rec.s == cur.s &&
          rec.d == cur.d && rec.db == cur.db && rec.pb == cur.pb && rec.flags == cur.flags && rec.e == cur.e &&
          rec.wepoch == cur.wepoch && rec.repoch == cur.repoch) {
        match = q;
        break;
      }
    }
    if (match >= 0 && qrec[match].repeat >= 1) {
      s_slice.resume_pc24 = cur.pc;
      s_slice.yields.quiescent = 1;
      return run_leave(r, cpu, kClean);
    }
    cur.repeat = match >= 0 ? qrec[match].repeat + 1 : 0;
    qrec[j & 63] = cur;
  }
  return kGoOn;
}

// The host's checks before an instruction: pre-opcode hooks, the yield PC
// of a scheduler run, the nested yield hand-off and the target list.
Flow run_host_checks(Run& r, CpuState* cpu, RunParams& rp) {
  Interp816* ip = r.ip;
  if (s_hooks.count) {
    uint32_t pc = ip_pc24(ip) & 0x7FFFFF;
    for (int h = 0; h < s_hooks.count; h++) {
      if (s_hooks.at[h].pc != pc) continue;
      sync_interp_to_cpu(ip, cpu);
      s_hooks.redirect_valid = false;
      s_hooks.at[h].fn(cpu, ip_pc24(ip));
      rom_pages_check();
      load_regs(ip, cpu);
      if (s_hooks.redirect_valid) {
        ip_set_pc(ip, s_hooks.redirect_pc24);
        pc = s_hooks.redirect_pc24 & 0x7FFFFF;
        continue;
      }
      break;
    }
  }
  // yield-mode checks (scheduler runs with a yield PC)
  if (rp.yield_mode) {
    if (poll_gate(ip, cpu, cpu_read8(cpu, ip->pb, ip->pc))) return run_leave(r, cpu, kClean);
    if ((ip_pc24(ip) & 0x7FFFFF) == (s_nesting.kept.sched_yield_pc & 0x7FFFFF)) {
      uint8_t flag = cpu_read8(cpu, 0, s_nesting.kept.sched_yield_flag_addr);
      if (code_is_flag_poll(cpu, ip, s_nesting.kept.sched_yield_flag_addr)) {
        if (flag == s_nesting.kept.sched_yield_flag_value) {
          s_slice.resume_pc24 = ip_pc24(ip);
          return run_leave(r, cpu, kClean);
        }
        ip->mf = 1;
        ip->db = ip->pb;
        if (++r.yield_steps > 16) {
          if (S.yield_diag) {
            static int n = 0;
            if (n++ < 64)
              fprintf(stderr, "[yield_diag] pc=$%06X flag=$%02X want=$%02X m=%u x=%u db=$%02X sp=$%04X a=$%04X z=%u\n",
                      ip_pc24(ip), flag, s_nesting.kept.sched_yield_flag_value, ip->mf, ip->xf, ip->db, ip->s, ip->a,
                      ip->z);
          }
          s_slice.resume_pc24 = ip_pc24(ip);
          return run_leave(r, cpu, kClean);
        }
      }
    }
  }
  // nested yield hand-off: a plain run inside a scheduler run reaching the yield PC
  if (s_nesting.kept.sched_depth > 0 && s_nesting.depth > 1 && !rp.sched() && s_nesting.kept.sched_yield_pc &&
      (ip_pc24(ip) & 0x7FFFFF) == (s_nesting.kept.sched_yield_pc & 0x7FFFFF)) {
    uint8_t flag = cpu_read8(cpu, 0, s_nesting.kept.sched_yield_flag_addr);
    if (flag == s_nesting.kept.sched_yield_flag_value ||
        (r.total > 16 && code_is_flag_poll(cpu, ip, s_nesting.kept.sched_yield_flag_addr))) {
      s_unwind.active = true;
      s_unwind.owner_depth = s_nesting.depth - 1;
      s_unwind.pc24 = ip_pc24(ip);
      s_unwind.is_deadline = false;
      if (r.ibr)
        fprintf(stderr, "[ibr] nested yield hand-off -> $%06X sp=$%04X flag=$%02X owner_depth=%d\n", s_unwind.pc24,
                ip->s, flag, s_unwind.owner_depth);
      return run_leave(r, cpu, kClean);
    }
  }
  // target list
  if (rp.ntargets > 0) {
    uint32_t pc = ip_pc24(ip) & 0x7FFFFF;
    for (int t = 0; t < rp.ntargets; t++) {
      if ((rp.targets[t] & 0x7FFFFF) == pc) {
        finish_clean(ip, cpu);
        if (cpu_dispatch_has_entry(cpu, ip_pc24(ip))) cpu_dispatch_pc_paired(cpu, ip_pc24(ip), 0);
        return ended(kClean);
      }
    }
  }
  return kGoOn;
}

// The traces that look at an instruction before it runs.
void run_trace_before(Run& r, CpuState* cpu, const RunParams& rp, uint32_t pc24, uint8_t op) {
  Interp816* ip = r.ip;
  if (S.trap_badpb && ((ip->pb >= 0x40 && ip->pb <= 0x7D) || ip->pb >= 0xC0)) {
    fprintf(stderr, "[trap-badpb] interp entered PB=$%02X at pc=$%06X op=$%02X frame=%d sp=$%04X — corrupted control transfer\n",
            ip->pb, pc24, op, (int)snes_frame_counter, ip->s);
    if (S.itrace) itrace_dump(rp.entry, r.total, r.head, r.nhead);
    fflush(stderr);
    exit(43);
  }
  if (S.xce_trace && op == 0xFB)
    fprintf(stderr, "[xce] f=%d pc=$%06X e=%d->%d sp=$%04X\n", (int)snes_frame_counter, pc24, ip->e, ip->c, ip->s);
  if (S.itrace) itrace_step(ip, pc24, op);
  if (S.c2watch && pc24 >= 0xC2FD40 && pc24 <= 0xC30000) {
    static int n = 0;
    if (n++ < 3000) {
      Sdd1* sdd1 = r.cart ? r.cart->sdd1 : nullptr;
      uint8_t rr[4];
      for (int i = 0; i < 4; i++) rr[i] = sdd1 ? sdd1_read(sdd1, uint16_t(0x4804 + i)) : 255;
      fprintf(stderr,
              "[c2w] f=%d pc=$%06X m=%u x=%u e=%u db=$%02X sp=$%04X a=$%04X b=%02X %02X %02X %02X r4804=%02X "
              "r4805=%02X r4806=%02X r4807=%02X\n",
              (int)snes_frame_counter, pc24, ip->mf, ip->xf, ip->e, ip->db, ip->s, ip->a, op,
              cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 1)), cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 2)),
              cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 3)), rr[0], rr[1], rr[2], rr[3]);
    }
  }
}

inline bool chip_pages_for_batch(Interp816* ip);

// Runs one instruction, charges its time and brings the console to the new
// clock. Returns the opcode it ran. kDiag: the run may have traces, the
// write log's register dump or coprocessors (without, their tests go).
template <bool kDiag>
[[gnu::always_inline]] inline uint8_t run_execute(Run& r, CpuState* cpu, const RunParams& rp, uint32_t pc24) {
  Interp816* ip = r.ip;
  const bool traces = kDiag && r.traces;
  // The opcode is the instruction's first bus read; it is only fetched
  // ahead when a trace needs it before the instruction runs.
  uint8_t op = traces ? cpu_read8(cpu, ip->pb, ip->pc) : 0;
  if (traces) run_trace_before(r, cpu, rp, pc24, op);
  const uint16_t d_before = ip->dp, s_before = ip->s;
  // (The inline ROM pages carry the access speed; a MEMSEL change is
  // caught where it can happen: the bus writes, the calls into translated
  // bodies and the host's hooks, and the start of a run.)
  s_bus.cycles = 0;
  s_bus.master = 0;
  s_bus.first_read = 0xCB;  // a CPU waiting in WAI fetches nothing
  s_bus.cpu = cpu;
  s_bus.on = true;
  cpu->sync_cycles = cpu->master_cycles;
  if (kDiag && r.wlog_pc) [[unlikely]] {
    g_interp_wlog_pc24 = pc24;
    sync_interp_to_cpu(ip, cpu);
  }
  // While a board's chips are idle an instruction alone reads from the
  // bus's table as a batch does (see chip_pages_for_batch).
  const bool chip_pages = !kDiag && r.has_chip && !snes_chips_running() && chip_pages_for_batch(ip);
  int c = interp816_runOpcode(ip);
  if (chip_pages) ip->read_pages = nullptr;
  s_bus.on = false;
  op = s_bus.first_read;
  // time
  if (c < 1) c = 1;
  const uint64_t cost = charge_insn(cpu, c);
  if (traces) {
    if (S.cyc_watch && pc24 >= S.cyc_lo && pc24 <= S.cyc_hi)
      fprintf(stderr, "[cyc] f=%d pc=$%06X op=$%02X cyc=%d bus_xfers=%u bus_master=%llu internal=%u master_delta=%llu\n",
              (int)snes_frame_counter, pc24, op, c, s_bus.cycles, (unsigned long long)s_bus.master,
              c > int(s_bus.cycles) ? unsigned(c - int(s_bus.cycles)) : 0u, (unsigned long long)cost);
    if (S.dtrace && ip->dp != d_before)
      fprintf(stderr, "[interp_d] f=%d pc=$%06X op=$%02X D=$%04X->$%04X S=$%04X->$%04X\n", (int)snes_frame_counter,
              pc24, op, d_before, ip->dp, s_before, ip->s);
  }
  after_step<kDiag>(r, cpu, rp, cost);
  return op;
}

// A call the interpreter made: into a translated body where one exists
// (the bounce), else on in the interpreter.
[[gnu::always_inline]] inline Flow run_call(Run& r, CpuState* cpu, RunParams& rp, uint32_t pc24, uint8_t op,
                                           uint16_t s_before) {
  Interp816* ip = r.ip;
  const uint32_t target = ip_pc24(ip);
  const int len = op == 0x22 ? 4 : 3;
  bool bounce = true;
  // Known to have no body: the look-up found none, and outside banks
  // $7E/$7F (whose RAM guard counts its refusals) asking again finds none.
  bool no_body = false;
  const uint8_t mx = uint8_t((ip->mf << 1) | ip->xf);
  if (call_memo_holds(pc24, target, mx) && !r.ibr) return kGoOn;
  sync_interp_to_cpu(ip, cpu);
  if (rp.sched() && !interp_bridge_scheduler_aot_enabled()) bounce = false;
  if (bounce && excluded_target(target)) bounce = false;
  if (bounce && !cpu_dispatch_has_entry(cpu, target)) {
    bounce = false;
    no_body = !in_wram_banks(target);
  }
  if (!bounce) {
    if (r.ibr)
      fprintf(stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X (interp into target) sp=$%04X\n", op, pc24, target,
              ip->s);
    if (no_body || !_cpu_dispatch_lookup(cpu, target)) {
      const uint32_t row = tier2_discover(pc24, target, mx, 3, 1);
      ram_routine_note(target, pc24, mx);
      // (No body under either look-up: the same answer whatever the run.)
      if (!in_wram_banks(target) && (no_body || !cpu_dispatch_has_entry(cpu, target)))
        call_memo_note(pc24, target, mx, row);
    }
    return kGoOn;
  }
  bridge_settle(cpu);
  if (snes_apu_batch_due()) bridge_apu_flush(cpu);
  if (s_lazy_level.wrapper) lazy_level_push();
  int res;
  {
    BounceSave save;
    s_bounce.recomp_base = g_recomp_stack_top;
    if (s_bounce.owner_depth == 0 || rp.sched()) s_bounce.owner_depth = s_nesting.depth;
    g_interp_apu_driving = 0;
    res = cpu_dispatch_pc_paired(cpu, target, op == 0x22 ? 3 : 2);
  }
  snes_schedule_now();  // the translated body ran the console its own way
  rom_pages_check();
  load_regs(ip, cpu);
  if (r.ibr)
    fprintf(stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X sp_pre=$%04X aot_ret=%d sp_post=$%04X\n", op, pc24,
            target, s_before, res, cpu->s);
  const uint32_t cont = (pc24 & 0xFF0000) | uint16_t(uint16_t(pc24) + len + cpu_dispatch_inline_arg_bytes(target));
  if (res == 0) {
    ip_set_pc(ip, cont);
  } else if (s_unwind.active) {
    // The unwind is this run's when it owns the bounce; any run that owns
    // one goes on at the unwind's PC (a run that is not the scheduler's,
    // an interrupt handler's say, has no slice to end at a deadline).
    if (s_unwind.owner_depth != s_nesting.depth) return run_leave(r, cpu, kClean);
    const uint32_t upc = s_unwind.pc24;
    const bool dl = s_unwind.is_deadline && rp.sched();
    s_unwind.active = false;
    s_unwind.is_deadline = false;
    if (dl) {
      s_slice.resume_pc24 = upc;
      return run_leave(r, cpu, kClean);
    }
    if (r.ibr)
      fprintf(stderr, "[ibr] yield-unwind -> $%06X sp=$%04X yield_pc=$%06X sched=%d depth=%d\n", upc, cpu->s,
              s_nesting.kept.sched_yield_pc, rp.sched() ? 1 : 0, s_nesting.depth);
    if (S.yield_stack_diag && snes_frame_counter > 5389)
      fprintf(stderr, "[yield_stack] frame=%d bounce=$%06X sp_pre=$%04X sp_unwind=$%04X resume=$%06X\n",
              (int)snes_frame_counter, target, s_before, cpu->s, upc);
    ip_set_pc(ip, upc);
  } else {
    if (res == 1 && (s_nesting.kept.owner_is_sched || !(cpu->s > s_nesting.kept.owner_exit_s))) {
      ip_set_pc(ip, cont);
    } else if (rp.sched()) {
      static int n = 0;
      if (n++ < 8)
        fprintf(stderr,
                "[interp_bridge] yield-mode NLR exit (non-unwind) _air=%d target=$%06X frame=%d site=$%06X "
                "sp_pre=$%04X sp=$%04X s_enter=$%04X - contained bail\n",
                res, target, (int)snes_frame_counter, pc24, s_before, cpu->s, rp.exit_s);
      return run_leave(r, cpu, kBail);
    } else {
      return run_leave(r, cpu, s_nesting.depth > 1 ? RunEnd{RunEnd::Skip, res} : kClean);
    }
  }
  return kGoOn;
}

// What follows an instruction: progress and WAI, then for the opcodes the
// loop looks at, the end of an interrupt run, indirect jumps, calls and the
// returns of a plain run.
[[gnu::always_inline]] inline Flow run_after(Run& r, CpuState* cpu, RunParams& rp, uint32_t pc24, uint8_t op, uint16_t s_before) {
  Interp816* ip = r.ip;
  // STP: the CPU stays stopped until reset. The frame driver and the
  // interrupt runs hand that on; the record built for the next run would
  // forget it.
  if (ip->stopped && (rp.until_q() || rp.interrupt())) [[unlikely]] {
    s_slice.yields.stp = 1;
    s_slice.resume_pc24 = ip_pc24(ip);
    return run_leave(r, cpu, kClean);
  }
  if (rp.until_q()) {
    if (s_progress.write_epoch != r.base_w || s_progress.dyn_epoch != r.base_d) {
      // Pending APU time is not flushed on every bit of progress: it is
      // batched up to the flush threshold, and every APU port access
      // flushes first, so the SPC700 still sees each port access at its
      // own time.
      if (ip->waiting) return kTookWai;
      r.j = 0;
      r.base_w = s_progress.write_epoch;
      r.base_d = s_progress.dyn_epoch;
    } else if (ip->waiting) {
      return kTookWai;
    }
  } else if (rp.sched()) {
    if (ip->waiting) return kTookWai;
  } else if (ip->waiting) {
    if (rp.interrupt() && s_slice.interrupt_bound) {
      s_slice.interrupt_stopped = true;
      return kTookWai;
    }
    ip->waiting = 0;
  }
  if (kOpClass[op] == 0) {
    if (r.total == 0 && rp.out_first) *rp.out_first = ip_pc24(ip);
    if (r.nhead < 8) r.head[r.nhead++] = pc24 | (uint32_t(op) << 24);
    return kPlainStep;
  }
  // RTI ends an interrupt run
  if (rp.interrupt() && op == 0x40) return run_leave(r, cpu, kClean);
  // first PC
  if (r.total == 0 && rp.out_first) *rp.out_first = ip_pc24(ip);
  if (r.nhead < 8) r.head[r.nhead++] = pc24 | (uint32_t(op) << 24);
  // indirect jumps
  if (op == 0x6C || op == 0x7C || op == 0xDC) {
    uint32_t t = ip_pc24(ip);
    if (!_cpu_dispatch_lookup(cpu, t)) {
      tier2_discover(pc24, t, uint8_t((ip->mf << 1) | ip->xf), 4, 1);
      ram_routine_note(t, pc24, uint16_t((ip->mf << 1) | ip->xf));
    }
  }
  // calls
  if (op == 0x20 || op == 0xFC || op == 0x22) {
    const Flow res = run_call(r, cpu, rp, pc24, op, s_before);
    if (res.kind != Flow::GoOn) return res;
  }
  // returns of a plain run
  if (r.ibr && rp.plain() && (op == 0x60 || op == 0x6B))
    fprintf(stderr, "[ibr] ret  op=$%02X pc=$%06X sp=$%04X (s_enter=$%04X exit=%d)\n", op, pc24, ip->s, rp.exit_s,
            ip->s > rp.exit_s ? 1 : 0);
  if (rp.plain() && (op == 0x60 || op == 0x6B) && ip->s > rp.exit_s) {
    if (rp.out_exit) *rp.out_exit = ip_pc24(ip);
    return run_leave(r, cpu, kClean);
  }
  return kGoOn;
}

// The step cap ends a run that made no progress for too long.
[[gnu::always_inline]] inline Flow run_step_cap(Run& r, CpuState* cpu, const RunParams& rp) {
  if (r.j + 1 < r.cap) return kGoOn;
  s_counts.bails++;
  report_bail(r.ip, cpu, rp.entry, r.head, r.nhead, rp.sched());
  if (S.itrace) itrace_dump(rp.entry, r.total, r.head, r.nhead);
  if (!rp.interrupt()) s_slice.resume_pc24 = ip_pc24(r.ip);
  if (rp.interrupt() && s_slice.interrupt_bound) {
    // The handler goes on elsewhere (see interp_bridge_run_interrupt_to).
    s_slice.resume_pc24 = ip_pc24(r.ip);
    s_slice.interrupt_stopped = true;
    return run_leave(r, cpu, kClean);
  }
  return run_leave(r, cpu, kBail);
}

// A batch of plain instructions from the loop's top (see kBatchStops),
// where the checks there and after an instruction come out the same for
// each of them: a run with a deadline past a plain instruction's reach,
// no IRQ waiting for an I flag a plain instruction cannot clear, out of
// bank $C0, past the first instruction where the run reports the PC that
// follows it, the console catching up by events (the batch notes the run's first PCs as the loop does). Counts
// the plain instructions as the loop would. Returns kBatchNone when the
// interpreter ran nothing, kBatchPlain when it ran
// plain instructions only, kBatchLast when an instruction for the loop to
// look at ended the batch: that one run and its time charged, with pc24,
// s_before and op set.
enum BatchResult { kBatchNone, kBatchPlain, kBatchLast };
// On a coprocessor board the bus's table (its work-RAM pages, and the ROM
// pages bridge_bus_read_chip has filled) serves the batch's reads inline:
// a batch runs only while the chips are idle, when every chip leaves the
// ROM to the CPU, and whatever could start one (a write outside work RAM,
// a read of its registers) charges the batch through a callback and ends
// it. So do the instructions that go alone while the chips are idle (see
// run_execute); while one runs they read through the callback, which asks
// the chip's hold at every byte. True when the pages were attached.
inline bool chip_pages_for_batch(Interp816* ip) {
  if (!s_rom_pages.chip_pages || s_test.read_pages_off || rom_pages_stale()) return false;
  ip->read_pages = g_page_table.read;
  return true;
}
BatchResult run_batch(Run& r, CpuState* cpu, const RunParams& rp, uint32_t& pc24, uint16_t& s_before, uint8_t& op) {
  Interp816* const ip = r.ip;
  const uint64_t m = cpu->master_cycles;
  const uint64_t due = snes_schedule_run_to();
  Interp816Batch& b = s_batch.record;
  b.stop_ops = r.batch_stops;
  b.stops_fixed = true;  // (every table here is a constant)
  b.budget = due > m ? due - m : 0;
  b.max_steps = uint32_t(std::min<long>(r.cap - r.j - 1, 1L << 30));
  // A plain run ends at the RTS or RTL that leaves S above the run's exit
  // mark. Instead of stopping at every return, the batch watches the
  // stack: such a return's last pull reads the byte at the new S, in bank
  // 0 above the mark, with the record's S already moved there (the pulls
  // move it before each read). Low work RAM reads come through
  // read_low_ram, which ends the batch on a byte read in the watched range
  // at the record's S (the game's variables above the mark, read at any
  // other address, do not end it); the rest of bank 0
  // below $8000 (registers, $6000-$7FFF) reaches the bus only through the
  // callbacks' general path, which ends the batch anyway. S stays below
  // $8000 (ROM, read from pages) throughout: at most 4 bytes pulled a step
  // (RTI) bound the steps, counted from page 1 at the lowest (where XCE may
  // put S), and TXS and TCS, the only free moves of S, end the batch. A
  // pre-opcode hook may move any register: no watch then (save one whose
  // quirks record says it leaves the stack as the plain instruction does).
  uint32_t watch_lo = 0x10000;
  if (r.stack_watch && ip->s <= 0x7FFB) {
    b.stop_ops = kBatchStopsPlainWatched.data();
    b.max_steps = std::min<uint32_t>(b.max_steps, (0x7FFFu - std::max<uint32_t>(ip->s, 0x1FF)) / 4);
    watch_lo = uint32_t(rp.exit_s) + 1;
  }
  b.trail = r.head + r.nhead;
  b.trail_room = uint32_t(8 - r.nhead);
  b.write_mark = r.base_w;
  b.mark2 = r.base_d;
  s_bus.cycles = 0;
  s_bus.master = 0;
  s_bus.first_read = 0xCB;
  s_bus.cpu = cpu;
  s_bus.on = true;
  cpu->sync_cycles = m;
  s_batch.stop = 0;
  s_batch.on = true;
  s_wait.polled = false;
  b.watch_lo = watch_lo;
  b.watch_len = 0x10000 - watch_lo;
  s_batch.watch_s = &ip->s;
  const bool chip_pages = r.has_chip && chip_pages_for_batch(ip);
  s_batch.chips = r.has_chip ? r.cart : nullptr;
  interp816_run_batch(ip, &b);
  // (The reads the batch's own steps logged, taken before anything looks
  // at the marks: see Interp816Batch::log.)
  if (b.log_count) batch_log_take(b.steps);
  b.watch_lo = 0x10000;
  b.watch_len = 0;
  batch_charge_over(cpu);
  s_batch.chips = nullptr;
  if (chip_pages) ip->read_pages = nullptr;
  s_batch.on = false;
  s_bus.on = false;
  if (!b.steps && !b.last) return kBatchNone;
  r.nhead += int(std::min(b.steps, b.trail_room));
  r.total += b.steps;
  if (rp.until_q() && b.write_step) {
    r.j = long(b.steps - b.write_step) + 1;
    r.base_w = b.write_mark;
    r.base_d = b.mark2;
  } else {
    r.j += b.steps;
  }
  if (!b.last) return kBatchPlain;
  pc24 = g_interp816_cur_pc;
  s_before = b.last_sp;
  op = s_bus.first_read;
  const int c = b.last_cycles < 1 ? 1 : b.last_cycles;
  const uint64_t cost = charge_insn(cpu, c);
  after_step<false>(r, cpu, rp, cost);
  return kBatchLast;
}

// Whether the loop's top may hand the next instructions to a batch.
inline bool run_batch_ok(const Run& r, const CpuState* cpu, const RunParams& rp) {
  uint32_t pending;  // requests, WAI and STP: the interpreter's adjacent bytes
  memcpy(&pending, &r.ip->irq_wanted, 4);
  if (!r.batches || pending || (r.total == 0 && rp.out_first) || snes_schedule_next() <= cpu->master_cycles ||
      r.total < r.lean_until)
    return false;
  if (rp.until_q() && (snes_beam_hold_at() == kSlotNone || g_snes->irqFlag || (r.ip->pb == s_idle.byte_poll_bank && !S.no_d9ff))) return false;
  // A board's chips batch with it only while they are idle; the frame
  // driver's run stops at a chip's IRQ as at the console's.
  if (r.has_chip && (snes_chips_running() || (rp.until_q() && irq_for_cpu_pending()))) return false;
  return r.cap - r.j > 2;
}

// ---- wait loops of any program (see idle.cpp) ----
// A batch ended on a read of a polled register (kWait..., bridge_internal.h):
// the run watches the steps that follow, one at a time as the loop runs
// them, until the CPU stands where it stood after that read with the same
// registers and the counters' flip-flops as they were (where the first
// pass came back with other registers, the watch starts once more from
// there). A pass of the kind wait_loop_opcode allows, that
// wrote nothing, read nothing through the bus's general path but polled
// registers and found the values it read as they were, repeats alike as
// long as those values stand (wait_regs_stable_until); a pass that reads
// only the counters behind their latch (and plain memory), latching once,
// is run on the counters' model instead (WaitCounters), which finds the
// first clock its outcome may change at (wait_model_bound: for the V
// counter the line, for H the pass) and the state the skipped passes
// leave (wait_model_put): the loop's passes up to there are charged alike,
// across lines and frames, as long as nothing stops
// the loop (an interrupt run's bound, the step cap, what the console's
// events raise): its steps are then charged one by one as the loop charges
// plain instructions (their time, the APU's share, the console's catch-up
// where an event falls due, the beam's among them, after which the loop's
// top looks at what it raised, the trail of the run's first steps), without
// running them, each with the registers it leaves, up to the last that
// ends before the first of those clocks; at the frame driver's deadline
// the run goes on as a new run where the loop's top would; the loop goes
// on from there. The
// watched pass is kept: where a later batch ends on the same loop with the
// same registers and the pass reads no memory but the polled register that
// ended the batch (whose value the registers then show), its steps are
// charged without watching again.
// (The registers a pass starts from and each step leaves: the record's
// register part, compared whole.)
inline const Regs816& wait_regs_of(const Interp816* ip) { return *ip; }
inline void wait_regs_put(Interp816* ip, const Regs816& w) { static_cast<Regs816&>(*ip) = w; }
struct WaitStep {
  uint32_t cycles;
  uint64_t clocks;
  uint64_t start;  // the clock it started at (the watched pass's)
  uint32_t trail;  // its opcode's address | the opcode << 24, as the run's trail keeps it
  uint32_t volatile_reads;  // its reads of volatile places (the read epoch's moves)
  Regs816 after;  // the registers it leaves
  WaitOp op;      // (the model's; its open_bus is the bus's byte after it)
};
constexpr int kWaitMaxSteps = 12;
struct WaitLoop {
  bool known = false;
  Regs816 at{};
  uint64_t generation = 0;  // the memory map's (the steps' speeds)
  uint32_t regs = 0;        // the polled registers a pass reads
  int n = 0;
  WaitStep steps[kWaitMaxSteps];
  // The counters' model of the pass (see WaitCounters), where it runs it:
  // the one step that latches (-1: none, the values never change), whether
  // a step reads the H counter, the registers before the latching step and
  // the counters as a pass starts (the latch's, the watched pass's), the
  // clock the latching step last started at, the pass's clocks and each
  // step's offset in it.
  bool model = false;
  bool reads_h = false;
  int latch = -1;
  Regs816 at_latch{};
  WaitCounters counters{};
  uint64_t latch_clock = 0;
  uint64_t pass = 0;
  uint64_t offset[kWaitMaxSteps] = {};
};
WaitLoop s_wait_loop;

bool wait_model_try(WaitLoop& w, CpuState* cpu, const WaitCounters& c0, uint8_t bus0);

// The model of a watched pass (see WaitLoop): every step decoded, one
// latch at most, and the pass run on the model from the counters it
// started with giving the registers, bus bytes and counters the steps left.
bool wait_model_build(WaitLoop& w, CpuState* cpu, const WaitCounters& c0, uint8_t bus0) {
  w.model = false;
  w.latch = -1;
  w.reads_h = false;
  const bool built = wait_model_try(w, cpu, c0, bus0);
  if (!built) w.latch = -1;  // (the skip tracks the latch of a model's pass only)
  return built;
}

bool wait_model_try(WaitLoop& w, CpuState* cpu, const WaitCounters& c0, uint8_t bus0) {
  if (!g_snes || !g_snes->ppu || g_snes_beam_hold || (w.regs & ~(kWaitLatch | kWaitVCount | kWaitHCount))) return false;
  w.pass = 0;
  for (int k = 0; k < w.n; k++) {
    WaitStep& st = w.steps[k];
    const uint8_t bus = st.op.open_bus;
    const uint32_t next = w.steps[k + 1 < w.n ? k + 1 : 0].trail & 0xFFFFFF;
    if (!wait_op_decode(cpu, st.trail & 0xFFFFFF, uint8_t(st.trail >> 24), k ? w.steps[k - 1].after : w.at, next, &st.op))
      return false;
    st.op.open_bus = bus;
    if (wait_op_latches(st.op)) {
      if (w.latch >= 0) return false;
      w.latch = k;
    }
    w.reads_h |= wait_op_reads_h(st.op);
    w.offset[k] = w.pass;
    w.pass += st.clocks;
  }
  if (w.latch >= 0) {
    WaitOp ops[kWaitMaxSteps];
    for (int k = 0; k < w.n; k++) ops[k] = w.steps[k].op;
    if (!wait_pass_forgets(ops, w.n, w.latch)) return false;
  }
  Regs816 r = w.at;
  WaitCounters c = c0;
  uint8_t bus = bus0;
  for (int k = 0; k < w.n; k++) {
    const WaitStep& st = w.steps[k];
    uint32_t h = 0, v = 0;
    if (k == w.latch) wait_beam_at(g_snes, st.start, &h, &v);
    if (!wait_op_eval(st.op, r, c, bus, h, v) || !(r == st.after) || bus != st.op.open_bus) return false;
  }
  if (!(c == wait_counters_of(g_snes))) return false;
  w.counters = w.latch >= 0 ? c0 : c;
  w.at_latch = w.latch > 0 ? w.steps[w.latch - 1].after : w.at;
  w.latch_clock = w.latch >= 0 ? w.steps[w.latch].start : 0;
  w.model = true;
  return true;
}

// Whether a pass from the latching step, the latch taking the beam at
// (h, v), goes the watched pass's way. (What it leaves comes from its own
// reads: wait_pass_forgets.)
bool wait_model_holds(const WaitLoop& w, uint32_t h, uint32_t v) {
  Regs816 r = w.at_latch;
  WaitCounters c = w.counters;
  uint8_t bus = 0;
  for (int i = 0; i < w.n; i++)
    if (!wait_op_eval(w.steps[(w.latch + i) % w.n].op, r, c, bus, h, v)) return false;
  return true;
}

// The clocks from step k's start to the latching step's next start.
inline uint64_t wait_to_latch(const WaitLoop& w, int k) {
  return (w.offset[w.latch] + w.pass - w.offset[k]) % w.pass;
}

// The model's bound, the next step being k: the first clock from which a
// latch may find the pass going another way. Where it reads the V counter
// alone, the start of the first line ahead whose latch does (none in a
// frame: never); where it reads H, the first latch of the passes from the
// next one on up to the console's next event whose beam does (none: found
// anew after that event).
uint64_t wait_model_bound(const WaitLoop& w, const CpuState* cpu, int k) {
  if (w.latch < 0) return UINT64_MAX;
  const uint64_t now = cpu->master_cycles;
  uint32_t h, v;
  if (!w.reads_h) {
    wait_beam_at(g_snes, now, &h, &v);
    for (uint32_t d = 0; d < kLinesPerFrame; d++)
      if (!wait_model_holds(w, 0, (v + d) % kLinesPerFrame)) return now - h + uint64_t(d) * kClocksPerLine;
    return UINT64_MAX;
  }
  // (A line's worth of passes at most: the bound stands there where the
  // event lies further.)
  const uint64_t until = std::min(snes_schedule_next(), snes_beam_hold_at());
  uint64_t t = now + wait_to_latch(w, k);
  for (int n = 0; t <= until; t += w.pass, n++) {
    if (n * w.pass > kClocksPerLine) return t;
    wait_beam_at(g_snes, t, &h, &v);
    if (!wait_model_holds(w, h, v)) return t;
  }
  // The first pass that starts after the event, too (the step it falls in
  // finds the bound anew).
  wait_beam_at(g_snes, t, &h, &v);
  return wait_model_holds(w, h, v) ? UINT64_MAX : t;
}

// The state the loop leaves with step k next, from the model: the
// registers, the counters and the bus's byte from the last latch on (the
// whole pass before where k is the latching step), and the values read
// noted as the bus notes them, the progress they show taken as the loop's
// top takes it (counted from the latch's line start, or from the latch
// where H is read).
void wait_model_put(Run& r, CpuState* cpu, const WaitLoop& w, int k) {
  Regs816 regs = w.latch >= 0 ? w.at_latch : w.at;
  WaitCounters c = w.counters;
  uint8_t bus = cpu->open_bus;
  uint32_t h = 0, v = 0;
  int from = 0, count = k;
  if (w.latch >= 0) {
    wait_beam_at(g_snes, w.latch_clock, &h, &v);
    from = w.latch;
    count = (k - w.latch - 1 + w.n) % w.n + 1;
  }
  const uint64_t dyn = s_progress.dyn_epoch;
  for (int i = 0; i < count; i++) {
    const WaitOp& o = w.steps[(from + i) % w.n].op;
    uint16_t got = 0;
    wait_op_eval(o, regs, c, bus, h, v, &got);
    for (int b = 0; b <= o.wide; b++)
      if (o.read[b] >= kWaitReadLatch) bridge_note_value((o.addr + uint32_t(b)) & 0xFFFFFF, uint8_t(got >> (8 * b)));
  }
  wait_regs_put(r.ip, regs);
  wait_counters_put(g_snes, c);
  cpu->open_bus = bus;
  if (s_progress.dyn_epoch != dyn) {
    r.base_d = s_progress.dyn_epoch;
    const uint64_t since = w.reads_h ? 0 : h;
    r.j = std::min<long>(r.j, long(since / w.pass) * w.n + count);
  }
}

// Whether the loop's top would let the next step run as a plain one: no
// request standing, the frame driver's run short of its deadline and of a
// deliverable IRQ, an interrupt run short of its bound, the step cap far.
inline bool wait_step_ok(const Run& r, const CpuState* cpu, const RunParams& rp) {
  uint32_t pending;
  memcpy(&pending, &r.ip->irq_wanted, 4);
  if (pending || r.j + 2 >= r.cap) return false;
  if (rp.until_q() && (cpu->master_cycles >= snes_beam_hold_at() || g_snes->irqFlag ||
                       (r.has_chip && irq_for_cpu_pending())))
    return false;
  if (rp.interrupt() && s_slice.interrupt_bound && cpu->master_cycles >= s_slice.interrupt_bound) return false;
  return true;
}

// Watches the loop's pass (see above); true with s_wait_loop holding it.
bool wait_loop_watch(Run& r, CpuState* cpu, RunParams& rp) {
  Interp816* const ip = r.ip;
  WaitLoop& w = s_wait_loop;
  w.known = false;
  w.at = wait_regs_of(ip);
  w.n = 0;
  s_wait = {};
  s_wait.watch = true;
  uint64_t writes = s_progress.write_epoch, values = s_progress.dyn_epoch;
  WaitCounters c0 = wait_counters_of(g_snes);
  uint8_t bus0 = cpu->open_bus;
  const uint32_t start = ip_pc24(ip);
  bool steady = false;
  int reads_memory = 0, again = 1;
  while (w.n < kWaitMaxSteps && wait_step_ok(r, cpu, rp)) {
    const uint32_t pc24 = ip_pc24(ip);
    uint8_t op;
    if (!wait_code_byte(cpu, pc24, &op) || !wait_loop_opcode(op)) break;
    reads_memory += wait_loop_reads_memory(op);
    const uint16_t s_before = ip->s;
    const uint64_t cycles0 = cpu->cycles, e0 = s_progress.read_epoch, clock0 = cpu->master_cycles;
    run_execute<false>(r, cpu, rp, pc24);
    WaitStep& st = w.steps[w.n++];
    st.start = clock0;
    st.op.open_bus = cpu->open_bus;
    st.cycles = uint32_t(cpu->cycles - cycles0);
    st.clocks = interp816_insn_clocks(st.cycles, s_bus.cycles, s_bus.master, kClocksPerInternalCycle);
    st.trail = pc24 | uint32_t(op) << 24;
    st.volatile_reads = uint32_t(s_progress.read_epoch - e0);
    st.after = wait_regs_of(ip);
    // (For these opcodes the loop's look after the step finds a plain one.)
    run_after(r, cpu, rp, pc24, op, s_before);
    r.total++;
    r.j++;
    // (The counters' flip-flops and latch flag as the pass found them.)
    const WaitCounters c = s_wait.regs & (kWaitLatch | kWaitVCount | kWaitHCount) ? wait_counters_of(g_snes) : c0;
    if (ip_pc24(ip) != start) continue;
    if (st.after == w.at && c.hh == c0.hh && c.vh == c0.vh && c.latched == c0.latched) {
      steady = true;
      break;
    }
    // Back where it started with other registers (a flag the code before
    // the loop left, say): the watch starts once more from here.
    if (again-- <= 0 || s_wait.other || s_progress.write_epoch != writes || 2 * w.n > kWaitMaxSteps) break;
    w.at = st.after;
    w.n = 0;
    s_wait = {};
    s_wait.watch = true;
    writes = s_progress.write_epoch;
    values = s_progress.dyn_epoch;
    c0 = c;
    bus0 = cpu->open_bus;
    reads_memory = 0;
  }
  s_wait.watch = false;
  if (!steady || s_wait.other || !s_wait.regs || s_progress.write_epoch != writes) return false;
  w.generation = g_memmap_generation;
  w.regs = s_wait.regs;
  // Values that moved during the pass (the H counter's) only where the
  // counters' model runs it.
  if (!wait_model_build(w, cpu, c0, bus0) && s_progress.dyn_epoch != values) return false;
  // One read of memory a pass, the polled one that ends the batch: the
  // registers show its value, and a later pass from the same registers may
  // skip watching.
  w.known = reads_memory == 1 && s_wait.counter_reads == 0 &&
            (s_wait.regs & ~(kWaitRdnmi | kWaitHvbjoy | kWaitJoy)) == 0 && std::popcount(s_wait.regs) == 1;
  return true;
}

// The wait loop's bound, the next step being k: the clock up to which the
// polled values stand (found from the beam, whose place in the frame moves
// on by plain adds: its events between change none of them but where that
// clock says), or where the counters' model runs the pass, the first clock
// its outcome may change at; an interrupt run's bound.
[[gnu::always_inline]] inline uint64_t wait_bound(const RunParams& rp, const WaitLoop& w, const CpuState* cpu, int k) {
  uint64_t bound = w.model ? wait_model_bound(w, cpu, k) : wait_regs_stable_until(g_snes, w.regs);
  if (rp.interrupt() && s_slice.interrupt_bound) bound = std::min(bound, s_slice.interrupt_bound);
  return bound;
}

// The loop's state with step k next: the watched step's registers, or the
// model's state where it runs the pass.
inline void wait_state_put(Run& r, CpuState* cpu, const WaitLoop& w, int k) {
  if (w.model)
    wait_model_put(r, cpu, w, k);
  else
    wait_regs_put(r.ip, k == 0 ? w.at : w.steps[k - 1].after);
}

// After a batch that ended on a polled register's read (s_wait.polled).
// Ends the run where the frame driver's deadline event does.
[[gnu::noinline]] Flow wait_loop_skip(Run& r, CpuState* cpu, RunParams& rp) {
  Interp816* const ip = r.ip;
  if (S.no_vff || !g_snes || (r.has_chip && snes_chips_running())) return kGoOn;
  if (rp.until_q() && (snes_beam_hold_at() == kSlotNone || ip->pb == s_idle.byte_poll_bank)) return kGoOn;
  WaitLoop& w = s_wait_loop;
  const bool known = w.known && w.generation == g_memmap_generation && wait_regs_of(ip) == w.at;
  if (!known && !wait_loop_watch(r, cpu, rp)) return kGoOn;
  // The console stands at the clock (the pass's last step read a register).
  if (snes_schedule_is_behind() || g_snes->beamClock != cpu->master_cycles || !wait_step_ok(r, cpu, rp)) return kGoOn;
  uint64_t bound = wait_bound(rp, w, cpu, 0);
  uint64_t pass = 0, pass_cycles = 0;
  for (int k = 0; k < w.n; k++) {
    pass += w.steps[k].clocks;
    pass_cycles += w.steps[k].cycles;
  }
  const bool apu = run_apu_share(r);
  // The last step charged ends a pass and a refresh pause short of the
  // bound (a pause charged inside a step moves its end by its clocks).
  const uint64_t margin = pass + kRefreshClocks;
  uint64_t steps = 0, cycles = 0, volatile_reads = 0, pass_reads = 0;
  for (int k = 0; k < w.n; k++) pass_reads += w.steps[k].volatile_reads;
  int k = 0;  // the next step of the pass
  for (;;) {
    uint64_t hold = snes_beam_hold_at();
    // Whole passes (from the next step on) up to the console's next event,
    // as the loop leaves them: the time charged, the APU's share, the
    // console behind the clock.
    {
      const uint64_t until = std::min(std::min(snes_schedule_next(), hold), bound - std::min(bound, margin));
      uint64_t n = cpu->master_cycles + pass < until ? (until - cpu->master_cycles - 1) / pass : 0;
      n = std::min<uint64_t>(n, uint64_t(std::max<long>(r.cap - r.j - 2, 0)) / uint64_t(w.n));
      if (n) {
        // (The last pass's latch, where the model runs it.)
        if (w.latch >= 0) w.latch_clock = cpu->master_cycles + (n - 1) * pass + wait_to_latch(w, k);
        cpu->cycles += n * pass_cycles;
        cpu->master_cycles += n * pass;
        if (apu) snes_apu_batch_add(n * pass);
        snes_schedule_left_behind();
        if (r.has_chip) {
          cpu->sync_cycles = cpu->master_cycles;
          snes_chips_follow(r.cart, cpu->master_cycles);
        }
        for (uint64_t i = 0; r.nhead < 8 && i < n * uint64_t(w.n); i++) r.head[r.nhead++] = w.steps[(uint64_t(k) + i) % uint64_t(w.n)].trail;
        r.j += long(n) * w.n;
        r.total += long(n) * w.n;
        steps += n * uint64_t(w.n);
        cycles += n * pass_cycles;
        volatile_reads += n * pass_reads;
      }
    }
    const WaitStep& st = w.steps[k];
    if (cpu->master_cycles + st.clocks + margin >= bound || r.j + 2 >= r.cap) break;
    if (k == w.latch) w.latch_clock = cpu->master_cycles;
    cpu->cycles += st.cycles;
    cpu->master_cycles += st.clocks;
    const bool due = cpu->master_cycles >= snes_schedule_next();
    after_step<false>(r, cpu, rp, st.clocks);
    if (r.nhead < 8) r.head[r.nhead++] = st.trail;
    r.j++;
    r.total++;
    steps++;
    cycles += st.cycles;
    volatile_reads += st.volatile_reads;
    k = k + 1 == w.n ? 0 : k + 1;
    if (!rp.until_q() || cpu->master_cycles < hold) {
      // The console's events processed after the step (the beam's among
      // them): the loop's top looks at what they raised before the next
      // step, and the bound is found anew from the beam brought up.
      if (due) {
        if (!wait_step_ok(r, cpu, rp)) break;
        if (!w.model || w.reads_h) bound = wait_bound(rp, w, cpu, k);
      }
      continue;
    }
    // The frame driver's deadline, which the loop's top takes: in place
    // where the run may go on as a new run (then so do the passes).
    wait_state_put(r, cpu, w, k);
    if (!ip->i && (g_snes->irqFlag || (r.has_chip && irq_for_cpu_pending()))) break;
    s_slice.resume_pc24 = ip_pc24(ip);
    if (!run_deadline_in_place(r, rp)) break;
    interp816_count_steps(steps, cycles);
    s_progress.read_epoch += volatile_reads;
    s_counts.wait_steps += steps;
    steps = cycles = volatile_reads = 0;
    const Flow f = run_deadline_event(r, cpu, rp);
    if (f.kind != Flow::Onward) return f;
    hold = snes_beam_hold_at();
    if (hold == kSlotNone || !wait_step_ok(r, cpu, rp)) return kGoOn;
    if (!w.model || w.reads_h) bound = wait_bound(rp, w, cpu, k);
  }
  wait_state_put(r, cpu, w, k);
  interp816_count_steps(steps, cycles);
  s_progress.read_epoch += volatile_reads;
  s_counts.wait_steps += steps;
  return kGoOn;
}

template <bool kDiag>
RunEnd run_loop(Run& r, CpuState* cpu, RunParams& rp) {
  Interp816* const ip = r.ip;
  for (;; r.total++) {
    if (rp.until_q()) {
      Flow res = run_check_quiescent(r, cpu, rp);
      if (res.kind == Flow::Onward) res = run_check_quiescent(r, cpu, rp);  // the new run's first checks
      if (res.kind != Flow::GoOn) return res.end();
    } else if (rp.interrupt() && s_slice.interrupt_bound && cpu->master_cycles >= s_slice.interrupt_bound)
        [[unlikely]] {
      s_slice.resume_pc24 = ip_pc24(ip);
      s_slice.interrupt_stopped = true;
      return run_leave(r, cpu, kClean).end();
    }
    if (kDiag && r.host_checks) {
      const Flow res = run_host_checks(r, cpu, rp);
      if (res.kind != Flow::GoOn) return res.end();
    }
    uint32_t pc24;
    uint16_t s_before;
    uint8_t op;
    BatchResult batch = kBatchNone;
    if (!kDiag && run_batch_ok(r, cpu, rp)) batch = run_batch(r, cpu, rp, pc24, s_before, op);
    if (batch == kBatchPlain) {
      r.total--;  // the loop's own count follows
      continue;
    }
    if (kDiag || batch == kBatchNone) {  // (the checked loop runs no batch)
      pc24 = ip_pc24(ip);
      s_before = ip->s;
      op = run_execute<kDiag>(r, cpu, rp, pc24);
    }
    const Flow res = run_after(r, cpu, rp, pc24, op, s_before);
    if (res.kind == Flow::TookWai) {
      s_slice.yields.wai = 1;
      ip->waiting = 0;
      s_slice.resume_pc24 = ip_pc24(ip);
      return run_leave(r, cpu, kClean).end();
    }
    if (res.ended()) return res.end();
    const Flow capped = run_step_cap(r, cpu, rp);
    if (capped.kind != Flow::GoOn) return capped.end();
    r.j++;
    if (batch == kBatchLast && s_wait.polled) [[unlikely]] {
      s_wait.polled = false;
      if (res.kind == Flow::PlainStep) {
        const Flow waited = wait_loop_skip(r, cpu, rp);
        if (waited.ended()) return waited.end();
      }
    }
  }
}

RunEnd run_core(CpuState* cpu, RunParams& rp) {
  Run r;
  run_enter(r, cpu, rp);
  // Who could look at the recompiled-call stack during the run: translated
  // bodies (the bounce pushes the level first), the host's hooks, the
  // traces, the write log (which also hears of every push), coprocessor
  // boards' chips and the bus's store hook. Without all but the first the
  // level may wait for a bounce (a run without one pushes and pops
  // nothing); with any, one left waiting is pushed now.
  s_lazy_level.hint = r.batches && g_wlog_configured == 0 && !g_cpu_bus_store_hook &&
                      (!r.ip->pre_opcode || interp816_main_cpu_quirks()->bus_only);
  if (!s_lazy_level.hint && s_lazy_level.wrapper) level_push_at_entry();
  if (r.batches) schedule_at_entry(r, cpu, rp);
  if (r.host_checks || r.traces || r.wlog_pc || (r.has_chip && !r.batches)) return run_loop<true>(r, cpu, rp);
  const RunEnd end = run_loop<false>(r, cpu, rp);
  if (r.batches && rp.plain()) s_short_runs.note(rp.entry, r.total, r.lean_until != 0);
  return end;
}

struct RunWrapper {
  int apu_driving;
  RunKept kept;
  const char* last;
  bool sched;
  bool pushed = false;
  RunWrapper(bool sched_run)
      : apu_driving(g_interp_apu_driving), kept(s_nesting.kept), last(g_last_recomp_func), sched(sched_run) {}
  ~RunWrapper() {
    if (pushed) RecompStackPop();
    s_lazy_level.wrapper = nullptr;  // (an inner run's is gone with it)
    s_nesting.depth--;
    g_interp_apu_driving = apu_driving;
    s_nesting.kept = kept;
    g_last_recomp_func = last;
  }
};

// The push as at the run's entry, where nothing has moved the CPU's S or
// entry kind since.
[[gnu::noinline]] void level_push_at_entry() {
  RecompStackPush(s_lazy_level.name);
  s_lazy_level.wrapper->pushed = true;
  s_lazy_level.wrapper = nullptr;
}

[[gnu::noinline]] void lazy_level_push() {
  LazyLevel& l = s_lazy_level;
  RecompStackPush(l.name);
  // The level as the push at the run's entry would have made it.
  if (g_recomp_stack_overflow > 0) {
    g_cpu_entry_s[kRecompStackDepth] = l.entry_s;
  } else {
    const int lvl = g_recomp_stack_top - 1;
    g_cpu_entry_s[lvl] = l.entry_s;
    g_cpu_entry_return_frame[lvl] = (l.entry_kind == 2 || l.entry_kind == 3) ? l.entry_kind : 0;
  }
  l.wrapper->pushed = true;
  l.wrapper = nullptr;
}

// A run with its nesting state: a scheduler loop (run) sets the scheduler's
// yield settings, the frame driver's run keeps those of the loop it runs
// in, if any.
RunEnd run_wrapped(CpuState* cpu, RunParams& rp, const BridgeRun* run = nullptr) {
  RunWrapper w(rp.sched());
  g_interp_apu_driving = 1;
  if (rp.sched()) {
    s_nesting.kept.sched_depth++;
    const bool loop = rp.mode == RunMode::Scheduler;
    if (loop) {
      s_nesting.kept.sched_yield_pc = run->yield_pc & 0xFFFFFF;
      s_nesting.kept.sched_yield_flag_addr = run->flag_addr;
      s_nesting.kept.sched_yield_flag_value = run->flag_value;
    }
    rp.yield_mode = s_nesting.kept.sched_yield_pc != 0 && loop;
  }
  s_nesting.kept.owner_is_sched = rp.sched();
  s_nesting.kept.owner_exit_s = rp.exit_s;
  s_nesting.kept.owner_exit_valid = true;
  s_nesting.depth++;
  const char* name = scope_name(rp.entry & 0xFFFFFF);
  g_last_recomp_func = name;
  // The run's level on the recompiled-call stack: pushed at once, or, where
  // the last run was one in which nothing looks at the stack before a call
  // into a translated body (see run_core), left waiting for that call.
  if (s_lazy_level.hint) {
    LazyLevel& l = s_lazy_level;
    l.wrapper = &w;
    l.name = name;
    l.entry_s = g_cpu.s;
    l.entry_kind = g_cpu.entry_kind;
  } else {
    RecompStackPush(name);
    w.pushed = true;
  }
  const RunEnd r = run_core(cpu, rp);
  if (rp.sched() && s_unwind.active) {
    fprintf(stderr, "[interp_bridge] stale LLE yield unwind cleared at scheduler exit (pc=$%06X)\n", s_unwind.pc24);
    s_unwind.active = false;
    s_unwind.is_deadline = false;
  }
  return r;
}

// The frame driver's run at its deadline (see run_deadline_in_place): it
// stands there as any run ends (the console brought up, the APU's share
// flushed, the registers in the CPU record as far as the event asks: I, or
// all of them, the rest as the run ends), the console's deadline event
// is processed, and where its handler names a next deadline the run goes
// on to it as the new run the frame driver's next slice would start at the
// same PC and clock. Ends the run cleanly at the deadline, kOnward when it
// goes on. (While the handler works the nesting state stays the run's: its
// work, the beam and the picture, looks at none of it.)
[[gnu::noinline]] Flow run_deadline_event(Run& r, CpuState* cpu, RunParams& rp) {
  const Interp816* const ip = r.ip;
  bridge_settle(cpu);
  const bool registers = g_snes_deadline.registers;
  if (registers)
    sync_interp_to_cpu(ip, cpu);
  else
    cpu->i = ip->i;  // (the frame driver's IRQ check reads it)
  if (snes_apu_batch_pending()) bridge_apu_flush_owed(cpu);
  const uint32_t pc = s_slice.resume_pc24;
  const uint64_t next = snes_process_deadline(pc);  // (the handler moves the hold on)
  if (!next) {
    if (!registers) sync_interp_to_cpu(ip, cpu);
    return ended(kClean);
  }
  s_counts.deadline_events++;
  rp.entry = pc;
  // What the new run's entry sets where it differs from this run's (see
  // run_wrapped: the rest comes out the same, its level waits as this
  // one's does). S as the CPU record would hold it (the frame driver's
  // runs are the main CPU's).
  rp.exit_s = s_nesting.kept.owner_exit_s = ip->s;
  const char* name = scope_name(pc);
  g_last_recomp_func = name;
  s_lazy_level.name = name;
  s_lazy_level.entry_s = ip->s;
  s_lazy_level.entry_kind = g_cpu.entry_kind;
  // The new run's set-up (run_enter, run_core) where it differs from this
  // one's. The frame driver's work moved the beam and drew, nothing more:
  // the switches, the hooks, the board, the inline pages and the features
  // they decide stand as this run found them (the interpreter's record
  // with them, registers included), and the console stands settled. What
  // is left: the step counts and marks from the new entry, the memory
  // map's check (a MEMSEL store during the run leaves the tables to the
  // next entry) and the first event.
  rom_pages_check();
  run_marks_start(r);
  schedule_at_entry(r, cpu, rp);
  return kOnward;
}

}  // namespace
}  // namespace bridge

using namespace bridge;

// ---------------------------------------------------------------------------

void sync_cpu_to_interp(Interp816* in, const CpuState* cpu) { load_regs(in, cpu); }

void sync_interp_to_cpu(const Interp816* in, CpuState* cpu) {
  static_cast<Regs816&>(*cpu) = *in;
  cpu->p = cpu_state_compose_p(cpu);
}

RunEnd interp_bridge_run_with(CpuState* cpu, const BridgeRun& run) {
  RunParams rp{};
  rp.mode = run.mode;
  rp.entry = run.entry & 0xFFFFFF;
  rp.exit_s = run.exit_s;
  rp.out_first = run.out_first_pc;
  rp.out_exit = run.out_exit_pc;
  return run_wrapped(cpu, rp, &run);
}

namespace {
int run_from_s(CpuState* cpu, uint32_t pc, RunMode mode) {
  BridgeRun run;
  run.mode = mode;
  run.entry = pc;
  run.exit_s = cpu->s;
  return interp_bridge_run_with(cpu, run).code();
}
}  // namespace

int interp_bridge_run(CpuState* cpu, uint32_t pc) { return run_from_s(cpu, pc, RunMode::Plain); }
int interp_bridge_run_interrupt(CpuState* cpu, uint32_t pc) { return run_from_s(cpu, pc, RunMode::Interrupt); }
int interp_bridge_run_interrupt_to(CpuState* cpu, uint32_t pc, uint64_t bound, InterpSliceEnd* end) {
  s_slice.interrupt_bound = bound ? bound : 1;
  s_slice.interrupt_stopped = false;
  s_slice.yields = {};
  const int r = run_from_s(cpu, pc, RunMode::Interrupt);
  s_slice.interrupt_bound = 0;
  const bool stopped = s_slice.interrupt_stopped;
  s_slice.interrupt_stopped = false;
  const SliceYields y = s_slice.yields;
  s_slice.yields = {};
  *end = {};
  end->stp = y.stp;
  if (r == 0) return 0;
  if (y.stp) {
    end->resume_pc = s_slice.resume_pc24;
    return 2;
  }
  if (!stopped) return 1;
  end->resume_pc = s_slice.resume_pc24;
  end->wai = y.wai;
  return 2;
}
int interp_bridge_run_until_quiescent(CpuState* cpu, uint32_t pc) { return run_from_s(cpu, pc, RunMode::Quiescent); }
int interp_bridge_run_slice(CpuState* cpu, uint32_t pc, uint64_t deadline, InterpSliceEnd* end) {
  RunParams rp{};
  rp.entry = pc & 0xFFFFFF;
  rp.exit_s = cpu->s;
  rp.mode = RunMode::Quiescent;
  // Towards the deadline event's clock the slot holds it already (and the
  // event moves it on); a slice towards another deadline holds to that one
  // for its time.
  rp.deadline_event = snes_deadline_in_place(deadline);
  std::optional<SnesDeadlineHold> own;
  if (!rp.deadline_event) own.emplace(deadline);
  const int r = run_wrapped(cpu, rp).code();
  own.reset();
  if (r == 0) return r;
  end->resume_pc = s_slice.resume_pc24;
  const SliceYields y = s_slice.yields;
  s_slice.yields = {};
  end->wai = y.wai;
  end->quiescent = y.quiescent;
  end->stp = y.stp;
  return r;
}
int interp_bridge_run_loop(CpuState* cpu, uint32_t pc, uint32_t yield_pc, uint16_t flag_addr, uint8_t flag_value) {
  BridgeRun run;
  run.mode = RunMode::Scheduler;
  run.entry = pc;
  run.exit_s = cpu->s;
  run.yield_pc = yield_pc ? yield_pc : 0xFFFFFF;
  run.flag_addr = flag_addr;
  run.flag_value = flag_value;
  return interp_bridge_run_with(cpu, run).code();
}
int interp_bridge_run_scheduler(CpuState* cpu, uint32_t pc, uint32_t yield_pc, uint16_t flag_addr) {
  return interp_bridge_run_loop(cpu, pc, yield_pc, flag_addr, 0);
}

int interp_bridge_resume_task(CpuState* cpu, uint32_t pc24, uint16_t exit_s, const uint32_t* targets, int count) {
  RunParams rp{};
  rp.entry = pc24 & 0xFFFFFF;
  rp.exit_s = exit_s;
  rp.mode = RunMode::Plain;
  rp.targets = targets;
  rp.ntargets = targets ? count : 0;
  return run_wrapped(cpu, rp).code();
}

void interp_bridge_set_master_deadline(uint64_t d) { snes_deadline_schedule(d); }
uint32_t interp_bridge_lle_resume_pc() { return s_slice.resume_pc24; }
void interp_bridge_set_lle_resume_pc(uint32_t pc) { s_slice.resume_pc24 = pc & 0xFFFFFF; }
int interp_bridge_lle_took_quiescent() {
  int v = s_slice.yields.quiescent;
  s_slice.yields.quiescent = 0;
  return v;
}
int interp_bridge_lle_took_wai() {
  int v = s_slice.yields.wai;
  s_slice.yields.wai = 0;
  return v;
}

int interp_bridge_lle_took_stp() {
  int v = s_slice.yields.stp;
  s_slice.yields.stp = 0;
  return v;
}

void interp_bridge_idle_to(CpuState* cpu, uint64_t target) {
  if (target <= cpu->master_cycles) return;
  const uint64_t clocks = target - cpu->master_cycles;
  cpu->master_cycles = target;
  cpu->sync_cycles = target;
  // A CPU that waits takes no refresh pauses: they fall in its idle time.
  snes_refresh_exempt();
  const bool sa1_board = g_snes && g_snes->cart && g_snes->cart->type == kCartSa1;
  const bool apu = !(sa1_board && rtl_apu_frame_timeline_active() && !rtl_apu_extended_frame_timing());
  if (apu) snes_apu_batch_add(clocks);
  if (!g_snes) {
    if (apu) bridge_apu_flush(cpu);
    return;
  }
  SnesProcessAsk ask;
  ask.apu = apu;
  ask.idle = true;
  snes_process_events(g_snes, &cpu->master_cycles, ask);
}
int interp816_opcode_hook() { return 0; }

void interp_bridge_set_sync_each_for_tests(int on) { s_test.sync_each = on ? 1 : 0; }
uint64_t interp_bridge_full_sync_count() { return s_counts.full_syncs; }
uint64_t interp_bridge_deadline_event_count() { return s_counts.deadline_events; }
uint64_t interp_bridge_wait_steps_count() { return s_counts.wait_steps; }

void interp_bridge_frame_reset() {
  s_nesting.depth = 0;
  s_nesting.kept.sched_depth = 0;
  s_nesting.kept.owner_exit_s = 0;
  s_nesting.kept.owner_exit_valid = false;
  s_nesting.kept.owner_is_sched = false;
  s_bounce.owner_depth = 0;
  s_bounce.recomp_base = 0;
  s_unwind.active = false;
  s_unwind.is_deadline = false;
  s_unwind.next_is_deadline = false;
  s_bus.on = false;
  snes_deadline_clear();  // (a run the watchdog cut short leaves its list's event behind)
  g_interp_apu_driving = 0;
}
int interp_bridge_depth() { return s_nesting.depth; }
uint64_t interp_bridge_bail_count() { return s_counts.bails; }

size_t interp_bridge_rb_state_size() { return kInterpBridgeRbStateSize; }

namespace {
constexpr uint32_t kRbMagic = 0x49425253u;  // "SRBI"

// The rollback block, for both directions: the magic, the APU batch's
// pending clocks, the progress epochs, the bus timing of the instruction
// under way, where a short run goes on, the WAI flag, the deadline, then the
// 64 rows of the dynamic-value cache (used flag, value, 24-bit address).
template <class Io>
constexpr void rb_state_layout(Io& c, uint32_t& magic, uint64_t& apu_pending, uint64_t& deadline) {
  c(magic);
  c.gap(4);
  c(apu_pending);
  c(s_progress.write_epoch);
  c(s_progress.read_epoch);
  c(s_progress.dyn_epoch);
  c(s_bus.master);
  c(s_bus.cycles);
  c.template as<uint32_t>(s_bus.on);
  c(s_slice.resume_pc24);
  c.template as<uint32_t>(s_slice.yields.wai);
  c(deadline);
  // The dynamic-value slots, 8 bytes each: used, the value, the address.
  for (uint64_t& row : s_progress.dyn) {
    uint8_t used = 0, value = 0;
    uint32_t address = 0;
    if constexpr (!Io::kCounts) used = uint8_t(!(row & kDynEmpty)), value = uint8_t(row), address = uint32_t(row >> 8);
    c(used);
    c(value);
    c.gap(2);
    c(address);
    if constexpr (Io::kLoads) row = (used ? 0 : kDynEmpty) | dyn_slot_word(address, value);
  }
}
static_assert(section_size([](auto& c) {
                uint32_t magic = 0;
                uint64_t apu_pending = 0, deadline = 0;
                rb_state_layout(c, magic, apu_pending, deadline);
              }) == kInterpBridgeRbStateSize);
}  // namespace

void interp_bridge_rb_state_save(uint8_t* b) {
  if (!b) return;
  memset(b, 0, kInterpBridgeRbStateSize);
  uint32_t magic = kRbMagic;
  uint64_t apu_pending = snes_apu_batch_pending(), deadline = snes_deadline_at();
  ByteCursor<ByteStore> c{{b}};
  rb_state_layout(c, magic, apu_pending, deadline);
}

bool interp_bridge_rb_state_fits(const uint8_t* b, const char* what) {
  const uint32_t magic = b ? load_le32(b) : 0;
  if (magic == kRbMagic) return true;
  printf("%s: the bridge's block in its runtime residue has magic %08X, not %08X; not loaded\n", what,
         unsigned(magic), unsigned(kRbMagic));
  return false;
}

// (The record that holds the block was refused whole if it is not one.)
void interp_bridge_rb_state_load(const uint8_t* b) {
  if (!b || load_le32(b) != kRbMagic) return;
  uint32_t magic = 0;
  uint64_t apu_pending = 0, deadline = 0;
  ByteCursor<ByteLoad> c{{b}};
  rb_state_layout(c, magic, apu_pending, deadline);
  snes_apu_batch_set_pending(apu_pending);
  snes_deadline_schedule(deadline);
}

