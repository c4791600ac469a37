// One set of binding operations for the views, whatever console the launcher
// serves: keyboard keys, controller elements, hotkey chords and the labels
// the views draw. The SNES branch keeps its controller layout in the
// settings file ([GamepadMap] and [Controller.<guid>]).
#pragma once
#include <cstdint>

struct LauncherModel;
struct LauncherGamepadInfo;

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
void launcher_binds_set_zapper(int mouse, int crosshair);
void launcher_binds_set_hotkey(LauncherModel* m, int row, int key, int modifiers);
void launcher_binds_reset_player(LauncherModel* m, int player);
void launcher_binds_save_psx_keyboard(LauncherModel* m, int player);
const char* launcher_button_name(int index);
const char* launcher_hotkey_name(int row);
// The text a keyboard code is shown as (scancode, 513-517 mouse buttons).
void launcher_key_label(int code, char* out /* 32 */);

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
