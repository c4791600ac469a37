// Interpreter bridge and tier entry points on hand-encoded 65816 programs,
// with fake translated bodies in a selected dispatch table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cpu/interp816.h"
#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bodies/protocol.h"
#include "runtime/bodies/fallback_capture.h"
#include "snes/snes.h"
#include "tests/kit/synth_rom.h"

namespace {

int g_fake_result = 0;
int g_fake_calls = 0;
int g_outer_got = -1;
// What the translated bodies saw of the runs' nesting.
int g_inner_depth = -1, g_inner_sched = -1, g_outer_after_depth = -1, g_outer_after_sched = -1;

// A translated body entered by JSL: pulls its return address, reports.
int fake_jsl_body(CpuState* c) {
  g_fake_calls++;
  g_inner_depth = interp_bridge_depth();
  g_inner_sched = interp_bridge_in_lle_scheduler();
  c->s = uint16_t(c->s + 3);
  if (g_fake_result == 3) c->s = uint16_t(c->s + 3);  // leaves through its caller's frame too
  return g_fake_result;
}

// A translated body that calls interpreted code at $00:8000 as a JSL would.
int fake_outer_body(CpuState* c) {
  c->s = uint16_t(c->s - 3);
  g_outer_got = interp_tier_run_call_frame(c, 0x008000, 0x009100, 3, nullptr);
  g_outer_after_depth = interp_bridge_depth();
  g_outer_after_sched = interp_bridge_in_lle_scheduler();
  return g_outer_got == 0 ? 0 : g_outer_got - 1;
}

// A block move MVN $7E,$7E done natively, byte by byte, that hands the rest
// to the interpreter when the scanline deadline is reached.
int fake_move_body(CpuState* c) {
  c->db = 0x7E;
  for (;;) {
    c->ram[c->y] = c->ram[c->x];
    c->x++;
    c->y++;
    c->a--;
    if (c->a == 0xFFFF) break;
    if (interp_bridge_lle_master_deadline_reached(c)) return interp_bridge_lle_yield_unwind(c, 0x008010);
    c->master_cycles += 56;
  }
  c->master_cycles += 56;
  c->s = uint16_t(c->s + 3);  // RTL
  return 0;
}

const DispatchEntry kRows[] = {
    {0x008010, {fake_move_body, nullptr, nullptr, nullptr}, 0},
    {0x009000, {fake_jsl_body, fake_jsl_body, fake_jsl_body, fake_jsl_body}, 0},
    {0x009100, {fake_outer_body, fake_outer_body, fake_outer_body, fake_outer_body}, 0},
    {0x00BE39, {fake_jsl_body, fake_jsl_body, fake_jsl_body, fake_jsl_body}, 8},
};

// A translated body entered by JSR: pulls its return address.
int fake_jsr_body(CpuState* c) {
  g_fake_calls++;
  c->s = uint16_t(c->s + 2);
  return 0;
}

const GameInfo kGame = {"rt", nullptr, nullptr, nullptr, nullptr, "save", nullptr, nullptr,
                        nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};

class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::SynthRom rom;
    // $8000: JSL $009000 / LDA #$42 / STA $20 / RTL
    rom.put(0x008000, {0x22, 0x00, 0x90, 0x00, 0xA9, 0x42, 0x85, 0x20, 0x6B});
    // $8010: MVN $7E,$7E / RTL
    rom.put(0x008010, {0x54, 0x7E, 0x7E, 0x6B});
    // $8020: JSL $008010 / BRA self
    rom.put(0x008020, {0x22, 0x10, 0x80, 0x00, 0x80, 0xFE});
    // $8030: NOP / BRA self
    rom.put(0x008030, {0xEA, 0x80, 0xFE});
    // $8040: JSL $009100 / LDA #$77 / STA $21 / RTL
    rom.put(0x008040, {0x22, 0x00, 0x91, 0x00, 0xA9, 0x77, 0x85, 0x21, 0x6B});
    // $A000: JSR $A008 / LDA #$55 / STA $30 / RTS; $A008: RTS
    rom.put(0x00A000, {0x20, 0x08, 0xA0, 0xA9, 0x55, 0x85, 0x30, 0x60, 0x60});
    // $8050: JSL $00BE39 / 8 inline bytes / LDA #$77 / STA $22 / RTL
    rom.put(0x008050, {0x22, 0x39, 0xBE, 0x00, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xA9, 0x77, 0x85,
                       0x22, 0x6B});
    // $8070: LDA #$00 / LDA #$01 / STA $31 / RTS
    rom.put(0x008070, {0xA9, 0x00, 0xA9, 0x01, 0x85, 0x31, 0x60});
    // $A010: six pulls (three return addresses) then RTS
    rom.put(0x00A010, {0x68, 0x68, 0x68, 0x68, 0x68, 0x68, 0x60});
    // $8080: LDA $0040 / BNE $8080 (a flag poll)
    rom.put(0x008080, {0xAD, 0x40, 0x00, 0xD0, 0xFB});
    // $8090: LDA $0040 / RTS
    rom.put(0x008090, {0xAD, 0x40, 0x00, 0x60});
    // $80A0: LDA $0020 / LDA $1FFF / BRA $80A0 (a poll of two places)
    rom.put(0x0080A0, {0xAD, 0x20, 0x00, 0xAD, 0xFF, 0x1F, 0x80, 0xF8});
    // $80B0: LDA $0000,X for X = 0, $10, $20, $30, $40 in turn / BRA $80B0
    rom.put(0x0080B0, {0xA2, 0x00, 0xBD, 0x00, 0x00, 0xA2, 0x10, 0xBD, 0x00, 0x00, 0xA2, 0x20, 0xBD, 0x00,
                       0x00, 0xA2, 0x30, 0xBD, 0x00, 0x00, 0x80, 0xEC});
    // $80E0: LDX #$00 / LDA $00,X / INX / BRA $80E2 (every read a new place)
    rom.put(0x0080E0, {0xA2, 0x00, 0xB5, 0x00, 0xE8, 0x80, 0xFB});
    // $80F0: LDA $20 / LDA $21 / BRA $80F0 (the direct page polled)
    rom.put(0x0080F0, {0xA5, 0x20, 0xA5, 0x21, 0x80, 0xFA});
    // $8100: REP #$30 / LDX #$1234 / BRA to itself (a run away at other widths)
    rom.put(0x008100, {0xC2, 0x30, 0xA2, 0x34, 0x12, 0x80, 0xFE});
    // $8110: SEP #$30 / LDX #$12 / SEC / XCE / BRA to itself (a run away into
    // emulation mode)
    rom.put(0x008110, {0xE2, 0x30, 0xA2, 0x12, 0x38, 0xFB, 0x80, 0xFE});
    image_ = rom.image();
    RtlRegisterGame(&kGame);
    ASSERT_NE(SnesInit(image_.data(), int(image_.size())), nullptr);
    cpu_select_program(kRows, sizeof kRows / sizeof kRows[0], nullptr, 0);
    interp_bridge_frame_reset();
    recomp_runtime_reset_frame_state();
    interp_bridge_set_scheduler_aot_policy(-1);
    snes_frame_counter = 0;
    g_cpu.e = 0;
    g_cpu.mf = 1;
    g_cpu.xf = 1;
    g_cpu.i = 1;
    g_cpu.s = 0x1FF0;
    g_cpu.dp = 0;
    g_cpu.db = 0;
    g_cpu.master_cycles = 0;
    snes_refresh_state_set(0, 0);
    g_fake_calls = 0;
    g_outer_got = -1;
  }
  void TearDown() override {
    cpu_select_empty_program();
    interp_bridge_set_scheduler_aot_policy(-1);
    interp_bridge_set_step_cap_for_tests(0);
  }
  std::vector<uint8_t> image_;
};

TEST_F(Bridge, NopFromRomCostsOneAccessAndOneInternalCycle) {
  interp_bridge_set_master_deadline(1);
  ASSERT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x008030), 1);
  interp_bridge_set_master_deadline(0);
  EXPECT_EQ(g_cpu.master_cycles, 14u);  // 8 (slow ROM fetch) + 6
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x008031u);
}

TEST_F(Bridge, JslIntoFakeBodyByResult) {
  struct Case {
    int result;
    bool continuation_runs;
  } cases[] = {{0, true}, {1, true}, {3, false}};
  for (const Case& c : cases) {
    SetUp();
    g_fake_result = c.result;
    g_ram[0x20] = 0;
    EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008000), 1) << c.result;
    EXPECT_EQ(g_fake_calls, 1);
    EXPECT_EQ(g_ram[0x20], c.continuation_runs ? 0x42 : 0x00) << "body result " << c.result;
  }
}

TEST_F(Bridge, BounceContinuesAfterTheInlineArguments) {
  g_fake_result = 0;
  g_ram[0x22] = 0;
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008050), 1);
  EXPECT_EQ(g_fake_calls, 1);
  EXPECT_EQ(g_ram[0x22], 0x77) << "resumed 8 bytes after the JSL, not inside the arguments";
  EXPECT_EQ(g_cpu.s, 0x1FF3);
}

TEST_F(Bridge, SkipFromANestedRunGoesBackToTheTierEntry) {
  // interpreted $8040 -> outer body -> interpreted $8000 -> JSL body
  // returning 3: the nested run reports 3 + 2, the tier entry point hands 3
  // to the outer body, whose 2 ends the outermost run's frame as well.
  g_fake_result = 3;
  g_ram[0x20] = 0;
  g_ram[0x21] = 0;
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008040), 1);
  EXPECT_EQ(g_outer_got, 3);
  EXPECT_EQ(g_ram[0x20], 0) << "nothing after the inner call ran";
  EXPECT_EQ(g_ram[0x21], 0) << "nothing after the outer call ran";
  EXPECT_EQ(interp_bridge_depth(), 0);
}

// Each run puts the nesting state back as it found it: a plain run nested
// in a scheduler run leaves the scheduler's state to it, and the scheduler
// run's end leaves none.
TEST_F(Bridge, RunsPutTheNestingStateBack) {
  g_fake_result = 0;
  g_inner_depth = g_inner_sched = g_outer_after_depth = g_outer_after_sched = -1;
  g_ram[0x20] = 0;
  g_ram[0x21] = 0;
  // interpreted $8040 (scheduler run) -> outer body -> interpreted $8000
  // (plain run) -> JSL body
  // The scheduler run calls translated bodies; its RTL goes to the flag poll
  // at its yield PC, where the flag's value ends it.
  interp_bridge_set_scheduler_aot_policy(1);
  g_ram[0x1FF1] = 0x7F;
  g_ram[0x1FF2] = 0x80;
  g_ram[0x1FF3] = 0x00;
  g_ram[0x40] = 0;
  EXPECT_EQ(interp_bridge_run_loop(&g_cpu, 0x008040, 0x008080, 0x0040, 0), 1);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x008080u);
  EXPECT_EQ(g_inner_depth, 2);
  EXPECT_EQ(g_inner_sched, 1);
  EXPECT_EQ(g_outer_after_depth, 1);
  EXPECT_EQ(g_outer_after_sched, 1);
  EXPECT_EQ(g_ram[0x20], 0x42);
  EXPECT_EQ(g_ram[0x21], 0x77);
  EXPECT_EQ(interp_bridge_depth(), 0);
  EXPECT_EQ(interp_bridge_in_lle_scheduler(), 0);
  // A plain run afterwards sees no scheduler.
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008000), 1);
  EXPECT_EQ(g_inner_depth, 1);
  EXPECT_EQ(g_inner_sched, 0);
}

TEST_F(Bridge, InterpretedCalleeReturnsNormally) {
  g_ram[0x30] = 0;
  EXPECT_EQ(cpu_dispatch_call_pc(&g_cpu, 0x00A000, 0x008123), 0);
  EXPECT_EQ(g_cpu.s, 0x1FF0) << "RTS pulled the return address the call pushed, not the nested RTS";
  EXPECT_EQ(g_ram[0x1FF0], 0x81);  // site + 2, high byte at S
  EXPECT_EQ(g_ram[0x1FEF], 0x25);
  EXPECT_EQ(g_ram[0x30], 0x55);
}

// The callee drops the return addresses of the two upper levels and its RTS
// pulls the lowest one's: all three levels end, the calling (top) level
// returning 2, the middle one 1 and the lowest one 0 to its caller.
TEST_F(Bridge, InterpretedCalleeReturningThreeLevelsUpYieldsTheAncestorSkip) {
  g_cpu.entry_kind = 2;
  const uint16_t entries[3] = {0x1FF0, 0x1FEE, 0x1FEC};
  for (uint16_t e : entries) {
    g_cpu.s = e;
    RecompStackPush("native");
  }
  g_cpu.s = 0x1FEC;
  EXPECT_EQ(cpu_dispatch_call_pc(&g_cpu, 0x00A010, 0x008000), 3);
  EXPECT_EQ(g_cpu.s, 0x1FF2);
}

TEST_F(Bridge, BlockMoveYieldsAtTheDeadlineAndTheInterpreterFinishesIt) {
  for (int i = 0; i < 64; i++) g_ram[0x1000 + i] = uint8_t(i + 1);
  memset(&g_ram[0x1100], 0, 64);
  g_cpu.mf = 0;
  g_cpu.xf = 0;
  g_cpu.a = 63;
  g_cpu.x = 0x1000;
  g_cpu.y = 0x1100;
  interp_bridge_set_scheduler_aot_policy(1);
  interp_bridge_set_master_deadline(1000);
  ASSERT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x008020), 1);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x008010u) << "resumes at the move";
  EXPECT_FALSE(interp_bridge_lle_unwind_pending());
  const uint16_t moved = uint16_t(g_cpu.x - 0x1000);
  EXPECT_GT(moved, 0);
  EXPECT_LT(moved, 64);
  EXPECT_EQ(g_cpu.a, 63 - moved);
  EXPECT_EQ(g_ram[0x1100 + moved], 0) << "the rest is still to do";

  interp_bridge_set_master_deadline(200000);
  ASSERT_EQ(interp_bridge_run_until_quiescent(&g_cpu, interp_bridge_lle_resume_pc()), 1);
  interp_bridge_set_master_deadline(0);
  for (int i = 0; i < 64; i++) ASSERT_EQ(g_ram[0x1100 + i], i + 1) << i;
  EXPECT_EQ(g_cpu.a, 0xFFFF);
  EXPECT_EQ(g_cpu.s, 0x1FF0) << "the interpreter ran the routine's own RTL";
  EXPECT_EQ(interp_bridge_lle_resume_pc() & 0xFFFF, 0x8024u);
}

TEST_F(Bridge, StepCapBailsAndAbandonIsCounted) {
  interp_bridge_set_step_cap_for_tests(1000);
  testing::internal::CaptureStderr();
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008031), 0);
  const uint64_t before = g_unresolved_abandon_total;
  EXPECT_EQ(interp_tier_dispatch_balanced(&g_cpu, 0x008031, 0x008031, 0x1F00, 3), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[interp_cap] entry=$008031"), std::string::npos) << err;
  EXPECT_NE(err.find("[unresolved-abandon] first hit site=$008031"), std::string::npos) << err;
  EXPECT_EQ(g_unresolved_abandon_total, before + 1);
  EXPECT_EQ(g_cpu.s, 0x1F03);
}

// A run the step cap stops ends its frame in the mode and at the widths it
// started at, as the code after it was translated for, whatever the code
// it ran into left (16-bit registers, emulation mode; X set again clears
// the index registers' high bytes): a call, a rewritten or popped return, a
// hand-over alike.
TEST_F(Bridge, ARunStoppedAtItsCapLeavesTheWidthsItStartedAt) {
  struct Case {
    const char* entry;
    int (*run)(uint32_t);
  };
  const Case cases[] = {
      {"call", [](uint32_t at) { return interp_tier_run_call_frame(&g_cpu, at, 0x009000, 2, nullptr); }},
      {"rewritten return", [](uint32_t at) { return interp_tier_dispatch_rewritten_return(&g_cpu, at, 0x009000); }},
      {"popped return", [](uint32_t at) { return interp_tier_dispatch_popped_return(&g_cpu, at, 0x009000, 0x1FF2); }},
      {"hand-over", [](uint32_t at) { return interp_tier_dispatch_balanced(&g_cpu, at, at, 0x1FF0, 2); }},
  };
  struct Away {
    uint32_t at;
    uint16_t x16, x8;  // X after it with 16-bit and with 8-bit index registers restored
  };
  const Away aways[] = {{0x008100, 0x1234, 0x0034}, {0x008110, 0x0012, 0x0012}};
  testing::internal::CaptureStderr();
  for (const Case& c : cases)
    for (const Away& a : aways)
      // (Two widths that each run away changes: every capped run takes one
      // of the bridge's few cap reports, which the tests after this one read.)
      for (uint8_t widths : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << c.entry << " to $" << std::hex << a.at << " from M" << (widths >> 1) << "X"
                                        << (widths & 1));
        interp_bridge_frame_reset();
        interp_bridge_set_step_cap_for_tests(1000);
        g_cpu.e = 0;
        g_cpu.mf = widths >> 1;
        g_cpu.xf = widths & 1;
        g_cpu.x = 0x0056;
        g_cpu.p = cpu_state_compose_p(&g_cpu);
        g_cpu.s = 0x1FF0;
        c.run(a.at);
        EXPECT_EQ(g_cpu.e, 0);
        EXPECT_EQ(g_cpu.mf, widths >> 1);
        EXPECT_EQ(g_cpu.xf, widths & 1);
        EXPECT_EQ(g_cpu.x, (widths & 1) ? a.x8 : a.x16);
        EXPECT_EQ(g_cpu.p, cpu_state_compose_p(&g_cpu));
      }
  testing::internal::GetCapturedStderr();
}

// A loop that reads the same values from a few volatile places makes no
// progress, whichever places they are: the step cap ends it long before the
// deadline. (Direct page $0020 and stack $1FFF once shared a slot of the
// last values read, so that each read looked like a change.)
TEST_F(Bridge, PollOfSeveralPlacesWithSteadyValuesMakesNoProgress) {
  for (uint32_t entry : {0x0080A0u, 0x0080B0u}) {
    SCOPED_TRACE(entry);
    interp_bridge_frame_reset();
    interp_bridge_set_step_cap_for_tests(1000);
    interp_bridge_set_master_deadline(g_cpu.master_cycles + 4000000);
    testing::internal::CaptureStderr();
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, entry), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    interp_bridge_set_master_deadline(0);
    char want[40];
    snprintf(want, sizeof want, "[interp_cap] entry=$%06X", entry);
    EXPECT_NE(err.find(want), std::string::npos) << err;
  }
}

// Reads of the direct page are progress where a value differs from the one
// last read there, in batches too: a loop that reads a new place at every
// step runs to the deadline, one that reads the same two values is capped.
TEST_F(Bridge, DirectPageReadsAreProgressOnlyWhereTheValueChanges) {
  struct Case {
    uint32_t entry;
    bool capped;
  };
  for (const Case& k : {Case{0x0080E0, false}, Case{0x0080F0, true}}) {
    SCOPED_TRACE(k.entry);
    interp_bridge_frame_reset();
    interp_bridge_set_step_cap_for_tests(1000);
    interp_bridge_set_master_deadline(g_cpu.master_cycles + 400000);
    testing::internal::CaptureStderr();
    interp_bridge_run_until_quiescent(&g_cpu, k.entry);
    const std::string err = testing::internal::GetCapturedStderr();
    interp_bridge_set_master_deadline(0);
    EXPECT_EQ(err.find("[interp_cap]") != std::string::npos, k.capped) << err;
  }
}

TEST_F(Bridge, UnresolvedContinuationRunsTheRomCodeInsteadOfSkippingIt) {
  const uint64_t abandons = g_unresolved_abandon_total;
  g_ram[0x30] = 0;
  // Routine entered by JSR with S = $1FEE after the push.
  g_cpu.s = 0x1FEE;
  g_ram[0x1FEF] = 0x00;
  g_ram[0x1FF0] = 0x80;
  EXPECT_EQ(cpu_unresolved_abandon_balanced(&g_cpu, 0x00A000, 0x1FEE, 2), 0);
  EXPECT_EQ(g_ram[0x30], 0x55) << "the code at the site ran";
  EXPECT_EQ(g_cpu.s, 0x1FF0);
  EXPECT_EQ(g_unresolved_abandon_total, abandons) << "nothing was abandoned";
}

const Tier2Discovery* find_discovery(uint32_t site, uint32_t target, uint8_t kind) {
  for (int i = 0; i < g_tier2_cov_count; i++)
    if (g_tier2_cov[i].site_pc24 == site && g_tier2_cov[i].target_pc24 == target && g_tier2_cov[i].site_kind == kind)
      return &g_tier2_cov[i];
  return nullptr;
}

TEST_F(Bridge, FallBacksAreRecordedOnceAndCountTheirOutcomes) {
  // $A000 entered by JSR, outside any translated body; the JSR $A008 inside
  // it has no body either.
  for (int run = 1; run <= 2; run++) {
    snes_frame_counter = uint32_t(10 * run);
    g_cpu.s = 0x1FEE;
    g_ram[0x1FEF] = 0x00;
    g_ram[0x1FF0] = 0x80;
    EXPECT_EQ(interp_tier_dispatch_bank_miss(&g_cpu, 0x00A000, 0x1FEE, 2), 0);
  }
  const int rows = g_tier2_cov_count;
  const Tier2Discovery* miss = find_discovery(0x00A000, 0x00A000, 2);
  ASSERT_NE(miss, nullptr);
  EXPECT_EQ(miss->entry_mx, 3);
  EXPECT_EQ(miss->clean_hits, 2u);
  EXPECT_EQ(miss->bail_hits, 0u);
  EXPECT_EQ(miss->first_frame, 10);
  EXPECT_EQ(miss->last_frame, 20);
  const Tier2Discovery* call = find_discovery(0x00A000, 0x00A008, 3);
  ASSERT_NE(call, nullptr) << "the interpreted call without a body";

  // A bail counts as a bail of the same kind of row.
  interp_bridge_set_step_cap_for_tests(1000);
  testing::internal::CaptureStderr();
  interp_tier_dispatch_bank_miss(&g_cpu, 0x008031, 0x1F00, 3);
  testing::internal::GetCapturedStderr();
  const Tier2Discovery* spin = find_discovery(0x008031, 0x008031, 2);
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->bail_hits, 1u);
  EXPECT_EQ(spin->clean_hits, 0u);
  EXPECT_EQ(g_tier2_cov_count, rows + 1);
}

// A call found without a body goes on in the interpreter without asking
// again only while the rows in force and its tier-2 row stay.
TEST_F(Bridge, CallWithoutABodyIsAskedAgainWhenTheRowsChange) {
  static const DispatchEntry kWithCallee[] = {
      {0x00A008, {fake_jsr_body, fake_jsr_body, fake_jsr_body, fake_jsr_body}, 0}};
  auto run = [] {
    g_ram[0x30] = 0;
    g_cpu.s = 0x1FF0;
    EXPECT_EQ(interp_bridge_run(&g_cpu, 0x00A000), 1);
    EXPECT_EQ(g_ram[0x30], 0x55);
  };
  run();
  run();
  EXPECT_EQ(g_fake_calls, 0);
  cpu_select_program(kWithCallee, 1, nullptr, 0);
  run();
  EXPECT_EQ(g_fake_calls, 1) << "the callee's new body is entered";
  cpu_select_program(kRows, sizeof kRows / sizeof kRows[0], nullptr, 0);
  run();
  EXPECT_EQ(g_fake_calls, 1);
  tier2_reset_for_tests();
  run();
  EXPECT_NE(find_discovery(0x00A000, 0x00A008, 3), nullptr) << "the fall-back is recorded again";
}

// An indirect goto entered at its own address is recorded with the address
// its first instruction went on to, as the run's first instructions batch.
TEST_F(Bridge, GotoAtItsOwnAddressRecordsWhereItWent) {
  g_cpu.s = 0x1FF0;
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x00A000), 1);  // (the console past its first refresh point)
  g_cpu.s = 0x1FEE;
  EXPECT_EQ(interp_tier_dispatch_balanced(&g_cpu, 0x008070, 0x008070, 0x1FEE, 2), 0);
  EXPECT_EQ(g_ram[0x31], 0x01);
  EXPECT_NE(find_discovery(0x008070, 0x008072, 1), nullptr);
}

TEST_F(Bridge, RollbackBlockRoundTripsAndRejectsOtherMagic) {
  std::vector<uint8_t> a(interp_bridge_rb_state_size()), b(a.size());
  ASSERT_EQ(a.size(), 584u);
  interp_bridge_set_lle_resume_pc(0x123456);
  interp_bridge_rb_state_save(a.data());
  EXPECT_EQ(std::string(a.begin(), a.begin() + 4), "SRBI");
  std::vector<uint8_t> bad = a;
  bad[0] ^= 1;
  bad[56] = 0x99;
  interp_bridge_set_lle_resume_pc(0x000001);
  interp_bridge_rb_state_load(bad.data());
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x000001u);
  interp_bridge_rb_state_load(a.data());
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x123456u);
  interp_bridge_rb_state_save(b.data());
  EXPECT_EQ(a, b);
}

// The rollback block's dynamic-value slots (valid, value, 24-bit address at
// 72 + 8 * slot, the set of four from slot (a & 15) * 4, the last used
// first) and the epoch at 32 that a read moves where its set held something
// else: LDA $0040 notes slot 0, RTS's pulls of $1FF1/$1FF2 slots 4 and 8
// (each the first of its set). A slot loaded as
// holding nothing differs from every read, and what a loaded block holds,
// however odd, is saved back as it was.
TEST_F(Bridge, RollbackBlockKeepsTheDynamicValueSlots) {
  std::vector<uint8_t> b(interp_bridge_rb_state_size());
  auto block = [&]() {
    interp_bridge_rb_state_save(b.data());
    return b;
  };
  auto epoch = [&]() {
    block();
    uint64_t e = 0;
    for (int i = 0; i < 8; i++) e |= uint64_t(b[32 + i]) << (8 * i);
    return e;
  };
  auto slot = [&](int i) { return std::vector<uint8_t>(b.begin() + 72 + 8 * i, b.begin() + 80 + 8 * i); };
  auto run = [&]() {
    g_cpu.s = 0x1FF0;
    EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008090), 1);
  };
  interp_bridge_reset_dynamic_cache();
  block();
  for (int i = 0; i < 64; i++) EXPECT_EQ(slot(i), std::vector<uint8_t>(8, 0)) << i;
  g_ram[0x40] = 0x5A;
  g_ram[0x1FF1] = 0x34;
  g_ram[0x1FF2] = 0x12;
  run();
  EXPECT_EQ(epoch(), 3u);
  EXPECT_EQ(slot(0), (std::vector<uint8_t>{1, 0x5A, 0, 0, 0x40, 0, 0, 0}));
  EXPECT_EQ(slot(4), (std::vector<uint8_t>{1, 0x34, 0, 0, 0xF1, 0x1F, 0, 0}));
  EXPECT_EQ(slot(8), (std::vector<uint8_t>{1, 0x12, 0, 0, 0xF2, 0x1F, 0, 0}));
  run();
  EXPECT_EQ(epoch(), 3u) << "the same values at the same places";
  g_ram[0x40] = 0x5B;
  run();
  EXPECT_EQ(epoch(), 4u);

  std::vector<uint8_t> odd = block();
  odd[72 + 0] = 0;  // slot 0: no value, but the bytes of the one read next
  odd[72 + 1] = 0x5B;
  const uint8_t far[8] = {0, 0x77, 0, 0, 0x78, 0x56, 0x34, 0x12};  // slot 5: nothing, a 32-bit address
  std::copy(far, far + 8, odd.begin() + 72 + 8 * 5);
  const uint8_t other[8] = {1, 0x99, 0, 0, 0x07, 0x00, 0x80, 0};  // slot 7: $80:0007 holding $99
  std::copy(other, other + 8, odd.begin() + 72 + 8 * 7);
  interp_bridge_rb_state_load(odd.data());
  EXPECT_EQ(block(), odd);
  run();
  EXPECT_EQ(epoch(), 5u) << "a slot holding nothing differs from the read";
  EXPECT_EQ(slot(0), (std::vector<uint8_t>{1, 0x5B, 0, 0, 0x40, 0, 0, 0}));
  EXPECT_EQ(slot(5), std::vector<uint8_t>(far, far + 8));
  EXPECT_EQ(slot(7), std::vector<uint8_t>(other, other + 8));
}

}  // namespace

namespace {

const DispatchEntry kCalleeA140[] = {{0x00A140, {fake_jsr_body, fake_jsr_body, fake_jsr_body, fake_jsr_body}, 0}};

// A translated body entered by JSR that gives $A140 a body of its own.
int switching_jsr_body(CpuState* c) {
  g_fake_calls++;
  c->s = uint16_t(c->s + 2);
  cpu_select_program(kCalleeA140, 1, nullptr, 0);
  return 0;
}
const DispatchEntry kSwitchAtA160[] = {
    {0x00A160, {switching_jsr_body, switching_jsr_body, switching_jsr_body, switching_jsr_body}, 0}};

}  // namespace

// Calls that stay in the interpreter, in one plain run, whether its
// instructions run in batches or one at a time: a call remembered after
// its first time, one made from one site with 8-bit A, then with 16-bit A
// (a fall-back row for each), one into work RAM (counted by the routine census each time)
// and one whose target gets a body halfway through the run (entered from
// then on).
TEST_F(Bridge, CallsInsideARunAreHandledAlikeInBatchesOrNot) {
  testkit::SynthRom rom;
  rom.put(0x00A100, {
                        0xA0, 0x0C,              // A100 ldy #$0C
                        0xC0, 0x02,              // A102 cpy #$02
                        0xD0, 0x03,              // A104 bne +3
                        0x20, 0x60, 0xA1,        // A106 jsr $A160 (a body: $A140 gets one)
                        0x20, 0x40, 0xA1,        // A109 jsr $A140
                        0x22, 0x00, 0x20, 0x7E,  // A10C jsl $7E2000
                        0x98,                    // A110 tya
                        0xC9, 0x08,              // A111 cmp #$08
                        0xB0, 0x06,              // A113 bcs +6
                        0xC9, 0x03,              // A115 cmp #$03
                        0x90, 0x02,              // A117 bcc +2
                        0xC2, 0x20,              // A119 rep #$20 (Y 7 to 3: 16-bit A)
                        0x20, 0x50, 0xA1,        // A11B jsr $A150
                        0xE2, 0x20,              // A11E sep #$20
                        0x88,                    // A120 dey
                        0xD0, 0xDF,              // A121 bne $A102
                        0x60,                    // A123 rts
                    });
  rom.put(0x00A140, {0xE6, 0x40, 0x60});  // inc $40 / rts
  rom.put(0x00A150, {0xE6, 0x41, 0x60});  // inc $41 / rts
  rom.put(0x00A160, {0x60});
  const std::vector<uint8_t> image = rom.image();
  struct Outcome {
    uint64_t master, cycles;
    uint8_t a140, a150, ram_routine;
    int fake_calls;
    uint32_t census_hits;
    int rows_a150_mx1, rows_a150_mx3;
    uint64_t interpreted_cycles = 0;  // the interpreter's process-wide total
    bool operator==(const Outcome&) const = default;
  };
  auto run = [&](bool each) {
    RtlRegisterGame(&kGame);
    EXPECT_NE(SnesInit(image.data(), int(image.size())), nullptr);
    cpu_select_program(kSwitchAtA160, 1, nullptr, 0);
    tier2_reset_for_tests();
    interp_bridge_frame_reset();
    g_ram_routine_count = 0;
    g_ram[0x2000] = 0xE6;  // $7E2000: inc $43 / rtl
    g_ram[0x2001] = 0x43;
    g_ram[0x2002] = 0x6B;
    g_ram[0x40] = g_ram[0x41] = g_ram[0x43] = 0;
    g_cpu.e = 0;
    g_cpu.mf = g_cpu.xf = 1;
    g_cpu.s = 0x1FF0;
    g_cpu.dp = 0;
    g_cpu.db = 0;
    g_fake_calls = 0;
    interp_bridge_set_sync_each_for_tests(each);
    const uint64_t total0 = interp816_cycles_total();
    EXPECT_EQ(interp_bridge_run(&g_cpu, 0x00A100), 1);
    interp_bridge_set_sync_each_for_tests(0);
    Outcome o{g_cpu.master_cycles, g_cpu.cycles, g_ram[0x40], g_ram[0x41], g_ram[0x43], g_fake_calls, 0, 0, 0};
    o.interpreted_cycles = interp816_cycles_total() - total0;
    for (int i = 0; i < g_ram_routine_count; i++)
      if (g_ram_routines[i].pc24 == 0x7E2000) o.census_hits = g_ram_routines[i].hits;
    for (int i = 0; i < g_tier2_cov_count; i++) {
      const Tier2Discovery& d = g_tier2_cov[i];
      if (d.site_pc24 != 0x00A11B || d.target_pc24 != 0x00A150) continue;
      if (d.entry_mx == 1) o.rows_a150_mx1++;
      if (d.entry_mx == 3) o.rows_a150_mx3++;
    }
    return o;
  };
  const Outcome each = run(true);
  const Outcome batches = run(false);
  EXPECT_EQ(each.a140, 10) << "interpreted up to the call that gives $A140 a body";
  EXPECT_EQ(each.fake_calls, 3) << "the switching body, then $A140's body twice";
  EXPECT_EQ(each.a150, 12);
  EXPECT_EQ(each.ram_routine, 12);
  EXPECT_EQ(each.census_hits, 12u) << "every call into work RAM noted";
  EXPECT_EQ(each.rows_a150_mx1, 1);
  EXPECT_EQ(each.rows_a150_mx3, 1);
  EXPECT_TRUE(batches == each) << "master " << batches.master << " vs " << each.master << ", $A140 " << int(batches.a140)
                               << ", bodies " << batches.fake_calls << ", census " << batches.census_hits
                               << ", rows " << batches.rows_a150_mx1 << "/" << batches.rows_a150_mx3
                               << ", interpreted cycles " << batches.interpreted_cycles << " vs "
                               << each.interpreted_cycles;
}

namespace {

// What a translated body called from a run saw of the recompiled-call stack.
struct LevelSeen {
  int top = -1;
  std::string name;
  uint16_t entry_s = 0;
  uint8_t valid = 0, return_frame = 0, tailcall = 0;
  std::string last;
  bool operator==(const LevelSeen&) const = default;
};
LevelSeen g_level_seen;

int level_watching_jsr_body(CpuState* c) {
  const int top = g_recomp_stack_top;
  const int at = top > kRecompStackDepth ? kRecompStackDepth : top - 1;
  g_level_seen = {top,
                  g_recomp_stack[at] ? g_recomp_stack[at] : "",
                  g_cpu_entry_s[at],
                  g_cpu_entry_s_valid[at],
                  g_cpu_entry_return_frame[at],
                  g_cpu_entry_tailcall[at],
                  g_last_recomp_func ? g_last_recomp_func : ""};
  c->s = uint16_t(c->s + 2);
  return 0;
}
const DispatchEntry kLevelWatchAtA320[] = {
    {0x00A320, {level_watching_jsr_body, level_watching_jsr_body, level_watching_jsr_body, level_watching_jsr_body},
     0}};

}  // namespace

// A run's own level on the recompiled-call stack, as a translated body it
// calls after a stretch of plain instructions finds it: the run's name, the
// S and entry kind the CPU had when the run began, whether the run's
// instructions went in batches or one at a time, on a stack with room and
// on one already full (the level then dropped and counted). The run's end
// leaves the stack as it found it.
TEST_F(Bridge, ARunsLevelIsWhatItsCallsSeeInBatchesOrNot) {
  testkit::SynthRom rom;
  // $A300: ldx #$05 / dex / bne -3 / jsr $A320 / rts
  rom.put(0x00A300, {0xA2, 0x05, 0xCA, 0xD0, 0xFD, 0x20, 0x20, 0xA3, 0x60});
  const std::vector<uint8_t> image = rom.image();
  for (const int below : {0, kRecompStackDepth}) {
    auto run = [&](bool each) {
      RtlRegisterGame(&kGame);
      EXPECT_NE(SnesInit(image.data(), int(image.size())), nullptr);
      cpu_select_program(kLevelWatchAtA320, 1, nullptr, 0);
      interp_bridge_frame_reset();
      recomp_runtime_reset_frame_state();
      RecompStackPush("warm-up");  // (the write log settles on its first push)
      RecompStackPop();
      g_cpu.entry_kind = 0;
      for (int i = 0; i < below; i++) {
        g_cpu.s = uint16_t(0x1F00 - i);
        RecompStackPush("native");
      }
      g_cpu.e = 0;
      g_cpu.mf = g_cpu.xf = 1;
      g_cpu.s = 0x1FE0;
      g_cpu.entry_kind = 3;
      g_level_seen = {};
      interp_bridge_set_sync_each_for_tests(each);
      EXPECT_EQ(interp_bridge_run(&g_cpu, 0x00A300), 1);
      interp_bridge_set_sync_each_for_tests(0);
      EXPECT_EQ(g_recomp_stack_top, below);
      EXPECT_EQ(g_recomp_stack_overflow, 0u);
      EXPECT_EQ(g_cpu.s, 0x1FE2);
      recomp_runtime_reset_frame_state();
      return g_level_seen;
    };
    const LevelSeen each = run(true);
    const LevelSeen batches = run(false);
    const LevelSeen batches_again = run(false);  // (after a run that batched)
    SCOPED_TRACE(below);
    EXPECT_EQ(each.top, below + 1);
    EXPECT_EQ(each.name, "interp@$00A300");
    EXPECT_EQ(each.last, "interp@$00A300");
    EXPECT_EQ(each.entry_s, 0x1FE0) << "S at the run's start, not at the call";
    EXPECT_EQ(each.valid, below < kRecompStackDepth ? 1 : 0);
    if (below < kRecompStackDepth) { EXPECT_EQ(each.return_frame, 3); }
    EXPECT_EQ(each.tailcall, 0);
    for (const LevelSeen& seen : {batches, batches_again})
      EXPECT_TRUE(seen == each) << "top " << seen.top << ", S $" << std::hex << seen.entry_s << ", name " << seen.name;
  }
}
