// Dashboard panels of other consoles: the save panel (battery-save row, or
// the memory-card slots its module draws), the online identity panel and
// the Transfer Pak cards (their bodies drawn by the module).
// None of them shows for this program's SNES profile.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/view_helpers.h"
#include "launcher/ui/views_sections.h"

using namespace launcher_view;

// Draws three kinds of dashboard card and the disc verdict block straight from the model. The
// save, identity and Transfer Pak cards open child regions, and where a console module owns the
// content they hand over to launcher_extensions_draw_part with a part and a port. The verdict
// block turns the disc identity from the extensions into a line of text plus an index into
// g_verdict, then lists the details in a table. A profile whose save_kind is 2 gets the
// memory-card part; another profile, or none, gets the battery-save row.
void panel_save_draw(LauncherModel* m, const LauncherTheme* thp) {
  const LauncherTheme& th = *thp;
  if (!m->profile || m->profile->save_kind != 2) {
    imgui_compat::BeginChild("save", ImVec2(0, 0), imgui_compat::ChildFlags_Border | imgui_compat::ChildFlags_AutoResizeY);
    eyebrow_tracked(T("SAVES"), th);
    draw_save_row(m, th);
    imgui_compat::EndChild();
    return;
  }
  // Memory cards: the console's module draws their slots.
  launcher_extensions_draw_part(m, thp, LauncherPart::memcards, 0);
  // Dropped once the slots are drawn; the battery-save branch returns earlier and leaves the flag
  // as it was.
  g_save_fill_h = false;
}

void panel_identity_draw(LauncherModel* m, const LauncherTheme* thp) {
  const LauncherTheme& th = *thp;
  imgui_compat::BeginChild("identity", ImVec2(0, 0), imgui_compat::ChildFlags_Border | imgui_compat::ChildFlags_AutoResizeY);
  eyebrow_tracked(T("ONLINE"), th);
  ImGui::TextUnformatted(T("Player name"));
  ImGui::SetNextItemWidth(-1);
  // The field edits the model's own buffer, so typed text lands in console_nickname without a
  // setter call, and the buffer's size caps its length.
  ImGui::InputTextWithHint("##identity_name", T("console default"), m->console_nickname, sizeof m->console_nickname);
  views_log_item("##identity_name");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("The name other players see online (the console nickname). Leave empty for the default.");
  if (m->identity_text && *m->identity_text) {
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::PushStyleColor(ImGuiCol_Text, C(th.text_dim));
    ImGui::TextWrapped("%s", m->identity_text);
    ImGui::PopStyleColor();
  }
  imgui_compat::EndChild();
}

// Collects up to four ports whose pak kind has a body, then lays their cards out as a grid in port
// order. Ports without a body take no cell, so the grid index k and the port p can differ.
void panel_tpak_draw(LauncherModel* m, const LauncherTheme* thp) {
  const LauncherTheme& th = *thp;
  int ports = launcher_model_pak_ports(m);
  int listed[4], n = 0;
  for (int p = 0; p < ports && n < 4; ++p)
    if (pak_kind_of(m, p).body) listed[n++] = p;
  // Leaving here also keeps n at 1 or more for the clamp below, whose upper bound must not fall
  // under its lower one.
  if (n == 0) return;
  float g = th.space_md, a = ImGui::GetContentRegionAvail().x;
  // As many columns of at least 300 as fit, gaps included, but no more than there are cards. With
  // a = 900, g = 16 and three cards, 916 / 316 gives 2 columns, each (900 - 16) / 2 = 442 wide.
  int cols = std::clamp(static_cast<int>((a + g) / (300 + g)), 1, n);
  float cw = (a - (cols - 1) * g) / cols;
  if (cw < 1) cw = a;
  for (int k = 0; k < n; ++k) {
    int p = listed[k];
    if (k > 0) {
      if (k % cols == 0)
        ImGui::Dummy(ImVec2(0, g));
      else
        ImGui::SameLine(0, g);
    }
    char outer[16], inner[16];
    std::snprintf(outer, sizeof outer, "pk%d", p);
    std::snprintf(inner, sizeof inner, "pak%d", p);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    imgui_compat::BeginChild(outer, ImVec2(cw, 0), imgui_compat::ChildFlags_AutoResizeY);
    if (imgui_compat::BeginChild(inner, ImVec2(cw, 0), imgui_compat::ChildFlags_Border | imgui_compat::ChildFlags_AutoResizeY)) {
      ImGui::PushID(p);
      const PakKind& kind = pak_kind_of(m, p);
      char head[64];
      std::snprintf(head, sizeof head, "%s %d - %s", T("PLAYER"), p + 1, T(kind.label));
      for (char* c = head; *c; ++c)
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
      eyebrow_tracked(head, th);
      launcher_extensions_draw_part(m, thp, kind.body, p);
      ImGui::PopID();
    }
    // Both EndChild calls run whatever BeginChild returned, as ImGui requires; only the content is
    // skipped when the inner child reports that it is not visible.
    imgui_compat::EndChild();
    imgui_compat::EndChild();
    ImGui::PopStyleColor();
  }
}

// ---------------------------------------------------------------- disc verdict


const char* verdict_line_text(const LauncherModel* m, int* icon) {
  // The comma expression stores the icon index first and then yields the text. Icon and verdict
  // use different scales: verdict 1 gives icon 0, while no disc and an unknown verdict both give
  // icon 3. The text is untranslated, so draw_verdict_block passes it through T().
  if (!m->rom_chosen) return *icon = 3, "No disc selected";
  switch (launcher_extensions_disc_identity(m).verdict) {
    case 1: return *icon = 0, "Disc verified";
    case 2: return *icon = 1, "Disc verified (warnings)";
    case 3: return *icon = 2, "Disc verification failed";
    default: return *icon = 3, "Disc not recognized";
  }
}

void draw_verdict_block(LauncherModel* m, const LauncherTheme& th, float width) {
  int icon = 3;
  const char* text = T(verdict_line_text(m, &icon));
  int v = launcher_extensions_disc_identity(m).verdict;
  ImVec4 colour = !m->rom_chosen ? C(th.text_dim)
                  : v == 1       ? C(th.ok)
                  : v == 3       ? ImVec4(0.945f, 0.322f, 0.322f, 1.0f)
                                 : C(th.warn);
  const LauncherTexture& t = g_verdict[icon];
  float h = 1.35f * ImGui::GetTextLineHeight(), iw = (t.id && t.height > 0) ? h * t.width / t.height : h;
  float tw = ImGui::CalcTextSize(text).x;
  // Centres icon, 6 px gap and text as one group: with width 300, iw 27 and tw 117 the shift is
  // (300 - 150) / 2 = 75. A group wider than the block is not shifted at all.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - (iw + 6 + tw)) / 2));
  if (t.id) {
    ImVec2 a = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddImage(tex_id(t), a, ImVec2(a.x + iw, a.y + h));
    ImGui::Dummy(ImVec2(iw, h));
  } else if (m->rom_chosen) {
    state_mark(v == 1, th);
  } else {
    ImGui::Dummy(ImVec2(iw, h));
  }
  ImGui::SameLine(0, 6);
  ImGui::TextColored(colour, "%s", text);
  views_log_item(text);
  ImGui::Dummy(ImVec2(0, 8));
  int discs = launcher_model_disc_count(m);
  if (discs > 1) {
    ImGui::TextColored(C(th.text_dim), "%s", T("Disc Selection"));
    ImGui::Dummy(ImVec2(0, 4));
    int sel = launcher_model_disc_selected(m);
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##disc_selection", sel >= 0 ? launcher_model_disc_label(m, sel) : "")) {
      for (int i = 0; i < discs; ++i) {
        ImGui::PushID(i);
        if (ImGui::Selectable(launcher_model_disc_label(m, i), i == sel)) launcher_model_select_disc(m, i);
        if (i == sel) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    views_log_item("##disc_selection");
    ImGui::Dummy(ImVec2(0, 10));
  }
  if (!ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp)) return;
  ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, std::max(96.0f, ImGui::CalcTextSize(T("ISO header")).x + 18));
  ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28);
  const LauncherDiscIdentity& id = launcher_extensions_disc_identity(m);
  bool chosen = m->rom_chosen;
  // Adds one checklist line. Without a chosen disc the mark is left out, so the 0 that a missing
  // value yields does not show as a cross beside a dash.
  auto row = [&](const char* label, const char* value, int mark) {  // mark: -1 none, 0 cross, 1 check
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextColored(C(th.text_dim), "%s", T(label));
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(value);
    views_log_item(value);
    ImGui::TableSetColumnIndex(2);
    if (chosen && mark >= 0) state_mark(mark == 1, th);
  };
  const char* dash = "\xE2\x80\x94";
  row("Serial", chosen && id.serial[0] ? id.serial : dash, id.serial[0] ? 1 : 0);
  row("Region", chosen && id.region[0] ? id.region : dash, id.region[0] ? 1 : 0);
  row("ISO header", chosen ? (id.recognised ? "OK" : "Mismatch") : dash, id.recognised ? 1 : 0);
  const char* sbi = id.sbi_state == 2 ? "OK" : id.sbi_state == 1 ? "Missing" : "N/A";
  row("SBI File", chosen ? sbi : dash, id.sbi_state == 0 ? -1 : id.sbi_state == 2 ? 1 : 0);
  // With netplay: the track layout the identifier found.
  bool np = launcher_extensions_ask(m, LauncherAsk::netplay) && chosen;
  bool layout_ok = id.netplay_ready != 0;
  if (np && (id.track_count > 0 || id.layout_note[0])) {
    char tracks[16];
    std::snprintf(tracks, sizeof tracks, "%d", id.track_count);
    row("Tracks", id.track_count > 0 ? tracks : dash, layout_ok ? 1 : 0);
  }
  ImGui::EndTable();
  if (np && id.layout_note[0] && !layout_ok) {
    ImGui::Dummy(ImVec2(0, 4));
    // The wrap position is a window x rather than a width, hence the cursor's x is added.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextColored(C(th.warn), "%s", id.layout_note);
    ImGui::PopTextWrapPos();
    views_log_item("layout_note");
  }
}
