// Bank-12 bodies against the interpreter running the same 65816 code at the
// routines' ROM addresses (every body at its widths, with clocks, from
// seeded states, run by the row harness) and what each is stated to do:
// the level map's screen slots, the tile steps, the random byte and the
// tile routines. The rows against the inventory: Inventory.*.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "game/bank12.h"
#include "runtime/bus/cpu_bus.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "tests/game/harness_suite.h"

namespace {

using b00test::Harness;
using b00test::Options;
using b00test::Outcome;
using b00test::put16;
using b00test::StartState;

class Bank12 : public HarnessSuite<Bank12> {
 protected:
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank12_rows(&n);
    ASSERT_TRUE(h().Load("bank12_terrain", rows, n));
    h().SetBounds(1000, 2000000);
  }
};

uint16_t map_word(const Outcome& o, uint16_t offset) {
  return uint16_t(o.wram[0x18000 + offset] | (o.wram[0x18001 + offset] << 8));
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

namespace {

// The tile words the fixture's pointer tables lead to: word k is
// $0A01 + k * $0101.
constexpr uint16_t tile_word(int k) { return uint16_t(0x0A01 + 0x0101 * k); }

// The driver clears the row offset and the selector, locates the tile
// (allocating a new screen's slot first) and takes pointer 3 when the row
// limit is 0, else pointer 2 (the cleared selector). The three pointers
// lead to tile routines that write apart: the parity tile, the sum tile and
// the single RTL.
TEST_F(Bank12, DriverPicksItsPointerAfterLocatingTheTile) {
  struct Case {
    const char* what;
    uint16_t limit, selector, row;
    uint16_t want;  // the word at the drawing position afterwards
  } cases[] = {
      {"row limit 0: pointer 3", 0, 1, 0, 0x4321},
      {"selector clear: pointer 2", 1, 0, 0, 0x8712},
      {"the selector is cleared first: pointer 2", 1, 1, 0, 0x8712},
      {"the row offset is cleared first", 1, 0, 5, 0x8712},
  };
  for (const Case& c : cases) {
    StartState s;
    s.p = 0x30;
    s.db = 0x12;
    s.mem = {{0x00001B, {0x34, 0x23}}, {0x006CCD, {0x80}}, {0x000D4D, {0}}, {0x000097, {0}},
             {0x00001F, {0x78, 0xB1, 0x12, 0x00, 0xBC, 0x12, 0x54, 0xAB, 0x12}},
             {0x000028, {uint8_t(c.selector)}}, {0x00002C, {uint8_t(c.row)}},
             {0x00009B, {0x77}}, {0x000014, {0x66}}};
    put16(s, 0x15, 0x0002);
    put16(s, 0x19, c.limit);
    put16(s, 0x7F8268, 0x4321);
    const Outcome o = h().RunNative(CODE_1285EC_M1X1, s);
    EXPECT_TRUE(o.finished) << c.what;
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(o.cpu.s, s.s) << c.what << ": returned to the caller";
    EXPECT_EQ(o.sram[0x0CCD] & 0x3F, 1) << c.what << ": the new screen gets slot 1";
    EXPECT_EQ(o.wram[0x1D] | (o.wram[0x1E] << 8), 0x0268) << c.what;
    EXPECT_EQ(o.wram[0x12] | (o.wram[0x13] << 8), 0x4321) << c.what << ": the tile found there";
    EXPECT_EQ(map_word(o, 0x0268), c.want) << c.what;
    for (uint16_t a : {0x14, 0x28, 0x2C, 0x9B}) EXPECT_EQ(o.wram[a], 0) << c.what << " $" << std::hex << a;
  }
}

// The lookup leaves index x 2 in $00, the offset in $1D and the tile in $12,
// and returns with 8-bit registers.
TEST_F(Bank12, LocateTheDrawingPosition) {
  StartState s;
  s.p = 0x30;
  s.kind = 2;
  s.db = 0x12;
  s.mem = {{0x00001B, {0x9F, 0x05}}, {0x006CAF, {0x87}}};
  put16(s, 0x7F8F3E, 0xBEEF);
  const Outcome o = h().RunNative(CODE_1286FD_M1X1, s);
  EXPECT_EQ(o.wram[0x00] | (o.wram[0x01] << 8), 0x013E);
  EXPECT_EQ(o.wram[0x1D] | (o.wram[0x1E] << 8), 0x0F3E);
  EXPECT_EQ(o.wram[0x12] | (o.wram[0x13] << 8), 0xBEEF);
  EXPECT_EQ(cpu_state_compose_p(&o.cpu) & 0x30, 0x30);
}

// The tile routines that choose a tile by table, replacement or work RAM.
TEST_F(Bank12, TileRoutinesByTable) {
  struct Case {
    const char* what;
    RecompBody body;
    uint16_t object, existing, want;
  } cases[] = {
      {"per-object pointer 3", CODE_12ABE1_M1X1, 3, 0x7777, tile_word(3)},
      {"per-object pointer 19", CODE_12ABE1_M1X1, 19, 0x7777, tile_word(0)},
      {"replacement of entry 0", CODE_12B14A_M1X1, 0, tile_word(0), tile_word(8)},
      {"two entries match: the first wins", CODE_12B14A_M1X1, 0, tile_word(1), tile_word(9)},
      {"replacement of entry 4", CODE_12B14A_M1X1, 0, tile_word(4), tile_word(1)},
      {"no entry matches", CODE_12B14A_M1X1, 0, 0x7777, 0x7777},
  };
  for (const Case& c : cases) {
    StartState s;
    s.p = 0x30;
    s.db = 0x12;
    put16(s, 0x15, c.object);
    put16(s, 0x12, c.existing);
    put16(s, 0x1D, 0x0642);
    put16(s, 0x7F8642, 0x7777);
    const Outcome o = h().RunNative(c.body, s);
    EXPECT_EQ(map_word(o, 0x0642), c.want) << c.what;
    EXPECT_EQ(cpu_state_compose_p(&o.cpu) & 0x30, 0x30) << c.what;
  }
}

// The random tile is one of the four table words; the work-RAM byte lands
// at the low byte of the offset only.
TEST_F(Bank12, RandomTileAndWorkRamByte) {
  StartState s;
  s.p = 0x30;
  s.db = 0x12;
  put16(s, 0x1D, 0x0642);
  s.mem.push_back({0x001D1A, {0x5A}});
  const Outcome r = h().RunNative(CODE_12ABFF_M1X1, s);
  const uint16_t w = map_word(r, 0x0642);
  EXPECT_TRUE(w == 0x1111 || w == 0x2222 || w == 0x3333 || w == 0x4444) << std::hex << w;
  EXPECT_EQ(cpu_state_compose_p(&r.cpu) & 0x30, 0x30);
  const Outcome b = h().RunNative(CODE_12AD2D_M1X1, s);
  EXPECT_EQ(b.wram[0x18042], 0x5A);
  EXPECT_EQ(map_word(b, 0x0642), 0);
}

// Through bank 01 (the fixture's stand-in sets Z when bit 1 of X is clear):
// Z clear returns at once; Z set goes on in the interpreter.
TEST_F(Bank12, TileThroughBank01) {
  struct Case {
    const char* what;
    RecompBody body;
    uint16_t offset, want_map, want_12;
  } cases[] = {
      {"A734, Z clear", CODE_12A734_M1X1, 0x0642, 0x7777, 0x1234},
      {"A734, Z set: the rest writes $12", CODE_12A734_M1X1, 0x0640, 0x1234, 0x1234},
      {"A749, Z clear", CODE_12A749_M1X1, 0x0642, 0x7777, 0x1234},
      {"A749, Z set: the rest clears $12", CODE_12A749_M1X1, 0x0640, 0x7777, 0x0000},
  };
  for (const Case& c : cases) {
    StartState s;
    s.p = 0x30;
    s.db = 0x12;
    put16(s, 0x12, 0x1234);
    put16(s, 0x1D, c.offset);
    put16(s, 0x7F8000u + c.offset, 0x7777);
    const Outcome o = h().RunNative(c.body, s);
    EXPECT_TRUE(o.finished) << c.what;
    EXPECT_EQ(o.cpu.s, s.s) << c.what;
    EXPECT_EQ(map_word(o, c.offset), c.want_map) << c.what;
    EXPECT_EQ(o.wram[0x12] | (o.wram[0x13] << 8), c.want_12) << c.what;
  }
}

// The neighbour-tile routines: every screen has a slot, the map is filled
// with $EEEE so the zero words show; the tiles around (x, y) of the base.
struct Neighbours {
  static uint16_t pos(int x, int y) {
    x = (x + 256) % 256;
    y = (y + 128) % 128;
    return uint16_t(((y >> 4) << 12) | ((x >> 4) << 8) | ((y & 15) << 4) | (x & 15));
  }
  static uint8_t slot(int screen) { return uint8_t(1 + (screen * 5) % 63); }
  static uint16_t off(int x, int y) {
    const uint16_t p = pos(x, y);
    return uint16_t(slot(p >> 8) * 0x200 + 2 * (p & 0xFF));
  }
  static StartState state(int x, int y, uint16_t object, uint16_t existing) {
    StartState s;
    s.p = 0x30;
    s.db = 0x12;
    std::vector<uint8_t> slots(0x80);
    for (int k = 0; k < 0x80; k++) slots[k] = uint8_t(0x80 | slot(k));
    s.mem.push_back({0x006CAA, slots});
    s.mem.push_back({0x7F8000, std::vector<uint8_t>(0x8000, 0xEE)});
    put16(s, 0x1B, pos(x, y));
    put16(s, 0x1D, off(x, y));
    put16(s, 0x12, existing);
    put16(s, 0x15, object);
    put16(s, 0x1CD0, 0x2000);
    put16(s, 0x1D0E, 0x3000);
    put16(s, 0x1C66, 0x4000);
    put16(s, 0x1C60, 0x5000);
    return s;
  }
};

TEST_F(Bank12, TileWithAnEdgeByParity) {
  struct Case {
    const char* what;
    int x, y;
    uint16_t existing;
    int side;  // -1 left, +1 right
    uint16_t tile, above;
  } cases[] = {
      {"parity 0", 40, 20, 0x2000, -1, 0x3000, 0x4000},
      {"parity 1", 40, 20, 0x2001, +1, 0x3001, 0x5000},
      {"parity 0 from column 0: the screen to the left", 16, 33, 0x2002, -1, 0x3000, 0x4000},
      {"parity 1 from x 255: wraps to x 0", 255, 64, 0x1FFF, +1, 0x3001, 0x5000},
  };
  for (const Case& c : cases) {
    const StartState s = Neighbours::state(c.x, c.y, 0, c.existing);
    const Outcome o = h().RunNative(CODE_12BB63_M1X1, s);
    EXPECT_EQ(map_word(o, Neighbours::off(c.x, c.y)), c.tile) << c.what;
    EXPECT_EQ(map_word(o, Neighbours::off(c.x, c.y - 1)), c.above) << c.what;
    EXPECT_EQ(map_word(o, Neighbours::off(c.x + c.side, c.y)), 0) << c.what;
    EXPECT_EQ(map_word(o, Neighbours::off(c.x + c.side, c.y - 1)), 0) << c.what;
    EXPECT_EQ(map_word(o, Neighbours::off(c.x - c.side, c.y)), 0xEEEE) << c.what << ": the other side kept";
    EXPECT_EQ(cpu_state_compose_p(&o.cpu) & 0x30, 0x30) << c.what;
  }
}

// The pair by object number (the tables are indexed by the number itself,
// so consecutive entries share a byte) and the adjusted tile with its tile
// below.
TEST_F(Bank12, TilePairAndTileBelow) {
  static const uint8_t pair[] = {0x10, 0xA1, 0x21, 0xB2, 0x32, 0xC3, 0x43, 0xD4, 0x54, 0xE5,
                                 0x65, 0xF6, 0x76, 0x07, 0x87, 0x18, 0x98, 0x29, 0xA9, 0x3A};
  for (uint16_t obj : {0, 3, 4, 7}) {
    const Outcome o = h().RunNative(CODE_12BD8E_M1X1, Neighbours::state(40, 20, obj, 0));
    const int dx = obj & 4 ? -1 : 0, dy = obj & 4 ? 0 : -1;
    EXPECT_EQ(map_word(o, Neighbours::off(40, 20)), pair[obj] | (pair[obj + 1] << 8)) << obj;
    EXPECT_EQ(map_word(o, Neighbours::off(40 + dx, 20 + dy)), pair[8 + obj] | (pair[9 + obj] << 8)) << obj;
  }
  struct Below {
    uint16_t object, addend, below;
  } cases[] = {{0, 0x0102, 0x8104}, {1, 0x0401, 0x8104}, {4, 0x30C2, 0x8106}, {5, 0xA630, 0x8106}};
  for (const Below& c : cases) {
    const Outcome o = h().RunNative(CODE_12BDC0_M1X1, Neighbours::state(40, 127, c.object, 0x9000));
    EXPECT_EQ(map_word(o, Neighbours::off(40, 127)), uint16_t(0x9000 + 0x7AB5 + c.addend)) << c.object;
    EXPECT_EQ(map_word(o, Neighbours::off(40, 0)), c.below) << c.object << ": below y 127 is y 0";
  }
}

}  // namespace
