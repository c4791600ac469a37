/*
 * Carries out the netplay actions behind the launcher's pages and dialogs: it reads the model,
 * calls the host's callback table and writes the outcome back as status text, error text, open
 * flags or a view change. The table and its entries may be absent, so actions test for them first.
 * Records are zeroed before the host fills them, and their strings are terminated before use.
 * Joining ends in enter_room, np_lobby_follow then switches the view, and np_lobby_start_match
 * leads to np_try_launch, which stores the session in the settings and sets the exit action.
 * File-level flags remember the last block list sent and whether the lobby settings were read.
 */
#include "launcher/netplay/netplay_ops.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_extension.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/udp_probe.h"
#include "launcher/lm_files.h"
#include "base/file_read.h"

namespace {

// Forces a terminator into the last byte, so a field the host filled completely can be read as a
// string, at the cost of its last character.
template <size_t N>
void cut(char (&field)[N]) {
  field[N - 1] = '\0';
}

// Copies with truncation to N - 1 characters and turns null into an empty string. The precision
// also stops the read after N - 1 bytes of a source that has no terminator. `text` must not point
// into `field`, since snprintf doesn't allow overlapping buffers.
template <size_t N>
void put(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%.*s", int(N - 1), text ? text : "");
}

// The callback table, or null when netplay is inactive, which lets callers cover a null model, a
// missing capability and a missing table with one test.
RecompLauncherCNetplayCallbacks* table(LauncherModel* m) { return np_active(m) ? np_state(m).netplay : nullptr; }

// Pairs an error code from the host with the sentence shown for it in the status line.
struct ErrorText {
  const char* code;
  const char* text;
};
// Searched by np_ingest_last_error. A code not listed here is still shown, as "Lobby error: " plus
// the code. The codes name_rejected, lobby_name_rejected and cooldown are handled before the
// search, so rows for them would have no effect.
const ErrorText kErrorTexts[] = {
    {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
    {"need_players", "Need two players before starting."},
    {"missing_endpoints", "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
    {"relay_unavailable",
     "Lobby UDP SFU is unavailable. Fix INPUT_RELAY_* on the lobby server (online matches require it)."},
    {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", "Only the host can start the match."},
    {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy skarnhold main."},
    {"connect_timeout_ice",
     "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan",
     "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
    {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
    {"disc_mismatch",
     "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
    {"version_mismatch", "Game version does not match the lobby."},
    {"game_mismatch", "This lobby is for a different game."},
    {"peer_needs_mods",
     "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
    {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
    {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
};

// Together with `s_last` this records what np_push_blocks sent on the current connection, so an
// unchanged list isn't sent again.
bool s_was_connected = false;
std::string s_last;

}  // namespace

// The np_terminate overloads cut the text fields of a record the host has filled. Call the
// matching one before reading those fields as strings; a new text field in a record needs a line
// in its overload.
void np_terminate(RecompLauncherCNetplayLobby* r) {
  cut(r->connect);
  cut(r->name);
}
void np_terminate(RecompLauncherCNetplayMember* r) {
  cut(r->name);
  cut(r->account_id);
}
void np_terminate(RecompLauncherCNetplayOnlinePlayer* r) {
  cut(r->name);
  cut(r->account_id);
  cut(r->lobby_name);
}
void np_terminate(RecompLauncherCNetplayChatMessage* r) {
  cut(r->author);
  cut(r->message_id);
  cut(r->author_id);
  cut(r->text);
}
void np_terminate(RecompLauncherCNetplayHostAddress* r) {
  cut(r->address);
  cut(r->label);
}
void np_terminate(RecompLauncherCNetplayQueue* r) {
  cut(r->id);
  cut(r->label);
  cut(r->description);
  cut(r->release);
}
void np_terminate(RecompLauncherCNetplayMatchOffer* r) {
  cut(r->opponent);
  cut(r->handle);
  cut(r->queue);
}

// The precondition for using `netplay` unchecked: a model, the netplay capability and a callback
// table.
bool np_active(const LauncherModel* m) { return m && np_state(m).cap_netplay && np_state(m).netplay; }

void np_set_status(LauncherModel* m, const char* text) {
  if (m) put(np_state(m).np.status, text);
}

// Takes the host's pending error, turns it into something the user can act on and then clears it.
// Refused names reopen the dialog where they can be corrected; other codes end up in the status
// line.
void np_ingest_last_error(LauncherModel* m) {
  RecompLauncherCNetplayCallbacks* t = table(m);
  if (!t || !t->last_error_code) return;
  const char* code = t->last_error_code(t->user_data);
  if (!code || !*code) return;
  std::string c(code);  // the host's text may not outlive the next call
  if (c == "name_rejected") {
    // The refused name is removed from both the page and the settings, so np_connect_and_list,
    // which skips an empty name, doesn't send it again. Setting `name_asked` keeps np_name_prompt
    // from raising a second prompt of its own.
    np_state(m).np.player_name[0] = '\0';
    m->settings.NetplayName[0] = '\0';
    put(np_state(m).npx.name_error, "That name can't be used. Please pick another one.");
    np_state(m).np.name_modal_open = true;
    np_state(m).npx.name_asked = true;
  } else if (c == "lobby_name_rejected") {
    put(np_state(m).npx.host_error, "That lobby name can't be used. Please rename the lobby.");
    np_state(m).np.host_modal_open = true;
  } else if (c == "cooldown") {
    // The host's detail text, when there is one, replaces the generic cooldown wording.
    const char* detail = t->last_error_text ? t->last_error_text(t->user_data) : nullptr;
    std::snprintf(np_state(m).np.status, sizeof np_state(m).np.status, "Matchmaking: %s",
                  detail && *detail ? detail : "Cooldown For Declining");
  } else {
    const char* text = nullptr;
    for (const ErrorText& e : kErrorTexts)
      if (c == e.code) text = e.text;
    if (text)
      np_set_status(m, text);
    else
      std::snprintf(np_state(m).np.status, sizeof np_state(m).np.status, "Lobby error: %s", c.c_str());
  }
  // Cleared last, once both the code and the detail text have been used. Without this the next
  // call would find the same error and, for a refused name, open the dialog again.
  if (t->clear_error) t->clear_error(t->user_data);
}

// A relative path, so the file is found from the working directory of the process.
const char* const kNetworkSettingsPath = "saves/netplay/network settings";

// Reads key=value lines into the model, from the default file when `path` is null. A file that
// can't be opened is not an error: the current values stay and the address refresh at the end
// still runs.
void np_load_network_settings(LauncherModel* m, const char* path) {
  if (!np_active(m)) return;
  if (FILE* f = fopen_regular(path ? path : kNetworkSettingsPath, kTextFileMaxBytes)) {
    char line[320];
    while (std::fgets(line, sizeof line, f)) {
      // Cutting at the newline and then at a carriage return accepts files with either style of
      // line ending.
      line[std::strcspn(line, "\n")] = '\0';
      line[std::strcspn(line, "\r")] = '\0';
      char* eq = std::strchr(line, '=');
      // Lines without "=" are skipped, and unknown keys fall through the comparisons below without
      // effect.
      if (!eq) continue;
      *eq = '\0';
      const char* key = line;
      const char* value = eq + 1;
      // An empty value keeps what the model already holds instead of blanking it.
      if (!*value) continue;
      if (std::strcmp(key, "lobby_url") == 0) {
        put(np_state(m).np.lobby_server, value);
      } else if (std::strcmp(key, "preferred_ip") == 0) {
        put(np_state(m).np.host_address, value);
        // `host_ip` is the preference np_refresh_host_ip looks for, so it is set along with the
        // address on the page.
        put(np_state(m).npx.host_ip, value);
      } else if (std::strcmp(key, "preferred_port") == 0) {
        put(np_state(m).np.host_port, value);
      }
    }
    std::fclose(f);
    RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
    // The server address is passed on after the whole file is read; if the key appears twice, the
    // last value is the one sent.
    if (t->set_lobby_server && np_state(m).np.lobby_server[0]) t->set_lobby_server(t->user_data, np_state(m).np.lobby_server);
  }
  // Must follow the parsing, because it uses the loaded preference to choose among the addresses
  // this machine has now.
  np_refresh_host_ip(m);
}

bool np_save_network_settings(LauncherModel* m, const char* path) {
  if (!m) return false;
  // Just the default path gets its directories created; for a path of their own, callers must see
  // to the directory. The mkdir results are ignored because an existing directory is the normal
  // case, and a real failure shows up in the write below.
  if (!path) {
    ::mkdir("saves", 0755);
    ::mkdir("saves/netplay", 0755);
    path = kNetworkSettingsPath;
  }
  // Replaced whole through a temporary file: a failed write keeps the old one.
  std::string body = std::string("lobby_url=") + lm_ini_safe(np_state(m).np.lobby_server) + "\n" +
                     "preferred_ip=" + lm_ini_safe(np_state(m).npx.host_ip[0] ? np_state(m).npx.host_ip : np_state(m).np.host_address) + "\n" +
                     "preferred_port=" + lm_ini_safe(np_state(m).np.host_port) + "\n";
  // The body above prefers `host_ip`, since `host_address` may hold the placeholder "Unavailable".
  // The result tells whether the file was replaced.
  return lm_write_file_atomic(path, body.data(), body.size());
}

// The name other players see: the account name while signed in, otherwise the guest name, which
// may be empty. The account name is copied into one static buffer of 63 characters plus
// terminator, so the next call may overwrite it; copy the result if it has to last.
const char* np_effective_name(LauncherModel* m) {
  if (!m) return "";
  RecompLauncherCNetplayCallbacks* t = table(m);
  if (t && t->sign_in_state && t->account_name && t->sign_in_state(t->user_data) == 2) {
    const char* a = t->account_name(t->user_data);
    if (a && *a) {
      static char account[64];  // the host's text is only valid until its next call
      put(account, a);
      return account;
    }
  }
  return np_state(m).np.player_name;
}

// Fills the edit field from the effective name before the dialog opens, and clears an old refusal
// so it isn't shown against this text.
void np_open_name_modal(LauncherModel* m) {
  if (!m) return;
  put(np_state(m).np.name_edit, np_effective_name(m));
  np_state(m).npx.name_error[0] = '\0';
  np_state(m).np.name_modal_open = true;
}

// Asks a nameless player for a name once. `name_asked` blocks further prompts until it is reset,
// which the dialog does when it is cancelled with no name.
void np_name_prompt(LauncherModel* m) {
  if (!np_active(m)) return;
  if (np_effective_name(m)[0] || np_state(m).np.name_modal_open || np_state(m).npx.name_asked) return;
  np_state(m).npx.name_asked = true;
  np_open_name_modal(m);
}

// Sends the block list to the host when it has changed or when the connection is new, so frequent
// calls cost little. Nothing is sent while disconnected.
void np_push_blocks(LauncherModel* m) {
  RecompLauncherCNetplayCallbacks* t = table(m);
  if (!t || !t->set_blocked_list) return;
  // Ask for the length first so every id fits, however many there are.
  int need = recomp_moderation_blocked_list(nullptr, 0);
  // One byte is added for the terminator. An empty list, or a negative length, still gives a valid
  // buffer of one zero byte.
  std::vector<char> buf(static_cast<size_t>(std::max(need, 0)) + 1, '\0');
  recomp_moderation_blocked_list(buf.data(), buf.size());
  std::string list(buf.data());
  if (t->is_connected && t->is_connected(t->user_data)) {
    // Both conditions matter: an equal list is skipped just if it was already sent on this same
    // connection.
    if (s_was_connected && list == s_last) return;
    s_was_connected = true;
    s_last = list;
    t->set_blocked_list(t->user_data, s_last.c_str());
  } else {
    // Forgets the push, so the next connection receives the list even if it is unchanged.
    s_was_connected = false;
  }
}

void np_push_blocks_reset_for_tests() {
  s_was_connected = false;
  s_last.clear();
}

// Makes sure a connection is up or under way and asks for the lobby list. It can be called
// repeatedly: connect is skipped while connected or connecting. The player name goes first so it
// is set before the connection starts.
void np_connect_and_list(LauncherModel* m) {
  RecompLauncherCNetplayCallbacks* t = table(m);
  if (!t) return;
  if (t->set_player_name && np_state(m).np.player_name[0]) t->set_player_name(t->user_data, np_state(m).np.player_name);
  bool connected = t->is_connected && t->is_connected(t->user_data);
  if (!connected) {
    bool connecting = t->is_connecting && t->is_connecting(t->user_data);
    if (!connecting && t->connect) t->connect(t->user_data);
  }
  if (t->request_lobby_list) t->request_lobby_list(t->user_data);
  np_state(m).np.listing_requested = true;
  // `connected` was sampled before the connect call, so this status appears for a connection
  // started just now as well as for one still pending.
  if (!connected) np_set_status(m, "Connecting to lobby server\xE2\x80\xA6");
}

// Rebuilds the list of addresses the host can advertise and chooses one. The remembered `host_ip`
// wins if it is still present, otherwise the first entry is taken. Both address fields are then
// set to that entry.
void np_refresh_host_ip(LauncherModel* m) {
  RecompLauncherCNetplayCallbacks* t = table(m);
  if (!t) return;
  LauncherNetplayExtra& x = np_state(m).npx;
  x.host_address_count = 0;
  if (t->get_host_address) {
    // At most 8 entries are asked for, and the first index the host refuses ends the list. A blank
    // address is passed over without ending it, and repeated addresses are stored once.
    for (int i = 0; i < 8; ++i) {
      RecompLauncherCNetplayHostAddress e;
      std::memset(&e, 0, sizeof e);
      if (!t->get_host_address(t->user_data, i, &e)) break;
      np_terminate(&e);
      if (!e.address[0]) continue;
      bool seen = false;
      for (int k = 0; k < x.host_address_count; ++k)
        if (std::strcmp(x.host_addresses[k].address, e.address) == 0) seen = true;
      if (!seen) x.host_addresses[x.host_address_count++] = e;
    }
  }
  // Fallback for a host that lists no usable address: its single local address becomes the sole
  // entry.
  if (x.host_address_count == 0 && t->get_local_address) {
    char a[64] = {};
    // The comma expression writes the terminator before the emptiness test, so the buffer is a
    // valid string whatever the host put there.
    if (t->get_local_address(t->user_data, a, sizeof a) && (a[63] = '\0', a[0])) {
      RecompLauncherCNetplayHostAddress& e = x.host_addresses[x.host_address_count++];
      std::memset(&e, 0, sizeof e);
      put(e.address, a);
      put(e.label, "Local network");
    }
  }
  if (x.host_address_count > 0) {
    // The remembered choice comes first; the address on the page is used when nothing has been
    // remembered yet.
    const char* want = x.host_ip[0] ? x.host_ip : np_state(m).np.host_address;
    int pick = 0;
    for (int k = 0; k < x.host_address_count; ++k)
      if (std::strcmp(x.host_addresses[k].address, want) == 0) pick = k;
    std::string chosen = x.host_addresses[pick].address;
    put(np_state(m).np.host_address, chosen.c_str());
    put(x.host_ip, chosen.c_str());
  } else {
    // `host_ip` is left alone here, so the preference survives a spell without network. The
    // placeholder keeps np_host_create_allowed from enabling the Create button.
    put(np_state(m).np.host_address, "Unavailable");
  }
}

// Seats for a lobby record. A record value above 1 is used as it stands; otherwise the game's
// player count applies, held to 2 to 8. A record of 0 in a 4-player game gives 4, and without a
// model the result is 2.
int np_lobby_seats(const LauncherModel* m, int record_max_players) {
  if (record_max_players > 1) return record_max_players;
  return std::clamp(m ? m->players : 2, 2, 8);
}

// A joined room: LAN rooms keep their address (the connect text after "lan:").
static void enter_room(LauncherModel* m, const char* connect, int seats) {
  // The prefix is 4 characters long, so `connect + 4` is the bare host:port text. np_join_direct
  // builds its connect text with the same prefix to end up in this branch.
  if (std::strncmp(connect, "lan:", 4) == 0) {
    np_state(m).npx.in_lan_room = true;
    put(np_state(m).npx.lan_endpoint, connect + 4);
  } else {
    np_state(m).npx.in_lan_room = false;
    // Drops the address of an earlier LAN room so it can't be shown for an online one.
    np_state(m).npx.lan_endpoint[0] = '\0';
  }
  np_state(m).npx.lobby_max_players = seats;
}

// Joins a lobby and reports failures in the status line. The caller has already made sure that the
// table exists. Success just records the room here; np_lobby_follow changes the view.
static void join_with(LauncherModel* m, const RecompLauncherCNetplayLobby& lobby, const char* password) {
  RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
  if (!t->join_lobby) return;
  char bind[64];
  // A local UDP address has to be found first, because join_lobby takes it as an argument.
  if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
    np_set_status(m, "No free UDP port near 7778. Try again.");
    return;
  }
  int rc = t->join_lobby(t->user_data, lobby.connect, password, bind);
  // -3 means that nothing answered as a LAN or direct lobby at the address, which deserves better
  // advice than the general failure.
  if (rc == -3) {
    np_set_status(m, "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
  } else if (rc != 0) {
    np_set_status(m, "Could not join lobby.");
  } else {
    enter_room(m, lobby.connect, np_lobby_seats(m, lobby.max_players));
  }
}

// Reads the selected lobby afresh from the host, since the list may have changed after the click.
// A negative index means nothing is selected. On true, `out` is filled and its strings are
// terminated; on false the status line already holds the reason.
static bool selected_lobby(LauncherModel* m, RecompLauncherCNetplayLobby* out) {
  RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
  if (np_state(m).np.selected_lobby < 0) {
    np_set_status(m, "Select a lobby from the server list.");
    return false;
  }
  std::memset(out, 0, sizeof *out);
  if (!t->get_lobby || !t->get_lobby(t->user_data, np_state(m).np.selected_lobby, out)) {
    np_set_status(m, "Selected lobby is no longer available.");
    return false;
  }
  np_terminate(out);
  return true;
}

// Joins an open lobby at once. For a protected one it just opens the password dialog, after
// clearing the password and error of an earlier attempt.
void np_join_selected(LauncherModel* m) {
  if (!table(m)) return;
  RecompLauncherCNetplayLobby lobby;
  if (!selected_lobby(m, &lobby)) return;
  if (lobby.has_password) {
    np_state(m).npx.join_password[0] = '\0';
    np_state(m).npx.join_error[0] = '\0';
    np_state(m).npx.join_password_open = true;
    return;
  }
  join_with(m, lobby, "");
}

void np_join_selected_with_password(LauncherModel* m, const char* password) {
  if (!table(m)) return;
  RecompLauncherCNetplayLobby lobby;
  if (!selected_lobby(m, &lobby)) return;
  join_with(m, lobby, password ? password : "");
}

// Hands a started session over to the game. It does nothing until the host has a record with a
// nonzero `start`, so it can be polled. The lobby's mods have to be applied before the session is
// taken; if they are refused, the record stays with the host and a later call can try again.
void np_try_launch(LauncherModel* m, double now) {
  RecompLauncherCNetplayCallbacks* t = table(m);
  if (!t || !t->get_session_start) return;
  RecompLauncherCNetplaySessionStart rec;
  // Zeroing matters here beyond the usual reason: the whole record is compared with memcmp below,
  // so bytes the host leaves untouched must be the same each time.
  std::memset(&rec, 0, sizeof rec);
  if (!t->get_session_start(t->user_data, &rec) || rec.start == 0) return;
  LauncherNetplayExtra& x = np_state(m).npx;
  static_assert(sizeof rec == sizeof x.launch_failed_record, "session record copy");
  // A refused apply (only the mods module refuses) is repeated only for a
  // different record or after a pause, not on every frame.
  if (x.launch_failed && std::memcmp(x.launch_failed_record, &rec, sizeof rec) == 0 &&
      now - x.launch_failed_at < kNpLaunchRetrySeconds)
    return;
  char why[256];
  if (!launcher_extensions_request(m, LauncherRequest::apply_lobby_mods, why, sizeof why)) {
    put(np_state(m).np.status,
        (std::string("Cannot start: ") + (why[0] ? why : "this lobby's mods could not be applied on this machine.")).c_str());
    // Keeps the refused record and the time of refusal for the test above. A different record is
    // tried at once, the same one after kNpLaunchRetrySeconds.
    x.launch_failed = true;
    std::memcpy(x.launch_failed_record, &rec, sizeof rec);
    x.launch_failed_at = now;
    return;
  }
  x.launch_failed = false;
  static_assert(sizeof rec == sizeof m->settings.NetplaySession, "session field");
  // The record is copied as raw bytes, which the size assertion guards. The copy comes before
  // session_taken tells the host that its record has been consumed, and the exit action is set
  // last.
  std::memcpy(m->settings.NetplaySession, &rec, sizeof rec);
  if (t->session_taken) t->session_taken(t->user_data);
  m->exit_action = 1;
}

// Joins a queue by id; null is sent as an empty id, which np_footer_automatch also uses when there
// is no choice to offer. Success (0) clears the status, and failure shows the host's text or a
// fallback.
void np_automatch_queue(LauncherModel* m, const char* queue_id) {
  RecompLauncherCNetplayCallbacks* t = table(m);
  if (!t || !t->join_automatch_queue) return;
  if (t->join_automatch_queue(t->user_data, queue_id ? queue_id : "") == 0) {
    np_state(m).np.status[0] = '\0';
    return;
  }
  const char* e = t->last_error_text ? t->last_error_text(t->user_data) : nullptr;
  np_set_status(m, e && *e ? e : "Could not join the automatch queue.");
}

// ---- lobby room ----

void np_lobby_snapshot(LauncherModel* m, LobbySnapshot* s) {
  // The snapshot starts as zero bytes, so an inactive netplay leaves an empty room with no seats.
  // This also requires LobbySnapshot to stay a plain struct without members such as std::string.
  std::memset(s, 0, sizeof *s);
  RecompLauncherCNetplayCallbacks* t = table(m);
  if (!t) return;
  void* u = t->user_data;
  s->is_host = t->is_host && t->is_host(u);
  int n = t->member_count ? t->member_count(u) : 0;
  int seats;
  int host_max = t->max_players ? t->max_players(u) : 0;
  // Seat count, in order of preference: the host's current value, the one stored when the room was
  // entered, then the game's player count. The result lies between 2 and 8. A host value of 12 is
  // stored as 12 but gives 8 seats; a stored 1 gives 2.
  if (host_max > 1) {
    np_state(m).npx.lobby_max_players = host_max;
    seats = std::min(host_max, 8);
  } else if (np_state(m).npx.lobby_max_players >= 1) {
    seats = std::max(std::min(np_state(m).npx.lobby_max_players, 8), 2);
  } else {
    seats = std::clamp(m->players, 2, 8);
  }
  s->seat_count = seats;
  if (t->spectators_enabled && t->spectators_enabled(u)) {
    // The spectator table is held to 4 seats. It also needs a first seat of at least 1, as seat 0
    // belongs to the players; otherwise the table is treated as absent.
    s->spectator_count = t->spectator_seat_count ? std::clamp(t->spectator_seat_count(u), 0, 4) : 0;
    s->first_spectator_seat = t->first_spectator_seat ? t->first_spectator_seat(u, 0) : 0;
    if (s->first_spectator_seat < 1) s->spectator_count = 0;
  }
  for (int i = 0; i < n && t->get_member; ++i) {
    RecompLauncherCNetplayMember r;
    std::memset(&r, 0, sizeof r);
    if (!t->get_member(u, i, &r)) continue;
    np_terminate(&r);
    if (r.at_spectator_table) {
      // Spectator seats continue the room's numbering, so the slot is the distance from the first
      // one: with the table starting at 4, seat 5 is slot 1. Members outside the table are left
      // out.
      int k = r.seat - s->first_spectator_seat;
      if (s->spectator_count > 0 && k >= 0 && k < s->spectator_count) {
        s->spectators[k] = r;
        s->spectator_occupied[k] = r.name[0] != 0;
      }
    } else if (r.seat >= 0 && r.seat < 8) {
      s->players[r.seat] = r;
      // A record with an empty name is stored but its seat counts as free.
      s->player_occupied[r.seat] = r.name[0] != 0;
    }
  }
  std::string names;
  // Counts just the seats in use; a member stored at a seat beyond `seats` adds nothing to the
  // totals.
  for (int i = 0; i < seats; ++i) {
    if (!s->player_occupied[i]) continue;
    ++s->occupied;
    const RecompLauncherCNetplayMember& r = s->players[i];
    // The host isn't waited for. Guests whose mods aren't ready are counted and their names joined
    // with commas for display.
    if (!r.mods_ready && !r.is_host) {
      ++s->waiting;
      if (!names.empty()) names += ", ";
      names += r.name;
    }
  }
  put(s->waiting_names, names.c_str());
  // Rooms with fewer than 4 seats are not PSX-Link rooms. In larger ones either lobby type 1 or
  // the host's support for lobby types sets the flag.
  if (seats > 3) {
    if (t->lobby_type && t->lobby_type(u) == 1)
      s->psx_link = true;
    else
      s->psx_link = t->lobby_types_available && t->lobby_types_available(u);
  }
}

// Picks an input delay from the worst latency `w` in milliseconds. Without rollback it adds 3 to
// the latency counted in started steps of 33 ms, up to 20: 100 ms gives 4 + 3 = 7, 600 ms would
// give 22 and is cut to 20, and 0 or less gives 4. With rollback the steps are gentler, from 3 to
// 10; 100 ms gives 6.
int np_auto_input_delay(int w, bool rollback) {
  if (!rollback) return w <= 0 ? 4 : std::min((w + 32) / 33 + 3, 20);
  if (w < 50) return 3;
  if (w < 80) return 4;
  if (w < 120) return 6;
  if (w < 160) return 7;
  if (w < 200) return 8;
  if (w < 260) return 9;
  return 10;
}

// Prediction is the delay plus 4, between 6 and 16: a delay of 6 gives 10, a delay of 1 counts as
// 2 and gives 6, and 20 is cut to 16.
int np_auto_prediction(int delay) { return std::min(std::max(delay, 2) + 4, 16); }

// Sets the match options and starts the match. The options go to the host before start_match, and
// values the user has set by hand are kept.
void np_lobby_start_match(LauncherModel* m, double now) {
  RecompLauncherCNetplayCallbacks* t = table(m);
  if (!t) return;
  void* u = t->user_data;
  LauncherNetplayPage& np = np_state(m).np;
  if (t->set_rollback) t->set_rollback(u, np.rollback ? 1 : 0);
  int worst = 0;
  int n = t->member_count ? t->member_count(u) : 0;
  for (int i = 0; i < n && t->get_member; ++i) {
    RecompLauncherCNetplayMember r;
    std::memset(&r, 0, sizeof r);
    // Finds the slowest other member. The local player's own record is ignored, and negative
    // latencies can't win because the search starts at 0. Just numbers and flags are read, so the
    // strings need no termination.
    if (t->get_member(u, i, &r) && !r.is_you) worst = std::max(worst, r.latency_ms);
  }
  if (!np.input_delay_set && t->set_input_delay) {
    np.lobby_setting_a = np_auto_input_delay(worst, np.rollback);
    t->set_input_delay(u, np.lobby_setting_a);
  }
  // Comes after the delay because it is derived from it, whether that delay was computed here or
  // chosen by the user.
  if (np.rollback && !np.prediction_set && t->set_input_prediction) {
    np.lobby_setting_b = np_auto_prediction(np.lobby_setting_a);
    t->set_input_prediction(u, np.lobby_setting_b);
  }
  // Passes 1 when the query answers 0 or doesn't exist, otherwise 0.
  if (t->set_start_option)
    t->set_start_option(u, t->query_start_option ? (t->query_start_option(u, 1) == 0 ? 1 : 0) : 1);
  if (!t->start_match || t->start_match(u, &m->settings) != 0) {
    np_set_status(m, "Could not start lobby (need at least two players, or server rejected start).");
    return;
  }
  np.status[0] = '\0';
  // If the session is already there it is launched in the same call. Otherwise the status says the
  // match is starting, and a later np_try_launch has to pick the session up.
  if (t->session_ready && t->session_ready(u))
    np_try_launch(m, now);
  else
    np_set_status(m, "Starting match\xE2\x80\xA6");
}

// Asks for a free seat. `s` is the seat number in the whole room, while `k` is the position within
// the view, counted from 1, and serves just the message.
static void seat_request(LauncherModel* m, const LobbySeatView& v, int s, int k) {
  RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
  if (!t->request_seat || t->request_seat(t->user_data, s) != 0)
    std::snprintf(np_state(m).np.status, sizeof np_state(m).np.status, "Could not move to %s%d (seat refused by the host).", v.prefix,
                  k);
}

// Asks the occupant of a seat to swap. When the host table has no swap request, `strict` decides
// whether the user is told that the seat is taken or the drop is ignored silently.
static void swap_request(LauncherModel* m, const LobbySeatView& v, int s, int k, const char* name, bool strict) {
  RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
  if (!t->request_swap) {
    if (strict) std::snprintf(np_state(m).np.status, sizeof np_state(m).np.status, "%s%d is taken.", v.prefix, k);
    return;
  }
  if (t->request_swap(t->user_data, s) != 0)
    std::snprintf(np_state(m).np.status, sizeof np_state(m).np.status, "Could not ask %s to swap seats.", name);
}

// Handles a member dragged from room seat `c` to row `row` of view `target`. `hosts` says whether
// the local player is the host. Depending on who was dragged and where to, it becomes a direct
// move, a seat request, a swap request or a message. The caller must pass a row that exists in the
// target view, as just the view index is checked.
void np_seat_drop(LauncherModel* m, const LobbySeatView* views, int view_count, int target, int row, int c,
                  bool hosts) {
  RecompLauncherCNetplayCallbacks* t = table(m);
  if (!t || !views || target < 0 || target >= view_count) return;
  const LobbySeatView& tv = views[target];
  const LobbySeatView* sv = nullptr;
  // Finds the view the member came from by its range of seats; a seat in none of them cancels the
  // drop.
  for (int i = 0; i < view_count && !sv; ++i)
    if (c >= views[i].first_seat && c < views[i].first_seat + views[i].count) sv = &views[i];
  if (!sv) return;
  const RecompLauncherCNetplayMember& src = sv->members[c - sv->first_seat];
  // Converts the row to a room seat and to the number shown: row 1 of a view starting at seat 4 is
  // seat 5, shown as number 2. Dropping a member on their own seat does nothing.
  int s = row + tv.first_seat, k = row + 1;
  if (c == s) return;
  void* u = t->user_data;
  auto move = [&] {
    if (t->move_member(u, c, s) != 0)
      std::snprintf(np_state(m).np.status, sizeof np_state(m).np.status, "Could not move %s to %s%d.", src.name, tv.prefix, k);
  };
  // Moving somebody else is the host's privilege and needs no consent; for guests the drop is
  // ignored.
  if (!src.is_you) {
    if (hosts && t->move_member) move();
    return;
  }
  bool occupied = tv.occupied[row] != 0;
  const RecompLauncherCNetplayMember& dst = tv.members[row];
  bool host_spectates = t->host_may_spectate && t->host_may_spectate(u);
  const char* no_spectating_host = "This room cannot run the match with the host in the spectator table.";
  // The host dragging their own seat to or from the spectator table. If the room lets the host
  // spectate and offers move_member, the host moves directly. If it doesn't, going to the table is
  // refused with a message, while leaving it still works through a swap or seat request.
  if (hosts && (sv->spectator || tv.spectator)) {
    if (host_spectates && t->move_member)
      move();
    else if (tv.spectator && !host_spectates)
      np_set_status(m, no_spectating_host);
    else if (occupied)
      swap_request(m, tv, s, k, dst.name, true);
    else
      seat_request(m, tv, s, k);
  } else if (!hosts && sv->spectator) {
    // A guest leaving the spectator table. Swapping with the host would put the host among the
    // spectators, so that case is refused unless the room permits it.
    if (!occupied)
      seat_request(m, tv, s, k);
    else if (!dst.is_host || host_spectates)
      swap_request(m, tv, s, k, dst.name, true);
    else
      np_set_status(m, no_spectating_host);
  } else if (!hosts && tv.spectator) {
    if (occupied)
      swap_request(m, tv, s, k, dst.name, true);
    else
      seat_request(m, tv, s, k);
  } else if (occupied) {
    // An ordinary swap between player seats; without swap support the drop is dismissed without a
    // message.
    swap_request(m, tv, s, k, dst.name, false);
  } else {
    seat_request(m, tv, s, k);
  }
}

// Strips spaces from both ends and then cuts to the output size, so leading spaces don't use up
// room: "  hi " becomes "hi". Tabs and other whitespace stay. With a usable buffer the output is
// terminated even when `text` is null.
void np_chat_trim(const char* text, char* out, size_t size) {
  if (!out || !size) return;
  out[0] = '\0';
  if (!text) return;
  while (*text == ' ') ++text;
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  n = std::min(n, size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// ---- dialogs of the launcher frame ----

bool np_port_text_ok(const char* p) {
  // Five characters at most keeps the value at or below 99999, so atoi can't overflow. The digit
  // test rules out signs and spaces, and the range test then rejects 0 and 70000; leading zeros
  // are accepted.
  if (!p || !*p || std::strlen(p) > 5) return false;
  for (const char* c = p; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  int v = std::atoi(p);
  return v >= 1 && v <= 65535;
}

// A plain text check, not a parse: 1 to 63 bytes without spaces or control characters. The limit
// also ensures that np_join_direct can fit the address into its connect buffer.
bool np_address_text_ok(const char* host) {
  if (!host || !*host || std::strlen(host) > 63) return false;
  for (const char* c = host; *c; ++c) {
    // Without the cast, bytes above 0x7F could be negative where char is signed and would be
    // rejected as control characters.
    unsigned char b = static_cast<unsigned char>(*c);
    if (b <= 0x20 || b == 0x7F) return false;
  }
  return true;
}

// Accepts up to 255 bytes without control characters. Spaces are allowed, but at least one other
// character is required, so an empty or blank address fails.
bool np_lobby_url_ok(const char* url) {
  if (!url || std::strlen(url) > 255) return false;
  bool visible = false;
  for (const char* c = url; *c; ++c) {
    unsigned char b = static_cast<unsigned char>(*c);
    if (b < 0x20 || b == 0x7F) return false;
    if (b != ' ') visible = true;
  }
  return visible;
}

// Clears a password buffer over its full size. The volatile access keeps the compiler from
// dropping writes whose result isn't read again.
static void wipe(char* s, size_t n) {
  volatile char* p = s;
  for (size_t i = 0; i < n; ++i) p[i] = 0;
}

// The local UDP address a guest binds to; false (with the dialog's error)
// when no port near 7778 is free.
static bool guest_bind(LauncherModel* m, char (&bind)[64]) {
  if (launcher_udp_prepare_guest_bind(bind, sizeof bind) == 0) return true;
  put(np_state(m).npx.join_error, "No free UDP port near 7778. Try again.");
  return false;
}

// The password dialog's way of joining. It differs from join_with in that failures go to
// `join_error`, where the dialog shows them, and false keeps the dialog open with the password
// still in the field for another attempt.
bool np_join_lobby_dialog(LauncherModel* m) {
  RecompLauncherCNetplayCallbacks* t = table(m);
  if (!t || !t->get_lobby || !t->join_lobby) return false;
  RecompLauncherCNetplayLobby lobby;
  std::memset(&lobby, 0, sizeof lobby);
  if (np_state(m).np.selected_lobby < 0 || !t->get_lobby(t->user_data, np_state(m).np.selected_lobby, &lobby)) {
    put(np_state(m).npx.join_error, "Selected lobby is no longer available.");
    return false;
  }
  np_terminate(&lobby);
  char bind[64];
  if (!guest_bind(m, bind)) return false;
  int rc = t->join_lobby(t->user_data, lobby.connect, np_state(m).npx.join_password, bind);
  if (rc != 0) {
    // -2 is a wrong password and -3 means no lobby answered at the address; other codes share the
    // general text.
    put(np_state(m).npx.join_error, rc == -2   ? "Incorrect password."
                           : rc == -3 ? "No LAN/Direct IP lobby at that address."
                                      : "Could not join lobby.");
    return false;
  }
  enter_room(m, lobby.connect, np_lobby_seats(m, lobby.max_players));
  np_state(m).npx.join_error[0] = '\0';
  // Wiped after success, when join_lobby no longer needs it.
  wipe(np_state(m).npx.join_password, sizeof np_state(m).npx.join_password);
  np_state(m).npx.join_password_open = false;
  return true;
}

bool np_join_direct_allowed(const LauncherModel* m) {
  return m && np_address_text_ok(np_state(m).np.join_host) && np_port_text_ok(np_state(m).np.join_port);
}

// Joins by typed address and port. The checks bound the text to 4 + 63 + 1 + 5 = 73 characters,
// which fits the 96-byte buffer with its terminator.
bool np_join_direct(LauncherModel* m) {
  RecompLauncherCNetplayCallbacks* t = table(m);
  if (!t || !t->join_lobby || !np_join_direct_allowed(m)) return false;
  char connect[96];
  std::snprintf(connect, sizeof connect, "lan:%s:%s", np_state(m).np.join_host, np_state(m).np.join_port);
  char bind[64];
  if (!guest_bind(m, bind)) return false;
  int rc = t->join_lobby(t->user_data, connect, np_state(m).npx.join_password, bind);
  if (rc != 0) {
    put(np_state(m).npx.join_error,
        rc == -2   ? "Incorrect password."
        : rc == -3 ? "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, "
                     "and the firewall allows the game port."
                   : "Could not join (lobby full, already started, or game/version mismatch).");
    return false;
  }
  // There is no lobby record for a typed address, so the seat count comes from the game until
  // np_lobby_snapshot gets one from the host.
  enter_room(m, connect, std::clamp(m->players, 2, 8));
  np_state(m).npx.join_error[0] = '\0';
  wipe(np_state(m).npx.join_password, sizeof np_state(m).npx.join_password);
  np_state(m).np.join_direct_open = false;
  return true;
}

// Discards edits by reading the server address back from the host. Without a table or a getter the
// field becomes empty, since `put` treats null that way.
void np_network_settings_cancel(LauncherModel* m) {
  if (!m) return;
  RecompLauncherCNetplayCallbacks* t = table(m);
  const char* s = t && t->get_lobby_server ? t->get_lobby_server(t->user_data) : nullptr;
  put(np_state(m).np.lobby_server, s);
  np_state(m).np.network_settings_open = false;
}

// The address is checked before anything is applied, and false leaves the dialog open. The new
// server must reach the host table before np_connect_and_list starts a connection.
bool np_network_settings_save(LauncherModel* m) {
  if (!m || !np_lobby_url_ok(np_state(m).np.lobby_server)) return false;
  RecompLauncherCNetplayCallbacks* t = table(m);
  if (t && t->set_lobby_server) t->set_lobby_server(t->user_data, np_state(m).np.lobby_server);
  np_save_network_settings(m);
  np_connect_and_list(m);
  np_state(m).np.network_settings_open = false;
  return true;
}

// ---- footer actions ----

void np_footer_host_lobby(LauncherModel* m) {
  if (!table(m)) return;
  // A disc problem is reported before the name is asked for, so the user isn't sent through a
  // dialog only to be stopped afterwards.
  if (!launcher_model_netplay_disc_ok(m)) {
    const char* note = np_disc_note(m);
    np_set_status(m, note[0] ? note : "Mount the supported .cue dump before hosting.");
    return;
  }
  const char* name = np_effective_name(m);
  if (!name[0]) {
    // Hosting isn't resumed after the name dialog; the user has to press the button again.
    np_open_name_modal(m);
    return;
  }
  // Mode 1 is LAN. The flag is fixed here, before the modal opens, and host_create follows it for
  // the port rules and the lobby type.
  np_state(m).np.host_lan_mode = np_state(m).np.mode == 1;
  if (!np_state(m).np.host_lan_mode) np_connect_and_list(m);
  np_refresh_host_ip(m);
  if (!np_state(m).np.lobby_name[0])
    std::snprintf(np_state(m).np.lobby_name, sizeof np_state(m).np.lobby_name, "%s's Lobby", np_effective_name(m));
  // A password from an earlier lobby must not carry over unnoticed into this one.
  wipe(np_state(m).npx.host_password, sizeof np_state(m).npx.host_password);
  np_state(m).np.host_modal_open = true;
}

void np_footer_network_settings(LauncherModel* m) {
  if (!m) return;
  np_network_settings_cancel(m);  // the field starts from the host's address
  // Set after the cancel call, which clears this same flag.
  np_state(m).np.network_settings_open = true;
}

void np_footer_refresh(LauncherModel* m) {
  if (!table(m)) return;
  np_connect_and_list(m);
  // The selection is an index into the host's list, and after a refresh the same index could mean
  // a different lobby.
  np_state(m).np.selected_lobby = -1;
}

// Gathers the automatch state in one value for the footer; entries missing from the table read as
// 0 or false. State 1 is queued, while 2 and 3 belong to a match offer.
NpAutomatch np_automatch_read(LauncherModel* m) {
  NpAutomatch a{};
  RecompLauncherCNetplayCallbacks* t = table(m);
  if (!t) return a;
  void* u = t->user_data;
  a.supported = t->automatch_supported && t->automatch_supported(u);
  a.state = t->automatch_state ? t->automatch_state(u) : 0;
  a.waiting = t->automatch_waiting ? t->automatch_waiting(u) : 0;
  a.seconds = t->automatch_seconds ? t->automatch_seconds(u) : 0;
  return a;
}

void np_automatch_caption(const NpAutomatch& a, char* out, size_t size) {
  if (!out || !size) return;
  if (a.state == 1) {
    // Negative times are shown as 0:00, and 75 seconds becomes 1:15.
    int s = std::max(a.seconds, 0);
    std::snprintf(out, size, "\xE2\x9A\xA1 %s %d:%02d", "Queued", s / 60, s % 60);
  } else {
    std::snprintf(out, size, "\xE2\x9A\xA1 %s", "Automatch");
  }
}

// The first condition that applies wins, from missing support to the queue state, so an offer is
// mentioned before anything about waiting.
const char* np_automatch_tooltip(const LauncherModel* m, const NpAutomatch& a) {
  if (!np_active(m)) return "This build has no automatch support yet";
  if (!a.supported) return "This lobby server does not offer automatch";
  if (a.state == 2 || a.state == 3) return "Answer the match offer to continue";
  if (a.state == 1)
    return a.waiting > 0 ? "Others are waiting in this queue - click to leave"
                         : "Nobody else is waiting yet - click to leave";
  return "Queue for a match against anyone else waiting";
}

// The button works as a toggle: it leaves the queue when queued and joins otherwise. With more
// than one queue the picker opens; with fewer the join goes out with an empty id. During an offer
// the button does nothing, because the offer has to be answered first.
void np_footer_automatch(LauncherModel* m) {
  RecompLauncherCNetplayCallbacks* t = table(m);
  if (!t) return;
  NpAutomatch a = np_automatch_read(m);
  if (!a.supported || a.state == 2 || a.state == 3) return;
  if (a.state == 1) {
    if (t->leave_automatch_queue) t->leave_automatch_queue(t->user_data);
  } else if (t->automatch_queue_count && t->automatch_queue_count(t->user_data) > 1) {
    np_state(m).np.automatch_open = true;
  } else {
    np_automatch_queue(m, "");
  }
}

// Clears the local room state and then tells the host. The LAN flag must go, because
// np_lobby_follow would otherwise return the user to the lobby view when the host table has no
// in_lobby entry.
void np_leave_lobby(LauncherModel* m) {
  if (!m) return;
  np_state(m).npx.in_lan_room = false;
  np_state(m).np.room_info_open = false;
  np_state(m).np.room_info_extra = false;
  np_state(m).npx.lobby_max_players = 0;
  np_state(m).np.local_seat_state[0] = np_state(m).np.local_seat_state[1] = 0;
  RecompLauncherCNetplayCallbacks* t = table(m);
  if (t && t->leave_lobby) t->leave_lobby(t->user_data);
  launcher_model_set_view(m, kViewNetplay);
  np_state(m).np.listing_requested = false;
  np_state(m).np.lobby_entered = false;
}

// True once the settings of the current room were read. np_lobby_follow clears it on entering and
// leaving the lobby view, and np_lobby_settings_sync sets it.
bool g_lobby_settings_synced = false;

// Keeps the view in step with the room, so joining, hosting and being removed need no view change
// of their own. The host's in_lobby answer decides when it exists; otherwise the LAN flag does.
// Nothing happens while view and room already agree.
void np_lobby_follow(LauncherModel* m) {
  if (!m || !np_state(m).cap_netplay) return;
  RecompLauncherCNetplayCallbacks* t = np_state(m).netplay;
  bool in = t && t->in_lobby ? t->in_lobby(t->user_data) != 0 : np_state(m).npx.in_lan_room;
  if (in && m->view != kViewLobby) {
    launcher_model_set_view(m, kViewLobby);
    g_lobby_settings_synced = false;
  } else if (!in && m->view == kViewLobby) {
    // Reached when the room ended while its page was open, so the leftovers of the room are
    // cleared here just as np_leave_lobby does for a deliberate exit.
    np_state(m).npx.in_lan_room = false;
    np_state(m).np.local_seat_state[0] = np_state(m).np.local_seat_state[1] = 0;
    g_lobby_settings_synced = false;
    launcher_model_set_view(m, kViewNetplay);
    np_state(m).np.listing_requested = false;
  }
}

// Polls a pending sign-in; pump comes first so the state read afterwards is fresh. On state 2 it
// moves to the netplay page in mode 2 and returns true, otherwise it changes nothing.
bool np_sign_in_poll(LauncherModel* m) {
  RecompLauncherCNetplayCallbacks* t = table(m);
  if (!t) return false;
  if (t->pump) t->pump(t->user_data);
  if (!t->sign_in_state || t->sign_in_state(t->user_data) != 2) return false;
  np_state(m).np.listing_requested = false;
  np_set_status(m, "Connecting to lobby server\xE2\x80\xA6");
  np_state(m).np.mode = 2;
  launcher_model_set_view(m, kViewNetplay);
  return true;
}

// Copies the match settings from the host table into the page. A local host does this once per
// room, since reading again would overwrite what the user is editing; guests read on each call so
// that they follow the host's changes.
void np_lobby_settings_sync(LauncherModel* m, bool hosts) {
  RecompLauncherCNetplayCallbacks* t = table(m);
  if (!t || (hosts && g_lobby_settings_synced)) return;
  void* u = t->user_data;
  LauncherNetplayPage& np = np_state(m).np;
  if (t->get_input_delay) np.lobby_setting_a = t->get_input_delay(u);
  // The clamps also apply when there is no getter, so the page holds a delay of 2 to 20 and a
  // prediction of 2 to 16 in either case.
  np.lobby_setting_a = std::clamp(np.lobby_setting_a, 2, 20);
  if (t->get_input_prediction) np.lobby_setting_b = t->get_input_prediction(u);
  np.lobby_setting_b = std::clamp(np.lobby_setting_b, 2, 16);
  if (t->get_rollback) np.rollback = t->get_rollback(u) != 0;
  if (!np_state(m).npx.in_lan_room) {
    // Read with the match settings; their meaning is the host's.
    if (t->query_option_a) np.query_flag = t->query_option_a(u) != 0;
    if (t->query_option_b) t->query_option_b(u);
  }
  g_lobby_settings_synced = true;
}

// Tells why the match can't start: 1 for fewer than two players, 2 for guests whose mods aren't
// ready, 0 when nothing blocks it. Too few players takes precedence over waiting guests.
int np_lobby_play_block(const LobbySnapshot& s) {
  if (s.occupied < 2) return 1;
  return s.waiting > 0 ? 2 : 0;
}
