/*
 * Keeps a growing table with one row per combination of site, target, entry M/X state and site
 * kind, and writes it out in two forms. tier2_discover looks in a small index cache, then searches
 * the table, and adds a row when the key is new; that first sighting may also append a journal
 * line. The manifest writers print the whole table later. Both output paths are fixed on first use
 * from the title passed then, and the journal opens with the first row it takes. The state is
 * plain globals with no locking, so calls belong on one thread.
 */
#include "runtime/bodies/fallback_capture.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/env.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bus/game_record.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/bridge/interp_bridge.h"

// Growth can move this table, so other code should hold row numbers rather than pointers across a
// tier2_discover call.
Tier2Discovery* g_tier2_cov = nullptr;
int g_tier2_cov_count = 0;
int g_tier2_cov_capacity = 0;
uint64_t g_tier2_cov_overflow = 0;
uint64_t g_tier2_journal_failures = 0;

namespace {

// Holds row number plus one, so that zero means an empty slot.
uint32_t s_cache[1024];
bool s_paths_ready = false;
char s_capture_id[128];
char s_manifest_path[512];
char s_journal_path[512];
FILE* s_journal = nullptr;
bool s_default_enabled = false;
int s_off = -1;  // journal off: -1 not yet decided
int s_verbose = 0;
bool s_verbose_checked = false;
bool s_announced = false;
bool s_close_registered = false;

// Looks at the first character only: "no" counts as set here, whereas judge reads it as off.
bool env_nonzero(const char* name) {
  const char* v = halvex_env_now(name);
  return v && v[0] && v[0] != '0';
}

bool verbose() {
  if (!s_verbose_checked) {
    s_verbose_checked = true;
    s_verbose = env_nonzero("HALVEX_TIER2_VERBOSE");
  }
  return s_verbose;
}

// "on" unless the first character reads as a no.
// Off for a value beginning with 0, f, n or o ("off"), except "on".
bool judge(const char* v) {
  // Tested first because 'o' is among the noes below. The value must not be empty: strchr would
  // match the terminator and the answer would be off.
  if ((v[0] == 'o' || v[0] == 'O') && (v[1] == 'n' || v[1] == 'N')) return true;
  return !strchr("0fFnNoO", v[0]);
}

// Banks $80-$BF are folded onto $00-$3F, so that both mirrors of an address share a row: 0x808123
// becomes 0x008123, while 0xC08000 stays.
uint32_t fold(uint32_t a) { return ((a & 0x800000) && a < 0xC00000) ? (a & ~0x800000u) : a; }

void sanitize_title(char* out, size_t cap, const char* title, const char* fallback) {
  const char* t = (title && title[0]) ? title : fallback;
  size_t n = 0;
  for (; t[n] && n + 1 < cap; n++) {
    unsigned char c = static_cast<unsigned char>(t[n]);
    out[n] = (c == '"' || c == '\\' || c < 0x20) ? '_' : char(c);
  }
  out[n] = 0;
}

void compute_paths(const char* title) {
  if (s_paths_ready) return;
  // Set before the work, so the first title decides the paths until a reset; later titles are
  // ignored.
  s_paths_ready = true;
  char slug[64];
  const char* t = (title && title[0]) ? title : "unknown";
  size_t n = 0;
  for (; t[n] && n < 63; n++) {
    unsigned char c = static_cast<unsigned char>(tolower(static_cast<unsigned char>(t[n])));
    slug[n] = ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) ? char(c) : '_';
  }
  slug[n] = 0;
  char stamp[32] = "";
  time_t now = time(nullptr);
  struct tm tmv;
  if (gmtime_r(&now, &tmv))
    strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tmv);
  else
    snprintf(stamp, sizeof stamp, "00000000T000000Z");
  if (!stamp[0]) snprintf(stamp, sizeof stamp, "%ld", long(now));
  // The process id keeps apart two runs started in the same second with the same title.
  snprintf(s_capture_id, sizeof s_capture_id, "%s_%s_p%ld", slug, stamp, long(getpid()));
  const char* m = halvex_env_now("HALVEX_TIER2_MANIFEST");
  if (m && m[0])
    snprintf(s_manifest_path, sizeof s_manifest_path, "%s", m);
  else
    snprintf(s_manifest_path, sizeof s_manifest_path, "tier2_%s.json", s_capture_id);
  const char* j = halvex_env_now("HALVEX_TIER2_JOURNAL");
  if (j && j[0]) {
    snprintf(s_journal_path, sizeof s_journal_path, "%s", j);
    return;
  }
  size_t len = strlen(s_manifest_path);
  // For "run.json" len is 8 and stem 3, giving "run.jsonl"; any other ending is kept and the
  // suffix added. The length test keeps the comparison from starting before the buffer.
  size_t stem = (len > 4 && strcmp(s_manifest_path + len - 5, ".json") == 0) ? len - 5 : len;
  if (stem + 6 > 511) {
    fprintf(stderr, "[tier2] manifest path is too long for journal suffix\n");
    s_journal_path[0] = 0;
    return;
  }
  memcpy(s_journal_path, s_manifest_path, stem);
  memcpy(s_journal_path + stem, ".jsonl", 7);
}

bool journal_on() {
  // The journal variable is both the switch and the file's path, and the decision is kept until a
  // reset.
  if (s_off == -1) s_off = env_nonzero("HALVEX_TIER2_JOURNAL") ? 0 : 1;
  return s_off == 0;
}

int print_row(FILE* f, const Tier2Discovery& r, int indent) {
  return fprintf(f,
                 "%*s{\"site_pc24\": \"0x%06X\", \"target_pc24\": \"0x%06X\", \"entry_mx\": \"%s\", \"site_kind\": "
                 "\"%s\", \"clean_hits\": %llu, \"bail_hits\": %llu, \"first_frame\": %d, \"last_frame\": %d}",
                 indent, "", r.site_pc24, r.target_pc24, tier2_mx_name(r.entry_mx), tier2_kind_name(r.site_kind),
                 (unsigned long long)r.clean_hits, (unsigned long long)r.bail_hits, r.first_frame, r.last_frame);
}

}  // namespace

const char* tier2_kind_name(int kind) {
  switch (kind) {
    case 1: return "indirect_goto";
    case 2: return "bank_miss";
    case 3: return "call_gap";
    case 4: return "goto_gap";
    default: return "indirect_dispatch";
  }
}

const char* tier2_mx_name(int mx) {
  static const char* const kNames[4] = {"M0X0", "M0X1", "M1X0", "M1X1"};
  return kNames[mx & 3];
}

int tier2_capture_enabled() {
  const char* v = halvex_env_now("HALVEX_TIER2_CAPTURE");
  // The first non-empty variable decides, so HALVEX_TIER2_CAPTURE=0 turns capture off even with
  // HALVEX_TIER2=1. With neither set, the default given by the program counts, and failing that a
  // journal request alone is enough.
  if (v && v[0]) return judge(v);
  v = halvex_env_now("HALVEX_TIER2");
  if (v && v[0]) return judge(v);
  if (s_default_enabled) return 1;
  return env_nonzero("HALVEX_TIER2_JOURNAL");
}

void tier2_capture_set_default_enabled(int on) { s_default_enabled = on != 0; }

const char* tier2_capture_journal_path(const char* title) {
  compute_paths(title);
  return s_journal_path;
}

const char* tier2_capture_manifest_path(const char* title) {
  compute_paths(title);
  return s_manifest_path;
}

void tier2_capture_close() {
  if (!s_journal) return;
  if (fclose(s_journal) != 0) fprintf(stderr, "[tier2] failed to close dispatch-miss journal: %s\n", s_journal_path);
  // Cleared so that the exit handler does not close the file twice, and a later row reopens it in
  // append mode.
  s_journal = nullptr;
}

int tier2_capture_append_discovery(const char* title, uint32_t site, uint32_t target, const char* mx_name,
                                   const char* kind_name, int outcome, int frame) {
  // Being switched off counts as success, since tier2_discover_slow counts a 0 as a journal
  // failure.
  if (!tier2_capture_enabled() || !journal_on()) return 1;
  compute_paths(title);
  if (!s_journal) {
    s_journal = s_journal_path[0] ? fopen(s_journal_path, "a") : nullptr;
    if (!s_journal) {
      fprintf(stderr, "[tier2] cannot append dispatch-miss journal: %s\n", s_journal_path);
      return 0;
    }
    if (!s_close_registered) {
      s_close_registered = true;
      atexit(tier2_capture_close);
    }
    if (!s_announced && verbose()) {
      s_announced = true;
      fprintf(stderr, "[tier2] append-only dispatch-miss journal: %s\n", s_journal_path);
    }
  }
  char t[128];
  sanitize_title(t, sizeof t, title, "unknown");
  // A pending outcome (-1) writes zero for both hit counts and true for outcome_pending; 1 and 0
  // set one count each.
  int w = fprintf(s_journal,
                  "{\"schema\":\"halvex tier2 discovery v1\",\"capture_id\":\"%s\",\"rom_title\":\"%s\",\"site_pc24\":"
                  "\"0x%06X\",\"target_pc24\":\"0x%06X\",\"entry_mx\":\"%s\",\"site_kind\":\"%s\",\"clean_hits\":%d,"
                  "\"bail_hits\":%d,\"outcome_pending\":%s,\"first_frame\":%d,\"last_frame\":%d}\n",
                  s_capture_id, t, site & 0xFFFFFF, target & 0xFFFFFF, mx_name, kind_name, outcome == 1 ? 1 : 0,
                  outcome == 0 ? 1 : 0, outcome == -1 ? "true" : "false", frame, frame);
  // Flushed for each row so that lines already written survive a crash of the process. A failure
  // clears the stream's error flag so that later rows can still be tried.
  if (w < 0 || fflush(s_journal) != 0) {
    fprintf(stderr, "[tier2] failed appending dispatch-miss journal: %s\n", s_journal_path);
    clearerr(s_journal);
    return 0;
  }
  return 1;
}

namespace {
inline uint32_t tier2_slot(uint32_t site, uint32_t target, uint8_t entry_mx, uint8_t site_kind) {
  // Just the low ten bits matter, so an address and its mirror share a slot without folding. With
  // site 0x008123, target 0, entry_mx 3 and kind 1 the slot is 0x123 ^ 0x301 = 0x222.
  return (site ^ ((uint32_t(entry_mx) << 8) | site_kind) ^ (target * 433u)) & 0x3FF;
}
// The look-up past the cache's slot: the table searched, the row added
// where none holds the key.
[[gnu::noinline]] uint32_t tier2_discover_slow(uint32_t site, uint32_t target, uint8_t entry_mx, uint8_t site_kind,
                                               int outcome) {
  uint32_t fs = fold(site), ft = fold(target);
  uint32_t slot = tier2_slot(site, target, entry_mx, site_kind);
  auto match = [&](const Tier2Discovery& r) {
    return r.site_pc24 == fs && r.target_pc24 == ft && r.entry_mx == entry_mx && r.site_kind == site_kind;
  };
  for (int i = 0; i < g_tier2_cov_count; i++)
    if (match(g_tier2_cov[i])) {
      s_cache[slot] = uint32_t(i + 1);
      return uint32_t(i);
    }
  // The table doubles from 256 rows. On failure realloc leaves the old block valid, so the
  // existing rows stay and the key is counted as overflow, with no row, cache entry or journal
  // line; the next call for it tries again.
  if (g_tier2_cov_count == g_tier2_cov_capacity) {
    int cap = g_tier2_cov_capacity ? g_tier2_cov_capacity * 2 : 256;
    void* p = realloc(g_tier2_cov, size_t(cap) * sizeof(Tier2Discovery));
    if (!p) {
      g_tier2_cov_overflow++;
      return 0xFFFFFFFFu;
    }
    g_tier2_cov = static_cast<Tier2Discovery*>(p);
    g_tier2_cov_capacity = cap;
  }
  int frame = int(snes_frame_counter);
  Tier2Discovery& r = g_tier2_cov[g_tier2_cov_count];
  // Both hit counts start at zero and outcome goes to the journal alone; first and last frame are
  // the current one.
  r = Tier2Discovery{fs, ft, entry_mx, site_kind, 0, 0, frame, frame};
  uint32_t row = uint32_t(g_tier2_cov_count++);
  if (!tier2_capture_append_discovery(rtl_game_title(), fs, ft, tier2_mx_name(entry_mx), tier2_kind_name(site_kind),
                                      outcome, frame))
    g_tier2_journal_failures++;
  s_cache[slot] = row + 1;
  return row;
}
}  // namespace

// (The cache's slot first, which holds the row of the key asked last at
// that slot: most calls come from the same sites again.)
uint32_t tier2_discover(uint32_t site, uint32_t target, uint8_t entry_mx, uint8_t site_kind, int outcome) {
  const uint32_t cached = s_cache[tier2_slot(site, target, entry_mx, site_kind)];
  // The bound rejects an index past the present rows; the full key is then compared because
  // different keys can share a slot.
  if (cached && int(cached) <= g_tier2_cov_count) {
    const Tier2Discovery& r = g_tier2_cov[cached - 1];
    if (r.site_pc24 == fold(site) && r.target_pc24 == fold(target) && r.entry_mx == entry_mx &&
        r.site_kind == site_kind)
      return cached - 1;
  }
  return tier2_discover_slow(site, target, entry_mx, site_kind, outcome);
}

int tier2_emit_discoveries(FILE* f, int indent) {
  int last = 0;
  for (int i = 0; i < g_tier2_cov_count; i++) {
    fputs(i ? ",\n" : "\n", f);
    last = print_row(f, g_tier2_cov[i], indent);
  }
  return last;
}

void Tier2CoverageWriteManifest(const char* path, const char* title) {
  FILE* f = path ? fopen(path, "w") : nullptr;
  if (!f) {
    fprintf(stderr, "[tier2] cannot write coverage manifest: %s\n", path ? path : "");
    return;
  }
  char t[64];
  sanitize_title(t, sizeof t, title, "");
  fprintf(f,
          "{\n  \"schema\": \"halvex tier2 coverage v1\",\n  \"rom_title\": \"%s\",\n  \"total_tier_hits\": %ld,\n  "
          "\"distinct_sites\": %d,\n  \"overflowed_tuples\": %llu,\n  \"journal_write_failures\": %llu,\n  "
          "\"discoveries\": [",
          t, long(interp_tier_hit_count()), g_tier2_cov_count, (unsigned long long)g_tier2_cov_overflow,
          (unsigned long long)g_tier2_journal_failures);
  tier2_emit_discoveries(f, 4);
  fprintf(f, "\n  ],\n  \"ram_routines_overflow\": %llu,\n  \"ram_routines\": [",
          (unsigned long long)g_ram_routine_overflow);
  for (int i = 0; i < g_ram_routine_count; i++) {
    const RamRoutineNote& r = g_ram_routines[i];
    // A length of zero means the full 512 bytes and longer ones are cut to 512, so len - 1 stays
    // within 0 to 511.
    unsigned len = r.length ? r.length : 512;
    if (len > 512) len = 512;
    // Terminated means the census found a return instruction (RTI, RTS,
    // RTL) as the routine's last byte.
    uint8_t last = r.snapshot[len - 1];
    bool terminated = last == 0x40 || last == 0x60 || last == 0x6B;
    fputs(i ? ",\n" : "\n", f);
    fprintf(f,
            "    {\"entry_pc24\":\"0x%06X\",\"likely_len\":%u,\"terminated\":%s,\"hash\":\"0x%08X\",\"hits\":%llu,"
            "\"first_frame\":%d,\"first_caller\":\"0x%06X\",\"entry_mx\":\"%s\",\"nondeterministic\":%s,\"bytes\":\"",
            r.pc24 & 0xFFFFFF, len, terminated ? "true" : "false", r.fnv, (unsigned long long)r.hits,
            int(r.first_frame), r.site & 0xFFFFFF, tier2_mx_name(r.mx), r.changed ? "true" : "false");
    for (unsigned k = 0; k < len; k++) fprintf(f, "%02X", r.snapshot[k]);
    fputs("\"}", f);
  }
  fputs("\n  ]\n}\n", f);
  if (fclose(f) != 0) fprintf(stderr, "[tier2] failed closing coverage manifest: %s\n", path);
}

int Tier2CoverageWriteDefaultManifest(const char* title) {
  if (!tier2_capture_enabled()) return 0;
  const char* path = tier2_capture_manifest_path(title);
  Tier2CoverageWriteManifest(path, title);
  static int announce = -1;
  if (announce == -1) announce = env_nonzero("HALVEX_TIER2_VERBOSE");
  // Zero covers both capture off and a quiet run, so it does not tell whether a manifest was
  // written.
  return announce ? fprintf(stderr, "[tier2] per-run coverage manifest: %s\n", path) : 0;
}

void rtl_write_tier2_coverage_manifest() {
  Tier2CoverageWriteDefaultManifest(g_rtl_game_info ? rtl_game_title() : "unknown");
}

void Tier2CoverageDumpJson(FILE* f) {
  // Writes one member of an object the caller has open, ending in a comma, so another member has
  // to follow.
  fprintf(f,
          "  \"tier2_coverage\": {\n    \"total_tier_hits\": %ld,\n    \"distinct_sites\": %d,\n    "
          "\"overflowed_tuples\": %llu,\n    \"journal_write_failures\": %llu,\n    \"discoveries\": [",
          long(interp_tier_hit_count()), g_tier2_cov_count, (unsigned long long)g_tier2_cov_overflow,
          (unsigned long long)g_tier2_journal_failures);
  tier2_emit_discoveries(f, 6);
  fputs("\n    ]\n  },\n", f);
}

void tier2_reset_for_tests() {
  // The journal is closed first so that the next row opens the newly computed path.
  // s_close_registered is left set, since the exit handler stays registered.
  tier2_capture_close();
  free(g_tier2_cov);
  g_tier2_cov = nullptr;
  g_tier2_cov_count = g_tier2_cov_capacity = 0;
  g_tier2_cov_overflow = g_tier2_journal_failures = 0;
  dispatch_generation_next();  // (what was found against the old rows is asked again)
  memset(s_cache, 0, sizeof s_cache);
  s_paths_ready = false;
  s_off = -1;
  s_verbose_checked = false;
  s_announced = false;
  s_default_enabled = false;
}
