/*
 * Converts between the text of "keybinds.ini" and a flat table of scancodes, sixteen rows for
 * player 1 and then sixteen for player 2. Reading trims each line, follows the section headers to
 * choose a player's half, and turns key names into scancodes; writing renders the table back with
 * SDL's names. Nothing is kept between calls, so the caller owns both the table and the open file.
 */
#include "launcher/keybinds_file.h"

#include <SDL.h>

#include <cctype>
#include <cstring>

namespace {

const char kHeader[] =
    "# SNES Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# The game reads the [player1] keys; [player2] and the rows l2, r2, l3\n"
    "# and r3 are kept as they are.\n"
    "\n";

// Also strips the line ending that fgets leaves, CR included. The casts matter because isspace is
// undefined for negative char values.
std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// SDL's own names win and the aliases are only a fallback. "None" matches neither, so it yields 0,
// the unbound value.
int32_t scancode_of(const std::string& value) {
  if (value.empty()) return 0;
  SDL_Scancode sc = SDL_GetScancodeFromName(value.c_str());
  if (sc != SDL_SCANCODE_UNKNOWN) return sc;
  std::string v = value.substr(0, 31);
  for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const struct {
    const char* alias;
    int32_t code;
  } kAliases[] = {{"enter", 40},     {"return", 40},  {"tab", 43},   {"space", 44},  {"lshift", 225},
                  {"rshift", 229},   {"lctrl", 224},  {"rctrl", 228}, {"backslash", 49}, {"escape", 41},
                  {"esc", 41},       {"backspace", 42}};
  for (auto& a : kAliases)
    if (v == a.alias) return a.code;
  return 0;
}

}  // namespace

void keybinds_file_read(FILE* f, int32_t* binds) {
  char buf[256];
  int32_t* player = nullptr;  // none selected before the first header
  while (std::fgets(buf, sizeof buf, f)) {
    std::string line = trim(buf);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      std::string name = line.substr(1);
      size_t close = name.find(']');
      if (close != std::string::npos) name = name.substr(0, close);
      // Under an unknown section the rows are skipped until the next known header. Section names
      // must match in case, unlike row names.
      player = name == "player1" ? binds : name == "player2" ? binds + kKeybindFileRows : nullptr;
      continue;
    }
    if (!player) continue;
    // Splitting at the first '=' lets "a = =" bind the equals key.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(line.substr(0, eq));
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = trim(line.substr(eq + 1));
    // A repeated row keeps its last value, and an unrecognized key name unbinds the row.
    for (int r = 0; r < kKeybindFileRows; ++r)
      if (key == kKeybindFileRowNames[r]) player[r] = scancode_of(value);
  }
}

std::string keybinds_file_text(const int32_t* binds) {
  std::string out = kHeader;
  for (int p = 0; p < 2; ++p) {
    char line[128];
    std::snprintf(line, sizeof line, "[%s]\n", p == 0 ? "player1" : "player2");
    out += line;
    for (int r = 0; r < kKeybindFileRows; ++r) {
      // Player 2's y, for instance, is 1 * 16 + 3 = 19.
      int32_t sc = binds[p * kKeybindFileRows + r];
      const char* name = sc > 0 && sc < SDL_NUM_SCANCODES ? SDL_GetScancodeName(static_cast<SDL_Scancode>(sc)) : nullptr;
      std::snprintf(line, sizeof line, "%-7s = %s\n", kKeybindFileRowNames[r], (name && *name) ? name : "None");
      out += line;
    }
    out += "\n";
  }
  return out;
}

// With a=27, b=29, x=27, row 2 (x) gives 0 and row 0 gives -1. Unbound rows return early, so they
// never count as sharing a key.
int keybinds_key_owner(const int32_t* binds, int row) {
  if (!binds || row < 0 || row >= kKeybindFileRows || binds[row] <= 0) return -1;
  for (int r = 0; r < row; ++r)
    if (binds[r] == binds[row]) return r;
  return -1;
}
