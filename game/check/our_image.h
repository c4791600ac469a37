// The image of our own transcription of every bank: one 2 MiB LoROM image
// made from the build's unit images (build/roms) and every body's code at
// its code spans. The check of the bodies runs on it in the tests, `romrun
// --write-our-image` writes it, and the check against a player's ROM runs
// our code from a comparison's state on it to tell a state that does not
// fit the code from code that differs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/translation_info.h"

namespace b00test {

// Empty when a unit image of the build or its linker configuration cannot
// be read; `missing` then names it.
const std::vector<uint8_t>& our_image(std::string* missing = nullptr);

// The offset in a LoROM image of `addr` in the bank of `body`.
inline size_t lorom_offset(const BodyInfo& body, uint16_t addr) {
  return ((body.pc >> 16) & 0x3F) * 0x8000u + (addr - 0x8000u);
}

}  // namespace b00test
