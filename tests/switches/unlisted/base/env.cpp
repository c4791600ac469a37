/*
 * Looks the name up afresh on each call; unset gives null.
 */
#include <cstdlib>
const char* halvex_env_now(const char* name) { return std::getenv(name); }
