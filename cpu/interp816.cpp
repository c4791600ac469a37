// 65C816 interpreter: stepping, batches, interrupts, save block, counters,
// profilers. The opcode semantics live in interp816_ops.h, the bodies made
// of them in the units the build makes from interp816_row.inc.
//
// How a step runs. interp816_runOpcode takes one instruction. A request,
// WAI or STP standing, a profiler or a pre-opcode hook sends it to the
// general step (run_step_general), which tests each. Otherwise the opcode
// is fetched from the record's read page (counted with its operand bytes
// as the owner's read8 would count them) or through read8, and the body
// for the opcode and the widths (M, X) runs from one of the three body
// sets (interp816_internal.h): on the callbacks, on counted read pages, or
// the batch's own steps. The step returns the cycles the body counted.
// interp816_run_batch runs plain instructions back to back in one loop
// (batch_loop): the batch's own step where the opcode lies in a read page
// (it may go on to the next one itself), the general step elsewhere; it
// stops at the owner's stops, a request, WAI or STP, or the budget.
#include "cpu/interp816.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/env.h"
#include "cpu/interp816_internal.h"
#include "base/saveload.h"

uint32_t g_interp816_cur_pc;
uint64_t g_interp816_cycles;

// The stepper tests the four request and state bytes with one load.
// (offsetof on a record with a base, Regs816, is GCC's to give: it does.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Interp816, nmi_wanted) == offsetof(Interp816, irq_wanted) + 1 &&
                  offsetof(Interp816, waiting) == offsetof(Interp816, irq_wanted) + 2 &&
                  offsetof(Interp816, stopped) == offsetof(Interp816, irq_wanted) + 3,
              "irq_wanted, nmi_wanted, waiting and stopped must be adjacent");
#pragma GCC diagnostic pop

namespace {

uint64_t s_interp816_opcodes_run;
// Steps that ran no instruction (stopped, waiting, an interrupt entered):
// the instructions are the steps less these.
uint64_t s_interp816_idle_steps;

// PC sampler.
uint32_t s_pc_buckets[4096];
uint32_t s_pc24[4096];
uint32_t s_pc_bucket_total;
uint32_t s_pc_sample_skip;
// Opcode histogram.
uint32_t s_oh_count[256];
uint32_t s_oh_tot[256];
uint32_t s_oh_sample;
int s_phase_ms = -1;
int s_oh_on = -1;
double s_scale = -1.0;

Interp816Quirks s_main_quirks;

void sample_pc(const Interp816* c) {
  if (++s_pc_sample_skip < 8) return;
  s_pc_sample_skip = 0;
  uint32_t pc24 = (uint32_t(c->pb) << 16) | c->pc;
  uint32_t bucket = (pc24 * 0x9E3779B1u) >> 20;
  s_pc_buckets[bucket]++;
  s_pc24[bucket] = pc24;
  s_pc_bucket_total++;
}

}  // namespace

// ---- Interrupt frames ------------------------------------------------------

uint16_t interp816_vector_addr(Interp816IntKind kind, bool emulation) {
  static const uint16_t kNative[5] = {0xFFE4, 0xFFE6, 0xFFE8, 0xFFEA, 0xFFEE};
  static const uint16_t kEmu[5] = {0xFFF4, 0xFFFE, 0xFFF8, 0xFFFA, 0xFFFE};
  unsigned k = kind < 5 ? kind : 4;
  return emulation ? kEmu[k] : kNative[k];
}

uint16_t interp816_push_interrupt_frame(void* owner, Interp816Write8 write8, uint16_t s,
                                        bool emulation, Interp816IntKind kind, uint8_t pb,
                                        uint16_t pc, uint8_t p) {
  auto push = [&](uint8_t v) {
    write8(owner, s, v);
    s = emulation ? uint16_t(((s - 1) & 0xFF) | 0x100) : uint16_t(s - 1);
  };
  if (!emulation) push(pb);
  push(uint8_t(pc >> 8));
  push(uint8_t(pc));
  if (emulation) {
    // Bit 5 always reads 1; bit 4 tells a software interrupt from a hardware one.
    p |= 0x20;
    if (kind == INTERP816_INT_BRK || kind == INTERP816_INT_COP)
      p |= 0x10;
    else
      p &= uint8_t(~0x10);
  }
  push(p);
  return s;
}

Interp816RtiFrame interp816_pull_rti_frame(void* owner, Interp816Read8 read8, uint16_t s,
                                           bool emulation, uint8_t pb) {
  auto pull = [&]() -> uint8_t {
    s = emulation ? uint16_t(((s + 1) & 0xFF) | 0x100) : uint16_t(s + 1);
    return read8(owner, s);
  };
  Interp816RtiFrame f;
  f.p = pull();
  uint8_t lo = pull();
  uint8_t hi = pull();
  f.pc = uint16_t(lo | (hi << 8));
  f.pb = emulation ? pb : pull();
  f.s = s;
  return f;
}

void interp816_enter_interrupt(Interp816* c, Interp816IntKind kind) {
  bool emu = c->e != 0;
  c->s = interp816_push_interrupt_frame(c->owner, c->write8, c->s, emu, kind, c->pb, c->pc,
                                         interp816_pack_flags(c));
  c->pb = 0;
  c->i = 1;
  c->d = 0;
  // The PB push costs a cycle; BRK keeps its 7 cycles in both modes.
  if (!emu && kind != INTERP816_INT_BRK) c->cycles_used++;
  uint16_t vec = interp816_vector_addr(kind, emu);
  c->pc = interp816_read16(c, vec, uint16_t(vec + 1));
}

// ---- Record ------------------------------------------------------------------

Interp816* interp816_init(void* owner, Interp816Read8 read8, Interp816Write8 write8) {
  Interp816* c = static_cast<Interp816*>(std::calloc(1, sizeof(Interp816)));
  if (!c) return nullptr;
  c->owner = owner;
  c->read8 = read8;
  c->write8 = write8;
  c->brk_hook_enabled = 1;
  return c;
}

void interp816_free(Interp816* c) { std::free(c); }

void interp816_reset(Interp816* c) {
  c->a = c->x = c->y = 0;
  c->s = 0x0100;
  c->dp = 0;
  c->pb = 0;
  c->db = 0;
  c->c = c->z = c->v = c->n = 0;
  c->i = 1;
  c->d = 0;
  c->xf = c->mf = 1;
  c->e = 1;
  c->irq_wanted = c->nmi_wanted = 0;
  c->waiting = c->stopped = 0;
  uint8_t lo = c->read8(c->owner, 0x00FFFC);
  uint8_t hi = c->read8(c->owner, 0x00FFFD);
  c->pc = uint16_t(lo | (hi << 8));
}

void interp816_set_brk_hook_enabled(Interp816* c, bool enabled) {
  if (c) c->brk_hook_enabled = enabled ? 1 : 0;
}

uint8_t interp816_getFlags(const Interp816* c) { return interp816_pack_flags(c); }

void interp816_setFlags(Interp816* c, uint8_t p) { interp816_unpack_flags(c, p); }

namespace {
// The register block, then the requests, WAI and STP and the BRK-hook
// switch, each a byte (loaded as 0 or 1).
template <class C>
constexpr void interp816_block_layout(C& c, Interp816& r) {
  regs816_block_layout(c, r);
  c.flag(r.irq_wanted);
  c.flag(r.nmi_wanted);
  c.flag(r.waiting);
  c.flag(r.stopped);
  c.flag(r.brk_hook_enabled);
}
constexpr size_t kInterp816BlockSize = 28;
static_assert(section_size([](auto& c) {
                Interp816 r{};
                interp816_block_layout(c, r);
              }) == kInterp816BlockSize);
}  // namespace

void interp816_saveload(Interp816* c, SaveLoadInfo* info) {
  saveload_section<kInterp816BlockSize>(info, *c, [](auto& io, Interp816& r) { interp816_block_layout(io, r); });
}

// ---- Stepping ----------------------------------------------------------------

// Diagnostics switches, read on first use: bit 0 PC sampler, bit 1 opcode
// histogram; -1 until read.
static int64_t s_diag = -1;  // (64 bits: the step tests it with the hook pointer)

[[gnu::noinline]] static int diag_switches() {
  if (s_diag < 0) {
    s_phase_ms = halvex_env_str("HALVEX_PHASE_MS") ? 1 : 0;
    s_oh_on = halvex_env_on("HALVEX_INTERP_OPCODE_HIST") ? 1 : 0;
    s_diag = s_phase_ms | (s_oh_on << 1);
  }
  return int(s_diag);
}

[[gnu::noinline]] static int run_slow(Interp816* c) {
  // Stopped, waiting or an interrupt request pending.
  if (c->stopped) return 1;
  if (c->nmi_wanted) {
    c->waiting = 0;
    c->nmi_wanted = 0;
    c->cycles_used = 7;
    interp816_enter_interrupt(c, INTERP816_INT_NMI);
    return c->cycles_used;
  }
  if (c->irq_wanted) {
    c->waiting = 0;
    if (!c->i) {
      c->irq_wanted = 0;
      c->cycles_used = 7;
      interp816_enter_interrupt(c, INTERP816_INT_IRQ);
      return c->cycles_used;
    }
    return -1;  // masked: run the next instruction, the request stays
  }
  return 1;  // waiting
}

// ---- Opcode bodies ---------------------------------------------------------------

namespace {

using OpBody = Interp816Body;

// The row for the record's widths now and the given bus kind. The widths
// are read once the pre-opcode hook has had its say: it may change them.
// M and X hold 0 or 1, as everywhere on the CPU's records (the mask only
// keeps the row in the table).
// xf and mf are adjacent: read as one 16-bit value (xf | mf << 8, each
// masked to bit 0), they index a table of the rows.
static_assert(offsetof(Regs816, mf) == offsetof(Regs816, xf) + 1, "xf and mf must be adjacent");
constexpr std::array<const OpBody*, 0x102> kRowsByFlags = interp816_rows_by_flags<kSetCallbacks, Interp816Body>();
inline const OpBody* width_row(const Interp816* c) {
  uint16_t flags;
  std::memcpy(&flags, &c->xf, 2);
  return kRowsByFlags[flags & 0x101];
}
// The same from a table laid out as kRowsByFlags.
inline const OpBody* batch_row(const Interp816* c, const OpBody* const* rows) {
  uint16_t flags;
  std::memcpy(&flags, &c->xf, 2);
  return rows[flags & 0x101];
}

// The bodies on counted pages, and the bytes each opcode reads from its
// own page before any other access (kInterp816OperandBytes), laid out as
// kRowsByFlags.
constexpr std::array<const Interp816CountedBody*, 0x102> kCountedRowsByFlags =
    interp816_rows_by_flags<kSetCounted, Interp816CountedBody>();
constexpr std::array<const uint8_t*, 0x102> kOperandBytesByFlags = [] {
  std::array<const uint8_t*, 0x102> t{};
  t[0x000] = kInterp816OperandBytes[0].data();
  t[0x001] = kInterp816OperandBytes[1].data();
  t[0x100] = kInterp816OperandBytes[2].data();
  t[0x101] = kInterp816OperandBytes[3].data();
  return t;
}();

// n bytes read from a read page of the given page_speed entry, the last
// at `last` and `value` its byte: counted as the owner counts its reads
// (`before`: the owner's count of bus cycles so far), the last on the bus.
[[gnu::always_inline]] inline void count_page_bytes(Interp816* c, uint32_t before, uint32_t n, uint32_t speed,
                                                    uint32_t last, uint8_t value) {
  *c->bus_cycles = before + n;
  *c->bus_master += n * (speed & 0x7Fu);
  if (speed & 0x80) *c->last_bus_addr = last;
  *c->open_bus = value;
}

// The body of the opcode op on a counted record, its fetch counted, PC
// past it and the hook, if any, heard: its operand bytes handed from their
// page where all lie in it, counted here in one go (every operand byte
// comes before any data access) and the last put on the bus; else fetched
// one by one apart, each counted and put on the bus as its fetch leaves
// it. (BRK's body reads its signature byte or not by its hook: from its
// page where it has one, else through the callbacks' body.)
[[gnu::noinline]] int run_counted_apart(Interp816* c, uint8_t op, const Interp816CountedBody* row, uint32_t n) {
  const uint32_t bank = uint32_t(c->pb) << 16;
  const uint16_t pc = c->pc;
  if (op == 0x00 && !c->brk_hook_enabled) {
    const uint32_t a = bank | pc;
    if (const uint8_t* const page = c->read_pages[a >> 12]) return row[0x00](c, page + (a & 0xFFF), pc);
    interp816_work(c).fetch_pc = bank | uint16_t(pc - 1);
    return width_row(c)[0x00](c);
  }
  uint8_t bytes[3] = {};
  for (uint32_t i = 0; i < n; i++) bytes[i] = interp816_read8<kBusCounted>(c, bank | uint16_t(pc + i));
  return row[op](c, bytes, pc);
}
[[gnu::always_inline]] inline int run_counted_body(Interp816* c, uint8_t op) {
  uint16_t flags;
  std::memcpy(&flags, &c->xf, 2);
  const Interp816CountedBody* const row = kCountedRowsByFlags[flags & 0x101];
  const uint32_t n = kOperandBytesByFlags[flags & 0x101][op] - 1u;
  const uint16_t pc = c->pc;
  const uint32_t a = (uint32_t(c->pb) << 16) | pc;
  const uint8_t* const page = c->read_pages[a >> 12];
  const uint32_t off = a & 0xFFF;
  if (page == nullptr || off + n > 0x1000) [[unlikely]]
    return run_counted_apart(c, op, row, n);
  if (n != 0) count_page_bytes(c, *c->bus_cycles, n, c->page_speed[a >> 12], a + n - 1, page[off + n - 1]);
  return row[op](c, page + off, pc);
}
// The same where the opcode at pc24 came from its read page, as a page
// hit (its speed in op_speed) and no hook ran: the operand bytes that
// follow it in that page are taken from it without a second look-up
// (those that reach the page's end are fetched apart).
[[gnu::always_inline]] inline int run_counted_body_in(Interp816* c, uint8_t op, const uint8_t* page, uint32_t pc24) {
  uint16_t flags;
  std::memcpy(&flags, &c->xf, 2);
  const Interp816CountedBody* const row = kCountedRowsByFlags[flags & 0x101];
  const uint32_t n = kOperandBytesByFlags[flags & 0x101][op] - 1u;
  // (Room for the longest operand, or BRK's signature byte, in the page.)
  if ((pc24 & 0xFFF) > kInterp816InPageLast) [[unlikely]]
    return run_counted_apart(c, op, row, n);
  const uint32_t off = (pc24 & 0xFFF) + 1;
  if (n != 0) count_page_bytes(c, *c->bus_cycles, n, c->op_speed, pc24 + n, page[off + n - 1]);
  return row[op](c, page + off, uint16_t(pc24 + 1));
}

// A step on a counted record with nothing pending and no hook, its opcode
// op at p in its read page, at most kInterp816InPageLast into it, at pc24:
// the opcode counted with its operand bytes in one go as the owner counts
// its reads (kFresh: the owner's counters then hold them alone, a batch
// step's, *first_read left as it is; else added to them, the opcode in
// *first_read where they stood at 0), the last of them on the bus, and
// the body run on them. (The counting is count_page_bytes's, written out:
// shape "count written out", bench/interp816_bench.cpp.)
template <bool kFresh>
[[gnu::always_inline]] inline int run_counted_in_page(Interp816* c, const uint8_t* p, uint32_t pc24, uint8_t op) {
  uint32_t* const cycles = c->bus_cycles;
  uint32_t before = 0;
  if constexpr (!kFresh) {
    before = *cycles;
    if (before == 0) *c->first_read = op;
  }
  uint16_t flags;
  std::memcpy(&flags, &c->xf, 2);
  const uint32_t bytes = kOperandBytesByFlags[flags & 0x101][op];
  *cycles = before + bytes;
  const uint32_t speed = c->page_speed[pc24 >> 12];
  if constexpr (kFresh) {
    *c->bus_master = bytes * (speed & 0x7Fu);
  } else {
    *c->bus_master += bytes * (speed & 0x7Fu);
  }
  if (speed & 0x80) *c->last_bus_addr = pc24 + bytes - 1;
  *c->open_bus = p[bytes - 1];
  g_interp816_cur_pc = pc24;
  return kCountedRowsByFlags[flags & 0x101][op](c, p + 1, uint16_t(pc24 + 1));
}

inline int exec_opcode(Interp816* c, uint8_t op) {
  if (interp816_bus_kind(c) == kBusCounted) return run_counted_body(c, op);
  return width_row(c)[op](c);
}

// The batch's own steps laid out as kRowsByFlags.
using BatchBody = Interp816BatchBody;
constexpr std::array<const BatchBody*, 0x102> kBatchCountedRowsByFlags =
    interp816_rows_by_flags<kSetCountedBatch, Interp816BatchBody>();

// The opcodes whose bodies can change M or X (op65816.def's widths).
// Nothing else in a step does (bus callbacks see addresses and bytes only),
// save the pre-opcode hook, which may change any register.
// The jumps whose only effect is PC (self_jump: BRA, BRL, JMP abs), by
// length.
constexpr std::array<uint8_t, 256> kSelfJumpLength = [] {
  std::array<uint8_t, 256> t{};
  for (int op = 0; op < 256; op++)
    if (kOpInfo[op].self_jump()) t[op] = kOpInfo[op].length(false, false);
  return t;
}();

inline int count_step(Interp816* c) {
  g_interp816_cycles += c->cycles_used;
  return c->cycles_used;
}

}  // namespace

[[gnu::noinline]] static int exec_timed(Interp816* c, uint8_t op) {
  uint64_t t0 = halvex_host_now_ns();
  const int cycles = exec_opcode(c, op);
  uint64_t t1 = halvex_host_now_ns();
  uint64_t dt = (t0 && t1 > t0) ? t1 - t0 : 0;
  s_oh_count[op]++;
  uint64_t tot = uint64_t(s_oh_tot[op]) + dt;
  s_oh_tot[op] = tot > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(tot);
  return cycles;
}

// ---- The step ------------------------------------------------------------------
//
// One step of the interpreter off the batch's own steps, written once for
// every way it is run: the single step's (interp816_runOpcode, off the
// own step) and the batch loop's general step (run_batch_step). A way
// (StepWay) fixes at compile time what the step needs to test: so the
// single steps with nothing pending, no hook and no profiler, made for
// each bus kind and way of fetching, test none of it (shape "ways fixed
// at compile time", bench/interp816_bench.cpp).

enum StepFetch : int {
  kFetchLook,  // the opcode's read page looked up (for the way's bus kind)
  kFetchPage,  // from the read page given, which holds it
  kFetchRead,  // through the callback
};
enum StepHook : int {
  kHookNone,    // the record has no pre-opcode hook (or the way runs none)
  kHookTested,  // it may have one
  kHookSet,     // it has one
};
struct StepWay {
  int bus;          // the record's bus kind; kBusAny: told apart as the step goes
  StepFetch fetch;
  bool fresh;       // the owner's counters hold this step alone (a batch's): the fetch sets them
  StepHook hook;
  bool requests;    // interrupt requests, WAI and STP are looked at first
  bool diag;        // the profilers run (see diag_switches)
  bool row_given;   // the caller hands the row for the record's widths (a way without a hook)
};
// The single step's ways: every kind of it, with the profilers or without;
// and its plain ones, with nothing pending, no hook and no profiler.
constexpr StepWay kStepGeneral{kBusAny, kFetchLook, false, kHookTested, true, false, false};
constexpr StepWay kStepDiag{kBusAny, kFetchLook, false, kHookTested, true, true, false};
constexpr StepWay step_plain(int bus, StepFetch fetch) { return {bus, fetch, false, kHookNone, false, false, false}; }
// The batch loop's general step, on a record with a hook or without (which
// keeps the row for the widths at hand).
constexpr StepWay step_in_batch(bool hook) {
  return {kBusAny, kFetchLook, true, hook ? kHookSet : kHookNone, false, false, !hook};
}

// The opcode fetch from a read page, with PC moved past the opcode: counted
// as a page hit, the body then taking its operands from that page as far as
// they lie in it. fresh: the counters are set to hold it alone, *first_read
// left as it is, PC set from pc24 (a batch's step: an own step before it
// may have left PC behind; speed is the page's); else it is added to them
// as any page hit, and PC, which pc24 was made of, moves on.
template <bool kFresh>
[[gnu::always_inline]] inline uint8_t step_fetch_paged(Interp816* c, const uint8_t* page, uint32_t pc24,
                                                       uint32_t speed = 0) {
  const uint8_t op = page[pc24 & 0xFFF];
  if constexpr (kFresh) {
    *c->bus_cycles = 1;
    *c->bus_master = speed & 0x7Fu;
    if (speed & 0x80) *c->last_bus_addr = pc24;
    c->pc = uint16_t(pc24 + 1);
  } else {
    interp816_count_opcode<kBusCounted>(c, pc24, op);
    speed = c->page_speed[pc24 >> 12];
    c->pc++;
  }
  c->op_speed = uint8_t(speed);
  g_interp816_cur_pc = pc24;
  *c->open_bus = op;
  return op;
}
// The same through the callback, on a record of bus kind B (fresh: the
// counters cleared first, the callback counting the fetch).
// (pc24 waits in the working room across the call, shape "working room".
// The bodies on the callbacks take their operands' addresses from it:
// every step that runs them stores it first, K:PC less one as the body
// starts.)
template <int B, bool kFresh>
[[gnu::always_inline]] inline uint8_t step_fetch_read(Interp816* c, uint32_t pc24) {
  if constexpr (kFresh) {
    *c->bus_cycles = 0;
    *c->bus_master = 0;
  }
  interp816_work(c).fetch_pc = pc24;
  const uint8_t op = c->read8(c->owner, pc24);
  c->pc++;
  g_interp816_cur_pc = interp816_work(c).fetch_pc;
  return op;
}

// After a pre-opcode hook that left the instruction to the body: the
// operands follow PC as the hook left it (see step_fetch_read).
inline void operands_at_pc(Interp816* c) { interp816_work(c).fetch_pc = (uint32_t(c->pb) << 16) | uint16_t(c->pc - 1); }

// The step the way W runs, at K:PC = pc24 (page: the opcode's read page for
// kFetchPage). How it ended:
// - left: the body ran; raw is its result, op the opcode, row the row of
//   the bodies on the callbacks for the widths (handed in where the way
//   says so; a record on counted pages runs run_counted_body instead),
//   the rest is the caller's;
// - hooked: the pre-opcode hook carried the instruction out (raw: the
//   cycles it left, counted in the total); row is null;
// - ended: requests, WAI or STP made the step the CPU's idle one or an
//   interrupt's entry, and no opcode was fetched (raw: its cycles).
// diag: the profilers' switches for a way that runs them.
template <StepWay W>
[[gnu::always_inline]] inline Interp816StepEnd step(Interp816* c, const uint8_t* page, uint32_t pc24, int& raw,
                                                    uint8_t& op, const Interp816Body*& row, int diag = 0) {
  if constexpr (W.requests) {
    if (W.diag && (diag & 1)) sample_pc(c);
    // irq_wanted, nmi_wanted, waiting and stopped are adjacent bytes.
    uint32_t pending;
    std::memcpy(&pending, &c->irq_wanted, 4);
    if (pending != 0) [[unlikely]] {
      c->cycles_used = 0;
      const int r = run_slow(c);
      if (r >= 0) {
        s_interp816_idle_steps++;
        raw = r;
        return Interp816StepEnd::ended;
      }
    }
  }
  if constexpr (W.fetch == kFetchLook) page = interp816_page<W.bus>(c, pc24);
  if constexpr (W.fetch == kFetchRead) {
    op = step_fetch_read<W.bus, W.fresh>(c, pc24);
  } else if (W.fetch == kFetchPage || (W.bus != kBusCallbacks && page)) {
    op = step_fetch_paged<W.fresh>(c, page, pc24, W.fresh ? c->page_speed[pc24 >> 12] : 0);
  } else {
    op = step_fetch_read<W.bus, W.fresh>(c, pc24);
  }
  // (The opcode's read page for the counted body, where it came from one
  // and no hook ran.)
  const uint8_t* op_page = W.fetch == kFetchRead ? nullptr : page;
  if (W.hook == kHookSet || (W.hook == kHookTested && c->pre_opcode != nullptr)) {
    op_page = nullptr;
    c->cycles_used = kInterp816BaseCycles[op];
    if (c->pre_opcode(c->pre_opcode_ctx, c, pc24, op)) {
      raw = count_step(c);
      row = nullptr;
      return Interp816StepEnd::hooked;
    }
    // (The hook may have changed the widths, and the bodies on the
    // callbacks alone take their operands from fetch_pc.)
    if (W.bus == kBusCallbacks || (W.bus == kBusAny && interp816_bus_kind(c) == kBusCallbacks)) operands_at_pc(c);
    row = width_row(c);
  } else if constexpr (!W.row_given && W.bus != kBusCounted) {
    row = width_row(c);
  }
  if (W.diag && (diag & 2) != 0 && (s_oh_sample++ % 64) == 0) {
    raw = exec_timed(c, op);
    return Interp816StepEnd::left;
  }
  if constexpr (W.bus != kBusCallbacks) {
    // (An opcode from a read page is a counted record's.)
    if (op_page) {
      raw = run_counted_body_in(c, op, op_page, pc24);
      return Interp816StepEnd::left;
    }
    if (W.bus == kBusCounted || interp816_bus_kind(c) == kBusCounted) {
      raw = run_counted_body(c, op);
      return Interp816StepEnd::left;
    }
  }
  raw = row[op](c);
  return Interp816StepEnd::left;
}
// The step for a single step: its cycles.
template <StepWay W>
[[gnu::always_inline]] inline int step_cycles(Interp816* c, const uint8_t* page, uint32_t pc24, int diag = 0) {
  int raw;
  uint8_t op;
  const Interp816Body* row = nullptr;
  step<W>(c, page, pc24, raw, op, row, diag);
  return raw;
}

[[gnu::noinline]] static int run_step_diag(Interp816* c) {
  return step_cycles<kStepDiag>(c, nullptr, interp816_pc24(c), diag_switches());
}
[[gnu::noinline]] static int run_step_general(Interp816* c) {
  if (s_diag != 0) [[unlikely]] return run_step_diag(c);
  return step_cycles<kStepGeneral>(c, nullptr, interp816_pc24(c));
}
// (On a record with read pages but no counters, which the single step
// runs on the callbacks as one without read pages.)
[[gnu::noinline]] static int run_step_unpaged(Interp816* c) {
  return step_cycles<step_plain(kBusCallbacks, kFetchRead)>(c, nullptr, interp816_pc24(c));
}
// On a counted record: the opcode off the read pages; on one too near its
// page's end to have room for its operands there.
[[gnu::noinline]] static int run_step_off_pages(Interp816* c, uint32_t pc24) {
  return step_cycles<step_plain(kBusCounted, kFetchRead)>(c, nullptr, pc24);
}
[[gnu::noinline]] static int run_step_paged(Interp816* c, const uint8_t* page, uint32_t pc24) {
  return step_cycles<step_plain(kBusCounted, kFetchPage)>(c, page, pc24);
}

INTERP816_OUT_OF_LINE(, kBusCallbacks)
INTERP816_OUT_OF_LINE(, kBusCounted)
constexpr std::array<uint64_t, 256> kInterp816FlagBytes = interp816_make_flag_bytes();
constexpr std::array<uint8_t, 256> kInterp816FlagP = interp816_make_flag_p();

// ---- The rare ends of the batch's own steps ------------------------------------

namespace {

// The opcodes' traits (op65816.def) as one byte each, for the shared ends.
constexpr std::array<uint8_t, 256> kStepTraits = [] {
  std::array<uint8_t, 256> t{};
  for (int op = 0; op < 256; op++) t[op] = kOpInfo[op].traits;
  return t;
}();
constexpr uint8_t kTraitMovesPc = op816_trait::jumps | op816_trait::far;

// The owner's counters and the bus address as a step that made no access
// past its operands leaves them (bytes read at the page's speed; the step
// put its bus byte there as it called its rare end).
inline void step_counters(Interp816* c, const Interp816Batch* b, uint32_t pc24, uint32_t bytes, uint32_t speed) {
  *c->bus_cycles = bytes;
  *c->bus_master = bytes * speed;
  if (b->chain.note) *c->last_bus_addr = pc24 + bytes - 1;
}

}  // namespace

Interp816StepEnd interp816_batch_step_left(Interp816* c, const uint8_t*, uint32_t pc24, Interp816Batch* b,
                                           uint64_t run, uint64_t speed) {
  batch_room_back(b, run);
  const uint32_t steps = uint32_t(run);
  const uint8_t traits = kStepTraits[b->chain.op];
  if (traits & op816_trait::quiet) {
    step_counters(c, b, pc24, b->chain.bytes, speed);
    g_interp816_cur_pc = pc24;
  }
  b->chain.steps = steps - 1;
  b->chain.pc24 = pc24;
  // (S before the step: the steps that may move it keep it up front.)
  if (!(traits & op816_trait::stack)) b->chain.sp = c->s;
  return Interp816StepEnd::left;
}

Interp816StepEnd interp816_batch_step_ended(Interp816* c, const uint8_t*, uint32_t pc24, Interp816Batch* b,
                                            uint64_t run, uint64_t speed) {
  batch_room_back(b, run);
  const uint32_t steps = uint32_t(run);
  const uint8_t op = b->chain.op;
  const uint8_t traits = kStepTraits[op];
  if (traits & op816_trait::quiet) {
    step_counters(c, b, pc24, b->chain.bytes, speed);
    g_interp816_cur_pc = pc24;
  }
  b->chain.steps = steps - 1;
  g_interp816_cycles += b->chain.cycles;
  batch_leave(c, b, op, (traits & op816_trait::stack) ? b->chain.sp : c->s, int(b->chain.cycles));
  return Interp816StepEnd::ended;
}

// The step's end where it passed with nothing rare (as
// interp816_batch_go_on, all of it): the next step in its place where the
// chain allows, which it finds as the loop would; else back to the loop,
// with the counters stored where the step stores them only for the loop
// (quiet) and this is the batch's last.
Interp816StepEnd interp816_batch_go_on_apart(Interp816* c, const uint8_t* at, uint32_t pc24, Interp816Batch* b,
                                             uint64_t run, uint64_t speed) {
  const uint32_t steps = uint32_t(run);
  const uint8_t op = b->chain.op;
  const uint32_t bytes = b->chain.bytes;
  const uint8_t traits = kStepTraits[op];
  const bool quiet = traits & op816_trait::quiet;
  if (!quiet) speed = c->op_speed;
  const auto note_addr = [&] {
    if (quiet && b->chain.note) *c->last_bus_addr = pc24 + bytes - 1;
  };
  // Back to the loop.
  const auto leave = [&] {
    note_addr();
    if (traits & op816_trait::widths) b->chain.cur = interp816_batch_widths_row(c, b);
    if (quiet) {
      *c->open_bus = bytes == 1 ? op : at[bytes - 2];
      if (!(traits & kTraitMovesPc)) c->pc = uint16_t(pc24 + bytes);
      if (steps == b->max_steps) {  // (the batch's last)
        *c->bus_cycles = bytes;
        *c->bus_master = bytes * (c->page_speed[pc24 >> 12] & 0x7Fu);
      }
      g_interp816_cur_pc = pc24;
    }
    batch_room_back(b, run);
    b->chain.steps = steps - 1;
    return Interp816StepEnd::counted;
  };
  if (steps >= b->chain.quick) {
    if (steps <= b->chain.trail_end) b->chain.trail[steps - 1] = pc24 | (uint32_t(op) << 24);
    if (steps >= b->chain.until) {
      if (steps >= b->chain.most) return leave();
      b->chain.quick = b->chain.until = b->chain.most;  // (the trail's end)
    }
  }
  // The next opcode's place in its page, its address and its page's speed:
  // where the step leaves PC in the opcode's page, from that page (at the
  // speed it has); else from the page tables. Back to the loop where it
  // lies in no read page or too near its page's end.
  const uint8_t* op_at = nullptr;
  uint32_t next = 0;
  uint64_t next_speed = speed;
  if (!(traits & kTraitMovesPc)) {
    // (The opcodes that leave PC just past their operands.)
    if ((pc24 & 0xFFF) <= kInterp816InPageLast - bytes) {
      next = pc24 + bytes;
      op_at = at + (bytes - 1);
    }
  } else if (!(traits & op816_trait::far)) {
    next = (pc24 & 0xFF0000) | c->pc;
    const uint32_t off = next & 0xFFF;
    if (((next ^ pc24) & 0xFFF000) == 0 && off <= kInterp816InPageLast) op_at = at - 1 - (pc24 & 0xFFF) + off;
  }
  if (!op_at) {
    note_addr();
    // (Past its operands PC is as the straight ones leave it, in the bank.)
    next = !(traits & kTraitMovesPc) ? (pc24 & 0xFF0000) | uint16_t(pc24 + bytes) : interp816_pc24(c);
    const uint8_t* const page = c->read_pages[next >> 12];
    const uint32_t off = next & 0xFFF;
    if (page == nullptr || off > kInterp816InPageLast) return leave();
    op_at = page + off;
    next_speed = interp816_chain_enter(b->chain, page, next, c->page_speed[next >> 12]);
  }
  const Interp816BatchBody* row = b->chain.cur;
  if (traits & op816_trait::widths) {
    row = interp816_batch_widths_row(c, b);
    b->chain.cur = row;
  }
  return row[*op_at](c, op_at + 1, next, b, run + 1, next_speed);
}

Interp816StepEnd interp816_batch_step_general(Interp816* c, const uint8_t* at, uint32_t pc24, Interp816Batch* b,
                                              uint64_t run, uint64_t /*speed: looked up again*/) {
  batch_room_back(b, run);
  const uint32_t steps = uint32_t(run);
  // The opcode as the batch loop's general step runs it from its page, the
  // owner's counters then holding it and its operand bytes alone.
  b->chain.sp = c->s;
  const uint8_t op = at[-1];
  const int raw = run_counted_in_page<true>(c, at - 1, pc24, op);
  g_interp816_cycles -= uint32_t(raw);  // (the body's, which an own step leaves to the batch)
  b->chain.steps = steps - 1;
  b->chain.pc24 = pc24;
  b->chain.op = op;
  b->chain.cycles = uint32_t(raw);
  return Interp816StepEnd::left;
}

// The single step on a counted record (see interp816_runOpcode): with the
// opcode at most kInterp816InPageLast into its read page, its operand
// bytes are in that page too, counted with it in one go.
[[gnu::always_inline]] inline int run_step_counted(Interp816* c, const uint8_t* const* pages) {
  const uint32_t pc24 = interp816_pc24(c);
  const uint8_t* const page = pages[pc24 >> 12];
  if (!page) return run_step_off_pages(c, pc24);
  const uint32_t at = pc24 & 0xFFF;
  if (at > kInterp816InPageLast) [[unlikely]]
    return run_step_paged(c, page, pc24);
  return run_counted_in_page<false>(c, page + at, pc24, page[at]);
}

// The single step. The common one on a counted record (nothing pending,
// no hook, no profiler, the opcode with room for its operands in a read
// page) counts the opcode and its operand bytes in one go, as the owner's
// counters would have them, and hands the body their place in the page
// (run_step_counted). Every other one is step, in the way that tests no
// more than it must (see StepWay); the way on plain callbacks is made
// here. The result is the body's cycles as they stand. (Shape "single
// step", bench/interp816_bench.cpp: the order of the ways, the empty asm
// on the record and the result as the body leaves it are that choice.)
int interp816_runOpcode(Interp816* c) {
  s_interp816_opcodes_run++;
  uint32_t pending;
  std::memcpy(&pending, &c->irq_wanted, 4);
  const uint64_t rare = uint64_t(pending) | uint64_t(s_diag) | reinterpret_cast<uintptr_t>(c->pre_opcode);
  if (rare != 0) [[unlikely]] return run_step_general(c);
  const uint8_t* const* const pages = c->read_pages;
  if (pages) {
    if (c->bus_cycles) return run_step_counted(c, pages);
    return run_step_unpaged(c);  // (read pages without the counters are not taken)
  }
  Interp816* r = c;
  asm("" : "+r"(r));
  return step_cycles<step_plain(kBusCallbacks, kFetchRead)>(r, nullptr, interp816_pc24(r));
}

// The row for the record's widths from a table laid out as kRowsByFlags
// (see batch_row), of either kind of body.
template <class Body>
inline const Body* batch_row_of(const Interp816* c, const Body* const* rows) {
  uint16_t flags;
  std::memcpy(&flags, &c->xf, 2);
  return rows[flags & 0x101];
}

// What a batch keeps between its steps besides the batch record's own
// fields (write_step, write_mark and mark2 are kept up to date in place,
// steps is written back when the steps end: the owner looks at them only
// once the batch is over).
struct BatchRun {
  const uint64_t* epoch;  // one that never moves without the owner's
  // The rows of the bodies on the callbacks by the record's xf | mf << 8
  // (see width_row), and the row for the widths now (a record on counted
  // pages runs its general steps through run_counted_body, which takes its
  // row itself); for the batch's own steps where it has those
  // (the batches on counted pages without a hook, or with one that acts on
  // one opcode alone), their rows, laid out so (the row for the widths now
  // is the batch record's chain's).
  const Interp816Body* const* rows;
  const Interp816Body* row;
  const Interp816BatchBody* const* batch_rows;
  // The steps so far, and where the loop running now stops.
  uint32_t steps, end;
  bool asks;  // the step left to the owner stopped at an opcode that asks
};

// What a batch looks at after a step besides the stop flag and the
// owner's stops, by opcode: bit 0 the width changes (widths), bit 1 the
// jumps that may be to themselves (kSelfJumpLength; only where those are
// looked for), bit 2 WAI and STP. Those two are the only bodies that set
// waiting or stopped, and the owner raises no request from its callbacks
// without bit 0 of *stop (see Interp816Batch): so after any other step
// without a pre-opcode hook, which may change anything, no request, WAI
// or STP can stand that did not stand before it, and none stood then.
constexpr std::array<uint8_t, 256> make_batch_rare_ops(bool self_jumps) {
  std::array<uint8_t, 256> t{};
  for (int op = 0; op < 256; op++) {
    const OpInfo& o = kOpInfo[op];
    t[op] = uint8_t(o.changes_widths() | (self_jumps && o.self_jump() ? 2 : 0) | (o.halts() ? 4 : 0));
  }
  return t;
}
constexpr std::array<uint8_t, 256> kBatchRareOps = make_batch_rare_ops(true);
constexpr std::array<uint8_t, 256> kBatchWidthOps = make_batch_rare_ops(false);
// (The batch's own steps tell the same opcodes apart.)
static_assert([] {
  for (int op = 0; op < 256; op++)
    if ((kInterp816BatchStepKind[op] & 7) != kBatchRareOps[op]) return false;
  return true;
}());


// A step's clock by the batch's rule (see batch_clock), from the counters.
[[gnu::always_inline]] inline uint64_t batch_step_cost(const Interp816* c, const Interp816Batch* b,
                                                               uint32_t cycles) {
  return batch_clock(b, cycles, *c->bus_cycles, *c->bus_master);
}

// A passing step counted: false instead when its clock reaches the budget
// (the step is then left to the owner). flag: the stop flag after it.
// kTotalled: its body added its cycles to the process-wide total (a
// general step's), which the batch's end adds again: taken out here.
template <bool kTrail, bool kTotalled = false>
[[gnu::always_inline]] inline bool batch_count_step(Interp816Batch* b, BatchRun& r, uint32_t pc24,
                                                            uint8_t op, uint32_t cycles, uint64_t cost,
                                                            uint8_t flag) {
  uint64_t left;
  if (!batch_left_after(b, cost, left)) return false;
  if (kTotalled) g_interp816_cycles -= cycles;
  if (kTrail) b->trail[r.steps] = pc24 | (uint32_t(op) << 24);
  r.steps++;
  batch_pass(b, cycles, left, flag, *r.epoch, r.steps);
  return true;
}

// The rows for the widths now, after a step that may have changed them.
inline void batch_rows_again(const Interp816* c, Interp816Batch* b, BatchRun& r) {
  r.row = batch_row(c, r.rows);
  if (r.batch_rows) b->chain.cur = batch_row_of(c, r.batch_rows);
}

// Whether the step just run (a jump whose only effect is PC, see
// kSelfJumpLength) jumped to itself with every byte on the opcode's page:
// the next step would be this one again, to the bit. It reads only the
// page, whose bytes, speed and table entry nothing but an owner's callback
// could change; it writes nothing, so neither the stop flag, nor a
// request, nor the epochs move; and it leaves the same PC, bus byte,
// counters, last bus address and cycle count behind. (An opcode fetched
// through read8 is none such: the callback could answer otherwise next
// time.)
[[gnu::always_inline]] inline bool batch_jumped_to_itself(const Interp816* c, Interp816Batch* b, uint8_t op,
                                                                  uint32_t flag, uint64_t cost) {
  const bool paged = !b->fetched_by_callback;
  b->fetched_by_callback = 0;
  const uint32_t at = g_interp816_cur_pc;
  return c->pc == uint16_t(at) && paged && (at & 0xFFF) <= 0x1000u - kSelfJumpLength[op] && flag == 0 && cost != 0;
}

// Such a jump, passing: it and the steps that follow up to the budget (all
// those whose clock stays below it) or the loop's end are counted in one
// go, those on the trail with their entries (all the same). Unless the end
// comes first, the step after them is this one once more, whose clock
// reaches the budget: it is left to the owner as it would leave itself,
// all of it as the last one left it but its cycles, which its body adds to
// the total. (The stop flag is clear here.) False where the step after
// them is left.
template <bool kTrail>
[[gnu::always_inline]] inline bool batch_self_jump(Interp816* c, Interp816Batch* b, BatchRun& r,
                                                   uint32_t pc24, uint8_t op, uint16_t sp, int raw,
                                                   uint32_t cycles, uint64_t cost) {
  if (!batch_count_step<kTrail>(b, r, pc24, op, cycles, cost, 0)) {
    g_interp816_cycles += cycles;  // (an own step's, left)
    return batch_leave(c, b, op, sp, raw);
  }
  const uint64_t room = b->left;  // (at least 1: the step passed)
  const uint64_t n = std::min<uint64_t>((room - 1) / cost, r.end - r.steps);
  if constexpr (kTrail) {
    // (n keeps within the loop's end, so within max_steps: the entries up
    // to the trail's room are all of steps counted.)
    const uint32_t entry = pc24 | (uint32_t(op) << 24);
    const uint32_t to = uint32_t(std::min<uint64_t>(r.steps + n, b->trail_room));
    for (uint32_t i = r.steps; i < to; i++) b->trail[i] = entry;
  }
  r.steps += uint32_t(n);
  b->cycles += n * cycles;
  b->left -= n * cost;
  if (r.steps == r.end) return true;
  g_interp816_cycles += cycles;
  return batch_leave(c, b, op, sp, raw);
}

// The rest of a batch step once its body has run (run_batch_step): false
// when it does not pass (left to the owner). pc24, op, sp: the opcode's
// address, the opcode and S before it; raw the body's result, cycles the
// step's.
template <int B, bool kTrail, bool kHook, bool kAsk>
[[gnu::always_inline]] inline bool batch_step_after(Interp816* c, Interp816Batch* b, BatchRun& r,
                                                            uint32_t pc24, uint8_t op, uint16_t sp, int raw,
                                                            uint32_t cycles) {
  constexpr bool kSelfJumps = B == kBusCounted && !kHook;
  // (The general step's body added its cycles to the process-wide total;
  // the batch's own steps leave theirs to the batch.)
  constexpr bool kTotalled = B != kBusCounted;
  const auto leave = [&]() __attribute__((always_inline)) {
    if constexpr (!kTotalled) g_interp816_cycles += cycles;
    return batch_leave(c, b, op, sp, raw);
  };
  const uint64_t cost = batch_step_cost(c, b, cycles);
  const uint32_t flag = *b->stop;
  const uint32_t stop_op = b->stop_ops[op];
  // One test for the rare cases: a stop, a width change, the note bit, a
  // jump that may be to itself (see below), WAI or STP; with a pre-opcode
  // hook, a request, WAI or STP standing. Without any, the step is counted
  // with the stop flag known clear.
  const std::array<uint8_t, 256>& rare_ops = kSelfJumps ? kBatchRareOps : kBatchWidthOps;
  const uint32_t rare = rare_ops[op];
  uint32_t pending = 0;
  if (kHook) std::memcpy(&pending, &c->irq_wanted, 4);
  if ((flag | stop_op | rare | pending) == 0) [[likely]]
    return batch_count_step<kTrail, kTotalled>(b, r, pc24, op, cycles, cost, 0) || leave();
  std::memcpy(&pending, &c->irq_wanted, 4);
  if (rare & 1) batch_rows_again(c, b, r);
  if (((flag & 1) | stop_op | pending) != 0) {
    // (A call asked about is no width change and no jump to itself: it
    // goes on to the budget test.)
    if (!kAsk || stop_op != 2 || ((flag & 1) | pending) != 0 ||
        !batch_call_listed(c, b, kTrail ? pc24 : g_interp816_cur_pc)) {
      r.asks = stop_op == 2 && (!kAsk || b->pass);
      return leave();
    }
  }
  if constexpr (kSelfJumps) {
    if ((rare & 2) && batch_jumped_to_itself(c, b, op, flag, cost))
      return batch_self_jump<kTrail>(c, b, r, pc24, op, sp, raw, cycles, cost);
  }
  return batch_count_step<kTrail, kTotalled>(b, r, pc24, op, cycles, cost, uint8_t(flag)) || leave();
}

// The loop's general step (step, in its batch way), for any record (read
// pages or none, a hook or none), on the bodies for the record's bus kind;
// false when it does not pass (left to the owner). kTrail: the
// step's opcode address goes to the trail. kHook: the record has a
// pre-opcode hook. kAsk: a step whose opcode asks (stop_ops 2) is looked
// up in the owner's pass_calls right here.
template <bool kTrail, bool kHook, bool kAsk>
[[gnu::always_inline]] inline bool run_batch_step(Interp816* c, Interp816Batch* b, BatchRun& r) {
  const uint16_t sp = c->s;
  // (K and PC read apart: shape "K and PC apart".)
  const uint32_t pc24 = interp816_pc24(c);
  int raw;
  uint8_t op;
  // (Without a hook the row is the loop's, read where the body is called:
  // shape "row read late", bench/interp816_bench.cpp.)
  const Interp816Body* hooked_row = nullptr;
  step<step_in_batch(kHook)>(c, nullptr, pc24, raw, op, kHook ? hooked_row : r.row);
  uint32_t cycles = uint32_t(raw);  // (a body counts at least its base cycles, two or more)
  if (kHook) {
    r.row = width_row(c);
    cycles = raw < 1 ? 1u : uint32_t(raw);
  }
  return batch_step_after<kBusAny, kTrail, kHook, kAsk>(c, b, r, pc24, op, sp, raw, cycles);
}

// The same out of line, for the batch's loop (batch_loop):
// a step from the callbacks or at the end of its page. (That loop keeps
// only its own row up to date: the general one is taken here.)
// kHook: the step of a record whose hook acts on one opcode alone (see
// BatchHookRows), with its hook.
template <bool kTrail, bool kAsk, bool kHook = false>
[[gnu::noinline]] bool run_batch_step_apart(Interp816* c, Interp816Batch* b, BatchRun& r) {
  r.row = batch_row(c, r.rows);
  return run_batch_step<kTrail, kHook, kAsk>(c, b, r);
}

// After one of the batch's own steps that left the rest to the loop (see
// kSetCountedBatch): false when it does not pass.
template <bool kTrail, bool kAsk>
[[gnu::noinline]] bool batch_own_step_left(Interp816* c, Interp816Batch* b, BatchRun& r, uint32_t pc24,
                                                   uint8_t op, uint16_t sp, int raw) {
  return batch_step_after<kBusCounted, kTrail, false, kAsk>(c, b, r, pc24, op, sp, raw, uint32_t(raw));
}

// After one of the batch's own steps that jumped to itself
// (Interp816StepEnd::jumped): what batch_step_after makes of it, with what
// the own step already knows taken as known (the stop flag clear, no
// request standing, PC the opcode's, every byte in the opcode's page); the
// rest of that rule where the fast-forward's other conditions do not hold.
// (Such a jump leaves S alone: S before it is S now.)
template <bool kTrail, bool kAsk>
[[gnu::noinline]] bool batch_own_step_jumped(Interp816* c, Interp816Batch* b, BatchRun& r) {
  const Interp816BatchChain& ch = b->chain;
  const uint32_t cycles = ch.cycles;
  const uint64_t cost = batch_step_cost(c, b, cycles);
  if ((b->stop_ops[ch.op] | b->fetched_by_callback) == 0 && cost != 0) [[likely]]
    return batch_self_jump<kTrail>(c, b, r, ch.pc24, ch.op, c->s, int(cycles), cycles, cost);
  return batch_step_after<kBusCounted, kTrail, false, kAsk>(c, b, r, ch.pc24, ch.op, c->s, int(cycles), cycles);
}

// The steps of a batch on counted pages without a hook: the batch's own
// steps where the opcode leaves room for its operands in its read page,
// the general one elsewhere. Those own steps that make no access past
// their operands take the stop flag as clear and the write epoch as at
// its mark before them, as every passing step leaves them: the general
// step comes first where the batch does not start so. An own step that
// passes with nothing rare goes on to the next one itself (see
// Interp816BatchChain), up to kInterp816ChainMost steps in a chain; the
// loop takes over from the last one's result as from its own step's. (The
// steps up to the chain's trail_end go to the trail: each own step stores
// its entry there itself, the loop's own ones through the trail's copies.)
// The loop is made for three kinds of record (BatchKind), which it tells
// apart nowhere else, and with or without (kAsk) the look-up of calls in
// pass_calls in place; batch_rows are the own steps' rows laid out as
// kRowsByFlags (see interp816_run_batch). It goes on from b->steps and
// kFirst: the batch's start, from interp816_run_batch, which hands it on
// here whole (the outputs cleared, the declines, and at the end the
// counts and the steps that asked, run_batch_asked); else the loop goes
// on from b->steps for run_batch_asked. The record's pointers stay as
// they are while a batch runs; what they point at is read again at every
// use.
enum BatchKind { kBatchPaged, kBatchPagedHooked, kBatchUnpaged };
static void run_batch_asked(Interp816* c, Interp816Batch* b, BatchKind kind,
                            const Interp816BatchBody* const* batch_rows);
template <BatchKind kKind, bool kAsk, bool kFirst>
[[gnu::noinline]] void batch_loop(Interp816* c, Interp816Batch* b, const Interp816BatchBody* const* batch_rows) {
  if constexpr (kFirst) {
    b->last = 0;
    b->steps = 0;
    b->write_step = 0;
    b->cycles = 0;
    b->clock = 0;
    b->left = b->budget;
    if (s_diag != 0 || !c->bus_cycles || !c->bus_master) [[unlikely]] return;
    uint32_t pending;
    std::memcpy(&pending, &c->irq_wanted, 4);
    // (Past the first instruction the test after each one stands for the
    // test before the next.)
    if (pending != 0 || *b->stop) return;
  }
  BatchRun r;
  // Without an epoch to watch, one that never moves: the mark itself
  // (a step noted for the stop flag alone sets it to its own value).
  r.epoch = c->write_epoch ? c->write_epoch : &b->write_mark;
  // The body rows for the widths, taken again only after a step that can
  // change them (the loop takes them for its general steps only).
  r.rows = kRowsByFlags.data();
  r.batch_rows = batch_rows;
  const uint32_t max_steps = b->max_steps;
  r.asks = false;
  b->fetched_by_callback = 0;
  r.steps = b->steps;
  b->chain.by_flags = batch_rows;
  b->chain.cur = batch_row_of(c, batch_rows);
  b->chain.epoch = r.epoch;
  b->chain.trail = b->trail;
  if (!b->pass_calls || b->chain.call_table != b->pass_calls) {
    b->chain.call_table = b->pass_calls;
    b->chain.call_to = ~0u;
  }
  b->chain.trail_end = b->trail ? std::min(max_steps, b->trail_room) : 0;
  r.end = std::max(max_steps, r.steps);
  // (Each way out stores the steps counted: the owner reads them once the
  // batch is over. From the start, the cycles the batch counted and the
  // owner did not take then go to the process-wide total: those of the
  // general steps' bodies, which add their own, were taken out as they
  // were counted; a step left to the owner adds its own as it is left.)
  const auto out = [&] {
    b->steps = r.steps;
    if constexpr (!kFirst) return;
    s_interp816_opcodes_run += b->steps + b->last;
    if (r.asks) [[unlikely]] run_batch_asked(c, b, kKind, batch_rows);
    g_interp816_cycles += b->cycles;
  };
  const uint32_t trail_end = b->chain.trail_end;
  // (A record with a hook runs here only where the hook acts on one opcode
  // alone: see BatchHookRows.)
  // (The hook may change the widths: the own steps' row is taken again.)
  const auto apart_hooked = [&] {
    const bool passed = r.steps < trail_end ? run_batch_step_apart<true, kAsk, true>(c, b, r)
                                            : run_batch_step_apart<false, kAsk, true>(c, b, r);
    b->chain.cur = batch_row_of(c, r.batch_rows);
    return passed;
  };
  const auto apart = [&] {
    if (kKind == kBatchPagedHooked || (kKind == kBatchUnpaged && c->pre_opcode)) [[unlikely]] return apart_hooked();
    return r.steps < trail_end ? run_batch_step_apart<true, kAsk>(c, b, r) : run_batch_step_apart<false, kAsk>(c, b, r);
  };
  if (r.steps != r.end && (*b->stop != 0 || *r.epoch != b->write_mark))
    if (!apart()) return out();
  // (The chains' bound, moved on where a chain reaches it; on the trail
  // the steps test it at every step, up to the trail's end.)
  const auto bound_chains = [&] {
    const uint32_t most = r.end - r.steps > kInterp816ChainMost ? r.steps + kInterp816ChainMost : r.end;
    b->chain.most = most;
    const bool trail = r.steps < trail_end;
    b->chain.until = trail ? std::min(most, trail_end) : most;
    b->chain.quick = trail ? 0 : most;
  };
  bound_chains();
  const uint8_t* const* const pages = c->read_pages;
  while (r.steps != r.end) {
    const uint32_t pc24 = (uint32_t(c->pb) << 16) | c->pc;
    const uint8_t* const page = kKind == kBatchUnpaged ? nullptr : pages[pc24 >> 12];
    const uint32_t at = pc24 & 0xFFF;
    // (Nothing left, as at the start of a batch with no budget: no own
    // step, which hands at least 1 to the chain. A flag byte or E past 1,
    // which only the owner writes so, between steps: the general steps
    // until one puts it right, as the own ones take each for 0 or 1.
    // Shape "flag bytes looked at once a chain", bench/interp816_bench.cpp.)
    if (!page || at > kInterp816InPageLast || b->left == 0 || interp816_flag_bytes_odd(c) || c->e > 1)
        [[unlikely]] {
      if (!apart()) return out();
      continue;
    }
    const uint8_t op = page[at];
    if (r.steps >= b->chain.until) [[unlikely]] bound_chains();
    const uint32_t speed = interp816_chain_enter(b->chain, page, pc24, c->page_speed[pc24 >> 12]);
    // (What is left handed to the chain in part, the rest and what the
    // chain leaves taken back where it returns: see batch_room_give.)
    const Interp816StepEnd end = b->chain.cur[op](c, page + at + 1, pc24, b, (r.steps + 1) | batch_room_give(b), speed);
    r.steps = b->chain.steps;
    if (end != Interp816StepEnd::counted) [[unlikely]] {
      if (end == Interp816StepEnd::ended) return out();
      if (end == Interp816StepEnd::hooked) {
        if (!apart_hooked()) return out();
        continue;
      }
      // (The step left is the last of the chain.)
      const Interp816BatchChain& ch = b->chain;
      const bool trail = r.steps < trail_end;
      if (!(end == Interp816StepEnd::jumped
                ? (trail ? batch_own_step_jumped<true, kAsk>(c, b, r) : batch_own_step_jumped<false, kAsk>(c, b, r))
            : trail ? batch_own_step_left<true, kAsk>(c, b, r, ch.pc24, ch.op, ch.sp, int(ch.cycles))
                    : batch_own_step_left<false, kAsk>(c, b, r, ch.pc24, ch.op, ch.sp, int(ch.cycles))))
        return out();
      continue;
    }
    r.steps++;
  }
  return out();
}

// After a batch ended at an instruction left to the owner: whether the
// owner's pass lets it go on after all (its opcode asks, and it stopped the
// batch for nothing else: no stop bit, no request, WAI or STP, the budget
// not reached). If so it is counted as run_batch_step counts a passing
// step, from the values that step left behind (the bus counts, the raw
// cycles, S before it; nothing has run since), and the batch may go on;
// *first_read keeps its opcode. The steps themselves stay free of the
// call.
[[gnu::noinline]] static bool batch_asked_passes(Interp816* c, Interp816Batch* b) {
  const uint8_t op = *c->first_read;
  uint32_t pending;
  std::memcpy(&pending, &c->irq_wanted, 4);
  const uint8_t flag = *b->stop;
  if (((flag & 1) | pending) != 0) return false;
  const uint32_t cycles = b->last_cycles < 1 ? 1u : uint32_t(b->last_cycles);
  const uint64_t cost = batch_step_cost(c, b, cycles);
  uint64_t left;
  if (!batch_left_after(b, cost, left)) return false;
  const uint32_t pc24 = g_interp816_cur_pc;
  if (!batch_call_listed(c, b, pc24) && !(b->pass && b->pass(b->pass_ctx, c, pc24, op))) return false;
  b->last = 0;
  g_interp816_cycles -= cycles;  // (left, it went to the total: the batch's end adds it again)
  if (b->trail && b->steps < b->trail_room) b->trail[b->steps] = pc24 | (uint32_t(op) << 24);
  b->steps++;
  batch_pass(b, cycles, left, flag, c->write_epoch ? *c->write_epoch : b->write_mark, b->steps);
  return true;
}

// The loop for each kind of record, with (true) or without the look-up of
// calls in pass_calls in place.
// (And the loop that goes on after such a step, [3]: with the look-up.)
using BatchLoop = void (*)(Interp816*, Interp816Batch*, const Interp816BatchBody* const*);
constexpr BatchLoop kBatchLoops[3][3] = {
    {batch_loop<kBatchPaged, false, true>, batch_loop<kBatchPaged, true, true>, batch_loop<kBatchPaged, true, false>},
    {batch_loop<kBatchPagedHooked, false, true>, batch_loop<kBatchPagedHooked, true, true>,
     batch_loop<kBatchPagedHooked, true, false>},
    {batch_loop<kBatchUnpaged, false, true>, batch_loop<kBatchUnpaged, true, true>,
     batch_loop<kBatchUnpaged, true, false>},
};

// The batch after a step that asked and was not let pass in place: pass
// asked (batch_asked_passes), then the loop that looks calls up in
// pass_calls in place, and so on (without pass_calls the first loop's
// steps, all that batches without such calls run, stay free of the
// look-up).
[[gnu::noinline]] static void run_batch_asked(Interp816* c, Interp816Batch* b, BatchKind kind,
                                              const Interp816BatchBody* const* batch_rows) {
  const uint32_t counted = b->steps + b->last;
  while (batch_asked_passes(c, b) && b->steps < b->max_steps) {
    kBatchLoops[kind][2](c, b, batch_rows);
    if (!b->last || b->stop_ops[*c->first_read] != 2) break;
  }
  s_interp816_opcodes_run += b->steps + b->last - counted;
}

// The batch's own steps for a record whose hook acts on one opcode alone
// (pre_opcode_one): the own steps' rows with the hook's opcode handing it
// back to the loop (Interp816StepEnd::hooked), which runs it with the
// hook, and the plain step for the record's widths for every other
// opcode. The hook does nothing for those (it returns false having
// touched nothing, widths included), so the plain step leaves everything
// as a step with the hook would: that one only adds the call, the base
// cycles that every body sets again and the row looked up again after it.
// (And for a record whose hook may act on any opcode, a step that hands
// every opcode back so.)
static Interp816StepEnd batch_hook_every_step(Interp816* c, const uint8_t*, uint32_t pc24, Interp816Batch* b,
                                              uint64_t run, uint64_t) {
  batch_room_back(b, run);
  const uint32_t steps = uint32_t(run);
  c->pc = uint16_t(pc24);  // (a quiet step before it in the chain leaves PC to the step after it)
  b->chain.steps = steps - 1;
  return Interp816StepEnd::hooked;
}
// The calls' steps that ask, by width mode (W, as the rows' places at[W]).
static const std::array<Interp816BatchBody, 3>* const kAskedSteps[4] = {
    &Interp816AskedSteps<0>::op, &Interp816AskedSteps<1>::op, &Interp816AskedSteps<2>::op,
    &Interp816AskedSteps<3>::op};
// The rows a batch on counted pages runs, laid out as
// interp816_rows_by_flags lays them, made for its stop table and the
// record's hook: the own steps' rows, but the general step
// (interp816_batch_step_general) for each opcode whose stop entry is not 0,
// save a call's step that asks for an entry of 2 (see
// kInterp816StopInStep), and for
// a hook that acts on one opcode alone the hook's step for its entry; for
// a hook that may act on any opcode, the one row in every place. (Made at
// the first batch with such a table and hook, and kept, rather than as
// constants the program would have to relocate as it starts.)
struct BatchRows {
  std::array<uint8_t, 256> stops{};
  int hook = 0;  // -2: none; -1: on any opcode; else the one opcode
  std::array<Interp816BatchBody, 256> rows[4];
  std::array<const Interp816BatchBody*, 0x102> by_flags{};
  [[gnu::noinline]] BatchRows(const uint8_t* stop_ops, int hook_op) : hook(hook_op) {
    if (stop_ops) std::copy_n(stop_ops, 256, stops.begin());
    const int at[4] = {0x000, 0x001, 0x100, 0x101};
    for (int w = 0; w < 4; w++) {
      if (hook_op == -1) {
        rows[w].fill(batch_hook_every_step);
      } else {
        std::copy_n(kBatchCountedRowsByFlags[at[w]], 256, rows[w].begin());
        for (int op = 0; op < 256; op++)
          if (stops[op] == 2 && kInterp816StopInStep[op])
            rows[w][op] = (*kAskedSteps[w])[kInterp816StopInStep[op] - 1];
          else if (stops[op] != 0)
            rows[w][op] = interp816_batch_step_general;
        if (hook_op >= 0) rows[w][hook_op] = batch_hook_every_step;
      }
      by_flags[at[w]] = rows[w].data();
    }
  }
};
// Every set of rows made, for any thread (never freed: a program has a
// few stop tables), and the last few each thread used, the latest first
// (an owner may take turns between two or three tables).
static std::mutex s_batch_rows_lock;
static std::vector<std::unique_ptr<const BatchRows>> s_batch_rows;
constexpr int kBatchRowsKept = 4;
static thread_local const BatchRows* t_batch_rows[kBatchRowsKept] = {};
[[gnu::noinline]] static const BatchRows* batch_rows_found(const uint8_t* stops, int hook) {
  const std::lock_guard<std::mutex> lock(s_batch_rows_lock);
  for (const auto& r : s_batch_rows)
    if (r->hook == hook && (hook == -1 || std::memcmp(r->stops.data(), stops, 256) == 0)) return r.get();
  s_batch_rows.push_back(std::make_unique<const BatchRows>(hook == -1 ? nullptr : stops, hook));
  return s_batch_rows.back().get();
}
[[gnu::always_inline]] inline bool batch_rows_fit(const BatchRows* r, const uint8_t* stops, int hook) {
  return r && r->hook == hook && (hook == -1 || std::memcmp(r->stops.data(), stops, 256) == 0);
}
[[gnu::noinline]] static const BatchRows* batch_rows_kept(const uint8_t* stops, int hook) {
  const BatchRows** const kept = t_batch_rows;
  int i = 1;
  while (i < kBatchRowsKept && !batch_rows_fit(kept[i], stops, hook)) i++;
  const BatchRows* const r = i < kBatchRowsKept ? kept[i] : batch_rows_found(stops, hook);
  for (int j = std::min(i, kBatchRowsKept - 1); j > 0; j--) kept[j] = kept[j - 1];
  kept[0] = r;
  return r;
}
// The fixed table (Interp816Batch::stops_fixed) the thread's latest rows
// were last taken for, if they were (null otherwise).
static thread_local const uint8_t* t_batch_rows_fixed = nullptr;
// The own steps' rows for a batch's stop table and a record's hook (see
// BatchRows): the stop table's entries are read as the batch starts, save
// for a fixed table the latest rows were taken for last.
static const Interp816BatchBody* const* interp816_batch_rows(const Interp816* c, const Interp816Batch* b) {
  const int hook = !c->pre_opcode ? -2 : c->pre_opcode_one ? int(c->pre_opcode_op) : -1;
  const uint8_t* const stops = b->stop_ops;
  const BatchRows* r = t_batch_rows[0];
  if (stops == t_batch_rows_fixed && b->stops_fixed && r->hook == hook) [[likely]]
    return r->by_flags.data();
  if (!batch_rows_fit(r, stops, hook)) [[unlikely]] r = batch_rows_kept(stops, hook);
  t_batch_rows_fixed = b->stops_fixed ? stops : nullptr;
  return r->by_flags.data();
}

// Every batch runs in the one loop (batch_loop), made for the record's
// kind: its own steps' rows by the record's hook (a record without read
// pages runs every step as the loop's general step, with the hook where
// it has one). With pass_calls, the loop looks calls up in place from the
// start; the first that is not listed then asks pass, if any
// (run_batch_asked). The record's pointers, the hook's too, stay as they
// are while a batch runs.
void interp816_run_batch(Interp816* c, Interp816Batch* b) {
  // (An internal clock past kInterp816HeldInternalMost takes the way without
  // the own steps, whose clock must stay below 2^32.)
  const BatchKind kind = !c->read_pages || b->internal_clock > kInterp816HeldInternalMost ? kBatchUnpaged
                         : c->pre_opcode                                         ? kBatchPagedHooked
                                                                                 : kBatchPaged;
  const Interp816BatchBody* const* const rows =
      kind == kBatchUnpaged ? kBatchCountedRowsByFlags.data() : interp816_batch_rows(c, b);
  kBatchLoops[kind][b->pass_calls != nullptr](c, b, rows);
  b->clock = interp816_batch_clock(b);
}

void interp816_reset_switches_for_tests() {
  s_diag = -1;
  s_phase_ms = -1;
  s_oh_on = -1;
  s_oh_sample = 0;
  s_pc_sample_skip = 0;
}

void interp816_count_steps(uint64_t steps, uint64_t cycles) {
  s_interp816_opcodes_run += steps;
  g_interp816_cycles += cycles;
}
uint64_t interp816_cycles_total() { return g_interp816_cycles; }
uint64_t interp816_insns_total() { return s_interp816_opcodes_run - s_interp816_idle_steps; }
uint64_t interp816_opcodes_run_total() { return s_interp816_opcodes_run; }

// ---- Profilers -----------------------------------------------------------------

namespace {
// order[0..n) as 0..n - 1 by count, the largest first (ties in index order).
// (Both dumps share the one sort: each its own would be a copy of it.)
INTERP816_NOIPA void order_by_count(int* order, int n, const uint32_t* count) {
  for (int i = 0; i < n; i++) order[i] = i;
  std::stable_sort(order, order + n, [count](int a, int b) { return count[a] > count[b]; });
}
}  // namespace

void interp816_opcode_hist_dump() {
  int order[256];
  order_by_count(order, 256, s_oh_tot);
  uint64_t samples = 0, total = 0;
  for (int i = 0; i < 256; i++) {
    samples += s_oh_count[i];
    total += s_oh_tot[i];
  }
  std::fprintf(stderr, "[opcode_hist] samples=%d totalhost_ns=%llu\n", int(samples),
               (unsigned long long)total);
  for (int r = 0; r < 24; r++) {
    int op = order[r];
    if (s_oh_count[op] == 0) break;
    double share = total ? 100.0 * double(s_oh_tot[op]) / double(total) : double(s_oh_tot[op]) * 100.0;
    std::fprintf(stderr, "  op=%02X cnt=%u tot_ns=%u avg=%llu (%.1f%%)\n", op, s_oh_count[op],
                 s_oh_tot[op], (unsigned long long)(s_oh_tot[op] / s_oh_count[op]), share);
  }
  std::memset(s_oh_count, 0, sizeof s_oh_count);
  std::memset(s_oh_tot, 0, sizeof s_oh_tot);
}

void interp816_perf_dump() {
  static int order[4096];
  order_by_count(order, 4096, s_pc_buckets);
  std::fprintf(stderr, "[phase] top interp PCs (sampled %u):\n", s_pc_bucket_total);
  for (int r = 0; r < 16; r++) {
    int b = order[r];
    if (s_pc_buckets[b] == 0) break;
    double share = s_pc_bucket_total ? 100.0 * s_pc_buckets[b] / s_pc_bucket_total : 0.0;
    std::fprintf(stderr, "  $%06X  %u (%.1f%%)\n", s_pc24[b], s_pc_buckets[b], share);
  }
  std::memset(s_pc_buckets, 0, sizeof s_pc_buckets);
  std::memset(s_pc24, 0, sizeof s_pc24);
  s_pc_bucket_total = 0;
}

// ---- Host clock ------------------------------------------------------------------

uint64_t halvex_host_now_ns() {
  if (s_scale == 0.0) return 0;
  timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
    if (s_scale < 0) s_scale = 0.0;
    return 0;
  }
  if (s_scale < 0) s_scale = 1.0;  // the monotonic clock already counts nanoseconds
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// ---- Owner quirks ------------------------------------------------------------------

void interp816_set_quirks(Interp816* c, const Interp816Quirks* q) {
  const bool hooked = q && q->pre_opcode;
  c->pre_opcode = hooked ? q->pre_opcode : nullptr;
  c->pre_opcode_ctx = hooked ? q->pre_opcode_ctx : nullptr;
  c->pre_opcode_one = hooked && q->one_opcode;
  c->pre_opcode_op = c->pre_opcode_one ? q->opcode : 0;
}

void interp816_set_main_cpu_quirks(const Interp816Quirks* q) { s_main_quirks = q ? *q : Interp816Quirks{}; }

const Interp816Quirks* interp816_main_cpu_quirks() { return &s_main_quirks; }
