// CPU-side audio bridge: keeps the APU in step with the main CPU (time
// stamps for port writes, syncs before port reads, the end-of-frame
// catch-up, the cycle debt outside the frame line) and offers a high-level
// upload of an SPC program. The APU mutex, the output renderer and the port
// observers are the console's (snes/audio/audio_out.h).
#pragma once
#include <cstdint>

#include "snes/console_time.h"
#include "snes/audio/apu.h"
#include "snes/audio/audio_out.h"
#include "snes/base/timing.h"
#include "snes/snes.h"

struct CpuState;

// ---- Frame timeline ----
// The APU's time (the batch, the debt, the frame line's anchors, the bus's
// activity counts) is one record with its one writer, snes/apu_time.h,
// which also chooses how the CPU's batch is handed to the APU; this file is
// what the host supplies it (handed over at start-up, SnesApuHost): the
// sync of the APU to the CPU's clock, with the wall-clock fallback of the
// debt off the frame line, and whether a CPU run drives the APU. The cycles
// handed to the unit and not yet run are the unit's own (Apu::owedCycles).
// snes_frame_counter (frames completed): runtime/bus/frame_counter.h.
// Nonzero while a CPU run drives the APU (the bridge's runs set it).
extern int g_interp_apu_driving;

// SPC700 cycle of the CPU's present master clock on the frame line.
uint64_t rtl_apu_target_cycle(uint64_t masterClock);

// CPU write to $2140-$217F.
void RtlApuWrite(uint16_t address, uint8_t value);
// With the APU mutex held: runs the APU up to the CPU's present time (the
// console's rule, snes_apu_sync_locked, which ends with the cycles owed to
// the unit where there is nothing more to run to and else comes to
// rtl_sync_apu_to_cpu_run, the host's sync it was handed at start-up).
// Inline, as it is called after every run.
void rtl_sync_apu_to_cpu_run(Apu* apu);
// The same sync with its cycles owed to the unit (on the frame line with
// no port write queued; else run as above): the host's `sync_owed`.
void rtl_sync_apu_to_cpu_owed(Apu* apu);
inline void rtl_sync_apu_to_cpu_locked() { snes_apu_sync_locked(g_snes); }
void rtl_accumulate_apu_catchup();
void rtl_apu_pace_check();
// End-of-frame catch-up: call after snes_frame_counter was advanced.
void rtl_apu_end_of_frame();
// Marks the frame timeline valid at a frame start (frame driver).
void rtl_apu_begin_frame(uint64_t masterClock);

void RtlEnableExtendedFrameTiming();
inline bool rtl_apu_extended_frame_timing() { return g_snes_apu_time.extended != 0; }
inline bool rtl_apu_frame_timeline_active() { return g_snes_apu_time.frame_valid != 0; }
double RtlLastFramePeriods();
void rtl_apu_perf_snapshot(uint64_t* ns, uint64_t* calls);
void rtl_apu_perf_add(uint64_t ns);
void rtl_reset_host_pacing();
// The run-ahead query the audio pacing asks (the debt is not paced by the
// wall clock while run-ahead runs); run-ahead installs it when it is
// configured (null: never active).
void rtl_set_runahead_query(int (*active)());
bool rtl_runahead_active();

// ---- The program's names for the console's APU lock and audio output ----
// Both are the console's (snes/audio/audio_out.h); the runtime, the host and
// the overlay take and drop the lock and reach the output by these names.
inline void RtlApuLock() { snes_apu_lock(); }
inline void RtlApuUnlock() { snes_apu_unlock(); }
inline bool RtlApuCreateMutex() { return snes_apu_mutex_create(); }
inline void RtlApuDestroyMutex() { snes_apu_mutex_destroy(); }
inline bool RtlAudioAllocateBuffer(int rate) { return audio_out_allocate_block(rate); }
inline void RtlAudioFreeBuffer() { audio_out_free_block(); }
inline void RtlAudioResetRenderer() { audio_out_reset_renderer(); }
inline uint32_t RtlAudioProducerCursor() { return audio_out_producer_cursor(); }
inline void RtlAudioRewindProducer(uint32_t counter) { audio_out_rewind_producer(counter); }
inline void RtlRenderAudio(int16_t* out, int frames, int channels) { audio_out_render(out, frames, channels); }
inline void RtlSetAudioOutputRate(int rate) { audio_out_set_rate(rate); }
inline double RtlAudioOutputRate() { return audio_out_rate(); }
inline void RtlAudioSetFastForward(bool on) { audio_out_set_fast_forward(on); }
// Netplay keeps no audio state of its own: nothing to reset.
inline void RtlNetplayAudioReset() {}
using RtlApuPortObserver = SnesApuPortObserver;
using RtlApuPortReadObserver = SnesApuPortReadObserver;
inline int RtlAddApuPortObserver(RtlApuPortObserver fn) { return snes_apu_add_port_observer(fn); }
inline int RtlAddApuPortReadObserver(RtlApuPortReadObserver fn) { return snes_apu_add_port_read_observer(fn); }
inline void RtlRemoveApuPortObserver(RtlApuPortObserver fn) { snes_apu_remove_port_observer(fn); }
inline void RtlRemoveApuPortReadObserver(RtlApuPortReadObserver fn) { snes_apu_remove_port_read_observer(fn); }
inline int rtl_apu_port_observers_filter(uint16_t address, uint8_t value) {
  return snes_apu_port_observers_filter(address, value);
}
inline uint8_t rtl_apu_port_observers_read(uint16_t address, uint8_t value) {
  return snes_apu_port_observers_read(address, value);
}

// ---- High-level SPC upload (replaces the boot-ROM transfer) ----
int RtlUploadSpcImageFromDpInternal(CpuState* cpu, int resume, int live);
int RtlUploadSpcImageFromDp(CpuState* cpu);
int RtlUploadSpcImageFromDpLive(CpuState* cpu);
int RtlHandleSpcUpload(CpuState* cpu);
