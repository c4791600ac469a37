// Bank-00 routines natively and in the interpreter from the same states:
// the sound queue, the joypad words, a fade step through the game-mode
// dispatch and the division table copy (a block move). Each benchmark
// reports the interpreted-to-native time ratio as "speedup".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "game/bank00.h"
#include "game/bank00_rows.h"
#include "runtime/common_rtl.h"
#include "runtime/cpu_bus.h"
#include "runtime/dispatch.h"
#include "runtime/interp816.h"
#include "runtime/interp_bridge.h"
#include "runtime/recomp_hw.h"
#include "snes/snes.h"

namespace {

const GameInfo kBenchGame = {"bench", nullptr, nullptr, nullptr, nullptr, "save", nullptr,
                             nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};

std::vector<uint8_t> g_image;

bool console_ready() {
  static int state = 0;
  if (state) return state == 1;
  std::ifstream f(std::string(HALVEX_ROM_DIR) + "/bank00_core.sfc", std::ios::binary);
  g_image.assign(std::istreambuf_iterator<char>(f), {});
  RtlRegisterGame(&kBenchGame);
  state = (!g_image.empty() && SnesInit(g_image.data(), int(g_image.size()))) ? 1 : 2;
  if (state == 1) {
    size_t n = 0;
    const DispatchEntry* rows = bank00_rows(&n);
    cpu_select_program(rows, n, nullptr, 0);
    interp_bridge_set_scheduler_aot_policy(-1);
    snes_frame_counter = 0;
  }
  return state == 1;
}

struct Routine {
  RecompBody body;
  uint32_t pc;
  uint8_t p;
  uint8_t kind;
  void (*prepare)();
};

void prep_queue() { g_cpu.ram[0x57] = 0; }
void prep_fade() {
  g_cpu.ram[0x118] = 0;
  g_cpu.ram[0x200] = 0x03;
  g_cpu.ram[0x201] = 0;
}
void prep_none() {}

// Registers and the caller's return address, as a JSL/JSR from $00:F000.
void enter(const Routine& r) {
  CpuState* c = &g_cpu;
  r.prepare();
  c->e = 0;
  c->mf = (r.p >> 5) & 1;
  c->xf = (r.p >> 4) & 1;
  c->d = 0;
  c->a = 0x2C;
  c->x = 0;
  c->y = 0;
  c->dp = 0;
  c->db = 0;
  c->pb = 0;
  c->s = 0x01F0;
  if (r.kind == 3) cpu_write8(c, 0, c->s--, 0x00);
  const uint16_t ret = uint16_t(0xF000 + r.kind);
  cpu_write8(c, 0, c->s--, uint8_t(ret >> 8));
  cpu_write8(c, 0, c->s--, uint8_t(ret));
  c->entry_kind = r.kind;
  c->p = cpu_state_compose_p(c);
  recomp_runtime_reset_frame_state();
}

uint8_t b_read(void* o, uint32_t a) { return cpu_read8(static_cast<CpuState*>(o), uint8_t(a >> 16), uint16_t(a)); }
void b_write(void* o, uint32_t a, uint8_t v) { cpu_write8(static_cast<CpuState*>(o), uint8_t(a >> 16), uint16_t(a), v); }

void run_interp(Interp816* in, const Routine& r) {
  CpuState* c = &g_cpu;
  in->a = c->a;
  in->x = c->x;
  in->y = c->y;
  in->sp = c->s;
  in->dp = c->dp;
  in->db = c->db;
  in->k = uint8_t(r.pc >> 16);
  in->pc = uint16_t(r.pc);
  in->mf = c->mf;
  in->xf = c->xf;
  in->d = 0;
  in->e = 0;
  const uint16_t entry_s = c->s;
  for (int step = 0; step < 100000; step++) {
    const uint8_t op = b_read(c, (uint32_t(in->k) << 16) | in->pc);
    const int n = interp816_runOpcode(in);
    c->cycles += uint64_t(n);
    c->master_cycles += 8 * uint64_t(n);
    if ((op == 0x60 || op == 0x6B) && in->sp > entry_s) break;
  }
}

void BM_Speedup(benchmark::State& state, Routine r) {
  if (!console_ready()) {
    state.SkipWithError("bank00_core.sfc missing");
    return;
  }
  Interp816* in = interp816_init(&g_cpu, b_read, b_write);
  using clock = std::chrono::steady_clock;
  double native_ns = 0, interp_ns = 0;
  for (auto _ : state) {
    enter(r);
    auto t0 = clock::now();
    benchmark::DoNotOptimize(r.body(&g_cpu));
    auto t1 = clock::now();
    enter(r);
    auto t2 = clock::now();
    run_interp(in, r);
    auto t3 = clock::now();
    native_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    interp_ns += std::chrono::duration<double, std::nano>(t3 - t2).count();
  }
  interp816_free(in);
  const double n = double(state.iterations());
  state.counters["native_ns"] = native_ns / n;
  state.counters["interp_ns"] = interp_ns / n;
  state.counters["speedup"] = native_ns > 0 ? interp_ns / native_ns : 0;
}

BENCHMARK_CAPTURE(BM_Speedup, push_sound_queue, Routine{push_sound_queue_M1X1, 0x0085D2, 0x30, 3, prep_queue});
BENCHMARK_CAPTURE(BM_Speedup, push_sound_queue_pres_x, Routine{push_sound_queue_pres_x_M1X1, 0x00E372, 0x30, 2, prep_queue});
BENCHMARK_CAPTURE(BM_Speedup, joypad_words, Routine{CODE_00E507_M1X1, 0x00E507, 0x30, 2, prep_none});
BENCHMARK_CAPTURE(BM_Speedup, gamemode_fade_step, Routine{run_current_gamemode_M1X1, 0x008150, 0x30, 3, prep_fade});
BENCHMARK_CAPTURE(BM_Speedup, division_table_copy, Routine{copy_division_lookup_to_sram_M1X1, 0x00BE26, 0x30, 3, prep_none});

}  // namespace
