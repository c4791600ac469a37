/*
 * Records console snapshots into a ring of slots and lets the user pick an earlier one to resume
 * from. snes_rewind_configure must run first, since it allocates the ring; then the host passes
 * each picture to snes_rewind_note_framebuffer and calls snes_rewind_note_frame, which saves once
 * per interval. Opening the chooser halts both, so the slots stay put while snes_rewind_step moves
 * the selection and snes_rewind_overlay_image draws the strip. Commit loads the selected snapshot
 * and forgets the newer ones; close leaves the ring untouched.
 */
#include "overlay/snes_rewind.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/env.h"
#include "overlay/snes_overlay_draw.h"
#include "runtime/state/snapshot.h"

namespace {

constexpr int kStripW = 512, kStripH = 176;
constexpr int kThumbPixels = kOvlThumbW * kOvlThumbH;
constexpr size_t kMeasureBytes = 2097152;

struct RewindSlot {
  uint8_t* buffer;
  uint64_t size;
  uint64_t capacity;
  uint32_t thumb[kThumbPixels];
  int32_t has_thumb;
  int32_t valid;
};

// -1 means the host has expressed no choice; a depth or interval of 0 means use the built-in
// value.
int s_host_enabled = -1, s_host_depth = 0, s_host_interval = 0;
bool s_configured = false;
bool s_enabled = true;
int s_depth = 60, s_interval = 6;
RewindSlot* s_ring = nullptr;
// s_head is the slot to be written next; the s_count slots before it hold the history.
int s_head = 0, s_count = 0, s_frame_tick = 0;
// Largest snapshot size measured so far, 0 before the first measurement. New slots are sized from
// it.
size_t s_blob_size = 0;
bool s_open = false;
// Steps back from the newest snapshot, which is 0.
int s_sel = 0;
uint32_t s_live_thumb[kThumbPixels];
bool s_have_live_thumb = false;
bool s_warned_fit = false;
uint32_t s_strip[kStripW * kStripH];

int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Leaves an eighth plus 4096 bytes of room for growth: 800000 bytes give a capacity of 904096.
uint64_t slot_capacity(size_t size) { return uint64_t(size) + size / 8 + 4096; }

// Finds the snapshot k steps back from the newest. Adding s_depth corrects a negative remainder:
// head 2, k 3 and depth 60 give -2, hence slot 58.
RewindSlot& slot_of(int k) { return s_ring[((s_head - 1 - k) % s_depth + s_depth) % s_depth]; }

// A snapshot that outgrew its slot: measure it again, grow the slot and
// try once more. False when it still cannot be stored.
bool regrow_and_save(RewindSlot& slot) {
  const size_t need = RtlSaveSnapshotToMemory(nullptr, 0);
  bool ok = false;
  if (need) {
    if (need > s_blob_size) s_blob_size = need;
    const uint64_t cap = slot_capacity(s_blob_size);
    // A failed realloc leaves the old block allocated, so the slot's pointer and capacity change
    // only on success.
    if (auto* grown = static_cast<uint8_t*>(realloc(slot.buffer, size_t(cap)))) {
      slot.buffer = grown;
      slot.capacity = cap;
      const size_t n = RtlSaveSnapshotToMemory(slot.buffer, size_t(slot.capacity));
      if (n) {
        slot.size = n;
        ok = true;
      }
    }
  }
  if (!ok && !s_warned_fit) {
    s_warned_fit = true;
    fprintf(stderr, "[snes_rewind] snapshot of %zu bytes could not be stored; skipping it\n", need);
  }
  return ok;
}

}  // namespace

// Takes effect at the next configuration, so call it before snes_rewind_configure. A depth or
// interval of zero or less keeps the earlier host value.
int snes_rewind_set_defaults(int enabled, int depth, int interval) {
  s_host_enabled = enabled ? 1 : 0;
  if (depth > 0) s_host_depth = depth;
  if (interval > 0) s_host_interval = interval;
  return s_host_enabled;
}

void snes_rewind_configure() {
  int depth = s_host_depth > 0 ? s_host_depth : 60;
  int interval = s_host_interval > 0 ? s_host_interval : 6;
  // Later calls do nothing until snes_rewind_shutdown clears the flag.
  if (s_configured) return;
  s_configured = true;
  if (s_host_enabled == 0) {
    s_enabled = false;
    return;
  }
  const char* v = halvex_env_now("HALVEX_REWIND");
  if (v && v[0] == '0') {
    s_enabled = false;
    return;
  }
  // The environment overrides the host's values and is clamped; text that is not a number reads as
  // 0 and so becomes the lower limit.
  if ((v = halvex_env_now("HALVEX_REWIND_DEPTH")) && *v) depth = clamp(atoi(v), 4, 240);
  if ((v = halvex_env_now("HALVEX_REWIND_INTERVAL")) && *v) interval = clamp(atoi(v), 1, 60);
  s_depth = depth;
  s_interval = interval;
  // Zeroed slots start with null buffers, which are allocated when the ring first reaches them.
  s_ring = static_cast<RewindSlot*>(calloc(size_t(depth), sizeof(RewindSlot)));
  if (!s_ring) {
    fprintf(stderr, "[snes_rewind] could not allocate %d slots; disabled\n", depth);
    s_enabled = false;
    return;
  }
  fprintf(stderr, "[snes_rewind] %d snapshots every %d frames (%.1fs of history)\n", depth, interval,
          depth * interval / 60.0);
}

int snes_rewind_enabled() { return s_enabled && s_ring ? 1 : 0; }

void snes_rewind_note_framebuffer(const uint32_t* pixels, int width, int height) {
  if (!snes_rewind_enabled() || s_open || !pixels || width <= 0 || height <= 0) return;
  snes_ovl_thumbnail(s_live_thumb, pixels, width, height);
  s_have_live_thumb = true;
}

void snes_rewind_note_frame() {
  if (!snes_rewind_enabled() || s_open) return;
  // With an interval of 6, five calls only count and the sixth saves.
  if (s_frame_tick + 1 < s_interval) {
    s_frame_tick++;
    return;
  }
  s_frame_tick = 0;
  // The first save goes to a scratch buffer just to learn the size. On failure the size stays 0
  // and the measurement is repeated an interval later.
  if (s_blob_size == 0) {
    auto* scratch = static_cast<uint8_t*>(malloc(kMeasureBytes));
    if (!scratch) return;
    const size_t n = RtlSaveSnapshotToMemory(scratch, kMeasureBytes);
    free(scratch);
    if (!n) return;
    s_blob_size = n;
    fprintf(stderr, "[snes_rewind] snapshot is %zu bytes; ring is %.1f MB\n", n,
            double(s_depth) * double(n) / 1048576.0);
  }
  RewindSlot& slot = s_ring[s_head];
  if (!slot.buffer) {
    slot.capacity = slot_capacity(s_blob_size);
    slot.buffer = static_cast<uint8_t*>(malloc(size_t(slot.capacity)));
    if (!slot.buffer) {
      slot.capacity = 0;
      return;
    }
  }
  const size_t n = RtlSaveSnapshotToMemory(slot.buffer, size_t(slot.capacity));
  if (n) {
    slot.size = n;
  } else if (!regrow_and_save(slot)) {
    // s_head stays, so the next save retries this slot. In a full ring it is also the oldest one
    // counted, which is why commit checks valid.
    slot.valid = 0;
    return;
  }
  slot.valid = 1;
  slot.has_thumb = s_have_live_thumb ? 1 : 0;
  if (s_have_live_thumb) memcpy(slot.thumb, s_live_thumb, sizeof slot.thumb);
  s_head = (s_head + 1) % s_depth;
  if (s_count < s_depth) s_count++;
}

int snes_rewind_open() {
  // A lone snapshot would leave nothing to step to.
  if (!snes_rewind_enabled() || s_count < 2) return 0;
  s_open = true;
  s_sel = 0;
  return 1;
}

int snes_rewind_is_open() { return s_open ? 1 : 0; }

void snes_rewind_step(int delta) {
  if (!s_open) return;
  // Only the sign of delta matters: negative goes one snapshot older, anything else one newer,
  // stopping at both ends.
  s_sel = clamp(delta < 0 ? s_sel + 1 : s_sel - 1, 0, s_count > 0 ? s_count - 1 : 0);
}

// Assumes 60 frames a second: 5 steps at an interval of 6 are 0.5 seconds.
float snes_rewind_selected_seconds() { return float(s_sel) * float(s_interval) / 60.0f; }

void snes_rewind_commit() {
  if (!s_open) return;
  s_open = false;
  if (s_sel < 0 || s_sel >= s_count) return;
  RewindSlot& slot = slot_of(s_sel);
  if (!slot.valid) return;
  if (RtlLoadSnapshotFromMemory(slot.buffer, size_t(slot.size))) {
    // Drops the newer snapshots so that the loaded one becomes the newest: with head 10, count 10
    // and selection 3, slot 6 is loaded and head and count become 7.
    s_count -= s_sel;
    s_head = ((s_head - s_sel) % s_depth + s_depth) % s_depth;
    s_sel = 0;
    s_frame_tick = 0;
  } else {
    fprintf(stderr, "[snes_rewind] snapshot %d refused; staying put\n", s_sel);
  }
}

void snes_rewind_close() {
  s_open = false;
  s_sel = 0;
}

int snes_rewind_overlay_image(const uint32_t** pixels, int* width, int* height) {
  if (!s_open) {
    if (pixels) *pixels = nullptr;
    if (width) *width = 0;
    if (height) *height = 0;
    return 0;
  }
  uint32_t* p = s_strip;
  const int W = kStripW, H = kStripH;
  for (uint32_t& px : s_strip) px = 0xE0101014u;
  snes_ovl_draw_text(p, W, H, 12, 10, "REWIND", 0xFFFFD24Du, 2);
  const float s = snes_rewind_selected_seconds();
  int whole = int(s), tenths = int((s - float(whole)) * 10.0f + 0.5f);
  // Carries a rounded-up tenth: 59/60 of a second rounds to 10 tenths and shows as 1.0.
  if (tenths >= 10) {
    whole++;
    tenths = 0;
  }
  char label[32];
  const int len = snprintf(label, sizeof label, "-%d.%dS", whole, tenths);
  snes_ovl_draw_text(p, W, H, 500 - 16 * len, 10, label, 0xFFE2E5EBu, 2);
  snes_ovl_fill_rect(p, W, H, 12, 30, 488, 4, 0xFF303030u);
  if (s_count > 1) {
    // The bar is full at the newest snapshot and shrinks leftwards towards the oldest, where it
    // keeps a width of 2 pixels.
    const int pos = s_sel * 488 / (s_count - 1);
    const int end = 499 - pos > 13 ? 499 - pos : 13;
    snes_ovl_fill_rect(p, W, H, 12, 30, end - 12 + 1, 4, 0xFFE0E0E0u);
  }
  snes_ovl_fill_rect(p, W, H, 0, 132, 512, 44, 0xFF171B25u);
  snes_ovl_draw_button(p, W, H, 12, 145, 'A', 0xFF6BE06Bu);
  snes_ovl_draw_text(p, W, H, 36, 150, "SELECT", 0xFFE2E5EBu, 1);
  snes_ovl_draw_button(p, W, H, 120, 145, 'B', 0xFFFF6B6Bu);
  snes_ovl_draw_text(p, W, H, 144, 150, "BACK", 0xFFE2E5EBu, 1);
  // Picks a window of six snapshots around the selection, pulled back at the old end: count 10 and
  // selection 9 give first = 4.
  int first = s_sel - 3 > 0 ? s_sel - 3 : 0;
  if (first + 6 > s_count) first = s_count - 6 > 0 ? s_count - 6 : 0;
  for (int t = 0; t < 6; t++) {
    // The oldest cell is on the left and the newest on the right. With fewer than six snapshots
    // the left cells stay empty.
    const int k = first + 5 - t;
    if (k >= s_count) continue;
    const int x0 = 11 + 78 * t;
    const RewindSlot& slot = slot_of(k);
    if (slot.has_thumb)
      snes_ovl_draw_thumbnail(p, W, H, x0 + 1, 42, 72, 63, slot.thumb);
    else
      snes_ovl_fill_rect(p, W, H, x0 + 1, 42, 72, 63, 0xFF202028u);
    const bool sel = k == s_sel;
    snes_ovl_stroke_rect(p, W, H, x0, 41, 74, 65, sel ? 0xFFFFFFFFu : 0xFF404048u);
    if (sel) snes_ovl_stroke_rect(p, W, H, x0 + 1, 42, 72, 63, 0xFFFFFFFFu);
  }
  if (pixels) *pixels = s_strip;
  if (width) *width = kStripW;
  if (height) *height = kStripH;
  return 1;
}

void snes_rewind_shutdown() {
  if (s_ring) {
    // Needs the depth the ring was allocated with, so it must run before s_depth is reset. The
    // host's defaults survive for the next configuration.
    for (int i = 0; i < s_depth; i++) free(s_ring[i].buffer);
    free(s_ring);
  }
  s_ring = nullptr;
  s_configured = false;
  s_enabled = true;
  s_depth = 60;
  s_interval = 6;
  s_head = s_count = s_frame_tick = 0;
  s_blob_size = 0;
  s_open = false;
  s_sel = 0;
  s_have_live_thumb = false;
  s_warned_fit = false;
}

int snes_rewind_count() { return s_count; }
int snes_rewind_selected() { return s_sel; }
int snes_rewind_depth() { return s_depth; }
int snes_rewind_interval() { return s_interval; }
