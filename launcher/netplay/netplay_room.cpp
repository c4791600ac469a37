// The lobby room (seat tables, chat, room settings, swap question) and the
// netplay modals: Host Lobby, Player Name, Report Message, Automatch.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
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

void np_draw_country_flag(const LauncherTheme* th, int code);
void np_copyable_readonly_input(const char* label, char* buf, size_t size, const LauncherTheme* th);
void np_player_menu(LauncherModel* m, const LauncherTheme* th, const char* account, const char* name,
                    const char* message_id);
void np_draw_chat(LauncherModel* m, const LauncherTheme* th, const ChatPanelIo& io, const char* id, const char* title,
                  const char* empty, const char* hint, const char* unavailable, char* buf, size_t cap, int32_t* seen,
                  bool* refocus);

namespace {

using namespace plain_text;
// psx_room is false when the model has no profile or the profile has no id, so the memory card and
// BIOS parts of the room stay hidden in that case.
ImU32 colu(const LauncherRgba& c) { return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a)); }bool psx_room(const LauncherModel* m) { return m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0; }
// Answers 1 or 0 for the first card slot of this player's own settings. Zero and negative settings
// both count as no card.
int local_card(const LauncherModel* m) { return m->settings.MemcardEnabled[0] > 0 ? 1 : 0; }
// Has to run before the Begin call of the popup it is meant for, because ImGui applies the
// position to the next window begun. The pivot of 0.5 puts the window's middle on the viewport's
// middle, and the Appearing condition leaves the user free to drag it afterwards.
void center_next_popup() {
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
}

// ImGui time until which swap requests are turned down unasked. swap_question sets it to 30
// seconds ahead when the player keeps the seat, and draw_lobby shows the time left. The starting 0
// means that no such period is running.
double s_swap_decline_until = 0;

// Draws one 42 pixel row of a seat table and handles its drag, drop, memory card and kick actions.
// The whole views array comes along, not just the row's own view, because a drop may carry a
// member over from the other table and np_seat_drop needs both.
void draw_seat_row(LauncherModel* m, const LauncherTheme* th, const LobbySeatView* views, int view_count, int vi,
                   int row, bool hosts, float line_h) {
  RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
  const LobbySeatView& v = views[vi];
  // s is the seat number counted over both tables and k the number shown within one table. With
  // first_seat 4, row 1 gives s = 5 and the label S2. The drag payload and the kick call use s, so
  // they mean the same seat whichever table it is in.
  int s = row + v.first_seat, k = row + 1;
  const RecompLauncherCNetplayMember& mem = v.members[row];
  bool occ = v.occupied[row] != 0;
  // Offset that centres a line of text in the 42 pixel row: a line height of 16 gives 13. The text
  // columns add it to y, which is read once in column 0.
  float lower = (42 - line_h) * 0.5f;
  // The widgets below have the same labels in every row, so the seat number has to go on the ID
  // stack to tell them apart. The PopID at the end balances it, and the function has no return in
  // between.
  ImGui::PushID(s);
  ImGui::TableNextRow(0, 42);
  ImGui::TableSetColumnIndex(0);
  float y = ImGui::GetCursorPosY();
  float x = ImGui::GetCursorPosX();
  // This item fills the row across all columns so that a drop anywhere on it counts. It must come
  // directly before BeginDragDropTarget, which works on the last item, and its overlap flag lets
  // the handle, card and kick button drawn over it still get the mouse.
  ImGui::Selectable("##member_row_drop", false,
                    ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap, ImVec2(0, 42));
  if (ImGui::BeginDragDropTarget()) {
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("NETPLAY_MEMBER_SLOT")) {
      int c = 0;
      // The payload is the int seat number that the drag source below stored, so type and size
      // must stay the same on both sides.
      std::memcpy(&c, p->Data, sizeof c);
      np_seat_drop(m, views, view_count, vi, row, c, hosts);
    }
    ImGui::EndDragDropTarget();
  }
  // Players may drag their own row when they can move members as host, or when the table can ask
  // for a seat or a swap. Somebody else's row can be dragged only by a host with move_member.
  bool draggable = occ && (mem.is_you ? ((hosts && t->move_member) || t->request_seat || t->request_swap)
                                      : (hosts && t->move_member));
  // Goes back to the row's start, since the selectable above moved the cursor on. Without this the
  // handle would land below the row instead of on top of it.
  ImGui::SetCursorPos(ImVec2(x, y));
  ImGui::InvisibleButton("##member_drag_handle", ImVec2(28, 42));
  ImVec2 a = ImGui::GetItemRectMin();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Three grip lines, 4 pixels apart around the row's middle at 21, so at 17, 21 and 25. They are
  // drawn for empty and fixed rows too, in the border colour, which tells the user that the row
  // cannot be dragged.
  for (int i = -1; i <= 1; ++i)
    dl->AddLine(ImVec2(a.x + 7, a.y + 21 + i * 4), ImVec2(a.x + 21, a.y + 21 + i * 4),
                colu(draggable ? th->text_dim : th->border), 1.5f);
  const char* status_word = mem.is_host ? T("Host") : v.spectator ? T("Watching") : T("Connected");
  if (draggable) {
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
      ImGui::SetDragDropPayload("NETPLAY_MEMBER_SLOT", &s, sizeof s);
      ImGui::Text("%s%d", v.prefix, k);
      ImGui::SameLine(0, 28);
      ImGui::TextUnformatted(mem.name);
      ImGui::SameLine(0, 28);
      text(th->ok, status_word);
      ImGui::EndDragDropSource();
    }
  }
  ImGui::TableSetColumnIndex(1);
  ImGui::SetCursorPosY(y + lower);
  ImGui::Text("%s%d", v.prefix, k);
  ImGui::TableSetColumnIndex(2);
  ImGui::SetCursorPosY(y + lower);
  if (occ) {
    np_draw_country_flag(th, mem.country);
    ImGui::TextUnformatted(shown(mem.name, 128).c_str());
    if (!mem.is_you) np_player_menu(m, th, mem.account_id, mem.name, nullptr);
    // Only the second player seat has the card icon: s is 1 there, and the spectator test keeps
    // out a spectator table whose numbering might reach the same value.
    if (s == 1 && !v.spectator && psx_room(m) && t->offer_memory_card) {
      bool self = mem.is_you != 0;
      // A table without guest_cards_allowed counts as allowing guest cards.
      bool allowed = !t->guest_cards_allowed || t->guest_cards_allowed(t->user_data);
      // has_card counts only when the member is also card_capable, so hascard already includes
      // both tests wherever it is used below.
      bool capable = mem.card_capable != 0, hascard = capable && mem.has_card;
      bool in_use = hascard && mem.card_offered && allowed;
      // The card's owner can click whenever there is a card to offer. A host looking at another
      // player's card can click to lift the ban on guest cards, or to turn off a card that was
      // offered, but cannot switch on a card its owner has not offered. Without a card, only the
      // host's lifting of the ban is left.
      bool clickable = hascard ? (self || (hosts && (!allowed || mem.card_offered))) : (hosts && !allowed);
      ImGui::SameLine(0, 10);
      ImGui::InvisibleButton("##p2_memcard", ImVec2(26, 18));
      bool hov = ImGui::IsItemHovered();
      ImVec2 p0 = ImGui::GetItemRectMin(), p1 = ImGui::GetItemRectMax();
      float W = p1.x - p0.x, H = p1.y - p0.y;
      // Accent means the card is in use. Otherwise the text colours mark a card that exists, or a
      // capable guest while the host has guest cards off, brighter when a click under the mouse
      // would do something. The border colour is for the rest.
      LauncherRgba c = in_use ? th->accent
                              : (hascard || (!allowed && capable)) ? (hov && clickable ? th->text : th->text_dim)
                                                                   : th->border;
      if (in_use) {
        LauncherRgba f = th->accent;
        f.a *= hov ? 0.55f : 0.35f;
        dl->AddRectFilled(p0, p1, colu(f), 0.18f * H);
      }
      dl->AddRect(p0, p1, colu(c), 0.18f * H, 0, 1.5f);
      dl->AddRectFilled(ImVec2(p0.x + 0.16f * W, p0.y + 0.24f * H), ImVec2(p1.x - 0.16f * W, p0.y + 0.5f * H),
                        colu(c), 0.09f * H);
      dl->AddRectFilled(ImVec2(p0.x + 0.16f * W, p1.y - 0.22f * H), ImVec2(p0.x + 0.58f * W, p1.y - 1.5f), colu(c));
      if (hov && clickable) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      if (clickable && ImGui::IsItemClicked()) {
        // The self test comes first, so a host sitting in this seat toggles the card offer and not
        // the permission. For a host clicking on a guest, in_use gives the new permission: a card
        // in use is switched off with 0, and a ban is lifted with 1.
        if (self)
          t->offer_memory_card(t->user_data, local_card(m), mem.card_offered ? 0 : 1);
        else if (hosts && t->set_guest_cards_allowed)
          t->set_guest_cards_allowed(t->user_data, in_use ? 0 : 1);
      }
      if (hov) {
        char tip[512];
        if (in_use)
          std::snprintf(tip, sizeof tip,
                        "P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for everyone this "
                        "match. The host's slot-2 card is not used.%s",
                        mem.name, clickable ? "\nClick to turn it off." : "");
        else if (allowed && !capable)
          std::snprintf(tip, sizeof tip, "%s's launcher cannot bring a memory card (older build).", mem.name);
        else if (allowed && hascard)
          std::snprintf(tip, sizeof tip, "%s",
                        self ? "Bring your memory card: your slot-1 card becomes slot 2 for\neveryone this match "
                               "(needed for games like Vantrow where each\nplayer duels from their own card). Click to "
                               "turn it on."
                             : "");
        else if (allowed)
          std::snprintf(tip, sizeof tip, "%s",
                        self ? "No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to the "
                               "match."
                             : "");
        else if (capable)
          std::snprintf(tip, sizeof tip,
                        "Guest memory cards are turned off by the host \xE2\x80\x94 the match uses the\nhost's slot "
                        "choices only.%s",
                        hosts ? "\nClick to allow P2's card." : "");
        else
          std::snprintf(tip, sizeof tip, "%s's launcher cannot bring a memory card (older build).", mem.name);
        if (allowed && hascard && !self)
          std::snprintf(tip, sizeof tip, "%s has a memory card but has not offered it. Only %s can turn\nthat on.",
                        mem.name, mem.name);
        if (allowed && !hascard && capable && !self)
          std::snprintf(tip, sizeof tip, "%s has no slot-1 memory card to bring.", mem.name);
        ImGui::SetTooltip("%s", tip);
      }
    }
  } else {
    text(th->text_dim, v.spectator ? T("Open seat") : T("Open slot"));
  }
  ImGui::TableSetColumnIndex(3);
  ImGui::SetCursorPosY(y + lower);
  if (occ) {
    text(mem.is_host ? th->ok : v.spectator ? th->text_dim : th->ok, status_word);
    // The hover text refers to the status word just drawn, so this test has to stay directly after
    // it. For a player whose BIOS is not known no tooltip appears.
    if (ImGui::IsItemHovered()) {
      if (v.spectator)
        ImGui::SetTooltip("%s", T("Runs the match in sync. Its controllers do not reach the game."));
      else if (mem.bios_known)
        ImGui::SetTooltip("BIOS: %s%s", mem.uses_openbios ? "OpenBIOS" : "SCPH-1001",
                          mem.has_scph1001 ? "" : " (no SCPH dump)");
    }
  } else {
    text(th->text_dim, T("Waiting"));
  }
  ImGui::TableSetColumnIndex(4);
  ImGui::SetCursorPosY(y + lower);
  // A dash stands in for an empty seat, for the player's own row and for a negative latency, so no
  // negative number of milliseconds is ever printed.
  if (!occ || mem.is_you || mem.latency_ms < 0)
    text(th->text_dim, "\xE2\x80\x94");
  else
    ImGui::Text("%d ms", mem.latency_ms);
  ImGui::TableSetColumnIndex(5);
  // Centres the 34 pixel button in what is left of the column, and 4 is half of the 42 - 34 pixels
  // spare in height.
  ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - 34) * 0.5f, y + 4));
  const char* boot = "\xF0\x9F\xA5\xBE";
  if (occ && hosts && !mem.is_host && t->kick) {
    if (ImGui::Button((shown(boot, 32) + "##kick").c_str(), ImVec2(34, 34))) t->kick(t->user_data, s);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Kick player"));
  } else {
    // Takes up exactly the space of the real button, so rows with and without it line up. The
    // Dummy is also the item that the hover test below refers to; the frame and glyph are only
    // painted over it.
    ImGui::Dummy(ImVec2(34, 34));
    ImVec2 p0 = ImGui::GetItemRectMin(), p1 = ImGui::GetItemRectMax();
    dl->AddRect(p0, p1, ImGui::GetColorU32(ImGuiCol_Border), ImGui::GetStyle().FrameRounding, 0, 1);
    std::string g = shown(boot, 32);
    ImVec2 ts = ImGui::CalcTextSize(g.c_str());
    dl->AddText(ImVec2(p0.x + (34 - ts.x) / 2, p0.y + (34 - ts.y) / 2), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                g.c_str());
    if (ImGui::IsItemHovered()) {
      // The first reason that fits is shown. The last two are reached only for an empty seat,
      // because an occupied seat that is not the host's, with a host looking on and kick present,
      // has already taken the branch with the real button.
      const char* why = !hosts ? "Only the host can kick"
                        : occ && mem.is_host ? "Cannot kick the host"
                        : !t->kick           ? "Kick unavailable"
                        : v.spectator        ? "Open seat"
                                             : "Open slot";
      ImGui::SetTooltip("%s", T(why));
    }
  }
  ImGui::PopID();
}

// Draws rows from up to but not including to of view vi, which lets one view be split over several
// tables: 0 to 2 and 2 to 4 give the two consoles of a PSX-Link room. Equal bounds give just the
// header. The id must differ between tables shown together.
void seat_table(LauncherModel* m, const LauncherTheme* th, const char* id, const LobbySeatView* views, int nviews,
                int vi, int from, int to, bool hosts) {
  // ImGui wants EndTable only after a BeginTable that returned true, hence the plain return here.
  // The 6 columns must match the indices 0 to 5 that draw_seat_row selects.
  if (!ImGui::BeginTable(id, 6,
                         ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp))
    return;
  ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32);
  ImGui::TableSetupColumn(T("Slot"), ImGuiTableColumnFlags_WidthFixed, 40);
  ImGui::TableSetupColumn(views[vi].spectator ? T("Spectator") : T("Player"), ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn(T("Status"), ImGuiTableColumnFlags_WidthFixed, 100);
  ImGui::TableSetupColumn(T("Latency"), ImGuiTableColumnFlags_WidthFixed, 72);
  ImGui::TableSetupColumn(T("Kick"), ImGuiTableColumnFlags_WidthFixed, 56);
  ImGui::TableHeadersRow();
  float lh = ImGui::GetTextLineHeight();
  for (int r = from; r < to; ++r) draw_seat_row(m, th, views, nviews, vi, r, hosts, lh);
  ImGui::EndTable();
}

// Room details and match settings in one popup. room_info_open is the request and ImGui holds the
// actual popup state, so each way of closing has to clear the flag, or the next frame would open
// the popup again.
void lobby_settings_modal(LauncherModel* m, const LauncherTheme* th) {
  RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
  void* u = t->user_data;
  LauncherNetplayPage& np = np_state(m).np;
  if (np.room_info_open && !ImGui::IsPopupOpen("Lobby Settings")) {
    ImGui::OpenPopup("Lobby Settings");
    center_next_popup();
  }
  ImGui::SetNextWindowSize(ImVec2(520, 0));
  bool open = true;
  // A click on the title bar's close button makes this return false with open cleared, and that is
  // where the flag is taken back. EndPopup must not be called on this path.
  if (!ImGui::BeginPopupModal("Lobby Settings", &open, ImGuiWindowFlags_AlwaysAutoResize)) {
    if (!open) np.room_info_open = false;
    return;
  }
  text(th->link, T("ROOM"));
  ImGui::Spacing();
  if (np_state(m).npx.in_lan_room) {
    char addr[64] = "", port[16] = "7777";
    // Splits at the last colon: "myhost:9000" shows myhost and 9000. Without a colon the whole
    // text is the address and the port field keeps 7777.
    const char* colon = std::strrchr(np_state(m).npx.lan_endpoint, ':');
    if (colon) {
      std::snprintf(addr, sizeof addr, "%.*s", static_cast<int>(colon - np_state(m).npx.lan_endpoint), np_state(m).npx.lan_endpoint);
      put(port, colon + 1);
    } else {
      put(addr, np_state(m).npx.lan_endpoint);
    }
    // This code runs on every frame the popup is open, so the flag is set before the question is
    // put and the table is asked just once. A failure is remembered as well: "Unavailable" stays
    // as long as the flag is set.
    if (!np_state(m).npx.public_ip_queried) {
      np_state(m).npx.public_ip_queried = true;
      char buf[64] = {};
      // The order matters: a missing function or a failed call ends the test early, and only after
      // success is the buffer terminated and its first character looked at. An empty answer
      // therefore also shows as unavailable.
      if (!t->get_public_address || !t->get_public_address(u, buf, sizeof buf) || (buf[63] = 0, !buf[0]))
        put(np_state(m).npx.public_ip, "Unavailable");
      else
        put(np_state(m).npx.public_ip, buf);
    }
    float avail = ImGui::GetContentRegionAvail().x;
    text(th->text_dim, T("LAN IP Address"));
    ImGui::SameLine(avail - 96);
    text(th->text_dim, T("Port"));
    ImGui::SetNextItemWidth(avail - 96 - 8);
    np_copyable_readonly_input("##lobby_ip", addr, sizeof addr, th);
    ImGui::SameLine(0, 8);
    ImGui::SetNextItemWidth(96);
    np_copyable_readonly_input("##lobby_port", port, sizeof port, th);
    ImGui::Spacing();
    text(th->text_dim, T("Public IP Address"));
    ImGui::SetNextItemWidth(avail - ImGui::GetFrameHeight() - 8);
    np_copyable_readonly_input("##lobby_public_ip", np_state(m).npx.public_ip, sizeof np_state(m).npx.public_ip, th);
    ImGui::SameLine(0, 8);
    ImGui::Button("?", ImVec2(ImGui::GetFrameHeight(), ImGui::GetFrameHeight()));
    if (imgui_compat::IsItemHoveredDelayed()) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(360);
      ImGui::TextUnformatted(T(
          "Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, forward the "
          "Port shown above (UDP) from the Public IP Address to this PC's LAN IP Address.\n2. Remote friends Join "
          "Direct with your Public IP and that Port.\n3. Players on your local network can keep using the LAN IP "
          "Address.\n\nRouter menus differ (Port Forwarding, Virtual Server, or NAT). Leave the lobby open while they "
          "connect."));
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
  } else {
    char server[256];
    const char* s = t->get_lobby_server ? t->get_lobby_server(u) : nullptr;
    // The server name comes from the table if it gives a non-empty one, then from the page's own
    // field, and last from a fixed text, so the field is never blank.
    put(server, s && *s ? s : np.lobby_server[0] ? np.lobby_server : "lobby server");
    text(th->text_dim, T("Lobby Server"));
    ImGui::SetNextItemWidth(-1);
    np_copyable_readonly_input("##lobby_server", server, sizeof server, th);
  }
  ImGui::Dummy(ImVec2(0, 14));
  text(th->link, T("MATCH SETTINGS"));
  bool hosts = t->is_host && t->is_host(u);
  if (!hosts) {
    ImGui::SameLine();
    text(th->text_dim, T(" (set by the host)"));
  }
  ImGui::Spacing();
  // Runs before the widgets below read np, so that they draw the values as they are after the
  // sync. It is told whether this player hosts, the same flag that locks the widgets.
  np_lobby_settings_sync(m, hosts);
  // Guests still see each setting but cannot change it. The matching EndDisabled is far below,
  // before the Close button, which must stay usable for them.
  if (!hosts) ImGui::BeginDisabled();
  // The box shows the opposite of what is stored, so it works on a local copy and is turned back
  // on a change. Ticking it stores rollback = false and pushes 0.
  bool no_rollback = !np.rollback;
  if (ImGui::Checkbox(T("Disable Rollback"), &no_rollback)) {
    np.rollback = !no_rollback;
    if (t->set_rollback) t->set_rollback(u, np.rollback ? 1 : 0);
  }
  // A frame count field: a change, and the end of an edit, clamp and push.
  auto frames_field = [&](const char* id, int32_t* value, int lo, int hi, void (*push)(void*, int)) {
    ImGui::SetNextItemWidth(140);
    bool changed = ImGui::InputInt(id, value, 1);
    if (changed || ImGui::IsItemDeactivatedAfterEdit()) {
      *value = std::clamp(*value, lo, hi);
      if (push) push(u, *value);
    }
  };
  auto help = [](const char* id, const char* tip) {
    ImGui::SameLine();
    float h = ImGui::GetFrameHeight();
    ImGui::Button(id, ImVec2(h, h));
    // AllowWhenDisabled is needed for guests, whose controls are all greyed out, to be able to
    // read the explanations.
    if (imgui_compat::IsItemHoveredDelayed(0.45f, ImGuiHoveredFlags_AllowWhenDisabled)) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(360);
      ImGui::TextUnformatted(T(tip));
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
  };
  auto tip = [](const char* s) {
    if (imgui_compat::IsItemHoveredDelayed(0.45f, ImGuiHoveredFlags_AllowWhenDisabled)) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(360);
      ImGui::TextUnformatted(T(s));
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
  };
  text(th->text, T("Manual Input Delay"));
  ImGui::SameLine();
  text(th->text_dim, T("(frames)"));
  ImGui::Checkbox("##manual_input_delay", &np.input_delay_set);
  tip("Off (default): at match start the host sets input delay from the highest peer latency in the lobby.\n\n"
      "On: use the frame value to the right for every player.");
  ImGui::SameLine();
  if (!np.input_delay_set) ImGui::BeginDisabled();
  // The value is held to 2 to 20 before it is passed on, so an entry of 25 reaches set_input_delay
  // as 20.
  frames_field("##lobby_input_delay", &np.lobby_setting_a, 2, 20, t->set_input_delay);
  if (!np.input_delay_set) ImGui::EndDisabled();
  help("?##input_delay_help",
       "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from max peer "
       "RTT (\xC2\xA7" "59/\xC2\xA7" "60 WAN-aware):\n  0\xE2\x80\x93" "50 ms \xE2\x86\x92 3, 50\xE2\x80\x93" "80 \xE2\x86\x92 4, "
       "80\xE2\x80\x93" "120 \xE2\x86\x92 6,\n  120\xE2\x80\x93" "160 \xE2\x86\x92 7, then steps up (floor 3).\nForced TURN "
       "floors at 6 (lobby RTT underestimates the relay path).\n\nWith delay-sync (Disable Rollback on), auto D covers "
       "one-way RTT at 60 Hz plus a 3-frame jitter pad:\n  D = ceil(RTT_ms / 33.3) + 3  (min 3, max 20)\n\nToo low "
       "stalls when packets arrive late. Too high adds input lag for everyone.");
  ImGui::Spacing();
  text(th->text, T("Manual Input Prediction"));
  ImGui::SameLine();
  text(th->text_dim, T("(frames)"));
  if (!np.rollback) ImGui::BeginDisabled();
  ImGui::Checkbox("##manual_input_prediction", &np.prediction_set);
  tip("Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use the frame value "
      "to the right.\n\nLocked when Disable Rollback is on (delay-sync).");
  ImGui::SameLine();
  // Read after the checkbox, so ticking it unlocks the field in the same frame. Keeping the result
  // in a local also makes sure that BeginDisabled and EndDisabled stay paired around the field.
  bool pred_on = np.rollback && np.prediction_set;
  if (!pred_on) ImGui::BeginDisabled();
  frames_field("##lobby_input_prediction", &np.lobby_setting_b, 2, 16, t->set_input_prediction);
  if (!pred_on) ImGui::EndDisabled();
  if (!np.rollback) ImGui::EndDisabled();
  help("?##input_prediction_help",
       "How far ahead of the remote tip a peer may invent hold-last inputs before stalling (phase_lock).\n\nTip: "
       "prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped 6..16).\nManual: keep the same "
       "relationship unless you are deliberately tuning.\n\nOutside this window the fast peer freezes until the buffer "
       "refills; sustained freezes raise delay.");
  ImGui::Spacing();
  if (launcher_model_multitap_analog_available(m)) {
    // The table's value wins over the saved setting when the table can report one. A change is
    // written to both, so the saved setting follows what was chosen here.
    bool on = t->get_multitap_analog ? t->get_multitap_analog(u) != 0 : m->settings.MultitapAnalog != 0;
    if (ImGui::Checkbox(T("Multitap analog (hack)"), &on)) {
      m->settings.MultitapAnalog = on ? 1 : 0;
      if (t->set_multitap_analog) t->set_multitap_analog(u, on ? 1 : 0);
    }
    tip("Host-enforced DualShock sticks on multitap tap seats for this match (match_caps.multitap_analog). Off = "
        "faithful digital taps. Peers apply the host setting at launch.");
    ImGui::Spacing();
  }
  if (!hosts) ImGui::EndDisabled();
  ImGui::Spacing();
  if (ImGui::Button(T("Close"), ImVec2(120, 0))) {
    // Both steps are needed: without clearing the flag the popup would open again on the next
    // frame, and without CloseCurrentPopup it would stay open, since ImGui does not look at the
    // flag.
    np.room_info_open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Asks the local player about another player's wish to swap seats and passes the answer to
// answer_swap as 1 or 0. The name and seat are static because the table is polled only while the
// popup is closed, yet the popup draws them on each frame it is open.
void swap_question(LauncherModel* m, const LauncherTheme* th, const LobbySnapshot& snap) {
  RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
  static char s_name[64];
  static int s_seat = -1;
  // Not polling while the popup is open keeps a later request from changing the name or seat under
  // the player's mouse.
  if (t->pending_swap && !ImGui::IsPopupOpen("Swap seats?")) {
    char name[64] = {};
    int seat = -1;
    if (t->pending_swap(t->user_data, name, sizeof name, &seat)) {
      name[63] = '\0';
      // Within 30 seconds of "Keep my seat" a new request is answered with a refusal at once and
      // no popup opens.
      if (ImGui::GetTime() < s_swap_decline_until) {
        if (t->answer_swap) t->answer_swap(t->user_data, 0);
      } else {
        put(s_name, name);
        s_seat = seat;
        ImGui::OpenPopup("Swap seats?");
        center_next_popup();
      }
    }
  }
  if (!ImGui::BeginPopupModal("Swap seats?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::Text("%s wants to swap seats with you.", s_name[0] ? s_name : "Another player");
  if (s_seat >= 0) {
    // Seats are counted from 0 over both tables. With first_spectator_seat 4, seat 1 is shown as
    // P2 and seat 5 as S2. A first_spectator_seat below 1 makes each seat count as a player seat.
    if (snap.first_spectator_seat < 1 || s_seat < snap.first_spectator_seat)
      ImGui::TextColored(col(th->text_dim), "They are in P%d; you would move there.", s_seat + 1);
    else
      ImGui::TextColored(col(th->text_dim),
                         "They are watching from S%d; you would move there and they would take your seat.",
                         s_seat + 1 - snap.first_spectator_seat);
  }
  ImGui::Spacing();
  if (ImGui::Button(T("Swap"), ImVec2(120, 0))) {
    if (t->answer_swap) t->answer_swap(t->user_data, 1);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button(T("Keep my seat"), ImVec2(140, 0))) {
    if (t->answer_swap) t->answer_swap(t->user_data, 0);
    s_swap_decline_until = ImGui::GetTime() + 30.0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

// Runs once per frame: it pumps the network table, tries a launch when a session is ready, then
// draws everything from one snapshot, so the tables, the notes and the swap popup agree with each
// other within the frame.
void draw_lobby(LauncherModel* m, const LauncherTheme* th) {
  if (!np_active(m) || !th) return;
  RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
  void* u = t->user_data;
  // The pump comes before anything asks the table for its state, so the rest of the frame works
  // with what it brought in.
  if (t->pump) t->pump(u);
  np_ingest_last_error(m);
  // Repeated each frame, so a change of the slot 1 setting reaches the table without a click. The
  // last argument is -1 here, whereas a click on the card icon passes 0 or 1.
  if (psx_room(m) && t->offer_memory_card) t->offer_memory_card(u, local_card(m), -1);
  if (t->session_ready && t->session_ready(u)) np_try_launch(m, ImGui::GetTime());
  // Without an in_lobby function the launcher's own LAN room flag decides. The launch attempt
  // above does not depend on this answer.
  bool in_lobby = t->in_lobby ? t->in_lobby(u) != 0 : np_state(m).npx.in_lan_room;
  if (!in_lobby) {
    text(th->text_dim, T("Leaving lobby\xE2\x80\xA6"));
    return;
  }
  LobbySnapshot snap;
  np_lobby_snapshot(m, &snap);
  float avail = ImGui::GetContentRegionAvail().x;
  // From 920 pixels the room has two columns: at 1000 the seats get 600, the gap 20 and the chat
  // 380. Below that the chat goes under the seats with a fixed height of 320.
  bool wide = avail >= 920;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  if (wide)
    imgui_compat::BeginChild("lobby_seats", ImVec2(avail - 380 - 20, 0), 0);
  else
    imgui_compat::BeginChild("lobby_seats", ImVec2(0, 0), imgui_compat::ChildFlags_AutoResizeY);
  text(th->link, T("PLAYERS"));
  ImGui::SameLine();
  ImGui::TextColored(col(th->text_dim), "  %d / %d seated", snap.occupied, snap.seat_count);
  if (np_state(m).np.status[0]) wrapped(th->warn, np_state(m).np.status);
  ImGui::Spacing();
  // The order is relied on below: index 0 is the player table and index 1 the spectator table, and
  // those are the vi values given to seat_table. Spectator seats are numbered on from
  // first_spectator_seat.
  LobbySeatView views[2] = {
      {snap.players, snap.player_occupied, snap.seat_count, 0, false, "P"},
      {snap.spectators, snap.spectator_occupied, snap.spectator_count, snap.first_spectator_seat, true, "S"}};
  int nviews = snap.spectator_count >= 1 ? 2 : 1;
  bool hosts = snap.is_host;
  if (!snap.psx_link) {
    if (snap.spectator_count > 0) text(th->text_dim, T("Players"));
    seat_table(m, th, "lobby_players", views, nviews, 0, 0, snap.seat_count, hosts);
  } else {
    text(th->accent, T("PSX-Link lobby"));
    ImGui::SameLine();
    text(th->text_dim, T(" \xE2\x80\x94 two linked consoles, 2 players each"));
    text(th->text_dim, T("Console A \xE2\x80\x94 Players 1 & 2"));
    seat_table(m, th, "lobby_players_a", views, nviews, 0, 0, 2, hosts);
    ImGui::Spacing();
    text(th->text_dim, T("Console B \xE2\x80\x94 Players 3 & 4"));
    seat_table(m, th, "lobby_players_b", views, nviews, 0, 2, std::min(snap.seat_count, 4), hosts);
    // Tests the seats from the left so that player_occupied is read only for seats the room has:
    // with 3 seats only index 2 is looked at, with 4 both 2 and 3 must be empty.
    if (snap.seat_count < 3 ||
        (!snap.player_occupied[2] && (snap.seat_count == 3 || !snap.player_occupied[3])))
      text(th->text_dim, T("Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race."));
  }
  if (snap.seat_count > 1 && psx_room(m) && t->offer_memory_card && snap.player_occupied[1]) {
    const RecompLauncherCNetplayMember& p2 = snap.players[1];
    // These are the same conditions that make in_use true in draw_seat_row, so this line and the
    // highlighted card icon go together. A change to one needs the same change to the other.
    if (p2.card_capable && p2.has_card && p2.card_offered && (!t->guest_cards_allowed || t->guest_cards_allowed(u))) {
      char line[200];
      std::snprintf(line, sizeof line, "P2 (%s) brings their memory card \xE2\x80\x94 it is slot 2 for everyone this match.",
                    p2.name);
      text(th->text_dim, line);
    }
  }
  if (snap.spectator_count > 0) {
    ImGui::Spacing();
    text(th->text_dim, T("Spectators"));
    seat_table(m, th, "lobby_spectators", views, nviews, 1, 0, snap.spectator_count, hosts);
    for (int i = 0; i < snap.spectator_count; ++i)
      if (snap.spectator_occupied[i] && snap.spectators[i].is_host) {
        wrapped(th->text_dim, hosts ? T("You are hosting from the spectator table: you keep save states and the host "
                                        "controls; your controller is not in the game.")
                                    : T("The host is spectating and still runs the match."));
        break;
      }
  }
  if (psx_room(m)) {
    // Only player seats are searched. If the host is a spectator, host_seat stays -1 and no BIOS
    // note is shown.
    int host_seat = -1;
    bool agree = true;
    for (int i = 0; i < snap.seat_count; ++i) {
      if (!snap.player_occupied[i]) continue;
      const RecompLauncherCNetplayMember& r = snap.players[i];
      if (r.is_host) host_seat = i;
      // One seated player with an unknown BIOS or without the SCPH1001 file is enough to end the
      // agreement; empty seats do not count.
      if (!r.bios_known || !r.has_scph1001) agree = false;
    }
    if (host_seat >= 0) {
      const RecompLauncherCNetplayMember& h = snap.players[host_seat];
      // A host whose BIOS is not known is treated like one who uses OpenBIOS. The warning colour
      // is left for one case: the host is on SCPH1001 and some seated player lacks it.
      bool openbios = !h.bios_known || h.uses_openbios;
      const char* note = "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";
      std::string line = openbios ? std::string("Host has selected OpenBIOS for this session.") + note
                         : agree  ? std::string("All users agree on proprietary BIOS SCPH1001.bin for this session.") + note
                                  : std::string("1 or more users lacks proprietary BIOS, using OpenBIOS for this session "
                                                "instead.") + note;
      ImGui::Spacing();
      wrapped(openbios || agree ? th->ok : th->warn, line.c_str());
    }
  }
  if (t->swap_status) {
    // State 1 is a request still waiting and -1 a refusal, which stays on screen until the player
    // clicks OK. State 2 is cleared at once without a message, and other values show nothing.
    int st = t->swap_status(u);
    if (st == 1) {
      text(th->text_dim, T("Waiting for the other player to accept the seat swap\xE2\x80\xA6"));
    } else if (st == -1) {
      text(th->warn, T("That player kept their seat."));
      ImGui::SameLine();
      if (ImGui::SmallButton("OK##swapres") && t->clear_swap_status) t->clear_swap_status(u);
    } else if (st == 2 && t->clear_swap_status) {
      t->clear_swap_status(u);
    }
  }
  double now = ImGui::GetTime();
  // Adding 1 after cutting off the fraction keeps the countdown from showing 0: 29.4 seconds left
  // reads as 30 and 0.5 as 1.
  if (now < s_swap_decline_until)
    ImGui::TextColored(col(th->text_dim), "Declining seat requests for another %d s.",
                       static_cast<int>(s_swap_decline_until - now) + 1);
  if (hosts && (t->move_member || t->kick)) {
    ImGui::Spacing();
    text(th->text_dim, snap.spectator_count > 0
                           ? T("Drag a row to move a player; drag between the tables to move somebody in or out of play.")
                           : T("Drag a row to move a player to another seat."));
  }
  imgui_compat::EndChild();
  if (wide) {
    ImGui::SameLine(0, 20);
    imgui_compat::BeginChild("lobby_side", ImVec2(380, 0), 0);
  } else {
    ImGui::Dummy(ImVec2(0, 12));
    imgui_compat::BeginChild("lobby_side", ImVec2(0, 320), 0);
  }
  // The chat needs all three functions; if one is missing the panel shows a notice instead, so
  // np_draw_chat never gets an incomplete set. The typed text and the seen count live in npx and
  // so last from frame to frame.
  if (t->lobby_chat_send && t->lobby_chat_count && t->lobby_chat_get) {
    ChatPanelIo io{u, t->lobby_chat_send, t->lobby_chat_count, t->lobby_chat_get};
    np_draw_chat(m, th, io, "lobby_chat", T("CHAT"), T("Say hello \xE2\x80\x94 everyone in the room sees this."),
                 T("Message the lobby\xE2\x80\xA6"), "Chat is not available in this room.", np_state(m).npx.lobby_chat_text,
                 sizeof np_state(m).npx.lobby_chat_text, &np_state(m).npx.lobby_chat_seen, &np_state(m).npx.lobby_chat_refocus);
  } else {
    text(th->link, T("CHAT"));
    ImGui::Spacing();
    wrapped(th->text_dim, T("This build does not have lobby chat."));
  }
  imgui_compat::EndChild();
  ImGui::PopStyleColor();
  // The popups are drawn after both child windows have ended and the clear child background has
  // been popped, so they belong to the page itself and do not inherit that colour.
  lobby_settings_modal(m, th);
  swap_question(m, th, snap);
}
