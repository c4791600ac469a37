// One batch of plain instructions run and charged, inline at the run
// loop's top (run.cpp); batch.cpp keeps the batches' stop tables and their
// record.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "cpu/interp816.h"
#include "runtime/bridge/run_step.h"
#include "snes/base/timing.h"
#include "snes/console_time.h"

namespace bridge {

// The opcodes that end each kind of run's batches (batch.cpp, see
// make_batch_stops): a scheduler loop's, a plain run's (one that watches
// the stack: see run_batch), the frame driver's and an interrupt run's.
extern const std::array<uint8_t, 256> kBatchStops, kBatchStopsPlain, kBatchStopsPlainWatched, kBatchStopsMain,
    kBatchStopsInterrupt;

// The stops of a run's batches.
inline const uint8_t* batch_stops_for(const RunParams& rp) {
  return rp.until_q()     ? kBatchStopsMain.data()
         : rp.interrupt() ? kBatchStopsInterrupt.data()
         : rp.plain()     ? kBatchStopsPlain.data()
                          : kBatchStops.data();
}

// A batch of plain instructions from the loop's top (see kBatchStops),
// where the checks there and after an instruction come out the same for
// each of them: a run with a deadline past a plain instruction's reach,
// no IRQ waiting for an I flag a plain instruction cannot clear, out of
// bank $C0, past the first instruction where the run reports the PC that
// follows it, the console catching up by events (the batch notes the run's first PCs as the loop does). Counts
// the plain instructions as the loop would. Returns kBatchNone when the
// interpreter ran nothing, kBatchPlain when it ran
// plain instructions only, kBatchLast when an instruction for the loop to
// look at ended the batch: that one run and its time charged, with pc24,
// s_before and op set.
enum BatchResult { kBatchNone, kBatchPlain, kBatchLast };
[[gnu::always_inline]] inline BatchResult run_batch(Run& r, CpuState* cpu, const RunParams& rp, uint32_t& pc24, uint16_t& s_before, uint8_t& op) {
  Interp816* const ip = r.ip;
  const uint64_t m = cpu->master_cycles;
  const uint64_t due = snes_schedule_run_to();
  Interp816Batch& b = s_batch.record;
  b.stop_ops = r.batch_stops;
  b.stops_fixed = true;  // (every table here is a constant)
  b.budget = due > m ? due - m : 0;
  b.max_steps = uint32_t(std::min<long>(r.cap - r.j - 1, 1L << 30));
  // A plain run ends at the RTS or RTL that leaves S above the run's exit
  // mark. Instead of stopping at every return, the batch watches the
  // stack: such a return's last pull reads the byte at the new S, in bank
  // 0 above the mark, with the record's S already moved there (the pulls
  // move it before each read). Low work RAM reads come through
  // read_low_ram, which ends the batch on a byte read in the watched range
  // at the record's S (the game's variables above the mark, read at any
  // other address, do not end it); the rest of bank 0
  // below $8000 (registers, $6000-$7FFF) reaches the bus only through the
  // callbacks' general path, which ends the batch anyway. S stays below
  // $8000 (ROM, read from pages) throughout: at most 4 bytes pulled a step
  // (RTI) bound the steps, counted from page 1 at the lowest (where XCE may
  // put S), and TXS and TCS, the only free moves of S, end the batch. A
  // pre-opcode hook may move any register: no watch then (save one whose
  // quirks record says it leaves the stack as the plain instruction does).
  uint32_t watch_lo = 0x10000;
  if (r.stack_watch && ip->s <= 0x7FFB) {
    b.stop_ops = kBatchStopsPlainWatched.data();
    b.max_steps = std::min<uint32_t>(b.max_steps, (0x7FFFu - std::max<uint32_t>(ip->s, 0x1FF)) / 4);
    watch_lo = uint32_t(rp.exit_s) + 1;
  }
  b.trail = r.head + r.nhead;
  b.trail_room = uint32_t(8 - r.nhead);
  b.write_mark = r.base_w;
  b.mark2 = r.base_d;
  s_bus.cycles = 0;
  s_bus.master = 0;
  s_bus.first_read = 0xCB;
  s_bus.cpu = cpu;
  s_bus.on = true;
  cpu->sync_cycles = m;
  s_batch.stop = 0;
  s_batch.on = true;
  s_wait.polled = false;
  b.watch_lo = watch_lo;
  b.watch_len = 0x10000 - watch_lo;
  s_batch.watch_s = &ip->s;
  const bool chip_pages = r.has_chip && chip_pages_for_batch(ip);
  s_batch.run = &r;
  interp816_run_batch(ip, &b);
  // (The reads the batch's own steps logged, taken before anything looks
  // at the marks: see Interp816Batch::log.)
  if (b.log_count) batch_log_take(b.steps);
  b.watch_lo = 0x10000;
  b.watch_len = 0;
  batch_charge_over(cpu);
  s_batch.run = nullptr;
  if (chip_pages) ip->read_pages = nullptr;
  s_batch.on = false;
  s_bus.on = false;
  if (!b.steps && !b.last) return kBatchNone;
  r.nhead += int(std::min(b.steps, b.trail_room));
  r.total += b.steps;
  if (rp.until_q() && b.write_step) {
    r.j = long(b.steps - b.write_step) + 1;
    r.base_w = b.write_mark;
    r.base_d = b.mark2;
  } else {
    r.j += b.steps;
  }
  if (!b.last) return kBatchPlain;
  pc24 = g_interp816_cur_pc;
  s_before = b.last_sp;
  op = s_bus.first_read;
  const int c = b.last_cycles < 1 ? 1 : b.last_cycles;
  const uint64_t cost = charge_insn(cpu, c);
  after_step<false>(r, cpu, cost);
  return kBatchLast;
}

}  // namespace bridge
