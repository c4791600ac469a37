// Fuzz entry: the snapshot and rollback loaders, from memory and from files
// (with the checksum trailer), on damaged streams of a console running a
// Super FX cartridge with its RAM and the audio unit. A load that fails must
// leave the console byte for byte as it was.
//
// The loaders need the whole console. A build of a few sources (without
// HALVEX_FUZZ_WHOLE_CONSOLE) links a target that does nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef HALVEX_FUZZ_WHOLE_CONSOLE
#include "runtime/frame/run_frame.h"
#include "base/crc32.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/frame/frame_driver.h"
#include "runtime/state/snapshot.h"
#include "snes/cart.h"
#include "snes/snes.h"
#include "tests/fuzz/fuzz_util.h"
#include "tests/kit/synth_rom.h"

namespace {

// The machine's state into `b` (its buffer is kept between inputs: large
// allocations per input would cost more than the loads under test).
void save_into(std::vector<uint8_t>& b) {
  // The size seldom changes: measure only when the kept buffer does not fit.
  if (!b.empty() && RtlSaveSnapshotToMemory(b.data(), b.size()) == b.size()) return;
  size_t need = RtlSaveSnapshotToMemory(nullptr, 0);
  b.resize(need);
  if (RtlSaveSnapshotToMemory(b.data(), b.size()) != need) abort();
}

std::vector<uint8_t> save_now() {
  std::vector<uint8_t> b;
  save_into(b);
  return b;
}

GameInfo g_game{};
std::string g_file;
std::vector<uint8_t> g_rom;

// A Super FX board (GSU-2 with its RAM and battery) whose program loops.
bool boot() {
  testkit::SynthRomSpec spec;
  spec.cart_type = 0x15;
  spec.expansion_ram = 0x05;
  spec.ram_size_byte = 0x05;
  spec.title = "FUZZ SUPERFX";
  testkit::SynthRom rom(spec);
  rom.put(0x008000, {0x78, 0x18, 0xFB, 0xEA, 0x80, 0xFD});  // sei clc xce; loop: nop; bra loop
  g_rom = rom.image();
  g_game.title = "fuzz";
  g_game.run_one_frame = GameRunOneFrame;
  g_game.draw_ppu_frame = GameDrawPpuFrame;
  RtlRegisterGame(&g_game);
  Snes* snes = SnesInit(g_rom.data(), int(g_rom.size()));
  if (!snes || !snes->cart || !snes->cart->superfx) abort();  // the blocks under test must exist
  cpu_select_empty_program();
  GameSessionReset();
  for (int i = 0; i < 3; i++) RtlRunFrame(0);
  return true;
}

void fix_trailer(std::vector<uint8_t>& f) {
  if (f.size() < 8 + kSnapshotTrailerSize) return;
  size_t body = f.size() - kSnapshotTrailerSize;
  uint32_t magic = kSnapshotTrailerMagic, len = uint32_t(body), crc = crc32_compute(f.data(), body);
  memcpy(&f[body], &magic, 4);
  memcpy(&f[body + 4], &len, 4);
  memcpy(&f[body + 8], &crc, 4);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_file = fuzzutil::temp_dir("snap") + "/slot.sav";
  fuzzutil::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool booted = boot();
  static std::vector<uint8_t> base, rollback, file;
  (void)booted;
  if (base.empty()) {
    base = save_now();
    rollback.resize(base.size() + 64 * 1024);
    rollback.resize(RtlRollbackSaveToMemory(rollback.data(), rollback.size()));
    if (!RtlSaveSnapshot(g_file.c_str())) abort();
    FILE* f = fopen(g_file.c_str(), "rb");
    if (!f) abort();
    file.resize(base.size() + kSnapshotTrailerSize);
    if (fread(file.data(), 1, file.size(), f) != file.size()) abort();
    fclose(f);
  }
  if (size < 1) return 0;
  // Byte 0: bit 0 picks the raw input or edits of a valid stream; bits 1-2
  // the loader (snapshot, rollback, file, file with the trailer repaired
  // after the edits so that the blocks behind the checksum are reached).
  uint8_t mode = data[0];
  data++;
  size--;
  int loader = (mode >> 1) & 3;
  const std::vector<uint8_t>& valid = loader == 1 ? rollback : loader >= 2 ? file : base;
  static std::vector<uint8_t> stream, before, after;
  if (mode & 1) {
    stream.assign(valid.begin(), valid.end());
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
  if (loader == 3) fix_trailer(stream);
  // The machine's state is saved again only after a load that succeeded: a
  // failed load must leave it as it was, which the check below holds it to.
  if (before.empty()) save_into(before);
  int ok;
  if (loader >= 2) {
    fuzzutil::write_file(g_file, stream.data(), stream.size());
    ok = RtlLoadSnapshot(g_file.c_str());
    // Only a file that ends in its trailer loads.
    if (ok && (stream.size() < 8 + kSnapshotTrailerSize ||
               memcmp(stream.data() + stream.size() - kSnapshotTrailerSize, "SCRC", 4) != 0))
      abort();
    // A file that holds its trailer and was edited without repair is refused.
    if (ok && loader == 2 && (mode & 1) && stream.size() == file.size() && stream != file &&
        memcmp(stream.data() + stream.size() - kSnapshotTrailerSize, file.data() + file.size() - kSnapshotTrailerSize,
               kSnapshotTrailerSize) == 0)
      abort();
  } else {
    ok = loader == 1 ? RtlRollbackLoadFromMemory(stream.data(), stream.size())
                     : RtlLoadSnapshotFromMemory(stream.data(), stream.size());
  }
  if (!ok) {
    save_into(after);
    if (after != before) abort();  // a failed load changed the machine
  }
  if (ok) {
    RtlLoadSnapshotFromMemory(base.data(), base.size());
    save_into(before);
  }
  return 0;
}

#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }
#endif
