// The interpreter's x86-64 forms (HALVEX_HOST_X86_ASM, base/host.h): the
// few operations whose host flags are the 65816's, or whose one
// instruction the compiler does not find, written as one asm statement
// each, and beside each the plain C++ that gives the same result. The
// forms that return a bool return false where there is no host form: the
// caller then does the plain work itself. Each names the shape of
// bench/interp816_bench.cpp's table it was measured as.
#pragma once
#include <cstdint>
#include <cstring>

#include "base/host.h"

// left = had - cost, and whether the cost passes (cost < had): one
// subtraction, its borrow or zero the end (shape "clock counted down").
[[gnu::always_inline]] inline bool host_take(uint64_t had, uint64_t cost, uint64_t& left) {
#if HALVEX_HOST_X86_ASM
  bool ended;
  asm("sub %2, %0" : "=r"(left), "=@ccbe"(ended) : "r"(cost), "0"(had));
  return !ended;
#else
  left = had - cost;
  return cost < had;
#endif
}
// The same in place: v less cost where the cost passes, else v as it was.
[[gnu::always_inline]] inline bool host_take_in_place(uint64_t& v, uint64_t cost) {
#if HALVEX_HOST_X86_ASM
  bool ended;
  asm("sub %2, %0" : "+m"(v), "=@ccbe"(ended) : "r"(cost));
  if (ended) [[unlikely]]
    v += cost;
  return !ended;
#else
  uint64_t left;
  const bool passes = host_take(v, cost, left);
  if (passes) v = left;
  return passes;
#endif
}
// cost taken from the high 32 bits of run where they hold it (false: they
// do not, run as it was). (Shape "left held".)
[[gnu::always_inline]] inline bool host_take_high(uint64_t& run, uint64_t cost) {
#if HALVEX_HOST_X86_ASM
  bool short_of;
  const uint64_t spent = cost << 32;
  asm("sub %2, %0" : "+r"(run), "=@ccb"(short_of) : "r"(spent));
  if (short_of) [[unlikely]]
    run += spent;
  return !short_of;
#else
  if ((run >> 32) < cost) return false;
  run -= cost << 32;
  return true;
#endif
}

// The address N past a in a's bank (the offset wraps, the bank stays). (On
// x86 one 16-bit add of the offset's half: the compiler makes a compare
// and a conditional move of the wrap otherwise.)
template <int N>
[[gnu::always_inline]] inline uint32_t host_in_bank_add(uint32_t a) {
#if HALVEX_HOST_X86_ASM
  asm("addw %1, %w0" : "+r"(a) : "i"(N) : "cc");
  return a;
#else
  return (a & 0xFF0000) | uint16_t(a + N);
#endif
}
// s moved by D in place (on x86 one add in memory: shape "S moved in
// place"); the plain form keeps it in memory as well.
template <int D>
[[gnu::always_inline]] inline void host_move_in_place(uint16_t& s) {
#if HALVEX_HOST_X86_ASM
  asm("addw %1, %0" : "+m"(s) : "i"(D) : "cc");
#else
  s = uint16_t(s + D);
  asm("" : "+m"(s));
#endif
}

// Z and N of v at 8 and 16 bits, with no widening first (on x86 from one
// test: shape "N from the sign flag").
[[gnu::always_inline]] inline void host_zn8(uint32_t v, uint8_t& z, uint8_t& n) {
#if HALVEX_HOST_X86_ASM
  bool zf, nf;
  asm("testb %b2, %b2" : "=@ccz"(zf), "=@ccs"(nf) : "q"(uint8_t(v)));
  z = zf;
  n = nf;
#else
  z = uint8_t(v) == 0;
  n = int8_t(v) < 0;
#endif
}
[[gnu::always_inline]] inline void host_zn16(uint32_t v, uint8_t& z, uint8_t& n) {
#if HALVEX_HOST_X86_ASM
  bool zf, nf;
  asm("testw %w2, %w2" : "=@ccz"(zf), "=@ccs"(nf) : "r"(uint16_t(v)));
  z = zf;
  n = nf;
#else
  z = uint16_t(v) == 0;
  n = int16_t(v) < 0;
#endif
}
// A flag byte set from the top bit of v at its width, by one test as N is
// above. (Stored in place: as a value the compiler carries it to a store
// the two ways of ADC and SBC share, a move more.)
[[gnu::always_inline]] inline void host_sign8(uint8_t& f, uint32_t v) {
#if HALVEX_HOST_X86_ASM
  asm("testb %b1, %b1\n\tsets %0" : "=m"(f) : "q"(uint8_t(v)) : "cc");
#else
  f = int8_t(v) < 0;
#endif
}
[[gnu::always_inline]] inline void host_sign16(uint8_t& f, uint32_t v) {
#if HALVEX_HOST_X86_ASM
  asm("testw %w1, %w1\n\tsets %0" : "=m"(f) : "r"(uint16_t(v)) : "cc");
#else
  f = int16_t(v) < 0;
#endif
}

// A compare of reg with v at 8 or 16 bits: C as no borrow out of the
// subtraction, Z and N of the difference, from the host's subtraction
// with no test of the difference.
[[gnu::always_inline]] inline bool host_compare(uint16_t reg, uint16_t v, bool eight, uint8_t& cf, uint8_t& z,
                                                uint8_t& n) {
#if HALVEX_HOST_X86_ASM
  if (eight) {
    uint8_t r = uint8_t(reg);
    asm("subb %[v], %[r]\n\tsetae %[cf]\n\tsete %[z]\n\tsets %[n]"
        : [r] "+q"(r), [cf] "=m"(cf), [z] "=m"(z), [n] "=m"(n)
        : [v] "qmn"(uint8_t(v))
        : "cc");
  } else {
    uint16_t r = reg;
    asm("subw %[v], %[r]\n\tsetae %[cf]\n\tsete %[z]\n\tsets %[n]"
        : [r] "+r"(r), [cf] "=m"(cf), [z] "=m"(z), [n] "=m"(n)
        : [v] "rmn"(uint16_t(v))
        : "cc");
  }
  return true;
#else
  (void)reg, (void)v, (void)eight, (void)cf, (void)z, (void)n;
  return false;
#endif
}

// A binary add of v and the carry cf (0 or 1) to a at 8 bits (the low
// byte alone) or 16, cf, vf, z and n set from it: the host's add with
// carry, whose carry, overflow, zero and sign flags are the 65816's.
template <bool kEight>
[[gnu::always_inline]] inline bool host_add_carry(uint16_t& a, uint8_t& cf, uint8_t& vf, uint8_t& z, uint8_t& n,
                                                  uint32_t v) {
#if HALVEX_HOST_X86_ASM
  // (The carry into the host's from its byte in place, with no register:
  // the compare's borrow is the carry clear, complemented.)
  if constexpr (kEight) {
    uint8_t r;
    std::memcpy(&r, &a, 1);  // (the low byte alone, little-endian)
    asm("cmpb $1, %[cf]\n\tcmc\n\tadcb %[v], %[r]\n\tsetc %[cf]\n\tseto %[vf]\n\tsete %[zf]\n\tsets %[nf]"
        : [r] "+q"(r), [cf] "+m"(cf), [vf] "=m"(vf), [zf] "=m"(z), [nf] "=m"(n)
        : [v] "qn"(uint8_t(v))
        : "cc");
    std::memcpy(&a, &r, 1);
  } else {
    uint16_t r = a;
    asm("cmpb $1, %[cf]\n\tcmc\n\tadcw %[v], %[r]\n\tsetc %[cf]\n\tseto %[vf]\n\tsete %[zf]\n\tsets %[nf]"
        : [r] "+r"(r), [cf] "+m"(cf), [vf] "=m"(vf), [zf] "=m"(z), [nf] "=m"(n)
        : [v] "rn"(uint16_t(v))
        : "cc");
    a = r;
  }
  return true;
#else
  (void)a, (void)cf, (void)vf, (void)z, (void)n, (void)v;
  return false;
#endif
}

// A 16-bit register moved by 1 in place, Z and N from the host's
// increment or decrement (no test of the value).
template <bool kUp>
[[gnu::always_inline]] inline bool host_step16(uint16_t& r, uint8_t& z, uint8_t& n) {
#if HALVEX_HOST_X86_ASM
  if constexpr (kUp)
    asm("incw %[r]\n\tsete %[z]\n\tsets %[n]" : [r] "+m"(r), [z] "=m"(z), [n] "=m"(n) : : "cc");
  else
    asm("decw %[r]\n\tsete %[z]\n\tsets %[n]" : [r] "+m"(r), [z] "=m"(z), [n] "=m"(n) : : "cc");
  return true;
#else
  (void)r, (void)z, (void)n;
  return false;
#endif
}
