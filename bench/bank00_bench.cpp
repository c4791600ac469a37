// Bank-00 routines natively and in the interpreter from the same states:
// the sound queue, the joypad words, a fade step through the game-mode
// dispatch, the division table copy (a block move), the VRAM queue
// consumer and the background tile animation. Each benchmark reports wall
// time: the interpreted-to-native ratio as "wall_speedup", from
// "wall_native_ns" and "wall_interp_ns".
//
// Timing: each timed section runs a batch of set-up + run pairs; the same
// batch of set-ups alone is timed too and taken off both, so that neither
// the clock reads nor the set-up count as the routine's time. Each of the
// three batches counts at its fastest over the iterations (a batch the
// machine's load slowed is not the routine's time; one run alone is too
// short for the clock, which steps by 10 ns here), and each batch of runs
// follows a run of its own kind, so that its first run does not find the
// caches as the other kind left them. Register stores a routine's runs
// leave standing are made once, before its runs, not in each set-up.
// Callgrind, whose counts the machine's load does not move, reads one
// routine's runs by the functions each kind goes through (`native_run` and
// `interp_run`, entered as often): their inclusive instructions per call
// give its speed-up:
//   valgrind --tool=callgrind --toggle-collect='*native_run*'
//     --toggle-collect='*interp_run*' build/bin/bench_bank00_bench
//     --benchmark_filter='/push_sound_queue$'   (one line)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/bank00.h"
#include "game/bank00_anim.h"
#include "game/bank00_rows.h"
#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bodies/dispatch.h"
#include "cpu/interp816.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bodies/protocol.h"
#include "snes/cart.h"
#include "snes/chips/superfx.h"
#include "snes/refresh.h"
#include "snes/snes.h"

namespace {

const GameInfo kBenchGame = {"bench", nullptr, nullptr, nullptr, nullptr, "save", nullptr,
                             nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};

std::vector<uint8_t> g_image;
std::string g_loaded;

// Makes build/roms/NAME.sfc the console's cartridge (once while it stays).
bool use_image(const char* name) {
  if (g_loaded == name) return true;
  std::ifstream f(std::string(HALVEX_ROM_DIR) + "/" + name + ".sfc", std::ios::binary);
  g_image.assign(std::istreambuf_iterator<char>(f), {});
  RtlRegisterGame(&kBenchGame);
  if (g_image.empty() || !SnesInit(g_image.data(), int(g_image.size()))) return false;
  size_t n = 0;
  const DispatchEntry* rows = bank00_rows(&n);
  cpu_select_program(rows, n, nullptr, 0);
  interp_bridge_set_scheduler_aot_policy(-1);
  snes_frame_counter = 0;
  g_loaded = name;
  return true;
}

struct Routine {
  const char* image;
  RecompBody body;
  uint32_t pc;
  uint8_t p;
  uint8_t kind;
  void (*prepare)();
  uint16_t dp = 0;
  uint16_t x = 0;
  // Register stores the routine's runs leave as they find them: made once,
  // before its runs (a store in each set-up would catch the console up over
  // the clocks the run before charged, which neither kind's run does).
  void (*registers)() = nullptr;
};

void wr(uint32_t a, uint8_t v) { cpu_write8(&g_cpu, uint8_t(a >> 16), uint16_t(a), v); }
void wr16(uint32_t a, uint16_t v) {
  wr(a, uint8_t(v));
  wr(a + 1, uint8_t(v >> 8));
}

void prep_queue() { g_cpu.ram[0x57] = 0; }
void prep_fade() {
  g_cpu.ram[0x118] = 0;
  g_cpu.ram[0x200] = 0x03;
  g_cpu.ram[0x201] = 0;
}
void prep_none() {}
// The VRAM transfer queue: the default list holding no record, or one
// 32-byte record from $7E:5000 (forced blank, so VRAM takes it).
void prep_vram_empty() {
  wr16(0x000129, 0);
  wr16(0x7E4800, 0x4802);
}
void forced_blank() { wr(0x002100, 0x80); }
void prep_vram_one() {
  wr16(0x000129, 0);
  wr16(0x7E4800, 0x480E);
  const uint8_t rec[12] = {0x00, 0x10, 0x80, 0x01, 0x18, 0x00, 0x50, 0x7E, 0x20, 0x00, 0x0E, 0x48};
  for (int i = 0; i < 12; i++) wr(0x7E4802u + i, rec[i]);
}
// The tile animation's working conditions: D = $420B, X = $01, channel 0
// at $1801 with its count at 0 (where each transfer leaves it), VMAIN $80,
// forced blank; animation index 0 on frame 0.
void anim_registers() {
  wr(0x002100, 0x80);
  wr(0x002115, 0x80);
  wr(0x004300, 0x01);
  wr(0x004301, 0x18);
  wr(0x004305, 0x00);
  wr(0x004306, 0x00);
}
// The animation's index words: $00:0148 in work RAM, $00:7974 in the
// game-pak RAM's window ($6000-$7FFF: its first 8 KiB), put back in place
// (through the bus the store to the window would first catch the Super FX
// up over the clocks the run before charged).
void anim_index(uint16_t index, uint16_t phase) {
  g_cpu.ram[0x148] = uint8_t(index);
  g_cpu.ram[0x149] = uint8_t(index >> 8);
  uint8_t* fx_ram = g_snes->cart->superfx->ram;
  fx_ram[0x1974] = uint8_t(phase);
  fx_ram[0x1975] = uint8_t(phase >> 8);
}
void prep_anim() { anim_index(0, 0); }
// Animation index 4: the routine that copies nothing (the driver's own work).
void prep_anim_no_copy() { anim_index(4, 3); }

// Registers and the caller's return address, as a JSL/JSR from $00:F000.
void enter(const Routine& r) {
  CpuState* c = &g_cpu;
  r.prepare();
  c->e = 0;
  c->mf = (r.p >> 5) & 1;
  c->xf = (r.p >> 4) & 1;
  c->d = 0;
  c->a = 0x2C;
  c->x = r.x;
  c->y = 0;
  c->dp = r.dp;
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

[[gnu::noinline]] int native_run(const Routine& r) { return r.body(&g_cpu); }

[[gnu::noinline]] void interp_run(Interp816* in, const Routine& r) {
  CpuState* c = &g_cpu;
  sync_cpu_to_interp(in, c);
  in->pb = uint8_t(r.pc >> 16);
  in->pc = uint16_t(r.pc);
  in->d = 0;
  in->e = 0;
  // The routine is done when the interpreter stands at the caller's return
  // point with the return address pulled. Found from the registers alone:
  // peeking at each opcode through the bus would charge the interpreted run
  // a second fetch per instruction that the native run does not pay.
  const uint16_t entry_s = c->s;
  const uint16_t back = uint16_t(0xF000 + r.kind + 1);
  // The DRAM refresh pauses are charged as the program's interpreted runs
  // have them (the bridge's catch-up charges those its clock has reached)
  // and as the native run's blocks do: after each instruction, through the
  // same charge the blocks make.
  for (int step = 0; step < 100000; step++) {
    const int n = interp816_runOpcode(in);
    c->cycles += uint64_t(n);
    c->master_cycles += 8 * uint64_t(n);
    snes_refresh_charge_quick(&c->master_cycles);
    if (in->pc == back && in->pb == 0 && in->s > entry_s) break;
  }
}

constexpr int kBatch = 32;

using Clock = std::chrono::steady_clock;

// Nanoseconds since t0.
double since(Clock::time_point t0) { return std::chrono::duration<double, std::nano>(Clock::now() - t0).count(); }

void BM_Speedup(benchmark::State& state, Routine r) {
  if (!use_image(r.image)) {
    state.SkipWithError("test image missing");
    return;
  }
  static bool told = false;
  if (!told)
    std::fprintf(stderr, "bank00: the wall_ counters are wall time; host instructions are callgrind's (see the "
                         "source's head)\n");
  told = true;
  Interp816* in = interp816_init(&g_cpu, b_read, b_write);
  if (r.registers) r.registers();
  double native_ns = 1e30, interp_ns = 1e30, setup_ns = 1e30;
  for (auto _ : state) {
    enter(r);
    benchmark::DoNotOptimize(native_run(r));
    auto t = Clock::now();
    for (int i = 0; i < kBatch; i++) {
      enter(r);
      benchmark::DoNotOptimize(native_run(r));
    }
    native_ns = std::min(native_ns, since(t));
    enter(r);
    interp_run(in, r);
    t = Clock::now();
    for (int i = 0; i < kBatch; i++) {
      enter(r);
      interp_run(in, r);
    }
    interp_ns = std::min(interp_ns, since(t));
    t = Clock::now();
    for (int i = 0; i < kBatch; i++) {
      enter(r);
      benchmark::ClobberMemory();
    }
    setup_ns = std::min(setup_ns, since(t));
  }
  interp816_free(in);
  const double nat = (native_ns - setup_ns) / kBatch, itp = (interp_ns - setup_ns) / kBatch;
  state.counters["wall_native_ns"] = nat;
  state.counters["wall_interp_ns"] = itp;
  state.counters["wall_setup_ns"] = setup_ns / kBatch;
  state.counters["wall_speedup"] = nat > 0 ? itp / nat : 0;
}

BENCHMARK_CAPTURE(BM_Speedup, push_sound_queue,
                  Routine{"bank00_core", push_sound_queue_M1X1, 0x0085D2, 0x30, 3, prep_queue});
BENCHMARK_CAPTURE(BM_Speedup, push_sound_queue_pres_x,
                  Routine{"bank00_core", push_sound_queue_pres_x_M1X1, 0x00E372, 0x30, 2, prep_queue});
BENCHMARK_CAPTURE(BM_Speedup, joypad_words, Routine{"bank00_core", CODE_00E507_M1X1, 0x00E507, 0x30, 2, prep_none});
BENCHMARK_CAPTURE(BM_Speedup, gamemode_fade_step,
                  Routine{"bank00_core", run_current_gamemode_M1X1, 0x008150, 0x30, 3, prep_fade});
BENCHMARK_CAPTURE(BM_Speedup, division_table_copy,
                  Routine{"bank00_core", copy_division_lookup_to_sram_M1X1, 0x00BE26, 0x30, 3, prep_none});
BENCHMARK_CAPTURE(BM_Speedup, vram_queue_empty,
                  Routine{"bank00_core", process_vram_dma_queue_M1X1, 0x00E3DF, 0x30, 2, prep_vram_empty});
BENCHMARK_CAPTURE(BM_Speedup, vram_queue_one_record,
                  Routine{"bank00_core", process_vram_dma_queue_M1X1, 0x00E3DF, 0x30, 2, prep_vram_one, 0, 0,
                          forced_blank});
BENCHMARK_CAPTURE(BM_Speedup, tile_animation_driver,
                  Routine{"bank00_anim", animate_bg_tilesets_M0X1, 0x00D65D, 0x10, 2, prep_anim, 0x420B, 0x01,
                          anim_registers});
BENCHMARK_CAPTURE(BM_Speedup, tile_animation_no_copy,
                  Routine{"bank00_anim", animate_bg_tilesets_M0X1, 0x00D65D, 0x10, 2, prep_anim_no_copy, 0x420B,
                          0x01, anim_registers});

}  // namespace
