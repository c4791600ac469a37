// The console's next event: before it, the console may stand behind the CPU
// and be brought up in one go. From drawn console states (IRQ enables and
// positions, the beam, HDMA on or off, the auto-joypad read, a hold) the
// walk with every event to one clock short of the next event must equal
// the plain walk that knows no IRQ and no HDMA, and the refresh unit must
// owe nothing there; where the refresh pause is the next event, the charge
// at it owes one pause.
#include <gtest/gtest.h>

#include <cstring>

#include "snes/events.h"
#include "tests/snes/console_fixture.h"

namespace {

using ConsoleEvents = consoletest::Console;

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

TEST_F(ConsoleEvents, NothingHappensBeforeTheNextEvent) {
  Draw draw{0x5eed};
  int pauses_first = 0, held = 0, far_lines = 0;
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
    const SnesNextEvent ev = snes_next_event(snes, {clock, hold, far});
    ASSERT_NE(ev.at, 0u) << "the point stands at the clock under the beam's line";
    ASSERT_GT(ev.at, clock);
    ASSERT_LE(ev.at, ev.beam);
    ASSERT_LE(ev.beam, hold);
    held += ev.beam == hold;
    far_lines += ev.beam - clock > kClocksPerLine;

    const Saved start = save(snes);
    const uint64_t t = ev.at - 1;
    snes_beam_walk_plain(snes, t);
    const Saved plain = save(snes);
    restore(snes, start);
    while (snes->beamClock < t && snes_sync_master_clock_slow(snes, t) != 0) {
    }
    expect_same(snes, plain);
    g_cpu.master_cycles = t;
    EXPECT_EQ(snes_refresh_charge(), 0u) << "a pause owed before the next event";
    EXPECT_EQ(g_cpu.master_cycles, t);
    if (ev.at < ev.beam) {
      pauses_first++;
      g_cpu.master_cycles = ev.at;
      EXPECT_EQ(snes_refresh_charge(), kRefreshCpuCycles) << "the refresh pause is the next event";
    }
  }
  // The draws reach every kind of stop.
  EXPECT_GT(pauses_first, 200);
  EXPECT_GT(held, 100);
  EXPECT_GT(far_lines, 100);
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
    const SnesNextEvent ev = snes_next_event(snes, {clock, UINT64_MAX, true});
    EXPECT_EQ(ev.beam, snes->beamClock + (kClocksPerLine - 1100) + uint64_t(c.lines - 1) * kClocksPerLine);
    const SnesNextEvent near = snes_next_event(snes, {clock, UINT64_MAX, false});
    EXPECT_EQ(near.beam, snes->beamClock + (kClocksPerLine - 1100)) << "without passing over: the line's end";
  }
}

}  // namespace
