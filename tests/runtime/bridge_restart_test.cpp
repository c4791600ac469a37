// A console started again in the same process, or reset, behaves as a fresh
// one: the APU's time line (its clocks, the debt, what it is owed, the ports
// and the S-DSP's output) comes out of the same program the same way every
// start.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/frame/run_frame.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/frame/frame_driver.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bus/apu_bridge.h"
#include "snes/audio/apu.h"
#include "snes/audio/audio_trace.h"
#include "snes/audio/dsp.h"
#include "snes/audio/spc.h"
#include "snes/snes.h"
#include "tests/kit/spc_programs.h"
#include "tests/kit/synth_rom.h"

namespace {

const GameInfo kGame = {"rt", nullptr, GameRunOneFrame, GameDrawPpuFrame, nullptr, "save", nullptr, nullptr,
                        nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};

// A host clock the test moves by hand: the time a start-up takes, or the
// time between runs, is then the same every time.
uint64_t s_now_ms = 0;
uint64_t test_clock() { return s_now_ms; }

struct ApuRecord {
  uint64_t master, total_cycles, owed, last_sync_cycles, last_sync_master;
  uint32_t cycles, samples, port_writes;
  double debt;
  uint8_t in[4], out[4];
  std::vector<uint8_t> log, aram;
  bool operator==(const ApuRecord&) const = default;
};

std::string describe(const ApuRecord& r) {
  return "master " + std::to_string(r.master) + " apu total " + std::to_string(r.total_cycles) + " cycles " +
         std::to_string(r.cycles) + " owed " + std::to_string(r.owed) + " debt " + std::to_string(r.debt) +
         " samples " + std::to_string(r.samples) + " last sync " + std::to_string(r.last_sync_master);
}


// Runs the logging loop `runs` times and posts to the APU from outside a
// run, then takes the record.
ApuRecord run_and_record(int runs) {
  testkit::spc_counter_at_port0(g_snes->apu);
  g_cpu.e = 0;
  for (int i = 0; i < runs; i++) {
    g_cpu.s = 0x1FF0;
    EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008400), 1);
    s_now_ms += 1;
  }
  // Port writes from outside a run, as translated code makes them.
  cpu_write8(&g_cpu, 0, 0x2142, 0x5A);
  s_now_ms += 2;
  cpu_write8(&g_cpu, 0, 0x2143, 0xA5);
  Apu* apu = g_snes->apu;
  ApuRecord r{};
  r.master = g_cpu.master_cycles;
  r.total_cycles = apu->totalCycles;
  r.owed = apu->owedCycles;
  r.last_sync_cycles = g_snes_apu_time.last_sync_cycles;
  r.last_sync_master = g_snes_apu_time.last_sync_master;
  r.cycles = apu->cycles;
  r.samples = dsp_available(apu->dsp);
  r.port_writes = apu->portWrites;
  r.debt = g_snes_apu_time.debt;
  for (int p = 0; p < 4; p++) {
    r.in[p] = apu->inPorts[p];
    r.out[p] = apu->outPorts[p];
  }
  r.log.assign(g_ram + 0x2000, g_ram + 0x2040);
  r.aram.assign(apu->ram, apu->ram + sizeof apu->ram);
  return r;
}

void start(const std::vector<uint8_t>& image) {
  RtlRegisterGame(&kGame);
  EXPECT_NE(SnesInit(image.data(), int(image.size())), nullptr);
  cpu_select_empty_program();
  interp_bridge_frame_reset();
  interp_bridge_reset_dynamic_cache();
}

ApuRecord start_and_run(const std::vector<uint8_t>& image, int runs) {
  s_now_ms += 300;  // the start-up and what came before it took a while
  start(image);
  return run_and_record(runs);
}

std::vector<uint8_t> logging_loop_rom() {
  testkit::SynthRom rom;
  rom.put(0x008400, {
                        0xE2, 0x20, 0xC2, 0x10,  // sep #$20 / rep #$10
                        0xA2, 0x00, 0x00,        // ldx #$0000
                        0xA0, 0x00, 0x03,        // 8407: ldy #$0300
                        0x88, 0xD0, 0xFD,        // dey / bne $840A
                        0xAD, 0x40, 0x21,        // lda $2140
                        0x8D, 0x41, 0x21,        // sta $2141
                        0x9F, 0x00, 0x20, 0x7E,  // sta $7E2000,x
                        0xE8, 0xE0, 0x40, 0x00,  // inx / cpx #$0040
                        0xD0, 0xEA,              // bne $8407
                        0x60,                    // rts
                    });
  return rom.image();
}

// Plain runs of a loop that posts to the APU and logs what port 0 shows,
// ended by its RTS after 64 reads, off the frame line (as translated code
// runs before the first frame): a second start of the console, and a third,
// give what the first gave.
TEST(BridgeRestart, SecondStartRunsTheApuAsTheFirst) {
  const std::vector<uint8_t> image = logging_loop_rom();
  s_now_ms = 1000000;
  audio_trace_set_clock_for_tests(&test_clock);
  for (const int runs : {1, 3}) {
    SCOPED_TRACE(std::to_string(runs) + " runs a start");
    const ApuRecord first = start_and_run(image, runs);
    const ApuRecord second = start_and_run(image, runs);
    const ApuRecord third = start_and_run(image, runs);
    EXPECT_TRUE(second == first) << describe(second) << "\n vs " << describe(first);
    EXPECT_TRUE(third == first) << describe(third) << "\n vs " << describe(first);
    // The log saw the SPC700's count move on.
    EXPECT_NE(first.log[0], first.log[63]);
  }
  audio_trace_set_clock_for_tests(nullptr);
}

// A session reset of a running console starts the APU's time line over as
// a console start does, however much host time passed before it: the same
// program then gives the same unit (the CPU's clock and the unit's count of
// port writes run on through a reset).
TEST(BridgeRestart, ResetStartsTheApuOverAsAStart) {
  const std::vector<uint8_t> image = logging_loop_rom();
  s_now_ms = 2000000;
  audio_trace_set_clock_for_tests(&test_clock);
  for (const uint64_t pause_ms : {0u, 300u}) {
    SCOPED_TRACE("reset after " + std::to_string(pause_ms) + " ms");
    start(image);
    ApuRecord started = run_and_record(1);
    s_now_ms += pause_ms;
    RtlReset(1);
    ApuRecord reset = run_and_record(1);
    started.master = reset.master = 0;
    started.last_sync_master = reset.last_sync_master = 0;
    started.port_writes = reset.port_writes = 0;  // a running count, as the clock
    EXPECT_TRUE(reset == started) << describe(reset) << "\n vs " << describe(started);
  }
  audio_trace_set_clock_for_tests(nullptr);
}

}  // namespace
