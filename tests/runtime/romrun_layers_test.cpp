// Picture tests of background modes 0 and 7, windows and colour math, each
// fixture ROM run through romrun and compared with the picture its data
// must produce.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/kit/temp_dir.h"

namespace {

// 15-bit colours of the picture romrun writes for ROM after FRAMES frames.
std::vector<uint16_t> run_picture(const std::string& rom, int frames) {
  testkit::TempDir tmp;
  std::string png = (tmp / "out.png").string();
  std::string cmd = std::string(HALVEX_BIN_DIR) + "/romrun " + testkit::test_rom_path(rom) + " --frames " +
                    std::to_string(frames) + " --png " + png + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  int w = 0, h = 0, n = 0;
  unsigned char* d = stbi_load(png.c_str(), &w, &h, &n, 3);
  if (!d || w != 256 || h != 224) {
    if (d) stbi_image_free(d);
    return {};
  }
  std::vector<uint16_t> out(256 * 224);
  for (int i = 0; i < 256 * 224; i++)
    out[i] = uint16_t((d[i * 3] >> 3) | ((d[i * 3 + 1] >> 3) << 5) | ((d[i * 3 + 2] >> 3) << 10));
  stbi_image_free(d);
  return out;
}

uint16_t word_at(const std::vector<uint8_t>& rom, size_t off) { return uint16_t(rom[off] | (rom[off + 1] << 8)); }

void expect_picture(const std::string& name, int frames, const std::function<uint16_t(int, int)>& want) {
  std::vector<uint16_t> got = run_picture(name, frames);
  ASSERT_EQ(got.size(), 256u * 224) << name << ": romrun failed or wrote no picture";
  int bad = 0;
  for (int y = 0; y < 224; y++)
    for (int x = 0; x < 256; x++) {
      uint16_t w = want(x, y), g = got[y * 256 + x];
      if (g != w && bad++ < 5)
        ADD_FAILURE() << name << " pixel (" << x << "," << y << ") is $" << std::hex << g << ", want $" << w;
    }
  EXPECT_EQ(bad, 0) << name;
}

std::vector<uint8_t> rom_bytes(const std::string& name) { return testkit::read_bytes(testkit::test_rom_path(name)); }

TEST(RomrunLayers, Mode0FourBackgroundsInPriorityOrder) {
  std::vector<uint8_t> rom = rom_bytes("rt_mode0");
  ASSERT_EQ(rom.size(), 0x20000u);
  // Band n (64 columns each) shows BG n+1's colour 1; in band 0 BG1 covers BG4.
  expect_picture("rt_mode0", 8, [&](int x, int) { return word_at(rom, 0x8000 + 64 * (x / 64) + 2); });
}

// Colour index of pixel (x, y) of a tile with BPP bit planes at OFF.
int tile_pixel(const std::vector<uint8_t>& rom, size_t off, int bpp, int x, int y) {
  int c = 0;
  for (int plane = 0; plane < bpp; plane++) {
    size_t b = off + size_t(plane / 2) * 16 + size_t(y) * 2 + size_t(plane & 1);
    c |= ((rom[b] >> (7 - x)) & 1) << plane;
  }
  return c;
}

TEST(RomrunLayers, Modes2To4TwoLayersWithTheirDepthsAndPalettes) {
  for (const char* name : {"rt_mode2", "rt_mode3", "rt_mode4"}) {
    std::vector<uint8_t> rom = rom_bytes(name);
    ASSERT_EQ(rom.size(), 0x20000u) << name;
    const int bpp1 = rom[0x8300], pal1 = rom[0x8301], bpp2 = rom[0x8302], pal2 = rom[0x8303];
    // CGRAM index of a colour: 8bpp colours index CGRAM directly; with
    // fewer planes the palette selects a group of 2^bpp entries.
    auto cgram = [&](int bpp, int pal, int c) { return bpp == 8 ? c : pal * (1 << bpp) + c; };
    auto colour = [&](int index) { return uint16_t(word_at(rom, 0x8000 + 2 * size_t(index)) & 0x7FFF); };
    expect_picture(name, 8, [&](int x, int y) {
      if (x < 128) {
        int c = tile_pixel(rom, 0x8200, bpp1, x % 8, y % 8);
        if (c) return colour(cgram(bpp1, pal1, c));
      }
      int c = tile_pixel(rom, 0x8240, bpp2, x % 8, y % 8);
      return c ? colour(cgram(bpp2, pal2, c)) : colour(0);
    });
  }
}

TEST(RomrunLayers, Mode7MatrixScalesTheTexture) {
  std::vector<uint8_t> rom = rom_bytes("rt_mode7");
  const int16_t a = int16_t(word_at(rom, 0x8010));
  ASSERT_EQ(word_at(rom, 0x8012), 0);
  ASSERT_EQ(word_at(rom, 0x8014), 0);
  // Texture column = A * x (8.8 fixed point); map column c holds tile 1 + (c & 1).
  expect_picture("rt_mode7", 10, [&](int x, int) {
    int tx = (a * x) >> 8;
    int tile = 1 + ((tx / 8) & 1);
    return word_at(rom, 0x8000 + 2 * tile);
  });
}

TEST(RomrunLayers, WindowMasksTheBackgroundBetweenItsEdges) {
  std::vector<uint8_t> rom = rom_bytes("rt_window");
  const int left = rom[0x8010], right = rom[0x8011];
  ASSERT_LT(left, right);
  expect_picture("rt_window", 8, [&](int x, int) {
    bool inside = x >= left && x <= right;
    return word_at(rom, 0x8000 + (inside ? 0 : 2));
  });
}

TEST(RomrunLayers, ColourMathAddsTheFixedColourWithSaturation) {
  std::vector<uint8_t> rom = rom_bytes("rt_colormath");
  int fixed[3] = {0, 0, 0};
  for (int i = 0; i < 3; i++) {
    uint8_t b = rom[0x8010 + i];
    for (int ch = 0; ch < 3; ch++)
      if (b & (0x20 << ch)) fixed[ch] = b & 0x1F;
  }
  auto add = [&](uint16_t c) {
    uint16_t out = 0;
    for (int ch = 0; ch < 3; ch++) {
      int v = ((c >> (5 * ch)) & 31) + fixed[ch];
      out |= uint16_t((v > 31 ? 31 : v) << (5 * ch));
    }
    return out;
  };
  const uint16_t backdrop = add(word_at(rom, 0x8000)), bg1 = add(word_at(rom, 0x8002));
  expect_picture("rt_colormath", 8, [&](int, int y) { return y < 112 ? bg1 : backdrop; });
}

}  // namespace
