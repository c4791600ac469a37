// Binding stores of the other consoles the launcher serves, each in its own
// runtime's file form: the PlayStation and NES forms of "keybinds.ini", the
// N64 "input.cfg", the Genesis "settings.ini" sections and the Game Boy
// "runtime_prefs.ini" lines. Every operation takes the file's path first and
// loads the store on first use; every change is written at once. A file is
// created with the defaults only when it does not exist: a file in another
// form is never replaced. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- PlayStation: 5 players x 24 rows, a primary and an alternate key ----
void ltl_psx_binds_init(const char* path);
int ltl_psx_binds_get(const char* path, int player, int row);
int ltl_psx_binds_get_slot(const char* path, int player, int row, int slot);
void ltl_psx_binds_set(const char* path, int player, int row, int code);
void ltl_psx_binds_set_slot(const char* path, int player, int row, int slot, int code);
void ltl_psx_binds_reset(const char* path, int player);
void ltl_psx_binds_save(const char* path);
// Name written for a key code ("None", "Mouse1".."Mouse5", SDL's name).
const char* ltl_key_code_name(int code);

// ---- NES: 4 players x 8 keys, 12 camera keys, the Zapper switches ----
void ltl_nes_binds_init(const char* path);
int ltl_nes_binds_get(const char* path, int player, int row);
void ltl_nes_binds_set(const char* path, int player, int row, int scancode);
void ltl_nes_binds_reset(const char* path, int player);
int ltl_nes_camera_bind_get(const char* path, int control);
void ltl_nes_camera_bind_set(const char* path, int control, int scancode);
void ltl_nes_camera_bind_reset(const char* path);
void ltl_nes_zapper_get(const char* path, int* mouse, int* crosshair);
void ltl_nes_zapper_set(const char* path, int mouse, int crosshair);

// ---- N64: keyboard (0) and shared pad (1) x 18 inputs x 2 slots ----
// kind 0 none, 1 key, 2 pad button, 3/4 pad axis +/-, 5 joystick button,
// 6/7 joystick axis +/-.
void ltl_n64_binds_init(const char* path);
void ltl_n64_binds_get(const char* path, int device, int input, int slot, uint32_t* kind, int32_t* code);
void ltl_n64_binds_set(const char* path, int device, int input, int slot, uint32_t kind, int32_t code);
void ltl_n64_binds_reset_device(const char* path, int device);
void ltl_n64_binds_label(uint32_t kind, int32_t code, char* out, size_t size);

// ---- Genesis: 4 players x 12 buttons, one key and one pad element ----
void ltl_genesis_binds_init(const char* path);
int ltl_genesis_binds_get_key(const char* path, int player, int button);
int ltl_genesis_binds_get_pad(const char* path, int player, int button, int* kind, int* code, int* direction);
void ltl_genesis_binds_set_key(const char* path, int player, int button, int scancode);
void ltl_genesis_binds_set_pad(const char* path, int player, int button, int kind, int code, int direction);
void ltl_genesis_binds_reset(const char* path, int player);

// ---- Game Boy: 8 actions x 2 key slots, each key in one slot only ----
void ltl_gb_binds_init(const char* path);
int ltl_gb_binds_get(const char* path, int action);
int ltl_gb_binds_get_slot(const char* path, int action, int slot);
void ltl_gb_binds_set(const char* path, int action, int code);
void ltl_gb_binds_set_slot(const char* path, int action, int slot, int code);
void ltl_gb_binds_reset(const char* path);

// Tests only: forget every loaded store.
void ltl_console_binds_reset_for_tests();
