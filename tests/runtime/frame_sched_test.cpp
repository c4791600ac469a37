// Frame driver and scanline scheduler on the rt_sched fixture ROM.
#include <gtest/gtest.h>

#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/frame/frame_driver.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bodies/protocol.h"
#include "snes/audio/apu.h"
#include "snes/base/timing.h"
#include "snes/joypad.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"
#include "tests/kit/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const GameInfo kGame = {"rt", nullptr, GameRunOneFrame, GameDrawPpuFrame, nullptr, "save", nullptr, nullptr,
                        nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};

class FrameDriver : public ::testing::Test {
 protected:
  // Nothing these programs do may be skipped by the runtime.
  void SetUp() override { abandons_ = g_unresolved_abandon_total; }
  void TearDown() override { EXPECT_EQ(g_unresolved_abandon_total, abandons_) << "unexpected abandoned code"; }
  void boot(uint8_t mode, uint8_t ack = 1, const char* rom = "rt_sched") {
    rom_ = testkit::read_bytes(testkit::test_rom_path(rom));
    ASSERT_FALSE(rom_.empty());
    RtlRegisterGame(&kGame);
    ASSERT_NE(SnesInit(rom_.data(), int(rom_.size())), nullptr);
    cpu_select_empty_program();
    GameSessionReset();
    snes_frame_counter = 0;
    g_ram[0x1F00] = mode;
    g_ram[0x1F01] = ack;
  }
  void frames(int n, uint32_t input = 0) {
    for (int i = 0; i < n; i++) RtlRunFrame(input);
  }
  uint8_t ram(uint32_t a) const { return g_ram[a]; }
  std::vector<uint8_t> rom_;
  uint64_t abandons_ = 0;
};

TEST_F(FrameDriver, ResetVectorIsReadOnTheFirstFrameOnly) {
  boot(0);
  EXPECT_EQ(GameGetResumePc(), 0u);
  frames(1);
  EXPECT_EQ(ram(0x1A), 1);
  uint32_t pc = GameGetResumePc();
  EXPECT_NE(pc, 0u);
  EXPECT_NE(pc & 0xFFFF, 0x8000u) << "the main line moved past the reset entry";
  frames(3);
  EXPECT_EQ(ram(0x1A), 1) << "later frames continue from the resume address";
  // The frame grid: four frames of 357,368 master clocks each.
  EXPECT_EQ(GameFrameBaseClock(), 4ull * 357368);
  EXPECT_GE(g_cpu.master_cycles, 4ull * 357368);
}

TEST_F(FrameDriver, OneNmiPerFrameWhileEnabled) {
  boot(0);
  frames(2);
  uint8_t before = ram(0x10);
  uint64_t nmis = gf_nmi_count;
  frames(10);
  EXPECT_EQ(uint8_t(ram(0x10) - before), 10);
  EXPECT_EQ(gf_nmi_count - nmis, 10u);
}

TEST_F(FrameDriver, NoNmiWhileDisabled) {
  boot(1);  // IRQ mode never enables the NMI
  frames(5);
  EXPECT_EQ(ram(0x10), 0);
  EXPECT_EQ(gf_nmi_count, 0u);
  EXPECT_EQ(g_snes->nmiFlag, 1) << "the vertical-blank flag is raised at line 225 regardless";
}

TEST_F(FrameDriver, IrqAtVtimeEntersTheHandlerOnThatLine) {
  boot(1);
  frames(2);
  uint8_t before = ram(0x14);
  frames(5);
  EXPECT_EQ(uint8_t(ram(0x14) - before), 5) << "one IRQ per frame";
  EXPECT_EQ(ram(0x12), 100) << "the handler runs on line VTIME";
}

TEST_F(FrameDriver, WaiParksUntilTheNextNmi) {
  boot(2);
  frames(2);
  uint8_t wakes = ram(0x16);
  uint64_t slices = gf_total_slices;
  frames(10);
  EXPECT_EQ(uint8_t(ram(0x16) - wakes), 10) << "one wake-up per NMI";
  // Parked lines cost a slice or two each, not an interpreted busy wait.
  EXPECT_LT(gf_total_slices - slices, 10u * 262 * 3);
}

TEST_F(FrameDriver, WaiParksUntilTheTimerIrq) {
  boot(3);
  frames(2);
  uint8_t wakes = ram(0x16), irqs = ram(0x14);
  frames(6);
  EXPECT_EQ(uint8_t(ram(0x14) - irqs), 6);
  EXPECT_EQ(uint8_t(ram(0x16) - wakes), 6);
  EXPECT_EQ(ram(0x12), 50) << "the parked jump stops at the IRQ, not at the deadline after it";
}

// HTIME = 100: the beam raises the IRQ as it passes H 400 (one clock past
// it); a CPU parked in WAI enters the handler there, not at the line's
// render point (H 1,000) or its end.
TEST_F(FrameDriver, WaiWakesAtTheHTimerPosition) {
  boot(7);
  frames(2);
  const uint64_t irqs = gf_irq_count;
  frames(1);
  EXPECT_EQ(gf_irq_count - irqs, 262u) << "one IRQ per line";
  const int dot = ram(0x18) | ((ram(0x19) & 1) << 8);
  // Line 50; the counter is latched some 20 CPU cycles into the handler.
  EXPECT_GT(dot, 100);
  EXPECT_LT(dot, 200) << "handler entered late";
}

// BRK on the main CPU is the instruction: signature byte skipped, PB, PC
// and P pushed, I set, D cleared, PB 0, the native vector $FFE6.
TEST_F(FrameDriver, BrkEntersItsNativeVectorAndReturns) {
  boot(8);
  frames(1);
  EXPECT_EQ(ram(0x35), 1) << "RTI came back";
  EXPECT_EQ(ram(0x30), 0x2C) << "pushed P: M, D, I";
  EXPECT_EQ(ram(0x31), ram(0x36)) << "return address low: past the signature byte";
  EXPECT_EQ(ram(0x32), ram(0x37));
  EXPECT_EQ(ram(0x33), 0x00) << "PB pushed first";
  EXPECT_EQ(ram(0x34), 0x24) << "handler runs with I set and D clear";
  EXPECT_EQ(ram(0x38) | (ram(0x39) << 8), 0x1EFB) << "four bytes pushed";
  // Open-bus bits of the CPU's status registers.
  EXPECT_EQ(ram(0x3A), 1) << "BIT $4210: bit 6 from the operand's high byte $42";
  EXPECT_EQ(ram(0x3B) & 0x7F, 0x42);
  EXPECT_EQ(ram(0x3C), 0x02);
  EXPECT_EQ(ram(0x3D), 0x00) << "long form: the bank byte was on the bus";
}

TEST_F(FrameDriver, MaskedIrqEndsWaiWithoutEnteringTheHandler) {
  boot(6);
  frames(2);
  uint8_t wakes = ram(0x16);
  frames(5);
  EXPECT_EQ(uint8_t(ram(0x16) - wakes), 5) << "one wake-up per timer IRQ";
  EXPECT_EQ(ram(0x14), 0) << "I is set: the handler never runs";
}

TEST_F(FrameDriver, IrqRaisedWhileMaskedIsTakenWhenIClears) {
  boot(5);
  frames(1);
  ASSERT_GE(ram(0x1C), 60);
  EXPECT_EQ(ram(0x14), 1);
  EXPECT_GE(ram(0x12), ram(0x1C));
  EXPECT_LE(ram(0x12), ram(0x1C) + 1) << "taken right after CLI, not at a later line";
}

TEST_F(FrameDriver, UnacknowledgedIrqDoesNotStopTheFrame) {
  boot(4, /*ack=*/0);
  frames(3);
  // The handler never reads $4211, so the IRQ is re-entered after every RTI;
  // the frames still complete and the NMI still arrives.
  EXPECT_EQ(ram(0x10), 3);
  EXPECT_GT(gf_irq_count, 3u);
  EXPECT_EQ(snes_frame_counter, 3u);
}

TEST_F(FrameDriver, OppositeDirectionsAreCancelledForBothPlayers) {
  boot(0);
  struct Case {
    uint32_t in;
    uint16_t p1, p2;
  } cases[] = {
      {0x030, 0x000, 0},                      // Up+Down
      {0x0C0, 0x000, 0},                      // Left+Right
      {0x0F1, 0x001, 0},                      // all four + B: only B
      {0x090, 0x090, 0},                      // Up+Right stays
      {uint32_t(0x030) << 12 | 0x010, 0x010, 0x000},
      {uint32_t(0x840) << 12, 0x000, 0x840},
  };
  for (const Case& c : cases) {
    frames(1, c.in);
    EXPECT_EQ(joypad_get_pad(0), c.p1) << std::hex << c.in;
    EXPECT_EQ(joypad_get_pad(1), c.p2) << std::hex << c.in;
  }
}

// A general DMA that holds the CPU for about three frames: every line it
// crosses is drawn as the beam passes it, with the INIDISP value HDMA set
// on the line before, and the frame driver does not draw it again after.
TEST_F(FrameDriver, LinesCrossedByALongDmaShowTheirHdmaValues) {
  boot(9);
  std::vector<uint8_t> fb(256 * 1024, 0xEE);
  PpuBeginDrawing(g_ppu, fb.data(), 1024, 0);
  frames(3);
  ASSERT_EQ(ram(0x3E), 0) << "the CPU is still held";
  frames(1);
  // The transfer ended some 40 lines into the fourth frame: the lines
  // before were drawn while it ran.
  ASSERT_EQ(ram(0x3E), 1);
  ASSERT_GT(g_cpu.master_cycles, 3u * kClocksPerFrame + 20 * kClocksPerLine);
  for (int line = 1; line <= 224; line++) {
    const bool bright = ((line - 1) & 1) != 0;
    const uint8_t* px = &fb[size_t(line - 1) * 1024];
    EXPECT_EQ(px[0] != 0, bright) << "line " << line;
  }
  PpuBeginDrawing(g_ppu, nullptr, 0, 0);
}

// CPU timing against the console's figures: known stretches of code timed
// by the H/V counter latch (rt_timing). Clocks per access: ROM 8 (6 as
// FastROM with MEMSEL 1), work RAM 8, $2100-$21FF and $4200-$5FFF 6,
// $4000-$41FF 12, 6 per internal cycle; DMA 8 per byte and per channel
// plus its set-up; 40 clocks of DRAM refresh each time the beam passes
// H 538 (dot 134.5), which the latched positions tell.
TEST_F(FrameDriver, CpuTimingMatchesTheConsole) {
  boot(0, 1, "rt_timing");
  for (int i = 0; i < 4 && ram(0x03FF) != 0xA5; i++) frames(1);
  ASSERT_EQ(ram(0x03FF), 0xA5);
  auto at = [&](int base) {
    const int h = ram(base) | ((ram(base + 1) & 1) << 8), v = ram(base + 2) | ((ram(base + 3) & 1) << 8);
    return int64_t(v) * 1364 + int64_t(h) * 4;
  };
  auto elapsed = [&](int i) {
    int64_t d = at(0x0204 + 8 * i) - at(0x0200 + 8 * i);
    if (d < 0) d += int64_t(kClocksPerFrame);
    return d;
  };
  // Refresh points the beam passed between the two latches of stretch i.
  auto refreshes = [&](int i) {
    const int64_t t0 = at(0x0200 + 8 * i), t1 = t0 + elapsed(i);
    auto upto = [](int64_t t) { return t < 538 ? 0 : (t - 538) / 1364 + 1; };
    return upto(t1) - upto(t0);
  };
  struct Row { const char* what; int64_t work; };
  const Row rows[] = {
      {"", 0},
      {"200 NOP, ROM (MEMSEL 0)", 200 * (8 + 6)},
      {"100 LDA abs, work RAM", 100 * (24 + 8)},
      {"100 LDA abs, $2100", 100 * (24 + 6)},
      {"100 LDA abs, $4016", 100 * (24 + 12)},
      {"100 LDA abs, $4214", 100 * (24 + 6)},
      {"100 LDA long, bank $7E", 100 * (32 + 8)},
      {"100 XBA", 100 * (8 + 12)},
      {"200 NOP, bank $80, MEMSEL 0", 200 * (8 + 6)},
      // The latch code around these NOPs runs from FastROM too: its 27 code
      // fetches between the two latches take 2 clocks less than in the
      // empty experiment that is subtracted.
      {"200 NOP, bank $80, MEMSEL 1", 200 * (6 + 6) - 27 * 2},
      {"LDA #, STA $420B, DMA of 1,024 bytes", 16 + 30 + 12 + 8 * (1024 + 1)},
      {"100 x (DEX, BNE)", 24 + 99 * 36 + 30},
  };
  const int64_t base = elapsed(0), base_refreshes = refreshes(0);
  const bool table = std::getenv("HALVEX_TIMING_TABLE") != nullptr;
  if (table) std::printf("%-34s %9s %9s %9s\n", "code", "expected", "timed", "ratio");
  for (int i = 1; i < int(sizeof rows / sizeof rows[0]); i++) {
    // The counter latches dots (4 clocks): each position is known to 4.
    const double expect = double(rows[i].work + 40 * (refreshes(i) - base_refreshes));
    const int64_t timed = elapsed(i) - base;
    if (table) std::printf("%-34s %9.0f %9lld %9.3f\n", rows[i].what, expect, (long long)timed, double(timed) / expect);
    EXPECT_NEAR(double(timed), expect, 8.0) << rows[i].what;
  }
}

// The APU keeps its own clock whatever the CPU does: over a frame it runs
// its share of the frame's master clocks (the APU clock ratio), within a
// batch or two of its catch-up.
uint64_t apu_cycles_over_frames(int n) {
  const uint32_t before = g_snes->apu->cycles;
  for (int i = 0; i < n; i++) RtlRunFrame(0);
  return uint32_t(g_snes->apu->cycles - before);
}

TEST_F(FrameDriver, ApuRunsWhileTheCpuWaitsInWai) {
  boot(2);  // NMI on, the main line waits in WAI all frame
  frames(2);
  const uint8_t wakes = ram(0x16);
  EXPECT_NEAR(double(apu_cycles_over_frames(10)), 10.0 * kApuCyclesPerFrame, 100.0);
  EXPECT_EQ(uint8_t(ram(0x16) - wakes), 10) << "one wake-up per NMI";
}

TEST_F(FrameDriver, StpStopsTheCpuUntilResetWhileTheConsoleRuns) {
  boot(0, 1, "cpu_halt");  // waits for the first NMI, then STP with the NMI on
  frames(3);
  ASSERT_EQ(ram(0x10), 1) << "the NMI before STP";
  const uint64_t nmis = gf_nmi_count, clock = g_cpu.master_cycles;
  EXPECT_NEAR(double(apu_cycles_over_frames(5)), 5.0 * kApuCyclesPerFrame, 100.0);
  EXPECT_EQ(ram(0x12), 0) << "nothing after STP ran";
  EXPECT_EQ(ram(0x10), 1) << "no NMI wakes a stopped CPU";
  EXPECT_EQ(gf_nmi_count, nmis);
  EXPECT_EQ(g_cpu.master_cycles - clock, 5ull * kClocksPerFrame) << "the frames still go by";
  EXPECT_EQ(g_snes->vPos, 0u);
}

}  // namespace
