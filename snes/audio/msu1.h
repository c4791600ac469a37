// MSU-1 audio and data streaming. Not present in this build: the model is
// never enabled, so $2000-$2007 stay open bus and nothing is mixed.
#pragma once
#include <cstdint>

bool msu1_init();
bool msu1_enabled();
uint8_t msu1_read(uint32_t address);
void msu1_write(uint32_t address, uint8_t value);
void msu1_mix(int16_t* out, int frames);
