// The launcher's window loop: Dear ImGui over SDL2 and OpenGL, event routing
// (to the GUI or to an armed binding capture), font and emoji atlas builds,
// controller polling, one frame per turn, and the tear-down that hands the
// exit action back to the entry call.
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "launcher/launcher_binds.h"
#include "base/env.h"
#include "launcher/launcher_debug.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/font_check.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/launcher_window.h"
#include "launcher/lm_files.h"
#include "base/file_read.h"

const LauncherTheme* g_th = nullptr;
LauncherTexture g_boxart = {0, 0, 0};
LauncherGamepadInfo g_pads[8];
int g_pad_count = 0;
LauncherTexture g_verdict[4] = {};
LauncherTexture g_memcard = {0, 0, 0}, g_tpak = {0, 0, 0}, g_cart[5] = {};

namespace {

bool is_profile(const LauncherModel* m, const char* id) {
  return m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

bool generic_capture(const LauncherModel* m) { return m->cap_binding_records && m->capture_assist; }

void advance(LauncherModel* m) {
  if (m->map_all_active)
    launcher_model_map_all_advance(m);
  else
    launcher_model_cancel_capture(m);
}

// Escape: drops the armed capture and stops a running Auto Map, as its
// "Cancel Auto Map" button does (otherwise the view would arm the next one).
void cancel_all(LauncherModel* m) {
  s_automap_i = s_automap_player = -1;
  launcher_model_cancel_capture(m);
  launcher_model_cancel_hk_capture(m);
  launcher_model_cancel_camera_capture(m);
}

// Camera and hotkey captures take a key-down; true when one took it.
bool side_capture_key(LauncherModel* m, const SDL_KeyboardEvent& k) {
  int sc = k.keysym.scancode;
  bool bs = k.keysym.sym == SDLK_BACKSPACE && !k.repeat;
  if (m->camera_capture_active) {
    launcher_binds_set_camera(m, m->camera_capture_slot, bs ? 0 : sc);
    launcher_model_cancel_camera_capture(m);
    return true;
  }
  if (m->hotkey_capture_active) {
    if (bs) {
      launcher_binds_set_hotkey(m, m->hotkey_capture_row, 0, 0);
      launcher_model_cancel_hk_capture(m);
      return true;
    }
    if (sc >= 224 && sc <= 231) return true;  // a modifier alone waits for the key
    // Hotkeys are stored in KeyMap as SDL's key name (the key the layout
    // puts under the finger, which the game reads back by name), so the
    // facade takes the key code here; key bindings and camera slots keep
    // scancodes.
    launcher_binds_set_hotkey(m, m->hotkey_capture_row, k.keysym.sym, k.keysym.mod);
    launcher_model_cancel_hk_capture(m);
    return true;
  }
  return false;
}

void unbind(LauncherModel* m) {
  int pl = m->config_player + 1, b = m->capture_button;
  int slots = m->profile ? m->profile->key_slots : 1;
  if (m->capture_pad) {
    if (generic_capture(m))
      launcher_model_set_captured_pad(m, 0);
    else
      launcher_binds_set_pad_button(m, pl, b, 0, 0, 0);
  } else if (generic_capture(m)) {
    launcher_model_set_captured_key(m, 0);
  } else if (slots > 1) {
    if (is_profile(m, "psx"))
      launcher_binds_set_button_slot(m, pl, b, m->capture_slot, 0);
    else
      launcher_binds_set_field(m, pl, b, m->capture_slot, 0, -1);
  } else {
    launcher_binds_set_button(m, pl, b, 0);
  }
}

bool pointer_event(const SDL_Event& e) {
  return e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP ||
         e.type == SDL_MOUSEWHEEL;
}

int target_pad(const LauncherModel* m) {
  int p = m->config_player;
  if (m->pad_device[p] > 0) return m->pad_device[p];
  if (m->settings.Source[p] == 2 && m->settings.Guid[p][0])
    for (int i = 0; i < g_pad_count; ++i)
      if (std::strcmp(g_pads[i].guid, m->settings.Guid[p]) == 0) return g_pads[i].instance_id;
  return -1;
}

}  // namespace

// Key taps within one frame. The GUI back end keeps only whether a key is
// down when the frame starts, so a key pressed and released before the next
// frame would never be seen: the release of a key pressed since the last
// frame waits until that frame has been drawn.
static bool s_down_since_frame[SDL_NUM_SCANCODES];
static SDL_Event s_held_releases[32];
static int s_held_release_count = 0;

static void gui_event(SDL_Event* e) {
  if (!ImGui::GetCurrentContext() || !ImGui::GetIO().BackendPlatformUserData) return;
  if (e->type == SDL_KEYDOWN || e->type == SDL_KEYUP) {
    int sc = e->key.keysym.scancode;
    bool known = sc > 0 && sc < SDL_NUM_SCANCODES;
    if (e->type == SDL_KEYDOWN && known) {
      s_down_since_frame[sc] = true;
      // Down again before the frame: its earlier release is past.
      int kept = 0;
      for (int i = 0; i < s_held_release_count; ++i)
        if (s_held_releases[i].key.keysym.scancode != sc) s_held_releases[kept++] = s_held_releases[i];
      s_held_release_count = kept;
    } else if (known && s_down_since_frame[sc]) {
      if (s_held_release_count < static_cast<int>(sizeof s_held_releases / sizeof s_held_releases[0])) {
        s_held_releases[s_held_release_count++] = *e;
        return;
      }
    }
  }
  ImGui_ImplSDL2_ProcessEvent(e);
}

void launcher_nav_keys_frame() {
  if (!ImGui::GetCurrentContext()) return;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  imgui_compat::NavPreferNearerNestedResult();
  ImGuiIO& io = g.IO;
  if (!(io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) || io.WantTextInput) return;
  for (ImGuiKey_ k : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter, ImGuiKey_Space}) {
    int sc = io.KeyMap[k];
    if (sc < 0 || sc >= IM_ARRAYSIZE(io.KeysDown) || !io.KeysDown[sc]) continue;
    if (k != ImGuiKey_Space) io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
    // The control the keyboard starts on (PLAY, or Browse) takes the first
    // press itself, not only after an arrow key has shown its ring.
    if (io.KeysDownDuration[sc] < 0.0f && g.NavId != 0) g.NavDisableHighlight = false;
  }
}

void launcher_keys_frame_drawn() {
  std::memset(s_down_since_frame, 0, sizeof s_down_since_frame);
  int n = s_held_release_count;
  s_held_release_count = 0;
  for (int i = 0; i < n; ++i)
    if (ImGui::GetCurrentContext() && ImGui::GetIO().BackendPlatformUserData)
      ImGui_ImplSDL2_ProcessEvent(&s_held_releases[i]);
}

// Window coordinates per UI unit (1 unless the UI is scaled up inside a
// window whose pixels are window coordinates).
static float mouse_divisor(const LauncherPlatform* p) {
  return p && p->pixel_ratio > 0 ? p->pixel_ratio : 1.0f;
}

void launcher_route_event(LauncherPlatform* p, LauncherModel* m, SDL_Event* e) {
  float div = mouse_divisor(p);
  if (div != 1.0f) {
    if (e->type == SDL_MOUSEMOTION) {
      e->motion.x = static_cast<Sint32>(e->motion.x / div);
      e->motion.y = static_cast<Sint32>(e->motion.y / div);
      e->motion.xrel = static_cast<Sint32>(e->motion.xrel / div);
      e->motion.yrel = static_cast<Sint32>(e->motion.yrel / div);
    } else if (e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) {
      e->button.x = static_cast<Sint32>(e->button.x / div);
      e->button.y = static_cast<Sint32>(e->button.y / div);
    }
  }
  if (e->type == SDL_QUIT || e->type == 0x7FFFFFF0u) launcher_window_request_quit();
  if (e->type == SDL_KEYDOWN || e->type == SDL_TEXTINPUT || e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEWHEEL)
    launcher_caret_input(SDL_GetTicks());
  bool cap = m->capture_active, side = m->hotkey_capture_active || m->camera_capture_active;
  if (!cap && !side) {
    if (e->type == SDL_JOYBUTTONDOWN || e->type == SDL_CONTROLLERBUTTONDOWN) s_pad_nav_armed = true;
    gui_event(e);
    return;
  }
  if (!cap) {
    if (pointer_event(*e) || e->type == SDL_WINDOWEVENT) {
      gui_event(e);
      return;
    }
    if (e->type != SDL_KEYDOWN) return;
    if (e->key.keysym.sym == SDLK_ESCAPE) {
      cancel_all(m);
      return;
    }
    side_capture_key(m, e->key);
    return;
  }
  if (e->type == SDL_KEYDOWN) {
    const SDL_KeyboardEvent& k = e->key;
    if (k.keysym.sym == SDLK_ESCAPE) {
      cancel_all(m);
      return;
    }
    if (k.keysym.sym == SDLK_BACKSPACE && !k.repeat) {
      unbind(m);
      advance(m);
      return;
    }
    if (side_capture_key(m, k)) return;
  }
  int pl = m->config_player + 1, b = m->capture_button;
  int slots = m->profile ? m->profile->key_slots : 1;
  bool mouse_binds = !m->capture_pad && slots > 1 && m->capture_accepts_mouse;
  bool mouse = pointer_event(*e);
  // The pointer stays the GUI's while no mouse button can be bound (a click
  // on Cancel Auto Map, Back or PLAY does what it says), and so do the
  // window's own events.
  if ((mouse && !mouse_binds) || e->type == SDL_WINDOWEVENT) {
    gui_event(e);
    return;
  }
  if (!m->capture_pad) {
    if (e->type == SDL_MOUSEBUTTONDOWN && mouse_binds && e->button.button >= 1 && e->button.button <= 5) {
      launcher_binds_set_button_slot(m, pl, b, m->capture_slot, 512 + e->button.button);
      advance(m);
      return;
    }
    if (e->type != SDL_KEYDOWN) return;
    if (m->map_all_active && e->key.repeat) return;
    int sc = e->key.keysym.scancode;
    // A key the game window keeps for itself would press the button too.
    if (!generic_capture(m) &&
        launcher_binds_key_kept_by_game(e->key.keysym.sym, e->key.keysym.mod, m->capture_note, sizeof m->capture_note))
      return;
    if (generic_capture(m))
      launcher_model_set_captured_key(m, sc);
    else if (slots > 1 && is_profile(m, "n64"))
      launcher_binds_set_field(m, pl, b, m->capture_slot, 1, sc);
    else if (slots > 1)
      launcher_binds_set_button_slot(m, pl, b, m->capture_slot, sc);
    else
      launcher_binds_set_button(m, pl, b, sc);
    advance(m);
    return;
  }
  if (generic_capture(m)) {
    if (e->type == SDL_CONTROLLERBUTTONDOWN) {
      int btn = e->cbutton.button;
      uint32_t mask = launcher_input_gamepad_button_mask(e->cbutton.which);
      if (btn <= 31) mask |= 1u << btn;
      if ((btn <= 31 || mask) && (mask & (mask - 1))) {
        launcher_model_set_captured_pad(m, 1000 + static_cast<int>(mask));
        launcher_model_cancel_capture(m);
      } else if (std::strcmp(settings_pad_button_label(btn), "select") != 0) {
        launcher_model_set_captured_pad(m, btn + 1);
        launcher_model_cancel_capture(m);
      }
    } else if (e->type == SDL_CONTROLLERAXISMOTION && std::abs(e->caxis.value) >= 20000) {
      launcher_model_set_captured_pad(m, 100 + 2 * e->caxis.axis + (e->caxis.value > 0 ? 1 : 0));
      launcher_model_cancel_capture(m);
    }
    return;
  }
  int which = -1;
  if (e->type == SDL_CONTROLLERBUTTONDOWN || e->type == SDL_CONTROLLERBUTTONUP)
    which = e->cbutton.which;
  else if (e->type == SDL_CONTROLLERAXISMOTION)
    which = e->caxis.which;
  else
    return;
  int target = target_pad(m);
  bool psx = is_profile(m, "psx"), n64 = is_profile(m, "n64");
  if (target >= 0 && which != target) return;
  if (target < 0 && (psx || n64)) return;
  if (m->map_all_wait_rest) {
    if (launcher_input_gamepad_at_rest(which)) m->map_all_wait_rest = false;
    return;
  }
  if (e->type == SDL_CONTROLLERBUTTONDOWN) {
    int btn = e->cbutton.button;
    if (psx && b <= 3 && btn != b + 11) return;
    if (psx && b > 3 && btn >= 11 && btn <= 14) return;
    launcher_binds_set_pad_button(m, pl, b, 1, btn, 0);
    advance(m);
  } else if (e->type == SDL_CONTROLLERAXISMOTION && std::abs(e->caxis.value) >= 20000) {
    int axis = e->caxis.axis;
    if (psx && axis <= 3 && !(b >= 16 && b <= 23)) return;
    launcher_binds_set_pad_button(m, pl, b, 2, axis, e->caxis.value < 0 ? -1 : 1);
    advance(m);
  }
}

static bool s_quit = false;
bool launcher_window_close_keeps_open(LauncherModel* m) {
  return m && m->ingame_mode && m->exit_action == 0 && !launcher_extensions_close_allowed(m);
}
void launcher_window_request_quit() { s_quit = true; }
bool launcher_window_quit_requested() { return s_quit; }

// A font the atlas may read: a regular file of bounded size, read without
// blocking (a FIFO would hang the read, a device would never end), whose
// bytes parse as a font. A damaged font is refused with one line on
// standard error (once per path) and the next font is taken instead.
static bool font_bytes(const std::string& path, std::vector<uint8_t>* out) {
  out->clear();
  if (path.empty()) return false;
  int err = 0;
  FileReadStatus st = read_regular_file(path.c_str(), kLmMaxImageBytes, out, &err);
  if (st == FileReadStatus::kMissing) return false;
  std::string why;
  if (st != FileReadStatus::kOk)
    why = file_read_status_text(st, err);
  else if (launcher_font_bytes_usable(out->data(), out->size(), &why))
    return true;
  static std::vector<std::string> reported;
  if (std::find(reported.begin(), reported.end(), path) == reported.end()) {
    reported.push_back(path);
    std::fprintf(stderr, "[ltl] font %s is not used (%s)\n", path.c_str(), why.c_str());
  }
  out->clear();
  return false;
}

namespace {

// One font for the atlas: its bytes (handed over to the atlas), the glyph
// ranges it covers and whether it merges into the font before it.
struct AtlasFont {
  std::string path;
  std::vector<uint8_t> bytes;
  const ImWchar* ranges = nullptr;
  bool merge = false, snap = false;
};

ImFont* add_font(ImFontAtlas* atlas, const AtlasFont& f, float size) {
  ImFontConfig cfg;
  cfg.OversampleH = cfg.OversampleV = 2;
  cfg.MergeMode = f.merge;
  cfg.PixelSnapH = f.snap;
  // Named as the library names a font read from a file: its file name.
  size_t slash = f.path.find_last_of('/');
  std::snprintf(cfg.Name, sizeof cfg.Name, "%s", f.path.c_str() + (slash == std::string::npos ? 0 : slash + 1));
  void* copy = IM_ALLOC(f.bytes.size());
  std::memcpy(copy, f.bytes.data(), f.bytes.size());
  return atlas->AddFontFromMemoryTTF(copy, static_cast<int>(f.bytes.size()), size, &cfg, f.ranges);
}

// Adds one custom glyph per rendered emoji sprite to `font` and builds the
// atlas; false when the library could not build it.
bool font_atlas_builds(ImFontAtlas* atlas, ImFont* font, float size) {
  for (EmojiSprite& s : g_emoji_sprites) {
    s.atlas_rect = -1;
    if (!s.rendered || s.width <= 0 || s.height <= 0 || s.width > 256 || s.height > 256) continue;
    s.atlas_rect = atlas->AddCustomRectFontGlyph(font, static_cast<ImWchar>(s.code_point), s.width, s.height,
                                                 static_cast<float>(s.width) + 1, ImVec2(0, (size - s.height) * 0.5f));
  }
  return atlas->Build() && atlas->IsBuilt();
}

}  // namespace

// Builds the atlas: the base font at the theme's size times the density,
// the fonts merged into it, then one custom glyph per rendered emoji sprite.
// Should the atlas still not build, it is built again from fewer fonts: the
// base font alone, then the library's own font.
void launcher_build_fonts(const LauncherTheme* th, float density, bool upload) {
  ImGuiIO& io = ImGui::GetIO();
  if (upload) ImGui_ImplOpenGL3_DestroyFontsTexture();
  float size = (th ? th->font_size : 18.0f) * (density > 0 ? density : 1.0f);
  // Latin-1 and Latin Extended-A for names and paths, then the punctuation
  // and symbol blocks the views print (dashes, ellipsis, bullets, arrows,
  // check marks, shapes); DejaVu Sans draws all of them. Emoji are not
  // here: they reach the atlas as sprites.
  static const ImWchar kRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2000, 0x206F, 0x2190, 0x21FF,
                                    0x2300, 0x23FF, 0x2460, 0x24FF, 0x2500, 0x25FF, 0x2600, 0x27BF,
                                    0x2B00, 0x2BFF, 0};
  static const ImWchar kSymbolRanges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0,
                                          0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};
  static const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::vector<AtlasFont> fonts;
  AtlasFont f;
  f.ranges = kRanges;
  for (const std::string& p : {asset("assets/fonts/LatoLatin-Regular.ttf"), std::string(kDejaVu)})
    if (font_bytes(p, &f.bytes)) {
      f.path = p;
      fonts.push_back(std::move(f));
      break;
    }
  if (!fonts.empty()) {
    // Merged fonts only add what the fonts before them lack.
    AtlasFont m;
    m.merge = true;
    m.path = asset("assets/fonts/NotoSansJP-Subset.ttf");
    if (font_bytes(m.path, &m.bytes)) {
      m.ranges = io.Fonts->GetGlyphRangesJapanese();
      fonts.push_back(m);
    }
    m.snap = true;
    m.path = asset("assets/fonts/NotoSansSymbols2-Regular.ttf");
    if (font_bytes(m.path, &m.bytes)) {
      m.ranges = kSymbolRanges;
      fonts.push_back(m);
    }
    // A base font of the program's folder may be Latin only: the symbols
    // the views print then come from DejaVu Sans.
    m.path = kDejaVu;
    if (fonts[0].path != kDejaVu && font_bytes(m.path, &m.bytes)) {
      m.ranges = kRanges;
      fonts.push_back(m);
    }
  }
  int px = static_cast<int>(size + 0.5f);
  if (px != g_emoji_px) emoji_sprites_rerender(px);
  ImFont* font = nullptr;
  // Tries: all fonts, the base font alone, the library's font.
  for (int attempt = 0; attempt < 3; ++attempt) {
    size_t use = attempt == 0 ? fonts.size() : attempt == 1 ? std::min<size_t>(fonts.size(), 1) : 0;
    if (attempt == 1 && use == fonts.size()) continue;
    io.Fonts->Clear();
    font = nullptr;
    for (size_t i = 0; i < use; ++i) {
      ImFont* added = add_font(io.Fonts, fonts[i], size);
      if (i == 0) font = added;
    }
    if (!font) {
      ImFontConfig def;
      def.SizePixels = size;
      font = io.Fonts->AddFontDefault(&def);
    }
    if (font_atlas_builds(io.Fonts, font, size)) break;
    std::fprintf(stderr, "[ltl] the font atlas did not build from %zu font(s); trying fewer\n", use);
  }
  unsigned char* tex = nullptr;
  int tw = 0, tht = 0;
  io.Fonts->GetTexDataAsRGBA32(&tex, &tw, &tht);
  for (const EmojiSprite& s : g_emoji_sprites) {
    if (s.atlas_rect < 0) continue;
    const ImFontAtlasCustomRect* r = io.Fonts->GetCustomRectByIndex(s.atlas_rect);
    if (!r->IsPacked()) continue;
    int rows = std::min<int>(s.height, r->Height), cols = std::min<int>(s.width, r->Width);
    for (int y = 0; y < rows; ++y)
      std::memcpy(tex + (static_cast<size_t>(r->Y + y) * tw + r->X) * 4, s.rgba.data() + static_cast<size_t>(y) * s.width * 4,
                  static_cast<size_t>(cols) * 4);
  }
  g_emoji_atlas_dirty = false;
  static bool reported = false;
  if (!reported) {
    reported = true;
    std::fprintf(stderr, "[ltl] color emoji backend: %s; flags: %s\n", recomp_emoji_backend_name(),
                 recomp_emoji_flags_available() ? "bundled sheet" : "provider");
  }
  imgui_compat::SetFontDensity(density);
  if (upload) ImGui_ImplOpenGL3_CreateFontsTexture();
  launcher_apply_style(th);
}

static LauncherTexture load_img(const char* name) {
  std::string p = asset((std::string("assets/img/") + name).c_str());
  return launcher_texture_load(p.c_str());
}

static LauncherTexture load_pad(const char* name) {
  std::string p = asset((std::string("assets/img/") + name).c_str());
  unsigned char hdr[18];
  bool plain = false;
  size_t got = 0;
  if (read_regular_file_prefix(p.c_str(), hdr, sizeof hdr, &got) == FileReadStatus::kOk)
    plain = got == sizeof hdr && hdr[16] == 32;
  return plain ? launcher_texture_load(p.c_str()) : launcher_texture_load_colorkey(p.c_str(), 24);
}

namespace {

// Frame pacing of the window loop: frames are drawn no faster than the
// display refreshes, and when nothing changes and no input arrives the loop
// sleeps in the event wait (bounded, so that controller hot-plug and a
// running job's animation still advance). A focused text field wakes the
// loop only when its caret shows or hides, and only while it blinks: for
// kCaretBlinkMs after the last input, then the caret stays shown.
constexpr Uint32 kIdleWaitMs = 250;
constexpr int kSettleFrames = 3;  // frames drawn after the last event

Uint32 display_period_ms(LauncherPlatform* p) {
  SDL_DisplayMode mode;
  int idx = p && p->window ? SDL_GetWindowDisplayIndex(p->window) : 0;
  int hz = (idx >= 0 && SDL_GetCurrentDisplayMode(idx, &mode) == 0 && mode.refresh_rate > 0) ? mode.refresh_rate : 60;
  return static_cast<Uint32>(std::max(1, 1000 / std::clamp(hz, 24, 500)));
}

// True while something on screen moves by itself at display rate.
bool animating(const LauncherModel* m) {
  return m->job_busy || m->capture_active || m->hotkey_capture_active || m->camera_capture_active ||
         s_automap_i >= 0;
}

}  // namespace

namespace {
uint32_t s_caret_input_at = 0;           // the last input, or when the field took the focus
ImGuiID s_caret_field = 0;               // the text field being edited (0: none)
ImGuiContext* s_caret_context = nullptr;  // the GUI the field belongs to
}  // namespace

void launcher_caret_input(uint32_t ticks) { s_caret_input_at = ticks; }

uint32_t launcher_caret_blink_end() {
  ImGuiID field = 0;
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (ctx && ctx->IO.WantTextInput && ctx->InputTextState.ID != 0 && ctx->ActiveId == ctx->InputTextState.ID)
    field = ctx->InputTextState.ID;
  if (field != s_caret_field || ctx != s_caret_context) {
    s_caret_field = field;
    s_caret_context = ctx;
    s_caret_input_at = SDL_GetTicks();
  }
  return s_caret_input_at + kCaretBlinkMs;
}

void launcher_caret_frame() {
  if (!ImGui::GetCurrentContext()) return;
  ImGui::GetIO().ConfigInputTextCursorBlink = static_cast<int32_t>(launcher_caret_blink_end() - SDL_GetTicks()) > 0;
}

int launcher_caret_wait_ms() {
  if (!ImGui::GetCurrentContext()) return -1;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (!g.IO.WantTextInput || !g.IO.ConfigInputTextCursorBlink || g.InputTextState.ID == 0 ||
      g.ActiveId != g.InputTextState.ID)
    return -1;
  // The caret shows for the first 0.8 s of each 1.2 s, and stays shown
  // while its timer is below zero (just after typing).
  float a = g.InputTextState.CursorAnim, wait;
  if (a <= 0) {
    wait = kCaretShownSeconds - a;
  } else {
    float t = std::fmod(a, kCaretPeriodSeconds);
    wait = t <= kCaretShownSeconds ? kCaretShownSeconds - t : kCaretPeriodSeconds - t;
  }
  return static_cast<int>(std::ceil(wait * 1000.0f)) + 1;
}

void launcher_frame_drawn(FramePace* pace) {
  ImU32 layout = imgui_compat::LayoutSignature();
  bool moved = layout != pace->layout;
  pace->layout = layout;
  if (!moved) {
    pace->relayouts = 0;
  } else if (pace->relayouts < kMaxRelayoutFrames) {
    ++pace->relayouts;
    // pace_events counts one down before the next frame is judged.
    pace->settle = std::max(pace->settle, 2);
  }
}

bool launcher_frame_wanted(const LauncherModel* m, const FramePace* pace, bool woke) {
  return woke || pace->settle > 0 || pace->caret_due || animating(m);
}

bool pace_events(LauncherPlatform* p, LauncherModel* m, bool unpaced, FramePace* pace) {
  SDL_Event e;
  bool got = false;
  if (unpaced || launcher_debug_active()) {
    // Scripts and smoke runs count frames: draw them as fast as they come.
    if (SDL_WaitEventTimeout(&e, 1)) {
      launcher_route_event(p, m, &e);
      while (SDL_PollEvent(&e)) launcher_route_event(p, m, &e);
      got = true;
    }
    return got;
  }
  Uint32 now = SDL_GetTicks();
  Uint32 due = pace->last_frame + pace->period_ms;
  bool hot = pace->settle > 0 || animating(m);
  int caret = launcher_caret_wait_ms();
  Uint32 caret_at = pace->drawn_at + static_cast<Uint32>(caret);
  // The frame that ends the blinking (and shows the caret for good) is due
  // when the blinking ends, if that comes first.
  if (caret >= 0) {
    Uint32 end = launcher_caret_blink_end();
    if (static_cast<int32_t>(end - caret_at) < 0) caret_at = end;
  }
  pace->caret_due = false;
  // Idle: sleep until an event arrives (or the bounded wait ends, or the
  // caret is due to change).
  int idle = static_cast<int>(kIdleWaitMs);
  if (caret >= 0) idle = std::clamp(static_cast<int>(static_cast<int32_t>(caret_at - now)), 0, idle);
  if (!hot && SDL_WaitEventTimeout(&e, idle)) {
    launcher_route_event(p, m, &e);
    got = true;
  }
  // Never faster than the display: collect events until the frame is due.
  for (now = SDL_GetTicks(); static_cast<int32_t>(due - now) > 0; now = SDL_GetTicks()) {
    if (SDL_WaitEventTimeout(&e, static_cast<int>(due - now))) {
      launcher_route_event(p, m, &e);
      got = true;
    }
  }
  while (SDL_PollEvent(&e)) {
    launcher_route_event(p, m, &e);
    got = true;
  }
  pace->settle = got ? kSettleFrames : std::max(0, pace->settle - 1);
  pace->last_frame = SDL_GetTicks();
  pace->caret_due = caret >= 0 && static_cast<int32_t>(pace->last_frame - caret_at) >= 0;
  return got;
}

int launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme) {
  if (!platform || !model) return 0;
  launcher_boot_timing_mark("ltl:backend_run:begin");
  IMGUI_CHECKVERSION();
  ImGuiContext* ctx = ImGui::CreateContext();
  s_pad_nav_armed = false;
  s_quit = false;
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  io.IniFilename = nullptr;
  const char* nav = halvex_env_now("LNG_NAV_ALWAYS");
  bool nav_always = nav && nav[0] == '1';
  g_th = theme;
  imgui_compat::SdlInitForOpenGL(platform->window, platform->gl_context);
  ImGui_ImplOpenGL3_Init("#version 330");
  launcher_boot_timing_mark("ltl:imgui_gl_ready");
  const LauncherSystemProfile* pr = model->profile;
  g_boxart = (model->boxart_path && *model->boxart_path) ? launcher_texture_load(model->boxart_path)
                                                         : load_img("boxart.tga");
  g_pad = load_pad(pr && pr->pad_image ? pr->pad_image : "pad.tga");
  if (pr && pr->pad_image_analog) g_pad_analog = load_img(pr->pad_image_analog);
  if (pr && pr->pad_image_digital) g_pad_digital = load_img(pr->pad_image_digital);
  if (!pr || !pr->brand_image)
    g_brand = load_img("brand_mark.tga");
  else if (*pr->brand_image)
    g_brand = load_img(pr->brand_image);
  if (pr && pr->wordmark_image && *pr->wordmark_image) g_wordmark = load_img(pr->wordmark_image);
  static const char* const kVerdict[] = {"verdict_ok.tga", "verdict_warn.tga", "verdict_bad.tga", "verdict_none.tga"};
  for (int i = 0; i < 4; ++i) g_verdict[i] = load_img(kVerdict[i]);
  g_memcard = load_img("memcard.tga");
  if (launcher_model_pak_ports(model) > 0 || (pr && pr->per_player_paks)) {
    g_tpak = load_img("tpak_empty.tga");
    static const char* const kCartFiles[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                              "cart_green.tga"};
    for (int i = 0; i < 5; ++i) g_cart[i] = load_img(kCartFiles[i]);
  }
  launcher_boot_timing_mark("ltl:textures_loaded");
  // Without a flag sheet flags come from the emoji provider; only a sheet
  // that is there and cannot be read is worth a word.
  const std::string flags = asset("assets/img/flags.png");
  if (!recomp_emoji_flags_load(flags.c_str()) && ::access(flags.c_str(), F_OK) == 0)
    std::fprintf(stderr, "[ltl] the flag sheet %s cannot be read; flags fall back to the emoji provider\n",
                 flags.c_str());
  launcher_extensions_window_open(asset("").c_str());
  launcher_debug_init();
  int smoke = 0;
  if (const char* s = halvex_env_now("LNG_SMOKE_FRAMES")) smoke = SDL_atoi(s);
  float built_scale = 0;
  int frames = 0;
  bool first = true;
  FramePace pace;
  pace.period_ms = display_period_ms(platform);
  while (model->exit_action == 0) {
    if (s_quit) {
      // Closing the window over a running game starts it again: only with
      // its mods applied, else the launcher stays open with the reason.
      if (launcher_window_close_keeps_open(model)) {
        s_quit = false;
        pace.settle = kSettleFrames;
      } else {
        break;
      }
    }
    if (smoke > 0 && ++frames > smoke) {
      s_quit = true;
      break;
    }
    bool unpaced = smoke > 0 || launcher_debug_active();
    bool woke = pace_events(platform, model, unpaced, &pace);
    launcher_platform_refresh_metrics(platform);
    // Fonts are rasterised at the UI scale (the font density).
    float scale = platform->ui_scale > 0 ? platform->ui_scale : 1.0f;
    if (scale != built_scale || g_emoji_atlas_dirty) {
      launcher_build_fonts(theme, scale, true);
      if (built_scale == 0) launcher_boot_timing_mark("ltl:fonts_built");
      built_scale = scale;
    }
    int pads_before = g_pad_count, ids_before[8];
    for (int i = 0; i < pads_before; ++i) ids_before[i] = g_pads[i].instance_id;
    g_pad_count = launcher_input_poll(g_pads, 8, model->cap_gyro);
    bool pads_changed = g_pad_count != pads_before;
    for (int i = 0; !pads_changed && i < g_pad_count; ++i) pads_changed = g_pads[i].instance_id != ids_before[i];
    // An idle wake-up with nothing new draws nothing: the last frame stands.
    if (!unpaced && !first && !pads_changed && !launcher_frame_wanted(model, &pace, woke)) continue;
    pace.drawn_at = SDL_GetTicks();
    launcher_binds_hydrate_snes_pad_names(model, g_pads, g_pad_count);
    launcher_binds_sync_psx_pad_sources(model, g_pads, g_pad_count);
    if (model->capture_active && model->capture_pad && model->map_all_wait_rest) {
      int d = target_pad(model);
      if (d >= 0 && launcher_input_gamepad_at_rest(d)) model->map_all_wait_rest = false;
    }
    bool nav_pad = s_pad_nav_armed && !model->capture_active && s_automap_i < 0;
    if (nav_pad)
      io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    else
      io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    ImGui_ImplOpenGL3_NewFrame();
    imgui_compat::SdlNewFrame();
    launcher_nav_keys_frame();
    launcher_caret_frame();
    float sx = 0, sy = 0;
    bool sdown = false;
    if (launcher_debug_pointer(&sx, &sy, &sdown)) {
      io.MousePos = ImVec2(sx, sy);
      io.MouseDown[0] = sdown;
    }
    // A UI scaled up inside the window: the GUI lays out in UI units and
    // renders them at the UI scale; the backend's mouse position (window
    // coordinates) is divided down to UI units.
    float div = mouse_divisor(platform);
    if (platform->window && div != 1.0f && platform->logical_w > 0 && platform->logical_h > 0) {
      if (SDL_GetWindowFlags(platform->window) & SDL_WINDOW_MINIMIZED) {
        io.DisplaySize = ImVec2(0, 0);
      } else {
        io.DisplaySize = ImVec2(static_cast<float>(platform->logical_w), static_cast<float>(platform->logical_h));
        io.DisplayFramebufferScale = ImVec2(platform->ui_scale, platform->ui_scale);
      }
      if (io.MousePos.x > -FLT_MAX && io.MousePos.y > -FLT_MAX)
        io.MousePos = ImVec2(io.MousePos.x / div, io.MousePos.y / div);
    }
    ImGui::NewFrame();
    if (nav_always) imgui_compat::KeepNavCursorVisible();
    // A running worker job reports its progress and ends through the poll.
    if (model->job_busy) launcher_model_poll_prepare_disc(model);
    draw_ui(model, theme, static_cast<float>(platform->logical_w));
    ImGui::Render();
    launcher_frame_drawn(&pace);
    glViewport(0, 0, platform->drawable_w, platform->drawable_h);
    if (theme) glClearColor(theme->bg.r, theme->bg.g, theme->bg.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    launcher_keys_frame_drawn();
    launcher_debug_step(platform, model);
    launcher_platform_present(platform);
    if (first) {
      launcher_boot_timing_mark("ltl:first_swap");
      first = false;
    }
  }
  launcher_boot_timing_mark("ltl:action_requested");
  launcher_input_shutdown();
  launcher_boot_timing_mark("ltl:input_closed");
  for (LauncherTexture* t : {&g_boxart, &g_pad, &g_pad_analog, &g_pad_digital, &g_brand, &g_verdict[0], &g_verdict[1],
                             &g_verdict[2], &g_verdict[3], &g_memcard, &g_wordmark, &g_tpak, &g_cart[0],
                             &g_cart[1], &g_cart[2], &g_cart[3], &g_cart[4]})
    launcher_texture_free(t);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(ctx);
  launcher_boot_timing_mark("ltl:backend_closed");
  if (s_quit && model->exit_action == 0) model->exit_action = model->ingame_mode ? 1 : 2;
  if (model->exit_action == 1 || model->exit_action == 3) launcher_binds_prepare_psx_launch(model, g_pads, g_pad_count);
  return model->exit_action;
}
