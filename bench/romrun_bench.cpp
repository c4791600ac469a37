// Frames per second of the frame driver on two fixture ROMs, run the way
// romrun runs them (empty dispatch table, everything interpreted):
//   CpuBound: a tight 65816 loop under forced blank (target >= 1,200 fps)
//   PpuHeavy: mode 1 background, sprites and an HDMA gradient on screen
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/frame/run_frame.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/frame/frame_driver.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"

namespace {

const GameInfo kBenchGame = {"bench", nullptr, GameRunOneFrame, GameDrawPpuFrame, nullptr, "save", nullptr, nullptr,
                             nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};

std::vector<uint8_t> load(const char* name) {
  std::string path = std::string(HALVEX_ROM_DIR) + "/" + name + ".sfc";
  std::vector<uint8_t> data;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    fclose(f);
  }
  return data;
}

void run_rom(benchmark::State& state, const char* name) {
  std::vector<uint8_t> rom = load(name);
  if (rom.empty()) {
    state.SkipWithError("fixture ROM missing");
    return;
  }
  RtlRegisterGame(&kBenchGame);
  if (!SnesInit(rom.data(), int(rom.size()))) {
    state.SkipWithError("console rejected the ROM");
    return;
  }
  cpu_select_empty_program();
  GameSessionReset();
  std::vector<uint8_t> fb(256 * 1024);
  if (g_ppu) PpuBeginDrawing(g_ppu, fb.data(), 1024, 0);
  for (int i = 0; i < 10; i++) RtlRunFrame(0);  // past the set-up code
  for (auto _ : state) RtlRunFrame(0);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void CpuBound(benchmark::State& state) { run_rom(state, "rt_busy"); }
void PpuHeavy(benchmark::State& state) { run_rom(state, "rt_mode1"); }

BENCHMARK(CpuBound)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(PpuHeavy)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
