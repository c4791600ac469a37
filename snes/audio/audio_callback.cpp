/*
 * Fills the host's byte stream by copying from one block of 16-bit samples, building the next
 * block whenever the current one is used up. The block and its read pointers belong to audio_out
 * and are advanced here under the APU mutex. A block comes from the renderer or, while too little
 * S-DSP output is buffered, is plain silence. The sound switch and volume are applied last, to the
 * copied bytes.
 */
#include "snes/audio/audio_callback.h"

#include <atomic>
#include <cstring>

#include "snes/audio/audio_out.h"
#include "snes/audio/apu.h"
#include "snes/audio/dsp.h"

namespace {

uint8_t s_audio_primed = 0;

// The sound switch and volume the host hands over; the main thread may
// change them while the audio thread plays.
int32_t s_default_enable = 1;
int32_t s_default_volume = 100;
int32_t* s_enable = &s_default_enable;
int32_t* s_volume = &s_default_volume;

int load_setting(int32_t& field) {
  return std::atomic_ref<int32_t>(field).load(std::memory_order_relaxed);
}

Dsp* console_dsp() {
  Apu* apu = audio_out_apu();
  return apu ? apu->dsp : nullptr;
}

void make_block() {
  const size_t samples = size_t(g_frames_per_block) * size_t(g_audio_channels);
  Dsp* dsp = console_dsp();
  // Playing starts at 2136 buffered frames but stops only when a render leaves 3 or fewer, so a
  // fill hovering near the start level does not switch the sound on and off. Without a DSP the
  // previous state stands.
  bool render = dsp ? (s_audio_primed || dsp_available(dsp) > 2135) : s_audio_primed != 0;
  if (render) {
    s_audio_primed = 1;
    audio_out_render(g_audiobuffer, g_frames_per_block, g_audio_channels);
    dsp = console_dsp();
    if (dsp && dsp_available(dsp) <= 3) s_audio_primed = 0;
  } else {
    memset(g_audiobuffer, 0, samples * sizeof(int16_t));
  }
  g_audiobuffer_cur = g_audiobuffer;
  g_audiobuffer_end = g_audiobuffer + samples;
}

}  // namespace

void AudioCallback(void*, uint8_t* stream, int len) {
  if (len <= 0) return;
  if (!g_apu_mutex_on || !g_audiobuffer || g_frames_per_block <= 0) {
    memset(stream, 0, size_t(len));
    return;
  }
  snes_apu_lock();
  uint8_t* dst = stream;
  size_t left = size_t(len);
  while (left > 0) {
    if (g_audiobuffer_cur >= g_audiobuffer_end) make_block();
    size_t have = size_t(reinterpret_cast<uint8_t*>(g_audiobuffer_end) -
                         reinterpret_cast<uint8_t*>(g_audiobuffer_cur));
    size_t n = have < left ? have : left;
    memcpy(dst, g_audiobuffer_cur, n);
    // Blocks hold whole samples; a request of an odd byte count leaves the
    // rest of the sample for the next call.
    g_audiobuffer_cur = reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(g_audiobuffer_cur) + n);
    dst += n;
    left -= n;
  }

  const int enabled = load_setting(*s_enable);
  const int volume = load_setting(*s_volume);
  // Muting comes after the copy, so blocks are used up at the usual pace and sound returns at the
  // current position.
  if (!enabled || volume < 1) {
    memset(stream, 0, size_t(len));
  } else if (volume < 100 && len >= 2) {
    int16_t* s = reinterpret_cast<int16_t*>(stream);
    const int count = len / 2;
    // Volume 50 turns 1001 into 500; the division truncates towards zero.
    for (int i = 0; i < count; i++) s[i] = int16_t(volume * s[i] / 100);
  }
  snes_apu_unlock();
}

void audio_callback_set_controls(int32_t* enable, int32_t* volume) {
  s_enable = enable ? enable : &s_default_enable;
  s_volume = volume ? volume : &s_default_volume;
}

void audio_callback_reset_priming() { s_audio_primed = 0; }
bool audio_callback_primed() { return s_audio_primed != 0; }
