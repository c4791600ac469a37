// What the launcher's pages draw alike: the style taken from the theme, the
// glowing call-to-action button, the tracked eyebrow heading, the check mark,
// left elision in the current font, and the pictures and key-capture state
// the window loop shares with the pages.
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/view_helpers.h"
#include "launcher/ui/views_sections.h"

using namespace launcher_view;

// Most drawing helpers here read the layout cursor, paint by hand into the current window's draw
// list, and rely on an ImGui item to claim the space, so they must run while a window is open.
// Their colours and radii come from a LauncherTheme, passed in by the caller or, for the button,
// read through the shared g_th pointer. The style routine instead replaces ImGui's global style,
// which widgets submitted afterwards pick up. The variables below have external linkage, so other
// sources can use the same instances.
LauncherTexture g_pad = {0, 0, 0}, g_pad_analog = {0, 0, 0}, g_pad_digital = {0, 0, 0};
LauncherTexture g_brand = {0, 0, 0}, g_wordmark = {0, 0, 0};
bool s_pad_nav_armed = false;
int s_automap_i = -1;
int s_automap_player = -1;

// A check or cross mark one text line high (the game panel, views_panels.cpp).
void state_mark(bool ok, const LauncherTheme& th) {
  ImVec2 p = ImGui::GetCursorScreenPos();
  float h = ImGui::GetTextLineHeight();
  float c = p.y + 0.5f * h;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (ok) {
    ImU32 col = U(th.ok);
    // Offsets scale with the line height: at h = 20 the stroke runs from (3.2, 10) down to (8,
    // 15.2) and up to (16.8, 4.8), relative to p.
    ImVec2 a(p.x + 0.16f * h, p.y + 0.5f * h), b(p.x + 0.40f * h, c + 0.26f * h), d(p.x + 0.84f * h, c - 0.26f * h);
    dl->AddLine(a, b, col, 2);
    dl->AddLine(b, d, col, 2);
  } else {
    ImU32 col = U(th.warn);
    dl->AddLine(ImVec2(p.x + 0.22f * h, c - 0.24f * h), ImVec2(p.x + 0.78f * h, c + 0.24f * h), col, 2);
    dl->AddLine(ImVec2(p.x + 0.78f * h, c - 0.24f * h), ImVec2(p.x + 0.22f * h, c + 0.24f * h), col, 2);
  }
  // Draw list calls do not move the layout cursor, so this claims an h by h square; without it the
  // next item would overlap the mark.
  ImGui::Dummy(ImVec2(h, h));
}

// ImGui's AddText has no letter spacing, so the text is drawn one byte at a time with a gap added
// after each. Text must be non-null, zero-terminated and made of single-byte characters.
void eyebrow_tracked(const char* text, const LauncherTheme& th) {
  ImVec2 p = ImGui::GetCursorScreenPos();
  float h = ImGui::GetTextLineHeight();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(p.x, p.y + 0.12f * h), ImVec2(p.x + 3, p.y + 0.9f * h), U(th.link), 1.5f);
  float x = p.x + 10;
  for (const char* c = text; *c; ++c) {
    dl->AddText(ImVec2(x, p.y), U(th.link), c, c + 1);
    x += ImGui::CalcTextSize(c, c + 1).x + 2.2f;
  }
  // The width covers the bar, its margin and the gap after the last letter: three 8-pixel letters
  // give 10 + 3 * 10.2 = 40.6. Empty text still takes 10.
  ImGui::Dummy(ImVec2(x - p.x, h));
  ImGui::Spacing();
}

// The shortening itself happens in elide_left_measured; this supplies text_width as the measure,
// so the result fits only the font current at the call.
void elide_left(const char* text, float width, char* out, size_t cap) {
  elide_left_measured(text, width, out, cap, text_width, nullptr);
}

// Builds a complete style from defaults and assigns it at the end, so repeated calls do not
// accumulate, but style changes made elsewhere are lost. A null theme gives ImGui's stock dark
// look.
void launcher_apply_style(const LauncherTheme* th) {
  ImGuiStyle st;
  // Fills every colour slot first, so those the theme does not set below still have a usable
  // value.
  ImGui::StyleColorsDark(&st);
  if (th) {
    st.WindowPadding = ImVec2(th->space_lg, th->space_lg);
    st.WindowRounding = st.ChildRounding = th->round_lg;
    st.ChildBorderSize = st.FrameBorderSize = 1;
    st.FramePadding = ImVec2(th->space_md, th->space_sm);
    st.ItemSpacing = ImVec2(th->space_md, th->space_sm);
    st.FrameRounding = st.GrabRounding = th->round_sm;
    ImVec4* c = st.Colors;
    c[ImGuiCol_Text] = C(th->text);
    c[ImGuiCol_TextDisabled] = C(th->text_dim);
    c[ImGuiCol_WindowBg] = C(th->bg);
    c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = c[ImGuiCol_ScrollbarBg] = C(th->panel);
    c[ImGuiCol_Border] = c[ImGuiCol_ScrollbarGrab] = c[ImGuiCol_Separator] = C(th->border);
    c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = C(th->frame);
    c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_FrameBgActive] = c[ImGuiCol_ScrollbarGrabHovered] =
        c[ImGuiCol_ButtonHovered] = c[ImGuiCol_Header] = c[ImGuiCol_HeaderHovered] = C(th->frame_hover);
    c[ImGuiCol_CheckMark] = c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] = C(th->accent);
    c[ImGuiCol_NavHighlight] = C(th->focus);
    c[ImGuiCol_SliderGrab] = c[ImGuiCol_SliderGrabActive] = C(th->accent);
    // The dialogs' title bars and the dimmed page behind a modal.
    c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgCollapsed] = C(th->panel_raised);
    c[ImGuiCol_TitleBgActive] = C(th->accent_dim);
    // At 0.6 alpha the page behind a modal is 60% background colour and stays faintly visible.
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(th->bg.r, th->bg.g, th->bg.b, 0.6f);
  }
  ImGui::GetStyle() = st;
}

// The button's label, vertically centred; with the play icon, the label and
// a right-pointing triangle are centred together as one group.
static void cta_label(ImDrawList* dl, ImVec2 a, float w, float h, const char* label, bool play_icon, ImU32 colour) {
  ImVec2 ts = ImGui::CalcTextSize(label);
  float ty = a.y + (h - ts.y) / 2;
  if (play_icon) {
    // The group is an 11-pixel triangle, a 10-pixel gap and the label. With w = 200 and a 79-pixel
    // label, gw is 100, so the icon starts at 50 and the label at 71.
    float gw = ts.x + 21, gx = a.x + (w - gw) / 2, cy = a.y + h / 2, hh = 0.55f * 11;
    dl->AddTriangleFilled(ImVec2(gx, cy - hh), ImVec2(gx, cy + hh), ImVec2(gx + 11, cy), colour);
    dl->AddText(ImVec2(gx + 21, ty), colour, label);
  } else {
    dl->AddText(ImVec2(a.x + (w - ts.x) / 2, ty), colour, label);
  }
}

// An invisible button handles input and layout, and the visible button is then painted over its
// rectangle. g_th must be set, w and h must be non-zero, and id must be unique within the current
// ID scope.
bool neon_cta(const char* id, const char* label, float w, float h, bool enabled, bool play_icon) {
  const LauncherTheme& th = *g_th;
  ImVec2 size(w, h);
  if (!enabled) ImGui::BeginDisabled();
  bool clicked = ImGui::InvisibleButton(id, size);
  bool hovered = enabled && ImGui::IsItemHovered();
  bool focused = ImGui::IsItemFocused();
  if (!enabled) ImGui::EndDisabled();
  // These describe the last submitted item, so no other item may come between the button and this
  // read.
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float r = th.round_sm, f = hovered ? 0.16f : 0.10f;
  if (!enabled) {
    // Plainly off: a flat frame without glow or accent, and dimmed text.
    dl->AddRectFilled(a, b, U(th.frame), r);
    dl->AddRect(a, b, U(th.border), r, 0, 1);
    cta_label(dl, a, w, h, label, play_icon, U(th.text_dim, 0.8f));
    return false;
  }
  // Works from the outermost ring inwards, so the overlapping layers build up towards the edge.
  // Without hover, n = 6 reaches 12 pixels out at about 0.017 alpha and n = 1 reaches 2 pixels at
  // 0.10. The glow lies outside the item's rectangle, so the layout reserves no room for it.
  for (int n = 6; n >= 1; --n)
    dl->AddRectFilled(ImVec2(a.x - 2 * n, a.y - 2 * n), ImVec2(b.x + 2 * n, b.y + 2 * n), U(th.accent, (7 - n) * f / 6),
                      r + 2 * n);
  dl->AddRectFilled(a, b, U(th.accent_dim), r);
  dl->PushClipRect(a, b, true);
  // This gradient call cannot round corners, so it is inset by 0.3 of the radius on the left and
  // right, 3 pixels for a radius of 10, over the rounded fill beneath.
  dl->AddRectFilledMultiColor(ImVec2(a.x + r * 0.3f, a.y), ImVec2(b.x - r * 0.3f, b.y), U(th.accent), U(th.accent),
                              U(th.accent_dim), U(th.accent_dim));
  dl->PopClipRect();
  dl->AddRect(a, b, U(th.accent, hovered ? 0.9f : 0.5f), r, 0, 1);
  // The ring sits 2 pixels outside the button, and its radius grows by the same 2 to keep the
  // corners concentric.
  if (focused)
    dl->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2), U(th.focus), r + 2, 0, th.focus_thickness);
  cta_label(dl, a, w, h, label, play_icon, U(th.on_accent));
  return clicked && enabled;
}
