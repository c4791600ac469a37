// The bytes of a LoROM image that some body's code spans hold, by file
// offset: what the stand-in images keep while they change the rest.
#pragma once
#include <cstddef>
#include <vector>

#include "game/check/our_image.h"
#include "game/game_banks.h"

namespace b00test {

inline std::vector<bool> body_code_bytes(size_t image_size) {
  std::vector<bool> code(image_size);
  for (size_t k = 0; k < kGameBankCount; k++) {
    size_t n = 0;
    const BodyInfo* b = kGameBanks[k].bodies(&n);
    for (size_t i = 0; i < n; i++)
      for (uint16_t sp = 0; sp < b[i].code_count; sp++)
        for (uint16_t a = 0; a < b[i].code[sp].length; a++)
          code[lorom_offset(b[i], uint16_t(b[i].code[sp].addr + a))] = true;
  }
  return code;
}

}  // namespace b00test
