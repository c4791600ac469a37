// Bank-0D bodies against the interpreter running the same 65816 code at the
// routines' ROM addresses (every body at its widths, with clocks, from
// seeded states, run by the row harness; the Super FX set-ups with the
// GSU's registers and game-pak RAM) and what each is stated to do: the
// contact and box tests with their returns past the caller, the crate and
// its companions, the per-instance tables at $0F77-$0FE8 and the VRAM record.
// The rows against the inventory: Inventory.*.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "game/bank0D.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bodies/kit.h"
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
using b00test::StartState;
using namespace b00test::plan0D;

class Bank0D : public HarnessSuite<Bank0D> {
 protected:
  static void SetUpTestSuite() {
    static std::vector<DispatchEntry> r = rows();
    ASSERT_TRUE(h().Load("bank0D_sprites", r.data(), r.size()));
    h().SetBounds(1000, 2000000);
  }
  static const BodyInfo& info(uint32_t pc) {
    size_t n = 0;
    const BodyInfo* b = bank0D_bodies(&n);
    for (size_t i = 0; i < n; i++)
      if (b[i].pc == pc) return b[i];
    static BodyInfo none{};
    return none;
  }
  // Both runs compared, then the native outcome.
  static Outcome run(uint32_t pc, const StartState& s) {
    const BodyInfo& b = info(pc);
    EXPECT_TRUE(compare(h(), b, s)) << b.name;
    const Outer* o = outer_of(pc);
    return h().RunNative(o ? o->body : b.body, s);
  }
};

uint16_t w(const std::vector<uint8_t>& m, uint32_t a) { return uint16_t(m[a] | (m[a + 1] << 8)); }
// A word of bank $00 as the routines address it: low work RAM below $2000,
// the cartridge-RAM window at $6000-$7FFF.
uint16_t wd(const Outcome& o, uint32_t a) { return a < 0x2000 ? w(o.wram, a) : w(o.sram, a - 0x6000); }

StartState sprite(uint16_t x, uint8_t kind = 2) {
  StartState s;
  s.p = 0x10;
  s.kind = kind;
  s.caller = 0x0DF000;
  s.dp = 0x7960;
  s.db = 0x0D;
  s.x = x;
  s.mem.push_back({0x007972, {uint8_t(x), 0}});
  put16(s, 0x000F6A, 0x5A5A);
  return s;
}

// The three-point test and its one-point entry: a touch runs the contact
// response once and ends the caller's frame too (the caller's $0F6A stays);
// a miss reloads X and returns to the caller. The sums are unsigned: equal
// to the box size misses, one below touches, a wrapped sum misses.
TEST_F(Bank0D, PointTestsTouchOnceAndReturnPastTheCaller) {
  struct Case {
    const char* what;
    uint32_t pc;
    uint16_t x;
    std::vector<uint16_t> pts;  // dp $00-$0A
    uint16_t r1, r3;
    uint16_t slot18, slot76;    // dp $18,X, dp $76,X
    bool touch;
  } cases[] = {
      {"touch at X = 4", 0x0D8284, 0, {0, 0, 5, 0, 0, 5}, 0x10, 0x10, 0, 0, true},
      {"sum equal to R1 misses", 0x0D8284, 0, {0, 0, 0, 0x10, 0x10, 0x10}, 0x10, 0x10, 0, 0, false},
      {"one below R1 and R3 touches at X = 0", 0x0D8284, 0, {0x0F, 0x20, 0x20, 0x0F, 0x20, 0x20}, 0x10, 0x10, 0, 0, true},
      {"wrapped sum misses", 0x0D8284, 0, {0xFFFF, 0x20, 0x20, 0xFFFF, 0x20, 0x20}, 0x10, 0x10, 0, 0, false},
      {"one point, X = 0: the sum plus one", 0x0D821E, 0, {0, 0, 0, 0, 0, 0}, 0x40, 0x10, 0x07, 0x08, false},
      {"one point, X = 0: touch", 0x0D821E, 0, {0, 0, 0, 0, 0, 0}, 0x40, 0x11, 0x07, 0x08, true},
      {"one point, X = 4: then X = 2", 0x0D821E, 4, {0, 0, 1, 0, 0, 1}, 0x10, 0x10, 0x30, 0x01, true},
  };
  for (const Case& c : cases) {
    StartState s = sprite(c.x, 2);
    s.mem.push_back({0x007972, {0x08, 0}});
    std::vector<uint8_t> dp;
    for (uint16_t v : c.pts) dp.push_back(uint8_t(v)), dp.push_back(uint8_t(v >> 8));
    dp.resize(0x10, 0);
    s.mem.push_back({0x007960, dp});
    put16(s, 0x3000, 0);
    put16(s, 0x3002, c.r1);
    put16(s, 0x3004, 0);
    put16(s, 0x3006, c.r3);
    put16(s, 0x007978u + c.x, c.slot18);
    put16(s, 0x0079D6u + c.x, c.slot76);
    const Outcome o = run(c.pc, s);
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(wd(o, 0x0F58), c.touch ? 1 : 0) << c.what << ": contact responses";
    EXPECT_EQ(wd(o, 0x0F6A), c.touch ? 0x5A5A : 0) << c.what << ": the caller resumed";
    EXPECT_EQ(o.cpu.x, 0x08) << c.what;
  }
}

// The timer-gated contact, the contact-type switch and the push of the
// slot-0 object.
TEST_F(Bank0D, ContactSwitchesAndThePush) {
  struct Case {
    const char* what;
    uint32_t pc;
    uint8_t contact, d76;
    uint16_t timer;
    uint16_t hits, bbd1, bc1b;
    bool cleared18;
  } cases[] = {
      {"gated: timer running", 0x0DF0A3, 0x80, 0, 1, 0, 0, 0, false},
      {"gated: contact", 0x0DF0A3, 0x80, 0, 0, 1, 0, 0, false},
      {"gated: no player contact", 0x0DF0A3, 0x7F, 0, 0, 0, 0, 0, false},
      {"switch: dp $76,X set", 0x0DBBB1, 0x05, 1, 0, 0, 0, 0, true},
      {"switch: type $FF", 0x0DBBB1, 0xFF, 0, 0, 0, 0, 1, false},
      {"switch: type 0", 0x0DBBB1, 0x00, 0, 0, 0, 0, 0, true},
      {"switch: type 1", 0x0DBBB1, 0x01, 0, 0, 0, 1, 0, true},
  };
  for (const Case& c : cases) {
    StartState s = sprite(0x0C);
    s.mem.push_back({0x007D36 + 0x0C, {c.contact}});
    s.mem.push_back({0x0079D6 + 0x0C, {c.d76}});
    s.mem.push_back({0x007978 + 0x0C, {0x77}});
    put16(s, 0x007AF8 + 0x0C, c.timer);
    put16(s, 0x0060D4, 0x1234);
    const Outcome o = run(c.pc, s);
    EXPECT_EQ(wd(o, 0x0F58), c.hits) << c.what;
    EXPECT_EQ(wd(o, 0x0F40), c.bbd1) << c.what;
    EXPECT_EQ(wd(o, 0x0F42), c.bc1b) << c.what;
    if (c.pc == 0x0DF0A3) { EXPECT_EQ(wd(o, 0x6000 + 0x00D4), c.hits ? 0 : 0x1234) << c.what; }
    if (c.pc == 0x0DBBB1) { EXPECT_EQ(o.sram[0x1978 + 0x0C], c.cleared18 ? 0 : 0x77) << c.what; }
  }
  for (uint16_t d00 : {0x0000, 0x8000}) {
    StartState s = sprite(0x10, 3);
    s.a = 0x0010;
    put16(s, 0x007960, d00);
    put16(s, 0x007BB6, 0x0008);
    put16(s, 0x007CD6 + 0x10, 0x0100);
    put16(s, 0x007CD6, 0x0040);
    put16(s, 0x0070E2, 0x1000);
    put16(s, 0x007220, 0x0003);
    const Outcome o = run(0x0D9535, s);
    EXPECT_EQ(wd(o, 0x70E2), d00 ? 0x1000 - 0x18 + 0xC0 : 0x1000 + 0x18 + 0xC0) << d00;
    EXPECT_EQ(wd(o, 0x7220), 0xFFFD);
  }
}

// The crate set-up: the starting position recorded once, the raised levels
// ($0136 = 3 or $0D) handed to the interpreter with A = y + 8, the others
// calling $0D:9111; the companion spawn and the range check's removal.
TEST_F(Bank0D, CrateSetUpSpawnAndRemoval) {
  struct Case {
    uint8_t level, dp16;
    bool mark;  // $03:D400 reports Z clear
  } cases[] = {{3, 0, true}, {0x0D, 1, false}, {4, 0, false}, {0, 1, true}};
  for (const Case& c : cases) {
    StartState s = sprite(0x14, 3);
    put16(s, 0x000136, c.level);
    s.mem.push_back({0x007976 + 0x14, {c.dp16}});
    put16(s, 0x0070E2 + 0x14, 0x0345);
    put16(s, 0x007182 + 0x14, 0x0200);
    put16(s, 0x007900 + 0x14, 0x1111);
    put16(s, 0x0079D9 + 0x14, 0x0007);
    put16(s, 0x000F5A, c.mark ? 0x10 : 0);
    put16(s, 0x007400 + 0x14, 0x0202);
    const Outcome o = run(0x0D8E60, s);
    const bool raised = c.level == 3 || c.level == 0x0D;
    SCOPED_TRACE(c.level);
    EXPECT_EQ(wd(o, 0x7A36 + 0x14), 0x0100);
    EXPECT_EQ(wd(o, 0x7900 + 0x14), c.dp16 ? 0x1111 : 0x0345);
    EXPECT_EQ(wd(o, 0x79D9 + 0x14), !c.dp16 && c.mark ? 8 : 7);
    EXPECT_EQ(wd(o, 0x7720 + 0x14), raised ? 0xFFF2 : 0xFFFA);
    EXPECT_EQ(wd(o, 0x0F4C), raised ? 0x0208 : 0);
    EXPECT_EQ(wd(o, 0x0F56), raised ? 0 : 1);
    EXPECT_EQ(wd(o, 0x7400 + 0x14), raised ? 0x0202 : 0);
  }
  // Spawn: no slot; a slot kept (hand-over with A = $0060); a slot dropped.
  for (uint16_t flags : {0x0, 0xC, 0x8}) {
    StartState s = sprite(0x18, 3);
    s.db = 0x00;
    put16(s, 0x000F5A, flags);
    put16(s, 0x000F5C, 0x30);
    put16(s, 0x007960, 0x0123);
    put16(s, 0x007962, 0x0456);
    put16(s, 0x006F00 + 0x30, 0);
    const Outcome o = run(0x0D8ED7, s);
    SCOPED_TRACE(flags);
    EXPECT_EQ(o.cpu.db, 0x00);
    EXPECT_EQ(o.cpu.x, 0x18);
    EXPECT_EQ(o.cpu.c, flags == 0xC ? 1 : 0);
    EXPECT_EQ(wd(o, 0x70E2 + 0x30), flags ? 0x0123 : 0);
    EXPECT_EQ(wd(o, 0x0F4E), flags == 0xC ? 0x0060 : 0);
    EXPECT_EQ(wd(o, 0x6000 + 0x0F00 + 0x30), flags == 0xC ? 0x0010 : 0) << "freed when dropped";
  }
  struct Range {
    uint16_t pos, lo, hi, id, x;
    int cleared;  // word of $0EEF.. cleared, -1 none
  } ranges[] = {{0x0010, 0, 0x20, 0x0105, 0, -1},      {0x0020, 0, 0x20, 0x0105, 0, 0},
                {0x9000, 0, 0x20, 0x0105, 0x10, 2},    {0x0030, 0, 0x20, 0x0044, 0, 4},
                {0x0030, 0, 0x20, 0x0044, 0x0010, 6}};
  for (const Range& c : ranges) {
    StartState s = sprite(0x1C);
    put16(s, 0x007680 + 0x1C, c.pos);
    put16(s, 0x007900 + 0x1C, c.lo);
    put16(s, 0x007902 + 0x1C, c.hi);
    put16(s, 0x007360 + 0x1C, c.id);
    put16(s, 0x0070E2 + 0x1C, c.x);
    s.mem.push_back({0x000EEF, std::vector<uint8_t>(8, 0xEE)});
    put16(s, 0x006F00 + 0x1C, 0x0010);
    const Outcome o = run(0x0D8729, s);
    for (int k = 0; k < 8; k += 2)
      EXPECT_EQ(wd(o, 0x0EEF + k), k == c.cleared ? 0 : 0xEEEE) << c.pos << " " << k;
    EXPECT_EQ(wd(o, 0x6000 + 0x0F00 + 0x1C), c.cleared < 0 ? 0x0010 : 0);
  }
}

// The per-instance tables: eight counters every second byte from $0F77 +
// $0E + instance down; the row shifts; the count that hands a key on at 1
// and otherwise releases the key and removes the sprite past the caller.
TEST_F(Bank0D, PerInstanceTables) {
  {
    StartState s = sprite(0x08);
    s.p = 0x30;
    s.mem.push_back({0x0079D8 + 0x08, {0}});
    std::vector<uint8_t> t(0x12, 3);
    t[0x0E] = 0;
    s.mem.push_back({0x000F77, t});
    const Outcome o = run(0x0D8757, s);
    for (int k = 0; k < 0x12; k++)
      EXPECT_EQ(o.wram[0x0F77 + k], k % 2 ? 3 : (k == 0x0E || k > 0x0E ? (k == 0x0E ? 0 : 3) : 2)) << k;
  }
  for (uint16_t rows_at : {0xFFFF, 0x0040}) {
    StartState s = sprite(0x08);
    s.mem.push_back({0x0079D8 + 0x08, {2}});
    put16(s, 0x007362 + 0x08, rows_at);
    for (uint32_t a : {0x0FDBu, 0x0FDFu, 0x0FE3u, 0x0FE7u}) put16(s, a, uint16_t(a - 0x0FD0));
    std::vector<uint8_t> rws(0x40);
    for (size_t i = 0; i < rws.size(); i += 2) rws[i] = 0x80, rws[i + 1] = 0x10;
    s.mem.push_back({0x006040, rws});
    const Outcome o = run(0x0DA61C, s);
    EXPECT_EQ(wd(o, 0x7960), 0x000B);
    EXPECT_EQ(wd(o, 0x7966), 0x0017);
    const uint16_t base = rows_at == 0xFFFF ? 0x1080 : 0;
    if (!base) {
      EXPECT_EQ(wd(o, 0x6000 + 0x0040), 0x1075);
      EXPECT_EQ(wd(o, 0x6000 + 0x0050), 0x1075);
      EXPECT_EQ(wd(o, 0x6000 + 0x004A), 0x1071);
      EXPECT_EQ(wd(o, 0x6000 + 0x0078), 0x1093);
      EXPECT_EQ(wd(o, 0x6000 + 0x007A), 0x1097);
      EXPECT_EQ(wd(o, 0x6000 + 0x0044), 0x1080) << "not a row";
    } else {
      EXPECT_EQ(wd(o, 0x6000 + 0x0040), base);
    }
  }
  struct Count {
    uint16_t count, key;
    bool removed;
  } counts[] = {{1, 0x0009, false}, {2, 0xFFFF, true}, {0, 0xFFFF, true}};
  for (const Count& c : counts) {
    StartState s = sprite(0x20, 3);
    s.mem.push_back({0x0079D8 + 0x20, {4}});
    put16(s, 0x000FD1, c.count);
    put16(s, 0x000FC5, 0x000A);
    put16(s, 0x000F5A, 1);
    put16(s, 0x006F00 + 0x20, 0x0010);
    put16(s, 0x007722 + 0x20, 0xFFFF);
    const Outcome o = run(0x0DA69C, s);
    SCOPED_TRACE(c.count);
    EXPECT_EQ(wd(o, 0x0FD1), uint16_t(c.count - 1));
    EXPECT_EQ(wd(o, 0x7722 + 0x20), c.key);
    EXPECT_EQ(wd(o, 0x6000 + 0x0F00 + 0x20), c.removed ? 0 : 0x0010);
    EXPECT_EQ(wd(o, 0x0F6A), c.removed ? 0x5A5A : 0) << "the caller resumed";
  }
  for (uint16_t other : {0x0100, 0x0000}) {
    StartState s = sprite(0x20);
    s.mem.push_back({0x0079D8 + 0x20, {0}});
    put16(s, 0x000FD1, 0x0000);
    put16(s, 0x000FD5, other);
    const Outcome o = run(0x0DA8B8, s);
    EXPECT_EQ(wd(o, 0x0F68), other ? 0 : 1);
  }
}

// The VRAM record replaces whatever the queue held; the graphics release
// runs twice and ends the caller; the palette copy leaves colours 0 and 15.
TEST_F(Bank0D, VramRecordReleaseAndPalette) {
  StartState s = sprite(0x24);
  s.mem.push_back({0x007978 + 0x24, {4}});
  s.mem.push_back({0x7E4800, std::vector<uint8_t>(0x1A, 0x33)});
  const Outcome o = run(0x0DA4CA, s);
  const uint8_t want[] = {0x0E, 0x48, 0x01, 0x34, 0x80, 0x01, 0x18, 0x00, 0x28, 0x7E, 0xCC, 0x01, 0x0E, 0x48};
  for (size_t k = 0; k < sizeof want; k++) EXPECT_EQ(o.wram[0x4800 + k], want[k]) << k;
  EXPECT_EQ(o.wram[0x480E], 0x33) << "the old second record is no longer reached";
  EXPECT_EQ(o.cpu.db, 0x0D);
  EXPECT_EQ(o.cpu.x, 0x24);

  for (uint16_t carry : {0, 2}) {
    StartState r = sprite(0x28, 3);
    put16(r, 0x000F5A, carry);
    put16(r, 0x007722 + 0x28, 0x0004);
    put16(r, 0x007902 + 0x28, 0x0010);
    const Outcome q = run(0x0DAC2D, r);
    EXPECT_EQ(wd(q, 0x0F64), carry ? 2 : 0);
    EXPECT_EQ(wd(q, 0x0F62), carry ? 0x0014 : 0);
    EXPECT_EQ(wd(q, 0x0F6A), carry ? 0x5A5A : 0);
  }

  StartState p = sprite(0x2C);
  std::vector<uint8_t> row(0x20, 0x11), copy(0x20, 0x99);
  p.mem.push_back({0x7021C0, row});
  p.mem.push_back({0x702F2C, copy});
  const Outcome q = run(0x0DCB2A, p);
  for (int k = 0; k < 0x20; k++)
    EXPECT_EQ(q.sram[0x21C0 + k], k < 2 || k >= 0x1E ? 0x11 : 0x99) << k;
  EXPECT_EQ(q.cpu.x, 0x2C);
}

// The Super FX set-ups: idle while frozen; R4 loses the carry; the program
// result read back into dp $0C.
TEST_F(Bank0D, SuperFxSetUps) {
  struct Case {
    uint32_t freeze;
    uint8_t d19;
    bool runs;
  } cases[] = {{0, 1, true}, {0x0B56, 1, false}, {0x61B0, 1, false}, {0x0399, 1, false}, {0, 0, false}};
  for (const Case& c : cases) {
    StartState s = sprite(0x30);
    b00test::plant_superfx_routines(s);
    for (uint32_t a : {0x61B0u, 0x0B55u, 0x0398u}) put16(s, a, 0);
    if (c.freeze) s.mem.push_back({c.freeze, {1}});
    s.mem.push_back({0x007979 + 0x30, {c.d19}});
    s.mem.push_back({0x0079D7 + 0x30, {0x42}});
    s.mem.push_back({0x0079D9 + 0x30, {0xFF}});
    put16(s, 0x007902 + 0x30, 0xFFFF);
    put16(s, 0x00796C, 0x1234);
    put16(s, 0x3008, 0x5555);
    const Outcome o = run(0x0DB20B, s);
    SCOPED_TRACE(c.freeze);
    EXPECT_EQ(wd(o, 0x796C), c.runs ? 0x2468 : 0x1234);
    ASSERT_GE(o.gsu.size(), 32u);
    EXPECT_EQ(w(o.gsu, 8), c.runs ? 0x007F : 0x5555) << "R4";
    if (c.runs) { EXPECT_EQ(w(o.gsu, 20), 0x0030) << "R10"; }
  }
  StartState s = sprite(0x04);
  b00test::plant_superfx_routines(s);
  s.a = 0x0777;
  put16(s, 0x0070E2 + 4, 0x0100);
  put16(s, 0x0072C0 + 4, 0x0003);
  const Outcome o = run(0x0DFA94, s);
  EXPECT_EQ(w(o.gsu, 2), 0x00FD) << "R1 = x - the last movement";
  EXPECT_EQ(w(o.gsu, 14), 0x0777) << "R7";
  EXPECT_EQ(wd(o, 0x72C0 + 4), 0);
  StartState t = sprite(0x04);
  b00test::plant_superfx_routines(t);
  put16(t, 0x007400 + 4, 2);
  put16(t, 0x007680 + 4, 0x0010);
  const Outcome q = run(0x0DF058, t);
  EXPECT_EQ(w(q.gsu, 18), 0x0232) << "R9";
  EXPECT_EQ(w(q.gsu, 10), 0x0444) << "R5";
  EXPECT_EQ(w(q.gsu, 16), 0x0666) << "R8";
}

}  // namespace
