// Save-state panel: twelve slots with thumbnails, opened with Select+R and
// driven by the pad (Up/Down, A load, X save, B back) and a few keys.
#pragma once
#include <cstdint>

int snes_savestate_menu_poll_open(uint32_t joypad);
void snes_savestate_menu_poll_nav(uint32_t joypad, uint32_t now_ms);
void snes_savestate_menu_handle_key(int key, int flag);
int snes_savestate_menu_is_open();
void snes_savestate_menu_close();
uint32_t snes_savestate_menu_filter_guest_input(uint32_t joypad);
void snes_savestate_menu_note_frame(const uint32_t* pixels, int width, int height);
int snes_savestate_menu_overlay_image(const uint32_t** pixels, int* width, int* height);

// Selected slot (0-11) and the panel's status line, for the host and tests.
int snes_savestate_menu_selected();
const char* snes_savestate_menu_status();

// The thumbnail file of a slot ("<slot file>.thumb"); its length, or -1
// (buffer emptied) when it does not fit.
int snes_savestate_thumb_path(int slot, char* buffer, int capacity);
