// PlayStation binding tables of the controller configuration view: a
// gamepad table (one binding per button) for a player on a game controller,
// and a keyboard table (primary and alternate key per button) otherwise. The
// 24 buttons are laid out in three columns of eight. The decisions the
// tables make are free functions so they can be checked without a GUI.
#pragma once
#include <cstddef>

struct LauncherModel;
struct LauncherTheme;

constexpr int kPsxTableButtons = 24;
constexpr int kPsxTableRows = 8;
constexpr int kPsxTableColumns = 3;
// Bytes available for the "Also bound to: " list, its terminator included.
constexpr size_t kPsxAlsoBoundCap = 160;

// Button shown at table row `row` (0..7), column `col` (0..2); -1 outside.
int psx_table_button(int row, int col);

// A label that names a binding: not empty and not "(unbound)".
bool psx_label_bound(const char* label);

// Whether slot `slot` (0 primary, 1 alternate) of button `b` holds a bound
// label that occurs more than once among the 48 labels of the player
// (primary and alternate of all 24 buttons).
bool psx_key_label_duplicated(const char (*primary)[32], const char (*alternate)[32], int b, int slot);

// The names, joined by ", ", of every button that holds the same label as
// slot `slot` of button `b`: the button itself when its other slot holds it,
// and any other button holding it in either slot. A name is added only while
// the list still fits in `cap` bytes (terminator included); later names are
// left out. Returns the length written.
size_t psx_also_bound_list(const char (*primary)[32], const char (*alternate)[32], int b, int slot,
                           const char* const* names, char* out, size_t cap);

// Name of button `b` for the status line: "?" outside 0..23 or without names.
const char* psx_button_name(const char* const* names, int b);

// Status line under the gamepad / keyboard table while a capture of that
// table is armed; returns false (and writes an empty text) when none shows.
bool psx_pad_status_text(const LauncherModel* m, const char* const* names, char* out, size_t cap);
bool psx_key_status_text(const LauncherModel* m, const char* const* names, char* out, size_t cap);

// Whether player p's binding tables are the gamepad one (source 2 with a
// controller GUID) rather than the keyboard one.
bool psx_uses_gamepad_table(const LauncherModel* m, int p);

// Draws the binding section for player p of the PlayStation profile.
void draw_psx_binding_tables(LauncherModel* m, const LauncherTheme& th, int p);

// Saving a gamepad profile: launcher_binds_save_psx_gamepad (launcher_binds.h),
// which the module keeps in console_pads.cpp.
