/*
 * Holds one netplay record per launcher model and gives it its starting values. np_model_init
 * resets the record, takes the callback table and display choices from the descriptor, and then
 * fills the page fields from settings and table. The other functions reach the same record through
 * np_state, so a reset must come before they can rely on its contents.
 */
#include "launcher/netplay/netplay_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_desc.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_model.h"
#include "launcher/lm_files.h"

namespace {
LauncherModuleState<LauncherNetplayState> s_states;
}  // namespace

LauncherNetplayState& np_state(const LauncherModel* m) { return s_states.of(m); }

void np_model_init(LauncherModel* m, const LauncherGameDesc* d) {
  LauncherNetplayState& st = s_states.reset(m);
  if (d) {
    st.netplay = d->netplay_callbacks;
    // The capability needs both the switch and a table. The table pointer is stored either way, so
    // a set pointer alone does not mean that netplay is on.
    st.cap_netplay = d->netplay && d->netplay_callbacks;
    st.netplay_views = d->netplay_views;
    st.netplay_view_count = (st.cap_netplay && d->netplay_views) ? std::clamp(d->netplay_view_count, 0, 16) : 0;
  }
  LauncherSettings& s = m->settings;
  // Has to follow the count above: a saved choice outside the present list goes back to 0, also
  // when there are no choices.
  if (s.NetplayView < 0 || s.NetplayView >= st.netplay_view_count) s.NetplayView = 0;
  RecompLauncherCNetplayCallbacks* t = st.netplay;
  // A default name is fetched only when none is saved, and before the copies below, so that
  // player_name and the lobby name built from it use it too.
  if (!s.NetplayName[0] && t && t->get_default_player_name)
    lm_copy_str(s.NetplayName, 64, t->get_default_player_name(t->user_data));

  LauncherNetplayPage& np = st.np;
  np.selected_lobby = -1;
  lm_copy_str(np.player_name, sizeof np.player_name, s.NetplayName);
  if (t && t->get_lobby_server) lm_copy_str(np.lobby_server, sizeof np.lobby_server, t->get_lobby_server(t->user_data));
  if (np.player_name[0]) std::snprintf(np.lobby_name, sizeof np.lobby_name, "%s's Lobby", np.player_name);
  lm_copy_str(np.host_port, sizeof np.host_port, "7777");
  lm_copy_str(np.host_address, sizeof np.host_address, "Detecting...");
  lm_copy_str(np.join_host, sizeof np.join_host, "127.0.0.1");
  lm_copy_str(np.join_port, sizeof np.join_port, "7777");
  np.lobby_setting_a = 6;
  np.lobby_setting_b = 10;
  // At least 2 seats, even for a model with one player.
  np.seat_count = std::max(m->players, 2);

  if (d && d->netplay_autoopen && st.cap_netplay && t) {
    m->view = kViewNetplay;
    if (t->in_lobby && t->in_lobby(t->user_data)) {
      lm_copy_str(np.lobby_text, sizeof np.lobby_text, d->netplay_lobby_text);
      if (t->get_rollback) np.query_flag = t->get_rollback(t->user_data) != 0;
      int lim = t->get_input_delay ? t->get_input_delay(t->user_data) : 6;
      np.seat_limit = lim < 2 ? 6 : lim;
    }
  }
}

void np_view_set(LauncherModel* m, int from, int to) {
  // Leaving the lobby browser, or the script opening it afresh, asks for
  // the lobby list again on its next showing.
  if ((from == kViewNetplay && to != kViewNetplay) || (from < 0 && to == kViewNetplay))
    np_state(m).np.listing_requested = false;
}

bool np_ask(const LauncherModel* m, const char* question) {
  return launcher_key_is(question, LauncherAsk::netplay) && np_state(m).cap_netplay;
}
