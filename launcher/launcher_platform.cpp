// SDL2 window with an OpenGL 3.3 core context for the launcher, its metrics,
// the controller listing and image decoding.
#include "launcher/launcher_platform.h"

#include <vector>

#include <SDL.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/env.h"
#include "launcher/launcher_debug.h"
#include "launcher/lm_files.h"
#include "base/file_read.h"

namespace {

// Nonzero lets launcher_platform_close, and an open that fails after SDL has started, shut SDL
// down completely. Code that goes on using SDL once the launcher is gone must clear it through
// launcher_platform_set_quit_sdl first.
int s_quit_sdl = 1;

// A controller held open between polls. It is keyed by SDL's instance id because a device's index
// shifts when another one is unplugged. A slot is free exactly when `handle` is null, and `gyro`
// is 1 while this code has the sensor switched on.
struct OpenSlot {
  int32_t instance_id;
  SDL_GameController* handle;
  int32_t gyro;
};
// Eight slots match the cap launcher_input_poll puts on its list, so each listed pad can have one.
OpenSlot s_open[8];

// A variable that is set but empty counts as not set.
bool env_set(const char* name) {
  const char* v = halvex_env_now(name);
  return v && *v;
}

// LNG_FORCE_SCALE when it lies in (1, 4], else 0.
double forced_scale() {
  const char* v = halvex_env_now("LNG_FORCE_SCALE");
  if (!v || !*v) return 0.0;
  // atof turns text that is no number into 0, which the range test then rejects, so garbage means
  // no forced scale.
  double d = std::atof(v);
  return (d > 1.0 && d <= 4.0) ? d : 0.0;
}

// Reads text such as "1280x800". Both numbers must be present and positive; the outputs are
// written on success alone, so a caller's zeros survive a refusal.
bool forced_bounds(int* w, int* h) {
  const char* v = halvex_env_now("LNG_FORCE_USABLE_BOUNDS");
  int a = 0, b = 0;
  if (!v || std::sscanf(v, "%dx%d", &a, &b) != 2 || a <= 0 || b <= 0) return false;
  *w = a;
  *h = b;
  return true;
}

void maybe_quit_sdl() {
  if (s_quit_sdl) SDL_Quit();
}

// Static storage, so the pointer handed out by launcher_platform_open_error stays valid after the
// failed open returns; a later open overwrites the text.
char s_open_error[320];

// True when video runs on a driver that draws nowhere that nobody asked for.
bool video_unseen(char* err, size_t cap) {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = halvex_env_now("SDL_VIDEODRIVER");
  bool invisible = driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"));
  // A non-empty SDL_VIDEODRIVER counts as consent, so a headless run that asks for "dummy" gets
  // it.
  if (!invisible || (asked && *asked)) return false;
  std::snprintf(err, cap, "only the invisible \"%s\" video driver started", driver);
  return true;
}

}  // namespace

bool launcher_sdl_init_seen(uint32_t flags, char* err, size_t cap) {
  // A failed start and an unseen driver each use up one of the two tries, and `err` keeps the
  // reason from the latest one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (SDL_InitSubSystem(flags) != 0) {
      std::snprintf(err, cap, "%s", SDL_GetError());
      continue;
    }
    // Without SDL_INIT_VIDEO in `flags` the driver is not looked at, so starting other subsystems
    // alone succeeds whatever video does.
    if (!(flags & SDL_INIT_VIDEO) || !video_unseen(err, cap)) return true;
    // SDL counts the starts of a subsystem, so without this the second try would just raise the
    // count and keep the same invisible driver.
    SDL_QuitSubSystem(flags);
  }
  return false;
}

const char* launcher_platform_open_error() { return s_open_error; }

void launcher_platform_set_quit_sdl(int flag) { s_quit_sdl = flag; }

GameWindowSize launcher_game_window_size(int window_scale, int display_aspect, int room_w, int room_h) {
  GameWindowSize g{};
  g.chosen_scale = (window_scale >= 1 && window_scale <= 6) ? window_scale : 3;
  // Recomputes all sizes from the scale, so the window and the scale in `g` stay in step while the
  // loop below steps down.
  auto size_at = [&](int scale) {
    g.scale = scale;
    g.height = 224 * scale;
    g.logical_h = 224;
    if (display_aspect == 1) {
      g.width = 256 * scale;
      g.logical_w = 256;
    } else if (display_aspect == 2) {
      g.width = 224 * scale;
      g.logical_w = 224;
    } else {
      // 224 * 4 / 3 equals 1792 / 6, and adding 3 before dividing rounds to the nearest pixel:
      // scale 1 gives 1795 / 6 = 299, scale 3 gives 5379 / 6 = 896.
      g.width = (1792 * scale + 3) / 6;
      g.logical_w = 298;
    }
  };
  size_at(g.chosen_scale);
  // An unknown room returns here with `fitted` still false from the initialiser.
  if (room_w <= 0 || room_h <= 0) return g;
  while (g.scale > 1 && (g.width > room_w || g.height > room_h)) size_at(g.scale - 1);
  // With aspect 1, scale 6 and a room of 1000 x 1000, the loop passes widths 1536, 1280 and 1024
  // and stops at scale 3 with 768 x 672, so this becomes true. Scale 1 is kept even when it is too
  // large for the room.
  g.fitted = g.scale != g.chosen_scale;
  return g;
}

bool launcher_display_room(SDL_Window* window, int* room_w, int* room_h) {
  int w = 0, h = 0;
  // Forced bounds replace the question to SDL, but the window frame is still taken off them below.
  if (!forced_bounds(&w, &h)) {
    SDL_Rect r;
    int disp = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (disp < 0 || SDL_GetDisplayUsableBounds(disp, &r) != 0 || r.w <= 0 || r.h <= 0) return false;
    w = r.w;
    h = r.h;
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  // The result needs no check: on failure the borders are zero, which means a window without a
  // frame.
  if (window) SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
  *room_w = w - left - right;
  *room_h = h - top - bottom;
  // A frame larger than the area makes this false, yet the outputs have already been written by
  // then; callers must go by the result, not by the numbers.
  return *room_w > 0 && *room_h > 0;
}

void launcher_platform_fit_size(int w, int h, int uw, int uh, int* out_w, int* out_h) {
  *out_w = w;
  *out_h = h;
  // An unknown screen area or an unusable request leaves the outputs at the requested size set
  // just above.
  if (w <= 0 || h <= 0 || uw <= 0 || uh <= 0) return;
  // Keeps 64 pixels of each dimension free for the frame and some space around the window.
  int aw = uw - 64, ah = uh - 64;
  if (aw <= 0 || ah <= 0 || (w <= aw && h <= ah)) return;
  // The smaller of the two ratios makes both sides fit while keeping the proportions.
  float s = std::min(static_cast<float>(aw) / static_cast<float>(w), static_cast<float>(ah) / static_cast<float>(h));
  if (s >= 1.0f) return;
  int fw = static_cast<int>(std::floor(w * s)), fh = static_cast<int>(std::floor(h * s));
  // The minimums of 600 high and 820 wide apply per side, and just where the screen has that much,
  // so they can change the proportions. A request of 1600 x 800 on an area of 1100 x 1000 has 1036
  // x 936 to use; the factor 0.6475 gives 1036 x 518, and the height is then raised to 600.
  int nh = (ah >= 600 && fh < 600) ? 600 : std::min(fh, ah);
  int nw = (fw < 820 && aw >= 820) ? 820 : std::min(fw, aw);
  *out_h = nh == 0 ? h : nh;
  *out_w = nw == 0 ? w : nw;
}

// Works out how large the interface is drawn and in which units it is laid out. It must run again
// after a change of window size or display, since the stored figures are a snapshot.
void launcher_platform_refresh_metrics(LauncherPlatform* p) {
  if (!p || !p->window) return;
  int w = 0, h = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(p->window, &w, &h);
  SDL_GL_GetDrawableSize(p->window, &dw, &dh);
  p->drawable_w = dw;
  p->drawable_h = dh;
  float c = (w < 1 || dw < 1) ? 1.0f : static_cast<float>(dw) / static_cast<float>(w);
  // A ratio of about 1 means window units are pixels and the system does no scaling of its own, so
  // the display's density is asked instead. 144 DPI gives 1.5 against the usual 96; 72 DPI leaves
  // the scale at 1.
  if (c <= 1.001f) {
    float hdpi = 0.0f;
    int disp = SDL_GetWindowDisplayIndex(p->window);
    if (disp >= 0 && SDL_GetDisplayDPI(disp, nullptr, &hdpi, nullptr) == 0 && hdpi > 0.0f) c = std::max(c, hdpi / 96.0f);
  }
  double forced = forced_scale();
  if (forced > 0.0) c = static_cast<float>(forced);
  p->ui_scale = c;
  p->pixel_ratio = 1.0f;
  p->logical_w = w;
  p->logical_h = h;
  // Where window units are pixels, the layout size has to be divided by the scale here: a window
  // of 1650 pixels at 1.5 gets a logical width of 1100 and a pixel ratio of 1.5. Where the
  // drawable is already larger than the window, the window size serves as the logical size unless
  // a scale is forced.
  if (w > 0 && c > 1.0f && (w == dw || forced > 0.0)) {
    p->logical_w = static_cast<int>(dw / c);
    p->logical_h = static_cast<int>(dh / c);
    if (p->logical_w > 0) p->pixel_ratio = static_cast<float>(w) / static_cast<float>(p->logical_w);
  }
}

bool launcher_platform_open(LauncherPlatform* p, const char* title, int width, int height) {
  if (!p) return false;
  // Wipes the handles too, so `p` must not still hold an open window: its window and context could
  // no longer be closed.
  std::memset(p, 0, sizeof *p);
  launcher_boot_timing_mark("ltl:platform_open:begin");
  SDL_SetMainReady();
  // The hints have to be in place before SDL starts, since video and controller drivers read them
  // as they come up.
  SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
  SDL_SetHint("SDL_WINDOWS_DPI_SCALING", "0");
  // Default priority gives way to a value set in the environment or with a higher priority.
  SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS5", "1", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "1", SDL_HINT_DEFAULT);
  // With "0", buttons are reported by their position on the pad and not by the letter printed on
  // them.
  SDL_SetHintWithPriority("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "0", SDL_HINT_DEFAULT);
  s_open_error[0] = 0;
  char why[256] = "";
  if (!launcher_sdl_init_seen(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR, why, sizeof why)) {
    std::fprintf(stderr, "[launcher] SDL_Init failed: %s\n", why);
    std::snprintf(s_open_error, sizeof s_open_error, "%s", why);
    return false;
  }
  SDL_version v;
  SDL_GetVersion(&v);
  std::fprintf(stderr, "[launcher] SDL runtime %u.%u.%u (%s)\n", v.major, v.minor, v.patch, SDL_GetRevision());
  // GL attributes must be set before the window is created, because they take part in choosing its
  // pixel format.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

  int cw = width, ch = height;
  if (width > 0 && height > 0) {
    int uw = 0, uh = 0;
    SDL_Rect r;
    // No window exists yet to say which display it will be on, so the first display is assumed;
    // the pass after creation uses the real one.
    if (!forced_bounds(&uw, &uh) && SDL_GetDisplayUsableBounds(0, &r) == 0) {
      uw = r.w;
      uh = r.h;
    }
    launcher_platform_fit_size(width, height, uw, uh, &cw, &ch);
  }
  double forced = forced_scale();
  // A forced scale works on the requested size and discards the fit to the screen: 1100 wide at
  // 1.5 becomes 1650.
  if (forced > 0.0) {
    cw = static_cast<int>(std::floor(width * forced));
    ch = static_cast<int>(std::floor(height * forced));
  }
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  bool hidden = env_set("LNG_SCRIPT") && env_set("LNG_TEST_HIDDEN");
  if (hidden) flags |= SDL_WINDOW_HIDDEN;
  p->window = SDL_CreateWindow(title ? title : "Launcher", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               cw > 0 ? cw : 1100, ch > 0 ? ch : 880, flags);
  if (!p->window) {
    std::snprintf(s_open_error, sizeof s_open_error, "SDL_CreateWindow failed: %s", SDL_GetError());
    std::fprintf(stderr, "[launcher] %s\n", s_open_error);
    maybe_quit_sdl();
    return false;
  }
  p->gl_context = SDL_GL_CreateContext(p->window);
  if (!p->gl_context) {
    std::snprintf(s_open_error, sizeof s_open_error, "SDL_GL_CreateContext failed: %s", SDL_GetError());
    std::fprintf(stderr, "[launcher] %s\n", s_open_error);
    SDL_DestroyWindow(p->window);
    // Cleared so that a later launcher_platform_close on the same struct does not destroy the
    // window a second time.
    p->window = nullptr;
    maybe_quit_sdl();
    return false;
  }
  SDL_GL_MakeCurrent(p->window, p->gl_context);
  SDL_GL_SetSwapInterval(1);
  if (!hidden) SDL_RaiseWindow(p->window);
  // The second sizing pass below needs pixel_ratio, which can be known just now that the window is
  // on a display.
  launcher_platform_refresh_metrics(p);

  // Sizes and centres the window again, this time with the density and usable area of its own
  // display. The request is in logical units, so it is multiplied by the pixel ratio first.
  if (width > 0 && height > 0) {
    float g = p->pixel_ratio > 0.0f ? p->pixel_ratio : 1.0f;
    int a = static_cast<int>(std::floor(width * g)), b = static_cast<int>(std::floor(height * g));
    SDL_Rect bounds;
    int bw = 0, bh = 0;
    bool have = false;
    if (forced_bounds(&bw, &bh)) {
      bounds = {0, 0, bw, bh};
      have = true;
    } else {
      int disp = SDL_GetWindowDisplayIndex(p->window);
      have = disp >= 0 && SDL_GetDisplayUsableBounds(disp, &bounds) == 0;
    }
    if (!have) {
      if (g != 1.0f) {
        SDL_SetWindowSize(p->window, a, b);
        SDL_SetWindowPosition(p->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      }
    } else {
      int top = 0, left = 0, bottom = 0, right = 0;
      SDL_GetWindowBordersSize(p->window, &top, &left, &bottom, &right);
      // 16 logical units on both sides: a ratio of 1.5 gives 2 * 24 = 48 pixels.
      int margin = 2 * static_cast<int>(std::floor(16 * g));
      int room_w = bounds.w - left - right - margin, room_h = bounds.h - top - bottom - margin;
      bool maximise = false;
      int fw = a, fh = b;
      // A request that does not fit is cut to the room and maximised; the cut size is what the
      // window has to return to when it is restored. If the frame and margin leave no room at all,
      // the request stands.
      if (!(room_w <= 0 || room_h <= 0 || (a <= room_w && b <= room_h))) {
        fw = std::min(a, room_w);
        fh = std::min(b, room_h);
        maximise = true;
      }
      SDL_SetWindowSize(p->window, fw, fh);
      // SDL positions the client area, so the frame is counted in when centring and its left and
      // top parts are added back. With 8-pixel side borders, a 1100-pixel window on a 1920-pixel
      // area starts at 8 + (1920 - 1116) / 2 = 410.
      int x = bounds.x + left + (bounds.w - (fw + left + right)) / 2;
      int y = bounds.y + top + (bounds.h - (fh + top + bottom)) / 2;
      // The lower limit keeps the title bar and left edge on the screen when the window is larger
      // than the area.
      SDL_SetWindowPosition(p->window, std::max(x, bounds.x + left), std::max(y, bounds.y + top));
      if (maximise) SDL_MaximizeWindow(p->window);
    }
    // The size and possibly the display have changed since the first refresh, so those figures are
    // stale.
    launcher_platform_refresh_metrics(p);
  }
  launcher_boot_timing_mark("ltl:platform_open:window+gl_ready");
  return true;
}

void launcher_platform_close(LauncherPlatform* p) {
  if (!p) return;
  // The context goes before the window it was created for.
  if (p->gl_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(p->gl_context));
  if (p->window) SDL_DestroyWindow(p->window);
  p->gl_context = nullptr;
  p->window = nullptr;
  // SDL may stay up after this; without the reset, the next GL window would inherit the 3.3 core
  // request.
  SDL_GL_ResetAttributes();
  maybe_quit_sdl();
}

void launcher_platform_present(LauncherPlatform* p) {
  if (p && p->window) SDL_GL_SwapWindow(p->window);
}

void launcher_platform_set_icon(LauncherPlatform* p, const char* image_path) {
  if (!p || !p->window || !image_path || !*image_path) return;
  int w = 0, h = 0;
  unsigned char* px = launcher_image_load_rgba(image_path, &w, &h);
  if (!px) return;
  // The surface borrows `px` instead of copying it, so the pixels may be released only after the
  // surface. SDL makes its own copy for the window icon.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
  if (s) {
    SDL_SetWindowIcon(p->window, s);
    SDL_FreeSurface(s);
  }
  launcher_image_free(px);
}

// ---- controllers ----

namespace {

// The handle test matters because a free slot has instance id 0, which is also a valid SDL id.
OpenSlot* slot_of(int id) {
  for (auto& s : s_open)
    if (s.handle && s.instance_id == id) return &s;
  return nullptr;
}

void close_slot(OpenSlot& s) {
  if (!s.handle) return;
  if (s.gyro) SDL_GameControllerSetSensorEnabled(s.handle, SDL_SENSOR_GYRO, SDL_FALSE);
  SDL_GameControllerClose(s.handle);
  s = OpenSlot{};
}

}  // namespace

// Fills `list` with the connected pads, opening new ones and closing those that are gone, and
// returns how many entries are valid. The button and rest queries work on the slots this keeps, so
// a pad is unknown to them until a poll has opened it.
int launcher_input_poll(LauncherGamepadInfo* list, int capacity, bool gyro_wanted) {
  if (!list) return 0;
  // A capacity of 0 is raised to 1, so `list` must have room for at least one entry.
  capacity = std::clamp(capacity, 1, 8);
  std::memset(list, 0, sizeof(LauncherGamepadInfo) * static_cast<size_t>(capacity));
  int n = 0;
  int devices = SDL_NumJoysticks();
  for (int i = 0; i < devices && n < capacity; ++i) {
    if (!SDL_IsGameController(i)) continue;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    if (id < 0) continue;
    // The entry is taken before the pad is opened: one that cannot be opened still shows up with
    // its name and GUID, but has no slot.
    LauncherGamepadInfo& e = list[n++];
    e.instance_id = id;
    const char* name = SDL_GameControllerNameForIndex(i);
    lm_copy_str(e.name, sizeof e.name, (name && *name) ? name : "Gamepad");
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), e.guid, sizeof e.guid);
    OpenSlot* s = slot_of(id);
    if (!s) {
      for (auto& f : s_open)
        if (!f.handle) {
          f.instance_id = id;
          f.handle = SDL_GameControllerOpen(i);
          f.gyro = 0;
          if (f.handle) {
            s = &f;
            char* mapping = SDL_GameControllerMapping(f.handle);
            std::fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n",
                         static_cast<unsigned>(id), e.name, e.guid[0] ? e.guid : "unknown", mapping ? mapping : "");
            SDL_free(mapping);
          }
          // Only the first free slot is tried. After a failed open its handle stays null, so the
          // slot remains free and the next poll tries again.
          break;
        }
    }
    if (!s) continue;
    if (gyro_wanted) {
      // The poll that switches the sensor on reads nothing yet; readings come from the next poll
      // onwards, and until then has_gyro stays 0.
      if (!s->gyro && SDL_GameControllerHasSensor(s->handle, SDL_SENSOR_GYRO)) {
        if (SDL_GameControllerSetSensorEnabled(s->handle, SDL_SENSOR_GYRO, SDL_TRUE) == 0) s->gyro = 1;
      } else if (s->gyro) {
        float v[3];
        if (SDL_GameControllerGetSensorData(s->handle, SDL_SENSOR_GYRO, v, 3) == 0) {
          e.has_gyro = 1;
          e.gyro_z = v[2];
        }
      }
    } else if (s->gyro) {
      SDL_GameControllerSetSensorEnabled(s->handle, SDL_SENSOR_GYRO, SDL_FALSE);
      s->gyro = 0;
    }
  }
  // Closes pads that were unplugged, and also those a smaller `capacity` kept off the list.
  for (auto& s : s_open) {
    if (!s.handle) continue;
    bool listed = false;
    for (int i = 0; i < n; ++i) listed |= list[i].instance_id == s.instance_id;
    if (!listed) close_slot(s);
  }
  return n;
}

uint32_t launcher_input_gamepad_button_mask(int instance_id) {
  OpenSlot* s = slot_of(instance_id);
  if (!s) return 0;
  uint32_t mask = 0;
  // Bit b stands for SDL's button number b, so button 1 held alone gives 2. Buttons 0 to 20 all
  // fit into the 32 bits.
  for (int b = 0; b <= 20; ++b)
    if (SDL_GameControllerGetButton(s->handle, static_cast<SDL_GameControllerButton>(b))) mask |= 1u << b;
  return mask;
}

bool launcher_input_gamepad_at_rest(int instance_id) {
  OpenSlot* s = slot_of(instance_id);
  // A pad without a slot counts as at rest, so code waiting for a release is not held up by one
  // that was unplugged.
  if (!s) return true;
  if (launcher_input_gamepad_button_mask(instance_id) != 0) return false;
  for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
    int v = SDL_GameControllerGetAxis(s->handle, static_cast<SDL_GameControllerAxis>(a));
    // Tolerates stick drift up to about a quarter of the 32767 range; a released trigger reads 0
    // and passes too.
    if (v < -7999 || v > 7999) return false;
  }
  return true;
}

// Must run before SDL is shut down, since closing a handle needs the controller subsystem.
void launcher_input_shutdown() {
  for (auto& s : s_open) close_slot(s);
}

// ---- images ----

namespace {

// The most pixels one byte of a file of the format can decode to: PNG's
// deflate gives at most 1,032 bytes of rows per byte, each row byte 8
// pixels at one bit; a run-length TGA 128 pixels per packet of a byte and
// one pixel value; an uncompressed TGA a pixel per pixel's bytes. For the
// other formats stb_image reads, the PNG bound stands.
double pixels_per_byte_bound(const std::vector<uint8_t>& b, double* payload) {
  *payload = static_cast<double>(b.size());
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 33 bytes are the signature and the complete IHDR chunk, whose bit depth and colour type lie at
  // offsets 24 and 25.
  if (b.size() >= 33 && std::memcmp(b.data(), kPng, 8) == 0) {
    int bits = b[24], color = b[25];
    int channels = color == 2 ? 3 : color == 4 ? 2 : color == 6 ? 4 : 1;
    // For 8-bit RGBA this is 8256 / 32 = 258 pixels per byte.
    return 1032.0 * 8.0 / std::max(1, bits * channels);
  }
  bool magic = b.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xD8) || (b[0] == 'B' && b[1] == 'M') ||
                                 (b.size() >= 4 && (std::memcmp(b.data(), "GIF8", 4) == 0 ||
                                                    std::memcmp(b.data(), "8BPS", 4) == 0)));
  // TGA has no signature at its start, so its header is tried just when the known signatures did
  // not match.
  if (!magic && b.size() >= 18) {
    int type = b[2], depth = b[16];
    int bytes = std::max(1, (depth + 7) / 8);
    size_t map = b[1] ? static_cast<size_t>(b[5] | (b[6] << 8)) * std::max(1, (b[7] + 7) / 8) : 0;
    // The fixed header, the id field and the colour map hold no pixels and are taken off the
    // payload.
    double head = 18.0 + b[0] + static_cast<double>(map);
    *payload = std::max(0.0, static_cast<double>(b.size()) - head);
    if (type == 1 || type == 2 || type == 3) return 1.0 / bytes;
    // At 24 bits a packet takes 1 + 3 bytes for up to 128 pixels, which gives 32 per byte.
    if (type == 9 || type == 10 || type == 11) return 128.0 / (1 + bytes);
  }
  return 1032.0 * 8.0;
}

}  // namespace

unsigned char* launcher_image_load_rgba(const char* path, int* width, int* height) {
  if (!path || !*path) return nullptr;
  // A regular file of bounded size, read whole: a FIFO or a device never
  // reaches the decoder.
  std::vector<uint8_t> bytes;
  if (read_regular_file(path, kLmMaxImageBytes, &bytes) != FileReadStatus::kOk || bytes.empty()) return nullptr;
  // The size first, from the header alone: a picture larger than the
  // launcher can show, or whose header promises more pixels than the file
  // can hold, is refused before a pixel is decoded.
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n)) return nullptr;
  double payload = 0;
  double bound = pixels_per_byte_bound(bytes, &payload);
  if (w > kLauncherImageMaxSide || h > kLauncherImageMaxSide) {
    std::fprintf(stderr, "[launcher] image %s is not used: it is %d x %d, larger than the %d x %d the launcher shows\n",
                 path, w, h, kLauncherImageMaxSide, kLauncherImageMaxSide);
    return nullptr;
  }
  // A PNG of 1000 bytes in 8-bit RGBA can hold at most 258,000 pixels, so a header claiming 600 x
  // 600 = 360,000 is refused here.
  if (static_cast<double>(w) * h > bound * payload) {
    std::fprintf(stderr, "[launcher] image %s is not used: its header promises %d x %d pixels, more than its %zu bytes "
                 "can hold\n", path, w, h, bytes.size());
    return nullptr;
  }
  // The final 4 asks for RGBA whatever the file stores, so callers can count on four bytes per
  // pixel.
  unsigned char* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
  if (!px) return nullptr;
  if (w <= 0 || h <= 0) {
    stbi_image_free(px);
    return nullptr;
  }
  // Both size outputs are optional. The returned pixels belong to the caller, who releases them
  // with launcher_image_free.
  if (width) *width = w;
  if (height) *height = h;
  return px;
}

void launcher_image_free(unsigned char* pixels) {
  if (pixels) stbi_image_free(pixels);
}
