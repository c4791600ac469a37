// The batch loop's own steps (interp816_run_batch): an opcode body run
// within the batch on counted pages, the paged steps that serve their
// data accesses from open pages, the chain from one step to the next and
// the rows of the steps. Part of the instruction set
// (cpu/interp816_ops.h).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "cpu/interp816_bodies.h"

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
