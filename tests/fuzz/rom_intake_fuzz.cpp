// Fuzz entry: the ROM intake on images in memory (size rule, copier header,
// digests) and the general loader's header rule through a file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/crc32.h"
#include "runtime/rom/rom_size.h"
#include "runtime/rom/intake.h"
#include "base/sha256.h"
#include "tests/fuzz/fuzz_util.h"

namespace {
std::string g_file;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_file = fuzzutil::temp_dir("rom") + "/rom.sfc";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Byte 0: bits 0-1 pick the image's size (the input itself, the payload
  // size, the headered size, one byte more); bit 2 expects the image's own
  // digests so that the accepting path is reached.
  uint8_t mode = data[0];
  data++;
  size--;
  std::vector<uint8_t> img;
  size_t want = 0;
  switch (mode & 3) {
    case 0: want = size; break;
    case 1: want = kRomPayloadSize; break;
    case 2: want = kRomHeaderedSize; break;
    case 3: want = kRomHeaderedSize + 1; break;
  }
  img.resize(want);
  for (size_t i = 0; i < want && size; i++) img[i] = data[i % size];
  uint8_t sha[32] = {};
  uint32_t crc = 0;
  size_t skip = want == kRomHeaderedSize ? kRomCopierHeaderSize : 0;
  if ((mode & 4) && want >= skip + kRomPayloadSize) {
    sha256_compute(img.data() + skip, kRomPayloadSize, sha);
    crc = crc32_compute(img.data() + skip, kRomPayloadSize);
  }
  char err[256];
  size_t out_size = 0;
  uint8_t* payload = rom_verify_image(img.data(), img.size(), &out_size, err, sizeof err, sha, crc);
  bool should = (mode & 4) && (want == kRomPayloadSize || want == kRomHeaderedSize);
  if (bool(payload) != should) abort();
  if (payload) {
    if (out_size != kRomPayloadSize || memcmp(payload, img.data() + skip, kRomPayloadSize) != 0) abort();
    free(payload);
  } else if (!memchr(err, 0, sizeof err) || !err[0]) {
    abort();  // a refusal always says why
  }
  // The general loader on small files: header rule and payload bounds.
  if ((mode & 3) == 0) {
    fuzzutil::write_file(g_file, data, size);
    RomImage r;
    if (rom_image_load(g_file.c_str(), &r)) {
      if (r.payload < r.data || r.payload + r.payload_size != r.data + size) abort();
      free(r.data);
    } else if (size) {
      abort();  // a readable non-empty regular file always loads
    }
  }
  return 0;
}
