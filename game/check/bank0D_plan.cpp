// Bank 0D's plan for the row harness: a sprite of a random slot, its fields,
// the player's box and the slot-0 object near each other, the per-instance
// tables, the staged rows and the VRAM queue; the routines that return past
// their caller run under callers of ours.
#include <random>
#include <vector>

#include "game/bank0D.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "game/check/superfx_fixture.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bodies/kit.h"

namespace b00test {

namespace plan0D {

// Callers of ours ($0D:FF00 on): JSR the routine, clear $0F6A when it
// returns, then RTS (the first two) or RTL.
#define OUTER(fn, site, body, tgt, ret_op, ret)                                     \
  int fn(CpuState* cpu) {                                                           \
    KIT_ENTER(#fn, 0x0D);                                                           \
    kit::charge(cpu, F, KIT_COST(0, 1, {0x20, uint8_t(tgt), uint8_t((tgt) >> 8)})); \
    static const kit::Bodies kB = {{nullptr, body, nullptr, nullptr}};              \
    KIT_CALL(kit::jsr(cpu, F, site, 0x0D0000 | (tgt), kB));                         \
    kit::block(cpu, F, KIT_COST(0, 1, {0x9C, 0x6A, 0x0F}, {ret_op}));               \
    kit::wr16(cpu, kit::abs(cpu, 0x0F6A), 0);                                       \
    return kit::ret(cpu, F, site + 6);                                              \
  }
OUTER(outer_0D8284, 0x0DFF00, CODE_0D8284_M0X1, 0x8284, 0x60, rts)
OUTER(outer_0D821E, 0x0DFF07, CODE_0D821E_M0X1, 0x821E, 0x60, rts)
OUTER(outer_0DA69C, 0x0DFF0E, CODE_0DA69C_M0X1, 0xA69C, 0x6B, rtl)
OUTER(outer_0DAC2D, 0x0DFF15, CODE_0DAC2D_M0X1, 0xAC2D, 0x6B, rtl)

const Outer kOuters[] = {{0x0D8284, outer_0D8284, 0x0DFF00, 2},
                         {0x0D821E, outer_0D821E, 0x0DFF07, 2},
                         {0x0DA69C, outer_0DA69C, 0x0DFF0E, 3},
                         {0x0DAC2D, outer_0DAC2D, 0x0DFF15, 3}};
const Outer* outer_of(uint32_t pc) {
  for (const Outer& o : kOuters)
    if (o.pc == pc) return &o;
  return nullptr;
}

// A sprite of a random slot (D = $7960, DB = $0D), its fields, the player's
// box and the slot-0 object near each other so that the box tests go both
// ways, the flags of the stand-ins, the per-instance tables and the staged
// rows, the palette and its copy, a VRAM queue already holding records.
StartState state_for(uint32_t pc, uint8_t widths, unsigned seed) {
  std::mt19937 rng(seed * 7919u + pc);
  auto r = [&](unsigned n) { return uint16_t(rng() % n); };
  auto pick = [&](std::initializer_list<uint16_t> v) { return *(v.begin() + rng() % v.size()); };
  StartState s;
  s.p = uint8_t((widths & 2 ? 0x20 : 0) | 0x10 | (rng() & 0xC3));
  s.kind = (pc == 0x0D9535 || pc == 0x0D8E60 || pc == 0x0D8ED7) ? 3 : 2;
  if (const Outer* o = outer_of(pc)) s.kind = o->kind;
  s.caller = 0x0DF000;
  s.dp = 0x7960;
  s.db = 0x0D;
  const uint16_t x = uint16_t(4 * r(24));
  s.x = x;
  s.y = uint16_t(rng());
  s.a = uint16_t(rng());
  std::vector<uint8_t> scratch(0x10);
  for (size_t i = 0; i < 0x10; i += 2) {
    scratch[i] = uint8_t(rng());
    scratch[i + 1] = uint8_t(r(4) ? 0 : rng());
  }
  s.mem.push_back({0x007960, scratch});
  s.mem.push_back({0x007972, {uint8_t(x), 0}});
  for (uint32_t a : {0x3000u, 0x3004u}) put16(s, a, r(0x100));
  for (uint32_t a : {0x3002u, 0x3006u}) put16(s, a, r(0x300));
  s.mem.push_back({0x007976u + x, {uint8_t(r(2) ? 0 : rng()), uint8_t(rng())}});
  s.mem.push_back({0x007978u + x, {uint8_t(rng()), uint8_t(r(2) ? 0 : 1 + r(4))}});
  s.mem.push_back({0x0079D6u + x, {uint8_t(r(2) ? 0 : rng()), uint8_t(rng())}});
  s.mem.push_back({0x0079D8u + x, {uint8_t(r(3) ? 2 * r(4) : rng()), uint8_t(rng())}});
  s.mem.push_back({0x007D36u + x, {uint8_t(pick({0, 1, 5, 0x7F, 0x80, 0xFF}))}});
  put16(s, 0x007AF8u + x, pick({0, 0, 1}));
  for (uint32_t a : {0x7C18u, 0x7BB8u, 0x7CD6u, 0x70E2u, 0x7182u, 0x72C0u, 0x7902u}) put16(s, a + x, uint16_t(rng()));
  put16(s, 0x007C18u + x, uint16_t(pick({0xFFF0, 0xFFF7, 0xFFF8, 0x0010}) + rng() % 2));
  put16(s, 0x007BB8u + x, 0);
  put16(s, 0x006122, pick({0, 0, 8}));
  for (uint32_t a : {0x7BB6u, 0x7BB8u, 0x7CD6u, 0x7CD8u, 0x70E2u, 0x7220u, 0x6120u, 0x611Cu, 0x611Eu})
    put16(s, a, uint16_t(rng()));
  put16(s, 0x000F4A, r(4));
  put16(s, 0x000F5A, r(32));
  put16(s, 0x000F5C, uint16_t(4 * (6 + r(18))));
  put16(s, 0x000F6A, 0x5A5A);
  put16(s, 0x000136, pick({0, 3, 4, 0x0D}));
  const uint16_t lo = uint16_t(rng());
  put16(s, 0x007900u + x, lo);
  put16(s, 0x007902u + x, pick({uint16_t(lo + 0x20), uint16_t(rng())}));
  put16(s, 0x007680u + x, pick({uint16_t(lo + 0x10), uint16_t(lo - 1), uint16_t(lo + 0x20), uint16_t(lo + 0x9000)}));
  put16(s, 0x007360u + x, pick({0x0105, 0x0010}));
  s.mem.push_back({0x0074A0u + x, {uint8_t(rng())}});
  put16(s, 0x007722u + x, pick({0xFFFF, uint16_t(2 * r(16))}));
  put16(s, 0x007ECC, uint16_t(rng()));
  s.mem.push_back({0x007ECE, drawn_bytes(rng, 0x20)});
  put16(s, 0x0061B6, pick({0, x}));
  put16(s, 0x007362u + x, pick({0xFFFF, 0x0040, 0x0100}));
  put16(s, 0x007400u + x, pick({0, 2}));
  s.mem.push_back({0x000F77, drawn_bytes(rng, 0x80)});
  for (uint32_t a : {0x0FCDu, 0x0FCFu, 0x0FD1u, 0x0FD3u})
    if (r(2)) put16(s, a, pick({0, 1, 2}));
  if (r(2)) s.mem.push_back({0x000FD5, {0x00, 0x00, 0x00, 0x00}}), s.mem.push_back({0x000FD1, {0, 0, 0, 0}});
  s.mem.push_back({0x006000, drawn_bytes(rng, 0x180)});
  for (uint32_t a : {0x61B0u, 0x0B55u, 0x0398u}) put16(s, a, r(4) ? 0 : pick({1, 0x0100}));
  s.mem.push_back({0x7021C0, drawn_bytes(rng, 0x20)});
  s.mem.push_back({0x702F2C, drawn_bytes(rng, 0x20)});
  s.mem.push_back({0x7E4800, drawn_bytes(rng, 0x30)});
  plant_superfx_routines(s);
  return s;
}

Options options_of(const BodyInfo& b) { return superfx_options(options_for(b)); }

CheckResult compare(Harness& h, const BodyInfo& b, const StartState& s) {
  const Options opt = options_of(b);
  if (const Outer* o = outer_of(b.pc)) return h.Compare(o->body, o->at, s, outer_options(opt));
  return h.Compare(b.body, b.pc, s, opt);
}

std::vector<DispatchEntry> rows() {
  size_t n = 0;
  const DispatchEntry* r = bank0D_rows(&n);
  return std::vector<DispatchEntry>(r, r + n);
}

BankPlan bank_plan() {
  return {"bank0D_sprites", rows, [](Harness& h, const BodyInfo& b, Tally& t) {
            for (unsigned seed = 0; seed < 12; seed++)
              t += compare(h, b, state_for(b.pc, b.widths, seed)) << b.name << " seed " << seed;
          }};
}

}  // namespace plan0D

}  // namespace b00test
