// The APU's time, the part only the console uses (the record and the rest
// of its verbs: snes/console_time.h).
#pragma once
#include <algorithm>
#include <cstdint>

#include "snes/console_time.h"

// The pending clocks taken, for the APU time line to count.
inline uint64_t snes_apu_batch_take() {
  const uint64_t n = g_snes_apu_time.pending;
  g_snes_apu_time.pending = 0;
  return n;
}
inline uint64_t snes_apu_batch_size() { return g_snes_apu_time.batch_size; }
// Put back (a snapshot): out-of-range values count as none.
void snes_apu_debt_restore(double debt);
// The APU catch-ups the console has run and the cycles they took (the
// counts of snes_take_apu_debt).
void snes_catchup_stats(uint64_t* calls, uint64_t* cycles);
