/*
 * Creates, resets and snapshots the register record; one layout function serves both the
 * compile-time size check and the save or load.
 */
#include "snes/cpu.h"

#include <cstdlib>

#include "base/saveload.h"

// Zero-filled only: S and the flags get their starting values from cpu_reset.
Cpu* cpu_init() { return static_cast<Cpu*>(std::calloc(1, sizeof(Cpu))); }

void cpu_free(Cpu* cpu) { std::free(cpu); }

void cpu_reset(Cpu* cpu) {
  Regs816& r = *cpu;
  // Assigning through the base reference leaves the derived reserved byte untouched.
  r = Regs816{};
  r.s = 0x0100;
  r.i = 1;
  r.xf = r.mf = 1;
  r.e = 1;
}

namespace {
constexpr size_t kCpuBlockSize = 24;
template <class C>
constexpr void cpu_block_layout(C& c, Cpu& cpu) {
  regs816_block_layout(c, cpu);
  c(cpu.reserved);
}
static_assert(section_size([](auto& c) {
                Cpu cpu{};
                cpu_block_layout(c, cpu);
              }) == kCpuBlockSize);
}  // namespace

void cpu_saveload(Cpu* cpu, SaveLoadInfo* info) {
  saveload_section<kCpuBlockSize>(info, *cpu, [](auto& io, Cpu& c) { cpu_block_layout(io, c); });
}
