// The game's record for the runtime.
#pragma once
#include "runtime/game_record.h"
#include "runtime/game_rtl.h"

extern const GameInfo kGameInfo;
// Registers kGameInfo with the runtime (RtlRegisterGame).
void GameRegister();
