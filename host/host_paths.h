// The host's paths: the executable-relative helpers and the start-up step
// that anchors the working folder beside the executable.
#pragma once
#include "base/exe_paths.h"

// Makes the executable's folder the working folder when it is writable
// (probed with ".halvex_write_probe"); 1 when it did.
int halvex_anchor_to_exe_dir();
