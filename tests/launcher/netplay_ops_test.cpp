// The netplay and mods operations against scriptable fake hosts: error
// texts, the network settings file, joins, the session start with lobby
// mods, the blocked-list push, the lobby rules, Enable all with undo, safe
// links and the pinned toolchain pack.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/launcher_digest.h"
#include "launcher/launcher_extension.h"
#include "launcher/mods/mods_module.h"
#include "launcher/mods/mods_ops.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/netplay_ops.h"
#include "launcher/setup/setup_state.h"
#include "launcher/setup/toolchain_pin.h"
#include "launcher/ui/launcher_window.h"
#include "tests/kit/special_files.h"
#include "tests/launcher/launcher_fixture.h"

namespace {

// A host netplay table with a scripted lobby list and call log.
struct FakeNet {
  // Zeroed, so a callback that neither the constructor nor a test sets is null, which stands for a
  // host without that feature.
  RecompLauncherCNetplayCallbacks t{};
  std::vector<std::string> log;
  bool connected = false, connecting = false;
  std::string error_code, error_text;
  std::vector<RecompLauncherCNetplayLobby> lobbies;
  std::vector<RecompLauncherCNetplayHostAddress> addresses;
  int join_rc = 0, start_flag = 1, chat_rc = 0;
  std::string joined, blocked;
  int blocked_pushes = 0;
  // The callbacks are plain function pointers and cannot capture, so each one finds its object
  // again through user_data.
  static FakeNet* F(void* u) { return static_cast<FakeNet*>(u); }
  FakeNet() {
    // The table points back at this very object. A copied or moved FakeNet would still report into
    // the old one, so it has to stay where it was built.
    t.user_data = this;
    t.connect = [](void* u) { F(u)->log.push_back("connect"); };
    t.is_connected = [](void* u) { return F(u)->connected ? 1 : 0; };
    t.is_connecting = [](void* u) { return F(u)->connecting ? 1 : 0; };
    t.request_lobby_list = [](void* u) { F(u)->log.push_back("list"); };
    t.last_error_code = [](void* u) { return F(u)->error_code.c_str(); };
    t.last_error_text = [](void* u) { return F(u)->error_text.c_str(); };
    // Clears just the code; the text stays. The tests read an empty code as proof that the error
    // was acknowledged.
    t.clear_error = [](void* u) { F(u)->error_code.clear(); };
    t.lobby_count = [](void* u) { return static_cast<int>(F(u)->lobbies.size()); };
    t.get_lobby = [](void* u, int i, RecompLauncherCNetplayLobby* out) {
      if (i < 0 || i >= static_cast<int>(F(u)->lobbies.size())) return 0;
      *out = F(u)->lobbies[static_cast<size_t>(i)];
      return 1;
    };
    t.join_lobby = [](void* u, const char* c, const char*, const char*) {
      F(u)->joined = c;
      return F(u)->join_rc;
    };
    t.get_host_address = [](void* u, int i, RecompLauncherCNetplayHostAddress* out) {
      if (i >= static_cast<int>(F(u)->addresses.size())) return 0;
      *out = F(u)->addresses[static_cast<size_t>(i)];
      return 1;
    };
    t.get_session_start = [](void* u, RecompLauncherCNetplaySessionStart* out) {
      out->start = F(u)->start_flag;
      // A marker byte. SessionStartWithLobbyModsBacksOff looks for it in the launcher's settings
      // to prove that the whole record was carried over, not just its start flag.
      out->host_data[0] = 0x5A;
      return 1;
    };
    t.session_taken = [](void* u) { F(u)->log.push_back("taken"); };
    // Kept out of the log on purpose of counting: blocked holds the last text and blocked_pushes
    // tells a repeated push from a single one.
    t.set_blocked_list = [](void* u, const char* ids) {
      F(u)->blocked = ids;
      ++F(u)->blocked_pushes;
    };
    t.set_lobby_server = [](void* u, const char* url) { F(u)->log.push_back(std::string("server ") + url); };
  }
};

RecompLauncherCNetplayLobby lobby(const char* connect, const char* name, int max_players, int password = 0) {
  RecompLauncherCNetplayLobby l{};
  std::snprintf(l.connect, sizeof l.connect, "%s", connect);
  std::snprintf(l.name, sizeof l.name, "%s", name);
  l.max_players = max_players;
  l.has_password = password;
  return l;
}

class Netplay : public lt::InTempDir {
 protected:
  void SetUp() override {
    // The base fixture goes first, because the tests write files by relative name and rely on
    // being inside the temporary folder.
    InTempDir::SetUp();
    d_ = lt::snes_desc();
    d_.players = 4;
    d_.netplay = 1;
    // The model works through pointers to d_ and net_. Both are declared before m_, so members
    // being destroyed in reverse order takes the model down first.
    d_.netplay_callbacks = &net_.t;
    m_ = make_model(&d_);
    m_->players = 4;  // the SNES profile seats two; these rules need more
    // What has been pushed is remembered outside the model, so without this reset an earlier test
    // could suppress the push that a later one expects.
    np_push_blocks_reset_for_tests();
  }
  FakeNet net_;
  LauncherGameDesc d_{};
  std::unique_ptr<LauncherModel> m_;
};

TEST_F(Netplay, InertWithoutTable) {
  // A descriptor without a callback table. Each operation has to return before it touches the
  // table, leaving the listing unrequested and the exit action at 0.
  LauncherGameDesc d = lt::snes_desc();
  auto m = make_model(&d);
  EXPECT_FALSE(np_active(m.get()));
  np_connect_and_list(m.get());
  np_join_selected(m.get());
  np_try_launch(m.get(), 0);
  EXPECT_FALSE(np_state(m.get()).np.listing_requested);
  EXPECT_EQ(m->exit_action, 0);
  EXPECT_FALSE(np_active(nullptr));
}

TEST_F(Netplay, ErrorCodesBecomeMessages) {
  struct Case {
    const char* code;
    const char* detail;
    const char* status;
  } cases[] = {
      {"need_players", "", "Need two players before starting."},
      {"cooldown", "", "Matchmaking: Cooldown For Declining"},
      {"cooldown", "30 s left", "Matchmaking: 30 s left"},
      {"weird%s%n", "", "Lobby error: weird%s%n"},  // shown verbatim, never used as a format
  };
  // A detail text replaces the stock wording of a known code, as "30 s left" does for cooldown,
  // and an unknown code is quoted as it came. Clearing the error after each one keeps it from
  // being reported again.
  for (const Case& c : cases) {
    net_.error_code = c.code;
    net_.error_text = c.detail;
    np_ingest_last_error(m_.get());
    EXPECT_STREQ(np_state(m_.get()).np.status, c.status) << c.code;
    EXPECT_TRUE(net_.error_code.empty()) << "clear_error after " << c.code;
  }
  // A rejected name is more than a message: the stored name is emptied and the name dialog opens,
  // so the player has to choose another.
  std::strcpy(np_state(m_.get()).np.player_name, "Kit");
  net_.error_code = "name_rejected";
  np_ingest_last_error(m_.get());
  EXPECT_STREQ(np_state(m_.get()).np.player_name, "");
  EXPECT_TRUE(np_state(m_.get()).np.name_modal_open);
  EXPECT_TRUE(np_state(m_.get()).npx.name_asked);
}

TEST_F(Netplay, NetworkSettingsFileRoundTrip) {
  // Covers the awkward lines: an empty value, a leading blank, a carriage return to strip and a
  // line without an equals sign. The address that counts is 10.0.0.5.
  std::ofstream("net.txt") << "lobby_url=\n preferred_ip=9.9.9.9\npreferred_ip=10.0.0.5\r\npreferred_port=7790\nnoise\n";
  std::strcpy(np_state(m_.get()).np.lobby_server, "wss://old");
  net_.addresses = {};
  np_load_network_settings(m_.get(), "net.txt");
  EXPECT_STREQ(np_state(m_.get()).np.lobby_server, "wss://old");  // empty value ignored
  EXPECT_STREQ(np_state(m_.get()).npx.host_ip, "10.0.0.5");
  EXPECT_STREQ(np_state(m_.get()).np.host_port, "7790");
  EXPECT_STREQ(np_state(m_.get()).np.host_address, "Unavailable");  // no host addresses offered
  np_state(m_.get()).npx.host_ip[0] = '\0';
  std::strcpy(np_state(m_.get()).np.host_address, "192.168.1.4");
  ASSERT_TRUE(np_save_network_settings(m_.get(), "out.txt"));
  std::ifstream in("out.txt");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "lobby_url=wss://old\npreferred_ip=192.168.1.4\npreferred_port=7790\n");
  // The default path creates its folders.
  EXPECT_TRUE(np_save_network_settings(m_.get()));
  EXPECT_TRUE(std::ifstream(kNetworkSettingsPath).good());
}

// The file is replaced whole, never rewritten in place: a reader holding
// the old file (here a second name of it) keeps the old text complete.
TEST_F(Netplay, NetworkSettingsAreReplacedWhole) {
  std::ofstream("out.txt") << "lobby_url=wss://before\npreferred_ip=1.2.3.4\npreferred_port=1\n";
  // Both names now refer to one file on disk. Writing into out.txt in place would change held.txt
  // too; putting a new file under the name out.txt leaves it alone.
  std::filesystem::create_hard_link("out.txt", "held.txt");
  std::strcpy(np_state(m_.get()).np.lobby_server, "wss://after");
  ASSERT_TRUE(np_save_network_settings(m_.get(), "out.txt"));
  EXPECT_EQ(testkit::read_text("held.txt"), "lobby_url=wss://before\npreferred_ip=1.2.3.4\npreferred_port=1\n");
  EXPECT_EQ(testkit::read_text("out.txt").rfind("lobby_url=wss://after\n", 0), 0u);
  // Folders are created for the default path, but not for a path the caller names, so this save
  // reports failure.
  EXPECT_FALSE(np_save_network_settings(m_.get(), "no/such/folder/out.txt"));
}

TEST_F(Netplay, HostAddressesDedupAndFallBack) {
  RecompLauncherCNetplayHostAddress a{}, b{}, empty{};
  std::strcpy(a.address, "10.0.0.2");
  std::memset(b.label, 'x', sizeof b.label);  // unterminated label: cut at the field
  std::strcpy(b.address, "10.0.0.3");
  net_.addresses = {a, a, empty, b};
  std::strcpy(np_state(m_.get()).npx.host_ip, "10.0.0.9");  // no longer offered
  np_refresh_host_ip(m_.get());
  ASSERT_EQ(np_state(m_.get()).npx.host_address_count, 2);
  EXPECT_EQ(std::strlen(np_state(m_.get()).npx.host_addresses[1].label), 63u);
  EXPECT_STREQ(np_state(m_.get()).np.host_address, "10.0.0.2");
  EXPECT_STREQ(np_state(m_.get()).npx.host_ip, "10.0.0.2");
}

TEST_F(Netplay, ConnectAndListRules) {
  // Neither connected nor connecting: the connection is started before the list is requested, and
  // the status says so.
  np_connect_and_list(m_.get());
  EXPECT_EQ(net_.log, (std::vector<std::string>{"connect", "list"}));
  EXPECT_STREQ(np_state(m_.get()).np.status, "Connecting to lobby server\xE2\x80\xA6");
  net_.log.clear();
  // While a connection is under way a second connect would be wrong, so just the list is
  // requested.
  net_.connecting = true;
  np_connect_and_list(m_.get());
  EXPECT_EQ(net_.log, (std::vector<std::string>{"list"}));
  net_.log.clear();
  net_.connected = true;
  // Once connected there is nothing to announce, so a message already on display must survive the
  // refresh.
  std::strcpy(np_state(m_.get()).np.status, "keep");
  np_connect_and_list(m_.get());
  EXPECT_EQ(net_.log, (std::vector<std::string>{"list"}));
  EXPECT_STREQ(np_state(m_.get()).np.status, "keep");
}

TEST_F(Netplay, JoinSelectedLobby) {
  // The first lobby claims a single seat, too few for a match, so joining it takes the game's
  // count of 4. Its "lan:" prefix marks a LAN room and is stripped from the stored endpoint.
  net_.lobbies = {lobby("lan:192.168.0.7:7777", "Den", 1), lobby("abc", "Locked", 3, 1)};
  np_state(m_.get()).np.selected_lobby = -1;
  np_join_selected(m_.get());
  EXPECT_STREQ(np_state(m_.get()).np.status, "Select a lobby from the server list.");
  np_state(m_.get()).np.selected_lobby = 0;
  np_join_selected(m_.get());
  EXPECT_EQ(net_.joined, "lan:192.168.0.7:7777");
  EXPECT_TRUE(np_state(m_.get()).npx.in_lan_room);
  EXPECT_STREQ(np_state(m_.get()).npx.lan_endpoint, "192.168.0.7:7777");
  EXPECT_EQ(np_state(m_.get()).npx.lobby_max_players, 4);  // game's player count
  np_state(m_.get()).np.selected_lobby = 1;
  np_join_selected(m_.get());
  EXPECT_TRUE(np_state(m_.get()).npx.join_password_open);
  // The list can shrink between selecting and joining. An index past its end gets its own message,
  // unlike -1, which means that nothing was selected.
  np_state(m_.get()).np.selected_lobby = 5;
  np_join_selected(m_.get());
  EXPECT_STREQ(np_state(m_.get()).np.status, "Selected lobby is no longer available.");
  net_.join_rc = -3;
  np_state(m_.get()).np.selected_lobby = 0;
  np_join_selected(m_.get());
  EXPECT_STREQ(np_state(m_.get()).np.status,
               "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
  // A lobby maximum of 1 gives way to the game's 4 players. When the game itself has just one, the
  // result is still 2, the smallest lobby.
  EXPECT_EQ(np_lobby_seats(m_.get(), 1), 4);
  m_->players = 1;
  EXPECT_EQ(np_lobby_seats(m_.get(), 0), 2);
}

// A mods host whose lobby apply fails a scripted number of times.
struct FakeMods {
  RecompLauncherCModCallbacks t{};
  int apply_calls = 0, fail_applies = 0;
  std::string error = "mod X missing";
  struct F {
    std::string pkg, id;
    int enabled, hidden;
  };
  std::vector<F> features;
  std::vector<std::string> sets;
  int fail_set_at = -1;
  static FakeMods* M(void* u) { return static_cast<FakeMods*>(u); }
  FakeMods() {
    t.user_data = this;
    t.apply_lobby_mods = [](void* u, const char*) {
      ++M(u)->apply_calls;
      // Counts down on each call, so fail_applies = 1 fails the first attempt and lets the second
      // through.
      return M(u)->fail_applies-- > 0 ? 0 : 1;
    };
    // Unlike apply_lobby_mods this does not count down: it goes on failing until the test sets
    // fail_applies back to 0.
    t.apply_for_play = [](void* u, const char*) { return M(u)->fail_applies > 0 ? 0 : 1; };
    t.last_error = [](void* u) { return M(u)->error.c_str(); };
    t.feature_count = [](void* u) { return static_cast<int>(M(u)->features.size()); };
    t.get_feature = [](void* u, int i, RecompLauncherCModFeature* out) {
      const F& f = M(u)->features[static_cast<size_t>(i)];
      std::snprintf(out->package_id, sizeof out->package_id, "%s", f.pkg.c_str());
      std::snprintf(out->id, sizeof out->id, "%s", f.id.c_str());
      out->enabled = f.enabled;
      out->hidden = f.hidden;
      return 1;
    };
    t.set_feature_enabled = [](void* u, const char*, const char* id, int on) {
      FakeMods* m = M(u);
      // The size of the log is the index of the current call. The failing call is logged as well,
      // which moves the index on, so the undo calls after it succeed.
      if (static_cast<int>(m->sets.size()) == m->fail_set_at) {
        m->sets.push_back(std::string("FAIL ") + id);
        return 0;
      }
      m->sets.push_back(std::string(on ? "+" : "-") + id);
      return 1;
    };
  }
};

TEST_F(Netplay, SessionStartWithLobbyModsBacksOff) {
  FakeMods mods;
  mods_table(m_.get()) = &mods.t;
  mods.fail_applies = 1;
  np_try_launch(m_.get(), 100.0);
  EXPECT_STREQ(np_state(m_.get()).np.status, "Cannot start: mod X missing");
  EXPECT_EQ(m_->exit_action, 0);
  // One second after the failure the same record is still there. Without the back-off, each poll
  // would apply the mods again and repeat the error.
  np_try_launch(m_.get(), 101.0);  // same record, within the back-off: no new attempt
  EXPECT_EQ(mods.apply_calls, 1);
  // Exactly at the end of the back-off a new attempt is due. It succeeds, so the launcher exits to
  // the game and the host is told last that the session was taken.
  np_try_launch(m_.get(), 100.0 + kNpLaunchRetrySeconds);
  EXPECT_EQ(mods.apply_calls, 2);
  EXPECT_EQ(m_->exit_action, 1);
  // The marker from the fake host's record, which lands at index 4 of the stored session.
  EXPECT_EQ(m_->settings.NetplaySession[4], 0x5A);
  EXPECT_EQ(net_.log.back(), "taken");
}

TEST_F(Netplay, SessionRecordWithZeroFlagIgnored) {
  // The callback still returns 1, so a record does exist; a start flag of 0 alone must keep the
  // launcher from exiting.
  net_.start_flag = 0;
  np_try_launch(m_.get(), 0);
  EXPECT_EQ(m_->exit_action, 0);
}

TEST_F(Netplay, BlockedListPushedOncePerConnectionWhateverItsLength) {
  {
    // The stream lives in its own block so that it is closed, and the file complete, before the
    // list is loaded.
    std::ofstream f("moderation.ini");
    f << "[blocked]\n";
    for (int i = 0; i < 300; ++i) {
      char id[40];
      // Zero-padded to 39 characters, the longest id the list accepts, so the joined text is as
      // long as 300 entries can make it.
      std::snprintf(id, sizeof id, "%039d", i);  // 39 characters each
      f << id << " = n\n";
    }
  }
  recomp_moderation_load(".");
  ASSERT_EQ(recomp_moderation_count(), 300);
  net_.connected = true;
  np_push_blocks(m_.get());
  np_push_blocks(m_.get());
  EXPECT_EQ(net_.blocked_pushes, 1);
  // 300 ids of 39 characters and 299 separators: 11700 + 299 = 11999.
  EXPECT_EQ(net_.blocked.size(), 300u * 40 - 1);  // over 10 KiB: whole list, no cut
  net_.connected = false;
  // The push has to run once while disconnected to notice the drop; that is what makes the next
  // connection count as a new one.
  np_push_blocks(m_.get());
  net_.connected = true;
  np_push_blocks(m_.get());
  EXPECT_EQ(net_.blocked_pushes, 2);
  std::filesystem::create_directories("empty");
  // The list is shared by the whole process. Loading a folder without a file empties it, so later
  // tests do not start with 300 blocked ids.
  recomp_moderation_load("empty");
}

TEST(LobbyRules, AutoDelayAndPrediction) {
  struct Case {
    int w;
    bool rollback;
    int delay;
  } cases[] = {{0, false, 4}, {33, false, 4}, {34, false, 5}, {600, false, 20}, {0, true, 3},
               {49, true, 3}, {50, true, 4},  {259, true, 9},  {260, true, 10}};
  // The pairs 33/34, 49/50 and 259/260 sit on both sides of a step, where one more unit of w
  // raises the delay by one. At w = 0 rollback needs 3 and the other mode 4.
  for (const Case& c : cases) EXPECT_EQ(np_auto_input_delay(c.w, c.rollback), c.delay) << c.w << c.rollback;
  // The prediction is the delay plus 4, up to a ceiling of 16: 3 gives 7 and 10 gives 14, but 20
  // gives 16 and not 24.
  EXPECT_EQ(np_auto_prediction(3), 7);
  EXPECT_EQ(np_auto_prediction(10), 14);
  EXPECT_EQ(np_auto_prediction(20), 16);
}

TEST(LobbyRules, ChatTrim) {
  char out[16];
  np_chat_trim("   ", out, sizeof out);
  EXPECT_STREQ(out, "");
  // Blanks are removed at both ends while the one inside stays. Text of nothing but blanks becomes
  // empty, as checked above.
  np_chat_trim("  hi there  ", out, sizeof out);
  EXPECT_STREQ(out, "hi there");
}

TEST_F(Netplay, SeatDropRules) {
  RecompLauncherCNetplayMember players[8]{}, spect[4]{};
  uint8_t pocc[8]{}, socc[4]{};
  players[0].is_you = 1, players[0].seat = 0, pocc[0] = 1;
  std::strcpy(players[0].name, "Me");
  players[1].seat = 1, pocc[1] = 1, players[1].is_host = 1;
  std::strcpy(players[1].name, "Boss");
  // Two groups of rows over one seat numbering: four player rows from seat 0, labelled P, and two
  // spectator rows from seat 4, labelled S. Labels count from 1, so row 2 of the first group reads
  // P3.
  LobbySeatView views[2] = {{players, pocc, 4, 0, false, "P"}, {spect, socc, 2, 4, true, "S"}};
  // Static because a lambda without captures, which the callback pointer requires, can still reach
  // a static local.
  static int requested = -1;
  net_.t.request_seat = [](void*, int s) {
    requested = s;
    return 1;  // refused
  };
  // The arguments after the view count are the target group, the target row and the dragged seat.
  // The seat is requested first, and the message appears because the host's answer is not 0.
  np_seat_drop(m_.get(), views, 2, 0, 2, 0, false);  // own row to the free P3
  EXPECT_EQ(requested, 2);
  EXPECT_STREQ(np_state(m_.get()).np.status, "Could not move to P3 (seat refused by the host).");
  np_state(m_.get()).np.status[0] = '\0';
  // Without a request_swap callback a drop on an occupied player row is dropped silently. The
  // spectator row further down reports that it is taken instead.
  np_seat_drop(m_.get(), views, 2, 0, 1, 0, false);  // occupied, no request_swap: nothing
  EXPECT_STREQ(np_state(m_.get()).np.status, "");
  socc[0] = 1;
  std::strcpy(spect[0].name, "Watcher");
  np_seat_drop(m_.get(), views, 2, 1, 0, 0, false);  // occupied spectator seat: strict swap
  EXPECT_STREQ(np_state(m_.get()).np.status, "S1 is taken.");
  np_state(m_.get()).np.status[0] = '\0';
  np_seat_drop(m_.get(), views, 2, 0, 0, 0, false);  // onto itself
  EXPECT_STREQ(np_state(m_.get()).np.status, "");
}

TEST_F(Netplay, LobbySnapshotSeatsAndWaiting) {
  static RecompLauncherCNetplayMember mem[3]{};
  mem[0].seat = 0, mem[0].is_host = 1;
  std::strcpy(mem[0].name, "Host");
  mem[1].seat = 2;
  std::strcpy(mem[1].name, "Guest");
  mem[2].seat = 9;
  std::strcpy(mem[2].name, "Nowhere");
  net_.t.member_count = [](void*) { return 3; };
  net_.t.get_member = [](void*, int i, RecompLauncherCNetplayMember* out) {
    *out = mem[i];
    return 1;
  };
  LobbySnapshot s;
  // A maximum of 1 is raised to two seats, so just the host at seat 0 is inside. The guest at seat
  // 2 and the member at seat 9 are not counted.
  np_state(m_.get()).npx.lobby_max_players = 1;
  np_lobby_snapshot(m_.get(), &s);
  EXPECT_EQ(s.seat_count, 2);
  EXPECT_EQ(s.occupied, 1);  // seat 2 lies beyond the two seats
  // 0 means that the lobby gave no maximum, so the game's four seats apply and the guest counts.
  // The host is not listed as waiting, and neither is the member at seat 9.
  np_state(m_.get()).npx.lobby_max_players = 0;
  np_lobby_snapshot(m_.get(), &s);
  EXPECT_EQ(s.seat_count, 4);
  EXPECT_EQ(s.occupied, 2);
  EXPECT_EQ(s.waiting, 1);
  EXPECT_STREQ(s.waiting_names, "Guest");
}

TEST_F(Netplay, EnableAllUndoesOnFailure) {
  FakeMods mods;
  mods_table(m_.get()) = &mods.t;
  // f0 to f4 start disabled and f5 enabled, so f5 needs no change and must not be switched off by
  // an undo either.
  for (int i = 0; i < 6; ++i) mods.features.push_back({"p", std::string("f").append(std::to_string(i)), i == 5, 0});
  mods.fail_set_at = 2;  // the third change fails
  set_all_mod_features(m_.get(), true);
  // The changes that worked are undone in reverse order. f2 is not undone because its change
  // failed, and f3 and f4 are not attempted at all.
  EXPECT_EQ(mods.sets, (std::vector<std::string>{"+f0", "+f1", "FAIL f2", "-f1", "-f0"}));
  EXPECT_STREQ(mods_status(m_.get()), "mod X missing");
  mods.sets.clear();
  mods.fail_set_at = -1;
  for (auto& f : mods.features) f.enabled = 1;
  mods.features[0].enabled = 0, mods.features[0].hidden = 1;
  // With concealing on, the hidden f0 is skipped although it is off. A feature the player cannot
  // see must not be switched on behind their back, and the status still reports success.
  mods.t.conceal_hidden_features = 1;
  set_all_mod_features(m_.get(), true);
  EXPECT_TRUE(mods.sets.empty());  // concealed one untouched, the rest already on
  EXPECT_STREQ(mods_status(m_.get()), "All mod features enabled. Changes apply on PLAY.");
}

TEST_F(Netplay, ApplyOnCloseFailureKeepsLauncherOpen) {
  FakeMods mods;
  mods_table(m_.get()) = &mods.t;
  mods.fail_applies = 1;
  // Captured because the failure is reported twice: on stderr for the log and in the mods status
  // for the player.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(launcher_mods_apply_on_close(m_.get()));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[Launcher]"), std::string::npos);
  EXPECT_STREQ(mods_status(m_.get()), "mod X missing");
  mods.fail_applies = 0;
  EXPECT_TRUE(launcher_mods_apply_on_close(m_.get()));
  // Without a mods table there is nothing to apply, so closing must not be held up.
  mods_table(m_.get()) = nullptr;
  EXPECT_TRUE(launcher_mods_apply_on_close(m_.get()));
}

TEST(ModsOps, WebLinksOnly) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {{"https://example.org/mod", true},  {"HTTP://example.org", true},
               {"file:///etc/passwd", false},        {" https://example.org", false},
               {"javascript:alert(1)", false},       {"https://", false},
               {"https:///path", false},             {"https://exa mple.org", false},
               {"https://example.org/\n--x", false}, {"-https://x", false},
               {"", false},                          {nullptr, false}};
  static std::vector<std::string> opened;
  // Takes the place of the system's URL opener, so the test can count what would be opened without
  // starting a browser.
  launcher_set_url_opener_for_tests([](const char* u) {
    opened.push_back(u);
    return true;
  });
  for (const Case& c : cases) {
    // The scheme is matched without regard to case, but a leading blank, an empty host, or a blank
    // or line break inside the link refuses it. A null link is refused too.
    EXPECT_EQ(launcher_url_is_web(c.url), c.ok) << (c.url ? c.url : "null");
    EXPECT_EQ(launcher_open_url(c.url), c.ok);
  }
  // The opener is shared by the process, so it is put back before another test can call it with
  // this recorder in place.
  launcher_set_url_opener_for_tests(nullptr);
  EXPECT_EQ(opened.size(), 2u);
  // Stricter than the links above: plain http is accepted for a mod page but not for the toolchain
  // download.
  EXPECT_FALSE(toolchain_url_allowed("http://example.org/pack.zip"));
  EXPECT_TRUE(toolchain_url_allowed(kToolchainDownloadUrl));
}

TEST(ModsOps, SearchOrderingAndAuthorLinks) {
  RecompLauncherCModFeature f{};
  std::strcpy(f.title, "Smooth Camera");
  std::strcpy(f.id, "cam");
  f.badge = 2;
  EXPECT_TRUE(mod_feature_text_matches("SMOOTH", f));
  // Title and id are searched as one text joined by a blank, so "camera cam" matches the end of
  // one and the start of the other.
  EXPECT_TRUE(mod_feature_text_matches("camera cam", f));  // across the joining space
  // Neither the title nor the id contains this piece, so the match comes from the wording that
  // belongs to badge 2.
  EXPECT_TRUE(mod_feature_text_matches("velop", f));
  EXPECT_FALSE(mod_feature_text_matches("\xC3\x89", f));
  std::strcpy(f.description, "\xC3\xA9t\xC3\xA9");
  // Case folding covers ASCII alone. The accented letters differ in their second byte, 0xA9
  // against 0x89, so the two spellings do not match.
  EXPECT_FALSE(mod_feature_text_matches("\xC3\x89T\xC3\x89", f));  // bytes above 0x7F unchanged
  ModFeatureListItem a{}, b{};
  std::strcpy(a.feature.title, "T"), std::strcpy(b.feature.title, "T");
  std::strcpy(a.feature.package_id, "Zed"), std::strcpy(b.feature.package_id, "alpha");
  // The titles are equal, so the package id decides, compared byte by byte: 'Z' is 0x5A and 'a' is
  // 0x61.
  EXPECT_TRUE(mod_feature_less(a, b));  // upper case sorts first
  RecompLauncherCModAuthorLink links[9]{};
  std::strcpy(links[0].name, "Bo"), std::strcpy(links[0].url, "https://b");
  std::strcpy(links[1].name, "Al"), std::strcpy(links[1].url, "https://a");
  std::strcpy(links[2].name, "Cy");  // no URL: ignored
  // The text is split around the linked names in the order of the text, not of the table. Cy has
  // no URL and stays part of the plain piece " and Cy".
  auto p = mod_author_pieces("Al, Bo and Cy", links, 99);  // count clamped to 8
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].url, "https://a");
  EXPECT_EQ(p[1].text, ", ");
  EXPECT_EQ(p[2].url, "https://b");
  EXPECT_EQ(p[3].text, " and Cy");
  // A negative count is taken as no links, so the whole text comes back as one piece.
  EXPECT_EQ(mod_author_pieces("Al", links, -3).size(), 1u);
  RecompLauncherCModPackage pkg{};
  // The count comes from the host, so mod_terminate limits it to 8 before code that loops over the
  // links relies on it.
  pkg.author_link_count = 1000;
  mod_terminate(&pkg);
  EXPECT_EQ(pkg.author_link_count, 8);
}

TEST(ModsOps, IntegerOptionsPatternsAndNames) {
  EXPECT_EQ(mod_int_parse("37", 0), 37);
  // Text that is not a number gives the fallback, but empty text gives 0 and not the fallback 5.
  EXPECT_EQ(mod_int_parse("abc", 5), 5);
  EXPECT_EQ(mod_int_parse("", 5), 0);
  // The value drops to the step below: 47 with a step of 10 becomes 40, where rounding to the
  // nearest would give 50.
  EXPECT_EQ(mod_int_commit(47, 0, 100, 10), 40);
  EXPECT_EQ(mod_int_commit(250, 0, 100, 10), 100);
  EXPECT_EQ(mod_int_clamp(3, 5, 1), 5);  // min wins
  // A step of 0 turns the stepping off, so the value is only held to its range and nothing is
  // divided by zero.
  EXPECT_EQ(mod_int_commit(-7, -10, 10, 0), -7);
  // Empty pieces between commas are dropped, but blanks are kept, so the second pattern still
  // begins with one.
  EXPECT_EQ(mod_split_patterns(",*.img,, *.bin,"), (std::vector<std::string>{"*.img", " *.bin"}));
  EXPECT_STREQ(mod_base_name("C:\\mods/data\\disc.img"), "disc.img");
}

TEST_F(Netplay, ToolchainPackCheckedBeforeInstall) {
  std::ofstream("pack.zip", std::ios::binary) << "PK\x03\x04 fake pack";
  std::string data = "PK\x03\x04 fake pack";
  uint8_t d[32];
  lantrel_sha256_compute(data.data(), data.size(), d);
  char hex[65];
  // Each pass writes two digits and a terminator, and the next pass overwrites that terminator.
  // The last one lands in hex[64], which is why the buffer has 65 bytes.
  for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
  char err[256] = "";
  EXPECT_TRUE(toolchain_pack_verify("pack.zip", err, sizeof err, hex));
  // Without a digest argument the pinned one is used, so the file that just passed against its own
  // digest is refused here.
  EXPECT_FALSE(toolchain_pack_verify("pack.zip", err, sizeof err));  // not the pinned pack
  EXPECT_NE(std::string(err).find("does not match"), std::string::npos);
  EXPECT_FALSE(toolchain_pack_verify("missing.zip", err, sizeof err, hex));
  static int installs = 0;
  setup_state(m_.get()).setup_toolchain_step = true;
  // Stands in for the installer and counts its calls. The count has to stay 0, since the check
  // must refuse the pack before anything is unpacked.
  setup_state(m_.get()).toolchain_install = [](int, const char*, char*, size_t, LauncherProgressFn, void*) {
    ++installs;
    return true;
  };
  setup_state(m_.get()).toolchain_auto_download = false;
  setup_state(m_.get()).toolchain_found = false;
  std::strcpy(setup_state(m_.get()).toolchain_zip_path, "pack.zip");
  // The chosen zip is verified first; its error text goes to status_text and the installer is not
  // started.
  EXPECT_FALSE(toolchain_start_checked(m_.get()));
  EXPECT_EQ(installs, 0);
  EXPECT_NE(std::string(m_->status_text).find("does not match"), std::string::npos);
}

}  // namespace

namespace {

TEST(NetplayDialogs, AddressPortAndServerChecks) {
  struct Port {
    const char* text;
    bool ok;
  } ports[] = {{"0", false}, {"65536", false}, {"77a", false}, {"", false}, {"-1", false},
               {"007777", false}, {"1", true},  {"65535", true}, {"7777", true}};
  // The text must be digits with a value from 1 to 65535. "007777" is refused although its value
  // is in range, so the length counts as well.
  for (const Port& p : ports) EXPECT_EQ(np_port_text_ok(p.text), p.ok) << p.text;
  struct Text {
    const char* text;
    bool host, url;
  } texts[] = {
      {"", false, false},
      {"192.168.0.7", true, true},
      {"host name", false, true},     // a blank is no part of an address
      {"a\nlobby_url=x", false, false},  // would add a line to the settings file
      {"   ", false, false},
      {"::1", true, true},
  };
  // Each text is tried against both checks because they differ: "host name" fails as an address
  // but passes as a server. A line break fails both.
  for (const Text& t : texts) {
    EXPECT_EQ(np_address_text_ok(t.text), t.host) << t.text;
    EXPECT_EQ(np_lobby_url_ok(t.text), t.url) << t.text;
  }
  // 64 characters are refused for length alone, as each of them would be valid in an address.
  EXPECT_FALSE(np_address_text_ok(std::string(64, 'a').c_str()));
}

}  // namespace

TEST_F(Netplay, JoinLobbyDialogAnswers) {
  net_.lobbies = {lobby("lan:10.1.1.1:7000", "Den", 3, 1)};
  np_state(m_.get()).np.selected_lobby = 0;
  std::strcpy(np_state(m_.get()).npx.join_password, "hunter2");
  np_state(m_.get()).npx.join_password_open = true;
  struct Case {
    int rc;
    const char* error;
  } cases[] = {{-2, "Incorrect password."},
               {-3, "No LAN/Direct IP lobby at that address."},
               {-9, "Could not join lobby."}};
  // On a failed join the dialog stays open with the password still in it, so the player can
  // correct it and try again. The code -9 has no wording of its own and gets the general one.
  for (const Case& c : cases) {
    net_.join_rc = c.rc;
    EXPECT_FALSE(np_join_lobby_dialog(m_.get()));
    EXPECT_STREQ(np_state(m_.get()).npx.join_error, c.error);
    EXPECT_TRUE(np_state(m_.get()).npx.join_password_open);  // the dialog stays
    EXPECT_STREQ(np_state(m_.get()).npx.join_password, "hunter2");
  }
  net_.join_rc = 0;
  ASSERT_TRUE(np_join_lobby_dialog(m_.get()));
  EXPECT_FALSE(np_state(m_.get()).npx.join_password_open);
  EXPECT_STREQ(np_state(m_.get()).npx.join_error, "");
  EXPECT_STREQ(np_state(m_.get()).npx.join_password, "");  // not kept once used
  EXPECT_TRUE(np_state(m_.get()).npx.in_lan_room);
  EXPECT_STREQ(np_state(m_.get()).npx.lan_endpoint, "10.1.1.1:7000");
  EXPECT_EQ(np_state(m_.get()).npx.lobby_max_players, 3);
  // A lobby that has gone is reported inside the dialog, through join_error, and not in the status
  // line that np_join_selected uses.
  np_state(m_.get()).np.selected_lobby = 4;
  EXPECT_FALSE(np_join_lobby_dialog(m_.get()));
  EXPECT_STREQ(np_state(m_.get()).npx.join_error, "Selected lobby is no longer available.");
}

TEST_F(Netplay, JoinDirectBuildsTheLanConnectText) {
  std::strcpy(np_state(m_.get()).np.join_host, "192.168.0.9");
  std::strcpy(np_state(m_.get()).np.join_port, "77a");
  np_state(m_.get()).np.join_direct_open = true;
  EXPECT_FALSE(np_join_direct_allowed(m_.get()));
  // np_join_direct repeats the check itself instead of relying on a disabled button, so the bad
  // port does not reach the host.
  EXPECT_FALSE(np_join_direct(m_.get()));
  EXPECT_TRUE(net_.joined.empty());
  std::strcpy(np_state(m_.get()).np.join_port, "7781");
  net_.join_rc = -3;
  EXPECT_FALSE(np_join_direct(m_.get()));
  EXPECT_EQ(net_.joined, "lan:192.168.0.9:7781");
  // rfind with position 0 tests the beginning of the text, so the wording after the first sentence
  // may change.
  EXPECT_EQ(std::string(np_state(m_.get()).npx.join_error).rfind("No response from that IP:port.", 0), 0u);
  net_.join_rc = 0;
  // A direct join has no lobby entry to read a maximum from. The seats come from the game, and its
  // single player is raised to 2.
  m_->players = 1;
  ASSERT_TRUE(np_join_direct(m_.get()));
  EXPECT_FALSE(np_state(m_.get()).np.join_direct_open);
  EXPECT_STREQ(np_state(m_.get()).npx.lan_endpoint, "192.168.0.9:7781");
  EXPECT_EQ(np_state(m_.get()).npx.lobby_max_players, 2);
}

TEST_F(Netplay, NetworkSettingsSaveAndCancel) {
  static std::string server = "wss://host-side";
  net_.t.get_lobby_server = [](void*) { return server.c_str(); };
  np_footer_network_settings(m_.get());
  EXPECT_TRUE(np_state(m_.get()).np.network_settings_open);
  EXPECT_STREQ(np_state(m_.get()).np.lobby_server, "wss://host-side");
  // A tab makes the server text invalid. Saving fails with the dialog still open, and cancelling
  // then brings the host's server back over the edit.
  std::strcpy(np_state(m_.get()).np.lobby_server, "bad\tserver");
  EXPECT_FALSE(np_network_settings_save(m_.get()));
  EXPECT_TRUE(np_state(m_.get()).np.network_settings_open);
  np_network_settings_cancel(m_.get());
  EXPECT_STREQ(np_state(m_.get()).np.lobby_server, "wss://host-side");
  EXPECT_FALSE(np_state(m_.get()).np.network_settings_open);
  std::strcpy(np_state(m_.get()).np.lobby_server, "wss://mine");
  net_.log.clear();
  ASSERT_TRUE(np_network_settings_save(m_.get()));
  // The order matters: the host has to know the new server before the connection is started, or it
  // would connect to the old one.
  EXPECT_EQ(net_.log, (std::vector<std::string>{"server wss://mine", "connect", "list"}));
  std::ifstream in(kNetworkSettingsPath);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "lobby_url=wss://mine");
}

TEST_F(Netplay, FooterHostLobbyAndAutomatch) {
  np_state(m_.get()).np.player_name[0] = '\0';
  np_footer_host_lobby(m_.get());
  EXPECT_TRUE(np_state(m_.get()).np.name_modal_open);  // a name first
  EXPECT_FALSE(np_state(m_.get()).np.host_modal_open);
  np_state(m_.get()).np.name_modal_open = false;
  std::strcpy(np_state(m_.get()).np.player_name, "Kit");
  np_state(m_.get()).np.lobby_name[0] = '\0';
  std::strcpy(np_state(m_.get()).npx.host_password, "old");
  // Mode 1 is the LAN mode, which is why the dialog below opens with host_lan_mode set.
  np_state(m_.get()).np.mode = 1;
  net_.log.clear();
  np_footer_host_lobby(m_.get());
  EXPECT_TRUE(np_state(m_.get()).np.host_modal_open);
  EXPECT_TRUE(np_state(m_.get()).np.host_lan_mode);
  EXPECT_TRUE(net_.log.empty());  // LAN hosting does not reach the lobby server
  EXPECT_STREQ(np_state(m_.get()).np.lobby_name, "Kit's Lobby");
  // A password from an earlier lobby must not carry over unnoticed to the new one.
  EXPECT_STREQ(np_state(m_.get()).npx.host_password, "");

  static int state = 0, queues = 1, joins = 0, leaves = 0;
  net_.t.automatch_supported = [](void*) { return 1; };
  net_.t.automatch_state = [](void*) { return state; };
  net_.t.automatch_queue_count = [](void*) { return queues; };
  // The comma operator counts the call and then returns 0, the code for success.
  net_.t.join_automatch_queue = [](void*, const char*) { return ++joins, 0; };
  net_.t.leave_automatch_queue = [](void*) { ++leaves; };
  net_.t.automatch_seconds = [](void*) { return 75; };
  // With a single queue there is nothing to choose, so the button joins at once. With three
  // queues, as set next, it opens the selection instead.
  np_footer_automatch(m_.get());
  EXPECT_EQ(joins, 1);
  queues = 3;
  np_footer_automatch(m_.get());
  EXPECT_TRUE(np_state(m_.get()).np.automatch_open);
  // State 1 means queued, and the same button now leaves the queue. The fake keeps its state on
  // leaving, so the caption below still reads as queued.
  state = 1;
  np_footer_automatch(m_.get());
  EXPECT_EQ(leaves, 1);
  NpAutomatch a = np_automatch_read(m_.get());
  char cap[80];
  np_automatch_caption(a, cap, sizeof cap);
  // 75 seconds are shown as 1:15; the bytes in front are the UTF-8 form of the lightning sign.
  EXPECT_STREQ(cap, "\xE2\x9A\xA1 Queued 1:15");
  EXPECT_STREQ(np_automatch_tooltip(m_.get(), a), "Nobody else is waiting yet - click to leave");
  state = 2;
  np_footer_automatch(m_.get());  // an offer awaits its answer: nothing
  // One join and one leave from the clicks before; the click during the offer adds neither.
  EXPECT_EQ(joins + leaves, 2);
}

TEST_F(Netplay, LobbyFollowAndLeave) {
  static bool in = true;
  static int left = 0;
  net_.t.in_lobby = [](void*) { return in ? 1 : 0; };
  // Leaving also makes in_lobby answer 0, so the last np_lobby_follow has no lobby to switch back
  // to.
  net_.t.leave_lobby = [](void*) { in = false, ++left; };
  m_->view = kViewNetplay;
  // Set beforehand to show that entering a lobby clears it. Otherwise the settings of the previous
  // lobby would be taken as already read.
  g_lobby_settings_synced = true;
  np_lobby_follow(m_.get());
  EXPECT_EQ(m_->view, kViewLobby);
  EXPECT_FALSE(g_lobby_settings_synced);
  np_state(m_.get()).np.room_info_open = true;
  np_state(m_.get()).npx.lobby_max_players = 4;
  np_leave_lobby(m_.get());
  EXPECT_EQ(left, 1);
  EXPECT_EQ(m_->view, kViewNetplay);
  EXPECT_FALSE(np_state(m_.get()).np.room_info_open);
  EXPECT_EQ(np_state(m_.get()).npx.lobby_max_players, 0);
  np_lobby_follow(m_.get());
  EXPECT_EQ(m_->view, kViewNetplay);
  in = true;
}

TEST_F(Netplay, LobbySettingsSyncClampsAndHostReadsOnce) {
  static int delay = 40, reads = 0;
  net_.t.get_input_delay = [](void*) { return ++reads, delay; };
  net_.t.get_input_prediction = [](void*) { return 1; };
  g_lobby_settings_synced = false;
  // Values from the host are held to their range: a delay of 40 becomes 20 and a prediction of 1
  // becomes 2.
  np_lobby_settings_sync(m_.get(), true);
  EXPECT_EQ(np_state(m_.get()).np.lobby_setting_a, 20);
  EXPECT_EQ(np_state(m_.get()).np.lobby_setting_b, 2);
  // reads counts the delay callback. A second read for the host would overwrite an edit that has
  // just been made, so the count stays at 1.
  np_lobby_settings_sync(m_.get(), true);  // the host edits locally after the first read
  EXPECT_EQ(reads, 1);
  np_lobby_settings_sync(m_.get(), false);  // a guest follows the host every frame
  EXPECT_EQ(reads, 2);
}

TEST(LobbyRules, PlayGate) {
  // The result names the first reason that blocks the start: 1 for fewer than two occupied seats,
  // 2 for someone still waiting, and 0 when play may begin.
  LobbySnapshot s{};
  s.occupied = 1;
  EXPECT_EQ(np_lobby_play_block(s), 1);
  s.occupied = 2;
  s.waiting = 1;
  EXPECT_EQ(np_lobby_play_block(s), 2);
  s.waiting = 0;
  EXPECT_EQ(np_lobby_play_block(s), 0);
}

TEST_F(Netplay, SignInMovesOnOnceSignedIn) {
  static int st = 1;
  net_.t.sign_in_state = [](void*) { return st; };
  m_->view = kViewSignIn;
  EXPECT_FALSE(np_sign_in_poll(m_.get()));
  EXPECT_EQ(m_->view, kViewSignIn);
  // State 2 is signed in. The poll then returns true once the view has moved to netplay in mode 2,
  // while state 1 leaves the view alone.
  st = 2;
  EXPECT_TRUE(np_sign_in_poll(m_.get()));
  EXPECT_EQ(m_->view, kViewNetplay);
  EXPECT_EQ(np_state(m_.get()).np.mode, 2);
}

TEST_F(Netplay, ClosingOverARunningGameWaitsForItsMods) {
  // Without the mods module the window simply closes.
  FakeMods mods;
  mods_table(m_.get()) = &mods.t;
  m_->ingame_mode = true;
  mods.fail_applies = 1;
  // Registration lasts for the whole process, so another test may already have added the mods
  // module. The check without it makes sense only while no extension is registered.
  if (launcher_extension_count() == 0) { EXPECT_FALSE(launcher_window_close_keeps_open(m_.get())); }
  launcher_mods_register();
  // Over a running game the mods are applied on closing. The failure keeps the window open so that
  // the player can read the reason.
  EXPECT_TRUE(launcher_window_close_keeps_open(m_.get()));
  EXPECT_STREQ(mods_status(m_.get()), "mod X missing");
  mods.fail_applies = 0;
  EXPECT_FALSE(launcher_window_close_keeps_open(m_.get()));
  m_->ingame_mode = false;
  mods.fail_applies = 1;
  EXPECT_FALSE(launcher_window_close_keeps_open(m_.get()));  // quitting applies nothing
}
