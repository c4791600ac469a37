// Cartridge coprocessors other than the Super FX: the SA-1 CPU on a tight
// loop (against its 10.74 MHz clock), S-DD1 decompression throughput, and
// the DSP-1 command model's command rate.
#include <benchmark/benchmark.h>

#include <vector>

#include "snes/chips/dsp1.h"
#include "snes/chips/sa1.h"
#include "snes/chips/sdd1.h"
#include "snes/base/timing.h"
#include "tests/snes/chips/sdd1_encoder.h"

namespace {

// SA-1: DEX / BNE over I-RAM and ROM; the counter reports SA-1 seconds run
// per host second ("speed", 1.0 = real time).
void BM_Sa1TightLoop(benchmark::State& state) {
  std::vector<uint8_t> rom(0x100000, 0);
  const uint8_t code[] = {0x18, 0xFB, 0xC2, 0x10, 0xA2, 0xFF, 0xFF, 0xCA, 0xD0, 0xFD, 0x80, 0xF8};
  // clc; xce; rep #$10; ldx #$FFFF; loop: dex; bne loop; bra ldx
  for (size_t i = 0; i < sizeof code; i++) rom[i] = code[i];
  std::vector<uint8_t> ram(0x2000);
  Sa1* s = sa1_create(rom.data(), uint32_t(rom.size()), ram.data(), uint32_t(ram.size()));
  sa1_cpu_write(s, 0, 0x2203, 0x00);
  sa1_cpu_write(s, 0, 0x2204, 0x80);
  sa1_cpu_write(s, 0, 0x2200, 0x00);
  sa1_set_cpu_bus_address(s, 0x7E0000);
  const uint64_t frame = 357366;  // master clocks of one frame
  uint64_t clock = 0;
  for (auto _ : state) {
    clock += frame;
    sa1_sync(s, clock);
  }
  // The SA-1 runs at half the master clock: frame clocks of SA-1 time each.
  state.counters["speed"] =
      benchmark::Counter(double(state.iterations()) * double(frame) / double(kMasterHz), benchmark::Counter::kIsRate);
  state.counters["insns"] = benchmark::Counter(double(sa1_instructions_executed(s)), benchmark::Counter::kIsRate);
  sa1_destroy(s);
}
BENCHMARK(BM_Sa1TightLoop);

// Both decoders on the same stream: the fast one and the bit-serial
// reference it is checked against.
template <uint32_t (*kDecode)(uint8_t*, const uint8_t*, uint32_t, uint32_t)>
void BM_Sdd1(benchmark::State& state) {
  const int header = int(state.range(0));
  std::vector<uint8_t> data(65536);
  uint32_t x = 1;
  for (size_t i = 0; i < data.size(); i++) {
    x = x * 1103515245u + 12345u;
    // Tile-like planes, one byte in sixteen noise.
    data[i] = (x >> 28) == 0 ? uint8_t(x >> 20) : uint8_t((i & 0x10) ? 0xFF : 0x0F);
  }
  const auto stream = sdd1test::encode(data, uint8_t(header));
  std::vector<uint8_t> out(data.size());
  for (auto _ : state) {
    kDecode(out.data(), stream.data(), uint32_t(stream.size()), 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_Sdd1<sdd1_decompress>)->Name("BM_Sdd1Decompress")->Arg(0x00)->Arg(0xC0);
BENCHMARK(BM_Sdd1<sdd1_decompress_reference>)->Name("BM_Sdd1DecompressReference")->Arg(0x00)->Arg(0xC0);

// DSP-1 commands through the data register, as a game sends them.
void BM_Dsp1Commands(benchmark::State& state) {
  Dsp1* d = dsp1_create();
  d->hle_active = 1;
  dsp1_reset(d);
  uint64_t clock = 0;
  dsp1_sync(d, clock);
  const uint8_t command = uint8_t(state.range(0));
  int in = 0, out = 0;
  dsp1_hle_command_shape(command, &in, &out);
  uint16_t v = 0x1234;
  for (auto _ : state) {
    clock += 20000;
    dsp1_sync(d, clock);
    dsp1_write(d, 0, command);
    for (int i = 0; i < in; i++) {
      v = uint16_t(v * 31 + 7) & 0x3FFF;
      dsp1_write(d, 0, uint8_t(v));
      dsp1_write(d, 0, uint8_t(v >> 8));
    }
    clock += 20000;
    dsp1_sync(d, clock);
    for (int i = 0; i < out; i++) {
      benchmark::DoNotOptimize(dsp1_read(d, 0));
      benchmark::DoNotOptimize(dsp1_read(d, 0));
      clock += 100;
      dsp1_sync(d, clock);
    }
  }
  state.counters["commands"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  dsp1_destroy(d);
}
BENCHMARK(BM_Dsp1Commands)->Arg(0x00)->Arg(0x04)->Arg(0x28);

}  // namespace
