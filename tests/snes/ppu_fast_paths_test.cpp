// The per-pixel renderer's caches and fast paths against its plain paths:
// two PPUs get the same random scenes and the same changes between lines
// (registers, OAM, CGRAM, VRAM), one drawn with the reference switch on,
// one with it off; every row and the sprite status flags must agree.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "snes/ppu/ppu.h"
#include "snes/ppu/ppu_internal.h"
#include "snes/ppu/ppu_widescreen.h"
#include "snes/ppu/ws_shadow.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/register_access.h"
#include "tests/kit/buffer_saveload.h"
#include "tests/kit/dma_channel.h"
#include "tests/snes/console_fixture.h"

namespace {

struct Rng {
  uint32_t s;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  uint32_t below(uint32_t n) { return next() % n; }
  bool chance(uint32_t percent) { return below(100) < percent; }
};

// Registers that shape the picture, with the value ranges worth drawing.
const uint8_t kRegs[] = {0x00, 0x01, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
                         0x10, 0x11, 0x12, 0x13, 0x14, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x23,
                         0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30,
                         0x31, 0x32, 0x33};

struct Pair {
  Ppu* a = ppu_init();
  Ppu* b = ppu_init();
  int width;
  std::vector<uint8_t> fa, fb;
  explicit Pair(int extra, uint32_t flags = 0)
      : width(256 + 2 * extra), fa(size_t(width) * 4 * 240), fb(fa.size()) {
    PpuBeginDrawing(a, fa.data(), size_t(width) * 4, flags);
    PpuBeginDrawing(b, fb.data(), size_t(width) * 4, flags);
    if (extra) {
      PpuSetExtraSpace(a, uint16_t(extra));
      PpuSetExtraSpace(b, uint16_t(extra));
    }
  }
  ~Pair() {
    ppu_free(a);
    ppu_free(b);
  }
  void w(uint8_t reg, uint8_t v) {
    ppu_write(a, reg, v);
    ppu_write(b, reg, v);
  }
  template <class F>
  void both(F f) {
    f(a);
    f(b);
  }
};

// A register value: mostly anything, with the forced-blank bit rare and
// the screen designations busy.
uint8_t reg_value(Rng& r, uint8_t reg) {
  uint8_t v = uint8_t(r.next());
  if (reg == 0x00) v = uint8_t((r.chance(10) ? 0x80 : 0) | (v & 15));
  if (reg == 0x33 && r.chance(70)) v &= 0x42;  // interlace and pseudo hi-res now and then
  if (reg == 0x06 && r.chance(60)) v = 0;      // mosaic off mostly
  return v;
}

// VRAM of random words, or with `pool` > 0 of words drawn from that many
// random values: maps whose entries repeat along a line, as real pictures'
// do (a few tiles, blank ones), besides characters of all kinds.
void randomise(Pair& s, Rng& r, int pool = 0) {
  const uint32_t seed = r.next();
  s.both([&](Ppu* p) {
    Rng q{seed};
    uint16_t words[64];
    for (int i = 0; i < pool; i++) words[i] = uint16_t(q.next());
    for (int i = 0; i < 0x8000; i++) p->vram[i] = pool ? words[q.below(uint32_t(pool))] : uint16_t(q.next());
    ppu_vram_written();
    for (int i = 0; i < 256; i++) p->cgram[i] = uint16_t(q.next() & 0x7FFF);
    for (int i = 0; i < 256; i++) p->oam[i] = uint16_t(q.next());
    for (int i = 0; i < 32; i++) p->highOam[i] = uint8_t(q.next());
  });
  // Many sprites on a few lines, to reach the range and time limits.
  if (r.chance(50)) {
    const uint8_t y = uint8_t(r.below(200));
    for (int i = 0; i < 128; i++)
      if (r.chance(60)) {
        const uint16_t word = uint16_t((y + r.below(8)) << 8 | (r.next() & 0xFF));
        s.both([&](Ppu* p) { p->oam[2 * i] = word; });
      }
  }
  for (uint8_t reg : kRegs) {
    const uint8_t v = reg_value(r, reg);
    s.w(reg, v);
    s.w(reg, uint8_t(r.next()));  // the write-twice registers take both bytes
  }
  s.w(0x00, uint8_t(r.chance(5) ? 0x80 : 1 + r.below(15)));
  s.w(0x02, uint8_t(r.next()));
  s.w(0x03, uint8_t(r.chance(50) ? 0x80 : 0));
}

// A change between lines, applied to both.
void mutate(Pair& s, Rng& r) {
  switch (r.below(5)) {
    case 0: {
      const uint8_t reg = kRegs[r.below(sizeof kRegs)];
      s.w(reg, reg_value(r, reg));
      break;
    }
    case 1: {
      const int i = int(r.below(256));
      const uint16_t v = uint16_t(r.next());
      s.both([&](Ppu* p) { p->oam[i] = v; });
      break;
    }
    case 2: {
      const int i = int(r.below(32));
      const uint8_t v = uint8_t(r.next());
      s.both([&](Ppu* p) { p->highOam[i] = v; });
      break;
    }
    case 3: {
      const int i = int(r.below(256));
      const uint16_t v = uint16_t(r.next() & 0x7FFF);
      s.both([&](Ppu* p) { p->cgram[i] = v; });
      break;
    }
    default: {
      const int i = int(r.below(0x8000));
      const uint16_t v = uint16_t(r.next());
      s.both([&](Ppu* p) {
        p->vram[i] = v;
        ppu_vram_written();
      });
      break;
    }
  }
}

struct ReferenceSwitch {
  explicit ReferenceSwitch(bool on) { ppu_detail::g_ppu_reference_paths = on; }
  ~ReferenceSwitch() { ppu_detail::g_ppu_reference_paths = false; }
};

// Which vector forms the fast paths take: the host's 256-bit ones (where
// it has them; else the switch stays off) or the 128-bit ones.
struct WideSwitch {
  bool was = ppu_detail::g_ppu_wide_vectors;
  explicit WideSwitch(bool on) { ppu_detail::g_ppu_wide_vectors = on && was; }
  ~WideSwitch() { ppu_detail::g_ppu_wide_vectors = was; }
};

// A register write (low byte of the port, value).
struct RegWrite {
  uint8_t reg, value;
};

// `set` is written over each scene's random registers, then `prepare` runs.
void compare_frames(int extra, uint32_t seed, int scenes, uint32_t flags = 0, int pool = 0,
                    std::vector<RegWrite> set = {}, const std::function<void(Pair&)>& prepare = {}) {
  Rng r{seed};
  for (int scene = 0; scene < scenes; scene++) {
    Pair s(extra, flags);
    randomise(s, r, pool);
    for (const RegWrite& v : set) s.w(v.reg, v.value);
    if (prepare) prepare(s);
    const size_t pitch = size_t(s.width) * 4;
    for (int frame = 0; frame < 2; frame++) {
      for (int line = 0; line <= 224; line++) {
        {
          ReferenceSwitch on(true);
          ppu_runLine(s.a, line);
        }
        ppu_runLine(s.b, line);
        if (line > 0) {
          const size_t at = size_t(line - 1) * pitch;
          ASSERT_EQ(std::memcmp(&s.fa[at], &s.fb[at], pitch), 0)
              << "scene " << scene << " frame " << frame << " line " << line << " mode " << (s.a->bgmode & 7)
              << " cgwsel " << int(s.a->cgwsel) << " cgadsub " << int(s.a->cgadsub);
          ASSERT_EQ(s.a->timeOver, s.b->timeOver) << "scene " << scene << " line " << line;
          ASSERT_EQ(s.a->rangeOver, s.b->rangeOver) << "scene " << scene << " line " << line;
        }
        const int changes = int(r.below(4));
        for (int k = 0; k < changes; k++) mutate(s, r);
      }
    }
  }
}

TEST(PpuFastPaths, MatchPlainPathsOnRandomScenes) { compare_frames(0, 0x1234567u, 24); }

TEST(PpuFastPaths, MatchPlainPathsWithExtraColumns) { compare_frames(24, 0xBADC0DEu, 8); }

// Repeating map entries, so that lines reuse the rows they decoded.
TEST(PpuFastPaths, MatchPlainPathsOnRepeatingTiles) {
  const struct {
    int pool;
    uint32_t seed;
  } kCases[] = {{2, 0x7157u}, {6, 0xA11CEu}, {48, 0xB0Bu}};
  for (const auto& c : kCases) compare_frames(0, c.seed, 12, 0, c.pool);
}

// Mode 7 over a plane that ends (M7SEL bit 7): small matrices and offsets,
// so that lines cross the plane's edges at all angles and from both sides.
TEST(PpuFastPaths, ClippedMode7PlaneMatchesPlainPath) {
  const uint8_t kM7sel[] = {0x80, 0xC0, 0x81, 0xC3};
  Rng r{0x7E7u};
  for (uint8_t m7sel : kM7sel)
    for (int scene = 0; scene < 6; scene++) {
      Pair s(scene % 2 ? 16 : 0);
      randomise(s, r);
      s.w(0x05, 0x07);
      s.w(0x06, 0x00);
      s.w(0x1A, m7sel);
      s.w(0x2C, 0x11);
      s.w(0x30, 0x00);
      auto w16 = [&](uint8_t reg, int v) {
        s.w(reg, uint8_t(v));
        s.w(reg, uint8_t(v >> 8));
      };
      for (uint8_t reg = 0x1B; reg <= 0x1E; reg++) w16(reg, int(r.below(0x400)) - 0x200);
      for (uint8_t reg = 0x1F; reg <= 0x20; reg++) w16(reg, int(r.below(1600)) - 300);
      w16(0x0D, int(r.below(1600)) - 300);
      w16(0x0E, int(r.below(1600)) - 300);
      const size_t pitch = size_t(s.width) * 4;
      for (int line = 0; line <= 224; line++) {
        {
          ReferenceSwitch on(true);
          ppu_runLine(s.a, line);
        }
        ppu_runLine(s.b, line);
        if (line > 0) {
          const size_t at = size_t(line - 1) * pitch;
          ASSERT_EQ(std::memcmp(&s.fa[at], &s.fb[at], pitch), 0)
              << "M7SEL " << int(m7sel) << " scene " << scene << " line " << line;
        }
      }
    }
}

// A main screen of one layer (with sprites over it) takes that layer's
// codes where they lie; the same layer on the sub screen, with colour math
// reading it, must still see the layer without the sprites. Mode 7, and
// mode 1 and mode 5 (the sub screen's layers apart) with a single layer.
TEST(PpuFastPaths, LoneLayerScreenMatchesPlainPaths) {
  const uint8_t kModes[] = {0x07, 0x01, 0x05};
  for (uint8_t mode : kModes)
    for (uint8_t ts : {0x01, 0x11})
      compare_frames(0, 0x10E1u + mode, 4, 0, 0,
                     {{0x05, mode}, {0x06, 0x00}, {0x1A, 0x00}, {0x2C, 0x11}, {0x2D, ts}, {0x2E, 0x00},
                      {0x2F, 0x00}, {0x30, 0x02}, {0x31, 0x01}, {0x33, 0x00}});
}

// The per-layer renderer's whole-row writes, on its own lines and on those
// it hands to the per-pixel renderer.
TEST(PpuFastPaths, PerLayerRendererMatchesPlainPaths) {
  const struct {
    int extra;
    uint32_t seed;
    int scenes;
  } kCases[] = {{0, 0xC0FFEEu, 24}, {24, 0xFACADEu, 8}};
  for (const auto& c : kCases) compare_frames(c.extra, c.seed, c.scenes, kPpuRenderPerLayer);
}

// The per-layer renderer draws a plain tile layer of modes 0 and 1 without
// its widescreen treatment only where none applies. Rules that change the
// picture with no extra columns: the line enhancer's gate within a
// viewport inset, shadow tiles at the right edge, and an overlay capture.
TEST(PpuFastPaths, PerLayerRulesWithoutExtraColumns) {
  auto enhancer = [](Ppu*, int, int, void*) {};
  const struct {
    const char* name;
    std::function<void(Pair&)> prepare;
  } kCases[] = {
      {"enhancer and inset",
       [&](Pair& s) {
         s.both([&](Ppu* p) {
           PpuSetWidescreenLineEnhancer(p, enhancer, nullptr);
           PpuSetWidescreenLayerViewportInset(p, 0, 16, 24);
           PpuSetWidescreenLayerViewportInset(p, 1, 8, 0);
         });
       }},
      {"shadow tiles",
       [](Pair& s) {
         WsShadowReset();
         for (int l = 0; l < 2; l++) {
           WsShadowSetRetainHistory(l, 0);
           WsShadowSetRespectGameWrites(l, 0);
           WsShadowSetWorld(l, 0, 0);
           WsShadowFrame(s.a);
           for (int row = 0; row < 64; row++)
             for (int column = 0; column < 40; column++)
               WsShadowForceTile(l, column, row, uint16_t(0x0C00 * l + 3 * column + 5 * row));
         }
       }},
      {"overlay capture",
       [](Pair& s) {
         static std::vector<uint32_t> surface(size_t(256) * 240);
         s.both([&](Ppu* p) {
           PpuBindOverlaySurface(p, 2, surface.data(), surface.size() * 4, 1024);
           PpuSetOverlayCapture(p, 2, 40, 20, 100, 150, 1);
         });
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    for (uint8_t mode : {0x00, 0x01, 0x09})
      compare_frames(0, 0x9A7Eu + mode, 3, kPpuRenderPerLayer, 0, {{0x05, mode}, {0x06, 0x00}, {0x2C, 0x17}},
                     c.prepare);
  }
  WsShadowReset();
}

// The 128-bit forms of the fast paths (the 256-bit ones are what the
// tests above run on a host that has them), full brightness, where colour
// math with the sub screen takes a path of its own: on any layers, and
// with a sub screen of sprites alone (mostly transparent, so that the
// fixed colour stands in) under each operation; and lines of odd widths.
TEST(PpuFastPaths, VectorFormsMatchPlainPaths) {
  const std::vector<RegWrite> kFull = {{0x00, 0x0F}};
  auto sparseSub = [](uint8_t cgadsub) {
    return std::vector<RegWrite>{{0x00, 0x0F}, {0x05, 0x01}, {0x2C, 0x17}, {0x2D, 0x10},
                                 {0x30, 0x02}, {0x31, cgadsub}, {0x33, 0x00}};
  };
  const struct {
    bool wide;
    int extra;
    uint32_t seed;
    int scenes;
    uint32_t flags;
    int pool;
    std::vector<RegWrite> set;
  } kCases[] = {
      {false, 0, 0x2468ACEu, 16, 0, 0, {}},
      {false, 24, 0x13579BDu, 6, 0, 0, {}},
      {false, 0, 0x51DEu, 8, 0, 6, {}},
      {false, 0, 0xF1A7u, 10, kPpuRenderPerLayer, 0, {}},
      {false, 0, 0xB41Eu, 16, 0, 0, kFull},
      {true, 0, 0xB41Fu, 16, 0, 0, kFull},
      {true, 16, 0xB420u, 6, 0, 0, kFull},
      {true, 0, 0x5AB1u, 2, 0, 0, sparseSub(0x03)},
      {true, 0, 0x5AB2u, 2, 0, 0, sparseSub(0x43)},
      {true, 0, 0x5AB3u, 2, 0, 0, sparseSub(0x83)},
      {true, 0, 0x5AB4u, 2, 0, 0, sparseSub(0xC3)},
      {false, 0, 0x5AB5u, 2, 0, 0, sparseSub(0xC3)},
      // Lines whose width is no multiple of 8 leave columns to the narrower forms.
      {true, 13, 0x0DDu, 8, 0, 0, {}},
      {true, 13, 0x0DEu, 4, 0, 0,
       {{0x05, 0x07}, {0x1A, 0x00}, {0x2C, 0x11}, {0x2E, 0x00}, {0x30, 0x00}, {0x31, 0x00}, {0x33, 0x00}}},
      {false, 13, 0x0DFu, 4, 0, 0, {}},
  };
  for (const auto& c : kCases) {
    WideSwitch wide(c.wide);
    SCOPED_TRACE(testing::Message() << "wide " << c.wide << " seed " << c.seed);
    compare_frames(c.extra, c.seed, c.scenes, c.flags, c.pool, c.set);
  }
}

// Windows moved on every line, as a per-line table moves them, with the
// fixed colour changed every line too: each layer's window and the colour
// window in spans between the edges, colour math through them. Edges at
// the line's ends, empty windows (left past right), one-column windows,
// both windows alike, lines that keep the last line's edges; every logic
// and inversion, with and without extra columns, in both vector forms;
// colour math with the sub screen or with the fixed colour.
TEST(PpuFastPaths, WindowsMovedEachLineMatchPlainPath) {
  // Lines in turn; neighbours that share one window's edges and not the other's.
  const uint8_t kEdges[][4] = {{0, 255, 0, 255},   {40, 200, 100, 120}, {40, 200, 100, 120}, {40, 200, 0, 255},
                               {40, 200, 120, 100}, {17, 90, 120, 100},  {200, 40, 0, 0},     {128, 128, 255, 0},
                               {0, 0, 255, 255},    {17, 90, 60, 240},   {90, 17, 60, 240},   {255, 255, 0, 254},
                               {1, 254, 1, 254},    {64, 191, 192, 63},  {7, 8, 9, 10}};
  const size_t kCount = sizeof kEdges / sizeof kEdges[0];
  Rng r{0x3D0Bu};
  for (int scene = 0; scene < 12; scene++) {
    WideSwitch wide(scene % 2 == 0);
    const int extra = scene % 3 ? 0 : 24;
    Pair s(extra);
    randomise(s, r);
    s.w(0x00, 0x0F);
    s.w(0x05, uint8_t(scene % 4 == 3 ? 0x03 : 0x09));
    s.w(0x06, 0x00);
    s.w(0x23, uint8_t(r.next()));  // W12SEL, W34SEL, WOBJSEL: any enables and inversions
    s.w(0x24, uint8_t(r.next()));
    s.w(0x25, uint8_t(r.next()));
    s.w(0x2A, uint8_t(r.next()));  // every logic
    s.w(0x2B, uint8_t(r.next()));
    s.w(0x2C, 0x17);
    s.w(0x2D, 0x16);
    s.w(0x2E, 0x1F);  // windows on every layer of both screens
    s.w(0x2F, 0x1F);
    // Clip and math by the colour window; the sub screen or (a new one each line) the fixed colour.
    s.w(0x30, uint8_t((scene & 2) | ((scene / 4) % 3) << 4 | r.below(4) << 6));
    s.w(0x31, uint8_t(r.next() | 0x01));
    const size_t pitch = size_t(s.width) * 4;
    for (int line = 0; line <= 224; line++) {
      const uint8_t* e = kEdges[size_t(line + scene) % kCount];
      for (int k = 0; k < 4; k++) s.w(uint8_t(0x26 + k), e[k]);
      s.w(0x32, uint8_t(0x20 << (line % 3) | (line & 31)));
      {
        ReferenceSwitch on(true);
        ppu_runLine(s.a, line);
      }
      ppu_runLine(s.b, line);
      if (line > 0) {
        const size_t at = size_t(line - 1) * pitch;
        ASSERT_EQ(std::memcmp(&s.fa[at], &s.fb[at], pitch), 0)
            << "scene " << scene << " line " << line << " edges " << int(e[0]) << " " << int(e[1]) << " "
            << int(e[2]) << " " << int(e[3]);
      }
    }
  }
}

// A layer's tiles decoded once for the lines of their map row: a change
// made part-way through a map row, each at a line of its own, must show
// from the next line on. Writes through the data port (the tile's words
// or the map word of a column the next line shows), the character base,
// the map's place and size, the mode, a scroll far enough to need columns
// not shown yet, the vertical scroll within and across map rows; a
// snapshot taken before a port write and loaded back some lines later in
// the same map row; a reset and the same registers again; a port write
// after a frame's last line into a tile of each map row (each is kept
// from frame to frame).
TEST(PpuFastPaths, TilesKeptAcrossLinesMatchPlainPath) {
  enum Change { kTileWords, kMapWord, kCharBase, kMapPlace, kMode, kScrollJump, kScrollDown, kSnapshot, kReset, kNextFrame,
                kNone };
  const struct {
    const char* name;
    Change change;
    uint8_t mode;
  } kCases[] = {{"tile words 2bpp", kTileWords, 0x00}, {"tile words 4bpp", kTileWords, 0x01},
                {"tile words 8bpp", kTileWords, 0x03}, {"map word", kMapWord, 0x01},
                {"character base", kCharBase, 0x01},   {"map place", kMapPlace, 0x03},
                {"mode", kMode, 0x01},                 {"scroll jump", kScrollJump, 0x01},
                {"scroll down", kScrollDown, 0x03},    {"snapshot load", kSnapshot, 0x01},
                {"reset", kReset, 0x01},               {"between frames", kNextFrame, 0x01},
                {"nothing", kNone, 0x01}};
  for (const auto& c : kCases) {
    Rng r{0x7B1Du + uint32_t(c.change) * 977u + c.mode};
    Pair s(0);
    randomise(s, r);
    auto setup = [&] {
      s.w(0x00, 0x0F);
      s.w(0x05, c.mode);  // 8x8 tiles
      s.w(0x06, 0x00);
      s.w(0x2C, 0x0F);
      s.w(0x2D, 0x00);
      s.w(0x2E, 0x00);
      s.w(0x30, 0x00);
      s.w(0x31, 0x00);
      s.w(0x33, 0x00);
      s.w(0x07, 0x71);  // BG1's map at 0x7000, 64 x 32
    };
    setup();
    auto scroll = [&](uint8_t reg, int v) {
      s.w(reg, uint8_t(v));
      s.w(reg, uint8_t(v >> 8));
    };
    scroll(0x0D, 3);
    scroll(0x0E, 0);
    // The word address of the map word and of the tile of BG1's screen
    // column 40 on `line` (0-223), as the registers stand.
    auto mapWord = [&](int line) {
      const Ppu* p = s.b;
      const int x = (40 + p->hScroll[0]) & 511, y = (line + p->vScroll[0]) & 255;
      return ppu_detail::map_address(uint16_t(((p->bgsc[0] >> 2) << 10) & 0x7FFF), p->bgsc[0], 8, 8, x, y);
    };
    auto tileWord = [&](int line) {
      const Ppu* p = s.b;
      const int bpp = (p->bgmode & 7) == 0 ? 2 : (p->bgmode & 7) == 1 ? 4 : 8;
      return ((p->bg12nba & 15) << 12) + (p->vram[mapWord(line)] & 0x3FF) * 4 * bpp;
    };
    auto port = [&](uint32_t word, int count) {
      s.w(0x15, 0x80);
      s.w(0x16, uint8_t(word));
      s.w(0x17, uint8_t(word >> 8));
      for (int k = 0; k < count; k++) {
        s.w(0x18, uint8_t(r.next()));
        s.w(0x19, uint8_t(r.next()));
      }
    };
    std::vector<testkit::BufferSaveLoad> saved;
    for (int frame = 0; frame < 2; frame++) {
      for (int line = 0; line <= 224; line++) {
        {
          ReferenceSwitch on(true);
          ppu_runLine(s.a, line);
        }
        ppu_runLine(s.b, line);
        if (line > 0) {
          const size_t at = size_t(line - 1) * 1024;
          ASSERT_EQ(std::memcmp(&s.fa[at], &s.fb[at], 1024), 0) << c.name << " frame " << frame << " line " << line;
        }
        if (c.change == kSnapshot && line % 8 == 1) {
          // Taken here, new tile words for the lines after, loaded at 5.
          saved.assign(2, testkit::BufferSaveLoad{});
          ASSERT_TRUE(ppu_saveload(s.a, saved[0].info()));
          ASSERT_TRUE(ppu_saveload(s.b, saved[1].info()));
          port(uint32_t(tileWord(line) & 0x7FFF), 32);
        }
        if (c.change == kNextFrame && line == 224)
          for (int row = 3; row < 224; row += 8) port(uint32_t(tileWord(row) & 0x7FFF), 32);
        if (c.change == kSnapshot && line % 8 == 5) {
          for (auto& b : saved) b.rewind_for_load();
          ASSERT_TRUE(ppu_saveload(s.a, saved[0].info()));
          ASSERT_TRUE(ppu_saveload(s.b, saved[1].info()));
        }
        // Changes at lines 3, 11, 19, ... (inside their map rows), the
        // line drawn next being `line` in the picture's rows from 0.
        if (line % 8 != 3) continue;
        switch (c.change) {
          case kTileWords: port(uint32_t(tileWord(line) & 0x7FFF), 32); break;
          case kMapWord: port(uint32_t(mapWord(line)), 1); break;
          case kCharBase: s.w(0x0B, uint8_t(r.next())); break;
          case kMapPlace: s.w(0x07, uint8_t(r.next())); break;
          case kMode: s.w(0x05, uint8_t(r.below(2))); break;
          case kScrollJump: scroll(0x0D, int(r.below(1024))); break;
          case kScrollDown: scroll(0x0E, int(r.below(1024))); break;
          case kReset: {
            // VRAM cleared, the layers' registers as before, CGRAM of many
            // colours (a stale tile shows against the backdrop).
            if (frame || line != 11) break;
            const Ppu* p = s.b;
            const uint8_t maps[] = {p->bgsc[1], p->bgsc[2], p->bgsc[3], p->bg12nba, p->bg34nba};
            s.both([](Ppu* q) { ppu_reset(q); });
            setup();
            for (int k = 0; k < 5; k++) s.w(uint8_t(0x08 + k), maps[k]);
            scroll(0x0D, 3);
            scroll(0x0E, 0);
            s.w(0x21, 0x00);
            for (int i = 0; i < 256; i++) {
              s.w(0x22, uint8_t(i * 37));
              s.w(0x22, uint8_t(i & 0x7F));
            }
            break;
          }
          case kSnapshot:
          case kNextFrame:
          case kNone: break;
        }
      }
    }
  }
}

// Two PPUs with the same registers over different VRAM, drawn in turn with
// no write between: neither may show the other's tiles.
TEST(PpuFastPaths, TilesKeptApartPerPpu) {
  Pair t(0), u(0);
  uint32_t seed = 0x5EEDu;
  for (Pair* s : {&t, &u}) {
    s->both([&](Ppu* p) {
      Rng q{seed};
      for (int i = 0; i < 0x8000; i++) p->vram[i] = uint16_t(q.next());
      for (int i = 0; i < 256; i++) p->cgram[i] = uint16_t(i * 0x0421 & 0x7FFF);
      ppu_vram_written();
    });
    seed ^= 0x9E3779B9u;
    for (const RegWrite& v : std::vector<RegWrite>{{0x00, 0x0F}, {0x05, 0x01}, {0x07, 0x71}, {0x0B, 0x00},
                                                   {0x2C, 0x01}, {0x2D, 0x00}, {0x30, 0x00}, {0x31, 0x00}})
      s->w(v.reg, v.value);
  }
  for (int line = 0; line <= 20; line++)
    for (Pair* s : {&t, &u}) {
      {
        ReferenceSwitch on(true);
        ppu_runLine(s->a, line);
      }
      ppu_runLine(s->b, line);
      if (line > 0) {
        const size_t at = size_t(line - 1) * 1024;
        ASSERT_EQ(std::memcmp(&s->fa[at], &s->fb[at], 1024), 0) << (s == &t ? "first" : "second") << " line " << line;
      }
    }
}

// The console's own VRAM paths between two lines of a frame: DMA in each
// of its forms (a whole word move, word pairs of two channels in turn, one
// port's bytes, the address stepping after the low byte, remapped addresses, byte
// by byte with the whole moves off) and the CPU's word stores (the
// register path and translated code's inline one), each over the tile that
// column 40 of the next line shows. The console's PPU draws with the fast
// paths, a PPU of its own with the plain ones, its VRAM copied from the
// console's after each change.
using PpuFastPathsConsole = consoletest::Console;
TEST_F(PpuFastPathsConsole, TilesKeptAcrossVramStoresMatchPlainPath) {
  enum Path { kDma, kWordStore, kFlatWordStore };
  const struct {
    const char* name;
    Path path;
    uint8_t vmain, dmap, bAdr;
    uint16_t bytes;  // DMA's count (half on each of two channels), or twice the word stores'
    bool whole;      // DMA's whole moves
    bool two = false;
  } kCases[] = {{"DMA whole words", kDma, 0x80, 0x01, 0x18, 64, true},
                {"DMA words on two channels", kDma, 0x80, 0x01, 0x18, 64, true, true},
                {"DMA high bytes", kDma, 0x80, 0x00, 0x19, 32, true},
                {"DMA stepping after the low byte", kDma, 0x00, 0x01, 0x18, 64, true},
                {"DMA remapped", kDma, 0x84, 0x01, 0x18, 512, true},
                {"DMA byte by byte", kDma, 0x80, 0x01, 0x18, 64, false},
                {"word stores", kWordStore, 0x80, 0, 0, 64, true},
                {"inline word stores", kFlatWordStore, 0x80, 0, 0, 64, true}};
  Ppu* fast = snes->ppu;
  Ppu* plain = ppu_init();
  ASSERT_NE(plain, nullptr);
  std::vector<uint8_t> fa(1024 * 240), fb(fa.size());
  // The console's PPU drawing where it did and the whole moves on again
  // when the test ends, passed or not.
  struct Restore {
    Ppu* p;
    uint8_t* pixels;
    size_t pitch;
    uint32_t flags;
    Ppu* plain;
    ~Restore() {
      PpuBeginDrawing(p, pixels, pitch, flags);
      dma_set_whole_channel_moves(true);
      ppu_free(plain);
    }
  } restore{fast, fast->pixels, fast->pitch, fast->renderFlags, plain};
  PpuBeginDrawing(plain, fa.data(), 1024, 0);
  PpuBeginDrawing(fast, fb.data(), 1024, 0);
  auto w = [&](uint8_t reg, uint8_t v) {
    ppu_write(plain, reg, v);
    ppu_write(fast, reg, v);
  };
  for (const auto& c : kCases) {
    Rng r{0xD3A7u + uint32_t(&c - kCases) * 131u};
    for (int i = 0; i < 0x8000; i++) plain->vram[i] = fast->vram[i] = uint16_t(r.next());
    ppu_vram_written();
    for (int i = 0; i < 256; i++) plain->cgram[i] = fast->cgram[i] = uint16_t(r.next() & 0x7FFF);
    for (const RegWrite& v : std::vector<RegWrite>{{0x00, 0x0F}, {0x05, 0x01}, {0x06, 0x00}, {0x07, 0x71},
                                                   {0x0B, 0x00}, {0x2C, 0x01}, {0x2D, 0x00}, {0x2E, 0x00},
                                                   {0x30, 0x00}, {0x31, 0x00}, {0x33, 0x00}, {0x0D, 0x03},
                                                   {0x0D, 0x00}, {0x0E, 0x00}, {0x0E, 0x00}})
      w(v.reg, v.value);
    dma_set_whole_channel_moves(c.whole);
    for (int line = 0; line <= 224; line++) {
      {
        ReferenceSwitch on(true);
        ppu_runLine(plain, line);
      }
      ppu_runLine(fast, line);
      if (line > 0) {
        const size_t at = size_t(line - 1) * 1024;
        ASSERT_EQ(std::memcmp(&fa[at], &fb[at], 1024), 0) << c.name << " line " << line;
      }
      if (line % 8 != 3) continue;
      // BG1's tile at column 40 of picture row `line` (scrolled by 3), 4
      // bits a pixel, character base 0; remapped, the block of 256 words
      // about it.
      const uint32_t map = ppu_detail::map_address(0x7000, 0x71, 8, 8, 43, line);
      const uint32_t tile = (uint32_t(fast->vram[map] & 0x3FF) * 16) & 0x7FFF;
      const uint32_t block = (c.vmain & 0x0C) ? tile & 0x7F00 : tile;
      place_beam(240, 0);  // VRAM takes stores in vertical blank
      WriteReg(0x2115, c.vmain);
      WriteReg(0x2116, uint8_t(block));
      WriteReg(0x2117, uint8_t(block >> 8));
      const std::vector<uint16_t> before(fast->vram, fast->vram + 0x8000);
      for (int i = 0; i < c.bytes; i += 2) {
        const uint16_t v = uint16_t(r.next());
        switch (c.path) {
          case kDma: g_ram[0x1000 + i] = uint8_t(v), g_ram[0x1001 + i] = uint8_t(v >> 8); break;
          case kWordStore: WriteRegWord(0x2118, v); break;
          case kFlatWordStore: ASSERT_TRUE(cpu_write_reg16_flat(&g_cpu, 0x00, 0x2118, v)); break;
        }
      }
      if (c.path == kDma && c.two) {
        testkit::dma_channel(0, c.dmap, c.bAdr, 0x7E1000, uint16_t(c.bytes / 2));
        testkit::dma_channel(1, c.dmap, c.bAdr, 0x7E1000 + c.bytes / 2, uint16_t(c.bytes / 2));
        WriteReg(0x420B, 0x03);
      } else if (c.path == kDma) {
        testkit::dma_channel(0, c.dmap, c.bAdr, 0x7E1000, c.bytes);
        WriteReg(0x420B, 0x01);
      }
      ASSERT_NE(std::memcmp(before.data(), fast->vram, sizeof fast->vram), 0) << c.name << ": nothing stored";
      // (Drawn with the plain paths, the copy keeps nothing decoded.)
      std::memcpy(plain->vram, fast->vram, sizeof plain->vram);
    }
  }
}

// The sprite line is cleared at each line only where the last line's
// slivers lay: the pictures must be those of a whole clear every line.
TEST(PpuFastPaths, SpriteLineClearMatchesWholeClear) {
  Rng r{0xC1EA2u};
  for (int scene = 0; scene < 12; scene++) {
    Pair s(scene % 3 ? 0 : 24, scene % 2 ? kPpuRenderPerLayer : 0);
    randomise(s, r);
    const size_t pitch = size_t(s.width) * 4;
    for (int frame = 0; frame < 2; frame++)
      for (int line = 0; line <= 224; line++) {
        ppu_runLine(s.a, line);
        s.b->objLineEmpty = 0;  // forces the whole clear
        ppu_runLine(s.b, line);
        if (line > 0) {
          const size_t at = size_t(line - 1) * pitch;
          ASSERT_EQ(std::memcmp(&s.fa[at], &s.fb[at], pitch), 0) << "scene " << scene << " line " << line;
        }
        const int changes = int(r.below(4));
        for (int k = 0; k < changes; k++) mutate(s, r);
      }
  }
}

// Sprite lines drawn again from the same OAM, frame after frame: what was
// kept of a line must give way to VRAM written under its slivers (between
// frames and between lines), to a new first entry of the search and to the
// other field of interlaced sprites.
TEST(PpuFastPaths, SpriteLinesDrawnAgainMatchPlainPath) {
  const struct {
    const char* name;
    uint8_t setini;
    bool newFirst;     // OAMADD's first entry moved at each frame
    uint32_t writes;   // percent of lines followed by a write to the sprite tables
  } kCases[] = {
      {"unchanged", 0x00, false, 0},
      {"tables written", 0x00, false, 20},
      {"first entry moved", 0x00, true, 0},
      {"interlaced sprites", 0x02, false, 5},
  };
  Rng r{0x0B7EC7u};
  for (const auto& c : kCases)
    for (int scene = 0; scene < 4; scene++) {
      Pair s(0);
      randomise(s, r);
      for (const RegWrite& v : {RegWrite{0x00, 0x0F}, RegWrite{0x05, 0x01}, RegWrite{0x06, 0x00}, RegWrite{0x2C, 0x11},
                                RegWrite{0x2E, 0x00}, RegWrite{0x33, c.setini}})
        s.w(v.reg, v.value);
      const uint32_t table0 = uint32_t(s.a->obsel & 7) << 13;
      const uint32_t table1 = table0 + (uint32_t(((s.a->obsel >> 3) & 3) + 1) << 12);
      int spriteLines = 0;
      for (int frame = 0; frame < 4; frame++) {
        if (c.newFirst) {
          s.w(0x02, uint8_t(r.next()));
          s.w(0x03, 0x80);
        }
        for (int line = 0; line <= 224; line++) {
          {
            ReferenceSwitch on(true);
            ppu_runLine(s.a, line);
          }
          ppu_runLine(s.b, line);
          if (line > 0) {
            const size_t at = size_t(line - 1) * 1024;
            ASSERT_EQ(std::memcmp(&s.fa[at], &s.fb[at], 1024), 0)
                << c.name << " scene " << scene << " frame " << frame << " line " << line;
            ASSERT_EQ(s.a->timeOver, s.b->timeOver) << c.name << " scene " << scene << " line " << line;
            ASSERT_EQ(s.a->rangeOver, s.b->rangeOver) << c.name << " scene " << scene << " line " << line;
            spriteLines += s.b->lineHasSprites;
          }
          if (r.chance(c.writes)) {
            const uint32_t word = ((r.chance(50) ? table0 : table1) + r.below(0x1000)) & 0x7FFF;
            const uint16_t v = uint16_t(r.next());
            s.both([&](Ppu* p) {
              p->vram[word] = v;
              ppu_vram_written();
            });
          }
        }
      }
      EXPECT_GT(spriteLines, 100) << c.name << " scene " << scene;
    }
}

// Quiet scenes: few changes, so the caches are reused across many lines.
TEST(PpuFastPaths, MatchPlainPathsWhenNothingChanges) {
  Rng r{0x5EEDu};
  for (int scene = 0; scene < 10; scene++) {
    Pair s(0);
    randomise(s, r);
    for (int line = 0; line <= 224; line++) {
      {
        ReferenceSwitch on(true);
        ppu_runLine(s.a, line);
      }
      ppu_runLine(s.b, line);
      if (line > 0) {
        const size_t at = size_t(line - 1) * 1024;
        ASSERT_EQ(std::memcmp(&s.fa[at], &s.fb[at], 1024), 0) << "scene " << scene << " line " << line;
        ASSERT_EQ(s.a->timeOver, s.b->timeOver);
        ASSERT_EQ(s.a->rangeOver, s.b->rangeOver);
      }
      if (line % 60 == 59) mutate(s, r);
    }
  }
}

}  // namespace
