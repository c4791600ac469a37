// Translated-routine runtime: ancestor resolvers, the recompiled-call stack,
// DRAM refresh, the watchdog, the game record.
#include <gtest/gtest.h>

#include <cstdlib>

#include <chrono>
#include <thread>

#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/state/snapshot.h"
#include "runtime/bodies/fallback_capture.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/frame/frame_driver.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bodies/protocol.h"
#include "runtime/bodies/kit.h"
#include "runtime/report/framedump.h"
#include "snes/snes.h"
#include "tests/kit/synth_rom.h"

namespace {

// Builds the stack from {entry S, tail} levels, outermost first.
void build_stack(std::initializer_list<std::pair<uint16_t, bool>> levels) {
  // Clears levels left by an earlier call, so each shape starts from an empty stack.
  recomp_runtime_reset_frame_state();
  g_cpu.entry_kind = 2;
  for (auto [s, tail] : levels) {
    // S must be set before the push, which records it as the new level's entry S.
    g_cpu.s = s;
    RecompStackPush("lvl");
    // The top index already counts the new level, so its own slot is top - 1.
    g_cpu_entry_tailcall[g_recomp_stack_top - 1] = tail ? 1 : 0;
  }
}

// The result is the number of levels between the returning one and the ancestor whose entry S
// matches, or -1 for none. With $1FF0, $1FE0, $1FD0 the last is returning, so $1FE0 is 1 away;
// pushing $1FC0 as well makes it 2.
TEST(RecompStack, AncestorSkipCountsTheFinishedLevels) {
  build_stack({{0x1FF0, false}, {0x1FE0, false}, {0x1FD0, false}});
  EXPECT_EQ(cpu_resolve_ancestor_skip(0x1FE0), 1);
  EXPECT_EQ(cpu_resolve_ancestor_skip(0x1FD0), -1) << "the returning level itself is not searched";
  EXPECT_EQ(cpu_resolve_ancestor_skip(0x1234), -1);
  build_stack({{0x1FF0, false}, {0x1FE0, false}, {0x1FD0, false}, {0x1FC0, false}});
  EXPECT_EQ(cpu_resolve_ancestor_skip(0x1FE0), 2);
  build_stack({{0x1FF0, false}, {0x1FE0, false}, {0x1FD0, false}, {0x1FC0, true}});
  EXPECT_EQ(cpu_resolve_ancestor_skip(0x1FE0), 1) << "a tail-call level shares its caller's frame";
  // This variant takes S as it stands after the return address is popped: $1FE2 is entry S $1FE0
  // plus two bytes.
  EXPECT_EQ(cpu_resolve_post_return_skip(0x1FE2), 1);
  build_stack({{0x1FF0, false}});
  EXPECT_EQ(cpu_resolve_ancestor_skip(0x1FF0), -1);
  recomp_runtime_reset_frame_state();
}

// The bodies' inline search answers as the full one on every stack shape:
// levels of their own, tail-call levels, one level, an empty stack, a
// caller whose entry is no longer valid, and a stack past its depth.
TEST(RecompStack, InlineAncestorSearchAgreesWithTheFullOne) {
  cpu_resolve_ancestor_skip(0);  // reads the (unset) trap settings
  // The agreement is checked with the trap off; if it were on, the comparison below would not test
  // the plain search.
  ASSERT_TRUE(g_ancestor_trap_off);
  const auto agree = [](const char* what) {
    // The values cover the entry S of the levels built below, one that is two bytes past an entry,
    // and one that matches nothing.
    for (uint16_t s : {0x1FF0, 0x1FE0, 0x1FD0, 0x1FC0, 0x1FE2, 0x1234})
      EXPECT_EQ(kit::ancestor_skip(s), cpu_resolve_ancestor_skip(s)) << what << " S=" << std::hex << s;
  };
  recomp_runtime_reset_frame_state();
  agree("empty");
  build_stack({{0x1FF0, false}});
  agree("one level");
  build_stack({{0x1FF0, false}, {0x1FE0, false}});
  agree("two levels");
  build_stack({{0x1FF0, false}, {0x1FE0, false}, {0x1FD0, false}, {0x1FC0, true}});
  agree("with a tail-call level");
  build_stack({{0x1FF0, false}, {0x1FE0, false}, {0x1FD0, false}});
  // Index 1 is the direct caller of the top level, so both searches have to treat an invalid entry
  // in the same way.
  g_cpu_entry_s_valid[1] = 0;
  agree("caller's entry not valid");
  // Pushing past the depth prints a message, which is captured to keep it out of the test log.
  testing::internal::CaptureStderr();
  g_cpu.s = 0x1FE0;
  // Three levels are already on the stack, so depth + 2 more pushes go five past the limit.
  for (int i = 0; i < kRecompStackDepth + 2; i++) RecompStackPush("deep");
  testing::internal::GetCapturedStderr();
  agree("past the depth");
  recomp_runtime_reset_frame_state();
}

// Levels past the depth are not recorded but still counted, so that each push has a matching pop.
// Otherwise the pops of the deep levels would remove recorded callers.
TEST(RecompStack, PushesBeyondTheDepthStayBalancedWithPops) {
  recomp_runtime_reset_frame_state();
  testing::internal::CaptureStderr();
  static const char* names[kRecompStackDepth + 40];
  for (int i = 0; i < kRecompStackDepth + 40; i++) {
    names[i] = i < kRecompStackDepth ? "inner" : "deep";
    // The last level that fits gets a name of its own, so the check after 40 pops can tell it from
    // its neighbours.
    RecompStackPush(i == kRecompStackDepth - 1 ? "last-recorded" : names[i]);
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[recomp-stack-cap]"), std::string::npos);
  // The live depth stops at the limit, while g_recomp_stack_top goes on counting: 40 pops are
  // needed to bring it back to the limit.
  EXPECT_EQ(recomp_stack_live_depth(), kRecompStackDepth);
  for (int i = 0; i < 40; i++) RecompStackPop();
  EXPECT_EQ(g_recomp_stack_top, kRecompStackDepth) << "dropped levels are popped first";
  EXPECT_STREQ(g_last_recomp_func, "last-recorded");
  for (int i = 0; i < kRecompStackDepth; i++) RecompStackPop();
  EXPECT_EQ(g_recomp_stack_top, 0);
  EXPECT_STREQ(g_last_recomp_func, "(none)");
  // One pop too many on an empty stack must leave the top at 0 and not make it negative.
  RecompStackPop();
  EXPECT_EQ(g_recomp_stack_top, 0);
}

// Context set by the inherit call can be taken once. The first take returns S and k and marks the
// top level as a tail call; the second returns 0.
TEST(TailCall, ContextIsHandedOverOnce) {
  build_stack({{0x1FF0, false}});
  cpu_tailcall_inherit_return_context(0x1E00, 3);
  uint16_t s = 0;
  uint8_t k = 0;
  EXPECT_EQ(cpu_take_tailcall_return_context(&s, &k), 1);
  EXPECT_EQ(s, 0x1E00);
  EXPECT_EQ(k, 3);
  EXPECT_EQ(g_cpu_entry_tailcall[0], 1);
  EXPECT_EQ(cpu_take_tailcall_return_context(&s, &k), 0);
  cpu_tailcall_inherit_return_context(0x1E00, 2);
  // Passing null for S takes the context without using its S, which counts as discarding it.
  EXPECT_EQ(cpu_take_tailcall_return_context(nullptr, &k), 1);
  EXPECT_EQ(g_cpu_entry_s_valid[0], 0) << "discarding clears the top level's entry";
  recomp_runtime_reset_frame_state();
}

// Without a console the master clock is the beam: clock 1000 is H 1000, so
// the next refresh (H 538) comes after 902 clocks of work and then every
// 1,324 (a line less the 40 of the refresh).
TEST(Refresh, ChargesFortyClocksAtEachLinesRefreshPoint) {
  // The real console is put aside so that the beam position comes from the master clock alone, and
  // is put back at the end for later tests.
  Snes* const console = g_snes;
  g_snes = nullptr;
  // From H 1000, 902 clocks reach H 538 exactly and charge nothing; 903 pass it, so 40 are added
  // and H is 579. A second refresh is charged only past 902 + 1324 clocks. The jump of 6,000,000
  // is not charged at all; only the position follows it.
  struct Case {
    uint64_t step, charged, h_after;
  } cases[] = {{902, 0, 538}, {903, 40, 579}, {1364, 40, 1040}, {902 + 1324, 40, 538},
               {902 + 1324 + 1, 80, 579}, {6000000, 0, (1000 + 6000000) % 1364}};
  for (const Case& c : cases) {
    g_cpu.master_cycles = 1000;
    // Clearing the refresh state makes the next check set a new reference instead of charging for
    // the previous case.
    snes_refresh_state_set(0, 0);
    WatchdogCheck();  // first call only sets the reference
    g_cpu.master_cycles += c.step;
    WatchdogCheck();
    EXPECT_EQ(g_cpu.master_cycles, 1000 + c.step + c.charged) << c.step;
    uint64_t phase = 0;
    snes_refresh_state_get(&phase, nullptr);
    EXPECT_EQ(phase, c.h_after % 1364) << c.step;
  }
  g_snes = console;
}

int g_checks_per_frame = 0;
void frame_that_checks() {
  std::this_thread::sleep_for(std::chrono::milliseconds(2));  // past the 0 ms limit
  for (int i = 0; i < g_checks_per_frame; i++) WatchdogCheck();
}
// The frame function in this record is what RtlRunFrame runs, so a test sets g_checks_per_frame
// and then runs one frame.
const GameInfo kCheckingGame = {"wd", nullptr, frame_that_checks, nullptr, nullptr, "save", nullptr, nullptr,
                                nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};

int g_spin_calls = 0;
// A translated body that never finishes: only the watchdog ends it.
int spinning_body(CpuState* c) {
  // The level is pushed so that the watchdog's report can name this body. There is no pop, because
  // the body never returns; the trip has to clear the stack.
  RecompStackPush("spinning_body");
  for (;;) {
    g_spin_calls++;
    c->master_cycles += 8;
    WatchdogCheck();
  }
}
// The same body fills all four slots, so it spins whichever one the dispatcher picks.
const DispatchEntry kSpinRows[] = {{0x009000, {spinning_body, spinning_body, spinning_body, spinning_body}, 0}};
void frame_that_bounces() { interp_bridge_run(&g_cpu, 0x008000); }
const GameInfo kBouncingGame = {"wd", nullptr, frame_that_bounces, nullptr, nullptr, "save", nullptr, nullptr,
                                nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};

// With a limit of 0 ms, any look at the clock after a short delay can trip the watchdog. The
// limit, the registered game and the program table are global, so TearDown puts them back, also
// after a failed assertion, to keep later tests unaffected.
class Watchdog : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_rtl_game_info;
    g_watchdog_limit_ms = 0;
    // The watchdog's report reads the game mode from the CPU's work RAM:
    // give the CPU its RAM whether or not a test before this one did.
    if (!g_cpu.ram) g_cpu.ram = g_ram;
  }
  void TearDown() override {
    g_watchdog_limit_ms = 5000;
    RtlRegisterGame(saved_);
    cpu_select_empty_program();
  }
  const GameInfo* saved_ = nullptr;
};

TEST_F(Watchdog, NeverFiresOnTheFirstFrameAndChecksEvery10000Calls) {
  RtlRegisterGame(&kCheckingGame);
  // Frame 0 is exempt even with 30,000 checks. That run advances the counter, so the later runs
  // are no longer the first frame.
  snes_frame_counter = 0;
  g_checks_per_frame = 30000;
  uint64_t trips = g_rtl_watchdog_trips;
  RtlRunFrame(0);
  EXPECT_EQ(g_rtl_watchdog_trips, trips) << "frame 0";
  g_checks_per_frame = 9999;
  RtlRunFrame(0);
  EXPECT_EQ(g_rtl_watchdog_trips, trips) << "fewer than 10,000 calls never look at the clock";
  // Exactly 10,000 checks are enough to look at the clock. The 9,999 of the frame before do not
  // carry over, as the report's count of 10000 confirms.
  g_checks_per_frame = 10000;
  // $2A is 42, the game mode the report must print from this work RAM address.
  g_ram[0x0118] = 0x2A;
  testing::internal::CaptureStderr();
  uint32_t frame = snes_frame_counter;
  RtlRunFrame(0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_rtl_watchdog_trips, trips + 1);
  EXPECT_EQ(snes_frame_counter, frame + 1) << "the frame's post-steps still ran";
  EXPECT_NE(err.find("=== WATCHDOG: Frame"), std::string::npos) << err;
  EXPECT_NE(err.find("Game mode: 42 | WatchdogCheck calls: 10000"), std::string::npos) << err;
}

// The frame enters the interpreter at $008000, whose JSL reaches the translated body at $009000,
// and that body spins until the trip. The trip leaves all these calls without their normal
// returns, so the depths and owner marks they set must be cleared another way.
TEST_F(Watchdog, TripInsideABounceLeavesNoBridgeStateBehind) {
  testkit::SynthRom rom;
  rom.put(0x008000, {0x22, 0x00, 0x90, 0x00, 0x6B});  // JSL $009000 / RTL
  std::vector<uint8_t> img = rom.image();
  RtlRegisterGame(&kBouncingGame);
  ASSERT_NE(SnesInit(img.data(), int(img.size())), nullptr);
  cpu_select_program(kSpinRows, 1, nullptr, 0);
  // Any frame but 0 will do, since the watchdog does not fire on the first one.
  snes_frame_counter = 5;
  g_cpu.s = 0x1FF0;
  uint64_t trips = g_rtl_watchdog_trips;
  testing::internal::CaptureStderr();
  RtlRunFrame(0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_rtl_watchdog_trips, trips + 1);
  EXPECT_GE(g_spin_calls, 10000);
  // Finding both names in the report shows that the trip happened inside the translated body while
  // the interpreter was still below it.
  EXPECT_NE(err.find("[0] spinning_body"), std::string::npos) << err;
  EXPECT_NE(err.find("interp@$008000"), std::string::npos) << err;
  EXPECT_EQ(interp_bridge_depth(), 0);
  EXPECT_EQ(interp_bridge_in_lle_scheduler(), 0);
  EXPECT_EQ(interp_bridge_has_direct_paired_bounce(), 0) << "no bounce owner is left set";
  EXPECT_EQ(g_recomp_stack_top, 0);
  EXPECT_EQ(g_interrupt_context_depth, 0);
}

// Runs may leave the APU owing cycles to the unit; a frame ends with them
// run, also when the watchdog cuts it short, before the frame's post-steps
// (the frame dump, the traces) look at the console.
void frame_that_owes_then_spins() {
  apu_owe_cycles(g_snes->apu, 100);
  for (;;) {
    g_cpu.master_cycles += 8;
    WatchdogCheck();
  }
}
const GameInfo kOwingGame = {"wd", nullptr, frame_that_owes_then_spins, nullptr, nullptr, "save", nullptr, nullptr,
                             nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};
uint64_t s_owed_at_dump;

TEST_F(Watchdog, ATrippedFrameEndsWithTheApuOwingNothing) {
  testkit::SynthRom rom;
  std::vector<uint8_t> img = rom.image();
  RtlRegisterGame(&kOwingGame);
  ASSERT_NE(SnesInit(img.data(), int(img.size())), nullptr);
  ASSERT_FALSE(g_snes->apu->anchorValid) << "only a unit with no port write placed is owed cycles";
  snes_frame_counter = 5;
  const uint64_t trips = g_rtl_watchdog_trips;
  const uint64_t cycles = g_snes->apu->totalCycles;
  // Starts at a value no real count would have, so a final 0 proves that the callback ran and
  // found nothing owed.
  s_owed_at_dump = ~0ull;
  // The callback runs in the frame's post-steps, which is the moment by which the owed cycles must
  // have been run.
  g_framedump_callback = [](uint32_t, uint8_t*) { s_owed_at_dump = g_snes->apu->owedCycles; };
  testing::internal::CaptureStderr();
  RtlRunFrame(0);
  testing::internal::GetCapturedStderr();
  // Removed again so that frames run by later tests do not call it.
  g_framedump_callback = nullptr;
  EXPECT_EQ(g_rtl_watchdog_trips, trips + 1);
  EXPECT_EQ(s_owed_at_dump, 0u);
  // At least 100, not exactly: other work in the frame may run the APU as well.
  EXPECT_GE(g_snes->apu->totalCycles, cycles + 100) << "the owed cycles were run";
}

// The two passes differ only in the flag: with 1 the $5A fill survives the reset, with 0 it
// becomes 0. Both also count one state jump and set the frame counter back to 0.
TEST(ConsoleReset, BatteryRamIsKeptOnlyWhenAsked) {
  testkit::SynthRomSpec spec;
  spec.cart_type = 0x02;   // ROM + RAM + battery
  spec.ram_size_byte = 1;  // 2 KiB
  testkit::SynthRom rom(spec);
  std::vector<uint8_t> img = rom.image();
  ASSERT_NE(SnesInit(img.data(), int(img.size())), nullptr);
  ASSERT_NE(g_sram, nullptr);
  ASSERT_EQ(g_sram_size, 2048);
  for (uint32_t flags : {1u, 0u}) {
    memset(g_sram, 0x5A, 2048);
    snes_frame_counter = 7;
    uint64_t gen = RtlStateGeneration();
    RtlReset(flags);
    EXPECT_EQ(RtlStateGeneration(), gen + 1) << "a reset is a state jump";
    EXPECT_EQ(snes_frame_counter, 0u);
    // The first and last bytes are checked, so a reset that clears only part of the 2,048 bytes is
    // noticed.
    EXPECT_EQ(g_sram[0], flags ? 0x5A : 0x00) << flags;
    EXPECT_EQ(g_sram[2047], flags ? 0x5A : 0x00) << flags;
  }
}

TEST(GameRecord, TitleAndRunAhead) {
  const GameInfo* saved = g_rtl_game_info;
  RtlRegisterGame(nullptr);
  EXPECT_STREQ(rtl_game_title(), "unknown");
  // The 1 stands where the other records have 0 and sets the tier2_default field that the checks
  // below rely on.
  static const GameInfo named = {"Named", nullptr, nullptr, nullptr, nullptr, "save", nullptr, nullptr,
                                 nullptr, nullptr, 1, 0, nullptr, nullptr, nullptr};
  // These variables are removed first so that settings in the caller's environment cannot override
  // the game's default.
  for (const char* v : {"HALVEX_TIER2_CAPTURE", "HALVEX_TIER2", "HALVEX_TIER2_JOURNAL"}) unsetenv(v);
  RtlRegisterGame(&named);
  EXPECT_STREQ(rtl_game_title(), "Named");
  EXPECT_TRUE(g_rtl_tier2_default);
  EXPECT_EQ(tier2_capture_enabled(), 1) << "the game's default switches capture on";
  RtlRegisterGame(saved);
  // Capture follows the game registered last: with the earlier record back, its own default
  // applies, and no record at all means off.
  EXPECT_EQ(tier2_capture_enabled(), saved && saved->tier2_default ? 1 : 0);
  EXPECT_EQ(snes_runahead_active(), 0);
}

}  // namespace
