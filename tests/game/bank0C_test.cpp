// Bank-0C bodies against the interpreter running the same 65816 code at the
// routines' ROM addresses (every body at its widths, with clocks, from
// seeded states, run by the row harness; the Super FX set-ups with the
// GSU's registers) and what each is stated to do: the contact routines with
// their returns past the caller, the table read whose exit returns through
// bytes its call never pushed (run from callers of ours as the game runs
// it). The rows against the inventory: Inventory.*.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "game/bank0C.h"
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
using namespace b00test::plan0C;

class Bank0C : public HarnessSuite<Bank0C> {
 protected:
  static void SetUpTestSuite() {
    static std::vector<DispatchEntry> r = rows();
    ASSERT_TRUE(h().Load("bank0C_sprites", r.data(), r.size()));
    h().SetBounds(1000, 2000000);
  }
  static const BodyInfo& info(uint32_t pc) {
    size_t n = 0;
    const BodyInfo* b = bank0C_bodies(&n);
    for (size_t i = 0; i < n; i++)
      if (b[i].pc == pc) return b[i];
    static BodyInfo none{};
    return none;
  }
  static Outcome run(uint32_t pc, const StartState& s) {
    const BodyInfo& b = info(pc);
    EXPECT_TRUE(compare(h(), b, s)) << b.name;
    const Outer* o = outer_of(pc);
    return h().RunNative(o ? o->body : b.body, s);
  }
};

uint16_t w(const std::vector<uint8_t>& m, uint32_t a) { return uint16_t(m[a] | (m[a + 1] << 8)); }
uint16_t wd(const Outcome& o, uint32_t a) { return a < 0x2000 ? w(o.wram, a) : w(o.sram, a - 0x6000); }
std::vector<uint16_t> call_log(const Outcome& o) {
  std::vector<uint16_t> v;
  for (unsigned k = 0; k < o.wram[0x0EFF]; k += 2) v.push_back(w(o.wram, 0x0E00 + k));
  return v;
}

StartState sprite(uint16_t x, uint8_t kind, uint8_t p = 0x10) {
  StartState s;
  s.p = p;
  s.kind = kind;
  s.caller = 0x0CF000;
  s.dp = 0x7960;
  s.db = 0x0C;
  s.x = x;
  s.mem.push_back({0x007972, {uint8_t(x), 0}});
  s.mem.push_back({0x000EFF, {0}});
  put16(s, 0x000F6A, 0x5A5A);
  return s;
}

// The contact routines: not touching releases the player's tie (the low
// byte compared); touching with $7E04 set defeats the sprite and ends the
// caller's frame; otherwise the distance test hands over by its compare.
// The hand-off and removal twins.
TEST_F(Bank0C, ContactRoutinesAndReturnsPastTheCaller) {
  struct Case {
    const char* what;
    uint8_t contact;
    uint16_t tie, e04, dy;
    uint16_t tie_after;
    uint16_t defeats;
    uint16_t below, not_below;  // A noted by the interpreted rest ($0F44, $0F42)
    bool resumed;
  } cases[] = {
      {"not touching, tied", 0x7F, 0x000C, 0, 0, 0, 0, 0, 0, true},
      {"not touching, tie's high byte set", 0x00, 0x010C, 0, 0, 0, 0, 0, 0, true},
      {"not touching, another tie", 0x00, 0x0010, 0, 0, 0x0010, 0, 0, 0, true},
      {"touching, $7E04 high byte", 0x80, 0x000C, 0x0100, 0, 0x000C, 1, 0, 0, false},
      {"touching: -4 is not below $FFF8", 0x80, 0x000C, 0, 0x0010, 0x000C, 0, 0, 0xFFFC, true},
      {"touching: -20 is below", 0xFF, 0x000C, 0, 0x0000, 0x000C, 0, 0xFFEC, 0, true},
  };
  for (uint32_t pc : {0x0C9613u, 0x0C9926u, 0x0C9B02u})
    for (const Case& c : cases) {
      StartState s = sprite(0x0C, 3);
      s.mem.push_back({0x007D36 + 0x0C, {c.contact}});
      put16(s, 0x0061B6, c.tie);
      put16(s, 0x007E04, c.e04);
      put16(s, 0x007C18 + 0x0C, c.dy);
      put16(s, 0x006122, 0x000C);
      put16(s, 0x007BB8 + 0x0C, 0x0008);
      const Outcome o = run(pc, s);
      SCOPED_TRACE(pc);
      EXPECT_EQ(wd(o, 0x61B6), c.tie_after) << c.what;
      EXPECT_EQ(call_log(o).size(), c.defeats) << c.what;
      EXPECT_EQ(w(o.wram, 0x0F44), c.below) << c.what;
      EXPECT_EQ(w(o.wram, 0x0F42), c.not_below) << c.what;
      EXPECT_EQ(w(o.wram, 0x0F6A), c.resumed ? 0 : 0x5A5A) << c.what;
    }
  for (uint8_t contact : {0x00, 0x80}) {
    StartState s = sprite(0x10, 3);
    s.mem.push_back({0x007D36 + 0x10, {contact}});
    put16(s, 0x006F00 + 0x10, 0x0010);
    put16(s, 0x007722 + 0x10, 0xFFFF);
    const Outcome o = run(0x0CC8D4, s);
    EXPECT_EQ(call_log(o), contact ? std::vector<uint16_t>{0x12} : std::vector<uint16_t>{});
    EXPECT_EQ(wd(o, 0x6F00 + 0x10), contact ? 0 : 0x0010) << "removed";
    EXPECT_EQ(w(o.wram, 0x0F6A), contact ? 0x5A5A : 0);
  }
}

// The table read's shared exit pulls the low byte of the return address into
// the data bank and returns through the next two stack bytes: from
// CODE_0CE4E9 (JSL at $0C:F2EE) to $0C:F1E5, from CODE_0CE4ED (JSR at
// $0C:F35C, $A7 pushed before it) to $0C:A7F4; neither comes back to its
// caller. A gets the table byte (bank $00 whatever the data bank) in its
// high byte, X the word dp $12 with 16-bit index registers, Y the slot; the
// carry is set whatever it was.
TEST_F(Bank0C, SharedExitReturnsWhereTheStackBytesSay) {
  struct Case {
    uint32_t pc;
    uint8_t carry, db;
    uint16_t a, index, dp12;
  } cases[] = {
      {0x0CE4E9, 0, 0x0C, 0x1234, 0x0000, 0x0008}, {0x0CE4E9, 1, 0x7E, 0xFF00, 0x00BD, 0x0108},
      {0x0CE4ED, 0, 0x0C, 0x4321, 0x0017, 0x0008}, {0x0CE4ED, 1, 0x7E, 0x00FF, 0x00A0, 0xFF08},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.pc << " carry " << int(c.carry) << " index " << c.index);
    StartState s = sprite(0x08, 3, uint8_t(0x30 | c.carry));
    s.a = c.a;
    // The table is read in bank $00 whatever the data bank: other bytes at
    // the same address of bank $7E.
    s.db = c.db;
    s.mem.push_back({0x7EE9D4, std::vector<uint8_t>(0xC0, 0xEE)});
    put16(s, 0x0079D8 + 8, c.index);
    put16(s, 0x007972, c.dp12);
    put16(s, 0x000F6C, 0);
    Outcome o;
    EXPECT_TRUE(h().CompareUntil(until_of(c.pc)->caller, kWait, s, Options(), &o));
    const bool jsl = c.pc == 0x0CE4E9;
    const uint8_t byte = uint8_t((c.index * 11 + 5) & 0xFF);  // the synthetic table at $00:E9D4
    EXPECT_EQ(o.cpu.db, jsl ? 0xEB : 0x5E) << "the low byte of the return address";
    // Under the harness's JSL frame (S $01ED): two bytes of CODE_0CE4E9's
    // return address stay on the stack; the JSR's return takes the $A7.
    EXPECT_EQ(o.cpu.s, jsl ? 0x01EB : 0x01ED);
    EXPECT_EQ(o.cpu.a, uint16_t(byte << 8 | c.a >> 8));
    EXPECT_EQ(o.cpu.x, c.dp12);
    EXPECT_EQ(o.cpu.y, 0x08);
    EXPECT_EQ(o.cpu.c, 1);
    EXPECT_EQ(o.cpu.n, c.dp12 >> 15) << "N and Z of the load of dp $12";
    EXPECT_EQ(o.cpu.z, 0);
    EXPECT_EQ(o.cpu.mf, 1);
    EXPECT_EQ(o.cpu.xf, 0);
    EXPECT_EQ(o.cpu.pb, 0x0C);
    EXPECT_EQ(o.wram[0x0F6C], jsl ? 0x01 : 0x02) << "the landing of ours ran";
    EXPECT_EQ(w(o.wram, 0x0F6A), 0x5A5A) << "the caller was not returned to";
  }
}

// The palette row: the entry number times 3 taken as a byte (wrapping into
// the middle of an entry) or beyond the 24 entries (the code after the
// table read as a pointer); both destinations get the same 15 words and
// colour 0 stays. The sound queue takes a sound at any count.
TEST_F(Bank0C, PaletteRowAndSoundWithoutBounds) {
  for (uint16_t entry : {0x0005, 0x0056, 0x0018, 0x0040}) {
    StartState s = sprite(0x08, 2);
    put16(s, 0x0079D6 + 8, entry);
    s.mem.push_back({0x7021C0, std::vector<uint8_t>(0x20, 0xAA)});
    s.mem.push_back({0x702F2C, std::vector<uint8_t>(0x20, 0xBB)});
    const Outcome o = run(0x0CE5B1, s);
    EXPECT_EQ(w(o.sram, 0x21C0), 0xAAAA) << entry;
    EXPECT_EQ(w(o.sram, 0x2F2C), 0xBBBB) << entry;
    for (int k = 0; k < 0x1E; k += 2) EXPECT_EQ(w(o.sram, 0x21C2 + k), w(o.sram, 0x2F2E + k)) << entry;
    EXPECT_EQ(o.cpu.x, 0x08);
  }
  for (uint8_t count : {0x00, 0x7F, 0xFF}) {
    StartState s = sprite(0x08, 2);
    s.mem.push_back({0x007978 + 8, {2}});
    put16(s, 0x000057, count);
    const Outcome o = run(0x0CF752, s);
    EXPECT_EQ(w(o.wram, 0x0059 + count), 0x0022) << int(count) << ": the word at $0C:F74C";
    EXPECT_EQ(w(o.wram, 0x0057), uint16_t(count + 1)) << int(count);
    EXPECT_EQ(w(o.wram, 0x0F42), 0x01) << "handed over with the low byte of $0C:F730";
  }
}

}  // namespace
