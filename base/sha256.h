// SHA-256 (FIPS 180-4).
#pragma once
#include <cstddef>
#include <cstdint>

// One compression step over a 64-byte block.
void sha256_block(uint32_t state[8], const uint8_t block[64]);
// Digest of a whole buffer.
void sha256_compute(const void* data, size_t length, uint8_t digest[32]);
// 64 lowercase hexadecimal digits and a terminating zero.
void sha256_hex(const uint8_t digest[32], char out[65]);
