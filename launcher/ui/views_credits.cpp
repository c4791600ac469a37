// The credits page (view 6): the title's credits in one panel, or a line
// that there are none.
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/view_helpers.h"
#include "launcher/ui/views_sections.h"

using namespace launcher_view;

void draw_credits(LauncherModel* m, const LauncherTheme* thp) {
  const LauncherTheme& th = *thp;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, C(th.panel));
  imgui_compat::BeginChild("credits_page", ImVec2(0, 0), imgui_compat::ChildFlags_Border | imgui_compat::ChildFlags_AutoResizeY);
  ImGui::PopStyleColor();
  eyebrow_tracked("CREDITS", th);
  ImGui::TextWrapped("%s", (m->credits_text && *m->credits_text) ? m->credits_text
                                                                 : "Credits have not been supplied for this title.");
  imgui_compat::EndChild();
}
