// Interpreter throughput: a loop mixing loads, stores, ALU, branches,
// JSR/RTS and both register widths, on a flat 16 MiB RAM bus (with and
// without word callbacks) and on the CPU-state bus's work-RAM path, with and
// without the interpreter's inline read and write pages.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/cpu_bus.h"
#include "runtime/cpu_state.h"
#include "runtime/interp/interp816.h"
#include "runtime/write_log.h"

namespace {

struct FlatBus {
  std::vector<uint8_t> store = std::vector<uint8_t>(1u << 24);
  uint8_t* mem = store.data();
};

uint8_t rd(void* o, uint32_t a) { return static_cast<FlatBus*>(o)->mem[a & 0xFFFFFF]; }
void wr(void* o, uint32_t a, uint8_t v) { static_cast<FlatBus*>(o)->mem[a & 0xFFFFFF] = v; }
bool rd16(void* o, uint32_t lo, uint32_t hi, uint16_t* out) {
  uint8_t* m = static_cast<FlatBus*>(o)->mem;
  *out = uint16_t(m[lo & 0xFFFFFF] | (m[hi & 0xFFFFFF] << 8));
  return true;
}
bool wr16(void* o, uint32_t lo, uint32_t hi, uint16_t v, int) {
  uint8_t* m = static_cast<FlatBus*>(o)->mem;
  m[lo & 0xFFFFFF] = uint8_t(v);
  m[hi & 0xFFFFFF] = uint8_t(v >> 8);
  return true;
}

// Native mode program at $00:8000 (looping forever):
//   main: REP #$30 ; LDX #$0040
//   loop: LDA $1000,X ; CLC ; ADC #$0123 ; STA $1100,X ; JSR sub
//         SEP #$20 ; LDA $20 ; EOR #$5A ; STA $21 ; INC $22 ; REP #$20
//         DEX ; DEX ; BNE loop ; BRA main
//   sub:  LDY #$0004 ; AND #$7FFF ; CMP #$1000 ; BCC +1 ; DEY ; RTS
const uint8_t kProgram[] = {
    0xC2, 0x30,              // 8000 REP #$30
    0xA2, 0x40, 0x00,        // 8002 LDX #$0040
    0xBD, 0x00, 0x10,        // 8005 LDA $1000,X
    0x18,                    // 8008 CLC
    0x69, 0x23, 0x01,        // 8009 ADC #$0123
    0x9D, 0x00, 0x11,        // 800C STA $1100,X
    0x20, 0x2A, 0x80,        // 800F JSR $802A
    0xE2, 0x20,              // 8012 SEP #$20
    0xA5, 0x20,              // 8014 LDA $20
    0x49, 0x5A,              // 8016 EOR #$5A
    0x85, 0x21,              // 8018 STA $21
    0xE6, 0x22,              // 801A INC $22
    0xC2, 0x20,              // 801C REP #$20
    0xCA,                    // 801E DEX
    0xCA,                    // 801F DEX
    0xD0, 0xE3,              // 8020 BNE $8005
    0x80, 0xDC,              // 8022 BRA $8000
    0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA,  // 8024 padding
    0xA0, 0x04, 0x00,        // 802A LDY #$0004
    0x29, 0xFF, 0x7F,        // 802D AND #$7FFF
    0xC9, 0x00, 0x10,        // 8030 CMP #$1000
    0x90, 0x01,              // 8033 BCC $8036
    0x88,                    // 8035 DEY
    0x60,                    // 8036 RTS
};

void run_mix(benchmark::State& state, bool word_callbacks) {
  FlatBus bus;
  std::memcpy(&bus.mem[0x8000], kProgram, sizeof kProgram);
  bus.mem[0xFFFC] = 0x00;
  bus.mem[0xFFFD] = 0x80;
  for (int i = 0; i < 0x100; i++) bus.mem[0x1000 + i] = uint8_t(i * 7);
  Interp816* cpu = interp816_init(&bus, rd, wr);
  if (word_callbacks) {
    cpu->read16 = rd16;
    cpu->write16 = wr16;
  }
  interp816_reset(cpu);
  cpu->e = 0;  // native mode
  cpu->sp = 0x1FFF;
  uint64_t insns = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; i++) interp816_runOpcode(cpu);
    insns += 10000;
  }
  benchmark::DoNotOptimize(cpu->a);
  state.counters["instr_per_s"] =
      benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
  interp816_free(cpu);
}

// The same program in work RAM ($7E:8000, data bank $7E, stack and direct
// page in low RAM), through the CPU-state bus's work-RAM path.
uint8_t wram_rd(void* o, uint32_t a) {
  return cpu_read8(static_cast<CpuState*>(o), uint8_t(a >> 16), uint16_t(a));
}
void wram_wr(void* o, uint32_t a, uint8_t v) {
  cpu_write8(static_cast<CpuState*>(o), uint8_t(a >> 16), uint16_t(a), v);
}

void run_wram(benchmark::State& state, bool pages) {
  static std::vector<uint8_t> ram(0x20000);
  CpuState st;
  cpu_state_init(&st, ram.data());
  std::memcpy(&ram[0x8000], kProgram, sizeof kProgram);
  for (int i = 0; i < 0x100; i++) ram[0x1000 + i] = uint8_t(i * 7);
  Interp816* cpu = interp816_init(&st, wram_rd, wram_wr);
  // Inline pages as the interpreter bridge enters them: reads of banks
  // $7E/$7F, writes there and to the low work RAM of bank 0, shut while
  // the write log is on.
  static std::vector<const uint8_t*> table(4096);
  static std::vector<uint8_t*> wtable(4096);
  if (pages) {
    for (int p = 0; p < 32; p++) table[0x7E0 + p] = wtable[0x7E0 + p] = ram.data() + p * 0x1000;
    for (int p = 0; p < 2; p++) wtable[p] = ram.data() + p * 0x1000;
    cpu->read_pages = table.data();
    cpu->write_pages = wtable.data();
    cpu->write_gate = &g_wlog_any;
    cpu->open_bus = &st.open_bus;
  }
  cpu->e = 0;
  cpu->mf = cpu->xf = 1;
  cpu->sp = 0x1FFF;
  cpu->k = 0x7E;
  cpu->db = 0x7E;
  cpu->pc = 0x8000;
  uint64_t insns = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; i++) interp816_runOpcode(cpu);
    insns += 10000;
  }
  benchmark::DoNotOptimize(cpu->a);
  state.counters["instr_per_s"] =
      benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
  interp816_free(cpu);
}

void BM_InterpMix_WorkRamBus(benchmark::State& state) { run_wram(state, false); }
void BM_InterpMix_WorkRamPages(benchmark::State& state) { run_wram(state, true); }
void BM_InterpMix_ByteBus(benchmark::State& state) { run_mix(state, false); }
void BM_InterpMix_WordCallbacks(benchmark::State& state) { run_mix(state, true); }

}  // namespace

BENCHMARK(BM_InterpMix_ByteBus);
BENCHMARK(BM_InterpMix_WordCallbacks);
BENCHMARK(BM_InterpMix_WorkRamBus);
BENCHMARK(BM_InterpMix_WorkRamPages);
