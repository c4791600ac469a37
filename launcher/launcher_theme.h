// Colours and metrics of the launcher's interface, chosen per console.
#pragma once
#include <cstdint>

struct LauncherRgba {
  float r, g, b, a;
};

struct LauncherTheme {
  LauncherRgba bg, bg_alt, panel, panel_raised, frame, frame_hover, border, accent, accent_dim,
      on_accent, link, text, text_dim, ok, warn, focus, scanline;
  float space_xs, space_sm, space_md, space_lg;
  float round_sm, round_lg;
  float row_height;
  float font_size;
  float focus_thickness;
  int32_t scanline_overlay;
};

// Fills the theme for a console id (null, empty and unknown ids give the
// default theme). Matching looks at the first characters only, ignoring case.
void launcher_theme_for_console(LauncherTheme* out, const char* console_id);
