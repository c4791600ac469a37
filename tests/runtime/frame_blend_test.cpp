// Frame blender: byte-lane averages, capture and holding rules, bad input.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/frame/frame_blend.h"

namespace {

// Checks a blender that averages each new picture in place with a stored earlier one. A call
// returns 1 when it blended and 0 when it left the pixels alone. The plain apply then stores the
// new picture as it was before blending, while the holding variant blends without replacing the
// stored one. A first picture, or one of a new size, therefore has to go through apply before
// anything can blend with it.
TEST(FrameBlend, PixelAverageRoundsDownPerByte) {
  struct Case {
    uint32_t a, b, out;
  };
  // Each byte is averaged by itself and no carry reaches its neighbour: 0x80 + 0x7F = 0xFF, halved
  // to 0x7F in all four lanes. In the third row the lanes add up to 4 each and give 2.
  const Case cases[] = {{0x00FF0000, 0x00000000, 0x007F0000},
                        {0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFE},
                        {0x01020304, 0x03020100, 0x02020202},
                        {0x80808080, 0x7F7F7F7F, 0x7F7F7F7F}};
  for (const Case& c : cases) EXPECT_EQ(recomp_frame_blend_pixel(c.a, c.b), c.out) << std::hex << c.a;
}

struct Pic {
  int w, h, pitchPx;
  std::vector<uint32_t> px;
  // pad is extra pixels at the end of each row, and pitch() is in bytes: width 5 with pad 2 gives
  // 28.
  Pic(int w_, int h_, int pad, uint32_t fill) : w(w_), h(h_), pitchPx(w_ + pad), px(size_t((w_ + pad) * h_), fill) {}
  uint32_t* data() { return px.data(); }
  int pitch() const { return pitchPx * 4; }
  uint32_t& at(int x, int y) { return px[size_t(y * pitchPx + x)]; }
};

TEST(FrameBlend, FirstPictureIsCapturedThenBlended) {
  FrameBlend* b = recomp_frame_blend_create();
  ASSERT_NE(b, nullptr);
  Pic a(5, 3, 2, 0x00FF0000);  // odd width and padding: the tail path and the pitch
  a.at(4, 2) = 0x000000FF;
  EXPECT_EQ(recomp_frame_blend_apply(b, a.data(), 5, 3, a.pitch()), 0);
  EXPECT_EQ(a.at(0, 0), 0x00FF0000u);
  Pic c(5, 3, 2, 0x00000000);
  c.at(5, 0) = 0xDEADBEEF;  // padding is never touched
  EXPECT_EQ(recomp_frame_blend_apply(b, c.data(), 5, 3, c.pitch()), 1);
  EXPECT_EQ(c.at(0, 0), 0x007F0000u);
  // The last pixel of the last row averages 0xFF with 0, so the odd column and the row pitch both
  // count here.
  EXPECT_EQ(c.at(4, 2), 0x0000007Fu);
  EXPECT_EQ(c.at(5, 0), 0xDEADBEEFu);
  // The history now holds the unblended second picture (all zero).
  Pic d(5, 3, 2, 0x00000002);
  // 2 averaged with 0 gives 1. Had the blended picture been stored instead, its 0x7F would show up
  // here as 0x003F0001.
  EXPECT_EQ(recomp_frame_blend_apply(b, d.data(), 5, 3, d.pitch()), 1);
  EXPECT_EQ(d.at(2, 1), 0x00000001u);

  // After a reset the next apply only captures again, so the 4 stays as it is.
  recomp_frame_blend_reset(b);
  Pic e(5, 3, 2, 0x00000004);
  EXPECT_EQ(recomp_frame_blend_apply(b, e.data(), 5, 3, e.pitch()), 0);
  EXPECT_EQ(e.at(0, 0), 4u);
  recomp_frame_blend_destroy(b);
}

TEST(FrameBlend, HoldingBlendsWithTheSameHeldPicture) {
  FrameBlend* b = recomp_frame_blend_create();
  Pic held(4, 2, 0, 0x00000010);
  EXPECT_EQ(recomp_frame_blend_apply(b, held.data(), 4, 2, held.pitch()), 0);
  // Both rounds average 0x30 with the held 0x10 to 0x20. If holding stored its input, the second
  // round would give 0x30.
  for (int i = 0; i < 2; i++) {
    Pic p(4, 2, 0, 0x00000030);
    EXPECT_EQ(recomp_frame_blend_apply_holding(b, p.data(), 4, 2, p.pitch()), 1);
    EXPECT_EQ(p.at(3, 1), 0x00000020u);
  }
  // A size change: no blend until apply captures a picture of the new size.
  Pic big(6, 2, 0, 0x00000030);
  EXPECT_EQ(recomp_frame_blend_apply_holding(b, big.data(), 6, 2, big.pitch()), 0);
  // The repeat shows that the call before did not capture the new size, or this one would blend
  // and return 1.
  EXPECT_EQ(recomp_frame_blend_apply_holding(b, big.data(), 6, 2, big.pitch()), 0);
  EXPECT_EQ(big.at(0, 0), 0x30u);
  EXPECT_EQ(recomp_frame_blend_apply(b, big.data(), 6, 2, big.pitch()), 0);
  Pic big2(6, 2, 0, 0x00000010);
  EXPECT_EQ(recomp_frame_blend_apply_holding(b, big2.data(), 6, 2, big2.pitch()), 1);
  EXPECT_EQ(big2.at(5, 1), 0x20u);
  recomp_frame_blend_destroy(b);
}

TEST(FrameBlend, RejectsBadArguments) {
  FrameBlend* b = recomp_frame_blend_create();
  Pic p(4, 2, 0, 1);
  EXPECT_EQ(recomp_frame_blend_apply(nullptr, p.data(), 4, 2, 16), 0);
  EXPECT_EQ(recomp_frame_blend_apply(b, nullptr, 4, 2, 16), 0);
  EXPECT_EQ(recomp_frame_blend_apply(b, p.data(), 0, 2, 16), 0);
  EXPECT_EQ(recomp_frame_blend_apply(b, p.data(), 4, -1, 16), 0);
  // Four pixels need 16 bytes a row, so pitches of 15 and 12 are too short.
  EXPECT_EQ(recomp_frame_blend_apply(b, p.data(), 4, 2, 15), 0);
  EXPECT_EQ(recomp_frame_blend_apply_holding(b, p.data(), 4, 2, 12), 0);
  // Rejected calls must leave the blender without a stored picture.
  EXPECT_EQ(b->valid, 0u);
  EXPECT_EQ(b->history, nullptr);
  // A first capture returns 0 just like a rejection, so the fields below tell the two apart.
  EXPECT_EQ(recomp_frame_blend_apply(b, p.data(), 4, 2, 16), 0);
  EXPECT_EQ(b->width, 4);
  EXPECT_EQ(b->valid, 1u);
  recomp_frame_blend_reset(nullptr);
  recomp_frame_blend_destroy(nullptr);
  recomp_frame_blend_destroy(b);
}

}  // namespace
