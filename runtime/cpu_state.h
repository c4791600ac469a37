// The executing 65816 register state shared by translated routines, the
// CPU-state bus and the interpreter bridge. One instance: g_cpu.
#pragma once
#include <cstdint>

struct CpuState {
  uint16_t a;          // accumulator (B survives 8-bit operations)
  uint16_t x;          // high byte 0 while xf == 1
  uint16_t y;
  uint16_t s;
  uint16_t dp;
  uint8_t db;
  uint8_t pb;
  uint8_t entry_kind;  // 0 jump/dispatch, 2 JSR, 3 JSL
  uint8_t p;           // N V M X D I Z C
  uint8_t mf;          // 1 = 8-bit accumulator
  uint8_t xf;          // 1 = 8-bit index
  uint8_t e;
  uint8_t n, v, z, c, i, d;
  uint8_t open_bus;
  uint8_t* ram;        // 128 KiB work RAM
  uint64_t cycles;
  uint64_t master_cycles;
  uint64_t sync_cycles;
};
static_assert(sizeof(CpuState) == 56, "CpuState layout is part of the rollback residue");

extern CpuState g_cpu;

// Power-on values: S=$01FF, P=$34, E=M=X=I=1, clocks 0, work-RAM pointer set.
void cpu_state_init(CpuState* st, uint8_t* ram);

// Packs the flag bytes into P (bit 7 N .. bit 0 C).
inline uint8_t cpu_state_compose_p(const CpuState* st) {
  return uint8_t((st->n << 7) | (st->v << 6) | (st->mf << 5) | (st->xf << 4) |
                 (st->d << 3) | (st->i << 2) | (st->z << 1) | st->c);
}
