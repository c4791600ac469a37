// Bank-12 bodies against the interpreter running the same 65816 code at the
// routines' ROM addresses (every body at its widths, with clocks, from
// seeded states) and what each is stated to do: the level map's screen
// slots, the tile steps, the random byte and the tile routines. The rows
// against the inventory: Inventory.*.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "game/bank12.h"
#include "runtime/cpu_bus.h"
#include "tests/game/harness.h"

namespace {

using b00test::Harness;
using b00test::Options;
using b00test::Outcome;
using b00test::StartState;

class Bank12 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank12_rows(&n);
    ASSERT_TRUE(h().Load("bank12_terrain", rows, n));
    h().SetBounds(1000, 2000000);
  }
  static void TearDownTestSuite() { h().Unload(); }
  static Harness& h() {
    static Harness harness;
    return harness;
  }
};

void put16(StartState& s, uint32_t addr, uint16_t v) { s.mem.push_back({addr, {uint8_t(v), uint8_t(v >> 8)}}); }
uint16_t map_word(const Outcome& o, uint16_t offset) {
  return uint16_t(o.wram[0x18000 + offset] | (o.wram[0x18001 + offset] << 8));
}

// The screen-slot table with some screens given slots, the slot flags, the
// counter and a base position with its row offset.
StartState state_for(const BodyInfo& b, unsigned seed) {
  std::mt19937 rng(seed * 7919u + b.pc);
  StartState s;
  s.p = uint8_t((b.widths & 2 ? 0x20 : 0) | (b.widths & 1 ? 0x10 : 0) | (rng() & 0xC3));
  // The routines returning with RTS; the rest are called with JSL.
  static const uint32_t near[] = {0x128824, 0x1286FD, 0x12BB82, 0x12BBC0, 0x12BDB2, 0x12BDB7};
  s.kind = std::find(std::begin(near), std::end(near), b.pc) != std::end(near) ? 2 : 3;
  s.caller = 0x12F000;
  s.a = uint16_t(rng());
  s.x = uint16_t(rng() % 0x80);
  s.y = uint16_t(rng());
  s.db = 0x12;
  std::vector<uint8_t> slots(0x80), flags(0x40);
  for (auto& v : slots) v = uint8_t(rng() % 3 ? 0x80 : 0x80 | (1 + rng() % 63));
  for (auto& v : flags) v = uint8_t(rng() % 2 ? 0 : 1);
  s.mem.push_back({0x006CA9, {uint8_t(rng())}});
  s.mem.push_back({0x006CAA, slots});
  s.mem.push_back({0x000D4E, flags});
  s.mem.push_back({0x000D4D, {uint8_t(1 + rng() % 62)}});
  put16(s, 0x00, uint16_t(2 * (rng() % 0x100)));
  put16(s, 0x0E, uint16_t(rng() & 0x7FFF));
  put16(s, 0x2C, uint16_t(rng() % 3 ? rng() % 0x100 : 0));
  // Object numbers within the per-object pointer table for $12:ABE1 (its
  // entries lead to ROM words; beyond it a pointer can reach unmapped
  // addresses, whose open-bus value the bodies do not model).
  put16(s, 0x15, uint16_t(rng() % (b.pc == 0x12ABE1 ? 20 : 0x200)));
  put16(s, 0x1D, uint16_t(2 * (rng() % 0x4000)));
  // The drawing position, the tile there (at times one the replacement
  // table looks for), the tile words kept in work RAM, the row limit, the
  // pointer selector and three tile-routine pointers (address - 1).
  s.mem.push_back({0x00001B, {uint8_t(rng()), uint8_t(rng() % 0x80)}});
  put16(s, 0x12, rng() % 2 ? uint16_t(0x0A01 + 0x0101 * (rng() % 10)) : uint16_t(rng()));
  for (uint32_t a : {0x1CD0u, 0x1D0Eu, 0x1C66u, 0x1C60u, 0x1D1Au}) put16(s, a, uint16_t(rng()));
  put16(s, 0x19, uint16_t(rng() % 3));
  put16(s, 0x28, uint16_t(rng() % 2));
  static const uint16_t tile_routines[] = {0xAB54, 0xB178, 0xBC00, 0xBB62, 0xBD8D, 0xBDBF, 0xABE0, 0xB149};
  for (uint32_t a : {0x1Fu, 0x22u, 0x25u}) {
    put16(s, a, tile_routines[rng() % 8]);
    s.mem.push_back({a + 2, {0x12}});
  }
  std::vector<uint8_t> map(0x400);
  for (auto& v : map) v = uint8_t(rng());
  s.mem.push_back({0x7F8000u + (rng() % 0x3E) * 0x200, map});
  return s;
}

TEST_F(Bank12, EveryBodyMatchesTheInterpreterWithClocks) {
  size_t n = 0;
  const BodyInfo* bodies = bank12_bodies(&n);
  ASSERT_EQ(n, 26u);
  for (size_t i = 0; i < n; i++) {
    const BodyInfo& b = bodies[i];
    Options opt;
    // The random byte samples the beam: the body at its block's start plus
    // the block's cost, the interpreter at the instruction.
    if (b.pc == 0x128875) opt.ignore_a_mask = 0x00FF;
    for (unsigned seed = 0; seed < 8; seed++) {
      const StartState s = state_for(b, seed);
      EXPECT_TRUE(h().Compare(b.body, b.pc, s, opt)) << b.name << " seed " << seed;
    }
  }
}

// The offset of a tile of screen X: allocated from the counter's slot on,
// skipping used slots, wrapping from 63 to 0.
TEST_F(Bank12, ScreenSlotLookupAndAllocation) {
  struct Case {
    const char* what;
    uint8_t screen, table, counter;
    std::vector<uint8_t> used;  // flags set
    uint8_t slot;               // the slot the screen ends with
    uint8_t counter_after, count_after;
  } cases[] = {
      {"first screen after the load", 0x23, 0x80, 0, {}, 1, 1, 1},
      {"has a slot", 0x23, 0x85, 4, {}, 5, 4, 0},
      {"used slots skipped", 0x10, 0x80, 4, {5, 6}, 7, 5, 1},
      {"wraps past 63 to slot 0", 0x10, 0x80, 62, {63}, 0, 63, 1},
  };
  for (const Case& c : cases) {
    StartState s;
    s.p = 0x30;
    s.kind = 2;
    s.x = c.screen;
    s.db = 0x12;
    std::vector<uint8_t> flags(0x40, 0);
    for (uint8_t u : c.used) flags[u] = u;
    s.mem = {{0x006CAAu + c.screen, {c.table}}, {0x000D4E, flags}, {0x000D4D, {c.counter}}, {0x000097, {0}},
             {0x000000, {0x26, 0x00}}};
    const Outcome o = h().RunNative(CODE_128824_M1X1, s);
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(o.cpu.x, uint16_t(c.slot * 0x200 + 0x26)) << c.what;
    EXPECT_EQ(o.cpu.a, o.cpu.x) << c.what;
    EXPECT_EQ(o.cpu.mf | o.cpu.xf, 0) << c.what << ": 16-bit registers";
    EXPECT_EQ(o.sram[0x0CAA + c.screen] & 0x3F, c.slot) << c.what;
    if (c.table == 0x80) {
      EXPECT_EQ(o.wram[0x0D4E + c.slot], c.slot) << c.what;
    }
    EXPECT_EQ(o.wram[0x0D4D], c.counter_after) << c.what;
    EXPECT_EQ(o.wram[0x97], c.count_after) << c.what;
  }
}

// Counter at 63 and a new screen: the 64th allocation stops the game in the
// halt (bank 10's body), entered with 16-bit registers: the native run
// never returns, the frame watchdog ends it.
TEST_F(Bank12, SixtyFourthAllocationHalts) {
  StartState s;
  s.p = 0x30;
  s.kind = 2;
  s.x = 0x40;
  s.db = 0x12;
  s.mem = {{0x006CEA, {0x80}}, {0x000D4D, {63}}};
  h().SetBounds(30, 20000);
  const Outcome o = h().RunNative(CODE_128824_M1X1, s);
  h().SetBounds(1000, 2000000);
  EXPECT_FALSE(o.finished);
  EXPECT_GT(o.cycles, 3000u) << "the halt's passes charged";
  EXPECT_EQ(o.wram[0x0D4D], 64);
  EXPECT_EQ(o.sram[0x0CEA], 0x80) << "no slot given";
  EXPECT_EQ(o.cpu.mf | o.cpu.xf, 0);
}

// The neighbours of a base position, x 0-255 and y 0-127 wrapping, plus the
// row offset; the slot of the target screen (slot 0 when it has none).
TEST_F(Bank12, TileSteps) {
  auto pos = [](int x, int y) { return uint16_t(((y >> 4) << 12) | ((x >> 4) << 8) | ((y & 15) << 4) | (x & 15)); };
  struct Step {
    RecompBody body;
    int dx, dy;
  } steps[] = {{CODE_128719_M0X0, 0, -1}, {CODE_12875D_M0X0, 0, 1}, {CODE_1287A1_M0X0, -1, 0}, {CODE_1287E2_M0X0, 1, 0}};
  struct Base {
    int x, y, row;
  } bases[] = {{5, 5, 0}, {0, 0, 0}, {255, 127, 0}, {16, 15, 0}, {15, 16, 0}, {40, 20, 0x12}, {100, 120, 0x21}};
  for (const Step& st : steps)
    for (const Base& b : bases) {
      StartState s;
      s.p = 0x00;
      s.kind = 3;
      s.db = 0x12;
      put16(s, 0x0E, pos(b.x, b.y));
      put16(s, 0x2C, uint16_t(b.row));
      std::vector<uint8_t> slots(0x80);
      for (int k = 0; k < 0x80; k++) slots[k] = uint8_t(k % 5 ? 0x80 | ((k * 7) % 64) : 0x80);
      s.mem.push_back({0x006CAA, slots});
      const Outcome o = h().RunNative(st.body, s);
      const int row = (b.row & 0x0F) + 16 * (b.row >> 4);
      const int tx = (b.x + st.dx + 256) % 256, ty = (b.y + row + st.dy + 128) % 128;
      const uint16_t p = pos(tx, ty);
      const int screen = p >> 8;
      const uint16_t want = uint16_t((slots[screen] & 0x3F) * 0x200 + 2 * (p & 0xFF));
      EXPECT_EQ(o.cpu.x, want) << "step " << st.dx << "," << st.dy << " from " << b.x << "," << b.y << " row " << b.row;
      EXPECT_EQ(o.cpu.a, want);
      EXPECT_EQ(o.wram[0x00] | (o.wram[0x01] << 8), 2 * (p & 0xFF));
      EXPECT_EQ(o.wram[0x0E] | (o.wram[0x0F] << 8), pos(b.x, b.y)) << "the base is kept";
    }
}

// The random byte keeps the caller's P and the high byte of A.
TEST_F(Bank12, RandomByteKeepsFlagsAndWidths) {
  for (uint8_t p : {0x30, 0x31, 0x10, 0x13, 0x00, 0xC3}) {
    StartState s;
    s.p = p;
    s.a = 0xA55A;
    const RecompBody body = (p & 0x30) == 0x30 ? CODE_128875_M1X1 : (p & 0x10) ? CODE_128875_M0X1 : CODE_128875_M0X0;
    const Outcome o = h().RunNative(body, s);
    EXPECT_EQ(cpu_state_compose_p(&o.cpu), p);
    EXPECT_EQ(o.cpu.a >> 8, 0xA5);
  }
}

TEST_F(Bank12, SingleTileRoutines) {
  struct Case {
    const char* what;
    RecompBody body;
    uint16_t object, want;
  } cases[] = {
      {"parity, even", CODE_12B179_M1X1, 0x0006, 0x1357},
      {"parity, odd", CODE_12B179_M1X1, 0x0007, 0x2468},
      {"sum", CODE_12BC01_M1X1, 0x00F0, 0x8800},
      {"sum with the high byte", CODE_12BC01_M1X1, 0x0201, 0x8911},
      {"nothing", CODE_12AB55_M1X1, 0x0001, 0x7777},
  };
  for (const Case& c : cases) {
    StartState s;
    s.p = 0x31;
    s.db = 0x12;
    put16(s, 0x15, c.object);
    put16(s, 0x1D, 0x0642);
    put16(s, 0x7F8642, 0x7777);
    const Outcome o = h().RunNative(c.body, s);
    EXPECT_EQ(map_word(o, 0x0642), c.want) << c.what;
    EXPECT_EQ(cpu_state_compose_p(&o.cpu) & 0x30, 0x30) << c.what;
  }
}

}  // namespace
