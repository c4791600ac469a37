// The run loop's batches of plain instructions: the opcodes that end them
// for each kind of run and the batch record (one batch run and charged is
// batch.h's, inline in the run loop).
#include "runtime/bridge/batch.h"

#include <array>

#include "runtime/bodies/dispatch.h"
#include "cpu/interp816.h"
#include "cpu/op65816.h"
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
constexpr std::array<uint8_t, 256> kBatchStops = make_batch_stops(true, true, true);
constexpr std::array<uint8_t, 256> kBatchStopsPlain = make_batch_stops(true, false, false);
constexpr std::array<uint8_t, 256> kBatchStopsPlainWatched = make_batch_stops(true, false, false, true);
constexpr std::array<uint8_t, 256> kBatchStopsMain = make_batch_stops(false, false, true);
constexpr std::array<uint8_t, 256> kBatchStopsInterrupt = make_batch_stops(false, true, false);

}  // namespace bridge
