// Widescreen layer controls: the setters of the extra columns, bands, HUD
// rules and sprite hints, and the merges that bring a layer drawn into a
// private line into the screen line.
#include <cstdlib>
#include <cstring>

#include "base/env.h"
#include "snes/ppu/ppu_internal.h"
#include "snes/ppu/ppu_widescreen.h"

namespace {

// Stores widescreen settings in a Ppu and brings a layer's private line into the screen line. The
// setters ignore a null Ppu and, where they take one, a slot or layer out of range. Changing the
// extra space wipes the layer rules, so that call comes first, then the side widths, then the
// bands; the elastic split builds the current side widths into its mappings. The merges index both
// lines by column plus an origin, which lets columns left of the picture be negative.
constexpr int O = kPpuLineOrigin;

inline int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Layer rules made for the old width are dropped here, while the layer mask, HUD fields, sprite
// hints and bottom rows stay as they are.
void set_space(Ppu* p, uint16_t n, bool sides) {
  p->wsSpace = uint16_t(n > kPpuMaxExtra ? kPpuMaxExtra : n);
  p->wsLeft = p->wsRight = sides ? p->wsSpace : 0;
  p->layerClamp = p->layerMirror = p->layerRepeat = 0;
  std::memset(&p->clampBand, 0, sizeof p->clampBand);
  std::memset(&p->repeatBand, 0, sizeof p->repeatBand);
  std::memset(&p->stretchBand, 0, sizeof p->stretchBand);
  std::memset(&p->marginGap, 0, sizeof p->marginGap);
  std::memset(&p->viewportInset, 0, sizeof p->viewportInset);
  std::memset(p->anchorBand, 0, sizeof p->anchorBand);
  std::memset(p->worldMirrorBand, 0, sizeof p->worldMirrorBand);
  std::memset(p->elasticBand, 0, sizeof p->elasticBand);
  p->windowExpandLayers = p->windowExpandWindows = 0;
}

void set_pair(PpuLineBand& b, int layer, uint8_t lo, uint8_t hi) {
  if (layer < 0 || layer > 3) return;
  b.lo[layer] = lo;
  b.hi[layer] = hi;
}

// Keeps first + count within 128: first 120 with count 20 is cut to 8, and a start of 128 or a
// zero count stores 0, 0.
void set_range(uint8_t& first, uint8_t& count, uint8_t f, uint8_t c) {
  if (f >= 128 || c == 0) {
    first = count = 0;
    return;
  }
  first = f;
  count = uint8_t(c > 128 - f ? 128 - f : c);
}

// The 16 bytes are copied, so the caller's mask need not outlive the call; null clears the old
// mask.
void set_hints(uint8_t& on, uint8_t* mask, const uint8_t* src) {
  on = src != nullptr;
  if (src)
    std::memcpy(mask, src, 16);
  else
    std::memset(mask, 0, 16);
}

}  // namespace

void PpuSetExtraSpace(Ppu* p, uint16_t n) {
  if (p) set_space(p, n, true);
}
void PpuSetExtraSpaceCentered(Ppu* p, uint16_t n) {
  if (p) set_space(p, n, false);
}
void PpuSetExtraSideSpace(Ppu* p, int left, int right, int bottom) {
  if (!p) return;
  // Both sides are capped at wsSpace, so any request ends as 0 while no extra space is set.
  p->wsLeft = uint16_t(clampi(left, 0, p->wsSpace));
  p->wsRight = uint16_t(clampi(right, 0, p->wsSpace));
  p->wsBottom = uint8_t(clampi(bottom, 0, 16));
}
void PpuSetWidescreenLayerMask(Ppu* p, uint8_t bits) {
  if (p) p->wsLayerMask = bits & 15;
}
void PpuSetWidescreenLayerClamp(Ppu* p, uint8_t bits) {
  if (p) p->layerClamp = bits;
}
void PpuSetWidescreenLayerMirror(Ppu* p, uint8_t bits) {
  if (p) p->layerMirror = bits;
}
void PpuSetWidescreenLayerRepeat(Ppu* p, uint8_t bits) {
  if (p) p->layerRepeat = bits;
}
void PpuSetWidescreenLayerClampBand(Ppu* p, int layer, uint8_t lo, uint8_t hi) {
  if (p) set_pair(p->clampBand, layer, lo, hi);
}
void PpuSetWidescreenLayerRepeatBand(Ppu* p, int layer, uint8_t lo, uint8_t hi) {
  if (p) set_pair(p->repeatBand, layer, lo, hi);
}
void PpuSetWidescreenLayerStretchBand(Ppu* p, int layer, uint8_t lo, uint8_t hi) {
  if (p) set_pair(p->stretchBand, layer, lo, hi);
}
void PpuSetWidescreenLayerMarginGap(Ppu* p, int layer, uint8_t left, uint8_t right) {
  if (p) set_pair(p->marginGap, layer, left, right);
}
void PpuSetWidescreenLayerViewportInset(Ppu* p, int layer, uint8_t left, uint8_t right) {
  if (p) set_pair(p->viewportInset, layer, left, right);
}

void PpuSetWidescreenLayerAnchorBandSlot(Ppu* p, int slot, int layer, uint8_t yLo, uint8_t yHi, uint8_t xLeft,
                                         uint8_t xRight) {
  if (!p || slot < 0 || slot > 1 || layer < 0 || layer > 3) return;
  PpuAnchorBand& b = p->anchorBand[slot][layer];
  // A left edge of 0 counts as no band, as do empty ranges, and such a call zeroes the slot.
  if (xLeft == 0 || xLeft >= xRight || yLo >= yHi)
    b = PpuAnchorBand{0, 0, 0, 0};
  else
    b = PpuAnchorBand{yLo, yHi, xLeft, xRight};
}
void PpuSetWidescreenLayerAnchorBand(Ppu* p, int layer, uint8_t yLo, uint8_t yHi, uint8_t xLeft, uint8_t xRight) {
  PpuSetWidescreenLayerAnchorBandSlot(p, 0, layer, yLo, yHi, xLeft, xRight);
}

void PpuSetWidescreenLayerWorldMirrorBandSlot(Ppu* p, int slot, int layer, uint8_t yLo, uint8_t yHi, uint16_t x0,
                                              uint16_t x1) {
  if (!p || slot < 0 || slot > 1 || layer < 0 || layer > 3) return;
  PpuWorldMirrorBand& b = p->worldMirrorBand[slot][layer];
  if (yLo >= yHi || x0 >= x1)
    b = PpuWorldMirrorBand{0, 0, 0, 0};
  else
    b = PpuWorldMirrorBand{yLo, yHi, x0, x1};
}
void PpuSetWidescreenLayerWorldMirrorBand(Ppu* p, int layer, uint8_t yLo, uint8_t yHi, uint16_t x0, uint16_t x1) {
  PpuSetWidescreenLayerWorldMirrorBandSlot(p, 0, layer, yLo, yHi, x0, x1);
}

void PpuSetWidescreenLayerElasticBandSlot(Ppu* p, int slot, int layer, uint8_t yLo, uint8_t yHi,
                                          const PpuElasticMapping* m, int count) {
  if (!p || slot < 0 || slot > 5 || layer < 0 || layer > 3) return;
  PpuElasticBand& b = p->elasticBand[slot][layer];
  bool ok = count >= 1 && count <= 8 && m && yLo < yHi;
  // Sources must lie in the 256 picture columns; destinations must run left to right without
  // overlap. Their outer reach is left to PpuMergeElasticBackground, which clips it.
  for (int i = 0; ok && i < count; i++) {
    const PpuElasticMapping& e = m[i];
    ok = e.srcX0 < e.srcX1 && e.srcX0 >= 0 && e.srcX1 <= 256 && e.dstX0 < e.dstX1 &&
         (i == 0 || e.dstX0 >= m[i - 1].dstX1);
  }
  // Clearing before the verdict means a rejected list removes the old band, and entries past count
  // stay zero.
  std::memset(&b, 0, sizeof b);
  if (!ok) return;
  b.yLo = yLo;
  b.yHi = yHi;
  b.count = uint8_t(count);
  std::memcpy(b.map, m, sizeof(PpuElasticMapping) * size_t(count));
}
void PpuSetWidescreenLayerElasticBand(Ppu* p, int layer, uint8_t yLo, uint8_t yHi, const PpuElasticMapping* m,
                                      int count) {
  PpuSetWidescreenLayerElasticBandSlot(p, 0, layer, yLo, yHi, m, count);
}

bool PpuSetWidescreenLayerElasticSplitBandSlot(Ppu* p, int slot, int layer, uint8_t yLo, uint8_t yHi, uint16_t a,
                                               uint16_t b, uint16_t c, uint16_t d) {
  if (!p) return false;
  const int L = p->wsLeft, R = p->wsRight;
  PpuElasticMapping m[5];
  int n = 0;
  auto add = [&](int s0, int s1, int d0, int d1) {
    m[n++] = PpuElasticMapping{int16_t(s0), int16_t(s1), int16_t(d0), int16_t(d1)};
  };
  if (!(a < b) && !(c < d)) {
    add(0, 256, 0, 256);
  } else if (a >= b || b > c || c >= d || d > 256) {
    PpuSetWidescreenLayerElasticBandSlot(p, slot, layer, yLo, yHi, nullptr, 0);
    return false;
  } else {
    // The pieces join from -L to 256 + R. With L = R = 40 and a, b, c, d = 16, 64, 192, 240, they
    // land on [-40, -24), [-24, 64), [64, 192), [192, 280) and [280, 296). Empty pieces are
    // skipped, since one would make the slot setter refuse the whole list.
    if (a != 0) add(0, a, -L, a - L);
    add(a, b, a - L, b);
    if (b < c) add(b, c, b, c);
    add(c, d, c, d + R);
    if (d != 256) add(d, 256, d + R, 256 + R);
  }
  PpuSetWidescreenLayerElasticBandSlot(p, slot, layer, yLo, yHi, m, n);
  // The slot setter returns nothing, so success is read back from the stored count, once slot and
  // layer are known to be in bounds.
  return slot >= 0 && slot <= 5 && layer >= 0 && layer <= 3 && p->elasticBand[slot][layer].count == n;
}

void PpuSetWidescreenBg3Widen(Ppu* p, uint8_t line) {
  if (p) p->bg3WidenLine = line;
}
void PpuSetWidescreenHudAlwaysVisible(Ppu* p, int on) {
  if (p) p->hudAlwaysVisible = uint8_t(on & 1);
}
void PpuSetWidescreenHudSplit(Ppu* p, uint8_t line, uint8_t leftX, uint8_t rightX) {
  if (!p) return;
  p->hudLeftX = leftX;
  p->hudRightX = rightX;
  // Sets the sprite line along with the split line. Bit 7 is dropped, so 130 is stored as 2, and
  // leftX at or above rightX turns both off.
  p->hudSplitLine = p->hudOamLine = leftX < rightX ? uint8_t(line & 127) : 0;
}
void PpuSetWsHudOamBand(Ppu* p, uint8_t line, uint8_t leftX, uint8_t rightX) {
  if (!p) return;
  p->hudLeftX = leftX;
  p->hudRightX = rightX;
  // Changes the sprite line alone but overwrites the X pair that PpuSetWidescreenHudSplit also
  // uses, so the later call decides both edges.
  p->hudOamLine = (leftX != 0 && leftX < rightX) ? line : 0;
}
void PpuSetWsHudOamShift(Ppu* p, uint8_t n) {
  if (!p) return;
  p->hudOamFirst = 0;
  p->hudOamCount = uint8_t(n > 128 ? 128 : n);
}
void PpuSetWsHudOamShiftRange(Ppu* p, uint8_t first, uint8_t count) {
  if (p) set_range(p->hudOamFirst, p->hudOamCount, first, count);
}
void PpuSetWsHudOamShiftRange2(Ppu* p, uint8_t first, uint8_t count) {
  if (p) set_range(p->hudOamFirst2, p->hudOamCount2, first, count);
}
void PpuWsSetOamLeftHints(Ppu* p, const uint8_t* mask16) {
  if (p) set_hints(p->oamLeftHintsOn, p->oamLeftHints, mask16);
}
void PpuWsSetOamRightHints(Ppu* p, const uint8_t* mask16) {
  if (p) set_hints(p->oamRightHintsOn, p->oamRightHints, mask16);
}
void PpuSetWidescreenWindowExpansion(Ppu* p, uint8_t layers, uint8_t windows) {
  if (!p) return;
  p->windowExpandLayers = layers & 63;
  p->windowExpandWindows = windows & 3;
}
void PpuSetWidescreenLineEnhancer(Ppu* p, void (*callback)(Ppu*, int, int, void*), void* context) {
  if (!p) return;
  p->lineEnhancer = callback;
  p->lineEnhancerContext = callback ? context : nullptr;
}

int PpuWsExtraOverride() {
  // -2 marks a value not read yet, because -1 is already the answer for an unset or empty
  // variable.
  static int cached = -2;
  if (cached == -2) {
    const char* s = halvex_env_str("HALVEX_WS_EXTRA");
    if (!s || !*s) {
      cached = -1;
    } else {
      int v = std::atoi(s);
      cached = v > kPpuMaxExtra ? kPpuMaxExtra : v;
    }
  }
  return cached;
}

// ---- merges (each stores where the private code is greater) ----

namespace {
inline void put_max(uint16_t* screen, int x, uint16_t v) {
  if (v > screen[x + O]) screen[x + O] = v;
}
}  // namespace

void PpuMergePaddedBackground(Ppu* p, uint16_t* screen, const uint16_t* priv, bool repeat, bool band) {
  const int cL = band ? p->wsSpace : p->wsLeft, cR = band ? p->wsSpace : p->wsRight;
  for (int x = 0; x < 256; x++) put_max(screen, x, priv[x + O]);
  // Repeat wraps, so column -1 takes 255 and 256 takes 0. Mirroring leaves out the edge column
  // itself: -1 takes 1 and 256 takes 254.
  for (int k = 1; k <= cL; k++) put_max(screen, -k, priv[(repeat ? 256 - k : k) + O]);
  for (int k = 0; k < cR; k++) put_max(screen, 256 + k, priv[(repeat ? k : 254 - k) + O]);
}

void PpuMergeStretchedBackground(Ppu* p, uint16_t* screen, const uint16_t* priv) {
  // Spreads the 256 columns over the whole reserved span, whatever sides are open. With K = 40 the
  // span is 336, so column -40 reads 0, 128 reads 128 and 295 reads 255.
  const int K = p->wsSpace, span = 2 * K + 256;
  for (int k = 0; k < span; k++) put_max(screen, k - K, priv[k * 256 / span + O]);
}

void PpuMergeWorldMirroredBackground(Ppu* p, uint16_t* screen, const uint16_t* priv, int x0, int x1, int hofs) {
  const int a = x0 - hofs, b = x1 - hofs;
  const int lo = -int(p->wsLeft), hi = 255 + int(p->wsRight);
  // A source outside the band or the drawn columns leaves the screen as it was, so the band is
  // reflected once and not repeated further out.
  auto take = [&](int x, int src) {
    if (src >= a && src < b && src >= lo && src <= hi) put_max(screen, x, priv[src + O]);
  };
  // The cap keeps the first loop on the line when the band starts beyond it. With a = 10, column 9
  // takes 10 and column 0 takes 19; with b = 200, column 200 takes 199.
  int split = a < 256 + int(p->wsRight) ? a : 256 + int(p->wsRight);
  int x = lo;
  for (; x < split; x++) take(x, 2 * a - 1 - x);
  for (; x <= hi; x++) take(x, x < b ? x : 2 * b - 1 - x);
}

void PpuMergeElasticBackground(Ppu* p, uint16_t* screen, const uint16_t* priv, const PpuElasticMapping* m,
                               int count) {
  for (int i = 0; i < count; i++) {
    const PpuElasticMapping& e = m[i];
    if (e.srcX0 >= e.srcX1 || e.dstX0 >= e.dstX1) continue;
    int from = e.dstX0 > -int(p->wsLeft) ? e.dstX0 : -int(p->wsLeft);
    int to = e.dstX1 < 256 + int(p->wsRight) ? e.dstX1 : 256 + int(p->wsRight);
    const int sw = e.srcX1 - e.srcX0, dw = e.dstX1 - e.dstX0;
    for (int x = from; x < to; x++) {
      // Samples at the middle of the destination column. For source [0, 64) over [-40, 64), column
      // -40 reads 0, 12 reads 32 and 63 reads 63; equal widths copy one to one.
      int src = e.srcX0 + (2 * (x - e.dstX0) + 1) * sw / (2 * dw);
      if (src >= 0 && src <= 255) put_max(screen, x, priv[src + O]);
    }
  }
}
