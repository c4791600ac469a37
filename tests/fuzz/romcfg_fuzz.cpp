// Fuzz entry: the "rom.cfg" reader on arbitrary file contents.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/rom/intake.h"
#include "tests/fuzz/fuzz_util.h"

namespace {
std::string g_file;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_file = fuzzutil::temp_dir("romcfg") + "/rom.cfg";
  halvex_rom_cache_set_file(g_file.c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Byte 0: the caller's buffer size (1..256).
  size_t cap = size_t(data[0]) + 1;
  data++;
  size--;
  fuzzutil::write_file(g_file, data, size);
  char buf[257];
  memset(buf, 0x5A, sizeof buf);
  int got = halvex_rom_cache_read(buf, cap);
  if (buf[cap] != 0x5A) abort();  // nothing past the buffer
  size_t n = strnlen(buf, cap);
  if (n == cap) abort();  // always terminated
  if (got) {
    // The first line, without CR/LF, whole: never cut.
    if (n == 0 || size > 4096) abort();
    if (memcmp(buf, data, n) != 0 || strpbrk(buf, "\n")) abort();
    size_t end = n;
    while (end < size && data[end] == '\r') end++;
    if (end < size && data[end] != '\n' && data[end] != 0) abort();
  } else if (buf[0]) {
    abort();
  }
  return 0;
}
