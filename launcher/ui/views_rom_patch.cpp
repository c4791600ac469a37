// The ROM patch panel of the mods page (view 4), where the game takes a
// patch: the switch, the pick and clearing of the patch file, its path and
// the patch's status. The mods modules draw the rest of the page.
#include <algorithm>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/view_helpers.h"
#include "launcher/ui/views_sections.h"

using namespace launcher_view;

void draw_rom_patch(LauncherModel* m, const LauncherTheme* thp) {
  const LauncherTheme& th = *thp;
  if (!m->cap_rom_patch) return;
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
