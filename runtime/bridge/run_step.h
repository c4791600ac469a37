// One run of the interpreter as the bridge's run files share it: the run's
// record and settings, what a step tells the loop, and what follows every
// instruction (its time charged, the console brought up where an event
// falls due). run.cpp keeps the run entries and the run loop, batch.h
// runs plain instructions back to back, wait.cpp charges the passes of
// wait loops without running them.
#pragma once

#include <cstdint>
#include <cstring>

#include "cpu/interp816.h"
#include "runtime/bridge/bridge_internal.h"
#include "snes/base/timing.h"
#include "snes/console_time.h"
#include "snes/snes.h"

namespace bridge {

// ---- the run's record ----
// The frame driver's watch for a state repeated without progress (see
// run_check_quiescent).
struct QRecord {
  uint32_t pc;
  uint16_t a, x, y, s, d;
  uint8_t db, pb, flags, e;
  uint64_t wepoch, repoch;
  long step;
  int repeat;
};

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

// One run of the interpreter on the main bus: its registers, what it has
// seen so far and the features it tests per instruction; what it says of
// itself to the console's scheduler (SnesRun: the board, whether the
// console catches up by events, whether it batches, whether it is the
// frame driver's) is set at its entry.
struct Run : SnesRun {
  Interp816 ipv;
  Interp816* ip;
  long cap;
  long cap_end;  // the step cap; `cap` takes it a stretch at a time under a clock bound
  uint64_t base_w, base_d;
  long total;
  long j;
  uint32_t head[8];
  int nhead;
  QRecord* qrec;
  QRecord qbuf[64];
  int yield_steps;
  bool host_checks, ibr, traces, wlog_pc;
  bool stack_watch;  // a plain run whose batches may watch the stack (see run_batch)
  long lean_until;  // the steps that go alone first: kLeanSteps where the entry's last run was short (see ShortRuns)
  const uint8_t* batch_stops;  // the opcodes that end this run's batches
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


// ---- after an instruction ----
// An instruction of c cycles (at least 1) run by the interpreter, its bus
// accesses in s_bus: its time charged to the CPU record; returns its
// master clocks.
inline uint64_t charge_insn(CpuState* cpu, int c) {
  const uint64_t cost = interp816_insn_clocks(uint32_t(c), s_bus.cycles, s_bus.master, kClocksPerInternalCycle);
  cpu->cycles += uint64_t(c);
  cpu->master_cycles += cost;
  return cost;
}

// After an instruction of `cost` clocks: the console's scheduler decides
// what follows (snes_run_step: the console left behind the clock before its
// next event, else the deadline stop or the console run up to the clock).
// kGeneral: the general loop's (see run_loop), whose host checks, traces
// and write log look at the console between instructions.
template <bool kGeneral = true>
[[gnu::always_inline]] inline void after_step(Run& r, CpuState* cpu, uint64_t cost) {
  snes_run_step<kGeneral>(r, &cpu->master_cycles, &cpu->sync_cycles, cost, r.j + 1 >= r.cap_end);
}

// One instruction run alone (run_execute) and the loop's look after it
// (run_after), in one call, for the steps the wait skip watches (run.cpp):
// `op` the opcode at pc24.
Flow run_step(Run& r, CpuState* cpu, RunParams& rp, uint32_t pc24, uint8_t op);
// The frame driver's run at its deadline (run.cpp, see run_deadline_event).
bool run_deadline_in_place(const Run& r, const RunParams& rp);
// `past`: the run has gone on through a deadline of the skip's since its
// last register access (the wait skip's steps since): its first events
// are then snes_run_begin_past_deadline's, with `hdma_blind` as it says.
Flow run_deadline_event(Run& r, CpuState* cpu, RunParams& rp, bool past, bool hdma_blind);
// The new run's entry at `pc` where it differs from the run that goes on
// as it at the deadline (run.cpp; the rest of the set-up is
// run_deadline_event's).
void run_entry_at_deadline(Run& r, RunParams& rp, uint32_t pc);

// ---- batches of plain instructions (batch.h, batch.cpp) ----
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
// Whether the loop's top may hand the next instructions to a batch.
inline bool run_batch_ok(const Run& r, const CpuState* cpu, const RunParams& rp) {
  uint32_t pending;  // requests, WAI and STP: the interpreter's adjacent bytes
  memcpy(&pending, &r.ip->irq_wanted, 4);
  if (!r.batches || pending || (r.total == 0 && rp.out_first) || snes_schedule_next() <= cpu->master_cycles ||
      r.total < r.lean_until)
    return false;
  if (rp.until_q() && (snes_beam_hold_at() == kSlotNone || snes_irq_pending(g_snes, false) || (r.ip->pb == s_idle.byte_poll_bank && !S.no_d9ff))) return false;
  // A board's chips batch with it only while they are idle; the frame
  // driver's run stops at a chip's IRQ as at the console's.
  if (r.has_chip && (snes_chips_running() || (rp.until_q() && snes_irq_pending(g_snes, true)))) return false;
  return r.cap - r.j > 2;
}

// ---- wait loops of any program (wait.cpp) ----
// After a batch that ended on a polled register's read (s_wait.polled).
// Ends the run where the frame driver's deadline event does.
Flow wait_loop_skip(Run& r, CpuState* cpu, RunParams& rp);

}  // namespace bridge
