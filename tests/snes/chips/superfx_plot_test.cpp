// GSU plotting: character layout per colour depth, screen height and OBJ
// layout, transparency and dither, the two plot-cache lines and their
// write-back, PLOT/RPIX round trips. Expected bit-plane bytes are worked out
// by hand from the planar tile format: a character row has planes 0/1 at
// +0/+1, planes 2/3 at +16/+17, 4/5 at +32/+33, 6/7 at +48/+49; bit 7 of a
// plane byte is the leftmost pixel.
#include <gtest/gtest.h>

#include <vector>

#include "tests/snes/chips/gsu_harness.h"

namespace {

constexpr uint8_t PLOT = 0x4C, ALT1 = 0x3D, DEC_R1 = 0xE1, STOP = 0x00;
// PLOT, step back to the same pixel, RPIX (which flushes both cache lines), STOP.
const std::vector<uint8_t> kPlotThenRead = {PLOT, DEC_R1, ALT1, PLOT, STOP};

void setup(gsutest::Chip& chip, uint8_t scmr, uint8_t por, uint8_t scbr, uint8_t colr, uint16_t x,
           uint16_t y) {
  chip.sfx->scmr = scmr;
  chip.sfx->por = por;
  chip.sfx->scbr = scbr;
  chip.sfx->colr = colr;
  chip.sfx->r[1].value = x;
  chip.sfx->r[2].value = y;
}

struct AddrRow {
  const char* what;
  uint8_t scmr, por, scbr;
  uint8_t x, y;
  unsigned bpp;
  int ram_offset;  // RAM offset of the plane-0 byte, -1 = outside banks $70-$71
};

TEST(GsuPlot, PixelAddressPerDepthHeightAndObjLayout) {
  const AddrRow rows[] = {
      {"2bpp 128 rows origin", 0x00, 0x00, 0, 0, 0, 2, 0x0000},
      {"4bpp 128 rows x=8 is character 16", 0x01, 0x00, 0, 8, 0, 4, 16 * 32},
      {"2bpp 160 rows x=8 is character 20", 0x04, 0x00, 0, 8, 0, 2, 20 * 16},
      {"8bpp 192 rows (16,9) char 49 row 1, SCBR 1", 0x23, 0x00, 1, 16, 9, 8, 0x400 + 49 * 64 + 2},
      {"4bpp 128 rows bottom of column 0", 0x01, 0x00, 0, 7, 255, 4, 31 * 32 + 14},
      {"4bpp 192 rows far corner", 0x21, 0x00, 0, 255, 191, 4, (31 * 24 + 23) * 32 + 14},
      {"OBJ by POR: (128,0) is character 256", 0x01, 0x10, 2, 128, 0, 4, 0x800 + 256 * 32},
      {"OBJ by height code 3: (9,130)", 0x25, 0x00, 0, 9, 130, 4, 513 * 32 + 4},
      {"OBJ (0x18,0x10) character 35", 0x01, 0x10, 0, 0x18, 0x10, 4, 35 * 32},
      {"screen base in bank $71", 0x01, 0x00, 0x60, 0, 0, 4, 0x18000},
      {"past bank $71: dropped", 0x23, 0x00, 0xFF, 255, 191, 8, -1},
  };
  for (const AddrRow& row : rows) {
    SCOPED_TRACE(row.what);
    gsutest::Chip chip;
    uint8_t all = uint8_t((1u << row.bpp) - 1);
    setup(chip, row.scmr, row.por, row.scbr, all, row.x, row.y);
    chip.load(kPlotThenRead);
    chip.start();
    int64_t clocks = chip.run();
    // 6 fetches, a partial-line flush (read + write per plane), RPIX's reads.
    EXPECT_EQ(clocks, 6 * 6 + 2 * 6 * int(row.bpp) + 6 * int(row.bpp));

    std::vector<uint8_t> expect(chip.ram.size(), 0);
    if (row.ram_offset >= 0) {
      for (unsigned p = 0; p < row.bpp; p++)
        expect[row.ram_offset + (p & 1) + (p >> 1) * 16] = uint8_t(0x80 >> (row.x & 7));
    }
    EXPECT_TRUE(chip.ram == expect);
    EXPECT_EQ(chip.sfx->r[0].value, row.ram_offset >= 0 ? all : 0) << "RPIX";
    EXPECT_EQ(chip.sfx->r[1].value, row.x) << "PLOT advanced R1";
  }
}

struct ColourRow {
  const char* what;
  uint8_t md, por, colr, x, y;
  uint8_t expect;  // colour read back; the RAM starts all ones
};

TEST(GsuPlot, TransparencyAndDither) {
  const ColourRow rows[] = {
      {"2bpp colour $10 is transparent", 0, 0x00, 0x10, 0, 0, 0x03},
      {"transparency off plots colour 0", 0, 0x01, 0x10, 0, 0, 0x00},
      {"4bpp plain colour", 1, 0x00, 0x35, 3, 2, 0x05},
      {"dither even pixel takes low nibble", 1, 0x02, 0x21, 0, 0, 0x01},
      {"dither odd pixel takes high nibble", 1, 0x02, 0x21, 1, 0, 0x02},
      {"dither (1,1) is even", 1, 0x02, 0x21, 1, 1, 0x01},
      {"dither with low nibble 0 skips both", 1, 0x02, 0x20, 1, 0, 0x0F},
      {"8bpp colour $10 is plotted", 3, 0x00, 0x10, 0, 0, 0x10},
      {"8bpp colour 0 is transparent", 3, 0x00, 0x00, 0, 0, 0xFF},
      {"8bpp freeze-high tests the low nibble", 3, 0x08, 0x10, 0, 0, 0xFF},
      {"8bpp ignores dither", 3, 0x02, 0x21, 1, 0, 0x21},
      {"8bpp transparency off", 3, 0x01, 0x00, 0, 0, 0x00},
  };
  for (const ColourRow& row : rows) {
    SCOPED_TRACE(row.what);
    gsutest::Chip chip;
    std::fill(chip.ram.begin(), chip.ram.end(), 0xFF);
    setup(chip, row.md, row.por, 0, row.colr, row.x, row.y);
    chip.load(kPlotThenRead);
    chip.start();
    ASSERT_NE(chip.run(), 0);
    EXPECT_EQ(chip.sfx->r[0].value, row.expect);
    EXPECT_EQ(chip.sfx->r[1].value, row.x);
  }
}

TEST(GsuPlot, PartialLineMergesIntoUntouchedPixels) {
  gsutest::Chip chip;
  // Character 0, row 0, 4bpp: planes 0..3 preset by hand.
  chip.ram[0x00] = 0x81;
  chip.ram[0x01] = 0x00;
  chip.ram[0x10] = 0xFF;
  chip.ram[0x11] = 0x00;
  setup(chip, 0x01, 0x00, 0, 0x03, 1, 0);
  chip.load(kPlotThenRead);
  chip.start();
  // 6 fetches + partial flush 2 x 4 x 6 + RPIX 4 x 6.
  EXPECT_EQ(chip.run(), 36 + 48 + 24);
  // Colour 3 at x=1 (bit 6): planes 0 and 1 gain bit 6, plane 2 loses it.
  EXPECT_EQ(chip.ram[0x00], 0xC1);
  EXPECT_EQ(chip.ram[0x01], 0x40);
  EXPECT_EQ(chip.ram[0x10], 0xBF);
  EXPECT_EQ(chip.ram[0x11], 0x00);
  EXPECT_EQ(chip.sfx->r[0].value, 3);
  EXPECT_EQ(chip.sfx->sfr & (kSfrZ | kSfrS), 0);
}

TEST(GsuPlot, FullLineMovesToSecondaryAndIsWrittenWithoutReading) {
  // Eight plots at x = 8..15 of row 3 (character 16, row 3 at $206), colour 5
  // = planes 0 and 2. The preset $AA must be overwritten, not merged.
  const uint32_t row3 = 16 * 32 + 3 * 2;
  {
    SCOPED_TRACE("displaced by the next line");
    gsutest::Chip chip;
    for (uint32_t o : {row3, row3 + 1, row3 + 16, row3 + 17}) chip.ram[o] = 0xAA;
    chip.ram[3 * 2] = 0x55;  // character 0 row 3: the new primary line stays cached
    setup(chip, 0x01, 0x00, 0, 0x05, 8, 3);
    std::vector<uint8_t> prog(8, PLOT);
    prog.insert(prog.end(), {0xA1, 0x00, PLOT, STOP});  // IBT R1,#0; PLOT (0,3)
    chip.load(prog);
    chip.start();
    // 13 fetches + one full-line write of 4 planes.
    EXPECT_EQ(chip.run(), 13 * 6 + 4 * 6);
    EXPECT_EQ(chip.ram[row3], 0xFF);
    EXPECT_EQ(chip.ram[row3 + 1], 0x00);
    EXPECT_EQ(chip.ram[row3 + 16], 0xFF);
    EXPECT_EQ(chip.ram[row3 + 17], 0x00);
    EXPECT_EQ(chip.ram[3 * 2], 0x55);
    EXPECT_EQ(chip.sfx->pixel_cache[0].offset, (3 << 5) + 0);
    EXPECT_EQ(chip.sfx->pixel_cache[0].bitpend, 0x80);
    EXPECT_EQ(chip.sfx->pixel_cache[1].bitpend, 0x00);
  }
  {
    SCOPED_TRACE("flushed by RPIX");
    gsutest::Chip chip;
    for (uint32_t o : {row3, row3 + 1, row3 + 16, row3 + 17}) chip.ram[o] = 0xAA;
    setup(chip, 0x01, 0x00, 0, 0x05, 8, 3);
    std::vector<uint8_t> prog(8, PLOT);
    prog.insert(prog.end(), {DEC_R1, ALT1, PLOT, STOP});
    chip.load(prog);
    chip.start();
    EXPECT_EQ(chip.run(), 13 * 6 + 4 * 6 + 4 * 6);
    EXPECT_EQ(chip.ram[row3], 0xFF);
    EXPECT_EQ(chip.ram[row3 + 1], 0x00);
    EXPECT_EQ(chip.ram[row3 + 16], 0xFF);
    EXPECT_EQ(chip.ram[row3 + 17], 0x00);
    EXPECT_EQ(chip.sfx->r[0].value, 5);
  }
}

TEST(GsuPlot, SecondaryLineFlushedWhenThirdLineStarts) {
  // Plots in three different lines: the first is written (merged) when the
  // third displaces it from the secondary slot; the last two stay cached.
  gsutest::Chip chip;
  chip.ram[0x00] = 0x0F;  // character 0 row 0 plane 0
  setup(chip, 0x00, 0x00, 0, 0x01, 0, 0);  // 2bpp, colour 1
  chip.load({PLOT, 0xA1, 0x08, PLOT, 0xA1, 0x10, PLOT, STOP});
  chip.start();
  // 9 fetches + one partial 2bpp flush (2 x 2 x 6).
  EXPECT_EQ(chip.run(), 9 * 6 + 24);
  EXPECT_EQ(chip.ram[0x00], 0x8F);
  EXPECT_EQ(chip.ram[0x01], 0x00);
  EXPECT_EQ(chip.ram[16 * 16], 0x00) << "character 16 not yet written";
  EXPECT_EQ(chip.sfx->pixel_cache[1].offset, 1);
  EXPECT_EQ(chip.sfx->pixel_cache[0].offset, 2);
}

// RAM of odd size: its mask may send a row's two bytes to one place, and
// each plane is written there on its own (the later one stays).
TEST(GsuPlot, OddSizedRamTakesEachPlaneByItsMask) {
  gsutest::Chip chip(0x20000, 0x401);
  setup(chip, 0x00, 0x00, 0, 0x03, 0, 0);  // 2bpp, colour 3 at (0, 0)
  chip.load(kPlotThenRead);
  chip.start();
  ASSERT_NE(chip.run(), 0);
  // Planes 0 and 1 at $700000 and $700001, both masked to offset 0.
  EXPECT_EQ(chip.ram[0], 0x80);
  EXPECT_EQ(chip.ram[1], 0x00);
  EXPECT_EQ(chip.sfx->r[0].value, 3) << "RPIX reads both planes at offset 0";
}

TEST(GsuPlot, EightBitPlanesRoundTrip) {
  // Every colour of the 8bpp mode written and read back at one pixel.
  gsutest::Chip chip;
  chip.sfx->scmr = 0x03;
  chip.sfx->por = 0x01;
  chip.load(kPlotThenRead);
  for (int c = 0; c < 256; c += 37) {
    chip.sfx->colr = uint8_t(c);
    chip.sfx->r[1].value = 5;
    chip.sfx->r[2].value = 6;
    chip.start();
    ASSERT_NE(chip.run(), 0);
    EXPECT_EQ(chip.sfx->r[0].value, c);
    // Pixel x=5 is bit 2 of row 6's eight plane bytes.
    for (unsigned p = 0; p < 8; p++)
      EXPECT_EQ((chip.ram[12 + (p & 1) + (p >> 1) * 16] >> 2) & 1, (c >> p) & 1) << "plane " << p;
  }
}

}  // namespace
