#include "snes/audio/mod_audio.h"

void snes_mod_audio_mix(int16_t*, int, int, int) {}
void snes_mod_audio_stop_all() {}
