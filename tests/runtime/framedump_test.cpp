// Work-RAM frame dumps: range from the environment, file names and contents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "runtime/frame/run_frame.h"
#include "base/env.h"
#include "runtime/report/framedump.h"
#include "tests/kit/temp_dir.h"

namespace {

// Checks the checksum and the dumper that writes a JSON summary and a raw memory image for frames
// within a range. FrameDump_Init reads the range from the environment and installs a global
// callback. Environment values are cached, so the cache is reset after each change and before the
// next init.
TEST(FrameDump, Crc32MatchesStandardCheckValue) {
  const uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(framedump_crc32(text, 9), 0xCBF43926u);
  EXPECT_EQ(framedump_crc32(text, 0), 0u);
}

TEST(FrameDump, WritesFramesInsideTheRange) {
  testkit::TempDir tmp;
  const std::string dir = tmp.str() + "/dumps";
  // Hexadecimal and decimal are both accepted: 0x10 is 16, and the end frame 18 is itself dumped.
  setenv("HALVEX_FRAMEDUMP_START", "0x10", 1);
  setenv("HALVEX_FRAMEDUMP_END", "18", 1);
  halvex_env_reset_cache_for_tests();
  g_framedump_callback = nullptr;
  FrameDump_Init(dir.c_str());
  EXPECT_EQ(g_framedump_start, 16u);
  EXPECT_EQ(g_framedump_end, 18u);
  ASSERT_EQ(g_framedump_callback, &framedump_callback);

  std::vector<uint8_t> wram(131072);
  // i * 7 alone repeats every 256 bytes; the shifted term changes the pattern every 512, so a
  // misplaced block would show in the comparison.
  for (size_t i = 0; i < wram.size(); i++) wram[i] = uint8_t(i * 7 + (i >> 9));
  for (uint32_t f = 14; f <= 20; f++) g_framedump_callback(f, wram.data());
  // Frame 17 is in range and already written, so the comparisons below also prove that this call
  // left its files alone.
  g_framedump_callback(17, nullptr);  // no work RAM: nothing

  char name[64];
  for (uint32_t f = 14; f <= 20; f++) {
    std::snprintf(name, sizeof name, "/frame_%06u.json", f);
    bool inRange = f >= 16 && f <= 18;
    EXPECT_EQ(testkit::read_bytes(dir + name).empty(), !inRange) << f;
  }
  char expect[160];
  std::snprintf(expect, sizeof expect, "{\n  \"frame\": 17,\n  \"wram_size\": 131072,\n  \"crc32_wram\": \"0x%08X\"\n}\n",
                framedump_crc32(wram.data(), 131072));
  EXPECT_EQ(testkit::read_text(dir + "/frame_000017.json"), expect);
  EXPECT_EQ(testkit::read_bytes(dir + "/frame_000017_wram.bin"), wram);

  // Octal range values.
  setenv("HALVEX_FRAMEDUMP_START", "010", 1);
  // With no end set, the range runs to the largest 32-bit frame number.
  unsetenv("HALVEX_FRAMEDUMP_END");
  halvex_env_reset_cache_for_tests();
  FrameDump_Init(dir.c_str());
  EXPECT_EQ(g_framedump_start, 8u);
  EXPECT_EQ(g_framedump_end, 0xFFFFFFFFu);

  // A directory that cannot be created makes every dump fail silently.
  FrameDump_Init((tmp.str() + "/no/such/dir").c_str());
  // Frame 20 lies in the range from 8 on, so the write is really attempted.
  g_framedump_callback(20, wram.data());
  unsetenv("HALVEX_FRAMEDUMP_START");
  halvex_env_reset_cache_for_tests();
  g_framedump_callback = nullptr;
}

}  // namespace
