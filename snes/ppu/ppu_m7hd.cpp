// HD Mode 7: each line drawn a second time into a bound surface at 1-4
// times the resolution in both directions, the plane sampled at sub-pixel
// positions in double precision and composed with the line's sprites,
// windows and colour math. Lines it cannot draw this way are the normal
// output enlarged by pixel repetition, so the surface holds the whole
// picture.
#include <climits>
#include <cmath>
#include <cstring>

#include "snes/ppu/ppu_internal.h"
#include "snes/ppu/ppu_widescreen.h"

namespace {

using namespace ppu_detail;

// Keeps an optional enlarged picture in step with the normal line renderer. PpuBindMode7HdSurface
// checks and stores the caller's buffer, and ppu_runLine then calls PpuDrawMode7HdLine for each
// drawn line. The call must follow the normal drawing, because it reads the sprite line buffer,
// the brightness table and, for lines it cannot sample, the finished pixels. A sampled line first
// gets per-column window flags, then each output row takes an integer loop with ready-made colours
// or a general loop with clipping and colour math.
constexpr int O = kPpuLineOrigin;

// Bit 12 is the sign of a 13-bit register value: 0x1FFF becomes -1 and 0x0FFF stays 4095.
inline int sext13(int v) { return (v & 0x1000) ? (v | ~0x1FFF) : (v & 0x1FFF); }
// Keeps the low ten bits and takes the sign from bit 13, so the result lies in -1024 to 1023: 1024
// becomes 0 and -1025 becomes -1.
inline int clip10(int v) { return (v & 0x2000) ? (v | ~0x3FF) : (v & 0x3FF); }

uint32_t* surface_row(Ppu* p, int row) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(p->m7HdPixels) + size_t(row) * p->m7HdPitch);
}

// Marks the columns of a layer's unmasked segments with `bit`.
void mark_span(const Ppu* p, uint8_t* flags, int layer, int line, int sub, uint8_t bit) {
  PpuWindowSpan s;
  // The layer's window counts only where this screen's window enable bit (TMW or TSW) is set.
  if (((sub ? p->tsw : p->tmw) >> layer) & 1)
    PpuWindows_CalcWithExtra(&s, p, layer, line, p->wsLeft, p->wsRight);
  else
    PpuWindows_Clear(&s, p, layer, line);
  for (int k = 0; k < s.count; k++)
    if (!((s.bits >> k) & 1))
      for (int x = s.edges[k]; x < s.edges[k + 1]; x++) flags[x + O] |= bit;
}

bool hd_line_possible(const Ppu* p, int line) {
  // At scale 1 the normal output already has the surface's resolution, so sampling starts at 2.
  if (p->m7HdScale < 2 || (p->bgmode & 7) != 7 || (p->inidisp & 0x80)) return false;
  if (p->setini & 0x49) return false;  // EXTBG, pseudo high resolution, interlace
  if (p->cgwsel & 1) return false;     // direct colour
  // A mosaic size of 0 means blocks of one pixel, so the enable bit alone does not rule the line
  // out.
  if ((p->mosaic & 1) && (p->mosaic >> 4)) return false;
  if (p->lineEnhancer || p->hudAlwaysVisible) return false;
  for (int s = 0; s < 5; s++)
    if (ppu_overlay_active(p, s, line)) return false;
  return true;
}

// BG1's code at plane position (X, Y), floored.
inline uint16_t plane_code(const Ppu* p, double X, double Y) {
  // Codes compare by size as front-to-back order. The backdrop is 0x0500 and BG1 is 0x5000 plus
  // its colour, so BG1 covers priority 0 sprites (0x24xx or 0x26xx) and lies behind priority 1
  // (0x64xx or 0x66xx).
  if (!std::isfinite(X) || !std::isfinite(Y)) return 0x0500;
  double fx = std::floor(X), fy = std::floor(Y);
  // Tested in floating point, since a far-off position might not fit an int.
  bool outside = fx < 0 || fx > 1023 || fy < 0 || fy > 1023;
  uint32_t tile;
  int ix, iy;
  // With bit 7 set the plane does not repeat: outside it is transparent, or filled with character
  // 0 when bit 6 is set too.
  if (outside && (p->m7sel & 0x80)) {
    if (!(p->m7sel & 0x40)) return 0x0500;
    tile = 0;
    ix = int(std::fmod(fx, 8.0));
    iy = int(std::fmod(fy, 8.0));
    if (ix < 0) ix += 8;
    if (iy < 0) iy += 8;
  } else {
    // fmod keeps the sign of its operand, so -1 stays -1 and needs the 1024 added to land on 1023.
    double wx = std::fmod(fx, 1024.0), wy = std::fmod(fy, 1024.0);
    if (wx < 0) wx += 1024.0;
    if (wy < 0) wy += 1024.0;
    ix = int(wx);
    iy = int(wy);
    tile = p->vram[(iy >> 3) * 128 + (ix >> 3)] & 0xFF;
  }
  // Video memory is interleaved here: a word's low byte is a map entry, its high byte a texel.
  uint32_t c = p->vram[(tile * 64 + (iy & 7) * 8 + (ix & 7)) & 0x7FFF] >> 8;
  return c ? uint16_t(0x5000 + c) : uint16_t(0x0500);
}

// The same for integer coordinates (already floored).
inline uint16_t plane_code_int(const Ppu* p, int64_t ix, int64_t iy) {
  uint32_t tile;
  // One test covers both axes: a negative value or one above 1023 has bits set above the low ten.
  if ((ix | iy) & ~int64_t(1023)) {
    if (p->m7sel & 0x80) {
      if (!(p->m7sel & 0x40)) return 0x0500;
      tile = 0;
    } else {
      tile = p->vram[((iy & 1023) >> 3) * 128 + ((ix & 1023) >> 3)] & 0xFF;
    }
  } else {
    tile = p->vram[(iy >> 3) * 128 + (ix >> 3)] & 0xFF;
  }
  uint32_t c = p->vram[(tile * 64 + (iy & 7) * 8 + (ix & 7)) & 0x7FFF] >> 8;
  return c ? uint16_t(0x5000 + c) : uint16_t(0x0500);
}

// The limits keep the conversion to int64_t in the integer loop well defined; NaN and infinity
// fail too.
inline bool coordinate_safe(double v) { return std::isfinite(v) && v > -1e9 && v < 1e9; }

}  // namespace

bool PpuBindMode7HdSurface(Ppu* p, uint32_t* pixels, size_t sizeBytes, size_t pitch, int width, int height,
                           int scale) {
  if (!p) return false;
  // Null pixels unbind the surface, after which line drawing returns at once.
  if (!pixels) {
    p->m7HdPixels = nullptr;
    p->m7HdPitch = 0;
    p->m7HdWidth = p->m7HdHeight = p->m7HdScale = 0;
    return true;
  }
  // Every check comes before the first store, so a refused call leaves the earlier binding as it
  // was.
  if (width < 256 || width > 800 || (width & 1) || height < 1 || height > 240 || scale < 1 || scale > 4) return false;
  if ((reinterpret_cast<uintptr_t>(pixels) & 3) || (pitch & 3)) return false;
  if (pitch < size_t(width) * size_t(scale) * 4) return false;
  uint64_t rows = uint64_t(scale) * uint64_t(height), need = 0;
  // The product is checked for overflow before it is compared with the buffer size. At 256 x 224
  // and scale 4 the least pitch is 4096 bytes, and 896 rows need 3,670,016 bytes.
  if (__builtin_mul_overflow(uint64_t(pitch), rows, &need)) return false;
  if (sizeBytes < need) return false;
  p->m7HdPixels = pixels;
  p->m7HdPitch = pitch;
  p->m7HdWidth = width;
  p->m7HdHeight = height;
  p->m7HdScale = scale;
  return true;
}

void PpuDrawMode7HdLine(Ppu* p, int line) {
  if (!p || !p->m7HdPixels || line <= 0 || line > p->m7HdHeight) return;
  const int scale = p->m7HdScale, width = p->m7HdWidth, S = p->wsSpace;
  const size_t rowBytes = size_t(width) * size_t(scale) * 4;
  const int row0 = (line - 1) * scale;
  // A surface whose width differs from the current widescreen width has no matching columns, so
  // its rows go black.
  if (!p->pixels || width != 256 + 2 * S || p->pitch < size_t(width) * 4) {
    for (int r = 0; r < scale; r++) std::memset(surface_row(p, row0 + r), 0, rowBytes);
    return;
  }
  if (!hd_line_possible(p, line)) {
    const uint32_t* src = reinterpret_cast<const uint32_t*>(p->pixels + size_t(line - 1) * p->pitch);
    uint32_t* dst = surface_row(p, row0);
    for (int x = 0; x < width; x++)
      for (int s = 0; s < scale; s++) dst[x * scale + s] = src[x];
    for (int r = 1; r < scale; r++) std::memcpy(surface_row(p, row0 + r), dst, rowBytes);
    return;
  }

  // Column flags: bit 0 BG1 main, 1 BG1 sub, 2 sprites main, 3 sprites sub,
  // 4 inside the colour window.
  static uint8_t F[kPpuLineSize];
  // Extra columns on the left are negative and x1 is one past the last column; adding O makes them
  // valid indexes.
  const int x0 = -int(p->wsLeft), x1 = 256 + int(p->wsRight);
  std::memset(F + x0 + O, 0, size_t(x1 - x0));
  for (int sub = 0; sub < 2; sub++) {
    const uint8_t on = (sub ? p->ts : p->tm) & g_snes_ppu_dbg_layer_mask;
    if (on & 1) mark_span(p, F, 0, line, sub, uint8_t(1 << sub));
    if (on & 0x10) mark_span(p, F, 4, line, sub, uint8_t(4 << sub));
  }
  {
    PpuWindowSpan cw;
    PpuWindows_CalcWithExtra(&cw, p, 5, line, p->wsLeft, p->wsRight);
    for (int k = 0; k < cw.count; k++)
      if ((cw.bits >> k) & 1)
        for (int x = cw.edges[k]; x < cw.edges[k + 1]; x++) F[x + O] |= 16;
  }

  // Plane parameters.
  const int X = sext13(p->m7x), Y = sext13(p->m7y);
  const double h = clip10(sext13(p->m7hofs) - X), v = clip10(sext13(p->m7vofs) - Y);
  const double y = (p->m7sel & 2) ? 255 - line : line;
  const double A = p->m7matrix[0], B = p->m7matrix[1], C = p->m7matrix[2], D = p->m7matrix[3];
  double a = A / 256, b = B / 256, c = C / 256, d = D / 256;
  // The matrix is 8.8 fixed point, 256 standing for 1.0. The products keep their fractions,
  // whereas ppu_m7_line_start masks off their low six bits.
  double X0 = (A * h + B * (v + y)) / 256 + X, Y0 = (C * h + D * (v + y)) / 256 + Y;
  // A horizontal flip reads column 255 - x: the start moves 255 steps along and the step changes
  // sign.
  if (p->m7sel & 1) {
    X0 += 255 * a;
    Y0 += 255 * c;
    a = -a;
    c = -c;
  }
  // y is already flipped above, so only the advance between the output rows within a line still
  // has to be reversed.
  if (p->m7sel & 2) {
    b = -b;
    d = -d;
  }

  const int clipF = p->cgwsel >> 6, prevent = (p->cgwsel >> 4) & 3;
  const uint8_t* T = p->brightnessPlain;
  const double inv = 1.0 / scale;
  // Without clipping or math each code is one colour.
  const bool plain = clipF == 0 && (prevent == 3 || !(p->cgadsub & 0x3F));
  uint32_t pal32[256];
  if (plain)
    for (int i = 0; i < 256; i++) {
      const uint16_t c = p->cgram[i];
      pal32[i] = uint32_t(T[c & 31]) << 16 | uint32_t(T[(c >> 5) & 31]) << 8 | T[(c >> 10) & 31];
    }
  for (int r = 0; r < scale; r++) {
    uint32_t* dst = surface_row(p, row0 + r);
    // Columns outside the drawn span stay black.
    std::memset(dst, 0, size_t(S + x0) * scale * 4);
    std::memset(dst + (S + x1) * scale, 0, size_t(width - S - x1) * scale * 4);
    // At scale 4 the rows sample 0, 0.25, 0.5 and 0.75 of a line further down.
    const double w = r * inv;
    const double Xr = X0 + b * w, Yr = Y0 + d * w;
    // The position is linear in the column, so checking both ends of the row covers every sample
    // between them.
    const bool safe = coordinate_safe(a * x0 + Xr) && coordinate_safe(a * x1 + Xr) && coordinate_safe(c * x0 + Yr) &&
                      coordinate_safe(c * x1 + Yr);
    if (plain && safe) {
      // Neighbouring samples often share a texel: its code is kept.
      int64_t lastX = INT64_MIN, lastY = INT64_MIN;
      uint16_t lastCode = 0x0500;
      double da[4], dc[4];
      for (int s = 0; s < scale; s++) {
        da[s] = a * (s * inv);
        dc[s] = c * (s * inv);
      }
      for (int x = x0; x < x1; x++) {
        const uint8_t f = F[x + O];
        const uint16_t spr = (f & 4) ? p->objLine[x + O] : 0;
        uint32_t* o = dst + (S + x) * scale;
        const double Xc = a * x + Xr, Yc = c * x + Yr;
        for (int s = 0; s < scale; s++) {
          uint16_t main = 0x0500;
          if (f & 1) {
            const double X = Xc + da[s], Y = Yc + dc[s];
            int64_t ix = int64_t(X), iy = int64_t(Y);
            // The conversion rounds towards zero, so a negative fraction is corrected to the
            // floor: -0.25 gives 0, then -1.
            ix -= X < double(ix);
            iy -= Y < double(iy);
            if (ix != lastX || iy != lastY) {
              lastX = ix;
              lastY = iy;
              lastCode = plane_code_int(p, ix, iy);
            }
            main = lastCode;
          }
          if (spr > main) main = spr;
          // The low byte is the CGRAM index; for the backdrop it is 0.
          o[s] = pal32[main & 0xFF];
        }
      }
      continue;
    }
    for (int x = x0; x < x1; x++) {
      const uint8_t f = F[x + O];
      const uint16_t spr = p->objLine[x + O];
      const bool W = f & 16;
      // Clip mode 1 blackens the main colour outside the colour window, 2 inside it and 3
      // everywhere. Math can still add to the black.
      const bool black = clipF == 3 || (clipF == 1 && !W) || (clipF == 2 && W);
      const bool mathWin = prevent != 3 && !(prevent == 1 && !W) && !(prevent == 2 && W);
      for (int s = 0; s < scale; s++) {
        const double u = x + s * inv;
        // Both screens show the same plane, so one fetch serves main and sub.
        uint16_t bg = (f & 3) ? plane_code(p, a * u + X0 + b * w, c * u + Y0 + d * w) : 0x0500;
        uint16_t main = (f & 1) ? bg : 0x0500;
        if ((f & 4) && spr > main) main = spr;
        uint16_t sub = (f & 2) ? bg : 0x0500;
        if ((f & 8) && spr > sub) sub = spr;
        const uint16_t m = p->cgram[main & 0xFF];
        int cr = black ? 0 : m & 31, cg = black ? 0 : (m >> 5) & 31, cb = black ? 0 : (m >> 10) & 31;
        const int layer = (main >> 8) & 15;
        // Layer 5 is the backdrop and has its own enable bit. Sprites of palettes 0-3 carry layer
        // 6 and so never take math.
        if (mathWin && layer < 6 && ((p->cgadsub >> layer) & 1)) {
          const bool halve = colour_math(p, sub, true, cr, cg, cb);
          // Halved before the cap, as the console does (31 + 31 halves to 31).
          if (halve) {
            cr >>= 1;
            cg >>= 1;
            cb >>= 1;
          }
          cr = cr > 31 ? 31 : cr;
          cg = cg > 31 ? 31 : cg;
          cb = cb > 31 ? 31 : cb;
        }
        dst[(S + x) * scale + s] = uint32_t(T[cr]) << 16 | uint32_t(T[cg]) << 8 | T[cb];
      }
    }
  }
}
