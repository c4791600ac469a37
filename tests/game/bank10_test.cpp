// Bank-10 bodies against the interpreter running the same 65816 code at the
// routines' ROM addresses (every body at its widths, with clocks, from
// seeded states, run by the row harness), what each routine is stated to
// do (the game-mode screens, the level header and object loader, the map
// copies, the final cinema's steps) and the entry functions. The rows
// against the inventory: Inventory.*.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "game/bank10.h"
#include "runtime/bus/cpu_bus.h"
#include "snes/joypad.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "tests/game/harness_suite.h"

namespace {

using b00test::forced_blank;
using b00test::Harness;
using b00test::Options;
using b00test::Outcome;
using b00test::put16;
using b00test::put8;
using b00test::StartState;
using namespace b00test::plan10;

class Bank10 : public HarnessSuite<Bank10> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(h().Load("bank10_core", rows().data(), rows().size()));
    h().SetBounds(1000, 2000000);
  }
};

uint16_t word(const Outcome& o, uint32_t addr) {
  if ((addr >> 16) == 0x70) return uint16_t(o.sram[addr & 0xFFFF] | (o.sram[(addr & 0xFFFF) + 1] << 8));
  if (addr < 0x10000 && addr >= 0x6000 && addr < 0x8000)
    return uint16_t(o.sram[addr - 0x6000] | (o.sram[addr - 0x5FFF] << 8));
  const uint32_t w = addr >= 0x7E0000 ? addr - 0x7E0000 : addr;
  return uint16_t(o.wram[w] | (o.wram[w + 1] << 8));
}
uint8_t byte(const Outcome& o, uint32_t addr) {
  if ((addr >> 16) == 0x70) return o.sram[addr & 0xFFFF];
  if (addr < 0x10000 && addr >= 0x6000 && addr < 0x8000) return o.sram[addr - 0x6000];
  return o.wram[addr >= 0x7E0000 ? addr - 0x7E0000 : addr];
}

// ---- game-mode screens ----

// The mode routines end with PLB and RTL (the dispatcher's saved data bank
// above its caller's return address); entered here by JSL, they are checked
// for their effects.
Outcome run_mode(Harness& h, RecompBody body, StartState s) {
  s.kind = 3;
  s.db = 0x10;
  return h.RunNative(body, s);
}

TEST_F(Bank10, PublisherLogoCountdown) {
  struct Case {
    uint8_t timer, want_timer, mode, want_mode;
  } cases[] = {{1, 0, 3, 4}, {0, 0xFF, 3, 3}, {5, 4, 3, 3}, {1, 0, 0xFF, 0x00}};
  for (const Case& c : cases) {
    StartState s;
    s.p = 0x30;
    put8(s, 0x011A, c.timer);
    put8(s, 0x0118, c.mode);
    put8(s, 0x0119, 0x55);
    const Outcome o = run_mode(h(), gm03_velpresents_show_M1X1, s);
    EXPECT_EQ(byte(o, 0x011A), c.want_timer) << int(c.timer);
    EXPECT_EQ(byte(o, 0x0118), c.want_mode) << int(c.timer);
    EXPECT_EQ(byte(o, 0x0119), 0x55) << "an 8-bit increment";
  }
}

TEST_F(Bank10, TextColourStepsAndWraps) {
  for (RecompBody body : {gm44_unknown_M1X1, gm42_controller_error_M1X1}) {
    struct Case {
      uint16_t in, out;
    } cases[] = {{0x7FFF, 0x0000}, {0x1234, 0x1235}, {0x7FFE, 0x7FFF}};
    for (const Case& c : cases) {
      StartState s;
      s.p = 0x30;
      put16(s, 0x702002, c.in);
      put8(s, 0x0118, 0x42);
      const Outcome o = run_mode(h(), body, s);
      for (uint32_t a : {0x702002u, 0x702006u, 0x70200Cu, 0x70200Eu}) EXPECT_EQ(word(o, a), c.out) << std::hex << a;
      EXPECT_EQ(o.cpu.mf, 1);
      if (body == gm44_unknown_M1X1) {
        EXPECT_EQ(byte(o, 0x0118), 0x42) << "gm44 keeps the mode";
      }
    }
  }
}

// Plain pads answer 0 on the second data line: no error, the game starts
// again at mode 0. A multitap answers 1 on it while latched and its second
// pad's bits after: the error screen stays.
TEST_F(Bank10, ControllerErrorTest) {
  for (int tap = -1; tap < 2; tap++) {
    StartState s;
    s.p = 0x30;
    put8(s, 0x0118, 0x42);
    put8(s, 0x0200, 0x0F);
    put8(s, 0x0201, 0x01);
    put8(s, 0x0967, 0x00);
    s.setup = [tap] {
      joypad_set_multitap(0, tap == 0);
      joypad_set_multitap(1, tap == 1);
    };
    const Outcome o = run_mode(h(), gm42_controller_error_M1X1, s);
    joypad_set_multitap(0, false);
    joypad_set_multitap(1, false);
    const bool error = tap >= 0;
    EXPECT_EQ(byte(o, 0x0118), error ? 0x42 : 0x00) << tap;
    EXPECT_EQ(byte(o, 0x0200), error ? 0x0F : 0x00) << tap;
    EXPECT_EQ(byte(o, 0x0201), error ? 0x01 : 0x00) << tap;
    EXPECT_EQ(byte(o, 0x0967), error ? 0x04 : 0x00) << tap;
    EXPECT_EQ(byte(o, 0x00), error && tap == 0 ? 0xFF : 0x00) << "port 1 while latched";
    EXPECT_EQ(byte(o, 0x02), error && tap == 1 ? 0xFF : 0x00) << "port 2 while latched";
    if (error) {
      EXPECT_EQ(g_snes->ppu->tm, 0x04) << "the third layer alone";
    }
  }
}


// The error screen: font, the map filled from the two fill bytes, eight text
// rows at their places, white text; the fill's second transfer also sends
// every second byte to $211A.
TEST_F(Bank10, ControllerErrorScreenDraw) {
  StartState s;
  s.p = 0x30;
  s.kind = 2;
  s.db = 0x10;
  std::vector<uint8_t> font(0x800);
  for (size_t i = 0; i < font.size(); i++) font[i] = uint8_t(i * 3 + 1);
  s.mem.push_back({0x704C00, font});
  s.setup = [] {
    forced_blank();
    cpu_write8(&g_cpu, 0, 0x211A, 0x00);
  };
  const Outcome o = h().RunNative(CODE_1087C4_M1X1, s);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.cpu.mf, 1);
  const Ppu* ppu = g_snes->ppu;
  for (int w = 0; w < 0x400; w++)
    EXPECT_EQ(ppu->vram[0x6000 + w], uint16_t(font[2 * w] | (font[2 * w + 1] << 8))) << "font word " << w;
  const std::vector<uint8_t>& img = h().image();
  auto rom10 = [&](uint16_t a) { return img[a - 0x8000]; };
  struct Row {
    int row, col, len;
    uint16_t src;
  } text[] = {{5, 1, 30, 0x846C},  {6, 1, 30, 0x84A8},  {8, 3, 27, 0x84E4},  {9, 3, 27, 0x851A},
              {11, 0, 30, 0x8550}, {12, 0, 30, 0x858C}, {14, 0, 31, 0x85C8}, {15, 0, 31, 0x8606}};
  std::vector<int> owner(0x400, -1);
  for (int k = 0; k < 8; k++)
    for (int i = 0; i < text[k].len; i++) owner[text[k].row * 32 + text[k].col + i] = k;
  for (int e = 0; e < 0x400; e++) {
    uint16_t want = uint16_t(rom10(0x846A) | (rom10(0x846B) << 8));
    if (owner[e] >= 0) {
      const Row& t = text[owner[e]];
      const uint16_t at = uint16_t(t.src + 2 * (e - (t.row * 32 + t.col)));
      want = uint16_t(rom10(at) | (rom10(uint16_t(at + 1)) << 8));
    }
    EXPECT_EQ(ppu->vram[0x7800 + e], want) << "map entry " << e;
  }
  EXPECT_EQ(ppu->vram[0x7C00] >> 8, rom10(0x846A)) << "the high byte of $7C00 from the first fill";
  EXPECT_EQ(ppu->m7sel, rom10(0x846B)) << "every second byte of the third transfer lands in $211A";
  for (uint32_t a : {0x702002u, 0x702006u, 0x70200Cu, 0x70200Eu}) EXPECT_EQ(word(o, a), 0x7FFF);
}

// ---- level header ----

// The fields of the bit stream, most significant bit first, by the widths
// of the image's table; a field wider than 8 keeps its last 8 bits.
TEST_F(Bank10, HeaderFieldsUnpackMostSignificantBitFirst) {
  const int widths[] = {3, 6, 8, 1, 2, 4, 7, 5, 3, 8, 6, 2, 9, 4, 5};
  const std::vector<std::vector<uint8_t>> streams = {
      {0xA5, 0xF0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF1},
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {0x00, 0x80, 0x01, 0x7E, 0xC3, 0x3C, 0x55, 0xAA, 0x0F, 0xF0}};
  for (const auto& data : streams) {
    StartState s;
    s.p = 0x30;
    level_data(s, data);
    std::vector<uint8_t> odd(0x20, 0xEE);
    s.mem.push_back({0x000134, odd});
    const Outcome o = h().RunNative(unpack_level_header_M1X1, s);
    int bit = 0;
    for (int f = 0; f < 15; f++) {
      uint8_t v = 0;
      for (int k = 0; k < widths[f]; k++, bit++) v = uint8_t((v << 1) | ((data[bit / 8] >> (7 - bit % 8)) & 1));
      EXPECT_EQ(byte(o, 0x0134 + 2 * f), v) << "field " << f;
      EXPECT_EQ(byte(o, 0x0135 + 2 * f), 0xEE) << "odd byte " << f;
    }
    EXPECT_EQ(word(o, 0x0099), (bit + 7) / 8) << "bytes consumed";
    EXPECT_EQ(byte(o, 0x03BE), byte(o, 0x0150));
    EXPECT_EQ(o.cpu.xf, 1);
    EXPECT_EQ(o.cpu.db, s.db);
  }
  // The first two fields of $A5 $F0: 101 and 001011.
  StartState s;
  s.p = 0x30;
  level_data(s, {0xA5, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0});
  const Outcome o = h().RunNative(unpack_level_header_M1X1, s);
  EXPECT_EQ(byte(o, 0x0134), 5);
  EXPECT_EQ(byte(o, 0x0136), 0x0B);
}

// ---- level object loader ----

struct Loaded {
  Outcome o;
  std::vector<uint8_t> table;  // $7F:7E00-$7F:7FFF afterwards
};

Loaded load_level(Harness& h, const std::vector<uint8_t>& recs, uint16_t w136) {
  StartState s;
  s.p = 0x30;
  s.db = 0x00;
  level_data(s, recs);
  put16(s, 0x0136, w136);
  std::vector<uint8_t> map(0x8000, 0x5A), table(0x200, 0xA7), slots(0x80, 0x11), flags(0x40, 0x22);
  s.mem.push_back({0x7F8000, map});
  s.mem.push_back({0x7F7E00, table});
  s.mem.push_back({0x006CAA, slots});
  s.mem.push_back({0x000D4E, flags});
  std::vector<uint8_t> fx(120, 0x33);
  s.mem.push_back({0x70449E, fx});
  put8(s, 0x0D4D, 9);
  put8(s, 0x97, 9);
  std::vector<uint8_t> log(0x10, 0);
  s.mem.push_back({0x000F00, log});
  Loaded l{h.RunNative(CODE_108B61_M1X1, s), {}};
  l.table.assign(l.o.wram.begin() + 0x17E00, l.o.wram.begin() + 0x18000);
  return l;
}

TEST_F(Bank10, LoaderResetsTheLevelAndKeepsUnnamedEndSlots) {
  const Loaded l = load_level(h(), {0xFF, 0x80}, 0);
  EXPECT_EQ(l.o.result, 0);
  EXPECT_EQ(l.o.cpu.s, 0x01F0 - 3 + 3);
  for (uint32_t a = 0x18000; a < 0x20000; a++) ASSERT_EQ(l.o.wram[a], 0) << std::hex << a;
  for (uint8_t v : l.table) ASSERT_EQ(v, 0xA7) << "the end table is never cleared";
  for (uint32_t x = 0; x < 0x80; x++) {
    EXPECT_EQ(byte(l.o, 0x6CAA + x), 0x80);
    EXPECT_EQ(byte(l.o, 0x6D6A + x), 0x80) << "the slot table copied";
  }
  for (uint32_t x = 0; x < 0x40; x++) EXPECT_EQ(byte(l.o, 0x0D4E + x), 0);
  for (uint32_t x = 0; x < 120; x++) EXPECT_EQ(l.o.sram[0x449E + x], 0);
  EXPECT_EQ(byte(l.o, 0x0D4D), 0);
  EXPECT_EQ(byte(l.o, 0x97), 0);
  EXPECT_EQ(byte(l.o, 0x0F00), 0) << "no object routine ran";
  EXPECT_EQ(word(l.o, 0x99), 0) << "$99 at the $FF byte";

  // Entries 0 and $85 (slot 5); every other slot keeps its bytes.
  const Loaded e = load_level(h(), {0xFF, 0x00, 1, 2, 3, 4, 0x85, 5, 6, 7, 8, 0xFF}, 0);
  for (int slot = 0; slot < 128; slot++)
    for (int k = 0; k < 4; k++) {
      uint8_t want = 0xA7;
      if (slot == 0) want = uint8_t(1 + k);
      if (slot == 5) want = uint8_t(5 + k);
      EXPECT_EQ(e.table[4 * slot + k], want) << "slot " << slot << " byte " << k;
    }
}

// The first record's routine (a stand-in that logs what it was handed), its
// sizes by the size format of the image's table (N AND 3), then the end.
TEST_F(Bank10, LoaderSizesAndRoutineEntry) {
  struct Case {
    const char* what;
    std::vector<uint8_t> recs;
    uint16_t w136;
    uint16_t size1, size2, x, object, position;
    bool second_routine;
  } cases[] = {
      {"format 2, $FF $FF", {0x02, 0x11, 0x22, 0xFF, 0xFF, 0xFF, 0x80}, 0, 0xFFFE, 0xFFFE, 4, 2, 0x1122, false},
      {"format 2, $FF for $2A with $0136 = 2", {0x02, 0x11, 0x22, 0xFF, 0xFF, 0xFF, 0x80}, 2, 0x0100, 0xFFFE, 4, 2,
       0x1122, false},
      {"format 2, $00 $7F", {0x06, 0x01, 0x02, 0x00, 0x7F, 0xFF, 0x80}, 0, 0x0001, 0x0080, 12, 6, 0x0102, false},
      {"format 3, $80 $80", {0x03, 0x01, 0x02, 0x80, 0x80, 0xFF, 0x80}, 0, 0xFF7F, 0xFF7F, 6, 3, 0x0102, false},
      {"format 1: one byte to $2E", {0x01, 0x33, 0x44, 0x7F, 0xFF, 0x80}, 2, 0x0001, 0x0080, 2, 1, 0x3344, false},
      {"format 0: one byte to $2A", {0x04, 0x33, 0x44, 0x10, 0xFF, 0x80}, 0, 0x0011, 0x0001, 8, 4, 0x3344, false},
      {"N = $FE", {0xFE, 0x05, 0x06, 0x01, 0x02, 0xFF, 0x80}, 0, 0x0002, 0x0003, 0xFC, 0xFE, 0x0506, true},
      {"extended E = $80", {0x00, 0x12, 0x34, 0x80, 0xFF, 0x80}, 0, 0x0001, 0x0001, 0x00, 0x80, 0x1234, true},
      {"extended E = $05", {0x00, 0x12, 0x34, 0x05, 0xFF, 0x80}, 0, 0x0001, 0x0001, 0x0A, 0x05, 0x1234, false},
  };
  for (const Case& c : cases) {
    const Loaded l = load_level(h(), c.recs, c.w136);
    EXPECT_EQ(l.o.result, 0) << c.what;
    EXPECT_EQ(byte(l.o, 0x0F00), 1) << c.what;
    EXPECT_EQ(byte(l.o, 0x0F01), c.second_routine ? 1 : 0) << c.what;
    EXPECT_EQ(word(l.o, 0x0F02), c.size1) << c.what;
    EXPECT_EQ(word(l.o, 0x0F04), c.size2) << c.what;
    EXPECT_EQ(byte(l.o, 0x0F06), c.x) << c.what;
    EXPECT_EQ(word(l.o, 0x0F08), c.object) << c.what;
    EXPECT_EQ(word(l.o, 0x0F0A), c.position) << c.what << ": the word $1B, the screen in $1C";
    EXPECT_EQ(word(l.o, 0x99), c.recs.size() - 2) << c.what << ": $99 at the end record";
    EXPECT_EQ(l.o.cpu.db, 0x00) << c.what;
    EXPECT_EQ(l.o.cpu.s, 0x01F0) << c.what;
  }
}

// The start values of the image's list: record 1 (3 words at $0F40) from
// $1000 + k * $0111, record 2 (2 words at $0F50) from $2000 + k, k being the
// word $0136 (its stale high byte included).
TEST_F(Bank10, TableInitialiserStartValues) {
  for (uint16_t k : {0, 7, 15, 0x0100}) {
    StartState s;
    s.p = 0x30;
    put16(s, 0x0136, k);
    std::vector<uint8_t> fill(0x20, 0x99);
    s.mem.push_back({0x000F40, fill});
    const Outcome o = h().RunNative(CODE_109257_M1X1, s);
    const std::vector<uint8_t>& img = h().image();
    auto rom = [&](uint32_t off) { return uint16_t(img[off] | (img[off + 1] << 8)); };
    // $4C:D61A + 3 + 2k and $4C:D61A + 35 + 3 + 2k, seen at image offset $D61A.
    const uint16_t start1 = rom(0xD61D + 2u * k), start2 = rom(0xD61D + 35 + 2u * k);
    if (k < 16) {
      EXPECT_EQ(start1, uint16_t(0x1000 + k * 0x0111));
      EXPECT_EQ(start2, uint16_t(0x2000 + k));
    }
    for (int i = 0; i < 3; i++) EXPECT_EQ(word(o, 0x0F40 + 2 * i), uint16_t(start1 + i)) << k;
    EXPECT_EQ(word(o, 0x0F46), 0x9999) << k;
    for (int i = 0; i < 2; i++) EXPECT_EQ(word(o, 0x0F50 + 2 * i), uint16_t(start2 + i)) << k;
    EXPECT_EQ(word(o, 0x0F54), 0x9999) << k;
    EXPECT_EQ(byte(o, 0x02), 0);
    EXPECT_EQ(word(o, 0x03), 70) << "the offset of the closing record";
    EXPECT_EQ(o.cpu.mf, 1);
    EXPECT_EQ(o.cpu.xf, 1);
  }
}

// ---- map copies ----

TEST_F(Bank10, MapRowAndColumnCopies) {
  struct Case {
    const char* what;
    RecompBody body;
    uint8_t p;
    uint16_t x, y, count;
    std::vector<std::pair<uint32_t, uint16_t>> copies;  // map offset -> buffer offset
    uint16_t x_after, y_after;
    bool bytes;
  } cases[] = {
      {"column", load_partial_column_M0X0, 0x00, 0, 0, 3, {{0x00, 0x00}, {0x20, 0x40}, {0x40, 0x80}}, 0x60, 0xC0,
       false},
      {"column of one", load_partial_column_M0X0, 0x00, 0x0202, 0x10, 1, {{0x202, 0x10}}, 0x222, 0x50, false},
      {"row, 16-bit", load_partial_row_M0X0, 0x00, 0x10, 0x04, 2, {{0x10, 0x04}, {0x12, 0x06}}, 0x14, 0x08, false},
      {"row, 8-bit", load_partial_row_M1X1, 0x30, 0x10, 0x04, 2, {{0x10, 0x04}, {0x12, 0x06}}, 0x14, 0x08, true},
  };
  for (const Case& c : cases) {
    StartState s;
    s.p = c.p;
    s.kind = 2;
    s.db = 0x7E;
    s.x = c.x;
    s.y = c.y;
    put16(s, 0x06, c.count);
    std::vector<uint8_t> map(0x400), buf(0x100, 0xEE);
    for (size_t i = 0; i < map.size(); i++) map[i] = uint8_t(i ^ (i >> 8) ^ 0x3C);
    s.mem.push_back({0x7F8000, map});
    s.mem.push_back({0x7E409E, buf});
    const Outcome o = h().RunNative(c.body, s);
    std::vector<uint8_t> want(0x100, 0xEE);
    for (const auto& cp : c.copies) {
      want[cp.second] = map[cp.first];
      if (!c.bytes) want[cp.second + 1] = map[cp.first + 1];
    }
    for (int i = 0; i < 0x100; i++) EXPECT_EQ(o.wram[0x409E + i], want[i]) << c.what << " +" << i;
    EXPECT_EQ(o.cpu.x, c.x_after) << c.what;
    EXPECT_EQ(o.cpu.y, c.y_after) << c.what;
    EXPECT_EQ(c.bytes ? byte(o, 0x06) : word(o, 0x06), 0) << c.what;
  }
}

// ---- final cinema ----

struct Cinema {
  uint16_t d75 = 0, d79 = 0, d78 = 0, d6f = 0, d86 = 0, b8d = 0, b8f = 0, b91 = 0;
  uint8_t d80 = 0;
};

StartState cinema_state(const Cinema& c) {
  StartState s;
  s.p = 0x10;
  s.kind = 2;
  s.db = 0x10;
  put16(s, 0x75, c.d75);
  put16(s, 0x78, uint16_t((c.d79 << 8) | (c.d78 & 0xFF)));
  put8(s, 0x7A, uint8_t(c.d79 >> 8));
  put16(s, 0x6F, c.d6f);
  put16(s, 0x86, c.d86);
  put8(s, 0x80, c.d80);
  put16(s, 0x0B8D, c.b8d);
  put16(s, 0x0B8F, c.b8f);
  put16(s, 0x0B91, c.b91);
  return s;
}

TEST_F(Bank10, CinemaStepsEndAndHandOver) {
  struct Case {
    const char* what;
    RecompBody body;
    Cinema in;
    uint8_t step_after;
    uint16_t d75_after;
    uint16_t b8f_after, b8d_after;
  } cases[] = {
      {"E44F counting", bank_10_E44F_M0X1, {.d79 = 4, .b91 = 2}, 4, 0, 0, 0},
      {"E44F ends", bank_10_E44F_M0X1, {.d79 = 4, .b91 = 1}, 6, 0, 0, 0},
      {"E478 phase 2 over: 12 calls of phase 0", bank_10_E478_M0X1, {.d79 = 6, .b8d = 3, .b8f = 2}, 4, 0, 0, 3},
      {"E478 flag 1 loads 12, toggles to 2", bank_10_E478_M0X1, {.d79 = 6, .b8d = 3, .b8f = 1}, 4, 0, 2, 3},
      {"E478 next entry", bank_10_E478_M0X1, {.d79 = 6, .b8d = 3, .b8f = 0}, 4, 0, 2, 4},
      {"E478 done", bank_10_E478_M0X1, {.d79 = 6, .b8d = 31, .b8f = 0, .b91 = 7}, 8, 0, 0, 31},
      {"E7F1 counting", bank_10_E7F1_M0X1, {.d75 = 2, .d79 = 2}, 2, 1, 0, 0},
      {"E7F1 wraps from 0", bank_10_E7F1_M0X1, {.d75 = 0, .d79 = 2}, 2, 0xFFFF, 0, 0},
      {"E7F1 ends", bank_10_E7F1_M0X1, {.d75 = 1, .d79 = 2}, 4, 0, 0, 0},
      {"E8FB ends", bank_10_E8FB_M0X1, {.d75 = 1, .d79 = 2}, 4, 0, 0, 0},
      {"E975 ends", bank_10_E975_M0X1, {.d75 = 1, .d79 = 2, .b8d = 5, .b8f = 0}, 4, 0x0170, 2, 6},
      {"E96B last call", bank_10_E96B_M0X1, {.d75 = 1, .d79 = 2, .b8d = 5, .b8f = 2}, 4, 0x0170, 0, 6},
      {"E96B counting", bank_10_E96B_M0X1, {.d75 = 3, .d79 = 2, .b8d = 5, .b8f = 2}, 2, 2, 2, 5},
      {"E992 ends", bank_10_E992_M0X1, {.d75 = 1, .d79 = 2, .b8f = 3}, 4, 0x0030, 0, 0},
  };
  for (const Case& c : cases) {
    StartState s = cinema_state(c.in);
    put16(s, 0x88, 0x7777);
    const Outcome o = h().RunNative(c.body, s);
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(byte(o, 0x79), c.step_after) << c.what;
    if (c.body != bank_10_E44F_M0X1 && c.body != bank_10_E478_M0X1) {
      EXPECT_EQ(word(o, 0x75), c.d75_after) << c.what;
    }
    EXPECT_EQ(word(o, 0x0B8F), c.b8f_after) << c.what;
    EXPECT_EQ(word(o, 0x0B8D), c.b8d_after) << c.what;
    EXPECT_EQ(word(o, 0x88), c.body == bank_10_E96B_M0X1 && c.in.d75 == 1 ? 10 : 0x7777) << c.what;
    if (c.body == bank_10_E478_M0X1 && c.in.b8d < 31) {
      const uint16_t dur = c.in.b8f ? 12 : uint16_t((c.in.b8d * 5 + 3) & 0xFF);
      EXPECT_EQ(word(o, 0x0B91), dur) << c.what;
    }
    EXPECT_EQ(o.cpu.mf, 0) << c.what;
    EXPECT_EQ(o.cpu.xf, 1) << c.what;
  }
}

// The timed sequence over many frames: E44F and E478 call each other back
// and forth through the step index until all 31 entries are spent.
TEST_F(Bank10, TimedSequenceRunsAllEntries) {
  Cinema c;
  c.d79 = 2;  // step 2: E478, step 0: E44F
  uint16_t b8d = 0, b8f = 0, b91 = 0;
  uint8_t step = 2;
  long calls = 0;
  while (step != 4 && calls < 5000) {
    c.d79 = step;
    c.b8d = b8d;
    c.b8f = b8f;
    c.b91 = b91;
    const Outcome o = h().RunNative(step == 2 ? bank_10_E478_M0X1 : bank_10_E44F_M0X1, cinema_state(c));
    step = byte(o, 0x79);
    b8d = word(o, 0x0B8D);
    b8f = word(o, 0x0B8F);
    b91 = word(o, 0x0B91);
    calls++;
  }
  long want = 1;  // the closing call of E478
  for (int n = 0; n < 31; n++) want += 1 + ((n * 5 + 3) & 0xFF) + 1 + 12;
  EXPECT_EQ(step, 4);
  EXPECT_EQ(b8d, 31);
  EXPECT_EQ(b8f, 0);
  EXPECT_EQ(calls, want);
}

TEST_F(Bank10, ColourTablesAfterTheStepEnds) {
  StartState s = cinema_state({.d79 = 2, .d6f = 0, .b8d = 31});
  std::vector<uint8_t> src(0x200), dst(0x200, 0x66);
  for (size_t i = 0; i < src.size(); i++) src[i] = uint8_t(i * 7 + 1);
  s.mem.push_back({0x701800, src});
  s.mem.push_back({0x701A00, dst});
  put16(s, 0x71AA, 0x1234);
  put16(s, 0x78, 0x02FF);  // the carry out of $78 reaches the step index
  const Outcome o = h().RunNative(bank_10_E4B0_M0X1, s);
  EXPECT_EQ(byte(o, 0x79), 2 + 2 + 1);
  EXPECT_EQ(byte(o, 0x78), 0x00);
  EXPECT_EQ(word(o, 0x71AA), 0);
  for (int n = 0; n < 256; n++) {
    uint16_t want = 0;
    if (n >= 81 && n <= 88) want = uint16_t(0x0421 * (n - 81 + 1) + 0x1000);
    if (n >= 97 && n <= 101) want = uint16_t(0x0421 * (n - 97 + 9) + 0x1000);
    if ((n >= 225 && n <= 228) || (n >= 241 && n <= 244)) want = uint16_t(src[2 * n] | (src[2 * n + 1] << 8));
    EXPECT_EQ(word(o, 0x701A00 + 2 * n), want) << "colour " << n;
  }
  // Not yet: the sequence runs or dp $6F is not 0.
  for (Cinema c : {Cinema{.d79 = 2, .d6f = 1, .b8d = 31}, Cinema{.d79 = 2, .d6f = 0, .b8d = 30}}) {
    StartState w = cinema_state(c);
    w.mem.push_back({0x701A00, dst});
    const Outcome q = h().RunNative(bank_10_E4B0_M0X1, w);
    EXPECT_EQ(byte(q, 0x79), 2);
    EXPECT_EQ(byte(q, 0x701A00), 0x66);
  }
  // With an 8-bit accumulator only the low bytes of the 13 colours change.
  StartState b;
  b.p = 0x30;
  b.kind = 2;
  b.db = 0x10;
  b.mem.push_back({0x701A00, dst});
  const Outcome q = h().RunNative(CODE_10E511_M1X1, b);
  for (int n = 81; n <= 101; n++) {
    if (n > 88 && n < 97) continue;
    const int k = n <= 88 ? n - 81 : n - 97 + 8;
    EXPECT_EQ(word(q, 0x701A00 + 2 * n), uint16_t(0x6600 | ((0x0421 * (k + 1) + 0x1000) & 0xFF))) << n;
  }
}

TEST_F(Bank10, RecordMotionSteps) {
  // E692: dp $86 moves by 8; the step ends on the pass that sees $01B0.
  struct Pos {
    uint16_t in;
    bool ends;
  } pos[] = {{0x01A8, false}, {0x01B0, true}, {0x8000, false}, {0x0000, false}};
  for (const Pos& p : pos) {
    StartState s = cinema_state({.d79 = 2, .d86 = p.in, .b8f = 0, .d80 = 0x18});
    put8(s, 0x6CAD, 0xFF);
    const Outcome o = h().RunNative(bank_10_E692_M0X1, s);
    EXPECT_EQ(word(o, 0x86), uint16_t(p.in + 8));
    EXPECT_EQ(byte(o, 0x79), p.ends ? 4 : 2) << std::hex << p.in;
    EXPECT_EQ(word(o, 0x0B8F), p.ends ? 2 : 0);
    EXPECT_EQ(byte(o, 0x6CAD), 0x00) << "8-bit increment";
    EXPECT_EQ(o.cpu.y, 0x18);
  }
  // E735: records 2-5 move; bit 1 of dp $6F holds the field +0 moves.
  for (uint16_t six : {0x0000, 0x0002, 0x009F, 0x00A0}) {
    StartState s = cinema_state({.d79 = 2, .d6f = six});
    std::vector<uint8_t> rec(72, 0x10);
    s.mem.push_back({0x006CAC, rec});
    put16(s, 0x7E, 0x5555);
    const Outcome o = h().RunNative(bank_10_E735_M0X1, s);
    const bool held = six & 2;
    EXPECT_EQ(byte(o, 0x6CC4), held ? 0x10 : 0x11);
    EXPECT_EQ(byte(o, 0x6CDC), held ? 0x10 : 0x11);
    EXPECT_EQ(byte(o, 0x6CD0), held ? 0x10 : 0x0F);
    EXPECT_EQ(byte(o, 0x6CE8), held ? 0x10 : 0x0F);
    EXPECT_EQ(byte(o, 0x6CE2), 0x11);
    EXPECT_EQ(byte(o, 0x6CCA), 0x11);
    EXPECT_EQ(byte(o, 0x6CEE), 0x0F);
    EXPECT_EQ(byte(o, 0x6CD6), 0x0F);
    for (uint32_t a : {0x6CCBu, 0x6CD7u, 0x6CE3u, 0x6CEFu}) EXPECT_EQ(byte(o, a), 0x0F);
    EXPECT_EQ(byte(o, 0x79), six >= 0xA0 ? 4 : 2);
    EXPECT_EQ(word(o, 0x7E), six >= 0xA0 ? 0 : 0x5555);
  }
  // E7AF from dp $75 = 15: 8, frame 4, the record moves on the same pass.
  {
    StartState s = cinema_state({.d75 = 15, .d79 = 2, .d80 = 12});
    put8(s, 0x6CAC + 12, 0x45);
    put8(s, 0x6CAD + 12, 0x20);
    const Outcome o = h().RunNative(bank_10_E7AF_M0X1, s);
    EXPECT_EQ(word(o, 0x75), 0x0040) << "field +0 reached $48: the step ended";
    EXPECT_EQ(byte(o, 0x6CAF + 12), 0x44);
    EXPECT_EQ(byte(o, 0x6CAC + 12), 0x48);
    EXPECT_EQ(byte(o, 0x6CAD + 12), 0x1D);
    EXPECT_EQ(byte(o, 0x79), 4);
    EXPECT_EQ(o.cpu.mf, 0);
  }
  // E807: field +7 falls every second pass and the step ends at exactly $C0.
  {
    uint8_t f6 = 0x00, f7 = 0xC3, d75 = 9, step = 2;
    int passes = 0;
    while (step == 2 && passes < 40) {
      StartState s = cinema_state({.d75 = d75, .d79 = step, .d6f = 0x0020});
      put8(s, 0x6CB2, f6);
      put8(s, 0x6CB3, f7);
      const Outcome o = h().RunNative(bank_10_E807_M0X1, s);
      const uint8_t want75 = uint8_t(d75 + 1 >= 11 ? 0 : d75 + 1);
      EXPECT_EQ(byte(o, 0x6CB5), 0x50 + want75);
      EXPECT_EQ(word(o, 0x6CB0), 0x0120);
      f6 = byte(o, 0x6CB2);
      f7 = byte(o, 0x6CB3);
      d75 = byte(o, 0x75);
      step = byte(o, 0x79);
      passes++;
      if (step == 2) {
        EXPECT_EQ(d75, want75);
      }
    }
    EXPECT_EQ(step, 4);
    EXPECT_EQ(f7, 0xC0);
    EXPECT_EQ(d75, 8);
    EXPECT_EQ(passes, 6) << "three decrements, every second pass";
  }
}

// The flash sequence: sets A and B by dp $75, then the colour set-up.
TEST_F(Bank10, FlashSequence) {
  uint16_t d75 = 0;
  uint8_t step = 2;
  const char* want = "AABBAABBBBBBAA";
  for (int pass = 0; pass < 14; pass++) {
    StartState s = cinema_state({.d75 = d75, .d79 = step});
    std::vector<uint8_t> clear(0x80, 0);
    s.mem.push_back({0x701600, clear});
    s.mem.push_back({0x701800, clear});
    const Outcome o = h().RunNative(bank_10_E855_M0X1, s);
    const bool a = want[pass] == 'A';
    EXPECT_EQ(word(o, 0x701610), a ? 0x03FF : 0x1041) << pass;
    EXPECT_EQ(word(o, 0x701630), a ? 0x03FF : 0x1400) << pass;
    EXPECT_EQ(word(o, 0x701670), a ? 0x03FF : 0x1C00) << pass;
    EXPECT_EQ(word(o, 0x701870), a ? 0x03FF : 0x0000) << pass;
    d75 = word(o, 0x75);
    step = byte(o, 0x79);
    EXPECT_EQ(step, pass == 13 ? 4 : 2) << pass;
  }
  EXPECT_EQ(d75, 16);
  for (uint16_t late : {14, 15}) {
    StartState s = cinema_state({.d75 = late, .d79 = 2});
    std::vector<uint8_t> clear(0x80, 0);
    s.mem.push_back({0x701600, clear});
    const Outcome o = h().RunNative(bank_10_E855_M0X1, s);
    EXPECT_EQ(word(o, 0x701610), 0) << "no flash";
    EXPECT_EQ(byte(o, 0x79), 4);
    EXPECT_EQ(word(o, 0x75), 16);
  }
}

TEST_F(Bank10, CinemaModeEntry) {
  StartState s;
  s.p = 0x30;
  put8(s, 0x0118, 0x17);
  put8(s, 0x0216, 0x04);
  const Outcome o = run_mode(h(), gm17_final_cinema_sequence_M1X1, s);
  EXPECT_EQ(byte(o, 0x011A), 0xFF);
  EXPECT_EQ(byte(o, 0x0218), 0x0C);
  EXPECT_EQ(byte(o, 0x0216), 0x05);
  EXPECT_EQ(byte(o, 0x0118), 0x18) << "on through bank_10_83E2";
}

// The scene request: the request routine called with its 8 bytes behind the
// call (a stand-in of ours that counts its calls in $0F10), then the scene
// block.
TEST_F(Bank10, LevelSceneRequest) {
  StartState s;
  s.p = 0x10;
  put8(s, 0x094A, 0x81);
  put16(s, 0x094C, 0x1234);
  put8(s, 0x0F10, 0);
  const Outcome o = run_mode(h(), bank_10_8F5D_M0X1, s);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(byte(o, 0x0F10), 1);
  EXPECT_EQ(byte(o, 0x094A), 0xA1) << "bit 5 set, the others kept";
  EXPECT_EQ(word(o, 0x094C), 0);
  for (uint16_t a : {0x0969, 0x096A}) EXPECT_EQ(byte(o, a), 0x0F);
  for (uint16_t a : {0x0964, 0x0965, 0x0966}) EXPECT_EQ(byte(o, a), 0x22);
  EXPECT_EQ(o.cpu.mf, 1) << "returns with an 8-bit accumulator";
}

// ---- the halt and the entry functions ----

// The halt never returns: each pass of its BRA to itself charges 3 cycles
// (opcode and operand fetches, one internal cycle for the branch taken) until
// the frame watchdog ends the run. The passes are counted independently of
// the charges: one watchdog check at the body's entry and one at the head of
// every pass, the last of which trips before its pass is charged. The
// interpreter, stopped after as many BRAs, reaches the very same clocks.
TEST_F(Bank10, HaltChargesEveryPass) {
  for (RecompBody body : {CODE_109A85_M1X1, CODE_109A85_M0X0}) {
    SCOPED_TRACE(body == CODE_109A85_M1X1 ? "M1X1" : "M0X0");
    StartState s;
    s.p = body == CODE_109A85_M1X1 ? 0x30 : 0x00;
    h().SetBounds(1, 0);
    const Outcome o = h().RunNative(body, s);
    const uint64_t passes = g_watchdog_calls - 1;
    h().SetBounds(1000, long(passes));
    const Outcome r = h().RunInterp(0x109A85, s);
    h().SetBounds(1000, 2000000);
    EXPECT_FALSE(o.finished);
    EXPECT_FALSE(r.finished);
    ASSERT_GT(passes, 1000u);
    EXPECT_EQ(o.cycles, 3 * passes);
    EXPECT_EQ(r.cycles, 3 * passes);
    EXPECT_EQ(o.master, r.master) << "fetches, the internal cycle and the DRAM refresh";
  }
}

TEST_F(Bank10, EntryFunctionsPickTheBodyForTheWidths) {
  struct Case {
    uint8_t p;
    const char* body;
  } cases[] = {{0x10, "CODE_10E511_M0X1"}, {0x30, "CODE_10E511_M1X1"}};
  for (const Case& c : cases) {
    StartState s;
    s.p = c.p;
    s.kind = 2;
    s.db = 0x10;
    std::vector<uint8_t> dst(0x20, 0x66);
    s.mem.push_back({0x701AA2, dst});
    h().Prepare(s);
    g_last_recomp_func = "(none)";
    EXPECT_EQ(CODE_10E511(&g_cpu), 0);
    EXPECT_EQ(g_cpu.s, s.s);
    EXPECT_STREQ(g_last_recomp_func, "(none)") << "popped after " << c.body;
    EXPECT_EQ(cpu_read8(&g_cpu, 0x70, 0x1AA2), 0x21) << c.body;
    EXPECT_EQ(cpu_read8(&g_cpu, 0x70, 0x1AA3), c.p == 0x10 ? 0x14 : 0x66) << c.body;
  }
  // At widths without a body the entry runs the routine in the interpreter:
  // the row copy at mixed widths copies one word.
  StartState s;
  s.p = 0x20;
  s.kind = 2;
  s.db = 0x7E;
  s.x = 0x10;
  s.y = 0x04;
  put16(s, 0x06, 1);
  s.mem.push_back({0x7F8010, {0xAB, 0xCD}});
  h().Prepare(s);
  EXPECT_EQ(load_partial_row(&g_cpu), 0);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x7E, 0x40A2), 0xAB);
  EXPECT_EQ(g_cpu.x, 0x12);
}

}  // namespace
