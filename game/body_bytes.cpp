/*
 * Checks that a ROM image holds, at the code ranges of a translated body, the bytes recorded for
 * that body, stopping at the first difference.
 */
#include "game/translation_info.h"

bool body_bytes_match(const BodyInfo& b, const uint8_t* image, size_t size) {
  if (!image || size == 0) return false;
  const uint32_t bank = (b.pc >> 16) & 0x7F;
  size_t k = 0;
  for (uint16_t i = 0; i < b.code_count; i++)
    for (uint16_t j = 0; j < b.code[i].length; j++, k++) {
      const uint16_t addr = uint16_t(b.code[i].addr + j);
      if (addr < 0x8000) return false;
      // Each bank holds 0x8000 bytes, so 0x00BE39 is at offset 0x3E39; the remainder mirrors
      // smaller images.
      const size_t off = (size_t(bank) * 0x8000u + (addr - 0x8000u)) % size;
      if (image[off] != b.bytes[k]) return false;
    }
  return true;
}
