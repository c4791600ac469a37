// Build constants of the one supported ROM image (headerless payload).
#pragma once
#include <cstdint>

#ifndef HALVEX_ROM_PAYLOAD_SIZE
#define HALVEX_ROM_PAYLOAD_SIZE 2097152  // fuzz builds of the intake set less
#endif
constexpr uint32_t kRomPayloadSize = HALVEX_ROM_PAYLOAD_SIZE;  // headerless ".sfc"
constexpr uint32_t kRomCopierHeaderSize = 512;
constexpr uint32_t kRomHeaderedSize = kRomPayloadSize + kRomCopierHeaderSize;  // ".smc"
constexpr uint32_t kExpectedCrc32 = 0xD138F224u;
constexpr uint8_t kExpectedSha256[32] = {
    0x9b, 0x49, 0x57, 0x46, 0x67, 0x98, 0xbb, 0xdb, 0x5b, 0x43, 0xa4, 0x50, 0xbb, 0xb6, 0x0b, 0x25,
    0x91, 0xae, 0x81, 0xd9, 0x5b, 0x89, 0x14, 0x30, 0xf6, 0x2d, 0x53, 0xca, 0x62, 0xe8, 0xbc, 0x7b};
