// Entry points of the launcher's extended views: the netplay pages and
// their modals, the mods pages, the first-run setup wizard and the media
// panels. Each draws nothing unless the host supplied what it needs.
#pragma once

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
// The host's Create Lobby button is enabled: a port of 1..65535 in digits
// only, a usable advertised address and a usable disc.
bool np_host_create_allowed(const LauncherModel* m);
// Left width of the lobby browser's panels (0: the players panel is not shown).
float np_players_panel_width(const LauncherModel* m, float available);

// ---- mods ----
void draw_mods_view(LauncherModel* m, const LauncherTheme* th);
void draw_mod_features(LauncherModel* m, const LauncherTheme* th);
void draw_mod_packages(LauncherModel* m, const LauncherTheme* th);


// Every modal of these views, once per frame.
void draw_extended_modals(LauncherModel* m, const LauncherTheme* th);
