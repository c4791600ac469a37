// 65C816 instruction set: addressing modes with their bank and wrap rules,
// the operation families, decimal arithmetic and the cycle adjustments.
// The units made from interp816_row.inc make the bodies of every body set
// out of interp816_doOpcode, a row of one width mode each: one per opcode,
// in rows the stepping (interp816.cpp) indexes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "cpu/interp816.h"
#include "cpu/interp816_internal.h"

// What an opcode body is built for. Each variant has its own copy of
// every body, so the width and bus tests are decided when it is compiled.
// (Outside the file's unnamed namespace, as the bodies' other parameters
// are: the bodies stay templates of their own, one copy each, which the
// compiler does not fold into jumps to one another.)
struct Interp816Variant {
  bool m8;  // an 8-bit accumulator (M)
  bool x8;  // 8-bit index registers (X)
  Interp816BusKind bus;
  // The step saw to it that every operand byte lies in the opcode's page
  // (the opcode at most 0xFFC into it) and hands the body their place
  // there, so its fetches test nothing (see kInterp816InPageLast).
  bool in_page;
  // (In-page bodies on counted pages only.) The step has counted the
  // operand bytes with the opcode already (see kInterp816OperandBytes), so
  // the body counts only its data accesses.
  bool precounted;
  // (The batch's own steps of ADC and SBC.) D is clear: the step saw to it
  // (see interp816_op_batch_step).
  bool binary;
  // (The batch's own steps that make no access past their operands.) The
  // last operand byte goes on the bus where the chain ends with the step
  // (see interp816_op_batch_step): the body leaves the bus byte alone.
  bool bus_left;
  // (Those of them that leave PC just past their operands, the width
  // changes among the quiet ones too, and the paged ones that do, see
  // below.) So does PC, which the body leaves alone.
  bool pc_left;
  // (The batch's own steps of a few plain accesses.) The step saw to it
  // that every data access of the body lies in an open page (see
  // batch_step_paged): the body has no way to the callbacks.
  bool paged;
};
// The variant for a width row (M8 << 1 | X8, the rows' index).
inline constexpr Interp816Variant interp816_variant(int widths, int bus, bool in_page = false, bool precounted = false,
                                                    bool binary = false, bool bus_left = false,
                                                    bool pc_left = false, bool paged = false) {
  return {(widths & 2) != 0, (widths & 1) != 0, Interp816BusKind(bus), in_page, precounted, binary, bus_left, pc_left,
          paged};
}

namespace {

struct Addr {
  uint32_t lo, hi;
};

enum Mode {
  IMM,
  DP,
  DPX,
  DPY,
  DPIND,     // (dp)
  DPXIND,    // (dp,X)
  DPINDY,    // (dp),Y
  DPLONG,    // [dp]
  DPLONGY,   // [dp],Y
  ABS,
  ABSX,
  ABSY,
  LONG,
  LONGX,
  SR,        // sr,S
  SRINDY,    // (sr,S),Y
};

// Access kind for the indexed-absolute penalty rule.
enum Kind { RD, WR, RMW };

// Whether a mode's operand word is linear (see rd16): all but the direct
// page's own modes.
template <Mode M>
constexpr bool kLinearMode = M != DP && M != DPX && M != DPY;

using C = Interp816;

// A page (or a word's two bytes in one) that the step found open, where
// it looked (Interp816Variant::paged): known so in the body.
template <Interp816Variant V, class P>
[[gnu::always_inline]] inline P* paged_known(P* page) {
  if constexpr (V.paged)
    if (!page) __builtin_unreachable();
  return page;
}
template <Interp816Variant V>
[[gnu::always_inline]] inline bool paged_pair_known(bool pair) {
  if constexpr (V.paged)
    if (!pair) __builtin_unreachable();
  return pair;
}
// The writes of a paged body (Interp816Variant::paged) go to the pages
// the step found, as interp816_write8 and the others serve a page, save
// that the step counts them (with their addresses noted nowhere: see
// batch_step_paged); its reads take the bytes the step read for it (see
// Step::data). The other bodies' accesses go where interp816_read8 and
// the others send them.
template <Interp816Variant V>
[[gnu::always_inline]] inline uint8_t rd8(C*& c, uint32_t a) {
  static_assert(!V.paged, "a paged body's reads take the step's bytes (rd8_of)");
  return interp816_read8<V.bus>(c, a);
}
// The write epoch moved on by a store of n bytes to a write page; a paged
// body leaves it to its step, which knows the bytes its body stores (see
// interp816_batch_step_as).
template <Interp816Variant V>
[[gnu::always_inline]] inline void epoch_moved(C* c, uint32_t n) {
  if constexpr (!V.paged)
    if (c->write_epoch) *c->write_epoch += n;
}
template <Interp816Variant V>
[[gnu::always_inline]] inline void wr8(C*& c, uint32_t a, uint8_t v) {
  if constexpr (V.paged) {
    paged_known<V>(interp816_write_page(c, a))[a & 0xFFF] = v;
    *c->open_bus = v;
    return;
  }
  interp816_write8<V.bus>(c, a, v);
}
// Word accesses; kLinear: hi is lo + 1 wrapped at the bank or the 24-bit
// space (every address but the direct page's, which wraps inside its page
// in emulation mode). (A paged body's two bytes lie in one page.)
template <Interp816Variant V, bool kLinear = false>
[[gnu::always_inline]] inline uint16_t rd16(C*& c, uint32_t lo, uint32_t hi) {
  static_assert(!V.paged, "a paged body's reads take the step's bytes (rd16_of)");
  return interp816_read16<V.bus, kLinear>(c, lo, hi);
}
template <Interp816Variant V, bool kLinear = false>
[[gnu::always_inline]] inline void wr16(C*& c, uint32_t lo, uint32_t hi, uint16_t v, int reversed) {
  if constexpr (V.paged) {
    paged_pair_known<V>(interp816_same_page_pair<kLinear>(lo, hi));
    std::memcpy(paged_known<V>(interp816_write_page(c, lo)) + (lo & 0xFFF), &v, 2);  // (little-endian)
    *c->open_bus = reversed ? uint8_t(v) : uint8_t(v >> 8);
    return;
  }
  interp816_write16<V.bus, kLinear>(c, lo, hi, v, reversed);
}

// What a body keeps of its own while it runs: its cycles so far and, in
// the in-page bodies, the place of its next operand byte in the opcode's
// page with PC there (the step hands them over; see Interp816Variant::in_page).
struct Step {
  uint64_t cy;
  const uint8_t* at;
  uint16_t pc;
  // The direct page's extra cycle (D's low byte not 0) is owed: counted
  // when the body ends (see dp_penalty).
  bool dp_cycle = false;
  // (Paged bodies.) The bytes of the body's data reads, in order, that the
  // step read where it found them (see batch_step_paged): the body takes
  // them from here, the next first, with no second look at the page.
  uint32_t data = 0;
  // (Paged bodies of a plain mode that write.) The place of the written
  // byte (a word's low one) in its write page, as the step found it.
  uint8_t* write_at = nullptr;
  // (Paged returns and pulls.) S after the body's pulls, the place of the
  // last byte the step read for them: each pull leaves S there (nothing
  // looks at S between one pull of a body and the next).
  uint16_t pulled_s = 0;
};

// A paged body's data reads (Interp816Variant::paged) take the next bytes
// of Step::data, with the bus byte as the read would leave it; the other
// bodies' read where rd8 and rd16 send them. kWriteNext: the body's write
// follows, with nothing between that could look at the bus byte, which a
// paged body's read then leaves to it.
template <Interp816Variant V, bool kWriteNext = false>
[[gnu::always_inline]] inline uint8_t rd8_of(C*& c, Step& st, uint32_t a) {
  if constexpr (V.paged) {
    const uint8_t v = uint8_t(st.data);
    st.data >>= 8;
    if constexpr (!kWriteNext) *c->open_bus = v;
    return v;
  } else {
    return rd8<V>(c, a);
  }
}
template <Interp816Variant V, bool kLinear = false, bool kWriteNext = false>
[[gnu::always_inline]] inline uint16_t rd16_of(C*& c, Step& st, uint32_t lo, uint32_t hi) {
  if constexpr (V.paged) {
    const uint16_t w = uint16_t(st.data);
    st.data >>= 16;
    if constexpr (!kWriteNext) *c->open_bus = uint8_t(w >> 8);
    return w;
  } else {
    return rd16<V, kLinear>(c, lo, hi);
  }
}
// A paged body's write of a plain mode goes to the place the step found
// (Step::write_at), the write epoch left to the step (see epoch_moved);
// the other bodies' where wr8 and wr16 send them.
template <Interp816Variant V>
[[gnu::always_inline]] inline void wr8_of(C*& c, Step& st, uint32_t a, uint8_t v) {
  if constexpr (V.paged) {
    *st.write_at = v;
    *c->open_bus = v;
  } else {
    wr8<V>(c, a, v);
  }
}
template <Interp816Variant V, bool kLinear = false>
[[gnu::always_inline]] inline void wr16_of(C*& c, Step& st, uint32_t lo, uint32_t hi, uint16_t v, int reversed) {
  if constexpr (V.paged) {
    std::memcpy(st.write_at, &v, 2);  // (little-endian)
    *c->open_bus = reversed ? uint8_t(v) : uint8_t(v >> 8);
  } else {
    wr16<V, kLinear>(c, lo, hi, v, reversed);
  }
}

// Operand fetches. The bodies on read pages are handed the place of their
// operand bytes (see Step): every operand byte is fetched before any other
// access of the instruction, and the step that runs such a body has them
// in a row for it, counted as their fetches count them where it says so
// (precounted). The bodies on the callbacks read them through read8.
template <Interp816Variant V>
[[gnu::always_inline]] inline void fetch_in_op_page(const Step& st, uint16_t& pc, const uint8_t*& p) {
  static_assert(V.in_page, "the bodies on read pages are handed their operand bytes");
  pc = st.pc;
  p = st.at;
}
// PC past n operand bytes taken at pc from the opcode's page.
template <Interp816Variant V>
[[gnu::always_inline]] inline void fetch_taken(C* c, Step& st, uint16_t pc, int n) {
  if constexpr (!V.pc_left) c->pc = uint16_t(pc + n);
  st.at += n;
  st.pc = uint16_t(pc + n);
}

// Counts n operand bytes read from their page at pc onwards, as the owner
// counts its reads at that page's speed (unless the step did: only BRK's
// signature byte is left to its body).
template <Interp816Variant V>
[[gnu::always_inline]] inline void op_page_count(C* c, uint16_t pc, int n) {
  if constexpr (V.bus == kBusCounted && !V.precounted) {
    const uint32_t last = (uint32_t(c->pb) << 16) | uint16_t(pc + n - 1);
    *c->bus_cycles += uint32_t(n);
    const uint8_t speed = c->page_speed[last >> 12];
    *c->bus_master += uint32_t(n) * (speed & 0x7F);
    if (speed & 0x80) *c->last_bus_addr = last;
  }
}

// Up to three operand bytes taken from their place, PC moved past them,
// the last on the bus and all counted (unless the step did, or puts the
// bus byte there itself) as their single fetches would leave them.
template <Interp816Variant V, int N, typename T>
[[gnu::always_inline]] inline void fetch_from_op_page(C* c, Step& st, T& v) {
  static_assert(N >= 1 && N <= 3 && sizeof(T) == size_t(N < 3 ? N : 4), "one to three bytes, in a value of their width");
  uint16_t pc;
  const uint8_t* p;
  fetch_in_op_page<V>(st, pc, p);
  fetch_taken<V>(c, st, pc, N);
  // (A paged body's data access puts its own byte there after them, with
  // nothing between that could look: shape "paged bus byte once",
  // bench/interp816_bench.cpp.)
  constexpr bool kBus = !V.bus_left && !V.paged;
  if constexpr (N == 1) {
    v = p[0];
    if constexpr (kBus) *c->open_bus = v;
  } else if constexpr (N == 2) {
    std::memcpy(&v, p, 2);  // (one load, little-endian)
    // (The bus byte is loaded again rather than taken from the word:
    // shape "bus byte reloaded", bench/interp816_bench.cpp.)
    if constexpr (kBus) *c->open_bus = p[1];
  } else {
    if constexpr (kBus) *c->open_bus = p[2];
    v = p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
  }
  op_page_count<V>(c, pc, N);
}

// The address N past a in a's bank (the offset wraps, the bank stays), as
// PC moves on.
template <int N>
[[gnu::always_inline]] inline uint32_t in_bank_add(uint32_t a) {
  return host_in_bank_add<N>(a);
}

// Through the callbacks an operand byte's address is taken from the
// opcode's (fetch_pc, which every step that runs these bodies stores as
// K:PC less one: see step_fetch_read), kAt bytes past it in its bank.
template <int kAt>
[[gnu::always_inline]] inline uint32_t operand_addr(const C* c) {
  return in_bank_add<kAt>(interp816_work(c).fetch_pc);
}

// kAt: the operand byte's place past the opcode (1 for an instruction's
// first operand, as everywhere but the second of two fetches).
template <Interp816Variant V, int kAt = 1>
[[gnu::always_inline]] inline uint8_t fetch8(C*& c, Step& st) {
  if constexpr (V.bus != kBusCallbacks) {
    uint8_t v;
    fetch_from_op_page<V, 1>(c, st, v);
    return v;
  }
  const uint8_t v = c->read8(c->owner, operand_addr<kAt>(c));
  c->pc++;
  return v;
}
// Through the callbacks the low byte waits in the working room's word
// and the second byte's address is taken from the opcode's again (shape
// "working room"); PC moves on after both.
template <Interp816Variant V, int kAt = 1>
[[gnu::always_inline]] inline uint16_t fetch16(C*& c, Step& st) {
  if constexpr (V.bus != kBusCallbacks) {
    uint16_t v;
    fetch_from_op_page<V, 2>(c, st, v);
    return v;
  } else {
    const uint8_t lo = c->read8(c->owner, operand_addr<kAt>(c));
    std::memcpy(&interp816_work(c).word, &lo, 1);  // (the low byte alone, little-endian)
    const uint8_t hi = c->read8(c->owner, operand_addr<kAt + 1>(c));
    c->pc = uint16_t(c->pc + 2);
    return uint16_t(uint8_t(interp816_work(c).word) | (hi << 8));
  }
}
template <Interp816Variant V>
[[gnu::always_inline]] inline uint32_t fetch24(C*& c, Step& st) {
  if constexpr (V.bus != kBusCallbacks) {
    // All three bytes at once, counted as the two fetches below would
    // leave them.
    uint32_t v;
    fetch_from_op_page<V, 3>(c, st, v);
    return v;
  }
  const uint16_t w = fetch16<V>(c, st);
  const uint8_t bk = fetch8<V, 3>(c, st);
  return w | (uint32_t(bk) << 16);
}

// Stack: bank 0. Emulation mode keeps S in page 1 for the 6502-era
// instructions; the 65816's own pushes (PEA, PEI, PER, PHD, JSL, ...) run S
// freely and S is put back into page 1 after the instruction. stack_down
// and stack_up: S after a 6502-era push or pull of one byte.
// (Emulation mode is the rare one, laid out of the way: native mode's
// steps run straight through.)
[[gnu::always_inline]] inline uint16_t stack_down(const C* c, uint16_t s) {
  if (c->e) [[unlikely]] return uint16_t(((s - 1) & 0xFF) | 0x100);
  return uint16_t(s - 1);
}
[[gnu::always_inline]] inline uint16_t stack_up(const C* c, uint16_t s) {
  if (c->e) [[unlikely]] return uint16_t(((s + 1) & 0xFF) | 0x100);
  return uint16_t(s + 1);
}
template <Interp816Variant V>
[[gnu::always_inline]] inline void push8(C*& c, uint8_t v) {
  wr8<V>(c, c->s, v);
  c->s = stack_down(c, c->s);
}
template <Interp816Variant V>
[[gnu::always_inline]] inline uint8_t pull8(C*& c, Step& st) {
  if constexpr (V.paged) {
    c->s = st.pulled_s;
    return rd8_of<V>(c, st, 0);
  } else {
    c->s = stack_up(c, c->s);
    return rd8_of<V>(c, st, c->s);
  }
}
// S moved by D where it runs freely, as the next call through the
// callbacks takes it (on x86 one add in the record: shape "S moved in
// place", bench/interp816_bench.cpp).
template <int D>
[[gnu::always_inline]] inline uint16_t sp_moved(C* c) {
  host_move_in_place<D>(c->s);
  return c->s;
}
// (Through the callbacks the low byte waits in the working room's word
// across the second pull's call.)
// (A paged body's pulls take both bytes at once, the bus byte stored
// once.)
template <Interp816Variant V>
[[gnu::always_inline]] inline uint16_t pull16_paged(C*& c, Step& st) {
  c->s = st.pulled_s;
  return rd16_of<V>(c, st, 0, 0);
}
template <Interp816Variant V>
[[gnu::always_inline]] inline uint16_t pull16(C*& c, Step& st) {
  if constexpr (V.paged) return pull16_paged<V>(c, st);
  if constexpr (V.bus == kBusCallbacks) {
    // (Native mode tested once for both bytes: S moves freely there.)
    if (!c->e) [[likely]] {
      const uint8_t lo = c->read8(c->owner, sp_moved<1>(c));
      std::memcpy(&interp816_work(c).word, &lo, 1);  // (the low byte alone, little-endian)
      const uint8_t hi = c->read8(c->owner, sp_moved<1>(c));
      return uint16_t(uint8_t(interp816_work(c).word) | (hi << 8));
    }
    const uint8_t lo = pull8<V>(c, st);
    std::memcpy(&interp816_work(c).word, &lo, 1);  // (the low byte alone, little-endian)
    const uint8_t hi = pull8<V>(c, st);
    return uint16_t(uint8_t(interp816_work(c).word) | (hi << 8));
  }
  uint8_t lo = pull8<V>(c, st);
  uint8_t hi = pull8<V>(c, st);
  return uint16_t(lo | (hi << 8));
}
template <Interp816Variant V>
[[gnu::always_inline]] inline void push8_free(C*& c, uint8_t v) {
  wr8<V>(c, c->s, v);
  c->s--;
}
template <Interp816Variant V>
[[gnu::always_inline]] inline uint8_t pull8_free(C*& c, Step& st) {
  if constexpr (V.paged) return pull8<V>(c, st);
  c->s++;
  return rd8_of<V>(c, st, c->s);
}
// A two-byte push goes in one go when one write page holds both stack
// bytes (looked for where the record has read pages: the owners that set
// write pages without them are not worth the test). kFree: S runs freely
// (the 65816's own pushes), else it keeps to page 1 in emulation mode.
template <Interp816Variant V, bool kFree>
[[gnu::always_inline]] inline void push16_as(C*& c, uint16_t v) {
  const auto down = [](C* r, uint16_t s) { return kFree ? uint16_t(s - 1) : stack_down(r, s); };
  const uint16_t s0 = c->s, s1 = down(c, s0);
  if (V.bus != kBusCallbacks &&
      interp816_store_pair_in_page<V.bus>(c, s0, uint8_t(v >> 8), s1, uint8_t(v))) {
    c->s = down(c, s1);
    return;
  }
  if constexpr (kFree) {
    push8_free<V>(c, uint8_t(v >> 8));
    push8_free<V>(c, uint8_t(v));
  } else {
    push8<V>(c, uint8_t(v >> 8));
    push8<V>(c, uint8_t(v));
  }
}
template <Interp816Variant V>
[[gnu::always_inline]] inline void push16(C*& c, uint16_t v) { push16_as<V, false>(c, v); }
template <Interp816Variant V>
[[gnu::always_inline]] inline void push16_free(C*& c, uint16_t v) { push16_as<V, true>(c, v); }
template <Interp816Variant V>
[[gnu::always_inline]] inline uint16_t pull16_free(C*& c, Step& st) {
  if constexpr (V.paged) return pull16_paged<V>(c, st);
  if constexpr (V.bus == kBusCallbacks) {
    const uint8_t lo = pull8_free<V>(c, st);
    std::memcpy(&interp816_work(c).word, &lo, 1);  // (the low byte alone, little-endian)
    const uint8_t hi = pull8_free<V>(c, st);
    return uint16_t(uint8_t(interp816_work(c).word) | (hi << 8));
  }
  uint8_t lo = pull8_free<V>(c, st);
  uint8_t hi = pull8_free<V>(c, st);
  return uint16_t(lo | (hi << 8));
}
[[gnu::always_inline]] inline void stack_page1(C*& c) {
  if (c->e) [[unlikely]] interp816_stack_page1(c);
}

// A register's low byte, loaded as a byte. An 8-bit width writes the low
// byte alone; a wider load of the register right after such a store cannot
// take its value from the store queue and waits until the store reaches
// the cache, which costs more than the whole step (shape "low byte as a
// byte", bench/interp816_bench.cpp).
[[gnu::always_inline]] inline uint8_t low_byte(const uint16_t& r) {
  uint8_t v;
  std::memcpy(&v, &r, 1);  // (little-endian)
  return v;
}
// Both bytes of a register, each loaded as a byte for the same reason,
// where the low one may have been stored alone. (The empty asm keeps the
// compiler from joining the two loads into one word load, or into a
// rotate of the register in place: shape "both bytes apart",
// bench/interp816_bench.cpp.)
[[gnu::always_inline]] inline void bytes_apart(const uint16_t& r, uint8_t& lo, uint8_t& hi) {
  lo = low_byte(r);
  std::memcpy(&hi, reinterpret_cast<const uint8_t*>(&r) + 1, 1);  // (little-endian)
  asm("" : "+r"(lo), "+r"(hi));
}

// (Z and N from the value at its width, with no widening first; on x86
// from one test: shape "N from the sign flag", bench/interp816_bench.cpp.)
[[gnu::always_inline]] inline void nz8(C*& c, uint32_t v) { host_zn8(v, c->z, c->n); }
[[gnu::always_inline]] inline void nz16(C*& c, uint32_t v) { host_zn16(v, c->z, c->n); }
// A flag byte set from the top bit of v at its width, by one test as N
// is above.
[[gnu::always_inline]] inline void set_sign8(uint8_t& f, uint32_t v) { host_sign8(f, v); }
[[gnu::always_inline]] inline void set_sign16(uint8_t& f, uint32_t v) { host_sign16(f, v); }

[[gnu::always_inline]] inline void width_rules(C*& c) {
  if (c->e) [[unlikely]] {
    c->mf = c->xf = 1;
    interp816_stack_page1(c);
  }
  if (c->xf) interp816_index_8bit(c);
}
// P as a body packs it (PHP, REP and SEP from a byte past 1): from the
// flag bytes one by one, not as interp816_pack_flags loads them, the
// eight as one word: the steps before stored some of them as bytes, and
// the word load would wait for those stores (shape "P from the bytes",
// bench/interp816_bench.cpp).
[[gnu::always_inline]] inline uint8_t flags(const C* c) { return regs816_p(*c); }

// The extra cycle of a direct-page address while D's low byte is not 0,
// counted from D once the body is over (see interp816_op_run): its
// instruction does not change D (TCD and PLD take no direct-page operand)
// and bus callbacks leave the CPU's registers alone, so D then is D now
// (shape "D penalty late", bench/interp816_bench.cpp).
[[gnu::always_inline]] inline void dp_penalty(C*&, Step& st) { st.dp_cycle = true; }

// Direct page offset: bank 0 wrap. In emulation mode with D's low byte 0 the
// 6502-era modes stay inside the direct page.
[[gnu::always_inline]] inline Addr dp_addr(C*& c, uint32_t off) {
  if (c->e && (c->dp & 0xFF) == 0) [[unlikely]] {
    uint32_t lo = c->dp | (off & 0xFF);
    return {lo, c->dp | ((off + 1) & 0xFF)};
  }
  uint32_t lo = (c->dp + off) & 0xFFFF;
  return {lo, (lo + 1) & 0xFFFF};
}
// The same for an offset below $100 (the operand alone): with D's low byte
// 0 the low byte's address is D + off in both modes, so only the high
// byte's looks at the mode.
[[gnu::always_inline]] inline Addr dp_addr_of_operand(C*& c, uint8_t off) {
  const uint32_t lo = (c->dp + off) & 0xFFFF;
  if (c->e && (c->dp & 0xFF) == 0) [[unlikely]] return {lo, c->dp | ((off + 1u) & 0xFF)};
  return {lo, (lo + 1) & 0xFFFF};
}

// The indexing cycle of abs,X, abs,Y and (dp),Y: the base counts of the
// stores and read-modify-writes already hold it (taken always, once,
// whatever the index width); a read takes it with a 16-bit index or when
// the index carries into the next page.
template <Interp816Variant V>
[[gnu::always_inline]] inline void index_penalty(Step& st, uint32_t base, uint32_t idx, Kind kind) {
  if (kind != RD) return;
  if (!V.x8 || (((base + idx) >> 8) != (base >> 8))) st.cy++;
}

// The modes whose address follows from the operand and the registers
// alone: one operand byte (the direct page's) or two (absolute).
template <Mode M>
constexpr bool kPlainMode = M == DP || M == DPX || M == DPY || M == ABS || M == ABSX || M == ABSY;
template <Mode M>
constexpr int kOperandBytes = M == ABS || M == ABSX || M == ABSY ? 2 : 1;

// Effective address of a plain mode's operand n.
template <Interp816Variant V, Mode M, Kind K>
[[gnu::always_inline]] inline Addr ea_of(C*& c, Step& st, uint16_t n) {
  static_assert(kPlainMode<M>);
  if constexpr (M == DP) {
    dp_penalty(c, st);
    return dp_addr_of_operand(c, uint8_t(n));
  } else if constexpr (M == DPX || M == DPY) {
    dp_penalty(c, st);
    return dp_addr(c, uint32_t(n) + (M == DPX ? c->x : c->y));
  } else if constexpr (M == ABS) {
    // (The data bank and the index are read once the operand is in: the
    // bodies keep nothing of the record across the fetch's calls.)
    uint32_t lo = (uint32_t(c->db) << 16) | n;
    return {lo, (lo + 1) & 0xFFFFFF};
  } else {
    uint32_t base = (uint32_t(c->db) << 16) | n;
    uint32_t idx = M == ABSX ? c->x : c->y;
    index_penalty<V>(st, base, idx, K);
    uint32_t lo = (base + idx) & 0xFFFFFF;
    return {lo, (lo + 1) & 0xFFFFFF};
  }
}

// Effective address of a memory operand.
template <Interp816Variant V, Mode M, Kind K>
[[gnu::always_inline]] inline Addr ea(C*& c, Step& st) {
  if constexpr (kPlainMode<M>) {
    if constexpr (kOperandBytes<M> == 1) return ea_of<V, M, K>(c, st, fetch8<V>(c, st));
    return ea_of<V, M, K>(c, st, fetch16<V>(c, st));
  } else if constexpr (M == DPIND || M == DPXIND || M == DPINDY) {
    uint8_t n = fetch8<V>(c, st);
    dp_penalty(c, st);
    Addr p = M == DPXIND ? dp_addr(c, uint32_t(n) + c->x) : dp_addr_of_operand(c, n);
    // (dp,X) in emulation mode with DL != 0: the pointer's high byte comes
    // from the same page as its low byte.
    if (M == DPXIND && c->e && (c->dp & 0xFF)) p.hi = (p.lo & 0xFF00) | ((p.lo + 1) & 0xFF);
    const uint16_t w = rd16<V>(c, p.lo, p.hi);
    uint32_t base = (uint32_t(c->db) << 16) | w;
    if constexpr (M == DPINDY) {
      index_penalty<V>(st, base, c->y, K);
      uint32_t lo = (base + c->y) & 0xFFFFFF;
      return {lo, (lo + 1) & 0xFFFFFF};
    } else {
      return {base, (base + 1) & 0xFFFFFF};
    }
  } else if constexpr (M == DPLONG || M == DPLONGY) {
    uint8_t n = fetch8<V>(c, st);
    dp_penalty(c, st);
    uint32_t p0 = (c->dp + n) & 0xFFFF;
    uint16_t w = rd16<V>(c, p0, (p0 + 1) & 0xFFFF);
    uint32_t bank = rd8<V>(c, (p0 + 2) & 0xFFFF);
    uint32_t lo = (bank << 16) | w;
    if constexpr (M == DPLONGY) lo = (lo + c->y) & 0xFFFFFF;
    return {lo, (lo + 1) & 0xFFFFFF};
  } else if constexpr (M == LONG || M == LONGX) {
    uint32_t lo = fetch24<V>(c, st);
    if constexpr (M == LONGX) lo = (lo + c->x) & 0xFFFFFF;
    return {lo, (lo + 1) & 0xFFFFFF};
  } else if constexpr (M == SR) {
    uint8_t n = fetch8<V>(c, st);
    uint32_t lo = (c->s + n) & 0xFFFF;
    return {lo, (lo + 1) & 0xFFFF};
  } else if constexpr (M == SRINDY) {
    uint8_t n = fetch8<V>(c, st);
    uint32_t p = (c->s + n) & 0xFFFF;
    const uint16_t w = rd16<V>(c, p, (p + 1) & 0xFFFF);
    uint32_t base = (uint32_t(c->db) << 16) | w;
    uint32_t lo = (base + c->y) & 0xFFFFFF;
    return {lo, (lo + 1) & 0xFFFFFF};
  } else {
    static_assert(M != IMM, "immediate has no address");
    return {0, 0};
  }
}

// With read pages, a plain mode's operand read from the opcode's page is
// left off the bus, and on counted pages uncounted, while the data access
// after it is served by a page: nothing of the owner's runs between the
// two, so the bus byte (the data's), the counters and the last bus
// address (the data's where its page asks for it, else the operand's
// where that page does) end as the two single accesses would leave them.
// Before a data access through the callbacks the operand is put on the
// bus and counted first (owed_flush), as its fetch would have.

// The operand of plain mode M taken from its place, PC moved past it, not
// yet counted and not yet on the bus. (Every body on read pages is handed
// its operand bytes; the callers' other ways serve the bodies on the
// callbacks.)
template <Interp816Variant V, Mode M>
[[gnu::always_inline]] inline uint16_t fetch_owed(C* c, Step& st) {
  constexpr int kBytes = kOperandBytes<M>;
  uint16_t pc;
  const uint8_t* p;
  fetch_in_op_page<V>(st, pc, p);
  // (Read before PC is stored: a load the step made of the same bytes,
  // looking up the data's page, then serves again.)
  uint16_t n;
  if constexpr (kBytes == 2) {
    std::memcpy(&n, p, 2);  // (little-endian)
  } else {
    n = p[0];
  }
  fetch_taken<V>(c, st, pc, kBytes);
  return n;
}

// The owed operand counted and put on the bus, as its fetch would have.
template <Interp816Variant V, Mode M>
[[gnu::always_inline]] inline void owed_flush(C* c, uint16_t n) {
  constexpr int kBytes = kOperandBytes<M>;
  if constexpr (!V.bus_left) *c->open_bus = kBytes == 2 ? uint8_t(n >> 8) : uint8_t(n);
  op_page_count<V>(c, uint16_t(c->pc - kBytes), kBytes);
}

// The owed operand and kData data bytes from the page of a, the last at
// last, counted in one go (on counted pages). Where the step counted the
// operand already (precounted) only the data bytes are left: the last bus
// address the step left is the operand's where its page notes addresses,
// which the data's then replaces where its page does, as here.
template <Interp816Variant V, Mode M, int kData>
[[gnu::always_inline]] inline void owed_count_with(C* c, uint32_t a, uint32_t last) {
  if constexpr (V.bus != kBusCounted) return;
  if constexpr (V.precounted) {
    const uint8_t s1 = c->page_speed[(a >> 12) & 0xFFF];
    if constexpr (V.paged) {
      // (A batch step whose accesses it found paged counts them itself,
      // from the page it found, and stores the counters only where they
      // are looked at: see interp816_batch_step_as. Shape "counters
      // stored late", bench/interp816_bench.cpp.)
      if (s1 & 0x80) *c->last_bus_addr = last & 0xFFFFFF;
      return;
    }
    *c->bus_cycles += uint32_t(kData);
    *c->bus_master += uint32_t(s1 & 0x7Fu) * kData;
    if (s1 & 0x80) *c->last_bus_addr = last & 0xFFFFFF;
    return;
  }
  constexpr int kBytes = kOperandBytes<M>;
  const uint8_t s0 = c->op_speed, s1 = c->page_speed[(a >> 12) & 0xFFF];
  *c->bus_cycles += uint32_t(kBytes + kData);
  // (Summed as 32 bits, which need no widening to be added.)
  *c->bus_master += uint32_t(s0 & 0x7Fu) * kBytes + uint32_t(s1 & 0x7Fu) * kData;
  // (Pages that note addresses are common: the owners' ROM pages.)
  if (((s0 | s1) & 0x80) != 0)
    *c->last_bus_addr = (s1 & 0x80) ? last & 0xFFFFFF : (uint32_t(c->pb) << 16) | uint16_t(c->pc - 1);
}

// (Reads of the direct page are left out: the owners that count keep low
// work RAM, where the direct page lies, off their read pages, and the read
// through the callbacks then pays for the operand counted late.)
template <Interp816Variant V, Mode M>
constexpr bool kOwedPath = V.bus == kBusCounted && kPlainMode<M>;
template <Interp816Variant V, Mode M>
constexpr bool kOwedRead = kOwedPath<V, M> && kOperandBytes<M> == 2;
// A paged step counted its accesses and noted the address of its loads
// where their page asks for it; its stores go to pages that do not (the
// step sees to both, see batch_step_paged): the body counts and notes
// nothing for them. (Shape "paged bodies note nothing",
// bench/interp816_bench.cpp.)
template <Interp816Variant V>
constexpr bool kPagedQuiet = V.paged && V.precounted;

// interp816_store_pair_in_page with the operand owed: the two bytes
// stored and counted with it where one open write page holds both; false,
// with nothing done, otherwise.
template <Interp816Variant V, Mode M>
[[gnu::always_inline]] inline bool store_pair_owed(C* c, uint32_t a0, uint8_t v0, uint32_t a1, uint8_t v1) {
  if constexpr (V.paged) paged_pair_known<V>((a0 >> 12) == (a1 >> 12) && interp816_write_page(c, a0));
  if constexpr (kPagedQuiet<V>) return interp816_store_pair_counted<!V.paged>(c, a0, v0, a1, v1, [] {});
  return interp816_store_pair_counted<!V.paged>(c, a0, v0, a1, v1, [&] { owed_count_with<V, M, 2>(c, a0, a1); });
}

// push16_as after a two-byte operand taken owed (see fetch_owed): counted
// with the two stack bytes where one write page takes both, else first.
template <Interp816Variant V, bool kFree>
[[gnu::always_inline]] inline void push16_owed(C*& c, uint16_t owed, uint16_t v) {
  const uint16_t s0 = c->s, s1 = kFree ? uint16_t(s0 - 1) : stack_down(c, s0);
  if (store_pair_owed<V, ABS>(c, s0, uint8_t(v >> 8), s1, uint8_t(v))) {
    c->s = kFree ? uint16_t(s1 - 1) : stack_down(c, s1);
    return;
  }
  owed_flush<V, ABS>(c, owed);
  push16_as<V, kFree>(c, v);
}

// JSR's pushes where one write page does not take both, its target t
// owed: out of line, so that the body keeps nothing of its own across
// the callbacks (they run as push16_owed's fallback would run them).
template <Interp816Variant V>
INTERP816_NOIPA Interp816Ret jsr_push_slow(C* c, uint16_t t) {
  owed_flush<V, ABS>(c, t);
  push16<V>(c, uint16_t(c->pc - 1));
  c->pc = t;
  return {c, 0};
}

// The data read of a plain mode at a, its operand owed.
template <bool Narrow, Interp816Variant V, Mode M>
[[gnu::always_inline]] inline uint16_t read_owed(C*& c, Addr a, uint16_t n) {
  static_assert(!V.paged, "a paged body's reads take the step's bytes (see operand_at)");
  const uint8_t* const page = interp816_page<V.bus>(c, a.lo);
  if (page) {
    if constexpr (Narrow) {
      const uint8_t v = page[a.lo & 0xFFF];
      *c->open_bus = v;
      if constexpr (!kPagedQuiet<V>) owed_count_with<V, M, 1>(c, a.lo, a.lo);
      return v;
    } else {
      if (paged_pair_known<V>(interp816_same_page_pair<kLinearMode<M>>(a.lo, a.hi))) [[likely]] {
        uint16_t w;  // (one load, little-endian)
        std::memcpy(&w, page + (a.lo & 0xFFF), 2);
        *c->open_bus = uint8_t(w >> 8);
        if constexpr (!kPagedQuiet<V>) owed_count_with<V, M, 2>(c, a.lo, a.hi);
        return w;
      }
    }
  }
  // (Where the page did not serve it, the access goes where rd8 or rd16
  // would send it after the same look-up.)
  owed_flush<V, M>(c, n);
  if constexpr (Narrow) return c->read8(c->owner, a.lo);
  // (On counted pages a word off them goes to the owner's word read
  // without the page looked up again; elsewhere the one call keeps the
  // body's common path shorter.)
  if constexpr (V.bus == kBusCounted) {
    if (!page) return uint16_t(interp816_take(c, interp816_read16_unpaged<V.bus>(c, a.lo, a.hi)));
    return uint16_t(interp816_take(c, interp816_read16_paged<V.bus>(c, a.lo, a.hi)));
  }
  return uint16_t(interp816_take(c, interp816_read16_slow<V.bus>(c, a.lo, a.hi)));
}

// Operand at one register's width, `Narrow` for 8 bits; a 16-bit operand
// adds its cycle.
template <bool Narrow, Interp816Variant V, Mode M>
[[gnu::always_inline]] inline uint16_t operand_at(C*& c, Step& st) {
  if constexpr (kOwedRead<V, M>) {
    if constexpr (!Narrow) st.cy++;
    const uint16_t n = fetch_owed<V, M>(c, st);
    const Addr a = ea_of<V, M, RD>(c, st, n);
    if constexpr (!V.paged) return read_owed<Narrow, V, M>(c, a, n);
    else if constexpr (Narrow) return rd8_of<V>(c, st, a.lo);
    else return rd16_of<V, kLinearMode<M>>(c, st, a.lo, a.hi);
  }
  if constexpr (Narrow) {
    if constexpr (M == IMM) {
      return fetch8<V>(c, st);
    } else {
      Addr a = ea<V, M, RD>(c, st);
      return rd8_of<V>(c, st, a.lo);
    }
  }
  st.cy++;
  if constexpr (M == IMM) {
    return fetch16<V>(c, st);
  } else {
    Addr a = ea<V, M, RD>(c, st);
    return rd16_of<V, kLinearMode<M>>(c, st, a.lo, a.hi);
  }
}

// A word store of a plain mode off the write pages, its operand n owed:
// the operand counted and put on the bus, then the word stored as
// interp816_write16_slow stores it, all out of line, so that the body
// keeps nothing of its own (the operand) across the call.
template <Interp816Variant V, Mode M>
INTERP816_NOIPA Interp816Ret store16_owed_slow(C* c, uint32_t lo, uint32_t hi, uint16_t v, uint16_t n) {
  owed_flush<V, M>(c, n);
  interp816_write16_body<V.bus, false>(c, lo, hi, v, 0);
  return {c, 0};
}

// The register stored (null: zero) is read once the address is known, so
// nothing of the record is kept across the operand fetch's calls.
using Reg = uint16_t C::*;
template <bool Narrow, Interp816Variant V, Mode M>
[[gnu::always_inline]] inline void store_at(C*& c, Step& st, Reg reg) {
  if constexpr (kOwedPath<V, M>) {
    const uint16_t n = fetch_owed<V, M>(c, st);
    const Addr a = ea_of<V, M, WR>(c, st, n);
    const uint16_t v = reg ? (Narrow ? low_byte(c->*reg) : c->*reg) : 0;
    if constexpr (!Narrow) st.cy++;
    if constexpr (V.paged) {
      static_assert(kPagedQuiet<V>);
      if constexpr (Narrow)
        wr8_of<V>(c, st, a.lo, uint8_t(v));
      else
        wr16_of<V, kLinearMode<M>>(c, st, a.lo, a.hi, v, 0);
      return;
    } else if (uint8_t* page = interp816_write_page(c, a.lo)) {
      if constexpr (Narrow) {
        page[a.lo & 0xFFF] = uint8_t(v);
        *c->open_bus = uint8_t(v);
        epoch_moved<V>(c, 1);
        if constexpr (!kPagedQuiet<V>) owed_count_with<V, M, 1>(c, a.lo, a.lo);
        return;
      } else {
        if (interp816_same_page_pair<kLinearMode<M>>(a.lo, a.hi)) [[likely]] {
          std::memcpy(page + (a.lo & 0xFFF), &v, 2);  // (little-endian)
          *c->open_bus = uint8_t(v >> 8);
          epoch_moved<V>(c, 2);
          if constexpr (!kPagedQuiet<V>) owed_count_with<V, M, 2>(c, a.lo, a.hi);
          return;
        }
      }
    }
    // (As in read_owed.)
    if constexpr (Narrow) {
      owed_flush<V, M>(c, n);
      c->write8(c->owner, a.lo, uint8_t(v));
    } else {
      interp816_take(c, store16_owed_slow<V, M>(c, a.lo, a.hi, v, n));
    }
    return;
  }
  Addr a = ea<V, M, WR>(c, st);
  const uint16_t v = reg ? (Narrow ? low_byte(c->*reg) : c->*reg) : 0;
  if constexpr (Narrow) {
    wr8_of<V>(c, st, a.lo, uint8_t(v));
  } else {
    st.cy++;
    wr16_of<V, kLinearMode<M>>(c, st, a.lo, a.hi, v, 0);
  }
}

// Operand at the accumulator width (ORA .. SBC, BIT, LDA).
template <Interp816Variant V, Mode M>
[[gnu::always_inline]] inline uint16_t opM(C*& c, Step& st) { return operand_at<V.m8, V, M>(c, st); }

// Operand at the index width (LDX, LDY, CPX, CPY).
template <Interp816Variant V, Mode M>
[[gnu::always_inline]] inline uint16_t opX(C*& c, Step& st) { return operand_at<V.x8, V, M>(c, st); }

template <Interp816Variant V, Mode M>
[[gnu::always_inline]] inline void storeM(C*& c, Step& st, Reg reg) { store_at<V.m8, V, M>(c, st, reg); }

template <Interp816Variant V, Mode M>
[[gnu::always_inline]] inline void storeX(C*& c, Step& st, Reg reg) { store_at<V.x8, V, M>(c, st, reg); }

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
// The batch's steps on counted pages (see kSetCountedBatch):
// the opcode counted with its operand bytes, the body that counts only
// its data accesses (those with operand bytes; the others count none
// first), and the step counted where it passes with nothing rare. It
// leaves everything as the batch loop's own step would: a step it leaves
// to the loop (Interp816StepEnd::left) is one the loop goes on with after
// the body, from the same counters, by the loop's own rules (stops, the
// budget, the jump to itself). Where the body makes no access past its
// operand bytes (quiet) the counters still hold what this set and the
// stop flag and the epochs what they held before: 0 and the marks, as the
// loop sees to before the first such step.
// The step's end where it passed with nothing rare: the next step in its
// place where the chain allows (see Interp816BatchChain), which it finds
// as the loop would (the page table has not moved where the step passed:
// it made no access past its operands, or its callbacks left bit 0 of the
// stop flag clear, see Interp816::read_pages; so an opcode after it in the
// same page is in the page it came from); else back to the loop, with the
// counters stored where the step stores them only for the loop (quiet)
// and this is the batch's last.
// (speed: the opcode's page's, for the bus address a quiet step notes
// only where the next step does not note its own first: see
// interp816_op_batch_step.)
// before_apart runs before the shared function is called; kSpeedKept: a
// step that did not put its speed in the record (a paged one, whose
// before_apart does) hands on its own; to: PC as a step that moves it
// left it.
template <int W, int OP, bool kSpeedKept, class BeforeApart>
[[gnu::always_inline]] inline Interp816StepEnd interp816_batch_go_on(Interp816* c, const uint8_t* at, uint32_t pc24, Interp816Batch* b,
                                                   uint64_t run, uint64_t speed, BeforeApart before_apart,
                                                   uint16_t to) {
  constexpr OpInfo kOp = kOpInfo[OP];
  const uint32_t steps = uint32_t(run);
  constexpr uint32_t kBytes = kInterp816OperandBytes[W][OP];
  // Everything but the common case is the shared function's, which does
  // all of this again from the chain's op and bytes (the trail's entry
  // stored once more, the same).
  const auto apart = [&]() __attribute__((always_inline)) {
    before_apart();
    b->chain.op = uint8_t(OP);
    b->chain.bytes = uint8_t(kBytes);
    // (The far ones find the next opcode through the page tables: their
    // place in the page is kept only for a quiet one's bus byte.)
    return interp816_batch_go_on_apart(c, kOp.moves_bank() && !kOp.quiet() ? nullptr : at, pc24, b, run,
                                       kOp.quiet() ? speed : 0);
  };
  if (steps >= b->chain.quick) [[unlikely]] {
    if (steps <= b->chain.trail_end) {
      // (pc24 as it is, a 24-bit address, then the opcode in the top byte:
      // no register to make the entry in. Shape "trail entry in two
      // stores", bench/interp816_bench.cpp.)
      uint32_t* const entry = &b->chain.trail[steps - 1];
      *entry = pc24;
      reinterpret_cast<uint8_t*>(entry)[3] = uint8_t(OP);  // (little-endian)
    }
    if (steps >= b->chain.until) {
      if (steps >= b->chain.most) return apart();
      b->chain.quick = b->chain.until = b->chain.most;  // (the trail's end)
    }
  }
  // The next opcode's place in its page, its address and its page's speed
  // where the step leaves PC in the opcode's page (at the speed it has).
  const uint8_t* op_at;
  uint32_t next;
  if constexpr (!kOp.moves_pc()) {
    // (The opcodes that leave PC just past their operands: the next one's
    // place against the page's last, see Interp816BatchChain.)
    op_at = at + (kBytes - 1);
    static_assert(kBytes >= 1 && kBytes <= 4);
    if constexpr (kBytes == 1) {
      if (at > b->chain.end) [[unlikely]]
        return apart();
    } else if (at > b->chain.end_less[kBytes - 2]) [[unlikely]] {
      return apart();
    }
    next = pc24 + kBytes;
  } else if constexpr (!kOp.moves_bank()) {
    // (A jump in its bank: the next opcode's place from the new PC, where
    // that lies in the chain's page at most kInterp816InPageLast into it,
    // one test; a place off the page is only compared. Shape "jumps from
    // the bank's base", bench/interp816_bench.cpp.)
    const uintptr_t place = b->chain.bank_base + to;
    if (uintptr_t(b->chain.end) - place > kInterp816InPageLast) [[unlikely]]
      return apart();
    next = (pc24 & 0xFF0000) | to;
    op_at = reinterpret_cast<const uint8_t*>(place);
  } else {
    return apart();
  }
  // (A step with accesses of its own takes its page's speed back from the
  // record, where it put it: shape "speed from the record",
  // bench/interp816_bench.cpp.)
  const uint64_t next_speed = kOp.quiet() || kSpeedKept ? speed : c->op_speed;
  const Interp816BatchBody* row;
  if constexpr (kOp.changes_widths()) {
    row = interp816_batch_widths_row<OP == 0xC2 || OP == 0xE2>(c, b);
    b->chain.cur = row;
  } else {
    row = b->chain.cur;
  }
  // (The next opcode taken into a register of its own before its place
  // moves on, where the place moves on from the one the step was handed:
  // shape "opcode before the place", bench/interp816_bench.cpp.)
  uint64_t op = *op_at;
  if constexpr (!kOp.moves_pc()) asm("" : "+r"(op));
  return row[op](c, op_at + 1, next, b, run + 1, next_speed);
}
// The steps whose data accesses the step looks up before the body (see
// batch_step_paged): JSR's pushes, the stores of the direct page's plain
// modes and the indexed absolute ones, which on the owners that count go
// to write pages nearly always; the loads of the indexed absolute modes,
// which read tables in ROM or work RAM, read pages there; the plain
// absolute loads, which read work RAM's variables from logged or read
// pages as often as the owner's registers; and the reads of the direct
// page and of the stack, which the owners that count keep on logged
// pages (see Interp816::logged_pages): the loads and the operations of
// the direct page's plain modes, its read-modify-writes, the returns and
// the pulls. (The absolute stores often go to the owner's registers.)
template <int OP>
constexpr bool kPagedLoad = [] {
  constexpr OpInfo o = kOpInfo[OP];
  using M = Op816Mode;
  const bool load = o.is("LDA") || o.is("LDX") || o.is("LDY");
  return load && (o.mode == M::mode_abs || o.mode == M::mode_absx || o.mode == M::mode_absy);
}();
template <int OP>
constexpr bool kPagedDpRead = [] {
  constexpr OpInfo o = kOpInfo[OP];
  using M = Op816Mode;
  const bool reads = o.is("LDA") || o.is("LDX") || o.is("LDY") || o.is("ORA") || o.is("AND") || o.is("EOR") ||
                     o.is("ADC") || o.is("SBC") || o.is("CMP") || o.is("CPX") || o.is("CPY") || o.is("BIT");
  return reads && (o.mode == M::mode_dp || o.mode == M::mode_dpx || o.mode == M::mode_dpy);
}();
template <int OP>
constexpr bool kPagedDpRmw = [] {
  constexpr OpInfo o = kOpInfo[OP];
  using M = Op816Mode;
  const bool rmw = o.is("INC") || o.is("DEC") || o.is("ASL") || o.is("LSR") || o.is("ROL") || o.is("ROR") ||
                   o.is("TSB") || o.is("TRB");
  return rmw && (o.mode == M::mode_dp || o.mode == M::mode_dpx);
}();
// RTS, RTL, PLA, PLX, PLY, PLB and PLD (PLP, which may clear I, is left to
// the general step).
template <int OP>
constexpr bool kPagedPull = OP == 0x60 || OP == 0x6B || OP == 0x68 || OP == 0xFA || OP == 0x7A || OP == 0xAB ||
                            OP == 0x2B;
template <int OP>
constexpr bool kPagedStep = [] {
  constexpr OpInfo o = kOpInfo[OP];
  using M = Op816Mode;
  if (OP == 0x20 || kPagedLoad<OP> || kPagedDpRead<OP> || kPagedDpRmw<OP> || kPagedPull<OP>) return true;
  const bool store = o.is("STA") || o.is("STZ") || o.is("STX") || o.is("STY");
  const bool indexed = o.mode == M::mode_absx || o.mode == M::mode_absy;
  return (store && (o.mode == M::mode_dp || o.mode == M::mode_dpx || o.mode == M::mode_dpy)) ||
         (store && indexed);
}();
// Whether such a step stores (and so moves the write epoch).
template <int OP>
constexpr bool kPagedStores = kPagedStep<OP> && !kPagedLoad<OP> && !kPagedDpRead<OP> && !kPagedPull<OP>;
// Its operand bytes (the returns and pulls have none).
template <int OP>
constexpr uint32_t kPagedOperandBytes = [] {
  if constexpr (kPagedPull<OP>) return 0u;
  else return uint32_t(kOperandBytes<kMode<OP>>);
}();
// The data bytes of such a step's body, V's (one group, in one page).
template <Interp816Variant V, int OP>
constexpr uint32_t kPagedData = [] {
  constexpr OpInfo o = kOpInfo[OP];
  if (OP == 0x20 || OP == 0x60 || OP == 0x2B) return 2u;
  if (OP == 0x6B) return 3u;
  if (OP == 0xAB) return 1u;
  const bool x = o.is("STX") || o.is("STY") || o.is("LDX") || o.is("LDY") || o.is("CPX") || o.is("CPY") ||
                 o.is("PLX") || o.is("PLY");
  const uint32_t width = (x ? V.x8 : V.m8) ? 1u : 2u;
  return kPagedDpRmw<OP> ? 2 * width : width;
}();
// A read of a paged step that a logged page serves, where nothing stands
// in the way: the owner's watch, a log without room for all n of the
// step's logged reads. Null where not.
[[gnu::always_inline]] inline const uint8_t* batch_logged_page(const Interp816* c, const Interp816Batch* b,
                                                               uint32_t page, uint32_t n) {
  const uint8_t* const* const logged = c->logged_pages;
  if (!logged) return nullptr;
  // (The page taken before the log's room is looked at: the table is not
  // kept beside the count. Shape "logged page before the room",
  // bench/interp816_bench.cpp.)
  const uint8_t* const p = logged[page];
  if (b->log_count + n > b->log_room) return nullptr;
  return p;
}
// Whether one of the addresses lies in the owner's watch.
template <size_t N>
[[gnu::always_inline]] inline bool batch_watched(const Interp816Batch* b, const uint32_t (&a)[N]) {
  const uint32_t len = b->watch_len;
  if (len == 0) [[likely]] return false;
  for (size_t i = 0; i < N; i++)
    if (a[i] - b->watch_lo < len) return true;
  return false;
}
// The log's room for a step's N logged reads, counted at once (see
// batch_logged_page): their entries' place. (Taken before the reads, so
// that only the place is kept across them: shape "log room first",
// bench/interp816_bench.cpp.)
template <size_t N>
[[gnu::always_inline]] inline Interp816LoggedRead* batch_log_room(Interp816Batch* b) {
  const uint32_t n = b->log_count;
  b->log_count = n + uint32_t(N);
  return b->log + n;
}
// The step's logged reads of the addresses a (24-bit), step `steps`, in
// order, at their place in the log: the bytes read there, the first in
// data's low byte.
template <size_t N>
[[gnu::always_inline]] inline void batch_log(Interp816LoggedRead* at, const uint32_t (&a)[N], uint32_t data,
                                             uint32_t steps) {
  for (size_t i = 0; i < N; i++) {
    const uint64_t e = (a[i] | (data >> (8 * i)) << 24) | uint64_t(steps) << 32;
    static_assert(sizeof(Interp816LoggedRead) == 8);
    std::memcpy(at + i, &e, 8);  // (read, then step: little-endian)
  }
}
// The same where the addresses follow a[0] in its page (no carry out of
// its low 12 bits): each entry after the first is the one before it one
// on, with its byte put in. (Shape "entries one on",
// bench/interp816_bench.cpp.)
template <size_t N>
[[gnu::always_inline]] inline void batch_log_row(Interp816LoggedRead* at, uint32_t a0, uint32_t data,
                                                 uint32_t steps) {
  uint64_t e = (a0 | data << 24) | uint64_t(steps) << 32;
  std::memcpy(at, &e, 8);  // (read, then step: little-endian)
  for (size_t i = 1; i < N; i++) {
    e++;
    std::memcpy(at + i, &e, 8);
    reinterpret_cast<uint8_t*>(at + i)[3] = uint8_t(data >> (8 * i));
  }
}
// Whether a return or pull runs S freely (RTL, PLB and PLD), else it
// wraps in page 1 in emulation mode.
template <int OP>
constexpr bool kPagedPullFree = OP == 0x6B || OP == 0xAB || OP == 0x2B;
// The places a return's or pull's body reads, in order; kNative: in
// native mode, known so, where S moves freely.
template <Interp816Variant V, int OP, bool kNative = false>
[[gnu::always_inline]] inline void batch_pull_places(const Interp816* c, uint32_t (&a)[kPagedData<V, OP>]) {
  const auto up = [c](uint16_t s) __attribute__((always_inline)) {
    return kPagedPullFree<OP> || kNative ? uint16_t(s + 1) : stack_up(c, s);
  };
  a[0] = up(c->s);
  for (uint32_t i = 1; i < kPagedData<V, OP>; i++) a[i] = up(uint16_t(a[i - 1]));
}
// The paged steps that leave reads a read page serves to the step that
// serves both kinds of page (see batch_step_paged): the reads of the
// direct page and the stack, which the owners that count keep on logged
// pages. (Shape "read pages aside", bench/interp816_bench.cpp.)
template <int OP>
constexpr bool kPagedReadAside = kPagedDpRead<OP> || kPagedDpRmw<OP> || kPagedPull<OP>;
// What batch_step_paged found: `speed` 0 where not, else 0x100 | the
// page_speed entry of the data's page; `data` the bytes of the body's
// reads, in order, the first in the low byte (see Step::data).
struct PagedFound {
  uint32_t speed = 0;
  uint32_t data = 0;
  uint8_t* write_at = nullptr;  // (a plain mode's write: its place, see Step::write_at)
  uint16_t pulled_s = 0;        // (a return or pull: S after it, see Step::pulled_s)
};
// Whether every data access of such a step's body lies in an open write
// page, or for a read in a read page or a logged one (both bytes of a
// word in one, the reads of a return or pull in one), as the body would
// look it up: the body then runs knowing so (Interp816Variant::paged),
// with the bytes of its reads, read here. A store's page, and a page that
// serves a read of the direct page or the stack, must note no address
// (bit 7 of its page_speed entry clear); a load's address of the indexed
// absolute modes is noted here where its read page asks for it (see
// kPagedQuiet). The reads a logged page serves are logged here, in the
// order the body makes them, as step `steps`. Nothing of the owner's runs
// before those accesses, and nothing stores to the pages between these
// reads and the body's. kReadAside: reads that a read page serves are
// left to the step that serves both kinds of page (speed 1, see
// interp816_op_batch_step_both).
template <Interp816Variant V, int OP, bool kReadAside = false>
[[gnu::always_inline]] inline PagedFound batch_step_paged(Interp816* c, const uint8_t* at, Interp816Batch* b,
                                                         uint32_t steps) {
  if constexpr (OP == 0x20) {
    const uint16_t s0 = c->s, s1 = stack_down(c, s0);
    if ((s0 >> 12) != (s1 >> 12) || interp816_write_page(c, s0) == nullptr) return {};
    const uint8_t speed = c->page_speed[s0 >> 12];
    if (speed & 0x80) return {};
    return {0x100u | speed, 0, nullptr, 0};
  } else if constexpr (kPagedPull<OP>) {
    constexpr uint32_t kN = kPagedData<V, OP>;
    // (With the read pages aside, emulation mode's wrapping pulls go
    // there too: this step's places then follow one another.)
    constexpr bool kNative = kReadAside && !kPagedPullFree<OP>;
    if constexpr (kNative)
      if (c->e) [[unlikely]]
        return {1};
    constexpr bool kInRow = kNative || kPagedPullFree<OP>;
    uint32_t a[kN];
    batch_pull_places<V, OP, kNative>(c, a);
    // (Looked at first: a plain run's return to its caller, which the
    // owner watches for, meets it at every run's end.)
    if (batch_watched(b, a)) return {};
    const uint32_t page = a[0] >> 12;
    if constexpr (kInRow) {
      if ((a[0] & 0xFFF) > 0x1000 - kN) return {};
    } else {
      for (uint32_t i = 1; i < kN; i++)
        if ((a[i] >> 12) != page) return {};
    }
    const uint8_t speed = c->page_speed[page];
    if (speed & 0x80) return {};
    const auto bytes = [&a](const uint8_t* p) __attribute__((always_inline)) {
      uint32_t data = 0;
      if constexpr (kInRow && kN == 2) {
        uint16_t w;  // (one load, little-endian)
        std::memcpy(&w, p + (a[0] & 0xFFF), 2);
        data = w;
      } else {
        for (uint32_t i = 0; i < kN; i++) data |= uint32_t(p[a[i] & 0xFFF]) << (8 * i);
      }
      return data;
    };
    const uint16_t pulled_s = uint16_t(a[kN - 1]);
    if (const uint8_t* const p = c->read_pages[page]) {
      if constexpr (kReadAside) return {1};
      return {0x100u | speed, bytes(p), nullptr, pulled_s};
    }
    const uint8_t* const p = batch_logged_page(c, b, page, kN);
    if (!p) return {};
    Interp816LoggedRead* const at_log = batch_log_room<kN>(b);
    const uint32_t data = bytes(p);
    if constexpr (kInRow)
      batch_log_row<kN>(at_log, a[0], data, steps);
    else
      batch_log(at_log, a, data, steps);
    return {0x100u | speed, data, nullptr, pulled_s};
  } else {
    constexpr OpInfo kOp = kOpInfo[OP];
    constexpr Mode M = kMode<OP>;
    constexpr bool kRmw = kPagedDpRmw<OP>;
    constexpr bool kReads = kPagedLoad<OP> || kPagedDpRead<OP> || kRmw;
    constexpr uint32_t kWidth = kRmw ? kPagedData<V, OP> / 2 : kPagedData<V, OP>;
    constexpr bool kNarrow = kWidth == 1;
    uint16_t n;
    if constexpr (kOperandBytes<M> == 2)
      std::memcpy(&n, at, 2);  // (little-endian)
    else
      n = at[0];
    Step scratch{0, nullptr, 0};
    const Addr a = ea_of<V, M, kRmw ? RMW : kReads ? RD : WR>(c, scratch, n);
    static_assert(kOp.is("STX") || kOp.is("STY") || kOp.is("LDX") || kOp.is("LDY") || kOp.is("CPX") ||
                          kOp.is("CPY")
                      ? kNarrow == V.x8
                      : kNarrow == V.m8);
    if (!kNarrow && !interp816_same_page_pair<kLinearMode<M>>(a.lo, a.hi)) return {};
    const uint32_t page = (a.lo >> 12) & 0xFFF;
    const uint8_t speed = c->page_speed[page];
    if constexpr (kReads) {
      // (Only a load's read page may note addresses: tested once here for
      // the others, whichever page serves them.)
      if constexpr (!kPagedLoad<OP>)
        if (speed & 0x80) return {};
      uint8_t* write_at = nullptr;
      if constexpr (kRmw) {
        uint8_t* const w = interp816_write_page(c, a.lo);
        if (w == nullptr) return {};
        write_at = w + (a.lo & 0xFFF);
      }
      const auto bytes = [&a](const uint8_t* p) __attribute__((always_inline)) {
        if constexpr (kNarrow) return uint32_t(p[a.lo & 0xFFF]);
        uint16_t w;  // (one load, little-endian)
        std::memcpy(&w, p + (a.lo & 0xFFF), 2);
        return uint32_t(w);
      };
      const uint8_t* const read = c->read_pages[page];
      if (read == nullptr) {
        // (A logged page: plain work RAM, which notes no address. The
        // watch looked at first, before the log's count and room are
        // held: shape "watch before the room", bench/interp816_bench.cpp.)
        uint32_t r[kWidth];
        r[0] = a.lo;
        if constexpr (!kNarrow) r[1] = a.hi;
        if (batch_watched(b, r)) return {};
        const uint8_t* const p = batch_logged_page(c, b, page, kWidth);
        if (!p) return {};
        if constexpr (kPagedLoad<OP>)
          if (speed & 0x80) return {};
        Interp816LoggedRead* const at_log = batch_log_room<kWidth>(b);
        const uint32_t data = bytes(p);
        // (A word's bytes in one page follow one another: see
        // interp816_same_page_pair.)
        batch_log_row<kWidth>(at_log, a.lo, data, steps);
        return {0x100u | speed, data, write_at, 0};
      }
      if constexpr (kReadAside) return {1};
      if constexpr (kPagedLoad<OP>) {
        // (The data's address noted here, after the step's note of its
        // operand, as the body's read would: nothing runs in between.)
        if (speed & 0x80) *c->last_bus_addr = (kNarrow ? a.lo : a.hi) & 0xFFFFFF;
      }
      return {0x100u | speed, bytes(read), write_at, 0};
    } else {
      uint8_t* const w = interp816_write_page(c, a.lo);
      if (w == nullptr) return {};
      if (speed & 0x80) return {};
      return {0x100u | speed, 0, w + (a.lo & 0xFFF), 0};
    }
  }
}
template <int W, int OP, bool kAsked = false>
[[gnu::noinline]] Interp816StepEnd interp816_op_batch_step_any(Interp816* c, const uint8_t* at, uint32_t pc24,
                                                               Interp816Batch* b, uint64_t run,
                                                               uint64_t page_speed);
template <int W, int OP>
[[gnu::noinline]] Interp816StepEnd interp816_op_batch_step_both(Interp816* c, const uint8_t* at, uint32_t pc24,
                                                                  Interp816Batch* b, uint64_t run,
                                                                  uint64_t page_speed);
// The step and where it passes with nothing rare, what follows (see
// interp816_batch_go_on); else back to the loop (Interp816StepEnd::left)
// with the chain's steps set, and the step's address, opcode, cycles and
// S before it there: S kept up front where the step may move it, else as
// the step leaves it. kPaged: a step of kPagedStep whose accesses were
// found in open pages goes on with a body that knows so, with no way to
// the callbacks; the others start again as the step that looks for none
// (interp816_op_batch_step_any). kAsked: a call's step for a stop entry
// of 2 (see kInterp816StopInStep), else the step for an entry of 0.
// kReadAside: a paged step whose reads a read page serves starts again as
// the step that serves both kinds of page (interp816_op_batch_step_both),
// so that the logged pages' way keeps fewer registers saved (see
// kPagedReadAside).
template <int W, int OP, bool kPaged, bool kAsked = false, bool kReadAside = false>
[[gnu::always_inline]] inline Interp816StepEnd interp816_batch_step_as(Interp816* c, const uint8_t* at,
                                                                      uint32_t pc24, Interp816Batch* b,
                                                                      uint64_t run, uint64_t page_speed) {
  constexpr OpInfo kOp = kOpInfo[OP];
  const uint32_t steps = uint32_t(run);
  constexpr bool kQuiet = kOp.quiet();
  constexpr uint32_t kBytes = kInterp816OperandBytes[W][OP];
  // ADC and SBC run with D clear as bodies that do not look at it; where
  // it is set, the general step runs them, from the start (nothing done
  // yet; D stays as it is through the body: the callbacks leave the
  // CPU's registers alone). Shape "decimal apart", bench/interp816_bench.cpp.
  constexpr bool kBinary = kOp.is("ADC") || kOp.is("SBC");
  if constexpr (kBinary)
    if (c->d) [[unlikely]]
      return interp816_batch_step_general(c, at, pc24, b, run, page_speed);
  // (REP and SEP, whose bodies here do not look for a flag byte past 1,
  // which the unpacking of P puts right, run here only with every flag
  // byte 0 or 1: the loop looks once a chain, see interp816_run_batch.)
  // (The width changes among them: shape "width changes' bus byte left",
  // bench/interp816_bench.cpp.)
  constexpr bool kBusLeft = kQuiet;
  // (A paged step that leaves PC just past its operands leaves PC to its
  // ends too: it runs nothing of the owner's. Shape "paged PC made late",
  // bench/interp816_bench.cpp. So do the width changes: shape "width
  // changes' PC made late".)
  constexpr bool kPagedPcLeft = kPaged && !kOp.moves_pc();
  constexpr bool kPcLeft = (kQuiet && !kOp.moves_pc()) || kPagedPcLeft;
  constexpr Interp816Variant kBody =
      interp816_variant(W, kBusCounted, true, kBytes > 1, kBinary, kBusLeft, kPcLeft, kPaged);
  static_assert([] {
    if constexpr (kPaged) return kBytes == 1u + kPagedOperandBytes<OP>;
    return true;
  }(), "a paged step's access group counts the opcode's bytes (see owed_count_with)");
  // (A return or pull that reads where the owner watches goes the
  // general way: looked at before anything else, as a plain run's return
  // to its caller meets it at every run's end.)
  // (REP and SEP from a row with M or X clear run in native mode, where
  // they leave S alone: S is stored where they leave the chain.)
  constexpr bool kWidthsInNative = (OP == 0xC2 || OP == 0xE2) && W != 3;
  constexpr bool kSpFirst = kOp.moves_sp() && !kWidthsInNative;
  if constexpr (kSpFirst) b->chain.sp = c->s;
  // (g_interp816_cur_pc: up front where a callback may look, else as the
  // step returns to the loop, or leaves the chain, a paged one.)
  if constexpr (!kQuiet && !kPaged) g_interp816_cur_pc = pc24;
  // (A paged step's counters, stored only where they are looked at: as it
  // returns to the loop or leaves the chain to the shared function. Shape
  // "counters stored late", bench/interp816_bench.cpp.)
  uint64_t paged_master = 0;
  constexpr uint32_t kPagedBus = kBytes + (kPaged ? kPagedData<kBody, OP> : 0u);
  // (A paged step whose data notes no address, all but the loads, notes
  // its last operand byte's only where it leaves the chain, as a quiet
  // step does: every step after it in the chain notes its own first.
  // Shape "paged note late", bench/interp816_bench.cpp.)
  constexpr bool kNoteLate = kPaged && !kPagedLoad<OP>;
  const auto paged_counters = [&]() __attribute__((always_inline)) {
    if constexpr (kNoteLate)
      if (b->chain.note) *c->last_bus_addr = pc24 + kBytes - 1;
    if constexpr (kPaged) {
      *c->bus_cycles = kPagedBus;
      *c->bus_master = paged_master;
      c->op_speed = uint8_t(page_speed);
      g_interp816_cur_pc = pc24;
      if constexpr (kPagedPcLeft) c->pc = uint16_t(pc24 + kBytes);
    }
  };
  // (A paged body's stores leave the write epoch to the step, which moves
  // it by the bytes they stored where it passes, with its mark, or where
  // it leaves the chain before that: see epoch_moved. Nothing between the
  // body and those places looks at the epoch. Shape "epoch moved by the
  // step", bench/interp816_bench.cpp.)
  constexpr bool kEpochHere = kPaged && kPagedStores<OP>;
  constexpr uint32_t kStored = !kEpochHere ? 0u : kPagedDpRmw<OP> ? kPagedData<kBody, OP> / 2 : kPagedData<kBody, OP>;
  const auto epoch_on = [&]() __attribute__((always_inline)) {
    if constexpr (kEpochHere)
      if (uint64_t* const epoch = c->write_epoch) *epoch += kStored;
  };
  const auto left = [&](uint32_t cy, Interp816StepEnd end = Interp816StepEnd::left) __attribute__((always_inline)) {
    paged_counters();
    epoch_on();
    if constexpr (kQuiet) g_interp816_cur_pc = pc24;
    batch_room_back(b, run);
    b->chain.steps = uint32_t(run) - 1;
    b->chain.pc24 = pc24;
    b->chain.op = uint8_t(OP);
    b->chain.cycles = cy;
    if constexpr (!kSpFirst)
      if (end != Interp816StepEnd::jumped) b->chain.sp = c->s;
    return end;
  };
  const uint64_t speed = page_speed;  // (an entry of page_speed less bit 7, as handed on)
  // (A step with accesses of its own keeps the speed there for the next
  // step: see go_on.)
  if constexpr (!kQuiet && !kPaged) c->op_speed = uint8_t(speed);
  // (pc24 + kBytes - 1 stays in the page and the bank.)
  const uint64_t master = kBytes * speed;
  // The owner's counters and the bus address noted. A step that makes no
  // access past its operands runs no callback, and the next step sets them
  // again before any: it stores them only where it leaves them to be
  // looked at, when it is left to the loop, and (the address) where the
  // next step is not the chain's in the same page, which notes its own
  // first.
  const auto counters = [&]() __attribute__((always_inline)) {
    *c->bus_cycles = kBytes;
    *c->bus_master = master;
    if constexpr (kQuiet)
      if (b->chain.note) *c->last_bus_addr = pc24 + kBytes - 1;
  };
  // (A step with callbacks hands the room back before them: see
  // batch_room_give.)
  constexpr bool kCallbacks = !kQuiet && !kPaged;
  if constexpr (kCallbacks) {
    batch_room_back(b, run);
    run = steps;
  }
  if constexpr (!kQuiet) {
    // (A paged step counts its accesses itself: see paged_counters.)
    if constexpr (!kPaged) counters();
    if constexpr (!kNoteLate)
      if (b->chain.note) *c->last_bus_addr = pc24 + kBytes - 1;
  }
  if constexpr (kNoOperandBytes<OP>) {
    // (A quiet step's bus byte, its opcode or its last operand byte, goes
    // on the bus only where the chain ends
    // with it, as it returns to the loop: every step after it in the chain
    // puts its own there before any callback.)
    // (A paged step's body puts its pulls' bytes there, with nothing
    // between; where it cannot run, the general step starts again.)
    if constexpr (!kQuiet && !kPaged) *c->open_bus = uint8_t(OP);
    // (A paged return's body sets PC from its pulls: PC past the opcode
    // is the general step's, where it starts again.)
    if constexpr (!kPcLeft && !kPaged) c->pc = uint16_t(pc24 + 1);
  }
  PagedFound found;
  if constexpr (kPaged) {
    found = batch_step_paged<kBody, OP, kReadAside>(c, at, b, steps);
    if constexpr (kReadAside)
      if (found.speed == 1) return interp816_op_batch_step_both<W, OP>(c, at, pc24, b, run, page_speed);
    if (!found.speed) [[unlikely]]
      return interp816_op_batch_step_any<W, OP, kAsked>(c, at, pc24, b, run, page_speed);
    paged_master = master + kPagedData<kBody, OP> * (found.speed & 0x7Fu);
  }
  Step st{kInterp816BaseCycles[OP], at, uint16_t(pc24 + 1)};
  st.data = found.data;
  st.write_at = found.write_at;
  st.pulled_s = found.pulled_s;
  uint32_t cycles;
  if constexpr (kQuiet) {
    // (No direct page, no call: the count stays in view, a constant for
    // most of these.)
    interp816_doOpcode<kBody, OP>(c, st);
    if (st.dp_cycle && (c->dp & 0xFF)) st.cy++;
    cycles = uint32_t(st.cy);
  } else {
    interp816_doOpcode<kBody, OP>(c, st);
    if constexpr (kPaged && kPagedDpRmw<OP>) {
      // (A read-modify-write has internal cycles with D's or without: D's
      // cycle made once, as a value the compiler does not see through.
      // Folded into each of the cycles, the clock and the batch's count,
      // it was made three times. Shape "D's cycle once",
      // bench/interp816_bench.cpp.)
      if (st.dp_cycle) {
        uint64_t owed = (c->dp & 0xFF) != 0;
        asm("" : "+r"(owed));
        if (owed > 1) __builtin_unreachable();
        st.cy += owed;
      }
    } else if (st.dp_cycle && (c->dp & 0xFF)) {
      st.cy++;
    }
    // (A paged step's count stays in view too: its cost folds to the
    // internal cycles known at compile time.)
    if constexpr (!kPaged) asm("" : "+r"(st.cy));  // (as interp816_op_run keeps it)
    cycles = uint32_t(st.cy);
  }
  // (PC as the body left it, taken where the body's store is in view:
  // taken after the stores to the batch, it was loaded again, and the next
  // opcode's place waited for the store. Shape "PC from the body",
  // bench/interp816_bench.cpp.)
  const uint16_t pc_after = kOp.moves_pc() ? c->pc : uint16_t(0);
  // (The cycles go to the process-wide total with the batch's, at its
  // end, or where the step is left to the owner: see interp816_run_batch.)
  static_assert(!kQuiet || !kOp.halts(), "WAI and STP are left to the loop with their counters");
  if constexpr (kOp.halts()) return left(cycles);
  // A jump to itself is the loop's (see batch_self_jump).
  if constexpr (kOp.self_jump()) {
    static_assert(kQuiet);
    if (c->pc == uint16_t(pc24)) {
      counters();
      // (Its last operand byte, as a jump to itself has it: BRA's
      // displacement -2, BRL's high byte of -3, the high byte of JMP's
      // target, its own address.)
      static_assert(OP == 0x80 || OP == 0x82 || OP == 0x4C);
      *c->open_bus = OP == 0x80 ? 0xFE : OP == 0x82 ? 0xFF : uint8_t(pc24 >> 8);
      return left(cycles, Interp816StepEnd::jumped);
    }
    b->fetched_by_callback = 0;
  }
  // The step's clock by the batch's rule (see batch_step_cost).
  // (The width changes and ADC/SBC, whose bodies take most registers,
  // make their clock from the speed after the body: made before it, it
  // held a saved register through the body. Shape "clock after the body",
  // bench/interp816_bench.cpp.)
  uint64_t late_speed = speed;
  if constexpr (kQuiet && kBytes > 1 && (kOp.changes_widths() || kBinary)) asm("" : "+r"(late_speed));
  const uint64_t cost = kQuiet    ? batch_clock(b, cycles, kBytes, kBytes * late_speed)
                        : kPaged  ? batch_clock(b, cycles, kPagedBus, paged_master)
                                  : batch_clock(b, cycles, *c->bus_cycles, *c->bus_master);
  // (A step whose accesses it found paged ran nothing of the owner's: the
  // stop flag holds what it held before the step, 0, as for a quiet one;
  // a paged read moved no epoch either, which a store moves; its logged
  // reads are the owner's to note, see Interp816Batch::log.)
  constexpr bool kOwnerAside = kQuiet || kPaged;
  constexpr bool kMarksStill = kQuiet || (kPaged && !kPagedStores<OP>);
  const uint32_t flag = kOwnerAside ? 0u : *b->stop;
  // (No step reads its stop entry: the batch's rows hold the step for it,
  // see interp816_batch_rows. Shapes "stops in the rows" and "calls' asks
  // in the rows", bench/interp816_bench.cpp.)
  static_assert(!kAsked || kInterp816StopInStep[OP]);
  constexpr uint32_t stop_op = kAsked ? 2u : 0u;
  // (With bit 0 of the stop flag clear no request, WAI or STP stands
  // after a step other than WAI and STP: see kBatchRareOps.)
  // (The rare ends are shared functions': see interp816_batch_step_left.)
  const auto rare = [&](auto end) __attribute__((always_inline)) {
    paged_counters();
    epoch_on();
    if constexpr (kWidthsInNative) b->chain.sp = c->s;
    b->chain.op = uint8_t(OP);
    b->chain.bytes = uint8_t(kBytes);
    b->chain.cycles = cycles;
    if constexpr (kQuiet) *c->open_bus = kBytes == 1 ? uint8_t(OP) : at[kBytes - 2];
    if constexpr (kPcLeft && !kPaged) {
      // (Taken here alone: shape "PC made late", bench/interp816_bench.cpp.)
      uint32_t pc = pc24;
      asm volatile("" : "+r"(pc));
      c->pc = uint16_t(pc + kBytes);
    }
    return end(c, nullptr, pc24, b, run, kQuiet ? speed : 0);
  };
  // (Left to the loop: a step with accesses of its own, which a stop
  // leaves often, stores what the loop takes itself; the others leave it
  // to the shared function, which stores their counters too.)
  const auto left_rare = [&]() __attribute__((always_inline)) {
    if constexpr (kQuiet) return rare(interp816_batch_step_left);
    return left(cycles);
  };
  if (((flag & 1) | stop_op) != 0) [[unlikely]] {
    // A call that asks goes on where the owner lists it, its target in
    // K/PC and the widths now.
    if constexpr (OP == 0x20 || OP == 0x22 || OP == 0xFC) {
      // (pc24 is a 24-bit address, as every step is handed it.)
      if (pc24 > 0xFFFFFF) __builtin_unreachable();
      if (stop_op != 2 || (flag & 1) != 0 || !batch_call_listed_kept<OP, W>(c, b, pc24)) return left_rare();
      if constexpr (kQuiet) counters();
    } else {
      return left_rare();
    }
  }
  // Left to the owner as the loop leaves such a step, the batch over.
  // (What is left of the budget spent in place: shape "clock counted
  // down", bench/interp816_bench.cpp.)
  // (A step with callbacks spends its clock in the record, whole, and gives
  // the room out again; the others from the room: shape "left held". The
  // step's number is the low half of run from here on, which the spending
  // leaves alone: no second register for it.)
  if constexpr (kCallbacks) {
    if (!batch_spend(b, cost)) return rare(interp816_batch_step_ended);
    run |= batch_room_give(b);
  } else {
    if (!batch_room_spend(run, cost)) [[unlikely]] {
      if (b->left == 1) return rare(interp816_batch_step_ended);
      return left_rare();
    }
  }
  // (A step that makes no access past its operands moves neither the stop
  // flag nor an epoch; it stores the counters where it is the batch's
  // last, once it returns: see go_on.)
  if constexpr (kPaged && !kMarksStill) {
    // (A paged store moves the write epoch where there is one, which
    // stood at its mark before the step: noted with no comparison, the
    // mark moved as far as the epoch.)
    batch_pass<false, false>(b, cycles, 0, 0, 0, uint32_t(run));
    if (uint64_t* const epoch = c->write_epoch) {
      *epoch += kStored;
      b->write_mark += kStored;
      b->write_step = uint32_t(run);
      if (b->epoch2) b->mark2 = *b->epoch2;
    }
  } else {
    batch_pass<!kMarksStill, false>(b, cycles, 0, uint8_t(flag), kMarksStill ? 0 : *b->chain.epoch,
                                    uint32_t(run));
  }
  return interp816_batch_go_on<W, OP, kPaged>(c, at, pc24, b, run, speed, paged_counters, pc_after);
}
template <int W, int OP, bool kAsked>
Interp816StepEnd interp816_op_batch_step_any(Interp816* c, const uint8_t* at, uint32_t pc24, Interp816Batch* b,
                                             uint64_t run, uint64_t page_speed) {
  return interp816_batch_step_as<W, OP, false, kAsked>(c, at, pc24, b, run, page_speed);
}
template <int W, int OP>
Interp816StepEnd interp816_op_batch_step_both(Interp816* c, const uint8_t* at, uint32_t pc24, Interp816Batch* b,
                                                uint64_t run, uint64_t page_speed) {
  return interp816_batch_step_as<W, OP, true>(c, at, pc24, b, run, page_speed);
}
template <int W, int OP>
Interp816StepEnd interp816_op_batch_step(Interp816* c, const uint8_t* at, uint32_t pc24, Interp816Batch* b,
                                         uint64_t run, uint64_t page_speed) {
  return interp816_batch_step_as<W, OP, kPagedStep<OP>, false, kPagedReadAside<OP>>(c, at, pc24, b, run, page_speed);
}
template <int W, int OP>
Interp816StepEnd interp816_op_batch_step_asked(Interp816* c, const uint8_t* at, uint32_t pc24, Interp816Batch* b,
                                               uint64_t run, uint64_t page_speed) {
  return interp816_batch_step_as<W, OP, kPagedStep<OP>, true>(c, at, pc24, b, run, page_speed);
}
template <int W, size_t... I>
constexpr std::array<Interp816BatchBody, 3> interp816_make_asked_steps(std::index_sequence<I...>) {
  return {&interp816_op_batch_step_asked<W, kInterp816Calls[I]>...};
}
template <int W, size_t... I>
constexpr std::array<Interp816BatchBody, 256> interp816_make_batch_row(std::index_sequence<I...>) {
  return {&interp816_op_batch_step<interp816_shared_widths(W, int(I)), int(I)>...};
}
// The steps a unit makes (cpu/CMakeLists.txt): those of width mode W for
// the opcodes from kFirst on that it serves itself (see
// interp816_shared_widths), the others made where they are W's. (Nothing
// calls it: the addresses it takes make the steps, with no table that the
// program would have to relocate as it starts.)
[[gnu::always_inline]] inline void interp816_keep(Interp816BatchBody step) { asm volatile("" : : "r"(step)); }
template <int W, int kFirst, size_t... I>
void interp816_make_steps(std::index_sequence<I...>) {
  (interp816_keep(&interp816_op_batch_step<interp816_shared_widths(W, kFirst + int(I)), kFirst + int(I)>), ...);
}
