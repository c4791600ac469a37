// Replacement-audio voices mixed over the console's output. None exist in
// this build: mixing adds nothing.
#pragma once
#include <cstdint>

void snes_mod_audio_mix(int16_t* out, int frames, int outputRate, int channels);
void snes_mod_audio_stop_all();
