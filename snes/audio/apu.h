// The audio processing unit as the main CPU sees it: 64 KiB of audio RAM,
// the four CPU<->SPC700 ports, the SPC700 I/O page ($F0-$FF), three timers,
// the 64-byte boot ROM and the clock that drives the SPC700 and the S-DSP.
// CPU port writes are time-stamped on the APU's cycle line and queued; the
// unit applies each one when its own cycle count reaches the write's due
// cycle. The unit has no lock: callers hold the APU mutex (snes_apu_lock).
#pragma once
#include <cstddef>
#include <cstdint>

struct Spc;
struct Dsp;
struct SaveLoadInfo;

struct ApuTimer {
  uint8_t divider;  // APU cycles left until the next tick (reload 127 / 15)
  uint8_t counter;  // ticks since the last output step
  uint8_t target;   // TnTARGET; 0 means 256
  uint8_t output;   // 4-bit up-counter read at $FD-$FF
  uint8_t enabled;  // CONTROL bit t
};

struct ApuPortWrite {
  uint64_t dueCycle;  // APU cycle at or after which the write is applied
  uint8_t port;       // 0-3
  uint8_t value;
};

// One read of a watched pass: the address and the value it gave.
struct ApuLoopRead {
  uint16_t adr;
  uint8_t value;
};

// One instruction of a watched pass: when it began (cycles into the pass),
// its cycles, its port reads, and the pc and registers it left.
struct ApuLoopStep {
  uint8_t offset;
  uint8_t cycles;
  uint8_t portReads;
  uint16_t pc;
  uint8_t regs[12];
};

constexpr int kApuPortQueueSize = 1024;
constexpr int kApuLoopMaxReads = 64;
constexpr int kApuLoopMaxSteps = 32;
constexpr int kApuLoopMaxCycles = 64;  // longest pass taken for a polling loop
// The unit's block in a snapshot stream (apu_saveload): its version and
// size since stream version 10.
constexpr uint32_t kApuBlockVersion = 2;
constexpr size_t kApuBlockBytes = 99190;
constexpr size_t kApuPortSchedBlockSize = 16440;

struct Apu {
  Spc* spc;  // owned
  Dsp* dsp;  // owned
  uint8_t ram[0x10000];
  uint8_t romReadable;  // 1 = $FFC0-$FFFF read the boot ROM (CONTROL bit 7)
  uint8_t dspAdr;       // S-DSP register address written at $F2
  uint32_t cycles;      // APU cycles since reset; low 5 bits pace the S-DSP
  uint8_t inPorts[4];   // CPU -> SPC700, read at $F4-$F7
  uint8_t auxRegs[2];   // $F8, $F9
  uint8_t outPorts[4];  // SPC700 -> CPU, read by the CPU at $2140-$2143
  ApuTimer timer[3];
  uint8_t cpuCyclesLeft;  // cycles still owed by the opcode in progress
  ApuPortWrite portQueue[kApuPortQueueSize];
  uint32_t queueRead;   // free-running; slot = counter & 1023
  uint32_t queueWrite;  // free-running
  uint64_t totalCycles;  // the clock against which queued writes fall due
  uint64_t anchorStamp;  // guest stamp of the clock anchor
  uint64_t anchorCycle;  // APU cycle that anchorStamp maps to
  uint64_t lastStamp;    // stamp of the newest queued write
  uint64_t lastDueCycle;  // due cycle of the newest queued write
  uint8_t anchorValid;  // set while port writes are placed on the APU's
                        // cycle line (the guest-cycle port schedule)
  // A loop the SPC700 may be idling in (see apu_run_cycles): it came back
  // to loopPc, where loopRegs and loopStart were taken. While loopWatch is
  // set, every access is checked: a write, or a read of a timer or S-DSP
  // register, sets loopUnsafe; other reads are kept with the value they
  // saw, and each instruction with the registers it left. Once a pass is
  // found to repeat, loopIdle is set and the passes are no longer
  // interpreted: loopStart is then the start of the pass in progress. All
  // this lasts from one apu_run_cycles call to the next as long as nothing
  // ran the unit in between.
  uint8_t loopArmed, loopStarted, loopWatch, loopUnsafe;
  uint8_t loopIdle;
  uint8_t loopReadsRam;  // the pass read audio RAM (not the boot ROM or a port)
  uint8_t loopReadCount;
  uint8_t loopStepCount;
  uint16_t loopPc;
  uint16_t loopPortReads;  // $F4-$F7 reads in the pass
  uint8_t loopRegs[12];    // A, X, Y, SP and the eight flags
  ApuLoopRead loopReads[kApuLoopMaxReads];
  // While loopIdle: where each read's byte stands now (a port, a timer's
  // output or audio RAM); null from $FFC0 on, where the boot ROM's mapping
  // decides.
  const uint8_t* loopReadFrom[kApuLoopMaxReads];
  // The pass's instructions; while loopIdle, the entry after the last one
  // stands for the pass's start (loopPc and loopRegs, with the last
  // instruction's cycles as the ones in use).
  ApuLoopStep loopSteps[kApuLoopMaxSteps + 1];
  // While loopIdle, for each cycle q of the pass: the instruction in
  // progress q cycles in (the last one begun before q; at q = 0 the start
  // entry), the cycles it still owes then, and the port reads of the
  // instructions begun before q.
  uint8_t loopStepAt[kApuLoopMaxCycles];
  uint8_t loopLeftAt[kApuLoopMaxCycles];
  uint8_t loopReadsBefore[kApuLoopMaxCycles];
  uint8_t loopReadsRom;    // the pass read the boot ROM
  uint8_t loopTimerReads;  // timers (bits 0-2) whose output the pass read as 0
  uint32_t portWrites;      // CPU port writes applied, queued or not
  uint32_t loopPortWrites;  // portWrites when the pass began
  uint64_t loopStart;
  uint64_t loopLen;        // cycles of one pass, while loopIdle
  uint64_t loopExitCycle;  // totalCycles and pc when apu_run_cycles returned
  uint16_t loopExitPc;
  // Passes of the armed loop that go by unwatched: after a pass that wrote
  // (or read what may change), the next loopBackoff ones (1, 3, 7 ... 31),
  // as a loop that writes in one pass mostly does in the next. Watching
  // fewer passes only puts off the idle skip.
  uint8_t loopSkip;
  uint8_t loopBackoff;
  // Arrivals at loopPc left to the pass kept from an idle stretch that
  // ended when what it read changed (a timer's output stepped): the
  // SPC700's own code handles the change, and once it stands at loopPc
  // again with the pass's registers and what the pass reads back as it
  // read it, the same pass stands for the ones after it once more, without
  // being watched again. 0: no pass kept. loopKeptFresh: the pass taken
  // up so, not yet idle for a cycle (a change found then drops it).
  uint8_t loopKept;
  uint8_t loopKeptFresh;
  // Cycles the CPU side has handed to the unit without running them yet
  // (see apu_owe_cycles). The unit runs them before anything else it does,
  // and before anyone looks at it through the functions below, so that
  // owing cycles for a while leaves every state the unit shows as running
  // them at once would: n cycles and then m are the same as n + m. Only a
  // unit with no port write queued is owed cycles: queueing one runs them
  // first.
  uint64_t owedCycles;
};

// The 64-byte boot program mapped at $FFC0-$FFFF.
extern const uint8_t bootRom[64];

Apu* apu_init();
void apu_free(Apu* apu);
void apu_reset(Apu* apu);
void apu_cycle(Apu* apu);
// n APU cycles (after the owed ones), the same as n apu_cycle calls: the
// SPC700 runs a whole instruction at a time and the S-DSP and the timers
// catch up over its cycles. A loop that only polls the CPU ports (and reads
// nothing else that can change: the boot ROM, or audio RAM while the S-DSP's
// echo writes are off) and comes back to the same registers is not
// interpreted again while the ports keep their values: its passes are
// counted off whole.
void apu_run_cycles(Apu* apu, uint64_t n);
// Adds n cycles to the unit's owed time (run with the next call that runs
// the unit, or by apu_settle); a unit with a port write queued runs them
// at once.
inline void apu_owe_cycles(Apu* apu, uint64_t n) {
  if (apu->queueWrite != apu->queueRead) return apu_run_cycles(apu, n);
  apu->owedCycles += n;
}
// Runs the owed cycles now. Callers that read the unit's fields directly
// (its RAM, ports, clocks or the S-DSP) settle it first; the functions
// declared here do so themselves.
void apu_settle_owed(Apu* apu);
inline void apu_settle(Apu* apu) {
  if (apu->owedCycles) apu_settle_owed(apu);
}
// Forgets the loop apu_run_cycles watches; for callers that change the
// SPC700's registers or program behind its back.
void apu_drop_idle_loop(Apu* apu);
uint8_t apu_cpuRead(Apu* apu, uint16_t adr);
void apu_cpuWrite(Apu* apu, uint16_t adr, uint8_t val);

// Port queue. Stamps are guest stamps (SPC700 cycles on the frame line).
bool apu_schedulePortWrite(Apu* apu, uint8_t port, uint8_t value, uint64_t stamp);
bool apu_runToGuestCycle(Apu* apu, uint64_t stamp, int stepLimit);
// What apu_runToGuestCycle does with no port write queued, the cycles owed
// to the unit rather than run: true, with the cycles it owed in *cycles
// (0 with no write ever placed, which leaves the owed ones owed); false,
// owing nothing, where that run would not be a plain one (a write queued,
// or more than stepLimit cycles to go).
// (Inline: the CPU side's every hand-over of a batch asks it.)
inline bool apu_oweToGuestCycle(Apu* apu, uint64_t stamp, int stepLimit, uint64_t* cycles) {
  *cycles = 0;
  if (apu->queueWrite != apu->queueRead) return false;
  if (!apu->anchorValid || stamp < apu->anchorStamp) return true;
  uint64_t target = stamp - apu->anchorStamp + apu->anchorCycle;
  if (target < apu->lastDueCycle) target = apu->lastDueCycle;
  const uint64_t now = apu->totalCycles + apu->owedCycles;
  if (now >= target) return true;
  if (target - now > uint64_t(stepLimit)) return false;
  *cycles = target - now;
  apu->owedCycles += *cycles;
  return true;
}
bool apu_runUntilPortQueueEmpty(Apu* apu, int stepLimit);
void apu_clearPortQueue(Apu* apu);
int apu_portQueueDepth(const Apu* apu);
void apu_writePortNow(Apu* apu, uint8_t port, uint8_t value);
// True while port writes are scheduled on the SPC700 cycle line.
inline bool apu_guestPortScheduleActive(const Apu* apu) { return apu && apu->anchorValid; }

// High-level upload helpers (boot-ROM handshake driven from the CPU side).
bool apu_waitForTransferReady(Apu* apu, uint8_t port, uint8_t value, int stepLimit);
bool apu_finishHleTransfer(Apu* apu, uint16_t address, int stepLimit);

// Snapshots: the unit's block, with the S-DSP's and the SPC700's parts, in
// the form of the stream's version (docs/saved-layouts.md). A load takes the
// whole block in and checks it before any of it applies: a block cut short,
// of another version or size, or with a field out of its range is refused
// (false, with a line saying why) and leaves the unit as it was.
bool apu_saveload(Apu* apu, SaveLoadInfo* sli);
// Rollback residue: the port queue and its timing (16,440 bytes).
void apu_port_sched_save(const Apu* apu, void* block);
void apu_port_sched_restore(Apu* apu, const void* block);
