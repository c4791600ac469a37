/*
 * Averages pictures in place, two 32-bit pixels at a time, against a history buffer that
 * FrameBlend owns. recomp_frame_blend_apply captures the first picture of a size, then blends
 * later ones and replaces the history; the holding variant only reads the pixels and so needs an
 * earlier apply of the same size. The caller's rows are pitch bytes apart, the history's rows
 * width pixels.
 */
#include "runtime/frame/frame_blend.h"

#include <cstdlib>
#include <cstring>

namespace {

// a + b equals 2 * (a & b) + (a ^ b), so halving needs no ninth bit. The mask drops the bit each
// byte would shift into its lower neighbour. For $FF and $02: $02 + ($FD >> 1 = $7E) = $80.
inline uint64_t blend2(uint64_t a, uint64_t b) {
  return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7F7F7F7F7Full);
}

bool args_ok(const FrameBlend* b, const uint32_t* px, int width, int height, int pitch) {
  return b && px && width > 0 && height > 0 && int64_t(pitch) >= int64_t(width) * 4;
}

inline uint32_t* row_of(uint32_t* px, int y, int pitch) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(px) + size_t(y) * size_t(pitch));
}

// Blends one row with the history row; when keep is set the history row
// takes the unblended pixels.
void blend_row(uint32_t* row, uint32_t* hist, int width, bool keep) {
  int x = 0;
  for (; x + 2 <= width; x += 2) {
    uint64_t a, h;
    std::memcpy(&a, row + x, 8);
    std::memcpy(&h, hist + x, 8);
    uint64_t m = blend2(a, h);
    std::memcpy(row + x, &m, 8);
    if (keep) std::memcpy(hist + x, &a, 8);
  }
  // The last pixel of an odd width: width 5 does pairs at 0 and 2, then pixel 4.
  for (; x < width; x++) {
    uint32_t a = row[x];
    row[x] = recomp_frame_blend_pixel(a, hist[x]);
    if (keep) hist[x] = a;
  }
}

// Makes room for a new size; false (nothing changed) when memory runs out.
bool resize(FrameBlend* b, int width, int height) {
  uint64_t need = uint64_t(width) * uint64_t(height);
  if (need > b->capacity) {
    if (need > SIZE_MAX / 4) return false;
    uint32_t* h = static_cast<uint32_t*>(std::malloc(size_t(need) * 4));
    if (!h) return false;
    std::free(b->history);
    b->history = h;
    b->capacity = need;
  }
  // Stored pixels follow the old width, so they no longer count as a picture, even when the buffer
  // is kept.
  b->valid = 0;
  b->width = width;
  b->height = height;
  return true;
}

}  // namespace

uint32_t recomp_frame_blend_pixel(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu); }

FrameBlend* recomp_frame_blend_create() { return static_cast<FrameBlend*>(std::calloc(1, sizeof(FrameBlend))); }

void recomp_frame_blend_destroy(FrameBlend* b) {
  if (!b) return;
  std::free(b->history);
  std::free(b);
}

void recomp_frame_blend_reset(FrameBlend* b) {
  // Keeps the buffer and its size; the next apply only captures.
  if (b) b->valid = 0;
}

int recomp_frame_blend_apply(FrameBlend* b, uint32_t* px, int width, int height, int pitch) {
  if (!args_ok(b, px, width, height, pitch)) return 0;
  bool same = width == b->width && height == b->height && b->history;
  if (same && b->valid == 1) {
    for (int y = 0; y < height; y++) blend_row(row_of(px, y, pitch), b->history + size_t(y) * size_t(width), width, true);
    return 1;
  }
  if (!same && !resize(b, width, height)) return 0;
  for (int y = 0; y < height; y++)
    std::memcpy(b->history + size_t(y) * size_t(width), row_of(px, y, pitch), size_t(width) * 4);
  b->valid = 1;
  return 0;
}

int recomp_frame_blend_apply_holding(FrameBlend* b, uint32_t* px, int width, int height, int pitch) {
  if (!args_ok(b, px, width, height, pitch)) return 0;
  bool same = width == b->width && height == b->height && b->history;
  if (!same) {
    // A successful resize gives up the held picture and nothing is captured here, so calls return
    // 0 until recomp_frame_blend_apply stores one.
    resize(b, width, height);
    return 0;
  }
  if (b->valid != 1) return 0;
  for (int y = 0; y < height; y++) blend_row(row_of(px, y, pitch), b->history + size_t(y) * size_t(width), width, false);
  return 1;
}
