/*
 * Keeps a shadow call stack for recompiled routines and uses it to work out how many native levels
 * a return must unwind when the emulated stack pointer no longer matches the innermost routine.
 * Push and pop must pair up, and levels past the fixed depth are counted rather than stored so the
 * pairing survives deep nesting. Tail-call context passes from one routine to the next through
 * globals guarded by a valid flag. Jumps that cannot be resolved are tallied per site and either
 * handed to the interpreter or abandoned. A per-frame watchdog resets this state at frame start
 * and throws WatchdogTrip when its limit is reached.
 */
#include "runtime/bodies/protocol.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "runtime/bus/frame_counter.h"
#include "base/env.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bus/write_log.h"

RecompLevels g_recomp_levels;
// Number of live levels, so the innermost is at top - 1. The value kRecompStackDepth + 1 means
// levels have been dropped and top - 1 is the scratch level; recomp_stack_live_depth() clamps it
// for readers of recorded levels.
int g_recomp_stack_top = 0;
// Dropped levels still waiting for their pop. The total below only grows, and a frame reset leaves
// it alone.
uint64_t g_recomp_stack_overflow = 0;
uint64_t g_recomp_stack_overflow_total = 0;
bool g_ancestor_trap_off = false;

// Guards the two fields after it: they hold a pending context only while this is 1, so clearing
// this flag alone discards it.
uint8_t g_tailcall_context_valid = 0;
uint16_t g_tailcall_entry_s = 0;
uint8_t g_tailcall_hrv = 0;
int g_interrupt_context_depth = 0;

// Rows in use in s_abandon_sites. Hits at new sites once the table is full go to the overflow
// count, though the total still includes them.
int g_unresolved_abandon_count = 0;
uint64_t g_unresolved_abandon_total = 0;
uint64_t g_unresolved_abandon_overflow = 0;
uint64_t g_unresolved_handoff_total = 0;

bool g_watchdog_enabled = false;
bool g_watchdog_tripped = false;
uint32_t g_watchdog_counter = 0;
uint64_t g_watchdog_calls = 0;
uint64_t g_frame_start_clock = 0;
uint64_t g_watchdog_limit_ms = 5000;
// Zero selects the wall-clock limit; any other value is compared with master_cycles instead.
uint64_t g_watchdog_master_bound = 0;
bool g_watchdog_bound_hit = false;

namespace {

struct AbandonSite {
  uint32_t site;
  uint64_t hits;
  int32_t first_frame;
  int32_t last_frame;
  uint8_t last_hrv;
};
AbandonSite s_abandon_sites[256];

// Thins out repeated log lines: reporting at counts 1, 2, 4, 8 and so on keeps a hot site from
// flooding stderr. Zero needs its own test because 0 & (0 - 1) is also 0.
bool is_power_of_two(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

int recomp_stack_live_depth() {
  return g_recomp_stack_top > kRecompStackDepth ? kRecompStackDepth : g_recomp_stack_top;
}

void RecompStackPush(const char* name) {
  if (g_recomp_stack_top >= kRecompStackDepth) {
    if (halvex_env_str("HALVEX_STACK_CAP_ABORT")) {
      fprintf(stderr, "\n[recomp-stack-cap] next=%s depth=%d\n", name ? name : "(null)",
              g_recomp_stack_top);
      RecompStackDump();
      fflush(stderr);
      abort();
    }
    // The level is dropped but counted, so the matching pop stays in step.
    // Writes the routine makes to its own level land in the scratch level.
    g_recomp_stack_overflow++;
    g_recomp_stack_overflow_total++;
    if (is_power_of_two(g_recomp_stack_overflow_total))
      fprintf(stderr,
              "[recomp-stack-cap] native nesting deeper than %d levels at %s (dropped %llu "
              "push(es) so far)\n",
              kRecompStackDepth, name ? name : "(null)",
              (unsigned long long)g_recomp_stack_overflow_total);
    // Stays at this value however many levels are dropped, so code indexing top - 1 hits the
    // scratch level and the skip resolvers, which reject depths above kRecompStackDepth, return
    // -1.
    g_recomp_stack_top = kRecompStackDepth + 1;
    g_recomp_stack[kRecompStackDepth] = name;
    g_cpu_entry_s[kRecompStackDepth] = g_cpu.s;
    // The scratch level is shared by all dropped levels, so its entry_s is never offered as a
    // match.
    g_cpu_entry_s_valid[kRecompStackDepth] = 0;
    g_cpu_entry_tailcall[kRecompStackDepth] = 0;
    g_last_recomp_func = name;
    // The write log sees the dropped level at its true nesting depth.
    if (g_wlog_configured != 0) [[unlikely]]
      wlog_on_stack_push(name, int(kRecompStackDepth + g_recomp_stack_overflow));
    return;
  }
  int lvl = g_recomp_stack_top++;
  g_recomp_stack[lvl] = name;
  uint8_t k = g_cpu.entry_kind;
  // Only 2 and 3 are kept as return frame sizes, in bytes of stack. Any other entry kind becomes
  // 0, so cpu_resolve_post_return_skip then compares against the bare entry_s.
  g_cpu_entry_return_frame[lvl] = (k == 2 || k == 3) ? k : 0;
  g_cpu_entry_s[lvl] = g_cpu.s;
  g_cpu_entry_s_valid[lvl] = 1;
  g_cpu_entry_tailcall[lvl] = 0;
  g_last_recomp_func = name;
  // One branch once the write log knows it is off (-1 until first asked).
  if (g_wlog_configured != 0) [[unlikely]] wlog_on_stack_push(name, lvl + 1);
}

void RecompStackPop() {
  // The depth being left; only an open scope cares.
  if (g_wlog_scope_open) [[unlikely]]
    wlog_on_stack_pop(g_recomp_stack_overflow > 0 ? int(kRecompStackDepth + g_recomp_stack_overflow)
                                                   : g_recomp_stack_top);
  // Dropped levels unwind first and leave the recorded ones untouched. After three dropped pushes,
  // the first two pops only lower the count; the third brings it to 0 and puts top back to
  // kRecompStackDepth, with the deepest recorded level innermost again.
  if (g_recomp_stack_overflow > 0) {
    if (--g_recomp_stack_overflow == 0) g_recomp_stack_top = kRecompStackDepth;
    g_last_recomp_func = g_recomp_stack[recomp_stack_live_depth() - 1];
    return;
  }
  // A pop on an empty stack is absorbed, so the depth never goes negative.
  if (g_recomp_stack_top <= 0) {
    g_recomp_stack_top = 0;
    g_last_recomp_func = "(none)";
    return;
  }
  g_recomp_stack_top--;
  g_last_recomp_func = g_recomp_stack_top > 0 ? g_recomp_stack[g_recomp_stack_top - 1] : "(none)";
  if (!g_last_recomp_func) g_last_recomp_func = "(none)";
}

void RecompStackPopYield() { RecompStackPop(); }

void RecompStackDump() {
  int d = recomp_stack_live_depth();
  fprintf(stderr, "Recomp call stack (%d deep):\n", d);
  for (int i = 0; i < d && i < kRecompStackDepth; i++) {
    const char* n = g_recomp_stack[d - 1 - i];
    fprintf(stderr, "  [%d] %s\n", i, n ? n : "?");
  }
  if (g_recomp_stack_overflow)
    fprintf(stderr, "  (+%llu levels beyond the recorded depth)\n",
            (unsigned long long)g_recomp_stack_overflow);
}

void RecompStackBalDumpStderr() { fputs("=== stack-balance auditor: disabled ===\n", stderr); }

void RecompStackBalDumpJson(FILE* f) {
  if (!f) return;
  // The trailing comma means the caller must write another member after these.
  fputs("  \"stack_balance\": [],\n", f);
  fputs("  \"stack_balance_disabled\": true,\n", f);
}

// Prints the recorded levels innermost first and marks those whose entry_s equals s. Passing 0 for
// s turns the marking off.
void recomp_dump_frame_array(FILE* f, uint16_t s) {
  if (!f) return;
  int d = recomp_stack_live_depth();
  for (int i = d - 1; i >= 0; i--) {
    const char* n = g_recomp_stack[i];
    fprintf(f, "    [%2d] entry_s=$%04X hrv=%u %s%s%s%s\n", i, g_cpu_entry_s[i],
            g_cpu_entry_return_frame[i], n ? n : "?", g_cpu_entry_tailcall[i] ? " (tail)" : "",
            i == d - 1 ? "   <- innermost" : "",
            (s != 0 && s == g_cpu_entry_s[i]) ? "   <== MATCH" : "");
  }
  fflush(f);
}

void cpu_tailcall_context_save(TailcallContext* out) {
  if (!out) return;
  out->valid = g_tailcall_context_valid;
  out->entry_s = g_tailcall_entry_s;
  out->hrv = g_tailcall_hrv;
}

void cpu_tailcall_context_restore(const TailcallContext* in) {
  if (!in) return;
  g_tailcall_context_valid = in->valid;
  g_tailcall_entry_s = in->entry_s;
  g_tailcall_hrv = in->hrv;
}

// Leaves a context for the next cpu_take_tailcall_return_context call. There is one slot, so a
// second call before it is taken overwrites the first; save and restore exist to preserve it
// across nested work.
void cpu_tailcall_inherit_return_context(uint16_t entry_s, uint8_t kind) {
  g_tailcall_entry_s = entry_s;
  g_tailcall_hrv = kind;
  g_tailcall_context_valid = 1;
}

// Takes the pending context at most once, since a successful take clears the valid flag. With
// out_s the caller receives the inherited entry_s, and its level is marked as a tail call so skip
// counts can leave it out. Returns 0 when nothing is pending.
int cpu_take_tailcall_return_context(uint16_t* out_s, uint8_t* out_kind) {
  int top = g_recomp_stack_top;
  if (out_s) {
    if (!g_tailcall_context_valid) return 0;
    *out_s = g_tailcall_entry_s;
    if (out_kind) *out_kind = g_tailcall_hrv;
    g_tailcall_context_valid = 0;
    if (top > 0) g_cpu_entry_tailcall[top - 1] = 1;
    return 1;
  }
  // Without out_s the inherited stack value can't be passed on, so the current level stops being a
  // match candidate for the resolvers. This happens even if no context is pending.
  if (top > 0) g_cpu_entry_s_valid[top - 1] = 0;
  if (!g_tailcall_context_valid) return 0;
  if (out_kind) *out_kind = g_tailcall_hrv;
  g_tailcall_context_valid = 0;
  return 1;
}

void cpu_interrupt_context_enter() { g_interrupt_context_depth++; }
// Returns the depth that remains, so 0 means the outermost interrupt context has ended. An
// unmatched leave stays at 0.
int cpu_interrupt_context_leave() {
  if (g_interrupt_context_depth > 0) g_interrupt_context_depth--;
  return g_interrupt_context_depth;
}
int cpu_interrupt_context_active() { return g_interrupt_context_depth != 0; }

namespace {

// Levels i+2 .. D-1 that are not tail-call levels, plus one.
int skip_from_level(int i, int d) {
  int n = 1;
  for (int j = i + 2; j <= d - 1; j++)
    if (!g_cpu_entry_tailcall[j]) n++;
  return n;
}

struct TrapAncestor {
  bool loaded = false;
  int count = 0;
  char frags[16][64];
  bool all_frames = true;
  int from = 0, to = 0;
};
TrapAncestor s_trap;

// Reads the settings once, on first use, so later changes to the environment have no effect. The
// list is comma separated, holds at most 16 fragments and cuts each to 63 characters to leave room
// for the terminator.
void load_trap_ancestor() {
  if (s_trap.loaded) return;
  s_trap.loaded = true;
  const char* v = halvex_env_str("HALVEX_TRAP_ANCESTOR");
  if (v && *v) {
    const char* p = v;
    while (*p && s_trap.count < 16) {
      const char* e = strchr(p, ',');
      size_t len = e ? size_t(e - p) : strlen(p);
      if (len > 63) len = 63;
      // Empty entries, as in "a,,b", are dropped because strstr finds an empty fragment in every
      // name.
      if (len > 0) {
        memcpy(s_trap.frags[s_trap.count], p, len);
        s_trap.frags[s_trap.count][len] = 0;
        s_trap.count++;
      }
      if (!e) break;
      p = e + 1;
    }
  }
  g_ancestor_trap_off = s_trap.count == 0;
  const char* fr = halvex_env_str("HALVEX_TRAP_ANCESTOR_FRAMES");
  int a, b;
  // The range is inclusive at both ends: "100-200" covers frames 100 and 200. Text that doesn't
  // parse leaves all frames enabled.
  if (fr && sscanf(fr, "%d-%d", &a, &b) == 2) {
    s_trap.all_frames = false;
    s_trap.from = a;
    s_trap.to = b;
  }
}

bool trap_ancestor_matches() {
  load_trap_ancestor();
  if (s_trap.count == 0) return false;
  if (!s_trap.all_frames &&
      ((int)snes_frame_counter < s_trap.from || (int)snes_frame_counter > s_trap.to))
    return false;
  int d = recomp_stack_live_depth();
  for (int i = 0; i < d; i++) {
    const char* n = g_recomp_stack[i];
    if (!n) continue;
    for (int k = 0; k < s_trap.count; k++)
      if (strstr(n, s_trap.frags[k])) return true;
  }
  return false;
}

}  // namespace

// Finds the innermost caller that was entered with stack pointer s and returns the levels to skip,
// or -1 if none matches. The search starts at d - 2 because d - 1 is the returning routine itself.
// The trap output below is diagnostic and doesn't change the result.
int cpu_resolve_ancestor_skip(uint16_t s) {
  int d = g_recomp_stack_top;
  int result = -1;
  if (d >= 2 && d <= kRecompStackDepth) {
    for (int i = d - 2; i >= 0; i--) {
      if (g_cpu_entry_s_valid[i] && g_cpu_entry_s[i] == s) {
        result = skip_from_level(i, d);
        break;
      }
    }
  }
  if (trap_ancestor_matches()) {
    fprintf(stderr, "[trap-anc] f%d ret_s=$%04X top=%d -> skip=%d\n", (int)snes_frame_counter, s,
            d, result);
    recomp_dump_frame_array(stderr, s);
  }
  return result;
}

int cpu_resolve_post_return_skip(uint16_t s) {
  int d = g_recomp_stack_top;
  if (d < 2 || d > kRecompStackDepth) return -1;
  for (int i = d - 2; i >= 0; i--) {
    // Here s is the pointer after the return address has been pulled, so the frame size is added
    // first: entry_s $01F0 with a frame of 2 matches $01F2. The cast keeps the sum within 16 bits,
    // as the register would wrap.
    if (g_cpu_entry_s_valid[i] && uint16_t(g_cpu_entry_s[i] + g_cpu_entry_return_frame[i]) == s)
      return skip_from_level(i, d);
  }
  return -1;
}

int cpu_unresolved_abandon_balanced(CpuState* cpu, uint32_t site, uint16_t entry_s, uint8_t hrv) {
  g_unresolved_handoff_total++;
  return interp_tier_dispatch_balanced(cpu, site & 0xFFFFFF, site & 0xFFFFFF, entry_s, hrv);
}

// Returns the running hit count for the site, logging only the first hit. A new site that finds
// the 256 rows full gets 0, while sites already listed keep counting.
uint64_t cpu_unresolved_jump_note(uint32_t site, uint16_t entry_s, uint8_t hrv) {
  struct Row {
    uint32_t site;
    uint64_t hits;
  };
  static Row rows[256];
  static int used = 0;
  site &= 0xFFFFFF;
  for (int i = 0; i < used; i++)
    if (rows[i].site == site) return ++rows[i].hits;
  if (used == 256) return 0;
  rows[used] = {site, 1};
  used++;
  fprintf(stderr,
          "[unresolved-jump] first hit site=$%06X frame=%d entry_s=$%04X hrv=%u (the interpreter makes the "
          "jump)\n",
          site, (int)snes_frame_counter, entry_s, hrv);
  return 1;
}

// Gives up on the jump without running its target: records the site, then moves the stack pointer
// as if the routine had returned. The result is always 0.
int cpu_unresolved_abandon_skip(CpuState* cpu, uint32_t site, uint16_t entry_s, uint8_t hrv) {
  static bool legacy_reported = false;
  if (hrv == 1) {
    if (!legacy_reported) {
      legacy_reported = true;
      fprintf(stderr,
              "[abandon_balanced] LEGACY hrv==1 seen at $%06X (S=$%04X entry_s=$%04X) — a "
              "host_return_valid setter still writes boolean 1; frame size unknown, restoring "
              "entry baseline only\n",
              site, cpu->s, entry_s);
    }
    // A value of 1 is a flag, not a frame size, so adding it would leave the stack pointer one
    // byte off.
    hrv = 0;
  }
  g_unresolved_abandon_total++;
  AbandonSite* row = nullptr;
  for (int i = 0; i < g_unresolved_abandon_count; i++)
    if (s_abandon_sites[i].site == site) {
      row = &s_abandon_sites[i];
      break;
    }
  if (!row) {
    if (g_unresolved_abandon_count < 256) {
      row = &s_abandon_sites[g_unresolved_abandon_count++];
      row->site = site;
      row->hits = 0;
      row->first_frame = (int32_t)snes_frame_counter;
      fprintf(stderr,
              "[unresolved-abandon] first hit site=$%06X frame=%d entry_s=$%04X hrv=%u (handler "
              "side effects SKIPPED — authorize this dispatch)\n",
              site, (int)snes_frame_counter, entry_s, hrv);
    } else {
      g_unresolved_abandon_overflow++;
    }
  }
  if (row) {
    row->hits++;
    row->last_hrv = hrv;
    row->last_frame = (int32_t)snes_frame_counter;
    if (row->hits > 1 && is_power_of_two(row->hits))
      fprintf(stderr, "[unresolved-abandon] site=$%06X abandoned %llu times\n", site,
              (unsigned long long)row->hits);
  }
  // Drops whatever the routine left on the stack along with its return frame: entry_s $01F0 and
  // hrv 3 give $01F3.
  cpu->s = uint16_t(entry_s + hrv);
  return 0;
}

void CpuUnresolvedAbandonDumpJson(FILE* f) {
  if (!f) return;
  fprintf(f,
          "  \"unresolved_abandons\": {\n    \"total_hits\": %llu,\n    \"distinct_sites\": %d,\n"
          "    \"overflowed_hits\": %llu,\n    \"sites\": [",
          (unsigned long long)g_unresolved_abandon_total, g_unresolved_abandon_count,
          (unsigned long long)g_unresolved_abandon_overflow);
  for (int i = 0; i < g_unresolved_abandon_count; i++) {
    const AbandonSite& r = s_abandon_sites[i];
    fprintf(f,
            "%s\n      {\"site\": \"0x%06X\", \"hits\": %llu, \"first_frame\": %d, "
            "\"last_frame\": %d, \"last_hrv\": %u}",
            i == 0 ? "" : ",", r.site, (unsigned long long)r.hits, r.first_frame, r.last_frame,
            r.last_hrv);
  }
  fputs("\n    ]\n  },\n", f);
}

uint64_t rtl_monotonic_ms() {
  using namespace std::chrono;
  return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Clears live state only. The running totals and the abandon table carry over between frames, and
// the tail-call values can stay because their valid flag is cleared.
void recomp_runtime_reset_frame_state() {
  g_recomp_stack_top = 0;
  g_recomp_stack_overflow = 0;
  g_last_recomp_func = "(none)";
  g_tailcall_context_valid = 0;
  g_interrupt_context_depth = 0;
}

void WatchdogFrameStart() {
  // Starts the time budget for the frame; WatchdogCheck measures elapsed time from here, and a
  // check that has tripped stays disabled until this runs again.
  g_frame_start_clock = rtl_monotonic_ms();
  g_watchdog_enabled = true;
  g_watchdog_tripped = false;
  g_watchdog_counter = 0;
  g_watchdog_calls = 0;
  g_watchdog_bound_hit = false;
  recomp_runtime_reset_frame_state();
}

void WatchdogCheck() {
  CpuState* cpu = &g_cpu;
  // Runs before the early return, so the charge is refreshed even in frame 0 or with the watchdog
  // off.
  recomp_refresh_charge(cpu);
  if (snes_frame_counter == 0 || !g_watchdog_enabled) return;
  g_watchdog_calls++;
  if (g_watchdog_master_bound) {
    // A run bounded by the console's clock (the check of the translated
    // routines): looked at on every call, for the count stays at the last
    // one before the time check; never the wall clock.
    g_watchdog_counter = 9999;
    if (cpu->master_cycles < g_watchdog_master_bound) return;
    // Tells the caller that the throw came from the cycle bound; g_watchdog_tripped is left for
    // the wall-clock case.
    g_watchdog_bound_hit = true;
    g_watchdog_enabled = false;
    throw WatchdogTrip{};
  }
  // The clock is read only once in 10000 calls to keep this check cheap, so a trip can come
  // somewhat later than the limit.
  if (++g_watchdog_counter < 10000) return;
  g_watchdog_counter = 0;
  uint64_t elapsed = rtl_monotonic_ms() - g_frame_start_clock;
  if (elapsed <= g_watchdog_limit_ms) return;
  int mode = cpu->ram ? cpu->ram[0x0118] : 0;
  fprintf(stderr,
          "\n=== WATCHDOG: Frame %d exceeded %.1fs ===\nGame mode: %d | WatchdogCheck calls: "
          "%llu\nCall stack (most recent first):\n",
          (int)snes_frame_counter, elapsed / 1000.0, mode, (unsigned long long)g_watchdog_calls);
  int d = recomp_stack_live_depth();
  if (d == 0) {
    fprintf(stderr, "  (empty — last was %s)\n", g_last_recomp_func ? g_last_recomp_func : "?");
  } else {
    for (int i = 0; i < d; i++) {
      const char* n = g_recomp_stack[d - 1 - i];
      fprintf(stderr, "  [%d] %s\n", i, n ? n : "?");
    }
  }
  fputc('\n', stderr);
  RecompStackBalDumpStderr();
  fflush(stderr);
  g_watchdog_tripped = true;
  // Disabled before the throw so that checks made afterwards return early instead of throwing
  // again.
  g_watchdog_enabled = false;
  throw WatchdogTrip{};
}
