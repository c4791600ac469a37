// Environment switches, each read once on first use and kept for the
// process (halvex_env_now reads afresh). This is the one reader of the
// environment: no other file calls getenv. A switch is on when set to a
// non-empty value that does not begin with "0" (for HALVEX_NO_ names "on"
// means the feature is switched off).
#pragma once

// Value of NAME, or null when unset. The pointer stays valid.
const char* halvex_env_str(const char* name);
// Non-empty and not beginning with '0'.
bool halvex_env_on(const char* name);
// Integer value, or fallback when unset or not a number.
long halvex_env_int(const char* name, long fallback);
// The current value of NAME, read afresh at every call (for switches read
// at each use, and for the system's own variables); null when unset. The
// pointer is valid until the environment changes.
const char* halvex_env_now(const char* name);
// Tests only: forget every cached value.
void halvex_env_reset_cache_for_tests();
