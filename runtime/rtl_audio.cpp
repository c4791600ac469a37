#include "runtime/rtl_audio.h"

#include <SDL2/SDL.h>

#include <cstdlib>

SDL_mutex* s_apu_mutex = nullptr;
int16_t* g_audiobuffer = nullptr;
int16_t* g_audiobuffer_cur = nullptr;
int16_t* g_audiobuffer_end = nullptr;
int g_frames_per_block = 0;
int g_audio_channels = 2;

uint8_t g_apu_frame_time_valid = 0;
uint64_t g_apu_frame_start_master = 0;
uint64_t g_apu_frame_clock[4] = {};
uint8_t g_extended_frame_timing = 0;
uint64_t g_apu_pace_cycles_estimate = 0;
uint64_t g_main_cpu_cycles_estimate = 0;
uint64_t g_apu_last_sync_cycles = 0;
uint64_t g_apu_last_sync_master = 0;
int g_interp_apu_driving = 0;

bool RtlApuCreateMutex() { return true; }
void RtlApuDestroyMutex() {}
void RtlApuLock() {}
void RtlApuUnlock() {}
bool RtlAudioAllocateBuffer(int) { return false; }
void RtlAudioFreeBuffer() {}
uint64_t rtl_apu_target_cycle(uint64_t) { return 0; }
void RtlApuWrite(uint16_t, uint8_t) {}
void rtl_sync_apu_to_cpu_locked() {}
void rtl_accumulate_apu_catchup() {}
void rtl_apu_pace_check() {}
void rtl_apu_end_of_frame() {}
void rtl_apu_begin_frame(uint64_t) {}
void RtlEnableExtendedFrameTiming() {}
bool rtl_apu_extended_frame_timing() { return false; }
bool rtl_apu_frame_timeline_active() { return false; }
double RtlLastFramePeriods() { return 1.0; }
void rtl_apu_snapshot_pacing(uint64_t*, uint8_t*) {}
void rtl_apu_restore_pacing(uint64_t, uint8_t) {}
void rtl_apu_perf_snapshot(uint64_t*, uint64_t*) {}
void rtl_apu_perf_add(uint64_t) {}
void rtl_reset_host_pacing() {}
void RtlRenderAudio(int16_t*, int, int) {}
void RtlSetAudioOutputRate(int) {}
double RtlAudioOutputRate() { return 32040.0; }
void RtlAudioSetFastForward(bool) {}
uint32_t RtlAudioProducerCursor() { return 0; }
void RtlAudioRewindProducer(uint32_t) {}
void RtlNetplayAudioReset() {}
void RtlAudioResetRenderer() {}
int RtlAddApuPortObserver(RtlApuPortObserver) { return 0; }
int RtlAddApuPortReadObserver(RtlApuPortReadObserver) { return 0; }
void RtlRemoveApuPortObserver(RtlApuPortObserver) {}
void RtlRemoveApuPortReadObserver(RtlApuPortReadObserver) {}
int rtl_apu_port_observers_filter(uint16_t, uint8_t) { return 0; }
uint8_t rtl_apu_port_observers_read(uint16_t, uint8_t v) { return v; }
int RtlUploadSpcImageFromDpInternal(CpuState*, int, int) { return 0; }
int RtlUploadSpcImageFromDp(CpuState*) { return 0; }
int RtlUploadSpcImageFromDpLive(CpuState*) { return 0; }
int RtlHandleSpcUpload(CpuState*) { return 0; }
