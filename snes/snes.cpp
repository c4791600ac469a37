#include "snes/snes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/bytes.h"
#include "snes/audio/apu.h"
#include "snes/audio/audio_out.h"
#include "snes/audio/audio_trace.h"
#include "snes/audio/msu1.h"
#include "snes/cart.h"
#include "snes/scheduler.h"
#include "snes/cpu.h"
#include "snes/dma.h"
#include "snes/joypad.h"
#include "snes/ppu/ppu.h"

namespace {


void end_of_line(Snes* snes) {
  snes->hPos = 0;
  snes->vPos++;
  if (snes->vPos > kLastLine) {
    if (snes->dma && !snes->hdmaBeamOff) {
      if (!dma_hdma_idle(snes->dma))
        dma_initHdma(snes->dma);
      else
        dma_hdmaFrameReset(snes->dma);
    }
    if ((snes->hIrqEnabled || snes->vIrqEnabled) && !snes->irqThisFrame) {
      snes->irqlessFrames++;
      snes->irqlessFrameVTimer = snes->vTimer;
    }
    snes->irqThisFrame = 0;
    snes->vPos = 0;
  }
}

// The line's HDMA moves its bytes where the beam reaches the HDMA point of
// a visible line, while HDMA runs on the beam.
void hdma_at_point(Snes* snes) {
  if (!snes->hdmaBeamOff && snes->vPos <= kVisibleLines && snes->hPos == kHdmaPointH && snes->dma &&
      !dma_hdma_idle(snes->dma))
    dma_doHdma(snes->dma);
}

void reduce_autojoy(Snes* snes, uint32_t clocks) {
  if (snes->autoJoyBusy) snes->autoJoyBusy = clocks >= snes->autoJoyBusy ? 0 : uint16_t(snes->autoJoyBusy - clocks);
}

// Advances the beam by at most clocks; returns the clocks consumed (fewer
// when an IRQ was raised: the beam then stands one clock past it).
uint32_t beam_advance(Snes* snes, uint32_t clocks) {
  uint32_t consumed = 0;
  uint32_t remaining = clocks;
  while (remaining > 0) {
    uint32_t h = snes->hPos, v = snes->vPos;
    uint32_t step = std::min<uint32_t>(remaining, kClocksPerLine - h);
    if (v <= kVisibleLines) {
      if (h < kHdmaPointH) step = std::min(step, kHdmaPointH - h);
    } else if (snes->autoJoyEnabled && v == kVblankStartLine && h == 0) {
      snes->autoJoyBusy = kAutoJoyClocks;
      joypad_auto_read(snes);
    }
    int p = snes_beam_irq_position(snes);
    if (p >= 0 && uint32_t(p) >= h) {
      if (uint32_t(p) < h + step) {
        uint32_t used = uint32_t(p) - h + 1;
        reduce_autojoy(snes, used);
        snes->irqCount++;
        snes->irqFlag = 1;
        snes->irqThisFrame = 1;
        consumed += used;
        snes->hPos = uint16_t(p + 1);
        if (snes->hPos >= kClocksPerLine) end_of_line(snes);
        // An IRQ just before the HDMA point must not swallow the line's HDMA.
        hdma_at_point(snes);
        snes->inVblank = snes->vPos > kVisibleLines;
        return consumed;
      }
    } else if (p >= 0) {
      uint32_t at = (v << 16) | uint32_t(p);
      if (!snes->irqThisFrame && snes->irqMissAt != at) {
        snes->irqMissCount++;
        snes->irqMissAt = at;
        snes->irqMissLate = ((h - uint32_t(p)) << 16) | v;
      }
    }
    reduce_autojoy(snes, step);
    h += step;
    snes->hPos = uint16_t(h);
    consumed += step;
    remaining -= step;
    hdma_at_point(snes);
    if (h >= kClocksPerLine) end_of_line(snes);
  }
  snes->inVblank = snes->vPos > kVisibleLines;
  return consumed;
}

}  // namespace

Snes* g_snes = nullptr;
Cpu* g_snes_cpu = nullptr;
Dma* g_dma = nullptr;
uint8_t g_ram[0x20000];
int32_t g_snes_beam_hold = 0;

namespace {
// The APU the audio output plays from: the present console's.
Apu* console_apu() { return g_snes ? g_snes->apu : nullptr; }
}  // namespace

Snes* snes_init(uint8_t* wram) {
  audio_out_set_apu_source(&console_apu);
  Snes* snes = static_cast<Snes*>(calloc(1, sizeof(Snes)));
  snes_beam_placed();
  snes->wram = wram;
  snes->cpu = cpu_init();
  snes->apu = apu_init();
  snes->dma = dma_init(snes);
  snes->ppu = ppu_init();
  snes->cart = cart_init(snes);
  return snes;
}

void snes_free(Snes* snes) {
  if (!snes) return;
  cpu_free(snes->cpu);
  apu_free(snes->apu);
  dma_free(snes->dma);
  ppu_free(snes->ppu);
  cart_free(snes->cart);
  free(snes);
}

// What a reset does to each of the console's records (snes/records.h):
//   g_snes: stays the running console (the console start-up sets it).
//   g_snes_cpu, g_dma, g_ppu: their parts are reset below (cpu_reset,
//     dma_reset, ppu_reset); the pointers stay.
//   g_ram: cleared by a hard reset; a soft one keeps work RAM, as the
//     console's reset line does.
//   g_jp: joypad_reset_state clears all of it but the multitaps, and marks
//     the pads they give as connected again.
//   g_memsel: left at the last write, though the console's reset clears
//     MEMSEL: clearing it here would change the ROM speed a reset gives.
//   g_halvex_last_hdmaen: left at the last write (dma_reset clears the
//     unit's own channels): clearing it would change what the PPU's raster
//     is handed after a reset.
//   g_memmap_generation: moved on by cart_reset, so every cache of the map
//     made before is stale; it never goes back.
//   g_ppu_vram_writes: moved on by ppu_reset, as by every store into VRAM;
//     it never goes back.
//   g_snes_beam_hold: left: the hold of whoever set it, who lifts it.
//   g_snes_cpu_clock, g_snes_apu_host: left: the host's wiring, handed over
//     once at start-up.
//   g_snes_beam_plan, g_snes_refresh: the plan and the refresh model's
//     stretches dropped by snes_beam_placed.
//   g_snes_apu_time: the debt cleared here; the frame line, the batch and
//     the bus's counts are the host pacing's, which starts them over itself
//     (snes_apu_time_reset) around a reset.
//   g_snes_sched, g_snes_deadline: left: their clocks are on the CPU's
//     time line, which a reset does not set back, and the CPU's runs and
//     the frame driver schedule their slots and set and clear the deadline
//     event themselves.
void snes_reset(Snes* snes, bool hard) {
  snes_beam_placed();  // g_snes_beam_plan, g_snes_refresh
  cart_reset(snes->cart);  // g_memmap_generation
  cpu_reset(snes->cpu);  // g_snes_cpu
  apu_reset(snes->apu);
  dma_reset(snes->dma);  // g_dma
  ppu_reset(snes->ppu);  // g_ppu
  if (hard && snes->wram) std::memset(snes->wram, 0, 0x20000);  // g_ram
  snes->wramPortAddr = 0;
  snes->hIrqEnabled = snes->vIrqEnabled = snes->nmiEnabled = 0;
  snes->hPos = snes->vPos = 0;
  snes->beamClock = 0;
  snes_apu_debt_clear();  // g_snes_apu_time's debt
  snes->hTimer = snes->vTimer = 0x1FF;
  snes->nmiFlag = snes->irqFlag = 0;
  snes->inVblank = 0;
  snes->autoJoyEnabled = 0;
  snes->autoJoyBusy = 0;
  joypad_reset_state();  // g_jp
  snes->wrioLatch = 0;
  snes->multiplicand = 0xFF;
  snes->multiplyResult = 0xFE01;
  snes->dividend = 0xFFFF;
  snes->divideResult = 0x0101;
  snes->aluOp = 0;
}

namespace {

[[gnu::noinline]] void beam_walk_lines(Snes* snes, uint64_t clocks);

// The walk of beam_advance when no IRQ is enabled and no HDMA channel runs
// (or HDMA is off the beam): the only events left are the line ends, the
// frame wrap and the auto-joypad start at line 225, so the beam moves a
// whole line at a time.
// Inside the frame and past no auto-joypad start (a line begun at line
// 225 H 0 with clocks left, while enabled), the walk from (v, h) by clocks
// to (nv, nh) only counts the lines and the read's count-down in one go.
inline bool plain_walk_in_one(const Snes* snes, uint32_t h, uint32_t v, uint64_t clocks, uint64_t nv, uint32_t nh) {
  return nv <= kLastLine && !(snes->autoJoyEnabled && ((v == kVblankStartLine && h == 0 && clocks > 0) ||
                                                 (v < kVblankStartLine &&
                                                  (nv > kVblankStartLine || (nv == kVblankStartLine && nh > 0)))));
}

inline void beam_advance_plain(Snes* snes, uint64_t clocks) {
  const uint32_t h = snes->hPos, v = snes->vPos;
  const uint64_t total = h + clocks;
  const uint64_t nv = v + total / kClocksPerLine;
  const uint32_t nh = uint32_t(total % kClocksPerLine);
  if (plain_walk_in_one(snes, h, v, clocks, nv, nh)) {
    reduce_autojoy(snes, clocks > 0xFFFFu ? 0xFFFFu : uint32_t(clocks));
    snes->hPos = uint16_t(nh);
    snes->vPos = uint16_t(nv);
    snes->inVblank = nv > kVisibleLines;
    return;
  }
  beam_walk_lines(snes, clocks);
}

// The plain walk a line at a time, through the frame wrap and the
// auto-joypad start.
void beam_walk_lines(Snes* snes, uint64_t clocks) {
  uint32_t h = snes->hPos, v = snes->vPos;
  while (clocks > 0) {
    if (v == kVblankStartLine && h == 0 && snes->autoJoyEnabled) {
      snes->hPos = uint16_t(h);
      snes->vPos = uint16_t(v);
      snes->autoJoyBusy = kAutoJoyClocks;
      joypad_auto_read(snes);
    }
    const uint32_t step = clocks < kClocksPerLine - h ? uint32_t(clocks) : kClocksPerLine - h;
    reduce_autojoy(snes, step);
    clocks -= step;
    h += step;
    if (h >= kClocksPerLine) {
      h = 0;
      if (++v > kLastLine) {
        snes->irqThisFrame = 0;
        if (snes->dma && !snes->hdmaBeamOff) dma_hdmaFrameReset(snes->dma);
        v = 0;
      }
    }
  }
  snes->hPos = uint16_t(h);
  snes->vPos = uint16_t(v);
  snes->inVblank = v > kVisibleLines;
}

}  // namespace

void snes_beam_walk_plain(Snes* snes, uint64_t target) {
  if (snes->beamClock >= target) return;
  beam_advance_plain(snes, target - snes->beamClock);
  snes->beamClock = target;
}

namespace {

// The walk with events on the way (an IRQ enabled, HDMA on the beam), out
// of line: the plain walk keeps no registers of its own.
[[gnu::noinline]] uint64_t sync_master_clock_events(Snes* snes, uint64_t target) {
  uint64_t total = 0;
  while (snes->beamClock < target) {
    uint64_t dist = target - snes->beamClock;
    uint32_t chunk = dist > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(dist);
    uint32_t c = beam_advance(snes, chunk);
    snes->beamClock += c;
    total += c;
    if (c < chunk) break;
  }
  return total;
}

// The walk with HDMA on the beam and no IRQ enabled, out of line: through
// the visible lines it stops at the HDMA points and the line ends only, as
// beam_advance does, and past them it is the plain walk where that has no
// event on the way (the frame wrap, which reloads the tables, and the
// auto-joypad start take beam_advance). The beam's clock moves at the end,
// as sync_master_clock_events moves it after beam_advance.
[[gnu::noinline]] uint64_t sync_master_clock_hdma(Snes* snes, uint64_t target) {
  const uint64_t dist = target - snes->beamClock;
  if (dist > 0xFFFFFFFFull) return sync_master_clock_events(snes, target);
  uint32_t left = uint32_t(dist);
  uint32_t h = snes->hPos, v = snes->vPos;
  while (v <= kVisibleLines) {
    const uint32_t stop = h < kHdmaPointH ? kHdmaPointH : kClocksPerLine;
    if (left < stop - h) break;
    reduce_autojoy(snes, stop - h);
    left -= stop - h;
    if (stop == kHdmaPointH) {
      h = kHdmaPointH;
      snes->hPos = uint16_t(h);
      dma_doHdma(snes->dma);
    } else {
      h = 0;
      snes->hPos = 0;
      snes->vPos = uint16_t(++v);
    }
  }
  if (left > 0) {
    const uint64_t total = h + left;
    const uint64_t nv = v + total / kClocksPerLine;
    const uint32_t nh = uint32_t(total % kClocksPerLine);
    if (v <= kVisibleLines || (nv <= kLastLine && plain_walk_in_one(snes, h, v, left, nv, nh))) {
      // (Inside a visible line: short of its next stop.)
      reduce_autojoy(snes, left);
      snes->hPos = uint16_t(nh);
      snes->vPos = uint16_t(nv);
    } else {
      beam_advance(snes, left);
    }
  }
  snes->inVblank = snes->vPos > kVisibleLines;
  snes->beamClock = target;
  return dist;
}

// The same walk's usual stretch: from a catch-up on one of lines 0..222
// (the caller has looked) to the next, across the one HDMA point on the
// way and less than a line past it, the beam goes to the point for the
// line's HDMA, standing there as the stop leaves it, and then on to the
// target. (A running auto-joypad read, which the visible lines never see,
// takes the stops.)
[[gnu::noinline]] uint64_t sync_master_clock_hdma_line(Snes* snes, uint64_t target) {
  const uint32_t v = snes->vPos;
  const uint32_t h = snes->hPos;
  const uint64_t dist = target - snes->beamClock;
  // Where the beam lands, counted from the start of the point's line (the
  // beam's, or the next one from past the point): past the point and less
  // than a line past it, else the stops of the walk.
  const bool next_line = h >= kHdmaPointH;
  const uint64_t past = dist + h - (next_line ? kClocksPerLine : 0);
  if (past - kHdmaPointH >= kClocksPerLine || snes->autoJoyBusy) [[unlikely]]
    return sync_master_clock_hdma(snes, target);
  const uint32_t line = v + (next_line ? 1 : 0);
  const uint32_t land = past >= kClocksPerLine ? ((line + 1) << 16) | uint32_t(past - kClocksPerLine)
                                               : (line << 16) | uint32_t(past);
  snes->vPos = uint16_t(line);
  snes->hPos = uint16_t(kHdmaPointH);
  dma_doHdma(snes->dma);
  snes->hPos = uint16_t(land);
  snes->vPos = uint16_t(land >> 16);
  snes->inVblank = 0;
  snes->beamClock = target;
  return dist;
}

// The plain walk through a frame wrap or the auto-joypad start, out of line.
[[gnu::noinline]] uint64_t sync_master_clock_lines(Snes* snes, uint64_t target) {
  const uint64_t dist = target - snes->beamClock;
  beam_walk_lines(snes, dist);
  snes->beamClock = target;
  return dist;
}

}  // namespace

uint64_t snes_sync_master_clock_slow(Snes* snes, uint64_t target) {
  if (g_snes_beam_hold) return uint64_t(int64_t(g_snes_beam_hold));
  if (snes->beamClock >= target) return 0;
  return snes_sync_master_clock_walk(snes, target);
}

uint64_t snes_sync_master_clock_walk(Snes* snes, uint64_t target) {
  if (snes->hIrqEnabled || snes->vIrqEnabled) return sync_master_clock_events(snes, target);
  if (!(snes->hdmaBeamOff || !snes->dma || dma_hdma_idle(snes->dma)))
    return snes->vPos + 1u < kVisibleLines ? sync_master_clock_hdma_line(snes, target)
                                           : sync_master_clock_hdma(snes, target);
  // beam_advance_plain, its walk a line at a time apart.
  const uint64_t dist = target - snes->beamClock;
  const uint32_t h = snes->hPos, v = snes->vPos;
  const uint64_t total = h + dist;
  const uint64_t nv = v + total / kClocksPerLine;
  const uint32_t nh = uint32_t(total % kClocksPerLine);
  if (!plain_walk_in_one(snes, h, v, dist, nv, nh)) return sync_master_clock_lines(snes, target);
  reduce_autojoy(snes, dist > 0xFFFFu ? 0xFFFFu : uint32_t(dist));
  snes->hPos = uint16_t(nh);
  snes->vPos = uint16_t(nv);
  snes->inVblank = nv > kVisibleLines;
  snes->beamClock = target;
  return dist;
}

uint32_t snes_advance_master_cycles(Snes* snes, uint32_t clocks) {
  uint32_t c = beam_advance(snes, clocks);
  snes->beamClock += c;
  return c;
}

void snes_beam_hold(int32_t value) {
  g_snes_beam_hold = value;
  snes_beam_plan_drop();
}

void snes_sync_master_clock_planned(Snes* snes, uint64_t target) {
  snes_sync_master_clock(snes, target);
  if (g_snes_beam_hold) {
    snes_beam_plan_drop();
    return;
  }
  g_snes_beam_plan.until = snes->beamClock + snes_beam_quiet_span(snes);
  g_snes_beam_plan.origin = snes->beamClock - snes->hPos;
}
int32_t snes_beam_hold_get() { return g_snes_beam_hold; }

void snes_set_hdma_beam_enabled(Snes* snes, bool enabled) {
  if (snes) snes->hdmaBeamOff = enabled ? 0 : 1;
}

// The beam raises an IRQ as it moves past the position, so the answer is one
// clock past it: 1 while the beam stands on a position not raised yet.
uint32_t snes_master_clocks_until_irq(Snes* snes) {
  if (!snes || snes->irqFlag) return 0;
  int64_t H = snes->hPos, V = snes->vPos;
  int64_t T = int64_t(snes->hTimer) * kClocksPerDot;
  const int64_t L = kClocksPerLine, F = kLinesPerFrame;
  int64_t VT = snes->vTimer;
  int64_t r;
  if (snes->hIrqEnabled && !snes->vIrqEnabled) {
    if (snes->hTimer > kLastDot) return 0;
    r = H <= T ? T - H : T - H + L;
  } else if (snes->hIrqEnabled && snes->vIrqEnabled) {
    if (snes->hTimer > kLastDot || VT > kLastLine) return 0;
    if (V < VT) r = (VT - V) * L + T - H;
    else if (V > VT) r = (VT - V + F) * L + T - H;
    else r = H <= T ? T - H : T - H + int64_t(kClocksPerFrame);
  } else if (snes->vIrqEnabled) {
    if (VT > kLastLine) return 0;
    if (V == VT) r = H == 0 ? 0 : int64_t(kClocksPerFrame) - H;
    else r = (((VT - V) % F + F) % F) * L - H;
  } else {
    return 0;
  }
  r += 1;
  if (r < 1) r = 1;
  return r > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(r);
}

bool snes_next_irq_master(Snes* snes, uint64_t base, uint64_t* out) {
  if (!snes || !out || (!snes->hIrqEnabled && !snes->vIrqEnabled)) return false;
  uint64_t H = snes->hPos, V = snes->vPos;
  uint64_t T = snes->hTimer <= kLastDot ? uint64_t(snes->hTimer) * kClocksPerDot : 0;
  if (snes->hIrqEnabled && !snes->vIrqEnabled) {
    *out = T >= H ? base + (T - H) : base + (kClocksPerLine - H) + T;
    return true;
  }
  bool hv = snes->hIrqEnabled != 0;
  if (hv && V == snes->vTimer && T >= H) {
    *out = base + T - H;
    return true;
  }
  if (!hv && V == snes->vTimer && H == 0) {
    *out = base;
    return true;
  }
  uint64_t sum = 0;
  uint64_t line = V;
  for (int n = 0; n < int(kLinesPerFrame); n++) {
    sum += (n == 0) ? kClocksPerLine - H : kClocksPerLine;
    line = (line + 1) % kLinesPerFrame;
    if (line == snes->vTimer) {
      *out = base + (hv ? T : 0) + sum;
      return true;
    }
  }
  return false;
}

namespace {

SnesLineRenderHook s_line_render_hook = nullptr;

// Clocks from (v, h) to the next point at H = at on lines 0..224, strictly
// after the beam.
uint32_t clocks_to_visible_point(uint32_t v, uint32_t h, uint32_t at) {
  if (v <= kVisibleLines && h < at) return at - h;
  if (v < kVisibleLines) return kClocksPerLine - h + at;
  return (kLinesPerFrame - v) * kClocksPerLine - h + at;
}

}  // namespace

void snes_set_line_render_hook(SnesLineRenderHook hook) { s_line_render_hook = hook; }
SnesLineRenderHook snes_line_render_hook() { return s_line_render_hook; }

uint32_t snes_clocks_to_dma_event(const Snes* snes) {
  const uint32_t v = snes->vPos, h = snes->hPos;
  uint32_t d = 0xFFFFFFFFu;
  if (s_line_render_hook) d = clocks_to_visible_point(v, h, kLineRenderH);
  if (!snes->hdmaBeamOff && snes->dma && !dma_hdma_idle(snes->dma)) {
    d = std::min(d, clocks_to_visible_point(v, h, kHdmaPointH));
    // The frame-start reload as the beam wraps to line 0.
    d = std::min(d, (kLinesPerFrame - v) * kClocksPerLine - h);
  }
  return d;
}

void snes_beam_walk(Snes* snes, uint64_t target) {
  while (snes->beamClock < target) {
    uint64_t stop = target;
    bool draw = false;
    if (s_line_render_hook) {
      const uint64_t r = snes->beamClock + clocks_to_visible_point(snes->vPos, snes->hPos, kLineRenderH);
      if (r <= target) {
        stop = r;
        draw = true;
      }
    }
    while (snes->beamClock < stop)
      if (snes_sync_master_clock_slow(snes, stop) == 0) return;  // the beam is held
    if (draw && s_line_render_hook) s_line_render_hook(snes->vPos, snes->beamClock);
  }
}

uint32_t snes_master_clocks_until_line(Snes* snes, int line) {
  if (!snes || line < 0 || line > int(kLastLine)) return 0;
  if (snes->vPos == line && snes->hPos == 0) return 0;
  const int64_t frame_lines = kLinesPerFrame;
  int64_t lines = ((int64_t(line) - snes->vPos) % frame_lines + frame_lines) % frame_lines;
  int64_t r = lines * int64_t(kClocksPerLine) - snes->hPos;
  if (r <= 0) r += int64_t(kClocksPerFrame);
  return uint32_t(r);
}

void snes_catchup_stats(uint64_t* calls, uint64_t* cycles) {
  if (calls) *calls = snes_detail::catchup_calls;
  if (cycles) *cycles = snes_detail::catchup_cycles;
}

namespace {
// The clock the console follows until start-up hands it the CPU's.
uint64_t s_unbound_clock = 0;
}  // namespace

uint64_t* g_snes_cpu_clock = &s_unbound_clock;

void snes_set_clock_source(uint64_t* cpu_clock) { g_snes_cpu_clock = cpu_clock ? cpu_clock : &s_unbound_clock; }

// ---- snapshot blocks ----

namespace {

// The 96-byte timing section, for both directions.
// The APU's debt is the APU time's (snes/console_time.h), kept in the section.
// Its first fields lie as they did in the older 40-byte form.
template <class C, class S>
constexpr void timing_head_layout(C& c, S& s, double& apu_debt) {
  c(s.hPos);
  c(s.vPos);
  c.gap(4);
  c(apu_debt);
  c.flag(s.hIrqEnabled);
  c.flag(s.vIrqEnabled);
  c.flag(s.nmiEnabled);
  c.gap(1);
  c(s.hTimer);
  c(s.vTimer);
  c.flag(s.nmiFlag);
  c.flag(s.irqFlag);
}

template <class C, class S>
constexpr void timing96_layout(C& c, S& s, double& apu_debt) {
  timing_head_layout(c, s, apu_debt);
  c.gap(2);
  c(s.irqCount);
  c(s.irqlessFrames);
  c(s.irqlessFrameVTimer);
  c.flag(s.irqThisFrame);
  c.gap(1);
  c(s.irqMissCount);
  c(s.irqMissAt);
  c(s.irqMissLate);
  c(s.vTimerBehindCount);
  c(s.vTimerBehindAt);
  c.bytes(s.reserved, sizeof s.reserved);
  c.flag(s.inVblank);
  c.flag(s.hdmaBeamOff);
  c.flag(s.autoJoyEnabled);
  c.gap(1);
  c(s.autoJoyBusy);
  c.flag(s.wrioLatch);
  c(s.multiplicand);
  c(s.multiplyResult);
  c(s.dividend);
  c(s.divideResult);
  c.gap(2);
  // hide_frame stays out of the stream: it belongs to the frame being run.
}
constexpr size_t kTimingSection = 96;
static_assert(section_size([](auto& c) {
                Snes s{};
                double debt = 0;
                timing96_layout(c, s, debt);
              }) == kTimingSection);

void timing96_pack(const Snes* s, uint8_t* b) {
  std::memset(b, 0, kTimingSection);
  ByteCursor<ByteStore> c{{b}};
  double debt = snes_apu_debt();
  timing96_layout(c, *s, debt);
}

// A beam position off the frame refuses the block and changes nothing.
bool timing96_apply(Snes* s, const uint8_t* b) {
  Snes t = *s;
  ByteCursor<ByteLoad> c{{b}};
  double debt = 0;
  timing96_layout(c, t, debt);
  if (t.hPos >= kClocksPerLine || t.vPos >= kLinesPerFrame) return false;
  snes_apu_debt_restore(debt);
  t.hTimer &= 0x1FF;
  t.vTimer &= 0x1FF;
  t.autoJoyBusy = std::min<uint16_t>(t.autoJoyBusy, uint16_t(kAutoJoyClocks));
  *s = t;
  return true;
}

// The older 40-byte form: the same head, then vblank, auto-joypad and the
// ALU results; it lacks the bookkeeping counters, hdmaBeamOff, wrioLatch
// and the multiplicand.
template <class C, class S>
constexpr void timing40_layout(C& c, S& s, double& apu_debt) {
  timing_head_layout(c, s, apu_debt);
  c.flag(s.inVblank);
  c.flag(s.autoJoyEnabled);
  c(s.autoJoyBusy);
  c.gap(2);
  c(s.multiplyResult);
  c(s.dividend);
  c(s.divideResult);
  c.gap(2);
}
constexpr size_t kTiming40Section = 40;
static_assert(section_size([](auto& c) {
                Snes s{};
                double debt = 0;
                timing40_layout(c, s, debt);
              }) == kTiming40Section);

// The older block, as the 96-byte one it became: what it lacks is 0.
void timing40_migrate(const uint8_t* old, uint8_t* b) {
  Snes t{};
  double debt = 0;
  ByteCursor<ByteLoad> in{{old}};
  timing40_layout(in, t, debt);
  std::memset(b, 0, kTimingSection);
  ByteCursor<ByteStore> out{{b}};
  timing96_layout(out, t, debt);
}

// The timing section's forms: none before stream version 6; version 1,
// the 40-byte form, in the older streams; version 2, 96 bytes, since.
constexpr SectionForm kTimingForms[] = {{0, 0}, {1, kTiming40Section}, {2, kTimingSection}};

SectionForm timing_form(uint32_t stream_version, bool legacy) {
  if (stream_version < 6) return kTimingForms[0];
  return legacy ? kTimingForms[1] : kTimingForms[2];
}

// The timing section of FORM: written in the current form, read in its own
// (the older one through the current), refused whole if the beam lies off
// the frame.
bool timing_saveload(Snes* snes, SaveLoadInfo* sli, SectionForm form) {
  if (form.version == 0) return true;
  uint8_t b[kTimingSection];
  if (!block_available(sli, form.size)) return false;
  if (form.version == 1) {
    uint8_t old[kTiming40Section] = {};
    sli->func(sli, old, sizeof old);
    timing40_migrate(old, b);
  } else {
    timing96_pack(snes, b);
    sli->func(sli, b, sizeof b);
  }
  return timing96_apply(snes, b);
}

}  // namespace

bool snes_saveload(Snes* snes, SaveLoadInfo* sli) {
  uint32_t ver = snes_saveload_get_version();
  if (ver == 0) ver = 7;
  bool loading = sli->peek != nullptr;
  if (loading) snes_beam_placed();
  if (loading) snes->aluOp = 0;  // the loaded results are the finished ones
  cpu_saveload(snes->cpu, sli);
  if (!apu_saveload(snes->apu, sli)) return false;
  // Streams of version 7 or older may hold the older 216-byte DMA block,
  // which a PPU block right after it shows; their timing section is the
  // older form too.
  constexpr size_t kDmaBlock216 = 216;
  const bool legacy = ver <= 7 && loading && ppu_block_starts_at(sli, kDmaBlock216);
  if (legacy) {
    if (!dma_saveload_legacy216(snes->dma, sli)) return false;
    snes->dma->hdmaPendingInit = 0;
  } else if (!dma_saveload(snes->dma, sli)) {
    return false;
  }
  if (!ppu_saveload(snes->ppu, sli) || !cart_saveload(snes->cart, sli)) return false;
  if (!timing_saveload(snes, sli, timing_form(ver, legacy))) return false;
  if (!block_available(sli, 0x20000 + 4)) return false;
  sli->func(sli, snes->wram, 0x20000);
  uint32_t port = snes->wramPortAddr;
  sli->func(sli, &port, 4);
  snes->wramPortAddr = port & 0x1FFFF;
  if (!joypad_saveload(sli, ver)) return false;
  if (!msu1_saveload(sli)) return false;
  snes->cpu->e = 0;
  return true;
}
