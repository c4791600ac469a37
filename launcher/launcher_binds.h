// One set of binding operations for the views, whatever console the launcher
// serves: keyboard keys, controller elements, hotkey chords and the labels
// the views draw. The SNES branch keeps its controller layout in the
// settings file ([GamepadMap] and [Controller.<guid>]).
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/launcher_jobs.h"

struct LauncherModel;
struct LauncherGamepadInfo;

// The console a model's profile serves, by the profile's id: this
// program's SNES for "snes", for a model without a profile and for an id the
// launcher does not know.
enum class LauncherConsole { snes, psx, n64, nes, genesis, gb };
LauncherConsole launcher_console_of(const LauncherModel* m);

extern const char* g_launcher_config_path;
extern const char* g_launcher_keybinds_path;

void launcher_binds_load(LauncherModel* m, const char* config_path, const char* keybinds_path);
void launcher_binds_refresh(LauncherModel* m);
void reload_player_display(LauncherModel* m, int player);
void launcher_binds_set_button(LauncherModel* m, int player, int button, int code);
void launcher_binds_set_button_slot(LauncherModel* m, int player, int button, int slot, int code);
void launcher_binds_set_pad_button(LauncherModel* m, int player, int button, int type, int element,
                                   int direction);
void launcher_binds_set_field(LauncherModel* m, int player, int field, int slot, int kind, int code);
void launcher_binds_set_camera(LauncherModel* m, int slot, int code);
void launcher_binds_refresh_camera(LauncherModel* m);
void launcher_binds_reset_camera(LauncherModel* m);
// Acts on the NES binding file only.
void launcher_binds_set_zapper(LauncherModel* m, int mouse, int crosshair);
void launcher_binds_set_hotkey(LauncherModel* m, int row, int key, int modifiers);
void launcher_binds_reset_player(LauncherModel* m, int player);
void launcher_binds_save_psx_keyboard(LauncherModel* m, int player);
const char* launcher_button_name(int index);
const char* launcher_hotkey_name(int row);

// ---- Hotkey chords, as the game window reads them ----
// Row 0 of the hotkey table: the one action this program's game window
// performs.
constexpr int kHotkeyFullscreen = 0;
// The chord text stored for a hotkey row under [KeyMap] in the settings file
// at `config_path` (the row's default when the file names none, "None" when
// the row is unbound), cut at `cap`.
void launcher_hotkey_chord_text(const char* config_path, int row, char* out, size_t cap);
// A chord text ("Ctrl+Alt+F9", "Keypad +", "None") as an SDL key code and
// the modifiers it needs (KMOD_CTRL, KMOD_ALT, KMOD_SHIFT, either side); false
// for an unbound or unknown key.
bool launcher_hotkey_chord_parse(const char* text, int* key, int* modifiers);
// The key event (key code, modifier state) presses the chord: the same key
// with exactly the chord's Ctrl, Alt and Shift held.
bool launcher_hotkey_chord_matches(int chord_key, int chord_modifiers, int key, int modifiers);
// The game window toggles fullscreen on the key: F11, Alt+Enter, or the
// chord bound to the Fullscreen hotkey (bound_key 0: none).
bool launcher_fullscreen_key(int key, int modifiers, int bound_key, int bound_modifiers);
// A key a player button cannot take because the game window keeps it for
// itself (the fullscreen keys, with the launcher's settings file's
// Fullscreen chord, and the modifier keys of those chords: Left and Right
// Alt always): true with the reason in `why`.
bool launcher_binds_key_kept_by_game(int key, int modifiers, char* why, size_t cap);
// The text a keyboard code is shown as (scancode, 513-517 mouse buttons).
void launcher_key_label(int code, char* out /* 32 */);
// The game window's second key (keybinds_second_key) that applies to SNES
// button `button` (the launcher's order) of `player` with the keys bound
// now, or 0: only player 1 has them, the game reads no other.
int launcher_binds_second_key(const LauncherModel* m, int player, int button);
// Binding a key another button of the player holds swaps the two buttons'
// keys (the model's bind_note says what the other button now has). The
// button (the launcher's order) whose key `button` shares and which the
// game gives it to (a file edited by hand), or -1.
int launcher_binds_key_owner(const LauncherModel* m, int player, int button);

// ---- SNES controller layouts ----
int snes_profile_get(const char* guid, const char* key, char* out, int out_size);
void snes_gamepad_read_config_order(int player_index, char list[12][48]);
void snes_gamepad_write_config_order(int player_index, char list[12][48]);
void snes_gamepad_reset_player(int player_index);
void snes_gamepad_set_button(LauncherModel* m, int player_index, int ui_button, int type, int code,
                             int direction);
void snes_gamepad_label(const char* name, char* out /* 32 */);
void launcher_binds_apply_snes_pad_profile(LauncherModel* m, int player);
void launcher_binds_save_snes_gamepad(LauncherModel* m, int player);
void launcher_binds_delete_snes_gamepad(LauncherModel* m, int player);
void launcher_binds_rename_snes_gamepad(LauncherModel* m, int player, const char* name);
int launcher_binds_snes_profile_exists(LauncherModel* m, int player);
void launcher_binds_hydrate_snes_pad_names(LauncherModel* m, const LauncherGamepadInfo* pads, int pad_count);

// ---- PlayStation and N64 controller assignment ----
// Each acts only for its own profile ("psx" / "n64"); players 1-8 unless
// stated. Saved profiles live in the pad-profile stores beside the binding
// file.
void launcher_binds_save_psx_gamepad(LauncherModel* m, int player);
void launcher_binds_sync_psx_pad_sources(LauncherModel* m, const LauncherGamepadInfo* pads, int count);
void launcher_binds_prepare_psx_launch(LauncherModel* m, const LauncherGamepadInfo* pads, int count);
void launcher_binds_save_n64_gamepad(LauncherModel* m, int player);
void launcher_binds_rename_n64_gamepad(LauncherModel* m, int player, const char* name);
void launcher_binds_delete_n64_gamepad(LauncherModel* m, int player);
void launcher_binds_apply_psx_pad_profile(LauncherModel* m, int player_index);
void launcher_binds_hydrate_psx_pad_names(LauncherModel* m);
void launcher_binds_rename_psx_gamepad(LauncherModel* m, int player, const char* name);
void launcher_binds_delete_psx_gamepad(LauncherModel* m, int player);
int launcher_binds_psx_known_count();
int launcher_binds_psx_known_at(int index, char* guid, int guid_size, char* name, int name_size);
int launcher_binds_psx_name_is_custom(const char* guid);
// Accessory (controller pak) ports of the active profile, as the consoles
// module keeps them (none without it): players clamped to 1..8; two on the
// PlayStation with more than two players and the multitap off; capped at 4
// with per-player paks, else the smaller of that and the descriptor's pak
// count, within 0..4.
int launcher_model_pak_ports(const LauncherModel* m);
bool launcher_model_tpak_enabled(const LauncherModel* m, int port);
void launcher_model_toggle_tpak(LauncherModel* m, int port);

