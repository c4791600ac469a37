#include "snes/audio/audio_callback.h"

#include <cstring>

static uint8_t s_audio_primed = 0;

void AudioCallback(void*, uint8_t* stream, int len) { memset(stream, 0, size_t(len)); }
void audio_callback_reset_priming() { s_audio_primed = 0; }
bool audio_callback_primed() { return s_audio_primed != 0; }
