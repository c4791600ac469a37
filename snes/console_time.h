// The console's time as the rest of the program meets it: the one header
// outside snes/ sees of the scheduler, the DRAM refresh unit, the catch-up
// and the APU's time (their own headers, snes/scheduler.h, snes/refresh.h
// and snes/apu_time.h, hold what only the console uses). The records are
// here for the inline verbs; only these files change them.
#pragma once
#include <algorithm>
#include <cstdint>

#include "snes/audio/apu.h"
#include "snes/audio/audio_trace.h"
#include "snes/base/timing.h"
#include "snes/cart.h"
#include "snes/snes.h"

// ==== the APU's time (snes/apu_time.cpp) ====
// The APU's time as the CPU side keeps it: one record, and this section
// with snes/apu_time.{h,cpp} the only code that writes it. Every other part
// reads it and changes it through the functions here: the bridge adds its
// runs' clocks to the batch, which is handed to the APU here (how it is run
// is chosen beside the record, snes_apu_batch_hand_over), the bus counts
// its accesses, the frame driver opens and closes frames, and the snapshot
// puts the fields back.
//
// What the record keeps, from the CPU's clock to the SPC700's cycles:
//   - the batch: the CPU's master clocks not yet counted towards the APU;
//     it falls due once `batch_size` are pending (its slot in the
//     console's scheduler, below, is the clock it does);
//   - the debt: SPC700 cycles counted towards the APU and not yet handed to
//     it (the batch's clocks turned into cycles, and the wall-clock
//     fallback); a catch-up takes its whole cycles;
//   - the frame line: where the APU's cycle line stands against the CPU's
//     master clock (each frame's start, the extended timing's anchors, the
//     last sync);
//   - the bus's activity counts, which pace the APU off the frame line.
// The cycles a unit has been handed and not yet run are the unit's own
// (Apu::owedCycles, snes/audio/apu.h): each APU record keeps them, as it
// keeps its own cycle count.
struct SnesApuTime {
  // SPC700 cycles counted towards the APU and not yet handed to it.
  double debt = 0;
  // The frame line.
  uint8_t frame_valid = 0;          // the frame line holds (set at each frame start)
  uint8_t extended = 0;             // the extended frame timing is on
  uint64_t frame_start_master = 0;  // the master clock at which the frame started
  // The extended timing's anchors: the frame's start (master clock, APU
  // cycle), the next frame's start cycle and the last frame's length.
  uint64_t frame_clock[4] = {};
  uint64_t last_sync_master = 0;  // the master clock of the last sync
  uint64_t last_sync_cycles = 0;  // port_count at the last sync
  // The bus's activity, 256 a register access: every access, and those to
  // the APU ports (which pace the APU off the frame line).
  uint64_t bus_count = 0;
  uint64_t port_count = 0;
  // The batch. (Not the record's first field: with the field every CPU
  // instruction adds to at offset 0, GCC keeps the record's address in a
  // register in the bridge's run loop, an instruction more per step.)
  uint64_t pending = 0;        // master clocks not yet counted towards the APU
  uint64_t batch_size = 1024;  // the batch falls due at this many pending (0: at once)
};
inline SnesApuTime g_snes_apu_time;

// ---- the batch ----
// The clock at which the batch of a CPU now at `clock` falls due, every
// clock from here on counting towards it; 0 once it is full. kOpen: the
// caller has found the batch short of full.
template <bool kOpen = false>
inline uint64_t snes_apu_batch_due_at(uint64_t clock) {
  const uint64_t pending = g_snes_apu_time.pending, size = g_snes_apu_time.batch_size;
  return !kOpen && pending >= size ? 0 : clock + (size - pending);
}
inline void snes_apu_batch_add(uint64_t clocks) { g_snes_apu_time.pending += clocks; }
inline uint64_t snes_apu_batch_pending() { return g_snes_apu_time.pending; }
// Placed by hand (the scheduler's snes_apu_batch_set_pending, which
// re-schedules the batch's slot).
inline void snes_apu_batch_put_pending(uint64_t clocks) { g_snes_apu_time.pending = clocks; }
inline void snes_apu_batch_set_size(uint64_t clocks) { g_snes_apu_time.batch_size = clocks; }
// The batch (not empty) taken and handed to the APU of `snes` at the CPU's
// clock `master`, the one place the CPU side hands it over. How it is run
// is chosen here: on SA-1 boards, and with port writes placed on the
// extended frame line, the APU is synced to the clock (the host's sync,
// SnesApuHost); else the clocks are counted as SPC700 cycles and caught up,
// and with `owe` (nothing looks at the APU before its next use), on the
// frame line or while a CPU run drives the APU (the host's flag), the
// cycles are owed to the unit rather than run.
struct Snes;
void snes_apu_batch_hand_over(Snes* snes, uint64_t master, bool owe);
// Tests: off, `owe` is ignored and the batch always run.
void snes_apu_set_owed_for_tests(bool on);
// The most cycles a sync of the APU to the CPU's clock may run (or owe).
constexpr int kApuSyncStepLimit = 0x100000;
// The sync of `apu` to the master clock `m` on the frame line (`frames`
// frames completed), its cycles owed to the unit rather than run
// (apu_oweToGuestCycle): true, the cycles owed counted by the audio trace
// as the port sync's; false, owing nothing, where the sync must run (a
// port write queued, more than kApuSyncStepLimit cycles to go).
struct Apu;
bool snes_apu_owe_sync(Apu* apu, uint64_t m, uint64_t frames);
// Whether the batch has reached its size.
inline bool snes_apu_batch_full() { return g_snes_apu_time.pending >= g_snes_apu_time.batch_size; }
// Whether it falls due: full, with something in it.
inline bool snes_apu_batch_due() { return g_snes_apu_time.pending && snes_apu_batch_full(); }

// ---- the debt ----
inline double snes_apu_debt() { return g_snes_apu_time.debt; }
// `cycles` more SPC700 cycles counted towards the APU.
inline void snes_apu_owe(double cycles) { g_snes_apu_time.debt += cycles; }
// The whole cycles of the debt one catch-up hands the APU (at most
// 10,000), taken off it.
inline uint32_t snes_apu_debt_take() {
  double debt = g_snes_apu_time.debt;
  if (!(debt > 0)) debt = 0;
  if (debt > 10000) debt = 10000;
  const uint32_t n = uint32_t(debt);
  g_snes_apu_time.debt = debt - n > 0.0 ? debt - n : 0.0;
  return n;
}
// Nothing owed (a console reset, an upload that starts the APU afresh).
void snes_apu_debt_clear();

// ---- the frame line ----
// The SPC700 cycle on the frame line of the master clock `m`, `frames`
// frames having been completed.
inline uint64_t snes_apu_time_target_cycle(uint64_t m, uint64_t frames) {
  const SnesApuTime& t = g_snes_apu_time;
  if (t.extended) {
    const uint64_t elapsed = m > t.frame_clock[0] ? m - t.frame_clock[0] : 0;
    return t.frame_clock[1] + elapsed * kApuCyclesPerFrame / kClocksPerFrame;
  }
  uint64_t elapsed = m > t.frame_start_master ? m - t.frame_start_master : 0;
  if (elapsed > kClocksPerFrame - 1) elapsed = kClocksPerFrame - 1;
  return frames * kApuCyclesPerFrame + elapsed * kApuCyclesPerFrame / kClocksPerFrame;
}
// A frame starts at the master clock `m`: the frame line holds from here.
void snes_apu_time_begin_frame(uint64_t m);
// The frame that started last ends at the master clock `m`, `frames`
// frames being completed with it: the SPC700 cycle the APU runs to (with
// the extended timing, the frame's own length, at least one frame's
// cycles, which becomes the next frame's start).
uint64_t snes_apu_time_end_frame(uint64_t m, uint64_t frames);
void snes_apu_time_set_extended();
// The APU brought up with the CPU at the master clock `m`.
inline void snes_apu_time_synced(uint64_t m) { g_snes_apu_time.last_sync_master = m; }
// The APU-port activity since the last sync, taken (the next sync counts
// from here).
uint64_t snes_apu_time_take_port_activity();
// Every bus count starts over, and the frame line is dropped; `now` is the
// master clock from which the time is counted.
void snes_apu_time_reset(uint64_t now);
// Put back (a snapshot): the last sync, the frame's start, whether the
// frame line holds, the bus's counts.
struct SnesApuTimeSaved {
  uint64_t last_sync_cycles, last_sync_master, frame_start_master;
  bool frame_valid;
  uint64_t bus_count, port_count;
};
SnesApuTimeSaved snes_apu_time_saved();
void snes_apu_time_restore(const SnesApuTimeSaved& s);

// ---- the bus's activity ----
// A register access of the CPU's bus (not one of the APU ports).
[[gnu::always_inline]] inline void snes_apu_time_count_access() { g_snes_apu_time.bus_count += 256; }
// A register access at `address`: an APU port ($2140-$217F) counts for the
// pacing too.
[[gnu::always_inline]] inline void snes_apu_time_count_reg(uint16_t address) {
  g_snes_apu_time.bus_count += 256;
  if (address >= 0x2140 && address < 0x2180) g_snes_apu_time.port_count += 256;
}

// APU catch-up: runs the owed cycles (at most 10,000); returns the debt left.
// Callers hold the APU lock. Inline, as the bridge calls it after every run.
namespace snes_detail {
inline uint64_t catchup_calls = 0;
inline uint64_t catchup_cycles = 0;
}  // namespace snes_detail
// The whole cycles of the debt one catch-up runs (snes_apu_debt_take),
// counted.
inline uint32_t snes_take_apu_debt() {
  const uint32_t n = snes_apu_debt_take();
  snes_detail::catchup_calls++;
  snes_detail::catchup_cycles += n;
  return n;
}
inline double snes_catchupApu(Snes* snes) {
  audio_trace_set_producer(1);
  const uint32_t n = snes_take_apu_debt();
  if (snes->apu) apu_run_cycles(snes->apu, n);
  audio_trace_set_producer(0);
  return snes_apu_debt();
}
// The same catch-up with its cycles owed to the unit (Apu::owedCycles)
// rather than run; the debt comes out as snes_catchupApu leaves it.
inline double snes_catchupApu_owed(Snes* snes) {
  const uint32_t n = snes_take_apu_debt();
  if (snes->apu) apu_owe_cycles(snes->apu, n);
  audio_trace_set_producer(0);
  return snes_apu_debt();
}
// The owed catch-up a sync runs after the batch's: under one whole cycle
// of debt it takes no cycles and leaves the debt as it is, only counted.
inline void snes_catchupApu_owed_sync(Snes* snes) {
  if (snes_apu_debt() >= 1.0)
    snes_catchupApu_owed(snes);
  else
    snes_detail::catchup_calls++;
}
// The APU of `snes` up to the CPU's present time, the APU lock held. A
// unit with a port write placed is owed nothing (see Apu::owedCycles); on
// the frame line with nothing placed on the APU's time line there is
// nothing to run to but what the unit is owed, so the sync ends there.
inline void snes_apu_sync_locked(Snes* snes) {
  Apu* const apu = snes ? snes->apu : nullptr;
  if (!apu || !g_snes_apu_host.sync) return;
  if (g_snes_apu_time.frame_valid && !apu->anchorValid) return apu_settle(apu);
  g_snes_apu_host.sync(apu);
}

// ==== DRAM refresh (snes/refresh.cpp) ====
// DRAM refresh as the CPU sees it: the console's model of the pauses owed
// to the CPU's master clock. The model is one unit, SnesRefresh: its charge
// point, the beam's H there and the two stretches it keeps to charge fast
// are written here and in snes/refresh.{h,cpp} only; what the rest of the
// program needs to know of it (where the next pause falls, how far a run
// may go past the pauses) it asks through the queries below (the unit's
// own arithmetic and the console's queries: snes/refresh.h).

// The stretch of clocks after a charge point in which no refresh is
// reached: from the point and the beam's line start (beamClock - hPos, which
// steps a line at a time) it holds while both stay. Most charges come a few
// clocks apart, before the line's refresh: they only move the point on,
// with the beam's H found from `origin` (the clock at which the point's line
// had H 0; a point past the line's refresh reaches into the next line).
// `limit` is the first clock at which a refresh would be owed.
struct RefreshHCache {
  uint64_t at, key, origin, limit;
};
// The stretch of CPU clocks [from, from + len) in which the charge last
// found no refresh owed from its point on, and the last clock translated
// code's blocks charged inside it without moving the point (see
// snes_refresh_charge_quick); len 0: none. Dropped wherever the beam is
// placed, and whenever the charge point is set from outside.
struct SnesRefreshFree {
  uint64_t from = 0, len = 0, last = 0;
};
// DRAM refresh: once a line, as the beam passes H 538, the CPU stops for 40
// master clocks. Charged for the CPU's work since the last charge point
// (none yet, or a clock behind it, only sets the point; a gap of more than
// a few seconds is not work and only moves it): each refresh the beam
// reaches while the CPU works adds 40 clocks, which move the work after it
// on. `phase` keeps the beam's H at the charge point.
struct SnesRefresh {
  uint64_t point = 0;  // the CPU clock charged up to (0: none yet)
  uint64_t phase = 0;  // the beam's H at `point`
  RefreshHCache stretch{~0ull, 0, 0, 0};
  SnesRefreshFree free;
};
inline SnesRefresh g_snes_refresh;
// Moves the charge point on to m inside the cached stretch (nothing owed).
inline void snes_refresh_move_point(RefreshHCache& hc, uint64_t m) {
  g_snes_refresh.point = m;
  const uint32_t h = uint32_t(m - hc.origin);
  g_snes_refresh.phase = h >= kClocksPerLine ? h - kClocksPerLine : h;
  hc.at = m;
}
// Out of line: the charge when the cached stretch does not hold, which also
// finds the next one.
uint32_t snes_refresh_charge_miss(uint64_t* clock, uint64_t key);
inline uint32_t snes_refresh_charge_at(uint64_t* clock) {
  const uint64_t m = *clock;
  const uint64_t key = g_snes ? g_snes->beamClock - g_snes->hPos : 0;
  RefreshHCache& hc = g_snes_refresh.stretch;
  if (hc.at == g_snes_refresh.point && hc.key == key && m >= hc.at && m < hc.limit) [[likely]] {
    snes_refresh_move_point(hc, m);
    return 0;
  }
  return snes_refresh_charge_miss(clock, key);
}
// The charge at the start of each block of translated code: while the
// clock stays inside the stretch the last miss found free of refreshes
// (g_snes_refresh.free; one unsigned compare, which a clock that went back
// fails as well), nothing is owed and the point is left where it is, the
// clock noted as `last`. The point stands for the one at `last`: from either
// to any later clock the charges find the same refreshes at the same clocks
// (none lies between them, and the beam's H at a clock depends only on its
// line start, which moves by whole lines unless the beam is placed). What
// reads the point or phase itself, or could tell the two apart, first moves
// it on to `last` (snes_refresh_settle_inline): the charge outside the cached
// stretch, snes_refresh_state_get, a beam placed by hand. The cache still
// holds inside the stretch: it is replaced only by a miss, which finds the
// next stretch, and set from outside only by snes_refresh_state_set or
// snes_refresh_exempt, which drop it.
[[gnu::always_inline]] inline void snes_refresh_charge_quick(uint64_t* clock) {
  const uint64_t m = *clock;
  SnesRefreshFree& f = g_snes_refresh.free;
  if (m - f.from < f.len) [[likely]] {
    f.last = m;
    return;
  }
  // (The miss first tries the cached stretch itself, as the inline charge
  // would.)
  snes_refresh_charge_miss(clock, g_snes ? g_snes->beamClock - g_snes->hPos : 0);
}
// The cached stretch's limit as it stands: the clock at which the last
// charge found the next pause due (0: none found).
inline uint64_t snes_refresh_next_pause() { return g_snes_refresh.stretch.limit; }
// Running past the pauses. A pause only adds 40 clocks to the CPU's clock
// at the first instruction ending at or past it, so a run of instructions
// that nothing looks at may go on past the pauses that fall before the
// next other event E and have them charged after its last instruction
// (counting from the work since the point, the charge finds the same
// pauses owed). Only where the run stops must not move: the first
// instruction whose clock with the pauses reaches E. The k-th pause from
// the point P (the next pause, as the last charge found it) is owed from
// clock L(k) = P + (k - 1) * (line - 40) on, counted without the pauses:
// an instruction ending at clock c in [L(k), L(k + 1)) ends at c + 40k
// once they are charged. The first to reach E is then the first to reach
// max(L(k), E - 40k) for the first k where that lies below L(k + 1):
// E - 40k < L(k + 1) is E - P < k * line, so k is (E - P) / line + 1, and
// every stretch before lies wholly below E. Returns that clock (counted
// without the pauses); P itself where E comes no later than P.
inline uint64_t snes_refresh_run_past(uint64_t event) {
  const uint64_t pause = g_snes_refresh.stretch.limit;
  if (event <= pause) return pause;
  const uint64_t k = (event - pause) / kClocksPerLine + 1;
  const uint64_t at = pause + (k - 1) * (kClocksPerLine - kRefreshClocks);
  const uint64_t pauses = kRefreshClocks * k;
  return std::max(at, event > pauses ? event - pauses : 0);
}

// Charged to the CPU's clock (g_snes_cpu_clock): the CPU cycles it took.
uint32_t snes_refresh_charge();
// The charge point and the beam's H there, read and set from outside (a
// snapshot, a new console).
void snes_refresh_state_get(uint64_t* phase, uint64_t* chargedUpTo);
void snes_refresh_state_set(uint64_t phase, uint64_t chargedUpTo);

// ==== catching up ====
// Bringing parts of the console to the CPU's master clock, for the callers
// that need a given part there (the register reads and writes, the
// coprocessor ports, the settling of a console left behind); a running CPU
// that reached the console's next event has the console decide what fell
// due instead (snes_process_events, the scheduler's own: snes/scheduler.h).
// snes_catch_up runs the steps it is asked for in one fixed order:
//   1. refresh: the DRAM refresh pauses owed are charged to the CPU clock
//      (which can move it), and the clock is published to the chips;
//   2. beam: the beam (line ends, HDMA, IRQs, auto-joypad) up to the clock,
//      or up to the hold when that comes first;
//   3. chips: the cartridge's coprocessors up to the clock.
enum SnesCatchUpStep : unsigned {
  kCatchUpRefresh = 1u << 0,
  kCatchUpBeam = 1u << 1,
  kCatchUpChips = 1u << 2,
};

struct SnesCatchUp {
  unsigned steps;
  uint64_t beam_hold = UINT64_MAX;  // the beam stops here (a scanline deadline)
  uint64_t* publish = nullptr;      // refresh: the clock the chips follow
};

inline void snes_catch_up(Snes* snes, uint64_t* clock, const SnesCatchUp& c) {
  if (c.steps & kCatchUpRefresh) {
    snes_refresh_charge_at(g_snes_cpu_clock);  // snes_refresh_charge, inline
    if (c.publish) *c.publish = *clock;
  }
  const uint64_t t = *clock;
  if (c.steps & kCatchUpBeam) snes_sync_master_clock(snes, t < c.beam_hold ? t : c.beam_hold);
  if (c.steps & kCatchUpChips) cart_sync_coprocessors(snes->cart, t);
}

// ==== the scheduler (snes/scheduler.cpp) ====
// The console's scheduler: the clocks at which a running CPU must stop and
// let the console catch up, each kept by the part that owns it, and the
// processing of what fell due.
//
// An interpreted run steps while the CPU's master clock is before `next`,
// then the console processes what fell due (translated code brings up what
// it touches itself, and the run that called it processes the events anew
// after it). Each owner keeps its
// own slot: the beam (its next line end, HDMA point, IRQ position or
// auto-joypad start), the DRAM refresh unit (its next pause, above),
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

// ---- the console behind the CPU's clock ----
// Between two events a run may leave the console behind its clock (every
// stretch without an event gives the same console however it is cut up);
// whatever can see or change the console first brings it up.
inline void snes_schedule_left_behind() { g_snes_sched.behind = true; }
inline bool snes_schedule_is_behind() { return g_snes_sched.behind; }

// ---- the APU's batch (its clocks kept in the APU's time, above) ----
// A running CPU adds the clocks of its instructions (and of the time it
// skips or idles through) to the batch. Once it is full it falls due, which
// is the APU batch's slot: the console's processing then hands it to the
// APU (snes_apu_batch_hand_over, above), which takes the pending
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
inline bool snes_chips_running() { return g_snes_sched.at[kSlotChips] != kSlotNone; }
// The board's chips after an instruction of a run that stands before `next`.
[[gnu::always_inline]] inline void snes_chips_follow(Cart* cart, uint64_t clock) {
  if (snes_chips_running()) cart_sync_coprocessors(cart, clock);
  else cart->chipsDue = clock;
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
