// Whole frames of synthetic scenes through the scanline renderer; the
// reported time per iteration is one 224-line frame. On a busy host read
// the cost with callgrind: ppu_runLine's inclusive count over its calls,
// times 225 (lines 0-224 make a frame), is the frame's.
//   valgrind --tool=callgrind bench_ppu_bench --benchmark_filter=NAME
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "snes/ppu/ppu.h"
#include "snes/ppu/ppu_widescreen.h"

namespace {

struct Scene {
  Ppu* p;
  std::vector<uint8_t> fb = std::vector<uint8_t>(256 * 1024);
  uint32_t seed = 12345;
  uint32_t rnd() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  }
  explicit Scene(uint32_t flags = 0) {
    p = ppu_init();
    PpuBeginDrawing(p, fb.data(), 1024, flags);
    for (int i = 0; i < 0x8000; i++) p->vram[i] = uint16_t(rnd());
    for (int i = 0; i < 256; i++) {
      ppu_write(p, 0x21, uint8_t(i));
      uint16_t c = uint16_t(rnd() & 0x7FFF);
      ppu_write(p, 0x22, uint8_t(c));
      ppu_write(p, 0x22, uint8_t(c >> 8));
    }
    ppu_write(p, 0x00, 0x0F);
  }
  ~Scene() { ppu_free(p); }
  void sprites(int count) {
    ppu_write(p, 0x01, 0x03 << 5 | 0x02);  // 16/32, base $4000
    ppu_write(p, 0x02, 0);
    ppu_write(p, 0x03, 0);
    for (int i = 0; i < 128; i++) {
      bool on = i < count;
      ppu_write(p, 0x04, uint8_t(on ? rnd() % 240 : 0));
      ppu_write(p, 0x04, uint8_t(on ? rnd() % 224 : 240));
      ppu_write(p, 0x04, uint8_t(rnd()));
      ppu_write(p, 0x04, uint8_t((rnd() & 0xFE) | 0x30));
    }
    for (int i = 0; i < 32; i++) ppu_write(p, 0x04, 0);  // all small, X < 256
  }
  void frame() {
    ppu_runLine(p, 0);
    for (int l = 1; l <= 224; l++) ppu_runLine(p, l);
  }
};

void mode1_setup(Scene& s) {
  Ppu* p = s.p;
  ppu_write(p, 0x05, 0x09);  // mode 1, BG3 priority
  ppu_write(p, 0x07, 0x50);  // BG1 map $5000
  ppu_write(p, 0x08, 0x58);
  ppu_write(p, 0x09, 0x60);
  ppu_write(p, 0x0B, 0x10);  // BG1 $0000, BG2 $1000
  ppu_write(p, 0x0C, 0x02);  // BG3 $2000
  ppu_write(p, 0x0D, 13);
  ppu_write(p, 0x0D, 0);
  ppu_write(p, 0x0F, 77);
  ppu_write(p, 0x0F, 0);
  ppu_write(p, 0x2C, 0x17);
  s.sprites(64);
}

void BM_Mode1ThreeLayers64Sprites(benchmark::State& state) {
  Scene s;
  mode1_setup(s);
  for (auto _ : state) {
    s.frame();
    benchmark::DoNotOptimize(s.fb.data());
  }
  state.SetLabel("time = one 224-line frame");
}
BENCHMARK(BM_Mode1ThreeLayers64Sprites)->Unit(benchmark::kMicrosecond);

// The same scene through the per-layer renderer.
void BM_PerLayerMode1ThreeLayers64Sprites(benchmark::State& state) {
  Scene s(kPpuRenderPerLayer);
  mode1_setup(s);
  for (auto _ : state) {
    s.frame();
    benchmark::DoNotOptimize(s.fb.data());
  }
  state.SetLabel("time = one 224-line frame");
}
BENCHMARK(BM_PerLayerMode1ThreeLayers64Sprites)->Unit(benchmark::kMicrosecond);

// A widened 400-pixel line (72 extra columns on each side), per-layer.
void BM_PerLayerMode1Widened400(benchmark::State& state) {
  Scene s(kPpuRenderPerLayer);
  mode1_setup(s);
  std::vector<uint8_t> wide(size_t(224) * 400 * 4);
  PpuBeginDrawing(s.p, wide.data(), 400 * 4, kPpuRenderPerLayer);
  PpuSetExtraSpace(s.p, 72);
  PpuSetWidescreenBg3Widen(s.p, 1);
  for (auto _ : state) {
    s.frame();
    benchmark::DoNotOptimize(wide.data());
  }
  state.SetLabel("time = one 224-line frame of 400 pixels");
}
BENCHMARK(BM_PerLayerMode1Widened400)->Unit(benchmark::kMicrosecond);

// A rotated Mode 7 plane with 32 sprites.
void mode7_setup(Scene& s) {
  Ppu* p = s.p;
  ppu_write(p, 0x05, 0x07);
  auto w16 = [&](uint8_t r, uint16_t v) {
    ppu_write(p, r, uint8_t(v));
    ppu_write(p, r, uint8_t(v >> 8));
  };
  w16(0x1B, 0x00DD);  // ~30 degrees, slight zoom
  w16(0x1C, 0x0080);
  w16(0x1D, 0xFF80);
  w16(0x1E, 0x00DD);
  w16(0x1F, 0x0080);
  w16(0x20, 0x0080);
  ppu_write(p, 0x1A, 0x00);
  ppu_write(p, 0x2C, 0x11);
  s.sprites(32);
}

void BM_Mode7Rotated(benchmark::State& state) {
  Scene s;
  mode7_setup(s);
  for (auto _ : state) {
    s.frame();
    benchmark::DoNotOptimize(s.fb.data());
  }
  state.SetLabel("time = one 224-line frame");
}
BENCHMARK(BM_Mode7Rotated)->Unit(benchmark::kMicrosecond);

// The rotated plane ending on screen (M7SEL bit 7: transparent outside),
// scrolled so that the plane's corner lies in the picture.
void BM_Mode7RotatedClipped(benchmark::State& state) {
  Scene s;
  mode7_setup(s);
  Ppu* p = s.p;
  ppu_write(p, 0x1A, 0x80);
  ppu_write(p, 0x0D, 0x80);  // M7HOFS -128
  ppu_write(p, 0x0D, 0x1F);
  ppu_write(p, 0x0E, 0xC0);  // M7VOFS -64
  ppu_write(p, 0x0E, 0x1F);
  for (auto _ : state) {
    s.frame();
    benchmark::DoNotOptimize(s.fb.data());
  }
  state.SetLabel("time = one 224-line frame");
}
BENCHMARK(BM_Mode7RotatedClipped)->Unit(benchmark::kMicrosecond);

// The rotated plane drawn again at four times the resolution.
void BM_Mode7HdScale4(benchmark::State& state) {
  Scene s;
  mode7_setup(s);
  Ppu* p = s.p;
  const size_t pitch = 256 * 4 * 4;
  std::vector<uint32_t> hd(pitch / 4 * 4 * 224);
  PpuBindMode7HdSurface(p, hd.data(), hd.size() * 4, pitch, 256, 224, 4);
  for (auto _ : state) {
    s.frame();
    benchmark::DoNotOptimize(hd.data());
  }
  state.SetLabel("time = one 224-line frame, normal and HD");
}
BENCHMARK(BM_Mode7HdScale4)->Unit(benchmark::kMicrosecond);

void BM_ColourMathWithWindows(benchmark::State& state) {
  Scene s;
  mode1_setup(s);
  Ppu* p = s.p;
  ppu_write(p, 0x2C, 0x13);  // main: BG1, BG2, sprites
  ppu_write(p, 0x2D, 0x04);  // sub: BG3
  ppu_write(p, 0x2E, 0x01);  // BG1 masked by its window
  ppu_write(p, 0x23, 0x03);  // BG1: window 1 inverted
  ppu_write(p, 0x25, 0x20);  // colour window: window 1
  ppu_write(p, 0x26, 40);
  ppu_write(p, 0x27, 200);
  ppu_write(p, 0x30, 0x12);  // math inside the colour window, sub screen
  ppu_write(p, 0x31, 0x43);  // half add on BG1, BG2
  for (auto _ : state) {
    s.frame();
    benchmark::DoNotOptimize(s.fb.data());
  }
  state.SetLabel("time = one 224-line frame");
}
BENCHMARK(BM_ColourMathWithWindows)->Unit(benchmark::kMicrosecond);

// Mode 2 with offset per tile on both layers (BG3's map holds random
// offsets), through the per-pixel renderer.
void BM_Mode2OffsetPerTile(benchmark::State& state) {
  Scene s;
  Ppu* p = s.p;
  ppu_write(p, 0x05, 0x02);
  ppu_write(p, 0x07, 0x50);  // BG1 map $5000
  ppu_write(p, 0x08, 0x58);
  ppu_write(p, 0x09, 0x60);  // offset data: BG3 map $6000
  ppu_write(p, 0x0B, 0x10);
  ppu_write(p, 0x0D, 5);
  ppu_write(p, 0x0D, 0);
  ppu_write(p, 0x2C, 0x13);
  s.sprites(32);
  for (auto _ : state) {
    s.frame();
    benchmark::DoNotOptimize(s.fb.data());
  }
  state.SetLabel("time = one 224-line frame");
}
BENCHMARK(BM_Mode2OffsetPerTile)->Unit(benchmark::kMicrosecond);

// Half-add of the fixed colour over a windowed part of the line, no sub
// screen.
void BM_FixedColourMathWithWindow(benchmark::State& state) {
  Scene s;
  mode1_setup(s);
  Ppu* p = s.p;
  ppu_write(p, 0x25, 0x20);  // colour window: window 1
  ppu_write(p, 0x26, 40);
  ppu_write(p, 0x27, 200);
  ppu_write(p, 0x30, 0x10);  // math inside the colour window, fixed colour
  ppu_write(p, 0x31, 0x53);  // half add on BG1, BG2, sprites
  ppu_write(p, 0x32, 0x3F);
  for (auto _ : state) {
    s.frame();
    benchmark::DoNotOptimize(s.fb.data());
  }
  state.SetLabel("time = one 224-line frame");
}
BENCHMARK(BM_FixedColourMathWithWindow)->Unit(benchmark::kMicrosecond);

}  // namespace
