// Bank-13 level-object callbacks against the rules they implement, on the
// bank-13 test image: its synthetic tables and its stand-ins of the bank-12
// neighbour steps. Each case fills the level map and the object's direct
// page, runs the native body and checks every map word: the tiles the rules
// write hold their values, every other word still holds the sentinel.
#include <gtest/gtest.h>

#include <map>

#include "game/bank13.h"
#include "runtime/cpu_bus.h"
#include "tests/game/fixtures.h"
#include "tests/game/harness.h"

namespace {

using b00test::Harness;
using b00test::Outcome;
using b00test::StartState;

constexpr uint16_t kMapSentinel = 0xA5A5;
constexpr uint16_t kCell = 0x0246;  // map offset of the tile being drawn
std::vector<uint8_t> w16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

// The page table of the cases: screen k on page k AND 3, screens 4-7 without a page.
uint8_t page_of(unsigned screen) { return (screen & 0x7C) == 4 ? 0x80 : uint8_t(screen & 3); }

// Map offset of the tile (x + dx, y + row + dy) from a tile_position, as the
// neighbour steps give it: x wraps at 256 tiles, y at 128, no page = page 0.
uint16_t neighbour(uint16_t pos, unsigned row, int dx, int dy) {
  const unsigned y = ((((pos >> 4) & 0x0F) | ((pos >> 8) & 0x70)) + row + dy) & 0x7F;
  const unsigned x = (((pos & 0x0F) | ((pos >> 4) & 0xF0)) + dx) & 0xFF;
  const unsigned screen = (y & 0x70) | (x >> 4);
  return uint16_t((page_of(screen) & 0x3F) * 512 + ((y & 15) * 16 + (x & 15)) * 2);
}

StartState cell_state(uint8_t kind, uint16_t col, uint16_t width, uint16_t row, uint16_t height, uint16_t tile,
                      uint16_t pos) {
  StartState s;
  s.kind = kind;
  s.db = 0x13;
  s.caller = 0x12F000;
  std::vector<uint8_t> pages(0x80);
  for (unsigned k = 0; k < 0x80; k++) pages[k] = page_of(k);
  std::vector<uint8_t> map(0x8000);
  for (size_t i = 0; i < map.size(); i++) map[i] = uint8_t(kMapSentinel);
  s.mem = {{0x7F8000, map},
           {0x006CAA, pages},
           {0x000012, w16(tile)},
           {0x00001B, w16(pos)},
           {0x00001D, w16(kCell)},
           {0x000028, {uint8_t(col), uint8_t(col >> 8), uint8_t(width), uint8_t(width >> 8), uint8_t(row),
                       uint8_t(row >> 8), uint8_t(height), uint8_t(height >> 8)}}};
  return s;
}

// Every word of the level map holds the sentinel but the expected ones.
void expect_map(const std::map<uint16_t, uint16_t>& want) {
  for (uint32_t off = 0; off < 0x8000; off += 2) {
    auto it = want.find(uint16_t(off));
    const uint16_t got = cpu_read16(&g_cpu, 0x7F, uint16_t(0x8000 + off));
    EXPECT_EQ(got, it == want.end() ? kMapSentinel : it->second) << std::hex << "map offset $" << off;
  }
}

class LevelObjects : public ::testing::Test {
 protected:
  static Harness& h() {
    static Harness harness;
    return harness;
  }
  void SetUp() override {
    size_t n = 0;
    const DispatchEntry* rows = bank13_rows(&n);
    ASSERT_TRUE(h().Load("bank13_objects", rows, n));
  }
  void TearDown() override { h().Unload(); }
};

TEST_F(LevelObjects, BandedColumnCallbackTakesFootHeadAndBodyTiles) {
  // The test image: foot lists {$F000, $F002} (style 0) and {$F100, $F102}
  // (style 2); body words $8600, $8602, $8604 from $13:9586; head tables
  // $C600 + 2 x row and $E200 + 2 x row; the interpreted head routines give
  // $9404 (style 4), $8406 (6), $8E08 (8), $7A0C (12); the side-cap routine
  // (style 10) returns A, the row x 2, unchanged. Selectors the table does
  // not hold (odd, or past 12) make the call in the interpreter, which reaches
  // the routines the words at $13:956D and $13:957A name: $EA95 and $F0A0.
  struct Case {
    uint8_t style;
    uint16_t row, height, tile, want;
  } cases[] = {
      {0, 0, 1, 0x9214, 0xF000},  // one row: the foot list's first word
      {0, 0, 2, 0x0000, 0xF002},  // two rows: row 0 the second word
      {2, 1, 2, 0x0000, 0xF100},
      {0, 0, 3, 0x9214, 0x9213},  // a head row replaces $9214 in the top row only
      {0, 1, 4, 0x9214, 0xC602},
      {2, 0, 3, 0x9214, 0x9216},
      {2, 3, 6, 0x1234, 0xE206},
      {0, 4, 7, 0x0000, 0x8600},  // body rows alternate
      {0, 5, 8, 0x0000, 0x8602},
      {2, 6, 9, 0x0000, 0x8602},
      {2, 7, 10, 0x0000, 0x8604},
      {4, 0, 4, 0x0000, 0x9404},
      {6, 1, 4, 0x0000, 0x8406},
      {8, 2, 5, 0x0000, 0x8E08},
      {10, 3, 6, 0x9500, 0x0006},
      {12, 1, 5, 0x0000, 0x7A0C},
      {14, 1, 5, 0x0000, 0xF0A0},
      {1, 0, 5, 0x0000, 0xEA95},
  };
  b00test::Options opt;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << int(c.style) << " row " << c.row << "/" << c.height);
    StartState s = cell_state(3, 0, 1, c.row, c.height, c.tile, 0x1234);
    s.p = 0x30;
    s.mem.push_back({0x0000A1, {c.style, 0}});
    Outcome out = h().RunNative(CODE_13958C_M1X1, s);
    expect_map({{kCell, c.want}});
    EXPECT_EQ(out.cpu.p & 0x30, 0x30) << "8-bit registers again";
    EXPECT_EQ(out.cpu.x, kCell & 0xFF);
    EXPECT_TRUE(h().Compare(CODE_13958C_M1X1, 0x13958C, s, opt));
  }
}

TEST_F(LevelObjects, SideCapsAroundTheFirstAndLastColumn) {
  // The test image: $13:905F {$DF00, $5F02}; above {$6300, $6302}, below
  // {$6700, $6702}, beside {$6B00, $6B02} for the first and the last column.
  struct Case {
    uint16_t a, x, col, width;
    uint16_t pos;
  } cases[] = {
      {0x9500, 0, 0, 3, 0x1234},  // first column: the left neighbour
      {0x9500, 0, 0, 3, 0x0540},  // screens without a page resolve into page 0
      {0x9500, 2, 2, 3, 0x1234},  // last column: the right neighbour
      {0x9500, 2, 0, 1, 0x0000},  // one column is the first; left wraps to column 255
      {0x9500, 0, 3, 4, 0x7FFF},  // rows wrap at 128, right wraps to column 0
      {0x9500, 0, 1, 3, 0x1234},  // a middle column: nothing
      {0x9501, 0, 0, 3, 0x1234},  // another tile: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "A $" << c.a << " column " << c.col << "/" << c.width
                                    << " position $" << c.pos);
    const unsigned row = 2;
    StartState s = cell_state(2, c.col, c.width, row, 5, 0, c.pos);
    s.p = 0x00;
    s.a = c.a;
    s.x = c.x;
    Outcome out = h().RunNative(bank_13_907E_M0X0, s);
    if (c.a != 0x9500) {
      expect_map({});
      EXPECT_EQ(out.cpu.x, 0xFFFF);
      EXPECT_EQ(out.cpu.a, c.a);
    } else if (c.col != 0 && c.col + 1 != c.width) {
      expect_map({});
      EXPECT_EQ(out.cpu.x, 0);
      EXPECT_EQ(out.cpu.a, c.col + 1);
    } else {
      const uint16_t k = c.col == 0 ? 0 : 2;
      expect_map({{neighbour(c.pos, row, 0, -1), uint16_t(0x6300 + k)},
                  {neighbour(c.pos, row, 0, 1), uint16_t(0x6700 + k)},
                  {neighbour(c.pos, row, k ? 1 : -1, 0), uint16_t(0x6B00 + k)}});
      EXPECT_EQ(out.cpu.x, c.x ? 0x5F02 : 0xDF00);
      EXPECT_EQ(bool(out.cpu.p & 0x80), c.x == 0) << "N from the X loaded last";
      EXPECT_EQ(out.cpu.a, 0x6B00 + k);
      EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x000C), k);
    }
    EXPECT_TRUE(h().Compare(bank_13_907E_M0X0, 0x13907E, s));
  }
}

}  // namespace
