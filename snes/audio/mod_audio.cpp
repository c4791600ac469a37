/*
 * Keeps PCM clips in fixed slots and adds the voices playing them to a buffer of 16-bit output. A
 * clip is registered first, its number starts a voice, and the returned handle steers that voice
 * until it ends, is stopped or is replaced. Voices refer to clips by number and carry their own
 * position, which snes_mod_audio_mix advances with each output frame. The tables are shared
 * between the control calls and the mix, which takes no lock of its own.
 */
#include "snes/audio/mod_audio.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "snes/audio/audio_out.h"

namespace {

struct Clip {
  int16_t* samples;  // interleaved, owned; null = free slot
  uint32_t frames;
  uint32_t rate;
  uint32_t channels;
};

struct Voice {
  uint32_t clip;      // 1-64; 0 = free
  uint64_t position;  // 32.32 source frames
  int32_t gain;
  int32_t pitch;
  uint32_t loop;
  uint32_t loopStart;
  uint32_t loopEnd;
  uint32_t serial;
};

Clip s_clips[kModAudioClips];
uint64_t s_clip_bytes = 0;
Voice s_voices[kModAudioVoices];
uint32_t s_voice_generation = 0;
int s_replace_cursor = 0;
int s_reset_generation = 0;

// 27 bits of serial fit above the slot number while the handle stays a positive int: slot 2 with
// serial 5 gives 3 | 80 = 83.
constexpr uint32_t kSerialMask = 0x7FFFFFF;

const Clip* clip_of(uint32_t n) {
  if (n < 1 || n > kModAudioClips) return nullptr;
  const Clip* c = &s_clips[n - 1];
  return c->samples ? c : nullptr;
}

Voice* voice_of(int handle) {
  const int slot = (handle & 15) - 1;
  if (handle <= 0 || slot < 0 || slot >= kModAudioVoices) return nullptr;
  Voice* v = &s_voices[slot];
  // Stopping a voice clears clip but leaves the serial, so a match here does not prove that it is
  // playing; callers test clip as well.
  if ((v->serial & kSerialMask) != uint32_t(handle) >> 4) return nullptr;
  return v;
}

int handle_of(int slot) {
  return int(uint32_t(slot + 1) | ((s_voices[slot].serial * 16u) & 0x7FFFFFF0u));
}

int pick_voice() {
  for (int i = 0; i < kModAudioVoices; i++)
    if (!s_voices[i].clip) return i;
  // With no free voice, the search starts at the cursor and takes the first one that does not
  // loop; if all loop, the one at the cursor goes. Moving the cursor past it spreads replacements
  // over the slots.
  int taken = s_replace_cursor;
  for (int n = 0; n < kModAudioVoices; n++) {
    int i = (s_replace_cursor + n) % kModAudioVoices;
    if (!s_voices[i].loop) {
      taken = i;
      break;
    }
  }
  s_replace_cursor = (taken + 1) % kModAudioVoices;
  return taken;
}

int start_voice(int clip, int gain, bool loop, uint32_t start, uint32_t end) {
  int slot = pick_voice();
  Voice& v = s_voices[slot];
  v = Voice{};
  v.clip = uint32_t(clip);
  v.gain = std::clamp(gain, 0, 200);
  v.pitch = 1024;
  v.loop = loop ? 1 : 0;
  v.loopStart = start;
  v.loopEnd = end;
  v.serial = ++s_voice_generation;
  return handle_of(slot);
}

// Source value of channel ch at the voice's position.
int sample_at(const Clip& c, uint64_t position, uint32_t ch) {
  const uint32_t k = uint32_t(position >> 32);
  const int64_t t = int64_t(position & 0xFFFFFFFFu);
  const int a = c.samples[size_t(k) * c.channels + ch];
  // The last frame has no successor to blend with. Elsewhere the value is linear between
  // neighbours: 100 and 200 at fraction 0x40000000 give 125.
  if (k + 1 >= c.frames) return a;
  const int b = c.samples[size_t(k + 1) * c.channels + ch];
  return a + int((t * (b - a)) / (int64_t(1) << 32));
}

}  // namespace

int snes_mod_audio_register_pcm_s16(const int16_t* samples, uint32_t frames, uint32_t rate, uint32_t channels) {
  if (!samples || frames == 0 || rate < 8000 || rate > 192000 || (channels != 1 && channels != 2)) return 0;
  // Widened before multiplying, so a huge frame count cannot wrap and slip under the limit.
  const uint64_t bytes = uint64_t(frames) * channels * sizeof(int16_t);
  SnesApuGuard lock;
  if (bytes > kModAudioMaxBytes || s_clip_bytes + bytes > kModAudioMaxBytes) return 0;
  for (int i = 0; i < kModAudioClips; i++) {
    Clip& c = s_clips[i];
    if (c.samples) continue;
    auto* copy = static_cast<int16_t*>(std::malloc(size_t(bytes)));
    if (!copy) return 0;
    std::memcpy(copy, samples, size_t(bytes));
    c = Clip{copy, frames, rate, channels};
    s_clip_bytes += bytes;
    return i + 1;
  }
  return 0;
}

void snes_mod_audio_unregister(int clip) {
  SnesApuGuard lock;
  if (!clip_of(uint32_t(clip))) return;
  // Voices are freed before the slot, or one still running would play whichever clip is registered
  // there next.
  for (Voice& v : s_voices)
    if (v.clip == uint32_t(clip)) v.clip = 0;
  Clip& c = s_clips[clip - 1];
  s_clip_bytes -= uint64_t(c.frames) * c.channels * sizeof(int16_t);
  std::free(c.samples);
  c = Clip{};
}

int snes_mod_audio_play_voice(int clip, int gain) {
  SnesApuGuard lock;
  if (!clip_of(uint32_t(clip))) return 0;
  return start_voice(clip, gain, false, 0, 0);
}

bool snes_mod_audio_play(int clip, int gain) { return snes_mod_audio_play_voice(clip, gain) != 0; }

int snes_mod_audio_play_loop(int clip, int gain, uint32_t loopStart, uint32_t loopEnd) {
  SnesApuGuard lock;
  const Clip* c = clip_of(uint32_t(clip));
  if (!c) return 0;
  // A loopEnd of 0 or past the clip means its end, and a start not before the end becomes 0;
  // one-frame loops are refused. Playback still begins at frame 0, so what precedes loopStart is
  // heard once.
  const uint32_t end = loopEnd != 0 && loopEnd < c->frames ? loopEnd : c->frames;
  uint32_t start = loopStart;
  if (start >= end) start = 0;
  if (end < 2 || end - start == 1) return 0;
  return start_voice(clip, gain, true, start, end);
}

void snes_mod_audio_stop_voice(int handle) {
  SnesApuGuard lock;
  if (Voice* v = voice_of(handle)) v->clip = 0;
}

bool snes_mod_audio_voice_active(int handle) {
  SnesApuGuard lock;
  Voice* v = voice_of(handle);
  return v && v->clip != 0;
}

bool snes_mod_audio_set_voice_gain(int handle, int gain) {
  SnesApuGuard lock;
  Voice* v = voice_of(handle);
  if (!v || !v->clip) return false;
  v->gain = std::clamp(gain, 0, 200);
  return true;
}

bool snes_mod_audio_set_voice_pitch(int handle, int pitch) {
  SnesApuGuard lock;
  Voice* v = voice_of(handle);
  if (!v || !v->clip) return false;
  v->pitch = std::clamp(pitch, 256, 4096);
  return true;
}

void snes_mod_audio_stop_all() {
  SnesApuGuard lock;
  // s_voice_generation is left running, so handles from before do not match the voices started
  // next.
  for (Voice& v : s_voices) v.clip = 0;
  s_replace_cursor = 0;
  s_reset_generation++;
}

int snes_mod_audio_reset_generation() { return s_reset_generation; }

uint64_t snes_mod_audio_clip_bytes() {
  SnesApuGuard lock;
  return s_clip_bytes;
}

void snes_mod_audio_mix(int16_t* out, int frames, int outputRate, int channels) {
  if (!out || frames <= 0 || outputRate < 8000 || outputRate > 192000 || (channels != 1 && channels != 2)) return;
  bool any = false;
  for (const Voice& v : s_voices) any |= v.clip != 0;
  if (!any) return;
  for (int i = 0; i < frames; i++) {
    int16_t* f = out + size_t(i) * size_t(channels);
    int left = f[0], right = channels == 2 ? f[1] : 0;
    for (Voice& v : s_voices) {
      if (!v.clip) continue;
      const Clip* c = clip_of(v.clip);
      if (!c || (v.position >> 32) >= c->frames) {
        v.clip = 0;
        continue;
      }
      const int first = sample_at(*c, v.position, 0);
      const int second = c->channels == 2 ? sample_at(*c, v.position, 1) : first;
      if (channels == 1) {
        left += c->channels == 2 ? v.gain * ((first + second) / 2) / 100 : v.gain * first / 100;
      } else {
        left += v.gain * first / 100;
        right += v.gain * second / 100;
      }
      const int pitch = v.pitch <= 0 ? 1024 : v.pitch;
      // Source frames per output frame in 32.32: a 16,000 Hz clip at 32,000 Hz output advances by
      // 0.5, and pitch 2,048 makes that 1.0.
      const uint64_t step = ((uint64_t(c->rate) << 32) / uint64_t(outputRate)) * uint64_t(pitch) / 1024u;
      const uint64_t next = v.position + step;
      if (next < v.position) {
        v.clip = 0;
        continue;
      }
      v.position = next;
      const uint64_t frame = next >> 32;
      if (v.loop) {
        if (frame >= v.loopEnd) {
          // Subtracting the loop length keeps the fraction: in a loop from 100 to 200, 203.5
          // becomes 103.5. A step longer than the loop can still land outside, and the voice then
          // restarts at loopStart.
          v.position -= uint64_t(v.loopEnd - v.loopStart) << 32;
          const uint64_t now = v.position >> 32;
          if (now < v.loopStart || now >= v.loopEnd) v.position = uint64_t(v.loopStart) << 32;
        }
      } else if (frame >= c->frames) {
        v.clip = 0;
      }
    }
    // Clamping only after the voices are summed lets opposite peaks cancel instead of being
    // clipped one by one.
    f[0] = int16_t(std::clamp(left, -32768, 32767));
    if (channels == 2) f[1] = int16_t(std::clamp(right, -32768, 32767));
  }
}
