// Optional shadow mixer beside the S-DSP. Not present in this build:
// creation yields null, so the S-DSP's own mix is always used.
#pragma once
#include <cstdint>

struct Dsp;
struct DspShadow;

DspShadow* dsp_shadow_create(Dsp* dsp);
void dsp_shadow_free(DspShadow* shadow);
void dsp_shadow_process(DspShadow* shadow, Dsp* dsp, int* left, int* right);
