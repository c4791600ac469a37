// The APU's time as the CPU side keeps it: one record, and this file pair
// (snes/apu_time.{h,cpp}) the only code that writes it. Every other part
// reads it and changes it through the functions here: the bridge adds its
// runs' clocks to the batch, which is handed to the APU here (how it is run
// is chosen beside the record, snes_apu_batch_hand_over), the bus counts
// its accesses, the frame driver opens and closes frames, and the snapshot
// puts the fields back.
//
// What the record keeps, from the CPU's clock to the SPC700's cycles:
//   - the batch: the CPU's master clocks not yet counted towards the APU;
//     it falls due once `batch_size` are pending (its slot in the
//     console's scheduler, snes/scheduler.h, is the clock it does);
//   - the debt: SPC700 cycles counted towards the APU and not yet handed to
//     it (the batch's clocks turned into cycles, and the wall-clock
//     fallback); a catch-up takes its whole cycles;
//   - the frame line: where the APU's cycle line stands against the CPU's
//     master clock (each frame's start, the extended timing's anchors, the
//     last sync);
//   - the bus's activity counts, which pace the APU off the frame line.
// The cycles a unit has been handed and not yet run are the unit's own
// (Apu::owedCycles, snes/audio/apu.h): each APU record keeps them, as it
// keeps its own cycle count.
#pragma once
#include <cstdint>

#include "snes/base/timing.h"

struct SnesApuTime {
  // SPC700 cycles counted towards the APU and not yet handed to it.
  double debt = 0;
  // The frame line.
  uint8_t frame_valid = 0;          // the frame line holds (set at each frame start)
  uint8_t extended = 0;             // the extended frame timing is on
  uint64_t frame_start_master = 0;  // the master clock at which the frame started
  // The extended timing's anchors: the frame's start (master clock, APU
  // cycle), the next frame's start cycle and the last frame's length.
  uint64_t frame_clock[4] = {};
  uint64_t last_sync_master = 0;  // the master clock of the last sync
  uint64_t last_sync_cycles = 0;  // port_count at the last sync
  // The bus's activity, 256 a register access: every access, and those to
  // the APU ports (which pace the APU off the frame line).
  uint64_t bus_count = 0;
  uint64_t port_count = 0;
  // The batch. (Not the record's first field: with the field every CPU
  // instruction adds to at offset 0, GCC keeps the record's address in a
  // register in the bridge's run loop, an instruction more per step.)
  uint64_t pending = 0;        // master clocks not yet counted towards the APU
  uint64_t batch_size = 1024;  // the batch falls due at this many pending (0: at once)
};
inline SnesApuTime g_snes_apu_time;

// ---- the batch ----
// The clock at which the batch of a CPU now at `clock` falls due, every
// clock from here on counting towards it; 0 once it is full. kOpen: the
// caller has found the batch short of full.
template <bool kOpen = false>
inline uint64_t snes_apu_batch_due_at(uint64_t clock) {
  const uint64_t pending = g_snes_apu_time.pending, size = g_snes_apu_time.batch_size;
  return !kOpen && pending >= size ? 0 : clock + (size - pending);
}
inline void snes_apu_batch_add(uint64_t clocks) { g_snes_apu_time.pending += clocks; }
inline uint64_t snes_apu_batch_pending() { return g_snes_apu_time.pending; }
// Placed by hand (the scheduler's snes_apu_batch_set_pending, which
// re-schedules the batch's slot).
inline void snes_apu_batch_put_pending(uint64_t clocks) { g_snes_apu_time.pending = clocks; }
// The pending clocks taken, for the APU time line to count.
inline uint64_t snes_apu_batch_take() {
  const uint64_t n = g_snes_apu_time.pending;
  g_snes_apu_time.pending = 0;
  return n;
}
inline uint64_t snes_apu_batch_size() { return g_snes_apu_time.batch_size; }
inline void snes_apu_batch_set_size(uint64_t clocks) { g_snes_apu_time.batch_size = clocks; }
// The batch (not empty) taken and handed to the APU of `snes` at the CPU's
// clock `master`, the one place the CPU side hands it over. How it is run
// is chosen here: on SA-1 boards, and with port writes placed on the
// extended frame line, the APU is synced to the clock (the host's sync,
// SnesApuHost); else the clocks are counted as SPC700 cycles and caught up,
// and with `owe` (nothing looks at the APU before its next use), on the
// frame line or while a CPU run drives the APU (the host's flag), the
// cycles are owed to the unit rather than run.
struct Snes;
void snes_apu_batch_hand_over(Snes* snes, uint64_t master, bool owe);
// Tests: off, `owe` is ignored and the batch always run.
void snes_apu_set_owed_for_tests(bool on);
// The most cycles a sync of the APU to the CPU's clock may run (or owe).
constexpr int kApuSyncStepLimit = 0x100000;
// The sync of `apu` to the master clock `m` on the frame line (`frames`
// frames completed), its cycles owed to the unit rather than run
// (apu_oweToGuestCycle): true, the cycles owed counted by the audio trace
// as the port sync's; false, owing nothing, where the sync must run (a
// port write queued, more than kApuSyncStepLimit cycles to go).
struct Apu;
bool snes_apu_owe_sync(Apu* apu, uint64_t m, uint64_t frames);
// Whether the batch has reached its size.
inline bool snes_apu_batch_full() { return g_snes_apu_time.pending >= g_snes_apu_time.batch_size; }
// Whether it falls due: full, with something in it.
inline bool snes_apu_batch_due() { return g_snes_apu_time.pending && snes_apu_batch_full(); }

// ---- the debt ----
inline double snes_apu_debt() { return g_snes_apu_time.debt; }
// `cycles` more SPC700 cycles counted towards the APU.
inline void snes_apu_owe(double cycles) { g_snes_apu_time.debt += cycles; }
// The whole cycles of the debt one catch-up hands the APU (at most
// 10,000), taken off it.
inline uint32_t snes_apu_debt_take() {
  double debt = g_snes_apu_time.debt;
  if (!(debt > 0)) debt = 0;
  if (debt > 10000) debt = 10000;
  const uint32_t n = uint32_t(debt);
  g_snes_apu_time.debt = debt - n > 0.0 ? debt - n : 0.0;
  return n;
}
// Nothing owed (a console reset, an upload that starts the APU afresh).
void snes_apu_debt_clear();
// Put back (a snapshot): out-of-range values count as none.
void snes_apu_debt_restore(double debt);

// ---- the frame line ----
// The SPC700 cycle on the frame line of the master clock `m`, `frames`
// frames having been completed.
inline uint64_t snes_apu_time_target_cycle(uint64_t m, uint64_t frames) {
  const SnesApuTime& t = g_snes_apu_time;
  if (t.extended) {
    const uint64_t elapsed = m > t.frame_clock[0] ? m - t.frame_clock[0] : 0;
    return t.frame_clock[1] + elapsed * kApuCyclesPerFrame / kClocksPerFrame;
  }
  uint64_t elapsed = m > t.frame_start_master ? m - t.frame_start_master : 0;
  if (elapsed > kClocksPerFrame - 1) elapsed = kClocksPerFrame - 1;
  return frames * kApuCyclesPerFrame + elapsed * kApuCyclesPerFrame / kClocksPerFrame;
}
// A frame starts at the master clock `m`: the frame line holds from here.
void snes_apu_time_begin_frame(uint64_t m);
// The frame that started last ends at the master clock `m`, `frames`
// frames being completed with it: the SPC700 cycle the APU runs to (with
// the extended timing, the frame's own length, at least one frame's
// cycles, which becomes the next frame's start).
uint64_t snes_apu_time_end_frame(uint64_t m, uint64_t frames);
void snes_apu_time_set_extended();
// The APU brought up with the CPU at the master clock `m`.
inline void snes_apu_time_synced(uint64_t m) { g_snes_apu_time.last_sync_master = m; }
// The APU-port activity since the last sync, taken (the next sync counts
// from here).
uint64_t snes_apu_time_take_port_activity();
// Every bus count starts over, and the frame line is dropped; `now` is the
// master clock from which the time is counted.
void snes_apu_time_reset(uint64_t now);
// Put back (a snapshot): the last sync, the frame's start, whether the
// frame line holds, the bus's counts.
struct SnesApuTimeSaved {
  uint64_t last_sync_cycles, last_sync_master, frame_start_master;
  bool frame_valid;
  uint64_t bus_count, port_count;
};
SnesApuTimeSaved snes_apu_time_saved();
void snes_apu_time_restore(const SnesApuTimeSaved& s);

// ---- the bus's activity ----
// A register access of the CPU's bus (not one of the APU ports).
[[gnu::always_inline]] inline void snes_apu_time_count_access() { g_snes_apu_time.bus_count += 256; }
// A register access at `address`: an APU port ($2140-$217F) counts for the
// pacing too.
[[gnu::always_inline]] inline void snes_apu_time_count_reg(uint16_t address) {
  g_snes_apu_time.bus_count += 256;
  if (address >= 0x2140 && address < 0x2180) g_snes_apu_time.port_count += 256;
}
