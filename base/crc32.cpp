/*
 * Computes CRC-32 one byte at a time through a 256-entry table built at compile time. crc32_update
 * holds the loop, and the other functions wrap it.
 */
#include "base/crc32.h"

namespace {

struct Crc32Table {
  uint32_t v[256];
  constexpr Crc32Table() : v() {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      v[i] = c;
    }
  }
};
constexpr Crc32Table kTable;

}  // namespace

uint32_t crc32_update(uint32_t reg, const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < length; i++) reg = kTable.v[(reg ^ p[i]) & 0xFF] ^ (reg >> 8);
  return reg;
}

uint32_t crc32_compute(const void* data, size_t length) {
  // The formula also gives 0 for zero length, since ~0xFFFFFFFF is 0.
  if (!data || !length) return 0;
  return ~crc32_update(0xFFFFFFFFu, data, length);
}

uint32_t lantrel_crc32_compute(const void* data, size_t length) { return crc32_compute(data, length); }
