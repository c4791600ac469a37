// Bringing parts of the console to the CPU's master clock, for the callers
// that need a given part there (the register reads and writes, the
// coprocessor ports, the settling of a console left behind); a running CPU
// that reached the console's next event has the console decide what fell
// due instead (snes_process_events, snes/scheduler.h). snes_catch_up runs the
// steps it is asked for in one fixed order:
//   1. refresh: the DRAM refresh pauses owed are charged to the CPU clock
//      (which can move it), and the clock is published to the chips;
//   2. beam: the beam (line ends, HDMA, IRQs, auto-joypad) up to the clock,
//      or up to the hold when that comes first;
//   3. chips: the cartridge's coprocessors up to the clock.
#pragma once
#include <cstdint>

#include "snes/cart.h"
#include "snes/refresh.h"
#include "snes/snes.h"

enum SnesCatchUpStep : unsigned {
  kCatchUpRefresh = 1u << 0,
  kCatchUpBeam = 1u << 1,
  kCatchUpChips = 1u << 2,
};

struct SnesCatchUp {
  unsigned steps;
  uint64_t beam_hold = UINT64_MAX;  // the beam stops here (a scanline deadline)
  uint64_t* publish = nullptr;      // refresh: the clock the chips follow
};

inline void snes_catch_up(Snes* snes, uint64_t* clock, const SnesCatchUp& c) {
  if (c.steps & kCatchUpRefresh) {
    snes_refresh_charge_at(g_snes_cpu_clock);  // snes_refresh_charge, inline
    if (c.publish) *c.publish = *clock;
  }
  const uint64_t t = *clock;
  if (c.steps & kCatchUpBeam) snes_sync_master_clock(snes, t < c.beam_hold ? t : c.beam_hold);
  if (c.steps & kCatchUpChips) cart_sync_coprocessors(snes->cart, t);
}
