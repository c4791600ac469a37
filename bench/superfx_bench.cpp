// Super FX throughput on a plot-heavy program: filled polygons (trapezoids
// with 8.8 fixed-point edges) in 4-bit mode over a 256 x 192 screen. The span
// routine runs from the instruction cache; the per-polygon set-up runs from
// ROM. Reports GSU instructions per second and the multiple of the chip's
// real speed (emulated master clocks per second / 21.477 MHz).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "base/env.h"
#include "snes/chips/superfx.h"
#include "snes/base/timing.h"

namespace {


void emit16(std::vector<uint8_t>& p, uint8_t op, uint16_t v) {
  p.push_back(op);
  p.push_back(uint8_t(v));
  p.push_back(uint8_t(v >> 8));
}

// ROM image: span routine at $00:8000, main program at $00:8200.
std::vector<uint8_t> build_rom(int polygons) {
  std::vector<uint8_t> rom(0x20000, 0);
  const uint8_t routine[] = {
      0x02,              // 8000 CACHE
      0xB3, 0x11, 0xC0,  // 8001 R1 = R3 >> 8   (left x)
      0xB4, 0x1C, 0xC0,  // 8004 R12 = R4 >> 8  (right x)
      0x2C, 0x61,        // 8007 R12 -= R1
      0xDC,              // 8009 INC R12       (span length)
      0x3C,              // 800A LOOP (R13 = $800A)
      0x4C,              // 800B PLOT (delay slot / last pixel)
      0xD2,              // 800C INC R2
      0x23, 0x55,        // 800D R3 += R5
      0x24, 0x56,        // 800F R4 += R6
      0xE7,              // 8011 DEC R7
      0x08, 0xED,        // 8012 BNE $8001
      0x01,              // 8014 NOP
      0x9B,              // 8015 JMP R11
      0x01,              // 8016 NOP
  };
  std::copy(std::begin(routine), std::end(routine), rom.begin());

  std::vector<uint8_t> p;
  emit16(p, 0xFD, 0x800A);  // IWT R13,#$800A
  std::mt19937 rng(12345);
  for (int i = 0; i < polygons; i++) {
    int h = 24 + int(rng() % 120);
    int y = int(rng() % (192 - h));
    int top_l = int(rng() % 200), top_w = int(rng() % 40);
    int bot_l = int(rng() % 200), bot_w = 16 + int(rng() % 40);
    int top_r = top_l + top_w, bot_r = bot_l + bot_w;
    // Edges in 8.8 fixed point, each moving linearly between its top and
    // bottom column (all inside 0..254), so the right edge stays right of
    // the left one on every line.
    int x0 = top_l << 8, x1 = (top_r << 8) | 0xFF;
    int dl = ((bot_l - top_l) << 8) / h, dr = ((bot_r - top_r) << 8) / h;
    emit16(p, 0xF3, uint16_t(x0));
    emit16(p, 0xF4, uint16_t(x1));
    emit16(p, 0xF5, uint16_t(dl));
    emit16(p, 0xF6, uint16_t(dr));
    emit16(p, 0xF7, uint16_t(h));
    emit16(p, 0xF2, uint16_t(y));
    p.push_back(0xA0);
    p.push_back(uint8_t(1 + i % 15));  // IBT R0,#colour
    p.push_back(0x4E);                 // COLOR
    p.push_back(0x94);                 // LINK #4
    emit16(p, 0xFF, 0x8000);           // IWT R15,#$8000
    p.push_back(0x01);                 // NOP
  }
  p.push_back(0x00);  // STOP
  p.push_back(0x01);
  std::copy(p.begin(), p.end(), rom.begin() + 0x200);
  return rom;
}

void BM_SuperFxPolygons(benchmark::State& state) {
  std::vector<uint8_t> rom = build_rom(48);
  std::vector<uint8_t> ram(0x20000, 0);
  SuperFx* s = superfx_create(rom.data(), uint32_t(rom.size()), ram.data(), uint32_t(ram.size()));
  superfx_cpu_write_io(s, 0x3039, 1);     // 21 MHz
  superfx_cpu_write_io(s, 0x3037, 0x20);  // fast multiply, IRQ unmasked
  superfx_cpu_write_io(s, 0x303A, 0x21);  // 4bpp, 192 rows
  superfx_cpu_write_io(s, 0x3038, 0x00);
  uint64_t clock = 0;
  uint64_t steps = 0, clocks = 0;
  for (auto _ : state) {
    uint64_t start_steps = s->step_count;
    uint64_t start_clock = clock;
    superfx_cpu_write_io(s, 0x301E, 0x00);
    superfx_cpu_write_io(s, 0x301F, 0x82);
    // The S-CPU polls once per scanline (1,364 master clocks).
    while (s->sfr & kSfrGO) {
      clock += kClocksPerLine;
      superfx_sync(s, clock);
    }
    (void)superfx_cpu_read_io(s, 0x3031);
    steps += s->step_count - start_steps;
    clocks += clock - start_clock;
    benchmark::DoNotOptimize(ram.data());
  }
  state.counters["gsu_instr_per_s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
  state.counters["x_real_speed"] = benchmark::Counter(double(clocks) / double(kMasterHz), benchmark::Counter::kIsRate);
  state.counters["instr_per_frame"] = double(steps) / double(state.iterations());
  superfx_destroy(s);
}
// HALVEX_BENCH_ITERATIONS=N runs exactly N frames, so that a callgrind count
// of one process divides by a known number of GSU instructions.
void fixed_iterations(benchmark::internal::Benchmark* b) {
  const long n = halvex_env_int("HALVEX_BENCH_ITERATIONS", 0);
  if (n > 0) b->Iterations(n);
}
BENCHMARK(BM_SuperFxPolygons)->Unit(benchmark::kMillisecond)->Apply(fixed_iterations);

}  // namespace
