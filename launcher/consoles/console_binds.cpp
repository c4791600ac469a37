/*
 * Keeps the launcher's input bindings for five consoles in static tables and carries them to and
 * from text files. The first call that needs a table goes through its ensure helper, which runs
 * the init function: defaults first, then the file's lines over them. Getters answer from memory;
 * setters change the table and then write to the path they are given. Loading happens once per
 * console, not once per path. PlayStation and N64 files are regenerated whole, Genesis and Game
 * Boy files have their own lines replaced among the rest, and NES changes go out key by key.
 */
#include "launcher/consoles/console_binds.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_settings.h"
#include "launcher/lm_files.h"

namespace {

// ---- shared text helpers ----

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Text made only of blanks gives an empty string: a runs up to b, and the second loop then stops
// at once.
std::string strip(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && is_ws(s[a])) ++a;
  while (b > a && is_ws(s[b - 1])) --b;
  return s.substr(a, b - a);
}

std::string lower(std::string s) {
  // std::tolower is undefined for negative values other than EOF, which a plain char above 127 can
  // become, so each byte passes through unsigned char first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Something is at `path`, readable or not: only a missing file is created.
bool file_exists(const char* path) { return path && !lm_file_missing(path); }

// The file split at line feeds (a CR before the LF dropped); a last line
// without a line feed counts when it is not empty.
std::vector<std::string> file_lines(const char* path) {
  std::vector<std::string> out;
  uint8_t* data = nullptr;
  size_t size = 0;
  if (!path || !lm_read_whole_file(path, &data, &size)) return out;
  std::string text(reinterpret_cast<char*>(data), size);
  // The read buffer is this function's to free after a successful read; the text has been copied
  // out of it by now.
  std::free(data);
  size_t pos = 0;
  // "a\n\nb" gives a, an empty line and b, while "a\n" gives only a, because pos has then reached
  // the end. Empty lines are kept so that write_lines can put the file's spacing back.
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return out;
}

// Each line gets a line feed, and file_lines has dropped the CR of a CRLF pair, so an edited file
// is handed over with plain LF endings and a closing line feed. With a null path nothing is
// written and the change lives in memory alone.
void write_lines(const char* path, const std::vector<std::string>& lines) {
  std::string body;
  for (const std::string& l : lines) body += l + "\n";
  if (path) lm_write_file_atomic(path, body.data(), body.size());
}

void write_text(const char* path, const std::string& body) {
  if (path) lm_write_file_atomic(path, body.data(), body.size());
}

// Keyboard codes a file may hold: SDL scancodes 1..511; anything else
// reads as unbound.
int key_code_in_range(long v) { return (v >= 1 && v <= 511) ? static_cast<int>(v) : 0; }

// Fallback for names SDL does not know, compared in lower case. The lalt and ralt entries count
// only where mouse names are allowed too, so PlayStation reading accepts them and NES reading gets
// 0.
int alias_code(const std::string& text, bool mouse) {
  std::string t = lower(text.substr(0, 31));
  struct Alias {
    const char* name;
    int code;
  } static const kAliases[] = {{"enter", 40},  {"return", 40},    {"tab", 43},       {"space", 44},
                               {"lshift", 225}, {"rshift", 229},  {"lctrl", 224},    {"rctrl", 228},
                               {"lalt", 226},   {"ralt", 230},    {"backslash", 49}, {"escape", 41},
                               {"esc", 41},     {"backspace", 42}};
  for (const Alias& a : kAliases) {
    if (!mouse && (!std::strcmp(a.name, "lalt") || !std::strcmp(a.name, "ralt"))) continue;
    if (t == a.name) return a.code;
  }
  if (!mouse) return 0;
  // Mouse buttons lie above the last scancode, 511: mouse1 is 512 + 1 = 513 and mouse5 is 517, the
  // range that ltl_key_code_name turns back into names.
  if (t.size() == 6 && t.compare(0, 5, "mouse") == 0 && t[5] >= '1' && t[5] <= '5') return 512 + (t[5] - '0');
  if (t == "lmb") return 513;
  if (t == "mmb") return 514;
  if (t == "rmb") return 515;
  return 0;
}

// 0 means both unbound and not understood, so "None" or a misspelled name unbinds the input
// instead of leaving its default in place.
int name_to_code(const std::string& text, bool mouse) {
  if (text.empty()) return 0;
  SDL_Scancode sc = SDL_GetScancodeFromName(text.c_str());
  if (sc != SDL_SCANCODE_UNKNOWN) return static_cast<int>(sc);
  return alias_code(text, mouse);
}

// Covers keyboard codes only: 0, a mouse code or a scancode without an SDL name becomes "None",
// which name_to_code reads back as 0.
std::string scancode_name(int code) {
  if (code <= 0 || code > 511) return "None";
  const char* n = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
  return (n && *n) ? n : "None";
}

// One line of an INI-like file, read with a 256-byte buffer and stripped.
// Returns 0 to skip it (empty or a comment), 1 for a section header (its
// name, cut at ']', in *name), 2 for any other line.
int ini_line(std::string raw, std::string* line, std::string* name) {
  if (raw.size() > 255) raw.resize(255);
  *line = strip(raw);
  if (line->empty() || (*line)[0] == '#' || (*line)[0] == ';') return 0;
  if ((*line)[0] != '[') return 2;
  // In "[player1]" close is 8, so the seven characters from index 1 give player1. Without a
  // closing bracket the rest of the line is the name.
  size_t close = line->find(']');
  *name = line->substr(1, close == std::string::npos ? std::string::npos : close - 1);
  return 1;
}

// Replaces the first line whose text (after leading blanks and tabs) begins
// with key, optional blanks or tabs and '='; false when there is none.
bool replace_key_line(std::vector<std::string>& lines, size_t from, size_t to, const std::string& key,
                      const std::string& line) {
  for (size_t i = from; i < to && i < lines.size(); ++i) {
    const std::string& l = lines[i];
    size_t a = 0;
    while (a < l.size() && (l[a] == ' ' || l[a] == '\t')) ++a;
    if (l.compare(a, key.size(), key) != 0) continue;
    size_t b = a + key.size();
    while (b < l.size() && (l[b] == ' ' || l[b] == '\t')) ++b;
    // A matching prefix is not enough: only blanks may stand between the key and '=', so a longer
    // key that starts with the same text is not overwritten.
    if (b < l.size() && l[b] == '=') {
      // The whole line goes, including its indentation and anything written after the value.
      lines[i] = line;
      return true;
    }
  }
  return false;
}

// ============================================================ PlayStation

const char* const kPsxRow[24] = {"up",    "down",  "left",  "right",   "triangle", "circle",  "cross",    "square",
                                 "l1",    "l2",    "r1",    "r2",      "l3",       "r3",      "start",    "select",
                                 "ls_up", "ls_down", "ls_left", "ls_right", "rs_up", "rs_down", "rs_left", "rs_right"};
// SDL scancodes in kPsxRow order, the same for all five players. The left stick rows repeat the
// d-pad's arrow keys (82, 81, 80, 79), and the right stick starts unbound.
const int kPsxDefault[24] = {82, 81, 80, 79, 4, 22, 27, 29, 20, 8, 26, 21, 23, 28, 40, 229, 82, 81, 80, 79, 0, 0, 0, 0};
// Primary and alternate codes, indexed by player and then by kPsxRow position. Read from a file, a
// code is 0 for unbound, 1 to 511 for a key or 513 to 517 for a mouse button.
int s_psx[5][24], s_psx_alt[5][24];
bool s_psx_init = false;

// Rows whose names mark a file as PlayStation form: triangle, circle, cross, square, l1, r1 and
// the eight stick rows. Names such as up or start prove nothing, since the NES form uses them as
// well.
bool psx_only_row(int r) { return (r >= 4 && r <= 8) || r == 10 || r >= 16; }

void psx_defaults(int p) {
  for (int r = 0; r < 24; ++r) s_psx[p][r] = kPsxDefault[r], s_psx_alt[p][r] = 0;
}

// Regenerates the whole file from the tables, so comments and unknown keys it held are lost. The
// tables must be filled before the call, or five players of unbound rows would be written.
void psx_write(const char* path) {
  std::string body =
      "# Durnel Keyboard Keybinds (keyboard -> DualShock).\n"
      "# Written by lantrel's launcher (psx_keybinds-compatible format);\n"
      "# also read/regenerated by the game's own runtime. Edit values and\n"
      "# restart, or rebind live in the launcher's Controls page.\n"
      "# Use SDL key names, or \"None\" to leave an input unbound.\n"
      "\n";
  char line[128];
  for (int p = 0; p < 5; ++p) {
    body += "[player" + std::to_string(p + 1) + "]\n";
    for (int r = 0; r < 24; ++r) {
      // The alternate appears only when it is bound: codes 82 and 26 in the first row give "up =
      // Up, W", apart from the padding. ltl_psx_binds_init splits the value at that comma again.
      if (s_psx_alt[p][r])
        std::snprintf(line, sizeof line, "%-9s = %s, %s\n", kPsxRow[r], ltl_key_code_name(s_psx[p][r]),
                      ltl_key_code_name(s_psx_alt[p][r]));
      else
        std::snprintf(line, sizeof line, "%-9s = %s\n", kPsxRow[r], ltl_key_code_name(s_psx[p][r]));
      body += line;
    }
    body += "\n";
  }
  write_text(path, body);
}

void psx_ensure(const char* path) {
  if (!s_psx_init) ltl_psx_binds_init(path);
}

// ============================================================ NES

const char* const kNesRow[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
const int kNesP1[8] = {82, 81, 80, 79, 29, 27, 40, 49};
const int kNesP2[8] = {26, 22, 4, 7, 14, 15, 49, 229};
// Indexes into kNesRow in the order a new file lists them: a, b, select, start, then the four
// directions. Loading goes by name, so this order affects only the layout.
const int kRunnerOrder[8] = {4, 5, 7, 6, 0, 1, 2, 3};
const char* const kNesCam[12] = {"look_up",  "look_down", "look_left",      "look_right",    "roll_left", "roll_right",
                                 "zoom_in",  "zoom_out",  "sprite_smaller", "sprite_larger", "reset",     "toggle"};
const int kNesCamDefault[12] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};
int s_nes[4][8], s_nes_cam[12];
// Marks the camera keys found in the file, so that init adds only the missing ones. A key with a
// name that cannot be read still counts as found and stays unbound.
bool s_nes_cam_seen[12];
int s_zap_mouse = 1, s_zap_cross = 1;
bool s_nes_init = false;

// Only the first two players have default keys; the third and fourth start unbound.
void nes_defaults_player(int p) {
  for (int r = 0; r < 8; ++r) s_nes[p][r] = p == 0 ? kNesP1[r] : p == 1 ? kNesP2[r] : 0;
}

void nes_kv(const char* path, const char* section, const char* key, const std::string& value) {
  if (path) launcher_ini_kv_write(path, section, key, value.c_str());
}

// Builds a complete new file from the tables, so the defaults have to be in place first. The third
// and fourth players are left out: they are unbound by default, and a missing section keeps them
// so. The gamepad sections are fixed text with no table behind them here.
void nes_create(const char* path) {
  std::string b =
      "# NES Controller Keybinds\n"
      "# Edit key names to customize. Use SDL key names.\n"
      "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
      "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n\n";
  for (int p = 0; p < 2; ++p) {
    b += "[player" + std::to_string(p + 1) + "]\n";
    for (int r : kRunnerOrder) b += std::string(kNesRow[r]) + " = " + scancode_name(s_nes[p][r]) + "\n";
    b += "\n";
  }
  b += "[zapper]\n# Mouse as the Zapper light gun (default on for Zapper games):\n"
       "# left click = trigger, mouse position = aim.  Set false to disable.\n";
  b += std::string("mouse = ") + (s_zap_mouse ? "true" : "false") + "\n";
  b += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
  b += std::string("crosshair = ") + (s_zap_cross ? "true" : "false") + "\n\n";
  b += "[camera]\n# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
  for (int c = 0; c < 12; ++c) b += std::string(kNesCam[c]) + " = " + scancode_name(s_nes_cam[c]) + "\n";
  b += "\n";
  b += "# Gamepad bindings (SDL game-controller button names).\n"
       "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
       "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
       "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
       "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
       "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n\n";
  for (int g = 1; g <= 2; ++g)
    b += "[gamepad" + std::to_string(g) +
         "]\na = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
         "right = dpright\ndeadzone = 16000\nanalog = true\n\n";
  write_text(path, b);
}

// Lays the file over the defaults already in the tables, so a key the file does not mention keeps
// its default.
void nes_load(const char* path) {
  int section = -1;  // 0..3 player, 10 zapper, 11 camera
  for (const std::string& raw : file_lines(path)) {
    std::string line, name;
    int kind = ini_line(raw, &line, &name);
    if (kind == 0) continue;
    if (kind == 1) {
      // A new header first drops the current section. Lines under a header not listed here, such
      // as [gamepad1], are therefore skipped instead of landing in the player above.
      section = -1;
      for (int p = 0; p < 4; ++p)
        if (name == "player" + std::to_string(p + 1)) section = p;
      if (name == "zapper") section = 10;
      if (name == "camera") section = 11;
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos || section < 0) continue;
    std::string key = lower(strip(line.substr(0, eq))), value = strip(line.substr(eq + 1));
    if (section < 4) {
      for (int r = 0; r < 8; ++r)
        if (key == kNesRow[r]) s_nes[section][r] = name_to_code(value, false);
    } else if (section == 10) {
      std::string v = lower(value.substr(0, 15));
      // Just these three words, in any letter case, switch a flag on; "on" or an empty value
      // switches it off.
      int on = (v == "true" || v == "1" || v == "yes") ? 1 : 0;
      if (key == "mouse") s_zap_mouse = on;
      if (key == "crosshair") s_zap_cross = on;
    } else {
      for (int c = 0; c < 12; ++c)
        if (key == kNesCam[c]) s_nes_cam[c] = name_to_code(value, false), s_nes_cam_seen[c] = true;
    }
  }
}

void nes_ensure(const char* path) {
  if (!s_nes_init) ltl_nes_binds_init(path);
}

// ============================================================ N64

const char* const kN64Input[18] = {"A",          "B",   "Z",   "START", "DPAD_UP", "DPAD_DOWN", "DPAD_LEFT",
                                   "DPAD_RIGHT", "L",   "R",   "C_UP",  "C_DOWN",  "C_LEFT",    "C_RIGHT",
                                   "STICK_UP",   "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT"};
// kind is an index into kN64Fields, from 1 for key to 7 for joyaxis-, and code is the scancode,
// button or axis number that goes with it. The unbound form is {0, -1}.
struct N64Binding {
  uint32_t kind;
  int32_t code;
};
// Indexed by device (0 keyboard, 1 pad), by kN64Input position and by slot (0 primary, 1
// alternate).
N64Binding s_n64[2][18][2];
bool s_n64_init = false;
const char* const kN64Fields[8] = {"", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};

void n64_defaults(int dev) {
  static const int kKb0[18] = {27, 29, 225, 40, 82, 81, 80, 79, 20, 8, 12, 14, 13, 15, 26, 22, 4, 7};
  // Pad slot 0: kind and code per input.
  static const N64Binding kPad0[18] = {{2, 0},  {2, 1},  {3, 4}, {2, 6}, {2, 11}, {2, 12}, {2, 13}, {2, 14}, {2, 9},
                                       {2, 10}, {4, 3},  {3, 3}, {4, 2}, {3, 2},  {4, 1},  {3, 1},  {4, 0},  {3, 0}};
  // Both slots are cleared before the defaults go in. Few inputs have a default alternate, so
  // without this the others would keep an alternate from before a reset.
  for (int i = 0; i < 18; ++i)
    for (int s = 0; s < 2; ++s) s_n64[dev][i][s] = {0, -1};
  for (int i = 0; i < 18; ++i) s_n64[dev][i][0] = dev == 0 ? N64Binding{1, kKb0[i]} : kPad0[i];
  if (dev == 0) {
    s_n64[0][2][1] = {1, 44};
    s_n64[0][3][1] = {1, 88};
  } else {
    // Z starts on both triggers: axis 4 in slot 0, from kPad0, and axis 5 here.
    // ltl_n64_binds_label shows them as LT and RT.
    s_n64[1][2][1] = {3, 5};
  }
}

// The defaults exist only as the effect of n64_defaults on the live table. The device's bindings
// are therefore copied aside, overwritten, read and put back, and nothing else may read the table
// while this runs.
N64Binding n64_default_of(int dev, int input, int slot) {
  N64Binding saved[18][2];
  std::memcpy(saved, s_n64[dev], sizeof saved);
  n64_defaults(dev);
  N64Binding d = s_n64[dev][input][slot];
  std::memcpy(s_n64[dev], saved, sizeof saved);
  return d;
}

// For each input the slot 0 line comes before the slot 1 line, and n64_load depends on that. The
// keyboard defaults for Z give kb.Z.0=key:225 and then kb.Z.1=key:44; the other way round, reading
// slot 0 would wipe the 44.
void n64_save(const char* path) {
  std::string b =
      "# Brimsolt input bindings - managed by the launcher's\n"
      "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
      "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
      "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";
  for (int dev = 0; dev < 2; ++dev)
    for (int i = 0; i < 18; ++i)
      for (int s = 0; s < 2; ++s) {
        // v refers to the live table, which n64_default_of overwrites and then restores, so it
        // holds the same binding again after that call.
        const N64Binding& v = s_n64[dev][i][s];
        std::string field;
        if (v.kind >= 1 && v.kind <= 7)
          field = std::string(kN64Fields[v.kind]) + ":" + std::to_string(v.code);
        else if (v.kind > 7 || n64_default_of(dev, i, s).kind != 0)
          // An unbound slot whose default is bound says so, or the default
          // would come back on the next start.
          field = "none";
        else
          continue;
        b += std::string(dev == 0 ? "kb" : "pad") + "." + kN64Input[i] + "." + std::to_string(s) + "=" + field + "\n";
      }
  write_text(path, b);
}

// A null or empty path means input.cfg in the working folder. If the file cannot be read, both
// devices stay at their defaults and no file is created here.
void n64_load(const char* path) {
  n64_defaults(0);
  n64_defaults(1);
  const char* p = (path && *path) ? path : "input.cfg";
  for (std::string line : file_lines(p)) {
    if (line.size() > 255) line.resize(255);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string left = line.substr(0, eq), field = line.substr(eq + 1);
    // "kb.Z.1" has its dots at 2 and 4, which gives kb, Z and 1. Nothing is stripped, so a blank
    // on either side of '=' keeps the line from matching and it is skipped.
    size_t d1 = left.find('.'), d2 = left.rfind('.');
    if (d1 == std::string::npos || d1 == d2) continue;
    std::string dev = left.substr(0, d1), input = left.substr(d1 + 1, d2 - d1 - 1), slot = left.substr(d2 + 1);
    int dv = dev == "kb" ? 0 : dev == "pad" ? 1 : -1;
    int in = -1;
    for (int i = 0; i < 18; ++i)
      if (input == kN64Input[i]) in = i;
    if (dv < 0 || in < 0 || (slot != "0" && slot != "1")) continue;
    int sl = slot[0] - '0';
    N64Binding v{0, -1};
    if (field != "none") {
      size_t colon = field.find(':');
      if (colon == std::string::npos || colon + 1 >= field.size()) continue;
      char* end = nullptr;
      long code = std::strtol(field.c_str() + colon + 1, &end, 10);
      // The number has to run to the end of the field. A line such as "kb.A.0=key:4x" is skipped
      // and leaves the binding as it was.
      if (!end || *end) continue;
      std::string kind = field.substr(0, colon);
      int k = 0;
      for (int i = 1; i < 8; ++i)
        if (kind == kN64Fields[i]) k = i;
      if (!k) continue;
      v = {static_cast<uint32_t>(k), static_cast<int32_t>(code)};
      // A key number outside 1 to 511 does unbind the slot, unlike the malformed lines above.
      if (k == 1 && !key_code_in_range(code)) v = {0, -1};
    }
    s_n64[dv][in][sl] = v;
    // A primary line replaces the input's whole set, so a file that gives only slot 0 does not
    // inherit the default alternate.
    if (sl == 0) s_n64[dv][in][1] = {0, -1};
  }
}

void n64_ensure(const char* path) {
  if (!s_n64_init) ltl_n64_binds_init(path);
}

// ============================================================ Genesis

const char* const kGenButton[12] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};
const int kGenKeyP1[12] = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
const int kGenKeyP2[12] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};
const int kGenPadButton[12] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};
// kind 1 is a button and 2 an axis; another value is written as none. direction matters only for
// an axis, where -1 is the negative half and 1 the positive one.
struct GenPad {
  int kind, code, direction;
};
int s_gen_key[4][12];
GenPad s_gen_pad[4][12];
bool s_gen_init = false;

// Keys differ by player and are unbound for the third and fourth, but all four get the same pad
// layout.
void gen_defaults(int p) {
  for (int b = 0; b < 12; ++b) {
    s_gen_key[p][b] = p == 0 ? kGenKeyP1[b] : p == 1 ? kGenKeyP2[b] : 0;
    s_gen_pad[p][b] = {1, kGenPadButton[b], 0};
  }
}

std::string gen_pad_text(const GenPad& e) {
  if (e.kind == 1) return "button:" + std::to_string(e.code);
  if (e.kind == 2) return "axis:" + std::to_string(e.code) + ":" + (e.direction < 0 ? "-" : "+");
  return "none";
}

void gen_load(const char* path) {
  int player = -1;
  for (std::string raw : file_lines(path)) {
    if (raw.size() > 511) raw.resize(511);
    std::string line = strip(raw);
    if (line.empty()) continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      if (close == std::string::npos) continue;
      std::string name = line.substr(1, close - 1);
      // Lines count only under [input.p1] to [input.p4]. Another section resets player to -1 and
      // is passed over, so the same file can hold unrelated settings.
      player = -1;
      for (int p = 0; p < 4; ++p)
        if (name == "input.p" + std::to_string(p + 1)) player = p;
      continue;
    }
    if (line[0] == '#' || line[0] == ';' || player < 0) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = strip(line.substr(0, eq)), value = strip(line.substr(eq + 1));
    for (int b = 0; b < 12; ++b) {
      if (key == std::string("key.") + kGenButton[b]) {
        // strtol gives 0 for text without a number, so such a value unbinds the key.
        s_gen_key[player][b] = key_code_in_range(std::strtol(value.c_str(), nullptr, 10));
      } else if (key == std::string("pad.") + kGenButton[b]) {
        // Starts out unbound, so "none" or an unknown form clears the default entry.
        GenPad e{0, 0, 0};
        if (value.compare(0, 7, "button:") == 0) {
          e = {1, std::atoi(value.c_str() + 7), 0};
        } else if (value.compare(0, 5, "axis:") == 0) {
          // In "axis:0:-" atoi stops at the second colon and gives 0; last is 6 and the character
          // after it is '-', so the direction is -1. In "axis:3" the last colon is the one after
          // the word, a digit follows it, and the direction is 1.
          size_t last = value.rfind(':');
          e = {2, std::atoi(value.c_str() + 5), (last + 1 < value.size() && value[last + 1] == '-') ? -1 : 1};
        }
        s_gen_pad[player][b] = e;
      }
    }
  }
}

// Rereads the file and changes only this player's 24 managed lines, 12 keys and 12 pad entries.
// Other sections, comments and unknown keys are carried over as they are.
void gen_write_player(const char* path, int p) {
  std::vector<std::string> lines = file_lines(path);
  std::string header = "[input.p" + std::to_string(p + 1) + "]";
  auto lead = [](const std::string& l) {
    size_t a = 0;
    while (a < l.size() && (l[a] == ' ' || l[a] == '\t')) ++a;
    return l.substr(a);
  };
  // lines.size() stands for not found, and the search stops at the first match. The header
  // includes its closing bracket, so [input.p1] does not match [input.p10].
  size_t start = lines.size();
  for (size_t i = 0; i < lines.size() && start == lines.size(); ++i)
    if (lead(lines[i]).compare(0, header.size(), header) == 0) start = i;
  std::vector<std::pair<std::string, std::string>> managed;
  for (int b = 0; b < 12; ++b)
    managed.push_back({std::string("key.") + kGenButton[b],
                       std::string("key.") + kGenButton[b] + " = " + std::to_string(s_gen_key[p][b])});
  for (int b = 0; b < 12; ++b)
    managed.push_back({std::string("pad.") + kGenButton[b],
                       std::string("pad.") + kGenButton[b] + " = " + gen_pad_text(s_gen_pad[p][b])});
  if (start == lines.size()) {
    // An empty line separates the new section from earlier text, unless the file is empty or
    // already ends with one.
    if (!lines.empty() && !lines.back().empty()) lines.push_back("");
    lines.push_back(header);
    for (auto& kv : managed) lines.push_back(kv.second);
  } else {
    for (auto& kv : managed) {
      // The end is found anew for each key, because every insertion below moves it down by one.
      size_t end = start + 1;
      while (end < lines.size() && lines[end].compare(0, 1, "[") != 0) ++end;
      if (replace_key_line(lines, start + 1, end, kv.first, kv.second)) continue;
      // A missing key goes after the section's last line that is not blank. With the header at 0,
      // "key.Up = 82" at 1, a blank at 2 and the next header at 3, key.Down is inserted at 2 and
      // the blank still separates the sections.
      size_t at = start + 1;
      for (size_t i = start + 1; i < end; ++i)
        if (!strip(lines[i]).empty()) at = i + 1;
      lines.insert(lines.begin() + static_cast<long>(at), kv.second);
    }
  }
  write_lines(path, lines);
}

void gen_ensure(const char* path) {
  if (!s_gen_init) ltl_genesis_binds_init(path);
}

// ============================================================ Game Boy

const char* const kGbAction[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// Primary and alternate scancode per action. No code other than 0 appears twice, and a change must
// keep it so: ltl_gb_binds_reset copies this table without looking for duplicates.
const int kGbDefault[8][2] = {{82, 26}, {81, 22}, {80, 4}, {79, 7}, {29, 13}, {27, 14}, {40, 0}, {42, 229}};
int s_gb[8][2];
bool s_gb_init = false;

std::string gb_key(int a, int s) { return "keyboard." + std::string(kGbAction[a]) + "." + std::to_string(s); }

// Restores the rule that one key drives one slot. Each bound code is looked up in the whole table,
// one holder is kept and the others become 0.
void gb_resolve_duplicates() {
  for (int a = 0; a < 8; ++a)
    for (int s = 0; s < 2; ++s) {
      // A copy is needed, since the slot it came from may be cleared below while the code is still
      // being compared.
      int code = s_gb[a][s];
      if (!code) continue;
      // The keeper: a placed (non-default) slot, then slot 0, then the lower action.
      int best_a = -1, best_s = -1;
      // The lowest rank wins: 0 or 1 for a code that is not the slot's default, 2 or 3 for one
      // that is. If the file gives keyboard.a.0 the code 82, a ranks 0 and up ranks 2, so a keeps
      // the key and up is left with its alternate, 26.
      auto rank = [&](int x, int y) { return (kGbDefault[x][y] == code ? 2 : 0) + y; };
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) {
          if (s_gb[x][y] != code) continue;
          if (best_a < 0 || rank(x, y) < rank(best_a, best_s) || (rank(x, y) == rank(best_a, best_s) && x < best_a))
            best_a = x, best_s = y;
        }
      for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 2; ++y)
          if (s_gb[x][y] == code && !(x == best_a && y == best_s)) s_gb[x][y] = 0;
    }
}

// Rereads the file and replaces its own 16 lines where they stand, so other content survives. Keys
// not found are appended at the end, where loading finds them too, because it pays no attention to
// sections.
void gb_write(const char* path) {
  if (!path) return;
  std::vector<std::string> lines = file_lines(path);
  for (int a = 0; a < 8; ++a)
    for (int s = 0; s < 2; ++s) {
      std::string line = gb_key(a, s) + "=" + (s_gb[a][s] ? "key:" + std::to_string(s_gb[a][s]) : "none");
      if (!replace_key_line(lines, 0, lines.size(), gb_key(a, s), line)) lines.push_back(line);
    }
  write_lines(path, lines);
}

// Takes the code away from whichever slot held it before, so the action that loses a key gets
// nothing in exchange. Code 0 skips this step, as any number of slots may be unbound.
void gb_assign(const char* path, int action, int slot, int code) {
  if (code)
    for (auto& row : s_gb)
      for (int& c : row)
        if (c == code) c = 0;
  s_gb[action][slot] = code;
  gb_write(path);
}

void gb_ensure(const char* path) {
  if (!s_gb_init) ltl_gb_binds_init(path);
}

}  // namespace

// ---- PlayStation ----

const char* ltl_key_code_name(int code) {
  // Used for PlayStation rows, which may hold mouse buttons; code 513 is index 0. The spellings
  // are ones that alias_code reads back.
  static const char* const kMouse[5] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};
  if (code >= 513 && code <= 517) return kMouse[code - 513];
  if (code <= 0 || code > 511) return "None";
  const char* n = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
  return (n && *n) ? n : "None";
}

void ltl_psx_binds_init(const char* path) {
  for (int p = 0; p < 5; ++p) psx_defaults(p);
  s_psx_init = true;
  // A null path counts as missing; the write then does nothing and the defaults stand in memory
  // only.
  if (!file_exists(path)) {
    psx_write(path);  // only a file that does not exist is created
    return;
  }
  int player = -1, psx_rows = 0;
  for (const std::string& raw : file_lines(path)) {
    std::string line, name;
    int kind = ini_line(raw, &line, &name);
    if (kind == 0) continue;
    if (kind == 1) {
      player = -1;
      if (name.compare(0, 6, "player") == 0 && name.size() > 6) {
        char* end = nullptr;
        // The number has to fill the rest of the name and lie in 1 to 5. Under [player6] or
        // [player1x] player stays -1 and the lines are skipped.
        long n = std::strtol(name.c_str() + 6, &end, 10);
        if (end && !*end && n >= 1 && n <= 5) player = static_cast<int>(n) - 1;
      }
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos || player < 0) continue;
    std::string key = lower(strip(line.substr(0, eq))), value = strip(line.substr(eq + 1));
    // "Up, W" becomes primary Up and alternate W; a value without a comma leaves the row with no
    // alternate.
    std::string primary = value, alt;
    bool has_alt = false;
    size_t comma = value.find(',');
    if (comma != std::string::npos) {
      primary = strip(value.substr(0, comma));
      alt = strip(value.substr(comma + 1));
      has_alt = true;
    }
    for (int r = 0; r < 24; ++r) {
      if (key != kPsxRow[r]) continue;
      s_psx[player][r] = name_to_code(primary, true);
      s_psx_alt[player][r] = has_alt ? name_to_code(alt, true) : 0;
      // Counted by row name, whatever the value, so a file whose rows all say None still passes as
      // PlayStation form.
      if (psx_only_row(r)) ++psx_rows;
    }
  }
  if (psx_rows == 0) {
    // Not a PlayStation-form file (another console's, or empty): the
    // defaults stand in memory and the file is left as it is. Rewriting it
    // in PlayStation form would destroy the SNES bindings this program keeps
    // in the same "keybinds.ini".
    for (int p = 0; p < 5; ++p) psx_defaults(p);
    return;
  }
  // A player whose 24 primaries are all unbound gets the default primaries back, so unbinding
  // everything lasts only until the next load. Alternates are not examined and stay as read.
  for (int p = 0; p < 5; ++p) {
    bool any = false;
    for (int r = 0; r < 24; ++r) any |= s_psx[p][r] != 0;
    if (!any)
      for (int r = 0; r < 24; ++r) s_psx[p][r] = kPsxDefault[r];
  }
}

int ltl_psx_binds_get(const char* path, int player, int row) {
  psx_ensure(path);
  return (player < 0 || player > 4 || row < 0 || row > 23) ? 0 : s_psx[player][row];
}

int ltl_psx_binds_get_slot(const char* path, int player, int row, int slot) {
  psx_ensure(path);
  if (player < 0 || player > 4 || row < 0 || row > 23) return 0;
  return slot == 1 ? s_psx_alt[player][row] : s_psx[player][row];
}

void ltl_psx_binds_set(const char* path, int player, int row, int code) { ltl_psx_binds_set_slot(path, player, row, 0, code); }

// A slot other than 1 means the primary. One row may not hold the same code twice, so the other
// slot is cleared; different rows may share a key, as the d-pad and left stick defaults do.
void ltl_psx_binds_set_slot(const char* path, int player, int row, int slot, int code) {
  if (player < 0 || player > 4 || row < 0 || row > 23) return;
  psx_ensure(path);
  int& mine = slot == 1 ? s_psx_alt[player][row] : s_psx[player][row];
  int& other = slot == 1 ? s_psx[player][row] : s_psx_alt[player][row];
  if (code && other == code) other = 0;
  mine = code;
  psx_write(path);
}

// Only this player goes back to defaults, alternates included, but the file is rewritten for all
// five.
void ltl_psx_binds_reset(const char* path, int player) {
  if (player < 0 || player > 4) return;
  psx_ensure(path);
  psx_defaults(player);
  psx_write(path);
}

void ltl_psx_binds_save(const char* path) {
  psx_ensure(path);
  psx_write(path);
}

// ---- NES ----

void ltl_nes_binds_init(const char* path) {
  for (int p = 0; p < 4; ++p) nes_defaults_player(p);
  for (int c = 0; c < 12; ++c) s_nes_cam[c] = kNesCamDefault[c], s_nes_cam_seen[c] = false;
  s_zap_mouse = s_zap_cross = 1;
  s_nes_init = true;
  if (!file_exists(path)) {
    nes_create(path);
    return;
  }
  nes_load(path);
  // Only camera keys absent from the file are added, with their defaults, so one that was set to
  // None is not bound again.
  for (int c = 0; c < 12; ++c)
    if (!s_nes_cam_seen[c]) nes_kv(path, "camera", kNesCam[c], scancode_name(s_nes_cam[c]));
}

int ltl_nes_binds_get(const char* path, int player, int row) {
  nes_ensure(path);
  return (player < 0 || player > 3 || row < 0 || row > 7) ? 0 : s_nes[player][row];
}

void ltl_nes_binds_set(const char* path, int player, int row, int scancode) {
  if (player < 0 || player > 3 || row < 0 || row > 7) return;
  nes_ensure(path);
  s_nes[player][row] = scancode;
  // Only the changed key is handed over, unlike nes_create, which builds the whole file from the
  // tables.
  nes_kv(path, ("player" + std::to_string(player + 1)).c_str(), kNesRow[row], scancode_name(scancode));
}

void ltl_nes_binds_reset(const char* path, int player) {
  if (player < 0 || player > 3) return;
  nes_ensure(path);
  nes_defaults_player(player);
  for (int r = 0; r < 8; ++r)
    nes_kv(path, ("player" + std::to_string(player + 1)).c_str(), kNesRow[r], scancode_name(s_nes[player][r]));
}

int ltl_nes_camera_bind_get(const char* path, int control) {
  nes_ensure(path);
  return (control < 0 || control > 11) ? 0 : s_nes_cam[control];
}

void ltl_nes_camera_bind_set(const char* path, int control, int scancode) {
  if (control < 0 || control > 11) return;
  nes_ensure(path);
  s_nes_cam[control] = scancode;
  nes_kv(path, "camera", kNesCam[control], scancode_name(scancode));
}

void ltl_nes_camera_bind_reset(const char* path) {
  nes_ensure(path);
  for (int c = 0; c < 12; ++c) {
    s_nes_cam[c] = kNesCamDefault[c];
    nes_kv(path, "camera", kNesCam[c], scancode_name(s_nes_cam[c]));
  }
}

void ltl_nes_zapper_get(const char* path, int* mouse, int* crosshair) {
  nes_ensure(path);
  if (mouse) *mouse = s_zap_mouse;
  if (crosshair) *crosshair = s_zap_cross;
}

void ltl_nes_zapper_set(const char* path, int mouse, int crosshair) {
  s_zap_mouse = mouse ? 1 : 0;
  s_zap_cross = crosshair ? 1 : 0;
  nes_kv(path, "zapper", "mouse", s_zap_mouse ? "true" : "false");
  nes_kv(path, "zapper", "crosshair", s_zap_cross ? "true" : "false");
}

// ---- N64 ----

void ltl_n64_binds_init(const char* path) {
  // n64_load puts the defaults in itself, so this can also be called again to read a file afresh.
  n64_load(path);
  s_n64_init = true;
}

void ltl_n64_binds_get(const char* path, int device, int input, int slot, uint32_t* kind, int32_t* code) {
  // The outputs are set to the unbound form first, so a bad index still leaves the caller with
  // defined values.
  if (kind) *kind = 0;
  if (code) *code = -1;
  n64_ensure(path);
  if (device < 0 || device > 1 || input < 0 || input > 17 || slot < 0 || slot > 1) return;
  if (kind) *kind = s_n64[device][input][slot].kind;
  if (code) *code = s_n64[device][input][slot].code;
}

void ltl_n64_binds_set(const char* path, int device, int input, int slot, uint32_t kind, int32_t code) {
  if (device < 0 || device > 1 || input < 0 || input > 17 || slot < 0 || slot > 1) return;
  n64_ensure(path);
  // An unbound slot has one form, so whatever code came with kind 0 is dropped.
  s_n64[device][input][slot] = kind == 0 ? N64Binding{0, -1} : N64Binding{kind, code};
  n64_save((path && *path) ? path : "input.cfg");
}

void ltl_n64_binds_reset_device(const char* path, int device) {
  if (device < 0 || device > 1) return;
  n64_ensure(path);
  n64_defaults(device);
  n64_save((path && *path) ? path : "input.cfg");
}

// Text for display, cut to size with its terminator by snprintf. Codes outside the name tables get
// a general word or their number, so a binding never indexes past a table.
void ltl_n64_binds_label(uint32_t kind, int32_t code, char* out, size_t size) {
  if (!out || !size) return;
  static const char* const kButtons[15] = {"A",  "B",  "X",        "Y",          "Back",       "Guide",      "Start",
                                           "L3", "R3", "LB",       "RB",         "D-Pad Up",   "D-Pad Down", "D-Pad Left",
                                           "D-Pad Right"};
  // Indexed by SDL controller axis. A trigger moves only one way from rest, so axes 4 and 5 have
  // the same names in both tables.
  static const char* const kPlus[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right", "R-Stick Down", "LT", "RT"};
  static const char* const kMinus[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};
  switch (kind) {
    case 1: {
      const char* n = (code > 0 && code < SDL_NUM_SCANCODES) ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) : "";
      if (n && *n)
        std::snprintf(out, size, "%s", n);
      else
        std::snprintf(out, size, "Key %d", code);
      break;
    }
    case 2: std::snprintf(out, size, "%s", (code >= 0 && code < 15) ? kButtons[code] : "Button"); break;
    case 3: std::snprintf(out, size, "%s", (code >= 0 && code < 6) ? kPlus[code] : "Axis+"); break;
    case 4: std::snprintf(out, size, "%s", (code >= 0 && code < 6) ? kMinus[code] : "Axis-"); break;
    case 5: std::snprintf(out, size, "Btn %d", code); break;
    case 6: std::snprintf(out, size, "Axis %d+", code); break;
    case 7: std::snprintf(out, size, "Axis %d-", code); break;
    default: std::snprintf(out, size, "%s", "\xE2\x80\x94"); break;
  }
}

// ---- Genesis ----

void ltl_genesis_binds_init(const char* path) {
  for (int p = 0; p < 4; ++p) gen_defaults(p);
  // A missing file is not created here. The first set or reset makes it, with a section for that
  // player alone.
  gen_load(path);
  s_gen_init = true;
}

int ltl_genesis_binds_get_key(const char* path, int player, int button) {
  gen_ensure(path);
  return (player < 0 || player > 3 || button < 0 || button > 11) ? 0 : s_gen_key[player][button];
}

int ltl_genesis_binds_get_pad(const char* path, int player, int button, int* kind, int* code, int* direction) {
  gen_ensure(path);
  GenPad e{0, 0, 0};
  if (player >= 0 && player <= 3 && button >= 0 && button <= 11) e = s_gen_pad[player][button];
  if (kind) *kind = e.kind;
  if (code) *code = e.code;
  if (direction) *direction = e.direction;
  // The result repeats the direction, which is 0 both for a button and for an unbound entry; kind
  // tells those two apart.
  return e.direction;
}

void ltl_genesis_binds_set_key(const char* path, int player, int button, int scancode) {
  if (player < 0 || player > 3 || button < 0 || button > 11) return;
  gen_ensure(path);
  s_gen_key[player][button] = scancode;
  gen_write_player(path, player);
}

void ltl_genesis_binds_set_pad(const char* path, int player, int button, int kind, int code, int direction) {
  if (player < 0 || player > 3 || button < 0 || button > 11) return;
  gen_ensure(path);
  // An axis always gets -1 or 1, with 0 taken as positive, and other kinds get 0. This matches
  // what gen_load produces from the written text.
  s_gen_pad[player][button] = {kind, code, kind == 2 ? (direction < 0 ? -1 : 1) : 0};
  gen_write_player(path, player);
}

void ltl_genesis_binds_reset(const char* path, int player) {
  if (player < 0 || player > 3) return;
  gen_ensure(path);
  gen_defaults(player);
  gen_write_player(path, player);
}

// ---- Game Boy ----

void ltl_gb_binds_init(const char* path) {
  // The defaults go in first because the file may name only some slots. As with Genesis, a missing
  // file is not created by loading.
  for (int a = 0; a < 8; ++a) s_gb[a][0] = kGbDefault[a][0], s_gb[a][1] = kGbDefault[a][1];
  for (std::string raw : file_lines(path)) {
    if (raw.size() > 255) raw.resize(255);
    size_t a = 0;
    while (a < raw.size() && (raw[a] == ' ' || raw[a] == '\t')) ++a;
    if (a < raw.size() && (raw[a] == '#' || raw[a] == ';')) continue;
    size_t eq = raw.find('=', a);
    if (eq == std::string::npos) continue;
    std::string key = strip(raw.substr(a, eq - a)), value = strip(raw.substr(eq + 1));
    for (int x = 0; x < 8; ++x)
      for (int y = 0; y < 2; ++y) {
        // An exact, case-sensitive match. A value that is neither "none" nor starts with "key:"
        // leaves the default, while a key number out of range unbinds the slot.
        if (key != gb_key(x, y)) continue;
        if (value.compare(0, 4, "key:") == 0)
          s_gb[x][y] = key_code_in_range(std::strtol(value.c_str() + 4, nullptr, 10));
        else if (value == "none")
          s_gb[x][y] = 0;
      }
  }
  // This has to wait until the whole file is read: the default of an action the file does not name
  // can clash with a code given to another. The outcome reaches the file only with the next set or
  // reset.
  gb_resolve_duplicates();
  s_gb_init = true;
}

int ltl_gb_binds_get(const char* path, int action) { return ltl_gb_binds_get_slot(path, action, 0); }

int ltl_gb_binds_get_slot(const char* path, int action, int slot) {
  gb_ensure(path);
  return (action < 0 || action > 7 || slot < 0 || slot > 1) ? 0 : s_gb[action][slot];
}

void ltl_gb_binds_set(const char* path, int action, int code) { ltl_gb_binds_set_slot(path, action, 0, code); }

void ltl_gb_binds_set_slot(const char* path, int action, int slot, int code) {
  // Codes stop at 511, the highest that loading accepts, so a mouse code is refused here.
  if (action < 0 || action > 7 || slot < 0 || slot > 1 || code < 0 || code >= 512) return;
  gb_ensure(path);
  gb_assign(path, action, slot, code);
}

void ltl_gb_binds_reset(const char* path) {
  gb_ensure(path);
  for (int a = 0; a < 8; ++a) s_gb[a][0] = kGbDefault[a][0], s_gb[a][1] = kGbDefault[a][1];
  gb_write(path);
}

// Only the flags are cleared. The tables keep their old content until the next ensure runs init,
// which fills them again from the defaults and the path of that call.
void ltl_console_binds_reset_for_tests() { s_psx_init = s_nes_init = s_n64_init = s_gen_init = s_gb_init = false; }
