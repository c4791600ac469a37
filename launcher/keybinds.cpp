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

namespace {

struct KeyBindRow {
  const char* name;
  int index;
};

const KeyBindRow s_buttons[kKeybindRows + 1] = {
    {"a", 0},     {"b", 1},      {"x", 2},  {"y", 3},    {"l", 4},     {"r", 5},
    {"start", 6}, {"select", 7}, {"up", 8}, {"down", 9}, {"left", 10}, {"right", 11},
    {nullptr, -1},
};

// Bit of each row in joypad-word order; register order is 11 - bit.
const int kRowBit[kKeybindRows] = {8, 0, 9, 1, 10, 11, 3, 2, 4, 5, 6, 7};

#define KB_DEFAULTS 27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79
const int32_t s_default_binds[2 * kKeybindRows] = {KB_DEFAULTS, KB_DEFAULTS};
int32_t s_binds[2 * kKeybindRows] = {KB_DEFAULTS, KB_DEFAULTS};
#undef KB_DEFAULTS

char s_ini_path[512] = "";

const char* const kHeader =
    "# SNES Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# The game reads the [player1] keys; [player2] is kept as it is.\n"
    "\n";

struct Alias {
  const char* name;
  int32_t scancode;
};
const Alias kAliases[] = {
    {"enter", 40},     {"return", 40},    {"tab", 43},        {"space", 44},
    {"lshift", 225},   {"rshift", 229},   {"lctrl", 224},     {"rctrl", 228},
    {"backslash", 49}, {"escape", 41},    {"esc", 41},        {"backspace", 42},
};

int32_t* player_row(int player) { return s_binds + (player == 2 ? kKeybindRows : 0); }

std::string strip(const char* s) {
  size_t n = strlen(s);
  size_t b = 0;
  while (b < n && isspace(static_cast<unsigned char>(s[b]))) b++;
  while (n > b && isspace(static_cast<unsigned char>(s[n - 1]))) n--;
  return std::string(s + b, n - b);
}

int32_t scancode_from_text(const std::string& value) {
  if (value.empty()) return 0;
  SDL_Scancode sc = SDL_GetScancodeFromName(value.c_str());
  if (sc != SDL_SCANCODE_UNKNOWN) return static_cast<int32_t>(sc);
  std::string low = value.substr(0, 31);
  for (char& c : low) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  for (const Alias& a : kAliases)
    if (low == a.name) return a.scancode;
  return 0;
}

void load_file(FILE* f) {
  char buf[256];
  int32_t* target = nullptr;
  bool any_header = false;
  while (fgets(buf, sizeof buf, f)) {
    std::string line = strip(buf);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      any_header = true;
      std::string name = line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1);
      target = name == "player1" ? player_row(1) : name == "player2" ? player_row(2) : nullptr;
      continue;
    }
    if (!any_header || !target) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = strip(line.substr(0, eq).c_str());
    for (char& c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::string value = strip(line.substr(eq + 1).c_str());
    for (int r = 0; s_buttons[r].name; r++) {
      if (key == s_buttons[r].name) {
        target[s_buttons[r].index] = scancode_from_text(value);
        break;
      }
    }
  }
}

std::string render_file() {
  std::string out = kHeader;
  char line[128];
  for (int p = 1; p <= 2; p++) {
    snprintf(line, sizeof line, "[%s]\n", p == 1 ? "player1" : "player2");
    out += line;
    const int32_t* binds = player_row(p);
    for (int r = 0; s_buttons[r].name; r++) {
      int32_t sc = binds[s_buttons[r].index];
      const char* name = nullptr;
      if (sc > 0 && sc < SDL_NUM_SCANCODES) name = SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
      if (!name || !*name) name = "None";
      snprintf(line, sizeof line, "%-7s = %s\n", s_buttons[r].name, name);
      out += line;
    }
    out += "\n";
  }
  return out;
}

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
  load_file(f);
  fclose(f);
  printf("[Keybinds] Loaded %s\n", s_ini_path);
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
  int off = player == 2 ? kKeybindRows : 0;
  memcpy(s_binds + off, s_default_binds + off, sizeof(int32_t) * kKeybindRows);
}

int keybinds_button_count() { return kKeybindRows; }

const char* keybinds_button_name(int row) {
  if (row < 0 || row >= kKeybindRows) return "?";
  return s_buttons[row].name;
}

namespace {
uint16_t read_mask(const uint8_t* state, int player, bool register_order) {
  if (!state) return 0;
  const int32_t* binds = player_row(player);
  uint16_t mask = 0;
  for (int r = 0; r < kKeybindRows; r++) {
    int32_t sc = binds[r];
    if (sc <= 0 || sc >= SDL_NUM_SCANCODES || !state[sc]) continue;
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
