// The per-layer renderer against the per-pixel one, the widened line, window
// spans, the widescreen setters, overlay surfaces, HD Mode 7 and the shadow
// tilemap. Scenes are set up through the PPU ports or the record directly;
// expected values follow from the hardware rules.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "snes/ppu/ppu.h"
#include "snes/ppu/ppu_widescreen.h"
#include "snes/ppu/ws_shadow.h"

extern uint32_t snes_frame_counter;

namespace {

int out8(int v, int b = 15) { return ((v << 3) | (v >> 2)) * b / 15; }
// The fixture's CGRAM: index i has red = i & 31, green = i >> 5.
uint32_t index_pixel(int i, int b = 15) { return uint32_t(out8(i & 31, b)) << 16 | uint32_t(out8(i >> 5, b)) << 8; }

struct Scene {
  Ppu* p = ppu_init();
  uint32_t seed;
  explicit Scene(uint32_t s = 1) : seed(s) {
    w(0x00, 0x0F);
    for (int i = 0; i < 256; i++) cg(i, uint16_t((i & 31) | (i >> 5) << 5));
  }
  ~Scene() { ppu_free(p); }
  uint32_t rnd() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  }
  void w(uint8_t reg, uint8_t v) { ppu_write(p, reg, v); }
  void w16(uint8_t reg, uint16_t v) {
    w(reg, uint8_t(v));
    w(reg, uint8_t(v >> 8));
  }
  void cg(int index, uint16_t colour) {
    w(0x21, uint8_t(index));
    w(0x22, uint8_t(colour));
    w(0x22, uint8_t(colour >> 8));
  }
  void vram(uint16_t addr, uint16_t word) {
    w(0x15, 0x80);
    w(0x16, uint8_t(addr));
    w(0x17, uint8_t(addr >> 8));
    w(0x18, uint8_t(word));
    w(0x19, uint8_t(word >> 8));
  }
  void randomise() {
    for (int i = 0; i < 0x8000; i++) p->vram[i] = uint16_t(rnd());
    for (int i = 0; i < 256; i++) p->cgram[i] = uint16_t(rnd() & 0x7FFF);
    for (int i = 0; i < 256; i++) p->oam[i] = uint16_t(rnd());
    for (int i = 0; i < 32; i++) p->highOam[i] = uint8_t(rnd());
  }
  // A 4bpp tile whose every pixel is v, at character `tile` of base.
  void solid4(uint16_t base, int tile, int v) {
    for (int r = 0; r < 8; r++) {
      vram(uint16_t(base + tile * 16 + r), uint16_t((v & 1 ? 0xFF : 0) | (v & 2 ? 0xFF00 : 0)));
      vram(uint16_t(base + tile * 16 + r + 8), uint16_t((v & 4 ? 0xFF : 0) | (v & 8 ? 0xFF00 : 0)));
    }
  }
  void frame(int lines = 224) {
    ppu_runLine(p, 0);
    for (int l = 1; l <= lines; l++) ppu_runLine(p, l);
  }
};

// ---- per-layer renderer against per-pixel renderer ----

struct RegCase {
  const char* name;
  std::vector<std::pair<uint8_t, uint8_t>> regs;
};

// Random memories under a table of register settings: both renderers give
// the same 256-pixel lines. The cases reach every mode and the orderings the
// per-layer codes encode (sprites of all priorities on every layer), mosaic,
// windows, colour math on each layer and the sub screen.
TEST(PerLayerRenderer, MatchesPerPixelRenderer) {
  const std::pair<uint8_t, uint8_t> common[] = {{0x01, 0x62}, {0x07, 0x50}, {0x08, 0x59}, {0x09, 0x62},
                                                {0x0A, 0x6B}, {0x0B, 0x10}, {0x0C, 0x32}};
  const RegCase cases[] = {
      {"mode 0", {{0x05, 0x00}, {0x2C, 0x1F}}},
      {"mode 0, math on BG4 only", {{0x05, 0x00}, {0x2C, 0x1F}, {0x31, 0x08}, {0x32, 0x3F}}},
      {"mode 0, sub screen half add on BG2", {{0x05, 0x00}, {0x2C, 0x1B}, {0x2D, 0x04}, {0x30, 0x02}, {0x31, 0x42}}},
      {"mode 1", {{0x05, 0x01}, {0x2C, 0x17}}},
      {"mode 1, BG3 priority", {{0x05, 0x09}, {0x2C, 0x17}}},
      {"mode 1, 16x16 tiles and mosaic", {{0x05, 0x71}, {0x06, 0x35}, {0x2C, 0x17}}},
      {"mode 1, windows and subtract", {{0x05, 0x01}, {0x2C, 0x17}, {0x2E, 0x13}, {0x23, 0x23}, {0x24, 0x02},
                                        {0x25, 0x3B}, {0x26, 30}, {0x27, 180}, {0x28, 90}, {0x29, 240},
                                        {0x2A, 0x1B}, {0x30, 0x50}, {0x31, 0x97}, {0x32, 0xE7}}},
      {"mode 2, offset per tile", {{0x05, 0x02}, {0x2C, 0x13}, {0x11, 0x0B}, {0x11, 0x00}}},
      {"mode 2, sprite math", {{0x05, 0x02}, {0x2C, 0x13}, {0x31, 0x13}, {0x32, 0x9F}}},
      {"mode 3", {{0x05, 0x03}, {0x2C, 0x13}}},
      {"mode 3, 16x16, mosaic BG1", {{0x05, 0x33}, {0x06, 0x21}, {0x2C, 0x13}}},
      {"mode 4 (per-pixel)", {{0x05, 0x04}, {0x2C, 0x13}}},
      {"mode 5 (per-pixel)", {{0x05, 0x05}, {0x2C, 0x13}}},
      {"mode 6 (per-pixel)", {{0x05, 0x06}, {0x2C, 0x11}}},
      {"mode 7", {{0x05, 0x07}, {0x2C, 0x11}, {0x1B, 0xDD}, {0x1B, 0x00}, {0x1C, 0x80}, {0x1C, 0x00},
                  {0x1D, 0x80}, {0x1D, 0xFF}, {0x1E, 0xDD}, {0x1E, 0x00}}},
      {"mode 7, outside transparent, flip", {{0x05, 0x07}, {0x2C, 0x11}, {0x1A, 0x83}, {0x1B, 0x00},
                                              {0x1B, 0x02}}},
      {"mode 7, EXTBG, mosaic", {{0x05, 0x07}, {0x33, 0x40}, {0x06, 0x23}, {0x2C, 0x13}}},
  };
  for (const RegCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scene a(7), b(7);
    a.randomise();
    b.randomise();
    for (Scene* s : {&a, &b}) {
      // Tile numbers below 512 in the maps ($5000-$6FFF): 16x16 tiles never
      // reach past character 1023, where the two renderers part (the per-
      // layer one wraps the character number at 1,024).
      for (int i = 0x5000; i < 0x7000; i++) s->p->vram[i] &= 0xFDFF;
      for (auto r : common) s->w(r.first, r.second);
      for (auto r : c.regs) s->w(r.first, r.second);
    }
    std::vector<uint8_t> fa(224 * 1024), fb(224 * 1024);
    PpuBeginDrawing(a.p, fa.data(), 1024, 0);
    PpuBeginDrawing(b.p, fb.data(), 1024, kPpuRenderPerLayer);
    a.frame();
    b.frame();
    int bad = 0;
    for (int l = 1; l <= 224 && bad < 3; l++)
      for (int x = 0; x < 256; x++)
        if (std::memcmp(&fa[size_t(l - 1) * 1024 + 4 * x], &fb[size_t(l - 1) * 1024 + 4 * x], 4)) {
          uint32_t va, vb;
          std::memcpy(&va, &fa[size_t(l - 1) * 1024 + 4 * x], 4);
          std::memcpy(&vb, &fb[size_t(l - 1) * 1024 + 4 * x], 4);
          ADD_FAILURE() << "line " << l << " x " << x << std::hex << " per-pixel " << va << " per-layer " << vb;
          bad++;
          break;
        }
  }
}

// A segment of the block mosaic that starts right of column 255 (a window
// over the right extra columns) still draws blocks at least one column wide.
TEST(PerLayerRenderer, MosaicInTheRightExtraColumns) {
  Scene s;
  std::vector<uint32_t> row(224 * 320, 0xEEEEEEEE);
  PpuBeginDrawing(s.p, reinterpret_cast<uint8_t*>(row.data()), 320 * 4, kPpuRenderPerLayer);
  PpuSetExtraSpace(s.p, 32);
  s.w(0x05, 0x01);
  s.w(0x06, 0x31);  // 4-pixel blocks on BG1
  s.w(0x07, 0x04);
  s.w(0x0B, 0x01);
  s.solid4(0x1000, 1, 5);
  for (int c = 0; c < 32; c++) s.vram(uint16_t(0x0400 + c), 1);
  s.w(0x2C, 0x01);
  s.w(0x2E, 0x01);  // BG1 window 1 from 0 to 255 (reaches 287), inverted: only beyond
  s.w(0x23, 0x02);
  s.w(0x26, 0);
  s.w(0x27, 250);
  s.frame(1);
  for (int x = 251; x < 288; x++) EXPECT_EQ(row[32 + x], index_pixel(5)) << x;
  EXPECT_EQ(row[32 + 100], index_pixel(0));
}

// ---- the widened line ----

struct Widened : ::testing::Test {
  Scene s;
  static constexpr int kW = 16;
  std::vector<uint32_t> fb = std::vector<uint32_t>(224 * (256 + 2 * kW), 0xEEEEEEEE);
  void SetUp() override {
    PpuBeginDrawing(s.p, reinterpret_cast<uint8_t*>(fb.data()), (256 + 2 * kW) * 4, kPpuRenderPerLayer);
    PpuSetExtraSpace(s.p, kW);
    s.w(0x05, 0x01);
    s.w(0x07, 0x04);  // BG1 map $0400, 32x32
    s.w(0x0B, 0x01);  // characters at $1000
    // Map column c holds tile 1 + c % 15, whose pixels all have colour 1 + c % 15.
    for (int t = 1; t < 16; t++) s.solid4(0x1000, t, t);
    for (int c = 0; c < 32; c++) s.vram(uint16_t(0x0400 + c), uint16_t(1 + c % 15));
    s.w(0x2C, 0x01);
  }
  // Colour index expected at picture column x for map column m.
  static int colour(int m) { return 1 + (m & 31) % 15; }
  uint32_t at(int x) const { return fb[kW + x]; }
};

TEST_F(Widened, ExtraColumnsContinueTheTilemap) {
  s.w16(0x0D, 3);  // BG1 horizontal scroll 3
  s.frame(1);
  for (int x : {-16, -9, -1, 0, 100, 255, 256, 270, 271}) EXPECT_EQ(at(x), index_pixel(colour((x + 3) >> 3))) << x;
}

TEST_F(Widened, LayerTreatmentsOfTheExtraColumns) {
  struct Case {
    const char* name;
    void (*set)(Ppu*);
    int left, right;  // map columns shown at x = -1 and x = 256 (-1: black)
  };
  const Case cases[] = {
      {"clamp", [](Ppu* p) { PpuSetWidescreenLayerClamp(p, 1); }, -1, -1},
      {"mask", [](Ppu* p) { PpuSetWidescreenLayerMask(p, 2); }, -1, -1},
      {"mirror", [](Ppu* p) { PpuSetWidescreenLayerMirror(p, 1); }, 0, 31},        // columns 1 and 254
      {"repeat", [](Ppu* p) { PpuSetWidescreenLayerRepeat(p, 1); }, 31, 0},        // columns 255 and 0
      {"clamp and mirror", [](Ppu* p) { PpuSetWidescreenLayerClamp(p, 1), PpuSetWidescreenLayerMirror(p, 1); }, 0,
       31},
      {"margin gap", [](Ppu* p) { PpuSetWidescreenLayerMarginGap(p, 0, 16, 24); }, 29, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PpuSetExtraSpace(s.p, kW);
    PpuSetWidescreenLayerMask(s.p, 0);
    c.set(s.p);
    s.frame(1);
    EXPECT_EQ(at(-1), c.left < 0 ? 0u : index_pixel(colour(c.left)));
    EXPECT_EQ(at(256), c.right < 0 ? 0u : index_pixel(colour(c.right)));
    EXPECT_EQ(at(10), index_pixel(colour(1)));
  }
}

TEST_F(Widened, Bg3WidensOnlyFromItsLine) {
  // BG3 as the only layer, 2bpp, same map.
  s.w(0x09, 0x04);
  s.w(0x0C, 0x02);  // BG3 characters at $2000
  for (int r = 0; r < 8; r++) s.vram(uint16_t(0x2000 + 16 + r), 0x00FF);  // tile 2: colour 1
  for (int c = 0; c < 32; c++) s.vram(uint16_t(0x0400 + c), 2);
  s.w(0x2C, 0x04);
  s.frame(1);
  EXPECT_EQ(at(-1), 0u);
  EXPECT_EQ(at(0), index_pixel(1));
  PpuSetWidescreenBg3Widen(s.p, 1);
  s.frame(1);
  EXPECT_EQ(at(-1), index_pixel(1));
}

TEST_F(Widened, StretchAndElasticMerges) {
  PpuSetWidescreenLayerStretchBand(s.p, 0, 1, 2);
  s.frame(1);
  // Screen column k - 16 takes private column k * 256 / 288.
  for (int x : {-16, -1, 100, 271}) EXPECT_EQ(at(x), index_pixel(colour(((x + 16) * 256 / 288) >> 3))) << x;
  PpuSetExtraSpace(s.p, kW);
  ASSERT_TRUE(PpuSetWidescreenLayerElasticSplitBandSlot(s.p, 0, 0, 1, 2, 0, 32, 224, 256));
  s.frame(1);
  // [0, 32) over [-16, 32): column -16 samples source (1 x 32) / 96 = 0.
  EXPECT_EQ(at(-16), index_pixel(colour(0)));
  EXPECT_EQ(at(31), index_pixel(colour((95 * 32 / 96) >> 3)));
  EXPECT_EQ(at(100), index_pixel(colour(100 >> 3)));
  EXPECT_EQ(at(271), index_pixel(colour((224 + 95 * 32 / 96) >> 3)));
}

// Anchor bands move a layer's edge parts to the screen edges; the per-pixel
// renderer draws the same widened row.
TEST_F(Widened, AnchorBandMatchesPerPixelRenderer) {
  s.w(0x08, 0x04);
  s.w(0x0B, 0x11);
  s.w(0x2C, 0x03);
  s.w16(0x0D, 5);
  PpuSetWidescreenLayerAnchorBand(s.p, 0, 1, 10, 32, 224);
  s.frame(2);
  EXPECT_EQ(at(-16), index_pixel(colour((0 + 5) >> 3)));  // column 0 moved to -16
  EXPECT_EQ(at(16), index_pixel(colour((16 + 5) >> 3)));  // BG1 hidden in [16, 32): BG2 shows
  std::vector<uint32_t> layered(fb.begin() + 288, fb.begin() + 2 * 288);
  PpuBeginDrawing(s.p, reinterpret_cast<uint8_t*>(fb.data()), 288 * 4, 0);
  s.frame(2);
  for (int x = 0; x < 288; x++) EXPECT_EQ(fb[288 + x], layered[x]) << x - 16;
}

TEST_F(Widened, HudSplitMovesBg3PartsToTheEdges) {
  s.w(0x09, 0x04);
  s.w(0x0C, 0x02);
  for (int t = 1; t < 4; t++)
    for (int r = 0; r < 8; r++)
      s.vram(uint16_t(0x2000 + 8 * t + r), uint16_t((t & 1 ? 0xFF : 0) | (t & 2 ? 0xFF00 : 0)));
  for (int c = 0; c < 32; c++) s.vram(uint16_t(0x0400 + c), uint16_t(c < 4 ? 1 : c >= 28 ? 3 : 2));
  s.w(0x2C, 0x04);
  PpuSetWidescreenBg3Widen(s.p, 1);
  PpuSetWidescreenHudSplit(s.p, 10, 32, 224);
  PpuSetWidescreenHudAlwaysVisible(s.p, 1);
  s.frame(1);
  EXPECT_EQ(at(-16), index_pixel(1));  // the HUD's left part (columns 0-31) at the left edge
  EXPECT_EQ(at(15), index_pixel(1));
  EXPECT_EQ(at(16), 0u);               // masked gap
  EXPECT_EQ(at(100), index_pixel(2));
  EXPECT_EQ(at(230), 0u);
  EXPECT_EQ(at(271), index_pixel(3));  // the right part at the right edge
}

// ---- window spans ----

TEST(WindowSpans, CutsTheWidenedLine) {
  Scene s;
  Ppu* p = s.p;
  PpuSetExtraSpace(p, 32);
  PpuWindowSpan w;
  PpuWindows_Clear(&w, p, 0, 1);
  EXPECT_EQ(w.count, 1);
  EXPECT_EQ(w.edges[0], -32);
  EXPECT_EQ(w.edges[1], 288);
  PpuWindows_Clear(&w, p, 2, 1);  // BG3 not widened
  EXPECT_EQ(w.edges[0], 0);
  EXPECT_EQ(w.edges[1], 256);

  struct Case {
    const char* name;
    uint8_t sel, wh0, wh1, wh2, wh3, logic;
    int extra;
    bool expand;
    std::vector<int> edges;
    uint8_t bits;
  };
  const Case cases[] = {
      {"w1 0-100, extras 32", 0x02, 0, 100, 0, 0, 0, 32, false, {-32, 101, 288}, 1},
      {"w1 0-100, no extras", 0x02, 0, 100, 0, 0, 0, 0, false, {0, 101, 256}, 1},
      {"w1 reversed, inverted", 0x03, 200, 100, 0, 0, 0, 32, false, {-32, 288}, 1},
      {"AND of 10-100 and 50-150", 0x0A, 10, 100, 50, 150, 1, 0, false, {0, 10, 50, 101, 151, 256}, 0x04},
      {"XNOR", 0x0A, 10, 100, 50, 150, 3, 0, false, {0, 10, 50, 101, 151, 256}, 0x15},
      {"w1 10-100 expanded by 32", 0x02, 10, 100, 0, 0, 0, 32, true, {-32, -22, 133, 288}, 2},
      {"w1 10-250 expanded, clamped at the span", 0x02, 10, 250, 0, 0, 0, 32, true, {-32, -22, 283, 288}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PpuSetExtraSpace(p, uint16_t(c.extra));
    p->w12sel = c.sel;
    p->wh[0] = c.wh0;
    p->wh[1] = c.wh1;
    p->wh[2] = c.wh2;
    p->wh[3] = c.wh3;
    p->wbglog = c.logic;
    PpuSetWidescreenWindowExpansion(p, c.expand ? 1 : 0, 1);
    PpuWindows_CalcWithExtra(&w, p, 0, 1, c.extra, c.extra);
    ASSERT_EQ(w.count + 1, int(c.edges.size()));
    for (size_t k = 0; k < c.edges.size(); k++) EXPECT_EQ(w.edges[k], c.edges[k]) << k;
    EXPECT_EQ(w.bits, c.bits);
  }
}

TEST(WindowSpans, SplitKeepsMaskAndAdjustment) {
  PpuWindowSpan w{{-32, 101, 288}, 2, 1};
  int16_t adj[8] = {5, 7};
  PpuWindowsSplit(&w, adj, 0);
  ASSERT_EQ(w.count, 3);
  EXPECT_EQ(w.edges[1], 0);
  EXPECT_EQ(w.edges[2], 101);
  EXPECT_EQ(w.bits, 0x03);
  EXPECT_EQ(adj[1], 5);
  EXPECT_EQ(adj[2], 7);
  PpuWindowsSplit(&w, adj, 101);  // on an edge: unchanged
  EXPECT_EQ(w.count, 3);
}

// ---- setters ----

TEST(WidescreenSetters, ClampAndReject) {
  Scene s;
  Ppu* p = s.p;
  PpuSetExtraSpace(p, 300);
  EXPECT_EQ(p->wsSpace, 272);
  EXPECT_EQ(p->wsLeft, 272);
  PpuSetExtraSpace(p, 64);
  PpuSetExtraSideSpace(p, -5, 500, 20);
  EXPECT_EQ(p->wsLeft, 0);
  EXPECT_EQ(p->wsRight, 64);
  EXPECT_EQ(p->wsBottom, 16);
  PpuSetWsHudOamShiftRange(p, 120, 20);
  EXPECT_EQ(p->hudOamFirst, 120);
  EXPECT_EQ(p->hudOamCount, 8);
  PpuSetWidescreenHudSplit(p, 40, 200, 100);
  EXPECT_EQ(p->hudSplitLine, 0);
  EXPECT_EQ(p->hudOamLine, 0);
  PpuSetWidescreenLayerAnchorBand(p, 1, 10, 20, 0, 50);  // xLeft 0: stored as zeros
  EXPECT_EQ(p->anchorBand[0][1].yHi, 0);

  const PpuElasticMapping overlap[2] = {{0, 100, 0, 120}, {100, 256, 110, 256}};
  PpuSetWidescreenLayerElasticBandSlot(p, 2, 0, 1, 50, overlap, 2);
  EXPECT_EQ(p->elasticBand[2][0].count, 0);
  EXPECT_EQ(p->elasticBand[2][0].yHi, 0);

  PpuSetExtraSpace(p, 32);
  ASSERT_TRUE(PpuSetWidescreenLayerElasticSplitBandSlot(p, 0, 1, 1, 100, 0, 32, 224, 256));
  const PpuElasticBand& e = p->elasticBand[0][1];
  ASSERT_EQ(e.count, 3);
  const PpuElasticMapping want[3] = {{0, 32, -32, 32}, {32, 224, 32, 224}, {224, 256, 224, 288}};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(e.map[i].srcX0, want[i].srcX0);
    EXPECT_EQ(e.map[i].srcX1, want[i].srcX1);
    EXPECT_EQ(e.map[i].dstX0, want[i].dstX0);
    EXPECT_EQ(e.map[i].dstX1, want[i].dstX1);
  }
  EXPECT_FALSE(PpuSetWidescreenLayerElasticSplitBandSlot(p, 0, 1, 1, 100, 0, 32, 20, 256));  // b > c
  EXPECT_EQ(p->elasticBand[0][1].count, 0);
}

TEST(WidescreenMerges, PaddedMirrorAndRepeat) {
  Scene s;
  Ppu* p = s.p;
  PpuSetExtraSpace(p, 2);
  std::vector<uint16_t> screen(kPpuLineSize, 0x0500), priv(kPpuLineSize);
  for (int x = 0; x < 256; x++) priv[x + kPpuLineOrigin] = uint16_t(0x8000 + x);
  PpuMergePaddedBackground(p, screen.data(), priv.data(), false, false);
  EXPECT_EQ(screen[kPpuLineOrigin - 2], 0x8002);
  EXPECT_EQ(screen[kPpuLineOrigin - 1], 0x8001);
  EXPECT_EQ(screen[kPpuLineOrigin + 256], 0x8000 + 254);
  std::fill(screen.begin(), screen.end(), 0x0500);
  PpuMergePaddedBackground(p, screen.data(), priv.data(), true, false);
  EXPECT_EQ(screen[kPpuLineOrigin - 2], 0x8000 + 254);
  EXPECT_EQ(screen[kPpuLineOrigin - 1], 0x8000 + 255);
  EXPECT_EQ(screen[kPpuLineOrigin + 257], 0x8001);
}

// ---- HUD sprites ----

TEST(WidescreenSprites, HudSpritesFollowTheEdges) {
  Scene s;
  std::vector<uint32_t> fb(224 * 320);
  PpuBeginDrawing(s.p, reinterpret_cast<uint8_t*>(fb.data()), 320 * 4, kPpuRenderPerLayer);
  PpuSetExtraSpace(s.p, 32);
  s.solid4(0x0000, 0, 3);  // sprite tile 0
  for (int i = 0; i < 128; i++) s.p->oam[2 * i] = 0xF000;  // Y 240
  s.p->oam[0] = uint16_t(0 << 8 | 10);    // sprite 0 at (10, 0): left of the HUD column 40
  s.p->oam[2] = uint16_t(0 << 8 | 240);   // sprite 1 at (240, 0): right of 200
  s.p->oam[1] = s.p->oam[3] = 0x3000;     // priority 3, palette 0
  s.w(0x2C, 0x10);
  PpuSetWsHudOamBand(s.p, 20, 40, 200);
  PpuSetWsHudOamShiftRange(s.p, 0, 2);
  s.frame(1);
  const int colour = 0x80 + 3;
  EXPECT_EQ(fb[32 + 10 - 32], index_pixel(colour));  // drawn at 10 - 32
  EXPECT_EQ(fb[32 + 10], index_pixel(0));
  EXPECT_EQ(fb[32 + 240 + 32], index_pixel(colour));  // drawn at 240 + 32
}

// ---- line enhancer and mode-2 layer capture ----

// The enhancer runs on each drawn line buffer; while it is installed the
// 4bpp layers leave BG1 out of the extra columns (BG2 keeps them).
TEST_F(Widened, LineEnhancerGatesAndRuns) {
  s.w(0x08, 0x04);  // BG2 on the same map and characters
  s.w(0x0B, 0x11);
  s.w(0x2C, 0x02);
  static int calls;
  calls = 0;
  auto enhancer = [](Ppu* p, int, int sub, void*) {
    calls++;
    if (!sub) p->mainLine[kPpuLineOrigin + 256 + 15] = 0x0507;  // backdrop code, CGRAM 7
  };
  PpuSetWidescreenLineEnhancer(s.p, enhancer, &calls);
  s.frame(1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(at(-1), index_pixel(colour(31)));  // BG2 keeps its extra columns
  EXPECT_EQ(at(271), index_pixel(7));
  s.w(0x2C, 0x01);
  s.frame(1);
  EXPECT_EQ(at(-1), 0u);  // BG1 left out of them
  EXPECT_EQ(at(0), index_pixel(colour(0)));
  PpuSetWidescreenLineEnhancer(s.p, nullptr, &calls);
  EXPECT_EQ(s.p->lineEnhancerContext, nullptr);
}

TEST_F(Widened, Mode2LayerCaptureInMode1) {
  s.w(0x08, 0x08);  // BG2 map $0800: tile 3, palette 5
  s.w(0x0B, 0x11);
  for (int c = 0; c < 32; c++) s.vram(uint16_t(0x0800 + c), uint16_t(3 | 5 << 10));
  for (int c = 0; c < 32; c++) s.vram(uint16_t(0x0400 + c), uint16_t(1 | 2 << 10));  // BG1: palette 2
  s.w(0x2C, 0x03);
  ASSERT_EQ(PpuSetMode2LayerCapture(s.p, 1), 2);
  s.frame(2);
  const uint8_t* cap = PpuGetMode2LayerCapture(s.p);
  const uint8_t* pal = PpuGetMode2Bg1Palette(s.p);
  EXPECT_EQ(cap[256 + 10], 3 | 5 << 4);  // line 2: BG2 colour 3, palette 5
  EXPECT_EQ(pal[256 + 10], 2 << 4);
}

// ---- overlay surfaces ----

TEST(OverlaySurfaces, BindAndCaptureRules) {
  Scene s;
  Ppu* p = s.p;
  std::vector<uint32_t> buf(256 * 300);
  struct Bind {
    int slot;
    size_t size, pitch;
    bool ok;
  };
  const Bind binds[] = {{0, 224 * 1024, 1024, true},  {0, 224 * 1024, 1026, false}, {0, 224 * 1024, 1020, false},
                        {1, 223 * 1024, 1024, false}, {5, 224 * 1024, 1024, false}, {4, 224 * 1200, 1200, true},
                        {2, 300 * 3204, 3204, false}};
  for (const Bind& b : binds)
    EXPECT_EQ(PpuBindOverlaySurface(p, b.slot, buf.data(), b.size, b.pitch), b.ok) << b.slot << " " << b.pitch;

  EXPECT_FALSE(PpuSetOverlayOamRange(p, 0, 4));  // no rectangle on slot 4 yet
  ASSERT_TRUE(PpuSetOverlayCapture(p, 0, -300, -10, 100, 20, 1));
  const PpuOverlayCapture& c = p->overlayCapture[0];
  EXPECT_EQ(c.x0, -272);
  EXPECT_EQ(c.x1, -200);
  EXPECT_EQ(c.y0, 0);
  EXPECT_EQ(c.y1, 10);
  EXPECT_EQ(c.exclude, 1);
  EXPECT_FALSE(PpuSetOverlayCapture(p, 0, 0, 0, 0, 5, 0));
  ASSERT_TRUE(PpuSetOverlayCapture(p, 4, 0, 0, 256, 224, 0));
  EXPECT_EQ(p->overlayCapture[4].oamCount, 128);
  EXPECT_TRUE(PpuSetOverlayOamRange(p, 100, 28));
  EXPECT_FALSE(PpuSetOverlayOamRange(p, 100, 29));
  // Unbinding clears the rectangle: a later bind starts without capture.
  EXPECT_TRUE(PpuBindOverlaySurface(p, 0, nullptr, 0, 0));
  EXPECT_EQ(p->overlayCapture[0].x1, 0);
  EXPECT_EQ(PpuSetMode2LayerCapture(p, 5), 0);
  EXPECT_EQ(PpuGetMode2LayerCapture(p), nullptr);
  EXPECT_EQ(PpuSetMode2LayerCapture(p, 1), 2);
  EXPECT_NE(PpuGetMode2LayerCapture(p), nullptr);
}

// BG2 captured with the exclude flag: the surface shows BG2, the screen BG1
// or the backdrop inside the rectangle; no row is written past the buffer.
TEST(OverlaySurfaces, ExcludedLayerGoesToTheSurfaceOnly) {
  Scene s;
  Ppu* p = s.p;
  std::vector<uint32_t> fb(256 * 240);
  PpuBeginDrawing(p, reinterpret_cast<uint8_t*>(fb.data()), 1024, kPpuRenderPerLayer);
  s.w(0x05, 0x01);
  s.w(0x07, 0x04);
  s.w(0x08, 0x08);
  s.w(0x0B, 0x21);
  s.solid4(0x1000, 1, 1);
  s.solid4(0x2000, 1, 2);
  for (int c = 0; c < 32; c++) {
    s.vram(uint16_t(0x0400 + c), c < 16 ? 1 : 0);  // BG1 on the left half
    s.vram(uint16_t(0x0800 + c), uint16_t(1 | 0x2000));  // BG2 everywhere, priority 1
  }
  s.w(0x2C, 0x03);
  // Exactly 224 rows, followed by a guard.
  std::vector<uint32_t> surf(256 * 224 + 256, 0xABABABAB);
  ASSERT_TRUE(PpuBindOverlaySurface(p, 1, surf.data(), 224 * 1024, 1024));
  ASSERT_TRUE(PpuSetOverlayCapture(p, 1, 50, 0, 200, 240, 1));
  ppu_runLine(p, 0);
  for (int l = 1; l <= 239; l++) ppu_runLine(p, l);
  EXPECT_EQ(fb[10], index_pixel(2));   // outside the rectangle: BG2 in front
  EXPECT_EQ(fb[60], index_pixel(1));        // inside: BG1 shows
  EXPECT_EQ(fb[200], index_pixel(0));       // inside, no BG1: backdrop
  EXPECT_EQ(fb[251], index_pixel(2));
  EXPECT_EQ(surf[60], 0xFF000000u | index_pixel(2));
  EXPECT_EQ(surf[10], 0u);                  // outside the rectangle: transparent
  EXPECT_EQ(surf[6 * 256 + 60], 0xFF000000u | index_pixel(2));
  EXPECT_EQ(surf[223 * 256 + 60], 0u);      // the last row is cleared (map row 28 is empty)
  EXPECT_EQ(surf[224 * 256], 0xABABABABu);  // guard untouched by lines 225-239
}

// ---- HD Mode 7 ----

struct HdMode7 : ::testing::Test {
  Scene s;
  std::vector<uint32_t> fb = std::vector<uint32_t>(256 * 224);
  std::vector<uint32_t> hd;
  int scale = 2;
  void SetUp() override {
    PpuBeginDrawing(s.p, reinterpret_cast<uint8_t*>(fb.data()), 1024, 0);
    // Map byte (low) and character byte (high) of every word.
    for (int i = 0; i < 0x8000; i++) s.p->vram[i] = uint16_t(((i * 7) % 251 + 1) << 8 | ((i * 13) & 0xFF));
    s.w(0x05, 0x07);
    s.w16(0x1B, 0x0100);
    s.w16(0x1E, 0x0100);
    s.w(0x2C, 0x01);
  }
  bool bind(int sc, int width = 256) {
    scale = sc;
    hd.assign(size_t(width) * sc * 224 * sc, 0xEEEEEEEE);
    return PpuBindMode7HdSurface(s.p, hd.data(), hd.size() * 4, size_t(width) * sc * 4, width, 224, sc);
  }
  // Colour byte of plane texel (X, Y), 0-1023.
  int texel(int X, int Y) const {
    int tile = s.p->vram[(Y >> 3) * 128 + (X >> 3)] & 0xFF;
    return s.p->vram[tile * 64 + (Y & 7) * 8 + (X & 7)] >> 8;
  }
  uint32_t hdpx(int line, int r, int x, int sub) const { return hd[size_t((line - 1) * scale + r) * 256 * scale + x * scale + sub]; }
};

TEST_F(HdMode7, BindRefusals) {
  uint32_t b[16];
  EXPECT_FALSE(PpuBindMode7HdSurface(s.p, b, sizeof b, 2048, 255, 224, 2));
  EXPECT_FALSE(PpuBindMode7HdSurface(s.p, b, sizeof b, 2048, 257, 224, 2));
  EXPECT_FALSE(PpuBindMode7HdSurface(s.p, b, sizeof b, 2048, 256, 224, 5));
  EXPECT_FALSE(PpuBindMode7HdSurface(s.p, b, sizeof b, 2044, 256, 224, 2));  // pitch too small
  EXPECT_FALSE(PpuBindMode7HdSurface(s.p, b, sizeof b, 2048, 256, 224, 2));  // buffer too small
  EXPECT_TRUE(PpuBindMode7HdSurface(s.p, nullptr, 0, 0, 0, 0, 0));
}

TEST_F(HdMode7, IdentityAtScale2SamplesOneTexelPerPixel) {
  ASSERT_TRUE(bind(2));
  s.frame(3);
  for (int x : {0, 1, 77, 255})
    for (int r = 0; r < 2; r++)
      for (int k = 0; k < 2; k++) EXPECT_EQ(hdpx(3, r, x, k), index_pixel(texel(x, 3))) << x;
  EXPECT_EQ(fb[2 * 256 + 77], index_pixel(texel(77, 3)));
}

// Half add of white on white stays white: the halving comes before the cap.
TEST_F(HdMode7, ColourMathHalvesBeforeTheCap) {
  ASSERT_TRUE(bind(2));
  s.cg(texel(77, 3), 0x7FFF);
  s.w(0x31, 0x41);  // half add on BG1
  s.w(0x32, 0xFF);  // fixed colour white
  s.frame(3);
  EXPECT_EQ(hdpx(3, 1, 77, 1), 0xFFFFFFu);
  EXPECT_EQ(fb[2 * 256 + 77], 0xFFFFFFu);
}

TEST_F(HdMode7, HalfWidthPlaneShowsEveryTexel) {
  ASSERT_TRUE(bind(2));
  s.w16(0x1B, 0x0200);  // A = 2: two texels per picture pixel
  s.frame(2);
  for (int x : {0, 5, 100}) {
    EXPECT_EQ(hdpx(2, 0, x, 0), index_pixel(texel(2 * x, 2)));
    EXPECT_EQ(hdpx(2, 0, x, 1), index_pixel(texel(2 * x + 1, 2)));
    EXPECT_EQ(fb[256 + x], index_pixel(texel(2 * x, 2)));
  }
}

TEST_F(HdMode7, Scale4SubPixelRowsAndColumns) {
  ASSERT_TRUE(bind(4));
  s.w16(0x1B, 0x0200);  // a = 2, d = 0.5: samples at (2(x + s/4), line/2... )
  s.w16(0x1E, 0x0080);
  s.frame(5);
  // Y = d * (line + r/4) = (5 + r/4) / 2 -> 2 for every r; X = 2x + s/2.
  for (int r = 0; r < 4; r++)
    for (int k = 0; k < 4; k++) EXPECT_EQ(hdpx(5, r, 10, k), index_pixel(texel(20 + k / 2, 2))) << r << k;
}

TEST_F(HdMode7, CopyPathsAndBlackLines) {
  ASSERT_TRUE(bind(1));  // scale 1 copies the normal row
  s.frame(4);
  for (int x : {0, 128, 255}) EXPECT_EQ(hd[3 * 256 + x], fb[3 * 256 + x]);
  ASSERT_TRUE(bind(2));
  s.w(0x05, 0x01);  // not Mode 7: the normal row enlarged
  s.frame(4);
  for (int x : {0, 200}) {
    EXPECT_EQ(hdpx(4, 0, x, 1), fb[3 * 256 + x]);
    EXPECT_EQ(hdpx(4, 1, x, 0), fb[3 * 256 + x]);
  }
  ASSERT_TRUE(bind(2, 258));  // width other than 256 + 2 x wsSpace
  s.frame(1);
  EXPECT_EQ(hd[0], 0u);
  EXPECT_EQ(hd[300], 0u);
}

// ---- shadow tilemap ----

struct Shadow : ::testing::Test {
  Scene s;
  void SetUp() override {
    WsShadowReset();
    for (int l = 0; l < 2; l++) {
      WsShadowSetRetainHistory(l, 0);
      WsShadowSetRespectGameWrites(l, 0);
      WsShadowSetBlankTile(l, 0x10000);
    }
  }
  void TearDown() override { WsShadowReset(); }
  // Arms BG1 at a world position and runs the frame update.
  void arm(int wx, int wy) {
    WsShadowSetWorld(0, wx, wy);
    WsShadowFrame(s.p);
  }
};

TEST_F(Shadow, VramWritesLandInWorldCells) {
  s.w(0x07, 0x04);  // BG1 map $0400, narrow
  struct Case {
    int wx, wy;
    uint16_t word;  // tilemap word (relative)
    int column, row;
  };
  const Case cases[] = {{300, 0, 5, 37, 0}, {0, 200, 3 * 32, 0, 35}, {0, 200, 27 * 32, 0, 27}};
  for (const Case& c : cases) {
    arm(c.wx, c.wy);
    s.vram(uint16_t(0x0400 + c.word), 0x1234);
    uint16_t e = 0;
    EXPECT_EQ(WsShadowLookupWorldTile(0, c.column, c.row, &e), 1) << c.column << "," << c.row;
    EXPECT_EQ(e, 0x1234);
  }
  // Wide map, the write in the first screen while block 1 is in view: the
  // neighbouring block in the direction of travel.
  s.w(0x07, 0x05);
  WsShadowSetWorld(0, 0, 0);
  arm(300, 0);  // direction +1
  s.vram(0x0400 + 5, 0x0777);
  uint16_t e = 0;
  EXPECT_EQ(WsShadowLookupWorldTile(0, 69, 0, &e), 1);
  EXPECT_EQ(e, 0x0777);
}

TEST_F(Shadow, NegativeAndOutOfRangePositionsAreRefused) {
  s.w(0x07, 0x04);
  arm(-4096, -64);
  s.vram(0x0400 + 5, 0x4321);  // world column and row negative: dropped
  EXPECT_EQ(WsShadowLookupWorldTile(0, -1, 0, nullptr), 0);
  EXPECT_EQ(WsShadowLookupWorldTile(0, 4096, 0, nullptr), 0);
  EXPECT_EQ(WsShadowLookupWorldTile(0, 0, 512, nullptr), 0);
  WsShadowForceTile(0, -1, 3, 1);
  WsShadowPrefillTile(0, 5000, 3, 1);
  WsShadowInvalidateTile(0, -7, -7);
  // The renderer's question at a negative world position falls back.
  EXPECT_EQ(WsShadowTile(0, -8, 0, 0, 0x0400, 0x00AA), 0x00AA);
  arm(0, 0);
  EXPECT_EQ(WsShadowTile(0, 100, 0, 0, 0x0400, 0x00BB), 0x00BB);  // inside the view
}

TEST_F(Shadow, PrefillAndForceRules) {
  s.w(0x07, 0x04);
  arm(0, 0);
  uint64_t before[12], after[12];
  WsShadowGetMarginStats(0, before);
  WsShadowPrefillTile(0, 1000, 100, 0x11);
  WsShadowPrefillTile(0, 1000, 100, 0x22);  // overwrites a prefilled cell
  uint16_t e;
  EXPECT_EQ(WsShadowDebugCell(0, 1000, 100, &e), 2);
  EXPECT_EQ(e, 0x22);
  WsShadowGetMarginStats(0, after);
  EXPECT_EQ(after[4] - before[4], 1u);
  EXPECT_EQ(after[5] - before[5], 1u);
  // A game write is never replaced by a prefill.
  s.vram(0x0400 + 7, 0x0333);
  WsShadowPrefillTile(0, 7, 0, 0x44);
  EXPECT_EQ(WsShadowDebugCell(0, 7, 0, &e), 1);
  EXPECT_EQ(e, 0x0333);
  // Forcing respects a recent game write.
  WsShadowSetRespectGameWrites(0, 10);
  WsShadowSetWestKeep(0, 40);
  EXPECT_EQ(WsShadowGetSetting(0, kWsSetWestKeep), 32);
  WsShadowSetRespectGameWrites(0, 300);
  EXPECT_EQ(WsShadowGetSetting(0, kWsSetRespect), 250);
  WsShadowSetRespectGameWrites(0, 10);
  WsShadowSetFrameCounter(&snes_frame_counter);
  snes_frame_counter = 100;
  s.vram(0x0400 + 8, 0x0555);
  snes_frame_counter = 105;
  WsShadowForceTile(0, 8, 0, 0x66);
  EXPECT_EQ(WsShadowLookupWorldTile(0, 8, 0, &e), 1);
  EXPECT_EQ(e, 0x0555);
  snes_frame_counter = 111;
  WsShadowForceTile(0, 8, 0, 0x66);
  WsShadowLookupWorldTile(0, 8, 0, &e);
  EXPECT_EQ(e, 0x66);
  // With no frame count handed over, no game write is stamped, so forcing wins.
  WsShadowSetFrameCounter(nullptr);
  s.vram(0x0400 + 9, 0x0777);
  WsShadowForceTile(0, 9, 0, 0x88);
  WsShadowLookupWorldTile(0, 9, 0, &e);
  EXPECT_EQ(e, 0x88);
  snes_frame_counter = 0;
}

// Retain mode: the view's columns stay in the strip after the game streams
// new columns over them, and a new tilemap base starts the history afresh.
TEST_F(Shadow, RetainModeKeepsOverwrittenColumns) {
  s.w(0x07, 0x04);
  for (int r = 0; r < 32; r++)
    for (int c = 0; c < 32; c++) s.p->vram[0x0400 + r * 32 + c] = uint16_t(0x0100 + c);
  WsShadowSetRetainHistory(0, 1);
  arm(0, 0);  // strip columns 0-31 hold entries $100 + c
  uint16_t e;
  ASSERT_EQ(WsShadowLookupWorldTile(0, 3, 5, &e), 1);
  EXPECT_EQ(e, 0x0103);
  // Scrolled right by 4 tiles: the game overwrites tilemap columns 0-3 with
  // the columns entering on the right.
  for (int r = 0; r < 32; r++)
    for (int c = 0; c < 4; c++) s.vram(uint16_t(0x0400 + r * 32 + c), uint16_t(0x0200 + c));
  arm(32, 0);
  ASSERT_EQ(WsShadowLookupWorldTile(0, 3, 5, &e), 1);  // west of the view: kept
  EXPECT_EQ(e, 0x0103);
  ASSERT_EQ(WsShadowLookupWorldTile(0, 35, 5, &e), 1);  // entered on the right
  EXPECT_EQ(e, 0x0203);
  // The renderer asks for screen column -8 (world column 3).
  EXPECT_EQ(WsShadowTile(0, -8, 5 * 8, 32, 0x0400 + 5 * 32 + 31, 0x0000), 0x0103);
  s.w(0x07, 0x08);  // new base: history cleared
  arm(32, 0);
  EXPECT_EQ(WsShadowLookupWorldTile(0, 3, 5, nullptr), 0);
}

// A tilemap row repeating every 8 entries folds the columns beyond the
// view's 32 onto the period; a row without a period answers the fetch.
TEST_F(Shadow, PeriodicFold) {
  s.w(0x07, 0x05);  // BG1 map $0400, 64 columns
  for (int c = 0; c < 32; c++) {
    s.p->vram[0x0400 + 2 * 32 + c] = uint16_t(0x0100 + c % 8);  // row 2: period 8
    s.p->vram[0x0400 + 3 * 32 + c] = uint16_t(0x0100 + c);      // row 3: none
  }
  WsShadowSetPeriodicFold(0);
  WsShadowFrame(s.p);
  ASSERT_TRUE(WsShadowLayerActive(0));
  // Column 43 (second screen, column 11) with the view at column 0: 43 % 8 = 3.
  EXPECT_EQ(WsShadowTile(0, 300, 16, 0, 0x0400 + 1024 + 2 * 32 + 11, 0x0EEE), 0x0103);
  EXPECT_EQ(WsShadowTile(0, 300, 24, 0, 0x0400 + 1024 + 3 * 32 + 11, 0x0EEE), 0x0EEE);
  WsShadowSetBlankTile(0, 0x0042);
  EXPECT_EQ(WsShadowTile(0, 300, 24, 0, 0x0400 + 1024 + 3 * 32 + 11, 0x0EEE), 0x0042);
}

TEST_F(Shadow, ScoreNeedsOverlapAndCells) {
  uint16_t tiles[32 * 32] = {};
  uint8_t flags[32 * 32] = {};
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) {
      tiles[r * 32 + c] = uint16_t(r * 8 + c + 1);
      flags[r * 32 + c] = 1;
    }
  int n = 0;
  EXPECT_EQ(ScoreLiveViewportDy(tiles, flags, 8, 8, 0, tiles, flags, 8, 8, 5, 0, &n), -1);  // 3 columns
  EXPECT_EQ(ScoreLiveViewportDy(tiles, flags, 8, 8, 0, tiles, flags, 8, 8, 0, 0, &n), 128);
  EXPECT_EQ(n, 64);
  EXPECT_EQ(ScoreLiveViewportDy(tiles, flags, 8, 2, 0, tiles, flags, 8, 1, 0, 0, &n), -1);  // 8 cells
}

// A shadowed BG1 fills the west extra columns with the world's entries.
TEST_F(Shadow, RendererDrawsShadowTilesOutsideTheView) {
  std::vector<uint32_t> fb(224 * 288);
  PpuBeginDrawing(s.p, reinterpret_cast<uint8_t*>(fb.data()), 288 * 4, kPpuRenderPerLayer);
  PpuSetExtraSpace(s.p, 16);
  s.w(0x05, 0x01);
  s.w(0x07, 0x04);
  s.w(0x0B, 0x01);
  s.solid4(0x1000, 1, 1);
  s.solid4(0x1000, 2, 2);
  for (int c = 0; c < 32; c++) s.vram(uint16_t(0x0400 + c), 1);
  s.w(0x2C, 0x01);
  s.w16(0x0D, 64);  // view at world column 8
  arm(64, 0);
  WsShadowForceTile(0, 7, 0, 2);  // the world's column 7 holds tile 2
  WsShadowSetWorld(0, 64, 0);
  WsShadowFrame(s.p);
  s.frame(1);
  EXPECT_EQ(fb[16 - 8], index_pixel(2));
  EXPECT_EQ(fb[16 - 9], index_pixel(1));  // column 6: the plain tilemap (captured view wraps)
  EXPECT_EQ(fb[16 + 0], index_pixel(1));
}

}  // namespace
