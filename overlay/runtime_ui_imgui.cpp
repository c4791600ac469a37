// The settings menu as one Dear ImGui window in the launcher's style.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "overlay/recomp_runtime_ui.h"

namespace {

// The colour's own alpha is dropped; the caller's alpha, opaque by default, takes its place.
ImVec4 col(const LauncherRgba& c, float alpha = 1.0f) { return ImVec4(c.r, c.g, c.b, alpha); }
ImU32 col32(const LauncherRgba& c, float alpha = 1.0f) { return ImGui::ColorConvertFloat4ToU32(col(c, alpha)); }

// Pixel sizes worked out once per frame and shared by the rows: bw and button_h size the minus and
// plus buttons, the field values the text editor.
struct Layout {
  float g;
  float gap, bw, button_h, field_w_min, field_w_max, field_h;
  bool touch;
};

// Turns the host's value into display text. Actions and text items are handled first because no
// integer is read for them; a failed read shows "Unavailable".
void value_text(RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, char* out, size_t n) {
  if (item->kind == RECOMP_RUNTIME_UI_ACTION) {
    snprintf(out, n, "OPEN");
    return;
  }
  if (item->kind == RECOMP_RUNTIME_UI_TEXT) {
    recomp_runtime_ui_current_text(ui, item, out, n);
    if (!out[0]) snprintf(out, n, "(not set)");
    return;
  }
  int32_t v = 0;
  if (!recomp_runtime_ui_current_value(ui, item, &v)) {
    snprintf(out, n, "Unavailable");
  } else if (item->kind == RECOMP_RUNTIME_UI_TOGGLE) {
    snprintf(out, n, "%s", v ? "On" : "Off");
  } else if (item->kind == RECOMP_RUNTIME_UI_CHOICE && item->choices) {
    const int64_t k = recomp_runtime_ui_choice_index(item, v);
    snprintf(out, n, "%s", k >= 0 && item->choices[k] ? item->choices[k] : "Unavailable");
  } else if (item->id && strcmp(item->id, "input.gyro_sensitivity") == 0) {
    // This one id is shown in hundredths, so 125 reads "1.25x".
    snprintf(out, n, "%.2fx", double(v) / 100.0);
  } else {
    snprintf(out, n, "%d", int(v));
  }
}

// Draws the current section and applies mouse or touch input to the same cursor and adjust step
// that handle_input uses. Each row is one Selectable, with label, help, value and buttons placed
// over it by hand.
void draw_items(RecompRuntimeUi* ui, const LauncherTheme& th, bool touch, const Layout& lay) {
  const uint64_t count = recomp_runtime_ui_section_item_count(ui, ui->section_index);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (uint64_t i = 0; i < count; i++) {
    const RecompRuntimeUiItem* item = recomp_runtime_ui_section_item(ui, ui->section_index, i);
    if (!item) continue;
    const bool enabled = recomp_runtime_ui_item_enabled(ui, item) != 0;
    const bool selected = ui->in_section && ui->cursor == i;
    char value[128];
    value_text(ui, item, value, sizeof value);
    // Rows share the label "##setting", so the pushed index is what tells their ids apart.
    ImGui::PushID(int(i));
    if (!enabled) ImGui::BeginDisabled();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const bool has_help = item->help && *item->help;
    const float rh = th.row_height + (has_help ? th.space_sm : 0);
    const bool range = item->kind == RECOMP_RUNTIME_UI_RANGE;
    const float reserve = range ? 2 * lay.bw + lay.gap + th.space_sm : 0;
    ImGuiSelectableFlags sflags = 0;
    // Lets widgets drawn on top of the row take the mouse; without it the full-width Selectable
    // would claim clicks meant for the buttons or the edit field.
    if (range || item->kind == RECOMP_RUNTIME_UI_TEXT) sflags |= ImGuiSelectableFlags_AllowItemOverlap;
    if (ImGui::Selectable("##setting", selected, sflags, ImVec2(0, rh))) {
      ui->cursor = i;
      ui->in_section = 1;
      // Clicking a range row only selects it, since the buttons change its value; other kinds
      // toggle, step forward, fire or start editing.
      if (!range) recomp_runtime_ui_adjust_current(ui, 1, 1, 0);
    }
    // Hovering moves the keyboard cursor too, so both inputs share one highlight. selected was
    // read earlier, so the highlight follows on the next frame.
    if (ImGui::IsItemHovered()) {
      ui->cursor = i;
      ui->in_section = 1;
    }
    const float right = ImGui::GetItemRectMax().x;
    // The layout position below the row, restored after widgets are placed inside it so that the
    // next row starts in the right place.
    const ImVec2 after = ImGui::GetCursorPos();
    const float line = ImGui::GetTextLineHeight();
    // Text added straight to the draw list does not pick up the disabled style, so the dimming is
    // done by hand.
    ImU32 label_col = enabled ? col32(th.text) : col32(th.text_dim, th.text_dim.a * 0.65f);
    dl->AddText(ImVec2(top.x + th.space_md, top.y + th.space_sm), label_col, item->label ? item->label : "");
    auto help_line = [&] {
      if (has_help)
        dl->AddText(ImVec2(top.x + th.space_md, top.y + th.space_sm + line + 2), col32(th.text_dim), item->help);
    };
    if (item->kind == RECOMP_RUNTIME_UI_TEXT && ui->text_active && selected) {
      help_line();
      if (enabled) {
        // On touch the field takes 42% of the row within 240..520, so a 1000-pixel row gives 420;
        // otherwise the width is a fixed 200.
        const float fw = std::clamp(0.42f * (right - top.x), lay.field_w_min, lay.field_w_max);
        const float fw_final = touch ? fw : 200.0f;
        ImGui::SetCursorScreenPos(ImVec2(right - th.space_md - fw_final, top.y + (rh - lay.field_h) / 2));
        ImGui::SetNextItemWidth(fw_final);
        // Focuses the field that follows. Once something is active the call is skipped, so focus
        // is not grabbed again every frame.
        if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
        const bool commit = ImGui::InputText("##edit", ui->text_buffer, sizeof ui->text_buffer,
                                             ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
        // Enter hands the text to the host and ends editing. Escape, or another item becoming
        // active, ends it without a commit.
        if (commit) {
          recomp_runtime_ui_commit_text(ui, item, ui->text_buffer);
          ui->text_active = 0;
        } else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true) ||
                   (ImGui::IsAnyItemActive() && !ImGui::IsItemActive())) {
          ui->text_active = 0;
        }
        ImGui::SetCursorPos(after);
      }
    } else {
      const float vw = ImGui::CalcTextSize(value).x;
      dl->AddText(ImVec2(right - th.space_md - vw - reserve, top.y + th.space_sm),
                  selected && enabled ? col32(th.link) : col32(th.text_dim), value);
      help_line();
    }
    if (range && enabled) {
      const float by = top.y + (rh - lay.button_h) / 2;
      ImGui::SetCursorScreenPos(ImVec2(right - th.space_sm - 2 * lay.bw - lay.gap, by));
      if (ImGui::Button("-", ImVec2(lay.bw, lay.button_h))) {
        // The adjust step works on the cursor, so it is moved to this row first.
        ui->cursor = i;
        ui->in_section = 1;
        recomp_runtime_ui_adjust_current(ui, -1, 1, 0);
      }
      ImGui::SetCursorScreenPos(ImVec2(right - th.space_sm - lay.bw, by));
      if (ImGui::Button("+", ImVec2(lay.bw, lay.button_h))) {
        ui->cursor = i;
        ui->in_section = 1;
        recomp_runtime_ui_adjust_current(ui, 1, 1, 0);
      }
      ImGui::SetCursorPos(after);
    }
    // enabled was read once for the row, which keeps BeginDisabled and EndDisabled paired even if
    // a callback changed the state in between.
    if (!enabled) ImGui::EndDisabled();
    ImGui::PopID();
  }
}

// Hovering already selects a section, which in the two-pane layout shows its items. enter_on_click
// serves the narrow layout, where a click must switch from the list to the items.
void section_rows(RecompRuntimeUi* ui, const LauncherTheme& th, bool enter_on_click) {
  for (uint64_t s = 0; s < ui->section_count; s++) {
    ImGui::PushID(int(s));
    if (ImGui::Selectable(ui->sections[s], ui->section_index == s, 0, ImVec2(0, th.row_height))) {
      ui->section_index = s;
      if (enter_on_click) recomp_runtime_ui_enter_section(ui, s);
    }
    if (ImGui::IsItemHovered()) ui->section_index = s;
    ImGui::PopID();
  }
}

}  // namespace

void recomp_runtime_ui_render_imgui(RecompRuntimeUi* ui) {
  if (!ui || !ui->open || !ImGui::GetCurrentContext()) return;
  LauncherTheme th;
  launcher_theme_for_console(&th, ui->desc.console_id);
  const ImGuiIO& io = ImGui::GetIO();
  const float W = io.DisplaySize.x, H = io.DisplaySize.y;
  if (W <= 0 || H <= 0) return;
  const bool touch = (ui->desc.flags & RECOMP_RUNTIME_UI_TOUCH) != 0;
  const float E = std::min(W, H);
  // Touch scale from the shorter side: 1440 gives 0.085 * 1440 = 122.4, within 92..124, and 122.4
  // / 44 = 2.78. Without touch it is 1.
  const float G = touch ? std::min(std::max(92.0f, 0.085f * E), 124.0f) / 44.0f : 1.0f;
  // Sizes read from t are already scaled; those from th still need the factor G, so multiplying a
  // t size by G would scale it twice.
  LauncherTheme t = th;  // metrics scaled by the layout factor
  t.space_sm *= G;
  t.space_md *= G;
  t.space_lg *= G;
  t.round_sm *= G;
  t.round_lg *= G;
  t.row_height *= G;

  // The background draw list lies behind all windows, so the menu itself is not darkened; a dim of
  // 0.5882353 gives alpha 150.
  ImGui::GetBackgroundDrawList()->AddRectFilled(
      ImVec2(0, 0), ImVec2(W, H), IM_COL32(0, 0, 0, int(ui->backdrop_dim * 255.0f + 0.5f)));
  ImVec2 size;
  if (touch) {
    const float m = std::max(20.0f, 0.025f * E);
    size = ImVec2(W - 2 * m, H - 2 * m);
  } else {
    // An 800 x 600 display gives 752 x 552; the window stops growing at 780 x 680.
    size = ImVec2(std::min(W - 48, 780.0f), std::min(H - 48, 680.0f));
  }
  ImGui::SetNextWindowPos(ImVec2(W / 2, H / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);

  const ImGuiStyle& style = ImGui::GetStyle();
  const float scroll = touch ? std::max(30.0f, 36 * G) : style.ScrollbarSize;
  const float grab = touch ? std::max(30.0f, 36 * G) : style.GrabMinSize;
  // The seven style values and eleven colours pushed from here must match the pop counts at the
  // end, or the host's style stays altered.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, th.round_lg * G);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, th.round_sm * G);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, th.round_sm * G);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(th.space_lg * G, th.space_lg * G));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(th.space_sm * G, th.space_sm * G));
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, scroll);
  ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, grab);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, col(th.bg, 0.98f * ui->panel_opacity));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, col(th.panel, 0.96f * ui->panel_opacity));
  ImGui::PushStyleColor(ImGuiCol_Border, col(th.border));
  ImGui::PushStyleColor(ImGuiCol_Text, col(th.text));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, col(th.text_dim));
  ImGui::PushStyleColor(ImGuiCol_Header, col(th.frame_hover));
  ImGui::PushStyleColor(ImGuiCol_HeaderHovered, col(th.panel_raised));
  ImGui::PushStyleColor(ImGuiCol_HeaderActive, col(th.accent_dim));
  ImGui::PushStyleColor(ImGuiCol_Button, col(th.frame));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, col(th.frame_hover));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, col(th.accent_dim));

  ImGuiWindowFlags wf = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                        ImGuiWindowFlags_NoSavedSettings;
  // With this flag Dear ImGui's own key and gamepad movement is off in the window, leaving
  // navigation to handle_input except while text is edited.
  if (!ui->text_active) wf |= ImGuiWindowFlags_NoNavInputs;
  if (ImGui::Begin("##recomp-runtime-ui", nullptr, wf)) {
    if (touch) {
      const ImFont* font = ImGui::GetFont();
      const float target = std::clamp(0.036f * E, 34.0f, 48.0f);
      const float base = font->FontSize * font->Scale * io.FontGlobalScale;
      // Scales the font to about 3.6% of the shorter side: 1080 gives a target of 38.9, so a base
      // of 18 grows by 2.16. This precedes GetFrameHeight so that the sizes below follow the
      // larger font.
      ImGui::SetWindowFontScale(base > 0 ? std::clamp(target / base, 1.0f, 4.0f) : 1.0f);
    }
    const float frame_h = ImGui::GetFrameHeight();
    Layout lay;
    lay.g = G;
    lay.touch = touch;
    lay.gap = touch ? 12.0f : 6.0f;
    lay.bw = touch ? std::max(76.0f, 0.9f * t.row_height) : 38.0f;
    lay.button_h = touch ? std::max(0.72f * t.row_height, frame_h) : frame_h;
    lay.field_w_min = 240;
    lay.field_w_max = 520;
    lay.field_h = touch ? std::max(0.72f * t.row_height, frame_h) : frame_h;
    // A height of 0 lets Dear ImGui size the button to its text.
    const float bh = touch ? std::max(0.82f * t.row_height, frame_h) : 0.0f;
    const float pad = th.space_lg * G;

    const char* title = ui->desc.title ? ui->desc.title : "Settings";
    ImGui::TextColored(col(th.link), "%s", title);
    if (ui->desc.subtitle && *ui->desc.subtitle) {
      ImGui::SameLine();
      ImGui::SetCursorPosX(ImGui::GetWindowWidth() - pad - ImGui::CalcTextSize(ui->desc.subtitle).x);
      ImGui::TextDisabled("%s", ui->desc.subtitle);
    }
    ImGui::Separator();
    const float avail = ImGui::GetContentRegionAvail().y;
    // Subtracts the footer's height, so that the hint, status and Resume button keep their place
    // below the list.
    const float content_h = touch ? avail - (16 * G + bh)
                                  : avail - (ImGui::GetTextLineHeightWithSpacing() + 24 * G + 2);
    const float win_w = ImGui::GetWindowWidth();
    // Wide windows show sections and items side by side; narrow ones show one of them at a time,
    // according to in_section.
    const bool two = win_w >= (touch ? 900.0f : 640.0f);
    if (two) {
      const float pane = touch ? std::clamp(0.2f * win_w, 280.0f, 520.0f) : 190.0f;
      if (imgui_compat::BeginChild("##sections", ImVec2(pane, content_h), imgui_compat::ChildFlags_Border))
        section_rows(ui, t, false);
      imgui_compat::EndChild();
      ImGui::SameLine();
      if (imgui_compat::BeginChild("##items", ImVec2(0, content_h), imgui_compat::ChildFlags_Border)) {
        if (ui->section_index < ui->section_count)
          ImGui::TextColored(col(th.link), "%s", ui->sections[ui->section_index]);
        ImGui::Separator();
        draw_items(ui, t, touch, lay);
      }
      imgui_compat::EndChild();
    } else {
      if (imgui_compat::BeginChild("##content", ImVec2(0, content_h), imgui_compat::ChildFlags_Border)) {
        if (!ui->in_section) {
          section_rows(ui, t, true);
        } else {
          if (ImGui::SmallButton("< Back")) recomp_runtime_ui_leave_section(ui);
          ImGui::SameLine();
          if (ui->section_index < ui->section_count) ImGui::TextUnformatted(ui->sections[ui->section_index]);
          ImGui::Separator();
          draw_items(ui, t, touch, lay);
        }
      }
      imgui_compat::EndChild();
    }
    ImGui::Separator();
    if (touch) {
      ImGui::TextDisabled("Tap a section or setting");
    } else {
      ImGui::TextDisabled("%s  Select    %s  Back    D-pad / Arrows  Navigate",
                          ui->desc.select_label ? ui->desc.select_label : "Select",
                          ui->desc.back_label ? ui->desc.back_label : "Back");
    }
    if (ui->status_frames) {
      ImGui::SameLine();
      ImGui::TextColored(col(th.link), "%s", ui->status);
      ui->status_frames--;
    }
    ImGui::SameLine();
    // Text width plus 24 * G on each side, placed so that the button's right edge meets the window
    // padding.
    float rw = 2 * 24 * G + ImGui::CalcTextSize("Resume").x;
    if (touch) rw = std::max(rw, 320.0f);
    ImGui::SetCursorPosX(ImGui::GetWindowWidth() - pad - rw);
    // Closing fires on_visibility here, between Begin and End, so the host's callback runs inside
    // an unfinished Dear ImGui frame.
    if (ImGui::Button("Resume", ImVec2(rw, bh))) recomp_runtime_ui_close(ui);
  }
  // End pairs with Begin even when Begin returned false.
  ImGui::End();
  ImGui::PopStyleColor(11);
  ImGui::PopStyleVar(7);
}
