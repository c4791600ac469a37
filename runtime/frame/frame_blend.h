// Frame blender: averages each new picture with the previous one (or with a
// held picture), byte lane by byte lane, rounding down.
#pragma once
#include <cstdint>

struct FrameBlend {
  uint32_t* history;  // previous or held picture, tightly packed
  uint64_t capacity;  // pixels the history can hold
  int32_t width;
  int32_t height;
  uint32_t valid;     // 1 when history holds a picture of that size
};

FrameBlend* recomp_frame_blend_create();
void recomp_frame_blend_destroy(FrameBlend* blend);
void recomp_frame_blend_reset(FrameBlend* blend);
// Blends the picture in place with the history and keeps the unblended
// picture as the new history; 1 when blended. The first picture of a size
// is only captured (0).
int recomp_frame_blend_apply(FrameBlend* blend, uint32_t* pixels, int width, int height, int pitch);
// Blends with the held history without replacing it; 1 when blended.
int recomp_frame_blend_apply_holding(FrameBlend* blend, uint32_t* pixels, int width, int height, int pitch);
// The average of two pixels, every byte separately.
uint32_t recomp_frame_blend_pixel(uint32_t a, uint32_t b);
