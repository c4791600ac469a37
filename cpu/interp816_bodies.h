// The opcode bodies: each opcode's instruction made from the addressing
// modes and operation families for a variant, and the rows of the bodies
// on the callbacks and on counted pages. Part of the instruction set
// (cpu/interp816_ops.h).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "cpu/interp816_alu.h"

// The addressing mode of an opcode's data operand, from op65816.def. A
// mode without one there (implied, branches, jumps, moves, pushes) is no
// constant expression here: a body that takes an operand by it does not
// compile.
constexpr Mode interp816_data_mode(Op816Mode m) {
  switch (m) {
    case Op816Mode::mode_immM:
    case Op816Mode::mode_immX: return IMM;
    case Op816Mode::mode_dp: return DP;
    case Op816Mode::mode_dpx: return DPX;
    case Op816Mode::mode_dpy: return DPY;
    case Op816Mode::mode_dpind: return DPIND;
    case Op816Mode::mode_dpindx: return DPXIND;
    case Op816Mode::mode_dpindy: return DPINDY;
    case Op816Mode::mode_dplong: return DPLONG;
    case Op816Mode::mode_dplongy: return DPLONGY;
    case Op816Mode::mode_abs: return ABS;
    case Op816Mode::mode_absx: return ABSX;
    case Op816Mode::mode_absy: return ABSY;
    case Op816Mode::mode_long: return LONG;
    case Op816Mode::mode_longx: return LONGX;
    case Op816Mode::mode_sr: return SR;
    case Op816Mode::mode_srindy: return SRINDY;
    default: throw "no data operand in this addressing mode";
  }
}
template <int OP>
constexpr Mode kMode = interp816_data_mode(kOpInfo[OP].mode);
// The shifts, rotates, INC and DEC by their operation (rmw_fn), -1 for
// every other opcode.
template <int OP>
constexpr int kRmwOp = kOpInfo[OP].is("ASL")   ? 0
                       : kOpInfo[OP].is("ROL") ? 1
                       : kOpInfo[OP].is("LSR") ? 2
                       : kOpInfo[OP].is("ROR") ? 3
                       : kOpInfo[OP].is("INC") ? 4
                       : kOpInfo[OP].is("DEC") ? 5
                                               : -1;

template <Interp816Variant V, int OP>
[[gnu::always_inline]] inline void interp816_doOpcode(Interp816*& c, Step& st) {
  [[maybe_unused]] constexpr uint8_t op = uint8_t(OP);
  constexpr OpInfo kOp = kOpInfo[OP];
  do {
    // The operations on a data operand, each in its opcode's addressing
    // mode (kMode).
    if constexpr (kOp.is("ORA")) { op_ora<V>(c, opM<V, kMode<OP>>(c, st)); break; }
    if constexpr (kOp.is("AND")) { op_and<V>(c, opM<V, kMode<OP>>(c, st)); break; }
    if constexpr (kOp.is("EOR")) { op_eor<V>(c, opM<V, kMode<OP>>(c, st)); break; }
    if constexpr (kOp.is("ADC")) { op_adc<V>(c, opM<V, kMode<OP>>(c, st)); break; }
    if constexpr (kOp.is("LDA")) { op_lda<V>(c, opM<V, kMode<OP>>(c, st)); break; }
    if constexpr (kOp.is("CMP")) { op_cmp<V>(c, opM<V, kMode<OP>>(c, st)); break; }
    if constexpr (kOp.is("SBC")) { op_sbc<V>(c, opM<V, kMode<OP>>(c, st)); break; }
    if constexpr (kOp.is("STA")) { storeM<V, kMode<OP>>(c, st, &C::a); break; }
    if constexpr (kOp.is("STZ")) { storeM<V, kMode<OP>>(c, st, nullptr); break; }
    if constexpr (kOp.is("BIT")) {
      if constexpr (kMode<OP> == IMM) {
        uint16_t v = opM<V, IMM>(c, st);
        c->z = V.m8 ? uint8_t(low_byte(c->a) & v) == 0 : (c->a & v) == 0;
      } else {
        op_bit_mem<V>(c, opM<V, kMode<OP>>(c, st));
      }
      break;
    }
    // Shifts, rotates, INC, DEC: on A, or read-modify-write in memory.
    if constexpr (kRmwOp<OP> >= 0) {
      if constexpr (kOp.mode == Op816Mode::mode_acc)
        rmw_acc<V, kRmwOp<OP>>(c);
      else
        rmw_mem<V, kRmwOp<OP>, kMode<OP>>(c, st);
      break;
    }
    if constexpr (kOp.is("TSB") || kOp.is("TRB")) { tsb_trb<V, kOp.is("TSB"), kMode<OP>>(c, st); break; }
    // Index loads, stores, compares.
    if constexpr (kOp.is("LDX")) { set_index_x<V>(c, opX<V, kMode<OP>>(c, st)); break; }
    if constexpr (kOp.is("LDY")) { set_index_y<V>(c, opX<V, kMode<OP>>(c, st)); break; }
    if constexpr (kOp.is("STX")) { storeX<V, kMode<OP>>(c, st, &C::x); break; }
    if constexpr (kOp.is("STY")) { storeX<V, kMode<OP>>(c, st, &C::y); break; }
    if constexpr (kOp.is("CPX")) { op_cmp_w(c, c->x, opX<V, kMode<OP>>(c, st), V.x8); break; }
    if constexpr (kOp.is("CPY")) { op_cmp_w(c, c->y, opX<V, kMode<OP>>(c, st), V.x8); break; }

    // Branches.
    if constexpr (OP == 0x10) { branch<V, &C::n, false>(c, st); break; }
    if constexpr (OP == 0x30) { branch<V, &C::n, true>(c, st); break; }
    if constexpr (OP == 0x50) { branch<V, &C::v, false>(c, st); break; }
    if constexpr (OP == 0x70) { branch<V, &C::v, true>(c, st); break; }
    if constexpr (OP == 0x90) { branch<V, &C::c, false>(c, st); break; }
    if constexpr (OP == 0xB0) { branch<V, &C::c, true>(c, st); break; }
    if constexpr (OP == 0xD0) { branch<V, &C::z, false>(c, st); break; }
    if constexpr (OP == 0xF0) { branch<V, &C::z, true>(c, st); break; }
    if constexpr (OP == 0x80) {
      const uint32_t d = branch_offset(fetch8<V>(c, st));
      c->pc = uint16_t(c->pc + d);
      break;
    }
    if constexpr (OP == 0x82) {
      uint16_t d = fetch16<V>(c, st);
      c->pc = uint16_t(c->pc + d);
      break;
    }

    // Jumps, calls, returns.
    if constexpr (OP == 0x4C) { c->pc = fetch16<V>(c, st); break; }
    if constexpr (OP == 0x5C) {
      uint32_t t = fetch24<V>(c, st);
      c->pc = uint16_t(t);
      c->pb = uint8_t(t >> 16);
      break;
    }
    if constexpr (OP == 0x6C) {
      uint16_t n = fetch16<V>(c, st);
      c->pc = rd16<V>(c, n, uint16_t(n + 1));
      break;
    }
    if constexpr (OP == 0x7C) {
      uint16_t n = uint16_t(fetch16<V>(c, st) + c->x);
      uint32_t bank = uint32_t(c->pb) << 16;
      c->pc = rd16<V>(c, bank | n, bank | uint16_t(n + 1));
      break;
    }
    if constexpr (OP == 0xDC) {
      uint16_t n = fetch16<V>(c, st);
      uint16_t w = rd16<V>(c, n, uint16_t(n + 1));
      c->pb = rd8<V>(c, uint16_t(n + 2));
      c->pc = w;
      break;
    }
    if constexpr (OP == 0x20) {
      if constexpr (V.bus != kBusCallbacks) {
        // (The target owed, and counted with the pushes where one write
        // page takes both.)
        const uint16_t t = fetch_owed<V, ABS>(c, st);
        const uint16_t ret = uint16_t(c->pc - 1);
        const uint16_t s0 = c->s, s1 = stack_down(c, s0);
        if (store_pair_owed<V, ABS>(c, s0, uint8_t(ret >> 8), s1, uint8_t(ret))) [[likely]] {
          c->s = stack_down(c, s1);
          c->pc = t;
        } else {
          interp816_take(c, jsr_push_slow<V>(c, t));
        }
        break;
      }
      if constexpr (V.bus == kBusCallbacks) {
        // (The target waits in the working room across the pushes, and
        // the return address, the operand's last byte, is taken from PC
        // again after each call (shape "working room"). PC moves once, to
        // the target, at the end.)
        const uint8_t lo = c->read8(c->owner, operand_addr<1>(c));
        std::memcpy(&interp816_work(c).word, &lo, 1);  // (little-endian)
        const uint8_t hi = c->read8(c->owner, operand_addr<2>(c));
        std::memcpy(reinterpret_cast<uint8_t*>(&interp816_work(c).word) + 1, &hi, 1);
        // (Write pages and the mode tested once for both pushes: the
        // owner changes the pages only between steps, and S moves freely
        // in native mode; both in one test.)
        if ((reinterpret_cast<uintptr_t>(c->write_pages) | c->e) != 0) [[unlikely]] {
          push8<V>(c, uint8_t((c->pc + 1) >> 8));
          push8<V>(c, uint8_t(c->pc + 1));
        } else {
          c->write8(c->owner, c->s, uint8_t((c->pc + 1) >> 8));
          c->write8(c->owner, sp_moved<-1>(c), uint8_t(c->pc + 1));
          c->s = uint16_t(c->s - 1);
        }
        c->pc = interp816_work(c).word;
        break;
      }
      uint16_t t = fetch16<V>(c, st);
      push16<V>(c, uint16_t(c->pc - 1));
      c->pc = t;
      break;
    }
    if constexpr (OP == 0xFC) {
      uint16_t n = fetch16<V>(c, st);
      push16_free<V>(c, uint16_t(c->pc - 1));
      stack_page1(c);
      uint16_t p = uint16_t(n + c->x);
      uint32_t bank = uint32_t(c->pb) << 16;
      c->pc = rd16<V>(c, bank | p, bank | uint16_t(p + 1));
      break;
    }
    if constexpr (OP == 0x22) {
      const uint32_t target = fetch24<V>(c, st);
      const uint16_t t = uint16_t(target);
      const uint8_t bank = uint8_t(target >> 16);
      push8_free<V>(c, c->pb);
      push16_free<V>(c, uint16_t(c->pc - 1));
      stack_page1(c);
      c->pc = t;
      c->pb = bank;
      break;
    }
    if constexpr (OP == 0x60) { c->pc = uint16_t(pull16<V>(c, st) + 1); break; }
    if constexpr (OP == 0x6B) {
      c->pc = uint16_t(pull16_free<V>(c, st) + 1);
      c->pb = pull8_free<V>(c, st);
      stack_page1(c);
      break;
    }
    if constexpr (OP == 0x40) {
      bool emu = c->e != 0;
      Interp816RtiFrame f = interp816_pull_rti_frame(c->owner, c->read8, c->s, emu, c->pb);
      c->s = f.s;
      interp816_unpack_flags(c, f.p);
      c->pc = f.pc;
      c->pb = f.pb;
      if (!emu) st.cy++;
      break;
    }

    // Stack.
    if constexpr (OP == 0x48) {
      if constexpr (V.m8) {
        push8<V>(c, low_byte(c->a));
      } else {
        st.cy++;
        push16<V>(c, c->a);
      }
      break;
    }
    if constexpr (OP == 0x68) {
      if constexpr (V.m8) {
        set_a<V>(c, pull8<V>(c, st));
      } else {
        st.cy++;
        set_a<V>(c, pull16<V>(c, st));
      }
      break;
    }
    if constexpr (OP == 0xDA || OP == 0x5A) {
      uint16_t r = op == 0xDA ? c->x : c->y;
      if constexpr (V.x8) {
        push8<V>(c, uint8_t(r));
      } else {
        st.cy++;
        push16<V>(c, r);
      }
      break;
    }
    if constexpr (OP == 0xFA || OP == 0x7A) {
      uint16_t v;
      if constexpr (V.x8) {
        v = pull8<V>(c, st);
      } else {
        st.cy++;
        v = pull16<V>(c, st);
      }
      if (op == 0xFA)
        set_index_x<V>(c, v);
      else
        set_index_y<V>(c, v);
      break;
    }
    if constexpr (OP == 0x08) { push8<V>(c, flags(c)); break; }
    if constexpr (OP == 0x28) { interp816_unpack_flags(c, pull8<V>(c, st)); break; }
    if constexpr (OP == 0x8B) { push8<V>(c, c->db); break; }
    if constexpr (OP == 0xAB) {
      c->db = pull8_free<V>(c, st);
      stack_page1(c);
      nz8(c, c->db);
      break;
    }
    if constexpr (OP == 0x0B) {
      push16_free<V>(c, c->dp);
      stack_page1(c);
      break;
    }
    if constexpr (OP == 0x2B) {
      c->dp = pull16_free<V>(c, st);
      stack_page1(c);
      nz16(c, c->dp);
      break;
    }
    if constexpr (OP == 0x4B) { push8<V>(c, c->pb); break; }
    if constexpr (OP == 0xF4) {
      if constexpr (V.bus != kBusCallbacks) {
        const uint16_t v = fetch_owed<V, ABS>(c, st);
        push16_owed<V, true>(c, v, v);
        stack_page1(c);
        break;
      }
      push16_free<V>(c, fetch16<V>(c, st));
      stack_page1(c);
      break;
    }
    if constexpr (OP == 0xD4) {
      uint8_t n = fetch8<V>(c, st);
      dp_penalty(c, st);
      uint32_t p = (c->dp + n) & 0xFFFF;
      push16_free<V>(c, rd16<V>(c, p, (p + 1) & 0xFFFF));
      stack_page1(c);
      break;
    }
    if constexpr (OP == 0x62) {
      uint16_t d = fetch16<V>(c, st);
      push16_free<V>(c, uint16_t(c->pc + d));
      stack_page1(c);
      break;
    }

    // Transfers.
    if constexpr (OP == 0xAA) { set_index_x<V>(c, V.x8 ? low_byte(c->a) : c->a); break; }
    if constexpr (OP == 0xA8) { set_index_y<V>(c, V.x8 ? low_byte(c->a) : c->a); break; }
    if constexpr (OP == 0xBA) { set_index_x<V>(c, c->s); break; }
    if constexpr (OP == 0x9B) { set_index_y<V>(c, c->x); break; }
    if constexpr (OP == 0xBB) { set_index_x<V>(c, c->y); break; }
    if constexpr (OP == 0x8A) { set_a<V>(c, c->x); break; }
    if constexpr (OP == 0x98) { set_a<V>(c, c->y); break; }
    if constexpr (OP == 0x5B) {
      c->dp = c->a;
      nz16(c, c->dp);
      break;
    }
    if constexpr (OP == 0x7B) {
      c->a = c->dp;
      nz16(c, c->a);
      break;
    }
    if constexpr (OP == 0x3B) {
      c->a = c->s;
      nz16(c, c->a);
      break;
    }
    if constexpr (OP == 0x1B) {
      c->s = c->e ? uint16_t(0x100 | (c->a & 0xFF)) : c->a;
      break;
    }
    if constexpr (OP == 0x9A) {
      c->s = c->e ? uint16_t(0x100 | (c->x & 0xFF)) : c->x;
      break;
    }
    if constexpr (OP == 0xEB) {
      // (At 8 bits the bodies stored A's low byte alone: the two bytes
      // loaded apart. At 16 bits they stored A whole, and a byte load of
      // its high half waits for that store as a word load would wait for
      // a byte: A rotated in place.)
      if constexpr (V.m8) {
        uint8_t lo, hi;
        bytes_apart(c->a, lo, hi);
        c->a = uint16_t(hi | lo << 8);
        nz8(c, hi);
      } else {
        c->a = uint16_t((c->a >> 8) | (c->a << 8));
        nz8(c, c->a);
      }
      break;
    }

    // Flags.
    if constexpr (OP == 0x18) { c->c = 0; break; }
    if constexpr (OP == 0x38) { c->c = 1; break; }
    if constexpr (OP == 0x58) { c->i = 0; break; }
    if constexpr (OP == 0x78) { c->i = 1; break; }
    if constexpr (OP == 0xD8) { c->d = 0; break; }
    if constexpr (OP == 0xF8) { c->d = 1; break; }
    if constexpr (OP == 0xB8) { c->v = 0; break; }
    if constexpr (OP == 0xC2 || OP == 0xE2) { rep_sep<V, OP == 0xE2>(c, st); break; }
    if constexpr (OP == 0xFB) {
      uint8_t t = c->c;
      c->c = c->e;
      c->e = t;
      width_rules(c);
      break;
    }

    // Register increments.
    if constexpr (OP == 0xE8) { index_step<V, true>(c, c->x); break; }
    if constexpr (OP == 0xCA) { index_step<V, false>(c, c->x); break; }
    if constexpr (OP == 0xC8) { index_step<V, true>(c, c->y); break; }
    if constexpr (OP == 0x88) { index_step<V, false>(c, c->y); break; }

    // Block moves.
    if constexpr (OP == 0x54) { block_move<V>(c, st, 1); break; }
    if constexpr (OP == 0x44) { block_move<V>(c, st, -1); break; }

    // Software interrupts and specials.
    if constexpr (OP == 0x00) {
      if (c->brk_hook_enabled) break;
      software_interrupt<V>(c, st, INTERP816_INT_BRK);
      break;
    }
    if constexpr (OP == 0x02) { software_interrupt<V>(c, st, INTERP816_INT_COP); break; }
    if constexpr (OP == 0xCB) { c->waiting = 1; break; }
    if constexpr (OP == 0xDB) { c->stopped = 1; break; }
    if constexpr (OP == 0x42) { fetch8<V>(c, st); break; }
    if constexpr (OP == 0xEA) { break; }
  } while (0);
}

// The opcodes with no operand bytes (and BRK, whose signature byte is
// not read while its hook is on).
template <int OP>
constexpr bool kNoOperandBytes = OP == 0x00 || kOpInfo[OP].length(true, true) == 1;

// Runs the instruction from its base cycle count and counts its cycles;
// returns them. (The count is kept apart from the record: the bus
// callbacks and the byte stores through the pages could otherwise change
// it for all the compiler knows, and it would be stored and read again
// around each.)
template <Interp816Variant V, int OP>
[[gnu::always_inline]] inline int interp816_op_run(Interp816* c, Step& st) {
  interp816_doOpcode<V, OP>(c, st);
  if (st.dp_cycle && (c->dp & 0xFF)) st.cy++;
  // (Shape "count is the result", bench/interp816_bench.cpp.)
  asm("" : "+r"(st.cy));
  g_interp816_cycles += st.cy;
  return int(st.cy);
}
template <Interp816Variant V, int OP>
int interp816_op_body(Interp816* c) {
  static_assert(!V.in_page);
  Step st{kInterp816BaseCycles[OP], nullptr, 0};
  return interp816_op_run<V, OP>(c, st);
}
// A width row (M8 << 1 | X8) of the bodies on the callbacks.
template <int W, size_t... I>
constexpr std::array<Interp816Body, 256> interp816_make_row(std::index_sequence<I...>) {
  return {&interp816_op_body<interp816_variant(interp816_shared_widths(W, int(I)), kBusCallbacks), int(I)>...};
}
// The bodies on counted pages (see Interp816CountedBody): the operand
// bytes at `at`, counted and put on the bus by the step as their fetches
// would have left them (and the opcode on the bus where it has no operand
// bytes). Those with operand bytes move PC past them, the others set it
// from pc. BRK alone reads, counts and puts on the bus its signature byte
// itself, where its hook is off.
constexpr Interp816Variant interp816_counted_variant(int widths, int op) {
  return interp816_variant(widths, kBusCounted, true, kInterp816OperandBytes[widths][op] > 1, false, op != 0x00);
}
template <Interp816Variant V, int OP>
int interp816_op_body_at(Interp816* c, const uint8_t* at, uint16_t pc) {
  static_assert(V.in_page);
  if constexpr (kNoOperandBytes<OP>) c->pc = pc;
  Step st{kInterp816BaseCycles[OP], at, pc};
  return interp816_op_run<V, OP>(c, st);
}
template <int W, size_t... I>
constexpr std::array<Interp816CountedBody, 256> interp816_make_counted_row(std::index_sequence<I...>) {
  return {&interp816_op_body_at<interp816_counted_variant(interp816_shared_widths(W, int(I)), int(I)), int(I)>...};
}
