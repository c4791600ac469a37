// Replacement-audio voices mixed over the console's output: up to 64 clips of
// signed 16-bit PCM (mono or stereo, 8-192 kHz, 16 MiB in all) registered by
// code outside the console model, played on eight voices with gain (percent,
// 0-200), pitch (1,024 = normal, 256-4,096) and looping. Everything but the
// mix and the reset counter takes the APU mutex; the mix runs with it held.
#pragma once
#include <cstdint>

constexpr int kModAudioClips = 64;
constexpr int kModAudioVoices = 8;
constexpr uint64_t kModAudioMaxBytes = 16u * 1024u * 1024u;

// Copies the clip; its number (1-64), or 0 when refused.
int snes_mod_audio_register_pcm_s16(const int16_t* samples, uint32_t frames, uint32_t rate, uint32_t channels);
void snes_mod_audio_unregister(int clip);
bool snes_mod_audio_play(int clip, int gain);
// Voice handles: slot + 1 in bits 0-3, the voice's serial above; a handle
// whose voice was stopped or reused refers to nothing. 0 on failure.
int snes_mod_audio_play_voice(int clip, int gain);
int snes_mod_audio_play_loop(int clip, int gain, uint32_t loopStart, uint32_t loopEnd);
void snes_mod_audio_stop_voice(int handle);
bool snes_mod_audio_voice_active(int handle);
bool snes_mod_audio_set_voice_gain(int handle, int gain);
bool snes_mod_audio_set_voice_pitch(int handle, int pitch);
// Counts snes_mod_audio_stop_all calls.
int snes_mod_audio_reset_generation();
// Total bytes held by the clips.
uint64_t snes_mod_audio_clip_bytes();

void snes_mod_audio_mix(int16_t* out, int frames, int outputRate, int channels);
void snes_mod_audio_stop_all();
