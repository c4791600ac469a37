/*
 * Turns a console id into a complete set of launcher colours and sizes. The id's leading letters
 * are reduced to an index, the index selects one row of a constant table, and that row is copied
 * into the caller's record. Status colours, spacing, rounding and font size are the same for every
 * console and are written after the table colours. Nothing is kept between calls, so a record can
 * be refilled at any time with another id.
 */
#include "launcher/launcher_theme.h"

#include <cctype>

namespace {

// These values index kThemes directly, so a new console needs its enumerator before kThemeCount
// and its table row at the same position.
enum ThemeIndex { kDefault, kPsx, kGba, kGbc, kGb, kGenesis, kNds, kN64, kNes, kThemeCount };

// One table row. Colours hold no alpha, since opacity is added when the row is copied out. An
// entry left out of an initializer would become zero, which shows as black.
struct ThemeColours {
  float c[13][3];  // bg .. text_dim in record order
  int overlay;
};

// Per-console colours: bg, bg_alt, panel, panel_raised, frame, frame_hover,
// border, accent, accent_dim, on_accent, link, text, text_dim.
const ThemeColours kThemes[kThemeCount] = {
    {{{0.039f, 0.051f, 0.086f}, {0.071f, 0.090f, 0.145f}, {0.078f, 0.102f, 0.157f},
      {0.125f, 0.165f, 0.243f}, {0.106f, 0.137f, 0.208f}, {0.145f, 0.188f, 0.278f},
      {0.169f, 0.208f, 0.314f}, {0.604f, 0.361f, 1.000f}, {0.431f, 0.247f, 0.812f},
      {1, 1, 1}, {0.604f, 0.361f, 1.000f}, {0.925f, 0.933f, 0.965f}, {0.529f, 0.565f, 0.659f}},
     1},
    {{{0.039f, 0.047f, 0.078f}, {0.063f, 0.078f, 0.122f}, {0.071f, 0.094f, 0.149f},
      {0.110f, 0.153f, 0.251f}, {0.086f, 0.114f, 0.180f}, {0.129f, 0.176f, 0.271f},
      {0.157f, 0.196f, 0.282f}, {0.180f, 0.490f, 1.000f}, {0.102f, 0.353f, 0.839f},
      {1, 1, 1}, {0.180f, 0.490f, 1.000f}, {0.910f, 0.925f, 0.961f}, {0.494f, 0.541f, 0.639f}},
     0},
    {{{0.047f, 0.043f, 0.090f}, {0.082f, 0.075f, 0.145f}, {0.094f, 0.086f, 0.165f},
      {0.145f, 0.133f, 0.247f}, {0.118f, 0.110f, 0.200f}, {0.161f, 0.149f, 0.271f},
      {0.204f, 0.188f, 0.325f}, {0.463f, 0.427f, 0.945f}, {0.325f, 0.290f, 0.741f},
      {1, 1, 1}, {0.463f, 0.427f, 0.945f}, {0.922f, 0.918f, 0.957f}, {0.525f, 0.510f, 0.647f}},
     0},
    {{{0.055f, 0.039f, 0.063f}, {0.090f, 0.063f, 0.102f}, {0.102f, 0.071f, 0.114f},
      {0.157f, 0.106f, 0.176f}, {0.129f, 0.090f, 0.145f}, {0.180f, 0.125f, 0.204f},
      {0.235f, 0.161f, 0.263f}, {0.859f, 0.239f, 0.616f}, {0.643f, 0.157f, 0.451f},
      {1, 1, 1}, {0.604f, 0.361f, 1.000f}, {0.937f, 0.918f, 0.945f}, {0.596f, 0.541f, 0.620f}},
     0},
    {{{0.043f, 0.055f, 0.031f}, {0.071f, 0.090f, 0.051f}, {0.082f, 0.102f, 0.059f},
      {0.122f, 0.153f, 0.086f}, {0.098f, 0.125f, 0.071f}, {0.141f, 0.176f, 0.098f},
      {0.180f, 0.220f, 0.125f}, {0.545f, 0.675f, 0.059f}, {0.376f, 0.510f, 0.098f},
      {0.043f, 0.055f, 0.031f}, {0.604f, 0.361f, 1.000f}, {0.914f, 0.929f, 0.878f},
      {0.545f, 0.573f, 0.475f}},
     0},
    {{{0.035f, 0.047f, 0.075f}, {0.059f, 0.082f, 0.129f}, {0.067f, 0.094f, 0.149f},
      {0.106f, 0.153f, 0.235f}, {0.082f, 0.114f, 0.176f}, {0.122f, 0.173f, 0.263f},
      {0.149f, 0.204f, 0.298f}, {0.090f, 0.635f, 0.902f}, {0.055f, 0.451f, 0.702f},
      {1, 1, 1}, {0.090f, 0.635f, 0.902f}, {0.914f, 0.929f, 0.961f}, {0.498f, 0.545f, 0.643f}},
     1},
    {{{0.035f, 0.043f, 0.055f}, {0.059f, 0.071f, 0.086f}, {0.075f, 0.086f, 0.102f},
      {0.114f, 0.133f, 0.157f}, {0.094f, 0.110f, 0.129f}, {0.133f, 0.165f, 0.192f},
      {0.204f, 0.235f, 0.267f}, {0.078f, 0.788f, 0.886f}, {0.047f, 0.553f, 0.667f},
      {0.020f, 0.043f, 0.055f}, {0.329f, 0.573f, 0.929f}, {0.925f, 0.941f, 0.957f},
      {0.557f, 0.596f, 0.639f}},
     0},
    {{{0.075f, 0.078f, 0.086f}, {0.106f, 0.110f, 0.122f}, {0.098f, 0.102f, 0.114f},
      {0.145f, 0.153f, 0.169f}, {0.125f, 0.129f, 0.145f}, {0.176f, 0.184f, 0.204f},
      {0.204f, 0.212f, 0.235f}, {0.878f, 0.227f, 0.184f}, {0.686f, 0.145f, 0.114f},
      {1, 1, 1}, {0.204f, 0.451f, 0.878f}, {0.929f, 0.933f, 0.945f}, {0.541f, 0.557f, 0.596f}},
     0},
    {{{0.051f, 0.055f, 0.063f}, {0.086f, 0.094f, 0.106f}, {0.098f, 0.106f, 0.118f},
      {0.149f, 0.161f, 0.180f}, {0.125f, 0.137f, 0.153f}, {0.173f, 0.188f, 0.212f},
      {0.200f, 0.216f, 0.239f}, {0.898f, 0.196f, 0.153f}, {0.659f, 0.118f, 0.090f},
      {1, 1, 1}, {0.898f, 0.196f, 0.153f}, {0.925f, 0.925f, 0.933f}, {0.541f, 0.557f, 0.588f}},
     1},
};

// Returns the upper-cased character at position i, or 0 when the id ends earlier. Walking from the
// start means s[i] is read only after every earlier character proved non-zero, so for "n" position
// 2 gives 0 without reading beyond the terminator.
int up(const char* s, int i) {
  // Characters past the end read as 0; the string is checked in order.
  for (int k = 0; k < i; ++k)
    if (!s[k]) return 0;
  // The cast matters because toupper is undefined for negative values, which a plain char can hold
  // for non-ASCII bytes.
  return std::toupper(static_cast<unsigned char>(s[i]));
}

// Compares two letters first and a third only where two leave a choice. "gba-sp" gives kGba, while
// "snes" starts with S and falls through to kDefault.
ThemeIndex pick(const char* id) {
  if (!id || !*id) return kDefault;
  int a = up(id, 0), b = up(id, 1);
  if (a == 'P' && b == 'S') return kPsx;
  if (a == 'G' && b == 'B') {
    int c = up(id, 2);
    if (c == 'A') return kGba;
    if (c == 'C') return kGbc;
    // Any other third character, or none, lands here, so "gb" and "gbx" both give kGb.
    return kGb;
  }
  if (a == 'G' && b == 'E') return kGenesis;
  // The N ids need all three characters: "ne" alone gets the default theme.
  if (a == 'N' && b == 'D' && up(id, 2) == 'S') return kNds;
  if (a == 'N' && b == '6' && up(id, 2) == '4') return kN64;
  if (a == 'N' && b == 'E' && up(id, 2) == 'S') return kNes;
  return kDefault;
}

}  // namespace

void launcher_theme_for_console(LauncherTheme* out, const char* console_id) {
  if (!out) return;
  const ThemeColours& t = kThemes[pick(console_id)];
  // The order here must match the rows of ThemeColours::c. Swapping two pointers would still
  // compile but would exchange those two colours in every theme.
  LauncherRgba* colours[13] = {&out->bg,          &out->bg_alt, &out->panel,     &out->panel_raised,
                               &out->frame,       &out->frame_hover, &out->border, &out->accent,
                               &out->accent_dim,  &out->on_accent, &out->link,   &out->text,
                               &out->text_dim};
  // Table colours are made fully opaque.
  for (int i = 0; i < 13; ++i) *colours[i] = {t.c[i][0], t.c[i][1], t.c[i][2], 1.0f};
  out->ok = {0.275f, 0.890f, 0.608f, 1.0f};
  out->warn = {0.961f, 0.698f, 0.235f, 1.0f};
  out->focus = {0.220f, 0.882f, 0.902f, 1.0f};
  // Black at 18 percent opacity, set for every theme; the flag copied from the table is what
  // differs between consoles.
  out->scanline = {0.0f, 0.0f, 0.0f, 0.18f};
  out->space_xs = 4.0f;
  out->space_sm = 8.0f;
  out->space_md = 16.0f;
  out->space_lg = 24.0f;
  out->round_sm = 6.0f;
  out->round_lg = 14.0f;
  out->row_height = 44.0f;
  out->font_size = 18.0f;
  out->focus_thickness = 2.5f;
  out->scanline_overlay = t.overlay;
}
