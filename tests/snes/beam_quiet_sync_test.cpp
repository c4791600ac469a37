// The inline beam sync: a short stretch with no event on the way is a plain
// add (and a count-down of a running auto-joypad read); every stretch that meets an event takes the event walk. Each case is
// run through the inline sync and, from the same state, through the walk
// alone; the beam and every IRQ/auto-joypad field must come out the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/snes/console_fixture.h"

namespace {

using BeamQuiet = consoletest::Console;

struct QuietCase {
  const char* what;
  uint8_t nmitimen;
  uint16_t htime, vtime;
  uint16_t v, h;
  uint32_t dist;
  uint16_t autoJoyBusy;
  uint8_t irqThisFrame;
  bool missSeen;  // the missed position on this line is already recorded
  bool quiet;     // expected answer of the look-ahead
};

struct Outcome {
  uint64_t ret, beamClock;
  uint16_t hPos, vPos, autoJoyBusy;
  uint8_t inVblank, irqFlag, irqThisFrame;
  uint32_t irqCount, irqMissCount, irqMissAt, irqMissLate, irqlessFrames;
};

// A fixed pseudo-random draw below n, and the NMITIMEN values drawn from.
struct Draw {
  uint32_t seed;
  uint32_t operator()(uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  }
};
const uint8_t kEnables[] = {0x00, 0x01, 0x10, 0x20, 0x30, 0x11, 0x31};

// HTIME and VTIME through their registers.
void set_irq_times(Snes* snes, uint16_t htime, uint16_t vtime) {
  snes_writeReg(snes, 0x4207, uint8_t(htime));
  snes_writeReg(snes, 0x4208, uint8_t(htime >> 8));
  snes_writeReg(snes, 0x4209, uint8_t(vtime));
  snes_writeReg(snes, 0x420A, uint8_t(vtime >> 8));
}

Outcome outcome_of(const Snes* s, uint64_t ret) {
  return {ret, s->beamClock, s->hPos, s->vPos, s->autoJoyBusy, s->inVblank, s->irqFlag, s->irqThisFrame,
          s->irqCount, s->irqMissCount, s->irqMissAt, s->irqMissLate, s->irqlessFrames};
}

// Every beam and IRQ field of two outcomes (the return value aside).
void expect_same_beam(const Outcome& got, const Outcome& want) {
  EXPECT_EQ(got.beamClock, want.beamClock);
  EXPECT_EQ(got.hPos, want.hPos);
  EXPECT_EQ(got.vPos, want.vPos);
  EXPECT_EQ(got.autoJoyBusy, want.autoJoyBusy);
  EXPECT_EQ(got.inVblank, want.inVblank);
  EXPECT_EQ(got.irqFlag, want.irqFlag);
  EXPECT_EQ(got.irqThisFrame, want.irqThisFrame);
  EXPECT_EQ(got.irqCount, want.irqCount);
  EXPECT_EQ(got.irqMissCount, want.irqMissCount);
  EXPECT_EQ(got.irqMissAt, want.irqMissAt);
  EXPECT_EQ(got.irqMissLate, want.irqMissLate);
  EXPECT_EQ(got.irqlessFrames, want.irqlessFrames);
}

TEST_F(BeamQuiet, LookAheadAgreesWithTheEventWalk) {
  const QuietCase cases[] = {
      {"mid-line, nothing enabled", 0x00, 0x1FF, 0x1FF, 10, 100, 40, 0, 0, false, true},
      {"ends one clock before the HDMA point", 0x00, 0x1FF, 0x1FF, 10, 1000, 23, 0, 0, false, true},
      {"reaches the HDMA point", 0x00, 0x1FF, 0x1FF, 10, 1000, 24, 0, 0, false, false},
      {"past the HDMA point already", 0x00, 0x1FF, 0x1FF, 10, 1024, 300, 0, 0, false, true},
      {"HDMA point in vblank does not count", 0x00, 0x1FF, 0x1FF, 230, 1000, 100, 0, 0, false, true},
      {"ends one clock before the line end", 0x00, 0x1FF, 0x1FF, 230, 1300, 63, 0, 0, false, true},
      {"reaches the line end", 0x00, 0x1FF, 0x1FF, 230, 1300, 64, 0, 0, false, false},
      {"last line of the frame wraps", 0x00, 0x1FF, 0x1FF, 261, 1360, 10, 0, 0, false, false},
      {"auto-joypad start at line 225", 0x01, 0x1FF, 0x1FF, 225, 0, 10, 0, 0, false, false},
      {"auto-joypad enabled elsewhere", 0x01, 0x1FF, 0x1FF, 225, 1, 10, 0, 0, false, true},
      {"auto-joypad read counting down", 0x01, 0x1FF, 0x1FF, 226, 10, 10, 300, 0, false, true},
      {"auto-joypad read ends on the way", 0x01, 0x1FF, 0x1FF, 226, 10, 10, 5, 0, false, true},
      {"auto-joypad read ends exactly", 0x01, 0x1FF, 0x1FF, 226, 10, 10, 10, 0, false, true},
      {"H IRQ ahead, not reached", 0x10, 100, 0x1FF, 5, 100, 300, 0, 0, false, true},
      {"H IRQ reached", 0x10, 100, 0x1FF, 5, 100, 301, 0, 0, false, false},
      {"H IRQ exactly at the beam", 0x10, 100, 0x1FF, 5, 400, 1, 0, 0, false, false},
      {"H IRQ behind, miss to record", 0x10, 100, 0x1FF, 5, 600, 10, 0, 0, false, false},
      {"H IRQ behind, miss recorded", 0x10, 100, 0x1FF, 5, 600, 10, 0, 0, true, true},
      {"H IRQ behind, IRQ this frame", 0x10, 100, 0x1FF, 5, 600, 10, 0, 1, false, true},
      {"HTIME past the line", 0x10, 400, 0x1FF, 5, 100, 500, 0, 0, false, true},
      {"H and V IRQ on another line", 0x30, 50, 20, 5, 100, 500, 0, 0, false, true},
      {"H and V IRQ on this line", 0x30, 50, 20, 20, 100, 500, 0, 0, false, false},
      {"V IRQ on this line, behind", 0x20, 0x1FF, 20, 20, 5, 100, 0, 0, false, false},
      {"V IRQ on another line", 0x20, 0x1FF, 20, 21, 5, 100, 0, 0, false, true},
  };
  for (const QuietCase& c : cases) {
    SCOPED_TRACE(c.what);
    snes_writeReg(snes, 0x4207, uint8_t(c.htime));
    snes_writeReg(snes, 0x4208, uint8_t(c.htime >> 8));
    snes_writeReg(snes, 0x4209, uint8_t(c.vtime));
    snes_writeReg(snes, 0x420A, uint8_t(c.vtime >> 8));
    snes_writeReg(snes, 0x4200, c.nmitimen);
    place_beam(c.v, c.h);
    snes->autoJoyBusy = c.autoJoyBusy;
    snes->irqThisFrame = c.irqThisFrame;
    snes->irqFlag = 0;
    snes->irqMissAt = c.missSeen ? (uint32_t(c.v) << 16) | (uint32_t(c.htime) * 4) : 0xFFFFFFFFu;
    snes->inVblank = 0;  // stale on purpose: both paths set it from the line
    EXPECT_EQ(snes_beam_quiet(snes, c.dist), c.quiet);

    const Snes before = *snes;
    const uint64_t target = snes->beamClock + c.dist;
    const Outcome inline_sync = outcome_of(snes, snes_sync_master_clock(snes, target));
    *snes = before;
    const Outcome walk = outcome_of(snes, snes_sync_master_clock_slow(snes, target));
    *snes = before;

    EXPECT_EQ(inline_sync.ret, walk.ret);
    expect_same_beam(inline_sync, walk);
    // A quiet stretch is the plain add.
    if (c.quiet) {
      EXPECT_EQ(walk.ret, c.dist);
      EXPECT_EQ(walk.hPos, c.h + c.dist);
      EXPECT_EQ(walk.vPos, c.v);
    }
  }
}

// The quiet span is the first distance the look-ahead refuses, on states
// drawn across the frame, the IRQ settings and the miss bookkeeping.
TEST_F(BeamQuiet, SpanIsTheFirstDistanceThatMeetsAnEvent) {
  Draw next{12345};
  for (int i = 0; i < 3000; i++) {
    const uint16_t v = uint16_t(i % 5 == 0 ? 225 : next(262));
    const uint16_t h = uint16_t(i % 7 == 0 ? 0 : i % 7 == 1 ? 1024 - next(3) : next(1364));
    const uint16_t htime = uint16_t(next(2) ? h / 4 + next(4) : next(512));
    const uint16_t vtime = uint16_t(next(2) ? v : next(512));
    set_irq_times(snes, htime, vtime);
    snes_writeReg(snes, 0x4200, kEnables[next(sizeof kEnables)]);
    place_beam(v, h);
    // (An automatic read the enable joined where the beam stood before is
    // no state of the place it is put: none runs there.)
    snes->autoJoyBusy = 0;
    snes->irqThisFrame = uint8_t(next(2));
    snes->irqMissAt = next(2) ? (uint32_t(v) << 16) | (uint32_t(htime) * 4) : (uint32_t(v) << 16);
    const uint32_t span = snes_beam_quiet_span(snes);
    SCOPED_TRACE(testing::Message() << "v=" << v << " h=" << h << " htime=" << htime << " vtime=" << vtime
                                    << " span=" << span);
    ASSERT_GE(span, 1u);
    ASSERT_FALSE(snes_beam_quiet(snes, span));
    for (uint32_t d = 1; d < span; d++) ASSERT_TRUE(snes_beam_quiet(snes, d)) << "d=" << d;
  }
}

// Without HDMA on the beam the HDMA point is no event: every stretch shorter
// than snes_beam_span(snes, false) takes the event walk to the plain add
// (the beam on its line, the IRQ and miss fields as they were), and the
// stretch of the span itself meets the walk's own next event. States drawn
// across the frame and the IRQ settings, with HDMA idle or taken off the beam.
TEST_F(BeamQuiet, SpanWithoutHdmaEndsAtTheWalksOwnEvents) {
  Draw next{2024};
  for (int i = 0; i < 2000; i++) {
    const uint16_t v = uint16_t(i % 5 == 0 ? 225 : i % 5 == 1 ? next(225) : next(262));
    const uint16_t h = uint16_t(i % 7 == 0 ? 0 : i % 7 == 1 ? 1024 - next(40) : next(1364));
    const uint16_t htime = uint16_t(next(2) ? (h / 4 + next(100)) % 341 : next(512));
    const uint16_t vtime = uint16_t(next(2) ? v : next(512));
    set_irq_times(snes, htime, vtime);
    snes_writeReg(snes, 0x4200, kEnables[next(sizeof kEnables)]);
    place_beam(v, h);
    // (An automatic read the enable joined where the beam stood before is
    // no state of the place it is put: none runs there.)
    snes->autoJoyBusy = 0;
    snes->hdmaBeamOff = uint8_t(next(2));
    snes->irqFlag = 0;
    snes->irqThisFrame = uint8_t(next(2));
    snes->irqMissAt = next(2) ? (uint32_t(v) << 16) | (uint32_t(htime) * 4) : (uint32_t(v) << 16);
    const uint32_t span = snes_beam_span(snes, false);
    SCOPED_TRACE(testing::Message() << "v=" << v << " h=" << h << " htime=" << htime << " vtime=" << vtime
                                    << " span=" << span);
    ASSERT_GE(span, snes_beam_quiet_span(snes));
    const Snes before = *snes;
    const Outcome start = outcome_of(snes, 0);
    for (const uint32_t d : {span - 1, span / 2, 1u, span}) {
      if (d == 0) continue;
      *snes = before;
      const Outcome o = outcome_of(snes, snes_sync_master_clock_slow(snes, snes->beamClock + d));
      const bool plain = o.vPos == v && o.hPos == h + d && o.irqFlag == 0 &&
                         o.irqMissCount == start.irqMissCount && o.irqMissLate == start.irqMissLate &&
                         !(start.autoJoyBusy == 0 && o.autoJoyBusy != 0);
      if (d < span)
        ASSERT_TRUE(plain) << "d=" << d;
      else
        ASSERT_FALSE(plain) << "the span's own stretch meets no event";
    }
    *snes = before;
  }
}

// The planned sync of the register stores against the full sync, along
// chains of targets from states drawn across the frame and the IRQ
// settings: short steps inside a line, steps onto and across line ends,
// the HDMA point, IRQ positions and the auto-joypad start, IRQ settings
// rewritten and the beam held between steps. Every step must leave the
// same beam and IRQ state.
TEST_F(BeamQuiet, PlannedSyncsAgreeWithTheFullSync) {
  Draw next{777};
  constexpr int kSteps = 40;
  struct Step {
    uint32_t dist;
    int reg;  // -1, or the IRQ register rewritten before the step
    uint8_t value;
    int32_t hold;
  };
  for (int trial = 0; trial < 300; trial++) {
    const uint16_t v = uint16_t(trial % 6 == 0 ? 224 + next(3) : next(262));
    const uint16_t h = uint16_t(trial % 5 == 0 ? 0 : next(1364));
    const uint16_t htime = uint16_t(next(2) ? (h / 4 + next(40)) % 341 : next(512));
    const uint16_t vtime = uint16_t(next(2) ? v + next(2) : next(262));
    snes_writeReg(snes, 0x4207, uint8_t(htime));
    snes_writeReg(snes, 0x4208, uint8_t(htime >> 8));
    snes_writeReg(snes, 0x4209, uint8_t(vtime));
    snes_writeReg(snes, 0x420A, uint8_t(vtime >> 8));
    snes_writeReg(snes, 0x4200, kEnables[next(sizeof kEnables)]);
    place_beam(v, h);
    // (An automatic read the enable joined where the beam stood before is
    // no state of the place it is put: none runs there.)
    snes->autoJoyBusy = 0;
    snes->irqFlag = 0;
    snes->irqThisFrame = uint8_t(next(2));
    snes->autoJoyBusy = uint16_t(next(3) == 0 ? next(4224) : 0);
    Step steps[kSteps];
    for (Step& st : steps) {
      const uint32_t kind = next(10);
      st.dist = kind < 6 ? next(48) : kind < 9 ? next(400) : 600 + next(2000);
      st.reg = next(12) == 0 ? int(0x4207 + next(4)) : next(15) == 0 ? 0x4200 : -1;
      st.value = st.reg == 0x4200 ? kEnables[next(sizeof kEnables)] : uint8_t(next(256));
      st.hold = next(25) == 0 ? int32_t(1 + next(9)) : 0;
    }
    const Snes before = *snes;
    const uint64_t start = snes->beamClock;
    std::vector<Outcome> planned, full;
    for (int pass = 0; pass < 2; pass++) {
      *snes = before;
      snes_beam_placed();
      uint64_t target = start;
      for (const Step& st : steps) {
        if (st.reg >= 0) snes_writeReg(snes, uint16_t(st.reg), st.value);
        if (st.hold) snes_beam_hold(st.hold);
        target += st.dist;
        if (pass == 0) {
          snes_beam_to(snes, target);
          planned.push_back(outcome_of(snes, 0));
        } else {
          snes_sync_master_clock(snes, target);
          full.push_back(outcome_of(snes, 0));
        }
        if (st.hold) snes_beam_hold(0);
      }
    }
    *snes = before;
    snes_beam_placed();
    for (int k = 0; k < kSteps; k++) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << " step " << k << " v=" << v << " h=" << h);
      const Outcome& a = planned[k];
      const Outcome& b = full[k];
      expect_same_beam(a, b);
      if (HasFailure()) return;
    }
  }
}

// With no IRQ enabled and no HDMA, a walk of any length only moves the beam
// through the frame: the place it reaches is the start plus the clocks
// modulo the frame, a wrap to line 0 clears the frame's IRQ mark, and the
// auto-joypad read (while enabled) starts as the beam begins line 225 with
// clocks left, then counts down. Long walks and the same walk cut into
// steps, from places across the frame, must both end there.
TEST_F(BeamQuiet, PlainWalkEndsWhereTheFrameArithmeticSays) {
  Draw next{4242};
  snes_writeReg(snes, 0x4200, 0x00);
  constexpr uint64_t kFrame = uint64_t(kClocksPerLine) * kLinesPerFrame;
  const uint64_t kJoyStart = 225ull * kClocksPerLine;
  for (int trial = 0; trial < 400; trial++) {
    const bool joy = next(2) != 0;
    const uint16_t v = uint16_t(trial % 9 == 0 ? 225 : trial % 9 == 1 ? 224 : next(262));
    const uint16_t h = uint16_t(trial % 9 == 0 ? 0 : trial % 9 == 1 ? 1364 - 1 - next(20) : next(1364));
    const uint64_t at = uint64_t(v) * kClocksPerLine + h;
    // Distances ending shortly before, on and after the read's start, and
    // anywhere up to a frame and a half.
    uint64_t dist = next(3) == 0 ? (kJoyStart + kFrame - at) % kFrame + next(9) : next(uint32_t(kFrame * 3 / 2));
    if (dist == 0) dist = 1;
    const uint16_t busy0 = uint16_t(next(3) == 0 ? next(4225) : 0);
    const bool cut = next(2) != 0;
    snes_writeReg(snes, 0x4200, joy ? 0x01 : 0x00);
    place_beam(v, h);
    snes->autoJoyBusy = busy0;
    snes->irqThisFrame = 1;
    SCOPED_TRACE(testing::Message() << "v=" << v << " h=" << h << " dist=" << dist << " joy=" << joy << " cut=" << cut);
    const uint64_t target = snes->beamClock + dist;
    if (cut) {
      while (snes->beamClock < target)
        snes_sync_master_clock_slow(snes, std::min<uint64_t>(target, snes->beamClock + 1 + next(1500)));
    } else {
      snes_sync_master_clock_slow(snes, target);
    }
    const uint64_t end = at + dist;
    EXPECT_EQ(snes->beamClock, target);
    EXPECT_EQ(snes->vPos, (end % kFrame) / kClocksPerLine);
    EXPECT_EQ(snes->hPos, end % kClocksPerLine);
    EXPECT_EQ(snes->inVblank, (end % kFrame) / kClocksPerLine > 224);
    EXPECT_EQ(snes->irqThisFrame, end >= kFrame ? 0 : 1);
    // The last read start the walk began with clocks left: at the clocks
    // from `at` to line 225 H 0 of this frame or the next.
    uint64_t busy = busy0 > dist ? busy0 - dist : 0;
    if (joy)
      for (uint64_t s = (kJoyStart + kFrame - at) % kFrame; s < dist; s += kFrame)
        busy = dist - s >= 4224 ? 0 : 4224 - (dist - s);
    EXPECT_EQ(snes->autoJoyBusy, busy);
  }
  snes_writeReg(snes, 0x4200, 0x00);
}

// The beam hold answers the held value and leaves the beam alone, as before.
TEST_F(BeamQuiet, HoldStillWins) {
  place_beam(10, 100);
  snes_beam_hold(7);
  EXPECT_EQ(snes_sync_master_clock(snes, snes->beamClock + 10), 7u);
  EXPECT_EQ(snes->hPos, 100);
  snes_beam_hold(0);
  EXPECT_EQ(snes_sync_master_clock(snes, snes->beamClock), 0u);
  EXPECT_EQ(snes_sync_master_clock(snes, snes->beamClock + 10), 10u);
  EXPECT_EQ(snes->hPos, 110);
}

}  // namespace
