// The launcher's frame and views: header, body by view, dashboard with the
// game panel and the player cards, footer with PLAY, settings page and its
// panels, controller configuration view and the global dialogs.
#include <SDL.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <filesystem>

#include "launcher/file_picker.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/save_note.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/launcher_extension.h"
#include "launcher/ui/view_helpers.h"
#include "launcher/ui/views_sections.h"

using namespace launcher_view;

LauncherTexture g_pad = {0, 0, 0}, g_pad_analog = {0, 0, 0}, g_pad_digital = {0, 0, 0};
LauncherTexture g_brand = {0, 0, 0}, g_wordmark = {0, 0, 0};
bool s_pad_nav_armed = false;
int s_automap_i = -1;
int s_automap_player = -1;
static bool g_game_fill_h = false;
// Read by the save panel of other consoles: fill the rest of its column.
bool g_save_fill_h = false;
static bool g_settings_two_col = false;

namespace {

float text_width(const char* b, const char* e, void*) { return ImGui::CalcTextSize(b, e).x; }

}  // namespace

// A check or cross mark one text line high (shared with views_panels.cpp).
void state_mark(bool ok, const LauncherTheme& th) {
  ImVec2 p = ImGui::GetCursorScreenPos();
  float h = ImGui::GetTextLineHeight();
  float c = p.y + 0.5f * h;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (ok) {
    ImU32 col = U(th.ok);
    ImVec2 a(p.x + 0.16f * h, p.y + 0.5f * h), b(p.x + 0.40f * h, c + 0.26f * h), d(p.x + 0.84f * h, c - 0.26f * h);
    dl->AddLine(a, b, col, 2);
    dl->AddLine(b, d, col, 2);
  } else {
    ImU32 col = U(th.warn);
    dl->AddLine(ImVec2(p.x + 0.22f * h, c - 0.24f * h), ImVec2(p.x + 0.78f * h, c + 0.24f * h), col, 2);
    dl->AddLine(ImVec2(p.x + 0.78f * h, c - 0.24f * h), ImVec2(p.x + 0.22f * h, c + 0.24f * h), col, 2);
  }
  ImGui::Dummy(ImVec2(h, h));
}

namespace {


void image_fit(const LauncherTexture& t, float bw, float bh) {
  float w, h;
  if (t.id == 0 || t.width <= 0 || t.height <= 0) {
    ImGui::Dummy(ImVec2(bw, bh));
    return;
  }
  image_fit_size(t.width, t.height, bw, bh, &w, &h);
  ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id)), ImVec2(w, h));
}

// A settings row: muted label, control flush with the right edge.
void row_label(const char* label, float control_w, const LauncherTheme& th) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(C(th.text_dim), "%s", T(label));
  ImGui::SameLine(0, 0);
  float avail = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(th.space_md, avail - control_w));
}

// A field that steps to its next choice when pressed: a button with a
// "next" arrow at its right end, so it does not read as a label.
bool cycle_button(const char* caption, const ImVec2& size) {
  bool r = ImGui::Button(caption, size);
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  float h = b.y - a.y, s = h * 0.16f, x = b.x - h * 0.45f, y = (a.y + b.y) / 2;
  ImGui::GetWindowDrawList()->AddTriangleFilled(ImVec2(x - s * 0.6f, y - s), ImVec2(x - s * 0.6f, y + s),
                                                ImVec2(x + s * 0.6f, y), ImGui::GetColorU32(ImGuiCol_Text));
  return r;
}

bool cycle_row(const char* id, const char* label, const char* caption, float w, const LauncherTheme& th) {
  ImGui::PushID(id);
  row_label(label, w, th);
  bool r = cycle_button(T(caption ? caption : ""), ImVec2(w, 30));
  ImGui::PopID();
  views_log_item(id);
  return r;
}

bool check_row(const char* id, const char* label, int value, const LauncherTheme& th) {
  row_label(label, ImGui::GetFrameHeight(), th);
  bool v = value != 0;
  bool r = ImGui::Checkbox(id, &v);
  views_log_item(id);
  return r;
}

}  // namespace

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
  ImGui::Dummy(ImVec2(x - p.x, h));
  ImGui::Spacing();
}

void elide_left(const char* text, float width, char* out, size_t cap) {
  elide_left_measured(text, width, out, cap, text_width, nullptr);
}

void launcher_apply_style(const LauncherTheme* th) {
  ImGuiStyle st;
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
    float gw = ts.x + 21, gx = a.x + (w - gw) / 2, cy = a.y + h / 2, hh = 0.55f * 11;
    dl->AddTriangleFilled(ImVec2(gx, cy - hh), ImVec2(gx, cy + hh), ImVec2(gx + 11, cy), colour);
    dl->AddText(ImVec2(gx + 21, ty), colour, label);
  } else {
    dl->AddText(ImVec2(a.x + (w - ts.x) / 2, ty), colour, label);
  }
}

bool neon_cta(const char* id, const char* label, float w, float h, bool enabled, bool play_icon) {
  const LauncherTheme& th = *g_th;
  ImVec2 size(w, h);
  if (!enabled) ImGui::BeginDisabled();
  bool clicked = ImGui::InvisibleButton(id, size);
  bool hovered = enabled && ImGui::IsItemHovered();
  bool focused = ImGui::IsItemFocused();
  if (!enabled) ImGui::EndDisabled();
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
  for (int n = 6; n >= 1; --n)
    dl->AddRectFilled(ImVec2(a.x - 2 * n, a.y - 2 * n), ImVec2(b.x + 2 * n, b.y + 2 * n), U(th.accent, (7 - n) * f / 6),
                      r + 2 * n);
  dl->AddRectFilled(a, b, U(th.accent_dim), r);
  dl->PushClipRect(a, b, true);
  dl->AddRectFilledMultiColor(ImVec2(a.x + r * 0.3f, a.y), ImVec2(b.x - r * 0.3f, b.y), U(th.accent), U(th.accent),
                              U(th.accent_dim), U(th.accent_dim));
  dl->PopClipRect();
  dl->AddRect(a, b, U(th.accent, hovered ? 0.9f : 0.5f), r, 0, 1);
  if (focused)
    dl->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2), U(th.focus), r + 2, 0, th.focus_thickness);
  cta_label(dl, a, w, h, label, play_icon, U(th.on_accent));
  return clicked && enabled;
}


// ---------------------------------------------------------------- save row

void draw_save_row(LauncherModel* m, const LauncherTheme& th) {
  // The game password line, where the console's module keeps one.
  if (launcher_extensions_draw_part(m, &th, LauncherPart::password, 0)) {
    if (!m->has_save_path) return;
    ImGui::Dummy(ImVec2(0, 4));
  }
  if (!m->has_save_path) return;
  // Only looked at, never opened: a FIFO in its place must not stall the UI.
  std::string problem = save_file_problem(m->save_path);
  bool missing = problem == "no save yet";
  long size = problem.empty() ? 0 : -1;
  bool cut_problem = false;  // the reason did not fit the row: it follows in full
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(C(th.text_dim), "%s", T("Save"));
  ImGui::SameLine(76);
  if (missing) {
    ImGui::TextColored(C(th.text_dim), "no save yet");
  } else if (!problem.empty()) {
    float d = ImGui::GetContentRegionAvail().x - (th.space_sm + 168) - th.space_md;
    char shown[160];
    elide_right_measured(problem.c_str(), d, shown, sizeof shown, text_width, nullptr);
    ImGui::TextColored(C(th.warn), "%s", shown);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s: %s", m->save_path, problem.c_str());
    cut_problem = problem != shown;
  } else {
    const char* nm = m->save_path;
    for (const char* c = m->save_path; *c; ++c)
      if (*c == '/' || *c == '\\') nm = c + 1;
    char name[128];
    utf8_copy(name, sizeof name, nm);
    float d = ImGui::GetContentRegionAvail().x - (th.space_sm + 168) - th.space_md;
    char shown[160];
    elide_right_measured(name, d, shown, sizeof shown, text_width, nullptr);
    ImGui::TextUnformatted(shown);
  }
  views_log_item("save_name");
  float bx = ImGui::GetContentRegionAvail().x + ImGui::GetCursorPosX() - 168 - th.space_sm;
  ImGui::SameLine(std::max(bx, ImGui::GetCursorPosX()));
  if (ImGui::Button("Import", ImVec2(84, 30)))
  {
    PickRequest r = save_import_request(m);
    r.on_done = [m](const char* path) {
      if (path) launcher_model_import_sram(m, path);
    };
    ui_pick(m, std::move(r));
  }
  views_log_item("Import");
  ImGui::SameLine(0, th.space_sm);
  if (size < 0) ImGui::BeginDisabled();
  // Clearing asks first; the model keeps a backup and names it in the
  // status line.
  static const char kConfirm[] = "Clear the battery save?###clear_save";
  if (ImGui::Button(T("Clear"), ImVec2(84, 30))) ImGui::OpenPopup(kConfirm);
  views_log_item("Clear");
  if (size < 0) ImGui::EndDisabled();
  if (size < 0 && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", missing ? T("There is no save to clear yet.")
                                    : T("The save cannot be read, so no backup of it can be made: it is left as it is."));
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (ImGui::BeginPopupModal(kConfirm, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    views_log_item("clear_save_modal");
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 440);
    ImGui::TextWrapped("%s", T("The game will start without its saved progress. A copy of the save is kept beside "
                               "it as a backup, and older backups stay as they are."));
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 10));
    if (ImGui::Button(T("Clear Save"), ImVec2(140, 32))) {
      launcher_model_clear_sram(m);
      ImGui::CloseCurrentPopup();
    }
    views_log_item("Clear Save");
    ImGui::SameLine();
    if (ImGui::Button(T("Cancel"), ImVec2(100, 32)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
      ImGui::CloseCurrentPopup();
    views_log_item("clear_save_cancel");
    ImGui::EndPopup();
  }
  if (cut_problem) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextColored(C(th.warn), "%s", problem.c_str());
    ImGui::PopTextWrapPos();
    views_log_item(("save_problem: " + problem).c_str());
  }
  // A save the game cannot replace this session is said here, not only on
  // standard error when the game ends.
  if (const char* note = launcher_model_save_note(m)) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextColored(C(th.warn), "%s", note);
    ImGui::PopTextWrapPos();
    views_log_item("save_note");
  }
}

// Frame-to-frame facts of the keyboard's way through the views, taken at
// the start of each frame (draw_ui).
namespace {
bool s_popup_open_last_frame = false;  // a dropdown or dialog was open
bool s_modal_open_last_frame = false;  // a dialog was open during the frame
bool s_could_launch = false;           // PLAY was allowed
bool s_play_focus_due = false;         // the keyboard goes to PLAY this frame
bool s_browse_focus_due = false;       // ... or to Browse, with its ring
}  // namespace

// ---------------------------------------------------------------- game panel

void draw_game_panel(LauncherModel* m, const LauncherTheme& th, bool fill) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, C(th.panel));
  bool vis = imgui_compat::BeginChild("game", ImVec2(0, fill ? 0 : 0),
                                      imgui_compat::ChildFlags_Border | imgui_compat::ChildFlags_NavFlattened |
                                          (fill ? 0 : imgui_compat::ChildFlags_AutoResizeY));
  ImGui::PopStyleColor();
  if (vis) {
    float W = ImGui::GetContentRegionAvail().x;
    // Rows the model alone does not tell about: the picker note with its
    // second button, and the status line.
    float extra = 0;
    if (g_native_picker_failed || !launcher_native_file_picker_available()) extra += 62;
    if (m->status_text[0]) extra += 2 * ImGui::GetTextLineHeightWithSpacing();
    float P = game_picture_height(ImGui::GetContentRegionAvail().y - extra, m);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (g_boxart.id && g_boxart.width > 0 && g_boxart.height > 0) {
      float w;
      game_art_size(g_boxart.width, g_boxart.height, W, &P, &w);
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (W - w) / 2);
      ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + w, a.y + P);
      dl->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(g_boxart.id)), a, b, ImVec2(0, 0),
                          ImVec2(1, 1), IM_COL32_WHITE, 4);
      dl->AddRect(a, b, U(th.border), 4);
      ImGui::Dummy(ImVec2(w, P));
    } else {
      // The drawn cartridge stands in for box art.
      float w = std::min(W, 0.72f * P);
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (W - w) / 2);
      ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + w, a.y + P);
      dl->AddRectFilled(a, b, U(th.panel_raised), 6);
      dl->AddRect(a, b, U(th.border), 6);
      float cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2, I = 0.52f * w, J = 1.04f * I;
      float l = cx - I / 2, t = cy - J / 2, r = cx + I / 2, bo = cy + J / 2;
      dl->AddRectFilled(ImVec2(l, t), ImVec2(r, bo), U(th.accent_dim), 0.1f * I);
      for (int k = 0; k < 3; ++k) {
        float x = l + (0.2f + 0.24f * k) * I;
        dl->AddRectFilled(ImVec2(x, t - 0.05f * J), ImVec2(x + 0.12f * I, t + 0.1f * J), U(th.accent), 0.03f * I);
      }
      dl->AddRectFilled(ImVec2(l + 0.16f * I, t + 0.3f * J), ImVec2(r - 0.16f * I, bo - 0.16f * J), U(th.panel),
                        0.04f * I);
      ImGui::Dummy(ImVec2(w, P));
    }
    ImGui::Dummy(ImVec2(0, 10));
    const char* mw = (m->media_kind && *m->media_kind) ? m->media_kind : "ROM";
    bool disc = m->profile && m->profile->disc_based;
    if (disc) {
      draw_verdict_block(m, th, W);
    } else {
      char status[64];
      bool v = false;
      game_status_text(m, status, sizeof status, &v);
      float tw = ImGui::GetTextLineHeight() + 6 + ImGui::CalcTextSize(status).x;
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (W - tw) / 2));
      state_mark(v, th);
      ImGui::SameLine(0, 6);
      ImGui::TextColored(C(v ? th.ok : th.warn), "%s", status);
      ImGui::Dummy(ImVec2(0, 10));
    }
    if (ImGui::BeginTable("meta", 2, ImGuiTableFlags_SizingStretchProp)) {
      ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76);
      ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
      if (m->region && *m->region && !disc) {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextColored(C(th.text_dim), "%s", T("Region"));
        ImGui::TableSetColumnIndex(1);
        ImGui::TextUnformatted(m->region);
      }
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::TextColored(C(th.text_dim), "%s", T("File"));
      ImGui::TableSetColumnIndex(1);
      ImGui::TextUnformatted(m->rom_file_name);
      ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(0, 12));
    char caption[48], title[64];
    game_browse_texts(m, T("Browse For"), T(mw), caption, sizeof caption, title, sizeof title);
    const LauncherSystemProfile* pr = m->profile;
    bool pats = pr && pr->file_patterns && pr->file_pattern_count > 0;
    if (ImGui::Button(caption, ImVec2(W, 34)))
      request_rom_picker(m, title, pats ? pr->file_patterns : nullptr, pats ? pr->file_pattern_count : 0,
                         pats ? pr->filter_text : nullptr, false);
    // Without a game to start, the keyboard starts on choosing one, its ring
    // shown as PLAY's is: Enter there opens the picker.
    if (!launcher_model_can_launch(m)) {
      ImGui::SetItemDefaultFocus();
      if (s_browse_focus_due) imgui_compat::NavFocusLastItem();
    }
    s_browse_focus_due = false;
    views_log_item("browse");
    const char* note = nullptr;
    if (g_native_picker_failed)
      note = "The desktop file picker could not run.";
    else if (!launcher_native_file_picker_available())
      note = "No desktop file picker (zenity/kdialog) found.";
    if (note) {
      ImGui::TextColored(C(th.text_dim), "%s", note);
      char c2[64];
      std::snprintf(c2, sizeof c2, "%s %s (built-in)", T("Browse For"), T(mw));
      if (ImGui::Button(c2, ImVec2(W, 28))) {
        char t2[64];
        std::snprintf(t2, sizeof t2, "Select %s", mw);
        PickRequest r = rom_pick_request(m, t2, pats ? pr->file_patterns : nullptr,
                                         pats ? pr->file_pattern_count : 0, pats ? pr->filter_text : nullptr, false);
        r.on_done = [m](const char* path) {
          if (path) launcher_model_set_rom(m, path);
        };
        open_builtin_picker(m, std::move(r));
      }
      views_log_item("browse_builtin");
    }
    if (m->status_text[0]) {
      ImGui::PushStyleColor(ImGuiCol_Text, C(launcher_model_status_is_notice(m) ? th.ok : th.warn));
      ImGui::TextWrapped("%s", m->status_text);
      ImGui::PopStyleColor();
    }
    if (m->msu1_patch_offered) {
      ImGui::Dummy(ImVec2(0, 10));
      ImGui::PushStyleColor(ImGuiCol_ChildBg, C(th.panel_raised));
      ImGui::PushStyleColor(ImGuiCol_Border, C(th.warn));
      bool open = imgui_compat::BeginChild("msu1_patch_block", ImVec2(W, 0),
                                           imgui_compat::ChildFlags_Border | imgui_compat::ChildFlags_AutoResizeY,
                                           ImGuiWindowFlags_NoScrollbar);
      ImGui::PopStyleColor(2);
      if (open) {
        ImGui::TextColored(C(th.warn), "MSU-1 patch available");
        ImGui::PushStyleColor(ImGuiCol_Text, C(th.text_dim));
        ImGui::TextWrapped("%s", (m->msu1_aux && *m->msu1_aux)
                                     ? m->msu1_aux
                                     : "An MSU-1 patch exists for this game. Patch a copy beside your ROM (the "
                                       "original is never modified)?");
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0, 8));
        float bw = ImGui::GetContentRegionAvail().x;
        if (ImGui::Button(T("Patch ROM"), ImVec2(bw, 32))) launcher_model_apply_msu1_patch(m);
        views_log_item("Patch ROM");
        ImGui::Dummy(ImVec2(0, th.space_xs));
        if (ImGui::Button(T("Skip (Play Unpatched)"), ImVec2(bw, 32))) launcher_model_skip_msu1_patch(m);
        views_log_item("Skip (Play Unpatched)");
      }
      imgui_compat::EndChild();
    }
    if (m->has_save_path || launcher_extensions_ask(m, LauncherAsk::password)) {
      ImGui::Dummy(ImVec2(0, 8));
      ImVec2 p = ImGui::GetCursorScreenPos();
      dl->AddLine(p, ImVec2(p.x + W, p.y), U(th.border));
      ImGui::Dummy(ImVec2(0, 6));
      draw_save_row(m, th);
    }
  }
  imgui_compat::EndChild();
}

void panel_game_draw(LauncherModel* m, const LauncherTheme* t) { draw_game_panel(m, *t, g_game_fill_h); }

// ---------------------------------------------------------------- players

void draw_source_selectables(LauncherModel* m, int p) {
  const LauncherSettings& s = m->settings;
  const char* pid = m->profile && m->profile->id ? m->profile->id : "";
  bool psx = std::strcmp(pid, "psx") == 0, snes = std::strcmp(pid, "snes") == 0, n64 = std::strcmp(pid, "n64") == 0;
  if (ImGui::Selectable(T(m->source_zero_label ? m->source_zero_label : "None"), s.Source[p] == 0)) {
    launcher_model_set_source(m, p, 0, 0, nullptr, nullptr);
    if (psx) launcher_binds_refresh(m);
  }
  if (p == 0 && m->cap_mouse) {
    if (ImGui::Selectable(T("Keyboard + Mouse"), s.Source[p] == 1 && s.MouseSource)) launcher_model_set_mouse_source(m, 1);
    if (ImGui::Selectable(T("Keyboard"), s.Source[p] == 1 && !s.MouseSource)) launcher_model_set_mouse_source(m, 0);
  } else if (ImGui::Selectable(T("Keyboard"), s.Source[p] == 1)) {
    launcher_model_set_source(m, p, 1, 0, nullptr, nullptr);
    if (psx) launcher_binds_refresh(m);
  }
  if (std::strcmp(pid, "nes") == 0) {
    // The NES lists the connected controllers as they are reported.
    if (g_pad_count <= 0) {
      ImGui::BeginDisabled();
      ImGui::Selectable("(no gamepad connected)", false);
      ImGui::EndDisabled();
      return;
    }
    for (int i = 0; i < g_pad_count; ++i) {
      const LauncherGamepadInfo& g = g_pads[i];
      bool sel = s.Source[p] == 2 && (s.PadSlot[p] != 0 ? s.PadSlot[p] == g.instance_id + 1
                                                         : (s.Guid[p][0] && std::strcmp(s.Guid[p], g.guid) == 0));
      ImGui::PushID(i);
      if (ImGui::Selectable(g.name, sel)) launcher_model_set_source(m, p, 2, g.instance_id, g.name, g.guid);
      ImGui::PopID();
    }
    return;
  }
  std::vector<SourceEntry> list = source_entries(m, p, g_pads, g_pad_count);
  if (list.empty()) {
    ImGui::BeginDisabled();
    ImGui::Selectable("(no gamepad connected)", false);
    ImGui::EndDisabled();
    return;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const SourceEntry& e = list[i];
    ImGui::PushID(static_cast<int>(i));
    if (e.disabled) ImGui::BeginDisabled();
    char shown[96];
    emoji_display(e.label.c_str(), shown, sizeof shown);
    if (ImGui::Selectable(shown, e.selected) && !e.selected) {
      launcher_model_set_source(m, p, 2, e.instance_id, e.name.c_str(), e.guid.c_str());
      if (psx) launcher_binds_apply_psx_pad_profile(m, p);
      if (snes) launcher_binds_apply_snes_pad_profile(m, p + 1);
      if (psx || snes || n64) launcher_binds_refresh(m);
    }
    if (e.disabled) ImGui::EndDisabled();
    ImGui::PopID();
  }
}

static void draw_player_panel(LauncherModel* m, const LauncherTheme& th, int p, float w) {
  char id[24];
  std::snprintf(id, sizeof id, "player%d", p);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, C(th.panel));
  imgui_compat::BeginChild(id, ImVec2(w, 0),
                           imgui_compat::ChildFlags_Border | imgui_compat::ChildFlags_AutoResizeY |
                               imgui_compat::ChildFlags_NavFlattened);
  ImGui::PopStyleColor();
  ImGui::PushID(p);
  char title[48];
  if (p == 0 && launcher_extensions_ask(m, LauncherAsk::netplay))
    // Without a host netplay table the local seat is the first one.
    std::snprintf(title, sizeof title, "%s %d / %s", T("PLAYER"), 1, T("NETPLAY"));
  else
    std::snprintf(title, sizeof title, "%s %d", T("PLAYER"), p + 1);
  eyebrow_tracked(title, th);
  float A = ImGui::GetContentRegionAvail().x;
  const LauncherSystemProfile* pr = m->profile;
  bool keyboard = m->settings.Source[p] == 1;
  bool mode_list = pr && pr->pad_modes && pr->pad_mode_count > 0;
  const LauncherTexture* tex = &g_pad;
  if (pr && pr->pad_image_analog)
    tex = (keyboard && !mode_list) || m->settings.PadMode[p] == 2 ? &g_pad_digital : &g_pad_analog;
  float pw = 120, ph = 78;
  if (tex->id && tex->width > 0 && tex->height > 0) {
    float s = std::min(120.0f / tex->width, 78.0f / tex->height);
    pw = s * tex->width;
    ph = s * tex->height;
  }
  if (A > pw) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (A - pw) / 2);
  if (tex->id && tex->width > 0 && tex->height > 0) {
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex->id)), ImVec2(pw, ph));
  } else {
    // Drawn pad outline when no picture is available.
    ImVec2 a = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(ImVec2(a.x + 4, a.y + 18), ImVec2(a.x + 116, a.y + 66), U(th.panel_raised), 24);
    dl->AddRect(ImVec2(a.x + 4, a.y + 18), ImVec2(a.x + 116, a.y + 66), U(th.border), 24);
    dl->AddRectFilled(ImVec2(a.x + 22, a.y + 38), ImVec2(a.x + 42, a.y + 46), U(th.text_dim));
    dl->AddRectFilled(ImVec2(a.x + 28, a.y + 32), ImVec2(a.x + 36, a.y + 52), U(th.text_dim));
    dl->AddCircleFilled(ImVec2(a.x + 88, a.y + 36), 5, U(th.accent));
    dl->AddCircleFilled(ImVec2(a.x + 98, a.y + 46), 5, U(th.accent_dim));
    ImGui::Dummy(ImVec2(120, 78));
  }
  ImGui::Dummy(ImVec2(0, 6));
  if (m->cap_pad_modes && m->cap_pad_mode_list) {
    static const LauncherPadMode kDefaultModes[] = {{1, "Analog", 0}, {2, "D-Pad", 0}};
    const LauncherPadMode* modes = mode_list ? pr->pad_modes : kDefaultModes;
    int count = mode_list ? std::min(8, static_cast<int>(pr->pad_mode_count)) : 2;
    float bw = (A - 4.0f * (count - 1)) / count;
    for (int i = 0; i < count; ++i) {
      if (i) ImGui::SameLine(0, 4);
      ImGui::PushID(i);
      bool cur = m->settings.PadMode[p] == modes[i].id;
      bool off = keyboard && !mode_list && modes[i].id == 1;
      const LauncherRgba& bg = off ? th.frame : cur ? th.accent : th.frame;
      const LauncherRgba& hv = off ? th.frame : cur ? th.accent : th.frame_hover;
      const LauncherRgba& ac = off ? th.frame : th.accent;
      const LauncherRgba& tx = off ? th.text_dim : cur ? th.on_accent : th.text;
      ImGui::PushStyleColor(ImGuiCol_Button, C(bg));
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, C(hv));
      ImGui::PushStyleColor(ImGuiCol_ButtonActive, C(ac));
      ImGui::PushStyleColor(ImGuiCol_Text, C(tx));
      if (off) ImGui::BeginDisabled();
      if (ImGui::Button(T(modes[i].label ? modes[i].label : ""), ImVec2(bw, 28)))
        launcher_model_set_pad_mode(m, p, modes[i].id);
      views_log_item(modes[i].label ? modes[i].label : "");
      if (off) ImGui::EndDisabled();
      ImGui::PopStyleColor(4);
      ImGui::PopID();
    }
    ImGui::Dummy(ImVec2(0, 6));
  }
  ImGui::SetNextItemWidth(A);
  if (ImGui::BeginCombo("##src", T(launcher_model_player_src_label(m, p)))) {
    draw_source_selectables(m, p);
    ImGui::EndCombo();
  }
  views_log_item("##src");
  ImGui::Dummy(ImVec2(0, 4));
  float half = (A - th.space_sm) / 2;
  if (ImGui::Button(T("Configure"), ImVec2(half, 32))) launcher_model_open_config(m, p);
  views_log_item("Configure");
  ImGui::SameLine(0, th.space_sm);
  int st = player_status(m, p, g_pads, g_pad_count);
  const char* text = st == kPlayerNotAssigned ? "not assigned" : st == kPlayerConnected ? "connected" : "disconnected";
  text = T(text);
  float tw = ImGui::CalcTextSize(text).x;
  ImVec2 cp = ImGui::GetCursorPos();
  ImGui::SetCursorPos(ImVec2(cp.x + std::max(0.0f, (half - (tw + 18)) / 2), cp.y + (32 - ImGui::GetTextLineHeight()) / 2));
  ImVec2 sp = ImGui::GetCursorScreenPos();
  ImVec2 c(sp.x + 5, sp.y + ImGui::GetTextLineHeight() / 2);
  const LauncherRgba& colr = st == kPlayerConnected ? th.ok : st == kPlayerDisconnected ? th.warn : th.text_dim;
  if (st == kPlayerConnected)
    ImGui::GetWindowDrawList()->AddCircleFilled(c, 5, U(colr));
  else
    ImGui::GetWindowDrawList()->AddCircle(c, 5, U(colr), 0, 1.5f);
  ImGui::Dummy(ImVec2(10, ImGui::GetTextLineHeight()));
  ImGui::SameLine(0, 8);
  ImGui::TextColored(C(colr), "%s", text);
  if (p < launcher_model_pak_ports(m)) {
    ImGui::Dummy(ImVec2(0, 6));
    pak_kind_picker(m, p, A);
  }
  ImGui::PopID();
  imgui_compat::EndChild();
}

void panel_controller_draw(LauncherModel* m, const LauncherTheme* t) {
  if (m->hide_controller_panel) return;
  int n = std::clamp(launcher_model_visible_player_count(m), 1, 8);
  float g = t->space_md, W = ImGui::GetContentRegionAvail().x, w;
  int k = player_cards_per_row(W, g, n, &w);
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      if (i % k)
        ImGui::SameLine(0, g);
      else
        ImGui::Dummy(ImVec2(0, g));
    }
    char id[16];
    std::snprintf(id, sizeof id, "pc%d", i);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    imgui_compat::BeginChild(id, ImVec2(w, 0), imgui_compat::ChildFlags_AutoResizeY | imgui_compat::ChildFlags_NavFlattened);
    ImGui::PopStyleColor();
    draw_player_panel(m, *t, i, w);
    imgui_compat::EndChild();
  }
}

// ---------------------------------------------------------------- dashboard

void draw_dashboard(LauncherModel* m, const LauncherTheme* th, float width) {
  const char* const* list = m->profile ? m->profile->panels_dashboard : nullptr;
  const LauncherPanel* game = find_composed(list, "game", m);
  const LauncherPanel* ctrl = find_composed(list, "controller", m);
  // The other consoles' panels answer through their own predicates.
  const LauncherPanel* tpak = avail_tpak(m) ? find_composed(list, "tpak", m) : nullptr;
  const LauncherPanel* ident = avail_identity(m) ? find_composed(list, "identity", m) : nullptr;
  const LauncherPanel* save = avail_save(m) ? find_composed(list, "save", m) : nullptr;
  float gap = th->space_md;
  auto gap_then = [&](const LauncherPanel* p) {
    if (!p) return;
    ImGui::Dummy(ImVec2(0, gap));
    p->draw(m, th);
  };
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  if (!dashboard_is_wide(width)) {
    g_game_fill_h = false;
    bool first = true;
    for (const LauncherPanel* p : {game, ctrl, tpak, ident, save}) {
      if (!p) continue;
      if (!first) ImGui::Spacing();
      first = false;
      p->draw(m, th);
    }
  } else if (!save) {
    if (game) {
      g_game_fill_h = true;
      imgui_compat::BeginChild("dash_l", ImVec2(400, 0), imgui_compat::ChildFlags_NavFlattened);
      game->draw(m, th);
      imgui_compat::EndChild();
      if (ctrl) ImGui::SameLine(0, gap);
    }
    if (ctrl) {
      imgui_compat::BeginChild("dash_r", ImVec2(0, 0), imgui_compat::ChildFlags_NavFlattened);
      ctrl->draw(m, th);
      gap_then(tpak);
      gap_then(ident);
      imgui_compat::EndChild();
    }
  } else {
    float H = ImGui::GetContentRegionAvail().y;
    int players = launcher_model_visible_player_count(m);
    if (game) {
      g_game_fill_h = false;
      imgui_compat::BeginChild("dash_l", ImVec2(400, 0),
                               imgui_compat::ChildFlags_AutoResizeY | imgui_compat::ChildFlags_NavFlattened);
      game->draw(m, th);
      imgui_compat::EndChild();
    }
    if (ctrl) {
      if (game) ImGui::SameLine(0, gap);
      if (players <= 2) {
        imgui_compat::BeginChild("dash_r", ImVec2(0, 0), imgui_compat::ChildFlags_NavFlattened);
        ctrl->draw(m, th);
        gap_then(tpak);
        gap_then(ident);
        gap_then(save);
        imgui_compat::EndChild();
      } else {
        imgui_compat::BeginChild("dash_r", ImVec2(0, std::max(80.0f, H)), 0, ImGuiWindowFlags_NoScrollbar);
        imgui_compat::BeginChild("dash_ctrl", ImVec2(0, std::max(100.0f, ImGui::GetContentRegionAvail().y - 300 - gap)), 0);
        ctrl->draw(m, th);
        imgui_compat::EndChild();
        gap_then(tpak);
        gap_then(ident);
        g_save_fill_h = true;
        gap_then(save);
        g_save_fill_h = false;
        imgui_compat::EndChild();
      }
    }
  }
  ImGui::PopStyleColor();
}

// ---------------------------------------------------------------- footer

void draw_footer(LauncherModel* m, const LauncherTheme* th) {
  ImVec2 p0 = ImGui::GetCursorScreenPos();
  float W = ImGui::GetContentRegionAvail().x;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImU32 l = U(th->border, 0.2f), r = U(th->link, 0.7f);
  dl->AddRectFilledMultiColor(p0, ImVec2(p0.x + W, p0.y + 1.5f), l, r, r, l);
  float y = p0.y + 1.5f + 22.25f;
  auto place = [&](float x, float yy) { ImGui::SetCursorScreenPos(ImVec2(x, yy)); };
  if (m->view == kViewDashboard) {
    place(p0.x, y + (46 - ImGui::GetFrameHeight()) / 2);
    bool v = m->settings.SkipLauncher != 0;
    if (ImGui::Checkbox(T("Skip launcher on boot"), &v)) launcher_model_request_skip_toggle(m);
    views_log_item("skip_launcher");
  } else if (m->view == kViewSettings && launcher_model_can_restore_defaults(m)) {
    place(p0.x, y + 6);
    if (ImGui::Button(T("Restore Defaults"), ImVec2(150, 34))) launcher_model_request_restore_defaults(m);
  }
  if (launcher_extensions_draw_footer(m, th, p0.x, y, W)) return;
  float px = p0.x + W - 210;
  bool any_popup = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  // The gamepad's right face button (SDL button 1) or Start (6), pressed
  // this frame on any controller, counts like Backspace.
  static uint32_t s_prev_pad_buttons = 0;
  uint32_t held = 0;
  for (int i = 0; i < g_pad_count; ++i) held |= launcher_input_gamepad_button_mask(g_pads[i].instance_id);
  held &= (1u << 1) | (1u << 6);
  bool pad_press = (held & ~s_prev_pad_buttons) != 0;
  s_prev_pad_buttons = held;
  if (!ImGui::GetIO().WantTextInput && !ImGui::IsAnyItemActive() && !any_popup &&
      (pad_press || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Backspace))))
    ImGui::SetKeyboardFocusHere();
  if (m->ingame_mode) {
    place(px - 170 - 12, y);
    if (ImGui::Button(T("QUIT GAME"), ImVec2(170, 46))) m->exit_action = 2;
  } else if (launcher_extensions_ask(m, LauncherAsk::netplay) && m->view <= 2) {
    place(px - 170 - 12, y);
    if (ImGui::Button(T("NETPLAY"), ImVec2(170, 46))) launcher_model_set_view(m, kViewNetplayMode);
  }
  if (m->view == kViewNetplayMode) return;
  bool bios_block = bios_blocks_play(m);
  bool enabled = launcher_model_can_launch(m) || bios_block;
  place(px, y);
  bool play = neon_cta("##play", T(m->ingame_mode ? "RESUME" : "PLAY"), 210, 46, enabled, true);
  // The keyboard lands on PLAY once it can start the game: a verified ROM
  // was just chosen, or a dialog closed.
  if (enabled && s_play_focus_due) imgui_compat::NavFocusLastItem();
  s_play_focus_due = false;
  // The focus ring on PLAY is what the keyboard presses: Enter, the keypad's
  // Enter or Space start the game as a click does (the GUI library's own
  // navigation would take Space only after an arrow key, and never Enter).
  if (enabled && ImGui::IsItemFocused() && !any_popup && !ImGui::GetIO().WantTextInput && !ImGui::IsAnyItemActive() &&
      (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false) ||
       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Space), false)))
    play = true;
  if (play) {
    if (bios_block) {
      // The BIOS has to be dealt with first: its prompt asks how.
      launcher_model_bios_play_prompt(m);
    } else if (launcher_model_prepare_rom_patch(m)) {
      launcher_binds_prepare_psx_launch(m, g_pads, g_pad_count);
      // A module may hold the start back (the mods that would not apply).
      if (launcher_extensions_play_allowed(m)) m->exit_action = 1;
    } else if (m->cap_rom_patch && m->settings.RomPatchEnabled) {
      launcher_model_set_view(m, kViewMods);
    }
  }
  views_log_item("##play");
  if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    char tip[128];
    play_disabled_tooltip(m, tip, sizeof tip);
    ImGui::SetTooltip("%s", tip);
    if (ImGui::IsMouseClicked(0) && launcher_extensions_ask(m, LauncherAsk::setup)) launcher_extensions_tell(m, LauncherTell::setup_open);
  }
  if (enabled) ImGui::SetItemDefaultFocus();
}

// ---------------------------------------------------------------- settings

static void row_window_scale(LauncherModel* m, const LauncherTheme& th) {
  static const char* const kScale[] = {"1x", "2x", "3x", "4x", "5x", "6x"};
  row_label("Window scale", 150, th);
  ImGui::SetNextItemWidth(150);
  int cur = std::max(1, m->settings.WindowScale), chosen = cur;
  const char* preview = m->settings.WindowScale < 2 ? "1x" : m->settings.WindowScale > 6 ? "" : kScale[cur - 1];
  if (ImGui::BeginCombo("##window_scale", preview)) {
    for (int i = 1; i <= 6; ++i)
      if (ImGui::Selectable(kScale[i - 1], i == cur)) chosen = i;
    ImGui::EndCombo();
  }
  views_log_item("##window_scale");
  launcher_model_set_scale(m, chosen);
  // Where the game window would not fit this display, say what it opens at.
  int room_w = 0, room_h = 0;
  if (launcher_display_room(SDL_GL_GetCurrentWindow(), &room_w, &room_h)) {
    GameWindowSize g = launcher_game_window_size(m->settings.WindowScale, m->settings.DisplayAspect, room_w, room_h);
    if (g.fitted) {
      char note[128];
      std::snprintf(note, sizeof note, "%dx does not fit this display: the game window opens at %dx.",
                    g.chosen_scale, g.scale);
      ImGui::PushStyleColor(ImGuiCol_Text, C(th.warn));
      ImGui::TextWrapped("%s", note);
      ImGui::PopStyleColor();
      views_log_item(note);
    }
  }
}

static void row_fullscreen(LauncherModel* m, const LauncherTheme& th) {
  static const char* const kFs[] = {"Off", "Borderless", "Exclusive"};
  row_label("Fullscreen", 150, th);
  ImGui::SetNextItemWidth(150);
  int cur = m->settings.Fullscreen, chosen = cur;
  if (ImGui::BeginCombo("##fullscreen", cur >= 0 && cur <= 2 ? T(kFs[cur]) : "")) {
    for (int i = 0; i < 3; ++i)
      if (ImGui::Selectable(T(kFs[i]), i == cur)) chosen = i;
    ImGui::EndCombo();
  }
  views_log_item("##fullscreen");
  launcher_model_set_fullscreen(m, chosen);
}

static void draw_aspect_row(LauncherModel* m, const LauncherTheme& th) {
  if (!((m->aspect_labels && m->aspect_label_count > 0) || m->aspect_mask)) return;
  const char* label = (m->aspect_title && *m->aspect_title) ? m->aspect_title : "Aspect ratio";
  float w = 180;
  if (m->aspect_flag) w += ImGui::CalcTextSize("EXPERIMENTAL").x + 8;
  ImGui::PushID("aspect_ratio");
  row_label(label, w, th);
  if (cycle_button(launcher_model_aspect_label(m), ImVec2(180, 30))) launcher_model_cycle_aspect(m);
  views_log_item("aspect_ratio");
  if (m->aspect_note && *m->aspect_note && imgui_compat::IsItemHoveredDelayed()) ImGui::SetTooltip("%s", m->aspect_note);
  if (m->aspect_flag) {
    ImGui::SameLine(0, 8);
    ImGui::TextColored(C(th.warn), "EXPERIMENTAL");
  }
  ImGui::PopID();
}

static bool shader_path_matches(const std::string& entry, const char* current) {
  if (!current || !*current) return false;
  std::error_code ec;
  if (std::filesystem::equivalent(entry, current, ec) && !ec) return true;
  ec.clear();
  return std::filesystem::equivalent(entry, asset(current), ec) && !ec;
}

static void draw_shader_row(LauncherModel* m, const LauncherTheme& th) {
  if (!m->cap_shader) return;
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(C(th.text_dim), "%s", T("Shader"));
  ImGui::SameLine(0, th.space_md);
  float a = ImGui::GetContentRegionAvail().x, sp = th.space_sm;
  refresh_shader_presets();
  const char* cur = m->settings.Shader;
  std::string preview = cur[0] ? T("Custom") : T("None");
  bool matched = false;
  for (const ShaderPresetEntry& e : g_shader_presets)
    if (shader_path_matches(e.path, cur)) {
      preview = e.label;
      matched = true;
      break;
    }
  ImGui::SetNextItemWidth(std::max(120.0f, a - 78 - 72 - 64 - 3 * sp));
  if (ImGui::BeginCombo("##shader_preset", preview.c_str())) {
    refresh_shader_presets();
    if (ImGui::Selectable(T("None"), !cur[0])) launcher_model_clear_shader_path(m);
    for (const ShaderPresetEntry& e : g_shader_presets) {
      if (ImGui::Selectable(e.label.c_str(), shader_path_matches(e.path, cur))) {
        namespace fs = std::filesystem;
        std::error_code ec;
        bool snes = m->console_label && std::strcmp(m->console_label, "SUPER NINTENDO") == 0;
        fs::path base = snes ? fs::path(asset("assets/shaders")) : fs::current_path(ec);
        fs::path rel = fs::path(e.path).lexically_relative(base);
        std::string stored = rel.empty() ? e.path : (snes ? (fs::path("assets/shaders") / rel) : rel).generic_string();
        launcher_model_set_shader_path(m, stored.c_str());
      }
      if (imgui_compat::IsItemHoveredDelayed()) ImGui::SetTooltip("%s", e.path.c_str());
    }
    if (cur[0] && !matched) {
      ImGui::BeginDisabled();
      ImGui::Selectable(T("Custom"), true);
      ImGui::EndDisabled();
    }
    ImGui::EndCombo();
  }
  if (cur[0] && imgui_compat::IsItemHoveredDelayed()) ImGui::SetTooltip("%s", cur);
  ImGui::SameLine(0, sp);
  if (ImGui::Button(T("Browse"), ImVec2(78, 30)))
    ui_pick_file(m, "Select GLSL shader", {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)", [m](const char* path) {
      if (path) launcher_model_set_shader_path(m, path);
    });
  ImGui::SameLine(0, sp);
  if (ImGui::Button(T("Folder"), ImVec2(72, 30))) {
    std::error_code ec;
    std::string dir = asset("assets/shaders");
    std::filesystem::create_directories(dir, ec);
    if (imgui_compat::Platform_OpenInShellFn()) imgui_compat::Platform_OpenInShellFn()(dir.c_str());
  }
  if (imgui_compat::IsItemHoveredDelayed()) ImGui::SetTooltip("Open assets/shaders to add presets.");
  ImGui::SameLine(0, sp);
  if (!cur[0]) ImGui::BeginDisabled();
  if (ImGui::Button(T("Clear"), ImVec2(64, 30))) launcher_model_clear_shader_path(m);
  if (!cur[0]) ImGui::EndDisabled();
}

static void tooltip_delayed(const char* text, ImGuiHoveredFlags flags = 0) {
  if (imgui_compat::IsItemHoveredDelayed(0.45f, flags)) ImGui::SetTooltip("%s", text);
}

static void row_run_ahead(LauncherModel* m, const LauncherTheme& th) {
  static const char* const kRunAhead[] = {"Off", "1 frame", "2 frames", "3 frames", "4 frames"};
  row_label("Run-ahead", 150, th);
  ImGui::SetNextItemWidth(150);
  int cur = m->settings.RunAhead, chosen = cur;
  if (ImGui::BeginCombo("##run_ahead", cur >= 0 && cur <= 4 ? T(kRunAhead[cur]) : "")) {
    for (int i = 0; i <= 4; ++i)
      if (ImGui::Selectable(T(kRunAhead[i]), i == cur)) chosen = i;
    ImGui::EndCombo();
  }
  views_log_item("##run_ahead");
  tooltip_delayed(
      "Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each frame of "
      "depth\ncosts one extra emulated frame -- start at 1.\n\nLocal only: the runtime turns it off during "
      "netplay,\nwhere a peer's input cannot be predicted.");
  launcher_model_set_run_ahead(m, chosen);
}

static const char kFrameBlendTip[] =
    "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n(thrusters, "
    "explosions) as a CRT would; costs a\nlittle motion ghosting.";

static void row_screen_layout(LauncherModel* m, const LauncherTheme& th) {
  if (m->display_layout_count > 0 &&
      cycle_row("screen_layout", "Screen layout", launcher_model_display_layout_label(m), 180, th))
    launcher_model_cycle_display_layout(m);
}

static void row_integer_scale(LauncherModel* m, const LauncherTheme& th) {
  if (m->cap_integer_scale && check_row("##intscale", "Integer scaling", m->settings.IntegerScale, th))
    launcher_model_toggle_integer_scale(m);
}

static void row_frame_blend(LauncherModel* m, const LauncherTheme& th) {
  if (!m->cap_frame_blend) return;
  if (check_row("##frame_blend", "Frame blending", m->settings.FrameBlend, th)) launcher_model_toggle_frame_blend(m);
  tooltip_delayed(kFrameBlendTip);
}

static void row_affine(LauncherModel* m, const LauncherTheme& th) {
  if (m->cap_affine_filter && check_row("##affine_filter", "Affine background smoothing", m->settings.AffineFilter, th))
    launcher_model_toggle_affine_filter(m);
}

static void draw_display_compact(LauncherModel* m, const LauncherTheme& th) {
  const LauncherSettings& s = m->settings;
  row_window_scale(m, th);
  row_fullscreen(m, th);
  row_screen_layout(m, th);
  draw_aspect_row(m, th);
  row_integer_scale(m, th);
  if (m->cap_sharp_scaling) {
    if (cycle_row("scaling_filter", "Scaling filter", launcher_model_scaling_filter_label(m), 180, th))
      launcher_model_cycle_scaling_filter(m);
  } else if (check_row("##filter", "Linear filtering", s.LinearFiltering, th)) {
    launcher_model_toggle_filter(m);
  }
  row_affine(m, th);
  row_frame_blend(m, th);
  if (m->cap_run_ahead) row_run_ahead(m, th);
  if (m->cap_vsync) {
    if (check_row("##vsync", "VSync", s.VSync != 2, th)) launcher_model_toggle_vsync(m);
    tooltip_delayed(
        "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest display "
        "latency, may tear.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not "
        "run the game fast.");
  }
  draw_shader_row(m, th);
  if (m->cap_hd_pack) {
    bool v = s.HdPackEnabled != 0;
    if (ImGui::Checkbox(T("HD texture pack"), &v)) launcher_model_toggle_hdpack(m);
    views_log_item("HD texture pack");
    ImGui::SameLine(0, 14);
    char dir[192];
    elide_left(s.HdPackDir[0] ? s.HdPackDir : "(not set)",
               std::max(50.0f, ImGui::GetContentRegionAvail().x - 78 - th.space_sm), dir, sizeof dir);
    ImGui::TextColored(C(th.text_dim), "%s", dir);
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionAvail().x + ImGui::GetCursorPosX() - 78));
    if (ImGui::Button(T("Browse"), ImVec2(78, 30)))
      ui_pick_folder(m, "Select HD pack folder (contains hires.txt)", [m](const char* path) {
        if (path) launcher_model_set_hdpack_dir(m, path);
      });
  }
}

static void draw_display_full(LauncherModel* m, const LauncherTheme& th) {
  const LauncherSettings& s = m->settings;
  if (m->cap_window_size) {
    if (cycle_row("window_size", "Window size", launcher_model_window_size_label(m), 150, th))
      launcher_model_cycle_window_size(m);
  } else {
    row_window_scale(m, th);
  }
  row_integer_scale(m, th);
  if (launcher_model_renderer_offered(m)) {
    row_label("Renderer", 150, th);
    ImGui::SetNextItemWidth(150);
    const char* cur = launcher_model_renderer_label(m);
    if (ImGui::BeginCombo("##renderer", T(cur))) {
      for (int i = 0; i < launcher_model_renderer_count(m); ++i) {
        const char* l = launcher_model_renderer_label_at(m, i);
        if (!l || !*l) continue;
        ImGui::PushID(i);
        if (ImGui::Selectable(T(l), s.RendererIndex == i)) launcher_model_set_renderer(m, i);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    views_log_item("##renderer");
    tooltip_delayed(T(cur));
    const char* note = launcher_model_renderer_note(m);
    if (note && *note) ImGui::TextColored(C(th.text_dim), "%s", T(note));
  }
  if (m->cap_supersampling) {
    if (cycle_row("supersampling", "Supersampling", launcher_model_supersampling_label(m), 150, th))
      launcher_model_cycle_supersampling(m);
    tooltip_delayed(
        "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present quality via "
        "GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.");
  }
  row_fullscreen(m, th);
  row_screen_layout(m, th);
  draw_aspect_row(m, th);
  if (m->cap_sharp_scaling) {
    if (cycle_row("scaling_filter", "Scaling filter", launcher_model_scaling_filter_label(m), 150, th))
      launcher_model_cycle_scaling_filter(m);
  } else if (m->cap_texture_filter) {
    if (cycle_row("texture_filter", "Texture filtering", launcher_model_texture_filter_label(m), 150, th))
      launcher_model_toggle_texture_filter(m);
  } else if (check_row("##filter", "Linear filtering", s.LinearFiltering, th)) {
    launcher_model_toggle_filter(m);
  }
  row_frame_blend(m, th);
  if (m->cap_antialiasing && cycle_row("antialiasing", "Antialiasing", launcher_model_aa_label(m), 150, th))
    launcher_model_cycle_aa(m);
  if (m->cap_fmv_filter) {
    if (!m->cap_antialiasing || s.AntiAliasing != 0) {
      if (cycle_row("fmv_filter", "FMV filtering", launcher_model_fmv_filter_label(m), 150, th))
        launcher_model_cycle_fmv_filter(m);
    } else {
      ImGui::PushID("fmv_filter");
      row_label("FMV filtering", 150, th);
      ImGui::BeginDisabled();
      ImGui::Button(T("Nearest"), ImVec2(150, 30));
      ImGui::EndDisabled();
      views_log_item("Nearest");
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", T("Antialiasing is off, so video is presented with hard pixels."));
      ImGui::PopID();
    }
  }
  row_affine(m, th);
  draw_shader_row(m, th);
  if (m->cap_perspective) {
    if (check_row("##persptex", "Perspective textures", s.PerspectiveTexturing, th))
      launcher_model_toggle_perspective_texturing(m);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", T("Interpolates textures with perspective, which stops large floors and walls from "
                                "warping as the camera moves.\n\nApplied only to polygons the runtime can prove came "
                                "from the 3D pipeline, so 2D art and menus are left alone."));
  }
  if (m->cap_screen_kind && cycle_row("screen_kind", "Screen model", launcher_model_screen_kind_label(m), 220, th))
    launcher_model_cycle_screen_kind(m);
  if (m->cap_scanlines) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(C(th.text_dim), "%s", T("Scanlines"));
    ImGui::SameLine(0, th.space_md);
    bool on = s.Scanlines != 0;
    if (ImGui::Checkbox("##scanlines", &on)) launcher_model_toggle_scanlines(m);
    views_log_item("##scanlines");
    tooltip_delayed(
        "Darkens the gaps between display lines for a CRT look.\nApplied at the console's own scanline pitch; "
        "cleanest when the\nwindow is at least twice the console's line count tall.");
    if (m->settings.Scanlines) {
      ImGui::PushID("scanline_strength");
      ImGui::AlignTextToFramePadding();
      ImGui::TextColored(C(th.text_dim), "%s", T("Scanline strength"));
      ImGui::SameLine(0, th.space_md);
      ImGui::SetNextItemWidth(150);
      int v = launcher_model_scanline_strength_pct(m);
      if (ImGui::SliderInt("##scanline_strength", &v, 1, 100, "%d%%", ImGuiSliderFlags_AlwaysClamp))
        launcher_model_set_scanline_strength_pct(m, v);
      views_log_item("##scanline_strength");
      ImGui::PopID();
    }
  }
  if (m->cap_frame_interp && s.RendererIndex != 0) {
    if (check_row("##fi", "Frame interpolation", s.FrameInterpolation, th)) launcher_model_toggle_frame_interp(m);
    if (m->settings.FrameInterpolation &&
        cycle_row("interp_fps", "Presentation target", launcher_model_interp_fps_label(m), 150, th))
      launcher_model_cycle_interp_fps(m);
  }
  if (m->cap_vsync) {
    static const struct {
      int value;
      const char* label;
    } kVsync[] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}};
    row_label("VSync", 150, th);
    ImGui::SetNextItemWidth(150);
    if (ImGui::BeginCombo("##vsync_mode", T(launcher_model_vsync_label(m)))) {
      for (const auto& v : kVsync)
        if (ImGui::Selectable(T(v.label), s.VSync == v.value)) launcher_model_set_vsync(m, v.value);
      ImGui::EndCombo();
    }
    views_log_item("##vsync_mode");
    tooltip_delayed(
        "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest display "
        "latency, may tear.\nAdaptive: vsync while the game keeps up, immediate when it drops below the refresh "
        "rate.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not run the game "
        "fast.");
  }
  if (m->cap_skip_fmv && check_row("##skipfmv", "Skip FMVs", s.SkipFmv, th)) launcher_model_toggle_skip_fmv(m);
  if (m->cap_rewind) {
    if (check_row("##rewind_enabled", "Rewind", s.RewindEnabled, th)) launcher_model_toggle_rewind_enabled(m);
    tooltip_delayed(
        "Rewind the last few seconds of play (F8, or Select+R3).\nOff by default: it keeps whole-machine snapshots "
        "in memory,\nwhich costs hundreds of MB and a capture every few frames.\nTurning it off frees that "
        "immediately.");
    bool off = !m->settings.RewindEnabled;
    if (off) ImGui::BeginDisabled();
    if (cycle_row("rewind_depth", "Rewind buffer", launcher_model_rewind_depth_label(m), 150, th))
      launcher_model_cycle_rewind_depth(m);
    views_log_item("Rewind buffer");
    tooltip_delayed(
        "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nEach one is a few MB of machine "
        "state.\nTakes effect on the next launch.",
        ImGuiHoveredFlags_AllowWhenDisabled);
    if (cycle_row("rewind_interval", "Rewind interval", launcher_model_rewind_interval_label(m), 150, th))
      launcher_model_cycle_rewind_interval(m);
    tooltip_delayed(
        "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nFMV still densifies toward 4 when this is "
        "sparser.\nTakes effect on the next launch.",
        ImGuiHoveredFlags_AllowWhenDisabled);
    if (off) ImGui::EndDisabled();
  }
  if (m->cap_run_ahead) row_run_ahead(m, th);
  if (m->cap_hd_pack) {
    bool v = s.HdPackEnabled != 0;
    if (ImGui::Checkbox(T("HD textures"), &v)) launcher_model_toggle_hdpack(m);
    views_log_item("HD textures");
    ImGui::SameLine(0, 14);
    const char* leaf = s.HdPackDir;
    for (const char* c = s.HdPackDir; *c; ++c)
      if (*c == '/' || *c == '\\') leaf = c + 1;
    char dir[192];
    elide_left(*leaf ? leaf : "(none selected)", ImGui::GetContentRegionAvail().x, dir, sizeof dir);
    ImGui::TextColored(C(th.text_dim), "%s", dir);
    if (s.HdPackDir[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", s.HdPackDir);
  }
}

static void draw_display_controls(LauncherModel* m, const LauncherTheme& th) {
  eyebrow_tracked("DISPLAY", th);
  if (display_uses_full_layout(m))
    draw_display_full(m, th);
  else
    draw_display_compact(m, th);
}

static void draw_audio_controls(LauncherModel* m, const LauncherTheme& th) {
  eyebrow_tracked("AUDIO", th);
  if (!(m->profile && m->profile->fixed_audio_rate) &&
      cycle_row("freq", "Sample rate", launcher_model_freq_label(m), 150, th))
    launcher_model_cycle_freq(m);
  ImGui::PushID("vol");
  row_label("Volume", 150, th);
  float x0 = ImGui::GetCursorPosX();
  bool minus = ImGui::Button("-", ImVec2(32, 30));
  ImGui::SameLine(0, 6);
  char v[16];
  std::snprintf(v, sizeof v, "%d%s", m->settings.Volume, "%");
  float tw = ImGui::CalcTextSize(v).x;
  float slot = ImGui::GetCursorPosX();
  ImGui::SetCursorPosX(slot + (74 - tw) / 2);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(v);
  ImGui::SameLine(slot + 74 + 6 - 0);
  (void)x0;
  bool plus = ImGui::Button("+", ImVec2(32, 30));
  if (plus)
    launcher_model_volume_delta(m, 5);
  else if (minus)
    launcher_model_volume_delta(m, -5);
  ImGui::PopID();
  if (m->audio_device_count > 0 && m->audio_devices) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(C(th.text_dim), "%s", T("Output device"));
    ImGui::SameLine(0, th.space_md);
    ImGui::SetNextItemWidth(-FLT_MIN);
    const char* cur = m->settings.AudioDevice;
    bool open = ImGui::BeginCombo("##audiodev", launcher_model_audio_device_label(m));
    views_log_item("##audiodev");
    if (open) {
      if (ImGui::Selectable(T("(system default)"), !cur[0])) launcher_model_set_audio_device(m, nullptr);
      for (int i = 0; i < m->audio_device_count; ++i) {
        const char* name = m->audio_devices[i];
        if (!name || !*name) continue;
        ImGui::PushID(i);
        if (ImGui::Selectable(name, std::strcmp(name, cur) == 0)) launcher_model_set_audio_device(m, name);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
  }
  if (m->cap_spu_hq && check_row("##spuhq", "High-quality SPU", m->settings.SpuHighQuality, th))
    launcher_model_toggle_spu_hq(m);
  if (m->cap_msu1) {
    bool on = m->settings.Msu1Enabled != 0;
    if (ImGui::Checkbox(T("Enable MSU-1 music"), &on)) launcher_model_toggle_msu1(m);
    if (m->msu1_aux && *m->msu1_aux) {
      ImGui::SameLine(0, 6);
      ImGui::TextColored(C(th.accent), "(?)");
      if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360);
        ImGui::TextUnformatted(m->msu1_aux);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
      }
    }
    ImGui::SameLine(0, 14);
    char dir[192];
    elide_left(m->settings.Msu1Dir[0] ? m->settings.Msu1Dir : "(not set)",
               std::max(50.0f, ImGui::GetContentRegionAvail().x - 78 - th.space_sm), dir, sizeof dir);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(C(th.text_dim), "%s", dir);
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 78));
    if (ImGui::Button(T("Browse"), ImVec2(78, 30)))
      ui_pick_folder(m, "Select MSU-1 music folder", [m](const char* path) {
        if (path) launcher_model_set_msu1_dir(m, path);
      });
  }
  if (m->language_count >= 1) {
    ImGui::Dummy(ImVec2(0, 6));
    eyebrow_tracked("LOCALIZATION", th);
    if (cycle_row("lang", "Language", launcher_model_language_label(m), 150, th)) launcher_model_cycle_language(m);
  }
}

static void wrapped_child(const char* id, bool grow, void (*body)(LauncherModel*, const LauncherTheme&),
                          LauncherModel* m, const LauncherTheme& th) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, C(th.panel));
  bool vis = grow ? imgui_compat::BeginChild(id, ImVec2(0, 0),
                                             imgui_compat::ChildFlags_Border | imgui_compat::ChildFlags_AutoResizeY)
                  : imgui_compat::BeginChild(id, ImVec2(0, 0), imgui_compat::ChildFlags_Border,
                                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleColor();
  if (vis) body(m, th);
  imgui_compat::EndChild();
}

void panel_video_draw(LauncherModel* m, const LauncherTheme* t) {
  wrapped_child("disp", settings_video_tall(m) || !g_settings_two_col, draw_display_controls, m, *t);
}
void panel_audio_draw(LauncherModel* m, const LauncherTheme* t) {
  wrapped_child("audio", settings_audio_tall(m) || !g_settings_two_col, draw_audio_controls, m, *t);
}

// The BIOS pick: a file request for "*.bin" / "*.rom" whose completion hands
// the chosen path to the model (cancelling changes nothing).
void request_bios_picker(LauncherModel* m, const char* title, bool inline_browser) {
  PickRequest r;
  r.mode = 0;
  r.title = (title && *title) ? title : "Select BIOS file";
  r.patterns = {"*.bin", "*.rom"};
  r.filter_label = "BIOS image (.bin .rom)";
  if (m && m->settings.BiosPath[0]) r.initial_path = m->settings.BiosPath;
  r.inline_browser = inline_browser;
  r.on_done = [m](const char* path) {
    if (path) launcher_model_request_bios_path(m, path);
  };
  ui_pick(m, std::move(r));
}

static void tooltip_now(const char* text, bool when_disabled) {
  if (ImGui::IsItemHovered(when_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0)) ImGui::SetTooltip("%s", text);
}

static void draw_system_controls(LauncherModel* m, const LauncherTheme& th) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 8));
  eyebrow_tracked(T("SYSTEM"), th);
  const char* pid = m->profile && m->profile->id ? m->profile->id : "";
  bool gba = std::strcmp(pid, "gba") == 0, psx = std::strcmp(pid, "psx") == 0;
  const char* bios = m->settings.BiosPath;
  bool set = bios[0] != 0;
  float line_x = ImGui::GetCursorPosX();
  float right = ImGui::GetContentRegionAvail().x + line_x;
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(C(th.text_dim), "%s", T("BIOS"));
  ImGui::SameLine(0, th.space_md);
  char b[192];
  elide_left(set ? bios : (gba ? T("Retail GBA BIOS required") : "OpenBIOS"),
             std::max(50.0f, ImGui::GetContentRegionAvail().x - 96 - th.space_sm), b, sizeof b);
  ImGui::TextColored(C(set ? th.text : th.text_dim), "%s", b);
  views_log_item(b);
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - 96));
  if (ImGui::Button(T("Browse"), ImVec2(96, 34)))
    request_bios_picker(m, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file", false);
  views_log_item("Browse");
  if (psx || set) {
    float indent = ImGui::CalcTextSize(T("BIOS")).x + th.space_md;
    ImGui::SetCursorPosX(line_x + indent);
    if (psx) {
      if (!set) ImGui::BeginDisabled();
      if (ImGui::Button(T("Use OpenBIOS"), ImVec2(0, 34))) launcher_model_request_bios_path(m, "");
      views_log_item("Use OpenBIOS");
      if (!set) ImGui::EndDisabled();
      tooltip_now(set ? T("Switch to bundled OpenBIOS (no rebuild).") : T("OpenBIOS is already selected."), true);
      if (m->pgo_optimize) {
        ImGui::Dummy(ImVec2(0, 14));
        ImGui::PushStyleColor(ImGuiCol_Text, C(th.text_dim));
        ImGui::TextWrapped("%s", T("Train this PC on the intro FMV, then rebuild with profile-guided optimization. "
                                   "Safe for rollback netplay \xE2\x80\x94 each peer may optimize independently."));
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0, 8));
        bool no_disc = !m->rom_chosen || !m->rom_path[0] || std::strcmp(m->rom_size_text, "--") == 0;
        bool off = no_disc || m->job_busy;
        if (off) ImGui::BeginDisabled();
        if (ImGui::Button(T("Optimize FMV Playback"), ImVec2(0, 34))) launcher_model_request_pgo_optimize(m);
        views_log_item("Optimize FMV Playback");
        if (off) ImGui::EndDisabled();
        if (off)
          tooltip_now(m->job_busy ? T("A build job is already running.") : T("Select a disc image first."), true);
        else
          tooltip_now(T("Instrument \xE2\x86\x92 play intro (~3 min) \xE2\x86\x92 rebuild with PGO. Uses existing "
                        "generated C (no setup wizard)."),
                      false);
      }
    } else {
      if (ImGui::Button(T("Clear"), ImVec2(0, 34))) launcher_model_request_bios_path(m, "");
      views_log_item("Clear");
      tooltip_now(gba ? T("Remove this selection. A retail GBA BIOS is required before the game can launch.")
                      : T("Stop using this BIOS and go back to the one included with this build."),
                  false);
    }
  }
  ImGui::PopStyleVar();
}
void panel_system_draw(LauncherModel* m, const LauncherTheme* t) { wrapped_child("system", true, draw_system_controls, m, *t); }

static void tooltip_delayed_wrapped(const char* text) {
  if (!imgui_compat::IsItemHoveredDelayed()) return;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 320);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

static void draw_input_controls(LauncherModel* m, const LauncherTheme& th) {
  eyebrow_tracked(T("INPUT"), th);
  bool drawn = false;
  if (launcher_model_multitap_available(m)) {
    bool v = launcher_model_multitap_enabled(m);
    if (ImGui::Checkbox("Multitap", &v) && v != launcher_model_multitap_enabled(m)) launcher_model_toggle_multitap(m);
    views_log_item("Multitap");
    tooltip_delayed_wrapped(
        "Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native controller ports. "
        "Netplay lobbies with 3 or more players always use multitap.");
    drawn = true;
  }
  if (launcher_model_multitap_analog_available(m)) {
    if (drawn) ImGui::Dummy(ImVec2(0, th.space_sm));
    bool v = launcher_model_multitap_analog_enabled(m);
    if (ImGui::Checkbox("Multitap analog (hack)", &v) && v != launcher_model_multitap_analog_enabled(m))
      launcher_model_toggle_multitap_analog(m);
    tooltip_delayed_wrapped(
        "Allow DualShock sticks on multitap tap seats (not faithful \xE2\x80\x94 many titles expect digital taps). "
        "Saved to game.toml / settings. Netplay hosts can enforce this for the lobby.");
    drawn = true;
  }
  if (launcher_model_virtual_stylus_available(m)) {
    if (drawn) ImGui::Dummy(ImVec2(0, th.space_sm));
    bool v = launcher_model_virtual_stylus_enabled(m);
    if (ImGui::Checkbox("Virtual Stylus", &v) && v != launcher_model_virtual_stylus_enabled(m))
      launcher_model_toggle_virtual_stylus(m);
  }
}
void panel_input_draw(LauncherModel* m, const LauncherTheme* t) { wrapped_child("input", true, draw_input_controls, m, *t); }

static bool s_zip_editing = false;
static char s_zip_buf[16];
static bool s_cc_editing = false;
static char s_cc_buf[8];

static void solar_label(const char* label, const LauncherTheme& th) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(C(th.text_dim), "%s", T(label));
  ImGui::SameLine(0, th.space_md);
}

// A postal-code style row: the stored text with "Edit", or while editing a
// field with "Save" and "Cancel". Save or Enter hands the text to set().
static void solar_text_row(LauncherModel* m, const LauncherTheme& th, const char* label, const char* field,
                           float min_w, bool* editing, char* buf, size_t cap, const char* value, const char* empty_text,
                           bool empty_dim, const char* save_id, const char* cancel_id, const char* edit_id,
                           void (*set)(LauncherModel*, const char*)) {
  float right = ImGui::GetContentRegionAvail().x + ImGui::GetCursorPosX();
  solar_label(label, th);
  if (*editing) {
    ImGui::SetNextItemWidth(std::max(min_w, ImGui::GetContentRegionAvail().x - 156 - 2 * th.space_sm));
    bool enter = ImGui::InputText(field, buf, cap, ImGuiInputTextFlags_EnterReturnsTrue);
    views_log_item(field);
    ImGui::SameLine(0, th.space_sm);
    bool save = ImGui::Button(T(save_id), ImVec2(78, 28));
    views_log_item(save_id);
    ImGui::SameLine(0, th.space_sm);
    bool cancel = ImGui::Button(T(cancel_id), ImVec2(78, 28));
    views_log_item(cancel_id);
    if (save || enter) {
      set(m, buf);
      *editing = false;
    } else if (cancel) {
      *editing = false;
    }
  } else {
    if (value[0])
      ImGui::TextColored(C(th.text), "%s", value);
    else
      ImGui::TextColored(C(empty_dim ? th.text_dim : th.text), "%s", T(empty_text));
    views_log_item(value[0] ? value : empty_text);
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - 78));
    if (ImGui::Button(T(edit_id), ImVec2(78, 28))) {
      utf8_copy(buf, cap, value);
      *editing = true;
    }
    views_log_item(edit_id);
  }
}

static void draw_solar_controls(LauncherModel* m, const LauncherTheme& th) {
  eyebrow_tracked(T("SOLAR SENSOR"), th);
  const LauncherSettings& s = m->settings;
  int src = s.SolarSource;
  float right = ImGui::GetContentRegionAvail().x + ImGui::GetCursorPosX();
  solar_label("Light source", th);
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - 192 - th.space_sm));
  if (ImGui::Button(src == 0 ? "Live \xE2\x9C\x93" : "Live", ImVec2(96, 28))) launcher_model_set_solar_source(m, 0);
  views_log_item("Live");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Read the current sunlight where you are."));
  ImGui::SameLine(0, th.space_sm);
  if (ImGui::Button(src != 0 ? "Fixed \xE2\x9C\x93" : "Fixed", ImVec2(96, 28))) launcher_model_set_solar_source(m, 1);
  views_log_item("Fixed");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Hold a chosen level. Makes no network request."));
  ImGui::Dummy(ImVec2(0, 4));
  if (src != 0) {
    int v = s.SolarManualStep;
    solar_label("Level", th);
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - 200));
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderInt("##solarlevel", &v, 0, 8, "%d / 8")) launcher_model_set_solar_manual_step(m, v);
    views_log_item("##solarlevel");
    return;
  }
  solar_text_row(m, th, "Postal code", "##solarzip", 80, &s_zip_editing, s_zip_buf, sizeof s_zip_buf, s.SolarZip,
                 "(not set \xE2\x80\x94 sensor stays dark)", true, "Save", "Cancel", "Edit", launcher_model_set_solar_zip);
  ImGui::Dummy(ImVec2(0, 4));
  solar_text_row(m, th, "Country", "##solarcc", 60, &s_cc_editing, s_cc_buf, sizeof s_cc_buf, s.SolarCountry, "us",
                 true, "Save##cc", "Cancel##cc", "Edit##cc", launcher_model_set_solar_country);
  ImGui::Dummy(ImVec2(0, 4));
  int fs = s.SolarFullSun > 0 ? s.SolarFullSun : 900;
  solar_label("Full sun", th);
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - 200));
  ImGui::SetNextItemWidth(200);
  if (ImGui::SliderInt("##solarfullsun", &fs, 300, 1200, "%d W/m\xC2\xB2")) launcher_model_set_solar_full_sun(m, fs);
  views_log_item("##solarfullsun");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", T("Irradiance that reads as a full gauge. Lower it in winter or at high latitude."));
}
void panel_solar_draw(LauncherModel* m, const LauncherTheme* t) { wrapped_child("solar", true, draw_solar_controls, m, *t); }

static void draw_hotkeys(LauncherModel* m, const LauncherTheme& th) {
  eyebrow_tracked("HOTKEYS", th);
  uint32_t mask = hotkey_shown_mask(m);
  float w = 0;
  for (int i = 0; i < 18; ++i)
    if (mask & (1u << i)) w = std::max(w, ImGui::CalcTextSize(T(launcher_hotkey_name(i))).x);
  int c = hotkey_columns(ImGui::GetContentRegionAvail().x);
  if (ImGui::BeginTable("hk", c)) {
    for (int i = 0; i < 18; ++i) {
      if (!(mask & (1u << i))) continue;
      ImGui::TableNextColumn();
      ImGui::PushID(i);
      const char* name = T(launcher_hotkey_name(i));
      ImGui::AlignTextToFramePadding();
      ImGui::TextColored(C(th.text_dim), "%s", name);
      ImGui::SameLine(0, w + 16 - ImGui::CalcTextSize(name).x);
      bool cap = m->hotkey_capture_active && m->hotkey_capture_row == i;
      if (cap) ImGui::PushStyleColor(ImGuiCol_Button, C(th.accent));
      const char* label = cap ? "[ press... ]" : (m->hotkey_labels[i][0] ? m->hotkey_labels[i] : "(unbound)");
      if (ImGui::Button(label, ImVec2(130, 0))) launcher_model_begin_hk_capture(m, i);
      if (cap) ImGui::PopStyleColor();
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
}
void panel_hotkeys_draw(LauncherModel* m, const LauncherTheme* t) { wrapped_child("hotkeys", true, draw_hotkeys, m, *t); }

void draw_settings(LauncherModel* m, const LauncherTheme* th) {
  float gap = th->space_md, A = ImGui::GetContentRegionAvail().x, cw;
  float L = ImGui::CalcTextSize("Affine background smoothing").x;
  g_settings_two_col = settings_two_columns(A, gap, L, &cw);
  const char* const* list = m->profile ? m->profile->panels_settings : nullptr;
  const LauncherPanel* video = find_composed(list, "video", m);
  const LauncherPanel* audio = find_composed(list, "audio", m);
  const LauncherPanel* hot = find_composed(list, "hotkeys", m);
  bool psx = m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
  float x0 = ImGui::GetCursorPosX();
  float bottom_l = ImGui::GetCursorPosY(), bottom_r = bottom_l, right_x = x0;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  if (video) {
    bool fixed = g_settings_two_col && !settings_video_tall(m);
    imgui_compat::BeginChild("set_l", ImVec2(cw, fixed ? 240 : 0), fixed ? 0 : imgui_compat::ChildFlags_AutoResizeY);
    video->draw(m, th);
    imgui_compat::EndChild();
    bottom_l = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
  }
  bool right = false;
  if (audio) {
    if (video) {
      if (g_settings_two_col)
        ImGui::SameLine(0, gap);
      else
        ImGui::SetCursorPos(ImVec2(x0, bottom_l + gap));
    }
    right_x = ImGui::GetCursorPosX();
    float top = ImGui::GetCursorPosY();
    bool fixed = g_settings_two_col && !settings_audio_tall(m);
    imgui_compat::BeginChild("set_r", ImVec2(cw, fixed ? 240 : 0), fixed ? 0 : imgui_compat::ChildFlags_AutoResizeY);
    audio->draw(m, th);
    imgui_compat::EndChild();
    bottom_r = top + ImGui::GetItemRectSize().y;
    right = true;
  }
  bool stacked = false;
  if (list)
    for (const char* const* p = list; *p; ++p) {
      const char* id = *p;
      if (!*id || !std::strcmp(id, "video") || !std::strcmp(id, "audio")) continue;
      if (!psx && !std::strcmp(id, "hotkeys")) continue;
      const LauncherPanel* row = find_composed(list, id, m);
      if (!row || (row->column != 1 && !(psx && !std::strcmp(id, "hotkeys")))) continue;
      if (right) {
        ImGui::SetCursorPos(ImVec2(right_x, bottom_r + gap));
        char cid[48];
        std::snprintf(cid, sizeof cid, "set_r_%s", id);
        imgui_compat::BeginChild(cid, ImVec2(cw, 0), imgui_compat::ChildFlags_AutoResizeY);
        row->draw(m, th);
        imgui_compat::EndChild();
        bottom_r = bottom_r + gap + ImGui::GetItemRectSize().y;
      } else {
        row->draw(m, th);
      }
      stacked = true;
    }
  if (right && stacked) ImGui::SetCursorPos(ImVec2(x0, std::max(bottom_l, bottom_r) + gap));
  ImGui::PopStyleColor();
  if (hot && !psx) hot->draw(m, th);
}

// ---------------------------------------------------------------- controller view

void panel_controller_config_draw(LauncherModel* m, const LauncherTheme* t) { draw_controller_config_view(m, t); }

void draw_assist_tools(LauncherModel* m, const LauncherTheme* thp) {
  const LauncherTheme& th = *thp;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, C(th.panel));
  imgui_compat::BeginChild("assist_tools_page", ImVec2(0, 0), imgui_compat::ChildFlags_Border | imgui_compat::ChildFlags_AutoResizeY);
  ImGui::PopStyleColor();
  eyebrow_tracked(T("ASSIST TOOLS / CHEATS"), th);
  bool on = m->settings.AssistEnabled != 0;
  if (ImGui::Checkbox(T("Enable Assist Tools / Cheats"), &on)) m->settings.AssistEnabled = on ? 1 : 0;
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::PushStyleColor(ImGuiCol_Text, C(th.text_dim));
  ImGui::TextWrapped("%s", (m->assist_title && *m->assist_title)
                               ? m->assist_title
                               : "This optional host mode enables game-specific convenience features. The game "
                                 "window should disclose when it is active.");
  ImGui::PopStyleColor();
  if (m->ff_min < m->ff_max) {
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::TextColored(C(th.link), "%s", T("FAST-FORWARD SPEED"));
    ImGui::TextColored(C(th.text_dim), "Target emulation speed while Fast-forward is held or latched.");
    ImGui::SetNextItemWidth(360);
    int v = m->settings.FastForwardSpeed;
    if (ImGui::SliderInt("##assist_fast_forward_speed", &v, m->ff_min, m->ff_max, "%dx")) m->settings.FastForwardSpeed = v;
  }
  if (m->cap_binding_records) {
    ImGui::Dummy(ImVec2(0, 8));
    if (m->assist_count > 0 && m->assist_names) {
      ImGui::TextColored(C(th.link), m->cap_assist ? "ASSIST CONTROLS" : "HOST SHORTCUTS");
      ImGui::TextColored(C(th.text_dim), "%s",
                         m->cap_assist ? "Global controls; they only operate while Assist Tools is enabled."
                                       : "Press a controller button or chord.");
      bool col = assist_pad_column_available(m);
      if (ImGui::BeginTable("assist_binds", col ? 3 : 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthFixed, 150);
        ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthFixed, 180);
        if (col) ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthFixed, 180);
        ImGui::TableHeadersRow();
        for (int i = 0; i < m->assist_count && i < 8; ++i) {
          ImGui::PushID(i);
          ImGui::TableNextRow();
          ImGui::TableSetColumnIndex(0);
          ImGui::TextUnformatted(m->assist_names[i] ? m->assist_names[i] : "");
          ImGui::TableSetColumnIndex(1);
          bool ck = m->capture_active && m->capture_assist && !m->capture_pad && m->capture_button == i;
          std::string key = scancode_caption(m->settings.AssistKeys[i]);
          ImGui::PushID("key");
          if (ImGui::Button(ck ? "[ press a key... ]" : key.c_str(), ImVec2(170, 0)))
            launcher_model_begin_assist_capture(m, i, 0);
          ImGui::PopID();
          if (col) {
            ImGui::TableSetColumnIndex(2);
            bool cp = m->capture_active && m->capture_assist && m->capture_pad && m->capture_button == i;
            char lab[112];
            assist_pad_caption(m, m->settings.AssistPads[i], lab, sizeof lab);
            ImGui::PushID("pad");
            if (ImGui::Button(cp ? "[ press a button... ]" : lab, ImVec2(170, 0))) launcher_model_begin_assist_capture(m, i, 1);
            ImGui::PopID();
          }
          ImGui::PopID();
        }
        ImGui::EndTable();
      }
      if (col)
        draw_assist_pad_chord_hint(m, &th);
      else
        ImGui::TextColored(C(th.text_dim), "%s", assist_hidden_note(m));
      if (ImGui::Button(m->cap_assist ? "Reset Assist Controls" : "Reset Host Shortcuts"))
        launcher_model_reset_assist_bindings(m);
      if (m->capture_active && m->capture_assist)
        ImGui::TextColored(C(th.warn), "Listening... (Esc cancels, Backspace unbinds)");
    }
  }
  imgui_compat::EndChild();
}

// ---------------------------------------------------------------- modals

// The BIOS and FMV dialogs answer through the model's BIOS and job
// operations; the jobs run only when the host supplies their callbacks.
static void gen_rebuild_button(LauncherModel* m, bool* pressed) {
  bool host = m->rebuild || launcher_model_prepare_offered(m);
  bool ok = host && m->rom_chosen && m->rom_path[0];
  if (!ok) ImGui::BeginDisabled();
  *pressed = ImGui::Button("Generate & rebuild\xE2\x80\xA6", ImVec2(200, 32));
  views_log_item("Generate & rebuild");
  if (!ok) ImGui::EndDisabled();
  if (!ok && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", host ? "Select a disc image first"
                                 : "Generate is unavailable (project/SDK not found).\nLaunch from Quillmoor Launcher, "
                                   "or run the game from its source tree (src/current).");
}

static void bios_selection_lines(const LauncherTheme& th, const char* label, const char* name) {
  ImGui::Dummy(ImVec2(0, 8));
  if (name && *name) {
    ImGui::TextColored(C(th.text_dim), "%s", label);
    ImGui::SameLine();
    ImGui::TextWrapped("%s", name);
  } else {
    ImGui::TextColored(C(th.text_dim), "%s OpenBIOS", label);
  }
}

static void wrapped_at(float w, const char* text) {
  ImGui::PushTextWrapPos(w);
  ImGui::TextWrapped("%s", text);
  ImGui::PopTextWrapPos();
}

// A global modal: opened while its flag is set, centred when it appears,
// sized to its contents.
static bool modal(bool flag, const char* title) {
  if (flag) ImGui::OpenPopup(title);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  return ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

// A confirmation for a build job: its text, a warning and a note, then the
// job's button (accept) and Cancel.
static void job_dialog(LauncherModel* m, bool& open, const char* title, const char* body, const char* warning,
                       const char* note, const char* go, float go_w, const LauncherTheme& th,
                       void (*accept)(LauncherModel*), void (*cancel)(LauncherModel*)) {
  if (!modal(open, title)) return;
  if (!open) {
    ImGui::CloseCurrentPopup();
  } else {
    wrapped_at(460, body);
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::TextColored(C(th.warn), "%s", warning);
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::TextColored(C(th.text_dim), "%s", note);
    ImGui::Dummy(ImVec2(0, 12));
    if (ImGui::Button(go, ImVec2(go_w, 32))) accept(m);
    views_log_item(go);
    ImGui::SameLine();
    if (ImGui::Button(T("Cancel"), ImVec2(100, 32))) cancel(m);
  }
  ImGui::EndPopup();
}

// While a worker job runs: its heading, text, progress (or a moving bar
// when the fraction is unknown) and the status line.
static void job_progress_dialog(LauncherModel* m, const LauncherTheme& th) {
  static bool was_busy = false;
  bool busy = m->job_busy;
  if (!busy && !was_busy) return;
  was_busy = busy;
  const char* title = m->job_heading[0] ? m->job_heading
                      : (m->progress_heading && *m->progress_heading) ? m->progress_heading
                                                                       : "Working\xE2\x80\xA6";
  char id[160];
  std::snprintf(id, sizeof id, "%s###job_progress", title);
  if (!modal(busy, id)) return;
  if (!busy) {
    ImGui::CloseCurrentPopup();
  } else {
    wrapped_at(420, m->job_text[0] ? m->job_text : " ");
    views_log_item(m->job_text);
    ImGui::Dummy(ImVec2(0, 6));
    if (m->job_progress >= 0) {
      ImGui::ProgressBar(m->job_progress, ImVec2(420, 0));
    } else {
      // Unknown progress: a short bar sweeping with the job's animation.
      ImVec2 a = ImGui::GetCursorScreenPos();
      float w = 420, h = ImGui::GetFrameHeight(), seg = 0.25f * w, x = a.x + m->job_anim * (w - seg);
      ImDrawList* dl = ImGui::GetWindowDrawList();
      dl->AddRectFilled(a, ImVec2(a.x + w, a.y + h), U(th.frame), th.round_sm);
      dl->AddRectFilled(ImVec2(x, a.y), ImVec2(x + seg, a.y + h), U(th.accent), th.round_sm);
      ImGui::Dummy(ImVec2(w, h));
    }
    if (m->status_text[0])
      ImGui::TextColored(C(launcher_model_status_is_notice(m) ? th.ok : th.warn), "%s", m->status_text);
  }
  ImGui::EndPopup();
}

void draw_global_modals(LauncherModel* m, const LauncherTheme* th) {
  if (modal(launcher_model_bios_confirm_open(m), "Switch BIOS?")) {
    if (!launcher_model_bios_confirm_open(m)) {
      ImGui::CloseCurrentPopup();
    } else {
      wrapped_at(420,
                 "This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its BIOS "
                 "C and rebuild the game binary with your current disc and toolchain. OpenBIOS switches never need "
                 "this \xE2\x80\x94 use Use OpenBIOS instead.");
      bios_selection_lines(*th, "Selected:", launcher_model_bios_pending_path(m));
      if (const char* st = launcher_model_bios_status(m); st[0]) {
        ImGui::Dummy(ImVec2(0, 6));
        ImGui::TextColored(C(th->warn), "%s", st);
      }
      ImGui::Dummy(ImVec2(0, 12));
      bool gen = false;
      gen_rebuild_button(m, &gen);
      if (gen) launcher_model_bios_confirm_accept(m);
      ImGui::SameLine();
      if (ImGui::Button("Use OpenBIOS", ImVec2(130, 32))) {
        launcher_model_bios_confirm_close(m);
        launcher_model_request_bios_path(m, "");
      }
      ImGui::SameLine();
      if (ImGui::Button(T("Cancel"), ImVec2(100, 32))) launcher_model_bios_confirm_cancel(m);
    }
    ImGui::EndPopup();
  }
  if (modal(launcher_model_bios_play_prompt_open(m), "BIOS not ready to Play")) {
    if (!launcher_model_bios_play_prompt_open(m)) {
      ImGui::CloseCurrentPopup();
    } else {
      wrapped_at(440,
                 "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc and "
                 "toolchain), switch to OpenBIOS to Play without rebuilding, or cancel and keep the current "
                 "selection.");
      bios_selection_lines(*th, "Current selection:", m->settings.BiosPath);
      if (const char* st = launcher_model_bios_status(m); st[0]) {
        ImGui::Dummy(ImVec2(0, 6));
        ImGui::TextColored(C(th->warn), "%s", st);
      }
      ImGui::Dummy(ImVec2(0, 12));
      bool gen = false;
      gen_rebuild_button(m, &gen);
      if (gen && !m->job_busy) launcher_model_bios_play_generate(m);
      ImGui::SameLine();
      if (ImGui::Button("Use OpenBIOS", ImVec2(130, 32))) launcher_model_bios_play_use_openbios(m);
      views_log_item("Use OpenBIOS");
      ImGui::SameLine();
      if (ImGui::Button(T("Cancel"), ImVec2(100, 32))) launcher_model_bios_play_cancel(m);
    }
    ImGui::EndPopup();
  }
  job_dialog(m, m->pgo_confirm_open, "Optimize FMV Playback?",
             "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window open "
             "\xE2\x80\x94 do not close or interact with it), then rebuild the game with those profiles. Existing "
             "generated C is reused; the setup wizard is not run.",
             "Expect several minutes. Keep this launcher open until training finishes, then the "
             "optimized binary relaunches.",
             "Each peer may run this independently for rollback netplay. Digests must still match.", "Start training",
             160, *th, launcher_model_pgo_confirm_accept, launcher_model_pgo_confirm_cancel);
  job_dialog(m, m->fmv_timing_confirm_open, "Apply FMV Timing Opt?",
             "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then rebuilds. "
             "It does not disable load-delay and does not run PGO training.",
             "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when "
             "done.",
             "Both peers need the same load_charge_batch setting for matching rollback digests.", "Generate & rebuild",
             180, *th, launcher_model_fmv_timing_confirm_accept, launcher_model_fmv_timing_confirm_cancel);
  job_progress_dialog(m, *th);
  if (g_picker.open && !g_picker.inline_browser) {
    ImGui::OpenPopup("##builtin_picker_modal");
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(720, 0));
    if (ImGui::BeginPopupModal("##builtin_picker_modal", nullptr,
                               ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoTitleBar)) {
      draw_builtin_rom_picker_contents(m, *th, true);
      ImGui::EndPopup();
    }
  }
  if (modal(m->skip_confirm_open, "Skip the launcher on boot?")) {
    if (!m->skip_confirm_open) {
      ImGui::CloseCurrentPopup();
    } else {
      ImGui::PushTextWrapPos(460);
      ImGui::TextWrapped(
          "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" or set "
          "\"SkipLauncher = 0\" in config.ini to bring it back.");
      ImGui::PopTextWrapPos();
      if (ImGui::Button(T("Cancel"), ImVec2(120, 0))) {
        launcher_model_skip_cancel(m);
        ImGui::CloseCurrentPopup();
      }
      ImGui::SameLine();
      if (ImGui::Button(T("Skip on Boot"), ImVec2(140, 0))) {
        launcher_model_skip_confirm(m);
        ImGui::CloseCurrentPopup();
      }
    }
    ImGui::EndPopup();
  }
  if (modal(m->restore_defaults_open, "Restore default settings?")) {
    if (!m->restore_defaults_open) {
      ImGui::CloseCurrentPopup();
    } else {
      ImGui::TextUnformatted(
          "This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and save states "
          "are not changed.");
      if (ImGui::Button(T("Cancel"), ImVec2(120, 0))) {
        launcher_model_cancel_restore_defaults(m);
        ImGui::CloseCurrentPopup();
      }
      ImGui::SameLine();
      if (ImGui::Button(T("Restore Defaults"), ImVec2(150, 0))) {
        launcher_model_restore_defaults(m);
        ImGui::CloseCurrentPopup();
      }
    }
    ImGui::EndPopup();
  }
}

// ---------------------------------------------------------------- frame

void draw_ui(LauncherModel* m, const LauncherTheme* thp, float width) {
  const LauncherTheme& th = *thp;
  bool modal_at_start = false;
  ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImDrawList* bg = ImGui::GetBackgroundDrawList();
  float top = vp->Pos.y, h = vp->Size.y, x0 = vp->Pos.x, x1 = vp->Pos.x + vp->Size.x;
  bg->AddRectFilledMultiColor(ImVec2(x0, top), ImVec2(x1, top + 0.42f * h), U(th.bg), U(th.bg), U(th.bg_alt), U(th.bg_alt));
  bg->AddRectFilledMultiColor(ImVec2(x0, top + 0.42f * h), ImVec2(x1, top + h), U(th.bg_alt), U(th.bg_alt), U(th.bg), U(th.bg));
  bg->AddRectFilledMultiColor(ImVec2(x0, top), ImVec2(x1, top + 90), U(th.accent, 0.10f), U(th.accent, 0.10f),
                              U(th.accent, 0), U(th.accent, 0));
  if (th.scanline_overlay) {
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    for (float y = top; y < top + h; y += 3) fg->AddLine(ImVec2(x0, y), ImVec2(x1, y), U(th.scanline), 1);
  }
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
  ImGui::Begin("##launcher", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::PopStyleColor();
  {
    bool can = launcher_model_can_launch(m);
    modal_at_start = ImGui::GetTopMostPopupModal() != nullptr;
    bool appearing = ImGui::IsWindowAppearing();
    if (appearing) s_popup_open_last_frame = s_modal_open_last_frame = s_could_launch = false;
    // A dialog closes in the frame that handles its button, and the library
    // hands the keyboard back to the control that opened it (the Skip
    // launcher box, where the next Enter would change the setting again):
    // the frame after it PLAY takes the keyboard instead.
    s_play_focus_due = (can && !s_could_launch) || (s_modal_open_last_frame && !modal_at_start);
    s_browse_focus_due = appearing && !can;
    s_could_launch = can;
  }
  launcher_extensions_frame_begin(m);
  // Header.
  float y0 = ImGui::GetCursorPosY();
  float line = ImGui::GetTextLineHeight();
  float H = line * 1.55f + ImGui::GetStyle().ItemSpacing.y + line;
  if (g_brand.id && g_brand.width > 0) {
    bool own = m->profile && m->profile->brand_image && g_brand.height > 0;
    float bw = own ? std::min(130.0f, g_brand.width * 32.0f / g_brand.height) : 44, bh = own ? 32 : 33;
    float fw, fh;
    image_fit_size(g_brand.width, g_brand.height, bw, bh, &fw, &fh);
    ImGui::SetCursorPosY(y0 + (H - fh) / 2);
    image_fit(g_brand, bw, bh);
    ImGui::SameLine(0, 12);
    ImGui::SetCursorPosY(y0);
  }
  ImGui::BeginGroup();
  ImGui::SetWindowFontScale(1.55f);
  ImGui::TextUnformatted(m->title ? m->title : "(null)");
  ImGui::SetWindowFontScale(1.0f);
  if (g_wordmark.id && g_wordmark.width > 0) {
    ImGui::Dummy(ImVec2(0, 2));
    image_fit(g_wordmark, 240, 20);
  } else if (m->console_label && *m->console_label) {
    ImGui::TextColored(C(th.text_dim), "%s", m->console_label);
  }
  ImGui::EndGroup();
  float below = ImGui::GetCursorPosY();
  float R = ImGui::GetWindowContentRegionMax().x;
  if (m->view == kViewDashboard) {
    const char* labels[4];
    int targets[4], n = 0;
    auto offer = [&](LauncherView view) { labels[n] = launcher_page_name(view), targets[n++] = view; };
    offer(kViewSettings);
    if (launcher_extensions_ask(m, LauncherAsk::mods)) offer(kViewMods);
    if (m->cap_assist) offer(kViewAssistTools);
    if (m->credits_text && *m->credits_text) offer(kViewCredits);
    float x = header_buttons_start(R, n);
    for (int i = 0; i < n; ++i) {
      ImGui::SetCursorPos(ImVec2(x + i * 116, y0 + 6));
      if (ImGui::Button(T(labels[i]), ImVec2(110, 34))) launcher_model_set_view(m, targets[i]);
      views_log_item(labels[i]);
    }
  } else if (m->view == kViewLobby) {
    ImVec2 ts = ImGui::CalcTextSize("LOBBY");
    ImGui::SetCursorPos(ImVec2(R - ts.x, y0 + 6 + (34 - ts.y) / 2));
    ImGui::TextColored(C(th.link), "%s", T("LOBBY"));
  } else {
    launcher_extensions_draw_header(m, &th, R, y0 + 6);
    ImGui::SetCursorPos(ImVec2(R - 110, y0 + 6));
    bool back = ImGui::Button(T("< Back"), ImVec2(110, 34));
    // Escape on the Settings and Controller pages goes back as the button
    // does, unless something on the page takes Escape itself (a dialog, a
    // text field, a running Auto Map; an armed key capture never lets it
    // through).
    // A dropdown that Escape closed this frame was open in the last one:
    // that Escape was the dropdown's.
    if ((m->view == kViewSettings || m->view == kViewController) && s_automap_i < 0 && !s_popup_open_last_frame &&
        !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) &&
        !ImGui::GetIO().WantTextInput && !m->capture_active &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
      back = true;
    if (back) launcher_model_set_view(m, header_back_target(m->view));
  }
  ImGui::SetCursorPosY(below + 8);
  {
    ImVec2 p = ImGui::GetCursorScreenPos();
    float w = ImGui::GetContentRegionAvail().x;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (int i = 3; i >= 1; --i)
      dl->AddRectFilled(ImVec2(p.x - 2 * i, p.y - 2 * i), ImVec2(p.x + w / 2 + 2 * i, p.y + 2 + 2 * i),
                        U(th.link, (4 - i) * 0.05f / 3), 2.0f * i);
    dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 2), U(th.link, 0.9f), U(th.link, 0.15f), U(th.link, 0.15f),
                                U(th.link, 0.9f));
    ImGui::Dummy(ImVec2(w, 2));
    ImGui::Dummy(ImVec2(0, 12 - ImGui::GetStyle().ItemSpacing.y));
  }
  float body_h = std::max(80.0f, ImGui::GetContentRegionAvail().y - 92);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  imgui_compat::BeginChild("body", ImVec2(0, body_h), imgui_compat::ChildFlags_NavFlattened);
  ImGui::PopStyleColor();
  switch (m->view) {
    case kViewDashboard:
      draw_dashboard(m, thp, width);
      break;
    case kViewSettings:
      draw_settings(m, thp);
      break;
    case kViewController: {
      const LauncherPanel* p = find_composed(m->profile ? m->profile->panels_controller : nullptr, "controller_config", m);
      if (p) p->draw(m, thp);
      break;
    }
    case kViewAssistTools:
      draw_assist_tools(m, thp);
      break;
    case kViewCredits: {
      ImGui::PushStyleColor(ImGuiCol_ChildBg, C(th.panel));
      imgui_compat::BeginChild("credits_page", ImVec2(0, 0), imgui_compat::ChildFlags_Border | imgui_compat::ChildFlags_AutoResizeY);
      ImGui::PopStyleColor();
      eyebrow_tracked("CREDITS", th);
      ImGui::TextWrapped("%s", (m->credits_text && *m->credits_text) ? m->credits_text
                                                                     : "Credits have not been supplied for this title.");
      imgui_compat::EndChild();
      break;
    }
    case kViewMods: {
      if (m->cap_rom_patch) {
        ImGui::PushStyleColor(ImGuiCol_ChildBg, C(th.panel));
        imgui_compat::BeginChild("##rom_patch", ImVec2(0, 170), imgui_compat::ChildFlags_Border);
        ImGui::PopStyleColor();
        eyebrow_tracked("ROM PATCH", th);
        bool en = m->settings.RomPatchEnabled != 0;
        if (ImGui::Checkbox("Enable ROM patch", &en)) launcher_model_toggle_rom_patch(m);
        ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - (95 + 70 + 8)));
        if (ImGui::Button("Browse...", ImVec2(95, 28)))
          ui_pick_file(m, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches", [m](const char* path) {
            if (path) launcher_model_set_rom_patch(m, path);
          });
        ImGui::SameLine(0, 8);
        bool none = !m->settings.RomPatchPath[0];
        if (none) ImGui::BeginDisabled();
        if (ImGui::Button("Clear", ImVec2(70, 28))) launcher_model_clear_rom_patch(m);
        if (none) ImGui::EndDisabled();
        char shown[192];
        elide_left(none ? "No patch selected" : m->settings.RomPatchPath, ImGui::GetContentRegionAvail().x, shown,
                   sizeof shown);
        ImGui::TextColored(C(th.text_dim), "%s", shown);
        if (!none && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", m->settings.RomPatchPath);
        if (m->rom_patch_status[0]) ImGui::TextColored(C(th.accent), "%s", m->rom_patch_status);
        imgui_compat::EndChild();
      }
      break;
    }
    default:
      break;
  }
  launcher_extensions_draw_page(m, thp, m->view);
  imgui_compat::EndChild();
  draw_footer(m, thp);
  draw_global_modals(m, thp);
  launcher_extensions_draw_modals(m, thp);
  s_popup_open_last_frame = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  s_modal_open_last_frame = modal_at_start || ImGui::GetTopMostPopupModal() != nullptr;
  ImGui::End();
}
