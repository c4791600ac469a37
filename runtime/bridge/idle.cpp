// The game's idle loops that runs of its interpreted code skip through in
// bulk: the polled-byte wait for the V-IRQ, the vertical-blank polls, the
// poll gates of scheduler runs and the flag poll at a scheduler's yield PC;
// and the rules by which the runs find any program's wait loops.
#include "runtime/bridge/bridge_internal.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bodies/dispatch.h"
#include "base/env.h"
#include "cpu/interp816.h"
#include "runtime/bodies/protocol.h"
#include "runtime/bus/apu_bridge.h"
#include "runtime/bodies/fallback_capture.h"
#include "runtime/bus/write_log.h"
#include "snes/audio/apu.h"
#include "snes/cart.h"
#include "snes/catch_up.h"
#include "snes/dma.h"
#include "snes/refresh.h"
#include "snes/chips/cx4.h"
#include "snes/chips/sa1.h"
#include "snes/chips/sdd1.h"
#include "snes/chips/superfx.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"
#include "snes/base/timing.h"
#include "base/file_read.h"

namespace bridge {

const BridgeIdleLoops kNoIdleLoops{};
IdleState s_idle{&kNoIdleLoops};

namespace {
inline void sync_beam_and_chips(CpuState* cpu) {
  cpu->sync_cycles = cpu->master_cycles;
  if (g_snes) snes_catch_up(g_snes, &cpu->master_cycles, {kCatchUpBeam | kCatchUpChips});
}

// Charges time spent without interpretation (fast paths).
void charge(CpuState* cpu, uint32_t cycles, uint32_t master) {
  cpu->cycles += cycles;
  cpu->master_cycles += master;
  snes_apu_batch_add(master);
  sync_beam_and_chips(cpu);
}
}  // namespace

// Returns 1 when the run must end (resume PC set), 0 when execution goes on.
int polled_byte_fast_path(Interp816* ip, CpuState* cpu, uint64_t deadline) {
  if (S.no_d9ff || s_idle.byte_poll_state < 0) return 0;
  const uint8_t bank = uint8_t(s_idle.loops->byte_poll_pc >> 16);
  const uint16_t at = uint16_t(s_idle.loops->byte_poll_pc);
  if (ip->e || !ip->mf || ip->i || ip->dp != 0 || ip->pb != bank) return 0;
  if (ip->pc != uint16_t(at - 2) && ip->pc != at) return 0;
  if (!g_snes || !g_snes->vIrqEnabled || g_snes->vTimer != s_idle.loops->byte_poll_vtimer) return 0;
  const uint8_t dp = s_idle.loops->byte_poll_dp;
  if (s_idle.byte_poll_state == 0) {
    const uint8_t want[4] = {0xA5, dp, 0xF0, 0xFC};
    for (int i = 0; i < 4; i++)
      if (cpu_read8(cpu, bank, uint16_t(at + i)) != want[i]) {
        s_idle.byte_poll_state = -1;
        return 0;
      }
    s_idle.byte_poll_state = 1;
  }
  if (ip->pc != at) return 0;  // the instruction before the poll runs normally
  bridge_settle(cpu);
  for (;;) {
    if ((!ip->i && g_snes->irqFlag) || (deadline && cpu->master_cycles >= deadline)) {
      s_slice.resume_pc24 = ip_pc24(ip);
      return 1;
    }
    // LDA dp
    charge(cpu, 3, 18);
    uint8_t v = cpu->ram ? cpu->ram[dp] : 0;
    ip->a = uint16_t((ip->a & 0xFF00) | v);
    ip->z = v == 0;
    ip->n = v >> 7;
    if ((!ip->i && g_snes->irqFlag) || (deadline && cpu->master_cycles >= deadline)) {
      ip->pc = uint16_t(at + 2);
      s_slice.resume_pc24 = ip_pc24(ip);
      return 1;
    }
    if (ip->z) {
      charge(cpu, 3, 18);
      ip->pc = at;
      continue;
    }
    // BEQ not taken: on after the branch.
    charge(cpu, 2, 12);
    ip->pc = uint16_t(at + 4);
    return 0;
  }
}

bool vff_candidate(uint32_t pc) {
  for (size_t i = 0; i < s_idle.loops->vblank_poll_count; i++)
    if (s_idle.loops->vblank_polls[i] == pc) return true;
  return false;
}

// The skipped time reaches the APU in pieces of about 9,000 SPC700 cycles,
// under the most one catch-up runs.
constexpr uint64_t kSkipApuPiece = 188220;

void vblank_fast_forward(Interp816* ip, CpuState* cpu, uint64_t deadline) {
  if (S.no_vff || deadline || !g_snes || ip->i) return;
  uint32_t pc = ip_pc24(ip);
  if (!vff_candidate(pc)) return;
  bridge_settle(cpu);
  uint64_t m = cpu->master_cycles;
  if (S.vff_log)
    fprintf(stderr, "[VFF] entry f=%d pc=%06X m=%llu intra=%llu v=%u h=%u beamML=%llu apu_pend=%llu\n",
            (int)snes_frame_counter, pc, (unsigned long long)m, (unsigned long long)(m % kClocksPerFrame),
            g_snes->vPos, g_snes->hPos, (unsigned long long)g_snes->beamClock,
            (unsigned long long)snes_apu_batch_pending());
  if (snes_frame_counter <= 10 || g_snes->hIrqEnabled) return;
  uint8_t b0 = cpu_read8(cpu, ip->pb, ip->pc), b1 = cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 1)),
          b2 = cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 2));
  uint64_t period;
  uint16_t br_off;
  if (b0 == 0xAD && b1 == 0x12 && b2 == 0x42) {
    period = 42;
    br_off = 3;
  } else if (b0 == 0xAF && b1 == 0x12 && b2 == 0x42) {
    period = 48;
    br_off = 4;
  } else {
    return;
  }
  uint8_t br = cpu_read8(cpu, ip->pb, uint16_t(ip->pc + br_off));
  uint64_t intra = m % kClocksPerFrame;
  unsigned line = g_snes->vPos;
  uint64_t target = 0;
  if (br == 0x10 && line >= 1 && line <= 224) {
    unsigned vt = g_snes->vTimer;
    if (g_snes->vIrqEnabled && line < vt && vt < 225 && intra < uint64_t(vt) * kClocksPerLine &&
        uint64_t(vt) * kClocksPerLine - intra - 1 >= period) {
      uint64_t a = uint64_t(vt) * kClocksPerLine - intra - 1;
      target = m + a - (a % period);
    } else if (kVblankStartClock >= intra + period) {
      uint64_t a = period - intra + (kVblankStartClock - 1);
      target = m + a - (a % period);
    }
  } else if (br == 0x30 && line >= 225 && line <= 261 &&
             (!g_snes->vIrqEnabled || g_snes->vTimer < line || g_snes->vTimer > 261)) {
    uint64_t b = kClocksPerFrame - intra;
    if (b >= period) target = m + b - (b % period);
  }
  if (target <= m) return;
  uint64_t skip = target - m;
  if (S.vff_log)
    fprintf(stderr, "[VFF] fire f=%d pc=%06X m=%llu v=%u h=%u d=%llu target=%llu skip=%llu\n",
            (int)snes_frame_counter, pc, (unsigned long long)m, g_snes->vPos, g_snes->hPos,
            (unsigned long long)skip, (unsigned long long)target, (unsigned long long)skip);
  snes_apu_batch_add(skip);
  for (int i = 0; i < 64 && snes_apu_batch_pending() > 0; i++) {
    const uint64_t piece = std::min<uint64_t>(snes_apu_batch_pending(), kSkipApuPiece);
    const uint64_t rest = snes_apu_batch_pending() - piece;
    snes_apu_batch_set_pending(piece);
    bridge_apu_flush(cpu);
    snes_apu_batch_set_pending(rest);
  }
  cpu->master_cycles = target;
  snes_sync_master_clock(g_snes, target);
}

// Poll gate: 1 ends the run with s_slice.resume_pc24 set.
int poll_gate(Interp816* ip, CpuState* cpu, uint8_t op) {
  if (S.no_pollgate) return 0;
  uint16_t pc = ip->pc;
  uint8_t b1 = cpu_read8(cpu, ip->pb, uint16_t(pc + 1)), b2 = cpu_read8(cpu, ip->pb, uint16_t(pc + 2));
  uint8_t b3 = cpu_read8(cpu, ip->pb, uint16_t(pc + 3)), b4 = cpu_read8(cpu, ip->pb, uint16_t(pc + 4));
  uint16_t opnd = uint16_t(b1 | (b2 << 8));
  bool bit_poll = false;
  for (size_t i = 0; i < s_idle.loops->bit_poll_count && !bit_poll; i++) bit_poll = s_idle.loops->bit_polls[i] == pc;
  if (bit_poll) {
    if ((op == 0xAD || op == 0x2C) && (b3 == 0x30 || b3 == 0x10) && b4 == 0xFB) {
      uint16_t w = cpu_read16(cpu, ip->db, opnd);
      bool bit = (w & 0x8000) != 0;
      bool again = b3 == 0x10 ? !bit : bit;
      if (again) {
        s_slice.resume_pc24 = ip_pc24(ip);
        return 1;
      }
    }
    return 0;
  }
  if (op == 0xCD && b3 == 0xF0 && b4 == 0xFB) {
    uint16_t mem = ip->mf ? cpu_read8(cpu, ip->db, opnd) : cpu_read16(cpu, ip->db, opnd);
    uint16_t a = ip->mf ? (ip->a & 0xFF) : ip->a;
    if (a == mem) {
      s_slice.resume_pc24 = ip_pc24(ip);
      return 1;
    }
    return 0;
  }
  if (op == 0xF0 && ip->z && (b1 & 0x80)) {
    static const uint8_t kPrev[8] = {0xAD, 0x18, 0x42, 0xD0, 0x05, 0xAD, 0x19, 0x42};
    for (int i = 0; i < 8; i++)
      if (cpu_read8(cpu, ip->pb, uint16_t(pc - 8 + i)) != kPrev[i]) return 0;
    s_slice.resume_pc24 = (uint32_t(ip->pb) << 16) | uint16_t(pc + 2 + int8_t(b1));
    return 1;
  }
  return 0;
}

// ---- wait loops of any program ----
// A batch that ends on a read of a register whose value only the beam
// changes (kWait..., bridge_internal.h) may have the CPU in a loop that does nothing but
// poll it: the run watches one pass of the loop (wait_loop_skip in run.cpp)
// and, where the pass leaves the CPU as it found it, charges the passes
// that follow in bulk up to the last one before the value can change.
WaitWatch s_wait;

uint64_t wait_regs_stable_until(const Snes* snes, uint32_t regs) {
  if (regs & kWaitHCount) return 0;  // (the H counter moves with every dot)
  if ((regs & (kWaitHvbjoy | kWaitJoy)) && snes->autoJoyBusy) return 0;
  const uint64_t at = snes->beamClock;
  const uint32_t h = snes->hPos, v = snes->vPos;
  const uint64_t line_end = at + (kClocksPerLine - h);
  // V-blank's edges (RDNMI's flag, HVBJOY's bit 7, the automatic joypad
  // read's start), where the scheduler has a beam event anyway: line 225's
  // start and the frame's end.
  uint64_t until = at + (v < 225 ? uint64_t(225 - v) * kClocksPerLine : uint64_t(kLinesPerFrame - v) * kClocksPerLine) - h;
  if (regs & kWaitVCount) until = std::min(until, line_end);
  // HVBJOY's H-blank bit: set at the HDMA point, clear from the line's start.
  if (regs & kWaitHvbjoy) until = std::min(until, h < kHdmaPointH ? at + (kHdmaPointH - h) : line_end);
  return until;
}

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
  if (!(a24 & 0x400000)) {
    switch (uint16_t(a24)) {
      case 0x2137: return kWaitReadLatch;
      case 0x213C: return kWaitReadH;
      case 0x213D: return kWaitReadV;
      default: break;
    }
  }
  return wait_code_byte(cpu, a24, b) ? kWaitReadPlain : kWaitReadNone;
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

bool code_is_flag_poll(CpuState* cpu, const Interp816* ip, uint16_t flag_addr) {
  return cpu_read8(cpu, ip->pb, ip->pc) == 0xAD &&
         cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 1)) == uint8_t(flag_addr) &&
         cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 2)) == uint8_t(flag_addr >> 8) &&
         cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 3)) == 0xD0 &&
         cpu_read8(cpu, ip->pb, uint16_t(ip->pc + 4)) == 0xFB;
}
}  // namespace bridge

using namespace bridge;

void interp_bridge_set_idle_loops(const BridgeIdleLoops* loops) {
  s_idle.loops = loops ? loops : &kNoIdleLoops;
  s_idle.byte_poll_state = 0;
  s_idle.byte_poll_bank = s_idle.loops->byte_poll_pc ? uint16_t(s_idle.loops->byte_poll_pc >> 16) : 0x100;
  s_idle.vblank_poll_bank = 0x100;
  for (size_t i = 0; i < s_idle.loops->vblank_poll_count; i++)
    s_idle.vblank_poll_bank = std::min<uint16_t>(s_idle.vblank_poll_bank, uint16_t(s_idle.loops->vblank_polls[i] >> 16));
}
