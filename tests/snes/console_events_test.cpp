// The console's next event: before it, the console may stand behind the CPU
// and be brought up in one go. From drawn console states (IRQ enables and
// positions, the beam, HDMA on or off, the auto-joypad read, a hold, the
// APU's batch) the walk with every event to one clock short of the next
// event must equal the plain walk that knows no IRQ and no HDMA, the
// refresh unit must owe nothing there and processing the events there must
// leave the APU's batch alone; where the refresh pause is the next event,
// the charge at it owes one pause, and where the APU's batch is, processing
// the events at it runs the batch once.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/bridge/interp_bridge.h"
#include "runtime/bus/apu_bridge.h"
#include "snes/audio/apu.h"
#include "snes/cart.h"
#include "snes/refresh.h"
#include "snes/scheduler.h"
#include "tests/kit/temp_dir.h"
#include "tests/snes/console_fixture.h"

namespace {

// The console's processing of its events, and whether it handed the APU's
// batch over there (which takes every pending clock), with what was pending.
struct BatchRun {
  bool ran;
  uint64_t pending;
};
BatchRun process(Snes* snes, const SnesProcessAsk& ask) {
  const uint64_t pending = snes_apu_batch_pending();
  snes_process_events(snes, &g_cpu.master_cycles, ask);
  return {pending && !snes_apu_batch_pending(), pending};
}

class ConsoleEvents : public consoletest::Console {
 protected:
  void SetUp() override {
    Console::SetUp();
    saved_apu_time = g_snes_apu_time;
    saved_sched = g_snes_sched;
  }
  void TearDown() override {
    g_snes_apu_time = saved_apu_time;
    g_snes_sched = saved_sched;
  }
  SnesApuTime saved_apu_time;
  SnesScheduler saved_sched;
};

// The console's next events as a run with the hold `hold` schedules them:
// `at` the scheduler's next clock, `beam` the beam's event or the hold
// (0 where the refresh unit's next pause is not known).
struct NextEvent {
  uint64_t beam, at;
};
NextEvent next_event(const Snes* snes, uint64_t clock, uint64_t hold, bool far, bool apu = false) {
  snes_deadline_schedule(hold == UINT64_MAX ? 0 : hold);
  const uint64_t at = snes_schedule_events(snes, {clock, far, apu});
  return {g_snes_sched.at[kSlotRefresh] ? snes_beam_or_hold() : 0, at};
}

struct Draw {
  uint32_t seed;
  uint32_t operator()(uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  }
};
const uint8_t kEnables[] = {0x00, 0x00, 0x01, 0x10, 0x20, 0x30, 0x11, 0x31};

struct Saved {
  Snes snes;
  Dma dma;
  SnesRefresh refresh;
};
Saved save(const Snes* s) { return {*s, *s->dma, g_snes_refresh}; }
void restore(Snes* s, const Saved& v) {
  Dma* dma = s->dma;
  *s = v.snes;
  *dma = v.dma;
  s->dma = dma;
  g_snes_refresh = v.refresh;
}
// The beam, IRQ, auto-joypad and HDMA fields that an event changes.
void expect_same(const Snes* a, const Saved& b) {
  EXPECT_EQ(a->beamClock, b.snes.beamClock);
  EXPECT_EQ(a->hPos, b.snes.hPos);
  EXPECT_EQ(a->vPos, b.snes.vPos);
  EXPECT_EQ(a->inVblank, b.snes.inVblank);
  EXPECT_EQ(a->autoJoyBusy, b.snes.autoJoyBusy);
  EXPECT_EQ(a->irqFlag, b.snes.irqFlag);
  EXPECT_EQ(a->irqCount, b.snes.irqCount);
  EXPECT_EQ(a->irqThisFrame, b.snes.irqThisFrame);
  EXPECT_EQ(a->irqMissCount, b.snes.irqMissCount);
  EXPECT_EQ(a->irqlessFrames, b.snes.irqlessFrames);
  EXPECT_EQ(0, std::memcmp(a->dma->channel, b.dma.channel, sizeof b.dma.channel)) << "an HDMA step on the way";
}

// Walking the beam to t plainly and through the event-driven sync must end
// in the same state; the console is left where the sync took it.
void expect_walks_alike(Snes* snes, uint64_t t) {
  const Saved start = save(snes);
  snes_beam_walk_plain(snes, t);
  const Saved plain = save(snes);
  restore(snes, start);
  while (snes->beamClock < t && snes_sync_master_clock_slow(snes, t) != 0) {
  }
  expect_same(snes, plain);
}

TEST_F(ConsoleEvents, NothingHappensBeforeTheNextEvent) {
  Draw draw{0x5eed};
  int pauses_first = 0, held = 0, far_lines = 0, apu_first = 0, full = 0;
  for (int round = 0; round < 4000; round++) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    snes_reset(snes, false);
    const uint8_t nmitimen = uint8_t(kEnables[draw(8)] | (draw(3) == 0 ? 0x01 : 0x00));
    const uint16_t htime = uint16_t(draw(341)), vtime = uint16_t(draw(262));
    snes_writeReg(snes, 0x4207, uint8_t(htime));
    snes_writeReg(snes, 0x4208, uint8_t(htime >> 8));
    snes_writeReg(snes, 0x4209, uint8_t(vtime));
    snes_writeReg(snes, 0x420A, uint8_t(vtime >> 8));
    snes_writeReg(snes, 0x4200, nmitimen);
    snes->irqThisFrame = uint8_t(draw(2));
    if (draw(2)) {
      DmaChannel& ch = snes->dma->channel[draw(8)];
      ch.hdmaActive = 1;
      ch.terminated = 0;
      ch.doTransfer = 0;
      ch.repCount = 0x7F;
    }
    g_cpu.master_cycles = 2'000'000 + draw(1'000'000);
    // Lines near the vblank start and the frame's end are where the
    // auto-joypad start and the wrap lie.
    const uint16_t v = uint16_t(draw(3) == 0 ? 220 + draw(42) : draw(262));
    place_beam(v, uint16_t(draw(4) == 0 ? kHdmaPointH - draw(40) : draw(kClocksPerLine)));
    snes_refresh_state_set(0, 0);
    snes_refresh_charge();  // the point at the clock, its stretch found
    const bool far = draw(2) != 0;
    const uint64_t clock = g_cpu.master_cycles;
    const uint64_t hold = draw(3) == 0 ? clock + 1 + draw(3 * kClocksPerLine) : UINT64_MAX;
    // The APU's batch: a size, what is pending (now and then a full batch),
    // and whether the run's time counts towards it.
    const uint64_t size = draw(4) == 0 ? 1 + draw(64) : 256 + draw(4096);
    const uint64_t pending = draw(10) == 0 ? size + draw(64) : draw(uint32_t(size));
    const bool apu = draw(3) != 0;
    snes_apu_batch_set_size(size);
    snes_apu_batch_set_pending(pending);
    const NextEvent ev = next_event(snes, clock, hold, far, apu);
    const NextEvent beam = next_event(snes, clock, hold, far);  // the console's own events
    ASSERT_NE(beam.at, 0u) << "the point stands at the clock under the beam's line";
    ASSERT_GT(beam.at, clock);
    ASSERT_LE(beam.at, beam.beam);
    ASSERT_LE(beam.beam, hold);
    ASSERT_EQ(ev.beam, beam.beam);
    held += beam.beam == hold;
    far_lines += beam.beam - clock > kClocksPerLine;
    SnesProcessAsk ask;
    ask.hold = hold;
    ask.apu = apu;
    if (apu && pending >= size) {
      // A full batch is due at once: the events are processed where the
      // CPU stands, and the batch runs there.
      full++;
      EXPECT_EQ(ev.at, 0u);
      EXPECT_TRUE(process(snes, ask).ran);
      continue;
    }
    ASSERT_GT(ev.at, clock);
    ASSERT_LE(ev.at, beam.at);

    const uint64_t t = ev.at - 1;
    expect_walks_alike(snes, t);
    g_cpu.master_cycles = t;
    EXPECT_EQ(snes_refresh_charge(), 0u) << "a pause owed before the next event";
    EXPECT_EQ(g_cpu.master_cycles, t);
    // Every clock up to there counted towards the APU: its batch not yet due.
    snes_apu_batch_add(t - clock);
    EXPECT_FALSE(process(snes, ask).ran) << "the APU's batch run before the next event";
    if (ev.at < beam.at) {
      // The APU's batch is the next event: with the clock that reaches it
      // counted, processing the events runs it.
      apu_first++;
      g_cpu.master_cycles = ev.at;
      snes_apu_batch_add(1);
      const BatchRun run = process(snes, ask);
      EXPECT_TRUE(run.ran) << "the APU's batch is the next event";
      EXPECT_EQ(run.pending, size);
    } else if (beam.at < beam.beam) {
      pauses_first++;
      g_cpu.master_cycles = beam.at;
      EXPECT_EQ(snes_refresh_charge(), kRefreshCpuCycles) << "the refresh pause is the next event";
    }
  }
  // The draws reach every kind of stop.
  EXPECT_GT(pauses_first, 200);
  EXPECT_GT(held, 100);
  EXPECT_GT(far_lines, 100);
  EXPECT_GT(apu_first, 200);
  EXPECT_GT(full, 100);
}

// The APU's batch as the bridge's run meets it: a CPU making 14-clock
// instructions has the console process its events at the first instruction
// that ends at or past the due clock. Only there does the APU time line's
// catch-up run, once, with the clocks pending then: P = size - 300 +
// 14 * ceil(300 / 14), owed to the APU as the whole SPC700 cycles of
// P * (APU cycles per frame) / (master clocks per frame) from no debt.
TEST_F(ConsoleEvents, TheApuBatchRunsOnceWhereItFallsDue) {
  snes_reset(snes, false);
  rtl_reset_host_pacing();  // off the frame line
  const int driving = g_interp_apu_driving;
  g_interp_apu_driving = 1;  // as inside a run: the cycles owed to the unit
  g_cpu.master_cycles = 3'000'000;
  place_beam(10, 600);
  snes_refresh_state_set(0, 0);
  snes_refresh_charge();
  const uint64_t size = 1024, short_by = 300, step = 14;
  snes_apu_batch_set_size(size);
  snes_apu_batch_set_pending(size - short_by);
  const uint64_t clock = g_cpu.master_cycles;
  const NextEvent ev = next_event(snes, clock, UINT64_MAX, true, true);
  ASSERT_EQ(ev.at, clock + short_by) << "the APU's batch is the first event";
  uint64_t calls0, cycles0;
  snes_catchup_stats(&calls0, &cycles0);
  const uint64_t owed0 = snes->apu->owedCycles;

  SnesProcessAsk ask;
  int steps = 0;
  BatchRun run{};
  while (g_cpu.master_cycles < ev.at) {
    g_cpu.master_cycles += step;
    snes_apu_batch_add(step);
    steps++;
    run = process(snes, ask);  // after every instruction
    if (g_cpu.master_cycles < ev.at) { ASSERT_FALSE(run.ran) << "step " << steps; }
  }
  const uint64_t P = size - short_by + step * ((short_by + step - 1) / step);
  EXPECT_TRUE(run.ran);
  EXPECT_EQ(run.pending, P);
  EXPECT_EQ(g_snes_apu_time.last_sync_master, clock + step * uint64_t(steps)) << "handed over at the clock it fell due";
  const uint64_t spc = P * kApuCyclesPerFrame / kClocksPerFrame;
  uint64_t calls1, cycles1;
  snes_catchup_stats(&calls1, &cycles1);
  EXPECT_EQ(cycles1 - cycles0, spc);
  EXPECT_EQ(snes->apu->owedCycles - owed0, spc);
  // At the same clock again nothing more is due.
  EXPECT_FALSE(process(snes, ask).ran);
  uint64_t calls2, cycles2;
  snes_catchup_stats(&calls2, &cycles2);
  EXPECT_EQ(calls2, calls1);
  g_interp_apu_driving = driving;
}

// The line end passed over where nothing happens at it stops short of the
// auto-joypad start and the frame's end, and at the first line end while an
// IRQ is enabled or HDMA runs.
TEST_F(ConsoleEvents, LineEndsPassedOverWhereNothingHappens) {
  struct Case {
    const char* what;
    uint16_t v;
    uint8_t nmitimen;
    bool hdma;
    uint32_t lines;  // line ends to the event
  } cases[] = {
      {"a quiet line", 10, 0x00, false, kLineEndEventLines + 1},
      {"auto-joypad read ahead", 200, 0x01, false, 224 - 200 + 1},
      {"the frame's end", 240, 0x00, false, 261 - 240 + 1},
      {"an IRQ enabled", 10, 0x20, false, 1},
      {"HDMA on the beam", 230, 0x00, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    snes_reset(snes, false);
    snes_writeReg(snes, 0x4209, 0x00);
    snes_writeReg(snes, 0x420A, 0x01);  // VTIME 256, not met on the way
    snes_writeReg(snes, 0x4200, c.nmitimen);
    snes->dma->channel[3].hdmaActive = c.hdma;
    g_cpu.master_cycles = 5'000'000;
    place_beam(c.v, 1100);
    snes_refresh_state_set(0, 0);
    g_cpu.master_cycles = snes->beamClock;
    snes_refresh_charge();
    const uint64_t clock = g_cpu.master_cycles;
    const NextEvent ev = next_event(snes, clock, UINT64_MAX, true);
    EXPECT_EQ(ev.beam, snes->beamClock + (kClocksPerLine - 1100) + uint64_t(c.lines - 1) * kClocksPerLine);
    const NextEvent near = next_event(snes, clock, UINT64_MAX, false);
    EXPECT_EQ(near.beam, snes->beamClock + (kClocksPerLine - 1100)) << "without passing over: the line's end";
  }
}

}  // namespace

namespace {

// Each owner re-schedules its slot when its state changes, and the
// scheduler's next clock reaches the change: from a quiet console (no IRQ,
// no HDMA, the refresh pause the first event) one state change is made the
// way the program makes it (a register write settles and has the events
// processed anew; the refresh unit charges and a new APU batch size takes
// effect as the events are processed; the APU's pending clocks set by hand
// and the frame driver's deadline re-schedule themselves at once), and the
// next clock must be the change's event as the hardware rule places it, with nothing happening before it: the walk through every
// event up to one clock short of it equals the plain walk, no refresh
// pause is owed there and the APU's batch is not full.
TEST_F(ConsoleEvents, EveryOwnersChangeReachesTheNextClock) {
  constexpr uint64_t C = 5'000'000;
  constexpr uint16_t kLine = 10, kH = 600;  // past the line's refresh (H 538)
  constexpr uint64_t kSize = 100'000;
  enum How { kRegisterWrite, kRun, kByItself };
  struct Case {
    const char* what;
    How how;
    void (*change)(Snes*);
    uint64_t next;  // the event's clock, from C
  } cases[] = {
      // The IRQ is raised as the beam passes H = HTIME * 4.
      {"an H-IRQ enabled ahead on the line", kRegisterWrite,
       [](Snes* s) {
         snes_writeReg(s, 0x4207, 200);
         snes_writeReg(s, 0x4208, 0);
         snes_writeReg(s, 0x4200, 0x10);
       },
       (200 * 4 - kH) + 1},
      // A V-IRQ is raised at H 0 of its line: the line end is an event again.
      {"a V-IRQ enabled for the next line", kRegisterWrite,
       [](Snes* s) {
         snes_writeReg(s, 0x4209, kLine + 1);
         snes_writeReg(s, 0x420A, 0);
         snes_writeReg(s, 0x4200, 0x20);
       },
       kClocksPerLine - kH},
      // HDMA transfers at H 1024 of the visible lines.
      {"an HDMA channel running", kRegisterWrite,
       [](Snes* s) {
         DmaChannel& ch = s->dma->channel[2];
         ch.hdmaActive = 1;
         ch.terminated = 0;
         ch.doTransfer = 0;
         ch.repCount = 0x7F;
       },
       kHdmaPointH - kH},
      // The CPU runs 1400 clocks, past line 11's pause (charged: 40 more);
      // the next pause is line 12's at H 538, owed from the clock past it.
      {"a refresh pause charged", kRun, [](Snes*) { g_cpu.master_cycles += 1400; },
       1400 + kRefreshClocks + (kClocksPerLine - (kH + 1400 + kRefreshClocks - kClocksPerLine)) + kRefreshH + 1},
      {"the APU's batch filled to 50 clocks short", kByItself, [](Snes*) { snes_apu_batch_set_pending(kSize - 50); },
       50},
      {"the APU's batch made 300 clocks long", kRun, [](Snes*) { snes_apu_batch_set_size(300); }, 300},
      {"the frame driver's deadline set", kByItself, [](Snes*) { snes_deadline_schedule(C + 700); }, 700},
      // A rollback load puts the bridge's block back, the deadline with it.
      {"the frame driver's deadline put back by a rollback load", kByItself,
       [](Snes*) {
         std::vector<uint8_t> block(interp_bridge_rb_state_size());
         interp_bridge_rb_state_save(block.data());
         const uint64_t deadline = C + 900;
         std::memcpy(block.data() + 64, &deadline, 8);  // the deadline, little-endian
         interp_bridge_rb_state_load(block.data());
       },
       900},
  };
  const auto process_and_schedule = [&] {
    SnesProcessAsk ask;
    ask.hold = snes_beam_hold_at();
    snes_process_events(snes, &g_cpu.master_cycles, ask);
    snes_schedule_events(snes, {g_cpu.master_cycles, true, true});
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    snes_reset(snes, false);
    snes_deadline_schedule(0);
    g_cpu.master_cycles = C;
    place_beam(kLine, kH);
    snes_refresh_state_set(0, 0);
    snes_refresh_charge();
    snes_apu_batch_set_size(kSize);
    snes_apu_batch_set_pending(0);
    process_and_schedule();
    // Quiet: line 11's refresh pause comes first, owed past H 538.
    ASSERT_EQ(g_snes_sched.next, C + (kClocksPerLine - kH) + kRefreshH + 1);

    c.change(snes);
    if (c.how == kRegisterWrite) snes_schedule_now();  // as the bus does at a register access
    if (c.how != kByItself) process_and_schedule();
    const uint64_t clock = g_cpu.master_cycles;
    ASSERT_EQ(g_snes_sched.next, C + c.next);
    ASSERT_GT(g_snes_sched.next, clock);

    const uint64_t t = g_snes_sched.next - 1;
    expect_walks_alike(snes, t);
    g_cpu.master_cycles = t;
    EXPECT_EQ(snes_refresh_charge(), 0u) << "a pause owed before the next clock";
    EXPECT_LT(snes_apu_batch_pending() + (t - clock), snes_apu_batch_size()) << "the APU's batch due before it";
  }
}

}  // namespace

namespace {

// A Super FX board whose GSU program at $00:9000 counts R1 down from $200
// and stops.
std::vector<uint8_t> gsu_countdown_image() {
  testkit::SynthRomSpec spec;
  spec.cart_type = 0x13;
  testkit::SynthRom rom(spec);
  rom.put(0x009000, {0xF1, 0x00, 0x02,  // iwt r1,#$0200
                     0xE1,              // dec r1
                     0x08, 0xFD,        // bne (the dec)
                     0x01, 0x00, 0x01});  // nop / stop / nop
  return rom.image();
}

// The cartridge keeps its coprocessors' slot: "now" while a chip runs,
// nothing while every chip of the board is idle. Each row boots a board,
// brings its chips up, makes the CPU's accesses that change the chip's
// state and checks the slot after them and after the chip's own stop (its
// sync far ahead). Idle chips only note the clock a run leaves them owed,
// and the CPU's access brings them up to it first.
TEST(ConsoleChips, EveryChipsChangeReschedulesTheBoardsSlot) {
  constexpr uint64_t kNone = kSlotNone;
  struct Case {
    const char* what;
    const char* rom;  // a test ROM, or null: the Super FX countdown
    void (*change)(Cart*);
    uint64_t before, after, stopped;  // the slot
  } cases[] = {
      {"the Super FX started by the CPU's R15 write", nullptr,
       [](Cart* c) {
         cart_write(c, 0x00, 0x3034, 0x00);  // PBR
         cart_write(c, 0x00, 0x301E, 0x00);
         cart_write(c, 0x00, 0x301F, 0x90);  // R15 = $9000: GO
       },
       kNone, 0, kNone},
      {"the Super FX stopped by the CPU's SFR write", nullptr,
       [](Cart* c) {
         cart_write(c, 0x00, 0x301E, 0x00);
         cart_write(c, 0x00, 0x301F, 0x90);
         cart_write(c, 0x00, 0x3030, 0x00);  // GO cleared
       },
       kNone, kNone, kNone},
      {"the Cx4 started at its program's first word", "cx4_run",
       [](Cart* c) {
         cart_write(c, 0x00, 0x7F49, 0x00);
         cart_write(c, 0x00, 0x7F4A, 0xC0);
         cart_write(c, 0x00, 0x7F4B, 0x00);
         cart_write(c, 0x00, 0x7F4D, 0x00);
         cart_write(c, 0x00, 0x7F4E, 0x00);
         cart_write(c, 0x00, 0x7F4F, 0x00);  // the start
       },
       kNone, 0, kNone},
      // The command model counts a command's busy cycles down with the
      // clock; only a status read, which brings it up, sees them end.
      {"a DSP-1 command and its parameters written", "dsp1_commands",
       [](Cart* c) {
         for (uint8_t b : {0x00, 0x00, 0x40, 0x00, 0x40}) cart_write(c, 0x00, 0x6000, b);  // multiply
       },
       kNone, kNone, kNone},
      {"the S-DD1's DMA and decompression enabled", "sdd1_dma",
       [](Cart* c) {
         cart_write(c, 0x00, 0x4800, 0x01);
         cart_write(c, 0x00, 0x4801, 0x01);
       },
       kNone, kNone, kNone},
      // Taken as running whatever its state (its timers and DMA count on
      // its own clock).
      {"the SA-1 held in reset", "sa1_compute", [](Cart* c) { cart_write(c, 0x00, 0x2200, 0x20); }, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> img =
        c.rom ? testkit::read_bytes(testkit::test_rom_path(c.rom)) : gsu_countdown_image();
    testing::internal::CaptureStderr();
    Snes* snes = consoletest::boot(img);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(snes, nullptr);
    Cart* cart = snes->cart;
    g_cpu.master_cycles = g_cpu.sync_cycles = 1'000'000;
    cart_sync_coprocessors(cart, g_cpu.master_cycles);  // (the DSP-1's clock takes its starting point)
    EXPECT_EQ(g_snes_sched.at[kSlotChips], c.before);
    // A run left the idle chips behind: the CPU's first access brings them up.
    g_cpu.master_cycles = g_cpu.sync_cycles = 1'000'400;
    snes_chips_follow(cart, g_cpu.master_cycles);
    if (c.before == kNone) { EXPECT_EQ(cart->chipsDue, g_cpu.master_cycles); }
    c.change(cart);
    EXPECT_EQ(cart->chipsDue, 0u);
    if (cart->superfx) { EXPECT_EQ(cart->superfx->last_clock, g_cpu.master_cycles); }
    EXPECT_EQ(g_snes_sched.at[kSlotChips], c.after);
    cart_sync_coprocessors(cart, g_cpu.master_cycles + 10'000'000);
    EXPECT_EQ(g_snes_sched.at[kSlotChips], c.stopped);
  }
}

}  // namespace
