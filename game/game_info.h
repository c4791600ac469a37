// The game's record for the runtime.
#pragma once
#include "runtime/common_rtl.h"
#include "runtime/game_rtl.h"

extern const GameInfo kGameInfo;
// Registers kGameInfo with the runtime (RtlRegisterGame).
void GameRegister();
