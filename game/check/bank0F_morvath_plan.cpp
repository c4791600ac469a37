// Bank 0F's morvath unit for the row harness (part of the bank's plan): the
// boss block, the slot's fields and the direct page's scratch drawn from a
// seed, in the unit's own image.
#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "game/bank00.h"
#include "game/bank0F.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"

namespace b00test {

namespace plan0Fmorvath {

constexpr char kTitle[] = "HALVEX BANK0F MORVATH";

// The unit's routines (the first half's, which the image also holds, are
// run from the bosses' image).
const std::set<uint32_t>& unit_routines() {
  static const std::set<uint32_t> pcs = {0x0FB581, 0x0FB5D4, 0x0FB633, 0x0FB67A, 0x0FB694, 0x0FB6C9, 0x0FB733,
                                         0x0FB758, 0x0FB76E, 0x0FB7BD, 0x0FB833, 0x0FB8DB, 0x0FB8F0, 0x0FB8F8,
                                         0x0FB905, 0x0FB91A, 0x0FB92D, 0x0FB973, 0x0FB9BC, 0x0FBA08};
  return pcs;
}

// The bank's rows and push_sound_queue's, whose code the image holds (the
// other callees outside the bank are stand-ins the interpreter runs).
const std::vector<DispatchEntry>& rows() {
  static const std::vector<DispatchEntry> r = [] {
    std::vector<DispatchEntry> v;
    size_t n = 0;
    const DispatchEntry* e = bank0F_rows(&n);
    v.insert(v.end(), e, e + n);
    e = bank00_rows(&n);
    for (size_t i = 0; i < n; i++)
      if (e[i].pc24 == 0x0085D2) v.push_back(e[i]);
    std::sort(v.begin(), v.end(), [](const DispatchEntry& a, const DispatchEntry& b) { return a.pc24 < b.pc24; });
    return v;
  }();
  return r;
}

bool load(Harness& h) {
  if (h.image().size() > 0x7FD5 && std::equal(kTitle, kTitle + sizeof kTitle - 1, h.image().begin() + 0x7FC0))
    return true;
  h.Unload();
  if (!h.Load("bank0F_morvath", rows().data(), rows().size())) return false;
  h.SetBounds(1000, 2000000);
  return true;
}

// A seeded start: the boss block, the slot's fields and the direct page's
// scratch drawn from the values the routines tell apart.
StartState state_for(const BodyInfo& b, unsigned seed) {
  std::mt19937 rng(seed * 7919u + b.pc);
  auto pick = [&](std::initializer_list<unsigned> v) { return uint8_t(*(v.begin() + rng() % v.size())); };
  auto any = [&] { return uint8_t(rng()); };
  StartState s;
  s.p = uint8_t(0x30 | (rng() & 0xC3));
  const bool long_entry = b.pc == 0x0FB8F0;
  s.kind = long_entry ? 3 : 2;
  s.caller = 0x0FF000;
  s.db = long_entry ? pick({0x00, 0x7E, 0x0F, 0x81}) : 0x0F;
  s.dp = kSpriteDp;
  const uint16_t slot = uint16_t(4 * (rng() % 24));
  const uint16_t placed = seed % 3 ? slot : uint16_t(4 * (rng() % 24));
  s.a = uint16_t(rng());
  s.x = slot;
  s.y = b.pc == 0x0FB758 ? uint16_t(rng()) : slot;
  std::vector<uint8_t> block(0x19);
  for (auto& v : block) v = any();
  block[0x105C - 0x105C] = pick({0x42, 0x42, 0x43, 0x60, 0x5F, any()});
  block[0x105D - 0x105C] = pick({0xD7, 0xD8, 0xDB, 0x04, 0x05, 0x03, 0x40, any()});
  block[0x1060 - 0x105C] = pick({0, 0, 1, 1, 8, 0x9C, 0x30, any()});
  block[0x1061 - 0x105C] = pick({0, 0, 4, 0x30, any()});
  block[0x1064 - 0x105C] = pick({0x40, 0xFD, 0xFE, 0xFF, 0x41, any()});
  block[0x1066 - 0x105C] = pick({0x30, 0x04, 0x03, 0x00, 0xF8, any()});
  block[0x106C - 0x105C] = pick({0, 8, 0xFE, 0xF6, any()});
  s.mem = {{0x00105C, block},
           {0x000030, {any()}},
           {0x000057, {pick({0, 3, 0x10})}},
           {0x000D05, {pick({0, 0, 0x40, any()})}},
           {0x000F80, {any(), 0}},
           {0x000F96, {pick({0, any()}), any(), pick({0, any()}), any()}},
           {0x0061AE, {pick({0, 0, 1}), 0}},
           {0x0060AC, {pick({0x20, 0x02, any()}), pick({0, any()})}},
           {0x00608C, {any(), any()}}};
  auto slot_byte = [&](uint32_t base, uint8_t v) { s.mem.push_back({base + slot, {v}}); };
  slot_byte(0x6F00, pick({0x10, 0x10, 0x0E, 0x0F}));
  slot_byte(0x7900, pick({0, 1, 7, any()}));
  slot_byte(kSpriteDp + 0x16, pick({0, 1, 2, 5, uint8_t(rng() % 10)}));
  slot_byte(kSpriteDp + 0x76, pick({0, 0xFF, 0xFE, 0xA0, 0x9F, any()}));
  slot_byte(kSpriteDp + 0x77, uint8_t(rng() % 12));
  slot_byte(kSpriteDp + 0xD9, any());
  put16(s, 0x7A96 + slot, uint16_t(pick({0, 0, 1, 0x20, any()}) | (seed % 4 == 1 ? 0x0100 : 0)));
  put16(s, 0x70E2 + slot, uint16_t(rng()));
  put16(s, 0x7182 + slot, uint16_t(rng()));
  put16(s, 0x7360 + placed, uint16_t(pick({0x3C, 0x13, any()}) | (any() << 8)));
  // The direct page's scratch: angle term, the quadrants' angle and radius,
  // the random byte, the slot to place.
  std::vector<uint8_t> scratch(0x14);
  for (auto& v : scratch) v = any();
  scratch[0x0E] = pick({0, 0x40, 0x7F, 0x80, any()});
  scratch[0x12] = uint8_t(placed), scratch[0x13] = 0;
  s.mem.push_back({kSpriteDp, scratch});
  return s;
}

// The comparison options of a body. The run to angle $D8 falls into
// CODE_0FB758 and also branches there, a tail jump: its own code, where the
// reference looks for that jump, ends at CODE_0FB758.
Options options(const BodyInfo& b) {
  Options opt = options_for(b);
  if (b.pc == 0x0FB733)
    for (auto& r : opt.code) r.second = std::min<uint32_t>(r.second, 0x0FB758);
  return opt;
}

bool holds(uint32_t pc) { return unit_routines().count(pc) != 0; }

void compare(Harness& h, const BodyInfo& b, Tally& t) {
  if (!load(h)) {
    t += CheckResult::Fail("the morvath unit's image does not load");
    return;
  }
  const Options opt = options(b);
  for (unsigned seed = 0; seed < 16; seed++)
    t += h.Compare(b.body, b.pc, state_for(b, seed), opt) << b.name << " seed " << seed;
}

}  // namespace plan0Fmorvath

}  // namespace b00test
