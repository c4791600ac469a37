// Beam timing: IRQ positions, misses, look-ahead, the automatic joypad read
// window and frame wrap.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/frame/console_start.h"
#include "snes/refresh.h"
#include "snes/registers.h"
#include "tests/snes/console_fixture.h"

namespace {

using Beam = consoletest::Console;

void set_timers(Snes* snes, uint16_t htime, uint16_t vtime) {
  snes_writeReg(snes, 0x4207, uint8_t(htime));
  snes_writeReg(snes, 0x4208, uint8_t(htime >> 8));
  snes_writeReg(snes, 0x4209, uint8_t(vtime));
  snes_writeReg(snes, 0x420A, uint8_t(vtime >> 8));
}

struct IrqCase {
  const char* what;
  uint8_t nmitimen;
  uint16_t htime, vtime;
  uint16_t startV, startH;
  int v, h;  // where the beam stands after raising the IRQ; -1: none in a frame
};

TEST_F(Beam, IrqPositions) {
  const IrqCase cases[] = {
      {"H only", 0x10, 100, 0x1FF, 0, 0, 0, 401},
      {"H only in vblank", 0x10, 100, 0x1FF, 230, 0, 230, 401},
      {"H only, position behind the beam", 0x10, 100, 0x1FF, 5, 600, 6, 401},
      {"H only, last clock of the line", 0x10, 340, 0x1FF, 3, 0, 3, 1361},
      {"V only", 0x20, 0x1FF, 10, 0, 0, 10, 1},
      {"V only, line already begun", 0x20, 0x1FF, 10, 10, 5, -1, -1},
      {"H and V", 0x30, 50, 20, 0, 0, 20, 201},
      {"H and V, next frame", 0x30, 50, 20, 21, 0, 20, 201},
      {"HTIME 341 never", 0x10, 341, 0x1FF, 0, 0, -1, -1},
      {"VTIME 262 never", 0x20, 0x1FF, 262, 0, 0, -1, -1},
      {"disabled", 0x00, 100, 10, 0, 0, -1, -1},
  };
  for (const auto& c : cases) {
    set_timers(snes, c.htime, c.vtime);
    snes_writeReg(snes, 0x4200, c.nmitimen);
    snes->irqFlag = 0;
    snes->irqThisFrame = 0;
    place_beam(c.startV, c.startH);
    uint64_t start = snes->beamClock;
    uint64_t advanced = snes_sync_master_clock(snes, start + kClocksPerFrame - 10);
    if (c.v < 0) {
      EXPECT_EQ(snes->irqFlag, 0) << c.what;
      EXPECT_EQ(advanced, kClocksPerFrame - 10) << c.what;
      bool never = !c.nmitimen || ((c.nmitimen & 0x10) && c.htime > 340) || ((c.nmitimen & 0x20) && c.vtime > 261);
      if (never) {
        EXPECT_EQ(snes_master_clocks_until_irq(snes), 0u) << c.what;
      }
      continue;
    }
    EXPECT_EQ(snes->irqFlag, 1) << c.what;
    EXPECT_EQ(snes->vPos, c.v) << c.what;
    EXPECT_EQ(snes->hPos, c.h) << c.what;
    int64_t lines = (int64_t(c.v) - c.startV + 262) % 262;
    EXPECT_EQ(int64_t(advanced), lines * 1364 + c.h - c.startH) << c.what;
    EXPECT_EQ(snes->beamClock, start + advanced) << c.what;
  }
}

TEST_F(Beam, SyncStopsPastTheIrqUntilTheNextSync) {
  set_timers(snes, 100, 0x1FF);
  snes_writeReg(snes, 0x4200, 0x10);
  uint64_t t0 = snes->beamClock;
  snes_sync_master_clock(snes, t0 + 1364 * 2);
  EXPECT_EQ(snes->hPos, 401);
  EXPECT_EQ(snes->vPos, 0);
  snes->irqFlag = 0;
  snes_sync_master_clock(snes, t0 + 1364 * 2);
  EXPECT_EQ(snes->vPos, 1);
  EXPECT_EQ(snes->hPos, 401);
  EXPECT_EQ(snes->irqCount, 2u);
}

TEST_F(Beam, IrqBehindTheBeamIsBookedOnce) {
  set_timers(snes, 100, 0x1FF);
  snes_writeReg(snes, 0x4200, 0x10);
  place_beam(7, 500);
  snes_sync_master_clock(snes, snes->beamClock + 100);
  snes_sync_master_clock(snes, snes->beamClock + 100);
  EXPECT_EQ(snes->irqFlag, 0);
  EXPECT_EQ(snes->irqMissCount, 1u);
  EXPECT_EQ(snes->irqMissAt, (7u << 16) | 400u);
  EXPECT_EQ(snes->irqMissLate, (100u << 16) | 7u);
}

TEST_F(Beam, ClocksUntilIrq) {
  // One clock past the IRQ position: where the beam raises it.
  struct Case { uint8_t nmitimen; uint16_t htime, vtime, v, h; uint32_t expected; };
  const Case cases[] = {
      {0x10, 100, 0x1FF, 0, 0, 401},
      {0x10, 100, 0x1FF, 0, 400, 1},  // on the position, not raised yet
      {0x10, 100, 0x1FF, 0, 401, 1364},
      {0x10, 100, 0x1FF, 0, 500, 1265},
      {0x20, 0x1FF, 10, 5, 100, 5 * 1364 - 100 + 1},
      {0x20, 0x1FF, 10, 10, 0, 1},
      {0x20, 0x1FF, 10, 10, 100, kClocksPerFrame - 100 + 1},
      {0x20, 0x1FF, 10, 12, 0, 260 * 1364 + 1},
      {0x30, 10, 2, 3, 0, (2 - 3 + 262) * 1364 + 40 + 1},
      {0x30, 10, 2, 0, 0, 2 * 1364 + 40 + 1},
      {0x30, 10, 2, 2, 40, 1},
      {0x30, 10, 2, 2, 100, 40 - 100 + kClocksPerFrame + 1},
  };
  for (const auto& c : cases) {
    set_timers(snes, c.htime, c.vtime);
    snes_writeReg(snes, 0x4200, c.nmitimen);
    place_beam(c.v, c.h);
    EXPECT_EQ(snes_master_clocks_until_irq(snes), c.expected) << int(c.nmitimen) << " " << c.v << ":" << c.h;
  }
  // Moving the beam by the answer raises the IRQ.
  for (const auto& c : cases) {
    set_timers(snes, c.htime, c.vtime);
    snes_writeReg(snes, 0x4200, c.nmitimen);
    snes->irqFlag = 0;
    snes->irqThisFrame = 1;
    place_beam(c.v, c.h);
    uint32_t until = snes_master_clocks_until_irq(snes);
    snes_sync_master_clock(snes, snes->beamClock + until - 1);
    EXPECT_EQ(snes->irqFlag, 0) << int(c.nmitimen) << " " << c.v << ":" << c.h;
    snes_sync_master_clock(snes, snes->beamClock + 1);
    EXPECT_EQ(snes->irqFlag, 1) << int(c.nmitimen) << " " << c.v << ":" << c.h;
  }
  snes->irqFlag = 1;
  EXPECT_EQ(snes_master_clocks_until_irq(snes), 0u);
  EXPECT_EQ(snes_master_clocks_until_irq(nullptr), 0u);
}

TEST_F(Beam, AutoJoypadReadWindow) {
  joypad_set_pad(0, 0x0009);
  snes_writeReg(snes, 0x4200, 0x01);
  place_beam(224, 1000);
  run_clocks(364);  // exactly line 225, H 0
  EXPECT_EQ(snes->vPos, 225);
  EXPECT_EQ(snes->hPos, 0);
  run_clocks(1);
  EXPECT_EQ(snes->autoJoyBusy, kAutoJoyClocks - 1);
  EXPECT_EQ(ReadRegOpenBus(0x4212, 0) & 0x81, 0x81);
  run_clocks(kAutoJoyClocks - 2);
  EXPECT_EQ(ReadRegOpenBus(0x4212, 0) & 0x01, 0x01);
  run_clocks(1);
  EXPECT_EQ(ReadRegOpenBus(0x4212, 0) & 0x01, 0x00);
  EXPECT_EQ(g_jp.latched[0], 0x0009);
  EXPECT_EQ(ReadRegOpenBus(0x4218, 0), 0x00);
  EXPECT_EQ(ReadRegOpenBus(0x4219, 0), 0x90);
}

TEST_F(Beam, HvbjoyFlagsFollowTheBeam) {
  // H-blank's bit from dot 274 (H 1096) to the line's end.
  place_beam(10, 1095);
  EXPECT_EQ(ReadRegOpenBus(0x4212, 0), 0x00);
  run_clocks(1);
  EXPECT_EQ(ReadRegOpenBus(0x4212, 0), 0x40);
  place_beam(10, 1363);
  EXPECT_EQ(ReadRegOpenBus(0x4212, 0), 0x40);
  run_clocks(1);
  EXPECT_EQ(ReadRegOpenBus(0x4212, 0), 0x00);
  place_beam(225, 0);
  EXPECT_EQ(ReadRegOpenBus(0x4212, 0), 0x80);
  // While the beam hold is set the read does not sync.
  snes_beam_hold(1);
  g_cpu.master_cycles += 5000;
  EXPECT_EQ(ReadRegOpenBus(0x4212, 0), 0x80);
  EXPECT_EQ(snes_sync_master_clock(snes, g_cpu.master_cycles), 1u);
  EXPECT_EQ(snes->hPos, 0);
  snes_beam_hold(0);
}

// The clock up to which a polled register's value stands is where it may
// first change: the same from wherever the beam stands before it, across
// line ends, the HDMA point and the refresh (the wait skip keeps the one it
// found as the beam walks on). RDNMI's is V-blank's first line or the
// frame's end.
TEST_F(Beam, StableClockOfTheRegistersStandsAsTheBeamWalks) {
  struct Case {
    const char* what;
    uint32_t beams;
    uint16_t v, h;
    uint32_t step;  // the walk's stride
  };
  const Case cases[] = {
      {"RDNMI in the picture", kSnesBeamNmiFlag, 3, 1000, 701},
      {"RDNMI in V-blank", kSnesBeamNmiFlag, 240, 17, 701},
      {"HVBJOY before H-blank", kSnesBeamHvbjoy, 10, 0, 37},
      {"HVBJOY in H-blank", kSnesBeamHvbjoy, 10, 1100, 37},
      {"V counter", kSnesBeamVCount, 10, 5, 37},
      {"joypad results", kSnesBeamJoy, 100, 0, 701},
  };
  for (const Case& c : cases) {
    place_beam(c.v, c.h);
    const uint64_t at = snes->beamClock;
    const uint64_t bound = snes_reg_stable_until(snes, c.beams, snes->beamClock);
    ASSERT_GT(bound, at) << c.what;
    int walks = 0;
    for (; snes->beamClock + c.step < bound; walks++) {
      run_clocks(c.step);
      ASSERT_EQ(snes_reg_stable_until(snes, c.beams, snes->beamClock), bound) << c.what << " at V " << snes->vPos << " H " << snes->hPos;
    }
    EXPECT_GT(walks, 1) << c.what;
    if (c.beams == kSnesBeamNmiFlag) {
      const uint32_t edge = c.v < kVblankStartLine ? kVblankStartLine : kLinesPerFrame;
      EXPECT_EQ(bound, at - c.h + uint64_t(edge - c.v) * kClocksPerLine) << c.what;
    }
  }
}

// A value read behind the beam stands only up to its own next change: read
// just before H-blank's start or V-blank's, the beam walked past it (as the
// instruction that read it ends), up to that change, which lies behind the
// beam; read while the automatic joypad read runs, which has ended since,
// nowhere. From the beam's own clock, up to the next change ahead.
TEST_F(Beam, StableClockOfAReadBehindTheBeamIsItsOwnChange) {
  struct Case {
    const char* what;
    uint32_t beams;
    uint16_t v, h;       // the read's place (the joypad read's: 8 clocks before its end)
    uint32_t to_change;  // from the read (0: none, the value moves at any clock)
    bool joypad_read;
  };
  const Case cases[] = {
      {"HVBJOY before H-blank", kSnesBeamHvbjoy, 10, kHblankFlagH - 6, 6, false},
      {"RDNMI before V-blank", kSnesBeamNmiFlag, kVblankStartLine - 1, kClocksPerLine - 10, 10, false},
      {"joypad results at the read's end", kSnesBeamJoy, 0, 0, 0, true},
      {"HVBJOY at the read's end", kSnesBeamHvbjoy, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.joypad_read) {
      snes_writeReg(snes, 0x4200, 0x01);
      place_beam(224, 1000);
      run_clocks(364 + kAutoJoyClocks - 8);
      ASSERT_NE(snes->autoJoyBusy, 0);
    } else {
      snes_writeReg(snes, 0x4200, 0x00);
      place_beam(c.v, c.h);
    }
    const uint64_t read = snes->beamClock;
    run_clocks(30);
    ASSERT_EQ(snes->autoJoyBusy, 0);
    EXPECT_EQ(snes_reg_stable_until(snes, c.beams, read), c.to_change ? read + c.to_change : 0);
    EXPECT_GT(snes_reg_stable_until(snes, c.beams, snes->beamClock), snes->beamClock);
  }
}

TEST_F(Beam, FrameWrapAndIrqlessFrames) {
  set_timers(snes, 0x1FF, 250);
  snes_writeReg(snes, 0x4200, 0x20);
  place_beam(251, 0);
  run_clocks(11 * 1364);
  EXPECT_EQ(snes->vPos, 0);
  EXPECT_EQ(snes->irqlessFrames, 1u);
  EXPECT_EQ(snes->irqlessFrameVTimer, 250);
  EXPECT_EQ(snes->inVblank, 0);
  place_beam(200, 0);
  run_clocks(30 * 1364);
  EXPECT_EQ(snes->inVblank, 1);
}

TEST_F(Beam, VtimeWrittenBehindTheBeamIsCounted) {
  snes_writeReg(snes, 0x420A, 0);
  snes_writeReg(snes, 0x4200, 0x20);
  place_beam(100, 0);
  snes_writeReg(snes, 0x4209, 50);
  EXPECT_EQ(snes->vTimerBehindCount, 1u);
  EXPECT_EQ(snes->vTimerBehindAt, (100u << 16) | 50u);
  snes_writeReg(snes, 0x4209, 150);
  EXPECT_EQ(snes->vTimerBehindCount, 1u);
}

TEST_F(Beam, LineLookAheadAndRefresh) {
  place_beam(10, 100);
  EXPECT_EQ(snes_master_clocks_until_line(snes, 12), 2u * 1364 - 100);
  EXPECT_EQ(snes_master_clocks_until_line(snes, 5), 257u * 1364 - 100);
  place_beam(12, 0);
  EXPECT_EQ(snes_master_clocks_until_line(snes, 12), 0u);
  EXPECT_EQ(snes_master_clocks_until_line(snes, 262), 0u);
  uint64_t out = 0;
  set_timers(snes, 10, 0x1FF);
  snes_writeReg(snes, 0x4200, 0x10);
  place_beam(0, 100);
  ASSERT_TRUE(snes_next_irq_master(snes, 1000, &out));
  EXPECT_EQ(out, 1000u + 1264 + 40);

  // DRAM refresh: 40 clocks each time the beam passes H 538 while the CPU
  // works. The beam at H 600: the next refresh is 1,302 clocks of work away.
  g_cpu.master_cycles = 10000;
  place_beam(20, 600);
  snes_refresh_state_set(0, 0);
  EXPECT_EQ(snes_refresh_charge(), 0u);  // first call only anchors
  g_cpu.master_cycles += 1302;
  EXPECT_EQ(snes_refresh_charge(), 0u) << "the CPU stops just as the refresh starts";
  g_cpu.master_cycles += 1 + 1324 * 2;
  EXPECT_EQ(snes_refresh_charge(), 15u);
  EXPECT_EQ(g_cpu.master_cycles, 10000u + 1302 + 1 + 1324 * 2 + 120);
  uint64_t phase = 0, upto = 0;
  snes_refresh_state_get(&phase, &upto);
  EXPECT_EQ(phase, 539u + 40) << "the beam's H at the charge point";
  EXPECT_EQ(upto, g_cpu.master_cycles);
  // A beam that lags the CPU's clock: the same place on the line counts.
  g_cpu.master_cycles = 50000;
  place_beam(30, 500);
  g_cpu.master_cycles = 50000 + 1364 * 2;  // the beam still at H 500 two lines back
  snes_refresh_state_set(0, g_cpu.master_cycles);
  g_cpu.master_cycles += 39;
  EXPECT_EQ(snes_refresh_charge(), 5u) << "H 500 + 39 passes H 538";
  g_cpu.master_cycles += 6000000;  // gap of 4,097 lines or more: nothing
  uint64_t before = g_cpu.master_cycles;
  EXPECT_EQ(snes_refresh_charge(), 0u);
  EXPECT_EQ(g_cpu.master_cycles, before);
}

// The charge between refresh points is answered from a cached stretch; it
// must equal the full computation everywhere: steps that end just before,
// on and past a refresh, that cross a line end, and a beam that moves on by
// whole lines or by part of one between charges.
TEST_F(Beam, RefreshChargeCachedEqualsFullComputation) {
  g_cpu.master_cycles = 20000;
  place_beam(40, 0);
  snes_refresh_state_set(0, 0);
  uint64_t ref_clock = g_cpu.master_cycles, ref_upto = 0, ref_phase = 0;
  // From H 0: to H 100, onto H 539 (a refresh: H 579 after it), to H 580,
  // onto the next line's H 539; then a mix.
  const uint32_t steps[] = {100, 439, 1, 1323, 1, 200, 537, 700, 663, 1363, 5, 1364, 838, 2, 999};
  for (int round = 0; round < 200; round++) {
    const uint32_t step = steps[round % 15] + uint32_t(round / 15);
    if (round % 7 == 6) place_beam(uint16_t(41 + round % 50), uint16_t((round * 37) % 1364));
    if (round % 11 == 5) snes->beamClock += 1364;  // the line start a whole line on
    uint64_t phase = 0, upto = 0;
    snes_refresh_state_get(&phase, &upto);
    // The reference: the full computation from the same point.
    snes_refresh_state_set(ref_phase, ref_upto);
    ref_clock += step;
    const uint32_t want = snes_refresh_charge_slow(&ref_clock);
    snes_refresh_state_get(&ref_phase, &ref_upto);
    snes_refresh_state_set(phase, upto);
    g_cpu.master_cycles += step;
    ASSERT_EQ(snes_refresh_charge(), want) << "round " << round;
    ASSERT_EQ(g_cpu.master_cycles, ref_clock) << "round " << round;
    snes_refresh_state_get(&phase, &upto);
    ASSERT_EQ(phase, ref_phase) << "round " << round;
    ASSERT_EQ(upto, ref_upto) << "round " << round;
  }
}

// The charge of translated code's blocks, which leaves the point behind
// while the clock stays inside the stretch free of refreshes, against the
// cached charge: the same clock after every step, and the same charge point
// and phase as read back (steps inside a stretch, onto and past a refresh,
// across line ends and about the longest gap that still counts as work,
// with the beam brought along by whole lines or placed by hand between
// charges).
TEST_F(Beam, QuickRefreshChargeEqualsTheCachedCharge) {
  uint32_t seed = 99;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  struct Step {
    uint32_t dist;
    bool sync_beam;  // the beam brought to the clock before the charge
    int place_h;     // >= 0: the beam placed at this H on another line
    bool read_back;  // the charge point and phase read back after the charge
  };
  for (int trial = 0; trial < 60; trial++) {
    std::vector<Step> steps(80);
    for (Step& st : steps) {
      const uint32_t kind = next(10);
      st.dist = kind < 6 ? next(60) : kind < 9 ? next(700) : 1000 + next(3000);
      if (next(40) == 0) st.dist = 5587000 + next(3000);  // about the longest gap that counts as work
      st.sync_beam = next(3) == 0;
      st.place_h = next(30) == 0 ? int(next(1364)) : -1;
      st.read_back = next(8) == 0;
    }
    steps.back().read_back = true;
    const uint64_t start = 100000 + 1000 * uint64_t(trial);
    std::vector<uint64_t> trace[2];
    for (int pass = 0; pass < 2; pass++) {
      g_cpu.master_cycles = start;
      place_beam(uint16_t(10 + trial), uint16_t(trial * 23 % 1364));
      snes_refresh_state_set(0, 0);
      snes_refresh_charge();  // the anchor
      for (const Step& st : steps) {
        g_cpu.master_cycles += st.dist;
        if (st.place_h >= 0) place_beam(uint16_t(20 + trial % 100), uint16_t(st.place_h));
        if (st.sync_beam) snes_sync_master_clock(snes, g_cpu.master_cycles);
        if (pass == 0)
          snes_refresh_charge_quick(&g_cpu.master_cycles);
        else
          snes_refresh_charge_at(&g_cpu.master_cycles);
        trace[pass].push_back(g_cpu.master_cycles);
        // The point and phase read back now and then only: reading them
        // brings a point left behind up.
        if (st.read_back) {
          uint64_t phase = 0, upto = 0;
          snes_refresh_state_get(&phase, &upto);
          trace[pass].insert(trace[pass].end(), {upto, phase});
        }
      }
    }
    EXPECT_EQ(trace[0], trace[1]) << "trial " << trial;
  }
}

}  // namespace
