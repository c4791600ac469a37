/*
 * Turns the S-DSP's ring of samples into blocks at the device rate, adds the other music, and
 * smooths the joins where sound stops, starts or is cut. audio_out_render waits for a primed ring,
 * resamples at a ratio that steers the fill back to its target, and returns to priming when
 * samples run short. Leaving fast-forward trims the ring and arms a blend that later renders carry
 * out. This state spans calls and is changed under the recursive APU mutex, so the functions can
 * nest. The CPU port observers are two separate lists, called in order.
 */
#include "snes/audio/audio_out.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "snes/audio/apu.h"
#include "snes/audio/audio_trace.h"
#include "snes/audio/dsp.h"
#include "snes/audio/mod_audio.h"
#include "snes/audio/msu1.h"

SnesApuMutex g_apu_mutex;
bool g_apu_mutex_on = false;
int16_t* g_audiobuffer = nullptr;
int16_t* g_audiobuffer_cur = nullptr;
int16_t* g_audiobuffer_end = nullptr;
int g_frames_per_block = 0;
int g_audio_channels = 2;

namespace {

constexpr uint32_t kPrimeFrames = 2136;
constexpr int kFadeFrames = 64;

// Output renderer.
double s_render_output_rate = 32040.0;
// Nonzero while output waits for kPrimeFrames in the ring: at the start, after a reset and after
// an underflow.
uint8_t s_render_priming = 1;
// Moving average of the ring's fill in frames; negative means it has no value yet.
double s_render_occ_ema = -1.0;
// Fraction of a source frame by which the next output frame lies past the ring's read position.
double s_render_phase = 0.0;
// Nonzero while rendered frames are being faded in; s_render_fade_pos counts how many of
// kFadeFrames are done.
int s_render_starved = 0;
int s_render_fade_pos = 0;
int s_render_fade_out = 0;
// Last frame rendered from the ring, after its fade-in but before music is mixed in; a fade-out
// starts from this level.
int16_t s_render_hold_l = 0, s_render_hold_r = 0;
uint8_t g_audio_fast_forward = 0;
// Calls of audio_out_set_fast_forward(false) that still trim the ring after fast-forward has
// ended.
int g_audio_recovery_frames = 0;
// Output frames left in the blend away from the anchor frame.
int g_audio_recovery_remaining = 0;
int16_t g_audio_last_output_l = 0, g_audio_last_output_r = 0;
int16_t g_audio_recovery_anchor_l = 0, g_audio_recovery_anchor_r = 0;

constexpr int kMaxObservers = 8;
SnesApuPortObserver s_apu_port_observers[kMaxObservers];
int s_apu_port_observer_count = 0;
SnesApuPortReadObserver s_apu_read_observers[kMaxObservers];
int s_apu_read_observer_count = 0;

AudioOutApuSource s_apu_source = nullptr;

// The source is asked on each call and its answer not kept, so a replaced Apu is picked up at
// once.
Apu* cur_apu() { return s_apu_source ? s_apu_source() : nullptr; }
Dsp* cur_dsp() {
  Apu* apu = cur_apu();
  return apu ? apu->dsp : nullptr;
}

// Writes one frame to every channel of the block (stereo: left, right).
inline void put_frame(int16_t* out, int i, int channels, int16_t l, int16_t r) {
  if (channels <= 1) {
    out[i] = int16_t((int(l) + int(r)) / 2);
    return;
  }
  int16_t* f = out + size_t(i) * size_t(channels);
  f[0] = l;
  f[1] = r;
  for (int c = 2; c < channels; c++) f[c] = 0;
}

// Frames [from, frames) of the block: the rest of the fade-out of the held
// frame, then silence.
void write_fade_out(int16_t* out, int from, int frames, int channels) {
  for (int i = from; i < frames; i++) {
    int16_t l = 0, r = 0;
    if (s_render_fade_out > 0) {
      s_render_fade_out--;
      // Counting down first gives 63/64 for the first frame and 0 for the 64th, so the fade ends
      // in silence. The count outlives the call, so a short block leaves the rest to the next.
      const int m = s_render_fade_out;
      l = int16_t(s_render_hold_l * m / kFadeFrames);
      r = int16_t(s_render_hold_r * m / kFadeFrames);
      if (s_render_fade_out == 0) s_render_hold_l = s_render_hold_r = 0;
    }
    put_frame(out, i, channels, l, r);
  }
}

// Takes the last frame sent out as the level to blend away from over 128 frames, and keeps
// trimming active until 30 calls have dropped nothing.
void arm_recovery() {
  g_audio_recovery_frames = 30;
  g_audio_recovery_remaining = 128;
  g_audio_recovery_anchor_l = g_audio_last_output_l;
  g_audio_recovery_anchor_r = g_audio_last_output_r;
}

}  // namespace

void audio_out_set_apu_source(AudioOutApuSource source) { s_apu_source = source; }
Apu* audio_out_apu() { return cur_apu(); }

// ---------------------------------------------------------------------------
// Mutex and block buffer.

bool snes_apu_mutex_create() {
  g_apu_mutex_on = true;
  return true;
}

void snes_apu_mutex_destroy() { g_apu_mutex_on = false; }

bool audio_out_allocate_block(int rate) {
  snes_apu_lock();
  audio_out_set_rate(rate);
  free(g_audiobuffer);
  g_audio_channels = 2;
  // Scales 534 frames at 32040 Hz to the device rate, adding half the divisor to round: 44100
  // gives 735 and 48000 gives 800.
  g_frames_per_block = (rate * 534 + 16020) / 32040;
  g_audiobuffer = static_cast<int16_t*>(
      calloc(size_t(g_frames_per_block) * size_t(g_audio_channels), sizeof(int16_t)));
  // Equal pointers mean a used-up block, so the callback's first request builds one.
  g_audiobuffer_cur = g_audiobuffer_end = g_audiobuffer;
  snes_apu_unlock();
  return g_audiobuffer != nullptr;
}

void audio_out_free_block() {
  snes_apu_lock();
  free(g_audiobuffer);
  g_audiobuffer = g_audiobuffer_cur = g_audiobuffer_end = nullptr;
  snes_apu_unlock();
}

// ---------------------------------------------------------------------------
// Output renderer.

void audio_out_set_rate(int rate) {
  // A rate outside the range leaves the former one in force.
  if (rate < 8000 || rate > 192000) return;
  snes_apu_lock();
  s_render_output_rate = double(rate);
  snes_apu_unlock();
}

double audio_out_rate() { return s_render_output_rate; }

void audio_out_reset_renderer() {
  snes_apu_lock();
  s_render_priming = 1;
  s_render_occ_ema = -1.0;
  s_render_phase = 0.0;
  s_render_starved = 0;
  s_render_fade_pos = 0;
  s_render_fade_out = 0;
  s_render_hold_l = s_render_hold_r = 0;
  g_audio_fast_forward = 0;
  g_audio_recovery_frames = 0;
  g_audio_recovery_remaining = 0;
  g_audio_last_output_l = g_audio_last_output_r = 0;
  g_audio_recovery_anchor_l = g_audio_recovery_anchor_r = 0;
  snes_apu_unlock();
}

void audio_out_render(int16_t* out, int frames, int channels) {
  snes_apu_lock();
  if (frames > 0 && out) {
    Dsp* dsp = cur_dsp();
    const uint32_t available = dsp ? dsp_available(dsp) : 0;
    bool render = true;
    if (s_render_priming) {
      // A fade-out still running is finished first even when the ring is full enough, or the
      // fade-in would cut it off.
      if (available < kPrimeFrames || s_render_fade_out > 0) {
        write_fade_out(out, 0, frames, channels);
        audio_trace_on_output_priming(available);
        render = false;
      } else {
        s_render_priming = 0;
        s_render_starved = 1;
        s_render_fade_pos = 0;
        s_render_occ_ema = double(available);
      }
    } else if (s_render_occ_ema < 0) {
      s_render_occ_ema = double(available);
    } else {
      s_render_occ_ema += 0.05 * (double(available) - s_render_occ_ema);
    }

    if (render) {
      // A ring fuller than 2136 frames is read slightly faster, an emptier one slower. The change
      // is held to half a percent, reached at 10 percent off target: an average of 2350 gives just
      // over 1.005 and is clamped.
      double r = 1.0 + 0.05 * (s_render_occ_ema - double(kPrimeFrames)) / double(kPrimeFrames);
      if (r < 0.995) r = 0.995;
      if (r > 1.005) r = 1.005;
      const double step = 32040.0 / s_render_output_rate * r;
      const double phase = s_render_phase;
      int n;
      // Each output frame interpolates between source frames k and k + 1, so the last one needs k
      // + 2 frames in the ring. At step 1 and phase 0, 534 output frames need 535 but use up only
      // 534.
      const double need = std::floor(double(frames - 1) * step + phase) + 2.0;
      if (double(available) >= need) {
        n = frames;
      } else if (available < 2 || double(available) - 2.0 - phase <= 0) {
        n = 0;
      } else {
        // The largest count whose last frame still has both neighbours: 100 available at step 1
        // and phase 0 gives 99, the last reading frames 98 and 99.
        double m = std::floor((double(available) - 2.0 - phase) / step) + 1.0;
        n = m < double(frames) ? int(m) : frames;
      }
      for (int i = 0; i < n; i++) {
        const double t = double(i) * step + phase;
        const uint32_t k = uint32_t(t);
        const double f = t - double(k);
        int16_t l0, r0, l1, r1;
        dsp_peek(dsp, k, &l0, &r0);
        dsp_peek(dsp, k + 1, &l1, &r1);
        int16_t l = int16_t(int(double(l0) + double(l1 - l0) * f));
        int16_t rr = int16_t(int(double(r0) + double(r1 - r0) * f));
        // g runs from 0 to 63, so the first frame is silent and full level returns with the 65th.
        if (s_render_starved) {
          const int g = s_render_fade_pos++;
          l = int16_t(l * g / kFadeFrames);
          rr = int16_t(rr * g / kFadeFrames);
          if (s_render_fade_pos >= kFadeFrames) s_render_starved = 0;
        }
        put_frame(out, i, channels, l, rr);
        s_render_hold_l = l;
        s_render_hold_r = rr;
      }
      if (n > 0) {
        // Only whole source frames leave the ring; the fraction is carried over, which keeps the
        // spacing even across blocks.
        const double end = double(n) * step + phase;
        const double whole = std::floor(end);
        dsp_advance(dsp, uint32_t(whole));
        s_render_phase = end - whole;
      }
      if (n < frames) {
        // After a shortage the next call primes again, and sound then returns with a fade-in from
        // phase 0. The rest of this block fades out the held frame.
        s_render_starved = 1;
        s_render_fade_pos = 0;
        s_render_priming = 1;
        s_render_phase = 0.0;
        s_render_fade_out = kFadeFrames;
        audio_trace_on_output_underflow(available, frames - n);
        write_fade_out(out, n, frames, channels);
      }
    }
  }
  // Mixing also happens while priming or starved, so music carries on through a gap in the S-DSP
  // output.
  msu1_mix(out, frames);
  snes_mod_audio_mix(out, frames, int(s_render_output_rate + 0.5), channels);
  if (frames > 0 && out) {
    const int ch = channels < 1 ? 1 : channels;
    // The weights sum to 128: the first frame is 127 parts anchor and 1 part new sound, the last
    // all new. This must follow the mixing, since the anchor was taken from mixed output.
    for (int i = 0; i < frames && g_audio_recovery_remaining > 0; i++) {
      const int R = g_audio_recovery_remaining;
      int16_t* f = out + size_t(i) * size_t(ch);
      f[0] = int16_t((g_audio_recovery_anchor_l * (R - 1) + f[0] * (129 - R)) / 128);
      if (ch > 1) f[1] = int16_t((g_audio_recovery_anchor_r * (R - 1) + f[1] * (129 - R)) / 128);
      g_audio_recovery_remaining--;
    }
    const int16_t* last = out + size_t(frames - 1) * size_t(ch);
    g_audio_last_output_l = last[0];
    g_audio_last_output_r = ch > 1 ? last[1] : last[0];
  }
  snes_apu_unlock();
}

namespace {
void audio_trim_after_fast_forward() {
  Dsp* dsp = cur_dsp();
  uint32_t dropped = dsp ? dsp_trimSamples(dsp, kPrimeFrames) : 0;
  // Dropping samples makes a jump in the sound, so the blend and the 30 calls start afresh; a call
  // that drops nothing uses up one of them.
  if (dropped) {
    audio_trace_on_fast_forward_discard(dropped, dsp_available(dsp));
    arm_recovery();
  } else if (g_audio_recovery_frames > 0) {
    g_audio_recovery_frames--;
  }
  g_audio_fast_forward = 0;
}
}  // namespace

void audio_out_set_fast_forward(bool on) {
  if (on) {
    snes_apu_lock();
    if (!g_audio_fast_forward) {
      g_audio_recovery_frames = 0;
      g_audio_recovery_remaining = 0;
    }
    g_audio_fast_forward = 1;
    snes_apu_unlock();
    return;
  }
  // In normal play the call ends here without taking the mutex.
  if (!g_audio_fast_forward && g_audio_recovery_frames <= 0) return;
  snes_apu_lock();
  // The first call after fast-forward arms the blend even if the trim then drops nothing.
  if (g_audio_fast_forward) arm_recovery();
  audio_trim_after_fast_forward();
  snes_apu_unlock();
}

uint32_t audio_out_producer_cursor() {
  snes_apu_lock();
  uint32_t v = dsp_output_ring_write(cur_dsp());
  snes_apu_unlock();
  return v;
}

void audio_out_rewind_producer(uint32_t counter) {
  snes_apu_lock();
  dsp_output_ring_set_write(cur_dsp(), counter);
  snes_apu_unlock();
}

// ---------------------------------------------------------------------------
// Port observers.

namespace {

// An observer list of kMaxObservers: one already in it is not added twice
// (and counts as added), a full list refuses; removing keeps the others'
// order.
template <class Fn>
int observer_add(Fn* list, int& count, Fn fn) {
  if (!fn) return 0;
  for (int i = 0; i < count; i++)
    if (list[i] == fn) return 1;
  if (count >= kMaxObservers) return 0;
  list[count++] = fn;
  return 1;
}

template <class Fn>
void observer_remove(Fn* list, int& count, Fn fn) {
  for (int i = 0; i < count; i++) {
    if (list[i] != fn) continue;
    for (int j = i + 1; j < count; j++) list[j - 1] = list[j];
    list[--count] = nullptr;
    return;
  }
}

}  // namespace

int snes_apu_add_port_observer(SnesApuPortObserver fn) {
  return observer_add(s_apu_port_observers, s_apu_port_observer_count, fn);
}
int snes_apu_add_port_read_observer(SnesApuPortReadObserver fn) {
  return observer_add(s_apu_read_observers, s_apu_read_observer_count, fn);
}
void snes_apu_remove_port_observer(SnesApuPortObserver fn) {
  observer_remove(s_apu_port_observers, s_apu_port_observer_count, fn);
}
void snes_apu_remove_port_read_observer(SnesApuPortReadObserver fn) {
  observer_remove(s_apu_read_observers, s_apu_read_observer_count, fn);
}

// Each observer sees the write, even after another has consumed it.
int snes_apu_port_observers_filter(uint16_t address, uint8_t value) {
  int consumed = 0;
  for (int i = 0; i < s_apu_port_observer_count; i++)
    if (s_apu_port_observers[i](address, value)) consumed = 1;
  return consumed;
}

// Observers share one value, so a change made by one that returns 0 is seen by the next; the first
// nonzero return ends the search.
uint8_t snes_apu_port_observers_read(uint16_t address, uint8_t value) {
  for (int i = 0; i < s_apu_read_observer_count; i++)
    if (s_apu_read_observers[i](address, &value)) break;
  return value;
}
