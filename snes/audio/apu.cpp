#include "snes/audio/apu.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>

#include "snes/audio/audio_trace.h"
#include "snes/audio/dsp.h"
#include "snes/audio/spc.h"
#include "base/bytes.h"
#include "base/saveload.h"

// Boot program at $FFC0, written for this unit from the boot loader's
// handshake. Address map of the program:
//   $FFC0 clear $01-$EF of page 0, SP = $EF
//   $FFC9 post $AA/$BB in ports 0/1 and wait for $CC in port 0
//   $FFD4 command: address from ports 2/3 into $00/$01, echo port 0;
//         port 1 = 0 jumps through $00/$01, else a block follows
//   $FFE1 block: wait for counter 0, then take one byte per counter step
//         and echo it; a counter that runs ahead ends the block
//   $FFFB jump through $00/$01;  $FFFE reset vector -> $FFC0
const uint8_t bootRom[64] = {
    0xCD, 0xEF,        // FFC0 MOV X,#$EF
    0xBD,              // FFC2 MOV SP,X
    0xE8, 0x00,        // FFC3 MOV A,#$00
    0xC6,              // FFC5 MOV (X),A
    0x1D,              // FFC6 DEC X
    0xD0, 0xFC,        // FFC7 BNE $FFC5
    0x8F, 0xAA, 0xF4,  // FFC9 MOV $F4,#$AA
    0x8F, 0xBB, 0xF5,  // FFCC MOV $F5,#$BB
    0x78, 0xCC, 0xF4,  // FFCF CMP $F4,#$CC
    0xD0, 0xFB,        // FFD2 BNE $FFCF
    0xBA, 0xF6,        // FFD4 MOVW YA,$F6
    0xDA, 0x00,        // FFD6 MOVW $00,YA
    0xE4, 0xF4,        // FFD8 MOV A,$F4
    0xEB, 0xF5,        // FFDA MOV Y,$F5
    0xC4, 0xF4,        // FFDC MOV $F4,A
    0xDD,              // FFDE MOV A,Y
    0xF0, 0x1A,        // FFDF BEQ $FFFB
    0xE4, 0xF4,        // FFE1 MOV A,$F4
    0xD0, 0xFC,        // FFE3 BNE $FFE1
    0xFD,              // FFE5 MOV Y,A
    0x7E, 0xF4,        // FFE6 CMP Y,$F4
    0xD0, 0x0D,        // FFE8 BNE $FFF7
    0xE4, 0xF5,        // FFEA MOV A,$F5
    0xCB, 0xF4,        // FFEC MOV $F4,Y
    0xD7, 0x00,        // FFEE MOV [$00]+Y,A
    0xFC,              // FFF0 INC Y
    0xD0, 0xF3,        // FFF1 BNE $FFE6
    0xAB, 0x01,        // FFF3 INC $01
    0x2F, 0xEF,        // FFF5 BRA $FFE6
    0x10, 0xED,        // FFF7 BPL $FFE6
    0x2F, 0xD9,        // FFF9 BRA $FFD4
    0x1F, 0x00, 0x00,  // FFFB JMP [!$0000+X]
    0xC0, 0xFF,        // FFFE reset vector
};

static_assert(sizeof(ApuPortWrite) == 16, "queue entry layout");

Apu* apu_init() {
  Apu* apu = static_cast<Apu*>(calloc(1, sizeof(Apu)));
  if (!apu) return nullptr;
  apu->spc = spc_init(apu);
  apu->dsp = dsp_init(apu->ram);
  apu_clearPortQueue(apu);
  return apu;
}

void apu_free(Apu* apu) {
  if (!apu) return;
  spc_free(apu->spc);
  dsp_free(apu->dsp);
  free(apu);
}

void apu_reset(Apu* apu) {
  apu_settle(apu);
  apu->romReadable = 1;
  spc_reset(apu->spc);
  dsp_reset(apu->dsp);
  memset(apu->ram, 0, sizeof(apu->ram));
  apu->dspAdr = 0;
  memset(apu->auxRegs, 0, sizeof(apu->auxRegs));
  apu->cycles = 0;
  memset(apu->inPorts, 0, sizeof(apu->inPorts));
  memset(apu->outPorts, 0, sizeof(apu->outPorts));
  memset(apu->timer, 0, sizeof(apu->timer));
  apu->cpuCyclesLeft = 7;
  apu->queueRead = apu->queueWrite = 0;
  apu->totalCycles = 0;
  apu->anchorStamp = apu->anchorCycle = apu->lastStamp = apu->lastDueCycle = 0;
  apu->anchorValid = 0;
  apu->loopArmed = apu->loopStarted = apu->loopWatch = apu->loopIdle = 0;
}

namespace {
// Queued port writes that are due by now.
inline void apply_due_writes(Apu* apu) {
  while (apu->queueWrite != apu->queueRead) {
    const ApuPortWrite& w = apu->portQueue[apu->queueRead & (kApuPortQueueSize - 1)];
    if (apu->totalCycles < w.dueCycle) break;
    apu->inPorts[w.port & 3] = w.value;
    audio_trace_on_cpu_port_apply(w.port & 3, w.value);
    apu->queueRead++;
    apu->portWrites++;
  }
}

// n steps of an enabled timer: the counter counts up (wrapping at 256) and
// on reaching the target (0 = 256) goes back to 0 and steps the output.
inline void timer_steps(ApuTimer& tm, uint64_t n) {
  const uint64_t toTarget = uint8_t(tm.target - tm.counter - 1) + 1ull;  // 1-256
  if (n < toTarget) {
    tm.counter = uint8_t(tm.counter + n);
    return;
  }
  n -= toTarget;
  const uint64_t period = tm.target ? tm.target : 256;
  tm.output = uint8_t((tm.output + 1 + n / period) & 15);
  tm.counter = uint8_t(n % period);
}

// The S-DSP frames that fall in the next k cycles: one at each count that
// is a multiple of 32, which from r = count mod 32 on k counts hold
// ((r + k + 31) >> 5) - ((r + 31) >> 5) of.
inline uint64_t frames_in(const Apu* apu, uint64_t k) {
  const uint64_t r = apu->cycles & 31;
  return ((r + 31 + k) >> 5) - ((r + 31) >> 5);
}

inline void run_dsp_frames(Dsp* dsp, uint64_t frames) {
  for (; frames; frames--) dsp_cycle(dsp);
}

// The frames of a stretch the idle loop went through: with every voice at
// rest they may be silent ones, which the S-DSP makes in one pass (see
// dsp_run_frames); else one by one.
inline void run_dsp_stretch(Dsp* dsp, uint64_t frames) {
  if (!frames) return;
  if (dsp->voicesAtRest == 0xFF) {
    dsp_run_frames(dsp, frames);
    return;
  }
  do dsp_cycle(dsp);
  while (--frames);
}

// k cycles of the timers, with no SPC700 instruction starting in them.
inline void advance_timers(Apu* apu, uint64_t k) {
  for (int t = 0; t < 3; t++) {
    ApuTimer& tm = apu->timer[t];
    if (k <= tm.divider) {
      tm.divider = uint8_t(tm.divider - k);
      continue;
    }
    // The divider runs down to 0; the cycle after steps the timer and
    // reloads it with period - 1.
    const uint64_t period = t == 2 ? 16 : 128;
    const uint64_t rest = k - tm.divider - 1;  // cycles after the first step
    tm.divider = uint8_t(period - 1 - rest % period);
    if (tm.enabled) timer_steps(tm, 1 + rest / period);
  }
}

// The cycles the timers' dividers count down by before the first of them
// steps its timer: over as many cycles only the dividers change.
inline uint64_t timers_quiet(const Apu* apu) {
  return std::min({apu->timer[0].divider, apu->timer[1].divider, apu->timer[2].divider});
}

// k cycles of the timers and the cycle counts, with no SPC700 instruction
// starting in them (the one in progress keeps its count). They keep no
// state in common with the S-DSP frames: those may run before or after.
inline void advance_counters(Apu* apu, uint64_t k) {
  advance_timers(apu, k);
  apu->cycles += uint32_t(k);
  apu->totalCycles += k;
}

// k cycles of the S-DSP and the timers.
inline void advance_clock(Apu* apu, uint64_t k) {
  run_dsp_frames(apu->dsp, frames_in(apu, k));
  advance_counters(apu, k);
}
}  // namespace

// One APU cycle; inlined into the run loops below.
static inline void apu_step(Apu* apu) {
  if (apu->queueWrite != apu->queueRead) apply_due_writes(apu);
  if (apu->cpuCyclesLeft == 0) apu->cpuCyclesLeft = uint8_t(spc_runOpcode(apu->spc));
  apu->cpuCyclesLeft--;
  advance_clock(apu, 1);
}

void apu_cycle(Apu* apu) {
  apu_settle(apu);
  apu_step(apu);
}

void apu_settle_owed(Apu* apu) {
  // The owed cycles are the catch-up's: their S-DSP frames go out as its.
  const int producer = g_audio_trace_producer;
  audio_trace_set_producer(1);
  apu_run_cycles(apu, 0);
  audio_trace_set_producer(producer);
}

namespace {

// The SPC700's registers as a watched pass keeps them: A, X, Y, SP, then
// the flags C Z V N I H P B (0/1 each), each run as it lies in the record
// (the pass compares and puts them back on every idle stretch).
template <class C, class S>
constexpr void spc_regs_layout(C& c, S& spc) {
  c.bytes(&spc.a, 4);
  c.bytes(&spc.c, 8);
}
static_assert(offsetof(Spc, sp) == offsetof(Spc, a) + 3 && offsetof(Spc, b) == offsetof(Spc, c) + 7,
              "each run of registers lies together in the record");
constexpr size_t kSpcRegsSection = sizeof(ApuLoopStep::regs);
static_assert(section_size([](auto& c) {
                Spc s{};
                spc_regs_layout(c, s);
              }) == kSpcRegsSection);

inline void take_regs(const Spc* spc, uint8_t* r) {
  ByteCursor<ByteStore> c{{r}};
  spc_regs_layout(c, *spc);
}
inline void put_regs(Spc* spc, const uint8_t* r) {
  ByteCursor<ByteLoad> c{{r}};
  spc_regs_layout(c, *spc);
}

// A pass of the watched loop starts here.
inline void loop_start(Apu* apu) {
  apu->loopKept = 0;
  apu->loopStarted = 1;
  apu->loopWatch = 1;
  apu->loopIdle = 0;
  apu->loopUnsafe = 0;
  apu->loopReadsRam = 0;
  apu->loopReadsRom = 0;
  apu->loopTimerReads = 0;
  apu->loopReadCount = 0;
  apu->loopStepCount = 0;
  apu->loopPortReads = 0;
  apu->loopStart = apu->totalCycles;
  apu->loopPortWrites = apu->portWrites;
  take_regs(apu->spc, apu->loopRegs);
}

inline void loop_drop(Apu* apu) {
  apu->loopArmed = apu->loopStarted = apu->loopWatch = apu->loopIdle = apu->loopKept = apu->loopKeptFresh = 0;
}

// Arrivals at loopPc that may take up a kept pass again (see loopKept):
// enough for a timer poll's step handling to come back through the poll.
constexpr uint8_t kLoopKeptArrivals = 4;

constexpr uint64_t kLoopMaxCycles = kApuLoopMaxCycles;

// What a read of adr would give now, without its side effects; only for the
// addresses a watched pass may keep (ports, boot ROM, audio RAM).
inline uint8_t loop_peek(const Apu* apu, uint16_t adr) {
  if (adr >= 0xF4 && adr <= 0xF7) return apu->inPorts[adr - 0xF4];
  if (adr >= 0xFD && adr <= 0xFF) return apu->timer[adr - 0xFD].output;
  if (adr >= 0xFFC0 && apu->romReadable) return bootRom[adr - 0xFFC0];
  return apu->ram[adr];
}

// The pass recorded can stand for the passes after it: it wrote nothing,
// read no timer or S-DSP register, every byte it read still holds what it
// read, no CPU port write was applied since it began (not even one of the
// same value, which the port trace would tell), and (when it read audio
// RAM) the echo unit cannot write there. Then the next pass reads the same,
// runs the same instructions and ends the same, and so does every pass
// after it until a port write falls due.
inline bool loop_flags_hold(const Apu* apu) {
  return !(apu->loopUnsafe || apu->portWrites != apu->loopPortWrites || apu->spc->stopped ||
           (apu->loopReadsRom && !apu->romReadable) || spc_trace_on());
}
inline bool loop_echo_clear(const Apu* apu) {
  if (apu->loopReadsRam && apu->dsp->echoWrites) {
    // The echo unit writes 4 bytes a frame from ESA on, at frame slots
    // index, index + 1, ... up to the end of the round in progress
    // (echoRemain more), then 0 to the delay - 1 over and over: a read of
    // audio RAM there could change.
    const Dsp* d = apu->dsp;
    const uint32_t span = 4u * std::max<uint32_t>(uint32_t(d->echoBufferIndex) + d->echoRemain, d->echoDelay);
    for (int k = 0; k < apu->loopReadCount; k++) {
      const uint16_t adr = apu->loopReads[k].adr;
      if ((adr & 0xFFF0) == 0x00F0 || (adr >= 0xFFC0 && apu->romReadable)) continue;
      if (uint16_t(adr - d->echoBufferAdr) < span) return false;
    }
  }
  return true;
}
inline bool loop_inputs_hold(const Apu* apu) {
  if (!loop_flags_hold(apu)) return false;
  for (int k = 0; k < apu->loopReadCount; k++)
    if (loop_peek(apu, apu->loopReads[k].adr) != apu->loopReads[k].value) return false;
  return loop_echo_clear(apu);
}
// The same while idle, the bytes read where loopReadFrom has them.
inline bool loop_idle_inputs_hold(const Apu* apu) {
  if (!loop_flags_hold(apu)) return false;
  for (int k = 0; k < apu->loopReadCount; k++) {
    const uint8_t* from = apu->loopReadFrom[k];
    if ((from ? *from : loop_peek(apu, apu->loopReads[k].adr)) != apu->loopReads[k].value) return false;
  }
  return loop_echo_clear(apu);
}

// Cycles from now until a timer the pass read (at output 0) steps its
// output: reads begun before then still see 0. No limit: ~0.
inline uint64_t loop_timer_bound(const Apu* apu) {
  uint64_t bound = ~uint64_t(0);
  if (!apu->loopTimerReads) return bound;
  for (int t = 0; t < 3; t++) {
    const ApuTimer& tm = apu->timer[t];
    if (!(apu->loopTimerReads >> t & 1) || !tm.enabled) continue;
    const uint64_t period = t == 2 ? 16 : 128;
    const uint64_t toTarget = uint8_t(tm.target - tm.counter - 1) + 1ull;
    bound = std::min(bound, uint64_t(tm.divider) + 1 + (toTarget - 1) * period);
  }
  return bound;
}

// Fills the per-cycle tables of the pass just taken (len cycles), and the
// start entry after its instructions.
void loop_fill_tables(Apu* apu, uint64_t len) {
  const int count = apu->loopStepCount;
  ApuLoopStep& start = apu->loopSteps[count];
  start.offset = 0;
  start.cycles = apu->loopSteps[count - 1].cycles;
  start.portReads = 0;
  start.pc = apu->loopPc;
  memcpy(start.regs, apu->loopRegs, sizeof start.regs);
  for (int k = 0; k < apu->loopReadCount; k++) {
    const uint16_t adr = apu->loopReads[k].adr;
    apu->loopReadFrom[k] = adr >= 0xF4 && adr <= 0xF7   ? &apu->inPorts[adr - 0xF4]
                           : adr >= 0xFD && adr <= 0xFF ? &apu->timer[adr - 0xFD].output
                           : adr < 0xFFC0               ? &apu->ram[adr]
                                                        : nullptr;
  }
  apu->loopStepAt[0] = uint8_t(count);
  apu->loopLeftAt[0] = 0;
  apu->loopReadsBefore[0] = 0;
  int j = 0, reads = apu->loopSteps[0].portReads;
  for (uint64_t q = 1; q < len; q++) {
    while (j + 1 < count && apu->loopSteps[j + 1].offset < q) reads += apu->loopSteps[++j].portReads;
    const ApuLoopStep& s = apu->loopSteps[j];
    apu->loopStepAt[q] = uint8_t(j);
    apu->loopLeftAt[q] = uint8_t(s.offset + s.cycles - q);
    apu->loopReadsBefore[q] = uint8_t(reads);
  }
}

// The SPC700 stands at the watched loop's start after a pass; true when the
// pass can stand for the ones after it (see loop_inputs_hold), which makes
// the loop idle from here. Otherwise a new pass is watched.
bool loop_take_pass(Apu* apu) {
  const uint64_t len = apu->totalCycles - apu->loopStart;
  if (len > 0 && len <= kLoopMaxCycles && loop_inputs_hold(apu)) {
    uint8_t regs[sizeof apu->loopRegs];
    take_regs(apu->spc, regs);
    if (memcmp(regs, apu->loopRegs, sizeof regs) == 0) {
      apu->loopIdle = 1;
      apu->loopWatch = 0;
      apu->loopLen = len;
      apu->loopStart = apu->totalCycles;
      loop_fill_tables(apu, len);
      return true;
    }
  }
  if (apu->loopUnsafe) {
    apu->loopBackoff = uint8_t(std::min(2 * apu->loopBackoff + 1, 31));
    apu->loopSkip = apu->loopBackoff;
    apu->loopStarted = apu->loopWatch = 0;
    return false;
  }
  loop_start(apu);
  return false;
}

// The SPC700 stands at loopPc, at an instruction's start, with a pass
// kept: true when the pass stands for the ones from here as it did when it
// was taken (the same registers; every byte it read, its program included,
// as it read it; no port read in it, whose repeats the port trace counts
// from the last read; the same checks of the boot ROM, the S-DSP's echo
// writes and the trace), which makes the loop idle again from here.
bool loop_take_kept(Apu* apu) {
  apu->loopKept--;
  if (apu->loopPortReads || apu->spc->stopped || (apu->loopReadsRom && !apu->romReadable) || spc_trace_on())
    return false;
  uint8_t regs[sizeof apu->loopRegs];
  take_regs(apu->spc, regs);
  if (memcmp(regs, apu->loopRegs, sizeof regs) != 0) return false;
  for (int k = 0; k < apu->loopReadCount; k++) {
    const uint8_t* from = apu->loopReadFrom[k];
    if ((from ? *from : loop_peek(apu, apu->loopReads[k].adr)) != apu->loopReads[k].value) return false;
  }
  if (!loop_echo_clear(apu)) return false;
  apu->loopKept = 0;
  apu->loopKeptFresh = 1;
  apu->loopUnsafe = 0;
  apu->loopPortWrites = apu->portWrites;
  apu->loopStarted = apu->loopIdle = 1;
  apu->loopWatch = 0;
  apu->loopStart = apu->totalCycles;
  return true;
}

// The loop is idle: up to n cycles (never past the next port write's due
// cycle) go by without interpreting it, the SPC700 left as the recorded
// pass had it at the same point. Returns the cycles gone by; 0, with the
// loop dropped, when the unit no longer stands where the pass has it or
// the pass no longer stands for the ones after it.
uint64_t loop_idle_run(Apu* apu, uint64_t n) {
  Spc* const spc = apu->spc;
  const uint32_t len = uint32_t(apu->loopLen);                      // 1..64
  const uint32_t q = uint32_t(apu->totalCycles - apu->loopStart);  // 0 <= q < len
  const ApuLoopStep& at = apu->loopSteps[apu->loopStepAt[q]];
  uint8_t now[kSpcRegsSection];
  take_regs(spc, now);
  if (spc->pc != at.pc || apu->cpuCyclesLeft != apu->loopLeftAt[q] || memcmp(now, at.regs, sizeof now) != 0) {
    loop_drop(apu);
    return 0;
  }
  if (!loop_idle_inputs_hold(apu)) {
    // What the pass reads changed under it: it is kept for the SPC700's
    // next arrivals at its start (see loopKept), unless it was just taken
    // up again from there.
    const bool keep = !apu->loopKeptFresh;
    loop_drop(apu);
    if (!keep) return 0;
    apu->loopArmed = 1;
    apu->loopKept = kLoopKeptArrivals;
    apu->loopSkip = apu->loopBackoff = 0;
    return 0;
  }
  uint64_t t = std::min(n, loop_timer_bound(apu));
  if (apu->queueWrite != apu->queueRead) {
    const uint64_t due = apu->portQueue[apu->queueRead & (kApuPortQueueSize - 1)].dueCycle;
    if (due - apu->totalCycles < t) t = due - apu->totalCycles;
  }
  const uint64_t end = q + t;
  const uint64_t passes = end / len;
  const uint32_t q2 = uint32_t(end - passes * len);
  // Port reads of the instructions begun in the t cycles from q on.
  const uint64_t reads = passes * apu->loopPortReads + apu->loopReadsBefore[q2] - apu->loopReadsBefore[q];
  const ApuLoopStep& s = apu->loopSteps[apu->loopStepAt[q2]];
  put_regs(spc, s.regs);
  spc->pc = s.pc;
  apu->cpuCyclesLeft = apu->loopLeftAt[q2];
  spc->cyclesUsed = s.cycles;
  const uint64_t frames = frames_in(apu, t);
  advance_counters(apu, t);
  apu->loopKeptFresh = 0;
  apu->loopStart = apu->totalCycles - q2;
  if (reads) audio_trace_on_spc_port_rereads(reads);
  run_dsp_stretch(apu->dsp, frames);
  return t;
}

// Notes an instruction of the watched pass that began `offset` cycles into
// it and took `cycles`, with `portReads` port reads.
inline void loop_watch_step(Apu* apu, uint64_t offset, int cycles, int portReads) {
  if (apu->loopStepCount == kApuLoopMaxSteps || offset > kLoopMaxCycles) {
    apu->loopUnsafe = 1;
    return;
  }
  ApuLoopStep& s = apu->loopSteps[apu->loopStepCount++];
  s.offset = uint8_t(offset);
  s.cycles = uint8_t(cycles);
  s.portReads = uint8_t(portReads);
  s.pc = apu->spc->pc;
  take_regs(apu->spc, s.regs);
}

// Notes a read the watched pass made.
inline void loop_watch_read(Apu* apu, uint16_t adr, uint8_t value) {
  if ((adr & 0xFFF0) == 0x00F0) {
    if (adr >= 0xF4 && adr <= 0xF7) {
      apu->loopPortReads++;
    } else if (adr >= 0xFD && value == 0) {
      apu->loopTimerReads |= uint8_t(1 << (adr - 0xFD));  // a read of 0 leaves the output as it is
    } else {
      apu->loopUnsafe = 1;  // S-DSP registers, a timer output taken
      return;
    }
  } else if (adr >= 0xFFC0 && apu->romReadable) {
    apu->loopReadsRom = 1;  // fixed while the ROM stays mapped
    return;
  } else {
    apu->loopReadsRam = 1;
  }
  if (apu->loopReadCount == kApuLoopMaxReads) {
    apu->loopUnsafe = 1;
    return;
  }
  apu->loopReads[apu->loopReadCount++] = {adr, value};
}

}  // namespace

void apu_drop_idle_loop(Apu* apu) {
  apu_settle(apu);
  loop_drop(apu);
}

namespace {

// The turns of apu_run_cycles' loop that interpret, while nothing is queued
// (else one): the SPC700's next instruction when the one in progress is
// done (the watched loop taken, started or dropped on the way), then its
// cycles, up to n in all and never past the next port write's due cycle.
// Returns the cycles gone by; it stops early when the loop became idle.
// While the timers' dividers only count down (timers_quiet), the cycles go
// to them in one go (lag), before the turns end and where a divider would
// reach a step; nothing the turns look at in between reads a divider.
[[gnu::noinline]] uint64_t run_interpreted(Apu* apu, uint64_t n) {
  Spc* const spc = apu->spc;
  uint64_t done = 0;
  uint64_t lag = 0, quiet = timers_quiet(apu);
  const auto timers_up = [&] {
    for (ApuTimer& tm : apu->timer) tm.divider = uint8_t(tm.divider - lag);
    return done;
  };
  do {
    if (apu->cpuCyclesLeft == 0) {
      if (apu->loopArmed && spc->pc == apu->loopPc) {
        if (apu->loopStarted) {
          if (loop_take_pass(apu)) return timers_up();
        } else if (apu->loopKept) {
          if (loop_take_kept(apu)) return timers_up();
        } else if (apu->loopSkip) {
          apu->loopSkip--;
        } else {
          loop_start(apu);
        }
      } else if (apu->loopStarted && apu->totalCycles - apu->loopStart > kLoopMaxCycles) {
        loop_drop(apu);
      }
      const uint16_t before = spc->pc;
      const uint16_t portReads = apu->loopPortReads;
      apu->cpuCyclesLeft = uint8_t(spc_runOpcode(spc));
      if (apu->loopWatch)
        loop_watch_step(apu, apu->totalCycles - apu->loopStart, apu->cpuCyclesLeft, apu->loopPortReads - portReads);
      if (spc->pc <= before && !(apu->loopArmed && spc->pc == apu->loopPc)) {
        // A jump back (or to itself): the loop it closes is watched from
        // its next pass.
        apu->loopArmed = 1;
        apu->loopStarted = apu->loopWatch = apu->loopKept = 0;
        apu->loopPc = spc->pc;
        apu->loopSkip = apu->loopBackoff = 0;
      }
    }
    uint64_t k = apu->cpuCyclesLeft ? apu->cpuCyclesLeft : 256;
    if (k > n - done) k = n - done;
    const bool queued = apu->queueWrite != apu->queueRead;
    if (queued) {
      const uint64_t due = apu->portQueue[apu->queueRead & (kApuPortQueueSize - 1)].dueCycle;
      if (due - apu->totalCycles < k) k = due - apu->totalCycles;
    }
    apu->cpuCyclesLeft = uint8_t(apu->cpuCyclesLeft - k);
    run_dsp_frames(apu->dsp, frames_in(apu, k));
    if (lag + k <= quiet) {
      lag += k;
    } else {
      advance_timers(apu, lag + k);
      lag = 0;
      quiet = timers_quiet(apu);
    }
    apu->cycles += uint32_t(k);
    apu->totalCycles += k;
    done += k;
    if (queued) break;
  } while (done < n);
  return timers_up();
}

}  // namespace

void apu_run_cycles(Apu* apu, uint64_t n) {
  n += apu->owedCycles;
  apu->owedCycles = 0;
  // The watch goes on from the last call only when nothing ran in between.
  if (apu->totalCycles != apu->loopExitCycle || apu->spc->pc != apu->loopExitPc) loop_drop(apu);
  while (n) {
    if (apu->queueWrite != apu->queueRead) apply_due_writes(apu);
    if (apu->loopIdle) {
      const uint64_t done = loop_idle_run(apu, n);
      if (done) {
        n -= done;
        continue;  // a write may fall due at this cycle
      }
    }
    n -= run_interpreted(apu, n);
  }
  apu->loopExitCycle = apu->totalCycles;
  apu->loopExitPc = apu->spc->pc;
}

namespace {
inline uint8_t bus_read(Apu* apu, uint16_t adr) {
  if ((adr & 0xFFF0) == 0x00F0) {
    switch (adr) {
      case 0xF2: return apu->dspAdr;
      case 0xF3: return dsp_read(apu->dsp, apu->dspAdr & 0x7F);
      case 0xF4: case 0xF5: case 0xF6: case 0xF7: {
        uint8_t v = apu->inPorts[adr - 0xF4];
        audio_trace_on_spc_port_read(adr - 0xF4, v);
        return v;
      }
      case 0xF8: case 0xF9: return apu->auxRegs[adr - 0xF8];
      case 0xFD: case 0xFE: case 0xFF: {
        uint8_t v = apu->timer[adr - 0xFD].output;
        apu->timer[adr - 0xFD].output = 0;
        return v;
      }
      default: return 0;  // $F0, $F1, $FA-$FC
    }
  }
  if (adr >= 0xFFC0 && apu->romReadable) return bootRom[adr - 0xFFC0];
  return apu->ram[adr];
}
}  // namespace

uint8_t apu_cpuRead(Apu* apu, uint16_t adr) {
  const uint8_t v = bus_read(apu, adr);
  if (apu->loopWatch) loop_watch_read(apu, adr, v);
  return v;
}

void apu_cpuWrite(Apu* apu, uint16_t adr, uint8_t val) {
  apu->loopUnsafe = 1;
  apu->ram[adr] = val;
  if ((adr & 0xFFF0) != 0x00F0) return;
  switch (adr) {
    case 0xF1:
      for (int t = 0; t < 3; t++) {
        uint8_t bit = (val >> t) & 1;
        if (!apu->timer[t].enabled && bit) {
          apu->timer[t].counter = 0;
          apu->timer[t].output = 0;
        }
        apu->timer[t].enabled = bit;
      }
      if (val & 0x10) apu->inPorts[0] = apu->inPorts[1] = 0;
      if (val & 0x20) apu->inPorts[2] = apu->inPorts[3] = 0;
      apu->romReadable = (val >> 7) & 1;
      break;
    case 0xF2: apu->dspAdr = val; break;
    case 0xF3:
      if (apu->dspAdr < 0x80) dsp_write(apu->dsp, apu->dspAdr, val);
      break;
    case 0xF4: case 0xF5: case 0xF6: case 0xF7:
      apu->outPorts[adr - 0xF4] = val;
      audio_trace_on_spc_port_write(adr - 0xF4, val);
      break;
    case 0xF8: case 0xF9: apu->auxRegs[adr - 0xF8] = val; break;
    case 0xFA: case 0xFB: case 0xFC: apu->timer[adr - 0xFA].target = val; break;
    default: break;  // $F0, $FD-$FF: RAM only
  }
}

bool apu_schedulePortWrite(Apu* apu, uint8_t port, uint8_t value, uint64_t stamp) {
  apu_settle(apu);
  if (apu->queueWrite - apu->queueRead >= uint32_t(kApuPortQueueSize)) return false;
  const uint64_t now = apu->totalCycles;
  uint64_t due;
  if (apu->anchorValid && stamp >= apu->lastStamp) {
    due = stamp - apu->anchorStamp + apu->anchorCycle;
    if (due < now) {
      apu->anchorStamp = stamp;
      apu->anchorCycle = now;
      due = now;
    }
  } else {
    apu->anchorStamp = stamp;
    apu->anchorCycle = now;
    apu->anchorValid = 1;
    due = now;
  }
  if (due < apu->lastDueCycle) due = apu->lastDueCycle;
  ApuPortWrite& w = apu->portQueue[apu->queueWrite & (kApuPortQueueSize - 1)];
  w.dueCycle = due;
  w.port = port & 3;
  w.value = value;
  apu->queueWrite++;
  apu->lastStamp = stamp;
  apu->lastDueCycle = due;
  return true;
}

namespace {
// One stretch toward cycle `end`: up to it in one run (no queued write falls
// due before it), or, standing there, the one cycle that applies the write
// due. Counts the cycles run in *steps, never past stepLimit.
void run_stretch(Apu* apu, uint64_t end, int stepLimit, int* steps) {
  uint64_t k = 1;
  if (apu->totalCycles < end) k = std::min<uint64_t>(end - apu->totalCycles, uint64_t(stepLimit - *steps));
  apu_run_cycles(apu, k);
  *steps += int(k);
}
}  // namespace

bool apu_runToGuestCycle(Apu* apu, uint64_t stamp, int stepLimit) {
  apu_settle(apu);
  if (!apu->anchorValid) return true;
  if (stamp < apu->anchorStamp) return true;
  uint64_t target = stamp - apu->anchorStamp + apu->anchorCycle;
  if (target < apu->lastDueCycle) target = apu->lastDueCycle;
  int steps = 0;
  for (;;) {
    if (apu->queueWrite == apu->queueRead) {
      // Nothing queued: run straight to the target.
      if (apu->totalCycles < target && steps < stepLimit) {
        const uint64_t k = std::min<uint64_t>(target - apu->totalCycles, uint64_t(stepLimit - steps));
        apu_run_cycles(apu, k);
        steps += int(k);
      }
      if (apu->totalCycles >= target && apu->queueWrite == apu->queueRead) return true;
      if (steps >= stepLimit) return false;
      continue;
    }
    const uint64_t due = apu->portQueue[apu->queueRead & (kApuPortQueueSize - 1)].dueCycle;
    const bool queueClear = target < due;
    if (queueClear && apu->totalCycles >= target) return true;
    if (steps >= stepLimit) return false;
    run_stretch(apu, queueClear ? target : due, stepLimit, &steps);
  }
}

bool apu_runUntilPortQueueEmpty(Apu* apu, int stepLimit) {
  apu_settle(apu);
  int steps = 0;
  while (apu->queueWrite != apu->queueRead) {
    if (steps >= stepLimit) return false;
    run_stretch(apu, apu->portQueue[apu->queueRead & (kApuPortQueueSize - 1)].dueCycle, stepLimit, &steps);
  }
  return true;
}

void apu_clearPortQueue(Apu* apu) {
  apu_settle(apu);
  apu->queueRead = apu->queueWrite = 0;
  apu->anchorStamp = apu->anchorCycle = apu->lastStamp = apu->lastDueCycle = 0;
  apu->anchorValid = 0;
  apu_drop_idle_loop(apu);
}

int apu_portQueueDepth(const Apu* apu) {
  // (The owed cycles may apply queued writes: the depth is the one after them.)
  apu_settle(const_cast<Apu*>(apu));
  return int(apu->queueWrite - apu->queueRead);
}

void apu_writePortNow(Apu* apu, uint8_t port, uint8_t value) {
  apu_settle(apu);
  apu->inPorts[port & 3] = value;
  apu->portWrites++;
  audio_trace_on_cpu_port_apply(port & 3, value);
}

bool apu_waitForTransferReady(Apu* apu, uint8_t port, uint8_t value, int stepLimit) {
  apu_settle(apu);
  int steps = 0;
  for (;;) {
    if (apu->outPorts[0] == 0xAA && apu->outPorts[1] == 0xBB) return true;
    if (apu->inPorts[port & 3] != value) apu_writePortNow(apu, port, value);
    if (steps >= stepLimit) return false;
    apu_cycle(apu);
    steps++;
  }
}

bool apu_finishHleTransfer(Apu* apu, uint16_t address, int stepLimit) {
  apu_settle(apu);
  apu_writePortNow(apu, 2, uint8_t(address & 0xFF));
  apu_writePortNow(apu, 3, uint8_t(address >> 8));
  apu_writePortNow(apu, 1, 0);
  apu_writePortNow(apu, 0, 0xCC);
  int steps = 0;
  while (apu->outPorts[0] != 0xCC) {
    if (steps >= stepLimit) return false;
    apu_cycle(apu);
    steps++;
  }
  memset(apu->inPorts, 0, sizeof(apu->inPorts));
  return true;
}

namespace {
// The unit's part of its saved block: audio RAM, the I/O state, the timers
// and the cycles the instruction in progress still owes. The older form
// (streams before version 10) pads as the unit's record once lay in memory.
template <bool kOlder, class C, class A>
constexpr void unit_layout(C& c, A& apu) {
  c.each(apu.ram);
  c(apu.romReadable);
  c(apu.dspAdr);
  if constexpr (kOlder) c.gap(2);
  c(apu.cycles);
  c.each(apu.inPorts);
  c.each(apu.auxRegs);
  c.each(apu.outPorts);
  for (auto& t : apu.timer) {
    c(t.divider);
    c(t.counter);
    c(t.target);
    c(t.output);
    c(t.enabled);
  }
  c(apu.cpuCyclesLeft);
  if constexpr (kOlder) c.gap(6);
}
constexpr size_t kUnitBytes = 65568, kOlderUnitBytes = 65576;
static_assert(section_size([](auto& c) {
                Apu a{};
                unit_layout<false>(c, a);
              }) == kUnitBytes);
static_assert(section_size([](auto& c) {
                Apu a{};
                unit_layout<true>(c, a);
              }) == kOlderUnitBytes);

// The current block's head: its mark, its version and the bytes after it.
struct BlockHead {
  uint8_t mark[4] = {'A', 'P', 'U', '2'};
  uint32_t version = kApuBlockVersion;
  uint32_t size = kUnitBytes + kDspBlockBytes + kSpcBlockBytes;
};
template <class C, class H>
constexpr void head_layout(C& c, H& h) {
  c.bytes(h.mark, 4);
  c(h.version);
  c(h.size);
}
constexpr size_t kHeadBytes = section_size([](auto& c) {
  BlockHead h;
  head_layout(c, h);
});

// The three parts one after another.
template <bool kOlder, class C, class A, class D, class S>
constexpr void parts_layout(C& c, A& apu, D& dsp, S& spc) {
  unit_layout<kOlder>(c, apu);
  dsp_block_layout<kOlder>(c, dsp);
  spc_block_layout<kOlder>(c, spc);
}

// The block's forms by the stream's version: version 1, the three parts as
// the records lay in memory, before stream version 10; version 2, with its
// head, field by field, since.
struct BlockForm {
  uint32_t since;
  SectionForm form;
};
constexpr BlockForm kBlockForms[] = {
    {0, {1, kOlderUnitBytes + kDspOlderBlockBytes + kSpcOlderBlockBytes}},
    {10, {kApuBlockVersion, kHeadBytes + kUnitBytes + kDspBlockBytes + kSpcBlockBytes}},
};
static_assert(kBlockForms[1].form.size == kApuBlockBytes);
static_assert(section_size([](auto& c) {
                Apu a{};
                Dsp d{};
                Spc s{};
                parts_layout<true>(c, a, d, s);
              }) == kBlockForms[0].form.size);

// The block goes to and from the visitor as the cursor meets its fields,
// with no copy of it in between: small fields gathered into runs, long
// runs of bytes (audio RAM, the output ring) handed on as they lie, the
// gaps as zeros.
struct StreamOut {
  explicit StreamOut(SaveLoadInfo* s) : sli(s) {}
  SaveLoadInfo* sli;
  size_t pos = 0, held = 0;
  uint8_t run[256];
  void flush() {
    if (held) sli->func(sli, run, held);
    held = 0;
  }
  // (The common case in line: a small field right after the one before.)
  void put(size_t at, const void* p, size_t n) {
    if (at == pos && n <= sizeof run / 2 && held + n <= sizeof run) {
      std::memcpy(run + held, p, n);
      held += n;
      pos += n;
      return;
    }
    put_rest(at, p, n);
  }
  // The gap up to `at` (the block's trailing gap) as zeros.
  void pad_to(size_t at) { put_rest(at, nullptr, 0); }
  [[gnu::noinline]] void put_rest(size_t at, const void* p, size_t n) {
    for (; pos < at; pos++) {
      if (held == sizeof run) flush();
      run[held++] = 0;
    }
    if (n > sizeof run / 2) {
      flush();
      sli->func(sli, const_cast<void*>(p), n);
    } else if (n) {
      if (held + n > sizeof run) flush();
      std::memcpy(run + held, p, n);
      held += n;
    }
    pos += n;
  }
};
struct StreamStore {
  static constexpr bool kLoads = false;
  StreamOut* out;
  template <class T>
  void operator()(size_t at, const T& v) const {
    uint8_t b[sizeof(T)];
    store_le(b, v);
    out->put(at, b, sizeof b);
  }
  void bytes(size_t at, const void* p, size_t n) const { out->put(at, p, n); }
};
// Reads the fields in order: small ones out of runs read ahead (never past
// the block's end), long runs of bytes straight into their place.
struct StreamIn {
  StreamIn(SaveLoadInfo* s, size_t block) : sli(s), end(block) {}
  SaveLoadInfo* sli;
  size_t end;
  size_t taken = 0;           // bytes of the block read from the visitor
  size_t next = 0, held = 0;  // the run read ahead: run[next, held)
  uint8_t run[256];
  // (The common case in line: a field right after the one before, within
  // the run read ahead.)
  void get(size_t at, void* p, size_t n) {
    if (n <= sizeof run / 2 && at == taken - (held - next) && n <= held - next) {
      std::memcpy(p, run + next, n);
      next += n;
      return;
    }
    get_rest(at, p, n);
  }
  // Passes the gap up to `at` (the block's trailing gap).
  void skip_to(size_t at) { get_rest(at, nullptr, 0); }
  [[gnu::noinline]] void get_rest(size_t at, void* p, size_t n) {
    uint8_t* dst = static_cast<uint8_t*>(p);
    size_t skip = at - (taken - (held - next));  // the gap before the field
    while (skip || n) {
      if (next < held) {
        const size_t k = skip ? std::min(skip, held - next) : std::min(n, held - next);
        if (!skip) {
          std::memcpy(dst, run + next, k);
          dst += k;
          n -= k;
        } else {
          skip -= k;
        }
        next += k;
      } else if (!skip && n > sizeof run / 2) {
        sli->func(sli, dst, n);
        taken += n;
        n = 0;
      } else {
        held = std::min(sizeof run, end - taken);
        next = 0;
        if (!held) return;  // (no layout reads past its block)
        sli->func(sli, run, held);
        taken += held;
      }
    }
  }
};
struct StreamLoad {
  static constexpr bool kLoads = true;
  StreamIn* in;
  template <class T>
  void operator()(size_t at, T& v) const {
    uint8_t b[sizeof(T)];
    in->get(at, b, sizeof b);
    v = load_le<T>(b);
  }
  void bytes(size_t at, void* p, size_t n) const { in->get(at, p, n); }
};
// Reads the fields ahead of the stream's position without taking them, for
// the checks, through a window of the block; the long runs of bytes, which
// hold no field with a range, are passed over.
struct PeekWindow {
  PeekWindow(SaveLoadInfo* s, size_t block) : sli(s), end(block) {}
  SaveLoadInfo* sli;
  size_t end;
  size_t from = 0, len = 0;
  uint8_t b[256];
  void get(size_t at, void* p, size_t n) {
    if (at < from || at + n > from + len) [[unlikely]] {
      from = at;
      len = std::min(sizeof b, end - at);
      if (!sli->peek(sli, at, b, len)) len = 0;
    }
    if (at + n <= from + len) std::memcpy(p, b + (at - from), n);
  }
};
struct StreamPeek {
  static constexpr bool kLoads = true;
  PeekWindow* w;
  template <class T>
  void operator()(size_t at, T& v) const {
    uint8_t b[sizeof(T)] = {};
    w->get(at, b, sizeof b);
    v = load_le<T>(b);
  }
  void bytes(size_t at, void* p, size_t n) const {
    if (n <= 64) w->get(at, p, n);
  }
};

// What is wrong with the unit's part as read into T, or null.
const char* unit_refusal(const Apu& t) {
  if (t.romReadable > 1) return "the boot ROM's mapping is neither 0 nor 1";
  for (int i = 0; i < 3; i++) {
    const ApuTimer& tm = t.timer[i];
    if (tm.divider >= (i == 2 ? 16 : 128)) return "a timer's divider is past its period";
    if (tm.output > 15) return "a timer's output is over 4 bits";
    if (tm.enabled > 1) return "a timer's enable is neither 0 nor 1";
  }
  // (The longest instruction, DIV, takes 12.)
  if (t.cpuCyclesLeft > 12) return "the SPC700 owes more cycles than an instruction takes";
  return nullptr;
}

bool refuse(const char* why) {
  printf("Audio block: %s; not loaded\n", why);
  return false;
}

template <bool kOlder>
void save_block(Apu* apu, SaveLoadInfo* sli) {
  StreamOut out(sli);
  ByteCursor<StreamStore> c{{&out}};
  if constexpr (!kOlder) {
    BlockHead h;
    head_layout(c, h);
  }
  parts_layout<kOlder>(c, *apu, *apu->dsp, *apu->spc);
  out.pad_to(c.at);
  out.flush();
}

// Checks the whole block ahead of the stream's position: false, with the
// line that says why, where it does not fit.
template <bool kOlder>
bool block_fits(SaveLoadInfo* sli, size_t size) {
  uint8_t last = 0;
  if (!sli->peek(sli, size - 1, &last, 1)) return refuse("the stream ends inside it");
  PeekWindow window(sli, size);
  ByteCursor<StreamPeek> c{{&window}};
  if constexpr (!kOlder) {
    BlockHead h;
    const BlockHead ours;
    head_layout(c, h);
    if (std::memcmp(h.mark, ours.mark, sizeof h.mark) != 0) return refuse("no audio block at its place in the stream");
    if (h.version != ours.version) {
      printf("Audio block: version %u, this program reads version %u; not loaded\n", unsigned(h.version),
             unsigned(ours.version));
      return false;
    }
    if (h.size != ours.size) {
      printf("Audio block: %u bytes, this program's version holds %u; not loaded\n", unsigned(h.size),
             unsigned(ours.size));
      return false;
    }
  }
  // Records the fields are read into for the checks (the long runs left as
  // they are: no check reads them).
  std::unique_ptr<Apu> unit(new Apu);
  std::unique_ptr<Dsp> dsp(new Dsp);
  Spc spc{};
  parts_layout<kOlder>(c, *unit, *dsp, spc);
  const char* why = unit_refusal(*unit);
  if (!why) why = dsp_block_refusal(*dsp);
  if (!why) why = spc_block_refusal(spc);
  return why ? refuse(why) : true;
}

template <bool kOlder>
void load_block(Apu* apu, SaveLoadInfo* sli, size_t size) {
  StreamIn in(sli, size);
  ByteCursor<StreamLoad> c{{&in}};
  if constexpr (!kOlder) {
    BlockHead h;
    head_layout(c, h);
  }
  parts_layout<kOlder>(c, *apu, *apu->dsp, *apu->spc);
  in.skip_to(c.at);
}
}  // namespace

bool apu_saveload(Apu* apu, SaveLoadInfo* sli) {
  const SectionForm form = form_since(kBlockForms, snes_saveload_get_version()).form;
  const bool older = form.version == 1;
  if (!sli->peek) {
    // Saved, the unit is the one that has run what it owes.
    apu_settle(apu);
    dsp_block_settle(apu->dsp);
    if (older)
      save_block<true>(apu, sli);
    else
      save_block<false>(apu, sli);
    apu_drop_idle_loop(apu);
    return true;
  }
  // Loading: the whole block is checked before any of it applies.
  if (!(older ? block_fits<true>(sli, form.size) : block_fits<false>(sli, form.size))) return false;
  // Replaced, the unit is the one that has run what it owed.
  apu_settle(apu);
  dsp_block_settle(apu->dsp);
  if (older)
    load_block<true>(apu, sli, form.size);
  else
    load_block<false>(apu, sli, form.size);
  dsp_block_settle(apu->dsp);
  apu_drop_idle_loop(apu);
  return true;
}

namespace {
// The port schedule's block: each slot of the queue (its due cycle, port
// and value), then the ring's two counters, the unit's cycle count and the
// stamp anchor.
template <class C, class A>
constexpr void port_sched_layout(C& c, A& apu) {
  for (auto& w : apu.portQueue) {
    c(w.dueCycle);
    c(w.port);
    c(w.value);
    c.gap(6);
  }
  c(apu.queueRead);
  c(apu.queueWrite);
  c(apu.totalCycles);
  c(apu.anchorStamp);
  c(apu.anchorCycle);
  c(apu.lastStamp);
  c(apu.lastDueCycle);
  c(apu.anchorValid);
  c.gap(7);
}
static_assert(section_size([](auto& c) {
                Apu a{};
                port_sched_layout(c, a);
              }) == kApuPortSchedBlockSize);
}  // namespace

void apu_port_sched_save(const Apu* apu, void* block) {
  if (!apu || !block) return;
  apu_settle(const_cast<Apu*>(apu));
  uint8_t* out = static_cast<uint8_t*>(block);
  memset(out, 0, kApuPortSchedBlockSize);
  ByteCursor<ByteStore> c{{out}};
  port_sched_layout(c, *apu);
}

void apu_port_sched_restore(Apu* apu, const void* block) {
  if (!apu || !block) return;
  apu_settle(apu);
  ByteCursor<ByteLoad> c{{static_cast<const uint8_t*>(block)}};
  port_sched_layout(c, *apu);
  for (ApuPortWrite& w : apu->portQueue) w.port &= 3;
  // A restored queue never claims more than the ring holds.
  if (apu->queueWrite - apu->queueRead > uint32_t(kApuPortQueueSize)) apu->queueRead = apu->queueWrite;
  apu->anchorValid = apu->anchorValid ? 1 : 0;
  apu_drop_idle_loop(apu);
}
