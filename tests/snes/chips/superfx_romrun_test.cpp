// End to end through the headless runner: a cartridge with a Super FX whose
// S-CPU program starts a GSU program in ROM, waits for it to stop, copies the
// plotted bitmap to VRAM and shows it. The expected picture is the one the
// GSU program (three rectangles, one dithered) must draw.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/temp_dir.h"

namespace {

int run(const std::string& cmd, std::string* out) {
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) *out += buf;
  int st = pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

uint16_t expected_colour(int x, int y) {
  const uint16_t kRed = 0x001F, kGreen = 0x03E0, kBlue = 0x7C00;
  if (x >= 16 && x < 112 && y >= 16 && y < 64) return kRed;
  if (x >= 120 && x < 200 && y >= 40 && y < 100) return kGreen;
  if (x >= 24 && x < 56 && y >= 80 && y < 112) return ((x ^ y) & 1) ? kBlue : kRed;
  return 0x0000;
}

TEST(SuperFxRomrun, GsuProgramDrawsThePicture) {
  const std::string romrun = std::string(HALVEX_BIN_DIR) + "/romrun";
  if (!std::filesystem::exists(romrun)) GTEST_SKIP() << "romrun not built";
  const std::string rom = testkit::test_rom_path("gsu_plot");
  ASSERT_TRUE(std::filesystem::exists(rom)) << rom;
  testkit::TempDir tmp;
  const std::string png = (tmp / "gsu.png").string();
  std::string out;
  ASSERT_EQ(run(romrun + " " + rom + " --frames 8 --png " + png, &out), 0) << out;

  int w = 0, h = 0, n = 0;
  unsigned char* d = stbi_load(png.c_str(), &w, &h, &n, 3);
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> rgb(d, d + size_t(w) * h * 3);
  stbi_image_free(d);
  ASSERT_EQ(w, 256);
  ASSERT_EQ(h, 224);
  int bad = 0;
  for (int y = 0; y < 224; y++) {
    for (int x = 0; x < 256; x++) {
      const uint8_t* p = &rgb[(size_t(y) * 256 + x) * 3];
      uint16_t got = uint16_t((p[0] >> 3) | ((p[1] >> 3) << 5) | ((p[2] >> 3) << 10));
      if (got != expected_colour(x, y) && bad++ < 5)
        ADD_FAILURE() << "pixel (" << x << "," << y << ") is $" << std::hex << got << ", want $"
                      << expected_colour(x, y);
    }
  }
  EXPECT_EQ(bad, 0) << "mismatching pixels";
}

}  // namespace
