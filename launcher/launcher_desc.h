// The game descriptor that a host hands to the launcher, and the host tables
// (netplay, mods) that the launcher may drive. The host zero-fills the record
// and sets what it offers: a null pointer, a zero count or a zero flag means
// "not offered".
#pragma once
#include <cstddef>
#include <cstdint>

struct LauncherSettings;

// One disc of a multi-disc set.
struct LauncherDiscEntry {
  int32_t number;            // <= 0 means position + 1
  const char* label;
  const char* default_path;  // its file-name part is the suggested name
};

#include "launcher/host_tables.h"  // RecompLauncherCNetplayCallbacks, RecompLauncherCModCallbacks

// Host callbacks. Job callbacks receive the job record for progress reports.
// A disc identity record (kDiscIdentityRecordBytes, zeroed by the caller;
// little-endian): serial char[16] at 0, region char[8] at 16, i32 recognised
// at 24, verdict at 28, verdict detail at 32, netplay ready (the track layout
// accepted) at 36, title char[65] at 40, detail char[160] at 105, 3 reserved
// bytes, i32 extra at 268; then i32 SBI state at 272 (0 not applicable,
// 1 missing, 2 present), i32 track count at 276 and the layout note
// char[160] at 280. An identifier that fills only the first 272 bytes leaves
// the rest zero: no SBI file applies, no track count, no note.
constexpr int kDiscIdentityRecordBytes = 440;
typedef bool (*LauncherDiscIdentifyFn)(const char* path, void* identity_out);
typedef bool (*LauncherMemcardInspectFn)(const char* path, void* info_out);
typedef bool (*LauncherTpakInspectFn)(const char* rom, const char* save, void* info_out);
// A BIOS verdict record (172 bytes, zeroed by the caller): i32 ok at 0,
// i32 alert at 4, NUL-terminated status text at 8 (160 bytes), i32
// needs_regen at 168.
typedef bool (*LauncherBiosVerifyFn)(const char* path, void* record_out);
// Progress of a running job: fraction (< 0 unknown) and a text (may be empty).
typedef void (*LauncherProgressFn)(void* job, float fraction, const char* text);
// Worker jobs run on the launcher's worker thread: input path, result path
// out (512), message out (256), the progress function and its job.
typedef bool (*LauncherJobFn)(const char* path, char* result, size_t result_size, char* message,
                              size_t message_size, LauncherProgressFn progress, void* job);
typedef bool (*LauncherPrepareDiscFn)(const char* path, char* result, size_t result_size, char* message,
                                      size_t message_size);
// mode 0 install from the zip in arg, 1 download and install, 2 update.
typedef bool (*LauncherToolchainInstallFn)(int mode, const char* arg, char* message, size_t message_size,
                                           LauncherProgressFn progress, void* job);
typedef void (*LauncherMediaSavedFn)(void* host_user, const char* rom, const char* bios);
typedef int (*LauncherDiscsSavedFn)(void* host_user, const char* const* discs, int count,
                                    const char* bios);
typedef bool (*LauncherToolchainPresentFn)();
typedef bool (*LauncherToolchainInfoFn)(char* version, size_t vsize, char* latest, size_t lsize);
typedef const char* (*LauncherStatusTextFn)();
typedef bool (*LauncherSbiHandlerFn)(const char* rom, const char* sbi, char* out, size_t out_size,
                                     char* status, size_t status_size);

struct LauncherGameDesc {
  const char* title;
  const char* region;
  uint32_t expected_crc32;
  int32_t has_crc32;
  const uint8_t (*sha256_list)[32];
  uint64_t sha256_count;
  const char* const* sha1_list;
  uint64_t sha1_count;
  // Size of the supported image after any copier header (0: any size); a
  // file of another size is refused for its size rather than its digest.
  uint64_t expected_rom_size;
  int32_t widescreen;
  int32_t players;
  int32_t msu1;
  const char* msu1_note;
  const char* msu1_patch_path;
  const char* save_path;
  // Battery-save bytes the game keeps for the ROM at `rom_path`, or with a
  // null path (no ROM chosen) the game's own (0: not known); Import takes
  // only a file of that size. Null: any size.
  uint32_t (*save_size_for_rom)(const char* rom_path);
  // What a player's source 0 does in the game (e.g. "Keyboard + controller"
  // when the game then reads both); null: "None", the player has no input.
  const char* source_zero_label;
  // A line the launcher shows at start (null: none), e.g. that settings
  // cannot be saved.
  const char* settings_notice;
  const char* console_label;
  const char* console_id;
  const char* config_path;
  const char* keybinds_path;
  int32_t pad_modes;
  int32_t pad_mode_list;
  int32_t default_pad_mode;
  int32_t hide_controller_panel;
  int32_t aspect_mask;
  int32_t window_size, renderer, supersampling, antialiasing, texture_filter, screen_kind,
      frame_interp, spu_hq, skip_fmv;
  int32_t bios;
  int32_t deadzone_steps;
  const char* media_kind;
  const char* const* languages;
  int32_t language_count;
  LauncherDiscIdentifyFn disc_identify;
  LauncherMemcardInspectFn memcard_inspect;
  const char* boxart_path;
  const char* const* aspect_labels;
  int32_t aspect_label_count;
  int32_t aspect_experimental;
  const char* const* audio_devices;
  int32_t audio_device_count;
  const char* const* renderer_labels;
  int32_t renderer_count;
  const char* const* renderer_ids;
  const char* renderer_note;
  int32_t pak_count;
  LauncherTpakInspectFn tpak_inspect;
  int32_t hide_bindings;
  int32_t mouse;
  int32_t integer_scale, hd_pack;
  const char* password_file;
  const char* password_label_alt;
  const char* password_save_file;
  const char* password_label;
  int32_t password_save_size;
  int32_t password_record_offset;
  int32_t zapper;
  int32_t solar;
  int32_t adaptive_view;
  int32_t netplay;
  RecompLauncherCNetplayCallbacks* netplay_callbacks;
  int32_t netplay_autoopen;
  const char* netplay_lobby_text;
  int32_t force_setup;
  LauncherBiosVerifyFn bios_verify;
  LauncherPrepareDiscFn prepare_disc;
  const char* progress_heading;
  const char* rom_cache_name;
  LauncherMediaSavedFn media_saved;
  void* host_user;
  int32_t gyro, sharp_scaling, affine_filter;
  const char* const* display_layouts;
  int32_t display_layout_count;
  const char* prepare_text;
  const char* prepared_text;
  LauncherJobFn prepare_disc_progress;
  LauncherJobFn rebuild;
  int32_t build_after_prepare;
  int32_t relaunch_after_build;
  const char* rebuild_text;
  const char* rebuilt_text;
  LauncherJobFn pgo_optimize;
  const char* pgo_text;
  const char* pgo_done_text;
  LauncherJobFn fmv_timing;
  const char* fmv_timing_text;
  const char* fmv_timing_done_text;
  int32_t setup_needs_build;
  int32_t setup_toolchain_step;
  LauncherToolchainPresentFn toolchain_present;
  LauncherToolchainInstallFn toolchain_install;
  int32_t perspective, rewind, vsync;
  int32_t setup_wizard;
  LauncherToolchainInfoFn toolchain_info;
  LauncherStatusTextFn setup_status_text;
  const char* aspect_title;
  const char* aspect_note;
  const LauncherSettings* default_settings;
  int32_t assist;
  const char* assist_title;
  const char* credits_text;
  int32_t binding_records;
  const char* const* assist_names;
  int32_t assist_count;
  int32_t identity;
  const char* identity_text;
  int32_t shader, fmv_filter;
  const uint32_t* default_assist_keys;
  const uint32_t* default_assist_pads;
  int32_t ff_min, ff_max;
  int32_t rom_patch;
  const char* rom_patch_cache_dir;
  const char* patched_rom_expected_sha1;
  const LauncherDiscEntry* discs;
  int32_t disc_count;
  const char* window_icon;
  LauncherDiscsSavedFn discs_saved;
  int32_t virtual_stylus;
  LauncherSbiHandlerFn sbi_handler;
  int32_t frame_blend, run_ahead;
  int32_t display_aspect;
  int32_t ingame_mode;
  int32_t reopen_hotkey;
  int32_t scanlines;
  const char* const* netplay_views;
  int32_t netplay_view_count;
};
