// Bank-03 services from $03:9F91: every body against the interpreter
// running the same 65816 code with clocks from many seeded states, and what
// each routine family is stated to do.
#include <gtest/gtest.h>

#include <string>

#include "game/bank03.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "tests/game/harness_suite.h"

namespace {

using b00test::Harness;
using b00test::Options;
using b00test::Outcome;
using b00test::put16;
using b00test::StartState;

constexpr uint8_t kM0X1 = 0x10;

class Bank03Share2 : public HarnessSuite<Bank03Share2> {
 protected:
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank03_rows(&n);
    ASSERT_TRUE(h().Load("bank03_share2", rows, n));
    h().SetBounds(1000, 2000000);
  }
};

uint16_t word(const Outcome& o, uint16_t addr) {
  if (addr >= 0x6000) return uint16_t(o.sram[addr - 0x6000] | (o.sram[addr - 0x5FFF] << 8));
  return uint16_t(o.wram[addr] | (o.wram[addr + 1] << 8));
}

// The defeat of a sprite of ID 0 (no sprite of ID $0107 current) ends with
// its spawn-list byte $FF; entered above $03:B288 it also stops the sprite.
bool defeated(const Outcome& o, uint16_t slot) { return o.sram[0x74A0 + slot - 0x6000] == 0xFF; }
bool stopped(const Outcome& o, uint16_t slot) { return word(o, uint16_t(0x6F00 + slot)) == 0x000C; }

// A sprite's routine calling with X = its slot; D = $7960, so dp $12 is the
// current-sprite byte $7972.
StartState sprite_call(uint16_t slot, uint8_t current) {
  StartState s;
  s.p = kM0X1;
  s.kind = 3;
  s.dp = 0x7960;
  s.x = slot;
  s.mem.push_back({0x7972, {current}});
  return s;
}

TEST_F(Bank03Share2, BodiesMatchTheInterpreterFromManyStates) {
  size_t n = 0;
  const BodyInfo* bodies = bank03_bodies(&n);
  for (size_t i = 0; i < n; i++) {
    const BodyInfo& b = bodies[i];
    const auto it = b00test::fixtures().find(b.label);
    ASSERT_NE(it, b00test::fixtures().end()) << b.label;
    if (std::string(it->second.image) != "bank03_share2") continue;
    const Options opt = b00test::options_for(b);
    const b00test::Fixture& f = it->second;
    for (unsigned seed = 0; seed < 48; seed++) {
      const StartState s = b00test::start_for(b, f, seed);
      EXPECT_TRUE(f.outer ? h().Compare(f.outer, f.outer_pc, s, b00test::outer_options(opt)) : h().Compare(b.body, b.pc, s, opt))
          << b.name << " " << seed;
    }
  }
}

// The player-hit response: which reaction runs (told by the immunity it
// leaves; state 0 also drops the held sprite, a stand-in counting at $0F56),
// the sound and the words written, and the exits.
TEST_F(Bank03Share2, PlayerHitResponse) {
  struct Case {
    const char* what;
    uint16_t e04;
    uint8_t current;
    uint16_t d6, ae, da, ac, b2;
    uint8_t mode;
    bool hit, defeat;
  } cases[] = {
      {"mode 6 reaction", 0, 0x18, 0, 0, 0, 0, 0x0040, 6, true, false},
      {"defeat state, no current sprite", 1, 0x00, 0, 0, 0, 0, 0x0040, 6, false, false},
      {"defeat state wins over the timer", 1, 0x18, 5, 0, 0, 0, 0x0040, 6, false, true},
      {"timer in its last frame", 0, 0x18, 1, 0, 0, 0, 0x0040, 6, false, false},
      {"spike death", 0, 0x18, 0, 2, 0, 0, 0x0040, 6, false, false},
      {"protection word", 0, 0x18, 0, 0, 0x80, 0, 0x0040, 6, false, false},
      {"player state 2", 0, 0x18, 0, 0, 0, 2, 0x0040, 6, true, false},
      {"player state 3", 0, 0x18, 0, 0, 0, 3, 0x0040, 6, false, false},
      {"height -16", 0, 0x18, 0, 0, 0, 0, 0xFFF0, 6, true, false},
      {"height -17", 0, 0x18, 0, 0, 0, 0, 0xFFEF, 6, false, false},
      {"height $D8", 0, 0x18, 0, 0, 0, 0, 0x00D8, 6, true, false},
      {"height $D9", 0, 0x18, 0, 0, 0, 0, 0x00D9, 6, false, false},
      {"mode 10 does nothing", 0, 0x18, 0, 0, 0, 0, 0x0040, 10, true, false},
      {"mode 0 releases, then as 18", 0, 0x18, 0, 0, 0, 0, 0x0040, 0, true, false},
      {"mode 18", 0, 0x18, 0, 0, 0, 0, 0x0040, 18, true, false},
  };
  for (const Case& c : cases) {
    StartState s = sprite_call(0x44, c.current);
    put16(s, 0x7E04, c.e04);
    put16(s, 0x61D6, c.d6);
    put16(s, 0x61AE, c.ae);
    put16(s, 0x10DA, c.da);
    put16(s, 0x60AC, c.ac);
    put16(s, 0x60B2, c.b2);
    s.mem.push_back({0x60AE, {c.mode}});
    put16(s, 0x607A, 0x7777);
    put16(s, 0x60D4, 0x7777);
    const Outcome o = h().RunNative(player_hit_sprite_M0X1, s);
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(o.cpu.s, s.s) << c.what;
    EXPECT_EQ(word(o, 0x0F32), c.hit ? 1 : 0) << c.what << ": sound calls";
    EXPECT_EQ(defeated(o, 0x44) && stopped(o, 0x44), c.defeat) << c.what << ": defeat";
    EXPECT_EQ(word(o, 0x607A), c.hit ? 0x0017 : 0x7777) << c.what;
    EXPECT_EQ(word(o, 0x60D4), c.hit ? 0 : 0x7777) << c.what;
    const uint16_t immunity = !c.hit || c.mode == 10 ? c.d6 : c.mode == 6 ? 0x0068 : 0x0080;
    EXPECT_EQ(word(o, 0x61D6), immunity) << c.what << ": reaction";
    EXPECT_EQ(word(o, 0x0F56), c.hit && c.mode == 0 ? 1 : 0) << c.what << ": held sprite dropped";
    EXPECT_EQ(o.cpu.x, c.hit || c.defeat ? c.current : 0x44) << c.what << ": X";
    if (c.defeat) { EXPECT_FALSE(o.cpu.c) << c.what; }
  }
}

// A mode index the table does not list calls the word the ROM holds there
// (here the two words after the table, two of the reactions), as the game
// does; the interpreter does the same.
TEST_F(Bank03Share2, UnlistedModeIndexCallsTheRomWord) {
  StartState s = sprite_call(0x44, 0x18);
  s.mem.push_back({0x60AE, {20}});
  for (uint8_t k : {20, 22}) {
    s.mem.back() = {0x60AE, {k}};
    EXPECT_TRUE(h().Compare(player_hit_sprite_M0X1, 0x03A858, s, Options())) << int(k);
  }
}

// The contact effect: the point (at the sprite, or the midpoint halved with
// bit 15 kept), the cool-down of the midpoint form, sound $1C, one ambient
// sprite set up at the point, and the defeat first for the wrapper.
TEST_F(Bank03Share2, ContactEffect) {
  struct Case {
    const char* what;
    RecompBody body;
    uint16_t sx, sy, px, py, cool;
    uint16_t x0, y0, cool_after;
    bool fires, defeat;
  } cases[] = {
      {"at the sprite, cool-down ignored", CODE_03B50B_M0X1, 0x0100, 0x0050, 0x0120, 0x0070, 5,
       0x0108, 0x0058, 5, true, false},
      {"midpoint, ready", CODE_03B523_M0X1, 0x0100, 0x0050, 0x0120, 0x0070, 0, 0x0118, 0x0062, 0x10, true, false},
      {"midpoint, cooling down", CODE_03B523_M0X1, 0x0100, 0x0050, 0x0120, 0x0070, 1, 0x0118, 0x0062, 1, false,
       false},
      {"midpoint of a sum past $8000 keeps bit 15", CODE_03B523_M0X1, 0x8000, 0x0000, 0x1000, 0xFFFE, 0, 0xC808,
       0x0001, 0x10, true, false},
      {"defeat, then the midpoint effect", CODE_03B51F_M0X1, 0x0100, 0x0050, 0x0120, 0x0070, 0, 0x0118, 0x0062,
       0x10, true, true},
  };
  for (const Case& c : cases) {
    StartState s = sprite_call(0x18, 0x18);
    put16(s, 0x70E2 + 0x18, c.sx);
    put16(s, 0x7182 + 0x18, c.sy);
    put16(s, 0x608C, c.px);
    put16(s, 0x6090, c.py);
    put16(s, 0x0CCE, c.cool);
    s.mem.push_back({0x0F38, {0x24}});
    const Outcome o = h().RunNative(c.body, s);
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(o.cpu.s, s.s) << c.what;
    EXPECT_EQ(word(o, 0x7960), c.x0) << c.what << ": point x";
    EXPECT_EQ(word(o, 0x7962), c.y0) << c.what << ": point y";
    EXPECT_EQ(word(o, 0x0CCE), c.cool_after) << c.what << ": cool-down";
    EXPECT_EQ(defeated(o, 0x18) && stopped(o, 0x18), c.defeat) << c.what << ": defeat";
    EXPECT_EQ(word(o, 0x0F32), c.fires ? 1 : 0) << c.what << ": sound calls";
    EXPECT_EQ(word(o, 0x61F2), c.fires ? 0x0040 : 0) << c.what << ": player timer";
    EXPECT_EQ(word(o, 0x0F3A), c.fires ? 1 : 0) << c.what << ": ambient spawns";
    if (!c.fires) continue;
    EXPECT_EQ(word(o, 0x0F30), 0x001C) << c.what << ": sound";
    EXPECT_EQ(o.cpu.a, 0x0007) << c.what;
    EXPECT_EQ(o.cpu.y, 0x24) << c.what << ": Y = the ambient slot";
    const uint16_t want[][2] = {{0x70A2, c.x0}, {0x7142, c.y0}, {0x7782, 4}, {0x73C2, 7}, {0x7E4C, 7}};
    for (const auto& w : want) EXPECT_EQ(word(o, uint16_t(w[0] + 0x24)), w[1]) << c.what << " $" << std::hex << w[0];
  }
}

// Finishing a sprite off: sound $A1, the $01F2 puff at the sprite, the
// defeat's third entry, then the removal.
TEST_F(Bank03Share2, FinishOff) {
  StartState s = sprite_call(0x18, 0x18);
  put16(s, 0x70E2 + 0x18, 0x1234);
  put16(s, 0x7182 + 0x18, 0x0567);
  s.mem.push_back({0x0F38, {0x08}});
  const Outcome o = h().RunNative(CODE_03B595_M0X1, s);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.cpu.s, s.s);
  EXPECT_EQ(word(o, 0x0F30), 0x00A1);
  EXPECT_EQ(word(o, 0x0F3A), 1);
  EXPECT_EQ(word(o, 0x70A2 + 8), 0x1234);
  EXPECT_EQ(word(o, 0x7142 + 8), 0x0567);
  EXPECT_EQ(word(o, 0x73C2 + 8), 0x000B);
  EXPECT_EQ(word(o, 0x7782 + 8), 0x0004);
  EXPECT_TRUE(defeated(o, 0x18) && !stopped(o, 0x18)) << "defeat's third entry";
  EXPECT_EQ(word(o, 0x0F46), 1) << "removal";
}

// The motion step over several frames, both axes alike: the speed swings
// around its target one step at a time, the fraction carries into the
// pixels, the movement word shows each frame's whole-pixel move.
TEST_F(Bank03Share2, MotionStepOverFrames) {
  struct Frame {
    uint16_t speed;
    uint8_t frac;
    int16_t move;
  };
  struct Case {
    const char* what;
    uint16_t speed, target, step;
    Frame frames[4];
  } cases[] = {
      {"at rest, step $40", 0x0000, 0x0000, 0x0040, {{0x0040, 0x40, 0}, {0x0000, 0x40, 0}, {0x0040, 0x80, 0}, {0x0000, 0x80, 0}}},
      {"1.5 px", 0x0180, 0x0180, 0, {{0x0180, 0x80, 1}, {0x0180, 0x00, 2}, {0x0180, 0x80, 1}, {0x0180, 0x00, 2}}},
      {"-1.5 px", 0xFE80, 0xFE80, 0, {{0xFE80, 0x80, -2}, {0xFE80, 0x00, -1}, {0xFE80, 0x80, -2}, {0xFE80, 0x00, -1}}},
      {"target less than a step below", 0x0100, 0x00F0, 0x0020,
       {{0x00E0, 0xE0, 0}, {0x0100, 0xE0, 1}, {0x00E0, 0xC0, 1}, {0x0100, 0xC0, 1}}},
      {"speed $7FFF and 1 carry", 0x7FFF, 0x7FFF, 0, {{0x7FFF, 0xFF, 127}, {0x7FFF, 0xFE, 128}, {0x7FFF, 0xFD, 128}, {0x7FFF, 0xFC, 128}}},
  };
  for (const Case& c : cases) {
    uint16_t speed[2] = {c.speed, c.speed}, sub[2] = {0x005A, 0x00A5}, pix[2] = {0x0100, 0x0200};
    for (int f = 0; f < 4; f++) {
      StartState s = sprite_call(0x18, 0x18);
      for (int ax = 0; ax < 2; ax++) {
        const uint16_t o = uint16_t(0x18 + 2 * ax);
        put16(s, 0x7220 + o, speed[ax]);
        put16(s, 0x75E0 + o, c.target);
        put16(s, 0x7540 + o, c.step);
        put16(s, 0x70E0 + 0xA0 * ax + 0x18, sub[ax]);
        put16(s, 0x70E2 + 0xA0 * ax + 0x18, pix[ax]);
      }
      const Outcome out = h().RunNative(CODE_03B69D_M0X1, s);
      ASSERT_EQ(out.result, 0) << c.what;
      EXPECT_EQ(out.cpu.x, 0x18) << c.what;
      const Frame& want = c.frames[f];
      for (int ax = 0; ax < 2; ax++) {
        const uint16_t o = uint16_t(0x18 + 2 * ax);
        const uint16_t p = uint16_t(pix[ax] + want.move);
        speed[ax] = word(out, uint16_t(0x7220 + o));
        sub[ax] = word(out, uint16_t(0x70E0 + 0xA0 * ax + 0x18));
        EXPECT_EQ(speed[ax], want.speed) << c.what << " frame " << f << " axis " << ax;
        EXPECT_EQ(sub[ax], uint16_t(want.frac << 8 | (ax ? 0xA5 : 0x5A))) << c.what << " frame " << f << " axis " << ax;
        EXPECT_EQ(word(out, uint16_t(0x72C0 + o)), uint16_t(want.move)) << c.what << " frame " << f << " axis " << ax;
        EXPECT_EQ(word(out, uint16_t(0x70E2 + 0xA0 * ax + 0x18)), p) << c.what << " frame " << f << " axis " << ax;
        pix[ax] = p;
      }
    }
  }
}

// The timers run only while a freeze byte is set; a timer at 0 stays, the
// high bytes never change.
TEST_F(Bank03Share2, FrozenTimeTimers) {
  const uint32_t flags[] = {0x61B0, 0x0B55, 0x0398};
  for (int set = -1; set < 3; set++) {
    StartState s = sprite_call(0x18, 0x18);
    s.p = 0x30;
    for (int k = 0; k < 3; k++) s.mem.push_back({flags[k], {uint8_t(k == set ? 0x80 : 0)}});
    const uint16_t timers[] = {0x7A96, 0x7A98, 0x7AF6, 0x7AF8};
    const uint8_t start[] = {1, 0, 0x40, 0xFF};
    for (int k = 0; k < 4; k++) s.mem.push_back({uint32_t(timers[k] + 0x18), {start[k], 0x33}});
    const Outcome o = h().RunNative(CODE_03B716_M1X1, s);
    EXPECT_EQ(o.result, 0);
    for (int k = 0; k < 4; k++) {
      const uint8_t want = set < 0 || start[k] == 0 ? start[k] : uint8_t(start[k] - 1);
      EXPECT_EQ(word(o, uint16_t(timers[k] + 0x18)), 0x3300 | want) << "flag " << set << " timer " << k;
    }
  }
}

// The graphics value of a key: 4 x (place + 7), the highest place winning,
// $6EB5 outside the scan; only the low byte of $7180,X changes.
TEST_F(Bank03Share2, GraphicsValueLookup) {
  struct Case {
    const char* what;
    uint8_t key, value, place;
    bool carry;
  } cases[] = {
      {"place 1", 0x11, 0x20, 1, false}, {"place 6", 0x66, 0x34, 6, false},
      {"twice: the higher place", 0x33, 0x30, 5, false}, {"only at $6EB5", 0x55, 0x00, 0, true},
      {"absent", 0x99, 0x00, 0, true},
  };
  for (const Case& c : cases) {
    StartState s = sprite_call(0x18, 0x18);
    s.p = 0x30;
    s.y = c.key;
    s.mem.push_back({0x6EB5, {0x55, 0x11, 0x22, 0x33, 0x44, 0x33, 0x66}});
    put16(s, 0x7180 + 0x18, 0xABCD);
    const Outcome o = h().RunNative(CODE_03C878_M1X1, s);
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(word(o, 0x7180 + 0x18), 0xAB00 | c.value) << c.what;
    EXPECT_EQ(o.cpu.c != 0, c.carry) << c.what;
    EXPECT_EQ(o.cpu.y, c.place) << c.what;
    EXPECT_EQ(o.cpu.mf, 0) << c.what << ": 16-bit A on return";
  }
}

// The map-point hand-off moves bytes with an 8-bit A: dp $05 and the high
// byte of A keep theirs.
TEST_F(Bank03Share2, MapPointHandOff) {
  StartState s = sprite_call(0x18, 0x18);
  s.p = 0x30;
  put16(s, 0x7900 + 0x18, 0x1234);
  put16(s, 0x7902 + 0x18, 0x5678);
  put16(s, 0x7964, 0xEEEE);
  EXPECT_TRUE(h().Compare(CODE_03C640_M1X1, 0x03C640, s, Options()));
  const Outcome o = h().RunNative(CODE_03C640_M1X1, s);
  EXPECT_EQ(word(o, 0x7964), 0xEE34);
  EXPECT_EQ(o.wram[0x0F48], 0x78);
  EXPECT_EQ(o.wram[0x0F4A], 0x34);
}

// Defeat and replace: the early returns (the shifted dp $00, the screen
// words), then defeat, sound $27, the new sprite's ID by the position bits
// of the current slot, its init state, and the effect at it.
TEST_F(Bank03Share2, DefeatAndReplace) {
  struct Case {
    const char* what;
    uint16_t dp00, sx, sy, px, py, id;  // id 0: returned early
  } cases[] = {
      {"dp $00 = 1", 1, 0x00F8, 0x0020, 0, 0, 0},
      {"dp $00 = $8000 shifts out", 0x8000, 0x00F8, 0x0020, 0, 0, 0x0115},
      {"x word $00F9", 0, 0x00F9, 0x0020, 0, 0, 0},
      {"x word $FFF8 wraps", 0, 0xFFF8, 0x0020, 0, 0, 0x0115},
      {"y word $00CC", 0, 0x0010, 0x00CC, 0, 0, 0},
      {"x bit 4", 0, 0x0010, 0x00CB, 0x0010, 0x00EF, 0x0022},
      {"y bit 4", 0, 0x0010, 0x0000, 0x00EF, 0x0010, 0x0107},
      {"both bits", 0, 0x0010, 0x0000, 0x0130, 0x0210, 0x0199},
  };
  for (const Case& c : cases) {
    StartState s = sprite_call(0x10, 0x18);
    s.y = 0x20;
    s.db = 0x03;
    put16(s, 0x7960, c.dp00);
    put16(s, 0x7680 + 0x10, c.sx);
    put16(s, 0x7682 + 0x10, c.sy);
    put16(s, 0x70E2 + 0x18, c.px);
    put16(s, 0x7182 + 0x18, c.py);
    put16(s, 0x77C0 + 0x18, 0x0041);
    const Outcome o = h().RunNative(bank_03_C0AD_M0X1, s);
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(o.cpu.s, s.s) << c.what;
    const bool on = c.id != 0;
    EXPECT_EQ(defeated(o, 0x20) && stopped(o, 0x20), on) << c.what << ": defeat";
    // Sound $27, then the effect's $1C.
    EXPECT_EQ(word(o, 0x0F32), on ? 2 : 0) << c.what << ": sounds";
    EXPECT_EQ(word(o, 0x0F3A), on ? 1 : 0) << c.what << ": effect";
    if (!on) continue;
    EXPECT_EQ(word(o, 0x0F30), 0x001C) << c.what;
    EXPECT_EQ(word(o, 0x0F50), c.id) << c.what << ": new ID";
    EXPECT_EQ(o.wram[0x0F52], 0x18) << c.what << ": into the current slot";
    EXPECT_EQ(word(o, 0x6F00 + 0x18), 0x0002) << c.what;
    EXPECT_EQ(word(o, 0x77C0 + 0x18), 0x0042) << c.what;
    EXPECT_EQ(o.cpu.x, 0x18) << c.what;
  }
}

// Knocking away: both halvings keep the sign, the y speed is -|x speed| -
// $0340, then the defeat with the effect or the finish-off. The sprite has
// ID $0028, which the defeat's first entry lets pass (its speeds stay); the
// finish-off's third entry knocks it out (up, and right by its position
// against $7972). Either way the player leaves it.
TEST_F(Bank03Share2, KnockAway) {
  struct Case {
    uint16_t a8, flag, a8_after, xs, ys;
  } cases[] = {
      {0x0400, 0, 0x0200, 0x0100, 0xFBC0}, {0xFC00, 0, 0xFE00, 0xFF00, 0xFBC0},
      {0x8000, 1, 0xC000, 0x0100, 0xFE00}, {0x0001, 0, 0x0000, 0x0000, 0xFCC0},
  };
  for (const Case& c : cases) {
    StartState s = sprite_call(0x18, 0x18);
    s.kind = 2;
    s.db = 0x03;
    s.caller = 0x03F000;
    put16(s, 0x60A8, c.a8);
    put16(s, 0x7D96 + 0x18, c.flag);
    put16(s, 0x7540 + 0x18, 0x1234);
    put16(s, 0x7360 + 0x18, 0x0028);
    put16(s, 0x61B6, 0x0018);
    const Outcome o = h().RunNative(CODE_03A1D6_M0X1, s);
    EXPECT_EQ(o.result, 0) << c.a8;
    EXPECT_EQ(o.cpu.s, s.s) << c.a8;
    EXPECT_EQ(word(o, 0x7540 + 0x18), 0) << c.a8;
    EXPECT_EQ(word(o, 0x60A8), c.a8_after) << c.a8;
    EXPECT_EQ(word(o, 0x7220 + 0x18), c.xs) << c.a8;
    EXPECT_EQ(word(o, 0x7222 + 0x18), c.ys) << c.a8;
    EXPECT_EQ(word(o, 0x61B6), 0) << c.a8 << ": released";
    EXPECT_EQ(word(o, 0x61F2), c.flag ? 0 : 0x0040) << c.a8 << ": effect";
    EXPECT_EQ(word(o, 0x0F46), c.flag ? 1 : 0) << c.a8 << ": finish-off";
  }
}

// The contact handlers act on the current sprite [$12], not on X.
TEST_F(Bank03Share2, ContactHandlers) {
  struct Case {
    const char* what;
    RecompBody body;
    bool bounce, defeat, hit, knocked, removed;
  } cases[] = {
      {"bounce, puff, defeat, removal", bank_03_A6D6_M0X1, true, false, false, false, true},
      {"bounce and defeat", CODE_03A789_M0X1, true, true, false, false, false},
      {"the player is hit", bank_03_A7A4_M0X1, false, false, true, false, false},
      {"knocked away", bank_03_A806_M0X1, false, true, false, true, false},
  };
  for (const Case& c : cases) {
    StartState s = sprite_call(0x10, 0x20);
    s.kind = 2;
    s.db = 0x03;
    s.caller = 0x03F000;
    put16(s, 0x60A8, 0x0400);
    put16(s, 0x60B2, 0x0040);
    s.mem.push_back({0x60AE, {6}});
    put16(s, 0x7540 + 0x20, 0x1234);
    put16(s, 0x7540 + 0x10, 0x1234);
    const Outcome o = h().RunNative(c.body, s);
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(o.cpu.s, s.s) << c.what;
    EXPECT_EQ(word(o, 0x60AA), c.bounce ? 0xFC00 : 0) << c.what;
    EXPECT_EQ(word(o, 0x60D2), c.bounce ? 0x8001 : 0) << c.what;
    EXPECT_EQ(stopped(o, 0x20), c.defeat) << c.what << ": defeat from its first entry";
    EXPECT_EQ(defeated(o, 0x20), c.defeat || c.removed) << c.what << ": defeat";
    EXPECT_EQ(word(o, 0x61D6), c.hit ? 0x0068 : 0) << c.what << ": hit reaction";
    EXPECT_EQ(word(o, 0x7540 + 0x20), c.knocked || c.defeat ? 0 : 0x1234) << c.what;
    EXPECT_EQ(word(o, 0x7540 + 0x10), 0x1234) << c.what;
    EXPECT_EQ(word(o, 0x0F46), c.removed ? 1 : 0) << c.what << ": removal";
    EXPECT_EQ(word(o, 0x73C2), c.removed ? 0x0016 : c.defeat ? 0x0007 : 0) << c.what << ": puff";
  }
}

TEST_F(Bank03Share2, EntryWithoutBodyInterpretsAndReturns) {
  StartState s = sprite_call(0x44, 0x18);
  s.p = 0x30;
  put16(s, 0x7E04, 0);
  h().Prepare(s);
  EXPECT_EQ(player_hit_sprite(&g_cpu), 0);
  EXPECT_EQ(g_cpu.s, s.s);
}

}  // namespace

namespace {

using b00test::fixtures;

uint16_t slot_word(const Outcome& o, uint16_t base, uint16_t slot) { return word(o, uint16_t(base + slot)); }

// The contact dispatcher under a sprite routine of ours that clears $0F5E
// when it resumes: which handler runs (each leaves its own mark), and
// whether the sprite routine goes on. Slot $18 is the current sprite; the
// vertical distance alone decides the band ($6122 and $7BB8 zero).
TEST_F(Bank03Share2, ContactDispatch) {
  struct Case {
    const char* what;
    uint8_t type;
    uint16_t d96, dist, aa, fa0, d8, a8, c0;
    uint16_t mark, value;
    bool resumes;
  } cases[] = {
      {"type 0 releases the rider", 0x00, 0, 0, 0, 0, 0, 0, 0, 0x61B6, 0x0000, true},
      {"type $7F leaves another rider", 0x7F, 0, 0, 0, 0, 0, 0, 0, 0x61B6, 0x001C, true},
      {"finish-off flag", 0x80, 1, 0xFFF6, 0, 0x2000, 0, 0, 0, 0x0F30, 0x00A1, false},
      {"band edge -10, kind 4: puff and removal", 0x80, 0, 0xFFF6, 0, 0x2000, 0, 0, 0, 0x73C2, 0x0016, false},
      {"-11 is a side contact, kind G 3 ignored", 0x80, 0, 0xFFF5, 0, 0xE000, 0, 0, 0, 0x0F58, 1, true},
      {"0 is a side contact, kind G 0", 0xFF, 0, 0x0000, 0, 0x0000, 0, 0, 0, 0x0F56, 1, false},
      {"speed $03FF: kind G 1 hits the player", 0x80, 0, 0x0000, 0, 0x4000, 0, 0x03FF, 0, 0x61D6, 0x0068, false},
      {"speed -$03FF: the table", 0x80, 0, 0x0000, 0, 0x4000, 0, 0xFC01, 0, 0x61D6, 0x0068, false},
      {"speed $0400 knocks away", 0x80, 0, 0x0000, 0, 0x4000, 0, 0x0400, 0, 0x6F18, 0x000C, false},
      {"speed $8000 knocks away", 0x80, 0, 0x0000, 0, 0x4000, 0, 0x8000, 0, 0x6F18, 0x000C, false},
      {"kind F 5 skips the speed test", 0x80, 0, 0x0000, 0, 0x6800, 0, 0x8000, 0, 0x61D6, 0x0068, false},
      {"$60D8 skips the speed test", 0x80, 0, 0x0000, 0, 0xC000, 1, 0x0400, 0, 0x0F58, 1, true},
      {"kind G 2 knocks away", 0x80, 0, 0x0000, 0, 0x8000, 0, 0, 0, 0x6F18, 0x000C, false},
      {"top, kind 1", 0x80, 0, 0xFFFF, 0, 0x0800, 0, 0, 0, 0x0F54, 1, false},
      {"top, kind 3", 0x80, 0, 0xFFFF, 0, 0x1800, 0, 0, 0, 0x0F54, 1, false},
      {"top, kind 5 hits the player", 0x80, 0, 0xFFFF, 0, 0x2800, 0, 0, 0, 0x61D6, 0x0068, false},
      {"top, kind 6 rides", 0x80, 0, 0xFFFF, 0, 0x3000, 0, 0, 0, 0x61B6, 0x0018, true},
      {"top, kind 7 bounces and defeats", 0x80, 0, 0xFFFF, 0, 0x3800, 0, 0, 0, 0x60AA, 0xFC00, false},
      {"top moving up rides, kind 7", 0x80, 0, 0xFFFF, 0x8000, 0x3800, 0, 0, 0, 0x6F18, 0, true},
      {"top moving up rides, kind 0", 0x80, 0, 0xFFFF, 0xFF00, 0x0000, 0, 0, 8, 0x6F18, 0, true},
      {"top, kind 0 in the air stomps", 0x80, 0, 0xFFFF, 0, 0x0000, 0, 0, 8, 0x6F18, 0x000E, false},
      {"top, kind 0 on the ground hits", 0x80, 0, 0xFFFF, 0, 0x0000, 0, 0, 0, 0x61D6, 0x0068, false},
  };
  const b00test::Fixture& f = fixtures().at("CODE_03A5B7");
  for (const Case& c : cases) {
    StartState s = sprite_call(0x18, 0x18);
    s.db = 0x03;
    s.caller = 0x03F000;
    s.mem.push_back({0x7D36 + 0x18, {c.type}});
    put16(s, 0x7D96 + 0x18, c.d96);
    put16(s, 0x7C18 + 0x18, c.dist);
    put16(s, 0x60AA, c.aa);
    put16(s, 0x6FA0 + 0x18, c.fa0);
    put16(s, 0x60D8, c.d8);
    put16(s, 0x60A8, c.a8);
    put16(s, 0x60C0, c.c0);
    put16(s, 0x60B2, 0x0040);
    s.mem.push_back({0x60AE, {6}});
    put16(s, 0x61B6, c.type == 0 ? 0x0018 : 0x001C);
    if (c.value == 0x0018) put16(s, 0x61B6, 0);
    put16(s, 0x0F5E, 0xFFFF);
    EXPECT_TRUE(h().Compare(f.outer, f.outer_pc, s, b00test::outer_options(Options()))) << c.what;
    const Outcome o = h().RunNative(f.outer, s);
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(o.cpu.s, s.s) << c.what << ": back at the sprite routine's caller";
    EXPECT_EQ(word(o, c.mark), c.value) << c.what << std::hex << " at $" << c.mark;
    EXPECT_EQ(word(o, 0x0F5E), c.resumes ? 0 : 0xFFFF) << c.what << ": sprite routine resumed";
  }
}

// Standing on a sprite: the defeat while the player's $60D4 state is on,
// the suspended carry, the one rider of kind 6, the vertical move with one
// more than each difference, the fall speed, and the horizontal carry the
// mask by the sign of the sprite's movement may block.
TEST_F(Bank03Share2, StandAndRide) {
  struct Case {
    const char* what;
    uint16_t d4, fa2, d94, fa0, b6, fc, aa, c222, c2c0;
    bool defeated;
    uint16_t b6_after;
    bool moved_y;
    uint16_t aa_after;
    bool moved_x, counted;
  } cases[] = {
      {"$60D4 defeats", 1, 0x0000, 0, 0x3000, 0x1C, 0, 0, 0x0100, 3, true, 0x1C, false, 0xFC00, false, false},
      {"$60D4 but protected", 1, 0x2000, 0, 0x0000, 0x1C, 0, 0, 0x0100, 3, false, 0x1C, true, 0x0100, true, true},
      {"carry suspended, the rider", 0, 0, 1, 0x3000, 0x18, 0, 0, 0x0100, 3, false, 0x00, false, 0, false, false},
      {"carry suspended, another", 0, 0, 1, 0x3000, 0x1C, 0, 0, 0x0100, 3, false, 0x1C, false, 0, false, false},
      {"kind 6, another rider", 0, 0, 0, 0x3000, 0x1C, 0, 0, 0x0100, 3, false, 0x1C, false, 0, false, false},
      {"kind 6, no rider yet", 0, 0, 0, 0x3000, 0x00, 0, 0, 0x0100, 3, false, 0x18, true, 0x0100, true, true},
      {"kind 6, already riding", 0, 0, 0, 0x3000, 0x18, 0, 0, 0x0100, 3, false, 0x18, true, 0x0100, true, true},
      {"kind 0 with another rider still moves", 0, 0, 0, 0x0000, 0x1C, 0, 0, 0x0100, 3, false, 0x1C, true, 0x0100,
       true, true},
      {"vertical carry blocked", 0, 0, 0, 0x0000, 0x00, 0x0010, 0, 0x0100, 3, false, 0x00, false, 0x0100, true, true},
      {"moving up", 0, 0, 0, 0x0000, 0x00, 0, 0xFF00, 0x0100, 3, false, 0x00, true, 0xFF00, false, false},
      {"sprite rising: no fall speed", 0, 0, 0, 0x0000, 0x00, 0, 0, 0xFF00, 3, false, 0x00, true, 0x0000, true, true},
      {"moving right, mask $0042 lets $0001 pass", 0, 0, 0, 0x0000, 0x00, 0x0001, 0, 0x0100, 3, false, 0x00, true,
       0x0100, true, true},
      {"moving left, mask $0021 blocks $0001", 0, 0, 0, 0x0000, 0x00, 0x0001, 0, 0x0100, 0xFFFD, false, 0x00, true,
       0x0100, false, true},
  };
  const b00test::Fixture& f = fixtures().at("bank_03_A6F5");
  for (const Case& c : cases) {
    StartState s = sprite_call(0x40, 0x18);
    s.db = 0x03;
    s.caller = 0x03F000;
    put16(s, 0x60D4, c.d4);
    put16(s, 0x6FA2 + 0x18, c.fa2);
    put16(s, 0x0D94, c.d94);
    put16(s, 0x6FA0 + 0x18, c.fa0);
    s.mem.push_back({0x61B6, {uint8_t(c.b6), 0x00}});
    put16(s, 0x60FC, c.fc);
    put16(s, 0x60AA, c.aa);
    put16(s, 0x7222 + 0x18, c.c222);
    put16(s, 0x72C0 + 0x18, c.c2c0);
    put16(s, 0x7C18 + 0x18, 5);
    put16(s, 0x6122, 2);
    put16(s, 0x7BB8 + 0x18, 1);
    put16(s, 0x7182 + 0x18, 0x0100);
    put16(s, 0x6EBE, 0x00F0);
    put16(s, 0x6090, 0x1000);
    put16(s, 0x608C, 0x2000);
    put16(s, 0x61B4, 0x0007);
    put16(s, 0x0F5E, 0xFFFF);
    EXPECT_TRUE(h().Compare(f.outer, f.outer_pc, s, b00test::outer_options(Options()))) << c.what;
    const Outcome o = h().RunNative(f.outer, s);
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(o.cpu.s, s.s) << c.what;
    EXPECT_EQ(word(o, 0x0F5E), c.defeated ? 0 : 0xFFFF) << c.what << ": returned to the dispatcher";
    EXPECT_EQ(stopped(o, 0x18), c.defeated) << c.what << ": defeat";
    EXPECT_EQ(word(o, 0x61B6), c.b6_after) << c.what;
    EXPECT_EQ(word(o, 0x6090), c.moved_y ? 0x1000 + 3 + 0x11 : 0x1000) << c.what;
    EXPECT_EQ(word(o, 0x60AA), c.aa_after) << c.what;
    EXPECT_EQ(word(o, 0x608C), c.moved_x ? uint16_t(0x2000 + c.c2c0) : 0x2000) << c.what;
    EXPECT_EQ(word(o, 0x61B4), c.counted ? 8 : 7) << c.what;
  }
}

// The stomp: on the ground as the player-hit handler; in the air the
// sprite's x speed from the distance shifted four times, the stop of its
// y speed with the target and step set, the bounce, state $000E, the
// defeat's third entry, and the burst unless the byte $0146 is 9.
TEST_F(Bank03Share2, Stomp) {
  struct Case {
    const char* what;
    uint16_t c0, dist, b146;
    bool stomp;
    uint16_t xs;
    bool burst;
  } cases[] = {
      {"on the ground", 0, 0x0123, 0, false, 0, false},
      {"in the air", 8, 0x0123, 0x000D, true, 0x1230, true},
      {"left, high bits shifted out", 8, 0xF801, 0x000D, true, 0x8010, true},
      {"byte $0146 = 9", 8, 0x0123, 0x0009, true, 0x1230, false},
      {"word $0109: its byte is 9", 8, 0x0123, 0x0109, true, 0x1230, false},
  };
  for (const Case& c : cases) {
    StartState s = sprite_call(0x40, 0x18);
    s.kind = 2;
    s.db = 0x03;
    s.caller = 0x03F000;
    s.y = 0x18;
    put16(s, 0x60C0, c.c0);
    put16(s, 0x7C16 + 0x18, c.dist);
    put16(s, 0x0146, c.b146);
    put16(s, 0x60B2, 0x0040);
    s.mem.push_back({0x60AE, {6}});
    for (uint16_t a : {0x7540, 0x7222, 0x75E2, 0x7542, 0x6F00}) put16(s, uint32_t(a + 0x18), 0x5555);
    EXPECT_TRUE(h().Compare(bank_03_A66D_M0X1, 0x03A66D, s, Options())) << c.what;
    const Outcome o = h().RunNative(bank_03_A66D_M0X1, s);
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(o.cpu.s, s.s) << c.what;
    EXPECT_EQ(word(o, 0x61D6), c.stomp ? 0 : 0x0068) << c.what << ": hit reaction";
    EXPECT_EQ(defeated(o, 0x18), c.stomp) << c.what << ": defeat's third entry";
    EXPECT_EQ(word(o, 0x61F2), c.burst ? 0x0040 : 0) << c.what << ": burst";
    if (!c.stomp) continue;
    EXPECT_EQ(slot_word(o, 0x7220, 0x18), c.xs) << c.what;
    const uint16_t want[][2] = {{0x7540, 0}, {0x7222, 0}, {0x75E2, 0x0400}, {0x7542, 0x0040}, {0x6F00, 0x000E}};
    for (const auto& w : want) EXPECT_EQ(slot_word(o, w[0], 0x18), w[1]) << c.what << std::hex << " $" << w[0];
    EXPECT_EQ(word(o, 0x60AA), 0xFC00) << c.what;
    EXPECT_EQ(word(o, 0x60D2), 0x8001) << c.what;
  }
}

}  // namespace

namespace {

// An egg list of the slots in `eggs` (IDs in `ids`), each with its link.
void egg_list(StartState& s, std::initializer_list<uint8_t> eggs, std::initializer_list<uint16_t> ids) {
  std::vector<uint8_t> list(12, 0);
  size_t i = 0;
  for (uint8_t e : eggs) {
    list[2 * i] = e;
    put16(s, 0x79D8 + e, uint16_t(2 * i + 2));
    put16(s, 0x79D6 + e, 2);
    put16(s, 0x7360 + e, *(ids.begin() + i));
    i++;
  }
  s.mem.push_back({0x7DF8, list});
  put16(s, 0x7DF6, uint16_t(2 * i));
}
std::vector<uint16_t> listed(const Outcome& o) {
  std::vector<uint16_t> v;
  for (uint16_t k = 0; k < (word(o, 0x7DF6) & 0xFF); k += 2) v.push_back(word(o, uint16_t(0x7DF8 + k)));
  return v;
}

// Adding the current sprite: at the end, or before trailing eggs of IDs $27
// and $29; a full list releases its oldest egg upwards and moves up. Every
// listed egg's link stays its place + 2.
TEST_F(Bank03Share2, EggListAdd) {
  struct Case {
    const char* what;
    std::initializer_list<uint8_t> eggs;
    std::initializer_list<uint16_t> ids;
    std::vector<uint16_t> after;
    bool released;
  } cases[] = {
      {"empty", {}, {}, {0x40}, false},
      {"[A, B $27, C $29]: before B", {0x18, 0x1C, 0x20}, {0x0100, 0x27, 0x29}, {0x18, 0x40, 0x1C, 0x20}, false},
      {"[A $29, B]: at the end", {0x18, 0x1C}, {0x29, 0x0100}, {0x18, 0x1C, 0x40}, false},
      {"all trailing", {0x18, 0x1C}, {0x27, 0x29}, {0x40, 0x18, 0x1C}, false},
      {"six: the oldest leaves", {0x18, 0x1C, 0x20, 0x24, 0x28, 0x2C}, {0x100, 0x100, 0x100, 0x100, 0x100, 0x100},
       {0x1C, 0x20, 0x24, 0x28, 0x2C, 0x40}, true},
  };
  for (const Case& c : cases) {
    StartState s = sprite_call(0x40, 0x40);
    egg_list(s, c.eggs, c.ids);
    s.mem.push_back({0x77C2 + 0x18, {2}});
    put16(s, 0x6FA0 + 0x40, 0xFFBF);
    put16(s, 0x6FA2 + 0x40, 0xFFFF);
    put16(s, 0x7040 + 0x40, 0xFFFF);
    put16(s, 0x0146, 0x000D);
    EXPECT_TRUE(h().Compare(CODE_03BEB9_M0X1, 0x03BEB9, s, Options())) << c.what;
    const Outcome o = h().RunNative(CODE_03BEB9_M0X1, s);
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(o.cpu.x, 0x40) << c.what;
    EXPECT_EQ(o.cpu.xf, 1) << c.what;
    EXPECT_EQ(listed(o), c.after) << c.what;
    EXPECT_EQ(word(o, 0x7DF6), 2 * c.after.size()) << c.what;
    for (size_t i = 0; i < c.after.size(); i++)
      EXPECT_EQ(slot_word(o, 0x79D8, c.after[i]), 2 * i + 2) << c.what << " link of place " << i;
    EXPECT_EQ(slot_word(o, 0x79D6, 0x40), 2) << c.what;
    EXPECT_EQ(word(o, 0x0F30), 3) << c.what << ": sound";
    EXPECT_EQ(word(o, 0x0F5A), 1) << c.what << ": map point";
    EXPECT_EQ(slot_word(o, 0x6FA0, 0x40), (0xFBFF & 0xFFBF) | 0x0240) << c.what << ": with $0146 = $0D";
    EXPECT_EQ(slot_word(o, 0x6FA2, 0x40), 0xFFC0) << c.what;
    EXPECT_EQ(slot_word(o, 0x7040, 0x40), 0xFFF3) << c.what;
    EXPECT_EQ(slot_word(o, 0x74A2, 0x40), 5) << c.what;
    if (!c.released) continue;
    EXPECT_EQ(slot_word(o, 0x6F00, 0x18), 0x000E) << c.what;
    EXPECT_EQ(slot_word(o, 0x7220, 0x18), 0xFE80) << c.what << ": x speed by $77C2";
    EXPECT_EQ(slot_word(o, 0x7222, 0x18), 0xFC00) << c.what;
    EXPECT_EQ(slot_word(o, 0x7542, 0x18), 0x0040) << c.what;
    EXPECT_EQ(slot_word(o, 0x79D8, 0x18), 0) << c.what;
    EXPECT_EQ(slot_word(o, 0x79D6, 0x18), 0) << c.what;
  }
  // Without $0146 = $0D bits 9 and 10 are clear.
  StartState s = sprite_call(0x40, 0x40);
  egg_list(s, {}, {});
  put16(s, 0x6FA0 + 0x40, 0xFFFF);
  put16(s, 0x0146, 0x010C);
  EXPECT_EQ(slot_word(h().RunNative(CODE_03BEB9_M0X1, s), 0x6FA0, 0x40), 0xF9FF);
}

// Taking an egg out: the gap closes with the links kept, the count drops by
// 2, the property bits come back by ID; an unlisted sprite changes nothing.
TEST_F(Bank03Share2, EggListRemove) {
  struct Case {
    const char* what;
    uint8_t egg;
    uint16_t id, link;
    std::vector<uint16_t> after;
    uint16_t fa0, fa2;
  } cases[] = {
      {"the last of three", 0x20, 0x0020, 6, {0x18, 0x1C}, 0x0200, 0xFFC1},
      {"the first of three", 0x18, 0x0020, 2, {0x1C, 0x20}, 0x0200, 0xFFC1},
      {"ID $28 keeps $6FA0", 0x1C, 0x28, 4, {0x18, 0x20}, 0x0040, 0xFFC1},
      {"ID $29", 0x1C, 0x29, 4, {0x18, 0x20}, 0x0200, 0xFFDA},
      {"ID $0100", 0x1C, 0x0100, 4, {0x18, 0x20}, 0x0200, 0xFFDA},
      {"not listed", 0x1C, 0x0020, 0, {0x18, 0x1C, 0x20}, 0x0040, 0xFFFF},
      {"link with bit 7", 0x1C, 0x0020, 0x0084, {0x18, 0x1C, 0x20}, 0x0040, 0xFFFF},
  };
  for (const Case& c : cases) {
    StartState s = sprite_call(c.egg, 0x40);
    s.p = 0x10 | 0x03;
    egg_list(s, {0x18, 0x1C, 0x20}, {0x0100, 0x0100, 0x0100});
    put16(s, 0x7360 + c.egg, c.id);
    put16(s, 0x79D8 + c.egg, c.link);
    put16(s, 0x6FA0 + c.egg, 0x0040);
    put16(s, 0x6FA2 + c.egg, 0xFFFF);
    EXPECT_TRUE(h().Compare(CODE_03BF87_M0X1, 0x03BF87, s, Options())) << c.what;
    const Outcome o = h().RunNative(CODE_03BF87_M0X1, s);
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(o.cpu.x, c.egg) << c.what;
    EXPECT_EQ(listed(o), c.after) << c.what;
    const bool out = c.after.size() == 2;
    for (size_t i = 0; i < c.after.size(); i++)
      if (out || c.after[i] != c.egg) {
        EXPECT_EQ(slot_word(o, 0x79D8, c.after[i]), 2 * i + 2) << c.what << " link of place " << i;
      }
    EXPECT_EQ(slot_word(o, 0x6FA0, c.egg), c.fa0) << c.what;
    EXPECT_EQ(slot_word(o, 0x6FA2, c.egg), c.fa2) << c.what;
    EXPECT_EQ(slot_word(o, 0x79D6, c.egg), out ? 0 : 2) << c.what;
    // The flags come back as the link test left them (N and Z of the link).
    if (out) { EXPECT_EQ(cpu_state_compose_p(&o.cpu), s.p & ~0x82) << c.what << ": flags"; }
  }
}

}  // namespace

namespace {

// The drop for IDs $22-$25: the point and the property word into the words
// $0000-$0004 whatever the direct page (the engine's D = $7960 here), the
// burst, then the routine by the low byte of (ID - $22) x 2 (stand-ins of
// ours for the spawn: $0F50 keeps the ID, $0F52 the slot); X comes back as
// the slot. The item $23 scatters takes the fresh point. Index 8 ($26) has
// the interpreter make the call through the bytes after the table: they
// name $68BB, where a routine of ours marks $0F50.
TEST_F(Bank03Share2, DropByDefeatedId) {
  struct Case {
    const char* what;
    uint16_t id, mark, timer;
    bool flipped, scattered;
  } cases[] = {
      {"$22: coin, bits 1 and 2 inverted", 0x22, 0x0115, 0x0100, true, false},
      {"$23: star (counter 0) and one scattered at the point", 0x23, 0x01A2, 0x0180, false, true},
      {"$24: coin", 0x24, 0x0115, 0x0100, false, false},
      {"$0122: the low byte of $0200 picks the first", 0x0122, 0x0115, 0x0100, true, false},
      {"$26: the call through the bytes after the table", 0x26, 0x5A5A, 0x7777, false, false},
  };
  const b00test::Fixture& f = fixtures().at("CODE_03B3C2");
  for (const Case& c : cases) {
    StartState s = sprite_call(0x20, 0x20);
    s.mem.push_back({0x0012, {0x20}});
    s.mem.push_back({0x0F60, {0x2C}});
    s.mem.push_back({0x0068BB, {0xA9, 0x5A, 0x5A, 0x8D, 0x50, 0x0F, 0x60}});
    s.caller = 0x03F000;
    put16(s, 0x7360 + 0x20, c.id);
    put16(s, 0x70E2 + 0x20, 0x1234);
    put16(s, 0x7182 + 0x20, 0x0567);
    put16(s, 0x7042 + 0x20, 0x00F1);
    put16(s, 0x7A96 + 0x20, 0x7777);
    put16(s, 0x0F5E, 0xFFFF);
    put16(s, 0x0000, 0xDEAD);  // a stale point
    put16(s, 0x0002, 0xBEEF);
    EXPECT_TRUE(h().Compare(f.outer, f.outer_pc, s, b00test::outer_options(Options()))) << c.what;
    const Outcome o = h().RunNative(f.outer, s);
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(word(o, 0x0F5E), 0) << c.what << ": returned to the caller";
    EXPECT_EQ(word(o, 0x0F62), 1) << c.what << ": burst";
    EXPECT_EQ(word(o, 0x0000), 0x1234) << c.what;
    EXPECT_EQ(word(o, 0x0002), 0x0567) << c.what;
    EXPECT_EQ(word(o, 0x0004), 0x00F1) << c.what;
    EXPECT_EQ(word(o, 0x0F50), c.mark) << c.what;
    if (c.mark != 0x5A5A) { EXPECT_EQ(o.wram[0x0F52], 0x20) << c.what; }
    EXPECT_EQ(slot_word(o, 0x7A96, 0x20), c.timer) << c.what;
    EXPECT_EQ(slot_word(o, 0x7042, 0x20), c.flipped ? 0x00F7 : 0x00F1) << c.what;
    EXPECT_EQ(slot_word(o, 0x7360, 0x2C), c.scattered ? 0x01A2 : 0) << c.what << ": scattered item";
    if (c.scattered) {
      EXPECT_EQ(slot_word(o, 0x70E2, 0x2C), 0x1234) << c.what << ": at the drop point";
      EXPECT_EQ(slot_word(o, 0x7182, 0x2C), 0x0567) << c.what;
    }
  }
}

// A star below a counter of 300, a coin from 300 on; the second entry
// scatters one more item whose counter is 10 higher.
TEST_F(Bank03Share2, StarOrCoin) {
  struct Case {
    const char* what;
    RecompBody body;
    uint16_t counter, id;
    bool scattered;
    uint16_t scattered_id;
  } cases[] = {
      {"299: star", make_star_or_coin_M0X1, 299, 0x01A2, false, 0},
      {"300: coin", make_star_or_coin_M0X1, 300, 0x0115, false, 0},
      {"299 and a scattered coin (309)", bank_03_B42A_M0X1, 299, 0x01A2, true, 0x0115},
      {"289 and a scattered star (299)", bank_03_B42A_M0X1, 289, 0x01A2, true, 0x01A2},
  };
  for (const Case& c : cases) {
    StartState s = sprite_call(0x40, 0x18);
    s.kind = 2;
    s.db = 0x03;
    s.caller = 0x03F000;
    s.y = 0x20;
    put16(s, 0x03B6, c.counter);
    put16(s, 0x7D96 + 0x20, 0x1111);
    s.mem.push_back({0x74A0 + 0x20, {0x07}});
    s.mem.push_back({0x0F60, {0x2C}});
    put16(s, 0x0000, 0x0120);
    put16(s, 0x0002, 0x0340);
    EXPECT_TRUE(h().Compare(c.body, c.body == bank_03_B42A_M0X1 ? 0x03B42A : 0x03B42F, s, Options())) << c.what;
    const Outcome o = h().RunNative(c.body, s);
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(o.cpu.y, 0x20) << c.what;
    const bool coin = c.id == 0x0115;
    EXPECT_EQ(word(o, 0x0F50), c.id) << c.what << ": the slot's new ID";
    EXPECT_EQ(slot_word(o, 0x7D96, 0x20), 0) << c.what;
    EXPECT_EQ(slot_word(o, 0x7A96, 0x20), coin ? 0x0100 : 0x0180) << c.what;
    EXPECT_EQ(o.sram[0x74A0 + 0x20 - 0x6000], coin ? 0x07 : 0xFF) << c.what << ": spawn-list byte";
    if (coin) { EXPECT_EQ(slot_word(o, 0x7A98, 0x20), 0x0140) << c.what; }
    EXPECT_EQ(slot_word(o, 0x7360, 0x2C), c.scattered ? c.scattered_id : 0) << c.what << ": scattered item";
    if (c.scattered) {
      EXPECT_EQ(slot_word(o, 0x70E2, 0x2C), 0x0120) << c.what;
      EXPECT_EQ(slot_word(o, 0x7182, 0x2C), 0x0340) << c.what;
      EXPECT_EQ(slot_word(o, 0x7A96, 0x2C), c.scattered_id == 0x0115 ? 0x0100 : 0x0180) << c.what;
      EXPECT_EQ(o.cpu.x, 0x18) << c.what << ": X from dp $12";
    }
  }
}

// Scattering: each item in a new slot at the point with speeds from the
// random word (bits 1-3 for x, 5-7 for y), the counter 10 higher per item;
// a count of 0 runs until the slots run out; no slot, nothing placed.
TEST_F(Bank03Share2, ScatterItems) {
  struct Case {
    const char* what;
    uint16_t a, count;
    uint8_t free_from;
    std::vector<uint8_t> slots;
    uint16_t count_after, counter_after;
  } cases[] = {
      {"one item", 290, 1, 0x2C, {0x2C}, 0, 290},
      {"count 0 wraps and runs until no slot", 295, 0, 0x0C, {0x0C, 0x08, 0x04}, 0xFFFD, 325},
      {"no free slot", 100, 2, 0x00, {}, 2, 100},
  };
  for (const Case& c : cases) {
    StartState s = sprite_call(0x40, 0x18);
    s.a = c.a;
    put16(s, 0x7968, c.count);
    s.mem.push_back({0x0F60, {c.free_from}});
    put16(s, 0x7970, 0x12F0);
    put16(s, 0x0F5C, 0x0000);
    put16(s, 0x0000, 0x0120);
    put16(s, 0x0002, 0x0340);
    EXPECT_TRUE(h().Compare(pop_stars_spawn_loop_M0X1, 0x03C793, s, Options())) << c.what;
    const Outcome o = h().RunNative(pop_stars_spawn_loop_M0X1, s);
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(o.cpu.x, 0x18) << c.what;
    EXPECT_EQ(word(o, 0x7968), c.count_after) << c.what << ": dp $08";
    EXPECT_EQ(word(o, 0x7964), c.counter_after) << c.what << ": dp $04";
    for (size_t i = 0; i < c.slots.size(); i++) {
      const uint8_t y = c.slots[i];
      const bool coin = c.a + 10 * i >= 300;
      EXPECT_EQ(slot_word(o, 0x7360, y), coin ? 0x0115 : 0x01A2) << c.what << " item " << i;
      EXPECT_EQ(slot_word(o, 0x70E2, y), 0x0120) << c.what;
      EXPECT_EQ(slot_word(o, 0x7182, y), 0x0340) << c.what;
      EXPECT_EQ(slot_word(o, 0x7A96, y), coin ? 0x0100 : 0x0180) << c.what;
      // $xxF0: the first x speed and the last y speed.
      EXPECT_EQ(slot_word(o, 0x7220, y), 0xFC80) << c.what;
      EXPECT_EQ(slot_word(o, 0x7222, y), 0xFC00 - 7 * 0x40) << c.what;
    }
  }
}

}  // namespace

namespace {

// Removal with a puff: the removal first, then sound $3B and the sparkle at
// the removed sprite's place (Y = X), the rest run with the removal's 16-bit
// accumulator.
TEST_F(Bank03Share2, RemoveWithPuff) {
  StartState s = sprite_call(0x34, 0x18);
  s.p = 0x30;
  s.y = 0x08;
  put16(s, 0x70E2 + 0x34, 0x0123);
  put16(s, 0x7182 + 0x34, 0x0456);
  s.mem.push_back({0x0F38, {0x24}});
  const Outcome o = h().RunNative(CODE_039F91_M1X1, s);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.cpu.s, s.s);
  EXPECT_EQ(word(o, 0x0F46), 1) << "removal";
  EXPECT_EQ(word(o, 0x0F30), 0x003B) << "sound";
  EXPECT_EQ(word(o, 0x0F3A), 1) << "puff";
  EXPECT_EQ(o.cpu.y, 0x24) << "Y = the puff's ambient slot";
  EXPECT_EQ(word(o, 0x70A2 + 0x24), 0x0123) << "at the removed sprite's x";
  EXPECT_EQ(word(o, 0x7142 + 0x24), 0x0456) << "at the removed sprite's y";
  EXPECT_EQ(word(o, 0x73C2 + 0x24), 0x0016) << "puff";
  EXPECT_EQ(o.cpu.mf, 0);
}

}  // namespace

namespace {

// The defeat by entry and ID: which path (the state it leaves, the
// knock-out's x speed, the sound, the call it makes) and whether the player
// is released from the sprite. X = $20 is defeated; [$12] is the current
// sprite; stand-ins: CODE_01AE1E counts at $0F64, CODE_02B2BB keeps dp $12 at
// $0F6A, the hit spark counts at $0F6C, CODE_03A4A5 keeps A at $0F6E,
// CODE_03A4E9 and CODE_03A520 count at $0F70 and $0F72.
TEST_F(Bank03Share2, Defeat) {
  struct Case {
    const char* what;
    RecompBody body;
    uint16_t id, e2, s42, a98;
    uint8_t b4;
    uint16_t f42;
    uint8_t cur;
    uint16_t cur_id, v;
    uint16_t state, xs, sound;
    bool released;
    uint16_t mark, value;
  } cases[] = {
      {"$28 at the first entry passes", CODE_03B25B_M0X1, 0x28, 0, 0x40, 0, 0, 0, 0x20, 0x28, 0, 0x5555, 0, 0, true, 0x0F6C, 0},
      {"$28 at the third, step $40: B", CODE_03B288_M0X1, 0x28, 0, 0x40, 0, 0, 0, 0x20, 0x28, 1, 0x0010, 0xFF00, 0, true, 0x7978 + 0x20, 1},
      {"$2B, target $0400: L", CODE_03B25B_M0X1, 0x2B, 0x0400, 0, 0, 0, 0, 0x20, 0x2B, 1, 0x000E, 0xFF00, 0, true, 0x0F6C, 1},
      {"$2B, target $0401 passes", CODE_03B25B_M0X1, 0x2B, 0x0401, 0, 0, 0, 0, 0x20, 0x2B, 1, 0x5555, 0, 0, true, 0x0F6C, 0},
      {"$26, step $3F: L", CODE_03B288_M0X1, 0x26, 0, 0x3F, 0, 0, 0, 0x20, 0x26, 1, 0x000E, 0xFF00, 0, true, 0x7542 + 0x20, 0x40},
      {"$26, step $40: B", CODE_03B288_M0X1, 0x26, 0, 0x40, 0, 0, 0, 0x20, 0x26, 1, 0x0010, 0xFF00, 0, true, 0x7978 + 0x20, 1},
      {"$27 stopped first: B", CODE_03B273_M0X1, 0x27, 0, 0, 0, 0, 0, 0x20, 0x27, 1, 0x0010, 0xFF00, 0, true, 0x75E2 + 0x20, 0x0400},
      {"another current sprite negates the direction", CODE_03B288_M0X1, 0x27, 0, 0, 0, 0, 0, 0x18, 0x50, 1, 0x0010, 0x0100, 0, true, 0x0F6C, 1},
      {"no direction, X above [$12]", CODE_03B288_M0X1, 0x27, 0, 0, 0, 0, 0, 0x18, 0x50, 0, 0x0010, 0x0100, 0, true, 0x0F6C, 1},
      {"no direction, X below [$12]", CODE_03B288_M0X1, 0x27, 0, 0, 0, 0, 0, 0x24, 0x50, 0, 0x0010, 0xFF00, 0, true, 0x0F6C, 1},
      {"$0107 becomes an effect", CODE_03B288_M0X1, 0x0107, 0, 0, 0, 0, 0, 0x20, 0x0107, 0, 0x5555, 0, 0, false, 0x0F64, 1},
      {"coin, bit 1, 19 to 20", CODE_03B288_M0X1, 0x0115, 0, 0, 0, 19, 2, 0x20, 0x0115, 0, 0x5555, 0, 0x94, false, 0x0F70, 1},
      {"coin, bit 1, 18 to 19", CODE_03B288_M0X1, 0x0115, 0, 0, 0, 18, 2, 0x20, 0x0115, 0, 0x5555, 0, 0x93, false, 0x03B4, 19},
      {"coin, bit 1, 147 to 148", CODE_03B288_M0X1, 0x0115, 0, 0, 0, 147, 2, 0x20, 0x0115, 0, 0x5555, 0, 0x93, false, 0x03B4, 148},
      {"coin, bit 1, 255 wraps to 0", CODE_03B288_M0X1, 0x0115, 0, 0, 0, 255, 2, 0x20, 0x0115, 0, 0x5555, 0, 0x93, false, 0x03B4, 0x0100},
      {"coin, bit 1 clear", CODE_03B288_M0X1, 0x0115, 0, 0, 0, 0, 0, 0x20, 0x0115, 0, 0x5555, 0, 0x09, false, 0x0F72, 1},
      {"$0100 scores dp $18,X + 1", CODE_03B288_M0X1, 0x0100, 0, 0, 0, 0, 0, 0x20, 0x0100, 0, 0x5555, 0, 0, true, 0x0F6E, 0x0008},
      {"plain, current $0107: a star", CODE_03B288_M0X1, 0x0050, 0, 0, 0, 0, 0, 0x18, 0x0107, 0, 0x0010, 0x0100, 0, true, 0x0F50, 0x01A2},
      {"$01A5 with its timer running", CODE_03B288_M0X1, 0x01A5, 0, 0, 1, 0, 0, 0x18, 0x0050, 0, 0x5555, 0, 0, true, 0x7542 + 0x20, 0x40},
      {"$01A9 handed over, current $0199", CODE_03B288_M0X1, 0x01A9, 0, 0, 0, 0, 0, 0x18, 0x0199, 0, 0x5555, 0, 0, true, 0x0F6A, 0x20},
      {"$01A9 handed over, then knocked out", CODE_03B288_M0X1, 0x01A9, 0, 0, 0, 0, 0, 0x18, 0x0050, 0, 0x0010, 0x0100, 0, true, 0x0F6C, 1},
  };
  for (const Case& c : cases) {
    StartState s = sprite_call(0x20, c.cur);
    put16(s, 0x7360 + 0x20, c.id);
    if (c.cur != 0x20) put16(s, 0x7360 + c.cur, c.cur_id);
    put16(s, 0x75E2 + 0x20, c.e2);
    put16(s, 0x7542 + 0x20, c.s42);
    put16(s, 0x7A98 + 0x20, c.a98);
    s.mem.push_back({0x03B4, {c.b4, 0}});
    put16(s, 0x7042 + 0x20, c.f42);
    put16(s, 0x7C76 + c.cur, c.v);
    put16(s, 0x6F00 + 0x20, 0x5555);
    put16(s, 0x7978 + 0x20, 0x0007);
    put16(s, 0x70E2 + 0x20, 0x0123);
    put16(s, 0x61B6, 0x0020);
    EXPECT_TRUE(h().Compare(c.body, c.body == CODE_03B25B_M0X1 ? 0x03B25B : c.body == CODE_03B273_M0X1 ? 0x03B273 : 0x03B288, s,
                            Options()))
        << c.what;
    const Outcome o = h().RunNative(c.body, s);
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(o.cpu.s, s.s) << c.what;
    EXPECT_EQ(o.cpu.x, c.cur) << c.what << ": X = [$12]";
    EXPECT_FALSE(o.cpu.c) << c.what;
    EXPECT_EQ(o.sram[0x7972 - 0x6000], c.cur) << c.what << ": dp $12 as it was";
    EXPECT_EQ(slot_word(o, 0x6F00, 0x20), c.state) << c.what;
    if (c.xs) {
      EXPECT_EQ(slot_word(o, 0x7220, 0x20), c.xs) << c.what;
      EXPECT_EQ(slot_word(o, 0x7222, 0x20), 0xFE00) << c.what;
    }
    EXPECT_EQ(word(o, 0x0F32), c.sound ? 1 : 0) << c.what << ": sounds";
    if (c.sound) { EXPECT_EQ(word(o, 0x0F30), c.sound) << c.what; }
    EXPECT_EQ(word(o, 0x61B6), c.released ? 0 : 0x0020) << c.what;
    EXPECT_EQ(word(o, c.mark), c.value) << c.what << std::hex << " at $" << c.mark;
  }
}

}  // namespace
