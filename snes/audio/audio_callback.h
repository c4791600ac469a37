// The host audio thread's callback: plays blocks rendered by audio_out_render
// once enough S-DSP output is buffered, silence otherwise, scaled by the
// sound switch and volume the host hands over.
#pragma once
#include <cstdint>

void AudioCallback(void* userdata, uint8_t* stream, int len);
// The sound switch (0 silent) and volume (0-100) the callback reads on every
// call, so a change while playing is heard at once; null restores on, 100.
void audio_callback_set_controls(int32_t* enable, int32_t* volume);
// Tests and audio resets: forget the priming state.
void audio_callback_reset_priming();
bool audio_callback_primed();
