// Game runner's keyboard bindings: two players x 12 SNES buttons, kept in
// "keybinds.ini" by SDL key name. Player argument 2 selects player 2, any
// other value player 1. Rows: a, b, x, y, l, r, start, select, up, down,
// left, right.
#pragma once
#include <cstdint>

constexpr int kKeybindRows = 12;

// Resolves the file to "keybinds.ini" in the folder of `path` (or in the
// working folder), loads it, and creates it from the current table when it
// does not exist. A file that exists but cannot be read is left alone and
// the table keeps its values.
void keybinds_init(const char* path);
// Rewrites the whole file from the table (temporary file + rename), in the
// one form both copies write (keybinds_file.h).
void keybinds_save();
// Player 1's scancodes in row order, then player 2's, kKeybindFileRows
// (keybinds_file.h) apart: the rows past kKeybindRows are the file's l2 to
// r3, kept as the file holds them.
const int32_t* keybinds_get();
int32_t keybinds_get_button(int player, int row);
void keybinds_set_button(int player, int row, int32_t scancode);
void keybinds_reset_player(int player);
int keybinds_button_count();
const char* keybinds_button_name(int row);
// 12-bit mask in joypad-word order (B, Y, Select, Start, Up, Down, Left,
// Right, A, X, L, R from bit 0); null state gives 0.
uint16_t keybinds_read_player_runner(const uint8_t* keyboard_state, int player);
// The same mask in register order (B in bit 11 down to R in bit 0).
uint16_t keybinds_read_player(const uint8_t* keyboard_state, int player);
// The game window's fixed second keys: W/S/A/D for the arrows while they
// are on the arrow keys; Space, Z, X, C for B, Y, A, X while those are on
// J, K, L, I; Right Shift for Select on Tab. A second key counts only while
// no row of the player holds it, so that one key never presses two
// buttons. The second key that applies to `row` of a player whose bound
// keys (row order, at least kKeybindRows) are `binds`, or 0.
int32_t keybinds_second_key(const int32_t* binds, int row);
// One key, one button: a key several rows hold presses only the first of
// them (keybinds_key_owner, keybinds_file.h).
// The buttons the applying second keys of a player hold, in joypad-word
// order; null state gives 0.
uint16_t keybinds_read_second_keys(const uint8_t* keyboard_state, int player);
// The resolved file path ("" until init or save).
const char* keybinds_path();
