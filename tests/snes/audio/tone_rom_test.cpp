// End to end: a test ROM uploads an SPC700 program through the boot
// handshake, the program plays a square-wave tone, and romrun --wav writes
// the S-DSP output. The tone's frequency and level are checked here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/temp_dir.h"

namespace {

int16_t le16(const std::vector<uint8_t>& d, size_t at) { return int16_t(d[at] | (d[at + 1] << 8)); }
uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
  return uint32_t(d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (uint32_t(d[at + 3]) << 24));
}

TEST(ToneRom, UploadedProgramPlaysTheTone) {
  const std::string romrun = std::string(HALVEX_BIN_DIR) + "/romrun";
  if (!std::filesystem::exists(romrun)) GTEST_SKIP() << "romrun is not built";
  const std::string rom = testkit::test_rom_path("audio_tone");
  ASSERT_TRUE(std::filesystem::exists(rom)) << rom;
  testkit::TempDir dir;
  const std::string wav = (dir / "tone.wav").string();
  const std::string cmd = romrun + " " + rom + " --frames 120 --wav " + wav + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  std::vector<uint8_t> d = testkit::read_bytes(wav);
  ASSERT_GT(d.size(), 44u);
  ASSERT_EQ(std::string(d.begin(), d.begin() + 4), "RIFF");
  EXPECT_EQ(le32(d, 24), 32040u);
  EXPECT_EQ(d[22], 2);
  const size_t frames = (d.size() - 44) / 4;
  EXPECT_NEAR(double(frames), 120 * 534.0, 534.0);

  // The second second: the tone is steady by then.
  std::vector<int> left, right;
  for (size_t i = frames / 2; i < frames; i++) {
    left.push_back(le16(d, 44 + 4 * i));
    right.push_back(le16(d, 44 + 4 * i + 2));
  }
  EXPECT_EQ(left, right);

  // Frequency from the sign changes: pitch $0800 plays one sample every two
  // output frames, 16 samples per period: 32,040 / 32 = 1,001.25 Hz.
  int changes = 0;
  for (size_t i = 1; i < left.size(); i++) changes += (left[i - 1] < 0) != (left[i] < 0);
  const double hz = changes / 2.0 / (double(left.size()) / 32040.0);
  EXPECT_NEAR(hz, 1001.25, 5.0);

  // Level: the plateau of +/-14336 through the interpolation at fraction 0
  // (weights 370, 1305, 374, 0), gain 2032, voice volume 127 (>> 6) and
  // master volume 127 (>> 7).
  auto plateau = [](int s) {
    int g = ((s * 370) >> 10) + ((s * 1305) >> 10) + ((s * 374) >> 10);
    g >>= 1;
    int out = (g * 2032) >> 11;
    out = (out * 127) >> 6;
    return (out * 127) >> 7;
  };
  int hi = -32768, lo = 32767;
  for (int v : left) {
    hi = std::max(hi, v);
    lo = std::min(lo, v);
  }
  EXPECT_EQ(hi, plateau(14336));
  EXPECT_EQ(lo, plateau(-14336));
}

}  // namespace
