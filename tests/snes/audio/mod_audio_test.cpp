// Replacement-audio voices: clip registration limits (in 64 bits), voice
// handles and stealing, loops, pitch and the mix into mono and stereo blocks.
#include <gtest/gtest.h>

#include <vector>

#include "snes/audio/mod_audio.h"

namespace {

// The module keeps its clips and voices outside this fixture, so each test has to hand back an
// empty one. A clip left behind would shift the numbers the next test expects, such as the 1 and 2
// of the registration test.
struct ModAudio : ::testing::Test {
  std::vector<int> clips;
  void TearDown() override {
    snes_mod_audio_stop_all();
    for (int c = 1; c <= kModAudioClips; c++) snes_mod_audio_unregister(c);
  }
  // Mono ramp clip: frame k = 1000·k.
  int ramp(uint32_t frames, uint32_t rate = 44100) {
    // The samples die with this function, so a clip needs its own copy by the time a test mixes.
    std::vector<int16_t> s(frames);
    // The cast wraps from frame 33 on (33,000 becomes -32,536), so the tests with long ramps check
    // values only below that.
    for (uint32_t k = 0; k < frames; k++) s[k] = int16_t(1000 * k);
    return snes_mod_audio_register_pcm_s16(s.data(), frames, rate, 1);
  }
  std::vector<int16_t> mix(int frames, int channels = 2, int rate = 44100) {
    // Zeroed because the mixer adds to what the block already holds.
    std::vector<int16_t> out(size_t(frames) * channels, 0);
    snes_mod_audio_mix(out.data(), frames, rate, channels);
    return out;
  }
};

TEST_F(ModAudio, RegistrationRejectsBadClipsAndKeepsTheTotalWithin16MiB) {
  int16_t one[4] = {1, 2, 3, 4};
  struct Case {
    const int16_t* s;
    uint32_t frames, rate, channels;
  } bad[] = {
      {nullptr, 1, 44100, 1}, {one, 0, 44100, 1},    {one, 1, 7999, 1},
      {one, 1, 192001, 1},    {one, 1, 44100, 0},    {one, 1, 44100, 3},
      // 2^31 stereo frames are 2^33 bytes: a 32-bit product would wrap to 0.
      {one, 0x80000000u, 44100, 2}, {one, 0x40000000u, 44100, 2},
  };
  // Some cases claim far more frames than the array has, so they must be refused before a sample
  // is read. 7,999 and 192,001 lie one outside the rates accepted below.
  for (const Case& c : bad) EXPECT_EQ(snes_mod_audio_register_pcm_s16(c.s, c.frames, c.rate, c.channels), 0);
  EXPECT_EQ(snes_mod_audio_register_pcm_s16(one, 2, 8000, 2), 1);
  EXPECT_EQ(snes_mod_audio_register_pcm_s16(one, 4, 192000, 1), 2);
  // Two stereo frames and four mono ones are 8 bytes each.
  EXPECT_EQ(snes_mod_audio_clip_bytes(), 16u);

  // Up to 16 MiB in all, not a byte more.
  std::vector<int16_t> big((kModAudioMaxBytes - 16) / 2);
  const int a = snes_mod_audio_register_pcm_s16(big.data(), uint32_t(big.size()), 44100, 1);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(snes_mod_audio_register_pcm_s16(one, 1, 44100, 1), 0);
  snes_mod_audio_unregister(1);
  // Clip 1 gave back 8 bytes and its number, and four mono frames take up both again.
  EXPECT_EQ(snes_mod_audio_register_pcm_s16(one, 4, 44100, 1), 1);
  EXPECT_EQ(snes_mod_audio_clip_bytes(), kModAudioMaxBytes);
  // Without these bytes back, the size limit would refuse the small clips before the slots ran
  // out.
  snes_mod_audio_unregister(a);

  // Sixty-four slots.
  for (int i = 3; i <= kModAudioClips; i++) ASSERT_NE(ramp(1), 0) << i;
  EXPECT_EQ(ramp(1), 0);
}

TEST_F(ModAudio, HalfRateClipAdvancesHalfAFrameWithGainAndInterpolation) {
  const int c = ramp(4, 22050);
  const int h = snes_mod_audio_play_voice(c, 50);
  ASSERT_NE(h, 0);
  auto out = mix(9);
  // Positions 0, .5, 1, 1.5 … 3.5: the last frame repeats itself.
  const int expect[9] = {0, 500, 1000, 1500, 2000, 2500, 3000, 3000, 0};
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(out[2 * i], 50 * expect[i] / 100) << i;
    EXPECT_EQ(out[2 * i + 1], 50 * expect[i] / 100) << i;
  }
  // Eight outputs use positions 0 to 3.5; the ninth, at 4, is past the clip and ends the voice.
  EXPECT_FALSE(snes_mod_audio_voice_active(h));
}

TEST_F(ModAudio, StereoClipIntoMonoAveragesAndClamps) {
  int16_t s[4] = {30000, -1001, 30000, 30000};
  const int c = snes_mod_audio_register_pcm_s16(s, 2, 44100, 2);
  ASSERT_TRUE(snes_mod_audio_play(c, 100));
  std::vector<int16_t> out = {100, 20000};
  snes_mod_audio_mix(out.data(), 2, 44100, 1);
  // 28,999 / 2 truncates to 14,499, so the sum is 14,599.
  EXPECT_EQ(out[0], 100 + (30000 - 1001) / 2);
  EXPECT_EQ(out[1], 32767);
  // Into stereo the two sides stay apart.
  ASSERT_TRUE(snes_mod_audio_play(c, 200));
  // The first voice has used up its two frames, so only the new one sounds: 60,000 clamps while
  // -1,001 doubles to -2,002.
  auto st = mix(1);
  EXPECT_EQ(st[0], 32767);
  EXPECT_EQ(st[1], -2002);
}

TEST_F(ModAudio, NinthVoiceStealsTheFirstOneShotFromTheCursor) {
  const int c = ramp(1000);
  std::vector<int> h;
  for (int i = 0; i < 3; i++) h.push_back(snes_mod_audio_play_loop(c, 100, 0, 0));
  for (int i = 3; i < 8; i++) h.push_back(snes_mod_audio_play_voice(c, 100));
  // The low four bits of a handle hold the voice index plus one, so none of these handles is 0,
  // the value for failure.
  for (int i = 0; i < 8; i++) EXPECT_EQ(h[i] & 15, i + 1);
  const int ninth = snes_mod_audio_play_voice(c, 100);
  EXPECT_EQ(ninth & 15, 4);  // voice 3, the first that does not loop
  // Old and new handle share the low bits, 4, so the bits above them have to tell the two uses of
  // the voice apart.
  EXPECT_FALSE(snes_mod_audio_voice_active(h[3]));
  EXPECT_TRUE(snes_mod_audio_voice_active(ninth));
  EXPECT_EQ(snes_mod_audio_play_voice(c, 100) & 15, 5);  // the cursor moved on
  EXPECT_FALSE(snes_mod_audio_set_voice_gain(h[3], 10));
  EXPECT_TRUE(snes_mod_audio_set_voice_gain(ninth, 10));
  snes_mod_audio_stop_voice(h[3]);  // stale: the new voice plays on
  EXPECT_TRUE(snes_mod_audio_voice_active(ninth));
  snes_mod_audio_stop_voice(ninth);
  EXPECT_FALSE(snes_mod_audio_voice_active(ninth));
  EXPECT_EQ(snes_mod_audio_play_voice(99, 100), 0);
}

TEST_F(ModAudio, LoopsWrapBetweenTheirPointsAndRefuseOneFrameLoops) {
  const int c = ramp(6);
  // The end point is exclusive: 0 to 1 holds frame 0 alone.
  EXPECT_EQ(snes_mod_audio_play_loop(c, 100, 0, 1), 0);
  EXPECT_EQ(snes_mod_audio_play_loop(c, 100, 4, 5), 0);
  int h = snes_mod_audio_play_loop(c, 100, 2, 4);
  auto out = mix(7);
  const int frames[7] = {0, 1, 2, 3, 2, 3, 2};
  for (int i = 0; i < 7; i++) EXPECT_EQ(out[2 * i], 1000 * frames[i]) << i;
  // A voice left running would add to the next mix.
  snes_mod_audio_stop_voice(h);
  h = snes_mod_audio_play_loop(c, 100, 100, 0);  // start past the end: the whole clip
  out = mix(8);
  for (int i = 0; i < 8; i++) EXPECT_EQ(out[2 * i], 1000 * (i % 6)) << i;
  EXPECT_TRUE(snes_mod_audio_voice_active(h));
}

TEST_F(ModAudio, PitchSpeedsTheVoiceWithinItsRange) {
  const int c = ramp(100);
  const int h = snes_mod_audio_play_voice(c, 100);
  ASSERT_TRUE(snes_mod_audio_set_voice_pitch(h, 2048));
  auto out = mix(3);
  // 1,024 is normal speed, so 2,048 steps two frames and the third output reads frame 4.
  EXPECT_EQ(out[4], 4000);
  ASSERT_TRUE(snes_mod_audio_set_voice_pitch(h, 1 << 20));  // held at 4,096
  out = mix(2);
  // The voice stood at frame 6; steps of four give 6 and 10 and leave it at 14.
  EXPECT_EQ(out[0], 6000);
  EXPECT_EQ(out[2], 10000);
  ASSERT_TRUE(snes_mod_audio_set_voice_pitch(h, 0));  // held at 256
  out = mix(5);
  EXPECT_EQ(out[8], 15000);  // a quarter frame per output frame
}

TEST_F(ModAudio, UnregisterAndStopAllSilenceAtOnce) {
  const int c = ramp(100);
  const int h = snes_mod_audio_play_voice(c, 100);
  mix(1);
  snes_mod_audio_unregister(c);
  EXPECT_FALSE(snes_mod_audio_voice_active(h));
  EXPECT_EQ(mix(2), std::vector<int16_t>(4, 0));
  const int d = ramp(100);
  const int g = snes_mod_audio_reset_generation();
  const int v = snes_mod_audio_play_voice(d, 100);
  snes_mod_audio_stop_all();
  EXPECT_EQ(snes_mod_audio_reset_generation(), g + 1);
  EXPECT_FALSE(snes_mod_audio_voice_active(v));
  // Blocks outside the accepted shapes are left alone.
  snes_mod_audio_play_voice(d, 100);
  std::vector<int16_t> keep = {5, 5, 5, 5};
  snes_mod_audio_mix(keep.data(), 2, 7999, 2);
  // Two three-channel frames would need six samples, so the refusal has to come before any write
  // to this four-sample block.
  snes_mod_audio_mix(keep.data(), 2, 44100, 3);
  snes_mod_audio_mix(keep.data(), 0, 44100, 2);
  EXPECT_EQ(keep, std::vector<int16_t>(4, 5));
}

}  // namespace
