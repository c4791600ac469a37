// The netplay pages: the mode page, the lobby browser with the players
// online and server chat, the lobby room with its seat tables and chat, and
// the four netplay modals. Everything goes through the host's netplay
// table; host texts are shown as unformatted text.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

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

namespace {

using namespace plain_text;
// Converts a theme colour to the packed form the draw list takes. GetColorU32 also applies the
// current style alpha, which is why hand-drawn shapes such as the mode cards dim inside
// BeginDisabled like ordinary widgets.
ImU32 colu(const LauncherRgba& c, float alpha = 1.0f) { return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a * alpha)); }


// ImGui time at which the mode page first saw sign-in state 1, or 0 while no check is being timed.
// It has to outlive the frame because the five-second limit is measured from it.
double s_quiet_signin_since = 0;
bool s_network_settings_loaded = false;

// Draws nothing unless the host offers at least two views, since one view leaves nothing to
// choose.
void display_selector(LauncherModel* m) {
  if (!np_state(m).netplay_views || np_state(m).netplay_view_count <= 1) return;
  ImGui::SetNextItemWidth(200);
  // Clamps a stored index that no longer fits the host's list, so indexing the names stays in
  // range. With 3 views a stored 7 shows entry 2; the setting itself changes only when the user
  // picks an entry.
  int v = std::clamp(m->settings.NetplayView, 0, np_state(m).netplay_view_count - 1);
  if (ImGui::BeginCombo("Your display##netplay_view", np_state(m).netplay_views[v])) {
    for (int i = 0; i < np_state(m).netplay_view_count; ++i)
      if (ImGui::Selectable(np_state(m).netplay_views[i], i == v)) m->settings.NetplayView = i;
    ImGui::EndCombo();
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Only changes your view. Other players can use a different size."));
  ImGui::Spacing();
}

// The common start of a frame of the browser or the lobby room.
void pump_and_ingest(LauncherModel* m) {
  // The caller must have checked that the netplay table exists. The pump runs first so that the
  // error and the session-ready answer read below already reflect this frame's events.
  RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
  if (t->pump) t->pump(t->user_data);
  np_ingest_last_error(m);
  if (t->session_ready && t->session_ready(t->user_data)) np_try_launch(m, ImGui::GetTime());
}

}  // namespace

// ---- shared widgets ----

void np_draw_country_flag(const LauncherTheme* th, int code) {
  // The country code packs two letters with the first in the low byte: 0x5355 gives 'S' (0x53)
  // from the high byte and 'U' (0x55) from the low one, so "US". Anything that is not two letters,
  // including 0, draws nothing and adds no spacing.
  char a = static_cast<char>(code & 0xFF), b = static_cast<char>((code >> 8) & 0xFF);
  a = static_cast<char>(std::toupper(static_cast<unsigned char>(a)));
  b = static_cast<char>(std::toupper(static_cast<unsigned char>(b)));
  if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return;
  // Without an emoji backend, or with the directwrite one, a flag can be drawn only if the flag
  // set has it; otherwise the letters appear in brackets, as in [US].
  bool sheet = !recomp_emoji_backend_available() || std::strcmp(recomp_emoji_backend_name(), "directwrite") == 0;
  if (sheet && !recomp_emoji_flags_has(a, b)) {
    ImGui::TextColored(col(th->text_dim), "[%c%c]", a, b);
  } else {
    char utf8[9];
    // A flag emoji is a pair of regional indicator symbols, which start at U+1F1E6 for 'A'. 'U' is
    // 20 letters on, giving U+1F1FA, which the encoder below turns into the bytes F0 9F 87 BA. Two
    // such symbols take 8 bytes, hence the 9-byte buffer with its terminator.
    unsigned ca = 0x1F1E6 + (a - 'A'), cb = 0x1F1E6 + (b - 'A');
    auto enc = [](unsigned cp, char* o) {
      o[0] = static_cast<char>(0xF0 | (cp >> 18));
      o[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      o[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      o[3] = static_cast<char>(0x80 | (cp & 0x3F));
    };
    enc(ca, utf8);
    enc(cb, utf8 + 4);
    utf8[8] = '\0';
    ImGui::TextUnformatted(shown(utf8, 32).c_str());
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%c%c", a, b);
  }
  // Keeps the cursor on the same line so the caller's next text, usually a name, follows the flag.
  ImGui::SameLine(0, 6);
}

// A read-only field still lets the user select and copy its text. The same darkened background is
// pushed for the normal, hovered and active states so that it does not light up like an editable
// field; the pop count must match the four pushes.
void np_copyable_readonly_input(const char* label, char* buf, size_t size, const LauncherTheme* th) {
  LauncherRgba f = th->frame;
  ImVec4 bg(f.r * 0.65f, f.g * 0.65f, f.b * 0.65f, f.a);
  ImGui::PushStyleColor(ImGuiCol_Text, col(th->text_dim));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, bg);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, bg);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, bg);
  ImGui::InputText(label, buf, size, ImGuiInputTextFlags_ReadOnly);
  ImGui::PopStyleColor(4);
}

// Attaches a right-click menu to the item drawn just before the call, so call it directly after
// the player's name. The popup id is the same for each player, so the caller must have pushed a
// distinct ID for the row. Works in online mode (2) only.
void np_player_menu(LauncherModel* m, const LauncherTheme* th, const char* account, const char* name,
                    const char* message_id) {
  if (np_state(m).np.mode != 2) return;
  if (!ImGui::BeginPopupContextItem("##player_menu")) return;
  text(th->text_dim, shown(name && *name ? name : "Player", 96).c_str());
  ImGui::Separator();
  // Moderation entries are keyed by account, so without one the menu can only explain itself. This
  // early return has to close the popup as the normal path does.
  if (!account || !*account) {
    text(th->text_dim, T("Signed-out players cannot be ignored:"));
    text(th->text_dim, T("there is no account to remember."));
    ImGui::EndPopup();
    return;
  }
  // Level 0 is no entry, 1 is ignored and 2 is blocked. Ignore toggles between 0 and 1 and is
  // greyed out, but still ticked, at 2 because blocking already includes it.
  int level = recomp_moderation_level(account);
  if (ImGui::MenuItem(T("Ignore Player"), nullptr, level != 0, level != 2))
    recomp_moderation_set(account, name, level == 0 ? 1 : 0);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", level == 2 ? T("Already blocked, which includes this")
                                       : T("Hide their chat. They can still be in your lobby."));
  // Unblocking goes straight to 0, so a player who was ignored before being blocked does not
  // return to ignored.
  if (ImGui::MenuItem(T("Block Player"), nullptr, level == 2)) recomp_moderation_set(account, name, level == 2 ? 0 : 2);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", T("Hide their chat, hide them from the lists, and ask the matchmaker not to pair you."));
  // Reporting needs the id of a message, so the players list, which passes null, does not offer
  // it.
  if (np_active(m) && message_id && *message_id && np_state(m).netplay->report_messages) {
    ImGui::Separator();
    if (ImGui::MenuItem(T("Report Message..."))) {
      // Copies the id and name into lasting state, because the caller's message record lives only
      // for this frame. Reason, note and error are cleared so nothing from an earlier report
      // carries over, and the flag merely requests the dialog.
      put(np_state(m).npx.report_message_id, message_id);
      put(np_state(m).npx.report_target, name && *name ? name : "Player");
      np_state(m).npx.report_reason = 0;
      np_state(m).npx.report_note[0] = '\0';
      np_state(m).npx.report_error[0] = '\0';
      np_state(m).npx.report_open = true;
    }
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", T("Send this line to the server's moderation queue. The server records what IT relayed, "
                                "not text from here."));
  }
  ImGui::Separator();
  if (ImGui::MenuItem(T("Moderation list..."))) np_state(m).npx.moderation_open = true;
  ImGui::EndPopup();
}

// ---- chat panel ----


void np_draw_chat(LauncherModel* m, const LauncherTheme* th, const ChatPanelIo& io, const char* id,
                            const char* title, const char* empty, const char* hint, const char* unavailable,
                            char* buf, size_t cap, int32_t* seen, bool* refocus) {
  ImGui::PushID(id);
  text(th->link, title);
  ImGui::Spacing();
  int count = io.count ? io.count(io.user_data) : 0;
  // The log takes what remains above the input row and never less than 80 pixels. With 300
  // available and a frame height of 24 it gets 300 - 34 = 266.
  float log_h = std::max(80.0f, ImGui::GetContentRegionAvail().y - (10 + ImGui::GetFrameHeight()));
  imgui_compat::BeginChild("##chat_log", ImVec2(0, log_h), imgui_compat::ChildFlags_Border);
  ImGui::PushTextWrapPos(0.0f);
  // Starts from the serial already seen, so if no message can be fetched the comparison after the
  // loop finds no change.
  int last = *seen;
  if (count <= 0) text(th->text_dim, empty);
  for (int i = 0; i < count; ++i) {
    RecompLauncherCNetplayChatMessage msg;
    std::memset(&msg, 0, sizeof msg);
    // The record is zeroed beforehand, so fields the host does not fill read as 0 or empty. An
    // entry the host declines is skipped without ending the loop.
    if (!io.get || !io.get(io.user_data, i, &msg)) continue;
    np_terminate(&msg);
    // Taken before the ignore test, so a hidden message also counts as seen.
    last = msg.serial;
    ImGui::PushID(i);
    // System lines have no author, so they bypass both the ignore filter and the player menu.
    if (msg.system) {
      text(th->text_dim, shown(msg.text, 640).c_str());
    } else if (msg.own || !recomp_moderation_is_ignored(msg.author_id)) {
      // Your own lines are shown whatever the moderation list says and get no menu.
      text(msg.own ? th->ok : th->accent, shown(msg.author[0] ? msg.author : "?", 128).c_str());
      if (!msg.own) np_player_menu(m, th, msg.author_id, msg.author, msg.message_id);
      ImGui::SameLine(0, 6);
      ImGui::TextUnformatted(shown(msg.text, 640).c_str());
    }
    ImGui::PopID();
  }
  // Scrolls to the bottom only when the newest serial has changed. Doing it every frame would pull
  // back a reader who has scrolled up. It must happen before EndChild, while the log is still the
  // current window.
  if (last != *seen) {
    ImGui::SetScrollHereY(1.0f);
    *seen = last;
  }
  ImGui::PopTextWrapPos();
  imgui_compat::EndChild();
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 72 - 8);
  // Focus applies to the next widget, so this has to come right before the input field. The
  // request is used once and then cleared.
  if (*refocus) {
    ImGui::SetKeyboardFocusHere();
    *refocus = false;
  }
  bool enter = ImGui::InputTextWithHint("##chat_edit", hint, buf, cap,
                                        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
                                        [](ImGuiInputTextCallbackData* d) { return emoji_input_callback(d); });
  ImGui::SameLine(0, 8);
  bool send = ImGui::Button(T("Send"), ImVec2(72, 0));
  // Pressing Enter makes the field give up focus; the flag returns it on the next frame so that
  // several lines can be typed in a row. A click on Send does not do this.
  if (enter) *refocus = true;
  if (enter || send) {
    char line[256];
    // A line that is empty after trimming sends nothing and leaves the field untouched.
    np_chat_trim(buf, line, sizeof line);
    if (line[0] && io.send) {
      // The typed text is converted back from the field's emoji form before sending, and the
      // result is held to 639 bytes.
      std::string out = emoji_field_restore(line);
      if (out.size() > 639) out.resize(639);
      // A result of 0 means the host accepted the line. Only then are the field and its emoji
      // record cleared; on refusal the text stays so the player can try again.
      if (io.send(io.user_data, out.c_str()) == 0) {
        buf[0] = '\0';
        emoji_field_forget(buf);
      } else {
        np_set_status(m, unavailable);
      }
    }
  }
  ImGui::PopID();
}

// ---- mode page ----

static bool np_mode_card(const LauncherTheme* th, const char* id, const char* title, const char* desc, float w,
                         bool highlighted) {
  ImGui::PushID(id);
  ImVec2 p = ImGui::GetCursorScreenPos();
  ImVec2 start = ImGui::GetCursorPos();
  // The invisible button supplies clicks and keyboard focus, while everything visible is painted
  // over its rectangle through the draw list. Painting does not move the layout cursor, hence the
  // explicit reposition at the end.
  bool clicked = ImGui::InvisibleButton("##card", ImVec2(w, 150));
  bool hot = ImGui::IsItemHovered() || ImGui::IsItemFocused();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 q(p.x + w, p.y + 150);
  dl->AddRectFilled(p, q, colu(hot ? th->panel_raised : th->panel), 10);
  if (!hot)
    dl->AddRect(p, q, colu(th->border), 10, 0, 1);
  else
    dl->AddRect(p, q, colu(highlighted ? th->accent : th->focus), 10, 0, 2);
  dl->AddText(ImVec2(p.x + 20, p.y + 18), colu(highlighted ? th->link : th->text), title);
  // A null font and size 0 select the current font. The wrap width leaves 20 pixels on the left
  // and 28 on the right, so a 420-wide card wraps at 372.
  dl->AddText(nullptr, 0, ImVec2(p.x + 20, p.y + 50), colu(th->text_dim), desc, nullptr, w - 20 - 28);
  ImGui::SetCursorPos(ImVec2(start.x, start.y + 150 + 14));
  ImGui::PopID();
  return clicked;
}

// Draws two cards side by side and a sign-in line beneath them. The LAN card always leads to the
// browser; the online card leads there for guests and signed-in players, and otherwise to the
// sign-in page. The host is pumped here too, so the sign-in state can advance while this page is
// open.
void draw_netplay_mode_page(LauncherModel* m, const LauncherTheme* th) {
  if (!m || !th) return;
  display_selector(m);
  RecompLauncherCNetplayCallbacks* t = np_active(m) ? np_state(m).netplay : nullptr;
  if (t && t->pump) t->pump(t->user_data);
  text(th->link, T("NETPLAY"));
  ImGui::Spacing();
  wrapped(th->text_dim, T("How do you want to play? You can change this any time by coming back here."),
          std::min(760.0f, ImGui::GetContentRegionAvail().x));
  ImGui::Dummy(ImVec2(0, 18));
  float avail = ImGui::GetContentRegionAvail().x;
  // Cards are 420 wide above 900 pixels and share the width below that. At 800 each gets 385, and
  // two cards with the 24-pixel gap take 794.
  float w = avail > 900 ? 420 : (avail - 30) * 0.5f;
  ImVec2 top = ImGui::GetCursorPos();
  if (np_mode_card(th, "lan", T("LAN / Direct IP"),
                   T("Play with someone on your network, or connect straight to an address they give you. No "
                     "account, no lobby server."),
                   w, false)) {
    // Clearing this flag makes draw_netplay connect and request a list for the newly chosen mode;
    // a leftover status from the other mode is dropped with it.
    np_state(m).np.listing_requested = false;
    np_state(m).np.status[0] = '\0';
    np_state(m).np.mode = 1;
    launcher_model_set_view(m, kViewNetplay);
  }
  ImGui::SetCursorPos(ImVec2(top.x + w + 24, top.y));
  // Holds whether the host offers sign-in at the moment, not whether an account is stored. When
  // `guest` is false, the table and its sign_in_state are known to exist, which the status lines
  // below rely on.
  bool saved = t && t->start_sign_in && t->sign_in_available && t->sign_in_available(t->user_data);
  bool guest = !t || !t->sign_in_state || !saved;
  int state = t && t->sign_in_state ? t->sign_in_state(t->user_data) : 0;
  bool enabled = true, checking = false;
  const char* sign_desc = T("Find players on the lobby server. Sign in with Discord so your name is yours across sessions.");
  const char* desc = sign_desc;
  double now = ImGui::GetTime();
  if (guest) {
    s_quiet_signin_since = 0;
    desc = T("Find players on the lobby server. This server does not offer sign-in, so you will play as a guest.");
  } else {
    // The states used on this page are 1 for a check in progress, 2 for signed in and 3 for
    // failed.
    checking = state == 1;
    if (!checking) {
      s_quiet_signin_since = 0;
    } else {
      // The card is locked only for the first five seconds of a check. If it began at 12.0, the
      // card works again after 17.0 even when the state is still 1, so a stalled check cannot shut
      // the player out; a click then opens the sign-in page.
      if (s_quiet_signin_since <= 0) s_quiet_signin_since = now;
      if (now - s_quiet_signin_since <= 5.0) {
        desc = T("Checking your saved sign-in\xE2\x80\xA6");
        enabled = false;
      }
    }
  }
  if (!enabled) ImGui::BeginDisabled();
  bool clicked = np_mode_card(th, "online", T("Online Netplay"), desc, w, true);
  if (!enabled) ImGui::EndDisabled();
  if (clicked) {
    if (guest || state == 2) {
      np_state(m).np.listing_requested = false;
      // draw_netplay recognises this status by its first ten characters, "Connecting", so a change
      // of wording or a translation must keep the two in step.
      np_set_status(m, "Connecting to lobby server\xE2\x80\xA6");
      np_state(m).np.mode = 2;
      launcher_model_set_view(m, kViewNetplay);
    } else {
      launcher_model_set_view(m, kViewSignIn);
    }
  }
  // Returns to the left edge 40 pixels below the 150-pixel cards, since the second card left the
  // cursor in its own column.
  ImGui::SetCursorPos(ImVec2(top.x, top.y + 190));
  if (!guest) {
    if (state == 2) {
      text(th->text_dim, T("Signed in as"));
      ImGui::SameLine(0, 6);
      const char* a = t->account_name ? t->account_name(t->user_data) : nullptr;
      text(th->ok, shown(a ? a : "", 128).c_str());
    } else if (checking) {
      // Uses the same five-second limit as the card, so the text changes in the frame that unlocks
      // it.
      text(th->text_dim, now - s_quiet_signin_since > 5.0
                             ? T("Still checking your saved sign-in \xE2\x80\x94 you can continue as a guest.")
                             : T("Checking your saved sign-in\xE2\x80\xA6"));
    } else if (state == 3) {
      const char* e = t->sign_in_error ? t->sign_in_error(t->user_data) : nullptr;
      char line[320];
      // The dash appears only if the host supplies an error text; otherwise the line is just "Not
      // signed in".
      std::snprintf(line, sizeof line, "Not signed in%s%s", e && *e ? " \xE2\x80\x94 " : "", e && *e ? e : "");
      wrapped(th->warn, line, 760);
    }
  }
}

// ---- browser ----

float np_players_panel_width(const LauncherModel* m, float available) {
  // A result above 0 also guarantees that both player callbacks exist, and draw_players_online
  // calls them unchecked. At the minimum width of 880 the panel's 300 and the 20 gap leave 560 for
  // the lobby table.
  if (!np_active(m) || np_state(m).np.mode == 1) return 0;
  if (!np_state(m).netplay->online_player_count || !np_state(m).netplay->get_online_player) return 0;
  return available >= 880 ? 300 : 0;
}

// Draws one row per lobby, with an invisible selectable across the whole row and the cells laid
// over it. Selection is stored as the host's list index, and both the double click and the Join
// button set it before calling np_join_selected, which takes no index of its own.
static void draw_lobby_table(LauncherModel* m, const LauncherTheme* th) {
  RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(14, 3));
  // When BeginTable returns false EndTable must not be called, but the style pushed above still
  // has to be popped.
  if (!ImGui::BeginTable("netplay_lobby_table", 5,
                         ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp)) {
    ImGui::PopStyleVar();
    return;
  }
  ImGui::TableSetupColumn(T("Lobby"), ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn(T("Players"), ImGuiTableColumnFlags_WidthFixed, 64);
  ImGui::TableSetupColumn(T("Spectators"), ImGuiTableColumnFlags_WidthFixed, 82);
  ImGui::TableSetupColumn(T("Latency"), ImGuiTableColumnFlags_WidthFixed, 64);
  ImGui::TableSetupColumn(T("Join"), ImGuiTableColumnFlags_WidthFixed, 80);
  ImGui::TableHeadersRow();
  // Offset that centres a text line in a 32-pixel row: a 16-pixel line starts 8 down.
  float lower = (32 - ImGui::GetTextLineHeight()) * 0.5f;
  int n = t->lobby_count ? t->lobby_count(t->user_data) : 0;
  if (n <= 0) {
    ImGui::TableNextRow(0, 32);
    ImGui::TableSetColumnIndex(0);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + lower);
    ImGui::TextUnformatted(T("No lobbies yet - host one."));
  }
  for (int i = 0; i < n; ++i) {
    RecompLauncherCNetplayLobby l;
    std::memset(&l, 0, sizeof l);
    if (!t->get_lobby || !t->get_lobby(t->user_data, i, &l)) continue;
    np_terminate(&l);
    ImGui::PushID(i);
    ImGui::TableNextRow(0, 32);
    ImGui::TableSetColumnIndex(0);
    // The row's top is saved before the selectable moves the cursor; the other cells position
    // themselves from it.
    float y = ImGui::GetCursorPosY();
    // Overlap is allowed so that the Join button drawn on top of the row can still receive its own
    // clicks.
    if (ImGui::Selectable("##lobby_row", i == np_state(m).np.selected_lobby,
                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick |
                              ImGuiSelectableFlags_AllowItemOverlap,
                          ImVec2(0, 32))) {
      np_state(m).np.selected_lobby = i;
      np_state(m).np.status[0] = '\0';
      if (ImGui::IsMouseDoubleClicked(0)) np_join_selected(m);
    }
    ImGui::SameLine(0, 0);
    ImGui::SetCursorPosY(y + lower);
    np_draw_country_flag(th, l.country);
    const char* suffix = l.kind == 1 ? (l.has_password ? "  [PSX-Link] [locked]" : "  [PSX-Link]")
                                     : (l.has_password ? "  [locked]" : "");
    char name[96];
    put(name, (std::string(l.name[0] ? l.name : "Unnamed lobby") + suffix).c_str());
    ImGui::TextUnformatted(shown(name, 192).c_str());
    ImGui::TableSetColumnIndex(1);
    ImGui::SetCursorPosY(y + lower);
    ImGui::Text("%d/%d", l.players, l.max_players);
    ImGui::TableSetColumnIndex(2);
    ImGui::SetCursorPosY(y + lower);
    if (l.spectators_allowed && l.spectator_max > 0)
      ImGui::Text("%d/%d", l.spectators, l.spectator_max);
    else
      text(th->text_dim, T("No"));
    ImGui::TableSetColumnIndex(3);
    ImGui::SetCursorPosY(y + lower);
    // A negative latency means there is no value to show, so a dash is drawn.
    if (l.latency_ms < 0)
      text(th->text_dim, "\xE2\x80\x94");
    else
      ImGui::Text("%d ms", l.latency_ms);
    ImGui::TableSetColumnIndex(4);
    // Centres the 64-pixel button in its column, and 4 pixels down centres its 24-pixel height in
    // the 32-pixel row.
    ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - 64) * 0.5f, y + 4));
    // Kept in a local so that BeginDisabled and EndDisabled stay paired even if the click handler
    // changes the model in between.
    bool disc = launcher_model_netplay_disc_ok(m);
    if (!disc) ImGui::BeginDisabled();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(ImGui::GetStyle().FramePadding.x, (24 - ImGui::GetTextLineHeight()) * 0.5f));
    if (ImGui::Button(T("Join"), ImVec2(64, 24))) {
      np_state(m).np.selected_lobby = i;
      np_state(m).np.status[0] = '\0';
      np_join_selected(m);
    }
    ImGui::PopStyleVar();
    if (!disc) ImGui::EndDisabled();
    ImGui::PopID();
  }
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

// Call this only when np_players_panel_width has returned more than 0, as both callbacks are used
// without a check. The heading shows the host's count, which still includes blocked players whose
// rows are left out below.
static void draw_players_online(LauncherModel* m, const LauncherTheme* th) {
  RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
  int n = t->online_player_count(t->user_data);
  text(th->link, T("PLAYERS ONLINE"));
  ImGui::SameLine();
  ImGui::TextColored(col(th->text_dim), "%d", n);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Players on the lobby server for this game."));
  ImGui::Spacing();
  if (n < 1) {
    text(th->text_dim, T("Nobody else is online for this game."));
    return;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 3));
  if (ImGui::BeginTable("netplay_online_table", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableSetupColumn(T("Player"), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn(T("Where"), ImGuiTableColumnFlags_WidthFixed, 72);
    float lower = (26 - ImGui::GetTextLineHeight()) * 0.5f;
    for (int i = 0; i < n; ++i) {
      RecompLauncherCNetplayOnlinePlayer p;
      std::memset(&p, 0, sizeof p);
      if (!t->get_online_player(t->user_data, i, &p)) continue;
      np_terminate(&p);
      // Blocked players get no row, while ignored ones stay listed with a mark. Your own entry is
      // exempt from the test.
      if (!p.is_you && recomp_moderation_is_blocked(p.account_id)) continue;
      ImGui::PushID(i);
      ImGui::TableNextRow(0, 26);
      ImGui::TableSetColumnIndex(0);
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() + lower);
      np_draw_country_flag(th, p.country);
      std::string name = shown(p.name[0] ? p.name : "Player", 96);
      if (p.is_you) {
        text(th->link, name.c_str());
        ImGui::SameLine(0, 4);
        text(th->text_dim, T("(you)"));
      } else {
        ImGui::TextUnformatted(name.c_str());
        // Must follow the name directly, because the menu attaches to the last item drawn.
        np_player_menu(m, th, p.account_id, p.name, nullptr);
        if (recomp_moderation_is_ignored(p.account_id)) {
          ImGui::SameLine(0, 4);
          text(th->text_dim, T("(ignored)"));
        }
      }
      ImGui::TableSetColumnIndex(1);
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() + lower);
      if (p.in_lobby) {
        text(p.hosting ? th->ok : th->text, p.hosting ? T("Hosting") : T("In lobby"));
        if (ImGui::IsItemHovered() && p.lobby_name[0]) {
          ImGui::BeginTooltip();
          // The lobby name is host text, so it is drawn unformatted; a '%' in it must not be read
          // as a format code.
          ImGui::TextUnformatted(shown(p.lobby_name, 96).c_str());
          ImGui::EndTooltip();
        }
      } else {
        text(th->text_dim, T("Browsing"));
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

// Draws the lobby browser: it connects if a listing is due, pumps the host, settles the status
// line, then lays out lobbies, players and server chat. Layout follows the pump so that the
// connection state and the lists belong to the same frame.
void draw_netplay(LauncherModel* m, const LauncherTheme* th) {
  if (!np_active(m) || !th) return;
  RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
  display_selector(m);
  // Loaded on the first frame drawn in this run rather than on each visit, so later visits keep
  // the settings held in memory.
  if (!s_network_settings_loaded) {
    s_network_settings_loaded = true;
    np_load_network_settings(m);
  }
  np_name_prompt(m);
  // The selection is dropped together with the old list, because it is an index and would point at
  // some other lobby in the new one.
  if (!np_state(m).np.listing_requested) {
    np_connect_and_list(m);
    np_state(m).np.selected_lobby = -1;
  }
  pump_and_ingest(m);
  bool connected = t->is_connected && t->is_connected(t->user_data);
  // The status text doubles as the connection state. A "Connecting" message is cleared once
  // connected, or replaced by the failure text when the host is neither connected nor trying.
  // Other messages, such as a join error, are left alone.
  bool connecting_status = std::strncmp(np_state(m).np.status, "Connecting", 10) == 0;
  if (connected && connecting_status)
    np_state(m).np.status[0] = '\0';
  else if (!connected && !(t->is_connecting && t->is_connecting(t->user_data)) && np_state(m).np.listing_requested &&
           connecting_status)
    np_set_status(m, "Could not reach lobby server.");
  bool lan = np_state(m).np.mode == 1;
  float avail = ImGui::GetContentRegionAvail().x;
  float players_w = np_players_panel_width(m, avail);
  // The chat panel needs all three callbacks and a live connection, and LAN mode has no server to
  // chat through.
  bool server_chat = !lan && t->server_chat_send && t->server_chat_count && t->server_chat_get && connected;
  float g = std::max(10.0f, 2 * ImGui::GetStyle().ItemSpacing.y);
  float avail_h = ImGui::GetContentRegionAvail().y;
  // Height 0 tells ImGui to use all that remains. With chat shown, 700 available and a gap of 10,
  // the lists get 700 - 230 - 10 - 2 = 458; at 430 or less they are not shortened.
  float h = server_chat && avail_h > 430 ? avail_h - 230 - g - 2 : 0;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  imgui_compat::BeginChild("netplay_lobbies", ImVec2(players_w > 0 ? avail - 300 - 20 : 0, h), 0);
  text(th->link, T("LOBBIES"));
  if (np_state(m).np.status[0]) text(th->warn, np_state(m).np.status);
  ImGui::Spacing();
  np_push_blocks(m);
  // The host is told the mode before the table reads its list: 1 for LAN, 2 for online.
  if (t->set_browse_mode) t->set_browse_mode(t->user_data, lan ? 1 : 2);
  draw_lobby_table(m, th);
  imgui_compat::EndChild();
  if (players_w > 0) {
    ImGui::SameLine(0, 20);
    imgui_compat::BeginChild("netplay_online", ImVec2(300, h), 0);
    draw_players_online(m, th);
    imgui_compat::EndChild();
  }
  if (server_chat) {
    // ImGui adds item spacing above and below the spacer, so that is subtracted to make the whole
    // gap g. With a spacing of 4, g is 10 and the spacer is 2: 4 + 2 + 4 = 10.
    ImGui::Dummy(ImVec2(0, g - 2 * ImGui::GetStyle().ItemSpacing.y));
    imgui_compat::BeginChild("netplay_server_chat", ImVec2(0, 230), 0);
    // The fields are filled by position: user data, send, count, get.
    ChatPanelIo io{t->user_data, t->server_chat_send, t->server_chat_count, t->server_chat_get};
    np_draw_chat(m, th, io, "server_chat", T("SERVER CHAT"),
                    T("Everyone online for this game sees this \xE2\x80\x94 no history, only what is said while you "
                      "are here."),
                    T("Message everyone playing this game\xE2\x80\xA6"), "Server chat is not available right now.",
                    np_state(m).npx.server_chat_text, sizeof np_state(m).npx.server_chat_text, &np_state(m).npx.server_chat_seen,
                    &np_state(m).npx.server_chat_refocus);
    imgui_compat::EndChild();
  }
  ImGui::PopStyleColor();
}
