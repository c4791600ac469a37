// Runtime protocol of translated routines: result codes, the recompiled-call
// stack, tail-call and interrupt contexts, the ancestor-return resolvers,
// unresolved continuations, the frame watchdog and the DRAM-refresh charge.
#pragma once
#include <cstdint>
#include <cstdio>

#include "runtime/cpu_state.h"
#include "snes/snes.h"

// Result of a translated routine: 0 normal return, 0 < N < kRecompYieldUnwind
// a return N levels further up, kRecompYieldUnwind a yield unwind.
constexpr int kRecompYieldUnwind = 0x40000000;

// Levels the recompiled-call stack records. Deeper native nesting is counted
// (g_recomp_stack_overflow) so pushes and pops stay balanced; while any level
// is dropped, the top index points at one scratch level past the array end.
constexpr int kRecompStackDepth = 256;

extern const char* g_recomp_stack[kRecompStackDepth + 1];
extern int g_recomp_stack_top;
extern uint8_t g_cpu_entry_return_frame[kRecompStackDepth + 1];
extern uint16_t g_cpu_entry_s[kRecompStackDepth + 1];
extern uint8_t g_cpu_entry_s_valid[kRecompStackDepth + 1];
extern uint8_t g_cpu_entry_tailcall[kRecompStackDepth + 1];
extern const char* g_last_recomp_func;
extern uint64_t g_recomp_stack_overflow;        // levels dropped right now
extern uint64_t g_recomp_stack_overflow_total;  // pushes ever dropped

extern uint8_t g_tailcall_context_valid;
extern uint16_t g_tailcall_entry_s;
extern uint8_t g_tailcall_hrv;
extern int g_interrupt_context_depth;

void RecompStackPush(const char* name);
void RecompStackPop();
void RecompStackPopYield();
void RecompStackDump();
void RecompStackBalDumpStderr();
void RecompStackBalDumpJson(FILE* f);
void recomp_dump_frame_array(FILE* f, uint16_t s);
// Debug hook of every prologue: does nothing in this build (inline, so it costs nothing).
inline void cpu_dbg_funcname(const char*) {}
// Number of live levels (without the scratch level).
int recomp_stack_live_depth();

struct TailcallContext {
  uint8_t valid;
  uint16_t entry_s;
  uint8_t hrv;
};
void cpu_tailcall_context_save(TailcallContext* out);
void cpu_tailcall_context_restore(const TailcallContext* in);
void cpu_tailcall_inherit_return_context(uint16_t entry_s, uint8_t kind);
int cpu_take_tailcall_return_context(uint16_t* out_s, uint8_t* out_kind);

void cpu_interrupt_context_enter();
int cpu_interrupt_context_leave();
int cpu_interrupt_context_active();

int cpu_resolve_ancestor_skip(uint16_t s);
int cpu_resolve_post_return_skip(uint16_t s);

// A continuation translated code cannot follow: it is handed to the
// interpreter at the site (balanced dispatch), which runs the ROM's own code
// until the routine's frame returns. SITE is the address of the instruction
// the translation could not follow, with the registers as they are before
// it. Only when the interpreter bails is the rest of the routine abandoned
// (counted, and reported per site).
int cpu_unresolved_abandon_balanced(CpuState* cpu, uint32_t site, uint16_t entry_s, uint8_t hrv);
// The abandon itself: S = entry S + hrv, counted and reported per site.
int cpu_unresolved_abandon_skip(CpuState* cpu, uint32_t site, uint16_t entry_s, uint8_t hrv);
void CpuUnresolvedAbandonDumpJson(FILE* f);
extern int g_unresolved_abandon_count;
extern uint64_t g_unresolved_abandon_total;
extern uint64_t g_unresolved_abandon_overflow;
extern uint64_t g_unresolved_handoff_total;  // continuations handed to the interpreter

// Watchdog. A trip throws WatchdogTrip, which RtlRunFrame catches; every
// runtime object on the way is unwound normally.
struct WatchdogTrip {};
extern bool g_watchdog_enabled;
extern bool g_watchdog_tripped;
extern uint32_t g_watchdog_counter;
extern uint64_t g_watchdog_calls;       // calls in the current frame
extern uint64_t g_frame_start_clock;    // monotonic milliseconds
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
inline uint32_t recomp_beam_h_at(uint64_t m) {
  if (!g_snes) return uint32_t(m % kClocksPerLine);
  const uint64_t at = g_snes->beamClock;
  const uint32_t h = g_snes->hPos % kClocksPerLine;
  // The beam is seldom more than a line from the CPU's clock.
  const uint64_t d = m >= at ? (m - at) % kClocksPerLine : kClocksPerLine - (at - m) % kClocksPerLine;
  const uint32_t x = h + uint32_t(d);
  return x >= kClocksPerLine ? x - kClocksPerLine : x;
}
inline uint32_t recomp_refresh_charge_slow(CpuState* cpu) {
  const uint64_t m = cpu->master_cycles;
  const uint64_t r = g_refresh_charged_upto;
  if (r == 0 || m < r) {
    g_refresh_charged_upto = m;
    s_refresh_phase = recomp_beam_h_at(m);
    return 0;
  }
  const uint64_t work = m - r;
  uint32_t charge = 0;
  if (work <= 5588307) {
    const uint32_t h = recomp_beam_h_at(r);
    const uint64_t first = (kDramRefreshH + kClocksPerLine - h) % kClocksPerLine;
    if (work > first) {
      const uint64_t n = 1 + (work - first - 1) / (kClocksPerLine - kDramRefreshClocks);
      cpu->master_cycles += kDramRefreshClocks * n;
      charge = uint32_t(5 * n);
    }
  }
  g_refresh_charged_upto = cpu->master_cycles;
  s_refresh_phase = recomp_beam_h_at(cpu->master_cycles);
  return charge;
}
// The H found for a charge point: it follows from the point and the beam's
// line start (beamClock - hPos, which steps a line at a time), so it holds
// while both stay. Most charges come a few clocks apart, before the line's
// refresh: they only move it on.
struct RefreshHCache {
  uint64_t at, key;
  uint32_t h;
};
inline RefreshHCache g_refresh_h_cache{~0ull, 0, 0};
inline uint32_t recomp_refresh_charge(CpuState* cpu) {
  const uint64_t m = cpu->master_cycles;
  const uint64_t r = g_refresh_charged_upto;
  const uint64_t key = g_snes ? g_snes->beamClock - g_snes->hPos : 0;
  RefreshHCache& hc = g_refresh_h_cache;
  if (hc.at == r && hc.key == key && m >= r && m - r < kClocksPerLine && r != 0) [[likely]] {
    const uint32_t h = hc.h + uint32_t(m - r);
    if (hc.h > kDramRefreshH ? h < kClocksPerLine : h <= kDramRefreshH) {
      g_refresh_charged_upto = m;
      s_refresh_phase = h;
      hc.at = m;
      hc.h = h;
      return 0;
    }
  }
  const uint32_t charge = recomp_refresh_charge_slow(cpu);
  hc.at = g_refresh_charged_upto;
  hc.key = key;
  hc.h = uint32_t(s_refresh_phase);
  return charge;
}
// Wall-time limit of one frame in milliseconds (5,000; tests may lower it).
extern uint64_t g_watchdog_limit_ms;
uint64_t rtl_monotonic_ms();
void WatchdogFrameStart();
void WatchdogCheck();

// Clears the whole recompiled-call state (stack, overflow, contexts).
void recomp_runtime_reset_frame_state();
