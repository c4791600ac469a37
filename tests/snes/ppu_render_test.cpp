// Golden lines of the scanline renderer. Every state is set up through the
// PPU ports; every expected pixel is worked out here from the hardware rules
// (tile encoding, colour index, priority order, math, brightness).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "snes/ppu/ppu.h"
#include "snes/ppu/ppu_internal.h"

namespace {

// E(v) * b / 15: a 5-bit component on the 8-bit output at brightness b.
int out8(int v, int b = 15) { return ((v << 3) | (v >> 2)) * b / 15; }

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// The colour stored at CGRAM index i by the fixture: red = i & 31,
// green = i >> 5, so every index has its own colour.
Rgb index_colour(int i, int bright = 15) { return {out8(i & 31, bright), out8(i >> 5, bright), 0}; }
Rgb rgb5(int r, int g, int b, int bright = 15) { return {out8(r, bright), out8(g, bright), out8(b, bright)}; }

struct PpuRender : ::testing::Test {
  Ppu* p = nullptr;
  std::vector<uint8_t> fb = std::vector<uint8_t>(256 * 1024, 0xEE);
  uint8_t shadowHigh[32] = {};

  void SetUp() override {
    p = ppu_init();
    PpuBeginDrawing(p, fb.data(), 1024, 0);
    w(0x00, 0x0F);
    for (int i = 0; i < 256; i++) cg(i, uint16_t((i & 31) | (i >> 5) << 5));
    // All sprites parked off screen (X = 384 counts as -128; X = 256 would
    // still be on the line for the sprite limits).
    for (int i = 0; i < 128; i++) sprite(i, 384, 240, 0, 0);
  }
  void TearDown() override { ppu_free(p); }

  void w(uint8_t reg, uint8_t v) { ppu_write(p, reg, v); }
  void w16(uint8_t reg, uint16_t v) {
    w(reg, uint8_t(v));
    w(reg, uint8_t(v >> 8));
  }
  void vram(uint16_t addr, uint16_t word) {
    w(0x15, 0x80);
    w(0x16, uint8_t(addr));
    w(0x17, uint8_t(addr >> 8));
    w(0x18, uint8_t(word));
    w(0x19, uint8_t(word >> 8));
  }
  void cg(int index, uint16_t colour) {
    w(0x21, uint8_t(index));
    w(0x22, uint8_t(colour));
    w(0x22, uint8_t(colour >> 8));
  }
  // OAM entry i: 9-bit x, y, tile, attribute byte; size bit in the high table.
  void sprite(int i, int x, int y, uint8_t tile, uint8_t attr, bool large = false) {
    w(0x02, uint8_t(i * 2));
    w(0x03, 0);
    w(0x04, uint8_t(x));
    w(0x04, uint8_t(y));
    w(0x04, tile);
    w(0x04, attr);
    uint8_t hi = shadowHigh[i >> 2];
    int sh = (i & 3) * 2;
    hi = uint8_t((hi & ~(3 << sh)) | (((x >> 8) & 1) | (large ? 2 : 0)) << sh);
    // High-table byte k is written as part of the pair k & ~1, k | 1.
    shadowHigh[i >> 2] = hi;
    int k = i >> 2;
    w(0x02, uint8_t(k >> 1));
    w(0x03, 1);
    w(0x04, shadowHigh[k & ~1]);
    w(0x04, shadowHigh[k | 1]);
  }
  // One pixel row of a tile: px[i] is the pixel at column i (left first).
  void tile_row(uint16_t charBase, int tile, int row, int bpp, const int* px) {
    for (int pair = 0; pair < bpp / 2; pair++) {
      uint16_t word = 0;
      for (int i = 0; i < 8; i++) {
        word |= uint16_t(((px[i] >> (2 * pair)) & 1) << (7 - i));
        word |= uint16_t(((px[i] >> (2 * pair + 1)) & 1) << (15 - i));
      }
      vram(uint16_t(charBase + tile * 4 * bpp + row + 8 * pair), word);
    }
  }
  // A tile whose every pixel is value v.
  void solid_tile(uint16_t charBase, int tile, int bpp, int v) {
    int px[8];
    for (int& x : px) x = v;
    for (int r = 0; r < 8; r++) tile_row(charBase, tile, r, bpp, px);
  }
  void map(uint16_t mapBase, int col, int row, uint16_t entry) {
    vram(uint16_t(mapBase + row * 32 + col), entry);
  }
  // Every line the per-pixel renderer draws is drawn again by the per-layer
  // renderer, which must give the same 256 pixels.
  std::vector<uint8_t> layered = std::vector<uint8_t>(256 * 1024);
  void run(int line) {
    ppu_runLine(p, line);
    if (line < 1 || line > 224 || (p->renderFlags & kPpuRenderPerLayer) || !ppu_per_layer_handles(p)) return;
    uint8_t* saved = p->pixels;
    p->pixels = layered.data();
    ppu_draw_line_per_layer(p, line);
    p->pixels = saved;
    const size_t row = size_t(line - 1) * 1024;
    for (int x = 0; x < 256; x++)
      if (std::memcmp(&fb[row + 4 * size_t(x)], &layered[row + 4 * size_t(x)], 4)) {
        ADD_FAILURE() << "per-layer renderer differs at line " << line << " x " << x << " (mode "
                      << (p->bgmode & 7) << ")";
        break;
      }
  }
  void frame_to(int line) {
    run(0);
    for (int l = 1; l <= line; l++) run(l);
  }
  Rgb px(int line, int x) const {
    const uint8_t* q = &fb[size_t(line - 1) * 1024 + size_t(x) * 4];
    EXPECT_EQ(q[3], 0);
    return {q[2], q[1], q[0]};
  }
};

// One tile pattern per background mode on BG1: the colour index follows the
// layer's bit depth (2, 4, 8 bpp) and palette, zero pixels show the backdrop,
// and modes 5 and 6 show every odd pixel of 16-pixel-wide tiles.
TEST_F(PpuRender, TilePatternPerMode) {
  struct Case {
    int mode, bpp;
    bool hires;
  };
  const Case cases[] = {{0, 2, false}, {1, 4, false}, {2, 4, false}, {3, 8, false},
                        {4, 8, false}, {5, 4, true},  {6, 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TearDown();
    std::memset(shadowHigh, 0, sizeof shadowHigh);
    SetUp();
    const int mask = (1 << c.bpp) - 1;
    int left[8], right[8];
    for (int i = 0; i < 8; i++) {
      left[i] = (i * 5 + 1) & mask;  // includes a zero at i = 3 for 2 bpp
      right[i] = (i * 3 + 2) & mask;
    }
    left[6] = 0;
    w(0x05, uint8_t(c.mode));
    w(0x07, 0x04);   // BG1 map at $0400
    w(0x0B, 0x01);   // BG1 characters at $1000
    w(0x2C, 0x01);
    const int pal = 2;
    // Line 1 shows map row 1 + the vertical scroll.
    tile_row(0x1000, 4, 1, c.bpp, left);
    tile_row(0x1000, 5, 1, c.bpp, right);
    map(0x0400, 0, 0, uint16_t(4 | pal << 10));
    map(0x0400, 1, 0, uint16_t(5 | pal << 10));
    frame_to(1);
    auto expect_index = [&](int v) {
      if (!v) return 0;
      if (c.bpp == 2) return v + pal * 4;
      if (c.bpp == 4) return v + pal * 16;
      return v;
    };
    for (int x = 0; x < 16; x++) {
      int v;
      if (!c.hires) {
        v = x < 8 ? left[x] : right[x - 8];
      } else {
        int tx = 2 * x + 1;  // main screen of high resolution: x = 2x + 1
        // entry 4 covers tx 0-15 (tiles 4, 5), entry 5 covers 16-31 (5, 6)
        v = tx < 8 ? left[tx] : tx < 16 ? right[tx - 8] : tx < 24 ? right[tx - 16] : 0;
      }
      EXPECT_EQ(px(1, x), index_colour(expect_index(v))) << "x=" << x;
    }
  }
}

TEST_F(PpuRender, Mode0UsesPerLayerPaletteBlocks) {
  w(0x05, 0);
  w(0x0A, 0x08);  // BG4 map at $0800
  w(0x0C, 0x20);  // BG4 characters at $2000
  w(0x2C, 0x08);
  solid_tile(0x2000, 1, 2, 3);
  map(0x0800, 0, 0, uint16_t(1 | 1 << 10));
  frame_to(1);
  EXPECT_EQ(px(1, 0), index_colour(3 + 4 + 96));
}

// 16x16 tiles use tile+1 right and tile+16 below; flips mirror the halves.
TEST_F(PpuRender, BigTilesAndFlips) {
  w(0x05, 0x11);  // mode 1, BG1 16x16
  w(0x07, 0x04);
  w(0x0B, 0x01);
  w(0x2C, 0x01);
  solid_tile(0x1000, 0x20, 4, 1);
  solid_tile(0x1000, 0x21, 4, 2);
  solid_tile(0x1000, 0x30, 4, 3);
  solid_tile(0x1000, 0x31, 4, 4);
  map(0x0400, 0, 0, 0x20);
  map(0x0400, 1, 0, uint16_t(0x20 | 0xC000));  // both flips
  frame_to(9);
  EXPECT_EQ(px(1, 0), index_colour(1));
  EXPECT_EQ(px(1, 8), index_colour(2));
  EXPECT_EQ(px(9, 0), index_colour(3));
  EXPECT_EQ(px(9, 8), index_colour(4));
  EXPECT_EQ(px(1, 16), index_colour(4));
  EXPECT_EQ(px(1, 24), index_colour(3));
  EXPECT_EQ(px(9, 16), index_colour(2));
}

// Screen sizes: with BGnSC bit 0 the second 32-column screen is $400 words
// further; without it the map repeats after 256 pixels.
TEST_F(PpuRender, ScreenSizesAndScroll) {
  w(0x05, 1);
  w(0x0B, 0x01);
  w(0x2C, 0x01);
  solid_tile(0x1000, 1, 4, 1);
  solid_tile(0x1000, 2, 4, 2);
  solid_tile(0x1000, 3, 4, 3);
  map(0x0400, 0, 0, 1);
  map(0x0800, 0, 0, 2);  // second screen
  map(0x0C00, 0, 0, 3);  // third screen (below, with both bits)
  struct Case {
    uint8_t sc;
    int hs, vs;
    int index;
  };
  // Scrolling by 256 moves to the screen to the right or below, when the
  // map has one; otherwise the same screen repeats.
  const Case cases[] = {{0x04, 256, 0, 1}, {0x05, 256, 0, 2}, {0x07, 0, 256, 3},
                        {0x06, 256, 256, 2}, {0x05, 0, 256, 1}};
  for (const Case& c : cases) {
    w(0x07, c.sc);
    w16(0x0D, uint16_t(c.hs));
    w16(0x0E, uint16_t(c.vs));
    frame_to(1);
    EXPECT_EQ(px(1, 0), index_colour(c.index)) << int(c.sc);
  }
}

// Priorities of mode 1: BG2 tiles with the priority bit cover BG1 without
// it; sprites of priority 2 sit between; the BG3 priority bit (BGMODE bit 3)
// brings BG3 priority-1 tiles in front of everything.
TEST_F(PpuRender, Mode1PriorityOrder) {
  w(0x07, 0x04);
  w(0x08, 0x08);
  w(0x09, 0x0C);
  w(0x0B, 0x21);  // BG1 chars $1000, BG2 $2000
  w(0x0C, 0x03);  // BG3 chars $3000
  solid_tile(0x1000, 1, 4, 1);
  solid_tile(0x2000, 1, 4, 2);
  solid_tile(0x3000, 1, 2, 3);
  solid_tile(0x0000, 0, 4, 5);  // sprite tile 0
  for (int c = 0; c < 4; c++) {
    map(0x0400, c, 0, 1);                      // BG1, priority 0
    map(0x0800, c, 0, uint16_t(1 | 0x2000));   // BG2, priority 1
    map(0x0C00, c, 0, uint16_t(1 | 0x2000));   // BG3, priority 1
  }
  sprite(0, 8, 0, 0, 0x20);  // priority 2, palette 0
  w(0x2C, 0x17);
  struct Case {
    uint8_t bgmode, tm;
    int x;
    int index;
  };
  const Case cases[] = {
      {0x01, 0x03, 0, 2 + 0},      // BG2·1 over BG1·0
      {0x01, 0x01, 0, 1},          // BG1 alone
      {0x01, 0x13, 8, 2},          // BG2·1 is in front of OBJ2
      {0x01, 0x05, 0, 1},          // BG1·0 over BG3·1 without the BG3 bit
      {0x09, 0x17, 0, 3},          // BG3·1 in front with the BG3 bit
      {0x09, 0x17, 8, 3},
  };
  for (const Case& c : cases) {
    w(0x05, c.bgmode);
    w(0x2C, c.tm);
    frame_to(1);
    EXPECT_EQ(px(1, c.x), index_colour(c.index)) << int(c.bgmode) << " " << int(c.tm);
  }
  // OBJ3 is in front of BG2·1.
  sprite(0, 8, 0, 0, 0x30);
  w(0x05, 0x01);
  w(0x2C, 0x13);
  frame_to(1);
  EXPECT_EQ(px(1, 8), index_colour(0x80 + 5));
  EXPECT_EQ(px(1, 0), index_colour(2));
}

// Every OBSEL size pair, small and large: the sprite covers exactly its
// width in columns and its height in lines (sizes 6 and 7 are not square).
TEST_F(PpuRender, SpriteSizes) {
  const int sizes[8][2][2] = {{{8, 8}, {16, 16}},   {{8, 8}, {32, 32}},   {{8, 8}, {64, 64}},
                              {{16, 16}, {32, 32}}, {{16, 16}, {64, 64}}, {{32, 32}, {64, 64}},
                              {{16, 32}, {32, 64}}, {{16, 32}, {32, 32}}};
  for (int t = 0; t < 256; t++) solid_tile(0x0000, t, 4, 1);
  w(0x2C, 0x10);
  for (int sel = 0; sel < 8; sel++) {
    for (int large = 0; large < 2; large++) {
      const int width = sizes[sel][large][0], height = sizes[sel][large][1];
      w(0x01, uint8_t(sel << 5));
      sprite(0, 20, 10, 0, 0x02, large);  // palette 1
      frame_to(11 + height);
      SCOPED_TRACE(sel * 2 + large);
      Rgb on = index_colour(0x80 + 16 + 1), off = index_colour(0);
      EXPECT_EQ(px(11, 20), on);
      EXPECT_EQ(px(11, 20 + width - 1), on);
      EXPECT_EQ(px(11, 19), off);
      EXPECT_EQ(px(11, 20 + width), off);
      EXPECT_EQ(px(10 + height, 20), on);
      EXPECT_EQ(px(11 + height, 20), off);
      EXPECT_EQ(px(10, 20), off);
    }
  }
}

// Sprite pixels: 4-bit colour + palette × 16 + $80; flips; the second name
// table; a 9-bit X near 512 places the sprite left of column 0.
TEST_F(PpuRender, SpriteTilesFlipsAndPosition) {
  w(0x2C, 0x10);
  w(0x01, 0x08 | 0x01 | (3 << 5));  // base $2000, second table +$2000 ... sizes 16/32
  int row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  tile_row(0x2000, 0x00, 0, 4, row);      // tile 0 row 0
  tile_row(0x2000, 0x01, 0, 4, row);      // tile 1 row 0 (right half)
  solid_tile(0x2000, 0x10, 4, 9);         // tile $10 = lower half
  solid_tile(0x4000, 0x00, 4, 10);  // second table: base + ((1 + 1) << 12)
  sprite(0, 40, 0, 0x00, 0x0E);              // palette 7, small 16x16
  sprite(1, 80, 0, 0x00, 0x4E);              // horizontal flip
  sprite(2, 120, 0, 0x00, 0x8E);             // vertical flip
  sprite(3, 160, 0, 0x00, 0x0F);             // second name table
  sprite(4, 512 - 4, 0, 0x00, 0x0E);         // X = 508: drawn at -4
  frame_to(16);
  const int base = 0x80 + 7 * 16;
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(px(1, 40 + i), index_colour(base + row[i]));
    EXPECT_EQ(px(1, 48 + i), index_colour(base + row[i]));
    EXPECT_EQ(px(1, 80 + 15 - i), index_colour(base + row[i]));
  }
  EXPECT_EQ(px(9, 40), index_colour(base + 9));
  EXPECT_EQ(px(16, 120), index_colour(base + row[0]));  // last line shows row 0
  EXPECT_EQ(px(1, 120), index_colour(base + 9));
  EXPECT_EQ(px(1, 160), index_colour(base + 10));
  EXPECT_EQ(px(1, 0), index_colour(base + row[4]));
  EXPECT_EQ(px(1, 11), index_colour(base + row[7]));
  EXPECT_EQ(px(1, 12), index_colour(0));
}

TEST_F(PpuRender, SpriteAtNineBitX300IsOffscreenUnlessWide) {
  w(0x2C, 0x10);
  for (int t = 0; t < 256; t++) solid_tile(0, t, 4, 1);
  w(0x01, 2 << 5);  // 8 / 64
  sprite(0, 300, 0, 0, 0);
  frame_to(1);
  for (int x = 0; x < 256; x += 51) EXPECT_EQ(px(1, x), index_colour(0));
  sprite(0, 0x1D0, 0, 0, 0, true);  // 464 - 512 = -48, 64 wide
  frame_to(1);
  EXPECT_EQ(px(1, 15), index_colour(0x81));
  EXPECT_EQ(px(1, 16), index_colour(0));
}

// Range and time limits and their STAT77 flags; render flags bit 3 lifts them.
TEST_F(PpuRender, SpriteLimits) {
  w(0x2C, 0x10);
  solid_tile(0, 0, 4, 1);
  for (int i = 0; i < 33; i++) sprite(i, i * 7, 0, 0, uint8_t((i == 0) ? 0x02 : 0));
  frame_to(1);
  EXPECT_EQ(ppu_read(p, 0x3E) & 0xC0, 0x40);
  // 32 sprites are drawn: sprite 32 at x = 224 is not.
  EXPECT_EQ(px(1, 231), index_colour(0));
  EXPECT_EQ(px(1, 0), index_colour(0x91));

  PpuBeginDrawing(p, fb.data(), 1024, kPpuRenderNoSpriteLimits);
  frame_to(1);
  EXPECT_EQ(ppu_read(p, 0x3E) & 0xC0, 0x00);
  EXPECT_EQ(px(1, 231), index_colour(0x81));
  PpuBeginDrawing(p, fb.data(), 1024, 0);

  // 18 sprites of 16x16 = 36 slivers: the 35th sets time over. Slivers are
  // fetched from the last sprite found back to the first, so the first
  // sprite's (sprite 0) slivers are the ones lost.
  for (int i = 0; i < 33; i++) sprite(i, 256, 240, 0, 0);
  w(0x01, 3 << 5);  // 16 / 32
  for (int i = 0; i < 18; i++) sprite(i, i * 14, 0, 0, uint8_t(i == 0 ? 0x02 : 0), false);
  frame_to(1);
  EXPECT_EQ(ppu_read(p, 0x3E) & 0xC0, 0x80);
  EXPECT_EQ(px(1, 0), index_colour(0));
  EXPECT_EQ(px(1, 14), index_colour(0x81));
  // Line 0 of the next frame clears both flags.
  run(0);
  EXPECT_EQ(ppu_read(p, 0x3E) & 0xC0, 0x00);
}

// Only the tiles of a sprite on the line are fetched and count towards the
// 34: a 16-pixel sprite at X = -8 or X = 248 fetches one; at X = -16 none,
// nor is it in range. One at X = 256 is in range and its tiles count.
TEST_F(PpuRender, SpriteTilesOffThePictureAreNotCounted) {
  w(0x2C, 0x10);
  w(0x01, 3 << 5);  // 16 / 32
  const struct {
    int edgeX, edgeCount, middleCount;
    uint8_t status;  // STAT77 bits 7-6
  } kCases[] = {
      {-8, 16, 9, 0x00},  {-8, 16, 10, 0x80},  {248, 16, 9, 0x00},
      {248, 16, 10, 0x80}, {-16, 17, 16, 0x00}, {256, 16, 1, 0x00}, {256, 16, 2, 0x80},
      {256, 17, 16, 0xC0},
  };
  for (const auto& c : kCases) {
    for (int i = 0; i < 128; i++) sprite(i, 384, 240, 0, 0);
    for (int i = 0; i < c.edgeCount; i++) sprite(i, c.edgeX & 0x1FF, 0, 0, 0);
    for (int i = 0; i < c.middleCount; i++) sprite(c.edgeCount + i, 100, 0, 0, 0);
    frame_to(1);
    EXPECT_EQ(ppu_read(p, 0x3E) & 0xC0, c.status) << "X " << c.edgeX << ", " << c.middleCount << " in the middle";
  }
}

// Priority rotation: with OAMADDH bit 7 and OAMADDL = $10 the search starts
// at sprite 8, which then wins among overlapping sprites.
TEST_F(PpuRender, SpritePriorityRotation) {
  w(0x2C, 0x10);
  solid_tile(0, 0, 4, 1);
  sprite(0, 50, 0, 0, 0x02);  // palette 1
  sprite(8, 50, 0, 0, 0x04);  // palette 2
  frame_to(1);
  EXPECT_EQ(px(1, 50), index_colour(0x91));
  w(0x02, 0x10);
  w(0x03, 0x80);
  frame_to(1);
  EXPECT_EQ(px(1, 50), index_colour(0xA1));
}

TEST_F(PpuRender, WindowLogic) {
  // Window 1 = [10, 20], window 2 = [15, 30]; BG1 nibble of W12SEL.
  w(0x26, 10);
  w(0x27, 20);
  w(0x28, 15);
  w(0x29, 30);
  struct Case {
    uint8_t sel, log;
    int x;
    bool in;
  };
  const Case cases[] = {
      {0x00, 0, 12, false},  // no window enabled
      {0x02, 0, 10, true},  {0x02, 0, 21, false}, {0x03, 0, 12, false}, {0x03, 0, 25, true},
      {0x08, 0, 30, true},  {0x08, 0, 12, false}, {0x0A, 0, 12, true},  {0x0A, 0, 25, true},
      {0x0A, 1, 12, false}, {0x0A, 1, 17, true},  {0x0A, 2, 17, false}, {0x0A, 2, 12, true},
      {0x0A, 3, 17, true},  {0x0A, 3, 12, false}, {0x0A, 3, 40, true},  {0x0E, 1, 12, true},
  };
  for (const Case& c : cases) {
    w(0x23, c.sel);
    w(0x2A, c.log);
    EXPECT_EQ(ppu_window_contains(p, 0, c.x), c.in) << int(c.sel) << " " << int(c.log) << " " << c.x;
  }
  // The other nibbles and logic fields: BG4, sprites, colour window.
  w(0x24, 0x20);
  w(0x2A, 0x00);
  EXPECT_TRUE(ppu_window_contains(p, 3, 12));
  EXPECT_FALSE(ppu_window_contains(p, 2, 12));
  w(0x25, 0xA0);
  w(0x2B, 0x04);  // colour window: AND
  EXPECT_TRUE(ppu_window_contains(p, 5, 17));
  EXPECT_FALSE(ppu_window_contains(p, 5, 12));
  EXPECT_FALSE(ppu_window_contains(p, 4, 17));
}

// The line renderer masks exactly the columns that the window test names,
// for every enable/invert pattern and logic.
TEST_F(PpuRender, LineWindowMaskMatchesWindowTest) {
  w(0x05, 1);
  w(0x07, 0x04);
  w(0x0B, 0x01);
  solid_tile(0x1000, 1, 4, 1);
  for (int c = 0; c < 32; c++) map(0x0400, c, 1, 1);
  w(0x2C, 0x01);
  w(0x2E, 0x01);
  w(0x26, 30);
  w(0x27, 120);
  w(0x28, 90);
  w(0x29, 200);
  for (uint8_t sel : {0x02, 0x03, 0x08, 0x0C, 0x0A, 0x0B, 0x0E, 0x0F}) {
    for (uint8_t logic = 0; logic < 4; logic++) {
      w(0x23, sel);
      w(0x2A, logic);
      frame_to(9);
      for (int x = 0; x < 256; x++) {
        bool masked = ppu_window_contains(p, 0, x);
        ASSERT_EQ(px(9, x), index_colour(masked ? 0 : 1)) << int(sel) << " " << int(logic) << " x=" << x;
      }
    }
  }
}

// A layer's TMW bit masks it inside its window, showing the layer behind.
TEST_F(PpuRender, MainScreenWindowMasksLayer) {
  w(0x05, 1);
  w(0x07, 0x04);
  w(0x08, 0x08);
  w(0x0B, 0x21);
  solid_tile(0x1000, 1, 4, 1);
  solid_tile(0x2000, 1, 4, 2);
  for (int c = 0; c < 32; c++) {
    map(0x0400, c, 0, uint16_t(1 | 0x2000));
    map(0x0800, c, 0, 1);
  }
  w(0x2C, 0x03);
  w(0x2E, 0x01);
  w(0x23, 0x02);
  w(0x26, 100);
  w(0x27, 109);
  frame_to(1);
  EXPECT_EQ(px(1, 99), index_colour(1));
  EXPECT_EQ(px(1, 100), index_colour(2));
  EXPECT_EQ(px(1, 109), index_colour(2));
  EXPECT_EQ(px(1, 110), index_colour(1));
}

struct MathCase {
  const char* name;
  uint8_t cgwsel, cgadsub;
  uint16_t main, sub;  // BG1 colour, BG2 (sub screen) colour; sub 0xFFFF: none
  uint16_t fixed;
  Rgb expect;
};

// Colour math against the fixed colour and the sub screen; clip to black by
// the colour window; math allowed by the colour window.
TEST_F(PpuRender, ColourMath) {
  auto c15 = [](int r, int g, int b) { return uint16_t(r | g << 5 | b << 10); };
  const MathCase cases[] = {
      {"add fixed", 0x00, 0x01, c15(10, 20, 30), 0xFFFF, c15(5, 5, 5), rgb5(15, 25, 31)},
      {"sub fixed clamps", 0x00, 0x81, c15(10, 20, 30), 0xFFFF, c15(15, 5, 5), rgb5(0, 15, 25)},
      {"half add fixed", 0x00, 0x41, c15(31, 31, 31), 0xFFFF, c15(31, 31, 31), rgb5(31, 31, 31)},
      {"half add fixed 2", 0x00, 0x41, c15(10, 3, 0), 0xFFFF, c15(4, 0, 0), rgb5(7, 1, 0)},
      {"add sub", 0x02, 0x01, c15(10, 1, 0), c15(3, 4, 5), 0, rgb5(13, 5, 5)},
      {"half add sub", 0x02, 0x41, c15(10, 1, 0), c15(3, 4, 5), 0, rgb5(6, 2, 2)},
      {"half sub sub", 0x02, 0xC1, c15(10, 9, 0), c15(3, 4, 5), 0, rgb5(3, 2, 0)},
      {"sub backdrop: fixed, no halving", 0x02, 0x41, c15(10, 1, 0), 0xFFFF, c15(2, 2, 2), rgb5(12, 3, 2)},
      {"layer bit clear", 0x00, 0x02, c15(10, 20, 30), 0xFFFF, c15(5, 5, 5), rgb5(10, 20, 30)},
      {"math never", 0x30, 0x01, c15(10, 20, 30), 0xFFFF, c15(5, 5, 5), rgb5(10, 20, 30)},
      {"clip always, then add", 0xC0, 0x01, c15(10, 20, 30), 0xFFFF, c15(5, 6, 7), rgb5(5, 6, 7)},
  };
  w(0x05, 1);
  w(0x07, 0x04);
  w(0x08, 0x08);
  w(0x0B, 0x21);
  solid_tile(0x1000, 1, 4, 1);
  solid_tile(0x2000, 1, 4, 2);
  map(0x0400, 0, 0, 1);
  map(0x0800, 0, 0, 1);
  w(0x2C, 0x01);
  for (const MathCase& c : cases) {
    SCOPED_TRACE(c.name);
    cg(1, c.main);
    if (c.sub != 0xFFFF) {
      cg(2, c.sub);
      w(0x2D, 0x02);
    } else {
      w(0x2D, 0x00);
    }
    w(0x32, uint8_t(0x20 | (c.fixed & 31)));
    w(0x32, uint8_t(0x40 | ((c.fixed >> 5) & 31)));
    w(0x32, uint8_t(0x80 | ((c.fixed >> 10) & 31)));
    w(0x30, c.cgwsel);
    w(0x31, c.cgadsub);
    frame_to(1);
    EXPECT_EQ(px(1, 0), c.expect);
  }
}

// Sprites with palettes 0-3 never take part in colour math; palettes 4-7
// use the sprite bit of CGADSUB. A sprite window (TMW bit 4) hides them.
TEST_F(PpuRender, SpriteMathAndWindow) {
  w(0x2C, 0x10);
  solid_tile(0, 0, 4, 1);
  cg(0x81, 10);        // palette 0, colour 1: red 10
  cg(0xC1, 12);        // palette 4, colour 1: red 12
  sprite(0, 0, 0, 0, 0x00);
  sprite(1, 16, 0, 0, 0x08);
  w(0x32, 0x20 | 3);   // fixed red 3
  w(0x31, 0x10);       // add on sprites
  frame_to(1);
  EXPECT_EQ(px(1, 0), rgb5(10, 0, 0));
  EXPECT_EQ(px(1, 16), rgb5(15, 0, 0));
  w(0x25, 0x02);       // sprites: window 1
  w(0x26, 0);
  w(0x27, 3);
  w(0x2E, 0x10);
  frame_to(1);
  EXPECT_EQ(px(1, 3), index_colour(0));
  EXPECT_EQ(px(1, 4), rgb5(10, 0, 0));
}

// The colour window decides clipping and math column by column.
TEST_F(PpuRender, ColourWindowRegions) {
  cg(0, 0x0000 | 20);  // backdrop red 20
  w(0x25, 0x20);       // colour window = window 1
  w(0x26, 50);
  w(0x27, 59);
  w(0x32, 0x20 | 5);   // fixed red 5
  w(0x31, 0x20);       // math on the backdrop
  struct Case {
    uint8_t cgwsel;
    int in, out;  // red inside, outside
  };
  const Case cases[] = {
      {0x00, 25, 25}, {0x10, 25, 20}, {0x20, 20, 25}, {0x30, 20, 20},
      {0x70, 20, 0},  {0xB0, 0, 20},  {0xF0, 0, 0},
  };
  for (const Case& c : cases) {
    w(0x30, c.cgwsel);
    frame_to(1);
    EXPECT_EQ(px(1, 55), rgb5(c.in, 0, 0)) << int(c.cgwsel);
    EXPECT_EQ(px(1, 10), rgb5(c.out, 0, 0)) << int(c.cgwsel);
  }
}

TEST_F(PpuRender, BrightnessAndForcedBlank) {
  cg(0, 31 | 1 << 5 | 16 << 10);
  struct Case {
    uint8_t inidisp;
    Rgb expect;
  };
  const Case cases[] = {
      {0x0F, {255, 8, 132}},
      {0x08, {136, 4, 70}},
      {0x00, {0, 0, 0}},
      {0x8F, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    w(0x00, c.inidisp);
    frame_to(1);
    EXPECT_EQ(px(1, 0), c.expect) << int(c.inidisp);
    EXPECT_EQ(px(1, 255), c.expect) << int(c.inidisp);
  }
  EXPECT_EQ(out8(31, 15), 255);
  EXPECT_EQ(out8(1, 15), 8);
  EXPECT_EQ(out8(31, 8), 136);
}

// INIDISP and CGDATA written while line 10 (or the end of line 9) is shown,
// before line 10 is drawn: a CGRAM word shows from the column at its dot
// (x + 22), INIDISP from the column 154 clocks on (dot d: column d + 16 or
// 17), so a brightness written first may show after a colour written
// later; a point past column 255 leaves the line as it was.
TEST_F(PpuRender, WritesWhileTheLineIsShown) {
  struct Write {
    uint16_t line, h;
    uint8_t reg, value;
  };
  struct Case {
    const char* what;
    std::vector<Write> writes;
    int colour_from, dim_from;  // 256: not on the line
    uint8_t dim;
  };
  const Case cases[] = {
      {"brightness at dot 100, colour at dot 120", {{10, 400, 0x00, 0x07}, {10, 480, 0x22, 0x1F}}, 98, 116, 0x07},
      {"brightness at dot 225", {{10, 900, 0x00, 0x07}}, 256, 241, 0x07},
      {"brightness at dot 240", {{10, 960, 0x00, 0x07}}, 256, 256, 0x07},
      {"brightness late on line 9", {{9, 1340, 0x00, 0x07}}, 256, 10, 0x07},
      {"forced blank at dot 100", {{10, 400, 0x00, 0x8F}}, 256, 116, 0x8F},
  };
  static uint16_t beam_h, beam_v;
  for (const Case& c : cases) {
    w(0x00, 0x0F);
    cg(0, 0x7FFF);
    ppu_runLine(p, 0);
    ppu_setBeamSource([](uint16_t* h, uint16_t* v) { *h = beam_h, *v = beam_v; });
    for (const Write& wr : c.writes) {
      beam_h = wr.h;
      beam_v = wr.line;
      if (wr.reg == 0x22) w(0x21, 0), w(0x22, wr.value), w(0x22, 0);
      else w(wr.reg, wr.value);
    }
    beam_h = 1000;
    beam_v = 10;
    ppu_runLine(p, 10);
    ppu_setBeamSource(nullptr);
    const int b = c.dim & 0x80 ? 0 : c.dim & 15;
    for (int x = 0; x < 256; x++) {
      const Rgb want = x < c.colour_from ? rgb5(31, 31, 31, x < c.dim_from ? 15 : b)
                                         : rgb5(31, 0, 0, x < c.dim_from ? 15 : b);
      if (!(px(10, x) == want)) {
        ADD_FAILURE() << c.what << ": column " << x << " is " << px(10, x) << ", want " << want;
        break;
      }
    }
  }
}

// Forced blank skips sprite evaluation, so STAT77 keeps its last values.
TEST_F(PpuRender, ForcedBlankKeepsSpriteStatus) {
  solid_tile(0, 0, 4, 1);
  for (int i = 0; i < 33; i++) sprite(i, 0, 0, 0, 0);
  frame_to(1);
  EXPECT_EQ(ppu_read(p, 0x3E) & 0x40, 0x40);
  for (int i = 0; i < 33; i++) sprite(i, 0, 5, 0, 0);
  w(0x00, 0x80);
  run(0);
  p->rangeOver = 1;
  run(6);
  EXPECT_EQ(ppu_read(p, 0x3E) & 0x40, 0x40);
  EXPECT_EQ(px(6, 3), (Rgb{0, 0, 0}));
}

TEST_F(PpuRender, LineRowsAndLineZero) {
  cg(0, 31);
  run(0);
  EXPECT_EQ(fb[0], 0xEE);  // line 0 writes nothing
  run(224);
  EXPECT_EQ(px(224, 0), rgb5(31, 0, 0));
  EXPECT_EQ(fb[223 * 1024 + 2], 255);
  EXPECT_EQ(fb[222 * 1024 + 2], 0xEE);
}

// Horizontal and vertical mosaic: blocks of size + 1 take their top-left
// pixel; the vertical block counts from the frame's first line.
TEST_F(PpuRender, Mosaic) {
  w(0x05, 1);
  w(0x07, 0x04);
  w(0x0B, 0x01);
  w(0x2C, 0x01);
  for (int r = 0; r < 8; r++) {
    int row[8];
    for (int i = 0; i < 8; i++) row[i] = (r * 8 + i) % 15 + 1;
    tile_row(0x1000, 1, r, 4, row);
  }
  map(0x0400, 0, 0, 1);
  w(0x06, 0x31);  // size 3 (blocks of 4), BG1
  frame_to(8);
  for (int line = 1; line <= 8; line++)
    for (int x = 0; x < 8; x++) {
      int sy = line - (line - 1) % 4;  // line of the block's top
      int sx = x - x % 4;
      EXPECT_EQ(px(line, x), index_colour((sy * 8 + sx) % 15 + 1)) << line << "," << x;
    }
}

// Offset-per-tile (mode 2): a BG3 map entry of column c - 1 with bit 13
// replaces BG1's horizontal scroll for column c; bit 14 only reaches BG2.
TEST_F(PpuRender, OffsetPerTileMode2) {
  w(0x05, 2);
  w(0x07, 0x04);  // BG1 map $0400
  w(0x09, 0x0C);  // BG3 map $0C00 (offset table)
  w(0x0B, 0x01);
  w(0x2C, 0x01);
  for (int t = 1; t <= 8; t++) solid_tile(0x1000, t, 4, t);
  for (int c = 0; c < 32; c++) map(0x0400, c, 0, uint16_t(1 + (c & 7)));
  map(0x0400, 3, 2, 8);
  // BG3 row 0 holds horizontal entries, row 1 vertical ones.
  map(0x0C00, 0, 0, uint16_t(0x2000 | (5 * 8)));  // column 1 of BG1: scroll 40
  map(0x0C00, 1, 0, uint16_t(0x4000 | (7 * 8)));  // BG2 only
  map(0x0C00, 2, 1, uint16_t(0x2000 | 16));       // column 3: y = 16 + line
  frame_to(1);
  EXPECT_EQ(px(1, 0), index_colour(1));   // column 0 never changes
  // Column 1: x = ((40 & $3F8) + 1 * 8) | (x & 7) -> map column 6.
  EXPECT_EQ(px(1, 8), index_colour(7));
  EXPECT_EQ(px(1, 16), index_colour(3));  // column 2: no BG1 entry
  EXPECT_EQ(px(1, 24), index_colour(8));  // column 3: row 2 of the map, map entry 8
}

// Mode 7: identity matrix reads the map straight; outside the 1,024-pixel
// map M7SEL chooses wrapping, transparency or tile 0.
TEST_F(PpuRender, Mode7WrapModes) {
  w(0x05, 7);
  w(0x2C, 0x01);
  w16(0x1B, 0x0100);
  w16(0x1C, 0x0000);
  w16(0x1D, 0x0000);
  w16(0x1E, 0x0100);
  // map entries (low bytes): column c of every row -> tile c + 1;
  // tile k (high bytes) is solid colour k; tile 0 is colour 100.
  for (int row = 0; row < 128; row += 1)
    for (int c = 0; c < 33; c++) p->vram[row << 7 | c] = uint16_t(c + 1);  // set directly: map only
  for (int k = 0; k <= 33; k++)
    for (int i = 0; i < 64; i++) {
      uint16_t a = uint16_t(k * 64 + i);
      p->vram[a] = uint16_t((p->vram[a] & 0xFF) | (k == 0 ? 100 : k) << 8);
    }
  // The port path writes the high byte as well.
  w(0x15, 0x80);
  w16(0x16, 0x0000);
  w(0x19, 100);
  EXPECT_EQ(p->vram[0] >> 8, 100);

  w16(0x0E, 0);
  w(0x1A, 0x00);
  frame_to(1);
  EXPECT_EQ(px(1, 0), index_colour(1));
  EXPECT_EQ(px(1, 12), index_colour(2));
  // Outside the map: M7VOFS = -512 -> texture y = line - 512 < 0.
  w16(0x0E, 0x1E00);
  struct Case {
    uint8_t m7sel;
    int index;
  };
  const Case cases[] = {{0x00, 2}, {0x80, 0}, {0xC0, 100}};
  for (const Case& c : cases) {
    w(0x1A, c.m7sel);
    frame_to(1);
    EXPECT_EQ(px(1, 12), index_colour(c.index)) << int(c.m7sel);
  }
}

TEST_F(PpuRender, Mode7MatrixFlipAndDirectColour) {
  w(0x05, 7);
  w(0x2C, 0x01);
  for (int c = 0; c < 128; c++) p->vram[c] = uint16_t(c + 1);
  for (int k = 1; k <= 128; k++)
    for (int i = 0; i < 64; i++) {
      uint16_t a = uint16_t(k * 64 + i);
      p->vram[a] = uint16_t((p->vram[a] & 0xFF) | k << 8);
    }
  w16(0x1B, 0x0200);  // A = 2: two texels per pixel
  w16(0x1E, 0x0100);
  frame_to(1);
  EXPECT_EQ(px(1, 4), index_colour(2));
  EXPECT_EQ(px(1, 3), index_colour(1));
  w16(0x1B, 0x0100);
  w(0x1A, 0x01);  // horizontal flip: x -> 255 - x
  frame_to(1);
  EXPECT_EQ(px(1, 0), index_colour(32));
  w(0x1A, 0x00);
  // Direct colour: pixel bits BBGGGRRR.
  w(0x30, 0x01);
  frame_to(1);
  int pix = 1;  // tile 1 on column 0
  EXPECT_EQ(px(1, 0), rgb5((pix & 7) << 2, ((pix >> 3) & 7) << 2, ((pix >> 6) & 3) << 3));
  pix = 13;  // tile 13 on column 12
  EXPECT_EQ(px(1, 12 * 8), rgb5((pix & 7) << 2, ((pix >> 3) & 7) << 2, ((pix >> 6) & 3) << 3));
}

// Mode 7 EXTBG: BG2 takes bit 7 of the pixel as its priority and the low 7
// bits as its colour; BG1 uses all 8 bits.
TEST_F(PpuRender, Mode7ExtBg) {
  w(0x05, 7);
  w(0x33, 0x40);
  w16(0x1B, 0x0100);
  w16(0x1E, 0x0100);
  p->vram[0] = 1;
  for (int i = 0; i < 64; i++) p->vram[64 + i] = uint16_t(p->vram[64 + i] & 0xFF) | (0x85 << 8);
  w(0x2C, 0x02);
  frame_to(1);
  EXPECT_EQ(px(1, 0), index_colour(0x05));
  w(0x2C, 0x03);  // BG1 (all 8 bits) is behind BG2 with priority 1
  frame_to(1);
  EXPECT_EQ(px(1, 0), index_colour(0x05));
  for (int i = 0; i < 64; i++) p->vram[64 + i] = uint16_t(p->vram[64 + i] & 0xFF) | (0x05 << 8);
  ppu_vram_written();
  frame_to(1);
  EXPECT_EQ(px(1, 0), index_colour(0x05));  // BG1 in front of BG2·0 (same index)
  w(0x2C, 0x01);
  for (int i = 0; i < 64; i++) p->vram[64 + i] = uint16_t(p->vram[64 + i] & 0xFF) | (0x85 << 8);
  ppu_vram_written();
  frame_to(1);
  EXPECT_EQ(px(1, 0), index_colour(0x85));
}

// Direct colour on an 8-bpp layer (mode 3): BBGGGRRR with the palette bits.
TEST_F(PpuRender, DirectColourMode3) {
  w(0x05, 3);
  w(0x07, 0x04);
  w(0x0B, 0x01);
  w(0x2C, 0x01);
  w(0x30, 0x01);
  const int pix = 0xB5;  // 10 110 101
  solid_tile(0x1000, 1, 8, pix);
  map(0x0400, 0, 0, uint16_t(1 | 7 << 10));
  frame_to(1);
  EXPECT_EQ(px(1, 0), rgb5((5 << 2) | 2, (6 << 2) | 2, (2 << 3) | 4));
}

// Pseudo-hi-res sub screen in mode 5: the sub screen reads the even pixels.
TEST_F(PpuRender, HiresSubScreenReadsEvenPixels) {
  w(0x05, 5);
  w(0x07, 0x04);
  w(0x0B, 0x01);
  int row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  tile_row(0x1000, 1, 1, 4, row);
  map(0x0400, 0, 0, 1);
  w(0x2C, 0x00);
  w(0x2D, 0x01);
  w(0x30, 0x02);
  w(0x31, 0x20);  // backdrop + sub screen
  frame_to(1);
  // main = backdrop (black), sub = BG1 pixel 2x.
  EXPECT_EQ(px(1, 1), index_colour(row[2]));
  EXPECT_EQ(px(1, 0), index_colour(row[0]));
}

// Interlace: only the hi-res modes fetch rows at 2 x line (+1 on the even
// field), and the vertical scroll is added after the doubling. Tile rows r
// of map rows 7 and 8 have colour r + 1, BG1VOFS = 62, line 1.
TEST_F(PpuRender, InterlaceRows) {
  struct Case { int mode; int oddFrame; int row; };
  const Case cases[] = {
      {1, 1, 1 + 62}, {1, 0, 1 + 62},          // no doubling outside modes 5/6
      {5, 1, 2 * 1 + 62}, {5, 0, 2 * 1 + 1 + 62},
      {6, 0, 2 * 1 + 1 + 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " odd " << c.oddFrame);
    TearDown();
    std::memset(shadowHigh, 0, sizeof shadowHigh);
    SetUp();
    w(0x05, uint8_t(c.mode));
    w(0x07, 0x04);
    w(0x0B, 0x01);
    w(0x2C, 0x01);
    w(0x33, 0x01);
    w(0x0E, 62);
    w(0x0E, 0);
    for (int r = 0; r < 8; r++) {
      int row[8];
      for (int& v : row) v = r + 1;
      tile_row(0x1000, 1, r, 4, row);
    }
    map(0x0400, 0, 7, 1);
    map(0x0400, 0, 8, 1);
    run(0);
    if (p->oddFrame != c.oddFrame) run(0);
    ASSERT_EQ(p->oddFrame, c.oddFrame);
    run(1);
    EXPECT_EQ(px(1, 0), index_colour((c.row & 7) + 1)) << "row " << c.row;
  }
}

TEST_F(PpuRender, LayerDebugMaskAndPerLayerBackdrop) {
  w(0x07, 0x04);
  w(0x0B, 0x01);
  w(0x05, 1);
  solid_tile(0x1000, 1, 4, 1);
  map(0x0400, 0, 0, 1);
  w(0x2C, 0x01);
  g_snes_ppu_dbg_layer_mask = 0xFE;
  frame_to(1);
  EXPECT_EQ(px(1, 0), index_colour(0));
  g_snes_ppu_dbg_layer_mask = 0xFF;
  frame_to(1);
  EXPECT_EQ(px(1, 0), index_colour(1));
  // The per-layer renderer, selected by the render flags, reads colours
  // through the brightness tables.
  w(0x00, 0x08);
  PpuBeginDrawing(p, fb.data(), 1024, kPpuRenderPerLayer);
  frame_to(1);
  EXPECT_EQ(px(1, 0), index_colour(1, 8));
  w(0x00, 0x80);
  frame_to(1);
  EXPECT_EQ(px(1, 0), (Rgb{0, 0, 0}));
}

}  // namespace
