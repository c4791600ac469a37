// The console's scheduler: the clocks at which a running CPU must stop and
// let the console catch up, each kept by the part that owns it, and the
// processing of what fell due.
//
// An interpreted run steps while the CPU's master clock is before `next`,
// then the console processes what fell due (translated code brings up what
// it touches itself, and the run that called it processes the events anew
// after it). Each owner keeps its
// own slot: the beam (its next line end, HDMA point, IRQ position or
// auto-joypad start), the DRAM refresh unit (its next pause, snes/refresh.h),
// the APU's batch (the clock it falls due, below) and the frame driver's
// deadline (which the beam does not pass). The cartridge keeps a fifth, its
// coprocessors': nothing while every chip of the board is idle, "now" while
// one runs, when a run brings them up after every instruction (below).
// Between two events every stretch of the clock gives the same console
// however it is cut up (the beam moves by plain adds, the refresh point
// moves on without a charge), so the console may stand behind the CPU until
// `next` and be brought up in one go.
//
// A slot holds a clock, UINT64_MAX for nothing scheduled, 0 for "not known
// without a catch-up" (the next instruction then processes the events).
// `next` is the earliest of the console's four: an owner whose event comes earlier after a
// change of its state re-schedules its slot, which brings `next` forward at
// once (snes_schedule); a slot that moves later takes effect when the
// events are next processed, which schedules every slot anew
// (snes_schedule_events). Whatever can see or change the console's state
// first has it brought up (a register or port access, a call into
// translated code, the end of a run) and `next` set to now: the processing
// after that instruction re-schedules the beam, whose events a register
// write moves.
#pragma once
#include <algorithm>
#include <cstdint>

#include "snes/apu_time.h"
#include "snes/catch_up.h"
#include "snes/dma.h"
#include "snes/refresh.h"
#include "snes/snes.h"

enum SnesSlot : unsigned {
  kSlotBeam,      // the beam's next event
  kSlotRefresh,   // the refresh unit's next pause
  kSlotApu,       // the APU's batch falling due
  kSlotDeadline,  // the frame driver's deadline: the run's hold
  kSlotChips,     // the cartridge's coprocessors: 0 while one runs
  kSnesSlots
};
constexpr uint64_t kSlotNone = UINT64_MAX;

struct SnesScheduler {
  uint64_t at[kSnesSlots] = {0, 0, kSlotNone, kSlotNone, kSlotNone};
  uint64_t next = 0;     // the earliest slot; 0: process after the next instruction
  bool behind = false;   // the console may stand behind the CPU's clock
  uint64_t catch_ups = 0;  // the whole catch-ups the runs' verbs ran (a count for tests)
};
inline SnesScheduler g_snes_sched;

// (The chips' slot is never later than now while it holds a clock, and a
// run on a board with a chip looks at it after every instruction, so it
// is no part of `next`: that 0 asks for the whole catch-up.)
inline uint64_t snes_slots_earliest() {
  const uint64_t* a = g_snes_sched.at;
  return std::min(std::min(a[kSlotBeam], a[kSlotRefresh]), std::min(a[kSlotApu], a[kSlotDeadline]));
}
// An owner's event re-scheduled: `next` comes forward to it where it is
// earlier.
inline void snes_schedule(SnesSlot slot, uint64_t at) {
  g_snes_sched.at[slot] = at;
  if (at < g_snes_sched.next) g_snes_sched.next = at;
}
// The events processed after the next instruction, whatever the slots say
// (the console was brought up, or is to be).
inline void snes_schedule_now() { g_snes_sched.next = 0; }
// `next` found anew from the slots.
inline uint64_t snes_schedule_update() { return g_snes_sched.next = snes_slots_earliest(); }
// The earliest slot: a run steps while its clock is before it.
inline uint64_t snes_schedule_next() { return g_snes_sched.next; }
// A slot's clock as its owner last scheduled it.
inline uint64_t snes_slot_at(SnesSlot slot) { return g_snes_sched.at[slot]; }

// ---- the console behind the CPU's clock ----
// Between two events a run may leave the console behind its clock (every
// stretch without an event gives the same console however it is cut up);
// whatever can see or change the console first brings it up.
inline void snes_schedule_left_behind() { g_snes_sched.behind = true; }
inline void snes_schedule_brought_up() { g_snes_sched.behind = false; }
inline bool snes_schedule_is_behind() { return g_snes_sched.behind; }

// ---- the APU's batch (its clocks kept in snes/apu_time.h) ----
// A running CPU adds the clocks of its instructions (and of the time it
// skips or idles through) to the batch. Once it is full it falls due, which
// is the APU batch's slot: the console's processing then hands it to the
// APU (snes_apu_batch_hand_over, snes/apu_time.h), which takes the pending
// clocks, turns them into SPC700 cycles owed and runs them. An APU port
// access and the end of a run take the batch whatever its size. While the
// CPU's clock and the pending clocks grow alike (every instruction's time
// counts towards it) the slot stands where it was scheduled; its pending
// clocks set by hand (a snapshot load, the skipped time handed over in
// pieces) the batch re-schedules its slot at once from the CPU's clock. A
// new size (each run's entry sets it, before its first scheduling) takes
// effect when the events are next scheduled.
// The batch's slot re-scheduled for a CPU now at `clock`.
inline void snes_apu_batch_schedule(uint64_t clock) { snes_schedule(kSlotApu, snes_apu_batch_due_at(clock)); }
// Placed by hand: a snapshot load, or the skipped time handed over in pieces.
inline void snes_apu_batch_set_pending(uint64_t clocks) {
  snes_apu_batch_put_pending(clocks);
  snes_apu_batch_schedule(*g_snes_cpu_clock);
}
// The batch handed to the APU of `snes` at the CPU's clock `master` once at
// least `batch` clocks are pending (0: whatever is pending), its cycles
// owed to the unit where they may be (nothing looks at the APU before the
// console's next processing or the end of the run).
inline void snes_apu_batch_run(Snes* snes, uint64_t master, uint64_t batch) {
  const uint64_t pending = snes_apu_batch_pending();
  if (pending && pending >= batch) snes_apu_batch_hand_over(snes, master, true);
}

// The frame driver's deadline: the run's hold (0: none). The slot is the
// one place the deadline is held: from the frame driver's setting of its
// deadline event to its clearing (snes_deadline_set, snes_deadline_clear;
// the event's handler moves it on), or for one slice towards a deadline of
// its own.
inline void snes_deadline_schedule(uint64_t at) { snes_schedule(kSlotDeadline, at ? at : kSlotNone); }
inline uint64_t snes_deadline_at() {
  const uint64_t at = g_snes_sched.at[kSlotDeadline];
  return at == kSlotNone ? 0 : at;
}
// The hold set to `at` (0: lifted) for the time of one run and put back as
// it was at the end of the scope: an interrupt's run holds to no deadline,
// a slice towards a deadline other than the event's holds to its own.
class SnesDeadlineHold {
 public:
  explicit SnesDeadlineHold(uint64_t at) : saved_(snes_deadline_at()) { snes_deadline_schedule(at); }
  ~SnesDeadlineHold() { snes_deadline_schedule(saved_); }
  SnesDeadlineHold(const SnesDeadlineHold&) = delete;
  SnesDeadlineHold& operator=(const SnesDeadlineHold&) = delete;

 private:
  uint64_t saved_;
};
// The beam's hold: the deadline, or UINT64_MAX.
inline uint64_t snes_beam_hold_at() { return g_snes_sched.at[kSlotDeadline]; }
// The beam's event or the hold, whichever comes first.
inline uint64_t snes_beam_or_hold() {
  return std::min(g_snes_sched.at[kSlotBeam], g_snes_sched.at[kSlotDeadline]);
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

// The clock a run that nothing looks at between its instructions (a batch
// of the interpreter's) may step to: `next`, or past the refresh pauses
// where the next one is `next` and the beam's event (or the hold) comes
// after it (snes_refresh_run_past), no further than the APU's batch.
// (Nothing has moved the refresh point since the slots were scheduled, and
// the CPU's clock and the APU's pending clocks have grown alike, so the
// APU's slot stands too.)
inline uint64_t snes_schedule_run_to() {
  const uint64_t next = g_snes_sched.next, beam = snes_beam_or_hold();
  if (next != snes_refresh_next_pause() || beam <= next) return next;
  return std::min(snes_refresh_run_past(beam), g_snes_sched.at[kSlotApu]);
}

// ---- the coprocessors (the cartridge keeps their slot) ----
// A chip that runs (the Super FX with GO set, a Cx4 not halted, the DSP-1's
// firmware, the SA-1) has events of its own that only running it finds: the
// end of its program and the IRQ that may follow, its hold on the game-pak
// buses. While one does the slot holds 0, "now", and a run brings the
// board's chips up after every instruction. While every chip of the board
// is idle (superfx_idle, cx4_idle, dsp1_idle; the S-DD1 has no time of its
// own) the slot holds nothing: the run only notes the clock they are owed
// (Cart::chipsDue), since an idle chip's sync ends the same however the
// time is cut up, and nothing but the CPU can start it. Every CPU access to
// a chip brings it up to that clock first (cart_read, cart_write), as does
// the console's processing of its events and a snapshot; the cartridge
// re-schedules the slot after each access (the CPU's write that starts a
// chip) and each sync (the chip's own stop). A run on such a board (but the
// SA-1's) batches its instructions while the slot holds nothing: whatever
// could start a chip charges the batch and ends it.
inline void snes_chips_schedule(bool running) { g_snes_sched.at[kSlotChips] = running ? 0 : kSlotNone; }
inline bool snes_chips_running() { return g_snes_sched.at[kSlotChips] != kSlotNone; }
// The board's chips after an instruction of a run that stands before `next`.
[[gnu::always_inline]] inline void snes_chips_follow(Cart* cart, uint64_t clock) {
  if (snes_chips_running()) cart_sync_coprocessors(cart, clock);
  else cart->chipsDue = clock;
}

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

// The frame driver's deadline as one of the console's events: its clock
// is the deadline slot's (above), the event keeps the handler that does
// the driver's work there (brings the beam up, draws the line) and moves
// the slot on to the driver's next deadline (snes_deadline_schedule).
// `resume_pc` is where the main line goes on. The handler returns the next
// deadline where the run that reached this one may go on to it in place
// (no interrupt to enter, the clock short of it), else 0: that run ends and
// the frame driver goes on from the event as it now stands. A run
// processes the event only where nothing of its own is pending at the
// deadline; otherwise it ends there and the frame driver processes it. No
// handler: the run ends at the deadline. The run hands the handler the
// CPU's I flag in the CPU record, and every register there with
// `registers` (work that looks at them).
using SnesDeadlineHandler = uint64_t (*)(void* ctx, uint32_t resume_pc);
struct SnesDeadlineEvent {
  SnesDeadlineHandler handler = nullptr;
  void* ctx = nullptr;
  bool registers = false;
};
inline SnesDeadlineEvent g_snes_deadline;
// The event set with its first deadline `at`, held from here until cleared.
inline void snes_deadline_set(uint64_t at, SnesDeadlineHandler handler, void* ctx, bool registers) {
  g_snes_deadline = {handler, ctx, registers};
  snes_deadline_schedule(at);
}
// The event and its hold gone.
inline void snes_deadline_clear() {
  g_snes_deadline = {};
  snes_deadline_schedule(0);
}
// Whether a run towards `deadline` may process the deadline event there.
inline bool snes_deadline_in_place(uint64_t deadline) {
  return g_snes_deadline.handler && snes_deadline_at() == deadline;
}
// The deadline event processed by the run that reached it: the next
// deadline the run goes on to, 0 where it ends.
inline uint64_t snes_process_deadline(uint32_t resume_pc) {
  const SnesDeadlineEvent& e = g_snes_deadline;
  return e.handler ? e.handler(e.ctx, resume_pc) : 0;
}

// ---- a CPU's run and the console ----
// An interpreted run meets the console's time through the verbs below and
// the queries above (the next clock, the deadline, the coprocessors' slot);
// what the console may do meanwhile is decided here, from what the run
// says of itself at its entry. They act on the console the CPU's clock
// drives (g_snes, whose refresh unit counts that clock), the CPU's clock
// and the clock the chips follow given as `clock` and `publish`:
//   snes_run_begin       the events before the run's first instruction;
//   snes_run_step        after an instruction: the console left behind
//                        the clock before its next event, else run up to
//                        the clock (and the deadline) and scheduled anew;
//   snes_run_ahead       time that nothing looks at before the console is
//                        next brought up (a batch's instructions so far,
//                        whole passes of a wait loop; a batch's own charge
//                        through snes_run_ahead_batched);
//   snes_schedule_run_to the clock a batch of instructions may step to;
//   snes_catch_up_to     before an access that must see the console;
//   snes_apu_catch_up_to before an access to the APU's ports;
//   snes_run_idle_to     the CPU waiting up to a clock;
//   snes_run_skip_to     a wait whose end is known, skipped up to it.

// What a run says of itself, every field set at its entry (no defaults:
// a run's record is made anew for each run).
struct SnesRun {
  Cart* cart;        // the board's cartridge
  bool has_chip;     // the board has a coprocessor
  bool sa1_board;    // ... which is the SA-1
  bool by_events;    // the console is caught up at its events only (else after every instruction)
  bool batches;      // the run hands instructions to batches (so by events, never the SA-1 board's)
  bool to_deadline;  // the frame driver's run, which ends at the deadline
};

// Whether the CPU's time counts towards the APU's batch: not on SA-1
// boards while the frame time line holds without the extended frame
// timing, where the frame driver brings the APU up at each frame's start.
inline bool snes_apu_share(bool sa1_board) {
  return !(sa1_board && g_snes_apu_time.frame_valid && !g_snes_apu_time.extended);
}

// Before the first instruction of a run that batches: the console's next
// events as the catch-up after that instruction would find them, so that
// the first instructions can run in a batch too. The console stands at the
// run's clock; where the refresh point does too but its cached stretch is
// a past line's, a charge at the point itself (nothing is owed there) finds
// the current one. Where translated code called the run, its blocks left
// the point behind the clock inside the stretch free of pauses: a charge
// at the clock owes nothing there either and only moves the point on (the
// charge after the first instruction finds the same pauses from either).
// Nothing is scheduled (the first instruction goes alone and the whole
// catch-up follows it) where the beam is held, the frame driver's run
// stands at its deadline already, the APU's batch is full where the run's
// time counts towards it, or the first event lies fewer than
// kRunBeginMinClocks ahead (the HDMA point after the render point, which
// would end the batch at once).
constexpr uint64_t kRunBeginMinClocks = 128;
void snes_run_begin_batches(const SnesRun& run, uint64_t* clock);
inline void snes_run_begin(const SnesRun& run, uint64_t* clock) {
  if (run.batches) snes_run_begin_batches(run, clock);
}
// The same for a run that goes on past the frame driver's deadline without
// running the instructions between (a wait loop's passes charged), where
// the beam's slot was scheduled since the run's last register access: that
// slot stands while it lies ahead of the clock (the beam has only walked
// towards it since, and the deadline's work draws a line, which moves none
// of its events), and the first events are scheduled however near they
// are (no batch takes a budget from them). Elsewhere as snes_run_begin.
// `hdma_blind`: the run's steps look at nothing an HDMA transfer changes
// (they read a register on the A bus alone, which no HDMA reaches, and
// write nothing): the HDMA point is then no event to them either, and the
// beam's slot is found anew passing over it (the beam's walk up to the
// next stop moves the line's bytes in order; the run that goes on after
// the skip has its events scheduled anew, snes_schedule_now).
void snes_run_begin_past_deadline(const SnesRun& run, uint64_t* clock, bool hdma_blind);

// A run that goes on through the frame driver's deadlines inside a wait it
// skips (its steps charged, not run, looking at one polled register on the
// A bus and writing nothing, so that the deadline's work, which moves the
// beam and draws, changes nothing they see), after the step of `cost`
// clocks that took the CPU's clock to `*clock`. Where the step reached the
// deadline, by itself or with the refresh pause it passed (which a batch's
// run past the pauses leaves to that step), the console is processed
// there as at any of its events (snes_process_events, as for a CPU that
// waited: snes_run_idle_to), the pause charged, the APU's batch handed
// over whole as at the end of a run, and the events after the deadline
// scheduled with the slots the deadline moved found anew, the others kept
// (the refresh unit's from the charge made there, the APU batch's from its
// hand-over, the beam's while it lies ahead, else found anew as for
// snes_run_begin_past_deadline, `hdma_blind` as there): true, the
// deadline's work to follow, whose move of the deadline's slot brings the
// next clock forward to it. Elsewhere false, having done what
// snes_run_step does (`capped` as there).
bool snes_run_step_to_deadline(const SnesRun& run, uint64_t* clock, uint64_t* publish, uint64_t cost, bool capped,
                               bool hdma_blind);

// The deadline stop: the frame driver's run ends before its next
// instruction once the clock reached its deadline, and the end of the run
// (or a translated body called first) settles the console with the
// deadline's hold, which leaves it as the whole catch-up there would, the
// APU's share then handed over at the same clock. The console then stays
// behind the clock (true), `publish` set to it. Not on boards with a
// coprocessor (the whole catch-up brings their chips along), in runs that
// catch up after every instruction, nor where the step cap ends the run
// first (`capped`: the run's next step is its last, which reports).
[[gnu::always_inline]] inline bool snes_run_stop_at_deadline(const SnesRun& run, uint64_t clock, uint64_t* publish,
                                                             bool capped) {
  // (The clock past the deadline, rare, asked first; the slot holds
  // UINT64_MAX while there is none.)
  if (clock < snes_beam_hold_at()) return false;
  if (run.has_chip || !run.by_events || !run.to_deadline || capped) return false;
  snes_schedule_left_behind();
  *publish = clock;
  return true;
}

// The console run up to the CPU's clock that reached its next event, the
// beam not past the deadline (the instruction that crosses it leaves the
// line to the frame driver, which renders it before the line's HDMA), and
// the events scheduled anew; `apu`: snes_apu_share. kWatched: the run looks
// at the console between its instructions (host checks, traces, the write
// log), which then always has the whole catch-up, the deadline stop looked
// at here first; in the others the console stays behind before the beam's
// event where only refresh pauses are owed or the APU's batch falls due
// (snes_process_pauses; off coprocessor boards, whose chips the whole
// catch-up brings along). Each whole catch-up is counted
// (snes_run_catch_ups). `capped`: see snes_run_stop_at_deadline.
template <bool kWatched>
[[gnu::nonnull]] void snes_run_until(const SnesRun& run, uint64_t* clock, uint64_t* publish, bool apu, bool capped);
// The whole catch-ups snes_run_until has run, for tests and diagnostics.
inline uint64_t snes_run_catch_ups() { return g_snes_sched.catch_ups; }

// `clocks` of the CPU's time up to `clock` that nothing looks at before
// the console is next brought up (an instruction short of the next event,
// a batch's instructions so far, whole passes of a wait loop): counted
// towards the APU (snes_apu_share), then (snes_run_lag) the console left
// behind, a board's coprocessors brought up to the clock while one runs
// (the refresh point moves on without a charge before it), else owed it
// (snes_chips_follow), `publish` set to it there.
[[gnu::always_inline]] inline void snes_run_lag(const SnesRun& run, uint64_t clock, uint64_t* publish) {
  snes_schedule_left_behind();
  if (run.has_chip) {
    *publish = clock;
    snes_chips_follow(run.cart, clock);
  }
}
[[gnu::always_inline]] inline void snes_run_ahead(const SnesRun& run, uint64_t clock, uint64_t* publish,
                                                  uint64_t clocks) {
  if (snes_apu_share(run.sa1_board)) snes_apu_batch_add(clocks);
  snes_run_lag(run, clock, publish);
}
// The same for a run that batches, which is never the SA-1 board's (see
// SnesRun::batches): its time always counts towards the APU.
[[gnu::always_inline]] inline void snes_run_ahead_batched(const SnesRun& run, uint64_t clock, uint64_t* publish,
                                                          uint64_t clocks) {
  snes_apu_batch_add(clocks);
  snes_run_lag(run, clock, publish);
}

// After an instruction of `cost` clocks that took the CPU's clock to
// `*clock`: its time counted towards the APU, then before the console's
// next event the console left behind as snes_run_ahead leaves it, at or
// past it the deadline stop or the console run up to the clock
// (snes_run_until).
template <bool kWatched>
[[gnu::always_inline]] inline void snes_run_step(const SnesRun& run, uint64_t* clock, uint64_t* publish, uint64_t cost,
                                                 bool capped) {
  const bool apu = snes_apu_share(run.sa1_board);
  if (apu) snes_apu_batch_add(cost);
  if (*clock < snes_schedule_next()) {
    snes_run_lag(run, *clock, publish);
    return;
  }
  if (!kWatched && snes_run_stop_at_deadline(run, *clock, publish, capped)) return;
  snes_run_until<kWatched>(run, clock, publish, apu, kWatched && capped);
}

// Catch-up-to: before an access that must see the console (a register or
// port, a call into translated code, the end of a run), the console brought
// up to the CPU's clock where a run left it behind (the refresh pauses owed
// charged, `publish` set to the clock, the beam walked to it or to the
// deadline), and the events processed after the next instruction, since
// the access may change what the console meets next.
[[gnu::nonnull]] void snes_catch_up_behind(uint64_t* clock, uint64_t* publish);
inline void snes_catch_up_to(uint64_t* clock, uint64_t* publish) {
  if (snes_schedule_is_behind()) snes_catch_up_behind(clock, publish);
  snes_schedule_now();
}

// The APU brought up to the CPU's clock: the batch, where anything is
// pending, handed to the console's APU; with `owe` owed to the unit where it
// may be (nothing looks at the APU before its next use: the end of a run,
// the deadline event).
inline void snes_apu_catch_up_to(uint64_t clock, bool owe = false) {
  if (snes_apu_batch_pending()) snes_apu_batch_hand_over(g_snes, clock, owe);
}

// The CPU waited up to `target` (its clock set there, `publish` too): no
// refresh pause falls in the wait, its time counts towards the APU
// (snes_apu_share) and the console processes its events up to it, the
// APU's batch run whatever its size (with no console, handed over).
void snes_run_idle_to(uint64_t* clock, uint64_t* publish, uint64_t target);

// A wait whose end is known skipped up to `target`: its clocks count
// towards the APU, which takes them in pieces of about 9,000 SPC700 cycles
// (kSkipApuPiece master clocks), under the most one catch-up runs, and the
// beam is walked to `target`, where the CPU's clock is set.
constexpr uint64_t kSkipApuPiece = 188220;
void snes_run_skip_to(uint64_t* clock, uint64_t target);
