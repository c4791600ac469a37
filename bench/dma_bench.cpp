// The DMA unit's byte moves on a Super FX board (the game's), the console's
// DMA unit alone: no CPU run between the transfers.
//   DmaBytes/rom, /wram, /gsu_ram, /gsu_ram_across_8000: one general
//     transfer of 8 KiB into VRAM (mode 1 to $2118/$2119, forced blank)
//     from ROM $01:8000, work RAM $7E:2000 or game-pak RAM $70:0000 or
//     $70:7000 (on across $8000), started by the MDMAEN store.
//   DmaSplitDuringDisplay/gsu_ram, /gsu_ram_across_8000: one general
//     transfer of 12 KiB from game-pak RAM $70:0000 or $70:7000 (a chunk
//     across $8000) into VRAM (mode 1) started at line 40 with the screen
//     on, split at the beam's events: each line's render point (a line hook
//     that draws nothing) and HDMA point (one channel to COLDATA).
//   HdmaChannels: eight HDMA channels over a frame's 225 lines (tables in
//     ROM and work RAM, direct and indirect, one to four bytes a line, to
//     scroll, colour, window and CGRAM ports), from the frame's table load.
//   HdmaWaveTables: six HDMA channels over a frame's 225 lines with tables
//     built as a wave effect's: indirect tables of one-line entries whose
//     addresses walk a sine table, indirect and direct repeat entries and
//     direct entries that move once and hold for several lines (BG scroll,
//     window, colour and CGRAM ports), in ROM and work RAM.
// The counter bytes_per_s is the bytes moved a second. Host instructions a
// byte, which the machine's load does not move:
//   valgrind --tool=callgrind --toggle-collect='*move_once*'
//     build/bin/bench_dma_bench --benchmark_filter=NAME   (one line)
// and the collected total over the bytes the case prints on standard error
// (a transfer's or a frame's) times the calls of the case's move_once_*.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>

#include "runtime/frame/run_frame.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bus/register_access.h"
#include "snes/cart.h"
#include "snes/chips/superfx.h"
#include "snes/dma.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"
#include "tests/kit/dma_channel.h"
#include "tests/kit/synth_rom.h"

namespace {

constexpr uint16_t kBytes = 0x2000;

Snes* boot_superfx() {
  static const GameInfo game = {"bench", nullptr, nullptr, nullptr, nullptr, "save", nullptr,
                                nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};
  static std::vector<uint8_t> image;
  static Snes* snes = nullptr;
  if (snes) return snes;
  testkit::SynthRomSpec spec;
  spec.cart_type = 0x15;
  spec.title = "DMA BENCH";
  spec.size = 0x100000;
  testkit::SynthRom rom(spec);
  rom.put8(0x008000, 0x78);
  std::vector<uint8_t> data(0x7000);
  for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 13 + 5);
  rom.put(0x018000, data);
  // HDMA tables: $01:F000 direct, $01:F800 indirect (addresses into $7E:4000).
  std::vector<uint8_t> direct, indirect;
  for (int e = 0; e < 2; e++) {
    direct.push_back(0xF0);  // 112 lines, a transfer every line
    for (int k = 0; k < 112 * 4; k++) direct.push_back(uint8_t(k * 3 + e));
  }
  direct.push_back(0x00);
  for (int e = 0; e < 2; e++) {
    indirect.push_back(0xF0);
    indirect.push_back(uint8_t(e * 0xC0));
    indirect.push_back(0x40);
  }
  indirect.push_back(0x00);
  rom.put(0x01F000, direct);
  rom.put(0x01F800, indirect);
  image = rom.image();
  RtlRegisterGame(&game);
  snes = SnesInit(image.data(), int(image.size()));
  if (!snes || !snes->cart->superfx || !snes->cart->superfx->ram) return snes = nullptr;
  SuperFx* fx = snes->cart->superfx;
  for (uint32_t i = 0; i < fx->ram_size; i++) fx->ram[i] = uint8_t(i * 7 + 1);
  for (int i = 0; i < 0x20000; i++) snes->wram[i] = uint8_t(i * 5 + 2);
  WriteReg(0x2100, 0x80);  // forced blank: VRAM takes the bytes
  return snes;
}

using testkit::dma_channel;

[[gnu::noinline]] void move_once_general(uint32_t src) {
  WriteReg(0x2115, 0x80);
  WriteReg(0x2116, 0x00);
  WriteReg(0x2117, 0x20);
  dma_channel(0, 0x01, 0x18, src, kBytes, 0);
  WriteReg(0x420B, 0x01);
}

// The transfer rate in bytes a second, and the bytes a transfer or frame
// told once on standard error (`line` takes them as its one number).
void count_bytes(benchmark::State& state, uint32_t bytes, const char* line) {
  state.counters["bytes_per_s"] =
      benchmark::Counter(double(state.iterations()) * bytes, benchmark::Counter::kIsRate);
  static std::set<const char*> told;
  if (told.insert(line).second) std::fprintf(stderr, line, unsigned(bytes));
}

void BM_DmaBytes(benchmark::State& state, uint32_t src) {
  if (!boot_superfx()) {
    state.SkipWithError("Super FX console did not start");
    return;
  }
  for (auto _ : state) move_once_general(src);
  count_bytes(state, kBytes, "DmaBytes: %u bytes a transfer\n");
}
BENCHMARK_CAPTURE(BM_DmaBytes, rom, 0x018000u);
BENCHMARK_CAPTURE(BM_DmaBytes, wram, 0x7E2000u);
BENCHMARK_CAPTURE(BM_DmaBytes, gsu_ram, 0x700000u);
BENCHMARK_CAPTURE(BM_DmaBytes, gsu_ram_across_8000, 0x707000u);

constexpr uint16_t kSplitBytes = 0x3000;

void no_drawing(int, uint64_t) {}

// The beam to the next frame's line 40 (HDMA and the hook on the way).
[[gnu::noinline]] void beam_to_line_40(Snes* snes) {
  g_cpu.master_cycles += snes_master_clocks_until_line(snes, 40);
  WriteReg(0x2115, 0x80);
}

[[gnu::noinline]] void move_once_split(uint32_t src) {
  WriteReg(0x2116, 0x00);
  WriteReg(0x2117, 0x10);
  dma_channel(0, 0x01, 0x18, src, kSplitBytes, 0);
  WriteReg(0x420B, 0x01);
}

void BM_DmaSplitDuringDisplay(benchmark::State& state, uint32_t src) {
  Snes* snes = boot_superfx();
  if (!snes) {
    state.SkipWithError("Super FX console did not start");
    return;
  }
  const SnesLineRenderHook hook = snes_line_render_hook();
  snes_set_line_render_hook(no_drawing);
  dma_channel(7, 0x00, 0x32, 0x01F000, 0);  // COLDATA every line, ROM
  WriteReg(0x420C, 0x80);
  WriteReg(0x2100, 0x0F);
  for (auto _ : state) {
    beam_to_line_40(snes);
    move_once_split(src);
  }
  WriteReg(0x420C, 0x00);
  WriteReg(0x2100, 0x80);
  snes_set_line_render_hook(hook);
  count_bytes(state, kSplitBytes, "DmaSplitDuringDisplay: %u bytes a transfer\n");
}
BENCHMARK_CAPTURE(BM_DmaSplitDuringDisplay, gsu_ram, 0x700000u);
BENCHMARK_CAPTURE(BM_DmaSplitDuringDisplay, gsu_ram_across_8000, 0x707000u);

// The bytes a line's HDMA moves: the transfer length of every channel that
// transfers on it.
uint32_t line_bytes(const Dma* dma) {
  uint32_t n = 0;
  for (const DmaChannel& ch : dma->channel)
    if (ch.hdmaActive && !ch.terminated && ch.doTransfer) n += kDmaTransferLength[ch.mode & 7];
  return n;
}

// One frame of the eight channels; answers the bytes moved.
[[gnu::noinline]] uint32_t move_once_hdma(Dma* dma, bool count) {
  dma_initHdma(dma);
  uint32_t bytes = 0;
  for (int line = 0; line < 225; line++) {
    if (count) bytes += line_bytes(dma);
    dma_doHdma(dma);
  }
  return bytes;
}

// The channels HDMAEN's `enable` switches on, a frame of them an iteration.
void run_hdma_frames(benchmark::State& state, Snes* snes, uint8_t enable, const char* line) {
  WriteReg(0x420C, enable);
  const uint32_t bytes = move_once_hdma(snes->dma, true);
  for (auto _ : state) move_once_hdma(snes->dma, false);
  WriteReg(0x420C, 0x00);
  count_bytes(state, bytes, line);
}

void BM_HdmaChannels(benchmark::State& state) {
  Snes* snes = boot_superfx();
  if (!snes) {
    state.SkipWithError("Super FX console did not start");
    return;
  }
  dma_channel(0, 0x02, 0x0D, 0x01F000, 0);        // BG1HOFS twice, ROM
  dma_channel(1, 0x00, 0x32, 0x01F000, 0);        // COLDATA, ROM
  dma_channel(2, 0x03, 0x21, 0x01F000, 0);        // CGADD twice, CGDATA twice, ROM
  dma_channel(3, 0x41, 0x26, 0x01F800, 0, 0x7E);  // WH0/WH1, indirect from work RAM
  dma_channel(4, 0x04, 0x23, 0x01F000, 0);        // W12SEL-WH0, ROM
  dma_channel(5, 0x42, 0x0F, 0x01F800, 0, 0x7E);  // BG2HOFS twice, indirect
  dma_channel(6, 0x00, 0x2C, 0x01F000, 0);        // TM, ROM
  dma_channel(7, 0x02, 0x1B, 0x01F000, 0);        // M7A twice, ROM
  run_hdma_frames(state, snes, 0xFF, "HdmaChannels: %u bytes a frame\n");
}
BENCHMARK(BM_HdmaChannels);

// The wave's tables in work RAM: at $7E:6000 the sine bytes (512), at
// $7E:7000 (ch 0) 225 one-line indirect entries into them, at $7E:7400 (ch 1)
// indirect repeat entries of 16 lines, at $7E:7600 (ch 3) direct entries of
// 8 lines that move once, at $7E:7800 (ch 4) indirect repeat entries of 64
// lines, at $7E:7A00 (ch 5) one-line direct entries of four bytes.
void wave_tables(Snes* snes) {
  uint8_t* w = snes->wram;
  for (int i = 0; i < 512; i++) w[0x6000 + i] = uint8_t(128 + 100 * std::sin(i * 0.049));
  auto put = [&](uint32_t at, std::initializer_list<int> bytes) {
    for (int b : bytes) w[at++] = uint8_t(b);
    return at;
  };
  uint32_t a = 0x7000;
  for (int l = 0; l < 225; l++) a = put(a, {0x01, (l * 6) & 0xFF, 0x60 + (((l * 6) >> 8) & 1)});
  put(a, {0});
  a = 0x7400;
  for (int e = 0; e < 15; e++) a = put(a, {0x90, (e * 40) & 0xFF, 0x60});
  put(a, {0});
  a = 0x7600;
  for (int e = 0; e < 29; e++) a = put(a, {0x08, e * 3, 0});
  put(a, {0});
  a = 0x7800;
  for (int e = 0; e < 4; e++) a = put(a, {0xC0, e * 16, 0x61});
  put(a, {0});
  a = 0x7A00;
  for (int l = 0; l < 225; l++) a = put(a, {0x01, l & 0x7F, 0, l, l >> 1});
  put(a, {0});
}

void BM_HdmaWaveTables(benchmark::State& state) {
  Snes* snes = boot_superfx();
  if (!snes) {
    state.SkipWithError("Super FX console did not start");
    return;
  }
  wave_tables(snes);
  dma_channel(0, 0x42, 0x0D, 0x7E7000, 0, 0x7E);  // BG1HOFS twice, one-line indirect entries
  dma_channel(1, 0x42, 0x0F, 0x7E7400, 0, 0x7E);  // BG2HOFS twice, indirect repeat
  dma_channel(2, 0x00, 0x32, 0x01F000, 0);        // COLDATA, direct repeat, ROM
  dma_channel(3, 0x02, 0x0E, 0x7E7600, 0);        // BG1VOFS twice, once each 8 lines
  dma_channel(4, 0x41, 0x26, 0x7E7800, 0, 0x7E);  // WH0/WH1, indirect repeat
  dma_channel(5, 0x03, 0x21, 0x7E7A00, 0);        // CGADD twice, CGDATA twice, one-line entries
  run_hdma_frames(state, snes, 0x3F, "HdmaWaveTables: %u bytes a frame\n");
}
BENCHMARK(BM_HdmaWaveTables);

}  // namespace
