/*
 * Mixes the eight voices a second time in floating point and decides, by how closely that mix
 * follows the hardware one, which of the two is output. dsp_shadow_process mixes a frame, hands
 * both results to shadow_verifier_judge and overwrites left and right only while the shadow is
 * active. The judge smooths the levels into envelopes and has analyse turn each full window into a
 * verdict. Gain, strikes and counts persist in DspShadow between windows.
 */
#include "snes/audio/dsp_shadow.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/env.h"
#include "snes/audio/audio_trace.h"
#include "snes/audio/dsp.h"

namespace {

// Lags count window points of 64 frames, so 56 lets the shadow run up to 3,584 frames ahead and
// still match.
constexpr int kMaxLag = 56;
constexpr int kLagStep = 2;
constexpr int kPoints = kShadowWindowPoints;

// Catmull-Rom through p0..p3 at t between p1 and p2.
double cubic(double p0, double p1, double p2, double p3, double t) {
  return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
}

// Pearson correlation of a[from..] with b[from - lag ..] over kPoints - from
// points of one channel; false when either side is flat.
bool pearson(const float (*a)[2], const float (*b)[2], int ch, int from, int lag, double* r) {
  // from must be at least the largest lag, or b[i - lag] would index before the window. At 56,
  // each lag is scored over the same 968 points.
  const int n = kPoints - from;
  double ma = 0, mb = 0;
  for (int i = from; i < kPoints; i++) {
    ma += a[i][ch];
    mb += b[i - lag][ch];
  }
  ma /= n;
  mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (int i = from; i < kPoints; i++) {
    const double x = a[i][ch] - ma, y = b[i - lag][ch] - mb;
    sab += x * y;
    saa += x * x;
    sbb += y * y;
  }
  if (saa / n <= 1e-12 || sbb / n <= 1e-12) return false;
  *r = sab / std::sqrt(saa * sbb);
  return true;
}

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

// 0 no verdict, 1 good, 2 bad; fills the figures for the message.
int analyse(DspShadow* s, double* corrOut, double* ratioOut) {
  double hw = 0, sh = 0;
  for (int i = 0; i < kPoints; i++) {
    hw += double(s->hwWindow[i][0]) + s->hwWindow[i][1];
    sh += double(s->shadowWindow[i][0]) + s->shadowWindow[i][1];
  }
  const double L = hw / (2.0 * kPoints), S = sh / (2.0 * kPoints);
  // Near silence gives no verdict and keeps the division below away from zero.
  if (L < 0.002) return 0;
  const double M = S / L;
  *ratioOut = M;

  double var = 0;
  for (int ch = 0; ch < 2; ch++) {
    double m = 0;
    for (int i = 0; i < kPoints; i++) m += s->hwWindow[i][ch];
    m /= kPoints;
    for (int i = 0; i < kPoints; i++) var += (s->hwWindow[i][ch] - m) * (s->hwWindow[i][ch] - m);
  }
  var /= kPoints;
  // A steady level has no shape to correlate, so corr keeps its 1.0 and the level ratio alone
  // decides.
  const bool flat = var <= 1e-10;
  double corr = 1.0;
  if (!flat) {
    bool any = false;
    double best = -2.0;
    for (int lag = 0; lag <= kMaxLag; lag += kLagStep) {
      double sum = 0;
      int counted = 0;
      for (int ch = 0; ch < 2; ch++) {
        double r;
        if (pearson(s->hwWindow, s->shadowWindow, ch, kMaxLag, lag, &r)) {
          sum += r;
          counted++;
        }
      }
      if (!counted) continue;
      any = true;
      best = std::max(best, sum / counted);
    }
    if (!any) {
      *corrOut = 0.0;
      return 2;
    }
    corr = best;
  }
  *corrOut = corr;

  // Until calibration, a ratio near 1 passes at once and other plausible ones are collected
  // without a verdict. Three within 10% of their mean fix the gain: 0.50, 0.52 and 0.48 average
  // 0.50, so a gain of 1.0 becomes 2.0. After six without agreement, the range 0.55 to 1.6
  // decides.
  if (!s->calibrated && (flat || corr >= 0.7)) {
    if (within(M, 0.85, 1.15)) return 1;
    if (within(M, 0.2, 5.0) && s->ratioCount < 6) {
      s->ratioRing[s->ratioCount % 3] = float(M);
      s->ratioCount++;
      if (s->ratioCount >= 3) {
        const double mean = (double(s->ratioRing[0]) + s->ratioRing[1] + s->ratioRing[2]) / 3.0;
        bool close = true;
        for (float r : s->ratioRing) close &= std::fabs(r - mean) <= 0.1 * mean;
        if (close) {
          s->calibrationGain = float(std::clamp(double(s->calibrationGain) / mean, 0.25, 4.0));
          s->calibrated = 1;
          s->strikes = 0;
        }
      }
      return 0;
    }
    return within(M, 0.55, 1.6) ? 1 : 2;
  }
  if (!within(M, 0.55, 1.6)) return 2;
  return corr >= 0.5 ? 1 : 2;
}

}  // namespace

DspShadow* dsp_shadow_create(Dsp*) {
  const char* v = halvex_env_str("HALVEX_AUDIO_SHADOW");
  if (!v || std::strcmp(v, "0") == 0) return nullptr;
  auto* s = static_cast<DspShadow*>(std::calloc(1, sizeof(DspShadow)));
  if (!s) return nullptr;
  shadow_verifier_init(s);
  s->armed = 1;
  std::fprintf(stderr,
               "[audio] SNES S-DSP shadow mixer ARMED (verified-enhancement; reverts to hardware mix on "
               "divergence)\n");
  return s;
}

void dsp_shadow_free(DspShadow* shadow) { std::free(shadow); }

void shadow_verifier_init(DspShadow* s) {
  // armed survives the clearing, so it must already hold a defined value; calloc provides that for
  // a new object.
  const uint32_t armed = s->armed;
  std::memset(s, 0, sizeof *s);
  s->armed = armed;
  s->calibrationGain = 1.0f;
  s->goodNeeded = 1;
}

int shadow_verifier_judge(DspShadow* s, float hwLeft, float hwRight, float shadowLeft, float shadowRight) {
  const float in[4] = {hwLeft, hwRight, shadowLeft, shadowRight};
  for (int k = 0; k < 4; k++) {
    // A NaN or infinity counts as silence; once inside this recursive average it would never
    // decay.
    const float a = std::isfinite(in[k]) ? std::fabs(in[k]) : 0.0f;
    s->envelope[k] += 0.0075f * (a - s->envelope[k]);
  }
  if (++s->decimation < kShadowDecimation) return 0;
  s->decimation = 0;
  s->hwWindow[s->windowIndex][0] = s->envelope[0];
  s->hwWindow[s->windowIndex][1] = s->envelope[1];
  s->shadowWindow[s->windowIndex][0] = s->envelope[2];
  s->shadowWindow[s->windowIndex][1] = s->envelope[3];
  if (++s->windowIndex < kPoints) return 0;
  s->windowIndex = 0;

  double corr = 0, ratio = 0;
  const int verdict = analyse(s, &corr, &ratio);
  if (verdict == 1) {
    if (s->active) {
      if (s->strikes > 0) s->strikes--;
    } else if (++s->goodCount >= s->goodNeeded) {
      s->active = 1;
      s->strikes = 0;
    }
  } else if (verdict == 2) {
    // A bad window restarts the count, while a window without a verdict leaves it as it is.
    if (!s->active) {
      s->goodCount = 0;
    } else if (s->strikes++ >= 2) {
      std::snprintf(s->message, sizeof s->message,
                    "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)", corr,
                    ratio);
      s->active = 0;
      s->goodNeeded = std::min(s->goodNeeded * 2, 16);
      s->goodCount = 0;
      s->strikes = 0;
    }
  }
  return verdict;
}

void dsp_shadow_mix(const DspShadow* s, const Dsp* d, double* left, double* right) {
  double l = 0, r = 0;
  for (int ch = 0; ch < 8; ch++) {
    const DspChannel& c = d->channel[ch];
    double sample;
    if (c.useNoise) {
      sample = d->noiseSample;
    } else {
      // Bits from 12 up pick the buffer position and bits 4 to 11 the fraction: 0x1800 gives i = 1
      // and t = 0.5.
      const int i = c.pitchCounter >> 12;
      const double t = double((c.pitchCounter >> 4) & 0xFF) / 256.0;
      const int16_t* p = &c.decodeBuffer[i];
      sample = cubic(p[1], p[2], p[3], p[3], t) * 0.5;
    }
    const double value = sample * c.gain / 2048.0;
    l += value * c.volumeL / 64.0;
    r += value * c.volumeR / 64.0;
  }
  *left = l * (d->masterVolumeL / 128.0) * s->calibrationGain;
  *right = r * (d->masterVolumeR / 128.0) * s->calibrationGain;
}

int dsp_shadow_to_sample(double v) {
  int i;
  // Converting a double outside int's range is undefined in C++, so those cases are settled before
  // the cast, which truncates toward zero.
  if (std::isnan(v)) {
    i = INT_MIN;
  } else if (v >= 2147483647.0) {
    i = INT_MAX;
  } else if (v <= -2147483648.0) {
    i = INT_MIN;
  } else {
    i = int(v);
  }
  return std::clamp(i, -32768, 32767);
}

void dsp_shadow_process(DspShadow* s, Dsp* d, int* left, int* right) {
  if (!s || !s->armed) return;
  double l, r;
  dsp_shadow_mix(s, d, &l, &r);
  const double hl = *left / 32768.0, hr = *right / 32768.0, sl = l / 32768.0, sr = r / 32768.0;
  audio_trace_on_shadow_div(hl - sl, hr - sr);
  // The judge must see the hardware values before they are replaced below. A gain it changes
  // applies from the next frame, a change of active already in this one.
  shadow_verifier_judge(s, float(hl), float(hr), float(sl), float(sr));
  if (s->message[0]) {
    std::fprintf(stderr, "[audio] SNES S-DSP shadow DEGRADED: %s\n", s->message);
    s->message[0] = 0;
  }
  if (s->active) {
    *left = dsp_shadow_to_sample(l);
    *right = dsp_shadow_to_sample(r);
  }
}

void dsp_shadow_verify_brr(DspShadow*, Dsp*, int) {}
void dsp_shadow_verify_echo(DspShadow*, Dsp*) {}
