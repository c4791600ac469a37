// S-DSP per-frame cost: eight voices playing looping BRR samples with ADSR
// and GAIN envelopes, noise on one voice, the echo with its FIR filter on,
// pitch modulation off and on (tests/kit/dsp_scene.h). The benchmark's own
// figures are wall time (and "frames_per_s"). Host instructions per output
// frame come from callgrind, whose counts the machine's load does not move:
// each call of dsp_bench_frames makes kFrames frames, so
//   valgrind --tool=callgrind --toggle-collect='*dsp_bench_frames*'
//     build/bin/bench_dsp_bench --benchmark_filter=BM_Dsp8Voices$
// (one command line)
// gives the count, which divided by kFrames times the calls (callgrind_annotate
// --inclusive=yes) is the cost of one frame.
// BM_Dsp8VoicesOutputHash makes a fixed 196 x kFrames frames of each scene and
// puts a hash of every output frame, the echo buffer in audio RAM and the
// saved block in its label: two builds that print the same label made the
// same sound and left the unit the same.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "base/saveload.h"
#include "snes/audio/dsp.h"
#include "tests/kit/dsp_scene.h"

namespace {

constexpr int kFrames = 1024;

struct Rig {
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000);
  Dsp* dsp = nullptr;
  uint64_t frame = 0;
  explicit Rig(bool pitchModulation) {
    dsp = dsp_init(ram.data());
    dsp_reset(dsp);
    testkit::DspScene scene;
    scene.pitchModulation = pitchModulation;
    testkit::dsp_scene_start(dsp, scene);
  }
  ~Rig() { dsp_free(dsp); }
};

// kFrames frames of the scene with its score, as the APU makes them: one
// dsp_cycle a frame.
[[gnu::noinline]] void dsp_bench_frames(Rig& r) {
  for (int k = 0; k < kFrames; k++, r.frame++) {
    testkit::dsp_scene_step(r.dsp, r.frame);
    dsp_cycle(r.dsp);
  }
}

void run_scene(benchmark::State& state, bool pitchModulation) {
  Rig r(pitchModulation);
  double audible = 0;
  for (auto _ : state) {
    dsp_bench_frames(r);
    dsp_voices_to_records(r.dsp);
    for (const DspChannel& c : r.dsp->channel) audible += c.gain > 0;
    dsp_advance(r.dsp, dsp_available(r.dsp));
    benchmark::DoNotOptimize(r.dsp->outWrite);
  }
  state.counters["frames_per_s"] =
      benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
  // The voices sounding at the end of an iteration, on average.
  state.counters["voices_audible"] = audible / double(state.iterations());
}

void BM_Dsp8Voices(benchmark::State& state) { run_scene(state, false); }
BENCHMARK(BM_Dsp8Voices)->Unit(benchmark::kMicrosecond);

void BM_Dsp8VoicesPitchModulation(benchmark::State& state) { run_scene(state, true); }
BENCHMARK(BM_Dsp8VoicesPitchModulation)->Unit(benchmark::kMicrosecond);

struct HashVisitor {
  SaveLoadInfo sli;  // first member: the visitor's callback receives it
  uint64_t h = 0xCBF29CE484222325ull;
  void add(const void* p, size_t n) {
    for (size_t i = 0; i < n; i++) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 0x100000001B3ull;
  }
  static void func(SaveLoadInfo* s, void* buf, size_t len) { reinterpret_cast<HashVisitor*>(s)->add(buf, len); }
};

void BM_Dsp8VoicesOutputHash(benchmark::State& state) {
  char label[64] = {};
  int peak = 0;
  for (auto _ : state) {
    HashVisitor v;
    v.sli.func = &HashVisitor::func;
    v.sli.peek = nullptr;
    for (bool pm : {false, true}) {
      Rig r(pm);
      for (int call = 0; call < 196; call++) {
        dsp_bench_frames(r);
        const uint32_t n = dsp_available(r.dsp);
        for (uint32_t k = 0; k < n; k++) {
          int16_t lr[2];
          dsp_peek(r.dsp, k, &lr[0], &lr[1]);
          v.add(lr, sizeof lr);
          for (int16_t x : lr) peak = x > peak ? x : -x > peak ? -x : peak;
        }
        dsp_advance(r.dsp, n);
      }
      v.add(&r.ram[0xC000], 0x1000);
      // (The older form of the saved part, the bytes this hash was first taken over.)
      std::vector<uint8_t> block(kDspOlderBlockBytes);
      dsp_block_settle(r.dsp);
      ByteCursor<ByteStore> c{{block.data()}};
      dsp_block_layout<true>(c, *r.dsp);
      v.add(block.data(), block.size());
    }
    std::snprintf(label, sizeof label, "hash %016llx", static_cast<unsigned long long>(v.h));
  }
  state.SetLabel(label);
  state.counters["peak"] = peak;
}
BENCHMARK(BM_Dsp8VoicesOutputHash)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
