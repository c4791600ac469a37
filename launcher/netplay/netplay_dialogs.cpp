// The netplay parts of the launcher frame: the "Network Settings", "Join
// Lobby", "Join Direct" and "Ignored & Blocked" dialogs, the sign-in page,
// the footers of the lobby browser and the lobby room, and the header's
// name button. The actions live in netplay_ops; these only draw and call.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/netplay_ops.h"
#include "launcher/netplay/netplay_views.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/plain_text.h"
#include "launcher/ui/views_sections.h"

namespace {

using namespace plain_text;

// Opens the popup while its flag is set (centred, and `width` wide when it
// appears); closes it in the frame its flag is found clear. True while the
// contents are to be drawn (the caller ends the popup).
bool flag_modal(const char* name, bool flag, float width = 0) {
  // OpenPopup runs only while the popup is closed, and BeginPopupModal below can then draw it in
  // the same frame. Position and size apply to the next window begun, so they must be set before
  // that call. A width of 0 leaves the size to the automatic fit.
  if (flag && !ImGui::IsPopupOpen(name)) {
    ImGui::OpenPopup(name);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (width > 0) ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Appearing);
  }
  if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return false;
  // The flag was cleared outside the popup. The caller gets false and will not call EndPopup, so
  // this branch has to end the popup itself.
  if (!flag) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return false;
  }
  return true;
}

// BeginDisabled and EndDisabled must pair up, which holds because `enabled` does not change in
// between. The log receives the label as passed in, not the result of T(), so its entries do not
// depend on what T() returns.
bool button(const char* label, ImVec2 size, bool enabled = true) {
  if (!enabled) ImGui::BeginDisabled();
  bool hit = ImGui::Button(T(label), size);
  views_log_item(label);
  if (!enabled) ImGui::EndDisabled();
  return hit && enabled;
}

// Both join dialogs show this one error text; an empty one takes up no line.
void join_error_line(const LauncherModel* m, const LauncherTheme* th) {
  if (np_state(m).npx.join_error[0]) text(th->warn, np_state(m).npx.join_error);
}

// Both join dialogs share this password buffer. All of it is zeroed, not just the first byte, so
// no typed characters stay behind the terminator. The error goes too, or the next dialog opened
// would still show it.
void wipe_join_password(LauncherModel* m) {
  std::memset(np_state(m).npx.join_password, 0, sizeof np_state(m).npx.join_password);
  np_state(m).npx.join_error[0] = '\0';
}

// ImGui time in seconds at which the current wait for the browser began; 0 means no wait is
// running.
double s_signin_wait_since = 0;

}  // namespace

void draw_netplay_network_settings_modal(LauncherModel* m, const LauncherTheme* th) {
  if (!m || !th) return;
  LauncherNetplayPage& np = np_state(m).np;
  // Nothing in this function clears network_settings_open. While it stays set, flag_modal reopens
  // the popup in the next frame, so closing for good depends on the flag being cleared by the
  // cancel and save calls.
  if (!flag_modal("Network Settings", np.network_settings_open, 520)) return;
  text(th->text_dim, T("Lobby server URL"));
  ImGui::SetNextItemWidth(440);
  // The field edits np.lobby_server in place, which is why Cancel goes through
  // np_network_settings_cancel and does not merely close the popup.
  bool enter = ImGui::InputText("##lobby_server_url", np.lobby_server, sizeof np.lobby_server,
                                ImGuiInputTextFlags_EnterReturnsTrue);
  bool ok = np_lobby_url_ok(np.lobby_server);
  if (np.lobby_server[0] && !ok) text(th->warn, T("The address cannot hold control characters."));
  if (button("Cancel", ImVec2(120, 0))) {
    np_network_settings_cancel(m);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  bool save = button("Save", ImVec2(120, 0), ok);
  // Enter in the field takes the same route as the button. If np_network_settings_save returns
  // false the dialog stays open with the text as typed.
  if ((save || enter) && np_network_settings_save(m)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void draw_netplay_join_lobby_modal(LauncherModel* m, const LauncherTheme* th) {
  if (!m || !th) return;
  LauncherNetplayExtra& x = np_state(m).npx;
  if (!flag_modal("Join Lobby", x.join_password_open)) return;
  ImGui::SetNextItemWidth(320);
  ImGui::InputText(T("Password"), x.join_password, sizeof x.join_password, ImGuiInputTextFlags_Password);
  join_error_line(m, th);
  if (button("Cancel", ImVec2(120, 0))) {
    // The flag has to be cleared along with the popup, otherwise flag_modal would open it again in
    // the next frame.
    x.join_password_open = false;
    wipe_join_password(m);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // np_join_lobby_dialog runs only on a click. When it returns false the popup stays, and
  // join_error_line can show the reason in a later frame.
  if (button("Join", ImVec2(120, 0)) && np_join_lobby_dialog(m)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void draw_netplay_join_direct_modal(LauncherModel* m, const LauncherTheme* th) {
  if (!m || !th) return;
  LauncherNetplayPage& np = np_state(m).np;
  if (!flag_modal("Join Direct", np.join_direct_open)) return;
  wrapped(th->text,
          T("Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh \xE2\x80\x94 hosts "
            "announce via UDP broadcast). The host must create with LAN/Direct IP Only checked and keep the waiting "
            "room open. Use their LAN IP on the same network, or their Public IP with UDP port-forwarded to the host "
            "PC. Online (Orvel) lobbies: join from the server list instead."),
          460);
  ImGui::SetNextItemWidth(280);
  ImGui::InputText(T("Host IP"), np.join_host, sizeof np.join_host, ImGuiInputTextFlags_CharsNoBlank);
  ImGui::SetNextItemWidth(160);
  // CharsDecimal also lets through '.', '+', '-', '*' and '/', so the field remains text and is
  // not sure to hold a number.
  ImGui::InputText(T("Port"), np.join_port, sizeof np.join_port, ImGuiInputTextFlags_CharsDecimal);
  ImGui::SetNextItemWidth(280);
  ImGui::InputText(T("Password (optional)"), np_state(m).npx.join_password, sizeof np_state(m).npx.join_password,
                   ImGuiInputTextFlags_Password);
  join_error_line(m, th);
  if (button("Cancel", ImVec2(120, 0))) {
    // As in the Join Lobby dialog, flag, password and error are reset together, so neither dialog
    // inherits what was typed here.
    np.join_direct_open = false;
    wipe_join_password(m);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // The button is greyed out unless np_join_direct_allowed agrees, and a failed np_join_direct
  // keeps the dialog open for another try.
  if (button("Join Direct", ImVec2(140, 0), np_join_direct_allowed(m)) && np_join_direct(m))
    ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void draw_netplay_moderation_modal(LauncherModel* m, const LauncherTheme* th) {
  if (!m || !th) return;
  LauncherNetplayExtra& x = np_state(m).npx;
  if (!flag_modal("Ignored & Blocked", x.moderation_open, 520)) return;
  // The count is taken afresh in each frame, so a removal or an entry added elsewhere shows up
  // without further notice to this dialog.
  int n = recomp_moderation_count();
  if (n < 1) {
    text(th->text, T("Nobody is ignored or blocked."));
    text(th->text_dim, T("Right-click a player's name to add one."));
  } else {
    text(th->text_dim, T("Names are only labels -- the list follows the account, so renaming does not escape it."));
    if (ImGui::BeginTable("##mod_list", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
      ImGui::TableSetupColumn(T("Player"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
      ImGui::TableSetupColumn(T("State"), ImGuiTableColumnFlags_WidthFixed, 90);
      ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90);
      ImGui::TableHeadersRow();
      for (int i = 0; i < n; ++i) {
        // These sizes match the fields of ModerationEntry, so nothing is cut. The copies also mean
        // that the removal below gets strings of its own and not pointers into the table it is
        // changing.
        char key[40] = {}, name[64] = {};
        int level = 0;
        if (!recomp_moderation_get(i, key, sizeof key, name, sizeof name, &level)) continue;
        // Each row has a button labelled "Remove"; the row index on the ID stack is what tells
        // them apart.
        ImGui::PushID(i);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextUnformatted(name[0] ? shown(name, 96).c_str() : T("(unknown)"));
        ImGui::TableSetColumnIndex(1);
        if (level == 2)
          text(th->warn, T("Blocked"));
        else
          text(th->text_dim, T("Ignored"));
        ImGui::TableSetColumnIndex(2);
        // The click is kept and acted on after PopID, so that leaving the loop early cannot
        // unbalance the ID stack. The break still passes through EndTable.
        bool removed = button("Remove", ImVec2(84, 0));
        ImGui::PopID();
        if (removed) {
          // The list shrank under the loop: the rest is drawn next frame.
          recomp_moderation_set(key, name, 0);
          break;
        }
      }
      ImGui::EndTable();
    }
  }
  if (button("Close", ImVec2(120, 0))) {
    x.moderation_open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void draw_netplay_sign_in(LauncherModel* m, const LauncherTheme* th) {
  if (!np_active(m) || !th) return;
  // A true result ends the page for this frame. The wait time is cleared so that a later visit
  // starts its ten seconds from the beginning.
  if (np_sign_in_poll(m)) {
    s_signin_wait_since = 0;
    return;
  }
  RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
  void* u = t->user_data;
  // The callbacks are optional: without sign_in_state the page acts as in state 0, and without
  // start_sign_in the buttons do nothing.
  int state = t->sign_in_state ? t->sign_in_state(u) : 0;
  text(th->accent, T("SIGN IN"));
  wrapped(th->text,
          T("Signing in with Discord gives you a name that is yours across sessions and devices, on this server and "
            "any other that uses it."),
          640);
  wrapped(th->text_dim,
          T("Online play on this server needs an account. LAN and Direct IP do not \xE2\x80\x94 go back and pick "
            "those to play without signing in."),
          640);
  ImGui::Dummy(ImVec2(0, 16));
  if (state == 1) {
    double now = ImGui::GetTime();
    // Set only in the first frame of a wait, as later frames must not push the start forward. A
    // wait begun at 100.0 offers the retry once the clock passes 110.0.
    if (s_signin_wait_since <= 0) s_signin_wait_since = now;
    text(th->accent, T("Waiting for Discord\xE2\x80\xA6"));
    text(th->text_dim,
         T("Finish signing in on the page that opened in your browser. This screen will move on by itself."));
    if (now - s_signin_wait_since > 10.0) {
      text(th->text_dim, T("Still waiting. If the browser never opened, or you closed the page, start again:"));
      if (button("Retry Discord Sign In", ImVec2(240, 36))) {
        if (t->start_sign_in) t->start_sign_in(u);
        // Restarting the clock hides the retry button for another ten seconds, which keeps
        // repeated clicks from starting sign-in over and over.
        s_signin_wait_since = now;
      }
    }
  } else {
    // Any state other than 1 ends the wait, so the next attempt is timed from its own start.
    s_signin_wait_since = 0;
    if (button("Sign in with Discord", ImVec2(240, 40)) && t->start_sign_in) t->start_sign_in(u);
    if (state == 3) {
      const char* e = t->sign_in_error ? t->sign_in_error(u) : nullptr;
      // strnlen caps the callback's text at 256 bytes, and a null or empty message draws nothing.
      if (e && *e) wrapped(th->warn, std::string(e, strnlen(e, 256)).c_str(), 640);
    }
  }
  ImGui::Dummy(ImVec2(0, 20));
  if (button("Back", ImVec2(120, 34))) launcher_model_set_view(m, kViewNetplayMode);
}

void draw_netplay_name_button(LauncherModel* m, float x_right, float y) {
  if (!np_active(m)) return;
  const char* name = np_effective_name(m);
  std::string label = name[0] ? shown(name, 128) : std::string(T("Set player name"));
  // ImGui does not display what follows "##": a player shown as "Ann" gives "Ann##np_name" and the
  // button reads "Ann".
  label += "##np_name";
  // The position is relative to the window, unlike the screen positions used by the footers. With
  // x_right at 1000 the button runs from 714 to 884, leaving 110 for whatever stands at the right
  // edge and a gap of 6.
  ImGui::SetCursorPos(ImVec2(x_right - 110 - 170 - 6, y));
  if (ImGui::Button(label.c_str(), ImVec2(170, 34))) np_open_name_modal(m);
  // A fixed key is logged, so the entry stays the same whatever the player is called.
  views_log_item("##np_name");
}

void draw_netplay_footer(LauncherModel* m, const LauncherTheme* th, float x0, float y, float w) {
  if (!m || !th || !np_state(m).cap_netplay) return;
  // Read once, so caption, enabled state, tooltip and waiting count in this frame all describe the
  // same moment.
  NpAutomatch a = np_automatch_read(m);
  char caption[80];
  {
    char raw[80];
    np_automatch_caption(a, raw, sizeof raw);
    emoji_display(raw, caption, sizeof caption);
  }
  bool lan = np_state(m).np.mode == 1;
  // States 2 and 3 disable the button even where automatch is supported.
  bool automatch_ok = a.supported && a.state != 2 && a.state != 3;
  // Both tooltip helpers ask about the last item drawn, so they must be called directly after
  // their button or menu row. This one also answers for a disabled item, which is when the player
  // most needs an explanation.
  auto automatch_tip = [&] {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s", T(np_automatch_tooltip(m, a)));
  };
  auto refresh_tip = [] {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Reload server lobbies and rescan LAN/Direct IP"));
  };
  // The left buttons end at x0 + 500 and the right one is 190 wide, so at 708 a gap of 18 remains
  // between them. Anything narrower gets a single button with the same actions in a menu.
  if (w < 708) {
    ImGui::SetCursorScreenPos(ImVec2(x0, y));
    if (ImGui::Button(T("Actions##np_footer"), ImVec2(160, 46))) ImGui::OpenPopup("##netplay_footer_menu");
    views_log_item("Actions##np_footer");
    if (ImGui::BeginPopup("##netplay_footer_menu")) {
      imgui_compat::BeginChild("##np_footer_scroll", ImVec2(220, 168), 0, ImGuiWindowFlags_AlwaysVerticalScrollbar);
      if (ImGui::Selectable(T("Host Lobby"))) np_footer_host_lobby(m);
      if (ImGui::Selectable(T("Network Settings"))) np_footer_network_settings(m);
      if (ImGui::Selectable(T("Refresh"))) np_footer_refresh(m);
      refresh_tip();
      if (lan) {
        // Only the flag is set here; draw_netplay_join_direct_modal opens the popup when it finds
        // it.
        if (ImGui::Selectable(T("Join Direct"))) np_state(m).np.join_direct_open = true;
      } else {
        if (ImGui::Selectable(caption, false, automatch_ok ? 0 : ImGuiSelectableFlags_Disabled))
          np_footer_automatch(m);
        automatch_tip();
      }
      // ImGui wants EndChild whatever BeginChild returned, whereas EndPopup belongs inside the
      // successful BeginPopup.
      imgui_compat::EndChild();
      ImGui::EndPopup();
    }
    return;
  }
  ImGui::SetCursorScreenPos(ImVec2(x0, y));
  if (neon_cta("##np_host", T("Host Lobby"), 190, 46, true, false)) np_footer_host_lobby(m);
  views_log_item("##np_host");
  ImGui::SetCursorScreenPos(ImVec2(x0 + 200, y));
  if (button("Network Settings", ImVec2(170, 46))) np_footer_network_settings(m);
  ImGui::SetCursorScreenPos(ImVec2(x0 + 380, y));
  if (button("Refresh", ImVec2(120, 46))) np_footer_refresh(m);
  refresh_tip();
  ImGui::SetCursorScreenPos(ImVec2(x0 + w - 190, y));
  // Join Direct and automatch share the right-hand slot. LAN mode returns here, so it draws
  // neither the automatch button nor the waiting count.
  if (lan) {
    if (button("Join Direct", ImVec2(190, 46))) np_state(m).np.join_direct_open = true;
    return;
  }
  if (neon_cta("##np_automatch", caption, 190, 46, automatch_ok, false)) np_footer_automatch(m);
  views_log_item("##np_automatch");
  automatch_tip();
  if (a.state == 1) {
    char line[32];
    std::snprintf(line, sizeof line, "%d waiting", a.waiting);
    float tw = ImGui::CalcTextSize(line).x;
    // Centres the count 2 pixels below the button: a text 70 wide is moved in by (190 - 70) / 2 =
    // 60.
    ImGui::SetCursorScreenPos(ImVec2(x0 + w - 190 + (190 - tw) * 0.5f, y + 46 + 2));
    text(th->text_dim, line);
  }
}

void draw_lobby_footer(LauncherModel* m, const LauncherTheme* th, float x0, float y, float w) {
  if (!np_active(m) || !th) return;
  LobbySnapshot snap;
  np_lobby_snapshot(m, &snap);
  ImGui::SetCursorScreenPos(ImVec2(x0, y));
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
  bool leave = button("Leave Lobby", ImVec2(150, 46));
  // The four colours are popped before the click is handled, so the early return below leaves the
  // style stack balanced.
  ImGui::PopStyleColor(4);
  if (leave) {
    np_leave_lobby(m);
    // The snapshot was taken before leaving, so the rest of the footer would be drawn for a lobby
    // the player has just asked to leave.
    return;
  }
  ImGui::SetCursorScreenPos(ImVec2(x0 + 150 + 10, y));
  if (button(snap.is_host ? "Settings" : "Room Info", ImVec2(130, 46))) {
    g_lobby_settings_synced = false;
    np_state(m).np.room_info_open = true;
  }
  if (imgui_compat::IsItemHoveredDelayed())
    ImGui::SetTooltip("%s", snap.is_host ? T("Room address, match settings, and the mod plan")
                                         : T("Room address and the settings the host chose"));
  float px = x0 + w - 210;
  if (!snap.is_host) {
    ImGui::SetCursorScreenPos(ImVec2(px, y + (46 - ImGui::GetTextLineHeight()) * 0.5f));
    text(th->text_dim, T("Waiting for the host to start\xE2\x80\xA6"));
    return;
  }
  // 0 lets the match start, 1 means another player is needed, and other values are shown as
  // waiting for mods. The same value drives the button and its tooltip, so the two agree.
  int block = np_lobby_play_block(snap);
  ImGui::SetCursorScreenPos(ImVec2(px, y));
  if (neon_cta("##lobby_play", T("PLAY"), 210, 46, block == 0, true)) np_lobby_start_match(m, ImGui::GetTime());
  views_log_item("##lobby_play");
  // The button is disabled just when there is a reason to show, so the hover test has to accept
  // disabled items.
  if (block != 0 && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", block == 1 ? T("Waiting for another player to join")
                                       : T("Waiting for every player to install this lobby's mods"));
}
