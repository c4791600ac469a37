// Optional shadow mixer beside the S-DSP (HALVEX_AUDIO_SHADOW set to anything
// but "0"): a floating-point mix of the eight voices with cubic instead of
// Gaussian interpolation, run on every frame next to the hardware mix. A
// verifier compares the loudness envelopes of the two mixes over windows of
// 65,536 frames (about two seconds), calibrates the shadow's level, and only
// once the shadow tracks the hardware mix does it replace it in the output;
// on divergence it falls back to the hardware mix and says why.
#pragma once
#include <cstdint>

struct Dsp;

constexpr int kShadowWindowPoints = 1024;
constexpr int kShadowDecimation = 64;

struct DspShadow {
  float envelope[4];  // hardware left, right, shadow left, right
  float hwWindow[kShadowWindowPoints][2];
  float shadowWindow[kShadowWindowPoints][2];
  uint32_t windowIndex;
  uint32_t decimation;
  int32_t strikes;  // net bad windows while active
  float calibrationGain;
  uint8_t calibrated;
  float ratioRing[3];
  uint32_t ratioCount;
  uint8_t active;  // the shadow mix is heard
  int32_t goodNeeded;
  int32_t goodCount;
  char message[160];  // pending degradation text
  uint32_t armed;
};

// Null unless the switch is on.
DspShadow* dsp_shadow_create(Dsp* dsp);
void dsp_shadow_free(DspShadow* shadow);
void shadow_verifier_init(DspShadow* shadow);
// Called after the master volume with the hardware mix in left/right; leaves
// it there, or puts the shadow mix there while the shadow is active.
void dsp_shadow_process(DspShadow* shadow, Dsp* dsp, int* left, int* right);
// Inputs scaled to ±1.0. 0 no verdict, 1 a good window ended, 2 a bad one.
int shadow_verifier_judge(DspShadow* shadow, float hwLeft, float hwRight, float shadowLeft, float shadowRight);
// The shadow's mix of the present frame in 16-bit units: the voices, the
// master volume and the calibration gain, unclamped.
void dsp_shadow_mix(const DspShadow* shadow, const Dsp* dsp, double* left, double* right);
// Shadow value to a 16-bit sample: NaN counts as the lowest int, other
// values saturate.
int dsp_shadow_to_sample(double v);

// BRR and echo cross-checks: the shadow verifies neither; they do nothing.
void dsp_shadow_verify_brr(DspShadow* shadow, Dsp* dsp, int voice);
void dsp_shadow_verify_echo(DspShadow* shadow, Dsp* dsp);
