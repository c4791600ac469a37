// The launcher's frame: the backdrop, the header with its page buttons or
// Back, the body by view, the footer with PLAY, and the keyboard's way
// between them from frame to frame.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/view_helpers.h"
#include "launcher/ui/views_sections.h"

using namespace launcher_view;

// Frame-to-frame facts of the keyboard's way through the views, taken at
// the start of each frame (draw_ui).
bool s_browse_focus_due = false;  // the keyboard goes to Browse, with its ring
bool s_page_focus_due = false;    // the page's first control takes the keyboard
bool s_import_focus_due = false;  // Import takes the keyboard back (a save refused)

void page_first_control() {
  if (!s_page_focus_due) return;
  s_page_focus_due = false;
  imgui_compat::NavFocusLastItem();
}

namespace {
int s_last_view = -1;                  // the page drawn in the frame before
bool s_popup_open_last_frame = false;  // a dropdown or dialog was open
bool s_modal_open_last_frame = false;  // a dialog was open during the frame
bool s_could_launch = false;           // PLAY was allowed
bool s_play_focus_due = false;         // the keyboard goes to PLAY this frame

void image_fit(const LauncherTexture& t, float bw, float bh) {
  float w, h;
  if (t.id == 0 || t.width <= 0 || t.height <= 0) {
    ImGui::Dummy(ImVec2(bw, bh));
    return;
  }
  image_fit_size(t.width, t.height, bw, bh, &w, &h);
  ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id)), ImVec2(w, h));
}

}  // namespace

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
    s_play_focus_due = ((can && !s_could_launch) || (s_modal_open_last_frame && !modal_at_start)) && !s_import_focus_due;
    s_browse_focus_due = appearing && !can;
    if (appearing) s_last_view = -1;
    bool page = m->view == kViewSettings || m->view == kViewController;
    s_page_focus_due = page && (appearing || m->view != s_last_view);
    // A capture or an Auto Map belongs to the page that armed it: leaving
    // the page (Back clicked while it waits) ends it.
    if (s_last_view >= 0 && m->view != s_last_view) {
      s_automap_i = s_automap_player = -1;
      launcher_model_cancel_capture(m);
      launcher_model_cancel_hk_capture(m);
      launcher_model_cancel_camera_capture(m);
    }
    s_last_view = m->view;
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
    views_log_item("< Back");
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
    case kViewCredits:
      draw_credits(m, thp);
      break;
    case kViewMods:
      draw_rom_patch(m, thp);
      break;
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
