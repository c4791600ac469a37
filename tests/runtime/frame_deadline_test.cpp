// The frame driver's list of deadlines, where a slice of the main line
// may process the console's deadline event and go on in the same run,
// against one run_scanline call per deadline: what the work at each deadline sees and
// the driver's counters must come out the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/frame/frame_driver.h"
#include "runtime/bridge/interp_bridge.h"
#include "snes/snes.h"
#include "tests/kit/synth_rom.h"

namespace {

const GameInfo kGame = {"rt", nullptr, GameRunOneFrame, GameDrawPpuFrame, nullptr, "save", nullptr, nullptr,
                        nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};

// A loop of plain instructions with an H-IRQ whose handler moves HTIME on
// by one each time (0 to 339), so that over the lines the IRQ falls due at
// every H position, the deadlines' among them.
std::vector<uint8_t> sweeping_irq_rom() {
  testkit::SynthRomSpec spec;
  spec.irq = 0x8100;
  testkit::SynthRom rom(spec);
  rom.put(0x008000, {
                        0x78, 0x18, 0xFB,        // sei / clc / xce
                        0xC2, 0x30,              // rep #$30
                        0xA2, 0xFF, 0x1F, 0x9A,  // ldx #$1FFF / txs
                        0xA9, 0x00, 0x00,        // lda #0
                        0x85, 0x14,              // sta $14
                        0x8D, 0x07, 0x42,        // sta $4207: HTIME
                        0xE2, 0x20,              // sep #$20
                        0xA9, 0x10,              // lda #$10
                        0x8D, 0x00, 0x42,        // sta $4200: H-IRQ on
                        0x58,                    // cli
                        0xC2, 0x20,              // rep #$20
                        0xE6, 0x10,              // loop: inc $10
                        0xA5, 0x10,              // lda $10
                        0x8D, 0x00, 0x02,        // sta $0200
                        0x80, 0xF7,              // bra loop
                    });
  rom.put(0x008100, {
                        0xC2, 0x30, 0x48,        // rep #$30 / pha
                        0xA5, 0x14, 0x1A,        // lda $14 / inc a
                        0xC9, 0x54, 0x01,        // cmp #340
                        0x90, 0x03,              // bcc +3
                        0xA9, 0x00, 0x00,        // lda #0
                        0x85, 0x14,              // sta $14
                        0x8D, 0x07, 0x42,        // sta $4207
                        0xE6, 0x16,              // inc $16
                        0xE2, 0x20,              // sep #$20
                        0xAD, 0x11, 0x42,        // lda $4211 (acknowledge)
                        0xC2, 0x20, 0x68,        // rep #$20 / pla
                        0x40,                    // rti
                    });
  return rom.image();
}

struct AtDeadline {
  uint64_t master, cycles, beam, slices, irqs, late, ram;
  uint32_t resume;
  uint16_t h, v, a, x, y, s;
  uint8_t p, irq_flag;
  int parked;
  bool operator==(const AtDeadline&) const = default;
};

void note(void* ctx, int, uint64_t) {
  AtDeadline d{};
  d.master = g_cpu.master_cycles;
  d.cycles = g_cpu.cycles;
  d.beam = g_snes->beamClock;
  d.slices = gf_total_slices;
  d.irqs = gf_irq_count;
  d.late = gf_max_late;
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < 0x2000; i++) h = (h ^ g_ram[i]) * 1099511628211ull;
  d.ram = h;
  d.resume = GameGetResumePc();
  d.h = g_snes->hPos;
  d.v = g_snes->vPos;
  d.a = g_cpu.a;
  d.x = g_cpu.x;
  d.y = g_cpu.y;
  d.s = g_cpu.s;
  d.p = cpu_state_compose_p(&g_cpu);
  d.irq_flag = g_snes->irqFlag;
  d.parked = parked;
  static_cast<std::vector<AtDeadline>*>(ctx)->push_back(d);
}

// Runs the ROM from its start to each of `count` deadlines (render points
// and line ends, or half lines), through the list or one call each.
std::vector<AtDeadline> run(const std::vector<uint8_t>& rom, bool half_lines, int count, bool listed,
                            uint64_t* in_place) {
  std::vector<AtDeadline> seen;
  RtlRegisterGame(&kGame);
  EXPECT_NE(SnesInit(rom.data(), int(rom.size())), nullptr);
  cpu_select_empty_program();
  GameSessionReset();
  interp_bridge_reset_dynamic_cache();
  snes_frame_counter = 0;
  RtlRunFrame(0);  // enters the reset code
  const uint64_t start = g_cpu.master_cycles;
  const uint64_t first = start + (half_lines ? kClocksPerLine / 2 : kLineRenderH);
  const uint32_t step_even = half_lines ? kClocksPerLine / 2 : kClocksPerLine - kLineRenderH;
  const uint32_t step_odd = half_lines ? kClocksPerLine / 2 : kLineRenderH;
  const uint64_t before = interp_bridge_deadline_event_count();
  if (listed) {
    run_deadlines(first, step_even, step_odd, count, note, &seen);
  } else {
    uint64_t at = first;
    for (int k = 0; k < count; k++) {
      run_scanline(at);
      note(&seen, k, at);
      at += k & 1 ? step_odd : step_even;
    }
  }
  *in_place = interp_bridge_deadline_event_count() - before;
  snes_frame_counter = 0;
  return seen;
}

TEST(FrameDeadlines, RunGoingOnPastDeadlinesSeesWhatOneSliceEachSees) {
  const std::vector<uint8_t> rom = sweeping_irq_rom();
  for (const bool half_lines : {false, true}) {
    SCOPED_TRACE(half_lines ? "half lines" : "render points and line ends");
    const int count = 2 * 800;  // two sweeps of HTIME and more, across frame wraps
    uint64_t in_place_each = 0, in_place_listed = 0;
    const std::vector<AtDeadline> each = run(rom, half_lines, count, false, &in_place_each);
    const std::vector<AtDeadline> listed = run(rom, half_lines, count, true, &in_place_listed);
    ASSERT_EQ(each.size(), size_t(count));
    ASSERT_EQ(listed.size(), size_t(count));
    for (int k = 0; k < count; k++) {
      SCOPED_TRACE("deadline " + std::to_string(k));
      ASSERT_EQ(listed[size_t(k)].master, each[size_t(k)].master);
      ASSERT_EQ(listed[size_t(k)].irqs, each[size_t(k)].irqs);
      ASSERT_EQ(listed[size_t(k)].slices, each[size_t(k)].slices);
      ASSERT_TRUE(listed[size_t(k)] == each[size_t(k)]);
    }
    // The IRQ came once a line, and most deadlines were crossed by a run
    // going on (the others end at an IRQ to enter).
    EXPECT_GT(each.back().irqs, uint64_t(count / 2 - 10));
    EXPECT_EQ(in_place_each, 0u);
    EXPECT_GT(in_place_listed, uint64_t(count / 4));
  }
}

}  // namespace
