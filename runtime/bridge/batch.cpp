// The run loop's batches of plain instructions: the opcodes that end them
// for each kind of run, the batch record, and one batch run and charged.
#include "runtime/bridge/run_step.h"

#include <algorithm>
#include <array>

#include "runtime/bodies/dispatch.h"
#include "cpu/interp816.h"
#include "cpu/op65816.h"
#include "snes/scheduler.h"
#include "snes/base/timing.h"

namespace bridge {

namespace {
// Where the loop would do no more between instructions than charge their
// time, the interpreter runs them back to back (interp816_run_batch). A
// batch ends before an opcode the loop looks at (kOpClass), one that can
// change the program bank (the polled-byte check watches bank $C0), WAI
// and STP, and after the first instruction whose bus callbacks reach past
// plain memory: those charge the batch's instructions first
// (batch_charge), so whatever the access sees or changes finds the clocks
// as the loop would have left them. Reads of plain memory see no clock;
// where one moves the dynamic-value epoch the batch notes the step, as
// the loop's progress test would.
// What the loop does after an opcode depends on the run: RTS and RTL end
// only a plain run (its exit test), RTI an interrupt run, and the bank
// watch belongs to the frame driver's runs (until quiescent). Each run
// stops its batches at its own set; the rest run on.
// A plain run's batch may instead watch the stack (see run_batch): then TXS
// and TCS, which can move S anywhere, end it in place of RTS and RTL.
// The calls ask (2): a remembered one goes on inside the batch (see
// g_dispatch_pass_calls below).
constexpr auto make_batch_stops(bool plain, bool interrupt, bool bank_watch, bool stack_watch = false) {
  std::array<uint8_t, 256> t{};
  for (int op = 0; op < 256; op++) {
    const OpInfo& o = kOpInfo[op];
    if (o.jumps_indirect() || o.halts()) t[op] = 1;
    if (o.calls()) t[op] = 2;
    if (plain && !stack_watch && o.returns()) t[op] = 1;
    if (plain && stack_watch && o.loads_sp()) t[op] = 1;
    if (interrupt && o.is("RTI")) t[op] = 1;
    // The opcodes that can change the program bank (the calls among them
    // still ask).
    if (bank_watch && o.moves_bank() && !t[op]) t[op] = 1;
  }
  return t;
}
constexpr std::array<uint8_t, 256> kBatchStops = make_batch_stops(true, true, true);
constexpr std::array<uint8_t, 256> kBatchStopsPlain = make_batch_stops(true, false, false);
constexpr std::array<uint8_t, 256> kBatchStopsPlainWatched = make_batch_stops(true, false, false, true);
constexpr std::array<uint8_t, 256> kBatchStopsMain = make_batch_stops(false, false, true);
constexpr std::array<uint8_t, 256> kBatchStopsInterrupt = make_batch_stops(false, true, false);

// The runs' batch record (see BatchState).
constexpr Interp816Batch make_batch_record() {
  Interp816Batch b{};
  b.stop = &s_batch.stop;
  b.internal_clock = kClocksPerInternalCycle;
  b.epoch2 = &s_progress.dyn_epoch;
  b.pass_calls = g_dispatch_pass_calls;
  b.log = s_batch.log;
  b.log_room = BatchState::kLogRoom;
  b.watch_lo = 0x10000;
  return b;
}
}  // namespace
constinit BatchState s_batch{make_batch_record()};

const uint8_t* batch_stops_for(const RunParams& rp) {
  return rp.until_q()     ? kBatchStopsMain.data()
         : rp.interrupt() ? kBatchStopsInterrupt.data()
         : rp.plain()     ? kBatchStopsPlain.data()
                          : kBatchStops.data();
}

BatchResult run_batch(Run& r, CpuState* cpu, const RunParams& rp, uint32_t& pc24, uint16_t& s_before, uint8_t& op) {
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
