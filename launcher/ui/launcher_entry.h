// The launcher's entry call: opens its own window, runs the launcher until
// the user leaves, hands the edited settings back and says what to do next.
#pragma once
#include <cstddef>

struct LauncherSettings;
struct LauncherGameDesc;

// 0 play (out_path holds the ROM to play), 1 quit, 2 no launcher (picker
// self-test run or window unavailable), 3 relaunch.
int recomp_launcher_run_window(const char* title, LauncherSettings* settings, const LauncherGameDesc* desc,
                               const char* exe_dir, const char* initial_rom, char* out_path, size_t out_size);
// Copies the path to relaunch into after a result of 3; 1 when copied.
int recomp_launcher_relaunch_exe(char* buf, size_t size);
void recomp_launcher_set_preserve_sdl(int preserve);
