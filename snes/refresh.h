// DRAM refresh as the CPU sees it: the console's model of the pauses owed
// to the CPU's master clock.
#pragma once
#include <cstdint>

#include "snes/snes.h"
#include "snes/base/timing.h"

extern uint64_t g_refresh_charged_upto;
extern uint64_t s_refresh_phase;
// DRAM refresh: once a line, as the beam passes H 538, the CPU stops for 40
// master clocks. Charged for the CPU's work since the last charge point
// (none yet, or a clock behind it, only sets the point; a gap of more than
// a few seconds is not work and only moves it): each refresh the beam
// reaches while the CPU works adds 40 clocks, which move the work after it
// on. s_refresh_phase keeps the beam's H at the charge point. Returns the
// CPU cycles charged (5 a refresh).
// The clocks from beam H `h` to the next refresh (0 at the refresh itself).
constexpr uint64_t snes_refresh_first(uint32_t h) {
  return h <= kRefreshH ? kRefreshH - h : kRefreshH + kClocksPerLine - h;
}
// The refreshes that `work` clocks of the CPU's reach when the first comes
// after `first` of them: each one's pause moves the work after it on.
constexpr uint64_t snes_refresh_pauses(uint64_t work, uint64_t first) {
  return work > first ? 1 + (work - first - 1) / (kClocksPerLine - kRefreshClocks) : 0;
}
// The beam's H at master clock m: from the console's beam when there is
// one (every line has the same length), else the clock's own place in a line.
inline uint32_t snes_refresh_beam_h_at(uint64_t m) {
  if (!g_snes) return uint32_t(m % kClocksPerLine);
  const uint64_t at = g_snes->beamClock;
  const uint32_t h = g_snes->hPos % kClocksPerLine;
  // The beam is seldom more than a line from the CPU's clock.
  const uint64_t d = m >= at ? (m - at) % kClocksPerLine : kClocksPerLine - (at - m) % kClocksPerLine;
  const uint32_t x = h + uint32_t(d);
  return x >= kClocksPerLine ? x - kClocksPerLine : x;
}
inline uint32_t snes_refresh_charge_slow(uint64_t* clock) {
  const uint64_t m = *clock;
  const uint64_t r = g_refresh_charged_upto;
  if (r == 0 || m < r) {
    g_refresh_charged_upto = m;
    s_refresh_phase = snes_refresh_beam_h_at(m);
    return 0;
  }
  const uint64_t work = m - r;
  uint32_t charge = 0;
  if (work <= kRefreshWorkLimit) {
    const uint64_t n = snes_refresh_pauses(work, snes_refresh_first(snes_refresh_beam_h_at(r)));
    *clock += kRefreshClocks * n;
    charge = uint32_t(kRefreshCpuCycles * n);
  }
  g_refresh_charged_upto = *clock;
  s_refresh_phase = snes_refresh_beam_h_at(*clock);
  return charge;
}
// The stretch of clocks after a charge point in which no refresh is
// reached: from the point and the beam's line start (beamClock - hPos, which
// steps a line at a time) it holds while both stay. Most charges come a few
// clocks apart, before the line's refresh: they only move the point on,
// with the beam's H found from `origin` (the clock at which the point's line
// had H 0; a point past the line's refresh reaches into the next line).
// `limit` is the first clock at which a refresh would be owed.
struct RefreshHCache {
  uint64_t at, key, origin, limit;
};
inline RefreshHCache g_refresh_h_cache{~0ull, 0, 0, 0};
// Moves the charge point on to m inside the cached stretch (nothing owed).
inline void snes_refresh_move_point(RefreshHCache& hc, uint64_t m) {
  g_refresh_charged_upto = m;
  const uint32_t h = uint32_t(m - hc.origin);
  s_refresh_phase = h >= kClocksPerLine ? h - kClocksPerLine : h;
  hc.at = m;
}
// Out of line: the charge when the cached stretch does not hold, which also
// finds the next one.
uint32_t snes_refresh_charge_miss(uint64_t* clock, uint64_t key);
inline uint32_t snes_refresh_charge_at(uint64_t* clock) {
  const uint64_t m = *clock;
  const uint64_t key = g_snes ? g_snes->beamClock - g_snes->hPos : 0;
  RefreshHCache& hc = g_refresh_h_cache;
  if (hc.at == g_refresh_charged_upto && hc.key == key && m >= hc.at && m < hc.limit) [[likely]] {
    snes_refresh_move_point(hc, m);
    return 0;
  }
  return snes_refresh_charge_miss(clock, key);
}
// The charge at the start of each block of translated code: while the
// clock stays inside the stretch the last miss found free of refreshes
// (g_snes_refresh_free; one unsigned compare, which a clock that went back
// fails as well), nothing is owed and the point is left where it is, the
// clock noted as `last`. The point stands for the one at `last`: from either
// to any later clock the charges find the same refreshes at the same clocks
// (none lies between them, and the beam's H at a clock depends only on its
// line start, which moves by whole lines unless the beam is placed). What
// reads the point or phase itself, or could tell the two apart, first moves
// it on to `last` (snes_refresh_settle): the charge outside the cached
// stretch, snes_refresh_state_get, a beam placed by hand. The cache still
// holds inside the stretch: it is replaced only by a miss, which finds the
// next stretch, and set from outside only by snes_refresh_state_set or
// snes_refresh_exempt, which drop it.
[[gnu::always_inline]] inline void snes_refresh_charge_quick(uint64_t* clock) {
  const uint64_t m = *clock;
  SnesRefreshFree& f = g_snes_refresh_free;
  if (m - f.from < f.len) [[likely]] {
    f.last = m;
    return;
  }
  // (The miss first tries the cached stretch itself, as the inline charge
  // would.)
  snes_refresh_charge_miss(clock, g_snes ? g_snes->beamClock - g_snes->hPos : 0);
}
inline void snes_refresh_settle_inline() {
  const SnesRefreshFree& f = g_snes_refresh_free;
  RefreshHCache& hc = g_refresh_h_cache;
  if (f.len && f.last > g_refresh_charged_upto && hc.at == g_refresh_charged_upto) snes_refresh_move_point(hc, f.last);
}
