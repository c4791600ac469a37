// Whole-machine memory snapshot: one save plus one load (rewind and
// run-ahead take one every frame; the target is under 1 ms together).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "runtime/common_rtl.h"
#include "runtime/dispatch.h"
#include "runtime/game_rtl.h"
#include "runtime/snapshot.h"
#include "snes/snes.h"

namespace {

const GameInfo kGame = {"bench", nullptr, GameRunOneFrame, GameDrawPpuFrame, nullptr, "save", nullptr, nullptr,
                        nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};

bool boot() {
  static std::vector<uint8_t> rom;
  FILE* f = fopen(HALVEX_ROM_DIR "/audio_tone.sfc", "rb");
  if (!f) return false;
  rom.resize(1 << 20);
  rom.resize(fread(rom.data(), 1, rom.size(), f));
  fclose(f);
  RtlRegisterGame(&kGame);
  if (!SnesInit(rom.data(), int(rom.size()))) return false;
  cpu_select_empty_program();
  GameSessionReset();
  for (int i = 0; i < 30; i++) RtlRunFrame(0);
  return true;
}

void BM_SnapshotSaveLoad(benchmark::State& state) {
  if (!boot()) {
    state.SkipWithError("audio_tone.sfc missing");
    return;
  }
  std::vector<uint8_t> buf(RtlSaveSnapshotToMemory(nullptr, 0));
  for (auto _ : state) {
    size_t n = RtlSaveSnapshotToMemory(buf.data(), buf.size());
    int ok = RtlLoadSnapshotFromMemory(buf.data(), n);
    benchmark::DoNotOptimize(ok);
  }
  state.counters["bytes"] = double(buf.size());
}
BENCHMARK(BM_SnapshotSaveLoad)->Unit(benchmark::kMicrosecond);

void BM_RollbackSaveLoad(benchmark::State& state) {
  if (!boot()) {
    state.SkipWithError("audio_tone.sfc missing");
    return;
  }
  std::vector<uint8_t> buf(RtlRollbackSnapshotBound());
  for (auto _ : state) {
    size_t n = RtlRollbackSaveToMemory(buf.data(), buf.size());
    int ok = RtlRollbackLoadFromMemory(buf.data(), n);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_RollbackSaveLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
