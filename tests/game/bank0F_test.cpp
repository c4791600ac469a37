// Bank-0F bodies against the interpreter running the same 65816 code at the
// routines' ROM addresses (every body at its widths, with clocks, from
// seeded states, run by the row harness) and what each family is stated to
// do. The rows against the inventory: Inventory.*.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "game/bank00.h"
#include "game/bank03.h"
#include "game/bank0F.h"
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
using b00test::StartState;
using namespace b00test::plan0F;

// The class passes itself to HarnessSuite as template argument and draws h() from there.
// SetUpTestSuite runs once before the first test of the suite, so the image and the rows are
// loaded a single time and the tests share that harness; a test describes its own start through a
// StartState.
class Bank0F : public HarnessSuite<Bank0F> {
 protected:
  static void SetUpTestSuite() {
    const std::vector<DispatchEntry>& r = rows();
    ASSERT_TRUE(h().Load("bank0F_bosses", r.data(), r.size()));
    h().SetBounds(1000, 2000000);
  }
  // The function-local static builds the vector once, on first use. Its storage then lives until
  // the program ends, so the pointer given to Load stays valid while the tests run.
  static const std::vector<DispatchEntry>& rows() {
    static const std::vector<DispatchEntry> r = table();
    return r;
  }
  // A byte of the image at a bank-$0F (or bank-$00) ROM address.
  static uint8_t rom(uint32_t addr) {
    const uint32_t bank = addr >> 16;
    // Bank $0F is stored as the eighth 32 KB block of the image (index 7), while bank $00 is block
    // 0. So $0F:8567 reads offset 7 * $8000 + $0567 = $38567, and $00:E954 reads offset $6954.
    const uint32_t slot = bank == 0x0F ? 7 : bank;
    return h().image()[slot * 0x8000 + (addr & 0x7FFF)];
  }
  static uint16_t rom16(uint32_t addr) { return uint16_t(rom(addr) | (rom(addr + 1) << 8)); }
  // Start for the drawing helpers. In p, $20 means an 8-bit accumulator and $10 an 8-bit index, so
  // $10 enters with M0X1 and $30 with M1X1; it has to agree with the suffix of the body being run.
  // DB is $0F, so absolute data reads go to the bank the tables are in.
  static StartState sprite(uint8_t p, uint8_t kind, uint16_t slot) {
    StartState s;
    s.p = p;
    s.kind = kind;
    s.caller = 0x0FF000;
    s.db = 0x0F;
    s.dp = kSpriteDp;
    s.x = slot;
    return s;
  }
};

// Little-endian word at an offset into the buffer, not at a CPU address: callers with a cartridge
// RAM address subtract $6000 first.
uint16_t word(const std::vector<uint8_t>& mem, uint32_t off) { return uint16_t(mem[off] | (mem[off + 1] << 8)); }

// The registry holds every bank-0F body at exactly its width slots.
TEST_F(Bank0F, WidthSlots) {
  struct Want {
    uint32_t pc;
    // One character per slot of bodies[], in the order M0X0, M0X1, M1X0, M1X1. "0101" for $0F:9388
    // therefore asks for a body with an 8-bit index at both accumulator widths, and for none with
    // a 16-bit index.
    const char* widths;  // M0X0 M0X1 M1X0 M1X1
  } want[] = {
      {0x0F858F, "0100"}, {0x0F8788, "0001"}, {0x0F88A4, "0100"}, {0x0F8D44, "0100"},
      {0x0F9388, "0101"}, {0x0F9391, "0100"}, {0x0F93C4, "0100"}, {0x0F9BAB, "0001"},
      // Gonkel: 8-bit code throughout.
      {0x0F9D70, "0001"}, {0x0F9DBE, "0001"}, {0x0F9DED, "0001"}, {0x0F9E37, "0001"}, {0x0F9EC6, "0001"},
      {0x0F9EF4, "0001"}, {0x0F9F29, "0001"}, {0x0F9FA2, "0001"}, {0x0F9FD4, "0001"}, {0x0F9FFB, "0001"},
      {0x0FA006, "0001"}, {0x0FA058, "0001"}, {0x0FA08F, "0001"}, {0x0FA0C4, "0001"}, {0x0FA12A, "0001"},
      {0x0FA14D, "0001"}, {0x0FA1B8, "0001"}, {0x0FA230, "0001"}, {0x0FA318, "0001"}, {0x0FA383, "0001"},
      {0x0FA3D6, "0001"}, {0x0FA4CA, "0001"}, {0x0FA515, "0001"}, {0x0FA558, "0001"}, {0x0FA56A, "0001"},
      {0x0FA5BF, "0001"}, {0x0FA5CE, "0001"}, {0x0FA5E7, "0001"}, {0x0FA5FE, "0001"}, {0x0FA624, "0001"},
      // Morvath: 8-bit code throughout.
      {0x0FA9BD, "0001"}, {0x0FA9DC, "0001"}, {0x0FAA22, "0001"}, {0x0FAA6B, "0001"}, {0x0FAAB7, "0001"},
      {0x0FAC61, "0001"}, {0x0FAC8B, "0001"}, {0x0FB13D, "0001"}, {0x0FB1AF, "0001"}, {0x0FB22F, "0001"},
      {0x0FB243, "0001"}, {0x0FB251, "0001"}, {0x0FB31A, "0001"}, {0x0FB337, "0001"}, {0x0FB363, "0001"},
      {0x0FB391, "0001"}, {0x0FB3EC, "0001"}, {0x0FB40E, "0001"}, {0x0FB425, "0001"}, {0x0FB4A5, "0001"},
      {0x0FB4E0, "0001"}, {0x0FB518, "0001"}, {0x0FB523, "0001"}, {0x0FB53C, "0001"}, {0x0FB5B5, "0001"},
      {0x0FB65A, "0001"},
      // Morvath's height, angle and closing states and the four-way position.
      {0x0FB581, "0001"}, {0x0FB5D4, "0001"}, {0x0FB633, "0001"}, {0x0FB67A, "0001"}, {0x0FB694, "0001"},
      {0x0FB6C9, "0001"}, {0x0FB733, "0001"}, {0x0FB758, "0001"}, {0x0FB76E, "0001"}, {0x0FB7BD, "0001"},
      {0x0FB833, "0001"}, {0x0FB8DB, "0001"}, {0x0FB8F0, "0001"}, {0x0FB8F8, "0001"}, {0x0FB905, "0001"},
      {0x0FB91A, "0001"}, {0x0FB92D, "0001"}, {0x0FB973, "0001"}, {0x0FB9BC, "0001"}, {0x0FBA08, "0001"},
  };
  size_t n = 0;
  const DispatchEntry* r = bank0F_rows(&n);
  for (const Want& w : want) {
    const DispatchEntry* e = std::find_if(r, r + n, [&](const DispatchEntry& d) { return d.pc24 == w.pc; });
    ASSERT_NE(e, r + n) << std::hex << w.pc;
    // Both directions are checked: a missing body fails where the string has '1', and a surplus
    // body fails where it has '0'.
    for (int k = 0; k < 4; k++)
      EXPECT_EQ(e->bodies[k] != nullptr, w.widths[k] == '1') << std::hex << w.pc << " width slot " << k;
  }
  // The bodies up to $0F:BA08 (the bosses' and the morvath unit's) are all
  // listed (the effects unit's rows and the rows without a body:
  // Bank0FRows.*).
  size_t bodies = 0;
  // The loop above finds listed routines that have no row; this count finds the opposite, a row
  // with a body that the list lacks. A new body at or below $0F:BA08 needs an entry in want, or
  // the totals differ.
  for (size_t i = 0; i < n; i++) {
    const bool any = r[i].bodies[0] || r[i].bodies[1] || r[i].bodies[2] || r[i].bodies[3];
    bodies += any && r[i].pc24 <= 0x0FBA08;
  }
  EXPECT_EQ(bodies, std::size(want)) << "one row per routine";
}

// The drawing helpers: the two staged words marked by the frame's table
// entry (frame bits 6-7 shifted out of the index), nothing marked for a
// freed slot or a sprite without staged data, the bank-02 call only for a
// sprite holding graphics, the bank-00 word lookup, the frame's attribute
// bits; each at the widths it returns with.
TEST_F(Bank0F, DrawingHelpers) {
  const uint16_t slot = 0x14;
  struct Mark {
    const char* what;
    uint16_t frame, props, offset;
    bool marks;
  } marks[] = {
      {"frame 4", 0x0004, 0x0000, 0x0200, true},
      {"frame $41 uses entry 1", 0x0041, 0x007F, 0x0040, true},
      {"freed slot", 0x0002, 0x0080, 0x0200, false},
      {"no staged data", 0x0003, 0x0000, 0x8200, false},
  };
  for (const Mark& c : marks) {
    StartState s = sprite(0x10, 2, slot);
    put16(s, 0x7402 + slot, c.frame);
    put16(s, 0x74A2 + slot, c.props);
    put16(s, 0x7362 + slot, c.offset);
    put16(s, 0x7902 + slot, 0x3100);
    std::vector<uint8_t> staged(0x400);
    // A known pattern lets the test compute what a staged word held before the call, so an
    // untouched word can be told from a marked one.
    for (size_t i = 0; i < staged.size(); i++) staged[i] = uint8_t(i * 3);
    s.mem.push_back({0x006000, staged});
    const Outcome o = h().RunNative(CODE_0F858F_M0X1, s);
    // The index is cut to 8 bits, which is what drops frame bits 6-7: 4 * $41 = $104 becomes $04,
    // the same table entry as frame 1.
    const uint8_t e = uint8_t(4 * c.frame);
    const uint16_t off0 = rom16(0x0F8567 + e), off1 = rom16(0x0F8569 + e);
    // The two table offsets are expected at dp $00 and $02 in all four cases, including the two in
    // which nothing is marked.
    EXPECT_EQ(word(o.sram, kSpriteDp - 0x6000), off0) << c.what;
    EXPECT_EQ(word(o.sram, kSpriteDp - 0x6000 + 2), off1) << c.what;
    for (uint16_t off : {off0, off1}) {
      const uint32_t at = 4 + uint16_t(c.offset + off);
      // The check needs both bytes of the word inside the $400-byte pattern, so a target at $3FF
      // or beyond is passed over. The sum of offset and table entry wraps at 16 bits before the 4
      // is added.
      if (at >= 0x3FF) continue;
      const uint16_t before = uint16_t(uint8_t(at * 3) | uint8_t((at + 1) * 3) << 8);
      // Marking ORs in the word from $7902, here $3100, which sets bits 8, 12 and 13 and keeps the
      // others. A word that already has those bits looks the same either way.
      EXPECT_EQ(word(o.sram, at), c.marks ? uint16_t(before | 0x3100) : before) << c.what;
    }
    EXPECT_EQ(o.cpu.xf, 1) << c.what << ": 8-bit index at the return";
    EXPECT_EQ(o.cpu.mf, 0) << c.what;
  }
  struct Graphics {
    const char* what;
    uint8_t block;
    uint16_t key;
    bool calls;
  } graphics[] = {{"no resource", 0, 0xFFFF, false},
                  {"resource $7F", 0, 0x007F, true},
                  {"calls stopped", 1, 0x007F, false},
                  {"no resource, calls stopped", 1, 0xFFFF, false}};
  for (const Graphics& c : graphics) {
    StartState s = sprite(0x30, 2, slot);
    s.mem = {{0x000D0F, {c.block}}, {0x000F82, {0x40}}};
    put16(s, 0x7722 + slot, c.key);
    const Outcome o = h().RunNative(CODE_0F8788_M1X1, s);
    // $0F82 starts at $40 and serves as the call counter: $41 means exactly one call was made. A
    // non-zero $0D0F suppresses the call even when the sprite has a resource.
    EXPECT_EQ(o.wram[0x0F82], c.calls ? 0x41 : 0x40) << c.what;
  }
  for (uint16_t v : {uint16_t(0x0080), uint16_t(0x0003), uint16_t(0x00FF)}) {
    StartState s = sprite(0x10, 3, slot);
    put16(s, kSpriteDp + 0x78 + slot, v);
    const Outcome o = h().RunNative(CODE_0F88A4_M0X1, s);
    // The table holds words, so the index is 2 * v. For $80 and $FF that gives $100 and $1FE,
    // which no longer fit in 8 bits; this is why the routine comes back with a 16-bit index and
    // the test checks the width as well as X.
    EXPECT_EQ(o.cpu.a, rom16(0x00E954 + 2 * v)) << v;
    EXPECT_EQ(o.cpu.x, 2 * v);
    EXPECT_EQ(o.cpu.y, slot);
    EXPECT_EQ(o.cpu.xf, 0) << "16-bit index left";
    EXPECT_EQ(o.cpu.c, 1);
  }
  for (uint16_t frame : {uint16_t(0), uint16_t(3), uint16_t(9)}) {
    StartState s = sprite(0x10, 2, slot);
    // The high byte $55 is there to be ignored: the expected table byte is picked by the low byte
    // alone, so a lookup with the full word would read elsewhere.
    put16(s, 0x7402 + slot, uint16_t(0x5500 | frame));
    s.mem.push_back({0x007041u + slot, {0xFD}});
    const Outcome o = h().RunNative(CODE_0F8D44_M0X1, s);
    // From a start of $FD, bits 0 and 2 survive and the remaining set bits are cleared before the
    // table byte is ORed in. Without the clearing, attribute bits of the previous frame would stay
    // behind.
    EXPECT_EQ(o.sram[0x1041 + slot], uint8_t(0x05 | rom(0x0F8D3A + frame))) << frame;
    EXPECT_EQ(o.cpu.mf, 0) << "16-bit accumulator at the return";
  }
}


// A boss state routine's start: Y = X = the slot, D = $7960, DB = $0F, the
// slot's dp $12, the sound queue empty.
StartState boss(uint16_t slot, std::vector<std::pair<uint32_t, std::vector<uint8_t>>> mem) {
  StartState s;
  s.p = 0x30;
  s.kind = 2;
  s.caller = 0x0FF000;
  s.db = 0x0F;
  s.dp = kSpriteDp;
  s.x = s.y = slot;
  s.mem = {{0x007972, {uint8_t(slot), 0}}, {0x000057, {0}}};
  // The entries of the case go after the defaults for the slot word at $7972 and the sound count
  // at $57.
  s.mem.insert(s.mem.end(), mem.begin(), mem.end());
  return s;
}
// Takes the CPU address as the routines use it: from $6000 up it is cartridge RAM, below that work
// RAM. For example $7222 + $20 reads sram[$1242], and $105D reads wram[$105D].
uint8_t lo(const Outcome& o, uint32_t a) { return a >= 0x6000 ? o.sram[a - 0x6000] : o.wram[a]; }
uint16_t lo16(const Outcome& o, uint32_t a) { return uint16_t(lo(o, a) | lo(o, a + 1) << 8); }
// The byte at $57 is the number of queued sounds and the queue starts at $59, so the result keeps
// their order and any duplicates. Since boss() sets the count to 0, it holds what this one run
// queued.
std::vector<uint8_t> sounds(const Outcome& o) { return {o.wram.begin() + 0x59, o.wram.begin() + 0x59 + o.wram[0x57]}; }
std::vector<uint8_t> w(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
// Finds the record of a body, which supplies its ROM address and compare options. On a miss the
// test is marked failed, and the first record is returned so that the reference still refers to
// something.
const BodyInfo& info(RecompBody body) {
  size_t n = 0;
  const BodyInfo* b = bank0F_bodies(&n);
  for (size_t i = 0; i < n; i++)
    if (b[i].body == body) return b[i];
  ADD_FAILURE() << "no such body";
  return b[0];
}

// The Gonkel states and helpers, each case a start and what the rules give.
TEST_F(Bank0F, GonkelStates) {
  const uint16_t X = 0x20;
  struct Case {
    const char* what;
    RecompBody body;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> mem;
    std::function<void(const Outcome&)> check;
  } cases[] = {
      {"tracking steps past the target by two", CODE_0F9D70_M1X1,
       {{0x7860u + X, {1}}, {0x6F02u + X, {0x11}}, {0x1074, {1}}, {0x105D, {0x10}}, {0x7222u + X, w(0x0300)}},
       [&](const Outcome& o) {
         // The target is $11 and the step is 2, so $10 goes to $12 and not to $11: the step isn't
         // clamped to the target.
         EXPECT_EQ(o.wram[0x105D], 0x12);
         EXPECT_EQ(lo16(o, 0x7222 + X), 0);
       }},
      {"without the flag the target is taken", CODE_0F9D70_M1X1,
       {{0x7860u + X, {1}}, {0x6F02u + X, {0x33}}, {0x1074, {0}}, {0x105D, {0x10}}},
       [&](const Outcome& o) { EXPECT_EQ(o.wram[0x105D], 0x33); }},
      {"an 8-bit difference of $80 steps down", CODE_0F9D70_M1X1,
       {{0x7860u + X, {1}}, {0x6F02u + X, {0x90}}, {0x1074, {1}}, {0x105D, {0x10}}},
       [&](const Outcome& o) { EXPECT_EQ(o.wram[0x105D], 0x0E); }},
      {"not landed: nothing", CODE_0F9D70_M1X1,
       {{0x7860u + X, {0xFE}}, {0x6F02u + X, {0x90}}, {0x1074, {0}}, {0x105D, {0x10}}, {0x7222u + X, w(0x0300)}},
       [&](const Outcome& o) {
         // $FE has all bits set except bit 0, so the landed test must look at bit 0 alone; any
         // other set bit must not count as landed.
         EXPECT_EQ(o.wram[0x105D], 0x10);
         EXPECT_EQ(lo16(o, 0x7222 + X), 0x0300);
       }},
      {"opening at $3F tests the timer's low byte", bank_0F_9DED_M1X1,
       {{0x021A, {0x3F}}, {0x7A96u + X, w(0x0100)}, {0x105F, {0}}, {0x1015, w(0)}},
       [&](const Outcome& o) {
         // The timer word is $0100, whose low byte is 0. An 8-bit test takes it as run out and the
         // state advances; a 16-bit test would keep waiting.
         EXPECT_EQ(o.wram[0x105F], 1);
         EXPECT_EQ(lo16(o, 0x1015), 1);
       }},
      {"launch tests the whole timer word", bank_0F_9E37_M1X1, {{0x7A96u + X, w(0x0100)}, {0x105F, {1}}},
       [&](const Outcome& o) {
         // The same $0100 now holds the state back, because here the whole word is tested. The
         // accumulator must still be 8 bits wide at the return.
         EXPECT_EQ(o.wram[0x105F], 1);
         EXPECT_EQ(o.cpu.mf, 1);
       }},
      {"launch", bank_0F_9E37_M1X1, {{0x7A96u + X, w(0)}, {0x105F, {1}}, {0x1015, w(1)}},
       [&](const Outcome& o) {
         EXPECT_EQ(o.wram[0x105F], 2);
         EXPECT_EQ(lo16(o, 0x7222 + X), 0xFC00);
         EXPECT_EQ(lo16(o, 0x7542 + X), 0x0018);
         EXPECT_EQ(lo16(o, 0x7A96 + X), 0x000C);
         EXPECT_EQ(lo16(o, 0x1015), 0);
       }},
      {"turning at $1060 = 8 flips the facing", bank_0F_9FD4_M1X1, {{0x1060, {8}}, {0x7400u + X, {2}}},
       [&](const Outcome& o) {
         EXPECT_EQ(lo(o, 0x7400 + X), 0);
         EXPECT_EQ(o.wram[0x1063], rom(0x0F9F18 + 8));
       }},
      {"player level with the boss: right side", gonkel_check_tavri_dir_M1X1,
       {{0x70E2u + X, w(0x0480)}, {0x608C, w(0x0480)}},
       [&](const Outcome& o) {
         // A difference of zero belongs to the non-negative side: Y is 0, and the difference
         // itself is left in dp $0E.
         EXPECT_EQ(o.cpu.y, 0);
         EXPECT_EQ(lo16(o, kSpriteDp + 0x0E), 0);
       }},
      {"a difference of $8000 counts as negative", gonkel_check_tavri_dir_M1X1,
       {{0x70E2u + X, w(0x8000)}, {0x608C, w(0x0000)}}, [&](const Outcome& o) { EXPECT_EQ(o.cpu.y, 2); }},
      {"damping by $10 changes a small speed's sign", CODE_0FA5CE_M1X1, {{0x7220u + X, w(0x0005)}},
       [&](const Outcome& o) {
         // 5 - $10 = -11, which is $FFF5. The subtraction doesn't stop at zero, so a slow sprite
         // starts to move the other way.
         EXPECT_EQ(lo16(o, 0x7220 + X), 0xFFF5);
         EXPECT_EQ(o.cpu.mf, 1);
       }},
      {"damping by 2 leaves a 16-bit accumulator", CODE_0FA5E7_M1X1, {{0x7220u + X, w(0xFFF8)}},
       [&](const Outcome& o) {
         // -8 + 2 = -6, which is $FFFA. Unlike the damping by $10, this routine returns with M
         // clear, so code that calls it must expect a 16-bit accumulator.
         EXPECT_EQ(lo16(o, 0x7220 + X), 0xFFFA);
         EXPECT_EQ(o.cpu.mf, 0);
       }},
      {"decision window: -$50 closes in", CODE_0F9FA2_M1X1,
       {{0x70E2u + X, w(0x0100)}, {0x608C, w(0x0150)}, {0x7400u + X, {2}}, {0x105F, {5}}},
       [&](const Outcome& o) { EXPECT_EQ(o.wram[0x105F], 7); }},
      {"decision window: $50 walks on", CODE_0F9FA2_M1X1,
       {{0x70E2u + X, w(0x0150)}, {0x608C, w(0x0100)}, {0x7400u + X, {0}}, {0x105F, {5}}},
       [&](const Outcome& o) { EXPECT_EQ(o.wram[0x105F], 5); }},
      {"player behind the boss: turn", CODE_0F9FA2_M1X1,
       {{0x70E2u + X, w(0x0150)}, {0x608C, w(0x0100)}, {0x7400u + X, {2}}, {0x105F, {5}}},
       [&](const Outcome& o) {
         EXPECT_EQ(o.wram[0x105F], 6);
         EXPECT_EQ(o.wram[0x1060], 0x10);
       }},
      {"knock-back, k = 7, in the air", CODE_0FA624_M1X1,
       {{0x7D36u + X, {0x09}}, {0x1069, w(0)}, {0x6F00u + 8, w(0x0010)}, {0x7D38u + 8, w(1)},
        {0x7542u + 8, w(0x0100)}, {0x7220u + 8, w(0xFF80)}, {0x6F02u + X, {0x00}}, {0x7860u + X, {0x02}},
        {0x0F8A, {0}}},
       [&](const Outcome& o) {
         EXPECT_EQ(o.wram[0x105F], 0x0A);
         EXPECT_EQ(o.wram[0x1072], rom(0x0FA612 + 1));
         // $FF80 is -128, and -128 / 8 = -16 = $FFF0. The division has to keep the sign, since a
         // plain logical shift would give $1FF0.
         EXPECT_EQ(lo16(o, 0x7220 + X), 0xFFF0) << "the touching sprite's speed / 8";
         EXPECT_EQ(lo16(o, 0x7222 + X), 0xFE00);
         EXPECT_EQ(lo(o, 0x7860 + X), 0x02);
         EXPECT_EQ(sounds(o), std::vector<uint8_t>{0x2E});
         EXPECT_EQ(o.wram[0x1069], 0x20);
         EXPECT_EQ(lo16(o, 0x7D38 + 8), 0);
         EXPECT_EQ(o.wram[0x0F8A], 1) << "defeat called";
         EXPECT_EQ(o.cpu.x, X);
       }},
      {"knock-back, landed: the table speed stays", CODE_0FA624_M1X1,
       {{0x7D36u + X, {0x09}}, {0x1069, w(0)}, {0x6F00u + 8, w(0x0010)}, {0x7D38u + 8, w(1)},
        {0x7542u + 8, w(0x0001)}, {0x7220u + 8, w(0x0100)}, {0x6F02u + X, {0x80}}, {0x7860u + X, {0x01}},
        {0x7222u + X, w(0x1234)}},
       [&](const Outcome& o) {
         EXPECT_EQ(o.wram[0x105F], 0x0B);
         // The third word of the table is expected, as the index counts words and is doubled for
         // the address. In this landed case $7222 also keeps its $1234, where the airborne case
         // above loads $FE00.
         EXPECT_EQ(lo16(o, 0x7220 + X), rom16(0x0FA614 + 2 * 2)) << "k = 0 + 2";
         EXPECT_EQ(lo16(o, 0x7222 + X), 0x1234);
       }},
      {"a locked contact does nothing", CODE_0FA624_M1X1,
       {{0x7D36u + X, {0x09}}, {0x1069, w(0x0100)}, {0x6F00u + 8, w(0x0010)}, {0x7D38u + 8, w(1)},
        {0x105F, {5}}},
       [&](const Outcome& o) {
         // The lock word is $0100, so its low byte is 0 and the contact is refused only if the
         // lock is tested as 16 bits. The state and the other sprite's $7D38 word must then stay
         // as they were.
         EXPECT_EQ(o.wram[0x105F], 5);
         EXPECT_EQ(lo16(o, 0x7D38 + 8), 1);
         EXPECT_TRUE(sounds(o).empty());
       }},
      {"second sinking stage queues $62 twice", bank_0F_A515_M1X1,
       {{0x0030, {0x20}}, {0x7A96u + X, {0}}, {0x105F, {0x0F}}, {0x105D, {0x40}}},
       [&](const Outcome& o) {
         EXPECT_EQ(sounds(o), (std::vector<uint8_t>{0x62, 0x62}));
         EXPECT_EQ(o.wram[0x105F], 0x10);
         EXPECT_EQ(o.wram[0x1063], 0x12);
         EXPECT_EQ(o.wram[0x105D], 0x41);
         EXPECT_EQ(lo16(o, 0x7222 + X), rom16(0x0FA511));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StartState s = boss(X, c.mem);
    const Outcome o = h().RunNative(c.body, s);
    // The checks run on the native outcome first and state the rule in plain values; Compare then
    // starts again from the same StartState and covers what the case doesn't name. Both are
    // needed, as an expectation alone could miss an unexpected write.
    EXPECT_EQ(o.result, 0);
    c.check(o);
    EXPECT_TRUE(h().Compare(c.body, info(c.body).pc, s, b00test::options_for(info(c.body)))) << "against the interpreter";
  }
}


// The polar placement: P(i) = (T[i] × r + 128) >> 8 from the multiplier,
// the quadrant's signs, the single entry or the group of four (mirrored
// when facing, for a non-zero nibble), the first entry's frame word.
TEST_F(Bank0F, MorvathPolarPlacement) {
  const uint16_t X = 0x1C, base = 0x0400;
  struct Case {
    const char* what;
    uint8_t angle, radius, group, facing, frame;
  } cases[] = {
      {"quadrant 0, single entry", 0x10, 0x40, 0x00, 0, 0x50},
      {"quadrant 1 at a = 0", 0x40, 0x60, 0x00, 0, 0x60},
      {"quadrant 2, plain group though facing (nibble 0)", 0x95, 0xC8, 0x10, 2, 0xFF},
      {"quadrant 3, mirrored group", 0xE3, 0x90, 0x03, 2, 0x70},
      {"quadrant 3, plain group", 0xFF, 0xFF, 0x05, 0, 0xA0},
      {"product of $80 and more reads negative", 0x00, 0xFF, 0x00, 0, 0x51},
      {"frame selector below $50 reads past the table", 0x33, 0x20, 0x01, 0, 0x20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> staged(0x100);
    // 7 is odd, so the 256 bytes of the pattern are all different and a write of the wrong staged
    // byte is unlikely to go unnoticed.
    for (size_t i = 0; i < staged.size(); i++) staged[i] = uint8_t(i * 7 + 3);
    // The angle is the boss's $105D plus $1073 plus dp $00.
    StartState s = boss(X, {{0x105D, {uint8_t(c.angle - 0x22)}}, {0x1073, {0x11}}, {0x1064, {c.frame}},
                            {0x7362u + X, w(base)}, {0x7400u + X, {c.facing}}, {0x006000u + base, staged}});
    // dp $00 is both input and output: it brings the last part of the angle and comes back holding
    // the vertical offset. The three parts add up modulo 256; for angle $10 they are $EE + $11 +
    // $11 = $110, cut to $10.
    s.mem.push_back({kSpriteDp, {0x11}});
    s.mem.push_back({kSpriteDp + 0x0A, {c.group}});
    s.mem.push_back({kSpriteDp + 0x0E, {c.radius}});
    const Outcome o = h().RunNative(CODE_0FA9BD_M1X1, s);
    ASSERT_EQ(o.result, 0);
    // Adding 128 before the shift rounds to the nearest whole number. A table byte of $80 with
    // radius $40 gives (8192 + 128) >> 8 = 32.
    auto P = [&](unsigned i) { return uint8_t((rom(0x0FBA89 + i) * c.radius + 128) >> 8); };
    // a runs from 0 to $3F, but b runs from 1 to $40, so the table is read at 65 places: at a = 0
    // the complement is entry $40. Angle $95 gives quadrant 2 with a = $15 and b = $2B.
    const unsigned a = c.angle & 0x3F, b = 0x40 - a;
    auto neg = [](uint8_t v) { return uint8_t(-v); };
    uint8_t v = 0, hz = 0;
    switch (c.angle >> 6) {
      case 0: v = P(a), hz = P(b); break;
      case 1: v = neg(P(b)), hz = P(a); break;
      case 2: v = neg(P(a)), hz = neg(P(b)); break;
      default: v = P(b), hz = neg(P(a)); break;
    }
    // The 8-bit result is sign-extended before it is added to 16-bit positions. A result of $90
    // therefore becomes $FF90, which moves the sprite back by 112 instead of forward by 144.
    const uint16_t dv = uint16_t(int16_t(int8_t(v))), dh = uint16_t(int16_t(int8_t(hz)));
    EXPECT_EQ(lo16(o, kSpriteDp), dv);
    EXPECT_EQ(lo16(o, kSpriteDp + 2), dh);
    EXPECT_EQ(lo(o, kSpriteDp + 0x0C), c.angle);
    const unsigned n = c.group & 0x0F;
    const uint16_t at = uint16_t(base + rom(0x0FAB00 + n));
    auto before = [&](uint16_t off) {
      const unsigned i = off - base;
      return uint16_t(uint8_t(i * 7 + 3) | uint8_t((i + 1) * 7 + 3) << 8);
    };
    // The offsets are added to the positions already staged, modulo $10000, so the routine counts
    // on the entries having been staged for this frame before it runs.
    const uint16_t x0 = uint16_t(before(at) + dh), y0 = uint16_t(before(at + 2) + dv);
    EXPECT_EQ(lo16(o, 0x6000 + at), x0);
    EXPECT_EQ(lo16(o, 0x6002 + at), y0);
    // The whole byte decides between one entry and four, while mirroring looks at the low nibble.
    // Group $10 thus moves four entries but is not mirrored, even when facing is 2.
    if (c.group) {
      const bool mirror = n != 0 && c.facing != 0;
      const uint16_t x1 = uint16_t(mirror ? x0 - 16 : x0 + 16);
      // Entries are 8 bytes apart and form a square with a step of 16: the second and fourth take
      // x1, the third and fourth take y0 + 16. Mirroring only swaps the side on which x1 lies.
      EXPECT_EQ(lo16(o, 0x6008 + at), x1);
      EXPECT_EQ(lo16(o, 0x6010 + at), x0);
      EXPECT_EQ(lo16(o, 0x6018 + at), x1);
      EXPECT_EQ(lo16(o, 0x600A + at), y0);
      EXPECT_EQ(lo16(o, 0x6012 + at), uint16_t(y0 + 16));
      EXPECT_EQ(lo16(o, 0x601A + at), uint16_t(y0 + 16));
    } else {
      EXPECT_EQ(lo16(o, 0x6008 + at), before(at + 8)) << "one entry only";
    }
    // The subtraction wraps at 16 bits. Frame $70 gives $20, then 2, then byte offset 4; frame $20
    // gives $FFD0, then $0FFD, then $1FFA, which is a read at $0F:CBB7, far beyond the first
    // entries.
    const uint16_t k = uint16_t((uint16_t(c.frame - 0x50) >> 4) << 1);
    const uint16_t frame = before(base + 4);
    // This word belongs to the entry at the base offset, not to the one the group table selects.
    // Its old high byte is kept and the table word is ORed over it.
    EXPECT_EQ(lo16(o, 0x6004 + base), uint16_t((frame & 0xFF00) | rom16(0x0FABBD + k)));
    EXPECT_EQ(o.cpu.x, X);
    EXPECT_EQ(o.cpu.mf & o.cpu.xf, 1);
    EXPECT_TRUE(h().Compare(CODE_0FA9BD_M1X1, 0x0FA9BD, s, b00test::options_for(info(CODE_0FA9BD_M1X1))));
  }
}

// Spark bursts: three spawns per direction; a spark that finds a slot
// gets the fields of its place in the burst; the direction restored.
TEST_F(Bank0F, MorvathSparkBursts) {
  const uint16_t X = 0x08;
  for (unsigned free_slots : {0u, 1u, 4u, 6u}) {
    SCOPED_TRACE(free_slots);
    std::vector<uint8_t> states(0x60, 0);
    // $10 marks a slot as taken. Fields lie 4 bytes apart per slot, so $60 bytes describe 24
    // slots, of which the loop below frees 0, 1, 4 or 6.
    for (size_t i = 0; i < 0x60; i += 4) states[i] = 0x10;
    std::vector<uint16_t> slots;
    for (unsigned k = 0; k < free_slots; k++) {
      const uint16_t slot = uint16_t(0x18 + 8 * k);
      states[slot] = 0;
      slots.push_back(slot);
    }
    std::vector<uint8_t> props(0x60, 0xFF);
    // $1062 starts at 7, a value neither burst uses, so that a missing restore of the direction
    // would show.
    StartState s = boss(X, {{0x6F00, states}, {0x7040, props}, {0x105D, {0xF0}}, {0x1062, {0x07}},
                            {0x61C6, w(0x1234)}});
    const Outcome o = h().RunNative(morvath_spawn_sparks_M1X1, s);
    ASSERT_EQ(o.result, 0);
    // The sound is queued once per call, whether or not a spark found a slot: the case with no
    // free slots expects it too.
    EXPECT_EQ(sounds(o), std::vector<uint8_t>{0x47});
    EXPECT_EQ(lo16(o, 0x61C6), 0x0018);
    EXPECT_EQ(o.wram[0x1062], 0x07) << "restored";
    EXPECT_EQ(o.cpu.mf, 1);
    for (size_t k = 0; k < slots.size(); k++) {
      const uint16_t y = slots[k];
      // The k-th free slot, counted upwards, belongs to the k-th spawn. With four free slots the
      // first burst fills three and the fourth goes to the first spark of direction 2.
      const uint8_t d = k < 3 ? 0 : 2, place = uint8_t(k % 3);
      // The first spark keeps the boss's angle $F0. The other two add a table byte at offset 4 *
      // (place - 1) + d, so offsets 0, 2, 4 and 6 are used, and the sum wraps at 8 bits.
      const uint8_t angle = place == 0 ? 0xF0 : uint8_t(0xF0 + rom(0x0FAC59 + 4 * (place - 1) + d));
      EXPECT_EQ(lo(o, 0x7978 + y), angle) << k;
      EXPECT_EQ(lo(o, 0x7400 + y), d) << k;
      EXPECT_EQ(lo(o, 0x79D8 + y), place == 2 ? 4 : 0) << k;
      EXPECT_EQ(lo(o, 0x74A2 + y), 5 + place) << k;
      EXPECT_EQ(lo(o, 0x7040 + y), place == 0 ? 0xFF : 0xFC) << k;
      EXPECT_EQ(lo(o, 0x7900 + y), place == 0 ? 0 : 2 + 2 * place) << k;
    }
    EXPECT_TRUE(h().Compare(morvath_spawn_sparks_M1X1, 0x0FAC61, s, b00test::options_for(info(morvath_spawn_sparks_M1X1))));
  }
}

// The head-bop chain: a state routine whose contact dispatch leaves the
// boss's state byte at $0E gets the head-bop's writes, and the rest of it
// does not run; otherwise the state runs on.
TEST_F(Bank0F, MorvathHeadBopChain) {
  const uint16_t X = 0x24;
  struct Case {
    RecompBody body;
    uint32_t pc;
  } states[] = {{bank_0F_B4A5_M1X1, 0x0FB4A5}, {bank_0F_B523_M1X1, 0x0FB523}, {bank_0F_B53C_M1X1, 0x0FB53C}};
  for (const Case& c : states)
    for (uint8_t state : {uint8_t(0x0E), uint8_t(0x10)}) {
      SCOPED_TRACE(info(c.body).name);
      SCOPED_TRACE(int(state));
      // $1060 is 0 at the start so that the state has work to do at once: a value still 0
      // afterwards shows that the head-bop cut the state short.
      StartState s = boss(X, {{0x6F00u + X, {state}}, {0x105F, {0x07}}, {0x1060, {0}}, {0x105C, {0x42}},
                              {0x106C, {0}}, {0x105D, {0x20}}, {0x60AA, w(0x0123)}, {0x7A96u + X, {0}},
                              {0x0F88, {0}}});
      s.mem.push_back({kSpriteDp + 0x76 + X, {0x00}});
      const Outcome o = h().RunNative(c.body, s);
      ASSERT_EQ(o.result, 0);
      EXPECT_EQ(o.wram[0x0F88], 1) << "the contact dispatcher ran";
      if (state == 0x0E) {
        EXPECT_EQ(lo(o, 0x6F00 + X), 0x10);
        EXPECT_EQ(o.wram[0x105F], 0x0C);
        EXPECT_EQ(sounds(o), std::vector<uint8_t>{0x34});
        EXPECT_EQ(lo(o, 0x7A96 + X), 0x20);
        EXPECT_EQ(lo16(o, 0x60AA), 0xFC00);
        EXPECT_EQ(o.wram[0x1060], 0) << "the state's own work skipped";
        EXPECT_EQ(o.wram[0x106C], 0);
      } else {
        EXPECT_NE(o.wram[0x105F], 0x0C);
        EXPECT_EQ(lo16(o, 0x60AA), 0x0123);
        EXPECT_NE(o.wram[0x1060], 0) << "the state ran on and set its timer";
      }
      // Both paths must leave the stack pointer where it started. An early exit that skips the
      // rest of the state but leaves a return address behind, or takes one too many, fails here.
      EXPECT_EQ(o.cpu.s, s.s) << "returns to the state routine's caller";
      EXPECT_TRUE(h().Compare(c.body, c.pc, s, b00test::options_for(info(c.body))));
    }
}

// The delayed block load: counting clears the carry, a load sets it and
// copies the block the table names.
TEST_F(Bank0F, DelayedBlockLoad) {
  const uint16_t X = 0x10;
  struct Case {
    uint8_t count, step, block;
    bool loads;
    // The carry of count + step triggers the load: $FF + $01 and $F8 + $08 both reach $100, while
    // $FE + $01 stops at $FF. After a load the count is $FF, so the next step of 1 or more loads
    // again.
    uint8_t count_after;
  } cases[] = {{0xFF, 0x01, 1, true, 0xFF}, {0x00, 0x08, 0, false, 0x08}, {0xF8, 0x08, 0x81, true, 0xFF},
               {0xFE, 0x01, 2, false, 0xFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.count));
    // $70:2F2E is cartridge RAM, read back below as sram[$2F2E]. The $EE filling shows that a call
    // which merely counts leaves all 30 bytes alone.
    StartState s = boss(X, {{0x702F2E, std::vector<uint8_t>(30, 0xEE)}});
    s.y = c.step;
    // Carry is set on entry on purpose. If it were added in, $FE + $01 would reach $100 and load,
    // which the last case forbids.
    s.p = 0x31;
    s.mem.push_back({kSpriteDp + 0x76 + X, {c.count}});
    s.mem.push_back({kSpriteDp + 0x16 + X, {c.block}});
    const Outcome o = h().RunNative(CODE_0FB1AF_M1X1, s);
    EXPECT_EQ(o.cpu.c, c.loads ? 1 : 0);
    EXPECT_EQ(lo(o, kSpriteDp + 0x76 + X), c.count_after);
    EXPECT_EQ(o.cpu.x, X);
    // Bit 7 of the block number is masked off, so $81 names the same block as 1. The table holds
    // 16-bit addresses within bank $0F.
    const uint16_t from = rom16(0x0FB21B + 2 * (c.block & 0x7F));
    for (unsigned i = 0; i < 30; i++)
      EXPECT_EQ(o.sram[0x2F2E + i], c.loads ? rom(0x0F0000 | uint16_t(from + i)) : 0xEE) << i;
    EXPECT_TRUE(h().Compare(CODE_0FB1AF_M1X1, 0x0FB1AF, s, b00test::options_for(info(CODE_0FB1AF_M1X1))));
  }
}


// A fight over many frames: the routine of the current state ($105F, by a
// schedule of ours) runs natively in one run and in the interpreter in the
// other, each run going on from its own last frame; between frames the
// engine's part is played alike in both (frame counter, timers, landing
// bits, the player's position); the boss RAM and the boss's slot must stay
// equal on every frame.
struct Fight {
  std::map<uint8_t, RecompBody> states;
  // Called once for each run on every frame, so it must depend on nothing but the frame number and
  // the memory it is given; any state of its own would make the two runs drift apart.
  std::function<void(unsigned, std::vector<uint8_t>&, std::vector<uint8_t>&)> engine;  // frame, low RAM, cartridge RAM
};

void run_fight(Harness& h, const Fight& f, uint16_t slot, std::vector<uint8_t> wram, std::vector<uint8_t> sram,
               unsigned frames, std::set<uint8_t>& seen) {
  std::vector<uint8_t> nw = wram, ns = sram, iw = wram, is = sram;
  for (unsigned frame = 0; frame < frames; frame++) {
    SCOPED_TRACE(frame);
    f.engine(frame, nw, ns);
    f.engine(frame, iw, is);
    const uint8_t state = nw[0x105F];
    // A failed ASSERT leaves run_fight only, not the test that called it, so the count of visited
    // states is still checked afterwards.
    ASSERT_EQ(iw[0x105F], state);
    auto it = f.states.find(state);
    // A state that is not in the map ends the run without a failure. The callers' minimum for
    // seen.size() is what catches a fight that stops too soon.
    if (it == f.states.end()) break;
    seen.insert(state);
    const BodyInfo& b = info(it->second);
    auto start = [&](const std::vector<uint8_t>& lw, const std::vector<uint8_t>& ls) {
      StartState st = boss(slot, {});
      // The snapshot carries work RAM from $0400 up, the frame counter and the cartridge RAM. The
      // sound count is set back to 0 each frame, so the comparison of sounds covers one frame at a
      // time.
      st.mem = {{0x000400, {lw.begin() + 0x400, lw.begin() + 0x2000}},
                {0x000030, {lw[0x30]}},
                {0x000057, {0}},
                {0x006000, ls}};
      return st;
    };
    const Options opt = b00test::options_for(b);
    const Outcome n = h.RunNative(b.body, start(nw, ns));
    const Outcome i = h.RunInterp(b.pc, start(iw, is), &opt);
    ASSERT_EQ(n.result, 0) << b.name;
    ASSERT_TRUE(i.finished) << b.name;
    // Each run takes back its own results, so a difference would carry into later frames. Work RAM
    // below $0400 is not copied back and doesn't last from one frame to the next.
    std::copy(n.wram.begin() + 0x400, n.wram.begin() + 0x2000, nw.begin() + 0x400);
    std::copy(i.wram.begin() + 0x400, i.wram.begin() + 0x2000, iw.begin() + 0x400);
    std::copy(n.sram.begin(), n.sram.begin() + 0x2000, ns.begin());
    std::copy(i.sram.begin(), i.sram.begin() + 0x2000, is.begin());
    for (uint32_t a = 0x1015; a < 0x1075; a++) ASSERT_EQ(nw[a], iw[a]) << b.name << " boss RAM $" << std::hex << a;
    // a advances by 4 and k fills the gap, so the bytes compared are consecutive, from $0F00 +
    // slot to $1DFF + slot. Fields of the other slots in that range are compared as well.
    for (uint32_t a = 0x0F00; a < 0x1E00; a += 4)
      for (uint32_t k = 0; k < 4; k++) ASSERT_EQ(ns[a + slot + k], is[a + slot + k]) << b.name << " slot field $" << std::hex << (0x6000 + a);
    ASSERT_EQ(sounds(n), sounds(i)) << b.name;
  }
}

TEST_F(Bank0F, GonkelFightOverFrames) {
  const uint16_t X = 0x20;
  Fight f;
  f.states = {{0x00, bank_0F_9DED_M1X1}, {0x01, bank_0F_9E37_M1X1}, {0x02, bank_0F_9EC6_M1X1},
              {0x03, bank_0F_9EF4_M1X1}, {0x04, bank_0F_9EF4_M1X1}, {0x05, bank_0F_9F29_M1X1},
              {0x06, bank_0F_9FD4_M1X1}, {0x07, bank_0F_A058_M1X1}, {0x08, bank_0F_A0C4_M1X1},
              {0x09, bank_0F_A12A_M1X1}, {0x0A, bank_0F_A230_M1X1}, {0x0B, bank_0F_A1B8_M1X1},
              {0x0C, bank_0F_A14D_M1X1}, {0x0D, bank_0F_A318_M1X1}, {0x0E, bank_0F_A383_M1X1},
              {0x0F, bank_0F_A515_M1X1}, {0x10, bank_0F_A56A_M1X1}, {0x11, bank_0F_A5BF_M1X1}};
  f.engine = [](unsigned frame, std::vector<uint8_t>& lw, std::vector<uint8_t>& ls) {
    lw[0x30] = uint8_t(frame);
    auto dec16 = [&](uint32_t a) {
      uint16_t v = uint16_t(ls[a] | ls[a + 1] << 8);
      // The timer stops at 0 instead of wrapping to $FFFF, because the states wait for it to be
      // zero.
      if (v) v--;
      ls[a] = uint8_t(v), ls[a + 1] = uint8_t(v >> 8);
    };
    dec16(0x1A96 + X);
    if (lw[0x1060]) lw[0x1060]--;
    // Lands every seventh frame, touches a side now and then; the player
    // walks across the boss.
    ls[0x1860 + X] = uint8_t((frame % 7 == 0 ? 1 : 0) | (frame % 23 == 11 ? 4 : 0));
    // The player starts at $0100, the boss's own starting position, and moves 3 to the right each
    // frame, so the difference of the two changes throughout the fight.
    const uint16_t px = uint16_t(0x0100 + 3 * frame);
    ls[0x008C] = uint8_t(px), ls[0x008D] = uint8_t(px >> 8);
    // A thrown sprite in slot 2 hits the boss once; later the fight sinks.
    if (frame == 70) {
      // As in the single knock-back cases, contact value 9 goes with the sprite at offset 8. Its
      // speed is $FE80, or -384. The contact is cleared again on the other frames, so the hit
      // lasts one frame.
      ls[0x1D36 + X] = 0x09;
      ls[0x0F08] = 0x10, ls[0x0F09] = 0;
      ls[0x1D38 + 8] = 1;
      ls[0x1220 + 8] = 0x80, ls[0x1221 + 8] = 0xFE;
    } else {
      ls[0x1D36 + X] = 0;
    }
    // The sinking states are entered by force here, so they are run whatever path the fight has
    // taken up to frame 150.
    if (frame == 150) lw[0x105F] = 0x0E;
    // The sinking stages end on the boss's height.
    if (frame == 170) ls[0x1182 + X] = 0xD0;
    if (frame == 190) ls[0x1183 + X] = 0x08;
  };
  std::vector<uint8_t> wram(0x2000, 0), sram(0x2000, 0);
  wram[0x021A] = 0x01;
  sram[0x0F00 + X] = 0x10;
  sram[0x10E2 + X] = 0x00, sram[0x10E3 + X] = 0x01;
  sram[0x1A96 + X] = 0x10;
  std::set<uint8_t> seen;
  run_fight(h(), f, X, wram, sram, 240, seen);
  EXPECT_GE(seen.size(), 8u) << "states visited";
}

TEST_F(Bank0F, MorvathFightOverFrames) {
  const uint16_t X = 0x14;
  Fight f;
  f.states = {{0x00, bank_0F_B31A_M1X1}, {0x01, bank_0F_B337_M1X1}, {0x02, bank_0F_B363_M1X1},
              {0x03, bank_0F_B391_M1X1}, {0x04, bank_0F_B425_M1X1}, {0x06, bank_0F_B523_M1X1},
              {0x07, bank_0F_B53C_M1X1}, {0x08, bank_0F_B4A5_M1X1}, {0x0C, bank_0F_B523_M1X1}};
  f.engine = [](unsigned frame, std::vector<uint8_t>& lw, std::vector<uint8_t>& ls) {
    lw[0x30] = uint8_t(frame);
    if (lw[0x1060]) lw[0x1060]--;
    ls[0x00AC] = frame < 5 ? 0x20 : 0;
    const uint16_t y = uint16_t(0x00A0 + frame);
    ls[0x1182 + X] = uint8_t(y), ls[0x1183 + X] = uint8_t(y >> 8);
    // dp $10: a random byte.
    ls[0x1970] = uint8_t(frame * 73 + 5);
    // A head-bop once.
    ls[0x0F00 + X] = frame == 650 ? 0x0E : 0x10;
    // The state after the jump start leaves to the turning state.
    if (lw[0x105F] == 0x09) lw[0x105F] = 0x08;
    // States 5 and 9 have no entry in the map and would end the run, so they are passed on to
    // states that do.
    if (lw[0x105F] == 0x05) lw[0x105F] = 0x04;
  };
  std::vector<uint8_t> wram(0x2000, 0), sram(0x2000, 0);
  wram[0x105C] = 0x42;
  wram[0x105D] = 0x10;
  wram[0x1064] = 0xF0;
  sram[0x1362 + X] = 0x00, sram[0x1363 + X] = 0x04;
  std::set<uint8_t> seen;
  run_fight(h(), f, X, wram, sram, 800, seen);
  // The set is sorted by state number, so rbegin gives the highest state visited. It is never
  // empty here: $105F starts at 0, which is in the map, so frame 0 inserts a state.
  EXPECT_GE(seen.size(), 6u) << "states visited, last " << int(*seen.rbegin());
}


// The waiting state's jump start at $1060 = $28: the direction from bit 7
// of $105E, when $105E + $40 has bit 7 clear.
TEST_F(Bank0F, MorvathJumpStart) {
  const uint16_t X = 0x0C;
  struct Case {
    uint8_t towards, direction, speed, state, timer;
  } cases[] = {{0x10, 2, 8, 8, 0x14}, {0xF0, 0, 8, 8, 0x14}, {0xC0, 0, 8, 8, 0x14}, {0x40, 1, 0, 7, 0x28}};
  // $10 + $40 = $50 has bit 7 clear, so the jump starts, with direction 2. $F0 and $C0 wrap to $30
  // and $00 and also jump, with direction 0. $40 + $40 = $80 has bit 7 set: direction, state and
  // timer stay, and $106C becomes $FE, which is -2.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.towards));
    const StartState s = boss(X, {{0x6F00u + X, {0x10}}, {0x1060, {0x28}}, {0x105E, {c.towards}}, {0x1062, {1}},
                                  {0x105F, {7}}, {0x105C, {0x60}}, {0x106C, {0}}});
    const Outcome o = h().RunNative(bank_0F_B53C_M1X1, s);
    EXPECT_EQ(o.wram[0x1062], c.direction);
    EXPECT_EQ(o.wram[0x106C], c.speed == 8 ? 8 : 0xFE);
    EXPECT_EQ(o.wram[0x105F], c.state);
    EXPECT_EQ(o.wram[0x1060], c.timer);
  }
  // The flags at the return are the timer load's, also after a state
  // number that wraps.
  const StartState s = boss(X, {{0x6F00u + X, {0x10}}, {0x1060, {0}}, {0x105F, {0xFF}}, {0x105C, {0x60}}});
  const Outcome o = h().RunNative(bank_0F_B53C_M1X1, s);
  // With $1060 at 0 the state number is incremented, and $FF wraps to 0. That increment would
  // leave Z set, so Z clear at the return shows that a later load of the timer value set the
  // flags.
  EXPECT_EQ(o.wram[0x105F], 0);
  EXPECT_EQ(o.cpu.z, 0);
  EXPECT_EQ(o.cpu.n, 0);
}

}  // namespace
