/*
 * Writes a checksum and a raw copy of work RAM for frames inside an inclusive range.
 * FrameDump_Init fills the shared directory and range globals and then installs framedump_callback
 * in the hook pointer. The callback reads those globals on each call, so they have to be set
 * before the hook runs.
 */
#include "runtime/report/framedump.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/env.h"

char g_framedump_dir[512];
uint32_t g_framedump_start = 0;
// Both bounds are inclusive, so the largest uint32_t leaves the range open at the top.
uint32_t g_framedump_end = 0xFFFFFFFFu;
void (*g_framedump_callback)(uint32_t frame, uint8_t* wram) = nullptr;

namespace {

constexpr uint32_t kWramSize = 131072;
uint32_t s_crc32_table[256];
bool s_crc32_init = false;

// Base 0 lets strtoul take decimal, 0x hexadecimal and leading-zero octal: "0x10" gives 16 and
// "010" gives 8. Text without a number gives 0, not the fallback.
uint32_t env_unsigned(const char* name, uint32_t fallback) {
  const char* s = halvex_env_str(name);
  if (!s || !*s) return fallback;
  return uint32_t(std::strtoul(s, nullptr, 0));
}

}  // namespace

uint32_t framedump_crc32(const uint8_t* data, uint32_t size) {
  // The table is built on first use without a lock, so that first call must not overlap another.
  if (!s_crc32_init) {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      s_crc32_table[i] = c;
    }
    s_crc32_init = true;
  }
  // The register starts as all ones and is inverted at the end, as the standard asks; the ASCII
  // bytes "123456789" give 0xCBF43926.
  uint32_t crc = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < size; i++) crc = s_crc32_table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void FrameDump_Init(const char* directory) {
  std::snprintf(g_framedump_dir, sizeof g_framedump_dir, "%s", directory ? directory : "");
  g_framedump_start = env_unsigned("HALVEX_FRAMEDUMP_START", 0);
  g_framedump_end = env_unsigned("HALVEX_FRAMEDUMP_END", 0xFFFFFFFFu);
  mkdir(g_framedump_dir, 0777);  // an existing or uncreatable folder is fine
  g_framedump_callback = &framedump_callback;
  std::fprintf(stderr, "framedump: writing to '%s' frames %u..%u\n", g_framedump_dir, g_framedump_start,
               g_framedump_end);
}

void framedump_callback(uint32_t frame, uint8_t* wram) {
  if (!wram || frame < g_framedump_start || frame > g_framedump_end) return;
  char path[600];
  std::snprintf(path, sizeof path, "%s/frame_%06u.json", g_framedump_dir, frame);
  if (FILE* f = std::fopen(path, "wb")) {
    std::fprintf(f, "{\n  \"frame\": %u,\n  \"wram_size\": %u,\n  \"crc32_wram\": \"0x%08X\"\n}\n", frame, kWramSize,
                 framedump_crc32(wram, kWramSize));
    std::fclose(f);
  }
  std::snprintf(path, sizeof path, "%s/frame_%06u_wram.bin", g_framedump_dir, frame);
  if (FILE* f = std::fopen(path, "wb")) {
    std::fwrite(wram, 1, kWramSize, f);
    std::fclose(f);
  }
}
