// The frame driver on small synthetic LoROM scenes: mode 1 with three
// backgrounds and sprites on screen, VRAM, CGRAM and OAM filled by DMA, NMI
// on, and a main loop of one kind, everything interpreted (empty dispatch
// table), as romrun runs a cartridge:
//   InterpAluPlain, InterpAluSuperFx: INX; DEY; ADC #1; BRA, no sprites, on
//     a plain header and on a Super FX header with RAM and battery
//     (instructions a second: instr_per_s)
//   WaitPollFrame: 64 sprites, the CPU polls BIT $4210; BPL; BRA (frames a
//     second: fps; the wait loop's steps charged without running them and
//     the frame driver's deadlines the skip went on through, a frame:
//     skipped_steps, skip_deadlines)
//   WaitWaiFrame: the same picture, the CPU waits with WAI; BRA (fps)
//   WaitPollOverWai: a polled frame's time over a WAI frame's, the two
//     scenes in turn in one process (poll_over_wai)
// The host instructions a skipped wait costs are callgrind's count of
// romrun on a scene like this one, the wait skip's own (`wait_loop_skip`
// less its callees) over the deadlines it went on through
// (docs/performance.md).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "cpu/interp816.h"
#include "runtime/frame/run_frame.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/frame/frame_driver.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"

namespace {

const GameInfo kSceneGame = {"bench", nullptr, GameRunOneFrame, GameDrawPpuFrame, nullptr, "save", nullptr, nullptr,
                             nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};

enum class Loop { kWai, kPoll, kAlu };

// A 128 KiB LoROM image: the set-up code at $00:8000, the loop after it, an
// RTI for every vector, banks 1-2 pseudo-random bytes for VRAM and CGRAM,
// the OAM table at $00:9000.
std::vector<uint8_t> scene_image(int sprites, Loop loop, uint8_t cart_type) {
  std::vector<uint8_t> rom(0x20000, 0);
  uint32_t x = 12345;
  auto rnd = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return uint8_t(x >> 7);
  };
  for (uint32_t i = 0x8000; i < 0x18000; i++) rom[i] = rnd();
  std::vector<uint8_t> code;
  auto e = [&code](std::initializer_list<uint8_t> b) { code.insert(code.end(), b); };
  auto sta = [&e](uint16_t a) { e({0x8D, uint8_t(a), uint8_t(a >> 8)}); };
  auto lda = [&e](uint8_t v) { e({0xA9, v}); };
  auto ldx = [&e](uint16_t v) { e({0xA2, uint8_t(v), uint8_t(v >> 8)}); };
  auto stx = [&e](uint16_t a) { e({0x8E, uint8_t(a), uint8_t(a >> 8)}); };
  auto stz = [&e](uint16_t a) { e({0x9C, uint8_t(a), uint8_t(a >> 8)}); };
  e({0x78, 0x18, 0xFB, 0xC2, 0x10, 0xE2, 0x20});  // sei; clc; xce; rep #$10; sep #$20
  ldx(0x1FFF);
  e({0x9A});  // txs
  lda(0x8F);
  sta(0x2100);  // forced blank
  for (uint16_t r = 0x2101; r < 0x2134; r++) {
    if (r == 0x2104 || r == 0x2118 || r == 0x2119 || r == 0x2122) continue;
    stz(r);
    if ((r >= 0x210D && r <= 0x2114) || (r >= 0x211B && r <= 0x2120)) stz(r);  // write-twice registers
  }
  for (uint16_t r = 0x4200; r < 0x420E; r++) stz(r);
  lda(0x80);
  sta(0x2115);
  for (int bank = 1; bank <= 2; bank++) {  // VRAM: 32 KiB from each bank
    ldx(bank == 1 ? 0x0000 : 0x4000);
    stx(0x2116);
    lda(0x01);
    sta(0x4300);
    lda(0x18);
    sta(0x4301);
    ldx(0x8000);
    stx(0x4302);
    lda(uint8_t(bank));
    sta(0x4304);
    ldx(0x8000);
    stx(0x4305);
    lda(0x01);
    sta(0x420B);
  }
  stz(0x2121);  // CGRAM: 512 bytes from $01:8000
  lda(0x00);
  sta(0x4310);
  lda(0x22);
  sta(0x4311);
  ldx(0x8000);
  stx(0x4312);
  lda(0x01);
  sta(0x4314);
  ldx(512);
  stx(0x4315);
  lda(0x02);
  sta(0x420B);
  constexpr uint16_t kOamAt = 0x9000;  // OAM: 544 bytes from bank 0
  stz(0x2102);
  stz(0x2103);
  lda(0x00);
  sta(0x4320);
  lda(0x04);
  sta(0x4321);
  ldx(kOamAt);
  stx(0x4322);
  lda(0x00);
  sta(0x4324);
  ldx(544);
  stx(0x4325);
  lda(0x04);
  sta(0x420B);
  const uint8_t ppu[][2] = {{0x01, 0x62}, {0x05, 0x09}, {0x07, 0x50}, {0x08, 0x58},
                            {0x09, 0x60}, {0x0B, 0x10}, {0x0C, 0x02}, {0x2C, 0x17}};
  for (const auto& p : ppu) {
    lda(p[1]);
    sta(uint16_t(0x2100 + p[0]));
  }
  lda(0x0F);
  sta(0x2100);
  lda(0x80);
  sta(0x4200);  // NMI on
  switch (loop) {
    case Loop::kWai: e({0xCB, 0x80, 0xFD}); break;                          // wai; bra
    case Loop::kAlu: e({0xE8, 0x88, 0x69, 0x01, 0x80, 0xFA}); break;        // inx; dey; adc #1; bra
    case Loop::kPoll: e({0x2C, 0x10, 0x42, 0x10, 0xFB, 0x80, 0xF9}); break;  // bit $4210; bpl; bra
  }
  const uint16_t rti_at = uint16_t(0x8000 + code.size());
  e({0x40});
  std::copy(code.begin(), code.end(), rom.begin());
  for (int i = 0; i < 128; i++) {
    uint8_t* o = &rom[kOamAt - 0x8000 + 4 * i];
    if (i < sprites) {
      o[0] = uint8_t(i * 37);
      o[1] = uint8_t((i * 29) % 200);
      o[2] = uint8_t(i * 2);
      o[3] = uint8_t(0x30 | ((i & 7) << 1));
    } else {
      o[1] = 240;
    }
  }
  constexpr uint32_t h = 0x7FC0;
  const char title[] = "SCENE BENCH          ";
  for (int i = 0; i < 21; i++) rom[h + i] = uint8_t(title[i]);
  rom[h + 0x15] = 0x20;
  rom[h + 0x16] = cart_type;
  rom[h + 0x17] = 0x07;
  rom[h + 0x19] = 0x01;
  auto w16 = [&rom](uint32_t o, uint16_t v) {
    rom[o] = uint8_t(v);
    rom[o + 1] = uint8_t(v >> 8);
  };
  for (uint32_t o : {0x24u, 0x26u, 0x28u, 0x2Au, 0x2Cu, 0x2Eu, 0x34u, 0x36u, 0x38u, 0x3Au, 0x3Eu}) w16(h + o, rti_at);
  w16(h + 0x3C, 0x8000);
  w16(h + 0x1C, 0xFFFF);
  w16(h + 0x1E, 0);
  uint32_t sum = 0;
  for (uint8_t b : rom) sum += b;
  w16(h + 0x1C, uint16_t(~sum));
  w16(h + 0x1E, uint16_t(sum));
  return rom;
}

// Boots the scene and runs frames; false (the state skipped) where the
// console rejects it.
bool scene_boot(benchmark::State& state, std::vector<uint8_t>& rom, std::vector<uint8_t>& fb) {
  RtlRegisterGame(&kSceneGame);
  if (!SnesInit(rom.data(), int(rom.size()))) {
    state.SkipWithError("console rejected the scene");
    return false;
  }
  cpu_select_empty_program();
  GameSessionReset();
  fb.assign(256 * 1024, 0);
  if (g_ppu) PpuBeginDrawing(g_ppu, fb.data(), 1024, 0);
  for (int i = 0; i < 20; i++) RtlRunFrame(0);  // past the set-up code
  return true;
}

void run_alu(benchmark::State& state, uint8_t cart_type) {
  std::vector<uint8_t> rom = scene_image(0, Loop::kAlu, cart_type), fb;
  if (!scene_boot(state, rom, fb)) return;
  const uint64_t before = interp816_insns_total();
  for (auto _ : state) RtlRunFrame(0);
  state.counters["instr_per_s"] =
      benchmark::Counter(double(interp816_insns_total() - before), benchmark::Counter::kIsRate);
}

void run_wait(benchmark::State& state, Loop loop) {
  std::vector<uint8_t> rom = scene_image(64, loop, 0x00), fb;
  if (!scene_boot(state, rom, fb)) return;
  const uint64_t steps0 = interp_bridge_wait_steps_count(), deadlines0 = interp_bridge_deadline_event_count();
  for (auto _ : state) RtlRunFrame(0);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  const double frames = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["skipped_steps"] = double(interp_bridge_wait_steps_count() - steps0) / frames;
  state.counters["skip_deadlines"] = double(interp_bridge_deadline_event_count() - deadlines0) / frames;
}

// The seconds `frames` frames of the scene take, past its set-up.
double scene_seconds(benchmark::State& state, Loop loop, int frames) {
  std::vector<uint8_t> rom = scene_image(64, loop, 0x00), fb;
  if (!scene_boot(state, rom, fb)) return 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; i++) RtlRunFrame(0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void WaitPollOverWai(benchmark::State& state) {
  double poll = 0, wai = 0;
  for (auto _ : state) {
    poll += scene_seconds(state, Loop::kPoll, 60);
    wai += scene_seconds(state, Loop::kWai, 60);
  }
  state.counters["poll_over_wai"] = wai > 0 ? poll / wai : 0;
}

void InterpAluPlain(benchmark::State& state) { run_alu(state, 0x00); }
void InterpAluSuperFx(benchmark::State& state) { run_alu(state, 0x15); }
void WaitPollFrame(benchmark::State& state) { run_wait(state, Loop::kPoll); }
void WaitWaiFrame(benchmark::State& state) { run_wait(state, Loop::kWai); }

BENCHMARK(InterpAluPlain)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(InterpAluSuperFx)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(WaitPollFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(WaitWaiFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(WaitPollOverWai)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
