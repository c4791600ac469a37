// A test ROM run on the console in the interpreter, checked from work RAM.
#include <gtest/gtest.h>

#include "runtime/bus/cpu_bus.h"
#include "cpu/interp816.h"
#include "tests/kit/temp_dir.h"
#include "tests/snes/console_fixture.h"

namespace {

uint8_t read8(void*, uint32_t a) { return cpu_read8(&g_cpu, uint8_t(a >> 16), uint16_t(a)); }
void write8(void*, uint32_t a, uint8_t v) { cpu_write8(&g_cpu, uint8_t(a >> 16), uint16_t(a), v); }

TEST(ConsoleRom, DmaArithmeticAndAutoReadOnTheRunningConsole) {
  auto img = testkit::read_bytes(testkit::test_rom_path("console_integration"));
  ASSERT_GE(img.size(), 0x20000u);
  Snes* snes = consoletest::boot(img);
  ASSERT_NE(snes, nullptr);
  joypad_set_pad(0, 0x0009);  // B + Start
  Interp816* cpu = interp816_init(nullptr, &read8, &write8);
  ASSERT_NE(cpu, nullptr);
  interp816_reset(cpu);
  int steps = 0;
  // A minimal driver: run an instruction, charge it, bring the beam along.
  while (g_ram[0x0510] != 0xA5 && steps < 2000000) {
    int cycles = interp816_runOpcode(cpu);
    g_cpu.master_cycles += uint64_t(cycles) * 8;
    snes_sync_master_clock(snes, g_cpu.master_cycles);
    steps++;
  }
  interp816_free(cpu);
  ASSERT_EQ(g_ram[0x0510], 0xA5) << "program did not finish";
  const uint8_t moved[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  EXPECT_EQ(0, memcmp(&g_ram[0x0400], moved, 8));
  EXPECT_EQ(snes->wramPortAddr, 0x0408u);
  EXPECT_EQ(g_ram[0x0500] | g_ram[0x0501] << 8, 600);
  EXPECT_EQ(g_ram[0x0502] | g_ram[0x0503] << 8, 142);
  EXPECT_EQ(g_ram[0x0504] | g_ram[0x0505] << 8, 6);
  EXPECT_EQ(g_ram[0x0506] & 0x81, 0x81);  // vertical blank and the auto-read busy
  EXPECT_EQ(g_ram[0x0507] & 0x81, 0x80);  // still in vertical blank, read over
  EXPECT_EQ(g_ram[0x0508], 0x00);
  EXPECT_EQ(g_ram[0x0509], 0x90);
  EXPECT_GE(snes->vPos, 225);
}

}  // namespace
