// What the bridge's files share among themselves (never included from
// outside runtime/bridge/): the state one file keeps and another reads, the
// small helpers every part inlines, and the functions one part calls in
// another. Each file's own state stays in that file, in records named for
// what they keep; the records here say which file writes them. Every
// file-level variable of the bridge is one of the records listed here
// (shared ones declared below, a file's own in that file; the one the
// translated bodies read is declared in interp_bridge.h; run_step.h holds
// none: it shares the run's record and step among run.cpp, batch.cpp and
// wait.cpp, nor does batch.h, the batch run inline in run.cpp's loop):
//   run.cpp      run entries, the run loop, the console's catch-up:
//                s_nesting (depth and what each run puts back),
//                s_slice (an interrupt run's bound,
//                where and how the last run stopped),
//                s_counts; its own s_lazy_level, s_run_layout, s_scope_names,
//                s_short_runs
//   batch.cpp    batches of plain instructions: s_batch
//   wait.cpp     the wait loops of any program, found and skipped: s_wait
//                (bus.cpp notes the reads in it); its own s_wait_loop
//   calls.cpp    tier entry points, the yield unwind, the call memo, hooks:
//                s_bounce, s_unwind, s_hooks, s_call_memo; its own
//                s_bounce_rules
//   bus.cpp      bus callbacks over the bus's page table, the APU's share:
//                s_bus, s_progress, s_rom_pages
//   idle.cpp     the game's idle loops skipped in bulk, the poll gates:
//                s_idle
//   switches.cpp switches read once (S), the tests' overrides (s_test), the
//                interpreted-target file (s_file_targets, and whether it may
//                hold an address: g_interp_targets_maybe, which the bodies
//                test), traces; its own s_diag
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "cpu/interp816.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/bus/page_table.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bodies/fallback_capture.h"
#include "snes/console_time.h"
#include "snes/cart.h"
#include "snes/registers.h"
#include "snes/snes.h"

namespace bridge {

// ---- bus timing and progress ----
// bus.cpp's callbacks count the accesses and mark the progress; run.cpp
// starts and ends each instruction's timing, and a snapshot puts both back.
// The timing of the instruction under way, while it is timed (on): its bus
// cycles and their master clocks so far, the first byte it read (its
// opcode), and the CPU it runs on.
struct BusTiming {
  bool on = false;
  uint32_t cycles = 0;
  uint8_t first_read = 0;
  uint64_t master = 0;
  const CpuState* cpu = nullptr;
};
extern BusTiming s_bus;
// The last value read at a volatile place, 64 slots by address: each slot
// one word, the value in bits 0-7 and the address in bits 8-39, bit 63 set
// while it holds none (see note_dynamic).
constexpr uint64_t kDynEmpty = uint64_t(1) << 63;
constexpr uint64_t dyn_slot_word(uint32_t address, uint8_t value) { return uint64_t(address) << 8 | value; }
constexpr std::array<uint64_t, 64> dyn_slots_empty() {
  std::array<uint64_t, 64> t{};
  for (uint64_t& w : t) w = kDynEmpty;
  return t;
}
// What shows a run's progress: the writes (write_epoch), the reads of
// volatile places (read_epoch), and the values read there, with the
// changes of value among them (dyn_epoch).
struct Progress {
  uint64_t write_epoch = 0;
  uint64_t read_epoch = 0;
  uint64_t dyn_epoch = 0;
  std::array<uint64_t, 64> dyn = dyn_slots_empty();
};
extern Progress s_progress;
// The batch of plain instructions (see run_batch): batch.cpp starts and
// ends it and sets the stack watch; the bus's callbacks (bus.cpp) set the flag
// that ends it and charge it.
struct BatchState {
  // The runs' batch record, its fields that never change set once (a run
  // inside a batch's callbacks does not batch: see Run::batches).
  Interp816Batch record;
  bool on = false;   // the record's batch is under way
  uint8_t stop = 0;  // the flag that ends it (the record's stop points here)
  // The stack watch of a plain run's batch, the record's watch_lo and
  // watch_len: a byte read of low work RAM in bank 0 at watch_lo (the
  // run's exit mark + 1) or above, at the address the running record's S
  // then holds (a pull's, see run_batch), ends the batch after its
  // instruction. Off: an empty range.
  const uint16_t* watch_s = nullptr;  // the running record's S
  // The reads of low work RAM the batch's own steps served from the logged
  // pages (the record's log), which batch_log_take takes as read_low_ram
  // would have.
  static constexpr uint32_t kLogRoom = 128;
  Interp816LoggedRead log[kLogRoom] = {};
  // The running batch's run, as the charge tells the console's scheduler
  // of it (on a board with chips they are idle while a batch runs: the
  // charge notes the clock they are owed).
  const SnesRun* run = nullptr;
};
extern BatchState s_batch;
// The tests' settings over the switches and the bridge's shortcuts, each
// set through its entry for tests (runtime/bridge/interp_bridge.h) by one file.
struct TestOverrides {
  long step_cap = 0;             // switches.cpp: the step cap (0: the switch's)
  int sync_each = -1;            // run.cpp: 1 after every instruction, 0 by events (-1: the switch's)
  bool read_pages_off = false;   // bus.cpp: every read the general way
  uint64_t master_bound = 0;     // run.cpp: a run bails once the master clock reaches it (0: none)
};
extern TestOverrides s_test;

uint8_t bridge_bus_read_general(void* owner, uint32_t a);
uint8_t bridge_bus_read_plain(void* owner, uint32_t a);
uint8_t bridge_bus_read_unpaged(void* owner, uint32_t a);
// The batch's instructions so far charged as the loop charges one: taken
// from the running batch (a callback's), or once the batch has ended.
void batch_charge(CpuState* cpu);
void batch_charge_over(CpuState* cpu);
// The batch's logged reads taken (see BatchState::log), those of steps
// after `passed` (the one left to the owner) noting none.
void batch_log_take(uint32_t passed);
// Whether the running batch holds logged reads, which the bus's callbacks
// take first (log_taken_then) before anything of theirs looks at the
// progress marks.
inline bool batch_log_held() { return s_batch.record.log_count != 0; }
// The log taken, then the callback f called again (out of line, so that
// the callbacks' own ways keep their frames as they are).
template <class F, class... A>
[[gnu::noinline]] auto log_taken_then(F f, A... args) {
  batch_log_take(UINT32_MAX);
  return f(args...);
}

// Banks $7E/$7F and their mirrors $FE/$FF: all work RAM.
inline bool in_wram_banks(uint32_t a24) { return ((a24 >> 17) & 0x7F) == 0x3F; }

// The board's reads as the bridge serves them. On plain LoROM/HiROM
// cartridges (enabled) the bus's page table (runtime/bus/page_table.h) serves
// the ROM pages, 4 KiB each: the host bytes the bus would read there and
// the access speed, looked up at each page's first read. The mapping of
// these boards never changes, so the bridge reads them without the bus's
// general decoding. The table is made afresh whenever the memory map's
// generation moves on (snes/memory_map.h: a new cartridge, even one loaded
// at the same addresses as the last, battery RAM, a snapshot, a MEMSEL
// change of speed, the store hook), with what is kept here (bus.cpp keeps
// it).
struct RomPageCache {
  bool enabled = false;
  // A coprocessor board but the SA-1's (chip_board): its runs read through
  // bridge_bus_read_chip and batch with the counters and write pages; with
  // chip_pages (every such board but the S-DD1's, whose bank registers move
  // its ROM windows) that callback fills the ROM pages of the bus's table
  // (the table's own fill finds none on these boards), which the
  // interpreter reads inline only in batches, while the chips are idle and
  // so leave the ROM to the CPU.
  bool chip_board = false;
  bool chip_pages = false;
  // The read callbacks of runs on this board: ordinary, plain. A coprocessor
  // board whose ROM halves cart_chip_rom_read_ptr serves reads through
  // bridge_bus_read_chip in both; without the ROM pages every read takes
  // bridge_bus_read_unpaged.
  uint8_t (*read8[2])(void*, uint32_t) = {bridge_bus_read_unpaged, bridge_bus_read_unpaged};
  // The address bits none of which a word of low work RAM ($0000-$1FFF of
  // the system banks) that the word callback serves itself has set: every
  // bit while the ROM pages are off or the tests send every read the
  // general way, so that one test decides.
  uint32_t low_ram_word_mask = ~0u;
};
extern RomPageCache s_rom_pages;
void rom_pages_rebuild();
inline bool rom_pages_stale() { return page_table_stale(); }
inline void rom_pages_check() {
  if (rom_pages_stale()) [[unlikely]] rom_pages_rebuild();
}
void inline_pages_attach(Interp816* ip, CpuState* cpu);

// ---- registers ----
// The running CPU's registers live in two records, the CPU record
// (CpuState, which translated code, the console and snapshots read) and
// the interpreter's (Interp816); both are a Regs816 (cpu/regs816.h). These
// two functions are the only copies between them, each one assignment of
// that record: load_regs in, sync_interp_to_cpu out (run.cpp; K:PC goes
// in by ip_set_pc and stays the interpreter's through load_regs, and PC
// goes out as the run's result). A run copies in where it starts and out
// where it ends; in between only the call-outs that read or change the CPU
// record copy, out before and in after them: the host hooks, a call into
// translated code, the write log's register dump and the deadline event
// (out only: the frame driver's handler reads the registers, I alone
// unless it asks for them all, and changes none).
inline uint32_t ip_pc24(const Interp816* ip) { return (uint32_t(ip->pb) << 16) | ip->pc; }
inline void ip_set_pc(Interp816* ip, uint32_t pc24) {
  ip->pb = uint8_t(pc24 >> 16);
  ip->pc = uint16_t(pc24);
}
inline void load_regs(Interp816* ip, const CpuState* c) {
  const uint32_t pc24 = ip_pc24(ip);
  static_cast<Regs816&>(*ip) = *c;
  ip_set_pc(ip, pc24);
}

// ---- the console's catch-up after an instruction, by events ----
// A run stops for the console's catch-up at the scheduler's next clock
// (snes_schedule_next(), snes/scheduler.h); before it the console may stand
// behind the CPU's clock (snes_run_step and snes_run_ahead leave it so).
// See run.cpp.
// The console up to the CPU's clock where a run left it behind, before an
// access that must see it (snes_catch_up_to).
inline void bridge_settle(CpuState* cpu) { snes_catch_up_to(&cpu->master_cycles, &cpu->sync_cycles); }

// ---- nesting, owner and the scheduler's settings (run.cpp writes them) ----
// What a run sets of the nesting state and puts back when it ends (see
// RunWrapper), side by side, so that it is kept and put back in one copy.
struct RunKept {
  int sched_depth = 0;
  uint32_t sched_yield_pc = 0;  // the scheduler's settings
  uint16_t sched_yield_flag_addr = 0;
  uint16_t owner_exit_s = 0;
  uint8_t sched_yield_flag_value = 0;
  bool owner_exit_valid = false;
  bool owner_is_sched = false;
};
struct RunNesting {
  int depth = 0;  // the runs under way, one inside another
  RunKept kept;
};
extern RunNesting s_nesting;
// How the frame driver's last run ended, laid out as the slice hands it
// over (see interp_bridge_run_slice).
struct SliceYields {
  int wai = 0, quiescent = 0, stp = 0;
};
// Where the runs stop and how they ended (run.cpp writes it; the idle
// loops' fast paths, idle.cpp, and the wait skip, wait.cpp, set resume_pc24
// where they end a run).
// The frame driver's master-clock deadline, which the runs hold to, is the
// scheduler's deadline slot (snes_deadline_at, snes/scheduler.h).
struct SliceState {
  // An interrupt run's stopping clock (see interp_bridge_run_interrupt_to;
  // 0: none, the run goes on to its RTI) and whether it stopped there.
  uint64_t interrupt_bound = 0;
  bool interrupt_stopped = false;
  uint32_t resume_pc24 = 0;  // where a run that stopped short goes on
  SliceYields yields;
};
extern SliceState s_slice;
// The counts the host and the tests read, each written by one file.
struct Counts {
  uint64_t bails = 0;            // run.cpp: runs that reached the step cap
  uint64_t deadline_events = 0;  // run.cpp: deadline events processed by runs
  uint64_t wait_steps = 0;       // wait.cpp: wait loops' instructions charged without running them
  uint32_t tier_hits = 0;        // calls.cpp: runs from the tier entry points
};
extern Counts s_counts;

// ---- bounce and unwind ----
// run.cpp's bounces into translated code write s_bounce (calls.cpp reads
// it); calls.cpp's yield unwind starts s_unwind and run.cpp's runs take it
// up; the host's hooks are set through calls.cpp, and run.cpp clears the
// redirect before it calls one. The frame reset (run.cpp) clears the bounce
// and the unwind.
// The bounce into translated code under way: the nesting depth of the run
// that owns it (0: none) and the recompiled-call stack's level at its start.
struct Bounce {
  int owner_depth = 0;
  int recomp_base = 0;
};
extern Bounce s_bounce;
// The yield unwind: translated code gives up its levels one by one
// (kRecompYieldUnwind) back to the run that owns the unwind, which goes on
// at pc24 or, at the frame driver's deadline, ends there.
struct Unwind {
  bool active = false;
  uint32_t pc24 = 0;              // where the owner goes on
  int owner_depth = 0;            // the owning run's nesting depth
  bool is_deadline = false;       // the frame driver's slice ends at its deadline
  bool next_is_deadline = false;  // the next unwind started is one at the deadline
};
extern Unwind s_unwind;

// The host's pre-opcode hooks by PC, and the redirect a hook may ask for.
struct PreHook {
  uint32_t pc;
  InterpPreOpcodeHook fn;
};
struct PreHooks {
  PreHook at[192];
  int count = 0;
  bool redirect_valid = false;
  uint32_t redirect_pc24 = 0;
};
extern PreHooks s_hooks;

bool excluded_target(uint32_t t);

// ---- calls that stay in the interpreter (calls.cpp) ----
// A call from a site to a target without a translated body (outside banks
// $7E/$7F and their mirrors, where the RAM guard decides call by call and
// the routine census looks at each call) asks the same questions every time
// once its tier-2 row exists: the look-ups find no body, the exclusions
// none, and the discovery finds its row and changes nothing. Such calls are
// remembered by site, target and widths, for one generation of the dispatch
// rows (and their table) and one exclusion list, with the tier-2 row they
// found (a row list started afresh no longer holds it there); a remembered
// call goes on in the interpreter without asking.
struct CallMemo {
  uint32_t site = 0xFFFFFFFFu, target = 0;
  uint8_t mx = 0;
  uint32_t row = 0;
  Tier2Discovery found{};  // the row as the discovery left it
  uint64_t generation = 0;
  const DispatchEntry* table = nullptr;
  size_t count = 0;
};
// The memo's calls by slot (calls.cpp writes them).
struct CallMemos {
  CallMemo at[64];
};
extern CallMemos s_call_memo;
inline CallMemo& call_memo_slot(uint32_t site, uint32_t target) {
  return s_call_memo.at[interp816_call_slot(site, target)];
}
// A remembered call goes on inside a batch: after one the loop does no
// more than after a plain instruction (run_call returns at the memo before
// it touches the CPU record, the console, the discovery or a counter; runs
// with traces, the instruction-range trace among them, never batch), and
// the rest of run_after (progress, the trail, the first PC, which a batch
// never reaches) the batch does alike for every step it counts. The one
// thing left is the frame driver's watch of bank $C0 at the loop's top: a
// call into that bank ends the batch.
// The memo's calls as the batches look them up (Interp816Batch::pass_calls)
// are listed in g_dispatch_pass_calls, slot for slot: a call listed there
// is one the memo holds. The list is emptied whenever the generation moves
// on, with every change of the rows and their table and whenever the
// tier-2 row list starts afresh (rows are otherwise only added, and keep
// their place), and with the memo. A call into bank $C0 is never listed
// (see above).
inline bool call_memo_holds(uint32_t site, uint32_t target, uint8_t mx) {
  const CallMemo& m = call_memo_slot(site, target);
  if (m.site != site || m.target != target || m.mx != mx || m.generation != g_dispatch_generation ||
      m.table != g_dispatch_table || m.count != g_dispatch_table_count || int(m.row) >= g_tier2_cov_count)
    return false;
  const Tier2Discovery& d = g_tier2_cov[m.row];
  return d.site_pc24 == m.found.site_pc24 && d.target_pc24 == m.found.target_pc24 &&
         d.entry_mx == m.found.entry_mx && d.site_kind == m.found.site_kind;
}
void call_memo_note(uint32_t site, uint32_t target, uint8_t mx, uint32_t row);
void call_memo_clear();

// ---- idle-loop fast paths (idle.cpp writes them) ----
// The game's idle loops as the runs use them (see
// interp_bridge_set_idle_loops).
struct IdleState {
  const BridgeIdleLoops* loops;
  int byte_poll_state = 0;  // the byte poll: 0 unknown, 1 verified, -1 off
  // The bank of the byte poll, or a value no bank has while there is none.
  uint16_t byte_poll_bank = 0x100;
  // The lowest bank of a vertical-blank poll (likewise).
  uint16_t vblank_poll_bank = 0x100;
};
extern IdleState s_idle;

// ---- wait loops of any program (wait.cpp; bus.cpp notes the reads) ----
// The registers a wait loop polls, whose value only the beam changes
// (SnesRegBeam, snes/registers.h: RDNMI, HVBJOY, the counter latch, the V
// and H counters, the automatic joypad read's results); a bit each.
constexpr uint32_t kWaitRdnmi = kSnesBeamNmiFlag, kWaitHvbjoy = kSnesBeamHvbjoy, kWaitLatch = kSnesBeamLatch,
                   kWaitVCount = kSnesBeamVCount, kWaitHCount = kSnesBeamHCount, kWaitJoy = kSnesBeamJoy;
// The bit of a read of a24 among them, 0 for any other address.
inline uint32_t wait_poll_bit(uint32_t a24) { return snes_reg_traits24(a24).beam_bit(); }
// What the reads through the bus's general path show (bus.cpp writes it):
// a batch that ended on a read of a polled register (polled), and while a
// loop's pass is watched (watch) the polled registers it read, its reads of
// the counters (each moves their flip-flop) and whether it read anything
// else there.
struct WaitWatch {
  bool polled = false;
  bool watch = false;
  bool other = false;
  uint32_t regs = 0;
  uint32_t counter_reads = 0;
  uint64_t read_at = 0;  // the clock the last polled register was read at
};
extern WaitWatch s_wait;
// (`clock`: the CPU's clock at the read, which the console is brought up to.)
inline void wait_note_read(uint32_t a24, uint64_t clock) {
  const uint32_t bit = wait_poll_bit(a24);
  if (bit) s_wait.read_at = clock;
  if (s_batch.on && bit) s_wait.polled = true;
  if (!s_wait.watch) return;
  s_wait.regs |= bit;
  s_wait.other |= bit == 0;
  s_wait.counter_reads += (bit & (kWaitVCount | kWaitHCount)) != 0;
}
// Whether an opcode may take part in a wait loop's pass: loads, compares,
// BIT and the logic operations from an immediate or an absolute or long
// address, the branches and NOP (no write, no stack, no jump, nothing that
// changes the widths or the mode).
bool wait_loop_opcode(uint8_t op);
// Among those, the ones that read memory (an absolute or long address).
inline bool wait_loop_reads_memory(uint8_t op) {
  const uint8_t low = op & 0x0F;
  return (low == 0x0C || low == 0x0D || low == 0x0E || low == 0x0F) && op != 0xEA;
}
// The byte at pc24 where reading it touches nothing (work RAM, ROM), as a
// step would find it; false elsewhere.
bool wait_code_byte(const CpuState* cpu, uint32_t pc24, uint8_t* op);
// The beam counters as a wait loop's pass reads them, modelled: the
// counters' latch ($2137, which latches H and V at the instruction's clock
// and resets both flip-flops), the counters ($213C, $213D: the low byte,
// then bit 8, as the flip-flop toggles) and their latch flag. A pass whose
// reads are these and plain memory can be run on the model alone for a
// latch at any clock (wait_op_eval), which finds the first clock where its
// outcome can differ from the watched pass's (the wait loop's skip in
// wait.cpp).
struct WaitCounters {
  uint16_t h = 0, v = 0;             // the latched counters (H in dots)
  uint8_t hh = 0, vh = 0, latched = 0;  // the flip-flops, the latch flag
  bool operator==(const WaitCounters&) const = default;
};
WaitCounters wait_counters_of(const Snes* snes);
void wait_counters_put(Snes* snes, const WaitCounters& c);
// The beam's place (H in master clocks, line) at clock t, reckoned from
// where it stands (lines of even length).
void wait_beam_at(const Snes* snes, uint64_t t, uint32_t* h, uint32_t* v);
// One step of a pass, decoded once: what it reads (a counter register or
// plain memory, whose bytes it keeps) and where it went on to.
enum : uint8_t { kWaitReadNone, kWaitReadPlain, kWaitReadLatch, kWaitReadH, kWaitReadV };
struct WaitOp {
  uint8_t op = 0;
  uint8_t wide = 0;           // a 16-bit operand
  uint8_t read[2] = {0, 0};   // kWaitRead... of the operand's bytes in memory
  uint8_t mem[2] = {0, 0};    // the bytes of plain memory read
  uint8_t open_bus = 0;       // the bus's byte after the watched step
  uint16_t imm = 0;           // the immediate operand
  uint32_t addr = 0;          // the operand's address in memory
  uint32_t next = 0;          // the watched step's next PC (bank | address)
  uint32_t taken = 0;         // a branch's target
  uint32_t fall = 0;          // the address after the instruction
};
// Decodes the step of op at pc24 as the registers before it find it;
// false where the model cannot run it (its operand in neither the counter
// registers nor plain memory).
bool wait_op_decode(CpuState* cpu, uint32_t pc24, uint8_t op, const Regs816& before, uint32_t next_pc24, WaitOp* o);
// Runs a decoded step on the registers, the counters and the bus's byte,
// a latch taking the beam at (h, v); false where it goes on elsewhere than
// the watched step did. got: the bytes it read from memory.
bool wait_op_eval(const WaitOp& o, Regs816& r, WaitCounters& c, uint8_t& open_bus, uint32_t h, uint32_t v,
                  uint16_t* got = nullptr);
// Whether the pass of the n steps ops from step `from` on reads no part of
// the registers it writes before writing it: what it leaves then comes from
// the values it reads alone (and the parts it never writes).
bool wait_pass_forgets(const WaitOp* ops, int n, int from);
// Whether the step reads a counter register (H: the H counter).
inline bool wait_op_reads_counter(const WaitOp& o) { return o.read[0] >= kWaitReadH || o.read[1] >= kWaitReadH; }
inline bool wait_op_reads_h(const WaitOp& o) { return o.read[0] == kWaitReadH || o.read[1] == kWaitReadH; }
inline bool wait_op_latches(const WaitOp& o) { return o.read[0] == kWaitReadLatch || o.read[1] == kWaitReadLatch; }
// The progress a read of a volatile place shows (bus.cpp's note of the
// value last read there), for reads the skip charges without making them.
void bridge_note_value(uint32_t a24, uint8_t v);
int polled_byte_fast_path(Interp816* ip, CpuState* cpu, uint64_t deadline);
void vblank_fast_forward(Interp816* ip, CpuState* cpu, uint64_t deadline);
int poll_gate(Interp816* ip, CpuState* cpu, uint8_t op);
bool code_is_flag_poll(CpuState* cpu, const Interp816* ip, uint16_t flag_addr);

// ---- switches, read once (switches.cpp writes them) ----
struct Switches {
  bool loaded = false;
  long step_cap = 2000000;
  long apu_thresh = 1024;
  bool lle_bounce = false;
  bool no_d9ff = false, no_vff = false, no_pollgate = false;
  bool vff_log = false;
  bool trap_badpb = false;
  bool xce_trace = false;
  bool dtrace = false;
  bool apu_port_diag = false;
  bool yield_diag = false;
  bool yield_stack_diag = false;
  bool itrace = false;
  bool step_trace = false;  // every step on stderr (HALVEX_INTERP_STEP_TRACE)
  bool wlog_pc = false;  // the write log wants the writing PC and registers
  bool c2watch = false;
  bool ibr = false;
  uint32_t ibr_lo = 0, ibr_hi = 0;
  bool ibr_one_frame = false;
  long ibr_frame = 0;
  bool cyc_watch = false;
  uint32_t cyc_lo = 0, cyc_hi = 0;
  bool has_interp_target = false;
  uint32_t interp_target = 0;
  long wlog_interp_target = -1;  // a balanced dispatch to it runs in a write-log scope (-1: none)
  bool trap_yield = false;
  uint32_t trap_yield_lo = 0, trap_yield_hi = 0;
  bool sync_each = false;  // the console brought up after every instruction
  bool any_trace = false;  // one of the traces a run tests per step is on (save the entry watch)
};
extern Switches S;
void load_switches();
// The interpreted-target file (HALVEX_LLE_INTERP_TARGET_FILE): its
// addresses, sorted, once loaded.
struct FileTargets {
  bool loaded = false;
  std::vector<uint32_t> list;
};
extern FileTargets s_file_targets;
bool file_target_listed(uint32_t pc);

// ---- diagnostics (switches.cpp) ----
void report_bail(const Interp816* ip, CpuState* cpu, uint32_t entry, const uint32_t* head, int nhead, bool sched);
void itrace_dump(uint32_t entry, long total, const uint32_t* head, int nhead);
void itrace_step(const Interp816* ip, uint32_t pc24, uint8_t op);

}  // namespace bridge
