// Direct checks of the body kit and of what the comparison cannot show: call
// and tail-call results, the entry stub, block costs against the 65816 cycle
// rules, and the random-number routine's beam sampling.
#include <gtest/gtest.h>

#include "game/bank00.h"
#include "game/bank00_rows.h"
#include "runtime/common_rtl.h"
#include "runtime/recomp_kit.h"
#include "tests/game/harness.h"

namespace {

using b00test::Harness;
using b00test::StartState;

int g_callee_result = 0;
int g_callee_calls = 0;

int fake_callee_M1X1(CpuState* cpu) {
  g_callee_calls++;
  cpu->s = uint16_t(cpu->s + 3);
  return g_callee_result;
}

// JSL $00:8245 (enable_nmi, interpreted when no body fits), then LDA #$77.
int fake_caller_M1X1(CpuState* cpu) {
  KIT_ENTER("fake_caller_M1X1", 0x00);
  static const kit::Bodies kCallee = {{nullptr, nullptr, nullptr, fake_callee_M1X1}};
  KIT_CALL(kit::jsl(cpu, F, 0x009100, 0x008245, kCallee));
  kit::lda8(cpu, 0x77);
  RecompStackPop();
  return 0;
}

int fake_tail_M1X1(CpuState* cpu) {
  KIT_ENTER("fake_tail_M1X1", 0x00);
  static const kit::Bodies kCallee = {{nullptr, nullptr, nullptr, fake_callee_M1X1}};
  return kit::tail(cpu, F, 0x009200, 0x008245, kCallee);
}

class Kit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank00_rows(&n);
    ASSERT_TRUE(h().Load("bank00_core", rows, n));
  }
  static void TearDownTestSuite() { h().Unload(); }
  static Harness& h() {
    static Harness harness;
    return harness;
  }
  void SetUp() override {
    g_callee_calls = 0;
    g_callee_result = 0;
  }
};

TEST_F(Kit, CallResultsTravelUpByOneAndTailJumpsPassThemUnchanged) {
  struct {
    int callee;
    int caller;
    uint8_t a_low;  // 0x77 only when the caller went on after the call
  } cases[] = {{0, 0, 0x77}, {1, 0, 0x00}, {3, 2, 0x00}};
  for (const auto& c : cases) {
    StartState st;
    st.a = 0;
    g_callee_result = c.callee;
    auto out = h().RunNative(fake_caller_M1X1, st);
    EXPECT_EQ(out.result, c.caller) << c.callee;
    EXPECT_EQ(out.cpu.a & 0xFF, c.a_low) << c.callee;
    EXPECT_EQ(g_recomp_stack_top, 0) << "pushed and popped once on every way out";
    g_callee_result = c.callee;
    EXPECT_EQ(h().RunNative(fake_tail_M1X1, st).result, c.callee);
  }
}

TEST_F(Kit, CallChoosesTheBodyByWidthsOrTheInterpreter) {
  StartState st;
  st.p = 0x30;
  h().RunNative(fake_caller_M1X1, st);
  EXPECT_EQ(g_callee_calls, 1);
  st.p = 0x10;  // M = 0: no body, enable_nmi's code is interpreted
  auto out = h().RunNative(fake_caller_M1X1, st);
  EXPECT_EQ(g_callee_calls, 1);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.cpu.s, uint16_t(st.s - 3)) << "the interpreted RTL returned to the caller, whose own return address stays";
  EXPECT_EQ(out.cpu.a & 0xFF, 0x77);
}

// Fixed costs against the 65816 cycle rules for the widths of each body.
TEST_F(Kit, BlockCostsFollowTheCycleRules) {
  struct {
    const char* what;
    RecompBody body;
    uint8_t p;
    uint8_t kind;
    uint64_t cycles;
  } cases[] = {
      {"disable_nmi", disable_nmi_M1X1, 0x30, 3, 20},
      {"enable_nmi", enable_nmi_M1X1, 0x30, 3, 12},
      {"dma_wram_gen_purpose", dma_wram_gen_purpose_M0X1, 0x10, 3, 57},
      {"random_number_gen M1X1", random_number_gen_M1X1, 0x30, 3, 44},
      {"random_number_gen M0X0", random_number_gen_M0X0, 0x00, 3, 44},
      {"push_sound_queue M1X1", push_sound_queue_M1X1, 0x30, 3, 21},
      {"push_sound_queue M0X1", push_sound_queue_M0X1, 0x10, 3, 24},
      {"push_sound_queue_pres_x", push_sound_queue_pres_x_M1X1, 0x30, 2, 25},
      {"next_irq", next_irq_M1X1, 0x30, 2, 22},
  };
  for (const auto& c : cases) {
    StartState st;
    st.p = c.p;
    st.kind = c.kind;
    st.mem = {{0x000057, {0x00, 0x00}}};
    EXPECT_EQ(h().RunNative(c.body, st).cycles, c.cycles) << c.what;
  }
  // Direct page off a page boundary: one more cycle per direct-page instruction.
  StartState st;
  st.kind = 2;
  st.dp = 0x0001;
  EXPECT_EQ(h().RunNative(push_sound_queue_pres_x_M1X1, st).cycles, 28u);
  st.dp = 0x0100;
  EXPECT_EQ(h().RunNative(push_sound_queue_pres_x_M1X1, st).cycles, 25u);
}

TEST_F(Kit, GameModeTableReadCostsACycleOnAPageCrossing) {
  // Mode $2C reads $816C + $84 (same page), mode $32 reads $816C + $96
  // (next page); both table entries point at the same divided fade.
  auto cost = [&](uint8_t mode) {
    StartState st;
    st.mem = {{0x000118, {mode}}, {0x000202, {0x05}}};
    return h().RunNative(run_current_gamemode_M1X1, st).cycles;
  };
  // Both land in a divided fade that only counts down: DEC/BPL 8 + 1 taken + PLB/RTL 10.
  const uint64_t same = cost(0x2C), crossing = cost(0x32);
  EXPECT_EQ(crossing, same + 1);
}

TEST_F(Kit, StubRunsTheInterpreterWithoutAFittingBody) {
  StartState st;
  st.p = 0x20;  // M1X0: random_number_gen has no body for it
  st.mem = {{0x007970, {0x00, 0x00}}};
  auto out = h().RunNative(random_number_gen, st);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.cpu.s, st.s);
  EXPECT_EQ(out.cpu.mf, 1);
  EXPECT_EQ(out.cpu.xf, 0) << "the caller's widths came back through PLP";
}

int returns_one_M1X1(CpuState*) { return 1; }
int leaking_stub(CpuState* cpu) {
  static const kit::Bodies kB = {{nullptr, nullptr, nullptr, returns_one_M1X1}};
  return kit::stub(cpu, "leaking_stub", 0x009000, kB);
}

TEST(KitDeath, StubAbortsWhenAReturnLeaksPastIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  g_cpu.mf = 1;
  g_cpu.xf = 1;
  EXPECT_DEATH(leaking_stub(&g_cpu), "\\[recomp\\] non-local-return SKIP_1 leaked past void alias leaking_stub");
}

TEST_F(Kit, RandomNumbersAddTheSampledBeamWord) {
  auto run = [&](uint16_t seed, uint8_t p) {
    StartState st;
    st.p = p;
    st.clock_offset = 5000;
    st.mem = {{0x007970, {uint8_t(seed), uint8_t(seed >> 8)}}};
    return h().RunNative(p & 0x20 ? random_number_gen_M1X1 : random_number_gen_M0X1, st);
  };
  auto word = [](const b00test::Outcome& o) {
    return uint16_t(o.sram[0x1970] | (o.sram[0x1971] << 8));
  };
  const auto base = run(0x0000, 0x10);
  const uint16_t w = word(base);
  EXPECT_EQ(base.cpu.a, w);
  // Same beam position: the same word is added; no carry survives the PLP.
  const auto high = run(0xFFFF, 0x10);
  EXPECT_EQ(word(high), uint16_t(w + 0xFFFF));
  EXPECT_EQ(high.cpu.c, 0);
  // 8-bit caller: A's low byte and B hold the new value.
  const auto narrow = run(0x1234, 0x30);
  EXPECT_EQ(narrow.cpu.a, uint16_t(w + 0x1234));
  EXPECT_EQ(narrow.cpu.mf, 1);
  // Decimal flag set by the caller: still set after the return.
  const auto dec = run(0x0000, 0x18);
  EXPECT_EQ(dec.cpu.d, 1);
}

}  // namespace
