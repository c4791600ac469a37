// Bank-0F slot timers, effect toggle and graphics queue, and the tilemap row
// ring with its colour flash (game/bank0F/effects.s): every body against the
// interpreter running the same 65816 code with clocks, from seeded states
// (the row harness runs them through the bank's plan in bank0F_test.cpp),
// what each family is stated to do, the entry stubs' choice by the widths,
// and the bank's rows with their width slots.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "game/bank0F.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bridge/interp_bridge.h"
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
using namespace b00test::plan0Feffects;

constexpr uint16_t kBlank = 0x13BE;  // row_buffer's blank row

uint16_t sram16(const Outcome& o, uint32_t a) { return uint16_t(o.sram[a] | (o.sram[a + 1] << 8)); }

class Bank0FEffects : public HarnessSuite<Bank0FEffects> {
 protected:
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* r = bank0F_rows(&n);
    ASSERT_TRUE(h().Load("bank0F_effects", r, n));
    h().SetBounds(1000, 2000000);
  }
  static uint16_t rom16(uint32_t pc) {
    const std::vector<uint8_t>& img = h().image();
    return uint16_t(rom0F(img, pc) | (rom0F(img, pc + 1) << 8));
  }
  // A body against the interpreter with its hand-over sites and clocks.
  static ::testing::AssertionResult cmp(RecompBody body, const StartState& s) {
    size_t n = 0;
    const BodyInfo* b = bank0F_bodies(&n);
    for (size_t i = 0; i < n; i++)
      if (b[i].body == body) return h().Compare(body, b[i].pc, s, b00test::options_for(b[i]));
    return ::testing::AssertionFailure() << "no record";
  }
  // A near call with the data bank at $0F, D = 0 and an empty queue.
  static StartState base(uint8_t p) {
    StartState s;
    s.p = p;
    s.kind = 2;
    s.caller = 0x0FF000;
    s.db = 0x0F;
    put16(s, kQueueEnd, 0x4802);
    return s;
  }
};

struct Send {
  uint16_t vram, source, bytes;
};
// The records a run added to the VRAM queue from $4802, with the fields
// every record here has: VMAIN $80, DMA mode $01 to $2118, source bank 0.
std::vector<Send> sends(const Outcome& o) {
  std::vector<Send> v;
  const uint16_t end = wram16(o, kQueueEnd & 0xFFFF);
  for (uint32_t e = 0x4802; e + 12 <= end; e += 12) {
    EXPECT_EQ(o.wram[e + 2], 0x80);
    EXPECT_EQ(o.wram[e + 3], 0x01);
    EXPECT_EQ(o.wram[e + 4], 0x18);
    EXPECT_EQ(o.wram[e + 7], 0x00) << "source bank";
    EXPECT_EQ(wram16(o, e + 10), e + 12) << "next record";
    v.push_back({wram16(o, e), wram16(o, e + 5), wram16(o, e + 8)});
  }
  return v;
}

// ---- slot timers, the effect toggle, the carry wrapper ----

TEST_F(Bank0FEffects, SlotTimersTheToggleAndTheCarryWrapper) {
  // Four timer bytes counted down to 0 and not below; their high bytes and
  // the neighbouring slots untouched; A = the fourth byte as loaded, N and Z
  // by the last load or decrement.
  constexpr uint32_t kTimers[] = {0x7A96, 0x7A98, 0x7AF6, 0x7AF8};
  struct Timers {
    uint8_t t[4];
  } timer_cases[] = {{{0, 0, 0, 0}}, {{1, 0x80, 0xFF, 1}}, {{0x80, 0, 1, 0x80}}, {{2, 3, 0, 0}}};
  for (const Timers& c : timer_cases) {
    StartState s = base(0x30);
    s.x = 0x14;
    std::vector<uint8_t> all(0xC4, 0x5A);
    s.mem.push_back({0x007A96, all});
    for (int k = 0; k < 4; k++) s.mem.push_back({kTimers[k] + 0x14, {c.t[k], 0xAA}});
    ASSERT_TRUE(cmp(CODE_0FBF84_M1X1, s));
    const Outcome o = h().RunNative(CODE_0FBF84_M1X1, s);
    for (int k = 0; k < 4; k++) {
      const uint32_t t = kTimers[k] - 0x6000;  // the slot tables lie in game-pak RAM
      EXPECT_EQ(o.sram[t + 0x14], c.t[k] ? c.t[k] - 1 : 0) << k;
      EXPECT_EQ(o.sram[t + 0x15], 0xAA) << k;
      EXPECT_EQ(o.sram[t + 0x10], 0x5A) << "slot 4 untouched";
      EXPECT_EQ(o.sram[t + 0x18], 0x5A) << "slot 6 untouched";
    }
    EXPECT_EQ(o.cpu.a & 0xFF, c.t[3]);
    EXPECT_EQ(cpu_state_compose_p(&o.cpu) & 0x02, c.t[3] <= 1 ? 0x02 : 0) << "Z";
    EXPECT_EQ(cpu_state_compose_p(&o.cpu) & 0x80, c.t[3] > 1 ? (c.t[3] - 1) & 0x80 : 0) << "N";
  }

  // The toggle follows the fourth timer: non-zero changes nothing; zero
  // flips 0 -> 1 and resets any other value to 0, Y = 0.
  struct Toggle {
    uint8_t timer, before, after, y;
  } toggle_cases[] = {{3, 0, 0, 0x55}, {3, 1, 1, 0x55}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 2, 0, 0}, {0, 0xFF, 0, 0}};
  for (const Toggle& c : toggle_cases) {
    StartState s = base(0x30);
    s.x = 0x08;
    s.y = 0x55;
    put8(s, 0x7AF8 + 0x08, c.timer);
    put16(s, 0x1402, uint16_t(c.before | 0x3300));
    ASSERT_TRUE(cmp(CODE_0FC253_M1X1, s));
    const Outcome o = h().RunNative(CODE_0FC253_M1X1, s);
    EXPECT_EQ(o.wram[0x1402], c.after) << int(c.before);
    EXPECT_EQ(o.wram[0x1403], 0x33);
    EXPECT_EQ(o.cpu.y, c.y);
  }
  // Successive calls with the timer at zero: 0 -> 1 -> 0 -> 1.
  uint8_t toggle = 0;
  for (uint8_t want : {1, 0, 1}) {
    StartState s = base(0x30);
    put8(s, 0x7AF8, 0);
    put8(s, 0x1402, toggle);
    toggle = h().RunNative(CODE_0FC253_M1X1, s).wram[0x1402];
    EXPECT_EQ(toggle, want);
  }

  // The wrapper: carry clear returns as $0F:BFD9 left it (the stand-in: the
  // carry from bit 0 of $0F90, Y from $0F91, bit 1 leaves 16-bit index
  // registers); carry set runs on in the interpreter from $0F:BFD2, whose
  // LDY immediate reads by that width. A callee that left 16-bit index
  // registers has the interpreter run on from after the call.
  struct Wrap {
    uint8_t control;
    bool handed;
    uint16_t a, y;
    bool x16;
  } wrap_cases[] = {{0x00, false, 0x00, 0x34, false},
                    {0x02, true, 0x01, 0x1234, true},
                    {0x01, true, 0xFF, 0x02, false},
                    {0x03, true, 0xFF, 0xE202, true}};
  for (const Wrap& c : wrap_cases) {
    StartState s = base(0x30);
    put8(s, 0x0F90, c.control);
    put16(s, 0x0F91, 0x1234);
    ASSERT_TRUE(cmp(CODE_0FBFCD_M1X1, s)) << int(c.control);
    const Outcome o = h().RunNative(CODE_0FBFCD_M1X1, s);
    EXPECT_EQ(o.tail.hit || o.handover.hit, c.handed) << int(c.control);
    EXPECT_EQ(o.cpu.a & 0xFF, c.a) << int(c.control);
    EXPECT_EQ(o.cpu.y, c.y) << int(c.control);
    EXPECT_EQ((cpu_state_compose_p(&o.cpu) & 0x10) == 0, c.x16) << int(c.control);
    EXPECT_EQ(o.cpu.c, c.control & 1) << "carry as the test left it";
    EXPECT_EQ(o.cpu.s, s.s) << "returned";
  }
}

// The state dispatch: its 8-bit body reads the state's low byte and returns
// at once for 0; the game's 16-bit entry has no body, and its stub
// interprets it: word timers, then the state's handler (which marks $0F98)
// returns to the caller.
TEST_F(Bank0FEffects, StateDispatch) {
  for (uint16_t state : {0x0000, 0x0100}) {
    StartState s = base(0x30);
    s.x = 0x0C;
    put16(s, 0x6F00 + 0x0C, state);
    put16(s, 0x7A96 + 0x0C, 0x0102);
    put8(s, 0x0F98, 0);
    ASSERT_TRUE(cmp(CODE_0FBF70_M1X1, s)) << state;
    const Outcome o = h().RunNative(CODE_0FBF70_M1X1, s);
    EXPECT_EQ(sram16(o, 0x1A96 + 0x0C), 0x0102) << "nothing counted";
    EXPECT_EQ(o.wram[0x0F98], 0);
  }
  for (uint16_t state : {0x0000, 0x0004}) {
    StartState s = base(0x10);
    s.x = 0x0C;
    put16(s, 0x6F00 + 0x0C, state);
    put16(s, 0x7A96 + 0x0C, 0x0100);
    put16(s, 0x7AF8 + 0x0C, 0x0001);
    put8(s, 0x0F98, 0);
    h().Prepare(s);
    EXPECT_EQ(CODE_0FBF70(&g_cpu), 0);
    EXPECT_EQ(cpu_read16(&g_cpu, 0x0F, 0x7A96 + 0x0C), state ? 0x00FF : 0x0100) << "counted as a word";
    EXPECT_EQ(cpu_read16(&g_cpu, 0x0F, 0x7AF8 + 0x0C), state ? 0x0000 : 0x0001);
    EXPECT_EQ(cpu_read8(&g_cpu, 0x7E, 0x0F98), state ? 1 : 0) << "the handler ran";
    EXPECT_EQ(g_cpu.s, s.s) << "returned to the caller";
  }
}

// ---- decompress and queue ----

TEST_F(Bank0FEffects, DecompressAndQueue) {
  // $0F:C78D: the call, then the interpreter from $0F:C793 starts a record
  // at the end pointer, however far the queue has grown.
  for (uint16_t end : {uint16_t(0x4802), uint16_t(0x4802 + 12 * 300)}) {
    StartState s = base(0x30);
    s.a = 0x4321;
    put16(s, kQueueEnd, end);
    put16(s, 0x0F96, 0x0640);
    put16(s, 0x003F, 0xBEEF);
    for (uint32_t a : {0x0039u, 0x6094u, 0x003Bu}) put16(s, a, 0x5555);
    put16(s, 0x095F, 0x1234);
    ASSERT_TRUE(cmp(CODE_0FC78D_M1X1, s));
    const Outcome o = h().RunNative(CODE_0FC78D_M1X1, s);
    EXPECT_TRUE(o.tail.hit || o.handover.hit);
    EXPECT_EQ(o.tail.hit ? o.tail.site : o.handover.site, 0x0FC793u);
    EXPECT_EQ(wram16(o, 0x0F94), 0x4321) << "A handed to the decompression";
    EXPECT_EQ(wram16(o, end), 0xFC00);
    EXPECT_EQ(wram16(o, end + 8), 0x0640) << "the count it returned";
    EXPECT_EQ(wram16(o, 0x4800), end + 12);
    EXPECT_EQ(wram16(o, 0x003B), 0xBEEF);
    EXPECT_EQ(wram16(o, 0x0039), 0);
    EXPECT_EQ(wram16(o, 0x003F), 0);
    EXPECT_EQ(sram16(o, 0x0094), 0) << "$6094";
    EXPECT_EQ(wram16(o, 0x095F), 0x3412);
  }
  // $0F:C74B as the game enters it (16-bit accumulator, no body): the stub
  // interprets it; the record takes the word pushed at entry.
  {
    StartState s = base(0x10);
    s.a = 0x6A00;
    s.x = 0x42;
    put16(s, kQueueEnd, 0x4802 + 24);
    put16(s, 0x0F96, 0x0200);
    h().Prepare(s);
    EXPECT_EQ(CODE_0FC74B(&g_cpu), 0);
    const uint16_t e = 0x4802 + 24;
    EXPECT_EQ(cpu_read16(&g_cpu, 0x7E, 0x0F94), 0x0042) << "X handed in A";
    EXPECT_EQ(cpu_read16(&g_cpu, 0x7E, e), 0x6A00);
    EXPECT_EQ(cpu_read16(&g_cpu, 0x7E, e + 2), 0x0180);
    EXPECT_EQ(cpu_read8(&g_cpu, 0x7E, e + 4), 0x18);
    EXPECT_EQ(cpu_read16(&g_cpu, 0x7E, e + 8), 0x0200);
    EXPECT_EQ(cpu_read16(&g_cpu, 0x7E, 0x4800), e + 12);
    EXPECT_EQ(g_cpu.s, s.s) << "returned to the caller";
  }
  // Its 8-bit body: the call leaves a 16-bit accumulator and the interpreter
  // runs on from $0F:C756 (the single pushed byte then unbalances the pull).
  StartState s = base(0x30);
  s.a = 0x6A00;
  ASSERT_TRUE(cmp(CODE_0FC74B_M1X1, s));
}

// ---- tilemap row ring and colour flash ----

// The row call's six rows: the ring's row address and block index advanced
// with their wraps, and the four sends in order.
TEST_F(Bank0FEffects, RowRingSends) {
  // The ring's row step and the block step.
  struct Step {
    RecompBody body;
    uint16_t row, pair, row_after, pair_after;
  } steps[] = {{CODE_0FCE4D_M0X0, 0x7FE0, 6, 0x7C00, 6}, {CODE_0FCE4D_M0X0, 0x7FC0, 6, 0x7FE0, 6},
               {CODE_0FCE4D_M0X0, 0x7C00, 0, 0x7C20, 0}, {CODE_0FCE40_M0X0, 0x7E80, 6, 0x7EA0, 0},
               {CODE_0FCE40_M0X0, 0x7FE0, 0, 0x7C00, 2}, {CODE_0FCE40_M0X0, 0x7C00, 7, 0x7C20, 1}};
  for (const Step& c : steps) {
    StartState s = base(0x00);
    put16(s, 0x11BC, c.row);
    put16(s, 0x1400, c.pair);
    ASSERT_TRUE(cmp(c.body, s));
    const Outcome o = h().RunNative(c.body, s);
    EXPECT_EQ(wram16(o, 0x11BC), c.row_after) << std::hex << c.row;
    EXPECT_EQ(wram16(o, 0x1400), c.pair_after) << std::hex << c.row;
  }

  const uint16_t block[4] = {rom16(0x0FCE38), rom16(0x0FCE3A), rom16(0x0FCE3C), rom16(0x0FCE3E)};
  auto B = [&](uint16_t vram, int k) { return Send{vram, block[k], 0x0080}; };
  auto blank = [](uint16_t vram) { return Send{vram, kBlank, 0x0040}; };
  struct Rows {
    const char* what;
    uint16_t row, pair, player;
    std::vector<Send> want;
    uint16_t row_after, pair_after;
  } cases[] = {
      {"row 20, $60B0 zero", 0x7E80, 0, 0, {B(0x7E80, 0), blank(0x7EC0), B(0x7EE0, 1), blank(0x7F20)}, 0x7F40, 4},
      {"row 20, $60B0 set", 0x7E80, 0, 1, {B(0x7E80, 0), B(0x7EC0, 1), blank(0x7F00), blank(0x7F20)}, 0x7F40, 4},
      {"the second call", 0x7F40, 4, 0, {B(0x7F40, 2), blank(0x7F80), B(0x7FA0, 3), blank(0x7FE0)}, 0x7C00, 0},
      {"row 30: rows 30, 31, 0-3", 0x7FC0, 6, 0, {B(0x7FC0, 3), blank(0x7C00), B(0x7C20, 0), blank(0x7C60)}, 0x7C80, 2},
      // The block at row 31 is one 128-byte send: its second row goes on
      // after VRAM word $7FFF, not to row 0; the last blank lands at row 1.
      {"row 28: a block at row 31", 0x7F80, 2, 0, {B(0x7F80, 1), blank(0x7FC0), B(0x7FE0, 2), blank(0x7C20)}, 0x7C40, 6},
      {"row 28, $60B0 set", 0x7F80, 4, 0x8000, {B(0x7F80, 2), B(0x7FC0, 3), blank(0x7C00), blank(0x7C20)}, 0x7C40, 0},
  };
  for (const Rows& c : cases) {
    SCOPED_TRACE(c.what);
    for (RecompBody body : {CODE_0FCCBC_M0X1, CODE_0FCDAA_M0X1}) {
      StartState s = base(0x10);
      put16(s, 0x11BC, c.row);
      put16(s, 0x1400, c.pair);
      put16(s, 0x60B0, c.player);
      put16(s, 0x11B8, 0x0041);
      put16(s, 0x0000, 0xFFFF);
      ASSERT_TRUE(cmp(body, s));
      const Outcome o = h().RunNative(body, s);
      const std::vector<Send> got = sends(o);
      ASSERT_EQ(got.size(), c.want.size());
      for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].vram, c.want[i].vram) << i;
        EXPECT_EQ(got[i].source, c.want[i].source) << i;
        EXPECT_EQ(got[i].bytes, c.want[i].bytes) << i;
      }
      EXPECT_EQ(wram16(o, 0x11BC), c.row_after);
      EXPECT_EQ(wram16(o, 0x1400), c.pair_after);
      EXPECT_EQ(wram16(o, 0x11B8), 0x0042) << "effect_step + 1";
      EXPECT_EQ(wram16(o, 0x0001), 0) << "source bank 0";
      EXPECT_EQ(cpu_state_compose_p(&o.cpu) & 0x30, 0x10) << "back to 8-bit index registers";
    }
  }
  // The 8-bit-accumulator body calls the routine in the interpreter.
  StartState s = base(0x30);
  put16(s, 0x11BC, 0x7E80);
  EXPECT_TRUE(cmp(CODE_0FCCBC_M1X1, s));
}

// The fades and the ramp: one step per call, and each finish loading the
// next timer word by 2 x effect_timer_index (modulo 256, the index itself
// unbounded).
TEST_F(Bank0FEffects, FadesAndTheRamp) {
  constexpr uint32_t kColours[] = {0x20F2, 0x20F6, 0x20FC, 0x20FE};
  struct Fade {
    const char* what;
    RecompBody body;
    uint16_t colour, index;  // $70:20F2, the word $1404
    uint16_t stored;
    bool finished;
  } fades[] = {
      {"up from black", bank_0F_CCC0_M0X1, 0x0000, 0, 0x0421, false},
      {"up to white", bank_0F_CCC0_M0X1, 0x7BDE, 0, 0x7FFF, false},
      {"up from white", bank_0F_CCC0_M0X1, 0x7FFF, 3, 0x7FFF, true},
      {"up, index $80", bank_0F_CCC0_M0X1, 0x7FFF, 0x0080, 0x7FFF, true},
      {"up, index $FF", bank_0F_CCC0_M0X1, 0x7FFF, 0x00FF, 0x7FFF, true},
      {"down from white", bank_0F_CEA0_M0X1, 0x7FFF, 0, 0x7BDE, false},
      {"down to black", bank_0F_CEA0_M0X1, 0x0421, 0, 0x0000, false},
      {"down from black", bank_0F_CEA0_M0X1, 0x0000, 5, 0x0000, true},
      {"down, index $1FF", bank_0F_CEA0_M0X1, 0x0000, 0x01FF, 0x0000, true},
  };
  for (const Fade& c : fades) {
    SCOPED_TRACE(c.what);
    const bool up = c.body == bank_0F_CCC0_M0X1;
    StartState s = base(0x10);
    put16(s, 0x7020F2, c.colour);
    for (int k = 1; k < 4; k++) put16(s, 0x700000 + kColours[k], 0x1234);
    put16(s, 0x1404, c.index);
    put16(s, 0x11B6, 0x0999);
    put16(s, 0x11B8, 0x0005);
    put16(s, 0x11BA, 0x0010);
    ASSERT_TRUE(cmp(c.body, s));
    const Outcome o = h().RunNative(c.body, s);
    for (uint32_t a : kColours) EXPECT_EQ(sram16(o, a), c.stored) << std::hex << a;
    const uint16_t timer = rom16(0x0FCEDB + ((2 * c.index) & 0xFF));
    EXPECT_EQ(wram16(o, 0x11B6), c.finished ? timer : 0x0999) << "effect_timer";
    EXPECT_EQ(wram16(o, 0x1404), c.finished ? uint16_t(c.index + 1) : c.index) << "effect_timer_index";
    EXPECT_EQ(wram16(o, 0x11B8), !c.finished ? 5 : up ? 6 : 0) << "effect_step";
    EXPECT_EQ(wram16(o, 0x11BA), c.finished && !up ? 0x0012 : 0x0010) << "effect_cycle";
    // A finished fade-down blanks rows 19-23 again.
    const std::vector<Send> got = sends(o);
    ASSERT_EQ(got.size(), c.finished && !up ? 5u : 0u);
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].vram, 0x7E60 + 0x20 * i);
      EXPECT_EQ(got[i].source, kBlank);
      EXPECT_EQ(got[i].bytes, 0x0040);
    }
  }

  struct Ramp {
    uint16_t value, index;  // dp $47, ramp_index
    uint16_t after;
    bool finished;
  } ramps[] = {
      {0xFFFF, 0, 0x0001, true},   // the first call after set-up; threshold $0001
      {0xFFFF, 2, 0x0000, true},   // threshold $0000: clamped down
      {0x0004, 4, 0x0006, false},  // threshold $0010
      {0x000E, 4, 0x0010, true},
      {0xFFFE, 6, 0x0000, false},  // $FFFE + 2 wraps below $0100
      {0x00FE, 6, 0x0100, true},
      {0x0002, 0x40, 0, false},    // past the table: unchecked
  };
  for (const Ramp& c : ramps) {
    StartState s = base(0x10);
    put16(s, 0x0047, c.value);
    put16(s, 0x13FE, uint16_t(c.index | 0x7700));
    put16(s, 0x1404, 2);
    put16(s, 0x11B8, 1);
    ASSERT_TRUE(cmp(bank_0F_CE63_M0X1, s));
    const Outcome o = h().RunNative(bank_0F_CE63_M0X1, s);
    const uint16_t threshold = rom16(0x0FCE8E + c.index);
    const uint16_t next = uint16_t(c.value + 2);
    const bool finished = c.index == 0x40 ? next >= threshold : c.finished;
    const uint16_t after = c.index == 0x40 ? (finished ? threshold : next) : c.after;
    EXPECT_EQ(wram16(o, 0x0047), after) << c.value << " " << c.index;
    EXPECT_EQ(wram16(o, 0x11B8), finished ? 3 : 1);
    EXPECT_EQ(wram16(o, 0x1404), finished ? 3 : 2);
    if (finished) { EXPECT_EQ(wram16(o, 0x11B6), rom16(0x0FCEDB + 4)); }
  }
}

// The set-up: row_buffer, rows 19-23 blank, six rows from row 20 with the
// blocks row_pair_index selects at entry, then the words reset.
TEST_F(Bank0FEffects, SetUp) {
  StartState s = base(0x30);
  put16(s, 0x1400, 4);
  put16(s, 0x1404, 0x5509);
  put16(s, 0x0D15, 0x00FF);
  for (uint32_t a : {0x11B6u, 0x11B8u, 0x11BAu, 0x13FEu, 0x1402u, 0x0047u}) put16(s, a, 0x0123);
  for (uint32_t a : {0x7020F2u, 0x7020F6u, 0x7020FCu, 0x7020FEu}) put16(s, a, 0x7FFF);
  ASSERT_TRUE(cmp(CODE_0FCB8A_M1X1, s));
  const Outcome o = h().RunNative(CODE_0FCB8A_M1X1, s);
  for (int r = 0; r < 9; r++)
    for (int c = 0; c < 32; c++) {
      const uint16_t base_word = r == 8 ? 0x1400 : uint16_t((r % 2 ? 0x1C00 : 0x1800) + 0x10 * (r / 2));
      const uint16_t want = r == 8 ? 0x1400 : uint16_t(base_word + (c < 16 ? c : 0x40 + c - 16));
      ASSERT_EQ(wram16(o, 0x11BE + 0x40 * r + 2 * c), want) << "row " << r << " column " << c;
    }
  const uint16_t b2 = rom16(0x0FCE3C), b3 = rom16(0x0FCE3E);
  const std::vector<Send> want = {{0x7E60, kBlank, 0x40}, {0x7E80, kBlank, 0x40}, {0x7EA0, kBlank, 0x40},
                                  {0x7EC0, kBlank, 0x40}, {0x7EE0, kBlank, 0x40}, {0x7E80, b2, 0x80},
                                  {0x7EC0, kBlank, 0x40}, {0x7EE0, b3, 0x80},     {0x7F20, kBlank, 0x40}};
  const std::vector<Send> got = sends(o);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_EQ(got[i].vram, want[i].vram) << i;
    EXPECT_EQ(got[i].source, want[i].source) << i;
    EXPECT_EQ(got[i].bytes, want[i].bytes) << i;
  }
  EXPECT_EQ(wram16(o, 0x11BC), 0x7F40) << "row 26";
  EXPECT_EQ(wram16(o, 0x11B6), 0x00A0);
  for (uint32_t a : {0x11B8u, 0x11BAu, 0x13FEu, 0x1400u, 0x1402u}) EXPECT_EQ(wram16(o, a), 0) << std::hex << a;
  EXPECT_EQ(wram16(o, 0x1404), 0x5500) << "the index cleared as a byte";
  EXPECT_EQ(wram16(o, 0x0047), 0xFFFF);
  EXPECT_EQ(wram16(o, 0x0D15), 0x0100);
  for (uint32_t a : {0x20F2u, 0x20F6u, 0x20FCu, 0x20FEu}) EXPECT_EQ(sram16(o, a), 0) << std::hex << a;
  EXPECT_EQ(cpu_state_compose_p(&o.cpu) & 0x30, 0x30) << "8-bit A and index";
}

// ---- entry stubs and the bank's rows ----

// A stub runs the body for the widths in force, else the interpreter, which
// does the same work at those widths.
TEST_F(Bank0FEffects, EntryStubsPickTheBodyForTheWidths) {
  struct Pick {
    int (*stub)(CpuState*);
    uint32_t pc;
    uint8_t p;
    RecompBody body;  // null: interpreted
  } picks[] = {
      {CODE_0FCE40, 0x0FCE40, 0x00, CODE_0FCE40_M0X0}, {CODE_0FCE40, 0x0FCE40, 0x10, nullptr},
      {CODE_0FCE40, 0x0FCE40, 0x20, nullptr},           {CODE_0FCE40, 0x0FCE40, 0x30, nullptr},
      {CODE_0FCCBC, 0x0FCCBC, 0x10, CODE_0FCCBC_M0X1}, {CODE_0FCCBC, 0x0FCCBC, 0x30, CODE_0FCCBC_M1X1},
      {CODE_0FCCBC, 0x0FCCBC, 0x20, nullptr},           {CODE_0FCCBC, 0x0FCCBC, 0x00, nullptr},
  };
  for (const Pick& c : picks) {
    SCOPED_TRACE(testing::Message() << std::hex << c.pc << " P " << int(c.p));
    StartState s = base(c.p);
    put16(s, 0x11BC, 0x7E80);
    put16(s, 0x1400, 2);
    Outcome want;
    if (c.body) want = h().RunNative(c.body, s);
    h().Prepare(s);
    const uint32_t hits = interp_tier_hit_count();
    EXPECT_EQ(c.stub(&g_cpu), 0);
    EXPECT_EQ(g_cpu.s, s.s) << "returned to the caller";
    if (!c.body) {
      EXPECT_GT(interp_tier_hit_count(), hits) << "interpreted";
      continue;
    }
    if (c.body == CODE_0FCE40_M0X0) { EXPECT_EQ(interp_tier_hit_count(), hits) << "the body, no interpreter"; }
    for (uint32_t a : {0x11BCu, 0x1400u, 0x4800u, 0x4802u, 0x4808u})
      EXPECT_EQ(cpu_read16(&g_cpu, 0x7E, uint16_t(a)), wram16(want, a)) << std::hex << a;
  }
}

// The 20 Morvath entries of $0F:B581-$0F:BA08, built in their own unit.
const uint32_t kMorvath[] = {0x0FB581, 0x0FB5D4, 0x0FB633, 0x0FB67A, 0x0FB694, 0x0FB8F0, 0x0FB8F8,
                             0x0FB905, 0x0FB91A, 0x0FB92D, 0x0FB973, 0x0FB9BC, 0x0FBA08, 0x0FB6C9,
                             0x0FB733, 0x0FB758, 0x0FB76E, 0x0FB7BD, 0x0FB833, 0x0FB8DB};

const DispatchEntry* row_at(uint32_t pc) {
  size_t n = 0;
  const DispatchEntry* r = bank0F_rows(&n);
  for (size_t i = 0; i < n; i++)
    if (r[i].pc24 == pc) return &r[i];
  return nullptr;
}

// Every row of the bank with its bodies at exactly their width slots: the
// boss and helper bodies, this unit's (bodies at widths the game never
// selects included), the rows without a body, the Morvath rows.
TEST(Bank0FRows, EveryRowAtItsWidthSlots) {
  struct Want {
    uint32_t pc;
    const char* widths;  // M0X0 M0X1 M1X0 M1X1
  };
  std::vector<Want> want = {
      // Held at a 16-bit accumulator: entered so by the game.
      {0x0F858F, "0100"}, {0x0F88A4, "0100"}, {0x0F8D44, "0100"}, {0x0F9391, "0100"},
      {0x0F9388, "0101"}, {0x0F93C4, "0100"},
      {0x0FBF70, "0001"}, {0x0FBF84, "0001"}, {0x0FBFCD, "0001"}, {0x0FC253, "0001"}, {0x0FC74B, "0001"},
      {0x0FC78D, "0001"}, {0x0FCB8A, "0001"}, {0x0FCCBC, "0101"}, {0x0FCCC0, "0100"}, {0x0FCDAA, "0100"},
      {0x0FCE40, "1000"}, {0x0FCE4D, "1000"}, {0x0FCE63, "0100"}, {0x0FCEA0, "0100"}, {0x0FCF2D, "0100"},
  };
  for (uint32_t pc : {0x0F8788, 0x0F9BAB, 0x0F9D70, 0x0F9DBE, 0x0F9DED, 0x0F9E37, 0x0F9EC6, 0x0F9EF4, 0x0F9F29,
                      0x0F9FA2, 0x0F9FD4, 0x0F9FFB, 0x0FA006, 0x0FA058, 0x0FA08F, 0x0FA0C4, 0x0FA12A, 0x0FA14D,
                      0x0FA1B8, 0x0FA230, 0x0FA318, 0x0FA383, 0x0FA3D6, 0x0FA4CA, 0x0FA515, 0x0FA558, 0x0FA56A,
                      0x0FA5BF, 0x0FA5CE, 0x0FA5E7, 0x0FA5FE, 0x0FA624, 0x0FA9BD, 0x0FA9DC, 0x0FAA22, 0x0FAA6B,
                      0x0FAAB7, 0x0FAC61, 0x0FAC8B, 0x0FB13D, 0x0FB1AF, 0x0FB22F, 0x0FB243, 0x0FB251, 0x0FB31A,
                      0x0FB337, 0x0FB363, 0x0FB391, 0x0FB3EC, 0x0FB40E, 0x0FB425, 0x0FB4A5, 0x0FB4E0, 0x0FB518,
                      0x0FB523, 0x0FB53C, 0x0FB5B5, 0x0FB65A})
    want.push_back({pc, "0001"});
  for (uint32_t pc : {0x0F822B, 0x0F8521, 0x0F85CB, 0x0F85FC, 0x0F88DE, 0x0F892F, 0x0F8A33, 0x0F8B36, 0x0F8B5B,
                      0x0F8E20, 0x0F8E49, 0x0F93EA, 0x0F94BF, 0x0F96EA, 0x0F9797, 0x0F97EE, 0x0F9812, 0x0F9838,
                      0x0F98F2, 0x0F993B, 0x0F9AF7, 0x0F9BB6, 0x0F9BC9, 0x0F9CA2, 0x0F9D9F, 0x0F9E60, 0x0FA6DB,
                      0x0FA71D, 0x0FA75B, 0x0FA8E9, 0x0FADC4, 0x0FAE12, 0x0FB0B6, 0x0FB14B, 0x0FB1E6, 0x0FB2AC,
                      0x0FB84D, 0x0FB866, 0x0FB881, 0x0FB8AE, 0x0FBB7A, 0x0FBC63, 0x0FBC66, 0x0FBDBE, 0x0FBEB2,
                      0x0FBEBA, 0x0FBF14, 0x0FBF39, 0x0FBFD9, 0x0FC281, 0x0FC61D, 0x0FC807, 0x0FC884, 0x0FC9D2,
                      0x0FCB3D, 0x0FCC6F, 0x0FCCA7, 0x0FCCF5, 0x0FD725, 0x0FDD69, 0x0FDE65})
    want.push_back({pc, "0000"});
  for (uint32_t pc : kMorvath) want.push_back({pc, "0001"});
  EXPECT_EQ(want.size(), 160u);
  std::set<uint32_t> listed;
  for (const Want& w : want) {
    EXPECT_TRUE(listed.insert(w.pc).second) << "listed twice: " << std::hex << w.pc;
    const DispatchEntry* e = row_at(w.pc);
    ASSERT_NE(e, nullptr) << std::hex << w.pc;
    EXPECT_EQ(e->inline_arg_bytes, 0) << std::hex << w.pc;
    for (int k = 0; k < 4; k++)
      EXPECT_EQ(e->bodies[k] != nullptr, w.widths[k] == '1') << std::hex << w.pc << " width slot " << k;
  }
  size_t n = 0;
  const DispatchEntry* r = bank0F_rows(&n);
  for (size_t i = 0; i < n; i++)
    EXPECT_TRUE(listed.count(r[i].pc24)) << "a row not listed: " << std::hex << r[i].pc24;
  for (size_t i = 1; i < n; i++) EXPECT_LT(r[i - 1].pc24, r[i].pc24) << "ascending";
}

// The bank complete: 160 rows, 99 of them with bodies, 101 bodies.
TEST(Bank0FRows, TheBankIsComplete) {
  size_t n = 0;
  const DispatchEntry* r = bank0F_rows(&n);
  size_t with = 0, bodies = 0;
  for (size_t i = 0; i < n; i++) {
    size_t k = 0;
    for (RecompBody b : r[i].bodies) k += b != nullptr;
    with += k > 0;
    bodies += k;
  }
  EXPECT_EQ(n, 160u);
  EXPECT_EQ(with, 99u);
  EXPECT_EQ(bodies, 101u);
  size_t records = 0;
  bank0F_bodies(&records);
  EXPECT_EQ(records, 101u);
}

}  // namespace
