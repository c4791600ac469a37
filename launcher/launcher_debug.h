// Diagnostics switched on by environment variables: the LNG_SCRIPT
// automation script, PNG screenshots of the launcher window, and boot timing.
#pragma once

struct LauncherPlatform;
struct LauncherModel;

void launcher_debug_init();
bool launcher_debug_active();
void launcher_debug_step(LauncherPlatform* p, LauncherModel* m);
bool launcher_capture_png(const char* path, int width, int height);
void launcher_boot_timing_mark(const char* label);

// Tests only: forget the loaded script, its position and the timing switch.
void launcher_debug_reset_for_tests();
int launcher_debug_command_count();
const char* launcher_debug_command(int i);
