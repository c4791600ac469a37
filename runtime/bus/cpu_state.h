// The executing 65816 register state shared by translated routines, the
// CPU-state bus and the interpreter bridge. One instance: g_cpu.
#pragma once
#include <cstdint>

#include "cpu/regs816.h"

// The registers are the shared record (Regs816, cpu/regs816.h); translated
// code keeps its PC in its own place in the native code, so pc holds only
// what the interpreter bridge last handed back.
struct CpuState : Regs816 {
  uint8_t entry_kind;  // 0 jump/dispatch, 2 JSR, 3 JSL
  uint8_t p;           // N V M X D I Z C, kept by translated code beside the flag bytes
  uint8_t open_bus;
  uint8_t* ram;        // 128 KiB work RAM
  uint64_t cycles;
  uint64_t master_cycles;
  uint64_t sync_cycles;
};

extern CpuState g_cpu;
// The name of the translated routine the CPU is in ("(none)" outside every
// one): the recompiled-call stack keeps it, traces and reports print it.
extern const char* g_last_recomp_func;

// Power-on values: S=$01FF, P=$34, E=M=X=I=1, clocks 0, work-RAM pointer set.
void cpu_state_init(CpuState* st, uint8_t* ram);

// Packs the flag bytes into P (bit 7 N .. bit 0 C).
inline uint8_t cpu_state_compose_p(const CpuState* st) { return regs816_p(*st); }
