// Helpers shared by the PPU's renderers (per-pixel, per-layer, HD Mode 7):
// bit-plane expansion, tilemap addressing, window register fields.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/host.h"
#include "snes/ppu/ppu.h"

namespace ppu_detail {

// Set by tests: the per-pixel renderer skips its caches and fast paths and
// takes the plain ones, which the fast paths must match bit for bit; the
// caches are left as they are.
extern bool g_ppu_reference_paths;

// Whether the fast paths take the host's 256-bit vector instructions
// (AVX2), as found at start; tests clear it to run the 128-bit forms.
extern bool g_ppu_wide_vectors;

#define HALVEX_PPU_WIDE HALVEX_HOST_AVX2

// The 256-bit loops (ppu_wide.cpp), called only while g_ppu_wide_vectors
// holds. Each takes whole groups of eight columns and returns how many it
// took; the caller does the rest.
// out[i] = pal[codes[i] & 0xFF].
int wide_palette_row(uint32_t* out, const uint32_t* codes, int n, const uint32_t* pal);
int wide_palette_row16(uint32_t* out, const uint16_t* codes, int n, const uint32_t* pal);
// Mode 7 columns over a plane that repeats: each column steps the plane
// position (planeX, planeY, moved along) by (stepX, stepY) and takes the
// texel there, base | texel, or 0 for texel 0.
int wide_m7_plane(uint32_t* out, int n, const uint16_t* vram, int32_t& planeX, int32_t& planeY, int32_t stepX,
                  int32_t stepY, uint32_t base);
// `tiles` 8x8 character rows (bpp 2, 4 or 8) of one map row, side by side:
// the map entries at map columns column, column + 1, ... (wrapping at 64;
// columns 32-63 on the right screen), word screen0 / screen1 + column % 32;
// each row's words from rowPlain (rowFlipped for a vertical flip) plus the
// tile's part, 15 bits. Codes are codeBase[entry bits 10-13] + pixel, 0
// for pixel 0 or a zero base; stored as 32-bit codes at dst. Leaves the
// caller at most two rows; where `room` rows fit at dst, a last group may
// spill past `tiles` (with the next map columns' rows).
int wide_tile_rows(int bpp, void* dst, int tiles, int room, const uint16_t* vram, uint32_t screen0, uint32_t screen1,
                   uint32_t column, uint32_t rowPlain, uint32_t rowFlipped, const uint32_t* codeBase);
// The same rows (BPP bits per pixel) as 16-bit codes merged into
// dst[0, count) by their maximum, dst[0] taking column `lead` (0-7) of the
// first row; each code's base has a low byte that stays below 256 with any
// pixel added.
template <int BPP>
void wide_tile_rows16(uint16_t* dst, int lead, int count, const uint16_t* vram, uint32_t screen0, uint32_t screen1,
                      uint32_t column, uint32_t rowPlain, uint32_t rowFlipped, const uint32_t* codeBase);
// Decoded 8x8 tiles of one layer's map row, all eight character rows of
// each, kept from line to line and from frame to frame by the per-pixel
// renderer (band_line in ppu_render.cpp) while VRAM takes no write. Its key: the VRAM, its write
// count (g_ppu_vram_writes), the row's two screens' map words (32-word
// aligned), the character base and the mode's code bases
// (codeBase[entry bits 10-13], as wide_tile_rows takes them). Column c
// (bit c of `valid`) holds its tile's eight rows of codes: row r, map
// pixel x at codes[r][kPad + x], columns 0-31 again at pixels 512-767.
struct TileBand {
  static constexpr int kPad = kPpuLineOrigin;
  static constexpr int kStride = kPad + 512 + 256;
  const uint16_t* vram;
  uint64_t writes;
  uint32_t screen0, screen1, charBase;
  const uint32_t* codeBase;
  uint64_t valid;
  alignas(32) uint32_t codes[8][kStride];
};
// Decodes the band's columns set in `columns` (bpp 2, 4 or 8) from VRAM.
void wide_band_update(int bpp, TileBand& band, const uint16_t* vram, uint64_t columns);
// The per-pixel renderer's screen codes (all below 2^31, so that a signed
// maximum orders them): z[i] = the largest of srcs[0..k-1][i];
// z[i] = src[i] (first) or the larger of z[i] and src[i], src taken as 0
// where win (may be null) is set; and the sprite line's codes (0x0500
// none; rank ranks[v >> 14], layer bits 8-11, colour bits 0-7) merged the
// same way.
int wide_max_rows(uint32_t* z, const uint32_t* const* srcs, int k, int n);
// A window test's columns x0 to x0 + n - 1 (all within 0-255) into
// win[x0, x0 + n): table[in1 | in2 << 1], in1 (in2) whether the column lies
// in window 1 (2) of edges wh[0]-wh[1] (wh[2]-wh[3]), flipped by inv1 (inv2).
int wide_window_row(uint8_t* win, int x0, int n, const uint8_t* wh, bool inv1, bool inv2, const uint8_t* table);
int wide_merge_row(uint32_t* z, const uint32_t* src, const uint8_t* win, int n, bool first);
int wide_sprite_merge(uint32_t* z, const uint16_t* obj, const uint8_t* win, const uint8_t* ranks, int n);
// Colour math with the sub screen's colours at full brightness: main codes
// zm, sub codes zs, colour-window states win; pk the packed CGRAM colours,
// operand the same with entry 0 the fixed colour; bit (state << 3 | layer)
// of `on` says where math applies, keep0/keep1 mask the colour outside and
// inside the colour window (0 clips to black).
int wide_math_row(bool subtract, bool half, uint32_t* out, const uint32_t* zm, const uint32_t* zs, const uint8_t* win, int n,
                  const uint32_t* pk, const uint32_t* operand, uint32_t on, uint32_t keep0, uint32_t keep1);

inline uint32_t expand5(uint32_t v) { return (v << 3) | (v >> 2); }

inline int mod_pos(int a, int m) {
  int r = a % m;
  return r < 0 ? r + m : r;
}

// Bit-plane byte expanded to eight pixel bytes, leftmost pixel (bit 7) in
// the lowest byte; the second table is mirrored for horizontal flips.
struct PlaneTables {
  uint64_t normal[256], flipped[256];
  constexpr PlaneTables() : normal{}, flipped{} {
    for (int b = 0; b < 256; b++)
      for (int i = 0; i < 8; i++) {
        if ((b >> (7 - i)) & 1) normal[b] |= uint64_t(1) << (8 * i);
        if ((b >> i) & 1) flipped[b] |= uint64_t(1) << (8 * i);
      }
  }
};
inline constexpr PlaneTables kPlanes;

// Eight pixels of one character row (bpp 2, 4 or 8), one byte each, the
// leftmost first; addr is the word of planes 0-1.
inline uint64_t decode_char_row(const Ppu* p, uint32_t addr, int bpp, bool hflip) {
  const uint64_t* t = hflip ? kPlanes.flipped : kPlanes.normal;
  uint64_t px8 = 0;
  for (int k = 0; k < bpp / 2; k++) {
    uint16_t wv = p->vram[(addr + 8 * k) & 0x7FFF];
    px8 |= t[wv & 0xFF] << (2 * k) | t[wv >> 8] << (2 * k + 1);
  }
  return px8;
}

// Word address of the map entry covering pixel (x, y) of a layer's map.
inline uint32_t map_address(uint16_t mapBase, uint8_t sc, int tileW, int tileH, int x, int y) {
  int mx = (x >> (tileW == 16 ? 4 : 3)) & 63, my = (y >> (tileH == 16 ? 4 : 3)) & 63;
  uint32_t a = mapBase + ((my & 31) << 5) + (mx & 31);
  if ((mx & 32) && (sc & 1)) a += 0x400;
  if ((my & 32) && (sc & 2)) a += (sc & 1) ? 0x800 : 0x400;
  return a & 0x7FFF;
}
// The same addresses along one map row y: only the column part changes.
struct MapRow {
  uint32_t rowBase, right;
  int shX;
  MapRow(uint16_t mapBase, uint8_t sc, int tileW, int tileH, int y) {
    shX = tileW == 16 ? 4 : 3;
    const int my = (y >> (tileH == 16 ? 4 : 3)) & 63;
    rowBase = mapBase + ((my & 31) << 5);
    if ((my & 32) && (sc & 2)) rowBase += (sc & 1) ? 0x800 : 0x400;
    right = (sc & 1) ? 0x400 : 0;
  }
  uint32_t address(int x) const {
    const int mx = (x >> shX) & 63;
    return (rowBase + (mx & 31) + ((mx & 32) ? right : 0)) & 0x7FFF;
  }
};
inline uint16_t map_entry(const Ppu* p, uint16_t mapBase, uint8_t sc, int tileW, int tileH, int x, int y) {
  return p->vram[map_address(mapBase, sc, tileW, tileH, x, y)];
}

// W12SEL/W34SEL/WOBJSEL nibble and WBGLOG/WOBJLOG logic of a layer
// (0-3 BG, 4 sprites, 5 colour window).
inline uint8_t window_nibble(const Ppu* p, int layer) {
  switch (layer) {
    case 0: return p->w12sel & 15;
    case 1: return p->w12sel >> 4;
    case 2: return p->w34sel & 15;
    case 3: return p->w34sel >> 4;
    case 4: return p->wobjsel & 15;
    default: return p->wobjsel >> 4;
  }
}
inline int window_logic(const Ppu* p, int layer) {
  if (layer < 4) return (p->wbglog >> (2 * layer)) & 3;
  if (layer == 4) return p->wobjlog & 3;
  return (p->wobjlog >> 2) & 3;
}

// The first column of the mosaic block holding n (blocks from `start`).
inline int mosaic_start(int n, int start, int size) { return n - mod_pos(n - start, size + 1); }

// Screen column of a Mode 7 layer (0 BG1, 1 BG2) after its mosaic and the
// horizontal flip.
inline int m7_column(const Ppu* p, int layer, int x) {
  int size = p->mosaic >> 4;
  if (((p->mosaic >> layer) & 1) && size > 0) x -= mod_pos(x, size + 1);
  return (p->m7sel & 1) ? 255 - x : x;
}
// Colour byte of the Mode 7 plane at column cx of the line whose start was
// set by ppu_m7_line_start; -1 where the plane is transparent outside the map.
// m7_texel_at takes the plane position (px, py) of the column itself.
// The settings byte is M7SEL (taken once by loops over a line).
inline int m7_texel_at(const uint16_t* vram, uint8_t m7sel, int32_t px, int32_t py) {
  uint32_t tile;
  if ((m7sel & 0x80) && (((px >> 8) & ~1023) || ((py >> 8) & ~1023))) {
    if (!(m7sel & 0x40)) return -1;
    tile = 0;
  } else {
    // The map wraps at 1,024 pixels.
    tile = vram[((py >> 11) & 127) << 7 | ((px >> 11) & 127)] & 0xFF;
  }
  return vram[(tile * 64 + ((py >> 8) & 7) * 8 + ((px >> 8) & 7)) & 0x7FFF] >> 8;
}
inline int m7_texel_at(const Ppu* p, int32_t px, int32_t py) { return m7_texel_at(p->vram, p->m7sel, px, py); }
inline int m7_texel(const Ppu* p, int cx) {
  return m7_texel_at(p, int32_t(p->m7matrix[0]) * cx + p->m7StartX, int32_t(p->m7matrix[2]) * cx + p->m7StartY);
}

// Colour math on a main-screen colour (5-bit components): the second
// operand is the sub screen's colour when CGWSEL adds the sub screen and
// `subCode` (drawn when `subDrawn`) holds a colour, else the fixed colour,
// which is then not halved. Components add (up to 62) or subtract down to 0;
// the result says whether CGADSUB's halving applies.
inline bool colour_math(const Ppu* p, uint16_t subCode, bool subDrawn, int& r, int& g, int& b) {
  int r2 = p->fixedColor & 31, g2 = (p->fixedColor >> 5) & 31, b2 = (p->fixedColor >> 10) & 31;
  bool halve = p->cgadsub & 0x40;
  if ((p->cgwsel & 2) && subDrawn && (subCode & 0xFF)) {
    const uint16_t s = p->cgram[subCode & 0xFF];
    r2 = s & 31;
    g2 = (s >> 5) & 31;
    b2 = (s >> 10) & 31;
  } else if (p->cgwsel & 2) {
    halve = false;
  }
  if (p->cgadsub & 0x80) {
    r = r > r2 ? r - r2 : 0;
    g = g > g2 ? g - g2 : 0;
    b = b > b2 ? b - b2 : 0;
  } else {
    r += r2;
    g += g2;
    b += b2;
  }
  return halve;
}

}  // namespace ppu_detail

// CGRAM's 256 output colours (blue, green, red, 0 from the low byte up)
// through a brightness table; the table is kept while CGRAM and the
// brightness table stay the same.
const uint32_t* ppu_out_palette(const Ppu* ppu, const uint8_t* lut);
// Mode 7 start coordinates of the line into m7StartX/m7StartY.
void ppu_m7_line_start(Ppu* ppu, int line);
// The per-layer renderer's line: z-buffers, composition, overlay rows.
void ppu_draw_line_per_layer(Ppu* ppu, int line);
// Whether the per-layer renderer draws this line itself; lines it cannot
// represent (high resolution, interlace, direct colour, modes 4-6) go to
// the per-pixel renderer.
bool ppu_per_layer_handles(const Ppu* ppu);
// Overlay slot active on the line (surface bound, rectangle holds line - 1).
bool ppu_overlay_active(const Ppu* ppu, int slot, int line);
