// Launcher-side state of the netplay pages and the mods pages that the
// basic netplay page record does not hold. Zero-initialised with the model.
#pragma once
#include <cstdint>

#include "launcher/host_tables.h"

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

