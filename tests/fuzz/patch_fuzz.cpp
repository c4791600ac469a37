// Fuzz entry: the IPS/IPS32/BPS appliers on arbitrary source/patch pairs.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/crc32.h"
#include "runtime/rom/patch_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Byte 0: source length (0..127) and whether to repair the BPS footer
  // CRCs, so the action decoder is reached rather than the checksum gate.
  size_t src_len = data[0] & 0x7F;
  bool fix_crcs = data[0] & 0x80;
  data++;
  size--;
  if (src_len > size) src_len = size;
  std::vector<uint8_t> src(data, data + src_len);
  std::vector<uint8_t> patch(data + src_len, data + size);
  if (fix_crcs && patch.size() > 18 && memcmp(patch.data(), "BPS1", 4) == 0) {
    size_t f = patch.size() - 12;
    uint32_t s = crc32_compute(src.data(), src.size());
    memcpy(&patch[f], &s, 4);  // little-endian host
    uint32_t p = crc32_compute(patch.data(), patch.size() - 4);
    memcpy(&patch[patch.size() - 4], &p, 4);
  }
  uint8_t* out = nullptr;
  size_t out_size = 0;
  if (rom_patch_apply(src.data(), src.size(), patch.data(), patch.size(), &out, &out_size)) {
    if (out_size > kPatchMaxOutput) abort();
    free(out);
  }
  if (ips_apply(src.data(), src.size(), patch.data(), patch.size(), &out, &out_size)) free(out);
  if (bps_apply(src.data(), src.size(), patch.data(), patch.size(), &out, &out_size)) free(out);
  size_t n = 0;
  if (uint8_t* b = ApplyBps(src.data(), src.size(), patch.data(), patch.size(), &n)) free(b);
  (void)ips_detect_format(patch.data(), patch.size());
  return 0;
}
