// Fuzz entry: the snapshot and rollback loaders on damaged streams. A load
// that fails must leave the console byte for byte as it was.
//
// The loaders need the whole console. Unless the build links it (and
// defines HALVEX_FUZZ_WHOLE_CONSOLE), they are declared weak, so that the
// target still links, and does nothing, in a build of a few sources.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

struct Snes;
#ifdef HALVEX_FUZZ_WHOLE_CONSOLE
#define HALVEX_FUZZ_LINK
#else
#define HALVEX_FUZZ_LINK __attribute__((weak))
#endif
HALVEX_FUZZ_LINK Snes* SnesInit(const uint8_t* rom, int size);
HALVEX_FUZZ_LINK size_t RtlSaveSnapshotToMemory(uint8_t* buffer, size_t capacity);
HALVEX_FUZZ_LINK int RtlLoadSnapshotFromMemory(const uint8_t* buffer, size_t size);
HALVEX_FUZZ_LINK size_t RtlRollbackSaveToMemory(uint8_t* buffer, size_t capacity);
HALVEX_FUZZ_LINK int RtlRollbackLoadFromMemory(const uint8_t* buffer, size_t size);

namespace {

std::vector<uint8_t> save_now() {
  std::vector<uint8_t> b(RtlSaveSnapshotToMemory(nullptr, 0));
  b.resize(RtlSaveSnapshotToMemory(b.data(), b.size()));
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifndef HALVEX_FUZZ_WHOLE_CONSOLE
  if (!SnesInit || !RtlSaveSnapshotToMemory || !RtlLoadSnapshotFromMemory || !RtlRollbackSaveToMemory ||
      !RtlRollbackLoadFromMemory)
    return 0;
#endif
  static bool booted = false;
  static std::vector<uint8_t> base, rollback;
  if (!booted) {
    if (!SnesInit(nullptr, 0)) return 0;
    base = save_now();
    rollback.resize(base.size() + 64 * 1024);
    rollback.resize(RtlRollbackSaveToMemory(rollback.data(), rollback.size()));
    booted = true;
  }
  if (size < 1) return 0;
  // Byte 0: bit 0 picks the raw input or edits of a valid stream, bit 1 the
  // snapshot or the rollback loader.
  uint8_t mode = data[0];
  data++;
  size--;
  const std::vector<uint8_t>& valid = (mode & 2) ? rollback : base;
  std::vector<uint8_t> stream;
  if (mode & 1) {
    stream = valid;
    // Edits: (u24 offset, value) quadruples; a trailing u24 truncates.
    size_t i = 0;
    for (; i + 4 <= size; i += 4) {
      size_t off = (size_t(data[i]) | size_t(data[i + 1]) << 8 | size_t(data[i + 2]) << 16) % stream.size();
      stream[off] = data[i + 3];
    }
    if (i + 3 <= size) stream.resize((size_t(data[i]) | size_t(data[i + 1]) << 8 | size_t(data[i + 2]) << 16) %
                                     (stream.size() + 1));
  } else {
    stream.assign(data, data + size);
  }
  std::vector<uint8_t> before = save_now();
  int ok = (mode & 2) ? RtlRollbackLoadFromMemory(stream.data(), stream.size())
                      : RtlLoadSnapshotFromMemory(stream.data(), stream.size());
  if (!ok && save_now() != before) abort();  // a failed load changed the machine
  if (ok) RtlLoadSnapshotFromMemory(base.data(), base.size());
  return 0;
}
