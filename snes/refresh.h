// DRAM refresh as the CPU sees it: the console's model of the pauses owed
// to the CPU's master clock. The model is one unit, SnesRefresh: its charge
// point, the beam's H there and the two stretches it keeps to charge fast
// are written here and in snes/refresh.cpp only; what the rest of the
// program needs to know of it (where the next pause falls, how far a run
// may go past the pauses) it asks through the queries below.
#pragma once
#include <algorithm>
#include <cstdint>

#include "snes/snes.h"
#include "snes/base/timing.h"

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
// The stretch of CPU clocks [from, from + len) in which the charge last
// found no refresh owed from its point on, and the last clock translated
// code's blocks charged inside it without moving the point (see
// snes_refresh_charge_quick); len 0: none. Dropped wherever the beam is
// placed, and whenever the charge point is set from outside.
struct SnesRefreshFree {
  uint64_t from = 0, len = 0, last = 0;
};
// DRAM refresh: once a line, as the beam passes H 538, the CPU stops for 40
// master clocks. Charged for the CPU's work since the last charge point
// (none yet, or a clock behind it, only sets the point; a gap of more than
// a few seconds is not work and only moves it): each refresh the beam
// reaches while the CPU works adds 40 clocks, which move the work after it
// on. `phase` keeps the beam's H at the charge point.
struct SnesRefresh {
  uint64_t point = 0;  // the CPU clock charged up to (0: none yet)
  uint64_t phase = 0;  // the beam's H at `point`
  RefreshHCache stretch{~0ull, 0, 0, 0};
  SnesRefreshFree free;
};
inline SnesRefresh g_snes_refresh;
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
// Moves the charge point on to m inside the cached stretch (nothing owed).
inline void snes_refresh_move_point(RefreshHCache& hc, uint64_t m) {
  g_snes_refresh.point = m;
  const uint32_t h = uint32_t(m - hc.origin);
  g_snes_refresh.phase = h >= kClocksPerLine ? h - kClocksPerLine : h;
  hc.at = m;
}
// Out of line: the charge when the cached stretch does not hold, which also
// finds the next one.
uint32_t snes_refresh_charge_miss(uint64_t* clock, uint64_t key);
inline uint32_t snes_refresh_charge_at(uint64_t* clock) {
  const uint64_t m = *clock;
  const uint64_t key = g_snes ? g_snes->beamClock - g_snes->hPos : 0;
  RefreshHCache& hc = g_snes_refresh.stretch;
  if (hc.at == g_snes_refresh.point && hc.key == key && m >= hc.at && m < hc.limit) [[likely]] {
    snes_refresh_move_point(hc, m);
    return 0;
  }
  return snes_refresh_charge_miss(clock, key);
}
// The charge at the start of each block of translated code: while the
// clock stays inside the stretch the last miss found free of refreshes
// (g_snes_refresh.free; one unsigned compare, which a clock that went back
// fails as well), nothing is owed and the point is left where it is, the
// clock noted as `last`. The point stands for the one at `last`: from either
// to any later clock the charges find the same refreshes at the same clocks
// (none lies between them, and the beam's H at a clock depends only on its
// line start, which moves by whole lines unless the beam is placed). What
// reads the point or phase itself, or could tell the two apart, first moves
// it on to `last` (snes_refresh_settle_inline): the charge outside the cached
// stretch, snes_refresh_state_get, a beam placed by hand. The cache still
// holds inside the stretch: it is replaced only by a miss, which finds the
// next stretch, and set from outside only by snes_refresh_state_set or
// snes_refresh_exempt, which drop it.
[[gnu::always_inline]] inline void snes_refresh_charge_quick(uint64_t* clock) {
  const uint64_t m = *clock;
  SnesRefreshFree& f = g_snes_refresh.free;
  if (m - f.from < f.len) [[likely]] {
    f.last = m;
    return;
  }
  // (The miss first tries the cached stretch itself, as the inline charge
  // would.)
  snes_refresh_charge_miss(clock, g_snes ? g_snes->beamClock - g_snes->hPos : 0);
}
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
// The cached stretch's limit as it stands: the clock at which the last
// charge found the next pause due (0: none found).
inline uint64_t snes_refresh_next_pause() { return g_snes_refresh.stretch.limit; }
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
// Running past the pauses. A pause only adds 40 clocks to the CPU's clock
// at the first instruction ending at or past it, so a run of instructions
// that nothing looks at may go on past the pauses that fall before the
// next other event E and have them charged after its last instruction
// (counting from the work since the point, the charge finds the same
// pauses owed). Only where the run stops must not move: the first
// instruction whose clock with the pauses reaches E. The k-th pause from
// the point P (the next pause, as the last charge found it) is owed from
// clock L(k) = P + (k - 1) * (line - 40) on, counted without the pauses:
// an instruction ending at clock c in [L(k), L(k + 1)) ends at c + 40k
// once they are charged. The first to reach E is then the first to reach
// max(L(k), E - 40k) for the first k where that lies below L(k + 1):
// E - 40k < L(k + 1) is E - P < k * line, so k is (E - P) / line + 1, and
// every stretch before lies wholly below E. Returns that clock (counted
// without the pauses); P itself where E comes no later than P.
inline uint64_t snes_refresh_run_past(uint64_t event) {
  const uint64_t pause = g_snes_refresh.stretch.limit;
  if (event <= pause) return pause;
  const uint64_t k = (event - pause) / kClocksPerLine + 1;
  const uint64_t at = pause + (k - 1) * (kClocksPerLine - kRefreshClocks);
  const uint64_t pauses = kRefreshClocks * k;
  return std::max(at, event > pauses ? event - pauses : 0);
}

// Charged to the CPU's clock (g_snes_cpu_clock): the CPU cycles it took.
uint32_t snes_refresh_charge();
// The CPU's time up to its clock taken as no work: the point moves there.
void snes_refresh_exempt();
// The charge point and the beam's H there, read and set from outside (a
// snapshot, a new console).
void snes_refresh_state_get(uint64_t* phase, uint64_t* chargedUpTo);
void snes_refresh_state_set(uint64_t phase, uint64_t chargedUpTo);
