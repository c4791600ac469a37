// Diagnostics switched on by environment variables: the LNG_SCRIPT
// automation script, PNG screenshots of the launcher window, and boot timing.
#pragma once

struct LauncherPlatform;
struct LauncherModel;

void launcher_debug_init();
bool launcher_debug_active();
void launcher_debug_step(LauncherPlatform* p, LauncherModel* m);
bool launcher_capture_png(const char* path, int width, int height);
// The script's pointer: after a "click:x,y" command the pointer stands at
// x,y (window coordinates) for the rest of the run, with the left button
// down for the first frame that asks and up after it. The window loop puts
// it in place of the desktop's pointer, so a scripted click lands where it
// was sent whatever the display does with the real pointer (other windows
// on the same display, focus not yet given). False while the script has
// sent no click.
bool launcher_debug_pointer(float* x, float* y, bool* down);
void launcher_boot_timing_mark(const char* label);

// Tests only: forget the loaded script, its position and the timing switch.
void launcher_debug_reset_for_tests();
int launcher_debug_command_count();
const char* launcher_debug_command(int i);
