/*
 * Measures the channel means of successive frames and, when they move too far, pulls the new frame
 * toward a stored copy of the last one shown. Two comparisons work side by side: raw input against
 * the previous raw input detects reversals in brightness, and raw input against what was shown
 * decides whether to blend. The guard owns the stored copy, which takes on every frame that passes
 * through or is blended, so successive steps build on what the viewer saw.
 */
#include "overlay/recomp_flash_guard.h"

#include <cstdlib>
#include <cstring>

// shown holds the means of the last frame as displayed, input those of the last frame before
// blending. capacity counts pixels, and limited_run counts blended frames in a row.
struct RecompFlashGuard {
  uint32_t* reference;
  uint64_t capacity;
  int32_t width, height;
  int32_t has_reference;
  int32_t limit;
  int32_t shown[3];
  int32_t input[3];
  int32_t limited_run;
  int32_t last_direction;
  int32_t flash_window;
  uint64_t frames_examined;
  uint64_t frames_limited;
  uint64_t flash_events;
  int32_t peak_delta;
};

namespace {

constexpr int kFlashWindow = 44;

const uint8_t* row_of(const uint32_t* px, int pitch, int y) {
  return reinterpret_cast<const uint8_t*>(px) + size_t(y) * size_t(pitch);
}

// Channel means over every other row and every fourth pixel.
void channel_means(const uint32_t* px, int w, int h, int pitch, int32_t* m) {
  uint32_t sum[3] = {0, 0, 0};
  uint32_t rows = 0;
  for (int y = 0; y < h; y += 2, rows++) {
    const uint8_t* r = row_of(px, pitch, y);
    for (int x = 0; x < w; x += 4) {
      const uint8_t* p = r + 4 * size_t(x);
      sum[0] += p[0];
      sum[1] += p[1];
      sum[2] += p[2];
    }
  }
  // Matches the inner loop's count: width 10 visits x 0, 4 and 8, and 9 / 4 + 1 is 3.
  const uint32_t samples = rows * (uint32_t(w - 1) / 4 + 1);
  for (int c = 0; c < 3; c++) m[c] = int32_t(sum[c] / samples);
}

// The copy is packed at width pixels per row, whatever the pitch of the source.
void copy_to_reference(RecompFlashGuard* g, const uint32_t* px, int pitch) {
  for (int y = 0; y < g->height; y++)
    memcpy(g->reference + size_t(y) * g->width, row_of(px, pitch, y), size_t(g->width) * 4);
}

int iabs(int v) { return v < 0 ? -v : v; }

}  // namespace

RecompFlashGuard* recomp_flash_guard_create() {
  auto* g = static_cast<RecompFlashGuard*>(calloc(1, sizeof(RecompFlashGuard)));
  if (g) g->limit = 12;
  return g;
}

void recomp_flash_guard_destroy(RecompFlashGuard* g) {
  if (!g) return;
  free(g->reference);
  free(g);
}

void recomp_flash_guard_set_limit(RecompFlashGuard* g, int limit) {
  // 0 switches the guard off in apply. Means are byte values, so at 255 no change can exceed the
  // limit.
  if (g) g->limit = limit < 0 ? 0 : (limit > 255 ? 255 : limit);
}

int recomp_flash_guard_get_limit(const RecompFlashGuard* g) { return g ? g->limit : 0; }

// Keeps the buffer, limit and statistics; the next frame becomes the new reference unchanged.
void recomp_flash_guard_reset(RecompFlashGuard* g) {
  if (!g) return;
  g->has_reference = 0;
  g->limited_run = 0;
  g->last_direction = 0;
  g->flash_window = 0;
}

void recomp_flash_guard_get_stats(const RecompFlashGuard* g, RecompFlashGuardStats* out) {
  if (!out) return;
  memset(out, 0, sizeof *out);
  if (!g) return;
  out->frames_examined = g->frames_examined;
  out->frames_limited = g->frames_limited;
  out->flash_events = g->flash_events;
  out->peak_delta = g->peak_delta;
  out->window_active = g->flash_window > 0 ? 1 : 0;
}

int recomp_flash_guard_apply(RecompFlashGuard* g, uint32_t* px, int w, int h, int pitch) {
  if (!g || !px || w <= 0 || h <= 0 || int64_t(pitch) < int64_t(w) * 4 || g->limit == 0) return 0;
  if (w != g->width || h != g->height || !g->reference) {
    const uint64_t need = uint64_t(w) * uint64_t(h);
    // The buffer only grows. If realloc fails, the old block and size remain valid and the frame
    // is left alone.
    if (g->capacity < need) {
      auto* grown = static_cast<uint32_t*>(realloc(g->reference, size_t(need) * 4));
      if (!grown) return 0;
      g->reference = grown;
      g->capacity = need;
    }
    g->width = w;
    g->height = h;
    g->has_reference = 0;
    g->limited_run = 0;
    g->last_direction = 0;
    g->flash_window = 0;
  }
  g->frames_examined++;
  int32_t m[3];
  channel_means(px, w, h, pitch, m);
  if (!g->has_reference) {
    copy_to_reference(g, px, pitch);
    memcpy(g->input, m, sizeof m);
    memcpy(g->shown, m, sizeof m);
    g->has_reference = 1;
    g->limited_run = 0;
    return 0;
  }
  int32_t d[3], delta = 0;
  for (int c = 0; c < 3; c++) {
    d[c] = m[c] - g->input[c];
    if (iabs(d[c]) > delta) delta = iabs(d[c]);
  }
  const int32_t sum = d[0] + d[1] + d[2];
  if (delta > g->peak_delta) g->peak_delta = delta;
  // Opposite channel shifts that cancel, such as red +20 and green -20, have no direction and
  // count as calm.
  if (sum == 0 || delta < g->limit) {
    if (g->flash_window > 0) g->flash_window--;
  } else {
    const int32_t dir = sum > 0 ? 1 : -1;
    // A large change against the previous large one opens or refills the window. An event is
    // counted only if the window was closed, so a sustained strobe is one event.
    if (g->last_direction != 0 && g->last_direction != dir) {
      if (g->flash_window == 0) g->flash_events++;
      g->flash_window = kFlashWindow;
    } else if (g->flash_window > 0) {
      g->flash_window--;
    }
    g->last_direction = dir;
  }
  memcpy(g->input, m, sizeof m);
  int32_t u = 0;
  for (int c = 0; c < 3; c++)
    if (iabs(m[c] - g->shown[c]) > u) u = iabs(m[c] - g->shown[c]);
  // After two blended frames a plain cut passes on the third, but an open window withholds that
  // release.
  if (u <= g->limit || (g->limited_run >= 2 && g->flash_window == 0)) {
    g->limited_run = 0;
    copy_to_reference(g, px, pitch);
    memcpy(g->shown, m, sizeof m);
    return 0;
  }
  // The blend factor is in 256ths. With limit 12 and a change u of 100, f is 30, and a channel
  // that is 100 higher moves by 3000 >> 8 = 11.
  int32_t f = (g->limit * 256) / u;
  f = f < 1 ? 1 : (f > 255 ? 255 : f);
  for (int y = 0; y < h; y++) {
    uint8_t* cur = reinterpret_cast<uint8_t*>(px) + size_t(y) * size_t(pitch);
    uint8_t* ref = reinterpret_cast<uint8_t*>(g->reference + size_t(y) * w);
    for (int x = 0; x < w; x++, cur += 4, ref += 4) {
      for (int c = 0; c < 3; c++) {
        const int v = ref[c] + (((int(cur[c]) - int(ref[c])) * f) >> 8);
        cur[c] = ref[c] = uint8_t(v);
      }
      ref[3] = cur[3];
    }
  }
  // Measured again from the blended pixels, so the next comparison uses what was really shown.
  channel_means(px, w, h, pitch, g->shown);
  g->limited_run++;
  g->frames_limited++;
  return 1;
}
