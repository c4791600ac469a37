// The host's paths: the executable-relative helpers and the start-up step
// that anchors the working folder beside the executable.
#pragma once
#include "base/exe_paths.h"

// 1 when a new file can be made in `dir` (null or empty: the working
// folder); the probe file (kWriteProbePrefix and six letters or digits) is
// removed at once, and a leftover one at the next start.
int halvex_dir_writable(const char* dir);
constexpr char kWriteProbePrefix[] = ".halvex-write-probe-";

// Makes the executable's folder the working folder when it is writable
// (halvex_dir_writable); 1 when it did.
int halvex_anchor_to_exe_dir();
