// Bank 04's plan for the row harness: a sprite slot with every word the
// routines read, the timer blocks, the walk's decision words and the carry
// drawn from a seed; every body from eight such states.
#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "game/bank04.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"

namespace b00test {

namespace plan04 {

// A sprite slot with every word the routines read filled from the seed.
StartState slot_state(const BodyInfo& b, unsigned seed) {
  std::mt19937 rng(seed * 7919u + b.pc);
  StartState s;
  s.p = uint8_t((b.widths & 2 ? 0x20 : 0) | (b.widths & 1 ? 0x10 : 0) | (rng() & 0xC3));
  // Entered by JSL: the routines that return with RTL.
  static const uint32_t jsl[] = {0x048066, 0x048BDB, 0x04906C, 0x04EF27, 0x04FB41, 0x04AC9C, 0x04F6CA,
                                 0x04F6CE, 0x04F6E2, 0x04F88E, 0x04F74A, 0x04F74D, 0x04A50E};
  s.kind = std::find(std::begin(jsl), std::end(jsl), b.pc) != std::end(jsl) ? 3 : 2;
  s.a = uint16_t(rng());
  s.y = uint16_t(rng()) & 0xFF;
  s.x = uint16_t(4 * (rng() % 24));
  for (uint16_t base : {0x6FA0, 0x6FA2, 0x7040, 0x7042, 0x74A2, 0x7542, 0x7360, 0x75E0})
    put16(s, uint16_t(base + s.x), uint16_t(rng()));
  // The five exempt IDs turn up as often as the others.
  static const uint16_t ids[] = {0x001E, 0x0133, 0x012A, 0x009B, 0x0074, 0x0073, 0xFFFF};
  put16(s, uint16_t(0x7360 + s.x), ids[rng() % 7]);
  s.mem.push_back({uint32_t(0x7D36 + s.x), {uint8_t(rng() & 1 ? 0x80 : 0x7F)}});
  s.mem.push_back({0x1066, {uint8_t(rng() & 1)}});
  // Both timer blocks and the player words, idle (0) or running.
  auto fill = [&](uint16_t from, uint16_t to) {
    for (uint16_t a = from; a <= to; a += 2) put16(s, a, rng() & 1 ? 0 : uint16_t(rng()));
  };
  fill(0x0CC6, 0x0CEE);
  fill(0x6070, 0x6112);
  fill(0x617E, 0x61F6);
  // The walk's decision words near the values it compares with.
  static const uint16_t screen_x[] = {0x009F, 0x00A0, 0x00BF, 0x00C0, 0x011F, 0x0120, 0xFFF0};
  static const uint16_t phase[] = {0, 1, 2, 0xFFFE, 0xFFFF};
  put16(s, 0x60B0, screen_x[rng() % 7]);
  put16(s, 0x617E, phase[rng() % 5]);
  put16(s, 0x608C, rng() & 1 ? 0x01CF : 0x01D0);
  put16(s, 0x61F6, uint16_t(rng() % 3));
  put16(s, 0x0D27, uint16_t(6 + rng() % 4));
  // Transition request, level settings and palette choice.
  put16(s, 0x7FEA, rng() & 1 ? 0 : uint16_t(rng()));
  put16(s, 0x7FEC, uint16_t(rng()));
  s.mem.push_back({0x0136, {uint8_t(rng() & 1 ? 4 : 3)}});
  s.mem.push_back({0x0150, {uint8_t(rng() & 1 ? 3 : 0)}});
  s.mem.push_back({0x021A, {uint8_t(0x12 + 0x22 * (rng() % 3))}});
  put16(s, 0x6116, uint16_t(2 * (rng() % 15)));
  // Lives, the death tally near its cap and the level without a life lost.
  put16(s, 0x021A, rng() & 1 ? 0x000B : uint16_t(rng() & 0x3F));
  put16(s, 0x0379, uint16_t(rng() % 3));
  put16(s, 0x037D, uint16_t(0x03E5 + rng() % 4));
  // The spike sequence's step index and step timer.
  put16(s, 0x60F8, uint16_t(rng() % 0x40));
  put16(s, 0x61D2, uint16_t(rng() % 2));
  if (b.pc == 0x04F800) s.db = 0x04;
  // A signed byte at direct page $19,X, $77,X zero or not, and an egg list.
  s.mem.push_back({uint32_t(0x19 + s.x), {uint8_t(rng())}});
  s.mem.push_back({uint32_t(0x77 + s.x), {uint8_t(rng() & 1 ? 0 : 1)}});
  static const uint16_t ids2[] = {0x0064, 0x015E, 0x0065};
  if (b.pc == 0x04C7F4) put16(s, uint16_t(0x7360 + s.x), ids2[rng() % 3]);
  const uint8_t eggs = uint8_t(rng() % 7);
  s.mem.push_back({0x7DF6, {uint8_t(2 * eggs), 0}});
  for (uint8_t k = 1; k <= eggs; k++) s.mem.push_back({uint32_t(0x7DF6 + 2 * k), {uint8_t(4 * (1 + rng() % 23)), 0}});
  s.mem.push_back({0x611A, {uint8_t(rng())}});
  // The burst point, its property bits and the next ambient slot.
  for (uint16_t a : {0x0000, 0x0002, 0x0004}) put16(s, a, uint16_t(rng()));
  put16(s, 0x0F50, uint16_t(rng() & 0x3C));
  // The carry: nothing, a slot offset + 1 (0 among them), hand-back words,
  // and the sprite's property bits 13-14 and y speed step.
  static const uint16_t carried[] = {0x0000, 0x0100, 0x0001, 0x0009, 0x0019};
  put16(s, 0x6162, carried[rng() % 5]);
  for (uint16_t a : {0x6152, 0x6154, 0x6168, 0x616A, 0x0B57}) put16(s, a, rng() & 1 ? 0 : uint16_t(rng()));
  for (uint16_t a : {0x6150, 0x615E, 0x6160, 0x616C, 0x60D4, 0x60DE}) put16(s, a, uint16_t(rng() | 1));
  const uint16_t slot = uint16_t(((s.mem.end() - 6)->second[0] - 1) & 0xFF);
  static const uint16_t props[] = {0x6000, 0x2000, 0x4000, 0xE123};
  put16(s, uint16_t(0x6FA2 + slot), props[rng() % 4]);
  put16(s, uint16_t(0x7542 + slot), rng() & 1 ? 0 : 0x0040);
  return s;
}

// Every body against the interpreter with clocks, in the row harness
// (Rows.*). The walk's forwarding jumps into the control step, which has no
// body, run on in the interpreter tier: its clocks count as a plain run's.
// The request call's 8 inline bytes belong to a bank-00 row, which this
// table lacks: the reference interprets the call plainly.
BankPlan bank_plan() {
  return {"bank04_core",
          [] {
            size_t n = 0;
            const DispatchEntry* rows = bank04_rows(&n);
            return std::vector<DispatchEntry>(rows, rows + n);
          },
          [](Harness& h, const BodyInfo& b, Tally& t) {
            Options opt = options_for(b);
            if (b.pc == 0x04F04F) opt.handovers = {0x04F05A};
            if (b.pc == 0x04A50E) opt.tier = false;
            for (unsigned seed = 0; seed < (b.pc == 0x04E10B ? 96u : 8u); seed++)
              t += h.Compare(b.body, b.pc, slot_state(b, seed), opt) << b.name << " seed " << seed;
          }};
}

}  // namespace plan04

}  // namespace b00test
