// A CPU's run meets the console through the scheduler's verbs: the events
// scheduled at the run's entry, what happens after an instruction (the
// frame driver's deadline stop, the refresh pauses charged with the console
// left behind, the APU's share on SA-1 boards), the catch-up before an
// access and the CPU's waits. Each row starts from a quiet console (no IRQ,
// no HDMA) with the beam on line 100 at H 100 and checks the clocks against
// the hardware's rules: a 40 clock refresh pause as the beam passes H 538
// of every line (owed from the first clock of work past it), the beam
// stopping at the deadline, the APU's batch falling due once its size is
// pending.
#include <gtest/gtest.h>

#include "snes/refresh.h"
#include "snes/scheduler.h"
#include "tests/snes/console_fixture.h"

namespace {

constexpr uint64_t C = 6'000'000;  // the run's clock at its entry
constexpr uint16_t kLine = 100, kH = 100;
constexpr uint64_t kBatch = 1024;  // the APU's batch size
// The CPU's work from H 100 that reaches the line's refresh (H 538), and
// the work between one line's pause and the next's.
constexpr uint64_t kFirstPause = kRefreshH - kH;
constexpr uint64_t kLineWork = kClocksPerLine - kRefreshClocks;

class ConsoleRun : public consoletest::Console {
 protected:
  void SetUp() override {
    Console::SetUp();
    snes_set_clock_source(&g_cpu.master_cycles);
    saved_apu_time = g_snes_apu_time;
    saved_sched = g_snes_sched;
  }
  void TearDown() override {
    snes_beam_hold(0);
    g_snes_apu_time = saved_apu_time;
    g_snes_sched = saved_sched;
  }
  // The console brought up at C with the beam at (kLine, kH), the refresh
  // point there and its stretch found, nothing pending for the APU, no
  // deadline, the events to be processed after the next instruction.
  void quiet() {
    snes_reset(snes, false);
    snes_beam_hold(0);
    snes_deadline_schedule(0);
    g_cpu.master_cycles = C;
    place_beam(kLine, kH);
    snes_refresh_state_set(0, 0);
    snes_refresh_charge();
    g_snes_apu_time.frame_valid = 0;
    g_snes_apu_time.extended = 0;
    snes_apu_batch_set_size(kBatch);
    snes_apu_batch_set_pending(0);
    g_snes_sched.behind = false;
    snes_schedule_now();
  }
  SnesApuTime saved_apu_time;
  SnesScheduler saved_sched;
};

// A run that batches, on a board without coprocessors; `frame`: the frame
// driver's, which ends at its deadline.
SnesRun batching_run(bool frame) {
  SnesRun run{};
  run.by_events = true;
  run.batches = true;
  run.to_deadline = frame;
  return run;
}
// On an SA-1 board with the frame time line (the frame driver brings the
// APU up at frame starts): the run's time is no part of the APU's batch.
void sa1_frame_line(SnesRun& run) {
  run.sa1_board = true;
  g_snes_apu_time.frame_valid = 1;
}

// Before the first instruction of a run that batches, the scheduler's next
// clock is the first event as the catch-up after that instruction would
// find it, or 0 (the first instruction goes alone) where the run may not
// batch from its entry.
TEST_F(ConsoleRun, TheEntryFindsTheFirstEvent) {
  struct Row {
    const char* what;
    bool frame;
    void (*set)(SnesRun&);
    uint64_t next;  // from C; 0: nothing scheduled
  } rows[] = {
      {"the refresh pause first", false, [](SnesRun&) {}, kFirstPause + 1},
      // A charge at the point finds the current line's stretch.
      {"the refresh stretch cached for a past point", false,
       [](SnesRun&) {
         g_cpu.master_cycles = C - 3 * kClocksPerLine;
         snes_refresh_charge();
         g_cpu.master_cycles = C;
         snes_refresh_state_set(kH, C);
       },
       kFirstPause + 1},
      // Translated code's blocks leave the point behind the clock inside the
      // stretch free of pauses: the pause stands where the beam puts it.
      {"the refresh point left 50 clocks behind", false,
       [](SnesRun&) {
         g_cpu.master_cycles = C - 50;
         snes_refresh_state_set(0, 0);
         snes_refresh_charge();
         g_cpu.master_cycles = C;
       },
       kFirstPause + 1},
      {"the APU's batch 200 clocks short", false, [](SnesRun&) { snes_apu_batch_set_pending(kBatch - 200); }, 200},
      {"the APU's batch full", false, [](SnesRun&) { snes_apu_batch_set_pending(kBatch); }, 0},
      {"the APU's batch full on an SA-1 board with the frame time line", false,
       [](SnesRun& run) {
         sa1_frame_line(run);
         snes_apu_batch_set_pending(kBatch);
       },
       kFirstPause + 1},
      {"the deadline 300 clocks ahead", true, [](SnesRun&) { snes_deadline_schedule(C + 300); }, 300},
      {"the deadline 100 clocks ahead: too near to batch", true, [](SnesRun&) { snes_deadline_schedule(C + 100); },
       0},
      {"the frame driver's run at its deadline", true, [](SnesRun&) { snes_deadline_schedule(C); }, 0},
      {"the frame driver's run with no deadline", true, [](SnesRun&) {}, 0},
      {"the beam held", false, [](SnesRun&) { snes_beam_hold(int32_t(C)); }, 0},
      {"a run that does not batch", false, [](SnesRun& run) { run.batches = false; }, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    quiet();
    SnesRun run = batching_run(row.frame);
    row.set(run);
    snes_run_begin(run, &g_cpu.master_cycles);
    EXPECT_EQ(g_cpu.master_cycles, C) << "no pause owed at the entry";
    EXPECT_EQ(snes_schedule_next(), row.next ? C + row.next : 0);
  }
}

// An instruction of `cost` clocks from C, the events scheduled at the run's
// entry: where the console stands after it, what the CPU's clock became
// and what the APU's batch holds.
TEST_F(ConsoleRun, AnInstructionAtTheNextEvent) {
  constexpr uint64_t kDeadline = 300;
  struct Row {
    const char* what;
    bool frame, watched;
    uint64_t deadline;  // from C; 0: none
    void (*set)(SnesRun&);
    bool capped;
    uint64_t cost;
    // Expected, from C: the CPU's clock, the beam's; whether the console
    // stands behind; what the APU's batch holds.
    uint64_t clock, beam;
    bool behind;
    uint64_t pending;
  } rows[] = {
      // The end of the frame driver's run settles the console with the
      // deadline's hold.
      {"the frame driver's run past its deadline", true, false, kDeadline, [](SnesRun&) {}, false, 306,  //
       306, 0, true, 306},
      {"the frame driver's run past its deadline, watched", true, true, kDeadline, [](SnesRun&) {}, false, 306,  //
       306, 0, true, 306},
      {"the frame driver's run past its deadline at the step cap", true, false, kDeadline, [](SnesRun&) {}, true,
       306,  //
       306, kDeadline, false, 306},
      {"the frame driver's run past its deadline on a coprocessor board", true, false, kDeadline,
       [](SnesRun& run) { run.has_chip = true; }, false, 306,  //
       306, kDeadline, false, 306},
      {"the frame driver's run past its deadline, caught up at every instruction", true, true, kDeadline,
       [](SnesRun& run) { run.by_events = run.batches = false; }, false, 306,  //
       306, kDeadline, false, 306},
      {"a plain run past the deadline", false, false, kDeadline, [](SnesRun&) {}, false, 306,  //
       306, kDeadline, false, 306},
      // A pause charged where only it is owed: the beam stays behind,
      // unless the run looks at the console between instructions.
      {"the line's refresh passed", false, false, 0, [](SnesRun&) {}, false, kFirstPause + 12,  //
       kFirstPause + 12 + kRefreshClocks, 0, true, kFirstPause + 12},
      {"the line's refresh passed, watched", false, true, 0, [](SnesRun&) {}, false, kFirstPause + 12,  //
       kFirstPause + 12 + kRefreshClocks, kFirstPause + 12 + kRefreshClocks, false, kFirstPause + 12},
      {"the line's refresh passed on an SA-1 board with the frame time line", false, false, 0, sa1_frame_line, false,
       kFirstPause + 12,  //
       kFirstPause + 12 + kRefreshClocks, 0, true, 0},
      // The batch is handed to the APU, the console left behind.
      {"the APU's batch falling due", false, false, 0, [](SnesRun&) { snes_apu_batch_set_pending(kBatch - 200); },
       false, 250,  //
       250, 0, true, 0},
      {"short of the next event", false, false, 0, [](SnesRun&) {}, false, 200,  //
       200, 0, true, 200},
      {"short of the next event on an SA-1 board with the frame time line", false, false, 0, sa1_frame_line, false,
       200,  //
       200, 0, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    quiet();
    SnesRun run = batching_run(row.frame);
    if (row.deadline) snes_deadline_schedule(C + row.deadline);
    row.set(run);
    run.cart = snes->cart;
    snes_run_begin(run, &g_cpu.master_cycles);
    // (Short of the next event the clock the chips follow is published
    // only on coprocessor boards.)
    const bool ahead = C + row.cost < snes_schedule_next();
    g_cpu.master_cycles = C + row.cost;
    uint64_t publish = 0;
    if (row.watched)
      snes_run_step<true>(run, &g_cpu.master_cycles, &publish, row.cost, row.capped);
    else
      snes_run_step<false>(run, &g_cpu.master_cycles, &publish, row.cost, row.capped);
    EXPECT_EQ(g_cpu.master_cycles, C + row.clock);
    EXPECT_EQ(publish, ahead ? 0 : C + row.clock);
    EXPECT_EQ(snes->beamClock, C + row.beam);
    EXPECT_EQ(snes_schedule_is_behind(), row.behind);
    EXPECT_EQ(snes_apu_batch_pending(), row.pending);
  }
}

// Before an access the console left behind is brought up to the CPU's
// clock: the refresh pauses the work since reached charged, the beam walked
// to the clock or held at the deadline.
TEST_F(ConsoleRun, TheCatchUpBeforeAnAccess) {
  struct Row {
    uint64_t work, deadline;  // from C (0: no deadline)
    uint64_t pauses, beam;    // beam: from C, 0 for the clock
  } rows[] = {
      {kFirstPause, 0, 0, 0},
      {kFirstPause + 1, 0, 1, 0},
      {kFirstPause + kLineWork, 0, 1, 0},
      {kFirstPause + kLineWork + 1, 0, 2, 0},
      {kFirstPause + kLineWork + 1, 1000, 2, 1000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "work " << row.work << ", deadline " << row.deadline);
    quiet();
    if (row.deadline) snes_deadline_schedule(C + row.deadline);
    g_cpu.master_cycles = C + row.work;
    snes_schedule_left_behind();
    uint64_t publish = 0;
    snes_catch_up_to(&g_cpu.master_cycles, &publish);
    const uint64_t clock = C + row.work + row.pauses * kRefreshClocks;
    EXPECT_EQ(g_cpu.master_cycles, clock);
    EXPECT_EQ(publish, clock);
    EXPECT_EQ(snes->beamClock, row.beam ? C + row.beam : clock);
    EXPECT_FALSE(snes_schedule_is_behind());
    EXPECT_EQ(snes_schedule_next(), 0u) << "the events processed after the next instruction";
  }
  // A console that stands at its own clock is not touched.
  quiet();
  g_cpu.master_cycles = C + 500;
  uint64_t publish = 0;
  snes_catch_up_to(&g_cpu.master_cycles, &publish);
  EXPECT_EQ(g_cpu.master_cycles, C + 500);
  EXPECT_EQ(snes->beamClock, C);
  EXPECT_EQ(publish, 0u);
}

// A CPU that waits takes no refresh pause, and the console processes its
// events up to the wait's end; a skipped wait hands the APU every clock.
TEST_F(ConsoleRun, WaitsTakeNoPause) {
  quiet();
  uint64_t publish = 0;
  snes_run_idle_to(&g_cpu.master_cycles, &publish, C + 2 * kClocksPerLine);
  EXPECT_EQ(g_cpu.master_cycles, C + 2 * kClocksPerLine);
  EXPECT_EQ(publish, C + 2 * kClocksPerLine);
  EXPECT_EQ(snes->beamClock, C + 2 * kClocksPerLine);
  EXPECT_EQ(snes->vPos, kLine + 2);
  EXPECT_EQ(snes_apu_batch_pending(), 0u) << "the APU's batch run whatever its size";

  quiet();
  snes_run_skip_to(&g_cpu.master_cycles, C + 100 * kClocksPerLine);
  EXPECT_EQ(g_cpu.master_cycles, C + 100 * kClocksPerLine);
  EXPECT_EQ(snes->beamClock, C + 100 * kClocksPerLine);
  EXPECT_EQ(snes->vPos, kLine + 100);
  EXPECT_EQ(snes_apu_batch_pending(), 0u);
}

}  // namespace
