// Bank 01: every body against the interpreter running the same bytes (with
// clocks, from generated starting states), the dispatch rows against the
// bank's routine inventory, and per routine family what the routines must
// do, on a synthetic image (our own code at each routine's address, the ROM
// tables ramps of ours, stand-ins for the services of banks 00 and 03).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "game/bank01.h"
#include "runtime/bus/cpu_bus.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "tests/game/harness_suite.h"

namespace {

using b00test::Harness;
using b00test::Options;
using b00test::StartState;
using b00test::w16;
using namespace b00test::plan01;

uint16_t rd16(uint8_t bank, uint16_t a) { return uint16_t(cpu_read8(&g_cpu, bank, a) | cpu_read8(&g_cpu, bank, uint16_t(a + 1)) << 8); }
uint8_t rd8(uint8_t bank, uint16_t a) { return cpu_read8(&g_cpu, bank, a); }

class Bank01 : public HarnessSuite<Bank01> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(h().Load("bank01_core", table().data(), table().size()));
    h().SetBounds(1000, 2000000);
  }
  static const std::vector<DispatchEntry>& table() {
    static const std::vector<DispatchEntry> t = Bank01Table();
    return t;
  }
  // A run of `body` from a plain state (D = 0, DB = 0) with `mem` written.
  static b00test::Outcome Run(RecompBody body, uint8_t p, uint8_t kind, std::vector<std::pair<uint32_t, std::vector<uint8_t>>> mem, uint16_t x = 0,
                              uint16_t a = 0, uint8_t db = 0) {
    StartState s;
    s.db = db;
    s.p = p;
    s.kind = kind;
    if (kind == 2) s.caller = 0x01FF00;  // a JSR comes from bank 01
    s.x = x;
    s.a = a;
    s.mem = std::move(mem);
    return h().RunNative(body, s);
  }
};

// The effect that replaces a defeated sprite moves at half its x speed the
// other way (arithmetic shift, rounding toward minus infinity, then negated)
// and jumps up unless the sprite stood still.
TEST_F(Bank01, DefeatEffectSpeedsFollowTheSpritesXSpeed) {
  struct Case {
    uint16_t speed, ex, ey;
  } cases[] = {{0x0000, 0x0000, 0x0000}, {0x0100, 0xFF80, 0xFD80}, {0xFF00, 0x0080, 0xFD80},
               {0x0001, 0x0000, 0xFD80}, {0xFFFF, 0x0001, 0xFD80}, {0x8000, 0x4000, 0xFD80}};
  const uint16_t x = 0x14, y = 0x08;
  for (const Case& c : cases) {
    auto out = Run(CODE_01AE1E_M0X1, 0x10, 3,
                   {{0x000F04, {uint8_t(y)}}, {0x7220 + x, w16(c.speed)}, {0x70E2 + x, w16(0x1234)},
                    {0x7182 + x, w16(0x5678)}, {0x000F16, {0xEE}}},
                   x);
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(rd16(0, 0x71E0 + y), c.ex) << std::hex << c.speed;
    EXPECT_EQ(rd16(0, 0x71E2 + y), c.ey) << std::hex << c.speed;
    EXPECT_EQ(rd16(0, 0x70A2 + y), 0x1234);
    EXPECT_EQ(rd16(0, 0x7142 + y), 0x5678);
    EXPECT_EQ(rd16(0, 0x7782 + y), 0xFFFF);
    EXPECT_EQ(rd8(0, 0x0F16), x) << "the sprite is removed";
  }
}

// Sprite support: the per-slot byte wraps, and the palette load moves only
// the even bytes of each colour, from the ROM tables, into both tables.
TEST_F(Bank01, SpriteSupportBytesAndPaletteLoad) {
  auto out = Run(CODE_01819F_M1X1, 0x30, 2, {{0x000012, {0x08}}, {0x000020, {0xFF}}});
  EXPECT_EQ(rd8(0, 0x0020), 0x01);
  EXPECT_EQ(out.cpu.x, 0x08);

  std::vector<uint8_t> pattern(0x200, 0xA5);
  Run(CODE_019291_M1X1, 0x30, 2, {{0x000012, {0x0C}}, {0x702000, pattern}, {0x702D6C, pattern}});
  for (uint16_t i = 0; i < 16; i++) {
    const uint16_t o = uint16_t(2 * i);
    const struct {
      uint16_t rom, buf, copy;
    } pal[] = {{0xDA7E, 0x2000, 0x2D6C}, {0xDA9E, 0x21C0, 0x2F2C}, {0xDABE, 0x21E0, 0x2F4C}};
    for (const auto& p : pal) {
      if (p.rom == 0xDA7E && i == 0) {
        EXPECT_EQ(rd8(0x70, p.buf), 0xA5) << "colour 0 of palette 0 is kept";
        continue;
      }
      EXPECT_EQ(rd8(0x70, uint16_t(p.buf + o)), rd8(0x5F, uint16_t(p.rom + o))) << std::hex << p.buf + o;
      EXPECT_EQ(rd8(0x70, uint16_t(p.copy + o)), rd8(0x5F, uint16_t(p.rom + o))) << std::hex << p.copy + o;
      EXPECT_EQ(rd8(0x70, uint16_t(p.buf + o + 1)), 0xA5);
    }
  }
}

// The music request is looked up in the ROM table only while no track is
// chosen; the sound requests are emptied either way.
TEST_F(Bank01, LevelMusicRequestOnlyWhileNoTrackIsChosen) {
  for (uint8_t set : {uint8_t(0), uint8_t(7), uint8_t(19)})
    for (uint8_t chosen : {uint8_t(0), uint8_t(0x21)}) {
      Run(CODE_01B25E_M1X1, 0x00, 3,
          {{0x000203, {set, 0, chosen}}, {0x00004D, {0x77}}, {0x000053, {0x55}}, {0x000057, {0x66}}});
      const uint8_t track = chosen ? chosen : rd8(0x01, uint16_t(0xB24A + set));
      EXPECT_EQ(rd8(0, 0x0205), track);
      EXPECT_EQ(rd8(0, 0x004D), chosen ? 0x77 : track);
      EXPECT_EQ(rd8(0, 0x0053), 0);
      EXPECT_EQ(rd8(0, 0x0057), 0);
    }
}

// Saving lists each egg's ID; restoring skips ID $0029 and IDs without a
// free slot, places the others at the player and empties the saved count.
TEST_F(Bank01, EggInventorySaveAndRestore) {
  Run(save_egg_inventory_M0X1, 0x10, 3,
      {{0x007DF6, {0x06, 0x00, 0x08, 0xFF, 0x10, 0x00, 0x04, 0x00}},
       {0x007364, w16(0x0104)}, {0x007368, w16(0x0029)}, {0x007370, w16(0x0033)}});
  EXPECT_EQ(rd16(0x7E, 0x5D98), 6);
  EXPECT_EQ(rd16(0x7E, 0x5D9A), 0x0029);
  EXPECT_EQ(rd16(0x7E, 0x5D9C), 0x0033);
  EXPECT_EQ(rd16(0x7E, 0x5D9E), 0x0104);

  auto out = Run(CODE_01B2D6_M0X1, 0x10, 3,
                 {{0x7E5D98, {0x06, 0x00, 0x29, 0x00, 0x40, 0x00, 0x41, 0x00}},
                  {0x000F00, {0x01, 0x00, 0x0C}}, {0x00608C, w16(0x0300)}, {0x006090, w16(0x0120)},
                  {0x006126, w16(0x0020)}, {0x007042 + 0x0C, w16(0xFFFF)}, {0x007DF6, {0x08}}});
  ASSERT_TRUE(out.finished);
  EXPECT_EQ(rd16(0x7E, 0x5D98), 0);
  EXPECT_EQ(rd16(0, 0x7DF6), 4) << "two eggs respawned, the $0029 one skipped";
  EXPECT_EQ(rd16(0, 0x7DF8), 0x0C);
  EXPECT_EQ(rd16(0, 0x70E2 + 0x0C), 0x0300);
  EXPECT_EQ(rd16(0, 0x7182 + 0x0C), 0x0130);
  EXPECT_EQ(rd16(0, 0x7042 + 0x0C), 0xFFEF);
  EXPECT_EQ(rd16(0, 0x0057), 0) << "the rebuild is silent";
  EXPECT_EQ(out.cpu.dp, 0);

  // No free slot: nothing listed, the saved count cleared all the same.
  Run(CODE_01B2D6_M0X1, 0x10, 3, {{0x7E5D98, {0x02, 0x00, 0x40, 0x00}}, {0x000F00, {0x00}}});
  EXPECT_EQ(rd16(0, 0x7DF6), 0);
  EXPECT_EQ(rd16(0x7E, 0x5D98), 0);
}

// The game's own save loop counts down by two to zero: an odd count never
// gets there, and only the frame watchdog ends it.
TEST_F(Bank01, SaveWithAnOddCountRunsUntilTheWatchdog) {
  h().SetBounds(50, 2000000);
  auto out = Run(save_egg_inventory_M1X1, 0x30, 3, {{0x007DF6, {0x03, 0x00}}});
  h().SetBounds(1000, 2000000);
  EXPECT_FALSE(out.finished);
}

// The text window: the cleared image with its two copied rows, the five
// lines and the number (two digits, or the glyph pair 11 and 10 from 100
// on), the transfers queued, and one step of +2 per routine.
TEST_F(Bank01, TextWindowStepsBuildTheWindow) {
  const uint16_t kEmpty = 0x017F;
  auto entry = [](unsigned row, unsigned col) { return rd16(0x7E, uint16_t(0x5DA6 + 64 * row + 2 * col)); };
  auto upper = [](unsigned code) { return rd16(0x01, uint16_t(0xB85F + code)); };
  auto lower = [](unsigned code) { return rd16(0x01, uint16_t(0xB8DD + code)); };
  Run(bank_01_B5E4_M1X1, 0x30, 2, {{0x000B57, {0x04}}, {0x7E5DA6, std::vector<uint8_t>(0x480, 0x11)}}, 0, 0, 0x01);
  EXPECT_EQ(rd8(0, 0x0B57), 6);
  EXPECT_EQ(rd8(0, 0x0127), 0x0C);
  EXPECT_EQ(rd16(0, 0x0148), 4);
  for (unsigned r = 0; r < 18; r++)
    for (unsigned c = 0; c < 32; c++) {
      uint16_t want = kEmpty;
      if ((r == 2 || r == 13) && c >= 4 && c < 28) want = rd16(0x01, uint16_t((r == 2 ? 0xB659 : 0xB689) + 2 * (c - 4)));
      ASSERT_EQ(entry(r, c), want) << r << "," << c;
    }

  struct Case {
    uint8_t value, tens, units;
  } cases[] = {{0, 0, 0}, {7, 0, 7}, {42, 4, 2}, {99, 9, 9}, {100, 11, 10}, {255, 11, 10}};
  std::vector<uint8_t> cleared;
  for (int k = 0; k < 576; k++) cleared.insert(cleared.end(), {0x7F, 0x01});
  for (const Case& c : cases) {
    Run(bank_01_B6C9_M1X1, 0x30, 2,
        {{0x000B57, {0x00}}, {0x00021A, {0x03}}, {0x0002BB, {c.value}}, {0x000F1E, {0x00, 0x00}}, {0x7E5DA6, cleared}},
        0, 0, 0x01);
    EXPECT_EQ(rd16(0, 0x030C), c.value);
    EXPECT_EQ(entry(0, 22), upper(0x50 + 2 * c.tens)) << int(c.value);
    EXPECT_EQ(entry(1, 22), lower(0x50 + 2 * c.tens)) << int(c.value);
    EXPECT_EQ(entry(0, 23), upper(0x50 + 2 * c.units)) << int(c.value);
    EXPECT_EQ(entry(1, 23), lower(0x50 + 2 * c.units)) << int(c.value);
    EXPECT_EQ(rd8(0, 0x0B57), 2);
  }
  // The lines (of the last run): their rows and first columns, one byte per character.
  const struct {
    uint16_t string;
    unsigned len, row, col;
  } lines[] = {{0xB7D7, 22, 0, 5}, {0xB7ED, 24, 4, 4}, {0xB805, 24, 7, 4}, {0xB81D, 24, 10, 4}, {0xB835, 21, 15, 7}};
  for (const auto& l : lines)
    for (unsigned i = 0; i < l.len; i++) {
      if (l.row == 0 && l.col + i >= 22 && l.col + i <= 23) continue;  // the number, drawn over line 0
      const uint8_t code = rd8(0x01, uint16_t(l.string + i));
      ASSERT_EQ(entry(l.row, l.col + i), upper(code)) << std::hex << l.string << "+" << i;
      ASSERT_EQ(entry(l.row + 1, l.col + i), lower(code)) << std::hex << l.string << "+" << i;
    }
  for (unsigned r : {2u, 3u, 6u, 9u, 12u, 13u, 14u, 17u})
    for (unsigned c = 0; c < 32; c++) EXPECT_EQ(entry(r, c), kEmpty) << r << "," << c;
  for (unsigned c = 0; c < 4; c++) EXPECT_EQ(entry(4, c), kEmpty);
  // The three graphics transfers: A, X, Y and the source bank word.
  const uint16_t queued[3][4] = {{0x0800, 0xD000, 0x2800, 0x0056}, {0x0100, 0x1E00, 0x1000, 0x0052},
                                 {0x0100, 0x1EC0, 0x1100, 0x0052}};
  EXPECT_EQ(rd16(0, 0x0F1E), 24);
  for (int k = 0; k < 3; k++)
    for (int j = 0; j < 4; j++) EXPECT_EQ(rd16(0, uint16_t(0x0F20 + 8 * k + 2 * j)), queued[k][j]) << k << "," << j;

  // The closing step: the tilemap queued, colours of palettes 0, 6 and 7 from ROM.
  Run(bank_01_B9BA_M1X1, 0x30, 2, {{0x000F1E, {0x00, 0x00}}, {0x00095E, {0xF7}}, {0x702000, {0x12, 0x34}}}, 0, 0, 0x01);
  EXPECT_EQ(rd16(0, 0x0F20), 0x0480);
  EXPECT_EQ(rd16(0, 0x0F22), 0x5DA6);
  EXPECT_EQ(rd16(0, 0x0F24), 0x34A0);
  EXPECT_EQ(rd16(0, 0x0F26), 0x007E);
  EXPECT_EQ(rd16(0x70, 0x2000), 0);
  for (uint16_t o = 0; o < 0x1E; o += 2) {
    EXPECT_EQ(rd16(0x70, uint16_t(0x2002 + o)), rd16(0x5F, uint16_t(0xC094 + o)));
    EXPECT_EQ(rd16(0x70, uint16_t(0x20C2 + o)), rd16(0x5F, uint16_t(0xB31A + o)));
    EXPECT_EQ(rd16(0x70, uint16_t(0x20E2 + o)), rd16(0x5F, uint16_t(0xB33A + o)));
  }
  EXPECT_EQ(rd8(0, 0x095E), 0x07);
  EXPECT_EQ(rd8(0, 0x0967), 0x04);
  EXPECT_EQ(rd8(0, 0x0968), 0x01);
}

// A glyph ignores the high byte of A; the attribute word is ORed in.
TEST_F(Bank01, GlyphIgnoresTheHighByteOfA) {
  for (uint16_t a : {uint16_t(0x0012), uint16_t(0xFF12)}) {
    auto out = Run(CODE_01B785_M0X0, 0x00, 2, {{0x000000, w16(0x2000)}}, 0x0040, a, 0x01);
    EXPECT_EQ(rd16(0x7E, 0x5DA6 + 0x40), rd16(0x01, 0xB85F + 0x12) | 0x2000);
    EXPECT_EQ(rd16(0x7E, 0x5DE6 + 0x40), rd16(0x01, 0xB8DD + 0x12) | 0x2000);
    EXPECT_EQ(out.cpu.x, 0x0042);
    EXPECT_EQ(out.cpu.y, 0x0001);
  }
}

// The score-screen number: units always, tens only when not 0, each glyph
// byte ORed with $18 and stored in the order dp $10, $12, $14, $16.
TEST_F(Bank01, ScoreNumberWritesUnitsThenTens) {
  for (uint8_t tens : {uint8_t(0), uint8_t(3)}) {
    // $12 and $14 name the same word: the second glyph byte wins there.
    StartState s;
    s.p = 0x30;
    s.kind = 2;
    s.x = 2 * 7;
    s.y = tens;
    s.mem = {{0x000010, {0x00, 0x10, 0x40, 0x10, 0x40, 0x10, 0xC0, 0x10, 0x01}},
             {0x001000, {0xEE, 0xEE, 0xEE, 0xEE}}, {0x001040, {0xEE, 0xEE, 0xEE, 0xEE}},
             {0x0010C0, {0xEE, 0xEE, 0xEE, 0xEE}}};
    auto out = h().RunNative(score_screen_write_number_M1X1, s);
    const uint8_t u1 = rd8(0x01, 0xB8AF + 14) | 1, u2 = rd8(0x01, 0xB92D + 14) | 1;
    EXPECT_EQ(rd8(0, 0x1002), u1);
    EXPECT_EQ(rd8(0, 0x1042), u2);
    EXPECT_EQ(rd8(0, 0x10C2), u2);
    EXPECT_EQ(rd8(0, 0x1003), 0xEE);
    EXPECT_EQ(out.cpu.y, tens);
    if (tens == 0) {
      EXPECT_EQ(rd8(0, 0x1000), 0xEE) << "no tens glyph for 0";
      EXPECT_EQ(rd8(0, 0x1040), 0xEE);
    } else {
      EXPECT_EQ(rd8(0, 0x1000), rd8(0x01, 0xB8AF + 6) | 1);
      EXPECT_EQ(rd8(0, 0x1040), rd8(0x01, 0xB92D + 6) | 1);
      EXPECT_EQ(rd8(0, 0x10C0), rd8(0x01, 0xB92D + 6) | 1);
    }
  }
}

// Item effects: the add-and-wait pair over two calls, the player-variable
// trio, the star conversion's slot rules and the spawn that never ends.
TEST_F(Bank01, ItemEffects) {
  // First call adds; a later call with the amount back at 0 ends the run.
  Run(bank_01_DAE6_M0X1, 0x10, 2, {{0x000396, {0x10, 0x00, 0x01, 0x01, 0x00, 0x00}}});
  EXPECT_EQ(rd16(0, 0x0396), 0x00D8);
  EXPECT_EQ(rd16(0, 0x0B7F), 0x0150);
  EXPECT_EQ(rd8(0, 0x039A), 1);
  EXPECT_EQ(rd16(0, 0x0398), 0x0101);
  Run(bank_01_DAC3_M0X1, 0x10, 2, {{0x000396, {0x05, 0x00, 0x01, 0x01, 0x01, 0x00}}});
  EXPECT_EQ(rd16(0, 0x0396), 5) << "waiting changes nothing";
  EXPECT_EQ(rd16(0, 0x0398), 0x0101);
  Run(bank_01_DAC3_M0X1, 0x10, 2, {{0x000396, {0x00, 0x00, 0x01, 0x01, 0x01, 0x00}}});
  EXPECT_EQ(rd16(0, 0x0398), 0);

  const struct {
    RecompBody body;
    uint16_t k;
  } vars[] = {{bank_01_DB5C_M0X1, 3}, {bank_01_DB79_M0X1, 4}, {bank_01_DB7E_M0X1, 1}};
  for (const auto& v : vars) {
    Run(v.body, 0x10, 2, {{0x006162, w16(0xFFFF)}, {0x006168, w16(7)}, {0x000398, {1, 1}}, {0x000057, {0}}});
    EXPECT_EQ(rd16(0, 0x616A), v.k);
    EXPECT_EQ(rd16(0, 0x6162), 0);
    EXPECT_EQ(rd16(0, 0x6168), 8);
    EXPECT_EQ(rd16(0, 0x6170), 90);
    EXPECT_EQ(rd16(0, 0x0059), 0x0014) << "sound queued";
    EXPECT_EQ(rd16(0, 0x0398), 0);
  }

  // Slots: state $0D kept, $0E converted, $0E with bit 13 or 14 kept; the tied slot cleared.
  std::vector<uint8_t> states(0x60), props(0x60);
  states[0x00] = 0x0D;
  states[0x04] = 0x0E;
  states[0x08] = 0x13;
  props[0x09] = 0x20;
  states[0x0C] = 0x20;
  props[0x0D] = 0x40;
  states[0x5C] = 0x0E;
  Run(bank_01_DB25_M0X1, 0x10, 2, {{0x006F00, states}, {0x006FA2, props}, {0x0061B6, {0x5C, 0x00}}, {0x000057, {0}}});
  EXPECT_EQ(rd16(0, 0x6F00), 0x0D);
  EXPECT_EQ(rd16(0, 0x6F04), 0x06);
  EXPECT_EQ(rd16(0, 0x0B91 + 4), 0xCB);
  EXPECT_EQ(rd16(0, 0x6F08), 0x13);
  EXPECT_EQ(rd16(0, 0x6F0C), 0x20);
  EXPECT_EQ(rd16(0, 0x6F5C), 0x06);
  EXPECT_EQ(rd16(0, 0x61B6), 0);
  EXPECT_EQ(rd16(0, 0x0059), 0x003B);

  // The spawn: retried while no slot is free; once spawned, placed and not ended.
  Run(bank_01_DB0E_M0X1, 0x10, 2, {{0x000F00, {0x00}}, {0x000398, {1, 1, 0}}});
  EXPECT_EQ(rd8(0, 0x039A), 0);
  Run(bank_01_DB0E_M0X1, 0x10, 2, {{0x000F00, {0x01, 0x00, 0x18}}, {0x000398, {1, 1, 0}}, {0x000F32, {0xEE}}});
  EXPECT_EQ(rd8(0, 0x039A), 1);
  EXPECT_EQ(rd8(0, 0x0F32), 0x18);
  EXPECT_EQ(rd16(0, 0x0398), 0x0101);
}

// The two small counters and the scene bit.
TEST_F(Bank01, SmallRoutines) {
  Run(CODE_01DEA2_M1X1, 0x30, 2, {{0x000D0F, {0xFF}}});
  EXPECT_EQ(rd8(0, 0x0D0F), 0x01);
  auto out = Run(bank_01_D8B5_M1X1, 0x30, 2, {{0x7036BA, {0x5A}}, {0x00094A, {0x81}}});
  EXPECT_EQ(rd8(0, 0x6098), 0x5A);
  EXPECT_EQ(rd8(0, 0x0041), 0x5A);
  EXPECT_EQ(rd8(0, 0x094A), 0x89);
  EXPECT_EQ(out.cpu.a & 0xFF, 0x08);
}

// HDMA set-up and the world entry: values from the ROM tables, the entry
// before the table taken for an 8 with one life left.
TEST_F(Bank01, HdmaSetUpAndWorldEntry) {
  Run(setup_bg3_horiz_scroll_hdma_M1X1, 0x30, 2, {}, 6, 0, 0x01);
  EXPECT_EQ(rd8(0, 0x0D3D), 1);
  EXPECT_EQ(rd16(0, 0x0D3F), rd16(0x01, 0xEC68 + 6));
  for (uint16_t x : {uint16_t(0), uint16_t(1)}) {
    auto out = Run(setup_special_hdma_M1X1, 0x30, 2, {}, x, 0, 0x01);
    EXPECT_EQ(rd8(0, 0x0D27), uint8_t(rd8(0x01, 0xECA6 + x) + 1));
    EXPECT_EQ(rd16(0, 0x0D28), rd16(0x01, 0xECA8 + 2 * x));
    EXPECT_EQ(rd8(0, 0x4340), 0x41);
    EXPECT_EQ(rd8(0, 0x4341), rd8(0x01, 0xECAC + x));
    EXPECT_EQ(out.cpu.y, x);
    EXPECT_EQ(out.cpu.x, 2 * x);
  }
  EXPECT_EQ(rd8(0x01, 0xECA6), 0xFF) << "the fixture's table byte that wraps";
  struct Case {
    uint8_t random, world, lives;
    uint16_t from;
  } cases[] = {{0x00, 0, 1, 0xBF2B}, {0x00, 0, 2, 0xBF2C}, {0x01, 0, 1, 0xBF2D}, {0xFE, 3, 1, 0xBF2E}, {0x02, 8, 1, 0xBF33}, {0x03, 8, 1, 0xBF35}};
  for (const Case& c : cases) {
    Run(CODE_01BF38_M1X1, 0x30, 2, {{0x000F40, {c.random}}, {0x000218, {c.world}}, {0x000379, {c.lives}}}, 0, 0, 0x01);
    EXPECT_EQ(rd8(0, 0x0212), rd8(0x01, c.from)) << int(c.world) << " " << int(c.random);
    EXPECT_EQ(rd8(0, 0x0000), c.random & 1);
  }
}

// The retry cutscene's handler: only the countdown until it ends; then the
// next mode from the ROM table, and choice 1 puts level $0B back to 0.
TEST_F(Bank01, RetryCutsceneChoosesTheNextMode) {
  struct Case {
    uint8_t count, choice, level;
    uint8_t left, mode, level_after, cleared;
  } cases[] = {{0x00, 1, 0x0B, 0xFF, 0x77, 0x0B, 0x33}, {0x05, 1, 0x0B, 0x04, 0x77, 0x0B, 0x33},
               {0x01, 0, 0x0B, 0x00, 0x0C, 0x0B, 0x00}, {0x01, 1, 0x0B, 0x00, 0x22, 0x00, 0x00},
               {0x01, 1, 0x0A, 0x00, 0x22, 0x0A, 0x00}};
  for (const Case& c : cases) {
    Run(gm_retry_level_cutscene_select_M1X1, 0x30, 3,
        {{0x00008F, {c.count}}, {0x704094, {c.choice}}, {0x00021A, {c.level}}, {0x000203, {0x33}}, {0x000118, {0x77}}},
        0, 0, 0x01);
    EXPECT_EQ(rd8(0, 0x008F), c.left);
    EXPECT_EQ(rd8(0, 0x0118), c.mode == 0x77 ? 0x77 : rd8(0x01, 0xE6EE + c.choice));
    EXPECT_EQ(rd8(0, 0x021A), c.level_after);
    EXPECT_EQ(rd8(0, 0x0203), c.cleared);
  }
}

// The colour-copy service and the colour animations, against the ROM tables
// of the image (read back through the bus): the copy runs at least once, the
// distance-paced timer's step rules, the BCD counter's last step and stop,
// the flash countdown's wrap and reload, and the order of the VRAM sources.
TEST_F(Bank01, ColourAnimations) {
  const uint32_t kBuf = 0x702000, kCopy = 0x702D6C;
  auto colour = [](uint32_t table, unsigned i) { return rd16(0x70, uint16_t(table + 2 * i)); };
  // A byte count of 0 still copies one word; the 8-bit offset wraps to 0.
  auto out = Run(CODE_01C9CF_M0X1, 0x10, 2, {{0x000000, w16(0xC010)}, {0x00000E, {0x00}}, {0x702000, {0xEE, 0xEE}}},
                 0xFE, 0, 0x01);
  EXPECT_EQ(colour(kBuf, 0x7F), rd16(0x5F, 0xC010));
  EXPECT_EQ(colour(kCopy, 0x7F), rd16(0x5F, 0xC010));
  EXPECT_EQ(colour(kBuf, 0), 0xEEEE);
  EXPECT_EQ(out.cpu.x, 0x00);
  EXPECT_EQ(rd16(0, 0x0002), 0x005F);

  // Distance steps: the player's x against the reference, the speed, the frame.
  struct Step {
    uint8_t px, ref;
    uint16_t speed, frame;
    uint8_t timer, want;
  } steps[] = {{5, 5, 0, 1, 0x10, 0x10}, {5, 5, 0x0100, 1, 0x10, 0x09}, {0x00, 0x80, 0, 0, 0x00, 0x7A},
               {0x10, 0x08, 0, 0, 0x20, 0x12},  {0x08, 0x10, 0, 0, 0x20, 0x12}, {5, 5, 0, 0x0101, 0x10, 0x30}};
  // (The last: $0B73 read as a word is not 1, so the timer is cleared and
  // runs out at once: frame 2 and its reload.)
  for (const Step& c : steps) {
    Run(CODE_01C4D9_M1X1, 0x30, 2,
        {{0x00608C, {c.px}}, {0x007E12, {c.ref}}, {0x0060A8, w16(c.speed)}, {0x000B73, w16(c.frame)},
         {0x000B75, {c.timer}}},
        0, 0, 0x01);
    EXPECT_EQ(rd8(0, 0x0B75), c.want) << int(c.px) << " " << int(c.ref) << " " << c.speed;
  }
  // A timer run out: the next frame, its reload (0 in the table: a random one) and colours.
  struct Advance {
    uint8_t frame, next;
    uint8_t random, timer;
  } adv[] = {{2, 3, 0, 0x08}, {3, 0, 0, 0x10}, {0, 1, 0xE5, 0x00}, {0, 1, 0x45, 0x60}};
  for (const Advance& c : adv) {
    Run(CODE_01C4D9_M1X1, 0x30, 2,
        {{0x00608C, {5}}, {0x007E12, {5}}, {0x000B73, w16(c.frame)}, {0x000B75, {0x02}}, {0x007970, {c.random}}},
        0, 0, 0x01);
    EXPECT_EQ(rd8(0, 0x0B73), c.next);
    EXPECT_EQ(rd8(0, 0x0B75), c.timer) << int(c.frame);
    for (unsigned i = 0; i < 3; i++) {
      EXPECT_EQ(colour(kBuf, 5 + i), rd16(0x5F, uint16_t(0xA190 + 6 * c.next + 2 * i)));
      EXPECT_EQ(colour(kCopy, 5 + i), rd16(0x5F, uint16_t(0xA190 + 6 * c.next + 2 * i)));
    }
  }

  // The BCD counter: $0519 copies step 120, counts to $0520; then nothing moves.
  Run(CODE_01C912_M1X1, 0x30, 2, {{0x000B79, w16(0x0519)}, {0x000000, w16(0xC000)}, {0x00096C, w16(0x0100)}}, 0, 0, 0x01);
  for (unsigned i = 0; i < 4; i++) EXPECT_EQ(colour(kBuf, i), rd16(0x5F, uint16_t(0xC000 + 120 + 2 * i)));
  EXPECT_EQ(rd16(0, 0x0B79), 0x0520);
  EXPECT_EQ(rd16(0, 0x0967), 0x1304);
  EXPECT_EQ(rd16(0, 0x096C), 0x0104);
  Run(CODE_01C912_M1X1, 0x30, 2, {{0x000B79, w16(0x0520)}, {0x000000, w16(0xC000)}, {0x000967, w16(0x7777)}}, 0, 0, 0x01);
  EXPECT_EQ(rd16(0, 0x0B79), 0x0520);
  EXPECT_EQ(rd16(0, 0x0967), 0x7777);
  Run(CODE_01C912_M1X1, 0x30, 2, {{0x000B79, w16(0x0299)}}, 0, 0, 0x01);
  EXPECT_EQ(rd16(0, 0x0B79), 0x0300) << "a decimal count";

  // The flash countdown at 0: frame 0, wrapped and reloaded from the beam byte + dp $30 + 1.
  Run(CODE_01C8CB_M1X1, 0x30, 2, {{0x000B77, w16(0)}, {0x000030, w16(0x0101)}, {0x000F42, {0x05}}}, 0, 0, 0x01);
  for (unsigned i = 0; i < 7; i++) EXPECT_EQ(colour(kBuf, 0x49 + i), rd16(0x5F, uint16_t(rd16(0x01, 0xC8B3) + 2 * i)));
  EXPECT_EQ(rd16(0, 0x0B77), rd16(0x01, uint16_t(0xC8C3 + 2 * ((0x05 + 0x0101 + 1) & 3))));

  // The graphics animation: sources in the order 0, 1, 2, 0, every sixth call.
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> start = {
      {0x000B57, {0x3D}}, {0x000B5B, w16(0)}, {0x000B5D, {0x00}}, {0x000F1E, {0x00, 0x00}}};
  h().Prepare({});
  StartState s;
  s.p = 0x30;
  s.kind = 2;
  s.db = 0x01;
  s.mem = start;
  for (int k = 0; k < 4; k++) {
    s.mem.push_back({0x000B5D, {0x00}});
    h().RunNative(CODE_01BEE4_M1X1, s);
    s.mem = {{0x000B57, {0x3D}}, {0x000B5B, w16(rd16(0, 0x0B5B))}, {0x000F1E, w16(rd16(0, 0x0F1E))}};
    for (int j = 0; j < 8 * k; j++) s.mem.push_back({uint32_t(0x0F20 + j), {0}});
  }
  EXPECT_EQ(rd16(0, 0x0B5B), 3);
  EXPECT_EQ(rd16(0, 0x0F20 + 8 * 3 + 2), rd16(0x01, 0xBF23)) << "the fourth transfer takes source 0 again";
  EXPECT_EQ(rd16(0, 0x0F20 + 8 * 3 + 4), 0x2800);
  EXPECT_EQ(rd8(0, 0x0B5D), 5);
  Run(CODE_01BEE4_M1X1, 0x30, 2, {{0x000B57, {0x3C}}, {0x000B5D, {0x00}}}, 0, 0, 0x01);
  EXPECT_EQ(rd8(0, 0x0B5D), 0) << "before step $3D nothing runs";
}

// The scene steps: the ten-call step's requests and band load, the band
// fills bounded only by the band words, the step that ends when the start
// turns negative, the backdrop kept for $0146 = 9, and the blinking tile.
TEST_F(Bank01, SceneSteps) {
  auto rec = [](unsigned r) { return rd16(0x70, uint16_t(0x3A02 + 4 * r)); };
  // Calls 1-4 post one request each, 5-9 only count, 10 loads the band of variant 2.
  StartState s;
  s.p = 0x30;
  s.kind = 2;
  s.db = 0x01;
  uint8_t count = 0;
  uint16_t log = 0;
  for (int call = 1; call <= 11; call++) {
    s.mem = {{0x000D1F, {count}}, {0x000B4E, {0x02}}, {0x000F50, w16(log)}, {0x000B57, {0x10}}};
    h().RunNative(CODE_01E2F0_M1X1, s);
    count = rd8(0, 0x0D1F);
    log = rd16(0, 0x0F50);
    if (call <= 4) {
      EXPECT_EQ(log, 8 * call);
      EXPECT_EQ(rd8(0, uint16_t(0x0F52 + 8 * (call - 1))), 0x10 + call - 1) << "the request's own inline bytes";
    } else {
      EXPECT_EQ(log, call == 11 ? 40 : 32) << "call 11 counts from 1 again: " << call;
    }
    EXPECT_EQ(rd8(0, 0x0B57), call == 10 ? 0x12 : 0x10) << call;
    EXPECT_EQ(count, call == 10 ? 0 : call == 11 ? 1 : call) << call;
  }
  s.mem = {{0x000D1F, {9}}, {0x000B4E, {0x02}}};
  h().RunNative(CODE_01E2F0_M1X1, s);
  EXPECT_EQ(rd16(0, 0x0969), rd16(0x01, 0xE2E2));
  EXPECT_EQ(rd16(0, 0x0D23), rd16(0x01, 0xE2E6));
  EXPECT_EQ(rd16(0, 0x0D25), rd16(0x01, 0xE2EA));
  EXPECT_EQ(rd16(0, 0x0D21), rd16(0x01, 0xE2EE));
  EXPECT_EQ(rd8(0, 0x0966), 0x33);
  EXPECT_EQ(rd8(0, 0x096B), 0x22);
  EXPECT_EQ(rd8(0, 0x094A), 0x20);

  // Bands: start beyond the end, a plain band; then each moved by its variant's step.
  struct Band {
    uint16_t start, end, variant;
  } bands[] = {{0x0100, 0x0080, 0}, {0x0010, 0x0020, 0}, {0x0000, 0x0348, 2}};
  for (const Band& c : bands) {
    Run(CODE_01E3AF_M1X1, 0x30, 2,
        {{0x000B4E, w16(c.variant)}, {0x000D21, {0x21, 0x43}}, {0x000D23, w16(c.start)}, {0x000D25, w16(c.end)},
         {0x000F50, {0, 0}}, {0x00094A, {0x01}}},
        0, 0, 0x01);
    for (unsigned r = 0; r < 210; r++) {
      const bool in = 4 * r >= c.start && 4 * r < c.end;
      ASSERT_EQ(rec(r), in ? 0x4321 : 0x00FF) << r;
    }
    const uint16_t step = rd16(0x01, uint16_t(0xE3A7 + c.variant));
    EXPECT_EQ(rd16(0, 0x0D23), uint16_t(c.start + step));
    EXPECT_EQ(rd16(0, 0x0D25), uint16_t(c.end - step));
    EXPECT_EQ(rd8(0, 0x0D21), uint8_t(0x21 + rd8(0x01, uint16_t(0xE3AB + c.variant))));
    EXPECT_EQ(rd8(0, 0x0D22), uint8_t(0x43 - rd8(0x01, uint16_t(0xE3AB + c.variant))));
    EXPECT_EQ(rd8(0, 0x094A), 0x21);
    EXPECT_EQ(rd16(0, 0x0F50), 8) << "one request posted";
  }
  // The band step ends in the call that makes the start negative, drawn with the old start.
  for (uint16_t start : {uint16_t(0x0010), uint16_t(0x0008)}) {
    Run(bank_01_E4A0_M1X1, 0x30, 2,
        {{0x000B4E, w16(2)}, {0x000D21, {0x21, 0x43}}, {0x000D23, w16(start)}, {0x000D25, w16(0x0100)},
         {0x000B57, {0x20, 0x00}}, {0x000964, {1, 2, 3}}, {0x000F50, {0, 0}}},
        0, 0, 0x01);
    const bool ends = start < 0x10;
    EXPECT_EQ(rd16(0, 0x0B57), ends ? 0x22 : 0x20);
    EXPECT_EQ(rec(start / 4), 0x4321);
    EXPECT_EQ(rec(start / 4 - 1), 0x00FF);
    EXPECT_EQ(rd8(0, 0x0966), ends ? 0 : 3);
    EXPECT_EQ(rd8(0, 0x038B), ends ? 0x30 : 0);
    EXPECT_EQ(rd8(0, 0x094A), 0x20);
  }
  // Backdrop: kept for $0146 = 9, saved and cleared otherwise; the table filled either way.
  for (uint16_t mode : {uint16_t(9), uint16_t(8)}) {
    Run(bank_01_E2A7_M1X1, 0x30, 2, {{0x000146, w16(mode)}, {0x702000, w16(0x1234)}, {0x000B57, {4}}}, 0, 0, 0x01);
    EXPECT_EQ(rd16(0x70, 0x2000), mode == 9 ? 0x1234 : 0);
    EXPECT_EQ(rd16(0, 0x0948), mode == 9 ? 0 : 0x1234);
    EXPECT_EQ(rec(0), 0xFF00);
    EXPECT_EQ(rec(209), 0xFF00);
    EXPECT_EQ(rd8(0, 0x0B57), 6);
  }
  // The tile: the lit word for the listed conditions, the plain one otherwise.
  struct Tile {
    uint16_t a, b, dp30, want;
  } tiles[] = {{0x0050, 1, 0x0000, 0x2DC5}, {0x0050, 2, 0x0000, 0xADC1}, {0x0050, 0xFFFF, 0, 0xADC1},
               {0x000F, 0, 0, 0xADC1},      {0x0051, 0, 0, 0xADC1},      {0x00FF, 0, 0, 0xADC1},
               {0x0050, 0, 0x0010, 0xADC1}, {0x0050, 0, 0xFFEF, 0x2DC5}};
  for (const Tile& c : tiles) {
    Run(CODE_01E1F9_M1X1, 0x30, 2,
        {{0x7E4000, w16(0x0006)}, {0x000041, w16(0x0010)}, {0x000043, w16(0x0020)}, {0x000030, w16(c.dp30)},
         {0x704073, w16(c.a)}, {0x70406E, w16(c.b)}},
        0, 0, 0x01);
    EXPECT_EQ(rd16(0x7E, 0x4008), 0x3400 + 32 * (((0x20 + 0x68) / 16) % 32) + ((0x10 + 0xB8) / 16) % 32);
    EXPECT_EQ(rd16(0x7E, 0x400A), 1);
    EXPECT_EQ(rd16(0x7E, 0x400C), c.want) << std::hex << c.a << " " << c.b << " " << c.dp30;
    EXPECT_EQ(rd16(0x7E, 0x400E), 0xFFFF);
    EXPECT_EQ(rd16(0x7E, 0x4000), 0x000C);
  }
}

// The item menu: moves with their edge, limit and take-back rules, the use
// check with its refusals and the consume step, the list compaction of the
// preparation, and the pause counter step.
TEST_F(Bank01, PauseItemMenu) {
  using Bytes = std::vector<uint8_t>;
  auto list_of = [](Bytes items) {
    Bytes l(28);
    for (size_t k = 0; k < items.size(); k++) l[1 + k] = items[k];
    return l;
  };
  struct Case {
    const char* what;
    Bytes items;
    uint8_t cursor, scroll, pad38, pad37, in_use, b48;
    uint8_t want_cursor, want_scroll, want_sound, want_in_use;
    Bytes want_items;
  } cases[] = {
      {"right", {1, 2, 3, 4, 5}, 1, 0, 1, 0, 0, 0, 2, 0, 0x5C, 0, {1, 2, 3, 4, 5}},
      {"right at the edge scrolls", {1, 2, 3, 4, 5}, 3, 0, 1, 0, 0, 0, 3, 1, 0x5C, 0, {1, 2, 3, 4, 5}},
      {"right onto an empty entry", {1, 2}, 2, 0, 1, 0, 0, 0, 2, 0, 0x00, 0, {1, 2}},
      {"left at the first entry", {1, 2}, 1, 0, 2, 0, 0, 0, 1, 0, 0xEE, 0, {1, 2}},
      {"both: the third entries (step 0)", {1, 2, 3}, 2, 0, 3, 0, 0, 0, 2, 0, 0x5C, 0, {1, 2, 3}},
      {"cursor 0 ignores A", {}, 0, 0, 1, 0x80, 0, 0, 0, 0, 0xEE, 0, {}},
      {"use and consume", {0x31, 0x24, 0x53}, 2, 0, 0, 0x80, 0, 0, 1, 0, 0x43, 0x24, {0x31, 0x03}},
      {"use the only item", {4}, 1, 0, 0, 0x80, 0, 0, 1, 0, 0x43, 4, {}},
      {"use while scrolled", {1, 2, 3, 4, 5}, 3, 1, 0, 0x80, 0, 0, 3, 0, 0x43, 4, {1, 2, 3, 5}},
      {"the routine refuses", {3}, 1, 0, 0, 0x80, 0, 0, 1, 0, 0x90, 0, {3}},
      {"music blocks use", {4}, 1, 0, 0, 0x80, 0, 1, 1, 0, 0x90, 0, {4}},
      {"an item pending", {4}, 1, 0, 0, 0x80, 7, 0, 1, 0, 0xEE, 7, {4}},
      {"empty entry refused", {}, 1, 0, 0, 0x80, 0, 0, 1, 0, 0x90, 0, {}},
  };
  for (const Case& c : cases) {
    Run(pause_handle_item_menu_M1X1, 0x30, 2,
        {{0x000356, list_of(c.items)}, {0x000CF4, {c.cursor, c.scroll}}, {0x000037, {c.pad37, c.pad38}},
         {0x000398, {c.in_use, 0, 0, 0}}, {0x000B48, {c.b48}}, {0x000053, {0xEE}}, {0x000F00, {0x00}},
         {0x000F1E, {0, 0}}},
        0, 0, 0x01);
    EXPECT_EQ(rd8(0, 0x0CF4), c.want_cursor) << c.what;
    EXPECT_EQ(rd8(0, 0x0CF5), c.want_scroll) << c.what;
    EXPECT_EQ(rd8(0, 0x0053), c.want_sound) << c.what;
    EXPECT_EQ(rd8(0, 0x0398), c.want_in_use) << c.what;
    const Bytes want = list_of(c.want_items);
    for (unsigned k = 1; k <= 27; k++) EXPECT_EQ(rd8(0, uint16_t(0x0356 + k)), want[k]) << c.what << " entry " << k;
  }

  // Preparation: compacted and stripped, cursor 0 becomes 1, the window copied, A left 16-bit.
  auto out = Run(pause_write_item_cursor_M1X1, 0x30, 2,
                 {{0x000356, list_of({0, 0x92, 0, 0x13, 0x05, 0})}, {0x000CF4, {0, 7, 0xAA, 0xBB, 0xCC}}}, 0, 0, 0x00);
  const Bytes packed = list_of({2, 3, 5});
  for (unsigned k = 1; k <= 27; k++) EXPECT_EQ(rd8(0, uint16_t(0x0356 + k)), packed[k]) << k;
  EXPECT_EQ(rd8(0, 0x0CF4), 1);
  EXPECT_EQ(rd8(0, 0x0CF5), 0);
  EXPECT_EQ(rd8(0, 0x0CF6), 2);
  EXPECT_EQ(rd8(0, 0x0CF7), 3);
  EXPECT_EQ(rd8(0, 0x0CF8), 5);
  EXPECT_EQ(out.cpu.p & 0x20, 0);
  EXPECT_EQ(out.cpu.db, 0x00);
  Run(pause_write_item_cursor_M1X1, 0x30, 2, {{0x000356, list_of({})}, {0x000CF4, {0, 0, 0xAA, 0xBB, 0xCC}}});
  EXPECT_EQ(rd8(0, 0x0CF4), 0);
  EXPECT_EQ(rd8(0, 0x0CF6), 0);
  EXPECT_EQ(rd8(0, 0x0CF8), 0xCC) << "the third copy is left";

  // The pause counter: the step byte $0B10 selects; sound $27 and $039C only at 0 with an item pending.
  struct Count {
    uint8_t counter, sel, in_use;
    uint8_t want, queued;
  } counts[] = {{1, 1, 5, 0, 1}, {1, 1, 0, 0, 0}, {0xFF, 0, 5, 0, 1}, {4, 0, 5, 5, 0}};
  for (const Count& c : counts) {
    auto o = Run(pause_next_state_M1X1, 0x30, 2,
                 {{0x000B0F, {c.counter, c.sel}}, {0x000398, {c.in_use}}, {0x000057, {0}}, {0x00039C, {0}}}, 0, 0, 0x01);
    EXPECT_EQ(rd8(0, 0x0B0F), uint8_t(c.counter + rd8(0x01, uint16_t(0xCE5B + c.sel))));
    EXPECT_EQ(rd8(0, 0x0B0F), c.want);
    EXPECT_EQ(rd8(0, 0x0057), c.queued);
    EXPECT_EQ(rd8(0, 0x0059), c.queued ? 0x27 : 0);
    EXPECT_EQ(rd8(0, 0x039C), c.queued ? 0x40 : 0);
    EXPECT_EQ(o.cpu.p & 0x30, 0x30);
  }
}

// The menu's display: the constant box frame, the selected box's block from
// its ROM picture, both arrows, the icons and the strip's transfer.
TEST_F(Bank01, ItemMenuDisplay) {
  auto strip = [](unsigned row, unsigned col) { return rd16(0x7E, uint16_t(0xB59F + 64 * row + 2 * col)); };
  const uint16_t frame[4][10] = {
      {0x1DAC, 0x1DAD, 0x5DAD, 0x1DAE, 0x1DAD, 0x5DAD, 0x1DAE, 0x1DAD, 0x5DAD, 0x5DAC},
      {0x1D9C, 0x117F, 0x117F, 0x1D9E, 0x117F, 0x117F, 0x1D9E, 0x117F, 0x117F, 0x5D9C},
      {0x1D9C, 0x117F, 0x117F, 0x1D9E, 0x117F, 0x117F, 0x1D9E, 0x117F, 0x117F, 0x5D9C},
      {0x9DAC, 0x9DAD, 0xDDAD, 0x9DAE, 0x9DAD, 0xDDAD, 0x9DAE, 0x9DAD, 0xDDAD, 0xDDAC}};
  const std::vector<uint8_t> blank(256, 0x55);
  Run(pause_draw_item_boxes_M0X1, 0x10, 2, {{0x7EB59F, blank}}, 0, 0, 0x7E);
  for (unsigned r = 0; r < 4; r++)
    for (unsigned c = 0; c < 32; c++)
      EXPECT_EQ(strip(r, c), c >= 20 && c < 30 ? frame[r][c - 20] : 0x5555) << r << "," << c;

  // The whole strip: frame, then the selected box's 4x4 block over it, queued to $36E0.
  for (uint8_t cursor : {uint8_t(1), uint8_t(3)}) {
    Run(CODE_01DD8B_M1X1, 0x30, 2, {{0x7EB59F, blank}, {0x000CF4, {cursor}}, {0x000F1E, {0, 0}}}, 0, 0, 0x01);
    const uint16_t pic = rd16(0x01, uint16_t(0xDD80 + 2 * cursor));
    const unsigned col = 20 + rd8(0x01, uint16_t(0xDD87 + cursor)) / 2;
    for (unsigned r = 0; r < 4; r++)
      for (unsigned k = 0; k < 4; k++)
        EXPECT_EQ(strip(r, col + k), rd16(0x01, uint16_t(pic + 8 * r + 2 * k))) << int(cursor) << " " << r << "," << k;
    EXPECT_EQ(strip(0, 20), 0x1DAC);
    EXPECT_EQ(rd16(0, 0x0F20), 0x0100);
    EXPECT_EQ(rd16(0, 0x0F22), 0xB59F);
    EXPECT_EQ(rd16(0, 0x0F24), 0x36E0);
    EXPECT_EQ(rd16(0, 0x0F26), 0x007E);
  }

  // Arrows: left on while scrolled, right while an entry lies right of box 3
  // (never from scroll + 3 = 27 on); the lower half flipped.
  struct Arrow {
    uint8_t scroll, count;
    unsigned left, right;
  } arrows[] = {{0, 3, 0, 0}, {0, 4, 0, 2}, {1, 5, 2, 2}, {1, 4, 2, 0}, {24, 27, 2, 0}};
  for (const Arrow& c : arrows) {
    std::vector<uint8_t> list(28);
    for (unsigned k = 1; k <= c.count; k++) list[k] = 1;
    Run(pause_draw_arrows_M1X1, 0x30, 2, {{0x000356, list}, {0x000CF5, {c.scroll}}}, 0, 0, 0x01);
    const uint16_t l = rd16(0x01, uint16_t(0xDCD8 + c.left)), r = rd16(0x01, uint16_t(0xDCDC + c.right));
    EXPECT_EQ(strip(1, 19), l) << int(c.scroll) << " " << int(c.count);
    EXPECT_EQ(strip(2, 19), l | 0x8000);
    EXPECT_EQ(strip(1, 30), r) << int(c.scroll) << " " << int(c.count);
    EXPECT_EQ(strip(2, 30), r | 0x8000);
  }

  // Icons: one sprite per entry until the first empty one; the size bits always.
  struct Icons {
    std::vector<uint8_t> window;
    unsigned placed;
  } icons[] = {{{0, 5, 6}, 0}, {{9, 0, 2}, 1}, {{1, 2, 3}, 3}};
  for (const Icons& c : icons) {
    Run(CODE_01DE0A_M1X1, 0x30, 2, {{0x000CF6, c.window}, {0x006A80, std::vector<uint8_t>(12, 0x77)}, {0x006C08, {0, 0}}},
        0, 0, 0x01);
    for (unsigned k = 0; k < 3; k++) {
      if (k < c.placed) {
        EXPECT_EQ(rd16(0, uint16_t(0x6A80 + 4 * k)), 0xBFA8 + 0x18 * k);
        EXPECT_EQ(rd16(0, uint16_t(0x6A82 + 4 * k)), rd16(0x01, uint16_t(0xDDF6 + 2 * c.window[k])));
      } else {
        EXPECT_EQ(rd16(0, uint16_t(0x6A80 + 4 * k)), 0x7777) << "left as it was";
      }
    }
    EXPECT_EQ(rd16(0, 0x6C08), 0xAAAA);
  }
}

}  // namespace
