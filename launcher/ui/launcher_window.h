// Window-loop pieces that tests drive directly: event routing into the GUI
// or an armed binding capture, and the font atlas build.
#pragma once
#include <SDL.h>

struct LauncherPlatform;
struct LauncherModel;
struct LauncherTheme;

void launcher_route_event(LauncherPlatform* p, LauncherModel* m, SDL_Event* e);
void launcher_window_request_quit();
bool launcher_window_quit_requested();
// Builds fonts, emoji glyphs and style; upload: recreate the GL font texture.
void launcher_build_fonts(const LauncherTheme* th, float density, bool upload);
