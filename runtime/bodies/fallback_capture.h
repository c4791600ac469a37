// Tier-2 discovery capture: every distinct site where execution fell back
// from translated code to the interpreter (or met a target without a
// translated body) is recorded once, optionally journalled as JSON Lines,
// and written with the RAM-routine census into a coverage manifest at exit.
#pragma once
#include <cstdint>
#include <cstdio>

struct Tier2Discovery {
  uint32_t site_pc24;
  uint32_t target_pc24;
  uint8_t entry_mx;   // (M << 1) | X
  uint8_t site_kind;  // 0 indirect_dispatch .. 4 goto_gap
  uint64_t clean_hits;
  uint64_t bail_hits;
  int32_t first_frame;
  int32_t last_frame;
};

extern Tier2Discovery* g_tier2_cov;
extern int g_tier2_cov_count;
extern int g_tier2_cov_capacity;
extern uint64_t g_tier2_cov_overflow;
extern uint64_t g_tier2_journal_failures;

const char* tier2_kind_name(int kind);
const char* tier2_mx_name(int mx);

// outcome: -1 pending (before the run), 1 clean, 0 bail. Row number, or
// 0xFFFFFFFF when the table cannot grow.
uint32_t tier2_discover(uint32_t site, uint32_t target, uint8_t entry_mx, uint8_t site_kind, int outcome);
int tier2_emit_discoveries(FILE* f, int indent);
int tier2_capture_enabled();
void tier2_capture_set_default_enabled(int on);
int tier2_capture_append_discovery(const char* title, uint32_t site, uint32_t target, const char* mx_name,
                                   const char* kind_name, int outcome, int frame);
void tier2_capture_close();
const char* tier2_capture_journal_path(const char* title);
const char* tier2_capture_manifest_path(const char* title);
void Tier2CoverageWriteManifest(const char* path, const char* title);
int Tier2CoverageWriteDefaultManifest(const char* title);
void rtl_write_tier2_coverage_manifest();
void Tier2CoverageDumpJson(FILE* f);

// Tests only: drop the rows, the paths, the journal and the cached switches.
void tier2_reset_for_tests();
