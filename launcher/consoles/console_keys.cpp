// The keyboard bindings of the other consoles, behind the core's binding
// calls: each console's own store (console_binds.h) in the file the
// descriptor names, else the file its runtime reads.
#include <cstdint>
#include <cstring>

#include "launcher/consoles/console_binds.h"
#include "launcher/consoles/consoles_module.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_model.h"
#include "launcher/lm_files.h"

namespace {

// Translates a Genesis row as the launcher shows it into the button index of the store. Rows 7, 8
// and 9 map to store entries 8, 9 and 10, and row 10 maps back to entry 7. Reading and writing
// both go through this table; a change applied to one side alone would show one button's key and
// rebind another's.
const int kGenesisUiToStore[12] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 7, 11};

// The console's binding file: the descriptor's path, else its runtime's name.
const char* console_path(const LauncherModel* m) {
  // An empty path counts as not given, so it falls through to the runtime's file name, which is
  // relative to the working directory.
  if (g_launcher_keybinds_path && *g_launcher_keybinds_path) return g_launcher_keybinds_path;
  switch (launcher_console_of(m)) {
    case LauncherConsole::n64: return "input.cfg";
    case LauncherConsole::genesis: return "settings.ini";
    case LauncherConsole::gb: return "runtime_prefs.ini";
    default: return "keybinds.ini";
  }
}

// Writes up to 32 bytes to out, the width of one label row in the model. Kind 0 means the slot
// holds no binding, so its code is not looked at.
void n64_label(const char* path, int input, int slot, char* out) {
  uint32_t kind;
  int32_t code;
  ltl_n64_binds_get(path, 0, input, slot, &kind, &code);
  if (kind == 0)
    lm_copy_str(out, 32, "(unbound)");
  else
    ltl_n64_binds_label(kind, code, out, 32);
}

bool serves(const LauncherModel* m) { return launcher_console_of(m) != LauncherConsole::snes; }

// Rebuilds a player's labels from the store rather than from what was just set, so the setters
// below call it last. Players are numbered from 1. A player beyond the console's keyboard layouts
// keeps the labels already in the model.
void player_display(LauncherModel* m, int player) {
  if (player < 1 || player > 8) return;
  const char* path = console_path(m);
  int p = player - 1;
  char (*k1)[32] = m->key_labels[p];
  char (*k2)[32] = m->key2_labels[p];
  switch (launcher_console_of(m)) {
    case LauncherConsole::psx:
      // Five layouts: player 5 gives p = 4 and passes, player 6 returns here.
      if (p > 4) return;
      for (int r = 0; r < 24; ++r) {
        launcher_key_label(ltl_psx_binds_get_slot(path, p, r, 0), k1[r]);
        launcher_key_label(ltl_psx_binds_get_slot(path, p, r, 1), k2[r]);
      }
      break;
    case LauncherConsole::nes:
      if (p > 3) return;
      // One key per button, so the second label column is left untouched.
      for (int r = 0; r < 8; ++r) launcher_key_label(ltl_nes_binds_get(path, p, r), k1[r]);
      break;
    case LauncherConsole::n64:
      if (p > 0) return;  // one keyboard layout
      // The comma keeps both calls in the loop body: slot 0 fills the first column and slot 1 the
      // second.
      for (int i = 0; i < 18; ++i) n64_label(path, i, 0, k1[i]), n64_label(path, i, 1, k2[i]);
      break;
    case LauncherConsole::genesis:
      if (p > 3) return;
      // Labels are stored by launcher row but read by store index: row 7 shows entry 8, row 10
      // shows entry 7.
      for (int b = 0; b < 12; ++b) launcher_key_label(ltl_genesis_binds_get_key(path, p, kGenesisUiToStore[b]), k1[b]);
      break;
    case LauncherConsole::gb:
      if (p > 0) return;
      for (int a = 0; a < 8; ++a) {
        launcher_key_label(ltl_gb_binds_get_slot(path, a, 0), k1[a]);
        launcher_key_label(ltl_gb_binds_get_slot(path, a, 1), k2[a]);
      }
      break;
    case LauncherConsole::snes: break;
  }
}

// Writes one key to the store, then reads the player's labels back. Game Boy and N64 have a single
// keyboard layout, so a write for any player but the first is dropped.
void set_button(LauncherModel* m, int player, int button, int code) {
  if (player < 1 || player > 8 || button < 0) return;
  const char* path = console_path(m);
  switch (launcher_console_of(m)) {
    case LauncherConsole::psx: ltl_psx_binds_set(path, player - 1, button, code); break;
    case LauncherConsole::nes: ltl_nes_binds_set(path, player - 1, button, code); break;
    case LauncherConsole::genesis:
      // The bound must be checked before the lookup, as the table has 12 entries.
      if (button < 12) ltl_genesis_binds_set_key(path, player - 1, kGenesisUiToStore[button], code);
      break;
    case LauncherConsole::gb:
      if (player == 1) ltl_gb_binds_set(path, button, code);
      break;
    case LauncherConsole::n64:
      // The N64 store keeps a kind beside the code. A code of 0 clears slot 0 as kind 0, code -1,
      // which n64_label shows as "(unbound)"; a code of 4 is stored as kind 1, code 4.
      if (player == 1) ltl_n64_binds_set(path, 0, button, 0, code ? 1 : 0, code ? code : -1);
      break;
    case LauncherConsole::snes: return;
  }
  player_display(m, player);
}

void set_button_slot(LauncherModel* m, int player, int button, int slot, int code) {
  if (player < 1 || player > 8) return;
  // Two-slot keyboards: the PlayStation and Game Boy stores.
  if (launcher_console_of(m) == LauncherConsole::psx)
    ltl_psx_binds_set_slot(console_path(m), player - 1, button, slot, code);
  else if (launcher_console_of(m) == LauncherConsole::gb && player == 1)
    ltl_gb_binds_set_slot(console_path(m), button, slot, code);
  else
    return;
  // Reached after a slot write; the other consoles have returned by now.
  player_display(m, player);
}

// The N64 counterpart of set_button for callers that choose the slot and the kind themselves,
// where set_button writes to slot 0 with kind 0 or 1.
void set_field(LauncherModel* m, int player, int field, int slot, int kind, int code) {
  if (launcher_console_of(m) != LauncherConsole::n64 || player != 1) return;
  // A negative kind becomes 0, unbound. Cast directly, -1 would turn into 4294967295.
  ltl_n64_binds_set(console_path(m), 0, field, slot, kind < 0 ? 0 : static_cast<uint32_t>(kind), code);
  player_display(m, player);
}

// Restores one player's keys and shows them again. The Game Boy and N64 resets take no player, so
// without the check for player 1 a reset of player 2 would wipe player 1's keys.
void reset_player(LauncherModel* m, int player) {
  if (player < 1 || player > 8) return;
  const char* path = console_path(m);
  switch (launcher_console_of(m)) {
    case LauncherConsole::psx: ltl_psx_binds_reset(path, player - 1); break;
    case LauncherConsole::nes: ltl_nes_binds_reset(path, player - 1); break;
    case LauncherConsole::genesis: ltl_genesis_binds_reset(path, player - 1); break;
    case LauncherConsole::gb:
      if (player == 1) ltl_gb_binds_reset(path);
      break;
    case LauncherConsole::n64:
      if (player == 1) ltl_n64_binds_reset_device(path, 0);
      break;
    case LauncherConsole::snes: return;
  }
  player_display(m, player);
}

// The twelve camera keys belong to the NES binding file as a whole, not to a player, so set_camera
// and reset_camera reload them together.
void refresh_camera(LauncherModel* m) {
  if (launcher_console_of(m) != LauncherConsole::nes) return;
  for (int c = 0; c < 12; ++c) launcher_key_label(ltl_nes_camera_bind_get(console_path(m), c), m->camera_labels[c]);
}

void set_camera(LauncherModel* m, int slot, int code) {
  // Slots 0 to 11 match the twelve labels that refresh_camera fills.
  if (launcher_console_of(m) != LauncherConsole::nes || slot < 0 || slot > 11) return;
  ltl_nes_camera_bind_set(console_path(m), slot, code);
  refresh_camera(m);
}

void reset_camera(LauncherModel* m) {
  if (launcher_console_of(m) != LauncherConsole::nes) return;
  ltl_nes_camera_bind_reset(console_path(m));
  refresh_camera(m);
}

// Ignores the player, since the save takes just the path. Consoles other than the PlayStation get
// no separate save step here.
void save_keyboard(LauncherModel* m, int) {
  if (launcher_console_of(m) == LauncherConsole::psx) ltl_psx_binds_save(console_path(m));
}

void set_zapper(LauncherModel* m, int mouse, int crosshair) {
  // The Zapper switches live in the NES binding file only.
  if (launcher_console_of(m) == LauncherConsole::nes) ltl_nes_zapper_set(console_path(m), mouse, crosshair);
}

}  // namespace

// The table through which the core reaches these consoles. C++ wants designated initialisers in
// the order the struct declares its members, so a new entry must go in its declared place.
const LauncherConsoleBinds kConsoleKeyBinds = {
    .serves = serves,
    .player_display = player_display,
    .set_button = set_button,
    .set_button_slot = set_button_slot,
    .set_field = set_field,
    .reset_player = reset_player,
    .set_camera = set_camera,
    .refresh_camera = refresh_camera,
    .reset_camera = reset_camera,
    .save_keyboard = save_keyboard,
    .set_zapper = set_zapper,
    .pak_ports = consoles_pak_ports,
    .pak_enabled = consoles_pak_enabled,
    .toggle_pak = consoles_toggle_pak,
    .save_pad = consoles_save_pad,
    .rename_pad = consoles_rename_pad,
    .delete_pad = consoles_delete_pad,
    .apply_pad = consoles_apply_pad,
    .pad_names = consoles_pad_names,
    .pads_seen = consoles_pads_seen,
    .prepare_launch = consoles_prepare_launch,
    .known_count = consoles_known_count,
    .known_at = consoles_known_at,
    .name_is_custom = consoles_name_is_custom,
};
