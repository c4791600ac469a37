// The mods pages (Features and Installed packages over the host's mods
// table) as a launcher extension module: its part of the model, its
// registration with the launcher's core, and its pages.
#pragma once
#include <cstdint>

#include "launcher/host_tables.h"

struct LauncherModel;
struct LauncherTheme;

// The mods module's part of the model, reset with the model.
struct LauncherModsPage {
  // The host's mods table (null: this program offers no mods) and the
  // pages' status line (the last failure or the last bulk change).
  RecompLauncherCModCallbacks* mods;
  char mods_status_text[256];
  int32_t feature_selected;
  int32_t package_selected;
  uint8_t tab;  // 0 Features, 1 Installed packages
  char search[96];
};

// The page state of a model (kept by the module, one per model).
LauncherModsPage* launcher_mods_page(const LauncherModel* m);
// The record's mods table and status line of a model.
inline RecompLauncherCModCallbacks*& mods_table(const LauncherModel* m) { return launcher_mods_page(m)->mods; }
inline char (&mods_status(const LauncherModel* m))[256] { return launcher_mods_page(m)->mods_status_text; }

// Registers the module with the launcher's core: the model reset, the page
// of the Mods view, the apply step of PLAY and of the closing path, the
// lobby's mods for a netplay start, and the answers "mods" (a table is
// there) and "mods_camera". Call once before the launcher runs.
void launcher_mods_register();

// The Mods view (the Features or Installed packages tab), and each tab.
void draw_mods_view(LauncherModel* m, const LauncherTheme* th);
void draw_mod_features(LauncherModel* m, const LauncherTheme* th);
void draw_mod_packages(LauncherModel* m, const LauncherTheme* th);
