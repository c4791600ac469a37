// Background tile animation bodies against the interpreter running the same
// 65816 code at $00:D571-$00:DB93 of a test image, from small tables of
// starting states, plus the effects the comparison alone does not pin down.
#include <gtest/gtest.h>

#include "game/bank00_anim.h"
#include "game/bank00_rows.h"
#include "runtime/bus/cpu_bus.h"
#include "snes/dma.h"
#include "snes/ppu/ppu.h"
#include "snes/refresh.h"
#include "snes/snes.h"
#include "game/check/harness.h"
#include "tests/game/harness_suite.h"

namespace {

using b00test::Harness;
using b00test::Options;
using b00test::Outcome;
using b00test::StartState;

constexpr uint8_t kM0X1 = 0x10, kM1X1 = 0x30;
constexpr uint32_t kDriver = 0x00D65D;
constexpr uint32_t kPhaseCopy = 0x00D66D;  // first instruction after the routine call

// WRAM and cartridge-RAM words of the animation.
constexpr uint32_t kFrame = 0x007974, kMask = 0x007E08, kFreeze = 0x0061B0;
constexpr uint32_t kIndex = 0x000148, kTimerA = 0x000B6D, kPhaseA = 0x000B67, kPhaseB = 0x000B69;
constexpr uint32_t kTimerB = 0x000B6F, kPhaseC = 0x000B6B, kTimerC = 0x000B71, kExtra = 0x000CFB;

class Anim : public HarnessSuite<Anim> {
 protected:
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank00_rows(&n);
    ASSERT_TRUE(h().Load("bank00_anim", rows, n));
  }
};

using Words = std::vector<std::pair<uint32_t, uint16_t>>;

// Bytes of the one-time copy's source at $70:60C0.
uint8_t extra_byte(int i) { return uint8_t(0xC3 ^ (i * 11)); }
uint16_t extra_word(int i) { return uint16_t(extra_byte(i) | (extra_byte(i + 1) << 8)); }

// The working conditions of the driver and its routines: M0X1, D = $420B,
// DB = $00, X = $01, channel 0 at $1801, VMAIN $80; forced blank so that
// VRAM takes the writes. Entered by JSR.
StartState anim(const Words& words) {
  StartState s;
  s.p = kM0X1;
  s.dp = 0x420B;
  s.x = 0x01;
  s.a = 0x5A5A;
  s.y = 0x33;
  s.kind = 2;
  for (const auto& w : words) s.mem.push_back({w.first, {uint8_t(w.second), uint8_t(w.second >> 8)}});
  // One-time copy source in the cartridge RAM.
  std::vector<uint8_t> extra(0x300);
  for (size_t i = 0; i < extra.size(); i++) extra[i] = extra_byte(int(i));
  s.mem.push_back({0x7060C0, extra});
  s.setup = [] {
    cpu_write8(&g_cpu, 0, 0x2100, 0x80);
    cpu_write8(&g_cpu, 0, 0x2115, 0x80);
    cpu_write8(&g_cpu, 0, 0x4300, 0x01);
    cpu_write8(&g_cpu, 0, 0x4301, 0x18);
    cpu_write8(&g_cpu, 0, 0x4305, 0x00);
    cpu_write8(&g_cpu, 0, 0x4306, 0x00);
    // Anchor the DRAM refresh here, so that both runs count it from their
    // first instruction on (the interpreted run would anchor only after it).
    snes_refresh_charge();
  };
  return s;
}

struct Case {
  const char* what;
  Words words;
};

// Entries of the driver's routine table.
constexpr uint32_t kRoutine[18] = {0x00D6EA, 0x00D713, 0x00D765, 0x00D7B4, 0x00D6E6, 0x00D7F1,
                                   0x00D81E, 0x00D898, 0x00D92D, 0x00D977, 0x00D99C, 0x00D9F6,
                                   0x00DA65, 0x00DAE4, 0x00DB06, 0x00DB1C, 0x00DB54, 0x00DB86};

// Each routine is entered as the driver enters it: X holds its table offset.
void compare_all(Harness& h, RecompBody body, uint32_t pc, const std::vector<Case>& cases) {
  uint16_t x = 0x01;
  for (int i = 0; i < 18; i++)
    if (kRoutine[i] == pc) x = uint16_t(2 * i);
  for (const Case& c : cases) {
    StartState s = anim(c.words);
    s.x = x;
    EXPECT_TRUE(h.Compare(body, pc, s)) << c.what;
  }
}

// Tile source bytes of the test image: $52:8000-$FFFF and $56:8000-$FFFF
// both reach the pattern of ROM bank $01.
uint8_t tile_byte(uint16_t addr) {
  const unsigned i = addr - 0x8000u;
  return uint8_t(((i * 37) ^ (i >> 7)) & 0xFF);
}
uint16_t tile_word(uint16_t addr) { return uint16_t(tile_byte(addr) | (tile_byte(uint16_t(addr + 1)) << 8)); }
// Whether VRAM from `vram` holds `bytes` bytes of the source at `src`.
::testing::AssertionResult vram_holds(uint16_t vram, uint16_t src, int bytes) {
  const Ppu* p = g_snes->ppu;
  for (int i = 0; i < bytes / 2; i++) {
    const uint16_t want = tile_word(uint16_t(src + 2 * i));
    const uint16_t got = p->vram[(vram + i) & 0x7FFF];
    if (got != want)
      return ::testing::AssertionFailure() << "VRAM $" << std::hex << (vram + i) << " holds $" << got << ", source $"
                                           << want;
  }
  return ::testing::AssertionSuccess();
}
uint16_t wram_word(const Outcome& o, uint32_t a) { return uint16_t(o.wram[a] | (o.wram[a + 1] << 8)); }

TEST_F(Anim, DriverAgainstInterpreter) {
  compare_all(h(), animate_bg_tilesets_M0X1, kDriver,
              {
                  {"routine 0, frame 0, tick advances", {{kIndex, 0}, {kFrame, 0}}},
                  {"routine 1, alternate entry of the last phase, one-time copy",
                   {{kIndex, 1}, {kFrame, 0x001F}, {kMask, 0xFFFF}, {kExtra, 1}}},
                  {"routine 3, freeze word set: no tick", {{kIndex, 3}, {kFrame, 0x0006}, {kFreeze, 0x0100}}},
                  {"routine 5 through index $85", {{kIndex, 0x0085}, {kFrame, 0x000C}, {kMask, 0x0040}}},
                  {"routine 4: no copy at all", {{kIndex, 4}, {kFrame, 0x0003}, {kExtra, 0x8000}}},
                  {"routine 15, counter wraps", {{kIndex, 15}, {kTimerC, 5}, {kFrame, 0x0011}, {kExtra, 2}}},
                  {"routine 17 through index $91", {{kIndex, 0x0091}, {kFrame, 0x0002}, {kMask, 0x0002}}},
                  {"routine 11 on an even frame", {{kIndex, 11}, {kFrame, 0x0010}, {kTimerA, 2}}},
              });
}

// Every index: the routine makes its copies and (but for routine 4) the
// phase copy follows, because each routine leaves X = $01.
TEST_F(Anim, DriverRunsEveryRoutine) {
  for (uint16_t index = 0; index < 18; index++) {
    const uint16_t frame = uint16_t(0x0006 + index);
    const StartState s = anim({{kIndex, index}, {kFrame, frame}, {kTimerC, 5}, {kTimerA, 3}});
    EXPECT_TRUE(h().Compare(animate_bg_tilesets_M0X1, kDriver, s)) << "index " << index;
    Outcome o = h().RunNative(animate_bg_tilesets_M0X1, s);
    EXPECT_EQ(o.cpu.x, 0x01) << "index " << index;
    int elsewhere = 0;
    for (int a = 0; a < 0x8000; a++) elsewhere += (a < 0x4000 || a >= 0x4800) && g_snes->ppu->vram[a] != 0;
    EXPECT_EQ(elsewhere > 0, index != 4) << "copies of routine " << index;
    const int entry = 2 * ((frame & 0x1E) >> 1);
    const ::testing::AssertionResult phase =
        vram_holds(uint16_t(0x4000 + entry * 0x40), uint16_t(0x8000 + entry * 0x80), 128);
    if (index == 4)
      EXPECT_FALSE(phase) << "no phase copy after routine 4";
    else
      EXPECT_TRUE(phase) << "phase copy after routine " << index;
  }
}

TEST_F(Anim, StartUpRunsTheDriverThirtyTwoTimes) {
  for (uint16_t index : {3, 4, 15}) {
    StartState s = anim({{kIndex, index}, {kFrame, 0x00F0}, {kMask, 0x0005}});
    s.p = kM1X1;
    s.kind = 3;
    s.dp = 0x1234;
    s.db = 0x7E;
    EXPECT_TRUE(h().Compare(init_tileset_animation_M1X1, 0x00D571, s)) << "index " << index;
  }
  // With no alternate mask the 32 passes fill every even phase entry twice
  // and never an odd one.
  StartState s = anim({{kIndex, 0}, {kFrame, 0x0007}});
  s.p = kM1X1;
  s.kind = 3;
  s.dp = 0x1234;
  s.db = 0x7E;
  Outcome o = h().RunNative(init_tileset_animation_M1X1, s);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.sram[0x1974] | (o.sram[0x1975] << 8), 0x0027) << "frame counter 32 higher";
  EXPECT_EQ(wram_word(o, 0x0000), 0x0000) << "loop counter";
  EXPECT_EQ(wram_word(o, kTimerA), 32) << "one tick per pass";
  EXPECT_EQ(o.cpu.dp, 0x1234);
  EXPECT_EQ(o.cpu.db, 0x7E);
  EXPECT_EQ(o.cpu.mf, 1) << "returns with an 8-bit accumulator";
  EXPECT_EQ(o.cpu.s, 0x01F0);
  for (int phase = 0; phase < 16; phase++) {
    const int even = 2 * phase;
    EXPECT_TRUE(vram_holds(uint16_t(0x4000 + even * 0x40), uint16_t(0x8000 + even * 0x80), 128)) << "phase " << phase;
    EXPECT_EQ(g_snes->ppu->vram[0x4000 + (even + 1) * 0x40], 0) << "odd entry of phase " << phase;
  }
}

TEST_F(Anim, IndexFourReturnsToTheDriversCaller) {
  Outcome o = h().RunNative(animate_bg_tilesets_M0X1, anim({{kIndex, 4}, {kFrame, 0}, {kExtra, 0x0001}}));
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.cpu.s, 0x01F0) << "the driver's own return was taken";
  EXPECT_EQ(o.cpu.x, 0x01);
  EXPECT_EQ(wram_word(o, kExtra), 0x0001) << "the one-time copy is still asked for";
  EXPECT_EQ(wram_word(o, kTimerA), 1);
  EXPECT_EQ(g_snes->ppu->vram[0x4000], 0) << "no phase copy";
  EXPECT_EQ(g_snes->ppu->vram[0x1280], 0) << "no one-time copy";
}

// Index low bytes 18-127 call no routine: the driver runs as if it went
// straight from the call to the phase copy, which then runs as usual.
TEST_F(Anim, IndexBeyondTheTableSkipsTheCall) {
  struct Row {
    uint16_t index, freeze;
  } rows[] = {{18, 0}, {0x0064, 0}, {0x007F, 0x0001}};
  for (const Row& r : rows) {
    const Words words = {{kIndex, r.index}, {kFrame, 0x0009}, {kMask, 0x0010}, {kExtra, 1}, {kFreeze, r.freeze},
                         {kTimerA, 7}};
    Outcome nat = h().RunNative(animate_bg_tilesets_M0X1, anim(words));
    Words after_tick = words;
    after_tick.back().second = r.freeze ? 7 : 8;
    Outcome ref = h().RunInterp(kPhaseCopy, anim(after_tick));
    Options opt;
    opt.clocks = false;
    opt.ignore_wram = {{0x01ED, 0x01EF}};  // the call's pushed (and dropped) return address
    EXPECT_TRUE(h().Diff(nat, ref, opt)) << "index " << r.index;
    // LDA/BNE, the tick when it advances, then LDA/ASL/TAX/JSR (abs,X).
    const uint64_t head = r.freeze ? 7 + 1 + 17 : 7 + 8 + 17;
    EXPECT_EQ(nat.cycles, ref.cycles + head) << "index " << r.index;
    EXPECT_EQ(nat.wram[0x01ED], 0x6C) << "return address pushed before the table check";
    EXPECT_EQ(nat.cpu.x, 0x01);
    EXPECT_TRUE(vram_holds(0x4000 + 9 * 0x40, 0x8000 + 9 * 0x80, 128)) << "alternate entry of phase 4";
    for (int k = 0; k < 128; k++) {
      ASSERT_EQ(g_snes->ppu->vram[0x1280 + k], extra_word(2 * k)) << "one-time copy, first block, word " << k;
      ASSERT_EQ(g_snes->ppu->vram[0x1380 + k], extra_word(0x200 + 2 * k)) << "second block, word " << k;
    }
    EXPECT_EQ(wram_word(nat, kExtra), 0);
  }
}

TEST_F(Anim, FrameCounterRoutines) {
  std::vector<Case> fc;
  for (uint16_t f : {0x0000, 0x0005, 0x0007, 0x0008, 0x001E, 0x001F, 0xFFFF})
    fc.push_back({"frame", {{kFrame, f}}});
  compare_all(h(), bank_00_D6EA_M0X1, 0x00D6EA, fc);
  compare_all(h(), bank_00_D713_M0X1, 0x00D713, fc);
  compare_all(h(), tile_animation_02_M0X1, 0x00D765, fc);
  compare_all(h(), bank_00_D7B4_M0X1, 0x00D7B4, fc);
  std::vector<Case> ticks;
  for (uint16_t t : {0, 1, 2, 5, 6, 7, 13, 14, 15, 0x00FE})
    ticks.push_back({"tick", {{kTimerA, t}}});
  compare_all(h(), bank_00_DB54_M0X1, 0x00DB54, ticks);
  compare_all(h(), bank_00_DB86_M0X1, 0x00DB86,
              {{"frame 0: routine 3", {{kFrame, 0}}},
               {"frame 1: routine 12", {{kFrame, 1}, {kTimerA, 9}, {kPhaseA, 10}}},
               {"frame 4: routine 3", {{kFrame, 4}}},
               {"frame 6: routine 12, second halves", {{kFrame, 6}, {kPhaseA, 4}}}});
}

TEST_F(Anim, PhasedRoutines) {
  compare_all(h(), bank_00_D7F1_M0X1, 0x00D7F1,
              {{"phase 0", {{kPhaseA, 0}}}, {"phase 3", {{kPhaseA, 3}}}, {"phase $36", {{kPhaseA, 0x36}}},
               {"phase $37 wraps", {{kPhaseA, 0x37}}}});
  compare_all(h(), bank_00_D81E_M0X1, 0x00D81E,
              {{"tick 5", {{kTimerA, 5}, {kPhaseA, 4}}},
               {"tick 6 steps", {{kTimerA, 6}, {kPhaseA, 4}}},
               {"phase $0E wraps", {{kTimerA, 9}, {kPhaseA, 0x0E}}},
               {"$0146 = $000A: VRAM $7F00", {{kTimerA, 2}, {kPhaseA, 6}, {0x000146, 0x000A}}},
               {"$0146 = $010A", {{kTimerA, 6}, {kPhaseA, 2}, {0x000146, 0x010A}}}});
  compare_all(h(), bank_00_D898_M0X1, 0x00D898,
              {{"tick 10, odd frame", {{kTimerA, 10}, {kPhaseA, 1}, {kFrame, 1}}},
               {"tick 11 steps, even frame", {{kTimerA, 11}, {kPhaseA, 1}, {kFrame, 2}}},
               {"phase 3 wraps", {{kTimerA, 12}, {kPhaseA, 3}, {kFrame, 3}}},
               {"$0136 = $000A, odd", {{kTimerA, 0}, {kPhaseA, 2}, {kFrame, 5}, {0x000136, 0x000A}}},
               {"$0136 = $000A, even", {{kTimerA, 0}, {kPhaseA, 3}, {kFrame, 8}, {0x000136, 0x000A}}}});
  compare_all(h(), bank_00_D92D_M0X1, 0x00D92D,
              {{"tick 14", {{kTimerA, 14}, {kPhaseA, 2}}},
               {"tick 15 steps", {{kTimerA, 15}, {kPhaseA, 2}}},
               {"phase 3 wraps", {{kTimerA, 20}, {kPhaseA, 3}}}});
  compare_all(h(), bank_00_D977_M0X1, 0x00D977,
              {{"tick 6", {{kTimerA, 6}, {kPhaseA, 0x0200}}},
               {"tick 7 steps", {{kTimerA, 7}, {kPhaseA, 0x0200}}},
               {"phase $0600 wraps", {{kTimerA, 7}, {kPhaseA, 0x0600}}}});
  compare_all(h(), bank_00_D99C_M0X1, 0x00D99C,
              {{"tick 7", {{kTimerA, 7}, {kPhaseA, 0x0400}}},
               {"tick 8 steps", {{kTimerA, 8}, {kPhaseA, 0x0400}}},
               {"phase $0E00 wraps", {{kTimerA, 30}, {kPhaseA, 0x0E00}}}});
}

TEST_F(Anim, TimedRoutines) {
  // Durations of routine 11: 3 1 4 1 5 9 2 6 5 3 5 8 9 7; of routine 12: 2 7 1 4 3 6.
  compare_all(h(), bank_00_D9F6_M0X1, 0x00D9F6,
              {{"even frame: routine 2", {{kFrame, 0x0004}, {kTimerA, 9}}},
               {"odd frame, below the duration", {{kFrame, 1}, {kPhaseA, 5}, {kTimerA, 8}}},
               {"odd frame, at the duration", {{kFrame, 1}, {kPhaseA, 5}, {kTimerA, 9}}},
               {"phase 13 wraps", {{kFrame, 3}, {kPhaseA, 13}, {kTimerA, 7}}},
               {"phase $12 masked to 2", {{kFrame, 3}, {kPhaseA, 0x12}, {kTimerA, 4}}}});
  compare_all(h(), bank_00_DA65_M0X1, 0x00DA65,
              {{"below the duration, bit 1 clear", {{kPhaseA, 2}, {kTimerA, 6}, {kFrame, 1}}},
               {"at the duration, bit 1 set", {{kPhaseA, 2}, {kTimerA, 7}, {kFrame, 2}}},
               {"phase 10 wraps", {{kPhaseA, 10}, {kTimerA, 6}, {kFrame, 0}}},
               {"phase 4 steps to 6", {{kPhaseA, 4}, {kTimerA, 1}, {kFrame, 7}}}});
  compare_all(h(), bank_00_DAE4_M0X1, 0x00DAE4,
              {{"timer 4: routine 7", {{kTimerB, 4}, {kTimerA, 11}, {kPhaseA, 1}, {kFrame, 1}}},
               {"timer 5 steps phase b", {{kTimerB, 5}, {kPhaseB, 4}}},
               {"phase b $0E wraps", {{kTimerB, 9}, {kPhaseB, 0x0E}}}});
  compare_all(h(), bank_00_DB06_M0X1, 0x00DB06,
              {{"odd frame: routine 12", {{kFrame, 1}, {kTimerB, 3}, {kPhaseA, 8}, {kTimerA, 3}}},
               {"even frame: phase b step", {{kFrame, 2}, {kTimerB, 3}, {kPhaseB, 6}}},
               {"even frame, phase b wraps", {{kFrame, 4}, {kPhaseB, 0x0E}}}});
  std::vector<Case> six;
  for (uint16_t t : {0, 1, 2, 3, 4, 5})
    six.push_back({"six-call counter", {{kTimerC, t}, {kPhaseC, uint16_t(3 + t)}}});
  compare_all(h(), bank_00_DB1C_M0X1, 0x00DB1C, six);
}

// The game's own path: interpreted code calls the driver or the start-up and
// the interpreter bridge runs their bodies, routine 4's return into the
// driver's caller included.
TEST_F(Anim, BouncedFromInterpretedCallers) {
  constexpr uint32_t kCallDriver = 0x009000, kCallInit = 0x009004;
  for (uint16_t index : {4, 5, 11, 0x0084}) {
    StartState s = anim({{kIndex, index}, {kFrame, 0x0013}, {kMask, 0x0100}, {kExtra, 1}});
    EXPECT_TRUE(h().CompareBounced(kCallDriver, nullptr, s)) << "driver, index " << index;
    s.p = kM1X1;
    s.dp = 0x0100;
    EXPECT_TRUE(h().CompareBounced(kCallInit, nullptr, s)) << "start-up, index " << index;
  }
}

// CPU cycles of whole runs, summed from the routines' block costs: the
// fixed costs, +1 per direct-page access (D = $420B), +1 per taken
// conditional branch; none of these table reads crosses a page.
TEST_F(Anim, CyclesFollowTheBlockCosts) {
  const uint64_t tail = 35 + 4;  // the shared tail and its 4 direct-page accesses
  struct Row {
    const char* what;
    RecompBody body;
    Words words;
    uint64_t cycles;
  } rows[] = {
      {"routine 0", bank_00_D6EA_M0X1, {{kFrame, 3}}, 51 + 4},
      {"routine 1", bank_00_D713_M0X1, {{kFrame, 9}}, 54 + 4},
      {"routine 2", tile_animation_02_M0X1, {{kFrame, 0x1B}}, 76 + 6},
      {"routine 3", bank_00_D7B4_M0X1, {{kFrame, 0x0F}}, 52 + 4},
      {"routine 5", bank_00_D7F1_M0X1, {{kPhaseA, 0}}, 12 + 1 + 52 + 4},
      {"routine 5, wrap", bank_00_D7F1_M0X1, {{kPhaseA, 0x37}}, 12 + 3 + 52 + 4},
      {"routine 6", bank_00_D81E_M0X1, {{kTimerA, 5}}, 10 + 1 + 14 + 1 + 40 + 4},
      {"routine 6, stepping, $7F00", bank_00_D81E_M0X1, {{kTimerA, 6}, {0x000146, 0x000A}}, 10 + 22 + 14 + 40 + 4},
      {"routine 7, odd frame", bank_00_D898_M0X1, {{kTimerA, 10}, {kFrame, 1}}, 10 + 1 + 21 + 1 + 15 + 1 + 62 + 4},
      {"routine 7, stepping, $0136, even", bank_00_D898_M0X1, {{kTimerA, 11}, {0x000136, 0x000A}},
       10 + 20 + 21 + 9 + 15 + 1 + 1 + 62 + 4},
      {"routine 8", bank_00_D92D_M0X1, {{kTimerA, 14}}, 18 + 1 + 78 + 5},
      {"routine 8, stepping", bank_00_D92D_M0X1, {{kTimerA, 15}}, 18 + 20 + 78 + 5},
      {"routine 9, stepping", bank_00_D977_M0X1, {{kTimerA, 7}}, 18 + 23 + 13 + tail},
      {"routine 10", bank_00_D99C_M0X1, {{kTimerA, 7}}, 10 + 1 + 13 + tail},
      {"routine 11, odd, below", bank_00_D9F6_M0X1, {{kFrame, 1}, {kTimerA, 0}}, 10 + 1 + 24 + 1 + 8 + tail},
      {"routine 11, odd, wrap", bank_00_D9F6_M0X1, {{kFrame, 1}, {kPhaseA, 13}, {kTimerA, 7}},
       10 + 1 + 24 + 23 + 5 + 8 + tail},
      {"routine 11, even", bank_00_D9F6_M0X1, {{kFrame, 2}}, 10 + 6 + (76 + 6) + 6},
      {"routine 12", bank_00_DA65_M0X1, {{kTimerA, 0}, {kPhaseA, 2}}, 16 + 1 + 26 + 1 + 62 + 4},
      {"routine 12, stepping, wrap, bit 1", bank_00_DA65_M0X1, {{kTimerA, 6}, {kPhaseA, 10}, {kFrame, 2}},
       16 + 19 + 3 + 5 + 26 + 1 + 1 + 62 + 4},
      {"routine 13, stepping", bank_00_DAE4_M0X1, {{kTimerB, 5}}, 18 + 1 + 29 + 40 + 4},
      {"routine 14, even", bank_00_DB06_M0X1, {{kFrame, 2}}, 18 + 1 + 29 + 40 + 4},
      {"routine 15, no copy", bank_00_DB1C_M0X1, {{kTimerC, 1}}, 12 + 1 + 16 + 6},
      {"routine 15, copy", bank_00_DB1C_M0X1, {{kTimerC, 5}}, 12 + 11 + 16 + 1 + 15 + tail},
      {"routine 16", bank_00_DB54_M0X1, {{kTimerA, 9}}, 78 + 5},
      {"routine 17 to routine 3", bank_00_DB86_M0X1, {{kFrame, 4}}, 10 + 3 + 52 + 4},
      // Driver: 7, 8 (tick), 17, the routine, 24, +1 (even entry), 39 + dp 4,
      // +1 (no one-time copy), 6.
      {"driver, routine 0", animate_bg_tilesets_M0X1, {{kIndex, 0}, {kFrame, 3}},
       7 + 8 + 17 + (51 + 4) + 24 + 1 + 39 + 4 + 1 + 6},
      {"driver, routine 4", animate_bg_tilesets_M0X1, {{kIndex, 4}}, 7 + 8 + 17 + 13},
      {"driver, frozen, alternate, one-time copy", animate_bg_tilesets_M0X1,
       {{kIndex, 0}, {kFreeze, 1}, {kMask, 0xFFFF}, {kExtra, 1}},
       7 + 1 + 17 + (51 + 4) + 24 + 4 + 39 + 4 + 57 + 7 + 6},
  };
  for (const Row& r : rows) {
    StartState s = anim(r.words);
    EXPECT_EQ(h().RunNative(r.body, s).cycles, r.cycles) << r.what;
  }
  // Start-up: 45 + dp 1, 32 passes of 14 + driver + 10, 31 taken loop
  // branches, 18; the driver here runs routine 4 every time.
  StartState s = anim({{kIndex, 4}});
  s.p = kM1X1;
  s.kind = 3;
  EXPECT_EQ(h().RunNative(init_tileset_animation_M1X1, s).cycles,
            45u + 1 + 32 * (14 + (7 + 8 + 17 + 13) + 10) + 31 + 18);
}

// Routine 15 copies on one call in six; routine 5 at phase $37 wraps to the
// first picture.
TEST_F(Anim, CopiesAndWraps) {
  int copies = 0;
  Words w = {{kTimerC, 0}, {kPhaseC, 1}};
  for (int call = 0; call < 12; call++) {
    Outcome o = h().RunNative(bank_00_DB1C_M0X1, anim(w));
    ASSERT_EQ(o.result, 0);
    ASSERT_EQ(o.cpu.x, 0x01);
    if (g_snes->ppu->vram[0x2F00] != 0) {
      copies++;
      // Phases 2 and 3 after the wraps: both entry (phase AND 6) / 2 = 1 of $00:DB14.
      EXPECT_TRUE(vram_holds(0x2F00, 0xB300, 512)) << "copy " << copies;
    }
    w = {{kTimerC, wram_word(o, kTimerC)}, {kPhaseC, wram_word(o, kPhaseC)}};
  }
  EXPECT_EQ(copies, 2);
  EXPECT_EQ(w[1].second, 3);

  Outcome o = h().RunNative(bank_00_D7F1_M0X1, anim({{kPhaseA, 0x37}}));
  EXPECT_EQ(wram_word(o, kPhaseA), 0);
  EXPECT_TRUE(vram_holds(0x2F00, 0xC000, 512)) << "entry 0 of $00:D7D5";
}

}  // namespace
