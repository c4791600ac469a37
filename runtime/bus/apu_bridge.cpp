/*
 * Keeps the APU in step with the CPU's master clock and loads SPC programs straight into APU RAM.
 * On the frame line, a port write is stamped with its APU cycle and queued, and a sync runs the
 * APU up to the CPU's cycle. Off the line, the APU works off a cycle debt fed by port activity
 * and, when audio output stalls, by wall-clock time. Both sides share the time record
 * g_snes_apu_time and the APU lock. Some functions take that lock themselves, while the two
 * rtl_sync_apu_to_cpu functions expect it to be held already.
 */
#include "runtime/bus/apu_bridge.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "base/env.h"
#include "snes/audio/apu.h"
#include "snes/audio/audio_trace.h"
#include "snes/audio/dsp.h"
#include "snes/audio/mod_audio.h"
#include "snes/audio/msu1.h"
#include "snes/audio/spc.h"
#include "snes/cart.h"
#include "snes/console_time.h"
#include "snes/snes.h"

// ---------------------------------------------------------------------------
// Shared state.

int g_interp_apu_driving = 0;

namespace {

constexpr int kSyncStepLimit = kApuSyncStepLimit;
// Bound on draining the port queue before an upload, so a queue that never empties ends in a
// failed upload and not in an endless loop.
constexpr int kDrainStepLimit = 0x400000;

// Running totals: rtl_reset_host_pacing leaves them alone, so a reader compares two snapshots.
uint64_t s_apu_boundary_calls = 0;
uint64_t s_apu_boundary_ns = 0;
// Negative means the environment has not been read yet; touch_scale fills it in once.
double s_touch_scale = -1.0;

// Wall-clock fallback of the debt.
bool s_pace_have_now = false;
uint64_t s_pace_prev_now = 0;
// Last read counter seen from the DSP, and below it the time at which it last changed. Together
// they tell whether audio output is still consuming samples.
uint32_t s_pace_read_counter = 0;
uint64_t s_pace_read_ms = 0;
int (*s_runahead_query)() = nullptr;

Apu* cur_apu() { return g_snes ? g_snes->apu : nullptr; }
Dsp* cur_dsp() {
  Apu* apu = cur_apu();
  return apu ? apu->dsp : nullptr;
}

// The variable is given in 256ths: 512 yields 2.0 and 128 yields 0.5. Unset, zero, negative or
// non-numeric text leaves 1.0. The result is cached, so a later change of the environment has no
// effect.
double touch_scale() {
  if (s_touch_scale < 0) {
    s_touch_scale = 1.0;
    const char* v = halvex_env_str("HALVEX_APU_TOUCH_CYCLES");
    if (v && *v) {
      double s = atof(v) / 256.0;
      if (s > 0) s_touch_scale = s;
    }
  }
  return s_touch_scale;
}

// Next byte address of an upload stream: banks with bit 6 clear continue at
// $8000 of the next bank, the others at $0000.
uint32_t next_rom_address(uint32_t a) {
  // For example $00FFFF continues at $018000, $3FFFFF at $400000, and $FFFFFF wraps to $008000.
  if ((a & 0xFFFF) != 0xFFFF) return a + 1;
  uint32_t bank = ((a >> 16) + 1) & 0xFF;
  return (bank << 16) | ((bank & 0x40) ? 0x0000 : 0x8000);
}

// Looks the address up afresh for each byte, because neighbouring bus addresses need not be
// neighbours in host memory once a bank ends.
uint8_t rom_byte(uint32_t* a) {
  uint8_t v = *RomPtr(*a);
  *a = next_rom_address(*a);
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Frame timeline.

uint64_t rtl_apu_target_cycle(uint64_t m) { return snes_apu_time_target_cycle(m, snes_frame_counter); }

void rtl_apu_begin_frame(uint64_t masterClock) { snes_apu_time_begin_frame(masterClock); }

// An observer that claims the write ends it here, before the lock is taken. Otherwise the write is
// queued with a time stamp on the frame line, or stored at once after a catch-up off it. A refused
// schedule runs the APU one cycle and tries again, so the write is not dropped.
void RtlApuWrite(uint16_t address, uint8_t value) {
  if (snes_apu_port_observers_filter(address, value)) return;
  Apu* apu = cur_apu();
  if (!apu) return;
  RtlApuLock();
  apu_settle(apu);
  if (!g_snes_apu_time.frame_valid) {
    if (!g_interp_apu_driving) rtl_accumulate_apu_catchup();
    snes_catchupApu(g_snes);
  }
  // The four ports repeat through the whole range: $2145 is port 1.
  const uint8_t port = address & 3;
  audio_trace_on_cpu_port_write(port, value);
  if (g_snes_apu_time.frame_valid) {
    const uint64_t stamp = rtl_apu_target_cycle(g_cpu.master_cycles);
    while (!apu_schedulePortWrite(apu, port, value, stamp)) apu_cycle(apu);
  } else {
    apu_writePortNow(apu, port, value);
  }
  RtlApuUnlock();
}

void rtl_sync_apu_to_cpu_run(Apu* apu) {
  if (!g_snes_apu_time.frame_valid) {
    if (!g_interp_apu_driving) rtl_accumulate_apu_catchup();
    snes_catchupApu(g_snes);
    return;
  }
  audio_trace_set_producer(1);
  apu_settle(apu);  // (the sync counts its own cycles only)
  const uint64_t before = apu->totalCycles;
  // A timeout is only reported; the APU stays where it stopped and the CPU carries on.
  bool ok = apu_runToGuestCycle(apu, rtl_apu_target_cycle(g_cpu.master_cycles), kSyncStepLimit);
  audio_trace_on_guest_sync(0, apu->totalCycles - before);
  audio_trace_set_producer(0);
  if (!ok) fprintf(stderr, "[apu] CPU-port guest-clock sync timed out\n");
}

void rtl_sync_apu_to_cpu_owed(Apu* apu) {
  // The debt is tried first; if the time record refuses it, the APU is run at once instead.
  if (g_snes_apu_time.frame_valid && snes_apu_owe_sync(apu, g_cpu.master_cycles, snes_frame_counter)) return;
  rtl_sync_apu_to_cpu_run(apu);
}

void rtl_apu_end_of_frame() {
  Apu* apu = cur_apu();
  if (!apu) return;
  RtlApuLock();
  audio_trace_set_producer(1);
  const uint64_t target = snes_apu_time_end_frame(g_cpu.master_cycles, snes_frame_counter);
  apu_settle(apu);  // (the sync counts its own cycles only)
  const uint64_t before = apu->totalCycles;
  bool ok = apu_runToGuestCycle(apu, target, kSyncStepLimit);
  audio_trace_on_guest_sync(1, apu->totalCycles - before);
  audio_trace_set_producer(0);
  RtlApuUnlock();
  // Printed after unlocking, so a slow stderr does not hold up others waiting for the APU lock.
  if (!ok) fprintf(stderr, "[apu] frame-boundary guest-clock sync timed out\n");
}

void rtl_set_runahead_query(int (*active)()) { s_runahead_query = active; }
bool rtl_runahead_active() { return s_runahead_query && s_runahead_query() != 0; }

// Turns what happened since the last call into APU debt. Port activity is charged each time;
// wall-clock time only when run-ahead is off and the audio reader has stood still for 250 ms. Each
// path moves the wall-clock baseline to now, so no interval is charged twice.
void rtl_accumulate_apu_catchup() {
  if (g_interp_apu_driving || !g_snes) return;
  const uint64_t delta = snes_apu_time_take_port_activity();
  // The scaled activity is cut to a whole number before the 2/7 conversion: an activity of 70 at
  // scale 1.0 owes 20 cycles.
  snes_apu_owe(2.0 * std::trunc(double(delta) * touch_scale()) / 7.0);
  snes_apu_time_synced(g_cpu.master_cycles);

  const uint64_t now = audio_trace_wall_ms();
  Dsp* dsp = cur_dsp();
  // The audio thread advances the read counter; callers need not hold the lock.
  const uint32_t readCounter =
      dsp ? std::atomic_ref<uint32_t>(dsp->outRead).load(std::memory_order_relaxed) : 0;
  if (rtl_runahead_active()) {
    s_pace_prev_now = now;
    s_pace_have_now = true;
    audio_trace_on_pace(1, 0);
    return;
  }
  if (readCounter != s_pace_read_counter || now - s_pace_read_ms < 250) {
    // Only a moving counter restarts the 250 ms wait; a call that finds it unchanged lets the wait
    // run on.
    if (readCounter != s_pace_read_counter) {
      s_pace_read_counter = readCounter;
      s_pace_read_ms = now;
    }
    s_pace_prev_now = now;
    s_pace_have_now = true;
    audio_trace_on_pace(1, 0);
    return;
  }
  uint64_t extra = 0;
  // Without a baseline, as on the first call after a reset, nothing is charged. Later intervals
  // are capped at 32 ms, so 10 ms adds 10240 cycles and a long host pause at most 32768.
  if (s_pace_have_now) {
    uint64_t ms = now - s_pace_prev_now;
    if (ms > 32) ms = 32;
    extra = ms * 1024;
  }
  snes_apu_owe(double(extra));
  s_pace_prev_now = now;
  s_pace_have_now = true;
  audio_trace_on_pace(0, extra);
}

void rtl_apu_pace_check() {
  if (snes_frame_counter < 1) return;
  const uint64_t now = g_cpu.master_cycles;
  // With the last sync at 5000, a clock of 6023 returns and 6024 syncs.
  if (now - g_snes_apu_time.last_sync_master < 1024) return;
  RtlApuLock();
  snes_apu_time_synced(now);
  rtl_sync_apu_to_cpu_locked();
  RtlApuUnlock();
}

void RtlEnableExtendedFrameTiming() { snes_apu_time_set_extended(); }

double RtlLastFramePeriods() {
  // Without extended timing a frame counts as one period. With it, a frame clock of twice
  // kApuCyclesPerFrame gives 2.0.
  if (!g_snes_apu_time.extended) return 1.0;
  return double(g_snes_apu_time.frame_clock[3]) / double(kApuCyclesPerFrame);
}

void rtl_apu_perf_snapshot(uint64_t* ns, uint64_t* calls) {
  if (ns) *ns = s_apu_boundary_ns;
  if (calls) *calls = s_apu_boundary_calls;
}

void rtl_apu_perf_add(uint64_t ns) {
  s_apu_boundary_calls++;
  s_apu_boundary_ns += ns;
}

void rtl_reset_host_pacing() {
  // The CPU clock is not rewound; its present value becomes the new starting point for the APU
  // time and the refresh state.
  const uint64_t now = g_cpu.master_cycles;
  snes_apu_time_reset(now);
  snes_frame_counter = 0;
  // The wall-clock fallback of the debt starts over too: a new console owes
  // nothing for the host time that passed before it started.
  s_pace_have_now = false;
  s_pace_prev_now = 0;
  s_pace_read_counter = 0;
  s_pace_read_ms = 0;
  snes_mod_audio_stop_all();
  snes_refresh_state_set(0, now);
}

// ---------------------------------------------------------------------------
// High-level SPC upload.

int RtlUploadSpcImageFromDpInternal(CpuState* cpu, int resume, int live) {
  // Copies a block stream from ROM into APU RAM and returns 1, or 0 on failure. `live` handshakes
  // with a program already running on the APU; `resume` also sets the CPU registers afterwards.
  Apu* apu = cur_apu();
  if (!cpu || !apu) return 0;
  const uint16_t dp = cpu->dp;
  uint32_t ptr = 0;
  // The direct page holds the stream's 24-bit address, low byte first: 00 80 0E means $0E8000.
  for (int k = 0; k < 3; k++) ptr |= uint32_t(cpu_read8(cpu, 0, uint16_t(dp + k))) << (8 * k);

  RtlApuLock();
  const bool immediate = apu->romReadable != 0;
  // Writes the CPU has already queued must reach the running program before its RAM is
  // overwritten.
  if (!apu_runUntilPortQueueEmpty(apu, kDrainStepLimit)) {
    RtlApuUnlock();
    fprintf(stderr, "[apu] queued port events did not reach upload boundary\n");
    return 0;
  }
  if (live && !immediate) {
    if (!apu_waitForTransferReady(apu, 1, apu->inPorts[1], kSyncStepLimit)) {
      fprintf(stderr,
              "[apu] SPC transfer-ready timeout pc=%04x stopped=%d in=%02x%02x out=%02x%02x "
              "edge=%02x%02x buf=%02x%02x\n",
              apu->spc->pc, apu->spc->stopped, apu->inPorts[0], apu->inPorts[1], apu->outPorts[0],
              apu->outPorts[1], apu->ram[0], apu->ram[1], apu->ram[4], apu->ram[5]);
      RtlApuUnlock();
      return 0;
    }
  }
  apu_clearPortQueue(apu);
  uint32_t a = ptr;
  bool terminated = false;
  uint16_t entry = 0;
  // Each block is a length word, a target word and the data; length 0 ends the stream and its
  // target is the entry point. So 03 00 00 02 AA BB CC 00 00 00 04 stores three bytes at $0200 and
  // gives entry $0400. The count allows 512 data blocks plus the terminator, which stops a bad
  // pointer from looping on.
  for (int block = 0; block < 513; block++) {
    uint16_t len = rom_byte(&a);
    len = uint16_t(len | (rom_byte(&a) << 8));
    uint16_t dst = rom_byte(&a);
    dst = uint16_t(dst | (rom_byte(&a) << 8));
    if (len == 0) {
      entry = dst;
      terminated = true;
      break;
    }
    // The target wraps inside the 64 KiB of APU RAM, so a long block cannot write past the array.
    for (uint32_t k = 0; k < len; k++) apu->ram[uint16_t(dst + k)] = rom_byte(&a);
  }
  // Blocks copied before this point stay in APU RAM.
  if (!terminated) {
    RtlApuUnlock();
    fprintf(stderr, "[apu] bad SPC upload stream at %02X:%04X\n", unsigned(ptr >> 16),
            unsigned(ptr & 0xFFFF));
    return 0;
  }
  // The boot ROM was still mapped, so no program needs a handshake: the ports are cleared, the ROM
  // is unmapped and the SPC is pointed at the entry itself.
  if (immediate) {
    audio_trace_on_cpu_port_read(0, apu->outPorts[0]);
    memset(apu->inPorts, 0, sizeof(apu->inPorts));
    memset(apu->outPorts, 0, sizeof(apu->outPorts));
    apu->romReadable = 0;
    // Cycles owed from before the upload must not be run by the new program.
    snes_apu_debt_clear();
    apu->cpuCyclesLeft = 0;
    if (entry != 0) {
      apu->spc->pc = entry;
      apu->spc->a = 0;
      apu->spc->x = 0;
      // A stack pointer already set is kept.
      if (apu->spc->sp == 0) apu->spc->sp = 0xEF;
    }
  } else if (!live) {
    // Here the entry point is not used: the SPC keeps its program counter and only the ports are
    // cleared.
    memset(apu->inPorts, 0, sizeof(apu->inPorts));
    memset(apu->outPorts, 0, sizeof(apu->outPorts));
  } else if (!apu_finishHleTransfer(apu, entry, kSyncStepLimit)) {
    RtlApuUnlock();
    fprintf(stderr, "[apu] SPC transfer terminator timed out\n");
    return 0;
  }
  snes_apu_time_take_port_activity();  // the sync counts from here
  snes_apu_time_synced(cpu->master_cycles);
  RtlApuUnlock();
  if (resume) {
    // Leaves the registers as after loading zero: A keeps its high byte, so $12CC becomes $1200. P
    // is composed last because it is built from the flags just set.
    cpu->x = 0;
    cpu->y = 0;
    cpu->a &= 0xFF00;
    cpu->n = 0;
    cpu->z = 1;
    cpu->p = cpu_state_compose_p(cpu);
    return 1;
  }
  return 1;
}

int RtlUploadSpcImageFromDp(CpuState* cpu) { return RtlUploadSpcImageFromDpInternal(cpu, 0, 0); }
int RtlUploadSpcImageFromDpLive(CpuState* cpu) { return RtlUploadSpcImageFromDpInternal(cpu, 0, 1); }
int RtlHandleSpcUpload(CpuState* cpu) { return RtlUploadSpcImageFromDpInternal(cpu, 1, 0); }
