/*
 * Builds a lookup table that recolours 15-bit pixels as a chosen display would show them, then
 * applies it to rows of 32-bit pixels. A kind, chosen by number or through the environment,
 * selects a parameter row; build turns that into a table, going from the display's linear light
 * through XYZ to sRGB. The table pointer and the active flag are shared by the whole file. Until a
 * setup call succeeds the map function just copies, and the flag is raised after the table is
 * filled.
 */
#include "snes/ppu/color_lut.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/env.h"

namespace {

// Allocated by the first build and then overwritten in place by later ones; it outlives a switch
// back to raw, so entries can still be read while mapping is off.
uint32_t* g_lut = nullptr;
bool g_active = false;

struct Chroma {
  double x, y;
};
struct Space {
  Chroma r, g, b, white;
};
// gain scales the linear light, lift is the light left at black, gamma is the display's exponent.
struct Params {
  Space space;
  double gain, lift, gamma;
};

constexpr Chroma kD65 = {0.3127, 0.329};
constexpr Space kSrgb = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, kD65};
// Indexed by kind; row 0 stays empty because kind 0 returns before build.
const Params kParams[4] = {
    {},
    {{{0.63, 0.34}, {0.31, 0.595}, {0.155, 0.07}, kD65}, 0.92, 0.004, 2.4},
    {{{0.63, 0.34}, {0.31, 0.595}, {0.155, 0.07}, kD65}, 0.90, 0.012, 2.5},
    {{{0.625, 0.34}, {0.28, 0.595}, {0.155, 0.07}, kD65}, 0.95, 0.002, 2.35},
};

using Mat = double[3][3];

// Adjugate over determinant; out must not be m itself, since m is still read while out is filled.
bool invert(const Mat m, Mat out) {
  double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (std::fabs(det) < 1e-12) return false;
  double id = 1.0 / det;
  out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * id;
  out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * id;
  out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * id;
  out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * id;
  out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * id;
  out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * id;
  out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * id;
  out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * id;
  out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * id;
  return true;
}

// RGB (in the space's primaries) -> CIE XYZ, white (1,1,1) -> the white point.
void rgb_to_xyz(const Space& s, Mat out) {
  const Chroma prim[3] = {s.r, s.g, s.b};
  Mat p;
  for (int c = 0; c < 3; c++) {
    p[0][c] = prim[c].x / prim[c].y;
    p[1][c] = 1.0;
    p[2][c] = (1.0 - prim[c].x - prim[c].y) / prim[c].y;
  }
  double w[3] = {s.white.x / s.white.y, 1.0, (1.0 - s.white.x - s.white.y) / s.white.y};
  Mat pi;
  invert(p, pi);
  double scale[3];
  // Solves for the amount of each primary that makes their sum the white point, so (1,1,1) lands
  // on white.
  for (int i = 0; i < 3; i++) scale[i] = pi[i][0] * w[0] + pi[i][1] * w[1] + pi[i][2] * w[2];
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) out[r][c] = p[r][c] * scale[c];
}

double srgb_encode(double v) {
  if (v >= 1.0) return 1.0;
  if (v <= 0.0031308) return 12.92 * v;
  return 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

bool build(int kind) {
  if (!g_lut) {
    g_lut = static_cast<uint32_t*>(std::malloc(32768 * sizeof(uint32_t)));
    if (!g_lut) return false;
  }
  const Params& k = kParams[kind];
  Mat m1, m2, m2i, conv;
  rgb_to_xyz(k.space, m1);
  rgb_to_xyz(kSrgb, m2);
  if (!invert(m2, m2i)) return false;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) conv[r][c] = m2i[r][0] * m1[0][c] + m2i[r][1] * m1[1][c] + m2i[r][2] * m1[2][c];
  double lin[32];
  for (int v = 0; v < 32; v++) {
    // Done once per 5-bit level, as the 32,768 entries share these 32 values.
    double l = std::pow(v / 31.0, k.gamma) * k.gain;
    lin[v] = l < 1.0 ? l : 1.0;
  }
  for (int i = 0; i < 32768; i++) {
    double in[3] = {lin[i & 31], lin[(i >> 5) & 31], lin[(i >> 10) & 31]};
    uint32_t outc[3];
    for (int ch = 0; ch < 3; ch++) {
      double c = conv[ch][0] * in[0] + conv[ch][1] * in[1] + conv[ch][2] * in[2];
      // A colour outside sRGB's range gives a negative component, which pow in srgb_encode could
      // not take.
      if (c < 0) c = 0;
      // Squeezes 0..1 into lift..1. For kind 1, black becomes 0.004 and encodes to 13, while white
      // becomes 0.92 * 0.996 + 0.004 = 0.92032 and encodes to 246.
      double cl = (c < 1.0 ? c : 1.0) * (1.0 - k.lift) + k.lift;
      outc[ch] = uint32_t(255.0 * srgb_encode(cl) + 0.5);
      if (outc[ch] > 255) outc[ch] = 255;
    }
    g_lut[i] = outc[0] << 16 | outc[1] << 8 | outc[2];
  }
  return true;
}

}  // namespace

int snes_color_lut_setup_kind(int kind) {
  // Cleared first, so an unknown kind or failed build leaves mapping off.
  g_active = false;
  if (kind == 0) return 0;
  if (kind < 1 || kind > 3 || !build(kind)) return -1;
  g_active = true;
  return 1;
}

int snes_color_lut_setup() {
  const char* s = halvex_env_str("HALVEX_SCREEN");
  int kind = 0;
  // An unrecognised name, including one in other letter case, falls back to raw.
  if (s && *s && !snes_color_lut_kind_from_name(s, &kind)) kind = 0;
  g_active = false;
  if (kind == 0) return 0;
  return snes_color_lut_setup_kind(kind) == 1 ? 1 : 0;
}

bool snes_color_lut_kind_from_name(const char* text, int* kind) {
  if (!text) return false;
  static const char* const kNames[4] = {"raw", "crt", "composite", "trinitron"};
  for (int i = 0; i < 4; i++)
    if (std::strcmp(text, kNames[i]) == 0) {
      if (kind) *kind = i;
      return true;
    }
  return false;
}

const char* snes_color_lut_kind_name(int kind) {
  switch (kind) {
    case 1: return "CRT";
    case 2: return "Composite";
    case 3: return "Trinitron";
    default: return "Raw";
  }
}

bool snes_color_lut_active() { return g_active; }

uint32_t snes_color_lut_entry(uint16_t bgr15) { return g_lut ? g_lut[bgr15 & 0x7FFF] : 0; }

void snes_color_lut_map(const uint32_t* src, uint32_t* dst, size_t count) {
  if (!src || !dst) return;
  if (!g_active || !g_lut) {
    if (src != dst) std::memmove(dst, src, count * sizeof(uint32_t));
    return;
  }
  for (size_t i = 0; i < count; i++) {
    uint32_t p = src[i];
    // Keeps each channel's top five bits: red 0xFF and 0xF8 both give 31. Each pixel is read
    // before its slot is written, so dst may equal src.
    uint32_t idx = ((p >> 19) & 31) | ((p >> 11) & 31) << 5 | ((p >> 3) & 31) << 10;
    dst[i] = (p & 0xFF000000u) | g_lut[idx];
  }
}
