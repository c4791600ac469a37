#include "snes/audio/msu1.h"

bool msu1_init() { return false; }
bool msu1_enabled() { return false; }
uint8_t msu1_read(uint32_t) { return 0; }
void msu1_write(uint32_t, uint8_t) {}
void msu1_mix(int16_t*, int) {}
