#include "snes/chips/dsp1.h"

#include <cstdio>

Dsp1* dsp1_create() {
  std::fprintf(stderr, "[dsp1] coprocessor model not available\n");
  return nullptr;
}
int dsp1_load_firmware(Dsp1*, const char*) { return 0; }
void dsp1_destroy(Dsp1*) {}
void dsp1_reset(Dsp1*) {}
void dsp1_sync(Dsp1*, uint64_t) {}
void dsp1_saveload(Dsp1*, SaveLoadInfo*) {}
uint8_t dsp1_read(Dsp1*, int) { return 0; }
void dsp1_write(Dsp1*, int, uint8_t) {}
