// The bank-02 sprite routines against the rules they implement: ambient
// puffs, the item launch, the star transformation, the egg-list effects and
// the defeat set-up. Each case fills the memory a routine may touch with a
// sentinel, runs the native body and checks every byte. The test image's
// stand-in callees leave their traces: the ambient spawn zeroes its entry's
// words, marks it busy ($6EC0,Y = 1) and stores the type in $7320,Y; the
// sprite spawns store state and ID; the egg-list removal clears the egg's
// link and kind words and moves the later entries down; the four-puff routine
// notes its point at $0F50; the release's property rewrite and slot 0's step
// advance do what the player and kind code does.
#include <gtest/gtest.h>

#include <vector>

#include "game/bank02.h"
#include "runtime/bus/cpu_bus.h"
#include "game/check/harness.h"
#include "tests/game/sentinel.h"
#include "tests/game/harness_suite.h"

namespace {

using b00test::Harness;
using b00test::Outcome;
using b00test::StartState;
using sentinel::kWord;
using sentinel::Words;

class Bank02 : public HarnessSuite<Bank02> {
 protected:
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank02_rows(&n);
    ASSERT_TRUE(h().Load("bank02_sprites", rows, n));
  }
};

// Sprite code: 16-bit A, 8-bit index, the sprite direct page, DB = $02.
StartState sprite_state(uint16_t x, const Words& in, uint8_t kind = 3) {
  StartState s;
  s.p = 0x10;
  s.kind = kind;
  s.dp = 0x7960;
  s.db = 0x02;
  s.x = x;
  s.y = 0x77;
  s.a = 0x1357;
  s.caller = 0x02F000;
  sentinel::fill(s, in);
  return s;
}

// The words of ambient entry e after the stand-in spawn of `type`, then the
// routine's own stores.
void ambient(Words& w, uint16_t e, uint16_t type, uint16_t x, uint16_t y, uint16_t e4c, uint16_t e4e, uint16_t e782) {
  w[0x006EC0u + e] = 0x0001;
  w[0x007320u + e] = type;
  w[0x0070A0u + e] = 0;
  w[0x007140u + e] = 0;
  w[0x0070A2u + e] = x;
  w[0x007142u + e] = y;
  w[0x007E4Cu + e] = e4c;
  w[0x007E4Eu + e] = e4e;
  w[0x007782u + e] = e782;
}

TEST_F(Bank02, AmbientPuffsAndItemLaunch) {
  enum Kind { kPuff, kPuffMore, kBurst, kLaunch };
  struct Case {
    Kind kind;
    const char* what;
    uint16_t free_entry;  // $FF: all 16 busy
    uint16_t rotor;       // $7E4A
  } const cases[] = {
      {kPuff, "first free entry from the top", 0x24, 0},
      {kPuff, "all busy: the rotating index steps down", 0xFF, 0x20},
      {kPuffMore, "all busy, index 0 wraps to $3C", 0xFF, 0x00},
      {kBurst, "entry 0 free", 0x00, 0},
      {kBurst, "all busy", 0xFF, 0x3C},
      {kLaunch, "launch", 0x3C, 0},
      {kLaunch, "launch, all busy", 0xFF, 0x04},
  };
  const RecompBody bodies[] = {CODE_02808C_M0X1, CODE_0280AC_M0X1, CODE_02A4F4_M0X1, CODE_029AC6_M0X1};
  const uint16_t x = 0x2C, sx = 0x7FF0, sy = 0x0010, px = 0x1234, py = 0x0018;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Words in;
    for (uint16_t e = 0; e < 0x40; e += 4) in[0x006EC0u + e] = e == c.free_entry ? 0 : kWord;
    in[0x007E4A] = c.rotor;
    in[0x0070E2u + x] = sx;
    in[0x007182u + x] = sy;
    in[0x00608C] = px;
    in[0x006090] = py;
    Outcome out = h().RunNative(bodies[c.kind], sprite_state(x, in));
    Words want = in;
    uint16_t e = c.free_entry;
    if (e == 0xFF) {
      e = c.rotor ? uint16_t(c.rotor - 4) : 0x3C;
      want[0x007E4A] = e;
    }
    uint16_t ax = sx, ay = sy;
    if (c.kind == kLaunch) {
      ax = px;
      ay = uint16_t(py - 0x20);  // 32 pixels above the player, below zero
      want[0x0070E2u + x] = ax;
      want[0x007182u + x] = ay;
      want[0x007222u + x] = 0xFD00;
      want[0x007542u + x] = 0x0000;
    }
    if (c.kind == kBurst)
      ambient(want, e, 0x01CD, ax, ay, 0x000B, 0x000B, 0x0004);
    else
      ambient(want, e, 0x01D4, ax, ay, 0x000B, c.kind == kPuff ? 0 : 0x0001, 0x0006);
    sentinel::expect(want);
    EXPECT_EQ(out.cpu.y, e);
    EXPECT_EQ(out.cpu.x, x);
    EXPECT_EQ(out.cpu.a, c.kind == kPuff ? ay : c.kind == kBurst ? 0x0004 : 0x0001);
    EXPECT_EQ(out.cpu.s, 0x01F0);
  }
}

TEST_F(Bank02, StarTransformation) {
  // One slot per line: state, second property word, ID, contact word $7D38;
  // whether it turns (with the player holding nothing).
  struct Slot {
    uint16_t state, prop, id, contact;
    bool turns;
    bool held_matters;  // state $0008: turns only while $6162 = 0
  } const slots[24] = {
      {0x0010, 0x0000, 0x0001, 0, true, false},   // slot 0 is walked too
      {0x0000, 0x0000, 0x0001, 0, false, false},  // free
      {0x0002, 0x0000, 0x0001, 0, false, false},  // init
      {0x0006, 0x0000, 0x0001, 0, false, false},  // already a star
      {0x0008, 0x0000, 0x0001, 0, true, true},
      {0x000C, 0x0000, 0x0001, 0, false, false},
      {0x000E, 0x0000, 0x0001, 0, true, false},
      {0x0010, 0x2000, 0x0001, 0, false, false},  // protected
      {0x0010, 0x4000, 0x00CD, 0, true, false},   // protected but exempt
      {0x0010, 0x6000, 0x00CE, 0, true, false},
      {0x0010, 0x2000, 0x0026, 0, true, false},
      {0x0010, 0x2000, 0x0026, 1, false, false},  // $0026 with a contact type
      {0x0010, 0x2000, 0x014D, 0, false, false},  // no alias: $014D is not $00CD
      {0x0010, 0x9FFF, 0x0001, 0, true, false},   // bits 13-14 clear
      {0x8000, 0x0000, 0x0001, 0, true, false},
      {0x0008, 0x4000, 0x00CE, 0, true, true},
      {0x0007, 0x0000, 0x00CD, 0, false, false},
      {0x0009, 0x0000, 0x0001, 0, false, false},
      {0x0010, 0x0000, 0x0001, 5, true, false},
      {0x0000, 0x0000, 0x00CD, 0, false, false},
      {0x0010, 0x0000, 0x0001, 0, true, false},
      {0x0010, 0x6000, 0x0027, 0, false, false},
      {0x0010, 0x0000, 0x0001, 0, true, false},
      {0x0010, 0x0000, 0x0001, 0, true, false},   // slot 23
  };
  struct Case {
    RecompBody body;
    const char* what;
    uint16_t a, word, held, tied;
  } const cases[] = {
      {transform_enemies_stars_M0X1, "first entry: $01A2, tied sprite turned", 0x1111, 0x01A2, 0, 0x0018},
      {bank_02_94B7_M0X1, "second entry: A, holding something", 0xFFFF, 0xFFFF, 0x0100, 0x0018},
      {bank_02_94B7_M0X1, "tied sprite kept", 0x0042, 0x0042, 0, 0x001C},
      {bank_02_94B7_M0X1, "tied byte compared alone", 0x0042, 0x0042, 0, 0xFF18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Words in;
    for (uint16_t k = 0; k < 24; k++) {
      const Slot& sl = slots[k];
      in[0x006F00u + 4 * k] = sl.state;
      in[0x006FA2u + 4 * k] = sl.prop;
      in[0x007360u + 4 * k] = sl.id;
      in[0x007D38u + 4 * k] = sl.contact;
    }
    in[0x006162] = c.held;
    in[0x0061B6] = c.tied;
    StartState s = sprite_state(0x44, in);
    s.a = c.a;
    Outcome out = h().RunNative(c.body, s);
    Words want = in;
    want[0x00796E] = c.word;
    for (uint16_t k = 0; k < 24; k++) {
      const Slot& sl = slots[k];
      if (!sl.turns || (sl.held_matters && c.held)) continue;
      want[0x006F00u + 4 * k] = 0x0006;
      want[0x000B91u + 4 * k] = c.word;
      if ((c.tied & 0xFF) == 4 * k) want[0x0061B6] = 0;
    }
    sentinel::expect(want);
    EXPECT_EQ(out.cpu.y, 0xFC);
    EXPECT_EQ(out.cpu.x, 0x44);
  }
}

TEST_F(Bank02, EggListEffects) {
  // Eggs by list entry: slot offset and ID. Handled last entry first.
  struct Egg {
    uint16_t slot, id, x, y;
  } const eggs[] = {
      {0x18, 0x0022, 0x0100, 0x0200},  // four ambient sprites, then the change (XOR 6)
      {0x1C, 0x0023, 0x0110, 0x0210},  // stays
      {0x20, 0x0027, 0x0120, 0x0220},  // puff, then the change (XOR 0)
      {0x24, 0x0028, 0x0130, 0x0230},  // out of the list, thrown up
      {0x28, 0x002A, 0x0140, 0x0008},  // stacked $0115 sprites (two slots free), puff, change
      {0x2C, 0x00A7, 0x0150, 0x0250},  // aliases $0027
      {0x30, 0x002C, 0x0160, 0x0260},  // index $14: no handler
      {0x34, 0x0021, 0x0170, 0x0270},  // index $FE: no handler
  };
  const int n = 8;
  Words in;
  for (uint16_t y = 0x18; y < 0x60; y += 4) in[0x006F00u + y] = kWord;
  in[0x006F5C] = in[0x006F58] = 0;  // two free slots for the stacked sprites
  in[0x006F08] = 0x0010;            // a sprite the star transformation turns
  in[0x006FA2 + 0x08] = 0x0000;
  in[0x0061B6] = 0x0008;
  in[0x006162] = 0x0001;  // the release clears it before the transformation
  in[0x007E4A] = 0x0008;  // every ambient entry busy: entries 4, 0 and $3C follow
  in[0x007DF6] = 2 * n;
  std::vector<uint16_t> list(16, 0);
  for (int k = 0; k < n; k++) {
    const Egg& e = eggs[k];
    list[k] = e.slot;
    in[0x007360u + e.slot] = e.id;
    in[0x0079D8u + e.slot] = uint16_t(0xA500 | (k + 1));
    in[0x0070E2u + e.slot] = e.x;
    in[0x007182u + e.slot] = e.y;
  }
  for (int k = 0; k < 16; k++) in[0x007DF8u + 2 * k] = list[k];
  in[0x007972] = 0xA53C;
  Outcome out = h().RunNative(CODE_02A982_M0X1, sprite_state(0x3C, in));

  Words want = in;
  unsigned count = 2 * n;
  auto remove = [&](uint16_t slot) {  // the stand-in removal, entry by entry
    unsigned y = 0;
    while (list[y / 2] != slot) y += 2;
    do {
      list[y / 2] = list[y / 2 + 1];
      y += 2;
    } while (y < count);
    count -= 2;
    for (uint32_t t : {0x79D8u, 0x7978u, 0x79D6u, 0x7A36u, 0x7A38u}) want[t + slot] = 0;
  };
  auto change = [&](const Egg& e, uint16_t x_or) {
    remove(e.slot);
    want[0x007360u + e.slot] = 0x0115;
    want[0x007042u + e.slot] = uint16_t(kWord ^ x_or);
    for (uint32_t t : {0x7A96u, 0x7A98u, 0x7AF6u, 0x79D8u}) want[t + e.slot] = 0x0030;
    want[0x007222u + e.slot] = 0xFE80;
    want[0x007542u + e.slot] = 0x0008;
    want[0x006FA2u + e.slot] = kWord & 0xFFE0;
  };
  uint16_t rotor = 0x08;
  auto puff = [&](const Egg& e) {
    rotor = rotor ? uint16_t(rotor - 4) : 0x3C;
    ambient(want, rotor, 0x01CD, e.x, e.y, 0x000B, 0x000B, 0x0004);
  };
  // Entry 8 ($0021) and 7 ($002C): nothing. Entry 6 ($00A7):
  puff(eggs[5]);
  change(eggs[5], 0);
  // Entry 5 ($002A): two stacked sprites, then the egg.
  for (uint16_t slot : {0x5C, 0x58}) {
    const uint16_t k = slot == 0x5C ? 1 : 2;
    want[0x006F00u + slot] = 0x0010;
    want[0x007360u + slot] = 0x0115;
    want[0x0070E2u + slot] = eggs[4].x;
    want[0x007182u + slot] = uint16_t(eggs[4].y - 0x10 * k);  // past zero
    for (uint32_t t : {0x7A96u, 0x7A98u, 0x7AF6u, 0x79D8u}) want[t + slot] = 0x0030;
    want[0x007222u + slot] = 0xFE80;
    want[0x007542u + slot] = 0x0008;
    want[0x006FA2u + slot] = kWord & 0xFFE0;
  }
  want[0x007960] = uint16_t(eggs[4].y - 0x20);
  want[0x007962] = 0x0001;  // one more was asked for
  puff(eggs[4]);
  change(eggs[4], 0);
  remove(eggs[3].slot);  // entry 4 ($0028)
  want[0x007222u + eggs[3].slot] = 0xFB00;
  puff(eggs[2]);  // entry 3 ($0027)
  change(eggs[2], 0);
  // Entry 1 ($0022): the four-puff routine gets x, y and $7042 first.
  want[0x000000] = eggs[0].x;
  want[0x000002] = eggs[0].y;
  want[0x000004] = kWord;
  want[0x000F50] = eggs[0].x;
  want[0x000F52] = eggs[0].y;
  want[0x000F54] = kWord;
  change(eggs[0], 0x0006);
  want[0x007E4A] = rotor;
  for (int k = 0; k < 16; k++) want[0x007DF8u + 2 * k] = list[k];
  want[0x007DF6] = uint16_t(count);
  EXPECT_EQ(count, 6u) << "the eggs without a handler stay listed";
  want[0x00004D] = 0x00F0;
  want[0x000B59] = kWord + 1;
  want[0x000B7B] = kWord + 1;
  want[0x0060D4] = 0;
  want[0x006162] = 0;
  // The star transformation with $FFFF: slot 2 turns, the tied word cleared.
  want[0x006F08] = 0x0006;
  want[0x000B91 + 0x08] = 0xFFFF;
  want[0x0061B6] = 0;
  want[0x00796E] = 0xFFFF;
  sentinel::expect(want);
  EXPECT_EQ(out.cpu.x, 0x3C);
  EXPECT_EQ(out.cpu.y, 0xFC);
  EXPECT_EQ(out.cpu.s, 0x01F0);
}

TEST_F(Bank02, DefeatSetUp) {
  struct Case {
    const char* what;
    uint8_t link;
    uint16_t step;  // slot 0's step word
  } const cases[] = {
      {"no link: $79D8 kept", 0x00, 9},
      {"slot 0, step 9", 0x01, 9},
      {"slot 0, step 8", 0x01, 8},
      {"slot 1", 0x05, 9},
      {"slot 23", 0x5D, 9},
  };
  const uint16_t x = 0x30, sx = 0x4567, sy = 0xFFFA;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Words in;
    in[0x0079D8u + x] = uint16_t(0x3300 | c.link);
    in[0x0070E2u + x] = sx;
    in[0x007182u + x] = sy;
    in[0x0079D6] = c.step;
    in[0x007972] = 0xA500 | x;
    Outcome out = h().RunNative(CODE_02B2BB_M0X1, sprite_state(x, in));
    Words want = in;
    want[0x006FA2u + x] = (kWord & 0xFFE0) | 0x0018;
    want[0x007542u + x] = 0x0040;
    want[0x0075E2u + x] = 0x0400;
    want[0x007040u + x] = kWord | 0x0004;
    want[0x007042u + x] = kWord | 0x0008;
    want[0x0074A0u + x] = 0xA5FF;  // the low byte only
    want[0x0074A2u + x] = 0x0004;
    want[0x007900u + x] = 0x000C;  // $0002 first, then $000C
    want[0x007A38u + x] = 0x0010;
    want[0x007978u + x] = 0;
    want[0x007AF8u + x] = 0;
    want[0x0079D6u + x] = 0;
    if (c.link) want[0x0079D8u + x] = 0;
    if (c.link == 1) {
      want[0x007978] = 0;  // slot 0's step advance
      if (c.step == 9) want[0x0079D6] = 0x000B;
      want[0x0070E2] = sx;
      want[0x007182] = sy;
      want[0x007220] = 0x0000;
      want[0x007222] = 0xFE80;
    } else if (c.link) {
      const uint16_t y = c.link - 1;
      want[0x0070E2u + y] = sx;
      want[0x007182u + y] = uint16_t(sy + 0x000A);  // wraps
      want[0x007978u + y] = 0;
      want[0x006FA0u + y] = (kWord & 0xF9FF) | 0x0220;
      want[0x006FA2u + y] = kWord | 0x0001;
      want[0x007040u + y] = kWord | 0x0004;
      want[0x0074A2u + y] = 0x0005;
      want[0x007042u + y] = (kWord & 0x00CF) | 0x0020;
      want[0x007542u + y] = 0x0040;
      want[0x007220u + y] = 0xFF00;
      want[0x007222u + y] = 0xFC00;
    }
    sentinel::expect(want);
    EXPECT_EQ(out.cpu.a, 0x0040);
    EXPECT_EQ(out.cpu.x, x);
    EXPECT_EQ(out.cpu.s, 0x01F0);
  }
  // The link step alone with no link: nothing changes, Y = 0, A kept.
  Words in;
  in[0x0079D8 + 0x10] = 0x3300;
  StartState s = sprite_state(0x10, in, 2);
  Outcome out = h().RunNative(CODE_02B657_M0X1, s);
  sentinel::expect(in);
  EXPECT_EQ(out.cpu.y, 0);
  EXPECT_EQ(out.cpu.a, 0x1357);
}

}  // namespace
