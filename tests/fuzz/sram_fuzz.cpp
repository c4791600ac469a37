// Fuzz entry: the battery-RAM loaders on arbitrary save files and failing
// reads. A save that cannot be read whole must survive every later write.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "runtime/frame/run_frame.h"
#include "runtime/bus/cpu_bus.h"
#include "base/file_read.h"
#include "runtime/state/battery_ram.h"
#include "tests/fuzz/fuzz_util.h"

// This target builds only the save code; the console's globals it uses:
uint8_t* g_sram = nullptr;
int g_sram_size = 0;
const GameInfo* g_rtl_game_info = nullptr;
const char* rtl_game_title() { return "fuzz"; }

namespace {

std::string g_dir;
int g_fail_at = -1;  // read call that fails (-1: none)
int g_calls = 0;

ssize_t flaky_read(int fd, void* buf, size_t len) {
  if (g_calls++ == g_fail_at) {
    errno = EIO;
    return -1;
  }
  // Small pieces, so that a failure can land part-way.
  return read(fd, buf, len > 7 ? 7 : len);
}

// The numbered copies a write keeps of a save of another size
// ("save.srm.N"), removed between inputs: each input starts with none.
void remove_numbered_copies() {
  for (int n = 1;; ++n) {
    std::string name = g_dir + "/save.srm." + std::to_string(n);
    if (unlink(name.c_str()) != 0 && errno == ENOENT) break;
  }
}

std::vector<uint8_t> slurp(const std::string& p) {
  std::vector<uint8_t> out;
  read_regular_file(p.c_str(), UINT64_MAX, &out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = fuzzutil::temp_dir("sram");
  fuzzutil::quiet_stdout();
  file_read_set_reader(flaky_read);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // Bytes 0-1: the buffer size (1..4096); byte 2: the read that fails
  // (0xFF: none), bit 7 of byte 0 picks the save-root loader.
  size_t buf_size = ((size_t(data[0] & 0x0F) << 8) | data[1]) + 1;
  bool root_loader = data[0] & 0x80;
  g_fail_at = data[2] == 0xFF ? -1 : data[2] % 16;
  data += 3;
  size -= 3;
  std::vector<uint8_t> ram(buf_size, 0xA5);
  g_sram = ram.data();
  g_sram_size = int(buf_size);
  sram_reset_block();
  std::string main = g_dir + "/save.srm";
  unlink((main + ".bak").c_str());
  remove_numbered_copies();
  fuzzutil::write_file(main, data, size);
  g_calls = 0;
  if (root_loader) {
    RtlSetSaveRoot(g_dir.c_str());
    RtlReadSram();
  } else {
    snprintf(g_active_sram_path, sizeof g_active_sram_path, "%s", main.c_str());
    load_sram();
  }
  bool blocked = sram_writes_blocked();
  // Loaded: the front of the file is in the buffer; else it is untouched.
  size_t n = size < buf_size ? size : buf_size;
  if (!blocked) {
    if (memcmp(ram.data(), data, n) != 0) abort();
    for (size_t i = n; i < buf_size; i++)
      if (ram[i] != 0xA5) abort();
  } else {
    for (uint8_t b : ram)
      if (b != 0xA5) abort();
    if (!sram_load_error()) abort();
  }
  // Writes: a blocked session never replaces the file.
  ram[0] ^= 0xFF;
  g_fail_at = -1;
  if (root_loader) RtlWriteSram();
  else save_sram();
  std::vector<uint8_t> after = slurp(main);
  if (blocked) {
    if (after.size() != size || (size && memcmp(after.data(), data, size) != 0)) abort();
  } else if (after != ram) {
    abort();
  } else if (size && size != buf_size && slurp(main + ".1") != std::vector<uint8_t>(data, data + size)) {
    abort();  // a save of another size is kept whole before it is replaced
  }
  RtlSetSaveRoot(nullptr);
  g_sram = nullptr;
  g_sram_size = 0;
  return 0;
}
