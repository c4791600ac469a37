// The DRAM refresh unit's own part, for the console alone (the unit's
// record and what the rest of the program asks of it: snes/console_time.h).
#pragma once
#include <algorithm>
#include <cstdint>

#include "snes/console_time.h"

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
// The charge from the beam itself: returns the CPU cycles charged (5 a
// refresh).
uint32_t snes_refresh_charge_slow(uint64_t* clock);
inline void snes_refresh_settle_inline() {
  const SnesRefreshFree& f = g_snes_refresh.free;
  RefreshHCache& hc = g_snes_refresh.stretch;
  if (f.len && f.last > g_snes_refresh.point && hc.at == g_snes_refresh.point) snes_refresh_move_point(hc, f.last);
}
// What the rest of the program asks of the unit.
//
// The first clock at which a pause falls due for a CPU standing at `clock`
// with the charge point there: the cached stretch's limit while it holds
// for the beam's line start `line_start` (the same, or moved on by whole
// lines: a line end just passed leaves it as it stands, see
// snes_refresh_charge_miss), else 0 (not known without a charge).
inline uint64_t snes_refresh_due_from(uint64_t clock, uint64_t line_start) {
  const RefreshHCache& hc = g_snes_refresh.stretch;
  if (hc.at != g_snes_refresh.point || hc.at != clock ||
      (line_start != hc.key && int64_t(line_start - hc.key) % int64_t(kClocksPerLine) != 0))
    return 0;
  return hc.limit;
}
// The same where the beam's line start is the one the stretch was found
// under or nothing is asked of it (a charge has just been made at `clock`):
// the first clock a pause falls due, or 0 when the point does not stand at
// `clock` or a pause is owed there already.
inline uint64_t snes_refresh_free_until(uint64_t clock) {
  const RefreshHCache& hc = g_snes_refresh.stretch;
  return hc.at == clock && g_snes_refresh.point == clock && clock < hc.limit ? hc.limit : 0;
}
// Whether the charge point stands at `clock`.
inline bool snes_refresh_point_at(uint64_t clock) { return g_snes_refresh.point == clock; }
// Whether a charge at `clock` would owe nothing and only move the point on
// inside the cached stretch (the beam's line start `line_start` the one the
// stretch was found under, or moved on by whole lines): what translated
// code's blocks leave behind while their clock stays short of the next
// pause. A later charge then finds the same pauses from either point.
inline bool snes_refresh_free_at(uint64_t clock, uint64_t line_start) {
  const RefreshHCache& hc = g_snes_refresh.stretch;
  return hc.at == g_snes_refresh.point && hc.limit && clock >= hc.at && clock < hc.limit &&
         (line_start == hc.key || int64_t(line_start - hc.key) % int64_t(kClocksPerLine) == 0);
}
// The CPU's time up to its clock taken as no work: the point moves there.
void snes_refresh_exempt();
