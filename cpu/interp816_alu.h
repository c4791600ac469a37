// The 65C816's operation families for the opcode bodies: the arithmetic
// and logic on A with their flags (binary and decimal), read-modify-write,
// and control (branches, the index registers, REP and SEP, interrupts,
// block moves). Part of the instruction set (cpu/interp816_ops.h).
#pragma once
#include <array>
#include <cstdint>
#include <cstring>

#include "cpu/interp816_addressing.h"

namespace {

// ---- ALU -----------------------------------------------------------------------

template <Interp816Variant V>
[[gnu::always_inline]] inline void set_a(C*& c, uint32_t r) {
  if constexpr (V.m8) {
    const uint8_t lo = uint8_t(r);
    std::memcpy(&c->a, &lo, 1);  // (the low byte alone, little-endian)
    nz8(c, r);
  } else {
    c->a = uint16_t(r);
    nz16(c, r);
  }
}

template <Interp816Variant V>
[[gnu::always_inline]] inline uint16_t acc(const C* c) {
  if constexpr (V.m8) return low_byte(c->a);
  return c->a;
}
template <Interp816Variant V>
[[gnu::always_inline]] inline void op_ora(C*& c, uint16_t v) { set_a<V>(c, acc<V>(c) | v); }
template <Interp816Variant V>
[[gnu::always_inline]] inline void op_and(C*& c, uint16_t v) { set_a<V>(c, acc<V>(c) & v); }
template <Interp816Variant V>
[[gnu::always_inline]] inline void op_eor(C*& c, uint16_t v) { set_a<V>(c, acc<V>(c) ^ v); }
template <Interp816Variant V>
[[gnu::always_inline]] inline void op_lda(C*& c, uint16_t v) { set_a<V>(c, v); }

[[gnu::always_inline]] inline void op_cmp_w(C*& c, uint16_t reg, uint16_t v, bool eight) {
  // (C as no borrow out of the subtraction at its width, which the
  // compiler then takes from the subtraction's own flags; on x86 Z and N
  // too, with no test of the difference.)
  if (host_compare(reg, v, eight, c->c, c->z, c->n)) return;
  if (eight) {
    uint8_t r;
    c->c = !__builtin_sub_overflow(uint8_t(reg), uint8_t(v), &r);
    nz8(c, r);
  } else {
    uint16_t r;
    c->c = !__builtin_sub_overflow(reg, v, &r);
    nz16(c, r);
  }
}
template <Interp816Variant V>
[[gnu::always_inline]] inline void op_cmp(C*& c, uint16_t v) { op_cmp_w(c, acc<V>(c), v, V.m8); }

// A binary add of v and C to A at V's width, A, C, V, Z and N set from
// it, for the batch's own steps (V.binary), which meet C as 0 or 1 (see
// interp816_run_batch): the host's add with carry where it has one
// (host_add_carry). (SBC adds v's complement.) False where the host has
// none: the bodies' own sums.
template <Interp816Variant V>
[[gnu::always_inline]] inline bool binary_add_carry(C*& c, uint32_t v) {
  if constexpr (V.binary) return host_add_carry<V.m8>(c->a, c->c, c->v, c->z, c->n, v);
  (void)c;
  (void)v;
  return false;
}

// (V in both: the result's sign differs from each operand's, which is the
// operands agreeing in sign and the result not, without a complement.)
template <Interp816Variant V>
[[gnu::always_inline]] inline void op_adc(C*& c, uint16_t value) {
  if (binary_add_carry<V>(c, value)) return;
  if constexpr (V.m8) {
    uint32_t a = low_byte(c->a), v = value & 0xFF, r;
    if (!V.binary && c->d) {
      r = (a & 0x0F) + (v & 0x0F) + c->c;
      if (r >= 0x0A) r = ((r + 0x06) & 0x0F) | 0x10;
      r = r + (a & 0xF0) + (v & 0xF0);
      set_sign8(c->v, (a ^ r) & (v ^ r));
      if (r > 0x9F) r += 0x60;
    } else {
      r = a + v + c->c;
      set_sign8(c->v, (a ^ r) & (v ^ r));
    }
    c->c = r > 0xFF;
    set_a<V>(c, r);
  } else {
    uint32_t a = c->a, v = value, r;
    if (!V.binary && c->d) {
      r = (a & 0x000F) + (v & 0x000F) + c->c;
      if (r >= 0x000A) r = ((r + 0x0006) & 0x000F) | 0x0010;
      r = (a & 0x00F0) + (v & 0x00F0) + r;
      if (r >= 0x00A0) r = ((r + 0x0060) & 0x00FF) | 0x0100;
      r = (a & 0x0F00) + (v & 0x0F00) + r;
      if (r >= 0x0A00) r = ((r + 0x0600) & 0x0FFF) | 0x1000;
      r = (a & 0xF000) + (v & 0xF000) + r;
      set_sign16(c->v, (a ^ r) & (v ^ r));
      if (r > 0x9FFF) r += 0x6000;
    } else {
      r = a + v + c->c;
      set_sign16(c->v, (a ^ r) & (v ^ r));
    }
    c->c = r > 0xFFFF;
    set_a<V>(c, r);
  }
}

template <Interp816Variant V>
[[gnu::always_inline]] inline void op_sbc(C*& c, uint16_t value) {
  if (binary_add_carry<V>(c, uint16_t(~value))) return;
  if constexpr (V.m8) {
    int32_t a = low_byte(c->a), v = ~value & 0xFF, r;
    if (!V.binary && c->d) {
      r = (a & 0x0F) + (v & 0x0F) + c->c;
      if (r <= 0x0F) r = (r - 0x06) & (r < 0x06 ? 0x0F : 0x1F);
      r = r + (a & 0xF0) + (v & 0xF0);
      set_sign8(c->v, (a ^ r) & (v ^ r));
      c->c = r > 0xFF;
      if (r < 0x100) r -= 0x60;
    } else {
      r = a + v + c->c;
      set_sign8(c->v, (a ^ r) & (v ^ r));
      c->c = r > 0xFF;
    }
    set_a<V>(c, uint32_t(r));
  } else {
    int32_t a = c->a, v = ~value & 0xFFFF, r;
    if (!V.binary && c->d) {
      r = (a & 0x000F) + (v & 0x000F) + c->c;
      if (r <= 0x000F) r = (r - 0x0006) & (r < 0x0006 ? 0x000F : 0x001F);
      r = (a & 0x00F0) + (v & 0x00F0) + r;
      if (r <= 0x00FF) r = (r - 0x0060) & (r < 0x0060 ? 0x00FF : 0x01FF);
      r = (a & 0x0F00) + (v & 0x0F00) + r;
      if (r <= 0x0FFF) r = (r - 0x0600) & (r < 0x0600 ? 0x0FFF : 0x1FFF);
      r = (a & 0xF000) + (v & 0xF000) + r;
      set_sign16(c->v, (a ^ r) & (v ^ r));
      c->c = r > 0xFFFF;
      if (r < 0x10000) r -= 0x6000;
    } else {
      r = a + v + c->c;
      set_sign16(c->v, (a ^ r) & (v ^ r));
      c->c = r > 0xFFFF;
    }
    set_a<V>(c, uint32_t(r));
  }
}

template <Interp816Variant V>
[[gnu::always_inline]] inline void op_bit_mem(C*& c, uint16_t v) {
  if constexpr (V.m8) {
    c->z = uint8_t(low_byte(c->a) & v) == 0;
    c->n = (v >> 7) & 1;
    c->v = (v >> 6) & 1;
  } else {
    c->z = (c->a & v) == 0;
    c->n = (v >> 15) & 1;
    c->v = (v >> 14) & 1;
  }
}

// ---- Read-modify-write ---------------------------------------------------------

// Returns the result at the given width; sets C where the operation does.
template <int OP>
[[gnu::always_inline]] inline uint32_t rmw_fn(C*& c, uint32_t v, bool eight) {
  uint32_t top = eight ? 0x80 : 0x8000;
  uint32_t mask = eight ? 0xFF : 0xFFFF;
  uint32_t r;
  if constexpr (OP == 0) {  // ASL
    c->c = (v & top) != 0;
    r = (v << 1) & mask;
  } else if constexpr (OP == 1) {  // ROL
    r = ((v << 1) | c->c) & mask;
    c->c = (v & top) != 0;
  } else if constexpr (OP == 2) {  // LSR
    c->c = v & 1;
    r = v >> 1;
  } else if constexpr (OP == 3) {  // ROR
    r = (v >> 1) | (c->c ? top : 0);
    c->c = v & 1;
  } else if constexpr (OP == 4) {  // INC
    r = (v + 1) & mask;
  } else {  // DEC
    r = (v - 1) & mask;
  }
  if (eight)
    nz8(c, r);
  else
    nz16(c, r);
  return r;
}

template <Interp816Variant V, int OP>
[[gnu::always_inline]] inline void rmw_acc(C*& c) {
  if constexpr (V.m8) {
    const uint8_t r = uint8_t(rmw_fn<OP>(c, low_byte(c->a), true));
    std::memcpy(&c->a, &r, 1);  // (the low byte alone, little-endian)
  } else {
    c->a = uint16_t(rmw_fn<OP>(c, c->a, false));
  }
}

template <Interp816Variant V, int OP, Mode M>
[[gnu::always_inline]] inline void rmw_mem(C*& c, Step& st) {
  if constexpr (kOwedRead<V, M>) {
    // (The operand owed and counted with the read.)
    const uint16_t n = fetch_owed<V, M>(c, st);
    const Addr a = ea_of<V, M, RMW>(c, st, n);
    if constexpr (V.m8) {
      const uint8_t v = uint8_t(read_owed<true, V, M>(c, a, n));
      wr8<V>(c, a.lo, uint8_t(rmw_fn<OP>(c, v, true)));
    } else {
      st.cy += 2;
      const uint16_t v = read_owed<false, V, M>(c, a, n);
      wr16<V, kLinearMode<M>>(c, a.lo, a.hi, uint16_t(rmw_fn<OP>(c, v, false)), 1);
    }
    return;
  }
  Addr a = ea<V, M, RMW>(c, st);
  if constexpr (V.m8 && !V.paged && (V.bus == kBusCallbacks || V.in_page)) {
    // (The address waits in the working room across the read's call, in
    // the batch's own steps too: shape "working room".)
    interp816_work(c).held = a.lo;
    const uint8_t v = rd8<V>(c, a.lo);
    wr8<V>(c, interp816_work(c).held, uint8_t(rmw_fn<OP>(c, v, true)));
  } else if constexpr (V.m8) {
    uint8_t v = rd8_of<V, true>(c, st, a.lo);
    wr8_of<V>(c, st, a.lo, uint8_t(rmw_fn<OP>(c, v, true)));
  } else {
    st.cy += 2;
    uint16_t v = rd16_of<V, kLinearMode<M>, true>(c, st, a.lo, a.hi);
    wr16_of<V, kLinearMode<M>>(c, st, a.lo, a.hi, uint16_t(rmw_fn<OP>(c, v, false)), 1);
  }
}

// TSB (set = true) / TRB.
template <Interp816Variant V, bool SET, Mode M>
[[gnu::always_inline]] inline void tsb_trb(C*& c, Step& st) {
  Addr a = ea<V, M, RMW>(c, st);
  if constexpr (V.m8) {
    uint8_t v = rd8_of<V, true>(c, st, a.lo);
    const uint8_t lo = low_byte(c->a);
    c->z = (lo & v) == 0;
    wr8_of<V>(c, st, a.lo, SET ? uint8_t(v | lo) : uint8_t(v & ~lo));
  } else {
    st.cy += 2;
    uint16_t v = rd16_of<V, kLinearMode<M>, true>(c, st, a.lo, a.hi);
    c->z = (c->a & v) == 0;
    wr16_of<V, kLinearMode<M>>(c, st, a.lo, a.hi, SET ? uint16_t(v | c->a) : uint16_t(v & ~c->a), 1);
  }
}

// ---- Control -------------------------------------------------------------------

// A relative branch's offset, sign-extended to 32 bits on its own. (The
// compiler would widen it to 16 bits, into the low half of a register
// that keeps its upper bits: the widening then waits for whatever last
// wrote that register, the step before's load of its next step, and the
// next opcode's place waits with it. Shape "offset widened whole",
// bench/interp816_bench.cpp.)
// (taken: the offset, else 0.)
[[gnu::always_inline]] inline uint32_t branch_offset(uint8_t d, bool taken = true) {
  uint32_t v = taken ? uint32_t(int32_t(int8_t(d))) : 0u;
  asm("" : "+r"(v));
  return v;
}

// Taken while flag F is set (kSet) or clear. Through the callbacks the
// flag is read once the offset is in (the callbacks leave the CPU's
// registers alone; shape "working room").
template <Interp816Variant V, uint8_t Regs816::*F, bool kSet>
[[gnu::always_inline]] inline void branch(C*& c, Step& st) {
  if constexpr (V.bus == kBusCallbacks) {
    // (PC moved once, past the offset in place where not taken, else to
    // the target.)
    const int8_t d = int8_t(c->read8(c->owner, operand_addr<1>(c)));
    if ((c->*F != 0) == kSet) {
      c->pc = uint16_t(c->pc + 1 + d);
      st.cy++;
    } else {
      c->pc = uint16_t(c->pc + 1);
    }
  } else {
    // (The offset taken from its place as fetch8 takes it, but PC stored
    // once, past it or at the target.)
    const bool cond = (c->*F != 0) == kSet;
    uint16_t pc;
    const uint8_t* p;
    fetch_in_op_page<V>(st, pc, p);
    const uint8_t d = p[0];
    st.at += 1;
    st.pc = uint16_t(pc + 1);
    if constexpr (!V.bus_left) *c->open_bus = d;
    op_page_count<V>(c, pc, 1);
    c->pc = uint16_t(pc + 1 + branch_offset(d, cond));
    st.cy += cond;
  }
}

// An index register (X or Y) set to v at V's index width, Z and N from it.
template <Interp816Variant V>
[[gnu::always_inline]] inline void set_index(C*& c, uint16_t& r, uint16_t v) {
  if constexpr (V.x8) {
    r = v & 0xFF;
    nz8(c, v);
  } else {
    r = v;
    nz16(c, v);
  }
}
template <Interp816Variant V>
[[gnu::always_inline]] inline void set_index_x(C*& c, uint16_t v) { set_index<V>(c, c->x, v); }
template <Interp816Variant V>
[[gnu::always_inline]] inline void set_index_y(C*& c, uint16_t v) { set_index<V>(c, c->y, v); }

// INX, DEX, INY and DEY: the index register r (X or Y) moved by 1, Z
// and N set. At 16 bits on x86 one increment or decrement in place,
// whose zero and sign flags are Z and N (no test of the value); at 8 bits
// as any value is set (the register stored whole, see set_index_x).
template <Interp816Variant V, bool kUp>
[[gnu::always_inline]] inline void index_step(C*& c, uint16_t& r) {
  if constexpr (!V.x8)
    if (host_step16<kUp>(r, c->z, c->n)) return;
  set_index<V>(c, r, uint16_t(kUp ? r + 1 : r - 1));
}
// An operand's X and M bits as the bytes xf and mf lie, X | M << 8.
inline constexpr std::array<uint16_t, 256> kRepSepWidths = [] {
  std::array<uint16_t, 256> t{};
  for (int v = 0; v < 256; v++) t[v] = uint16_t(((v >> 4) & 1) | ((v >> 5) & 1) << 8);
  return t;
}();
// (Out of line: a flag byte past 1, which the unpacking of P puts right.)
template <bool kSet>
INTERP816_NOIPA void rep_sep_unpacked(C* c, uint8_t v) {
  interp816_unpack_flags(c, kSet ? uint8_t(flags(c) | v) : uint8_t(flags(c) & ~v));
}
// REP (set = false) and SEP: while every flag byte holds 0 or 1 (as P
// unpacked leaves them), clearing or setting P's bits is clearing or
// setting the bytes the operand's bits stand for; then the width rules, as
// after any unpacking of P. (X and M, which change as one word, are loaded
// and stored as one, every other byte apart: shape "flag bytes apart",
// bench/interp816_bench.cpp.)
template <Interp816Variant V, bool kSet>
[[gnu::always_inline]] inline void rep_sep(C*& c, Step& st) {
  const uint8_t v = fetch8<V>(c, st);
  // (The batch's own steps looked before the body: see
  // interp816_batch_step_as.)
  if constexpr (!V.pc_left) {
    if (interp816_flag_bytes_odd(c)) [[unlikely]] {
      rep_sep_unpacked<kSet>(c, v);
      return;
    }
  }
  uint16_t x_m;
  std::memcpy(&x_m, &c->xf, 2);
  if (v & 0xCF) [[unlikely]]
    regs816_put_bits(*c, uint8_t(v & 0xCF), kSet ? 1 : 0);
  const uint16_t bits = kRepSepWidths[v];
  x_m = kSet ? uint16_t(x_m | bits) : uint16_t(x_m & ~bits);
  std::memcpy(&c->xf, &x_m, 2);
  if constexpr (V.pc_left) {
    // (The batch's own steps, each run from the row of the widths the
    // bytes held, V's. A row with M or X clear is native mode's: in
    // emulation mode both are set. REP leaves a clear X clear and SEP a
    // set X set, with no test; where X is 8 bits after the step, the index
    // registers' high bytes are cleared, as wherever the width rules run,
    // even where X was 8 bits before and they are 0 already, so that
    // every state comes out as the other ways leave it.)
    if constexpr (V.m8 && V.x8) {
      if (c->e) [[unlikely]] {
        width_rules(c);
        return;
      }
    }
    if constexpr (kSet && V.x8) interp816_index_8bit(c);
    else if constexpr (kSet || V.x8) {
      if (x_m & 1) interp816_index_8bit(c);
    }
    return;
  }
  if (c->e) [[unlikely]] {
    width_rules(c);
    return;
  }
  if (x_m & 1) interp816_index_8bit(c);
}

template <Interp816Variant V>
[[gnu::always_inline]] inline void software_interrupt(C*& c, Step& st, Interp816IntKind kind) {
  fetch8<V>(c, st);  // signature byte
  // (The interrupt entry counts its cycle in the record.)
  c->cycles_used = uint8_t(st.cy);
  interp816_enter_interrupt(c, kind);
  st.cy = c->cycles_used;
}

template <Interp816Variant V>
[[gnu::always_inline]] inline void block_move(C*& c, Step& st, int step) {
  uint8_t dst = fetch8<V>(c, st);
  uint8_t src = fetch8<V, 2>(c, st);
  c->db = dst;
  uint8_t v = rd8<V>(c, (uint32_t(src) << 16) | c->x);
  wr8<V>(c, (uint32_t(dst) << 16) | c->y, v);
  uint16_t before = c->a;
  c->a = uint16_t(c->a - 1);
  c->x = uint16_t(c->x + step);
  c->y = uint16_t(c->y + step);
  if constexpr (V.x8) {
    c->x &= 0xFF;
    c->y &= 0xFF;
  }
  if (before != 0) c->pc = uint16_t(c->pc - 3);
}

}  // namespace
