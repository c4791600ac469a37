// Digests the launcher shows and compares (CRC-32, SHA-1, SHA-256) and the
// blank memory-card image writer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/crc32.h"  // lantrel_crc32_compute

void lantrel_sha1_compute(const void* data, size_t len, uint8_t out[20]);
void lantrel_sha1_hex(const uint8_t digest[20], char text[41]);
void lantrel_sha256_compute(const void* data, size_t len, uint8_t out[32]);
// Writes a freshly formatted 128 KiB memory-card image; 0 on success, -1 on failure.
int lantrel_memcard_format_file(const char* path);
