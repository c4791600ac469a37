// The bonus games' bodies of bank 10 ($10:9C80-$10:DC71) against the
// interpreter running the same 65816 code in their own image (every body at
// its widths, with clocks, from seeded states, run by the row harness through
// the bank's plan), and what each routine is stated to do: the item list,
// the counter display, the cursor frame and pictures, the prize count-up,
// the seven-position cursor and the list shuffle.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "game/bank00_rows.h"
#include "game/bank10.h"
#include "runtime/bus/cpu_bus.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "tests/game/harness_suite.h"

using b00test::Harness;
using b00test::Options;
using b00test::Outcome;
using b00test::put16;
using b00test::put8;
using b00test::StartState;

namespace {

using namespace b00test::plan10bonus;

uint16_t word(const Outcome& o, uint32_t addr) {
  if (addr >= 0x6000 && addr < 0x8000) return uint16_t(o.sram[addr - 0x6000] | (o.sram[addr - 0x5FFF] << 8));
  const uint32_t w = addr >= 0x7E0000 ? addr - 0x7E0000 : addr;
  return uint16_t(o.wram[w] | (o.wram[w + 1] << 8));
}
uint8_t byte(const Outcome& o, uint32_t addr) {
  if (addr >= 0x6000 && addr < 0x8000) return o.sram[addr - 0x6000];
  return o.wram[addr >= 0x7E0000 ? addr - 0x7E0000 : addr];
}

class Bank10Bonus : public HarnessSuite<Bank10Bonus> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(h().Load(kImage, rows().data(), rows().size()));
    h().SetBounds(1000, 2000000);
  }
  // A run from a plain state: widths from `p`, DB $10, entered by JSR.
  static StartState plain(uint8_t p) {
    StartState s;
    s.p = p;
    s.kind = 2;
    s.db = 0x10;
    s.caller = 0x10F000;
    return s;
  }
};

}  // namespace

namespace {

// ---- item list ----

TEST_F(Bank10Bonus, ItemListTakesTheFirstGapOrDropsTheOldest) {
  struct Case {
    std::vector<uint8_t> before;
    uint8_t y;
    std::vector<uint8_t> after;
  };
  std::vector<uint8_t> full(27), shifted(27);
  for (int i = 0; i < 27; i++) full[i] = uint8_t(i + 1);
  for (int i = 0; i < 26; i++) shifted[i] = uint8_t(i + 2);
  shifted[26] = 0x77;
  std::vector<uint8_t> gap(27, 0), gap_after(27, 0);
  gap[0] = 5, gap[1] = 6, gap[3] = 8;
  gap_after = gap;
  gap_after[2] = 0x77;
  std::vector<uint8_t> empty(27, 0), empty_after(27, 0);
  empty_after[0] = 0x77;
  const Case cases[] = {{gap, 2, gap_after}, {full, 26, shifted}, {empty, 0, empty_after}};
  for (RecompBody body : {CODE_109C80_M1X1, CODE_109C80_M0X0, CODE_109CA6_M1X1}) {
    for (const Case& c : cases) {
      StartState s = plain(body == CODE_109C80_M0X0 ? 0x00 : 0x30);
      if (body == CODE_109CA6_M1X1) s.kind = 3;
      s.a = 0x1277;
      s.x = 0x0033;
      s.mem.push_back({0x000357, c.before});
      const Outcome o = h().RunNative(body, s);
      EXPECT_EQ(std::vector<uint8_t>(o.wram.begin() + 0x357, o.wram.begin() + 0x357 + 27), c.after);
      EXPECT_EQ(o.cpu.y, c.y);
      EXPECT_EQ(o.cpu.x, c.y == 26 ? 27 : 0x33) << "X counts the move";
      EXPECT_EQ(o.cpu.a, 0x1277);
      EXPECT_EQ(o.cpu.p & 0x30, s.p & 0x30) << "P restored";
    }
  }
}

// ---- counter display ----

// The two records' data words: the digits' upper and lower tiles from the
// left, blanks ($3C7D) to the right; $0212 = 8 in mode $2A counts down first.
TEST_F(Bank10Bonus, CounterDrawsUpToThreeDigitsFromTheLeft) {
  struct Case {
    uint16_t n, place, mode;
    std::vector<int> digits;  // -1 a blank column
    uint16_t after;
  } cases[] = {{0, 0, 0x002A, {0, -1, -1}, 0},       {7, 2, 0, {7, -1, -1}, 7},
               {40, 4, 0, {4, 0, -1}, 40},           {305, 10, 0, {3, 0, 5}, 305},
               {1234, 0, 0, {2, 3, 4}, 1234},        {0, 8, 0x002A, {5, 3, 5}, 0xFFFF},
               {100, 8, 0x002A, {9, 9, -1}, 99},     {100, 8, 0x012A, {1, 0, 0}, 100},
               {100, 6, 0x002A, {1, 0, 0}, 100}};
  const uint16_t places[] = {0x5840, 0x5860, 0x5880, 0x58A0, 0x58C0, 0x58E0};
  for (const Case& c : cases) {
    StartState s = plain(0x00);
    put16(s, 0x0379, c.n);
    put16(s, 0x0212, c.place);
    put16(s, 0x0118, c.mode);
    put16(s, 0x7E4800, 0x4814);
    const Outcome o = h().RunNative(CODE_109D74_M0X0, s);
    SCOPED_TRACE(c.n);
    EXPECT_EQ(word(o, 0x0379), c.after);
    EXPECT_EQ(word(o, 0x7E4800), 0x4814 + 36);
    const uint32_t r1 = 0x7E4814, r2 = r1 + 18;
    const uint16_t v = c.place < 12 ? places[c.place / 2] : 0;
    EXPECT_EQ(word(o, r1), v);
    EXPECT_EQ(word(o, r2), v + 0x20);
    for (uint32_t r : {r1, r2}) {
      EXPECT_EQ(byte(o, r + 2), 0x80);
      EXPECT_EQ(byte(o, r + 3), 0x01);
      EXPECT_EQ(byte(o, r + 4), 0x18);
      EXPECT_EQ(word(o, r + 5), uint16_t(r + 12));
      EXPECT_EQ(byte(o, r + 7), 0x7E);
      EXPECT_EQ(word(o, r + 8), 6);
      EXPECT_EQ(word(o, r + 10), uint16_t(r + 18));
    }
    for (int col = 0; col < 3; col++) {
      const int d = c.digits[col];
      EXPECT_EQ(word(o, r1 + 12 + 2 * col), d < 0 ? 0x3C7D : 0x2C00 + 2 * d) << "upper " << col;
      EXPECT_EQ(word(o, r2 + 12 + 2 * col), d < 0 ? 0x3C7D : 0x2C10 + 2 * d) << "lower " << col;
    }
  }
}

TEST_F(Bank10Bonus, RequestAndBlockRows) {
  StartState s = plain(0x30);
  put16(s, 0x096D, 8);
  Outcome o = h().RunNative(CODE_109D27_M1X1, s);
  EXPECT_EQ(word(o, 0x096D), 16);
  EXPECT_EQ(word(o, 0x096F + 8), 0x8877) << "bytes 7-8 first";
  EXPECT_EQ(word(o, 0x0971 + 8), 0x2211);
  s = plain(0x00);
  put16(s, 0x7E4800, 0x4802);
  o = h().RunNative(CODE_10B56F_M0X0, s);
  EXPECT_EQ(word(o, 0x7E4800), 0x4802 + 36);
  for (int k = 0; k < 3; k++) {
    const uint32_t r = 0x7E4802 + 12 * k;
    EXPECT_EQ(word(o, r), 0x5C42 + 0x20 * k);
    EXPECT_EQ(word(o, r + 5), 0xAB12);
    EXPECT_EQ(byte(o, r + 7), 0x10);
    EXPECT_EQ(word(o, r + 8), 6);
  }
}

// ---- player animation, cursor frame, pictures ----

TEST_F(Bank10Bonus, AnimationStepAtBothWidths) {
  StartState s = plain(0x30);
  s.a = 0x4406;
  put16(s, 0x60F8, 0xAAAA);
  put16(s, 0x60BE, 0xAAAA);
  put16(s, 0x61D2, 0xAAAA);
  Outcome o = h().RunNative(CODE_10A39A_M1X1, s);
  EXPECT_EQ(word(o, 0x60F8), 0xAA06) << "bytes only";
  EXPECT_EQ(word(o, 0x60BE), 0xAA00 | ((0x0100 + 3 * 3) & 0xFF));
  EXPECT_EQ(word(o, 0x61D2), 0xAA00 | ((0x0200 + 3 * 5) & 0xFF));
  s.p = 0x00;
  s.a = 0x0006;
  o = h().RunNative(CODE_10A39A_M0X0, s);
  EXPECT_EQ(word(o, 0x60F8), 0x0006);
  EXPECT_EQ(word(o, 0x60BE), 0x0100 + 3 * 3);
  EXPECT_EQ(word(o, 0x61D2), 0x0200 + 3 * 5);
  EXPECT_EQ(o.cpu.y, 6);
}

TEST_F(Bank10Bonus, CursorFramePulses) {
  struct Case {
    uint16_t counter;
    int d;
  } cases[] = {{0x00, 0}, {0x08, 1}, {0x10, 0}, {0x18, -1}, {0x1F, -1}, {0x27, 0}};
  for (const Case& c : cases) {
    StartState s = plain(0x30);
    put16(s, 0x30, c.counter);
    s.mem.push_back({0x0010F6, {0x40, 0x50, 0x00}});
    put16(s, 0x6092, 0x0010);
    const Outcome o = h().RunNative(CODE_10A928_M1X1, s);
    SCOPED_TRACE(c.counter);
    const uint16_t xs[] = {uint16_t(0x5041 + c.d), uint16_t(0x504F - c.d)};
    const uint16_t ys[] = {uint16_t(0x0051 + c.d), uint16_t(0x005F - c.d)};
    const uint16_t tiles[] = {0x309F, 0x709F, 0xB09F, 0xF09F};
    for (int k = 0; k < 4; k++) {
      const uint32_t e = 0x6010 + 8 * k;
      EXPECT_EQ(word(o, e), xs[k & 1]);
      EXPECT_EQ(word(o, e + 2), ys[k >> 1]);
      EXPECT_EQ(word(o, e + 4), tiles[k]);
      EXPECT_EQ(word(o, e + 6), 0);
    }
    EXPECT_EQ(word(o, 0x6092), 0x0030);
    EXPECT_EQ(o.cpu.mf, 0);
  }
}

TEST_F(Bank10Bonus, PicturesOfFourLargeSprites) {
  for (bool fixed : {false, true}) {
    StartState s = plain(0x00);
    s.y = 0x1234;
    put16(s, 0x6092, 0x0008);
    put16(s, 0x00, 0x0300);
    put16(s, 0x02, 0x0310);
    put16(s, 0x04, 0x0320);
    s.mem.push_back({0x000300, {0x30, 0x00}});
    s.mem.push_back({0x000310, {0x22, 0x99}});
    s.mem.push_back({0x000320, {0x44, 0x99}});
    const Outcome o = h().RunNative(fixed ? CODE_10B4F1_M0X0 : CODE_10ACB7_M0X0, s);
    const uint16_t x = fixed ? 0x68 : 0x22, y = fixed ? 0x38 : 0x44, t = fixed ? 0x39E8 : 0x31E8;
    for (int k = 0; k < 4; k++) {
      const uint32_t e = 0x6008 + 8 * k;
      EXPECT_EQ(word(o, e), x + 16 * (k & 1)) << fixed;
      EXPECT_EQ(word(o, e + 2), y + 16 * (k >> 1)) << fixed;
      EXPECT_EQ(word(o, e + 4), t + 2 * k) << fixed;
      EXPECT_EQ(word(o, e + 6), 2);
    }
    EXPECT_EQ(word(o, 0x6092), 0x0028);
    EXPECT_EQ(o.cpu.y, 0x1234);
  }
}

TEST_F(Bank10Bonus, PickSpriteAndTrail) {
  StartState s = plain(0x30);
  put16(s, 0x608C, 0x0100);
  put16(s, 0x6090, 0x0080);
  put16(s, 0x6F04, 0);
  put16(s, 0x7224, 0x1111);
  Outcome o = h().RunNative(CODE_10AD77_M1X1, s);
  EXPECT_EQ(word(o, 0x6F04), 0x0022) << "slot 1 taken";
  EXPECT_EQ(word(o, 0x70E6), 0x00F8);
  EXPECT_EQ(word(o, 0x7186), 0x0068);
  EXPECT_EQ(word(o, 0x7224), 0);
  EXPECT_EQ(word(o, 0x74A6), 1);
  EXPECT_EQ(word(o, 0x7046), 0x0030);
  EXPECT_EQ(o.cpu.mf, 0);
  EXPECT_EQ(o.cpu.xf, 0);
  for (uint16_t counter : {0x0004, 0x0005}) {
    s = plain(0x10);
    put16(s, 0x30, counter);
    std::vector<uint8_t> busy(0x40, 0x01);
    busy[0x20] = busy[0x21] = 0;  // ambient slot 8 free
    s.mem.push_back({0x006EC0, busy});
    put16(s, 0x70E6, 0x0123);
    put16(s, 0x7186, 0x0045);
    o = h().RunNative(CODE_10AFD4_M0X1, s);
    const bool spawned = counter % 2 == 0;
    EXPECT_EQ(word(o, 0x70A2 + 0x20), spawned ? 0x0123 : 0);
    EXPECT_EQ(word(o, 0x7142 + 0x20), spawned ? 0x0045 : 0);
    EXPECT_EQ(word(o, 0x7002 + 0x20), spawned ? 0x002C : 0);
    EXPECT_EQ(word(o, 0x7462 + 0x20), spawned ? 6 : 0);
  }
}

// ---- prize count-up ----

// Calls until the count-up ends ($10DE raised), each from the state the last
// one left; the counter after each step. A counter above 999 is not capped
// by a step of one.
TEST_F(Bank10Bonus, PrizeCountUpStepsAndCaps) {
  struct Case {
    uint16_t counter, prize;
    std::vector<uint16_t> steps;
    uint16_t left;
  } cases[] = {
      {0, 0, {}, 0},
      {0, 111, {100, 110, 111}, 0},
      {0, 11, {10, 11}, 0},
      {5, 110, {15, 25, 35, 45, 55, 65, 75, 85, 95, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115}, 0},
      {950, 200, {999}, 100},
      {999, 50, {}, 50},
      {995, 20, {999}, 10},  // a capped ten still takes 10 from the prize
      {1500, 2, {1501, 1502}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.counter << "+" << c.prize);
    StartState s = plain(0x00);
    put16(s, 0x0379, c.counter);
    put16(s, 0x1148, c.prize);
    put16(s, 0x10E0, 0);
    put16(s, 0x10DE, 0x0040);
    put16(s, 0x0057, 0);
    put16(s, 0x0212, 0);
    put16(s, 0x7E4800, 0x4802);
    std::vector<uint16_t> got;
    int sounds = 0;
    Outcome o;
    for (int call = 0; call < 2000; call++) {
      o = h().RunNative(CODE_10B9F8_M0X0, s);
      if (word(o, 0x0057) != 0) {
        sounds++;
        EXPECT_EQ(word(o, 0x0059), 0x0008);
        EXPECT_EQ(word(o, 0x10E0), 0x0030) << "the delay after a step";
        got.push_back(word(o, 0x0379));
      }
      if (word(o, 0x10DE) != 0x0040) break;
      // The next call from this state.
      s = plain(0x00);
      for (uint32_t a : {0x0379u, 0x1148u, 0x10E0u, 0x10DEu})
        put16(s, a, word(o, a));
      put16(s, 0x0057, 0);
      put16(s, 0x0212, 0);
      put16(s, 0x7E4800, 0x4802);
    }
    EXPECT_EQ(word(o, 0x10DE), 0x0041);
    EXPECT_EQ(word(o, 0x10E0), 0x0080);
    EXPECT_EQ(got, c.steps);
    EXPECT_EQ(word(o, 0x1148), c.left);
    EXPECT_EQ(sounds, int(c.steps.size()));
  }
}

TEST_F(Bank10Bonus, CountUpWaitsOutItsDelay) {
  StartState s = plain(0x00);
  put16(s, 0x10E0, 0x0030);
  put16(s, 0x1148, 50);
  put16(s, 0x0379, 10);
  put16(s, 0x0057, 0);
  const Outcome o = h().RunNative(CODE_10B9F8_M0X0, s);
  EXPECT_EQ(word(o, 0x10E0), 0x002F);
  EXPECT_EQ(word(o, 0x1148), 50);
  EXPECT_EQ(word(o, 0x0379), 10);
  EXPECT_EQ(word(o, 0x0057), 0);
}

// ---- seven-position cursor, list shuffle ----

TEST_F(Bank10Bonus, SevenPositionCursor) {
  struct Case {
    uint8_t spot, held, pressed, delay;
    uint8_t want_spot, want_delay;
    bool moved;
  } cases[] = {
      {2, 0x01, 0x01, 0x05, 3, 0x20, true},   // Right, a new press despite the delay
      {0, 0x02, 0x00, 0x00, 6, 0x10, true},   // Left from 0 wraps to 6 (held repeat)
      {6, 0x01, 0x01, 0x00, 0, 0x20, true},   // Right from 6 wraps to 0
      {1, 0x03, 0x03, 0x00, 1, 0x20, true},   // both: entry 3 (0)
      {1, 0x04, 0x04, 0x00, 5, 0x20, true},   // Down: +4, no wrap
      {5, 0x08, 0x08, 0x00, 2, 0x20, true},   // Up: -3
      {2, 0x0C, 0x0C, 0x00, 5, 0x20, true},   // Down before Up (+3)
      {3, 0x01, 0x00, 0x07, 3, 0x07, false},  // held, delay running: nothing
      {3, 0x00, 0x00, 0x00, 3, 0x10, false},  // nothing held: only the delay
  };
  const uint8_t xs[] = {0x20, 0x40, 0x60, 0x80, 0xA0, 0xC0, 0xE0}, ys[] = {0x30, 0x30, 0x30, 0x30, 0x70, 0x70, 0x70};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.spot) << " held " << int(c.held));
    StartState s = plain(0x30);
    put8(s, 0x1114, c.spot);
    put8(s, 0x093D, c.held);
    put8(s, 0x093F, c.pressed);
    put8(s, 0x110F, c.delay);
    put16(s, 0x0057, 0);
    s.mem.push_back({0x0010F6, {0x99, 0x99}});
    const Outcome o = h().RunNative(CODE_10BB07_M1X1, s);
    EXPECT_EQ(byte(o, 0x1114), c.want_spot);
    EXPECT_EQ(byte(o, 0x110F), c.want_delay);
    EXPECT_EQ(word(o, 0x0057), c.moved ? 1 : 0);
    EXPECT_EQ(byte(o, 0x10F6), c.moved ? xs[c.want_spot] : 0x99);
    EXPECT_EQ(byte(o, 0x10F7), c.moved ? ys[c.want_spot] : 0x99);
    EXPECT_EQ(o.cpu.mf, 0);
  }
}

// Every byte once in the output; with the random source pinned, each draw's
// index follows from r x (Y + 1) / 256.
TEST_F(Bank10Bonus, ShuffleIsAPermutation) {
  for (unsigned n : {1u, 5u, 0x2Cu}) {
    for (uint16_t seed : {0x0000, 0x1234, 0xBEEF}) {
      StartState s = plain(0x30);
      s.y = uint16_t(n);
      std::vector<uint8_t> src(n + 1);
      for (unsigned i = 0; i <= n; i++) src[i] = uint8_t(0x80 + i);
      s.mem.push_back({0x000000, src});
      put16(s, 0x2D, 0x0400);
      put16(s, 0x7970, seed);
      const Outcome o = h().RunNative(random_list_generator_M1X1, s);
      std::vector<uint8_t> out(o.wram.begin() + 0x400, o.wram.begin() + 0x400 + n + 1);
      // The same draws by the stand-in's rule r' = 5r + $3711.
      std::vector<uint8_t> left = src, want(n + 1);
      uint16_t r = seed;
      for (unsigned y = n; y >= 1; y--) {
        r = uint16_t(r * 5 + 0x3711);
        const unsigned x = (unsigned(r & 0xFF) * (y + 1)) >> 8;
        want[y] = left[x];
        left.erase(left.begin() + x);
      }
      want[0] = left[0];
      EXPECT_EQ(out, want) << n << " " << seed;
      std::sort(out.begin(), out.end());
      EXPECT_EQ(out, src);
      EXPECT_EQ(o.cpu.y & 0xFF, 0);
    }
  }
}


// ---- reel game ----

// Left/Right pick the next spinning reel; A, B or Y stop the picked one (its
// next speed step at once, its stop mark queued) and pick the next spinning
// reel to the right.
TEST_F(Bank10Bonus, ReelInputMovesAndStops) {
  struct Case {
    uint8_t stopped[3], pick, pad_lo, pad_hi;
    uint8_t want_stopped[3], want_pick;
    std::vector<uint8_t> sounds;
    bool marked;
  } cases[] = {
      {{0, 0, 0}, 0, 0x00, 0x01, {0, 0, 0}, 1, {0x5C}, false},     // Right
      {{0, 0, 0}, 0, 0x00, 0x02, {0, 0, 0}, 2, {0x5C}, false},     // Left wraps
      {{0, 0, 0}, 1, 0x80, 0x03, {0, 0, 0}, 0, {0x5C}, false},     // Left before Right, before A
      {{0, 1, 0}, 0, 0x00, 0x01, {0, 1, 0}, 2, {0x5C}, false},     // a stopped reel is skipped
      {{1, 0, 1}, 1, 0x00, 0x01, {1, 0, 1}, 1, {}, false},         // the one left: no move, no sound
      {{0, 0, 0}, 1, 0x80, 0x00, {0, 1, 0}, 2, {0x33}, true},      // A stops reel 1
      {{0, 0, 1}, 1, 0x00, 0x40, {0, 1, 1}, 0, {0x33}, true},      // Y; the next right wraps
      {{1, 0, 1}, 1, 0x00, 0x80, {1, 1, 1}, 1, {0x33}, true},      // the last one: the pick stays
      {{0, 1, 0}, 1, 0x80, 0x00, {0, 1, 0}, 1, {}, false},         // already stopped
      {{1, 1, 1}, 0, 0x80, 0x01, {1, 1, 1}, 0, {}, false},         // all stopped: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.pick) << " pad " << int(c.pad_hi));
    StartState s = plain(0x30);
    s.mem.push_back({0x00114A, {c.stopped[0], c.stopped[1], c.stopped[2]}});
    put8(s, 0x1141, c.pick);
    put8(s, 0x093E, c.pad_lo);
    put8(s, 0x093F, c.pad_hi);
    s.mem.push_back({0x001142, {2, 2, 2}});
    put16(s, 0x0057, 0);
    put16(s, 0x7E4000, 0);
    const Outcome o = h().RunNative(CODE_10BE2C_M1X1, s);
    for (int r = 0; r < 3; r++) EXPECT_EQ(byte(o, 0x114A + r), c.want_stopped[r]) << r;
    EXPECT_EQ(byte(o, 0x1141), c.want_pick);
    std::vector<uint8_t> got;
    for (int i = 0; i < word(o, 0x0057); i++) got.push_back(byte(o, 0x0059 + i));
    EXPECT_EQ(got, c.sounds);
    EXPECT_EQ(word(o, 0x7E4000), c.marked ? 0x14 : 0);
    if (c.marked) {
      const uint16_t marks[] = {0x5A46, 0x5A4E, 0x5A56};
      EXPECT_EQ(byte(o, 0x1142 + c.pick), 3) << "the next speed step";
      EXPECT_EQ(word(o, 0x7E4002), marks[c.pick]);
      EXPECT_EQ(word(o, 0x7E400C), marks[c.pick] + 0x20);
      EXPECT_EQ(word(o, 0x7E4004), 5);
      EXPECT_EQ(word(o, 0x7E4006), 0x3CF4);
      EXPECT_EQ(word(o, 0x7E4014), 0x3CF9);
      EXPECT_EQ(word(o, 0x7E4016), 0xFFFF);
    }
    EXPECT_EQ(o.cpu.mf, 0);
  }
}

// Frames of the step timers and the scroll: a reel runs through its six
// speed steps, stops at step 6, advances its strip at $68 and settles at $58.
TEST_F(Bank10Bonus, ReelFramesStepAdvanceAndSettle) {
  const uint8_t frames[] = {3, 5, 2, 4, 6, 1};
  const uint16_t speeds[] = {0x0600, 0x0480, 0x0300, 0x0200, 0x0100, 0x0080};
  StartState s = plain(0x30);
  s.mem.push_back({0x001142, {1, 0, 6}});
  s.mem.push_back({0x001145, {0, 9, 0x80}});
  Outcome o = h().RunNative(CODE_10BEF2_M1X1, s);
  EXPECT_EQ(byte(o, 0x1142), 2) << "counted below 0: the next step at once";
  EXPECT_EQ(byte(o, 0x1145), frames[1]);
  EXPECT_EQ(byte(o, 0x1145 + 1), 9) << "an idle reel keeps its count";
  EXPECT_EQ(byte(o, 0x1145 + 2), 0x7F) << "step 6 only counts";
  // One reel through its steps, call by call.
  uint8_t step = 1, count = 0;
  for (int call = 0; call < 40; call++) {
    s = plain(0x30);
    s.mem.push_back({0x001142, {step, 0, 0}});
    s.mem.push_back({0x001145, {count, 0, 0}});
    o = h().RunNative(CODE_10BEF2_M1X1, s);
    const uint8_t next = uint8_t(count - 1);
    if ((next & 0x80) && step != 6) {
      EXPECT_EQ(byte(o, 0x1142), step + 1);
      EXPECT_EQ(byte(o, 0x1145), frames[step]);
      EXPECT_EQ(word(o, 0x1138), speeds[step]);
    } else {
      EXPECT_EQ(byte(o, 0x1142), step);
      EXPECT_EQ(byte(o, 0x1145), next);
    }
    step = byte(o, 0x1142);
    count = byte(o, 0x1145);
  }
  EXPECT_EQ(step, 6);
  struct Scroll {
    uint8_t high, step, count;
    bool settles, advances;
  } cases[] = {{0x58, 6, 0x80, true, false}, {0x58, 5, 0x80, false, false}, {0x58, 6, 0x10, false, false},
               {0x59, 6, 0x80, false, false}, {0x68, 6, 0x80, false, true},  {0x77, 2, 0x00, false, true},
               {0x67, 2, 0x00, false, false}};
  for (const Scroll& c : cases) {
    SCOPED_TRACE(int(c.high));
    s = plain(0x30);
    s.mem.push_back({0x001132 + 2, {0x34, c.high}});
    s.mem.push_back({0x001142 + 1, {c.step}});
    s.mem.push_back({0x001145 + 1, {c.count}});
    s.mem.push_back({0x001138 + 2, {0x80, 0x00}});
    s.mem.push_back({0x00113E + 1, {7}});
    s.mem.push_back({0x001126 + 4, {0xA, 0xB, 0xC, 0xD}});
    put16(s, 0x0057, 0);
    o = h().RunNative(CODE_10BF2E_M1X1, s);
    EXPECT_EQ(word(o, 0x1132 + 2), c.settles ? 0x5800 : c.advances ? uint16_t(((c.high - 0x20) << 8) | 0x34) : uint16_t((c.high << 8) | 0x34));
    EXPECT_EQ(word(o, 0x1138 + 2), c.settles ? 0 : 0x0080);
    EXPECT_EQ(word(o, 0x114E + 2), c.settles ? 0x5000 : 0);
    EXPECT_EQ(word(o, 0x0057), c.advances ? 1 : 0);
    EXPECT_EQ(byte(o, 0x113E + 1), c.advances ? 0 : 7) << "the strip wraps";
    const std::vector<uint8_t> window(o.wram.begin() + 0x112A, o.wram.begin() + 0x112E);
    const std::vector<uint8_t> moved = {3, 0xA, 0xB, 0xC}, kept = {0xA, 0xB, 0xC, 0xD};
    EXPECT_EQ(window, c.advances ? moved : kept);
  }
}

TEST_F(Bank10Bonus, ReelPaylineJudge) {
  struct Case {
    uint8_t a, b, c;
    int prize;  // -1 none
  } cases[] = {{2, 3, 4, 1}, {4, 3, 2, -1}, {0, 0, 0, 2}, {1, 1, 1, 3}, {5, 5, 5, 5},
               {7, 7, 7, 1}, {2, 2, 2, 1}, {1, 1, 2, -1}, {2, 3, 5, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.a) << int(c.b) << int(c.c));
    StartState s = plain(0x30);
    put8(s, 0x1127, c.a);
    put8(s, 0x112B, c.b);
    put8(s, 0x112F, c.c);
    put16(s, 0x1148, 0x6699);
    put16(s, 0x0057, 0);
    const Outcome o = h().RunNative(CODE_10C1B7_M1X1, s);
    EXPECT_EQ(word(o, 0x1148), c.prize < 0 ? 0x6699 : 0x6600 | c.prize) << "the low byte only";
    EXPECT_EQ(word(o, 0x10F0), c.prize < 0 ? 6 : 4);
    EXPECT_EQ(word(o, 0x0057), c.prize < 0 ? 1 : 0);
    if (c.prize < 0) {
      EXPECT_EQ(byte(o, 0x0059), 0x7D);
    }
    const uint16_t step = c.prize < 0 ? 8 : 6;  // the result word at $A2DD + X
    EXPECT_EQ(word(o, 0x60F8), step);
    EXPECT_EQ(o.cpu.mf, 0);
  }
}

// ---- the channel-0 transfer from bank $70 ----

// Only the low bytes are set: the VRAM address's high byte, the B-bus
// register, the source's high byte and the count's high byte are the ones
// left in the registers. Interrupts are enabled afterwards.
TEST_F(Bank10Bonus, TransferFromBank70KeepsTheHighBytes) {
  struct Case {
    uint8_t count, vram_lo, vram_hi, src_hi, count_hi;
  } cases[] = {{0x20, 0x40, 0x12, 0x03, 0x00}, {0x00, 0x00, 0x30, 0x10, 0x01}, {0x08, 0xFF, 0x00, 0x00, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.count));
    StartState s = plain(0x34);
    s.a = 0xAA00 | c.count;
    s.x = c.vram_lo;
    std::vector<uint8_t> data(0x200);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7 + c.src_hi);
    s.mem.push_back({0x700000 + (c.src_hi << 8), data});
    s.setup = [c] {
      cpu_write8(&g_cpu, 0, 0x2100, 0x80);
      cpu_write8(&g_cpu, 0, 0x2117, c.vram_hi);
      cpu_write8(&g_cpu, 0, 0x4301, 0x18);
      cpu_write8(&g_cpu, 0, 0x4303, c.src_hi);
      cpu_write8(&g_cpu, 0, 0x4306, c.count_hi);
    };
    const Outcome o = h().RunNative(CODE_10DC71_M1X1, s);
    EXPECT_TRUE(h().Compare(CODE_10DC71_M1X1, 0x10DC71, s)) << "the console after the transfer";
    const size_t bytes = (c.count_hi << 8 | c.count) ? (c.count_hi << 8 | c.count) : 0x10000;
    const uint16_t at = uint16_t(c.vram_hi << 8 | c.vram_lo);
    for (size_t w = 0; w < std::min<size_t>(bytes / 2, 0x100); w++)
      EXPECT_EQ(g_snes->ppu->vram[(at + w) & 0x7FFF], uint16_t(data[2 * w] | data[2 * w + 1] << 8)) << w;
    EXPECT_EQ(o.cpu.p & 0x05, 0) << "carry and I clear";
    EXPECT_EQ(o.cpu.a & 0xFF, 0);
    EXPECT_EQ(o.cpu.xf, 0);
  }
}


// ---- card game ----

// The deal by the stand-in's numbers (r' = 5r + $3711): the row from the
// first, then each draw j = (n x r) / 256 of the n candidates left.
TEST_F(Bank10Bonus, CardDealIsTheRowShuffled) {
  const uint8_t table[8][8] = {{0, 1, 2, 3, 4, 5, 6, 7}, {10, 1, 2, 2, 3, 3, 4, 11}, {5, 5, 6, 6, 7, 7, 8, 8},
                               {1, 10, 1, 10, 9, 9, 0, 0}, {11, 10, 9, 8, 7, 6, 5, 4}, {2, 4, 6, 8, 1, 3, 5, 7},
                               {3, 3, 3, 3, 3, 3, 3, 3}, {9, 0, 9, 0, 9, 0, 10, 1}};
  for (uint16_t seed : {0x0000, 0x0101, 0x7A7A, 0xFFFF, 0x1234}) {
    StartState s = plain(0x30);
    put16(s, 0x7970, seed);
    const Outcome o = h().RunNative(flip_cards_shuffle_items_M1X1, s);
    uint16_t r = uint16_t(seed * 5 + 0x3711);
    std::vector<uint8_t> left(table[r & 7], table[r & 7] + 8), want;
    while (left.size() > 1) {
      r = uint16_t(r * 5 + 0x3711);
      const size_t j = (left.size() * (r & 0xFF)) >> 8;
      want.push_back(left[j]);
      left.erase(left.begin() + long(j));
    }
    want.push_back(left[0]);
    EXPECT_EQ(std::vector<uint8_t>(o.wram.begin() + 0x1104, o.wram.begin() + 0x110C), want) << seed;
    EXPECT_EQ(o.cpu.mf, 0);
  }
}

// Directions: a step within the board starts a slide, a wrap places the
// cursor at once; each pushes sound $5C.
TEST_F(Bank10Bonus, CardCursorStepsAndWraps) {
  struct Case {
    uint8_t col, row, pad;
    uint8_t want_col, want_row, slide, x, y;
  } cases[] = {
      {1, 1, 0x02, 0, 1, 1, 0x99, 0x99},  // Left
      {0, 0, 0x02, 2, 2, 0, 0xA8, 0x90},  // Left from the corner: column 2 of row 2
      {0, 1, 0x02, 2, 0, 0, 0xA8, 0x30},
      {1, 0, 0x01, 2, 0, 2, 0x99, 0x99},  // Right
      {2, 2, 0x01, 0, 0, 0, 0x38, 0x30},  // Right from the last corner: the first
      {1, 1, 0x08, 1, 0, 3, 0x99, 0x99},  // Up
      {1, 0, 0x08, 1, 2, 0, 0x99, 0x90},  // Up wraps, the column kept
      {1, 1, 0x04, 1, 2, 4, 0x99, 0x99},  // Down
      {2, 2, 0x04, 2, 0, 0, 0x99, 0x30},  // Down wraps
      {1, 1, 0x09, 2, 1, 2, 0x99, 0x99},  // Right before Up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.col) << "," << int(c.row) << " pad " << int(c.pad));
    StartState s = plain(0x30);
    put8(s, 0x110D, c.col);
    put8(s, 0x110E, c.row);
    put8(s, 0x093E, 0);
    put8(s, 0x093F, c.pad);
    s.mem.push_back({0x0010F6, {0x99, 0x99, 0x00}});
    put16(s, 0x0057, 0);
    const Outcome o = h().RunNative(CODE_10A7C3_M1X1, s);
    EXPECT_EQ(byte(o, 0x110D), c.want_col);
    EXPECT_EQ(byte(o, 0x110E), c.want_row);
    EXPECT_EQ(byte(o, 0x10F8), c.slide);
    EXPECT_EQ(byte(o, 0x10F6), c.x);
    EXPECT_EQ(byte(o, 0x10F7), c.y);
    EXPECT_EQ(word(o, 0x0057), 1);
    EXPECT_EQ(byte(o, 0x0059), 0x5C);
    EXPECT_EQ(o.cpu.mf, 0);
  }
}

// Picks: a card turns ($FF), adds to the prize and the step and, but for
// contents 1 and 10, records its item; the centre only steps; a turned card
// changes only the position picked. A pick button wins over a direction.
TEST_F(Bank10Bonus, CardPicks) {
  struct Case {
    uint8_t col, row, lo, hi, content;
    bool taken;
    int item;  // recorded item, -1 none
  } cases[] = {
      {0, 0, 0x80, 0x00, 3, true, 0x13},  {2, 2, 0x00, 0x80, 2, true, 0x12}, {1, 1, 0x00, 0x40, 0, false, -1},
      {2, 0, 0x80, 0x01, 1, true, -1},    {0, 2, 0x80, 0x00, 10, true, -1},  {2, 1, 0x00, 0xC8, 0xFF, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.col) << "," << int(c.row));
    const int p = 3 * c.row + c.col, card = p < 4 ? p : p - 1;
    StartState s = plain(0x30);
    put8(s, 0x110D, c.col);
    put8(s, 0x110E, c.row);
    put8(s, 0x093E, c.lo);
    put8(s, 0x093F, c.hi);
    std::vector<uint8_t> cards = {4, 4, 4, 4, 4, 4, 4, 4};
    if (p != 4) cards[size_t(card)] = c.content;
    s.mem.push_back({0x001104, cards});
    put16(s, 0x1148, 0x1205);
    put8(s, 0x10DE, 3);
    put8(s, 0x10F3, 0x77);
    put8(s, 0x1100, 2);
    put16(s, 0x0057, 0);
    put16(s, 0x6F04, 0);
    const Outcome o = h().RunNative(CODE_10A7C3_M1X1, s);
    const bool centre = p == 4, turned = !centre && c.content == 0xFF;
    EXPECT_EQ(byte(o, 0x10F2), p);
    EXPECT_EQ(byte(o, 0x10DE), turned ? 3 : 4);
    EXPECT_EQ(word(o, 0x1148), c.taken ? 0x1206 : 0x1205);
    EXPECT_EQ(byte(o, 0x10F3), c.taken ? c.content : 0x77);
    if (!centre) {
      EXPECT_EQ(byte(o, 0x1104 + card), 0xFF);
    }
    EXPECT_EQ(byte(o, 0x7978), turned ? 0 : 1);
    EXPECT_EQ(byte(o, 0x1100), c.item < 0 ? 2 : 3);
    if (c.item >= 0) {
      EXPECT_EQ(byte(o, 0x10F9 + 2), c.item);
    }
    EXPECT_EQ(word(o, 0x6F04), turned ? 0 : 0x0022) << "the pick sprite";
    EXPECT_EQ(word(o, 0x10F0), turned ? 0 : 2);
    EXPECT_EQ(word(o, 0x60F8), turned ? 0 : 4) << "the result word at $A2DD + 2";
    EXPECT_EQ(word(o, 0x0057), 0) << "no sound for a pick";
  }
}

// The list has room for seven: an eighth record lands on the count itself.
TEST_F(Bank10Bonus, CardRecordHasNoBound) {
  StartState s = plain(0x30);
  put8(s, 0x10F3, 4);
  put8(s, 0x1100, 7);
  put8(s, 0x1101, 0x5A);
  const Outcome o = h().RunNative(CODE_10A916_M1X1, s);
  EXPECT_EQ(byte(o, 0x1100), 0x14 + 1) << "item $14 written over the count, then counted";
  EXPECT_EQ(byte(o, 0x1101), 0x5A);
  EXPECT_TRUE(h().Compare(CODE_10A916_M1X1, 0x10A916, s)) << "the interpreter agrees";
}

TEST_F(Bank10Bonus, CardSlideAndHandOver) {
  struct Case {
    uint8_t slide, x, y, col, row;
    uint8_t want_slide, want_x, want_y;
  } cases[] = {
      {2, 0x40, 0x60, 1, 1, 2, 0x44, 0x60}, {2, 0x70, 0x60, 1, 1, 0, 0x70, 0x60}, {1, 0x74, 0x60, 1, 1, 1, 0x70, 0x60},
      {4, 0x70, 0x5C, 1, 1, 4, 0x70, 0x60}, {3, 0x70, 0x60, 1, 1, 0, 0x70, 0x60}, {3, 0x74, 0x60, 1, 1, 0, 0x78, 0x60},
      {0, 0x74, 0x60, 1, 1, 0, 0x78, 0x60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.slide) << " " << int(c.x) << "," << int(c.y));
    StartState s = plain(0x30);
    s.mem.push_back({0x0010F6, {c.x, c.y, c.slide}});
    put8(s, 0x110D, c.col);
    put8(s, 0x110E, c.row);
    const Outcome o = h().RunNative(CODE_10A77A_M1X1, s);
    EXPECT_EQ(byte(o, 0x10F8), c.want_slide);
    EXPECT_EQ(byte(o, 0x10F6), c.want_x);
    EXPECT_EQ(byte(o, 0x10F7), c.want_y);
  }
  // The recorded items to the item list, up to the first 0 or seven.
  for (bool gap : {false, true}) {
    StartState s = plain(0x30);
    s.mem.push_back({0x0010F9, {0x21, 0x22, uint8_t(gap ? 0 : 0x23), 0x24, 0x25, 0x26, 0x27, 0x28}});
    s.mem.push_back({0x000357, std::vector<uint8_t>(27, 0)});
    const Outcome o = h().RunNative(CODE_10A8F6_M1X1, s);
    const std::vector<uint8_t> want =
        gap ? std::vector<uint8_t>{0x21, 0x22, 0} : std::vector<uint8_t>{0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0};
    EXPECT_EQ(std::vector<uint8_t>(o.wram.begin() + 0x357, o.wram.begin() + 0x357 + long(want.size())), want) << gap;
  }
}


// ---- pair-matching game ----

// The deal by the stand-in's numbers: two different kinds left out, the
// other seven twice each in table order, then shuffled by length x r / 256.
TEST_F(Bank10Bonus, PairDealLeavesOutTwoKindsAndShuffles) {
  const uint8_t values[9] = {0, 2, 3, 5, 6, 7, 8, 9, 11};
  for (uint16_t seed : {0x0000, 0x4321, 0xFFFF, 0x0F0F, 0x2468}) {
    StartState s = plain(0x30);
    put16(s, 0x7970, seed);
    const Outcome o = h().RunNative(CODE_10D205_M1X1, s);
    uint16_t r = seed;
    auto next = [&] { return r = uint16_t(r * 5 + 0x3711); };
    auto kind = [&] { return unsigned((9 * (next() & 0xFF)) >> 8); };
    const unsigned out0 = kind();
    unsigned out1;
    do out1 = kind(); while (out1 == out0);
    std::vector<uint8_t> left, want;
    for (unsigned k = 0; k < 9; k++)
      if (k != out0 && k != out1) left.insert(left.end(), {values[k], values[k]});
    while (left.size() > 1) {
      const size_t j = (left.size() * (next() & 0xFF)) >> 8;
      want.push_back(left[j]);
      left.erase(left.begin() + long(j));
    }
    want.push_back(left[0]);
    EXPECT_EQ(std::vector<uint8_t>(o.wram.begin() + 0x1156, o.wram.begin() + 0x1164), want) << seed;
    EXPECT_EQ(byte(o, 0x20), out0);
    EXPECT_EQ(byte(o, 0x21), out1);
  }
}

// The two cards turned up: a pair takes both, counts, wins the item of its
// value and redraws the counter (the second pair also the marker); the
// sixth gives the last two cards the value 4; with six found the next call
// only finishes. A miss counts; the second one has its own sound and state.
TEST_F(Bank10Bonus, PairJudge) {
  struct Case {
    uint8_t first, second, found, misses;
    uint16_t state, delay, offset, found_after, misses_after;
    int sound;  // -1 none
    bool marker;
    int item;  // -1 none
  } cases[] = {
      {3, 3, 0, 0, 0x0E, 0x0090, 4, 1, 0, 0x8F, false, 0x13},
      {5, 5, 1, 1, 0x0E, 0x0090, 4, 2, 1, 0x8F, true, 0x15},
      {2, 2, 5, 0, 0x0E, 0x0090, 4, 6, 0, 0x8F, false, 0x12},
      {2, 7, 6, 0, 0x0E, 0x1190, 4, 7, 0, -1, false, -1},  // finishing: the low byte of the delay only
      {2, 7, 0, 0, 0x0F, 0x0080, 6, 0, 1, 0x90, false, -1},
      {2, 7, 3, 1, 0x0D, 0x0080, 6, 3, 2, 0x7D, false, -1},
      {2, 7, 3, 2, 0x0F, 0x0080, 6, 3, 3, 0x90, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.first) << "/" << int(c.second) << " found " << int(c.found));
    StartState s = plain(0x30);
    std::vector<uint8_t> board = {1, 2, 0xFF, 3, 4, 5, 6, 7, 0xFF, 8, 9, 10, 11, 12};
    s.mem.push_back({0x001156, board});
    s.mem.push_back({0x001192, {c.first, 0x00, c.second, 0x00, 1, 0, 5, 0}});
    put16(s, 0x1148, c.found);
    put16(s, 0x1184, c.misses);
    put16(s, 0x10E0, 0x1111);
    put16(s, 0x0057, 0);
    put16(s, 0x7E4000, 0);
    s.mem.push_back({0x000357, std::vector<uint8_t>(27, 0)});
    const Outcome o = h().RunNative(CODE_10D2B9_M1X1, s);
    const bool pair = c.found != 6 && c.first == c.second;
    EXPECT_EQ(word(o, 0x10DE), c.state);
    EXPECT_EQ(word(o, 0x10E0), c.delay);
    EXPECT_EQ(word(o, 0x10F0), c.offset);
    EXPECT_EQ(word(o, 0x60F8), c.offset + 2) << "the result word at $A2DD + offset";
    EXPECT_EQ(word(o, 0x1148), c.found_after);
    EXPECT_EQ(word(o, 0x1184), c.misses_after);
    EXPECT_EQ(word(o, 0x0057), c.sound < 0 ? 0 : 1);
    if (c.sound >= 0) {
      EXPECT_EQ(word(o, 0x0059), c.sound);
    }
    EXPECT_EQ(byte(o, 0x0357), c.item < 0 ? 0 : c.item);
    EXPECT_EQ(word(o, 0x1192), pair ? 0x00FF : c.first);
    std::vector<uint8_t> want = board;
    if (pair) want[1] = want[5] = 0xFF;
    if (pair && c.found == 5)
      for (size_t i = 0; i < want.size(); i++)
        if (i != 1 && i != 5 && want[i] != 0xFF) want[i] = 4;
    EXPECT_EQ(std::vector<uint8_t>(o.wram.begin() + 0x1156, o.wram.begin() + 0x1164), want);
    if (c.found == 6) {
      EXPECT_EQ(byte(o, 0x114E), 0x0A);
      EXPECT_EQ(byte(o, 0x4D), 5);
    }
    // The queue: the marker column, then the counter's two rows.
    const uint32_t counter = c.marker ? 0x7E400A : 0x7E4002;
    const bool drawn = c.found_after != c.found && (pair || c.found == 6);
    EXPECT_EQ(word(o, 0x7E4000), (c.marker ? 8 : 0) + (drawn ? 0x10 : 0));
    if (c.marker) {
      EXPECT_EQ(word(o, 0x7E4002), 0x6A13);
      EXPECT_EQ(word(o, 0x7E4004), 0x8003);
      EXPECT_EQ(word(o, 0x7E4006), 0x0CAF);
      EXPECT_EQ(word(o, 0x7E4008), 0x0CBF);
    }
    if (drawn) {
      const uint16_t n = c.found_after;
      EXPECT_EQ(word(o, counter), 0x6A0E);
      EXPECT_EQ(word(o, counter + 8), 0x6A2E);
      EXPECT_EQ(word(o, counter + 4), 0) << "a blank tens place";
      EXPECT_EQ(word(o, counter + 6), 0x0D40 + 2 * n);
      EXPECT_EQ(word(o, counter + 12), 0) << "a blank tens place";
      EXPECT_EQ(word(o, counter + 14), 0x0D50 + 2 * n);
      EXPECT_EQ(word(o, counter + 16), 0xFFFF);
    }
    EXPECT_EQ(o.cpu.mf, 1);
  }
}

TEST_F(Bank10Bonus, PairCounterTwoDigits) {
  for (uint16_t n : {0, 7, 10, 47}) {
    StartState s = plain(0x00);
    put16(s, 0x1148, n);
    put16(s, 0x7E4000, 0x0006);
    const Outcome o = h().RunNative(CODE_10D6CC_M0X0, s);
    const uint32_t r = 0x7E4008;
    const unsigned tens = n / 10, ones = n % 10;
    EXPECT_EQ(word(o, r + 4), tens ? 0x0D40 + 2 * tens : 0) << n;
    EXPECT_EQ(word(o, r + 12), tens ? 0x0D50 + 2 * tens : 0) << n;
    EXPECT_EQ(word(o, r + 6), 0x0D40 + 2 * ones) << n;
    EXPECT_EQ(word(o, r + 14), 0x0D50 + 2 * ones) << n;
    EXPECT_EQ(word(o, 0x7E4000), 0x0016);
    EXPECT_EQ(o.cpu.x, 0x0006);
  }
}

// Moves over the three rows: sideways steps slide but wrap or jump at the
// rows' ends, Up from the top and Down from the bottom row place directly.
TEST_F(Bank10Bonus, PairCursorMoves) {
  struct Case {
    uint8_t at, pad;
    uint8_t want_at, slide;
    int x_step;  // $1155 after a vertical move, -1 untouched
  } cases[] = {
      {2, 0x01, 3, 2, -1},  {13, 0x01, 0, 0, -1},   {4, 0x01, 5, 0, -1},   {8, 0x01, 9, 0, -1},
      {2, 0x02, 1, 1, -1},  {0, 0x02, 13, 0, -1},   {5, 0x02, 4, 0, -1},   {9, 0x02, 8, 0, -1},
      {3, 0x03, 4, 2, -1},  {6, 0x08, 1, 3, 0xFC},  {2, 0x08, 11, 0, 0x00}, {6, 0x04, 10, 4, 0xFC},
      {11, 0x04, 2, 0, 0x00}, {6, 0x0C, 1, 3, 0xFC},
  };
  const uint8_t xs[] = {0x20, 0x48, 0x70, 0x98, 0xC0, 0x34, 0x5C, 0x84, 0xAC, 0x20, 0x48, 0x70, 0x98, 0xC0};
  const uint8_t ys[] = {0x38, 0x38, 0x38, 0x38, 0x38, 0x68, 0x68, 0x68, 0x68, 0x98, 0x98, 0x98, 0x98, 0x98};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.at) << " pad " << int(c.pad));
    StartState s = plain(0x30);
    put8(s, 0x1154, c.at);
    put8(s, 0x1155, 0x77);
    s.mem.push_back({0x0010F6, {0x99, 0x99, 0x00}});
    put8(s, 0x093E, 0);
    put8(s, 0x093F, c.pad);
    put16(s, 0x0057, 0);
    const Outcome o = h().RunNative(CODE_10D470_M1X1, s);
    EXPECT_EQ(byte(o, 0x1154), c.want_at);
    EXPECT_EQ(byte(o, 0x10F8), c.slide);
    EXPECT_EQ(byte(o, 0x10F6), c.slide ? 0x99 : xs[c.want_at]);
    EXPECT_EQ(byte(o, 0x10F7), c.slide ? 0x99 : ys[c.want_at]);
    EXPECT_EQ(byte(o, 0x1155), c.x_step < 0 ? 0x77 : c.x_step);
    EXPECT_EQ(word(o, 0x0057), 1);
    EXPECT_EQ(byte(o, 0x0059), 0x5C);
  }
}

// Picks record the value and the position as the first or second card;
// a taken card, the card already up, or any button during a slide does
// nothing.
TEST_F(Bank10Bonus, PairPicks) {
  struct Case {
    uint8_t at, turned, first_spot, slide, pad_lo, pad_hi;
    bool taken;
  } cases[] = {
      {3, 0, 0, 0, 0x80, 0x00, true}, {3, 1, 7, 0, 0x00, 0x80, true}, {3, 1, 3, 0, 0x80, 0x00, false},
      {2, 0, 0, 0, 0x80, 0x00, false}, {3, 2, 9, 0, 0x00, 0x41, true}, {3, 0, 0, 2, 0x80, 0x00, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.at) << " turned " << int(c.turned));
    StartState s = plain(0x30);
    put8(s, 0x1154, c.at);
    put8(s, 0x1164, c.turned);
    s.mem.push_back({0x001156, {1, 2, 0xFF, 6, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}});
    s.mem.push_back({0x001192, {0x33, 0, 0x44, 0, c.first_spot, 0, 0x55, 0}});
    s.mem.push_back({0x0010F6, {0x99, 0x99, c.slide}});
    put8(s, 0x093E, c.pad_lo);
    put8(s, 0x093F, c.pad_hi);
    put8(s, 0x10DE, 0x0C);
    put16(s, 0x0057, 0);
    const Outcome o = h().RunNative(CODE_10D470_M1X1, s);
    const int p = c.turned & 1;
    EXPECT_EQ(byte(o, 0x1164), c.taken ? c.turned + 1 : c.turned);
    EXPECT_EQ(byte(o, 0x10DE), c.taken ? 0x0D : 0x0C);
    EXPECT_EQ(byte(o, 0x1192 + 2 * p), c.taken ? 6 : (p ? 0x44 : 0x33));
    EXPECT_EQ(byte(o, 0x1196 + 2 * p), c.taken ? c.at : (p ? 0x55 : c.first_spot));
    EXPECT_EQ(byte(o, 0x10F3), c.taken ? 6 : 0);
    EXPECT_EQ(byte(o, 0x7978), c.taken ? 1 : 0);
    EXPECT_EQ(word(o, 0x10F0), c.taken ? 2 : 0);
    EXPECT_EQ(word(o, 0x6F04), c.taken ? 0x0022 : 0) << "the pick sprite";
    EXPECT_EQ(word(o, 0x0057), 0) << "no sound";
    EXPECT_EQ(byte(o, 0x1154), c.at);
    EXPECT_EQ(o.cpu.mf, 1);
  }
}

TEST_F(Bank10Bonus, PairSlideAndRedraw) {
  struct Case {
    uint8_t slide, x, y, to;
    uint8_t want_slide, want_x, want_y;
  } cases[] = {
      {2, 0x40, 0x38, 1, 2, 0x44, 0x38}, {2, 0x48, 0x38, 1, 0, 0x48, 0x38}, {1, 0x4C, 0x38, 1, 1, 0x48, 0x38},
      {3, 0x60, 0x6C, 1, 3, 0x5C, 0x68}, {4, 0x50, 0x90, 10, 4, 0x4C, 0x94}, {3, 0x60, 0x38, 1, 0, 0x60, 0x38},
      {0, 0x11, 0x22, 3, 0, 0x11, 0x22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.slide) << " " << int(c.x) << "," << int(c.y));
    StartState s = plain(0x30);
    s.mem.push_back({0x0010F6, {c.x, c.y, c.slide}});
    put8(s, 0x1154, c.to);
    put8(s, 0x1155, 0xFC);
    const Outcome o = h().RunNative(CODE_10D3E8_M1X1, s);
    EXPECT_EQ(byte(o, 0x10F8), c.want_slide);
    EXPECT_EQ(byte(o, 0x10F6), c.want_x);
    EXPECT_EQ(byte(o, 0x10F7), c.want_y);
  }
  // The redraw: three rows of the pattern, the card's picture, then the
  // routine at $10:AC94 with A = $0084 and X = $0015.
  StartState s = plain(0x00);
  put8(s, 0x1154, 7);
  put8(s, 0x1155, 0x99);
  put16(s, 0x7E4800, 0x4802);
  put16(s, 0x6092, 0);
  put16(s, 0x10F4, 0x1234);
  const Outcome o = h().RunNative(CODE_10D588_M0X0, s);
  const uint16_t vram = 0x6900 + 2 * 6 + 0xC0;
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(word(o, 0x7E4802 + 12 * k), vram + 0x20 * k);
    EXPECT_EQ(word(o, 0x7E4802 + 12 * k + 5), 0xAB12);
  }
  EXPECT_EQ(word(o, 0x6000), 0x7C);
  EXPECT_EQ(word(o, 0x6002), 0x60);
  EXPECT_EQ(word(o, 0x6004), 0x31E8);
  EXPECT_EQ(word(o, 0x6092), 0x20);
  EXPECT_EQ(word(o, 0x10F4), 0);
  EXPECT_EQ(word(o, 0x0F80), 0x0084);
  EXPECT_EQ(word(o, 0x0F82), 0x0015);
  EXPECT_EQ(o.result, 0);
}


// ---- stake game ----

const BodyInfo& info(RecompBody body) {
  size_t n = 0;
  const BodyInfo* b = bank10_bodies(&n);
  for (size_t i = 0; i < n; i++)
    if (b[i].body == body) return b[i];
  static const BodyInfo none{};
  ADD_FAILURE() << "no such body";
  return none;
}

// The next call's start from the last one's low work RAM (the stack page
// aside) and cartridge RAM.
StartState carry(const Outcome& o, uint8_t p) {
  StartState s;
  s.p = p;
  s.kind = 3;
  s.db = 0x10;
  s.caller = 0x10F000;
  s.mem.push_back({0x000000, std::vector<uint8_t>(o.wram.begin(), o.wram.begin() + 0x100)});
  s.mem.push_back({0x000200, std::vector<uint8_t>(o.wram.begin() + 0x200, o.wram.begin() + 0x2000)});
  s.mem.push_back({0x7E4000, std::vector<uint8_t>(o.wram.begin() + 0x4000, o.wram.begin() + 0x4900)});
  s.mem.push_back({0x006000, std::vector<uint8_t>(o.sram.begin(), o.sram.begin() + 0x2000)});
  return s;
}

// State 0 through the dispatcher, one call each: Up/Down move the stake at
// a press and, held, from the 32nd frame on; the counter is the limit less
// the word at $1178 plus one; A, B or Y confirm.
TEST_F(Bank10Bonus, StakeChoice) {
  struct Case {
    const char* what;
    uint8_t pressed_lo, pressed_hi, held_hi, hold, counter, stake, ones;
    uint16_t limit;
    uint8_t want_stake, want_hold;
    std::vector<uint8_t> sounds;
    bool drawn;
  } cases[] = {
      {"nothing", 0, 0, 0, 0x12, 0, 5, 0, 99, 5, 0, {}, false},
      {"a press of Up", 0, 0x08, 0x08, 0, 0, 5, 0, 99, 6, 0, {0x09}, true},
      {"a press of Down", 0, 0x04, 0x04, 0, 0, 5, 0, 99, 4, 0, {0x09}, true},
      {"held, counting", 0, 0, 0x08, 0x1E, 0, 5, 0, 99, 5, 0x1F, {}, false},
      {"held, repeat with sound", 0, 0, 0x08, 0x1F, 1, 5, 0, 99, 6, 0x1F, {0x09}, true},
      {"held, repeat without", 0, 0, 0x08, 0x1F, 0, 5, 0, 99, 6, 0x1F, {}, true},
      {"Up from the bound", 0, 0x08, 0x08, 0, 0, 99, 0, 150, 1, 0, {0x09}, true},
      {"Down from 1", 0, 0x04, 0x04, 0, 0, 1, 0, 5, 5, 0, {0x09}, true},
      {"limit 1, stake 1", 0, 0x08, 0x08, 0, 0, 1, 0, 1, 1, 0, {}, true},
      {"the ones digit in the word", 0, 0x08, 0x08, 0, 0, 5, 3, 99, 6, 0, {0x09}, true},
      {"A with Up confirms", 0x80, 0x08, 0x08, 0, 0, 5, 0, 99, 5, 0, {0x1C}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartState s = plain(0x30);
    s.kind = 3;
    put8(s, 0x1165, 0);
    put8(s, 0x37, c.pressed_lo);
    put8(s, 0x38, c.pressed_hi);
    put8(s, 0x36, c.held_hi);
    put8(s, 0x30, c.counter);
    put8(s, 0x117E, c.hold);
    s.mem.push_back({0x001178, {c.stake, c.ones}});
    put16(s, 0x1176, c.limit);
    put16(s, 0x0379, 0x4444);
    put16(s, 0x0212, 0);
    put16(s, 0x7E4000, 0);
    put16(s, 0x7E4800, 0x4802);
    put16(s, 0x0057, 0);
    EXPECT_TRUE(h().Compare(CODE_10C4CB_M1X1, 0x10C4CB, s, b00test::options_for(info(CODE_10C4CB_M1X1))));
    const Outcome o = h().RunNative(CODE_10C4CB_M1X1, s);
    EXPECT_EQ(byte(o, 0x1178), c.want_stake);
    EXPECT_EQ(byte(o, 0x117E), c.want_hold);
    std::vector<uint8_t> got;
    for (int i = 0; i < word(o, 0x0057); i++) got.push_back(byte(o, 0x0059 + i));
    EXPECT_EQ(got, c.sounds);
    const bool confirm = c.pressed_lo & 0x80;
    EXPECT_EQ(byte(o, 0x1165), confirm ? 1 : 0);
    EXPECT_EQ(word(o, 0x0379), c.drawn ? uint16_t(c.limit - (c.want_stake | c.ones << 8) + 1) : 0x4444);
    EXPECT_EQ(word(o, 0x7E4800), c.drawn ? 0x4802 + 36 : 0x4802) << "the counter redrawn";
    EXPECT_EQ(word(o, 0x7E4000), c.drawn || confirm ? 16 : 0) << "the stake redrawn";
    if (confirm) {
      EXPECT_EQ(word(o, 0x10F0), 8);
      EXPECT_EQ(word(o, 0x60F8), 10) << "the result word at $A2DD + 8";
    }
    EXPECT_EQ(o.cpu.s, s.s) << "the handler's RTL returns to the dispatcher's caller";
  }
}

// Holding Up after a press, frame by frame: the press moves at once, the
// next 31 frames only count, from the 32nd the stake moves every frame,
// with the sound on the frames whose counter is odd.
TEST_F(Bank10Bonus, StakeHeldOverFrames) {
  StartState s = plain(0x30);
  s.kind = 3;
  put8(s, 0x1165, 0);
  s.mem.push_back({0x001178, {10, 0}});
  put16(s, 0x1176, 99);
  put16(s, 0x7E4800, 0x4802);
  Outcome o;
  std::vector<int> moves, sounds;
  for (int frame = 0; frame < 40; frame++) {
    if (frame) s = carry(o, 0x30);
    put8(s, 0x38, frame == 0 ? 0x08 : 0x00);
    put8(s, 0x36, 0x08);
    put8(s, 0x30, uint8_t(frame));
    put16(s, 0x0057, 0);
    put16(s, 0x7E4000, 0);
    put16(s, 0x7E4800, 0x4802);
    const uint8_t before = frame ? byte(o, 0x1178) : 10;
    o = h().RunNative(CODE_10C4CB_M1X1, s);
    if (byte(o, 0x1178) != before) moves.push_back(frame);
    if (word(o, 0x0057)) sounds.push_back(frame);
  }
  EXPECT_EQ(moves, (std::vector<int>{0, 32, 33, 34, 35, 36, 37, 38, 39}));
  EXPECT_EQ(sounds, (std::vector<int>{0, 33, 35, 37, 39}));
  EXPECT_EQ(byte(o, 0x1178), 19);
}

// One wheel, one call: speed 0 steps every call; once started the speed
// drops where the mask lets it, the countdown starts at the final speed and
// the wheel stops at a count of 1 (the first to stop draws the operation,
// the second the number and ends state 1).
TEST_F(Bank10Bonus, StakeWheels) {
  struct Case {
    const char* what;
    uint8_t wheel, started, pos, speed, phase, count, stopped, counter;
    uint8_t want_pos, want_speed, want_phase, want_count, want_stopped, want_state;
    bool stepped;
    uint16_t queue;  // bytes appended
  } cases[] = {
      {"speed 0 steps", 0, 0, 4, 0, 0x33, 0, 0, 0, 5, 0, 0x33, 0, 0, 1, true, 32},
      {"the wrap", 1, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, true, 32},
      {"phase without carry", 0, 0, 4, 0x40, 0x10, 0, 0, 0, 4, 0x40, 0x50, 0, 0, 1, false, 0},
      {"phase with carry", 0, 0, 4, 0x40, 0xF0, 0, 0, 0, 5, 0x40, 0x30, 0, 0, 1, true, 32},
      {"slowing on a masked counter", 0, 1, 4, 0x50, 0x00, 0, 0, 0x02, 4, 0x4F, 0x4F, 0, 0, 1, false, 0},
      {"no slowing where the mask hits", 0, 1, 4, 0x50, 0x00, 0, 0, 0x01, 4, 0x50, 0x50, 0, 0, 1, false, 0},
      {"the final speed starts the count", 0, 1, 4, 0x4D, 0xC0, 0, 0, 0x00, 5, 0x4C, 0x0C, 0x50, 0, 1, true, 32},
      {"counting down", 1, 1, 4, 0x4A, 0x00, 0x20, 0, 0x00, 4, 0x4A, 0x4A, 0x1F, 0, 1, false, 0},
      {"the first stop", 1, 1, 4, 0x4A, 0x00, 1, 0, 0x00, 4, 0x4A, 0x00, 1, 2, 1, false, 12},
      {"the second stop", 0, 1, 4, 0x4C, 0x00, 1, 2, 0x00, 4, 0x4C, 0x00, 1, 3, 2, false, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartState s = plain(0x30);
    s.x = c.wheel;
    put8(s, 0x1165, 1);
    put8(s, 0x1183, c.started);
    put8(s, 0x1166 + c.wheel, c.pos);
    put8(s, 0x1168 + c.wheel, c.speed);
    put8(s, 0x116A + c.wheel, c.phase);
    put8(s, 0x116E + c.wheel, c.count);
    put8(s, 0x1174, c.stopped);
    put8(s, 0x30, c.counter);
    put8(s, 0x0010, 0);
    put16(s, 0x0057, 0);
    put16(s, 0x7E4000, 0);
    const Outcome o = h().RunNative(CODE_10C917_M1X1, s);
    EXPECT_EQ(byte(o, 0x1166 + c.wheel), c.want_pos);
    EXPECT_EQ(byte(o, 0x1168 + c.wheel), c.want_speed);
    EXPECT_EQ(byte(o, 0x116A + c.wheel), c.want_phase);
    EXPECT_EQ(byte(o, 0x116E + c.wheel), c.want_count);
    EXPECT_EQ(byte(o, 0x1174), c.want_stopped);
    EXPECT_EQ(byte(o, 0x1165), c.want_state);
    EXPECT_EQ(word(o, 0x0057), c.stepped ? 1 : 0);
    EXPECT_EQ(word(o, 0x7E4000), c.queue);
    EXPECT_EQ(o.cpu.x, c.wheel);
    if (c.stepped) {
      const uint8_t prev = c.want_pos ? c.want_pos - 1 : 13;
      EXPECT_EQ(byte(o, 0x116C + c.wheel), prev);
      const unsigned k = (c.want_pos | (c.wheel ? 0x10 : 0)), kp = (prev | (c.wheel ? 0x10 : 0));
      EXPECT_EQ(word(o, 0x7E4002), 0x5800 + 2 * k) << "the highlighted symbol first";
      EXPECT_EQ(word(o, 0x7E4006), (0x0100 + 2 * k) | 0x2000);
      EXPECT_EQ(word(o, 0x7E400A), 0x5820 + 2 * k);
      EXPECT_EQ(word(o, 0x7E4012), 0x5800 + 2 * kp) << "then the plain one below it";
      EXPECT_EQ(word(o, 0x7E4016), (0x0100 + 2 * kp) | 0x0400);
      EXPECT_EQ(word(o, 0x7E4022), 0xFFFF);
    }
    if (c.queue == 12) {
      const uint16_t first = c.want_state == 2 ? 0x1A44 : 0x1A40;
      EXPECT_EQ(word(o, 0x7E4002), first);
      EXPECT_EQ(word(o, 0x7E400E), 0xFFFF);
    }
  }
  // The stopped wheels blink: both redrawn, wheel 1 first, plain on even
  // counters unless the sequence counter is 9.
  for (uint8_t step : {0, 9}) {
    StartState s = plain(0x30);
    put8(s, 0x1174, 2);
    s.mem.push_back({0x001166, {3, 7}});
    put8(s, 0x10DE, step);
    put8(s, 0x30, 0);
    put8(s, 0x0010, 0);
    put16(s, 0x7E4000, 0);
    const Outcome o = h().RunNative(CODE_10CC3A_M1X1, s);
    EXPECT_EQ(word(o, 0x7E4000), 32);
    EXPECT_EQ(word(o, 0x7E4002), 0x5800 + 2 * (7 | 0x10));
    EXPECT_EQ(word(o, 0x7E4012), 0x5800 + 2 * 3);
    EXPECT_EQ(word(o, 0x7E4006) & 0x2400, step == 9 ? 0x2000 : 0x0400);
    EXPECT_EQ(o.cpu.x, 0xFF);
  }
}

// State 1: the first A, B or Y starts the stopping; a wheel that stopped
// alone is skipped.
TEST_F(Bank10Bonus, StakeWheelState) {
  struct Case {
    uint8_t started, pressed_hi, stopped;
    bool runs0, runs1;
    uint8_t want_started, want_speed;
  } cases[] = {{0, 0x80, 0, true, true, 1, 0x50}, {1, 0x80, 0, true, true, 1, 0x00}, {0, 0x00, 1, false, true, 0, 0x00},
               {0, 0x00, 2, true, false, 0, 0x00}, {0, 0x00, 3, true, true, 0, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.started) << " stopped " << int(c.stopped));
    StartState s = plain(0x30);
    s.kind = 3;
    put8(s, 0x1165, 1);
    put8(s, 0x1183, c.started);
    put8(s, 0x38, c.pressed_hi);
    put8(s, 0x37, 0);
    s.mem.push_back({0x001166, {4, 4, 0, 0, 0xC0, 0xC0, 0, 0, 0, 0}});
    put8(s, 0x1174, c.stopped);
    put8(s, 0x30, 3);
    put8(s, 0x0010, 0);
    put16(s, 0x7E4800, 0x4802);
    put16(s, 0x7E4000, 0);
    const Outcome o = h().RunNative(CODE_10C4CB_M1X1, s);
    EXPECT_EQ(byte(o, 0x1183), c.want_started);
    EXPECT_EQ(byte(o, 0x1168), c.want_speed);
    EXPECT_EQ(byte(o, 0x1166), c.runs0 ? 5 : 4) << "speed 0 (or $50 with the phase) steps";
    EXPECT_EQ(byte(o, 0x1167), c.runs1 ? 5 : 4);
    EXPECT_EQ(word(o, 0x7E4800), 0x4802 + 36);
  }
}

// State 2: the reveal step works out the prize (sum or product by wheel 0,
// wheel 1's number) and draws it, then state 3 with the prize to pay; the
// offset compares the word at $1178 with it. With the step index out of
// the table the interpreter makes the call (here through its third word to
// an RTS), and the state goes on as the algorithm says: no payment.
TEST_F(Bank10Bonus, StakeReveal) {
  struct Case {
    const char* what;
    uint8_t step, timer, pos0, pos1, stake;
    uint16_t prize;
    uint8_t want_state, want_step, want_timer;
    uint16_t offset;
    bool flag;
    std::vector<int> digits;  // hundreds, tens, ones; -1 the template's tile
  } cases[] = {
      {"waiting", 0, 2, 0, 1, 12, 0x5555, 2, 0, 1, 0xFFFF, false, {}},
      {"sum", 0, 1, 0, 1, 12, 19, 3, 1, 0x40, 6, true, {-1, 1, 9}},
      {"sum, equal", 0, 1, 0, 2, 30, 30, 3, 1, 0x40, 0, false, {-1, 3, 0}},
      {"product", 0, 1, 1, 12, 20, 40, 3, 1, 0x40, 4, true, {-1, 4, 0}},
      {"product of 0", 0, 1, 1, 2, 20, 0, 3, 1, 0x40, 6, false, {-1, -1, 0}},
      {"a big product", 0, 1, 1, 13, 99, 19800, 3, 1, 0x40, 4, true, {}},
      {"sum, low byte only", 0, 1, 0, 13, 99, 43, 3, 1, 0x40, 6, false, {-1, 4, 3}},
      {"three digits ($0562 above 105)", 0, 1, 0, 1, 98, 105, 3, 1, 0x40, 6, true, {1, 0, 5}},
      {"step 1 does nothing", 1, 1, 0, 1, 12, 0x5555, 2, 2, 0x40, 0xFFFF, false, {}},
      {"step 2 through the interpreter", 2, 1, 0, 1, 12, 0x5555, 2, 3, 0x40, 0xFFFF, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartState s = plain(0x30);
    s.kind = 3;
    s.a = 0x0C00;
    put8(s, 0x1165, 2);
    put8(s, 0x117F, c.step);
    put8(s, 0x1180, c.timer);
    s.mem.push_back({0x001166, {c.pos0, c.pos1}});
    s.mem.push_back({0x001178, {c.stake, 0}});
    put16(s, 0x117C, 0x5555);
    put16(s, 0x1148, 0xAAAA);
    put16(s, 0x10F0, 0xFFFF);
    put16(s, 0x10E0, 0x1234);
    put8(s, 0x4D, 0);
    put16(s, 0x0057, 0);
    put16(s, 0x7E4000, 0);
    put8(s, 0x001800, 0x60);  // the RTS the third word of the steps' table leads to
    Options opt = b00test::options_for(info(CODE_10C4CB_M1X1));
    for (RecompBody body : {bank_10_C5AF_M1X1, CODE_10C624_M1X1}) {
      const BodyInfo& b = info(body);
      b00test::take_handovers(opt, b.handovers, b.handover_count);
    }
    // (The step out of the table returns past the steps' caller, which the
    // reference's hand-over at the call does not follow: that case is
    // checked for its effects only.)
    if (c.step < 2) {
      EXPECT_TRUE(h().Compare(CODE_10C4CB_M1X1, 0x10C4CB, s, opt));
    }
    const Outcome o = h().RunNative(CODE_10C4CB_M1X1, s);
    const bool paid = c.want_state == 3;
    EXPECT_EQ(byte(o, 0x1165), c.want_state);
    EXPECT_EQ(byte(o, 0x117F), c.want_step);
    EXPECT_EQ(byte(o, 0x1180), c.want_timer);
    EXPECT_EQ(word(o, 0x117C), c.prize);
    EXPECT_EQ(word(o, 0x1148), paid ? c.prize : 0xAAAA);
    EXPECT_EQ(word(o, 0x10E0), paid ? 0x0040 : 0x1234);
    EXPECT_EQ(word(o, 0x10F0), c.offset);
    EXPECT_EQ(byte(o, 0x4D), c.flag ? 5 : 0);
    EXPECT_EQ(word(o, 0x0057), paid && c.prize == 0 ? 1 : 0);
    EXPECT_EQ(o.cpu.s, s.s);
    if (!c.digits.empty()) {
      EXPECT_EQ(word(o, 0x7E4000), 28);
      for (int d = 0; d < 3; d++) {
        const int v = c.digits[size_t(d)];
        EXPECT_EQ(word(o, 0x7E4006 + 2 * d), v < 0 ? 0x0C7D : (0x0140 + 2 * v) | 0x0C00) << "upper " << d;
        EXPECT_EQ(word(o, 0x7E4014 + 2 * d), v < 0 ? 0x0C7E : (0x0150 + 2 * v) | 0x0C00) << "lower " << d;
      }
    }
  }
}

// State 3 pays through the count-up; a state above 3 hands the jump to the
// interpreter.
TEST_F(Bank10Bonus, StakePaymentState) {
  StartState s = plain(0x30);
  s.kind = 3;
  put8(s, 0x1165, 3);
  put16(s, 0x10E0, 5);
  const Outcome o = h().RunNative(CODE_10C4CB_M1X1, s);
  EXPECT_EQ(word(o, 0x10E0), 4) << "one call of the count-up";
  EXPECT_EQ(o.cpu.mf, 1);
  EXPECT_EQ(o.cpu.s, s.s);
}

// The stake's range, the decimal digits and the stake's display.
TEST_F(Bank10Bonus, StakeArithmetic) {
  struct Move {
    uint16_t limit;
    uint8_t stake, pad, want;
  } moves[] = {{99, 5, 0x08, 6},   {150, 99, 0x08, 1}, {150, 1, 0x04, 99}, {5, 5, 0x08, 1},
               {5, 1, 0x04, 5},    {0, 1, 0x04, 0},    {0, 0, 0x08, 1},    {99, 50, 0x04, 49}};
  for (const Move& m : moves) {
    StartState s = plain(0x30);
    put16(s, 0x1176, m.limit);
    put8(s, 0x1178, m.stake);
    put8(s, 0x0F, m.pad);
    const Outcome o = h().RunNative(CODE_10C8CE_M1X1, s);
    EXPECT_EQ(byte(o, 0x1178), m.want) << m.limit << " " << int(m.stake) << " " << int(m.pad);
  }
  struct Number {
    uint16_t v;
    uint8_t hundreds, tens, ones;
  } numbers[] = {{0, 0, 0, 0}, {255, 2, 5, 5}, {256, 2, 5, 6}, {1000, 10, 0, 0}, {25599, 255, 9, 9}, {99, 0, 9, 9}};
  for (const Number& n : numbers) {
    StartState s = plain(0x30);
    put16(s, 0x0E, n.v);
    const Outcome o = h().RunNative(CODE_10CD09_M1X1, s);
    EXPECT_EQ(byte(o, 0x117B), n.hundreds) << n.v;
    EXPECT_EQ(byte(o, 0x117A), n.tens) << n.v;
    EXPECT_EQ(byte(o, 0x1179), n.ones) << n.v;
    EXPECT_EQ(o.cpu.a & 0xFF, n.ones);
  }
  for (uint8_t stake : {7, 40}) {
    StartState s = plain(0x30);
    put8(s, 0x1178, stake);
    put16(s, 0x7E4000, 4);
    const Outcome o = h().RunNative(CODE_10CC80_M1X1, s);
    const uint32_t b = 0x7E4006;
    const unsigned tens = stake / 10, ones = stake % 10;
    EXPECT_EQ(word(o, 0x7E4000), 4 + 16);
    EXPECT_EQ(word(o, b), 0x1A80);
    EXPECT_EQ(word(o, b + 4), tens ? (0x0140 + 2 * tens) | 0x0C00 : 0x0C7D);
    EXPECT_EQ(word(o, b + 6), (0x0140 + 2 * ones) | 0x0C00);
    EXPECT_EQ(word(o, b + 12), tens ? (0x0150 + 2 * tens) | 0x0C00 : 0x0C7E);
    EXPECT_EQ(word(o, b + 14), (0x0150 + 2 * ones) | 0x0C00);
    EXPECT_EQ(word(o, b + 16), 0xFFFF);
  }
}


// ---- entry functions ----

// An entry function runs the body for the widths held, else the
// interpreter: the same effects either way, S back where the return leaves it.
TEST_F(Bank10Bonus, EntryFunctionsByWidths) {
  struct Case {
    RecompBody entry;
    uint8_t p;
    uint32_t addr;
    uint8_t want;
  } cases[] = {{CODE_109C80, 0x30, 0x000357, 0x77}, {CODE_109C80, 0x10, 0x000357, 0x77}, {CODE_109C80, 0x00, 0x000357, 0x77},
               {CODE_10B9F8, 0x00, 0x0010E0, 0x04}, {CODE_10B9F8, 0x30, 0x0010E0, 0x04}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.addr << " p " << int(c.p));
    StartState s = plain(c.p);
    s.a = 0x0077;
    s.mem.push_back({0x000357, std::vector<uint8_t>(27, 0)});
    put16(s, 0x10E0, 5);
    h().Prepare(s);
    EXPECT_EQ(c.entry(&g_cpu), 0);
    EXPECT_EQ(g_cpu.s, s.s);
    EXPECT_EQ(cpu_read8(&g_cpu, uint8_t(c.addr >> 16), uint16_t(c.addr)), c.want);
  }
}

}  // namespace
