// The mods pages (Features and Installed packages over the host's mods
// table) as a launcher extension module: its part of the model, its
// registration with the launcher's core, and its pages.
#pragma once
#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

// The mods pages' part of the model, reset with the model.
struct LauncherModsPage {
  int32_t feature_selected;
  int32_t package_selected;
  uint8_t tab;  // 0 Features, 1 Installed packages
  char search[96];
};

// The page state of a model (kept by the module, one per model).
LauncherModsPage* launcher_mods_page(const LauncherModel* m);

// Registers the module with the launcher's core: the model reset, the page
// of the Mods view and the apply step of the closing path. Call once
// before the launcher runs.
void launcher_mods_register();

// The Mods view (the Features or Installed packages tab), and each tab.
void draw_mods_view(LauncherModel* m, const LauncherTheme* th);
void draw_mod_features(LauncherModel* m, const LauncherTheme* th);
void draw_mod_packages(LauncherModel* m, const LauncherTheme* th);
