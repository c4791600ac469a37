// Bank 12's plan for the row harness: the level map's screen-slot table,
// slot flags, drawing position and tile pointers drawn from a seed, every
// body from eight such states.
#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "game/bank12.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"

namespace b00test {

namespace plan12 {

// The screen-slot table with some screens given slots, the slot flags, the
// counter and a base position with its row offset.
StartState state_for(const BodyInfo& b, unsigned seed) {
  std::mt19937 rng(seed * 7919u + b.pc);
  StartState s;
  s.p = uint8_t((b.widths & 2 ? 0x20 : 0) | (b.widths & 1 ? 0x10 : 0) | (rng() & 0xC3));
  // The routines returning with RTS; the rest are called with JSL.
  static const uint32_t near[] = {0x128824, 0x1286FD, 0x12BB82, 0x12BBC0, 0x12BDB2, 0x12BDB7};
  s.kind = std::find(std::begin(near), std::end(near), b.pc) != std::end(near) ? 2 : 3;
  s.caller = 0x12F000;
  s.a = uint16_t(rng());
  s.x = uint16_t(rng() % 0x80);
  s.y = uint16_t(rng());
  s.db = 0x12;
  std::vector<uint8_t> slots(0x80), flags(0x40);
  for (auto& v : slots) v = uint8_t(rng() % 3 ? 0x80 : 0x80 | (1 + rng() % 63));
  for (auto& v : flags) v = uint8_t(rng() % 2 ? 0 : 1);
  s.mem.push_back({0x006CA9, {uint8_t(rng())}});
  s.mem.push_back({0x006CAA, slots});
  s.mem.push_back({0x000D4E, flags});
  s.mem.push_back({0x000D4D, {uint8_t(1 + rng() % 62)}});
  put16(s, 0x00, uint16_t(2 * (rng() % 0x100)));
  put16(s, 0x0E, uint16_t(rng() & 0x7FFF));
  put16(s, 0x2C, uint16_t(rng() % 3 ? rng() % 0x100 : 0));
  // Object numbers within the per-object pointer table for $12:ABE1 (its
  // entries lead to ROM words; beyond it a pointer can reach unmapped
  // addresses, whose open-bus value the bodies do not model).
  put16(s, 0x15, uint16_t(rng() % (b.pc == 0x12ABE1 ? 20 : 0x200)));
  put16(s, 0x1D, uint16_t(2 * (rng() % 0x4000)));
  // The drawing position, the tile there (at times one the replacement
  // table looks for), the tile words kept in work RAM, the row limit, the
  // pointer selector and three tile-routine pointers (address - 1).
  s.mem.push_back({0x00001B, {uint8_t(rng()), uint8_t(rng() % 0x80)}});
  put16(s, 0x12, rng() % 2 ? uint16_t(0x0A01 + 0x0101 * (rng() % 10)) : uint16_t(rng()));
  for (uint32_t a : {0x1CD0u, 0x1D0Eu, 0x1C66u, 0x1C60u, 0x1D1Au}) put16(s, a, uint16_t(rng()));
  put16(s, 0x19, uint16_t(rng() % 3));
  put16(s, 0x28, uint16_t(rng() % 2));
  static const uint16_t tile_routines[] = {0xAB54, 0xB178, 0xBC00, 0xBB62, 0xBD8D, 0xBDBF, 0xABE0, 0xB149};
  for (uint32_t a : {0x1Fu, 0x22u, 0x25u}) {
    put16(s, a, tile_routines[rng() % 8]);
    s.mem.push_back({a + 2, {0x12}});
  }
  std::vector<uint8_t> map(0x400);
  for (auto& v : map) v = uint8_t(rng());
  s.mem.push_back({0x7F8000u + (rng() % 0x3E) * 0x200, map});
  return s;
}

// Every body against the interpreter with clocks, in the row harness
// (Rows.*). The random byte samples the beam: the body at its block's start
// plus the block's cost, the interpreter at the instruction.
BankPlan bank_plan() {
  return {"bank12_terrain",
          [] {
            size_t n = 0;
            const DispatchEntry* rows = bank12_rows(&n);
            return std::vector<DispatchEntry>(rows, rows + n);
          },
          [](Harness& h, const BodyInfo& b, Tally& t) {
            Options opt = options_for(b);
            if (b.pc == 0x128875) opt.ignore_a_mask = 0x00FF;
            for (unsigned seed = 0; seed < 8; seed++)
              t += h.Compare(b.body, b.pc, state_for(b, seed), opt) << b.name << " seed " << seed;
          }};
}

}  // namespace plan12

}  // namespace b00test
