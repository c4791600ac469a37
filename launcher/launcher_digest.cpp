/*
 * Passes the SHA-1 and SHA-256 calls straight to the base library, and builds a blank memory-card
 * image in memory that reaches the disk in a single write.
 */
#include "launcher/launcher_digest.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "launcher/lm_files.h"
#include "base/sha1.h"
#include "base/sha256.h"

void lantrel_sha1_compute(const void* data, size_t len, uint8_t out[20]) { sha1_compute(data, len, out); }
void lantrel_sha1_hex(const uint8_t digest[20], char text[41]) { sha1_hex(digest, text); }
void lantrel_sha256_compute(const void* data, size_t len, uint8_t out[32]) { sha256_compute(data, len, out); }

namespace {

// Stores the XOR of bytes 0 to 126 in byte 127, so it must run after the frame's other bytes are
// set: 'M' and 'C' (0x4D, 0x43) give 0x0E.
void seal_frame(uint8_t* frame) {
  uint8_t x = 0;
  for (int i = 0; i < 0x7F; ++i) x ^= frame[i];
  frame[0x7F] = x;
}

}  // namespace

int lantrel_memcard_format_file(const char* path) {
  if (!path || !*path) return -1;
  std::vector<uint8_t> img(131072, 0xFF);
  uint8_t* p = img.data();
  std::memset(p, 0, 0x2000);  // frames 0..63 of block 0
  p[0] = 'M';
  p[1] = 'C';
  seal_frame(p);
  for (int f = 1; f <= 15; ++f) {
    uint8_t* d = p + f * 128;
    d[0] = 0xA0;
    d[8] = 0xFF;
    d[9] = 0xFF;
    seal_frame(d);
  }
  for (int f = 16; f <= 35; ++f) {
    uint8_t* d = p + f * 128;
    std::memset(d, 0xFF, 4);
    d[8] = 0xFF;
    d[9] = 0xFF;
    seal_frame(d);
  }
  // Copied after frame 0 is sealed, so its checksum comes along.
  std::memcpy(p + 63 * 128, p, 128);
  return lm_write_file_atomic(path, img.data(), img.size()) ? 0 : -1;
}
