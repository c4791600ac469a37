// Bank-17 menu bodies against the interpreter running the same 65816 code at
// the routines' ROM addresses (game/bank17/menu.s), with clocks, from seeded
// states, and what each family is stated to do: the menu panel and its tile
// blocks. Also the bank's plan for the row harness (Rows.*), which runs the
// world-map bodies in the map's image and the menu bodies in this one.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "game/bank17.h"
#include "runtime/cpu_bus.h"
#include "tests/game/fixtures.h"
#include "tests/game/harness.h"

void bank17_map_compare(b00test::Harness& h, const BodyInfo& b);

namespace {

using b00test::Harness;
using b00test::Options;
using b00test::Outcome;
using b00test::put16;
using b00test::StartState;

void put8(StartState& s, uint32_t addr, uint8_t v) { s.mem.push_back({addr, {v}}); }
uint16_t wram16(const Outcome& o, uint32_t a) { return uint16_t(o.wram[a] | (o.wram[a + 1] << 8)); }
uint16_t cell(const Outcome& o, int page, int row, int col) { return wram16(o, 0x0A06 + 0x380 * page + 64 * row + 2 * col); }

std::vector<uint8_t> image(const char* name) {
  std::ifstream f(std::string(HALVEX_TEST_ROM_DIR) + "/" + name + ".sfc", std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}
// Bank $17 lies in the images' fourth 32 KiB.
uint8_t rom17(const std::vector<uint8_t>& img, uint32_t pc) { return img.at(0x18000 + (pc & 0x7FFF)); }

}  // namespace

// Whether a bank-17 body is one of the menu unit's: its code lies in the
// menu's image, where the map's image holds nothing.
bool bank17_menu_body(uint32_t pc) {
  static const std::vector<uint8_t> map = image("bank17_map"), menu = image("bank17_menu");
  return rom17(map, pc) == 0 && rom17(menu, pc) != 0;
}

namespace {

// The menu's RAM drawn from the seed: the page toggle, the menu kind and
// the entry states, the tile blocks' base and row pointers.
StartState menu_state(const BodyInfo& b, unsigned seed) {
  std::mt19937 rng(seed * 7919u + b.pc);
  auto r = [&](unsigned n) { return unsigned(rng() % n); };
  StartState s;
  s.p = uint8_t((b.widths & 2 ? 0x20 : 0) | (b.widths & 1 ? 0x10 : 0) | (rng() & 0xC3));
  s.kind = 2;
  s.caller = 0x17FF00;
  s.db = 0x17;
  s.a = uint16_t(rng());
  s.x = uint16_t(b.widths & 1 ? rng() & 0xFF : rng());
  s.y = uint16_t(b.widths & 1 ? rng() & 0xFF : rng());
  std::vector<uint8_t> buf(0x700);
  for (auto& v : buf) v = uint8_t(rng());
  s.mem.push_back({0x000A06, buf});
  put16(s, 0x1106, uint16_t(r(4) | (r(2) ? 0 : rng() & 0xFF00)));
  put16(s, 0x1129, uint16_t(r(3)));
  for (uint32_t a : {0x1123u, 0x1125u, 0x1127u}) put16(s, a, uint16_t(r(7) | (rng() & 0xFF00)));
  put16(s, 0x00, uint16_t(rng()));
  const uint16_t at = uint16_t(0x0A06 + 0x380 * r(2) + 0x40 * r(11) + 2 * r(29));
  put16(s, 0x0A, at);
  put16(s, 0x0C, uint16_t(at + 0x40));
  put16(s, 0x0E, uint16_t(at + 0x80));
  return s;
}

class Bank17Menu : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank17_rows(&n);
    ASSERT_TRUE(h().Load("bank17_menu", rows, n));
    h().SetBounds(1000, 2000000);
  }
  static void TearDownTestSuite() { h().Unload(); }
  static Harness& h() {
    static Harness harness;
    return harness;
  }
};

// A near call at 8-bit A and index with the data bank at $17 and an empty
// transfer queue.
StartState base(uint8_t p = 0x30) {
  StartState s;
  s.p = p;
  s.kind = 2;
  s.caller = 0x17FF00;
  s.db = 0x17;
  put16(s, 0x7E4800, 0x4802);
  return s;
}

TEST_F(Bank17Menu, EveryBodyMatchesTheInterpreterWithClocks) {
  size_t n = 0;
  const BodyInfo* bodies = bank17_bodies(&n);
  size_t seen = 0;
  for (size_t i = 0; i < n; i++) {
    const BodyInfo& b = bodies[i];
    if (!bank17_menu_body(b.pc)) continue;
    seen++;
    for (unsigned seed = 0; seed < 8; seed++) EXPECT_TRUE(h().Compare(b.body, b.pc, menu_state(b, seed))) << b.name << " seed " << seed;
  }
  EXPECT_EQ(seen, 3u);
}

// ---- the menu panel and its tile blocks ----

// The panel as the tables of the image (game/bank17/menu.s) build it.
struct Panel {
  uint16_t w[12][32];
};
Panel expected_panel(int page, int kind, const uint8_t states[3]) {
  static const uint16_t kPanelWord[4] = {0x0000, 0x0400, 0x0C00, 0x1000};
  static const uint16_t kEntryAt[3] = {0x0B0C, 0x0B1C, 0x0B2C};
  static const uint16_t kKindBase[3][2] = {{0x2040, 0x2050}, {0x2460, 0x2470}, {0x2880, 0x2890}};
  static const uint16_t kKindAt[2] = {0x0A72, 0x0B72};
  static const uint16_t kBase[7] = {0x0200, 0x0209, 0x0212, 0x021B, 0x0224, 0x022D, 0x00F8};
  static const uint16_t kOr[7] = {0x2000, 0x2400, 0x2800, 0x2C00, 0x3000, 0x0400, 0xFF00};
  Panel p;
  const uint16_t pw = kPanelWord[kind];
  for (auto& row : p.w)
    for (auto& c : row) c = 0x21BF;
  for (int c = 0; c < 24; c++) {
    p.w[0][4 + c] = uint16_t((0x0100 + c) | pw);
    p.w[1][4 + c] = uint16_t((0x0120 + c) | pw);
    for (int r = 2; r <= 10; r++) p.w[r][4 + c] = uint16_t((0x0140 + c) | pw);
    p.w[11][4 + c] = uint16_t((0x0160 + c) | pw);
  }
  for (int c = 0; c < 5; c++) {
    p.w[2][22 + c] = uint16_t(0x0180 + c);
    for (int r = 3; r <= 9; r++) p.w[r][22 + c] = uint16_t(0x0190 + c);
    p.w[10][22 + c] = uint16_t(0x01A0 + c);
    p.w[7][6 + c] = uint16_t((0x01B0 + c) | pw);
    p.w[7][11 + c] = uint16_t((0x01C0 + c) | pw);
    p.w[7][16 + c] = uint16_t((0x01D0 + c) | pw);
  }
  const uint16_t bit = uint16_t(page ? 0x80 : 0);
  uint16_t t = uint16_t(0x2200 | bit | pw);
  for (int c = 0; c < 13; c++, t++) {
    p.w[1][7 + c] = t;
    p.w[2][7 + c] = uint16_t(t | 0x10);
  }
  t = uint16_t(0x2220 | bit | pw);
  for (int c = 0; c < 16; c++, t++) {
    p.w[9][5 + c] = t;
    p.w[10][5 + c] = uint16_t(t | 0x10);
  }
  p.w[9][21] = uint16_t(t + 0x10);
  p.w[10][21] = uint16_t((t + 0x10) | 0x10);
  auto block = [&](uint16_t at, uint16_t b) {
    const int off = at - 0x0A06, r = off / 64, c = (off % 64) / 2;
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) p.w[r + i][c + j] = uint16_t(b + 3 * i + j);
  };
  for (int e = 0; e < 3; e++) block(kEntryAt[e], uint16_t(kBase[states[e]] | kOr[states[e]]));
  for (int i = 0; i < 2; i++) block(kKindAt[i], kKindBase[kind][i]);
  return p;
}

TEST_F(Bank17Menu, PanelIsBuiltIntoTheTogglesPageAndTheToggleFlips) {
  struct Case {
    uint16_t toggle;
    int kind;
    uint8_t states[3];
  } cases[] = {{0x0000, 0, {0, 1, 2}}, {0x0001, 1, {3, 4, 5}}, {0xFF02, 2, {6, 0, 3}}, {0x8003, 2, {1, 6, 6}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toggle);
    StartState s = base();
    std::vector<uint8_t> buf(0x700);
    for (size_t i = 0; i < buf.size(); i++) buf[i] = uint8_t(i * 7 + 3);
    s.mem.push_back({0x000A06, buf});
    put16(s, 0x1106, c.toggle);
    put16(s, 0x1129, uint16_t(c.kind));
    // The high bytes of the entry words play no part.
    for (int e = 0; e < 3; e++) put16(s, 0x1123 + 2 * e, uint16_t(c.states[e] | 0x5A00));
    ASSERT_TRUE(h().Compare(CODE_17912F_M1X1, 0x17912F, s));
    const Outcome o = h().RunNative(CODE_17912F_M1X1, s);
    const int page = c.toggle & 1;
    const Panel p = expected_panel(page, c.kind, c.states);
    for (int r = 0; r < 12; r++)
      for (int col = 0; col < 32; col++) ASSERT_EQ(cell(o, page, r, col), p.w[r][col]) << "row " << r << " col " << col;
    // Rows 12-13 of the page and the other page stay as they were.
    for (uint32_t a = 0; a < 0x700; a++) {
      const uint32_t rel = a - 0x380 * page;
      if (rel < 0x300) continue;
      ASSERT_EQ(o.wram[0x0A06 + a], buf[a]) << std::hex << a;
    }
    EXPECT_EQ(wram16(o, 0x1106), page ? 0 : 1);
    EXPECT_EQ(o.cpu.mf & 1, 1);
    EXPECT_EQ(o.cpu.xf & 1, 1);
  }
}

TEST_F(Bank17Menu, TileBlockWritesBytesOrWordsOfConsecutiveTiles) {
  struct Case {
    uint8_t p;
    uint16_t base;
  } cases[] = {{0x30, 0x1240}, {0x30, 0x12FA}, {0x10, 0x1240}, {0x10, 0x12FA}};
  for (const Case& c : cases) {
    StartState s = base(c.p);
    std::vector<uint8_t> buf(0x100, 0xEE);
    s.mem.push_back({0x000B00, buf});
    put16(s, 0x00, c.base);
    put16(s, 0x0A, 0x0B10);
    put16(s, 0x0C, 0x0B50);
    put16(s, 0x0E, 0x0B90);
    s.x = 0x5B;
    ASSERT_TRUE(h().Compare(c.p == 0x30 ? CODE_179407_M1X1 : CODE_179407_M0X1, 0x179407, s));
    const Outcome o = h().RunNative(c.p == 0x30 ? CODE_179407_M1X1 : CODE_179407_M0X1, s);
    for (int r = 0; r < 3; r++)
      for (int k = 0; k < 3; k++) {
        const uint16_t t = uint16_t(c.base + 3 * r + k);
        const uint32_t a = 0x0B10 + 0x40 * r + 2 * k;
        if (c.p == 0x30) {
          EXPECT_EQ(o.wram[a], uint8_t(t)) << "8-bit tiles wrap within the byte";
          EXPECT_EQ(o.wram[a + 1], 0xEE) << "the attribute byte stays";
        } else {
          EXPECT_EQ(wram16(o, a), t) << "the carry reaches the attribute byte";
        }
      }
    EXPECT_EQ(o.cpu.y, 6);
    EXPECT_EQ(o.cpu.x, 0x5B);
    EXPECT_EQ(c.p == 0x30 ? o.cpu.a & 0xFF : o.cpu.a, (c.base + 8) & (c.p == 0x30 ? 0xFF : 0xFFFF));
  }
}

// The row harness's plan for bank 17: each body in the image of its unit.
std::string g_loaded;
const b00test::BankPlanRegistrar kPlan(0x17, {"bank17_map",
                                              [] {
                                                g_loaded = "bank17_map";
                                                size_t n = 0;
                                                const DispatchEntry* rows = bank17_rows(&n);
                                                return std::vector<DispatchEntry>(rows, rows + n);
                                              },
                                              [](Harness& h, const BodyInfo& b) {
                                                const char* want = bank17_menu_body(b.pc) ? "bank17_menu" : "bank17_map";
                                                if (g_loaded != want) {
                                                  size_t n = 0;
                                                  const DispatchEntry* rows = bank17_rows(&n);
                                                  h.Unload();
                                                  ASSERT_TRUE(h.Load(want, rows, n));
                                                  h.SetBounds(1000, 2000000);
                                                  g_loaded = want;
                                                }
                                                if (g_loaded == "bank17_map") {
                                                  bank17_map_compare(h, b);
                                                  return;
                                                }
                                                for (unsigned seed = 0; seed < 3; seed++)
                                                  EXPECT_TRUE(h.Compare(b.body, b.pc, menu_state(b, seed))) << b.name << " seed " << seed;
                                              }});

}  // namespace
