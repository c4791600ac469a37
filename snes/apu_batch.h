// The APU's batch: the CPU's master clocks not yet counted towards the APU.
//
// A running CPU adds the clocks of its instructions (and of the time it
// skips or idles through) here. Once `size` clocks are pending the batch
// falls due, which is one of the console's events (snes_next_event with the
// APU asked for): the console's processing then hands it to the APU time
// line's catch-up (g_snes_apu_catch_up), which takes the pending clocks,
// turns them into SPC700 cycles owed and runs them. An APU
// port access and the end of a run take the batch whatever its size.
#pragma once
#include <cstdint>

#include "snes/catch_up.h"

struct SnesApuBatch {
  uint64_t pending = 0;  // master clocks not yet counted towards the APU
  uint64_t size = 1024;  // the batch falls due at this many pending (0: at once)
};
inline SnesApuBatch g_snes_apu_batch;

inline void snes_apu_batch_add(uint64_t clocks) { g_snes_apu_batch.pending += clocks; }
inline uint64_t snes_apu_batch_pending() { return g_snes_apu_batch.pending; }
// Placed by hand: a snapshot load, or the skipped time handed over in pieces.
inline void snes_apu_batch_set_pending(uint64_t clocks) { g_snes_apu_batch.pending = clocks; }
// The pending clocks taken, for the APU time line to count.
inline uint64_t snes_apu_batch_take() {
  const uint64_t n = g_snes_apu_batch.pending;
  g_snes_apu_batch.pending = 0;
  return n;
}
inline uint64_t snes_apu_batch_size() { return g_snes_apu_batch.size; }
inline void snes_apu_batch_set_size(uint64_t clocks) { g_snes_apu_batch.size = clocks; }
// Whether the batch has reached its size.
inline bool snes_apu_batch_full() { return g_snes_apu_batch.pending >= g_snes_apu_batch.size; }
// Whether it falls due: full, with something in it.
inline bool snes_apu_batch_due() { return g_snes_apu_batch.pending && snes_apu_batch_full(); }
// The clock at which the batch of a CPU now at `clock` falls due, every
// clock from here on counting towards it; 0 once it is full.
inline uint64_t snes_apu_batch_due_at(uint64_t clock) {
  const SnesApuBatch& b = g_snes_apu_batch;
  return b.pending >= b.size ? 0 : clock + (b.size - b.pending);
}
// The APU time line's catch-up given whatever is pending once at least
// `batch` clocks are (0: whatever is pending).
inline void snes_apu_batch_run(void* ctx, uint64_t batch) {
  if (g_snes_apu_catch_up && g_snes_apu_batch.pending && g_snes_apu_batch.pending >= batch)
    g_snes_apu_catch_up(ctx, batch);
}
