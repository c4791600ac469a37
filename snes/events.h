// The console's events: the clocks at which a running CPU must stop and let
// the console catch up, and the catch-up that processes them.
//
// A CPU runs (interpreted or translated) until its master clock reaches the
// next event, then the console processes what fell due. The events are the
// beam's (a line end, the HDMA point, an IRQ position, the auto-joypad
// start), the DRAM refresh pause the refresh unit schedules for itself
// (snes/refresh.h), and the run's hold: the frame driver's deadline, which
// the beam does not pass. Between two events every stretch of the clock
// gives the same console however it is cut up (the beam moves by plain adds,
// the refresh point moves on without a charge), so the console may stand
// behind the CPU until the next one and be brought up in one go.
//
// The APU's batch (snes/apu_batch.h) falls due once enough of the CPU's
// clocks are pending for it: an event too for the runs whose time counts
// towards the APU. The coprocessors follow the CPU's clock, not the beam's:
// processing the events brings them up too, on a board that has one.
#pragma once
#include <algorithm>
#include <cstdint>

#include "snes/apu_batch.h"
#include "snes/catch_up.h"
#include "snes/dma.h"
#include "snes/refresh.h"
#include "snes/snes.h"

// No HDMA runs on the beam: HDMA taken off it, no DMA unit, or no channel
// active. The HDMA point is then no event.
inline bool snes_beam_hdma_off(const Snes* snes) {
  return snes->hdmaBeamOff || !snes->dma || dma_hdma_idle(snes->dma);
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
[[gnu::noinline]] inline uint64_t snes_line_end_event(const Snes* snes, uint64_t end, int hdma_off) {
  if (snes->hIrqEnabled || snes->vIrqEnabled) return end;
  if (!(hdma_off >= 0 ? hdma_off != 0 : snes_beam_hdma_off(snes))) return end;
  // `end` closes line v; the k-th line end after it closes line v + k.
  const uint32_t v = snes->vPos;
  uint32_t last = std::min<uint32_t>(v + kLineEndEventLines, kLinesPerFrame - 1);
  if (snes->autoJoyEnabled && v < 225) last = std::min<uint32_t>(last, 224);
  return last > v ? end + uint64_t(last - v) * kClocksPerLine : end;
}

// What a run asks of the queue.
struct SnesEventAsk {
  uint64_t clock;  // the CPU's clock, at which the console was brought up
  uint64_t hold;   // the run's hold (the frame driver's deadline), UINT64_MAX none
  // Whether the run may pass over what is no event to it: the HDMA point
  // while no HDMA runs, the line ends while nothing happens at them (for
  // runs that batch instructions; the others stop at each).
  bool far;
  // Whether the run's time counts towards the APU: the APU's batch falling
  // due is then an event too.
  bool apu = false;
};
// The next event: `beam` the beam's next event or the hold, whichever comes
// first; `at` that clock or the refresh pause before it. `at` 0: the next
// event is not known without a charge (the refresh point does not stand at
// the clock, or the beam's line start moved under its stretch), so the
// next instruction must catch up whatever it takes.
struct SnesNextEvent {
  uint64_t beam = 0, at = 0;
};
// A refresh pause R coming before the beam's next event E (or the hold)
// only adds 40 clocks to the CPU's clock at the first instruction ending at
// or past R: the point and the beam move on by plain adds, nothing else.
[[gnu::always_inline]] inline SnesNextEvent snes_next_event(const Snes* snes, uint64_t clock, uint64_t hold,
                                                          bool far) {
  const uint64_t refresh = snes_refresh_due_from(clock, snes->beamClock - snes->hPos);
  if (!refresh) return {};
  uint32_t span = snes_beam_span(snes, true);
  int hdma_off = -1;
  if (far && snes->vPos <= 224 && snes->hPos + span == kHdmaPointH && (hdma_off = snes_beam_hdma_off(snes)))
    span = snes_beam_span(snes, false);
  uint64_t beam = snes->beamClock + span;
  // (The line end looked at only where the hold lies past it, as the
  // frame's own deadlines, at render points and line ends, never do.)
  if (far && hold > beam && snes->hPos + span == kClocksPerLine) beam = snes_line_end_event(snes, beam, hdma_off);
  beam = std::min(hold, beam);
  return {beam, std::min(refresh, beam)};
}
// With the APU asked for, `at` is also no later than the clock at which the
// APU's batch falls due; `at` 0 with `beam` set: the batch is full now.
// kBatchOpen: the caller has found the batch short of full.
template <bool kBatchOpen = false>
[[gnu::always_inline]] inline SnesNextEvent snes_next_event(const Snes* snes, const SnesEventAsk& ask) {
  SnesNextEvent ev = snes_next_event(snes, ask.clock, ask.hold, ask.far);
  if (ask.apu && ev.at) {
    const SnesApuBatch& b = g_snes_apu_batch;
    if (!kBatchOpen && b.pending >= b.size)
      ev.at = 0;
    else
      ev.at = std::min(ev.at, ask.clock + (b.size - b.pending));
  }
  return ev;
}

// Whether the cartridge is a board with a coprocessor that follows the
// CPU's clock: the board types from the Super FX on each load theirs.
inline bool snes_cart_has_chip(const Cart* cart) { return cart && cart->type >= kCartSuperFx; }

// What a run hands the console's processing: where the beam stops and what
// the CPU's time is; the console decides what falls due.
struct SnesProcessAsk {
  uint64_t hold = UINT64_MAX;   // the run's hold: the beam goes no further
  uint64_t* publish = nullptr;  // set to the clock once the refresh pauses are charged
  void* apu_ctx = nullptr;      // handed to the APU time line's catch-up
  bool apu = true;              // the CPU's time counts towards the APU
  // The CPU waited (its time taken by skipping, not by instructions): no
  // refresh pause falls in it, and the APU's batch runs whatever its size.
  bool idle = false;
};
// The console processes the events that fell due up to the CPU's clock, in
// one fixed order: the refresh pauses owed charged to the CPU's clock (not
// for a CPU that waited), the beam walked up to the clock or the hold with
// its HDMA, IRQs and auto-joypad read, the cartridge's coprocessors brought
// up where it has one, and the APU's batch run where it is due.
[[gnu::always_inline]] inline void snes_process_events(Snes* snes, uint64_t* clock, const SnesProcessAsk& a) {
  if (!a.idle) {
    snes_refresh_charge_at(g_snes_cpu_clock);  // snes_refresh_charge, inline
    if (a.publish) *a.publish = *clock;
  }
  const uint64_t t = *clock;
  snes_sync_master_clock(snes, t < a.hold ? t : a.hold);
  if (snes_cart_has_chip(snes->cart)) cart_sync_coprocessors(snes->cart, t);
  if (a.apu) snes_apu_batch_run(a.apu_ctx, a.idle ? 0 : snes_apu_batch_size());
}

// The frame driver's deadline as one of the console's events: its clock
// (0: none), and the handler that does the driver's work there (brings the
// beam up, draws the line) and moves the event on to the driver's next
// deadline. `resume_pc` is where the main line goes on. The handler returns
// the next deadline where the run that reached this one may go on to it in
// place (no interrupt to enter, the clock short of it), else 0: that run
// ends and the frame driver goes on from the event as it now stands. A run
// processes the event only where nothing of its own is pending at the
// deadline; otherwise it ends there and the frame driver processes it. No
// handler: the run ends at the deadline. The run hands the handler the
// CPU's I flag in the CPU record, and every register there with
// `registers` (work that looks at them).
using SnesDeadlineHandler = uint64_t (*)(void* ctx, uint32_t resume_pc);
struct SnesDeadlineEvent {
  uint64_t at = 0;
  SnesDeadlineHandler handler = nullptr;
  void* ctx = nullptr;
  bool registers = false;
};
inline SnesDeadlineEvent g_snes_deadline;
inline void snes_deadline_set(uint64_t at, SnesDeadlineHandler handler, void* ctx, bool registers) {
  g_snes_deadline = {at, handler, ctx, registers};
}
inline void snes_deadline_clear() { g_snes_deadline = {}; }
// Whether a run towards `deadline` may process the deadline event there.
inline bool snes_deadline_in_place(uint64_t deadline) {
  return g_snes_deadline.handler && g_snes_deadline.at == deadline;
}
// The deadline event processed by the run that reached it: the next
// deadline the run goes on to, 0 where it ends.
inline uint64_t snes_process_deadline(uint32_t resume_pc) {
  const SnesDeadlineEvent& e = g_snes_deadline;
  return e.handler ? e.handler(e.ctx, resume_pc) : 0;
}
