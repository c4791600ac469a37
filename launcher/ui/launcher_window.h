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
// The window was closed: true keeps the launcher open (over a running game
// whose mods could not be applied; the reason is in the mods status line).
bool launcher_window_close_keeps_open(LauncherModel* m);
// Builds fonts, emoji glyphs and style; upload: recreate the GL font texture.
void launcher_build_fonts(const LauncherTheme* th, float density, bool upload);

// Frame pacing state of the window loop.
struct FramePace {
  Uint32 period_ms = 16;  // one display refresh
  Uint32 last_frame = 0;  // SDL ticks when the last frame was started
  int settle = 3;         // frames still to draw after the last event
};
// Waits for and routes the events of one frame: no longer than one display
// period while anything changes, up to a bounded idle wait when nothing
// does; `unpaced` (and an automation script) only drains the queue. True
// when an event arrived.
bool pace_events(LauncherPlatform* p, LauncherModel* m, bool unpaced, FramePace* pace);
