// The APU's time as the CPU side keeps it (see snes/apu_time.h).
#include "snes/apu_time.h"

#include <cstring>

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
