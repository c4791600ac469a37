// The padding and output shared by SHA-1 and SHA-256: both hash 64-byte
// blocks, close with 0x80, zeros and the big-endian bit length, and emit
// their 32-bit chaining words big-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace md_hash {

inline void compute(uint32_t* state, int words, void (*block)(uint32_t*, const uint8_t*),
                    const void* data, size_t length, uint8_t* digest) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t full = length / 64;
  for (size_t i = 0; i < full; i++) block(state, p + 64 * i);
  uint8_t tail[128] = {};
  size_t rest = length - 64 * full;
  if (rest) std::memcpy(tail, p + 64 * full, rest);
  tail[rest] = 0x80;
  size_t tail_len = rest < 56 ? 64 : 128;
  uint64_t bits = uint64_t(length) * 8;
  for (int i = 0; i < 8; i++) tail[tail_len - 1 - i] = uint8_t(bits >> (8 * i));
  for (size_t i = 0; i < tail_len; i += 64) block(state, tail + i);
  for (int i = 0; i < words; i++)
    for (int k = 0; k < 4; k++) digest[4 * i + k] = uint8_t(state[i] >> (24 - 8 * k));
}

// Lower-case hexadecimal of n bytes into out (2n characters and a NUL).
inline void hex(const uint8_t* bytes, int n, char* out) {
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < n; i++) {
    out[2 * i] = kHex[bytes[i] >> 4];
    out[2 * i + 1] = kHex[bytes[i] & 15];
  }
  out[2 * n] = 0;
}

}  // namespace md_hash
