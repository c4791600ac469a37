#include "snes/audio/dsp.h"

#include <cstdlib>

Dsp* dsp_init(uint8_t* ram) {
  Dsp* d = static_cast<Dsp*>(calloc(1, sizeof(Dsp)));
  if (d) d->ram = ram;
  return d;
}
void dsp_free(Dsp* dsp) { free(dsp); }
void dsp_reset(Dsp*) {}
uint8_t dsp_read(Dsp* dsp, uint8_t adr) { return dsp->regs[adr & 0x7f]; }
void dsp_write(Dsp*, uint8_t, uint8_t) {}
void dsp_cycle(Dsp*) {}
void dsp_saveload(Dsp*, SaveLoadInfo*) {}
uint32_t dsp_available(const Dsp* dsp) { return dsp->outWrite - dsp->outRead; }
void dsp_peek(const Dsp*, uint32_t, int16_t* l, int16_t* r) { *l = *r = 0; }
void dsp_advance(Dsp*, uint32_t) {}
int dsp_getSamples(Dsp*, int16_t*, int) { return 0; }
uint32_t dsp_trimSamples(Dsp*, uint32_t) { return 0; }
uint32_t dsp_output_ring_write(const Dsp* dsp) { return dsp ? dsp->outWrite : 0; }
void dsp_output_ring_set_write(Dsp*, uint32_t) {}
void dsp_output_ring_save(const Dsp*, void*) {}
void dsp_output_ring_restore(Dsp*, const void*) {}
