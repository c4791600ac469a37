/*
 * Settles one policy number per process and answers questions about it, beside a count of
 * fallbacks and a list of registered names. The first request for the mode reads the environment,
 * reports the outcome on stderr and stores it; later requests return the stored value whatever
 * default they pass. The registry feeds that report, so a name has to be registered before the
 * first request to be listed. The predicates judge the mode they are given and read no stored
 * state.
 */
#include "runtime/bodies/execution_mode.h"

#include "base/env.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct ModeName {
  const char* name;
  int mode;
};
// Matching ignores case, and the last two names are aliases: "LLE" gives 0 like "off", "hle" gives
// 1 like "on".
constexpr ModeName kModeNames[] = {{"off", 0}, {"on", 1}, {"force", 2}, {"verify", 3},
                                   {"auto", 4}, {"lle", 0}, {"hle", 1}};

struct {
  int mode = 0;
  bool resolved = false;
} s_state;
uint32_t s_fallbacks = 0;
const char* s_optimizations[32];
uint32_t s_optimization_count = 0;

const char* optimized_word(int mode) { return mode == 0 ? "blocked" : "allowed"; }
const char* publishes_word(int mode) { return (mode == 0 || mode == 3) ? "floor" : "optimized"; }

}  // namespace

const char* halvex_execution_mode_name(int mode) {
  switch (mode) {
    case 1: return "on";
    case 2: return "force";
    case 3: return "verify";
    case 4: return "auto";
    default: return "off";
  }
}

int halvex_execution_mode(int build_default) {
  if (s_state.resolved) return s_state.mode;
  int mode = build_default;
  const char* source = "build default";
  const char* v = halvex_env_now("HALVEX_EXECUTION_MODE");
  if (v && v[0]) {
    bool found = false;
    for (const ModeName& m : kModeNames)
      if (strcasecmp(v, m.name) == 0) {
        mode = m.mode;
        found = true;
        break;
      }
    if (found)
      source = "HALVEX_EXECUTION_MODE";
    else
      fprintf(stderr, "[execution_mode] ignoring HALVEX_EXECUTION_MODE='%s' (expected off|on|force|verify|auto)\n", v);
  }
  // Read after the mode variable so that it wins: with HALVEX_EXECUTION_MODE=force and
  // HALVEX_FORCE_FLOOR=1 the mode is 0. Any first character but '0' counts, so "no" forces the
  // floor too.
  const char* ff = halvex_env_now("HALVEX_FORCE_FLOOR");
  if (ff && ff[0] && ff[0] != '0') {
    mode = 0;
    source = "HALVEX_FORCE_FLOOR";
  }
  fprintf(stderr, "[execution_mode] policy=%s (default %s, from %s) \xE2\x80\x94 optimized=%s publishes=%s registered=%u\n",
          halvex_execution_mode_name(mode), halvex_execution_mode_name(build_default), source, optimized_word(mode),
          publishes_word(mode), s_optimization_count);
  if (s_optimization_count == 0) {
    fprintf(stderr,
            "[execution_mode] no optimized replacements are registered in this build \xE2\x80\x94 every policy runs the "
            "faithful floor.\n");
  } else {
    uint32_t n = s_optimization_count < 32 ? s_optimization_count : 32;
    for (uint32_t i = 0; i < n; i++) fprintf(stderr, "[execution_mode]   optimization[%u]=%s\n", i, s_optimizations[i]);
  }
  s_state.mode = mode;
  s_state.resolved = true;
  return mode;
}

int halvex_execution_optimized_allowed(int mode) { return mode != 0; }
int halvex_execution_publishes_floor(int mode) { return mode == 0 || mode == 3; }
int halvex_execution_fallback_is_failure(int mode) { return mode == 2; }

uint32_t halvex_execution_note_fallback(const char* name) {
  uint32_t total = ++s_fallbacks;
  // Totals 1 to 8 are printed, then 256, 512 and so on, which keeps a frequent fallback from
  // flooding stderr.
  if (total <= 8 || total % 256 == 0)
    fprintf(stderr, "[execution_mode] FALLBACK to floor: %s (total %u)\n", name ? name : "(unnamed)", total);
  return total;
}

uint32_t halvex_execution_fallback_count() { return s_fallbacks; }

void halvex_execution_register_optimization(const char* name) {
  if (!name || !name[0]) return;
  // The pointer is kept, not a copy, so the string must outlive the registry. A 33rd name is
  // counted but not stored, which is why the report clamps its loop to 32.
  if (s_optimization_count < 32) s_optimizations[s_optimization_count] = name;
  s_optimization_count++;
  fprintf(stderr, "[execution_mode] registered optimization: %s\n", name);
}

uint32_t halvex_execution_optimization_count() { return s_optimization_count; }

void halvex_execution_reset_for_tests() {
  s_state.mode = 0;
  s_state.resolved = false;
  s_fallbacks = 0;
  s_optimization_count = 0;
}
