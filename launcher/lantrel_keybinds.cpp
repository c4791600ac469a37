#include "launcher/lantrel_keybinds.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/lm_files.h"
#include "base/file_read.h"

namespace {

const char* const kRowNames[kLantrelKeybindRows] = {"a",  "b",    "x",    "y",    "l",     "r",
                                                     "start", "select", "up", "down", "left", "right",
                                                     "l2", "r2",   "l3",   "r3"};
// Register-order bit of rows 0..11 (B in bit 11 down to R in bit 0).
const int kRegisterBit[12] = {3, 11, 2, 10, 1, 0, 8, 9, 7, 6, 5, 4};
const int32_t kDefaults[kLantrelKeybindRows] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0};

int32_t s_binds[2 * kLantrelKeybindRows] = {27, 29, 22, 4,  6,  25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0,
                                            27, 29, 22, 4,  6,  25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0};
char s_ini_path[512];

int base(int player) { return player == 2 ? kLantrelKeybindRows : 0; }

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

int32_t scancode_of(const std::string& value) {
  if (value.empty()) return 0;
  SDL_Scancode sc = SDL_GetScancodeFromName(value.c_str());
  if (sc != SDL_SCANCODE_UNKNOWN) return sc;
  std::string v = value.substr(0, 31);
  for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const struct {
    const char* alias;
    int32_t code;
  } kAliases[] = {{"enter", 40},  {"return", 40},  {"tab", 43},       {"space", 44},
                  {"lshift", 225}, {"rshift", 229}, {"lctrl", 224},    {"rctrl", 228},
                  {"backslash", 49}, {"escape", 41}, {"esc", 41},      {"backspace", 42}};
  for (auto& a : kAliases)
    if (v == a.alias) return a.code;
  return 0;
}

// Reads the bindings; false (the bindings as they were, *status and *err
// telling why) when the file is not a readable regular file of at most
// kTextFileMaxBytes.
bool load(const char* path, FileReadStatus* status, int* err) {
  FILE* f = fopen_regular(path, kTextFileMaxBytes, status, err);
  if (!f) return false;
  skip_utf8_bom(f);
  char buf[256];
  int player = 0;  // 0: none selected
  while (std::fgets(buf, sizeof buf, f)) {
    std::string line = trim(buf);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      std::string name = line.substr(1);
      size_t close = name.find(']');
      if (close != std::string::npos) name = name.substr(0, close);
      player = name == "player1" ? 1 : (name == "player2" ? 2 : 0);
      continue;
    }
    if (!player) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(line.substr(0, eq));
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = trim(line.substr(eq + 1));
    for (int r = 0; r < kLantrelKeybindRows; ++r)
      if (key == kRowNames[r]) s_binds[base(player) + r] = scancode_of(value);
  }
  std::fclose(f);
  return true;
}

std::string render() {
  std::string out =
      "# Controller Keybinds\n"
      "# Edit values to customize. Restart the game to apply.\n"
      "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
      "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
      "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
      "#\n"
      "# The game reads the [player1] keys; [player2] and the rows l2, r2, l3\n"
      "# and r3 are kept as they are.\n"
      "\n";
  for (int p = 1; p <= 2; ++p) {
    char line[128];
    std::snprintf(line, sizeof line, "[%s]\n", p == 1 ? "player1" : "player2");
    out += line;
    for (int r = 0; r < kLantrelKeybindRows; ++r) {
      int32_t sc = s_binds[base(p) + r];
      const char* name = sc ? SDL_GetScancodeName(static_cast<SDL_Scancode>(sc)) : nullptr;
      std::snprintf(line, sizeof line, "%-7s = %s\n", kRowNames[r], (name && *name) ? name : "None");
      out += line;
    }
    out += "\n";
  }
  return out;
}

}  // namespace

void lantrel_keybinds_init(const char* path) {
  const char* sep = nullptr;
  if (path)
    for (const char* p = path; *p; ++p)
      if (*p == '/' || *p == '\\') sep = p;
  size_t dir_len = sep ? static_cast<size_t>(sep - path + 1) : 0;
  if (sep && dir_len + 12 + 1 <= 511)
    std::snprintf(s_ini_path, sizeof s_ini_path, "%.*skeybinds.ini", static_cast<int>(dir_len), path);
  else
    lm_copy_str(s_ini_path, sizeof s_ini_path, "keybinds.ini");
  // Only a file that is really absent is created: one that exists but cannot
  // be read (no permission, not a regular file, too large) stays as it is.
  if (lm_file_missing(s_ini_path)) {
    lantrel_keybinds_save();
    return;
  }
  FileReadStatus rs = FileReadStatus::kOk;
  int err = 0;
  if (load(s_ini_path, &rs, &err))
    std::printf("[Keybinds] Loaded %s\n", s_ini_path);
  else
    std::fprintf(stderr, "[Keybinds] Could not read %s (%s); using the default bindings, the file is left as it is\n",
                 s_ini_path, file_read_status_text(rs, err).c_str());
}

bool lantrel_keybinds_save() {
  if (!s_ini_path[0]) lm_copy_str(s_ini_path, sizeof s_ini_path, "keybinds.ini");
  std::string text = render();
  if (!lm_write_file_atomic(s_ini_path, text.data(), text.size())) return false;
  std::printf("[Keybinds] Wrote %s\n", s_ini_path);
  return true;
}

const int32_t* lantrel_keybinds_get() { return s_binds; }
int32_t lantrel_keybinds_get_button(int player, int row) {
  return (row >= 0 && row < kLantrelKeybindRows) ? s_binds[base(player) + row] : 0;
}
void lantrel_keybinds_set_button(int player, int row, int32_t scancode) {
  if (row >= 0 && row < kLantrelKeybindRows) s_binds[base(player) + row] = scancode;
}
void lantrel_keybinds_reset_player(int player) {
  std::memcpy(s_binds + base(player), kDefaults, sizeof kDefaults);
}
int lantrel_keybinds_button_count() { return kLantrelKeybindRows; }
const char* lantrel_keybinds_button_name(int row) {
  return (row >= 0 && row < kLantrelKeybindRows) ? kRowNames[row] : "?";
}
uint16_t lantrel_keybinds_read_player(const uint8_t* state, int player) {
  if (!state) return 0;
  uint16_t mask = 0;
  for (int r = 0; r < 12; ++r) {
    int32_t sc = s_binds[base(player) + r];
    if (sc > 0 && state[sc]) mask |= static_cast<uint16_t>(1u << kRegisterBit[r]);
  }
  return mask;
}
const char* lantrel_keybinds_path() { return s_ini_path; }
