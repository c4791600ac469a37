// Scanline renderer: sprite evaluation into the sprite line buffer, then the
// per-pixel renderer (layer priority, windows, colour math, brightness) or
// the composition of the per-layer renderer's z-buffers.
//
// The per-pixel renderer resolves every column by the mode's front-to-back
// slot list. To keep a line cheap, each enabled layer is first fetched into
// a line buffer once (tile rows decoded eight pixels at a time, a row met
// again on the line copied from the rows decoded before it), and each slot
// is given a rank so that the front-most opaque slot is the largest code per
// column; this gives the same pixel as trying the slots in order. The colour
// tables derived from CGRAM follow it entry by entry from line to line.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "base/host.h"
#if HALVEX_HOST_SSE2
#include <emmintrin.h>
#endif

#include "base/env.h"
#include "snes/ppu/ppu.h"
#include "snes/ppu/ppu_internal.h"
#include "snes/snes.h"

uint8_t g_snes_ppu_dbg_layer_mask = 0xFF;
bool ppu_detail::g_ppu_reference_paths = false;

namespace {

using namespace ppu_detail;

constexpr int O = kPpuLineOrigin;
constexpr int kSlack = 8;

// Slots of each effective mode, front first: layer (0-3 BG, 4 sprites) and
// priority. Mode 7 BG1 has no priority: it is listed with priority 2.
struct Slot {
  uint8_t layer, prio;
};
struct ModeSlots {
  int count;
  Slot slot[12];
};
constexpr ModeSlots kSlots[10] = {
    {12, {{4, 3}, {0, 1}, {1, 1}, {4, 2}, {0, 0}, {1, 0}, {4, 1}, {2, 1}, {3, 1}, {4, 0}, {2, 0}, {3, 0}}},
    {10, {{4, 3}, {0, 1}, {1, 1}, {4, 2}, {0, 0}, {1, 0}, {4, 1}, {2, 1}, {4, 0}, {2, 0}}},
    {8, {{4, 3}, {0, 1}, {4, 2}, {1, 1}, {4, 1}, {0, 0}, {4, 0}, {1, 0}}},
    {8, {{4, 3}, {0, 1}, {4, 2}, {1, 1}, {4, 1}, {0, 0}, {4, 0}, {1, 0}}},
    {8, {{4, 3}, {0, 1}, {4, 2}, {1, 1}, {4, 1}, {0, 0}, {4, 0}, {1, 0}}},
    {8, {{4, 3}, {0, 1}, {4, 2}, {1, 1}, {4, 1}, {0, 0}, {4, 0}, {1, 0}}},
    {6, {{4, 3}, {0, 1}, {4, 2}, {4, 1}, {0, 0}, {4, 0}}},
    {5, {{4, 3}, {4, 2}, {4, 1}, {0, 2}, {4, 0}}},
    {10, {{2, 1}, {4, 3}, {0, 1}, {1, 1}, {4, 2}, {0, 0}, {1, 0}, {4, 1}, {4, 0}, {2, 0}}},
    {7, {{4, 3}, {4, 2}, {1, 1}, {4, 1}, {0, 2}, {4, 0}, {1, 0}}},
};
// Bits per pixel of BG1-BG4 by effective mode (0: no layer).
constexpr uint8_t kBpp[10][4] = {{2, 2, 2, 2}, {4, 4, 2, 0}, {4, 4, 0, 0}, {8, 4, 0, 0}, {8, 2, 0, 0},
                             {4, 2, 0, 0}, {4, 0, 0, 0}, {8, 0, 0, 0}, {4, 4, 2, 0}, {8, 7, 0, 0}};
// Sprite sizes by OBSEL bits 5-7, small and large: width and height. Sizes
// 6 and 7 are not square: 16 x 32 small, 32 x 64 or 32 x 32 large.
struct SpriteSize {
  uint8_t w, h;
};
const SpriteSize kSpriteSizes[8][2] = {{{8, 8}, {16, 16}},   {{8, 8}, {32, 32}},   {{8, 8}, {64, 64}},
                                       {{16, 16}, {32, 32}}, {{16, 16}, {64, 64}}, {{32, 32}, {64, 64}},
                                       {{16, 32}, {32, 64}}, {{16, 32}, {32, 32}}};

// rank[mode][layer][prio]: 0 = the slot does not exist; higher = in front.
struct RankTable {
  uint8_t r[10][5][4];
  constexpr RankTable() : r{} {
    for (int m = 0; m < 10; m++)
      for (int i = 0; i < kSlots[m].count; i++) {
        Slot s = kSlots[m].slot[i];
        uint8_t rank = uint8_t(kSlots[m].count - i);
        if (s.prio == 2 && s.layer != 4) {
          r[m][s.layer][0] = r[m][s.layer][1] = rank;
        } else {
          r[m][s.layer][s.prio] = rank;
        }
      }
  }
};
constexpr RankTable kRank;

// A resolved code: rank << 24 | layer << 17 | direct << 16 | value, where
// value is a CGRAM index, or a BGR colour when direct is set. 0 = backdrop.
constexpr uint32_t kDirect = 1u << 16;

constexpr uint32_t make_code(int rank, int layer, uint32_t value) {
  return uint32_t(rank) << 24 | uint32_t(layer) << 17 | value;
}

int effective_mode(const Ppu* p) {
  int m = p->bgmode & 7;
  if (m == 1 && (p->bgmode & 8)) return 8;
  if (m == 7 && (p->setini & 0x40)) return 9;
  return m;
}

// BG3's map entry of the given column (counted from BG3's horizontal
// scroll) on the row at BG3's vertical scroll, or 8 pixels lower: the
// offset-per-tile data.
inline uint16_t read_offset(const Ppu* p, int column, bool vertical) {
  bool big = (p->bgmode >> 6) & 1;
  int tw = big ? 16 : 8;
  int x = ((p->hScroll[2] & ~7) + column * 8) & 0xFFFF;
  int y = (p->vScroll[2] + (vertical ? 8 : 0)) & 0xFFFF;
  uint16_t base = uint16_t(((p->bgsc[2] >> 2) << 10) & 0x7FFF);
  return map_entry(p, base, p->bgsc[2], tw, tw, x, y);
}

// The offset entries of one line, read once for BG1 and BG2 (memory and
// registers do not change while a line is drawn): columns 0 to count - 1
// of the two rows, along each row as read_offset addresses them.
struct OffsetCache {
  static constexpr int kColumns = 72;
  int count;
  uint16_t entry[2][kColumns];
  void fill(const Ppu* p, int columns) {
    count = columns < kColumns ? columns : kColumns;
    const int tw = ((p->bgmode >> 6) & 1) ? 16 : 8;
    const uint16_t base = uint16_t(((p->bgsc[2] >> 2) << 10) & 0x7FFF);
    for (int v = 0; v < 2; v++) {
      const MapRow row(base, p->bgsc[2], tw, tw, (p->vScroll[2] + (v ? 8 : 0)) & 0xFFFF);
      for (int c = 0; c < count; c++) entry[v][c] = p->vram[row.address(((p->hScroll[2] & ~7) + c * 8) & 0xFFFF)];
    }
  }
  uint16_t get(const Ppu* p, int column, bool vertical) const {
    if (g_ppu_reference_paths || column < 0 || column >= count) return read_offset(p, column, vertical);
    return entry[vertical][column];
  }
};

// Per-line scratch of the per-pixel renderer.
struct LineWork {
  // [screen][layer] codes, 0 = transparent; index x + O + kSlack, with
  // slack on both sides for whole-tile writes.
  uint32_t layer[2][5][kPpuLineSize + 2 * 8];
  uint32_t z[2][kPpuLineSize];
  // Where each fetched layer's codes lie this line (index x + O): its own
  // buffer past the slack, or rows kept from the lines before.
  const uint32_t* src[2][4];
  // Each screen's resolved codes (index x + O): z[s], or the buffer of a
  // layer that no later step reads, merged into where it lies.
  uint32_t* codes[2];
  uint8_t win[kPpuLineSize];
  OffsetCache offsets;
};
LineWork* s_work = nullptr;

// On a cache line of its own, so that the line's clears and copies take
// the same path wherever the heap puts it.
LineWork* work() {
  if (!s_work) {
    constexpr size_t kSize = (sizeof(LineWork) + 63) / 64 * 64;
    s_work = static_cast<LineWork*>(std::aligned_alloc(64, kSize));
    if (s_work) {
      std::memset(static_cast<void*>(s_work), 0, kSize);
      s_work->codes[0] = s_work->z[0];
      s_work->codes[1] = s_work->z[1];
    }
  }
  return s_work;
}

inline bool window_eval(uint8_t nib, int logic, const uint8_t* wh, int x) {
  bool w1 = ((x >= wh[0] && x <= wh[1]) ? 1 : 0) ^ (nib & 1);
  bool w2 = ((x >= wh[2] && x <= wh[3]) ? 1 : 0) ^ ((nib >> 2) & 1);
  bool e1 = nib & 2, e2 = nib & 8;
  if (!e1 && !e2) return false;
  if (e1 && !e2) return w1;
  if (!e1) return w2;
  switch (logic) {
    case 0: return w1 || w2;
    case 1: return w1 && w2;
    case 2: return w1 != w2;
    default: return w1 == w2;
  }
}

// Fills win[] for x in [x0, x1] with the layer's window test.
void build_window(const Ppu* p, int layer, int x0, int x1, uint8_t* win) {
  uint8_t nib = window_nibble(p, layer);
  int logic = window_logic(p, layer);
  if (!(nib & 0x0A)) {
    std::memset(win + x0 + O, 0, size_t(x1 - x0 + 1));
    return;
  }
  // Truth table of the two window tests (bit 0 window 1, bit 1 window 2).
  uint8_t table[4];
  for (int k = 0; k < 4; k++) {
    bool w1 = (k & 1) != 0, w2 = (k & 2) != 0;
    bool e1 = nib & 2, e2 = nib & 8;
    bool r;
    if (e1 && e2) {
      r = logic == 0 ? (w1 || w2) : logic == 1 ? (w1 && w2) : logic == 2 ? (w1 != w2) : (w1 == w2);
    } else {
      r = e1 ? w1 : w2;
    }
    table[k] = r;
  }
  const int a0 = p->wh[0], a1 = p->wh[1], b0 = p->wh[2], b1 = p->wh[3];
  const unsigned inv1 = nib & 1, inv2 = (nib >> 2) & 1;
  auto at = [&](int x) {
    unsigned in1 = unsigned((x >= a0) & (x <= a1)) ^ inv1;
    unsigned in2 = unsigned((x >= b0) & (x <= b1)) ^ inv2;
    return table[in1 | in2 << 1];
  };
  if (g_ppu_reference_paths) {
    for (int x = x0; x <= x1; x++) win[x + O] = at(x);
    return;
  }
  if (g_ppu_wide_vectors && x0 >= 0 && x1 <= 255) {
    const int done = wide_window_row(win + O, x0, x1 - x0 + 1, p->wh, inv1, inv2, table);
    for (int x = x0 + done; x <= x1; x++) win[x + O] = at(x);
    return;
  }
  // The test only changes where a window starts (x = a0, b0) or ends
  // (x = a1 + 1, b1 + 1): each span between those columns is one value.
  int cuts[6] = {a0, a1 + 1, b0, b1 + 1, x1 + 1, x1 + 1};
  for (int i = 1; i < 6; i++)
    for (int j = i; j > 0 && cuts[j - 1] > cuts[j]; j--) std::swap(cuts[j - 1], cuts[j]);
  int from = x0;
  for (int c : cuts) {
    if (c <= from) continue;
    const int to = c > x1 + 1 ? x1 + 1 : c;
    std::memset(win + from + O, at(from), size_t(to - from));
    from = to;
    if (from > x1) break;
  }
}

// ---- BG tile fetch ----

struct BgFetch {
  const Ppu* p;
  int layer, bpp, mode;
  int tileW, tileH;
  uint16_t mapBase, charBase;
  uint8_t sc;
  uint32_t palBase;  // mode 0 offset n * 32
  bool direct;
  const uint8_t* ranks;
  // one decoded tile row (8 pixels left to right) with its key
  uint32_t key = 0xFFFFFFFF;
  uint32_t row[8];
};

// A layer's 16x16 tiles bit, its map's and characters' word addresses,
// and whether its pixels are direct colours.
inline bool layer_big_tiles(const Ppu* p, int layer) { return (p->bgmode >> (4 + layer)) & 1; }
inline uint16_t layer_map_base(uint8_t sc) { return uint16_t(((sc >> 2) << 10) & 0x7FFF); }
inline uint16_t layer_char_base(const Ppu* p, int layer) {
  const uint8_t nba = layer < 2 ? p->bg12nba : p->bg34nba;
  return uint16_t((((layer & 1) ? nba >> 4 : nba & 15) << 12) & 0x7FFF);
}
inline bool layer_direct(const Ppu* p, int bpp) { return bpp == 8 && (p->cgwsel & 1); }

void bg_setup(BgFetch& f, const Ppu* p, int layer, int mode) {
  f.p = p;
  f.layer = layer;
  f.mode = mode;
  f.bpp = kBpp[mode][layer];
  bool big = layer_big_tiles(p, layer);
  bool hires = mode == 5 || mode == 6;
  f.tileW = (big || hires) ? 16 : 8;
  f.tileH = big ? 16 : 8;
  f.sc = p->bgsc[layer];
  f.mapBase = layer_map_base(f.sc);
  f.charBase = layer_char_base(p, layer);
  f.palBase = mode == 0 ? uint32_t(layer * 32) : 0;
  f.direct = layer_direct(p, f.bpp);
  f.ranks = kRank.r[mode][layer];
  f.key = 0xFFFFFFFF;
}

// Decodes the tile row at (x, y) into row[0-7] as final codes (0 =
// transparent), for any depth: the plain form of decode_row below.
void bg_decode_plain(const BgFetch& f, int x, int y, uint32_t* row) {
  const Ppu* p = f.p;
  uint16_t e = map_entry(p, f.mapBase, f.sc, f.tileW, f.tileH, x, y);
  uint32_t tile = e & 0x3FF;
  uint32_t pal = (e >> 10) & 7;
  bool hf = e & 0x4000, vf = e & 0x8000;
  if (f.tileW == 16 && (((x & 15) >= 8) != hf)) tile += 1;
  if (f.tileH == 16 && (((y & 15) >= 8) != vf)) tile += 16;
  int r = y & 7;
  if (vf) r = 7 - r;
  uint32_t addr = f.charBase + ((tile * 4 * uint32_t(f.bpp)) & 0xFFFF) + uint32_t(r);
  uint64_t px8 = decode_char_row(p, addr, f.bpp, hf);
  if (!px8) {
    for (int i = 0; i < 8; i++) row[i] = 0;
    return;
  }
  int rank = f.ranks[(e >> 13) & 1];
  if (!rank) {
    for (int i = 0; i < 8; i++) row[i] = 0;
    return;
  }
  if (f.direct) {
    uint32_t base = make_code(rank, f.layer, kDirect);
    for (int i = 0; i < 8; i++) {
      uint32_t px = uint32_t(px8 >> (8 * i)) & 0xFF;
      uint32_t rr = (px & 7) << 2 | (pal & 1) << 1;
      uint32_t gg = ((px >> 3) & 7) << 2 | (pal & 2);
      uint32_t bb = ((px >> 6) & 3) << 3 | (pal & 4);
      row[i] = px ? base | rr | gg << 5 | bb << 10 : 0;
    }
    return;
  }
  uint32_t offset = f.bpp == 2 ? pal * 4 + f.palBase : f.bpp == 4 ? pal * 16 : 0;
  uint32_t base = make_code(rank, f.layer, 0);
  for (int i = 0; i < 8; i++) {
    uint32_t px = uint32_t(px8 >> (8 * i)) & 0xFF;
    uint32_t keep = 0u - uint32_t(px != 0);
    row[i] = (base | ((px + offset) & 0xFF)) & keep;
  }
}

// The same decode for one depth. A colour index plus its palette offset
// stays below 256 (at most 3 + 28 + 96 at 2 bits, 15 + 112 at 4, 255 + 0 at
// 8), and the code's base has a zero low half, so the code of a nonzero
// pixel is base + offset + pixel.
// SIZES 0: the tile size is read from f; 8: 8x8 tiles; 16: 16x16.
template <int BPP, int SIZES = 0>
[[gnu::always_inline]] inline void decode_entry(const BgFetch& f, uint16_t e, int x, int y, uint32_t* row) {
  const Ppu* p = f.p;
  uint32_t tile = e & 0x3FF;
  const bool hf = e & 0x4000, vf = e & 0x8000;
  const bool wide = SIZES ? SIZES == 16 : f.tileW == 16, high = SIZES ? SIZES == 16 : f.tileH == 16;
  if (wide && (((x & 15) >= 8) != hf)) tile += 1;
  if (high && (((y & 15) >= 8) != vf)) tile += 16;
  const uint32_t r = vf ? 7 - uint32_t(y & 7) : uint32_t(y & 7);
  const uint32_t addr = f.charBase + ((tile * 4 * BPP) & 0xFFFF) + r;
  const uint64_t* t = hf ? kPlanes.flipped : kPlanes.normal;
  uint64_t px8 = 0;
  for (int k = 0; k < BPP / 2; k++) {
    const uint16_t wv = p->vram[(addr + 8 * k) & 0x7FFF];
    px8 |= t[wv & 0xFF] << (2 * k) | t[wv >> 8] << (2 * k + 1);
  }
  const int rank = f.ranks[(e >> 13) & 1];
  if (!px8 || !rank || (BPP == 8 && f.direct)) {
    if (px8 && rank) {
      bg_decode_plain(f, x, y, row);  // direct colour
    } else {
      for (int i = 0; i < 8; i++) row[i] = 0;
    }
    return;
  }
  const uint32_t pal = (e >> 10) & 7;
  const uint32_t offset = BPP == 2 ? pal * 4 + f.palBase : BPP == 4 ? pal * 16 : 0;
  const uint32_t add = make_code(rank, f.layer, offset);
#if HALVEX_HOST_SSE2
  const __m128i zero = _mm_setzero_si128();
  const __m128i px16 = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(px8)), zero);
  const __m128i lo = _mm_unpacklo_epi16(px16, zero), hi = _mm_unpackhi_epi16(px16, zero);
  const __m128i a = _mm_set1_epi32(int(add));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(row),
                   _mm_andnot_si128(_mm_cmpeq_epi32(lo, zero), _mm_add_epi32(lo, a)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4),
                   _mm_andnot_si128(_mm_cmpeq_epi32(hi, zero), _mm_add_epi32(hi, a)));
#else
  for (int i = 0; i < 8; i++) {
    const uint32_t px = uint32_t(px8 >> (8 * i)) & 0xFF;
    row[i] = px ? add + px : 0;
  }
#endif
}

template <int BPP, int SIZES = 0>
void decode_row(const BgFetch& f, int x, int y, uint32_t* row) {
  decode_entry<BPP, SIZES>(f, map_entry(f.p, f.mapBase, f.sc, f.tileW, f.tileH, x, y), x, y, row);
}

#if HALVEX_HOST_SSE2
// 8x8 tiles without direct colour: decode_entry's steps, with the code base
// of each palette and priority bit (map entry bits 10-13) taken from a
// table built once for the line; a zero base (priority without a slot)
// leaves the row transparent, as does a row without a nonzero pixel.
// The code bases by effective mode and layer (the depth follows from both).
struct CodeBaseTable {
  uint32_t b[10][4][16];
  constexpr CodeBaseTable() : b{} {
    for (int m = 0; m < 10; m++)
      for (int layer = 0; layer < 4; layer++) {
        const int bpp = kBpp[m][layer];
        const uint32_t palBase = m == 0 ? uint32_t(layer * 32) : 0;
        for (int k = 0; k < 16; k++) {
          const uint32_t pal = uint32_t(k & 7);
          const int rank = kRank.r[m][layer][k >> 3];
          const uint32_t offset = bpp == 2 ? pal * 4 + palBase : bpp == 4 ? pal * 16 : 0;
          b[m][layer][k] = rank ? make_code(rank, layer, offset) : 0;
        }
      }
  }
};
constexpr CodeBaseTable kCodeBases;
inline const uint32_t* tile_code_bases(int mode, int layer) { return kCodeBases.b[mode][layer]; }
inline const uint32_t* tile_code_bases(const BgFetch& f) { return tile_code_bases(f.mode, f.layer); }
// The eight codes of map entry e's character row into d[0-7]; rowPlain and
// rowFlipped are the row's word for an unflipped and a flipped tile, less
// the tile's part.
template <int BPP>
[[gnu::always_inline]] inline void tile_row_codes(const uint16_t* vram, const uint32_t* codeBase, uint32_t rowPlain,
                                                  uint32_t rowFlipped, uint16_t e, uint32_t* d) {
  const __m128i zero = _mm_setzero_si128();
  const uint32_t add = codeBase[(e >> 10) & 15];
  uint64_t px8 = 0;
  if (add) {
    // A tile's words lie below 32 x 1,024 = 0x8000 past the base.
    const uint32_t addr = ((e & 0x8000) ? rowFlipped : rowPlain) + (e & 0x3FFu) * 4 * BPP;
    const uint64_t* t = (e & 0x4000) ? kPlanes.flipped : kPlanes.normal;
    for (int k = 0; k < BPP / 2; k++) {
      const uint16_t wv = vram[(addr + 8 * k) & 0x7FFF];
      px8 |= t[wv & 0xFF] << (2 * k) | t[wv >> 8] << (2 * k + 1);
    }
  }
  if (!px8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4), zero);
    return;
  }
  const __m128i px16 = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(px8)), zero);
  const __m128i lo = _mm_unpacklo_epi16(px16, zero), hi = _mm_unpackhi_epi16(px16, zero);
  const __m128i a = _mm_set1_epi32(int(add));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_andnot_si128(_mm_cmpeq_epi32(lo, zero), _mm_add_epi32(lo, a)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4), _mm_andnot_si128(_mm_cmpeq_epi32(hi, zero), _mm_add_epi32(hi, a)));
}

// Decoded 8x8 tile rows of one layer's line, by map entry: kSlots slots
// picked by the entry's bits; valid only for the line being drawn.
struct RowMemo {
  static constexpr int kSlots = 32;
  static constexpr uint8_t kSkipLines = 32;
  alignas(16) uint32_t codes[kSlots][8];
  uint16_t entry[kSlots];
  uint8_t skip;  // lines still to draw without the memo
};
RowMemo s_rowMemo[4];
#endif

#if HALVEX_PPU_WIDE
// The lines of a map row read the same map words and tiles, each its own
// row of them: a band (TileBand) keeps the row's tiles decoded, all eight
// rows of each, while VRAM takes no write. A layer has a band for each of
// the 32 map rows a screen holds (by the row's place in it), so that the
// rows of a picture that VRAM leaves alone are decoded once, not again
// each frame.
constexpr int kBandRows = 32;
TileBand* s_bands[4][kBandRows];

// The codes of columns 0-255 of map row y scrolled by hs (index x + O, as
// a line buffer's) of a plain 8x8 layer (bpp bits a pixel, not direct
// colour; its map's BGnSC byte and character base), from its band; null
// where no band can be had.
const uint32_t* band_line(const Ppu* p, int layer, int mode, int bpp, uint8_t sc, uint16_t charBase, int hs, int y) {
  if (!g_ppu_wide_vectors) return nullptr;
  const MapRow row(layer_map_base(sc), sc, 8, 8, y);
  TileBand*& slot = s_bands[layer][(row.rowBase >> 5) & (kBandRows - 1)];
  if (!slot) {
    slot = static_cast<TileBand*>(std::aligned_alloc(64, (sizeof(TileBand) + 63) / 64 * 64));
    if (!slot) return nullptr;
    new (slot) TileBand;
    slot->valid = 0;
  }
  TileBand& b = *slot;
  const uint32_t screen0 = row.rowBase & 0x7FFF, screen1 = (row.rowBase + row.right) & 0x7FFF;
  const uint32_t* codeBase = tile_code_bases(mode, layer);
  const uint16_t* vram = p->vram;
  if (b.valid && (b.writes != g_ppu_vram_writes || b.vram != vram || b.screen0 != screen0 || b.screen1 != screen1 ||
                  b.charBase != charBase || b.codeBase != codeBase))
    b.valid = 0;
  if (!b.valid) {
    b.vram = vram;
    b.writes = g_ppu_vram_writes;
    b.screen0 = screen0;
    b.screen1 = screen1;
    b.charBase = charBase;
    b.codeBase = codeBase;
  }
  // Map columns c0 to c0 + 31 or 32 (wrapping at 64) hold the line's pixels.
  const int s = hs & 511, c0 = s >> 3, n = ((s + 255) >> 3) - c0 + 1;
  const uint64_t run = (uint64_t(1) << n) - 1;
  const uint64_t need = c0 ? (run << c0 | run >> (64 - c0)) : run;
  if (const uint64_t missing = need & ~b.valid) {
    wide_band_update(bpp, b, vram, missing);
    b.valid |= missing;
  }
  return &b.codes[y & 7][s];
}
#else
const uint32_t* band_line(const Ppu*, int, int, int, uint8_t, uint16_t, int, int) { return nullptr; }
#endif

// A plain layer's line: the tile rows at x = first, first + 8, ... x1 of
// tilemap row y, each written at its 8-pixel position. The map row is the
// same for the whole line, so only the column part of the map address
// (map_address's rule) changes from tile to tile.
template <int BPP, int SIZES>
void plain_tiles(const BgFetch& f, int first, int x1, int hs, int y, uint32_t* out) {
  const MapRow row(f.mapBase, f.sc, f.tileW, f.tileH, y);
#if HALVEX_HOST_SSE2
  if (SIZES == 8 && !(BPP == 8 && f.direct)) {
    const uint32_t* codeBase = tile_code_bases(f);
    const uint16_t* vram = f.p->vram;
    const uint32_t ry = uint32_t(y & 7);
    // The map words of the row's two screens: the map column steps by one
    // from tile to tile, wrapping at 64.
    const uint32_t rowPlain = f.charBase + ry, rowFlipped = f.charBase + 7 - ry;
    const uint32_t screen[2] = {row.rowBase, row.rowBase + row.right};
    uint32_t column = uint32_t((first + hs) >> 3) & 63;
    RowMemo& memo = s_rowMemo[f.layer];
    if (g_ppu_wide_vectors && !g_ppu_reference_paths) {
      // Eight rows at a time side by side, the rest one by one.
      // `out` lies kSlack entries into a line buffer of kPpuLineSize + 16;
      // rows past x1 land in columns this line does not read.
      const int tiles = (x1 - first) / 8 + 1, room = (kPpuLineSize + 16 - (kSlack + first + O)) / 8;
      const int done = wide_tile_rows(BPP, out + first + O, tiles, room, vram, screen[0], screen[1], column,
                                      rowPlain, rowFlipped, codeBase);
      column = (column + uint32_t(done)) & 63;
      for (int x = first + 8 * done; x <= x1; x += 8, column = (column + 1) & 63)
        tile_row_codes<BPP>(vram, codeBase, rowPlain, rowFlipped, vram[(screen[column >> 5] + (column & 31)) & 0x7FFF],
                            out + x + O);
      return;
    }
    if (g_ppu_reference_paths || memo.skip) {
      if (memo.skip) memo.skip--;
      for (int x = first; x <= x1; x += 8, column = (column + 1) & 63)
        tile_row_codes<BPP>(vram, codeBase, rowPlain, rowFlipped, vram[(screen[column >> 5] + (column & 31)) & 0x7FFF],
                            out + x + O);
      return;
    }
    // Within the line the codes of a tile row depend on its map entry
    // alone (memory and registers stay as they are while a line is drawn),
    // so a row met again is copied from the line's memo of decoded rows.
    uint32_t valid = 0;
    int tiles = 0, hits = 0;
    for (int x = first; x <= x1; x += 8, column = (column + 1) & 63, tiles++) {
      const uint16_t e = vram[(screen[column >> 5] + (column & 31)) & 0x7FFF];
      const uint32_t slot = (e ^ (e >> 4)) & (RowMemo::kSlots - 1);
      uint32_t* d = out + x + O;
      uint32_t* kept = memo.codes[slot];
      if (((valid >> slot) & 1) && memo.entry[slot] == e) {
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(kept));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(kept + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4), b);
        hits++;
        continue;
      }
      tile_row_codes<BPP>(vram, codeBase, rowPlain, rowFlipped, e, d);
      _mm_store_si128(reinterpret_cast<__m128i*>(kept), _mm_loadu_si128(reinterpret_cast<const __m128i*>(d)));
      _mm_store_si128(reinterpret_cast<__m128i*>(kept + 4), _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4)));
      memo.entry[slot] = e;
      valid |= 1u << slot;
    }
    // A line whose tiles seldom repeat (a map of all-different entries)
    // would pay the memo for nothing: the layer's next lines go without.
    if (hits * 4 < tiles) memo.skip = RowMemo::kSkipLines;
    return;
  }
#endif
  for (int x = first; x <= x1; x += 8) {
    const int sx = x + hs;
    decode_entry<BPP, SIZES>(f, f.p->vram[row.address(sx)], sx, y, out + x + O);
  }
}
template <int BPP>
void plain_line(const BgFetch& f, int first, int x1, int hs, int y, uint32_t* out) {
  if (f.tileW == 8 && f.tileH == 8) return plain_tiles<BPP, 8>(f, first, x1, hs, y, out);
  if (f.tileW == 16 && f.tileH == 16) return plain_tiles<BPP, 16>(f, first, x1, hs, y, out);
  plain_tiles<BPP, 0>(f, first, x1, hs, y, out);
}

void bg_decode_to(BgFetch& f, int x, int y, uint32_t* row) {
  if (g_ppu_reference_paths) return bg_decode_plain(f, x, y, row);
  switch (f.bpp) {
    case 2: return decode_row<2>(f, x, y, row);
    case 4: return decode_row<4>(f, x, y, row);
    case 8: return decode_row<8>(f, x, y, row);
    default: return bg_decode_plain(f, x, y, row);
  }
}

inline void bg_decode(BgFetch& f, int x, int y) { bg_decode_to(f, x, y, f.row); }

inline uint32_t bg_pixel(BgFetch& f, int x, int y) {
  uint32_t key = uint32_t((x >> 3) & 0x3FFF) | uint32_t(y & 0x3FFF) << 14;
  if (key != f.key) {
    bg_decode(f, x & ~7, y);
    f.key = key;
  }
  return f.row[x & 7];
}

// Widescreen anchor band of a layer on this line (null when none applies).
const PpuAnchorBand* anchor_band(const Ppu* p, int layer, int line) {
  if (!p->wsLeft && !p->wsRight) return nullptr;
  for (int s = 0; s < 2; s++) {
    const PpuAnchorBand& b = p->anchorBand[s][layer];
    if (b.yLo < b.yHi && line >= b.yLo && line < b.yHi && b.xLeft > 0 && b.xLeft < b.xRight) return &b;
  }
  return nullptr;
}

// Maps a screen column through an anchor band; false = transparent.
bool anchor_map(const Ppu* p, const PpuAnchorBand* b, int& x) {
  int al = b->xLeft, ar = b->xRight;
  if (x < al - p->wsLeft) {
    x += p->wsLeft;
  } else if (x < al) {
    return false;
  } else if (x < ar) {
  } else if (x < ar + p->wsRight) {
    return false;
  } else {
    x -= p->wsRight;
  }
  return true;
}

// Fetches BG layer n (modes 0-6) for screen `sub` into out[x + O].
// Returns where the codes lie (index x + O): out, or kept rows.
const uint32_t* fetch_bg_line(Ppu* p, int n, int line, bool sub, int mode, int x0, int x1, uint32_t* out,
                              OffsetCache& offsets) {
  int msize = p->mosaic >> 4;
  bool mosaic = ((p->mosaic >> n) & 1) && msize > 0;
  bool hires = mode == 5 || mode == 6;
  bool opt = (mode == 2 || mode == 4 || mode == 6) && n < 2;
  const PpuAnchorBand* band = anchor_band(p, n, line);
  // A plain 8x8 layer over the console's 256 columns: its kept map rows,
  // before anything else is set up (the map row is that of the plain path
  // below: no mosaic, no interlace doubling outside the hi-res modes).
  if (!mosaic && !hires && !opt && !band && !g_ppu_reference_paths && x0 == 0 && x1 == 255) {
    const int bpp = kBpp[mode][n];
    if (bpp && !layer_big_tiles(p, n) && !layer_direct(p, bpp))
      if (const uint32_t* kept = band_line(p, n, mode, bpp, p->bgsc[n], layer_char_base(p, n), p->hScroll[n],
                                           line + p->vScroll[n]))
        return kept;
  }
  BgFetch f;
  bg_setup(f, p, n, mode);
  bool interlace = p->setini & 1;
  int l = line;
  if (mosaic) l = line - mod_pos(line - p->mosaicStartLine, msize + 1);
  int hs = p->hScroll[n], vs = p->vScroll[n];
  // Only the hi-res modes fetch two rows per line in interlace; the scroll
  // comes after the doubling.
  if (interlace && hires) l = (!mosaic && !p->oddFrame) ? 2 * l + 1 : 2 * l;
  int ybase = l + vs;

  if (!mosaic && !hires && !opt && !band) {
    // Plain layer: whole tile rows at their 8-pixel positions; the blocks
    // at both ends may spill up to 7 entries into the buffer's slack.
    int y = ybase;
    int first = x0 - ((x0 + hs) & 7);
    switch (g_ppu_reference_paths ? 0 : f.bpp) {
      case 2: plain_line<2>(f, first, x1, hs, y, out); return out;
      case 4: plain_line<4>(f, first, x1, hs, y, out); return out;
      case 8: plain_line<8>(f, first, x1, hs, y, out); return out;
      default: break;
    }
    for (int x = first; x <= x1; x += 8) bg_decode_to(f, x + hs, y, out + x + O);
    return out;
  }

  // The offset of a column (from BG3's map, none for column 0).
  auto column_offset = [&](int col, bool& hasX, int& ox, bool& hasY, int& oy) {
    hasX = hasY = false;
    if (col <= 0) return;
    uint16_t bit = uint16_t(n == 0 ? 0x2000 : 0x4000);
    uint16_t h, v;
    if (mode == 4) {
      uint16_t e = offsets.get(p, col - 1, false);
      h = (e & 0x8000) ? 0 : e;
      v = (e & 0x8000) ? e : 0;
    } else {
      h = offsets.get(p, col - 1, false);
      v = offsets.get(p, col - 1, true);
    }
    if (h & bit) {
      hasX = true;
      ox = (h & 0x3F8) + col * 8;
    }
    if (v & bit) {
      hasY = true;
      oy = (v & 0x3FF) + l;
    }
  };

  int optCol = -1;
  int optX = 0, optY = 0;
  bool optHasX = false, optHasY = false;
  if (opt && !mosaic && !hires && !band && !g_ppu_reference_paths) {
    // Offset per tile in modes 2 and 4: a column is the eight pixels of one
    // tile of the scrolled layer, and every pixel of it takes the same
    // offset, which moves the fetch by whole tiles horizontally (the offset
    // keeps the pixel's position inside the tile) and sets the row. So each
    // column is one whole tile row, written at its 8-pixel position as in
    // the plain layer.
    auto columns = [&]<int BPP, int SIZES>() {
#if HALVEX_HOST_SSE2
      if (SIZES == 8 && !(BPP == 8 && f.direct)) {
        // 8x8 tiles: each column's map entry at its own position, its row
        // through the line's code bases.
        // A column without a vertical offset keeps the line's map row.
        const uint32_t* codeBase = tile_code_bases(f);
        const MapRow row(f.mapBase, f.sc, 8, 8, ybase & 0xFFFF);
        for (int x = x0 - ((x0 + hs) & 7); x <= x1; x += 8) {
          int sx = x + hs, sy = ybase;
          column_offset(((sx & ~7) - (hs & ~7)) / 8, optHasX, optX, optHasY, optY);
          if (optHasX) sx = optX;
          if (optHasY) sy = optY;
          const uint32_t ry = uint32_t(sy & 7);
          const uint32_t at = optHasY ? map_address(f.mapBase, f.sc, 8, 8, sx & 0xFFFF, sy & 0xFFFF) : row.address(sx & 0xFFFF);
          tile_row_codes<BPP>(p->vram, codeBase, f.charBase + ry, f.charBase + 7 - ry, p->vram[at], out + x + O);
        }
        return;
      }
#endif
      for (int x = x0 - ((x0 + hs) & 7); x <= x1; x += 8) {
        int sx = x + hs, sy = ybase;
        column_offset(((sx & ~7) - (hs & ~7)) / 8, optHasX, optX, optHasY, optY);
        if (optHasX) sx = optX;
        if (optHasY) sy = optY;
        decode_row<BPP, SIZES>(f, sx & 0xFFFF, sy & 0xFFFF, out + x + O);
      }
    };
    auto sized = [&]<int BPP>() {
      if (f.tileW == 8 && f.tileH == 8) return columns.template operator()<BPP, 8>();
      if (f.tileW == 16 && f.tileH == 16) return columns.template operator()<BPP, 16>();
      columns.template operator()<BPP, 0>();
    };
    switch (f.bpp) {
      case 2: sized.operator()<2>(); break;
      case 4: sized.operator()<4>(); break;
      default: sized.operator()<8>(); break;
    }
    return out;
  }
  for (int x = x0; x <= x1; x++) {
    int cx = x;
    if (band && !anchor_map(p, band, cx)) {
      out[x + O] = 0;
      continue;
    }
    if (mosaic) cx -= mod_pos(cx, msize + 1);
    int sx = cx + hs;
    if (hires) sx = (!sub && !mosaic) ? 2 * sx + 1 : 2 * sx;
    int sy = ybase;
    if (opt) {
      int col = mode == 6 ? ((sx & ~15) - ((2 * hs) & ~15)) / 16 : ((sx & ~7) - (hs & ~7)) / 8;
      if (col != optCol) {
        optCol = col;
        column_offset(col, optHasX, optX, optHasY, optY);
      }
      if (optHasX) sx = mode == 6 ? ((optX << 1) | (sx & 15)) : (optX | (sx & 7));
      if (optHasY) sy = optY;
    }
    out[x + O] = bg_pixel(f, sx & 0xFFFF, sy & 0xFFFF);
  }
  return out;
}

inline int64_t floor_div(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
inline int64_t ceil_div(int64_t n, int64_t d) { return n >= 0 ? (n + d - 1) / d : -(-n / d); }

// The columns i in [0, count) whose plane position v + s * (i + 1) lies in
// 0-$3FFFF (pixels 0-1,023), as lo..hi (lo > hi: none).
void m7_axis_run(int64_t v, int64_t s, int count, int64_t& lo, int64_t& hi) {
  const int64_t a = v + s, last = 0x3FFFF;
  lo = 0;
  hi = count - 1;
  if (s == 0) {
    if (a < 0 || a > last) hi = -1;
  } else if (s > 0) {
    lo = std::max(lo, ceil_div(-a, s));
    hi = std::min(hi, floor_div(last - a, s));
  } else {
    lo = std::max(lo, ceil_div(a - last, -s));
    hi = std::min(hi, floor_div(a, -s));
  }
}
// The run of columns inside the plane on both axes.
void m7_inside_run(int32_t x, int32_t stepX, int32_t y, int32_t stepY, int count, int& lo, int& hi) {
  int64_t lx, hx, ly, hy;
  m7_axis_run(x, stepX, count, lx, hx);
  m7_axis_run(y, stepY, count, ly, hy);
  lo = int(std::max(lx, ly));
  hi = int(std::min(hx, hy));
}

// Fetches a Mode 7 layer (BG1, or BG2 as EXTBG) into out[x + O].
void fetch_m7_line(Ppu* p, int n, int mode, int x0, int x1, uint32_t* out) {
  const uint8_t* ranks = kRank.r[mode][n];
  bool direct = n == 0 && (p->cgwsel & 1);
  // Without mosaic the column steps by one (down when flipped), so the
  // plane position steps by the matrix's A and C: the same sums as
  // A * column + start, taken one addition at a time.
  const bool stepping = !(((p->mosaic >> n) & 1) && (p->mosaic >> 4)) && !g_ppu_reference_paths;
  const int32_t stepX = (p->m7sel & 1) ? -int32_t(p->m7matrix[0]) : p->m7matrix[0];
  const int32_t stepY = (p->m7sel & 1) ? -int32_t(p->m7matrix[2]) : p->m7matrix[2];
  const int firstColumn = m7_column(p, n, x0);
  int32_t planeX = int32_t(p->m7matrix[0]) * firstColumn + p->m7StartX - stepX;
  int32_t planeY = int32_t(p->m7matrix[2]) * firstColumn + p->m7StartY - stepY;
  if (stepping && !direct) {
    // The loop below for this case, with the per-line choices taken once:
    // BG1's pixels are colour bytes of rank ranks[0]; BG2's (EXTBG) take
    // their rank from bit 7.
    const uint32_t base0 = ranks[0] ? make_code(ranks[0], n, 0) : 0;
    const uint32_t base1 = ranks[1] ? make_code(ranks[1], n, 0) : 0;
    const uint32_t mask = n == 1 ? 0x7F : 0xFF;
    const uint16_t* vram = p->vram;
    const uint8_t m7sel = p->m7sel;
    // BG1's columns from..to over the plane where every column has a
    // texel (a plane that repeats, or the part of the line inside it).
    // A tile's 64 texels lie below word 0x4000, so no wrap is needed.
    auto inPlane = [&](int from, int to) {
      int x = from;
      if (g_ppu_wide_vectors && to >= from)
        x += wide_m7_plane(out + from + O, to - from + 1, vram, planeX, planeY, stepX, stepY, base0);
#if HALVEX_HOST_SSE2
      // Eight columns at a time: their map and texel word addresses (less
      // the tile's part) computed side by side, the reads one by one. Both
      // addresses are below 0x4000, so they travel as 16-bit lanes.
      {
        __m128i vx = _mm_add_epi32(_mm_set1_epi32(planeX), _mm_set_epi32(4 * stepX, 3 * stepX, 2 * stepX, stepX));
        __m128i vy = _mm_add_epi32(_mm_set1_epi32(planeY), _mm_set_epi32(4 * stepY, 3 * stepY, 2 * stepY, stepY));
        const __m128i stepX4 = _mm_set1_epi32(4 * stepX), stepY4 = _mm_set1_epi32(4 * stepY);
        // The whole-pixel position within the 1,024-pixel map: 7 bits of
        // tile and 3 of pixel on each axis.
        const __m128i within = _mm_set1_epi32(0x3FF);
        const __m128i rowBits = _mm_set1_epi16(0x3F8), pixBits = _mm_set1_epi16(7);
        const __m128i zero = _mm_setzero_si128(), base = _mm_set1_epi32(int(base0));
        const __m128i low8 = _mm_set1_epi16(0xFF);
        auto pixel = [&](__m128i a, __m128i b) {
          return _mm_packs_epi32(_mm_and_si128(_mm_srai_epi32(a, 8), within), _mm_and_si128(_mm_srai_epi32(b, 8), within));
        };
        for (; x + 8 <= to + 1; x += 8) {
          const __m128i vx2 = _mm_add_epi32(vx, stepX4), vy2 = _mm_add_epi32(vy, stepY4);
          const __m128i u = pixel(vx, vx2), v = pixel(vy, vy2);
          const __m128i map = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, rowBits), 4), _mm_srli_epi16(u, 3));
          const __m128i tex = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, pixBits), 3), _mm_and_si128(u, pixBits));
          vx = _mm_add_epi32(vx2, stepX4);
          vy = _mm_add_epi32(vy2, stepY4);
          // Tile numbers: the low bytes of the map words; texels: the high
          // bytes of the character words.
          __m128i tiles = zero;
#define HALVEX_M7_LANE(k) tiles = _mm_insert_epi16(tiles, vram[uint32_t(_mm_extract_epi16(map, k))], k)
          HALVEX_M7_LANE(0); HALVEX_M7_LANE(1); HALVEX_M7_LANE(2); HALVEX_M7_LANE(3);
          HALVEX_M7_LANE(4); HALVEX_M7_LANE(5); HALVEX_M7_LANE(6); HALVEX_M7_LANE(7);
#undef HALVEX_M7_LANE
          const __m128i at = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(tiles, low8), 6), tex);
          __m128i t = zero;
#define HALVEX_M7_LANE(k) t = _mm_insert_epi16(t, vram[uint32_t(_mm_extract_epi16(at, k))], k)
          HALVEX_M7_LANE(0); HALVEX_M7_LANE(1); HALVEX_M7_LANE(2); HALVEX_M7_LANE(3);
          HALVEX_M7_LANE(4); HALVEX_M7_LANE(5); HALVEX_M7_LANE(6); HALVEX_M7_LANE(7);
#undef HALVEX_M7_LANE
          t = _mm_srli_epi16(t, 8);
          const __m128i lo = _mm_unpacklo_epi16(t, zero), hi = _mm_unpackhi_epi16(t, zero);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + O),
                           _mm_andnot_si128(_mm_cmpeq_epi32(lo, zero), _mm_or_si128(lo, base)));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4 + O),
                           _mm_andnot_si128(_mm_cmpeq_epi32(hi, zero), _mm_or_si128(hi, base)));
        }
        planeX = _mm_cvtsi128_si32(vx) - stepX;
        planeY = _mm_cvtsi128_si32(vy) - stepY;
      }
#endif
      for (; x <= to; x++) {
        planeX += stepX;
        planeY += stepY;
        const uint32_t tile = vram[(uint32_t(planeY >> 4) & 0x3F80) | (uint32_t(planeX >> 11) & 127)] & 0xFF;
        const uint32_t t = vram[tile << 6 | (uint32_t(planeY >> 5) & 0x38) | (uint32_t(planeX >> 8) & 7)] >> 8;
        out[x + O] = t ? base0 | t : 0;
      }
    };
    // Columns from..to one by one, by the plane's rule for each.
    auto perColumn = [&](int from, int to) {
      for (int x = from; x <= to; x++) {
        planeX += stepX;
        planeY += stepY;
        const int texel = m7_texel_at(vram, m7sel, planeX, planeY);
        if (texel < 0) {
          out[x + O] = 0;
          continue;
        }
        const uint32_t t = uint32_t(texel);
        const uint32_t pix = t & mask;
        const uint32_t base = (n == 1 && (t & 0x80)) ? base1 : base0;
        out[x + O] = (pix && base) ? base | pix : 0;
      }
    };
    if (n == 0 && base0 && !(m7sel & 0x80)) {
      inPlane(x0, x1);
    } else if (n == 0 && base0) {
      // Outside the 1,024-pixel plane the columns are transparent or
      // character 0; the plane position is linear in the column, so the
      // columns inside are one run, found by division.
      int lo, hi;
      m7_inside_run(planeX, stepX, planeY, stepY, x1 - x0 + 1, lo, hi);
      if (lo > hi) {
        perColumn(x0, x1);
      } else {
        perColumn(x0, x0 + lo - 1);
        inPlane(x0 + lo, x0 + hi);
        perColumn(x0 + hi + 1, x1);
      }
    } else {
      perColumn(x0, x1);
    }
    return;
  }
  for (int x = x0; x <= x1; x++) {
    planeX += stepX;
    planeY += stepY;
    int t = stepping ? m7_texel_at(p, planeX, planeY) : m7_texel(p, m7_column(p, n, x));
    if (t < 0) {
      out[x + O] = 0;
      continue;
    }
    uint32_t pix = uint32_t(t);
    uint32_t prio = 0;
    if (n == 1) {
      prio = pix >> 7;
      pix &= 0x7F;
    }
    if (!pix) {
      out[x + O] = 0;
      continue;
    }
    int rank = ranks[prio];
    uint32_t value = pix;
    if (direct) {
      uint32_t rr = (pix & 7) << 2, gg = ((pix >> 3) & 7) << 2, bb = ((pix >> 6) & 3) << 3;
      value = kDirect | rr | gg << 5 | bb << 10;
    }
    out[x + O] = rank ? make_code(rank, n, value) : 0;
  }
}

}  // namespace

void ppu_m7_line_start(Ppu* p, int line) {
  auto sext13 = [](int v) { return (v & 0x1000) ? (v | ~0x1FFF) : (v & 0x1FFF); };
  auto clip = [](int v) { return (v & 0x2000) ? (v | ~0x3FF) : (v & 0x3FF); };
  int32_t X = sext13(p->m7x), Y = sext13(p->m7y);
  int32_t dv = clip(sext13(p->m7vofs) - Y), dh = clip(sext13(p->m7hofs) - X);
  int msize = p->mosaic >> 4;
  int l = line;
  if ((p->mosaic & 1) && msize > 0) l -= mod_pos(l - p->mosaicStartLine, msize + 1);
  if (p->m7sel & 2) l = 255 - l;
  l &= 255;
  int32_t A = p->m7matrix[0], B = p->m7matrix[1], C = p->m7matrix[2], D = p->m7matrix[3];
  p->m7StartX = (dh * A & ~63) + (B * l & ~63) + (dv * B & ~63) + (X << 8);
  p->m7StartY = (l * D & ~63) + (dh * C & ~63) + (dv * D & ~63) + (Y << 8);
}

namespace {

// ---- sprites ----

void sprite_history(Ppu* p, int line) {
  for (int i = 0; i < 128; i++) {
    uint16_t w0 = p->oam[2 * i], w1 = p->oam[2 * i + 1];
    uint8_t hi = p->highOam[i >> 2] >> ((i & 3) * 2);
    int x = (w0 & 0xFF) | ((hi & 1) << 8);
    if (x > 255 + p->wsRight) x -= 512;
    uint32_t word = uint32_t(w1) << 8 | (w0 >> 8) | uint32_t((hi >> 1) & 1) << 24;
    bool valid = (p->spriteHistoryValid[i >> 3] >> (i & 7)) & 1;
    if (!valid || p->spritePrevWord[i] != word) {
      p->spriteStability[i] = 0;
      p->spriteHistoryValid[i >> 3] |= uint8_t(1 << (i & 7));
    } else if (p->spritePrevX[i] == x) {
      if (p->spriteStability[i]) p->spriteStability[i]--;
    } else {
      p->spriteStability[i] = 4;
    }
    p->spritePrevWord[i] = word;
    p->spritePrevX[i] = int16_t(x);
  }
  p->spriteHistoryLine = int16_t(line);
}

// Which sprites' Y ranges hold each of the 256 line positions, built from
// a copy of the OAM it was made for. A line's search visits only the bits
// of its mask: every sprite left out fails the range test, which is the
// first thing the search does to an entry and which has no effect of its
// own, so the result (range over included) is the same as visiting all 128;
// and every sprite in it passes, so the search skips the test.
//
// For lines with no extra columns, HUD ranges or hints (the console's 256
// columns) the copy also holds `shown`, the same masks less the sprites
// wholly left of column 0, which that search passes over, and each entry's
// line-independent part of the fetch.
struct SpriteEntry {
  int16_t x;                // X, 257-511 counted as X - 512
  uint8_t tiles;            // width / 8
  uint8_t t0, t1;           // the tiles on the line: [t0, t1)
  uint8_t at256;            // X = 256: counts, shows nothing
  uint8_t height;           // the range's height (halved for interlace)
  uint8_t sy;
  uint8_t vflip;
  uint8_t tileRow;          // the first character's row in its table
  uint16_t codeBase;
  int16_t dirtyLo, dirtyHi;  // the objLine entries its tiles may write
  uint32_t base;            // its character table's word address
  uint32_t column;          // the character column of tile t0
  uint32_t columnStep;      // 1, or back by one for a horizontal flip
  const uint64_t* planes;
};
struct SpriteRows {
  bool valid = false;
  uint8_t obsel = 0, interlace = 0;
  uint64_t generation = 0;  // counts the copies made (never wraps)
  uint16_t oam[256];
  uint8_t highOam[32];
  uint64_t mask[256][2];
  uint64_t shown[256][2];
  SpriteEntry entry[128];
};
SpriteRows s_spriteRows;

// The sprite line's code base by attribute byte: priority in bits 14-15,
// the layer (4, or 6 for palettes 0-3, which take no colour math) in bits
// 8-11 with bit 13 set, then the palette's CGRAM index 128 + 16 x palette.
struct SpriteCodeTable {
  uint16_t base[256];
  constexpr SpriteCodeTable() : base{} {
    for (int attr = 0; attr < 256; attr++) {
      const int prio = (attr >> 4) & 3, pal = (attr >> 1) & 7;
      const int hiByte = prio << 6 | 0x24 | (pal < 4 ? 2 : 0);
      base[attr] = uint16_t(hiByte << 8 | (0x80 + pal * 16));
    }
  }
};
constexpr SpriteCodeTable kSpriteCodes;

// The kept copy, made anew when the OAM, OBSEL or the interlace bit moved.
const SpriteRows& sprite_rows_for(const Ppu* p) {
  SpriteRows& c = s_spriteRows;
  const uint8_t interlace = uint8_t((p->setini >> 1) & 1);
  if (c.valid && c.obsel == p->obsel && c.interlace == interlace && !std::memcmp(c.oam, p->oam, sizeof c.oam) &&
      !std::memcmp(c.highOam, p->highOam, sizeof c.highOam))
    return c;
  std::memcpy(c.oam, p->oam, sizeof c.oam);
  std::memcpy(c.highOam, p->highOam, sizeof c.highOam);
  c.obsel = p->obsel;
  c.interlace = interlace;
  c.valid = true;
  c.generation++;
  std::memset(c.mask, 0, sizeof c.mask);
  std::memset(c.shown, 0, sizeof c.shown);
  const SpriteSize* sizes = kSpriteSizes[p->obsel >> 5];
  const uint32_t table0 = uint32_t(p->obsel & 7) << 13;
  const uint32_t table1 = table0 + (uint32_t(((p->obsel >> 3) & 3) + 1) << 12);
  for (int i = 0; i < 128; i++) {
    const uint16_t w0 = p->oam[2 * i], w1 = p->oam[2 * i + 1];
    const uint8_t hi = p->highOam[i >> 2] >> ((i & 3) * 2);
    const SpriteSize& sz = sizes[(hi >> 1) & 1];
    const int height = interlace ? sz.h / 2 : sz.h;
    const int sy = w0 >> 8;
    int x = (w0 & 0xFF) | ((hi & 1) << 8);
    const bool at256 = x == 256;
    if (x > 255) x -= 512;
    const bool shown = x + sz.w > 0 || at256;
    const uint64_t bit = uint64_t(1) << (i & 63);
    for (int d = 0; d < height; d++) {
      c.mask[(sy + d) & 255][i >> 6] |= bit;
      if (shown) c.shown[(sy + d) & 255][i >> 6] |= bit;
    }
    SpriteEntry& e = c.entry[i];
    const int tiles = sz.w / 8;
    int t0 = 0, t1 = tiles;
    if (x < 0 || x + 8 * tiles > 256) {
      while (t0 < tiles && x + 8 * t0 + 8 <= 0) t0++;
      while (t1 > t0 && x + 8 * (t1 - 1) >= 256) t1--;
    }
    const uint8_t attr = uint8_t(w1 >> 8);
    const uint32_t tile = w1 & 0xFF;
    const bool hf = attr & 0x40;
    e.x = int16_t(x);
    e.tiles = uint8_t(tiles);
    e.t0 = uint8_t(t0);
    e.t1 = uint8_t(t1);
    e.at256 = at256;
    e.height = uint8_t(height);
    e.sy = uint8_t(sy);
    e.vflip = attr >> 7;
    e.tileRow = uint8_t(tile >> 4);
    e.codeBase = kSpriteCodes.base[attr];
    e.dirtyLo = int16_t(std::max(x + 8 * t0 + O, 0));
    e.dirtyHi = int16_t(std::min(x + 8 * t1 + O, kPpuLineSize));
    e.base = (attr & 1) ? table1 : table0;
    e.column = tile + uint32_t(hf ? tiles - 1 - t0 : t0);
    e.columnStep = hf ? ~0u : 1u;
    e.planes = hf ? kPlanes.flipped : kPlanes.normal;
  }
  return c;
}

const uint64_t* sprite_rows(const Ppu* p, int y) {
  if (g_ppu_reference_paths) {
    // Every entry, leaving the kept masks alone.
    static const uint64_t kAll[2] = {~uint64_t(0), ~uint64_t(0)};
    return kAll;
  }
  return sprite_rows_for(p).mask[y & 255];
}

// Writes a sprite sliver's nonzero pixels (eight 4-bit colours, the
// leftmost in the low byte) as codeBase + colour at the eight entries from
// `at`, all in the line buffer.
inline void put_plain_sliver(uint16_t* at, uint64_t px8, uint16_t codeBase) {
#if HALVEX_HOST_SSE2
  const __m128i zero = _mm_setzero_si128();
  const __m128i c = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(px8)), zero);
  const __m128i empty = _mm_cmpeq_epi16(c, zero);
  __m128i* q = reinterpret_cast<__m128i*>(at);
  const __m128i v = _mm_add_epi16(c, _mm_set1_epi16(int16_t(codeBase)));
  _mm_storeu_si128(q, _mm_or_si128(_mm_andnot_si128(empty, v), _mm_and_si128(empty, _mm_loadu_si128(q))));
#else
  for (int px = 0; px < 8; px++)
    if (const int v = int(px8 >> (8 * px)) & 15) at[px] = uint16_t(codeBase + v);
#endif
}
// The same at columns sx to sx + 7, when all eight columns lie in the line
// buffer; false leaves the sliver to the pixel loop.
inline bool put_sliver(uint16_t* line, int sx, uint64_t px8, uint16_t codeBase) {
#if HALVEX_HOST_SSE2
  if (g_ppu_reference_paths || sx < -kPpuLineOrigin || sx + 7 > 527) return false;
  put_plain_sliver(line + sx + O, px8, codeBase);
  return true;
#else
  (void)line, (void)sx, (void)px8, (void)codeBase;
  return false;
#endif
}

// What evaluate_sprites_plain drew on a line, by line, for the next time
// the same line is drawn from the same kept copy: each sliver's two plane
// words with the word address they came from. The search, the limits and
// every sliver's place follow from the copy, the search's first entry and
// the line (and the field for interlaced sprites) alone; the pixels from
// the plane words. So when all of them still hold the words read, the line
// is the one drawn then.
struct SliverMemo {
  uint64_t px8;
  uint16_t addr, planes01, planes23;
  uint16_t at;  // objLine entry of its first column
  uint16_t codeBase;
};
struct SpriteLineMemo {
  uint64_t generation = 0;  // of the kept copy; 0: nothing kept
  // VRAM and its write count when the slivers were read: while both
  // stand, every plane word is the one kept.
  const uint16_t* vram = nullptr;
  uint64_t writes = 0;
  uint8_t first, field;
  uint8_t timeOver, rangeOver, drawn;
  uint8_t count;
  int16_t dirtyLo, dirtyHi;
  SliverMemo sliver[34];
};
SpriteLineMemo s_spriteLines[256];

// evaluate_sprites on the console's 256 columns (no extra columns, HUD
// ranges, hints or sprite capture) from the kept copy's entries: the same
// search, limits and slivers, every sliver lying wholly in the line buffer.
void evaluate_sprites_plain(Ppu* p, int line) {
  const bool noLimits = p->renderFlags & kPpuRenderNoSpriteLimits;
  const int y = line - 1;
  const int first = (p->oamaddh & 0x80) ? (p->oamaddl >> 1) : 0;
  const SpriteRows& c = sprite_rows_for(p);
  const int oddRow = 1 - p->oddFrame;
  const bool interlace = c.interlace;
  const uint16_t* const vram = p->vram;
  uint16_t* const objLine = p->objLine;
  // Without the limits a line may hold more slivers than a memo keeps.
  SpriteLineMemo* memo = noLimits ? nullptr : &s_spriteLines[y & 255];
  const uint8_t field = interlace ? uint8_t(1 + oddRow) : 0;
  if (memo && memo->generation == c.generation && memo->first == first && memo->field == field) {
    // The slivers go down as they are found unchanged. At a changed one the
    // whole search below runs: it lays the slivers before it again, in the
    // same order with the same pixels, so those laid here change nothing.
    const int n = memo->count;
    int k = 0;
    if (memo->vram == vram && memo->writes == g_ppu_vram_writes) {
      for (; k < n; k++) {
        const SliverMemo& m = memo->sliver[k];
        if (m.px8) put_plain_sliver(objLine + m.at, m.px8, m.codeBase);
      }
    }
    for (; k < n; k++) {
      const SliverMemo& m = memo->sliver[k];
      if (vram[m.addr] != m.planes01 || vram[(m.addr + 8) & 0x7FFF] != m.planes23) break;
      if (m.px8) put_plain_sliver(objLine + m.at, m.px8, m.codeBase);
    }
    if (k == n) {
      memo->vram = vram;
      memo->writes = g_ppu_vram_writes;
      if (memo->drawn) p->lineHasSprites = 1;
      if (memo->timeOver) p->timeOver = 1;
      if (memo->rangeOver) p->rangeOver = 1;
      p->objDirtyLo = std::min(p->objDirtyLo, memo->dirtyLo);
      p->objDirtyHi = std::max(p->objDirtyHi, memo->dirtyHi);
      return;
    }
  }
  const uint64_t* rows = c.shown[y & 255];
  // The search from `first` up to 127, then from 0 up to first - 1.
  uint8_t found[128];
  int count = 0;
  bool rangeOver = false, timeOver = false;
  const int limit = noLimits ? 128 : 32;
  for (int part = 0; part < 2; part++) {
    const int from = part ? 0 : first, to = part ? first : 128;
    for (int wd = from >> 6; from < to && wd <= (to - 1) >> 6; wd++) {
      uint64_t m = rows[wd];
      const int lo = from - wd * 64, hi = to - wd * 64;
      if (lo > 0) m &= ~uint64_t(0) << lo;
      if (hi < 64) m &= (uint64_t(1) << hi) - 1;
      while (m) {
        if (count == limit) {
          rangeOver = true;
          goto searched;
        }
        found[count++] = uint8_t(wd * 64 + __builtin_ctzll(m));
        m &= m - 1;
      }
    }
  }
searched:
  int slivers = 0, kept = 0;
  int dirtyLo = kPpuLineSize, dirtyHi = 0;
  bool drawn = false;
  for (int k = count - 1; k >= 0; k--) {
    const SpriteEntry& e = c.entry[found[k]];
    if (e.at256) {
      slivers += e.tiles;
      if (slivers > 34 && !noLimits) {
        timeOver = true;
        break;
      }
      continue;
    }
    if (e.t0 >= e.t1) continue;
    dirtyLo = std::min(dirtyLo, int(e.dirtyLo));
    dirtyHi = std::max(dirtyHi, int(e.dirtyHi));
    int r = (y - e.sy) & 255;
    if (e.vflip) r = e.height - r - 1;
    if (interlace) r = 2 * r + oddRow;
    const uint32_t rowAddr = e.base + (((uint32_t(e.tileRow) + uint32_t(r >> 3)) & 15) << 8) + uint32_t(r & 7);
    int n = e.t1 - e.t0;
    const bool over = !noLimits && slivers + n > 34;
    if (over) n = 34 - slivers;
    // The entry's fields in locals: the sliver stores may alias anything.
    const uint64_t* const planes = e.planes;
    const uint32_t step = e.columnStep;
    const uint16_t codeBase = e.codeBase;
    uint32_t column = e.column;
    uint16_t* at = objLine + e.x + 8 * e.t0 + O;
    for (int t = 0; t < n; t++, column += step, at += 8) {
      const uint32_t addr = (rowAddr + ((column & 15) << 4)) & 0x7FFF;
      const uint16_t pl01 = vram[addr], pl23 = vram[(addr + 8) & 0x7FFF];
      const uint64_t px8 =
          planes[pl01 & 0xFF] | planes[pl01 >> 8] << 1 | planes[pl23 & 0xFF] << 2 | planes[pl23 >> 8] << 3;
      if (memo)
        memo->sliver[kept++] = {px8, uint16_t(addr), pl01, pl23, uint16_t(at - objLine), codeBase};
      if (!px8) continue;
      drawn = true;
      put_plain_sliver(at, px8, codeBase);
    }
    if (over) {
      timeOver = true;
      break;
    }
    slivers += n;
  }
  if (drawn) p->lineHasSprites = 1;
  if (timeOver) p->timeOver = 1;
  if (rangeOver) p->rangeOver = 1;
  p->objDirtyLo = int16_t(std::min(int(p->objDirtyLo), dirtyLo));
  p->objDirtyHi = int16_t(std::max(int(p->objDirtyHi), dirtyHi));
  if (memo) {
    memo->generation = c.generation;
    memo->vram = vram;
    memo->writes = g_ppu_vram_writes;
    memo->first = uint8_t(first);
    memo->field = field;
    memo->timeOver = timeOver;
    memo->rangeOver = rangeOver;
    memo->drawn = drawn;
    memo->count = uint8_t(kept);
    memo->dirtyLo = int16_t(dirtyLo);
    memo->dirtyHi = int16_t(dirtyHi);
  }
}

void evaluate_sprites(Ppu* p, int line) {
  const bool noLimits = p->renderFlags & kPpuRenderNoSpriteLimits;
  const int L = p->wsLeft, R = p->wsRight;
  if (!g_ppu_reference_paths && !L && !R && !p->hudOamLine && !p->oamLeftHintsOn && !p->oamRightHintsOn &&
      !ppu_overlay_active(p, 4, line)) {
    evaluate_sprites_plain(p, line);
    return;
  }
  const int y = line - 1;
  int first = (p->oamaddh & 0x80) ? (p->oamaddl >> 1) : 0;
  const SpriteSize* sizes = kSpriteSizes[p->obsel >> 5];
  const bool objInterlace = p->setini & 2;
  int found[128];
  int foundX[128];
  int foundLeft[128];   // left extra width the sprite may reach into
  int foundRight[128];  // right extra width the sprite may reach into
  bool foundAt256[128];  // X = 256: on the line, nothing of it shows
  uint8_t foundSize[128];    // width
  uint8_t foundHeight[128];
  int count = 0;
  // The kept masks of sprite_rows hold exactly the entries in range.
  const bool exactRows = !g_ppu_reference_paths;
  // Entry i in search order; false ends the search.
  auto consider = [&](int i) {
    uint16_t w0 = p->oam[2 * i];
    uint8_t hi = p->highOam[i >> 2] >> ((i & 3) * 2);
    const SpriteSize& sz = sizes[(hi >> 1) & 1];
    int size = sz.w;
    int height = objInterlace ? sz.h / 2 : sz.h;
    int sy = w0 >> 8;
    if (!exactRows && ((y - sy) & 255) >= height) return true;
    int x = (w0 & 0xFF) | ((hi & 1) << 8);
    bool rightHint = !p->oamRightHintsOn || ((p->oamRightHints[i >> 3] >> (i & 7)) & 1);
    // The console's range test takes a sprite at X = 256 as on the line:
    // it counts towards the 32 sprites and its tiles towards the 34.
    const bool at256 = x == 256 && x > 255 + R;
    if (x > 255 + R || (x >= 256 && !rightHint)) x -= 512;
    // HUD sprites of the OAM shift ranges follow the screen edges.
    bool hud = p->hudOamLine && (sy < p->hudOamLine || sy >= kPpuVisibleLines) &&
               ((i >= p->hudOamFirst && i < p->hudOamFirst + p->hudOamCount) ||
                (i >= p->hudOamFirst2 && i < p->hudOamFirst2 + p->hudOamCount2));
    const int margin = hud && p->hudAlwaysVisible ? int(p->wsSpace) : L;
    if (x < 0 && x + size <= 0 && x + size > -margin && p->oamLeftHintsOn) {
      bool leftHint = (p->oamLeftHints[i >> 3] >> (i & 7)) & 1;
      if (!leftHint && p->spriteStability[i] == 0) return true;
    }
    if (hud && x >= 0) {
      if (x < p->hudLeftX)
        x -= p->hudAlwaysVisible ? int(p->wsSpace) : L;
      else if (x >= p->hudRightX && x <= 255)
        x += p->hudAlwaysVisible ? int(p->wsSpace) : R;
    }
    if (x + size <= -margin && !at256) return true;
    if (count == 32 && !noLimits) {
      p->rangeOver = 1;
      return false;
    }
    found[count] = i;
    foundX[count] = x;
    foundLeft[count] = margin;
    foundRight[count] = hud && p->hudAlwaysVisible ? int(p->wsSpace) : R;
    foundAt256[count] = at256;
    foundSize[count] = uint8_t(size);
    foundHeight[count] = uint8_t(sz.h);
    count++;
    return true;
  };
  // The same test without extra columns, HUD ranges or hints: X 256 is on
  // the line, X 257-511 count as X - 512, and nothing reaches past column 0.
  auto considerPlain = [&](int i) __attribute__((always_inline)) {
    const uint16_t w0 = p->oam[2 * i];
    const uint8_t hi = p->highOam[i >> 2] >> ((i & 3) * 2);
    const SpriteSize& sz = sizes[(hi >> 1) & 1];
    const int size = sz.w;
    if (!exactRows && ((y - (w0 >> 8)) & 255) >= (objInterlace ? sz.h / 2 : sz.h)) return true;
    int x = (w0 & 0xFF) | ((hi & 1) << 8);
    const bool at256 = x == 256;
    if (x > 255) x -= 512;
    if (x + size <= 0 && !at256) return true;
    if (count == 32 && !noLimits) {
      p->rangeOver = 1;
      return false;
    }
    found[count] = i;
    foundX[count] = x;
    foundLeft[count] = 0;
    foundRight[count] = 0;
    foundAt256[count] = at256;
    foundSize[count] = uint8_t(size);
    foundHeight[count] = uint8_t(sz.h);
    count++;
    return true;
  };
  // The search runs from `first` up to 127, then from 0 up to first - 1.
  // (The search and its tests are inlined: called, they cost a line more
  // than the few sprites it finds.)
  const uint64_t* rows = sprite_rows(p, y);
  auto scan = [&](int from, int to, auto& test) __attribute__((always_inline)) {
    for (int wd = from >> 6; wd <= (to - 1) >> 6; wd++) {
      uint64_t m = rows[wd];
      const int lo = from - wd * 64, hi = to - wd * 64;
      if (lo > 0) m &= ~uint64_t(0) << lo;
      if (hi < 64) m &= (uint64_t(1) << hi) - 1;
      while (m) {
        if (!test(wd * 64 + __builtin_ctzll(m))) return false;
        m &= m - 1;
      }
    }
    return true;
  };
  if (!L && !R && !p->hudOamLine && !p->oamLeftHintsOn && !p->oamRightHintsOn) {
    if (scan(first, 128, considerPlain) && first > 0) scan(0, first, considerPlain);
  } else if (scan(first, 128, consider) && first > 0) {
    scan(0, first, consider);
  }
  int slivers = 0;
  // Overlay slot 4 takes the pixels of its OAM range inside its rectangle.
  const bool capture = ppu_overlay_active(p, 4, line);
  const PpuOverlayCapture& cr = p->overlayCapture[4];
  // The two character tables' word addresses.
  const uint32_t table0 = uint32_t(p->obsel & 7) << 13;
  const uint32_t table1 = table0 + (uint32_t(((p->obsel >> 3) & 3) + 1) << 12);
  const int oddRow = 1 - p->oddFrame;
  // The entries the slivers may write, for the next line's clear.
  int dirtyLo = p->objDirtyLo, dirtyHi = p->objDirtyHi;
  auto keepDirty = [&] {
    p->objDirtyLo = int16_t(dirtyLo);
    p->objDirtyHi = int16_t(dirtyHi);
  };
  for (int k = count - 1; k >= 0; k--) {
    const int i = found[k];
    const int x = foundX[k];
    const bool captured = capture && i >= cr.oamFirst && i < cr.oamFirst + cr.oamCount;
    const uint16_t w0 = p->oam[2 * i], w1 = p->oam[2 * i + 1];
    const int size = foundSize[k];
    const int height = objInterlace ? foundHeight[k] / 2 : foundHeight[k];
    int r = (y - (w0 >> 8)) & 255;
    const uint8_t attr = uint8_t(w1 >> 8);
    if (attr & 0x80) r = height - r - 1;
    if (objInterlace) r = 2 * r + oddRow;
    const uint32_t base = (attr & 1) ? table1 : table0;
    const uint32_t tile = w1 & 0xFF;
    const uint16_t codeBase = kSpriteCodes.base[attr];
    const bool hf = attr & 0x40;
    const int tiles = size / 8;
    if (foundAt256[k]) {
      slivers += tiles;
      if (slivers > 34 && !noLimits) {
        p->timeOver = 1;
        keepDirty();
        return;
      }
      continue;
    }
    // Only the tiles on the line are fetched (and count towards the 34):
    // one wholly left of the picture (X -8 or less) or right of it is not.
    // Those are the tiles t0 to t1 - 1.
    const int left = std::min(foundLeft[k], kPpuLineOrigin), right = std::min(256 + foundRight[k], 528);
    int t0 = 0, t1 = tiles;
    if (x < 0 || x + 8 * tiles > right) {
      while (t0 < tiles && x + 8 * t0 + 8 <= -left) t0++;
      while (t1 > t0 && x + 8 * (t1 - 1) >= right) t1--;
      if (t0 >= t1) continue;
    }
    dirtyLo = std::min(dirtyLo, std::max(x + 8 * t0 + O, 0));
    dirtyHi = std::max(dirtyHi, std::min(x + 8 * t1 + O, kPpuLineSize));
    // The sprite's tile rows and columns wrap within the 16 x 16 tiles of
    // its table: the row's part of the word address, then each column's.
    const uint32_t rowAddr = base + ((((tile >> 4) + uint32_t(r >> 3)) & 15) << 8) + uint32_t(r & 7);
    const uint64_t* planes = hf ? kPlanes.flipped : kPlanes.normal;
    // The character column of tile t0, stepping by one (back for a flip).
    uint32_t column = tile + uint32_t(hf ? tiles - 1 - t0 : t0);
    const uint32_t columnStep = hf ? ~0u : 1u;
    for (int t = t0; t < t1; t++, column += columnStep) {
      const int sx = x + t * 8;
      if (++slivers > 34 && !noLimits) {
        p->timeOver = 1;
        keepDirty();
        return;
      }
      const uint32_t addr = (rowAddr + ((column & 15) << 4)) & 0x7FFF;
      const uint16_t pl01 = p->vram[addr], pl23 = p->vram[(addr + 8) & 0x7FFF];
      // The sliver's eight 4-bit pixels, the leftmost in the low byte.
      const uint64_t px8 = planes[pl01 & 0xFF] | planes[pl01 >> 8] << 1 | planes[pl23 & 0xFF] << 2 |
                           planes[pl23 >> 8] << 3;
      if (!px8 && !g_ppu_reference_paths) continue;
      if (!captured && put_sliver(p->objLine, sx, px8, codeBase)) {
        p->lineHasSprites = 1;
        continue;
      }
      for (int px = 0; px < 8; px++) {
        int xx = sx + px;
        if (xx < -kPpuLineOrigin || xx > 527) continue;
        int c;
        if (g_ppu_reference_paths) {
          int bit = hf ? px : 7 - px;
          c = ((pl01 >> bit) & 1) | ((pl01 >> (bit + 7)) & 2) | (((pl23 >> bit) & 1) << 2) |
              (((pl23 >> (bit + 8)) & 1) << 3);
        } else {
          c = int(px8 >> (8 * px)) & 15;
        }
        if (!c) continue;
        if (captured && xx >= cr.x0 && xx < cr.x1) {
          p->objCaptureLine[xx + O] = uint16_t(codeBase + c);
          if (cr.exclude & 1) continue;
        }
        p->objLine[xx + O] = uint16_t(codeBase + c);
        p->lineHasSprites = 1;
      }
    }
  }
  keepDirty();
}

void build_brightness(Ppu* p) {
  int b = p->inidisp & 15;
  if (p->brightnessBuiltFor == b) return;
  for (int k = 0; k < 64; k++) {
    int v = k < 32 ? k : 31;
    p->brightnessPlain[k] = uint8_t(expand5(uint32_t(v)) * uint32_t(b) / 15);
    p->brightnessHalf[k] = uint8_t(expand5(uint32_t(k >> 1)) * uint32_t(b) / 15);
  }
  p->brightnessBuiltFor = uint8_t(b);
}

inline void color_of(const Ppu* p, uint32_t code, int& r, int& g, int& b) {
  uint32_t c = (code & kDirect) ? (code & 0x7FFF) : p->cgram[code & 0xFF];
  r = c & 31;
  g = (c >> 5) & 31;
  b = (c >> 10) & 31;
}

inline int code_layer(uint32_t code) { return code ? int((code >> 17) & 7) : 5; }

// Merges a layer's codes into a screen's: z[i] = max(z[i], src[i]), the
// source taken as 0 where win[i] is set (win may be null). Every code is
// below 2^31 (rank 12 at most in bits 24-27), so a signed comparison orders
// them as unsigned ones.
void merge_max(uint32_t* z, const uint32_t* src, const uint8_t* win, int n) {
  int i = 0;
#if HALVEX_HOST_SSE2
  if (!g_ppu_reference_paths) {
    if (g_ppu_wide_vectors) i = wide_merge_row(z, src, win, n, false);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
      __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      if (win) {
        int32_t w4;
        std::memcpy(&w4, win + i, 4);
        const __m128i wv = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(w4), zero), zero);
        c = _mm_and_si128(c, _mm_cmpeq_epi32(wv, zero));
      }
      const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(z + i));
      const __m128i gt = _mm_cmpgt_epi32(c, m);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(z + i), _mm_or_si128(_mm_and_si128(gt, c), _mm_andnot_si128(gt, m)));
    }
  }
#endif
  for (; i < n; i++) {
    const uint32_t c = (win && win[i]) ? 0 : src[i];
    if (c > z[i]) z[i] = c;
  }
}

// Copies a layer's codes into a screen's: z[i] = src[i], or 0 where win[i]
// is set.
void masked_copy(uint32_t* z, const uint32_t* src, const uint8_t* win, int n) {
  int i = 0;
#if HALVEX_HOST_SSE2
  if (!g_ppu_reference_paths) {
    if (g_ppu_wide_vectors) i = wide_merge_row(z, src, win, n, true);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
      int32_t w4;
      std::memcpy(&w4, win + i, 4);
      const __m128i wv = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(w4), zero), zero);
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(z + i), _mm_and_si128(c, _mm_cmpeq_epi32(wv, zero)));
    }
  }
#endif
  for (; i < n; i++) z[i] = win[i] ? 0 : src[i];
}

bool sub_needed(const Ppu* p) {
  return (p->cgwsel & 2) && (p->cgadsub & 0x3F) && ((p->cgwsel >> 4) & 3) != 3;
}

// Resolves main (s = 0) or sub (s = 1) codes for the line into w->codes[s].
// False when no layer or sprite took part (every code is then 0).
bool resolve_screen(Ppu* p, LineWork* w, int s, int mode, int x0, int x1) {
  uint8_t enabled = (s ? p->ts : p->tm) & g_snes_ppu_dbg_layer_mask;
  uint8_t winOn = s ? p->tsw : p->tmw;
  uint32_t* z = w->z[s];
  // The first layer is stored as it is (its maximum with the cleared line).
  bool first = !g_ppu_reference_paths;
  if (!first) for (int x = x0; x <= x1; x++) z[x + O] = 0;
  bool hires = mode == 5 || mode == 6;
  const int count = x1 - x0 + 1;
#if HALVEX_HOST_SSE2
  if (first) {
    // The layers without a window on this screen in one pass, as the
    // maximum of their codes; the windowed ones are merged below.
    const uint32_t* srcs[4];
    int k = 0;
    for (int n = 0; n < 4; n++)
      if ((enabled & (1 << n)) && kBpp[mode][n] && !(winOn & (1 << n)))
        srcs[k++] = w->src[(hires && s) ? 1 : 0][n] + x0 + O;
    if (k >= 2) {
      uint32_t* zp = z + x0 + O;
      auto max4 = [](__m128i a, __m128i b) {
        const __m128i gt = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(gt, a), _mm_andnot_si128(gt, b));
      };
      auto at = [](const uint32_t* q, int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i)); };
      int i = g_ppu_wide_vectors ? wide_max_rows(zp, srcs, k, count) : 0;
      auto pass = [&]<int K>() {
        for (; i + 4 <= count; i += 4) {
          __m128i m = at(srcs[0], i);
          for (int j = 1; j < K; j++) m = max4(at(srcs[j], i), m);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(zp + i), m);
        }
      };
      if (k == 2) pass.template operator()<2>();
      else if (k == 3) pass.template operator()<3>();
      else pass.template operator()<4>();
      for (; i < count; i++) {
        uint32_t m = srcs[0][i];
        for (int j = 1; j < k; j++) m = srcs[j][i] > m ? srcs[j][i] : m;
        zp[i] = m;
      }
      enabled &= uint8_t(~0x0F | winOn);  // the layers taken
      first = false;
    }
  }
#endif
  for (int n = 0; n < 4; n++) {
    if (!(enabled & (1 << n)) || !kBpp[mode][n]) continue;
    uint32_t* const own = w->layer[(hires && s) ? 1 : 0][n] + kSlack;
    const uint32_t* src = w->src[(hires && s) ? 1 : 0][n];
    if (winOn & (1 << n)) {
      build_window(p, n, x0, x1, w->win);
      if (first) {
        masked_copy(z + x0 + O, src + x0 + O, w->win + x0 + O, count);
      } else {
        merge_max(z + x0 + O, src + x0 + O, w->win + x0 + O, count);
      }
    } else if (first && src == own && (s || hires || !sub_needed(p) || !((p->ts >> n) & 1))) {
      // The first layer's own buffer becomes the screen's: the sub screen
      // does not read it (hires draws the sub screen's layers apart). Kept
      // rows are copied, as the steps below write the screen.
      z = own;
    } else if (first) {
      std::memcpy(z + x0 + O, src + x0 + O, sizeof(uint32_t) * size_t(count));
    } else {
      merge_max(z + x0 + O, src + x0 + O, nullptr, count);
    }
    first = false;
  }
  // A line without sprite pixels leaves objLine at the empty code, which
  // the loop below skips everywhere.
  const bool noSprites = p->objLineEmpty && !p->lineHasSprites && !g_ppu_reference_paths;
  const bool sprites = (enabled & 0x10) && !noSprites;
  if (first && sprites) {
    for (int x = x0; x <= x1; x++) z[x + O] = 0;
    first = false;
  }
  if (sprites) {
    bool win = winOn & 0x10;
    if (win) build_window(p, 4, x0, x1, w->win);
    const uint8_t* ranks = kRank.r[mode][4];
    auto pixel = [&](int x) {
      uint16_t v = p->objLine[x + O];
      if (v == 0x0500 || (win && w->win[x + O])) return;
      uint32_t c = make_code(ranks[v >> 14], (v >> 8) & 15, v & 0xFF);
      if (c > z[x + O]) z[x + O] = c;
    };
    int x = x0, end = x1;
    if (p->objLineEmpty && !g_ppu_reference_paths) {
      // Only the columns this line's slivers wrote hold sprite pixels.
      x = std::max(x0, p->objDirtyLo - O);
      end = std::min(x1, p->objDirtyHi - 1 - O);
    }
#if HALVEX_HOST_SSE2
    if (!g_ppu_reference_paths) {
      // Runs of eight columns without a sprite pixel are passed over whole.
      // The others four columns at a time: the code of each sprite pixel
      // (its priority's rank, layer and colour), 0 where the line holds
      // none or the window hides it, merged as a maximum.
      const __m128i empty = _mm_set1_epi16(0x0500), zero = _mm_setzero_si128();
      __m128i rank[4];
      for (int k = 0; k < 4; k++) rank[k] = _mm_set1_epi32(int(uint32_t(ranks[k]) << 24));
      const __m128i layerBits = _mm_set1_epi32(0x0F00), valueBits = _mm_set1_epi32(0xFF);
      auto merge4 = [&](__m128i v, __m128i hidden, uint32_t* zp) {
        const __m128i prio = _mm_srli_epi32(v, 14);
        __m128i c = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, layerBits), 9), _mm_and_si128(v, valueBits));
        for (int k = 0; k < 4; k++) c = _mm_or_si128(c, _mm_and_si128(_mm_cmpeq_epi32(prio, _mm_set1_epi32(k)), rank[k]));
        c = _mm_andnot_si128(hidden, c);
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zp));
        const __m128i gt = _mm_cmpgt_epi32(c, m);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(zp), _mm_or_si128(_mm_and_si128(gt, c), _mm_andnot_si128(gt, m)));
      };
      if (g_ppu_wide_vectors && x <= end)
        x += wide_sprite_merge(z + x + O, p->objLine + x + O, win ? w->win + x + O : nullptr, ranks, end - x + 1);
      for (; x + 8 <= end + 1; x += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p->objLine + x + O));
        __m128i hidden = _mm_cmpeq_epi16(v, empty);
        if (_mm_movemask_epi8(hidden) == 0xFFFF) continue;
        if (win) {
          const __m128i wv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w->win + x + O)), zero);
          hidden = _mm_or_si128(hidden, _mm_xor_si128(_mm_cmpeq_epi16(wv, zero), _mm_set1_epi16(-1)));
        }
        merge4(_mm_unpacklo_epi16(v, zero), _mm_unpacklo_epi16(hidden, hidden), z + x + O);
        merge4(_mm_unpackhi_epi16(v, zero), _mm_unpackhi_epi16(hidden, hidden), z + x + 4 + O);
      }
    }
#endif
    for (; x <= end; x++) pixel(x);
  }
  w->codes[s] = z;
  if (first) {
    // Nothing drawn: the line is backdrop, unless a caller reads it.
    for (int x = x0; x <= x1; x++) z[x + O] = 0;
    return false;
  }
  return true;
}

void fetch_layers(Ppu* p, LineWork* w, int line, int mode, bool needSub, int x0, int x1) {
  uint8_t enabled = (p->tm | (needSub ? p->ts : 0)) & g_snes_ppu_dbg_layer_mask;
  bool hires = mode == 5 || mode == 6;
  // Columns of the offset data a line reaches: at most (x1 + 8) / 8 + 1
  // (mode 6 counts 16-pixel columns of a doubled line, the same bound).
  if (mode == 2 || mode == 4 || mode == 6) w->offsets.fill(p, (x1 + 8) / 8 + 1);
  for (int n = 0; n < 4; n++) {
    if (!(enabled & (1 << n)) || !kBpp[mode][n]) continue;
    if (mode == 7 || mode == 9) {
      fetch_m7_line(p, n, mode, x0, x1, w->layer[0][n] + kSlack);
      w->src[0][n] = w->layer[0][n] + kSlack;
      continue;
    }
    w->src[0][n] = fetch_bg_line(p, n, line, false, mode, x0, x1, w->layer[0][n] + kSlack, w->offsets);
    if (hires && needSub && (p->ts & (1 << n)))
      w->src[1][n] = fetch_bg_line(p, n, line, true, mode, x0, x1, w->layer[1][n] + kSlack, w->offsets);
  }
}

inline uint8_t* row_ptr(Ppu* p, int line) { return p->pixels + size_t(line - 1) * p->pitch; }

// Output colour (blue, green, red, 0 from the low byte up) of a BGR 5:5:5
// colour through a brightness table.
inline uint32_t out_colour(const uint8_t* lut, uint32_t c) {
  return uint32_t(lut[(c >> 10) & 31]) | uint32_t(lut[(c >> 5) & 31]) << 8 | uint32_t(lut[c & 31]) << 16;
}

// Brings a kept copy of CGRAM up to the PPU's, calling changed(i) for each
// entry i that differed; false when nothing did. A colour table derived
// from CGRAM entry by entry is then mended entry by entry: a game that
// rewrites a few colours a line (a gradient on the backdrop) costs those
// few, not the whole table.
template <class F>
bool cgram_follow(uint16_t* kept, const uint16_t* cgram, F changed) {
  if (!std::memcmp(kept, cgram, 512)) return false;
  for (int g = 0; g < 256; g += 8) {
    if (!std::memcmp(kept + g, cgram + g, 16)) continue;
    for (int i = g; i < g + 8; i++)
      if (kept[i] != cgram[i]) {
        kept[i] = cgram[i];
        changed(i);
      }
  }
  return true;
}

// CGRAM's 256 output colours at the current brightness, kept from line to
// line while CGRAM and the brightness table stay the same.
struct OutPalette {
  bool valid = false;
  uint8_t lut[32];
  uint16_t cgram[256];
  uint32_t rgb[256];
};
OutPalette s_outPalette;

const uint32_t* out_palette(const Ppu* p, const uint8_t* lut) {
  OutPalette& c = s_outPalette;
  if (g_ppu_reference_paths) {
    // Built afresh, leaving the kept table alone.
    static uint32_t fresh[256];
    for (int i = 0; i < 256; i++) fresh[i] = out_colour(lut, p->cgram[i]);
    return fresh;
  }
  if (!c.valid || std::memcmp(c.lut, lut, sizeof c.lut)) {
    std::memcpy(c.lut, lut, sizeof c.lut);
    std::memcpy(c.cgram, p->cgram, sizeof c.cgram);
    for (int i = 0; i < 256; i++) c.rgb[i] = out_colour(lut, p->cgram[i]);
    c.valid = true;
  } else {
    cgram_follow(c.cgram, p->cgram, [&](int i) { c.rgb[i] = out_colour(lut, p->cgram[i]); });
  }
  return c.rgb;
}

// Colour math on packed colours: red in bits 0-4, green 10-14, blue 20-24,
// each field with room above it, so the three components add, subtract and
// halve in one word. The same rule as per component: add and clamp to 31,
// or subtract and clamp to 0; halving comes before the clamp (a sum of up
// to 62 halves to at most 31; a negative difference halves to a negative
// one, which clamps to 0 all the same).
constexpr uint32_t kFieldLow = 1u | 1u << 10 | 1u << 20;
constexpr uint32_t kField5 = 31 * kFieldLow;
constexpr uint32_t kFieldBit5 = 32 * kFieldLow;

inline uint32_t pack_colour(uint32_t c) { return (c & 31) | ((c >> 5) & 31) << 10 | ((c >> 10) & 31) << 20; }

inline uint32_t packed_math(uint32_t a, uint32_t b, bool subtract, bool halve) {
  uint32_t v;
  if (subtract) {
    // a + 32 - b is 1-63 per field, 32 or more where a >= b.
    const uint32_t d = (a | kFieldBit5) - b;
    v = d & (((d & kFieldBit5) >> 5) * 31);
  } else {
    v = a + b;
    if (!halve) return (v | (((v & kFieldBit5) >> 5) * 31)) & kField5;
  }
  return halve ? (v >> 1) & kField5 : v;
}

// Output colour of a packed colour.
inline uint32_t packed_out(const uint8_t* lut, uint32_t c) {
  return uint32_t(lut[(c >> 20) & 31]) | uint32_t(lut[(c >> 10) & 31]) << 8 | uint32_t(lut[c & 31]) << 16;
}

// Output colours of CGRAM after colour math with the fixed colour, kept
// while CGRAM, brightness, the fixed colour and the operation stay.
struct MathPalette {
  bool valid = false;
  uint8_t lut[32];
  uint16_t cgram[256];
  uint32_t fixed;
  bool subtract, half;
  uint32_t rgb[256];
  uint32_t clipped[256];  // every entry black plus the math
};
MathPalette s_mathPalette;

const MathPalette& math_palette(const Ppu* p, const uint8_t* lut, const uint32_t* packed, uint32_t fixed, bool subtract,
                             bool half) {
  MathPalette& c = s_mathPalette;
  if (c.valid && c.fixed == fixed && c.subtract == subtract && c.half == half &&
      !std::memcmp(c.lut, lut, sizeof c.lut)) {
    // packed[] already follows CGRAM.
    cgram_follow(c.cgram, p->cgram,
                 [&](int i) { c.rgb[i] = packed_out(lut, packed_math(packed[i], fixed, subtract, half)); });
  } else {
    std::memcpy(c.lut, lut, sizeof c.lut);
    std::memcpy(c.cgram, p->cgram, sizeof c.cgram);
    c.fixed = fixed;
    c.subtract = subtract;
    c.half = half;
    for (int i = 0; i < 256; i++) c.rgb[i] = packed_out(lut, packed_math(packed[i], fixed, subtract, half));
    const uint32_t clipped = packed_out(lut, packed_math(0, fixed, subtract, half));
    for (uint32_t& v : c.clipped) v = clipped;
    c.valid = true;
  }
  return c;
}

// CGRAM packed for colour math, kept while CGRAM is unchanged.
struct PackedPalette {
  bool valid = false;
  uint16_t cgram[256];
  uint32_t v[256];
  // The same with entry 0 free for the fixed colour: colour math's
  // operand by the sub screen's code.
  uint32_t operand[256];
};
PackedPalette s_packedPalette;

const uint32_t* packed_palette(const Ppu* p) {
  PackedPalette& c = s_packedPalette;
  if (g_ppu_reference_paths) {
    static uint32_t fresh[256];
    for (int i = 0; i < 256; i++) fresh[i] = pack_colour(p->cgram[i]);
    return fresh;
  }
  if (!c.valid) {
    std::memcpy(c.cgram, p->cgram, sizeof c.cgram);
    for (int i = 0; i < 256; i++) c.v[i] = c.operand[i] = pack_colour(p->cgram[i]);
    c.valid = true;
  } else {
    cgram_follow(c.cgram, p->cgram, [&](int i) { c.v[i] = c.operand[i] = pack_colour(p->cgram[i]); });
  }
  return c.v;
}

// Clipping and colour math pixel by pixel, one component at a time: the
// plain form the packed composition must equal.
void compose_reference(const Ppu* p, const LineWork* w, const uint8_t* lut, int x0, int x1, uint32_t* out) {
  const int clipMode = p->cgwsel >> 6, mathMode = (p->cgwsel >> 4) & 3;
  const bool subtract = p->cgadsub & 0x80, half = p->cgadsub & 0x40;
  const bool useSub = p->cgwsel & 2;
  const int fr = p->fixedColor & 31, fg = (p->fixedColor >> 5) & 31, fb = (p->fixedColor >> 10) & 31;
  const uint32_t* zm = w->codes[0];
  const uint32_t* zs = w->codes[1];
  for (int x = x0; x <= x1; x++) {
    uint32_t code = zm[x + O];
    int layer = code_layer(code);
    int r, g, b;
    color_of(p, code, r, g, b);
    bool cw = w->win[x + O];
    bool clip = clipMode == 3 || (clipMode == 1 && !cw) || (clipMode == 2 && cw);
    if (clip) r = g = b = 0;
    bool math = layer < 6 && ((p->cgadsub >> layer) & 1) &&
                (mathMode == 0 || (mathMode == 1 && cw) || (mathMode == 2 && !cw));
    if (math) {
      int r2 = fr, g2 = fg, b2 = fb;
      bool halve = half;
      if (useSub) {
        uint32_t sc = zs[x + O];
        if (sc) {
          color_of(p, sc, r2, g2, b2);
        } else {
          halve = false;
        }
      }
      if (subtract) {
        r -= r2; g -= g2; b -= b2;
      } else {
        r += r2; g += g2; b += b2;
      }
      if (halve) {
        r >>= 1; g >>= 1; b >>= 1;
      }
      r = r < 0 ? 0 : r > 31 ? 31 : r;
      g = g < 0 ? 0 : g > 31 ? 31 : g;
      b = b < 0 ? 0 : b > 31 ? 31 : b;
    }
    out[x] = lut[b] | lut[g] << 8 | lut[r] << 16;
  }
}

}  // namespace

const uint32_t* ppu_out_palette(const Ppu* p, const uint8_t* lut) { return out_palette(p, lut); }

void PpuBeginDrawing(Ppu* p, uint8_t* pixels, size_t pitch, uint32_t renderFlags) {
  static bool maskRead = false;
  if (!maskRead) {
    maskRead = true;
    const char* s = halvex_env_str("HALVEX_LAYER_MASK");
    if (s && *s) g_snes_ppu_dbg_layer_mask = uint8_t(std::strtoul(s, nullptr, 0));
  }
  if (!p) return;
  p->pixels = pixels;
  p->pitch = pitch;
  p->renderFlags = renderFlags;
}

bool ppu_window_contains(Ppu* p, int layer, int x) {
  return window_eval(window_nibble(p, layer), window_logic(p, layer), p->wh, x);
}

uint16_t ppu_read_offset(Ppu* p, int column, bool vertical) { return read_offset(p, column, vertical); }

void PpuResetWidescreenOamHistory(Ppu* p) {
  if (!p) return;
  std::memset(p->spritePrevX, 0, sizeof p->spritePrevX);
  std::memset(p->spritePrevWord, 0, sizeof p->spritePrevWord);
  std::memset(p->spriteHistoryValid, 0, sizeof p->spriteHistoryValid);
  std::memset(p->spriteStability, 0, sizeof p->spriteStability);
  p->spriteHistoryLine = -1;
}

namespace {
// Single-column resolution through the same line machinery: the column's
// code on the main or sub screen.
uint32_t resolve_column(Ppu* p, int x, int line, bool sub) {
  LineWork* w = work();
  int mode = effective_mode(p);
  if (mode == 7 || mode == 9) ppu_m7_line_start(p, line);
  fetch_layers(p, w, line, mode, sub, x, x);
  resolve_screen(p, w, sub ? 1 : 0, mode, x, x);
  return w->codes[sub ? 1 : 0][x + O];
}
}  // namespace

int ppu_main_cgram_index(Ppu* p, int x, int line) {
  const uint32_t code = resolve_column(p, x, line, false);
  return (code & kDirect) ? -1 : int(code & 0xFF);
}

int ppu_resolve_pixel(Ppu* p, int x, int line, bool sub, int* red, int* green, int* blue) {
  uint32_t code = resolve_column(p, x, line, sub);
  int r, g, b;
  if (code) {
    color_of(p, code, r, g, b);
  } else {
    color_of(p, 0, r, g, b);
  }
  *red = r;
  *green = g;
  *blue = b;
  return code_layer(code);
}

namespace {
void draw_line(Ppu* p, int line, int x0, int x1, uint32_t* out);
}  // namespace

void ppu_draw_whole_line_legacy(Ppu* p, int line) {
  const int x0 = -int(p->wsLeft), x1 = 255 + int(p->wsRight);
  uint8_t* row = row_ptr(p, line);
  uint32_t* out = reinterpret_cast<uint32_t*>(row) + p->wsSpace;
  if (p->inidisp & 0x80) {
    std::memset(out + x0, 0, sizeof(uint32_t) * size_t(x1 - x0 + 1));
    return;
  }
  draw_line(p, line, x0, x1, out);
}

namespace {
// A line out of forced blank.
[[gnu::noinline]] void draw_line(Ppu* p, int line, int x0, int x1, uint32_t* out) {
  LineWork* w = work();
  int mode = effective_mode(p);
  if (mode == 7 || mode == 9) ppu_m7_line_start(p, line);
  const bool needSub = sub_needed(p);
  fetch_layers(p, w, line, mode, needSub, x0, x1);
  const bool drawn = resolve_screen(p, w, 0, mode, x0, x1);
  if (needSub)
    resolve_screen(p, w, 1, mode, x0, x1);
  else
    w->codes[1] = w->z[1];
  build_brightness(p);
  const uint8_t* lut = p->brightnessPlain;  // E(v) * brightness / 15 for v 0-31
  const int clipMode = p->cgwsel >> 6, mathMode = (p->cgwsel >> 4) & 3;
  const uint32_t* zm = w->codes[0];
  if (clipMode == 0 && (mathMode == 3 || !(p->cgadsub & 0x3F))) {
    // No clipping and no math anywhere on the line.
    const uint32_t* pal = out_palette(p, lut);
    // Direct-colour codes come only from 8-bit BG1 layers with CGWSEL bit 0.
    const bool direct = (p->cgwsel & 1) && (mode == 3 || mode == 4 || mode == 7 || mode == 9);
    if (g_ppu_reference_paths || direct) {
      for (int x = x0; x <= x1; x++) {
        const uint32_t code = zm[x + O];
        out[x] = (code & kDirect) ? out_colour(lut, code & 0x7FFF) : pal[code & 0xFF];
      }
    } else if (!drawn) {
      for (int x = x0; x <= x1; x++) out[x] = pal[0];
    } else {
      int x = x0;
      if (g_ppu_wide_vectors) x += wide_palette_row(out + x0, zm + x0 + O, x1 - x0 + 1, pal);
      // Four columns per step, their colours read before any is stored (the
      // output row is not known to the compiler to be apart from the codes).
      for (; x + 4 <= x1 + 1; x += 4) {
        const uint32_t* z4 = zm + x + O;
        const uint32_t c0 = pal[z4[0] & 0xFF], c1 = pal[z4[1] & 0xFF], c2 = pal[z4[2] & 0xFF], c3 = pal[z4[3] & 0xFF];
        out[x] = c0;
        out[x + 1] = c1;
        out[x + 2] = c2;
        out[x + 3] = c3;
      }
      for (; x <= x1; x++) out[x] = pal[zm[x + O] & 0xFF];
    }
    return;
  }
  if (g_ppu_reference_paths) {
    build_window(p, 5, x0, x1, w->win);
    compose_reference(p, w, lut, x0, x1, out);
    return;
  }
  // Per colour-window state (0 outside, 1 inside): clip to black, math on.
  const bool clipIn[2] = {clipMode == 3 || clipMode == 1, clipMode == 3 || clipMode == 2};
  const bool mathIn[2] = {mathMode == 0 || mathMode == 2, mathMode == 0 || mathMode == 1};
  // Where both states act alike the colour window does not matter: every
  // column is given state 0.
  if (clipIn[0] == clipIn[1] && mathIn[0] == mathIn[1])
    std::memset(w->win + x0 + O, 0, size_t(x1 - x0 + 1));
  else
    build_window(p, 5, x0, x1, w->win);
  const bool subtract = p->cgadsub & 0x80, half = p->cgadsub & 0x40;
  const bool useSub = p->cgwsel & 2;
  // Layers 0-5 whose pixels take part (sprite palettes 0-3, layer 6, never).
  const uint32_t mathLayers = p->cgadsub & 0x3F;
  const uint32_t fixed = pack_colour(p->fixedColor);
  const uint32_t* pk = packed_palette(p);
  const uint32_t* zs = w->codes[1];
  if (!useSub && !(p->cgwsel & 1) && g_ppu_wide_vectors && (p->inidisp & 15) == 15) {
    // The fixed colour as every pixel's operand, at full brightness, worked
    // out per pixel by the sub screen's vector form: its operand is the
    // table entry at the sub screen's code, here a line of code 1 (never
    // 0, so every pixel halves where HALF says) whose entry is the fixed
    // colour. A fixed colour that changes from line to line (a gradient)
    // costs no table of 256 colours a line.
    static const auto kOnes = [] {
      struct Line {
        uint32_t v[kPpuLineSize];
      } l{};
      for (uint32_t& v : l.v) v = 1;
      return l;
    }();
    const uint32_t operand[2] = {fixed, fixed};
    uint32_t onBits = 0;
    for (int cw = 0; cw < 2; cw++)
      for (int layer = 0; layer < 8; layer++)
        if (mathIn[cw] && ((mathLayers >> layer) & 1)) onBits |= 1u << (cw << 3 | layer);
    const uint32_t keep[2] = {clipIn[0] ? 0u : ~0u, clipIn[1] ? 0u : ~0u};
    int x = x0 + wide_math_row(subtract, half, out + x0, zm + x0 + O, kOnes.v + x0 + O, w->win + x0 + O,
                               x1 - x0 + 1, pk, operand, onBits, keep[0], keep[1]);
    for (; x <= x1; x++) {
      const uint32_t code = zm[x + O];
      const int cw = w->win[x + O];
      const uint32_t layer = code ? (code >> 17) & 7 : 5;
      uint32_t c = pk[code & 0xFF] & keep[cw];
      if ((onBits >> (cw << 3 | int(layer))) & 1) c = packed_math(c, fixed, subtract, half);
      out[x] = packed_out(lut, c);
    }
    return;
  }
  if (!useSub) {
    // The fixed colour is every pixel's operand: the result of a CGRAM
    // colour is one of two tables, and a clipped pixel black or black plus
    // the fixed colour.
    const uint32_t* plain = out_palette(p, lut);
    const MathPalette& mp = math_palette(p, lut, pk, fixed, subtract, half);
    const uint32_t* withMath = mp.rgb;
    const uint32_t clippedMath = mp.clipped[0];
    if (!(p->cgwsel & 1)) {
      // No direct colour: each pixel's colour is a table entry, the table
      // chosen by its colour-window state and layer.
      static const uint32_t kBlack[256] = {};
      const uint32_t* table[2][8];
      for (int cw = 0; cw < 2; cw++)
        for (int layer = 0; layer < 8; layer++) {
          const bool math = mathIn[cw] && ((mathLayers >> layer) & 1);
          table[cw][layer] = clipIn[cw] ? (math ? mp.clipped : kBlack) : (math ? withMath : plain);
        }
      // The backdrop's code 0 is read through BG1's table: no BG1 code has
      // a zero low byte, so BG1's entry 0 can stand for the backdrop's
      // colour, and the layer is the code's layer field as it stands.
      static uint32_t bg1Backdrop[2][256];
      for (int cw = 0; cw < 2; cw++)
        if (table[cw][0] != table[cw][5]) {
          std::memcpy(bg1Backdrop[cw], table[cw][0], sizeof bg1Backdrop[cw]);
          bg1Backdrop[cw][0] = table[cw][5][0];
          table[cw][0] = bg1Backdrop[cw];
        }
      if (clipIn[0] == clipIn[1] && mathIn[0] == mathIn[1]) {
        for (int x = x0; x <= x1; x++) {
          const uint32_t code = zm[x + O];
          out[x] = table[0][(code >> 17) & 7][code & 0xFF];
        }
        return;
      }
      for (int x = x0; x <= x1; x++) {
        const uint32_t code = zm[x + O];
        out[x] = table[w->win[x + O]][(code >> 17) & 7][code & 0xFF];
      }
      return;
    }
    for (int x = x0; x <= x1; x++) {
      const uint32_t code = zm[x + O];
      const int cw = w->win[x + O];
      const uint32_t layer = code ? (code >> 17) & 7 : 5;
      const bool math = mathIn[cw] && ((mathLayers >> layer) & 1);
      if (clipIn[cw]) {
        out[x] = math ? clippedMath : 0;
      } else if (code & kDirect) {
        const uint32_t c = pack_colour(code & 0x7FFF);
        out[x] = packed_out(lut, math ? packed_math(c, fixed, subtract, half) : c);
      } else {
        out[x] = (math ? withMath : plain)[code & 0xFF];
      }
    }
    return;
  }
  if (!(p->cgwsel & 1)) {
    // Sub-screen operand, no direct colour: the per-line choices taken once
    // (which layers take math in each window state, black where clipped,
    // the operation as template arguments).
    bool on[2][8];
    for (int cw = 0; cw < 2; cw++)
      for (int layer = 0; layer < 8; layer++) on[cw][layer] = mathIn[cw] && ((mathLayers >> layer) & 1);
    const uint32_t keep[2] = {clipIn[0] ? 0u : ~0u, clipIn[1] ? 0u : ~0u};
    // At full brightness the table is the plain 5-to-8-bit expansion.
    // (Only the vector forms ask.)
    [[maybe_unused]] const bool fullBrightness = (p->inidisp & 15) == 15;
    auto run = [&]<bool SUBTRACT, bool HALF>() {
      int x = x0;
#if HALVEX_HOST_SSE2
      if (!g_ppu_reference_paths) {
        // Four columns at a time. A drawn code never has a zero low byte
        // (a colour index plus its palette offset stays below 256), so the
        // sub-screen operand is one table read, entry 0 standing for the
        // fixed colour; which columns take math is a match of (window
        // state, layer) against the pairs that do.
        // (pk is the kept table here, which the operand table follows.)
        uint32_t* const operand = s_packedPalette.operand;
        operand[0] = fixed;
        int keys[16], keyCount = 0;
        for (int cw = 0; cw < 2; cw++)
          for (int layer = 0; layer < 8; layer++)
            if (on[cw][layer]) keys[keyCount++] = cw << 3 | layer;
        const __m128i zero = _mm_setzero_si128();
        const __m128i bit5 = _mm_set1_epi32(int(kFieldBit5)), f5 = _mm_set1_epi32(int(kField5));
        const __m128i low3 = _mm_set1_epi32(0x070707), c31 = _mm_set1_epi32(31);
        const __m128i g8 = _mm_set1_epi32(31 << 8), seven = _mm_set1_epi32(7), five = _mm_set1_epi32(5);
        const __m128i keep0 = _mm_set1_epi32(int(keep[0])), keep1 = _mm_set1_epi32(int(keep[1]));
        if (g_ppu_wide_vectors && fullBrightness) {
          uint32_t onBits = 0;
          for (int k = 0; k < keyCount; k++) onBits |= 1u << keys[k];
          x += wide_math_row(SUBTRACT, HALF, out + x0, zm + x0 + O, zs + x0 + O, w->win + x0 + O, x1 - x0 + 1, pk,
                                             operand, onBits, keep[0], keep[1]);
        }
        alignas(16) uint32_t result[4];
        for (; x + 4 <= x1 + 1; x += 4) {
          const uint32_t* m4 = zm + x + O;
          const uint32_t* s4 = zs + x + O;
          const __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m4));
          const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s4));
          int32_t w4;
          std::memcpy(&w4, w->win + x + O, 4);
          const __m128i cwv = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(w4), zero), zero);
          const __m128i inside = _mm_cmpgt_epi32(cwv, zero);
          const __m128i keepv = _mm_or_si128(_mm_and_si128(inside, keep1), _mm_andnot_si128(inside, keep0));
          const __m128i a = _mm_and_si128(_mm_setr_epi32(int(pk[m4[0] & 0xFF]), int(pk[m4[1] & 0xFF]),
                                                         int(pk[m4[2] & 0xFF]), int(pk[m4[3] & 0xFF])),
                                          keepv);
          const __m128i b = _mm_setr_epi32(int(operand[s4[0] & 0xFF]), int(operand[s4[1] & 0xFF]),
                                           int(operand[s4[2] & 0xFF]), int(operand[s4[3] & 0xFF]));
          const __m128i blank = _mm_cmpeq_epi32(mv, zero);
          const __m128i layer = _mm_or_si128(_mm_and_si128(blank, five),
                                             _mm_andnot_si128(blank, _mm_and_si128(_mm_srli_epi32(mv, 17), seven)));
          const __m128i key = _mm_or_si128(layer, _mm_and_si128(inside, _mm_set1_epi32(8)));
          __m128i use = zero;
          for (int k = 0; k < keyCount; k++) use = _mm_or_si128(use, _mm_cmpeq_epi32(key, _mm_set1_epi32(keys[k])));
          __m128i v;
          if constexpr (SUBTRACT) {
            const __m128i d = _mm_sub_epi32(_mm_or_si128(a, bit5), b);
            const __m128i m = _mm_srli_epi32(_mm_and_si128(d, bit5), 5);
            v = _mm_and_si128(d, _mm_sub_epi32(_mm_slli_epi32(m, 5), m));
            if constexpr (HALF) {
              const __m128i noSub = _mm_cmpeq_epi32(sv, zero);
              const __m128i vh = _mm_and_si128(_mm_srli_epi32(v, 1), f5);
              v = _mm_or_si128(_mm_andnot_si128(noSub, vh), _mm_and_si128(noSub, v));
            }
          } else {
            const __m128i sum = _mm_add_epi32(a, b);
            const __m128i m = _mm_srli_epi32(_mm_and_si128(sum, bit5), 5);
            v = _mm_and_si128(_mm_or_si128(sum, _mm_sub_epi32(_mm_slli_epi32(m, 5), m)), f5);
            if constexpr (HALF) {
              const __m128i noSub = _mm_cmpeq_epi32(sv, zero);
              const __m128i vh = _mm_and_si128(_mm_srli_epi32(sum, 1), f5);
              v = _mm_or_si128(_mm_andnot_si128(noSub, vh), _mm_and_si128(noSub, v));
            }
          }
          const __m128i c = _mm_or_si128(_mm_and_si128(use, v), _mm_andnot_si128(use, a));
          if (fullBrightness) {
            // Blue, green, red bytes of 5-bit values, each widened as v << 3 | v >> 2.
            const __m128i t = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 20), c31),
                                                         _mm_and_si128(_mm_srli_epi32(c, 2), g8)),
                                           _mm_slli_epi32(_mm_and_si128(c, c31), 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                             _mm_or_si128(_mm_slli_epi32(t, 3), _mm_and_si128(_mm_srli_epi32(t, 2), low3)));
          } else {
            _mm_store_si128(reinterpret_cast<__m128i*>(result), c);
            for (int k = 0; k < 4; k++) out[x + k] = packed_out(lut, result[k]);
          }
        }
      }
#endif
      for (; x <= x1; x++) {
        const uint32_t code = zm[x + O];
        const int cw = w->win[x + O];
        const uint32_t layer = code ? (code >> 17) & 7 : 5;
        uint32_t c = pk[code & 0xFF] & keep[cw];
        if (on[cw][layer]) {
          const uint32_t sc = zs[x + O];
          c = packed_math(c, sc ? pk[sc & 0xFF] : fixed, SUBTRACT, HALF && sc);
        }
        out[x] = packed_out(lut, c);
      }
    };
    if (subtract) {
      if (half) run.template operator()<true, true>(); else run.template operator()<true, false>();
    } else {
      if (half) run.template operator()<false, true>(); else run.template operator()<false, false>();
    }
    return;
  }
  for (int x = x0; x <= x1; x++) {
    const uint32_t code = zm[x + O];
    const int cw = w->win[x + O];
    uint32_t c = clipIn[cw] ? 0 : (code & kDirect) ? pack_colour(code & 0x7FFF) : pk[code & 0xFF];
    const uint32_t layer = code ? (code >> 17) & 7 : 5;
    if (mathIn[cw] && ((mathLayers >> layer) & 1)) {
      uint32_t operand = fixed;
      bool halve = half;
      if (useSub) {
        const uint32_t sc = zs[x + O];
        if (sc) {
          operand = (sc & kDirect) ? pack_colour(sc & 0x7FFF) : pk[sc & 0xFF];
        } else {
          halve = false;
        }
      }
      c = packed_math(c, operand, subtract, halve);
    }
    out[x] = packed_out(lut, c);
  }
}

}  // namespace

namespace {
void draw_line_output(Ppu* p, int line) {
  if ((p->renderFlags & kPpuRenderPerLayer) && ppu_per_layer_handles(p))
    ppu_draw_line_per_layer(p, line);
  else
    ppu_draw_whole_line_legacy(p, line);
}

// A line whose INIDISP or CGRAM changed part-way (see Ppu::span): drawn
// once for each span, as things stood there, each span's columns kept from
// its own drawing. The last span shows its own INIDISP, not a value
// written since (a line drawn after its HDMA point, behind an interrupt
// handler, finds the next line's).
void draw_line_in_spans(Ppu* p, int line) {
  const int x0 = -int(p->wsLeft), x1 = 255 + int(p->wsRight);
  uint32_t* out = reinterpret_cast<uint32_t*>(row_ptr(p, line)) + p->wsSpace;
  static uint32_t kept[kPpuLineSize];
  const uint8_t now = p->inidisp;
  const int n = p->spanCount;
  // CGRAM as the line's left end found it, then each span's word back in.
  for (int s = n - 1; s > 0; s--)
    if (p->span[s].cgIndex >= 0) p->cgram[p->span[s].cgIndex] = p->span[s].cgOld;
  for (int s = 0; s + 1 < n; s++) {
    if (p->span[s].cgIndex >= 0) p->cgram[p->span[s].cgIndex] = p->span[s].cgNew;
    const int from = std::max(x0, int(p->span[s].x)), to = std::min(x1 + 1, int(p->span[s + 1].x));
    if (from >= to) continue;
    p->inidisp = p->span[s].inidisp;
    draw_line_output(p, line);
    std::memcpy(kept + from + kPpuLineOrigin, out + from, sizeof(uint32_t) * size_t(to - from));
  }
  if (p->span[n - 1].cgIndex >= 0) p->cgram[p->span[n - 1].cgIndex] = p->span[n - 1].cgNew;
  p->inidisp = p->span[n - 1].inidisp;
  draw_line_output(p, line);
  p->inidisp = now;
  const int end = std::min(x1 + 1, int(p->span[n - 1].x));
  if (end > x0) std::memcpy(out + x0, kept + x0 + kPpuLineOrigin, sizeof(uint32_t) * size_t(end - x0));
}
}  // namespace

void ppu_runLine(Ppu* p, int line) {
  if (!p || line < 0 || line > 239) return;
  if (p->spriteHistoryLine < 0 || p->spriteHistoryLine >= line) sprite_history(p, line);
  if (line == 0) {
    int size = p->mosaic >> 4;
    if (p->mosaicTableSize != size) {
      for (int y = 0; y < 256; y++) p->mosaicTable[y] = uint8_t(y - y % (size + 1));
      p->mosaicTableSize = uint8_t(size);
    }
    p->oddFrame ^= 1;
    p->mosaicStartLine = 1;
    p->timeOver = 0;
    p->rangeOver = 0;
    p->spanLine = 0;
    return;
  }
  build_brightness(p);
  // Only a line that drew sprites leaves anything to clear, and only where
  // its slivers lay.
  static const auto kEmptyLine = [] {
    struct Line {
      uint16_t v[kPpuLineSize];
    } l{};
    for (uint16_t& v : l.v) v = 0x0500;
    return l;
  }();
  if (!p->objLineEmpty) {
    std::memcpy(p->objLine, kEmptyLine.v, sizeof p->objLine);
    p->objLineEmpty = 1;
  } else if (p->lineHasSprites && p->objDirtyLo < p->objDirtyHi) {
    std::memcpy(p->objLine + p->objDirtyLo, kEmptyLine.v, sizeof(uint16_t) * size_t(p->objDirtyHi - p->objDirtyLo));
  }
  p->objDirtyLo = kPpuLineSize;
  p->objDirtyHi = 0;
  p->lineHasSprites = 0;
  if (p->overlayPixels[4]) std::memset(p->objCaptureLine, 0, sizeof p->objCaptureLine);
  if (!(p->inidisp & 0x80)) evaluate_sprites(p, line);
  // A row must hold 256 + 2 x the extra space; a binding too narrow for the
  // widescreen settings is not drawn into.
  if (p->pixels && size_t(256 + 2 * p->wsSpace) * 4 <= p->pitch && p->wsLeft <= p->wsSpace &&
      p->wsRight <= p->wsSpace && p->wsSpace <= kPpuMaxExtra) {
    if (p->spanLine == line)
      draw_line_in_spans(p, line);
    else
      draw_line_output(p, line);
  }
  p->spanLine = 0;
  if (p->m7HdPixels) PpuDrawMode7HdLine(p, line);
}
