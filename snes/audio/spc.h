// SPC700 instruction-level interpreter. Each spc_runOpcode executes one
// whole instruction through apu_cpuRead/apu_cpuWrite and returns its cycles.
#pragma once
#include <cstdint>

struct Apu;
struct SaveLoadInfo;

struct Spc {
  Apu* apu;  // not owned
  uint8_t a, x, y, sp;
  uint16_t pc;
  uint8_t c, z, v, n, i, h, p, b;  // flags, 0/1 each
  uint8_t stopped;                 // SLEEP/STOP; cleared only by reset
  uint8_t cyclesUsed;              // cycles of the instruction in progress
};

constexpr int kSpcSaveBlockSize = 15;

Spc* spc_init(Apu* apu);
void spc_free(Spc* spc);
void spc_reset(Spc* spc);
int spc_runOpcode(Spc* spc);
void spc_saveload(Spc* spc, SaveLoadInfo* sli);
// Status byte N V P B H I Z C.
uint8_t spc_getPsw(const Spc* spc);
// The instruction trace (HALVEX_SPC_TRACE): -1 until the first fetch
// looks the setting up, then 0 off, 1 on.
extern int g_spc_trace_state;
// True while the instruction trace records fetches.
inline bool spc_trace_on() { return g_spc_trace_state == 1; }
void spc_setPsw(Spc* spc, uint8_t psw);
