// The interpreter floor of the tiered execution: one loop that runs the main
// CPU's 65816 code instruction by instruction on the CPU-state bus, charges
// each instruction's time to the master clock, keeps the beam, coprocessors
// and APU in step, and bounces calls into translated bodies. Here: the run
// entries, the run loop and the console's catch-up (the batches are
// batch.cpp's, the wait loops' skip wait.cpp's).
#include "runtime/bridge/batch.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/bytes.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bodies/dispatch.h"
#include "cpu/interp816.h"
#include "cpu/op65816.h"
#include "runtime/bodies/protocol.h"
#include "runtime/bus/apu_bridge.h"
#include "runtime/bodies/fallback_capture.h"
#include "runtime/bus/write_log.h"
#include "snes/cart.h"
#include "snes/dma.h"
#include "snes/console_time.h"
#include "snes/chips/sdd1.h"
#include "snes/snes.h"

namespace bridge {

// ---- nesting and owner, the runs' stops and ends, the counts ----
RunNesting s_nesting;
SliceState s_slice;
Counts s_counts;

// ---- the console's catch-up after an instruction, by events ----
// A run brings the console to the CPU's clock only once the clock reaches
// the scheduler's next clock (snes_schedule_next(), snes/scheduler.h): the
// first clock at which the catch-up could do more than move the DRAM
// refresh point and the beam on by plain adds and count the APU's time (a
// line end, the HDMA point, an IRQ position, the auto-joypad start, a
// refresh pause, the APU batch falling due, the run's deadline; 0: after
// every instruction). Before that the console may stand behind the clock,
// and since every stretch without an event gives the same console however
// it is cut up, bringing it up later in one go ends in the same state.
// Whatever can see or change the console first brings it up to the CPU's
// clock (bridge_settle): register and port accesses, calls into translated
// code, the end of the run. The run's beam hold is the scheduler's deadline
// slot. A batch of plain instructions may run on past the refresh pauses
// that fall before the next other event (snes_schedule_run_to). The run
// tells the scheduler what it is (SnesRun) and asks it what follows an
// instruction, the entry and the waits (snes_run_step, snes_run_begin,
// snes/scheduler.h): the scheduler decides when the console may lag.
namespace {

// ---- scope names ----
struct ScopeSlot {
  bool used;
  uint32_t pc;
  char name[20];
};
// The names of the runs' levels by entry PC (a table made at the first
// name asked for), and the last two names asked for, the latest first (a
// slot, once filled, keeps its PC and name; a wait loop's runs go on at
// the deadlines from one of its steps or another).
struct ScopeNames {
  ScopeSlot* slots = nullptr;
  uint32_t last_pc = ~0u;
  const char* last_name = nullptr;
  uint32_t before_pc = ~0u;
  const char* before_name = nullptr;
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
  ScopeNames& n = s_scope_names;
  if (pc24 == n.last_pc) return n.last_name;
  const char* name = pc24 == n.before_pc ? n.before_name : scope_name_find(pc24);
  if (n.slots) {
    n.before_pc = n.last_pc;
    n.before_name = n.last_name;
    n.last_pc = pc24;
    n.last_name = name;
  }
  return name;
}

// ---- the run's level and end ----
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

void finish_clean(Interp816* ip, CpuState* cpu) {
  bridge_settle(cpu);
  sync_interp_to_cpu(ip, cpu);
  snes_apu_catch_up_to(cpu->master_cycles, true);
}

// Ends a run: the registers back to the CPU, pending APU time flushed.
Flow run_leave(Run& r, CpuState* cpu, RunEnd end) {
  finish_clean(r.ip, cpu);
  return ended(end);
}

// ---- the run's entry ----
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
// The steps between two looks at a test's clock bound (TestOverrides).
constexpr long kBoundStretch = 64;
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
  r.cap = r.cap_end = s_test.step_cap > 0 ? s_test.step_cap : S.step_cap;
  // A test's clock bound: the cap taken a stretch at a time, the clock
  // looked at between stretches.
  if (s_test.master_bound) r.cap = std::min(r.cap, cpu->master_cycles < s_test.master_bound ? kBoundStretch : 1L);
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
  r.has_chip = cart_has_chip(cart);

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
  r.to_deadline = rp.until_q();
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
  r.batch_stops = batch_stops_for(rp);
}

}  // namespace

// ---- the frame driver's checks ----
// Whether the frame driver's run that reached its deadline may process the
// deadline event there and go on as a new run (run_deadline_event): one
// where the console's event stands at the deadline, that batches (so nothing
// but the interpreter looks at the console or the run between
// instructions: no host checks, traces or write log; a board's chips only
// follow the clock, as at the run's end) and has
// made no call into a translated body (its level on the recompiled-call
// stack still waits, no inner run has been, so nothing has moved the
// deadline, and no unwind stands).
bool run_deadline_in_place(const Run& r, const RunParams& rp) {
  uint32_t pending;  // requests, WAI and STP (a fresh record has none)
  memcpy(&pending, &r.ip->irq_wanted, 4);
  return rp.deadline_event && r.batches && s_lazy_level.wrapper && !s_unwind.active && !S.ibr && !pending;
}

namespace {

// The frame driver's run ends at a deliverable IRQ, at the deadline, in the
// polled-byte wait, or where the CPU repeats a state without progress; at
// the deadline it may go on as a new run instead (kOnward).
[[gnu::always_inline]] inline Flow run_check_quiescent(Run& r, CpuState* cpu, RunParams& rp) {
  Interp816* ip = r.ip;
  if (r.total > 0 && !ip->i && g_snes && snes_irq_pending(g_snes, r.has_chip)) {
    s_slice.resume_pc24 = ip_pc24(ip);
    return run_leave(r, cpu, kClean);
  }
  const uint64_t hold = snes_beam_hold_at();  // the deadline's slot: UINT64_MAX while none
  if (hold != kSlotNone && cpu->master_cycles >= hold) {
    s_slice.resume_pc24 = ip_pc24(ip);
    if (run_deadline_in_place(r, rp)) return run_deadline_event(r, cpu, rp, false, false);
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

// ---- the host's checks and the traces ----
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
  if (S.step_trace)
    fprintf(stderr, "[interp_step] $%06X op=%02X A=%04X X=%04X Y=%04X S=%04X D=%04X DB=%02X P=%02X\n", pc24, op, ip->a,
            ip->x, ip->y, ip->s, ip->dp, ip->db, regs816_p(*ip));
  if (S.c2watch && pc24 >= 0xC2FD40 && pc24 <= 0xC30000) {
    static int n = 0;
    if (n++ < 3000) {
      uint8_t rr[4];
      sdd1_banks(r.cart ? r.cart->sdd1 : nullptr, rr);
      fprintf(stderr,
              "[c2w] f=%d pc=$%06X m=%u x=%u e=%u db=$%02X sp=$%04X a=$%04X b=%02X %02X %02X %02X r4804=%02X "
              "r4805=%02X r4806=%02X r4807=%02X\n",
              (int)snes_frame_counter, pc24, ip->mf, ip->xf, ip->e, ip->db, ip->s, ip->a, op,
              cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 1)), cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 2)),
              cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 3)), rr[0], rr[1], rr[2], rr[3]);
    }
  }
}

// ---- one instruction ----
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
  after_step<kDiag>(r, cpu, cost);
  return op;
}

// ---- calls ----
// What a bounce into translated code puts back when it ends.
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
  if (snes_apu_batch_due()) snes_apu_catch_up_to(cpu->master_cycles);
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

// ---- what follows an instruction ----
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
  if (r.cap < r.cap_end && cpu->master_cycles < s_test.master_bound) [[unlikely]] {
    r.cap = std::min(r.cap_end, r.cap + kBoundStretch);
    return kGoOn;
  }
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

// ---- the run loop ----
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
  snes_run_begin(r, &cpu->master_cycles);
  if (r.host_checks || r.traces || r.wlog_pc || (r.has_chip && !r.batches)) return run_loop<true>(r, cpu, rp);
  const RunEnd end = run_loop<false>(r, cpu, rp);
  if (r.batches && rp.plain()) s_short_runs.note(rp.entry, r.total, r.lean_until != 0);
  return end;
}

// ---- the runs' nesting ----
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

}  // namespace

// ---- the frame driver's run at its deadline; the steps the wait skip takes ----
// What the new run's entry at `pc` sets where it differs from this run's
// (see run_wrapped: the rest comes out the same, its level waits as this
// one's does). S as the CPU record would hold it (the frame driver's runs
// are the main CPU's).
void run_entry_at_deadline(Run& r, RunParams& rp, uint32_t pc) {
  const uint16_t s = r.ip->s;
  rp.entry = pc;
  rp.exit_s = s_nesting.kept.owner_exit_s = s;
  const char* name = scope_name(pc);
  g_last_recomp_func = name;
  s_lazy_level.name = name;
  s_lazy_level.entry_s = s;
  s_lazy_level.entry_kind = g_cpu.entry_kind;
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
[[gnu::noinline]] Flow run_deadline_event(Run& r, CpuState* cpu, RunParams& rp, bool past, bool hdma_blind) {
  const Interp816* const ip = r.ip;
  bridge_settle(cpu);
  const bool registers = g_snes_deadline.registers;
  if (registers)
    sync_interp_to_cpu(ip, cpu);
  else
    cpu->i = ip->i;  // (the frame driver's IRQ check reads it)
  snes_apu_catch_up_to(cpu->master_cycles, true);
  const uint32_t pc = s_slice.resume_pc24;
  const uint64_t next = snes_process_deadline(pc);  // (the handler moves the hold on)
  if (!next) {
    if (!registers) sync_interp_to_cpu(ip, cpu);
    return ended(kClean);
  }
  s_counts.deadline_events++;
  run_entry_at_deadline(r, rp, pc);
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
  // (The clock's address taken anew: kept from the catch-up above across
  // the handler, it would take a frame slot of its own.)
  CpuState* c = cpu;
  asm("" : "+r"(c));
  // (Past a deadline whose work looks at no register, the beam's schedule
  // stands: see snes_run_begin_past_deadline.)
  if (past && !registers)
    snes_run_begin_past_deadline(r, &c->master_cycles, hdma_blind);
  else
    snes_run_begin(r, &c->master_cycles);
  return kOnward;
}

Flow run_step(Run& r, CpuState* cpu, RunParams& rp, uint32_t pc24, uint8_t op) {
  const uint16_t s_before = r.ip->s;
  run_execute<false>(r, cpu, rp, pc24);
  return run_after(r, cpu, rp, pc24, op, s_before);
}

}  // namespace bridge

using namespace bridge;

// ---- the entries ----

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
  snes_run_idle_to(&cpu->master_cycles, &cpu->sync_cycles, target);
}
int interp816_opcode_hook() { return 0; }

void interp_bridge_set_sync_each_for_tests(int on) { s_test.sync_each = on ? 1 : 0; }
uint64_t interp_bridge_full_sync_count() { return snes_run_catch_ups(); }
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

// ---- the rollback block ----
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

