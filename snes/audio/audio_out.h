// Audio output on the console side: the APU mutex every thread that touches
// the APU holds, the block the audio callback plays from, the renderer that
// resamples the S-DSP's 32,040 Hz ring to the device rate (with MSU-1 and
// module music mixed in), and the observers of the CPU's APU ports.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

struct Apu;

// The APU whose output is played (null while there is none); the console
// hands over how to find it when it is made.
using AudioOutApuSource = Apu* (*)();
void audio_out_set_apu_source(AudioOutApuSource source);
Apu* audio_out_apu();

// ---- APU mutex (recursive; off until the host turns it on) ----
// Taken around every catch-up of the emulation thread and by the audio
// callback, nearly always uncontended: the lock is a plain mutex with the
// recursion counted on top (only the holding thread ever finds its own tag
// in `owner`, so a relaxed read of it decides a nested lock), all inline.
// Tools and tests that run without the audio thread leave it off.
struct RtlApuMutex {
  std::mutex m;
  std::atomic<const void*> owner{nullptr};
  int depth = 0;
};
extern RtlApuMutex g_apu_mutex;
extern bool g_apu_mutex_on;
inline thread_local char t_apu_thread_tag;
// Turns the mutex on; true (kept for callers that check it).
bool RtlApuCreateMutex();
// Turns it off (no thread may hold it then).
void RtlApuDestroyMutex();
inline void RtlApuLock() {
  if (!g_apu_mutex_on) return;
  const void* me = &t_apu_thread_tag;
  if (g_apu_mutex.owner.load(std::memory_order_relaxed) == me) {
    g_apu_mutex.depth++;
    return;
  }
  g_apu_mutex.m.lock();
  g_apu_mutex.owner.store(me, std::memory_order_relaxed);
  g_apu_mutex.depth = 1;
}
// A thread that does not hold the mutex leaves it as it is.
inline void RtlApuUnlock() {
  if (!g_apu_mutex_on || g_apu_mutex.owner.load(std::memory_order_relaxed) != &t_apu_thread_tag) return;
  if (--g_apu_mutex.depth) return;
  g_apu_mutex.owner.store(nullptr, std::memory_order_relaxed);
  g_apu_mutex.m.unlock();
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
