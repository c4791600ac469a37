// DRAM refresh as the CPU sees it: the charge outside the cached stretch,
// the pauses' arithmetic and the unit's state set from outside (see
// snes/console_time.h and snes/refresh.h).
#include "snes/refresh.h"

namespace {

// The pauses that `work` clocks of the CPU's work from a charge point at
// beam H `h` reach, added to the clock; the CPU cycles they take (5 a
// pause). The one place a charge is applied.
inline uint32_t charge_pauses(uint64_t* clock, uint64_t work, uint32_t h) {
  const uint64_t n = snes_refresh_pauses(work, snes_refresh_first(h));
  *clock += kRefreshClocks * n;
  return uint32_t(kRefreshCpuCycles * n);
}

}  // namespace

uint32_t snes_refresh_charge_slow(uint64_t* clock) {
  const uint64_t m = *clock;
  const uint64_t r = g_snes_refresh.point;
  if (r == 0 || m < r) {
    g_snes_refresh.point = m;
    g_snes_refresh.phase = snes_refresh_beam_h_at(m);
    return 0;
  }
  const uint64_t work = m - r;
  const uint32_t charge = work <= kRefreshWorkLimit ? charge_pauses(clock, work, snes_refresh_beam_h_at(r)) : 0;
  g_snes_refresh.point = *clock;
  g_snes_refresh.phase = snes_refresh_beam_h_at(*clock);
  return charge;
}

uint32_t snes_refresh_charge_miss(uint64_t* clock, uint64_t key) {
  RefreshHCache& hc = g_snes_refresh.stretch;
  // The beam's line start stepped on by whole lines: H at a clock is still
  // its distance from the line start, so the stretch holds.
  const uint64_t m = *clock;
  uint32_t charge = 0;
  uint32_t h;
  if (hc.at == g_snes_refresh.point && hc.limit && m >= hc.at &&
      int64_t(key - hc.key) % int64_t(kClocksPerLine) == 0) {
    hc.key = key;
    if (m < hc.limit) {
      snes_refresh_move_point(hc, m);
      return 0;
    }
    // Past the stretch from a point the cache holds: snes_refresh_charge_slow
    // with the beam's H at the point and at the new point taken from the
    // cached line start (the beam's H at a clock is its distance from that
    // start, modulo the line), which is what the slow charge reads from the
    // beam. Gaps long enough to be no work stay with the slow charge. (The
    // point the blocks left behind at hc.at finds the same refreshes as the
    // one at their last clock: the first one after either is the same.)
    const uint64_t r = hc.at;
    const uint64_t work = m - r;
    if (work <= kRefreshWorkLimit) {
      // (The point lies on the cached line or the next: r - origin < 2 lines.)
      const uint32_t hd = uint32_t(r - hc.origin);
      const uint32_t hr = hd >= kClocksPerLine ? hd - kClocksPerLine : hd;
      charge = charge_pauses(clock, work, hr);
      h = uint32_t((*clock - hc.origin) % kClocksPerLine);
      g_snes_refresh.point = *clock;
      g_snes_refresh.phase = h;
    } else {
      snes_refresh_settle_inline();
      charge = snes_refresh_charge_slow(clock);
      h = uint32_t(g_snes_refresh.phase);
    }
  } else {
    snes_refresh_settle_inline();
    charge = snes_refresh_charge_slow(clock);
    h = uint32_t(g_snes_refresh.phase);
  }
  const uint64_t r = g_snes_refresh.point;
  hc.at = r;
  hc.key = key;
  hc.origin = r - h;
  // Up to the next refresh (this line's, or the next line's when the point
  // is past it); none while no point is set.
  const uint64_t to_next = snes_refresh_first(h);
  hc.limit = r == 0 ? 0 : r + to_next + 1;
  g_snes_refresh.free.from = r;
  g_snes_refresh.free.len = hc.limit ? hc.limit - r : 0;
  g_snes_refresh.free.last = r;
  return charge;
}

uint32_t snes_refresh_charge() { return snes_refresh_charge_at(g_snes_cpu_clock); }

void snes_refresh_exempt() {
  g_snes_refresh.point = *g_snes_cpu_clock;
  g_snes_refresh.free.len = 0;
}

void snes_refresh_beam_placed() {
  snes_refresh_settle_inline();
  g_snes_refresh.free.len = 0;
}

void snes_refresh_state_get(uint64_t* phase, uint64_t* chargedUpTo) {
  snes_refresh_settle_inline();
  if (phase) *phase = g_snes_refresh.phase;
  if (chargedUpTo) *chargedUpTo = g_snes_refresh.point;
}

void snes_refresh_state_set(uint64_t phase, uint64_t chargedUpTo) {
  g_snes_refresh.free.len = 0;
  g_snes_refresh.phase = phase;
  g_snes_refresh.point = chargedUpTo;
}
