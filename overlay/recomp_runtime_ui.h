// In-game settings menu: a host-described list of items in sections, driven
// by seven input actions, drawn by a 32-bit software renderer or through
// Dear ImGui. The menu keeps navigation state only; values live with the
// host behind the description's callbacks.
#pragma once
#include <cstddef>
#include <cstdint>

// The adjust step treats a kind other than toggle, choice, action or text as a range.
enum : uint32_t {
  RECOMP_RUNTIME_UI_TOGGLE = 0,
  RECOMP_RUNTIME_UI_RANGE = 1,
  RECOMP_RUNTIME_UI_CHOICE = 2,
  RECOMP_RUNTIME_UI_ACTION = 3,
  RECOMP_RUNTIME_UI_TEXT = 4,
};

// The input handler checks the range 0..6 against ACCEPT, so a new action must keep ACCEPT highest
// or change that test.
enum : int {
  RECOMP_RUNTIME_UI_INPUT_MENU = 0,
  RECOMP_RUNTIME_UI_INPUT_BACK = 1,
  RECOMP_RUNTIME_UI_INPUT_UP = 2,
  RECOMP_RUNTIME_UI_INPUT_DOWN = 3,
  RECOMP_RUNTIME_UI_INPUT_LEFT = 4,
  RECOMP_RUNTIME_UI_INPUT_RIGHT = 5,
  RECOMP_RUNTIME_UI_INPUT_ACCEPT = 6,
};

enum : uint32_t { RECOMP_RUNTIME_UI_TOUCH = 1u << 0 };

// One menu row; kind decides which fields count. step is read for ranges only, and for a choice
// max matters only when choice_count is 0.
struct RecompRuntimeUiItem {
  const char* id;
  const char* section;
  const char* label;
  const char* help;
  uint32_t kind;
  int32_t min;
  int32_t max;
  int32_t step;
  const char* const* choices;
  uint64_t choice_count;
  // Optional, one value per label in choices. When null, label k stands for value min + k.
  const int32_t* choice_values;
};

// Copied into the menu at creation, but only one level deep: the items and strings it points to
// must stay valid until destroy.
struct RecompRuntimeUiDesc {
  const char* title;
  const char* subtitle;
  const RecompRuntimeUiItem* items;
  uint64_t item_count;
  void* user_data;
  // Value callbacks return nonzero for success. Without both get_value and set_value, toggles,
  // ranges and choices cannot be changed.
  int (*get_value)(void* user, const RecompRuntimeUiItem* item, int32_t* value);
  int (*set_value)(void* user, const RecompRuntimeUiItem* item, int32_t value);
  int (*activate)(void* user, const RecompRuntimeUiItem* item);
  int (*is_enabled)(void* user, const RecompRuntimeUiItem* item);
  void (*on_changed)(void* user);
  // Called on a real change only, with open as 1 or 0, and from destroy if the menu is still open.
  void (*on_visibility)(void* user, int open);
  int (*get_text)(void* user, const RecompRuntimeUiItem* item, char* buffer, size_t capacity);
  int (*set_text)(void* user, const RecompRuntimeUiItem* item, const char* text);
  // Its prefix picks the colours in the software renderer; null gives the default row.
  const char* console_id;
  const char* select_label;
  const char* back_label;
  uint32_t flags;
};

// section_index picks a section, and cursor an item within it once in_section is set. Renderers
// need a non-const menu because drawing counts down status_frames.
struct RecompRuntimeUi {
  RecompRuntimeUiDesc desc;
  // The array belongs to the menu, but the names are the items' own strings or the fallback
  // literal and are not freed.
  const char** sections;
  uint64_t section_count;
  uint64_t section_index;
  uint64_t cursor;
  int32_t open;
  int32_t in_section;
  int32_t status_frames;
  char status[48];
  // Filled by recomp_runtime_ui_create_standard and null otherwise; destroy frees all three, and
  // free accepts null.
  RecompRuntimeUiItem* owned_items;
  const char** owned_view_labels;
  int32_t* owned_view_values;
  int32_t text_active;
  // Working copy while editing; the host receives it only through recomp_runtime_ui_commit_text.
  char text_buffer[128];
  float backdrop_dim;
  float panel_opacity;
};

RecompRuntimeUi* recomp_runtime_ui_create(const RecompRuntimeUiDesc* desc);
void recomp_runtime_ui_destroy(RecompRuntimeUi* ui);
void recomp_runtime_ui_open(RecompRuntimeUi* ui);
void recomp_runtime_ui_close(RecompRuntimeUi* ui);
int recomp_runtime_ui_is_open(const RecompRuntimeUi* ui);
int recomp_runtime_ui_handle_input(RecompRuntimeUi* ui, int action, int pressed, int repeat);
void recomp_runtime_ui_adjust_current(RecompRuntimeUi* ui, int direction, int accept, int repeat);
void recomp_runtime_ui_enter_section(RecompRuntimeUi* ui, uint64_t section);
void recomp_runtime_ui_leave_section(RecompRuntimeUi* ui);
uint64_t recomp_runtime_ui_section_item_count(const RecompRuntimeUi* ui, uint64_t section);
const RecompRuntimeUiItem* recomp_runtime_ui_section_item(const RecompRuntimeUi* ui, uint64_t section,
                                                          uint64_t index);
int recomp_runtime_ui_item_enabled(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item);
int recomp_runtime_ui_current_value(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, int32_t* out);
void recomp_runtime_ui_current_text(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, char* buffer,
                                    size_t capacity);
int recomp_runtime_ui_commit_text(RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, const char* text);
int recomp_runtime_ui_wants_text_input(const RecompRuntimeUi* ui);
void recomp_runtime_ui_set_status(RecompRuntimeUi* ui, const char* text);
void recomp_runtime_ui_set_backdrop(RecompRuntimeUi* ui, float dim, float opacity);
// Label index of a choice item's value, or -1 when no label matches.
int64_t recomp_runtime_ui_choice_index(const RecompRuntimeUiItem* item, int32_t value);

// Software renderer into ARGB8888 pixels (pitch in bytes).
void recomp_runtime_ui_render_argb8888(RecompRuntimeUi* ui, uint32_t* pixels, int width, int height, int pitch);
// Dear ImGui renderer; call between the host's new-frame and render calls.
void recomp_runtime_ui_render_imgui(RecompRuntimeUi* ui);

// ---- standard item set ----
enum : uint64_t {
  // Each bit number must equal the bit field of the matching row in the standard item table, which
  // is tested as 1ull << bit.
  RECOMP_RUNTIME_UI_STD_FULLSCREEN = 1ull << 0,
  RECOMP_RUNTIME_UI_STD_WINDOW_SCALE = 1ull << 1,
  RECOMP_RUNTIME_UI_STD_VIEW_MODE = 1ull << 2,
  RECOMP_RUNTIME_UI_STD_WIDESCREEN_HUD = 1ull << 3,
  RECOMP_RUNTIME_UI_STD_INTEGER_SCALE = 1ull << 4,
  RECOMP_RUNTIME_UI_STD_LINEAR_FILTER = 1ull << 5,
  RECOMP_RUNTIME_UI_STD_TEXTURE_FILTER = 1ull << 6,
  RECOMP_RUNTIME_UI_STD_RESOLUTION_SCALE = 1ull << 7,
  RECOMP_RUNTIME_UI_STD_COLOR_CORRECTION = 1ull << 8,
  RECOMP_RUNTIME_UI_STD_LCD_GHOSTING = 1ull << 9,
  RECOMP_RUNTIME_UI_STD_AUDIO_ENABLED = 1ull << 10,
  RECOMP_RUNTIME_UI_STD_VOLUME = 1ull << 11,
  RECOMP_RUNTIME_UI_STD_RESUME = 1ull << 12,
  RECOMP_RUNTIME_UI_STD_SAVE_STATE = 1ull << 13,
  RECOMP_RUNTIME_UI_STD_LOAD_STATE = 1ull << 14,
  RECOMP_RUNTIME_UI_STD_RESET = 1ull << 15,
  RECOMP_RUNTIME_UI_STD_FMV_FILTER = 1ull << 16,
};
// Native has no flag because it is always offered. The flags start at bit 1, and the standard
// builder shifts by 1 and 2 to count them.
enum : uint32_t { RECOMP_RUNTIME_UI_VIEW_WIDESCREEN = 1u << 1, RECOMP_RUNTIME_UI_VIEW_ADAPTIVE = 1u << 2 };

struct RecompRuntimeUiStandardDesc {
  RecompRuntimeUiDesc base;
  uint64_t features;
  uint32_t view_modes;
  const char* native_label;
  const char* widescreen_label;
  const char* adaptive_label;
  // Zero or negative selects a limit of 8, here and for the resolution scale.
  int32_t max_window_scale;
  int32_t max_resolution_scale;
  // Appended after the standard items; reusing a standard section name puts them at the end of
  // that section.
  const RecompRuntimeUiItem* extra_items;
  uint64_t extra_item_count;
};

RecompRuntimeUi* recomp_runtime_ui_create_standard(const RecompRuntimeUiStandardDesc* desc);
