// Whole-machine memory snapshot: one save plus one load (rewind and
// run-ahead take one every frame; the target is under 1 ms together).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/bench_console.h"
#include "runtime/frame/run_frame.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/frame/frame_driver.h"
#include "runtime/state/snapshot.h"
#include "snes/snes.h"

namespace {

bool boot() { return bench_boot_rom("audio_tone"); }

void BM_SnapshotSaveLoad(benchmark::State& state) {
  if (!boot()) {
    state.SkipWithError("audio_tone.sfc missing");
    return;
  }
  // The null call is made for its return value alone, the byte count that sizes the buffer. Sizing
  // it once here keeps the allocation out of the timed loop.
  std::vector<uint8_t> buf(RtlSaveSnapshotToMemory(nullptr, 0));
  for (auto _ : state) {
    size_t n = RtlSaveSnapshotToMemory(buf.data(), buf.size());
    // Loads the n bytes just written. No frame runs in between, so each pass times the copying of
    // a machine that stands still.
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
  // Sized from the bound rather than by a trial save, so the load below is handed n, the length
  // the save returned, and not the buffer's size.
  std::vector<uint8_t> buf(RtlRollbackSnapshotBound());
  for (auto _ : state) {
    size_t n = RtlRollbackSaveToMemory(buf.data(), buf.size());
    int ok = RtlRollbackLoadFromMemory(buf.data(), n);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_RollbackSaveLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
