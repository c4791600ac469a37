// Bank 0C's plan for the row harness: a sprite of a random slot with its
// fields near the values the routines test, the stand-ins' flags, the camera
// and coordinate lists, palette buffers and Super FX RAM; the routines that
// return past their caller run under callers of ours, the shared exit from
// its callers to the wait after them.
#include <random>
#include <vector>

#include "game/bank0C.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "game/check/superfx_fixture.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bodies/kit.h"

namespace b00test {

namespace plan0C {

// Callers of ours ($0C:F100 on): call the routine (JSR or JSL), clear
// $0F6A when it returns, RTL.
#define OUTER(fn, m, site, op, len, call, body_slot, body, tgt, ret_site)                                            \
  int fn(CpuState* cpu) {                                                                                            \
    KIT_ENTER(#fn, 0x0C);                                                                                            \
    kit::charge(cpu, F,                                                                                              \
                len == 3 ? KIT_COST(m, 1, {op, uint8_t(tgt), uint8_t((tgt) >> 8)})                                   \
                         : KIT_COST(m, 1, {op, uint8_t(tgt), uint8_t((tgt) >> 8), 0x0C}));                           \
    static const kit::Bodies kB = [] {                                                                               \
      kit::Bodies b = {{nullptr, nullptr, nullptr, nullptr}};                                                        \
      b.b[body_slot] = body;                                                                                         \
      return b;                                                                                                      \
    }();                                                                                                             \
    KIT_CALL(kit::call(cpu, F, site, 0x0C0000 | (tgt), kB));                                                         \
    /* (at the width the routine left: one that was stopped may leave another) */                                  \
    const bool m8 = cpu->mf & 1;                                                                                     \
    kit::block(cpu, F, m8 ? KIT_COST(1, 1, {0x9C, 0x6A, 0x0F}, {0x6B}) : KIT_COST(0, 1, {0x9C, 0x6A, 0x0F}, {0x6B}));\
    if (m8)                                                                                                          \
      kit::wr8(cpu, kit::abs(cpu, 0x0F6A), 0);                                                                       \
    else                                                                                                             \
      kit::wr16(cpu, kit::abs(cpu, 0x0F6A), 0);                                                                      \
    return kit::rtl(cpu, F, ret_site);                                                                               \
  }
OUTER(outer_9613, 0, 0x0CF100, 0x20, 3, jsr, 1, CODE_0C9613_M0X1, 0x9613, 0x0CF106)
OUTER(outer_9926, 0, 0x0CF107, 0x22, 4, jsl, 1, CODE_0C9926_M0X1, 0x9926, 0x0CF10E)
OUTER(outer_9B02, 0, 0x0CF10F, 0x22, 4, jsl, 1, CODE_0C9B02_M0X1, 0x9B02, 0x0CF116)
OUTER(outer_C8D4, 0, 0x0CF117, 0x20, 3, jsr, 1, CODE_0CC8D4_M0X1, 0xC8D4, 0x0CF11D)
OUTER(outer_9F76, 0, 0x0CF11E, 0x20, 3, jsr, 1, CODE_0C9F76_M0X1, 0x9F76, 0x0CF124)

const Outer kOuters[] = {{0x0C9613, outer_9613, 0x0CF100},
                         {0x0C9926, outer_9926, 0x0CF107},
                         {0x0C9B02, outer_9B02, 0x0CF10F},
                         {0x0CC8D4, outer_C8D4, 0x0CF117},
                         {0x0C9F76, outer_9F76, 0x0CF11E}};
const Outer* outer_of(uint32_t pc) {
  for (const Outer& o : kOuters)
    if (o.pc == pc) return &o;
  return nullptr;
}
// Callers of ours for the two entries of the shared exit, whose return takes
// bytes their own call never pushed: both runs go from the caller to the
// wait at $0C:F1F2, wherever those bytes send the return.
const Until kUntils[] = {{0x0CE4E9, 0x0CF2EE}, {0x0CE4ED, 0x0CF359}};
const Until* until_of(uint32_t pc) {
  for (const Until& u : kUntils)
    if (u.pc == pc) return &u;
  return nullptr;
}

bool returns_long(uint32_t pc) {
  static const uint32_t kLong[] = {0x0CDA0C, 0x0CDB4D, 0x0CE4E9, 0x0CE5D6, 0x0CEA92, 0x0CEAA5, 0x0CF957, 0x0CFF61};
  for (uint32_t p : kLong)
    if (p == pc) return true;
  return outer_of(pc) != nullptr;
}

// A sprite of a random slot (D = $7960, DB = $0C), its fields near the
// values the routines test, the stand-ins' flags, the camera and the
// coordinate lists, the palette buffers and Super FX RAM.
StartState state_for(uint32_t pc, uint8_t widths, unsigned seed) {
  std::mt19937 rng(seed * 7919u + pc);
  auto r = [&](unsigned n) { return uint16_t(rng() % n); };
  auto pick = [&](std::initializer_list<uint16_t> v) { return *(v.begin() + rng() % v.size()); };
  StartState s;
  s.p = uint8_t((widths & 2 ? 0x20 : 0) | 0x10 | (rng() & 0xC3));
  s.kind = returns_long(pc) ? 3 : 2;
  s.caller = 0x0CF000;
  s.dp = 0x7960;
  s.db = 0x0C;
  const uint16_t x = uint16_t(4 * r(24));
  s.x = x;
  s.y = pc == 0x0C8EBF                       ? uint16_t(4 * r(24))
        : (pc == 0x0CE5B8 || pc == 0x0CE5D6) ? uint16_t(3 * r(24))
                                             : uint16_t(rng());
  s.a = uint16_t(rng());
  std::vector<uint8_t> dp = drawn_bytes(rng, 0x10);
  // table pointers of the animation routines into bank $0C data
  for (int k = 0; k < 6; k += 2) dp[k] = uint8_t(rng()), dp[k + 1] = 0x81;
  dp[0] = uint8_t(r(6));
  s.mem.push_back({0x007960, dp});
  s.mem.push_back({0x007972, {uint8_t(x), 0}});
  s.mem.push_back({0x007D36u + x, {uint8_t(pick({0, 0x7F, 0x80, 0xFF}))}});
  put16(s, 0x0061B6, pick({x, uint16_t(0x0100 | x), 0x0004}));
  put16(s, 0x007E04, pick({0, 0, 0x0100}));
  put16(s, 0x007C18u + x, pick({0x0010, 0x0000, uint16_t(rng())}));
  put16(s, 0x006122, pick({0x000C, 0}));
  put16(s, 0x007BB8u + x, pick({0x0008, r(0x20)}));
  for (uint32_t a : {0x7BB6u, 0x7CD6u, 0x7CD8u}) put16(s, a + x, r(0x40)), put16(s, a, r(0x40));
  put16(s, 0x007BB8, r(0x20));
  const uint16_t other = uint16_t(4 * r(24));
  put16(s, 0x000F5E, pick({0, 0x80, other}));
  for (uint32_t a : {0x7BB6u, 0x7BB8u, 0x7CD6u, 0x7CD8u}) put16(s, a + other, r(0x40));
  for (uint32_t a : {0x7360u, 0x7222u, 0x6FA0u, 0x7040u, 0x70E2u, 0x7182u, 0x7220u, 0x7180u, 0x7902u})
    put16(s, a + x, uint16_t(rng()));
  put16(s, 0x007360u + s.y, pick({0x0105, 0x0133, 0x0233, 0x01F0}));
  put16(s, 0x007A96u + x, pick({0, 0, 0x0100, 3}));
  put16(s, 0x007402u + x, pick({0, 0x0003, 0x0090, 0x0100}));
  s.mem.push_back({0x0079D6u + x, {uint8_t(r(4)), uint8_t(r(2) ? 0 : 1)}});
  s.mem.push_back({0x007976u + x, {uint8_t(rng()), uint8_t(r(2))}});
  s.mem.push_back({0x007978u + x, {uint8_t(pick({0, 1, 2, 3, 4, 5, 7})), uint8_t(rng())}});
  s.mem.push_back({0x0079D8u + x, {uint8_t(r(8)), uint8_t(r(8)), 0}});
  put16(s, 0x007400u + x, pick({0, 2}));
  put16(s, 0x007A36u + x, pick({uint16_t(4 * r(24)), 0x0060, 0x00FF, uint16_t(rng() & 0x3FFF)}));
  put16(s, 0x007722u + x, pick({0xFFFF, uint16_t(0x7FFF & 2 * r(32)), 0x0010}));
  put16(s, 0x007902u + x, pick({uint16_t(rng() & 0x0FFE), 0x8305, 0x7FFF}));
  s.mem.push_back({0x0074A2u + x, {uint8_t(pick({0xFF, 0x06}))}});
  put16(s, 0x007362u + x, uint16_t(8 * r(64)));
  put16(s, 0x000F5A, r(2));
  s.mem.push_back({0x000EFF, {0}});
  put16(s, 0x000F6A, 0x5A5A);
  put16(s, 0x000039, uint16_t(rng()));
  put16(s, 0x00003B, uint16_t(rng()));
  s.mem.push_back({0x7E5DA6, drawn_bytes(rng, 0x500)});
  s.mem.push_back({0x006000, drawn_bytes(rng, 0x200)});
  for (uint32_t a : {0x611Cu, 0x611Eu, 0x0CF9u}) put16(s, a, uint16_t(rng()));
  s.mem.push_back({0x7021C0, drawn_bytes(rng, 0x20)});
  s.mem.push_back({0x702F2C, drawn_bytes(rng, 0x20)});
  plant_superfx_routines(s);
  return s;
}

CheckResult compare(Harness& h, const BodyInfo& b, const StartState& s) {
  const Options opt = superfx_options(options_for(b));
  if (const Outer* o = outer_of(b.pc)) return h.Compare(o->body, o->at, s, outer_options(opt));
  if (const Until* u = until_of(b.pc)) return h.CompareUntil(u->caller, kWait, s, opt);
  return h.Compare(b.body, b.pc, s, opt);
}

std::vector<DispatchEntry> rows() {
  size_t n = 0;
  const DispatchEntry* r = bank0C_rows(&n);
  return std::vector<DispatchEntry>(r, r + n);
}

BankPlan bank_plan() {
  return {"bank0C_sprites", rows, [](Harness& h, const BodyInfo& b, Tally& t) {
            for (unsigned seed = 0; seed < 12; seed++) {
              StartState s = state_for(b.pc, b.widths, seed);
              // selectors 5 and more end two frames: pinned below
              if (b.pc == 0x0CF752) s.mem.push_back({0x007978u + s.x, {uint8_t(seed % 5)}});
              t += compare(h, b, s) << b.name << " seed " << seed;
            }
          }};
}

}  // namespace plan0C

}  // namespace b00test
