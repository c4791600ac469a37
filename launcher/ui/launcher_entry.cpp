/*
 * Runs one launcher session from window to result code. It opens the platform, builds a heap-held
 * model from the settings and the game description, and hands both to the backend loop. It then
 * closes the platform, commits the model into the caller's settings and saves them. The loop's
 * action picks the return value: 1 gives 0, 3 gives 3 and any other value gives 1. A result of 3
 * can also leave a path in a file-level buffer, which the relaunch query copies out afterwards and
 * the next run clears first.
 */
#include "launcher/ui/launcher_entry.h"

#include <cstring>
#include <memory>
#include <strings.h>

#include "launcher/file_picker.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_debug.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_views.h"
#include "launcher/lm_files.h"

namespace {
char g_last_relaunch_exe[512];

void copy_out(char* out, size_t size, const char* text) {
  if (out && size > 0) lm_copy_str(out, size, text);
}
}  // namespace

int recomp_launcher_run_window(const char* title, LauncherSettings* settings, const LauncherGameDesc* desc,
                               const char* /*exe_dir*/, const char* initial_rom, char* out_path, size_t out_size) {
  g_last_relaunch_exe[0] = 0;
  if (launcher_file_picker_selftest()) return 2;
  launcher_boot_timing_mark("ltl:run_window:enter");
  LauncherPlatform platform;
  if (!launcher_platform_open(&platform, title, 1100, 880)) return 2;

  // The model is large; keep it off the caller's stack.
  auto model = std::make_unique<LauncherModel>();
  auto snapshot = std::make_unique<LauncherSettings>();
  LauncherModel* m = model.get();
  LauncherTheme theme;
  if (desc) {
    launcher_platform_set_icon(&platform, desc->window_icon);
    if (!desc->ingame_mode) launcher_settings_load(settings, desc);
    launcher_model_init(m, settings, desc, initial_rom);
    m->settings_supported = launcher_settings_supported(desc) != 0;
    launcher_binds_load(m, desc->config_path, desc->keybinds_path);
    // Taken after init and the binds load but before the loop can edit anything, so the save at
    // the end receives the starting settings beside the committed ones.
    std::memcpy(snapshot.get(), &m->settings, sizeof *snapshot);
    launcher_boot_timing_mark("ltl:model+binds_ready");
    launcher_theme_for_console(&theme, desc->console_id);
  } else {
    launcher_platform_set_icon(&platform, nullptr);
    launcher_model_init(m, settings, nullptr, initial_rom);
    launcher_binds_load(m, nullptr, nullptr);
    std::memcpy(snapshot.get(), &m->settings, sizeof *snapshot);
    launcher_boot_timing_mark("ltl:model+binds_ready");
    launcher_theme_for_console(&theme, nullptr);
  }

  int action = launcher_backend_run(&platform, m, &theme);
  // A worker job still running holds the model: wait for it to end and free
  // the record before the model goes.
  launcher_prep_wait_and_release();
  launcher_platform_close(&platform);
  launcher_boot_timing_mark("ltl:platform_closed");

  // The model outlives the window: it is freed only when this function returns, so the commit and
  // the path lookups below can still read it.
  launcher_model_commit(m, settings);
  if (settings) launcher_settings_save(settings, snapshot.get(), desc);

  if (action == 1 || action == 3) {
    const char* eff = launcher_model_effective_rom_path(m);
    if (eff && *eff) copy_out(out_path, out_size, eff);
    else copy_out(out_path, out_size, initial_rom ? initial_rom : "");
    if (action == 1) return 0;
    const char* built = launcher_model_prepared_path(m);
    if (built[0]) lm_copy_str(g_last_relaunch_exe, sizeof g_last_relaunch_exe, built);
    return 3;
  }
  // Leaving without playing wipes the session in the caller's struct; this runs after the save
  // call.
  if (settings) std::memset(settings->NetplaySession, 0, sizeof settings->NetplaySession);
  return 1;
}

int recomp_launcher_relaunch_exe(char* buf, size_t size) {
  if (!buf || size == 0 || !g_last_relaunch_exe[0]) return 0;
  lm_copy_str(buf, size, g_last_relaunch_exe);
  return 1;
}

void recomp_launcher_set_preserve_sdl(int preserve) { launcher_platform_set_quit_sdl(!preserve); }
