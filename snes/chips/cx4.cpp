#include "snes/chips/cx4.h"

#include <cstdio>

Cx4* cx4_create(uint8_t*, uint32_t, uint8_t*, uint32_t) {
  std::fprintf(stderr, "[cx4] coprocessor model not available\n");
  return nullptr;
}
int cx4_load_firmware(Cx4*, const char*) { return 0; }
void cx4_destroy(Cx4*) {}
void cx4_reset(Cx4*) {}
void cx4_sync(Cx4*, uint64_t) {}
void cx4_saveload(Cx4*, SaveLoadInfo*) {}
void cx4_saveload_clock(Cx4*, SaveLoadInfo*) {}
uint8_t cx4_read(Cx4*, uint16_t) { return 0; }
void cx4_write(Cx4*, uint16_t, uint8_t) {}
bool cx4_owns_bus(const Cx4*) { return false; }
uint8_t cx4_read_vector_override(Cx4*, uint16_t) { return 0; }
uint8_t* cx4_ram_ptr(Cx4*, uint16_t) { return nullptr; }
int cx4_irq_pending(const Cx4*) { return 0; }
