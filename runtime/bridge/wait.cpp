// Wait loops of any program: a loop that does nothing but poll a register
// whose value only the beam changes is found from one watched pass, and
// its passes up to the last before the value can change are charged
// without running them. Here: the rules by which a pass is judged, the
// beam counters' model, and the skip.
#include "runtime/bridge/run_step.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "cpu/interp816.h"
#include "snes/cart.h"
#include "snes/memory_map.h"
#include "snes/ppu/ppu.h"
#include "snes/console_time.h"
#include "snes/snes.h"
#include "snes/base/timing.h"

namespace bridge {

// ---- the polled registers and the steps a pass may take ----
// A batch that ends on a read of a register whose value only the beam
// changes (kWait..., bridge_internal.h) may have the CPU in a loop that does nothing but
// poll it: the run watches one pass of the loop (wait_loop_skip below)
// and, where the pass leaves the CPU as it found it, charges the passes
// that follow in bulk up to the last one before the value can change.
WaitWatch s_wait;

bool wait_loop_opcode(uint8_t op) {
  switch (op) {
    case 0xA9: case 0xAD: case 0xAF:  // LDA
    case 0xA2: case 0xAE:             // LDX
    case 0xA0: case 0xAC:             // LDY
    case 0x89: case 0x2C:             // BIT
    case 0xC9: case 0xCD: case 0xCF:  // CMP
    case 0xE0: case 0xEC:             // CPX
    case 0xC0: case 0xCC:             // CPY
    case 0x29: case 0x2D: case 0x2F:  // AND
    case 0x09: case 0x0D: case 0x0F:  // ORA
    case 0x49: case 0x4D: case 0x4F:  // EOR
    case 0x10: case 0x30: case 0x50: case 0x70: case 0x90: case 0xB0: case 0xD0: case 0xF0: case 0x80:
    case 0xEA: return true;
    default: return false;
  }
}

// (See bridge_internal.h: code and the plain bytes a wait loop reads.)
bool wait_code_byte(const CpuState* cpu, uint32_t pc24, uint8_t* op) {
  const uint8_t bank = uint8_t(pc24 >> 16);
  const uint16_t adr = uint16_t(pc24);
  if (in_wram_banks(pc24)) {
    *op = cpu->ram[pc24 & 0x1FFFF];
    return true;
  }
  if (!(bank & 0x40) && adr < 0x2000) {
    *op = cpu->ram[adr];
    return true;
  }
  const Cart* cart = g_snes ? g_snes->cart : nullptr;
  if (!cart) return false;
  const uint8_t* p = s_rom_pages.chip_board ? ((adr & 0x8000) ? cart_chip_rom_read_ptr(cart, bank, adr) : nullptr)
                                            : cart_plain_read_ptr(cart, bank, adr);
  if (!p) return false;
  *op = *p;
  return true;
}

// ---- the beam counters' model ----
WaitCounters wait_counters_of(const Snes* snes) {
  const Ppu* p = snes ? snes->ppu : nullptr;
  if (!p) return {};
  return {p->hCount, p->vCount, p->hCountHigh, p->vCountHigh, p->countersLatched};
}

void wait_counters_put(Snes* snes, const WaitCounters& c) {
  Ppu* p = snes ? snes->ppu : nullptr;
  if (!p) return;
  p->hCount = c.h;
  p->vCount = c.v;
  p->hCountHigh = c.hh;
  p->vCountHigh = c.vh;
  p->countersLatched = c.latched;
}

void wait_beam_at(const Snes* snes, uint64_t t, uint32_t* h, uint32_t* v) {
  constexpr int64_t kFrame = int64_t(kClocksPerFrame);
  int64_t f = (int64_t(snes->vPos) * kClocksPerLine + snes->hPos + (int64_t(t) - int64_t(snes->beamClock))) % kFrame;
  if (f < 0) f += kFrame;
  *v = uint32_t(f / kClocksPerLine);
  *h = uint32_t(f % kClocksPerLine);
}

namespace {
// What the model makes of a read at a24: a counter register, plain memory
// (its byte in *b) or nothing it can run.
uint8_t wait_read_kind(CpuState* cpu, uint32_t a24, uint8_t* b) {
  switch (snes_reg_traits24(a24).beam()) {
    case SnesRegBeam::kLatch: return kWaitReadLatch;
    case SnesRegBeam::kHCount: return kWaitReadH;
    case SnesRegBeam::kVCount: return kWaitReadV;
    default: return wait_code_byte(cpu, a24, b) ? kWaitReadPlain : kWaitReadNone;
  }
}

enum class WaitReg { A, X, Y, None };
WaitReg wait_op_reg(uint8_t op) {
  switch (op) {
    case 0xA2: case 0xAE: case 0xE0: case 0xEC: return WaitReg::X;
    case 0xA0: case 0xAC: case 0xC0: case 0xCC: return WaitReg::Y;
    case 0xEA: return WaitReg::None;
    default: return (op & 0x1F) == 0x10 || op == 0x80 ? WaitReg::None : WaitReg::A;
  }
}

// The counters' byte a read takes (the flip-flop toggles), or the latch.
uint8_t wait_counter_read(WaitCounters& c, uint8_t kind, uint8_t plain, uint32_t h, uint32_t v) {
  switch (kind) {
    case kWaitReadLatch:
      c = {uint16_t(h / 4), uint16_t(v), 0, 0, 1};
      return 0;
    case kWaitReadH: {
      const uint8_t r = c.hh ? uint8_t((c.h >> 8) & 1) : uint8_t(c.h);
      c.hh ^= 1;
      return r;
    }
    case kWaitReadV: {
      const uint8_t r = c.vh ? uint8_t((c.v >> 8) & 1) : uint8_t(c.v);
      c.vh ^= 1;
      return r;
    }
    default: return plain;
  }
}
}  // namespace

// ---- a step decoded and run on the model ----
bool wait_op_decode(CpuState* cpu, uint32_t pc24, uint8_t op, const Regs816& before, uint32_t next_pc24, WaitOp* o) {
  *o = WaitOp{};
  o->op = op;
  o->next = next_pc24;
  const uint32_t bank = pc24 & 0xFF0000;
  auto code = [&](int i, uint8_t* b) { return wait_code_byte(cpu, bank | uint16_t(pc24 + i), b); };
  const WaitReg reg = wait_op_reg(op);
  o->wide = reg == WaitReg::A ? !before.mf : (reg == WaitReg::X || reg == WaitReg::Y) ? !before.xf : 0;
  if (before.e) o->wide = 0;
  uint8_t b1 = 0, b2 = 0, b3 = 0;
  if (reg == WaitReg::None) {
    if (op == 0xEA) {
      o->fall = bank | uint16_t(pc24 + 1);
      return true;
    }
    if (!code(1, &b1)) return false;
    o->fall = bank | uint16_t(pc24 + 2);
    o->taken = bank | uint16_t(pc24 + 2 + int8_t(b1));
    return true;
  }
  const int low = op & 0x0F;
  if (low == 0x09 || low == 0x00 || low == 0x02) {  // immediate
    if (!code(1, &b1) || (o->wide && !code(2, &b2))) return false;
    o->imm = uint16_t(b1 | (o->wide ? b2 << 8 : 0));
    o->fall = bank | uint16_t(pc24 + 2 + o->wide);
    return true;
  }
  if (!code(1, &b1) || !code(2, &b2)) return false;
  uint32_t a;
  if (low == 0x0F) {
    if (!code(3, &b3)) return false;
    a = uint32_t(b1 | b2 << 8 | b3 << 16);
    o->fall = bank | uint16_t(pc24 + 4);
  } else {
    a = uint32_t(before.db) << 16 | uint32_t(b1 | b2 << 8);
    o->fall = bank | uint16_t(pc24 + 3);
  }
  o->addr = a;
  for (int i = 0; i <= o->wide; i++) {
    o->read[i] = wait_read_kind(cpu, (a + uint32_t(i)) & 0xFFFFFF, &o->mem[i]);
    if (o->read[i] == kWaitReadNone) return false;
  }
  return true;
}

bool wait_pass_forgets(const WaitOp* ops, int n, int from) {
  // The registers' parts: A's low and high byte, X, Y, and the flags C, Z,
  // N and V.
  enum : uint8_t { kAl = 1, kAh = 2, kX = 4, kY = 8, kC = 16, kZ = 32, kN = 64, kV = 128 };
  uint8_t defined = 0, used_first = 0;
  for (int i = 0; i < n; i++) {
    const WaitOp& o = ops[(from + i) % n];
    const uint8_t a = o.wide ? kAl | kAh : kAl;
    uint8_t uses = 0, defs = 0;
    switch (o.op) {
      case 0xA9: case 0xAD: case 0xAF: defs = a | kN | kZ; break;
      case 0xA2: case 0xAE: defs = kX | kN | kZ; break;
      case 0xA0: case 0xAC: defs = kY | kN | kZ; break;
      case 0xC9: case 0xCD: case 0xCF: uses = a; defs = kC | kN | kZ; break;
      case 0xE0: case 0xEC: uses = kX; defs = kC | kN | kZ; break;
      case 0xC0: case 0xCC: uses = kY; defs = kC | kN | kZ; break;
      case 0x29: case 0x2D: case 0x2F: case 0x09: case 0x0D: case 0x0F: case 0x49: case 0x4D: case 0x4F:
        uses = a;
        defs = a | kN | kZ;
        break;
      case 0x89: uses = a; defs = kZ; break;
      case 0x2C: uses = a; defs = kZ | kN | kV; break;
      case 0x10: case 0x30: uses = kN; break;
      case 0x50: case 0x70: uses = kV; break;
      case 0x90: case 0xB0: uses = kC; break;
      case 0xD0: case 0xF0: uses = kZ; break;
      default: break;  // BRA, NOP
    }
    used_first |= uint8_t(uses & ~defined);
    defined |= defs;
  }
  return (used_first & defined) == 0;
}

bool wait_op_eval(const WaitOp& o, Regs816& r, WaitCounters& c, uint8_t& open_bus, uint32_t h, uint32_t v,
                  uint16_t* got) {
  const uint8_t op = o.op;
  const WaitReg reg = wait_op_reg(op);
  uint32_t next = o.fall;
  if (reg == WaitReg::None) {
    bool take = false;
    switch (op) {
      case 0x10: take = !r.n; break;
      case 0x30: take = r.n; break;
      case 0x50: take = !r.v; break;
      case 0x70: take = r.v; break;
      case 0x90: take = !r.c; break;
      case 0xB0: take = r.c; break;
      case 0xD0: take = !r.z; break;
      case 0xF0: take = r.z; break;
      case 0x80: take = true; break;
      default: break;  // NOP
    }
    if (take) next = o.taken;
    open_bus = o.open_bus;
    r.pc = uint16_t(next);
    return next == o.next;
  }
  uint16_t val = o.imm;
  if (o.read[0] != kWaitReadNone) {
    const uint8_t lo = wait_counter_read(c, o.read[0], o.mem[0], h, v);
    const uint8_t hi = o.wide ? wait_counter_read(c, o.read[1], o.mem[1], h, v) : 0;
    val = uint16_t(lo | hi << 8);
    open_bus = o.wide ? hi : lo;
    if (got) *got = val;
  } else {
    open_bus = o.open_bus;
  }
  const uint16_t mask = o.wide ? 0xFFFF : 0x00FF;
  const uint16_t top = o.wide ? 0x8000 : 0x0080;
  val &= mask;
  uint16_t& dst = reg == WaitReg::X ? r.x : reg == WaitReg::Y ? r.y : r.a;
  auto set_nz = [&](uint16_t x) {
    r.n = (x & top) != 0;
    r.z = (x & mask) == 0;
  };
  auto put = [&](uint16_t x) { dst = o.wide ? x : uint16_t((reg == WaitReg::A ? (dst & 0xFF00) : 0) | (x & 0xFF)); };
  switch (op) {
    case 0xA9: case 0xAD: case 0xAF: case 0xA2: case 0xAE: case 0xA0: case 0xAC:  // loads
      put(val);
      set_nz(val);
      break;
    case 0xC9: case 0xCD: case 0xCF: case 0xE0: case 0xEC: case 0xC0: case 0xCC: {  // compares
      const uint16_t x = dst & mask;
      r.c = x >= val;
      set_nz(uint16_t(x - val));
      break;
    }
    case 0x29: case 0x2D: case 0x2F: put(uint16_t(dst & val)); set_nz(uint16_t(dst & val)); break;
    case 0x09: case 0x0D: case 0x0F: put(uint16_t(dst | val)); set_nz(uint16_t(dst | val)); break;
    case 0x49: case 0x4D: case 0x4F: put(uint16_t(dst ^ val)); set_nz(uint16_t(dst ^ val)); break;
    case 0x89: r.z = (r.a & val & mask) == 0; break;
    case 0x2C:
      r.z = (r.a & val & mask) == 0;
      r.n = (val & top) != 0;
      r.v = (val & (top >> 1)) != 0;
      break;
    default: return false;
  }
  r.pc = uint16_t(next);
  return next == o.next;
}

// ---- a watched pass and its model ----
namespace {
// A batch ended on a read of a polled register (kWait..., bridge_internal.h):
// the run watches the steps that follow, one at a time as the loop runs
// them, until the CPU stands where it stood after that read with the same
// registers and the counters' flip-flops as they were (where the first
// pass came back with other registers, the watch starts once more from
// there). A pass of the kind wait_loop_opcode allows, that
// wrote nothing, read nothing through the bus's general path but polled
// registers and found the values it read as they were, repeats alike as
// long as those values stand (snes_reg_stable_until); a pass that reads
// only the counters behind their latch (and plain memory), latching once,
// is run on the counters' model instead (WaitCounters), which finds the
// first clock its outcome may change at (wait_model_bound: for the V
// counter the line, for H the pass) and the state the skipped passes
// leave (wait_model_put): the loop's passes up to there are charged alike,
// across lines and frames, as long as nothing stops
// the loop (an interrupt run's bound, the step cap, what the console's
// events raise): its steps are then charged one by one as the loop charges
// plain instructions (their time, the APU's share, the console's catch-up
// where an event falls due, the beam's among them, after which the loop's
// top looks at what it raised, the trail of the run's first steps), without
// running them, each with the registers it leaves, up to the last that
// ends before the first of those clocks; at the frame driver's deadline
// the run goes on as a new run where the loop's top would; the loop goes
// on from there. The
// watched pass is kept: where a later batch ends on the same loop with the
// same registers and the pass reads no memory but the polled register that
// ended the batch (whose value the registers then show), its steps are
// charged without watching again.
// (The registers a pass starts from and each step leaves: the record's
// register part, compared whole.)
inline const Regs816& wait_regs_of(const Interp816* ip) { return *ip; }
inline void wait_regs_put(Interp816* ip, const Regs816& w) { static_cast<Regs816&>(*ip) = w; }
struct WaitStep {
  uint32_t cycles;
  uint64_t clocks;
  uint64_t start;  // the clock it started at (the watched pass's)
  uint32_t trail;  // its opcode's address | the opcode << 24, as the run's trail keeps it
  uint32_t volatile_reads;  // its reads of volatile places (the read epoch's moves)
  Regs816 after;  // the registers it leaves
  WaitOp op;      // (the model's; its open_bus is the bus's byte after it)
};
constexpr int kWaitMaxSteps = 12;
struct WaitLoop {
  bool known = false;
  Regs816 at{};
  uint64_t generation = 0;  // the memory map's (the steps' speeds)
  uint32_t regs = 0;        // the polled registers a pass reads
  int n = 0;
  WaitStep steps[kWaitMaxSteps];
  // The counters' model of the pass (see WaitCounters), where it runs it:
  // the one step that latches (-1: none, the values never change), whether
  // a step reads the H counter, the registers before the latching step and
  // the counters as a pass starts (the latch's, the watched pass's), the
  // clock the latching step last started at, the pass's clocks and each
  // step's offset in it.
  bool model = false;
  bool reads_h = false;
  int latch = -1;
  Regs816 at_latch{};
  WaitCounters counters{};
  uint64_t latch_clock = 0;
  uint64_t pass = 0;
  uint64_t offset[kWaitMaxSteps] = {};
};
WaitLoop s_wait_loop;

bool wait_model_try(WaitLoop& w, CpuState* cpu, const WaitCounters& c0, uint8_t bus0);

// The model of a watched pass (see WaitLoop): every step decoded, one
// latch at most, and the pass run on the model from the counters it
// started with giving the registers, bus bytes and counters the steps left.
bool wait_model_build(WaitLoop& w, CpuState* cpu, const WaitCounters& c0, uint8_t bus0) {
  w.model = false;
  w.latch = -1;
  w.reads_h = false;
  const bool built = wait_model_try(w, cpu, c0, bus0);
  if (!built) w.latch = -1;  // (the skip tracks the latch of a model's pass only)
  return built;
}

bool wait_model_try(WaitLoop& w, CpuState* cpu, const WaitCounters& c0, uint8_t bus0) {
  if (!g_snes || !g_snes->ppu || g_snes_beam_hold || (w.regs & ~(kWaitLatch | kWaitVCount | kWaitHCount))) return false;
  w.pass = 0;
  for (int k = 0; k < w.n; k++) {
    WaitStep& st = w.steps[k];
    const uint8_t bus = st.op.open_bus;
    const uint32_t next = w.steps[k + 1 < w.n ? k + 1 : 0].trail & 0xFFFFFF;
    if (!wait_op_decode(cpu, st.trail & 0xFFFFFF, uint8_t(st.trail >> 24), k ? w.steps[k - 1].after : w.at, next, &st.op))
      return false;
    st.op.open_bus = bus;
    if (wait_op_latches(st.op)) {
      if (w.latch >= 0) return false;
      w.latch = k;
    }
    w.reads_h |= wait_op_reads_h(st.op);
    w.offset[k] = w.pass;
    w.pass += st.clocks;
  }
  if (w.latch >= 0) {
    WaitOp ops[kWaitMaxSteps];
    for (int k = 0; k < w.n; k++) ops[k] = w.steps[k].op;
    if (!wait_pass_forgets(ops, w.n, w.latch)) return false;
  }
  Regs816 r = w.at;
  WaitCounters c = c0;
  uint8_t bus = bus0;
  for (int k = 0; k < w.n; k++) {
    const WaitStep& st = w.steps[k];
    uint32_t h = 0, v = 0;
    if (k == w.latch) wait_beam_at(g_snes, st.start, &h, &v);
    if (!wait_op_eval(st.op, r, c, bus, h, v) || !(r == st.after) || bus != st.op.open_bus) return false;
  }
  if (!(c == wait_counters_of(g_snes))) return false;
  w.counters = w.latch >= 0 ? c0 : c;
  w.at_latch = w.latch > 0 ? w.steps[w.latch - 1].after : w.at;
  w.latch_clock = w.latch >= 0 ? w.steps[w.latch].start : 0;
  w.model = true;
  return true;
}

// Whether a pass from the latching step, the latch taking the beam at
// (h, v), goes the watched pass's way. (What it leaves comes from its own
// reads: wait_pass_forgets.)
bool wait_model_holds(const WaitLoop& w, uint32_t h, uint32_t v) {
  Regs816 r = w.at_latch;
  WaitCounters c = w.counters;
  uint8_t bus = 0;
  for (int i = 0; i < w.n; i++)
    if (!wait_op_eval(w.steps[(w.latch + i) % w.n].op, r, c, bus, h, v)) return false;
  return true;
}

// The clocks from step k's start to the latching step's next start.
inline uint64_t wait_to_latch(const WaitLoop& w, int k) {
  return (w.offset[w.latch] + w.pass - w.offset[k]) % w.pass;
}

// The model's bound, the next step being k: the first clock from which a
// latch may find the pass going another way. Where it reads the V counter
// alone, the start of the first line ahead whose latch does (none in a
// frame: never); where it reads H, the first latch of the passes from the
// next one on up to the console's next event whose beam does (none: found
// anew after that event).
uint64_t wait_model_bound(const WaitLoop& w, const CpuState* cpu, int k) {
  if (w.latch < 0) return UINT64_MAX;
  const uint64_t now = cpu->master_cycles;
  uint32_t h, v;
  if (!w.reads_h) {
    wait_beam_at(g_snes, now, &h, &v);
    for (uint32_t d = 0; d < kLinesPerFrame; d++)
      if (!wait_model_holds(w, 0, (v + d) % kLinesPerFrame)) return now - h + uint64_t(d) * kClocksPerLine;
    return UINT64_MAX;
  }
  // (A line's worth of passes at most: the bound stands there where the
  // event lies further.)
  const uint64_t until = std::min(snes_schedule_next(), snes_beam_hold_at());
  uint64_t t = now + wait_to_latch(w, k);
  for (int n = 0; t <= until; t += w.pass, n++) {
    if (n * w.pass > kClocksPerLine) return t;
    wait_beam_at(g_snes, t, &h, &v);
    if (!wait_model_holds(w, h, v)) return t;
  }
  // The first pass that starts after the event, too (the step it falls in
  // finds the bound anew).
  wait_beam_at(g_snes, t, &h, &v);
  return wait_model_holds(w, h, v) ? UINT64_MAX : t;
}

// The state the loop leaves with step k next, from the model: the
// registers, the counters and the bus's byte from the last latch on (the
// whole pass before where k is the latching step), and the values read
// noted as the bus notes them, the progress they show taken as the loop's
// top takes it (counted from the latch's line start, or from the latch
// where H is read).
void wait_model_put(Run& r, CpuState* cpu, const WaitLoop& w, int k) {
  Regs816 regs = w.latch >= 0 ? w.at_latch : w.at;
  WaitCounters c = w.counters;
  uint8_t bus = cpu->open_bus;
  uint32_t h = 0, v = 0;
  int from = 0, count = k;
  if (w.latch >= 0) {
    wait_beam_at(g_snes, w.latch_clock, &h, &v);
    from = w.latch;
    count = (k - w.latch - 1 + w.n) % w.n + 1;
  }
  const uint64_t dyn = s_progress.dyn_epoch;
  for (int i = 0; i < count; i++) {
    const WaitOp& o = w.steps[(from + i) % w.n].op;
    uint16_t got = 0;
    wait_op_eval(o, regs, c, bus, h, v, &got);
    for (int b = 0; b <= o.wide; b++)
      if (o.read[b] >= kWaitReadLatch) bridge_note_value((o.addr + uint32_t(b)) & 0xFFFFFF, uint8_t(got >> (8 * b)));
  }
  wait_regs_put(r.ip, regs);
  wait_counters_put(g_snes, c);
  cpu->open_bus = bus;
  if (s_progress.dyn_epoch != dyn) {
    r.base_d = s_progress.dyn_epoch;
    const uint64_t since = w.reads_h ? 0 : h;
    r.j = std::min<long>(r.j, long(since / w.pass) * w.n + count);
  }
}

// ---- the watch ----
// Whether the loop's top would let the next step run as a plain one: no
// request standing, the frame driver's run short of its deadline and of a
// deliverable IRQ, an interrupt run short of its bound, the step cap far.
inline bool wait_step_ok(const Run& r, const CpuState* cpu, const RunParams& rp) {
  uint32_t pending;
  memcpy(&pending, &r.ip->irq_wanted, 4);
  if (pending || r.j + 2 >= r.cap) return false;
  if (rp.until_q() && (cpu->master_cycles >= snes_beam_hold_at() || snes_irq_pending(g_snes, r.has_chip)))
    return false;
  if (rp.interrupt() && s_slice.interrupt_bound && cpu->master_cycles >= s_slice.interrupt_bound) return false;
  return true;
}

// Watches the loop's pass (see above); true with s_wait_loop holding it.
bool wait_loop_watch(Run& r, CpuState* cpu, RunParams& rp) {
  Interp816* const ip = r.ip;
  WaitLoop& w = s_wait_loop;
  w.known = false;
  w.at = wait_regs_of(ip);
  w.n = 0;
  s_wait = {};
  s_wait.watch = true;
  uint64_t writes = s_progress.write_epoch, values = s_progress.dyn_epoch;
  WaitCounters c0 = wait_counters_of(g_snes);
  uint8_t bus0 = cpu->open_bus;
  const uint32_t start = ip_pc24(ip);
  bool steady = false;
  int reads_memory = 0, again = 1;
  while (w.n < kWaitMaxSteps && wait_step_ok(r, cpu, rp)) {
    const uint32_t pc24 = ip_pc24(ip);
    uint8_t op;
    if (!wait_code_byte(cpu, pc24, &op) || !wait_loop_opcode(op)) break;
    reads_memory += wait_loop_reads_memory(op);
    const uint64_t cycles0 = cpu->cycles, e0 = s_progress.read_epoch, clock0 = cpu->master_cycles;
    // (For these opcodes the loop's look after the step finds a plain one,
    // which leaves what the step record reads as the instruction left it.)
    run_step(r, cpu, rp, pc24, op);
    WaitStep& st = w.steps[w.n++];
    st.start = clock0;
    st.op.open_bus = cpu->open_bus;
    st.cycles = uint32_t(cpu->cycles - cycles0);
    st.clocks = interp816_insn_clocks(st.cycles, s_bus.cycles, s_bus.master, kClocksPerInternalCycle);
    st.trail = pc24 | uint32_t(op) << 24;
    st.volatile_reads = uint32_t(s_progress.read_epoch - e0);
    st.after = wait_regs_of(ip);
    r.total++;
    r.j++;
    // (The counters' flip-flops and latch flag as the pass found them.)
    const WaitCounters c = s_wait.regs & (kWaitLatch | kWaitVCount | kWaitHCount) ? wait_counters_of(g_snes) : c0;
    if (ip_pc24(ip) != start) continue;
    if (st.after == w.at && c.hh == c0.hh && c.vh == c0.vh && c.latched == c0.latched) {
      steady = true;
      break;
    }
    // Back where it started with other registers (a flag the code before
    // the loop left, say): the watch starts once more from here.
    if (again-- <= 0 || s_wait.other || s_progress.write_epoch != writes || 2 * w.n > kWaitMaxSteps) break;
    w.at = st.after;
    w.n = 0;
    s_wait = {};
    s_wait.watch = true;
    writes = s_progress.write_epoch;
    values = s_progress.dyn_epoch;
    c0 = c;
    bus0 = cpu->open_bus;
    reads_memory = 0;
  }
  s_wait.watch = false;
  if (!steady || s_wait.other || !s_wait.regs || s_progress.write_epoch != writes) return false;
  w.generation = g_memmap_generation;
  w.regs = s_wait.regs;
  // Values that moved during the pass (the H counter's) only where the
  // counters' model runs it.
  if (!wait_model_build(w, cpu, c0, bus0) && s_progress.dyn_epoch != values) return false;
  // One read of memory a pass, the polled one that ends the batch: the
  // registers show its value, and a later pass from the same registers may
  // skip watching.
  w.known = reads_memory == 1 && s_wait.counter_reads == 0 &&
            (s_wait.regs & ~(kWaitRdnmi | kWaitHvbjoy | kWaitJoy)) == 0 && std::popcount(s_wait.regs) == 1;
  return true;
}

// ---- the skip ----
// The wait loop's bound, the next step being k: the clock up to which the
// polled values stand as the pass read them from the clock `read` on
// (found from the beam, whose place in the frame moves on by plain adds:
// its events between change none of them but where that clock says; a
// value that moved after the read, before the end of the instruction that
// read it, stands nowhere ahead), or where the counters' model runs the
// pass, the first clock its outcome may change at; an interrupt run's
// bound.
[[gnu::always_inline]] inline uint64_t wait_bound(const RunParams& rp, const WaitLoop& w, const CpuState* cpu, int k,
                                                  uint64_t read) {
  uint64_t bound = w.model ? wait_model_bound(w, cpu, k) : snes_reg_stable_until(g_snes, w.regs, read);
  if (rp.interrupt() && s_slice.interrupt_bound) bound = std::min(bound, s_slice.interrupt_bound);
  return bound;
}

// The loop's state with step k next: the watched step's registers, or the
// model's state where it runs the pass.
inline void wait_state_put(Run& r, CpuState* cpu, const WaitLoop& w, int k) {
  if (w.model)
    wait_model_put(r, cpu, w, k);
  else
    wait_regs_put(r.ip, k == 0 ? w.at : w.steps[k - 1].after);
}

// As the skip leaves: the skipped steps counted as the loop counts the
// steps it runs, and where the beam's slot passed over the HDMA point
// (`blind`), the events scheduled anew after the next instruction.
inline void wait_leave(uint64_t steps, uint64_t cycles, uint64_t volatile_reads, bool blind) {
  interp816_count_steps(steps, cycles);
  s_progress.read_epoch += volatile_reads;
  s_counts.wait_steps += steps;
  if (blind) snes_schedule_now();
}

// The pass's steps as the skip charges them: their count, the pass's
// clocks, cycles and volatile reads, the clock a step may end before, and
// each step's own.
struct WaitPass {
  int ns;
  uint64_t pass, pass_cycles, pass_reads, limit;
  const uint64_t* clocks;
  const uint32_t* cycles;
  const uint32_t* reads;
};
// No entry owed (an address is 24 bits).
constexpr uint32_t kNoEntry = ~0u;
// What the skip keeps across its stretches (see wait_loop_skip): the next
// step, the step the new run's trail starts from and the steps before it,
// the counts, the new run's entry owed and whether the events are owed a
// schedule anew.
struct WaitThrough {
  int k, trail_from;
  uint64_t steps, cycles, volatile_reads, trail_mark;
  uint32_t entry_pc;
  bool blind;
};

// The skip's stretches from one deadline to the next past the first it
// went on through, where the pass is blind to what the deadline's work
// changes (it reads one polled register on the A bus and writes nothing):
// each charged as the skip's loop charges it (the steps short of the
// console's next event as one, the one that reaches it as the loop charges
// a step), where that step reaches the deadline the console processed
// there (snes_run_step_to_deadline) and the deadline's work done, the run
// going on as the new run from there would (the counts from there, the
// trail and entry owed, made as the skip leaves). Past the first deadline
// the new run's trail is made as the skip leaves and the counters' model
// does not run the pass: the stretches keep neither. (The run's step
// counts, r.j and r.total, are the same past a deadline, the steps since;
// the cycles charged the CPU's own, which nothing else moves meanwhile.)
// Returns true where the deadline's work ended the run there; false where
// the skip leaves as its loop leaves.
[[gnu::noinline]] bool wait_through(Run& r, CpuState* cpu, const RunParams& rp, const WaitLoop& w, const WaitPass& p,
                                    WaitThrough& t) {
  Interp816* const ip = r.ip;
  const int ns = p.ns;
  const uint64_t pass = p.pass, pass_cycles = p.pass_cycles, limit = p.limit;
  // (Where each step stands: the new run's place at a deadline.)
  uint32_t pcs[kWaitMaxSteps];
  for (int i = 0; i < ns; i++) pcs[i] = w.steps[i].trail & 0xFFFFFF;
  const int k0 = t.k;
  int k = k0;
  const uint64_t cycles0 = cpu->cycles;
  uint64_t charged = 0;  // the steps charged here
  long since = r.j;      // the steps since the last deadline
  bool ends = false, blind = t.blind;
  // (Where a deadline was gone through here: the new run's entry and trail
  // from there, the steps charged here before it.)
  uint32_t entry_pc = kNoEntry;
  int trail_from = -1;
  uint64_t mark = 0;
  for (;;) {
    const uint64_t hold = snes_beam_hold_at();
    uint64_t next = std::min(snes_schedule_next(), hold);
    const uint64_t to = snes_schedule_run_to();
    if (to > next && to - next < kClocksPerLine - kRefreshClocks) next = to;
    const uint64_t clock0 = cpu->master_cycles;
    const long left = std::max<long>(r.cap - since - 2, 0);
    const uint64_t until = std::min(next, limit);
    uint64_t n = clock0 + pass < until ? (until - clock0 - 1) / pass : 0;
    // (The step cap far, as it mostly is: no pass is cut short by it.)
    long room = ns + 1;
    if (long(n) * ns + room > left) {
      n = std::min<uint64_t>(n, uint64_t(left) / uint64_t(ns));
      room = std::min<long>(left - long(n) * ns, room);
    }
    uint64_t clock = clock0 + n * pass;
    uint64_t part_cycles = 0;
    long m = 0;
    int kk = k;
    bool reaches = false;
    for (; m < room; m++) {
      const uint64_t end = clock + p.clocks[kk];
      if (end >= limit) break;
      if (end >= next) {
        reaches = true;
        break;
      }
      clock = end;
      part_cycles += p.cycles[kk];
      kk = kk + 1 == ns ? 0 : kk + 1;
    }
    const uint64_t short_steps = n * uint64_t(ns) + uint64_t(m);
    if (!reaches) {
      if (short_steps) {
        cpu->cycles += n * pass_cycles + part_cycles;
        cpu->master_cycles = clock;
        snes_run_ahead(r, clock, &cpu->sync_cycles, clock - clock0);
        since += long(short_steps);
        charged += short_steps;
        k = kk;
      }
      break;
    }
    // The steps short of the event and the one that reaches it charged at
    // once: their time counts towards the APU alike, and the step's
    // processing leaves the console as it leaves one behind before it.
    const uint64_t end = clock + p.clocks[kk];
    cpu->cycles += n * pass_cycles + part_cycles + p.cycles[kk];
    cpu->master_cycles = end;
    since += long(short_steps);
    const bool at_deadline =
        snes_run_step_to_deadline(r, &cpu->master_cycles, &cpu->sync_cycles, end - clock0, since + 1 >= r.cap_end, true);
    since++;
    charged += short_steps + 1;
    k = kk + 1 == ns ? 0 : kk + 1;
    if (!at_deadline) {
      r.j = since;
      if (!wait_step_ok(r, cpu, rp)) break;
      continue;
    }
    // The deadline's work where the loop's top stands (the frame driver's,
    // which hears of the CPU's I flag alone), then on as the run that goes
    // on from there would.
    blind = true;
    if (!ip->i && snes_irq_pending(g_snes, r.has_chip)) break;
    const uint32_t pc = pcs[k];
    s_slice.resume_pc24 = pc;
    cpu->i = ip->i;
    if (!snes_process_deadline(pc)) {
      ends = true;
      break;
    }
    s_counts.deadline_events++;
    entry_pc = pc;
    trail_from = k;
    mark = charged;
    since = 0;
    r.nhead = 0;
    r.j = 0;
    // (The handler that goes on has moved the hold to a deadline the clock
    // stands short of.)
    if (!wait_step_ok(r, cpu, rp)) break;
  }
  r.j = r.total = since;
  t.blind = blind;
  if (trail_from >= 0) {
    t.entry_pc = entry_pc;
    t.trail_from = trail_from;
    t.trail_mark = t.steps + mark;
  }
  t.k = k;
  t.steps += charged;
  t.cycles += cpu->cycles - cycles0;
  uint64_t reads = charged / uint64_t(ns) * p.pass_reads;
  for (uint64_t i = 0, kr = uint64_t(k0); i < charged % uint64_t(ns); i++, kr = kr + 1 == uint64_t(ns) ? 0 : kr + 1)
    reads += p.reads[kr];
  t.volatile_reads += reads;
  return ends;
}

}  // namespace

// After a batch that ended on a polled register's read (s_wait.polled).
// Ends the run where the frame driver's deadline event does.
[[gnu::noinline]] Flow wait_loop_skip(Run& r, CpuState* cpu, RunParams& rp) {
  Interp816* const ip = r.ip;
  if (S.no_vff || !g_snes || (r.has_chip && snes_chips_running())) return kGoOn;
  if (rp.until_q() && (snes_beam_hold_at() == kSlotNone || ip->pb == s_idle.byte_poll_bank)) return kGoOn;
  WaitLoop& w = s_wait_loop;
  const bool known = w.known && w.generation == g_memmap_generation && wait_regs_of(ip) == w.at;
  if (!known && !wait_loop_watch(r, cpu, rp)) return kGoOn;
  // The console stands at the clock (the pass's last step read a register).
  if (snes_schedule_is_behind() || g_snes->beamClock != cpu->master_cycles || !wait_step_ok(r, cpu, rp)) return kGoOn;
  // (The values the registers show were read at the batch's last read, or
  // from the watched pass's start on.)
  uint64_t bound = wait_bound(rp, w, cpu, 0, known ? s_wait.read_at : w.steps[0].start);
  // The pass's steps as the loop below charges them (side by side, and
  // the step count and latching step held apart from the record the loop
  // writes the latch's clock to).
  const int ns = w.n, latch = w.latch;
  uint64_t st_clocks[kWaitMaxSteps];
  uint32_t st_cycles[kWaitMaxSteps], st_reads[kWaitMaxSteps];
  uint64_t pass = 0, pass_cycles = 0;
  for (int k = 0; k < ns; k++) {
    st_clocks[k] = w.steps[k].clocks;
    st_cycles[k] = w.steps[k].cycles;
    st_reads[k] = w.steps[k].volatile_reads;
    pass += st_clocks[k];
    pass_cycles += st_cycles[k];
  }
  // The last step charged ends a pass and a refresh pause short of the
  // bound (a pause charged inside a step moves its end by its clocks).
  const uint64_t margin = pass + kRefreshClocks;
  // A step may end before `limit` (a pass and a refresh pause short of the
  // bound); the model's kind held apart from the record the loop writes.
  uint64_t limit = bound - std::min(bound, margin);
  const bool model = w.model, reads_h = w.reads_h;
  uint64_t steps = 0, cycles = 0, volatile_reads = 0, pass_reads = 0;
  for (int k = 0; k < ns; k++) pass_reads += st_reads[k];
  int k = 0;  // the next step of the pass
  int in_place = -1;  // whether the run goes on at the deadline (-1: not yet asked)
  // Past a deadline the new run's trail is the steps from step `trail_from`
  // on (-1: none owed), `steps - trail_mark` of them: made once, as the
  // skip leaves (nothing reads it before).
  int trail_from = -1;
  uint64_t trail_mark = 0;
  // Where the run last went on at a deadline without being set up anew
  // there (kNoEntry: nowhere yet): its entry, made as the skip leaves.
  uint32_t entry_pc = kNoEntry;
  // Whether the pass looks at nothing HDMA changes: it reads one place, a
  // polled register on the A bus, and writes nothing (see
  // snes_run_begin_past_deadline); and whether a deadline's schedule has
  // passed over the HDMA point so.
  const bool hdma_blind = w.known && !model;
  bool blind = false;
  // The run's trail of its first steps: `count` steps from step `from`
  // (the trail from each step, eight steps long, made once).
  uint32_t trails[kWaitMaxSteps][8];
  for (int a = 0; a < w.n; a++)
    for (int i = 0, b = a; i < 8; i++, b = b + 1 == w.n ? 0 : b + 1) trails[a][i] = w.steps[b].trail;
  auto trail = [&](int from, uint64_t count) {
    const int room = 8 - r.nhead;
    if (room == 8 && count >= 8) {
      memcpy(r.head, trails[from], sizeof trails[from]);
      r.nhead = 8;
      return;
    }
    for (int i = 0; i < room && uint64_t(i) < count; i++) r.head[r.nhead++] = trails[from][i];
  };
  // Past the first deadline the skip went on through, a pass blind to what
  // the deadline's work changes goes on through the next ones in the
  // stretches of wait_through.
  const bool through = hdma_blind && !g_snes_deadline.registers;
  for (;;) {
    if (trail_from >= 0 && through) {
      const WaitPass p{ns, pass, pass_cycles, pass_reads, limit, st_clocks, st_cycles, st_reads};
      WaitThrough t{k, trail_from, steps, cycles, volatile_reads, trail_mark, entry_pc, blind};
      const bool ends = wait_through(r, cpu, rp, w, p, t);
      k = t.k;
      trail_from = t.trail_from;
      steps = t.steps;
      cycles = t.cycles;
      volatile_reads = t.volatile_reads;
      trail_mark = t.trail_mark;
      entry_pc = t.entry_pc;
      blind = t.blind;
      if (ends) {
        wait_state_put(r, cpu, w, k);
        sync_interp_to_cpu(ip, cpu);
        wait_leave(steps, cycles, volatile_reads, blind);
        return ended(kClean);
      }
      break;
    }
    uint64_t hold = snes_beam_hold_at();
    // The console's next event, or past the refresh pause before it as a
    // batch goes (snes_schedule_run_to), one pause at most (the margin's):
    // the step that reaches it has the pause charged with the events. (Not
    // where the counters' model runs the pass, whose latch takes the beam
    // at the steps' clocks.)
    uint64_t next = std::min(snes_schedule_next(), hold);
    if (!model) {
      const uint64_t to = snes_schedule_run_to();
      if (to > next && to - next < kClocksPerLine - kRefreshClocks) next = to;
    }
    // The loop's steps end before the step cap.
    const uint64_t clock0 = cpu->master_cycles;
    const long left = std::max<long>(r.cap - r.j - 2, 0);
    // The steps that end short of the console's next event and of the
    // limit: whole passes from the next step on, then steps one by one up
    // to the first that reaches the event (a pass at most). Those short of
    // it are charged as the loop leaves them (the time, the APU's share,
    // the console behind the clock); the one that reaches it is charged as
    // the loop charges a step, the console's events processed where they
    // fall due.
    const uint64_t until = std::min(next, limit);
    uint64_t n = clock0 + pass < until ? (until - clock0 - 1) / pass : 0;
    n = std::min<uint64_t>(n, uint64_t(left) / uint64_t(ns));
    uint64_t clock = clock0 + n * pass;
    // (The last pass's latch, where the model runs it.)
    if (n && latch >= 0) w.latch_clock = clock - pass + wait_to_latch(w, k);
    const long room = std::min<long>(left - long(n) * ns, ns + 1);
    uint64_t part_cycles = 0, part_reads = 0;
    long m = 0;
    int kk = k;
    bool reaches = false;
    for (; m < room; m++) {
      const uint64_t end = clock + st_clocks[kk];
      if (end >= limit) break;
      if (kk == latch) w.latch_clock = clock;
      if (end >= next) {
        reaches = true;
        break;
      }
      clock = end;
      part_cycles += st_cycles[kk];
      part_reads += st_reads[kk];
      kk = kk + 1 == ns ? 0 : kk + 1;
    }
    if (const uint64_t short_steps = n * uint64_t(ns) + uint64_t(m)) {
      const uint64_t short_cycles = n * pass_cycles + part_cycles;
      cpu->cycles += short_cycles;
      cpu->master_cycles = clock;
      snes_run_ahead(r, clock, &cpu->sync_cycles, clock - clock0);
      if (trail_from < 0 && r.nhead < 8) trail(k, short_steps);
      r.j += long(short_steps);
      r.total += long(short_steps);
      steps += short_steps;
      cycles += short_cycles;
      volatile_reads += n * pass_reads + part_reads;
      k = kk;
    }
    if (!reaches) break;
    const uint64_t st_clock = st_clocks[k];
    const uint32_t st_cycle = st_cycles[k];
    cpu->cycles += st_cycle;
    cpu->master_cycles += st_clock;
    after_step<false>(r, cpu, st_clock);
    if (trail_from < 0 && r.nhead < 8) r.head[r.nhead++] = trails[k][0];
    r.j++;
    r.total++;
    steps++;
    cycles += st_cycle;
    volatile_reads += st_reads[k];
    k = k + 1 == ns ? 0 : k + 1;
    if (!rp.until_q() || cpu->master_cycles < hold) {
      // The console's events processed after the step (the beam's among
      // them): the loop's top looks at what they raised before the next
      // step, and where the model reads H the bound is found anew from the
      // beam brought up. (The others' bound is the clock at which a value
      // may first change, the same from wherever the beam stands before
      // it: the beam has only walked on, and the deadline's work, as the
      // console's at that clock, moves no value before it.)
      if (!wait_step_ok(r, cpu, rp)) break;
      if (reads_h) {
        bound = wait_bound(rp, w, cpu, k, cpu->master_cycles);
        limit = bound - std::min(bound, margin);
      }
      continue;
    }
    // The frame driver's deadline, which the loop's top takes: in place
    // where the run may go on as a new run (then so do the passes).
    wait_state_put(r, cpu, w, k);
    if (!ip->i && snes_irq_pending(g_snes, r.has_chip)) break;
    s_slice.resume_pc24 = ip_pc24(ip);
    // (Found once a call: what it asks of the run, its nesting and the
    // interpreter's requests, which no step here raises, the deadline
    // event leaves as it found them.)
    if (in_place < 0) in_place = run_deadline_in_place(r, rp);
    if (!in_place) break;
    // (The steps' counts are added as the skip leaves: the deadline's
    // work reads none of them.)
    const bool past = trail_from >= 0;
    const Flow f = run_deadline_event(r, cpu, rp, past, hdma_blind);
    blind |= past && hdma_blind;
    if (f.kind != Flow::Onward) {
      wait_leave(steps, cycles, volatile_reads, blind);
      return f;
    }
    entry_pc = kNoEntry;
    trail_from = k;
    trail_mark = steps;
    hold = snes_beam_hold_at();
    if (hold == kSlotNone || !wait_step_ok(r, cpu, rp)) {
      wait_leave(steps, cycles, volatile_reads, blind);
      return kGoOn;
    }
    if (reads_h) {
      bound = wait_bound(rp, w, cpu, k, cpu->master_cycles);
      limit = bound - std::min(bound, margin);
    }
  }
  wait_state_put(r, cpu, w, k);
  if (trail_from >= 0) trail(trail_from, steps - trail_mark);
  if (entry_pc != kNoEntry) run_entry_at_deadline(r, rp, entry_pc);
  wait_leave(steps, cycles, volatile_reads, blind);
  return kGoOn;
}

}  // namespace bridge
