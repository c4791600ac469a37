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
#include <tuple>
#include <vector>

#include "game/bank17.h"
#include "runtime/bus/cpu_bus.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "game/check/superfx_fixture.h"
#include "tests/game/harness_suite.h"

namespace {

using b00test::Harness;
using b00test::Options;
using b00test::Outcome;
using b00test::put16;
using b00test::put8;
using b00test::StartState;
using b00test::wram16;
using namespace b00test::plan17;

// Little-endian read at an offset into the outcome's cartridge RAM array, not at a CPU address.
// Bank $70 addresses map by their low part, so $70:0018 is offset $0018, and the $6000 window
// starts at offset 0, so $6CA4 is offset $0CA4.
uint16_t sram16(const Outcome& o, uint32_t a) { return uint16_t(o.sram[a] | (o.sram[a + 1] << 8)); }
// A page is $380 bytes, which is 14 rows of 32 two-byte cells, so page 0 starts at $0A06 and page
// 1 at $0D86. Example: page 1, row 9, column 5 is $0D86 + $240 + $0A = $0FD0.
uint16_t cell(const Outcome& o, int page, int row, int col) { return wram16(o, 0x0A06 + 0x380 * page + 64 * row + 2 * col); }

// Shares one loaded bank image between the tests. Most of them take the same two steps: cmp proves
// that the native body and the interpreter agree from a state, then RunNative repeats the native
// run to give an outcome for the literal expectations. Agreement alone would not show that the
// result is the stated one.
class Bank17Menu : public HarnessSuite<Bank17Menu> {
 protected:
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank17_rows(&n);
    // The assertion leaves this function at once when the image does not load, so the bounds are
    // set on a loaded harness.
    ASSERT_TRUE(h().Load("bank17_menu", rows, n));
    h().SetBounds(1000, 2000000);
  }
  // A body against the interpreter with its hand-over sites.
  static ::testing::AssertionResult cmp(RecompBody body, uint32_t pc, const StartState& s) {
    size_t n = 0;
    const BodyInfo* b = bank17_bodies(&n);
    // The record is found by function pointer because its options depend on the body: menu_options
    // turns the record into the hand-over sites. A body missing from the bank's list gives a
    // failure instead of a run with default options.
    for (size_t i = 0; i < n; i++)
      if (b[i].body == body) return h().Compare(body, pc, s, menu_options(b[i]));
    return ::testing::AssertionFailure() << "no record";
  }
};

// A near call at 8-bit A and index with the data bank at $17 and an empty
// transfer queue.
StartState base(uint8_t p = 0x30) {
  StartState s;
  // Bit 5 of P is the 8-bit accumulator and bit 4 the 8-bit index, matching the M and X digits in
  // the body names: $30 for M1X1, $20 for M1X0, $10 for M0X1 and $00 for M0X0. The value has to
  // fit the body that is called.
  s.p = p;
  // Kind 2 goes with a return address in bank $17. The tests of routines entered from another bank
  // replace both fields, with kind 3 and caller $00F000.
  s.kind = 2;
  s.caller = 0x17FF00;
  s.db = 0x17;
  // $7E4800 holds the address of the next free transfer record. $4802, the word right after it,
  // therefore means an empty queue, and one queued record of 12 bytes moves it to $480E.
  put16(s, 0x7E4800, 0x4802);
  return s;
}

TEST_F(Bank17Menu, EveryBodyMatchesTheInterpreterWithClocks) {
  size_t n = 0;
  const BodyInfo* bodies = bank17_bodies(&n);
  size_t seen = 0;
  for (size_t i = 0; i < n; i++) {
    const BodyInfo& b = bodies[i];
    // The bank's list also holds the world-map bodies, which need the map's image, so they are
    // passed over here.
    if (!menu_body(b.pc)) continue;
    seen++;
    // EXPECT instead of ASSERT lets the loop go on after a mismatch, so one run names each body
    // and seed that differs.
    for (unsigned seed = 0; seed < 8; seed++) EXPECT_TRUE(h().Compare(b.body, b.pc, menu_state(b, seed), menu_options(b))) << b.name << " seed " << seed;
  }
  // Guards the filter above: if menu_body began to reject bodies, the loop would compare fewer of
  // them and still succeed. The number has to change together with the list of menu bodies.
  EXPECT_EQ(seen, 61u);
}

// ---- the menu panel and its tile blocks ----

// The panel as the tables of the image (game/bank17/menu.s) build it.
struct Panel {
  // Twelve rows of 32 tile words, the part of a page that the panel covers. The page's last two
  // rows have no place here and are checked separately as untouched.
  uint16_t w[12][32];
};
// Builds the panel in layers, where a later write replaces an earlier one: background, frame, side
// panel, the row 7 strip, the two runs of text tiles, and last the 3x3 blocks. The order matters
// because the areas overlap; the side panel's columns 22 to 26 lie inside the frame's 4 to 27.
// kind must be 0 to 2 and each state 0 to 6, the sizes of the tables.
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
  // Page 1 uses text tiles $80 higher than page 0, so the same panel has different words in the
  // two pages.
  const uint16_t bit = uint16_t(page ? 0x80 : 0);
  // The low four bits run from 0 to 12, so setting bit 4 for the row below equals adding $10. With
  // kind 1 on page 0 the rows begin at $2600 and $2610.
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
  // After sixteen steps t has moved on by $10, onto the numbers already used by row 10. The
  // seventeenth column therefore needs another $10: with kind 0 on page 0, t is $2230 here, row 9
  // gets $2240 and row 10 gets $2250.
  p.w[9][21] = uint16_t(t + 0x10);
  p.w[10][21] = uint16_t((t + 0x10) | 0x10);
  auto block = [&](uint16_t at, uint16_t b) {
    // Turns a page 0 address into row and column. For $0B1C the offset is $116, or 278: row 4 with
    // 22 bytes left over, which is column 11.
    const int off = at - 0x0A06, r = off / 64, c = (off % 64) / 2;
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) p.w[r + i][c + j] = uint16_t(b + 3 * i + j);
  };
  // The tile base and the attribute bits are joined once and the nine cells count up from there.
  // State 6 starts at $FFF8, so its ninth tile passes $FFFF and wraps to $0000.
  for (int e = 0; e < 3; e++) block(kEntryAt[e], uint16_t(kBase[states[e]] | kOr[states[e]]));
  for (int i = 0; i < 2; i++) block(kKindAt[i], kKindBase[kind][i]);
  return p;
}

TEST_F(Bank17Menu, PanelIsBuiltIntoTheTogglesPageAndTheToggleFlips) {
  struct Case {
    // The toggle values carry high bits on purpose: bit 0 picks the page and the rest must have no
    // influence, so $FF02 builds page 0 and $8003 builds page 1.
    uint16_t toggle;
    int kind;
    uint8_t states[3];
  } cases[] = {{0x0000, 0, {0, 1, 2}}, {0x0001, 1, {3, 4, 5}}, {0xFF02, 2, {6, 0, 3}}, {0x8003, 2, {1, 6, 6}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toggle);
    StartState s = base();
    // $700 bytes cover both pages. They get a known pattern so that a stray write outside the
    // twelve panel rows shows up.
    std::vector<uint8_t> buf(0x700);
    for (size_t i = 0; i < buf.size(); i++) buf[i] = uint8_t(i * 7 + 3);
    s.mem.push_back({0x000A06, buf});
    put16(s, 0x1106, c.toggle);
    put16(s, 0x1129, uint16_t(c.kind));
    // The high bytes of the entry words play no part.
    for (int e = 0; e < 3; e++) put16(s, 0x1123 + 2 * e, uint16_t(c.states[e] | 0x5A00));
    ASSERT_TRUE(cmp(CODE_17912F_M1X1, 0x17912F, s));
    const Outcome o = h().RunNative(CODE_17912F_M1X1, s);
    const int page = c.toggle & 1;
    const Panel p = expected_panel(page, c.kind, c.states);
    for (int r = 0; r < 12; r++)
      for (int col = 0; col < 32; col++) ASSERT_EQ(cell(o, page, r, col), p.w[r][col]) << "row " << r << " col " << col;
    // Rows 12-13 of the page and the other page stay as they were.
    for (uint32_t a = 0; a < 0x700; a++) {
      // Unsigned on purpose. With page 1, addresses in page 0 give a negative difference that
      // wraps to a huge number, so they are not skipped and get checked as untouched; only the
      // $300 bytes of the built panel are left out.
      const uint32_t rel = a - 0x380 * page;
      if (rel < 0x300) continue;
      ASSERT_EQ(o.wram[0x0A06 + a], buf[a]) << std::hex << a;
    }
    // The toggle is rewritten as a clean 0 or 1, not just flipped in bit 0: $8003 becomes $0000
    // and $FF02 becomes $0001.
    EXPECT_EQ(wram16(o, 0x1106), page ? 0 : 1);
    EXPECT_EQ(o.cpu.mf & 1, 1);
    EXPECT_EQ(o.cpu.xf & 1, 1);
  }
}

TEST_F(Bank17Menu, TileBlockWritesBytesOrWordsOfConsecutiveTiles) {
  struct Case {
    uint8_t p;
    // $12FA makes the count cross a byte border within nine tiles. At 8 bits the low bytes run $FA
    // to $FF and then $00 to $02; at 16 bits the words run on from $12FA to $1302.
    uint16_t base;
  } cases[] = {{0x30, 0x1240}, {0x30, 0x12FA}, {0x10, 0x1240}, {0x10, 0x12FA}};
  for (const Case& c : cases) {
    StartState s = base(c.p);
    std::vector<uint8_t> buf(0x100, 0xEE);
    s.mem.push_back({0x000B00, buf});
    put16(s, 0x00, c.base);
    // The three row pointers are direct-page words $40 apart, one screen row. The routine takes
    // its rows from them, so the caller has to fill $0A, $0C and $0E before the call, and the base
    // tile at $00.
    put16(s, 0x0A, 0x0B10);
    put16(s, 0x0C, 0x0B50);
    put16(s, 0x0E, 0x0B90);
    s.x = 0x5B;
    ASSERT_TRUE(cmp(c.p == 0x30 ? CODE_179407_M1X1 : CODE_179407_M0X1, 0x179407, s));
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
    // Y ends at 6, three cells of two bytes, X is preserved, and A keeps the last tile written.
    // For base $12FA that is $1302 at 16 bits and $02 at 8 bits.
    EXPECT_EQ(o.cpu.y, 6);
    EXPECT_EQ(o.cpu.x, 0x5B);
    EXPECT_EQ(c.p == 0x30 ? o.cpu.a & 0xFF : o.cpu.a, (c.base + 8) & (c.p == 0x30 ? 0xFF : 0xFFFF));
  }
}

// ---- task slots and the straight-line mover ----

TEST_F(Bank17Menu, SlotWalkerCountsDownAndServesEveryTakenSlot) {
  // Slot k: handler index, countdown; the handlers (stand-ins) note the
  // countdown they see and their index.
  struct Slot {
    // Handler indices are even, as byte offsets into a table of words, and 0 marks an empty slot.
    // The cases mix empty and taken slots with countdowns of 0, 1 and values with the top bit set.
    uint8_t handler, countdown;
  } slots[16] = {{2, 0}, {0, 5}, {4, 1}, {6, 9}, {0, 0}, {12, 0xFF}, {2, 2}, {0, 1},
                 {8, 0}, {10, 3}, {0, 0}, {2, 1}, {4, 0}, {6, 0x80}, {0, 7}, {12, 1}};
  StartState s = base();
  std::vector<uint8_t> t(64);
  for (int k = 0; k < 16; k++) {
    // A slot is four bytes from $09C1: the handler index in byte 0 and the countdown in byte 3,
    // which is why the checks read $09C4 + 4k.
    t[4 * k] = slots[k].handler;
    t[4 * k + 3] = slots[k].countdown;
  }
  s.mem.push_back({0x0009C1, t});
  ASSERT_TRUE(cmp(CODE_178919_M1X1, 0x178919, s));
  const Outcome o = h().RunNative(CODE_178919_M1X1, s);
  for (int k = 0; k < 16; k++) {
    const int y = 4 * k;
    // The countdown stops at 0 instead of wrapping to $FF, and it is a plain unsigned byte: $80
    // goes to $7F and $FF to $FE.
    const uint8_t left = uint8_t(slots[k].countdown ? slots[k].countdown - 1 : 0);
    if (!slots[k].handler) {
      EXPECT_EQ(o.wram[0x09C4 + y], slots[k].countdown) << "an empty slot keeps its countdown";
      continue;
    }
    EXPECT_EQ(o.wram[0x09C4 + y], left) << k;
    // The handler's own note of the countdown must equal the lowered value. If the walker called
    // the handler before counting down, slot 3 would note 9 instead of 8.
    EXPECT_EQ(o.wram[0x0F80 + y], left) << "the handler runs after the count-down, slot " << k;
    // Two kinds of handler are told apart here. Those with an odd table position, such as index 2,
    // 6 or 10, note X at $0F81 + y; the others leave the mark $B0 at $0F82 + y.
    if ((slots[k].handler / 2) % 2)
      EXPECT_EQ(o.wram[0x0F81 + y], slots[k].handler) << "X holds the handler index, slot " << k;
    else
      EXPECT_EQ(o.wram[0x0F82 + y], 0xB0) << k;
  }
}

// The direction the image's tables give (game/bank17/menu.s): the octant's
// base word doubled plus or minus the ratio's offset, halved.
uint8_t direction(int8_t d0, int8_t d1) {
  static const uint16_t kOctant[8] = {0x0000, 0x8040, 0x0100, 0x80C0, 0x7F80, 0x0040, 0x0180, 0x00C0};
  // The octant number is built from three facts: 4 when d0 is negative, 2 when d1 is negative, and
  // 1 when d1 has the greater magnitude. Equal magnitudes leave the last bit clear.
  unsigned code = 0;
  unsigned a = uint8_t(d0), b = uint8_t(d1);
  // Negating within a byte keeps -128 usable: it becomes $80, read as 128.
  if (d0 < 0) code = 4, a = uint8_t(-a);
  if (d1 < 0) code += 2, b = uint8_t(-b);
  unsigned small = b, large = a;
  if (b > a) code += 1, small = a, large = b;
  const unsigned dividend = small << 8;
  // Follows the SNES divider, which answers a division by zero with quotient $FFFF and the
  // dividend as remainder. For two zero distances the rounding then adds 1, the sum wraps to 0 and
  // the direction comes out as 0.
  const unsigned q = large ? dividend / large : 0xFFFF, rem = large ? dividend % large : dividend;
  unsigned index = uint16_t(q + (2 * rem >= large ? 1 : 0));
  unsigned y = uint16_t(2 * index);
  if (y >= 0x202) y = 0x200;
  const unsigned i = y / 2;
  const uint16_t offset = uint16_t((i * 3) / 2 + 0x100 * (i & 1));
  // Bit 15 of a table word only tells whether the offset is subtracted; doubling shifts it out, so
  // $80C0 gives $0180. Example: distances 1 and -2 select octant 3 with ratio 128, offset $C0, so
  // $0180 - $C0 = $C0, and half of that is direction $60.
  const uint16_t base2 = uint16_t(kOctant[code] << 1);
  const uint16_t t = (kOctant[code] & 0x8000) ? uint16_t(-offset) : offset;
  return uint8_t(uint16_t(t + base2) >> 1);
}

TEST_F(Bank17Menu, MoverSetsUpStepsAndSnapsToItsTarget) {
  struct Case {
    uint8_t from[3], to[3];
    // The coordinate with the greatest magnitude sets the pace at two units a step, so the number
    // of steps is half its distance: 66 units take 33 steps. A distance of 2 or 0 still takes one.
    int dominant;  // coordinate
    int steps;
  } cases[] = {
      {{10, 20, 30}, {200, 20, 30}, 0, 33},  // 10 -> 200 wraps: -66
      {{0, 0, 0}, {8, 8, 8}, 2, 4},          // ties: the last coordinate
      {{5, 5, 5}, {6, 3, 5}, 1, 1},          // two units or less: one step
      {{0, 0, 0}, {3, 0x80, 1}, 1, 64},      // -128 has magnitude 128
      {{7, 7, 7}, {7, 7, 7}, 2, 1},          // nothing to cover: divisions by 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dominant * 1000 + c.steps);
    StartState s = base();
    s.y = 0x18;
    s.mem.push_back({0x00702D + 0x18, {c.from[0], c.from[1], c.from[2]}});
    s.mem.push_back({0x000972, {c.to[0], c.to[1], c.to[2]}});
    // Position words with the fraction in the low byte and the whole coordinate in the high byte.
    // The fractions start at $55 so that the set-up's clearing of them can be seen.
    s.mem.push_back({0x006CA4, {0x55, c.from[0], 0x55, c.from[1], 0x55, c.from[2]}});
    put8(s, 0x09C2 + 0x18, 4);
    put16(s, 0x021C, 0);
    ASSERT_TRUE(cmp(CODE_178E42_M1X1, 0x178E42, s));
    Outcome o = h().RunNative(CODE_178E42_M1X1, s);
    int8_t d[3];
    int mag[3];
    for (int k = 0; k < 3; k++) {
      // Distances are taken modulo 256 and read as signed, so the way is the shorter one round:
      // 200 - 10 = 190 becomes -66.
      d[k] = int8_t(uint8_t(c.to[k] - c.from[k]));
      mag[k] = d[k] < 0 ? -d[k] : d[k];
    }
    EXPECT_EQ(o.wram[0x0976], mag[c.dominant]);
    EXPECT_EQ(o.wram[0x09C2 + 0x18], 5) << "the phase rises";
    EXPECT_EQ(o.cpu.y, 0x18);
    EXPECT_EQ(o.cpu.x, 0x18);
    EXPECT_EQ(o.wram[0x021E], direction(d[0], d[1]));
    for (int k = 0; k < 3; k++) {
      // Steps are 8.8 fixed point. The dominant coordinate gets exactly $0200 and the others their
      // share: for distances 3, -128 and 1 the words are $000C, $FE00 and $0004. With nothing to
      // cover, twice $FFFF is cut to $FFFE for the two others.
      uint16_t v = k == c.dominant ? 0x0200
                                   : uint16_t(2 * (mag[c.dominant] ? (mag[k] << 8) / mag[c.dominant] : 0xFFFF));
      if (d[k] < 0) v = uint16_t(-v);
      EXPECT_EQ(wram16(o, 0x097A + 2 * k), v) << k;
      EXPECT_EQ(o.sram[0xCA4 + 2 * k], 0) << "fractions cleared";
    }
    // The steps until arrival, each compared with the interpreter.
    int n = 0;
    while (true) {
      StartState t = base();
      t.y = 0x18;
      // The next call starts from the memory the last one left: low work RAM with the step words
      // and the slot, and the cartridge RAM with the positions. Registers are set afresh, so Y has
      // to name the slot again.
      t.mem.push_back({0x000000, std::vector<uint8_t>(o.wram.begin(), o.wram.begin() + 0x2000)});
      t.mem.push_back({0x006000, std::vector<uint8_t>(o.sram.begin(), o.sram.begin() + 0x1000)});
      ASSERT_TRUE(cmp(CODE_178EE0_M1X1, 0x178EE0, t));
      o = h().RunNative(CODE_178EE0_M1X1, t);
      n++;
      // Phase 0 in the slot is the sign of arrival. The limit of 200 ends a mover that does not
      // arrive; the count check after the loop then fails.
      if (o.wram[0x09C2 + 0x18] == 0 || n > 200) break;
    }
    EXPECT_EQ(n, c.steps);
    // Share words are cut off by the division and can leave a remainder, so arrival is checked as
    // exact equality with the target and not as closeness.
    for (int k = 0; k < 3; k++) EXPECT_EQ(o.sram[0xCA5 + 2 * k], c.to[k]) << "snapped, coordinate " << k;
    // Records are four bytes long, so the index moves from 0 to 4. It does so once, on arrival,
    // however many steps came before.
    EXPECT_EQ(wram16(o, 0x021C), 4) << "the record index advances";
  }
}

TEST_F(Bank17Menu, MarkedArrivalStartsTheRedrawPasses) {
  // Records 0 and 1 of the image: byte 0 = $00 (plain), $80 (marked).
  for (const uint16_t index : {0, 4}) {
    StartState s = base();
    s.y = 0x08;
    // A remaining distance of 1 is within the two units of a single step, so this one call is
    // already the arrival.
    put8(s, 0x0976, 1);
    put16(s, 0x021C, index);
    put8(s, 0x6CA2, 7);
    put8(s, 0x0988, 0x0A);
    put8(s, 0x098A, 0x0C);
    ASSERT_TRUE(cmp(CODE_178EE0_M1X1, 0x178EE0, s));
    const Outcome o = h().RunNative(CODE_178EE0_M1X1, s);
    EXPECT_EQ(wram16(o, 0x021C), index + 4);
    // For the marked record, $6CA2 rises by 2 and phase and pass become 3 and 6, the same pair
    // that the redraw start at $17:8669 sets. The plain record leaves these three bytes alone and
    // only moves the index on.
    EXPECT_EQ(o.sram[0xCA2], index ? 9 : 7);
    EXPECT_EQ(o.wram[0x0988], index ? 3 : 0x0A);
    EXPECT_EQ(o.wram[0x098A], index ? 6 : 0x0C);
  }
}

// ---- the dissolve ----

struct PassCase {
  // The pass number counts down by 2. Passes 14 to 8 erase in phase 2 and passes 6 to 0 redraw in
  // phase 3, so the phase rises after pass 8 and again after pass 0, where the pass itself wraps
  // to $FE.
  uint8_t phase, pass;
  uint16_t address;  // the pass address of the image's table
  uint8_t phase_after, pass_after;
  bool scene;
};

TEST_F(Bank17Menu, DissolveRunsOnePassPerCall) {
  const PassCase cases[] = {
      {3, 6, 0x2800, 3, 4, false},   // redraw, the low-byte plane, even entries
      {3, 2, 0x2801, 3, 0, false},   // odd entries: VRAM from $3801
      {3, 0, 0x6000, 4, 0xFE, false},  // the last redraw pass raises the phase
      {2, 8, 0x3000, 3, 6, true},    // the last erase pass: the scene bytes
      {2, 14, 0x3800, 2, 12, false},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(int(c.pass));
    StartState s = base();
    // The dispatcher gets the phase in A while the handler also reads and changes the stored copy,
    // so both must hold the same value.
    s.a = c.phase;
    put8(s, 0x0988, c.phase);
    put8(s, 0x098A, c.pass);
    // Starts with one 12-byte record already in the queue, to show that the pass appends behind it
    // and does not write at a fixed place.
    put16(s, 0x7E4800, 0x4802 + 12);
    std::vector<uint8_t> planes(0x800);
    for (size_t i = 0; i < planes.size(); i++) planes[i] = uint8_t(i * 5 + 1);
    s.mem.push_back({0x7E0000u | c.address, planes});
    // One native call: the phase's handler runs as the interpreter runs it.
    ASSERT_TRUE(cmp(CODE_178FB6_M1X1, 0x178FB6, s));
    const Outcome o = h().RunNative(CODE_178FB6_M1X1, s);
    const bool erase = c.pass >= 8;
    for (unsigned i = 0; i < 0x400; i++) {
      // A pass touches every second byte from its address, so the odd offsets stay; they belong to
      // a pass whose address is one higher, as $2801 is to $2800. Erase passes write 0, redraw
      // passes take the byte $400 further on.
      const uint8_t want = i % 2 ? planes[i] : erase ? 0 : planes[i + 0x400];
      ASSERT_EQ(o.wram[c.address + i], want) << i;
    }
    EXPECT_EQ(o.wram[0x0988], c.phase_after);
    EXPECT_EQ(o.wram[0x098A], c.pass_after);
    EXPECT_EQ(o.wram[0x094A] == 0xCE && o.wram[0x0967] == 0x11, c.scene);
    // The record after the one already queued.
    const uint32_t e = 0x4802 + 12;
    // Bit 11 of the address tells the plane. Low tile bytes go to VRAM port $18 with the address
    // stepping after the low byte (mode $00); high bytes go to $19 and step after the high byte
    // (mode $80). A mismatch of port and mode would shift the data in VRAM.
    const bool low = c.address & 0x0800;
    EXPECT_EQ(wram16(o, e), (c.address & 1) ? 0x3801 : 0x3800);
    EXPECT_EQ(o.wram[e + 2], low ? 0x00 : 0x80);
    EXPECT_EQ(o.wram[e + 3], 0x00);
    EXPECT_EQ(o.wram[e + 4], low ? 0x18 : 0x19);
    EXPECT_EQ(wram16(o, e + 5), c.address);
    EXPECT_EQ(o.wram[e + 7], 0x7E);
    // $03FF bytes and not $0400: the useful bytes are at even offsets, so the last one is at $03FE
    // and the transfer can stop there.
    EXPECT_EQ(wram16(o, e + 8), 0x03FF);
    // The record's last word links to the place of the next one and equals the new queue head at
    // $7E4800, so both have to move together: $4802 + 12 becomes $4802 + 24.
    EXPECT_EQ(wram16(o, e + 10), 0x4802 + 24);
    EXPECT_EQ(wram16(o, 0x4800), 0x4802 + 24);
  }
}

TEST_F(Bank17Menu, DissolveHandsOtherPhasesToTheInterpreter) {
  // Phase 1 (the start phase, no body) and phase 4 run in the interpreter;
  // phase 0 is the dispatcher's operand, which the interpreter runs too.
  for (const uint8_t phase : {0, 1, 4, 5}) {
    StartState s = base();
    s.a = phase;
    put8(s, 0x0988, phase);
    put8(s, 0x098A, 6);
    if (phase) {
      EXPECT_TRUE(cmp(CODE_178FB6_M1X1, 0x178FB6, s)) << int(phase);
      continue;
    }
    // Phase 0 jumps onto the jump's own operand, the entry whose body hands
    // its frame to the interpreter there at once: the reference hands over
    // there too (no tail-jump probe, the entry lying inside the jump).
    size_t n = 0;
    const BodyInfo* b = bank17_bodies(&n);
    Options opt;
    for (size_t i = 0; i < n; i++)
      if (b[i].body == CODE_178FB6_M1X1) opt = b00test::options_for(b[i]);
    opt.code.clear();
    opt.handovers.push_back(0x178FB9);
    EXPECT_TRUE(h().Compare(CODE_178FB6_M1X1, 0x178FB6, s, opt));
  }
  // The start phase (a stand-in of ours) sets pass 14 and raises the phase,
  // then the first erase pass runs.
  StartState s = base();
  s.a = 1;
  // Phase 1 followed by an erase pass in the same call: the start phase sets 14 and phase 2, and
  // the pass that then runs lowers 14 to 12. The phase stays 2 because pass 8 has not been
  // reached.
  put8(s, 0x0988, 1);
  const Outcome o = h().RunNative(CODE_178FB6_M1X1, s);
  EXPECT_EQ(o.wram[0x0988], 2);
  EXPECT_EQ(o.wram[0x098A], 12);
}

TEST_F(Bank17Menu, RedrawStartNeedsItsCondition) {
  // Zero against non-zero is what counts, so $80 is tried as well as 1. $6CA2 is cleared in either
  // case; the phase and the pass change only when the condition holds.
  for (const uint8_t cond : {0, 1, 0x80}) {
    StartState s = base();
    put8(s, 0x011A, cond);
    put8(s, 0x6CA2, 9);
    put8(s, 0x0988, 0x21);
    put8(s, 0x098A, 0x22);
    ASSERT_TRUE(cmp(CODE_178661_M1X1, 0x178661, s));
    const Outcome o = h().RunNative(CODE_178661_M1X1, s);
    EXPECT_EQ(o.sram[0xCA2], 0);
    EXPECT_EQ(o.wram[0x0988], cond ? 3 : 0x21);
    EXPECT_EQ(o.wram[0x098A], cond ? 6 : 0x22);
  }
  // $17:8669 is entered directly with 16-bit index registers and sets phase and pass without $011A
  // being given a value. The wide X value lets the comparison notice a change in its high byte.
  StartState s = base(0x20);
  s.x = 0x1234;
  ASSERT_TRUE(cmp(CODE_178669_M1X0, 0x178669, s));
  const Outcome o = h().RunNative(CODE_178669_M1X0, s);
  EXPECT_EQ(o.wram[0x0988], 3);
  EXPECT_EQ(o.wram[0x098A], 6);
  EXPECT_EQ(o.cpu.a & 0xFF, 6);
}

// ---- fade triplet, sound call, entry counts ----

TEST_F(Bank17Menu, FadeTripletSoundCallAndEntryCounts) {
  for (const uint8_t dir : {0, 1}) {
    StartState s = base();
    put8(s, 0x0201, dir);
    put8(s, 0x098E, 0xFF);
    ASSERT_TRUE(cmp(CODE_178649_M1X1, 0x178649, s));
    const Outcome o = h().RunNative(CODE_178649_M1X1, s);
    // A record is three bytes, four apart, and its bytes go to $099A, $0998 and $0996 in that
    // order, downwards. That is why X ends 3 past the record's start while Y ends at $FE, one step
    // of 2 below zero.
    const uint8_t r0 = uint8_t(dir ? 0x21 : 0x11);  // the image's records
    EXPECT_EQ(o.wram[0x099A], r0);
    EXPECT_EQ(o.wram[0x0998], r0 + 1);
    EXPECT_EQ(o.wram[0x0996], r0 + 2);
    EXPECT_EQ(o.wram[0x098E], 0);
    EXPECT_EQ(o.cpu.x, 4 * dir + 3);
    EXPECT_EQ(o.cpu.y, 0xFE);
  }
  {
    StartState s = base();
    s.a = 0x5C;
    s.y = 0x77;
    // $0057 is the number of sounds already waiting. With 3 there, the new one lands at $005C, so
    // the list begins at $0059 and the count becomes 4. The value $5C in A is the sound and not
    // the address.
    put8(s, 0x0057, 3);
    ASSERT_TRUE(cmp(ret_play_sound_pres_y_M1X1, 0x178F9C, s));
    const Outcome o = h().RunNative(ret_play_sound_pres_y_M1X1, s);
    EXPECT_EQ(o.cpu.y, 0x77);
    EXPECT_EQ(o.wram[0x0057], 4);
    EXPECT_EQ(o.wram[0x005C], 0x5C);
  }
  struct Count {
    // The count is the source divided by 12, plus 1: 35 gives 3, 36 gives 4 and 127 gives 11. A
    // source with bit 7 set, $80 or $FF, gives 0.
    uint8_t src, count;
  } counts[] = {{0, 1}, {11, 1}, {12, 2}, {127, 11}, {0x80, 0}, {0xFF, 0}, {35, 3}, {36, 4}};
  // A round feeds three neighbouring cases to the three source bytes. i takes 0, 3 and 6, and the
  // index modulo 8 lets the last round use cases 6, 7 and 0, so the table of eight is covered in
  // three calls.
  for (size_t i = 0; i + 2 < std::size(counts) + 2; i += 3) {
    StartState s = base();
    const uint8_t a = counts[i % 8].src, b = counts[(i + 1) % 8].src, c = counts[(i + 2) % 8].src;
    put8(s, 0x702F80, a);
    put8(s, 0x702F81, b);
    put8(s, 0x702F90, c);
    ASSERT_TRUE(cmp(CODE_17942D_M1X1, 0x17942D, s));
    const Outcome o = h().RunNative(CODE_17942D_M1X1, s);
    EXPECT_EQ(o.wram[0x1130], counts[i % 8].count) << int(a);
    EXPECT_EQ(o.wram[0x1132], counts[(i + 1) % 8].count) << int(b);
    EXPECT_EQ(o.wram[0x1135], counts[(i + 2) % 8].count) << int(c);
    EXPECT_EQ(o.cpu.db, 0x17);
  }
}

// ---- the three-entry menu's cursor and input ----

struct Menu {
  // One menu situation. pressed and held hold bits of the pad's high byte, cursor is an entry
  // number from 0, and a state of zero marks an entry as empty.
  uint8_t pressed, held;  // dp $38 (directions), dp $36 (confirm buttons)
  uint8_t kind, cursor, states[3];
};
// The menu RAM of a case; kind states 5, 6, 7 and a pointer at (1, 2).
StartState menu(const Menu& m) {
  StartState s = base();
  put8(s, 0x38, m.pressed);
  put8(s, 0x36, m.held);
  put8(s, 0x35, 0);
  put8(s, 0x1129, m.kind);
  put8(s, 0x111D, m.cursor);
  for (int e = 0; e < 3; e++) put16(s, 0x1123 + 2 * e, m.states[e]);
  // Three words, one state for each kind, at $1117, $1119 and $111B. Their different start values
  // 5, 6 and 7 show which kind's word a routine changed, and checks add 2 x kind to reach the
  // right one.
  s.mem.push_back({0x001117, {5, 0, 6, 0, 7}});
  put8(s, 0x1109, 1);
  put8(s, 0x110A, 2);
  // Starting from 0 lets a check for sound $00 mean that no sound was asked for.
  put8(s, 0x0053, 0);
  return s;
}
constexpr uint8_t kRight = 0x01, kLeft = 0x02, kDown = 0x04, kB = 0x80, kStart = 0x10;

TEST_F(Bank17Menu, EntryCursorMovesRefusesReachesThePanelAndConfirms) {
  struct Case {
    Menu m;
    // A successful move raises the kind's state by 1, as 5 to 6 for kind 0, and a refused one
    // keeps it although the sound is still given. Going over to the side panel sets state 3 and
    // confirming sets state 4, whatever the kind.
    uint8_t cursor, state, sound, px;  // after: cursor, current kind's state, $0053, pointer x
  } cases[] = {
      {{kLeft, 0, 0, 0, {0, 0, 0}}, 0, 5, 0x57, 1},     // below entry 0: refused, sound anyway
      {{kRight, 0, 0, 0, {0, 0, 0}}, 1, 6, 0x57, 1},    // kind 0 takes every entry
      {{kRight, 0, 0, 2, {1, 1, 1}}, 2, 3, 0x57, 0xC4}, // past entry 2: the side panel
      {{kRight, 0, 1, 1, {1, 1, 0}}, 3, 3, 0x57, 0xC4}, // the scan runs past the third entry
      {{kRight, 0, 2, 0, {1, 0, 4}}, 2, 8, 0x57, 1},    // skips the empty entry
      {{kLeft, 0, 2, 2, {0, 0, 3}}, 2, 7, 0x57, 1},     // nothing to the left: refused
      {{kLeft, 0, 1, 2, {0, 5, 3}}, 1, 7, 0x57, 1},
      {{0, kB, 1, 1, {1, 1, 1}}, 1, 4, 0x09, 1},        // a held confirm button
      {{0, 0, 1, 1, {1, 1, 1}}, 1, 6, 0x00, 1},         // nothing pressed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(&c - cases));
    const StartState s = menu(c.m);
    ASSERT_TRUE(cmp(bank_17_963E_M1X1, 0x17963E, s));
    const Outcome o = h().RunNative(bank_17_963E_M1X1, s);
    EXPECT_EQ(o.wram[0x111D], c.cursor);
    // The state is read in the word of the kind in use; for kind 2 that is $111B, which started at
    // 7.
    EXPECT_EQ(o.wram[0x1117 + 2 * c.m.kind], c.state);
    EXPECT_EQ(o.wram[0x0053], c.sound);
    EXPECT_EQ(o.wram[0x1109], c.px);
    // The side panel's pointer position is ($C4, $32), written as a pair. In the other cases y
    // must still be 2, so a move between entries leaves the pointer to be moved later.
    EXPECT_EQ(o.wram[0x110A], c.px == 0xC4 ? 0x32 : 2);
    if (c.sound == 0x09) {
      // A confirmation stores the cursor as the chosen entry and raises $112C; the second choice
      // and the sprite routines later read these two.
      EXPECT_EQ(o.wram[0x1134], c.m.cursor);
      EXPECT_EQ(o.wram[0x112C], 1);
    }
  }
}

TEST_F(Bank17Menu, SidePanelTogglesConfirmsAndReturnsLeft) {
  struct Case {
    Menu m;
    uint8_t item;
    // The cursor comes out as 2 even when it went in as 0 or 1: the routine starts from the last
    // entry and Left searches downwards from there. With states 3, 0, 0 the search ends at entry
    // 0, so the pointer goes to x = $30; entry 2 has x = $90.
    uint8_t item_after, kind_after, cursor, state, sound, px, py;
  } cases[] = {
      {{kDown, 0, 0, 1, {1, 1, 1}}, 0, 1, 0, 2, 5, 0x57, 1, 0x58},
      {{kDown, 0, 0, 1, {1, 1, 1}}, 2, 1, 0, 2, 5, 0x57, 1, 0x58},  // item 2: 1 - bit 0
      {{0, kStart, 1, 0, {1, 1, 1}}, 1, 1, 2, 2, 0, 0x09, 1, 2},    // kind 1, item 1 -> kind 2
      {{kRight, 0, 0, 0, {1, 1, 1}}, 1, 1, 0, 2, 5, 0x00, 1, 2},    // Right: nothing
      {{kLeft, 0, 0, 0, {0, 0, 0}}, 1, 0, 0, 2, 1, 0x57, 0x90, 0x3A},  // kind 0: back to entry 2
      {{kLeft, 0, 1, 0, {0, 0, 0}}, 1, 1, 1, 2, 6, 0x00, 1, 2},     // all empty: nothing
      {{kLeft, 0, 2, 0, {3, 0, 0}}, 1, 0, 2, 0, 7, 0x57, 0x30, 0x3A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(&c - cases));
    StartState s = menu(c.m);
    put8(s, 0x112B, c.item);
    // A start value other than 0 shows that a confirmation adds 1 to $1130 ($40 to $41) instead of
    // storing a fixed number.
    put8(s, 0x1130, 0x40);
    ASSERT_TRUE(cmp(bank_17_96F8_M1X1, 0x1796F8, s));
    const Outcome o = h().RunNative(bank_17_96F8_M1X1, s);
    EXPECT_EQ(o.wram[0x112B], c.item_after);
    EXPECT_EQ(o.wram[0x1129], c.kind_after);
    EXPECT_EQ(o.wram[0x111D], c.cursor);
    EXPECT_EQ(o.wram[0x0053], c.sound);
    EXPECT_EQ(o.wram[0x1109], c.px);
    EXPECT_EQ(o.wram[0x110A], c.py);
    if (c.sound == 0x09) {
      // Confirming clears the states of the three kinds together, not just the current one,
      // because the kind itself may change with it. The OR is zero only when the three bytes are.
      EXPECT_EQ(o.wram[0x1117] | o.wram[0x1119] | o.wram[0x111B], 0);
      EXPECT_EQ(o.wram[0x1130], 0x41);
    } else {
      EXPECT_EQ(o.wram[0x1117 + 2 * c.m.kind], c.state);
    }
  }
}

TEST_F(Bank17Menu, SecondChoiceAndTwoWayChoice) {
  struct Second {
    Menu m;
    // Here a non-zero state means used, and the search passes over such entries, with one
    // exception: the entry chosen first is accepted again. Confirming on it gives state $0B, on
    // another entry $10.
    uint8_t chosen, cursor, state, sound;
  } seconds[] = {
      {{kRight, 0, 1, 0, {1, 2, 0}}, 0, 2, 1, 0x57},   // skips the used entry 1
      {{kRight, 0, 1, 0, {1, 2, 3}}, 0, 0, 0, 0x00},   // runs off: nothing
      {{kLeft, 0, 1, 2, {1, 2, 3}}, 0, 0, 1, 0x57},    // the chosen entry is accepted
      {{kLeft, 0, 1, 0, {0, 0, 0}}, 0, 0, 0, 0x00},
      {{0, kB, 1, 1, {1, 1, 1}}, 1, 1, 0x0B, 0x00},    // confirm on the chosen entry
      {{0, kB, 1, 2, {1, 1, 1}}, 1, 2, 0x10, 0x00},
  };
  for (const Second& c : seconds) {
    SCOPED_TRACE(int(&c - seconds));
    StartState s = menu(c.m);
    put8(s, 0x1134, c.chosen);
    // These cases use kind 1, whose state is at $1119. Replacing the 6 from menu() by 0 makes a
    // move show as 1 and a search that finds nothing as 0.
    put8(s, 0x1119, 0);
    put8(s, 0x1122, 9);
    ASSERT_TRUE(cmp(bank_17_9EBE_M1X1, 0x179EBE, s));
    const Outcome o = h().RunNative(bank_17_9EBE_M1X1, s);
    EXPECT_EQ(o.wram[0x111D], c.cursor);
    EXPECT_EQ(o.wram[0x1119], c.state);
    EXPECT_EQ(o.wram[0x0053], c.sound);
    // $1122 is the step count of later animation states, so a confirmation has to reset it;
    // without one it keeps its 9.
    EXPECT_EQ(o.wram[0x1122], c.m.held ? 0 : 9);
  }
  // The two-way choice: Right takes Left's step byte and the reverse.
  static const uint16_t kPoint[2] = {0x6850, 0x68A0};
  struct Two {
    uint8_t pressed, held, choice;
    // Left leads to choice 1 and Right to choice 0, and pressing towards the present choice does
    // nothing and gives no sound. Confirming gives state $0C for choice 0 and $0D for choice 1,
    // and here only choice 1 has a sound.
    uint8_t after, sound, state;
  } twos[] = {{kLeft, 0, 0, 1, 0x57, 0}, {kLeft, 0, 1, 1, 0x00, 0}, {kRight, 0, 1, 0, 0x57, 0},
              {kRight, 0, 0, 0, 0x00, 0}, {0, kB, 0, 0, 0x00, 0x0C}, {0, kB, 1, 1, 0x09, 0x0D}};
  for (const Two& c : twos) {
    SCOPED_TRACE(int(&c - twos));
    StartState s = menu({c.pressed, c.held, 2, 0, {1, 1, 1}});
    put16(s, 0x1136, c.choice);
    put16(s, 0x1110, 0);
    put16(s, 0x112C, 0);
    ASSERT_TRUE(cmp(bank_17_A105_M1X1, 0x17A105, s));
    const Outcome o = h().RunNative(bank_17_A105_M1X1, s);
    EXPECT_EQ(o.wram[0x1136], c.after);
    EXPECT_EQ(o.wram[0x0053], c.sound);
    EXPECT_EQ(o.wram[0x111B], c.held ? c.state : 7);
    // On confirmation the whole word is written, low byte $50 and high byte $01. Kind 2 is in use,
    // so an unconfirmed call leaves the 7 at $111B.
    EXPECT_EQ(wram16(o, 0x1110), c.held ? 0x0150 : 0);
    // The pointer sits on the choice on every call.
    EXPECT_EQ(uint16_t(o.sram[0xA00] | o.sram[0xA01] << 8), kPoint[c.after]);
    EXPECT_EQ(uint16_t(o.sram[0xA02] | o.sram[0xA03] << 8), 0x39C0);
  }
}

TEST_F(Bank17Menu, PointerGlidesToItsEntryAndArrives) {
  // Entry 1's x is $60, the steps +4 and -4.
  struct Case {
    // The pointer moves 4 a call towards $60, and the state drops from 5 to 4 only on a call that
    // finds it already there. The comparison is unsigned: $FE counts as right of the entry and
    // moves down to $FA.
    uint8_t x, after, state;
  } cases[] = {{0x58, 0x5C, 5}, {0x68, 0x64, 5}, {0x60, 0x60, 4}, {0xFE, 0xFA, 5}};
  for (const Case& c : cases) {
    StartState s = menu({0, 0, 0, 1, {0, 0, 0}});
    put8(s, 0x1109, c.x);
    ASSERT_TRUE(cmp(bank_17_96C3_M1X1, 0x1796C3, s));
    const Outcome o = h().RunNative(bank_17_96C3_M1X1, s);
    EXPECT_EQ(o.wram[0x1109], c.after);
    EXPECT_EQ(o.wram[0x1117], c.state);
    EXPECT_EQ(o.wram[0x110A], 2);
  }
}

// ---- the three-entry menu's state steps, tile drawing and page upload ----

TEST_F(Bank17Menu, StateStepsTimersAndEntryCounts) {
  for (const uint8_t timer : {0, 1, 2}) {
    StartState s = base();
    put8(s, 0x1110, timer);
    put8(s, 0x112C, 4);
    put8(s, 0x112E, 9);
    ASSERT_TRUE(cmp(bank_17_9839_M1X1, 0x179839, s));
    const Outcome o = h().RunNative(bank_17_9839_M1X1, s);
    EXPECT_EQ(o.wram[0x1110], uint8_t(timer - 1));
    // The timer is lowered first and acts only on reaching 0. From 1 it raises $112E; from 0 it
    // wraps to $FF and does nothing. $112C rises on each of these calls.
    EXPECT_EQ(o.wram[0x112E], timer == 1 ? 10 : 9);
    EXPECT_EQ(o.wram[0x112C], 5);
  }
  // The kinds wait 1, 3 and 16 calls (the image's limits); $FF wraps to 0.
  struct Wait {
    uint8_t kind, timer;
    // The timer is raised first and then compared for equality with the kind's limit. Kind 2 moves
    // on when $0F becomes $10, but $FF becomes 0 and does not count as past the limit.
    bool moves;
  } waits[] = {{0, 0, true}, {1, 1, false}, {1, 2, true}, {2, 0x0E, false}, {2, 0x0F, true}, {2, 0xFF, false}};
  for (const Wait& c : waits) {
    StartState s = menu({0, 0, c.kind, 0, {0, 0, 0}});
    put8(s, 0x1110, c.timer);
    put8(s, 0x1122, 7);
    ASSERT_TRUE(cmp(bank_17_A069_M1X1, 0x17A069, s));
    const Outcome o = h().RunNative(bank_17_A069_M1X1, s);
    EXPECT_EQ(o.wram[0x1110], uint8_t(c.timer + 1));
    EXPECT_EQ(o.wram[0x1117 + 2 * c.kind], uint8_t((5 + c.kind) + (c.moves ? 1 : 0)));
    EXPECT_EQ(o.wram[0x1122], c.moves ? 0 : 7);
    // Read as one word, the pointer is y in the high byte and x in the low. $32C4 is the side
    // panel's point ($C4, $32), and $0201 is the untouched start from menu().
    EXPECT_EQ(wram16(o, 0x1109), c.moves ? 0x32C4 : 0x0201);
  }
  for (auto [body, pc, value] : {std::tuple<RecompBody, uint32_t, uint8_t>{bank_17_9F53_M1X1, 0x179F53u, 1},
                                 {bank_17_A09C_M1X1, 0x17A09Cu, 3}}) {
    StartState s = menu({0, 0, 2, 0, {0, 0, 0}});
    ASSERT_TRUE(cmp(body, pc, s));
    const Outcome o = h().RunNative(body, s);
    EXPECT_EQ(o.wram[0x111B], value);
    // X is left at 2 x kind, here 4, the offset of the kind's state word.
    EXPECT_EQ(o.cpu.x, 4);
  }
  // Whole words count: a high byte alone is a used entry.
  struct Used {
    uint16_t e[3];
    // code is twice the number of used entries plus 2, so one used entry gives $0004 and three
    // give $0008. all tells only whether the menu is empty: $000E when it is, $000C as soon as one
    // entry is used.
    uint16_t code, all;
  } used[] = {{{0, 0, 0}, 0x0002, 0x000E}, {{0x0100, 0, 0}, 0x0004, 0x000C}, {{0, 3, 0x8000}, 0x0006, 0x000C},
              {{1, 1, 1}, 0x0008, 0x000C}};
  for (const Used& c : used) {
    for (auto [body, pc] : {std::pair<RecompBody, uint32_t>{CODE_179B30_M0X0, 0x179B30u}, {CODE_179B4F_M0X0, 0x179B4Fu}}) {
      StartState s = base(0x00);
      for (int e = 0; e < 3; e++) put16(s, 0x1123 + 2 * e, c.e[e]);
      ASSERT_TRUE(cmp(body, pc, s));
      const Outcome o = h().RunNative(body, s);
      EXPECT_EQ(wram16(o, 0x1132), body == CODE_179B30_M0X0 ? c.code : c.all);
    }
  }
}

// The upload record the page routines queue (the first one of the queue).
void expect_upload(const Outcome& o, uint16_t toggle) {
  // A single record was added to an empty queue. Its length of $0300 is twelve rows of 64 bytes,
  // the panel's part of the page without the last two rows.
  EXPECT_EQ(wram16(o, 0x4800), 0x4802 + 12);
  EXPECT_EQ(wram16(o, 0x4802), 0x3020);
  EXPECT_EQ(wram16(o, 0x4802 + 5), (toggle & 1) ? 0x0D86 : 0x0A06) << "the image's page addresses";
  EXPECT_EQ(o.wram[0x4802 + 7], 0x00);
  EXPECT_EQ(wram16(o, 0x4802 + 8), 0x0300);
}

TEST_F(Bank17Menu, SidePanelWipeFillsTheLineTableAndEndsOnTheSidePanel) {
  StartState s = menu({0, 0, 1, 0, {0, 0, 0}});
  put8(s, 0x1130, 4);
  put8(s, 0x112B, 1);
  // The toggle is set as a word here, but its high byte $1107 serves as the wipe's call counter
  // below. This works because only bit 0 of the toggle picks the page.
  put16(s, 0x1106, 0x0001);
  ASSERT_TRUE(cmp(bank_17_9CB7_M1X1, 0x179CB7, s));
  Outcome o = h().RunNative(bank_17_9CB7_M1X1, s);
  // The first step fills the 128 words with the byte pair $FF, $00. The wipe then turns them round
  // to $00, $FF from the top.
  for (int w = 0; w < 128; w++) ASSERT_EQ(wram16(o, 0x55C0 + 2 * w), 0x00FF) << w;
  EXPECT_EQ(o.wram[0x0969], 0x13);
  EXPECT_EQ(o.wram[0x0966], 0x02);
  EXPECT_EQ(o.wram[0x1130], 5);
  EXPECT_EQ(o.cpu.db, 0x17);
  for (int call = 1; call <= 21; call++) {
    StartState t = base();
    // The wipe runs over many calls, so three areas are carried from one to the next: low work RAM
    // with the counters, the transfer queue and the line table. Dropping the table would lose the
    // lines already turned.
    t.mem.push_back({0x000000, std::vector<uint8_t>(o.wram.begin(), o.wram.begin() + 0x2000)});
    t.mem.push_back({0x7E4800, std::vector<uint8_t>(o.wram.begin() + 0x4800, o.wram.begin() + 0x5800)});
    t.mem.push_back({0x7E55C0, std::vector<uint8_t>(o.wram.begin() + 0x55C0, o.wram.begin() + 0x56C0)});
    ASSERT_TRUE(cmp(bank_17_9CDE_M1X1, 0x179CDE, t)) << call;
    o = h().RunNative(bank_17_9CDE_M1X1, t);
    EXPECT_EQ(o.wram[0x1107], call);
    // Twenty calls keep state 6 and queue nothing; the twenty-first sets state 3 and queues the
    // page. The upload thus waits until the wipe is complete.
    EXPECT_EQ(o.wram[0x1119], call < 21 ? 6 : 3) << call;
    EXPECT_EQ(wram16(o, 0x4800), call < 21 ? 0x4802 : 0x4802 + 12) << call;
  }
  // Twenty-one calls turn 84 words, which is four for each call; the remaining 44 keep their first
  // value.
  for (int w = 0; w < 128; w++) ASSERT_EQ(wram16(o, 0x55C0 + 2 * w), w < 84 ? 0xFF00 : 0x00FF) << w;
  expect_upload(o, 1);
  EXPECT_EQ(o.wram[0x0969] | o.wram[0x0966] | o.wram[0x1130] | o.wram[0x112B], 0);
  EXPECT_EQ(o.wram[0x110A], 0x40) << "side-panel item 0's y";
}

TEST_F(Bank17Menu, StripColumnsEntryIconAndPageUpload) {
  static const uint16_t kPanelWord[3] = {0x0000, 0x0400, 0x0C00};
  for (const uint16_t toggle : {0, 1}) {
    // The strip routines draw into the page opposite to the toggle. expect_upload takes the raw
    // toggle, not this page number, since it picks the source address from the toggle's own bit 0.
    const int page = toggle ? 0 : 1;  // a toggle of 0 names page 1
    for (const uint8_t kind : {0, 2}) {
      SCOPED_TRACE(toggle * 10 + kind);
      // Clearing: column 5 + n of rows 9 and 10; the 17th call moves on.
      for (const uint8_t n : {0, 16}) {
        StartState s = menu({0, 0, kind, 0, {0, 0, 0}});
        put16(s, 0x1106, toggle);
        put8(s, 0x1122, n);
        put16(s, 0x7E4800, 0x4802);
        ASSERT_TRUE(cmp(bank_17_9DE0_M1X1, 0x179DE0, s));
        const Outcome o = h().RunNative(bank_17_9DE0_M1X1, s);
        EXPECT_EQ(cell(o, page, 9, 5 + n), 0x218E | kPanelWord[kind]);
        EXPECT_EQ(cell(o, page, 10, 5 + n), 0x218E | kPanelWord[kind]);
        EXPECT_EQ(o.wram[0x1122], n + 1);
        EXPECT_EQ(o.wram[0x1117 + 2 * kind], 5 + kind + (n == 16 ? 1 : 0));
        expect_upload(o, toggle);
      }
      // Redrawing: tiles $220 + n and $230 + n ($80 higher on page 1).
      for (const uint8_t n : {0, 15}) {
        StartState s = menu({0, 0, kind, 0, {0, 0, 0}});
        put16(s, 0x1106, toggle);
        put8(s, 0x1122, n);
        put16(s, 0x7E4800, 0x4802);
        ASSERT_TRUE(cmp(bank_17_9E63_M1X1, 0x179E63, s));
        const Outcome o = h().RunNative(bank_17_9E63_M1X1, s);
        // n stays below 16, so the OR with the page bit and with $10 cannot carry. Example: toggle
        // 0, kind 2, n = 15 gives $222F | $0C00 | $80 = $2EAF, and $2EBF below it.
        const uint16_t t = uint16_t((0x2220 + n) | kPanelWord[kind] | (page ? 0x80 : 0));
        EXPECT_EQ(cell(o, page, 9, 5 + n), t);
        EXPECT_EQ(cell(o, page, 10, 5 + n), t | 0x10);
        EXPECT_EQ(o.wram[0x1117 + 2 * kind], 5 + kind + (n == 15 ? 1 : 0));
        expect_upload(o, toggle);
      }
    }
    // The cursor entry's icon (entry 2 in state 4: base $0224 | $3000).
    StartState s = menu({0, 0, 0, 2, {0, 0, 4}});
    put16(s, 0x1106, toggle);
    put16(s, 0x7E4800, 0x4802);
    ASSERT_TRUE(cmp(CODE_17A003_M1X1, 0x17A003, s));
    Outcome o = h().RunNative(CODE_17A003_M1X1, s);
    // The block of entry 2 begins at offset $126, or 294: row 4, column 19. Its nine tiles run
    // from $3224 to $322C.
    const int r0 = (0x0B2C - 0x0A06) / 64, c0 = ((0x0B2C - 0x0A06) % 64) / 2;
    for (int i = 0; i < 9; i++) EXPECT_EQ(cell(o, page, r0 + i / 3, c0 + i % 3), 0x3224 + i) << i;
    expect_upload(o, toggle);
    // One 3x3 block of one word, then the upload.
    s = base(0x10);
    put16(s, 0x1106, toggle);
    // A is a page 0 address, offset $40, which is row 1, column 0. For page 1 the routine has to
    // add the page distance itself. X is 2 x kind, so 4 selects kind 2's panel bits $0C00.
    s.a = 0x0A46;
    s.x = 4;
    ASSERT_TRUE(cmp(CODE_179960_M0X1, 0x179960, s));
    o = h().RunNative(CODE_179960_M0X1, s);
    for (int i = 0; i < 9; i++) EXPECT_EQ(cell(o, page, 1 + i / 3, i % 3), 0x218E | 0x0C00) << i;
    expect_upload(o, toggle);
    EXPECT_EQ(o.cpu.xf & 1, 1);
    EXPECT_EQ(o.cpu.mf & 1, 0);
  }
}

// ---- the three-entry menu's sprites ----

TEST_F(Bank17Menu, SpritesTakeTheirPositionsTilesAndSizeBits) {
  static const uint16_t kOr[7] = {0x2000, 0x2400, 0x2800, 0x2C00, 0x3000, 0x0400, 0xFF00};
  static const uint16_t kMarker[3] = {0x2830, 0x2860, 0x2890};
  static const uint16_t kKindTile[3] = {0x3DE0, 0x3BE2, 0xF9E4};
  // Takes a CPU address in the $6000 window. Subtracting $5FFF for the high byte is the same as
  // adding 1 and subtracting $6000.
  auto word = [](const Outcome& o, uint32_t a) { return uint16_t(o.sram[a - 0x6000] | o.sram[a - 0x5FFF] << 8); };
  struct Case {
    uint8_t px, py, cursor, chosen, state, confirms, flag, kind;
  } cases[] = {{0x60, 0x40, 1, 2, 3, 0, 0, 0}, {0x08, 0x10, 2, 0, 6, 1, 0, 1}, {0x90, 0x80, 0, 1, 5, 0, 1, 2},
               {0x30, 0x30, 0, 0, 0, 0, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(&c - cases));
    StartState s = menu({0, 0, c.kind, c.cursor, {c.state, c.state, c.state}});
    put8(s, 0x1109, c.px);
    put8(s, 0x110A, c.py);
    put16(s, 0x1134, c.chosen);
    put16(s, 0x112C, uint16_t(c.confirms << 8));  // the high byte counts too
    // The $3300 in $1130 is the opposite test: there only the low byte decides, so a flag of 0
    // must not select the kind's tile although the word is non-zero.
    put16(s, 0x1130, uint16_t(c.flag | 0x3300));
    put8(s, 0x6C00, 0x03);
    StartState t = s;
    Outcome o;
    for (auto [body, pc] : {std::pair<RecompBody, uint32_t>{CODE_17A356_M1X1, 0x17A356u}, {CODE_17A390_M1X1, 0x17A390u},
                            {CODE_17A3E2_M1X1, 0x17A3E2u}}) {
      ASSERT_TRUE(cmp(body, pc, t));
      o = h().RunNative(body, t);
      // The routines write different sprites of one table. Passing the cartridge RAM on lets the
      // checks after the loop see the result of the three together, while s stays as it was for
      // the cursor marker.
      t.mem.push_back({0x006000, std::vector<uint8_t>(o.sram.begin(), o.sram.begin() + 0xD00)});
    }
    EXPECT_EQ(word(o, 0x6A00), c.py << 8 | c.px);
    EXPECT_EQ(word(o, 0x6A02), c.confirms ? 0x39C2 : 0x39C0);
    // The subtraction wraps within the byte. A pointer at ($08, $10) puts the icon at ($F8, $F9).
    EXPECT_EQ(o.sram[0xA08], uint8_t(c.px - 0x10));
    EXPECT_EQ(o.sram[0xA09], uint8_t(c.py - 0x17));
    // The entry's attribute bits are for background tiles; shifting them right by one puts the
    // palette where a sprite needs it. State 3 gives $1600 | $31C8 = $37C8, and state 6 gives
    // $7F80 | $31C8 = $7FC8.
    EXPECT_EQ(word(o, 0x6A0A), c.flag ? kKindTile[c.kind] : uint16_t((kOr[c.state] >> 1) | 0x31C8));
    EXPECT_EQ(word(o, 0x6A04), kMarker[c.chosen]);
    EXPECT_EQ(word(o, 0x6A06), uint16_t((kOr[c.state] >> 1) | 0x31CC));
    // This byte holds two bits for each of the first four sprites, the higher one being the size.
    // $08 is sprite 1's, $20 sprite 2's, and the $03 of sprite 0 has to survive, so the byte is
    // changed by OR and gives $2B.
    EXPECT_EQ(o.sram[0xC00], 0x03 | 0x20 | 0x08) << "entries 1 and 2 large, the rest kept";
    // The cursor marker: entry state 0's bits whatever the cursor's state.
    ASSERT_TRUE(cmp(CODE_17A409_M1X1, 0x17A409, s));
    o = h().RunNative(CODE_17A409_M1X1, s);
    EXPECT_EQ(word(o, 0x6A08), kMarker[c.cursor]);
    EXPECT_EQ(word(o, 0x6A0A), (0x2000 >> 1) | 0x31C8);
    // Started from s, where the byte was $03, this routine enlarges sprite 2 alone, hence $23 and
    // not $2B.
    EXPECT_EQ(o.sram[0xC00], 0x23);
  }
}

// ---- level pictures ----

TEST_F(Bank17Menu, LevelPictureAtASlotPointWithItsPalette) {
  static const uint16_t kPoint[12] = {0x2818, 0x2840, 0x2868, 0x2890, 0x5018, 0x5040,
                                      0x5068, 0x5090, 0x7818, 0x7840, 0x7868, 0x7890};
  struct Case {
    uint8_t world, level, score;
    uint16_t w1121, w1148, w114c;
    // The first tile word of the picture. In the case with table word $0E00 the sum is $0700 -
    // $0600 = $0100, and $0100 | $31CC is $31CC; with $FFFE it is $7FFF - $0600 = $79FF, which the
    // OR leaves at $79FF.
    uint16_t tile;
  } cases[] = {
      {1, 14, 29, 1, 0, 0, 0x33CC},       // a result below 30
      {1, 14, 30, 0x0100, 0, 0, 0x31CC},  // $1122 counts; 30 or more
      {1, 14, 0, 1, 0, 0, 0x33CC},
      {1, 20, 0, 1, 0, 0, 0x31CC},        // the world's slot 8 with no result
      {1, 20, 7, 1, 0, 0, 0x33CC},
      {2, 26, 50, 0, 0, 0, 0x35CC},       // neither: palette word $0400
      {2, 26, 50, 0, 5, 1, uint16_t(((0x0E00 >> 1) - 0x0600) | 0x31CC)},
      {0, 0, 0, 0, 5, 3, uint16_t((uint16_t((0xFFFE >> 1) - 0x0600)) | 0x31CC)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(&c - cases));
    StartState s = base();
    // The world is kept doubled, as an offset into word tables, while the level is a plain number
    // counted across worlds, twelve to each.
    put16(s, 0x0218, uint16_t(2 * c.world));
    put16(s, 0x021A, c.level);
    put8(s, 0x02B8 + c.level, c.score);
    put16(s, 0x1121, c.w1121);
    put16(s, 0x1148, c.w1148);
    put16(s, 0x114C, c.w114c);
    put16(s, 0x6092, 0x0040);
    ASSERT_TRUE(cmp(CODE_17B687_M1X1, 0x17B687, s));
    const Outcome o = h().RunNative(CODE_17B687_M1X1, s);
    // The slot within the world: level 26 in world 2 is slot 2, whose point $2868 means x $68, y
    // $28. The picture's top left corner is then ($58, $12).
    const int slot = c.level - 12 * c.world;
    const int16_t x = int16_t(kPoint[slot] & 0xFF), y = int16_t(kPoint[slot] >> 8);
    auto word = [&](uint32_t a) { return uint16_t(o.sram[a] | o.sram[a + 1] << 8); };
    // The picture is four pieces, 16 pixels apart, with tile steps of 2 across and $20 down. Each
    // takes four words, written from the offset held in $6092.
    const uint16_t want[4][4] = {{uint16_t(x - 16), uint16_t(y - 22), c.tile, 0x4002},
                                 {uint16_t(x), uint16_t(y - 22), uint16_t(c.tile + 2), 0x4002},
                                 {uint16_t(x - 16), uint16_t(y - 6), uint16_t(c.tile + 0x20), 0x4002},
                                 {uint16_t(x), uint16_t(y - 6), uint16_t(c.tile + 0x22), 0x4002}};
    for (int k = 0; k < 4; k++)
      for (int f = 0; f < 4; f++) EXPECT_EQ(word(0x40 + 8 * k + 2 * f), want[k][f]) << k << "/" << f;
    // Four pieces of eight bytes move the write offset from $40 to $60, so a following picture is
    // appended and does not overwrite this one.
    EXPECT_EQ(word(0x92), 0x0060);
  }
  // A slot point near the corner: negative words.
  StartState s = base();
  s.a = 12;  // tab 0's point ($0C20): x $20, y $0C
  put16(s, 0x6092, 0);
  ASSERT_TRUE(cmp(CODE_17B693_M1X1, 0x17B693, s));
  const Outcome o = h().RunNative(CODE_17B693_M1X1, s);
  // Positions are full 16-bit words, so 12 - 22 must come out as $FFF6 and not as a byte.
  EXPECT_EQ(uint16_t(o.sram[2] | o.sram[3] << 8), uint16_t(0x0C - 0x16));
  // The level's number within its world; negative below the world's base.
  for (auto [level, want] : {std::pair<uint16_t, uint16_t>{30, 6}, {20, 0xFFFC}, {0x0118, 0x0100}}) {
    StartState t = base();
    put16(t, 0x0218, 4);
    put16(t, 0x021A, level);
    ASSERT_TRUE(cmp(CODE_17A908_M1X1, 0x17A908, t));
    EXPECT_EQ(wram16(h().RunNative(CODE_17A908_M1X1, t), 0x1123), want) << level;
  }
}

// ---- world-map palette colours ----

TEST_F(Bank17Menu, LevelColourSetsSwapAndTheBlinkByte) {
  // The image's tables: level L's sets are (3L mod 10) and (3(L+1) mod 10),
  // set k's colours $0421 x (3k + 1 ... 3k + 3).
  auto colour = [](int set, int i) { return uint16_t(0x0421 * (3 * set + i + 1)); };
  auto pal = [](const Outcome& o, uint32_t a) { return uint16_t(o.sram[a - 0x700000] | o.sram[a - 0x700000 + 1] << 8); };
  struct Case {
    RecompBody body;
    uint32_t pc;
    uint16_t world, level, offset;  // $0218, $021A, $112E
    int level_used;
  } cases[] = {{CODE_17C6EC_M1X1, 0x17C6EC, 0, 7, 0, 7},
               {CODE_17C74B_M1X1, 0x17C74B, 0, 40, 0, 40},
               {CODE_17C72B_M1X1, 0x17C72B, 4, 0, 0x7705, 29}};  // base 24 + 5; $112F ignored
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pc);
    StartState s = base();
    // Two of the routines are entered from another bank, so they get the longer return address and
    // a caller outside bank $17.
    if (c.pc != 0x17C6EC) {
      s.kind = 3;
      s.caller = 0x00F000;
    }
    if (c.pc == 0x17C74B) s.db = 0x20;  // sets bank $17 itself
    // Sets carry and zero before the call, which makes it visible whether $17:C74B gives the
    // caller's P back.
    s.p = uint8_t(s.p | 0x03);
    put16(s, 0x0218, c.world);
    put16(s, 0x021A, c.level);
    put16(s, 0x112E, c.offset);
    s.x = 0x33;
    ASSERT_TRUE(cmp(c.body, c.pc, s));
    const Outcome o = h().RunNative(c.body, s);
    // Level 7 uses sets 1 and 4. Level 29 uses 87 mod 10 = 7 and 90 mod 10 = 0, so the second set
    // can lie before the first.
    const int first = (3 * c.level_used) % 10, second = (3 * (c.level_used + 1)) % 10;
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(pal(o, 0x70219A + 2 * i), colour(first, i)) << i;
      EXPECT_EQ(pal(o, 0x7021BA + 2 * i), colour(second, i)) << i;
    }
    if (c.pc == 0x17C72B) { EXPECT_EQ(o.cpu.x, 0x33); }
    if (c.pc == 0x17C74B) {
      EXPECT_EQ(o.cpu.db, 0x20);
      EXPECT_EQ(o.cpu.c, 1) << "P comes back";
    }
  }
  // The swap, twice back to the start.
  StartState s = base();
  std::vector<uint8_t> sets(0x40);
  // No two bytes of the block are equal, so a byte taken from a wrong place in the swap cannot
  // pass for the right one.
  for (size_t i = 0; i < sets.size(); i++) sets[i] = uint8_t(i + 1);
  s.mem.push_back({0x702190, sets});
  ASSERT_TRUE(cmp(CODE_17B39E_M1X1, 0x17B39E, s));
  const Outcome o = h().RunNative(CODE_17B39E_M1X1, s);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(o.sram[0x219A + i], sets[0x21BA - 0x2190 + i]);
    EXPECT_EQ(o.sram[0x21BA + i], sets[0x219A - 0x2190 + i]);
  }
  EXPECT_EQ(o.cpu.db, 0x17);
  // dp $30 bit 2 picks byte 2 of $17:AB8A ($E0), else byte 0 ($1F).
  for (auto [step, want] : {std::pair<uint8_t, uint8_t>{0x00, 0x1F}, {0x03, 0x1F}, {0x04, 0xE0}, {0x07, 0xE0}, {0x08, 0x1F}}) {
    StartState t = base();
    put8(t, 0x30, step);
    ASSERT_TRUE(cmp(CODE_17AB8E_M1X1, 0x17AB8E, t));
    EXPECT_EQ(h().RunNative(CODE_17AB8E_M1X1, t).sram[0x2068], want) << int(step);
  }
}

// ---- step counters, dispatchers and hand-overs ----

TEST_F(Bank17Menu, StepCountersDispatchersAndTheBufferFill) {
  struct Tick {
    RecompBody body;
    uint32_t pc;
    // The counter is raised and compared with its limit, 20 for $17:AA7A and 80 for $17:AA8B; at
    // the limit it restarts and the step rises. $FF also ends at 0, but by wrapping, so the step
    // stays at 3.
    uint8_t count, count_after, step_after;
  } ticks[] = {{CODE_17AA7A_M1X1, 0x17AA7A, 19, 0, 4}, {CODE_17AA7A_M1X1, 0x17AA7A, 18, 19, 3},
               {CODE_17AA7A_M1X1, 0x17AA7A, 0xFF, 0, 3}, {CODE_17AA8B_M1X1, 0x17AA8B, 79, 0, 4},
               {CODE_17AA8B_M1X1, 0x17AA8B, 78, 79, 3}};
  for (const Tick& c : ticks) {
    StartState s = base();
    put8(s, 0x1133, c.count);
    put8(s, 0x1127, 3);
    ASSERT_TRUE(cmp(c.body, c.pc, s));
    const Outcome o = h().RunNative(c.body, s);
    EXPECT_EQ(o.wram[0x1133], c.count_after) << int(c.count);
    EXPECT_EQ(o.wram[0x1127], c.step_after) << int(c.count);
  }
  // This counter runs downwards and is a full word. 1 reaches 0 and raises the step; 0 wraps to
  // $FFFF, and $0100 goes to $00FF, where a byte-wide test would see a change of the high byte
  // only.
  for (auto [count, after, step] : {std::tuple<uint16_t, uint16_t, uint16_t>{1, 0, 8}, {0, 0xFFFF, 7}, {0x0100, 0x00FF, 7}}) {
    StartState s = base();
    put16(s, 0x1133, count);
    put16(s, 0x1148, 7);
    ASSERT_TRUE(cmp(CODE_17ABE6_M1X1, 0x17ABE6, s));
    const Outcome o = h().RunNative(CODE_17ABE6_M1X1, s);
    EXPECT_EQ(wram16(o, 0x1133), after);
    EXPECT_EQ(wram16(o, 0x1148), step);
  }
  // $1127 zero clears the step count; else the interpreter runs on from
  // $17:B4ED with X = 2 x $1127 (the image's stand-ins note which).
  for (auto [step, mark] : {std::pair<uint8_t, uint8_t>{0, 0}, {1, 0xB2}, {0x80, 0xA1}}) {
    StartState s = base();
    put8(s, 0x1127, step);
    put8(s, 0x1118, 5);
    ASSERT_TRUE(cmp(CODE_17B4E6_M1X1, 0x17B4E6, s));
    const Outcome o = h().RunNative(CODE_17B4E6_M1X1, s);
    EXPECT_EQ(o.wram[0x1118], step ? 5 : 0);
    EXPECT_EQ(o.wram[0x0F72], mark);
  }
  // The six handlers after $17:E309; none past them.
  for (auto [index, mark] : {std::pair<uint8_t, uint8_t>{0, 1}, {5, 6}, {0x81, 2}, {6, 0}}) {
    StartState s = base();
    put8(s, 0x97, index);
    ASSERT_TRUE(cmp(CODE_17BF7C_M1X1, 0x17BF7C, s)) << int(index);
    const Outcome o = h().RunNative(CODE_17BF7C_M1X1, s);
    EXPECT_EQ(o.wram[0x0F71], 1) << "the call ran";
    // Index 6 lies past the six handlers, so no mark is expected from it; the comparison and the
    // note of the call before it are what is checked.
    if (mark) { EXPECT_EQ(o.wram[0x0F70], mark) << int(index); }
  }
  {
    StartState s = base();
    s.kind = 3;
    s.caller = 0x00F000;
    ASSERT_TRUE(cmp(CODE_17A86D_M1X1, 0x17A86D, s));
    EXPECT_EQ(h().RunNative(CODE_17A86D_M1X1, s).wram[0x0F73], 1);
  }
  StartState s = base(0x10);
  // The filler reaches past both ends of the target, so a fill that starts early or runs on is
  // caught. The area ends at $1106, where the page toggle lies.
  std::vector<uint8_t> around(0x800, 0x77);
  s.mem.push_back({0x000A00, around});
  ASSERT_TRUE(cmp(CODE_17C672_M0X1, 0x17C672, s));
  const Outcome o = h().RunNative(CODE_17C672_M0X1, s);
  for (uint32_t a = 0x0A00; a < 0x1200; a++) {
    const bool inside = a >= 0x0A06 && a < 0x1106;
    // The word $19BF is stored low byte first and the area starts at an even address, so even
    // addresses hold $BF. The $700 bytes are the two pages together.
    ASSERT_EQ(o.wram[a], inside ? (a % 2 == 0 ? 0xBF : 0x19) : 0x77) << std::hex << a;
  }
  EXPECT_EQ(o.cpu.a, 0x19BF);
  EXPECT_EQ(o.cpu.x, 0);
}

// The Super FX register set-up: the call leaves a 16-bit accumulator, so the
// interpreter runs on from $17:AD96: the search of the words $1160-$116C
// from the last, and for the one found R6 = $0100, R8 = R9 = $0010, R11 =
// the word, R12 = the word of $17:AD70 by Y (12 - X), A = the byte of
// $17:AD8C by Y / 2; nothing found: A = $0070 and no register set. The
// image's code from $17:ADB5 on is ours: R0 = A, then a GSU program of ours
// stores R0 + R11 + R12 at $70:0018; GSU registers, game-pak RAM and
// clocks compared through the wait.
TEST_F(Bank17Menu, SuperFxSetUpEntry) {
  size_t count = 0;
  const BodyInfo* bodies = bank17_bodies(&count);
  const BodyInfo* info = nullptr;
  for (size_t i = 0; i < count; i++)
    if (bodies[i].body == CODE_17AD93_M1X1) info = &bodies[i];
  ASSERT_NE(info, nullptr);
  // The plain menu options are extended for the Super FX, as the result also depends on the GSU's
  // registers and its program.
  const Options opt = b00test::superfx_options(menu_options(*info));
  auto rom_word = [&](uint32_t pc) { return uint16_t(rom17(h().image(), pc) | rom17(h().image(), pc + 1) << 8); };
  // Registers are stored as little-endian pairs in order, R0 at offset 0. Offset 32 is therefore
  // just after R15 and holds the status word.
  auto reg = [](const Outcome& o, int n) { return uint16_t(o.gsu.at(2 * n) | o.gsu.at(2 * n + 1) << 8); };
  struct Case {
    const char* what;
    std::vector<std::pair<uint16_t, uint16_t>> words;  // offset in $1160-$116C, value
    int found;  // X of the word found, -1 none
  } cases[] = {
      {"none", {}, -1},
      {"the last", {{12, 0x4321}}, 12},
      {"the first only", {{0, 0x0F0F}}, 0},
      {"two: the later one", {{4, 0x1111}, {8, 0x2222}}, 8},
      {"$8000 counts as non-zero", {{2, 0x8000}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartState s = base();
    b00test::plant_superfx_routines(s);
    s.mem.push_back({0x001160, std::vector<uint8_t>(14, 0)});
    for (auto [off, v] : c.words) put16(s, 0x1160u + off, v);
    // Presets R6, R8 and R9 with a mark value, so that the case with nothing found can show that
    // they were not written.
    for (uint32_t r : {0x300Cu, 0x3010u, 0x3012u}) put16(s, r, 0x5555);
    put16(s, 0x3016, 0x0200);  // R11
    put16(s, 0x3018, 0x0030);  // R12
    ASSERT_TRUE(h().Compare(CODE_17AD93_M1X1, 0x17AD93, s, opt));
    const Outcome o = h().RunNative(CODE_17AD93_M1X1, s);
    ASSERT_GE(o.gsu.size(), 32u);
    // The run may leave the native body as a tail jump or as a hand-over; either is accepted,
    // provided the site is $17:AD96.
    EXPECT_TRUE(o.tail.hit || o.handover.hit);
    EXPECT_EQ(o.tail.hit ? o.tail.site : o.handover.site, 0x17AD96u);
    // Bit 5 of the status word is the GO flag. Reading the stored sum is meaningful only once the
    // GSU has finished.
    EXPECT_EQ(o.gsu.at(32) & 0x20, 0) << "the GSU has stopped";
    if (c.found < 0) {
      // The search steps X down by 2 from 12 and Y up by 2 from 0. Without a hit X ends below zero
      // at $FFFE and Y at 14, and the sum uses the preset registers: $0070 + $0200 + $0030 =
      // $02A0.
      EXPECT_EQ(wram16(o, 0x0000), 0xFFFE);
      EXPECT_EQ(wram16(o, 0x0002), 14);
      for (int r : {6, 8, 9}) EXPECT_EQ(reg(o, r), 0x5555) << "R" << r;
      EXPECT_EQ(reg(o, 11), 0x0200);
      EXPECT_EQ(reg(o, 12), 0x0030);
      EXPECT_EQ(sram16(o, 0x0018), 0x0070 + 0x0200 + 0x0030);
      continue;
    }
    // X and Y always add up to 12 on a hit. A word found at X = 8 gives Y = 4, so R12 comes from
    // $17:AD74 and the byte for A from $17:AD8E.
    const int y = 12 - c.found;
    uint16_t word = 0;
    for (auto [off, v] : c.words)
      if (off == c.found) word = v;
    EXPECT_EQ(wram16(o, 0x0000), c.found);
    EXPECT_EQ(wram16(o, 0x0002), y);
    EXPECT_EQ(reg(o, 6), 0x0100);
    EXPECT_EQ(reg(o, 8), 0x0010);
    EXPECT_EQ(reg(o, 9), 0x0010);
    EXPECT_EQ(reg(o, 11), word);
    EXPECT_EQ(reg(o, 12), rom_word(0x17AD70 + y));
    // The sum is cut to 16 bits as the GSU's registers are, which matters for a word as large as
    // $8000 with a large table word.
    EXPECT_EQ(sram16(o, 0x0018), uint16_t(rom17(h().image(), 0x17AD8C + y / 2) + word + rom_word(0x17AD70 + y)));
  }
}

}  // namespace
