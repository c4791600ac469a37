// Bank-03 services from $03:9F91: every body against the interpreter
// running the same 65816 code with clocks from many seeded states, and what
// each routine family is stated to do.
#include <gtest/gtest.h>

#include <string>

#include "game/bank03.h"
#include "tests/game/fixtures.h"
#include "tests/game/harness.h"

namespace {

using b00test::Harness;
using b00test::Options;
using b00test::Outcome;
using b00test::StartState;

constexpr uint8_t kM0X1 = 0x10;

class Bank03Share2 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank03_rows(&n);
    ASSERT_TRUE(h().Load("bank03_share2", rows, n));
    h().SetBounds(1000, 2000000);
  }
  static void TearDownTestSuite() { h().Unload(); }
  static Harness& h() {
    static Harness harness;
    return harness;
  }
};

void put16(StartState& s, uint32_t addr, uint16_t v) { s.mem.push_back({addr, {uint8_t(v), uint8_t(v >> 8)}}); }
uint16_t word(const Outcome& o, uint16_t addr) {
  if (addr >= 0x6000) return uint16_t(o.sram[addr - 0x6000] | (o.sram[addr - 0x5FFF] << 8));
  return uint16_t(o.wram[addr] | (o.wram[addr + 1] << 8));
}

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
    for (unsigned seed = 0; seed < 48; seed++)
      EXPECT_TRUE(h().Compare(b.body, b.pc, b00test::start_for(b, it->second, seed), opt)) << b.name << " " << seed;
  }
}

// The player-hit response: which reaction runs (stand-ins count at
// $0F00 + index), the sound and the words written, and the exits.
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
    EXPECT_EQ(word(o, 0x0F40), c.defeat ? 1 : 0) << c.what << ": defeat";
    EXPECT_EQ(word(o, 0x607A), c.hit ? 0x0017 : 0x7777) << c.what;
    EXPECT_EQ(word(o, 0x60D4), c.hit ? 0 : 0x7777) << c.what;
    for (uint8_t k = 0; k <= 18; k += 2) {
      const bool ran = c.hit && (k == c.mode || (c.mode == 0 && k == 18)) && k != 10;
      EXPECT_EQ(word(o, uint16_t(0x0F00 + k)), ran ? 1 : 0) << c.what << " reaction " << int(k);
    }
    EXPECT_EQ(o.cpu.x, c.hit || c.defeat ? c.current : 0x44) << c.what << ": X";
    if (c.defeat) EXPECT_FALSE(o.cpu.c) << c.what;
  }
}

// A mode index the table does not list calls the word the ROM holds there
// (here the first bytes of the first reaction's code, $EE $0F06 ...), as the
// game does; the interpreter does the same.
TEST_F(Bank03Share2, UnlistedModeIndexCallsTheRomWord) {
  StartState s = sprite_call(0x44, 0x18);
  s.mem.push_back({0x60AE, {20}});
  for (uint8_t k : {20, 22}) {
    s.mem.back() = {0x60AE, {k}};
    EXPECT_TRUE(h().Compare(player_hit_sprite_M0X1, 0x03A858, s, Options())) << int(k);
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
