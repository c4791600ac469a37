// Idle-loop fast paths of the interpreter loop, on a HiROM image that
// carries the polled loops at the addresses its table of idle loops names.
#include <gtest/gtest.h>

#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "cpu/interp816.h"
#include "runtime/bridge/interp_bridge.h"
#include "snes/snes.h"
#include "tests/kit/synth_rom.h"

namespace {

const GameInfo kGame = {"rt", nullptr, nullptr, nullptr, nullptr, "save", nullptr, nullptr,
                        nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};

const uint32_t kVblankPolls[] = {0xC0849E};
const BridgeIdleLoops kLoops = {0xC084B2, 0xD9, 216, kVblankPolls, 1, nullptr, 0};

class FastPath : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::SynthRomSpec spec;
    spec.map = testkit::MapKind::HiROM;
    spec.map_mode = 0x21;
    testkit::SynthRom rom(spec);
    rom.put(0xC0849E, {0xAD, 0x12, 0x42, 0x10, 0xFB, 0x80, 0xFE});  // LDA $4212 / BPL / BRA self
    rom.put(0xC084B2, {0xA5, 0xD9, 0xF0, 0xFC, 0x80, 0xFE});        // LDA $D9 / BEQ back
    image_ = rom.image();
    RtlRegisterGame(&kGame);
    ASSERT_NE(SnesInit(image_.data(), int(image_.size())), nullptr);
    cpu_select_empty_program();
    interp_bridge_set_idle_loops(&kLoops);
    interp_bridge_frame_reset();
    g_cpu.e = 0;
    g_cpu.mf = 1;
    g_cpu.xf = 1;
    g_cpu.i = 0;
    g_cpu.dp = 0;
    g_cpu.s = 0x1FF0;
    // Start on line 10.
    g_cpu.master_cycles = 10 * 1364;
    snes_sync_master_clock(g_snes, g_cpu.master_cycles);
  }
  void TearDown() override {
    snes_frame_counter = 0;
    interp_bridge_set_idle_loops(nullptr);
  }
  std::vector<uint8_t> image_;
};

TEST_F(FastPath, VblankPollJumpsToTheFirstLoopPeriodOfLine225) {
  snes_frame_counter = 11;  // only after frame 10
  const uint64_t start = g_cpu.master_cycles;
  const uint64_t insns = interp816_insns_total();
  ASSERT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0xC0849E), 1);
  EXPECT_EQ(interp_bridge_lle_took_quiescent(), 1) << "ends idle in the loop after the poll";
  // First whole 42-clock period at or after 306,900 clocks into the frame.
  const uint64_t k = (306900 - start + 41) / 42;
  const uint64_t target = start + 42 * k;
  EXPECT_GE(g_cpu.master_cycles, target);
  EXPECT_LT(g_cpu.master_cycles, target + 3000);
  // Polling through 215 lines would take thousands of instructions; the
  // skip leaves a few for the poll and the idle loop's detection.
  EXPECT_LT(interp816_insns_total() - insns, 200u) << "the wait was skipped in one jump";
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0xC084A3u);
}

TEST_F(FastPath, PolledByteLoopIsChargedInBulkUpToTheDeadline) {
  g_snes->vIrqEnabled = 1;
  g_snes->vTimer = 216;
  g_ram[0xD9] = 0;
  const uint64_t start = g_cpu.master_cycles;
  interp_bridge_set_master_deadline(start + 1000);
  ASSERT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0xC084B2), 1);
  interp_bridge_set_master_deadline(0);
  const uint64_t spent = g_cpu.master_cycles - start;
  EXPECT_GE(spent, 1000u);
  EXPECT_EQ(spent % 18, 0u) << "load and taken branch cost 18 clocks each";
  const uint32_t pc = interp_bridge_lle_resume_pc();
  EXPECT_TRUE(pc == 0xC084B2 || pc == 0xC084B4) << std::hex << pc;
}

// The byte the loop polls already set: the load and the branch not taken,
// and the run goes on after the branch (the loop's BRA self there).
TEST_F(FastPath, PolledByteAlreadySetGoesOnAfterTheBranch) {
  g_snes->vIrqEnabled = 1;
  g_snes->vTimer = 216;
  g_ram[0xD9] = 1;
  const uint64_t start = g_cpu.master_cycles;
  interp_bridge_set_master_deadline(start + 1000);
  ASSERT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0xC084B2), 1);
  interp_bridge_set_master_deadline(0);
  const uint32_t pc = interp_bridge_lle_resume_pc();
  EXPECT_EQ(pc, 0xC084B6u) << std::hex << pc;
  EXPECT_EQ(g_cpu.a & 0xFF, 1);
}

// Without a table the same loops run an instruction at a time.
TEST_F(FastPath, LoopsOutsideTheTableAreNotSkipped) {
  interp_bridge_set_idle_loops(nullptr);
  snes_frame_counter = 11;
  const uint64_t insns = interp816_insns_total();
  ASSERT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0xC0849E), 1);
  EXPECT_GT(interp816_insns_total() - insns, 1000u) << "the poll ran instruction by instruction";
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0xC084A3u);
}

}  // namespace
