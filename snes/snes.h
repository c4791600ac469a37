// The console record: owns the CPU register record, APU, PPU, DMA unit and
// cartridge, and models the video beam lazily in master clocks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "snes/audio/apu.h"
#include "snes/audio/audio_trace.h"
#include "base/saveload.h"
#include "snes/base/timing.h"
#include "snes/records.h"

// Loading: true when the stream still holds len bytes (a short stream fails
// the block before anything is read). Saving always succeeds.
inline bool block_available(SaveLoadInfo* sli, size_t len) {
  if (!sli->peek || len == 0) return true;
  uint8_t b;
  return sli->peek(sli, len - 1, &b, 1) != 0;
}

struct Cpu;
struct Apu;
struct Ppu;
struct Dma;
struct Cart;

// Where on a line HDMA transfers, and how long the auto-joypad read takes
// (master clocks).
constexpr uint32_t kHdmaPointH = 1024;
constexpr uint32_t kAutoJoyClocks = 4224;
// A line's HDMA takes its channel set from HDMAEN kHdmaChannelsLead clocks
// before it transfers (kHdmaChannelsH); an HDMAEN write counts for the line
// when its own bus cycle starts before that (see snes_hdma_write_too_late).
// Where the bus cannot tell how far into its instruction the write's cycle
// starts (translated code), an absolute store's is taken: after three
// fetches from slow ROM, 3 x 8 clocks.
constexpr uint32_t kHdmaChannelsLead = 12;
constexpr uint32_t kHdmaChannelsH = kHdmaPointH - kHdmaChannelsLead;
constexpr uint32_t kHdmaenStoreStart = 24;
// HVBJOY's H-blank bit: set from dot 274 of a line (H kHblankFlagH) to the
// line's end, as a read taken at its instruction's start finds it; later
// than the HDMA point.
constexpr uint32_t kHblankFlagH = 1096;
// Where the program starts after a reset: the reset sequence leaves the
// CPU's first instruction 212 clocks into line 0 (dot 53, which a latch of
// the counters by that instruction reads).
constexpr uint32_t kResetProgramH = 212;
// Where on a visible line (0-224) the frame driver draws it: before the
// line's HDMA transfer, so that the line shows the registers HDMA set on
// the line before.
constexpr uint32_t kLineRenderH = 1000;

struct Snes {
  Cpu* cpu;
  Apu* apu;
  Ppu* ppu;
  Dma* dma;
  Cart* cart;
  uint32_t wramPortAddr;     // 17 bits
  uint8_t* wram;             // 128 KiB work RAM (g_ram)
  uint64_t beamClock;
  uint16_t hPos;             // 0-1363
  uint16_t vPos;             // 0-261
  uint8_t hIrqEnabled, vIrqEnabled, nmiEnabled;
  uint16_t hTimer, vTimer;   // 9 bits each
  uint8_t nmiFlag;
  uint8_t irqFlag;
  uint32_t irqCount;
  uint32_t irqlessFrames;
  uint16_t irqlessFrameVTimer;
  uint8_t irqThisFrame;
  uint32_t irqMissCount;
  uint32_t irqMissAt;        // line << 16 | H
  uint32_t irqMissLate;      // (H - position) << 16 | line
  uint32_t vTimerBehindCount;
  uint32_t vTimerBehindAt;   // line << 16 | VTIME
  uint8_t reserved[20];
  uint8_t inVblank;
  uint8_t hdmaBeamOff;
  uint8_t autoJoyEnabled;
  uint16_t autoJoyBusy;
  uint8_t wrioLatch;
  uint8_t multiplicand;
  uint16_t multiplyResult;
  uint16_t dividend;
  uint16_t divideResult;
  // Set by run-ahead for speculative frames whose picture is not shown.
  // A host-side frame flag: snapshots neither store nor restore it.
  uint8_t hide_frame;
  // The multiplier or divider at work: the operation (0 none, 1 multiply,
  // 2 divide), its operands and the CPU cycle of the write that started it.
  // The result registers above hold the finished result; a read before the
  // unit is done is answered from these (not stored in snapshots: a saved
  // machine reads the finished result).
  uint8_t aluOp;
  uint8_t aluRight;   // WRMPYB or the divisor
  uint16_t aluLeft;   // WRMPYA or the dividend
  uint64_t aluStart;
  // WRMPYB or WRDIVB written while the unit runs: the write does not start
  // the unit again, and the unit does not take the new operand. It sets
  // RDMPY (to 0 for WRMPYB, to the dividend for WRDIVB), and the unit goes
  // on with the steps it has left, with the operands it started with, from
  // that value: `aluFrom` is the step it was at, `aluBase` the value.
  uint8_t aluFrom;
  uint16_t aluBase;
  // RDDIV as the operation found it: a division shifts its quotient bits in
  // from the low end, and what RDDIV held shifts out at the top one bit a
  // step (gone after the 16).
  uint16_t aluHeld;
};

// True when an HDMAEN write whose bus cycle starts `write_start` clocks
// after the beam (which stands at the write's instruction) is too late for
// this line's HDMA: a visible line, the beam before the HDMA point and the
// write's cycle starting where the line has taken its channels or later. It
// acts from the next line's HDMA: a channel it switches on first runs there,
// one it switches off still runs this line's.
inline bool snes_hdma_write_too_late(const Snes* snes, uint32_t write_start) {
  return snes->vPos <= kVisibleLines && snes->hPos < kHdmaPointH && snes->hPos + write_start >= kHdmaChannelsH;
}

// The running console and its parts (g_snes, g_snes_cpu, g_dma, g_ram) are
// the console's records: snes/records.h.

// Builds the console over g_ram and loads the ROM (size 0: no cartridge).
// Null when the ROM cannot be loaded.
Snes* SnesInit(const uint8_t* rom, int size);
// Native mode on the Cpu record: E clear, SP $01FF, D 0, I set, decimal
// clear, 16-bit A and index registers.
void SnesEnterNativeMode();

Snes* snes_init(uint8_t* wram);
void snes_free(Snes* snes);
void snes_reset(Snes* snes, bool hard);
// Header analysis and board choice; false when the image is rejected.
bool snes_loadRom(Snes* snes, const uint8_t* data, int size);

// The CPU's IRQ line: whether an IRQ waits for it, the console's own (the
// H/V timer's flag) or, where the caller knows the board carries a
// coprocessor (`chips`: cart_has_chip, snes/cart.h), one a chip of the
// board holds (cart_chip_irq).
bool cart_chip_irq(const Cart* cart);
inline bool snes_irq_pending(const Snes* snes, bool chips) {
  return snes->irqFlag || (chips && cart_chip_irq(snes->cart));
}

// Beam. Sync returns the clocks advanced; it stops one clock past an IRQ
// position when it raises the IRQ.
//
// Most syncs move the beam a few clocks inside one line with nothing on the
// way: no line end, no HDMA point, no IRQ position, no auto-joypad work.
// Such a stretch is a plain add, done inline; everything else goes through
// snes_sync_master_clock_slow, which walks the events one by one. A held
// beam (g_snes_beam_hold, snes_beam_hold) does not move.
uint64_t snes_sync_master_clock_slow(Snes* snes, uint64_t target);
// The same walk where the caller has found the beam free to move and behind
// the target.
uint64_t snes_sync_master_clock_walk(Snes* snes, uint64_t target);
// The sync's walk where it has no IRQ and no HDMA to look at (no IRQ
// enabled, HDMA off the beam or idle, the beam not held): the lines, the
// frame wrap and the auto-joypad start only.
void snes_beam_walk_plain(Snes* snes, uint64_t target);
// The IRQ position on the beam's line as the walk finds it, or -1.
inline int32_t snes_beam_irq_position(const Snes* snes) {
  if (snes->hIrqEnabled) {
    if (snes->vIrqEnabled && snes->vPos != snes->vTimer) return -1;
    const uint32_t t = uint32_t(snes->hTimer) * kClocksPerDot;
    return t < kClocksPerLine ? int32_t(t) : -1;
  }
  return snes->vIrqEnabled && snes->vPos == snes->vTimer ? 0 : -1;
}
// True when advancing the beam by dist clocks (dist < one line) crosses no
// event, so that the walk would only add dist to hPos (and count down a
// running auto-joypad read).
inline bool snes_beam_quiet(const Snes* snes, uint32_t dist) {
  const uint32_t h = snes->hPos, v = snes->vPos;
  const uint32_t end = h + dist;
  if (end >= kClocksPerLine) return false;
  if (v <= kVisibleLines) {
    if (h < kHdmaPointH && end >= kHdmaPointH) return false;
  } else if (v == kVblankStartLine && h == 0 && snes->autoJoyEnabled) {
    return false;
  }
  if (snes->hIrqEnabled || snes->vIrqEnabled) {
    const int32_t p = snes_beam_irq_position(snes);
    if (p >= 0) {
      if (uint32_t(p) >= h) {
        if (uint32_t(p) < end) return false;  // the IRQ fires on the way
      } else if (!snes->irqThisFrame && snes->irqMissAt != ((v << 16) | uint32_t(p))) {
        return false;  // a missed position still to be recorded
      }
    }
  }
  return true;
}
// How far the beam can go from where it stands with nothing on the way: the
// smallest dist >= 1 for which snes_beam_quiet(snes, dist) is false (each of
// its conditions, once false for a distance, stays false for every longer
// one). Stretches shorter than this are plain adds however they are cut up,
// so a caller may bring the beam up in one go instead of clock by clock.
// snes_beam_span(snes, false) is the same but for the HDMA point, which a
// caller may leave out while no HDMA runs on the beam (no channel active, or
// HDMA taken off the beam): then the walk passes the point without stopping
// (the plain walk) or stops there and does nothing (the event walk), so a
// stretch across it still ends the same however it is cut up. Nothing on
// the way starts a channel; only a register write ($420C) does.
inline uint32_t snes_beam_span(const Snes* snes, bool hdma_point) {
  const uint32_t h = snes->hPos, v = snes->vPos;
  uint32_t span = kClocksPerLine - h;
  if (v <= kVisibleLines) {
    if (hdma_point && h < kHdmaPointH && kHdmaPointH - h < span) span = kHdmaPointH - h;
  } else if (v == kVblankStartLine && h == 0 && snes->autoJoyEnabled) {
    return 1;
  }
  if (snes->hIrqEnabled || snes->vIrqEnabled) {
    const int32_t p = snes_beam_irq_position(snes);
    if (p >= 0) {
      if (uint32_t(p) >= h) {
        if (uint32_t(p) - h + 1 < span) span = uint32_t(p) - h + 1;
      } else if (!snes->irqThisFrame && snes->irqMissAt != ((v << 16) | uint32_t(p))) {
        return 1;
      }
    }
  }
  return span;
}
inline uint32_t snes_beam_quiet_span(const Snes* snes) { return snes_beam_span(snes, true); }
inline uint64_t snes_sync_master_clock(Snes* snes, uint64_t target) {
  if (g_snes_beam_hold) return uint64_t(int64_t(g_snes_beam_hold));
  const uint64_t at = snes->beamClock;
  if (at >= target) return 0;
  const uint64_t dist = target - at;
  if (dist < kClocksPerLine && snes_beam_quiet(snes, uint32_t(dist))) [[likely]] {
    snes->hPos = uint16_t(snes->hPos + dist);
    if (const uint16_t busy = snes->autoJoyBusy) snes->autoJoyBusy = dist >= busy ? 0 : uint16_t(busy - dist);
    snes->beamClock = target;
    snes->inVblank = snes->vPos > kVisibleLines;
    return dist;
  }
  return snes_sync_master_clock_walk(snes, target);
}
// The beam brought up by plan, for the register stores of translated code,
// which come many to a line: after a sync, the plan notes the first clock at
// which a sync could do more than the plain add (beamClock plus the quiet
// span) and the beam's line start then (beamClock - hPos, which only plain
// adds keep). While the line start is the same, a target before `until` is a
// plain add from wherever the beam stands: the beam has only moved on by
// plain adds, and a stretch shorter than the quiet span is one however it is
// cut up. `until` 0: no plan. Everything that changes what the span depends
// on other than the beam's own motion drops the plan: the IRQ enables and
// positions, the auto-joypad enable, the beam hold, a reset, a loaded state,
// the beam placed by hand.
struct SnesBeamPlan {
  uint64_t until = 0, origin = 0;
};
inline SnesBeamPlan g_snes_beam_plan;
inline void snes_beam_plan_drop() { g_snes_beam_plan.until = 0; }
// The beam placed (or the console's state replaced): no plan, and the DRAM
// refresh model's stretches dropped (its point first moved on under the
// beam it was charged under; see snes/console_time.h).
void snes_refresh_beam_placed();
inline void snes_beam_placed() {
  snes_beam_plan_drop();
  snes_refresh_beam_placed();
}
// The sync, then a new plan from where the beam stands (none while held).
void snes_sync_master_clock_planned(Snes* snes, uint64_t target);
[[gnu::always_inline]] inline void snes_beam_to(Snes* snes, uint64_t target) {
  const uint64_t at = snes->beamClock;
  if (at >= target) return;
  const SnesBeamPlan& p = g_snes_beam_plan;
  if (target < p.until && at - snes->hPos == p.origin) [[likely]] {
    // (inVblank already is vPos > kVisibleLines: the sync that made the plan left it
    // so, only the beam's own steps write either, and plain adds keep vPos.)
    const uint64_t dist = target - at;
    snes->hPos = uint16_t(snes->hPos + dist);
    if (const uint16_t busy = snes->autoJoyBusy) snes->autoJoyBusy = dist >= busy ? 0 : uint16_t(busy - dist);
    snes->beamClock = target;
    return;
  }
  snes_sync_master_clock_planned(snes, target);
}
uint32_t snes_advance_master_cycles(Snes* snes, uint32_t clocks);
void snes_beam_hold(int32_t value);
int32_t snes_beam_hold_get();
void snes_set_hdma_beam_enabled(Snes* snes, bool enabled);
uint32_t snes_master_clocks_until_irq(Snes* snes);
bool snes_next_irq_master(Snes* snes, uint64_t base, uint64_t* out);
uint32_t snes_master_clocks_until_line(Snes* snes, int line);

// Draws a visible line when a general DMA holds the CPU across its render
// point (kLineRenderH), with the registers in force as the beam passes it;
// `clock` is the beam's master clock there. Installed by the frame driver;
// null: the lines are left to it.
using SnesLineRenderHook = void (*)(int line, uint64_t clock);
void snes_set_line_render_hook(SnesLineRenderHook hook);
SnesLineRenderHook snes_line_render_hook();
// Brings the beam to target through every event on the way (IRQs raised
// on the way do not stop it), drawing the visible lines whose render point
// it passes through the line render hook.
void snes_beam_walk(Snes* snes, uint64_t target);
// Clocks from the beam to the next event that a general DMA must stop at:
// a render point (while a render hook is installed) or, while HDMA runs on
// the beam, the next line transfer or frame-start reload. Always > 0.
uint32_t snes_clocks_to_dma_event(const Snes* snes);


// The CPU's master clock (g_snes_cpu_clock), handed over at start-up.
void snes_set_clock_source(uint64_t* cpu_clock);
// DRAM refresh charged to the CPU's clock: snes/console_time.h.

// The console's snapshot blocks in their fixed order. Loading answers false
// at the first block that fails its checks (stream too short, impossible beam
// position, a nested block's own check); the blocks before it are loaded, so
// the caller restores or resets the console.
bool snes_saveload(Snes* snes, SaveLoadInfo* sli);

// A-bus and B-bus as DMA sees them, and the CPU's own registers
// ($4016/$4017, $4200-$421F).
uint8_t snes_read(Snes* snes, uint32_t address24);
void snes_write(Snes* snes, uint32_t address24, uint8_t value);
uint8_t snes_readBBus(Snes* snes, uint8_t low);
void snes_writeBBus(Snes* snes, uint8_t low, uint8_t value);
uint8_t snes_readReg(Snes* snes, uint16_t address);
// A word read of JOYn at $4218-$421E: both bytes as two snes_readReg at
// the same clock give them (the beam and the automatic read brought up once).
uint16_t snes_read_joypad_word(Snes* snes, uint16_t address);
// The CPU cycle of the bus access under way (cycles of the CPU before it),
// for the multiplier and divider, which step once a CPU cycle. False where
// no exact cycle is known: there the results are ready at once.
using SnesCpuCycleSource = bool (*)(uint64_t* cycle);
void snes_set_cpu_cycle_source(SnesCpuCycleSource source);
// The master clocks of the instruction's bus accesses before the one under
// way, counted from the CPU's clock (where its instruction started), for
// where a register write's own bus cycle starts. False where not known.
using SnesCpuAccessClockSource = bool (*)(uint64_t* clocks);
void snes_set_cpu_access_clock_source(SnesCpuAccessClockSource source);
// What the host supplies the APU's side of the console, handed over once
// at start-up: `sync` runs the APU up to the CPU's present time (the APU
// lock is held), for the ports' reads and the APU's batch; `write` takes a
// CPU write to the ports ($2140-$217F); `driving` is nonzero while a CPU
// run drives the APU (its batches may then be owed to the unit, see
// snes_apu_batch_hand_over); `sync_owed` is `sync` with the cycles owed to
// the unit rather than run, for a batch handed over while no port write is
// queued (null: the batch is synced through `sync`); `frames` the count of
// frames completed on the frame line, with which the batch's hand-over owes
// that sync itself where it can (snes_apu_owe_sync; null: through
// `sync_owed`). Unset, reads see the ports as they are, writes are dropped
// and the APU is not synced.
struct SnesApuHost {
  void (*sync)(Apu* apu) = nullptr;
  void (*write)(uint16_t address, uint8_t value) = nullptr;
  const int* driving = nullptr;
  void (*sync_owed)(Apu* apu) = nullptr;
  const uint32_t* frames = nullptr;
};
void snes_set_apu_host(const SnesApuHost& host);
// $4214-$4217 as the unit leaves them after `steps` of its steps (8 finish
// a multiply, 16 a divide; RDMPY taken as `aluBase` before step `aluFrom`).
// A read d CPU cycles after the write that started the operation sees
// d - 1 steps: the cycle's own step ends with it.
uint16_t snes_alu_partial(const Snes* snes, bool remainder, uint32_t steps);
void snes_writeReg(Snes* snes, uint16_t address, uint8_t value);
// MDMAEN ($420B): the general transfers of the channels in `mask`, the CPU
// held meanwhile (what snes_writeReg does for the address).
void snes_start_general_dma(Snes* snes, uint8_t mask);
// 16-bit bit reversal (bit 0 becomes bit 15).
uint16_t SwapInputBits(uint16_t word);
