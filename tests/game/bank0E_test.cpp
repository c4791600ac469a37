// Bank-0E bodies against the interpreter running the same 65816 code at the
// routines' ROM addresses (every body at its widths, with clocks, from
// seeded states, run by the row harness; the beam-reading list under a
// scripted latch, the Super FX start with the GSU's registers) and what each
// is stated to do: the frog pirate's calls in order, the hopping list over
// many frames, the box and exempt-ID tests and the 16-bit sprite routines.
// The rows against the inventory: Inventory.*.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "game/bank0E.h"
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
using namespace b00test::plan0E;

class Bank0E : public HarnessSuite<Bank0E> {
 protected:
  static void SetUpTestSuite() {
    static std::vector<DispatchEntry> r = rows();
    ASSERT_TRUE(h().Load("bank0E_sprites", r.data(), r.size()));
    h().SetBounds(1000, 2000000);
  }
  static const BodyInfo& info(uint32_t pc) {
    size_t n = 0;
    const BodyInfo* b = bank0E_bodies(&n);
    for (size_t i = 0; i < n; i++)
      if (b[i].pc == pc) return b[i];
    static BodyInfo none{};
    return none;
  }
  static Outcome run(uint32_t pc, const StartState& s) {
    const BodyInfo& b = info(pc);
    EXPECT_TRUE(compare(h(), b, s)) << b.name;
    return h().RunNative(pc == 0x0ECCF9 ? outer_0ECCF9 : b.body, s);
  }
};

uint16_t w(const std::vector<uint8_t>& m, uint32_t a) { return uint16_t(m[a] | (m[a + 1] << 8)); }
// A word of bank $00 as the routines address it: low work RAM below $2000,
// the cartridge-RAM window at $6000-$7FFF.
uint16_t wd(const Outcome& o, uint32_t a) { return a < 0x2000 ? w(o.wram, a) : w(o.sram, a - 0x6000); }
uint8_t bd(const Outcome& o, uint32_t a) { return a < 0x2000 ? o.wram[a] : o.sram[a - 0x6000]; }
std::vector<uint16_t> call_log(const Outcome& o) {
  std::vector<uint16_t> v;
  for (unsigned k = 0; k < o.wram[0x0EFF]; k += 2) v.push_back(w(o.wram, 0x0E00 + k));
  return v;
}

StartState sprite(uint16_t x, uint8_t kind = 2, uint8_t p = 0x10) {
  StartState s;
  s.p = p;
  s.kind = kind;
  s.caller = 0x0EF800;
  s.dp = 0x7960;
  s.db = 0x0E;
  s.x = x;
  s.mem.push_back({0x007972, {uint8_t(x), 0}});
  s.mem.push_back({0x000EFF, {0}});
  put16(s, 0x000F6A, 0x5A5A);
  for (uint32_t a : {0x61B0u, 0x0B55u, 0x0398u}) put16(s, a, 0);
  return s;
}

// The frog pirate's calls in order, by state, freeze and $7900,X: the
// interpreted routines log 1-6 ($0E:E112 ... $0E:E4DD), 7 ($03:AF23),
// 8 and 9 (the moves while frozen), the handlers their address | $8000.
TEST_F(Bank0E, FrogPirateCallsItsCalleesInOrder) {
  struct Case {
    const char* what;
    uint8_t state;
    uint16_t w7900;
    bool frozen;
    std::vector<uint16_t> log;
  } cases[] = {
      {"state 0, moving", 0, 0x0100, false, {1, 3, 4, 0xE540, 5, 6}},
      {"state 0, frozen", 0, 0x0100, true, {1, 8, 9, 3, 4, 0xE540}},
      {"state 12, at rest", 12, 0, false, {1, 2, 7, 3, 4, 0xEA0B, 5, 6}},
      {"state 7 shares state 2's handler", 7, 0x0001, false, {1, 3, 4, 0xE699, 5, 6}},
      {"state 13, frozen", 13, 0x0100, true, {1, 8, 9, 0xEA97}},
      {"state 20, not frozen", 20, 0x0100, false, {1, 0xEC2C}},
      {"state 21: the third path", 21, 0x0100, false, {1, 7, 3}},
      {"state $80: the third path", 0x80, 0, false, {1, 7, 3}},
      {"state $8D: handler of state 13 on the first path", 0x8D, 0x0100, false, {1, 3, 4, 0xEA97, 5, 6}},
  };
  for (const Case& c : cases) {
    StartState s = sprite(0x10, 3);
    s.mem.push_back({0x0079D6 + 0x10, {c.state}});
    put16(s, 0x007900 + 0x10, c.w7900);
    if (c.frozen) put16(s, 0x000B55, 0x0100);
    const Outcome o = run(0x0EE023, s);
    EXPECT_EQ(call_log(o), c.log) << c.what;
    EXPECT_EQ(o.cpu.mf, 0) << c.what;
  }
  // An index of 42 or more lies past the table: the body hands the call
  // to the interpreter, which jumps through the word after the table as
  // the console does; what precedes it runs natively.
  for (uint8_t state : {0x95, 0xFF}) {
    StartState s = sprite(0x10, 3);
    s.mem.push_back({0x0079D6 + 0x10, {state}});
    put16(s, 0x007900 + 0x10, 0x0100);
    const Outcome o = h().RunNative(main_frog_pirate_M0X1, s);
    EXPECT_TRUE(o.handover.hit) << int(state);
    EXPECT_EQ(o.handover.site, 0x0EE059u) << int(state);
    const std::vector<uint16_t> log = call_log(o);
    EXPECT_EQ(std::vector<uint16_t>(log.begin(), log.begin() + std::min<size_t>(3, log.size())),
              (std::vector<uint16_t>{1, 3, 4}))
        << int(state);
  }
  // The end of the first path, the second path's player word, and the two
  // routines of its own.
  struct Speed {
    uint16_t speed, target;
  } speeds[] = {{0xFFF0, 0}, {0xFFEF, 0x0040}, {0x0010, 0x0040}, {0x000F, 0}};
  for (const Speed& c : speeds) {
    StartState s = sprite(0x10, 3);
    put16(s, 0x007900 + 0x10, 1);
    put16(s, 0x007860 + 0x10, 1);
    put16(s, 0x007220 + 0x10, c.speed);
    const Outcome o = run(0x0EE023, s);
    EXPECT_EQ(wd(o, 0x7540 + 0x10), c.target) << c.speed;
    EXPECT_EQ(wd(o, 0x7220 + 0x10), c.target ? c.speed : 0) << c.speed;
  }
  for (uint16_t player : {0x0166, 0x0167}) {
    StartState s = sprite(0x10, 3);
    s.mem.push_back({0x0079D6 + 0x10, {15}});
    put16(s, 0x0060BE, player);
    put16(s, 0x006124, 0x7777);
    const Outcome o = run(0x0EE023, s);
    EXPECT_EQ(wd(o, 0x6124), player == 0x0166 ? 0x000C : 0x7777);
  }
  struct Hold {
    uint8_t off, last, ref, off_after, last_after;
    int16_t dx;
  } holds[] = {{0xF0, 3, 5, 0xEE, 5, -18}, {0xFE, 5, 3, 0, 3, 0}};
  for (const Hold& c : holds) {
    StartState s = sprite(0x18);
    s.mem.push_back({0x007900 + 0x18, {c.last, c.off}});
    s.mem.push_back({0x0079D9 + 0x18, {c.ref}});
    put16(s, 0x0070E2 + 0x18, 0x0400);
    const Outcome o = run(0x0EEDF2, s);
    EXPECT_EQ(bd(o, 0x7901 + 0x18), c.off_after);
    EXPECT_EQ(bd(o, 0x7900 + 0x18), c.last_after);
    EXPECT_EQ(wd(o, 0x608C), uint16_t(0x0400 + c.dx));
  }
  StartState s = sprite(0x18);
  s.mem.push_back({0x0079D8 + 0x18, {0}});
  s.mem.push_back({0x007402 + 0x18, {0x10}});
  const Outcome o = run(0x0EE519, s);
  EXPECT_EQ(bd(o, 0x7041 + 0x18), uint8_t(8 * ((0x10 * 3 + 1) + (0x10 * 7 + 3))));
}

// The row fixture's frog pirate states with the list drawn whole: from
// every seed the body and the interpreter agree.
TEST_F(Bank0E, FrogPirateRowStatesAgreeWithTheInterpreter) {
  const BodyInfo& b = info(0x0EE023);
  for (unsigned seed = 0; seed < 12; seed++) EXPECT_TRUE(compare(h(), b, state_for(b.pc, b.widths, seed, 0x30))) << seed;
}

// The hopping list: the first frame clears entries 2, 4 and 6 but not 0;
// then many frames, each compared with the interpreter under a scripted
// beam, the list carried from one frame to the next; phases stay 0-2 and
// the y speed never exceeds +16.
TEST_F(Bank0E, HoppingListOverManyFrames) {
  StartState s = sprite(0x20);
  put16(s, 0x0079D8 + 0x20, 0);
  std::vector<uint8_t> init(0x30, 0x05);
  init[0x18] = 0;  // entry 0 resting, its countdown running
  s.mem.push_back({0x000DC6, init});
  s.beam = {{100, 10}, {700, 20}, {1200, 30}, {5, 40}};
  Outcome o = run(0x0E8C9A, s);
  EXPECT_EQ(wd(o, 0x79D8 + 0x20), 1);
  // The turn value and direction bytes, which no step of a resting entry
  // writes: cleared for entries 2, 4 and 6, kept for entry 0.
  for (int e = 0; e < 8; e += 2) {
    EXPECT_EQ(o.wram[0x0DE6 + e], e ? 0 : 5) << e;
    EXPECT_EQ(o.wram[0x0DE7 + e], e ? 0 : 5) << e;
  }
  std::vector<uint8_t> list(o.wram.begin() + 0x0DC6, o.wram.begin() + 0x0DF6);
  uint8_t random = bd(o, 0x7970);
  std::mt19937 rng(5);
  bool hopped = false;
  for (int frame = 0; frame < 120; frame++) {
    StartState f = sprite(0x20);
    put16(f, 0x0079D8 + 0x20, 1);
    f.mem.push_back({0x000DC6, list});
    f.mem.push_back({0x007970, {random}});
    for (int k = 0; k < 4; k++) f.beam.push_back({uint16_t(rng() % 1364), uint16_t(rng() % 262)});
    o = run(0x0E8C9A, f);
    list.assign(o.wram.begin() + 0x0DC6, o.wram.begin() + 0x0DF6);
    random = bd(o, 0x7970);
    for (int e = 2; e < 8; e += 2) {
      EXPECT_LE(list[0x18 + e], 2) << frame;
      EXPECT_TRUE(int8_t(list[0x11 + e]) <= 16) << frame;
      hopped |= list[0x18 + e] == 2;
    }
    EXPECT_EQ(o.cpu.x, 0x20);
    EXPECT_EQ(o.cpu.mf, 0);
  }
  EXPECT_TRUE(hopped);
  // Phase 0 with R = 7: four hops, direction 1; the same direction hops at
  // once, the other turns first. A phase of 3 or more has the interpreter make the
  // call through the word after the table, as the console does: phase 3
  // reads $0000 there, where a routine of ours notes the call.
  for (uint8_t dir : {1, 0}) {
    StartState p = sprite(0, 2, 0x30);
    p.y = 2;
    p.mem.push_back({0x007970, {0x07}});
    std::vector<uint8_t> l(0x30, 0);
    l[0x21 + 2] = dir;
    p.mem.push_back({0x000DC6, l});
    const Outcome q = run(0x0E8CF6, p);
    EXPECT_EQ(q.wram[0x0DEE + 2], 4);
    EXPECT_EQ(q.wram[0x0DDE + 2], dir ? 2 : 1);
    EXPECT_EQ(q.wram[0x0DD7 + 2], dir ? 0xF8 : 0);
    EXPECT_EQ(q.wram[0x0DD6 + 2], dir ? 0xFE : 0);
    EXPECT_EQ(q.wram[0x0DDF + 2], 4);
  }
  {
    StartState p = sprite(4, 2, 0x30);
    std::vector<uint8_t> l(0x30, 0);
    l[0x18 + 4] = 3;
    p.mem.push_back({0x000DC6, l});
    p.mem.push_back({0x000000, {0xA9, 0x05, 0x8D, 0x6A, 0x0F, 0x60}});
    const Outcome q = h().RunNative(CODE_0E8CEA_M1X1, p);
    EXPECT_TRUE(q.finished);
    EXPECT_EQ(q.wram[0x0F6A], 5) << "the call through the word after the table";
    EXPECT_EQ(q.cpu.s, p.s);
    EXPECT_TRUE(compare(h(), info(0x0E8CEA), p));
  }
  // Motion: the y speed's limit and the landing.
  struct Fall {
    uint8_t speed, speed_after;
    uint16_t height, height_after;
  } falls[] = {{0xF0, 0xF1, 0x0000, 0xFFF1}, {0x0F, 0x10, 0xFF00, 0xFF10}, {0x7F, 0x10, 0xFF00, 0xFF10},
               {0xF5, 0xF6, 0xFFF0, 0xFFE6}, {0x00, 0x00, 0x0000, 0x0000}, {0x04, 0x00, 0xFFFE, 0x0000}};
  for (const Fall& c : falls) {
    StartState p = sprite(6, 2, 0x30);
    std::vector<uint8_t> l(0x30, 0);
    l[0x11 + 6] = c.speed;
    l[0x08 + 6] = uint8_t(c.height);
    l[0x09 + 6] = uint8_t(c.height >> 8);
    p.mem.push_back({0x000DC6, l});
    const Outcome q = run(0x0E8D9B, p);
    EXPECT_EQ(q.wram[0x0DD7 + 6], c.speed_after) << int(c.speed);
    EXPECT_EQ(w(q.wram, 0x0DCE + 6), c.height_after) << int(c.speed);
  }
}

// The box and exempt-ID tests and the small routines.
TEST_F(Bank0E, BoxAndIdTests) {
  struct Box {
    uint16_t dx, dy, ext;
    bool overlap;
    bool y_tested;
  } boxes[] = {{0, 0, 8, true, true},          {0x0010, 0, 8, false, false}, {0xFFF0, 0, 8, true, true},
               {0xFFEF, 0, 8, false, false},   {0, 0x0010, 8, false, true}};
  for (const Box& c : boxes) {
    StartState s = sprite(0x08);
    for (uint32_t a : {0x6120u, 0x6122u}) put16(s, a, c.ext);
    put16(s, 0x007BB6 + 8, c.ext);
    put16(s, 0x007BB8 + 8, c.ext);
    put16(s, 0x007C16 + 8, c.dx);
    put16(s, 0x007C18 + 8, c.dy);
    put16(s, 0x007962, 0x4444);
    const Outcome o = run(0x0E985E, s);
    EXPECT_EQ(o.cpu.c, c.overlap ? 0 : 1) << c.dx << " " << c.dy;
    EXPECT_EQ(wd(o, 0x7962), c.y_tested ? 0x0010 : 0x4444);
  }
  for (uint16_t id : {0x0155, 0x0156, 0x0157}) {
    StartState s = sprite(0x0C, 3);
    put16(s, 0x007360 + 0x0C, id);
    const Outcome o = run(0x0EBE8D, s);
    EXPECT_EQ(o.cpu.z, id == 0x0156);
    EXPECT_EQ(o.cpu.c, id >= 0x0156);
    EXPECT_EQ(o.cpu.a, id);
  }
  struct Step {
    uint16_t timer;
    uint8_t count, count_after;
    uint16_t timer_after;
  } steps[] = {{3, 5, 5, 3}, {0x0100, 5, 5, 0x0100}, {0, 8, 0, 1}, {0, 5, 6, 1}};
  for (const Step& c : steps) {
    StartState s = sprite(0x0C);
    put16(s, 0x007A98 + 0x0C, c.timer);
    s.mem.push_back({0x0079D9 + 0x0C, {c.count}});
    const Outcome o = run(0x0EA11D, s);
    EXPECT_EQ(bd(o, 0x79D9 + 0x0C), c.count_after);
    EXPECT_EQ(wd(o, 0x7A98 + 0x0C), c.timer_after);
  }
  struct Contact {
    uint8_t type, state;
    bool called;
  } contacts[] = {{0x80, 7, false}, {0x80, 9, true}, {0x80, 5, true}, {0x00, 7, true}};
  for (const Contact& c : contacts) {
    StartState s = sprite(0x0C, 2, 0x30);
    s.mem.push_back({0x007D36 + 0x0C, {c.type}});
    s.mem.push_back({0x0079D6 + 0x0C, {c.state}});
    const Outcome o = run(0x0EABAC, s);
    EXPECT_EQ(call_log(o).size(), c.called ? 1u : 0u) << int(c.type) << " " << int(c.state);
  }
  // The facing test: bit 15 of the difference.
  struct Face {
    uint16_t target, at;
    uint16_t facing;
  } faces[] = {{0x0150, 0x0140, 2}, {0x0150, 0x0160, 0}, {0xC000, 0x3000, 0}, {0x7000, 0xF000, 0}};
  for (const Face& c : faces) {
    StartState s = sprite(0x14);
    s.mem.push_back({0x0061B3, {0x80}});
    put16(s, 0x00611C, c.target);
    put16(s, 0x007CD6 + 0x14, c.at);
    put16(s, 0x007400 + 0x14, 0x5555);
    const Outcome o = run(0x0EEE6C, s);
    EXPECT_EQ(wd(o, 0x7400 + 0x14), c.facing) << c.target;
  }
  // The screen table: an OR of the two high bytes.
  StartState t = sprite(0x14, 3);
  put16(t, 0x007960, 0x1200);
  put16(t, 0x007962, 0x0100);
  t.mem.push_back({0x006CAA + 0x12, {0x9A, 0x3C}});
  const Outcome q = run(0x0EFF63, t);
  EXPECT_EQ(q.cpu.y, 0x9A);
  EXPECT_EQ(q.cpu.x, 0x14);
  EXPECT_EQ(wd(q, 0x7964), 0x0010);
}

// The 16-bit sprite routines.
TEST_F(Bank0E, SpriteRoutinesWithA16) {
  for (auto c : {std::pair<uint16_t, uint16_t>{0x0002, 0x00F0}, {0xFFFF, 0x0108}}) {
    StartState s = sprite(0x0C);
    put16(s, 0x0072C0 + 0x0C, c.first);
    put16(s, 0x007A38 + 0x0C, 0x0100);
    EXPECT_EQ(wd(run(0x0EC858, s), 0x7A38 + 0x0C), c.second);
  }
  for (auto c : {std::pair<uint16_t, uint16_t>{0x0100, 0x04A2}, {0x0001, 0x04E2}}) {
    StartState s = sprite(0x0C);
    put16(s, 0x007978 + 0x0C, c.first);
    EXPECT_EQ(wd(run(0x0EC8C4, s), 0x6FA0 + 0x0C), c.second);
  }
  {
    StartState s = sprite(0x14);
    b00test::plant_superfx_routines(s);
    const Outcome o = run(0x0EC914, s);
    EXPECT_EQ(w(o.gsu, 20), 0x0014);
    EXPECT_EQ(o.cpu.x, 0x14);
  }
  // Effect (carry from Y >= 6) or spawn.
  struct Effect {
    uint8_t step;
    int carry;  // -1: the spawn path
  } effects[] = {{5, 1}, {3, 0}, {2, -1}};
  for (const Effect& c : effects) {
    StartState s = sprite(0x0C);
    s.mem.push_back({0x0079D8 + 0x0C, {c.step}});
    put16(s, 0x000F5A, 0x0008);
    put16(s, 0x000F5C, 0x0040);
    put16(s, 0x007400 + 0x0C, 2);
    put16(s, 0x007220 + 0x0C, 0x0010);
    put16(s, 0x0070E2 + 0x0C, 0x0123);
    const Outcome o = run(0x0ECC34, s);
    if (c.carry >= 0) {
      EXPECT_EQ(o.cpu.c, c.carry);
      EXPECT_EQ(call_log(o), std::vector<uint16_t>{0x20});
      EXPECT_EQ(w(o.wram, 0x0000), 0x0123);
    } else {
      EXPECT_EQ(wd(o, 0x7220 + 0x40), 0xFF10);
      EXPECT_EQ(wd(o, 0x70E2 + 0x40), 0x0123);
      EXPECT_EQ(w(o.wram, 0x0F46), 0x0040) << "handed over with Y = the new slot";
    }
  }
  // Removal ends the caller's frame; otherwise the caller resumes.
  for (uint16_t carry : {0, 1}) {
    StartState s = sprite(0x1C, 3);
    s.mem.push_back({0x007902 + 0x1C, {0}});
    put16(s, 0x000F5A, carry);
    put16(s, 0x006F00 + 0x1C, 0x0010);
    put16(s, 0x007722 + 0x1C, 0xFFFF);
    const Outcome o = run(0x0ECCF9, s);
    EXPECT_EQ(wd(o, 0x6F00 + 0x1C), carry ? 0 : 0x0010);
    EXPECT_EQ(w(o.wram, 0x0F6A), carry ? 0x5A5A : 0);
  }
  {
    StartState s = sprite(0x1C);
    put16(s, 0x007978 + 0x1C, 0xFFFF);
    const Outcome o = run(0x0EBB38, s);
    EXPECT_EQ(bd(o, 0x79D6 + 0x1C), 4);
    EXPECT_EQ(wd(o, 0x6FA0 + 0x1C), 0x6862);
  }
  {
    StartState s = sprite(0x1C);
    put16(s, 0x007A36 + 0x1C, 0x0030);
    const Outcome o = run(0x0E814D, s);
    EXPECT_EQ(call_log(o), (std::vector<uint16_t>{0x0030, 0x0032}));
    EXPECT_EQ(w(o.wram, 0x0F40), 0x0034);
  }
}

}  // namespace
