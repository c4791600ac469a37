// MSU-1: a pack made here (a data file and a few PCM tracks) is found by
// folder listing, its data port read and sought, its tracks played, looped,
// stopped and resampled into the output, and its state kept by snapshots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/env.h"
#include "runtime/bus/register_access.h"
#include "runtime/bus/apu_bridge.h"
#include "runtime/state/snapshot.h"
#include "snes/audio/msu1.h"
#include "tests/kit/buffer_saveload.h"
#include "tests/kit/temp_dir.h"
#include "tests/snes/console_fixture.h"

namespace {

// Frame k of every test track: left 100·k, right −50·k.
int trackL(int k) { return 100 * k; }
int trackR(int k) { return -50 * k; }

std::vector<uint8_t> pcm(int frames, bool header, uint32_t loop = 0) {
  std::vector<uint8_t> b;
  if (header) {
    b = {'M', 'S', 'U', '1', uint8_t(loop), uint8_t(loop >> 8), uint8_t(loop >> 16), uint8_t(loop >> 24)};
  }
  for (int k = 0; k < frames; k++) {
    for (int v : {trackL(k), trackR(k)}) {
      b.push_back(uint8_t(v));
      b.push_back(uint8_t(uint16_t(v) >> 8));
    }
  }
  return b;
}

struct Msu1 : ::testing::Test {
  testkit::TempDir dir;
  void SetUp() override {
    std::vector<uint8_t> data(300);
    for (int i = 0; i < 300; i++) data[i] = uint8_t(i * 7);
    dir.write("pack/game.msu", data);
    dir.write("pack/game-1.pcm", pcm(10, true, 4));
    dir.write("pack/game-2.pcm", pcm(6, false));
    dir.write("pack/game-3.pcm", pcm(0, true));
    dir.write("pack/x-1.pcm", pcm(4, false));
    dir.write("pack/notes.txt", std::string("not a track"));
    audio_out_set_rate(44100);
    start((dir / "pack").string() + "/");
  }
  void TearDown() override {
    unsetenv("HALVEX_MSU1");
    halvex_env_reset_cache_for_tests();
    msu1_init();
  }
  bool start(const std::string& value) {
    setenv("HALVEX_MSU1", value.c_str(), 1);
    halvex_env_reset_cache_for_tests();
    return msu1_init();
  }
  void track(unsigned n, uint8_t control) {
    msu1_write(0x2004, uint8_t(n));
    msu1_write(0x2005, uint8_t(n >> 8));
    msu1_write(0x2007, control);
  }
  std::vector<int16_t> mix(int frames) {
    std::vector<int16_t> out(size_t(frames) * 2, 0);
    msu1_mix(out.data(), frames);
    return out;
  }
  uint8_t status() { return msu1_read(0x2000); }
};

TEST_F(Msu1, FolderResolvesToTheStemWithMostTracksAndAnswersItsId) {
  EXPECT_TRUE(msu1_enabled());
  EXPECT_EQ(std::string(msu1_base_path()), (dir / "pack").string() + "/game");
  std::string id;
  for (uint32_t a = 0x2002; a <= 0x2007; a++) id += char(msu1_read(a));
  EXPECT_EQ(id, "S-MSU1");
  EXPECT_EQ(status(), 0x01);
}

TEST_F(Msu1, AwaitingWordsEnableButAnswerNothingUntilTheRomPathArrives) {
  for (const char* word : {"AUTO", "1", "On", "true"}) {
    SCOPED_TRACE(word);
    ASSERT_TRUE(start(word));
    EXPECT_FALSE(msu1_enabled());
    EXPECT_EQ(msu1_read(0x2002), 0);
    msu1_set_rom_path("/roms/v1.2\\sub.dir/My.Game.sfc");
    EXPECT_TRUE(msu1_enabled());
    EXPECT_EQ(std::string(msu1_base_path()), "/roms/v1.2\\sub.dir/My.Game");
    msu1_set_rom_path("/elsewhere/other.sfc");  // the first path stays
    EXPECT_EQ(std::string(msu1_base_path()), "/roms/v1.2\\sub.dir/My.Game");
  }
  ASSERT_TRUE(start("1"));
  msu1_set_rom_path("C:\\games.d\\noext");
  EXPECT_EQ(std::string(msu1_base_path()), "C:\\games.d\\noext");
  EXPECT_FALSE(start(""));
  EXPECT_FALSE(msu1_enabled());
}

TEST_F(Msu1, DataPortReadsSeeksAndEndsInZeros) {
  EXPECT_EQ(msu1_read(0x2001), 0);
  EXPECT_EQ(msu1_read(0x2001), 7);
  const uint32_t at = 297;
  msu1_write(0x2000, uint8_t(at));
  msu1_write(0x2001, uint8_t(at >> 8));
  msu1_write(0x2002, 0);
  msu1_write(0x2003, 0);
  EXPECT_EQ(msu1_read(0x2001), uint8_t(297 * 7));
  EXPECT_EQ(msu1_read(0x2001), uint8_t(298 * 7));
  EXPECT_EQ(msu1_read(0x2001), uint8_t(299 * 7));
  EXPECT_EQ(msu1_read(0x2001), 0);
  EXPECT_EQ(msu1_read(0x2001), 0);
}

TEST_F(Msu1, TrackPlaysLoopsFromItsLoopPointAndStopsWithoutRepeat) {
  track(1, 0x03);  // play, repeat
  EXPECT_EQ(status(), 0x01 | 0x10 | 0x20);
  auto out = mix(14);  // 10 frames, then frames 4.. again from the loop point
  for (int i = 0; i < 14; i++) {
    int k = i < 10 ? i : 4 + (i - 10);
    EXPECT_EQ(out[2 * i], trackL(k)) << i;
    EXPECT_EQ(out[2 * i + 1], trackR(k)) << i;
  }
  track(2, 0x01);  // headerless, no repeat: 6 frames then silence
  out = mix(9);
  for (int i = 0; i < 9; i++) EXPECT_EQ(out[2 * i], i < 6 ? trackL(i) : 0) << i;
  EXPECT_EQ(status() & 0x10, 0);
}

TEST_F(Msu1, HeaderOnlyAndMissingTracksRefuseToPlay) {
  track(3, 0x03);
  EXPECT_EQ(status() & 0x18, 0x10);
  auto out = mix(8);
  for (int16_t s : out) EXPECT_EQ(s, 0);
  EXPECT_EQ(status() & 0x10, 0);
  track(9, 0x01);
  EXPECT_EQ(status(), 0x01 | 0x08);
  EXPECT_EQ(mix(4), std::vector<int16_t>(8, 0));
}

TEST_F(Msu1, VolumeScalesTowardZeroAndStopKeepsThePosition) {
  std::vector<int16_t> out(4, 1000);
  track(2, 0x01);
  msu1_write(0x2006, 128);
  msu1_mix(out.data(), 2);
  EXPECT_EQ(out[0], 1000 + 0);
  EXPECT_EQ(out[2], 1000 + 100 * 128 / 255);
  EXPECT_EQ(out[3], 1000 + (-50 * 128) / 255);  // toward zero: −25
  msu1_write(0x2007, 0x00);
  EXPECT_EQ(mix(2), std::vector<int16_t>(4, 0));
  msu1_write(0x2006, 255);
  msu1_write(0x2007, 0x01);
  auto more = mix(2);
  EXPECT_EQ(more[0], trackL(2));
  // Volume 0 is silent but the track moves on.
  msu1_write(0x2006, 0);
  EXPECT_EQ(mix(1), std::vector<int16_t>(2, 0));
  msu1_write(0x2006, 255);
  EXPECT_EQ(mix(1)[0], trackL(5));
}

TEST_F(Msu1, OutputClampsToSixteenBits) {
  std::vector<int16_t> out = {32000, -32000, 32000, -32000};
  track(2, 0x01);
  mix(1);
  msu1_mix(out.data(), 2);
  EXPECT_EQ(out[0], 32100);
  EXPECT_EQ(out[2], 32200);
  std::vector<int16_t> hi = {32767, -32768};
  msu1_mix(hi.data(), 1);
  EXPECT_EQ(hi[0], 32767);
  EXPECT_EQ(hi[1], -32768);
}

TEST_F(Msu1, ResamplesTo48kAcrossBlocks) {
  audio_out_set_rate(48000);
  dir.write("pack/game-4.pcm", pcm(400, false));
  track(4, 0x01);
  std::vector<int16_t> all;
  for (int b = 0; b < 5; b++) {
    auto out = mix(37);
    all.insert(all.end(), out.begin(), out.end());
  }
  const double step = 44100.0 / 48000.0;
  for (int j = 0; j < 185; j++) {
    const double p = j * step;
    const int k = int(p);
    const double t = p - k;
    const int l = trackL(k) + int((trackL(k + 1) - trackL(k)) * t);
    EXPECT_NEAR(all[2 * j], l, 1) << j;
  }
}

TEST_F(Msu1, NamesThatDoNotFitAreMissingFiles) {
  std::string longBase = dir.str() + "/" + std::string(1000, 'a');
  ASSERT_TRUE(start(longBase));
  track(1, 0x01);
  EXPECT_EQ(status(), 0x01 | 0x08);
  EXPECT_EQ(msu1_read(0x2001), 0);
}

TEST_F(Msu1, SnapshotBlockResumesPlaybackAndData) {
  dir.write("pack/game-4.pcm", pcm(400, false));
  audio_out_set_rate(48000);
  track(4, 0x01);
  msu1_write(0x2006, 200);
  msu1_read(0x2001);
  msu1_read(0x2001);
  mix(33);
  testkit::BufferSaveLoad sl;
  ASSERT_TRUE(msu1_saveload(sl.info()));
  ASSERT_EQ(sl.data.size(), 80u);
  auto expect = mix(50);
  uint8_t data = msu1_read(0x2001);
  track(1, 0x00);
  msu1_write(0x2006, 9);
  sl.rewind_for_load();
  ASSERT_TRUE(msu1_saveload(sl.info()));
  EXPECT_EQ(sl.pos, sl.data.size());
  EXPECT_EQ(mix(50), expect);
  EXPECT_EQ(msu1_read(0x2001), data);

  // Off: nothing is written, and a stream without the tag is left alone.
  ASSERT_FALSE(start(""));
  testkit::BufferSaveLoad none;
  ASSERT_TRUE(msu1_saveload(none.info()));
  EXPECT_TRUE(none.data.empty());
  none.data = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  none.rewind_for_load();
  ASSERT_TRUE(msu1_saveload(none.info()));
  EXPECT_EQ(none.pos, 0u);
  // A tagged block cut short fails the load.
  sl.data.resize(40);
  sl.rewind_for_load();
  EXPECT_FALSE(msu1_saveload(sl.info()));
}

// The snapshot block keeps the byte order files hold: the tag and length,
// the seek bytes, the data file's position and open flag, the track, its
// open flag and position, the playback flags, the volume, the track
// register's low byte, the mixer's carried frame count, its phase and the
// carried frames. Saved from a running device it holds what the registers
// and the mixer left; a block written in that order loads and is written
// again as it was.
TEST_F(Msu1, SnapshotBlockKeepsItsByteOrder) {
  dir.write("pack/game-4.pcm", pcm(400, false));
  auto put = [](std::vector<uint8_t>& b, size_t at, uint64_t v, int w) {
    for (int i = 0; i < w; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  auto block = [&](uint32_t data_pos, uint64_t track_pos, uint8_t playing, uint8_t repeat, uint8_t carried,
                   double phase) {
    std::vector<uint8_t> b(80, 0);
    std::memcpy(b.data(), "MSU1", 4);
    put(b, 4, 72, 4);
    put(b, 8, 0x10, 4);       // seek bytes
    put(b, 12, data_pos, 8);  // data file position
    b[20] = 1;                // data file opened
    put(b, 21, 4, 2);         // track
    b[23] = 1;                // track file open
    put(b, 24, track_pos, 8);
    b[32] = playing;
    b[33] = repeat;
    b[35] = 200;  // volume
    put(b, 36, 4, 2);  // the track register's low byte as written
    b[38] = carried;
    std::memcpy(b.data() + 40, &phase, 8);
    return b;
  };
  audio_out_set_rate(48000);
  for (uint32_t a : {0x2000u, 0x2001u, 0x2002u, 0x2003u}) msu1_write(a, a == 0x2000 ? 0x10 : 0);
  for (int i = 0; i < 3; i++) msu1_read(0x2001);
  track(4, 0x01);  // playing, no repeat
  msu1_write(0x2006, 200);
  // Eight output frames at 48 kHz: frames 0-7 read, the last carried,
  // the phase what is left of 8 steps of 44,100/48,000.
  mix(8);
  std::vector<uint8_t> want = block(0x13, 8 * 4, 1, 0, 1, 8 * (44100.0 / 48000.0) - 7.0);
  put(want, 48, uint32_t(uint16_t(trackL(7))) | uint32_t(uint16_t(trackR(7))) << 16, 4);
  testkit::BufferSaveLoad out;
  ASSERT_TRUE(msu1_saveload(out.info()));
  ASSERT_EQ(out.data.size(), 80u);
  EXPECT_EQ(std::vector<uint8_t>(out.data.begin(), out.data.begin() + 52),
            std::vector<uint8_t>(want.begin(), want.begin() + 52))
      << "the frames past the carried count are the mixer's leftovers";

  want = block(0x20, 10 * 4, 0, 1, 2, 0.25);  // stopped, to repeat
  for (size_t i = 0; i < 8; i++) put(want, 48 + 4 * i, 0x01020304u * (i + 1), 4);
  testkit::BufferSaveLoad in;
  in.data = want;
  in.rewind_for_load();
  ASSERT_TRUE(msu1_saveload(in.info()));
  EXPECT_EQ(in.pos, 80u);
  testkit::BufferSaveLoad again;
  ASSERT_TRUE(msu1_saveload(again.info()));
  EXPECT_EQ(again.data, want) << "loaded and written again";
  EXPECT_EQ(msu1_read(0x2001), uint8_t(0x20 * 7)) << "the data port reads on from the loaded position";
}

// On the console: the registers through the CPU's register entries, and the
// device's state through whole snapshots.
TEST_F(Msu1, RegistersOnTheBusAndStateInConsoleSnapshots) {
  ASSERT_NE(consoletest::boot(consoletest::lorom_image()), nullptr);
  EXPECT_EQ(ReadRegOpenBus(0x2002, 0xAB), 'S');
  WriteReg(0x2004, 2);
  WriteReg(0x2005, 0);
  WriteReg(0x2007, 1);
  EXPECT_EQ(ReadRegOpenBus(0x2000, 0xAB), 0x11);
  mix(2);
  std::vector<uint8_t> snap(RtlSaveSnapshotToMemory(nullptr, 0));
  ASSERT_EQ(RtlSaveSnapshotToMemory(snap.data(), snap.size()), snap.size());
  std::vector<uint8_t> rb(RtlRollbackSnapshotBound());
  EXPECT_GT(RtlRollbackSaveToMemory(rb.data(), rb.size()), 0u);
  const auto expect = mix(3);
  WriteReg(0x2007, 0);
  ASSERT_EQ(RtlLoadSnapshotFromMemory(snap.data(), snap.size()), 1);
  EXPECT_EQ(mix(3), expect);

  // Off, the same addresses are open bus and snapshots carry no block, so
  // one taken then loads with the device on and leaves it as it is.
  ASSERT_FALSE(start(""));
  EXPECT_EQ(ReadRegOpenBus(0x2002, 0xAB), 0xAB);
  std::vector<uint8_t> plain(RtlSaveSnapshotToMemory(nullptr, 0));
  EXPECT_EQ(plain.size() + 80, snap.size());
  ASSERT_EQ(RtlSaveSnapshotToMemory(plain.data(), plain.size()), plain.size());
  start((dir / "pack").string());
  WriteReg(0x2004, 1);
  WriteReg(0x2005, 0);
  WriteReg(0x2007, 3);
  ASSERT_EQ(RtlLoadSnapshotFromMemory(plain.data(), plain.size()), 1);
  EXPECT_EQ(ReadRegOpenBus(0x2000, 0), 0x31);
}

}  // namespace
