// Shadow mixer: the switch, the verifier's windows (silence, calibration,
// activation, degradation), the float-to-sample conversion, and the shadow
// mix of a real S-DSP voice against the hardware mix of a twin S-DSP.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "base/env.h"
#include "snes/audio/audio_trace.h"
#include "snes/audio/dsp.h"
#include "snes/audio/dsp_shadow.h"

namespace {

constexpr int kWindow = kShadowWindowPoints * kShadowDecimation;

void set_switch(const char* v) {
  if (v) setenv("HALVEX_AUDIO_SHADOW", v, 1);
  else unsetenv("HALVEX_AUDIO_SHADOW");
  halvex_env_reset_cache_for_tests();
}

struct Verifier : ::testing::Test {
  DspShadow* s = nullptr;
  void SetUp() override {
    set_switch("1");
    testing::internal::CaptureStderr();
    s = dsp_shadow_create(nullptr);
    armed = testing::internal::GetCapturedStderr();
    ASSERT_NE(s, nullptr);
  }
  void TearDown() override {
    dsp_shadow_free(s);
    set_switch(nullptr);
  }
  // One window of a hardware level swelling around hw, with the shadow at
  // ratio × that (times the calibration gain, as the mixer applies it); the
  // verdict of the window that ends in it.
  int window(float hw, float ratio) {
    int v = 0;
    for (int i = 0; i < kWindow; i++, t++) {
      const float h = hw * float(1.0 + 0.5 * std::sin(t * (2 * M_PI / 20000.0)));
      const float sh = h * ratio * s->calibrationGain;
      if (int r = shadow_verifier_judge(s, h, -h, sh, -sh)) v = r;
    }
    return v;
  }
  long t = 0;
  std::string armed;
};

TEST(ShadowSwitch, OffUnlessSetToSomethingButZero) {
  for (const char* v : {static_cast<const char*>(nullptr), "0"}) {
    set_switch(v);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dsp_shadow_create(nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  set_switch(nullptr);
}

TEST_F(Verifier, StartsArmedAndInactive) {
  EXPECT_NE(armed.find("shadow mixer ARMED"), std::string::npos);
  EXPECT_EQ(s->armed, 1u);
  EXPECT_EQ(s->active, 0);
  EXPECT_EQ(s->goodNeeded, 1);
  EXPECT_FLOAT_EQ(s->calibrationGain, 1.0f);
}

TEST_F(Verifier, SilenceChangesNothing) {
  EXPECT_EQ(window(0.001f, 3.0f), 0);
  EXPECT_EQ(s->ratioCount, 0u);
  EXPECT_EQ(s->goodCount, 0);
  EXPECT_EQ(s->calibrated, 0);
}

TEST_F(Verifier, SteadyRatioCalibratesThenTheShadowPassesAndTakesOver) {
  for (int w = 0; w < 3; w++) EXPECT_EQ(window(0.2f, 1.3f), 0) << w;
  EXPECT_EQ(s->calibrated, 1);
  EXPECT_NEAR(s->calibrationGain, 1.0 / 1.3, 1e-4);
  EXPECT_EQ(s->active, 0);
  EXPECT_EQ(window(0.2f, 1.3f), 1);
  EXPECT_EQ(s->active, 1);
}

TEST_F(Verifier, ThirdNetBadWindowDegradesAndDoublesTheProof) {
  EXPECT_EQ(window(0.2f, 1.0f), 1);
  ASSERT_EQ(s->active, 1);
  EXPECT_EQ(window(0.2f, 8.0f), 2);
  EXPECT_EQ(window(0.2f, 1.0f), 1);  // a good window takes a strike back
  EXPECT_EQ(s->strikes, 0);
  EXPECT_EQ(window(0.2f, 8.0f), 2);
  EXPECT_EQ(window(0.2f, 8.0f), 2);
  EXPECT_EQ(s->active, 1);
  EXPECT_EQ(window(0.2f, 8.0f), 2);
  EXPECT_EQ(s->active, 0);
  EXPECT_EQ(s->goodNeeded, 2);
  EXPECT_STREQ(s->message,
               "shadow/canon correlation 1.00, level ratio 8.00 (driver variant or unsupported feature)");

  // The message is printed once; the hardware mix is heard again.
  std::vector<uint8_t> ram(0x10000, 0);
  set_switch(nullptr);  // a plain S-DSP feeds the verifier under test
  Dsp* d = dsp_init(ram.data());
  dsp_reset(d);
  testing::internal::CaptureStderr();
  int l = 1234, r = -77;
  dsp_shadow_process(s, d, &l, &r);
  dsp_shadow_process(s, d, &l, &r);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, std::string("[audio] SNES S-DSP shadow DEGRADED: ") +
                     "shadow/canon correlation 1.00, level ratio 8.00 (driver variant or unsupported feature)\n");
  EXPECT_EQ(l, 1234);
  EXPECT_EQ(r, -77);
  dsp_free(d);

  // Two good windows now, and a bad one between them starts over.
  EXPECT_EQ(window(0.2f, 1.0f), 1);
  EXPECT_EQ(window(0.2f, 8.0f), 2);
  EXPECT_EQ(window(0.2f, 1.0f), 1);
  EXPECT_EQ(s->active, 0);
  EXPECT_EQ(window(0.2f, 1.0f), 1);
  EXPECT_EQ(s->active, 1);
}

TEST(ShadowSample, ChecksBeforeConvertingToInt) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    int want;
  } cases[] = {{std::nan(""), -32768}, {inf, 32767},     {-inf, -32768}, {1e12, 32767},
               {-1e12, -32768},       {123.9, 123},      {-123.9, -123}, {40000.0, 32767}};
  for (const Case& c : cases) EXPECT_EQ(dsp_shadow_to_sample(c.v), c.want) << c.v;
}

// Two S-DSPs on one audio RAM image play the same slowly swelling sine; one
// carries the shadow mixer.
struct Twin : ::testing::Test {
  std::vector<uint8_t> ramA = std::vector<uint8_t>(0x10000, 0), ramB;
  Dsp* a = nullptr;
  Dsp* b = nullptr;
  void SetUp() override {
    // Two BRR blocks (filter 0, shift 11) of one 32-sample sine period,
    // looping, at $1000; directory at $0200.
    for (int blk = 0; blk < 2; blk++) {
      uint8_t* p = &ramA[0x1000 + 9 * blk];
      p[0] = uint8_t(0xB0 | (blk == 1 ? 0x03 : 0x00));
      for (int k = 0; k < 16; k++) {
        int nib = int(std::lround(7.0 * std::sin(2 * M_PI * (16 * blk + k) / 32.0))) & 15;
        p[1 + k / 2] |= uint8_t(k & 1 ? nib : nib << 4);
      }
    }
    ramA[0x200] = 0x00, ramA[0x201] = 0x10, ramA[0x202] = 0x00, ramA[0x203] = 0x10;
    ramB = ramA;
    set_switch("1");
    testing::internal::CaptureStderr();
    a = dsp_init(ramA.data());
    testing::internal::GetCapturedStderr();
    set_switch(nullptr);
    b = dsp_init(ramB.data());
    ASSERT_NE(a->shadow, nullptr);
    ASSERT_EQ(b->shadow, nullptr);
    for (Dsp* d : {a, b}) {
      dsp_reset(d);
      const uint8_t regs[][2] = {{0x5D, 0x02}, {0x00, 0x60}, {0x01, 0x50}, {0x02, 0x00}, {0x03, 0x0C},
                                 {0x04, 0x00}, {0x05, 0x8F}, {0x06, 0xE0}, {0x0C, 0x7F}, {0x1C, 0x7F},
                                 {0x2C, 0x00}, {0x3C, 0x00}, {0x6C, 0x20}, {0x4C, 0x01}};
      for (auto& r : regs) dsp_write(d, r[0], r[1]);
    }
  }
  void TearDown() override {
    dsp_free(a);
    dsp_free(b);
  }
  static int16_t last(Dsp* d) {
    int16_t l, r;
    dsp_peek(d, dsp_available(d) - 1, &l, &r);
    dsp_advance(d, dsp_available(d));
    return l;
  }
  // Frame n: both voices' left volume follows a slow triangle.
  void frame(int n, int16_t* la, int16_t* lb) {
    if (n % 512 == 0) {
      const int phase = (n / 512) % 64;
      const uint8_t vol = uint8_t(24 + 3 * (phase < 32 ? phase : 63 - phase));
      dsp_write(a, 0x00, vol);
      dsp_write(b, 0x00, vol);
    }
    dsp_cycle(a);
    dsp_cycle(b);
    *la = last(a);
    *lb = last(b);
  }
};

TEST_F(Twin, ShadowTracksTheHardwareMixAndTakesOverOnlyOnceProven) {
  int n = 0;
  int16_t la, lb;
  AudioTraceStats before, after;
  audio_trace_get_stats(&before);
  for (; n < 3 * kWindow; n++) {
    frame(n, &la, &lb);
    ASSERT_EQ(la, lb) << n;  // the hardware mix is heard while calibrating
  }
  EXPECT_EQ(a->shadow->calibrated, 1);
  audio_trace_get_stats(&after);  // every shadowed frame adds to the divergence figures
  EXPECT_EQ(after.shadow.count - before.shadow.count, uint64_t(3 * kWindow));
  EXPECT_GT(after.shadow.sum_squares, before.shadow.sum_squares);
  // The cubic is halved against the Gaussian's unity gain: calibration doubles it.
  EXPECT_NEAR(a->shadow->calibrationGain, 2.0, 0.1);
  for (; n < 4 * kWindow; n++) frame(n, &la, &lb);
  ASSERT_EQ(a->shadow->active, 1);

  // Heard now: the shadow, within the verifier's level band of the hardware
  // mix and following it sample by sample (the cubic runs a sample ahead).
  double ea = 0, eb = 0, diff = 0;
  std::vector<int16_t> sa, sb;
  for (int k = 0; k < 8192; k++, n++) {
    frame(n, &la, &lb);
    sa.push_back(la);
    sb.push_back(lb);
  }
  for (size_t k = 0; k + 1 < sa.size(); k++) {
    ea += double(sa[k]) * sa[k];
    eb += double(sb[k]) * sb[k];
    diff += std::fabs(double(sa[k]) - sb[k + 1]);
  }
  const double rmsA = std::sqrt(ea / sa.size()), rmsB = std::sqrt(eb / sb.size());
  EXPECT_GT(rmsB, 1000.0);
  EXPECT_NEAR(rmsA / rmsB, 1.0, 0.15);
  EXPECT_LT(diff / sa.size(), 0.1 * rmsB);
  EXPECT_NE(sa, sb);
}

}  // namespace
