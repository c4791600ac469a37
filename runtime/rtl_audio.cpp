/*
 * Joins the emulated CPU to the audio unit and turns the unit's samples into output blocks. On the
 * emulation side, port writes and syncs convert the CPU's master clock into an APU cycle and run
 * the APU up to it, which fills the DSP's ring; until rtl_apu_begin_frame starts a frame timeline,
 * an estimated cycle debt drives it instead. On the output side, RtlRenderAudio resamples from
 * that ring and mixes in the other sources. One mutex guards both sides and is taken again by
 * nested calls, which SDL mutexes allow. The upload routine at the end copies sound programs
 * straight into APU memory.
 */
#include "runtime/rtl_audio.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/common_rtl.h"
#include "runtime/cpu_bus.h"
#include "runtime/cpu_state.h"
#include "runtime/base/env.h"
#include "snes/audio/apu.h"
#include "snes/audio/audio_trace.h"
#include "snes/audio/dsp.h"
#include "snes/audio/mod_audio.h"
#include "snes/audio/msu1.h"
#include "snes/audio/spc.h"
#include "snes/snes.h"

// ---------------------------------------------------------------------------
// Shared state.

SDL_mutex* s_apu_mutex = nullptr;
int16_t* g_audiobuffer = nullptr;
int16_t* g_audiobuffer_cur = nullptr;
int16_t* g_audiobuffer_end = nullptr;
int g_frames_per_block = 0;
int g_audio_channels = 2;

// Chooses the clock for the whole bridge: nonzero uses the frame timeline, zero the debt of
// rtl_accumulate_apu_catchup.
uint8_t g_apu_frame_time_valid = 0;
uint64_t g_apu_frame_start_master = 0;
// [0] is the master clock at frame start, [1] the APU cycle there, [2] the APU cycle at which the
// last frame ended and [3] that frame's length in APU cycles. [2] and [3] are written only with
// extended timing.
uint64_t g_apu_frame_clock[4] = {};
uint8_t g_extended_frame_timing = 0;
// The cycle estimate up to which debt has been charged; the next field is the master clock of the
// last sync, which spaces out rtl_apu_pace_check.
uint64_t g_apu_last_sync_cycles = 0;
uint64_t g_apu_last_sync_master = 0;
int g_interp_apu_driving = 0;

// The bus advances these and the frame driver owns the frame counter; the
// definitions here only stand in when those parts are not linked (tools and
// tests that use the bridge alone).
__attribute__((weak)) uint64_t g_apu_pace_cycles_estimate = 0;
__attribute__((weak)) uint64_t g_main_cpu_cycles_estimate = 0;
__attribute__((weak)) uint32_t snes_frame_counter = 0;

namespace {

// Step limits for APU runs, so a sound program that never gets there ends in an error message and
// not in a hang.
constexpr int kSyncStepLimit = 0x100000;
constexpr int kDrainStepLimit = 0x400000;
// Ring fill wanted before output starts, and the level the rate control aims at: four times the
// 534 source frames of one block, about 67 ms at 32040 Hz.
constexpr uint32_t kPrimeFrames = 2136;
constexpr int kFadeFrames = 64;

uint64_t s_apu_boundary_calls = 0;
uint64_t s_apu_boundary_ns = 0;
// Negative until the environment has been read.
double s_touch_scale = -1.0;

// Wall-clock fallback of the debt.
bool s_pace_have_now = false;
uint64_t s_pace_prev_now = 0;
// The last ring read position seen and the time at which it moved, used to tell whether anything
// is playing the output.
uint32_t s_pace_read_counter = 0;
uint64_t s_pace_read_ms = 0;

// Output renderer.
double s_render_output_rate = 32040.0;
uint8_t s_render_priming = 1;
// Smoothed ring fill; negative means that no block has been measured yet.
double s_render_occ_ema = -1.0;
// Fraction of a source frame carried from one block to the next, so block edges cause no jump.
double s_render_phase = 0.0;
// Nonzero while the start of playback is being faded in, with s_render_fade_pos as the step.
int s_render_starved = 0;
int s_render_fade_pos = 0;
int s_render_fade_out = 0;
// The last frame rendered, from which a fade-out starts.
int16_t s_render_hold_l = 0, s_render_hold_r = 0;
uint8_t g_audio_fast_forward = 0;
int g_audio_recovery_frames = 0;
int g_audio_recovery_remaining = 0;
int16_t g_audio_last_output_l = 0, g_audio_last_output_r = 0;
int16_t g_audio_recovery_anchor_l = 0, g_audio_recovery_anchor_r = 0;

constexpr int kMaxObservers = 8;
RtlApuPortObserver s_apu_port_observers[kMaxObservers];
int s_apu_port_observer_count = 0;
RtlApuPortReadObserver s_apu_read_observers[kMaxObservers];
int s_apu_read_observer_count = 0;

Apu* cur_apu() { return g_snes ? g_snes->apu : nullptr; }
Dsp* cur_dsp() {
  Apu* apu = cur_apu();
  return apu ? apu->dsp : nullptr;
}

double touch_scale() {
  if (s_touch_scale < 0) {
    s_touch_scale = 1.0;
    const char* v = halvex_env_str("HALVEX_APU_TOUCH_CYCLES");
    if (v && *v) {
      // The variable counts in 1/256 steps: "512" gives a scale of 2.0. Zero, negative or
      // unreadable text keeps 1.0.
      double s = atof(v) / 256.0;
      if (s > 0) s_touch_scale = s;
    }
  }
  return s_touch_scale;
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
      // The counter lives across blocks, so a fade may end in a later call. A held 6400 goes 6300,
      // 6200 and so on to 0 after 64 frames.
      s_render_fade_out--;
      const int m = s_render_fade_out;
      l = int16_t(s_render_hold_l * m / kFadeFrames);
      r = int16_t(s_render_hold_r * m / kFadeFrames);
      if (s_render_fade_out == 0) s_render_hold_l = s_render_hold_r = 0;
    }
    put_frame(out, i, channels, l, r);
  }
}

// Starts a crossfade of 128 frames from the last output frame and allows 30 more trim passes in
// audio_trim_after_fast_forward.
void arm_recovery() {
  g_audio_recovery_frames = 30;
  g_audio_recovery_remaining = 128;
  g_audio_recovery_anchor_l = g_audio_last_output_l;
  g_audio_recovery_anchor_r = g_audio_last_output_r;
}

// Next byte address of an upload stream: banks with bit 6 clear continue at
// $8000 of the next bank, the others at $0000.
uint32_t next_rom_address(uint32_t a) {
  if ((a & 0xFFFF) != 0xFFFF) return a + 1;
  // The bank number wraps at $FF. $00FFFF is followed by $018000, $3FFFFF by $400000 and $7FFFFF
  // by $808000.
  uint32_t bank = ((a >> 16) + 1) & 0xFF;
  return (bank << 16) | ((bank & 0x40) ? 0x0000 : 0x8000);
}

uint8_t rom_byte(uint32_t* a) {
  uint8_t v = *RomPtr(*a);
  *a = next_rom_address(*a);
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Mutex and block buffer.

bool RtlApuCreateMutex() {
  if (!s_apu_mutex) s_apu_mutex = SDL_CreateMutex();
  return s_apu_mutex != nullptr;
}

void RtlApuDestroyMutex() {
  if (s_apu_mutex) SDL_DestroyMutex(s_apu_mutex);
  s_apu_mutex = nullptr;
}

void RtlApuLock() {
  if (s_apu_mutex) SDL_LockMutex(s_apu_mutex);
}

void RtlApuUnlock() {
  if (s_apu_mutex) SDL_UnlockMutex(s_apu_mutex);
}

bool RtlAudioAllocateBuffer(int rate) {
  RtlApuLock();
  // Takes the mutex a second time on this thread, so the lock must stay recursive.
  RtlSetAudioOutputRate(rate);
  free(g_audiobuffer);
  g_audio_channels = 2;
  // One sixtieth of a second, rounded to the nearest frame: 44100 gives 735 and 48000 gives 800.
  g_frames_per_block = (rate * 534 + 16020) / 32040;
  g_audiobuffer = static_cast<int16_t*>(
      calloc(size_t(g_frames_per_block) * size_t(g_audio_channels), sizeof(int16_t)));
  g_audiobuffer_cur = g_audiobuffer_end = g_audiobuffer;
  RtlApuUnlock();
  return g_audiobuffer != nullptr;
}

void RtlAudioFreeBuffer() {
  RtlApuLock();
  free(g_audiobuffer);
  g_audiobuffer = g_audiobuffer_cur = g_audiobuffer_end = nullptr;
  RtlApuUnlock();
}

// ---------------------------------------------------------------------------
// Frame timeline.

uint64_t rtl_apu_target_cycle(uint64_t m) {
  // Maps a master clock to an APU cycle. A clock before the frame start counts as the start.
  // Extended timing lets a frame run on past its normal length.
  if (g_extended_frame_timing) {
    uint64_t elapsed = m > g_apu_frame_clock[0] ? m - g_apu_frame_clock[0] : 0;
    return g_apu_frame_clock[1] + elapsed * kApuCyclesPerFrame / kMasterClocksPerFrame;
  }
  uint64_t elapsed = m > g_apu_frame_start_master ? m - g_apu_frame_start_master : 0;
  // Holding the clock at the frame's last tick keeps the result below the first cycle of the next
  // frame, however long the CPU runs.
  if (elapsed > kMasterClocksPerFrame - 1) elapsed = kMasterClocksPerFrame - 1;
  return uint64_t(snes_frame_counter) * kApuCyclesPerFrame +
         elapsed * kApuCyclesPerFrame / kMasterClocksPerFrame;
}

void rtl_apu_begin_frame(uint64_t masterClock) {
  g_apu_frame_time_valid = 1;
  g_apu_frame_start_master = masterClock;
  g_apu_frame_clock[0] = masterClock;
  // The new frame starts at the cycle where the last one ended, so with extended timing
  // rtl_apu_end_of_frame must come before this call.
  g_apu_frame_clock[1] = g_apu_frame_clock[2];
}

void RtlApuWrite(uint16_t address, uint8_t value) {
  // Observers run first and outside the lock. A write that one of them consumes never reaches the
  // APU or the trace.
  if (rtl_apu_port_observers_filter(address, value)) return;
  Apu* apu = cur_apu();
  if (!apu) return;
  RtlApuLock();
  // Without a timeline the APU is brought up to date first, because the write below takes effect
  // at once.
  if (!g_apu_frame_time_valid) {
    if (!g_interp_apu_driving) rtl_accumulate_apu_catchup();
    snes_catchupApu(g_snes);
  }
  const uint8_t port = address & 3;
  audio_trace_on_cpu_port_write(port, value);
  if (g_apu_frame_time_valid) {
    // The write is queued for the APU cycle that matches the CPU's clock. While the queue refuses
    // it, the APU is stepped one cycle at a time until the write is accepted.
    const uint64_t stamp = rtl_apu_target_cycle(g_cpu.master_cycles);
    while (!apu_schedulePortWrite(apu, port, value, stamp)) apu_cycle(apu);
  } else {
    apu_writePortNow(apu, port, value);
  }
  RtlApuUnlock();
}

// The caller holds the APU lock. A run that hits the step limit is only logged, and the CPU goes
// on.
void rtl_sync_apu_to_cpu_locked() {
  Apu* apu = cur_apu();
  if (!apu) return;
  if (!g_apu_frame_time_valid) {
    if (!g_interp_apu_driving) rtl_accumulate_apu_catchup();
    snes_catchupApu(g_snes);
    return;
  }
  audio_trace_set_producer(1);
  const uint64_t before = apu->totalCycles;
  bool ok = apu_runToGuestCycle(apu, rtl_apu_target_cycle(g_cpu.master_cycles), kSyncStepLimit);
  audio_trace_on_guest_sync(0, apu->totalCycles - before);
  audio_trace_set_producer(0);
  if (!ok) fprintf(stderr, "[apu] CPU-port guest-clock sync timed out\n");
}

void rtl_apu_end_of_frame() {
  Apu* apu = cur_apu();
  if (!apu) return;
  RtlApuLock();
  audio_trace_set_producer(1);
  uint64_t target = uint64_t(snes_frame_counter) * kApuCyclesPerFrame;
  if (g_extended_frame_timing) {
    uint64_t m = g_cpu.master_cycles;
    uint64_t elapsed = m > g_apu_frame_clock[0] ? m - g_apu_frame_clock[0] : 0;
    uint64_t len = elapsed * kApuCyclesPerFrame / kMasterClocksPerFrame;
    // A frame never closes shorter than the normal length, but a longer one keeps its real length:
    // 1.5 times the master clocks gives 1.5 times the APU cycles.
    if (len < kApuCyclesPerFrame) len = kApuCyclesPerFrame;
    target = g_apu_frame_clock[1] + len;
    g_apu_frame_clock[2] = target;
    g_apu_frame_clock[3] = target - g_apu_frame_clock[1];
  }
  const uint64_t before = apu->totalCycles;
  bool ok = apu_runToGuestCycle(apu, target, kSyncStepLimit);
  audio_trace_on_guest_sync(1, apu->totalCycles - before);
  audio_trace_set_producer(0);
  RtlApuUnlock();
  if (!ok) fprintf(stderr, "[apu] frame-boundary guest-clock sync timed out\n");
}

void rtl_accumulate_apu_catchup() {
  if (g_interp_apu_driving || !g_snes) return;
  const uint64_t delta = g_apu_pace_cycles_estimate - g_apu_last_sync_cycles;
  g_apu_last_sync_cycles = g_apu_pace_cycles_estimate;
  // Converts estimated CPU cycles to debt at 2 to 7: a delta of 700 at scale 1.0 adds 200.
  g_snes->apuDebt += 2.0 * std::trunc(double(delta) * touch_scale()) / 7.0;
  g_apu_last_sync_master = g_cpu.master_cycles;

  const uint64_t now = audio_trace_wall_ms();
  Dsp* dsp = cur_dsp();
  // The audio thread advances the read counter; callers need not hold the lock.
  const uint32_t readCounter =
      dsp ? std::atomic_ref<uint32_t>(dsp->outRead).load(std::memory_order_relaxed) : 0;
  // Run-ahead frames add no wall-clock debt. The time stamp still moves on, so their duration is
  // not charged later.
  if (snes_runahead_active()) {
    s_pace_prev_now = now;
    s_pace_have_now = true;
    audio_trace_on_pace(1, 0);
    return;
  }
  // While the ring's reader has moved within the last 250 ms, no wall-clock time is added. Only
  // when output stands still does the code below take over.
  if (readCounter != s_pace_read_counter || now - s_pace_read_ms < 250) {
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
  if (s_pace_have_now) {
    uint64_t ms = now - s_pace_prev_now;
    // At most 32 ms are charged per call, so a long pause cannot build up a burst of APU work; 10
    // ms add 10240.
    if (ms > 32) ms = 32;
    extra = ms * 1024;
  }
  g_snes->apuDebt += double(extra);
  s_pace_prev_now = now;
  s_pace_have_now = true;
  audio_trace_on_pace(0, extra);
}

void rtl_apu_pace_check() {
  if (snes_frame_counter < 1) return;
  const uint64_t now = g_cpu.master_cycles;
  // Limits polling to one sync per 1024 master clocks; the stamp is taken before the sync runs.
  if (now - g_apu_last_sync_master < 1024) return;
  RtlApuLock();
  g_apu_last_sync_master = now;
  rtl_sync_apu_to_cpu_locked();
  RtlApuUnlock();
}

void RtlEnableExtendedFrameTiming() { g_extended_frame_timing = 1; }
bool rtl_apu_extended_frame_timing() { return g_extended_frame_timing != 0; }
bool rtl_apu_frame_timeline_active() { return g_apu_frame_time_valid != 0; }

// Length of the last closed frame in normal frames: 1.5 for one that ran half as long again.
// Without extended timing it is 1.0.
double RtlLastFramePeriods() {
  if (!g_extended_frame_timing) return 1.0;
  return double(g_apu_frame_clock[3]) / double(kApuCyclesPerFrame);
}

void rtl_apu_snapshot_pacing(uint64_t* startMaster, uint8_t* valid) {
  if (startMaster) *startMaster = g_apu_frame_start_master;
  if (valid) *valid = g_apu_frame_time_valid;
}

void rtl_apu_restore_pacing(uint64_t startMaster, uint8_t valid) {
  g_apu_frame_start_master = startMaster;
  g_apu_frame_time_valid = valid ? 1 : 0;
}

void rtl_apu_perf_snapshot(uint64_t* ns, uint64_t* calls) {
  if (ns) *ns = s_apu_boundary_ns;
  if (calls) *calls = s_apu_boundary_calls;
}

void rtl_apu_perf_add(uint64_t ns) {
  s_apu_boundary_calls++;
  s_apu_boundary_ns += ns;
}

// Returns to the debt clock until the next rtl_apu_begin_frame. The estimate and its last-sync
// mark are cleared together, or the next unsigned delta would wrap to a huge debt. Extended timing
// stays on if it was enabled.
void rtl_reset_host_pacing() {
  const uint64_t now = g_cpu.master_cycles;
  g_apu_frame_time_valid = 0;
  memset(g_apu_frame_clock, 0, sizeof(g_apu_frame_clock));
  snes_frame_counter = 0;
  g_apu_pace_cycles_estimate = 0;
  g_main_cpu_cycles_estimate = 0;
  g_apu_last_sync_cycles = 0;
  g_apu_frame_start_master = now;
  g_apu_last_sync_master = now;
  snes_mod_audio_stop_all();
  snes_refresh_state_set(0, now);
}

// ---------------------------------------------------------------------------
// Output renderer.

void RtlSetAudioOutputRate(int rate) {
  // A rate outside the range is ignored and the previous one stays.
  if (rate < 8000 || rate > 192000) return;
  RtlApuLock();
  s_render_output_rate = double(rate);
  RtlApuUnlock();
}

double RtlAudioOutputRate() { return s_render_output_rate; }

// Puts the renderer back in its starting state, waiting for the ring to fill; the output rate is
// kept.
void RtlAudioResetRenderer() {
  RtlApuLock();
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
  RtlApuUnlock();
}

// Fills one block. While priming it writes only the rest of a fade-out or silence; otherwise it
// renders `n` frames from the ring and, if that is fewer than asked, fades out and primes again.
void RtlRenderAudio(int16_t* out, int frames, int channels) {
  RtlApuLock();
  if (frames > 0 && out) {
    Dsp* dsp = cur_dsp();
    const uint32_t available = dsp ? dsp_available(dsp) : 0;
    bool render = true;
    if (s_render_priming) {
      // A running fade-out is finished first even if the ring is full enough, so playback does not
      // cut into it.
      if (available < kPrimeFrames || s_render_fade_out > 0) {
        write_fade_out(out, 0, frames, channels);
        audio_trace_on_output_priming(available);
        render = false;
      } else {
        s_render_priming = 0;
        // Playback after priming starts with a fade-in.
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
      // Steers the ring towards kPrimeFrames by reading slightly faster or slower. A fill of 2243
      // gives 1.0025; the limits of half a percent are reached about 10 percent off target and
      // keep the pitch change small.
      double r = 1.0 + 0.05 * (s_render_occ_ema - double(kPrimeFrames)) / double(kPrimeFrames);
      if (r < 0.995) r = 0.995;
      if (r > 1.005) r = 1.005;
      // Source frames per output frame: 0.6675 at 48000 Hz before the correction.
      const double step = 32040.0 / s_render_output_rate * r;
      const double phase = s_render_phase;
      int n;
      // The last output frame interpolates between two source frames, hence the 2. For 800 frames
      // at step 0.6675 and phase 0, the last position is 533.33 and 535 frames are needed.
      const double need = std::floor(double(frames - 1) * step + phase) + 2.0;
      if (double(available) >= need) {
        n = frames;
      } else if (available < 2 || double(available) - 2.0 - phase <= 0) {
        n = 0;
      } else {
        // The most frames the ring can feed with both neighbours present: 100 available at step
        // 0.6675 and phase 0 give 147. With no DSP `available` is 0, so `n` is 0 and the null
        // pointer is not used.
        double m = std::floor((double(available) - 2.0 - phase) / step) + 1.0;
        n = m < double(frames) ? int(m) : frames;
      }
      for (int i = 0; i < n; i++) {
        // Computed from the index and not summed up, so rounding errors do not grow along the
        // block.
        const double t = double(i) * step + phase;
        const uint32_t k = uint32_t(t);
        const double f = t - double(k);
        int16_t l0, r0, l1, r1;
        dsp_peek(dsp, k, &l0, &r0);
        dsp_peek(dsp, k + 1, &l1, &r1);
        int16_t l = int16_t(int(double(l0) + double(l1 - l0) * f));
        int16_t rr = int16_t(int(double(r0) + double(r1 - r0) * f));
        if (s_render_starved) {
          // The gain runs from 0/64 to 63/64, after which frames pass unchanged.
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
        // Whole source frames leave the ring and the rest stays as phase: 100 frames at step
        // 0.6675 end at 66.75, so 66 are dropped and 0.75 is kept.
        const double end = double(n) * step + phase;
        const double whole = std::floor(end);
        dsp_advance(dsp, uint32_t(whole));
        s_render_phase = end - whole;
      }
      if (n < frames) {
        // The ring ran short: the held frame fades out now, and playback resumes with a fade-in
        // once the ring has filled up again.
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
  // The block is completely written by now, even while priming, so these sources are heard when
  // the DSP is silent.
  msu1_mix(out, frames);
  snes_mod_audio_mix(out, frames, int(s_render_output_rate + 0.5), channels);
  if (frames > 0 && out) {
    const int ch = channels < 1 ? 1 : channels;
    for (int i = 0; i < frames && g_audio_recovery_remaining > 0; i++) {
      const int R = g_audio_recovery_remaining;
      int16_t* f = out + size_t(i) * size_t(ch);
      // The weights add up to 128: the first frame is 127 parts anchor and 1 part new, the last is
      // all new. The countdown may span several blocks.
      f[0] = int16_t((g_audio_recovery_anchor_l * (R - 1) + f[0] * (129 - R)) / 128);
      if (ch > 1) f[1] = int16_t((g_audio_recovery_anchor_r * (R - 1) + f[1] * (129 - R)) / 128);
      g_audio_recovery_remaining--;
    }
    // Remembered as the anchor for a later arm_recovery.
    const int16_t* last = out + size_t(frames - 1) * size_t(ch);
    g_audio_last_output_l = last[0];
    g_audio_last_output_r = ch > 1 ? last[1] : last[0];
  }
  RtlApuUnlock();
}

namespace {
void audio_trim_after_fast_forward() {
  Dsp* dsp = cur_dsp();
  // Each pass that drops samples starts the crossfade and the count of 30 again, so trimming ends
  // only after 30 passes in a row without a drop.
  uint32_t dropped = dsp ? dsp_trimSamples(dsp, kPrimeFrames) : 0;
  if (dropped) {
    audio_trace_on_fast_forward_discard(dropped, dsp_available(dsp));
    arm_recovery();
  } else if (g_audio_recovery_frames > 0) {
    g_audio_recovery_frames--;
  }
  g_audio_fast_forward = 0;
}
}  // namespace

// Turning it off is meant to be repeated: each call with false trims once more until the recovery
// count runs out, and after that returns without taking the lock. Turning it on cancels a recovery
// still under way.
void RtlAudioSetFastForward(bool on) {
  if (on) {
    RtlApuLock();
    if (!g_audio_fast_forward) {
      g_audio_recovery_frames = 0;
      g_audio_recovery_remaining = 0;
    }
    g_audio_fast_forward = 1;
    RtlApuUnlock();
    return;
  }
  if (!g_audio_fast_forward && g_audio_recovery_frames <= 0) return;
  RtlApuLock();
  if (g_audio_fast_forward) arm_recovery();
  audio_trim_after_fast_forward();
  RtlApuUnlock();
}

uint32_t RtlAudioProducerCursor() {
  RtlApuLock();
  uint32_t v = dsp_output_ring_write(cur_dsp());
  RtlApuUnlock();
  return v;
}

// Sets the ring's write counter, in the same units that RtlAudioProducerCursor returns.
void RtlAudioRewindProducer(uint32_t counter) {
  RtlApuLock();
  dsp_output_ring_set_write(cur_dsp(), counter);
  RtlApuUnlock();
}

void RtlNetplayAudioReset() {}

// ---------------------------------------------------------------------------
// Port observers.

int RtlAddApuPortObserver(RtlApuPortObserver fn) {
  // Returns 1 if the observer is in the table, also when it was there before; 0 for null or a full
  // table.
  if (!fn) return 0;
  for (int i = 0; i < s_apu_port_observer_count; i++)
    if (s_apu_port_observers[i] == fn) return 1;
  if (s_apu_port_observer_count >= kMaxObservers) return 0;
  s_apu_port_observers[s_apu_port_observer_count++] = fn;
  return 1;
}

int RtlAddApuPortReadObserver(RtlApuPortReadObserver fn) {
  if (!fn) return 0;
  for (int i = 0; i < s_apu_read_observer_count; i++)
    if (s_apu_read_observers[i] == fn) return 1;
  if (s_apu_read_observer_count >= kMaxObservers) return 0;
  s_apu_read_observers[s_apu_read_observer_count++] = fn;
  return 1;
}

void RtlRemoveApuPortObserver(RtlApuPortObserver fn) {
  for (int i = 0; i < s_apu_port_observer_count; i++) {
    if (s_apu_port_observers[i] != fn) continue;
    // Later entries move down, so the remaining observers keep their calling order.
    for (int j = i + 1; j < s_apu_port_observer_count; j++)
      s_apu_port_observers[j - 1] = s_apu_port_observers[j];
    s_apu_port_observers[--s_apu_port_observer_count] = nullptr;
    return;
  }
}

void RtlRemoveApuPortReadObserver(RtlApuPortReadObserver fn) {
  for (int i = 0; i < s_apu_read_observer_count; i++) {
    if (s_apu_read_observers[i] != fn) continue;
    for (int j = i + 1; j < s_apu_read_observer_count; j++)
      s_apu_read_observers[j - 1] = s_apu_read_observers[j];
    s_apu_read_observers[--s_apu_read_observer_count] = nullptr;
    return;
  }
}

int rtl_apu_port_observers_filter(uint16_t address, uint8_t value) {
  int consumed = 0;
  // Every observer sees the write, even after one has consumed it.
  for (int i = 0; i < s_apu_port_observer_count; i++)
    if (s_apu_port_observers[i](address, value)) consumed = 1;
  return consumed;
}

uint8_t rtl_apu_port_observers_read(uint16_t address, uint8_t value) {
  // Observers may change the value in turn; the first to return nonzero ends the chain.
  for (int i = 0; i < s_apu_read_observer_count; i++)
    if (s_apu_read_observers[i](address, &value)) break;
  return value;
}

// ---------------------------------------------------------------------------
// High-level SPC upload.

int RtlUploadSpcImageFromDpInternal(CpuState* cpu, int resume, int live) {
  Apu* apu = cur_apu();
  if (!cpu || !apu) return 0;
  const uint16_t dp = cpu->dp;
  uint32_t ptr = 0;
  // The stream's 24-bit address lies in bank 0 at the direct page, low byte first: 00 80 0E means
  // $0E8000.
  for (int k = 0; k < 3; k++) ptr |= uint32_t(cpu_read8(cpu, 0, uint16_t(dp + k))) << (8 * k);

  RtlApuLock();
  // With romReadable still set, the upload also starts the sound program itself and skips the
  // handshake.
  const bool immediate = apu->romReadable != 0;
  // Port writes queued earlier must reach the APU before its memory is replaced.
  if (!apu_runUntilPortQueueEmpty(apu, kDrainStepLimit)) {
    RtlApuUnlock();
    fprintf(stderr, "[apu] queued port events did not reach upload boundary\n");
    return 0;
  }
  if (live && !immediate) {
    // A live upload goes to a running sound program, so it waits until that program is ready to
    // receive.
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
  // Each block is a length word, a target word and the data: 02 00 00 05 AA BB puts AA at $0500
  // and BB at $0501. Length 0 ends the stream and its target word is the entry point. The block
  // limit stops a stream that has no end mark.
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
    // The target address wraps from $FFFF to $0000 within the 64 KiB of APU memory.
    for (uint32_t k = 0; k < len; k++) apu->ram[uint16_t(dst + k)] = rom_byte(&a);
  }
  if (!terminated) {
    RtlApuUnlock();
    fprintf(stderr, "[apu] bad SPC upload stream at %02X:%04X\n", unsigned(ptr >> 16),
            unsigned(ptr & 0xFFFF));
    return 0;
  }
  if (immediate) {
    audio_trace_on_cpu_port_read(0, apu->outPorts[0]);
    memset(apu->inPorts, 0, sizeof(apu->inPorts));
    memset(apu->outPorts, 0, sizeof(apu->outPorts));
    apu->romReadable = 0;
    if (g_snes) g_snes->apuDebt = 0;
    apu->cpuCyclesLeft = 0;
    // An entry of 0 leaves the program counter as it is.
    if (entry != 0) {
      apu->spc->pc = entry;
      apu->spc->a = 0;
      apu->spc->x = 0;
      if (apu->spc->sp == 0) apu->spc->sp = 0xEF;
    }
  } else if (!live) {
    memset(apu->inPorts, 0, sizeof(apu->inPorts));
    memset(apu->outPorts, 0, sizeof(apu->outPorts));
  } else if (!apu_finishHleTransfer(apu, entry, kSyncStepLimit)) {
    RtlApuUnlock();
    fprintf(stderr, "[apu] SPC transfer terminator timed out\n");
    return 0;
  }
  // Marks the present as synced, so the CPU time before this point is not charged as debt later.
  g_apu_last_sync_cycles = g_apu_pace_cycles_estimate;
  g_apu_last_sync_master = cpu->master_cycles;
  RtlApuUnlock();
  if (resume) {
    // Leaves the registers as results for the caller: X, Y and the low byte of A zero, the high
    // byte of A kept. N and Z must be set before P is composed from them.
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

// Three ways in: this one leaves the CPU registers alone, the live one also goes through the
// handshake, and RtlHandleSpcUpload sets the result registers.
int RtlUploadSpcImageFromDp(CpuState* cpu) { return RtlUploadSpcImageFromDpInternal(cpu, 0, 0); }
int RtlUploadSpcImageFromDpLive(CpuState* cpu) { return RtlUploadSpcImageFromDpInternal(cpu, 0, 1); }
int RtlHandleSpcUpload(CpuState* cpu) { return RtlUploadSpcImageFromDpInternal(cpu, 1, 0); }
