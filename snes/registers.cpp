// The console side of the register space: the A-bus and B-bus as DMA sees
// them, the CPU's own registers at $4016/$4017 and $4200-$421F, and the
// CPU's view of $2000-$5FFF of the system banks.
#include <algorithm>
#include <cstdio>

#include "base/env.h"
#include "snes/audio/audio_out.h"
#include "snes/audio/apu.h"
#include "snes/audio/audio_trace.h"
#include "snes/audio/msu1.h"
#include "snes/cart.h"
#include "snes/scheduler.h"
#include "snes/chips/sa1.h"
#include "snes/dma.h"
#include "snes/joypad.h"
#include "snes/memory_map.h"
#include "snes/ppu/ppu.h"
#include "snes/ppu/ppu_dma_trace.h"
#include "snes/ppu/ws_shadow.h"
#include "snes/snes.h"
#include "snes/registers.h"

uint8_t g_memsel = 0;
uint8_t g_halvex_last_hdmaen = 0;

uint16_t SwapInputBits(uint16_t word) { return joypad_auto_read_word(word); }

namespace {
}  // namespace

SnesApuHost g_snes_apu_host;
void snes_set_apu_host(const SnesApuHost& host) { g_snes_apu_host = host; }

uint8_t snes_apu_port_read(Snes* snes, uint16_t address) {
  int port = address & 3;
  snes_apu_lock();
  snes_apu_sync_locked(snes);
  uint8_t v = (snes && snes->apu) ? snes->apu->outPorts[port] : 0;
  v = snes_apu_port_observers_read(uint16_t(0x2100 | (address & 0xFF)), v);
  audio_trace_on_cpu_port_read(port, v);
  snes_apu_unlock();
  return v;
}

uint8_t snes_readBBus(Snes* snes, uint8_t low) {
  if (low < 0x40) return snes->ppu ? ppu_read(snes->ppu, low) : 0;
  if (low < 0x80) return snes_apu_port_read(snes, uint16_t(0x2100 | low));
  if (low == 0x80) {
    uint8_t v = snes->wram[snes->wramPortAddr & 0x1FFFF];
    snes->wramPortAddr = (snes->wramPortAddr + 1) & 0x1FFFF;
    return v;
  }
  return 0;
}

void snes_writeBBus(Snes* snes, uint8_t low, uint8_t value) {
  if (low < 0x40) {
    if (snes->ppu) ppu_write(snes->ppu, low, value);
    return;
  }
  if (low < 0x80) {
    if (g_snes_apu_host.write) g_snes_apu_host.write(uint16_t(0x2100 | low), value);
    return;
  }
  switch (low) {
    case 0x80:
      snes->wram[snes->wramPortAddr & 0x1FFFF] = value;
      snes->wramPortAddr = (snes->wramPortAddr + 1) & 0x1FFFF;
      break;
    case 0x81: snes->wramPortAddr = (snes->wramPortAddr & 0x1FF00) | value; break;
    case 0x82: snes->wramPortAddr = (snes->wramPortAddr & 0x100FF) | (uint32_t(value) << 8); break;
    case 0x83: snes->wramPortAddr = (snes->wramPortAddr & 0x0FFFF) | (uint32_t(value & 1) << 16); break;
    default: break;
  }
}

namespace {

SnesCpuCycleSource s_cpu_cycle_source = nullptr;

constexpr uint32_t alu_steps(uint8_t op) { return op == 1 ? 8 : 16; }

// RDMPY and RDDIV as the unit leaves them.
struct AluRegs {
  uint16_t result;    // the product, or the remainder
  uint16_t quotient;
};

// Both units work one bit a CPU cycle. The multiplier shifts WRMPYA out
// from its low bit and adds WRMPYB, shifted one place further each cycle,
// to the product for each one bit. The divider tries the divisor at bit 15
// first and down to bit 0, subtracting it from the remainder (which starts
// as the dividend) where it fits and shifting a quotient bit in each cycle;
// a divisor of 0 always fits, which gives $FFFF and the dividend. The
// quotient bits go into RDDIV itself: what it held shifts out at the top.
// The registers after `steps` steps of operation op (1 multiply, 2 divide)
// on its operands, RDMPY set to `base` before step `from` (a fresh start:
// from 0, base 0 or the dividend), RDDIV holding `quotient` at the start;
// a multiply leaves the quotient as it was.
AluRegs alu_run(uint8_t op, uint16_t left, uint8_t right, uint32_t from, uint16_t base, uint32_t steps,
                uint16_t quotient) {
  if (op == 1) {
    const uint32_t n = steps < 8 ? steps : 8;
    uint32_t product = base;
    for (uint32_t i = from; i < n; i++)
      if (left >> i & 1) product += uint32_t(right) << i;
    return {uint16_t(product), quotient};
  }
  const uint32_t n = steps < 16 ? steps : 16;
  uint32_t rem = left, quot = quotient;
  for (uint32_t i = 0; i < n; i++) {
    if (i == from) rem = base;
    const uint32_t d = uint32_t(right) << (15 - i);
    quot <<= 1;
    if (rem >= d) {
      rem -= d;
      quot |= 1;
    }
  }
  if (from >= n) rem = base;
  return {uint16_t(rem), uint16_t(quot)};
}

// The unit takes its first step as the CPU cycle after the starting write
// ends, and one more at the end of every cycle after: the cycle d after the
// write ends with d steps done. A write there lands with that step (it
// takes effect from step d on), a read sees the registers before it, with
// d - 1 steps done.
// True (and the cycle in *now) while the unit is at work at the CPU cycle
// of the access under way, as a write meets it.
bool alu_busy(const Snes* snes, uint64_t* now) {
  return snes->aluOp && s_cpu_cycle_source && s_cpu_cycle_source(now) && *now >= snes->aluStart &&
         *now - snes->aluStart < alu_steps(snes->aluOp);
}
// The steps a read at the access under way sees while they are not all
// done; false once the unit is done (or no exact cycle is known).
bool alu_read_steps(const Snes* snes, uint32_t* steps) {
  uint64_t now = 0;
  if (!snes->aluOp || !s_cpu_cycle_source || !s_cpu_cycle_source(&now) || now < snes->aluStart) return false;
  const uint64_t seen = now - snes->aluStart;
  if (seen > alu_steps(snes->aluOp)) return false;
  *steps = seen ? uint32_t(seen - 1) : 0;
  return true;
}

// A write to WRMPYB (op 1) or WRDIVB (op 2). An idle unit starts the
// operation; without a known cycle the result counts as ready at once. A
// unit at work keeps its operation and operands: the write only sets RDMPY
// (0, or the dividend) and the steps left go on from there. Sets the
// result registers to what the unit finishes with.
void alu_write(Snes* snes, uint8_t op, uint8_t value) {
  uint64_t now = 0;
  if (alu_busy(snes, &now)) {
    snes->aluFrom = uint8_t(now - snes->aluStart);
    snes->aluBase = op == 1 ? 0 : snes->dividend;
    const AluRegs r = alu_run(snes->aluOp, snes->aluLeft, snes->aluRight, snes->aluFrom, snes->aluBase,
                              alu_steps(snes->aluOp), snes->aluHeld);
    snes->multiplyResult = r.result;
    snes->divideResult = r.quotient;
    return;
  }
  const bool timed = s_cpu_cycle_source && s_cpu_cycle_source(&now);
  const uint16_t left = op == 1 ? snes->multiplicand : snes->dividend;
  snes->aluOp = timed ? op : 0;
  snes->aluLeft = left;
  snes->aluRight = value;
  snes->aluStart = now;
  snes->aluFrom = 0;
  snes->aluBase = op == 1 ? 0 : left;
  snes->aluHeld = snes->divideResult;
  if (op == 1) {
    snes->multiplyResult = uint16_t(left * value);
  } else if (value) {
    snes->divideResult = uint16_t(left / value);
    snes->multiplyResult = uint16_t(left % value);
  } else {
    snes->divideResult = 0xFFFF;
    snes->multiplyResult = left;
  }
}

}  // namespace

void snes_set_cpu_cycle_source(SnesCpuCycleSource source) { s_cpu_cycle_source = source; }

namespace {
SnesCpuAccessClockSource s_cpu_access_clock_source = nullptr;

// The clocks from the beam (brought to the CPU's clock, where the write's
// instruction started) to the start of the bus cycle writing a register.
uint32_t register_write_start() {
  uint64_t before = 0;
  if (!s_cpu_access_clock_source || !s_cpu_access_clock_source(&before)) return kHdmaenStoreStart;
  return uint32_t(before);
}
}  // namespace

void snes_set_cpu_access_clock_source(SnesCpuAccessClockSource source) { s_cpu_access_clock_source = source; }

uint16_t snes_alu_partial(const Snes* snes, bool remainder, uint32_t steps) {
  const AluRegs r = alu_run(snes->aluOp == 1 ? 1 : 2, snes->aluLeft, snes->aluRight, snes->aluFrom, snes->aluBase,
                            steps, snes->aluHeld);
  return remainder ? r.result : r.quotient;
}

namespace {
// The beam brought to the CPU's clock before a joypad port or JOYn read,
// which may fall while the automatic read runs (or just as it starts).
void joypad_beam_up(Snes* snes) {
  if (!snes_beam_hold_get()) snes_sync_master_clock(snes, *g_snes_cpu_clock);
}
}  // namespace

uint16_t snes_read_joypad_word(Snes* snes, uint16_t address) {
  joypad_beam_up(snes);
  return joypad_auto_read_reg_word(snes, address);
}

uint8_t snes_readReg(Snes* snes, uint16_t address) {
  switch (address) {
    case 0x4016: joypad_beam_up(snes); return joypad_read_port(snes, 0);
    case 0x4017: joypad_beam_up(snes); return joypad_read_port(snes, 1);
    case 0x4210: {
      uint8_t v = uint8_t((snes->nmiFlag << 7) | 2);
      snes->nmiFlag = 0;
      return v;
    }
    case 0x4211: {
      uint8_t v = uint8_t(snes->irqFlag << 7);
      snes->irqFlag = 0;
      return v;
    }
    case 0x4212:
      if (!snes_beam_hold_get()) snes_sync_master_clock(snes, *g_snes_cpu_clock);
      return uint8_t((snes->vPos > kVisibleLines ? 0x80 : 0) | (snes->hPos >= kHblankFlagH ? 0x40 : 0) |
                     (snes->autoJoyBusy ? 1 : 0));
    case 0x4213: return joypad_read_iobit();
    case 0x4214: case 0x4215: case 0x4216: case 0x4217: {
      const bool rem = address >= 0x4216;
      uint16_t v = rem ? snes->multiplyResult : snes->divideResult;
      if (snes->aluOp) {
        uint32_t steps = 0;
        if (alu_read_steps(snes, &steps))
          v = snes_alu_partial(snes, rem, steps);
        else
          snes->aluOp = 0;
      }
      return uint8_t(address & 1 ? v >> 8 : v);
    }
    default:
      if (address >= 0x4218 && address <= 0x421F) {
        joypad_beam_up(snes);
        return joypad_auto_read_reg_addr(snes, address);
      }
      return 0;
  }
}

namespace {

bool reg_trace_on() {
  static int on = -1;
  if (on < 0) on = halvex_env_on("HALVEX_REG_TRACE") ? 1 : 0;
  return on == 1;
}
int s_nmitimen_lines = 0;
int s_mdmaen_traces = 0;

}  // namespace

namespace {
[[gnu::noinline, gnu::cold]] void trace_mdmaen(const Dma* dma, uint8_t mask) {
  s_mdmaen_traces++;
  for (int i = 0; i < 8; i++) {
    if (!((mask >> i) & 1)) continue;
    const DmaChannel& ch = dma->channel[i];
    fprintf(stderr, "[DMA_TRIG] ch%d bAdr=$%02X src=%02X:%04X size=$%04X\n", i, ch.bAdr, ch.aBank, ch.aAdr, ch.size);
  }
}

// The transfer crosses render points or HDMA events: channel by channel in
// order, the bytes of each moved at their time, the beam brought along
// (drawing the lines it passes). An HDMA event of a channel ends that
// channel's transfer, running or still waiting its turn.
[[gnu::noinline]] void general_dma_by_events(Snes* snes, Dma* dma, uint8_t mask) {
  dma_startDma(dma, mask, false);
  uint64_t t = *g_snes_cpu_clock + 12;
  for (unsigned m = mask; m; m &= m - 1) {
    const int i = __builtin_ctz(m);
    const DmaChannel& ch = dma->channel[i];
    snes_beam_walk(snes, t);
    if (!ch.dmaActive) continue;
    t += 8;
    snes_beam_walk(snes, t);
    while (ch.dmaActive) {
      // The bytes that start before the next event (all that are left when
      // none lies ahead: the transfer's own bytes may have switched HDMA
      // off through $420C).
      const uint64_t until = snes_clocks_to_dma_event(snes);
      const uint32_t moved = dma_transfer_channel(dma, i, uint32_t((until + 7) / 8));
      t += 8ull * moved;
      snes_beam_walk(snes, t);
    }
  }
  *g_snes_cpu_clock = t;
  dma_run_to_end(dma);
}
}  // namespace

namespace {
void start_general_dma(Snes* snes, uint8_t mask);
// Whether a general transfer is under way: a write its own A-bus side makes
// to MDMAEN starts nothing, for the unit is busy with it (a transfer whose
// bytes land on $420B would otherwise nest transfers without end), and one
// to the channels' registers ($43xx) changes none of them (a transfer that
// rewrote its own count would never end).
bool s_general_dma_running = false;
}  // namespace

void snes_start_general_dma(Snes* snes, uint8_t mask) {
  if (s_general_dma_running) return;
  s_general_dma_running = true;
  start_general_dma(snes, mask);
  s_general_dma_running = false;
}

namespace {
void start_general_dma(Snes* snes, uint8_t mask) {
  Dma* dma = snes->dma;
  if (reg_trace_on() && mask && s_mdmaen_traces < 30) trace_mdmaen(dma, mask);
  // The CPU stands still while the unit moves the data: 12 clocks plus 8 per
  // byte and 8 per channel.
  uint64_t cost = mask ? 12 : 0;
  for (unsigned m = mask; m; m &= m - 1) {
    const int i = __builtin_ctz(m);
    const DmaChannel& ch = dma->channel[i];
    ppudma_record_dma(i, ch.mode, ch.aBank);
    const uint32_t n = ch.size ? ch.size : 65536u;
    cost += 8ull * (n + 1);
  }
  if (!mask || g_snes_beam_hold) {
    *g_snes_cpu_clock += cost;
    dma_start_general_and_run(dma, mask);
    return;
  }
  // (The register stores bring the beam to the clock first: no walk then.)
  if (snes->beamClock < *g_snes_cpu_clock) snes_beam_walk(snes, *g_snes_cpu_clock);
  // No IRQ, no HDMA on the beam and no render hook: nothing on the beam for
  // the transfer to stop at, and the sync after it is the plain walk.
  if (!snes->hIrqEnabled && !snes->vIrqEnabled && (snes->hdmaBeamOff || dma_hdma_idle(dma)) &&
      !snes_line_render_hook()) {
    // (The bytes move with the beam where the transfer starts: VRAM takes
    // them or not by that line.)
    *g_snes_cpu_clock += cost;
    dma_start_general_and_run(dma, mask);
    snes_beam_walk_plain(snes, *g_snes_cpu_clock);
    return;
  }
  if (snes_clocks_to_dma_event(snes) > cost) {
    // Nothing happens on the beam meanwhile: move everything at once. (A
    // transfer seldom stays inside the beam's line: straight to the walk,
    // which takes a quiet stretch as the inline sync does.)
    *g_snes_cpu_clock += cost;
    dma_start_general_and_run(dma, mask);
    snes_sync_master_clock_slow(snes, *g_snes_cpu_clock);
    return;
  }
  general_dma_by_events(snes, dma, mask);
}
}  // namespace

namespace {
// The automatic read's time belongs to line 225 whether NMITIMEN's bit is
// set there or not: set while the read would still run (from H 0 of line
// 225 for kAutoJoyClocks), it starts the read there, to the same end
// (joypad_auto_read). HVBJOY's busy bit holds from the write to the read's
// end. A read under way, or one the beam starts itself at line 225 H 0, is
// left alone.
void auto_joy_join(Snes* snes) {
  if (snes->autoJoyBusy || snes->vPos < kVblankStartLine) return;
  const uint32_t elapsed = uint32_t(snes->vPos - kVblankStartLine) * kClocksPerLine + snes->hPos;
  if (elapsed == 0 || elapsed >= kAutoJoyClocks) return;
  snes->autoJoyBusy = uint16_t(kAutoJoyClocks - elapsed);
  joypad_auto_read(snes);
}
}  // namespace

void snes_writeReg(Snes* snes, uint16_t address, uint8_t value) {
  switch (address) {
    case 0x4016: joypad_write_strobe(snes, value); break;
    case 0x4200:
      snes_beam_plan_drop();
      // (Switched off, a read under way runs on to its end.)
      if (value & 1) auto_joy_join(snes);
      snes->autoJoyEnabled = value & 1;
      snes->hIrqEnabled = (value >> 4) & 1;
      snes->vIrqEnabled = (value >> 5) & 1;
      snes->nmiEnabled = (value >> 7) & 1;
      if (!snes->hIrqEnabled && !snes->vIrqEnabled) snes->irqFlag = 0;
      if (reg_trace_on() && s_nmitimen_lines < 20) {
        s_nmitimen_lines++;
        fprintf(stderr, "[CPU_W] $4200=$%02X (NMI=%d IRQ_h=%d IRQ_v=%d AJR=%d)\n", value, (value >> 7) & 1,
                (value >> 4) & 1, (value >> 5) & 1, value & 1);
      }
      break;
    case 0x4201:
      if (snes->wrioLatch && !(value & 0x80) && snes->ppu) ppu_read(snes->ppu, 0x37);
      snes->wrioLatch = (value >> 7) & 1;
      joypad_write_iobit(snes, value);
      break;
    case 0x4202: snes->multiplicand = value; break;
    case 0x4203: alu_write(snes, 1, value); break;
    case 0x4204: snes->dividend = uint16_t((snes->dividend & 0xFF00) | value); break;
    case 0x4205: snes->dividend = uint16_t((snes->dividend & 0x00FF) | (value << 8)); break;
    case 0x4206: alu_write(snes, 2, value); break;
    case 0x4207:
      snes_beam_plan_drop();
      snes->hTimer = uint16_t((snes->hTimer & 0x100) | value);
      break;
    case 0x4208:
      snes_beam_plan_drop();
      snes->hTimer = uint16_t((snes->hTimer & 0xFF) | ((value & 1) << 8));
      break;
    case 0x4209:
      snes_beam_plan_drop();
      snes->vTimer = uint16_t((snes->vTimer & 0x100) | value);
      if (snes->vIrqEnabled && snes->vPos <= kVisibleLines && snes->vTimer < snes->vPos) {
        snes->vTimerBehindCount++;
        snes->vTimerBehindAt = (uint32_t(snes->vPos) << 16) | snes->vTimer;
      }
      break;
    case 0x420A:
      snes_beam_plan_drop();
      snes->vTimer = uint16_t((snes->vTimer & 0xFF) | ((value & 1) << 8));
      break;
    case 0x420B: snes_start_general_dma(snes, value); break;
    case 0x420C: {
      Dma* dma = snes->dma;
      uint8_t was = 0;
      for (int i = 0; i < 8; i++) was |= uint8_t(dma->channel[i].hdmaActive << i);
      // The set the line's HDMA took, where an earlier write came too late too.
      const uint8_t taken = uint8_t((was & ~dma->hdmaLateEnable) | dma->hdmaLateDisable);
      dma_startDma(dma, value, true);
      if (snes_hdma_write_too_late(snes, register_write_start())) {
        dma->hdmaLateEnable = uint8_t(value & ~taken);
        dma->hdmaLateDisable = uint8_t(taken & ~value);
      }
      break;
    }
    default: break;
  }
}

uint8_t snes_read(Snes* snes, uint32_t address24) {
  uint8_t bank = uint8_t(address24 >> 16);
  uint16_t a = uint16_t(address24);
  if (bank == 0x7E || bank == 0x7F) return snes->wram[address24 & 0x1FFFF];
  if (bank & 0x40) return cart_read(snes->cart, bank, a);
  if (a < 0x2000) return snes->wram[a];
  switch (snes_reg_traits(a).unit()) {
    case SnesRegUnit::kPpu: return snes->ppu ? ppu_read(snes->ppu, uint8_t(a)) : 0;
    case SnesRegUnit::kApuPort: return snes_apu_port_read(snes, a);
    case SnesRegUnit::kWramPort:
    case SnesRegUnit::kBBusNone: return a == 0x2180 ? snes_readBBus(snes, 0x80) : 0;
    case SnesRegUnit::kJoyPort:
    case SnesRegUnit::kCpuReg: return snes_readReg(snes, a);
    case SnesRegUnit::kDma: return dma_read(snes->dma, a);
    default: return cart_read(snes->cart, bank, a);
  }
}

void snes_write(Snes* snes, uint32_t address24, uint8_t value) {
  uint8_t bank = uint8_t(address24 >> 16);
  uint16_t a = uint16_t(address24);
  if (bank == 0x7E || bank == 0x7F) {
    snes->wram[address24 & 0x1FFFF] = value;
  } else if (!(bank & 0x40)) {
    if (a < 0x2000) {
      snes->wram[a] = value;
    } else {
      switch (snes_reg_traits(a).unit()) {
        case SnesRegUnit::kPpu:
        case SnesRegUnit::kApuPort:
        case SnesRegUnit::kWramPort:
        case SnesRegUnit::kBBusNone: snes_writeBBus(snes, uint8_t(a), value); break;
        case SnesRegUnit::kCpuReg: snes_writeReg(snes, a, value); break;
        case SnesRegUnit::kJoyPort:
          if (a == 0x4016) joypad_write_strobe(snes, value);
          break;
        case SnesRegUnit::kDma:  // the S-DD1 mirror included
          // (Not from a general transfer's own A-bus side: see snes_start_general_dma.)
          if (!s_general_dma_running) dma_write(snes->dma, a, value);
          break;
        default: break;
      }
    }
  }
  cart_write(snes->cart, bank, a, value);
}

// ---- the register facts ----
uint64_t snes_reg_stable_until(const Snes* snes, uint32_t beams, uint64_t from) {
  if (beams & kSnesBeamHCount) return 0;  // (the H counter moves with every dot)
  // The beam's place at `from`, which lies no later than the beam's clock.
  constexpr int64_t kFrame = int64_t(kClocksPerFrame);
  const uint64_t back = std::min<uint64_t>(snes->beamClock - std::min(from, snes->beamClock), kFrame - 1);
  int64_t place = int64_t(snes->vPos) * kClocksPerLine + snes->hPos - int64_t(back);
  if (place < 0) place += kFrame;
  const uint64_t at = snes->beamClock - back;
  const uint32_t h = uint32_t(place % kClocksPerLine), v = uint32_t(place / kClocksPerLine);
  // The automatic joypad read under way, now or at `from`, moves its bits
  // at any clock.
  if ((beams & (kSnesBeamHvbjoy | kSnesBeamJoy)) &&
      (snes->autoJoyBusy || (snes->autoJoyEnabled && v >= kVblankStartLine &&
                             place - int64_t(kVblankStartLine) * kClocksPerLine < int64_t(kAutoJoyClocks))))
    return 0;
  const uint64_t line_end = at + (kClocksPerLine - h);
  // V-blank's edges (RDNMI's flag, HVBJOY's bit 7, the automatic joypad
  // read's start), where the scheduler has a beam event anyway: the first
  // V-blank line's start and the frame's end.
  const uint32_t lines = v < kVblankStartLine ? kVblankStartLine - v : kLinesPerFrame - v;
  uint64_t until = at + uint64_t(lines) * kClocksPerLine - h;
  if (beams & kSnesBeamVCount) until = std::min(until, line_end);
  // HVBJOY's H-blank bit: set from kHblankFlagH, clear from the line's start.
  if (beams & kSnesBeamHvbjoy) until = std::min(until, h < kHblankFlagH ? at + (kHblankFlagH - h) : line_end);
  return until;
}

// ---- the CPU's view ----
namespace {
bool sa1_on(const Snes* snes) { return snes->cart && snes->cart->type == kCartSa1 && snes->cart->sa1; }
bool cart_is(const Snes* snes, uint8_t type) { return snes->cart && snes->cart->type == type; }
void chips_up(Snes* snes) { snes_catch_up(snes, g_snes_cpu_clock, {kCatchUpChips}); }
void beam_up(Snes* snes) { snes_catch_up(snes, g_snes_cpu_clock, {kCatchUpBeam}); }

// (The reads that do more than pass the byte on each go through a call of
// their own, so that snes_cpu_read stays a dispatch that hands on.)
[[gnu::noinline]] uint8_t sa1_read(Snes* snes, uint16_t address, uint8_t open_bus) {
  chips_up(snes);
  return sa1_cpu_read(snes->cart->sa1, 0, address, open_bus);
}
[[gnu::noinline]] uint8_t chip_read(Snes* snes, uint16_t address) {
  chips_up(snes);
  return cart_read(snes->cart, 0, address);
}
void chip_write(Snes* snes, uint16_t address, uint8_t value) {
  chips_up(snes);
  cart_write(snes->cart, 0, address, value);
}
[[gnu::noinline]] uint8_t msu1_reg_read(uint16_t address, uint8_t open_bus) {
  return msu1_enabled() ? msu1_read(address) : open_bus;
}
[[gnu::noinline]] uint8_t latch_read(Snes* snes, uint8_t open_bus) {
  beam_up(snes);  // (the counters latch where the beam stands)
  return snes->ppu ? ppu_read(snes->ppu, 0x37) : open_bus;
}
// The ports drive their two data lines; JOYB's bits 2-4 read 1; the rest
// is the byte left on the data bus.
[[gnu::noinline]] uint8_t joy_port_read(Snes* snes, uint16_t address, uint8_t open_bus) {
  const uint8_t v = uint8_t(snes_readReg(snes, address) & 3);
  return address == 0x4016 ? uint8_t(v | (open_bus & 0xFC)) : uint8_t(v | 0x1C | (open_bus & 0xE0));
}
// RDNMI, TIMEUP and HVBJOY drive only some of their bits; the rest are the
// byte left on the data bus.
[[gnu::noinline]] uint8_t cpu_reg_read(Snes* snes, uint16_t address, uint8_t open_bus) {
  static constexpr uint8_t kDriven[3] = {0x8F, 0x80, 0xC1};
  const uint8_t v = snes_readReg(snes, address);
  if (uint16_t(address - 0x4210) < 3) {
    const uint8_t m = kDriven[address - 0x4210];
    return uint8_t((v & m) | (open_bus & ~m));
  }
  return v;
}
}  // namespace

uint8_t snes_cpu_read(Snes* snes, uint16_t address, uint8_t open_bus) {
  switch (snes_reg_traits(address).unit()) {
    case SnesRegUnit::kMsu1: return msu1_reg_read(address, open_bus);
    case SnesRegUnit::kPpu:
      if (address == 0x2137) return latch_read(snes, open_bus);
      return snes->ppu ? ppu_read(snes->ppu, uint8_t(address)) : open_bus;
    case SnesRegUnit::kApuPort: return snes_apu_port_read(snes, address);
    case SnesRegUnit::kWramPort: return address == 0x2180 ? snes_readBBus(snes, 0x80) : open_bus;
    case SnesRegUnit::kSa1: return sa1_on(snes) ? sa1_read(snes, address, open_bus) : open_bus;
    case SnesRegUnit::kGsu:
      // (A board has one of the two chips at most.)
      if (cart_is(snes, kCartSuperFx)) return chip_read(snes, address);
      return sa1_on(snes) ? sa1_read(snes, address, open_bus) : open_bus;
    case SnesRegUnit::kJoyPort: return joy_port_read(snes, address, open_bus);
    case SnesRegUnit::kCpuReg: return cpu_reg_read(snes, address, open_bus);
    case SnesRegUnit::kDma: return dma_read(snes->dma, address);
    case SnesRegUnit::kSdd1: return cart_is(snes, kCartSdd1) ? chip_read(snes, address) : open_bus;
    case SnesRegUnit::kOpen:
    case SnesRegUnit::kBBusNone: break;
  }
  return open_bus;
}

uint16_t snes_cpu_read_word(Snes* snes, uint16_t address, uint8_t* open_bus) {
  if (snes_reg_traits(address).unit() == SnesRegUnit::kApuPort &&
      snes_reg_traits(uint16_t(address + 1)).unit() == SnesRegUnit::kApuPort) {
    // (Both ports at one time of the APU: its lock held across the two. A
    // word at $217F takes its high byte from WMDATA, below.)
    const int port = address & 3;
    snes_apu_lock();
    snes_apu_sync_locked(snes);
    Apu* apu = snes->apu;
    uint8_t lo = apu ? apu->outPorts[port] : 0;
    uint8_t hi = apu ? apu->outPorts[(port + 1) & 3] : 0;
    lo = snes_apu_port_observers_read(uint16_t(0x2100 | (address & 0xFF)), lo);
    hi = snes_apu_port_observers_read(uint16_t(0x2100 | ((address + 1) & 0xFF)), hi);
    snes_apu_unlock();
    *open_bus = hi;
    return uint16_t(lo | (hi << 8));
  }
  const uint8_t lo = snes_cpu_read(snes, address, *open_bus);
  *open_bus = lo;
  const uint8_t hi = snes_cpu_read(snes, uint16_t(address + 1), lo);
  *open_bus = hi;
  return uint16_t(lo | (hi << 8));
}

void snes_cpu_write(Snes* snes, uint16_t address, uint8_t value) {
  beam_up(snes);
  switch (snes_reg_traits(address).unit()) {
    case SnesRegUnit::kPpu:
      if (snes->ppu) ppu_write(snes->ppu, uint8_t(address), value);
      ppu_rasterRecord(address, snes->vPos, value);
      break;
    case SnesRegUnit::kDma: dma_write(snes->dma, address, value); break;
    case SnesRegUnit::kSa1:
      if (sa1_on(snes)) chip_write(snes, address, value);
      break;
    case SnesRegUnit::kGsu:
      if (sa1_on(snes) || cart_is(snes, kCartSuperFx)) chip_write(snes, address, value);
      break;
    case SnesRegUnit::kMsu1:
      if (msu1_enabled()) msu1_write(address, value);
      break;
    case SnesRegUnit::kApuPort:
    case SnesRegUnit::kWramPort: snes_writeBBus(snes, uint8_t(address), value); break;
    case SnesRegUnit::kJoyPort: snes_writeReg(snes, address, value); break;
    case SnesRegUnit::kCpuReg:
      if (address == 0x420C) {
        g_halvex_last_hdmaen = value;
        ppu_rasterRecord(0x420C, snes->vPos, value);
      }
      if (address == 0x420D) memmap_memsel_write(value);
      snes_writeReg(snes, address, value);
      break;
    case SnesRegUnit::kSdd1:
      if (cart_is(snes, kCartSdd1)) chip_write(snes, address, value);
      break;
    case SnesRegUnit::kOpen:
    case SnesRegUnit::kBBusNone: break;
  }
}

void snes_cpu_write_word(Snes* snes, uint16_t address, uint16_t value) {
  Ppu* ppu = snes->ppu;
  // A word store to VMDATA equals two byte writes only when the address
  // steps after the high byte and no remapping applies.
  if (address == 0x2118 && ppu && ppu->vramIncOnHigh && ppu->vramRemap == 0) {
    // (Outside forced blank the beam decides whether the port takes it.)
    if (!(ppu->inidisp & 0x80)) beam_up(snes);
    if (ppu_vram_writable(ppu)) {
      uint16_t wa = ppu->vramAddr & 0x7FFF;
      ppu->vram[wa] = value;
      ppu_vram_written();
      WsShadowOnVramWrite(wa, value);
    }
    ppu->vramAddr = uint16_t(ppu->vramAddr + ppu->vramStep);
    return;
  }
  // The APU's ports take the high byte first; elsewhere the two byte
  // writes go low byte first, each after its beam sync (the second one
  // still matters when the first stopped at an IRQ).
  if (snes_reg_traits(address).unit() == SnesRegUnit::kApuPort) {
    snes_cpu_write(snes, uint16_t(address + 1), uint8_t(value >> 8));
    snes_cpu_write(snes, address, uint8_t(value));
    return;
  }
  snes_cpu_write(snes, address, uint8_t(value));
  snes_cpu_write(snes, uint16_t(address + 1), uint8_t(value >> 8));
}
