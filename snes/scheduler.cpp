// The console's scheduler: the beam's line ends passed over, and the verbs
// a CPU's run meets the console through (see snes/console_time.h and snes/scheduler.h).
#include "snes/scheduler.h"

uint64_t snes_line_end_event(const Snes* snes, uint64_t end, int hdma_off) {
  if (snes->hIrqEnabled || snes->vIrqEnabled) return end;
  if (!(hdma_off >= 0 ? hdma_off != 0 : snes_beam_hdma_off(snes))) return end;
  // `end` closes line v; the k-th line end after it closes line v + k.
  const uint32_t v = snes->vPos;
  uint32_t last = std::min<uint32_t>(v + kLineEndEventLines, kLinesPerFrame - 1);
  if (snes->autoJoyEnabled && v < kVblankStartLine) last = std::min<uint32_t>(last, kVisibleLines);
  return last > v ? end + uint64_t(last - v) * kClocksPerLine : end;
}

namespace {

// The events scheduled anew for a run after the console was brought up to
// `clock` (snes_schedule_events): the next clock, 0 where the next
// instruction must catch up whatever it takes (a run that catches up after
// every instruction, or the beam held). Inside a batch nothing sees the
// clock (what could, a register or port access, charges the batch and
// brings the console up first, refresh included, and ends the batch), so
// the refresh pauses before the beam's event may as well be charged by the
// catch-up after the batch's last instruction (see snes_schedule_run_to).
// The APU's batch counts the instructions' clocks without the pauses, so
// its clock stays as it is. A batch that ends earlier for another reason,
// past a pause, meets the refresh slot after its last instruction and is
// caught up there, as one instruction going alone would be. The HDMA point
// and quiet line ends are passed over in runs that batch; with the APU's
// share its batch falling due is an event (without it, on SA-1 boards with
// the frame time line, the APU is not brought up here at all).
// (A run's first events: snes_run_begin_batches, which has found a run
// that batches, no beam hold and the APU's batch short of full.)
inline uint64_t run_schedule(const Snes* snes, const SnesRun& run, uint64_t clock, bool apu) {
  if (!run.by_events || g_snes_beam_hold) {
    snes_schedule_now();
    return 0;
  }
  return snes_schedule_events(snes, {clock, run.batches, apu});
}

// The slots of a run that goes on past the frame driver's deadline at
// `clock`, the refresh unit's next pause `due` and the deadline `hold`
// found (see snes_run_begin_past_deadline; kSlotNone where the deadline's
// work has yet to move it on): the beam's kept while it lies ahead, else
// found anew (passing over the line's HDMA point where the run is blind to
// it, and past the quiet line ends whatever the hold: the run goes on
// through the deadlines), the APU batch's from the batch, short of full.
[[gnu::always_inline]] inline void past_deadline_slots(const Snes* snes, uint64_t clock, uint64_t due, uint64_t hold,
                                                      bool apu, bool hdma_blind) {
  SnesScheduler& s = g_snes_sched;
  uint64_t beam = s.at[kSlotBeam];
  // (A slot kept at the line's HDMA point is found anew where the run is
  // blind to it.)
  const bool at_hdma_point = snes->vPos <= kVisibleLines && snes->hPos < kHdmaPointH &&
                             beam == snes->beamClock - snes->hPos + kHdmaPointH;
  if (beam <= clock || (hdma_blind && at_hdma_point)) beam = snes_beam_next_event(snes, true, kSlotNone, hdma_blind);
  const uint64_t batch = apu ? snes_apu_batch_due_at<true>(clock) : kSlotNone;
  s.at[kSlotRefresh] = due;
  s.at[kSlotBeam] = beam;
  s.at[kSlotApu] = batch;
  s.next = std::min(std::min(due, beam), std::min(batch, hold));
}

// The whole catch-up of a run that reached the console's next event
// (snes_run_until's): the console processed up to the clock, the beam not
// past the hold, and counted.
inline void run_whole_catch_up(Snes* snes, uint64_t* clock, uint64_t* publish, bool apu) {
  snes_schedule_brought_up();
  g_snes_sched.catch_ups++;
  SnesProcessAsk ask;
  ask.hold = snes_beam_hold_at();
  ask.publish = publish;
  ask.apu = apu;
  snes_process_events(snes, clock, ask);
}

}  // namespace

void snes_run_begin_batches(const SnesRun& run, uint64_t* clock) {
  Snes* const snes = g_snes;
  if (!snes || g_snes_beam_hold) return;
  if (run.to_deadline && !(snes_deadline_at() > *clock)) return;  // (the run ends at once)
  const bool apu = snes_apu_share(run.sa1_board);
  if (apu && snes_apu_batch_full()) return;
  // (Where the refresh unit cannot tell its next pause without a charge,
  // the one that owes nothing comes first: the events are then scheduled
  // once, from the point it leaves.)
  // (The slot found once where no charge moves the point.)
  const uint64_t line_start = snes->beamClock - snes->hPos;
  uint64_t due = snes_refresh_due_from(*clock, line_start);
  if (!due && (snes_refresh_point_at(*clock) || snes_refresh_free_at(*clock, line_start))) {
    snes_refresh_charge_at(clock);
    due = snes_refresh_due_from(*clock, snes->beamClock - snes->hPos);
  }
  const uint64_t next = snes_schedule_events_due<true>(snes, {*clock, true, apu}, due);
  if (next < *clock + kRunBeginMinClocks) snes_schedule_now();
}

void snes_run_begin_past_deadline(const SnesRun& run, uint64_t* clock, bool hdma_blind) {
  Snes* const snes = g_snes;
  const uint64_t hold = g_snes_sched.at[kSlotDeadline];
  if (!run.batches || !snes || g_snes_beam_hold || !(hold > *clock) || hold == kSlotNone) {
    snes_run_begin(run, clock);
    return;
  }
  const bool apu = snes_apu_share(run.sa1_board);
  if (apu && snes_apu_batch_full()) return;
  const uint64_t due = snes_refresh_due_from(*clock, snes->beamClock - snes->hPos);
  if (!due) {
    snes_run_begin_batches(run, clock);
    return;
  }
  past_deadline_slots(snes, *clock, due, hold, apu, hdma_blind);
}

bool snes_run_step_to_deadline(const SnesRun& run, uint64_t* clock, uint64_t* publish, uint64_t cost, bool capped,
                               bool hdma_blind) {
  Snes* const snes = g_snes;
  if (capped || !snes || !run.by_events || !run.to_deadline) {
    snes_run_step<false>(run, clock, publish, cost, capped);
    return false;
  }
  const uint64_t hold = snes_beam_hold_at();
  const bool apu = snes_apu_share(run.sa1_board);
  if (apu) snes_apu_batch_add(cost);
  if (*clock < hold) {
    // Short of the hold: the step as snes_run_step has it, whose whole
    // catch-up reaches the hold where the refresh pause the step passed is
    // owed (where that pause takes the clock to the beam's event or the
    // hold, snes_process_pauses declines: the whole catch-up follows).
    const uint64_t next = snes_schedule_next();
    if (*clock < next) {
      snes_run_lag(run, *clock, publish);
      return false;
    }
    const uint64_t beam = snes_beam_or_hold();
    if (next && !run.has_chip && *clock < beam &&
        !(*clock >= snes_refresh_next_pause() && *clock + kRefreshClocks >= beam)) {
      snes_run_until<false>(run, clock, publish, apu, false);
      if (*clock < hold) return false;
    } else {
      run_whole_catch_up(snes, clock, publish, apu);
      if (*clock < hold) {
        run_schedule(snes, run, *clock, apu);
        return false;
      }
    }
  } else {
    // (What the deadline stop and the settling at the deadline leave.)
    snes_schedule_brought_up();
    SnesProcessAsk ask;
    ask.hold = hold;
    ask.publish = publish;
    ask.apu = apu;
    snes_process_events(snes, clock, ask);
  }
  snes_apu_catch_up_to(*clock, true);
  // The events after the deadline, whose slot the deadline's work moves on.
  // (The refresh unit's next pause from the charge just made at the clock:
  // the beam's walk since moved its line start by whole lines.)
  const uint64_t due = g_snes_beam_hold || (apu && snes_apu_batch_full()) ? 0 : snes_refresh_free_until(*clock);
  if (due)
    past_deadline_slots(snes, *clock, due, kSlotNone, apu, hdma_blind);
  else
    snes_schedule_now();
  return true;
}

template <bool kWatched>
void snes_run_until(const SnesRun& run, uint64_t* clock, uint64_t* publish, bool apu, bool capped) {
  if (kWatched && snes_run_stop_at_deadline(run, *clock, publish, capped)) return;
  if (!kWatched && snes_schedule_next() && !run.has_chip) {
    const uint64_t beam = snes_beam_or_hold();
    if (*clock < beam && snes_process_pauses(g_snes, clock, publish, apu, beam)) return;
  }
  Snes* const snes = g_snes;
  if (!snes) {
    snes_schedule_brought_up();
    g_snes_sched.catch_ups++;
    *publish = *clock;
    if (apu) snes_apu_batch_run(nullptr, *clock, snes_apu_batch_size());  // (dropped: no console)
    return;
  }
  run_whole_catch_up(snes, clock, publish, apu);
  // The frame driver's run whose clock reached its deadline (here once the
  // refresh pause is charged) ends before its next instruction: no next
  // event to find (0 is also what the end of the run leaves).
  if (run.to_deadline && *clock >= snes_beam_hold_at())
    snes_schedule_now();
  else
    run_schedule(snes, run, *clock, apu);
}
template void snes_run_until<false>(const SnesRun&, uint64_t*, uint64_t*, bool, bool);
template void snes_run_until<true>(const SnesRun&, uint64_t*, uint64_t*, bool, bool);

void snes_catch_up_behind(uint64_t* clock, uint64_t* publish) {
  Snes* const snes = g_snes;
  snes_schedule_brought_up();
  if (!snes) return;
  // (The pauses first, then the beam to the clock they leave, or to the
  // deadline's hold.)
  snes_catch_up(snes, clock, {kCatchUpRefresh, UINT64_MAX, publish});
  snes_catch_up(snes, clock, {kCatchUpBeam, snes_beam_hold_at()});
}

void snes_run_idle_to(uint64_t* clock, uint64_t* publish, uint64_t target) {
  Snes* const snes = g_snes;
  if (target <= *clock) return;
  const uint64_t clocks = target - *clock;
  *clock = target;
  *publish = target;
  snes_refresh_exempt();
  const bool apu = snes_apu_share(snes && snes->cart && snes->cart->type == kCartSa1);
  if (apu) snes_apu_batch_add(clocks);
  if (!snes) {
    if (apu) snes_apu_catch_up_to(*clock);
    return;
  }
  SnesProcessAsk ask;
  ask.apu = apu;
  ask.idle = true;
  snes_process_events(snes, clock, ask);
}

void snes_run_skip_to(uint64_t* clock, uint64_t target) {
  snes_apu_batch_add(target - *clock);
  for (int i = 0; i < 64 && snes_apu_batch_pending() > 0; i++) {
    const uint64_t piece = std::min<uint64_t>(snes_apu_batch_pending(), kSkipApuPiece);
    const uint64_t rest = snes_apu_batch_pending() - piece;
    snes_apu_batch_set_pending(piece);
    snes_apu_catch_up_to(*clock);
    snes_apu_batch_set_pending(rest);
  }
  *clock = target;
  snes_sync_master_clock(g_snes, target);
}
