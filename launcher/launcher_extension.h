// The launcher's extension modules meet its core here. A module (its own
// folder and library: the mods pages, later netplay and lobby, the setup
// wizard, other consoles' media and bindings) registers one record; the core
// calls the registered records at fixed points and links no module itself,
// so it builds and runs without any of them.
#pragma once

struct LauncherModel;
struct LauncherTheme;

struct LauncherExtension {
  const char* name;
  // After launcher_model_init: the module resets its part of the model.
  void (*model_init)(LauncherModel* m);
  // The view whose page the module draws, after the core's own content for
  // that view (-1: none; kLauncherAnyView: every view, the module looks at
  // the model's view itself).
  int view;
  void (*draw_page)(LauncherModel* m, const LauncherTheme* th);
  // The window was closed over a running game: false keeps the launcher
  // open (the module has put the reason in the model).
  bool (*close_allowed)(LauncherModel* m);
  // The module's modal windows, once per frame over every view.
  void (*draw_modals)(LauncherModel* m, const LauncherTheme* th);
  // The footer row of a view the module owns, from (x0, y) over width w:
  // true when it drew it (the core's own footer actions then stay away).
  bool (*draw_footer)(LauncherModel* m, const LauncherTheme* th, float x0, float y, float w);
  // The header's right-hand controls of a view the module owns, right-aligned
  // to x_right.
  void (*draw_header)(LauncherModel* m, const LauncherTheme* th, float x_right, float y);
  // Once per frame before the views draw.
  void (*frame_begin)(LauncherModel* m);
  // The launcher window opened; asset_dir is the folder of its assets.
  void (*window_open)(const char* asset_dir);
};
constexpr int kLauncherAnyView = -2;

// Registers a record (kept by pointer; a second registration of the same
// record is ignored; at most kLauncherExtensionsMax). Any member may be null.
constexpr int kLauncherExtensionsMax = 8;
void launcher_extension_register(const LauncherExtension* e);
int launcher_extension_count();

// The core's calls into every registered module, in registration order.
void launcher_extensions_model_init(LauncherModel* m);
void launcher_extensions_draw_page(LauncherModel* m, const LauncherTheme* th, int view);
bool launcher_extensions_close_allowed(LauncherModel* m);
void launcher_extensions_draw_modals(LauncherModel* m, const LauncherTheme* th);
bool launcher_extensions_draw_footer(LauncherModel* m, const LauncherTheme* th, float x0, float y, float w);
void launcher_extensions_draw_header(LauncherModel* m, const LauncherTheme* th, float x_right, float y);
void launcher_extensions_frame_begin(LauncherModel* m);
void launcher_extensions_window_open(const char* asset_dir);
