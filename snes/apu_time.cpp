// The APU's time as the CPU side keeps it (see snes/console_time.h).
#include "snes/apu_time.h"

#include <cstring>

#include "snes/audio/apu.h"
#include "snes/audio/audio_out.h"
#include "snes/audio/audio_trace.h"
#include "snes/cart.h"
#include "snes/snes.h"

namespace {
bool s_owed_off = false;  // tests: the batch run at once, never owed

bool host_run_drives_apu() {
  const int* driving = g_snes_apu_host.driving;
  return driving && *driving;
}
}  // namespace

void snes_apu_set_owed_for_tests(bool on) { s_owed_off = !on; }

// Owed, the batch's cycles are taken from the debt as the run would take
// them (the same additions and catch-ups in the same order, so the same
// cycles each time; off the frame line the sync's own catch-up under one
// whole cycle of debt takes none and only counts itself) and owed to the
// unit instead of run. Whatever runs the unit or looks at it next runs the
// owed cycles first (see Apu::owedCycles), and n cycles followed by m are
// the unit's n + m cycles, so every state it shows is the one the run would
// have left. With a port write placed on the APU's time line the run's
// sync to the CPU's clock is owed too (the host's `sync_owed`: the cycles
// up to the clock's point on that line), as long as no write is queued: a
// write queued runs them first, and the CPU's port reads and writes sync
// the unit to their own time. A few batches' worth at most wait (the
// S-DSP's samples stay close behind); the frame driver runs the rest at
// each frame's end.
constexpr uint64_t kApuOwedMost = 4096;

namespace {
// (snes_apu_owe_sync, inline in the hand-over.)
[[gnu::always_inline]] inline bool owe_sync(Apu* apu, uint64_t m, uint64_t frames) {
  uint64_t cycles;
  if (!apu_oweToGuestCycle(apu, snes_apu_time_target_cycle(m, frames), kApuSyncStepLimit, &cycles)) return false;
  audio_trace_on_guest_sync(0, cycles);
  return true;
}

bool sa1_board(const Cart* cart) { return cart && cart->type == kCartSa1 && cart->sa1; }
}  // namespace

bool snes_apu_owe_sync(Apu* apu, uint64_t m, uint64_t frames) { return owe_sync(apu, m, frames); }

namespace {
// The common case's body: the batch owed (the catch-up's cycles, then the
// sync's to the CPU's clock, its point found here from the host's frame
// count rather than through its `sync_owed`), the unit settled past a few
// batches' worth. Without the APU mutex it makes no call on its way but
// the rare ones, so the hand-over's common case stays a leaf.
template <bool kLocked>
[[gnu::always_inline]] inline void hand_over_owed(Snes* snes, Apu* apu, uint64_t pending, uint64_t master) {
  snes_apu_owe(double(pending) * kApuCyclesPerMasterClock);
  snes_apu_time_synced(master);
  snes_catchupApu_owed(snes);
  if constexpr (kLocked) snes_apu_lock();
  if (!owe_sync(apu, *g_snes_cpu_clock, *g_snes_apu_host.frames)) [[unlikely]]
    g_snes_apu_host.sync_owed(apu);
  if (apu->owedCycles > kApuOwedMost) [[unlikely]]
    apu_settle_owed(apu);
  if constexpr (kLocked) snes_apu_unlock();
}

[[gnu::noinline]] void hand_over_owed_locked(Snes* snes, Apu* apu, uint64_t pending, uint64_t master) {
  hand_over_owed<true>(snes, apu, pending, master);
}

// Every other case.
[[gnu::noinline]] void hand_over_rest(Snes* snes, Apu* apu, uint64_t pending, uint64_t master, bool owe) {
  const Cart* cart = snes->cart;
  const bool timeline = g_snes_apu_time.frame_valid != 0;
  if (timeline && (sa1_board(cart) ||
                   (g_snes_apu_time.extended && apu_guestPortScheduleActive(apu)))) {
    snes_apu_time_synced(master);
    snes_apu_lock();
    snes_apu_sync_locked(snes);
    snes_apu_unlock();
    return;
  }
  const double cycles = double(pending) * kApuCyclesPerMasterClock;
  const bool placed = apu->anchorValid != 0;
  if (owe && !s_owed_off && (timeline || host_run_drives_apu()) &&
      (!placed || (timeline && g_snes_apu_host.sync_owed && apu->queueWrite == apu->queueRead))) {
    snes_apu_owe(cycles);
    snes_apu_time_synced(master);
    snes_catchupApu_owed(snes);
    if (placed) {
      snes_apu_lock();
      g_snes_apu_host.sync_owed(apu);
      snes_apu_unlock();
    } else if (!timeline)
      snes_catchupApu_owed_sync(snes);  // the sync's own catch-up
    if (apu->owedCycles <= kApuOwedMost) return;
    snes_apu_lock();
    apu_settle(apu);
    snes_apu_unlock();
    return;
  }
  snes_apu_lock();
  snes_apu_owe(cycles);
  snes_apu_time_synced(master);
  snes_catchupApu(snes);  // (runs what the unit was owed too)
  // (On the frame line with no port write placed, the sync after the
  // catch-up has nothing to run to.)
  if ((!timeline || apu->anchorValid) && g_snes_apu_host.sync) g_snes_apu_host.sync(apu);
  snes_apu_unlock();
}
}  // namespace

void snes_apu_batch_hand_over(Snes* snes, uint64_t master, bool owe) {
  const uint64_t pending = snes_apu_batch_take();
  Apu* const apu = snes ? snes->apu : nullptr;
  if (!apu) return;
  // The common case, taken first: on the plain frame line with a port write
  // placed and none queued, owed (hand_over_owed).
  const SnesApuTime& t = g_snes_apu_time;
  if (owe && t.frame_valid && !t.extended && apu->anchorValid && apu->queueWrite == apu->queueRead &&
      g_snes_apu_host.frames && g_snes_apu_host.sync_owed && !s_owed_off && !sa1_board(snes->cart)) [[likely]] {
    if (g_apu_mutex_on) return hand_over_owed_locked(snes, apu, pending, master);
    return hand_over_owed<false>(snes, apu, pending, master);
  }
  hand_over_rest(snes, apu, pending, master, owe);
}

void snes_apu_debt_clear() { g_snes_apu_time.debt = 0; }

void snes_apu_debt_restore(double debt) { g_snes_apu_time.debt = (debt >= 0 && debt < 1e12) ? debt : 0.0; }

void snes_apu_time_begin_frame(uint64_t m) {
  SnesApuTime& t = g_snes_apu_time;
  t.frame_valid = 1;
  t.frame_start_master = m;
  t.frame_clock[0] = m;
  t.frame_clock[1] = t.frame_clock[2];
}

uint64_t snes_apu_time_end_frame(uint64_t m, uint64_t frames) {
  SnesApuTime& t = g_snes_apu_time;
  if (!t.extended) return frames * kApuCyclesPerFrame;
  const uint64_t elapsed = m > t.frame_clock[0] ? m - t.frame_clock[0] : 0;
  uint64_t len = elapsed * kApuCyclesPerFrame / kClocksPerFrame;
  if (len < kApuCyclesPerFrame) len = kApuCyclesPerFrame;
  const uint64_t target = t.frame_clock[1] + len;
  t.frame_clock[2] = target;
  t.frame_clock[3] = target - t.frame_clock[1];
  return target;
}

void snes_apu_time_set_extended() { g_snes_apu_time.extended = 1; }

uint64_t snes_apu_time_take_port_activity() {
  SnesApuTime& t = g_snes_apu_time;
  const uint64_t delta = t.port_count - t.last_sync_cycles;
  t.last_sync_cycles = t.port_count;
  return delta;
}

void snes_apu_time_reset(uint64_t now) {
  SnesApuTime& t = g_snes_apu_time;
  t.frame_valid = 0;
  std::memset(t.frame_clock, 0, sizeof(t.frame_clock));
  t.bus_count = t.port_count = 0;
  t.last_sync_cycles = 0;
  t.frame_start_master = now;
  t.last_sync_master = now;
}

SnesApuTimeSaved snes_apu_time_saved() {
  const SnesApuTime& t = g_snes_apu_time;
  return {t.last_sync_cycles, t.last_sync_master, t.frame_start_master, t.frame_valid != 0, t.bus_count,
          t.port_count};
}

void snes_apu_time_restore(const SnesApuTimeSaved& s) {
  SnesApuTime& t = g_snes_apu_time;
  t.last_sync_cycles = s.last_sync_cycles;
  t.last_sync_master = s.last_sync_master;
  t.frame_start_master = s.frame_start_master;
  t.frame_valid = s.frame_valid ? 1 : 0;
  t.bus_count = s.bus_count;
  t.port_count = s.port_count;
}
