// A run of the interpreter bridge as one record, and how it ended: the
// entry point the others in runtime/bridge/interp_bridge.h are made of.
#pragma once
#include <cstdint>

#include "runtime/bus/cpu_state.h"

// How a run ended: it bailed (the step cap, or an exit it cannot follow),
// ended clean (its own end: the return past its frame, the RTI, a yield,
// the deadline, an IRQ, quiescence), or a translated body it called
// returned past the run's own frame, so that `skip` more frames, owned by
// an outer run, end too.
struct RunEnd {
  enum Kind : uint8_t { Bail, Clean, Skip };
  Kind kind = Clean;
  int skip = 0;  // Skip: the frames that end
  // The number the entry points of runtime/bridge/interp_bridge.h return: 0 bail,
  // 1 clean, n + 2 skip n.
  constexpr int code() const { return kind == Skip ? skip + 2 : int(kind); }
};

// What ends a run, besides the step cap. (The scheduler runs come last.)
enum class RunMode : uint8_t {
  Plain,      // the return that leaves S above exit_s
  Interrupt,  // the handler's RTI
  Scheduler,  // a scheduler loop: its yield flag polled at the yield PC, or a poll gate
  Quiescent,  // the frame driver's main line: an IRQ, the deadline, a state repeated without progress
};

// One run: where it starts, what ends it and what it reports.
struct BridgeRun {
  RunMode mode = RunMode::Plain;
  uint32_t entry = 0;  // 24-bit PC
  uint16_t exit_s = 0;  // Plain: the stack mark its last return leaves S above
  uint32_t* out_first_pc = nullptr;  // if set: the PC after the first instruction
  uint32_t* out_exit_pc = nullptr;  // Plain, if set: the PC after the last return
  // Scheduler: the yield PC (0: none), and the flag byte in bank 0 polled
  // there with the value that yields.
  uint32_t yield_pc = 0;
  uint16_t flag_addr = 0;
  uint8_t flag_value = 0;
};
RunEnd interp_bridge_run_with(CpuState* cpu, const BridgeRun& run);
