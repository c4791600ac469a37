// Runs a helper program (no shell) and collects its standard output.
#pragma once
#include <string>

// argv[0] is looked up on PATH; argv ends with a null. The child is started
// with posix_spawnp, so nothing runs in it between fork and exec (no
// allocation, no locks). Returns the exit status; 127 when the program could
// not be started; -1 when it did not exit normally or no pipe was had.
int spawn_capture(const char* const* argv, std::string* out);
