// Bank-17 bodies against the interpreter running the same 65816 code at the
// routines' ROM addresses (every body at its widths, with clocks, from
// seeded states) and what each family of the world map is stated to do:
// the cursor sparkle and pictures, the slot icons, the transfer steps and
// the line table, the level lists, the result panels and digits, the tab
// row and the slot cursor, the panel painter and the block uploads, the
// selection routines and the choice panel's states. The rows against the
// inventory: Inventory.*.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "game/bank17.h"
#include "runtime/bus/cpu_bus.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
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

// Holds no state of its own: the tests share one harness through h(), loaded once for the suite. A
// test that changes a harness setting therefore changes it for the tests that run after it, unless
// it puts the setting back.
class Bank17 : public HarnessSuite<Bank17> {
 protected:
  // GoogleTest calls this once before the first test of the suite, so the image and the dispatch
  // rows are in place for every RunNative and Compare below. The bounds set at the end are the
  // suite's normal ones; the watchdog test at the bottom lowers them for its runs and restores
  // this same pair.
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank17_rows(&n);
    ASSERT_TRUE(h().Load("bank17_map", rows, n));
    h().SetBounds(1000, 2000000);
  }
};

// A word of the cartridge-RAM window ($6000 + n is the Super FX RAM's n).
uint16_t sram16(const Outcome& o, uint32_t a) { return uint16_t(o.sram[a - 0x6000] | (o.sram[a - 0x5FFF] << 8)); }
// A tilemap buffer word: page 0 or 1, row, column.
uint16_t cell(const Outcome& o, int page, int row, int col) { return wram16(o, 0x0A06 + 0x380 * page + 64 * row + 2 * col); }

// The synthetic ROM tables of the image (game/bank17/map.s).
const uint16_t kWorldAttr[6] = {0x0000, 0x0400, 0x0800, 0x2C00, 0x1000, 0x9400};
// Indexed by pattern, row and column. Within a pattern a step right adds 1 and a step down adds
// $10. The second pattern is the one expected for slots 3 and 7.
const uint16_t kPattern[2][3][3] = {{{0x0201, 0x0202, 0x0203}, {0x0211, 0x0212, 0x0213}, {0x0221, 0x0222, 0x0223}},
                                    {{0x0305, 0x0306, 0x0307}, {0x0315, 0x0316, 0x0317}, {0x0325, 0x0326, 0x0327}}};
// Screen points with y in the high byte and x in the low byte: entry 5, $5040, is x $40, y $50.
// Entries 0-11 are the slots in three rows of four, and 12-17 lie on the tab row at y $0C. Tab
// values count by two from 2, so tab 2 finds its point at 11 + 2 / 2 = 12.
const uint16_t kPoint[18] = {0x2818, 0x2840, 0x2868, 0x2890, 0x5018, 0x5040, 0x5068, 0x5090, 0x7818,
                             0x7840, 0x7868, 0x7890, 0x0C20, 0x0C40, 0x0C60, 0x0C80, 0x0CA0, 0x0CC0};
// One list of slot bytes per world, $20 bytes apart. The world index at $0218 is doubled, so tests
// that store 2 there fill kSlotList[1].
const uint16_t kSlotList[6] = {0x1A80, 0x1AA0, 0x1AC0, 0x1AE0, 0x1B00, 0x1B20};

// Ties three things together for each body outside the menu: the body list, the dispatch row for
// the same address, and the interpreter's result from eight start states. The later tests then
// check stated behaviour on the native side alone, mostly without the interpreter.
TEST_F(Bank17, EveryBodyMatchesTheInterpreterWithClocks) {
  size_t n = 0;
  const BodyInfo* bodies = bank17_bodies(&n);
  size_t nr = 0, seen = 0;
  const DispatchEntry* rows = bank17_rows(&nr);
  for (size_t i = 0; i < n; i++) {
    const BodyInfo& b = bodies[i];
    if (menu_body(b.pc)) continue;  // the menu's image runs those
    seen++;
    // Every body is its row's body for its widths.
    const DispatchEntry* row = std::find_if(rows, rows + nr, [&](const DispatchEntry& e) { return e.pc24 == b.pc; });
    // Has to be a fatal check, because the next line dereferences the row and find_if gives the
    // end pointer when no row has this address.
    ASSERT_NE(row, rows + nr) << b.name;
    EXPECT_EQ(row->bodies[b.widths], b.body) << b.name;
    for (unsigned seed = 0; seed < 8; seed++) {
      const StartState s = state_for(b, seed);
      EXPECT_TRUE(h().Compare(b.body, b.pc, s)) << b.name << " seed " << seed;
    }
  }
  // Pins the number of bodies compared. Without it a body that dropped out of the list, or was
  // newly taken for a menu body, would go uncompared and the test would still pass. Adding or
  // removing a body of this group means changing the number.
  EXPECT_EQ(seen, 73u);
}

// ---- helpers of the family tests ----

// A near call at 8-bit A and index with the data bank at $17, an empty
// transfer queue and the staging buffer's fill index at 0.
StartState base(uint8_t p = 0x30) {
  // Callers change the widths through p: $30 sets both the M and X flags, $10 leaves A at 16 bits
  // with 8-bit index registers, and $00 makes both 16 bits. The fill index at $6092 is not written
  // here, so its zero comes from StartState itself; tests that expect untouched memory to read 0
  // lean on the same default.
  StartState s;
  s.p = p;
  s.kind = 2;
  // Near calls get a caller inside bank $17. Tests of long entries replace this pair with kind 3
  // and a caller in bank $00.
  s.caller = 0x17FF00;
  s.db = 0x17;
  // The word at $4800 is the queue's fill pointer, and $4802 is where the first record goes.
  // Pointing it there is what makes the queue empty.
  put16(s, 0x7E4800, 0x4802);
  return s;
}
// The k-th record of the VRAM transfer queue.
struct Record {
  // The parts of a twelve-byte queue record that the tests look at: the VRAM word address at
  // offset 0, the source address at 5, its bank at 7 and the byte count at 8. The bytes between
  // them are not read.
  uint16_t vram, src, count;
  uint8_t bank;
};
// Does not check that record k was queued; beyond the fill pointer it returns whatever the memory
// holds. Tests usually assert records() first for that reason.
Record record(const Outcome& o, int k) {
  const uint32_t a = 0x4802 + 12 * k;
  return {wram16(o, a), wram16(o, a + 5), wram16(o, a + 8), o.wram[a + 7]};
}
// Works from the fill pointer, not from a stored count: $481A is $18 bytes past $4802, which makes
// two records.
int records(const Outcome& o) { return (wram16(o, 0x4800) - 0x4802) / 12; }
// The sounds queued (the queue from $0059, its count at $0057).
std::vector<uint8_t> sounds(const Outcome& o) { return {o.wram.begin() + 0x59, o.wram.begin() + 0x59 + o.wram[0x57]}; }
// Staging entry k from the fill index `from`: x, y, tile word, control word.
std::vector<uint16_t> entry(const Outcome& o, int from, int k) {
  // Staging entries are eight bytes each. `from` is the fill index the routine started with, so a
  // test that put $40 at $6092 finds its first sprite at $6040 and its second at $6048.
  const uint32_t a = 0x6000 + from + 8 * k;
  return {sram16(o, a), sram16(o, a + 2), sram16(o, a + 4), sram16(o, a + 6)};
}
// Bytes of a call's outcome carried into the next call's state.
void carry(StartState& s, const Outcome& o, std::initializer_list<uint32_t> addrs) {
  // RunNative leaves the start state as it was and puts its results in the Outcome, so a test of
  // several calls has to copy over what should persist. Bytes not listed go back to their starting
  // values at the next call; that is why the queue and the staging index are fresh each time
  // unless a test lists them.
  for (uint32_t a : addrs) put8(s, a, o.wram[a]);
}

// ---- cursor sparkle, pictures and glide ----

TEST_F(Bank17, SparklePlaysItsFramesOnceAtTheCursor) {
  // Entry f - 1 is how many calls frame f lasts. The value is fetched with the old frame number at
  // the moment the frame advances, so leaving frame 0 loads 3 for frame 1.
  static const uint8_t kLength[11] = {3, 2, 4, 1, 2, 3, 2, 5, 1, 2, 3};
  // Four poses of six sprites shared by the twelve frames: frame f uses row f % 4, so frame 5
  // reuses row 1. The offsets are signed, and the sums are cut to 16 bits later, where -8 from x
  // $04 becomes $FFFC.
  static const int16_t kX[4][6] = {{-8, 8, 0, -16, 16, 4}, {-12, 12, 2, -20, 20, 6},
                                   {-16, 16, 6, -24, 24, 8}, {-4, 4, -2, 2, -6, 6}};
  static const int16_t kY[4][6] = {{-8, -8, 8, 8, 0, -16}, {-12, -12, 12, 12, -2, -18},
                                   {-16, -16, 16, 16, -4, -20}, {-4, 4, -4, 4, 0, -8}};
  // One tile word per frame. Entry 8 keeps the indexes in step but is not compared, since frame 8
  // draws nothing.
  static const uint16_t kTile[12] = {0x31A0, 0x31A2, 0x33A4, 0x35A6, 0x37A8, 0x31AA,
                                     0x33AC, 0x35AE, 0x37B0, 0xF1B2, 0x71B4, 0xB1B6};
  static const uint16_t kCtrl[4] = {0x4000, 0x4002, 0x0000, 0x0002};
  // A cursor near the corner: offsets take the sprites off the screen's
  // left and top edge (negative words).
  for (const uint8_t cx : {0x60, 0x04}) {
    // A model of $1113 and $1114 that runs in step with the routine. Starting the timer at 2 means
    // the first call still shows frame 0 (2 to 1), and the second call runs the timer out and
    // moves on to frame 1 with three calls to go.
    uint8_t timer = 2, frame = 0;
    StartState s = base();
    put8(s, 0x1109, cx);
    put8(s, 0x110A, 0x03);
    put8(s, 0x1113, timer);
    put8(s, 0x1114, frame);
    std::vector<int> shown;
    // Forty is a ceiling, not the expected length. Frame 0 takes one call and frames 1-10 take 25,
    // so frame 11 first appears on call 27 and the loop breaks there, before the model could index
    // past the eleven lengths.
    for (int call = 0; call < 40; call++) {
      const Outcome o = h().RunNative(icon_sparkle_animation_M1X1, s);
      ASSERT_EQ(o.result, 0);
      if (--timer == 0) timer = kLength[frame++];
      ASSERT_EQ(o.wram[0x1113], timer) << "call " << call;
      ASSERT_EQ(o.wram[0x1114], frame) << "call " << call;
      const bool draws = frame < 12 && frame != 8;
      // $30 is six sprites of eight bytes. The index is not carried between calls, so each call is
      // expected to fill from 0, and a blank frame leaves it at 0.
      ASSERT_EQ(sram16(o, 0x6092), draws ? 0x30 : 0) << "frame " << int(frame);
      if (draws) {
        shown.push_back(frame);
        for (int k = 0; k < 6; k++) {
          EXPECT_EQ(entry(o, 0, k), (std::vector<uint16_t>{uint16_t(cx + kX[frame % 4][k]),
                                                         uint16_t(3 - 5 + kY[frame % 4][k]), kTile[frame],
                                                         kCtrl[frame % 4]}))
              << "frame " << int(frame) << " sprite " << k;
        }
      }
      if (frame >= 11 && !shown.empty() && shown.back() == 11) break;
      carry(s, o, {0x1113, 0x1114});
    }
    // Frame 0 once more, then frame f for the length of f - 1; frame 8 blank.
    std::vector<int> want = {0};
    for (int f = 1; f <= 11; f++)
      if (f != 8)
        for (int k = 0; k < kLength[f - 1]; k++) want.push_back(f);
    // The loop stops at the first showing of frame 11, while the list built above holds all three.
    // With the five blank calls left out, the list has 24 entries and is cut to the 22 that were
    // seen.
    want.resize(std::min(want.size(), shown.size()));
    EXPECT_EQ(shown, want);
  }
}

// The four sprites form a 32 x 32 picture around the cursor: 16 left of and 22 above the point,
// with steps of 16 between sprites. From x $08, y $16 the top left corner comes to -8, 0, which is
// $FFF8, $0000.
TEST_F(Bank17, CursorPicturesAndTheirPalettes) {
  struct Case {
    // The step is stored as a word over $1118 and $1119. The palette bits $0600 are expected for
    // state 0 with that word equal to $0030; $0031, state 1 and a set high byte each give the
    // plain palette.
    uint16_t state, step;
    uint16_t palette;
  } cases[] = {{0, 0x30, 0x0600}, {0, 0x31, 0}, {1, 0, 0}, {0, 0x0130, 0} /* $1119 set */};
  for (const Case& c : cases) {
    StartState s = base();
    // Starting at $40 shows that the routine appends to what is already staged. Four sprites of
    // eight bytes take the index to $60.
    put16(s, 0x6092, 0x0040);
    put16(s, 0x1109, 0x1608);  // x $08, y $16
    put16(s, 0x114E, c.state);
    put16(s, 0x1118, c.step);
    const Outcome o = h().RunNative(CODE_17D005_M1X1, s);
    EXPECT_EQ(entry(o, 0x40, 0), (std::vector<uint16_t>{0xFFF8, 0x0000, uint16_t(0x31CC | c.palette), 0x4002}));
    EXPECT_EQ(entry(o, 0x40, 1), (std::vector<uint16_t>{0x0008, 0x0000, uint16_t(0x31CE | c.palette), 0x4002}));
    EXPECT_EQ(entry(o, 0x40, 2), (std::vector<uint16_t>{0xFFF8, 0x0010, uint16_t(0x31EC | c.palette), 0x4002}));
    EXPECT_EQ(entry(o, 0x40, 3), (std::vector<uint16_t>{0x0008, 0x0010, uint16_t(0x31EE | c.palette), 0x4002}));
    EXPECT_EQ(sram16(o, 0x6092), 0x0060);
    EXPECT_EQ(o.wram[0x1122], 0x20);
  }
  // The picture's four rows of characters queued from Super FX RAM.
  StartState s = base();
  // A long call from bank $00, unlike the near calls that base() sets up.
  s.kind = 3;
  s.caller = 0x00F000;
  const Outcome o = h().RunNative(CODE_17D0C9_M1X1, s);
  ASSERT_EQ(records(o), 4);
  for (int k = 0; k < 4; k++) {
    const Record r = record(o, k);
    // VRAM addresses count words and source addresses count bytes, so the steps of $100 here and
    // $200 in the source are the same distance. Each transfer takes $80 bytes from its row.
    EXPECT_EQ(r.vram, 0x7CC0 + 0x100 * k);
    EXPECT_EQ(r.src, 0x5800 + 0x200 * k);
    EXPECT_EQ(r.bank, 0x70);
    EXPECT_EQ(r.count, 0x80);
  }
}

TEST_F(Bank17, CursorGlidesOrSnapsToItsTarget) {
  struct Case {
    const char* what;
    // Both words pack y in the high byte and x in the low byte, and a zero target byte means that
    // axis has nothing to do. In the far target case x $A0 is 144 ahead of $10, which reads as
    // negative in eight bits, so x steps back to $0E; y, with a zero target, stays.
    uint16_t point, target;
    uint8_t snap;
    int calls;
    uint16_t point_after, target_after;
    uint8_t snap_after;
  } cases[] = {
      // y arrives after four steps of 2 (and the axis is cleared on the
      // fifth call); x, 7 away, swings around its target.
      {"glide", 0x5020, 0x4827, 0, 5, 0x4826, 0x0027, 0},
      {"glide one more", 0x5020, 0x4827, 0, 6, 0x4828, 0x0027, 0},
      // More than 127 ahead counts as behind: the point steps back.
      {"far target", 0x5010, 0x00A0, 0, 1, 0x500E, 0x00A0, 0},
      {"snap", 0x5020, 0x4860, 1, 1, 0x4860, 0x0000, 1},
      // With the x already there the snap flag goes, and y glides.
      {"snap with x there", 0x5020, 0x4820, 1, 1, 0x4E20, 0x4800, 0},
      {"nothing pending", 0x5020, 0x0000, 0, 3, 0x5020, 0x0000, 0},
  };
  for (const Case& c : cases) {
    StartState s = base();
    put16(s, 0x1109, c.point);
    put16(s, 0x110C, c.target);
    put8(s, 0x111A, c.snap);
    Outcome o;
    // The routine moves one step a call. In the glide cases x goes $22, $24, $26, $28, $26, $28
    // around the odd target $27, because a step of 2 cannot land on it, while y reaches $48 on the
    // fourth call.
    for (int k = 0; k < c.calls; k++) {
      o = h().RunNative(CODE_17E200_M1X1, s);
      // The point, both target bytes and the snap flag make up the whole motion between calls.
      // Leaving one out would restart that part from the case's first value at each step.
      carry(s, o, {0x1109, 0x110A, 0x110C, 0x110D, 0x111A});
    }
    EXPECT_EQ(wram16(o, 0x1109), c.point_after) << c.what;
    EXPECT_EQ(wram16(o, 0x110C), c.target_after) << c.what;
    EXPECT_EQ(o.wram[0x111A], c.snap_after) << c.what;
  }
}

TEST_F(Bank17, CursorTargetAndSprite) {
  // On the slots only the target moves; on the tab row the point jumps too.
  for (const uint8_t tab : {0, 2, 8}) {
    // The same routine entered with 8-bit and with 16-bit A. Both must end with 8-bit A, which the
    // check of mf below holds for either entry.
    for (const uint8_t p : {0x30, 0x10}) {
      StartState s = base(p);
      put8(s, 0x1112, 5);
      put8(s, 0x1117, tab);
      put16(s, 0x1109, 0x1111);
      const Outcome o = h().RunNative(p == 0x30 ? CODE_17E1DF_M1X1 : CODE_17E1DF_M0X1, s);
      // Tab 2 gives kPoint[12] and tab 8 gives kPoint[15]; tab 0 means the cursor is on the slots,
      // and slot 5 at $1112 decides.
      const uint16_t want = tab ? kPoint[11 + tab / 2] : kPoint[5];
      EXPECT_EQ(wram16(o, 0x110C), want);
      // $1111 is a marker put in beforehand. Finding it again shows that the point was left alone
      // and that only the target was written.
      EXPECT_EQ(wram16(o, 0x1109), tab ? want : 0x1111);
      EXPECT_EQ(o.cpu.mf, 1);
    }
  }
  struct Case {
    // Fields named b plus a number are the bytes at those addresses. With $1122 clear, step 1, bit
    // 0 of $1108, or $80 at $0979 gives the second tile, $33C2. In the rows with $1122 set, step 1
    // gives the first tile again, except where $1107 is 3.
    uint8_t step, b1108, confirm, b1122, b1107;
    uint16_t tile;
  } cases[] = {{0, 0, 0, 0, 0, 0x33C0},    {1, 0, 0, 0, 0, 0x33C2},    {0, 0x10, 0, 0, 0, 0x33C0},
               {0, 0x01, 0, 0, 0, 0x33C2}, {0, 0, 0x80, 0, 0, 0x33C2}, {1, 0, 0, 0x80, 1, 0x33C0},
               {1, 0, 0, 0x20, 0, 0x33C0}, {1, 0, 0, 0x20, 3, 0x33C2}};
  for (const Case& c : cases) {
    StartState s = base();
    put16(s, 0x6092, 0x0018);
    // x is $F0, above 127. The staged word is expected as $00F0, so the byte is widened with zeros
    // and a cursor near the right edge does not jump off the left.
    put16(s, 0x1109, 0x44F0);
    put8(s, 0x1118, c.step);
    put8(s, 0x1108, c.b1108);
    put8(s, 0x0979, c.confirm);
    put8(s, 0x1122, c.b1122);
    put8(s, 0x1107, c.b1107);
    const Outcome o = h().RunNative(CODE_17E27B_M1X1, s);
    EXPECT_EQ(entry(o, 0x18, 0), (std::vector<uint16_t>{0x00F0, 0x0044, c.tile, 0x0002}))
        << int(c.step) << " " << int(c.b1108) << " " << int(c.b1122) << " " << int(c.b1107);
    EXPECT_EQ(sram16(o, 0x6092), 0x0020);
  }
}


// ---- slot icons in the tilemap buffers ----

// The 3x3 block of tile words at a buffer address.
std::vector<uint16_t> block3(const Outcome& o, uint16_t at) {
  // Reads a block row by row from a buffer address. Rows lie $40 bytes apart because a tilemap row
  // is 32 words, so the nine words come in the order in which pattern() builds its own.
  std::vector<uint16_t> v;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) v.push_back(wram16(o, at + 0x40 * r + 2 * c));
  return v;
}
// Expected words for one icon, with the world's attribute bits ORed in: world 3 turns $0201 into
// $2E01.
std::vector<uint16_t> pattern(int alt, uint16_t orv) {
  std::vector<uint16_t> v;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) v.push_back(uint16_t(kPattern[alt][r][c] | orv));
  return v;
}

TEST_F(Bank17, SlotIconsInTheBuffers) {
  // Toggle 2 is there because this routine tests the whole byte for zero: 2 picks the second page
  // just as 1 does. The block uploads further down go by bit 0 instead.
  for (const uint8_t toggle : {0, 1, 2}) {
    StartState s = base();
    put16(s, 0x0218, 6);  // world 3
    put8(s, 0x1106, toggle);
    const Outcome o = h().RunNative(CODE_17C946_M1X1, s);
    // Offset of the page that gets drawn. A page is 14 rows of $40 bytes, $380 in all, so the two
    // pages start at $0A06 and $0D86.
    const uint16_t page = toggle ? 0x380 : 0;
    for (int slot = 0; slot < 8; slot++)
      EXPECT_EQ(block3(o, kIconAddr[slot] + page), pattern(slot == 3 || slot == 7, kWorldAttr[3]))
          << "slot " << slot << " toggle " << int(toggle);
    EXPECT_EQ(block3(o, kIconAddr[8] + page), std::vector<uint16_t>(9, 0)) << "slot 8 is not drawn";
    EXPECT_EQ(block3(o, kIconAddr[0] + (0x380 - page)), std::vector<uint16_t>(9, 0)) << "the other buffer";
  }
  // Blanking: the icon layer's buffer, the other one from the panels'.
  for (const uint8_t toggle : {0, 1}) {
    StartState s = base();
    // X carries the slot number doubled, as an index into a table of words; this is slot 4.
    s.x = 2 * 4;
    put8(s, 0x1106, toggle);
    const Outcome o = h().RunNative(CODE_17CFA2_M1X1, s);
    // The page choice is the reverse of the loop above: toggle 0 blanks in the second page and any
    // other value in the first. The queued source address must name that same page.
    const uint16_t at = uint16_t(kIconAddr[4] + (toggle ? 0 : 0x380));
    EXPECT_EQ(block3(o, at), std::vector<uint16_t>(9, 0x398E));
    ASSERT_EQ(records(o), 1);
    const Record r = record(o, 0);
    EXPECT_EQ(r.vram, 0x1C20);
    EXPECT_EQ(r.src, toggle ? 0x0A06 : 0x0D86) << "the icons' page";
    EXPECT_EQ(r.bank, 0x00);
    EXPECT_EQ(r.count, 0x0380);
  }
  // The slot routines: slot 3 and 7 take the other pattern (in the routine
  // that reads map_slot as a word, only with $1120 clear); the one with the
  // sound queues $36.
  struct Case {
    // The slot word fills $111F and $1120 together, so $0107 is slot 7 with $1120 set to 1. The
    // first routine still takes the other pattern for it, while the second gives slot 3 the
    // ordinary pattern when $1120 is set.
    RecompBody body;
    uint16_t slot;  // with $1120
    int alt;
    bool sound;
  } cases[] = {{CODE_17D233_M1X1, 3, 1, false},     {CODE_17D233_M1X1, 0x0107, 1, false},
               {CODE_17D233_M1X1, 5, 0, false},     {CODE_17D729_M1X1, 7, 1, true},
               {CODE_17D729_M1X1, 0x0103, 0, true}, {CODE_17D729_M1X1, 1, 0, true}};
  for (const Case& c : cases) {
    StartState s = base();
    put16(s, 0x0218, 8);
    put8(s, 0x1106, 1);
    put16(s, 0x111F, c.slot);
    const Outcome o = h().RunNative(c.body, s);
    // The low byte alone picks the block, and no page offset is added because toggle 1 puts the
    // icons in the first page.
    EXPECT_EQ(block3(o, kIconAddr[c.slot & 0xFF]), pattern(c.alt, kWorldAttr[4])) << std::hex << c.slot;
    EXPECT_EQ(records(o), 1);
    EXPECT_EQ(record(o, 0).vram, 0x1C20);
    EXPECT_EQ(sounds(o), c.sound ? std::vector<uint8_t>{0x36} : std::vector<uint8_t>{});
  }
  // One column at 8-bit A: bytes, the OR value's low byte.
  StartState s = base();
  // An odd offset makes the byte-wide behaviour visible: with Y at 3 the copy takes the high byte
  // of the second word in each row, $02, and ORs in $40 to get $42.
  s.y = 3;
  put16(s, 0x00, 0x0B00);
  put16(s, 0x02, 0x0B40);
  put16(s, 0x04, 0x0B80);
  put16(s, 0x06, 0x8040);
  // Fills the target byte and the one after it. A 16-bit store would change both, but the check
  // below expects $AA to survive at $0B04.
  s.mem.push_back({0x000B03, {0xAA, 0xAA}});
  const Outcome o = h().RunNative(CODE_17D287_M1X1, s);
  EXPECT_EQ(wram16(o, 0x0B03), 0xAA00 | (0x02 | 0x40));  // byte 3 of the top row: $02 (high byte of $0202)
  EXPECT_EQ(o.wram[0x0B43], 0x02 | 0x40);
  EXPECT_EQ(o.wram[0x0B83], 0x02 | 0x40);
}

// ---- transfer steps and the line table ----

std::vector<uint16_t> line_table(const Outcome& o, uint32_t from, uint32_t to) {
  // Collects the words from `from` up to but not including `to`, both being addresses in work RAM.
  std::vector<uint16_t> v;
  for (uint32_t a = from; a < to; a += 2) v.push_back(wram16(o, a));
  return v;
}

TEST_F(Bank17, TransferStepsAndTheLineTable) {
  std::vector<uint8_t> junk(0x300);
  // A varied fill, so that a word changed just outside the table shows up. Since 13 is odd, the
  // byte value does not repeat within 256 bytes.
  for (size_t i = 0; i < junk.size(); i++) junk[i] = uint8_t(i * 13 + 1);
  // The reset: $55C0-$571F (and for the second one up to $573F), nothing
  // beyond; the data bank as the caller had it.
  struct Reset {
    RecompBody body;
    uint8_t p;
    // First address past the cleared range. To $5720 the table is 176 words, and to $5740 it is
    // 192.
    uint32_t end;
    bool step;
  } resets[] = {{CODE_17CCF5_M0X1, 0x10, 0x5720, false}, {CODE_17CD63_M1X1, 0x30, 0x5720, true},
                {CODE_17ECA1_M1X1, 0x30, 0x5740, true}};
  for (const Reset& c : resets) {
    StartState s = base(c.p);
    s.mem.push_back({0x7E5500, junk});
    const Outcome o = h().RunNative(c.body, s);
    EXPECT_EQ(line_table(o, 0x55C0, c.end), std::vector<uint16_t>((c.end - 0x55C0) / 2, 0x00FF));
    // The first word after the range and, on the next line, the last word before it must still
    // hold the fill. $54FF is $5500 - 1, so the second index is simply the following byte.
    EXPECT_EQ(wram16(o, c.end), uint16_t(junk[c.end - 0x5500] | (junk[c.end - 0x54FF] << 8)));
    EXPECT_EQ(wram16(o, 0x55BE), uint16_t(junk[0xBE] | (junk[0xBF] << 8)));
    EXPECT_EQ(o.cpu.db, 0x17);
    EXPECT_EQ(o.wram[0x1118], c.step ? 1 : 0);
  }
  // The two block uploads: source, size and the VRAM word by bit 0 of the
  // toggle; the second also prepares the table.
  for (const uint8_t toggle : {0, 1, 2, 3}) {
    // Values 2 and 3 show that bit 0 decides: 2 uploads to the same place as 0, and 3 to the same
    // place as 1.
    StartState s = base();
    put8(s, 0x1106, toggle);
    // Puts something other than zero in $1107 and $1108, so that the second upload's clearing of
    // both can be seen.
    put16(s, 0x1107, 0x5555);
    Outcome o = h().RunNative(CODE_17CC93_M1X1, s);
    ASSERT_EQ(records(o), 1);
    Record r = record(o, 0);
    EXPECT_EQ(r.vram, toggle & 1 ? 0x6400 : 0x6000);
    EXPECT_EQ(r.src, 0x5800);
    EXPECT_EQ(r.bank, 0x70);
    EXPECT_EQ(r.count, 0x0800);
    EXPECT_EQ(o.wram[0x1118], 1);
    // Runs from the original state, not from the first upload's result. The step counter therefore
    // goes from 0 to 1 again, not on to 2.
    o = h().RunNative(CODE_17CCBA_M1X1, s);
    r = record(o, 0);
    EXPECT_EQ(r.vram, toggle & 1 ? 0x6C00 : 0x6800);
    EXPECT_EQ(r.src, 0x6000);
    EXPECT_EQ(r.bank, 0x70);
    EXPECT_EQ(wram16(o, 0x55C0), 0xFF00);
    EXPECT_EQ(wram16(o, 0x1144), 0xFF00);
    EXPECT_EQ(wram16(o, 0x1107), 0x0000) << "both $1107 and $1108";
    EXPECT_EQ(o.wram[0x0969], 0x01);
    EXPECT_EQ(o.wram[0x1118], 1);
  }
  // The fills, four entries a call: $EF10 in 84 entries (21 calls), $EF11
  // in 80 (20 calls); the last call queues the page and counts the step.
  struct Fill {
    RecompBody body;
    // The word written into the table entries, then how many calls of four entries complete the
    // fill and the VRAM address queued on the last of them.
    uint16_t word;
    int calls;
    uint16_t vram;
  } fills[] = {{CODE_17CD12_M1X1, 0xEF10, 21, 0x1C20}, {CODE_17EC26_M1X1, 0xEF11, 20, 0x1C20}};
  for (const Fill& f : fills) {
    for (const uint8_t toggle : {0, 1}) {
      StartState s = base();
      s.mem.push_back({0x7E55C0, std::vector<uint8_t>(0x180, 0xFF)});
      put8(s, 0x1106, toggle);
      put8(s, 0x1118, 0);
      put16(s, 0x1109, 0x3020);
      Outcome o;
      for (int k = 0; k < f.calls; k++) {
        o = h().RunNative(f.body, s);
        // Carrying just the progress counter is deliberate. The table is all $FF again at the
        // start of each call, so the checks below can tell exactly which four entries that call
        // wrote.
        carry(s, o, {0x1107});
        // Entries are four bytes apart from $55C4, and call k writes entries 4k to 4k + 3. Call 1,
        // for example, writes $55D4, $55D8, $55DC and $55E0.
        for (int e = 4 * k; e < 4 * (k + 1); e++) ASSERT_EQ(wram16(o, 0x55C4 + 4 * e), f.word) << "call " << k;
        // The last entry of the group before, and then the first entry of the group after, must be
        // untouched. Together they fix both ends of the four writes.
        if (k) { ASSERT_EQ(wram16(o, 0x55C4 + 4 * (4 * k - 1)), 0xFFFF) << "call " << k; }
        ASSERT_EQ(wram16(o, 0x55C4 + 4 * (4 * (k + 1))), 0xFFFF) << "call " << k;
        ASSERT_EQ(records(o), k + 1 == f.calls ? 1 : 0) << "call " << k;
        ASSERT_EQ(o.wram[0x1118], k + 1 == f.calls ? 1 : 0) << "call " << k;
        if (f.body == CODE_17EC26_M1X1 && k + 1 < f.calls) {
          // The selector drawn while the fill runs.
          ASSERT_EQ(sram16(o, 0x6092), 0x20);
          ASSERT_EQ(o.wram[0x1122], 0x80);
        }
      }
      EXPECT_EQ(wram16(o, 0x55C2), 0xFFFF) << "the odd words are not touched";
      const Record r = record(o, 0);
      EXPECT_EQ(r.vram, f.vram);
      EXPECT_EQ(r.count, 0x0380);
      if (f.body == CODE_17CD12_M1X1) {
        // The counter counts entries, not calls: 21 calls of four leave $54, or 84. This fill
        // keeps the final count, while the other one clears it on completion.
        EXPECT_EQ(o.wram[0x1107], 0x54);
        EXPECT_EQ(r.src, toggle ? 0x0A06 : 0x0D86);
      } else {
        // The completing call: the selector placed, the scene bytes set, the
        // other page of the second page table queued, no selector drawn.
        EXPECT_EQ(o.wram[0x1107], 0);
        EXPECT_EQ(wram16(o, 0x1109), 0x4AD4);
        EXPECT_EQ(o.wram[0x0966], 0x80);
        EXPECT_EQ(o.wram[0x0969], 0x00);
        EXPECT_EQ(r.src, toggle ? 0x0A06 : 0x0D86);
        EXPECT_EQ(sram16(o, 0x6092), 0);
      }
    }
  }
  // With the step counter at $38 the running fill draws no selector.
  StartState s = base();
  // Same routine as the second fill, in its first call, with just the step counter changed; the
  // state above showed that such a call otherwise stages four sprites and sets $1122.
  put8(s, 0x1118, 0x38);
  const Outcome o = h().RunNative(CODE_17EC26_M1X1, s);
  EXPECT_EQ(sram16(o, 0x6092), 0);
  EXPECT_EQ(o.wram[0x1122], 0);
}

// ---- per-world level lists ----

TEST_F(Bank17, LevelListsTakeTheFlaggedLevels) {
  struct Case {
    const char* what;
    int world;
    std::vector<std::pair<int, uint8_t>> flags;  // level 1-8 of the world, flag byte
    // An entry is a level number with bit 7 taken from the flag byte when the level is added: flag
    // $81 on level 3 gives $83, and flag 2 on level 8 gives plain 8. For a level already listed, a
    // flag with bit 7 clear removes the bit, but a flag with it set does not bring it back.
    std::vector<uint8_t> before, after;          // the world's eight entries
  } cases[] = {
      {"a new level takes the first free entry", 0, {{3, 0x81}}, {2, 0, 0, 0, 0, 0, 0, 0}, {2, 0x83, 0, 0, 0, 0, 0, 0}},
      {"a flag of zero changes nothing", 0, {{2, 0x00}}, {0x82, 0, 0, 0, 0, 0, 0, 0}, {0x82, 0, 0, 0, 0, 0, 0, 0}},
      {"the flag is taken over while set", 1, {{2, 0x01}}, {5, 0x82, 0, 0, 0, 0, 0, 0}, {5, 0x02, 0, 0, 0, 0, 0, 0}},
      {"a clear flag stays clear", 1, {{2, 0x81}}, {5, 0x02, 0, 0, 0, 0, 0, 0}, {5, 0x02, 0, 0, 0, 0, 0, 0}},
      {"$FF stops the search", 2, {{4, 0x01}}, {1, 0xFF, 0, 0, 0, 0, 0, 0}, {1, 0xFF, 0, 0, 0, 0, 0, 0}},
      {"no free entry", 3, {{8, 0x80}}, {1, 2, 3, 4, 5, 6, 7, 0x81}, {1, 2, 3, 4, 5, 6, 7, 0x81}},
      {"several levels, in order", 4, {{1, 1}, {5, 0x80}, {8, 2}}, {0, 0, 0, 0, 0, 0, 0, 0}, {1, 0x85, 8, 0, 0, 0, 0, 0}},
      // The last world's pointers run backwards: its first entry is $1D2F.
      {"the pointer list decides the order", 5, {{6, 1}}, {0, 0, 0, 0, 0, 0, 0, 0}, {6, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    StartState s = base();
    // Twelve flag bytes for each of six worlds, and eight list entries for each. The two strides
    // differ, so level 5 of world 4 has its flag at byte 52, while that world's entries start at
    // byte 32.
    std::vector<uint8_t> flags(72, 0), entries(48, 0);
    for (auto [level, f] : c.flags) flags[12 * c.world + level - 1] = f;
    // Bytes 8-11 of every world's twelve are not level flags.
    for (int w = 0; w < 6; w++)
      for (int k = 8; k < 12; k++) flags[12 * w + k] = 0x8F;
    std::copy(c.before.begin(), c.before.end(), entries.begin() + 8 * c.world);
    s.mem.push_back({0x000222, flags});
    s.mem.push_back({0x001D00, entries});
    const Outcome o = h().RunNative(CODE_17C8B3_M1X1, s);
    std::vector<uint8_t> got(o.wram.begin() + 0x1D00 + 8 * c.world, o.wram.begin() + 0x1D08 + 8 * c.world);
    // World 5 occupies $1D28-$1D2F and is filled from the top down. Reversing the bytes puts them
    // in pointer order, so the case can be written like the others.
    if (c.world == 5) std::reverse(got.begin(), got.end());  // entries in the order of the pointers
    EXPECT_EQ(got, c.after) << c.what;
    // The other worlds must stay empty. Their bytes 8-11 were set to $8F above, so a scan that ran
    // past the eight level flags would leave entries here.
    for (int w = 0; w < 6; w++)
      if (w != c.world) {
        EXPECT_EQ(std::vector<uint8_t>(o.wram.begin() + 0x1D00 + 8 * w, o.wram.begin() + 0x1D08 + 8 * w),
                  std::vector<uint8_t>(8, 0))
            << c.what << ": world " << w;
      }
  }
}


// ---- result panels, digits and the blinking 100s ----

const uint16_t kPanel[4][4] = {{0x2100, 0x2101, 0x2102, 0x2103},
                               {0x2104, 0x2105, 0x2106, 0x2107},
                               {0x2108, 0x2109, 0x210A, 0x210B},
                               {0xE10C, 0x210D, 0x210E, 0x610F}};

// World 2 (levels 24-35) with one slot's score and flags.
StartState panel_state(int slot, uint8_t score, uint8_t flags, uint8_t toggle) {
  // World 2 is stored as 4, and its bytes start at 2 x 12 = 24 in both the score table at $02B8
  // and the flag table at $0222. Writing the slot as a word also clears $1120.
  StartState s = base();
  put16(s, 0x0218, 4);
  put8(s, 0x1106, toggle);
  put8(s, 0x02B8 + 24 + slot, score);
  put8(s, 0x0222 + 24 + slot, flags);
  put16(s, 0x111F, uint16_t(slot));
  return s;
}

TEST_F(Bank17, ResultPanelsTakeTheirPaletteFromTheResult) {
  struct Case {
    int slot;
    uint8_t score, flags;
    // The palette bits are $1000 where the low seven flag bits are not all zero and the score is
    // below 30. Otherwise they are $0C00, so flag $80 alone counts as none. Slot 8 also needs a
    // score above 0: with flag 1, score 0 gives $0C00 and score 1 gives $1000.
    uint16_t palette;
  } cases[] = {{0, 30, 0x00, 0x0C00}, {1, 29, 0x01, 0x1000}, {2, 29, 0x80, 0x0C00}, {3, 0, 0x7F, 0x1000},
               {8, 0, 0x01, 0x0C00},  {8, 1, 0x01, 0x1000},  {4, 100, 0x01, 0x0C00}, {5, 200, 0x00, 0x0C00}};
  for (const Case& c : cases) {
    for (const uint8_t toggle : {0, 1}) {
      StartState s = panel_state(c.slot, c.score, c.flags, toggle);
      // Both pages begin with a value the routine does not write. Cleared words then differ from
      // words that were left alone.
      s.mem.push_back({0x000A06, std::vector<uint8_t>(0x700, 0x55)});
      const Outcome o = h().RunNative(bank_17_D138_M1X1, s);
      const int page = toggle ? 1 : 0;
      const uint16_t at = uint16_t(kIconAddr[c.slot] + 0x380 * page);
      for (int r = 0; r < 4; r++)
        for (int k = 0; k < 4; k++)
          EXPECT_EQ(wram16(o, at + 0x40 * r + 2 * k), kPanel[r][k] | c.palette)
              << "slot " << c.slot << " score " << int(c.score) << " row " << r << " col " << k;
      // The uncovered words of the page are cleared; the other page kept.
      EXPECT_EQ(cell(o, page, 0, 0), 0x19BF);
      // Row 13, column 31 is the last word of a page; with the first word on the line before, it
      // marks both ends of the cleared area.
      EXPECT_EQ(cell(o, page, 13, 31), 0x19BF);
      EXPECT_EQ(cell(o, 1 - page, 0, 0), 0x5555);
      ASSERT_EQ(records(o), 1);
      EXPECT_EQ(record(o, 0).vram, 0x1E20);
      EXPECT_EQ(record(o, 0).src, toggle ? 0x0D86 : 0x0A06) << "the upload while the toggle is flipped";
      // The queued source is the page just painted, which takes a toggle opposite to the one
      // stored. The byte must nevertheless read as it did before the call, since later steps
      // choose their pages by it.
      EXPECT_EQ(o.wram[0x1106], toggle);
      EXPECT_EQ(o.wram[0x3D], 0x04);
      EXPECT_EQ(o.wram[0x3F], 0x84);
      // One OR covers three bytes: the slot at $111F and the two bytes after it must all be zero.
      EXPECT_EQ(o.wram[0x111F] | o.wram[0x1120] | o.wram[0x1121], 0);
      EXPECT_EQ(o.wram[0x1118], 1);
    }
  }
}

TEST_F(Bank17, ResultDigitsAndTheBlankedIcon) {
  // The same value as the memory fill, so in a case it means that no digit was written there. It
  // is not a tile the routine is expected to store.
  const uint16_t kNone = 0xEEEE;
  struct Case {
    int slot;
    uint8_t score, flags;
    // Digit tiles are $0180 plus the digit, under the same palette rule as the panels: 29 gives
    // $0182 and $0189 with $1000. Below 10 the tens place holds the blank $21AE. From 100 up the
    // pair is $018A and $018B, whatever the exact score, as 150 shows.
    uint16_t tens, units;  // tile words of the upper row (the lower row: +$10 in the glyph)
  } cases[] = {
      {0, 7, 0x01, 0x21AE | 0x1000, 0x0187 | 0x1000},
      {1, 0, 0x02, 0x21AE | 0x1000, 0x0180 | 0x1000},
      {2, 100, 0x01, 0x018A | 0x0C00, 0x018B | 0x0C00},
      {3, 150, 0x01, 0x018A | 0x0C00, 0x018B | 0x0C00},
      {4, 29, 0x01, 0x0182 | 0x1000, 0x0189 | 0x1000},
      {5, 30, 0x01, 0x0183 | 0x0C00, 0x0180 | 0x0C00},
      {8, 0, 0x01, kNone, kNone},
      {8, 5, 0x01, 0x21AE | 0x1000, 0x0185 | 0x1000},
      {6, 45, 0x80, kNone, kNone},
  };
  for (const Case& c : cases) {
    for (const uint8_t toggle : {0, 1}) {
      StartState s = panel_state(c.slot, c.score, c.flags, toggle);
      s.mem.push_back({0x000A06, std::vector<uint8_t>(0x700, 0xEE)});
      const Outcome o = h().RunNative(CODE_17D3E4_M1X1, s);
      // The digits sit one row and one column in from the panel's corner: $40 + 2 bytes.
      const uint16_t digits = uint16_t(kIconAddr[c.slot] + (toggle ? 0x380 : 0) + 0x42);
      // The lower half of a digit is the tile $10 further on, so $0183 is followed by $0193 below
      // it. The blank tile is the same in both halves, and the untouched marker must stay the
      // marker.
      const uint16_t lower = [](uint16_t w) { return w == 0xEEEE || (w & 0x3FF) == 0x1AE ? w : uint16_t(w + 0x10); }(c.tens);
      EXPECT_EQ(wram16(o, digits), c.tens) << "slot " << c.slot << " score " << int(c.score);
      EXPECT_EQ(wram16(o, digits + 0x40), lower) << "slot " << c.slot << " score " << int(c.score);
      EXPECT_EQ(wram16(o, digits + 2), c.units) << "slot " << c.slot << " score " << int(c.score);
      EXPECT_EQ(wram16(o, digits + 0x42), c.units == kNone ? kNone : uint16_t(c.units + 0x10));
      // The icon layer is in the page opposite to the digits, which is why the toggle test here is
      // the reverse of the one used for the digits.
      EXPECT_EQ(block3(o, uint16_t(kIconAddr[c.slot] + (toggle ? 0 : 0x380))), std::vector<uint16_t>(9, 0x21BF));
      // Two uploads in a fixed order: first the page with the digits, then the page with the
      // blanked icon.
      ASSERT_EQ(records(o), 2);
      EXPECT_EQ(record(o, 0).vram, 0x1E20);
      EXPECT_EQ(record(o, 0).src, toggle ? 0x0D86 : 0x0A06);
      EXPECT_EQ(record(o, 1).vram, 0x1C20);
      EXPECT_EQ(record(o, 1).src, toggle ? 0x0A06 : 0x0D86);
      EXPECT_EQ(o.wram[0x1106], toggle);
    }
  }
  // The long entry sets the data bank itself and gives the caller's back.
  StartState s = panel_state(0, 7, 1, 0);
  // Starts with the wrong data bank for the tables. A correct digit in the buffer shows that the
  // entry set its own bank, and db reading 0 afterwards shows that it restored the caller's.
  s.db = 0x00;
  s.kind = 3;
  s.caller = 0x00F000;
  const Outcome o = h().RunNative(CODE_17D523_M1X1, s);
  EXPECT_EQ(wram16(o, kIconAddr[0] + 0x44), 0x0187 | 0x1000);
  EXPECT_EQ(o.cpu.db, 0x00);
}

TEST_F(Bank17, PanelsOfResultsOf100Blink) {
  struct Case {
    RecompBody body;
    // The first routine goes by bit 2 of $30: 4 and 7 give $1C00, 3 and 8 give $0400. Its cases
    // pass an X that would choose the opposite, to show that X is ignored. The second routine goes
    // by X itself, with 2 for $1C00 and 0 for $0400.
    uint8_t dp30, x;
    uint8_t toggle, b1107;
    uint16_t word;
    int page;
  } cases[] = {
      {CODE_17D54E_M1X1, 0x04, 0, 0, 0, 0x1C00, 0}, {CODE_17D54E_M1X1, 0x07, 0, 1, 0, 0x1C00, 1},
      {CODE_17D54E_M1X1, 0x03, 2, 0, 0, 0x0400, 0}, {CODE_17D54E_M1X1, 0x08, 2, 1, 0, 0x0400, 1},
      {CODE_17D554_M1X1, 0x00, 2, 0, 0, 0x1C00, 0}, {CODE_17D554_M1X1, 0x04, 0, 1, 0, 0x0400, 1},
      // A byte at $1107 keeps the repaint in buffer A.
      {CODE_17D554_M1X1, 0x00, 0, 1, 0x10, 0x0400, 0},
  };
  for (const Case& c : cases) {
    StartState s = base();
    s.x = c.x;
    put16(s, 0x0218, 4);
    put8(s, 0x30, c.dp30);
    put8(s, 0x1106, c.toggle);
    put8(s, 0x1107, c.b1107);
    // Scores of 99 and 101 surround the two 100s, so the repaint has to test for exactly 100 and
    // not for a limit.
    std::vector<uint8_t> scores(9, 99);
    scores[2] = 100;
    scores[7] = 100;
    scores[8] = 101;
    s.mem.push_back({0x0002B8 + 24, scores});
    std::vector<uint8_t> tiles(0x700);
    for (size_t i = 0; i < tiles.size(); i++) tiles[i] = uint8_t(i * 37 + 11);
    s.mem.push_back({0x000A06, tiles});
    const Outcome o = h().RunNative(c.body, s);
    for (int slot = 0; slot < 9; slot++)
      for (int r = 0; r < 4; r++)
        for (int k = 0; k < 4; k++) {
          const uint16_t a = uint16_t(kIconAddr[slot] + 0x380 * c.page + 0x40 * r + 2 * k);
          const size_t i = a - 0x0A06;
          const uint16_t was = uint16_t(tiles[i] | (tiles[i + 1] << 8));
          const bool blinks = slot == 2 || slot == 7;
          // $E3FF clears bits 10-12, the palette field of a tilemap word, and the case's word
          // fills them: $1C00 is palette 7 and $0400 palette 1. Tile number, priority and flips
          // stay as they were, and panels that do not blink keep the whole word.
          EXPECT_EQ(wram16(o, a), blinks ? uint16_t((was & 0xE3FF) | c.word) : was) << "slot " << slot;
        }
    ASSERT_EQ(records(o), 1);
    EXPECT_EQ(record(o, 0).vram, 0x1E20);
    EXPECT_EQ(record(o, 0).src, c.toggle ? 0x0D86 : 0x0A06) << "the toggle flipped for the upload";
    EXPECT_EQ(o.wram[0x1106], c.toggle);
  }
}


// ---- tab-row and slot-cursor input ----

// A byte of the image's bank $17 (its fourth 32 KiB).
uint8_t rom17(Harness& h, uint16_t addr) { return h.image()[0x18000 + (addr - 0x8000)]; }

// Joypad bits as the words at $0037 (pressed) and $0035 (held) carry them. Directions, Start and B
// are in the high byte, and A, X, L and R in the low byte, so the single byte $36 holds the high
// half of the held word.
constexpr uint16_t kRight = 0x0100, kLeft = 0x0200, kDown = 0x0400, kUp = 0x0800, kStart = 0x1000;
constexpr uint16_t kA = 0x0080, kX = 0x0040, kB = 0x8000, kL = 0x0020, kR = 0x0010;

TEST_F(Bank17, TabRowSkipsClosedWorldsAndSelects) {
  struct Case {
    const char* what;
    // The tab is twice the world's number plus 2, with 0 for the slots, while the world index is
    // twice the number. Choosing on tab 8 therefore stores world index 6, and the first level
    // becomes 3 x 12 = 36.
    uint8_t tab, world_index, cursor;
    uint16_t pressed;
    uint8_t tab_after, world_after, level_after, step_after;
    std::vector<uint8_t> sounds;
  } cases[] = {
      {"right to the next open world", 2, 0, 3, kRight, 4, 0, 0, 7, {0x5C}},
      {"right past a closed world", 4, 0, 3, kRight, 8, 0, 0, 7, {0x5C}},
      {"left off the row", 2, 0, 3, kLeft, 2, 0, 0, 7, {0x42}},
      {"right off the row past the closed seventh world", 12, 0, 3, kRight, 12, 0, 0, 7, {0x42}},
      {"both ways at once: the third step", 2, 0, 3, kLeft | kRight, 2, 0, 0, 7, {0x42}},
      {"right before down and a confirm", 2, 0, 3, kRight | kDown | kA, 4, 0, 0, 7, {0x5C}},
      {"down back to the slots", 8, 0, 5, kDown | kA, 0, 0, 0, 0, {0x5C}},
      {"select another world", 8, 0, 5, kB, 8, 6, 36, 8, {0x19}},
      {"select with X", 4, 6, 5, kX, 4, 2, 12, 8, {0x19}},
      {"the world already selected", 8, 6, 5, kA, 8, 6, 0, 7, {}},
      {"start, select, L and R do nothing", 8, 0, 5, kStart | 0x2000 | kL | kR, 8, 0, 0, 7, {}},
  };
  for (const Case& c : cases) {
    StartState s = base();
    std::vector<uint8_t> flags(0x60, 0);
    // Opens worlds 0, 1, 3 and 5 by one flag each, at levels 0, 3, 1 and 7 of the eight. One
    // nonzero byte in any of those places must be enough. World 2 stays closed, which is what the
    // skip from tab 4 to tab 8 depends on.
    for (int w : {0, 1, 3, 5}) flags[kFirstLevel[w] + (w * 3) % 8] = uint8_t(1 + w);
    flags[kFirstLevel[6] + 8] = 1;  // beyond the seventh world's eight bytes
    s.mem.push_back({0x000222, flags});
    put8(s, 0x1117, c.tab);
    put16(s, 0x0218, c.world_index);
    put8(s, 0x1112, c.cursor);
    // This and the next writes are markers: step 7, then 9, 9 and $EE. They show afterwards
    // whether a byte was cleared or left alone.
    put8(s, 0x1118, 7);
    put8(s, 0x110B, 9);
    put8(s, 0x1123, 9);
    put8(s, 0x111A, 0xEE);
    put16(s, 0x0037, c.pressed);
    const Outcome o = h().RunNative(world_map_tab_inputs_M1X1, s);
    EXPECT_EQ(o.wram[0x1117], c.tab_after) << c.what;
    EXPECT_EQ(o.wram[0x0218], c.world_after) << c.what;
    EXPECT_EQ(o.wram[0x021A], c.level_after) << c.what;
    EXPECT_EQ(o.wram[0x1118], c.step_after) << c.what;
    EXPECT_EQ(sounds(o), c.sounds) << c.what;
    // Inferred from the world index changing. Choosing the world already selected therefore counts
    // as no selection, and the cursor and both 9s must remain.
    const bool selected = c.world_after != c.world_index;
    EXPECT_EQ(o.wram[0x1112], selected ? 0 : c.cursor) << c.what;
    EXPECT_EQ(o.wram[0x110B], selected ? 0 : 9) << c.what;
    EXPECT_EQ(o.wram[0x1123], selected ? 0 : 9) << c.what;
    const bool down = c.tab_after == 0;
    // The value comes from a ROM table with eight entries per tab, indexed by tab and cursor: tab
    // 8 with cursor 5 gives (6 x 4) | 5 = 29. Where the row is not left, the marker must stay.
    EXPECT_EQ(o.wram[0x111A], down ? rom17(h(), uint16_t(0xE4FB + (((c.tab - 2) * 4) | c.cursor))) : 0xEE) << c.what;
  }
}

// World 1's slots: every slot enterable but those listed.
StartState slot_state(uint8_t cursor, uint16_t pressed, uint16_t held, std::vector<int> empty = {}) {
  StartState s = base();
  put16(s, 0x0218, 2);
  put8(s, 0x1112, cursor);
  // The low nibble decides whether a slot can be entered. $21 has one; $30, written for the listed
  // slots, has none and counts as empty.
  std::vector<uint8_t> list(0x40, 0x21);
  for (int e : empty) list[e] = 0x30;
  s.mem.push_back({kSlotList[1], list});
  put16(s, 0x0037, pressed);
  put16(s, 0x0035, held);
  put16(s, 0x1109, 0x1111);
  return s;
}

TEST_F(Bank17, SlotCursorMovesWithKeyRepeat) {
  // Right held from slot 0: a move on the press, 14 calls without, then one
  // a call; the move from 5 to 6 is left to the later routine.
  StartState s = slot_state(0, kRight, kRight);
  std::vector<int> cursor;
  // The press and the calls up to 15 give slot 1. Calls 16 to 19 then move to 2, 3, 4 and 5, and
  // call 20 leaves the cursor at 5 but still plays the sound, because the step was passed on as a
  // pending move.
  for (int frame = 1; frame <= 20; frame++) {
    const Outcome o = h().RunNative(CODE_17E00F_M1X1, s);
    cursor.push_back(o.wram[0x1112]);
    EXPECT_EQ(sounds(o), frame == 1 || frame >= 16 ? std::vector<uint8_t>{0x5C} : std::vector<uint8_t>{}) << frame;
    if (frame == 20) {
      EXPECT_EQ(o.wram[0x111B], 0x01) << "the pending move";
      EXPECT_EQ(o.wram[0x111C], 0x01) << "the repeat timer restarts from the held bits";
    }
    carry(s, o, {0x1112, 0x111C});
    // A pressed bit lasts for one call, while the held word stays set. From here on any movement
    // has to come from the repeat timer.
    put16(s, 0x0037, 0);
  }
  std::vector<int> want = {1};
  for (int k = 2; k <= 15; k++) want.push_back(1);
  for (int v : {2, 3, 4, 5, 5}) want.push_back(v);
  EXPECT_EQ(cursor, want);
}

TEST_F(Bank17, SlotCursorInputAndLevelChoice) {
  struct Case {
    const char* what;
    uint8_t cursor;
    uint16_t pressed, held;
    std::vector<int> empty;
    // Expected cursor, step counter, pending direction bits at $111B and tab. A pending bit marks
    // a move that the slots could not make themselves: 1 is right, 2 is left and 4 is down.
    uint8_t cursor_after, step_after, pending_after, tab_after;
    uint16_t point_after;
    std::vector<uint8_t> sounds;
    uint8_t level_after, confirm_after;
  } cases[] = {
      {"confirm on slot 10", 10, kA, kA, {}, 10, 0x18, 0, 0, 0x1111, {}, 0xEE, 0xEE},
      {"start on slot 11", 11, kStart, kStart, {}, 11, 0x28, 0, 0, 0x1111, {}, 0xEE, 0xEE},
      {"a level chosen", 4, kA, kA, {}, 4, 0, 0, 0, 0x1111, {0x5D}, 14, 0x80},
      {"nothing to enter, and the press moves on", 6, kB | kRight, kB | kRight, {}, 7, 0, 0, 0, 0x1111, {0x5C}, 0xEE, 0},
      {"left from slot 0", 0, kLeft, kLeft, {}, 0, 0, 0x02, 0, 0x1111, {0x5C}, 0xEE, 0},
      {"right from slot 11", 11, kRight, kRight, {}, 11, 0, 0x01, 0, 0x1111, {0x5C}, 0xEE, 0},
      {"right over an empty slot", 1, kRight, kRight, {2}, 3, 0, 0, 0, kPoint[3], {0x5C}, 0xEE, 0},
      {"up into the tab row", 2, kUp, kUp, {}, 2, 0, 0, 4, 0x1111, {0x5C}, 0xEE, 0},
      {"down off the slots", 9, kDown, kDown, {}, 9, 0, 0x04, 0, 0x1111, {0x5C, 0x42}, 0xEE, 0},
      {"down onto an empty slot", 1, kDown, kDown, {5}, 1, 0, 0x04, 0, 0x1111, {0x5C, 0x42}, 0xEE, 0},
      {"down", 1, kDown, kDown, {}, 5, 0, 0, 0, 0x1111, {0x5C}, 0xEE, 0},
      {"L holds the cursor", 1, kL | kRight, kL | kRight, {}, 1, 0, 0, 0, 0x1111, {}, 0xEE, 0},
  };
  for (const Case& c : cases) {
    StartState s = slot_state(c.cursor, c.pressed, c.held, c.empty);
    // The world's level bytes for its slots. $83 on slot 4 is level 3 with bit 7 ignored, so the
    // chosen level is 12 + 3 - 1 = 14. $FF on slot 6 means there is nothing to enter, and the
    // direction pressed along with the button is handled instead.
    std::vector<uint8_t> levels(12, 0);
    levels[4] = 0x83;
    levels[6] = 0xFF;
    s.mem.push_back({0x00030F + 12, levels});
    // Both markers tell an untouched byte from a cleared one: $0979 is expected to keep $EE where
    // slots 10 and 11 confirm, but to be 0 after an ordinary move.
    put8(s, 0x021A, 0xEE);
    put8(s, 0x0979, 0xEE);
    put8(s, 0x118E, 4);
    const Outcome o = h().RunNative(CODE_17E00F_M1X1, s);
    EXPECT_EQ(o.wram[0x1112], c.cursor_after) << c.what;
    EXPECT_EQ(o.wram[0x1118], c.step_after) << c.what;
    EXPECT_EQ(o.wram[0x111B], c.pending_after) << c.what;
    EXPECT_EQ(o.wram[0x1117], c.tab_after) << c.what;
    EXPECT_EQ(wram16(o, 0x1109), c.point_after) << c.what;
    EXPECT_EQ(sounds(o), c.sounds) << c.what;
    EXPECT_EQ(o.wram[0x021A], c.level_after) << c.what;
    EXPECT_EQ(o.wram[0x0979], c.confirm_after) << c.what;
    EXPECT_EQ(o.wram[0x118E], 0) << c.what << ": the sequence starts over";
    // Timer 2 and frame 0, the same start that the sparkle test plays from.
    if (c.level_after != 0xEE) { EXPECT_EQ(o.wram[0x1113] | (o.wram[0x1114] << 8), 0x0002) << "the sparkle starts"; }
    // Moving up from slot 2 lands on tab 4 and uses the same table as moving down, at index (2 x
    // 4) | 2 = 10, with the low two bits of the value inverted.
    if (c.tab_after) { EXPECT_EQ(o.wram[0x111A], rom17(h(), 0xE4FB + ((2 * 4) | 2)) ^ 3) << c.what; }
  }
  // Select held: the button sequence, one step a press.
  struct Seq {
    // The step counts by two. A matching press advances it, a wrong button sends it back to 0 with
    // request $90, and no press or a direction leaves it alone. Completing step 8 also moves the
    // state from 5 to 6 and makes the request $95.
    uint8_t step;
    uint16_t pressed;
    uint8_t step_after, state_after, request_after;
  } seqs[] = {{0, kA, 2, 5, 0},        {2, kB, 4, 5, 0},  {2, kA, 0, 5, 0x90}, {4, 0, 4, 5, 0},
              {4, kRight, 4, 5, 0},    {8, kA, 10, 6, 0x95}, {10, kA, 0, 5, 0x90}};
  for (const Seq& q : seqs) {
    StartState s = slot_state(1, q.pressed, q.pressed);
    // Marks Select as held, which sends the routine into the sequence and past the cursor code.
    // The cursor must stay at 1 even in the row that presses Right.
    put8(s, 0x093D, 0x20);
    put8(s, 0x118E, q.step);
    put16(s, 0x114E, 0x0005);
    const Outcome o = h().RunNative(CODE_17E00F_M1X1, s);
    EXPECT_EQ(o.wram[0x118E], q.step_after) << int(q.step) << " " << q.pressed;
    EXPECT_EQ(wram16(o, 0x114E), q.state_after) << int(q.step);
    EXPECT_EQ(o.wram[0x0053], q.request_after) << int(q.step);
    EXPECT_EQ(o.wram[0x1112], 1) << "no cursor handling";
  }
}


// ---- panel painter and block uploads ----

uint16_t rom17w(Harness& h, uint16_t addr) { return uint16_t(rom17(h, addr) | (rom17(h, uint16_t(addr + 1)) << 8)); }

// The panel page as the painter's steps lay it out, from the ROM tables.
std::vector<uint16_t> painted(Harness& h, uint16_t variant, uint16_t page_select) {
  // Builds the expected page of 14 rows by 32 words, starting from the blank tile. The order of
  // the writes matters: frame lines go over the background, and the boxes and labels over those,
  // so moving a step changes the result.
  std::vector<uint16_t> p(14 * 32, 0x21BF);
  auto at = [&](int r, int c) -> uint16_t& { return p[32 * r + c]; };
  // Attribute bits chosen by bit 0 of the variant. They are ORed into the background and frame
  // words but not into the picture and label words, which carry their own.
  const uint16_t m = rom17w(h, uint16_t(0xE83D + (variant & 1) * 2));
  for (int c = 4; c <= 21; c++) at(1, c) = rom17w(h, uint16_t(0xE819 + 2 * (c - 4)));
  for (int c = 0; c < 32; c++) {
    for (int r = 3; r <= 11; r++) at(r, c) = rom17w(h, uint16_t(0xDDA3 + 2 * c)) | m;
    at(12, c) = rom17w(h, uint16_t(0xDDE3 + 2 * c)) | m;
  }
  at(2, 2) = 0xA199 | m;
  at(2, 29) = 0xA199 | m | 0x4000;
  for (int c = 3; c <= 28; c++) at(2, c) = 0x218F | m;
  // The table holds a byte offset within the row, so half of it is the column. Nine cells from
  // there replace part of the line drawn just before, and so this has to come after it.
  const int b = rom17w(h, uint16_t(0xE841 + (variant & 15) * 2));
  for (int c = b / 2; c < b / 2 + 9; c++) at(2, c) = 0x218E | m;
  for (int r = 0; r < 8; r++)
    for (int i = 0; i < 7; i++) at(3 + r, 10 + i) = uint16_t(0x3909 + i + 16 * r);
  // Overrides the last cell of the 8 by 7 block above, at row 3 + 7 and column 10 + 6. Instead of
  // $397F it is the block's top right tile, $390F, flipped vertically by $8000.
  at(10, 16) = 0xB90F;
  // Top and bottom edges of the two boxes on the left and of the pair on the right, 14 columns
  // further on. A bottom edge with the top's tile adds $8000, the vertical flip.
  for (int c = 4; c <= 8; c++) {
    at(3, c) = at(7, c) = at(7, c + 14) = 0x2135 | m;
    at(6, c) = at(10, c) = at(10, c + 14) = 0x2135 | m | 0x8000;
    at(3, c + 14) = 0x2145 | m;
    at(6, c + 14) = 0x2155 | m;
  }
  at(3, 23) = 0x2148 | m;
  at(6, 23) = 0x2156 | m;
  for (auto [r, c] : {std::pair{4, 3}, {5, 3}, {8, 3}, {9, 3}, {8, 17}}) at(r, c) = 0x2137 | m;
  for (auto [r, c] : {std::pair{5, 9}, {9, 9}, {8, 23}, {9, 23}}) at(r, c) = 0x2137 | m | 0x4000;
  at(4, 9) = at(8, 9) = 0x6136 | m;
  // $C000 inverts both flip bits, so the corner tile that is mirrored horizontally becomes one
  // mirrored vertically: $6136 turns into $A136 before the palette bits.
  at(9, 17) = (0x6136 | m) ^ 0xC000;
  at(4, 17) = 0x2146 | m;
  at(5, 17) = 0xA147 | m;
  at(4, 23) = at(5, 23) = 0x2157 | m;
  at(3, 17) = 0x2148 | m | 0x4000;
  at(6, 17) = 0x2148 | m | 0xC000;
  // Three labels of five cells and two rows. The lower half of a character is its tile number with
  // bit 4 set, so $3960 stands above $3970.
  for (int i = 0; i < 5; i++) {
    at(4, 4 + i) = uint16_t(0x3960 + i);
    at(5, 4 + i) = uint16_t((0x3960 + i) | 0x10);
    at(8, 18 + i) = uint16_t(0x3140 + i);
    at(9, 18 + i) = uint16_t((0x3140 + i) | 0x10);
    at(8, 4 + i) = uint16_t(0x2D00 + i);
    at(9, 4 + i) = uint16_t((0x2D00 + i) | 0x10);
  }
  // The small frame at rows 5-9, columns 24-28 uses one corner tile in four orientations: $4000
  // mirrors it horizontally, $8000 vertically and $C000 both ways.
  at(5, 24) = 0x399F;
  at(9, 24) = 0xB99F;
  at(5, 28) = 0x799F;
  at(9, 28) = 0xF99F;
  for (int c = 25; c <= 27; c++) {
    at(5, c) = 0x398F;
    at(9, c) = 0xB98F;
  }
  for (int r = 6; r <= 8; r++) {
    at(r, 24) = 0x3998;
    at(r, 28) = 0x7998;
  }
  // The 3 by 3 picture inside the frame exists twice, $80 tiles apart. Bit 0 of the page selection
  // takes the second copy, whose first word is $2CE3 instead of $2C63.
  const uint16_t sv = page_select & 1 ? 0x80 : 0;
  for (int i = 0; i < 3; i++) {
    at(6, 25 + i) = uint16_t((0x2C63 | sv) + i);
    at(7, 25 + i) = uint16_t((0x2C66 | sv) + i);
    at(8, 25 + i) = uint16_t((0x2C69 | sv) + i);
  }
  // A pointer into bank $17, chosen by the variant's low byte. The five words there are the upper
  // half of the label, and the lower half is derived from them.
  const uint16_t label = rom17w(h, uint16_t(0xE859 + (variant & 0xFF) * 2));
  for (int i = 0; i < 5; i++) {
    at(4, 18 + i) = rom17w(h, uint16_t(label + 2 * i));
    at(5, 18 + i) = at(4, 18 + i) | 0x10;
  }
  return p;
}

TEST_F(Bank17, PanelPainterPaintsOnePageAndClearsTheOther) {
  for (const uint16_t variant : {0, 1})
    for (const uint16_t select : {0, 1, 2, 3}) {
      StartState s = base();
      put16(s, 0x112D, variant);
      // Written as a word, so $1107 is cleared along with it. Selections 2 and 3 must paint the
      // same pages as 0 and 1.
      put16(s, 0x1106, select);
      s.mem.push_back({0x000A06, std::vector<uint8_t>(0x700, 0x77)});
      const Outcome o = h().RunNative(CODE_17E85D_M1X1, s);
      const int page = select & 1;
      const std::vector<uint16_t> want = painted(h(), variant, select);
      for (int r = 0; r < 14; r++)
        for (int c = 0; c < 32; c++) {
          // A fatal check stops at the first wrong cell; otherwise one shifted row would report
          // dozens of failures.
          ASSERT_EQ(cell(o, page, r, c), want[32 * r + c]) << "variant " << variant << " select " << select << " (" << r << ", " << c << ")";
          ASSERT_EQ(cell(o, 1 - page, r, c), 0x21BF);
        }
      EXPECT_EQ(wram16(o, 0x00), rom17w(h(), uint16_t(0xE859 + 2 * variant))) << "the label pointer";
      const uint16_t sv = select & 1 ? 0x80 : 0;
      // Values the painter leaves in direct page. Each is the start of one picture row plus 3,
      // which is where that row's counter ends after three tiles.
      EXPECT_EQ(wram16(o, 0x10), 0x2C66 | sv);
      EXPECT_EQ(wram16(o, 0x12), 0x2C69 | sv);
      EXPECT_EQ(wram16(o, 0x14), 0x2C6C | sv);
      EXPECT_EQ(wram16(o, 0x0E), page ? 0x380 : 0);
      EXPECT_EQ(o.cpu.mf & o.cpu.xf, 1);
    }
}

TEST_F(Bank17, EntryBlocksAndPageUploads) {
  struct Upload {
    RecompBody body;
    uint8_t p, kind;
    uint16_t vram, count, page_table;
    bool other;  // the other entry of the table
    // Bytes skipped at the start of the page. $C0 is three rows of $40 bytes, which matches a VRAM
    // address three rows of 32 words on, $1C20 + $60 = $1C80. The $200 bytes uploaded from there
    // are eight rows.
    uint16_t plus;
  } uploads[] = {
      {CODE_17E61E_M1X1, 0x30, 2, 0x1C80, 0x0200, 0xCC8F, false, 0xC0}, {CODE_17E61E_M0X1, 0x10, 2, 0x1C80, 0x0200, 0xCC8F, false, 0xC0},
      {CODE_17E642_M1X1, 0x30, 3, 0x1C80, 0x0200, 0xCC8F, false, 0xC0}, {CODE_17E642_M0X1, 0x10, 3, 0x1C80, 0x0200, 0xCC8F, false, 0xC0},
      {CODE_17EB1F_M1X1, 0x30, 2, 0x1E20, 0x0380, 0xEB1B, false, 0},    {CODE_17EC6D_M1X1, 0x30, 2, 0x1C20, 0x0380, 0xEB1B, true, 0},
      {CODE_17CC6F_M1X1, 0x30, 2, 0x1E20, 0x0380, 0xCC8F, false, 0},
  };
  for (const Upload& u : uploads)
    for (const uint16_t select : {0, 1, 2, 0x0101}) {
      StartState s = base(u.p);
      s.kind = u.kind;
      s.caller = u.kind == 3 ? 0x00F000 : 0x17FF00;
      put16(s, 0x1106, select);
      // Fills $00 and $01. The word at $01 must end up 0 while $00 keeps $5A, so the bank is
      // written as a word from $01 on and does not touch the byte before it.
      put16(s, 0x00, 0x5A5A);
      const Outcome o = h().RunNative(u.body, s);
      ASSERT_EQ(records(o), 1);
      // Bit 0 of the selection picks the table entry, and `other` swaps the two. $0101 shows that
      // the byte at $1107 has no effect.
      const int i = (select & 1) ^ (u.other ? 1 : 0);
      const Record r = record(o, 0);
      EXPECT_EQ(r.src, uint16_t(rom17w(h(), uint16_t(u.page_table + 2 * i)) + u.plus)) << std::hex << select;
      EXPECT_EQ(r.vram, u.vram);
      EXPECT_EQ(r.count, u.count);
      EXPECT_EQ(r.bank, 0);
      EXPECT_EQ(wram16(o, 0x01), 0) << "the source bank word";
      EXPECT_EQ(o.wram[0x00], 0x5A);
      EXPECT_EQ(o.cpu.mf & o.cpu.xf, 1);
    }
  // The selected entry's template block (the other pattern for 3 and 7,
  // and for no other value), into the page the byte toggle leaves free.
  for (const uint8_t index : {0, 3, 7, 11, 0x13}) {
    for (const uint8_t toggle : {0, 1}) {
      StartState s = base();
      put16(s, 0x0218, 10);
      put8(s, 0x1106, toggle);
      put8(s, 0x1112, index);
      const Outcome o = h().RunNative(CODE_17E5D2_M1X1, s);
      const uint16_t at = uint16_t(rom17w(h(), uint16_t(0xDCEF + 2 * index)) + (toggle ? 0 : 0x380));
      // $13 shares its low nibble with 3 and lies past the twelve entries, so its block is not
      // compared. Its stored index and its upload are still checked below.
      if (index < 12) { EXPECT_EQ(block3(o, at), pattern(index == 3 || index == 7, kWorldAttr[5])) << int(index); }
      EXPECT_EQ(o.wram[0x110B], index);
      ASSERT_EQ(records(o), 1);
      EXPECT_EQ(record(o, 0).vram, 0x1C80);
    }
  }
  // A level's picture block: tiles t .. t + 8 in palette 5.
  for (const uint8_t toggle : {0, 1}) {
    StartState s = base();
    put16(s, 0x0218, 6);
    // Level 45 in world 3, whose first level is 36, is number 9 within the world. That number
    // picks word 9 of the tile table, at byte 18, selects buffer slot 9 and is left at $10.
    put16(s, 0x021A, 36 + 9);
    put8(s, 0x1106, toggle);
    const Outcome o = h().RunNative(CODE_17B645_M1X1, s);
    const uint16_t t = 0x1400 | rom17w(h(), 0xDC27 + 18);
    std::vector<uint16_t> want;
    for (int k = 0; k < 9; k++) want.push_back(uint16_t(t + k));
    EXPECT_EQ(block3(o, uint16_t(kIconAddr[9] + (toggle ? 0 : 0x380))), want);
    EXPECT_EQ(wram16(o, 0x10), 9);
    ASSERT_EQ(records(o), 1);
    EXPECT_EQ(record(o, 0).vram, 0x1C80);
    EXPECT_EQ(o.cpu.mf & o.cpu.xf, 1);
  }
}


// ---- selection routines, the emblem and the slot picture ----

TEST_F(Bank17, DirectionRequestsAndTheMirroredEntry) {
  struct Case {
    const char* what;
    // Request bits are 1 right, 2 left, 4 down and 8 up. Up and down move the y target $10 away
    // from the point's y of $50, to $40 or $60, and down wins over right. Left and right instead
    // choose another entry and jump the point to it, and both search upwards from entry 9 when it
    // is empty.
    uint8_t request, b1108, b110b, cursor;
    std::vector<int> empty;
    uint8_t cursor_after, b110b_after, target_y_after;
    uint16_t point_after;
  } cases[] = {
      {"down before right", 0x05, 0, 4, 2, {}, 2, 4, 0x60, 0x5020},
      {"up", 0x08, 0, 4, 2, {}, 2, 4, 0x40, 0x5020},
      {"up and down: the step byte behind the table", 0x0C, 0, 4, 2, {}, 2, 4, uint8_t(0x50 + 0xAD), 0x5020},
      {"right: the mirrored entry", 0x01, 0, 4, 2, {}, 9, 4, 0, kPoint[9]},
      {"left: on past empty entries", 0x02, 0, 4, 2, {9, 10}, 11, 4, 0, kPoint[11]},
      {"and beyond the twelve", 0x02, 0, 4, 2, {9, 10, 11}, 12, 4, 0, kPoint[12]},
      {"the last painted block mirrored instead", 0x01, 1, 4, 2, {}, 2, 7, 0, kPoint[7]},
      {"no direction", 0xF0, 0, 4, 2, {}, 2, 4, 0, 0x5020},
  };
  for (const Case& c : cases) {
    StartState s = slot_state(c.cursor, 0, 0, c.empty);
    put16(s, 0x1109, 0x5020);
    put8(s, 0x111B, c.request);
    put8(s, 0x1108, c.b1108);
    put8(s, 0x110B, c.b110b);
    const Outcome o = h().RunNative(CODE_17E6C5_M1X1, s);
    EXPECT_EQ(o.wram[0x111B], 0) << c.what;
    EXPECT_EQ(o.wram[0x1112], c.cursor_after) << c.what;
    EXPECT_EQ(o.wram[0x110B], c.b110b_after) << c.what;
    EXPECT_EQ(o.wram[0x110D], c.target_y_after) << c.what;
    EXPECT_EQ(wram16(o, 0x1109), c.point_after) << c.what;
  }
  // An entry by its number: the first with that low nibble, else 0.
  struct Find {
    // The whole number is compared with the low nibble of the twelve list bytes. $13 therefore
    // matches nothing, though a byte $13 is in the list, and 5 is not found because its byte is
    // the thirteenth. A result of 0 can mean either the first entry, as for number 1, or no match.
    uint8_t number;
    uint8_t found;
  } finds[] = {{0x03, 3}, {0x05, 0}, {0x01, 0}, {0x0E, 11}, {0x13, 0}};
  for (const Find& f : finds)
    for (const uint8_t p : {0x10, 0x30}) {
      StartState s = base(p);
      put16(s, 0x0218, 2);
      std::vector<uint8_t> list = {0x21, 0x42, 0x12, 0x13, 0x23, 0x16, 0x17, 0x88, 0x99, 0x1A, 0x1B, 0x7E, 0x05};
      s.mem.push_back({kSlotList[1], list});
      put8(s, 0x00, f.number);
      put8(s, 0x0B, kSlotList[1] >> 8);  // what the 8-bit form leaves there
      const Outcome o = h().RunNative(p == 0x10 ? CODE_17E7FB_M0X1 : CODE_17E7FB_M1X1, s);
      EXPECT_EQ(o.cpu.y, f.found) << int(f.number);
      EXPECT_EQ(o.cpu.mf, 0) << "16-bit A on return";
    }
}

TEST_F(Bank17, EmblemAndSlotPicturePalettes) {
  // The emblem: the number from $1119, else the selected entry's level byte.
  struct Emblem {
    // Its low byte is the number if not zero. In the $0100 row the low byte is 0, so the level
    // byte of the selected entry decides in spite of the high byte.
    uint16_t b1119;
    uint8_t level_byte;  // $030F + world base + entry
    uint8_t flag_of;     // the level (1-based within the world) whose flag bit 7 is set, 0 none
    uint16_t tile;
  } emblems[] = {{3, 0x05, 0, 0}, {0, 0x85, 0, 0}, {0, 0x05, 5, 0x35E0}, {3, 0x05, 3, 0x35E0}, {0x0100, 0x02, 0, 0}};
  for (const Emblem& e : emblems) {
    StartState s = base();
    put16(s, 0x0218, 4);
    put16(s, 0x1109, 0x1408);
    put16(s, 0x6092, 0x0010);
    put16(s, 0x1119, e.b1119);
    put16(s, 0x1112, 6);
    put8(s, 0x030F + 24 + 6, e.level_byte);
    if (e.flag_of) put8(s, 0x0222 + 24 + e.flag_of - 1, 0x80);
    const Outcome o = h().RunNative(CODE_17E533_M1X1, s);
    const int number = (e.b1119 & 0xFF) ? (e.b1119 & 0xFF) : (e.level_byte & 0x7F);
    const uint16_t w = rom17w(h(), uint16_t(rom17w(h(), 0xDC43 + 4) + ((number - 1) & 15) * 2));
    // Turns a tilemap attribute into a sprite one. Halving moves the palette field from bits 10-12
    // to 9-11, and subtracting $600 lowers it by three palettes. The flag word $1400 gives $0A00 -
    // $0600 = $0400, and with $31E0 that is the $35E0 expected for flagged levels.
    const uint16_t t = e.tile ? e.tile : uint16_t(((w >> 1) - 0x600) | 0x31E0);
    EXPECT_EQ(entry(o, 0x10, 0), (std::vector<uint16_t>{0xFFF8, 0xFFFE, t, 0x4002})) << number;
    EXPECT_EQ(entry(o, 0x10, 3), (std::vector<uint16_t>{0x0008, 0x000E, uint16_t(t + 6), 0x4002})) << number;
    EXPECT_EQ(sram16(o, 0x6092), 0x0030);
  }
  // The slot picture: fixed tiles while $1121 is set, else the level's word.
  struct Picture {
    int slot;
    uint8_t score, flags, b1121, level_byte, flag_of;
    // A zero means that the tile is worked out from the level's ROM word. While $1121 is set, the
    // two fixed tiles follow the panel palette rule, with $33E0 where the panel would take $1000.
    uint16_t tile;
  } pictures[] = {
      {1, 29, 0x01, 1, 0x02, 0, 0x33E0}, {1, 30, 0x01, 1, 0x02, 0, 0x31E0}, {8, 0, 0x01, 1, 0x02, 0, 0x31E0},
      {8, 3, 0x01, 1, 0x02, 0, 0x33E0},  {1, 29, 0x00, 1, 0x02, 0, 0x31E0}, {1, 29, 0x01, 0, 0x04, 4, 0x35E0},
      {1, 29, 0x01, 0, 0x04, 0, 0},      {2, 50, 0x00, 0, 0x80, 0, 0},
  };
  for (const Picture& c : pictures) {
    StartState s = panel_state(c.slot, c.score, c.flags, 0);
    put16(s, 0x6092, 0x0008);
    put8(s, 0x1121, c.b1121);
    put8(s, 0x030F + 24 + c.slot, c.level_byte);
    if (c.flag_of) put8(s, 0x0222 + 24 + c.flag_of - 1, 0x81);
    const Outcome o = h().RunNative(CODE_17D780_M1X1, s);
    // The subtraction comes before the mask here, so level byte $80 gives number $7F and reads a
    // word far beyond a world's own levels. The emblem test above masks first.
    const int number = (c.level_byte - 1) & 0x7F;
    const uint16_t w = rom17w(h(), uint16_t(rom17w(h(), 0xDC43 + 4) + 2 * number));
    const uint16_t t = c.tile ? c.tile : uint16_t(((w >> 1) - 0x600) | 0x31E0);
    // Placed 16 left of and 22 above the slot's point: slot 1 at $2840 gives x $30, y $12.
    const uint16_t x = uint16_t((kPoint[c.slot] & 0xFF) - 16), y = uint16_t((kPoint[c.slot] >> 8) - 22);
    EXPECT_EQ(entry(o, 8, 0), (std::vector<uint16_t>{x, y, t, 0x4002})) << "slot " << c.slot << " score " << int(c.score);
    EXPECT_EQ(entry(o, 8, 1), (std::vector<uint16_t>{uint16_t(x + 16), y, uint16_t(t + 2), 0x4002}));
    EXPECT_EQ(entry(o, 8, 2), (std::vector<uint16_t>{x, uint16_t(y + 16), uint16_t(t + 4), 0x4002}));
    // Direct page $10 ends differently on the two paths: the level number remains when the fixed
    // tiles are used, and the flag lookup replaces it with $1400 or 0 otherwise.
    EXPECT_EQ(wram16(o, 0x10), c.b1121 ? number : (c.flag_of ? 0x1400 : 0));
    EXPECT_EQ(sram16(o, 0x6092), 0x0028);
  }
  // The flag lookup at every width: X and the widths kept.
  for (const uint8_t p : {0x30, 0x10, 0x00}) {
    for (const bool flagged : {false, true}) {
      StartState s = base(p);
      put16(s, 0x0218, 4);
      // $10 is both input and output: the level's number within the world goes in, and $1400 or 0
      // comes out. The unflagged case uses $7F to show that bit 7 alone counts.
      put16(s, 0x10, 5);
      put8(s, 0x0222 + 24 + 5, flagged ? 0x80 : 0x7F);
      s.x = 0x34;
      RecompBody body = p == 0x30 ? CODE_17D6A2_M1X1 : p == 0x10 ? CODE_17D6A2_M0X1 : CODE_17D6A2_M0X0;
      const Outcome o = h().RunNative(body, s);
      EXPECT_EQ(wram16(o, 0x10), flagged ? 0x1400 : 0);
      EXPECT_EQ(o.cpu.x, 0x34);
      // Rebuilds the M and X bits in their places in the status byte, so one comparison covers
      // both widths.
      EXPECT_EQ((o.cpu.mf << 5) | (o.cpu.xf << 4), p);
    }
  }
}

TEST_F(Bank17, IconRedrawAndTheIconStep) {
  for (const uint8_t toggle : {0, 1}) {
    for (const bool flagged : {false, true}) {
      StartState s = panel_state(4, 0, flagged ? 0x80 : 0, toggle);
      // $83 is level 3, number 2 counted from 0. The flag of that level and not the flag of slot 4
      // must decide the palette, although both are set in the flagged case.
      put8(s, 0x030F + 24 + 4, 0x83);  // level 2 of the world
      if (flagged) put8(s, 0x0222 + 24 + 2, 0x80);
      put8(s, 0x1118, 3);
      put8(s, 0x1120, 9);
      const Outcome o = h().RunNative(bank_17_D692_M1X1, s);
      const uint16_t list = rom17w(h(), 0xDC43 + 4);
      // The three offsets of 4 mean different things: in the world table it is world 2 doubled,
      // and in the level list and the tile table it is level number 2 doubled. With toggle 0 the
      // tiles come from the copy $80 further on.
      const uint16_t t = uint16_t((flagged ? 0x1400 : rom17w(h(), uint16_t(list + 4))) | rom17w(h(), 0xDC27 + 4) |
                                  (toggle ? 0 : 0x80));
      std::vector<uint16_t> want;
      for (int k = 0; k < 9; k++) want.push_back(uint16_t(t + k));
      EXPECT_EQ(block3(o, uint16_t(kIconAddr[4] + (toggle ? 0 : 0x380))), want) << int(toggle) << flagged;
      EXPECT_EQ(record(o, 0).vram, 0x1C20);
      EXPECT_EQ(o.wram[0x1118], 4);
      EXPECT_EQ(o.wram[0x1120], 0);
      EXPECT_EQ(o.wram[0x3F], 0x80);
      EXPECT_EQ(o.wram[0x3D], 0x00);
    }
  }
  // The nine words at 8-bit A: bytes (at the same offsets) and 8-bit sums;
  // at 16 bits by JSL.
  for (const uint8_t p : {0x30, 0x10}) {
    StartState s = base(p);
    s.kind = 3;
    s.caller = 0x00F000;
    // The start value is chosen to carry out of the low byte. The fifth tile is $00 with 8-bit
    // sums but $1300 with 16-bit ones.
    put16(s, 0x00, 0x12FC);
    put16(s, 0x0A, 0x0B00);
    put16(s, 0x0C, 0x0B40);
    put16(s, 0x0E, 0x0B80);
    const Outcome o = h().RunNative(p == 0x30 ? CODE_17DC23_M1X1 : CODE_17DC23_M0X1, s);
    for (int r = 0; r < 3; r++)
      for (int k = 0; k < 3; k++) {
        const uint32_t a = 0x0B00 + 0x40 * r + 2 * k;
        if (p == 0x30)
          EXPECT_EQ(o.wram[a], uint8_t(0xFC + k + 3 * r));
        else
          EXPECT_EQ(wram16(o, a), uint16_t(0x12FC + k + 3 * r));
      }
    // Y is the byte offset of the column, so three columns of two bytes leave it at 6.
    EXPECT_EQ(o.cpu.y, 6);
  }
  // The step with the sound: the icon, sound $36 and the picture.
  StartState s = panel_state(3, 10, 1, 1);
  // $1120 is set, yet slot 3 is still expected with the other pattern, so this step draws like the
  // first slot routine of the icon test, not like the one that reads a word.
  put8(s, 0x1120, 5);
  put8(s, 0x1118, 1);
  put8(s, 0x1121, 1);
  const Outcome o = h().RunNative(bank_17_D606_M1X1, s);
  EXPECT_EQ(o.wram[0x1118], 2);
  EXPECT_EQ(block3(o, kIconAddr[3]), pattern(1, kWorldAttr[2]));
  EXPECT_EQ(sounds(o), std::vector<uint8_t>{0x36});
  // $1121 was set, the score of 10 is below 30 and the flag is 1, which is the $33E0 case of the
  // slot picture.
  EXPECT_EQ(entry(o, 0, 0)[2], 0x33E0);
}

// ---- choice panel states ----

TEST_F(Bank17, ChoicePanelStates) {
  struct Case {
    const char* what;
    RecompBody body;
    uint8_t state, step, index;
    // Target points show the layout: eight entries in two rows of four, x from $20 in steps of $20
    // and y $30 or $50. Entry 2 is $3060 and entry 7 is $5080. A nonzero target means a slide is
    // running, and input is then ignored.
    uint16_t pressed, target;
    uint8_t state_after, step_after, index_after;
    uint16_t target_after, point_after;
    std::vector<uint8_t> sounds;
    // Staged counts sprites, at eight bytes each in the index at $6092. The rows expecting 4 end
    // in states 11 to 13, the others in states outside that range.
    int records, staged;
  } cases[] = {
      {"first upload", bank_17_F0CC_M1X1, 3, 5, 0, 0, 0, 4, 0, 0, 0, 0x3333, {}, 1, 0},
      {"first upload from state 10 draws", bank_17_F0CC_M1X1, 10, 5, 0, 0, 0, 11, 0, 0, 0, 0x3333, {}, 1, 4},
      {"second upload", bank_17_F0D1_M1X1, 12, 0, 0, 0, 0, 13, 0, 0, 0, 0x3333, {}, 1, 4},
      {"fill running below state 11", bank_17_F0E1_M1X1, 5, 0, 0, 0, 0, 5, 0, 0, 0, 0x3333, {}, 0, 0},
      {"fill running from state 11", bank_17_F0E1_M1X1, 11, 0, 0, 0, 0, 11, 0, 0, 0, 0x3333, {}, 0, 4},
      {"the reset", bank_17_F118_M1X1, 6, 4, 3, 0, 0, 7, 0, 7, 0, 0x3333, {}, 0, 0},
      {"right wraps to 0 and jumps", bank_17_F142_M1X1, 8, 0, 7, kRight, 0, 8, 0, 0, 0x3020, 0x3020, {0x5C}, 0, 0},
      {"left wraps to 7", bank_17_F142_M1X1, 8, 0, 0, kLeft, 0, 8, 0, 7, 0x5080, 0x5080, {0x5C}, 0, 0},
      {"right slides", bank_17_F142_M1X1, 8, 0, 1, kRight, 0, 8, 0, 2, 0x3060, 0x3333, {0x5C}, 0, 0},
      {"down slides", bank_17_F142_M1X1, 8, 0, 0, kDown, 0, 8, 0, 4, 0x5020, 0x3333, {0x5C}, 0, 0},
      {"down at the edge, and a confirm", bank_17_F142_M1X1, 8, 0, 5, kDown | kA, 0, 9, 0, 5, 0, 0x3333, {}, 0, 0},
      {"start confirms", bank_17_F142_M1X1, 8, 0, 5, kStart, 0, 9, 0, 5, 0, 0x3333, {}, 0, 0},
      {"select, L and R do not", bank_17_F142_M1X1, 8, 0, 5, 0x2000 | kL | kR, 0, 8, 0, 5, 0, 0x3333, {}, 0, 0},
      {"no input while sliding", bank_17_F142_M1X1, 8, 0, 5, kA | kRight, 0x4000, 8, 0, 5, 0x4000, 0x3333, {}, 0, 0},
      {"entry 7 goes on", bank_17_F1C5_M1X1, 9, 0, 7, 0, 0, 10, 0, 7, 0, 0x3333, {0x08}, 0, 0},
      {"the others to state $10", bank_17_F1C5_M1X1, 9, 0, 2, 0, 0, 0x10, 0, 2, 0, 0x3333, {0x5D}, 0, 0},
      {"back to state 0", bank_17_F266_M1X1, 14, 2, 2, 0, 0x4444, 0, 0, 2, 0, kPoint[6], {}, 0, 0},
  };
  for (const Case& c : cases) {
    StartState s = base();
    put16(s, 0x114E, c.state);
    put8(s, 0x1118, c.step);
    put16(s, 0x1150, c.index);
    put16(s, 0x0037, c.pressed);
    put16(s, 0x110C, c.target);
    // A marker. Where it survives the selector slides towards its target, and where point and
    // target are equal it has jumped.
    put16(s, 0x1109, 0x3333);
    put8(s, 0x1112, 6);
    const Outcome o = h().RunNative(c.body, s);
    EXPECT_EQ(wram16(o, 0x114E), c.state_after) << c.what;
    EXPECT_EQ(o.wram[0x1118], c.step_after) << c.what;
    EXPECT_EQ(wram16(o, 0x1150), c.index_after) << c.what;
    EXPECT_EQ(wram16(o, 0x110C), c.target_after) << c.what;
    EXPECT_EQ(wram16(o, 0x1109), c.point_after) << c.what;
    EXPECT_EQ(sounds(o), c.sounds) << c.what;
    EXPECT_EQ(records(o), c.records) << c.what;
    EXPECT_EQ(sram16(o, 0x6092), 8 * c.staged) << c.what;
  }
  // The fill's last step: the selector placed without a slide below state
  // 11, back on its entry from 11 on.
  for (const uint16_t state : {9, 10}) {
    StartState s = base();
    put16(s, 0x114E, state);
    // $50 is 80 entries done, so the four written by this one call reach 84 and complete the fill,
    // without the twenty calls before it.
    put8(s, 0x1107, 0x50);
    put8(s, 0x1112, 6);
    put16(s, 0x110C, 0x1234);
    const Outcome o = h().RunNative(bank_17_F0E1_M1X1, s);
    EXPECT_EQ(wram16(o, 0x114E), state + 1);
    EXPECT_EQ(o.wram[0x1118], 1) << "not cleared";
    // The state after the step decides: 9 becomes 10 and uses the fixed point $5ACC for both point
    // and target, while 10 becomes 11, returns to slot 6 and leaves the target at $1234.
    EXPECT_EQ(wram16(o, 0x1109), state + 1 < 11 ? 0x5ACC : kPoint[6]);
    EXPECT_EQ(wram16(o, 0x110C), state + 1 < 11 ? 0x5ACC : 0x1234);
    EXPECT_EQ(sram16(o, 0x6092), 0) << "no selector drawn";
  }
  // The sparkle's wait and the way off the map.
  for (const uint8_t frame : {9, 10}) {
    StartState s = base();
    put16(s, 0x114E, 20);
    // With one call left on the timer, this call advances the frame. Frame 9 becomes 10 and the
    // state waits; frame 10 becomes 11 and the state goes on.
    put8(s, 0x1113, 1);
    put8(s, 0x1114, frame);
    const Outcome o = h().RunNative(bank_17_F3BB_M1X1, s);
    EXPECT_EQ(wram16(o, 0x114E), frame == 10 ? 21 : 20);
  }
  // The two ends of the entries that leave the map. Entry 7 takes the other way out of state 9, as
  // the table above shows, and does not come here.
  for (const uint8_t index : {0, 6}) {
    StartState s = base();
    put16(s, 0x114E, 21);
    put16(s, 0x1150, index);
    const Outcome o = h().RunNative(bank_17_F3D0_M1X1, s);
    EXPECT_EQ(wram16(o, 0x114E), 0);
    EXPECT_EQ(o.wram[0x03A7], rom17(h(), uint16_t(0xF3C9 + index)));
    EXPECT_EQ(o.wram[0x0118], 0x2D);
    EXPECT_EQ(o.wram[0x0374], 0xFF);
  }
  // The countdown step.
  struct Count {
    // The first two counters go down by 1 and the third by 2. A result with bit 7 set becomes 0,
    // so $80 goes to $7F, and $81 goes to 0 in the first counter but to $7F in the third. The flag
    // drops once all three are 0, and with the flag clear nothing counts.
    uint8_t flag, a, b, c;
    uint8_t a2, b2, c2, flag2;
  } counts[] = {{1, 0, 0x80, 0x81, 0, 0x7F, 0x7F, 1}, {1, 0x81, 5, 0x82, 0, 4, 0, 1},
                {1, 1, 1, 2, 0, 0, 0, 0},             {0, 3, 3, 3, 3, 3, 3, 0},
                {1, 0, 0, 1, 0, 0, 0, 0}};
  for (const Count& c : counts) {
    StartState s = base();
    put8(s, 0x1128, c.flag);
    put8(s, 0x0990, c.a);
    put8(s, 0x0992, c.b);
    put8(s, 0x0994, c.c);
    put16(s, 0x1110, 0x9999);
    const Outcome o = h().RunNative(CODE_17E7BF_M1X1, s);
    EXPECT_EQ(o.wram[0x0990], c.a2);
    EXPECT_EQ(o.wram[0x0992], c.b2);
    EXPECT_EQ(o.wram[0x0994], c.c2);
    EXPECT_EQ(o.wram[0x1128], c.flag2);
    // The word at $1110 is cleared just on the call that drops the flag. A step that had nothing
    // to do, with the flag clear from the start, must leave the marker.
    EXPECT_EQ(wram16(o, 0x1110), c.flag && !c.flag2 ? 0 : 0x9999);
  }
}


// A skip that lands past slot 127 takes its screen point from the word at
// $17:E257 + 2 x Y, the whole doubled index (not its low byte).
TEST_F(Bank17, ASkipPastSlot127TakesThePointOfTheWholeIndex) {
  StartState s = base();
  put16(s, 0x0218, 2);
  // A full 256 bytes, so that index $90 still reads a prepared byte. The normal lists are $20
  // apart, and this one runs over those of the following worlds.
  std::vector<uint8_t> list(0x100, 0x21);
  list[0x8F] = 0x30;  // empty: the walk steps on to $90
  s.mem.push_back({kSlotList[1], list});
  put8(s, 0x36, 0x01);  // Right held: a step of +1
  put16(s, 0x1109, 0x1111);
  s.x = 0x8F;
  const uint16_t whole = uint16_t(rom17(h(), 0xE257 + 0x120) | (rom17(h(), 0xE258 + 0x120) << 8));
  const uint16_t low = uint16_t(rom17(h(), 0xE257 + 0x20) | (rom17(h(), 0xE258 + 0x20) << 8));
  ASSERT_NE(whole, low) << "the image tells the two apart";
  // Checked against the interpreter first. The expectations below then spell out the parts that a
  // reader could get wrong.
  EXPECT_TRUE(h().Compare(CODE_17E1A6_M1X1, 0x17E1A6, s));
  const Outcome o = h().RunNative(CODE_17E1A6_M1X1, s);
  EXPECT_EQ(o.wram[0x1112], 0x90);
  EXPECT_EQ(wram16(o, 0x1109), whole);
  EXPECT_EQ(o.cpu.x, 0x20) << "X keeps the low byte of the doubled index";
  EXPECT_EQ(o.cpu.mf, 1);
  EXPECT_EQ(o.cpu.xf, 1);
}

// The searches that rely on the slot lists: with no byte to stop at they
// never return, their loop head charging every pass until the frame
// watchdog ends the run.
TEST_F(Bank17, SearchesWithoutAnEndRunUntilTheWatchdog) {
  struct Case {
    RecompBody body;
    uint8_t request, x;
  } cases[] = {{CODE_17E6C5_M1X1, 0x01, 0}, {CODE_17E1A6_M1X1, 0, 4}};
  for (const Case& c : cases) {
    StartState s = base();
    put16(s, 0x0218, 2);
    // $50 has a zero low nibble, so every byte counts as empty. The list covers all 256 values of
    // an 8-bit index, and the search finds no stop even after wrapping around.
    s.mem.push_back({kSlotList[1], std::vector<uint8_t>(0x100, 0x50)});
    put8(s, 0x111B, c.request);
    put8(s, 0x1112, 2);
    put8(s, 0x36, 0);  // nothing held: the walk does not move
    s.x = c.x;
    // Small bounds let the endless loop stop quickly. The harness is shared, so the suite's normal
    // bounds go back directly after the run and before any check.
    h().SetBounds(30, 20000);
    const Outcome o = h().RunNative(c.body, s);
    h().SetBounds(1000, 2000000);
    EXPECT_FALSE(o.finished);
    // The loop has to charge its cycles on each pass. If it did not, the clock would stand still
    // and the watchdog would have nothing to go by.
    EXPECT_GT(o.cycles, 3000u) << "the passes charged";
  }
}

}  // namespace
