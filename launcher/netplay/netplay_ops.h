// What the netplay pages do through the host's netplay table: status and
// error messages, the network settings file, the display name, the
// blocked-list push, connecting and listing, host addresses, joining, the
// session start and automatch. Every operation returns at once unless the
// model has netplay enabled and a table. Main thread only.
#pragma once
#include <cstddef>

#include "launcher/host_tables.h"
#include "launcher/netplay/netplay_state.h"

struct LauncherModel;

// Host texts are copied into fixed records; whatever the host wrote, every
// text field ends in a NUL after these.
void np_terminate(RecompLauncherCNetplayLobby* r);
void np_terminate(RecompLauncherCNetplayMember* r);
void np_terminate(RecompLauncherCNetplayOnlinePlayer* r);
void np_terminate(RecompLauncherCNetplayChatMessage* r);
void np_terminate(RecompLauncherCNetplayHostAddress* r);
void np_terminate(RecompLauncherCNetplayQueue* r);
void np_terminate(RecompLauncherCNetplayMatchOffer* r);

bool np_active(const LauncherModel* m);
// Bounded status line write; the text is copied as it stands.
void np_set_status(LauncherModel* m, const char* text);
void np_ingest_last_error(LauncherModel* m);

// The network settings file, relative to the working directory.
extern const char* const kNetworkSettingsPath;  // "saves/netplay/network settings"
// Reads the file at path (kNetworkSettingsPath when null); then pushes the
// lobby server to the host and refreshes the host addresses.
void np_load_network_settings(LauncherModel* m, const char* path = nullptr);
// Writes it (creating "saves/netplay" for the default path); false when it
// cannot be written.
bool np_save_network_settings(LauncherModel* m, const char* path = nullptr);

const char* np_effective_name(LauncherModel* m);
void np_open_name_modal(LauncherModel* m);
// The name prompt that opens by itself once per run while no name exists.
void np_name_prompt(LauncherModel* m);
// Hands the blocked account ids to the host once per connection and again
// whenever the list changes.
void np_push_blocks(LauncherModel* m);
void np_push_blocks_reset_for_tests();

void np_connect_and_list(LauncherModel* m);
void np_refresh_host_ip(LauncherModel* m);
void np_join_selected(LauncherModel* m);
// Finishes a join with a password (the Join Lobby modal).
void np_join_selected_with_password(LauncherModel* m, const char* password);

// ---- dialogs of the launcher frame ----
// A port text: decimal digits only, 1..65535.
bool np_port_text_ok(const char* port);
// A host address typed by the user: not empty, at most 63 bytes, no blanks
// or control characters.
bool np_address_text_ok(const char* host);
// A lobby server address: not empty, at most 255 bytes, some non-blank
// character and no control characters (it is written as one line of the
// network settings file).
bool np_lobby_url_ok(const char* url);
// Join Lobby: joins the selected lobby with npx.join_password. True when
// joined (the dialog closes and the password is wiped); else the reason is
// in npx.join_error.
bool np_join_lobby_dialog(LauncherModel* m);
// Join Direct's button is enabled: a usable host and port.
bool np_join_direct_allowed(const LauncherModel* m);
// Join Direct: "lan:host:port" with npx.join_password; as above.
bool np_join_direct(LauncherModel* m);
// Network Settings: Cancel puts back the host's address; Save hands the
// address to the host, writes the settings file and reconnects (false and
// nothing done for an unusable address).
void np_network_settings_cancel(LauncherModel* m);
bool np_network_settings_save(LauncherModel* m);

// ---- footer actions ----
void np_footer_host_lobby(LauncherModel* m);
void np_footer_network_settings(LauncherModel* m);
void np_footer_refresh(LauncherModel* m);
struct NpAutomatch {
  bool supported;
  int state;  // 0 idle, 1 queued, 2/3 an offer awaits an answer
  int waiting;
  int seconds;
};
NpAutomatch np_automatch_read(LauncherModel* m);
// "⚡ Automatch" or "⚡ Queued m:ss" (before the display conversion).
void np_automatch_caption(const NpAutomatch& a, char* out, size_t size);
const char* np_automatch_tooltip(const LauncherModel* m, const NpAutomatch& a);
void np_footer_automatch(LauncherModel* m);
// The lobby footer's Leave Lobby.
void np_leave_lobby(LauncherModel* m);
// Why the host's PLAY in the lobby is disabled: 0 enabled, 1 nobody else
// seated, 2 players still installing the lobby's mods.
struct LobbySnapshot;
int np_lobby_play_block(const LobbySnapshot& s);
// Follows the host into and out of a lobby room (view 7) once per frame.
void np_lobby_follow(LauncherModel* m);
// Sign-in page: pumps the host; true when signed in (it moved on to the
// online lobby browser).
bool np_sign_in_poll(LauncherModel* m);
// The room's match settings read from the host: every frame for a guest,
// once for the host until g_lobby_settings_synced is cleared.
extern bool g_lobby_settings_synced;
void np_lobby_settings_sync(LauncherModel* m, bool hosts);
// Takes a waiting session start record; now is a time in seconds used for
// the back-off after a failed lobby-mod apply.
void np_try_launch(LauncherModel* m, double now);
constexpr double kNpLaunchRetrySeconds = 5.0;
void np_automatch_queue(LauncherModel* m, const char* queue_id);
// The seat count of a lobby record: its own above 1, else the game's player
// count clamped to 2..8.
int np_lobby_seats(const LauncherModel* m, int record_max_players);

// ---- lobby room ----
struct LobbySnapshot {
  RecompLauncherCNetplayMember players[8];
  uint8_t player_occupied[8];
  RecompLauncherCNetplayMember spectators[4];
  uint8_t spectator_occupied[4];
  int32_t seat_count;       // 2..8
  int32_t spectator_count;  // 0..4
  int32_t first_spectator_seat;
  int32_t occupied;
  int32_t waiting;
  char waiting_names[160];
  bool is_host;
  bool psx_link;
};
struct LobbySeatView {
  const RecompLauncherCNetplayMember* members;
  const uint8_t* occupied;
  int32_t count;
  int32_t first_seat;
  bool spectator;
  const char* prefix;  // "P" or "S"
};
void np_lobby_snapshot(LauncherModel* m, LobbySnapshot* out);
// The input delay the host's PLAY picks from the worst peer latency.
int np_auto_input_delay(int worst_latency_ms, bool rollback);
int np_auto_prediction(int delay);
// The host's PLAY in the lobby room.
void np_lobby_start_match(LauncherModel* m, double now);
// A row dropped on seat `target_row` of view `target`: the move, seat or
// swap request it stands for.
void np_seat_drop(LauncherModel* m, const LobbySeatView* views, int view_count, int target, int target_row,
                  int payload_seat, bool local_hosts);
// The chat line as sent: blanks trimmed at both ends ("" for nothing to send).
void np_chat_trim(const char* text, char* out, size_t size);

// The chat panel's hooks (lobby chat or server chat of the table).
struct ChatPanelIo {
  void* user_data;
  int (*send)(void* user, const char* message);
  int (*count)(void* user);
  int (*get)(void* user, int index, RecompLauncherCNetplayChatMessage* out);
};
