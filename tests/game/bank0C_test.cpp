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
#include "runtime/cpu_bus.h"
#include "runtime/recomp_kit.h"
#include "tests/game/fixtures.h"
#include "tests/game/harness.h"
#include "tests/game/superfx_fixture.h"

namespace {

using b00test::Harness;
using b00test::Options;
using b00test::Outcome;
using b00test::put16;
using b00test::StartState;

// Callers of ours ($0C:F100 on): call the routine (JSR or JSL), clear
// $0F6A when it returns, RTL.
#define OUTER(fn, m, site, op, len, call, body_slot, body, tgt, ret_site)                          \
  int fn(CpuState* cpu) {                                                                            \
    KIT_ENTER(#fn, 0x0C);                                                                            \
    kit::charge(cpu, F, len == 3 ? KIT_COST(m, 1, {op, uint8_t(tgt), uint8_t((tgt) >> 8)})           \
                                 : KIT_COST(m, 1, {op, uint8_t(tgt), uint8_t((tgt) >> 8), 0x0C}));   \
    static const kit::Bodies kB = [] {                                                               \
      kit::Bodies b = {{nullptr, nullptr, nullptr, nullptr}};                                        \
      b.b[body_slot] = body;                                                                         \
      return b;                                                                                      \
    }();                                                                                             \
    KIT_CALL(kit::call(cpu, F, site, 0x0C0000 | (tgt), kB));                                         \
    kit::block(cpu, F, m ? KIT_COST(1, 1, {0x9C, 0x6A, 0x0F}, {0x6B}) : KIT_COST(0, 1, {0x9C, 0x6A, 0x0F}, {0x6B})); \
    kit::wr16(cpu, kit::abs(cpu, 0x0F6A), 0);                                                         \
    if (m) kit::wr8(cpu, kit::abs(cpu, 0x0F6A), 0);                                                   \
    return kit::rtl(cpu, F, ret_site);                                                               \
  }
OUTER(outer_9613, 0, 0x0CF100, 0x20, 3, jsr, 1, CODE_0C9613_M0X1, 0x9613, 0x0CF106)
OUTER(outer_9926, 0, 0x0CF107, 0x22, 4, jsl, 1, CODE_0C9926_M0X1, 0x9926, 0x0CF10E)
OUTER(outer_9B02, 0, 0x0CF10F, 0x22, 4, jsl, 1, CODE_0C9B02_M0X1, 0x9B02, 0x0CF116)
OUTER(outer_C8D4, 0, 0x0CF117, 0x20, 3, jsr, 1, CODE_0CC8D4_M0X1, 0xC8D4, 0x0CF11D)
OUTER(outer_9F76, 0, 0x0CF11E, 0x20, 3, jsr, 1, CODE_0C9F76_M0X1, 0x9F76, 0x0CF124)

struct Outer {
  uint32_t pc;
  RecompBody body;
  uint32_t at;
};
const Outer kOuters[] = {{0x0C9613, outer_9613, 0x0CF100}, {0x0C9926, outer_9926, 0x0CF107},
                         {0x0C9B02, outer_9B02, 0x0CF10F}, {0x0CC8D4, outer_C8D4, 0x0CF117},
                         {0x0C9F76, outer_9F76, 0x0CF11E}};
const Outer* outer_of(uint32_t pc) {
  for (const Outer& o : kOuters)
    if (o.pc == pc) return &o;
  return nullptr;
}
// Callers of ours for the two entries of the shared exit, whose return takes
// bytes their own call never pushed: both runs go from the caller to the
// wait at $0C:F1F2, wherever those bytes send the return.
struct Until {
  uint32_t pc, caller;
};
const Until kUntils[] = {{0x0CE4E9, 0x0CF2EE}, {0x0CE4ED, 0x0CF359}};
constexpr uint32_t kWait = 0x0CF1F2;
const Until* until_of(uint32_t pc) {
  for (const Until& u : kUntils)
    if (u.pc == pc) return &u;
  return nullptr;
}

bool returns_long(uint32_t pc) {
  static const uint32_t kLong[] = {0x0CDA0C, 0x0CDB4D, 0x0CE4E9, 0x0CE5D6, 0x0CEA92, 0x0CEAA5,
                                   0x0CF957, 0x0CFF61};
  for (uint32_t p : kLong)
    if (p == pc) return true;
  return outer_of(pc) != nullptr;
}

std::vector<uint8_t> bytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

// A sprite of a random slot (D = $7960, DB = $0C), its fields near the
// values the routines test, the stand-ins' flags, the camera and the
// coordinate lists, the palette buffers and Super FX RAM.
StartState state_for(uint32_t pc, uint8_t widths, unsigned seed) {
  std::mt19937 rng(seed * 7919u + pc);
  auto r = [&](unsigned n) { return uint16_t(rng() % n); };
  auto pick = [&](std::initializer_list<uint16_t> v) { return *(v.begin() + rng() % v.size()); };
  StartState s;
  s.p = uint8_t((widths & 2 ? 0x20 : 0) | 0x10 | (rng() & 0xC3));
  s.kind = returns_long(pc) ? 3 : 2;
  s.caller = 0x0CF000;
  s.dp = 0x7960;
  s.db = 0x0C;
  const uint16_t x = uint16_t(4 * r(24));
  s.x = x;
  s.y = pc == 0x0C8EBF ? uint16_t(4 * r(24)) : (pc == 0x0CE5B8 || pc == 0x0CE5D6) ? uint16_t(3 * r(24)) : uint16_t(rng());
  s.a = uint16_t(rng());
  std::vector<uint8_t> dp = bytes(rng, 0x10);
  // table pointers of the animation routines into bank $0C data
  for (int k = 0; k < 6; k += 2) dp[k] = uint8_t(rng()), dp[k + 1] = 0x81;
  dp[0] = uint8_t(r(6));
  s.mem.push_back({0x007960, dp});
  s.mem.push_back({0x007972, {uint8_t(x), 0}});
  s.mem.push_back({0x007D36u + x, {uint8_t(pick({0, 0x7F, 0x80, 0xFF}))}});
  put16(s, 0x0061B6, pick({x, uint16_t(0x0100 | x), 0x0004}));
  put16(s, 0x007E04, pick({0, 0, 0x0100}));
  put16(s, 0x007C18u + x, pick({0x0010, 0x0000, uint16_t(rng())}));
  put16(s, 0x006122, pick({0x000C, 0}));
  put16(s, 0x007BB8u + x, pick({0x0008, r(0x20)}));
  for (uint32_t a : {0x7BB6u, 0x7CD6u, 0x7CD8u})
    put16(s, a + x, r(0x40)), put16(s, a, r(0x40));
  put16(s, 0x007BB8, r(0x20));
  const uint16_t other = uint16_t(4 * r(24));
  put16(s, 0x000F5E, pick({0, 0x80, other}));
  for (uint32_t a : {0x7BB6u, 0x7BB8u, 0x7CD6u, 0x7CD8u}) put16(s, a + other, r(0x40));
  for (uint32_t a : {0x7360u, 0x7222u, 0x6FA0u, 0x7040u, 0x70E2u, 0x7182u, 0x7220u, 0x7180u, 0x7902u})
    put16(s, a + x, uint16_t(rng()));
  put16(s, 0x007360u + s.y, pick({0x0105, 0x0133, 0x0233, 0x01F0}));
  put16(s, 0x007A96u + x, pick({0, 0, 0x0100, 3}));
  put16(s, 0x007402u + x, pick({0, 0x0003, 0x0090, 0x0100}));
  s.mem.push_back({0x0079D6u + x, {uint8_t(r(4)), uint8_t(r(2) ? 0 : 1)}});
  s.mem.push_back({0x007976u + x, {uint8_t(rng()), uint8_t(r(2))}});
  s.mem.push_back({0x007978u + x, {uint8_t(pick({0, 1, 2, 3, 4, 5, 7})), uint8_t(rng())}});
  s.mem.push_back({0x0079D8u + x, {uint8_t(r(8)), uint8_t(r(8)), 0}});
  put16(s, 0x007400u + x, pick({0, 2}));
  put16(s, 0x007A36u + x, pick({uint16_t(4 * r(24)), 0x0060, 0x00FF, uint16_t(rng() & 0x3FFF)}));
  put16(s, 0x007722u + x, pick({0xFFFF, 0x7FFF & uint16_t(2 * r(32)), 0x0010}));
  put16(s, 0x007902u + x, pick({uint16_t(rng() & 0x0FFE), 0x8305, 0x7FFF}));
  s.mem.push_back({0x0074A2u + x, {uint8_t(pick({0xFF, 0x06}))}});
  put16(s, 0x007362u + x, uint16_t(8 * r(64)));
  put16(s, 0x000F5A, r(2));
  s.mem.push_back({0x000EFF, {0}});
  put16(s, 0x000F6A, 0x5A5A);
  put16(s, 0x000039, uint16_t(rng()));
  put16(s, 0x00003B, uint16_t(rng()));
  s.mem.push_back({0x7E5DA6, bytes(rng, 0x500)});
  s.mem.push_back({0x006000, bytes(rng, 0x200)});
  for (uint32_t a : {0x611Cu, 0x611Eu, 0x0CF9u}) put16(s, a, uint16_t(rng()));
  s.mem.push_back({0x7021C0, bytes(rng, 0x20)});
  s.mem.push_back({0x702F2C, bytes(rng, 0x20)});
  b00test::plant_superfx_routines(s);
  return s;
}

::testing::AssertionResult compare(Harness& h, const BodyInfo& b, const StartState& s) {
  const Options opt = b00test::superfx_options(b00test::options_for(b));
  if (const Outer* o = outer_of(b.pc)) return h.Compare(o->body, o->at, s, b00test::outer_options(opt));
  if (const Until* u = until_of(b.pc)) return h.CompareUntil(u->caller, kWait, s, opt);
  return h.Compare(b.body, b.pc, s, opt);
}

std::vector<DispatchEntry> rows() {
  size_t n = 0;
  const DispatchEntry* r = bank0C_rows(&n);
  return std::vector<DispatchEntry>(r, r + n);
}

const b00test::BankPlanRegistrar kPlan(0x0C, {"bank0C_sprites", rows, [](Harness& h, const BodyInfo& b) {
                                                for (unsigned seed = 0; seed < 12; seed++) {
                                                  StartState s = state_for(b.pc, b.widths, seed);
                                                  // selectors 5 and more end two frames: pinned below
                                                  if (b.pc == 0x0CF752) s.mem.push_back({0x007978u + s.x, {uint8_t(seed % 5)}});
                                                  EXPECT_TRUE(compare(h, b, s)) << b.name << " seed " << seed;
                                                }
                                              }});

class Bank0C : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static std::vector<DispatchEntry> r = rows();
    ASSERT_TRUE(h().Load("bank0C_sprites", r.data(), r.size()));
    h().SetBounds(1000, 2000000);
  }
  static void TearDownTestSuite() { h().Unload(); }
  static Harness& h() {
    static Harness harness;
    return harness;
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
