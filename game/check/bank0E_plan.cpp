// Bank 0E's plan for the row harness: a sprite of a random slot with its
// fields near the values the routines test, the hopping list in all its
// phases, the player's box, the stand-ins' flags and a scripted beam.
#include <cstdio>
#include <random>
#include <vector>

#include "game/bank0E.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "game/check/superfx_fixture.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bodies/kit.h"

namespace b00test {

namespace plan0E {

// A caller of ours at $0E:FF00: JSR $CCF9, clear $0F6A when it returns, RTL.
int outer_0ECCF9(CpuState* cpu) {
  KIT_ENTER("outer_0ECCF9", 0x0E);
  kit::charge(cpu, F, KIT_COST(0, 1, {0x20, 0xF9, 0xCC}));
  static const kit::Bodies kB = {{nullptr, CODE_0ECCF9_M0X1, nullptr, nullptr}};
  KIT_CALL(kit::jsr(cpu, F, 0x0EFF00, 0x0ECCF9, kB));
  kit::block(cpu, F, KIT_COST(0, 1, {0x9C, 0x6A, 0x0F}, {0x6B}));
  kit::wr16(cpu, kit::abs(cpu, 0x0F6A), 0);
  return kit::rtl(cpu, F, 0x0EFF06);
}

// The last value of the frog pirate's state byte whose doubled index lies
// in its table of 21 handlers.
constexpr unsigned kLastFrogState = 0x94;

bool returns_long(uint32_t pc) { return pc == 0x0EBE8D || pc == 0x0EE023 || pc == 0x0EFF63 || pc == 0x0ECCF9; }

// A sprite of a random slot (D = $7960, DB = $0E) with its fields near the
// values the routines test, the hopping list in all phases, the player's
// box, the stand-ins' flags and a scripted beam. The seeds draw random bytes
// for the list's first 0x2A bytes (list_drawn = 0x30 draws it whole).
StartState state_for(uint32_t pc, uint8_t widths, unsigned seed, size_t list_drawn) {
  std::mt19937 rng(seed * 7919u + pc);
  auto r = [&](unsigned n) { return uint16_t(rng() % n); };
  auto pick = [&](std::initializer_list<uint16_t> v) { return *(v.begin() + rng() % v.size()); };
  StartState s;
  s.p = uint8_t((widths & 2 ? 0x20 : 0) | 0x10 | (rng() & 0xC3));
  s.kind = returns_long(pc) ? 3 : 2;
  s.caller = 0x0EF800;
  s.dp = 0x7960;
  s.db = 0x0E;
  const uint16_t x = uint16_t(4 * r(24));
  s.x = pc == 0x0E8CDB || pc == 0x0E8CEA || pc == 0x0E8D9B ? uint16_t(2 * r(4)) : x;
  s.y = pc >= 0x0E8CF6 && pc < 0x0E8D9B ? uint16_t(2 * r(4)) : uint16_t(rng());
  s.a = uint16_t(rng());
  s.mem.push_back({0x007960, drawn_bytes(rng, 0x12)});
  s.mem.push_back({0x007972, {uint8_t(x), 0}});
  // The list is six arrays of four words, $0DC6-$0DF5; the last array's
  // bytes (hops left, countdown) are all set below.
  std::vector<uint8_t> list = drawn_bytes(rng, list_drawn);
  list.resize(0x30);
  for (int e = 0; e < 8; e += 2) {
    list[0x18 + e] = uint8_t(pick({0, 1, 2, 2, 0x81}));        // phase (the table's three)
    list[0x19 + e] = uint8_t(pick({0, 1, 4, 0xFF}));           // turn steps
    list[0x21 + e] = uint8_t(r(2));                            // direction
    list[0x29 + e] = uint8_t(pick({0, 0, 1, 5}));              // countdown
    list[0x09 + e] = uint8_t(pick({0xFF, 0x00, 0x80, 0x01}));  // height high byte
    list[0x01 + e] = uint8_t(pick({0xFF, 0x00, 0x01, 0x02}));  // x offset high byte
    list[0x28 + e] = uint8_t(pick({0, 1, 2}));                 // hops left
  }
  s.mem.push_back({0x000DC6, list});
  put16(s, 0x0079D8u + x, pick({0, 1, 0x0100, uint16_t(rng())}));
  // The frog pirate's state byte selects a handler (0-20, and $8D-$94
  // through the 8-bit doubled index) or the handler-less third path
  // (21-$8C); its plan draws every one of those values. ($95-$FF would take
  // the first path with an index past the table: the game never sets them,
  // and the word after the table is whatever the ROM holds there.)
  const uint8_t state = uint8_t(pick({0, 5, 6, 7, 9, 12, 13, 16, 20, 21, 0x80, 0x8D, 0x94}));
  s.mem.push_back({0x0079D6u + x, {state}});
  put16(s, 0x007900u + x, pick({0, uint16_t(rng()), 0xF003}));
  s.mem.push_back({0x0079D9u + x, {uint8_t(r(9))}});
  for (uint32_t a : {0x61B0u, 0x0B55u, 0x0398u}) put16(s, a, r(4) ? 0 : pick({1, 0x0100}));
  put16(s, 0x0060BE, pick({0x0166, 0x0165}));
  put16(s, 0x007A96u + x, pick({0, 1}));
  put16(s, 0x007860u + x, uint16_t(rng()));
  put16(s, 0x007220u + x, pick({0xFFF0, 0xFFEF, 0x0010, 0x000F, uint16_t(rng())}));
  for (uint32_t a : {0x6120u, 0x6122u}) put16(s, a, r(0x20));
  for (uint32_t a : {0x7BB6u, 0x7BB8u}) put16(s, a + x, pick({8, r(0x20), 0x8008}));
  for (uint32_t a : {0x7C16u, 0x7C18u}) put16(s, a + x, pick({0, 0x0010, 0xFFF0, 0xFFEF, 0xFFFC, uint16_t(rng())}));
  put16(s, 0x007A98u + x, pick({0, 3, 0x0100}));
  s.mem.push_back({0x007D36u + x, {uint8_t(pick({0, 0x7F, 0x80, 0xFF}))}});
  put16(s, 0x007360u + x, pick({0x0155, 0x0156, 0x0157}));
  for (uint32_t a : {0x72C0u, 0x7A38u, 0x7222u, 0x7182u, 0x70E2u, 0x7A36u, 0x7CD6u, 0x7CD8u, 0x6FA0u})
    put16(s, a + x, uint16_t(rng()));
  put16(s, 0x007978u + x, pick({0xFFFF, 0x0100, 0x0001}));
  s.mem.push_back({0x0079D8u + x, {uint8_t(pick({2, 3, 5, 0xFF}))}});
  put16(s, 0x007400u + x, pick({0, 2}));
  s.mem.push_back({0x007402u + x, {uint8_t(rng())}});
  s.mem.push_back({0x007902u + x, {uint8_t(pick({0, 1}))}});
  put16(s, 0x000F5A, r(16));
  put16(s, 0x000F5C, uint16_t(4 * (6 + r(18))));
  put16(s, 0x000F6A, 0x5A5A);
  s.mem.push_back({0x000EFF, {0}});
  for (uint32_t a : {0x611Cu, 0x7CD6u, 0x60AAu}) put16(s, a, uint16_t(rng()));
  s.mem.push_back({0x0061B3, {uint8_t(pick({0, 0x80}))}});
  s.mem.push_back({0x006CAA, drawn_bytes(rng, 0x100)});
  for (int k = 0; k < 4; k++) s.beam.push_back({uint16_t(rng() % 1364), uint16_t(rng() % 262)});
  plant_superfx_routines(s);
  return s;
}

CheckResult compare(Harness& h, const BodyInfo& b, const StartState& s) {
  const Options opt = superfx_options(options_for(b));
  if (b.pc == 0x0ECCF9) return h.Compare(outer_0ECCF9, 0x0EFF00, s, outer_options(opt));
  return h.Compare(b.body, b.pc, s, opt);
}

std::vector<DispatchEntry> rows() {
  size_t n = 0;
  const DispatchEntry* r = bank0E_rows(&n);
  return std::vector<DispatchEntry>(r, r + n);
}

BankPlan bank_plan() {
  return {"bank0E_sprites", rows, [](Harness& h, const BodyInfo& b, Tally& t) {
            for (unsigned seed = 0; seed < 12; seed++)
              t += compare(h, b, state_for(b.pc, b.widths, seed)) << b.name << " seed " << seed;
            // The frog pirate from each value of its state byte that selects
            // a handler or the third path ($00-$94).
            if (b.pc == 0x0EE023) {
              for (unsigned state = 0; state <= kLastFrogState; state++) {
                StartState s = state_for(b.pc, b.widths, 12 + state);
                s.mem.push_back({0x0079D6u + s.x, {uint8_t(state)}});
                char what[16];
                std::snprintf(what, sizeof what, " state $%02X", state);
                t += compare(h, b, s) << b.name << what;
              }
            }
          }};
}

}  // namespace plan0E

}  // namespace b00test
