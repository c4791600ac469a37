// The game's idle loops for the interpreter bridge.
#pragma once
#include "runtime/bridge/interp_bridge.h"

const BridgeIdleLoops* GameIdleLoops();
