// Runtime protocol of translated routines: result codes, the recompiled-call
// stack, tail-call and interrupt contexts, the ancestor-return resolvers,
// unresolved continuations, the frame watchdog and the DRAM-refresh charge.
#pragma once
#include <cstdint>
#include <cstdio>

#include "runtime/bus/cpu_state.h"
#include "snes/console_time.h"
#include "snes/snes.h"

// Result of a translated routine: 0 normal return, 0 < N < kRecompYieldUnwind
// a return N levels further up, kRecompYieldUnwind a yield unwind.
constexpr int kRecompYieldUnwind = 0x40000000;

// Levels the recompiled-call stack records. Deeper native nesting is counted
// (g_recomp_stack_overflow) so pushes and pops stay balanced; while any level
// is dropped, the top index points at one scratch level past the array end.
constexpr int kRecompStackDepth = 256;

// The levels' records: per level the routine's name, its entry S, its entry
// kind when it is a call's (2 JSR, 3 JSL; else 0), whether the entry S
// stands and whether a tail jump entered it. The arrays sit in one record,
// so that a body's prologue and return reach them all from one address;
// each keeps its own name below.
struct RecompLevels {
  const char* name[kRecompStackDepth + 1];
  uint16_t entry_s[kRecompStackDepth + 1];
  uint8_t return_frame[kRecompStackDepth + 1];
  uint8_t s_valid[kRecompStackDepth + 1];
  uint8_t tailcall[kRecompStackDepth + 1];
};
extern RecompLevels g_recomp_levels;
inline constexpr auto& g_recomp_stack = g_recomp_levels.name;
extern int g_recomp_stack_top;
inline constexpr auto& g_cpu_entry_return_frame = g_recomp_levels.return_frame;
inline constexpr auto& g_cpu_entry_s = g_recomp_levels.entry_s;
inline constexpr auto& g_cpu_entry_s_valid = g_recomp_levels.s_valid;
inline constexpr auto& g_cpu_entry_tailcall = g_recomp_levels.tailcall;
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
// Set once the ancestor trap (a diagnostic chosen by environment) is known
// to be off: until then every search goes through cpu_resolve_ancestor_skip.
extern bool g_ancestor_trap_off;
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
// A jump through a table or pointer whose target translated code does not
// know: reported on standard error the first time a site is met (up to 256
// sites; the interpreter then makes the jump). Returns the site's count.
uint64_t cpu_unresolved_jump_note(uint32_t site, uint16_t entry_s, uint8_t hrv);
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
// The DRAM refresh model is the console's (snes/refresh.h); translated code
// charges it on the CPU state's clock.
inline uint32_t recomp_refresh_charge(CpuState* cpu) { return snes_refresh_charge_at(&cpu->master_cycles); }
// Wall-time limit of one frame in milliseconds (5,000; tests may lower it).
extern uint64_t g_watchdog_limit_ms;
// A bound on the console's master clock in place of the wall-time limit (0:
// none): while set, every WatchdogCheck compares the CPU's master clock with
// it and trips, silently, once the clock has reached it, setting
// g_watchdog_bound_hit. The check of the translated routines bounds both of
// its runs by the same clock this way.
extern uint64_t g_watchdog_master_bound;
extern bool g_watchdog_bound_hit;
uint64_t rtl_monotonic_ms();
void WatchdogFrameStart();
void WatchdogCheck();

// Clears the whole recompiled-call state (stack, overflow, contexts).
void recomp_runtime_reset_frame_state();
