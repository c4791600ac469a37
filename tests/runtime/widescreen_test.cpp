// Present routine: pitched copy and the BMP picture dumps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"
#include "base/env.h"
#include "runtime/frame/widescreen.h"
#include "tests/kit/temp_dir.h"

namespace {

// Checks the present routine's pitched copy, the exact bytes of a BMP file, and the two ways of
// dumping pictures: a numbered series and a single file. The dumps are steered by environment
// variables and by the global snes_frame_counter, so a test calls configure() first, then sets the
// counter, then presents. The helper here assembles a little-endian value byte by byte, which lets
// header fields be read at offsets that are not aligned.
uint32_t le32(const std::vector<uint8_t>& b, size_t o) {
  return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24;
}

struct Present : ::testing::Test {
  testkit::TempDir tmp;
  const char* vars[6] = {"HALVEX_FRAME_BMP", "HALVEX_FRAME_BMP_FRAME", "HALVEX_FRAME_BMP_DIR",
                         "HALVEX_FRAME_BMP_START", "HALVEX_FRAME_BMP_END", "HALVEX_FRAME_BMP_STEP"};
  // Replaces the whole set of variables, so nothing carries over from an earlier call; an empty
  // list turns the dumps off. The resets come last because the settings are cached and would
  // otherwise keep their old values.
  void configure(std::initializer_list<std::pair<const char*, std::string>> set) {
    for (const char* v : vars) unsetenv(v);
    for (auto& [k, v] : set) setenv(k, v.c_str(), 1);
    halvex_env_reset_cache_for_tests();
    rtl_widescreen_present_reset_for_tests();
  }
  void TearDown() override {
    configure({});
    // The counter is a global and would carry over into the next test.
    snes_frame_counter = 0;
  }
};

TEST_F(Present, CopiesRowsIntoPitchedDestination) {
  configure({});
  std::vector<uint32_t> src(3 * 2);
  for (size_t i = 0; i < src.size(); i++) src[i] = uint32_t(0x01010101 * (i + 1));
  std::vector<uint32_t> dst(5 * 2, 0xAAAAAAAA);
  // The pitch is in bytes: 5 * 4 = 20 for a picture 3 pixels wide. Row 1 therefore starts at
  // dst[5], and dst[3] and dst[8] are padding that must keep its fill.
  RtlWidescreenPresent(dst.data(), 5 * 4, src.data(), 3, 2);
  EXPECT_EQ(dst[0], src[0]);
  EXPECT_EQ(dst[2], src[2]);
  EXPECT_EQ(dst[3], 0xAAAAAAAAu);
  EXPECT_EQ(dst[5], src[3]);
  EXPECT_EQ(dst[7], src[5]);
  EXPECT_EQ(dst[8], 0xAAAAAAAAu);
  RtlWidescreenPresent(nullptr, 0, src.data(), 3, 2);  // no destination: nothing to copy
}

TEST_F(Present, BmpLayout) {
  std::vector<uint32_t> pic(256 * 224);
  // An odd factor keeps the low 24 bits different for all 57344 pixels, so a misplaced pixel shows
  // up.
  for (size_t i = 0; i < pic.size(); i++) pic[i] = uint32_t(i * 2654435761u) & 0x00FFFFFF;
  const auto path = (tmp / "pic.bmp").string();
  ASSERT_TRUE(rtl_write_bmp32(path.c_str(), pic.data(), 256, 224));
  auto b = testkit::read_bytes(path);
  // 54 header bytes plus 256 * 224 * 4 = 229376 bytes of pixels.
  ASSERT_EQ(b.size(), 229430u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(le32(b, 2), 229430u);
  EXPECT_EQ(le32(b, 6), 0u);
  EXPECT_EQ(le32(b, 10), 54u);
  EXPECT_EQ(le32(b, 14), 40u);
  EXPECT_EQ(le32(b, 18), 256u);
  // A negative height marks rows stored top to bottom, which is why pic[0] comes right after the
  // header.
  EXPECT_EQ(int32_t(le32(b, 22)), -224);
  EXPECT_EQ(b[26] | b[27] << 8, 1);
  EXPECT_EQ(b[28] | b[29] << 8, 32);
  EXPECT_EQ(le32(b, 30), 0u);
  EXPECT_EQ(le32(b, 34), 256u * 224u * 4u);
  for (size_t o = 38; o < 54; o++) EXPECT_EQ(b[o], 0) << o;
  EXPECT_EQ(le32(b, 54), pic[0]);
  EXPECT_EQ(le32(b, 54 + 4 * 1000), pic[1000]);
  EXPECT_FALSE(rtl_write_bmp32((tmp.str() + "/missing/x.bmp").c_str(), pic.data(), 256, 224));
  EXPECT_FALSE(rtl_write_bmp32(path.c_str(), pic.data(), 0, 224));
}

TEST_F(Present, SeriesWritesEveryDueNumberWithStepZeroAs60) {
  configure({{"HALVEX_FRAME_BMP_DIR", tmp.str()}, {"HALVEX_FRAME_BMP_STEP", "0"}, {"HALVEX_FRAME_BMP_END", "200"}});
  std::vector<uint32_t> pic(4 * 2, 0x00123456);
  // The first call comes only at frame 125, and it has to catch up on 0, 60 and 120 at once.
  snes_frame_counter = 125;
  RtlWidescreenPresent(nullptr, 0, pic.data(), 4, 2);
  for (int n : {0, 60, 120}) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.bmp", n);
    EXPECT_EQ(testkit::read_bytes(tmp / name).size(), 54u + 32u) << n;
  }
  EXPECT_FALSE(std::filesystem::exists(tmp / "frame_000180.bmp"));
  snes_frame_counter = 300;  // 180 is due; 240 lies past the end
  RtlWidescreenPresent(nullptr, 0, pic.data(), 4, 2);
  EXPECT_TRUE(std::filesystem::exists(tmp / "frame_000180.bmp"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "frame_000240.bmp"));
}

TEST_F(Present, SingleFileEverySixtiethCallOrAtAFrame) {
  const auto path = (tmp / "one.bmp").string();
  configure({{"HALVEX_FRAME_BMP", path}});
  std::vector<uint32_t> pic(2 * 2, 0x00000001);
  // Without a chosen frame the calls are counted, not the frames: the counter stands still here
  // and the 60th call writes.
  for (int call = 1; call <= 59; call++) RtlWidescreenPresent(nullptr, 0, pic.data(), 2, 2);
  EXPECT_FALSE(std::filesystem::exists(path));
  RtlWidescreenPresent(nullptr, 0, pic.data(), 2, 2);
  EXPECT_TRUE(std::filesystem::exists(path));

  std::filesystem::remove(path);
  configure({{"HALVEX_FRAME_BMP", path}, {"HALVEX_FRAME_BMP_FRAME", "10"}});
  snes_frame_counter = 9;
  RtlWidescreenPresent(nullptr, 0, pic.data(), 2, 2);
  EXPECT_FALSE(std::filesystem::exists(path));
  // Frame 10 itself is never presented; the first call at or past it writes the file.
  snes_frame_counter = 12;
  RtlWidescreenPresent(nullptr, 0, pic.data(), 2, 2);
  ASSERT_TRUE(std::filesystem::exists(path));
  // Removed so that a second write would be noticed.
  std::filesystem::remove(path);
  snes_frame_counter = 13;
  RtlWidescreenPresent(nullptr, 0, pic.data(), 2, 2);
  EXPECT_FALSE(std::filesystem::exists(path));  // written once only
}

}  // namespace
