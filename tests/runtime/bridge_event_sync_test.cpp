// The interpreter loop's catch-up by events against the catch-up after
// every instruction: the fixture ROMs run through the frame driver both
// ways, and every frame's work RAM, clocks, beam, IRQ counters, picture,
// audio RAM and samples must come out the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/bodies/protocol.h"
#include "runtime/frame/frame_driver.h"
#include "cpu/interp816.h"
#include "runtime/bridge/bridge_run.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bus/apu_bridge.h"
#include "snes/apu_time.h"
#include "snes/memory_map.h"
#include "snes/audio/apu.h"
#include "snes/audio/dsp.h"
#include "snes/audio/spc.h"
#include "snes/ppu/ppu.h"
#include "snes/refresh.h"
#include "snes/snes.h"
#include "tests/kit/spc_programs.h"
#include "tests/kit/synth_rom.h"
#include "tests/kit/temp_dir.h"

namespace {

const GameInfo kGame = {"rt", nullptr, GameRunOneFrame, GameDrawPpuFrame, nullptr, "save", nullptr, nullptr,
                        nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};

uint64_t fnv(const void* data, size_t n, uint64_t h = 1469598103934665603ull) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

struct FrameState {
  uint64_t ram, master, cycles, beam, picture, apu_ram, samples;
  uint32_t irqs, apu_cycles, sample_count;
  uint16_t h, v;
  uint8_t irq_flag, nmi_flag;
  // The counters' latch (H, V, the flip-flops, the latch flag) and the
  // CPU's open bus.
  uint16_t latched_h, latched_v;
  uint8_t flip_h, flip_v, latched, open_bus;
  bool operator==(const FrameState&) const = default;
};

struct Case {
  const char* rom;
  int mode;  // rt_sched's mode byte at $1F00, -1: none
  int frames;
  uint16_t pad;
  bool second_cpu = false;  // the board's SA-1 runs 65816 code too
};

struct Trace {
  std::vector<FrameState> frames;
  uint64_t insns = 0, full_syncs = 0;
};

// Done to the console after it starts, before the first frame, and after
// each frame (null: nothing).
void (*s_after_boot)() = nullptr;
void (*s_after_frame)() = nullptr;

Trace run(const std::vector<uint8_t>& rom, const Case& c, bool each, bool read_pages = true) {
  Trace t;
  EXPECT_FALSE(rom.empty()) << c.rom;
  if (rom.empty()) return t;
  RtlRegisterGame(&kGame);
  EXPECT_NE(SnesInit(rom.data(), int(rom.size())), nullptr);
  cpu_select_empty_program();
  GameSessionReset();
  // The idle detection and the run results start afresh.
  interp_bridge_reset_dynamic_cache();
  interp_bridge_lle_took_quiescent();
  interp_bridge_lle_took_wai();
  interp_bridge_lle_took_stp();
  snes_frame_counter = 0;
  if (s_after_boot) s_after_boot();
  if (c.mode >= 0) {
    g_ram[0x1F00] = uint8_t(c.mode);
    g_ram[0x1F01] = 1;
  }
  interp_bridge_set_sync_each_for_tests(each);
  interp_bridge_set_read_pages_for_tests(read_pages);
  std::vector<uint8_t> fb(256 * 1024);
  const uint64_t insns = interp816_insns_total(), syncs = interp_bridge_full_sync_count();
  Dsp* dsp = g_snes->apu->dsp;
  for (int f = 0; f < c.frames; f++) {
    if (g_ppu) PpuBeginDrawing(g_ppu, fb.data(), 1024, 0);
    RtlRunFrame(c.pad);
    if (s_after_frame) s_after_frame();
    FrameState s{};
    s.ram = fnv(g_ram, sizeof g_ram);
    s.master = g_cpu.master_cycles;
    s.cycles = g_cpu.cycles;
    s.beam = g_snes->beamClock;
    s.picture = fnv(fb.data(), fb.size());
    s.apu_ram = fnv(g_snes->apu->ram, sizeof g_snes->apu->ram);
    const uint32_t n = dsp_available(dsp);
    uint64_t h = 1469598103934665603ull;
    for (uint32_t i = 0; i < n; i++) {
      int16_t lr[2];
      dsp_peek(dsp, i, &lr[0], &lr[1]);
      h = fnv(lr, sizeof lr, h);
    }
    dsp_advance(dsp, n);
    s.samples = h;
    s.sample_count = n;
    s.irqs = g_snes->irqCount;
    s.apu_cycles = g_snes->apu->cycles;
    s.h = g_snes->hPos;
    s.v = g_snes->vPos;
    s.irq_flag = g_snes->irqFlag;
    s.nmi_flag = g_snes->nmiFlag;
    const Ppu* p = g_snes->ppu;
    s.latched_h = p->hCount;
    s.latched_v = p->vCount;
    s.flip_h = p->hCountHigh;
    s.flip_v = p->vCountHigh;
    s.latched = p->countersLatched;
    s.open_bus = g_cpu.open_bus;
    t.frames.push_back(s);
  }
  t.insns = interp816_insns_total() - insns;
  t.full_syncs = interp_bridge_full_sync_count() - syncs;
  interp_bridge_set_sync_each_for_tests(0);
  interp_bridge_set_read_pages_for_tests(1);
  snes_frame_counter = 0;
  return t;
}

// Compares two traces frame by frame; false after the first frame that differs.
bool same_frames(const Trace& a, const Trace& b) {
  EXPECT_EQ(b.frames.size(), a.frames.size());
  EXPECT_EQ(b.insns, a.insns);
  for (size_t f = 0; f < a.frames.size() && f < b.frames.size(); f++) {
    const FrameState& x = a.frames[f];
    const FrameState& y = b.frames[f];
    SCOPED_TRACE("frame " + std::to_string(f + 1));
    EXPECT_EQ(y.master, x.master);
    EXPECT_EQ(y.cycles, x.cycles);
    EXPECT_EQ(y.ram, x.ram);
    EXPECT_EQ(y.beam, x.beam);
    EXPECT_EQ(y.h, x.h);
    EXPECT_EQ(y.v, x.v);
    EXPECT_EQ(y.irqs, x.irqs);
    EXPECT_EQ(y.picture, x.picture);
    EXPECT_EQ(y.apu_ram, x.apu_ram);
    EXPECT_EQ(y.apu_cycles, x.apu_cycles);
    EXPECT_EQ(y.samples, x.samples);
    EXPECT_EQ(y.sample_count, x.sample_count);
    EXPECT_EQ(y.latched_h, x.latched_h);
    EXPECT_EQ(y.latched_v, x.latched_v);
    EXPECT_EQ(y.flip_h, x.flip_h);
    EXPECT_EQ(y.flip_v, x.flip_v);
    EXPECT_EQ(y.latched, x.latched);
    EXPECT_EQ(y.open_bus, x.open_bus);
    if (!(y == x)) return false;  // one frame's report is enough
  }
  return b.insns == a.insns && b.frames.size() == a.frames.size();
}

// Samples the beam's registers between the events: HVBJOY (H-blank,
// V-blank, automatic joypad read) and TIMEUP into work RAM, while each
// pass moves the H-IRQ position with a store to HTIME. Then it idles.
std::vector<uint8_t> sampler_rom() {
  testkit::SynthRom rom;
  rom.put(0x008000, {
                        0x78,                    // sei
                        0x18, 0xFB,              // clc / xce
                        0xC2, 0x10, 0xE2, 0x20,  // rep #$10 / sep #$20
                        0xA2, 0x00, 0x00,        // ldx #$0000
                        0xA9, 0x11,              // lda #$11: H-IRQ and the joypad read
                        0x8D, 0x00, 0x42,        // sta $4200
                        // byte pass
                        0xAD, 0x12, 0x42,        // lda $4212
                        0x9F, 0x00, 0x00, 0x7F,  // sta $7F0000,x
                        0xAD, 0x11, 0x42,        // lda $4211
                        0x9F, 0x00, 0x80, 0x7F,  // sta $7F8000,x
                        0x8E, 0x07, 0x42,        // stx $4207 (word: HTIME)
                        0xE8,                    // inx
                        0xE0, 0x00, 0x80,        // cpx #$8000
                        0xD0, 0xE9,              // bne byte pass
                        0x80, 0xFE,              // bra self
                    });
  return rom.image();
}

// A Super FX board whose CPU starts the GSU 128 times, each time owning
// the game-pak RAM while it counts down and stops, and counts its own
// passes until a byte it left in that RAM reads back ($70:0000 reads open
// bus while the GSU holds it): the counts in work RAM show when each stop
// reached the CPU, the catch-up's slot for the running chip or not.
std::vector<uint8_t> gsu_wait_rom() {
  testkit::SynthRomSpec spec;
  spec.cart_type = 0x13;
  testkit::SynthRom rom(spec);
  rom.put(0x008000, {
                        0x78, 0x18, 0xFB,              // sei / clc / xce
                        0xC2, 0x10, 0xE2, 0x20,        // rep #$10 / sep #$20
                        0xA2, 0xFF, 0x1F, 0x9A,        // ldx #$1FFF / txs
                        0xA9, 0x01, 0x8D, 0x39, 0x30,  // lda #$01 / sta $3039: CLSR
                        0xA9, 0x80, 0x8D, 0x37, 0x30,  // lda #$80 / sta $3037: CFGR, no IRQ
                        0x9C, 0x38, 0x30,              // stz $3038: SCBR
                        0xA9, 0x08, 0x8D, 0x3A, 0x30,  // lda #$08 / sta $303A: SCMR, the GSU takes the RAM
                        0x9C, 0x34, 0x30,              // stz $3034: PBR
                        0xA9, 0x5A, 0x8F, 0x00, 0x00, 0x70,  // lda #$5A / sta $700000
                        0xA0, 0x00, 0x00,              // ldy #$0000
                        // pass:
                        0xA2, 0x00, 0x90, 0x8E, 0x1E, 0x30,  // ldx #$9000 / stx $301E: R15, GO
                        0xA2, 0x00, 0x00,              // ldx #$0000
                        // wait:
                        0xE8,                          // inx
                        0xAF, 0x00, 0x00, 0x70,        // lda $700000
                        0xC9, 0x5A,                    // cmp #$5A
                        0xD0, 0xF7,                    // bne wait
                        0xC2, 0x20, 0x8A,              // rep #$20 / txa
                        0x99, 0x00, 0x10,              // sta $1000,y
                        0xE2, 0x20, 0xC8, 0xC8,        // sep #$20 / iny / iny
                        0xC0, 0x00, 0x01,              // cpy #$0100
                        0xD0, 0xDF,                    // bne pass
                        0x80, 0xFE,                    // bra self
                    });
  rom.put(0x009000, {0xF1, 0x00, 0x02,    // iwt r1,#$0200
                     0xE1,                // dec r1
                     0x08, 0xFD,          // bne (the dec)
                     0x01, 0x00, 0x01});  // nop / stop / nop
  return rom.image();
}

// Calls and returns of every kind with word reads of low work RAM (direct
// page, absolute, the stack) on the main line, and an NMI handler that
// calls a subroutine too: the returns end none of the frame driver's runs,
// RTI ends the handler's. With irq, an H-IRQ on every line interrupts the
// main line too (its handler acknowledges and returns), wherever it falls
// among the calls.
std::vector<uint8_t> calls_rom(bool irq = false) {
  testkit::SynthRomSpec spec;
  spec.nmi = 0x8200;
  spec.irq = 0x8280;
  testkit::SynthRom rom(spec);
  rom.put(0x008000, {
                        0x78,                    // sei
                        0x18, 0xFB,              // clc / xce
                        0xC2, 0x10, 0xE2, 0x20,  // rep #$10 / sep #$20
                        0xA2, 0xFF, 0x1F, 0x9A,  // ldx #$1FFF / txs
                        0xA9, 0x80,              // lda #$80
                        0x8D, 0x00, 0x42,        // sta $4200: NMI on
                        // loop (8010)
                        0x20, 0x00, 0x81,        // jsr $8100
                        0x22, 0x00, 0xC0, 0x80,  // jsl $80C000
                        0xC2, 0x20,              // rep #$20
                        0xA5, 0x10,              // lda $10
                        0x18,                    // clc
                        0x6D, 0x00, 0x10,        // adc $1000
                        0x85, 0x10,              // sta $10
                        0x8D, 0x00, 0x10,        // sta $1000
                        0x48, 0x68,              // pha / pla
                        0xE2, 0x20,              // sep #$20
                        0xE6, 0x12,              // inc $12
                        0x80, 0xE4,              // bra loop
                    });
  // lda $14 (word) / inc / sta $14 / rts
  rom.put(0x008100, {0xC2, 0x20, 0xA5, 0x14, 0x1A, 0x85, 0x14, 0xE2, 0x20, 0x60});
  // phb / lda $16 / inc / sta $16 / plb / rtl
  rom.put(0x80C000, {0x8B, 0xA5, 0x16, 0x1A, 0x85, 0x16, 0xAB, 0x6B});
  // NMI: rep #$30 / pha / jsr $8210 / pla / rti; $8210: inc $18 / rts
  rom.put(0x008200, {0xC2, 0x30, 0x48, 0x20, 0x10, 0x82, 0x68, 0x40});
  rom.put(0x008210, {0xE6, 0x18, 0x60});
  if (irq) {
    // In place of NMI on: jsr $8380 / nop / nop; $8380: ldx #$0080 /
    // stx $4207 (HTIME) / lda #$90 / sta $4200 (NMI and H-IRQ) / cli / rts
    rom.put(0x00800B, {0x20, 0x80, 0x83, 0xEA, 0xEA});
    rom.put(0x008380, {0xA2, 0x80, 0x00, 0x8E, 0x07, 0x42, 0xA9, 0x90, 0x8D, 0x00, 0x42, 0x58, 0x60});
  }
  // IRQ: pha / lda $4211 (acknowledge) / pla / rti
  rom.put(0x008280, {0x48, 0xAD, 0x11, 0x42, 0x68, 0x40});
  // A routine for plain runs: jsr $8100 / jsl $80C000 / rep #$20 /
  // lda $1000 / sta $20 / pha / pla / sep #$20 / rts
  rom.put(0x008300, {0x20, 0x00, 0x81, 0x22, 0x00, 0xC0, 0x80, 0xC2, 0x20, 0xAD, 0x00, 0x10, 0x85, 0x20, 0x48,
                     0x68, 0xE2, 0x20, 0x60});
  // One that looks at its caller's frame and puts S back itself:
  // jsr $8100 / rep #$10 / tsx / lda $03,s / sta $22 / txs / rts
  rom.put(0x008320, {0x20, 0x00, 0x81, 0xC2, 0x10, 0xBA, 0xA3, 0x03, 0x85, 0x22, 0x9A, 0x60});
  // One that moves S into ROM and returns from there:
  // jsr $8100 / rep #$10 / ldx #$9000 / txs / rts (pulls $9001-$9002: $8765)
  rom.put(0x008340, {0x20, 0x00, 0x81, 0xC2, 0x10, 0xA2, 0x00, 0x90, 0x9A, 0x60});
  rom.put(0x009001, {0x65, 0x87});
  return rom.image();
}

// HDMA into work RAM through WMDATA ($2180), one byte a line from a table in
// ROM, while the main line sums work RAM where the bytes land (plain memory,
// read without the console), leaving each running sum beside it: a read
// made before or after a line's transfer shows in the sums.
std::vector<uint8_t> hdma_wram_rom() {
  testkit::SynthRom rom;
  rom.put(0x008000, {
                        0x78, 0x18, 0xFB,              // sei / clc / xce
                        0xC2, 0x10, 0xE2, 0x20,        // rep #$10 / sep #$20
                        0xA2, 0xFF, 0x1F, 0x9A,        // ldx #$1FFF / txs
                        0x9C, 0x00, 0x43,              // stz $4300: A to B, direct, one byte
                        0xA9, 0x80, 0x8D, 0x01, 0x43,  // lda #$80 / sta $4301: WMDATA
                        0xA9, 0x00, 0x8D, 0x02, 0x43,  // lda #$00 / sta $4302
                        0xA9, 0x90, 0x8D, 0x03, 0x43,  // lda #$90 / sta $4303: table $00:9000
                        0x9C, 0x04, 0x43,              // stz $4304
                        0x9C, 0x81, 0x21,              // stz $2181
                        0xA9, 0x20, 0x8D, 0x82, 0x21,  // lda #$20 / sta $2182: $7E2000
                        0x9C, 0x83, 0x21,              // stz $2183
                        0xA9, 0x01, 0x8D, 0x0C, 0x42,  // lda #$01 / sta $420C: HDMA on
                        // pass (8030)
                        0xA2, 0x00, 0x00,              // ldx #$0000
                        0xBF, 0x00, 0x20, 0x7E,        // lda $7E2000,x
                        0x18, 0x65, 0x10,              // clc / adc $10
                        0x85, 0x10,                    // sta $10
                        0x9F, 0x00, 0x00, 0x7F,        // sta $7F0000,x
                        0xE8,                          // inx
                        0xE0, 0x00, 0x08,              // cpx #$0800
                        0xD0, 0xED,                    // bne $8033
                        0x80, 0xE8,                    // bra $8030
                    });
  std::vector<uint8_t> table;
  for (int line = 0; line < 225; line++) {
    table.push_back(0x01);
    table.push_back(uint8_t(line * 7 + 3));
  }
  table.push_back(0x00);
  rom.put(0x009000, table);
  return rom.image();
}

// A counting loop that touches nothing but the direct page, interrupted by
// an H-IRQ past the line's refresh pause, whose handler logs the count: the
// log shows after which instruction each IRQ was taken.
std::vector<uint8_t> count_irq_rom() {
  testkit::SynthRomSpec spec;
  spec.irq = 0x8100;
  testkit::SynthRom rom(spec);
  rom.put(0x008000, {
                        0x78, 0x18, 0xFB,        // sei / clc / xce
                        0xC2, 0x30,              // rep #$30
                        0xA2, 0xFF, 0x1F, 0x9A,  // ldx #$1FFF / txs
                        0xA9, 0xC8, 0x00,        // lda #$00C8
                        0x8D, 0x07, 0x42,        // sta $4207: HTIME 200 (H 800)
                        0xE2, 0x20,              // sep #$20
                        0xA9, 0x10,              // lda #$10
                        0x8D, 0x00, 0x42,        // sta $4200: H-IRQ on
                        0x58,                    // cli
                        0xC2, 0x20,              // rep #$20
                        0xE6, 0x10,              // loop: inc $10
                        0x80, 0xFC,              // bra loop
                    });
  rom.put(0x008100, {
                        0xC2, 0x30, 0x48, 0xDA,  // rep #$30 / pha / phx
                        0xA6, 0x12,              // ldx $12
                        0xA5, 0x10,              // lda $10
                        0x9F, 0x00, 0x40, 0x7E,  // sta $7E4000,x
                        0xE8, 0xE8, 0x8A,        // inx / inx / txa
                        0x29, 0xFE, 0x1F,        // and #$1FFE
                        0x85, 0x12,              // sta $12
                        0xE2, 0x20,              // sep #$20
                        0xAD, 0x11, 0x42,        // lda $4211 (acknowledge)
                        0xC2, 0x20, 0xFA, 0x68,  // rep #$20 / plx / pla
                        0x40,                    // rti
                    });
  return rom.image();
}

// An NMI handler (a run without a deadline) whose loop of plain
// instructions runs on for 28 to 113 lines, a different length each frame,
// across line ends and the frame's wrap, summing a byte of work RAM; then
// it latches the H/V counters and logs them with HVBJOY. The automatic
// joypad read is on; with hdma, HDMA stores a new byte there on every
// visible line (the sum shows which reads came after each line's
// transfer), else no IRQ or HDMA runs and the beam's line ends are no
// events for the handler.
std::vector<uint8_t> long_nmi_rom(bool hdma) {
  testkit::SynthRomSpec spec;
  spec.nmi = 0x8200;
  testkit::SynthRom rom(spec);
  std::vector<uint8_t> main = {
      0x78, 0x18, 0xFB,        // sei / clc / xce
      0xC2, 0x10, 0xE2, 0x20,  // rep #$10 / sep #$20
      0xA2, 0xFF, 0x1F, 0x9A,  // ldx #$1FFF / txs
  };
  if (hdma) {
    // Channel 0 in four-register mode to WMDATA and the work RAM address
    // from the table at $00:9000: each line stores its byte at $7E2000 and
    // sets the address back there.
    main.insert(main.end(), {0xA9, 0x04, 0x8D, 0x00, 0x43, 0xA9, 0x80, 0x8D, 0x01, 0x43, 0xA9, 0x00, 0x8D, 0x02, 0x43, 0xA9,
                             0x90, 0x8D, 0x03, 0x43, 0x9C, 0x04, 0x43, 0x9C, 0x81, 0x21, 0xA9, 0x20, 0x8D, 0x82,
                             0x21, 0x9C, 0x83, 0x21, 0xA9, 0x01, 0x8D, 0x0C, 0x42});
    std::vector<uint8_t> table;
    for (int line = 0; line < 225; line++) {
      table.insert(table.end(), {0x01, uint8_t(line * 5 + 1), 0x00, 0x20, 0x00});
    }
    table.push_back(0x00);
    rom.put(0x009000, table);
  }
  main.insert(main.end(), {
                              0xA9, 0x81,              // lda #$81
                              0x8D, 0x00, 0x42,        // sta $4200: NMI and the joypad read
                              0xE6, 0x10,              // loop: inc $10
                              0x80, 0xFC,              // bra loop
                          });
  rom.put(0x008000, main);
  rom.put(0x008200, {
                        0xC2, 0x30, 0x48, 0xDA,        // rep #$30 / pha / phx
                        0xA5, 0x20,                    // lda $20: the pass count
                        0x18, 0x69, 0x23, 0x01,        // clc / adc #$0123
                        0x29, 0xFF, 0x03,              // and #$03FF
                        0x09, 0x00, 0x01,              // ora #$0100
                        0x85, 0x20, 0xAA,              // sta $20 / tax
                        0xA5, 0x22, 0x18,              // pass: lda $22 / clc
                        0x6F, 0x00, 0x20, 0x7E,        // adc $7E2000
                        0x85, 0x22,                    // sta $22
                        0xCA,                          // dex
                        0xD0, 0xF4,                    // bne pass
                        0xE2, 0x20,                    // sep #$20
                        0xAD, 0x37, 0x21,              // lda $2137: latch
                        0xAD, 0x3C, 0x21, 0x85, 0x30,  // lda $213C / sta $30: H
                        0xAD, 0x3C, 0x21, 0x85, 0x31,
                        0xAD, 0x3D, 0x21, 0x85, 0x32,  // lda $213D / sta $32: V
                        0xAD, 0x3D, 0x21, 0x85, 0x33,
                        0xAD, 0x12, 0x42, 0x85, 0x34,  // lda $4212 / sta $34
                        0xC2, 0x30, 0xFA, 0x68,        // rep #$30 / plx / pla
                        0x40,                          // rti
                    });
  return rom.image();
}

TEST(BridgeEventSync, SameConsoleAsTheCatchUpAfterEveryInstruction) {
  const Case cases[] = {
      {"sampler", -1, 12, 0},
      {"calls", -1, 6, 0},
      {"calls_irq", -1, 6, 0},
      {"rt_timing", -1, 12, 0},   // H/V counter latches around timed code
      {"rt_busy", -1, 12, 0},     // stores and loads, no waiting
      {"rt_mode2", -1, 6, 0},     // offset-per-tile picture
      {"rt_colormath", -1, 6, 0},
      {"rt_window", -1, 6, 0},
      {"audio_tone", -1, 30, 0},  // APU boot handshake and a tone
      {"rt_joy", -1, 10, 0x0880},  // NMI and the automatic joypad read
      {"console_integration", -1, 10, 0x0100},
      {"rt_sched", 1, 10, 0},  // V-IRQ, busy loop
      {"rt_sched", 3, 10, 0},  // V-IRQ, WAI loop
      {"rt_sched", 4, 10, 0},  // NMI and V-IRQ
      {"rt_sched", 5, 10, 0},  // V-IRQ while I is set
      {"rt_sched", 7, 6, 0},   // H-IRQ on every line
      {"rt_sched", 9, 8, 0},   // HDMA, then long general DMAs
      {"hdma_wram", -1, 6, 0},  // HDMA into work RAM the main line reads
      {"count_irq", -1, 6, 0},  // an H-IRQ past the refresh pause into a loop
      {"long_nmi", -1, 10, 0x0040},       // plain instructions across line ends
      {"long_nmi_hdma", -1, 10, 0x0040},  // and with HDMA on every visible line
      // Coprocessor boards: the chips follow the clock, the console by events.
      {"sa1_compute", -1, 8, 0, true},
      {"gsu_plot", -1, 8, 0},
      {"cx4_run", -1, 8, 0},
      {"dsp1_commands", -1, 8, 0},
      {"sdd1_dma", -1, 8, 0},
      {"gsu_wait", -1, 6, 0},  // the GSU started and stopping again and again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rom) + " mode " + std::to_string(c.mode));
    const std::vector<uint8_t> rom =
        std::string(c.rom) == "sampler"     ? sampler_rom()
        : std::string(c.rom) == "calls"     ? calls_rom()
        : std::string(c.rom) == "calls_irq" ? calls_rom(true)
        : std::string(c.rom) == "hdma_wram" ? hdma_wram_rom()
        : std::string(c.rom) == "count_irq" ? count_irq_rom()
        : std::string(c.rom) == "long_nmi"  ? long_nmi_rom(false)
        : std::string(c.rom) == "long_nmi_hdma" ? long_nmi_rom(true)
        : std::string(c.rom) == "gsu_wait"  ? gsu_wait_rom()
                                            : testkit::read_bytes(testkit::test_rom_path(c.rom));
    const Trace each = run(rom, c, true);
    const Trace events = run(rom, c, false);
    ASSERT_EQ(each.frames.size(), size_t(c.frames));
    same_frames(each, events);
    // The slow way catches up after every instruction; the event way only
    // now and then, or the comparison would prove nothing.
    if (!c.second_cpu) { EXPECT_GE(each.full_syncs, each.insns); }
    EXPECT_LT(events.full_syncs, each.full_syncs);
    if (std::string(c.rom) == "rt_busy") { EXPECT_LT(events.full_syncs * 4, events.insns); }
    if (std::string(c.rom) == "gsu_wait") {
      // Every pass done, and each waited for the GSU.
      for (int pass = 0; pass < 128; pass += 127)
        EXPECT_GT(g_ram[0x1000 + 2 * pass] | g_ram[0x1001 + 2 * pass] << 8, 50) << "pass " << pass;
    }
  }
}

// A HiROM program running in the lower half of bank $C0 and reading ROM in
// the lower halves of banks $C1 and $40, its results in work RAM.
std::vector<uint8_t> hirom_low_rom() {
  testkit::SynthRomSpec spec;
  spec.map = testkit::MapKind::HiROM;
  spec.map_mode = 0x21;
  testkit::SynthRom rom(spec);
  rom.put(0x008000, {
                        0x78, 0x18, 0xFB,              // sei / clc / xce
                        0xC2, 0x10, 0xE2, 0x20,        // rep #$10 / sep #$20
                        0xA2, 0xFF, 0x1F, 0x9A,        // ldx #$1FFF / txs
                        0x5C, 0x00, 0x10, 0xC0,        // jml $C01000
                    });
  rom.put(0xC01000, {
                        0xA2, 0x00, 0x00,              // ldx #$0000
                        0xBF, 0x00, 0x20, 0xC1,        // lda $C12000,x
                        0x9F, 0x00, 0x00, 0x7F,        // sta $7F0000,x
                        0x20, 0x40, 0x10,              // jsr $1040
                        0xE8,                          // inx
                        0xE0, 0x00, 0x08,              // cpx #$0800
                        0xD0, 0xEF,                    // bne $1003
                        0xEE, 0x00, 0x02,              // inc $0200
                        0x80, 0xE7,                    // bra $1000
                    });
  rom.put(0xC01040, {0x5F, 0x00, 0x30, 0x40,  // eor $403000,x
                     0x8F, 0x00, 0x01, 0x7E,  // sta $7E0100
                     0x60});                  // rts
  std::vector<uint8_t> table(0x800);
  for (size_t i = 0; i < table.size(); i++) table[i] = uint8_t(i * 37 + (i >> 7));
  rom.put(0xC12000, table);
  for (auto& b : table) b = uint8_t(b ^ 0xA5);
  rom.put(0x403000, table);
  return rom.image();
}

// The interpreter's inline read pages and the callbacks' shortcuts to plain
// memory stand for the bus's general path: the same programs with every
// read taken the general way give the same console, clocks included.
TEST(BridgeEventSync, ReadPagesAndShortcutsGiveWhatTheBusGives) {
  const Case cases[] = {
      {"hirom_low", -1, 6, 0},
      {"calls", -1, 6, 0},
      {"rt_busy", -1, 6, 0},
      {"rt_timing", -1, 6, 0},
      {"rt_sched", 5, 6, 0},
      {"audio_tone", -1, 20, 0},
      {"cpu_moves", -1, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rom);
    const std::string name = c.rom;
    const std::vector<uint8_t> rom = name == "hirom_low" ? hirom_low_rom()
                                     : name == "calls"   ? calls_rom()
                                                         : testkit::read_bytes(testkit::test_rom_path(c.rom));
    const Trace callbacks = run(rom, c, false, false);
    const Trace pages = run(rom, c, false, true);
    ASSERT_EQ(callbacks.frames.size(), size_t(c.frames));
    same_frames(callbacks, pages);
  }
}

// A plain run (a translated caller's fall-back into the interpreter) ends
// at the return that leaves its frame, not at the returns of the routines
// it calls, whether or not its instructions run in batches: in native and
// emulation mode (S wrapping in page 1), in a routine that reads its
// caller's frame and sets S itself, and in one that returns from a stack
// it moved into ROM.
TEST(BridgeEventSync, PlainRunEndsAtItsOwnReturnEitherWay) {
  const std::vector<uint8_t> image = calls_rom();
  struct Outcome {
    int result;
    uint64_t master, cycles, ram;
    uint16_t a, s, pc;
    uint8_t pb;
    bool operator==(const Outcome&) const = default;
  };
  struct PlainCase {
    uint32_t entry;
    bool emulation;
    uint16_t s;
  };
  auto run_plain = [&](const PlainCase& pc, bool each) {
    RtlRegisterGame(&kGame);
    EXPECT_NE(SnesInit(image.data(), int(image.size())), nullptr);
    cpu_select_empty_program();
    interp_bridge_frame_reset();
    interp_bridge_reset_dynamic_cache();
    g_cpu.e = pc.emulation;
    g_cpu.mf = g_cpu.xf = 1;
    g_cpu.x = g_cpu.y = 0;
    g_cpu.s = pc.s;
    g_cpu.dp = 0;
    g_cpu.db = 0;
    g_ram[uint16_t(pc.s + 1)] = 0x34;  // the caller's return address
    g_ram[uint16_t(pc.s + 2)] = 0x12;
    g_ram[uint16_t(pc.s + 3)] = 0x77;  // and its frame
    for (int i = 0; i < 0x20; i++) g_ram[0x1000 + i] = uint8_t(0x40 + i);
    uint32_t exit_pc = 0;
    interp_bridge_set_sync_each_for_tests(each);
    Outcome o{};
    BridgeRun run;
    run.entry = pc.entry;
    run.exit_s = g_cpu.s;
    run.out_exit_pc = &exit_pc;
    o.result = interp_bridge_run_with(&g_cpu, run).code();
    interp_bridge_set_sync_each_for_tests(0);
    o.master = g_cpu.master_cycles;
    o.cycles = g_cpu.cycles;
    o.ram = fnv(g_ram, sizeof g_ram);
    o.a = g_cpu.a;
    o.s = g_cpu.s;
    o.pc = uint16_t(exit_pc);
    o.pb = uint8_t(exit_pc >> 16);
    return o;
  };
  const PlainCase cases[] = {
      {0x008300, false, 0x1FF0},
      {0x008300, true, 0x01F0},
      {0x008300, true, 0x01FE},  // the return pulls across the page end
      {0x008320, false, 0x1FF0},
      {0x008340, false, 0x1FF0},
  };
  for (const PlainCase& pc : cases) {
    SCOPED_TRACE(std::to_string(pc.entry) + (pc.emulation ? " emulation S=" : " native S=") + std::to_string(pc.s));
    const Outcome each = run_plain(pc, true);
    const Outcome events = run_plain(pc, false);
    EXPECT_EQ(each.result, 1);
    if (pc.entry == 0x008340) {
      EXPECT_EQ(each.s, 0x9002);
      EXPECT_EQ(each.pc, 0x8766);
    } else if (!pc.emulation) {
      EXPECT_EQ(each.s, uint16_t(pc.s + 2));
      EXPECT_EQ(each.pc, 0x1235) << "RTS returns past the pushed address";
    }
    if (pc.entry == 0x008300 && !pc.emulation) { EXPECT_EQ(each.a, 0x4140); }
    if (pc.entry == 0x008320) { EXPECT_EQ(g_ram[0x22], 0x77) << "the caller's frame read"; }
    EXPECT_TRUE(events == each) << "master " << events.master << " vs " << each.master;
  }
}

bool s_set_fast = false, s_measured = false;
uint64_t s_stretch_start = 0, s_stretch = 0;
void hook_stretch_start(CpuState* cpu, uint32_t) {
  s_stretch_start = cpu->master_cycles;
  if (s_set_fast) memmap_memsel_write(1);
}
void hook_stretch_end(CpuState* cpu, uint32_t) {
  if (!s_measured) s_stretch = cpu->master_cycles - s_stretch_start;
  s_measured = true;
}

// MEMSEL set outside the interpreter's own stores (here by a host hook, as
// a translated body would): the next fetches from the FastROM banks take 6
// clocks instead of 8, from the very next instruction on.
TEST(BridgeEventSync, MemselSetOutsideTheInterpreterTakesEffectAtOnce) {
  testkit::SynthRom rom;
  rom.put(0x808000, {0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA,  // 8 x nop
                     0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA,  // 8 x nop, measured
                     0x80, 0xFE});                                    // bra self
  const std::vector<uint8_t> image = rom.image();
  RtlRegisterGame(&kGame);
  ASSERT_NE(SnesInit(image.data(), int(image.size())), nullptr);
  cpu_select_empty_program();
  interp_bridge_frame_reset();
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "MEMSEL set" : "MEMSEL left");
    memmap_memsel_write(0);
    s_set_fast = fast;
    s_measured = false;
    interp_bridge_set_pre_opcode_hook(0x808008, hook_stretch_start);
    interp_bridge_set_pre_opcode_hook(0x808010, hook_stretch_end);
    g_cpu.master_cycles = 0;  // no DRAM refresh before H 538
    ASSERT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x808000), 1);
    interp_bridge_set_pre_opcode_hook(0, nullptr);
    interp_bridge_lle_took_quiescent();
    // A NOP: its opcode fetch and one internal cycle of 6 clocks.
    EXPECT_TRUE(s_measured);
    EXPECT_EQ(s_stretch, 8u * ((fast ? 6 : 8) + 6));
  }
  memmap_memsel_write(0);
}

// The SPC700 posts a count at port 0 every 16 steps of timer 0 (about every
// 32 lines); the main line reads the port once in every 17 lines or so and
// logs each new value in work RAM, placing no write on the APU's time line,
// or also writing each one to port 1, which places the writes there. The
// runs between two reads end with the APU's share owed to it, and with the
// writes placed the batches' syncs are owed too while none is queued: the
// log, the audio RAM, the samples and the clocks must come out as with the
// share flushed at every run's end, with the APU mutex on or off. With the
// writes placed the SPC700 may also set timer 0's next target at each step
// (16-31 steps), in cycles the batches owe.

// The counter at port 0 as testkit::spc_counter_at_port0 posts it, timer
// 0's target set from the count after each post.
void spc_counter_retargeting(Apu* apu) {
  testkit::spc_counter_at_port0(apu);
  // $0200: MOV A,$FD ; BEQ $0200 ; INC $10 ; MOV A,$10 ; MOV $F4,A ;
  //        AND A,#$0F ; OR A,#$10 ; MOV $FA,A ; BRA $0200
  const uint8_t prog[] = {0xE4, 0xFD, 0xF0, 0xFC, 0xAB, 0x10, 0xE4, 0x10, 0xC4,
                          0xF4, 0x28, 0x0F, 0x08, 0x10, 0xC4, 0xFA, 0x2F, 0xEE};
  std::copy(std::begin(prog), std::end(prog), apu->ram + 0x200);
}
void (*s_spc_program)(Apu*) = nullptr;

TEST(BridgeEventSync, ApuShareOwedAtRunEndsGivesTheSameConsole) {
  const struct {
    const char* name;
    bool writes;
    void (*spc)(Apu*);
  } variants[] = {{"ports only read", false, &testkit::spc_counter_at_port0},
                  {"port 1 written", true, &testkit::spc_counter_at_port0},
                  {"port 1 written, the timer retargeted", true, &spc_counter_retargeting}};
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    const bool writes = v.writes;
    s_spc_program = v.spc;
    testkit::SynthRom rom;
    std::vector<uint8_t> code = {
        0x78, 0x18, 0xFB,        // sei / clc / xce
        0xE2, 0x20, 0xC2, 0x10,  // sep #$20 / rep #$10
        0xA2, 0x00, 0x00,        // ldx #$0000
        0xA0, 0x00, 0x03,        // 800A: ldy #$0300
        0x88, 0xD0, 0xFD,        // dey / bne $800D
        0xAD, 0x40, 0x21,        // lda $2140
        0xC5, 0x00, 0xF0, 0xF3,  // cmp $00 / beq $800A
        0x85, 0x00,              // sta $00
    };
    if (writes) code.insert(code.end(), {0x8D, 0x41, 0x21});  // sta $2141
    code.insert(code.end(), {0x9F, 0x00, 0x20, 0x7E,          // sta $7E2000,x
                             0xE8, 0x80, uint8_t(writes ? 0xE7 : 0xEA)});  // inx / bra $800A
    rom.put(0x008000, code);
    const std::vector<uint8_t> image = rom.image();
    const Case c{"spc counter", -1, 24, 0};
    s_after_boot = [] { s_spc_program(g_snes->apu); };
    // Also as run ahead of the shown frames, without the end-of-frame sync:
    // the frame still ends with the unit caught up.
    for (const uint8_t speculative : {0, 1}) {
      SCOPED_TRACE(speculative ? "speculative frames" : "frames");
      RtlSetSpeculativeFrame(speculative);
      interp_bridge_set_apu_owed_for_tests(0);
      const Trace flushed = run(image, c, false);
      interp_bridge_set_apu_owed_for_tests(1);
      const Trace owed = run(image, c, false);
      EXPECT_TRUE(same_frames(flushed, owed));
      EXPECT_EQ(g_snes->apu->anchorValid, writes ? 1 : 0);
      // The same with the APU mutex on, as beside an audio thread.
      RtlApuCreateMutex();
      const Trace locked = run(image, c, false);
      RtlApuDestroyMutex();
      EXPECT_TRUE(same_frames(flushed, locked));
    }
    RtlSetSpeculativeFrame(0);
    s_after_boot = nullptr;
    // The log holds the counts the SPC700 posted, one by one.
    EXPECT_GE(g_ram[0x2000 + 100], 1);
    for (int i = 1; i < 100; i++) ASSERT_EQ(uint8_t(g_ram[0x2000 + i] - g_ram[0x1FFF + i]), 1) << i;
    if (writes) {
      EXPECT_EQ(g_snes->apu->inPorts[1], g_ram[0x00]);
    }
    if (v.spc == &spc_counter_retargeting) {
      EXPECT_EQ(g_snes->apu->timer[0].target, 0x10 | (g_snes->apu->ram[0x10] & 0x0F));
    }
  }
}

// Off the frame line (no frame started), plain runs of the same logging
// loop, ended by its RTS after 64 port reads, with the console's catch-up
// and the run ends owing the APU's share: the log, the audio RAM, the
// unit's clocks and the catch-ups taken come out as with the share flushed
// each time.
TEST(BridgeEventSync, ApuShareOwedOffTheFrameLineGivesTheSameConsole) {
  testkit::SynthRom rom;
  rom.put(0x008400, {
                        0xE2, 0x20, 0xC2, 0x10,        // sep #$20 / rep #$10
                        0xA2, 0x00, 0x00,              // ldx #$0000
                        0xA0, 0x00, 0x03,              // 8407: ldy #$0300
                        0x88, 0xD0, 0xFD,              // dey / bne $840A
                        0xAD, 0x40, 0x21,              // lda $2140
                        0x9F, 0x00, 0x20, 0x7E,        // sta $7E2000,x
                        0xE8, 0xE0, 0x40, 0x00,        // inx / cpx #$0040
                        0xD0, 0xED,                    // bne $8407
                        0x60,                          // rts
                    });
  const std::vector<uint8_t> image = rom.image();
  struct Result {
    std::vector<uint8_t> log, aram;
    uint64_t apu_cycles, master, catch_ups, catch_up_cycles;
    bool operator==(const Result&) const = default;
  };
  const uint8_t valid = g_snes_apu_time.frame_valid;
  auto runs = [&](bool owed) {
    RtlRegisterGame(&kGame);
    EXPECT_NE(SnesInit(image.data(), int(image.size())), nullptr);
    cpu_select_empty_program();
    interp_bridge_frame_reset();
    g_snes_apu_time.frame_valid = 0;
    testkit::spc_counter_at_port0(g_snes->apu);
    interp_bridge_set_apu_owed_for_tests(owed);
    uint64_t calls0, cycles0, calls1, cycles1;
    snes_catchup_stats(&calls0, &cycles0);
    g_cpu.e = 0;
    g_cpu.s = 0x1FF0;
    for (int i = 0; i < 4; i++) {
      g_cpu.s = 0x1FF0;
      EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008400), 1);
    }
    interp_bridge_set_apu_owed_for_tests(1);
    Apu* apu = g_snes->apu;
    apu_settle(apu);
    snes_catchup_stats(&calls1, &cycles1);
    return Result{std::vector<uint8_t>(g_ram + 0x2000, g_ram + 0x2040),
                  std::vector<uint8_t>(apu->ram, apu->ram + sizeof apu->ram),
                  apu->totalCycles,
                  g_cpu.master_cycles,
                  calls1 - calls0,
                  cycles1 - cycles0};
  };
  const Result flushed = runs(false), owed = runs(true);
  g_snes_apu_time.frame_valid = valid;
  EXPECT_TRUE(flushed == owed);
  EXPECT_EQ(flushed.apu_cycles, owed.apu_cycles);
  // The log saw the count move on.
  EXPECT_NE(flushed.log[0], flushed.log[63]);
}

// Plain runs without a deadline (as translated code falls back into the
// interpreter between the frame driver's slices) of a loop over low work
// RAM for some 150 lines: batches run on past line ends, refresh pauses and
// the APU's batches, with the beam left behind. Started on lines from which
// the run meets the automatic joypad read's start or the frame's end, with
// the read on and off, the clocks, the beam, the refresh point and work RAM
// come out as with the catch-up after every instruction.
TEST(BridgeEventSync, LongPlainRunsAcrossLineEndsGiveTheSameConsole) {
  testkit::SynthRom rom;
  rom.put(0x008400, {
                        0xC2, 0x10,        // rep #$10
                        0xA2, 0xDC, 0x05,  // ldx #$05DC
                        0xA5, 0x20,        // 8405: lda $20
                        0x18, 0x69, 0x01,  // clc / adc #$01
                        0x85, 0x20,        // sta $20
                        0x4D, 0x00, 0x10,  // eor $1000
                        0x9D, 0x00, 0x11,  // sta $1100,x
                        0xCA,              // dex
                        0xD0, 0xF0,        // bne $8405
                        0xE2, 0x10,        // sep #$10
                        0x60,              // rts
                    });
  const std::vector<uint8_t> image = rom.image();
  struct Outcome {
    uint64_t master, cycles, beam, charged, phase, ram;
    uint16_t h, v, joy_busy;
  };
  auto run_plain = [&](uint32_t line, bool joy, bool each, uint64_t* syncs) {
    RtlRegisterGame(&kGame);
    EXPECT_NE(SnesInit(image.data(), int(image.size())), nullptr);
    cpu_select_empty_program();
    interp_bridge_frame_reset();
    interp_bridge_reset_dynamic_cache();
    cpu_write8(&g_cpu, 0, 0x4200, joy ? 0x01 : 0x00);
    interp_bridge_idle_to(&g_cpu, g_cpu.master_cycles + uint64_t(line) * kClocksPerLine + 300);
    g_cpu.e = 0;
    g_cpu.mf = g_cpu.xf = 1;
    g_cpu.s = 0x1FF0;
    g_cpu.dp = 0;
    g_cpu.db = 0;
    for (int i = 0; i < 0x20; i++) g_ram[0x1000 + i] = uint8_t(0x31 * i);
    const uint64_t start = g_cpu.master_cycles, syncs0 = interp_bridge_full_sync_count();
    interp_bridge_set_sync_each_for_tests(each);
    EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008400), 1);
    interp_bridge_set_sync_each_for_tests(0);
    *syncs = interp_bridge_full_sync_count() - syncs0;
    EXPECT_GT(g_cpu.master_cycles - start, 100u * kClocksPerLine);
    Outcome o{};
    o.master = g_cpu.master_cycles;
    o.cycles = g_cpu.cycles;
    o.beam = g_snes->beamClock;
    snes_refresh_state_get(&o.phase, &o.charged);
    o.ram = fnv(g_ram, sizeof g_ram);
    o.h = g_snes->hPos;
    o.v = g_snes->vPos;
    o.joy_busy = g_snes->autoJoyBusy;
    return o;
  };
  for (const uint32_t line : {0u, 120u, 200u, 224u, 250u}) {
    for (const bool joy : {false, true}) {
      SCOPED_TRACE("line " + std::to_string(line) + (joy ? " joypad read on" : " joypad read off"));
      uint64_t each_syncs = 0, event_syncs = 0;
      const Outcome each = run_plain(line, joy, true, &each_syncs);
      const Outcome events = run_plain(line, joy, false, &event_syncs);
      EXPECT_EQ(events.master, each.master);
      EXPECT_EQ(events.cycles, each.cycles);
      EXPECT_EQ(events.beam, each.beam);
      EXPECT_EQ(events.h, each.h);
      EXPECT_EQ(events.v, each.v);
      EXPECT_EQ(events.charged, each.charged);
      EXPECT_EQ(events.phase, each.phase);
      EXPECT_EQ(events.joy_busy, each.joy_busy);
      EXPECT_EQ(events.ram, each.ram);
      EXPECT_LT(event_syncs * 20, each_syncs);
    }
  }
}

// Translated code that calls an interpreted routine again and again, as
// the body kit does: each block charges its clocks after the refresh unit's
// quick charge (which leaves the charge point behind the clock inside the
// stretch free of pauses), then a JSR into the routine, whose loop runs a
// different count each time, so that the calls start at every place of the
// lines and their pauses, in the blocks and in the routine alike. The calls
// batch from the routine's first instruction, or, after a call that ran
// only a few instructions, take their first ones alone; the console, the
// clocks and work RAM come out as with the catch-up after every
// instruction, on a plain board and on a Super FX board.
TEST(BridgeEventSync, CallsFromTranslatedCodeGiveTheSameConsole) {
  static constexpr int kCalls = 400;
  struct Outcome {
    uint64_t master, cycles, beam, charged, phase, ram, apu_pending;
    uint32_t apu_cycles;
    uint16_t h, v, s;
    bool operator==(const Outcome&) const = default;
  };
  auto run_calls = [](const std::vector<uint8_t>& image, bool short_calls, bool each, uint64_t* syncs) {
    RtlRegisterGame(&kGame);
    EXPECT_NE(SnesInit(image.data(), int(image.size())), nullptr);
    cpu_select_empty_program();
    interp_bridge_frame_reset();
    interp_bridge_reset_dynamic_cache();
    interp_bridge_idle_to(&g_cpu, g_cpu.master_cycles + 40 * kClocksPerLine + 77);
    g_cpu.e = 0;
    g_cpu.mf = g_cpu.xf = 1;
    g_cpu.s = 0x1FF0;
    g_cpu.dp = 0;
    g_cpu.db = 0;
    const uint64_t syncs0 = interp_bridge_full_sync_count();
    interp_bridge_set_sync_each_for_tests(each);
    for (int i = 0; i < kCalls; i++) {
      snes_refresh_charge_quick(&g_cpu.master_cycles);
      const uint32_t n = 2 + uint32_t(i * 7 % 23);
      g_cpu.cycles += n;
      g_cpu.master_cycles += n * kClocksPerInternalCycle;
      g_ram[0x30] = short_calls && i % 3 == 0 ? 0 : uint8_t(i * 5 % 13 + 1);
      g_ram[g_cpu.s] = 0x84;  // jsr $8500 from $8480
      g_ram[uint16_t(g_cpu.s - 1)] = 0x82;
      g_cpu.s = uint16_t(g_cpu.s - 2);
      g_cpu.entry_kind = 2;
      EXPECT_EQ(interp_tier_run_call_frame(&g_cpu, 0x008500, 0x008480, 2, nullptr), 0);
    }
    interp_bridge_set_sync_each_for_tests(0);
    *syncs = interp_bridge_full_sync_count() - syncs0;
    Outcome o{};
    o.master = g_cpu.master_cycles;
    o.cycles = g_cpu.cycles;
    o.beam = g_snes->beamClock;
    snes_refresh_state_get(&o.phase, &o.charged);
    o.ram = fnv(g_ram, sizeof g_ram);
    o.apu_pending = snes_apu_batch_pending();
    o.apu_cycles = g_snes->apu->cycles;
    o.h = g_snes->hPos;
    o.v = g_snes->vPos;
    o.s = g_cpu.s;
    return o;
  };
  struct Routine {
    const char* what;
    std::vector<uint8_t> code;  // at $8500
    bool short_calls;           // every third call with $30 = 0
  };
  const Routine routines[] = {
      // ldx $30 / dex / bne -3 / inc $31 / lda $31 / sta $1000,x / rts
      {"a loop", {0xA6, 0x30, 0xCA, 0xD0, 0xFD, 0xE6, 0x31, 0xA5, 0x31, 0x9D, 0x00, 0x10, 0x60}, false},
      // ldx $30 / beq +3 / dex / bne -3 / inc $31 / rts: four instructions
      // where $30 is 0, after which the next call starts alone
      {"short calls between", {0xA6, 0x30, 0xF0, 0x03, 0xCA, 0xD0, 0xFD, 0xE6, 0x31, 0x60}, true},
  };
  for (const Routine& routine : routines) {
    for (const uint8_t cart_type : {uint8_t(0x00), uint8_t(0x13)}) {
      SCOPED_TRACE(std::string(routine.what) + ", cartridge type " + std::to_string(cart_type));
      testkit::SynthRomSpec spec;
      spec.cart_type = cart_type;
      testkit::SynthRom rom(spec);
      rom.put(0x008500, routine.code);
      const std::vector<uint8_t> image = rom.image();
      uint64_t each_syncs = 0, event_syncs = 0;
      const Outcome each = run_calls(image, routine.short_calls, true, &each_syncs);
      const Outcome events = run_calls(image, routine.short_calls, false, &event_syncs);
      EXPECT_EQ(each.s, 0x1FF0);
      EXPECT_GT(each.v, 100) << "the calls cross many lines";
      EXPECT_EQ(events.master, each.master);
      EXPECT_EQ(events.cycles, each.cycles);
      EXPECT_EQ(events.beam, each.beam);
      EXPECT_EQ(events.h, each.h);
      EXPECT_EQ(events.v, each.v);
      EXPECT_EQ(events.charged, each.charged);
      EXPECT_EQ(events.phase, each.phase);
      EXPECT_EQ(events.apu_pending, each.apu_pending);
      EXPECT_EQ(events.apu_cycles, each.apu_cycles);
      EXPECT_EQ(events.ram, each.ram);
      EXPECT_TRUE(events == each);
      // Most calls run without a catch-up of their own: the console brought
      // up at the lines' events.
      EXPECT_LT(event_syncs * 2, uint64_t(kCalls)) << event_syncs << " whole catch-ups, " << each_syncs << " stepping";
    }
  }
}

// Random code on every coprocessor board but the SA-1's: a long loop of
// instructions drawn at random from plain ones (arithmetic, the direct
// page, work RAM, the stack, ROM in other banks, a subroutine) and the
// board's own accesses (the Super FX's registers, its RAM and a start of
// its program, the Cx4's RAM and registers, the DSP-1's data and status
// ports, the S-DD1's bank registers and the ROM windows they move). The
// frame driver's runs batch the plain instructions between the chip's
// accesses while the chip is idle; the console, the clocks and the chip's
// work come out as with the catch-up after every instruction.
struct ChipBoard {
  const char* title;
  testkit::MapKind map;
  uint8_t map_mode, chipset, sub;
};

std::vector<uint8_t> random_chip_rom(const ChipBoard& b, uint32_t seed) {
  testkit::SynthRomSpec spec;
  spec.map = b.map;
  spec.map_mode = b.map_mode;
  spec.cart_type = b.chipset;
  spec.title = b.title;
  spec.size = 0x400000;
  spec.ram_size_byte = 0x03;
  spec.expansion_ram = 0x05;
  testkit::SynthRom rom(spec);
  uint32_t x = seed * 2654435761u;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  const bool fx = b.chipset == 0x13, cx4 = b.chipset == 0xF3, sdd1 = b.chipset == 0x43;
  const bool hirom = b.map == testkit::MapKind::HiROM;
  std::vector<uint8_t> code = {0x78, 0x18, 0xFB,        // sei / clc / xce
                               0xC2, 0x10, 0xE2, 0x30,  // rep #$10 / sep #$30
                               0xA2, 0xFF, 0x9A};       // ldx #$FF / txs ($01FF)
  if (fx)
    code.insert(code.end(), {0xA9, 0x80, 0x8D, 0x37, 0x30,  // lda #$80 / sta $3037: CFGR, no IRQ
                             0xA9, 0x08, 0x8D, 0x3A, 0x30,  // lda #$08 / sta $303A: SCMR, the GSU takes the RAM
                             0x9C, 0x34, 0x30});            // stz $3034: PBR
  const size_t loop = code.size();
  auto e = [&code](std::initializer_list<uint8_t> bytes) { code.insert(code.end(), bytes); };
  while (code.size() < 0x0E00) {
    const uint32_t r = next();
    const uint8_t v = uint8_t(r >> 8), w = uint8_t(r >> 16);
    switch ((r >> 24) % 20) {
      case 0: e({0xE8, 0xC8}); break;                          // inx / iny
      case 1: e({0xCA, 0x88, 0x1A}); break;                    // dex / dey / inc a
      case 2: e({0x69, v}); break;                             // adc #
      case 3: e({0x49, v, 0x0A}); break;                       // eor # / asl a
      case 4: e({0xA5, v}); break;                             // lda dp
      case 5: e({0x85, v}); break;                             // sta dp
      case 6: e({0xE6, v, 0xB5, w}); break;                    // inc dp / lda dp,x
      case 7: e({0xAF, v, uint8_t(0x20 | (w & 0x1F)), 0x7E}); break;  // lda $7Exxxx
      case 8: e({0x8F, v, uint8_t(0x20 | (w & 0x1F)), 0x7F}); break;  // sta $7Fxxxx
      case 9: e({0x48, 0x6A, 0x68}); break;                    // pha / ror a / pla
      case 10:  // lda from ROM in another bank
        if (hirom) e({0xAF, v, w, uint8_t(0xC1 + (r & 7))});
        else e({0xAF, v, uint8_t(0x80 | w), uint8_t(1 + (r & 7))});
        break;
      case 11: e({0xC9, v, 0xD0, 0x02, 0xEA, 0xEA}); break;    // cmp # / bne over two nops
      case 12: e({0x20, 0x00, 0x90}); break;                   // jsr $9000
      case 13: e({0xBD, v, 0x01}); break;                      // lda $01xx,x
      default:  // the board's own
        if (fx) {
          switch (r % 6) {
            case 0: e({0xAD, 0x30, 0x30, 0x85, v}); break;           // lda $3030 / sta dp: SFR
            case 1: e({0xAF, v, w, 0x70}); break;                    // lda $70xxxx
            case 2: e({0x8F, v, w, 0x70}); break;                    // sta $70xxxx
            case 3: e({0xAD, uint8_t(0x00 + (v & 0x1F)), 0x30}); break;  // lda $30xx: a register
            case 4: e({0xA9, uint8_t(0x91 + (v & 1)), 0x8D, 0x1F, 0x30}); break;  // R15 = $91xx/$92xx: GO
            default: e({0x8D, 0x1E, 0x30}); break;                   // sta $301E: R15's low byte
          }
        } else if (cx4) {
          if (r & 1) e({0x8D, v, uint8_t(0x60 | (w & 0x0B))});   // sta $6xxx: its RAM
          else e({0xAD, uint8_t(0x50 + (v & 0x0F)), 0x7F});      // lda $7F5x: its registers
        } else if (sdd1) {
          if (r & 1) e({0xA9, uint8_t(v & 0x83), 0x8D, uint8_t(0x04 + (w & 3)), 0x48});  // sta $4804-7: a bank
          else e({0xAF, v, uint8_t(0x80 | w), uint8_t(0x20 + (r & 0x1F)), 0x85, v});  // lda $20-$3F / sta dp
        } else {
          if (r & 1) e({0x8D, 0x00, 0x60});                      // sta $6000: the data port
          else e({0xAD, uint8_t(r & 2 ? 0x00 : 0x00), uint8_t(r & 2 ? 0x60 : 0x70)});  // lda data / status
        }
    }
  }
  e({0x4C, uint8_t(0x8000 + loop), uint8_t((0x8000 + loop) >> 8)});  // jmp loop
  rom.put(0x008000, code);
  rom.put(0x009000, {0xE8, 0xEA, 0x60});  // inx / nop / rts
  // The Super FX's program, from R15 $9100-$92FF on: NOPs, then STOP.
  if (fx) {
    std::vector<uint8_t> gsu(0x300, 0x01);
    gsu[0x2FE] = 0x00;
    rom.put(0x009100, gsu);
  }
  std::vector<uint8_t> img = rom.image();
  // Every other byte of the image differs from its neighbours, header and
  // program kept.
  const size_t header = rom.header_offset() - 0x10, at = rom.offset_of(0x008000);
  for (size_t i = 0; i < img.size(); i++)
    if ((i < header || i >= header + 0x50) && (i < at || i >= at + 0x1400))
      img[i] = uint8_t((i * 31 + 7) ^ (i >> 9) ^ (i >> 17));
  img[header + 0x0F] = b.sub;  // $xFBF: the custom chip's sub-type
  return img;
}

TEST(BridgeEventSync, RandomCodeOnChipBoardsGivesTheSameConsole) {
  const ChipBoard boards[] = {
      {"FX BOARD", testkit::MapKind::LoROM, 0x20, 0x13, 0},
      {"CX4 BOARD", testkit::MapKind::LoROM, 0x20, 0xF3, 0x10},
      {"DSP BOARD", testkit::MapKind::LoROM, 0x20, 0x03, 0},
      {"SUPER KESTO KART", testkit::MapKind::HiROM, 0x31, 0x05, 0},
      {"SDD1 BOARD", testkit::MapKind::LoROM, 0x22, 0x43, 0},
  };
  for (const ChipBoard& b : boards)
    for (uint32_t seed : {1u, 2u}) {
      SCOPED_TRACE(std::string(b.title) + " seed " + std::to_string(seed));
      const std::vector<uint8_t> rom = random_chip_rom(b, seed);
      const Case c{b.title, -1, 4, 0};
      const Trace each = run(rom, c, true);
      const Trace events = run(rom, c, false);
      same_frames(each, events);
      // The event way batched: far fewer catch-ups than instructions.
      EXPECT_LT(events.full_syncs * 4, events.insns);
    }
}

// The SPC700 counts into port 0 every 10 cycles: INC X / MOV $F4,X / BRA.
void spc_fast_counter() {
  Apu* apu = g_snes->apu;
  const uint8_t prog[] = {0x3D, 0xD8, 0xF4, 0x2F, 0xFB};
  for (size_t i = 0; i < sizeof prog; i++) apu->ram[0x300 + i] = prog[i];
  apu->spc->pc = 0x0300;
  apu->cpuCyclesLeft = 0;
}

// Wait loops on the registers only the beam changes, each entered at a
// phase that moves from frame to frame (a delay of (n * 7) & 31 passes of a
// 5-cycle loop, n counting the waits), so that the value changes at every
// point of the loop's pass over the frames; after each wait the latched H
// and V counters go to work RAM. The loops the run charges in bulk (RDNMI,
// HVBJOY's V-blank and H-blank bits, the V counter behind the latch, the
// joypad's result) give the console of the catch-up after every
// instruction; look-alikes that write or read a register with a side
// effect are stepped.
struct WaitCase {
  const char* name;
  std::vector<uint8_t> wait;  // assembled at $8100, branches relative to it
  bool skipped;               // the event way charges passes in bulk
  bool ends = true;           // the wait ends
  void (*boot)() = nullptr;   // done to the console after it starts (null: nothing)
};

// Native mode, 16-bit X and S $1FFF, the automatic joypad read on (no
// NMI), the screen on, $20 cleared: the start of the wait fixtures.
std::vector<uint8_t> joypad_read_boot() {
  return {
      0x78, 0x18, 0xFB,              // sei / clc / xce
      0xC2, 0x10, 0xE2, 0x20,        // rep #$10 / sep #$20
      0xA2, 0xFF, 0x1F, 0x9A,        // ldx #$1FFF / txs
      0xA9, 0x01, 0x8D, 0x00, 0x42,  // lda #$01 / sta $4200: the joypad read, no NMI
      0xA9, 0x0F, 0x8D, 0x00, 0x21,  // lda #$0F / sta $2100
      0x64, 0x20,                    // stz $20
  };
}

std::vector<uint8_t> wait_rom(const WaitCase& w) {
  testkit::SynthRomSpec spec;
  spec.irq = 0x8400;
  spec.nmi = 0x8410;
  testkit::SynthRom rom(spec);
  // The IRQ handler: TIMEUP acknowledged, a count at $22.
  rom.put(0x008400, {0xAD, 0x11, 0x42, 0xE6, 0x22, 0x40});  // lda $4211 / inc $22 / rti
  // The NMI handler: a count at $24.
  rom.put(0x008410, {0xE6, 0x24, 0x40});  // inc $24 / rti
  // An HDMA table for COLDATA: two runs of 127 lines, a byte each line.
  std::vector<uint8_t> table;
  for (int run = 0; run < 2; run++) {
    table.push_back(0xFF);
    for (int i = 0; i < 127; i++) table.push_back(uint8_t(0xE0 | ((i + 9 * run) & 0x1F)));
  }
  table.push_back(0x00);
  rom.put(0x009000, table);
  std::vector<uint8_t> boot = joypad_read_boot();
  boot.insert(boot.end(), {
                              0xA2, 0x00, 0x00,              // ldx #$0000
                              // loop ($801A): the delay
                              0xA5, 0x20, 0x0A, 0x0A, 0x0A,  // lda $20 / asl x3
                              0x38, 0xE5, 0x20,              // sec / sbc $20: n * 7
                              0x29, 0x1F, 0xA8, 0xC8,        // and #$1F / tay / iny
                              0x88, 0xD0, 0xFD,              // dey / bne
                              0x4C, 0x00, 0x81,              // jmp $8100
                          });
  rom.put(0x008000, boot);
  std::vector<uint8_t> code = w.wait;
  code.insert(code.end(), {
                              0xE6, 0x20,                    // inc $20
                              0xAD, 0x37, 0x21,              // lda $2137: latch
                              0xAD, 0x3C, 0x21, 0x9D, 0x00, 0x10,  // lda $213C / sta $1000,x
                              0xAD, 0x3C, 0x21, 0x9D, 0x01, 0x10,
                              0xAD, 0x3D, 0x21, 0x9D, 0x02, 0x10,  // lda $213D / sta $1002,x
                              0xAD, 0x3F, 0x21,              // lda $213F: the flip-flops reset
                              0xE8, 0xE8, 0xE8, 0xE8,        // inx x4
                              0xE0, 0x00, 0x08, 0xD0, 0x03,  // cpx #$0800 / bne +3
                              0xA2, 0x00, 0x00,              // ldx #$0000
                              0x4C, 0x1A, 0x80,              // jmp loop
                          });
  rom.put(0x008100, code);
  return rom.image();
}

TEST(BridgeEventSync, WaitLoopsGiveTheSameConsoleAsSteppingThem) {
  const WaitCase cases[] = {
      {"RDNMI", {0x2C, 0x10, 0x42, 0x10, 0xFB}, true},  // bit $4210 / bpl
      // lda $4212 / bpl, then lda $4212 / bmi: V-blank's start and end
      {"V-blank", {0xAD, 0x12, 0x42, 0x10, 0xFB, 0xAD, 0x12, 0x42, 0x30, 0xFB}, true},
      // lda $4212 / and #$40 / beq, then / bne: an H-blank's start and end
      {"H-blank", {0xAD, 0x12, 0x42, 0x29, 0x40, 0xF0, 0xF9, 0xAD, 0x12, 0x42, 0x29, 0x40, 0xD0, 0xF9}, true},
      // lda $2137 / lda $213D / cmp #$64 / bne: line 100 (the flip-flop moves
      // once a pass), then V-blank's start
      {"V counter",
       {0xAD, 0x37, 0x21, 0xAD, 0x3D, 0x21, 0xC9, 0x64, 0xD0, 0xF6, 0xAF, 0x12, 0x42, 0x00, 0x10, 0xFA},
       true},
      // The counters behind the latch in the other shapes (each pass latches
      // once; the values a wait ends on come in this frame, the next or
      // never). V-blank's start (lda $4212 / bpl), then while the V
      // counter's low byte is 16 or more (cmp #$10 / bcs: it ends at line
      // 256), then while it is below 200 (bcc: line 200 of the next frame)
      {"V counter, carry",
       {0xAD, 0x12, 0x42, 0x10, 0xFB, 0xAD, 0x37, 0x21, 0xAD, 0x3D, 0x21, 0xC9, 0x10, 0xB0, 0xF6,
        0xAD, 0x37, 0x21, 0xAD, 0x3D, 0x21, 0xC9, 0xC8, 0x90, 0xF6},
       true},
      // line 5 (bne), then while on line 5 (beq)
      {"V counter, equal",
       {0xAD, 0x37, 0x21, 0xAD, 0x3D, 0x21, 0xC9, 0x05, 0xD0, 0xF6, 0xAD, 0x37, 0x21, 0xAD, 0x3D, 0x21, 0xC9, 0x05,
        0xF0, 0xF6},
       true},
      // phx / sep #$10 / lda $2137 / ldx $213D / cpx #$50 / bne / rep #$10 / plx
      {"V counter, X",
       {0xDA, 0xE2, 0x10, 0xAD, 0x37, 0x21, 0xAE, 0x3D, 0x21, 0xE0, 0x50, 0xD0, 0xF6, 0xC2, 0x10, 0xFA}, true},
      // lda #$30 / sta $24, then lda $2137 / lda $213D / cmp $0024 / bne
      {"V counter, memory",
       {0xA9, 0x30, 0x85, 0x24, 0xAD, 0x37, 0x21, 0xAD, 0x3D, 0x21, 0xCD, 0x24, 0x00, 0xD0, 0xF5}, true},
      // while the H counter's low byte is below 200 (bcc: H 200, across
      // the line's end from H 256 on), then while it is 200 or more (bcs:
      // it ends at H 256)
      {"H counter",
       {0xAD, 0x37, 0x21, 0xAD, 0x3C, 0x21, 0xC9, 0xC8, 0x90, 0xF6, 0xAD, 0x37, 0x21, 0xAD, 0x3C, 0x21, 0xC9, 0xC8,
        0xB0, 0xF6},
       true},
      // lda $2137 / lda $213C / lda $213D / cmp #100 / bne (H read, V
      // compared), then V-blank's start
      {"H and V counters",
       {0xAD, 0x37, 0x21, 0xAD, 0x3C, 0x21, 0xAD, 0x3D, 0x21, 0xC9, 0x64, 0xD0, 0xF3, 0xAF, 0x12, 0x42, 0x00, 0x10,
        0xFA},
       true},
      // lda $2137 / lda $213D / lda $213D / cmp #2 / bne: the second read
      // is bit 8, never 2
      {"V counter, never",
       {0xAD, 0x37, 0x21, 0xAD, 0x3D, 0x21, 0xAD, 0x3D, 0x21, 0xC9, 0x02, 0xD0, 0xF3}, true, false},
      // lda $4212 / bmi (V-blank's end), then lda $4218 / and #$80 / beq:
      // the joypad read's result after V-blank's start
      {"joypad", {0xAD, 0x12, 0x42, 0x30, 0xFB, 0xAD, 0x18, 0x42, 0x29, 0x80, 0xF0, 0xF9}, true},
      // The V-IRQ at line 100 raised while the CPU polls RDNMI with I clear:
      // lda #$21 / sta $4200 / lda #100 / sta $4209 / stz $420A / cli / bit
      // $4210 / bpl / sei / lda #$01 / sta $4200
      // HDMA channel 0 writes COLDATA every visible line while the CPU
      // polls RDNMI, colour math adding it to the backdrop: lda #0 / sta
      // $4300 / lda #$32 / sta $4301 / ldx #$9000 / stx $4302 / lda #0 /
      // sta $4304 / lda #$20 / sta $2131 / lda #1 / sta $420C / bit $4210 /
      // bpl (the channel runs from the next frame on)
      {"RDNMI, HDMA",
       {0xA9, 0x00, 0x8D, 0x00, 0x43, 0xA9, 0x32, 0x8D, 0x01, 0x43, 0xA2, 0x00, 0x90, 0x8E, 0x02, 0x43, 0xA9, 0x00,
        0x8D, 0x04, 0x43, 0xA9, 0x20, 0x8D, 0x31, 0x21, 0xA9, 0x01, 0x8D, 0x0C, 0x42, 0x2C, 0x10, 0x42, 0x10, 0xFB},
       true},
      {"RDNMI, V-IRQ",
       {0xA9, 0x21, 0x8D, 0x00, 0x42, 0xA9, 0x64, 0x8D, 0x09, 0x42, 0x9C, 0x0A, 0x42, 0x58, 0x2C, 0x10, 0x42,
        0x10, 0xFB, 0x78, 0xA9, 0x01, 0x8D, 0x00, 0x42},
       true},
      // The H-IRQ at H 100 of every line raised between the frame's
      // deadlines while the CPU polls RDNMI with I clear: lda #$11 / sta
      // $4200 / lda #100 / sta $4207 / stz $4208 / cli / bit $4210 / bpl /
      // sei / lda #$01 / sta $4200
      {"RDNMI, H-IRQ",
       {0xA9, 0x11, 0x8D, 0x00, 0x42, 0xA9, 0x64, 0x8D, 0x07, 0x42, 0x9C, 0x08, 0x42, 0x58, 0x2C, 0x10, 0x42,
        0x10, 0xFB, 0x78, 0xA9, 0x01, 0x8D, 0x00, 0x42},
       true},
      // The same H-IRQ at H 250 (clock 1000, the line's render point)
      // and at H 339 (the clocks before the line's end): raised in the
      // step that reaches the frame's deadline or just after it
      {"RDNMI, H-IRQ at the render point",
       {0xA9, 0x11, 0x8D, 0x00, 0x42, 0xA9, 0xFA, 0x8D, 0x07, 0x42, 0x9C, 0x08, 0x42, 0x58, 0x2C, 0x10, 0x42,
        0x10, 0xFB, 0x78, 0xA9, 0x01, 0x8D, 0x00, 0x42},
       true},
      {"RDNMI, H-IRQ at the line's end",
       {0xA9, 0x11, 0x8D, 0x00, 0x42, 0xA9, 0x53, 0x8D, 0x07, 0x42, 0xA9, 0x01, 0x8D, 0x08, 0x42, 0x58, 0x2C,
        0x10, 0x42, 0x10, 0xFB, 0x78, 0xA9, 0x01, 0x8D, 0x00, 0x42},
       true},
      // The NMI taken at V-blank's start while the CPU polls RDNMI (the
      // handler leaves the flag set, which ends the wait after it): lda
      // #$81 / sta $4200 / bit $4210 / bpl / lda #$01 / sta $4200
      {"RDNMI, NMI",
       {0xA9, 0x81, 0x8D, 0x00, 0x42, 0x2C, 0x10, 0x42, 0x10, 0xFB, 0xA9, 0x01, 0x8D, 0x00, 0x42}, true},
      // The SPC700 counts into port 0 every 10 cycles while the CPU polls
      // RDNMI; after each wait the CPU reads the count to work RAM and
      // writes it to port 1, which places the port writes on the APU's time
      // line: each hand-over of the CPU's time then also brings the APU up
      // to the CPU's clock on that line, so that where the skip hands it
      // over (at each deadline, as a run that ends there does) shows in the
      // APU's cycles.
      // bit $4210 / bpl / lda $2140 / sta $1003,x / sta $2141
      {"RDNMI, APU ports",
       {0x2C, 0x10, 0x42, 0x10, 0xFB, 0xAD, 0x40, 0x21, 0x9D, 0x03, 0x10, 0x8D, 0x41, 0x21},
       true,
       true,
       spc_fast_counter},
      // Look-alikes: lda $4210 / sta $10 / bpl (a write); lda $4211 / bit
      // $4210 / bpl (TIMEUP's read clears the IRQ flag); lda $2138 / bit
      // $4210 / bpl (OAM's read moves the address)
      {"write", {0xAD, 0x10, 0x42, 0x85, 0x10, 0x10, 0xF9}, false},
      {"TIMEUP", {0xAD, 0x11, 0x42, 0x2C, 0x10, 0x42, 0x10, 0xF8}, false},
      {"OAM read", {0xAD, 0x38, 0x21, 0x2C, 0x10, 0x42, 0x10, 0xF8}, false},
  };
  for (const WaitCase& w : cases) {
    SCOPED_TRACE(w.name);
    const std::vector<uint8_t> rom = wait_rom(w);
    const Case c{w.name, -1, 40, 0x0080};
    s_after_boot = w.boot;
    const uint64_t skipped0 = interp_bridge_wait_steps_count();
    const Trace each = run(rom, c, true);
    EXPECT_EQ(interp_bridge_wait_steps_count(), skipped0) << "stepping charges nothing in bulk";
    const Trace events = run(rom, c, false);
    s_after_boot = nullptr;
    const uint64_t skipped = interp_bridge_wait_steps_count() - skipped0;
    same_frames(each, events);
    if (w.ends) {
      EXPECT_NE(g_ram[0x20], 0) << "the waits ended";
    }
    if (std::string(w.name).find("-IRQ") != std::string::npos) {
      EXPECT_GT(g_ram[0x22], 10) << "the IRQs were taken";
    }
    if (std::string(w.name).find("NMI, NMI") != std::string::npos) {
      EXPECT_GT(g_ram[0x24], 10) << "the NMIs were taken";
    }
    if (w.skipped)
      EXPECT_GT(skipped * 10, events.insns) << "a share of the waits' instructions charged in bulk";
    else
      EXPECT_EQ(skipped, 0u);
  }
}

// What a translated body called from the frame driver's run saw of the
// run's level on the recompiled-call stack: its name (the run's entry), S
// at the entry, and the name of the run under way.
struct LevelSeen {
  std::string name, last;
  uint16_t entry_s;
  bool operator==(const LevelSeen&) const = default;
};
std::vector<LevelSeen> s_levels_seen;

// A JSR's body that notes the level and returns.
int level_noting_jsr_body(CpuState* c) {
  const int top = g_recomp_stack_top;
  const int at = top > kRecompStackDepth ? kRecompStackDepth : top - 1;
  s_levels_seen.push_back({at >= 0 && g_recomp_stack[at] ? g_recomp_stack[at] : "",
                           g_last_recomp_func ? g_last_recomp_func : "", at >= 0 ? g_cpu_entry_s[at] : uint16_t(0)});
  c->s = uint16_t(c->s + 2);
  return 0;
}
const DispatchEntry kLevelNoterAtA320[] = {
    {0x00A320, {level_noting_jsr_body, level_noting_jsr_body, level_noting_jsr_body, level_noting_jsr_body}, 0}};

// A wait skipped through the frame driver's deadlines leaves its run the
// entry of the last deadline it went through, as the new run the frame
// driver would start there has, wherever the loop stands: here at $00:0000
// in low work RAM, where the loop's top is address 0. The main line waits
// for H-blank's end, then calls the wait, which polls HVBJOY until H-blank
// starts and calls a translated body that notes the run's level. The
// deadlines come every 301 clocks, so that several fall in each wait, at
// every step of the loop over the lines (in the first frame, the frame
// driver's own, the wait's read of HVBJOY falls just before H-blank's start
// on some lines, its instruction ending after it); the levels the body saw,
// the clocks and work RAM come out as with the catch-up after every
// instruction (whose runs each end at the next deadline).
TEST(BridgeEventSync, AWaitSkippedThroughDeadlinesLeavesItsRunTheLastEntry) {
  testkit::SynthRom rom;
  rom.put(0x008000, {
                        0x78, 0x18, 0xFB,              // sei / clc / xce
                        0xC2, 0x10, 0xE2, 0x20,        // rep #$10 / sep #$20
                        0xA2, 0xFF, 0x1F, 0x9A,        // ldx #$1FFF / txs
                        0xAD, 0x12, 0x42, 0x29, 0x40,  // 800B: lda $4212 / and #$40
                        0xD0, 0xF9,                    // bne $800B: H-blank's end
                        0x20, 0x00, 0x00,              // jsr $0000
                        0xE6, 0x20,                    // inc $20
                        0x80, 0xF2,                    // bra $800B
                    });
  const std::vector<uint8_t> image = rom.image();
  // lda $4212 / and #$40 / beq $0000 / jsr $A320 / rts
  const uint8_t wait[] = {0xAD, 0x12, 0x42, 0x29, 0x40, 0xF0, 0xF9, 0x20, 0x20, 0xA3, 0x60};
  constexpr int kDeadlines = 3000;
  struct Outcome {
    std::vector<LevelSeen> levels;
    uint64_t master, ram;
  };
  auto go = [&](bool each, uint64_t* in_place, uint64_t* skipped) {
    RtlRegisterGame(&kGame);
    EXPECT_NE(SnesInit(image.data(), int(image.size())), nullptr);
    cpu_select_program(kLevelNoterAtA320, 1, nullptr, 0);
    interp_bridge_set_scheduler_aot_policy(1);  // (the frame driver's runs call bodies)
    GameSessionReset();
    interp_bridge_reset_dynamic_cache();
    recomp_runtime_reset_frame_state();
    snes_frame_counter = 0;
    for (size_t i = 0; i < sizeof wait; i++) g_ram[i] = wait[i];
    s_levels_seen.clear();
    interp_bridge_set_sync_each_for_tests(each);
    RtlRunFrame(0);  // (enters the reset code)
    const uint64_t events0 = interp_bridge_deadline_event_count(), steps0 = interp_bridge_wait_steps_count();
    run_deadlines(g_cpu.master_cycles + 301, 301, 301, kDeadlines, nullptr, nullptr);
    *in_place = interp_bridge_deadline_event_count() - events0;
    *skipped = interp_bridge_wait_steps_count() - steps0;
    interp_bridge_set_sync_each_for_tests(0);
    Outcome o{s_levels_seen, g_cpu.master_cycles, fnv(g_ram, sizeof g_ram)};
    recomp_runtime_reset_frame_state();
    interp_bridge_set_scheduler_aot_policy(-1);
    cpu_select_empty_program();
    snes_frame_counter = 0;
    return o;
  };
  uint64_t each_in_place = 0, each_skipped = 0, in_place = 0, skipped = 0;
  const Outcome each = go(true, &each_in_place, &each_skipped);
  const Outcome events = go(false, &in_place, &skipped);
  EXPECT_EQ(each_in_place, 0u);
  EXPECT_EQ(each_skipped, 0u);
  EXPECT_GT(in_place, uint64_t(kDeadlines / 2)) << "the runs went on through most deadlines";
  EXPECT_GT(skipped, 0u);
  EXPECT_GT(each.levels.size(), 200u) << "the waits ended, one a line";
  ASSERT_EQ(events.levels.size(), each.levels.size());
  int at_top = 0;
  for (size_t i = 0; i < each.levels.size(); i++) {
    at_top += each.levels[i].name == "interp@$000000";
    ASSERT_TRUE(events.levels[i] == each.levels[i])
        << "call " << i << ": " << events.levels[i].name << " (last " << events.levels[i].last << ", S $" << std::hex
        << events.levels[i].entry_s << "), stepping " << each.levels[i].name << " (last " << each.levels[i].last
        << ", S $" << each.levels[i].entry_s << ")";
  }
  EXPECT_GT(at_top, 10) << "runs entered at the loop's top";
  EXPECT_EQ(events.master, each.master);
  EXPECT_EQ(events.ram, each.ram);
}

}  // namespace

namespace {

// A little assembler for the fixtures below: bytes at an address, labels,
// and relative branches found from them.
struct Code {
  uint32_t at;
  std::vector<uint8_t> bytes;
  uint32_t here() const { return at + uint32_t(bytes.size()); }
  Code& op(std::initializer_list<uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return *this;
  }
  Code& branch(uint8_t opcode, uint32_t target) {
    const int d = int(target) - int(here() + 2);
    EXPECT_TRUE(d >= -128 && d <= 127);
    return op({opcode, uint8_t(d)});
  }
};

// Reads of the registers a batch takes without ending, each while its value
// moves: the multiplier's and the divider's results at every CPU cycle of
// their run (a routine for each delay: the store that starts the unit, the
// delay, the four reads), the automatic joypad read's results word by word across the
// read (from V-blank's start, a phase that moves with the frame), and the
// APU's port 0 byte by byte and word by word while the SPC700 counts into
// it. Every value goes to work RAM.
std::vector<uint8_t> io_reads_rom() {
  testkit::SynthRom rom;
  std::vector<uint8_t> boot = joypad_read_boot();
  boot.insert(boot.end(), {0x4C, 0x00, 0x81});  // jmp $8100
  rom.put(0x008000, boot);
  // For each delay d of 0-23 CPU cycles (1 taken as 0) and each unit, a
  // routine at $8200 + $30 * (24 * unit + d): the store of A that starts
  // the unit, d cycles of NOPs (an XBA first for the odd ones), then the
  // four results to $1100,y on, the unit's own first; its address in the
  // table at $9000 (the multiplier) or $9100 (the divider) by X = 2 * d.
  for (int unit = 0; unit < 2; unit++) {
    for (int d = 0; d < 24; d++) {
      const uint16_t at = uint16_t(0x8200 + 0x30 * (24 * unit + d));
      std::vector<uint8_t> r = {0x8D, uint8_t(unit ? 0x06 : 0x03), 0x42};  // sta WRMPYB / WRDIVB
      if (d % 2 && d > 1) r.push_back(0xEB);                              // xba
      for (int k = 0; k < (d % 2 ? (d > 1 ? (d - 3) / 2 : 0) : d / 2); k++) r.push_back(0xEA);
      const uint8_t order[2][4] = {{0x16, 0x17, 0x14, 0x15}, {0x14, 0x15, 0x16, 0x17}};
      for (uint8_t reg : order[unit]) r.insert(r.end(), {0xAD, reg, 0x42, 0x99, 0x00, 0x11, 0xC8});
      r.push_back(0x60);  // rts
      rom.put(at, r);
      rom.put16(uint32_t(0x9000 + 0x100 * unit + 2 * d), at);
    }
  }
  Code c{0x008100, {}};
  c.op({0xA0, 0x00, 0x00, 0xA2, 0x00, 0x00});  // ldy #0 / ldx #0
  const uint32_t alu = c.here();
  c.op({0xA9, 0x5B, 0x8D, 0x02, 0x42, 0xA9, 0xFF});                    // WRMPYA, then A for WRMPYB
  c.op({0xFC, 0x00, 0x90});                                            // jsr ($9000,x)
  c.op({0xA9, 0x34, 0x8D, 0x04, 0x42, 0xA9, 0xE1, 0x8D, 0x05, 0x42});  // WRDIVL, WRDIVH
  c.op({0xA9, 0x2B});                                                  // A for WRDIVB
  c.op({0xFC, 0x00, 0x91});                                            // jsr ($9100,x)
  c.op({0xE8, 0xE8, 0xE0, 0x30, 0x00}).branch(0xD0, alu);              // inx x2 / cpx #48 / bne
  // V-blank's start, then a delay of 5 cycles times the frame's phase.
  const uint32_t vb_end = c.here();
  c.op({0xAD, 0x12, 0x42}).branch(0x30, vb_end);  // lda $4212 / bmi
  const uint32_t vb = c.here();
  c.op({0xAD, 0x12, 0x42}).branch(0x10, vb);                 // lda $4212 / bpl
  c.op({0xC2, 0x20, 0xA5, 0x20, 0x29, 0x0F, 0x00, 0xA8, 0xC8});  // rep #$20 / lda $20 / and #$000F / tay / iny
  const uint32_t delay = c.here();
  c.op({0x88}).branch(0xD0, delay);                          // dey / bne
  const uint32_t joy = c.here();
  c.op({0xAD, 0x18, 0x42, 0x99, 0x00, 0x14, 0xC8, 0xC8});    // lda $4218 / sta $1400,y / iny x2
  c.op({0xC0, 0x00, 0x01}).branch(0xD0, joy);                // cpy #$0100 / bne
  c.op({0xE2, 0x20, 0xA0, 0x00, 0x00});                      // sep #$20 / ldy #0
  const uint32_t apu = c.here();
  c.op({0xAD, 0x40, 0x21, 0x99, 0x00, 0x16, 0xC8});          // lda $2140 / sta $1600,y / iny
  c.op({0xC2, 0x20, 0xAD, 0x40, 0x21, 0x99, 0x00, 0x16});    // rep #$20 / lda $2140 / sta $1600,y
  c.op({0xE2, 0x20, 0xC8, 0xC8});                            // sep #$20 / iny x2
  c.op({0xC0, 0x80, 0x01}).branch(0xD0, apu);                // cpy #$0180 / bne
  c.op({0xE6, 0x20, 0x4C, 0x00, 0x81});                      // inc $20 / jmp $8100
  rom.put(c.at, c.bytes);
  return rom.image();
}

// Each of those reads inside a batch gives the value, console and clocks of
// the catch-up after every instruction and of the bus's general path, which
// ends the batch at every register.
TEST(BridgeEventSync, RegisterReadsInsideBatchesGiveTheSameConsole) {
  const std::vector<uint8_t> rom = io_reads_rom();
  const Case c{"io_reads", -1, 24, 0x5AC3};
  s_after_boot = spc_fast_counter;
  const Trace each = run(rom, c, true);
  const Trace general = run(rom, c, false, false);
  const Trace events = run(rom, c, false);
  s_after_boot = nullptr;
  ASSERT_EQ(events.frames.size(), size_t(c.frames));
  {
    SCOPED_TRACE("against the catch-up after every instruction");
    same_frames(each, events);
  }
  {
    SCOPED_TRACE("against the general path");
    same_frames(general, events);
  }
  // The batches went on past the reads, and the reads saw their values move.
  EXPECT_LT(events.full_syncs * 2, general.full_syncs);
  auto distinct = [](uint32_t from, uint32_t n, uint32_t step) {
    std::vector<uint8_t> seen;
    for (uint32_t i = 0; i < n; i += step) seen.push_back(g_ram[from + i]);
    std::sort(seen.begin(), seen.end());
    return size_t(std::unique(seen.begin(), seen.end()) - seen.begin());
  };
  EXPECT_GT(distinct(0x1100, 192, 8), 2u) << "the multiplier's last partial products";
  EXPECT_GT(distinct(0x1104, 192, 8), 8u) << "the divider's partial quotients";
  EXPECT_GT(distinct(0x1400, 256, 2), 3u) << "the joypad read's bits coming in";
  EXPECT_GT(distinct(0x1600, 0x180, 1), 16u) << "the APU's count";
}

}  // namespace

namespace {

// Every address of the register space of the system banks, $2000-$5FFF,
// read with LDA $2000,X: byte by byte to $7F:2000 on, then as words at the
// even addresses to $7F:6000 on and at the odd ones to $7F:A000 on, over
// and over. The automatic joypad read runs, a V-IRQ sets TIMEUP (masked),
// and the SPC700 counts into port 0.
std::vector<uint8_t> register_sweep_rom() {
  testkit::SynthRom rom;
  std::vector<uint8_t> boot = joypad_read_boot();
  boot.insert(boot.end(), {
                              0xA9, 0x64, 0x8D, 0x09, 0x42,  // lda #100 / sta VTIMEL
                              0x9C, 0x0A, 0x42,              // stz VTIMEH
                              0xA9, 0x21, 0x8D, 0x00, 0x42,  // lda #$21 / sta NMITIMEN: V-IRQ, joypad read
                              0x4C, 0x00, 0x81,              // jmp $8100
                          });
  rom.put(0x008000, boot);
  Code c{0x008100, {}};
  c.op({0xA2, 0x00, 0x00});  // ldx #0
  const uint32_t bytes = c.here();
  c.op({0xBD, 0x00, 0x20, 0x9F, 0x00, 0x20, 0x7F, 0xE8});  // lda $2000,x / sta $7F2000,x / inx
  c.op({0xE0, 0x00, 0x40}).branch(0xD0, bytes);          // cpx #$4000 / bne
  c.op({0xC2, 0x20});                                    // rep #$20
  for (uint8_t first : {0, 1}) {
    const uint8_t table = first ? 0xA0 : 0x60;
    c.op({0xA2, first, 0x00});  // ldx #first
    const uint32_t words = c.here();
    c.op({0xBD, 0x00, 0x20, 0x9F, 0x00, table, 0x7F, 0xE8, 0xE8});  // lda $2000,x / sta $7Fxx00,x / inx x2
    c.op({0xE0, first, 0x40}).branch(0xD0, words);                // cpx #$4000+first / bne
  }
  c.op({0xE2, 0x20, 0xE6, 0x20, 0x4C, 0x00, 0x81});  // sep #$20 / inc $20 / jmp $8100
  rom.put(c.at, c.bytes);
  return rom.image();
}

// The sweep's tables at the end of each frame of a run.
std::vector<std::vector<uint8_t>> s_tables;
void keep_tables() { s_tables.emplace_back(g_ram + 0x12000, g_ram + 0x1E002); }

// The first place where two runs' sweeps differ, named by the read that
// made it and the frame.
std::string first_difference(const std::vector<std::vector<uint8_t>>& a, const std::vector<std::vector<uint8_t>>& b) {
  for (size_t f = 0; f < a.size() && f < b.size(); f++) {
    for (size_t i = 0; i < a[f].size() && i < b[f].size(); i++) {
      if (a[f][i] == b[f][i]) continue;
      char s[128];
      const size_t table = i < 0x4000 ? 0 : i < 0x8000 ? 1 : 2;
      const char* how = table == 0 ? "byte" : table == 1 ? "word at an even address" : "word at an odd address";
      const unsigned adr = unsigned(0x2000 + i - 0x4000 * table);
      snprintf(s, sizeof s, "frame %zu, %s read of $%04X: $%02X alone, $%02X in a batch", f + 1, how, adr, a[f][i],
               b[f][i]);
      return s;
    }
  }
  return "";
}

// Every register read inside a batch gives what it gives read alone (the
// bus's general path ends the batch before every read): the same values
// and, frame by frame, the same clocks and console.
TEST(BridgeEventSync, EveryRegisterReadGivesTheSameInsideABatchAsAlone) {
  const std::vector<uint8_t> rom = register_sweep_rom();
  const Case c{"register_sweep", -1, 24, 0xA55A};
  s_after_boot = spc_fast_counter;
  s_after_frame = keep_tables;
  s_tables.clear();
  const Trace general = run(rom, c, false, false);
  const std::vector<std::vector<uint8_t>> alone = std::move(s_tables);
  s_tables.clear();
  const Trace events = run(rom, c, false);
  const std::vector<std::vector<uint8_t>> batched = std::move(s_tables);
  s_after_boot = nullptr;
  s_after_frame = nullptr;
  ASSERT_EQ(events.frames.size(), size_t(c.frames));
  EXPECT_GE(g_ram[0x20], 1) << "a whole sweep ran";
  EXPECT_EQ(first_difference(alone, batched), "");
  same_frames(general, events);
  // The batches went on past the reads that let them.
  EXPECT_LT(events.full_syncs, general.full_syncs);
}

}  // namespace
