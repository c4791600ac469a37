// The beam sync over long stretches: with no IRQ enabled and no HDMA channel
// running, the sync moves the beam a line at a time instead of stopping at
// every event of the general walk. Each case runs from the same state once
// through the sync and once through the general walk (the per-clock
// advance), and the beam, the frame/IRQ bookkeeping and the auto-joypad read
// must come out the same; the cases with IRQs or HDMA check that the sync
// still takes the general walk.
#include <gtest/gtest.h>

#include "snes/dma.h"
#include "tests/snes/console_fixture.h"

namespace {

using BeamPlainWalk = consoletest::Console;

struct WalkCase {
  const char* what;
  uint8_t nmitimen;  // $4200
  uint16_t htime, vtime;
  uint8_t hdmaChannels;  // channels marked as running HDMA
  bool hdmaOffBeam;
  uint16_t v, h;
  uint32_t dist;
  uint16_t autoJoyBusy;
  uint8_t irqThisFrame;
};

struct Outcome {
  uint64_t ret, beamClock;
  uint16_t hPos, vPos, autoJoyBusy;
  uint8_t inVblank, irqFlag, irqThisFrame, serialBit0, autoStep;
  uint32_t irqCount, irqMissCount, irqlessFrames;
  uint16_t tableAdr0;
};

Outcome outcome_of(const Snes* s, uint64_t ret) {
  return {ret,           s->beamClock,     s->hPos,          s->vPos,      s->autoJoyBusy,
          s->inVblank,   s->irqFlag,       s->irqThisFrame,  g_jp.serialBit[0], g_jp.autoStep,
          s->irqCount,   s->irqMissCount,  s->irqlessFrames, s->dma->channel[0].tableAdr};
}

TEST_F(BeamPlainWalk, LongStretchesAgreeWithTheGeneralWalk) {
  const WalkCase cases[] = {
      {"one line and a bit, visible", 0x00, 0x1FF, 0x1FF, 0, false, 10, 100, 1500, 0, 0},
      {"four lines across the HDMA points", 0x00, 0x1FF, 0x1FF, 0, false, 100, 1000, 4 * 1364 + 7, 0, 0},
      {"ends exactly at a line end", 0x00, 0x1FF, 0x1FF, 0, false, 50, 364, 1000, 0, 0},
      {"into vblank", 0x00, 0x1FF, 0x1FF, 0, false, 223, 500, 3000, 0, 0},
      {"frame wrap", 0x00, 0x1FF, 0x1FF, 0, false, 260, 1200, 4000, 0, 1},
      {"more than a frame", 0x00, 0x1FF, 0x1FF, 0, false, 3, 3, 400000, 0, 1},
      {"auto-joypad start on the way", 0x01, 0x1FF, 0x1FF, 0, false, 224, 1000, 2000, 0, 0},
      {"auto-joypad start right at the beam", 0x01, 0x1FF, 0x1FF, 0, false, 225, 0, 1400, 0, 0},
      {"auto-joypad start just missed", 0x01, 0x1FF, 0x1FF, 0, false, 225, 1, 1400, 0, 0},
      {"auto-joypad stops exactly at line 225", 0x01, 0x1FF, 0x1FF, 0, false, 224, 1000, 364, 0, 0},
      {"auto-joypad read counting down", 0x01, 0x1FF, 0x1FF, 0, false, 226, 10, 3000, 4000, 0},
      {"auto-joypad read ends on the way", 0x01, 0x1FF, 0x1FF, 0, false, 226, 10, 3000, 900, 0},
      {"running read, auto-joypad off", 0x00, 0x1FF, 0x1FF, 0, false, 226, 10, 3000, 900, 0},
      {"HDMA off the beam", 0x00, 0x1FF, 0x1FF, 0x01, true, 100, 1000, 3000, 0, 0},
      // The general walk still handles these.
      {"HDMA running", 0x00, 0x1FF, 0x1FF, 0x01, false, 100, 1000, 3000, 0, 0},
      {"HDMA running over the frame wrap", 0x00, 0x1FF, 0x1FF, 0x01, false, 261, 1000, 3000, 0, 0},
      {"H IRQ on the way", 0x10, 100, 0x1FF, 0, false, 5, 600, 3000, 0, 0},
      {"V IRQ on the way", 0x20, 0x1FF, 7, 0, false, 5, 600, 3000, 0, 0},
      {"V IRQ, frame wrap without IRQ", 0x20, 0x1FF, 300, 0, false, 261, 600, 3000, 0, 0},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    snes_writeReg(snes, 0x4207, uint8_t(c.htime));
    snes_writeReg(snes, 0x4208, uint8_t(c.htime >> 8));
    snes_writeReg(snes, 0x4209, uint8_t(c.vtime));
    snes_writeReg(snes, 0x420A, uint8_t(c.vtime >> 8));
    snes_writeReg(snes, 0x4200, c.nmitimen);
    snes_set_hdma_beam_enabled(snes, !c.hdmaOffBeam);
    // A channel reading an HDMA table of one entry of 1 line, then the end.
    snes->dma->channel[0].aBank = 0x7E;
    snes->dma->channel[0].aAdr = 0x2000;
    snes->dma->channel[0].bAdr = 0x0D;
    snes->wram[0x2000] = 0x01;
    snes->wram[0x2001] = 0x55;
    snes->wram[0x2002] = 0x00;
    for (int i = 0; i < 8; i++) snes->dma->channel[i].hdmaActive = (c.hdmaChannels >> i) & 1;
    place_beam(c.v, c.h);
    snes->autoJoyBusy = c.autoJoyBusy;
    snes->irqThisFrame = c.irqThisFrame;
    snes->irqFlag = 0;
    g_jp.serialBit[0] = 0;
    snes->inVblank = 0;  // stale on purpose: both paths set it from the line

    const Snes before_snes = *snes;
    const Dma before_dma = *snes->dma;
    const JoypadState before_jp = g_jp;
    const uint64_t target = snes->beamClock + c.dist;
    const Outcome sync = outcome_of(snes, snes_sync_master_clock_slow(snes, target));
    *snes = before_snes;
    *snes->dma = before_dma;
    g_jp = before_jp;
    uint64_t walked = 0;
    while (snes->beamClock < target) {
      const uint32_t c2 = snes_advance_master_cycles(snes, uint32_t(target - snes->beamClock));
      walked += c2;
      if (snes->irqFlag) break;
    }
    const Outcome walk = outcome_of(snes, walked);
    *snes = before_snes;
    *snes->dma = before_dma;
    g_jp = before_jp;

    EXPECT_EQ(sync.ret, walk.ret);
    EXPECT_EQ(sync.beamClock, walk.beamClock);
    EXPECT_EQ(sync.hPos, walk.hPos);
    EXPECT_EQ(sync.vPos, walk.vPos);
    EXPECT_EQ(sync.autoJoyBusy, walk.autoJoyBusy);
    EXPECT_EQ(sync.inVblank, walk.inVblank);
    EXPECT_EQ(sync.irqFlag, walk.irqFlag);
    EXPECT_EQ(sync.irqThisFrame, walk.irqThisFrame);
    EXPECT_EQ(sync.serialBit0, walk.serialBit0);
    EXPECT_EQ(sync.autoStep, walk.autoStep);
    EXPECT_EQ(sync.irqCount, walk.irqCount);
    EXPECT_EQ(sync.irqMissCount, walk.irqMissCount);
    EXPECT_EQ(sync.irqlessFrames, walk.irqlessFrames);
    EXPECT_EQ(sync.tableAdr0, walk.tableAdr0);
  }
  snes_set_hdma_beam_enabled(snes, true);
  for (int i = 0; i < 8; i++) snes->dma->channel[i].hdmaActive = 0;
}

// Hardware facts of the plain walk itself: a line is 1,364 clocks, the
// frame 262 lines, and the auto-joypad read starts at line 225 and runs
// 4,224 clocks.
TEST_F(BeamPlainWalk, LineFrameAndAutoJoypadArithmetic) {
  snes_writeReg(snes, 0x4200, 0x01);
  place_beam(224, 1000);
  g_jp.serialBit[0] = 0;
  EXPECT_EQ(snes_sync_master_clock_slow(snes, snes->beamClock + 364 + 100), 464u);
  EXPECT_EQ(snes->vPos, 225);
  EXPECT_EQ(snes->hPos, 100);
  EXPECT_EQ(snes->autoJoyBusy, 4224 - 100);
  EXPECT_NE(g_jp.autoStep, 0) << "the read started";
  EXPECT_EQ(g_jp.serialBit[0], 0) << "no bit clocked in 100 clocks";
  EXPECT_EQ(snes->inVblank, 1);

  snes_writeReg(snes, 0x4200, 0x00);
  place_beam(261, 1363);
  snes->irqThisFrame = 1;
  snes_sync_master_clock_slow(snes, snes->beamClock + 1 + 2 * 1364 + 5);
  EXPECT_EQ(snes->vPos, 2);
  EXPECT_EQ(snes->hPos, 5);
  EXPECT_EQ(snes->irqThisFrame, 0);
  EXPECT_EQ(snes->inVblank, 0);
}

}  // namespace
