// SHA-1 (FIPS 180-4).
#pragma once
#include <cstddef>
#include <cstdint>

// One compression step over a 64-byte block.
void sha1_block(uint32_t state[5], const uint8_t block[64]);
// Digest of a whole buffer.
void sha1_compute(const void* data, size_t length, uint8_t digest[20]);
// 40 lowercase hexadecimal digits and a terminating zero.
void sha1_hex(const uint8_t digest[20], char out[41]);
