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
constexpr uint32_t kDramRefreshH = 538;
constexpr uint32_t kDramRefreshClocks = 40;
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
  if (work <= 5588307) {
    const uint32_t h = snes_refresh_beam_h_at(r);
    const uint64_t first = (kDramRefreshH + kClocksPerLine - h) % kClocksPerLine;
    if (work > first) {
      const uint64_t n = 1 + (work - first - 1) / (kClocksPerLine - kDramRefreshClocks);
      *clock += kDramRefreshClocks * n;
      charge = uint32_t(5 * n);
    }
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
// fails as well), only the point moves on, as the cached charge would move
// it. Exact: inside the stretch the cache still holds (it is replaced only
// by a miss, which finds the next stretch, and set from outside only by
// snes_refresh_state_set or snes_refresh_exempt, which drop it), and the
// beam's line start may have moved on since only by whole lines, which
// leaves the beam's H at every clock as it was; a beam placed by hand drops
// the stretch (snes_beam_placed).
[[gnu::always_inline]] inline void snes_refresh_charge_quick(uint64_t* clock) {
  const uint64_t m = *clock;
  const SnesRefreshFree& f = g_snes_refresh_free;
  if (m - f.from < f.len) [[likely]] {
    snes_refresh_move_point(g_refresh_h_cache, m);
    return;
  }
  // (The miss first tries the cached stretch itself, as the inline charge
  // would.)
  snes_refresh_charge_miss(clock, g_snes ? g_snes->beamClock - g_snes->hPos : 0);
}
