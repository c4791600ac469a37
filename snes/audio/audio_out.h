// Audio output on the console side: the APU mutex every thread that touches
// the APU holds, the block the audio callback plays from, the renderer that
// resamples the S-DSP's 32,040 Hz ring to the device rate (with MSU-1 and
// module music mixed in), and the observers of the CPU's APU ports.
#pragma once
#include <SDL2/SDL_mutex.h>

#include <cstdint>

struct Apu;

// The APU whose output is played (null while there is none); the console
// hands over how to find it when it is made.
using AudioOutApuSource = Apu* (*)();
void audio_out_set_apu_source(AudioOutApuSource source);
Apu* audio_out_apu();

// ---- APU mutex (recursive; null until the host creates it) ----
extern SDL_mutex* s_apu_mutex;
// Creates s_apu_mutex when it does not exist yet; false on failure.
bool RtlApuCreateMutex();
void RtlApuDestroyMutex();
// Inline: the emulation thread takes the lock around every catch-up, and
// tools and tests run without a mutex at all.
inline void RtlApuLock() {
  if (s_apu_mutex) SDL_LockMutex(s_apu_mutex);
}
inline void RtlApuUnlock() {
  if (s_apu_mutex) SDL_UnlockMutex(s_apu_mutex);
}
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
