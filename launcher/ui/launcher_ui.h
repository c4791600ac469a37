// Shared declarations of the launcher's views: the text helpers, the panel
// registry, the layout decisions the views take (kept as free functions so
// they can be checked without a window), the pickers, the emoji sprite store
// and the view entry points.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher/launcher_views.h"

struct LauncherModel;
struct LauncherTheme;
struct LauncherGamepadInfo;

// ---- text ----
const char* launcher_i18n_text(const char* text);  // identity; null -> ""
const char* launcher_i18n_language();              // "en"
// Length of the longest prefix of s (at most max_bytes) that ends on a
// character boundary.
size_t utf8_fit_len(const char* s, size_t max_bytes);
// Copies s into out (capacity cap) without splitting a UTF-8 character.
void utf8_copy(char* out, size_t cap, const char* s);
// Width measure for elide_left: pixels of the bytes [b, e).
using TextWidthFn = float (*)(const char* b, const char* e, void* user);
// Writes text into out, or an ellipsis followed by as much of its END as fits
// in width pixels and in cap bytes; never splits a UTF-8 character.
void elide_left_measured(const char* text, float width, char* out, size_t cap, TextWidthFn fn, void* user);
void elide_left(const char* text, float width, char* out, size_t cap);  // current ImGui font
// Writes text into out, or as much of its START as fits in width pixels
// followed by an ellipsis ("\u2026" alone when nothing fits); a width of
// zero or less keeps the text whole. Never splits a UTF-8 character.
void elide_right_measured(const char* text, float width, char* out, size_t cap, TextWidthFn fn, void* user);
// The text of a pad binding code (button, axis, chord) and of one button.
void settings_pad_label(int code, char* buf, size_t size);
const char* settings_pad_button_label(int button);

// ---- panel registry ----
struct LauncherPanel {
  const char* id;
  int32_t page;
  int32_t column;
  int (*available)(const LauncherModel* m);
  void (*draw)(LauncherModel* m, const LauncherTheme* t);
};
const LauncherPanel* launcher_panels_all();
const LauncherPanel* launcher_panel_find(const char* id);
bool launcher_panel_available(const LauncherPanel* row, const LauncherModel* m);
const LauncherPanel* find_composed(const char* const* list, const char* id, const LauncherModel* m);
const char* launcher_view_name(unsigned view);
const char* launcher_backend_name();

// ---- assets ----
std::string asset_in(const char* base_dir, const char* relative);  // base given
std::string asset(const char* relative);                            // executable's folder
// Size a texture takes when fitted into a box (0 sizes: the full box).
void image_fit_size(int tex_w, int tex_h, float box_w, float box_h, float* out_w, float* out_h);

// ---- layout decisions ----
bool dashboard_is_wide(float width);
float game_panel_reserved(const LauncherModel* m);
float game_picture_height(float available, const LauncherModel* m);
// Box-art size in a panel of width W with picture height P (in/out).
void game_art_size(int art_w, int art_h, float W, float* P, float* w);
void game_status_text(const LauncherModel* m, char* out, size_t cap, bool* verified);
// What the save row says in place of the battery-save file's name: "no save
// yet" while there is none, why it cannot be used when it is there but
// cannot be read; "" when it can. Looks at the file without opening it (a
// FIFO in its place must not stall the window).
std::string save_file_problem(const char* path);
// The disc set as the views see it: the selected index limited to the set
// (-1 without discs) and a disc's number (its position + 1 when the entry
// gives none; 0 out of range).
int game_disc_selected(const LauncherModel* m);
int game_disc_number(const LauncherModel* m, int index);
// Caption of the game panel's browse button and the title of its pick
// (browse and media are the shown words; the title uses the media word as
// it is).
void game_browse_texts(const LauncherModel* m, const char* browse, const char* media_shown, char* caption,
                       size_t caption_cap, char* title, size_t title_cap);
// Whether a chosen BIOS must be dealt with before play can start.
bool bios_blocks_play(const LauncherModel* m);
void play_disabled_tooltip(const LauncherModel* m, char* out, size_t cap);
// Cards per row and card width of the controller panel.
int player_cards_per_row(float W, float gap, int n, float* card_w);
bool settings_two_columns(float A, float gap, float label_w, float* col_w);
bool settings_video_tall(const LauncherModel* m);
bool settings_audio_tall(const LauncherModel* m);
// The display panel uses its full layout (else the compact one).
bool display_uses_full_layout(const LauncherModel* m);
int hotkey_columns(float available);
uint32_t hotkey_shown_mask(const LauncherModel* m);
// Button shown in cell k of the binding grid.
int bind_grid_button(int k, int count, const int32_t* order, int cols, int rows);
// The binding table in `avail` units of width: a column is the button's
// name (label_w), its key buttons (one, or two for two-slot consoles) and
// what stands after them (extra_w). A profile's fixed grid (grid_cols > 0)
// keeps its columns with key buttons narrowed from 160 (118) down to 100
// (80); narrower still, the buttons wrap into fewer columns in the grid's
// column order. Without a grid: as many columns of full width as fit, 1-4.
struct BindGridLayout {
  int cols;
  float button_w;
  bool wrapped;
};
BindGridLayout bind_grid_layout(float avail, float label_w, float extra_w, int slots, int grid_cols);
// Deadzone slider maximum for a value.
int deadzone_slider_max(int value);
// Header view-button x positions, right-aligned at right edge R.
float header_buttons_start(float R, int n);
int header_back_target(int view);

// ---- player status and the source list ----
enum PlayerStatus { kPlayerNotAssigned = 0, kPlayerConnected = 1, kPlayerDisconnected = 2 };
// Whether player p's controller is the unit at pads[i]. A known instance
// (PadSlot or pad_device) decides; the GUID only when none is known.
bool player_owns_pad(const LauncherModel* m, int p, const LauncherGamepadInfo& pad);
int player_status(const LauncherModel* m, int p, const LauncherGamepadInfo* pads, int n);
// A connected controller that no player reads while player p's source is
// the keyboard: the line that says so and how to change it ("" otherwise).
std::string pad_unused_note(const LauncherModel* m, int p, const LauncherGamepadInfo* pads, int n);
struct SourceEntry {
  std::string label;
  std::string guid;
  std::string name;
  int32_t instance_id;
  bool connected;
  bool selected;
  bool disabled;
};
std::vector<SourceEntry> source_entries(const LauncherModel* m, int p, const LauncherGamepadInfo* pads, int n);

// ---- shader presets ----
struct ShaderPresetEntry {
  std::string label;
  std::string path;
};
extern std::vector<ShaderPresetEntry> g_shader_presets;
void shader_presets_sort(std::vector<ShaderPresetEntry>& list);
std::string shader_display_name(const std::string& relative_no_ext);
void refresh_shader_presets();
void refresh_shader_presets_in(const std::string& root);

// ---- pickers ----
struct PickRequest {
  int32_t mode = 0;  // 0 open, 1 save, 2 folder
  std::string title;
  std::vector<std::string> patterns;
  std::string filter_label;
  std::string initial_path;
  bool inline_browser = false;
  std::function<void(const char*)> on_done;
};
struct BuiltinPickerState {
  bool open = false;
  bool inline_browser = false;
  bool focus_name = false;  // the name field takes the keyboard (saving)
  bool focus_list = false;  // the listing takes the keyboard (opening)
  bool nav_in_list = false; // the keyboard was in the listing last frame
  int32_t mode = 0;
  char title[96] = "Select file";
  char folder[1024] = {};
  char selection[1024] = {};
  char error[256] = {};
  bool overwrite_armed = false;
  std::vector<std::string> patterns;
  std::string filter_label;
  std::function<void(const char*)> on_done;
};
extern BuiltinPickerState g_picker;
extern bool g_native_picker_failed;
extern char g_pick_buf[512];
struct PickerEntry {
  std::string path;
  std::string name;
  bool is_dir;
};
bool builtin_picker_matches(const char* path, const std::vector<std::string>& patterns);
// Lists a folder as the browser shows it (sorted, filtered); false when it
// cannot be opened.
bool builtin_picker_list(const std::string& folder, int mode, const std::vector<std::string>& patterns,
                         std::vector<PickerEntry>* out);
void builtin_picker_sort(std::vector<PickerEntry>& list);
// The browser's confirm button: finishes or sets the error text.
void builtin_picker_confirm(bool in_popup);
void builtin_picker_cancel(bool in_popup);
void open_builtin_picker(LauncherModel* m, PickRequest req);
void builtin_picker_finish(const char* path);
void ui_pick(LauncherModel* m, PickRequest req);
void ui_pick_file(LauncherModel* m, const char* title, std::vector<std::string> patterns, const char* filter,
                  std::function<void(const char*)> on_done);
void ui_pick_folder(LauncherModel* m, const char* title, std::function<void(const char*)> on_done);
PickRequest rom_pick_request(LauncherModel* m, const char* title, const char* const* patterns, int count,
                             const char* filter_label, bool inline_browser);
void request_rom_picker(LauncherModel* m, const char* title, const char* const* patterns, int count,
                        const char* filter_label, bool inline_browser);
// The Import-save pick: battery-save patterns, starting in the saves folder.
PickRequest save_import_request(const LauncherModel* m);
void draw_builtin_rom_picker_contents(LauncherModel* m, const LauncherTheme& th, bool in_popup);

// ---- emoji sprites ----
// Sprite code points live in the private-use range from U+E000 (16-bit
// characters of this Dear ImGui build).
constexpr uint32_t kEmojiFirstCodepoint = 0xE000;
constexpr int kEmojiMaxSprites = 1024;
struct EmojiSprite {
  std::string key;
  uint32_t code_point;
  int32_t width, height;
  std::vector<unsigned char> rgba;
  bool rendered;
  int32_t atlas_rect;
};
extern std::vector<EmojiSprite> g_emoji_sprites;
extern int g_emoji_px;
extern bool g_emoji_atlas_dirty;
extern uint64_t g_emoji_sprite_bytes;
// Byte offsets (in the display form) where emoji_display put a sprite code
// point; only those are turned back by emoji_restore.
using EmojiMarks = std::vector<size_t>;
void emoji_display(const char* text, char* out, size_t capacity, EmojiMarks* marks = nullptr);
std::string emoji_restore(const char* text, const EmojiMarks& marks);
void emoji_sprites_rerender(int px);
void emoji_reset_for_tests();
int emoji_input_callback(void* data);  // ImGuiInputTextCallbackData*
// The stored form of an edit field kept in display form by the callback
// (only what the callback itself put in is turned back); forget drops the
// field's record when its buffer is refilled.
std::string emoji_field_restore(const char* buf);
void emoji_field_forget(const char* buf);

int recomp_emoji_backend_available();
const char* recomp_emoji_backend_name();
const char* recomp_emoji_freetype_name();
int recomp_emoji_flags_load(const char* path);
int recomp_emoji_flags_available();
int recomp_emoji_flags_has(int a, int b);
int recomp_emoji_flags_code(const char* bytes, int length, char* a, char* b);
int recomp_emoji_flags_render(int a, int b, int height, RecompEmojiImage* out);
// Tests only: pick the colour font (null = the installed one).
void recomp_emoji_set_font_for_tests(const char* path);

// ---- textures ----
LauncherTexture launcher_texture_load(const char* path);
LauncherTexture launcher_texture_load_colorkey(const char* path, int tolerance);
void launcher_texture_free(LauncherTexture* t);
void launcher_colorkey_apply(unsigned char* rgba, int w, int h, int tolerance);

// ---- views ----
extern LauncherTexture g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark;
extern bool s_pad_nav_armed;
extern int s_automap_i;
extern int s_automap_player;
void draw_ui(LauncherModel* m, const LauncherTheme* th, float width);
void draw_dashboard(LauncherModel* m, const LauncherTheme* th, float width);
void draw_game_panel(LauncherModel* m, const LauncherTheme& th, bool fill);
void draw_footer(LauncherModel* m, const LauncherTheme* th);
void draw_settings(LauncherModel* m, const LauncherTheme* th);
void draw_controller_config_view(LauncherModel* m, const LauncherTheme* th);
void draw_assist_tools(LauncherModel* m, const LauncherTheme* th);
void draw_credits(LauncherModel* m, const LauncherTheme* th);
void draw_rom_patch(LauncherModel* m, const LauncherTheme* th);  // the mods page's panel
void draw_global_modals(LauncherModel* m, const LauncherTheme* th);
bool neon_cta(const char* id, const char* label, float w, float h, bool enabled, bool play_icon);
void launcher_apply_style(const LauncherTheme* th);
