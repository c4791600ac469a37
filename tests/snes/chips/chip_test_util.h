// Shared pieces of the coprocessor tests: captured standard error, and a
// test ROM run on the console in the interpreter.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/bus/cpu_bus.h"
#include "cpu/interp816.h"
#include "tests/snes/console_fixture.h"

namespace chiptest {

template <typename F>
std::string stderr_of(F f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

inline uint8_t read8(void*, uint32_t a) { return cpu_read8(&g_cpu, uint8_t(a >> 16), uint16_t(a)); }
inline void write8(void*, uint32_t a, uint8_t v) { cpu_write8(&g_cpu, uint8_t(a >> 16), uint16_t(a), v); }

// Runs the S-CPU on a booted console, the chips following its clock as the
// interpreter bridge has them, until work RAM $00FF holds $A5 or the step
// budget runs out. True when the program finished.
inline bool run_until_done(Snes* snes, int max_steps) {
  Interp816* cpu = interp816_init(nullptr, &read8, &write8);
  interp816_reset(cpu);
  for (int steps = 0; g_ram[0x00FF] != 0xA5 && steps < max_steps; steps++) {
    g_cpu.sync_cycles = g_cpu.master_cycles;
    g_cpu.master_cycles += uint64_t(interp816_runOpcode(cpu)) * 8;
    snes_sync_master_clock(snes, g_cpu.master_cycles);
    cart_sync_coprocessors(snes->cart, g_cpu.master_cycles);
  }
  interp816_free(cpu);
  return g_ram[0x00FF] == 0xA5;
}

}  // namespace chiptest
