// The lower share of bank 03: what the defeat exemption test and the contact
// services must do, on the share's synthetic image (our own code at each
// routine's address, stand-ins for what they call elsewhere).
#include <gtest/gtest.h>

#include "game/bank03.h"
#include "runtime/cpu_bus.h"
#include "tests/game/harness.h"

namespace {

using b00test::Harness;
using b00test::StartState;

std::vector<uint8_t> w16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
uint8_t rd8(uint16_t a) { return cpu_read8(&g_cpu, 0, a); }

class Bank03Share1 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank03_rows(&n);
    ASSERT_TRUE(h().Load("bank03_share1", rows, n));
    h().SetBounds(1000, 2000000);
  }
  static void TearDownTestSuite() { h().Unload(); }
  static Harness& h() {
    static Harness harness;
    return harness;
  }
  // A sprite routine entered by JSL as the game runs it: D = $7960, DB = $03.
  static b00test::Outcome Run(RecompBody body, uint8_t p, uint16_t x,
                              std::vector<std::pair<uint32_t, std::vector<uint8_t>>> mem) {
    StartState s;
    s.p = p;
    s.kind = 3;
    s.dp = 0x7960;
    s.db = 0x03;
    s.caller = 0x03F000;
    s.x = x;
    s.mem = std::move(mem);
    return h().RunNative(body, s);
  }
};

// Exempt IDs return at once with the carry set and X from dp $12; any other
// ID goes on into the defeat routine, which returns to the test's caller.
TEST_F(Bank03Share1, DefeatExemption) {
  struct Case {
    uint16_t id;
    bool exempt;
  } cases[] = {{0x001E, true}, {0x0133, true}, {0x012A, true}, {0x009B, true},  {0x0074, true},
               {0x0156, true}, {0x0155, false}, {0x0000, false}, {0x011E, false}};
  for (RecompBody body : {CODE_03B24B_M1X1, CODE_03B24B_M0X1})
    for (const Case& c : cases) {
      auto out = Run(body, body == CODE_03B24B_M1X1 ? 0x31 : 0x11, 0x14,
                     {{0x007360 + 0x14, w16(c.id)}, {0x007972, {0x2C}}, {0x000F68, {0xEE}}});
      ASSERT_TRUE(out.finished);
      EXPECT_EQ(out.cpu.s, 0x01F0) << "back at the caller";
      EXPECT_EQ(out.cpu.x, c.exempt ? 0x2C : 0x14) << std::hex << c.id;
      EXPECT_EQ(out.cpu.p & 1, c.exempt ? 1 : 0) << std::hex << c.id;
      EXPECT_EQ(rd8(0x0F68), c.exempt ? 0xEE : 0x14) << "the defeat routine ran for " << std::hex << c.id;
    }
}

// The contact dispatch: nothing below a type of $80; otherwise the table
// word at $03:B141 + X read as the ROM holds it (an odd index takes the
// bytes there), and no call from index 8 on.
TEST_F(Bank03Share1, ContactDispatchThroughTheRomTable) {
  struct Case {
    uint8_t type, index, called;
  } cases[] = {{0x7F, 2, 0x00}, {0x00, 0, 0x00}, {0x80, 0, 0x01}, {0x80, 2, 0x01},
               {0xFF, 4, 0x02}, {0x90, 6, 0x03}, {0x80, 8, 0x00}, {0x80, 0xFE, 0x00}};
  for (const Case& c : cases) {
    auto out = Run(CODE_03B133_M1X1, 0x30, 0x08,
                   {{0x007D36 + 0x08, {c.type}}, {0x000F62, {c.index}}, {0x000F64, {0x00}}});
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(rd8(0x0F64), c.called) << int(c.type) << " " << int(c.index);
    EXPECT_EQ(out.cpu.s, 0x01F0);
    if (c.type < 0x80) {
      EXPECT_EQ(out.cpu.y, c.type);
      EXPECT_EQ(out.cpu.x, 0x08);
    } else {
      EXPECT_EQ(out.cpu.x, c.index) << "X left as the table index";
    }
  }
  // An odd index: the word made of the high byte of entry 1 and the low byte
  // of entry 2 ($8BB1 here, a routine-less address the interpreter runs).
  EXPECT_EQ(cpu_read8(&g_cpu, 0x03, 0xB144), 0xB1);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x03, 0xB145), 0x8B);
}

// Every ambient entry and sprite slot freed, last to first; word 1 of
// family 0 and the other families untouched; 8-bit widths on return.
TEST_F(Bank03Share1, ClearAllSprites) {
  std::vector<uint8_t> fill(10 * 0xA0);
  for (size_t i = 0; i < fill.size(); i++) fill[i] = uint8_t(0x5A + 3 * i);
  for (RecompBody body : {clear_all_sprites_M1X1, clear_all_sprites_M0X1}) {
    auto out = Run(body, body == clear_all_sprites_M1X1 ? 0x30 : 0x10, 0x24, {{0x006EC0, fill}});
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.cpu.p & 0x30, 0x30);
    EXPECT_EQ(out.cpu.s, 0x01F0);
    for (uint16_t a = 0x6EC0; a < 0x6EC0 + fill.size(); a++) {
      const uint16_t off = a - 0x6EC0;
      uint8_t want = fill[off];
      if (off < 0xA0 && off % 4 < 2) want = 0;                                  // state words
      if (a >= 0x7462 && a < 0x7462 + 0xA0 && (a - 0x7462) % 4 < 2) want = (a - 0x7462) % 4 ? 0x00 : 0xFF;
      ASSERT_EQ(rd8(a), want) << std::hex << a;
    }
  }
}

TEST_F(Bank03Share1, ClearsThePlayerByteBeforeItsSubroutine) {
  auto out = Run(CODE_03B20B_M1X1, 0x30, 0, {{0x0060D4, {0x5A}}, {0x000F66, {0x04}}});
  ASSERT_TRUE(out.finished);
  EXPECT_EQ(rd8(0x60D4), 0);
  EXPECT_EQ(rd8(0x0F66), 5);
  EXPECT_EQ(out.cpu.s, 0x01F0);
}

}  // namespace
