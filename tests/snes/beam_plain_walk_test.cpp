// The beam sync over long stretches: with no IRQ enabled and no HDMA channel
// running, the sync moves the beam a line at a time instead of stopping at
// every event of the general walk. Each case runs from the same state once
// through the sync and once through the general walk (the per-clock
// advance), and the beam, the frame/IRQ bookkeeping and the auto-joypad read
// must come out the same; the cases with IRQs or HDMA check that the sync
// agrees with the general walk there too (HDMA has a walk of its own,
// below).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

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

// The sync with HDMA running and no IRQ enabled stops at the HDMA points and
// line ends only, through the visible lines, and walks the rest plainly
// where nothing is on the way. Four channels (direct and indirect, repeat,
// hold and one-line entries, to scroll, colour, window and CGRAM ports)
// run from the same state through the sync in steps and through the
// general walk by the same steps: the beam, every channel register and the
// picture processor's registers come out the same.
struct HdmaWalkCase {
  const char* what;
  uint8_t nmitimen;
  uint16_t v, h;
  std::vector<uint32_t> steps;
};

std::vector<uint8_t> channel_bytes(const Dma* dma) {
  std::vector<uint8_t> out;
  for (const DmaChannel& ch : dma->channel) {
    const uint8_t b[] = {ch.bAdr,       uint8_t(ch.aAdr),     uint8_t(ch.aAdr >> 8), ch.aBank,
                         uint8_t(ch.size), uint8_t(ch.size >> 8), ch.indBank,         uint8_t(ch.tableAdr),
                         uint8_t(ch.tableAdr >> 8), ch.repCount, ch.dmaActive,        ch.hdmaActive,
                         ch.mode,       ch.indirect,          ch.doTransfer,         ch.terminated,
                         ch.offIndex};
    out.insert(out.end(), b, b + sizeof b);
  }
  out.push_back(dma->hdmaLateEnable);
  out.push_back(dma->hdmaPendingInit);
  return out;
}

TEST_F(BeamPlainWalk, HdmaWalkAgreesWithTheGeneralWalk) {
  uint8_t* w = snes->wram;
  uint32_t a = 0x2000;  // ch 0: BG1HOFS twice, direct: repeat, hold, one-line entries
  auto put = [&](std::initializer_list<int> bytes) {
    for (int b : bytes) w[a++] = uint8_t(b);
  };
  put({0x83, 1, 0, 2, 0, 3, 0, 0x05, 4, 0});
  for (int l = 0; l < 120; l++) put({0x01, l, l & 3});
  put({0xFF});
  for (int l = 0; l < 127; l++) put({l * 3, 1});
  put({0});
  a = 0x2800;  // ch 1: COLDATA, indirect repeat and hold entries into $7E:3000
  put({0x90, 0x00, 0x30, 0x20, 0x40, 0x30, 0xF0, 0x50, 0x30, 0x7F, 0xA0, 0x30, 0});
  for (int i = 0; i < 0x200; i++) w[0x3000 + i] = uint8_t(0x20 + i * 7);
  a = 0x2A00;  // ch 2: WH0/WH1, direct one-line entries
  for (int l = 0; l < 225; l++) put({0x01, l, 255 - l});
  put({0});
  a = 0x3400;  // ch 3: CGADD twice, CGDATA twice, indirect one-line entries into $7E:3800
  for (int l = 0; l < 225; l++) put({0x01, (l * 4) & 0xFF, 0x38 + ((l * 4) >> 8)});
  put({0});
  for (int i = 0; i < 0x400; i++) w[0x3800 + i] = uint8_t(i * 5 + 1);
  const uint8_t setup[4][5] = {
      {0x02, 0x0D, 0x00, 0x20, 0x7E}, {0x40, 0x32, 0x00, 0x28, 0x7E},
      {0x01, 0x26, 0x00, 0x2A, 0x7E}, {0x43, 0x21, 0x00, 0x34, 0x7E}};
  for (int c = 0; c < 4; c++) {
    const uint16_t base = uint16_t(0x4300 + 16 * c);
    for (int r = 0; r < 5; r++) dma_write(snes->dma, uint16_t(base + r), setup[c][r]);
    dma_write(snes->dma, uint16_t(base + 7), 0x7E);
  }
  dma_startDma(snes->dma, 0x0F, true);
  dma_initHdma(snes->dma);

  const HdmaWalkCase cases[] = {
      {"line by line from the frame start", 0x00, 0, 0, std::vector<uint32_t>(300, 1364)},
      {"to each HDMA point and on", 0x00, 0, 0, {1024, 340, 1024, 340, 1023, 1, 340, 1024, 1, 339}},
      {"odd steps over a frame", 0x00, 5, 17, std::vector<uint32_t>(600, 777)},
      {"from an HDMA point just taken", 0x00, 40, 1024, {340, 1364, 1, 5000}},
      {"past the point over the next line's", 0x00, 10, 1100, std::vector<uint32_t>(150, 2000)},
      {"into vblank, the auto-joypad read and the frame wrap", 0x01, 220, 900,
       {2000, 364, 1, 999, 1364 * 36, 100, 1000, 24, 1364 * 5}},
      {"more than a frame at once", 0x01, 100, 500, {1364 * 262 + 4321, 1364 * 300}},
  };
  Ppu* ppu = snes->ppu;
  std::vector<uint8_t> ppu_before(offsetof(Ppu, wsLeft));
  for (const HdmaWalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    snes_writeReg(snes, 0x4200, c.nmitimen);
    place_beam(c.v, c.h);
    g_jp.serialBit[0] = 0;
    dma_runs_drop(snes->dma);  // (the channels are put back by hand below: their kept sources go)
    const Snes before_snes = *snes;
    const Dma before_dma = *snes->dma;
    const JoypadState before_jp = g_jp;
    std::memcpy(ppu_before.data(), ppu, ppu_before.size());

    for (uint32_t step : c.steps) snes_sync_master_clock_slow(snes, snes->beamClock + step);
    const Outcome sync = outcome_of(snes, 0);
    const std::vector<uint8_t> sync_dma = channel_bytes(snes->dma);
    const std::vector<uint8_t> sync_ppu(reinterpret_cast<const uint8_t*>(ppu),
                                        reinterpret_cast<const uint8_t*>(ppu) + ppu_before.size());
    *snes = before_snes;
    *snes->dma = before_dma;
    g_jp = before_jp;
    std::memcpy(ppu, ppu_before.data(), ppu_before.size());

    for (uint32_t step : c.steps) EXPECT_EQ(snes_advance_master_cycles(snes, step), step);
    const Outcome walk = outcome_of(snes, 0);
    const std::vector<uint8_t> walk_dma = channel_bytes(snes->dma);
    const std::vector<uint8_t> walk_ppu(reinterpret_cast<const uint8_t*>(ppu),
                                        reinterpret_cast<const uint8_t*>(ppu) + ppu_before.size());

    EXPECT_EQ(sync.beamClock, walk.beamClock);
    EXPECT_EQ(sync.hPos, walk.hPos);
    EXPECT_EQ(sync.vPos, walk.vPos);
    EXPECT_EQ(sync.autoJoyBusy, walk.autoJoyBusy);
    EXPECT_EQ(sync.inVblank, walk.inVblank);
    EXPECT_EQ(sync.irqThisFrame, walk.irqThisFrame);
    EXPECT_EQ(sync.serialBit0, walk.serialBit0);
    EXPECT_EQ(sync.autoStep, walk.autoStep);
    EXPECT_EQ(sync_dma, walk_dma);
    EXPECT_EQ(sync_ppu, walk_ppu);
    EXPECT_NE(sync_ppu, std::vector<uint8_t>(ppu_before.begin(), ppu_before.end())) << "HDMA wrote nothing";
  }
  dma_startDma(snes->dma, 0x00, true);
  snes_writeReg(snes, 0x4200, 0x00);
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
