// The first-run setup wizard as a launcher extension module: its modal and
// the progress modal of its jobs, registered with the launcher's core; its
// part of the model and its toolchain job are in setup_state.h.
#pragma once
#include <cstddef>

#include "launcher/setup/setup_state.h"

struct LauncherModel;
struct LauncherTheme;

// Registers the module with the launcher's core (its model reset, its
// modals, its answers and news). Call once before the launcher runs.
void launcher_setup_register();

// Console kind of the wizard's texts from a console label: 1 PlayStation,
// 2 Game Boy Advance, 3 Super Nintendo, 0 other.
int setup_console_kind(const char* label);
void draw_setup_wizard_modal(LauncherModel* m, const LauncherTheme* th);
void draw_setup_progress_modal(LauncherModel* m, const LauncherTheme* th);
// The progress modal's status text cut to what fits in max_h pixels when
// wrapped at wrap_w (whole when it fits, else a prefix ending in an ellipsis
// that never splits a UTF-8 character).
void setup_status_fit(const char* text, float wrap_w, float max_h, char* out, size_t cap);
