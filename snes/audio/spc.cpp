#include "snes/audio/spc.h"

#include <cstdlib>

#include "snes/audio/apu.h"

Spc* spc_init(Apu* apu) {
  Spc* s = static_cast<Spc*>(calloc(1, sizeof(Spc)));
  if (s) s->apu = apu;
  return s;
}
void spc_free(Spc* spc) { free(spc); }
void spc_reset(Spc*) {}
int spc_runOpcode(Spc*) { return 1; }
void spc_saveload(Spc*, SaveLoadInfo*) {}
uint8_t spc_getPsw(const Spc*) { return 0; }
void spc_setPsw(Spc*, uint8_t) {}
