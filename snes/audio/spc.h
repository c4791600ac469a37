// SPC700 instruction-level interpreter. Each spc_runOpcode executes one
// whole instruction through apu_cpuRead/apu_cpuWrite and returns its cycles.
#pragma once
#include <cstddef>
#include <cstdint>

struct Apu;

struct Spc {
  Apu* apu;  // not owned
  uint8_t a, x, y, sp;
  uint16_t pc;
  uint8_t c, z, v, n, i, h, p, b;  // flags, 0/1 each
  uint8_t stopped;                 // SLEEP/STOP; cleared only by reset
  uint8_t cyclesUsed;              // cycles of the instruction in progress
};

// The SPC700's part of the audio unit's saved block (apu_saveload), in the
// current form or, with OLDER, in that of streams before version 10.
constexpr size_t kSpcBlockBytes = 8;
constexpr size_t kSpcOlderBlockBytes = 15;

Spc* spc_init(Apu* apu);
void spc_free(Spc* spc);
void spc_reset(Spc* spc);
int spc_runOpcode(Spc* spc);
// Null when a part read into S (spc_block_layout) fits the SPC700, else
// what is wrong with it.
const char* spc_block_refusal(const Spc& s);
// Status byte N V P B H I Z C.
uint8_t spc_getPsw(const Spc* spc);
// The instruction trace (HALVEX_SPC_TRACE): -1 until the first fetch
// looks the setting up, then 0 off, 1 on.
extern int g_spc_trace_state;
// True while the instruction trace records fetches.
inline bool spc_trace_on() { return g_spc_trace_state == 1; }
void spc_setPsw(Spc* spc, uint8_t psw);

// The SPC700's part of the audio unit's saved block: A, X, Y, SP, PC, the
// flags, then the stopped flag. The current form holds the flags as the
// status byte (N V P B H I Z C); the older one a byte of 0 or 1 each, in
// the order C Z V N I H P B.
template <bool kOlder, class C, class S>
constexpr void spc_block_layout(C& c, S& s) {
  c(s.a);
  c(s.x);
  c(s.y);
  c(s.sp);
  c(s.pc);
  if constexpr (kOlder) {
    c(s.c);
    c(s.z);
    c(s.v);
    c(s.n);
    c(s.i);
    c(s.h);
    c(s.p);
    c(s.b);
  } else {
    uint8_t psw = 0;
    if constexpr (!C::kCounts && !C::kLoads) psw = spc_getPsw(&s);
    c(psw);
    if constexpr (C::kLoads) spc_setPsw(&s, psw);
  }
  c(s.stopped);
}
