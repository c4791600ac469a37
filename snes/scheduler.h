// The scheduler's own part, for the console alone: the slots' owners'
// scheduling, the processing of what fell due and the beam's next event.
// What the rest of the program sees of it is snes/console_time.h.
#pragma once
#include <algorithm>
#include <cstdint>

#include "snes/apu_time.h"
#include "snes/console_time.h"
#include "snes/dma.h"
#include "snes/refresh.h"

// A slot's clock as its owner last scheduled it.
inline uint64_t snes_slot_at(SnesSlot slot) { return g_snes_sched.at[slot]; }
inline void snes_schedule_brought_up() { g_snes_sched.behind = false; }
// The batch handed to the APU of `snes` at the CPU's clock `master` once at
// least `batch` clocks are pending (0: whatever is pending), its cycles
// owed to the unit where they may be (nothing looks at the APU before the
// console's next processing or the end of the run).
inline void snes_apu_batch_run(Snes* snes, uint64_t master, uint64_t batch) {
  const uint64_t pending = snes_apu_batch_pending();
  if (pending && pending >= batch) snes_apu_batch_hand_over(snes, master, true);
}

// The catch-up at a stop before the beam's next event (its slot, found
// from the console as it still stands: the beam has not moved since, and
// only a register access, which settles and has the events processed anew,
// could move that event), where refresh pauses are owed or the APU's batch
// falls due. The whole catch-up there charges the pauses with the beam
// where it stands, moves the beam on by plain adds and runs the APU's share
// at the clock the charge left; this charges them the same way, runs the
// share at the same clock and leaves the beam behind, which a later
// catch-up brings up in one go to the same state. The refresh unit and the
// APU's batch re-schedule their slots; the beam's and the deadline's stand,
// no later than the event the whole catch-up would find from the beam
// brought up. Declines (false) where the charge leaves the clock at or past
// the beam's event (or the hold), or the stretch without pauses does not
// hold at it, or the beam is held: the whole catch-up then follows, whose
// own refresh step finds nothing more owed at that clock. `beam`:
// snes_beam_or_hold(); `publish` set to the clock once the pauses are
// charged, before the APU's share runs (to the APU of `snes`) where `apu`.
inline bool snes_process_pauses(Snes* snes, uint64_t* clock, uint64_t* publish, bool apu, uint64_t beam) {
  // (A pause owed takes the clock to the event or past it: the whole
  // catch-up at once.)
  if (*clock >= snes_refresh_next_pause() && *clock + kRefreshClocks >= beam) return false;
  if (g_snes_beam_hold) return false;
  snes_refresh_charge_at(clock);
  const uint64_t m = *clock;
  const uint64_t refresh = snes_refresh_free_until(m);
  if (m >= beam || !refresh) return false;
  *publish = m;
  SnesScheduler& s = g_snes_sched;
  s.behind = true;
  s.at[kSlotRefresh] = refresh;
  uint64_t batch = s.at[kSlotApu];
  if (apu) {
    snes_apu_batch_run(snes, m, snes_apu_batch_size());
    s.at[kSlotApu] = batch = snes_apu_batch_due_at(m);
  }
  // (The earliest slot: the beam's and the deadline's stand in `beam`.)
  s.next = std::min(std::min(refresh, beam), batch);
  return true;
}
inline void snes_chips_schedule(bool running) { g_snes_sched.at[kSlotChips] = running ? 0 : kSlotNone; }
// No HDMA runs on the beam: HDMA taken off it, no DMA unit, or no channel
// active. The HDMA point is then no event.
inline bool snes_beam_hdma_off(const Snes* snes) {
  return snes->hdmaBeamOff || !snes->dma || dma_hdma_idle(snes->dma);
}
// Whether the beam's quiet stretch of `span` clocks ends at the line's
// HDMA point.
inline bool snes_beam_span_ends_at_hdma_point(const Snes* snes, uint32_t span) {
  return snes->vPos <= kVisibleLines && snes->hPos + span == kHdmaPointH;
}

// The line end at `end` is no event while no IRQ is enabled and no HDMA
// runs on the beam: every catch-up then takes the plain walk (the add
// inside a line, whole lines across line ends), which counts lines and H
// and comes out the same however the stretch is cut, and only a register
// write (which settles first) can enable an IRQ or start a channel. The
// event then moves on by up to kLineEndEventLines line ends, not past the
// auto-joypad start at line 225 nor the frame's end.
constexpr uint32_t kLineEndEventLines = 32;
// hdma_off: snes_beam_hdma_off(snes) where the caller has it, else -1.
uint64_t snes_line_end_event(const Snes* snes, uint64_t end, int hdma_off);

// The beam's next event. `far`: the run may pass over what is no event to
// it, the HDMA point while no HDMA runs and the line ends while nothing
// happens at them (for runs that batch instructions; the others stop at
// each). (The line end looked at only where the hold lies past it, as the
// frame's own deadlines, at render points and line ends, never do.)
// `past_hdma`: the HDMA point passed over whether HDMA runs or not (for a
// run that looks at nothing HDMA changes: see snes_run_begin_past_deadline).
[[gnu::always_inline]] inline uint64_t snes_beam_next_event(const Snes* snes, bool far, uint64_t hold,
                                                             bool past_hdma = false) {
  uint32_t span = snes_beam_span(snes, !past_hdma);
  int hdma_off = -1;
  if (far && !past_hdma && snes_beam_span_ends_at_hdma_point(snes, span) && (hdma_off = snes_beam_hdma_off(snes)))
    span = snes_beam_span(snes, false);
  const uint64_t beam = snes->beamClock + span;
  if (far && hold > beam && snes->hPos + span == kClocksPerLine) return snes_line_end_event(snes, beam, hdma_off);
  return beam;
}

// What a run asks of the scheduler when it schedules the events anew.
struct SnesScheduleAsk {
  uint64_t clock;  // the CPU's clock, at which the console was brought up
  bool far;        // see snes_beam_next_event
  // Whether the run's time counts towards the APU: the APU's batch falling
  // due is then an event too.
  bool apu = false;
};
// Every slot scheduled by its owner after the console was brought up to
// the clock (the deadline slot stands as the frame driver set it); returns
// `next`. The refresh unit's slot 0 (its next pause not known without a
// charge: the point does not stand at the clock, or the beam's line start
// moved under its stretch) makes the next instruction catch up whatever it
// takes. A refresh pause coming before the beam's event only adds 40
// clocks to the CPU's clock at the first instruction ending at or past it:
// the point and the beam move on by plain adds, nothing else.
// kBatchOpen: the caller has found the APU's batch short of full.
// snes_schedule_events_due: the same with the refresh unit's slot as the
// caller found it (snes_refresh_due_from at the clock and the beam's line
// start).
template <bool kBatchOpen = false>
[[gnu::always_inline]] inline uint64_t snes_schedule_events_due(const Snes* snes, const SnesScheduleAsk& ask,
                                                                uint64_t refresh) {
  SnesScheduler& s = g_snes_sched;
  s.at[kSlotRefresh] = refresh;
  if (!refresh) {
    s.at[kSlotBeam] = 0;
    return s.next = 0;
  }
  const uint64_t hold = s.at[kSlotDeadline];
  const uint64_t beam = snes_beam_next_event(snes, ask.far, hold);
  const uint64_t apu = ask.apu ? snes_apu_batch_due_at<kBatchOpen>(ask.clock) : kSlotNone;
  s.at[kSlotBeam] = beam;
  s.at[kSlotApu] = apu;
  return s.next = std::min(std::min(refresh, beam), std::min(apu, hold));
}
template <bool kBatchOpen = false>
[[gnu::always_inline]] inline uint64_t snes_schedule_events(const Snes* snes, const SnesScheduleAsk& ask) {
  return snes_schedule_events_due<kBatchOpen>(snes, ask, snes_refresh_due_from(ask.clock, snes->beamClock - snes->hPos));
}

// Whether the cartridge is a board with a coprocessor that follows the
// CPU's clock: the board types from the Super FX on each load theirs.
inline bool snes_cart_has_chip(const Cart* cart) { return cart && cart->type >= kCartSuperFx; }

// What a run hands the console's processing: where the beam stops and what
// the CPU's time is; the console decides what falls due.
struct SnesProcessAsk {
  uint64_t hold = UINT64_MAX;   // the run's hold: the beam goes no further
  uint64_t* publish = nullptr;  // set to the clock once the refresh pauses are charged
  bool apu = true;              // the CPU's time counts towards the APU
  // The CPU waited (its time taken by skipping, not by instructions): no
  // refresh pause falls in it, and the APU's batch runs whatever its size.
  bool idle = false;
};
// The console processes the events that fell due up to the CPU's clock, in
// one fixed order: the refresh pauses owed charged to the CPU's clock (not
// for a CPU that waited), the beam walked up to the clock or the hold with
// its HDMA, IRQs and auto-joypad read, the cartridge's coprocessors brought
// up where it has one and one of them runs (idle ones only owed the clock:
// see snes_chips_follow), and the APU's batch run where it is due.
[[gnu::always_inline]] inline void snes_process_events(Snes* snes, uint64_t* clock, const SnesProcessAsk& a) {
  if (!a.idle) {
    snes_refresh_charge_at(g_snes_cpu_clock);  // snes_refresh_charge, inline
    if (a.publish) *a.publish = *clock;
  }
  const uint64_t t = *clock;
  snes_sync_master_clock(snes, t < a.hold ? t : a.hold);
  if (snes_cart_has_chip(snes->cart)) snes_chips_follow(snes->cart, t);
  if (a.apu) snes_apu_batch_run(snes, *clock, a.idle ? 0 : snes_apu_batch_size());
}
