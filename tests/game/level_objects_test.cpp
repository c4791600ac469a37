// Bank-13 level-object callbacks against the rules they implement, on the
// bank-13 test image: its synthetic tables and its stand-ins of the bank-12
// neighbour steps. Each case fills the level map and the object's direct
// page, runs the native body and checks every map word: the tiles the rules
// write hold their values, every other word still holds the sentinel.
#include <gtest/gtest.h>

#include <map>

#include "game/bank13.h"
#include "runtime/bus/cpu_bus.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"

namespace {

using b00test::Harness;
using b00test::Outcome;
using b00test::StartState;
using b00test::w16;

constexpr uint16_t kMapSentinel = 0xA5A5;
constexpr uint16_t kCell = 0x0246;  // map offset of the tile being drawn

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

// The surface tile words at $1C40-$1D3F: the word at address a is $4000 | a,
// so "tile $1CAC" is $5CAC.
constexpr uint16_t T(uint16_t a) { return uint16_t(0x4000 | a); }
std::vector<uint8_t> surface_words() {
  std::vector<uint8_t> v;
  for (uint16_t a = 0x1C40; a < 0x1D40; a += 2) {
    v.push_back(uint8_t(T(a)));
    v.push_back(uint8_t(T(a) >> 8));
  }
  return v;
}
void put_map(StartState& s, uint16_t off, uint16_t tile) { s.mem.push_back({0x7F8000u + off, w16(tile)}); }

// Calls of the stand-ins: the random source, $13:8055 and $13:AC15.
uint8_t random_calls() { return cpu_read8(&g_cpu, 0, 0x1FFF); }
uint16_t index_calls() { return cpu_read16(&g_cpu, 0, 0x1FF8); }
uint16_t refine_calls() { return cpu_read16(&g_cpu, 0, 0x1FF6); }

// The comparison options of a body (its hand-over sites).
b00test::Options options(RecompBody body) {
  size_t n = 0;
  const BodyInfo* info = bank13_bodies(&n);
  for (size_t i = 0; i < n; i++)
    if (info[i].body == body) return b00test::options_for(info[i]);
  ADD_FAILURE() << "no such body";
  return {};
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

// Where a fix-up lands, relative to the tile being drawn.
enum Spot : uint8_t { kHere, kLeft, kRight, kAbove, kBelow };
struct Write {
  Spot at;
  uint16_t tile;
};
uint16_t spot(Spot at, uint16_t pos, unsigned row) {
  switch (at) {
    case kLeft: return neighbour(pos, row, -1, 0);
    case kRight: return neighbour(pos, row, 1, 0);
    case kAbove: return neighbour(pos, row, 0, -1);
    case kBelow: return neighbour(pos, row, 0, 1);
    default: return kCell;
  }
}

TEST_F(LevelObjects, SurfaceCallbacksChooseTilesAndJoinTheEdges) {
  // Tables of the test image: $13:8121 names $1D02 + 2k, $13:82A8 names
  // $1D20 + 2k (even IDs k = 0-3, odd ones 4-7).
  struct Case {
    const char* what;
    bool two_variant;  // CODE_138231, else CODE_1380B4
    uint16_t tile, row, height, pos;
    uint8_t id, rnd;
    std::vector<Write> around;  // tiles placed before the run
    std::vector<Write> want;    // the map afterwards, beside the sentinel
    uint8_t randoms;            // calls of the random source
    std::vector<std::pair<uint16_t, uint16_t>> words = {};  // surface words changed
  } cases[] = {
      {"tile $1CF4 kept", false, T(0x1CF4), 0, 3, 0x1234, 0, 0, {}, {}, 0},
      {"tile $1CF6 kept", false, T(0x1CF6), 1, 3, 0x1234, 0, 0, {}, {}, 0},
      {"inside $1CD4-$1CE8 kept", false, 0x5CE7, 0, 3, 0x1234, 0, 0, {}, {}, 0},
      {"end of the range drawn", false, T(0x1CE8), 0, 3, 0x1234, 0, 5, {}, {{kHere, T(0x1D0C)}}, 1},
      {"an empty range keeps nothing", false, T(0x1CD4), 0, 3, 0x1234, 0, 0xFF, {}, {{kHere, T(0x1D10)}}, 1,
       {{0x1CE8, 0x5CD0}}},
      {"plain surface joins both sides", false, 0x1111, 1, 3, 0x1234, 0, 2,
       {{kLeft, T(0x1CAC)}, {kRight, T(0x1CAC)}},
       {{kLeft, T(0x1CCA)}, {kRight, T(0x1CCC)}, {kBelow, T(0x1CC2)}, {kHere, T(0x1D06)}}, 1},
      {"left side only, screen without a page", false, 0x1111, 1, 3, 0x0540, 0, 0x0B, {{kLeft, T(0x1CAC)}},
       {{kLeft, T(0x1CCA)}, {kBelow, T(0x1CC4)}, {kHere, T(0x1D08)}}, 1},
      {"right side across the level's edge", false, 0x1111, 0, 2, 0x7FFF, 0, 0, {{kRight, T(0x1CAC)}},
       {{kRight, T(0x1CCC)}, {kBelow, T(0x1CC2)}, {kHere, T(0x1D02)}}, 1},
      {"step tile above the bottom row is plain", false, T(0x1CB6), 0, 3, 0x1234, 0, 1,
       {{kLeft, T(0x1CE8)}}, {{kLeft, T(0x1CE8)}, {kHere, T(0x1D04)}}, 1},
      {"one row: step joins on the left first", false, T(0x1CB6), 0, 1, 0x1234, 0, 0,
       {{kLeft, 0x5CAF}, {kRight, T(0x1CEA)}},
       {{kLeft, 0x5CAF}, {kRight, T(0x1CEA)}, {kBelow, T(0x1CC2)}, {kHere, T(0x1CCC)}}, 0},
      {"step joins on the right", false, T(0x1CB8), 2, 3, 0x1234, 0, 0, {{kLeft, T(0x1CB6)}, {kRight, 0x5CB5}},
       {{kLeft, T(0x1CB6)}, {kRight, 0x5CB5}, {kBelow, T(0x1CC4)}, {kHere, T(0x1CCA)}}, 0},
      {"step with nothing to join", false, T(0x1CB6), 2, 3, 0x1234, 0, 0, {{kRight, T(0x1CEC)}},
       {{kRight, T(0x1CEC)}, {kHere, T(0x1CAC)}}, 0},
      {"bottom row keeps tile $1CC2", false, T(0x1CC2), 0, 1, 0x1234, 0, 0, {}, {}, 0},
      {"bottom row keeps tile $1CCC", false, T(0x1CCC), 2, 3, 0x1234, 0, 0, {}, {}, 0},
      {"even cap", true, T(0x1C5C), 1, 3, 0x1234, 0x20, 3, {}, {{kHere, T(0x1CE4)}}, 1},
      {"odd cap", true, T(0x1C5E), 1, 3, 0x1234, 0x21, 3, {}, {{kHere, T(0x1CE4) + 1}}, 1},
      {"even variant", true, 0x1111, 1, 3, 0x1234, 0x20, 6, {}, {{kHere, T(0x1D24)}}, 1},
      {"odd variant, low bits only", true, 0x1111, 1, 3, 0x1234, 0x21, 0xFD, {}, {{kHere, T(0x1D2A)}}, 1},
      {"edge beside the surface", true, T(0x1CAC), 1, 3, 0x1234, 0x20, 0, {{kRight, T(0x1CAC)}},
       {{kRight, T(0x1CAC)}, {kAbove, T(0x1CE4)}, {kHere, T(0x1CA8)}}, 1},
      {"edge under a cap, right open", true, T(0x1CB6), 1, 3, 0x1234, 0x20, 0, {{kAbove, T(0x1CFE)}},
       {{kAbove, T(0x1CFE)}, {kBelow, T(0x1CC4)}, {kHere, T(0x1CA2)}}, 1},
      {"odd edge beside the surface", true, T(0x1CB8), 1, 3, 0x1234, 0x21, 0,
       {{kAbove, T(0x1D00)}, {kLeft, T(0x1CAC)}}, {{kAbove, T(0x1D00)}, {kLeft, T(0x1CAC)}, {kHere, T(0x1CAA)}}, 1},
      {"odd edge, left open, page 0", true, T(0x1CAC), 0, 1, 0x0540, 0x21, 0,
       {}, {{kAbove, T(0x1CE4) + 1}, {kBelow, T(0x1CC2)}, {kHere, T(0x1CA0)}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartState s = cell_state(3, 1, 3, c.row, c.height, c.tile, c.pos);
    s.p = 0x30;
    s.mem.push_back({0x001C40, surface_words()});
    for (const auto& w : c.words) s.mem.push_back({w.first, w16(w.second)});
    s.mem.push_back({0x000015, {c.id, 0x00}});
    s.mem.push_back({0x001FFE, {c.rnd, 0x00}});
    for (const Write& w : c.around) put_map(s, spot(w.at, c.pos, c.row), w.tile);
    RecompBody body = c.two_variant ? CODE_138231_M1X1 : CODE_1380B4_M1X1;
    Outcome out = h().RunNative(body, s);
    std::map<uint16_t, uint16_t> want;
    for (const Write& w : c.want) want[spot(w.at, c.pos, c.row)] = w.tile;
    expect_map(want);
    EXPECT_EQ(random_calls(), c.randoms);
    EXPECT_EQ(out.cpu.p & 0x30, 0x30) << "8-bit registers again";
    if (c.two_variant) { EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x000A), c.id & 1); }
    EXPECT_TRUE(h().Compare(body, c.two_variant ? 0x138231 : 0x1380B4, s));
  }
}

TEST_F(LevelObjects, TileWordChooserByColumn) {
  // $13:8055 (a stand-in) returns Y = [$1FF4] AND 6; $13:80A4 holds
  // $A400 + Y, $13:80AC $AC00 + Y.
  struct Case {
    uint16_t col, tile;
    uint8_t index;
    uint16_t want, calls;
  } cases[] = {
      {0, T(0x1CD6), 4, 0x1D00, 0},     {0, T(0x1CD4), 4, 0xA404, 1},
      {0x0100, 0x1111, 0xFE, 0xA406, 1},  // the byte $28 alone: column 0
      {2, T(0x1CD4), 0, 0x1CFE, 0},     {2, T(0x1CD6), 2, 0xAC02, 1},
      {0x00FF, 0x8000, 0, 0xAC00, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "column $" << c.col << " tile $" << c.tile);
    StartState s = cell_state(2, c.col, 3, 0, 3, c.tile, 0x1234);
    s.caller = 0x13F000;
    s.p = 0x30;
    s.mem.push_back({0x001C40, surface_words()});
    s.mem.push_back({0x001FF4, {c.index}});
    Outcome out = h().RunNative(CODE_138073_M1X1, s);
    expect_map({});
    EXPECT_EQ(out.cpu.a, c.want);
    EXPECT_EQ(out.cpu.p & 0xB0, 0x10 | (c.want & 0x8000 ? 0x80 : 0)) << "16-bit A, N from it";
    EXPECT_EQ(index_calls(), c.calls);
    EXPECT_TRUE(h().Compare(CODE_138073_M1X1, 0x138073, s));
  }
}

TEST_F(LevelObjects, TwoVariantFillConvertsTheTileAbove) {
  // $13:96AA holds $AA00 + 2k for k = 0-3; further entries read the bytes
  // that follow the table.
  struct Case {
    const char* what;
    uint16_t tile, row, height, variant;
    uint8_t rnd;
    uint16_t above;  // tile placed above the cell (0: none)
    uint16_t want_above, want;  // 0: unchanged / nothing written
  } cases[] = {
      {"cell $9B00 on the top row", 0x9B00, 0, 3, 0, 0, 0x963B, 0x963B, 0},
      {"cell $9B03 on the top row", 0x9B03, 0, 3, 0, 0, 0x963B, 0x963B, 0},
      {"above $963B", 0x9B04, 0, 3, 0, 1, 0x963B, 0x9B04, 0x9909},
      {"above $963C", 0x1234, 0, 3, 2, 0, 0x963C, 0x9B05, 0x990A},
      {"above $960E, cell $960F", 0x960F, 0, 3, 0, 1, 0x960E, 0x9B06, 0x9900},
      {"above $9B05 stays, cell $961C", 0x961C, 0, 3, 0, 0, 0x9B05, 0x9B05, 0x9901},
      {"one row: above $961D and a bottom tile", 0x9210, 0, 1, 0, 0, 0x961D, 0x9B07, 0xAA02},
      {"rows below the top leave the tile above", 0x920F, 2, 3, 0, 0, 0x963B, 0x963B, 0xAA00},
      {"bottom row below $920F", 0x920E, 2, 3, 0, 1, 0, 0, 0x9215},
      {"bottom row, other tiles, variant 0", 0x1234, 2, 3, 0, 1, 0, 0, 0x00AD},
      {"bottom row, other tiles, variant 2", 0x9312, 4, 5, 2, 0xFE, 0, 0, 0x00AE},
      {"inner row", 0x9215, 1, 3, 4, 0x81, 0, 0, 0x990D},
  };
  const uint16_t pos = 0x1234;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartState s = cell_state(3, 0, 2, c.row, c.height, c.tile, pos);
    s.p = 0x30;
    s.mem.push_back({0x0000A1, w16(c.variant)});
    s.mem.push_back({0x001FFE, {c.rnd}});
    const uint16_t up = neighbour(pos, c.row, 0, -1);
    if (c.above) put_map(s, up, c.above);
    h().RunNative(CODE_1396B2_M1X1, s);
    std::map<uint16_t, uint16_t> want;
    if (c.want_above) want[up] = c.want_above;
    if (c.want) want[kCell] = c.want;
    expect_map(want);
    EXPECT_TRUE(h().Compare(CODE_1396B2_M1X1, 0x1396B2, s));
  }
  // Past the table's four words the bottom-row index reads on into ROM.
  StartState s = cell_state(3, 0, 2, 2, 3, 0x9220, pos);
  s.p = 0x30;
  h().RunNative(CODE_1396B2_M1X1, s);
  const uint16_t rom = cpu_read16(&g_cpu, 0x13, 0x96AA + 2 * 0x11);
  expect_map({{kCell, rom}});
}

TEST_F(LevelObjects, RowListWritersAndTheDepthGradient) {
  // Row lists: $13:F7CF and $13:F9A7 name lists whose row r of list k holds
  // $7000 (or $8000) + $10 k + r, 0 where k + r is a multiple of 3; the
  // gradient $13:F634 holds $3400 + 2n.
  struct Case {
    const char* what;
    uint16_t row, variant;
    uint8_t rnd;
    uint16_t want_variant, want;  // want 0: cell unchanged
    uint8_t randoms;
  } cases[] = {
      {"row 0 chooses list 3; its row 0 holds 0", 0, 0, 0x93, 6, 0, 1},
      {"row 0 chooses list 7", 0, 4, 0x07, 14, 0x7070 + 0, 1},
      {"row 1 keeps the variant", 1, 6, 0x55, 6, 0x7031, 0},
      {"row 3 of list 7", 3, 14, 0x00, 14, 0x7073, 0},
      {"row 3 of list 0: 0", 3, 0, 0x00, 0, 0, 0},
      {"row 4: the random entry", 4, 2, 0x2C, 2, 0x3418, 1},
      {"row 11, entry 14", 11, 2, 0x00, 2, 0x341C, 1},
      {"row 11, clamped at 15", 11, 2, 0x0F, 2, 0x341E, 1},
      {"row 12 on: always entry 15", 12, 2, 0x00, 2, 0x341E, 1},
  };
  for (int list = 0; list < 2; list++)
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (list ? " (second writer)" : ""));
      StartState s = cell_state(3, 0, 2, c.row, 16, 0x1234, 0x1234);
      s.p = 0x30;
      s.mem.push_back({0x0000A1, w16(c.variant)});
      s.mem.push_back({0x00009B, w16(0)});
      s.mem.push_back({0x001FFE, {c.rnd}});
      RecompBody body = list ? CODE_13F9B7_M1X1 : CODE_13F7DF_M1X1;
      h().RunNative(body, s);
      const uint16_t want = c.want >= 0x7000 ? uint16_t(c.want + 0x1000 * list) : c.want;
      expect_map(want ? std::map<uint16_t, uint16_t>{{kCell, want}} : std::map<uint16_t, uint16_t>{});
      EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x00A1), c.want_variant);
      EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x009B), 1);
      EXPECT_EQ(random_calls(), c.randoms);
      EXPECT_TRUE(h().Compare(body, list ? 0x13F9B7 : 0x13F7DF, s));
    }
}

TEST_F(LevelObjects, EdgeWriterTakesItsTableEntryByColumnAndRow) {
  // The caller's table at $1E00: entry i is $E000 + i.
  struct Case {
    int col, width, row;
    int index;  // -1: nothing written
    uint16_t flag;  // the word $9B
  } cases[] = {
      {0, 1, 0, 1, 0},      {0, 3, 1, -1, 0},      {0, -1, 0, 3, 0},       // first column
      {1, 3, 5, 5, 0x8001}, {1, 3, 0, 0, 0},       {2, 3, 0, 0, 0},        // inner, last on row 0
      {2, 3, 1, -1, 0x8000}, {-2, -3, 0, 2, 0},    {-2, -3, 6, -1, 0x0001},  // last in either direction
      {-1, -3, 1, 3, 0x8000}, {1, -3, 2, 4, 0},                           // inner of a negative width
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.col << "/" << c.width << " row " << c.row);
    StartState s = cell_state(2, uint16_t(c.col), uint16_t(c.width), uint16_t(c.row), 8, 0x1234, 0x1234);
    s.caller = 0x13F000;
    s.p = 0x30;
    std::vector<uint8_t> table;
    for (int i = 0; i < 16; i++) {
      table.push_back(uint8_t(i));
      table.push_back(0xE0);
    }
    s.mem.push_back({0x001E00, table});
    s.mem.push_back({0x000000, w16(0x1E00)});
    s.mem.push_back({0x00009B, w16(0x5555)});
    Outcome out = h().RunNative(CODE_13C969_M1X1, s);
    expect_map(c.index < 0 ? std::map<uint16_t, uint16_t>{}
                           : std::map<uint16_t, uint16_t>{{kCell, uint16_t(0xE000 + c.index)}});
    EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x009B), c.flag);
    EXPECT_EQ(out.cpu.p & 0x30, 0x30);
    EXPECT_TRUE(h().Compare(CODE_13C969_M1X1, 0x13C969, s));
  }
}

TEST_F(LevelObjects, NineRegionChooser) {
  // Region k's table holds $k000 + 2i; the refinement (a stand-in) sets
  // $00 = [$1FF0] and Y = [$1FF2]; corner jumps past their range reach a
  // block that loads $BEEF.
  struct Case {
    const char* what;
    uint16_t col, width, row, height;
    uint8_t y;
    bool match;      // [$12] AND $FF00 equals $1A62
    uint8_t low;     // low byte of [$12]
    uint16_t select; // [$1FF0]
    uint16_t want;
    uint16_t refines;
  } cases[] = {
      {"one cell: region 1", 0, 1, 0, 1, 6, false, 0, 0, 0x1006, 0},
      {"first column, inner row", 0, 3, 1, 3, 2, false, 0, 0, 0x2002, 0},
      {"first column, bottom", 0x0100, 3, 2, 3, 0, false, 0, 0, 0x3000, 0},
      {"inner column, top", 1, 3, 0, 1, 60, false, 0, 0, 0x403C, 0},
      {"inner", 1, 3, 1, 3, 8, false, 0, 0, 0x5008, 0},
      {"inner column, bottom", 1, 3, 2, 3, 4, false, 0, 0, 0x6004, 0},
      {"last column, top", 2, 3, 0, 3, 4, false, 0, 0, 0x7004, 0},
      {"last column, inner row", 2, 3, 1, 3, 4, false, 0, 0, 0x8004, 0},
      {"last column, bottom", 0x0102, 0x0103, 2, 3, 4, false, 0, 0, 0x9004, 0},
      {"inner, matching, Y = 0, low byte $10", 1, 3, 1, 3, 0, true, 0x10, 0, 0x5002, 0},
      {"inner, matching, Y = 0, low byte $0F", 1, 3, 1, 3, 0, true, 0x0F, 0, 0x5000, 0},
      {"inner, matching, Y = 4", 1, 3, 1, 3, 4, true, 0x40, 0, 0x5004, 0},
      {"edge, matching: table 5 at the refined Y", 0, 3, 1, 3, 4, true, 0, 0, 0x5000 + 20, 1},
      {"bottom edge, matching", 1, 3, 2, 3, 4, true, 0, 0, 0x5000 + 20, 1},
      {"region 1, selector 1", 0, 3, 0, 3, 4, true, 0, 1, 0x6000 + 20, 1},
      {"region 1, selector $80 + 6", 0, 3, 0, 3, 4, true, 0, 0x86, 0x4000 + 20, 1},
      {"region 3, selector 3", 0, 3, 2, 3, 4, true, 0, 3, 0x3000 + 20, 1},
      {"region 7, selector 3", 2, 3, 0, 3, 4, true, 0, 3, 0x8000 + 20, 1},
      {"region 9, selector 0", 2, 3, 2, 3, 4, true, 0, 0, 0x8000 + 20, 1},
      {"region 9, selector 15", 2, 3, 2, 3, 4, true, 0, 15, 0x9000 + 20, 1},
      {"region 9, selector 16: past its range", 2, 3, 2, 3, 4, true, 0, 16, 0xBEEF, 1},
      {"region 1, selector 59: past its range", 0, 3, 0, 3, 4, true, 0, 59, 0xBEEF, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t tile = uint16_t(0x4400 | c.low);
    StartState s = cell_state(2, c.col, c.width, c.row, c.height, tile, 0x1234);
    s.caller = 0x13F000;
    s.p = 0x30;
    s.y = c.y;
    s.mem.push_back({0x001A62, w16(c.match ? 0x4400 : 0x4401)});
    s.mem.push_back({0x001FF0, w16(c.select)});
    s.mem.push_back({0x001FF2, {20}});
    Outcome out = h().RunNative(CODE_13AAF0_M1X1, s);
    expect_map({});
    EXPECT_EQ(out.cpu.a, c.want);
    EXPECT_EQ(out.cpu.x, c.want & 0xFF);
    EXPECT_EQ(out.cpu.p & 0x30, 0x10) << "16-bit A, 8-bit X and Y";
    EXPECT_EQ(refine_calls(), c.refines);
    EXPECT_TRUE(h().Compare(CODE_13AAF0_M1X1, 0x13AAF0, s, options(CODE_13AAF0_M1X1)));
  }
}

// The game's own path: interpreted code calls the routine and the
// interpreter bridge runs its body; the chooser's corner shows that its body
// ran by handing its jump to the interpreter.
TEST_F(LevelObjects, BouncedFromInterpretedCallers) {
  struct Case {
    uint32_t caller;
    uint16_t col, width, row, height, tile;
    uint32_t handover;  // the site the body hands over at (0: none)
  } cases[] = {
      {0x128A00, 0, 3, 0, 3, 0x1111, 0},  // surface callback, plain surface
      {0x128A05, 0, 3, 2, 3, 0x9220, 0},  // two-variant fill, bottom row
      {0x13B400, 1, 3, 1, 3, 0x4412, 0},  // chooser, inner region
      {0x13B400, 0, 3, 0, 3, 0x4412, 0x13AB35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "caller $" << c.caller << " handover $" << c.handover);
    StartState s = cell_state(2, c.col, c.width, c.row, c.height, c.tile, 0x1234);
    s.caller = (c.caller & 0xFF0000) | 0xF000;
    s.p = 0x30;
    s.y = 4;
    s.mem.push_back({0x001C40, surface_words()});
    s.mem.push_back({0x001A62, w16(0x4400)});
    s.mem.push_back({0x001FF0, w16(3)});
    kit::HandoverProbe probe{};
    kit::g_handover_probe = &probe;
    EXPECT_TRUE(h().CompareBounced(c.caller, nullptr, s));
    kit::g_handover_probe = nullptr;
    EXPECT_EQ(probe.hit ? probe.site : 0u, c.handover);
  }
}

}  // namespace
