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
// The APU's batch and the coprocessors' catch-up are the CPU run's to time
// (they follow its clock, not the beam's): snes_process_events brings them
// along when asked.
#pragma once
#include <algorithm>
#include <cstdint>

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
inline SnesNextEvent snes_next_event(const Snes* snes, const SnesEventAsk& ask) {
  return snes_next_event(snes, ask.clock, ask.hold, ask.far);
}

// The console processes the events that fell due up to the CPU's clock,
// the steps asked for in the fixed order of snes_catch_up (refresh, beam up
// to the hold, coprocessors, APU).
inline void snes_process_events(Snes* snes, uint64_t* clock, const SnesCatchUp& c) { snes_catch_up(snes, clock, c); }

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
