// Per-layer background renderer: every layer of a line is drawn whole into
// 16-bit line buffers whose codes order themselves by visibility (priority
// rank in bits 12-15, layer in bits 8-11, CGRAM index in bits 0-7), so that
// stacking a layer is a maximum. The buffers reach 272 columns beyond both
// picture edges; the widescreen controls decide per layer and line what
// those columns show. Also the composition of the z-buffers into the output
// row and the overlay surfaces that take single layers apart.
#include <cstring>

#include "base/host.h"
#if HALVEX_HOST_SSE2
#include <emmintrin.h>
#endif

#include "snes/ppu/ppu_internal.h"
#include "snes/ppu/ppu_widescreen.h"
#include "snes/ppu/ws_shadow.h"

namespace {

using namespace ppu_detail;

// Index of picture column 0 in a line buffer. Column x, which may be negative, is stored at buf[x
// + O].
constexpr int O = kPpuLineOrigin;
// Layer code 5 with rank 0 and CGRAM index 0. Every tile code below starts at 0x1100 or higher, so
// a drawn pixel beats it, and colour math finds it under bit 5 of cgadsub.
constexpr uint16_t kBackdrop = 0x0500;

// Codes of the layers by mode, priority 1 / priority 0. Mode 0 places each
// layer in its own 32-colour part of CGRAM; BG4 shares BG2's layer code so
// that it sorts below BG3 and is told apart by its CGRAM block (96-127).
constexpr uint16_t kMode0Hi[4] = {0xC000, 0xB100, 0x3200, 0x3100};
// PpuDrawBackgrounds adds 32 * n to these. A BG4 pixel of palette 0, colour 1 and priority 0
// becomes 0x1100 + 96 + 1 = 0x1161, and math_layer recognises it because 0x61 is at least 96.
constexpr uint16_t kMode0Lo[4] = {0x8000, 0x7100, 0x1200, 0x1100};
// Modes 2 and 3: OBJ3, BG1.1, OBJ2, BG2.1, OBJ1, BG1.0, OBJ0, BG2.0.
constexpr uint16_t kMode23Hi[2] = {0xC000, 0x9100};
constexpr uint16_t kMode23Lo[2] = {0x4000, 0x1100};

// Bands are half open, and lo >= hi means the band is off, so a zeroed band matches no line.
inline bool in_band(uint8_t lo, uint8_t hi, int line) { return lo < hi && line >= lo && line < hi; }
// A size nibble of zero means blocks of one pixel, which counts as no mosaic even when the layer's
// bit is set.
inline bool has_mosaic(const Ppu* p, int n) { return (p->mosaic >> 4) && ((p->mosaic >> n) & 1); }

inline bool layer_enabled(const Ppu* p, int sub, int layer) {
  return ((sub ? p->ts : p->tm) & g_snes_ppu_dbg_layer_mask) >> layer & 1;
}

// Columns a line buffer is prepared over: the widescreen span, widened to
// whole groups of four entries.
inline void span_range(const Ppu* p, int& from, int& to) {
  // Rounding `from` down and `to` up to a multiple of four prepares a few columns more than the
  // widescreen span needs. Only `to` is clamped to the buffer, so wsSpace must not exceed O.
  from = (O - int(p->wsSpace)) & ~3;
  to = (O + 256 + int(p->wsSpace) + 3) & ~3;
  if (to > kPpuLineSize) to = kPpuLineSize;
}
void fill_line(const Ppu* p, uint16_t* buf, uint16_t v) {
  int from, to;
  span_range(p, from, to);
  if (v == kBackdrop) {
    // The common fill, as one block copy.
    static const auto kBackdropLine = [] {
      struct Line {
        uint16_t v[kPpuLineSize];
      } l{};
      // Built once, on the first backdrop fill. As all entries are equal, the copy can start at
      // entry 0 of the constant line whatever `from` is.
      for (uint16_t& c : l.v) c = kBackdrop;
      return l;
    }();
    std::memcpy(buf + from, kBackdropLine.v, sizeof(uint16_t) * size_t(to - from));
    return;
  }
  for (int i = from; i < to; i++) buf[i] = v;
}
void merge_line(const Ppu* p, uint16_t* dst, const uint16_t* src, int skip0, int skip1) {
  int from, to;
  span_range(p, from, to);
  for (int i = from; i < to; i++) {
    int x = i - O;
    // Columns skip0 up to but not including skip1, counted from picture column 0, keep what dst
    // holds. Passing 0, 0 skips nothing.
    if (x >= skip0 && x < skip1) continue;
    if (src[i] > dst[i]) dst[i] = src[i];
  }
}

// The window span of a layer on the screen being drawn.
void layer_span(const Ppu* p, PpuWindowSpan& s, int layer, int line, int sub) {
  // In the resulting span, segment k runs from edges[k] to edges[k + 1], and a set bit k in `bits`
  // marks it as masked. All the drawing loops rely on this.
  if (((sub ? p->tsw : p->tmw) >> layer) & 1)
    PpuWindows_CalcWithExtra(&s, p, layer, line, p->wsLeft, p->wsRight);
  else
    PpuWindows_Clear(&s, p, layer, line);
}

// Replaces a single unmasked segment by the five segments that move the
// parts left of `left` to the left edge and those from `right` on to the
// right edge, L and R columns out.
void edge_segments(PpuWindowSpan& s, int16_t* adj, int left, int right, int L, int R) {
  s.count = 5;
  s.edges[0] = int16_t(-L);
  s.edges[1] = int16_t(left - L);
  s.edges[2] = int16_t(left);
  s.edges[3] = int16_t(right);
  s.edges[4] = int16_t(right + R);
  s.edges[5] = int16_t(256 + R);
  // Bits 1 and 3 mask the two gaps that open where the parts moved away. With left 40, right 200
  // and L = R = 50, columns -50 to -11 show picture columns 0 to 39 (adjustment +50), 40 to 199
  // stay in place, and 250 to 305 show 200 to 255 (adjustment -50).
  s.bits = 0x0A;
  adj[0] = int16_t(L);
  adj[1] = adj[2] = adj[3] = 0;
  adj[4] = int16_t(-R);
}

// The lowest matching slot wins and is reported through `slot`, which may be null when only the
// answer matters. A count of zero switches a band off.
bool elastic_active(const Ppu* p, int layer, int line, int* slot) {
  for (int k = 0; k < 6; k++) {
    const PpuElasticBand& b = p->elasticBand[k][layer];
    if (b.count && in_band(b.yLo, b.yHi, line)) {
      if (slot) *slot = k;
      return true;
    }
  }
  return false;
}

// The layer gets no extra columns of its own on this line.
bool layer_narrow(const Ppu* p, int layer, int line) {
  // A wsLayerMask of zero restricts no layer; otherwise a layer whose bit is missing from it is
  // narrow. Mirrored and repeated layers count as narrow too, because their extra columns are made
  // from the picture by draw_policy's merge.
  const uint8_t bit = uint8_t(1 << layer);
  return (!p->wsLeft && !p->wsRight) || (p->wsLayerMask && !(p->wsLayerMask & bit)) ||
         ((p->layerClamp | p->layerMirror | p->layerRepeat) & bit) ||
         in_band(p->clampBand.lo[layer], p->clampBand.hi[layer], line);
}

// xLeft must be nonzero, so a cleared band is off. Slot 0 wins when both slots cover the line.
const PpuAnchorBand* anchor_of(const Ppu* p, int layer, int line) {
  for (int s = 0; s < 2; s++) {
    const PpuAnchorBand& b = p->anchorBand[s][layer];
    if (b.xLeft && b.xLeft < b.xRight && in_band(b.yLo, b.yHi, line)) return &b;
  }
  return nullptr;
}

// Segment adjustments of the tile members.
enum Adjust : uint8_t { kAdjGap = 1, kAdjHud = 2, kAdjAnchor = 4 };

void apply_adjustments(const Ppu* p, PpuWindowSpan& s, int16_t* adj, int layer, int line, uint8_t kinds,
                       bool privateLine) {
  // True for one unmasked segment, that is, when no window cuts the layer. edge_segments
  // overwrites the whole span, so a windowed layer is normally left alone.
  const bool single = s.count == 1 && !(s.bits & 1);
  // The HUD move comes first, then the anchor, then the margin gap, and the first two return, so a
  // span gets only one kind of adjustment. With hudAlwaysVisible the HUD move replaces even a
  // windowed span. A private line is excluded because draw_policy's merge fills its extra columns.
  if ((kinds & kAdjHud) && layer == 2 && line < p->hudSplitLine && !privateLine && p->wsSpace &&
      (p->hudAlwaysVisible || single)) {
    edge_segments(s, adj, p->hudLeftX, p->hudRightX, p->wsSpace, p->wsSpace);
    return;
  }
  if (kinds & kAdjAnchor) {
    int L = p->wsLeft, R = p->wsRight;
    // The anchored parts then go to the ends of the full widescreen space, even where this line
    // shows fewer extra columns. ppu_draw_line_per_layer keeps them visible through its hudWide
    // exemption.
    if (p->hudAlwaysVisible && p->wsSpace) L = R = p->wsSpace;
    const PpuAnchorBand* b = single && (L || R) ? anchor_of(p, layer, line) : nullptr;
    if (b) {
      // These tests follow the order of draw_policy: narrow, repeat and stretch rules come before
      // the elastic band. If the elastic merge will treat the layer, its parts must not be moved
      // here. Change both places together.
      const bool elasticBlocks = elastic_active(p, layer, line, nullptr) && !layer_narrow(p, layer, line) &&
                                 !in_band(p->repeatBand.lo[layer], p->repeatBand.hi[layer], line) &&
                                 !in_band(p->stretchBand.lo[layer], p->stretchBand.hi[layer], line);
      if (!elasticBlocks) {
        edge_segments(s, adj, b->xLeft, b->xRight, L, R);
        return;
      }
    }
  }
  if ((kinds & kAdjGap) && (p->marginGap.lo[layer] || p->marginGap.hi[layer]) && (p->wsLeft || p->wsRight)) {
    // After both splits no segment crosses column 0 or 256, so each one lies wholly in a margin or
    // in the picture and can take a single adjustment. With a low gap of 8, column -1 samples what
    // would otherwise stand at column -9, so eight tilemap columns are left out beside the
    // picture.
    PpuWindowsSplit(&s, adj, 0);
    PpuWindowsSplit(&s, adj, 256);
    for (int k = 0; k < s.count; k++) {
      if (s.edges[k + 1] <= 0) adj[k] = int16_t(-p->marginGap.lo[layer]);
      if (s.edges[k] >= 256) adj[k] = int16_t(p->marginGap.hi[layer]);
    }
  }
}

// How a tile member fetches and stores.
struct TileJob {
  int bpp = 4;
  bool big = false;       // 16x16 tiles
  bool mosaic = false;    // horizontal blocks
  bool bigMosaic = false; // PpuDrawBackgroundBig's per-column sampling
  bool opt = false;       // offset per tile (mode 2)
  bool shadow = false;    // shadow tilemap substitution
  bool shadowOutside = false;  // only outside columns 0-255, world-aligned
  bool gate = false;      // line-enhancer gating
  bool capture = false;   // mode-2 layer capture
  // Set of Adjust bits that apply_adjustments may use for this layer; zero leaves the window span
  // as it is.
  uint8_t adjust = 0;
  // Set when the target is draw_policy's private line, which turns off the HUD move.
  bool privateLine = false;
};

// The layer's registers decoded once per line, so that the fetch functions need no register
// arithmetic for each column.
struct Layer {
  const Ppu* p;
  int layer, bpp, size;
  uint16_t mapBase, charBase;
  uint8_t sc;
  int palMul;
  bool shadow;
};

void layer_setup(Layer& L, const Ppu* p, int layer, int bpp, bool big) {
  L.p = p;
  L.layer = layer;
  L.bpp = bpp;
  L.size = big ? 16 : 8;
  L.sc = p->bgsc[layer];
  // The map base is a VRAM word address in steps of 0x400, wrapped to 32K words. An sc of 0x59
  // gives 0x5800, and its low two bits (1) select a map 64 tiles wide and 32 high.
  L.mapBase = uint16_t((L.sc & 0xFC) << 8 & 0x7FFF);
  uint8_t nba = layer < 2 ? p->bg12nba : p->bg34nba;
  // Even layers take the low nibble and odd layers the high one: a bg12nba of 0x52 puts BG1's
  // characters at word 0x2000 and BG2's at 0x5000.
  L.charBase = uint16_t((((layer & 1) ? nba >> 4 : nba & 15) << 12) & 0x7FFF);
  // Colours per palette. It is 0 at 8 bits, where the pixel value already fills the whole CGRAM
  // index and the palette bits must add nothing.
  L.palMul = bpp == 2 ? 4 : bpp == 4 ? 16 : 0;
  // Callers that want substituted tiles switch this on afterwards, as draw_tiles does.
  // PpuCaptureBackground_4bpp leaves it off and so reads the tilemap as it stands in VRAM.
  L.shadow = false;
}

// One decoded character row: eight colour bytes and the map entry.
struct Row {
  // Byte i is the colour of the i-th pixel from the left, with horizontal flip already applied; a
  // zero byte is transparent.
  uint64_t px8;
  uint16_t entry;
};

// Decodes the character row under tilemap pixel (sx, y); `entry` is the
// map entry to use, `rowY`/`colX` the pixel's position for the row and the
// 16x16 half (normally y and sx).
inline uint64_t decode_entry(const Layer& L, uint16_t e, int rowY, int colX) {
  const Ppu* p = L.p;
  uint32_t tile = e & 0x3FF;
  bool hf = e & 0x4000, vf = e & 0x8000;
  int r = rowY & (L.size - 1);
  if (vf) r = L.size - 1 - r;
  if (L.size == 16) {
    // A 16x16 tile is four characters: +1 for the right half, +16 for the lower one. With
    // horizontal flip, column 3 becomes 12, so tile 0x20 yields character 0x21, and
    // decode_char_row mirrors the eight pixels inside it. The sum wraps within the 1024 tile
    // numbers.
    int c = colX & 15;
    if (hf) c = 15 - c;
    tile = (tile + (c >= 8 ? 1 : 0) + (r >= 8 ? 16 : 0)) & 0x3FF;
  }
  uint32_t addr = L.charBase + ((tile * 4 * uint32_t(L.bpp)) & 0xFFFF) + uint32_t(r & 7);
  return decode_char_row(p, addr, L.bpp, hf);
}

// With L.shadow set only the map entry is replaced; the row and half inside the tile still come
// from y and sx.
inline Row fetch_row(const Layer& L, int sx, int y, int screenX, int hofs) {
  const Ppu* p = L.p;
  uint32_t a = map_address(L.mapBase, L.sc, L.size, L.size, sx, y);
  uint16_t e = p->vram[a];
  if (L.shadow) e = WsShadowTile(L.layer, screenX, y, hofs, a, e);
  return Row{decode_entry(L, e, y, sx), e};
}

// Big-tile shadow fetch outside columns 0-255: the row and column inside
// the 16x16 tile follow the world position.
inline Row fetch_row_world(const Layer& L, int sx, int y, int screenX, int hofs) {
  const Ppu* p = L.p;
  uint32_t a = map_address(L.mapBase, L.sc, L.size, L.size, sx, y);
  uint16_t e = WsShadowTile(L.layer, screenX, y, hofs, a, p->vram[a]);
  // The mask takes the distance from the scroll position modulo 1024: y 5 with a scroll of 1020 is
  // 9 rows down, not -1015. A negative world position falls back to the tilemap position in the
  // return below.
  int wy = WsShadowPresentWorldY(L.layer) + ((y - WsShadowScrollY(L.layer)) & 0x3FF);
  int wx = screenX + WsShadowWorldX(L.layer);
  return Row{decode_entry(L, e, wy < 0 ? y : wy, wx < 0 ? sx : wx), e};
}

inline bool gate_ok(const Ppu* p, int layer, int x, int a) {
  // x + a is the column before the segment was moved, so an inset applies to the layer's own
  // picture rather than to where it lands. An inset of 8 on the left and 0 on the right lets 8 to
  // 255 through. Without an inset, BG2 and BG4 keep their extra columns while the other layers are
  // held to 0-255.
  uint8_t il = p->viewportInset.lo[layer], ir = p->viewportInset.hi[layer];
  if (il || ir) return x + a >= il && x + a < 256 - ir;
  return (x >= 0 && x <= 255) || layer == 1 || layer == 3;
}

// The capture has 256 bytes for each line and lines count from 1, hence line - 1.
inline uint8_t* capture_row(Ppu* p, int line) {
  return (p->mode2CaptureSel && line >= 1 && line <= kPpuVisibleLines) ? p->mode2LayerCapture + (line - 1) * 256
                                                                         : nullptr;
}

// Code base by map entry bits 10-13 (palette, priority). Out of line: the
// bases seldom change, and inlined, their set-up is done at every call.
// (Only the vector forms take them.)
[[gnu::noinline, maybe_unused]] void fill_code_bases(uint32_t* codeBase, uint16_t code1, uint16_t code0, int palMul) {
  // Bit 3 of k is the priority and bits 0-2 the palette. Entry 0x2C00 gives k = 11, so with code1
  // 0xC000 and palMul 16 the base is 0xC000 + 3 * 16 = 0xC030.
  for (int k = 0; k < 16; k++) codeBase[k] = uint16_t(((k & 8) ? code1 : code0) + (k & 7) * palMul);
}

// Columns [x0, x1) of a layer without mosaic, offset per tile or shadow
// tiles, whole character rows at a time; sx is the tilemap column of x0.
template <int BPP>
void plain_segment(const Layer& L, uint16_t* buf, int x0, int x1, int sx, int y, uint16_t code1, uint16_t code0) {
  const Ppu* p = L.p;
  const int size = L.size, tsh = size == 16 ? 4 : 3;
  const int my = (y >> tsh) & 63;
  uint32_t rowBase = L.mapBase + uint32_t((my & 31) << 5);
  // The lower half of a 64-row map follows the whole upper half: 0x800 words on when the map is
  // also 64 wide, 0x400 when it is 32 wide. Without size bit 1 the rows repeat after 32.
  if ((my & 32) && (L.sc & 2)) rowBase += (L.sc & 1) ? 0x800 : 0x400;
  const int ry = y & (size - 1);
  const int palMul = BPP == 2 ? 4 : BPP == 4 ? 16 : 0;
#if HALVEX_HOST_SSE2
  // The code bases for the whole-row writes of 8x8 tiles below, kept by
  // layer from its last segment drawn with the same codes (the layers of a
  // line take turns).
  static uint32_t codeBases[4][16];
  // A real key has its top 16 bits clear, so all ones cannot match and the first segment of each
  // layer fills its table. palMul is part of the key because a layer number may serve 2-bit and
  // 4-bit tiles in turn.
  static uint64_t codeBaseKey[4] = {~uint64_t(0), ~uint64_t(0), ~uint64_t(0), ~uint64_t(0)};
  uint32_t* codeBase = codeBases[L.layer & 3];
  const uint64_t key = uint64_t(code1) << 32 | uint64_t(code0) << 16 | uint64_t(palMul);
  if (key != codeBaseKey[L.layer & 3]) {
    fill_code_bases(codeBase, code1, code0, palMul);
    codeBaseKey[L.layer & 3] = key;
  }
  // The reference switch turns off every vector path here, so that the scalar code below can be
  // compared with them.
  const bool rows8 = size == 8 && !g_ppu_reference_paths;
  if (rows8 && g_ppu_wide_vectors && x1 - x0 >= 16) {
    // The whole segment's rows eight at a time side by side, the first and
    // last in part.
    const uint32_t right = (L.sc & 1) ? 0x400 : 0;
    // The low three bits are the pixel offset in the first character and the rest its map column.
    // Both row addresses, ry and the flipped 7 - ry, are passed because vertical flip is chosen by
    // each map entry.
    const int s0 = sx & 0xFFFF;
    wide_tile_rows16<BPP>(buf + x0 + O, s0 & 7, x1 - x0, p->vram, rowBase, rowBase + right, uint32_t(s0 >> 3) & 63,
                          L.charBase + uint32_t(ry), L.charBase + uint32_t(7 - ry), codeBase);
    return;
  }
#endif
  for (int x = x0; x < x1;) {
    // Scroll plus a negative column can go below zero; the mask wraps it so that the column bits
    // stay valid.
    sx &= 0xFFFF;
#if HALVEX_HOST_SSE2
    // A segment that starts inside a character first takes the partial path below, which brings sx
    // to a multiple of 8. The next pass enters here, and a rest of fewer than eight columns goes
    // back to the partial path.
    if (rows8 && !(sx & 7)) {
      // Whole character rows of 8x8 tiles: decode_char_row's planes, the
      // row's codes as one unsigned 16-bit maximum (max(a, b) is b plus the
      // saturated a - b).
      const __m128i zero = _mm_setzero_si128();
      const uint16_t* vram = p->vram;
      const uint32_t right = (L.sc & 1) ? 0x400 : 0;
      for (; x1 - x >= 8; x += 8, sx = (sx + 8) & 0xFFFF) {
        const int mx = (sx >> 3) & 63;
        const uint16_t e = vram[(rowBase + uint32_t(mx & 31) + ((mx & 32) ? right : 0)) & 0x7FFF];
        const uint32_t addr = L.charBase + (((e & 0x3FFu) * 4 * BPP) & 0xFFFF) + uint32_t((e & 0x8000) ? 7 - ry : ry);
        const uint64_t* t = (e & 0x4000) ? kPlanes.flipped : kPlanes.normal;
        uint64_t px8 = 0;
        for (int k = 0; k < BPP / 2; k++) {
          // Each word carries two bit planes, the even one in its low byte and the odd one in its
          // high byte. The next pair of planes lies eight words further on. The table spreads a
          // byte over eight pixel bytes, so a shift by the plane number puts each bit in place.
          const uint16_t wv = vram[(addr + 8 * k) & 0x7FFF];
          px8 |= t[wv & 0xFF] << (2 * k) | t[wv >> 8] << (2 * k + 1);
        }
        // A fully transparent row changes nothing; the loop header still advances x and sx.
        if (!px8) continue;
        uint16_t* d = buf + x + O;
        const __m128i c = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(px8)), zero);
        // Transparent pixels become code 0, which loses every maximum, so the buffer keeps its
        // value there.
        const __m128i v = _mm_andnot_si128(_mm_cmpeq_epi16(c, zero),
                                           _mm_add_epi16(c, _mm_set1_epi16(int16_t(codeBase[(e >> 10) & 15]))));
        const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_add_epi16(_mm_subs_epu16(v, cur), cur));
      }
      if (x >= x1) break;
    }
#endif
    const int mx = (sx >> tsh) & 63;
    uint32_t a = rowBase + uint32_t(mx & 31);
    if ((mx & 32) && (L.sc & 1)) a += 0x400;
    const uint16_t e = p->vram[a & 0x7FFF];
    const int i = sx & 7;
    // Columns left in this character, cut at the segment's end: with sx = 13, i is 5 and n is 3.
    // For 16x16 tiles this still steps by one 8-pixel half, because the character number differs
    // between the halves.
    int n = 8 - i;
    if (n > x1 - x) n = x1 - x;
    const bool hf = e & 0x4000;
    // Flip is taken over the whole tile, so row 3 of a flipped 16x16 tile reads row 12, which lies
    // in the lower characters.
    const int r = (e & 0x8000) ? size - 1 - ry : ry;
    uint32_t tile = e & 0x3FF;
    if (size == 16) {
      int c = sx & 15;
      if (hf) c = 15 - c;
      tile = (tile + (c >= 8 ? 1 : 0) + (r >= 8 ? 16 : 0)) & 0x3FF;
    }
    const uint64_t px8 =
        decode_char_row(p, L.charBase + ((tile * 4 * uint32_t(BPP)) & 0xFFFF) + uint32_t(r & 7), BPP, hf);
    if (px8) {
      const uint16_t base = uint16_t(((e & 0x2000) ? code1 : code0) + ((e >> 10) & 7) * palMul);
      uint16_t* d = buf + x + O;
      if (n == 8) {
        // A whole character row, as a maximum (the codes of two layers never
        // share their high byte, so this equals storing below the base).
#if HALVEX_HOST_SSE2
        if (!g_ppu_reference_paths) {
          // Unsigned 16-bit maximum: max(a, b) is b plus the saturated a - b.
          const __m128i zero = _mm_setzero_si128();
          const __m128i c = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(px8)), zero);
          const __m128i v = _mm_andnot_si128(_mm_cmpeq_epi16(c, zero), _mm_add_epi16(c, _mm_set1_epi16(int16_t(base))));
          const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_add_epi16(_mm_subs_epu16(v, cur), cur));
          x += n;
          sx += n;
          continue;
        }
#endif
        alignas(16) uint16_t v[8];
        for (int j = 0; j < 8; j++) {
          const uint16_t c = uint16_t((px8 >> (8 * j)) & 0xFF);
          v[j] = c ? uint16_t(base + c) : 0;
        }
        for (int j = 0; j < 8; j++) d[j] = v[j] > d[j] ? v[j] : d[j];
      } else {
        for (int j = 0; j < n; j++) {
          // i skips the pixels of the character that lie left of the segment's first column.
          const uint16_t c = uint16_t((px8 >> (8 * (i + j))) & 0xFF), cur = d[j];
          d[j] = ((c != 0) & (cur < base)) ? uint16_t(base + c) : cur;
        }
      }
    }
    x += n;
    sx += n;
  }
}

// Works in three stages: layer_span finds the visible segments, apply_adjustments may move them,
// and each unmasked segment is drawn with sx = x + scroll + adjustment. Segments go to
// plain_segment when nothing depends on the single column, otherwise through the loop below. A
// disabled layer leaves buf, and the capture rows too, untouched.
void draw_tiles(Ppu* p, uint16_t* buf, int line, int sub, int layer, uint16_t code1, uint16_t code0,
                const TileJob& job) {
  if (!layer_enabled(p, sub, layer)) return;
  PpuWindowSpan s;
  int16_t adj[8] = {};
  layer_span(p, s, layer, line, sub);
  apply_adjustments(p, s, adj, layer, line, job.adjust, job.privateLine);
  Layer L;
  layer_setup(L, p, layer, job.bpp, job.big);
  // Substituted tiles exist for BG1 and BG2 only, and only while WsShadowLayerActive says so.
  L.shadow = job.shadow && layer < 2 && WsShadowLayerActive(layer);
  const int msize = p->mosaic >> 4;
  // Vertical mosaic follows the register alone, not job.mosaic, which governs the columns. Every
  // line of a block is drawn with the row of the block's first line.
  const bool vmosaic = ((p->mosaic >> layer) & 1) && msize > 0;
  const int l = vmosaic ? mosaic_start(line, p->mosaicStartLine, msize) : line;
  const int hs = p->hScroll[layer];
  const int y0 = l + p->vScroll[layer];
  const bool gate = job.gate && p->lineEnhancer;
  // Mode-2 capture rows (main screen only).
  uint8_t* capRow = nullptr;
  uint8_t* palRow = nullptr;
  if (job.capture && !sub && p->mode2CaptureSel && line >= 1 && line <= kPpuVisibleLines) {
    if (p->mode2CaptureSel == layer + 1) {
      capRow = capture_row(p, line);
      // The loop stores opaque pixels only, so the row has to start at zero or earlier content
      // would show through the transparent ones.
      std::memset(capRow, 0, 256);
    }
    if (layer == 0) palRow = p->mode2Bg1Palette + (line - 1) * 256;
  }
  // Each of these needs a decision per column: another sampling position, another map entry, a
  // gate or a record of the pixel. plain_segment can do none of them.
  const bool perColumn = job.mosaic || job.bigMosaic || job.opt || L.shadow || gate || capRow || palRow;
  for (int k = 0; k < s.count; k++) {
    if ((s.bits >> k) & 1) continue;
    const int x0 = s.edges[k], x1 = s.edges[k + 1], a = adj[k];
    if (!perColumn) {
      switch (job.bpp) {
        case 2: plain_segment<2>(L, buf, x0, x1, x0 + hs + a, y0 & 0xFFFF, code1, code0); break;
        case 4: plain_segment<4>(L, buf, x0, x1, x0 + hs + a, y0 & 0xFFFF, code1, code0); break;
        default: plain_segment<8>(L, buf, x0, x1, x0 + hs + a, y0 & 0xFFFF, code1, code0); break;
      }
      continue;
    }
    // A real key takes 13 bits of sx and 16 of sy, 29 in all, so this value never matches and
    // forces a fetch for the segment's first column.
    uint32_t key = 0xFFFFFFFFu;
    Row r{0, 0};
    // For big tiles the substitution applies outside columns 0-255 only; inside, rows are fetched
    // with this copy, which reads plain VRAM.
    Layer plain = L;
    plain.shadow = false;
    int optCol = -1, optX = 0, optY = 0;
    bool optHasX = false, optHasY = false;
    for (int x = x0; x < x1; x++) {
      int cx = x;
      if (job.mosaic) {
        cx = mosaic_start(x, 0, msize);
      } else if (job.bigMosaic && msize > 0 && ((p->mosaic >> layer) & 1)) {
        // Columns in the margins are clamped first, so the left margin repeats the sample of
        // column 0 and the right margin that of the block holding column 255.
        cx = mosaic_start(x < 0 ? 0 : x > 255 ? 255 : x, 0, msize);
      }
      int sx = cx + hs + a;
      int sy = y0;
      if (job.opt) {
        // Counts character columns from the scrolled left edge. With hs = 5, x = 3 gives sx = 8
        // and so column 1. Column 0 and the negative columns of the left margin have no offset
        // entry and keep the normal scroll.
        int col = ((sx & ~7) - (hs & ~7)) / 8;
        if (col != optCol) {
          optCol = col;
          optHasX = optHasY = false;
          if (col > 0) {
            // Bit 13 of an offset word enables it for BG1, bit 14 for BG2.
            uint16_t bit = uint16_t(0x2000 << layer);
            uint16_t h = ppu_read_offset(p, col - 1, false), v = ppu_read_offset(p, col - 1, true);
            if (h & bit) {
              optHasX = true;
              // The horizontal offset replaces the scroll in whole characters, while the fine part
              // comes from sx below. A word of 0x2010 at column 3 gives 16 + 24 = 40, and with sx
              // & 7 equal to 5 the pixel read is 45.
              optX = (h & 0x3F8) + col * 8;
            }
            if (v & bit) {
              optHasY = true;
              // The vertical offset takes the place of vScroll altogether, so it is added to the
              // line alone.
              optY = (v & 0x3FF) + l;
            }
          }
        }
        if (optHasX) sx = optX | (sx & 7);
        if (optHasY) sy = optY;
      }
      sx &= 0xFFFF;
      sy &= 0xFFFF;
      // Names one row of one character; as long as it is unchanged, the decoded pixels in r are
      // used again.
      const uint32_t nk = uint32_t(sx >> 3) | uint32_t(sy) << 13;
      if (L.shadow && job.shadowOutside && (x < 0 || x > 255)) {
        r = fetch_row_world(L, sx, sy, x, hs);
        // r now holds a world-aligned row that the key does not describe, so the next column
        // inside the picture must fetch anew.
        key = 0xFFFFFFFFu;
      } else if (nk != key) {
        key = nk;
        r = fetch_row(job.shadowOutside ? plain : L, sx, sy, x, hs);
      }
      const int pal = (r.entry >> 10) & 7;
      uint32_t c = uint32_t(r.px8 >> (8 * (sx & 7))) & 0xFF;
      // The order matters: the palette is recorded even for transparent pixels, the colour for
      // opaque ones even if the gate then hides them, and only after that may the gate drop the
      // pixel.
      if (palRow && x >= 0 && x < 256) palRow[x] = uint8_t(pal << 4);
      if (capRow && x >= 0 && x < 256 && c) capRow[x] = uint8_t(c | pal << 4);
      if (!c) continue;
      if (gate && !gate_ok(p, layer, x, a)) continue;
      uint16_t base = uint16_t(((r.entry & 0x2000) ? code1 : code0) + pal * L.palMul);
      uint16_t& d = buf[x + O];
      // Comparing with the base rather than the full code is enough, because layers with different
      // codes already differ in the high byte.
      if (d < base) d = uint16_t(base + c);
    }
  }
}

// Mode 7 plane of BG1 (and BG2 with EXTBG) into buf.
void draw_mode7(Ppu* p, uint16_t* buf, int line, int sub, int layer) {
  // Samples the plane column by column over the layer's window segments. Unlike the tile layers it
  // uses no segment adjustment and no character cache.
  if (!layer_enabled(p, sub, layer)) return;
  PpuWindowSpan s;
  layer_span(p, s, layer, line, sub);
  for (int k = 0; k < s.count; k++) {
    if ((s.bits >> k) & 1) continue;
    for (int x = s.edges[k]; x < s.edges[k + 1]; x++) {
      int t = m7_texel(p, m7_column(p, layer, x));
      if (t <= 0) continue;
      uint16_t code;
      if (layer == 0) {
        code = uint16_t(0x5000 + t);
      } else {
        // For BG2 bit 7 of the texel is the priority and the lower seven bits the colour, so 0x80
        // is transparent too. Texel 0x85 becomes 0x8105, above BG1's 0x50xx codes, and 0x05
        // becomes 0x1105, below them.
        if (!(t & 0x7F)) continue;
        code = uint16_t(((t & 0x80) ? 0x8100 : 0x1100) + (t & 0x7F));
      }
      uint16_t& d = buf[x + O];
      if (d < code) d = code;
    }
  }
}

// Leaves out shadow tiles, the gate and the segment adjustments, so BG1 of mode 3 is drawn by its
// scroll and window alone.
void draw_bg256(Ppu* p, uint16_t* buf, int line, int sub) {
  TileJob job;
  job.bpp = 8;
  job.big = (p->bgmode >> 4) & 1;
  job.mosaic = has_mosaic(p, 0);
  draw_tiles(p, buf, line, sub, 0, kMode23Hi[0], kMode23Lo[0], job);
}

// Draws layer n into the screen buffer, or into its overlay scratch line
// when its overlay slot is active, then merges that back.
template <typename F>
void with_capture(Ppu* p, uint16_t* screen, int line, int sub, int n, F draw) {
  if (!ppu_overlay_active(p, n, line)) {
    draw(screen);
    return;
  }
  uint16_t* scratch = p->layerLines[n];
  // Filled with 0 rather than the backdrop: an empty column then has CGRAM index 0, which the
  // overlay writes as transparent, and it cannot win when the line is merged back.
  fill_line(p, scratch, 0);
  draw(scratch);
  // The surface shows the main screen's version of the layer, so the pass for the subscreen must
  // not overwrite it.
  if (!sub && line != 0) PpuWriteOverlayRenderLine(p, n, line);
  const PpuOverlayCapture& c = p->overlayCapture[n];
  // With the exclude flag the capture's columns stay out of the screen, and the layer appears
  // there on the overlay only. Outside those columns it is merged as usual.
  if (c.exclude & 1)
    merge_line(p, screen, scratch, c.x0, c.x1);
  else
    merge_line(p, screen, scratch, 0, 0);
}

}  // namespace

// ---- tile-layer members ----

void PpuDrawBackground_2bpp(Ppu* p, uint16_t* buf, int line, int sub, int layer, uint16_t code1, uint16_t code0) {
  TileJob job;
  job.bpp = 2;
  job.adjust = kAdjGap | kAdjHud;
  draw_tiles(p, buf, line, sub, layer, code1, code0, job);
}

// The mosaic forms ask for no segment adjustment, so neither the HUD move nor the margin gap
// applies while blocks are drawn.
void PpuDrawBackground_2bpp_mosaic(Ppu* p, uint16_t* buf, int line, int sub, int layer, uint16_t code1,
                                   uint16_t code0) {
  TileJob job;
  job.bpp = 2;
  job.mosaic = true;
  draw_tiles(p, buf, line, sub, layer, code1, code0, job);
}

void PpuDrawBackground_4bpp(Ppu* p, uint16_t* buf, int line, int sub, int layer, uint16_t code1, uint16_t code0) {
  TileJob job;
  job.adjust = kAdjGap | kAdjAnchor;
  job.shadow = job.gate = true;
  draw_tiles(p, buf, line, sub, layer, code1, code0, job);
}

void PpuDrawBackground_4bpp_mosaic(Ppu* p, uint16_t* buf, int line, int sub, int layer, uint16_t code1,
                                   uint16_t code0) {
  TileJob job;
  job.mosaic = job.shadow = job.gate = true;
  draw_tiles(p, buf, line, sub, layer, code1, code0, job);
}

void PpuDrawBackgroundBig(Ppu* p, uint16_t* buf, int line, int sub, int layer, int bpp, uint16_t code1,
                          uint16_t code0, bool mosaic) {
  TileJob job;
  // Anything but 2 is drawn as 4 bits per pixel.
  job.bpp = bpp == 2 ? 2 : 4;
  job.big = true;
  job.bigMosaic = mosaic;
  job.shadow = job.shadowOutside = true;
  draw_tiles(p, buf, line, sub, layer, code1, code0, job);
}

void PpuDrawBackground_4bpp_opt(Ppu* p, int line, int sub, int layer, uint16_t code1, uint16_t code0) {
  TileJob job;
  job.big = (p->bgmode >> (4 + layer)) & 1;
  job.opt = true;
  job.mosaic = has_mosaic(p, layer);
  job.adjust = kAdjAnchor;
  job.gate = true;
  job.capture = true;
  // Draws straight into the screen line, so this member passes through neither an overlay scratch
  // line nor draw_policy.
  draw_tiles(p, sub ? p->subLine : p->mainLine, line, sub, layer, code1, code0, job);
}

namespace {

void draw_member(Ppu* p, uint16_t* buf, int line, int sub, int layer, int bpp, uint16_t code1, uint16_t code0,
                 bool mosaic, bool privateLine) {
  // Bits 4-7 of bgmode select 16x16 tiles for BG1 to BG4. Such layers leave here before any
  // adjustment is chosen.
  if ((p->bgmode >> (4 + layer)) & 1) {
    PpuDrawBackgroundBig(p, buf, line, sub, layer, bpp, code1, code0, mosaic);
    return;
  }
  TileJob job;
  job.bpp = bpp;
  job.mosaic = mosaic;
  job.privateLine = privateLine;
  if (bpp == 4) {
    job.shadow = job.gate = true;
    if (!mosaic) job.adjust = kAdjGap | kAdjAnchor;
  } else if (!mosaic) {
    job.adjust = kAdjGap | kAdjHud;
  }
  draw_tiles(p, buf, line, sub, layer, code1, code0, job);
}

// The widescreen treatment of a layer on a line (the first rule that fits).
void draw_policy(Ppu* p, uint16_t* buf, int line, int sub, int layer, int bpp, uint16_t code1, uint16_t code0,
                 bool mosaic) {
  const uint8_t bit = uint8_t(1 << layer);
  const bool inRepeat = in_band(p->repeatBand.lo[layer], p->repeatBand.hi[layer], line);
  const bool inStretch = in_band(p->stretchBand.lo[layer], p->stretchBand.hi[layer], line);
  enum { kDirect, kPadded, kStretch, kElastic, kWorld } how = kDirect;
  int slot = 0;
  // A narrow layer is drawn directly unless a repeat, stretch or mirror rule fills its margins.
  // Stretch wins over repeat here and in the wide branch.
  if (layer_narrow(p, layer, line)) {
    if (inRepeat || inStretch || ((p->layerMirror | p->layerRepeat) & bit)) how = inStretch ? kStretch : kPadded;
  } else if (inRepeat) {
    how = inStretch ? kStretch : kPadded;
  } else if (inStretch) {
    how = kStretch;
  } else if (layer == 2 && (!p->bg3WidenLine || line < p->bg3WidenLine)) {
    // BG3 stays direct above bg3WidenLine, and on every line when that is zero, so elastic and
    // world mirror bands reach it only from that line on.
    how = kDirect;
  } else if (elastic_active(p, layer, line, &slot)) {
    how = kElastic;
  } else {
    for (int s = 0; s < 2; s++) {
      const PpuWorldMirrorBand& b = p->worldMirrorBand[s][layer];
      if (in_band(b.yLo, b.yHi, line) && b.x0 < b.x1) {
        how = kWorld;
        slot = s;
        break;
      }
    }
  }
  if (how == kDirect) {
    draw_member(p, buf, line, sub, layer, bpp, code1, code0, mosaic, false);
    return;
  }
  // The merges need this layer alone, free of what is already stacked in buf, so it is drawn over
  // a fresh backdrop first. The line is static and shared by all calls, so two layers must not be
  // drawn at the same time.
  static uint16_t priv[kPpuLineSize];
  fill_line(p, priv, kBackdrop);
  draw_member(p, priv, line, sub, layer, bpp, code1, code0, mosaic, true);
  switch (how) {
    case kPadded:
      // The first flag is set by a repeat band or the layer's repeat bit; a layer that has just
      // its mirror bit passes false for both.
      PpuMergePaddedBackground(p, buf, priv, inRepeat || (p->layerRepeat & bit), inRepeat);
      break;
    case kStretch: PpuMergeStretchedBackground(p, buf, priv); break;
    case kElastic: {
      const PpuElasticBand& e = p->elasticBand[slot][layer];
      PpuMergeElasticBackground(p, buf, priv, e.map, e.count);
      break;
    }
    default: {
      const PpuWorldMirrorBand& w = p->worldMirrorBand[slot][layer];
      PpuMergeWorldMirroredBackground(p, buf, priv, w.x0, w.x1, p->hScroll[layer]);
      break;
    }
  }
}

// What with_capture, draw_policy, draw_member and draw_tiles come down to
// for a tile layer of modes 0 and 1 on a line without extra columns, and
// with no overlay capture, repeat or stretch rule, 16x16 tiles, mosaic or
// (at 4 bits) shadow tiles or line enhancer: the plain rows over the
// layer's window segments. False leaves the layer to them; so does the
// reference switch, so that the tests hold this against them.
template <int BPP>
bool draw_plain_layer(Ppu* p, uint16_t* buf, int line, int sub, int layer, uint16_t code1, uint16_t code0) {
  const uint8_t bit = uint8_t(1 << layer);
  // With all three widths zero the HUD move, the anchor and the margin gap cannot apply, and
  // layer_narrow holds, which rules out the elastic and world mirror merges. So these tests
  // suffice to make the short way equal to the long one.
  if (g_ppu_reference_paths || p->wsLeft || p->wsRight || p->wsSpace || ((p->bgmode >> (4 + layer)) & 1) ||
      has_mosaic(p, layer) || ((p->layerMirror | p->layerRepeat) & bit) ||
      in_band(p->repeatBand.lo[layer], p->repeatBand.hi[layer], line) ||
      in_band(p->stretchBand.lo[layer], p->stretchBand.hi[layer], line) || ppu_overlay_active(p, layer, line))
    return false;
  if (BPP == 4 && (p->lineEnhancer || (layer < 2 && WsShadowLayerActive(layer)))) return false;
  // Returns true although nothing is drawn: the layer is dealt with, and the caller must not try
  // the long way.
  if (!layer_enabled(p, sub, layer)) return true;
  PpuWindowSpan s;
  layer_span(p, s, layer, line, sub);
  Layer L;
  layer_setup(L, p, layer, BPP, false);
  const int hs = p->hScroll[layer], y = (line + p->vScroll[layer]) & 0xFFFF;
  for (int k = 0; k < s.count; k++)
    if (!((s.bits >> k) & 1)) plain_segment<BPP>(L, buf, s.edges[k], s.edges[k + 1], s.edges[k] + hs, y, code1, code0);
  return true;
}

}  // namespace

void PpuDrawBackground_2bpp_policy(Ppu* p, uint16_t* buf, int line, int sub, int layer, uint16_t code1,
                                   uint16_t code0, bool mosaic) {
  draw_policy(p, buf, line, sub, layer, 2, code1, code0, mosaic);
}

void PpuDrawBackground_4bpp_policy(Ppu* p, uint16_t* buf, int line, int sub, int layer, uint16_t code1,
                                   uint16_t code0, bool mosaic) {
  draw_policy(p, buf, line, sub, layer, 4, code1, code0, mosaic);
}

// With `copy` the sprite codes replace the buffer over the span, so this must run before any layer
// is drawn, and objLine's values stand in columns without sprites too. Without it they are stacked
// as a maximum and may come last.
void PpuDrawSprites(Ppu* p, int line, int sub, int copy) {
  if (!p) return;
  uint16_t* buf = sub ? p->subLine : p->mainLine;
  PpuWindowSpan s;
  if (((sub ? p->tsw : p->tmw) >> 4) & 1) {
    PpuWindows_CalcWithExtra(&s, p, 4, line, p->wsLeft, p->wsRight);
  } else {
    s.edges[0] = int16_t(-int(p->wsLeft));
    s.edges[1] = int16_t(256 + p->wsRight);
    s.count = 1;
    s.bits = 0;
  }
  // On the sprite HUD's lines, and from kPpuVisibleLines on, an unwindowed span is widened to the
  // full widescreen space so that HUD sprites placed out there are kept.
  if (p->hudAlwaysVisible && p->hudOamLine && (line < p->hudOamLine || line >= kPpuVisibleLines) &&
      (p->hudOamCount || p->hudOamCount2) && s.count == 1 && !(s.bits & 1)) {
    s.edges[0] = int16_t(-int(p->wsSpace));
    s.edges[1] = int16_t(256 + p->wsSpace);
  }
  for (int k = 0; k < s.count; k++) {
    if ((s.bits >> k) & 1) continue;
    if (copy && s.edges[k] < s.edges[k + 1]) {
      std::memcpy(buf + s.edges[k] + O, p->objLine + s.edges[k] + O, sizeof(uint16_t) * size_t(s.edges[k + 1] - s.edges[k]));
      continue;
    }
    for (int x = s.edges[k]; x < s.edges[k + 1]; x++) {
      uint16_t v = p->objLine[x + O];
      if (copy || v > buf[x + O]) buf[x + O] = v;
    }
  }
}

// Records the picture's pixels for mode 1, whose normal drawing does no capture. It goes by window
// and scroll only, without mosaic, shadow tiles or extra columns.
void PpuCaptureBackground_4bpp(Ppu* p, int line, int sub, int layer) {
  if (!p || sub || line < 1 || line > kPpuVisibleLines || layer < 0 || layer > 1) return;
  uint8_t* capRow = p->mode2CaptureSel == layer + 1 ? p->mode2LayerCapture + (line - 1) * 256 : nullptr;
  uint8_t* palRow = layer == 0 ? p->mode2Bg1Palette + (line - 1) * 256 : nullptr;
  // Both rows are cleared before the enable test, so a layer that is switched off leaves an empty
  // row instead of the previous frame's.
  if (capRow) std::memset(capRow, 0, 256);
  if (palRow) std::memset(palRow, 0, 256);
  if (!layer_enabled(p, 0, layer)) return;
  PpuWindowSpan s;
  layer_span(p, s, layer, line, 0);
  Layer L;
  layer_setup(L, p, layer, 4, (p->bgmode >> (4 + layer)) & 1);
  const int hs = p->hScroll[layer], y = (line + p->vScroll[layer]) & 0xFFFF;
  for (int k = 0; k < s.count; k++) {
    if ((s.bits >> k) & 1) continue;
    // Window segments may reach into the margins, but the rows have 256 entries, so the columns
    // are cut to the picture.
    int x0 = s.edges[k] < 0 ? 0 : s.edges[k], x1 = s.edges[k + 1] > 256 ? 256 : s.edges[k + 1];
    for (int x = x0; x < x1; x++) {
      int sx = (x + hs) & 0xFFFF;
      Row r = fetch_row(L, sx, y, x, hs);
      int pal = (r.entry >> 10) & 7;
      uint32_t c = uint32_t(r.px8 >> (8 * (sx & 7))) & 0xFF;
      if (palRow) palRow[x] = uint8_t(pal << 4);
      if (capRow && c) capRow[x] = uint8_t(c | pal << 4);
    }
  }
}

// ---- the mode driver ----

namespace {
// A tile layer of modes 0 and 1, through the widescreen treatment.
template <int BPP>
void tile_layer(Ppu* p, uint16_t* buf, int line, int sub, int n, uint16_t code1, uint16_t code0) {
  // The short way is tried first; it refuses lines with an active overlay, so with_capture still
  // sees every line it has to record.
  if (draw_plain_layer<BPP>(p, buf, line, sub, n, code1, code0)) return;
  with_capture(p, buf, line, sub, n,
               [&](uint16_t* b) { draw_policy(p, b, line, sub, n, BPP, code1, code0, has_mosaic(p, n)); });
}
}  // namespace

void PpuDrawBackgrounds(Ppu* p, int line, int sub) {
  if (!p) return;
  uint16_t* buf = sub ? p->subLine : p->mainLine;
  const int mode = p->bgmode & 7;
  const bool sprites = p->lineHasSprites && layer_enabled(p, sub, 4);
  // In modes 0 to 3 the sprites are copied in first, and each layer is then raised over them by
  // its code. Copying later would wipe out the layers.
  if (mode <= 3 && sprites) PpuDrawSprites(p, line, sub, 1);
  switch (mode) {
    case 0:
      for (int n = 0; n < 4; n++)
        tile_layer<2>(p, buf, line, sub, n, uint16_t(kMode0Hi[n] + 32 * n), uint16_t(kMode0Lo[n] + 32 * n));
      break;
    case 1:
      // Done for the main screen only, and as a separate pass, because tile_layer's jobs never set
      // `capture`.
      if (p->mode2CaptureSel && !sub) {
        PpuCaptureBackground_4bpp(p, line, sub, 0);
        PpuCaptureBackground_4bpp(p, line, sub, 1);
      }
      tile_layer<4>(p, buf, line, sub, 0, 0xC000, 0x8000);
      tile_layer<4>(p, buf, line, sub, 1, 0xB100, 0x7100);
      // Bit 3 of bgmode lifts BG3's priority tiles to rank 15, above BG1's 0xC000 and BG2's
      // 0xB100; otherwise they get rank 3, below both layers.
      tile_layer<2>(p, buf, line, sub, 2, (p->bgmode & 8) ? 0xF200 : 0x3200, 0x1200);
      break;
    case 2:
      PpuDrawBackground_4bpp_opt(p, line, sub, 0, kMode23Hi[0], kMode23Lo[0]);
      PpuDrawBackground_4bpp_opt(p, line, sub, 1, kMode23Hi[1], kMode23Lo[1]);
      break;
    case 3:
      draw_bg256(p, buf, line, sub);
      // Bit 5 is BG2's 16x16 flag. The big member takes its mosaic as an argument, while the 8x8
      // job carries it as a field.
      if ((p->bgmode >> 5) & 1) {
        PpuDrawBackgroundBig(p, buf, line, sub, 1, 4, kMode23Hi[1], kMode23Lo[1], has_mosaic(p, 1));
      } else {
        TileJob job;
        job.mosaic = has_mosaic(p, 1);
        job.adjust = kAdjGap | kAdjAnchor;
        job.shadow = job.gate = true;
        draw_tiles(p, buf, line, sub, 1, kMode23Hi[1], kMode23Lo[1], job);
      }
      break;
    default:
      // Modes 4-6 are tile modes that the per-pixel renderer draws (see
      // ppu_per_layer_handles); mode 7 is the plane.
      if (mode == 7) {
        // The line's set-up runs before either plane is sampled.
        ppu_m7_line_start(p, line);
        with_capture(p, buf, line, sub, 0, [&](uint16_t* b) { draw_mode7(p, b, line, sub, 0); });
        // With EXTBG the second plane goes straight to the screen line; overlay slot 0 records
        // BG1's plane only.
        if (p->setini & 0x40) draw_mode7(p, buf, line, sub, 1);
      }
      // By now the plane is in the buffer, so the sprites are stacked by their codes instead of
      // copied.
      if (sprites) PpuDrawSprites(p, line, sub, 0);
      break;
  }
}

bool ppu_per_layer_handles(const Ppu* p) {
  const int mode = p->bgmode & 7;
  if (mode >= 4 && mode <= 6) return false;
  if (p->setini & 0x09) return false;  // interlace, pseudo high resolution
  if ((p->cgwsel & 1) && (mode == 3 || mode == 7)) return false;  // direct colour
  return true;
}

// ---- overlay surfaces ----

bool ppu_overlay_active(const Ppu* p, int slot, int line) {
  if (!p || slot < 0 || slot > 4 || !p->overlayPixels[slot] || !p->overlayPitch[slot]) return false;
  const PpuOverlayCapture& c = p->overlayCapture[slot];
  return c.x0 < c.x1 && c.y0 < c.y1 && line - 1 >= c.y0 && line - 1 < c.y1;
}

bool PpuBindOverlaySurface(Ppu* p, int slot, uint32_t* pixels, size_t sizeBytes, size_t pitch) {
  if (!p || slot < 0 || slot > 4) return false;
  // Unbinding also drops the slot's capture rectangle, whereas binding another buffer keeps it.
  if (!pixels) {
    p->overlayPixels[slot] = nullptr;
    p->overlayPitch[slot] = 0;
    p->overlaySize[slot] = 0;
    p->overlayCapture[slot] = PpuOverlayCapture{};
    return true;
  }
  // The pitch is in bytes at four per pixel: 1024 is the bare picture, and the largest multiple of
  // 4 allowed, 3200, is 800 columns, or 256 plus 272 on each side. The buffer must hold every
  // visible line.
  if (pitch < 1024 || pitch > 3203 || pitch % 4 || sizeBytes < kVisibleLines * pitch) return false;
  p->overlayPixels[slot] = pixels;
  p->overlayPitch[slot] = pitch;
  p->overlaySize[slot] = sizeBytes;
  return true;
}

bool PpuSetOverlayCapture(Ppu* p, int slot, int x, int y, int w, int h, uint32_t flags) {
  if (!p || w <= 0 || h <= 0 || slot < 0 || slot > 4) return false;
  // The rectangle is cut to what the line buffers and the screen can hold: x = -300 with w = 400
  // becomes -272 to 100. If nothing remains, the call fails and the earlier capture stays in
  // force.
  int x0 = x < -272 ? -272 : x, x1 = x + w > 528 ? 528 : x + w;
  int y0 = y < 0 ? 0 : y, y1 = y + h > 240 ? 240 : y + h;
  if (x0 >= x1 || y0 >= y1) return false;
  PpuOverlayCapture& c = p->overlayCapture[slot];
  c.x0 = int16_t(x0);
  c.x1 = int16_t(x1);
  c.y0 = int16_t(y0);
  c.y1 = int16_t(y1);
  c.exclude = uint8_t(flags & 1);
  c.oamFirst = 0;
  // Slot 4 is the sprite slot and starts with all 128 sprites. Each call resets the range, so
  // PpuSetOverlayOamRange has to come after it.
  c.oamCount = slot == 4 ? 128 : 0;
  return true;
}

bool PpuSetOverlayOamRange(Ppu* p, uint8_t first, uint8_t count) {
  if (!p || first >= 128 || count == 0 || count > 128 - first) return false;
  PpuOverlayCapture& c = p->overlayCapture[4];
  // The range is accepted only once slot 4 has a rectangle.
  if (c.x0 >= c.x1 || c.y0 >= c.y1) return false;
  c.oamFirst = first;
  c.oamCount = count;
  return true;
}

void PpuClearOverlayCaptures(Ppu* p) {
  // Only the rectangles go; the surfaces stay bound and can be captured into again.
  if (p) std::memset(p->overlayCapture, 0, sizeof p->overlayCapture);
}

void PpuClearOverlayBindings(Ppu* p) {
  if (!p) return;
  for (int i = 0; i < 5; i++) PpuBindOverlaySurface(p, i, nullptr, 0, 0);
}

namespace {
// Row `line - 1` of a slot's surface, when it lies inside the bound buffer.
uint8_t* overlay_row(Ppu* p, int slot, int line) {
  const size_t pitch = p->overlayPitch[slot];
  if (!p->overlayPixels[slot] || !pitch || line < 1) return nullptr;
  const size_t at = size_t(line - 1) * pitch;
  // The whole row has to fit, not just its first byte, so callers may write a full pitch.
  if (at + pitch > p->overlaySize[slot]) return nullptr;
  return reinterpret_cast<uint8_t*>(p->overlayPixels[slot]) + at;
}
}  // namespace

void PpuWriteOverlayRenderLine(Ppu* p, int slot, int line) {
  if (!ppu_overlay_active(p, slot, line)) return;
  uint8_t* row = overlay_row(p, slot, line);
  if (!row) return;
  const PpuOverlayCapture& c = p->overlayCapture[slot];
  // m is the number of surface columns left of the picture, so out[0] is column -m. A pitch of
  // 1024 gives m = 0, one of 3200 gives W = 800 and m = 272. The capture is then cut to the
  // columns the surface has.
  const int W = int(p->overlayPitch[slot] / 4), m = (W - 256) / 2;
  const int from = c.x0 > -m ? c.x0 : -m, to = (c.x1 < W - m ? c.x1 : W - m);
  if (from >= to || from < -272 || to > 528) return;
  const uint16_t* src = slot < 4 ? p->layerLines[slot] : p->objCaptureLine;
  uint32_t* out = reinterpret_cast<uint32_t*>(row);
  const uint8_t* t = p->brightnessPlain;
  for (int x = from; x < to; x++) {
    // Only the CGRAM index matters here, not rank or layer. Index 0 is written as fully
    // transparent; any other gets full alpha and the line's brightness, with red in bits 16-23.
    uint32_t ci = src[x + O] & 0xFF;
    uint32_t v = 0;
    if (ci) {
      uint16_t col = p->cgram[ci];
      v = 0xFF000000u | uint32_t(t[col & 31]) << 16 | uint32_t(t[(col >> 5) & 31]) << 8 | t[(col >> 10) & 31];
    }
    out[m + x] = v;
  }
}

uint8_t PpuSetMode2LayerCapture(Ppu* p, int which) {
  if (!p) return 0;
  // Stored as layer + 1 so that 0 can mean off; any `which` other than 0 or 1 switches the capture
  // off.
  p->mode2CaptureSel = (which == 0 || which == 1) ? uint8_t(which + 1) : 0;
  return p->mode2CaptureSel;
}
const uint8_t* PpuGetMode2LayerCapture(const Ppu* p) {
  return p && p->mode2CaptureSel ? p->mode2LayerCapture : nullptr;
}
const uint8_t* PpuGetMode2Bg1Palette(const Ppu* p) { return p ? p->mode2Bg1Palette : nullptr; }

// ---- composition of the z-buffers into the output row ----

namespace {

// The layer whose CGADSUB bit a code tests (mode 0's BG4 carries BG2's
// layer code for its order and is known by its CGRAM block).
inline int math_layer(uint16_t code, bool mode0) {
  int layer = (code >> 8) & 15;
  // BG2 itself ends at index 63 in mode 0, so indices from 96 up under layer code 1 can only be
  // BG4's.
  if (mode0 && layer == 1 && (code & 0xFF) >= 96) return 3;
  return layer;
}

}  // namespace

void ppu_draw_line_per_layer(Ppu* p, int line) {
  const int S = p->wsSpace;
  uint32_t* rowStart = reinterpret_cast<uint32_t*>(p->pixels + size_t(line - 1) * p->pitch);
  // Points at picture column 0; the row holds S columns before it and S after the picture, so
  // negative indices down to -S are valid.
  uint32_t* out = rowStart + S;
  for (int i = 0; i < 5; i++) {
    uint8_t* r = overlay_row(p, i, line);
    // Bound surfaces are cleared on every line, even during forced blank, because later writes
    // touch only the captured columns of active slots.
    if (r) std::memset(r, 0, p->overlayPitch[i]);
  }
  if (p->inidisp & 0x80) {
    for (int x = -S; x < 256 + S; x++) out[x] = 0;
    return;
  }
  const bool enhance = p->lineEnhancer && (p->wsLeft || p->wsRight);
  fill_line(p, p->mainLine, kBackdrop);
  PpuDrawBackgrounds(p, line, 0);
  if (enhance) p->lineEnhancer(p, line, 0, p->lineEnhancerContext);
  bool subDrawn = false;
  // The subscreen is drawn only if it can matter: math is not prevented everywhere, the addend is
  // the subscreen rather than the fixed colour, and at least one layer takes part.
  if (((p->cgwsel >> 4) & 3) != 3 && (p->cgwsel & 2) && (p->cgadsub & 0x3F)) {
    fill_line(p, p->subLine, kBackdrop);
    if (p->ts) {
      PpuDrawBackgrounds(p, line, 1);
      if (enhance) p->lineEnhancer(p, line, 1, p->lineEnhancerContext);
      subDrawn = true;
    }
  }

  // Which columns are written and which extra-column codes stay visible.
  const bool hudLine = p->hudSplitLine && line < p->hudSplitLine;
  const bool hudSprites = p->hudOamLine && (line < p->hudOamLine || line >= kPpuVisibleLines) &&
                          (p->hudOamCount || p->hudOamCount2);
  int anchored = -1;
  // Only the first layer anchored on the line counts, so the visibility exemption below covers one
  // anchored layer.
  for (int n = 0; n < 4 && anchored < 0; n++)
    if (anchor_of(p, n, line)) anchored = n;
  const bool hudWide = p->hudAlwaysVisible && S && (hudLine || hudSprites || anchored >= 0);
  PpuWindowSpan cw;
  if (hudWide)
    PpuWindows_CalcWithExtra(&cw, p, 5, line, S, S);
  else
    PpuWindows_CalcWithExtra(&cw, p, 5, line, p->wsLeft, p->wsRight);
  if (!hudWide && S && cw.count == 1 && !(cw.bits & 1)) {
    bool band = hudLine;
    for (int n = 0; n < 4 && !band; n++)
      band = in_band(p->repeatBand.lo[n], p->repeatBand.hi[n], line) ||
             in_band(p->stretchBand.lo[n], p->stretchBand.hi[n], line);
    if (band) {
      cw.edges[0] = int16_t(-S);
      cw.edges[1] = int16_t(256 + S);
    }
  }
  const int shown0 = -int(p->wsLeft), shown1 = 256 + int(p->wsRight);
  // Columns outside the colour window's span are not reached by the segment loop, so they are
  // blackened here.
  for (int x = -S; x < cw.edges[0]; x++) out[x] = 0;
  for (int x = cw.edges[cw.count]; x < 256 + S; x++) out[x] = 0;

  // Indexed by a two-bit window rule, with kAnd used only inside the window. Rule 0 gives 255
  // everywhere; rule 1 inside only; rule 2 outside only, since 255 ^ 255 is 0 inside; rule 3
  // nowhere. The same tables serve for keeping the main colour and for allowing math.
  static const uint8_t kAnd[4] = {0, 255, 255, 0}, kXor[4] = {255, 0, 255, 0};
  const int clipF = p->cgwsel >> 6, mathF = (p->cgwsel >> 4) & 3;
  const bool halfBit = p->cgadsub & 0x40;
  // Adding or subtracting a black fixed colour without halving changes nothing, so such lines can
  // take the palette path.
  const bool skipMath = p->fixedColor == 0 && !halfBit && !subDrawn;
  const bool mode0 = (p->bgmode & 7) == 0;
  const uint8_t mathLayers = p->cgadsub & 0x3F;
  const uint32_t* pal32 = nullptr;
  for (int k = 0; k < cw.count; k++) {
    const bool inside = (cw.bits >> k) & 1;
    const bool keep = uint8_t((inside ? kAnd[clipF] : 0) ^ kXor[clipF]) != 0;
    const bool mathOk = uint8_t((inside ? kAnd[mathF] : 0) ^ kXor[mathF]) && !skipMath && mathLayers;
    const int from = cw.edges[k], to = cw.edges[k + 1];
    // The segment must also lie wholly within the shown columns, because this path has no test for
    // hidden margins.
    if (!mathOk && from >= shown0 && to <= shown1) {
      // No math on this segment: each code is one colour.
      if (!keep) {
        for (int x = from; x < to; x++) out[x] = 0;
        continue;
      }
      if (!pal32) pal32 = ppu_out_palette(p, p->brightnessPlain);
      const uint16_t* codes = p->mainLine + O;
      int x = from;
      // Returns how many columns it has done; the two loops after it finish the rest, or the whole
      // segment when the vector path is off.
      if (g_ppu_wide_vectors && !g_ppu_reference_paths) x += wide_palette_row16(out + from, codes + from, to - from, pal32);
      // Four columns per step, their colours read before any is stored.
      for (; x + 4 <= to; x += 4) {
        const uint32_t c0 = pal32[codes[x] & 0xFF], c1 = pal32[codes[x + 1] & 0xFF];
        const uint32_t c2 = pal32[codes[x + 2] & 0xFF], c3 = pal32[codes[x + 3] & 0xFF];
        out[x] = c0;
        out[x + 1] = c1;
        out[x + 2] = c2;
        out[x + 3] = c3;
      }
      for (; x < to; x++) out[x] = pal32[codes[x] & 0xFF];
      continue;
    }
    for (int x = from; x < to; x++) {
      const uint16_t code = p->mainLine[x + O];
      const int layer = math_layer(code, mode0);
      if (x < shown0 || x >= shown1) {
        // In a hidden margin only the code that won the column counts: BG3 on HUD lines, layer
        // codes 4 and 6 on sprite HUD lines, or the anchored layer. Any other winner is blackened.
        bool exempt = hudWide && ((hudLine && layer == 2) || (hudSprites && (layer == 4 || layer == 6)) ||
                                  (anchored >= 0 && layer == anchored));
        if (!exempt) {
          out[x] = 0;
          continue;
        }
      }
      const uint16_t c = p->cgram[code & 0xFF];
      int r = c & 31, g = (c >> 5) & 31, b = (c >> 10) & 31;
      // Clipping comes before math, so a clipped pixel can still receive the subscreen or fixed
      // colour.
      if (!keep) r = g = b = 0;
      bool halve = false;
      // Codes from 6 up have no cgadsub bit and never take part in math.
      if (mathOk && layer < 6 && ((mathLayers >> layer) & 1))
        halve = colour_math(p, p->subLine[x + O], subDrawn, r, g, b);
      // Halving is folded into the brightness table, so the channels reach it unhalved.
      const uint8_t* t = halve ? p->brightnessHalf : p->brightnessPlain;
      out[x] = uint32_t(t[b]) | uint32_t(t[g]) << 8 | uint32_t(t[r]) << 16;
    }
  }
  // The background slots were written by with_capture while their layers were drawn; the sprite
  // slot is filled here from objCaptureLine.
  PpuWriteOverlayRenderLine(p, 4, line);
}
