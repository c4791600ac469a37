/*
 * Runs one real frame, saves the console, runs up to four more frames with the same input, then
 * loads the save back. The frame count gates this path and drops to 0 when the host gave no
 * capture switch, when the game cannot be rewound for long enough or when a load fails. The host
 * sets the capture switch before running frames. The snapshot buffer grows on demand and is kept
 * between frames until shutdown.
 */
#include "overlay/snes_runahead.h"

#include <cstdio>
#include <cstdlib>

#include "base/env.h"
#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bus/apu_bridge.h"
#include "runtime/state/snapshot.h"
#include "snes/snes.h"

namespace {

int s_frames = 0;
SnesRunaheadCaptureFn s_capture = nullptr;
void* s_capture_ctx = nullptr;
uint8_t* s_blob = nullptr;
size_t s_cap = 0;
int s_unrewindable = 0;
bool s_warned = false;

constexpr int kMaxFrames = 4;
constexpr int kUnrewindableLimit = 120;

int clamp_frames(int n) { return n < 0 ? 0 : (n > kMaxFrames ? kMaxFrames : n); }

void store_frames(int n, bool on) {
  // Registered before the equality test, so setting the count already in force still installs the
  // query.
  rtl_set_runahead_query(&snes_runahead_active);
  if (n == s_frames) return;
  s_frames = n;
  fprintf(stderr, "[runahead] %d frame(s)%s\n", n, on ? "" : " (off)");
}

void capture(int on) {
  if (s_capture) s_capture(s_capture_ctx, on);
}

void warn_once(const char* text) {
  if (s_warned) return;
  s_warned = true;
  fputs(text, stderr);
}

}  // namespace

void snes_runahead_configure() {
  const char* v = halvex_env_now("HALVEX_RUNAHEAD");
  if (!v || !*v) return;
  // Text that is not a number gives 0, which turns run-ahead off.
  int raw = atoi(v);
  store_frames(clamp_frames(raw), raw > 0);
}

int snes_runahead_set_frames(int n) {
  store_frames(clamp_frames(n), n > 0);
  return s_frames;
}

int snes_runahead_frames() { return s_frames; }

int snes_runahead_active() { return s_frames > 0 && g_snes ? 1 : 0; }

void snes_runahead_set_capture(SnesRunaheadCaptureFn fn, void* ctx) {
  s_capture = fn;
  s_capture_ctx = fn ? ctx : nullptr;
}

int snes_runahead_run_frame(uint32_t input) {
  if (s_frames <= 0 || !g_snes) return 0;
  if (!s_capture) {
    warn_once("[runahead] host provided no frame capture; disabling run-ahead\n");
    s_frames = 0;
    return 0;
  }
  RtlRunFrame(input);

  if (g_rtl_game_info && g_rtl_game_info->rollback_extra_bound &&
      g_rtl_game_info->rollback_extra_bound() == 0) {
    // Counts frames in a row with a zero bound; a nonzero bound resets it below. The 120th turns
    // run-ahead off, yet 1 is returned because the real frame has already run.
    if (++s_unrewindable >= kUnrewindableLimit) {
      fputs("[runahead] this build cannot rewind the game's execution position; disabling run-ahead\n", stderr);
      s_frames = 0;
    }
    capture(1);
    return 1;
  }
  s_unrewindable = 0;

  size_t bound = RtlRollbackSnapshotBound();
  // A failed realloc leaves the old block valid, so pointer and capacity change only on success.
  if (bound && (!s_blob || s_cap < bound)) {
    auto* grown = static_cast<uint8_t*>(realloc(s_blob, bound));
    if (grown) {
      s_blob = grown;
      s_cap = bound;
      fprintf(stderr, "[runahead] snapshot buffer is %zu bytes\n", s_cap);
    }
  }
  if (!bound || !s_blob || s_cap < bound) {
    warn_once("[runahead] no snapshot buffer; running normally\n");
    capture(1);
    return 1;
  }

  capture(0);
  size_t size = RtlRollbackSaveToMemory(s_blob, s_cap);
  if (!size) {
    capture(1);
    return 1;
  }
  // Read after the real frame, so these are the values to put back once the speculative frames are
  // done.
  const uint8_t hidden = g_snes->hide_frame;
  const uint32_t frame_counter = snes_frame_counter;
  const uint32_t cursor = RtlAudioProducerCursor();

  RtlSetSpeculativeFrame(1);
  const int frames = s_frames;
  for (int i = 1; i <= frames; i++) {
    // With 3 frames the flag goes 1, 1, 0: the last one alone is left unhidden.
    g_snes->hide_frame = i < frames ? 1 : 0;
    RtlRunFrame(input);
  }
  g_snes->hide_frame = hidden;
  capture(1);
  RtlSetSpeculativeFrame(0);
  RtlAudioRewindProducer(cursor);

  if (!RtlRollbackLoadFromMemory(s_blob, size)) {
    fprintf(stderr,
            "[runahead] rollback load FAILED; disabling run-ahead (the guest has advanced %d extra frame(s))\n",
            frames);
    s_frames = 0;
  }
  snes_frame_counter = frame_counter;
  // Set again after the load, so the flag holds whatever the load did to it.
  g_snes->hide_frame = hidden;
  return 1;
}

void snes_runahead_shutdown() {
  free(s_blob);
  s_blob = nullptr;
  s_cap = 0;
}
