// Colour correction table, raster recorder and the PPU/DMA trace dump.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/env.h"
#include "snes/ppu/color_lut.h"
#include "snes/ppu/ppu.h"
#include "snes/ppu/ppu_dma_trace.h"

namespace {

TEST(ColorLut, EnvironmentChoosesKind) {
  struct Case {
    const char* value;  // null: unset
    int result;
  };
  const Case cases[] = {{nullptr, 0}, {"", 0}, {"raw", 0}, {"bogus", 0}, {"crt", 1}, {"trinitron", 1}};
  for (const Case& c : cases) {
    if (c.value)
      setenv("HALVEX_SCREEN", c.value, 1);
    else
      unsetenv("HALVEX_SCREEN");
    halvex_env_reset_cache_for_tests();
    EXPECT_EQ(snes_color_lut_setup(), c.result) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(snes_color_lut_active(), c.result == 1);
  }
  unsetenv("HALVEX_SCREEN");
  halvex_env_reset_cache_for_tests();

  // With mapping off the pixels are copied unchanged.
  EXPECT_EQ(snes_color_lut_setup_kind(0), 0);
  std::vector<uint32_t> src = {0x12345678, 0xFF00FF00, 0};
  std::vector<uint32_t> dst(3, 0xAAAAAAAA);
  snes_color_lut_map(src.data(), dst.data(), 3);
  EXPECT_EQ(dst, src);
  snes_color_lut_map(src.data(), src.data(), 3);
  EXPECT_EQ(dst, src);
  EXPECT_EQ(snes_color_lut_setup_kind(4), -1);
  EXPECT_EQ(snes_color_lut_setup_kind(-1), -1);
  EXPECT_FALSE(snes_color_lut_active());
}

TEST(ColorLut, NamesAndTableValues) {
  int kind = -1;
  EXPECT_TRUE(snes_color_lut_kind_from_name("composite", &kind));
  EXPECT_EQ(kind, 2);
  EXPECT_FALSE(snes_color_lut_kind_from_name(nullptr, &kind));
  EXPECT_FALSE(snes_color_lut_kind_from_name("CRT", &kind));
  EXPECT_STREQ(snes_color_lut_kind_name(0), "Raw");
  EXPECT_STREQ(snes_color_lut_kind_name(1), "CRT");
  EXPECT_STREQ(snes_color_lut_kind_name(3), "Trinitron");
  EXPECT_STREQ(snes_color_lut_kind_name(9), "Raw");

  ASSERT_EQ(snes_color_lut_setup_kind(1), 1);
  // White: gain 0.92 keeps it below full scale; the D65 white of both spaces
  // keeps it grey. Black: the lift raises it a little.
  uint32_t white = snes_color_lut_entry(0x7FFF);
  EXPECT_NE(white, 0xFFFFFFu);
  int wr = int(white >> 16), wg = int((white >> 8) & 255), wb = int(white & 255);
  EXPECT_GT(wr, 235);
  EXPECT_LT(wr, 255);
  EXPECT_NEAR(wg, wr, 2);
  EXPECT_NEAR(wb, wr, 2);
  // sRGB of a 0.004 lift: 1.055 * 0.004^(1/2.4) - 0.055 = 0.0491 -> 13.
  uint32_t black = snes_color_lut_entry(0);
  EXPECT_EQ(black, 13u << 16 | 13u << 8 | 13u);
  // Pure red keeps red dominant.
  uint32_t red = snes_color_lut_entry(31);
  EXPECT_GT(int(red >> 16), int((red >> 8) & 255) + 100);

  // Mapping takes the top five bits of each channel and keeps alpha.
  uint32_t src[2] = {0xAB000000u | 0xFFFFFF, 0x12000000u | 0x070707};
  uint32_t dst[2];
  snes_color_lut_map(src, dst, 2);
  EXPECT_EQ(dst[0], 0xAB000000u | white);
  EXPECT_EQ(dst[1], 0x12000000u | black);
  snes_color_lut_setup_kind(0);
}

struct Raster : ::testing::Test {
  Ppu* p = nullptr;
  void SetUp() override { p = ppu_init(); }
  void TearDown() override {
    ppu_rasterEnd();
    ppu_free(p);
  }
};

TEST_F(Raster, RecordsVisibleLinesAndReplays) {
  ppu_write(p, 0x2C, 0x11);
  ppu_rasterRecord(0x212C, 10, 0x01);  // not armed: ignored
  ppu_rasterBegin(p);
  ppu_rasterRecord(0x2105, 10, 0x07);  // not a recorded register
  ppu_rasterRecord(0x212C, 10, 0x02);
  ppu_rasterRecord(0x420C, 20, 0x81);
  ppu_rasterRecord(0x2100, 30, 0x05);
  // Line 0 updates the base state instead: BG1HOFS through the scroll latch.
  ppu_rasterRecord(0x210D, 0, 0x34);
  ppu_rasterRecord(0x210D, 0, 0x01);
  ppu_rasterRecord(0x2131, 240, 0x41);

  char buf[512];
  int n = ppu_rasterDebugDump(buf, sizeof buf);
  EXPECT_EQ(n, int(std::string(buf).size()));
  EXPECT_EQ(std::string(buf),
            "{\"count\":3,\"armed\":1,\"base\":{\"inidisp\":\"0x00\",\"tm\":\"0x11\",\"tmw\":\"0x00\","
            "\"cgadsub\":\"0x41\",\"bg1h\":308,\"bg1v\":0},\"entries\":[{\"l\":10,\"r\":\"0x212C\",\"v\":\"0x02\"},"
            "{\"l\":20,\"r\":\"0x420C\",\"v\":\"0x81\"},{\"l\":30,\"r\":\"0x2100\",\"v\":\"0x05\"}]}");

  ppu_write(p, 0x2C, 0x1F);
  ppu_rasterRenderBegin(p);
  EXPECT_EQ(p->tm, 0x11);
  EXPECT_EQ(p->hScroll[0], 0x134);
  EXPECT_EQ(p->cgadsub, 0x41);
  uint8_t hd = 0;
  EXPECT_FALSE(ppu_rasterTakeHdmaen(&hd));
  ppu_rasterApplyLine(p, 9);
  EXPECT_EQ(p->tm, 0x11);
  ppu_rasterApplyLine(p, 25);
  EXPECT_EQ(p->tm, 0x02);
  EXPECT_EQ(p->inidisp, 0x00);
  ASSERT_TRUE(ppu_rasterTakeHdmaen(&hd));
  EXPECT_EQ(hd, 0x81);
  EXPECT_FALSE(ppu_rasterTakeHdmaen(&hd));
  ppu_rasterApplyLine(p, 224);
  EXPECT_EQ(p->inidisp, 0x05);
  EXPECT_EQ(p->hScroll[0], 0x134);  // the line-0 write is not replayed
}

TEST_F(Raster, KeepsAtMost256EntriesAndDumpFitsBuffer) {
  ppu_rasterBegin(p);
  for (int i = 0; i < 257; i++) ppu_rasterRecord(0x212C, 1 + i % 224, uint8_t(i));
  char big[32768];
  ppu_rasterDebugDump(big, sizeof big);
  EXPECT_NE(std::string(big).find("\"count\":256,"), std::string::npos);
  const std::string all(big);
  const std::string last = ",{\"l\":32,\"r\":\"0x212C\",\"v\":\"0xFF\"}]}";
  EXPECT_EQ(all.substr(all.size() - last.size()), last);
  ppu_rasterRenderBegin(p);
  ppu_rasterApplyLine(p, 224);
  EXPECT_EQ(p->tm, 255);  // the 257th write (value 0) was dropped

  // A small buffer keeps the text more than 64 bytes short of its end.
  char small[300];
  int n = ppu_rasterDebugDump(small, sizeof small);
  EXPECT_LT(n, int(sizeof small));
  EXPECT_EQ(std::string(small).substr(size_t(n) - 2), "]}");
}

TEST(PpuDmaTrace, DumpReportsDisabledSources) {
  ppudma_frame_snapshot(5);
  ppudma_record_dma(0, 1, 0x7E);
  char* text = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&text, &len);
  ppudma_dump_json(f);
  std::fclose(f);
  EXPECT_EQ(std::string(text, len),
            "  \"ppu_frames\": {\"disabled\":true,\"snaps\":[]},\n"
            "  \"wram_probes\": {\"disabled\":true},\n"
            "  \"dma_events\": {\"disabled\":true,\"events\":[]},\n");
  std::free(text);
}

}  // namespace
