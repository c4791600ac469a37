// The game's record for the runtime.
#pragma once
#include "runtime/bus/game_record.h"
#include "runtime/frame/frame_driver.h"

extern const GameInfo kGameInfo;
// Registers kGameInfo with the runtime (RtlRegisterGame).
void GameRegister();
