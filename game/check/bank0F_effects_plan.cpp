// Bank 0F's effects unit for the row harness (part of the bank's plan): the
// slot timers, the effect toggle, the graphics queue and the tilemap row
// ring with its colour flash, from seeded states in the effects image.
#include <random>
#include <vector>

#include "game/bank0F.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "runtime/bus/cpu_bus.h"

namespace b00test {

namespace plan0Feffects {

// Bank $0F lies in the effects image's fourth 32 KiB, in the bosses image's
// eighth.
uint8_t rom0F(const std::vector<uint8_t>& img, uint32_t pc) {
  const size_t slot = img.size() == 0x20000 ? 3 : 7;
  return img.at(slot * 0x8000 + (pc & 0x7FFF));
}

// Whether a bank-0F body is one of the effects unit's: its code lies in the
// effects image, where the bosses image holds nothing.
bool effects_body(uint32_t pc) {
  static const std::vector<uint8_t> bosses = test_image("bank0F_bosses"), effects = test_image("bank0F_effects");
  return rom0F(bosses, pc) == 0 && rom0F(effects, pc) != 0;
}

// Seeded states: the slot tables' timers and states, the toggle, the
// stand-ins' bytes, the queue's end pointer, the effect's words (ring row,
// block index, ramp, timer index, the player word $60B0) and the four
// colours drawn from the values the routines tell apart.
StartState effects_state(const BodyInfo& b, unsigned seed) {
  std::mt19937 rng(seed * 7919u + b.pc);
  auto r = [&](unsigned n) { return unsigned(rng() % n); };
  auto pick = [&](std::initializer_list<uint16_t> v) { return *(v.begin() + r(unsigned(v.size()))); };
  StartState s;
  s.p = uint8_t((b.widths & 2 ? 0x20 : 0) | (b.widths & 1 ? 0x10 : 0) | (rng() & 0xC3));
  s.kind = 2;
  s.caller = 0x0FF000;
  s.db = 0x0F;
  s.a = uint16_t(rng());
  s.x = b.widths & 1 ? uint16_t(rng() & 0xFF) : uint16_t(rng());
  s.y = b.widths & 1 ? uint16_t(rng() & 0xFF) : uint16_t(rng());
  if (b.pc < 0x0FC700) s.x = uint16_t(4 * r(24));  // a slot offset
  std::vector<uint8_t> timers(0xC4), states(0x60);
  for (auto& v : timers) v = uint8_t(pick({0, 0, 1, 0x80, 0xFF, uint16_t(rng())}));
  for (size_t i = 0; i < states.size(); i++)
    states[i] = uint8_t(i % 2 ? rng() : pick({0, 2, 4, 6, 8, uint16_t(rng())}));
  // The state dispatch's 8-bit body (never entered by the game): a state
  // whose low byte is 0 returns at once; any other pushes one byte and
  // returns through it, into its caller's return address.
  if (b.pc == 0x0FBF70)
    for (size_t i = 0; i < states.size(); i += 2) states[i] = 0;
  s.mem.push_back({0x007A96, timers});
  s.mem.push_back({0x006F00, states});
  std::vector<uint8_t> words(0x250);
  for (auto& v : words) v = uint8_t(rng());
  s.mem.push_back({0x0011B6, words});
  put16(s, 0x1402, uint16_t(pick({0, 1, 2, uint16_t(rng())})));
  put16(s, 0x11BC, uint16_t(r(6) ? 0x7C00 + 0x20 * r(32) : rng()));
  put16(s, 0x1400, uint16_t(r(6) ? 2 * r(4) : r(8)));
  put16(s, 0x13FE, uint16_t(r(24) | (rng() & 0xFF00)));
  put8(s, 0x1404, uint8_t(pick({0, 1, 0x7F, 0x80, 0xFF, uint16_t(rng())})));
  put16(s, 0x60B0, pick({0, 0, 1, 0x8000, uint16_t(rng())}));
  put16(s, 0x0047, pick({0xFFFF, 0, 0x000E, 0x00FE, 0xFFFD, uint16_t(rng())}));
  const uint16_t colour = pick({0, 0x0421, 0x7BDE, 0x7FFF, 0xFFFF, uint16_t(rng() & 0x7FFF)});
  for (uint32_t a : {0x7020F2u, 0x7020F6u, 0x7020FCu, 0x7020FEu}) put16(s, a, r(4) ? colour : uint16_t(rng()));
  put16(s, kQueueEnd, uint16_t(0x4802 + 12 * r(6)));
  for (uint32_t a :
       {0x0F90u, 0x0F92u, 0x0F94u, 0x0F96u, 0x0F98u, 0x0039u, 0x003Bu, 0x003Fu, 0x095Fu, 0x6094u, 0x0D15u, 0x0000u})
    put16(s, a, uint16_t(rng()));
  return s;
}

// The row harness's comparisons of the effects unit's bodies (called from
// the bank's plan with the effects image loaded).
void effects_compare(Harness& h, const BodyInfo& b, Tally& t) {
  const Options opt = options_for(b);
  for (unsigned seed = 0; seed < 12; seed++) {
    const StartState s = effects_state(b, seed);
    t += h.Compare(b.body, b.pc, s, opt) << b.name << " seed " << seed;
  }
}

}  // namespace plan0Feffects

}  // namespace b00test
