// Window-loop pieces that tests drive directly: event routing into the GUI
// or an armed binding capture, and the font atlas build.
#pragma once
#include <SDL.h>

#include <cstdint>

struct LauncherPlatform;
struct LauncherModel;
struct LauncherTheme;

void launcher_route_event(LauncherPlatform* p, LauncherModel* m, SDL_Event* e);
// After each drawn frame: key releases held back because their key went
// down since the previous frame reach the GUI now, so a tap shorter than a
// frame still counts as one press.
void launcher_keys_frame_drawn();
// Before each frame's NewFrame: Enter and the keypad's Enter press the
// control the keyboard is on, as Space does (the GUI library takes Enter
// only in text fields), while no text field is being edited.
void launcher_nav_keys_frame();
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
  Uint32 last_frame = 0;  // SDL ticks when the last wait ended
  Uint32 drawn_at = 0;    // SDL ticks when the last frame was drawn
  int settle = 3;         // frames still to draw after the last event
  bool caret_due = false; // the focused text field's caret shows or hides now
  int relayouts = 0;      // frames drawn in a row because the layout moved
  uint32_t layout = 0;    // the last frame's imgui_compat::LayoutSignature
};
// After each drawn frame (its windows ended): a frame whose layout differs
// from the one before is followed by another (up to kMaxRelayoutFrames in a
// row), so that a page drawn for the first time settles without waiting for
// input.
constexpr int kMaxRelayoutFrames = 30;
void launcher_frame_drawn(FramePace* pace);
// The caret of a focused text field (Dear ImGui's blink): shown for the
// first 0.8 s of every 1.2 s.
constexpr float kCaretPeriodSeconds = 1.2f, kCaretShownSeconds = 0.8f;
// Milliseconds from the last drawn frame until the focused text field's
// caret next shows or hides; -1 without a blinking caret.
int launcher_caret_wait_ms();
// The caret blinks for kCaretBlinkMs after a field takes the focus or the
// user's last key, click or text, then stays shown, so that a field left
// focused costs no frames. The tick (SDL_GetTicks) the blinking ends at;
// launcher_caret_input(ticks) notes input at that tick; launcher_caret_frame
// (before each NewFrame) turns the blink off once it has ended.
constexpr uint32_t kCaretBlinkMs = 10000;
uint32_t launcher_caret_blink_end();
void launcher_caret_input(uint32_t ticks);
void launcher_caret_frame();
// Whether the loop draws a frame after pace_events: an event arrived, frames
// are still settling, something animates, or the caret is due.
bool launcher_frame_wanted(const LauncherModel* m, const FramePace* pace, bool woke);
// Waits for and routes the events of one frame: no longer than one display
// period while anything changes, up to a bounded idle wait when nothing
// does; `unpaced` (and an automation script) only drains the queue. True
// when an event arrived.
bool pace_events(LauncherPlatform* p, LauncherModel* m, bool unpaced, FramePace* pace);
