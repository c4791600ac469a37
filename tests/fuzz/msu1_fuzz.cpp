// Fuzz entry: the MSU-1 pack files. The input is split into a track file
// ("<base>-1.pcm": its optional "MSU1" header with the loop point, then
// frames) and the data file ("<base>.msu"); the device then plays the track
// with and without repeat, seeks the data port to offsets taken from the
// input and reads through it, and its snapshot block goes round once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/env.h"
#include "snes/audio/audio_out.h"
#include "snes/audio/msu1.h"
#include "base/saveload.h"
#include "tests/fuzz/fuzz_util.h"

// The audio output is not linked: the mixer's rate and the APU lock (off).
double audio_out_rate() { return 44100.0; }
SnesApuMutex g_apu_mutex;
bool g_apu_mutex_on = false;

namespace {
std::string g_dir, g_base;

struct Buffer {
  SaveLoadInfo base;
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  bool writing = true;
};

void buffer_func(SaveLoadInfo* sli, void* data, size_t len) {
  auto* b = reinterpret_cast<Buffer*>(sli);
  if (b->writing) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    b->bytes.insert(b->bytes.end(), p, p + len);
  } else {
    size_t n = b->pos + len <= b->bytes.size() ? len : (b->pos < b->bytes.size() ? b->bytes.size() - b->pos : 0);
    if (n) memcpy(data, b->bytes.data() + b->pos, n);
    if (n < len) memset(static_cast<uint8_t*>(data) + n, 0, len - n);
    b->pos += len;
  }
}

int buffer_peek(SaveLoadInfo* sli, size_t offset, void* data, size_t len) {
  auto* b = reinterpret_cast<Buffer*>(sli);
  if (b->pos + offset + len > b->bytes.size()) return 0;
  memcpy(data, b->bytes.data() + b->pos + offset, len);
  return 1;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = fuzzutil::temp_dir("msu1");
  g_base = g_dir + "/pack";
  setenv("HALVEX_MSU1", g_base.c_str(), 1);
  fuzzutil::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // First byte: where the track ends and the data file begins.
  size_t split = size ? (size_t(data[0]) * size) / 256 : 0;
  const uint8_t* body = size ? data + 1 : data;
  size_t body_size = size ? size - 1 : 0;
  if (split > body_size) split = body_size;
  fuzzutil::write_file(g_base + "-1.pcm", body, split);
  fuzzutil::write_file(g_base + ".msu", body + split, body_size - split);

  halvex_env_reset_cache_for_tests();
  if (!msu1_init() || !msu1_enabled()) abort();
  int16_t out[2 * 300];
  for (uint8_t control : {uint8_t(0x01), uint8_t(0x03)}) {
    msu1_write(0x2004, 1);
    msu1_write(0x2005, 0);
    msu1_write(0x2006, 0xFF);
    msu1_write(0x2007, control);
    for (int i = 0; i < 8; i++) {
      memset(out, 0, sizeof out);
      msu1_mix(out, 300);
    }
    msu1_read(0x2000);
  }
  // Data port: seeks from the input, reads past the end of the file.
  for (size_t i = 0; i + 4 <= size && i < 32; i += 4) {
    for (int k = 0; k < 4; k++) msu1_write(0x2000 + uint32_t(k), data[i + size_t(k)]);
    for (int k = 0; k < 16; k++) msu1_read(0x2001);
  }
  // The snapshot block written now loads back.
  Buffer w;
  w.base.func = buffer_func;
  w.base.peek = nullptr;
  if (!msu1_saveload(&w.base)) abort();
  Buffer r;
  r.base.func = buffer_func;
  r.base.peek = buffer_peek;
  r.bytes = w.bytes;
  r.writing = false;
  if (!msu1_saveload(&r.base)) abort();
  // A missing track is reported, not played.
  msu1_write(0x2004, 2);
  msu1_write(0x2005, 0);
  msu1_write(0x2007, 0x01);
  msu1_mix(out, 300);
  return 0;
}
