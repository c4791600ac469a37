// The console record's own 65816 register record (Snes::cpu, g_snes_cpu).
//
// What it is: the register set the console model keeps for its main CPU
// as a console would have one, reset with the console (then put in native
// mode) and written into snapshots as one 24-byte block, whose layout is
// fixed by the snapshot format. Its data bank is the one the pointer
// helper IndirPtrDB (runtime/cpu_bus.h) forms addresses with.
//
// What it is not: the running CPU. No instruction executes on it and
// nothing keeps it in step with the CPU while the game runs. The running
// main CPU's registers are CpuState (runtime/cpu_state.h, g_cpu), which
// translated code works on, and, while the interpreter runs code without
// a body, that run's Interp816 record (cpu/interp816.h), which the
// interpreter bridge loads from CpuState where a run starts and hands back
// where it ends.
#pragma once
#include <cstdint>

struct SaveLoadInfo;

struct Cpu {
  uint16_t a, x, y;
  uint16_t sp;
  uint16_t pc;
  uint16_t dp;
  uint8_t pb, db;
  uint8_t c, z, v, n, i, d, xf, mf, e;
  uint8_t reserved;
};
static_assert(sizeof(Cpu) == 24, "Cpu is saved as one 24-byte block");

Cpu* cpu_init();
void cpu_free(Cpu* cpu);
// A = X = Y = 0, SP = $0100, PC = D = 0, PB = DB = 0, I = X = M = E = 1,
// other flags 0; the reserved byte keeps its value.
void cpu_reset(Cpu* cpu);
// Packs N V M X D I Z C (bit 7 .. bit 0).
uint8_t cpu_getFlags(const Cpu* cpu);
// Unpacks P, then applies the width rules of the mode.
void cpu_setFlags(Cpu* cpu, uint8_t p);
void cpu_saveload(Cpu* cpu, SaveLoadInfo* info);
