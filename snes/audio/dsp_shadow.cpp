#include "snes/audio/dsp_shadow.h"

DspShadow* dsp_shadow_create(Dsp*) { return nullptr; }
void dsp_shadow_free(DspShadow*) {}
void dsp_shadow_process(DspShadow*, Dsp*, int*, int*) {}
