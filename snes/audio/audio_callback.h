// The SDL audio thread's callback: plays blocks rendered by RtlRenderAudio
// once enough S-DSP output is buffered, silence otherwise, scaled by the
// sound switch and volume of the settings record.
#pragma once
#include <cstdint>

void AudioCallback(void* userdata, uint8_t* stream, int len);
// Tests and audio resets: forget the priming state.
void audio_callback_reset_priming();
bool audio_callback_primed();
