// Bank 0F's plan for the row harness: each body in the image of its unit
// (the bosses', the effects' in bank0F_effects_plan.cpp, the morvath unit's
// in bank0F_morvath_plan.cpp), the bosses' bodies from states with the
// sprite's fields and the boss blocks drawn from a seed.
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "game/bank00.h"
#include "game/bank03.h"
#include "game/bank0F.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "runtime/bus/cpu_bus.h"

namespace b00test {

namespace plan0F {

// The bank's rows, with the rows of the routines of banks 00 and 03 whose
// real code the image holds (their bodies are called directly).
std::vector<DispatchEntry> table() {
  std::vector<DispatchEntry> rows;
  size_t n = 0;
  const DispatchEntry* r = bank0F_rows(&n);
  rows.insert(rows.end(), r, r + n);
  const std::set<uint32_t> linked = {0x0085D2, 0x03A31E, 0x03A32E};
  for (auto rows_of : {bank00_rows, bank03_rows}) {
    r = rows_of(&n);
    for (size_t i = 0; i < n; i++)
      if (linked.count(r[i].pc24)) rows.push_back(r[i]);
  }
  std::sort(rows.begin(), rows.end(), [](const DispatchEntry& a, const DispatchEntry& b) { return a.pc24 < b.pc24; });
  return rows;
}

// Routines called with JSL (the rest with JSR).
bool long_call(uint32_t pc) { return pc == 0x0F88A4 || pc == 0x0F9388 || pc == 0x0F9BAB; }

std::vector<uint8_t> field(std::mt19937& rng, const std::function<uint16_t()>& pick) {
  std::vector<uint8_t> v(0x60);
  for (size_t i = 0; i < v.size(); i += 4) {
    const uint16_t w = pick();
    v[i] = uint8_t(w), v[i + 1] = uint8_t(w >> 8);
    const uint16_t w2 = uint16_t(rng());
    v[i + 2] = uint8_t(w2), v[i + 3] = uint8_t(w2 >> 8);
  }
  return v;
}

// Every slot's fields drawn from the values the routines tell apart, the
// boss block, the level and the frame counter; X (and Y for the state
// routines) a slot index; D = $7960, or 0 now and then for the helpers.
StartState state_for(const BodyInfo& b, unsigned seed) {
  std::mt19937 rng(seed * 7919u + b.pc);
  auto pick = [&](std::initializer_list<uint16_t> v) { return *(v.begin() + rng() % v.size()); };
  StartState s;
  s.p = uint8_t((b.widths & 2 ? 0x20 : 0) | (b.widths & 1 ? 0x10 : 0) | (rng() & 0xC3));
  s.kind = long_call(b.pc) ? 3 : 2;
  s.caller = 0x0FF000;
  s.db = 0x0F;
  const bool state_routine = std::strncmp(b.label, "bank_0F_", 8) == 0;
  s.dp = !state_routine && seed % 4 == 3 ? 0 : kSpriteDp;
  const uint16_t slot = uint16_t(4 * (rng() % 24));
  s.a = uint16_t(rng());
  s.x = slot;
  s.y = state_routine ? slot : uint16_t(rng());
  auto any = [&] { return uint16_t(rng()); };
  s.mem = {
      {0x006F00, field(rng,
                       [&] {
                         return pick({0x0010, 0x0010, 0x000E, 0, 0x0110});
                       })},
      {0x006F02, field(rng, any)},
      {0x006FA2, field(rng, any)},
      {0x007040, field(rng, any)},
      {0x0070E2, field(rng, any)},
      {0x007182, field(rng, any)},
      {0x007220, field(rng,
                       [&] {
                         return pick({0, 0x0100, 0xFF00, 0x0007, 0xFFF9, 0x0010, 0x8000, any()});
                       })},
      {0x007222, field(rng, any)},
      {0x007362,
       field(rng, [&] { return rng() % 5 ? uint16_t(8 * (rng() % 0x180)) : uint16_t(0x8000 | (rng() & 0x0FF8)); })},
      {0x007400, field(rng,
                       [&] {
                         return pick({0, 2});
                       })},
      {0x007402, field(rng,
                       [&] {
                         return pick({0, 1, 4, 9, 0x41, uint16_t(rng() % 10)});
                       })},
      {0x0074A2, field(rng,
                       [&] {
                         return pick({0, 0x0080, 0x00FF, uint16_t(rng() & 0xFF7F)});
                       })},
      {0x007542, field(rng,
                       [&] {
                         return pick({0, 0x0040, 0x0100, any()});
                       })},
      {0x007722, field(rng,
                       [&] {
                         return pick({0xFFFF, 0x007F, 0x0002});
                       })},
      {0x007860, field(rng, any)},
      {0x007900, field(rng,
                       [&] {
                         return pick({0, 7, any()});
                       })},
      {0x007902, field(rng, any)},
      {0x007A36, field(rng,
                       [&] {
                         return pick({0, 0, any()});
                       })},
      {0x007A96, field(rng,
                       [&] {
                         return pick({0, 0, 0x0100, 1, any()});
                       })},
      {0x007D36, field(rng,
                       [&] {
                         return pick({0, uint16_t(1 + 4 * (rng() % 24)), 0x80, 0x81, any()});
                       })},
      {0x007D38, field(rng,
                       [&] {
                         return pick({0, 1, any()});
                       })},
      {0x000D0F, {uint8_t(pick({0, 0, 1}))}},
      {0x00021A, {uint8_t(pick({0x3F, 0x3F, 0x01}))}},
      {0x000030, {uint8_t(rng())}},
      {0x001015, {uint8_t(rng()), uint8_t(rng())}},
      {0x000F80, {uint8_t(rng()), 0}},
      {0x000057, {uint8_t(rng() % 0x20)}},
      {0x007970, {uint8_t(rng()), uint8_t(rng())}},
      {0x000010, {uint8_t(rng()), uint8_t(rng())}},
      {0x00608C, {uint8_t(rng()), uint8_t(rng())}},
  };
  // The direct-page slot fields: dp $16,X, dp $76,X and dp $78,X.
  std::vector<uint8_t> dp16(0x60), dp76(0x60), dp78(0x60);
  for (size_t i = 0; i < 0x60; i += 4) {
    dp16[i] = uint8_t(pick({0, 1, 0x1C, 0x2C, 0x30, 0x38, uint16_t(rng() % 0x40)}));
    dp76[i] = uint8_t(pick({0, 1, 2, 2, 0xFF})), dp76[i + 1] = uint8_t(pick({0, 0, 1}));
    dp78[i] = uint8_t(pick({0, 0x80, 0x7F, uint16_t(rng() % 0x100)}));
  }
  for (uint16_t d : {uint16_t(0), kSpriteDp}) {
    s.mem.push_back({uint32_t(d + 0x16), dp16});
    s.mem.push_back({uint32_t(d + 0x76), dp76});
    s.mem.push_back({uint32_t(d + 0x78), dp78});
  }
  // dp $12, the slot being run.
  s.mem.push_back({0x007972, {uint8_t(slot), 0}});
  s.mem.push_back({0x000012, {uint8_t(slot), 0}});
  // The rest of the direct page's scratch (angles, radius, group selector).
  std::vector<uint8_t> scratch(0x10);
  for (auto& v : scratch) v = uint8_t(rng());
  scratch[0x0A] = uint8_t(pick({0, 0x10, 0x03, 0x13, uint16_t(rng())}));
  s.mem.push_back({0x000000, scratch});
  s.mem.push_back({kSpriteDp, scratch});
  // dp $D9,X of the boss slot: settled, odd, or stepping towards $80.
  s.mem.push_back({uint32_t(kSpriteDp + 0xD9 + slot), {uint8_t(pick({0x80, 0x81, 0x78, 0x7C, uint16_t(rng())}))}});
  s.mem.push_back({uint32_t(0xD9 + slot), {uint8_t(pick({0x80, 0x81, 0x78, 0x7C, uint16_t(rng())}))}});
  s.mem.push_back({0x0060AC, {uint8_t(pick({0x20, uint16_t(rng())}))}});
  s.mem.push_back({0x00093C, {uint8_t(rng())}});
  // The head-bop test called on its own: a head-bop would return past the
  // harness's caller; the state routines run it with one.
  if (b.pc == 0x0FB251) s.mem.push_back({0x006F00u + slot, {uint8_t(pick({0x10, 0x0F, 0x0D}))}});
  std::vector<uint8_t> block(0x19);
  for (auto& v : block) v = uint8_t(rng());
  block[0x105F - 0x105C] = uint8_t(rng() % 4 ? rng() % 0x12 : pick({0x7F, 0xFF}));
  block[0x1069 - 0x105C] = uint8_t(pick({0, 0, 0x20})), block[0x106A - 0x105C] = uint8_t(pick({0, 0, 1}));
  block[0x105C - 0x105C] = uint8_t(pick({0x42, 0x43, 0x50, 0x40, uint16_t(rng())}));
  block[0x1060 - 0x105C] = uint8_t(pick({0, 0, 0x28, 0x30, 0x40, 0x08, uint16_t(rng())}));
  block[0x1064 - 0x105C] = uint8_t(pick({0xFF, 0x50, 0xF8, 0xF7, 0x10, uint16_t(rng())}));
  block[0x1073 - 0x105C] = uint8_t(pick({0, 0, 0x10, uint16_t(rng())}));
  block[0x1074 - 0x105C] = uint8_t(pick({0, 1, uint16_t(rng())}));
  block[0x106C - 0x105C] = uint8_t(pick({0, 0xFE, 0x05, 0xFC, 0x08, uint16_t(rng())}));
  s.mem.push_back({0x00105C, block});
  return s;
}

// The harness loaded with the named unit's image (its title tells which one
// is loaded: the morvath unit's comparisons load their own).
bool unit_image(Harness& h, const char* unit, const char* title) {
  const size_t n = std::strlen(title);
  if (h.image().size() > 0x7FD5 && std::equal(title, title + n, h.image().begin() + 0x7FC0)) return true;
  static const std::vector<DispatchEntry> rows = table();
  h.Unload();
  if (!h.Load(unit, rows.data(), rows.size())) return false;
  h.SetBounds(1000, 2000000);
  return true;
}

// The comparison options of a bosses body. $0F:85CB, the SEP before the RTS
// that closes CODE_0F858F, is an entry of its own: the routine's branch
// there is a tail jump into that entry (its fall-through and its branch to
// the RTS stay inline), so the reference sees that branch leave the body's
// code.
Options bosses_options(const BodyInfo& b) {
  Options opt = options_for(b);
  constexpr uint32_t kFrom = 0x0F85CB, kTo = 0x0F85CD;
  std::vector<std::pair<uint32_t, uint32_t>> code;
  for (const auto& [begin, end] : opt.code) {
    if (end <= kFrom || begin >= kTo) {
      code.push_back({begin, end});
      continue;
    }
    if (begin < kFrom) code.push_back({begin, kFrom});
    if (end > kTo) code.push_back({kTo, end});
  }
  opt.code = code;
  return opt;
}

// Every body against the interpreter with clocks, in the row harness (Rows.*),
// each in the image of its unit.
BankPlan bank_plan() {
  return {"bank0F_bosses", table, [](Harness& h, const BodyInfo& b, Tally& t) {
            if (plan0Fmorvath::holds(b.pc)) return plan0Fmorvath::compare(h, b, t);
            const bool effects = plan0Feffects::effects_body(b.pc);
            if (!(effects ? unit_image(h, "bank0F_effects", "HALVEX BANK0F EFFECTS")
                          : unit_image(h, "bank0F_bosses", "HALVEX BANK0F BOSSES"))) {
              t += CheckResult::Fail("the unit's image does not load");
              return;
            }
            if (effects) return plan0Feffects::effects_compare(h, b, t);
            const Options opt = bosses_options(b);
            for (unsigned seed = 0; seed < 12; seed++)
              t += h.Compare(b.body, b.pc, state_for(b, seed), opt) << b.name << " seed " << seed;
          }};
}

}  // namespace plan0F

}  // namespace b00test
