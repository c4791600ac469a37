// The 65816's registers, one record for every holder of them: the
// interpreter's instance (Interp816), the CPU record translated code works
// on (CpuState, runtime/bus/cpu_state.h) and the console's register block
// (snes/cpu.h). Handing registers from one holder to another is one
// assignment of this record.
#pragma once
#include <cstddef>
#include <cstdint>

struct Regs816 {
  uint16_t a;     // accumulator (B survives 8-bit operations)
  uint16_t x, y;  // high bytes 0 while xf == 1
  uint16_t s;
  uint16_t dp;
  uint16_t pc;  // followed by pb: K:PC is read with one load
  uint8_t pb;   // program bank (K)
  uint8_t db;   // data bank
  // P's flags, one byte each, 0 or 1; the interpreter reads the eight from
  // c to mf as one word (see interp816_internal.h), so they stay in a row
  // in this order.
  uint8_t c, z, v, n, i, d, xf, mf;
  uint8_t e;  // emulation mode
  bool operator==(const Regs816&) const = default;
};
static_assert(offsetof(Regs816, pb) == offsetof(Regs816, pc) + 2, "K follows PC");
static_assert(offsetof(Regs816, z) == offsetof(Regs816, c) + 1 && offsetof(Regs816, v) == offsetof(Regs816, c) + 2 &&
                  offsetof(Regs816, n) == offsetof(Regs816, c) + 3 &&
                  offsetof(Regs816, i) == offsetof(Regs816, c) + 4 &&
                  offsetof(Regs816, d) == offsetof(Regs816, c) + 5 &&
                  offsetof(Regs816, xf) == offsetof(Regs816, c) + 6 &&
                  offsetof(Regs816, mf) == offsetof(Regs816, c) + 7,
              "the flag bytes lie in a row, in P's unpacking order");

// P from the flag bytes: N V M X D I Z C, bit 7 .. bit 0.
inline uint8_t regs816_p(const Regs816& r) {
  return uint8_t((r.n << 7) | (r.v << 6) | (r.mf << 5) | (r.xf << 4) | (r.d << 3) | (r.i << 2) | (r.z << 1) | r.c);
}

// Sets to v the flag byte of each bit of P set in bits (N V M X D I Z C,
// bit 7 .. bit 0), the others left as they are: REP and SEP. (Where bits is
// a constant, only the stores it names remain.)
[[gnu::always_inline]] inline void regs816_put_bits(Regs816& r, uint8_t bits, uint8_t v) {
  if (bits & 0x80) r.n = v;
  if (bits & 0x40) r.v = v;
  if (bits & 0x20) r.mf = v;
  if (bits & 0x10) r.xf = v;
  if (bits & 0x08) r.d = v;
  if (bits & 0x04) r.i = v;
  if (bits & 0x02) r.z = v;
  if (bits & 0x01) r.c = v;
}

// The register block of snapshots (the console's and a coprocessor
// CPU's): A X Y S PC D as words, PB, DB, then the flags C Z V N I D X M
// and E as bytes (loaded as 0 or 1). C is a byte cursor (base/bytes.h).
inline constexpr size_t kRegs816BlockSize = 23;
template <class C>
constexpr void regs816_block_layout(C& c, Regs816& r) {
  c(r.a);
  c(r.x);
  c(r.y);
  c(r.s);
  c(r.pc);
  c(r.dp);
  c(r.pb);
  c(r.db);
  c.flag(r.c);
  c.flag(r.z);
  c.flag(r.v);
  c.flag(r.n);
  c.flag(r.i);
  c.flag(r.d);
  c.flag(r.xf);
  c.flag(r.mf);
  c.flag(r.e);
}
