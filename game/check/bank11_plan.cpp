// Bank 11's plan for the row harness: the panel's bodies from states with
// the sprite-table slots, the gauges and the button words drawn from a seed.
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "game/bank11.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "runtime/bus/cpu_bus.h"
#include "snes/dma.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"

namespace b00test {

namespace plan11 {

// Copies the bank's table on the first call and hands out that same vector afterwards.
const std::vector<DispatchEntry>& rows() {
  static const std::vector<DispatchEntry> r = [] {
    size_t n = 0;
    const DispatchEntry* b = bank11_rows(&n);
    return std::vector<DispatchEntry>(b, b + n);
  }();
  return r;
}


// True for the entries reached with JSL. state_for gives them kind 3 and the rest kind 2, so a
// routine added here must match how it returns.
bool far_entry(uint32_t pc) { return pc == 0x1191B8 || pc == 0x119C27 || pc == 0x119CCB || pc == 0x119D5A; }

// The sprite-table slots: state, ID, property and position words.
void sprites(StartState& s, std::mt19937& rng) {
  // 24 slots, four bytes apart. About a third get state 0, and half get the ID $01B7 outright, so
  // both tests on a slot come up often. The last word is signed, -4 to 4: a draw of 0 is stored as
  // $FFFC.
  for (uint16_t o = 0; o <= 0x5C; o += 4) {
    put16(s, 0x6F00 + o, rng() % 3 ? uint16_t(1 + rng() % 4) : 0);
    put16(s, 0x7360 + o, rng() % 2 ? 0x01B7 : uint16_t(rng() % 0x300));
    put16(s, 0x6FA2 + o, uint16_t(rng() & 0x7000));
    put16(s, 0x70E2 + o, uint16_t(0x10 + rng() % 0xD0));
    put16(s, 0x7182 + o, uint16_t(0x20 + rng() % 0xA0));
    put16(s, 0x72C0 + o, uint16_t(int(rng() % 9) - 4));
  }
}

// Builds a start common to the whole bank, then lets the switch narrow the words that a given
// entry depends on. The cases write addresses already filled above, so they count on later entries
// in the memory list replacing earlier ones.
StartState state_for(const BodyInfo& b, unsigned seed) {
  // Seed and entry address together fix the whole stream, so a failing seed can be run again.
  // Adding or moving a draw changes every value drawn after it.
  std::mt19937 rng(seed * 7919u + b.pc);
  auto r16 = [&] { return uint16_t(rng()); };
  StartState s;
  // Bits 1 and 0 of widths become the M and X flags. The mask $C3 draws only N, V, Z and C,
  // leaving decimal mode and the interrupt flag clear.
  s.p = uint8_t((b.widths & 2 ? 0x20 : 0) | (b.widths & 1 ? 0x10 : 0) | (rng() & 0xC3));
  s.kind = far_entry(b.pc) ? 3 : 2;
  s.caller = 0x11F000;
  s.a = r16();
  s.x = r16();
  s.y = r16();
  // With 8-bit index registers the processor holds the high bytes of X and Y at zero, so a random
  // high byte would be an impossible start.
  if (b.widths & 1) {
    s.x &= 0xFF;
    s.y &= 0xFF;
  }
  s.db = 0x11;
  const uint8_t last = uint8_t(3 + rng() % 3);
  put16(s, 0x1170, last);
  put16(s, 0x116E, uint16_t(1 + rng() % last));
  for (int i = 0; i < 6; i++) {
    put16(s, 0x117E + 2 * i, uint16_t(18 * (rng() % 8)));
    static const uint16_t buttons[] = {0x8000, 0x4000, 0x0080, 0x0040, 0x0800, 0x0400, 0x0200, 0x0100};
    put16(s, 0x1172 + 2 * i, buttons[rng() % 8]);
  }
  put16(s, 0x0030, r16());
  // The index and the $FFFF word it leads to are placed together: q = 6 puts 6 at $7E4000 and
  // $FFFF at $7E4008.
  const uint16_t q = uint16_t(2 * (rng() % 16));
  put16(s, 0x7E4000, q);
  put16(s, 0x7E4002 + q, 0xFFFF);
  put16(s, 0x7E4800, uint16_t(0x4802 + 28 * (rng() % 3)));
  put16(s, 0x6092, uint16_t(8 * (rng() % 16)));
  std::vector<uint8_t> objects(0x60);
  for (auto& v : objects) v = uint8_t(rng());
  s.mem.push_back({0x001100, objects});
  // The panel words again over the objects' bytes.
  put16(s, 0x1170, last);
  put16(s, 0x116E, uint16_t(1 + rng() % last));
  std::vector<uint8_t> pos(0x20);
  for (auto& v : pos) v = uint8_t(rng());
  s.mem.push_back({0x0070E2, pos});
  s.mem.push_back({0x007182, pos});
  switch (b.pc) {
    case 0x1182BB:
    case 0x1182D3: {
      put16(s, 0x797C, uint16_t(b.pc == 0x1182BB ? rng() % 3 : 0));
      static const uint16_t levels[] = {0x01FE, 0x01F0, 0x0000, 0x0123};
      put16(s, 0x1164, levels[rng() % 4]);
      put16(s, 0x1168, uint16_t(rng() % 3));
      put16(s, 0x1100, uint16_t(rng() % 0x200));
      put16(s, 0x10FE, rng() % 2 ? 0x01FD : uint16_t(rng() % 0x200));
      put16(s, 0x7978, rng() % 2 ? 0 : 2);
      static const uint16_t ys[] = {0x0090, 0x0000, 0x00A4, 0x0091};
      put16(s, 0x7186, ys[rng() % 4]);
      put16(s, 0x0030, uint16_t(rng() % 2 ? 4 * (rng() % 64) : r16()));
      break;
    }
    case 0x118682:
      s.x = uint16_t(rng() % 90);
      put16(s, 0x0000, uint16_t(1 + rng() % 6));
      put16(s, 0x000A, uint16_t(rng() % 2 ? 2 : 0));
      put16(s, 0x000C, uint16_t(rng() & 0x0101));
      break;
    // The two entries use the same layout six bytes apart. Clearing the byte after the second
    // index keeps a 16-bit read of it within the drawn range, where the objects' random byte would
    // push it far out.
    case 0x118819:
    case 0x118F1F:
      put8(s, b.pc == 0x118819 ? 0x1146 : 0x114C, uint8_t(rng() % 3));
      put8(s, b.pc == 0x118819 ? 0x1156 : 0x115C, uint8_t(rng() % (b.pc == 0x118819 ? 4 : 6)));
      put8(s, b.pc == 0x118819 ? 0x1157 : 0x115D, 0);
      break;
    case 0x118D1F:
    case 0x118D4B: {
      // The 14 bytes from $1172 replace the six button words and the first word at $117E with
      // values below 24.
      put16(s, 0x1170, uint16_t(b.pc == 0x118D1F ? 2 + rng() % 5 : 1 + rng() % 5));
      std::vector<uint8_t> list(14);
      for (auto& v : list) v = uint8_t(rng() % 24);
      s.mem.push_back({0x001172, list});
      break;
    }
    case 0x118DBB:
    case 0x119845: {
      put8(s, 0x118A, uint8_t(rng() % 3 == 0 ? 1 + rng() % 2 : 0));
      put8(s, 0x118B, 0);
      put16(s, 0x116C, uint16_t(rng() % 3));
      put16(s, 0x118C, uint16_t(rng() % 0x100));
      put16(s, 0x118E, uint16_t(0x80 + rng() % 0x180));
      put16(s, 0x1190, r16());
      put16(s, 0x1192, uint16_t(rng() % 0x49));
      // Unlike the common draw, which starts at 1, this one can also give 0.
      put16(s, 0x116E, uint16_t(rng() % (last + 1)));
      const uint16_t pad[] = {0, 0x8000, 0x0080, 0x8080};
      put16(s, 0x0037, pad[rng() % 4]);
      put8(s, 0x1144, uint8_t(rng() % 3));
      put8(s, 0x1154, uint8_t(rng() % 4));
      put16(s, 0x0057, uint16_t(rng() % 4));
      break;
    }
    case 0x118DEA:
    case 0x119073: {
      s.x = uint16_t(2 * (rng() % 8));
      put8(s, 0x0000, uint8_t(rng()));
      put8(s, 0x0001, uint8_t(rng()));
      put8(s, 0x0002, uint8_t(1 + rng() % 6));
      // Only the low byte is cleared, so an 8-bit accumulator reads zero while its hidden high
      // byte stays random.
      if (rng() % 2) s.a &= 0xFF00;
      std::vector<uint8_t> y(16);
      for (auto& v : y) v = uint8_t(rng() % 2 ? 0xA8 + rng() % 16 : rng());
      s.mem.push_back({0x007182, y});
      break;
    }
    case 0x1190EB:
    case 0x11A94D:
      s.x = uint16_t(2 * (rng() % 8));
      break;
    case 0x118FDE:
    case 0x119014:
      put8(s, 0x116A, uint8_t(rng() % 9));
      put8(s, 0x1168, uint8_t(rng() % 6));
      s.y = uint16_t(2 * (rng() % 10));
      put16(s, 0x10FE, rng() % 2 ? 0x01F0 : r16());
      break;
    case 0x11942C:
      // Entered with the accumulator's hidden high byte 0, as its caller
      // leaves it: the list number is doubled in 8 bits and used in 16.
      s.a &= 0x00FF;
      break;
    case 0x1195A7: {
      // The word after the last entry: another button word or a leftover.
      put16(s, 0x1174 + 2 * last, rng() % 2 ? 0x8000 : r16());
      break;
    }
    case 0x119ACC:
    case 0x119AC6:
    case 0x119B79:
      put16(s, 0x116E, uint16_t(rng() % (last + 1)));
      put16(s, 0x118A, uint16_t(rng() % 2 ? 0 : 1 + rng() % 30));
      break;
    case 0x119B99:
    case 0x119BF4:
      put16(s, 0x118E, rng() % 2 ? 0x0100 : uint16_t(0x40 + rng() % 0x200));
      put16(s, 0x1190, r16());
      put16(s, 0x1192, uint16_t(rng() % 0x4A));
      break;
    case 0x119F13: {
      // Neighbouring values such as $FFEF and $FFF0, or $00C0 and $00C1, meet a limit between them
      // from both sides.
      static const uint16_t ys[] = {0x8000, 0xFFEF, 0xFFF0, 0x0010, 0xC000};
      static const uint16_t xs[] = {0x002F, 0x0030, 0x00C0, 0x00C1, 0x8000, 0x0070};
      put16(s, 0x6090, ys[rng() % 5]);
      put16(s, 0x608C, xs[rng() % 6]);
      put16(s, 0x60A8, r16());
      break;
    }
    case 0x119F89:
    case 0x119FD2:
    case 0x119FDD: {
      sprites(s, rng);
      // The first slot may be any of the 24, the second only slots 6 to 23, so both can be the
      // same one.
      const uint8_t a = uint8_t(4 * (rng() % 24)), c = uint8_t(4 * (6 + rng() % 18));
      put8(s, 0x1100, a);
      put8(s, 0x1102, c);
      s.x = rng() % 2 ? a : c;
      // The player near the second sprite's top.
      std::mt19937 r2(seed);
      const uint16_t sx = uint16_t(0x10 + r2() % 0xD0), sy = uint16_t(0x20 + r2() % 0xA0);
      put16(s, 0x70E2 + c, sx);
      put16(s, 0x7182 + c, sy);
      // X lands from 12 left of the sprite to 29 right of it, Y from 33 to 22 above it. For sx =
      // 64 and sy = 96 that is 52 to 93 and 63 to 74. With sy = 32 and a draw of 0, Y wraps to
      // $FFFF.
      put16(s, 0x608C, uint16_t(sx - 12 + rng() % 42));
      put16(s, 0x6090, uint16_t(sy - 33 + rng() % 12));
      put16(s, 0x60AA, rng() % 3 ? uint16_t(rng() % 0x500) : 0xFF00);
      put16(s, 0x60D4, uint16_t(rng() % 2));
      put16(s, 0x0000, rng() % 2 ? 4 : 8);
      break;
    }
    case 0x11A4F4: {
      sprites(s, rng);
      s.x = uint16_t(4 * (rng() % 24));
      // X and D must be settled before the two bytes below, whose addresses are computed from
      // them: D = $7960 and X = 8 put the second at $79E0.
      s.dp = rng() % 2 ? 0x7960 : 0x0000;
      put8(s, 0x7A36 + s.x, uint8_t(rng()));
      put8(s, s.dp + 0x78 + s.x, uint8_t(rng() % 2 ? 0 : 4 * (rng() % 24)));
      put16(s, 0x608C, r16());
      break;
    }
    case 0x11A61A: {
      static const uint16_t counts[] = {0x0000, 0x0003, 0x000D, 0x0080, 0xF0F1, 0x0001};
      put16(s, 0x1130, counts[rng() % 6]);
      s.dp = rng() % 2 ? 0x7960 : 0x0000;
      for (uint16_t o = 0; o <= 0x3C; o += 4) put16(s, 0x6EC0 + o, uint16_t(rng() % 3));
      break;
    }
    case 0x11B8E2:
    case 0x11B9FC:
      sprites(s, rng);
      put8(s, 0x03BC, uint8_t(rng() % 3 ? 0 : rng() % 5));
      put8(s, 0x03BD, uint8_t(rng()));  // another byte: the drain is one
      // Gauge values above 8 are kept as the game's code has them.
      put16(s, 0x1100, uint16_t(seed == 5 ? 9 : rng() % 9));
      put16(s, 0x1102, uint16_t(rng() % 4 ? 1 + rng() % 8 : 0));
      put16(s, 0x10F2, uint16_t(rng() % 3 == 0));
      if (b.pc == 0x11B9FC) s.y = uint16_t(rng() % 2 ? 0 : 2);
      break;
    default:
      break;
  }
  return s;
}

// Every body against the interpreter with clocks, in the row harness (Rows.*).
// After the gauge-out sprite's spawn CODE_11B9FC returns with 8-bit index
// registers and the interpreter runs the rest of CODE_11B8E2: the native run
// notes that hand-over before the DRAM refresh the interpreted run has
// charged by then, so there the clocks are left out (the end clocks agree).
Options plan_options(Harness& h, const BodyInfo& b, const StartState& s) {
  Options opt = options_for(b);
  // Whether the hand-over happens depends on the state, so the body is first run natively on that
  // very state. The address test comes first and spares the other bodies this extra run.
  if (b.pc == 0x11B8E2 && h.RunNative(b.body, s).handover.hit) opt.clocks = false;
  return opt;
}

// The options are worked out per seed, not once per body, and the state is built once so that the
// trial run and the comparison start alike.
BankPlan bank_plan() {
  return {"bank11_panel", [] { return rows(); },
          [](Harness& h, const BodyInfo& b, Tally& t) {
            for (unsigned seed = 0; seed < 8; seed++) {
              const StartState s = state_for(b, seed);
              t += h.Compare(b.body, b.pc, s, plan_options(h, b, s)) << b.name << " seed " << seed;
            }
          }};
}

}  // namespace plan11

}  // namespace b00test
