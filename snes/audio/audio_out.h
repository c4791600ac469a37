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
struct SnesApuMutex {
  std::mutex m;
  std::atomic<const void*> owner{nullptr};
  int depth = 0;
};
extern SnesApuMutex g_apu_mutex;
extern bool g_apu_mutex_on;
inline thread_local char t_apu_thread_tag;
// Turns the mutex on; true (kept for callers that check it).
bool snes_apu_mutex_create();
// Turns it off (no thread may hold it then).
void snes_apu_mutex_destroy();
inline void snes_apu_lock() {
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
inline void snes_apu_unlock() {
  if (!g_apu_mutex_on || g_apu_mutex.owner.load(std::memory_order_relaxed) != &t_apu_thread_tag) return;
  if (--g_apu_mutex.depth) return;
  g_apu_mutex.owner.store(nullptr, std::memory_order_relaxed);
  g_apu_mutex.m.unlock();
}
// Holds the APU mutex for a scope.
struct SnesApuGuard {
  SnesApuGuard() { snes_apu_lock(); }
  ~SnesApuGuard() { snes_apu_unlock(); }
  SnesApuGuard(const SnesApuGuard&) = delete;
  SnesApuGuard& operator=(const SnesApuGuard&) = delete;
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
bool audio_out_allocate_block(int rate);
void audio_out_free_block();

// ---- Output renderer ----
void audio_out_render(int16_t* out, int frames, int channels);
void audio_out_set_rate(int rate);
double audio_out_rate();
void audio_out_set_fast_forward(bool on);
uint32_t audio_out_producer_cursor();
void audio_out_rewind_producer(uint32_t counter);
// Back to the start state: priming, no fill average, no fade, no recovery.
void audio_out_reset_renderer();

// ---- Port observers ----
typedef int (*SnesApuPortObserver)(uint16_t address, uint8_t value);
typedef int (*SnesApuPortReadObserver)(uint16_t address, uint8_t* value);
int snes_apu_add_port_observer(SnesApuPortObserver fn);
int snes_apu_add_port_read_observer(SnesApuPortReadObserver fn);
void snes_apu_remove_port_observer(SnesApuPortObserver fn);
void snes_apu_remove_port_read_observer(SnesApuPortReadObserver fn);
int snes_apu_port_observers_filter(uint16_t address, uint8_t value);
uint8_t snes_apu_port_observers_read(uint16_t address, uint8_t value);
