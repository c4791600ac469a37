// The launcher's own SDL2 window with an OpenGL 3.3 core context, its size
// metrics, and the game-controller listing used by the views and bindings.
#pragma once
#include <cstddef>
#include <cstdint>

struct SDL_Window;

struct LauncherPlatform {
  SDL_Window* window;
  void* gl_context;
  int32_t logical_w, logical_h;
  int32_t drawable_w, drawable_h;
  float ui_scale;
  float pixel_ratio;
};

struct LauncherGamepadInfo {
  int32_t instance_id;
  char name[64];
  char guid[40];
  int32_t has_gyro;
  float gyro_z;
};

// Starts SDL's `flags` subsystems (SDL_INIT_*) on a video driver that
// shows something. SDL falls back to drivers that draw nowhere
// ("offscreen", "dummy") when no desktop answers, also when one failed only
// for a moment; those count only when SDL_VIDEODRIVER asked for one. A
// failed or unseen start is undone and tried once more; false with the
// reason in `err` when the second try fails too.
bool launcher_sdl_init_seen(uint32_t flags, char* err, size_t cap);
// The reason the last launcher_platform_open failed ("" after a success).
const char* launcher_platform_open_error();

bool launcher_platform_open(LauncherPlatform* p, const char* title, int width, int height);
void launcher_platform_close(LauncherPlatform* p);
void launcher_platform_present(LauncherPlatform* p);
void launcher_platform_refresh_metrics(LauncherPlatform* p);
void launcher_platform_set_icon(LauncherPlatform* p, const char* image_path);
void launcher_platform_set_quit_sdl(int flag);

// The size the window is created with for a request of w x h when the
// usable screen area is uw x uh (uw or uh <= 0: unknown).
void launcher_platform_fit_size(int w, int h, int uw, int uh, int* out_w, int* out_h);

// The game window for the settings' WindowScale (1-6, else 3) and
// DisplayAspect (1 8:7, 2 1:1, else 4:3) in a room of room_w x room_h
// window pixels (<= 0: unknown, no limit): the chosen scale, or the largest
// whole scale below it whose window fits the room (1 at the least), with
// the window's size and the renderer's logical size; `fitted` when the
// chosen scale did not fit.
struct GameWindowSize {
  int scale, chosen_scale;
  int width, height;
  int logical_w, logical_h;
  bool fitted;
};
GameWindowSize launcher_game_window_size(int window_scale, int display_aspect, int room_w, int room_h);
// The room a window has on the display's usable area (taskbars and panels
// left out; LNG_FORCE_USABLE_BOUNDS=WxH stands in for it): the usable area
// of the display `window` is on less its frame, or of the first display for
// a null window. False when the display cannot tell.
bool launcher_display_room(SDL_Window* window, int* room_w, int* room_h);

int launcher_input_poll(LauncherGamepadInfo* list, int capacity, bool gyro_wanted);
uint32_t launcher_input_gamepad_button_mask(int instance_id);
bool launcher_input_gamepad_at_rest(int instance_id);
void launcher_input_shutdown();

// The largest picture side the launcher shows.
constexpr int kLauncherImageMaxSide = 4096;

// Decodes an image file into 8-bit RGBA rows, top row first; null on
// failure. Its size is read from the header first: a picture wider or
// taller than kLauncherImageMaxSide, or whose header promises more pixels
// than the file's bytes can hold, is refused with one line on standard
// error naming the file, before anything is decoded. Every picture of the
// launcher (box art, pad pictures, icons, the flag sheet) comes through here.
unsigned char* launcher_image_load_rgba(const char* path, int* width, int* height);
void launcher_image_free(unsigned char* pixels);
