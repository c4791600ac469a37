// The translator's two-bank fixture (tests/game/xbank): calls into another
// bank's routines with inline argument bytes, direct calls and jumps into a
// linked bank's bodies, and a call that starts the Super FX and waits for
// it through a routine in work RAM, each against the interpreter running
// the same image, with clocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/xbank01_gen.h"
#include "game/xbank02_gen.h"
#include "runtime/bridge/interp_bridge.h"
#include "game/check/harness.h"
#include "game/check/superfx_fixture.h"
#include "tests/game/harness_suite.h"

namespace {

using b00test::Harness;
using b00test::Outcome;
using b00test::StartState;

class XBank : public HarnessSuite<XBank> {
 protected:
  static void SetUpTestSuite() {
    // Both banks' rows, sorted by address, as the program's table holds them.
    size_t n1 = 0, n2 = 0;
    const DispatchEntry* r1 = xbank01_rows(&n1);
    const DispatchEntry* r2 = xbank02_rows(&n2);
    rows().assign(r1, r1 + n1);
    rows().insert(rows().end(), r2, r2 + n2);
    std::sort(rows().begin(), rows().end(),
              [](const DispatchEntry& a, const DispatchEntry& b) { return a.pc24 < b.pc24; });
    ASSERT_TRUE(h().Load("xbank01_near", rows().data(), rows().size()));
    h().SetBounds(1000, 2000000);
  }
  static std::vector<DispatchEntry>& rows() {
    static std::vector<DispatchEntry> r;
    return r;
  }
};

TEST_F(XBank, CallsResumeAfterTheOtherBanksInlineBytesAndLinkedBodiesRunDirectly) {
  StartState st;
  st.mem = {{0x000F02, {0x41}}};
  EXPECT_TRUE(h().Compare(near_calls_M1X1, 0x018000, st));
  const uint32_t tiers = interp_tier_hit_count();
  const Outcome o = h().RunNative(near_calls_M1X1, st);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.cpu.s, st.s) << "returned to the caller";
  EXPECT_EQ(o.wram[0x0F00], 0x30) << "$10 + $20, the bytes after the first call";
  EXPECT_EQ(o.wram[0x0F01], 0x03) << "$01 + $02, the bytes after the second call";
  EXPECT_EQ(o.wram[0x0F03], 0x30);
  EXPECT_EQ(o.wram[0x0F02], 0x42) << "the jump into the other bank ran its routine";
  // Only the routine without a body went through the interpreter.
  EXPECT_EQ(interp_tier_hit_count() - tiers, 1u);
}

// Both work-RAM routines of the Super FX helper: the program in the image
// (R0 = 16 x $1234) and one written into it here (the word at $70:0018
// doubled), each started, waited for and compared with the GSU's registers,
// game-pak RAM and clocks.
TEST_F(XBank, CallsThatStartTheSuperFxAndWaitMatchTheInterpreter) {
  // IWT R1, #$0018; LDW (R1); ADD R0; STW (R1); STOP; NOP.
  b00test::put_superfx_program(0x038100, {0xF1, 0x18, 0x00, 0x41, 0x50, 0x31, 0x00, 0x01});
  struct Case {
    const char* what;
    RecompBody body;
    const char* label;
    uint16_t result;  // the word stored at $0F10 or $0F12
    uint16_t at;
  } cases[] = {
      {"$7E:DE44", near_gsu_M1X1, "near_gsu", 0x2340, 0x0F10},
      {"$7E:DE91", near_gsu_result_M1X1, "near_gsu_result", 0x26AE, 0x0F12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartState st;
    b00test::plant_superfx_routines(st);
    uint32_t pc = 0;
    for (const DispatchEntry& r : rows())
      if (r.bodies[3] == c.body) pc = r.pc24;
    EXPECT_TRUE(h().Compare(c.body, pc, st, b00test::superfx_options()));
    const Outcome o = h().RunNative(c.body, st);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.wram[c.at] | (o.wram[c.at + 1u] << 8), c.result);
    EXPECT_FALSE(o.gsu.empty());
  }
}

// Interpreted code that returns frames up from a chain of three bodies
// (near_chain_*: a callee without a body; near_hand_*: the innermost body's
// rest, handed to the interpreter; near_rew_*: the code the innermost body
// returns to instead of its caller): the bodies in between end at once and
// the first one whose own call the return reaches goes on after it, as the
// interpreter running the whole chain has it.
TEST_F(XBank, InterpretedCodeReturningFramesUpEndsTheBodiesInBetween) {
  struct Case {
    const char* what;
    RecompBody body;
    uint32_t pc;
    uint8_t drop;     // $0F20
    uint8_t a, b, c;  // the marks of the chain's three routines
  } cases[] = {
      {"callee drops two", near_chain_a_M1X1, 0x01803A, 0, 0xA1, 0, 0},
      {"callee drops three", near_chain_a_M1X1, 0x01803A, 1, 0, 0, 0},
      {"rest drops one", near_hand_a_M1X1, 0x0180B7, 0, 0xA1, 0, 0xC1},
      {"rest drops two", near_hand_a_M1X1, 0x0180B7, 1, 0, 0, 0xC1},
      {"return elsewhere, one up", near_rew_a_M1X1, 0x0180D8, 0, 0xA1, 0, 0},
      {"return elsewhere, two up", near_rew_a_M1X1, 0x0180D8, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartState st;
    st.kind = 2;
    st.caller = 0x01F000;  // a JSR from the chain's own bank
    st.mem = {{0x000F20, {c.drop, 0, 0, 0}}};
    b00test::Options whole;
    whole.tier = false;  // the reference interprets that code as part of the chain
    EXPECT_TRUE(h().Compare(c.body, c.pc, st, whole));
    const Outcome o = h().RunNative(c.body, st);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.cpu.s, st.s) << "back at the chain's caller";
    EXPECT_EQ(o.wram[0x0F21], c.a);
    EXPECT_EQ(o.wram[0x0F22], c.b);
    EXPECT_EQ(o.wram[0x0F23], c.c);
  }
}

// Loads from addresses no device answers return the byte left on the data
// bus, which is the last one the instruction fetched: the operand's high
// byte (abs, abs,X, abs,Y), its bank byte (long, long,X), its offset byte
// (dp, dp,X), the source bank (a block move, which fetches its operands
// again for every byte) or, through a pointer read from there too, the
// pointer's high byte; a word gets that byte twice. The interpreter,
// fetching the instructions, agrees.
TEST_F(XBank, LoadsFromUnansweredAddressesReturnTheLastFetchedByte) {
  StartState st;
  st.x = 5;
  st.y = 7;
  // A data byte before the body's first load that none of them returns.
  st.mem = {{0x000F30, std::vector<uint8_t>(14, 0xEE)}};
  auto run = [&](RecompBody body) {
    uint32_t pc = 0;
    for (const DispatchEntry& r : rows())
      if (r.bodies[3] == body) pc = r.pc24;
    EXPECT_NE(pc, 0u);
    EXPECT_TRUE(h().Compare(body, pc, st));
    return h().RunNative(body, st);
  };
  const Outcome loads = run(near_open_bus_M1X1);
  const Outcome move = run(near_open_bus_move_M1X1);
  struct Case {
    const char* form;
    const Outcome* o;
    uint16_t at;
    uint8_t value;
  } cases[] = {{"abs", &loads, 0x0F30, 0x20},       {"abs,X", &loads, 0x0F31, 0x44},
               {"abs,Y", &loads, 0x0F32, 0x55},     {"long", &loads, 0x0F33, 0x80},
               {"long,X", &loads, 0x0F34, 0x81},    {"LDX abs", &loads, 0x0F35, 0x20},
               {"dp", &loads, 0x0F36, 0x3C},        {"dp,X", &loads, 0x0F37, 0x40},
               {"(dp),Y", &loads, 0x0F38, 0x50},    {"word low", &loads, 0x0F39, 0x2A},
               {"word high", &loads, 0x0F3A, 0x2A}, {"MVN first", &move, 0x0F3B, 0x80},
               {"MVN last", &move, 0x0F3D, 0x80}};
  for (const Case& c : cases) EXPECT_EQ(c.o->wram[c.at], c.value) << c.form;
}

}  // namespace
