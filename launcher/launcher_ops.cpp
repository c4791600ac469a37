// The small operations behind each settings row: step, toggle, clamp or set
// one field of the model's working settings, and the text the row shows.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_extension.h"
#include "launcher/launcher_model.h"
#include "launcher/lm_files.h"

namespace {

// Bounds are inclusive. Most setters below pass user input through here, so a value outside the
// range lands on the nearest end instead of being rejected.
int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
bool nonempty(const char* s) { return s && *s; }
// Any nonzero value counts as on, so a stored 5 flips to 0 and the next flip gives 1, never back
// to 5.
void flip(int32_t& v) { v = v ? 0 : 1; }

// Next entry after v in a cycle table; values not in the table give `other`.
int next_in(const int32_t* t, int n, int v, int other) {
  // The modulo wraps the last entry to the first: in {0, 2, 4, 8}, 8 sits at index 3 and (3 + 1) %
  // 4 gives index 0. Callers choose `other` so that a stray stored value still moves somewhere
  // sensible.
  for (int i = 0; i < n; ++i)
    if (t[i] == v) return t[(i + 1) % n];
  return other;
}

bool in_table(const int32_t* t, int n, int v) {
  for (int i = 0; i < n; ++i)
    if (t[i] == v) return true;
  return false;
}

// Shared by the cycle, the label and the restore of defaults, so a depth added here is accepted by
// all three.
const int32_t kRewindDepths[4] = {50, 100, 150, 200};

// Copies src without leading and trailing spaces and tabs, cut to fit and always terminated. n
// must be at least 1, because n - 1 is unsigned and would wrap at 0. A null src is stored as an
// empty string.
void trim_copy(char* dst, size_t n, const char* src) {
  if (!src) src = "";
  while (*src == ' ' || *src == '\t') ++src;
  size_t len = std::strlen(src);
  while (len > 0 && (src[len - 1] == ' ' || src[len - 1] == '\t')) --len;
  // The cut comes after trimming, so padding in the input never uses up room in the destination.
  if (len > n - 1) len = n - 1;
  std::memcpy(dst, src, len);
  dst[len] = 0;
}

const char* const kAspectLabels[3] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};

}  // namespace

const int32_t kRewindIntervals[6] = {1, 4, 8, 12, 15, 30};
// The cycle, the label and the restore of defaults all rely on this one table for what counts as a
// valid interval.
bool launcher_rewind_interval_valid(int v) { return in_table(kRewindIntervals, 6, v); }

// ---- display ----

void launcher_model_set_scale(LauncherModel* m, int v) {
  if (m) m->settings.WindowScale = clampi(v, 1, 6);
}
int launcher_model_cycle_scale(LauncherModel* m) {
  int& v = m->settings.WindowScale;
  // Anything outside 1 to 5 restarts at 1, which covers both the wrap from 6 and an unset or
  // negative scale.
  v = (v <= 0 || v >= 6) ? 1 : v + 1;
  return v;
}
const char* launcher_model_scale_label(const LauncherModel* m) {
  // The text lives in a static buffer that the next call overwrites, so a caller that keeps it
  // must copy it. The other labels that format a number work the same way, each with its own
  // buffer.
  static char buf[16];
  std::snprintf(buf, sizeof buf, "%dx", m->settings.WindowScale <= 0 ? 1 : m->settings.WindowScale);
  return buf;
}
void launcher_model_set_fullscreen(LauncherModel* m, int v) {
  if (m) m->settings.Fullscreen = clampi(v, 0, 2);
}
int launcher_model_cycle_fullscreen(LauncherModel* m) {
  // Clamping before the step keeps a bad stored value inside the three modes: 7 counts as 2 and
  // moves on to 0, -4 counts as 0 and moves on to 1.
  m->settings.Fullscreen = (clampi(m->settings.Fullscreen, 0, 2) + 1) % 3;
  return m->settings.Fullscreen;
}
int launcher_model_toggle_fullscreen(LauncherModel* m) {
  // Switches between Off and Borderless only. Exclusive (2) goes to Off, and can be reached only
  // through the cycle or the setter.
  m->settings.Fullscreen = m->settings.Fullscreen == 0 ? 1 : 0;
  return m->settings.Fullscreen;
}
const char* launcher_model_fullscreen_label(const LauncherModel* m) {
  static const char* const kNames[3] = {"Off", "Borderless", "Exclusive"};
  return kNames[clampi(m->settings.Fullscreen, 0, 2)];
}
void launcher_model_toggle_filter(LauncherModel* m) {
  flip(m->settings.LinearFiltering);
  // Linear and sharp scaling exclude each other. The filter label tests the sharp flag first, so
  // leaving it set here would hide the change to Linear.
  if (m->settings.LinearFiltering && m->cap_sharp_scaling) m->settings.SharpFractionalScaling = 0;
}
void launcher_model_cycle_scaling_filter(LauncherModel* m) {
  if (!m || !m->cap_sharp_scaling) return;
  LauncherSettings& s = m->settings;
  // Two flags encode three states, visited as Nearest, Linear, Sharp fractional and back to
  // Nearest. Sharp is tested first, as in the label, and leaving it clears both flags, so settings
  // with both set also end at Nearest.
  if (s.SharpFractionalScaling) {
    s.SharpFractionalScaling = 0;
    s.LinearFiltering = 0;
  } else if (s.LinearFiltering) {
    s.LinearFiltering = 0;
    s.SharpFractionalScaling = 1;
  } else {
    s.LinearFiltering = 1;
  }
}
const char* launcher_model_scaling_filter_label(const LauncherModel* m) {
  if (!m) return "Nearest";
  if (m->settings.SharpFractionalScaling) return "Sharp fractional";
  return m->settings.LinearFiltering ? "Linear" : "Nearest";
}
void launcher_model_toggle_integer_scale(LauncherModel* m) {
  if (m->cap_integer_scale) flip(m->settings.IntegerScale);
}
void launcher_model_cycle_window_size(LauncherModel* m) {
  static const int32_t kWidths[4] = {960, 1280, 1600, 1920};
  // A width not in the table goes to 1280. That suits an unset width, which the label shows as
  // 960, since 1280 is the entry after 960.
  m->settings.WindowWidth = next_in(kWidths, 4, m->settings.WindowWidth, 1280);
}
const char* launcher_model_window_size_label(const LauncherModel* m) {
  static char buf[32];
  int w = m->settings.WindowWidth <= 0 ? 960 : m->settings.WindowWidth;
  int a = m->settings.DisplayAspect;
  // Only the width is stored; the height follows from the aspect, with integer division dropping
  // the fraction. A width of 1280 gives 960 at aspect 0, 720 at aspect 1 and 548 at aspect 2 or
  // above.
  int h = a == 1 ? w * 9 / 16 : (a >= 2 ? w * 9 / 21 : w * 3 / 4);
  // The two escaped bytes are the UTF-8 multiplication sign, so the text must be drawn as UTF-8.
  std::snprintf(buf, sizeof buf, "%d \xC3\x97 %d", w, h);
  return buf;
}
void launcher_model_toggle_widescreen(LauncherModel* m) {
  if (m->cap_widescreen) flip(m->settings.WidescreenView);
}
void launcher_model_toggle_adaptive_view(LauncherModel* m) {
  if (m->cap_adaptive_view) flip(m->settings.AdaptiveView);
}
int launcher_model_ws_cells_delta(LauncherModel* m, int delta) {
  // A return of 0 means the profile has no cell setting. A successful step returns 1 to 16, so the
  // two cannot be confused.
  if (!m->profile || !m->profile->widescreen_cells) return 0;
  // Zero stands for the default of 8, so the first step up from an unset value gives 9. The clamp
  // below starts at 1, so stepping never brings the unset state back.
  int v = m->settings.WidescreenCells == 0 ? 8 : m->settings.WidescreenCells;
  m->settings.WidescreenCells = clampi(v + delta, 1, 16);
  return m->settings.WidescreenCells;
}
const char* launcher_model_ws_cells_label(const LauncherModel* m) {
  static char buf[16];
  int v = m->settings.WidescreenCells;
  v = v == 0 ? 8 : clampi(v, 1, 16);
  std::snprintf(buf, sizeof buf, "%d cells", v);
  return buf;
}
void launcher_model_set_vsync(LauncherModel* m, int v) {
  // The value is a mode, not an amount: 1 is On, 2 Off, 3 Adaptive. Anything else is ignored
  // rather than clamped, which would pick an unrelated mode.
  if (m && m->cap_vsync && v >= 1 && v <= 3) m->settings.VSync = v;
}
void launcher_model_toggle_vsync(LauncherModel* m) {
  // Off is 2, not 0. Adaptive counts as on here, so toggling from 3 gives Off and toggling again
  // gives plain On.
  if (m && m->cap_vsync) m->settings.VSync = m->settings.VSync == 2 ? 1 : 2;
}
void launcher_model_cycle_vsync(LauncherModel* m) {
  if (!m || !m->cap_vsync) return;
  int v = m->settings.VSync;
  // The order is On, Off, Adaptive, On. An unknown value goes to Off because the label shows it as
  // On, so the row visibly changes.
  m->settings.VSync = (v == 1) ? 2 : (v == 2 ? 3 : (v == 3 ? 1 : 2));
}
const char* launcher_model_vsync_label(const LauncherModel* m) {
  if (!m) return "On";
  return m->settings.VSync == 2 ? "Off" : (m->settings.VSync == 3 ? "Adaptive" : "On");
}
void launcher_model_toggle_frame_blend(LauncherModel* m) {
  if (m && m->cap_frame_blend) flip(m->settings.FrameBlend);
}
void launcher_model_toggle_scanlines(LauncherModel* m) {
  if (!m || !m->cap_scanlines) return;
  flip(m->settings.Scanlines);
  // A strength of 0 counts as unset, so switching scanlines on fills in 50, the same fallback the
  // strength getter reports. A strength already chosen survives switching off and on.
  if (m->settings.Scanlines && m->settings.ScanlineStrength == 0) m->settings.ScanlineStrength = 50;
}
void launcher_model_set_scanline_strength_pct(LauncherModel* m, int pct) {
  if (m && m->cap_scanlines) m->settings.ScanlineStrength = clampi(pct, 1, 100);
}
int launcher_model_scanline_strength_pct(const LauncherModel* m) {
  if (!m) return 50;
  int v = m->settings.ScanlineStrength;
  // Reads as 50 for anything outside 1 to 100 without changing the stored value, so this is a
  // display fallback and not a repair.
  return (v >= 1 && v <= 100) ? v : 50;
}
void launcher_model_cycle_supersampling(LauncherModel* m) {
  int v = m->settings.Supersampling;
  // Zero and negative values show as 1x, so they step to 2 just as 1 does. Values of 4 and above
  // wrap to 1.
  m->settings.Supersampling = v <= 0 ? 2 : (v >= 4 ? 1 : v + 1);
}
const char* launcher_model_supersampling_label(const LauncherModel* m) {
  static char buf[24];
  int v = m->settings.Supersampling;
  std::snprintf(buf, sizeof buf, "%dx", v > 1 ? std::min(v, 4) : 1);
  return buf;
}
void launcher_model_cycle_aa(LauncherModel* m) {
  static const int32_t kAa[4] = {0, 2, 4, 8};
  // An unlisted level, which the label can only call "On", goes to Off and from there follows the
  // table.
  m->settings.AntiAliasing = next_in(kAa, 4, m->settings.AntiAliasing, 0);
}
const char* launcher_model_aa_label(const LauncherModel* m) {
  switch (m->settings.AntiAliasing) {
    case 0: return "Off";
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    default: return "On";
  }
}
void launcher_model_toggle_texture_filter(LauncherModel* m) { flip(m->settings.TextureFilter); }
const char* launcher_model_texture_filter_label(const LauncherModel* m) {
  return m->settings.TextureFilter ? "Bilinear" : "Nearest";
}

namespace {
int screen_kind_count(const LauncherModel* m) {
  const LauncherSystemProfile* p = m->profile;
  // The test must stay the same as the one in the label function. If they disagreed, the cycle
  // would step through a different number of entries than the label can name. 4 is the size of the
  // built-in name list.
  return (p && p->screen_kinds && p->screen_kind_count > 0) ? p->screen_kind_count : 4;
}
// Steps an index through n entries after pulling a stray value into range. With n = 4, -3 counts
// as 0 and gives 1, while 9 counts as 3 and wraps to 0. With n = 1 the result is always 0. n must
// be above zero, because it is the divisor.
int cycle_index(int v, int n) { return v < 0 ? 1 % n : (std::min(v, n - 1) + 1) % n; }
}  // namespace

void launcher_model_cycle_screen_kind(LauncherModel* m) {
  m->settings.ScreenKind = cycle_index(m->settings.ScreenKind, screen_kind_count(m));
}
const char* launcher_model_screen_kind_label(const LauncherModel* m) {
  static const char* const kScreenKindNames[4] = {"Raw", "CRT", "Composite", "Trinitron"};
  const LauncherSystemProfile* p = m->profile;
  // The profile's own names replace the built-in ones as a whole. Both paths clamp the index,
  // since the stored value may have been saved against a longer list.
  if (p && p->screen_kinds && p->screen_kind_count > 0)
    return p->screen_kinds[clampi(m->settings.ScreenKind, 0, p->screen_kind_count - 1)];
  return kScreenKindNames[clampi(m->settings.ScreenKind, 0, 3)];
}
int launcher_model_toggle_frame_interp(LauncherModel* m) {
  flip(m->settings.FrameInterpolation);
  return m->settings.FrameInterpolation;
}
void launcher_model_cycle_interp_fps(LauncherModel* m) {
  static const int32_t kInterpFpsTable[6] = {0, 90, 120, 144, 165, 240};
  // 0 is a real entry, shown as "Display refresh", and follows 240. An unlisted rate such as 60
  // goes to 90.
  m->settings.InterpolationFps = next_in(kInterpFpsTable, 6, m->settings.InterpolationFps, 90);
}
const char* launcher_model_interp_fps_label(const LauncherModel* m) {
  static char buf[24];
  if (m->settings.InterpolationFps == 0) return "Display refresh";
  std::snprintf(buf, sizeof buf, "%d fps", m->settings.InterpolationFps);
  return buf;
}
void launcher_model_cycle_fmv_filter(LauncherModel* m) {
  if (!m || !m->cap_fmv_filter) return;
  int v = m->settings.FmvFilter;
  // Runs 1, 2, 3, 4, 1. Bicubic is stored as 4 when reached from here, but the label also shows 0
  // and any unknown value as Bicubic, so those step to 1 exactly as 4 does.
  m->settings.FmvFilter = (v >= 1 && v <= 3) ? v + 1 : 1;
}
const char* launcher_model_fmv_filter_label(const LauncherModel* m) {
  if (!m) return "Bicubic";
  switch (m->settings.FmvFilter) {
    case 1: return "Nearest";
    case 2: return "Bilinear";
    case 3: return "Sharp";
    default: return "Bicubic";
  }
}
void launcher_model_cycle_display_layout(LauncherModel* m) {
  // With no layouts there is nothing to step through, and a count of 0 would be a division by zero
  // in cycle_index.
  if (!m || !m->display_layouts || m->display_layout_count <= 0) return;
  m->settings.DisplayLayout = cycle_index(m->settings.DisplayLayout, m->display_layout_count);
}
const char* launcher_model_display_layout_label(const LauncherModel* m) {
  if (!m || !m->display_layouts || m->display_layout_count <= 0) return "Default";
  const char* s = m->display_layouts[clampi(m->settings.DisplayLayout, 0, m->display_layout_count - 1)];
  return s ? s : "";
}
int launcher_model_toggle_geometry_correction(LauncherModel* m) {
  flip(m->settings.GeometryCorrection);
  return m->settings.GeometryCorrection;
}
bool launcher_model_geometry_correction_inert(const LauncherModel* m) {
  // True when the correction is switched on but supersampling is at 1x or unset, so the row can
  // show that the setting is inert. Nothing is changed here.
  return m->settings.GeometryCorrection && m->settings.Supersampling <= 1;
}
void launcher_model_toggle_perspective_texturing(LauncherModel* m) { flip(m->settings.PerspectiveTexturing); }
void launcher_model_toggle_affine_filter(LauncherModel* m) {
  if (m && m->cap_affine_filter) flip(m->settings.AffineFilter);
}
void launcher_model_toggle_hdpack(LauncherModel* m) {
  if (m->cap_hd_pack) flip(m->settings.HdPackEnabled);
}
void launcher_model_set_hdpack_dir(LauncherModel* m, const char* path) {
  lm_copy_str(m->settings.HdPackDir, sizeof m->settings.HdPackDir, path);
}

// ---- sound and system ----

void launcher_model_cycle_freq(LauncherModel* m) {
  // The order is the click order and is not sorted: 32040 comes after 48000 and is followed by
  // 32000.
  static const int32_t kFreqs[4] = {32000, 44100, 48000, 32040};
  m->settings.AudioFreq = next_in(kFreqs, 4, m->settings.AudioFreq, 32000);
}
const char* launcher_model_freq_label(const LauncherModel* m) {
  static char buf[16];
  std::snprintf(buf, sizeof buf, "%d Hz", m->settings.AudioFreq);
  return buf;
}
void launcher_model_volume_delta(LauncherModel* m, int delta) {
  // The sum is clamped, so a step past either end stops there: 95 plus 10 gives 100.
  m->settings.Volume = clampi(m->settings.Volume + delta, 0, 100);
}
void launcher_model_toggle_msu1(LauncherModel* m) {
  if (m->cap_msu1) flip(m->settings.Msu1Enabled);
}
void launcher_model_set_msu1_dir(LauncherModel* m, const char* path) {
  lm_copy_str(m->settings.Msu1Dir, sizeof m->settings.Msu1Dir, path);
}
void launcher_model_set_audio_device(LauncherModel* m, const char* name) {
  lm_copy_str(m->settings.AudioDevice, sizeof m->settings.AudioDevice, name);
}
const char* launcher_model_audio_device_label(const LauncherModel* m) {
  // An empty device name is the stored form of "use the system default", so the placeholder is
  // shown but never written to the settings.
  return m->settings.AudioDevice[0] ? m->settings.AudioDevice : "(system default)";
}
void launcher_model_toggle_spu_hq(LauncherModel* m) { flip(m->settings.SpuHighQuality); }
int launcher_model_toggle_skip_fmv(LauncherModel* m) {
  flip(m->settings.SkipFmv);
  return m->settings.SkipFmv;
}
int launcher_model_toggle_turbo_loads(LauncherModel* m) {
  flip(m->settings.TurboLoads);
  return m->settings.TurboLoads;
}
void launcher_model_cycle_language(LauncherModel* m) {
  if (m->language_count <= 0) return;
  // Any negative index becomes -1 so that the step lands on language 0. Without this, the
  // remainder of a negative number could itself be negative. An index past the end is brought back
  // by the modulo.
  int v = m->settings.Language < 0 ? -1 : m->settings.Language;
  m->settings.Language = (v + 1) % m->language_count;
}
const char* launcher_model_language_label(const LauncherModel* m) {
  if (!m->languages || m->language_count <= 0) return "";
  const char* s = m->languages[clampi(m->settings.Language, 0, m->language_count - 1)];
  return s ? s : "";
}
void launcher_model_set_run_ahead(LauncherModel* m, int v) {
  if (m && m->cap_run_ahead) m->settings.RunAhead = clampi(v, 0, 4);
}
void launcher_model_toggle_rewind_enabled(LauncherModel* m) {
  if (m && m->cap_rewind) flip(m->settings.RewindEnabled);
}
void launcher_model_cycle_rewind_depth(LauncherModel* m) {
  // The fallback of 100 matches the label, which shows an unlisted depth as 50: the row appears to
  // move from 50 to the entry after it.
  if (m && m->cap_rewind) m->settings.RewindDepth = next_in(kRewindDepths, 4, m->settings.RewindDepth, 100);
}
const char* launcher_model_rewind_depth_label(const LauncherModel* m) {
  static char buf[16];
  int v = m ? m->settings.RewindDepth : 50;
  std::snprintf(buf, sizeof buf, "%d", in_table(kRewindDepths, 4, v) ? v : 50);
  return buf;
}
void launcher_model_cycle_rewind_interval(LauncherModel* m) {
  // Same pairing as for the depth: an unlisted interval is shown as 15, so its next step is 30.
  if (m && m->cap_rewind)
    m->settings.RewindInterval = next_in(kRewindIntervals, 6, m->settings.RewindInterval, 30);
}
const char* launcher_model_rewind_interval_label(const LauncherModel* m) {
  static char buf[16];
  int v = m ? m->settings.RewindInterval : 15;
  // An invalid interval is only displayed as 15; the stored value stays as it was until the row is
  // cycled or the defaults are restored.
  std::snprintf(buf, sizeof buf, "%d", launcher_rewind_interval_valid(v) ? v : 15);
  return buf;
}
void launcher_model_set_solar_source(LauncherModel* m, int on) {
  if (m->cap_solar) m->settings.SolarSource = on ? 1 : 0;
}
void launcher_model_set_solar_manual_step(LauncherModel* m, int v) {
  if (m->cap_solar) m->settings.SolarManualStep = clampi(v, 0, 8);
}
void launcher_model_set_solar_full_sun(LauncherModel* m, int v) {
  if (m->cap_solar) m->settings.SolarFullSun = clampi(v, 300, 1200);
}
void launcher_model_set_solar_zip(LauncherModel* m, const char* text) {
  // Typed text is trimmed before it is stored, so input made only of blanks ends up as an empty
  // field.
  if (m->cap_solar) trim_copy(m->settings.SolarZip, sizeof m->settings.SolarZip, text);
}
void launcher_model_set_solar_country(LauncherModel* m, const char* text) {
  if (m->cap_solar) trim_copy(m->settings.SolarCountry, sizeof m->settings.SolarCountry, text);
}

// ---- aspect and view mode ----

bool launcher_model_aspect_offered(const LauncherModel* m, int choice) {
  // Choice 0 is offered whatever the mask holds. Choice 1 needs the bit of value 2 and choice 2
  // the bit of value 4, so a mask of 6 offers all three.
  if (choice == 0) return true;
  if (choice == 1) return (m->aspect_mask & 2) != 0;
  if (choice == 2) return (m->aspect_mask & 4) != 0;
  return false;
}

void launcher_model_cycle_aspect(LauncherModel* m) {
  LauncherSettings& s = m->settings;
  // While the adaptive view is active in a fullscreen mode, the fixed aspect is locked and the row
  // does nothing.
  if (m->cap_adaptive_view && s.AdaptiveView && s.Fullscreen) return;
  // A label list takes priority over the mask. With neither a list nor a mask, the aspect is left
  // unchanged.
  if (m->aspect_labels && m->aspect_label_count > 0) {
    s.DisplayAspect = cycle_index(s.DisplayAspect, m->aspect_label_count);
  } else if (m->aspect_mask != 0) {
    int next = (clampi(s.DisplayAspect, 0, 2) + 1) % 3;
    // Skips ratios that the mask does not offer. With mask 4, a step from 0 wants 1, finds it
    // missing and takes 2. With mask 2, a step from 1 wants 2, finds it missing and returns to 0.
    if (next == 1) next = (m->aspect_mask & 2) ? 1 : ((m->aspect_mask & 4) ? 2 : 0);
    else if (next == 2) next = (m->aspect_mask & 4) ? 2 : 0;
    s.DisplayAspect = next;
  }
}

const char* launcher_model_aspect_label(const LauncherModel* m) {
  if (m->aspect_labels && m->aspect_label_count > 0) {
    const char* s = m->aspect_labels[clampi(m->settings.DisplayAspect, 0, m->aspect_label_count - 1)];
    return s ? s : "";
  }
  return kAspectLabels[clampi(m->settings.DisplayAspect, 0, 2)];
}

// Walks one row through the fixed views and then Adaptive, using whichever source applies: the
// label list, the aspect mask, or the plain widescreen flag. Adaptive has its own flag and is only
// entered if the model supports it.
void launcher_model_cycle_view_mode(LauncherModel* m) {
  if (!m) return;
  LauncherSettings& s = m->settings;
  bool adaptive = m->cap_adaptive_view;
  if (m->aspect_labels && m->aspect_label_count > 0) {
    int n = m->aspect_label_count;
    if (s.AdaptiveView && adaptive) {
      s.AdaptiveView = 0;
      s.DisplayAspect = 0;
    } else if (s.DisplayAspect + 1 >= 0 && s.DisplayAspect + 1 <= n - 1) {
      s.DisplayAspect += 1;
    } else if (adaptive) {
      s.AdaptiveView = 1;
    } else {
      s.DisplayAspect = 0;
    }
  } else if (m->aspect_mask != 0) {
    if (s.AdaptiveView && adaptive) {
      s.AdaptiveView = 0;
      s.DisplayAspect = 0;
      return;
    }
    int v = s.DisplayAspect < 0 ? 0 : s.DisplayAspect;
    // -1 means no wider ratio is offered. With mask 6 the order is 4:3, 16:9, 21:9, then Adaptive
    // if supported; with mask 4 the first step goes directly from 4:3 to 21:9.
    int next = -1;
    if (v < 1 && (m->aspect_mask & 2)) next = 1;
    else if (v < 2 && (m->aspect_mask & 4)) next = 2;
    if (next >= 0) s.DisplayAspect = next;
    else if (adaptive) s.AdaptiveView = 1;
    else s.DisplayAspect = 0;
  } else {
    // The adaptive flag may be set in the settings although this model does not support it. The
    // label ignores it then, so only the widescreen flag is switched. Falling through would spend
    // a click on clearing a flag the row does not show.
    if (s.AdaptiveView && !adaptive) {
      s.WidescreenView = m->cap_widescreen ? !s.WidescreenView : 0;
      return;
    }
    if (s.AdaptiveView) {  // Adaptive -> Native
      s.AdaptiveView = 0;
      s.WidescreenView = 0;
    } else if (!s.WidescreenView) {  // Native -> 16:9 or Adaptive
      if (m->cap_widescreen) s.WidescreenView = 1;
      else if (adaptive) s.AdaptiveView = 1;
    } else {  // 16:9 -> Adaptive or Native
      s.WidescreenView = 0;
      if (adaptive) s.AdaptiveView = 1;
    }
  }
}

const char* launcher_model_view_mode_label(const LauncherModel* m) {
  if (!m) return "Native";
  // Must come first: entering Adaptive from a ratio leaves DisplayAspect at its last value, so the
  // later tests would still name that fixed ratio.
  if (m->cap_adaptive_view && m->settings.AdaptiveView) return "Adaptive";
  if (m->aspect_labels && m->aspect_label_count > 0) return launcher_model_aspect_label(m);
  if (m->aspect_mask == 0) return m->settings.WidescreenView ? "16:9 fixed" : "Native";
  return kAspectLabels[clampi(m->settings.DisplayAspect, 0, 2)];
}

// ---- renderer ----

namespace {
const char* id_at(const LauncherModel* m, int i) {
  // No bounds check here: the caller must have a non-null id list and an index below the count. A
  // null entry reads as empty, which keeps the strcmp calls below valid.
  const char* s = m->renderer_ids[i];
  return s ? s : "";
}
}  // namespace

bool launcher_model_renderer_offered(const LauncherModel* m) {
  if (!m || !m->cap_renderer) return false;
  // Without an id list the labels or the built-in pair serve as choices, so the row is offered. An
  // id list that is present but empty means there is nothing to choose.
  return !m->renderer_ids || m->renderer_count > 0;
}
// An id list decides the count even when it is empty. A label list without a positive count falls
// back to 2, the size of the pair that the label function then uses.
int launcher_model_renderer_count(const LauncherModel* m) {
  if (!m) return 0;
  if (m->renderer_ids) return std::max(m->renderer_count, 0);
  if (m->renderer_labels) return m->renderer_count > 0 ? m->renderer_count : 2;
  return 2;
}
const char* launcher_model_renderer_label_at(const LauncherModel* m, int i) {
  if (!m) return "";
  if (m->renderer_ids) {
    if (i < 0 || i >= m->renderer_count) return "";
    // A missing or empty label falls back to the id, so an entry with an id still has something to
    // show.
    if (m->renderer_labels && nonempty(m->renderer_labels[i])) return m->renderer_labels[i];
    return id_at(m, i);
  }
  if (m->renderer_labels && m->renderer_count > 0) {
    if (i < 0 || i >= m->renderer_count) return "";
    return m->renderer_labels[i] ? m->renderer_labels[i] : "";
  }
  // The fallback pair has two entries, so every index other than 0 reads the second one.
  if (m->profile && m->profile->renderer_labels) return m->profile->renderer_labels[i == 0 ? 0 : 1];
  return i == 0 ? "Software" : "OpenGL";
}
const char* launcher_model_renderer_label(const LauncherModel* m) {
  int i = m->settings.RendererIndex;
  // Only a plain label list is clamped. With an id list, an index out of range shows as empty text
  // instead of naming a renderer that is not selected.
  if (!m->renderer_ids && m->renderer_labels && m->renderer_count > 0) i = clampi(i, 0, m->renderer_count - 1);
  return launcher_model_renderer_label_at(m, i);
}
const char* launcher_model_renderer_note(const LauncherModel* m) { return m ? m->renderer_note : nullptr; }
const char* launcher_model_renderer_id(const LauncherModel* m) { return m ? m->settings.Renderer : ""; }

void launcher_model_set_renderer(LauncherModel* m, int i) {
  if (!m || !m->cap_renderer) return;
  LauncherSettings& s = m->settings;
  if (m->renderer_ids && m->renderer_count > 0) {
    // Index and id are stored together. The id is what launcher_model_apply_renderer_settings
    // looks up later, so writing the index alone would be undone there.
    s.RendererIndex = clampi(i, 0, m->renderer_count - 1);
    lm_copy_str(s.Renderer, sizeof s.Renderer, id_at(m, s.RendererIndex));
    return;
  }
  if (m->renderer_ids) return;
  if (i < 0) i = 0;
  else if (m->renderer_labels && m->renderer_count > 0) i = std::min(i, m->renderer_count - 1);
  else i = std::min(i, 1);
  s.RendererIndex = i;
  // Without an id list the index alone identifies the renderer, so an id left from another setup
  // is cleared.
  s.Renderer[0] = 0;
}
void launcher_model_set_renderer_id(LauncherModel* m, const char* id) {
  if (!m || !m->cap_renderer || !m->renderer_ids || !nonempty(id)) return;
  // An id that is not in the list leaves the current selection untouched. If an id occurs twice,
  // the first entry wins.
  for (int i = 0; i < m->renderer_count; ++i)
    if (std::strcmp(id_at(m, i), id) == 0) {
      m->settings.RendererIndex = i;
      lm_copy_str(m->settings.Renderer, sizeof m->settings.Renderer, id_at(m, i));
      return;
    }
}
void launcher_model_toggle_renderer(LauncherModel* m) {
  LauncherSettings& s = m->settings;
  if (m->renderer_ids && m->renderer_count > 0) {
    s.RendererIndex = (s.RendererIndex + 1) % m->renderer_count;
    // In C++ the remainder keeps the sign of the dividend, so a stored -5 with three entries gives
    // -4 % 3 = -1. This brings it back to the first entry.
    if (s.RendererIndex < 0) s.RendererIndex = 0;
    lm_copy_str(s.Renderer, sizeof s.Renderer, id_at(m, s.RendererIndex));
  } else if (!m->renderer_ids) {
    if (m->renderer_labels && m->renderer_count > 0) s.RendererIndex = (s.RendererIndex + 1) % m->renderer_count;
    else s.RendererIndex = s.RendererIndex == 0 ? 1 : 0;
  }
}
// Brings the stored renderer into line with the lists the model now has. With an id list the saved
// id decides and the saved index is ignored, so the choice survives a reordered list.
void launcher_model_apply_renderer_settings(LauncherModel* m) {
  if (!m || !m->cap_renderer) return;
  LauncherSettings& s = m->settings;
  if (m->renderer_ids) {
    if (m->renderer_count <= 0) {
      s.RendererIndex = 0;
      s.Renderer[0] = 0;
      return;
    }
    // Index 0 is the result when the saved id is empty or no longer listed.
    int idx = 0;
    if (s.Renderer[0])
      for (int i = 0; i < m->renderer_count; ++i)
        if (std::strcmp(id_at(m, i), s.Renderer) == 0) {
          idx = i;
          break;
        }
    s.RendererIndex = idx;
    // Writes the id back even after a match, so that index and id agree when the fallback was
    // used.
    lm_copy_str(s.Renderer, sizeof s.Renderer, id_at(m, idx));
    return;
  }
  if (!m->renderer_labels || m->renderer_count <= 0) {
    // Only the fallback pair exists here, so any nonzero index is reduced to 1.
    s.RendererIndex = s.RendererIndex != 0 ? 1 : 0;
  } else if (s.RendererIndex < 0 || s.RendererIndex >= m->renderer_count) {
    // An index inside the label list is kept. One outside it selects the first label containing
    // "OpenGL", or entry 0 if there is none.
    int idx = 0;
    for (int i = 0; i < m->renderer_count; ++i)
      if (m->renderer_labels[i] && std::strstr(m->renderer_labels[i], "OpenGL")) {
        idx = i;
        break;
      }
    s.RendererIndex = idx;
  }
}
void launcher_model_set_shader_path(LauncherModel* m, const char* path) {
  if (!m || !m->cap_shader) return;
  LauncherSettings& s = m->settings;
  lm_copy_str(s.Shader, sizeof s.Shader, path);
  // An empty path only removes the shader. The output method and renderer keep their values, as in
  // launcher_model_clear_shader_path.
  if (!s.Shader[0]) return;
  s.OutputMethod = 2;
  // Choosing a shader also changes the renderer: index 1 is the OpenGL entry of the built-in pair.
  // The id is updated with it so that a later lookup by id does not select another entry.
  s.RendererIndex = 1;
  if (m->renderer_ids && m->renderer_count > 1) lm_copy_str(s.Renderer, sizeof s.Renderer, id_at(m, 1));
  else s.Renderer[0] = 0;
}
void launcher_model_clear_shader_path(LauncherModel* m) {
  if (m && m->cap_shader) m->settings.Shader[0] = 0;
}

// ---- dialogs and view ----

void launcher_model_request_skip_toggle(LauncherModel* m) {
  // Turning the skip off takes effect at once. Turning it on only opens the confirmation, and
  // SkipLauncher is set when launcher_model_skip_confirm is called.
  if (m->settings.SkipLauncher) m->settings.SkipLauncher = 0;
  else m->skip_confirm_open = true;
}
void launcher_model_skip_confirm(LauncherModel* m) {
  m->settings.SkipLauncher = 1;
  m->skip_confirm_open = false;
}
void launcher_model_skip_cancel(LauncherModel* m) { m->skip_confirm_open = false; }
bool launcher_model_can_restore_defaults(const LauncherModel* m) { return m && m->has_default_settings; }
void launcher_model_request_restore_defaults(LauncherModel* m) {
  // Only opens the dialog; the settings change in launcher_model_restore_defaults, which checks
  // again that defaults exist.
  if (m && m->has_default_settings) m->restore_defaults_open = true;
}
void launcher_model_cancel_restore_defaults(LauncherModel* m) {
  if (m) m->restore_defaults_open = false;
}
void launcher_model_restore_defaults(LauncherModel* m) {
  if (!m || !m->has_default_settings) return;
  LauncherSettings& s = m->settings;
  // Replaces every setting in one byte copy, so LauncherSettings must stay trivially copyable: a
  // std::string member, for example, would break this.
  std::memcpy(&s, &m->default_settings, sizeof s);
  // The supplied defaults are checked like any stored value. The replacements 50 and 15 are the
  // ones the rewind labels show for unlisted values, so the row and the setting agree afterwards.
  if (!in_table(kRewindDepths, 4, s.RewindDepth)) s.RewindDepth = 50;
  if (!launcher_rewind_interval_valid(s.RewindInterval)) s.RewindInterval = 15;
  s.RunAhead = clampi(s.RunAhead, 0, 4);
  m->restore_defaults_open = false;
}
void launcher_model_set_view(LauncherModel* m, int view) {
  // Views run from 0 to 9. Any other number is ignored and the current view stays.
  if (!m || view < 0 || view > 9) return;
  // The extensions are told before m->view changes, so during this call the model still holds the
  // old view. It also runs when the old and new view are the same.
  launcher_extensions_view_set(m, m->view, view);
  // Leaving the netplay view drops the listing request, so it does not carry over to the next
  // visit. This has to be tested before m->view is overwritten below.
  if (m->view == kViewNetplay && view != kViewNetplay) m->np.listing_requested = false;
  m->view = view;
}
