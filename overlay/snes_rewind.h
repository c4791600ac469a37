// Rewind: a ring of whole-console snapshots taken every few frames, each
// with a thumbnail, a chooser strip to step back through them and resuming
// from the chosen one.
#pragma once
#include <cstdint>

int snes_rewind_set_defaults(int enabled, int depth, int interval);
void snes_rewind_configure();
int snes_rewind_enabled();
void snes_rewind_note_framebuffer(const uint32_t* pixels, int width, int height);
void snes_rewind_note_frame();
int snes_rewind_open();
int snes_rewind_is_open();
void snes_rewind_step(int delta);
float snes_rewind_selected_seconds();
void snes_rewind_commit();
void snes_rewind_close();
int snes_rewind_overlay_image(const uint32_t** pixels, int* width, int* height);
void snes_rewind_shutdown();

// Snapshots held, the selection and the ring's settings, for hosts and tests.
int snes_rewind_count();
int snes_rewind_selected();
int snes_rewind_depth();
int snes_rewind_interval();
