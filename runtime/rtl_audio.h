// CPU-side audio bridge: keeps the APU in step with the main CPU (time
// stamps for port writes, syncs before port reads, the end-of-frame
// catch-up, the cycle debt outside the frame line), renders the S-DSP's
// 32,040 Hz ring at the device rate for the audio callback, and offers port
// observers and a high-level upload of an SPC program.
#pragma once
#include <cstdint>

#include "snes/timing.h"

struct SDL_mutex;
struct CpuState;

constexpr uint64_t kMasterClocksPerFrame = kClocksPerFrame;

// ---- APU mutex (recursive; null until the host creates it) ----
extern SDL_mutex* s_apu_mutex;
// Creates s_apu_mutex when it does not exist yet; false on failure.
bool RtlApuCreateMutex();
void RtlApuDestroyMutex();
void RtlApuLock();
void RtlApuUnlock();
// Holds the APU mutex for a scope.
struct RtlApuGuard {
  RtlApuGuard() { RtlApuLock(); }
  ~RtlApuGuard() { RtlApuUnlock(); }
  RtlApuGuard(const RtlApuGuard&) = delete;
  RtlApuGuard& operator=(const RtlApuGuard&) = delete;
};

// ---- Audio block shared with the callback ----
extern int16_t* g_audiobuffer;  // g_frames_per_block * g_audio_channels samples
extern int16_t* g_audiobuffer_cur;
extern int16_t* g_audiobuffer_end;
extern int g_frames_per_block;
extern int g_audio_channels;
// Host side after the device opened at `rate`: sets the output rate, the
// block length (rate * 534 + 16020) / 32040, allocates a zeroed block and
// points cur/end at its start. False when the allocation fails.
bool RtlAudioAllocateBuffer(int rate);
void RtlAudioFreeBuffer();

// ---- Frame timeline ----
extern uint8_t g_apu_frame_time_valid;
extern uint64_t g_apu_frame_start_master;
extern uint64_t g_apu_frame_clock[4];
extern uint8_t g_extended_frame_timing;
// snes_frame_counter (frames completed) lives with the frame driver
// (runtime/common_rtl.h).
extern uint64_t g_apu_pace_cycles_estimate;
extern uint64_t g_main_cpu_cycles_estimate;
extern uint64_t g_apu_last_sync_cycles;
extern uint64_t g_apu_last_sync_master;
extern int g_interp_apu_driving;

// SPC700 cycle of the CPU's present master clock on the frame line.
uint64_t rtl_apu_target_cycle(uint64_t masterClock);

// CPU write to $2140-$217F.
void RtlApuWrite(uint16_t address, uint8_t value);
// With the APU mutex held: runs the APU up to the CPU's present time.
void rtl_sync_apu_to_cpu_locked();
void rtl_accumulate_apu_catchup();
void rtl_apu_pace_check();
// End-of-frame catch-up: call after snes_frame_counter was advanced.
void rtl_apu_end_of_frame();
// Marks the frame timeline valid at a frame start (frame driver).
void rtl_apu_begin_frame(uint64_t masterClock);

void RtlEnableExtendedFrameTiming();
bool rtl_apu_extended_frame_timing();
bool rtl_apu_frame_timeline_active();
double RtlLastFramePeriods();
void rtl_apu_snapshot_pacing(uint64_t* startMaster, uint8_t* valid);
void rtl_apu_restore_pacing(uint64_t startMaster, uint8_t valid);
void rtl_apu_perf_snapshot(uint64_t* ns, uint64_t* calls);
void rtl_apu_perf_add(uint64_t ns);
void rtl_reset_host_pacing();

// ---- Output renderer ----
void RtlRenderAudio(int16_t* out, int frames, int channels);
void RtlSetAudioOutputRate(int rate);
double RtlAudioOutputRate();
void RtlAudioSetFastForward(bool on);
uint32_t RtlAudioProducerCursor();
void RtlAudioRewindProducer(uint32_t counter);
void RtlNetplayAudioReset();
// Back to the start state: priming, no fill average, no fade, no recovery.
void RtlAudioResetRenderer();

// ---- Port observers ----
typedef int (*RtlApuPortObserver)(uint16_t address, uint8_t value);
typedef int (*RtlApuPortReadObserver)(uint16_t address, uint8_t* value);
int RtlAddApuPortObserver(RtlApuPortObserver fn);
int RtlAddApuPortReadObserver(RtlApuPortReadObserver fn);
void RtlRemoveApuPortObserver(RtlApuPortObserver fn);
void RtlRemoveApuPortReadObserver(RtlApuPortReadObserver fn);
int rtl_apu_port_observers_filter(uint16_t address, uint8_t value);
uint8_t rtl_apu_port_observers_read(uint16_t address, uint8_t value);

// ---- High-level SPC upload (replaces the boot-ROM transfer) ----
int RtlUploadSpcImageFromDpInternal(CpuState* cpu, int resume, int live);
int RtlUploadSpcImageFromDp(CpuState* cpu);
int RtlUploadSpcImageFromDpLive(CpuState* cpu);
int RtlHandleSpcUpload(CpuState* cpu);
