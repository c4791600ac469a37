// The body kit's flag updates replace only the bits of P that an operation
// changes. For every starting P (native mode) and a table of operands, each
// operation must give the 65816's result and flags, leave every flag it does
// not touch as it was, and keep P equal to the P composed from the separate
// flag bytes (the form the interpreter and the runtime read).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/kit.h"

namespace {

// Masks at the bit positions of P. expect_in_step relies on the same layout when it checks the
// flag bytes one by one.
constexpr uint8_t N = 0x80, V = 0x40, Z = 0x02, C = 0x01;

// What a reference says an operation does. bits must stay inside mask: the test builds the wanted
// P as (p & ~mask) | bits, so a stray bit would demand a flag the operation does not write.
struct Expect {
  uint32_t result;
  uint8_t mask;  // flags the operation writes
  uint8_t bits;  // their values
};

// One operation at one width. run applies the kit's form to a live state, and ref works out the
// same result from the starting P and operands alone. Operations with no result to compare (cmp,
// bit, clc, sec) return 0 from both.
struct Op {
  const char* name;
  bool wide;
  bool decimal;  // run with D set, BCD operands
  std::function<uint32_t(CpuState*, uint32_t, uint32_t)> run;
  std::function<Expect(uint8_t p, uint32_t a, uint32_t b)> ref;
};

// N and Z of a result at the given width. Bits above the width are ignored, so an 8-bit 0x100
// gives Z, and 0x180 gives N without Z.
uint8_t nz(uint32_t r, bool wide) {
  const uint32_t m = wide ? 0xFFFF : 0xFF;
  return uint8_t(((r & m) == 0 ? Z : 0) | (((r >> (wide ? 15 : 7)) & 1) ? N : 0));
}
// The sign bit of the width, which is also the bit that asl and rol shift out and ror fills from
// the carry.
uint32_t top(bool wide) { return wide ? 0x8000 : 0x80; }
uint32_t mask(bool wide) { return wide ? 0xFFFF : 0xFF; }

// The sum stays unmasked so that a carry shows as r > mask. V is set when both operands have the
// same sign and the result has the other. In 8 bits, 0x7F + 0x01 gives 0x80 with N and V, while
// 0xFF + 0x01 gives 0x00 with Z and C but no V.
Expect ref_adc(uint8_t p, uint32_t a, uint32_t b, bool wide) {
  const uint32_t r = a + b + (p & C);
  const bool v = (~(a ^ b) & (a ^ r) & top(wide)) != 0;
  return {r & mask(wide), uint8_t(N | V | Z | C),
          uint8_t(nz(r, wide) | (v ? V : 0) | (r > mask(wide) ? C : 0))};
}
// C is the inverse of a borrow, so a clear C takes one more away, and the signed difference shows
// a borrow by going negative. In 8 bits with C set, 0x00 - 0x01 gives 0xFF with N and C clear, and
// 0x80 - 0x01 gives 0x7F with V and C.
Expect ref_sbc(uint8_t p, uint32_t a, uint32_t b, bool wide) {
  const int32_t r = int32_t(a) - int32_t(b) - int32_t(1 - (p & C));
  const uint32_t u = uint32_t(r) & mask(wide);
  const bool v = ((a ^ b) & (a ^ u) & top(wide)) != 0;
  return {u, uint8_t(N | V | Z | C), uint8_t(nz(u, wide) | (v ? V : 0) | (r >= 0 ? C : 0))};
}
// Adds up the digits from the lowest, so 0x45 becomes 5 + 4 * 10 = 45. It expects digits of 0 to 9
// and does not check them.
uint32_t bcd_value(uint32_t v, bool wide) {
  uint32_t out = 0, scale = 1;
  for (int d = 0; d < (wide ? 4 : 2); d++, v >>= 4, scale *= 10) out += (v & 0xF) * scale;
  return out;
}
// The inverse of bcd_value. Digits beyond the width are dropped, so callers reduce the value to
// the range first.
uint32_t to_bcd(uint32_t v, bool wide) {
  uint32_t out = 0;
  for (int d = 0; d < (wide ? 4 : 2); d++, v /= 10) out |= (v % 10) << (4 * d);
  return out;
}
// Decimal mode on valid BCD operands: the decimal sum/difference and carry
// (V is not checked in decimal mode, only kept in step with P).
Expect ref_dec(uint8_t p, uint32_t a, uint32_t b, bool wide, bool sub) {
  const int32_t lim = wide ? 10000 : 100;
  int32_t r = sub ? int32_t(bcd_value(a, wide)) - int32_t(bcd_value(b, wide)) - (1 - (p & C))
                  : int32_t(bcd_value(a, wide)) + int32_t(bcd_value(b, wide)) + (p & C);
  // The carry must be taken before r is wrapped, because afterwards r is in range whatever
  // happened. For subtraction it means no borrow, as in binary mode.
  const bool carry = sub ? r >= 0 : r >= lim;
  // The remainder of a negative number is negative in C++, so the limit is added and the remainder
  // taken again: -1 becomes 99 for a byte. 0x99 + 0x99 with C set is 199, which also wraps to 99,
  // but with the carry set.
  r = (r % lim + lim) % lim;
  const uint32_t u = to_bcd(uint32_t(r), wide);
  return {u, uint8_t(N | Z | C), uint8_t(nz(u, wide) | (carry ? C : 0))};
}

// Builds the table, most rows once per width. The lambdas capture w and W by value because they
// are stored in the returned vector and run after the loop variables are gone.
std::vector<Op> ops() {
  std::vector<Op> t;
  for (bool w : {false, true}) {
    // Trims reference arithmetic that can leave the width: 0 - 1 in 32 bits becomes 0xFF or
    // 0xFFFF.
    auto W = [w](uint32_t v) { return v & (w ? 0xFFFFu : 0xFFu); };
    t.push_back({"lda", w, false,
                 [w](CpuState* c, uint32_t a, uint32_t) {
                   if (w) kit::lda16(c, uint16_t(a)); else kit::lda8(c, uint8_t(a));
                   // Only the loaded width is compared, so whatever an 8-bit load leaves in the
                   // high byte of A is not checked here.
                   return uint32_t(c->a) & (w ? 0xFFFF : 0xFF);
                 },
                 [w](uint8_t, uint32_t a, uint32_t) { return Expect{a, uint8_t(N | Z), nz(a, w)}; }});
    t.push_back({"cmp", w, false,
                 [w](CpuState* c, uint32_t a, uint32_t b) {
                   if (w) kit::cmp16(c, uint16_t(a), uint16_t(b)); else kit::cmp8(c, uint8_t(a), uint8_t(b));
                   return 0u;
                 },
                 [w, W](uint8_t, uint32_t a, uint32_t b) {
                   // C is the unsigned a >= b and the starting carry plays no part. V is not in
                   // the mask, so it must survive. For bytes, 0x01 against 0xFF leaves 0x02: N, Z
                   // and C all clear.
                   return Expect{0, uint8_t(N | Z | C), uint8_t(nz(W(a - b), w) | (a >= b ? C : 0))};
                 }});
    t.push_back({"and", w, false,
                 [w](CpuState* c, uint32_t a, uint32_t b) {
                   return w ? uint32_t(kit::and16(c, uint16_t(a), uint16_t(b))) : kit::and8(c, uint8_t(a), uint8_t(b));
                 },
                 [w](uint8_t, uint32_t a, uint32_t b) { return Expect{a & b, uint8_t(N | Z), nz(a & b, w)}; }});
    t.push_back({"ora", w, false,
                 [w](CpuState* c, uint32_t a, uint32_t b) {
                   return w ? uint32_t(kit::ora16(c, uint16_t(a), uint16_t(b))) : kit::ora8(c, uint8_t(a), uint8_t(b));
                 },
                 [w](uint8_t, uint32_t a, uint32_t b) { return Expect{a | b, uint8_t(N | Z), nz(a | b, w)}; }});
    t.push_back({"eor", w, false,
                 [w](CpuState* c, uint32_t a, uint32_t b) {
                   return w ? uint32_t(kit::eor16(c, uint16_t(a), uint16_t(b))) : kit::eor8(c, uint8_t(a), uint8_t(b));
                 },
                 [w](uint8_t, uint32_t a, uint32_t b) { return Expect{a ^ b, uint8_t(N | Z), nz(a ^ b, w)}; }});
    t.push_back({"bit", w, false,
                 [w](CpuState* c, uint32_t a, uint32_t b) {
                   if (w) kit::bit16(c, uint16_t(a), uint16_t(b)); else kit::bit8(c, uint8_t(a), uint8_t(b));
                   return 0u;
                 },
                 [w](uint8_t, uint32_t a, uint32_t b) {
                   // N and V are the top two bits of the operand b, not of a & b; only Z looks at
                   // the AND. With a = 0x01 and b = 0xC0 all three are set.
                   const int hi = w ? 15 : 7;
                   return Expect{0, uint8_t(N | V | Z),
                                 uint8_t((((b >> hi) & 1) ? N : 0) | (((b >> (hi - 1)) & 1) ? V : 0) |
                                         ((a & b) == 0 ? Z : 0))};
                 }});
    // C is not in the mask: 0xFF + 1 wraps to 0x00 and sets Z, but the carry must stay as it was.
    // The same holds for dec.
    t.push_back({"inc", w, false,
                 [w](CpuState* c, uint32_t a, uint32_t) {
                   return w ? uint32_t(kit::inc16(c, uint16_t(a))) : kit::inc8(c, uint8_t(a));
                 },
                 [w, W](uint8_t, uint32_t a, uint32_t) { return Expect{W(a + 1), uint8_t(N | Z), nz(W(a + 1), w)}; }});
    t.push_back({"dec", w, false,
                 [w](CpuState* c, uint32_t a, uint32_t) {
                   return w ? uint32_t(kit::dec16(c, uint16_t(a))) : kit::dec8(c, uint8_t(a));
                 },
                 [w, W](uint8_t, uint32_t a, uint32_t) { return Expect{W(a - 1), uint8_t(N | Z), nz(W(a - 1), w)}; }});
    t.push_back({"asl", w, false,
                 [w](CpuState* c, uint32_t a, uint32_t) {
                   return w ? uint32_t(kit::asl16(c, uint16_t(a))) : kit::asl8(c, uint8_t(a));
                 },
                 [w, W](uint8_t, uint32_t a, uint32_t) {
                   const uint32_t r = W(a << 1);
                   // C comes from the operand before the shift, since the trimmed result has lost
                   // that bit: 0x81 becomes 0x02 with C set.
                   return Expect{r, uint8_t(N | Z | C), uint8_t(nz(r, w) | ((a & top(w)) ? C : 0))};
                 }});
    t.push_back({"lsr", w, false,
                 [w](CpuState* c, uint32_t a, uint32_t) {
                   return w ? uint32_t(kit::lsr16(c, uint16_t(a))) : kit::lsr8(c, uint8_t(a));
                 },
                 [w](uint8_t, uint32_t a, uint32_t) {
                   // The top bit of the result is always 0, yet N is in the mask: the shift must
                   // clear an N that was set before.
                   return Expect{a >> 1, uint8_t(N | Z | C), uint8_t(nz(a >> 1, w) | ((a & 1) ? C : 0))};
                 }});
    t.push_back({"rol", w, false,
                 [w](CpuState* c, uint32_t a, uint32_t) {
                   return w ? uint32_t(kit::rol16(c, uint16_t(a))) : kit::rol8(c, uint8_t(a));
                 },
                 [w, W](uint8_t p, uint32_t a, uint32_t) {
                   // The carry shifted in comes from the starting P, and the bit shifted out
                   // becomes the new one: 0x80 with C set gives 0x01 with C still set.
                   const uint32_t r = W((a << 1) | (p & C));
                   return Expect{r, uint8_t(N | Z | C), uint8_t(nz(r, w) | ((a & top(w)) ? C : 0))};
                 }});
    t.push_back({"ror", w, false,
                 [w](CpuState* c, uint32_t a, uint32_t) {
                   return w ? uint32_t(kit::ror16(c, uint16_t(a))) : kit::ror8(c, uint8_t(a));
                 },
                 [w](uint8_t p, uint32_t a, uint32_t) {
                   // The old carry enters at the top, so 0x01 with C set gives 0x80 with N and C.
                   const uint32_t r = (a >> 1) | ((p & C) ? top(w) : 0);
                   return Expect{r, uint8_t(N | Z | C), uint8_t(nz(r, w) | ((a & 1) ? C : 0))};
                 }});
    // Add and subtract appear twice per width. The decimal flag in the row makes the test set D
    // and pick BCD operands, and it selects ref_dec here.
    for (bool dec : {false, true}) {
      t.push_back({"adc", w, dec,
                   [w](CpuState* c, uint32_t a, uint32_t b) {
                     return w ? uint32_t(kit::adc16(c, uint16_t(a), uint16_t(b))) : kit::adc8(c, uint8_t(a), uint8_t(b));
                   },
                   [w, dec](uint8_t p, uint32_t a, uint32_t b) { return dec ? ref_dec(p, a, b, w, false) : ref_adc(p, a, b, w); }});
      t.push_back({"sbc", w, dec,
                   [w](CpuState* c, uint32_t a, uint32_t b) {
                     return w ? uint32_t(kit::sbc16(c, uint16_t(a), uint16_t(b))) : kit::sbc8(c, uint8_t(a), uint8_t(b));
                   },
                   [w, dec](uint8_t p, uint32_t a, uint32_t b) { return dec ? ref_dec(p, a, b, w, true) : ref_sbc(p, a, b, w); }});
    }
  }
  // Here a is the low byte of A and b the high one. The whole 16-bit A is compared, but the flags
  // follow only the new low byte: A = 0x0080 becomes 0x8000 with Z set and N clear.
  t.push_back({"xba", false, false,
               [](CpuState* c, uint32_t a, uint32_t b) {
                 c->a = uint16_t((b << 8) | a);
                 kit::xba(c);
                 return uint32_t(c->a);
               },
               [](uint8_t, uint32_t a, uint32_t b) { return Expect{(a << 8) | b, uint8_t(N | Z), nz(b, false)}; }});
  // A mask of C with no bits set means the flag must end up clear; sec below has the same mask
  // with the bit set.
  t.push_back({"clc", false, false, [](CpuState* c, uint32_t, uint32_t) { kit::clc(c); return 0u; },
               [](uint8_t, uint32_t, uint32_t) { return Expect{0, C, 0}; }});
  t.push_back({"sec", false, false, [](CpuState* c, uint32_t, uint32_t) { kit::sec(c); return 0u; },
               [](uint8_t, uint32_t, uint32_t) { return Expect{0, C, C}; }});
  return t;
}

// Values around the points where flags turn: zero, the sign change, the top two bits that bit
// copies, and the wrap at the largest value.
const std::vector<uint32_t> kBinary8 = {0x00, 0x01, 0x0F, 0x40, 0x7F, 0x80, 0x81, 0xC0, 0xFE, 0xFF};
const std::vector<uint32_t> kBinary16 = {0x0000, 0x0001, 0x00FF, 0x4000, 0x7FFF, 0x8000, 0x8001, 0xC0DE, 0xFFFE, 0xFFFF};
// Only digits 0 to 9, as bcd_value needs. Pairs such as 0x09 + 0x01 carry between digits, and 0x99
// + 0x01 wraps to 0x00.
const std::vector<uint32_t> kBcd8 = {0x00, 0x01, 0x09, 0x10, 0x45, 0x50, 0x99};
const std::vector<uint32_t> kBcd16 = {0x0000, 0x0001, 0x0099, 0x0100, 0x4999, 0x5000, 0x9999};

// The loop does not lean on cpu_state_compose_p, and it also requires each flag byte to be exactly
// 0 or 1, listed from bit 0 up. A failed ASSERT returns only from this helper; the calling test
// goes on.
void expect_in_step(const CpuState& c, const std::string& what) {
  ASSERT_EQ(c.p, cpu_state_compose_p(&c)) << what;
  const uint8_t bytes[8] = {c.c, c.z, c.i, c.d, c.xf, c.mf, c.v, c.n};
  for (int b = 0; b < 8; b++) ASSERT_EQ(bytes[b], (c.p >> b) & 1) << what << " bit " << b;
}

TEST(KitFlags, EveryOperationFromEveryPKeepsPInStepWithTheFlagBytes) {
  // One state serves all cases. Only e and P are set afresh, so the registers carry over from the
  // case before.
  CpuState c{};
  uint8_t ram[16] = {};
  c.ram = ram;
  for (const Op& op : ops()) {
    const auto& vals = op.decimal ? (op.wide ? kBcd16 : kBcd8) : (op.wide ? kBinary16 : kBinary8);
    for (int p0 = 0; p0 < 256; p0++) {
      // D (0x08) is forced to suit the row, so that binary references never meet decimal
      // arithmetic. Starting values that differ only in D therefore run as the same P.
      uint8_t p = uint8_t(op.decimal ? (p0 | 0x08) : (p0 & ~0x08));
      for (uint32_t a : vals) {
        for (uint32_t b : vals) {
          c.e = 0;
          kit::set_p(&c, p);
          const std::string what = std::string(op.name) + (op.wide ? "16" : "8") + (op.decimal ? " decimal" : "") +
                                   " P=" + std::to_string(p) + " a=" + std::to_string(a) + " b=" + std::to_string(b);
          // Checked before the operation as well, so that a fault in set_p is not put down to the
          // operation.
          expect_in_step(c, what + " (start)");
          const uint32_t r = op.run(&c, a, b);
          // The reference gets p, not c.p: run has already changed c.p, and the carry going in
          // must be the old one.
          const Expect e = op.ref(p, a, b);
          expect_in_step(c, what);
          ASSERT_EQ(r, e.result) << what;
          const uint8_t check = op.decimal ? uint8_t(~V) : 0xFF;  // V unchecked in decimal mode
          // Flags outside the mask come from the starting P and the rest from the reference: clc
          // from 0x83 must leave 0x82.
          ASSERT_EQ(c.p & check, uint8_t(((p & ~e.mask) | e.bits) & check)) << what;
        }
      }
    }
  }
}

// REP/SEP against loading the whole changed P (set_p, the PLP path), in
// both modes, with index high bytes that an 8-bit X must clear.
TEST(KitFlags, RepSepMatchLoadingTheWholeP) {
  uint8_t ram[16] = {};
  for (int e = 0; e < 2; e++) {
    for (int p0 = 0; p0 < 256; p0++) {
      // Single flags, the width bits alone and together (0x10, 0x20, 0x30), N, V, Z and C at once
      // (0xC3), and all of P.
      for (int bits : {0x01, 0x02, 0x08, 0x10, 0x20, 0x30, 0xC3, 0xFF}) {
        for (int set = 0; set < 2; set++) {
          CpuState fast{}, slow{};
          fast.ram = slow.ram = ram;
          fast.e = slow.e = uint8_t(e);
          kit::set_p(&fast, uint8_t(p0));
          // Set after set_p, so the indexes have high bytes even when the starting P asks for
          // 8-bit ones. The copy into slow comes last so that both forms begin alike.
          fast.x = 0x1234;
          fast.y = 0xABCD;
          slow = fast;
          if (set) {
            kit::sep(&fast, uint8_t(bits));
            // Built from slow.p rather than p0, so it starts from the P that set_p really left in
            // this mode.
            kit::set_p(&slow, uint8_t(slow.p | bits));
          } else {
            kit::rep(&fast, uint8_t(bits));
            kit::set_p(&slow, uint8_t(slow.p & ~bits));
          }
          const std::string what = std::string(set ? "sep " : "rep ") + std::to_string(bits) + " P=" +
                                   std::to_string(p0) + " e=" + std::to_string(e);
          expect_in_step(fast, what);
          ASSERT_EQ(fast.p, slow.p) << what;
          ASSERT_EQ(fast.x, slow.x) << what;
          ASSERT_EQ(fast.y, slow.y) << what;
          ASSERT_EQ(fast.e, slow.e) << what;
        }
      }
    }
  }
}

// An operation limited to some of its flags (the translator's form where
// the others are written again before anything reads them) writes exactly
// those as the full operation does, keeps every other flag as it was, and
// keeps P in step with the bytes.
TEST(KitFlags, AnOperationLimitedToSomeFlagsWritesOnlyThoseAndKeepsPInStep) {
  using kit::kFlagC;
  using kit::kFlagN;
  using kit::kFlagV;
  using kit::kFlagZ;
  // keep uses this test's masks while the limited lambda names the kit's kFlag constants; in each
  // row the two must stand for the same flags.
  struct Limited {
    const char* name;
    uint8_t keep;  // the flags the limited form writes
    std::function<void(CpuState*, uint16_t, uint16_t)> full, limited;
  };
  // Results are stored in A so that the comparison of A covers them. cmp and bit have none and
  // must leave A alone, and the row with no flags must leave all of P alone.
  const std::vector<Limited> rows = {
      {"lda16 Z", Z, [](CpuState* c, uint16_t a, uint16_t) { kit::lda16(c, a); },
       [](CpuState* c, uint16_t a, uint16_t) { kit::lda16<kFlagZ>(c, a); }},
      {"ldx8 none", 0, [](CpuState* c, uint16_t a, uint16_t) { kit::ldx8(c, uint8_t(a)); },
       [](CpuState* c, uint16_t a, uint16_t) { kit::ldx8<kit::kFlagsNone>(c, uint8_t(a)); }},
      {"asl16 C", C, [](CpuState* c, uint16_t a, uint16_t) { c->a = kit::asl16(c, a); },
       [](CpuState* c, uint16_t a, uint16_t) { c->a = kit::asl16<kFlagC>(c, a); }},
      {"ror8 NC", N | C, [](CpuState* c, uint16_t a, uint16_t) { c->a = kit::ror8(c, uint8_t(a)); },
       [](CpuState* c, uint16_t a, uint16_t) { c->a = kit::ror8<kFlagN | kFlagC>(c, uint8_t(a)); }},
      {"adc8 VC", V | C, [](CpuState* c, uint16_t a, uint16_t b) { c->a = kit::adc8(c, uint8_t(a), uint8_t(b)); },
       [](CpuState* c, uint16_t a, uint16_t b) { c->a = kit::adc8<kFlagV | kFlagC>(c, uint8_t(a), uint8_t(b)); }},
      {"sbc16 NZ", N | Z, [](CpuState* c, uint16_t a, uint16_t b) { c->a = kit::sbc16(c, a, b); },
       [](CpuState* c, uint16_t a, uint16_t b) { c->a = kit::sbc16<kFlagN | kFlagZ>(c, a, b); }},
      {"cmp16 C", C, [](CpuState* c, uint16_t a, uint16_t b) { kit::cmp16(c, a, b); },
       [](CpuState* c, uint16_t a, uint16_t b) { kit::cmp16<kFlagC>(c, a, b); }},
      {"bit8 NV", N | V, [](CpuState* c, uint16_t a, uint16_t b) { kit::bit8(c, uint8_t(a), uint8_t(b)); },
       [](CpuState* c, uint16_t a, uint16_t b) { kit::bit8<kFlagN | kFlagV>(c, uint8_t(a), uint8_t(b)); }},
      {"dec16 N", N, [](CpuState* c, uint16_t a, uint16_t) { c->a = kit::dec16(c, a); },
       [](CpuState* c, uint16_t a, uint16_t) { c->a = kit::dec16<kFlagN>(c, a); }},
  };
  for (const Limited& r : rows) {
    for (int p0 = 0; p0 < 256; p0++) {
      // The 16-bit table serves the 8-bit rows too, which take the low byte: 0x8000 becomes 0x00
      // and 0xC0DE becomes 0xDE.
      for (uint32_t a : kBinary16) {
        for (uint32_t b : kBinary16) {
          CpuState full{}, lim{};
          // D is cleared so that adc and sbc work in binary. The state is zero-initialised, so e
          // is 0.
          kit::set_p(&full, uint8_t(p0 & ~0x08));
          // A value that is not among the operands, so a load that fails to write its register
          // shows up.
          full.a = full.x = 0x1111;
          lim = full;
          r.full(&full, uint16_t(a), uint16_t(b));
          r.limited(&lim, uint16_t(a), uint16_t(b));
          const std::string what = std::string(r.name) + " P=" + std::to_string(p0) + " a=" + std::to_string(a) +
                                   " b=" + std::to_string(b);
          expect_in_step(lim, what);
          ASSERT_EQ(lim.a, full.a) << what;
          ASSERT_EQ(lim.x, full.x) << what;
          ASSERT_EQ(lim.p & r.keep, full.p & r.keep) << what;
          // The other flags are held against the starting P, not the full form. For cmp16 limited
          // to C, from P = 0x82 with equal operands, the full form gives 0x03 but the limited one
          // must give 0x83.
          ASSERT_EQ(lim.p & ~r.keep, uint8_t(p0 & ~0x08) & ~r.keep) << what;
        }
      }
    }
  }
}

}  // namespace
