// The translated banks of the program, one record each, generated from the
// banks the build translates (game/CMakeLists.txt): the program registers
// its dispatch rows from them, and the row harness and the inventory test
// take their banks from them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/translation_info.h"
#include "runtime/bodies/dispatch.h"

struct GameBank {
  uint8_t bank;
  const char* stem;    // the generated files' and functions' prefix ("bank03")
  const char* folder;  // its sources in game/, with its inventory*.tsv files
  const DispatchEntry* (*rows)(size_t* count);
  const BodyInfo* (*bodies)(size_t* count);
};

extern const GameBank kGameBanks[];
extern const size_t kGameBankCount;
