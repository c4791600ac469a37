// In-game facilities: run-ahead against a plain frame (target: one frame of
// run-ahead at most 2.2x a plain frame), one rewind snapshot into the ring
// (under 0.2 ms) and the flash guard on a 256x224 frame (under 0.3 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "overlay/recomp_flash_guard.h"
#include "overlay/snes_rewind.h"
#include "overlay/snes_runahead.h"
#include "bench/bench_console.h"
#include "runtime/frame/run_frame.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/frame/frame_driver.h"
#include "snes/audio/apu.h"
#include "snes/audio/dsp.h"
#include "snes/snes.h"

namespace {

bool boot() { return bench_boot_rom("audio_tone"); }

void drain() {
  Dsp* dsp = g_snes->apu->dsp;
  dsp_advance(dsp, dsp_available(dsp));
}

void capture(void*, int) {}

void BM_PlainFrame(benchmark::State& state) {
  if (!boot()) return state.SkipWithError("audio_tone.sfc missing");
  for (auto _ : state) {
    RtlRunFrame(0);
    drain();
  }
}
BENCHMARK(BM_PlainFrame)->Unit(benchmark::kMicrosecond);

void BM_RunAheadFrame(benchmark::State& state) {
  if (!boot()) return state.SkipWithError("audio_tone.sfc missing");
  snes_runahead_set_capture(capture, nullptr);
  snes_runahead_set_frames(int(state.range(0)));
  for (auto _ : state) {
    snes_runahead_run_frame(0);
    drain();
  }
  snes_runahead_set_frames(0);
  snes_runahead_set_capture(nullptr, nullptr);
}
BENCHMARK(BM_RunAheadFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_RewindSnapshot(benchmark::State& state) {
  if (!boot()) return state.SkipWithError("audio_tone.sfc missing");
  snes_rewind_set_defaults(1, 60, 1);
  snes_rewind_configure();
  std::vector<uint32_t> picture(256 * 224, 0xFF336699);
  for (int i = 0; i < 60; i++) snes_rewind_note_frame();  // every slot allocated
  for (auto _ : state) {
    snes_rewind_note_framebuffer(picture.data(), 256, 224);
    snes_rewind_note_frame();
  }
  snes_rewind_shutdown();
}
BENCHMARK(BM_RewindSnapshot)->Unit(benchmark::kMicrosecond);

void BM_FlashGuard(benchmark::State& state) {
  RecompFlashGuard* g = recomp_flash_guard_create();
  std::vector<uint32_t> dark(256 * 224, 0xFF101010), bright(256 * 224, 0xFFF0F0F0), frame;
  const bool flashing = state.range(0) != 0;
  int i = 0;
  for (auto _ : state) {
    frame = (flashing && (i++ & 1)) ? bright : dark;
    benchmark::DoNotOptimize(recomp_flash_guard_apply(g, frame.data(), 256, 224, 256 * 4));
  }
  recomp_flash_guard_destroy(g);
}
// 0: a steady picture passes through; 1: every frame is limited.
BENCHMARK(BM_FlashGuard)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
