// Fuzz entry: the coprocessor firmware files. The input is handed to the
// DSP-1 loader and the Cx4 data-file check as it is and cut or padded to
// the exact size each accepts; a loaded DSP-1 program then runs for a
// while with the host reading and writing its ports.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "snes/chips/cx4.h"
#include "snes/chips/dsp1.h"
#include "tests/fuzz/fuzz_util.h"

namespace {
std::string g_dir, g_file;
Dsp1* g_dsp = nullptr;
Cx4* g_cx4 = nullptr;
std::vector<uint32_t> g_table;

void fitted(const uint8_t* data, size_t size, size_t want) {
  std::vector<uint8_t> b(data, data + size);
  b.resize(want, size ? data[size - 1] : 0);
  fuzzutil::write_file(g_file, b.data(), b.size());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = fuzzutil::temp_dir("firmware");
  g_file = g_dir + "/fw.rom";
  fuzzutil::quiet_stdout();
  g_dsp = dsp1_create();
  g_cx4 = cx4_create(nullptr, 0, nullptr, 0);
  cx4_synthesize_data_rom(g_cx4);
  g_table.assign(g_cx4->data_rom, g_cx4->data_rom + 1024);
  setenv("HALVEX_CX4_ROM", g_file.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t want : {size_t(0), size_t(8192)}) {
    if (want) fitted(data, size, want);
    else fuzzutil::write_file(g_file, data, size);
    dsp1_reset(g_dsp);
    if (dsp1_load_firmware_file(g_dsp, g_file.c_str())) {
      // The processor keeps the last clock it saw: time only moves forward.
      static uint64_t clock = 0;
      for (int i = 0; i < 16; i++) {
        clock += 500;
        dsp1_sync(g_dsp, clock);
        uint8_t v = size ? data[size_t(i) % size] : 0;
        if (v & 1) dsp1_write(g_dsp, 0, v);
        else dsp1_read(g_dsp, v & 2 ? 1 : 0);
      }
    }
  }
  // The Cx4 file never changes the computed table, whatever it holds.
  for (size_t want : {size_t(0), size_t(3072)}) {
    if (want) fitted(data, size, want);
    else fuzzutil::write_file(g_file, data, size);
    cx4_load_firmware(g_cx4, nullptr);
    if (memcmp(g_cx4->data_rom, g_table.data(), 1024 * sizeof(uint32_t)) != 0) abort();
  }
  return 0;
}
