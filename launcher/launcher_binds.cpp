// Binding facade: keyboard keys, controller elements, hotkeys and the labels
// the views draw. The SNES branch keeps its keyboard store and the
// [GamepadMap] layout; the other consoles' keyboards go to the module that
// keeps their stores (LauncherConsoleBinds), and stay as they are when no
// module serves them.
#include "launcher/launcher_binds.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "launcher/keybinds.h"
#include "launcher/keybinds_file.h"
#include "launcher/lantrel_keybinds.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_model.h"
#include "launcher/lm_files.h"

// Reads, changes and saves the launcher's input bindings, and keeps the label arrays in
// LauncherModel in step with them. Keyboard keys live in the lantrel_keybinds store, while
// hotkeys, pad layouts and per-controller profiles are parsed from the config file afresh on each
// query, so a write there is seen by the next read. launcher_binds_load comes first: it sets the
// two paths, opens the keyboard store and fills the labels. After that, a setter changes the store
// or file and the matching label together. launcher_console_of picks the branch: SNES work is done
// here, and other consoles go through optional callbacks in a LauncherConsoleBinds table. The
// launcher_binds functions mostly count players from 1, the snes_gamepad ones from 0.
const char* g_launcher_config_path = nullptr;
const char* g_launcher_keybinds_path = nullptr;

namespace {

const char* const kButtonNames[12] = {"Up", "Down", "Left", "Right", "A", "B", "X", "Y", "L", "R", "Start", "Select"};
// Maps a button in display order (kButtonNames) to its row in the keyboard store, which starts
// with the face buttons: Up, button 0, is row 8, and A, button 4, is row 0. Reordering either side
// without the other would move players' saved keys to different buttons.
const int kKbIndexSnes[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
// The ten-button variant skips rows 2 and 3, which hold X and Y in the SNES table: button 6 is row
// 4 here, but row 2 there.
const int kGbaKbIndex[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};
// Maps a button in display order to its position in the comma-separated Controls list, where
// Select and Start come before the face buttons. Start, button 10, is position 5; A, button 4, is
// position 6, whose default is the controller's "B".
const int kSnesUiToGamepadConfig[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
const char* const kSnesGamepadDefaultControls[12] = {"DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start",
                                                     "B",      "A",        "Y",        "X",         "Lb",   "Rb"};
// Config keys of the hotkeys. The row number ties this table to kHotkeyNames and kHotkeyDef, so an
// entry added, removed or moved must change in all three, along with the 18 and 17 limits used in
// the loops and range checks.
const char* const kHotkeyKey[18] = {"Fullscreen",    "Reset",       "Pause",          "PauseDimmed",  "Turbo",
                                    "WindowBigger",  "WindowSmaller", "VolumeUp",     "VolumeDown",   "DisplayPerf",
                                    "ToggleRenderer", "SolarBrighter", "SolarDimmer", "SolarLive",    "Rewind",
                                    "SaveStateMenu", "OpenLauncher", "TurboToggle"};
const char* const kHotkeyNames[18] = {"Fullscreen",       "Reset",           "Pause",           "Pause (dimmed)",
                                      "Fast-forward",     "Window bigger",   "Window smaller",  "Volume up",
                                      "Volume down",      "FPS readout",     "Toggle renderer", "Solar level up",
                                      "Solar level down", "Resume live solar", "Rewind",        "Save states menu",
                                      "Open launcher",    "Fast-forward toggle"};
// Default chords in the text form that launcher_hotkey_chord_parse reads. An empty string means no
// default: the label stays blank, and launcher_hotkey_chord_text gives "None".
const char* const kHotkeyDef[18] = {"Alt+Return", "Ctrl+R", "Shift+P", "P",  "Tab", "",   "",   "Keypad +", "Keypad -",
                                    "F",          "R",      "",        "",   "",    "F8", "F7", "Ctrl+L",   "F9"};

// A null or empty path falls back to config.ini in the working directory, so reads and writes also
// have a target before launcher_binds_load has run.
const char* config_path() { return (g_launcher_config_path && *g_launcher_config_path) ? g_launcher_config_path : "config.ini"; }

}  // namespace

// A null model, a missing profile and any id not listed here count as SNES. That includes "gba",
// which therefore shares the SNES keyboard store; code that must leave it out tests
// is_snes_profile instead.
LauncherConsole launcher_console_of(const LauncherModel* m) {
  if (!m || !m->profile || !m->profile->id) return LauncherConsole::snes;
  const char* id = m->profile->id;
  if (!std::strcmp(id, "psx")) return LauncherConsole::psx;
  if (!std::strcmp(id, "n64")) return LauncherConsole::n64;
  if (!std::strcmp(id, "nes")) return LauncherConsole::nes;
  if (!std::strcmp(id, "genesis")) return LauncherConsole::genesis;
  if (!std::strcmp(id, "gb") || !std::strcmp(id, "gbc")) return LauncherConsole::gb;
  return LauncherConsole::snes;
}

namespace {

bool is_gba(const LauncherModel* m) { return m && m->profile && m->profile->id && !std::strcmp(m->profile->id, "gba"); }
// Stricter than launcher_console_of: the id must be exactly "snes". It guards the pad layout and
// controller profile code, which a GBA or unknown profile must not reach.
bool is_snes_profile(const LauncherModel* m) {
  return m && m->profile && m->profile->id && !std::strcmp(m->profile->id, "snes");
}

int snes_button_count(const LauncherModel* m) { return is_gba(m) ? 10 : 12; }
// The button is not checked here, so callers keep it within 0 to snes_button_count - 1; button 10
// would already run past the GBA table.
int kb_row(const LauncherModel* m, int button) { return is_gba(m) ? kGbaKbIndex[button] : kKbIndexSnes[button]; }

// The destination must have room for 32 bytes. This goes for the model's label fields and for each
// buffer handed to launcher_key_label or snes_gamepad_label.
void set_label(char* dst, const char* text) { lm_copy_str(dst, 32, text); }

// A button's name as the Controller page shows it.
const char* snes_button_label(const LauncherModel* m, int b) {
  // The profile's own button names win; a missing table, a short table or a null entry falls back
  // to the SNES name. The model must not be null.
  const LauncherSystemProfile* pr = m->profile;
  if (pr && pr->pad_buttons && b < pr->pad_button_count && pr->pad_buttons[b]) return pr->pad_buttons[b];
  return b < 12 ? kButtonNames[b] : "?";
}

// Lines of a text file split at LF, with leading blanks/tabs and trailing
// blanks, tabs and CRs removed; empty lines dropped.
std::vector<std::string> read_lines(const char* path) {
  std::vector<std::string> out;
  uint8_t* data = nullptr;
  size_t size = 0;
  // An unreadable file gives no lines, so callers end up with their defaults rather than an error.
  if (!lm_read_whole_file(path, &data, &size)) return out;
  std::string text(reinterpret_cast<char*>(data), size);
  std::free(data);
  size_t pos = 0;
  // The <= lets a last line without LF be taken; pos then becomes size + 1, which ends the loop.
  // Text that ends in LF yields one more empty piece, dropped below.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
    size_t a = 0;
    while (a < line.size() && (line[a] == ' ' || line[a] == '\t')) ++a;
    size_t b = line.size();
    while (b > a && (line[b - 1] == ' ' || line[b - 1] == '\t' || line[b - 1] == '\r')) --b;
    line = line.substr(a, b - a);
    // Callers look at line[0] without a length check, so an empty line must not get into the
    // result.
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

std::string rtrim_bt(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}
std::string ltrim_bt(std::string s) {
  size_t a = 0;
  while (a < s.size() && (s[a] == ' ' || s[a] == '\t')) ++a;
  return s.substr(a);
}

// Section name of a header line ("[name]"), or false when the line is none.
bool header_name(const std::string& line, std::string* name) {
  if (line.empty() || line[0] != '[') return false;
  // For "[KeyMap]" the bracket is at 7, so six characters from index 1 give "KeyMap". Without a
  // closing bracket the rest of the line is the name.
  size_t close = line.find(']');
  *name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  return true;
}

// Only the value goes through lm_ini_safe here. A section built from outside text has to be
// cleaned by its maker, as controller_section does.
void write_kv(const char* section, const char* key, const std::string& value) {
  launcher_ini_kv_write(config_path(), section, key, lm_ini_safe(value.c_str()).c_str());
}

// Reads and writes both build the section name here, so a GUID that lm_ini_safe alters is still
// found again under the same name.
std::string controller_section(const char* guid) { return "Controller." + lm_ini_safe(guid); }

// Sets every hotkey label to its default first, then overlays the [KeyMap] lines, so a key missing
// from the file shows its default. The scan does not stop at a match: if a key occurs twice, the
// later line wins, as in launcher_hotkey_chord_text.
void read_keymap(LauncherModel* m) {
  for (int r = 0; r < 18; ++r) set_label(m->hotkey_labels[r], kHotkeyDef[r]);
  bool in = false;
  for (const std::string& line : read_lines(config_path())) {
    if (line[0] == '#') continue;
    std::string name;
    if (header_name(line, &name)) {
      in = strcasecmp(name.c_str(), "KeyMap") == 0;
      continue;
    }
    if (!in) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = rtrim_bt(line.substr(0, eq));
    std::string value = ltrim_bt(line.substr(eq + 1));
    // A '#' starts a trailing comment, so "Ctrl+R  # reset" becomes "Ctrl+R" once the blanks left
    // before the mark are trimmed as well.
    size_t hash = value.find('#');
    if (hash != std::string::npos) value = value.substr(0, hash);
    value = rtrim_bt(value);
    for (int r = 0; r < 18; ++r) {
      if (strcasecmp(key.c_str(), kHotkeyKey[r]) != 0) continue;
      if (value.empty() || strcasecmp(value.c_str(), "None") == 0 || strcasecmp(value.c_str(), "(unbound)") == 0)
        set_label(m->hotkey_labels[r], "(unbound)");
      else
        set_label(m->hotkey_labels[r], value.c_str());
    }
  }
}

}  // namespace

// Finds one row's chord as text by the same rules as read_keymap, but from a path the caller
// gives. A row out of range leaves an empty string. A key present with no value also gives an
// empty string, which launcher_hotkey_chord_parse treats as unbound.
void launcher_hotkey_chord_text(const char* config_path, int row, char* out, size_t cap) {
  if (!out || cap == 0) return;
  out[0] = 0;
  if (row < 0 || row > 17) return;
  std::string value = kHotkeyDef[row][0] ? kHotkeyDef[row] : "None";
  bool in = false;
  for (const std::string& line : read_lines(config_path && *config_path ? config_path : "config.ini")) {
    if (line[0] == '#') continue;
    std::string name;
    if (header_name(line, &name)) {
      in = strcasecmp(name.c_str(), "KeyMap") == 0;
      continue;
    }
    size_t eq = line.find('=');
    if (!in || eq == std::string::npos || strcasecmp(rtrim_bt(line.substr(0, eq)).c_str(), kHotkeyKey[row]) != 0)
      continue;
    value = ltrim_bt(line.substr(eq + 1));
    size_t hash = value.find('#');
    if (hash != std::string::npos) value = value.substr(0, hash);
    value = rtrim_bt(value);
  }
  lm_copy_str(out, cap, value.c_str());
}

// Strips modifier prefixes in any order and case, then looks the rest up as an SDL key name:
// "Ctrl+Shift+P" gives SDLK_p with KMOD_CTRL | KMOD_SHIFT. An unbound, empty or unknown name
// returns false and leaves both outputs untouched.
bool launcher_hotkey_chord_parse(const char* text, int* key, int* modifiers) {
  if (!text) return false;
  int mods = 0;
  static const struct {
    const char* prefix;
    int mod;
  } kPrefixes[] = {{"Ctrl+", KMOD_CTRL}, {"Alt+", KMOD_ALT}, {"Shift+", KMOD_SHIFT}};
  // Passes repeat until one strips nothing, because the prefixes may stand in another order than
  // the table: "Shift+Ctrl+P" loses Shift in the first pass and Ctrl in the second.
  for (bool more = true; more;) {
    more = false;
    for (const auto& p : kPrefixes) {
      size_t n = std::strlen(p.prefix);
      // A prefix counts only when something follows it. A bare "Ctrl+" stays whole and fails the
      // key name lookup instead of leaving an empty name.
      if (strncasecmp(text, p.prefix, n) == 0 && text[n]) {
        mods |= p.mod;
        text += n;
        more = true;
      }
    }
  }
  if (!*text || strcasecmp(text, "None") == 0 || strcasecmp(text, "(unbound)") == 0) return false;
  SDL_Keycode k = SDL_GetKeyFromName(text);
  if (k == SDLK_UNKNOWN) return false;
  if (key) *key = static_cast<int>(k);
  if (modifiers) *modifiers = mods;
  return true;
}

// Each modifier group must be held exactly when the chord names it, and either side's key will do.
// Ctrl+R matches left Ctrl with R, but not Ctrl+Shift+R. Num Lock and Caps Lock are in none of the
// groups, so they make no difference. Key 0 stands for an unbound chord and matches nothing.
bool launcher_hotkey_chord_matches(int chord_key, int chord_modifiers, int key, int modifiers) {
  if (chord_key == 0 || key != chord_key) return false;
  for (int group : {KMOD_CTRL, KMOD_ALT, KMOD_SHIFT})
    if (((chord_modifiers & group) != 0) != ((modifiers & group) != 0)) return false;
  return true;
}

// F11 with any modifiers, and Return with Alt, count whatever the config says; the configured
// chord comes on top of these two.
bool launcher_fullscreen_key(int key, int modifiers, int bound_key, int bound_modifiers) {
  if (key == SDLK_F11 || (key == SDLK_RETURN && (modifiers & KMOD_ALT))) return true;
  return launcher_hotkey_chord_matches(bound_key, bound_modifiers, key, modifiers);
}

// Tells a key capture whether a key is taken by the fullscreen toggle, and writes a message for
// the user into why. When the result is false, why is left untouched. The chord is read from the
// config on each call, so a hotkey just changed applies at once.
bool launcher_binds_key_kept_by_game(int key, int modifiers, char* why, size_t cap) {
  char chord[64] = "";
  int bound_key = 0, bound_mods = 0;
  launcher_hotkey_chord_text(config_path(), kHotkeyFullscreen, chord, sizeof chord);
  // Key 0 makes the later match fail, so an unbound or unreadable chord leaves only the built-in
  // F11 and Alt+Enter reserved.
  if (!launcher_hotkey_chord_parse(chord, &bound_key, &bound_mods)) bound_key = bound_mods = 0;
  // A modifier key of a fullscreen chord (Alt of Alt+Enter, or one of the
  // bound chord's) would hold its button while the chord toggles: the first
  // key a capture sees of Alt+Enter is Alt.
  int group = (key == SDLK_LALT || key == SDLK_RALT)       ? KMOD_ALT
              : (key == SDLK_LCTRL || key == SDLK_RCTRL)   ? KMOD_CTRL
              : (key == SDLK_LSHIFT || key == SDLK_RSHIFT) ? KMOD_SHIFT
                                                           : 0;
  if (group && (group == KMOD_ALT || (bound_key && (bound_mods & group)))) {
    // Alt is refused in every case because Alt+Enter is built in. Ctrl or Shift is refused only
    // when the bound chord uses it: with "Ctrl+F" bound, left Ctrl is refused and the message
    // names Ctrl+F.
    const char* chord_name = group == KMOD_ALT ? "Alt+Enter" : chord;
    std::snprintf(why, cap, "%s is part of %s, which toggles fullscreen in the game window, so no button can use it: "
                  "choose another key.", SDL_GetKeyName(key), chord_name);
    return true;
  }
  if (!launcher_fullscreen_key(key, modifiers, bound_key, bound_mods)) return false;
  const char* name = key == SDLK_F11 ? "F11" : (key == SDLK_RETURN && (modifiers & KMOD_ALT)) ? "Alt+Enter" : chord;
  std::snprintf(why, cap, "%s toggles fullscreen in the game window, so no button can use it: choose another key.",
                name);
  return true;
}

const char* launcher_button_name(int index) { return (index >= 0 && index < 12) ? kButtonNames[index] : "?"; }
const char* launcher_hotkey_name(int row) { return (row >= 0 && row < 18) ? kHotkeyNames[row] : "?"; }

void launcher_key_label(int code, char* out) {
  static const char* const kMouseNames[5] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};
  // Mouse buttons have codes just above SDL's scancodes, which end below SDL_NUM_SCANCODES (512),
  // so both kinds fit in one integer: 515 is index 2, "Mouse3".
  if (code >= 513 && code <= 517) {
    set_label(out, kMouseNames[code - 513]);
    return;
  }
  // These codes are scancodes, that is key positions, unlike hotkeys, which are stored by keycode
  // name. Zero, a negative code or a scancode without a name is shown as "(unbound)".
  const char* name = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) : "";
  set_label(out, (name && *name) ? name : "(unbound)");
}

// ---- SNES controller layouts ----

int snes_profile_get(const char* guid, const char* key, char* out, int out_size) {
  if (out && out_size > 0) out[0] = 0;
  if (!guid || !*guid || !out || out_size <= 0) return 0;
  std::string want = controller_section(guid);
  bool in = false;
  for (const std::string& line : read_lines(config_path())) {
    if (line[0] == '#' || line[0] == ';') continue;
    std::string name;
    if (header_name(line, &name)) {
      in = strcasecmp(name.c_str(), want.c_str()) == 0;
      continue;
    }
    if (!in) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string k = rtrim_bt(ltrim_bt(line.substr(0, eq)));
    if (strcasecmp(k.c_str(), key) != 0) continue;
    std::string v = rtrim_bt(ltrim_bt(line.substr(eq + 1)));
    lm_copy_str(out, static_cast<size_t>(out_size), v.c_str());
    return out[0] ? 1 : 0;
  }
  return 0;
}

// Fills all twelve positions in config order, not display order; kSnesUiToGamepadConfig converts
// between them. player_index 1 reads ControlsP2, any other value Controls. Unlike the hotkey scan,
// this one returns at the first matching line.
void snes_gamepad_read_config_order(int player_index, char list[12][48]) {
  // Defaults go in first, so a short list keeps them at its end: three items in the file replace
  // positions 0 to 2 and leave 3 to 11 as they are here.
  for (int i = 0; i < 12; ++i) lm_copy_str(list[i], 48, kSnesGamepadDefaultControls[i]);
  const char* want = player_index == 1 ? "ControlsP2" : "Controls";
  bool in = false;
  for (const std::string& line : read_lines(config_path())) {
    if (line[0] == '#') continue;
    std::string name;
    if (header_name(line, &name)) {
      in = strcasecmp(name.c_str(), "GamepadMap") == 0;
      continue;
    }
    if (!in) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (strcasecmp(rtrim_bt(line.substr(0, eq)).c_str(), want) != 0) continue;
    std::string value = line.substr(eq + 1);
    size_t hash = value.find('#');
    if (hash != std::string::npos) value = value.substr(0, hash);
    int pos = 0;
    size_t start = 0;
    // An empty item between commas is stored as "", meaning unbound, and still takes up its
    // position. "DpadUp, , DpadLeft" thus unbinds position 1 without moving DpadLeft. Items past
    // the twelfth are ignored.
    while (pos < 12) {
      size_t comma = value.find(',', start);
      std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      item = ltrim_bt(item);
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t' || item.back() == '\r')) item.pop_back();
      lm_copy_str(list[pos++], 48, item.c_str());
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return;
  }
}

namespace {
std::string join_list(char list[12][48]) {
  std::string v;
  for (int i = 0; i < 12; ++i) {
    if (i) v += ", ";
    v += list[i];
  }
  // Twelve names of at most 47 characters and eleven separators of 2 come to 586, within this
  // limit. The limit itself equals what the 768-byte buffer in
  // launcher_binds_apply_snes_pad_profile can hold with its terminator.
  if (v.size() > 767) v.resize(767);
  return v;
}
}  // namespace

void snes_gamepad_write_config_order(int player_index, char list[12][48]) {
  write_kv("GamepadMap", player_index == 1 ? "ControlsP2" : "Controls", join_list(list));
}

void snes_gamepad_reset_player(int player_index) {
  char list[12][48];
  for (int i = 0; i < 12; ++i) lm_copy_str(list[i], 48, kSnesGamepadDefaultControls[i]);
  snes_gamepad_write_config_order(player_index, list);
}

// Turns a config name into display text, ignoring case. Lb and L1 are two spellings of one label,
// as are Rb and R1. A name not in the table, such as "A", is shown as it stands.
void snes_gamepad_label(const char* name, char* out) {
  static const char* const kMap[][2] = {{"DpadUp", "D-Pad Up"},       {"DpadDown", "D-Pad Down"},
                                        {"DpadLeft", "D-Pad Left"},   {"DpadRight", "D-Pad Right"},
                                        {"Back", "Back"},             {"Guide", "Guide"},
                                        {"Start", "Start"},           {"Lb", "L1"},
                                        {"L1", "L1"},                 {"Rb", "R1"},
                                        {"R1", "R1"},                 {"L2", "L2"},
                                        {"R2", "R2"},                 {"L3", "L3"},
                                        {"R3", "R3"}};
  if (!name || !*name) {
    set_label(out, "(unbound)");
    return;
  }
  for (auto& e : kMap)
    if (strcasecmp(name, e[0]) == 0) {
      set_label(out, e[1]);
      return;
    }
  set_label(out, name);
}

// Binds one display button to a controller element: type 0 clears it, type 1 takes a button index,
// and type 2 takes an axis. Only the two triggers are accepted as axes, and only with a
// non-negative direction; anything else returns without changing the binding.
void snes_gamepad_set_button(LauncherModel* m, int player_index, int ui_button, int type, int code, int direction) {
  if (!m || ui_button < 0 || ui_button > 11 || player_index < 0 || player_index > 1) return;
  // Indexed by SDL's game controller button number, so the order must stay as SDL defines it: code
  // 9, the left shoulder, gives "Lb".
  static const char* const kButtons[15] = {"A",  "B",  "X",  "Y",      "Back",     "Guide",    "Start",    "L3",
                                           "R3", "Lb", "Rb", "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};
  const char* name = nullptr;
  // An empty name means unbind, while null means the input cannot be stored, so the two must stay
  // distinct.
  if (type == 0) name = "";
  else if (type == 1 && code >= 0 && code < 15) name = kButtons[code];
  else if (type == 2 && direction >= 0 && code == SDL_CONTROLLER_AXIS_TRIGGERLEFT) name = "L2";
  else if (type == 2 && direction >= 0 && code == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) name = "R2";
  if (!name) return;
  char list[12][48];
  // The config holds the layout as a single line, so the whole list is read, one position replaced
  // and all twelve written back. The first change therefore also writes out positions that were
  // still at their defaults.
  snes_gamepad_read_config_order(player_index, list);
  lm_copy_str(list[kSnesUiToGamepadConfig[ui_button]], 48, name);
  snes_gamepad_write_config_order(player_index, list);
  snes_gamepad_label(name, m->pad_labels[player_index][ui_button]);
}

namespace {
// Shared gate of the SNES controller profile functions: exact SNES profile, player 1 or 2 and, if
// asked, a GUID, since the GUID names the profile's section.
bool snes_player_ok(LauncherModel* m, int player, bool need_guid) {
  if (!is_snes_profile(m) || player < 1 || player > 2) return false;
  return !need_guid || m->settings.Guid[player - 1][0];
}
}  // namespace

// Loads the profile stored for the player's controller. Its Controls line is copied over the
// player's line in [GamepadMap]; a controller without one leaves the current layout in place.
void launcher_binds_apply_snes_pad_profile(LauncherModel* m, int player) {
  if (!snes_player_ok(m, player, true)) return;
  const char* guid = m->settings.Guid[player - 1];
  char buf[768];
  if (snes_profile_get(guid, "Controls", buf, sizeof buf))
    write_kv("GamepadMap", player == 1 ? "Controls" : "ControlsP2", buf);
  char dz[16];
  // The deadzone is 10 when the profile has none; a stored value is held to 0 to 100, so "150"
  // becomes 100.
  int v = 10;
  if (snes_profile_get(guid, "Deadzone", dz, sizeof dz)) v = std::clamp(std::atoi(dz), 0, 100);
  m->settings.Deadzone[player - 1] = v;
  char name[64];
  if (snes_profile_get(guid, "Name", name, sizeof name)) lm_copy_str(m->pad_profile_names[player - 1], 64, name);
  // Comes last because it reads the labels back from the [GamepadMap] line written above.
  reload_player_display(m, player);
}

// The reverse of applying a profile: the player's current [GamepadMap] layout is copied to the
// controller's section, with the deadzone clamped to the same 0 to 100.
void launcher_binds_save_snes_gamepad(LauncherModel* m, int player) {
  if (!snes_player_ok(m, player, true)) return;
  std::string sec = controller_section(m->settings.Guid[player - 1]);
  char list[12][48];
  snes_gamepad_read_config_order(player - 1, list);
  write_kv(sec.c_str(), "Controls", join_list(list));
  write_kv(sec.c_str(), "Deadzone", std::to_string(std::clamp(m->settings.Deadzone[player - 1], 0, 100)));
  // An empty name is not written, so a name already stored in the section survives the save.
  if (m->pad_profile_names[player - 1][0]) write_kv(sec.c_str(), "Name", m->pad_profile_names[player - 1]);
}

void launcher_binds_delete_snes_gamepad(LauncherModel* m, int player) {
  if (!snes_player_ok(m, player, true)) return;
  std::string sec = controller_section(m->settings.Guid[player - 1]);
  // snes_profile_get reports a blank value as absent, so after these writes
  // launcher_binds_snes_profile_exists returns 0. The player's layout in [GamepadMap] is not
  // touched and stays in use.
  write_kv(sec.c_str(), "Controls", "");
  write_kv(sec.c_str(), "Name", "");
  write_kv(sec.c_str(), "NameCustom", "0");
  write_kv(sec.c_str(), "Deadzone", "");
}

void launcher_binds_rename_snes_gamepad(LauncherModel* m, int player, const char* name) {
  if (!snes_player_ok(m, player, true) || !name || !*name) return;
  std::string safe = lm_ini_safe(name);
  std::string sec = controller_section(m->settings.Guid[player - 1]);
  write_kv(sec.c_str(), "Name", safe);
  // NameCustom is set to 1 by a rename and back to 0 when the profile is deleted; an ordinary save
  // leaves it alone.
  write_kv(sec.c_str(), "NameCustom", "1");
  lm_copy_str(m->pad_profile_names[player - 1], 64, safe.c_str());
}

int launcher_binds_snes_profile_exists(LauncherModel* m, int player) {
  if (!snes_player_ok(m, player, true)) return 0;
  char buf[64];
  // The buffer may cut a long Controls list short, which does not matter because only its presence
  // counts. Either a layout or a name makes a profile; a deadzone alone does not.
  if (snes_profile_get(m->settings.Guid[player - 1], "Controls", buf, sizeof buf)) return 1;
  return snes_profile_get(m->settings.Guid[player - 1], "Name", buf, sizeof buf);
}

// Works in two passes: first it gives a controller to each player set to use one but without a
// GUID, then it fills in the controller names. Player indexes count from 0 here, hence the p + 1
// when a profile is applied.
void launcher_binds_hydrate_snes_pad_names(LauncherModel* m, const LauncherGamepadInfo* pads, int pad_count) {
  if (!is_snes_profile(m)) return;
  LauncherSettings& s = m->settings;
  if (pads && pad_count > 0) {
    for (int p = 0; p < 2; ++p) {
      int other = 1 - p;
      if (s.Source[p] != 2 || s.Guid[p][0]) continue;
      for (int i = 0; i < pad_count; ++i) {
        if (!pads[i].guid[0]) continue;
        // Skips a pad the other player already holds, compared by GUID, so one device is not given
        // to both.
        if (s.Source[other] == 2 && std::strcmp(pads[i].guid, s.Guid[other]) == 0) continue;
        launcher_model_set_source(m, p, 2, pads[i].instance_id, pads[i].name, pads[i].guid);
        launcher_binds_apply_snes_pad_profile(m, p + 1);
        break;
      }
    }
  }
  for (int p = 0; p < 2; ++p) {
    if (s.Source[p] != 2 || !s.Guid[p][0]) continue;
    char name[64];
    // A name stored in the profile wins over the one the device reports, which keeps the user's
    // renames; the device name is only the fallback.
    if (snes_profile_get(s.Guid[p], "Name", name, sizeof name)) {
      lm_copy_str(m->pad_profile_names[p], 64, name);
    } else if (pads) {
      for (int i = 0; i < pad_count; ++i)
        if (std::strcmp(pads[i].guid, s.Guid[p]) == 0) {
          lm_copy_str(m->pad_profile_names[p], 64, pads[i].name);
          m->pad_device[p] = pads[i].instance_id;
          break;
        }
    }
  }
}

// ---- facade ----

void launcher_binds_load(LauncherModel* m, const char* config, const char* keybinds) {
  // The facade keeps its own copies: the caller's texts may go before the
  // stores are used again.
  static std::string s_config, s_keybinds;
  s_config = config ? config : "";
  s_keybinds = keybinds ? keybinds : "";
  // The globals point into the static strings, so they have to be taken again after each
  // assignment, which may move the text. They stay null when the caller passed null, and
  // config_path then uses its default.
  g_launcher_config_path = config ? s_config.c_str() : nullptr;
  g_launcher_keybinds_path = keybinds ? s_keybinds.c_str() : nullptr;
  // The keyboard store opens the binding file named by the descriptor (the
  // file the game reads); without one it falls back to its own default.
  if (launcher_console_of(m) == LauncherConsole::snes) lantrel_keybinds_init(keybinds);
  if (!m) return;
  // The refreshes run after the paths are set and the keyboard store is opened, because the labels
  // are built from both.
  launcher_binds_refresh(m);
  launcher_binds_refresh_camera(m);
  read_keymap(m);
}

void launcher_binds_refresh(LauncherModel* m) {
  // Covers the eight players another console may have; for the SNES branch reload_player_display
  // ignores those above 2.
  for (int p = 1; p <= 8; ++p) reload_player_display(m, p);
}

namespace {

// The binding table of the module serving the model's console (null for
// this program's SNES branch, and for another console no module serves).
const LauncherConsoleBinds* console_table(const LauncherModel* m) {
  // The null result for SNES is what turns the forwarding functions below into no-ops there: they
  // test the table and the callback before calling.
  return launcher_console_of(m) == LauncherConsole::snes ? nullptr : launcher_extensions_console_binds(m);
}

}  // namespace

void reload_player_display(LauncherModel* m, int player) {
  if (m && launcher_console_of(m) != LauncherConsole::snes) {
    const LauncherConsoleBinds* c = console_table(m);
    if (c && c->player_display && player >= 1 && player <= 8) c->player_display(m, player);
    return;
  }
  if (!m || player < 1 || player > 2) return;
  // The keyboard labels are filled for GBA as well, with ten buttons; the pad labels further down
  // are for the exact SNES profile only, since the [GamepadMap] layout is its own.
  int n = snes_button_count(m);
  for (int b = 0; b < n; ++b)
    launcher_key_label(lantrel_keybinds_get_button(player, kb_row(m, b)), m->key_labels[player - 1][b]);
  if (!is_snes_profile(m)) return;
  char list[12][48];
  snes_gamepad_read_config_order(player - 1, list);
  // The labels are in display order and the list in config order: label 11, Select, comes from
  // position 4, "Back" by default.
  for (int b = 0; b < 12; ++b) snes_gamepad_label(list[kSnesUiToGamepadConfig[b]], m->pad_labels[player - 1][b]);
}

int launcher_binds_second_key(const LauncherModel* m, int player, int button) {
  if (!is_snes_profile(m) || player != 1 || button < 0 || button >= snes_button_count(m)) return 0;
  int32_t binds[kKeybindRows];
  // keybinds_second_key gets the whole row array rather than one key, so every row is copied,
  // including those the page does not show.
  for (int r = 0; r < kKeybindRows; ++r) binds[r] = lantrel_keybinds_get_button(1, r);
  return keybinds_second_key(binds, kb_row(m, button));
}

// Binds a key or mouse code to a button. Player and button are checked, then other consoles get
// the call through their table. In the SNES branch the change goes to the store, is saved and is
// shown at once.
void launcher_binds_set_button(LauncherModel* m, int player, int button, int code) {
  if (!m || player < 1 || player > 8 || button < 0) return;
  if (launcher_console_of(m) != LauncherConsole::snes) {
    const LauncherConsoleBinds* c = console_table(m);
    if (c && c->set_button) c->set_button(m, player, button, code);
    return;
  }
  if (player > 2) return;
  int n = snes_button_count(m);
  if (button < 0 || button >= n) return;
  // A key is one button's: taken from another button of the player, it
  // leaves that button the key this one had (the two swap), and says so.
  int32_t had = lantrel_keybinds_get_button(player, kb_row(m, button));
  // Cleared on each valid call, so a message about an earlier swap does not stay beside a new
  // binding.
  m->bind_note[0] = 0;
  // With A on Z and B on X, setting A to X gives B the Z and notes "X was B's key: B now has Z."
  // If A had no key, B becomes unbound. Clearing a button (code 0) skips the loop, as many buttons
  // may be unbound together. Only buttons this console shows are searched.
  for (int b = 0; b < n && code > 0; ++b) {
    if (b == button || lantrel_keybinds_get_button(player, kb_row(m, b)) != code) continue;
    lantrel_keybinds_set_button(player, kb_row(m, b), had);
    launcher_key_label(had, m->key_labels[player - 1][b]);
    char key[32];
    launcher_key_label(code, key);
    if (had > 0)
      std::snprintf(m->bind_note, sizeof m->bind_note, "%s was %s's key: %s now has %s.", key,
                    snes_button_label(m, b), snes_button_label(m, b), m->key_labels[player - 1][b]);
    else
      std::snprintf(m->bind_note, sizeof m->bind_note, "%s was %s's key: %s is now unbound.", key,
                    snes_button_label(m, b), snes_button_label(m, b));
  }
  // Written after the loop, which still has to compare the other buttons with their old keys. One
  // save then covers both sides of a swap.
  lantrel_keybinds_set_button(player, kb_row(m, button), code);
  lantrel_keybinds_save();
  launcher_key_label(code, m->key_labels[player - 1][button]);
}

// Translates the store's answer from a row back to a display button. The result is -1 when there
// is no owner, and also when the owning row is not shown on this console, such as row 2 on GBA.
int launcher_binds_key_owner(const LauncherModel* m, int player, int button) {
  if (!m || launcher_console_of(m) != LauncherConsole::snes || player < 1 || player > 2) return -1;
  int n = snes_button_count(m);
  if (button < 0 || button >= n) return -1;
  int32_t binds[kKeybindRows];
  for (int r = 0; r < kKeybindRows; ++r) binds[r] = lantrel_keybinds_get_button(player, r);
  int row = keybinds_key_owner(binds, kb_row(m, button));
  for (int b = 0; b < n && row >= 0; ++b)
    if (kb_row(m, b) == row) return b;
  return -1;
}

void launcher_binds_set_button_slot(LauncherModel* m, int player, int button, int slot, int code) {
  if (!m || player < 1 || player > 8) return;
  // Two-slot keyboards belong to other consoles.
  const LauncherConsoleBinds* c = console_table(m);
  if (c && c->set_button_slot) c->set_button_slot(m, player, button, slot, code);
}

void launcher_binds_set_pad_button(LauncherModel* m, int player, int button, int type, int element, int direction) {
  if (!m || player < 1 || player > 8) return;
  // Controller elements are stored only for the exact SNES profile; for other profiles the call
  // does nothing.
  if (is_snes_profile(m) && player <= 2) snes_gamepad_set_button(m, player - 1, button, type, element, direction);
}

void launcher_binds_set_field(LauncherModel* m, int player, int field, int slot, int kind, int code) {
  const LauncherConsoleBinds* c = console_table(m);
  if (c && c->set_field) c->set_field(m, player, field, slot, kind, code);
}

void launcher_binds_set_camera(LauncherModel* m, int slot, int code) {
  const LauncherConsoleBinds* c = console_table(m);
  if (c && c->set_camera) c->set_camera(m, slot, code);
}

void launcher_binds_refresh_camera(LauncherModel* m) {
  const LauncherConsoleBinds* c = console_table(m);
  if (c && c->refresh_camera) c->refresh_camera(m);
}

void launcher_binds_reset_camera(LauncherModel* m) {
  const LauncherConsoleBinds* c = console_table(m);
  if (c && c->reset_camera) c->reset_camera(m);
}

void launcher_binds_set_zapper(LauncherModel* m, int mouse, int crosshair) {
  const LauncherConsoleBinds* c = console_table(m);
  if (c && c->set_zapper) c->set_zapper(m, mouse, crosshair);
}

void launcher_binds_save_psx_keyboard(LauncherModel* m, int player) {
  const LauncherConsoleBinds* c = console_table(m);
  if (c && c->save_keyboard && launcher_console_of(m) == LauncherConsole::psx) c->save_keyboard(m, player);
}

// Writes the chord as text that launcher_hotkey_chord_parse can read back. Key 0, or a key SDL has
// no name for, stores "None" and shows "(unbound)".
void launcher_binds_set_hotkey(LauncherModel* m, int row, int key, int modifiers) {
  if (!m || row < 0 || row > 17) return;
  std::string value = "None", label = "(unbound)";
  if (key != 0) {
    const char* name = SDL_GetKeyName(static_cast<SDL_Keycode>(key));
    if (name && *name) {
      std::string chord;
      // Either side's modifier sets the group, so right Ctrl with R is stored as "Ctrl+R".
      if (modifiers & KMOD_CTRL) chord += "Ctrl+";
      if (modifiers & KMOD_ALT) chord += "Alt+";
      if (modifiers & KMOD_SHIFT) chord += "Shift+";
      chord += name;
      // 63 characters fit the 64-byte chord buffer in launcher_binds_key_kept_by_game, and 31 fit
      // a 32-byte label.
      value = chord.substr(0, 63);
      label = chord.substr(0, 31);
    }
  }
  write_kv("KeyMap", kHotkeyKey[row], value);
  set_label(m->hotkey_labels[row], label.c_str());
}

void launcher_binds_reset_player(LauncherModel* m, int player) {
  if (m && launcher_console_of(m) != LauncherConsole::snes) {
    const LauncherConsoleBinds* c = console_table(m);
    if (c && c->reset_player && player >= 1 && player <= 8) c->reset_player(m, player);
    return;
  }
  // Resets the keyboard and saves it, then resets the pad layout if this is the SNES profile. The
  // labels are reloaded last, so they show what the stores now hold.
  if (!m || player < 1 || player > 2) return;
  lantrel_keybinds_reset_player(player);
  lantrel_keybinds_save();
  if (is_snes_profile(m)) snes_gamepad_reset_player(player - 1);
  reload_player_display(m, player);
}

// ---- PlayStation and N64 controller assignment ----
// The profile stores are the consoles module's; without it these keep
// nothing.

void launcher_binds_save_psx_gamepad(LauncherModel* m, int player) {
  const LauncherConsoleBinds* c = console_table(m);
  // The console test keeps the call from another console's store, since the same save_pad callback
  // also serves N64. A null model counts as SNES and so ends here too.
  if (launcher_console_of(m) == LauncherConsole::psx && c && c->save_pad) c->save_pad(m, player);
}
void launcher_binds_save_n64_gamepad(LauncherModel* m, int player) {
  const LauncherConsoleBinds* c = console_table(m);
  if (launcher_console_of(m) == LauncherConsole::n64 && c && c->save_pad) c->save_pad(m, player);
}
void launcher_binds_rename_psx_gamepad(LauncherModel* m, int player, const char* name) {
  const LauncherConsoleBinds* c = console_table(m);
  if (launcher_console_of(m) == LauncherConsole::psx && c && c->rename_pad) c->rename_pad(m, player, name);
}
void launcher_binds_rename_n64_gamepad(LauncherModel* m, int player, const char* name) {
  const LauncherConsoleBinds* c = console_table(m);
  if (launcher_console_of(m) == LauncherConsole::n64 && c && c->rename_pad) c->rename_pad(m, player, name);
}
void launcher_binds_delete_psx_gamepad(LauncherModel* m, int player) {
  const LauncherConsoleBinds* c = console_table(m);
  if (launcher_console_of(m) == LauncherConsole::psx && c && c->delete_pad) c->delete_pad(m, player);
}
void launcher_binds_delete_n64_gamepad(LauncherModel* m, int player) {
  const LauncherConsoleBinds* c = console_table(m);
  if (launcher_console_of(m) == LauncherConsole::n64 && c && c->delete_pad) c->delete_pad(m, player);
}
void launcher_binds_apply_psx_pad_profile(LauncherModel* m, int player_index) {
  const LauncherConsoleBinds* c = console_table(m);
  if (launcher_console_of(m) == LauncherConsole::psx && c && c->apply_pad) c->apply_pad(m, player_index);
}
void launcher_binds_hydrate_psx_pad_names(LauncherModel* m) {
  const LauncherConsoleBinds* c = console_table(m);
  if (launcher_console_of(m) == LauncherConsole::psx && c && c->pad_names) c->pad_names(m);
}
void launcher_binds_sync_psx_pad_sources(LauncherModel* m, const LauncherGamepadInfo* pads, int count) {
  const LauncherConsoleBinds* c = console_table(m);
  if (launcher_console_of(m) == LauncherConsole::psx && c && c->pads_seen) c->pads_seen(m, pads, count);
}
void launcher_binds_prepare_psx_launch(LauncherModel* m, const LauncherGamepadInfo* pads, int count) {
  const LauncherConsoleBinds* c = console_table(m);
  // Passes on the pads present at launch; without a module or this callback, the launch goes on
  // with nothing prepared.
  if (launcher_console_of(m) == LauncherConsole::psx && c && c->prepare_launch) c->prepare_launch(m, pads, count);
}
int launcher_binds_psx_known_count() {
  // The known-controller queries take no model, so they ask for the module's table directly
  // instead of through console_table. Without a module the count is 0.
  const LauncherConsoleBinds* c = launcher_extensions_console_table();
  return c && c->known_count ? c->known_count() : 0;
}
int launcher_binds_psx_known_at(int index, char* guid, int guid_size, char* name, int name_size) {
  const LauncherConsoleBinds* c = launcher_extensions_console_table();
  return c && c->known_at ? c->known_at(index, guid, guid_size, name, name_size) : 0;
}
int launcher_binds_psx_name_is_custom(const char* guid) {
  const LauncherConsoleBinds* c = launcher_extensions_console_table();
  // An empty GUID names no controller and is answered with 0 before the module is asked.
  return guid && *guid && c && c->name_is_custom ? c->name_is_custom(guid) : 0;
}

// Accessory ports are the consoles module's: none without it.
int launcher_model_pak_ports(const LauncherModel* m) {
  const LauncherConsoleBinds* c = launcher_extensions_console_table();
  return m && c ? c->pak_ports(m) : 0;
}

bool launcher_model_tpak_enabled(const LauncherModel* m, int port) {
  const LauncherConsoleBinds* c = launcher_extensions_console_table();
  // False without a model, a module or the callback, so a port nobody serves reads as switched
  // off.
  return m && c && c->pak_enabled && c->pak_enabled(m, port);
}

void launcher_model_toggle_tpak(LauncherModel* m, int port) {
  const LauncherConsoleBinds* c = launcher_extensions_console_table();
  if (m && c && c->toggle_pak) c->toggle_pak(m, port);
}


