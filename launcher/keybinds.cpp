#include "launcher/keybinds.h"

#include <SDL.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "base/atomic_file.h"
#include "base/file_read.h"
#include "launcher/keybinds_file.h"

namespace {

// Bit of each row in joypad-word order; register order is 11 - bit.
const int kRowBit[kKeybindRows] = {8, 0, 9, 1, 10, 11, 3, 2, 4, 5, 6, 7};

// The file's whole table (its rows past the runner's twelve, l2 to r3, are
// read and written back as they were), kKeybindFileRows per player.
KeybindFileTable s_table = keybinds_file_defaults();
int32_t* const s_binds = s_table.rows;

char s_ini_path[512] = "";

int32_t* player_row(int player) { return s_binds + (player == 2 ? kKeybindFileRows : 0); }

std::string render_file() { return keybinds_file_text(s_binds); }

bool write_file() {
  std::string text = render_file();
  if (!halvex_write_file_atomic(s_ini_path, text.data(), text.size(), "[Keybinds]")) return false;
  printf("[Keybinds] Wrote %s\n", s_ini_path);
  return true;
}

}  // namespace

void keybinds_init(const char* path) {
  const char* kName = "keybinds.ini";
  strcpy(s_ini_path, kName);
  if (path) {
    const char* sep = nullptr;
    for (const char* p = path; *p; p++)
      if (*p == '/' || *p == '\\') sep = p;
    if (sep) {
      size_t dir = static_cast<size_t>(sep - path) + 1;
      if (dir + strlen(kName) + 1 <= sizeof s_ini_path - 1) {
        memcpy(s_ini_path, path, dir);
        strcpy(s_ini_path + dir, kName);
      } else {
        fprintf(stderr, "[Keybinds] Folder of '%s' is too long; using keybinds.ini in the working folder\n", path);
      }
    }
  }
  struct stat st;
  if (stat(s_ini_path, &st) != 0) {
    // Only a file that is really absent is created; any other failure (no
    // permission, a broken folder) leaves the disk alone.
    if (errno == ENOENT) write_file();
    return;
  }
  FileReadStatus rs;
  int err = 0;
  FILE* f = fopen_regular(s_ini_path, kTextFileMaxBytes, &rs, &err);
  if (!f) {
    fprintf(stderr, "[Keybinds] Could not read %s (%s); using the current bindings\n", s_ini_path,
            file_read_status_text(rs, err).c_str());
    return;
  }
  skip_utf8_bom(f);
  keybinds_file_read(f, s_binds);
  fclose(f);
  printf("[Keybinds] Loaded %s\n", s_ini_path);
  for (int player = 1; player <= 2; player++)
    for (int r = 0; r < kKeybindRows; r++) {
      int owner = keybinds_key_owner(player_row(player), r);
      if (owner >= 0)
        fprintf(stderr, "[Keybinds] Player %d: %s is bound to both %s and %s; it presses only %s\n", player,
                SDL_GetScancodeName(static_cast<SDL_Scancode>(player_row(player)[r])), kKeybindFileRowNames[owner],
                kKeybindFileRowNames[r], kKeybindFileRowNames[owner]);
    }
}

void keybinds_save() {
  if (!s_ini_path[0]) strcpy(s_ini_path, "keybinds.ini");
  write_file();
}

const int32_t* keybinds_get() { return s_binds; }

int32_t keybinds_get_button(int player, int row) {
  if (row < 0 || row >= kKeybindRows) return 0;
  return player_row(player)[row];
}

void keybinds_set_button(int player, int row, int32_t scancode) {
  if (row < 0 || row >= kKeybindRows) return;
  player_row(player)[row] = scancode;
}

void keybinds_reset_player(int player) {
  memcpy(player_row(player), kKeybindFileDefaults, sizeof kKeybindFileDefaults);
}

int keybinds_button_count() { return kKeybindRows; }

const char* keybinds_button_name(int row) {
  if (row < 0 || row >= kKeybindRows) return "?";
  return kKeybindFileRowNames[row];
}

namespace {
uint16_t read_mask(const uint8_t* state, int player, bool register_order) {
  if (!state) return 0;
  const int32_t* binds = player_row(player);
  uint16_t mask = 0;
  for (int r = 0; r < kKeybindRows; r++) {
    int32_t sc = binds[r];
    if (sc <= 0 || sc >= SDL_NUM_SCANCODES || !state[sc] || keybinds_key_owner(binds, r) >= 0) continue;
    int bit = register_order ? 11 - kRowBit[r] : kRowBit[r];
    mask |= static_cast<uint16_t>(1u << bit);
  }
  return mask;
}
}  // namespace

uint16_t keybinds_read_player_runner(const uint8_t* keyboard_state, int player) {
  return read_mask(keyboard_state, player, false);
}

uint16_t keybinds_read_player(const uint8_t* keyboard_state, int player) {
  return read_mask(keyboard_state, player, true);
}

namespace {
// The game window's second keys, in row order (a b x y l r start select up
// down left right): the key a row must hold for its second key to count
// (the classic layout's, which for the face buttons and Select is not the
// default binding), and the second key; 0 for rows without one.
const struct {
  int32_t first, second;
} kSecondKey[kKeybindRows] = {
    {SDL_SCANCODE_L, SDL_SCANCODE_X},    {SDL_SCANCODE_J, SDL_SCANCODE_SPACE}, {SDL_SCANCODE_I, SDL_SCANCODE_C},
    {SDL_SCANCODE_K, SDL_SCANCODE_Z},    {0, 0},                               {0, 0},
    {0, 0},                              {SDL_SCANCODE_TAB, SDL_SCANCODE_RSHIFT},
    {SDL_SCANCODE_UP, SDL_SCANCODE_W},   {SDL_SCANCODE_DOWN, SDL_SCANCODE_S},  {SDL_SCANCODE_LEFT, SDL_SCANCODE_A},
    {SDL_SCANCODE_RIGHT, SDL_SCANCODE_D},
};
}  // namespace

int32_t keybinds_second_key(const int32_t* binds, int row) {
  if (!binds || row < 0 || row >= kKeybindRows) return 0;
  int32_t second = kSecondKey[row].second;
  if (!second || binds[row] != kSecondKey[row].first) return 0;
  for (int r = 0; r < kKeybindRows; r++)
    if (binds[r] == second) return 0;  // that key presses another button
  return second;
}

uint16_t keybinds_read_second_keys(const uint8_t* keyboard_state, int player) {
  if (!keyboard_state) return 0;
  const int32_t* binds = player_row(player);
  uint16_t mask = 0;
  for (int r = 0; r < kKeybindRows; r++) {
    int32_t sc = keybinds_second_key(binds, r);
    if (sc && keyboard_state[sc]) mask |= static_cast<uint16_t>(1u << kRowBit[r]);
  }
  return mask;
}

const char* keybinds_path() { return s_ini_path; }
