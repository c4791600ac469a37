/*
 * Drives the launcher from a semicolon-separated script taken from the environment, and holds the
 * screenshot and boot-timing helpers. launcher_debug_init cuts the script into commands, and
 * launcher_debug_step then runs at most one per call, so the launcher can react between them. Keys
 * and text go through SDL's event queue like real input, while a click is kept in shared state
 * until launcher_debug_pointer is asked for it. When the commands run out, the next step asks the
 * launcher to exit. All state is file-wide and unlocked, so the calls belong on one thread.
 */
#include "launcher/launcher_debug.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/lm_files.h"

namespace {

// s_cmds points into this buffer, so it must stay unchanged for as long as the commands are in
// use.
char s_script[2048];
const char* s_cmds[64];
int s_count = 0;
int s_next = 0;
int s_wait = 0;
bool s_active = false;
char s_text[256];

bool s_pointer = false, s_pointer_press = false;
int s_pointer_x = 0, s_pointer_y = 0;

int s_timing = -1;  // -1 undecided, 0 off, 1 on
Uint64 s_freq = 0, s_first = 0, s_prev = 0;

// On a match `rest` points at the argument inside `s`; otherwise it is left unset, so read it only
// after true.
bool starts(const char* s, const char* prefix, const char** rest) {
  size_t n = std::strlen(prefix);
  if (std::strncmp(s, prefix, n) != 0) return false;
  *rest = s + n;
  return true;
}

void push_event(SDL_Event& e) { SDL_PushEvent(&e); }

// Runs one command. Those that need a window or a drawable size quietly do nothing without it,
// while unknown commands and key names are reported on stderr.
void run_command(LauncherPlatform* p, LauncherModel* m, const char* cmd) {
  const char* a = nullptr;
  if (starts(cmd, "view:", &a)) {
    int view = launcher_page_by_script(a);
    if (view >= 0) {
      if (view == kViewNetplay) launcher_extensions_view_set(m, -1, view);
      launcher_model_set_view(m, view);
    }
  } else if (starts(cmd, "player:", &a)) {
    int n = std::atoi(a);
    m->config_player = n < 0 ? 0 : (n > 7 ? 7 : n);
  } else if (starts(cmd, "capbtn:", &a)) {
    launcher_model_begin_capture(m, std::atoi(a));
  } else if (starts(cmd, "caphk:", &a)) {
    launcher_model_begin_hk_capture(m, std::atoi(a));
  } else if (starts(cmd, "size:", &a)) {
    const char* x = std::strchr(a, 'x');
    if (!x) return;
    int w = std::atoi(a), h = std::atoi(x + 1);
    if (w > 0 && h > 0 && p && p->window) {
      SDL_SetWindowSize(p->window, w, h);
      // The metrics are refreshed at once because a later "shot:" takes its size from drawable_w
      // and drawable_h.
      launcher_platform_refresh_metrics(p);
    }
  } else if (starts(cmd, "click:", &a)) {
    const char* comma = std::strchr(a, ',');
    if (!comma || !p || !p->window) return;
    s_pointer_x = std::atoi(a);
    s_pointer_y = std::atoi(comma + 1);
    // Only records the click. The press is delivered when launcher_debug_pointer is next called.
    s_pointer = s_pointer_press = true;
  } else if (starts(cmd, "key:", &a)) {
    SDL_Keycode k = std::strcmp(a, "escape") == 0 ? SDLK_ESCAPE : SDL_GetKeyFromName(a);
    if (k == SDLK_UNKNOWN) {
      std::fprintf(stderr, "[dbg] unknown key: %s\n", a);
      return;
    }
    SDL_Event e;
    // Zeroed first so that modifiers, repeat count and other fields not set below do not carry
    // stack garbage.
    std::memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.windowID = p && p->window ? SDL_GetWindowID(p->window) : 0;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = k;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
    // SDL copies the event into its queue, so the same record can be changed and pushed again as
    // the key-up.
    push_event(e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    push_event(e);
  } else if (starts(cmd, "text:", &a)) {
    lm_copy_str(s_text, sizeof s_text, a);
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    e.text.windowID = p && p->window ? SDL_GetWindowID(p->window) : 0;
    // The event's text field is a small fixed array, so long text is cut to fit it.
    lm_copy_str(e.text.text, sizeof e.text.text, s_text);
    push_event(e);
  } else if (starts(cmd, "wait:", &a)) {
    s_wait = std::atoi(a);
  } else if (starts(cmd, "shot:", &a)) {
    if (p && p->drawable_w > 0 && p->drawable_h > 0) launcher_capture_png(a, p->drawable_w, p->drawable_h);
  } else if (std::strcmp(cmd, "quit") == 0) {
    m->exit_action = 2;
  } else {
    std::fprintf(stderr, "[dbg] unknown command: %s\n", cmd);
  }
}

}  // namespace

bool launcher_debug_pointer(float* x, float* y, bool* down) {
  if (!s_active || !s_pointer) return false;
  *x = static_cast<float>(s_pointer_x);
  *y = static_cast<float>(s_pointer_y);
  *down = s_pointer_press;
  // The press is reported once; later calls return the same position with the button up, which
  // completes the click.
  s_pointer_press = false;
  return true;
}

void launcher_debug_reset_for_tests() {
  s_pointer = s_pointer_press = false;
  s_script[0] = 0;
  s_count = s_next = s_wait = 0;
  s_active = false;
  s_timing = -1;
}
int launcher_debug_command_count() { return s_count; }
const char* launcher_debug_command(int i) { return (i >= 0 && i < s_count) ? s_cmds[i] : nullptr; }

// Commands are trimmed of leading spaces only, so "wait:3; quit" yields "wait:3" and "quit". A ';'
// cannot appear inside an argument, and pieces after the 64th are dropped. A script with nothing
// but separators leaves the stepper inactive.
void launcher_debug_init() {
  s_pointer = s_pointer_press = false;
  const char* env = halvex_env_now("LNG_SCRIPT");
  if (!env || !*env) return;
  lm_copy_str(s_script, sizeof s_script, env);
  s_count = 0;
  // Split at ';' by hand so empty pieces are recognised and dropped.
  char* piece = s_script;
  for (;;) {
    char* semi = std::strchr(piece, ';');
    if (semi) *semi = 0;
    while (*piece == ' ') ++piece;
    if (*piece && s_count < 64) s_cmds[s_count++] = piece;
    if (!semi) break;
    piece = semi + 1;
  }
  if (s_count > 0) {
    s_active = true;
    std::fprintf(stderr, "[dbg] script: %d commands\n", s_count);
  }
}

bool launcher_debug_active() { return s_active && s_count > 0; }

// "wait:3" makes the next three calls only count down, and the fourth runs the following command.
// The wait is tested before the end of the script, so a trailing wait still delays the exit.
void launcher_debug_step(LauncherPlatform* p, LauncherModel* m) {
  if (!s_active || !m || m->exit_action != 0) return;
  if (s_wait > 0) {
    --s_wait;
    return;
  }
  if (s_next >= s_count) {
    m->exit_action = 2;
    return;
  }
  run_command(p, m, s_cmds[s_next++]);
}

// Reads the current framebuffer, so the GL context must be current on the calling thread. Width
// and height are drawable pixels. Returns false when memory runs out or the encoding or writing
// fails.
bool launcher_capture_png(const char* path, int width, int height) {
  if (width <= 0 || height <= 0 || !path) return false;
  std::vector<unsigned char> rgba;
  try {
    rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  } catch (...) {
    return false;
  }
  // Rows must arrive without padding, since the copy below steps by exactly width * 4 bytes. The
  // setting stays in force after the call.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<unsigned char> rgb;
  try {
    rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  } catch (...) {
    std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path);
    return false;
  }
  // OpenGL returns the bottom row first and PNG wants the top one first: at height 3, output row 0
  // comes from source row 2. Alpha is dropped on the way, so the picture is opaque.
  for (int y = 0; y < height; ++y) {
    const unsigned char* src = rgba.data() + static_cast<size_t>(height - 1 - y) * width * 4;
    unsigned char* dst = rgb.data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      dst[x * 3 + 0] = src[x * 4 + 0];
      dst[x * 3 + 1] = src[x * 4 + 1];
      dst[x * 3 + 2] = src[x * 4 + 2];
    }
  }
  std::vector<unsigned char> png;
  // The encoder may hand over its output in pieces, so each is appended. The file is written only
  // after the whole image has been encoded.
  auto sink = [](void* ctx, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(ctx);
    out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
  };
  bool ok = stbi_write_png_to_func(sink, &png, width, height, 3, rgb.data(), width * 3) != 0 && !png.empty() &&
            lm_write_file_atomic(path, png.data(), png.size());
  if (!ok) {
    std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path);
    return false;
  }
  std::fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
  return true;
}

// The first call decides for the whole run whether timing is on and sets the zero point, so its
// own line shows a total near 0.
void launcher_boot_timing_mark(const char* label) {
  if (s_timing < 0) {
    const char* v = halvex_env_now("PSX_LAUNCHER_BOOT_TIMING");
    // The second variable is consulted only when the first is missing or empty; a first one set to
    // "0" therefore turns timing off whatever the second says.
    if (!v || !*v) v = halvex_env_now("LNG_BOOT_TIMING");
    s_timing = (v && *v && v[0] != '0') ? 1 : 0;
    s_freq = SDL_GetPerformanceFrequency();
    // A zero frequency would make the divisions below meaningless, so timing is switched off.
    if (s_freq == 0) s_timing = 0;
    if (s_timing) s_first = s_prev = SDL_GetPerformanceCounter();
  }
  if (!s_timing) return;
  Uint64 now = SDL_GetPerformanceCounter();
  double since_prev = (now - s_prev) * 1000.0 / static_cast<double>(s_freq);
  double total = (now - s_first) * 1000.0 / static_cast<double>(s_freq);
  std::fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", since_prev, total,
               (label && *label) ? label : "?");
  s_prev = now;
  std::fflush(stderr);
}
