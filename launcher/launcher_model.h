// The launcher's whole state (LauncherModel), the constant per-console
// system profiles, and every operation the views call on the model.
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/launcher_desc.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_settings.h"

struct LauncherPadMode {
  int32_t id;
  const char* label;
  int32_t button_count;
};

struct LauncherModel;
typedef bool (*LauncherMemcardDefaultInspectFn)(LauncherModel* m, int card);

struct LauncherSystemProfile {
  const char* id;
  const char* id2;
  const char* media_kind;
  const char* const* pad_buttons;
  int32_t pad_button_count;
  const char* pad_image;
  const char* pad_image_analog;
  const char* pad_image_digital;
  int32_t max_players;
  int32_t unused0;
  int32_t key_slots;
  const LauncherPadMode* pad_modes;
  int32_t pad_mode_count;
  int32_t pad_binds_in_table;
  const int32_t* gamepad_bind_order;
  int32_t bind_grid_columns, bind_grid_rows;
  int32_t per_player_paks;
  int32_t save_kind;
  int32_t unused1;
  LauncherMemcardDefaultInspectFn memcard_default_inspect;
  int32_t console_flags[4];
  int32_t widescreen_cells;
  int32_t unused2;
  int32_t disc_based;
  LauncherDiscIdentifyFn disc_identify;
  uint32_t hotkey_mask;
  const char* const* panels_dashboard;
  const char* const* panels_settings;
  const char* const* panels_controller;
  const char* const* screen_kinds;
  int32_t screen_kind_count;
  const char* const* file_patterns;
  int32_t file_pattern_count;
  const char* filter_text;
  const char* const* renderer_labels;
  int32_t fixed_audio_rate;
  const char* brand_image;
  const char* wordmark_image;
};

extern const LauncherSystemProfile kSystemProfileSnes, kSystemProfilePsx, kSystemProfileN64,
    kSystemProfileNes, kSystemProfileGenesis, kSystemProfileGb, kSystemProfileGbc, kSystemProfileGba,
    kSystemProfileNds, kSystemProfile_smsgg, kSystemProfile_vb;
extern const char* const kSnesPadButtons[12];
extern const int32_t kSnesGamepadBindOrder[12];
extern const int32_t kPsxGamepadBindOrder[24];

// The launcher's pages, each once: its view, the name it is shown and
// logged by (null: none of its own) and the automation script's name for it
// (`view:NAME`; null: the script cannot open it).
#define LAUNCHER_PAGES(X)                                   \
  X(kViewDashboard, "Dashboard", "dashboard")               \
  X(kViewSettings, "Settings", "settings")                  \
  X(kViewController, "Controller", "controller")            \
  X(kViewNetplay, "Netplay", "netplay")                     \
  X(kViewMods, "Mods", nullptr)                             \
  X(kViewAssistTools, "Assist Tools", "assist_tools")       \
  X(kViewCredits, "Credits", "credits")                     \
  X(kViewLobby, "Lobby", "lobby")                           \
  X(kViewNetplayMode, nullptr, "netplay_mode")              \
  X(kViewSignIn, nullptr, nullptr)

enum LauncherView : int32_t {
#define LAUNCHER_PAGE_VIEW(view, name, script) view,
  LAUNCHER_PAGES(LAUNCHER_PAGE_VIEW)
#undef LAUNCHER_PAGE_VIEW
};
#define LAUNCHER_PAGE_ONE(view, name, script) +1
constexpr int kLauncherPageCount = 0 LAUNCHER_PAGES(LAUNCHER_PAGE_ONE);
#undef LAUNCHER_PAGE_ONE

struct LauncherPage {
  LauncherView view;
  const char* name;
  const char* script;
};
// Indexed by the view.
extern const LauncherPage kLauncherPages[kLauncherPageCount];
// The page's name, or null for a view with none (or out of range).
const char* launcher_page_name(int view);
// The view the script names, or -1.
int launcher_page_by_script(const char* script);

// Identity of the chosen disc (disc-based consoles). verdict: 0 not
// identified, 1 accepted, 3 rejected; other values are shown and do not
// block PLAY. netplay_ready doubles as the track layout's verdict (the
// identifier accepts the disc's layout for netplay).
struct LauncherDiscIdentity {
  char serial[16];
  char region[8];
  bool recognised;
  int32_t verdict;
  int32_t verdict_detail;
  int32_t netplay_ready;
  char title[65];
  char detail[160];
  int32_t extra;
  int32_t sbi_state;     // 0 no subchannel file applies, 1 one is needed and missing, 2 present
  int32_t track_count;   // tracks of the disc's layout; 0 unknown
  char layout_note[160]; // why the track layout is not accepted; empty when it is
};

struct LauncherModel {
  // 1. Descriptor copy.
  const char* title;
  const char* region;
  const char* console_label;
  const char* rom_cache_name;
  bool cap_widescreen, cap_msu1;
  const char* msu1_aux;
  const char* msu1_patch_path;
  bool msu1_patch_offered, msu1_patch_done;
  bool has_save_path;
  const char* save_path;
  uint32_t (*save_size_for_rom)(const char* rom_path);
  const char* source_zero_label;  // the descriptor's; null: "None"
  bool cap_solar, ingame_mode, cap_reopen_hotkey, cap_integer_scale, cap_hd_pack;
  void* host_user;
  LauncherJobFn rebuild;
  LauncherJobFn pgo_optimize, fmv_timing;
  const char* progress_heading;
  const char* prepare_text;
  const char* prepared_text;
  const char* rebuild_text;
  const char* rebuilt_text;
  const char* pgo_text;
  const char* pgo_done_text;
  const char* fmv_timing_text;
  const char* fmv_timing_done_text;
  bool build_after_prepare, relaunch_after_build, setup_needs_build;
  const char* boxart_path;
  const char* const* audio_devices;
  int32_t audio_device_count;
  const char* const* renderer_labels;
  int32_t renderer_count;
  const char* const* renderer_ids;
  const char* renderer_note;
  bool hide_bindings;
  bool cap_mouse, cap_gyro, cap_sharp_scaling, cap_affine_filter, cap_frame_blend, cap_run_ahead,
      cap_shader;
  bool cap_rom_patch;
  const char* rom_patch_cache_dir;
  const char* patched_rom_expected_sha1;
  char rom_patch_status[256];
  char patched_rom_path[512];
  char patched_rom_sha1[41];
  // The MSU-1 patched copy written beside the ROM (empty when none); it is
  // what gets played while rom_path stays the verified source.
  char msu1_patched_path[600];
  const char* const* aspect_labels;
  int32_t aspect_label_count;
  bool aspect_flag;
  const char* aspect_title;
  const char* aspect_note;
  bool cap_adaptive_view;
  const char* const* display_layouts;
  int32_t display_layout_count;
  bool cap_assist;
  const char* assist_title;
  bool cap_virtual_stylus, cap_binding_records;
  const char* const* assist_names;
  int32_t assist_count;
  const char* credits_text;
  int32_t ff_min, ff_max;
  uint32_t default_assist_keys[8], default_assist_pads[8];
  int32_t players;
  uint32_t expected_crc32;
  bool has_crc32;
  const uint8_t (*sha256_list)[32];
  uint64_t sha256_count;
  const char* const* sha1_list;
  uint64_t sha1_count;
  uint64_t expected_rom_size;  // 0: any size
  bool cap_pad_modes, cap_pad_mode_list;
  int32_t default_pad_mode;
  bool hide_controller_panel;
  int32_t aspect_mask;
  bool cap_window_size, cap_renderer, cap_supersampling, cap_antialiasing, cap_texture_filter,
      cap_fmv_filter, cap_screen_kind, cap_scanlines, cap_frame_interp, cap_spu_hq, cap_rewind,
      cap_vsync, cap_skip_fmv, cap_perspective, cap_deadzone_steps, cap_identity;
  const char* identity_text;
  char console_nickname[64];  // the name other players see online
  const char* media_kind;
  const char* const* languages;
  int32_t language_count;
  const LauncherSystemProfile* profile;

  // 2. Chosen ROM.
  bool rom_chosen;
  char rom_path[512];
  char rom_sha1_hex[41];
  char rom_file_name[128];
  char rom_size_text[48];
  bool crc32_ok, sha256_ok, sha1_ok;

  // 3. Disc set: kept by the module that serves the console
  // (launcher_model_disc_* in launcher_jobs.h).

  // 4. Settings.
  LauncherSettings settings;
  LauncherSettings default_settings;
  bool has_default_settings;
  bool settings_supported;  // the descriptor's console label is the one config.ini serves

  // 5. Views and dialogs.
  int32_t view;
  int32_t exit_action;  // 0 none, 1 play, 2 quit, 3 relaunch
  int32_t config_player;
  bool skip_confirm_open, pgo_confirm_open, fmv_timing_confirm_open;

  // 8. Worker job display.
  bool job_busy;
  float job_anim;
  float job_progress;
  char job_heading[128];
  char job_text[256];
  char status_text[256];
  // The status line while it is a notice (a success), not an error: set by
  // launcher_model_mark_status_notice, so any later status shows as an error
  // again.
  char status_notice[256];

  // 10.
  bool restore_defaults_open;
  int32_t pad_device[8];
  char pad_profile_names[8][64];

  // 11. Binding capture.
  bool capture_active;
  int32_t capture_button;
  int32_t capture_slot;
  bool capture_pad;
  bool map_all_active, map_all_wait_rest;
  int32_t map_all_step;
  bool capture_accepts_mouse, camera_capture_active;
  int32_t camera_capture_slot;
  bool capture_assist, hotkey_capture_active;
  int32_t hotkey_capture_row;
  char capture_note[160];  // why the armed capture refused the last key ("": none)
  char bind_note[160];     // what the last key bound did to another button ("": nothing)

  // 12. Binding labels.
  char key_labels[8][24][32];
  char key2_labels[8][24][32];
  char pad_labels[8][24][32];
  char camera_labels[12][32];
  char hotkey_labels[18][32];
};

// ---- model, descriptor and profiles ----
void launcher_model_init(LauncherModel* m, const LauncherSettings* settings, const LauncherGameDesc* desc,
                         const char* initial_rom);
void launcher_model_commit(LauncherModel* m, LauncherSettings* out);
const LauncherSystemProfile* launcher_profile_for_label(const char* label, const LauncherGameDesc* desc);

// ---- ROM choice, verification, remembered paths ----
bool launcher_model_set_rom(LauncherModel* m, const char* path);
const char* launcher_model_rom_path(LauncherModel* m);
bool launcher_model_rom_verified(const LauncherModel* m);
bool launcher_model_can_launch(const LauncherModel* m);
const char* launcher_model_effective_rom_path(const LauncherModel* m);
void lm_persist_cart_rom(LauncherModel* m);
int lm_persist_setup_sidecars(LauncherModel* m);
bool lm_try_cached_rom_name(const char* name, char* out /* 1024 */);
bool lm_same_cache_name(const char* a, const char* b);
bool lm_cache_candidate_path(const char* dir, const char* name, char* out, size_t size);
void lm_write_sidecar_in_dir(const char* dir, const char* name, const char* text);
int lm_path_stem(const char* path, char* out /* 128 */);
// Folder of the running executable (no trailing separator); "" when unknown.
const char* lm_exe_dir();
// Tests only: pretend the executable lives in dir (null: the real one).
void lm_set_exe_dir_for_tests(const char* dir);

// ---- ROM patches, MSU-1 patch ----
void launcher_model_set_rom_patch(LauncherModel* m, const char* path);
void launcher_model_clear_rom_patch(LauncherModel* m);
void launcher_model_toggle_rom_patch(LauncherModel* m);
bool launcher_model_prepare_rom_patch(LauncherModel* m);
void launcher_model_apply_msu1_patch(LauncherModel* m);
void launcher_model_skip_msu1_patch(LauncherModel* m);
// Builds the MSU-1 copy's path ("Game.smc" -> "Game.msu1.smc").
void lm_msu1_output_path(const char* rom, char* out, size_t size);

// ---- save import/clear, controller shortcut ----
// Both first copy an existing save to a backup of its own beside it
// ("<save>.bak", then "<save>.bak.2" ... up to kSaveBackupsKept, never
// replacing an older one) and refuse, with the reason in `status_text`, when
// no backup can be made. Clearing then removes the save and names the backup
// in `status_text`; the views ask before they call it.
constexpr int kSaveBackupsKept = 99;
bool launcher_model_import_sram(LauncherModel* m, const char* path);
bool launcher_model_clear_sram(LauncherModel* m);
// The status line as it stands is a notice (a success), shown as such.
void launcher_model_mark_status_notice(LauncherModel* m);
bool launcher_model_status_is_notice(const LauncherModel* m);
void launcher_model_open_config(LauncherModel* m, int player);

// ---- settings operations ----
void launcher_model_set_scale(LauncherModel* m, int v);
int launcher_model_cycle_scale(LauncherModel* m);
const char* launcher_model_scale_label(const LauncherModel* m);
void launcher_model_set_fullscreen(LauncherModel* m, int v);
int launcher_model_cycle_fullscreen(LauncherModel* m);
int launcher_model_toggle_fullscreen(LauncherModel* m);
const char* launcher_model_fullscreen_label(const LauncherModel* m);
void launcher_model_toggle_filter(LauncherModel* m);
void launcher_model_cycle_scaling_filter(LauncherModel* m);
const char* launcher_model_scaling_filter_label(const LauncherModel* m);
void launcher_model_toggle_integer_scale(LauncherModel* m);
void launcher_model_cycle_window_size(LauncherModel* m);
const char* launcher_model_window_size_label(const LauncherModel* m);
void launcher_model_toggle_widescreen(LauncherModel* m);
void launcher_model_toggle_adaptive_view(LauncherModel* m);
int launcher_model_ws_cells_delta(LauncherModel* m, int delta);
const char* launcher_model_ws_cells_label(const LauncherModel* m);
void launcher_model_set_vsync(LauncherModel* m, int v);
void launcher_model_toggle_vsync(LauncherModel* m);
void launcher_model_cycle_vsync(LauncherModel* m);
const char* launcher_model_vsync_label(const LauncherModel* m);
void launcher_model_toggle_frame_blend(LauncherModel* m);
void launcher_model_toggle_scanlines(LauncherModel* m);
void launcher_model_set_scanline_strength_pct(LauncherModel* m, int pct);
int launcher_model_scanline_strength_pct(const LauncherModel* m);
void launcher_model_cycle_supersampling(LauncherModel* m);
const char* launcher_model_supersampling_label(const LauncherModel* m);
void launcher_model_cycle_aa(LauncherModel* m);
const char* launcher_model_aa_label(const LauncherModel* m);
void launcher_model_toggle_texture_filter(LauncherModel* m);
const char* launcher_model_texture_filter_label(const LauncherModel* m);
void launcher_model_cycle_screen_kind(LauncherModel* m);
const char* launcher_model_screen_kind_label(const LauncherModel* m);
int launcher_model_toggle_frame_interp(LauncherModel* m);
void launcher_model_cycle_interp_fps(LauncherModel* m);
const char* launcher_model_interp_fps_label(const LauncherModel* m);
void launcher_model_cycle_fmv_filter(LauncherModel* m);
const char* launcher_model_fmv_filter_label(const LauncherModel* m);
void launcher_model_cycle_display_layout(LauncherModel* m);
const char* launcher_model_display_layout_label(const LauncherModel* m);
int launcher_model_toggle_geometry_correction(LauncherModel* m);
bool launcher_model_geometry_correction_inert(const LauncherModel* m);
void launcher_model_toggle_perspective_texturing(LauncherModel* m);
void launcher_model_toggle_affine_filter(LauncherModel* m);
void launcher_model_toggle_hdpack(LauncherModel* m);
void launcher_model_set_hdpack_dir(LauncherModel* m, const char* path);
void launcher_model_set_shader_path(LauncherModel* m, const char* path);
void launcher_model_clear_shader_path(LauncherModel* m);
void launcher_model_cycle_freq(LauncherModel* m);
const char* launcher_model_freq_label(const LauncherModel* m);
void launcher_model_volume_delta(LauncherModel* m, int delta);
void launcher_model_toggle_msu1(LauncherModel* m);
void launcher_model_set_msu1_dir(LauncherModel* m, const char* path);
void launcher_model_set_audio_device(LauncherModel* m, const char* name);
const char* launcher_model_audio_device_label(const LauncherModel* m);
void launcher_model_toggle_spu_hq(LauncherModel* m);
int launcher_model_toggle_skip_fmv(LauncherModel* m);
int launcher_model_toggle_turbo_loads(LauncherModel* m);
void launcher_model_cycle_language(LauncherModel* m);
const char* launcher_model_language_label(const LauncherModel* m);
void launcher_model_set_run_ahead(LauncherModel* m, int v);
void launcher_model_toggle_rewind_enabled(LauncherModel* m);
void launcher_model_cycle_rewind_depth(LauncherModel* m);
const char* launcher_model_rewind_depth_label(const LauncherModel* m);
void launcher_model_cycle_rewind_interval(LauncherModel* m);
const char* launcher_model_rewind_interval_label(const LauncherModel* m);
// The rewind intervals offered, in cycle order; init and restore keep these.
extern const int32_t kRewindIntervals[6];
bool launcher_rewind_interval_valid(int v);
void launcher_model_set_solar_source(LauncherModel* m, int on);
void launcher_model_set_solar_manual_step(LauncherModel* m, int v);
void launcher_model_set_solar_full_sun(LauncherModel* m, int v);
void launcher_model_set_solar_zip(LauncherModel* m, const char* text);
void launcher_model_set_solar_country(LauncherModel* m, const char* text);
bool launcher_model_aspect_offered(const LauncherModel* m, int choice);
void launcher_model_cycle_aspect(LauncherModel* m);
const char* launcher_model_aspect_label(const LauncherModel* m);
void launcher_model_cycle_view_mode(LauncherModel* m);
const char* launcher_model_view_mode_label(const LauncherModel* m);
bool launcher_model_renderer_offered(const LauncherModel* m);
int launcher_model_renderer_count(const LauncherModel* m);
const char* launcher_model_renderer_label(const LauncherModel* m);
const char* launcher_model_renderer_label_at(const LauncherModel* m, int i);
const char* launcher_model_renderer_note(const LauncherModel* m);
const char* launcher_model_renderer_id(const LauncherModel* m);
void launcher_model_set_renderer(LauncherModel* m, int i);
void launcher_model_set_renderer_id(LauncherModel* m, const char* id);
void launcher_model_toggle_renderer(LauncherModel* m);
void launcher_model_apply_renderer_settings(LauncherModel* m);
void launcher_model_request_skip_toggle(LauncherModel* m);
void launcher_model_skip_confirm(LauncherModel* m);
void launcher_model_skip_cancel(LauncherModel* m);
bool launcher_model_can_restore_defaults(const LauncherModel* m);
void launcher_model_request_restore_defaults(LauncherModel* m);
void launcher_model_cancel_restore_defaults(LauncherModel* m);
void launcher_model_restore_defaults(LauncherModel* m);
void launcher_model_set_view(LauncherModel* m, int view);

// ---- binding capture ----
int launcher_model_begin_capture(LauncherModel* m, int button);
int launcher_model_begin_capture_slot(LauncherModel* m, int button, int slot);
int launcher_model_begin_pad_capture(LauncherModel* m, int button);
void launcher_model_begin_assist_capture(LauncherModel* m, int slot, int controller);
void launcher_model_begin_camera_capture(LauncherModel* m, int slot);
void launcher_model_begin_hk_capture(LauncherModel* m, int row);
void launcher_model_begin_map_all(LauncherModel* m);
void launcher_model_map_all_advance(LauncherModel* m);
void launcher_model_set_captured_key(LauncherModel* m, int code);
void launcher_model_set_captured_pad(LauncherModel* m, int code);
void launcher_model_cancel_capture(LauncherModel* m);
void launcher_model_cancel_camera_capture(LauncherModel* m);
void launcher_model_cancel_hk_capture(LauncherModel* m);
void launcher_model_reset_player_bindings(LauncherModel* m, int player);
void launcher_model_reset_assist_bindings(LauncherModel* m);
// The value an assist slot stores for held buttons / a moved axis (0: none).
int launcher_assist_pad_code(uint32_t held_mask, int axis, int axis_value);

// ---- player input sources and pad modes ----
void launcher_model_set_source(LauncherModel* m, int player, int source, int instance_id, const char* name,
                               const char* guid);
int launcher_model_cycle_player_src(LauncherModel* m, int player);
const char* launcher_model_player_src_label(const LauncherModel* m, int player);
void launcher_model_set_pad_mode(LauncherModel* m, int player, int mode);
int launcher_model_active_button_count(const LauncherModel* m, int player);
int launcher_model_visible_player_count(const LauncherModel* m);
void launcher_model_set_deadzone(LauncherModel* m, int player, int pct);
void launcher_model_deadzone_delta(LauncherModel* m, int player, int delta);
int launcher_model_cycle_deadzone_pct(LauncherModel* m);
const char* launcher_model_deadzone_pct_label(const LauncherModel* m);
bool launcher_model_multitap_available(const LauncherModel* m);
bool launcher_model_multitap_enabled(const LauncherModel* m);
bool launcher_model_multitap_analog_available(const LauncherModel* m);
bool launcher_model_multitap_analog_enabled(const LauncherModel* m);
void launcher_model_toggle_multitap(LauncherModel* m);
void launcher_model_toggle_multitap_analog(LauncherModel* m);
void launcher_model_set_mouse_source(LauncherModel* m, int on);
void launcher_model_set_mouse_bind(LauncherModel* m, int index, int value);
void launcher_model_set_mouse_sensitivity(LauncherModel* m, float v);
void launcher_model_toggle_mouse_invert_x(LauncherModel* m);
void launcher_model_toggle_mouse_invert_y(LauncherModel* m);
void launcher_model_set_gyro_sensitivity(LauncherModel* m, float v);
bool launcher_model_virtual_stylus_available(const LauncherModel* m);
bool launcher_model_virtual_stylus_enabled(const LauncherModel* m);
void launcher_model_toggle_virtual_stylus(LauncherModel* m);
