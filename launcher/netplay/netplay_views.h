// The netplay pages (mode page, lobby browser, lobby room, sign-in) and
// their modals and footers, as a launcher extension module. Each draws
// nothing unless the host supplied its netplay table.
#pragma once
#include <cstddef>

#include "launcher/netplay/netplay_state.h"

struct LauncherModel;
struct LauncherTheme;
struct ChatPanelIo;

// ---- netplay ----
void draw_netplay_mode_page(LauncherModel* m, const LauncherTheme* th);
void draw_netplay(LauncherModel* m, const LauncherTheme* th);
void draw_lobby(LauncherModel* m, const LauncherTheme* th);
void draw_netplay_host_modal(LauncherModel* m, const LauncherTheme* th);
void draw_netplay_player_modal(LauncherModel* m, const LauncherTheme* th);
void draw_netplay_report_modal(LauncherModel* m, const LauncherTheme* th);
void draw_netplay_automatch_modal(LauncherModel* m, const LauncherTheme* th);
// Dialogs of the launcher frame over the netplay table: "Network
// Settings", "Join Lobby", "Join Direct" and "Ignored & Blocked".
void draw_netplay_network_settings_modal(LauncherModel* m, const LauncherTheme* th);
void draw_netplay_join_lobby_modal(LauncherModel* m, const LauncherTheme* th);
void draw_netplay_join_direct_modal(LauncherModel* m, const LauncherTheme* th);
void draw_netplay_moderation_modal(LauncherModel* m, const LauncherTheme* th);
// The sign-in page (view 9).
void draw_netplay_sign_in(LauncherModel* m, const LauncherTheme* th);
// The footers of the lobby browser (view 3) and the lobby room (view 7),
// their row starting at (x0, y) over width w.
void draw_netplay_footer(LauncherModel* m, const LauncherTheme* th, float x0, float y, float w);
void draw_lobby_footer(LauncherModel* m, const LauncherTheme* th, float x0, float y, float w);
// The header's name button of views 3 and 8, right-aligned to x_right.
void draw_netplay_name_button(LauncherModel* m, float x_right, float y);
// The host's Create Lobby button is enabled: a port of 1..65535 in digits
// only, a usable advertised address and a usable disc.
bool np_host_create_allowed(const LauncherModel* m);
// Left width of the lobby browser's panels (0: the players panel is not shown).
float np_players_panel_width(const LauncherModel* m, float available);
// Every modal of these views, once per frame.
void draw_netplay_modals(LauncherModel* m, const LauncherTheme* th);

// Registers the module with the launcher's core: the pages of views 3, 7,
// 8 and 9, their footers and header button, the modals and the lobby
// follow-up each frame. Call once before the launcher runs.
void launcher_netplay_register();


