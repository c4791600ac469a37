// Run-ahead: after each real frame, a few more frames are run speculatively
// with the same input, the last one's picture is kept for display, their
// sound is dropped and the console goes back to the end of the real frame.
#pragma once
#include <cstdint>

// The host's frame-capture switch: on = 1 while frames count as shown.
typedef void (*SnesRunaheadCaptureFn)(void* ctx, int on);

// Reads HALVEX_RUNAHEAD (0 to 4 frames); unset or empty changes nothing.
void snes_runahead_configure();
// Speculative frames per real frame, clamped to 0..4; returns the value kept.
int snes_runahead_set_frames(int n);
int snes_runahead_frames();
// 1 when run-ahead has frames and the console exists (see runtime/frame/run_frame.h).
int snes_runahead_active();
void snes_runahead_set_capture(SnesRunaheadCaptureFn fn, void* ctx);
// One displayed frame. 0: nothing was run, the caller runs RtlRunFrame
// itself; 1: the frame has been run.
int snes_runahead_run_frame(uint32_t input);
// Releases the rollback buffer.
void snes_runahead_shutdown();
