// DRAM refresh as the CPU sees it: once a line the work RAM is refreshed and
// the CPU stops for kRefreshClocks. The model charges that pause to a CPU
// clock lazily, a whole line at a time, carrying the remainder.
#pragma once
#include <cstdint>

#include "snes/timing.h"

extern uint64_t g_refresh_charged_upto;  // the clock charged up to (0: none yet)
extern uint64_t s_refresh_phase;         // clocks since the last whole line

// A gap of this many clocks or more (4,097 lines) restarts the phase.
constexpr uint64_t kRefreshRestartGap = 4097ull * kClocksPerLine;

// Charges the refresh pauses owed since the last charge point to *clock:
// kRefreshClocks for every whole line it ran (none yet, or a clock behind
// the point, only sets the point; a gap of kRefreshRestartGap or more
// restarts the phase). Returns the CPU cycles charged (kRefreshCpuCycles a
// refresh).
inline uint32_t snes_refresh_charge_clock(uint64_t* clock) {
  const uint64_t m = *clock;
  const uint64_t r = g_refresh_charged_upto;
  if (r == 0 || m < r) {
    g_refresh_charged_upto = m;
    return 0;
  }
  uint32_t charge = 0;
  const uint64_t phase = s_refresh_phase + (m - r);
  if (phase >= kRefreshRestartGap) {
    s_refresh_phase = 0;
  } else if (phase < kClocksPerLine) {
    s_refresh_phase = phase;
  } else {
    const uint64_t lines = phase / kClocksPerLine;
    *clock += kRefreshClocks * lines;
    s_refresh_phase = phase % kClocksPerLine;
    charge = uint32_t(kRefreshCpuCycles * lines);
  }
  g_refresh_charged_upto = *clock;
  return charge;
}
