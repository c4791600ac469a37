// The console record's own 65816 register record. Nothing executes on it; the
// console resets it and writes it into snapshots as one 24-byte block.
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
