// The game's quirks record for the main CPU: the hook keeps the promises
// its traits make, and the interpreter bridge's runs carry it out alike
// whichever of their paths the traits open.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/cpu_quirks.h"
#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bodies/protocol.h"
#include "snes/snes.h"
#include "tests/cpu/interp816_bus_test.h"
#include "tests/kit/synth_rom.h"

namespace {

// The one-opcode trait: for every opcode but PEA the hook returns false
// having made no bus access and changed nothing of the record.
TEST(GameCpuQuirks, TheHookLeavesEveryOpcodeButPeaUntouched) {
  const Interp816Quirks* q = GameCpuQuirks();
  ASSERT_NE(q->pre_opcode, nullptr);
  ASSERT_TRUE(q->one_opcode);
  EXPECT_EQ(q->opcode, 0xF4);
  for (int op = 0; op < 256; op++) {
    SCOPED_TRACE(op);
    i816test::Cpu816 c;
    c.native(0x01, 0x8001);  // (PC past the opcode, as the hook is called)
    c->a = 0x1234;
    c->x = 0x2345;
    c->y = 0x3456;
    c->dp = 0x4500;
    c->db = 0x7E;
    c.bus.put(0x018001, {0xAE, 0xC2});  // a $C2AE operand after the opcode
    Interp816 before;
    std::memcpy(&before, c.cpu, sizeof before);
    const bool done = q->pre_opcode(q->pre_opcode_ctx, c.cpu, 0x018000, uint8_t(op));
    if (op == 0xF4) {
      EXPECT_TRUE(done);
      EXPECT_EQ(c->y, 0);
      continue;
    }
    EXPECT_FALSE(done);
    EXPECT_TRUE(c.bus.log.empty());
    EXPECT_EQ(std::memcmp(&before, c.cpu, sizeof before), 0);
  }
}

const GameInfo kGame = {"quirks", nullptr, nullptr, nullptr, nullptr, "save", nullptr, nullptr,
                        nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};

// What a bridge run of the program below leaves.
struct Outcome {
  uint64_t master, cycles;
  uint16_t a, x, y, s, stored_y, counter;
  bool operator==(const Outcome&) const = default;
};

// A plain run of a loop that calls a routine pushing PEA #$1234 and PEA
// #$C2AE and pulling each, then increments Y and stores it: with the quirk
// Y is 0 after every call. Run one instruction at a time or in batches,
// with the main CPU's quirks as given.
Outcome run_program(const Interp816Quirks* quirks, bool each) {
  testkit::SynthRom rom;
  rom.put(0x00A000, {
                        0xC2, 0x30,        // A000 REP #$30
                        0xA0, 0x55, 0x55,  // A002 LDY #$5555
                        0xA9, 0x20, 0x00,  // A005 LDA #$0020
                        0x85, 0x40,        // A008 STA $40
                        0x20, 0x30, 0xA0,  // A00A JSR $A030
                        0xC8,              // A00D INY
                        0x84, 0x42,        // A00E STY $42
                        0xC6, 0x40,        // A010 DEC $40
                        0xD0, 0xF6,        // A012 BNE $A00A
                        0xE2, 0x30,        // A014 SEP #$30
                        0x60,              // A016 RTS
                    });
  rom.put(0x00A030, {
                        0xF4, 0x34, 0x12,  // A030 PEA #$1234
                        0xFA,              // A033 PLX
                        0xF4, 0xAE, 0xC2,  // A034 PEA #$C2AE
                        0x68,              // A037 PLA
                        0x60,              // A038 RTS
                    });
  const std::vector<uint8_t> image = rom.image();
  RtlRegisterGame(&kGame);
  EXPECT_NE(SnesInit(image.data(), int(image.size())), nullptr);
  cpu_select_empty_program();
  interp_bridge_frame_reset();
  recomp_runtime_reset_frame_state();
  snes_frame_counter = 0;
  g_cpu.e = 0;
  g_cpu.mf = g_cpu.xf = 1;
  g_cpu.i = 1;
  g_cpu.s = 0x1FF0;
  g_cpu.dp = 0;
  g_cpu.db = 0;
  g_cpu.master_cycles = 0;
  g_cpu.cycles = 0;
  snes_refresh_state_set(0, 0);
  interp816_set_main_cpu_quirks(quirks);
  interp_bridge_set_sync_each_for_tests(each);
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x00A000), 1);
  interp_bridge_set_sync_each_for_tests(0);
  interp816_set_main_cpu_quirks(nullptr);
  return {g_cpu.master_cycles,
          g_cpu.cycles,
          g_cpu.a,
          g_cpu.x,
          g_cpu.y,
          g_cpu.s,
          uint16_t(g_ram[0x42] | g_ram[0x43] << 8),
          uint16_t(g_ram[0x40] | g_ram[0x41] << 8)};
}

// The bridge takes the main CPU's quirks into its runs, and a run comes out
// the same with the game's record (its traits let the batches watch the
// stack and the run's level wait), with the same hook without any trait
// (batches with the hook at every step, no stack watch) and one
// instruction at a time.
TEST(GameCpuQuirks, BridgeRunsCarryTheQuirkOutAlikeWithOrWithoutTheTraits) {
  Interp816Quirks bare{};
  bare.pre_opcode = GameCpuQuirks()->pre_opcode;
  const Outcome plain = run_program(nullptr, false);
  EXPECT_EQ(plain.stored_y, 0x5575) << "without the quirk Y counts on";
  const Outcome each = run_program(GameCpuQuirks(), true);
  EXPECT_EQ(each.stored_y, 1) << "Y cleared by PEA #$C2AE in every call";
  EXPECT_EQ(each.counter, 0);
  EXPECT_EQ(each.s, 0x1FF2) << "the run's RTS";
  EXPECT_EQ(each.x, 0x0034);
  EXPECT_EQ(each.y, 0x0001);
  EXPECT_EQ(each.master, plain.master) << "the hooked PEA costs what the plain one does";
  for (const Interp816Quirks* q : {GameCpuQuirks(), static_cast<const Interp816Quirks*>(&bare)}) {
    SCOPED_TRACE(q == &bare ? "no traits" : "the game's record");
    const Outcome batches = run_program(q, false);
    EXPECT_TRUE(batches == each) << "master " << batches.master << " vs " << each.master << ", Y $" << std::hex
                                 << batches.stored_y;
  }
  cpu_select_empty_program();
}

}  // namespace
