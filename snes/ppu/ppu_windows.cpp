// Window spans: a layer's window state on a line as a short sorted list of
// segments over the widescreen span, one mask bit each.
#include "snes/ppu/ppu_internal.h"
#include "snes/ppu/ppu_widescreen.h"

namespace {

using namespace ppu_detail;

// Turns a layer's window registers into a sorted list of column segments with one hidden bit each.
// The layer's span is settled first, as bands and layer rules can hold it to 256 columns; then the
// enabled windows cut it, and their masks are combined into the bits. A later split adds a
// boundary without changing what is hidden. Line bands are half open, and one with lo at or above
// hi is empty.
inline bool in_band(uint8_t lo, uint8_t hi, int line) { return lo < hi && line >= lo && line < hi; }

// The layer's span [L, R) on the line and whether windows touching the
// picture's edges continue into the extra columns.
void layer_span(const Ppu* p, int layer, int line, int eL, int eR, int& L, int& R, bool& extend) {
  L = -eL;
  R = 256 + eR;
  extend = eL || eR;
  // Without extra columns a narrow layer's span is the same.
  if (layer >= 4 || !extend) return;
  const uint8_t bit = uint8_t(1 << layer);
  bool narrow = (p->wsLayerMask && !(p->wsLayerMask & bit)) ||
                ((p->layerClamp | p->layerMirror | p->layerRepeat) & bit) ||
                in_band(p->clampBand.lo[layer], p->clampBand.hi[layer], line) ||
                in_band(p->repeatBand.lo[layer], p->repeatBand.hi[layer], line) ||
                in_band(p->stretchBand.lo[layer], p->stretchBand.hi[layer], line) ||
                (layer == 2 && (!p->bg3WidenLine || line < p->bg3WidenLine));
  if (narrow) {
    L = 0;
    R = 256;
    extend = false;
  }
}

void insert_edge(PpuWindowSpan* s, int v) {
  int n = s->count + 1;  // edges held
  int k = 0;
  while (k < n && s->edges[k] < v) k++;
  // A boundary already present is not added again, so no segment is empty; two windows add at most
  // four edges to the first two.
  if (k < n && s->edges[k] == v) return;
  for (int j = n; j > k; j--) s->edges[j] = s->edges[j - 1];
  s->edges[k] = int16_t(v);
  s->count++;
}

}  // namespace

void PpuWindows_Clear(PpuWindowSpan* s, const Ppu* p, int layer, int line) {
  int L, R;
  bool ext;
  layer_span(p, layer, line, p->wsLeft, p->wsRight, L, R, ext);
  s->edges[0] = int16_t(L);
  s->edges[1] = int16_t(R);
  s->count = 1;
  s->bits = 0;
}

void PpuWindows_CalcWithExtra(PpuWindowSpan* s, const Ppu* p, int layer, int line, int eL, int eR) {
  int L, R;
  bool ext;
  layer_span(p, layer, line, eL, eR, L, R, ext);
  s->edges[0] = int16_t(L);
  s->edges[1] = int16_t(R);
  s->count = 1;
  s->bits = 0;
  const uint8_t nib = window_nibble(p, layer);
  const bool expand = (p->windowExpandLayers >> layer) & 1;
  int lo[2], hi[2];
  bool part[2], on[2];
  for (int w = 0; w < 2; w++) {
    on[w] = (nib >> (1 + 2 * w)) & 1;
    lo[w] = p->wh[2 * w];
    hi[w] = p->wh[2 * w + 1];
    // Taken before widening: a window from 100 to 90 is empty, and moving its ends out by 40 would
    // turn it into 60 to 130.
    const bool ordered = hi[w] >= lo[w];
    if (ext) {
      if (lo[w] == 0) lo[w] = L;
      if (hi[w] == 255) hi[w] = R - 1;
    }
    if (expand && ((p->windowExpandWindows >> w) & 1) && ordered) {
      lo[w] = lo[w] - eL < L ? L : lo[w] - eL;
      hi[w] = hi[w] + eR > R - 1 ? R - 1 : hi[w] + eR;
    }
    if (lo[w] < L) lo[w] = L;
    if (hi[w] > R - 1) hi[w] = R - 1;
    part[w] = on[w] && hi[w] >= lo[w];
    if (part[w]) {
      insert_edge(s, lo[w]);
      // Window ends are inclusive and segments half open, so a window 16-31 cuts at 16 and 32.
      insert_edge(s, hi[w] + 1);
    }
  }
  uint8_t mask[2] = {0, 0};
  const uint8_t all = uint8_t((1u << s->count) - 1);
  for (int w = 0; w < 2; w++) {
    if (part[w])
      for (int k = 0; k < s->count; k++)
        if (s->edges[k] >= lo[w] && s->edges[k + 1] <= hi[w] + 1) mask[w] |= uint8_t(1 << k);
    // An enabled but empty window has mask 0, so inverting it covers every segment.
    if ((nib >> (2 * w)) & 1) mask[w] = uint8_t(~mask[w] & all);
  }
  if (on[0] && on[1]) {
    switch (window_logic(p, layer)) {
      case 0: s->bits = mask[0] | mask[1]; break;
      case 1: s->bits = mask[0] & mask[1]; break;
      case 2: s->bits = mask[0] ^ mask[1]; break;
      default: s->bits = uint8_t(~(mask[0] ^ mask[1]) & all); break;
    }
  } else if (on[0]) {
    s->bits = mask[0];
  } else if (on[1]) {
    s->bits = mask[1];
  }
}

void PpuWindowsSplit(PpuWindowSpan* s, int16_t* adjust, int x) {
  if (s->count >= 7) return;
  for (int k = 0; k < s->count; k++) {
    if (s->edges[k] < x && x < s->edges[k + 1]) {
      for (int j = s->count + 1; j > k + 1; j--) s->edges[j] = s->edges[j - 1];
      s->edges[k + 1] = int16_t(x);
      if (adjust) {
        for (int j = s->count; j > k + 1; j--) adjust[j] = adjust[j - 1];
        adjust[k + 1] = adjust[k];
      }
      // Both halves inherit the old segment's bit and higher bits move up one: splitting segment 0
      // of binary 101 gives 1011.
      uint8_t low = uint8_t(s->bits & ((1u << (k + 1)) - 1));
      uint8_t high = uint8_t(s->bits >> (k + 1));
      uint8_t bitk = (s->bits >> k) & 1;
      s->bits = uint8_t(low | bitk << (k + 1) | high << (k + 2));
      s->count++;
      return;
    }
  }
}
