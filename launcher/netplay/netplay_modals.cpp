// The netplay modals: Host Lobby, Player Name, Report Message, Automatch.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/launcher_extension.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/netplay_ops.h"
#include "launcher/netplay/udp_probe.h"
#include "launcher/netplay/netplay_views.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/plain_text.h"

void np_draw_country_flag(const LauncherTheme* th, int code);

namespace {

using namespace plain_text;
// Opens the popup on the first frame `requested` is set and draws it on the following frames for
// as long as ImGui holds it open. True obliges the caller to call EndPopup; false means it must
// not. A caller that wants the dialog gone has to do two things: clear its request flag and call
// CloseCurrentPopup. With the flag left set the popup would reopen on the next frame, and with
// just the flag cleared it would stay on screen. A width of 0 leaves the size to ImGui.
bool open_modal(const char* name, bool requested, float width = 0) {
  if (requested && !ImGui::IsPopupOpen(name)) {
    ImGui::OpenPopup(name);
    // The 0.5, 0.5 pivot puts the window's middle, not its corner, on the centre of the viewport.
    // Position and size are set just when the popup opens, so a later drag by the user is left
    // alone.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (width > 0) ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Appearing);
  }
  return ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

// Result text of the last failed host_create, drawn at the bottom of the Host Lobby modal. The
// modal empties it on Cancel and on frames where it isn't shown, so an old failure doesn't greet
// the next opening.
char s_host_create_status[160];

// One choice in the report dialog: `code` is handed to report_messages, while `label` is the
// translated text shown to the user.
struct Reason {
  const char* code;
  const char* label;
};
// `report_reason` in the model is an index into this table, so reordering rows changes what a
// stored index means. The report modal repeats the size as its limits 6 and 7; a new row needs
// those changed too.
const Reason kReasons[7] = {{"harassment", "Harassment"},         {"hate_speech", "Hate speech"},
                            {"threats", "Threats"},               {"sexual_content", "Sexual content"},
                            {"spam", "Spam"},                     {"cheating_claim", "Cheating claim"},
                            {"other", "Something else"}};

}  // namespace

// Decides whether the Create Lobby button is enabled: a valid port, a real address and an accepted
// disc must all be present.
bool np_host_create_allowed(const LauncherModel* m) {
  if (!m) return false;
  if (!np_port_text_ok(np_state(m).np.host_port)) return false;
  const char* ip = np_state(m).np.host_address;
  // The address field can hold placeholder words instead of an address. np_refresh_host_ip writes
  // "Unavailable" there when it finds none, and such text must not be built into an endpoint.
  if (!*ip || std::strcmp(ip, "Unavailable") == 0 || std::strcmp(ip, "Detecting...") == 0) return false;
  return launcher_model_netplay_disc_ok(m);
}

// Turns the Host Lobby form into a create_lobby call. Failures with a message return early and
// leave the modal open for another try; success stores what was really used, saves it and closes
// the popup. It must run between open_modal and EndPopup because it calls CloseCurrentPopup, and
// netplay must be active because the callback table is used without a null test.
static void host_create(LauncherModel* m) {
  RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
  void* u = t->user_data;
  LauncherNetplayPage& np = np_state(m).np;
  bool lan = np.host_lan_mode;
  // A nonzero answer means the name is refused. An empty lobby name skips the check, since the
  // fallback "Netplay Lobby" is used for it further down.
  if (t->check_player_name && np.lobby_name[0] && t->check_player_name(u, np.lobby_name) != 0) {
    put(np_state(m).npx.host_error, "That lobby name can't be used. Please rename the lobby.");
    return;
  }
  if (!t->create_lobby) return;
  // Just an online lobby needs the lobby server, so LAN hosting doesn't start a connection here.
  if (!lan) np_connect_and_list(m);
  char endpoint[96];
  std::snprintf(endpoint, sizeof endpoint, "%s:%s", np.host_address[0] ? np.host_address : "127.0.0.1",
                np.host_port[0] ? np.host_port : "7777");
  // From here on the port comes from the parsed endpoint, which already includes the 7777
  // fallback. `port_text` keeps this requested port for the messages, even if the endpoint moves
  // to another one.
  int port = launcher_endpoint_port(endpoint);
  char port_text[16];
  std::snprintf(port_text, sizeof port_text, "%d", port);
  // An online lobby may move to another free port, and the endpoint is rewritten to match. A LAN
  // lobby keeps the port the user chose and fails if it is taken, because direct guests enter the
  // host's port by hand.
  if (!lan) {
    int free_port = launcher_udp_find_free_port(port, 32);
    if (free_port < 0 || (free_port != port && launcher_endpoint_set_port(endpoint, sizeof endpoint, free_port) != 0)) {
      std::snprintf(s_host_create_status, sizeof s_host_create_status, "No free UDP port near %s. Try again.", port_text);
      return;
    }
  } else if (!launcher_udp_port_available(port)) {
    std::snprintf(s_host_create_status, sizeof s_host_create_status,
                  "Port %s is already in use. Choose a different port for this LAN lobby.", port_text);
    return;
  }
  const char* name = np.lobby_name[0] ? np.lobby_name : "Netplay Lobby";
  int cap = std::clamp(m->players, 2, 8);
  // Keeps the seat count between 2 and what the game supports, itself held to 2 to 8. With 4
  // players supported, a choice of 6 becomes 4; a choice of 0 or 1 becomes 2.
  int seats = np_state(m).npx.host_max_players > 1 ? std::min(np_state(m).npx.host_max_players, cap) : 2;
  np_state(m).npx.host_max_players = seats;
  // The match settings go to the host table before create_lobby, so they are in place when the
  // lobby comes into being.
  if (t->set_rollback) t->set_rollback(u, np.rollback ? 1 : 0);
  if (t->set_input_prediction) t->set_input_prediction(u, np.lobby_setting_b);
  if (t->set_input_delay) t->set_input_delay(u, np.lobby_setting_a);
  int rc = t->create_lobby(u, name, endpoint, np_state(m).npx.host_password, &m->settings,
                           lan ? 1 : 0, seats);
  // -4 is reported like a taken port. The probe above doesn't reserve the port, so another program
  // can still claim it before create_lobby binds.
  if (rc == -4) {
    std::snprintf(s_host_create_status, sizeof s_host_create_status,
                  lan ? "Port %s is already in use. Choose a different port for this LAN lobby."
                      : "No free UDP port near %s. Try again.",
                  port_text);
    return;
  }
  if (rc != 0) {
    put(s_host_create_status, "Could not create lobby.");
    return;
  }
  // Writes the port in use back to the form. If 7777 was busy and the endpoint moved to 7778, the
  // field and the saved settings now say 7778. The last colon is the one searched for because the
  // port follows it, even if the address contains colons.
  const char* colon = std::strrchr(endpoint, ':');
  put(np.host_port, colon ? colon + 1 : np.host_port);
  put(np_state(m).npx.lan_endpoint, endpoint);
  // Must be set before the save: np_save_network_settings prefers `host_ip` over `host_address`.
  put(np_state(m).npx.host_ip, np.host_address);
  np_save_network_settings(m);
  np_state(m).npx.lobby_max_players = seats;
  s_host_create_status[0] = '\0';
  // An online lobby created without a live server connection is treated as a LAN room too.
  // np_lobby_follow relies on this flag when the host table has no in_lobby entry.
  np_state(m).npx.in_lan_room = lan ? true : !(t->is_connected && t->is_connected(u));
  np.host_modal_open = false;
  ImGui::CloseCurrentPopup();
}

// Draws the Host Lobby modal for one frame and applies its edits directly to the model, so Cancel
// closes the form without restoring the earlier values. The lobby type is handled before the
// player count because it dictates that count. The Create button ends in host_create.
void draw_netplay_host_modal(LauncherModel* m, const LauncherTheme* th) {
  if (!np_active(m) || !th) return;
  RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
  void* u = t->user_data;
  LauncherNetplayPage& np = np_state(m).np;
  if (!open_modal("Host Lobby", np.host_modal_open, 520)) {
    s_host_create_status[0] = '\0';
    return;
  }
  text(th->text_dim, T("Lobby name"));
  ImGui::SetNextItemWidth(430);
  // Typing clears the refusal left by host_create or np_ingest_last_error, so it doesn't linger
  // over a name that has since changed.
  if (ImGui::InputText("##host_lobby_name", np.lobby_name, sizeof np.lobby_name))
    np_state(m).npx.host_error[0] = '\0';
  else if (np_state(m).npx.host_error[0])
    wrapped(th->warn, np_state(m).npx.host_error, 430);
  ImGui::Spacing();
  bool types = t->lobby_types_available && t->lobby_types_available(u);
  // `link` is read once before the combo is drawn. A pick made in this frame therefore reaches the
  // preview and the seat count on the next frame.
  bool link = types && t->lobby_type && t->lobby_type(u) == 1;
  if (types) {
    text(th->text_dim, T("Lobby Type"));
    ImGui::SetNextItemWidth(220);
    if (ImGui::BeginCombo("##host_lobby_kind", link ? "PSX-Link \xE2\x80\x94 2 consoles, 4 players"
                                                    : "Standard \xE2\x80\x94 1 console, 2 players")) {
      if (ImGui::Selectable("Standard \xE2\x80\x94 1 console, 2 players", !link) && t->set_lobby_type)
        t->set_lobby_type(u, 0);
      if (ImGui::Selectable("PSX-Link \xE2\x80\x94 2 consoles, 4 players", link) && t->set_lobby_type)
        t->set_lobby_type(u, 1);
      ImGui::EndCombo();
    }
    if (link) {
      ImGui::SameLine();
      text(th->text_dim, T("P1/P2 on console A, P3/P4 on console B"));
    }
    // With lobby types the type sets the seat count, and this overwrites it on each frame. That is
    // why `types` also locks the Max Players combo below.
    np_state(m).npx.host_max_players = link ? 4 : 2;
    ImGui::Spacing();
  }
  // Upper limit for the list: a game reporting 1 player still gives 2, and one reporting 12 gives
  // 8.
  int cap = m->players < 2 ? 2 : std::min(m->players, 8);
  // Kept in a variable so BeginDisabled and EndDisabled are called as a pair. The combo is locked
  // when there is nothing to choose.
  bool disabled = m->players < 2 || m->players == 2 || types;
  np_state(m).npx.host_max_players = std::clamp(np_state(m).npx.host_max_players, 2, cap);
  text(th->text_dim, T("Max Players"));
  ImGui::SetNextItemWidth(140);
  if (disabled) ImGui::BeginDisabled();
  char preview[16];
  std::snprintf(preview, sizeof preview, "%d", np_state(m).npx.host_max_players);
  if (ImGui::BeginCombo("##host_max_players", preview)) {
    for (int i = 2; i <= cap; ++i) {
      char item[16];
      std::snprintf(item, sizeof item, "%d", i);
      if (ImGui::Selectable(item, i == np_state(m).npx.host_max_players)) np_state(m).npx.host_max_players = i;
    }
    ImGui::EndCombo();
  }
  if (disabled) {
    ImGui::EndDisabled();
    ImGui::SameLine();
    text(th->text_dim, types ? (link ? T("(set by lobby type)") : T("(one console seats 2)"))
                             : T("(this game is 2-player)"));
  }
  // Offered for online lobbies when the host table can both read and write the setting. The value
  // is read back from the host on each frame, so the model holds no copy that could disagree.
  if (!np.host_lan_mode && t->spectators_allowed && t->set_spectators_allowed) {
    ImGui::Spacing();
    bool spec = t->spectators_allowed(u) != 0;
    if (ImGui::Checkbox(T("Allow Spectators"), &spec)) t->set_spectators_allowed(u, spec ? 1 : 0);
    ImGui::SameLine();
    ImGui::TextColored(col(th->text_dim), "up to %d, on top of the players", 4);
  }
  ImGui::Spacing();
  if (ImGui::BeginTable("##host_lan_conn", 2, ImGuiTableFlags_SizingFixedFit)) {
    ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300);
    ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    text(th->text_dim, T("Advertised IP Address"));
    ImGui::TableSetColumnIndex(1);
    text(th->text_dim, T("Port"));
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::SetNextItemWidth(-1);
    LauncherNetplayExtra& x = np_state(m).npx;
    // With one address or none there is nothing to pick, so the field is read-only text. From two
    // upwards it becomes a combo.
    if (x.host_address_count < 2) {
      ImGui::InputText("##host_ip", np.host_address, sizeof np.host_address, ImGuiInputTextFlags_ReadOnly);
    } else {
      int cur = 0;
      // When no entry equals the current address, the preview falls back to the first one;
      // `host_address` itself changes only when the user picks an entry.
      for (int k = 0; k < x.host_address_count; ++k)
        if (std::strcmp(x.host_addresses[k].address, np.host_address) == 0) cur = k;
      auto label = [&](int k, char* out, size_t n) {
        const RecompLauncherCNetplayHostAddress& e = x.host_addresses[k];
        if (e.label[0])
          std::snprintf(out, n, "%s (%s)", e.label, e.address);
        else
          std::snprintf(out, n, "%s", e.address);
      };
      char pv[144];
      label(cur, pv, sizeof pv);
      if (ImGui::BeginCombo("##host_ip", pv)) {
        for (int k = 0; k < x.host_address_count; ++k) {
          char it[144];
          label(k, it, sizeof it);
          // Two entries may produce the same text, and the index keeps their ImGui ids apart.
          ImGui::PushID(k);
          if (ImGui::Selectable(it, k == cur)) {
            // Both copies have to change before the save. `host_ip` is the remembered preference
            // that the save writes and np_refresh_host_ip searches for, while `host_address` is
            // what host_create puts in the endpoint.
            put(np.host_address, x.host_addresses[k].address);
            put(x.host_ip, x.host_addresses[k].address);
            np_save_network_settings(m);
          }
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
    }
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-1);
    ImGui::InputText("##host_port", np.host_port, sizeof np.host_port, ImGuiInputTextFlags_CharsDecimal);
    // Saves once when the field loses focus after an edit, instead of writing the file for every
    // digit typed.
    if (ImGui::IsItemDeactivatedAfterEdit()) np_save_network_settings(m);
    ImGui::EndTable();
  }
  ImGui::Spacing();
  text(th->text_dim, T("Password (optional)"));
  ImGui::SetNextItemWidth(430);
  ImGui::InputText("##host_password", np_state(m).npx.host_password, sizeof np_state(m).npx.host_password,
                   ImGuiInputTextFlags_Password);
  ImGui::Spacing();
  if (ImGui::Button(T("Cancel"), ImVec2(120, 0))) {
    np.host_modal_open = false;
    s_host_create_status[0] = '\0';
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // Evaluated once for the Begin/End pair. host_create runs between the two and can rewrite the
  // port that this result depends on, so asking again could unbalance the disabled stack.
  bool ok = np_host_create_allowed(m);
  if (!ok) ImGui::BeginDisabled();
  if (ImGui::Button(T("Create Lobby"), ImVec2(150, 0))) host_create(m);
  if (!ok) ImGui::EndDisabled();
  // The tooltip explains just the disc condition. A disabled item doesn't count as hovered by
  // default, hence the extra flag; the test refers to the Create button because that was the last
  // item drawn.
  if (!launcher_model_netplay_disc_ok(m) && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    const char* note = np_disc_note(m);
    ImGui::SetTooltip("%s", note[0] ? note : T("Mount the supported .cue dump for netplay."));
  }
  if (s_host_create_status[0]) text(th->warn, s_host_create_status);
  ImGui::EndPopup();
}

// Save or Enter in the Player Name modal with a non-empty name; false keeps
// the modal open.
static bool player_name_save(LauncherModel* m) {
  RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
  void* u = t->user_data;
  LauncherNetplayPage& np = np_state(m).np;
  const char* rejected = "That name can't be used. Please pick another one.";
  // The name is checked before anything is written, so a refusal leaves the current name and the
  // settings as they were.
  if (t->check_player_name && t->check_player_name(u, np.name_edit) != 0) {
    put(np_state(m).npx.name_error, rejected);
    return false;
  }
  // State 2 means signed in. The name then belongs to the account and set_account_name may still
  // refuse it; the guest name in the model and in the settings is left untouched.
  bool signed_in = t->sign_in_state && t->sign_in_state(u) == 2;
  if (signed_in) {
    if (t->set_account_name && t->set_account_name(u, np.name_edit) != 0) {
      put(np_state(m).npx.name_error, rejected);
      return false;
    }
    if (t->set_player_name) t->set_player_name(u, np.name_edit);
  } else {
    // The old default must be built before `player_name` is overwritten. A lobby called "Red's
    // Lobby" follows a rename from Red to Blue and becomes "Blue's Lobby", while a title the user
    // made up is kept.
    char old_default[96];
    std::snprintf(old_default, sizeof old_default, "%s's Lobby", np.player_name);
    bool rename = !np.lobby_name[0] || std::strcmp(np.lobby_name, old_default) == 0;
    put(np.player_name, np.name_edit);
    put(m->settings.NetplayName, np.name_edit);
    if (rename) std::snprintf(np.lobby_name, sizeof np.lobby_name, "%s's Lobby", np_effective_name(m));
    if (t->set_player_name) t->set_player_name(u, np.player_name);
  }
  np.name_modal_open = false;
  np_state(m).npx.name_error[0] = '\0';
  return true;
}

// Draws the optional sign-in block above the name field. Sign-in state 1 waits for the browser, 2
// is signed in, and other values offer the sign-in button, with 3 adding the error text. The block
// is skipped when the host reports sign-in as unavailable, and the name field then works for
// guests alone.
void draw_netplay_player_modal(LauncherModel* m, const LauncherTheme* th) {
  if (!np_active(m) || !th) return;
  RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
  void* u = t->user_data;
  LauncherNetplayPage& np = np_state(m).np;
  if (!open_modal("Player Name", np.name_modal_open)) return;
  bool signed_in = false;
  if (t->sign_in_state && t->sign_in_available && t->sign_in_available(u)) {
    int state = t->sign_in_state(u);
    if (state == 2) {
      signed_in = true;
      text(th->text_dim, T("Signed in as"));
      ImGui::SameLine(0, 6);
      const char* a = t->account_name ? t->account_name(u) : nullptr;
      text(th->ok, shown(a && *a ? a : "Signed in", 128).c_str());
      const char* h = t->account_handle ? t->account_handle(u) : nullptr;
      if (h && *h) {
        ImGui::SameLine(0, 6);
        ImGui::TextColored(col(th->text_dim), "@%s", h);
      }
      if (ImGui::Button(T("Sign out"), ImVec2(120, 0))) {
        if (t->sign_out) t->sign_out(u);
        np_state(m).npx.name_error[0] = '\0';
      }
    } else if (state == 1) {
      text(th->link, T("Waiting for Discord\xE2\x80\xA6"));
      wrapped(th->text_dim, T("Finish signing in on the page that opened in your browser, then come back here."), 360);
    } else {
      wrapped(th->text_dim, T("Sign in with Discord so your name is yours across sessions. Optional \xE2\x80\x94 you "
                              "can play as a guest."),
              360);
      // The callback is tested after the button call so that the button is drawn even without it.
      // A return of 0 means the sign-in has started; other values put the host's error, or a
      // fallback text, under the name field.
      if (ImGui::Button(T("Sign in with Discord"), ImVec2(200, 0)) && t->start_sign_in) {
        if (t->start_sign_in(u) != 0) {
          const char* e = t->sign_in_error ? t->sign_in_error(u) : nullptr;
          put(np_state(m).npx.name_error, e && *e ? e : "Could not start the sign-in.");
        } else {
          np_state(m).npx.name_error[0] = '\0';
        }
      }
      if (state == 3) {
        const char* e = t->sign_in_error ? t->sign_in_error(u) : nullptr;
        if (e && *e) wrapped(th->warn, e, 360);
      }
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
  }
  text(th->text_dim, signed_in ? T("Display name (other players see this)") : T("Player name"));
  ImGui::SetNextItemWidth(320);
  bool enter = ImGui::InputText("##player_name", np.name_edit, sizeof np.name_edit,
                                ImGuiInputTextFlags_EnterReturnsTrue);
  if (ImGui::IsItemEdited())
    np_state(m).npx.name_error[0] = '\0';
  else if (np_state(m).npx.name_error[0])
    wrapped(th->warn, np_state(m).npx.name_error, 320);
  ImGui::Spacing();
  // Cancel puts the effective name back into the edit field. Without a name the user is sent to
  // the dashboard, and clearing `name_asked` lets np_name_prompt ask again later.
  if (ImGui::Button(T("Cancel"), ImVec2(120, 0))) {
    const char* eff = np_effective_name(m);
    put(np.name_edit, eff);
    np_state(m).npx.name_error[0] = '\0';
    np.name_modal_open = false;
    if (!eff[0]) {
      np_state(m).npx.name_asked = false;
      launcher_model_set_view(m, kViewDashboard);
    }
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // Sampled after the Cancel handling, which may refill the field. Enter in the text field
  // bypasses the disabled Save button, so the emptiness test is repeated in the condition that
  // saves.
  bool empty = !np.name_edit[0];
  if (empty) ImGui::BeginDisabled();
  bool save = ImGui::Button(T("Save"), ImVec2(120, 0));
  if (empty) ImGui::EndDisabled();
  if ((save || enter) && !empty && player_name_save(m)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Draws the report dialog for the message whose id and sender are already in the model. Unlike its
// neighbours it opens without an active netplay table; the table is tested where sending needs it.
void draw_netplay_report_modal(LauncherModel* m, const LauncherTheme* th) {
  if (!m || !th) return;
  LauncherNetplayExtra& x = np_state(m).npx;
  if (!open_modal("Report Message", x.report_open, 520)) return;
  text(th->text_dim, T("Reporting a message from"));
  ImGui::SameLine(0, 5);
  ImGui::TextUnformatted(shown(x.report_target, 96).c_str());
  ImGui::Spacing();
  // The index is used on `kReasons` straight afterwards, so a value outside 0 to 6 falls back to
  // the first reason.
  if (x.report_reason < 0 || x.report_reason > 6) x.report_reason = 0;
  text(th->text_dim, T("Reason"));
  ImGui::SetNextItemWidth(260);
  if (ImGui::BeginCombo("##report_reason", T(kReasons[x.report_reason].label))) {
    for (int i = 0; i < 7; ++i)
      if (ImGui::Selectable(T(kReasons[i].label), i == x.report_reason)) x.report_reason = i;
    ImGui::EndCombo();
  }
  ImGui::Spacing();
  text(th->text_dim, T("Anything to add (optional)"));
  ImGui::SetNextItemWidth(460);
  ImGui::InputTextWithHint("##report_note", T("What happened, in a sentence"), x.report_note, sizeof x.report_note);
  ImGui::Spacing();
  wrapped(th->text_dim,
          T("The server already has the message and records its own copy, along with a little of the conversation "
            "around it. Nothing is sent from here except the reason and your note."),
          460);
  if (x.report_error[0]) {
    ImGui::Spacing();
    text(th->warn, x.report_error);
  }
  ImGui::Spacing();
  if (ImGui::Button(T("Cancel"), ImVec2(120, 0))) {
    x.report_open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // Sending needs an active table, the callback and a message id. The disabled button can't be
  // pressed, which is what makes the unchecked table access inside it valid.
  bool ok = np_active(m) && np_state(m).netplay->report_messages && x.report_message_id[0];
  if (!ok) ImGui::BeginDisabled();
  if (ImGui::Button(T("Send Report"), ImVec2(150, 0))) {
    const char* ids[1] = {x.report_message_id};
    RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
    // 0 means the report was accepted. Otherwise the dialog stays open with its reason and note
    // intact, so the user can retry.
    if (t->report_messages(t->user_data, ids, 1, kReasons[x.report_reason].code, x.report_note) == 0) {
      x.report_open = false;
      ImGui::CloseCurrentPopup();
      np_set_status(m, "Report sent to the moderation queue.");
    } else {
      put(x.report_error, "Could not send the report. Are you still connected?");
    }
  }
  if (!ok) ImGui::EndDisabled();
  ImGui::EndPopup();
}

// Runs two popups. The first lets the user pick a queue while `automatch_open` is set; the second
// follows automatch_state alone and shows an offer in state 2 and the wait for the opponent in
// state 3.
void draw_netplay_automatch_modal(LauncherModel* m, const LauncherTheme* th) {
  if (!np_active(m) || !th) return;
  RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
  void* u = t->user_data;
  if (open_modal("Automatch", np_state(m).np.automatch_open)) {
    wrapped(th->text, T("Pick a queue. The server owns these settings for the whole match -- both players agreed to "
                        "them by queueing here, so neither side can change them once a pair is found."));
    ImGui::Spacing();
    int n = t->automatch_queue_count ? t->automatch_queue_count(u) : 0;
    if (n == 0) text(th->warn, T("This server has no automatch queues."));
    for (int i = 0; i < n && t->get_automatch_queue; ++i) {
      RecompLauncherCNetplayQueue q;
      std::memset(&q, 0, sizeof q);
      // A queue that can't be read is skipped without ending the loop, so the indices of later
      // queues still match the host's.
      if (!t->get_automatch_queue(u, i, &q)) continue;
      np_terminate(&q);
      ImGui::PushID(i);
      // A queue without a label shows its id instead. The id, not the label, is what gets sent to
      // join.
      if (ImGui::Button(q.label[0] ? q.label : q.id, ImVec2(280, 34))) {
        np_automatch_queue(m, q.id);
        np_state(m).np.automatch_open = false;
        ImGui::CloseCurrentPopup();
      }
      text(th->text_dim, q.description);
      if (q.release[0]) ImGui::TextColored(col(th->text_dim), "Release %s", q.release);
      ImGui::Spacing();
      ImGui::PopID();
    }
    if (ImGui::Button(T("Cancel"), ImVec2(120, 0))) {
      np_state(m).np.automatch_open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  int state = t->automatch_state ? t->automatch_state(u) : 0;
  // Without an offer the popup has to go, whatever ended it. ImGui closes a popup only from inside
  // its Begin/End scope, so it is entered once more just to be closed; BeginPopupModal returns
  // false if it wasn't open.
  if (state != 2 && state != 3) {
    np_state(m).npx.match_popup = false;
    if (ImGui::BeginPopupModal("Match found", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
    return;
  }
  // True just on the first frame of an offer. `match_popup` then stays set through states 2 and 3,
  // so accepting doesn't reopen the popup, and it is reset above once the offer is gone.
  bool request = !np_state(m).npx.match_popup;
  np_state(m).npx.match_popup = true;
  if (!open_modal("Match found", request)) return;
  RecompLauncherCNetplayMatchOffer o;
  std::memset(&o, 0, sizeof o);
  bool have = t->get_match_offer && t->get_match_offer(u, &o);
  if (have) {
    np_terminate(&o);
    np_draw_country_flag(th, o.country);
    ImGui::TextUnformatted(shown(o.opponent[0] ? o.opponent : "Opponent", 128).c_str());
    if (o.handle[0]) ImGui::TextColored(col(th->text_dim), "@%s", o.handle);
    ImGui::Spacing();
    if (o.queue[0]) ImGui::TextColored(col(th->text_dim), "Queue: %s", o.queue);
    // A negative latency stands for unknown; 0 is printed as a real value.
    if (o.latency_ms < 0)
      text(th->text_dim, T("Estimated latency: unknown"));
    else
      ImGui::TextColored(col(th->text_dim), "Estimated latency: ~%d ms", o.latency_ms);
    ImGui::Spacing();
  } else {
    ImGui::TextUnformatted(T("An opponent is ready."));
    ImGui::Spacing();
  }
  if (state == 3) {
    char line[160];
    std::snprintf(line, sizeof line, "Waiting for %s to accept...", have && o.opponent[0] ? o.opponent : "the other player");
    text(th->link, line);
    ImGui::Spacing();
    text(th->text_dim, T("If they decline you go back to the front of the queue, not the back."));
  } else {
    if (have)
      ImGui::TextColored(col(o.seconds_left > 5 ? th->text : th->warn), "Auto-declines in %ds", o.seconds_left);
    ImGui::Spacing();
    // Neither answer closes the popup here. It changes or disappears when automatch_state reports
    // the new state.
    if (ImGui::Button(T("Accept"), ImVec2(140, 34)) && t->answer_match_offer) t->answer_match_offer(u, 1);
    ImGui::SameLine();
    if (ImGui::Button(T("Decline"), ImVec2(140, 34)) && t->answer_match_offer) t->answer_match_offer(u, 0);
    text(th->text_dim, T("Declining or letting this lapse puts you on a short queue cooldown."));
  }
  ImGui::EndPopup();
}

// Called for all netplay dialogs together; each one decides from its own model flags whether it
// appears.
void draw_netplay_modals(LauncherModel* m, const LauncherTheme* th) {
  if (!m || !th) return;
  draw_netplay_player_modal(m, th);
  draw_netplay_network_settings_modal(m, th);
  draw_netplay_host_modal(m, th);
  draw_netplay_join_lobby_modal(m, th);
  draw_netplay_join_direct_modal(m, th);
  draw_netplay_automatch_modal(m, th);
  draw_netplay_moderation_modal(m, th);
  draw_netplay_report_modal(m, th);
}

namespace {

void draw_page(LauncherModel* m, const LauncherTheme* th) {
  switch (m->view) {
    case kViewNetplay: draw_netplay(m, th); break;
    case kViewLobby: draw_lobby(m, th); break;
    case kViewNetplayMode: draw_netplay_mode_page(m, th); break;
    case kViewSignIn: draw_netplay_sign_in(m, th); break;
    default: break;
  }
}

// The return value tells the caller whether this module drew a footer for the current view.
bool draw_footer(LauncherModel* m, const LauncherTheme* th, float x0, float y, float w) {
  if (m->view == kViewNetplay) {
    draw_netplay_footer(m, th, x0, y, w);
    return true;
  }
  if (m->view == kViewLobby) {
    draw_lobby_footer(m, th, x0, y, w);
    return true;
  }
  return false;
}

void draw_header(LauncherModel* m, const LauncherTheme*, float x_right, float y) {
  if (m->view == kViewNetplay || m->view == kViewNetplayMode) draw_netplay_name_button(m, x_right, y);
}

// The module's hooks into the launcher. It is registered for any view, so the draw functions above
// check `view` themselves; np_lobby_follow runs as the frame_begin hook and moves the user into or
// out of the lobby view.
const LauncherExtension kNetplayModule = {.name = "netplay",
                                          .model_init = np_model_init,
                                          .view = kLauncherAnyView,
                                          .draw_page = draw_page,
                                          .draw_modals = draw_netplay_modals,
                                          .draw_footer = draw_footer,
                                          .draw_header = draw_header,
                                          .frame_begin = np_lobby_follow,
                                          .window_open = recomp_moderation_load,
                                          .view_set = np_view_set,
                                          .ask = np_ask};

}  // namespace

// Registers by address, which stays valid because the table has static storage.
void launcher_netplay_register() { launcher_extension_register(&kNetplayModule); }
