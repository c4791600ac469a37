// The multiplier and divider step one bit a CPU cycle, the first as the
// cycle after the starting write ends: a read n cycles after the write sees
// n - 1 steps (a product is whole 8 steps on, a quotient 16), and a read
// before that gives the partial result. Run through the interpreter, which
// knows the cycle of every access.
#include <gtest/gtest.h>

#include "runtime/frame/run_frame.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/bridge/interp_bridge.h"
#include "snes/snes.h"
#include "tests/kit/synth_rom.h"

namespace {

const GameInfo kGame = {"alu", nullptr, nullptr, nullptr, nullptr, "save", nullptr, nullptr,
                        nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};

TEST(BridgeAlu, EarlyReadsGiveThePartialResult) {
  testkit::SynthRom rom{testkit::SynthRomSpec{}};
  // Each read of $4214-$4217 is n cycles after the write that started the
  // unit (n - 1 steps): STA abs writes in its 4th cycle, LDA abs reads in its
  // 4th, NOP takes 2 cycles, XBA 3, SEP 3. WRMPYA $F7 x WRMPYB $D5;
  // $E3A1 / $1B.
  rom.put(0x008000, {
      0xA9, 0xF7, 0x8D, 0x02, 0x42,                                      // lda #$F7 / sta WRMPYA
      0xA9, 0xD5, 0x8D, 0x03, 0x42, 0xAD, 0x16, 0x42, 0x85, 0x10,        // 4: $F7&$07 x $D5 = $05D3
      0xA9, 0xD5, 0x8D, 0x03, 0x42, 0xEA, 0xAD, 0x17, 0x42, 0x85, 0x11,  // 6: $17 x $D5 = $1323
      0xA9, 0xD5, 0x8D, 0x03, 0x42, 0xEB, 0xAD, 0x17, 0x42, 0x85, 0x12,  // 7: $37 x $D5 = $2DC3
      0xA9, 0xD5, 0x8D, 0x03, 0x42, 0xEA, 0xEA, 0xAD, 0x17, 0x42, 0x85, 0x13,  // 8: $77 x $D5 = $6303
      // A 16-bit store writes WRMPYB in its 5th cycle: 6 steps by the read ($2DC3).
      0xC2, 0x20, 0xA9, 0xF7, 0xD5, 0x8D, 0x02, 0x42, 0xE2, 0x20, 0xAD, 0x16, 0x42, 0x85, 0x14,
      0xA9, 0xA1, 0x8D, 0x04, 0x42, 0xA9, 0xE3, 0x8D, 0x05, 0x42,        // WRDIV = $E3A1
      0xA9, 0x1B, 0x8D, 0x06, 0x42, 0xAD, 0x16, 0x42, 0x85, 0x15,        // 4: remainder $E3A1
      // (Two NOPs first: each divide starts after the one before has finished,
      // whose quotient $086E RDDIV holds and shifts out as the new bits come.)
      0xEA, 0xEA, 0xA9, 0x1B, 0x8D, 0x06, 0x42, 0xEA, 0xAD, 0x14, 0x42, 0x85, 0x16,  // 6: $0001 below $086E << 5
      0xEA, 0xEA, 0xA9, 0x1B, 0x8D, 0x06, 0x42, 0xEA, 0xEA, 0xEA, 0xAD, 0x16, 0x42, 0x85, 0x17,  // 10: rem $0BA1
      0xA9, 0x1B, 0x8D, 0x06, 0x42, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA,  // 16: quotient $0437, then $086E rem $0007
      0xAD, 0x14, 0x42, 0x85, 0x18, 0xAD, 0x15, 0x42, 0x85, 0x19, 0xAD, 0x16, 0x42, 0x85, 0x1A,
      0x80, 0xFE});
  std::vector<uint8_t> image = rom.image();
  RtlRegisterGame(&kGame);
  ASSERT_NE(SnesInit(image.data(), int(image.size())), nullptr);
  cpu_select_empty_program();
  interp_bridge_frame_reset();
  g_cpu.e = 0;
  g_cpu.mf = g_cpu.xf = 1;
  g_cpu.i = 1;
  g_cpu.dp = 0;
  g_cpu.s = 0x1FF0;
  ASSERT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x008000), 1);
  const uint8_t expect[] = {0xD3, 0x13, 0x2D, 0x63, 0xC3, 0xA1, 0xC1, 0xA1, 0x37, 0x08, 0x07};
  for (size_t i = 0; i < sizeof expect; i++)
    EXPECT_EQ(g_ram[0x10 + i], expect[i]) << "result byte " << i;
  // Outside the interpreter (no cycle known) the result is there at once.
  snes_writeReg(g_snes, 0x4203, 0x02);
  EXPECT_EQ(snes_readReg(g_snes, 0x4216), 0xEE);
}

}  // namespace
