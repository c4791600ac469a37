// The game's quirks for the main CPU: what its code relies on that the
// 65816 does not do. The program's start-up installs the record
// (interp816_set_main_cpu_quirks).
#pragma once
#include "cpu/interp816.h"

const Interp816Quirks* GameCpuQuirks();
