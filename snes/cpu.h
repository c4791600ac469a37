// The console record's 65816 register block (Snes::cpu, g_snes_cpu).
//
// What it is: the register set a snapshot keeps for the console's main
// CPU, one 24-byte block whose layout is fixed by the snapshot format,
// reset with the console (then put in native mode).
//
// What it is not: the running CPU. No instruction executes on it and
// nothing keeps it in step with the CPU while the game runs. The running
// main CPU's registers are CpuState (runtime/bus/cpu_state.h, g_cpu), and,
// while the interpreter runs code without a body, that run's Interp816
// record (cpu/interp816.h); all three hold the same register record,
// Regs816 (cpu/regs816.h).
#pragma once
#include <cstdint>

#include "cpu/regs816.h"

struct SaveLoadInfo;

struct Cpu : Regs816 {
  uint8_t reserved;  // the block's last byte, kept as it was loaded
};

Cpu* cpu_init();
void cpu_free(Cpu* cpu);
// A = X = Y = 0, S = $0100, PC = D = 0, PB = DB = 0, I = X = M = E = 1,
// other flags 0; the reserved byte keeps its value.
void cpu_reset(Cpu* cpu);
// The 24-byte block: the register block of snapshots (regs816_block_layout),
// then the reserved byte.
void cpu_saveload(Cpu* cpu, SaveLoadInfo* info);
