// On-screen messages: a transient message, a status line (frame rate and
// the fast-forward mark) and a volume indicator, as ARGB8888 images or
// drawn through an SDL renderer.
#pragma once
#include <cstdint>

struct SDL_Renderer;

void snes_osd_push(const char* text, int duration_ms);
void snes_osd_push_slot_saved(int slot);
void snes_osd_push_slot_loaded(int slot);
void snes_osd_push_slot_empty(int slot);
void snes_osd_set_turbo(int on);
int snes_osd_turbo();
void snes_osd_set_fps_visible(int on);
void snes_osd_toggle_fps();
int snes_osd_fps_visible();
void snes_osd_note_frame();
float snes_osd_fps();
void snes_osd_note_volume(int percent);
int snes_osd_image(const uint32_t** pixels, int* width, int* height);
int snes_osd_volume_image(const uint32_t** pixels, int* width, int* height);
int snes_osd_needs_present();
void snes_osd_present_done();
void snes_osd_draw_sdl(SDL_Renderer* renderer);
// Destroys the cached texture when it belongs to this renderer (any
// renderer for null). A host calls it before destroying its renderer.
void snes_osd_release_renderer(SDL_Renderer* renderer);
// Releases the texture and returns every indicator to its start state.
void snes_osd_shutdown();

// Test hook: replaces the millisecond clock and the performance counter
// (null restores SDL's).
void snes_osd_set_clock(uint32_t (*ticks)(), uint64_t (*counter)(), uint64_t (*frequency)());
