// Bank-04 bodies against the interpreter running the same 65816 code at the
// routines' ROM addresses (every body at its widths, with clocks, from
// seeded states, run by the row harness), what each routine is stated to
// do, and the entry functions. The rows against the inventory: Inventory.*.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "game/bank04.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "tests/game/harness_suite.h"

namespace {

using b00test::Harness;
using b00test::Options;
using b00test::Outcome;
using b00test::StartState;
using b00test::put16;

// In the 65816 status byte, $20 makes the accumulator 8 bits wide and $10 does the same for the
// index registers. A seeded P must match the widths in the name of the body it runs: $30 for M1X1,
// $10 for M0X1.
constexpr uint8_t kM1X1 = 0x30, kM0X1 = 0x10;

class Bank04 : public HarnessSuite<Bank04> {
 protected:
  // bank04_rows reports the row count through n, so it has to run before Load. A failed
  // ASSERT_TRUE returns from this function at once, and the bounds are then not set.
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank04_rows(&n);
    ASSERT_TRUE(h().Load("bank04_core", rows, n));
    h().SetBounds(1000, 2000000);
  }
};

// Reads a little-endian word out of an outcome. Addresses from $6000 up index sram after $6000 is
// subtracted, so $7360 reads sram[$1360] and sram[$1361]; the $5FFF is that same subtraction for
// the high byte. Lower addresses index wram directly.
uint16_t word(const Outcome& o, uint16_t addr) {
  if (addr >= 0x6000) return uint16_t(o.sram[addr - 0x6000] | (o.sram[addr - 0x5FFF] << 8));
  return uint16_t(o.wram[addr] | (o.wram[addr + 1] << 8));
}

// The routine answers in the flags: Z set marks an ID from its list. A 65816 compare that finds
// equality also sets carry, so the listed IDs expect both. The other IDs pin the carry a miss
// leaves behind: clear for $0000 and $0073, set for $0132 and $FFFF.
TEST_F(Bank04, ExemptIdsLeaveZeroSet) {
  struct Case {
    uint16_t id;
    bool z, c;
  } cases[] = {
      {0x001E, true, true},  {0x0133, true, true},   {0x012A, true, true}, {0x009B, true, true},
      {0x0074, true, true},  {0x0132, false, true},  {0x0000, false, false}, {0x0073, false, false},
      {0xFFFF, false, true},
  };
  for (const Case& c : cases) {
    StartState s;
    s.p = kM0X1;
    s.x = 0x18;
    // X is the sprite's byte offset into the tables, so the ID word sits at $7360 + $18 = $7378.
    put16(s, 0x7360 + 0x18, c.id);
    const Outcome o = h().RunNative(CODE_04906C_M0X1, s);
    EXPECT_EQ(o.cpu.z, c.z) << std::hex << c.id;
    EXPECT_EQ(o.cpu.c, c.c) << std::hex << c.id;
    EXPECT_EQ(o.cpu.a, c.id) << "A keeps the ID";
  }
}

// The two rows separate the bits that are set from the bits that are cleared. Words starting at 0
// show what gets set, and words starting at $FFFF show what gets cleared. For $7042,X, 0 becomes
// $0020 and $FFFF becomes $FFEF, so bit 5 goes on and bit 4 goes off. For $6FA0,X, bit 10 is
// dropped and $0220 is merged in.
TEST_F(Bank04, PropertyRewrite) {
  struct Case {
    uint16_t fa0, fa2, w7040, w7042, w74a2;
    uint16_t want_fa0, want_fa2, want_7040, want_7042;
  } cases[] = {
      {0x0400, 0x0000, 0x0000, 0x0000, 0x1234, 0x0220, 0x0001, 0x0004, 0x0020},
      {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFBFF, 0xFFFF, 0xFFFF, 0xFFEF},
  };
  for (const Case& c : cases) {
    StartState s;
    s.p = kM0X1;
    s.x = 0x5C;
    put16(s, 0x6FA0 + 0x5C, c.fa0);
    put16(s, 0x6FA2 + 0x5C, c.fa2);
    put16(s, 0x7040 + 0x5C, c.w7040);
    put16(s, 0x7042 + 0x5C, c.w7042);
    put16(s, 0x74A2 + 0x5C, c.w74a2);
    const Outcome o = h().RunNative(CODE_048066_M0X1, s);
    EXPECT_EQ(word(o, 0x6FA0 + 0x5C), c.want_fa0);
    EXPECT_EQ(word(o, 0x6FA2 + 0x5C), c.want_fa2);
    EXPECT_EQ(word(o, 0x7040 + 0x5C), c.want_7040);
    EXPECT_EQ(word(o, 0x7042 + 0x5C), c.want_7042);
    // The seed has a non-zero high byte in both rows ($12 and $FF), so a store of just the low
    // byte would leave $1205 or $FF05 and fail here.
    EXPECT_EQ(word(o, 0x74A2 + 0x5C), 0x0005) << "$74A3,X cleared too";
    EXPECT_EQ(word(o, 0x7542 + 0x5C), 0x0040);
    EXPECT_EQ(o.cpu.a, 0x0040);
  }
}

// The call goes through when the type byte has bit 7 set and $1066 is 0. $7F and $80 sit on either
// side of the first condition, and the $80/1 row shows the second one blocking by itself. $0F30
// starts at 0 and must read 1 after a call that was made.
TEST_F(Bank04, GuardedContactCall) {
  struct Case {
    uint8_t type, block;
    bool called;
  } cases[] = {{0x7F, 0, false}, {0x80, 1, false}, {0x80, 0, true}, {0xFF, 0, true}};
  for (const Case& c : cases) {
    StartState s;
    s.p = kM1X1;
    s.kind = 2;
    s.x = 0x20;
    s.mem = {{0x7D36 + 0x20, {c.type}}, {0x1066, {c.block}}, {0x0F30, {0}}};
    const Outcome o = h().RunNative(CODE_04B81F_M1X1, s);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.wram[0x0F30], c.called ? 1 : 0) << int(c.type) << "/" << int(c.block);
    EXPECT_EQ(o.cpu.x, 0x20) << "X unchanged";
  }
}

TEST_F(Bank04, SpeedWordAndLongCallWrapper) {
  StartState s;
  s.p = kM1X1;
  s.kind = 2;
  s.x = 0x08;
  put16(s, 0x75E0 + 0x08, 0xBEEF);
  Outcome o = h().RunNative(CODE_04C530_M1X1, s);
  // With an 8-bit accumulator just the low byte of $BEEF is loaded, so the high half of A is
  // masked off before the comparison. The last test in this file runs the same routine with a
  // 16-bit accumulator and gets the whole word.
  EXPECT_EQ(o.cpu.a & 0xFF, 0xEF);
  EXPECT_EQ(o.cpu.c, 1);
  EXPECT_EQ(o.cpu.s, s.s) << "returned through the RTS at $04:C507";

  // A fresh state, so nothing seeded for the first routine carries over. Comparing S with its
  // starting value shows that the wrapper's long call and its own return balance on the stack.
  StartState w;
  w.p = kM1X1;
  o = h().RunNative(CODE_048BDB_M1X1, w);
  EXPECT_EQ(o.cpu.a & 0xFF, 0x5A) << "A as $04:8BDF leaves it";
  EXPECT_EQ(o.wram[0x0F32], 0x5A);
  EXPECT_EQ(o.cpu.s, w.s);
}

// The counted words run from $0CC6 to $0CEE and from $61D0 to $61F6. The fill reaches one word
// further at each end, and those four outer words must still hold $8000 afterwards, which catches
// a loop that runs too far. $8000 becoming $7FFF shows that a timer counts while it is non-zero,
// with bit 15 not read as a sign.
TEST_F(Bank04, TimersCountDownToZero) {
  StartState s;
  s.p = 0x00;
  s.kind = 2;
  for (uint16_t a = 0x0CC4; a <= 0x0CF0; a += 2) put16(s, a, 0x8000);
  for (uint16_t a = 0x61CE; a <= 0x61F8; a += 2) put16(s, a, 0x8000);
  // Idle, last count, bit 15 set, at both ends of each block.
  put16(s, 0x0CC6, 0x0000);
  put16(s, 0x0CEE, 0x0001);
  put16(s, 0x61D0, 0x0001);
  put16(s, 0x61F6, 0x0000);
  const Outcome o = h().RunNative(player_dec_timers_M0X0, s);
  EXPECT_EQ(word(o, 0x0CC6), 0x0000) << "idle stays idle";
  EXPECT_EQ(word(o, 0x0CEE), 0x0000);
  EXPECT_EQ(word(o, 0x0CC8), 0x7FFF);
  EXPECT_EQ(word(o, 0x61D0), 0x0000);
  EXPECT_EQ(word(o, 0x61F6), 0x0000);
  EXPECT_EQ(word(o, 0x61F4), 0x7FFF);
  for (uint16_t a : {0x0CC4, 0x0CF0, 0x61CE, 0x61F8}) EXPECT_EQ(word(o, a), 0x8000) << std::hex << a;
  // The index comes down in steps of two and passes 0, which leaves $FFFE in X and N set.
  EXPECT_EQ(o.cpu.x, 0xFFFE);
  EXPECT_EQ(o.cpu.n, 1);
  EXPECT_EQ(o.cpu.a, 0x0001) << "the last word loaded, $61D0 before its decrement";
}

// Proves exactly which words each initialiser stores. Both blocks are filled with $A5A5 first, and
// afterwards a word must be 0 if listed in zeroed, the given value if listed in set, and still
// $A5A5 otherwise. A stray store therefore fails just as a missing one does. The two EFD3 rows
// differ in $60C4: with 0 there $617E becomes 0, with 1 it becomes $8000.
TEST_F(Bank04, StateBlockInitialisers) {
  struct Case {
    const char* what;
    RecompBody body;
    uint8_t p, kind;
    uint16_t phase_in;              // $60C4
    std::vector<uint16_t> zeroed;   // words stored 0
    std::vector<std::pair<uint16_t, uint16_t>> set;
  } cases[] = {
      {"EF27 8-bit", CODE_04EF27_M1X1, 0x30, 3, 0, {0x60D4, 0x60DE, 0x61D0, 0x60C2, 0x60F8}, {}},
      {"EF27 16-bit", CODE_04EF27_M0X0, 0x00, 3, 0, {0x60D4, 0x60DE, 0x61D0, 0x60C2, 0x60F8}, {}},
      {"EF55", bank_04_EF55_M0X0, 0x00, 2, 0, {}, {}},
      {"EF5C", CODE_04EF5C_M0X0, 0x00, 2, 0,
       {0x617E, 0x6180, 0x6182, 0x6184, 0x6186, 0x6188, 0x6112, 0x618A, 0x618E, 0x6190, 0x60FC, 0x6192,
        0x6194, 0x6196, 0x619E, 0x61A0, 0x61A2, 0x61A4, 0x61A6, 0x61A8, 0x61AA, 0x61AC, 0x61E4},
       {{0x618C, 0x0100}}},
      {"EFB2", bank_04_EFB2_M0X0, 0x00, 2, 0, {0x617E, 0x6182, 0x6184, 0x61F6}, {}},
      {"EFBF", bank_04_EFBF_M0X0, 0x00, 2, 0, {0x617E}, {}},
      {"EFC3", bank_04_EFC3_M0X0, 0x00, 2, 0, {0x617E, 0x6182, 0x6184, 0x6180, 0x618A}, {}},
      {"EFD3 idle", bank_04_EFD3_M0X0, 0x00, 2, 0, {0x617E, 0x6180, 0x618A, 0x6184, 0x6186}, {{0x6182, 0x0100}}},
      {"EFD3 set", bank_04_EFD3_M0X0, 0x00, 2, 0x0001, {0x6180, 0x618A, 0x6184, 0x6186},
       {{0x6182, 0x0100}, {0x617E, 0x8000}}},
  };
  // The reference is not const because the loop adds to the zeroed list of the EF27 rows.
  for (Case& c : cases) {
    StartState s;
    // $81 puts N and C on at entry, so a routine that loads or compares without restoring the
    // flags shows up in the P comparison below.
    s.p = uint8_t(c.p | 0x81);
    s.kind = c.kind;
    s.a = 0x1234;
    // With 8-bit index registers the 65816 holds the high byte of X at 0, so the M1X1 row needs a
    // start value below $100 for the X comparison to hold.
    s.x = c.p ? 0x0056 : 0x1357;
    for (uint16_t a = 0x60C2; a <= 0x6112; a += 2) put16(s, a, 0xA5A5);
    for (uint16_t a = 0x617E; a <= 0x61F6; a += 2) put16(s, a, 0xA5A5);
    put16(s, 0x60C4, c.phase_in);
    // EF27 also clears the 24 words from $617E to $61AC. They are added here to save spelling them
    // out in both of its rows.
    if (c.body == CODE_04EF27_M1X1 || c.body == CODE_04EF27_M0X0)
      for (uint16_t a = 0x617E; a <= 0x61AC; a += 2) c.zeroed.push_back(a);
    const Outcome o = h().RunNative(c.body, s);
    for (uint16_t a = 0x60C2; a <= 0x61F6; a += 2) {
      // $60C4 is an input and is not compared. The words from $6114 to $617C lie between the two
      // filled blocks and hold no known pattern.
      if (a == 0x60C4 || (a > 0x6112 && a < 0x617E)) continue;
      uint16_t want = 0xA5A5;
      if (std::find(c.zeroed.begin(), c.zeroed.end(), a) != c.zeroed.end()) want = 0;
      for (const auto& kv : c.set)
        if (kv.first == a) want = kv.second;
      EXPECT_EQ(word(o, a), want) << c.what << " $" << std::hex << a;
    }
    // These two bodies store $0100 by way of A, so they return with it there and with altered
    // flags. The others must hand back A and P as they got them.
    const bool loads = c.body == CODE_04EF5C_M0X0 || c.body == bank_04_EFD3_M0X0;
    EXPECT_EQ(o.cpu.a, loads ? 0x0100 : 0x1234) << c.what;
    EXPECT_EQ(o.cpu.x, s.x) << c.what;
    if (!loads) { EXPECT_EQ(cpu_state_compose_p(&o.cpu), s.p) << c.what << ": flags and widths as on entry"; }
  }
}

// The automatic walk: what it hands the control step (recorded by the
// stand-in at $04:F6A2 in $0F40/$0F42; $FFFF there: the step did not run).
TEST_F(Bank04, AutomaticWalk) {
  // Each row overrides a few words of a cleared state, then names the input word expected at the
  // control step and the words expected in memory. The speed in $60B4 is signed: walking left,
  // $FE00 is held to $FF00, and walking right, $0180 is held to $0100. $60B0 at $009F still walks
  // right, while $00A0 gives no input and keeps the speed. The wait in $0D27 moves from 7 to 8
  // with $61F6 at 1 and stays at 7 with it at 2.
  struct Case {
    const char* what;
    std::vector<std::pair<uint16_t, uint16_t>> in;
    int input;  // -1: returns without the control step
    std::vector<std::pair<uint16_t, uint16_t>> out;
  } cases[] = {
      {"first jump", {{0x61B2, 0}, {0x617E, 0}}, 0, {{0x617E, 1}, {0x60AA, 0xFA00}, {0x60C0, 6}}},
      {"walk left", {{0x61B2, 0}, {0x617E, 2}, {0x60B4, 0xFE00}}, 0x0200, {{0x60B4, 0xFF00}, {0x61F6, 0x0080}}},
      {"in the air", {{0x61B2, 0}, {0x60C0, 3}}, 0, {{0x617E, 0}}},
      {"wait counted", {{0x61B2, 0x8000}, {0x0D27, 7}, {0x61F6, 1}}, 0, {{0x0D27, 8}}},
      {"wait not counted", {{0x61B2, 0x8000}, {0x0D27, 7}, {0x61F6, 2}}, 0, {{0x0D27, 7}}},
      {"leaves the screen", {{0x61B2, 0x8000}, {0x0D27, 8}, {0x60B0, 0x0120}}, -1,
       {{0x0118, 0x000B}, {0x021A, 0x000B}, {0x6070, 0x7777}}},
      {"walk right, speed held", {{0x61B2, 0x8000}, {0x0D27, 8}, {0x60B0, 0x009F}, {0x60B4, 0x0180}}, 0x0100,
       {{0x60B4, 0x0100}, {0x0C1E, 0}}},
      {"mid screen, speed kept", {{0x61B2, 0x8000}, {0x0D27, 8}, {0x60B0, 0x00A0}, {0x60B4, 0x0180}}, 0,
       {{0x60B4, 0x0180}}},
      {"reached $01D0: jump back", {{0x61B2, 0x8000}, {0x0D27, 8}, {0x60B0, 0x0050}, {0x617E, 0xFFFF}, {0x608C, 0x01D0}},
       0, {{0x617E, 0xFFFE}, {0x60C4, 2}, {0x60AA, 0xFA00}, {0x60C0, 6}}},
      {"on the ground far right: high jump", {{0x61B2, 0x8000}, {0x0D27, 8}, {0x60B0, 0x00C0}, {0x617E, 0xFFFE}}, 0,
       {{0x60AA, 0xFB00}, {0x60C0, 6}}},
      {"in the air near: push on", {{0x61B2, 0x8000}, {0x0D27, 8}, {0x60B0, 0x00C0}, {0x617E, 0xFFFE}, {0x60C0, 1},
        {0x6084, 0x0080}}, 0x0180, {}},
  };
  for (const Case& c : cases) {
    StartState s;
    s.p = 0x00;
    s.kind = 2;
    // $61B2 is absent from this list, so a new row has to supply it, as the present rows do. The
    // words of the row are written after these defaults so that they win.
    for (uint16_t a : {0x60C0, 0x61D4, 0x60B4, 0x60B0, 0x608C, 0x617E, 0x61F6, 0x60C4, 0x0D27, 0x60AA, 0x6084})
      put16(s, a, 0);
    put16(s, 0x6070, 0x7777);
    put16(s, 0x6072, 0x7777);
    // $FFFF tells a control step that did not run from one that ran with an input of 0, which
    // several rows expect.
    put16(s, 0x0F40, 0xFFFF);
    for (const auto& kv : c.in) put16(s, kv.first, kv.second);
    const Outcome o = h().RunNative(bank_04_E10B_M0X0, s);
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(o.cpu.s, s.s) << c.what;
    if (c.input < 0) {
      EXPECT_EQ(word(o, 0x0F40), 0xFFFF) << c.what;
      EXPECT_EQ(o.cpu.a, 0x000B) << c.what;
    } else {
      EXPECT_EQ(word(o, 0x0F40), c.input) << c.what;
      EXPECT_EQ(word(o, 0x0F42), 0) << c.what;
    }
    for (const auto& kv : c.out) EXPECT_EQ(word(o, kv.first), kv.second) << c.what << " $" << std::hex << kv.first;
  }
}

TEST_F(Bank04, InputForwarding) {
  // $60C0 decides the path. At 0 the control step is skipped and $60AC and $61B0 are cleared. At 1
  // the control step runs with an input of 0 and those two words are kept. The words at $617A and
  // $617C are cleared either way.
  for (uint16_t jump : {0, 1}) {
    StartState s;
    s.p = 0x00;
    s.kind = 2;
    put16(s, 0x617A, 0x1234);
    put16(s, 0x617C, 0x5678);
    put16(s, 0x60C0, jump);
    put16(s, 0x60AC, 0x0009);
    put16(s, 0x61B0, 0x0001);
    put16(s, 0x0F40, 0xFFFF);
    const Outcome o = h().RunNative(bank_04_E770_M0X0, s);
    EXPECT_EQ(word(o, 0x617A), 0);
    EXPECT_EQ(word(o, 0x617C), 0);
    EXPECT_EQ(word(o, 0x0F40), jump ? 0 : 0xFFFF);
    EXPECT_EQ(word(o, 0x60AC), jump ? 0x0009 : 0);
    EXPECT_EQ(word(o, 0x61B0), jump ? 0x0001 : 0);
    EXPECT_EQ(o.cpu.s, s.s);
  }
  // Entered at $E782 instead, the routine hands the two words to the control step with their
  // values intact.
  StartState s;
  s.p = 0x00;
  s.kind = 2;
  put16(s, 0x617A, 0x1234);
  put16(s, 0x617C, 0x5678);
  const Outcome o = h().RunNative(bank_04_E782_M0X0, s);
  EXPECT_EQ(word(o, 0x0F40), 0x1234);
  EXPECT_EQ(word(o, 0x0F42), 0x5678);
}

TEST_F(Bank04, TransitionIndexAndLevelCheck) {
  // The request's index, formed at both widths, then served by the code at
  // $04:F05A (our stand-in records X in $0F44).
  struct Tr {
    // The expected indices fit request * 4 + second word at the accumulator's width. In 16 bits, 3
    // * 4 + 2 = $000E. In 8 bits, $41 * 4 = $104 is cut to $04, and adding 2 gives $06. The index
    // in the row with request 0 is not compared, as nothing is served there.
    RecompBody body;
    uint8_t p;
    uint16_t req, second, index;
  } tr[] = {{cross_section_transition_M0X0, 0x00, 0x0003, 0x0002, 0x000E},
            {cross_section_transition_M1X1, 0x30, 0x0041, 0x0002, 0x0006},
            {cross_section_transition_M0X0, 0x00, 0x0000, 0x0002, 0xFFFF}};
  for (const Tr& c : tr) {
    StartState s;
    s.p = c.p;
    s.kind = 2;
    put16(s, 0x7FEA, c.req);
    put16(s, 0x7FEC, c.second);
    put16(s, 0x0F44, 0xFFFF);
    const Outcome o = h().RunNative(c.body, s);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.cpu.s, s.s);
    if (c.req == 0) {
      EXPECT_EQ(word(o, 0x0F44), 0xFFFF) << "no request: nothing served";
    } else {
      EXPECT_EQ(o.cpu.x, c.index);
      EXPECT_EQ(o.wram[0x0F44], c.index & 0xFF) << "the pending request goes on to $04:F05A";
    }
  }
  // Levels $12 (at $04:FA31) and $34 (at $04:FA32) of the synthetic image.
  struct Ck {
    // A match needs $0136 at 4 and a non-zero $0150 besides a listed level. X then holds the
    // position in the list: 0 for $12, 1 for $34. A level not in the list leaves $FF, the value
    // below 0. With $0136 at 3, X still has its entry value of $77.
    uint8_t s136, s150, level;
    bool z;
    uint8_t x;
  } ck[] = {{4, 3, 0x12, true, 0}, {4, 3, 0x34, true, 1}, {4, 3, 0x56, false, 0xFF},
            {3, 3, 0x12, false, 0x77}, {4, 0, 0x12, false, 0x00}};
  for (const Ck& c : ck) {
    StartState s;
    s.p = 0x30;
    s.kind = 2;
    s.x = 0x77;
    s.db = 0x04;  // the level bytes are read through the data bank
    s.mem = {{0x0136, {c.s136}}, {0x0150, {c.s150}}, {0x021A, {c.level}}};
    const Outcome o = h().RunNative(check_if_ski_translevel_M1X1, s);
    EXPECT_EQ(o.cpu.z, c.z) << int(c.level);
    EXPECT_EQ(o.cpu.x, c.x) << int(c.level);
  }
}

TEST_F(Bank04, ScreenOffsetsAndPaletteLoad) {
  StartState s;
  s.p = 0x10;
  s.kind = 2;
  put16(s, 0x60B0, 0x0100);
  put16(s, 0x60B2, 0x0010);
  Outcome o = h().RunNative(CODE_04FF06_M0X1, s);
  // $FFF8 is -8, so the result may go below zero and is kept as a 16-bit wrapped value.
  EXPECT_EQ(word(o, 0x6098), 0xFFF8);
  EXPECT_EQ(word(o, 0x60A0), 0x00E0);
  EXPECT_EQ(o.cpu.a, 0x00E0);

  for (RecompBody body : {CODE_04FB41_M1X1, CODE_04FB41_M0X0}) {
    StartState p;
    // Carry is set at entry for both widths. A, X, Y, DB and P must all come back unchanged, so
    // they get distinct values that a missing restore would disturb.
    p.p = body == CODE_04FB41_M1X1 ? 0x31 : 0x01;
    p.a = 0x1234;
    p.x = 0x0056;
    p.y = 0x0078;
    p.db = 0x00;
    put16(p, 0x6116, 0x0004);  // start offset $001C + 2 * $22 = $0060
    o = h().RunNative(body, p);
    for (int k = 0; k < 15; k++) {
      // Takes the $1C base off the start offset again to get the position in the image's pattern,
      // where byte i is (i * 41 + 3) & $FF. For k = 0, src is $44, or 68: 68 * 41 + 3 = 2791 gives
      // $E7, the following byte gives $10, and the word is $10E7. The 15 words must appear in two
      // places, $0D6C bytes apart.
      const uint16_t src = uint16_t(0x0060 - 0x1C + 2 * k);
      const uint16_t want = uint16_t(((src * 41 + 3) & 0xFF) | ((((src + 1) * 41 + 3) & 0xFF) << 8));
      for (uint32_t at : {0x21A2u + 2 * k, 0x2F0Eu + 2 * k})
        EXPECT_EQ(o.sram[at] | (o.sram[at + 1] << 8), want) << std::hex << at;
    }
    EXPECT_EQ(o.cpu.a, 0x1234);
    EXPECT_EQ(o.cpu.x, 0x0056);
    EXPECT_EQ(o.cpu.y, 0x0078);
    EXPECT_EQ(o.cpu.db, 0x00);
    EXPECT_EQ(cpu_state_compose_p(&o.cpu), p.p);
  }
}

// $0379 loses one per death and $037D gains one, stopping at $03E7 (999). The first row takes 998
// to 999, and the second starts at 999 and stays there. Lives of 0 wrap to $FFFF. On level $0B
// neither word moves, and the end routine leaves the lives at 3. The spike entry ignores the A it
// is given and stores $0E as the cause.
TEST_F(Bank04, Deaths) {
  struct Case {
    const char* what;
    RecompBody body;
    uint16_t a, level, lives, tally;
    std::vector<std::pair<uint16_t, uint16_t>> out;
  } cases[] = {
      {"plain death", player_death_M0X0, 0x0005, 0x0001, 0x0003, 0x03E6,
       {{0x60AC, 5}, {0x61B0, 5}, {0x61D6, 0}, {0x004D, 7}, {0x0379, 2}, {0x037D, 0x03E7}}},
      {"tally held at 999, lives 0 -> $FFFF", player_death_M0X0, 0x0005, 0x0001, 0x0000, 0x03E7,
       {{0x0379, 0xFFFF}, {0x037D, 0x03E7}}},
      {"level $0B costs no life", player_death_M0X0, 0x0005, 0x000B, 0x0003, 0x0010,
       {{0x60AC, 5}, {0x004D, 7}, {0x0379, 3}, {0x037D, 0x0010}}},
      {"spikes", player_death_spike_M0X0, 0x1234, 0x0001, 0x0003, 0x0000,
       {{0x60AC, 0x0E}, {0x61B0, 0x0E}, {0x60F8, 0x3A}, {0x61D2, 0x22}, {0x004D, 7}, {0x60C6, 0}, {0x61F4, 0},
        {0x61AE, 0}, {0x61D6, 0}, {0x0118, 0x7777}}},
      {"scene", player_death_scene_M0X0, 0x0005, 0x0001, 0x0003, 0x0000,
       {{0x60AC, 5}, {0x61B0, 0x11}, {0x0118, 0x0011}, {0x0B4C, 0}, {0x0379, 2}}},
      {"end", CODE_04F6CE_M0X0, 0x0005, 0x0001, 0x0003, 0x0000,
       {{0x61B0, 0x11}, {0x0118, 0x0011}, {0x0B4C, 0}, {0x0379, 3}}},
  };
  for (const Case& c : cases) {
    StartState s;
    s.p = 0x00;
    s.a = c.a;
    // The $7777 fill makes a word the routine leaves alone recognisable, as with $0118 in the
    // spikes row, and makes an expected 0 prove that a store took place.
    for (uint16_t a : {0x60AC, 0x61B0, 0x61D6, 0x004D, 0x60C6, 0x61F4, 0x61AE, 0x0118, 0x0B4C, 0x0D20})
      put16(s, a, 0x7777);
    put16(s, 0x021A, c.level);
    put16(s, 0x0379, c.lives);
    put16(s, 0x037D, c.tally);
    const Outcome o = h().RunNative(c.body, s);
    EXPECT_EQ(o.result, 0) << c.what;
    EXPECT_EQ(o.cpu.s, s.s) << c.what;
    for (const auto& kv : c.out) EXPECT_EQ(word(o, kv.first), kv.second) << c.what << " $" << std::hex << kv.first;
    if (c.body == CODE_04F6CE_M0X0 || c.body == player_death_scene_M0X0) {
      // $0D20 was seeded as $7777. A 16-bit store at $0D21 would pass this line too, so the
      // untouched $0D20 and the M flag check complete the picture of a switch to 8-bit A and back.
      EXPECT_EQ(o.wram[0x0D21], 0) << "8-bit store";
      EXPECT_EQ(o.wram[0x0D20], 0x77) << c.what;
      EXPECT_EQ(o.cpu.mf, 0) << "16-bit A again";
      EXPECT_EQ(o.cpu.a, 0x0011);
    }
  }
}

// One step of the spike sequence per call; durations $0010 + i and frames
// $0100 + i in the image's tables.
TEST_F(Bank04, SpikeSequenceStep) {
  // With the timer at 0 the step drops by two and the timer is reloaded: $3A becomes $38, entry
  // $1C, for $10 + $1C = $2C. A running timer is not decremented here; $61D2 lies in the block
  // player_dec_timers counts down. The frames fit a step lowered by $0C until it is below $18:
  // $38, $2C, $20, $14, then entry $0A, frame $010A. Steps 0 and 1 with no timer left end the
  // sequence, leaving step and frame alone while $61AE goes from 4 to 5.
  struct Case {
    uint16_t step, timer;
    bool over;
    uint16_t new_step, new_timer, frame;
  } cases[] = {
      {0x0038, 5, false, 0x0038, 5, 0x0100 + 0x14 / 2},     // timer running: frame only
      {0x003A, 0, false, 0x0038, 0x0010 + 0x1C, 0x0100 + 0x14 / 2},
      {0x003E, 0, false, 0x003C, 0x0001, 0x0100 + 0x0C / 2},  // beyond the table: one call long
      {0x000C, 7, false, 0x000C, 7, 0x0100 + 0x0C / 2},
      {0x0016, 7, false, 0x0016, 7, 0x0100 + 0x16 / 2},
      {0x0018, 7, false, 0x0018, 7, 0x0100 + 0x0C / 2},
      {0x0024, 7, false, 0x0024, 7, 0x0100 + 0x0C / 2},
      {0x0026, 7, false, 0x0026, 7, 0x0100 + 0x0E / 2},
      {0x000A, 7, false, 0x000A, 7, 0x0100 + 0x0A / 2},
      {0x0000, 0, true, 0x0000, 0, 0x7777},
      {0x0001, 0, true, 0x0001, 0, 0x7777},
  };
  for (const Case& c : cases) {
    StartState s;
    s.p = 0x00;
    s.kind = 2;
    s.db = 0x04;
    put16(s, 0x60F8, c.step);
    put16(s, 0x61D2, c.timer);
    for (uint16_t a : {0x60BE, 0x0118, 0x61B0}) put16(s, a, 0x7777);
    put16(s, 0x61AE, 0x0004);
    put16(s, 0x60DE, 0x7777);
    const Outcome o = h().RunNative(bank_04_F800_M0X0, s);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.cpu.s, s.s);
    EXPECT_EQ(word(o, 0x60DE), 0) << "the carried sprite released every call";
    EXPECT_EQ(word(o, 0x60F8), c.new_step) << std::hex << c.step;
    EXPECT_EQ(word(o, 0x61D2), c.new_timer) << std::hex << c.step;
    EXPECT_EQ(word(o, 0x60BE), c.frame) << std::hex << c.step;
    EXPECT_EQ(word(o, 0x61AE), c.over ? 5 : 4);
    EXPECT_EQ(word(o, 0x0118), c.over ? 0x0011 : 0x7777);
  }
}

TEST_F(Bank04, SpriteSpeedAndEggProperties) {
  // The signed byte v is split into a magnitude word and a sign byte, and its negation goes to
  // $7220,X. $05 gives $FFFB. $80 is -128, whose magnitude $0080 no longer fits a signed byte but
  // does fit the word. A non-zero busy byte, or ID $0064 or $015E, leaves the $7777 in $7220,X,
  // yet magnitude and sign are still written.
  struct Sp {
    uint8_t v, busy;
    uint16_t id, mag;
    uint8_t sign;
    uint16_t speed;
  } sp[] = {{0x80, 0, 0x0001, 0x0080, 0xFF, 0x0080}, {0x00, 0, 0x0001, 0x0000, 0x00, 0x0000},
            {0x05, 0, 0x0001, 0x0005, 0x00, 0xFFFB}, {0x05, 1, 0x0001, 0x0005, 0x00, 0x7777},
            {0x05, 0, 0x0064, 0x0005, 0x00, 0x7777}, {0xFB, 0, 0x015E, 0x0005, 0xFF, 0x7777}};
  for (const Sp& c : sp) {
    StartState s;
    s.p = 0x30;
    s.kind = 2;
    s.x = 0x10;
    // The assignment replaces the whole list, so it must come before the put16 calls, which add
    // their entries to it.
    s.mem = {{0x19 + 0x10, {c.v}}, {0x77 + 0x10, {c.busy}}};
    put16(s, 0x7360 + 0x10, c.id);
    put16(s, 0x7220 + 0x10, 0x7777);
    put16(s, 0x7A37 + 0x10, 0xAAAA);
    const Outcome o = h().RunNative(CODE_04C7F4_M1X1, s);
    EXPECT_EQ(word(o, 0x7A37 + 0x10), c.mag) << int(c.v);
    EXPECT_EQ(o.sram[0x1A39 + 0x10], c.sign) << int(c.v);
    EXPECT_EQ(word(o, 0x7220 + 0x10), c.speed) << int(c.v) << " busy " << int(c.busy) << " id " << c.id;
    EXPECT_EQ(o.cpu.mf, 0) << "returns with 16-bit A";
  }
  // With 8-bit A just the low byte is cleared: $12FF becomes $1200. P starts with N set and Z
  // clear, so both flags have to change.
  for (RecompBody zero : {CODE_04CF1A_M1X1, CODE_04D4E7_M1X1}) {
    StartState s;
    s.p = 0xB0;
    s.kind = 2;
    s.a = 0x12FF;
    const Outcome o = h().RunNative(zero, s);
    EXPECT_EQ(o.cpu.a, 0x1200);
    EXPECT_EQ(o.cpu.z, 1);
    EXPECT_EQ(o.cpu.n, 0);
  }
  // Slot 0 and two eggs (slots $08 and $14); slot $0C is no egg.
  for (uint8_t sel : {0x00, 0x01, 0x80, 0x81}) {
    for (uint8_t eggs : {0, 2}) {
      StartState s;
      s.p = 0x30;
      s.kind = 2;
      // $7DF6 holds the length of the egg list in bytes, two per entry, and the slots follow from
      // $7DF8. The entries are present even when the length is 0, to show that the length is
      // obeyed.
      s.mem = {{0x7DF6, {uint8_t(2 * eggs), 0}}, {0x7DF8, {0x08, 0}}, {0x7DFA, {0x14, 0}}, {0x611A, {sel}}};
      for (uint16_t slot : {0x00, 0x08, 0x0C, 0x14}) s.mem.push_back({uint32_t(0x74A2 + slot), {0x33}});
      const Outcome o = h().RunNative(CODE_04E751_M1X1, s);
      // The selector minus 1 is stored as it is when bit 7 of the result is set: $00 gives $FF and
      // $81 gives $80. Otherwise slot 0 gets 4 and the eggs get 5. $80 falls in this second group
      // because $80 - 1 = $7F.
      const uint8_t first = (sel >= 1 && sel <= 0x80) ? 4 : uint8_t(sel - 1);
      const uint8_t egg = (sel >= 1 && sel <= 0x80) ? 5 : uint8_t(sel - 1);
      EXPECT_EQ(o.sram[0x14A2], first) << int(sel);
      EXPECT_EQ(o.sram[0x14A2 + 0x08], eggs ? egg : 0x33) << int(sel);
      EXPECT_EQ(o.sram[0x14A2 + 0x14], eggs ? egg : 0x33) << int(sel);
      EXPECT_EQ(o.sram[0x14A2 + 0x0C], 0x33) << int(sel);
    }
  }
  // The same slots, now through the 16-bit property routine. From $FFFF and $0110 in $6126 the
  // result is $01DF: both bits of $0110 are present, while bit 5 and the rest of the high byte are
  // cleared. Slot $0C is not in the list and keeps $FFFF.
  StartState s;
  s.p = 0x10;
  s.kind = 2;
  s.mem = {{0x7DF6, {4, 0}}, {0x7DF8, {0x08, 0}}, {0x7DFA, {0x14, 0}}};
  put16(s, 0x6126, 0x0110);
  for (uint16_t slot : {0x00, 0x08, 0x0C, 0x14}) put16(s, uint16_t(0x7042 + slot), 0xFFFF);
  const Outcome o = h().RunNative(CODE_04E661_M0X1, s);
  for (uint16_t slot : {0x00, 0x08, 0x14}) EXPECT_EQ(word(o, uint16_t(0x7042 + slot)), 0x01DF) << slot;
  EXPECT_EQ(word(o, 0x7042 + 0x0C), 0xFFFF);
  EXPECT_EQ(o.cpu.x, 0);
}

// Table word k (of 24, from $04:F85E) of the synthetic image.
uint16_t burst_table(int table, int piece) { return uint16_t(0xFFF0 + (table * 4 + piece) * 0x0B); }

TEST_F(Bank04, FourPieceBurst) {
  StartState s;
  s.p = 0x10;
  s.x = 0x33;
  // The first two words are a base position added to the table offsets, and the third is merged in
  // with OR. The base $FFF8 makes the sums wrap: for piece 3 the offset is $FFF0 + 3 * $0B =
  // $0011, and $FFF8 + $0011 gives $0009.
  put16(s, 0x0000, 0xFFF8);
  put16(s, 0x0002, 0x0100);
  put16(s, 0x0004, 0x3000);
  put16(s, 0x0F50, 0x0000);  // slots $3C, $38, $34, $30 in turn
  const Outcome o = h().RunNative(CODE_04F88E_M0X1, s);
  // Pieces are made from 3 down to 0, so piece 3 takes the first slot handed out. The registers
  // below follow from that order: X has stepped by two past 0 to $FE, Y holds the last slot, and A
  // the last table word stored for piece 0.
  for (int piece = 3; piece >= 0; piece--) {
    const uint16_t y = uint16_t(0x3C - 4 * (3 - piece));
    EXPECT_EQ(word(o, uint16_t(0x70A2 + y)), uint16_t(0xFFF8 + burst_table(0, piece))) << piece;
    EXPECT_EQ(word(o, uint16_t(0x7142 + y)), uint16_t(0x0100 + burst_table(1, piece))) << piece;
    EXPECT_EQ(word(o, uint16_t(0x71E0 + y)), burst_table(2, piece)) << piece;
    EXPECT_EQ(word(o, uint16_t(0x71E2 + y)), burst_table(3, piece)) << piece;
    EXPECT_EQ(word(o, uint16_t(0x7002 + y)), uint16_t(0x3000 | burst_table(4, piece))) << piece;
    EXPECT_EQ(word(o, uint16_t(0x7782 + y)), burst_table(5, piece)) << piece;
  }
  EXPECT_EQ(o.cpu.x, 0xFE);
  EXPECT_EQ(o.cpu.y, 0x30);
  EXPECT_EQ(o.cpu.a, burst_table(5, 0));
}

// The end of a carry: the sprite handed back (through CODE_039D68, whose
// stand-in counts calls at $0F34, and CODE_048066, which sets bit 0 of the
// second property word) or the carry words dropped, by the table of outcomes.
TEST_F(Bank04, CarriedSpriteRelease) {
  // One bit per carry word, in the same order as words[] below, since the check takes 1 << k for
  // words[k]. A change to one list has to be made in the other.
  enum : uint16_t { W6150 = 1, W6152 = 2, W6154 = 4, W615E = 8, W6160 = 16, W6162 = 32, W6168 = 64, W616A = 128,
                    W616C = 256 };
  const uint16_t rest = W6152 | W6154 | W615E | W6160, all = W6150 | rest | W6162 | W6168 | W616A;
  struct Case {
    const char* what;
    // The low byte of $6162 is the slot plus 1, with 0 for nothing carried, so $0009 means slot 8
    // and $0100 still means nothing. A non-zero $6152 or $6154 asks for the hand-back, which $0B57
    // suppresses for slot 0 but not for slot 8. The property rewrite follows a hand-back when bit
    // 14 of prop is set and the speed is 0.
    uint16_t w6162, w6152, w6154, w6168, w616a, b57, prop, speed;
    int calls;
    bool rewrite;
    uint16_t cleared;
  } cases[] = {
      {"nothing carried, $6168 low 0", 0x0000, 1, 0, 0x0100, 5, 0, 0, 0, 0, false, uint16_t(W6150 | rest)},
      {"nothing carried, $6168 low set", 0x0000, 1, 0, 0x0001, 5, 0, 0, 0, 0, false, rest},
      {"low byte 0 counts as nothing", 0x0100, 1, 0, 0x0000, 0, 0, 0, 0, 0, false, uint16_t(W6150 | rest)},
      {"slot 0 kept by $0B57", 0x0001, 1, 0, 3, 3, 1, 0x6000, 0, 0, false, all},
      {"slot 0 handed back", 0x0001, 1, 0, 3, 3, 0, 0x2000, 0, 1, false, all},
      {"slot 8 handed back, rewritten", 0x0009, 0, 5, 0, 0, 1, 0x6000, 0, 1, true, all},
      {"slot 8, bit 14 clear", 0x0009, 0, 5, 0, 0, 0, 0x2000, 0, 1, false, all},
      {"slot 8, moving", 0x0009, 0, 5, 0, 0, 0, 0x6000, 0x0040, 1, false, all},
      {"no hand-back, $6168 0", 0x0009, 0, 0, 0, 7, 0, 0, 0, 0, false, all},
      {"no hand-back, carry kept", 0x0009, 0, 0, 2, 0, 0, 0, 0, 0, false, 0},
      {"no hand-back, $616A set", 0x0009, 0, 0, 2, 1, 0, 0, 0, 0, false, uint16_t(W616C | W6150 | rest)},
  };
  const uint16_t words[] = {0x6150, 0x6152, 0x6154, 0x615E, 0x6160, 0x6162, 0x6168, 0x616A, 0x616C};
  for (const Case& c : cases)
    for (bool first : {true, false}) {
      StartState s;
      s.p = kM0X1;
      s.kind = 3;
      s.x = 0x44;
      // $6150, $615E, $6160 and $616C must get $7777 here, because the comparison at the end
      // assumes these words can be told from cleared ones.
      for (uint16_t a : {0x6150, 0x615E, 0x6160, 0x616C, 0x60D4, 0x60DE}) put16(s, a, 0x7777);
      put16(s, 0x6162, c.w6162);
      put16(s, 0x6152, c.w6152);
      put16(s, 0x6154, c.w6154);
      put16(s, 0x6168, c.w6168);
      put16(s, 0x616A, c.w616a);
      put16(s, 0x0B57, c.b57);
      put16(s, 0x0F34, 0);
      const uint16_t slot = uint16_t((c.w6162 - 1) & 0xFF);
      put16(s, uint16_t(0x6FA2 + slot), c.prop);
      put16(s, uint16_t(0x7542 + slot), c.speed);
      const Outcome o = h().RunNative(first ? CODE_04F74A_M0X1 : CODE_04F74D_M0X1, s);
      const std::string what = std::string(c.what) + (first ? " at $04:F74A" : " at $04:F74D");
      EXPECT_EQ(o.result, 0) << what;
      EXPECT_EQ(o.cpu.x, 0x44) << what;
      EXPECT_EQ(o.cpu.s, s.s) << what;
      EXPECT_EQ(word(o, 0x60D4), 0) << what;
      // The two entry points differ in this word: $04:F74A clears $60DE as well, and $04:F74D
      // leaves it.
      EXPECT_EQ(word(o, 0x60DE), first ? 0 : 0x7777) << what;
      EXPECT_EQ(word(o, 0x0F34), c.calls) << what;
      if (c.calls) {
        EXPECT_EQ(word(o, uint16_t(0x6F00 + slot)), 0x0010) << what;
      }
      EXPECT_EQ(word(o, uint16_t(0x6FA2 + slot)) & 1, c.rewrite ? 1 : (c.prop & 1)) << what;
      for (int k = 0; k < 9; k++) {
        // Recovers the seeded value from the list of writes. The last matching entry wins, and a
        // word the row does not clear must still hold it.
        uint16_t before = 0x7777;
        for (const auto& m : s.mem)
          if (m.first == words[k]) before = uint16_t(m.second[0] | m.second[1] << 8);
        EXPECT_EQ(word(o, words[k]), c.cleared & (1 << k) ? 0 : before) << what << " $" << std::hex << words[k];
      }
    }
}

// The scene request behind the call (the request index advances by 8,
// execution resumes behind the 8 bytes), the scene bytes and the six colour
// words with their copies, from every width the game may enter with.
TEST_F(Bank04, SceneRequestAndPalette) {
  for (uint8_t p : {uint8_t(0x30), uint8_t(0x10), uint8_t(0x00), uint8_t(0x20)}) {
    StartState s;
    s.p = p;
    s.kind = 3;
    put16(s, 0x096D, 0x0010);
    // The fill covers $2000 to $2D81, which ends on the last byte checked: $2D6C + 2 * 10 + 1. It
    // also gives word 4, between the two groups of colours, a known value.
    s.mem.push_back({0x702000, std::vector<uint8_t>(0xD82, 0x55)});
    // A native body is run for 8-bit A and index; the other widths go through the interpreter from
    // the routine's address and must reach the same state.
    const Outcome o = p == 0x30 ? h().RunNative(CODE_04A50E_M1X1, s) : h().RunInterp(0x04A50E, s);
    EXPECT_EQ(o.cpu.s, s.s);
    EXPECT_EQ(word(o, 0x096D), 0x0018);
    EXPECT_EQ(o.cpu.a, 0);
    EXPECT_EQ(o.cpu.p & 0x30, 0x10) << "16-bit A, 8-bit index";
    const std::pair<uint16_t, uint8_t> bytes[] = {{0x0967, 0x10}, {0x0968, 0x07}, {0x096B, 0x02}, {0x096C, 0x20},
                                                  {0x094A, 0x18}};
    for (const auto& b : bytes) EXPECT_EQ(o.wram[b.first], b.second) << std::hex << b.first;
    const uint16_t colours[] = {0x14E9, 0x3216, 0x0000};
    for (int n : {1, 2, 3, 8, 9, 10})
      for (uint32_t base : {0x2000u, 0x2D6Cu}) {
        const uint32_t at = base + 2 * n;
        // Words 1 to 3 and 8 to 10 hold the same three colours, so n = 9 maps to entry 1, $3216,
        // in both copies.
        EXPECT_EQ(o.sram[at] | o.sram[at + 1] << 8, colours[n > 3 ? n - 8 : n - 1]) << std::hex << at;
      }
    EXPECT_EQ(o.sram[0x2008], 0x55) << "word 4 kept";
  }
}

// An entry function at widths without a body runs the routine's own code in
// the interpreter: CODE_04C530 with a 16-bit accumulator loads the word.
TEST_F(Bank04, EntryFunctionWithoutBodyForTheWidthsInterprets) {
  StartState s;
  s.p = kM0X1;
  s.kind = 2;
  s.x = 0x08;
  put16(s, 0x75E0 + 0x08, 0xBEEF);
  // Prepare has to come first: the entry function works on the shared g_cpu and not on a returned
  // Outcome, so the results are read from there.
  h().Prepare(s);
  EXPECT_EQ(CODE_04C530(&g_cpu), 0);
  EXPECT_EQ(g_cpu.a, 0xBEEF);
  EXPECT_EQ(g_cpu.c, 1);
  EXPECT_EQ(g_cpu.s, s.s);
}

}  // namespace
