// The SNES form of "keybinds.ini", written and read by one piece of code for
// both copies of the bindings (the game runner's, keybinds.h, and the
// launcher's, lantrel_keybinds.h), so that each writes the file the other
// reads: two players of kKeybindFileRows rows each (a, b, x, y, l, r, start,
// select, up, down, left, right, then l2, r2, l3, r3, which only consoles
// with a deeper button set use and the runner keeps as they are).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int kKeybindFileRows = 16;

// The rows' names in the file and their default keys (SDL scancodes).
inline constexpr const char* kKeybindFileRowNames[kKeybindFileRows] = {
    "a", "b", "x", "y", "l", "r", "start", "select", "up", "down", "left", "right", "l2", "r2", "l3", "r3"};
inline constexpr int32_t kKeybindFileDefaults[kKeybindFileRows] = {27, 29, 22, 4,  6,  25, 40, 229,
                                                                  82, 81, 80, 79, 20, 8,  0,  0};
// Both players' rows, each on the defaults: a table's first contents.
struct KeybindFileTable {
  int32_t rows[2 * kKeybindFileRows];
};
constexpr KeybindFileTable keybinds_file_defaults() {
  KeybindFileTable t{};
  for (int i = 0; i < 2 * kKeybindFileRows; ++i) t.rows[i] = kKeybindFileDefaults[i % kKeybindFileRows];
  return t;
}

// One key, one button: a key that several rows of a player hold (a file
// edited by hand) presses only the first of them in row order. The earlier
// row of `binds` (one player's rows) that keeps the key of `row` from it,
// or -1 when the key is its own (or none).
int keybinds_key_owner(const int32_t* binds, int row);

// Reads the lines of an open file into `binds` (player 1's rows, then
// player 2's, kKeybindFileRows each); rows the file does not name keep
// their values.
void keybinds_file_read(FILE* f, int32_t* binds);
// The whole file for `binds` (same layout): header, both players.
std::string keybinds_file_text(const int32_t* binds);
