// Minimal window loop used until the launcher's views arrive: each frame it
// lists the controllers, clears the window in the theme's background colour,
// runs one automation-script step and presents; it returns the model's exit
// action, or 0 when the window is closed.
#include <SDL.h>
#include <SDL_opengl.h>
#include <stb/stb_image.h>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_debug.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_views.h"

const LauncherTheme* g_th = nullptr;
LauncherTexture g_boxart = {0, 0, 0};
LauncherGamepadInfo g_pads[8];
int g_pad_count = 0;

// Decodes to four bytes per pixel whatever the file holds, because stbi_load is asked for 4
// channels; n only receives the file's own channel count. Width and height are written on success
// alone, and the caller gives the pixels back through launcher_image_free.
unsigned char* launcher_image_load_rgba(const char* path, int* width, int* height) {
  if (!path || !*path) return nullptr;
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(path, &w, &h, &n, 4);
  if (!px) return nullptr;
  if (width) *width = w;
  if (height) *height = h;
  return px;
}

void launcher_image_free(unsigned char* pixels) {
  if (pixels) stbi_image_free(pixels);
}

// Draws frames until the window closes or something sets exit_action. A close found while draining
// events leaves before another frame is drawn, and it wins over an action set in the meantime: the
// result is then 0.
int launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme) {
  if (!platform || !model) return 0;
  launcher_boot_timing_mark("ltl:backend_run:begin");
  g_th = theme;
  launcher_debug_init();
  bool first = true;
  bool closed = false;
  while (!closed && model->exit_action == 0) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) closed = true;
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) closed = true;
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        launcher_platform_refresh_metrics(platform);
    }
    if (closed) break;
    g_pad_count = launcher_input_poll(g_pads, 8, model->cap_gyro);
    launcher_binds_hydrate_snes_pad_names(model, g_pads, g_pad_count);
    glViewport(0, 0, platform->drawable_w, platform->drawable_h);
    if (theme) glClearColor(theme->bg.r, theme->bg.g, theme->bg.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    launcher_debug_step(platform, model);
    launcher_platform_present(platform);
    if (first) {
      launcher_boot_timing_mark("ltl:first_swap");
      first = false;
    }
    // The 16 ms pause holds the loop to about 60 frames a second (1000 / 16 = 62.5) instead of
    // spinning; it is skipped while launcher_debug_active() reports true, so scripted steps follow
    // each other without the wait.
    if (!launcher_debug_active()) SDL_Delay(16);
  }
  if (model->exit_action) launcher_boot_timing_mark("ltl:action_requested");
  launcher_input_shutdown();
  launcher_boot_timing_mark("ltl:input_closed");
  launcher_boot_timing_mark("ltl:backend_closed");
  return closed ? 0 : model->exit_action;
}
