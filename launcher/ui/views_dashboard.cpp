// The dashboard (view 0): the game panel with its box art, verdict, browse
// buttons, MSU-1 offer and battery-save row, the player cards with their
// source lists, and the layout that places them and the other consoles'
// panels by width.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/file_picker.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/save_note.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/view_helpers.h"
#include "launcher/ui/views_sections.h"

using namespace launcher_view;

// Redraws the dashboard from the model each frame, holding little state of its own. draw_dashboard
// looks up the profile's panels, picks one of three layouts by width and by whether a save panel
// exists, then calls each panel's draw function with just the model and theme. What a panel must
// know about the layout therefore travels through flags such as this one, which has to be set
// before the game panel is drawn. Clicks go to launcher_model_* and launcher_binds_* calls, and
// later draws show the result. One-shot focus flags move the keyboard to a button just after it is
// submitted.
static bool g_game_fill_h = false;
// Read by the save panel of other consoles: fill the rest of its column.
bool g_save_fill_h = false;

// ---------------------------------------------------------------- save row

void draw_save_row(LauncherModel* m, const LauncherTheme& th) {
  // The game password line, where the console's module keeps one.
  if (launcher_extensions_draw_part(m, &th, LauncherPart::password, 0)) {
    // A console with a password line but no battery save ends here; the small gap is added only
    // when the save row follows.
    if (!m->has_save_path) return;
    ImGui::Dummy(ImVec2(0, 4));
  }
  if (!m->has_save_path) return;
  // Only looked at, never opened: a FIFO in its place must not stall the UI.
  std::string problem = save_file_problem(m->save_path);
  // The reason is recognised by its exact text, so this literal must stay equal to what
  // save_file_problem returns for an absent file.
  bool missing = problem == "no save yet";
  // Not a byte count: 0 stands for a readable save and -1 for one that is absent or has a problem.
  // Only its sign is used, to enable or disable Clear.
  long size = problem.empty() ? 0 : -1;
  bool cut_problem = false;  // the reason did not fit the row: it follows in full
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(C(th.text_dim), "%s", T("Save"));
  ImGui::SameLine(76);
  if (missing) {
    ImGui::TextColored(C(th.text_dim), "no save yet");
  } else if (!problem.empty()) {
    // Room for the text is what remains after the two 84-wide buttons (168), the space_sm between
    // them and a space_md before them. With 300 px left, a space_sm of 8 and a space_md of 16,
    // that is 108 px.
    float d = ImGui::GetContentRegionAvail().x - (th.space_sm + 168) - th.space_md;
    // A reason too long for the row follows below it in full; the row
    // then points there rather than show the reason cut.
    cut_problem = ImGui::CalcTextSize(problem.c_str()).x > d;
    const char* shown = cut_problem ? T("see below") : problem.c_str();
    // When even the pointer text is too wide, the row shows nothing here rather than run under the
    // buttons; the full reason is still printed below.
    if (cut_problem && ImGui::CalcTextSize(shown).x > d) shown = "";
    ImGui::TextColored(C(th.warn), "%s", shown);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s: %s", m->save_path, problem.c_str());
    views_log_item((std::string("save_row: ") + shown).c_str());
  } else {
    const char* nm = m->save_path;
    // Keeps the part after the last separator of either kind, so "saves/a.srm" and "saves\a.srm"
    // both give "a.srm". A path without separators is shown whole.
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
  // The text item has ended its line, so the cursor is back at the line start and the sum gives
  // the right edge less the two buttons. With 376 px available, the cursor at 12 and a space_sm of
  // 8, Import starts at 212. The max below keeps it from starting left of the line in a narrow
  // panel.
  float bx = ImGui::GetContentRegionAvail().x + ImGui::GetCursorPosX() - 168 - th.space_sm;
  ImGui::SameLine(std::max(bx, ImGui::GetCursorPosX()));
  if (ImGui::Button("Import", ImVec2(84, 30)))
  {
    PickRequest r = save_import_request(m);
    // The callback keeps the model pointer, so the model must live until the pick is done. A null
    // path imports nothing and leaves the focus alone.
    r.on_done = [m](const char* path) {
      // A file refused leaves the keyboard on Import, to pick another.
      if (path && !launcher_model_import_sram(m, path)) s_import_focus_due = true;
    };
    ui_pick(m, std::move(r));
  }
  views_log_item("Import");
  // Must stay right behind the Import button, because the focus goes to the last item submitted.
  // The flag is cleared first, so one refusal moves the keyboard once and not on every frame.
  if (s_import_focus_due) {
    s_import_focus_due = false;
    imgui_compat::NavFocusLastItem();
  }
  ImGui::SameLine(0, th.space_sm);
  // Both an absent and an unreadable save disable Clear, since neither can be backed up first.
  if (size < 0) ImGui::BeginDisabled();
  // Clearing asks first; the model keeps a backup and names it in the
  // status line.
  static const char kConfirm[] = "Clear the battery save?###clear_save";
  // ImGui takes the popup's identity from the part after ###, so the visible title can change
  // without breaking the link. OpenPopup and BeginPopupModal must be called at the same ID level,
  // which is why no PushID stands between them.
  if (ImGui::Button(T("Clear"), ImVec2(84, 30))) ImGui::OpenPopup(kConfirm);
  views_log_item("Clear");
  if (size < 0) ImGui::EndDisabled();
  // A disabled item normally reports no hover; the flag lifts that, so the tooltip can say why
  // Clear is off. It has to be asked before another item is submitted.
  if (size < 0 && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", missing ? T("There is no save to clear yet.")
                                    : T("The save cannot be read, so no backup of it can be made: it is left as it is."));
  // Centred only when the popup appears, so a user who drags it is not pulled back on the next
  // frame.
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (ImGui::BeginPopupModal(kConfirm, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    views_log_item("clear_save_modal");
    // The window sizes itself to its content, so the text needs a fixed wrap width; wrapping at
    // the window edge would make each depend on the other. TextWrapped respects a wrap position
    // already pushed.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 440);
    ImGui::TextWrapped("%s", T("The game will start without its saved progress. A copy of the save is kept beside "
                               "it as a backup, and older backups stay as they are."));
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 10));
    if (ImGui::Button(T("Clear Save"), ImVec2(140, 32))) {
      // The popup closes whether or not the clear succeeded.
      launcher_model_clear_sram(m);
      ImGui::CloseCurrentPopup();
    }
    views_log_item("Clear Save");
    ImGui::SameLine();
    // ImGui does not close a modal on Escape by itself, so the key is read here and treated as
    // Cancel. The false turns key repeat off.
    if (ImGui::Button(T("Cancel"), ImVec2(100, 32)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
      ImGui::CloseCurrentPopup();
    views_log_item("clear_save_cancel");
    ImGui::EndPopup();
  }
  if (cut_problem) {
    // TextColored does not wrap on its own; position 0 wraps it at the right edge of the window.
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

// ---------------------------------------------------------------- game panel

void draw_game_panel(LauncherModel* m, const LauncherTheme& th, bool fill) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, C(th.panel));
  // Height 0 means the rest of the parent without AutoResizeY and the content's height with it, so
  // the flag alone decides whether the panel fills its column. NavFlattened lets keyboard
  // navigation pass in and out of the child.
  bool vis = imgui_compat::BeginChild("game", ImVec2(0, fill ? 0 : 0),
                                      imgui_compat::ChildFlags_Border | imgui_compat::ChildFlags_NavFlattened |
                                          (fill ? 0 : imgui_compat::ChildFlags_AutoResizeY));
  // BeginChild has already used the colour; popping it here keeps it from tinting children opened
  // inside the panel.
  ImGui::PopStyleColor();
  if (vis) {
    float W = ImGui::GetContentRegionAvail().x;
    // Rows the model alone does not tell about: the picker note with its
    // second button, and the status line.
    float extra = 0;
    // The picture is drawn first but sized by what must fit beneath it, so these rows are counted
    // ahead. The test must match the one that picks the picker note below. With both rows shown
    // and 20 px text lines, the picture gives up 62 + 40 = 102 px.
    if (g_native_picker_failed || !launcher_native_file_picker_available()) extra += 62;
    if (m->status_text[0]) extra += 2 * ImGui::GetTextLineHeightWithSpacing();
    float P = game_picture_height(ImGui::GetContentRegionAvail().y - extra, m);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (g_boxart.id && g_boxart.width > 0 && g_boxart.height > 0) {
      float w;
      // P goes in by address as the height wanted and the helper can change it, so the corners and
      // the Dummy must use it only after this call.
      game_art_size(g_boxart.width, g_boxart.height, W, &P, &w);
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (W - w) / 2);
      ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + w, a.y + P);
      dl->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(g_boxart.id)), a, b, ImVec2(0, 0),
                          ImVec2(1, 1), IM_COL32_WHITE, 4);
      dl->AddRect(a, b, U(th.border), 4);
      // Draw list calls take no room in the layout; the Dummy reserves the picture's area so the
      // next rows start below it.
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
      // The three tabs start at 0.2, 0.44 and 0.68 of the body's width and are 0.12 wide. The last
      // ends at 0.8, which leaves the same margin on both sides. They stick out above the body by
      // 0.05 of its height.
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
      // The mark is counted as one text line high and wide, then a gap of 6, then the text. With
      // 20 px lines and 120 px of text that is 146, so a 376 px panel indents by 115. Text wider
      // than the panel starts at the left edge.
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
      // Disc-based profiles get no Region row; they show the verdict block above instead of the
      // status line.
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
    // Patterns, count and filter text are passed together or not at all: a profile with a pattern
    // pointer but a count of 0 hands the picker no filter.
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
    // Cleared even when a game can already start, so an old request cannot seize the keyboard on
    // some later frame.
    s_browse_focus_due = false;
    views_log_item("browse");
    // Without a desktop picker the button above opens the built-in browser:
    // one button, and a line that says which browser it opens.
    const char* note = nullptr;
    // A picker that failed to run is reported ahead of one that is not installed, so at most one
    // note appears.
    if (g_native_picker_failed)
      note = "The desktop file picker could not run: Browse opens the built-in browser.";
    else if (!launcher_native_file_picker_available())
      note = "No desktop file picker (zenity/kdialog) found: Browse opens the built-in browser.";
    if (note) {
      ImGui::PushStyleColor(ImGuiCol_Text, C(th.text_dim));
      ImGui::TextWrapped("%s", T(note));
      ImGui::PopStyleColor();
      views_log_item("picker_note");
    }
    if (m->status_text[0]) {
      // Notices take the ok colour; any other status text is shown as a warning.
      ImGui::PushStyleColor(ImGuiCol_Text, C(launcher_model_status_is_notice(m) ? th.ok : th.warn));
      ImGui::TextWrapped("%s", m->status_text);
      ImGui::PopStyleColor();
    }
    if (m->msu1_patch_offered) {
      ImGui::Dummy(ImVec2(0, 10));
      ImGui::PushStyleColor(ImGuiCol_ChildBg, C(th.panel_raised));
      ImGui::PushStyleColor(ImGuiCol_Border, C(th.warn));
      // EndChild is called below even when this returns false, as ImGui requires. Both pushed
      // colours apply to this block only and are popped before its content.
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
    // The same two conditions under which draw_save_row has something to show, so the dividing
    // line is not drawn above an empty row.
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
  // Source holds 0 for the first entry, 1 for the keyboard and 2 for a gamepad; p counts players
  // from 0.
  const LauncherSettings& s = m->settings;
  const char* pid = m->profile && m->profile->id ? m->profile->id : "";
  // Without a profile the id is an empty string, so all three are false and no console-specific
  // step runs.
  bool psx = std::strcmp(pid, "psx") == 0, snes = std::strcmp(pid, "snes") == 0, n64 = std::strcmp(pid, "n64") == 0;
  if (ImGui::Selectable(T(m->source_zero_label ? m->source_zero_label : "None"), s.Source[p] == 0)) {
    launcher_model_set_source(m, p, 0, 0, nullptr, nullptr);
    if (psx) launcher_binds_refresh(m);
  }
  // With mouse support the first player gets two keyboard rows. Both mean source 1, so MouseSource
  // tells which one is marked. Other players get the plain Keyboard row.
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
      // PadSlot stores the instance id plus one, which leaves 0 free to mean no slot: instance 3
      // matches slot 4. Only with slot 0 does the GUID decide, and an empty GUID matches nothing.
      bool sel = s.Source[p] == 2 && (s.PadSlot[p] != 0 ? s.PadSlot[p] == g.instance_id + 1
                                                         : (s.Guid[p][0] && std::strcmp(s.Guid[p], g.guid) == 0));
      // Two controllers can report the same name; the pushed index keeps their ImGui ids apart.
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
    // Picking the entry already in use does nothing, so the pad profile is not applied again over
    // the current binds.
    if (ImGui::Selectable(shown, e.selected) && !e.selected) {
      // The order matters: the source is set first, then the pad profile for that player, and the
      // binds are refreshed last so that they reflect both.
      launcher_model_set_source(m, p, 2, e.instance_id, e.name.c_str(), e.guid.c_str());
      if (psx) launcher_binds_apply_psx_pad_profile(m, p);
      // This call numbers players from 1, unlike the PSX one above it.
      if (snes) launcher_binds_apply_snes_pad_profile(m, p + 1);
      if (psx || snes || n64) launcher_binds_refresh(m);
    }
    if (e.disabled) ImGui::EndDisabled();
    ImGui::PopID();
  }
}

// Draws one player's card of width w: picture, mode buttons, source list, Configure with the
// connection state, then optional notes and the pak picker. p indexes the per-player settings
// directly; panel_controller_draw keeps it within 0 to 7.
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
  // Applies only to profiles with an analog picture; others keep the general one. The digital
  // picture is used for mode 2, and for a keyboard when the profile lists no modes of its own.
  // With its own list, a keyboard follows the chosen mode like a pad.
  if (pr && pr->pad_image_analog)
    tex = (keyboard && !mode_list) || m->settings.PadMode[p] == 2 ? &g_pad_digital : &g_pad_analog;
  float pw = 120, ph = 78;
  if (tex->id && tex->width > 0 && tex->height > 0) {
    // The smaller ratio keeps the shape within 120 by 78. A 240 by 200 picture scales by 0.39 to
    // about 94 by 78; a 60 by 39 one is doubled.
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
    // The offsets are fixed within the default 120 by 78 box, the same size the centring above and
    // the Dummy below use.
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
    // Buttons share the width left after the 4 px gaps: for 300 px, two get 148 each and three
    // about 97.
    float bw = (A - 4.0f * (count - 1)) / count;
    for (int i = 0; i < count; ++i) {
      if (i) ImGui::SameLine(0, 4);
      ImGui::PushID(i);
      bool cur = m->settings.PadMode[p] == modes[i].id;
      // With the default pair, a keyboard cannot choose Analog. The choice is left open when the
      // profile supplies its own modes. Both this and cur are fixed before the button is drawn, so
      // the disable and enable calls stay paired even when a click changes the mode.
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
  // The 18 is the 10 px dot plus the 8 px gap before the text. With a half of 146 and 70 px of
  // text, the pair is indented by 29. Vertically it is centred on the 32 px button beside it.
  ImGui::SetCursorPos(ImVec2(cp.x + std::max(0.0f, (half - (tw + 18)) / 2), cp.y + (32 - ImGui::GetTextLineHeight()) / 2));
  ImVec2 sp = ImGui::GetCursorScreenPos();
  ImVec2 c(sp.x + 5, sp.y + ImGui::GetTextLineHeight() / 2);
  const LauncherRgba& colr = st == kPlayerConnected ? th.ok : st == kPlayerDisconnected ? th.warn : th.text_dim;
  // Connected is a filled dot and the other states a ring, so the state can be told without
  // relying on colour.
  if (st == kPlayerConnected)
    ImGui::GetWindowDrawList()->AddCircleFilled(c, 5, U(colr));
  else
    ImGui::GetWindowDrawList()->AddCircle(c, 5, U(colr), 0, 1.5f);
  ImGui::Dummy(ImVec2(10, ImGui::GetTextLineHeight()));
  ImGui::SameLine(0, 8);
  ImGui::TextColored(C(colr), "%s", text);
  std::string unused = pad_unused_note(m, p, g_pads, g_pad_count);
  if (!unused.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, C(th.warn));
    ImGui::TextWrapped("%s", unused.c_str());
    ImGui::PopStyleColor();
    views_log_item("pad_unused");
  }
  // Ports and players pair up by index: with two pak ports, only the first two cards get the
  // picker.
  if (p < launcher_model_pak_ports(m)) {
    ImGui::Dummy(ImVec2(0, 6));
    pak_kind_picker(m, p, A);
  }
  ImGui::PopID();
  imgui_compat::EndChild();
}

void panel_controller_draw(LauncherModel* m, const LauncherTheme* t) {
  if (m->hide_controller_panel) return;
  // At least one card is drawn and at most eight, whatever count the model returns.
  int n = std::clamp(launcher_model_visible_player_count(m), 1, 8);
  float g = t->space_md, W = ImGui::GetContentRegionAvail().x, w;
  // The helper gives the cards per row and, through w, the width of each. With five players and
  // two per row, cards 2 and 4 start new rows because i % k is 0 there.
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
    // The wrapper is transparent, so only the card's own background shows; SameLine then places
    // the next wrapper beside it as one item.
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
  // A null result means the panel is left out, either because its predicate refused it or because
  // the lookup found none. The layouts below test for null before drawing.
  const LauncherPanel* ident = avail_identity(m) ? find_composed(list, "identity", m) : nullptr;
  const LauncherPanel* save = avail_save(m) ? find_composed(list, "save", m) : nullptr;
  float gap = th->space_md;
  auto gap_then = [&](const LauncherPanel* p) {
    if (!p) return;
    ImGui::Dummy(ImVec2(0, gap));
    p->draw(m, th);
  };
  // Makes the layout's column windows transparent. It stays pushed until the last line, so an
  // early return added between them would leave ImGui's colour stack unbalanced.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  if (!dashboard_is_wide(width)) {
    // The flag outlives the frame, so each layout that draws the game panel sets it again;
    // otherwise a window made narrow would keep the fill of the wide one.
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
      // Without a save panel the game column takes the full remaining height and its panel
      // stretches to match.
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
    // Measured before either column is submitted, while the whole remaining height is still
    // available.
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
      // For one or two players the right column scrolls as a whole. With more, the cards scroll in
      // a window of their own, so the panels after them stay outside that scrolling.
      if (players <= 2) {
        imgui_compat::BeginChild("dash_r", ImVec2(0, 0), imgui_compat::ChildFlags_NavFlattened);
        ctrl->draw(m, th);
        gap_then(tpak);
        gap_then(ident);
        gap_then(save);
        imgui_compat::EndChild();
      } else {
        imgui_compat::BeginChild("dash_r", ImVec2(0, std::max(80.0f, H)), 0, ImGuiWindowFlags_NoScrollbar);
        // Holds back 300 px and a gap for what follows the cards: with 700 px available and a gap
        // of 16, the cards get 384. They never get less than 100.
        imgui_compat::BeginChild("dash_ctrl", ImVec2(0, std::max(100.0f, ImGui::GetContentRegionAvail().y - 300 - gap)), 0);
        ctrl->draw(m, th);
        imgui_compat::EndChild();
        gap_then(tpak);
        gap_then(ident);
        // Raised only around this one draw, so the save panel keeps its natural height in the
        // other layouts.
        g_save_fill_h = true;
        gap_then(save);
        g_save_fill_h = false;
        imgui_compat::EndChild();
      }
    }
  }
  ImGui::PopStyleColor();
}
