// Bringing the console to the CPU's master clock. Every caller (the CPU
// bridge after an instruction, the register reads and writes, the
// coprocessor ports) goes through snes_catch_up, which runs the steps it is
// asked for in one fixed order:
//   1. refresh: the DRAM refresh pauses owed are charged to the CPU clock
//      (which can move it), and the clock is published to the chips;
//   2. beam: the beam (line ends, HDMA, IRQs, auto-joypad) up to the clock,
//      or up to the hold when that comes first;
//   3. chips: the cartridge's coprocessors up to the clock;
//   4. APU: the SPC700 and S-DSP up to the clock, through the APU time line
//      that counts the CPU's time towards it.
#pragma once
#include <cstdint>

#include "snes/cart.h"
#include "snes/refresh.h"
#include "snes/snes.h"

enum SnesCatchUpStep : unsigned {
  kCatchUpRefresh = 1u << 0,
  kCatchUpBeam = 1u << 1,
  kCatchUpChips = 1u << 2,
  kCatchUpApu = 1u << 3,
};

// The APU time line: runs the APU to the clock when at least `batch` master
// clocks are owed to it (0: whatever is owed). `ctx` is the caller's.
using SnesApuCatchUp = void (*)(void* ctx, uint64_t batch);
extern SnesApuCatchUp g_snes_apu_catch_up;
void snes_set_apu_catch_up(SnesApuCatchUp fn);

struct SnesCatchUp {
  unsigned steps;
  uint64_t beam_hold = UINT64_MAX;  // the beam stops here (a scanline deadline)
  uint64_t* publish = nullptr;      // refresh: the clock the chips follow
  uint64_t apu_batch = 0;
  void* apu_ctx = nullptr;
};

inline void snes_catch_up(Snes* snes, uint64_t* clock, const SnesCatchUp& c) {
  if (c.steps & kCatchUpRefresh) {
    snes_refresh_charge_at(g_snes_cpu_clock);  // snes_refresh_charge, inline
    if (c.publish) *c.publish = *clock;
  }
  const uint64_t t = *clock;
  if (c.steps & kCatchUpBeam) snes_sync_master_clock(snes, t < c.beam_hold ? t : c.beam_hold);
  if (c.steps & kCatchUpChips) cart_sync_coprocessors(snes->cart, t);
  if ((c.steps & kCatchUpApu) && g_snes_apu_catch_up) g_snes_apu_catch_up(c.apu_ctx, c.apu_batch);
}
