// Bodies of the banks past bank 00 natively and in the interpreter from the
// same state. Which bodies: those of each bank (up to kPerBank of them, in
// the registry's order) that run to their own return from a plain state
// (work RAM as the console starts it, DB and D 0, the registers at small
// values), in both runs to the same registers and work RAM, and leave no
// site to the interpreter (a body whose only sites are the checks of the
// widths after its calls counts when its run takes none). The list is
// chosen once, before the timed loop, and printed on standard error with
// each body's interpreter slot.
//
// Speed is best read with callgrind, whose counts the machine's load does
// not move: every body's timed runs go through functions of their own
// (`native_slot<N>` and `interp_slot<N>`, entered as often), so that their
// inclusive instructions give the body's speed-up:
//   valgrind --tool=callgrind --toggle-collect='*measure_all*'
//     build/bin/bench_bodies_bench   (one line)
//   callgrind_annotate --inclusive=yes callgrind.out.PID
// The counters ("wall_" and the body's name, one per body) are the same
// ratio in wall time. Runs of 50 ns or more count alone: each is timed by
// itself and the fastest of each kind counts, less the clock's own cost
// (the fastest empty timed region), which leaves out what the machine's
// load adds to some runs. Shorter ones are too short for the clock, which
// steps by 10 ns here: a batch of kBatch set-up + run pairs of each kind is
// timed, a batch of the set-ups alone is taken off both, and each batch
// counts at its fastest over the iterations. A set-up puts the registers
// back and, of work RAM, only the pages the pick's run changes (found once
// when it is chosen): work RAM put back whole before every run would leave
// the caches cold for it, which the side with the larger working set pays
// more. Before its timed runs each pick runs once both ways, so that what a
// first run builds (the bridge's tables for a newly loaded image) is not in
// the figure.
// A body that calls a routine without a body has the interpreter tier run
// the callee (bridge and all), which its count holds: such a body's figure
// is low by that, the same before and after a change of the kit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "cpu/interp816.h"
#include "game/game_banks.h"
#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/bodies/kit.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bodies/protocol.h"
#include "snes/snes.h"

namespace {

const GameInfo kBenchGame = {"bench", nullptr, nullptr, nullptr, nullptr, "save", nullptr,
                             nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};
constexpr size_t kPerBank = 3;
constexpr size_t kSlots = 64;
constexpr int kMaxSteps = 20000;
constexpr size_t kRam = 0x20000;

struct Pick {
  const GameBank* bank;
  const BodyInfo* body;
  std::string image;
  uint8_t kind;
  std::vector<uint8_t> ram;  // work RAM at the start of each run
  std::vector<uint32_t> dirty;  // the 256-byte pages of it a run changes
};

std::vector<uint8_t> g_image;
std::string g_loaded;

bool load(const std::string& path, const GameBank& bank) {
  if (g_loaded == path) return true;
  std::ifstream f(path, std::ios::binary);
  g_image.assign(std::istreambuf_iterator<char>(f), {});
  RtlRegisterGame(&kBenchGame);
  if (g_image.empty() || !SnesInit(g_image.data(), int(g_image.size()))) return false;
  size_t n = 0;
  const DispatchEntry* rows = bank.rows(&n);
  cpu_select_program(rows, n, nullptr, 0);
  interp_bridge_set_scheduler_aot_policy(-1);
  snes_frame_counter = 0;
  g_loaded = path;
  return true;
}

// The unit images of a bank (HALVEX_ROM_DIR/STEM_UNIT.sfc).
std::vector<std::string> images_of(const GameBank& bank) {
  std::vector<std::string> out;
  const std::string prefix = std::string(bank.stem) + "_";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(HALVEX_ROM_DIR, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && e.path().extension() == ".sfc") out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

constexpr uint32_t kPage = 256;

// The registers and the caller's return address, as a JSL from $00:F000 or
// a JSR from $F000 of the body's bank; work RAM as `ram` (whole, or only
// the pages in `dirty` where the rest stands already).
void enter(const BodyInfo& b, uint8_t kind, const std::vector<uint8_t>& ram,
           const std::vector<uint32_t>* dirty = nullptr) {
  CpuState* c = &g_cpu;
  if (dirty)
    for (uint32_t page : *dirty) std::memcpy(c->ram + page * kPage, ram.data() + page * kPage, kPage);
  else
    std::memcpy(c->ram, ram.data(), kRam);
  c->e = 0;
  c->mf = (b.widths >> 1) & 1;
  c->xf = b.widths & 1;
  c->d = 0;
  c->a = 0x0002;
  c->x = 0x0004;
  c->y = 0x0002;
  c->dp = 0;
  c->db = 0;
  c->pb = uint8_t(b.pc >> 16);
  c->s = 0x01F0;
  if (kind == 3) cpu_write8(c, 0, c->s--, 0x00);
  const uint16_t ret = uint16_t(0xF000 + kind);
  cpu_write8(c, 0, c->s--, uint8_t(ret >> 8));
  cpu_write8(c, 0, c->s--, uint8_t(ret));
  c->entry_kind = kind;
  c->p = cpu_state_compose_p(c);
  recomp_runtime_reset_frame_state();
}

uint8_t b_read(void* o, uint32_t a) { return cpu_read8(static_cast<CpuState*>(o), uint8_t(a >> 16), uint16_t(a)); }
void b_write(void* o, uint32_t a, uint8_t v) { cpu_write8(static_cast<CpuState*>(o), uint8_t(a >> 16), uint16_t(a), v); }

// The routine is done when the interpreter stands at the caller's return
// point with the return address pulled. Steps run, or -1 past kMaxSteps.
int run_interp(Interp816* in, uint32_t pc, uint8_t kind) {
  CpuState* c = &g_cpu;
  sync_cpu_to_interp(in, c);
  in->pb = uint8_t(pc >> 16);
  in->pc = uint16_t(pc);
  in->d = 0;
  in->e = 0;
  in->waiting = 0;  // a run that went astray may have ended in WAI or STP
  in->stopped = 0;
  const uint16_t entry_s = c->s;
  const uint16_t back = uint16_t(0xF000 + kind + 1);
  const uint8_t back_bank = kind == 3 ? 0x00 : uint8_t(pc >> 16);  // RTS stays in the bank
  for (int step = 0; step < kMaxSteps; step++) {
    const int n = interp816_runOpcode(in);
    c->cycles += uint64_t(n);
    c->master_cycles += 8 * uint64_t(n);
    if (in->pc == back && in->pb == back_bank && in->s > entry_s) {
      sync_interp_to_cpu(in, c);
      return step + 1;
    }
  }
  return -1;
}

template <size_t I>
[[gnu::noinline]] int interp_slot(Interp816* in, uint32_t pc, uint8_t kind) {
  return run_interp(in, pc, kind);
}
template <size_t I>
[[gnu::noinline]] int native_slot(const BodyInfo* b) {
  return b->body(&g_cpu);
}
using Slot = int (*)(Interp816*, uint32_t, uint8_t);
using NativeSlot = int (*)(const BodyInfo*);
template <size_t... I>
constexpr std::array<Slot, sizeof...(I)> make_slots(std::index_sequence<I...>) {
  return {&interp_slot<I>...};
}
template <size_t... I>
constexpr std::array<NativeSlot, sizeof...(I)> make_native_slots(std::index_sequence<I...>) {
  return {&native_slot<I>...};
}
constexpr std::array<Slot, kSlots> kSlotFns = make_slots(std::make_index_sequence<kSlots>());
constexpr std::array<NativeSlot, kSlots> kNativeSlotFns = make_native_slots(std::make_index_sequence<kSlots>());

struct End {
  uint16_t a, x, y, s, dp;
  uint8_t db, p;
  std::vector<uint8_t> ram;
  bool operator==(const End& o) const {
    return a == o.a && x == o.x && y == o.y && s == o.s && dp == o.dp && db == o.db && p == o.p && ram == o.ram;
  }
};
End end_state() {
  CpuState* c = &g_cpu;
  return End{c->a, c->x, c->y, c->s, c->dp, c->db, cpu_state_compose_p(c), std::vector<uint8_t>(c->ram, c->ram + kRam)};
}

// Whether every site `b` hands over at is one it takes only where a callee
// returned at other widths than the code after the call was read at (a
// plain run that takes none counts).
bool hands_over_only_on_widths(const BodyInfo& b) {
  for (size_t i = 0; i < b.handover_count; i++)
    if (!(b.handovers[i] & kHandoverWidths)) return false;
  return true;
}

std::vector<Pick> choose(Interp816* in) {
  std::vector<Pick> picks;
  for (size_t k = 0; k < kGameBankCount && picks.size() < kSlots; k++) {
    const GameBank& bank = kGameBanks[k];
    if (bank.bank == 0x00) continue;  // bench_bank00_bench
    size_t n = 0, taken = 0;
    const BodyInfo* bodies = bank.bodies(&n);
    std::vector<bool> tried(n);
    for (const std::string& image : images_of(bank)) {
      if (taken >= kPerBank || picks.size() >= kSlots || !load(image, bank)) break;
      const std::vector<uint8_t> ram(g_cpu.ram, g_cpu.ram + kRam);
      for (size_t i = 0; i < n && taken < kPerBank && picks.size() < kSlots; i++) {
        const BodyInfo& b = bodies[i];
        if (tried[i] || !hands_over_only_on_widths(b) || !body_bytes_match(b, g_image.data(), g_image.size()))
          continue;
        tried[i] = true;
        for (uint8_t kind : {uint8_t(3), uint8_t(2)}) {
          enter(b, kind, ram);
          const int steps = run_interp(in, b.pc, kind);
          if (steps < 8) continue;
          const End interp = end_state();
          enter(b, kind, ram);
          kit::HandoverProbe handed{};
          kit::g_handover_probe = &handed;
          b.body(&g_cpu);
          kit::g_handover_probe = nullptr;
          if (handed.hit || !(end_state() == interp)) continue;
          std::vector<uint32_t> dirty;
          for (uint32_t page = 0; page < kRam / kPage; page++)
            if (std::memcmp(g_cpu.ram + page * kPage, ram.data() + page * kPage, kPage) != 0) dirty.push_back(page);
          picks.push_back(Pick{&bank, &b, image, kind, ram, dirty});
          taken++;
          break;
        }
      }
    }
  }
  for (size_t k = 0; k < picks.size(); k++)
    std::fprintf(stderr, "slot %zu: %s (%s, %s)\n", k, picks[k].body->name, picks[k].bank->stem,
                 std::filesystem::path(picks[k].image).filename().c_str());
  return picks;
}

constexpr int kBatch = 16;

using Clock = std::chrono::steady_clock;

// Nanoseconds since t0.
double since(Clock::time_point t0) { return std::chrono::duration<double, std::nano>(Clock::now() - t0).count(); }

// The fastest batch of each kind so far, for one pick: kBatch set-up + run
// pairs natively and interpreted, and kBatch set-ups alone; and the fastest
// single run of each kind, less the clock's own cost.
struct Fastest {
  double native = 1e30, interp = 1e30, setup = 1e30;
  double native_run = 1e30, interp_run = 1e30;
};

// A run this long or longer counts alone; shorter ones by their batches.
constexpr double kAloneNs = 50;

// The nanoseconds of the fastest of kBatch empty timed regions.
double clock_floor() {
  double best = 1e30;
  for (int i = 0; i < kBatch; i++) {
    const auto t0 = Clock::now();
    benchmark::ClobberMemory();
    best = std::min(best, since(t0));
  }
  return best;
}

// Each pick's batches: its work RAM put back whole once (untimed), one run
// of each kind (what a first run builds is not in the figure), then a
// batch of each kind, each after a run of its own kind (so that its first
// run does not find the caches as the other kind left them), and one of
// the set-ups alone; then kBatch runs of each kind timed alone. Every
// set-up puts back only the pages a run changes.
[[gnu::noinline]] void measure_all(Interp816* in, const std::vector<Pick>& picks, std::vector<Fastest>& best) {
  const double floor = clock_floor();
  for (size_t k = 0; k < picks.size(); k++) {
    const Pick& p = picks[k];
    load(p.image, *p.bank);
    enter(*p.body, p.kind, p.ram);
    p.body->body(&g_cpu);
    enter(*p.body, p.kind, p.ram, &p.dirty);
    run_interp(in, p.body->pc, p.kind);
    enter(*p.body, p.kind, p.ram, &p.dirty);
    p.body->body(&g_cpu);
    auto t = Clock::now();
    for (int i = 0; i < kBatch; i++) {
      enter(*p.body, p.kind, p.ram, &p.dirty);
      benchmark::DoNotOptimize(kNativeSlotFns[k](p.body));
    }
    best[k].native = std::min(best[k].native, since(t));
    enter(*p.body, p.kind, p.ram, &p.dirty);
    run_interp(in, p.body->pc, p.kind);
    t = Clock::now();
    for (int i = 0; i < kBatch; i++) {
      enter(*p.body, p.kind, p.ram, &p.dirty);
      benchmark::DoNotOptimize(kSlotFns[k](in, p.body->pc, p.kind));
    }
    best[k].interp = std::min(best[k].interp, since(t));
    t = Clock::now();
    for (int i = 0; i < kBatch; i++) {
      enter(*p.body, p.kind, p.ram, &p.dirty);
      benchmark::ClobberMemory();
    }
    best[k].setup = std::min(best[k].setup, since(t));
    for (int i = 0; i < kBatch; i++) {
      enter(*p.body, p.kind, p.ram, &p.dirty);
      t = Clock::now();
      benchmark::DoNotOptimize(kNativeSlotFns[k](p.body));
      best[k].native_run = std::min(best[k].native_run, since(t) - floor);
    }
    for (int i = 0; i < kBatch; i++) {
      enter(*p.body, p.kind, p.ram, &p.dirty);
      t = Clock::now();
      benchmark::DoNotOptimize(kSlotFns[k](in, p.body->pc, p.kind));
      best[k].interp_run = std::min(best[k].interp_run, since(t) - floor);
    }
  }
}

void BM_Bodies(benchmark::State& state) {
  Interp816* in = interp816_init(&g_cpu, b_read, b_write);
  static const std::vector<Pick> picks = choose(in);
  if (picks.empty()) {
    interp816_free(in);
    state.SkipWithError("no body of the other banks runs from the plain state (images missing?)");
    return;
  }
  std::fprintf(stderr, "bodies: the wall_ counters are wall time; host instructions are callgrind's (see the "
                       "source's head)\n");
  std::vector<Fastest> best(picks.size());
  for (auto _ : state) measure_all(in, picks, best);
  interp816_free(in);
  for (size_t k = 0; k < picks.size(); k++) {
    const Fastest& b = best[k];
    const bool alone = b.native_run >= kAloneNs && b.interp_run >= kAloneNs;
    const double nat = alone ? b.native_run : (b.native - b.setup) / kBatch;
    const double itp = alone ? b.interp_run : (b.interp - b.setup) / kBatch;
    state.counters[std::string("wall_") + picks[k].body->name] = nat > 0 ? itp / nat : 0;
  }
}
BENCHMARK(BM_Bodies)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
