// SPC700 + S-DSP throughput: eight voices keyed on with echo and FIR, the
// SPC700 polling a timer, one second of console time (60 frames of 17,088
// APU cycles, each run to its end stamp) per iteration; and the idle unit of
// most ROMs, and the SPC700 busy. The "realtime_x" counter is the multiple
// of real time.
#include <benchmark/benchmark.h>

#include <cstring>

#include "snes/audio/apu.h"
#include "snes/audio/dsp.h"
#include "snes/audio/spc.h"

namespace {

void dspw(Apu* apu, uint8_t reg, uint8_t v) {
  apu_cpuWrite(apu, 0xF2, reg);
  apu_cpuWrite(apu, 0xF3, v);
}

Apu* make_busy_apu() {
  Apu* apu = apu_init();
  apu_reset(apu);
  uint8_t* ram = apu->ram;
  // Sound program at $0200: count timer-0 steps into $10 forever.
  //   loop: MOV A,$FD ; BEQ loop ; ADC A,$10 ; MOV $10,A ; BRA loop
  const uint8_t prog[] = {0xE4, 0xFD, 0xF0, 0xFC, 0x84, 0x10, 0xC4, 0x10, 0x2F, 0xF6};
  memcpy(&ram[0x0200], prog, sizeof(prog));
  // One looping BRR sample at $1000 (filter 1, a rough saw), directory at $0300.
  for (int b = 0; b < 4; b++) {
    uint8_t* blk = &ram[0x1000 + 9 * b];
    blk[0] = uint8_t(0xB4 | (b == 3 ? 0x03 : 0x00));
    for (int k = 1; k < 9; k++) blk[k] = uint8_t(0x10 * (k + b) + (7 - k));
  }
  ram[0x0300] = 0x00; ram[0x0301] = 0x10; ram[0x0302] = 0x00; ram[0x0303] = 0x10;
  apu_cpuWrite(apu, 0xF1, 0x01);  // timer 0 on, boot ROM off
  apu_cpuWrite(apu, 0xFA, 0x20);
  dspw(apu, 0x5D, 0x03);
  for (int v = 0; v < 8; v++) {
    const uint8_t r = uint8_t(v << 4);
    dspw(apu, r | 0, 0x30);
    dspw(apu, r | 1, 0x28);
    dspw(apu, r | 2, uint8_t(0x40 + 0x13 * v));
    dspw(apu, r | 3, uint8_t(0x08 + v));
    dspw(apu, r | 4, 0);
    dspw(apu, r | 5, 0xDF);
    dspw(apu, r | 6, 0xE0);  // sustain holds
    dspw(apu, r | 0xF, uint8_t(v == 0 ? 0x7F : 0x08));
  }
  dspw(apu, 0x0C, 0x60);
  dspw(apu, 0x1C, 0x60);
  dspw(apu, 0x2C, 0x30);
  dspw(apu, 0x3C, 0x30);
  dspw(apu, 0x0D, 0x40);   // feedback
  dspw(apu, 0x2D, 0x04);   // pitch modulation on voice 2
  dspw(apu, 0x4D, 0xFF);   // echo on every voice
  dspw(apu, 0x6D, 0x60);   // echo buffer at $6000
  dspw(apu, 0x7D, 0x04);   // 64 ms
  dspw(apu, 0x6C, 0x00);   // out of reset, unmuted, echo writes on
  dspw(apu, 0x4C, 0xFF);   // key on all eight
  apu->spc->pc = 0x0200;
  apu->cpuCyclesLeft = 0;
  return apu;
}

void BM_ApuOneSecond(benchmark::State& state) {
  Apu* apu = make_busy_apu();
  // Run as the frame driver does: one catch-up to each frame's end stamp,
  // with one port write per frame on the time line.
  uint64_t frame = 0;
  for (auto _ : state) {
    for (int f = 0; f < 60; f++, frame++) {
      apu_schedulePortWrite(apu, 0, uint8_t(frame), frame * 17088 + 4000);
      apu_runToGuestCycle(apu, (frame + 1) * 17088, 0x100000);
      // Keep the ring drained as the audio thread would.
      dsp_advance(apu->dsp, dsp_available(apu->dsp));
    }
    benchmark::DoNotOptimize(apu->ram[0x10]);
  }
  state.counters["voices_audible"] = 0;
  dsp_voices_to_records(apu->dsp);
  for (int v = 0; v < 8; v++)
    if (apu->dsp->channel[v].gain > 0) state.counters["voices_audible"] += 1;
  state.counters["realtime_x"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  apu_free(apu);
}
BENCHMARK(BM_ApuOneSecond)->Unit(benchmark::kMillisecond);

// Runs apu as the CPU side hands time over: about two small steps a
// scanline, for one second of console time per iteration, the ring kept
// drained.
void run_one_second_in_steps(benchmark::State& state, Apu* apu) {
  constexpr uint64_t kStep = 35;
  for (auto _ : state) {
    for (int f = 0; f < 60; f++) {
      uint64_t left = 17088;
      for (; left > kStep; left -= kStep) apu_run_cycles(apu, kStep);
      apu_run_cycles(apu, left);
      dsp_advance(apu->dsp, dsp_available(apu->dsp));
    }
    benchmark::DoNotOptimize(apu->ram[0x0400]);
    benchmark::DoNotOptimize(apu->outPorts[0]);
  }
  state.counters["realtime_x"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The unit as most ROMs leave it: the boot program waiting for the CPU's
// first word and the S-DSP in its soft reset.
void BM_ApuBootIdleOneSecond(benchmark::State& state) {
  Apu* apu = apu_init();
  apu_reset(apu);
  run_one_second_in_steps(state, apu);
  apu_free(apu);
}
BENCHMARK(BM_ApuBootIdleOneSecond)->Unit(benchmark::kMillisecond);

// The SPC700 busy the whole time, the S-DSP in its soft reset: a loop that
// counts through a page of audio RAM (it writes, so it is never taken for
// an idle poll), caught up in the same small steps.
void BM_ApuSpcBusyOneSecond(benchmark::State& state) {
  Apu* apu = apu_init();
  apu_reset(apu);
  // loop: MOV A,!$0300+X ; ADC A,#$03 ; MOV !$0300+X,A ; MOV !$0400+Y,A ;
  //       INC X ; INC Y ; CMP Y,#$40 ; BNE loop ; MOV Y,#0 ; BRA loop
  const uint8_t prog[] = {0xF5, 0x00, 0x03, 0x88, 0x03, 0xD5, 0x00, 0x03, 0xD6, 0x00, 0x04,
                          0x3D, 0xFC, 0xAD, 0x40, 0xD0, 0xEF, 0x8D, 0x00, 0x2F, 0xEB};
  memcpy(&apu->ram[0x0200], prog, sizeof(prog));
  apu->spc->pc = 0x0200;
  apu->cpuCyclesLeft = 0;
  run_one_second_in_steps(state, apu);
  apu_free(apu);
}
BENCHMARK(BM_ApuSpcBusyOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
