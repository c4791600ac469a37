// The assist tools page (view 5): the switch, the fast-forward speed and the
// table of assist controls or host shortcuts with their key and controller
// captures.
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/view_helpers.h"
#include "launcher/ui/views_sections.h"

using namespace launcher_view;

// Draws the page in one pass each frame: ImGui widgets edit local copies of the settings, and a
// changed value goes back into m->settings or through a launcher_model_ call. A click on a binding
// only starts a capture. The capture fields of the model then tell later frames which button shows
// the waiting caption. The pad column, its captions and its notes come from the assist helpers
// that the controller page uses too, so both pages show the same bindings alike.
void draw_assist_tools(LauncherModel* m, const LauncherTheme* thp) {
  const LauncherTheme& th = *thp;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, C(th.panel));
  imgui_compat::BeginChild("assist_tools_page", ImVec2(0, 0), imgui_compat::ChildFlags_Border | imgui_compat::ChildFlags_AutoResizeY);
  // The child window took its background colour in BeginChild, so the colour is popped here and
  // does not reach windows opened later.
  ImGui::PopStyleColor();
  eyebrow_tracked(T("ASSIST TOOLS / CHEATS"), th);
  bool on = m->settings.AssistEnabled != 0;
  if (ImGui::Checkbox(T("Enable Assist Tools / Cheats"), &on)) m->settings.AssistEnabled = on ? 1 : 0;
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::PushStyleColor(ImGuiCol_Text, C(th.text_dim));
  // A null or empty assist_title falls back to the built-in text.
  ImGui::TextWrapped("%s", (m->assist_title && *m->assist_title)
                               ? m->assist_title
                               : "This optional host mode enables game-specific convenience features. The game "
                                 "window should disclose when it is active.");
  ImGui::PopStyleColor();
  // A range with a single speed, such as 1 to 1, leaves nothing to choose, so the slider is left
  // out.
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
      // Asked once and kept for the frame: the column count, the cells and the note under the
      // table must agree.
      bool col = assist_pad_column_available(m);
      if (ImGui::BeginTable("assist_binds", col ? 3 : 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthFixed, 150);
        ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthFixed, 180);
        if (col) ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthFixed, 180);
        ImGui::TableHeadersRow();
        // At most 8 rows are drawn, even when assist_count is higher.
        for (int i = 0; i < m->assist_count && i < 8; ++i) {
          ImGui::PushID(i);
          ImGui::TableNextRow();
          ImGui::TableSetColumnIndex(0);
          ImGui::TextUnformatted(m->assist_names[i] ? m->assist_names[i] : "");
          ImGui::TableSetColumnIndex(1);
          // The assist flag matters here, because capture_button also holds button indexes when a
          // player binding is captured.
          bool ck = m->capture_active && m->capture_assist && !m->capture_pad && m->capture_button == i;
          std::string key = scancode_caption(m->settings.AssistKeys[i]);
          // The key and pad buttons of a row may show the same caption; the extra ID keeps them
          // apart for ImGui.
          ImGui::PushID("key");
          if (ImGui::Button(ck ? "[ press a key... ]" : key.c_str(), ImVec2(170, 0)))
            launcher_model_begin_assist_capture(m, i, 0);
          ImGui::PopID();
          if (col) {
            ImGui::TableSetColumnIndex(2);
            bool cp = m->capture_active && m->capture_assist && m->capture_pad && m->capture_button == i;
            char lab[112];
            // The caption already carries the "select + " prefix where it applies.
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
      // This line shows only for an assist capture, not for one started from a player's binding
      // table.
      if (m->capture_active && m->capture_assist)
        ImGui::TextColored(C(th.warn), "Listening... (Esc cancels, Backspace unbinds)");
    }
  }
  imgui_compat::EndChild();
}
