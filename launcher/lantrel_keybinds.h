// The launcher's copy of the SNES keyboard bindings ("keybinds.ini"): the
// game runner's copy's file, written by the same code (keybinds_file.h),
// with the four extra rows per player (l2, r2, l3, r3) for consoles with a
// deeper button set shown and changed. The two copies meet only through the
// file.
#pragma once
#include <cstdint>

#include "launcher/keybinds_file.h"

constexpr int kLantrelKeybindRows = kKeybindFileRows;

void lantrel_keybinds_init(const char* path);
// Rewrites the whole file; false when it could not be written (old file kept).
bool lantrel_keybinds_save();
const int32_t* lantrel_keybinds_get();
int32_t lantrel_keybinds_get_button(int player, int row);
void lantrel_keybinds_set_button(int player, int row, int32_t scancode);
void lantrel_keybinds_reset_player(int player);
int lantrel_keybinds_button_count();
const char* lantrel_keybinds_button_name(int row);
uint16_t lantrel_keybinds_read_player(const uint8_t* keyboard_state, int player);
const char* lantrel_keybinds_path();
