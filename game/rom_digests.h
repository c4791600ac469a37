// The digests of the one image this program plays (its headerless payload).
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/rom/intake.h"

constexpr uint32_t kExpectedCrc32 = 0xD138F224u;
constexpr uint8_t kExpectedSha256[32] = {
    0x9b, 0x49, 0x57, 0x46, 0x67, 0x98, 0xbb, 0xdb, 0x5b, 0x43, 0xa4, 0x50, 0xbb, 0xb6, 0x0b, 0x25,
    0x91, 0xae, 0x81, 0xd9, 0x5b, 0x89, 0x14, 0x30, 0xf6, 0x2d, 0x53, 0xca, 0x62, 0xe8, 0xbc, 0x7b};

// Loads `path` as this image (load_and_verify_rom_expect with its digests).
inline uint8_t* load_and_verify_rom(const char* path, size_t* out_size, char* err, size_t err_cap) {
  return load_and_verify_rom_expect(path, out_size, err, err_cap, kExpectedSha256, kExpectedCrc32);
}
