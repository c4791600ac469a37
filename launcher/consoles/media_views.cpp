// The other consoles' media drawn in the core's views: the password line
// of the save row, the memory-card slots of the save panel, the Transfer Pak
// cards and the Zapper section of the controller view.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/consoles/consoles_module.h"
#include "launcher/consoles/consoles_state.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/view_helpers.h"
#include "launcher/ui/views_sections.h"

using namespace launcher_view;

namespace {

// One edit state serves the whole program, not one per model. Typing changes this buffer alone, so
// Cancel only has to drop the flag and the stored password stays as it was.
bool s_pw_editing = false;
char s_pw_buf[128];

}  // namespace

void consoles_draw_password(LauncherModel* m, const LauncherTheme& th) {
  const LauncherConsolesState& s = *launcher_consoles_state(m);
  // The first label that is neither null nor empty wins, in the order password_label,
  // password_label_alt, "Password".
  const char* label = (s.password_label && *s.password_label)           ? s.password_label
                      : (s.password_label_alt && *s.password_label_alt) ? s.password_label_alt
                                                                        : "Password";
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(C(th.text_dim), "%s", label);
  ImGui::SameLine(0, th.space_lg);
  if (s_pw_editing) {
    // The field leaves room for the two 84-pixel buttons (168) and the gap before each, but keeps
    // at least 80 pixels in a narrow panel.
    ImGui::SetNextItemWidth(std::max(80.0f, ImGui::GetContentRegionAvail().x - 168 - 2 * th.space_sm));
    ImGui::InputText("##pwedit", s_pw_buf, sizeof s_pw_buf);
    ImGui::SameLine(0, th.space_sm);
    if (ImGui::Button(T("Save"), ImVec2(84, 30))) {
      launcher_model_password_commit(m, s_pw_buf);
      s_pw_editing = false;
    }
    ImGui::SameLine(0, th.space_sm);
    if (ImGui::Button(T("Cancel"), ImVec2(84, 30))) s_pw_editing = false;
  } else {
    if (s.password_text[0])
      ImGui::TextUnformatted(s.password_text);
    else
      ImGui::TextColored(C(th.text_dim), "(Not set)");
    // The text before has ended its line, so the cursor is back at the line's start and cursor
    // plus remaining width is the right edge. Taking off 84 puts the button flush against it.
    ImGui::SameLine(ImGui::GetContentRegionAvail().x + ImGui::GetCursorPosX() - 84);
    if (ImGui::Button(T("Edit"), ImVec2(84, 30))) {
      // The buffer is filled once, on the click. Filling it in each frame would overwrite what the
      // user types.
      std::snprintf(s_pw_buf, sizeof s_pw_buf, "%s", s.password_text);
      s_pw_editing = true;
    }
  }
}

// Fits as many 300-pixel cards in a row as it can, from one up to the number of slots. Only a lone
// card may get narrower than 300, when the space itself is.
void memcard_card_layout(float available, float gap, int slots, int* per_row, float* width) {
  // A row of n cards has n - 1 gaps, so one gap is added to the space before dividing. With gap 8,
  // 620 gives 628 / 308, so 2 cards; 600 gives 608 / 308, so 1.
  int n = static_cast<int>((available + gap) / (300 + gap));
  n = std::clamp(n, 1, std::max(1, slots));
  *per_row = n;
  *width = n == 1 ? std::min(available, 300.0f) : 300.0f;
}

void draw_memcard_slot(LauncherModel* m, const LauncherTheme& th, int slot) {
  // Both slots have buttons with the same captions; the slot number in the ID stack keeps them
  // apart.
  ImGui::PushID(slot);
  // Zero counts as enabled here; only a negative setting means off.
  bool enabled = m->settings.MemcardEnabled[slot] >= 0;
  float w = ImGui::GetContentRegionAvail().x;
  ImVec2 at = ImGui::GetCursorPos();
  uint16_t mask = launcher_model_memcard_blocks_used(m, slot);
  int used = 0;
  // Counts the set bits of the 15 blocks: a mask of 0x0013 has bits 0, 1 and 4 set, so 3 blocks
  // are used.
  for (int b = 0; b < 15; ++b) used += (mask >> b) & 1;
  float ah = 108, aw = 108.0f * 37 / 41;
  // In fill mode the picture grows with the panel. Its height is limited by half the width at
  // 37:41 and by the height left after 110 pixels for the rest, then kept within 92 to 200. With w
  // 400 and 400 pixels of height, the limits are about 221 and 290, so it becomes 200.
  if (g_save_fill_h) {
    float t = std::min(w * 0.5f * 41 / 37, ImGui::GetContentRegionAvail().y - 110);
    ah = t < 92 ? 92 : std::min(t, 200.0f);
    aw = ah * 37 / 41;
  }
  if (has_pixels(g_memcard))
    ImGui::Image(tex_id(g_memcard), ImVec2(ah * g_memcard.width / g_memcard.height, ah));
  else
    ImGui::Dummy(ImVec2(aw, ah));
  float x1 = at.x + aw + 14;
  ImGui::SetCursorPos(ImVec2(x1, at.y));
  // The checkbox flips this copy, and the toggle call changes the model. The rest of the card
  // keeps using the value read at the start, so its colours follow in the next frame.
  bool on = enabled;
  if (ImGui::Checkbox(T("Enabled"), &on)) launcher_model_toggle_memcard(m, slot);
  views_log_item("Enabled");
  char name[40];
  const char* part = file_part(m->settings.MemcardPath[slot]);
  if (!*part)
    std::snprintf(name, sizeof name, "%s %d", T("Memory Card"), slot + 1);
  else
    std::snprintf(name, sizeof name, "%s", part);
  ImGui::SetCursorPos(ImVec2(x1, at.y + ImGui::GetFrameHeight() + 10));
  ImGui::TextColored(C(enabled ? th.accent : th.text_dim), "%s", name);
  views_log_item(name);
  ImGui::SetCursorPos(ImVec2(x1, at.y + ImGui::GetFrameHeight() + 10 + ImGui::GetTextLineHeight() + 6));
  ImGui::TextColored(C(th.text_dim), "%d / 15", used);
  ImGui::SetCursorPos(ImVec2(at.x, at.y + ah + 14));
  // Multiplying by the current alpha keeps a fade already set by the caller. A disabled card is
  // only dimmed to 40 percent: its Browse and New buttons still react.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (enabled ? 1.0f : 0.4f));
  // The 56 is the 14 gaps of 4 pixels between 15 squares. A width of 296 gives (296 - 56) / 15 =
  // 16 per square; from 326 on, the size stays at 18.
  float s = std::min((ImGui::GetContentRegionAvail().x - 56) / 15, 18.0f);
  // The draw list works in screen coordinates, unlike the window-relative positions above, and
  // doesn't move the cursor. The Dummy after the loop reserves the strip's space so the buttons
  // land below it.
  ImVec2 o = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (int i = 0; i < 15; ++i) {
    ImVec2 a(o.x + i * (s + 4), o.y), b(a.x + s, a.y + s);
    dl->AddRectFilled(a, b, U((mask >> i) & 1 ? th.accent : th.frame), 3);
    dl->AddRect(a, b, U(th.border), 3, 0, 1);
  }
  ImGui::Dummy(ImVec2(15 * s + 56, s));
  float bw = (ImGui::GetContentRegionAvail().x - th.space_sm) / 2;
  // In fill mode the gap takes the height left over except the 32 pixels of the buttons, which
  // pushes them to the bottom of the card.
  float gap = g_save_fill_h ? std::max(ImGui::GetContentRegionAvail().y - 32, 16.0f) : 16.0f;
  ImGui::Dummy(ImVec2(0, gap));
  // The callback captures the model pointer and the slot by value, so it doesn't depend on this
  // function's locals if it runs later. A null path leaves the setting alone.
  if (ImGui::Button(T("Browse"), ImVec2(bw, 32)))
    ui_pick_file(m, "Select memory card image", {"*.mcd", "*.mcr", "*.mc"}, "PS1 memory card (.mcd .mcr .mc)",
                 [m, slot](const char* path) {
                   if (path) launcher_model_set_memcard_path(m, slot, path);
                 });
  ImGui::SameLine(0, th.space_sm);
  if (ImGui::Button(T("New"), ImVec2(bw, 32))) {
    PickRequest r;
    r.mode = 1;
    r.title = "Create new memory card";
    r.patterns = {"*.mcd", "*.mcr", "*.mc"};
    r.filter_label = "PS1 memory card (.mcd)";
    r.on_done = [m, slot](const char* path) {
      if (path) launcher_model_new_memcard(m, slot, path);
    };
    ui_pick(m, std::move(r));
  }
  ImGui::PopStyleVar();
  ImGui::PopID();
}

void consoles_draw_memcards(LauncherModel* m, const LauncherTheme& th) {
  const int slots = 2;
  float g = th.space_sm, cw;
  int per_row;
  memcard_card_layout(ImGui::GetContentRegionAvail().x, g, slots, &per_row, &cw);
  // Filling needs both the caller's request and more than 180 pixels of height. The decision is
  // written back to g_save_fill_h because draw_memcard_slot reads it there to size its picture and
  // gap.
  bool fill = g_save_fill_h && ImGui::GetContentRegionAvail().y > 180;
  g_save_fill_h = fill;
  for (int i = 0; i < slots; ++i) {
    if (i == 1) {
      if (per_row >= 2)
        ImGui::SameLine(0, g);
      else
        ImGui::Dummy(ImVec2(0, g));
    }
    char outer[16], inner[16];
    std::snprintf(outer, sizeof outer, "mcc%d", i);
    std::snprintf(inner, sizeof inner, "mcp%d", i);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    // With fill, the outer child takes the remaining height and the inner one, with height 0,
    // fills it. Otherwise both grow with their content. The inner child carries the border in both
    // cases.
    if (fill) {
      imgui_compat::BeginChild(outer, ImVec2(cw, ImGui::GetContentRegionAvail().y), 0);
      bool vis = imgui_compat::BeginChild(inner, ImVec2(cw, 0), imgui_compat::ChildFlags_Border,
                                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
      if (vis) draw_memcard_slot(m, th, i);
      // ImGui needs an EndChild for each BeginChild even when that returned false, so only the
      // drawing depends on vis.
      imgui_compat::EndChild();
      imgui_compat::EndChild();
    } else {
      imgui_compat::BeginChild(outer, ImVec2(cw, 0), imgui_compat::ChildFlags_AutoResizeY);
      bool vis = imgui_compat::BeginChild(inner, ImVec2(cw, 0),
                                          imgui_compat::ChildFlags_Border | imgui_compat::ChildFlags_AutoResizeY);
      if (vis) draw_memcard_slot(m, th, i);
      imgui_compat::EndChild();
      imgui_compat::EndChild();
    }
    ImGui::PopStyleColor();
  }
  // Clears the request, so it holds for one drawing and the caller has to set it again.
  g_save_fill_h = false;
}

// Lays the card out from the cursor position at entry: a picture area of 88 by 112, a text and
// button column 12 pixels to its right, and the battery save below both. The port indexes
// tpak_info directly, so it must be from 0 to 3.
void pak_body_transfer(LauncherModel* m, const LauncherTheme* thp, int port) {
  const LauncherTheme& th = *thp;
  ImVec2 at = ImGui::GetCursorPos();
  float w = std::min(ImGui::GetContentRegionAvail().x, 420.0f), h = ImGui::GetTextLineHeight();
  if (has_pixels(g_tpak)) {
    // The smaller of the two ratios keeps the proportions and fits both sides: a picture of 176 by
    // 280 gives 0.5 and 0.4, so it is drawn at 70.4 by 112.
    float k = std::min(88.0f / g_tpak.width, 112.0f / g_tpak.height);
    ImGui::Image(tex_id(g_tpak), ImVec2(g_tpak.width * k, g_tpak.height * k));
  } else {
    ImGui::Dummy(ImVec2(88, 112));
  }
  float x1 = at.x + 88 + 12;
  ImGui::SetCursorPos(ImVec2(x1, at.y));
  const char* rom = m->settings.TpakRomPath[port];
  // The inspection result counts only while a cartridge path is set.
  bool cart = rom[0] != 0, valid = cart && launcher_consoles_state(m)->tpak_info_ok[port];
  // The cartridge info the host's inspector filled (152 bytes): label
  // char[48] at 0, title char[64] at 48, game id char[36] at 112, i32
  // colour at 148. Texts are cut at their field even without a terminator.
  const uint8_t* info = launcher_consoles_state(m)->tpak_info[port];
  // Copying into a string adds the terminator that a completely filled field lacks; the "%s"
  // formats below depend on it.
  auto field = [&](int off, int len) {
    const char* f = reinterpret_cast<const char*>(info + off);
    return std::string(f, strnlen(f, len));
  };
  // These strings have to live to the end of the function, since label, title and game_id point
  // into them.
  std::string label_s = field(0, 48), title_s = field(48, 64), id_s = field(112, 36);
  const char *label = label_s.c_str(), *title = title_s.c_str(), *game_id = id_s.c_str();
  int32_t colour = 0;
  // The info is a plain byte array, so the number is copied out rather than read through an
  // int32_t pointer, which would break the aliasing rules.
  std::memcpy(&colour, info + 148, 4);
  // Only colours 1 to 4 of an inspected cartridge pick their own icon; other values fall back to
  // icon 0, which also keeps the index in range.
  int icon = (valid && colour >= 1 && colour <= 4) ? colour : 0;
  if (has_pixels(g_cart[icon])) {
    float k = std::min(28.0f / g_cart[icon].width, 28.0f / g_cart[icon].height);
    ImGui::Image(tex_id(g_cart[icon]), ImVec2(g_cart[icon].width * k, g_cart[icon].height * k));
  } else {
    ImGui::Dummy(ImVec2(28, 28));
  }
  // The 100 is the picture area plus its gap (88 + 12), and the 32 makes room for the 28-pixel
  // icon and 4 pixels beside it. At w 420 the column is 320 wide and its texts 288.
  float c = std::max(80.0f, w - 100), tw = c - 32;
  char shown[128];
  ImGui::SetCursorPos(ImVec2(x1 + 32, at.y + 2));
  if (!cart) {
    ImGui::TextColored(C(th.text_dim), "%s", T("Empty"));
  } else {
    elide_left(valid && label[0] ? label : file_part(rom), tw, shown, sizeof shown);
    ImGui::TextColored(C(th.text), "%s", shown);
  }
  ImGui::SetCursorPos(ImVec2(x1 + 32, at.y + 2 + h + 4));
  char line[96];
  if (cart && valid && title[0]) {
    if (game_id[0])
      std::snprintf(line, sizeof line, "%s  \xC2\xB7  ID %s", title, game_id);
    else
      std::snprintf(line, sizeof line, "%s", title);
  } else {
    std::snprintf(line, sizeof line, "%s", cart ? "No save data" : "No cartridge");
  }
  elide_left(line, tw, shown, sizeof shown);
  ImGui::TextColored(C(th.text_dim), "%s", shown);
  views_log_item(shown);
  ImGui::SetCursorPos(ImVec2(x1, at.y + 48));
  if (ImGui::Button(T(cart ? "Change cartridge..." : "Insert cartridge..."), ImVec2(c, 28)))
    ui_pick_file(m, "Select Game Boy cartridge", {"*.gb", "*.gbc"}, "Game Boy cartridge (.gb .gbc)",
                 [m, port](const char* path) {
                   if (path) launcher_model_set_tpak_rom(m, port, path);
                 });
  // Without a cartridge there is nothing to remove and no save to choose. The cursor still moves
  // below the picture area, so whatever the caller draws next doesn't overlap the card.
  if (!cart) {
    ImGui::SetCursorPos(ImVec2(at.x, at.y + 112 + 10));
    return;
  }
  ImGui::SetCursorPos(ImVec2(x1, at.y + 80));
  if (ImGui::Button(T("Remove"), ImVec2(c, 26))) {
    launcher_model_clear_tpak(m, port);
    // The call flips the state, so it may run only when clearing has left the port off; on an
    // enabled port it would switch the pak off.
    if (!launcher_model_tpak_enabled(m, port)) launcher_model_toggle_tpak(m, port);  // the empty pak stays in
  }
  views_log_item("Remove");
  ImGui::SetCursorPos(ImVec2(at.x, at.y + 112 + 10));
  ImGui::TextColored(C(th.text_dim), "%s", T("Battery save"));
  char save[160];
  const char* sp = m->settings.TpakSavePath[port];
  // An empty save path stands for the default, which is why "Use default" stores an empty string.
  elide_left(sp[0] ? file_part(sp) : "Default (runtime chooses)", w, save, sizeof save);
  ImGui::TextUnformatted(save);
  views_log_item(save);
  float bw = (w - th.space_sm) / 2;
  if (ImGui::Button(T("Browse save..."), ImVec2(bw, 26)))
    ui_pick_file(m, "Select battery save", {"*.srm"}, "Game Boy battery save (.srm)", [m, port](const char* path) {
      if (path) launcher_model_set_tpak_save(m, port, path);
    });
  ImGui::SameLine(0, th.space_sm);
  if (ImGui::Button(T("Use default"), ImVec2(bw, 26))) launcher_model_set_tpak_save(m, port, "");
  views_log_item("Use default");
}

void consoles_draw_zapper(LauncherModel* m, const LauncherTheme& th) {
  const LauncherConsolesState& s = *launcher_consoles_state(m);
  ImGui::TextColored(C(th.accent), "ZAPPER (LIGHT GUN)");
  ImGui::Spacing();
  ImGui::TextColored(C(th.text_dim), "The mouse is the Zapper: move to aim, left-click to fire.");
  ImGui::Dummy(ImVec2(0, 4));
  // The checkboxes work on copies because the record is const here; the toggle calls make the
  // change.
  bool a = s.zapper_mouse, b = s.zapper_crosshair;
  if (ImGui::Checkbox("Mouse acts as the Zapper", &a)) launcher_model_toggle_zapper_mouse(m);
  views_log_item("Mouse acts as the Zapper");
  if (ImGui::Checkbox("Show crosshair (hides the OS cursor)", &b)) launcher_model_toggle_zapper_crosshair(m);
  views_log_item("Show crosshair (hides the OS cursor)");
}
