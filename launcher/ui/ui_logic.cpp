// Window-free parts of the launcher views: text helpers, the panel registry,
// asset paths and the layout decisions the views take each frame.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/lm_files.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/views_sections.h"

// ---------------------------------------------------------------- text

const char* launcher_i18n_text(const char* text) { return text ? text : ""; }
const char* launcher_i18n_language() { return "en"; }
const char* launcher_backend_name() { return "Dear ImGui"; }

// Length of the longest prefix within max_bytes that does not split a character. For the bytes 61
// C3 A9 and a limit of 2, s[2] is a continuation byte, so the result is 1.
size_t utf8_fit_len(const char* s, size_t max_bytes) {
  if (!s) return 0;
  size_t n = std::strlen(s);
  if (n <= max_bytes) return n;
  size_t k = max_bytes;
  // Step back over continuation bytes so the cut lands on a lead byte.
  while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
  return k;
}

// Always terminates the output when there is a buffer. A null s gives length 0, so memcpy is never
// reached with a null source.
void utf8_copy(char* out, size_t cap, const char* s) {
  if (!out || cap == 0) return;
  size_t k = utf8_fit_len(s ? s : "", cap - 1);
  if (k) std::memcpy(out, s, k);
  out[k] = 0;
}

// Three bytes long: the measuring and size checks below write that length out as 3, and a copy of
// 4 takes the terminator along.
static const char kEllipsis[] = "\xE2\x80\xA6";

// Keeps the end of the text, which suits paths. With every character 10 wide and a width of 50,
// "/a/long" measures 70; the first tail that fits beside the ellipsis is "long" (10 + 40), giving
// the ellipsis followed by "long".
void elide_left_measured(const char* text, float width, char* out, size_t cap, TextWidthFn fn, void* user) {
  if (!out || cap == 0) return;
  if (!text) text = "";
  size_t n = std::strlen(text);
  if (n < cap && fn(text, text + n, user) <= width) {
    std::memcpy(out, text, n + 1);
    return;
  }
  // Drop whole characters from the front until the ellipsis and the tail
  // fit both the width and the buffer.
  float ell = fn(kEllipsis, kEllipsis + 3, user);
  for (size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    size_t tail = n - i;
    // The ellipsis, the tail and the terminator must all fit; a tail too long for the buffer is
    // passed over and a shorter one is tried.
    if (3 + tail + 1 > cap) continue;
    if (ell + fn(text + i, text + n, user) <= width) {
      std::memcpy(out, kEllipsis, 3);
      std::memcpy(out + 3, text + i, tail + 1);
      return;
    }
  }
  // Last resort, even if the ellipsis alone is wider than the width. With cap below 4 it cannot be
  // cut inside its bytes, so the output is empty.
  utf8_copy(out, cap, kEllipsis);
}

// Keeps the start of the text. A width of 0 or less means no width limit, so only the buffer size
// bounds the copy, and no ellipsis is added in that case.
void elide_right_measured(const char* text, float width, char* out, size_t cap, TextWidthFn fn, void* user) {
  if (!out || cap == 0) return;
  if (!text) text = "";
  size_t n = std::strlen(text);
  if (width <= 0 || fn(text, text + n, user) <= width) {
    utf8_copy(out, cap, text);
    return;
  }
  float ell = fn(kEllipsis, kEllipsis + 3, user);
  // Tries the longest prefix first, so the first one that fits is the best. Prefixes ending inside
  // a character are skipped.
  for (size_t k = n; k > 0; --k) {
    if (k < n && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) continue;
    if (k + 3 + 1 > cap) continue;
    if (fn(text, text + k, user) + ell <= width) {
      std::memcpy(out, text, k);
      std::memcpy(out + k, kEllipsis, 4);
      return;
    }
  }
  utf8_copy(out, cap, kEllipsis);
}

// Never returns null: a button SDL has no name for becomes "button". Names not in the rename table
// pass through as SDL spells them.
static const char* pad_button_text(int button) {
  const char* s = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
  if (!s || !*s) return "button";
  static const struct {
    const char* sdl;
    const char* ours;
  } kRename[] = {{"back", "select"},
                 {"leftstick", "l3"},
                 {"rightstick", "r3"},
                 {"leftshoulder", "l1"},
                 {"rightshoulder", "r1"}};
  for (auto& r : kRename)
    if (std::strcmp(s, r.sdl) == 0) return r.ours;
  return s;
}

const char* settings_pad_button_label(int button) { return pad_button_text(button); }

// Turns a stored binding code into a label. 0 and below is unbound, 1 to 99 is button code - 1,
// 100 to 999 is an axis direction, and from 1000 on the rest is a bit mask of buttons held
// together. Code 1003 has mask 3, bits 0 and 1, and reads "a + b".
void settings_pad_label(int code, char* buf, size_t size) {
  if (!buf || size == 0) return;
  char t[96];
  if (code <= 0) {
    std::snprintf(t, sizeof t, "(unbound)");
  } else if (code < 100) {
    std::snprintf(t, sizeof t, "%s", pad_button_text(code - 1));
  } else if (code < 1000) {
    // Each axis takes two codes, even for minus and odd for plus: 100 and 101 are axis 0, and 105
    // gives 105 / 2 - 50 = 2 with plus.
    int axis = code / 2 - 50;
    const char* a = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis));
    std::snprintf(t, sizeof t, "%s%c", a && *a ? a : "axis", (code & 1) ? '+' : '-');
  } else {
    uint32_t mask = static_cast<uint32_t>(code - 1000);
    t[0] = 0;
    size_t len = 0;
    for (int i = 0; i < 32; ++i) {
      if (!(mask & (1u << i))) continue;
      int w = std::snprintf(t + len, sizeof t - len, "%s%s", len ? " + " : "", pad_button_text(i));
      // snprintf returns the length it wanted to write, so reaching the space left means the part
      // was cut. The loop stops there, with t still terminated.
      if (w < 0 || len + w >= sizeof t) break;
      len += w;
    }
    // Code 1000 has an empty mask and ends up here.
    if (!len) std::snprintf(t, sizeof t, "(unbound)");
  }
  utf8_copy(buf, size, t);
}

// ---------------------------------------------------------------- registry

void panel_game_draw(LauncherModel* m, const LauncherTheme* t);
void panel_controller_draw(LauncherModel* m, const LauncherTheme* t);
void panel_video_draw(LauncherModel* m, const LauncherTheme* t);
void panel_audio_draw(LauncherModel* m, const LauncherTheme* t);
void panel_input_draw(LauncherModel* m, const LauncherTheme* t);
void panel_system_draw(LauncherModel* m, const LauncherTheme* t);
void panel_solar_draw(LauncherModel* m, const LauncherTheme* t);
void panel_hotkeys_draw(LauncherModel* m, const LauncherTheme* t);
void panel_controller_config_draw(LauncherModel* m, const LauncherTheme* t);
void panel_identity_draw(LauncherModel* m, const LauncherTheme* t);
void panel_save_draw(LauncherModel* m, const LauncherTheme* t);
void panel_tpak_draw(LauncherModel* m, const LauncherTheme* t);
static int avail_input(const LauncherModel* m) {
  return (launcher_model_multitap_available(m) || launcher_model_multitap_analog_available(m) ||
          launcher_model_virtual_stylus_available(m))
             ? 1
             : 0;
}
static int avail_system(const LauncherModel* m) { return launcher_model_bios_offered(m) ? 1 : 0; }
static int avail_solar(const LauncherModel* m) { return m->cap_solar ? 1 : 0; }

// The row with a null id ends the table, and launcher_panel_find stops on it, so it has to stay
// last. A null availability callback marks a panel that is offered for every model.
static const LauncherPanel kPanelRegistry[] = {
    {"game", 0, 0, nullptr, panel_game_draw},
    {"controller", 0, 1, nullptr, panel_controller_draw},
    {"identity", 0, 1, avail_identity, panel_identity_draw},
    {"save", 0, 2, avail_save, panel_save_draw},
    {"tpak", 0, 1, avail_tpak, panel_tpak_draw},
    {"video", 1, 0, nullptr, panel_video_draw},
    {"audio", 1, 1, nullptr, panel_audio_draw},
    {"input", 1, 1, avail_input, panel_input_draw},
    {"system", 1, 1, avail_system, panel_system_draw},
    {"solar", 1, 1, avail_solar, panel_solar_draw},
    {"hotkeys", 1, 2, nullptr, panel_hotkeys_draw},
    {"controller_config", 2, 2, nullptr, panel_controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

const LauncherPanel* launcher_panels_all() { return kPanelRegistry; }

const LauncherPanel* launcher_panel_find(const char* id) {
  if (!id) return nullptr;
  for (const LauncherPanel* r = kPanelRegistry; r->id; ++r)
    if (std::strcmp(r->id, id) == 0) return r;
  return nullptr;
}

// A panel without a callback is available even when m is null; one with a callback needs a model
// to ask.
bool launcher_panel_available(const LauncherPanel* row, const LauncherModel* m) {
  if (!row) return false;
  if (!row->available) return true;
  return m && row->available(m) != 0;
}

// Gives the panel only if the id is in the null-terminated list, is registered, and is available
// for this model; otherwise null.
const LauncherPanel* find_composed(const char* const* list, const char* id, const LauncherModel* m) {
  if (!list || !id) return nullptr;
  bool listed = false;
  for (const char* const* p = list; *p; ++p)
    if (std::strcmp(*p, id) == 0) {
      listed = true;
      break;
    }
  if (!listed) return nullptr;
  const LauncherPanel* row = launcher_panel_find(id);
  return launcher_panel_available(row, m) ? row : nullptr;
}

// The unsigned parameter turns a negative page number into a huge one, which the range check sends
// to "?".
const char* launcher_view_name(unsigned view) {
  const char* name = view < unsigned(kLauncherPageCount) ? launcher_page_name(int(view)) : nullptr;
  return name ? name : "?";
}

// ---------------------------------------------------------------- assets

static bool is_absolute(const std::string& s) {
  if (!s.empty() && s[0] == '/') return true;
  return s.size() >= 3 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':' && s[2] == '/';
}

std::string asset_in(const char* base_dir, const char* relative) {
  std::string rel = relative ? relative : "";
  // Slashes are unified before the absolute test, which looks for '/' only: "C:\x" is recognised
  // only once it is "C:/x".
  std::replace(rel.begin(), rel.end(), '\\', '/');
  if (is_absolute(rel)) return rel;
  std::string base = base_dir ? base_dir : "";
  std::replace(base.begin(), base.end(), '\\', '/');
  // The separator is added only between two non-empty parts, so "app" and "img/a.png" give
  // "app/img/a.png", while an empty relative path returns the base unchanged.
  if (!base.empty() && !rel.empty() && base.back() != '/') base += '/';
  return base + rel;
}

std::string asset(const char* relative) {
  const char* dir = lm_exe_dir();
  return asset_in(dir ? dir : "", relative);
}

void image_fit_size(int tex_w, int tex_h, float box_w, float box_h, float* out_w, float* out_h) {
  if (tex_w <= 0 || tex_h <= 0) {
    *out_w = box_w;
    *out_h = box_h;
    return;
  }
  // The smaller ratio keeps the whole picture inside the box with its proportions, and can also
  // enlarge it. A 200x100 texture in a 100x100 box gets s = 0.5 and becomes 100x50.
  float s = std::min(box_w / tex_w, box_h / tex_h);
  *out_w = s * tex_w;
  *out_h = s * tex_h;
}

// ---------------------------------------------------------------- layout

bool dashboard_is_wide(float width) { return width >= 820.0f; }

// Height kept for the rows under the picture. A game with several discs and a save path needs 318
// + 62 + 96 = 476, before any password file or patch rows. A new row in the panel needs its height
// added here, or the picture takes its space.
float game_panel_reserved(const LauncherModel* m) {
  bool disc = m->profile && m->profile->disc_based;
  float r = disc ? 318.0f : 198.0f;
  if (launcher_model_disc_count(m) > 1) r += 62;
  if (m->has_save_path) r += 96;
  if (launcher_extensions_ask(m, LauncherAsk::password_file)) r += 96;
  if (m->msu1_patch_offered) r += 198;
  return r;
}

// With 476 reserved, 600 available leaves a picture of 124; below 596 the lower bound of 120
// holds, and the rows no longer all fit.
float game_picture_height(float available, const LauncherModel* m) {
  // The picture gives way first, so that the rows under it (the save row
  // included) stay in view on a short window.
  return std::clamp(available - game_panel_reserved(m), 120.0f, 368.0f);
}

// P is the wanted height on entry and the final one on return. The width follows from it unless it
// exceeds W, when the height shrinks instead: 400x200 art with P 200 and W 300 becomes 300 by 150.
// art_w and art_h must not be 0.
void game_art_size(int art_w, int art_h, float W, float* P, float* w) {
  *w = *P * art_w / art_h;
  if (*w > W) {
    *w = W;
    *P = W * art_h / art_w;
  }
}

static const char* media_word(const LauncherModel* m) {
  return (m->media_kind && *m->media_kind) ? m->media_kind : "ROM";
}

// The order of the tests matters: the file is checked for existence only when it is chosen but not
// verified. The verified flag may be null and is never set without a chosen file.
void game_status_text(const LauncherModel* m, char* out, size_t cap, bool* verified) {
  bool v = launcher_model_rom_verified(m);
  if (verified) *verified = m->rom_chosen && v;
  if (!m->rom_chosen)
    std::snprintf(out, cap, "No %s loaded", media_word(m));
  else if (v)
    std::snprintf(out, cap, "%s verified", media_word(m));
  else if (m->rom_path[0] && lm_file_missing(m->rom_path))
    std::snprintf(out, cap, "%s not found", media_word(m));  // nothing there to recognise
  else
    std::snprintf(out, cap, "%s not recognized", media_word(m));
}

// An empty result means the file exists, is a regular file and can be read; otherwise the text is
// the reason to show.
std::string save_file_problem(const char* path) {
  struct stat st;
  if (!path || !*path || ::stat(path, &st) != 0) {
    // errno is read only after stat has failed, because an empty path leaves the condition first.
    // A missing file or parent folder is the normal state before the first save, not an error.
    if (!path || !*path || errno == ENOENT || errno == ENOTDIR) return "no save yet";
    return std::string("cannot be read (") + std::strerror(errno) + ")";
  }
  // The type is tested before access(), since a folder can pass the read permission check.
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? "cannot be read (a folder)" : "cannot be read (not a file)";
  if (::access(path, R_OK) != 0) return std::string("cannot be read (") + std::strerror(errno) + ")";
  return "";
}

int game_disc_selected(const LauncherModel* m) { return launcher_model_disc_selected(m); }

int game_disc_number(const LauncherModel* m, int index) { return launcher_model_disc_number(m, index); }

void game_browse_texts(const LauncherModel* m, const char* browse, const char* media_shown, char* caption,
                       size_t caption_cap, char* title, size_t title_cap) {
  // 0 stands for "no disc number" and leaves it out of both texts when there are fewer than two
  // discs.
  int num = launcher_model_disc_count(m) >= 2 ? game_disc_number(m, game_disc_selected(m)) : 0;
  if (num > 0)
    std::snprintf(caption, caption_cap, "%s %s %d", browse, media_shown, num);
  else
    std::snprintf(caption, caption_cap, "%s %s", browse, media_shown);
  if (launcher_extensions_ask(m, LauncherAsk::sbi)) {
    size_t len = std::strlen(caption);
    // The suffix goes in only if at least one more character fits, and utf8_copy cuts it to the
    // room left. caption_cap must not be 0, as strlen needs a terminated caption.
    if (len + 1 < caption_cap) utf8_copy(caption + len, caption_cap - len, " / SBI");
  }
  const char* mw = media_word(m);
  if (num > 0)
    std::snprintf(title, title_cap, "Select %s %d", mw, num);
  else
    std::snprintf(title, title_cap, "Select %s%s", mw, launcher_extensions_ask(m, LauncherAsk::sbi) ? " / SBI" : "");
}

bool bios_blocks_play(const LauncherModel* m) { return launcher_model_bios_blocks_play(m); }

// The first matching reason wins: an unready BIOS hides any problem with the game file, and a
// running job is named only when a file with a known size is chosen and the disc verdict does not
// ask for another disc.
void play_disabled_tooltip(const LauncherModel* m, char* out, size_t cap) {
  const char* mw = media_word(m);
  if (launcher_model_bios_unready(m)) {
    std::snprintf(out, cap, "Select a valid BIOS first (or Use OpenBIOS when this build allows it).");
  } else if (m->rom_chosen && std::strcmp(m->rom_size_text, "--") != 0) {
    bool disc = m->profile && m->profile->disc_based;
    if (disc && (launcher_extensions_disc_identity(m).verdict == 0 || launcher_extensions_disc_identity(m).verdict == 3))
      std::snprintf(out, cap, "Select a verified %s first", mw);
    else if (m->job_busy)
      std::snprintf(out, cap, "Wait for the current setup job to finish");
    else
      std::snprintf(out, cap, "Select a valid %s first", mw);
  } else {
    std::snprintf(out, cap, "Select a valid %s first", mw);
  }
}

int player_cards_per_row(float W, float gap, int n, float* card_w) {
  // k cards and k - 1 gaps fit when k * 300 + (k - 1) * gap <= W, which rearranges to this
  // quotient. W 940 and gap 20 give 960 / 320 = 3 cards of 300; with only two players the clamp
  // gives 2 cards of 460.
  int k = static_cast<int>(std::floor((W + gap) / (300.0f + gap)));
  k = std::clamp(k, 1, std::max(1, n));
  float w = (W - (k - 1) * gap) / k;
  *card_w = w < 1 ? W : w;
  return k;
}

// Two columns are used only if each holds the label, a control of 150 and three gaps. With A 800,
// gap 20 and label 150, half is 390 and need is 360, so both columns get 390; otherwise one column
// takes all of A.
bool settings_two_columns(float A, float gap, float label_w, float* col_w) {
  float half = (A - gap) / 2;
  float need = label_w + 150 + 3 * gap;
  bool two = half >= need;
  *col_w = two ? half : A;
  return two;
}

bool settings_video_tall(const LauncherModel* m) {
  return m->cap_window_size || launcher_model_renderer_offered(m) || m->cap_supersampling ||
         m->cap_antialiasing || m->cap_texture_filter || m->cap_screen_kind || m->cap_scanlines ||
         m->cap_fmv_filter || m->cap_frame_interp || m->cap_skip_fmv || m->cap_perspective || m->cap_rewind ||
         (m->aspect_labels && m->aspect_label_count > 0) || m->aspect_mask != 0 || m->cap_shader ||
         m->cap_sharp_scaling || m->cap_affine_filter || m->cap_frame_blend || m->cap_vsync ||
         m->cap_run_ahead || m->display_layout_count > 0 || m->cap_integer_scale || m->cap_hd_pack;
}

// Each condition here also appears in settings_video_tall, so a model with the full layout is also
// tall. A capability added to this list alone would break that.
bool display_uses_full_layout(const LauncherModel* m) {
  return m->cap_window_size || launcher_model_renderer_offered(m) || m->cap_supersampling || m->cap_antialiasing ||
         m->cap_texture_filter || m->cap_screen_kind || m->cap_scanlines || m->cap_fmv_filter ||
         m->cap_frame_interp || m->cap_skip_fmv || m->cap_perspective || m->cap_rewind;
}

bool settings_audio_tall(const LauncherModel* m) {
  return m->cap_spu_hq || m->language_count > 0 || m->audio_device_count > 0;
}

int hotkey_columns(float available) { return std::clamp(static_cast<int>(available / 280.0f), 1, 3); }

// Capabilities only add bits to the profile's mask. Without a profile, bits 0 to 10 are shown;
// solar adds bits 11 to 13.
uint32_t hotkey_shown_mask(const LauncherModel* m) {
  uint32_t mask = m->profile ? m->profile->hotkey_mask : 0x7FFu;
  if (m->cap_solar) mask |= 0x3800u;
  if (m->cap_reopen_hotkey) mask |= 1u << 16;
  return mask;
}

// Cells are drawn row by row while order lists the buttons column by column. With 3 columns and 2
// rows, cell 1 reads order[1 * 2 + 0] and cell 3 reads order[0 * 2 + 1]. If the grid does not
// match count exactly, the plain index is used, which keeps the lookup within order.
int bind_grid_button(int k, int count, const int32_t* order, int cols, int rows) {
  if (order && cols > 0 && rows > 0 && cols * rows == count) return order[(k % cols) * rows + k / cols];
  return k;
}

// Picks the columns and key button width for the binding rows. With one slot and label 100, fixed
// is 116. Four grid columns in 900 leave 225 - 116 = 109 per button, enough for the narrow limit
// of 100. In 800 only 84 remain, so it wraps to 800 / 216 = 3 columns with buttons of about 151.
BindGridLayout bind_grid_layout(float avail, float label_w, float extra_w, int slots, int grid_cols) {
  slots = slots > 1 ? 2 : 1;
  const float wide = slots == 1 ? 160.0f : 118.0f, narrow = slots == 1 ? 100.0f : 80.0f;
  const float fixed = label_w + (slots - 1) * 6.0f + 16.0f + extra_w;
  auto width = [&](float b) { return fixed + slots * b; };
  auto button_for = [&](int cols) { return (avail / cols - fixed) / slots; };
  BindGridLayout l{1, wide, false};
  if (grid_cols <= 0) {
    // Without a profile grid the button stays at its wide size and only the column count adapts,
    // from 1 to 4.
    l.cols = std::clamp(static_cast<int>(avail / width(wide)), 1, 4);
    return l;
  }
  l.cols = grid_cols;
  if (button_for(grid_cols) >= narrow) {
    l.button_w = std::min(wide, button_for(grid_cols));
    return l;
  }
  // Too narrow for the profile's columns even with narrow key buttons: the
  // buttons wrap, in the grid's column order, into the columns that fit.
  l.wrapped = true;
  // At most one column fewer than the profile asks for, since its full count has just failed; the
  // inner max keeps the clamp valid for a single-column grid.
  l.cols = std::clamp(static_cast<int>(avail / width(narrow)), 1, std::max(1, grid_cols - 1));
  l.button_w = std::clamp(button_for(l.cols), 40.0f, wide);
  return l;
}

// A value above 50 would lie outside the short slider, so it opens the full range up to 100.
int deadzone_slider_max(int value) { return value >= 51 ? 100 : 50; }

// Left edge of n buttons, 110 wide and 6 apart, that end at R: three buttons take 342, so R 1000
// gives 658.
float header_buttons_start(float R, int n) { return R - ((n - 1) * 6.0f + n * 110.0f); }

int header_back_target(int view) { return (view == 3 || view == 9) ? 8 : 0; }

// ---------------------------------------------------------------- players

bool player_owns_pad(const LauncherModel* m, int p, const LauncherGamepadInfo& pad) {
  const LauncherSettings& s = m->settings;
  // PadSlot holds the instance id plus one, so 0 can mean unset although id 0 is valid. A set slot
  // decides alone, without falling back to the GUID, which keeps a second pad of the same model
  // from matching too.
  if (s.PadSlot[p] > 0) return s.PadSlot[p] == pad.instance_id + 1;
  if (m->pad_device[p] > 0) return m->pad_device[p] == pad.instance_id;
  return s.Guid[p][0] && std::strcmp(s.Guid[p], pad.guid) == 0;
}

int player_status(const LauncherModel* m, int p, const LauncherGamepadInfo* pads, int n) {
  int src = m->settings.Source[p];
  // Source 0 drives the player where the game reads the keyboard then.
  if (src == 0) return m->source_zero_label ? kPlayerConnected : kPlayerNotAssigned;
  if (src != 2) return kPlayerConnected;
  for (int i = 0; i < n; ++i)
    if (player_owns_pad(m, p, pads[i])) return kPlayerConnected;
  return kPlayerDisconnected;
}

// Returns a hint about the first connected pad that no visible player uses, and an empty string if
// player p is out of range, is not on the keyboard source, or every pad is taken.
std::string pad_unused_note(const LauncherModel* m, int p, const LauncherGamepadInfo* pads, int n) {
  const LauncherSettings& s = m->settings;
  if (p < 0 || p > 7 || s.Source[p] != 1) return "";
  int visible = std::clamp(launcher_model_visible_player_count(m), 1, 8);
  for (int i = 0; i < n; ++i) {
    bool taken = false;
    for (int q = 0; q < visible && !taken; ++q) taken = s.Source[q] == 2 && player_owns_pad(m, q, pads[i]);
    if (taken) continue;
    const char* name = pads[i].name[0] && std::strcmp(pads[i].name, "Gamepad") != 0 ? pads[i].name : "A controller";
    char out[256];
    std::snprintf(out, sizeof out,
                  "%s is connected, not used: Player %d's input source is Keyboard. Choose the controller or "
                  "\"%s\" as the input source to play with it.",
                  name, p + 1, m->source_zero_label ? m->source_zero_label : "Keyboard + controller");
    return out;
  }
  return "";
}

// Builds the input list for player p in up to three steps: remembered pads (psx profile only),
// connected pads not yet listed, and the player's own pad if neither step showed it. The list
// stops at 32 entries.
std::vector<SourceEntry> source_entries(const LauncherModel* m, int p, const LauncherGamepadInfo* pads, int n) {
  std::vector<SourceEntry> out;
  const LauncherSettings& s = m->settings;
  int visible = std::clamp(launcher_model_visible_player_count(m), 1, 8);
  auto display = [](const char* name) -> std::string {
    if (!name || !*name || std::strcmp(name, "Gamepad") == 0) return "Controller";
    return name;
  };
  bool own_listed = false;
  // Marks units already shown as a remembered pad. With two pads of one GUID, the remembered entry
  // takes the first and the later loop still lists the second.
  std::vector<bool> claimed(n > 0 ? n : 0, false);
  const char* pid = m->profile && m->profile->id ? m->profile->id : "";
  if (std::strcmp(pid, "psx") == 0) {
    // The PlayStation pad store remembers controllers; each is offered,
    // with the first connected unit of its GUID when one is plugged in.
    int known = launcher_binds_psx_known_count();
    for (int k = 0; k < known && out.size() < 32; ++k) {
      char guid[40] = {}, name[64] = {};
      if (!launcher_binds_psx_known_at(k, guid, sizeof guid, name, sizeof name) || !guid[0]) continue;
      bool dup = false;
      for (const SourceEntry& e : out) dup = dup || e.guid == guid;
      if (dup) continue;
      SourceEntry e;
      e.guid = guid;
      e.name = display(name);
      e.instance_id = 0;
      e.connected = false;
      int at = -1;
      for (int i = 0; i < n && at < 0; ++i)
        if (!claimed[i] && std::strcmp(pads[i].guid, guid) == 0) at = i;
      if (at >= 0) {
        claimed[at] = true;
        e.instance_id = pads[at].instance_id;
        e.connected = true;
        // A name the user gave stays; otherwise the connected unit's own name replaces the
        // remembered one.
        if (!launcher_binds_psx_name_is_custom(guid)) e.name = display(pads[at].name);
      }
      e.label = e.connected ? e.name : e.name + " (disconnected)";
      auto owns = [&](int q) {
        if (s.Source[q] != 2) return false;
        // With a unit plugged in, ownership is decided per unit; without one there is no instance
        // id to compare, so the GUID alone decides.
        return at >= 0 ? player_owns_pad(m, q, pads[at]) : std::strcmp(s.Guid[q], guid) == 0;
      };
      e.selected = owns(p);
      if (e.selected) own_listed = true;
      e.disabled = false;
      // Only visible players block an entry, so a pad assigned to a hidden player can still be
      // chosen.
      for (int q = 0; q < visible; ++q)
        if (q != p && owns(q)) e.disabled = true;
      out.push_back(e);
    }
  }
  // Remembered pads end here. The player's own disconnected pad is inserted at this index, ahead
  // of the connected ones, or at the top when nothing was remembered.
  const size_t known_end = out.size();
  // Every connected unit is its own entry: two controllers of one model
  // share a GUID but never an instance id.
  for (int i = 0; i < n && out.size() < 32; ++i) {
    const LauncherGamepadInfo& g = pads[i];
    if (!g.guid[0] || claimed[i]) continue;
    SourceEntry e;
    e.guid = g.guid;
    e.name = display(g.name);
    e.label = e.name;
    e.instance_id = g.instance_id;
    e.connected = true;
    e.selected = s.Source[p] == 2 && player_owns_pad(m, p, g);
    if (e.selected) own_listed = true;
    e.disabled = false;
    for (int q = 0; q < visible; ++q)
      if (q != p && s.Source[q] == 2 && player_owns_pad(m, q, g)) e.disabled = true;
    out.push_back(e);
  }
  // Keeps the current choice visible and selected while its pad is unplugged; otherwise the list
  // would show no selection.
  if (s.Source[p] == 2 && s.Guid[p][0] && !own_listed && out.size() < 32) {
    SourceEntry e;
    e.guid = s.Guid[p];
    e.name = display(m->pad_profile_names[p]);
    e.label = e.name + " (disconnected)";
    // Undoes the plus one of PadSlot to get back the instance id.
    e.instance_id = s.PadSlot[p] > 0 ? s.PadSlot[p] - 1 : m->pad_device[p];
    e.connected = false;
    e.selected = true;
    e.disabled = false;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(known_end), e);
  }
  return out;
}

// ---------------------------------------------------------------- shader presets

std::vector<ShaderPresetEntry> g_shader_presets;

void shader_presets_sort(std::vector<ShaderPresetEntry>& list) {
  // Equal labels (a.glsl beside a.glslp) keep a fixed order: by path.
  std::stable_sort(list.begin(), list.end(), [](const ShaderPresetEntry& a, const ShaderPresetEntry& b) {
    // strcmp compares bytes, so capitals sort before small letters: "Zfast" comes before "crt".
    int c = std::strcmp(a.label.c_str(), b.label.c_str());
    if (c != 0) return c < 0;
    return std::strcmp(a.path.c_str(), b.path.c_str()) < 0;
  });
}

// Turns a relative path into a title: "crt/crt-royale_fast" becomes "Crt Crt Royale Fast".
// Separators become spaces first, because a space is what makes the next letter a capital. Only a
// to z change, so UTF-8 bytes stay intact, and a word starting with a digit, such as "2xsai",
// keeps its small letters.
std::string shader_display_name(const std::string& rel) {
  std::string s = rel;
  for (char& c : s)
    if (c == '-' || c == '/' || c == '_') c = ' ';
  bool up = true;
  for (char& c : s) {
    if (up && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    up = std::isspace(static_cast<unsigned char>(c)) != 0;
  }
  return s;
}
