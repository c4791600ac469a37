// The 65C816's addressing modes for the opcode bodies: the variant a body
// is built for, the bus accesses by the body set's rules (the callbacks,
// counted pages, open pages), operand fetches, the stack, the effective
// address of every mode with its bank and wrap rules and its cycle
// adjustments, and the operand reads and stores at a register's width.
// Part of the instruction set (cpu/interp816_ops.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "cpu/interp816.h"
#include "cpu/interp816_host.h"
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

}  // namespace
