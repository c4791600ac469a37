// Bodies of the sprite kinds of banks 06 and 07, of the bank-02 and bank-03
// sprite routines and of the bank-13 tile selectors against the rules they implement: each case fills the memory the routine may touch with a
// sentinel, runs the native body and checks every byte: the words the
// routine writes hold the values the rules give (from the synthetic tables
// of the test images), everything else still holds the sentinel.
#include <gtest/gtest.h>

#include <map>

#include "game/bank02.h"
#include "game/bank03.h"
#include "game/bank06.h"
#include "game/bank07.h"
#include "game/bank13.h"
#include "runtime/bus/cpu_bus.h"
#include "game/check/harness.h"

namespace {

using b00test::Harness;
using b00test::Outcome;
using b00test::StartState;
using b00test::w16;

constexpr uint8_t kSentinel = 0xA5;
using Words = std::map<uint32_t, uint16_t>;  // 24-bit address -> expected word


// Every byte of [lo, hi) in `bank` holds the sentinel except the expected words.
void expect_only(uint8_t bank, uint16_t lo, uint32_t hi, const Words& want) {
  std::map<uint32_t, uint8_t> bytes;
  for (const auto& [a, v] : want) {
    bytes[a] = uint8_t(v);
    bytes[a + 1] = uint8_t(v >> 8);
  }
  for (uint32_t a = lo; a < hi; a++) {
    const uint32_t full = (uint32_t(bank) << 16) | a;
    const uint8_t got = cpu_read8(&g_cpu, bank, uint16_t(a));
    auto it = bytes.find(full);
    EXPECT_EQ(got, it == bytes.end() ? kSentinel : it->second) << std::hex << "at $" << full;
  }
}

class SpriteKinds : public ::testing::Test {
 protected:
  static Harness& h() {
    static Harness harness;
    return harness;
  }
};

// Sprite slot 5 (offset $14) on the sprite direct page, slot words sentinel-filled.
StartState slot_state(uint8_t db, uint16_t xpos, uint16_t ypos, uint8_t facing) {
  StartState s;
  s.p = 0x10;
  s.dp = 0x7960;
  s.db = db;
  s.x = 0x14;
  s.caller = uint32_t(db) << 16 | 0xF000;
  s.mem = {{0x006F00, std::vector<uint8_t>(0x1100, kSentinel)},
           {0x0070F6, w16(xpos)},
           {0x007196, w16(ypos)},
           {0x007414, {facing, kSentinel}}};
  return s;
}

TEST_F(SpriteKinds, InitRoutinesOfTheGeneratorKinds) {
  size_t n = 0;
  const DispatchEntry* rows = bank07_rows(&n);
  ASSERT_TRUE(h().Load("bank07_kinds", rows, n));
  // Tables of the test image: fang y speed {0, $FF80}, acceleration
  // {$0011, $FFEE}, x speed {$0140, $FEC0}, first timer {$0123, $8456};
  // flutter x speed {$00C0, $FF40}, y offset {$0030, $FFD0}, acceleration
  // {$0009, $FFF7}, state-3 byte $FF.
  struct Case {
    uint16_t xpos, ypos;
    uint8_t facing;
  } cases[] = {{0x0100, 0x0080, 0}, {0x0110, 0x0080, 2}, {0x00EF, 0xFFF0, 2}, {0x7FFF, 0xFFE0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "x $" << c.xpos << " y $" << c.ypos << " facing " << int(c.facing));
    const int i = (c.xpos & 0x10) ? 1 : 0, f = c.facing / 2;
    const uint16_t vy = i ? 0xFF80 : 0x0000;  // zero counts as rising: first timer entry
    Outcome fang = h().RunNative(init_fang_flying_M0X1, slot_state(0x07, c.xpos, c.ypos, c.facing));
    EXPECT_EQ(fang.cpu.x, 0x14);
    EXPECT_EQ(fang.cpu.y, vy & 0x8000 ? 2 : 0);
    EXPECT_EQ(fang.cpu.a, 0x0040);
    expect_only(0x00, 0x6F00, 0x8000,
                {{0x0070F6, c.xpos}, {0x007196, c.ypos}, {0x007414, uint16_t(kSentinel << 8 | c.facing)},
                 {0x00798C, c.ypos}, {0x007236, vy}, {0x0075F6, uint16_t(i ? 0xFFEE : 0x0011)},
                 {0x007556, 0x0008}, {0x007234, uint16_t(f ? 0xFEC0 : 0x0140)}, {0x007416, 0x0000},
                 {0x007AAA, uint16_t(vy & 0x8000 ? 0x8456 : 0x0123)}, {0x007B0A, 0x0040}});

    Outcome flutter = h().RunNative(init_flutter_M0X1, slot_state(0x07, c.xpos, c.ypos, c.facing));
    EXPECT_EQ(flutter.cpu.x, 0x14);
    EXPECT_EQ(flutter.cpu.y, 3);
    EXPECT_EQ(flutter.cpu.a, 0x00FF);
    expect_only(0x00, 0x6F00, 0x8000,
                {{0x0070F6, c.xpos}, {0x007196, uint16_t(c.ypos + (i ? 0xFFD0 : 0x0030))},
                 {0x007414, uint16_t(kSentinel << 8 | c.facing)}, {0x00798C, c.ypos},
                 {0x007234, uint16_t(f ? 0xFF40 : 0x00C0)}, {0x0075F6, uint16_t(i ? 0xFFF7 : 0x0009)},
                 {0x007556, 0x0008}, {0x007AAA, 0x0004}, {0x0079EA, 0x0003}, {0x007416, 0x00FF}});
  }
  h().Unload();
}

TEST_F(SpriteKinds, ColourSetLoaderFillsBothBuffers) {
  size_t n = 0;
  const DispatchEntry* rows = bank06_rows(&n);
  ASSERT_TRUE(h().Load("bank06_kinds", rows, n));
  // The test image's tables: word k at $06:99B8 is $8000 | ((k * $1357 +
  // $0246) AND $7FC0); colour word j of bank $5F (the image's bank 07) at
  // $8000 + 2j is (j * $0B3D + $1234) AND $FFFF.
  auto rom_word = [](uint32_t k) { return uint16_t(0x8000 | ((k * 0x1357 + 0x0246) & 0x7FC0)); };
  auto colour = [](uint16_t addr) { return uint16_t(((addr - 0x8000) / 2) * 0x0B3D + 0x1234); };
  for (uint8_t sel : {0, 2, 6, 10}) {
    SCOPED_TRACE(testing::Message() << "selector " << int(sel));
    StartState s;
    s.p = 0x30;
    s.kind = 2;
    s.dp = 0x7960;
    s.db = 0x06;
    s.x = 0x08;
    s.caller = 0x06F000;
    s.mem = {{0x702000, std::vector<uint8_t>(0x1000, kSentinel)}, {0x00790A, {sel}}, {0x007972, {0x30}}};
    Outcome out = h().RunNative(CODE_06A8C8_M1X1, s);
    Words want;
    uint16_t last = 0;
    const struct {
      uint32_t table;
      int first, count;
    } runs[] = {{0x99B8, 0x61, 14}, {0x99C4, 0xE8, 4}, {0x99D0, 0xF8, 4}};
    for (const auto& r : runs) {
      const uint16_t base = rom_word((r.table - 0x99B8 + sel) / 2);
      for (int c = 0; c < r.count; c++) {
        const uint16_t v = colour(uint16_t(base + 2 * c));
        want[0x702000 + 2 * uint32_t(r.first + c)] = v;
        want[0x702D6C + 2 * uint32_t(r.first + c)] = v;
        if (c == 0) last = v;
      }
    }
    EXPECT_EQ(out.cpu.x, 0x30);
    EXPECT_EQ(out.cpu.y, 0);
    EXPECT_EQ(out.cpu.a, last);
    EXPECT_TRUE(out.cpu.p & 0x20) << "8-bit accumulator again";
    expect_only(0x70, 0x2000, 0x3000, want);
  }
  h().Unload();
}

TEST_F(SpriteKinds, SlotZeroStepAdvance) {
  size_t n = 0;
  const DispatchEntry* rows = bank06_rows(&n);
  ASSERT_TRUE(h().Load("bank06_kinds", rows, n));
  // The test image's x accelerations by facing byte: $0010, $FFF0, $0033, $4444.
  static const uint16_t kAccel[] = {0x0010, 0xFFF0, 0x0033, 0x4444};
  struct Case {
    uint16_t step, y, add;
    uint8_t facing;
    uint16_t half;  // the stored half sum
  } cases[] = {{0x0009, 0x7FF0, 0x0020, 2, 0xC008}, {0x0009, 0x1000, 0x0334, 6, 0x099A},
               {0x0008, 0xFFFF, 0x0000, 0, 0xFFFF}, {0x0000, 0x1000, 0x0334, 4, 0x099A},
               {0x000A, 0x0001, 0x0000, 0, 0x0000}, {0x000B, 0xFFF0, 0x0020, 2, 0x0008},
               {0x0108, 0x0002, 0x0003, 0, 0x0002}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "step $" << c.step << " y $" << c.y << " + $" << c.add);
    StartState s;
    s.p = 0x10;
    s.dp = 0x7960;
    s.db = 0x06;
    s.x = 0x20;
    s.y = 0x33;
    s.mem = {{0x006000, std::vector<uint8_t>(0x2000, kSentinel)},
             {0x000DB2, {kSentinel, kSentinel}},
             {0x0079D6, w16(c.step)},
             {0x007400, {c.facing}},
             {0x006090, w16(c.y)},
             {0x00609C, w16(c.add)},
             {0x0061B2, w16(0xFFFF)},
             {0x007972, {0x18}}};
    Outcome out = h().RunNative(CODE_06C0BB_M0X1, s);
    const bool advance = c.step == 8 || c.step == 9;
    const bool motion = c.step == 9;
    Words want = {{0x0079D6, uint16_t(advance ? c.step + 2 : c.step)},
                  {0x007400, uint16_t(kSentinel << 8 | c.facing)},
                  {0x006090, c.y},
                  {0x00609C, c.add},
                  {0x0061B2, 0xBFFF},
                  {0x007972, uint16_t(kSentinel << 8 | 0x18)},
                  {0x007978, 0x0000},
                  {0x007902, 0x0000},
                  {0x006FA2, 0x604F}};
    if (motion) {
      want[0x007222] = 0xFF00;
      want[0x007540] = 0x0002;
      want[0x007542] = 0x0004;
      want[0x0075E2] = 0xFF00;
      want[0x0075E0] = kAccel[c.facing / 2];
      want[0x007AF6] = 0x0000;
      want[0x007976] = 0x0000;
    }
    expect_only(0x00, 0x6000, 0x8000, want);
    EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x0DB2), c.half);
    EXPECT_EQ(out.cpu.a, c.half);
    EXPECT_EQ(out.cpu.x, motion ? 0x18 : 0x20);
    EXPECT_EQ(out.cpu.y, 0x33);
    EXPECT_EQ(out.cpu.p & 0x01, uint16_t(c.y + c.add) & 1) << "carry = the bit shifted out";
    EXPECT_EQ((out.cpu.p & 0x30), 0x10) << "widths stay M0X1";
  }
  h().Unload();
}

TEST_F(SpriteKinds, PageColumnBitAndGraphicsReset) {
  size_t n = 0;
  const DispatchEntry* rows = bank03_rows(&n);
  ASSERT_TRUE(h().Load("bank03_gen", rows, n));
  // The test image's tables: page-word bases $1400 + $80 x selector, column
  // masks 1 << ((column x 7) AND 15).
  struct Case {
    uint16_t x, y, sel;
    uint8_t page_byte;  // screen_page_table byte of the point's screen
    uint16_t before;
  } cases[] = {{0x0A37, 0x05FF, 2, 0x80, 0x0000},   // no page yet: page 0
               {0x0A37, 0xFD00, 2, 0xC7, 0x1234},   // y bits above 10 ignored, page 7
               {0xF0F5, 0x0712, 0, 0x3F, 0xFFFF},   // x bits 0-3 and 12-15 ignored; bit already set
               {0x00F0, 0x0000, 3, 0x05, 0x8001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "x $" << c.x << " y $" << c.y << " sel " << c.sel);
    const unsigned column = (c.x >> 4) & 15, screen = ((c.y >> 8) & 7) * 16 + ((c.x >> 8) & 15);
    const uint16_t word_addr = uint16_t(0x1400 + 0x80 * c.sel + 2 * (c.page_byte & 0x3F));
    const uint16_t mask = uint16_t(1u << ((column * 7) & 15));
    StartState s;
    s.p = 0x10;
    s.dp = 0x7960;
    s.db = 0x03;
    s.x = 0x44;
    s.a = c.y;
    s.mem = {{0x001400, std::vector<uint8_t>(0x200, kSentinel)},
             {0x007964, w16(c.x)},
             {0x000150, w16(c.sel)},
             {0x006CAAu + screen, {c.page_byte}},
             {word_addr, w16(c.before)}};
    Outcome out = h().RunNative(CODE_03D3F3_M0X1, s);
    const uint16_t after = uint16_t(c.before | mask);
    expect_only(0x00, 0x1400, 0x1600, {{word_addr, after}});
    EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x7962), word_addr);
    EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x796C), mask);
    EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x7966), c.y);
    EXPECT_EQ(out.cpu.a, after);
    EXPECT_EQ(out.cpu.x, 0x44);
    EXPECT_EQ(out.cpu.y, 2 * c.sel);
    EXPECT_EQ(out.cpu.p & 0x31, 0x11) << "8-bit index again, carry set";
  }

  // Graphics reset: slots 0, 5 and 23 in play (slot 5 without a graphics
  // slot); the stand-in release marks the slots it was called for ($7722 =
  // $FFFF) and clears their bits in $7ECC, which ends as $FFFF anyway.
  StartState s;
  s.p = 0x31;
  s.dp = 0x7960;
  s.db = 0x03;
  s.x = 0x12;
  s.y = 0x34;
  s.a = 0x5678;
  s.mem = {{0x006F00, std::vector<uint8_t>(0x60, 0)},
           {0x007722, std::vector<uint8_t>(0x60, 0x08)},
           {0x007402, std::vector<uint8_t>(0x60, kSentinel)},
           {0x006F00, {0x10}}, {0x006F14, {0x00, 0x01}}, {0x006F5C, {0x02}},
           {0x007736, {0xFF}}};
  Outcome out = h().RunNative(CODE_03D5E4_M1X1, s);
  for (uint16_t x = 0; x < 0x60; x += 4) {
    const bool in_play = x == 0 || x == 0x14 || x == 0x5C;
    SCOPED_TRACE(testing::Message() << "slot offset " << x);
    EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x7402 + x), in_play ? 0x00A5 : 0xA5A5);
    const uint8_t key = cpu_read8(&g_cpu, 0, 0x7722 + x);
    EXPECT_EQ(key, in_play ? 0xFF : 0x08) << "released only when in play";
  }
  EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x7ECC), 0xFFFF);
  EXPECT_EQ(out.cpu.a, 0xFFFF);
  EXPECT_EQ(out.cpu.x, 0x12);
  EXPECT_EQ(out.cpu.y, 0x34);
  EXPECT_EQ(out.cpu.p, 0x31);
  h().Unload();
}

// A bank-03 generator called for generator slot offset y: 16-bit registers,
// the sprite direct page, DB = $03.
StartState generator_state(uint16_t y) {
  StartState s;
  s.p = 0x00;
  s.kind = 2;
  s.dp = 0x7960;
  s.db = 0x03;
  s.y = y;
  s.caller = 0x03F000;
  return s;
}

TEST_F(SpriteKinds, RowSpawnerStarterArmsThenStops) {
  size_t n = 0;
  const DispatchEntry* rows = bank03_rows(&n);
  ASSERT_TRUE(h().Load("bank03_gen", rows, n));
  struct Case {
    uint16_t enable, y;
    uint8_t index;  // the generator's spawn-list index
  } cases[] = {{0x0000, 0x0004, 0x17}, {0x0001, 0x0006, 0x20}, {0x8000, 0x0000, 0xFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "enable $" << c.enable << " slot $" << c.y);
    StartState s = generator_state(c.y);
    s.x = 0x1234;
    s.mem = {{0x000C00, std::vector<uint8_t>(0x60, kSentinel)},
             {0x702800, std::vector<uint8_t>(0x200, kSentinel)},
             {0x000C3E, w16(c.enable)},
             {0x000039, w16(0x0456)},
             {0x000C0Cu + c.y, {c.index}}};
    Outcome out = h().RunNative(bank_03_E2CC_M0X0, s);
    const uint16_t spawn_byte = uint16_t(0x28CA + c.index);
    Words want = {{0x000C3E, c.enable ? c.enable : uint16_t(1)},
                  {0x000C0Cu + c.y, uint16_t(kSentinel << 8 | c.index)}};
    if (c.enable) {
      want[0x000C04u + c.y] = 0x0000;  // the slot is free
      EXPECT_EQ(out.cpu.a, 0x0000);
      EXPECT_EQ(out.cpu.x, c.index);
    } else {
      want[0x000C44] = 0x0456;
      EXPECT_EQ(out.cpu.a, 0x0456);
      EXPECT_EQ(out.cpu.x, 0x1234);
    }
    expect_only(0x00, 0x0C00, 0x0C60, want);
    EXPECT_EQ(cpu_read8(&g_cpu, 0x70, spawn_byte), c.enable ? 0x00 : kSentinel);
    EXPECT_EQ(cpu_read8(&g_cpu, 0x70, uint16_t(spawn_byte + 1)), kSentinel);
    EXPECT_EQ(out.cpu.y, c.y);
    EXPECT_EQ(out.cpu.p & 0x30, 0x00) << "16-bit registers on every path";
  }
  h().Unload();
}

TEST_F(SpriteKinds, GroupRemoverScansOnlyTheListItCanHold) {
  size_t n = 0;
  const DispatchEntry* rows = bank03_rows(&n);
  ASSERT_TRUE(h().Load("bank03_gen", rows, n));
  // List slots $08, $0C, $10, $14 at $0FEF-$0FF5. The stand-in despawn
  // frees the slot ($6F00,X = 0, $74A2,X = $00FF).
  struct Case {
    uint8_t length;
    int near_entry;  // list entry (1-4) whose sprite is near the screen, 0 none
    int scanned;     // entries the routine may look at
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {7, 0, 3}, {10, 0, 4}, {8, 0, 4}, {4, 2, 2}, {6, 4, 3}, {10, 4, 4}, {2, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << int(c.length) << " near entry " << c.near_entry);
    const uint8_t slots[4] = {0x08, 0x0C, 0x10, 0x14};
    StartState s = generator_state(0x0002);
    std::vector<uint8_t> list;
    for (uint8_t slot : slots) list.insert(list.end(), {slot, 0x00});
    std::vector<uint8_t> rel(0x60);  // x relative at $7680 + slot, y (0: on screen) at $7682 + slot
    for (int k = 0; k < 4; k++) {
      const uint16_t v = k + 1 == c.near_entry ? 0xFF00 : 0x0200;  // -256 is near, +512 far
      rel[slots[k]] = uint8_t(v);
      rel[slots[k] + 1] = uint8_t(v >> 8);
    }
    s.mem = {{0x006F00, std::vector<uint8_t>(0x60, 0x10)},
             {0x0074A2, std::vector<uint8_t>(0x60, 0x00)},
             {0x000FEF, list},
             {0x000FF7, {c.length, 0x00}},
             {0x000C76, w16(0x1111)},
             {0x007680, rel},
             {0x000C0E, {0x33}},
             {0x000C06, w16(0x0001)},
             {0x702800, std::vector<uint8_t>(0x200, kSentinel)}};
    Outcome out = h().RunNative(bank_03_E190_M0X0, s);
    const bool removed = c.near_entry == 0 || c.near_entry > c.scanned;
    for (int k = 0; k < 4; k++) {
      const bool gone = removed && k < c.scanned;
      EXPECT_EQ(cpu_read8(&g_cpu, 0, uint16_t(0x6F00 + slots[k])), gone ? 0x00 : 0x10) << "slot " << int(slots[k]);
      EXPECT_EQ(cpu_read16(&g_cpu, 0, uint16_t(0x0FEF + 2 * k)), gone ? 0 : slots[k]) << "entry " << k + 1;
    }
    EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x0C76), removed ? 0x0000 : 0x1111);
    EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x0C06), removed ? 0x0000 : 0x0001) << "generator slot";
    EXPECT_EQ(cpu_read8(&g_cpu, 0x70, 0x28CA + 0x33), removed ? 0x00 : kSentinel) << "spawn-list byte";
    if (removed) { EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x0FF7), 0x0000); }
    EXPECT_EQ(out.cpu.y & 0xFF, 0x02);
    EXPECT_EQ(out.cpu.p & 0x30, 0x00) << "16-bit registers on every path";
  }
  h().Unload();
}

TEST_F(SpriteKinds, RowAndColumnTileSelectors) {
  size_t n = 0;
  const DispatchEntry* rows = bank13_rows(&n);
  ASSERT_TRUE(h().Load("bank13_objects", rows, n));
  // The test image: six byte tables of $5E entries from $13:8784 (rows
  // between, top, bottom, columns between, first, last), entry i of table t
  // = t x $40 + i x 3 + 1; the stand-in index routine at $13:8712 gives
  // (column x 2 + row) AND $3F and counts its calls in $A3.
  enum { kRowsBetween, kTop, kBottom, kColsBetween, kFirst, kLast };
  struct Case {
    RecompBody body;
    uint16_t col, width, row, height;
    int table;
    bool calls;
  } cases[] = {
      {CODE_138645_M1X1, 3, 5, 0, 1, kTop, true},            // one-row object: the top row
      {CODE_138645_M1X1, 1, 5, 0, 4, kTop, true},
      {CODE_138645_M1X1, 2, 5, 3, 4, kBottom, true},
      {CODE_138645_M1X1, 2, 5, 2, 4, kRowsBetween, true},
      {CODE_138645_M1X1, 0, 5, 0xFF, 0x100, kBottom, true},  // heights compare by their low byte
      {CODE_138666_M1X1, 0, 1, 2, 4, kFirst, true},          // one-column object: the first column
      {CODE_138666_M1X1, 4, 5, 1, 4, kLast, true},
      {CODE_138666_M1X1, 2, 5, 1, 4, kColsBetween, false},
      {CODE_138666_M1X1, 0x1F, 0x120, 1, 4, kLast, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.col << "/" << c.width << " row " << c.row << "/" << c.height);
    StartState s;
    s.p = 0x30;
    s.kind = 2;
    s.db = 0x13;
    s.caller = 0x13F000;
    s.mem = {{0x000000, std::vector<uint8_t>(0x100, kSentinel)},
             {0x000028, {uint8_t(c.col), uint8_t(c.col >> 8), uint8_t(c.width), uint8_t(c.width >> 8),
                         uint8_t(c.row), uint8_t(c.row >> 8), uint8_t(c.height), uint8_t(c.height >> 8)}},
             {0x0000A1, {0x2D}},
             {0x0000A3, {0}}};
    Outcome out = h().RunNative(c.body, s);
    const unsigned index = c.table == kColsBetween ? 0x2D : ((c.col * 2 + c.row) & 0x3F);
    const uint8_t want = uint8_t(c.table * 0x40 + index * 3 + 1);
    EXPECT_EQ(out.cpu.a & 0xFF, want);
    EXPECT_EQ(out.cpu.y, want);
    EXPECT_EQ(bool(out.cpu.p & 0x80), bool(want & 0x80));
    EXPECT_EQ(cpu_read8(&g_cpu, 0, 0x00A3), c.calls ? 1 : 0) << "calls of the index routine";
  }
  // The tile-class test: 1 when the high byte of the cell's tile word equals
  // the class word $1A62; a class with a non-zero low byte never matches.
  struct Class {
    uint16_t tile, cls, want;
  } classes[] = {{0x3412, 0x3400, 1}, {0x34FF, 0x3400, 1}, {0x3412, 0x3412, 0}, {0x0012, 0x0000, 1},
                 {0x3512, 0x3400, 0}};
  for (const Class& c : classes) {
    StartState s;
    s.p = 0x10;
    s.kind = 2;
    s.db = 0x13;
    s.caller = 0x13F000;
    s.x = 0x21;
    s.y = 0x3C;
    s.mem = {{0x000000, w16(0xA5A5)}, {0x000012, w16(c.tile)}, {0x001A62, w16(c.cls)}};
    Outcome out = h().RunNative(CODE_13AC04_M0X1, s);
    EXPECT_EQ(out.cpu.a, c.want) << std::hex << c.tile << " " << c.cls;
    EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x0000), c.want);
    EXPECT_EQ(bool(out.cpu.p & 0x02), c.want == 0) << "Z from A";
    EXPECT_EQ(out.cpu.x, 0x21);
    EXPECT_EQ(out.cpu.y, 0x3C);
  }
  h().Unload();
}

TEST_F(SpriteKinds, LevelExitRequest) {
  size_t n = 0;
  const DispatchEntry* rows = bank02_rows(&n);
  ASSERT_TRUE(h().Load("bank02_sprites", rows, n));
  // The stand-in egg-inventory save copies the count word $7DF6 to $7E:5D98.
  struct Case {
    RecompBody body;
    uint8_t p;
    uint16_t x, y, a, screen;
  } cases[] = {
      {CODE_02A4B5_M0X0, 0x00, 0x0345, 0x0210, 0x1111, 0x008C},
      {CODE_02A4B5_M0X0, 0x00, 0x1F80, 0xFFFF, 0x1111, 0x03FC},  // columns and rows 16 and above wrap
      {CODE_02A4CB_M0X1, 0x10, 0x0345, 0x0210, 0xBEEF, 0xBEEF},  // A stored as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "x $" << c.x << " y $" << c.y << " a $" << c.a);
    StartState s;
    s.p = c.p;
    s.dp = 0x7960;
    s.db = 0x02;
    s.a = c.a;
    s.x = 0x07;
    s.mem = {{0x000000, {kSentinel, kSentinel}}, {0x000053, {kSentinel, kSentinel}},
             {0x000118, {kSentinel, kSentinel}}, {0x00038C, std::vector<uint8_t>(4, kSentinel)},
             {0x00608C, w16(c.x)}, {0x006090, w16(c.y)}, {0x007972, w16(0x1234)},
             {0x007DF6, w16(0x0006)}, {0x7E5D98, w16(0)}};
    Outcome out = h().RunNative(c.body, s);
    EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x038E), c.screen);
    EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x0053), 0x0022);
    EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x038C), 0x0001);
    EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x0118), 0x000B) << "game mode written as a word";
    EXPECT_EQ(cpu_read16(&g_cpu, 0x7E, 0x5D98), 0x0006) << "egg inventory saved";
    EXPECT_EQ(out.cpu.x, c.p & 0x10 ? 0x34 : 0x1234);
  }
  h().Unload();
}

TEST_F(SpriteKinds, SpawnsWithPlayerReset) {
  size_t n = 0;
  const DispatchEntry* rows = bank02_rows(&n);
  ASSERT_TRUE(h().Load("bank02_sprites", rows, n));
  // Stand-ins: the free-slot despawn clears $6F00,X; the init spawn takes the
  // highest free slot of 23-6 ($6F00,Y = 2, $7360,Y = ID). The test image's
  // tables: word k of $0C:DACA is $1000 + k x $0111, of $0C:DAE2 $8000 + k x $0203.
  auto busy = [](uint16_t free_slot) {
    std::vector<uint8_t> st(0x60, 0);
    for (size_t i = 0; i < 0x60; i += 4) st[i] = i == free_slot ? 0 : 0x10;
    return st;
  };
  const uint16_t kNone = 0xFFFF;
  struct Case {
    RecompBody body;
    uint16_t x, free_slot, a, world;
    int new_slot;  // -1: no slot
  } cases[] = {
      {CODE_02E191_M0X1, 0x28, kNone, 0, 0, 0x28},  // slot X freed first, then taken again
      {CODE_02E191_M0X1, 0x08, kNone, 0, 0, -1},    // slot 2 freed, slots 6-23 busy
      {CODE_02E191_M0X1, 0x28, 0x44, 0, 0, 0x44},
      {CODE_02E19C_M0X1, 0x10, 0x5C, 0, 3, 0x5C},
      {CODE_02E1A6_M0X1, 0x10, 0x30, 0xFFFF, 2, 0x30},
      {CODE_02E19C_M0X1, 0x10, kNone, 0, 4, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "x $" << c.x << " free $" << c.free_slot);
    StartState s;
    s.p = 0x10;
    s.dp = 0x7960;
    s.db = 0x02;
    s.x = c.x;
    s.a = c.a;
    s.mem = {{0x006F00, busy(c.free_slot)},        {0x007960, w16(0x0100)},
             {0x007962, w16(0x0200)},              {0x000218, w16(c.world)},
             {0x007972, {0x3C}},                   {0x0060AC, std::vector<uint8_t>(0x140, kSentinel)}};
    Outcome out = h().RunNative(c.body, s);
    EXPECT_EQ(out.cpu.s, 0x01F0) << "stack balanced";
    if (c.body == CODE_02E191_M0X1) {
      EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x6F00 + c.x), c.new_slot == c.x ? 2 : 0);
      EXPECT_EQ(bool(out.cpu.p & 1), c.new_slot >= 0);
      if (c.new_slot >= 0) {
        EXPECT_EQ(out.cpu.y, c.new_slot);
        EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x7360 + c.new_slot), 0x0014);
        EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x6F00 + c.new_slot), 0x0002);
      }
      continue;
    }
    if (c.new_slot >= 0) {
      const uint16_t y = uint16_t(c.new_slot), variant = c.body == CODE_02E1A6_M0X1 ? 1 : 0;
      const unsigned k = ((variant | c.world) * 2 & 0xFF) / 2;
      EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x7360 + y), 0x0013);
      EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x7A96 + y), variant ? 0xFFFF : 0x0200);
      EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x70E2 + y), 0x0108);
      EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x7182 + y), 0x0208);
      EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x7900 + y), variant);
      EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x79D8 + y), uint16_t(0x1000 + k * 0x0111));
      EXPECT_EQ(cpu_read16(&g_cpu, 0, 0x7A36 + y), uint16_t(0x8000 + k * 0x0203));
    }
    EXPECT_EQ(out.cpu.x, 0x3C);
    EXPECT_EQ(out.cpu.a, 0x0002);
    // Player words: $61AE = 1, $60AC = 2, the reset words 0, the rest untouched.
    Words want = {{0x0061AE, 0x0001}, {0x0060AC, 0x0002}};
    for (uint32_t a : {0x60B4u, 0x617Au, 0x617Cu, 0x61D6u, 0x60DEu, 0x60EAu, 0x60E0u}) want[a] = 0;
    expect_only(0x00, 0x60AC, 0x61EC, want);
  }
  h().Unload();
}

}  // namespace
