// MSU-1 mixing cost: one video frame's worth of output (48,000 Hz / 60.0988
// frames) resampled from a looping 44,100 Hz track read from disk, per
// iteration. "frame_share_pct" is the share of a 16.64 ms frame it takes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/env.h"
#include "runtime/bus/apu_bridge.h"
#include "snes/audio/msu1.h"

namespace {

void BM_Msu1MixOneFrame(benchmark::State& state) {
  char tmpl[] = "/tmp/halvex-msu-bench-XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("no temp folder");
    return;
  }
  const std::string base = std::string(tmpl) + "/bench";
  {
    FILE* f = std::fopen((base + "-1.pcm").c_str(), "wb");
    const uint8_t head[8] = {'M', 'S', 'U', '1', 0, 0, 0, 0};
    std::fwrite(head, 1, 8, f);
    std::vector<int16_t> pcm(2 * 441000);
    for (size_t k = 0; k < pcm.size() / 2; k++) {
      pcm[2 * k] = int16_t(12000 * std::sin(k * 0.031));
      pcm[2 * k + 1] = int16_t(9000 * std::sin(k * 0.017));
    }
    std::fwrite(pcm.data(), 2, pcm.size(), f);
    std::fclose(f);
  }
  setenv("HALVEX_MSU1", base.c_str(), 1);
  halvex_env_reset_cache_for_tests();
  std::fflush(stdout);
  msu1_init();
  audio_out_set_rate(48000);
  msu1_write(0x2004, 1);
  msu1_write(0x2005, 0);
  msu1_write(0x2006, 200);
  msu1_write(0x2007, 3);
  const int frames = int(std::lround(48000.0 / 60.09881389744051));
  std::vector<int16_t> block(size_t(frames) * 2, 0);
  for (auto _ : state) {
    msu1_mix(block.data(), frames);
    benchmark::DoNotOptimize(block.data());
  }
  // Elapsed / (iterations × frame seconds / 100): percent of a frame.
  const double frame_s = 1.0 / 60.09881389744051;
  state.counters["frame_share_pct"] = benchmark::Counter(double(state.iterations()) * frame_s / 100.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  unsetenv("HALVEX_MSU1");
  halvex_env_reset_cache_for_tests();
  msu1_init();
  std::filesystem::remove_all(tmpl);
}
BENCHMARK(BM_Msu1MixOneFrame);

}  // namespace
