// Interpreter throughput: a loop mixing loads, stores, ALU, branches,
// JSR/RTS and both register widths, on a flat 16 MiB RAM bus (with and
// without word callbacks) and on the CPU-state bus's work-RAM path, with and
// without the interpreter's inline read and write pages, one instruction a
// call or in batches, and end to end through the interpreter bridge's run
// loop on a LoROM cartridge.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/frame/run_frame.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/frame/frame_driver.h"
#include "base/env.h"
#include "cpu/interp816.h"
#include "game/cpu_quirks.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bus/write_log.h"
#include "snes/base/timing.h"
#include "snes/snes.h"
#include "tests/kit/synth_rom.h"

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
  cpu->s = 0x1FFF;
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

// The program in work RAM with the CPU at its start; with pages, the inline
// pages as the interpreter bridge enters them: reads of banks $7E/$7F,
// writes there and to the low work RAM of bank 0, shut while the write log
// is on, every hit counted as the bridge counts its accesses.
struct WramRig {
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x20000);
  std::vector<const uint8_t*> table = std::vector<const uint8_t*>(4096);
  std::vector<uint8_t*> wtable = std::vector<uint8_t*>(4096);
  std::vector<const uint8_t*> ltable = std::vector<const uint8_t*>(4096);
  std::vector<uint8_t> speed = std::vector<uint8_t>(4096);
  CpuState st;
  Interp816* cpu;
  uint32_t bus_cycles = 0, last_addr = 0;
  uint64_t bus_master = 0, epoch = 0;
  uint8_t first = 0;
  WramRig(Interp816Read8 rd, Interp816Write8 wr, bool pages) {
    cpu_state_init(&st, ram.data());
    std::memcpy(&ram[0x8000], kProgram, sizeof kProgram);
    for (int i = 0; i < 0x100; i++) ram[0x1000 + i] = uint8_t(i * 7);
    cpu = interp816_init(&st, rd, wr);
    if (pages) {
      for (int p = 0; p < 32; p++) {
        table[0x7E0 + p] = wtable[0x7E0 + p] = ram.data() + p * 0x1000;
        speed[0x7E0 + p] = 8;
      }
      for (int p = 0; p < 2; p++) {
        wtable[p] = ram.data() + p * 0x1000;
        ltable[p] = wtable[p];
        speed[p] = 8;
      }
      cpu->read_pages = table.data();
      cpu->logged_pages = ltable.data();
      cpu->write_pages = wtable.data();
      cpu->write_gate = &g_wlog_any;
      cpu->open_bus = &st.open_bus;
      cpu->page_speed = speed.data();
      cpu->bus_cycles = &bus_cycles;
      cpu->bus_master = &bus_master;
      cpu->first_read = &first;
      cpu->last_bus_addr = &last_addr;
      cpu->write_epoch = &epoch;
    }
    cpu->e = 0;
    cpu->mf = cpu->xf = 1;
    cpu->s = 0x1FFF;
    cpu->pb = 0x7E;
    cpu->db = 0x7E;
    cpu->pc = 0x8000;
  }
  ~WramRig() { interp816_free(cpu); }
};

void run_wram(benchmark::State& state, bool pages) {
  WramRig rig(wram_rd, wram_wr, pages);
  Interp816* cpu = rig.cpu;
  uint64_t insns = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; i++) interp816_runOpcode(cpu);
    insns += 10000;
  }
  benchmark::DoNotOptimize(cpu->a);
  state.counters["instr_per_s"] =
      benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
}

// The same program in batches (interp816_run_batch) on the work-RAM pages,
// counted as the interpreter bridge counts them (cycles, master clocks,
// first read, write epoch), JSR asking the owner as in the frame driver's
// runs of the bridge (RTS ends one only in a plain run, at its exit test):
// a call first seen ends the batch and is remembered by site, target and
// widths; a remembered one passes. As there, a read of plain memory
// through the callback only notes the step (bit 1) and a write through it
// ends the batch; the reads of low work RAM through bank 0 (the direct
// page, the stack) are logged pages, whose log the rig takes as the bridge
// does: before each callback and at the batch's end, noting each read's
// step as the callback would have.
uint8_t s_stop = 0;
uint64_t s_calls_seen[64];  // the calls that pass (Interp816Batch::pass_calls)
Interp816LoggedRead s_log[128];
Interp816Batch* s_batch_now = nullptr;
void wram_log_take(Interp816Batch* b, uint32_t passed) {
  const uint32_t n = b->log_count;
  b->log_count = 0;
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t step = s_log[i].step;
    if (step <= passed && step > b->write_step) b->write_step = step;
  }
}
inline void wram_log_flush() {
  if (s_batch_now && s_batch_now->log_count) wram_log_take(s_batch_now, UINT32_MAX);
}
uint8_t wram_rd_stop(void* o, uint32_t a) {
  wram_log_flush();
  s_stop |= 2;
  return wram_rd(o, a);
}
void wram_wr_stop(void* o, uint32_t a, uint8_t v) {
  wram_log_flush();
  s_stop = 1;
  wram_wr(o, a, v);
}

// hooked: with the game's quirks, which its start-up installs on the main
// CPU (PEA #$C2AE clears Y), as the desktop program runs its batches.
void run_wram_batches(benchmark::State& state, bool hooked) {
  WramRig rig(wram_rd_stop, wram_wr_stop, true);
  Interp816* cpu = rig.cpu;
  if (hooked) interp816_set_quirks(cpu, GameCpuQuirks());
  uint8_t stops[256] = {};
  stops[0x20] = 2;
  for (uint64_t& k : s_calls_seen) k = 0;
  uint64_t insns = 0, clock = 0;
  for (auto _ : state) {
    long left = 10000;
    while (left > 0) {
      Interp816Batch b{};
      b.stop_ops = stops;
      b.stops_fixed = true;  // (as the bridge's tables: stops stays as it is)
      b.pass_calls = s_calls_seen;
      b.stop = &s_stop;
      b.budget = UINT64_MAX;
      b.max_steps = uint32_t(left);
      b.internal_clock = 6;
      b.log = s_log;
      b.log_room = 128;
      s_stop = 0;
      s_batch_now = &b;
      interp816_run_batch(cpu, &b);
      wram_log_take(&b, b.steps);
      s_batch_now = nullptr;
      clock += b.clock;
      left -= b.steps;
      if (b.last) {
        left--;
        if (rig.first == 0x20) {
          const uint32_t site = g_interp816_cur_pc, target = (uint32_t(cpu->pb) << 16) | cpu->pc;
          s_calls_seen[interp816_call_slot(site, target)] =
              interp816_call_key(site, target, uint8_t((cpu->mf << 1) | cpu->xf));
        }
      } else if (!b.steps) {
        rig.bus_cycles = 0;
        rig.bus_master = 0;
        interp816_runOpcode(cpu);
        left--;
      }
    }
    insns += 10000;
  }
  benchmark::DoNotOptimize(clock);
  benchmark::DoNotOptimize(cpu->a);
  state.counters["instr_per_s"] =
      benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
}

// The program in the ROM of a LoROM cartridge at $00:8000 (data, direct
// page and stack in low work RAM), run by the frame driver's slices: the
// interpreter bridge's runs up to each half line (a list of deadlines, as
// the frame driver runs a frame's lines), with the console (beam, refresh,
// APU) brought along as in a game. No translated bodies: every call stays
// in the interpreter.
// Starts the console on a synthetic cartridge with no translated bodies;
// `kind` names the case's cartridge. The console stays up across the calls
// of one case (the library calls a case several times, and a start-up in
// each call would weigh on the measure as often as it comes): *fresh tells
// whether this call started it.
bool boot_image(benchmark::State& state, const testkit::SynthRom& rom, int kind, bool* fresh) {
  static const GameInfo game = {"bench", nullptr, GameRunOneFrame, GameDrawPpuFrame, nullptr, "save", nullptr,
                                nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};
  static std::vector<uint8_t> image;
  static int booted = -1;
  *fresh = booted != kind;
  if (!*fresh) return true;
  booted = -1;
  image = rom.image();
  RtlRegisterGame(&game);
  if (!SnesInit(image.data(), int(image.size()))) {
    state.SkipWithError("console did not start");
    return false;
  }
  cpu_select_empty_program();
  booted = kind;
  return true;
}

void run_bridge_lorom(benchmark::State& state) {
  testkit::SynthRomSpec spec;
  spec.reset = 0xA000;
  testkit::SynthRom rom(spec);
  rom.put(0x008000, std::vector<uint8_t>(kProgram, kProgram + sizeof kProgram));
  // sei ; clc ; xce ; rep #$10 ; ldx #$1FFF ; txs ; jmp $8000
  rom.put(0x00A000, {0x78, 0x18, 0xFB, 0xC2, 0x10, 0xA2, 0xFF, 0x1F, 0x9A, 0x4C, 0x00, 0x80});
  bool fresh;
  if (!boot_image(state, rom, 0, &fresh)) return;
  if (fresh) {
    GameSessionReset();
    RtlRunFrame(0);  // enters the reset code
    for (int i = 0; i < 0x100; i++) g_ram[0x1000 + i] = uint8_t(i * 7);
  }
  uint64_t insns = 0;
  for (auto _ : state) {
    const uint64_t before = interp816_opcodes_run_total();
    const uint64_t start = g_cpu.master_cycles;
    run_deadlines(start + kClocksPerLine / 2, kClocksPerLine / 2, kClocksPerLine / 2, 64, nullptr, nullptr);
    insns += interp816_opcodes_run_total() - before;
  }
  state.counters["instr_per_s"] =
      benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
}

// A routine in the same cartridge's ROM at $00:8400 run the way translated
// code falls back into the interpreter (a plain run, ended by its own RTS),
// calling two short subroutines 16 times:
//   ldy #$10 / loop: jsr sub1 / jsr sub2 / dey / bne loop / rts
//   sub1: lda $20 / clc / adc #$01 / sta $20 / rts
//   sub2: rep #$20 / lda $1000 / eor #$FFFF / sta $1002 / sep #$20 / rts
const uint8_t kCalls[] = {
    0xA0, 0x10,        // 8400 ldy #$10
    0x20, 0x10, 0x84,  // 8402 jsr $8410
    0x20, 0x20, 0x84,  // 8405 jsr $8420
    0x88,              // 8408 dey
    0xD0, 0xF7,        // 8409 bne $8402
    0x60,              // 840B rts
    0xEA, 0xEA, 0xEA, 0xEA,
    0xA5, 0x20, 0x18, 0x69, 0x01, 0x85, 0x20, 0x60,  // 8410 sub1
    0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA,
    0xC2, 0x20, 0xAD, 0x00, 0x10, 0x49, 0xFF, 0xFF,  // 8420 sub2
    0x8D, 0x02, 0x10, 0xE2, 0x20, 0x60,
};

void run_bridge_plain(benchmark::State& state) {
  testkit::SynthRom rom;
  rom.put(0x008400, std::vector<uint8_t>(kCalls, kCalls + sizeof kCalls));
  bool fresh;
  if (!boot_image(state, rom, 1, &fresh)) return;
  g_cpu.e = 0;
  g_cpu.mf = g_cpu.xf = 1;
  g_cpu.s = 0x1FF0;
  g_cpu.dp = 0;
  g_cpu.db = 0;
  uint64_t insns = 0;
  for (auto _ : state) {
    const uint64_t before = interp816_opcodes_run_total();
    for (int i = 0; i < 16; i++) {
      g_cpu.s = 0x1FF0;
      interp_bridge_run(&g_cpu, 0x008400);
    }
    insns += interp816_opcodes_run_total() - before;
  }
  state.counters["instr_per_s"] =
      benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
}

void BM_InterpMix_WorkRamBus(benchmark::State& state) { run_wram(state, false); }
void BM_InterpMix_BridgeLoRom(benchmark::State& state) { run_bridge_lorom(state); }
void BM_InterpMix_BridgePlainRuns(benchmark::State& state) { run_bridge_plain(state); }
void BM_InterpMix_WorkRamBatches(benchmark::State& state) { run_wram_batches(state, false); }
void BM_InterpMix_WorkRamBatchesHooked(benchmark::State& state) { run_wram_batches(state, true); }
void BM_InterpMix_WorkRamPages(benchmark::State& state) { run_wram(state, true); }
void BM_InterpMix_ByteBus(benchmark::State& state) { run_mix(state, false); }
void BM_InterpMix_WordCallbacks(benchmark::State& state) { run_mix(state, true); }

}  // namespace

// The interpreter's code-shape choices: where cpu/ writes something in a
// way the plain form would not take, it names the case here. Each was kept
// because it lowered the machine instructions a step costs on the cases
// named (counted under callgrind with HALVEX_BENCH_ITERATIONS set, or, where
// the row says so, timed with the case pinned to one core); undo one only
// against those figures.
//
// | case                        | what it buys                                                    | measured on                 |
// |-----------------------------|-----------------------------------------------------------------|-----------------------------|
// | working room                | fetch_pc, held and word (Interp816Work) keep what a body on the | ByteBus, WorkRamBus,        |
// |                             | callbacks needs across a callback in the record, so only the    | WordCallbacks               |
// |                             | record stays in a callee-saved register and the bodies need no  |                             |
// |                             | stack frame; operand addresses from fetch_pc are one load and   |                             |
// |                             | an add where K:PC takes two loads and a join                    |                             |
// | single step                 | interp816_runOpcode: the counted way first, saving no registers;| WorkRamBus, WorkRamPages    |
// |                             | the record through an empty asm to the plain-callback way (no   |                             |
// |                             | push of a saved register on every other way: 2 instructions a   |                             |
// |                             | step); the body's cycles as the result, so each way ends in a   |                             |
// |                             | tail call (kept elsewhere: 1 to 5 instructions a step, up to 4%)|                             |
// | ways fixed at compile time  | StepWay: the single steps with nothing pending test none of it  | ByteBus, WorkRamBus         |
// |                             | and end in a tail call to the body                              |                             |
// | count written out           | run_counted_in_page counts without count_page_bytes: in that    | WorkRamPages                |
// |                             | order the single step saves no registers (else a frame on every |                             |
// |                             | way)                                                            |                             |
// | record handed back          | out-of-line accesses return the record with the value           | WorkRamPages, WorkRamBus    |
// |                             | (Interp816Ret): the caller keeps nothing in callee-saved        |                             |
// |                             | registers across the call                                       |                             |
// | row read late               | the batch's general step reads the row where the body is called:| WorkRamBatchesHooked,       |
// |                             | kept across the fetch through read8 it pushes S out of its own  | BridgeLoRom                 |
// | step end 64 bits            | Interp816StepEnd is 64 bits: the steps' common end clears one   | WorkRamBatches              |
// |                             | register, no narrow value to carry                              |                             |
// | chain bound                 | kInterp816ChainMost: where the compiler makes a real call of a  | WorkRamBatches              |
// |                             | chained step's tail call, the stack only grows that deep        |                             |
// | K and PC apart              | two loads for K:PC: one 32-bit load right after the bodies'     | every case                  |
// |                             | 16-bit store of PC waits for the store (no forwarding)          |                             |
// | whole stores                | S, X and Y stored whole through an empty asm when P is unpacked:| WorkRamBus, ByteBus         |
// |                             | otherwise a byte store and a 32-bit read-modify-write that the  |                             |
// |                             | next wide read waits for                                        |                             |
// | bus byte reloaded           | fetch_from_op_page loads the bus byte again rather than taking  | WorkRamBatches              |
// |                             | it from the word: one register less saved around the body       |                             |
// | S moved in place            | sp_moved: one add in the record (x86) instead of load, move,    | ByteBus, WorkRamBus         |
// |                             | store and widen                                                 |                             |
// | N from the sign flag        | nz8/nz16 on x86: Z and N from one test, N from the sign flag:   | every case                  |
// |                             | one instruction less for every value that sets N                |                             |
// | D penalty late              | the direct-page cycle counted from D after the body: D stays    | ByteBus, WorkRamBus         |
// |                             | out of the registers saved across the bus calls                 |                             |
// | count is the result         | interp816_op_run: one register for the count and the result     | ByteBus, WorkRamBus         |
// | speed from the record       | a batch step with accesses takes its page speed back from       | WorkRamBatches              |
// |                             | op_speed rather than holding a register through the body        |                             |
// | decimal apart               | ADC/SBC with D set go to the general step: the batch's own      | WorkRamBatches              |
// |                             | steps save no registers for the decimal arithmetic              |                             |
// | PC made late                | a quiet step makes PC only at its rare end: not early, in a     | WorkRamBatches              |
// |                             | saved register                                                  |                             |
// | counters stored late        | a step whose accesses it found paged counts them from the page  | WorkRamBatches              |
// |                             | it found and stores the owner's counters only where they are    |                             |
// |                             | looked at (back to the loop, to a shared end): none in a chain  |                             |
// | paged count in view         | a paged step's cycle count is not hidden from the compiler (as  | WorkRamBatches              |
// |                             | the other steps' is): its clock folds to known internal cycles  |                             |
// | page end by bytes           | the chain keeps its page's end less 1, 2 and 3 (end_less): a    | WorkRamBatches, BridgeLoRom |
// |                             | step compares the place it is handed, with no add               |                             |
// | speed handed bare           | the own steps are handed their page's speed without bit 7 (the  | WorkRamBatches              |
// |                             | chain's note holds it): no mask in the count of every step      |                             |
// | stops in the rows           | a batch's rows send an opcode with a stop entry to the general  | WorkRamBatches              |
// |                             | step; only the calls' steps read their entry (3 a step less)    |                             |
// | clock counted down          | a step subtracts its clock from what is left of the budget in   | WorkRamBatches              |
// |                             | place (left), the borrow or zero its end: one instruction for   |                             |
// |                             | the add, the compare and the store (x86)                        |                             |
// | paged bodies note nothing   | a paged step notes its load's address itself and takes no store | WorkRamBatches, BridgeLoRom |
// |                             | to a page that notes addresses: its body reads page_speed no    |                             |
// |                             | more after its bus byte or store (56.81 to 55.76 a step)        |                             |
// | speed handed as 64 bits     | the own steps' last argument is 64 bits wide: a one-byte step   | WorkRamBatches              |
// |                             | adds it to its clock with no copy to widen it                   |                             |
// | jumps from the bank's base  | a jump in its bank finds the next opcode's place as the chain's | WorkRamBatches              |
// |                             | bank_base plus the new PC: no move of PC taken and widened      |                             |
// | opcode before the place     | a step that goes on straight takes the next opcode into a       | WorkRamBatches              |
// |                             | register of its own through an empty asm: the place then moves  |                             |
// |                             | on in the register it is handed in, with no copy                |                             |
// | clock after the body        | the width changes and ADC/SBC make their clock from the speed   | WorkRamBatches              |
// |                             | only after the body (an empty asm): made before, it held a saved|                             |
// |                             | register through their bodies (on the other quiet steps, +1)    |                             |
// | paged PC made late          | a paged step that leaves PC past its operands makes PC only     | WorkRamBatches              |
// |                             | where it leaves the chain (with its counters), as a quiet one   |                             |
// | width changes' PC made late | REP, SEP and XCE leave PC to their rare ends and the chain's    | WorkRamBatches (53.82 to    |
// |                             | end, as the other quiet steps do                                | 53.61 a step)               |
// | widths known in the step    | REP and SEP in a batch's own step take the widths from their row| WorkRamBatches (51.69 to    |
// |                             | (V): no E test where M or X is clear (native mode), no X test   | 51.18 a step)               |
// |                             | after REP from 16-bit X, no test before SEP clears 8-bit X's    |                             |
// |                             | high bytes, and S stored where they leave the chain, not first  |                             |
// | width changes' bus byte left| REP and SEP leave their operand's place on the bus to their rare| WorkRamBatches (51.18 to    |
// |                             | ends and the chain's end, as the other quiet steps do (with the | 50.98 a step)               |
// |                             | shorter bodies above; before them it cost: the flags were loaded|                             |
// |                             | early into saved registers)                                     |                             |
// | widths' row unmasked        | after REP or SEP, whose flag bytes are 0 or 1, the row is looked| WorkRamBatches (50.98 to    |
// |                             | up by M and X with no mask                                      | 50.88 a step)               |
// | logged pages                | the direct page's loads, operations and read-modify-writes, the | WorkRamBatches,             |
// |                             | returns and the pulls are paged steps on the owner's logged     | BridgeLoRom                 |
// |                             | pages too, their reads logged for the owner to take: no callback|                             |
// |                             | (53.82 to 54.17 a step with an entry of three stores)           |                             |
// | log entry in one store      | a logged read's entry is one 64-bit store, the count stored once| WorkRamBatches              |
// |                             | a step; a paged body's pulls make both places before the first  |                             |
// |                             | read and store the bus byte once (54.17 to 53.33)               |                             |
// | data bytes handed           | a paged step reads the bytes of its body's reads where it found | WorkRamBatches (51.72 to    |
// |                             | them (and logs them from there) and hands them to the body in   | 50.63 a step: RTS 113.9 to  |
// |                             | Step, with the place of its write and a pull's S after it: the  | 104.5, INC dp 111.9 to      |
// |                             | body looks up no page and, on a logged page, reloads neither    | 109.2, LDA dp 81.6 to 77.8, |
// |                             | its operand nor D nor S after the log's stores (before it, the  | LDA abs,X 68.7 to 64.0);    |
// |                             | page went to the body in the record, data_page: 53.33 to 52.14) | wall x1.030 in 16 pairs, B  |
// |                             |                                                                 | ahead in 12; BridgePlain-   |
// |                             |                                                                 | Runs -1.8 %, BridgeLoRom    |
// |                             |                                                                 | -1.2 %                      |
// | read pages aside            | the direct page's reads, read-modify-writes, returns and pulls  | WorkRamBatches (50.63 to    |
// |                             | leave a read page's reads to a second copy of the step that     | 50.03 a step: INC dp 109.2  |
// |                             | serves both kinds (interp816_op_batch_step_both), which starts  | to 104.4, LDA dp 77.8 to    |
// |                             | again from the first: the logged pages' way, the owners' way    | 72.2, RTS 104.5 to 103.5);  |
// |                             | for those reads, runs straight with fewer saved registers       | wall x1.011 and x1.043 in   |
// |                             |                                                                 | two runs of 16 pairs, B     |
// |                             |                                                                 | ahead in 9 and 12; Bridge-  |
// |                             |                                                                 | PlainRuns -0.4 %, Bridge-   |
// |                             |                                                                 | LoRom -0.5 %                |
// | log room first              | a logged read's step takes its room in the log (the count       | WorkRamBatches (50.03 to    |
// |                             | stored) before it reads the bytes, so that only the entries'    | 49.48 a step with the row   |
// |                             | place is kept across the reads; a paged return leaves PC past   | below: RTS 103.5 to 93.1,   |
// |                             | its opcode to the general step (its body sets PC)               | LDA abs,X 64.0 to 63.0, LDA |
// | native pulls in a row       | with "read pages aside", the returns and pulls that wrap S in   | dp 72.2 to 73.1);           |
// |                             | page 1 in emulation mode go to the step that serves both there: | BridgePlainRuns -1.0 %,     |
// |                             | this step's places follow one another, one test for the page    | BridgeLoRom -0.5 %          |
// |                             | and one load for a word                                         | wall x1.006 in 16 pairs, B  |
// |                             |                                                                 | ahead in 10                 |
// | watch first                 | a paged return or pull looks at the owner's watch before its    | WorkRamBatches, bodies      |
// |                             | pages: the plain run's return to its caller goes the general way| bench slots 18 and 19       |
// |                             | at once (52.14 to 51.90)                                        |                             |
// | log taken out of line       | the bridge's callbacks take a held log in a function that calls | bodies bench slot 42        |
// |                             | them again: their own ways keep the frames they had             |                             |
// | calls' asks in the rows     | a call whose stop entry is 2 has a step of its own in the rows  | WorkRamBatches,             |
// |                             | (kInterp816StopInStep, Interp816AskedSteps): no step reads its  | BridgeLoRom,                |
// |                             | entry, and one that asks goes to its look-up straight (53.41 to | BridgePlainRuns             |
// |                             | 53.06 a step)                                                   |                             |
// | calls known by two words    | the chain knows its last call by its site (JSL: with the        | WorkRamBatches,             |
// |                             | target's bank) and by its target's PC with the X and M bytes,   | BridgeLoRom,                |
// |                             | as the step has them, then reads the kept entry for the kept    | BridgePlainRuns             |
// |                             | key: no key made, no slot, no test of pass_calls on a hit (53.61|                             |
// |                             | to 52.86 a step with the row above)                             |                             |
// | calls kept across batches   | a record handed in again with the same pass_calls keeps its     | BridgeLoRom (3.680 M to     |
// |                             | last call (call_table): the bridge's short batches find it      | 3.655 M)                    |
// |                             | there, for one compare as a batch starts                        |                             |
// | paged bus byte once         | a paged body leaves the bus byte to its data access: no store of| WorkRamBatches (51.69 to    |
// |                             | the operand's or the opcode's before it, nor of a read-modify-  | 50.75 a step: INC dp 122 to |
// |                             | write's read before its write; with no byte stored through the  | 111.6, RTS 119.3 to 114.5,  |
// |                             | bus pointer the body keeps D, S and the pages in registers      | LDA dp 84 to 81.1)          |
// | absolute loads paged        | LDA, LDX and LDY of the plain absolute mode are paged steps too,| BridgePlainRuns (9.78 M to  |
// |                             | on read and logged pages: work RAM's variables read inline      | 9.33 M for 20 iterations)   |
// | low byte as a byte          | an 8-bit body reads A's low byte (or a register it stores) as a | WorkRamBatches wall, pinned |
// |                             | byte (low_byte): the compiler had made it a word load, which    | to one core: 193 to 223 M   |
// |                             | cannot take a byte the step before stored from the store queue  | a second with the row below |
// |                             | and waits until that store reaches the cache (EOR #, 8 bits,    | (EOR # alone, 8 bits: 113 to|
// |                             | after LDA dp); a cost callgrind does not see                    | 311 M); 49.19 to 50.20 host |
// | flag bytes apart            | REP and SEP load the flag bytes one by one and change X and M as| instructions a step         |
// |                             | one word (kRepSepWidths), not the eight as one word: the steps  |                             |
// |                             | before stored some of them as bytes (the batch's loop looks at  |                             |
// |                             | them so, see "flag bytes looked at once a chain")               |                             |
// | offset widened whole        | a relative branch's offset is sign-extended to 32 bits through  | WorkRamBatches wall, pinned |
// |                             | an empty asm (branch_offset): widened to 16 bits, it was written| (median of 12 A B pairs):   |
// |                             | into the low half of the register that held the step before's   | x1.029 (BCC alone 148 to 196|
// |                             | dispatch target, and waited for that load, the next place with  | M a second); 50.20 host     |
// |                             | it                                                              | instructions a step, as was |
// | PC from the body            | a step that moves PC hands the PC its body stored to the chain  | x1.040 more (BCC 196 to 268,|
// |                             | as a value taken right after the body, not loaded again after   | BRA 157 to 246, JSR RTS BRA |
// |                             | the stores to the batch: the next opcode's place waited for the | 92 to 155); 50.56 host      |
// |                             | store and the load (a register more saved on some steps)        | instructions a step         |
// | both bytes apart            | XBA at 8 bits loads A's two bytes as bytes kept apart by an     | LDA dp, XBA at 8 bits, wall:|
// |                             | empty asm (bytes_apart): the compiler had joined them into one  | 160 to 239 M a second; XBA  |
// |                             | rotate of A in place, which waits for LDA's byte store; at 16   | alone at 16 bits 423 and 419|
// |                             | bits it rotates A in place (bytes there wait for the word store)| (bytes apart there: 304-354)|
// | P from the bytes            | PHP (and REP or SEP from a byte past 1) gathers P from the flag | wall: CLC PHP PLP 101-104 to|
// |                             | bytes one by one (regs816_p), not loaded as one 64-bit word and | 129-132 M a second, SEC PHP |
// |                             | multiplied: the steps before store flags as bytes, and the word | PLA 135-144 to 154-172, PHP |
// |                             | load waited for them (about 15 host instructions more a PHP)    | PLP 94-95 and 93-96         |
// | left held                   | a chain of own steps holds what is left of the budget (less 1,  | WorkRamBatches wall, pinned:|
// |                             | up to 2^32 - 1) in the high half of the steps' 64-bit number    | 90 A B pairs in 7 runs, the |
// |                             | argument, the rest in the record: one shift and one subtraction | runs' medians 1.018 to 1.066|
// |                             | whose borrow is the end, not a subtraction in the record that   | (1.029 over the first 70), B|
// |                             | each step reads after the one before (a chain through the       | ahead in 71; the runs' best |
// |                             | store queue); back in the record wherever a callback may run or | 1.032 (230 to 237 M a second|
// |                             | the chain ends. A step with callbacks spends in the record and  | at best); 50.20 to 51.71    |
// |                             | gives the room out again; after the spending a step takes its   | host instructions a step    |
// |                             | number from the low half of the argument, not a second register | (the shift); BridgeLoRom and|
// |                             |                                                                 | PlainRuns +2.2 %, their wall|
// |                             |                                                                 | time the same (1.002, 1.016)|
// | epoch moved by the step     | a paged store's body leaves the write epoch alone; its step     | WorkRamBatches (51.72 to    |
// |                             | moves it by the bytes the body stored (kStored) where it        | 51.12 with the row below;   |
// |                             | passes, with one test of write_epoch, and moves the mark as far | 50.92 to 50.52 once the     |
// |                             | (the epoch stood at its mark before the step), or where it      | move went from after the    |
// |                             | leaves the chain before passing: no second test, no load of the | body to the pass; JSR 98.1  |
// |                             | epoch back                                                      | to 90.7 with the row after  |
// |                             |                                                                 | next, STA dp 58.7 to 55.0,  |
// |                             |                                                                 | STA abs,X 62.3 to 58.7 a    |
// |                             |                                                                 | step)                       |
// | D's cycle once              | a paged read-modify-write of the direct page makes D's cycle as | WorkRamBatches: INC dp      |
// |                             | one value through an empty asm (it has internal cycles either   | 107.4 to 102.0 with the row |
// |                             | way): folded into the cycles, the clock and the batch's count,  | above                       |
// |                             | it was made three times (three compares and borrows)            |                             |
// | call's widths from the row  | the calls' asked steps are made for every width mode (not       | WorkRamBatches 51.12 to     |
// |                             | shared): the last call's target word takes X and M from the     | 50.92 (JSR 96.2 to 92.6 a   |
// |                             | step's row, a constant, not from the flag bytes (a load, a      | step)                       |
// |                             | shift and an or)                                                |                             |
// | paged note late             | a paged step whose data notes no address (all but the loads,    | WorkRamBatches 50.52 to     |
// |                             | whose data page may) notes its last operand byte's address only | 49.92 (-1.8 on each of JSR, |
// |                             | where it leaves the chain (with its counters), as a quiet step  | RTS, LDA dp, STA dp, INC    |
// |                             | does, not first: every step after it in the chain notes its own | dp, STA abs,X); wall x1.029 |
// |                             | before any callback                                             | in 14 pinned pairs, B ahead |
// |                             |                                                                 | in 9                        |
// | trail entry in two stores   | a step on the trail stores its opcode's 24-bit address as it    | WorkRamBatches 49.82 to     |
// |                             | has it, then the opcode in the entry's top byte: made in a      | 49.62 (BNE and BCC 33.0 to  |
// |                             | register, the entry took one more than the branches have free,  | 31.1 a step); BridgeLoRom   |
// |                             | and they saved one on every step                                | 3.471 M to 3.464 M          |
// | flag bytes looked at once a | the loop looks at the flag bytes and E where it starts a chain, | WorkRamBatches 49.62 to     |
// | chain                       | not REP and SEP at each step: a byte past 1 (the owner's doing) | 48.58 (REP and SEP 37.6 to  |
// |                             | sends the loop to its general steps until one puts it right, so | 27.5 and 28.4 a step); wall |
// |                             | every own step meets each byte as 0 or 1                        | x1.031 in 12 pinned pairs,  |
// |                             |                                                                 | B ahead in 8                |
// | flags from the host's       | on x86 the own steps' binary ADC and SBC add with the host's add| WorkRamBatches 48.58 to     |
// | arithmetic                  | with carry (C in from its byte by a compare and a complement, no| 47.69 (ADC # 33.9 to 26.6,  |
// |                             | register), INX, DEX, INY and DEY at 16 bits move the register in| DEX 21.5 to 18.7 a step);   |
// |                             | place, and CMP, CPX and CPY subtract: C, V, Z and N set straight| wall x1.018 in 16 pinned    |
// |                             | from the host's flags, with no test of the result               | pairs, B ahead in 11        |
// | watch before the room       | a paged step's logged read of the direct page or an absolute    | WorkRamBatches (47.54 to    |
// |                             | load looks at the owner's watch before it takes the logged page | 46.99 with the two rows     |
// |                             | and the log's count: the watch's bounds and the count are not   | below; LDA dp saves 3, was  |
// |                             | held at once                                                    | 5; INC dp 4, was 6; RTS 5,  |
// |                             |                                                                 | was 6); BridgePlainRuns     |
// |                             |                                                                 | -0.95 %, BridgeLoRom -0.67 %;|
// |                             |                                                                 | wall x1.013, 0.988, 1.003   |
// |                             |                                                                 | (14, 16, 12 pinned pairs)   |
// | logged page before the room | batch_logged_page takes the page from the table before it looks | (with the rows above and    |
// |                             | at the log's room: the table is not kept beside the count       | below)                      |
// | entries one on              | the logged reads of places that follow one another (a word in   | (with the rows above)       |
// |                             | one page, a native pull's bytes): each entry after the first is |                             |
// |                             | the one before it plus one, its byte stored into it, so the     |                             |
// |                             | second address is not kept                                      |                             |
//
// HALVEX_BENCH_ITERATIONS=N: every case runs exactly N iterations, so that
// one process does a set amount of work and can be timed whole from outside
// (against another build's, say).
static void fixed_iterations(benchmark::internal::Benchmark* b) {
  const long n = halvex_env_int("HALVEX_BENCH_ITERATIONS", 0);
  if (n > 0) b->Iterations(n);
}

BENCHMARK(BM_InterpMix_ByteBus)->Apply(fixed_iterations);
BENCHMARK(BM_InterpMix_WordCallbacks)->Apply(fixed_iterations);
BENCHMARK(BM_InterpMix_WorkRamBus)->Apply(fixed_iterations);
BENCHMARK(BM_InterpMix_WorkRamPages)->Apply(fixed_iterations);
BENCHMARK(BM_InterpMix_WorkRamBatches)->Apply(fixed_iterations);
BENCHMARK(BM_InterpMix_WorkRamBatchesHooked)->Apply(fixed_iterations);
BENCHMARK(BM_InterpMix_BridgeLoRom)->Apply(fixed_iterations);
BENCHMARK(BM_InterpMix_BridgePlainRuns)->Apply(fixed_iterations);
