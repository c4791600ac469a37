// Bank-17 bodies against the interpreter running the same 65816 code at the
// routines' ROM addresses (every body at its widths, with clocks, from
// seeded states) and what each family of the world map is stated to do:
// the cursor sparkle and pictures, the slot icons, the transfer steps and
// the line table, the level lists, the result panels and digits, the tab
// row and the slot cursor, the panel painter and the block uploads, the
// selection routines and the choice panel's states. The rows against the
// inventory: Inventory.*.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "game/bank17.h"
#include "runtime/cpu_bus.h"
#include "tests/game/harness.h"

namespace {

using b00test::Harness;
using b00test::Options;
using b00test::Outcome;
using b00test::put16;
using b00test::StartState;

class Bank17 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank17_rows(&n);
    ASSERT_TRUE(h().Load("bank17_map", rows, n));
    h().SetBounds(1000, 2000000);
  }
  static void TearDownTestSuite() { h().Unload(); }
  static Harness& h() {
    static Harness harness;
    return harness;
  }
};

void put8(StartState& s, uint32_t addr, uint8_t v) { s.mem.push_back({addr, {v}}); }
uint16_t wram16(const Outcome& o, uint32_t a) { return uint16_t(o.wram[a] | (o.wram[a + 1] << 8)); }
// A word of the cartridge-RAM window ($6000 + n is the Super FX RAM's n).
uint16_t sram16(const Outcome& o, uint32_t a) { return uint16_t(o.sram[a - 0x6000] | (o.sram[a - 0x5FFF] << 8)); }
// A tilemap buffer word: page 0 or 1, row, column.
uint16_t cell(const Outcome& o, int page, int row, int col) { return wram16(o, 0x0A06 + 0x380 * page + 64 * row + 2 * col); }

// The synthetic ROM tables of the image (game/bank17/map.s).
const uint16_t kIconAddr[12] = {0x0A4A, 0x0A58, 0x0A66, 0x0A74, 0x0B4A, 0x0B58,
                                0x0B66, 0x0B74, 0x0C4A, 0x0C58, 0x0C66, 0x0C74};
const uint16_t kWorldAttr[6] = {0x0000, 0x0400, 0x0800, 0x2C00, 0x1000, 0x9400};
const uint16_t kPattern[2][3][3] = {{{0x0201, 0x0202, 0x0203}, {0x0211, 0x0212, 0x0213}, {0x0221, 0x0222, 0x0223}},
                                    {{0x0305, 0x0306, 0x0307}, {0x0315, 0x0316, 0x0317}, {0x0325, 0x0326, 0x0327}}};
const uint8_t kFirstLevel[7] = {0, 12, 24, 36, 48, 60, 72};
const uint16_t kPoint[18] = {0x2818, 0x2840, 0x2868, 0x2890, 0x5018, 0x5040, 0x5068, 0x5090, 0x7818,
                             0x7840, 0x7868, 0x7890, 0x0C20, 0x0C40, 0x0C60, 0x0C80, 0x0CA0, 0x0CC0};
const uint16_t kSlotList[6] = {0x1A80, 0x1AA0, 0x1AC0, 0x1AE0, 0x1B00, 0x1B20};

// The routines returning with RTL; the rest are near routines.
bool is_long(uint32_t pc) {
  static const uint32_t far[] = {0x17CD0B, 0x17D0C9, 0x17D2B3, 0x17D523, 0x17DC23, 0x17E642};
  return std::find(std::begin(far), std::end(far), pc) != std::end(far);
}

// The world map's RAM drawn from the seed: a world and its levels' flags,
// results and slot bytes, the cursor, tab and step state, the pads, the
// slot and entry lists, the staging and transfer queues' fill points.
StartState state_for(const BodyInfo& b, unsigned seed) {
  std::mt19937 rng(seed * 7919u + b.pc);
  auto r = [&](unsigned n) { return unsigned(rng() % n); };
  StartState s;
  s.p = uint8_t((b.widths & 2 ? 0x20 : 0) | (b.widths & 1 ? 0x10 : 0) | (rng() & 0xC3));
  s.kind = is_long(b.pc) ? 3 : 2;
  s.caller = s.kind == 2 ? 0x17FF00 : 0x00F000;
  s.db = 0x17;
  s.a = uint16_t(rng());
  s.x = uint16_t(rng());
  s.y = uint16_t(rng());
  const unsigned world = r(6);
  put16(s, 0x0218, uint16_t(2 * world));
  put16(s, 0x021A, uint16_t(kFirstLevel[world] + r(12)));
  std::vector<uint8_t> flags(0x90), scores(0x90), slots(0x90);
  static const uint8_t kScores[] = {0, 0, 5, 29, 30, 99, 100, 100, 101, 200};
  for (auto& v : flags) v = uint8_t(r(3) ? (r(2) ? 0x80 : 0) | r(4) : 0);
  for (auto& v : scores) v = kScores[r(10)];
  for (auto& v : slots) v = uint8_t(r(4) ? (r(3) ? 0 : 0x80) | (1 + r(8)) : (r(2) ? 0 : 0xFF));
  s.mem.push_back({0x000222, flags});
  s.mem.push_back({0x0002B8, scores});
  s.mem.push_back({0x00030F, slots});
  // Slot lists (low nibble zero now and then; the walks always find one).
  std::vector<uint8_t> lists(0x200);
  for (auto& v : lists) v = uint8_t(r(4) ? 1 + r(15) : 0x10 * r(16));
  s.mem.push_back({0x001A80, lists});
  std::vector<uint8_t> entries(0x30);
  for (auto& v : entries) v = uint8_t(r(3) ? 0 : r(4) ? (r(2) ? 0x80 : 0) | (1 + r(8)) : 0xFF);
  s.mem.push_back({0x001D00, entries});
  // Mode scratch $1100-$1198.
  std::vector<uint8_t> mode(0x98);
  for (auto& v : mode) v = uint8_t(rng());
  s.mem.push_back({0x001100, mode});
  put8(s, 0x1106, uint8_t(r(3)));
  put8(s, 0x1107, uint8_t(r(2) ? 0 : 4 * r(20)));
  put8(s, 0x1108, uint8_t(r(2) ? 0 : rng()));
  put8(s, 0x110B, uint8_t(r(12)));
  put16(s, 0x110C, r(2) ? 0 : uint16_t(rng()));
  put8(s, 0x1112, uint8_t(r(12)));
  put8(s, 0x1113, uint8_t(1 + r(3)));
  put8(s, 0x1114, uint8_t(r(14)));
  put8(s, 0x1117, uint8_t(b.pc == 0x17E458 ? 2 + 2 * r(6) : r(2) ? 0 : 2 + 2 * r(6)));
  put8(s, 0x1118, uint8_t(r(3) ? r(4) : r(0x60)));
  put16(s, 0x1119, uint16_t(r(2) ? 0 : 1 + r(8)));
  put8(s, 0x111A, uint8_t(r(2) ? 0 : 1));
  put8(s, 0x111B, uint8_t(rng()));
  put8(s, 0x111C, uint8_t(r(2) ? 0 : r(0x12)));
  put16(s, 0x111F, uint16_t(r(9) | (r(4) ? 0 : 0x100)));
  put8(s, 0x1121, uint8_t(r(2) ? 0 : rng()));
  put8(s, 0x1122, uint8_t(r(2) ? 0 : rng()));
  put8(s, 0x1128, uint8_t(r(4) ? 1 : 0));
  put16(s, 0x112D, uint16_t(r(2)));
  put16(s, 0x114E, uint16_t(r(16)));
  put16(s, 0x1150, uint16_t(r(8)));
  put8(s, 0x118E, uint8_t(2 * r(6)));
  for (uint32_t a : {0x0990u, 0x0992u, 0x0994u}) put8(s, a, uint8_t(r(2) ? r(4) : rng()));
  put8(s, 0x0979, uint8_t(r(2) ? 0 : 0x80));
  // Pads: the held bits include the newly pressed ones.
  const uint16_t pressed = uint16_t(r(3) ? (1u << r(16)) : r(2) ? rng() & 0xFFF0 : 0);
  put16(s, 0x0037, pressed);
  put16(s, 0x0035, uint16_t(pressed | (r(2) ? rng() & 0xFFF0 : 0)));
  put8(s, 0x093D, uint8_t(r(4) ? 0 : 0x20));
  put8(s, 0x0093, uint8_t(r(4) ? 0 : 1));
  put8(s, 0x0030, uint8_t(rng()));
  put8(s, 0x0057, uint8_t(r(8)));
  put16(s, 0x6092, uint16_t(8 * r(64)));
  put16(s, 0x7E4800, uint16_t(0x4802 + 12 * r(4)));
  // Direct page scratch: pointers into the buffers where a routine takes
  // them from its caller.
  const uint16_t at = uint16_t(kIconAddr[r(12)] + (r(2) ? 0x380 : 0));
  put16(s, 0x00, at);
  put16(s, 0x02, uint16_t(at + 0x40));
  put16(s, 0x04, uint16_t(at + 0x80));
  put16(s, 0x06, uint16_t(rng() & 0x1C00));
  put16(s, 0x0A, at);
  put16(s, 0x0C, uint16_t(at + 0x40));
  put16(s, 0x0E, uint16_t(r(2) ? 0 : 0x380));
  put16(s, 0x10, uint16_t(r(12)));
  switch (b.pc) {
    case 0x17CFA2:
      s.x = uint16_t(2 * r(12));
      break;
    case 0x17D287:
    case 0x17D29D:
      s.y = uint16_t(b.widths & 2 ? r(6) : 2 * r(3));
      break;
    case 0x17DC09:
    case 0x17DC23:
      put16(s, 0x00, uint16_t(rng() & 0x3FF));
      put16(s, 0x0E, uint16_t(at + 0x80));
      break;
    case 0x17D554:
      s.x = uint16_t(2 * r(2));
      break;
    case 0x17D59E:
      s.x = uint16_t(2 * r(9));
      put16(s, 0x10, uint16_t(r(2) ? 0x1C00 : 0x0C01));
      break;
    case 0x17E1A6:
      s.x = r(12);
      put8(s, 0x36, uint8_t(r(3) + 1));
      break;
    case 0x17E71E:
      s.y = uint16_t(1 + r(3));
      break;
    case 0x17E7FB:
      put8(s, 0x00, uint8_t(r(17)));
      break;
    default:
      break;
  }
  return s;
}

TEST_F(Bank17, EveryBodyMatchesTheInterpreterWithClocks) {
  size_t n = 0;
  const BodyInfo* bodies = bank17_bodies(&n);
  ASSERT_EQ(n, 73u);
  size_t nr = 0;
  const DispatchEntry* rows = bank17_rows(&nr);
  for (size_t i = 0; i < n; i++) {
    const BodyInfo& b = bodies[i];
    // Every body is its row's body for its widths.
    const DispatchEntry* row = std::find_if(rows, rows + nr, [&](const DispatchEntry& e) { return e.pc24 == b.pc; });
    ASSERT_NE(row, rows + nr) << b.name;
    EXPECT_EQ(row->bodies[b.widths], b.body) << b.name;
    for (unsigned seed = 0; seed < 8; seed++) {
      const StartState s = state_for(b, seed);
      EXPECT_TRUE(h().Compare(b.body, b.pc, s)) << b.name << " seed " << seed;
    }
  }
}

}  // namespace
