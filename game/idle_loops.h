// The game's idle loops for the interpreter bridge.
#pragma once
#include "runtime/interp_bridge.h"

const BridgeIdleLoops* GameIdleLoops();
