// What the launcher's model and entry call need of the window loop and the
// shared view routines. The loop and the views live in launcher/ui.
#pragma once
#include <cstdint>

#include "launcher/launcher_platform.h"  // image decoding

struct LauncherPlatform;
struct LauncherModel;
struct LauncherTheme;
struct LauncherGamepadInfo;

struct LauncherTexture {
  uint32_t id;  // GL texture name, 0 when none
  int32_t width, height;
};

// Runs the window loop in the opened window until the model's exit action is
// set; returns it (0 none, 1 play, 2 quit, 3 relaunch).
int launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme);

extern const LauncherTheme* g_th;
extern LauncherTexture g_boxart;
extern LauncherGamepadInfo g_pads[8];
extern int g_pad_count;


// Colour-emoji helpers of the text views.
struct RecompEmojiImage {
  int32_t width, height;
  unsigned char* pixels;
};
int recomp_emoji_scan(const char* text, int length, int from, int* start, int* len);
int recomp_emoji_render(const char* bytes, int length, int pixel_size, RecompEmojiImage* out);
void recomp_emoji_free(RecompEmojiImage* image);
