// The bank-03 periodic generators, the row spawner and the wave step against
// the rules they implement. Each case fills the memory a generator may touch
// with a sentinel (direct page, low work RAM, the sprite tables, the level's
// spawn list), runs the native body and checks every byte: the words the rules
// change hold the values the rules give (from the synthetic tables of the
// test image), everything else still holds the sentinel. The image's stand-in
// callees leave their traces: the spawns write state and ID into the new
// slot, the kinds' init routines copy a word of bank $07 into the slot,
// random_number_gen steps random_number to r x 5 + $3711, and the sound
// queue receives its words at $0059.
#include <gtest/gtest.h>

#include "game/bank03.h"
#include "runtime/bus/cpu_bus.h"
#include "game/check/harness.h"
#include "tests/game/sentinel.h"
#include "tests/game/harness_suite.h"

namespace {

using b00test::Harness;
using b00test::Outcome;
using b00test::StartState;

using sentinel::Words;
constexpr uint8_t kSentinel = sentinel::kByte;
const auto expect_memory = [](const Words& want) { sentinel::expect(want); };

// A generator called for generator slot offset `slot`: 16-bit registers, the
// sprite direct page, DB = $03, every region sentinel-filled; `words` are
// written over it.
StartState generator_state(uint16_t slot, const Words& words) {
  StartState s;
  s.p = 0x00;
  s.kind = 2;
  s.dp = 0x7960;
  s.db = 0x03;
  s.y = slot;
  s.x = 0x4321;
  s.a = 0x8765;
  s.caller = 0x03F000;
  sentinel::fill(s, words);
  return s;
}

// The three freeze words clear, then the one byte `flag` (0 for none) set to 1.
// Returns the value the three words ORed give.
uint16_t set_freeze(Words& w, uint32_t flag) {
  uint16_t any = 0;
  for (uint32_t base : {0x0061B0u, 0x000B55u, 0x000398u}) {
    w[base] = flag == base ? 0x0001 : flag == base + 1 ? 0x0100 : 0x0000;
    any |= w[base];
  }
  return any;
}

// Sprite states: slots 6-23 busy but `free_slot` (an offset; 0 for none).
Words busy_slots(uint16_t free_slot) {
  Words w;
  for (uint16_t y = 0x18; y < 0x60; y += 4) w[0x006F00u + y] = y == free_slot ? 0 : 0x0010;
  return w;
}

class Generators : public HarnessSuite<Generators> {
 protected:
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank03_rows(&n);
    ASSERT_TRUE(h().Load("bank03_gen", rows, n));
  }
};

// The test image's tables.
const uint16_t kD9D6[] = {0x0010, 0x00F0};                  // x offset by facing
const uint16_t kD9DA[] = {0x0011, 0xFFEF, 0x0023, 0xFFDD};  // x acceleration
const uint16_t kD9E2[] = {0x0180, 0x0240};                  // x speed limit
const uint16_t kDA7C[] = {0xFFE0, 0x0120};
const uint16_t kDDCA[] = {0x0008, 0x0030, 0x00D0, 0x00F8};
const uint16_t kDDD2[] = {0xFFF0, 0x0040, 0x0080, 0x00C0};
const uint16_t kE2DE[] = {0x0100, 0xFFF0, 0x0110, 0xFFE0, 0x0120, 0xFFD0, 0x0130, 0xFFC0};
constexpr uint16_t kFangInit = 0x0041;  // the word the fang stand-in copies into $7A36,X

enum Gen { kD9E6, kDA80, kDDDA, kE0BF };
struct GenInfo {
  RecompBody body;
  uint32_t enable, countdown;
  uint16_t reload, id, state;
  uint32_t count;  // the spawn count word, 0 for none
  uint16_t limit;
} const kGen[] = {
    {bank_03_D9E6_M0X0, 0x0C3A, 0x0CD2, 0x0030, 0x00E6, 0x0010, 0, 0},
    {bank_03_DA80_M0X0, 0x0C48, 0x0CD4, 0x0030, 0x013E, 0x0010, 0x0C4A, 3},
    {bank_03_DDDA_M0X0, 0x0C6A, 0x0CDA, 0x0030, 0x0152, 0x0010, 0x0C6C, 4},
    {bank_03_E0BF_M0X0, 0x0C74, 0x0CE2, 0x0060, 0x0052, 0x0002, 0, 0},
};

TEST_F(Generators, StopFreezeCountdownLimitAndPlacement) {
  struct Case {
    Gen g;
    const char* what;
    uint16_t enable = 1;
    uint32_t freeze = 0;  // a freeze-flag byte set to 1, 0 for none
    uint16_t countdown = 0, count = 0, r = 0, dir = 0;
    uint16_t speed = 0, facing = 0, fed = 0xFFFF;  // E0BF: player x speed, facing, [$0FED]
    uint16_t free_slot = 0x30;                     // 0: every slot busy
  } const cases[] = {
      {kD9E6, "disabled: stops even while frozen", 0, 0x0B55},
      {kD9E6, "frozen by a high byte", 1, 0x61B1},
      {kD9E6, "frozen by $0399", 1, 0x0399},
      {kD9E6, "counting down", 1, 0, 0x0001},
      {kD9E6, "r = $001F", 1, 0, 0, 0, 0x001F},
      {kD9E6, "r = $FFE2", 1, 0, 0, 0, 0xFFE2},
      {kD9E6, "no free slot", 1, 0, 0, 0, 0x0007, 0, 0, 0, 0xFFFF, 0},
      {kDA80, "three in play", 1, 0, 0, 3},
      {kDA80, "two in play, r = $000E, direction 2", 1, 0, 0, 2, 0x000E, 2},
      {kDA80, "count $FFFF: at the limit (unsigned)", 1, 0, 0, 0xFFFF},
      {kDA80, "disabled", 0},
      {kDDDA, "four in play", 1, 0, 0, 4},
      {kDDDA, "three in play, r = $0003", 1, 0, 0, 3, 0x0003, 0},
      {kDDDA, "r = $0002, direction 2", 1, 0, 0, 0, 0x0002, 2},
      {kDDDA, "frozen", 1, 0x61B0},
      {kE0BF, "standing, facing 0", 1, 0, 0, 0, 0, 0, 0, 0, 0xFFFF},
      {kE0BF, "standing, facing 2", 1, 0, 0, 0, 0, 0, 0, 2, 0x000B},
      {kE0BF, "moving left", 1, 0, 0, 0, 0, 0, 0x8000, 0, 0x0000},
      {kE0BF, "moving right while facing 2", 1, 0, 0, 0, 0, 0, 0x0001, 2, 0xFFF4},
      {kE0BF, "[$0FED] = 12: reload only", 1, 0, 0, 0, 0, 0, 0, 0, 0x000C},
      {kE0BF, "[$0FED] = $8000: reload only", 1, 0, 0, 0, 0, 0, 0, 0, 0x8000},
      {kE0BF, "no free slot", 1, 0, 0, 0, 0, 0, 0, 0, 0xFFFF, 0},
      {kE0BF, "counting down", 1, 0, 0x0060},
  };
  const uint16_t slot = 0x0006, index = 0x0042, sx = 0x1234, sy = 0x0F80, px = 0x7FF7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GenInfo& g = kGen[c.g];
    Words in = busy_slots(c.free_slot);
    in[g.enable] = c.enable;
    in[g.countdown] = c.countdown;
    if (g.count) in[g.count] = c.count;
    in[0x0C04u + slot] = 0x0001;
    in[0x0C0Cu + slot] = index;
    set_freeze(in, c.freeze);
    in[0x000039] = sx;
    in[0x00003B] = sy;
    in[0x000073] = c.dir;
    in[0x007970] = c.r;
    in[0x00608C] = px;
    in[0x0060A8] = c.speed;
    in[0x0060C4] = c.facing;
    in[0x000FED] = c.fed;
    Outcome out = h().RunNative(g.body, generator_state(slot, in));
    Words want = in;
    want[0x7028CAu + index] = 0xA500 | kSentinel;  // the spawn-list byte and its neighbour
    const bool stop = c.enable == 0;
    const bool waits = c.freeze || c.countdown || (g.count && c.count >= g.limit);
    const bool reload = !stop && !waits;
    const bool spawns = reload && !(c.g == kE0BF && !(uint16_t(c.fed - 12) & 0x8000)) && c.free_slot;
    if (stop) {
      want[0x0C04u + slot] = 0x0000;
      want[0x7028CAu + index] = 0xA500;
      EXPECT_EQ(out.cpu.a, 0x0000);
      EXPECT_EQ(out.cpu.x, index);
    }
    if (reload) want[g.countdown] = g.reload;
    if (spawns) {
      const uint16_t y = c.free_slot, r = c.r, f = c.dir;
      want[0x006F00u + y] = g.state;
      want[0x007360u + y] = g.id;
      if (g.count) want[g.count] = uint16_t(c.count + 1);
      switch (c.g) {
        case kD9E6: {
          const uint16_t face = (r & 1) * 2, gg = r & 2;
          want[0x007182u + y] = uint16_t(sy + (r & 0x1E) * 8 - 0x1B);
          want[0x007400u + y] = face;
          want[0x007960] = face;
          want[0x0070E2u + y] = uint16_t(sx + kD9D6[face / 2]);
          want[0x0079D8u + y] = gg;
          want[0x007540u + y] = kD9E2[gg / 2];
          want[0x0075E0u + y] = kD9DA[(gg * 2 + face) / 2];
          break;
        }
        case kDA80:
          want[0x007182u + y] = uint16_t(sy + (r & 0x0E) * 8 + 0x30);
          want[0x007400u + y] = f;
          want[0x0070E2u + y] = uint16_t(sx + kDA7C[f / 2]);
          want[0x007A36u + y] = kFangInit + 1;  // the init routine's word, then one more
          break;
        case kDDDA:
          want[0x007400u + y] = f;
          want[0x007960] = uint16_t(f * 2);
          want[0x0070E2u + y] = uint16_t(sx + kDDCA[((r & 1) * 2 | f * 2) / 2]);
          want[0x007182u + y] = uint16_t(sy + kDDD2[r & 3]);
          want[0x007040u + y] = 0xFFF3;  // the init routine's $FFFF, bits 2 and 3 cleared
          want[0x007A36u + y] = 0x0001;
          break;
        case kE0BF: {
          const bool left = c.speed ? (c.speed & 0x8000) : (uint16_t(1 - c.facing) & 0x8000);
          const uint16_t d = left ? 0xFFA0 : 0x0060;
          want[0x007182u + y] = uint16_t(sy + 0x0110);
          want[0x007960] = d;
          want[0x0070E2u + y] = uint16_t((px + d) & 0xFFE0);
          break;
        }
      }
    }
    expect_memory(want);
    if (!stop) { EXPECT_EQ(out.cpu.y, slot) << "the generator's slot offset again"; }
    EXPECT_EQ(out.cpu.s, 0x01F0);
    EXPECT_EQ(out.cpu.p & 0x30, 0x00) << "16-bit registers on every path";
  }
}

TEST_F(Generators, RowSpawner) {
  const uint16_t kRowY[] = {0x0000, 0x0020, 0x0040, 0x0060, 0x0080, 0x00A0, 0x00C0, 0x00E0};
  struct Case {
    const char* what;
    uint16_t enable = 1;
    uint32_t freeze = 0;
    uint16_t in_play = 0;
    int16_t moved = 0x20;  // [$0C44] - [$0039]
    uint16_t countdown = 0, rows = 0, r = 0, sy = 0x0135, dir = 0, free_slot = 0x24;
  } const cases[] = {
      {"disabled", 0},
      {"frozen", 1, 0x0B56},
      {"eight in play", 1, 0, 8},
      {"seven in play, screen 32 left of the reference: spawns at once", 1, 0, 7, 0x20, 0x0010},
      {"screen 32 right of the reference: waits for the countdown", 1, 0, 0, -0x20, 0x0010},
      {"screen 31 left: waits", 1, 0, 0, 0x1F, 0x0010},
      {"countdown run out", 1, 0, 0, -0x20, 0x0000, 0x0000, 0x0005, 0x0135, 2},
      {"row taken: no random step", 1, 0, 0, 0x20, 0, 0x0002, 0x0000},
      {"another row free", 1, 0, 0, 0x20, 0, 0x0002, 0x0003, 0x7FFF, 2},
      {"no free slot", 1, 0, 0, 0x20, 0, 0x0000, 0x0006, 0x0135, 0, 0},
  };
  const uint16_t slot = 0x0004, index = 0x10, sx = 0xFFF0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Words in = busy_slots(c.free_slot);
    in[0x000C3E] = c.enable;
    set_freeze(in, c.freeze);
    in[0x000C40] = c.in_play;
    in[0x000039] = sx;
    in[0x000C44] = uint16_t(sx + c.moved);
    in[0x00003B] = c.sy;
    in[0x000CEA] = c.countdown;
    in[0x000C42] = c.rows;
    in[0x007970] = c.r;
    in[0x000073] = c.dir;
    in[0x0C04u + slot] = 0x0001;
    in[0x0C0Cu + slot] = index;
    Outcome out = h().RunNative(bank_03_E30E_M0X0, generator_state(slot, in));
    Words want = in;
    want[0x7028CAu + index] = 0xA500 | kSentinel;
    const uint16_t n = uint16_t(c.moved + 0x20);
    const bool runs = c.enable && !c.freeze && c.in_play < 8 && !(n < 0x40 && c.countdown);
    if (!c.enable) {
      want[0x0C04u + slot] = 0x0000;
      want[0x7028CAu + index] = 0xA500;
    }
    if (runs) {
      const uint16_t y = uint16_t((c.sy & 0xFFE0) + kRowY[c.r & 7]);
      const uint16_t m = uint16_t(1u << (((y >> 4) & 0x0E) / 2));
      want[0x007962] = y;
      if (!(c.rows & m)) {
        const uint16_t r1 = uint16_t(c.r * 5 + 0x3711);
        want[0x007960] = m;
        want[0x007970] = r1;
        if (c.free_slot) {
          const uint16_t s = c.free_slot;
          want[0x006F00u + s] = 0x0002;
          want[0x007360u + s] = 0x0129;
          want[0x000CEA] = 0x0080;
          want[0x000C42] = uint16_t(c.rows | m);
          want[0x000C40] = uint16_t(c.in_play + 1);
          want[0x000C44] = sx;
          want[0x007400u + s] = c.dir;
          want[0x0070E2u + s] = uint16_t(sx + kE2DE[(((r1 * 4) & 0x0C) | c.dir) / 2]);
          want[0x007182u + s] = y;
          want[0x0079D8u + s] = m;
        }
      }
    }
    expect_memory(want);
    EXPECT_EQ(out.cpu.y, c.enable ? slot : slot & 0xFF);
    EXPECT_EQ(out.cpu.p & 0x30, 0x00) << "16-bit registers on every path";
  }
}

TEST_F(Generators, WaveStep) {
  auto rom = [](uint32_t a) { return cpu_read8(&g_cpu, 0x03, uint16_t(a)); };
  auto sx8 = [](uint8_t b) { return uint16_t(int16_t(int8_t(b))); };
  struct Case {
    const char* what;
    uint16_t enable = 1;
    uint32_t freeze = 0;
    uint16_t noted = 0, sound = 0, phase = 0, set = 0;
  } const cases[] = {
      {"enable 2: only the sound request cleared", 2, 0, 0, 1},
      {"enable 0", 0, 0, 0, 1},
      {"enable $0101", 0x0101, 0, 0, 1},
      {"frozen: the freeze noted", 1, 0x0399, 0, 1},
      {"after a freeze: only the note cleared", 1, 0, 0x0100, 1},
      {"set 8, new phase 3: second pair at (11 - 1) AND 7", 1, 0, 0, 0, 2, 8},
      {"phase 7 wraps to 0: second pair at index 7", 1, 0, 0, 0, 7, 0},
      {"sound with b = 10: the first word", 1, 0, 0, 1, 1, 0},
      {"sound with b = 3: the second word", 1, 0, 0, 1, 6, 0},
      {"sound with b = 0", 1, 0, 0, 1, 7, 0},
      {"sound with b = 15", 1, 0, 0, 1, 2, 0},
      {"set 24, phase 7 to 0", 1, 0, 0, 0, 7, 24},
      {"phase 0 to 1: the last byte negative", 1, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Words in;
    in[0x000C54] = c.enable;
    const uint16_t flag = set_freeze(in, c.freeze);
    in[0x000C56] = c.noted;
    in[0x000C66] = c.sound;
    in[0x000C5C] = c.phase;
    in[0x000C50] = c.set;
    in[0x000057] = 0x0003;
    StartState s = generator_state(0x000E, in);
    Outcome out = h().RunNative(bank_03_DCEC_M0X0, s);
    Words want = in;
    if (c.enable != 1) {
      want[0x000C66] = 0;
    } else if (c.freeze) {
      want[0x000C56] = flag;
      want[0x000C66] = 0;
    } else if (c.noted) {
      want[0x000C56] = 0;
    } else {
      const uint16_t p = (c.phase + 1) & 7, x = uint16_t(c.set + p), x2 = uint16_t((x - 1) & 7);
      want[0x000C5C] = p;
      want[0x000C58] = rom(0xDC69u + x);
      const uint16_t b = rom(0xDC89u + x);
      want[0x000C5A] = b;
      if (c.sound) {
        const uint16_t k = (b == 10 || b < 3) ? 0 : 1;
        want[0x00005C] = uint16_t(rom(0xDCEAu + k) | rom(0xDCEBu + k) << 8);  // $0059 + 3
        want[0x000057] = 0x0004;
      }
      want[0x000C5E] = sx8(rom(0xDCA9u + x));
      want[0x000C60] = sx8(rom(0xDCC9u + x));
      want[0x000C62] = sx8(rom(0xDCA9u + x2));
      want[0x000C64] = sx8(rom(0xDCC9u + x2));
      want[0x000CD8] = 0x0002;
      want[0x000C66] = 0;
      EXPECT_EQ(out.cpu.x, 0x0002);
      EXPECT_EQ(out.cpu.a, want[0x000C64]);
      EXPECT_EQ(out.cpu.p & 0x82, 0) << "N and Z of X = 2, whatever the last byte's sign";
    }
    expect_memory(want);
    EXPECT_EQ(out.cpu.y, 0x000E) << "Y unchanged";
    EXPECT_EQ(out.cpu.p & 0x30, 0x00);
  }
  // The table bytes the cases above lean on: b = 10 at index 2, 3 at index 7;
  // the sounds $4221 and $AD42 (its high byte the code's first).
  EXPECT_EQ(rom(0xDC89 + 2), 10);
  EXPECT_EQ(rom(0xDC89 + 7), 3);
  EXPECT_EQ(rom(0xDCEA) | rom(0xDCEB) << 8, 0x4221);
}

}  // namespace
