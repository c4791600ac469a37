/*
 * Passes literal variable names on to halvex_env_now, std::getenv or flag.
 */
#include <cstdlib>
const char* halvex_env_now(const char* name);
bool flag(const char* name);
// getenv("HALVEX_IN_A_COMMENT") is not a read.
const char* a() { return halvex_env_now("HALVEX_LISTED"); }
const char* b() { return halvex_env_now("HALVEX_ELSEWHERE"); }
// Bypasses halvex_env_now; the result is null when unset.
const char* c() { return std::getenv("HALVEX_RAW"); }
bool d() { return flag("HALVEX_THROUGH_A_HELPER"); }
const char* e() { return halvex_env_now("HOME"); }
