// The netplay module's part of the launcher's model: the descriptor's
// netplay switches and table, the pages' state and the dialogs' state, one
// record per model (np_state), reset by the module when the model is made.
#pragma once
#include <cstdint>

#include "launcher/host_tables.h"

struct LauncherModel;

// The pages' state; the model reset presets these.
struct LauncherNetplayPage {
  char status[160];
  int32_t mode;  // 1 = LAN / Direct IP
  int32_t selected_lobby;
  char name_edit[64];
  bool name_modal_open, name_modal_first;
  char player_name[64];
  char lobby_server[256];
  char lobby_name[96];
  char lobby_url[256];
  bool network_settings_open;
  bool host_modal_open, host_lan_mode;
  bool join_direct_open, automatch_open;
  bool room_info_open, room_info_extra;
  char host_port[16];
  char host_address[64];
  char join_host[64];
  char join_port[16];
  int32_t lobby_setting_a, lobby_setting_b;
  int32_t seat_count;
  int32_t seat_limit;
  int32_t input_delay, prediction_frames;
  bool input_delay_set, prediction_set;
  bool rollback;
  bool lobby_entered;
  bool listing_requested;  // set when the views connect and ask for the lobby list
  bool query_flag;
  char lobby_text[96];
  int32_t local_seat_state[2];
};


// The dialogs' and the lobby room's state.
struct LauncherNetplayExtra {
  bool name_asked;          // the name prompt was shown once this run
  char name_error[128];     // Player Name modal error line
  char host_error[128];     // Host Lobby lobby-name error line
  bool join_password_open;  // Join Lobby (password) modal requested
  char join_password[64];
  char join_error[128];     // error line of the Join Lobby and Join Direct dialogs
  bool moderation_open;
  bool report_open;
  char report_message_id[40];
  char report_target[64];
  int32_t report_reason;
  char report_note[512];
  char report_error[128];
  bool in_lan_room;
  char lan_endpoint[96];
  char host_ip[64];  // address chosen for hosting in this run
  int32_t host_address_count;
  RecompLauncherCNetplayHostAddress host_addresses[8];
  bool match_popup;
  char host_password[64];
  char public_ip[64];
  bool public_ip_queried;
  int32_t lobby_max_players;
  int32_t host_max_players;
  char lobby_chat_text[256], server_chat_text[256];
  int32_t lobby_chat_seen, server_chat_seen;
  bool lobby_chat_refocus, server_chat_refocus;
  // Failed lobby-mod apply: the session record it failed for and when, so
  // the attempt is repeated only for a new record or after a back-off.
  bool launch_failed;
  uint8_t launch_failed_record[236];
  double launch_failed_at;
};


struct LauncherNetplayState {
  // From the descriptor: netplay is on and the host gave its table.
  bool cap_netplay;
  RecompLauncherCNetplayCallbacks* netplay;
  // The descriptor's display choices ("Your display"), at most 16.
  const char* const* netplay_views;
  int32_t netplay_view_count;
  LauncherNetplayPage np;
  LauncherNetplayExtra npx;
};

// The netplay record of a model (made on the first ask).
LauncherNetplayState& np_state(const LauncherModel* m);

struct LauncherGameDesc;
// The module record's hooks: the model reset from the descriptor and the
// settings, the view change, and the core's question "netplay".
void np_model_init(LauncherModel* m, const LauncherGameDesc* d);
void np_view_set(LauncherModel* m, int from, int to);
bool np_ask(const LauncherModel* m, const char* question);
