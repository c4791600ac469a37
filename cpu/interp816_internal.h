// Shared between the interpreter's stepping and opcode files; not a public
// interface.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cpu/interp816.h"
#include "cpu/op65816.h"

// Base cycle counts (see op65816.def): 8-bit A and index, D low byte 0, no
// page crossing, branch not taken; BRK, COP and RTI at their emulation-mode
// counts.
inline constexpr std::array<uint8_t, 256> kInterp816BaseCycles = [] {
  std::array<uint8_t, 256> t{};
  for (int op = 0; op < 256; op++) t[op] = kOpInfo[op].cycles;
  return t;
}();

// The opcode bodies: one per opcode, width mode and bus kind, each
// returning its cycles; the rows of a bus kind by width mode (M8 << 1 |
// X8), then opcode. Every body adds its cycles to g_interp816_cycles.
using Interp816Body = int (*)(Interp816*);
struct Interp816Rows {
  Interp816Body row[4][256];
};
extern const Interp816Rows kInterp816RowsCallbacks;
extern const Interp816Rows kInterp816RowsPages;
extern const Interp816Rows kInterp816RowsCounted;
// The same for a step whose opcode lies at most 0xFFC into its page, so
// that every operand byte lies in that page: the bodies are handed the
// place of the byte after the opcode there and the PC after it, and read
// their operands from it without a test (op_page is left as it was; on
// counted pages the step sets op_speed). The step moves neither PC nor the
// bus byte (it counts the opcode): a body with operand bytes fetches them
// before any other access and sets PC and the bus byte as it does (owed,
// its data goes on the bus in their place, before any callback runs); one
// without sets PC and puts the opcode on the bus first thing. (The rows
// above serve any step.)
inline constexpr uint32_t kInterp816InPageLast = 0xFFC;
using Interp816InPageBody = int (*)(Interp816*, const uint8_t* at, uint32_t pc);
struct Interp816InPageRows {
  Interp816InPageBody row[4][256];
};
extern const Interp816InPageRows kInterp816RowsPagesInPage;
extern const Interp816InPageRows kInterp816RowsCountedInPage;

// The bytes an opcode reads from its own page before any other access, by
// width mode (M8 << 1 | X8) and opcode: the opcode and its operand bytes,
// 1 for the opcodes the table leaves to count for themselves (those
// without operand bytes, and BRK, whose signature byte is read or not by
// its hook). The batch's steps on counted pages count them in one go
// (every operand byte comes before any data access or callback of the
// instruction, on the opcode's page while it lies at most
// kInterp816InPageLast into it) and run the rows below, whose bodies
// count only their data accesses.
inline constexpr std::array<std::array<uint8_t, 256>, 4> kInterp816OperandBytes = [] {
  std::array<std::array<uint8_t, 256>, 4> t{};
  for (int op = 0; op < 256; op++)
    for (int mx = 0; mx < 4; mx++) t[mx][op] = op == 0x00 ? 1 : kOpInfo[op].length(!(mx & 2), !(mx & 1));
  return t;
}();

// The batch's own steps on counted pages (see interp816_run_batch), one
// per opcode and width mode, for an opcode at most kInterp816InPageLast
// into its read page: each sets the owner's counters for the opcode and
// its operand bytes (counted in one go, see above) at the page's speed,
// runs the body that counts only its data accesses and, where nothing
// rare came of it, counts the step into the batch as the batch's loop
// would, noted too where it is to be (as step number steps). at and
// pc24: the place of the byte after the opcode in its page and the
// opcode's 24-bit address (PC and the bus byte not moved; the step sets
// g_interp816_cur_pc to it, where it makes no access past its operands
// only as it returns to the loop); the batch record; speed: the opcode
// page's page_speed entry (a chained step hands on its own where the next
// opcode lies in the same page). Returns counted for
// a step counted with nothing more to do; left: nothing counted, the rest
// of the step is the batch loop's, which alone applies the rules for a
// step that is not plain (a stop, a call asked about, a jump to itself:
// see batch_step_after); jumped, as left for a jump to itself, whose
// fast-forward the loop looks at first (batch_own_step_jumped); or ended
// where its clock reached the budget: left
// to the owner by the loop's rule (batch_leave), the batch over (this one
// the steps keep: batches that run to a deadline end so, often after a
// few dozen steps). A step counted with nothing more to do goes on to the
// next one itself while the chain allows: the result is then that of the
// last step of the chain.
using Interp816BatchBody = Interp816BatchStep;
// What the batch's own steps share with the loop that runs them, in the
// batch record (Interp816Batch::chain): a step counted with nothing rare
// goes on by itself to the next
// instruction where its opcode lies at most kInterp816InPageLast into a
// read page and the step's number (steps) lies below until, doing for it
// what the loop would: the step for it from cur,
// the row for the widths now, as the call in tail position, step number
// steps + 1 (the steps that may change the widths take cur again from
// by_flags, laid out by the record's xf | mf << 8, masked to 0x101).
// The steps up to number trail_end go to the batch's trail: such a
// step, chained or not, stores its entry there itself; until stops at the
// trail's end, where the step moves until and quick on to most, the
// chain's own bound; steps below quick need neither test. The step that
// returns to the loop leaves in steps the steps counted before it and,
// where it is left to the loop (left or jumped), in pc24, op and cycles its opcode's
// address, the opcode and the body's cycles, and in sp S as it stood
// before it. (most bounds the chain: where the compiler makes a
// real call of the tail call, the chain only goes that deep.)
// The most steps the loop lets one chain run.
inline constexpr uint32_t kInterp816ChainMost = 256;
// A step's clock by the batch's rule: its cycles without a bus access at
// internal_clock each, plus the master clocks its accesses counted.
[[gnu::always_inline]] inline uint64_t batch_clock(const Interp816Batch* b, uint32_t cycles,
                                                           uint32_t bus_cycles, uint64_t bus_master) {
  // (An instruction's cycles are far below 2^24: the product fits 32 bits.)
  const int internal = int(cycles) - int(bus_cycles);
  return uint64_t(uint32_t(internal > 0 ? internal : 0) * b->internal_clock) + bus_master;
}

// A passing step noted, when the stop flag marks it or the write epoch
// moved: the counters' values then, and the note bit cleared. flag: what
// *stop holds now (nothing has run since it was read); steps: the batch's
// steps with this one.
[[gnu::always_inline]] inline void batch_note_step(Interp816Batch* b, uint8_t flag, uint64_t epoch,
                                                           uint32_t steps) {
  if (flag != 0 || epoch != b->write_mark) [[unlikely]] {
    if (flag != 0) *b->stop = 0;  // (a step that only wrote finds it clear)
    b->write_mark = epoch;
    b->write_step = steps;
    if (b->epoch2) b->mark2 = *b->epoch2;
  }
}
// A step left to the owner (last = 1) exactly as interp816_runOpcode
// would have left it: its raw result, S before it and its opcode. Always
// false (the step does not pass).
[[gnu::always_inline]] inline bool batch_leave(Interp816* c, Interp816Batch* b, uint8_t op, uint16_t sp,
                                                       int raw) {
  b->last = 1;
  b->last_sp = sp;
  b->last_cycles = raw;
  *c->first_read = op;
  return false;
}

// Whether the call just run (site pc24, target PC/K) is in the owner's
// table of calls that pass.
[[gnu::always_inline]] inline bool batch_call_listed(const Interp816* c, const Interp816Batch* b,
                                                             uint32_t pc24) {
  const uint32_t target = (uint32_t(c->k) << 16) | c->pc;
  return b->pass_calls && b->pass_calls[interp816_call_slot(pc24, target)] ==
                              interp816_call_key(pc24, target, uint8_t((c->mf << 1) | c->xf));
}

struct Interp816BatchRows {
  Interp816BatchBody row[4][256];
};
extern const Interp816BatchRows kInterp816RowsCountedBatch;
// What those steps look at by opcode (see op65816.def): bit 0 the bodies
// that may change M or X (widths), bit 1 the jumps whose only effect is PC,
// which may be to themselves (self_jump), bit 2 WAI and STP (halts), bit 3
// the opcodes whose bodies make no access past their operand bytes in the
// opcode's page (quiet): no callback runs in them and no page is stored
// to, so neither the owner's counters, nor its stop flag, nor any epoch
// move.
inline constexpr std::array<uint8_t, 256> kInterp816BatchStepKind = [] {
  static_assert(op816_trait::widths == 1 && op816_trait::self_jump == 2 && op816_trait::halts == 4 &&
                op816_trait::quiet == 8);
  std::array<uint8_t, 256> t{};
  for (int op = 0; op < 256; op++) t[op] = kOpInfo[op].traits & 15;
  return t;
}();
extern uint64_t g_interp816_cycles;

// What an out-of-line access hands back: the record with the value. The
// caller goes on with the record returned (the same one), so its common
// path keeps nothing in callee-saved registers across the call: the record
// comes back in a register like the value. (Out-of-line accesses are
// [[gnu::noipa]]: nothing of what they do is known to the callers.)
struct Interp816Ret {
  Interp816* c;
  uint32_t v;
};
[[gnu::always_inline]] inline uint32_t interp816_take(Interp816*& c, Interp816Ret r) {
  c = r.c;
  return r.v;
}

// K:PC, the 24-bit address of the next opcode. (Two loads: the bodies store
// PC as 16 bits just before, and one load spanning PC and K would wait for
// that store to reach the cache instead of taking its value on the way.)
[[gnu::always_inline]] inline uint32_t interp816_pc24(const Interp816* c) { return (uint32_t(c->k) << 16) | c->pc; }

// What an owner set up for the bus (see Interp816::read_pages), decided
// once per step or batch so that the bodies built for it test none of it:
// kBusCallbacks, no read pages (write pages are still looked for);
// kBusPages, read pages without counting; kBusCounted, read pages with the
// owner's counters. kBusAny tests everything as it goes, for the paths
// that serve every record.
enum Interp816BusKind : int { kBusCallbacks = 0, kBusPages = 1, kBusCounted = 2, kBusAny = 3 };

inline int interp816_bus_kind(const Interp816* c) {
  return c->read_pages ? (c->bus_cycles ? kBusCounted : kBusPages) : kBusCallbacks;
}

// The read page behind a 24-bit address, or null where the callbacks decide.
template <int B>
[[gnu::always_inline]] inline const uint8_t* interp816_page(const Interp816* c, uint32_t a) {
  if constexpr (B == kBusCallbacks) return nullptr;
  if constexpr (B == kBusAny)
    if (!c->read_pages) return nullptr;
  return c->read_pages[(a >> 12) & 0xFFF];
}

// Whether page hits are counted.
template <int B>
[[gnu::always_inline]] inline bool interp816_counting(const Interp816* c) {
  if constexpr (B == kBusPages) return false;
  if constexpr (B == kBusCounted) return true;
  return c->bus_cycles != nullptr;
}

// One access served from a page, counted as the owner counts its own.
template <int B>
[[gnu::always_inline]] inline void interp816_page_count(Interp816* c, uint32_t a) {
  if (interp816_counting<B>(c)) {
    ++*c->bus_cycles;
    const uint8_t speed = c->page_speed[(a >> 12) & 0xFFF];
    *c->bus_master += speed & 0x7F;
    if (speed & 0x80) *c->last_bus_addr = a & 0xFFFFFF;
  }
}

// Two accesses in one page, at a and then a + 1 (or the other way round,
// last the address given), counted as the two single ones would leave the
// counters: nothing of the owner's runs between them. first: either
// address, the one whose page the caller looked up (the page is the same).
template <int B>
[[gnu::always_inline]] inline void interp816_page_count2(Interp816* c, uint32_t first, uint32_t last) {
  if (interp816_counting<B>(c)) {
    *c->bus_cycles += 2;
    const uint8_t speed = c->page_speed[(first >> 12) & 0xFFF];
    *c->bus_master += 2 * (speed & 0x7F);
    if (speed & 0x80) *c->last_bus_addr = last & 0xFFFFFF;
  }
}

// Whether hi is the byte after lo in the same page. kLinear: hi is known
// to be lo + 1 wrapped at 64 KiB or 16 MiB, which inside a page is lo + 1.
template <bool kLinear = false>
[[gnu::always_inline]] inline bool interp816_same_page_pair(uint32_t lo, uint32_t hi) {
  if constexpr (kLinear) return (lo & 0xFFF) != 0xFFF;
  return hi == lo + 1 && (lo & 0xFFF) != 0xFFF;
}

// A read served from a page: its byte on the bus, counted like the owner's.
// Only the opcode fetch can be an instruction's first access: every other
// read follows it (or, entering an interrupt, the counted pushes).
template <int B>
[[gnu::always_inline]] inline uint8_t interp816_page_hit(Interp816* c, const uint8_t* page, uint32_t a) {
  const uint8_t v = page[a & 0xFFF];
  *c->open_bus = v;
  interp816_page_count<B>(c, a);
  return v;
}

template <int B = kBusAny>
[[gnu::always_inline]] inline uint8_t interp816_read8(Interp816*& c, uint32_t a) {
  if (const uint8_t* page = interp816_page<B>(c, a)) return interp816_page_hit<B>(c, page, a);
  return c->read8(c->owner, a);
}

// A word read from one page, at lo and then hi = lo + 1.
template <int B>
[[gnu::always_inline]] inline uint16_t interp816_page_word(Interp816* c, const uint8_t* page, uint32_t lo, uint32_t hi) {
  uint16_t w;  // (one load: both bytes lie in the page; little-endian, as asserted below)
  std::memcpy(&w, page + (lo & 0xFFF), 2);
  *c->open_bus = uint8_t(w >> 8);
  interp816_page_count2<B>(c, lo, hi);
  return w;
}

// A word stored into one page, at lo and lo + 1 (reversed: the high byte
// first, which leaves the low one on the bus).
template <int B>
[[gnu::always_inline]] inline void interp816_page_store_word(Interp816* c, uint8_t* page, uint32_t lo, uint32_t hi, uint16_t v,
                                           int reversed) {
  std::memcpy(page + (lo & 0xFFF), &v, 2);  // (little-endian, as asserted below)
  *c->open_bus = reversed ? uint8_t(v) : uint8_t(v >> 8);
  if (c->write_epoch) *c->write_epoch += 2;
  interp816_page_count2<B>(c, lo, reversed ? lo : hi);
}

// Two bytes at a and a + 1 in one bank (the operand fetches): from the
// page when both lie in it, else byte by byte.
template <int B>
[[gnu::always_inline]] inline uint16_t interp816_read_pair(Interp816* c, uint32_t bank, uint16_t at) {
  const uint32_t a = bank | at;
  if (const uint8_t* page = interp816_page<B>(c, a)) {
    if ((a & 0xFFF) != 0xFFF) return interp816_page_word<B>(c, page, a, a + 1);
  }
  const uint8_t lo = interp816_read8<B>(c, a);
  const uint8_t hi = interp816_read8<B>(c, bank | uint16_t(at + 1));
  return uint16_t(lo | (hi << 8));
}

// The opcode fetch from a page: a read that may be the instruction's first
// access.
// Its count, v the opcode read at a.
template <int B>
[[gnu::always_inline]] inline void interp816_count_opcode(Interp816* c, uint32_t a, uint8_t v) {
  if (interp816_counting<B>(c)) {
    uint32_t* const cycles = c->bus_cycles;
    if (*cycles == 0) *c->first_read = v;
    ++*cycles;
    const uint8_t speed = c->page_speed[(a >> 12) & 0xFFF];
    *c->bus_master += speed & 0x7F;
    if (speed & 0x80) *c->last_bus_addr = a & 0xFFFFFF;
  }
}
template <int B>
[[gnu::always_inline]] inline uint8_t interp816_fetch_opcode_hit(Interp816* c, const uint8_t* page, uint32_t a) {
  const uint8_t v = page[a & 0xFFF];
  *c->open_bus = v;
  interp816_count_opcode<B>(c, a, v);
  return v;
}

template <int B = kBusAny>
[[gnu::always_inline]] inline uint8_t interp816_fetch_opcode(Interp816* c, uint32_t a) {
  if (const uint8_t* page = interp816_page<B>(c, a)) return interp816_fetch_opcode_hit<B>(c, page, a);
  return c->read8(c->owner, a);
}

// The write page behind a 24-bit address while the gate is open, else null.
[[gnu::always_inline]] inline uint8_t* interp816_write_page(const Interp816* c, uint32_t a) {
  return c->write_pages && !*c->write_gate ? c->write_pages[(a >> 12) & 0xFFF] : nullptr;
}

// A write served from a page.
template <int B>
[[gnu::always_inline]] inline void interp816_page_store(Interp816* c, uint8_t* page, uint32_t a, uint8_t v) {
  page[a & 0xFFF] = v;
  *c->open_bus = v;
  if (c->write_epoch) ++*c->write_epoch;
  interp816_page_count<B>(c, a);
}

// A byte store into a write page, out of line: on records without read
// pages write pages are rare, and their bodies then keep nothing for it.
template <int B>
[[gnu::noipa]] Interp816Ret interp816_page_store_slow(Interp816* c, uint8_t* page, uint32_t a, uint8_t v) {
  interp816_page_store<B>(c, page, a, v);
  return {c, 0};
}

template <int B = kBusAny>
[[gnu::always_inline]] inline void interp816_write8(Interp816*& c, uint32_t a, uint8_t v) {
  if constexpr (B == kBusCallbacks) {
    if (uint8_t* page = interp816_write_page(c, a)) [[unlikely]] {
      interp816_take(c, interp816_page_store_slow<B>(c, page, a, v));
      return;
    }
  } else {
    if (uint8_t* page = interp816_write_page(c, a)) return interp816_page_store<B>(c, page, a, v);
  }
  c->write8(c->owner, a, v);
}

// A word at two byte addresses: from pages when both bytes have one, else
// offered to read16 first.
template <int B, bool kLinear>
[[gnu::always_inline]] inline uint16_t interp816_read16_body(Interp816* c, uint32_t lo, uint32_t hi) {
  uint16_t v;
  if (const uint8_t* pl = interp816_page<B>(c, lo)) {
    if (interp816_same_page_pair<kLinear>(lo, hi)) return interp816_page_word<B>(c, pl, lo, hi);
    if (const uint8_t* ph = interp816_page<B>(c, hi)) {
      const uint8_t l = interp816_page_hit<B>(c, pl, lo);
      const uint8_t h = interp816_page_hit<B>(c, ph, hi);
      return uint16_t(l | (h << 8));
    }
  }
  if (c->read16 && c->read16(c->owner, lo, hi, &v)) return v;
  uint8_t l = interp816_read8<B>(c, lo);
  uint8_t h = interp816_read8<B>(c, hi);
  return uint16_t(l | (h << 8));
}

// The same for a word off one page, out of line: the bodies keep nothing
// of their own across it on their common path. With no page for the low
// byte (a register, or memory the owner serves itself) the word goes
// straight to the owner's word read, the rest (pages, or the two byte
// reads after the owner declined) apart, as the body takes them.
template <int B>
[[gnu::noipa]] Interp816Ret interp816_read16_paged(Interp816* c, uint32_t lo, uint32_t hi) {
  return {c, interp816_read16_body<B, false>(c, lo, hi)};
}
template <int B>
[[gnu::noipa]] Interp816Ret interp816_read16_bytes(Interp816* c, uint32_t lo, uint32_t hi) {
  const uint8_t l = interp816_read8<B>(c, lo);
  const uint8_t h = interp816_read8<B>(c, hi);
  return {c, uint16_t(l | (h << 8))};
}
template <int B>
[[gnu::noipa]] Interp816Ret interp816_read16_unpaged(Interp816* c, uint32_t lo, uint32_t hi) {
  if (!c->read16) return interp816_read16_paged<B>(c, lo, hi);
  uint16_t v;
  if (c->read16(c->owner, lo, hi, &v)) [[likely]] return {c, v};
  return interp816_read16_bytes<B>(c, lo, hi);
}
// (The same where the caller has not told the two cases apart.)
template <int B>
[[gnu::noipa]] Interp816Ret interp816_read16_slow(Interp816* c, uint32_t lo, uint32_t hi) {
  if (interp816_page<B>(c, lo) || !c->read16) return interp816_read16_paged<B>(c, lo, hi);
  uint16_t v;
  if (c->read16(c->owner, lo, hi, &v)) [[likely]] return {c, v};
  return interp816_read16_bytes<B>(c, lo, hi);
}

template <int B = kBusAny, bool kLinear = false>
[[gnu::always_inline]] inline uint16_t interp816_read16(Interp816*& c, uint32_t lo, uint32_t hi) {
  if constexpr (B == kBusPages || B == kBusCounted) {
    const uint8_t* const pl = interp816_page<B>(c, lo);
    if (!pl || !interp816_same_page_pair<kLinear>(lo, hi)) [[unlikely]]
      return uint16_t(interp816_take(c, interp816_read16_slow<B>(c, lo, hi)));
    return interp816_page_word<B>(c, pl, lo, hi);
  }
  return interp816_read16_body<B, kLinear>(c, lo, hi);
}

// A word written at two byte addresses: into pages when both bytes have
// one, else offered to write16 first; reversed: high byte first.
template <int B, bool kLinear>
[[gnu::always_inline]] inline void interp816_write16_body(Interp816* c, uint32_t lo, uint32_t hi, uint16_t v, int reversed) {
  if (uint8_t* pl = interp816_write_page(c, lo)) {
    if (interp816_same_page_pair<kLinear>(lo, hi)) return interp816_page_store_word<B>(c, pl, lo, hi, v, reversed);
    if (uint8_t* ph = interp816_write_page(c, hi)) {
      if (reversed) {
        interp816_page_store<B>(c, ph, hi, uint8_t(v >> 8));
        interp816_page_store<B>(c, pl, lo, uint8_t(v));
      } else {
        interp816_page_store<B>(c, pl, lo, uint8_t(v));
        interp816_page_store<B>(c, ph, hi, uint8_t(v >> 8));
      }
      return;
    }
  }
  if (c->write16 && c->write16(c->owner, lo, hi, v, reversed)) return;
  if (reversed) {
    interp816_write8<B>(c, hi, uint8_t(v >> 8));
    interp816_write8<B>(c, lo, uint8_t(v));
  } else {
    interp816_write8<B>(c, lo, uint8_t(v));
    interp816_write8<B>(c, hi, uint8_t(v >> 8));
  }
}

template <int B>
[[gnu::noipa]] Interp816Ret interp816_write16_slow(Interp816* c, uint32_t lo, uint32_t hi, uint16_t v,
                                                             int reversed) {
  interp816_write16_body<B, false>(c, lo, hi, v, reversed);
  return {c, 0};
}

template <int B = kBusAny, bool kLinear = false>
[[gnu::always_inline]] inline void interp816_write16(Interp816*& c, uint32_t lo, uint32_t hi, uint16_t v, int reversed) {
  if constexpr (B == kBusCallbacks) {
    // (Write pages out of line, as for a byte; without them, write16 or
    // the two bytes, in the order the page-less path takes them.)
    if (c->write_pages) [[unlikely]] {
      interp816_take(c, interp816_write16_slow<B>(c, lo, hi, v, reversed));
      return;
    }
    if (c->write16 && c->write16(c->owner, lo, hi, v, reversed)) return;
    if (reversed) {
      c->write8(c->owner, hi, uint8_t(v >> 8));
      c->write8(c->owner, lo, uint8_t(v));
    } else {
      c->write8(c->owner, lo, uint8_t(v));
      c->write8(c->owner, hi, uint8_t(v >> 8));
    }
    return;
  }
  if constexpr (B == kBusPages || B == kBusCounted) {
    uint8_t* const pl = interp816_write_page(c, lo);
    if (!pl || !interp816_same_page_pair<kLinear>(lo, hi)) [[unlikely]] {
      interp816_take(c, interp816_write16_slow<B>(c, lo, hi, v, reversed));
      return;
    }
    return interp816_page_store_word<B>(c, pl, lo, hi, v, reversed);
  }
  interp816_write16_body<B, kLinear>(c, lo, hi, v, reversed);
}

// Two bytes written at a0 and then a1 (16-bit bank-0 addresses, not
// always adjacent) when one open write page holds both: stored and counted
// as the two single writes would leave them, nothing of the owner's
// running between. False, with nothing done, otherwise.
// (count: the counting of the two.)
template <class Count>
[[gnu::always_inline]] inline bool interp816_store_pair_counted(Interp816* c, uint32_t a0, uint8_t v0, uint32_t a1, uint8_t v1,
                                              Count count) {
  if ((a0 >> 12) != (a1 >> 12)) return false;
  uint8_t* const page = interp816_write_page(c, a0);
  if (!page) return false;
  page[a0 & 0xFFF] = v0;
  page[a1 & 0xFFF] = v1;
  *c->open_bus = v1;
  if (c->write_epoch) *c->write_epoch += 2;
  count();
  return true;
}
template <int B>
[[gnu::always_inline]] inline bool interp816_store_pair_in_page(Interp816* c, uint32_t a0, uint8_t v0, uint32_t a1, uint8_t v1) {
  return interp816_store_pair_counted(c, a0, v0, a1, v1, [&] { interp816_page_count2<B>(c, a0, a1); });
}

// The flag bytes c, z, v, n, i, d, xf, mf lie in this order, one after
// another: as one 64-bit word (little-endian) they are set from P by a
// table and, while each holds 0 or 1, gathered into P by a multiply.
static_assert(offsetof(Interp816, z) == offsetof(Interp816, c) + 1 &&
                  offsetof(Interp816, v) == offsetof(Interp816, c) + 2 &&
                  offsetof(Interp816, n) == offsetof(Interp816, c) + 3 &&
                  offsetof(Interp816, i) == offsetof(Interp816, c) + 4 &&
                  offsetof(Interp816, d) == offsetof(Interp816, c) + 5 &&
                  offsetof(Interp816, xf) == offsetof(Interp816, c) + 6 &&
                  offsetof(Interp816, mf) == offsetof(Interp816, c) + 7,
              "the flag bytes must be adjacent, in P's unpacking order");
static_assert(std::endian::native == std::endian::little, "the flag word is read little-endian");
// The P bit of each flag byte, in record order.
inline constexpr uint8_t kInterp816FlagBit[8] = {0, 1, 6, 7, 2, 3, 4, 5};
inline constexpr std::array<uint64_t, 256> kInterp816FlagBytes = [] {
  std::array<uint64_t, 256> t{};
  for (int p = 0; p < 256; p++)
    for (int k = 0; k < 8; k++) t[p] |= uint64_t((p >> kInterp816FlagBit[k]) & 1) << (8 * k);
  return t;
}();
// P from the flag bytes gathered into bit k for byte k.
inline constexpr std::array<uint8_t, 256> kInterp816FlagP = [] {
  std::array<uint8_t, 256> t{};
  for (int q = 0; q < 256; q++)
    for (int k = 0; k < 8; k++) t[q] |= uint8_t(((q >> k) & 1) << kInterp816FlagBit[k]);
  return t;
}();

// Packs the flag bytes into P (bit 7 N .. bit 0 C).
inline uint8_t interp816_pack_flags(const Interp816* c) {
  uint64_t bytes;
  std::memcpy(&bytes, &c->c, 8);
  if ((bytes & ~0x0101010101010101ull) != 0) [[unlikely]]  // a byte past 1: as the shifts leave it
    return uint8_t((c->n << 7) | (c->v << 6) | (c->mf << 5) | (c->xf << 4) | (c->d << 3) | (c->i << 2) |
                   (c->z << 1) | c->c);
  // (Each byte's bit lands in the top byte at its own position, with no
  // carries: see kInterp816FlagP.)
  return kInterp816FlagP[(bytes * 0x0102040810204080ull) >> 56];
}

// Unpacks P, then the width rules: emulation forces M = X = 1 and S into
// page 1; an 8-bit index clears the high bytes of X and Y. A keeps its high byte.
// (S, X and Y are stored whole here, one register at a time: left to
// itself the compiler stores S's high byte alone and clears X and Y with
// one 32-bit read-modify-write over both; the next 16-bit read of S, or
// that wide read right after the 16-bit stores of X and Y, then waits
// for the stores before it to land instead of taking their values.)
inline void interp816_stack_page1(Interp816* c) {
  uint16_t s = uint16_t(uint8_t(c->sp) | 0x100);
  asm("" : "+r"(s));
  c->sp = s;
}
inline void interp816_index_8bit(Interp816* c) {
  uint16_t x = uint8_t(c->x), y = uint8_t(c->y);
  asm("" : "+r"(x), "+r"(y));
  c->x = x;
  c->y = y;
}
inline void interp816_unpack_flags(Interp816* c, uint8_t p) {
  std::memcpy(&c->c, &kInterp816FlagBytes[p], 8);
  if (c->e) {
    c->mf = c->xf = 1;
    interp816_stack_page1(c);
  }
  if (c->xf) interp816_index_8bit(c);
}
