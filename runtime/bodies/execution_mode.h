// Execution-mode policy: whether optimized replacements of faithful code may
// run, resolved once per process from the build default and the
// environment, with a count of fall-backs to the faithful floor.
#pragma once
#include <cstdint>

enum HalvexExecutionMode : int {
  kExecOff = 0,
  kExecOn = 1,
  kExecForce = 2,
  kExecVerify = 3,
  kExecAuto = 4,
};

int halvex_execution_mode(int build_default);
const char* halvex_execution_mode_name(int mode);
int halvex_execution_optimized_allowed(int mode);
int halvex_execution_publishes_floor(int mode);
int halvex_execution_fallback_is_failure(int mode);
uint32_t halvex_execution_note_fallback(const char* name);
uint32_t halvex_execution_fallback_count();
void halvex_execution_register_optimization(const char* name);
uint32_t halvex_execution_optimization_count();

// Tests only: forget the resolved mode, the counters and the registry.
void halvex_execution_reset_for_tests();
