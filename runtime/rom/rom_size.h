// Sizes of the one supported ROM image (headerless payload).
#pragma once
#include <cstdint>

#ifndef HALVEX_ROM_PAYLOAD_SIZE
#define HALVEX_ROM_PAYLOAD_SIZE 2097152  // fuzz builds of the intake set less
#endif
constexpr uint32_t kRomPayloadSize = HALVEX_ROM_PAYLOAD_SIZE;  // headerless ".sfc"
constexpr uint32_t kRomCopierHeaderSize = 512;
constexpr uint32_t kRomHeaderedSize = kRomPayloadSize + kRomCopierHeaderSize;  // ".smc"
// (Its expected digests are the game's: game/rom_digests.h.)
