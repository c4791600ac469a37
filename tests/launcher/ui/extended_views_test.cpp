// The netplay and mods pages drawn headless against fake hosts: a session
// that joins, chats and leaves, and a mods host; each frame must leave the
// GUI stacks balanced, and the pages stay inert without a host table.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/netplay_ops.h"
#include "launcher/mods/mods_module.h"
#include "launcher/netplay/netplay_views.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/launcher_window.h"
#include "launcher/ui/views_sections.h"
#include "tests/launcher/launcher_fixture.h"

namespace {

// Two fake host tables, one for netplay and one for mods, feed hostile or awkward data into the
// launcher's pages, which are then drawn through real GUI frames with no window. Each fake passes
// its own address as user_data, and its captureless callbacks cast that pointer back to reach the
// state a test changes between frames. The fixture builds the GUI context, theme, fonts and model;
// its frame helper selects a view, draws it and checks the GUI stacks. Tests plug a fake in by
// pointer, so it must outlive the frames drawn against it. The last test needs neither GUI nor
// fake and checks only the rules for creating a lobby.
struct Session {
  RecompLauncherCNetplayCallbacks t{};
  bool in_lobby = false;
  std::vector<std::string> chat, sent;
  int chat_rc = 0;
  static Session* S(void* u) { return static_cast<Session*>(u); }
  Session() {
    // The table points back at this object, so a copied or moved Session would still act on the
    // original's state.
    t.user_data = this;
    t.is_connected = [](void*) { return 1; };
    t.lobby_count = [](void*) { return 2; };
    t.get_lobby = [](void*, int i, RecompLauncherCNetplayLobby* out) {
      std::memset(out->name, 'N', sizeof out->name);  // unterminated host text
      // Lobby 0 keeps a name with no terminator, while lobby 1 gets a terminated one full of
      // printf conversions, which would misbehave if a page used the name as a format string.
      if (i == 1) std::strcpy(out->name, "%s%s%n lobby");
      std::strcpy(out->connect, "lan:10.0.0.4:7777");
      out->kind = i;
      return 1;
    };
    t.join_lobby = [](void* u, const char*, const char*, const char*) {
      S(u)->in_lobby = true;
      return 0;
    };
    t.in_lobby = [](void* u) { return S(u)->in_lobby ? 1 : 0; };
    t.leave_lobby = [](void* u) { S(u)->in_lobby = false; };
    t.is_host = [](void*) { return 1; };
    t.member_count = [](void*) { return 2; };
    t.get_member = [](void*, int i, RecompLauncherCNetplayMember* out) {
      out->seat = i;
      // Seat 0 is the local player and host, with the same name SetUp gives the model; seat 1 is a
      // guest whose name holds a conversion.
      std::strcpy(out->name, i ? "Guest%s" : "Me");
      out->is_you = i == 0;
      out->is_host = i == 0;
      out->latency_ms = 40;
      return 1;
    };
    t.kick = [](void*, int) {};
    t.move_member = [](void*, int, int) { return 0; };
    t.lobby_chat_send = [](void* u, const char* msg) {
      S(u)->sent.push_back(msg);
      return S(u)->chat_rc;
    };
    t.lobby_chat_count = [](void* u) { return static_cast<int>(S(u)->chat.size()); };
    t.lobby_chat_get = [](void* u, int i, RecompLauncherCNetplayChatMessage* out) {
      std::strcpy(out->author, "Guest");
      // The message goes through "%s" as data, so conversions inside it reach the page unchanged,
      // and snprintf cuts it to the size of the field.
      std::snprintf(out->text, sizeof out->text, "%s", S(u)->chat[static_cast<size_t>(i)].c_str());
      // Serials start at 1: two messages carry 1 and 2.
      out->serial = i + 1;
      return 1;
    };
    // Server chat shares the lobby's callbacks, so both channels show the same messages and record
    // into the same list.
    t.server_chat_send = t.lobby_chat_send;
    t.server_chat_count = t.lobby_chat_count;
    t.server_chat_get = t.lobby_chat_get;
    t.online_player_count = [](void*) { return 1; };
    t.get_online_player = [](void*, int, RecompLauncherCNetplayOnlinePlayer* out) {
      std::strcpy(out->name, "Far%d");
      return 1;
    };
  }
};

// One count serves packages and features alike, so there are two of each. Both features belong to
// pkg0, which leaves pkg1 without any.
struct Mods {
  RecompLauncherCModCallbacks t{};
  static int count(void*) { return 2; }
  Mods() {
    t.user_data = this;
    t.package_count = count;
    t.get_package = [](void*, int i, RecompLauncherCModPackage* p) {
      std::snprintf(p->id, sizeof p->id, "pkg%d", i);
      std::strcpy(p->name, "Pack %s");
      std::strcpy(p->authors, "Ana");
      std::strcpy(p->author_links[0].name, "Ana");
      // A link that is not a web address, so the page has to draw an author whose URL has a local
      // file scheme.
      std::strcpy(p->author_links[0].url, "file:///etc/passwd");
      // The count claims far more links than the single one filled in above.
      p->author_link_count = 77;
      p->option_count = 1;
      return 1;
    };
    t.feature_count = count;
    t.get_feature = [](void*, int i, RecompLauncherCModFeature* f) {
      std::snprintf(f->id, sizeof f->id, "f%d", i);
      std::strcpy(f->package_id, "pkg0");
      std::strcpy(f->title, i ? "Zoom" : "Camera");
      // Feature 0 has an empty group and feature 1 a named one, so the list is drawn with both
      // kinds.
      std::strcpy(f->group, i ? "Video" : "");
      f->badge = i + 1;
      f->option_count = 1;
      return 1;
    };
    t.get_feature_option = [](void*, const char*, const char*, int, RecompLauncherCModOption* o) {
      std::strcpy(o->id, "speed");
      std::strcpy(o->label, "Speed");
      // 37 is not a multiple of the step of 10, so the control starts from a value between steps.
      std::strcpy(o->value, "37");
      o->kind = 2;
      o->max = 100;
      o->step = 10;
      return 1;
    };
    t.get_package_option = [](void*, const char*, int, RecompLauncherCModOption* o) {
      std::strcpy(o->id, "on");
      std::strcpy(o->label, "On");
      std::strcpy(o->value, "true");
      return 1;
    };
    t.set_feature_enabled = [](void*, const char*, const char*, int) { return 1; };
    t.set_feature_option = [](void*, const char*, const char*, const char*, const char*) { return 1; };
  }
};

class ExtendedViews : public lt::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    ctx_ = ImGui::CreateContext();
    // A null name keeps ImGui from loading or saving its settings file, so no window state passes
    // between runs.
    ImGui::GetIO().IniFilename = nullptr;
    // No platform backend runs here, so the display size and frame time that one would supply are
    // set by hand before the first frame.
    ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    launcher_theme_for_console(&theme_, nullptr);
    g_th = &theme_;
    // The fonts must be built before the first NewFrame, which needs a finished atlas.
    launcher_build_fonts(&theme_, 1.0f, false);
    launcher_mods_register();
    launcher_netplay_register();
    d_ = lt::snes_desc();
    d_.players = 2;
    m_ = make_model(&d_);
    std::strcpy(np_state(m_.get()).np.player_name, "Me");
  }
  void TearDown() override {
    ImGui::DestroyContext(ctx_);
    // The global theme pointer refers to a member of this fixture, so it is cleared before the
    // fixture goes away.
    g_th = nullptr;
    InTempDir::TearDown();
  }
  // Draws the view inside the launcher window for n frames; returns the
  // vertices of the last one.
  int frames(int view, int n = 3) {
    int verts = 0;
    // The view is set once, not on each pass, so a page change made while drawing carries on into
    // the remaining frames and can be checked afterwards.
    m_->view = view;
    for (int i = 0; i < n; ++i) {
      ImGui::NewFrame();
      draw_ui(m_.get(), &theme_, 1280);
      ImGuiContext& g = *ImGui::GetCurrentContext();
      // NewFrame itself leaves ImGui's fallback window on the stack, so balanced drawing means 1,
      // not 0. The check has to come before Render, which ends the frame and pops that window.
      EXPECT_EQ(g.CurrentWindowStack.Size, 1) << "unbalanced Begin/End";
      EXPECT_EQ(g.ColorStack.Size, 0);
      EXPECT_EQ(g.StyleVarStack.Size, 0);
      EXPECT_EQ(g.DisabledStackSize, 0);
      EXPECT_TRUE(imgui_compat::AutoChildStack().empty());
      ImGui::Render();
      verts = ImGui::GetDrawData()->TotalVtxCount;
    }
    return verts;
  }
  void enable(Session* s) {
    // The model keeps a pointer to the fake's own table, not a copy of it.
    np_state(m_.get()).netplay = &s->t;
    np_state(m_.get()).cap_netplay = true;
  }
  ImGuiContext* ctx_ = nullptr;
  LauncherTheme theme_{};
  LauncherGameDesc d_{};
  // Declared after d_, so it is destroyed first; the model was made from a pointer to d_.
  std::unique_ptr<LauncherModel> m_;
};

TEST_F(ExtendedViews, InertWithoutHostTables) {
  int base = frames(kViewDashboard);
  EXPECT_GT(base, 0);
  for (int v : {kViewNetplay, kViewLobby, kViewMods}) {
    frames(v);
    EXPECT_EQ(m_->exit_action, 0);
    // With no table set, opening the pages must not ask for a lobby listing; the session test
    // expects the opposite once a host is there.
    EXPECT_FALSE(np_state(m_.get()).np.listing_requested);
  }
}

TEST_F(ExtendedViews, SessionJoinsChatsAndLeaves) {
  Session s;
  enable(&s);
  np_state(m_.get()).np.mode = 2;
  frames(kViewNetplayMode);
  int browser = frames(kViewNetplay);
  EXPECT_GT(browser, 0);
  EXPECT_TRUE(np_state(m_.get()).np.listing_requested);
  // Index 1 is the lobby whose name is made of conversions. Joining goes through the fake's
  // join_lobby, which sets the in_lobby flag checked below.
  np_state(m_.get()).np.selected_lobby = 1;
  np_join_selected(m_.get());
  ASSERT_TRUE(s.in_lobby);
  s.chat = {"hello %s %n", "second"};
  int room = frames(kViewLobby);
  EXPECT_GT(room, 0);
  // Matches both the number of messages and the last serial, so the page has taken in the whole
  // chat.
  EXPECT_EQ(np_state(m_.get()).npx.lobby_chat_seen, 2);
  // The modals draw against the same host.
  np_state(m_.get()).np.host_modal_open = true;
  np_state(m_.get()).np.name_modal_open = true;
  np_state(m_.get()).npx.report_open = true;
  np_state(m_.get()).np.automatch_open = true;
  frames(kViewLobby);
  // The host drops the room while the modal flags were last set open, and the lobby view must
  // still draw without asking the launcher to exit.
  s.in_lobby = false;
  frames(kViewLobby);
  EXPECT_EQ(m_->exit_action, 0);
}

TEST_F(ExtendedViews, ModsPagesDrawBothTabs) {
  Mods mods;
  mods_table(m_.get()) = &mods.t;
  launcher_mods_page(m_.get())->tab = 0;
  int features = frames(kViewMods);
  launcher_mods_page(m_.get())->tab = 1;
  int packages = frames(kViewMods);
  EXPECT_GT(features, 0);
  EXPECT_GT(packages, 0);
  // Lower case against the title "Zoom" of feature 1, while the selection stays on feature 0,
  // "Camera", whose title does not contain the text.
  std::strcpy(launcher_mods_page(m_.get())->search, "zoom");
  launcher_mods_page(m_.get())->tab = 0;
  frames(kViewMods);
  EXPECT_EQ(launcher_mods_page(m_.get())->feature_selected, 0);  // still listed: the search does not move the selection
  launcher_mods_page(m_.get())->feature_selected = 9;
  frames(kViewMods);
  EXPECT_EQ(launcher_mods_page(m_.get())->feature_selected, 1);  // clamped to the last index
}

TEST_F(ExtendedViews, FrameDialogsSignInAndFooters) {
  Session s;
  // These entries are added to the fake's table before it is handed to the model, so the first
  // sign-in frame already sees them.
  s.t.sign_in_state = [](void*) { return 1; };
  s.t.start_sign_in = [](void*) { return 0; };
  s.t.automatch_supported = [](void*) { return 1; };
  enable(&s);
  np_state(m_.get()).np.mode = 2;
  EXPECT_GT(frames(kViewSignIn), 0);
  EXPECT_EQ(m_->view, kViewSignIn);  // still waiting for the sign-in
  recomp_moderation_load(".");
  // The moderation calls take no model, so this entry is not tied to the fixture; the test sets it
  // back to 0 at its end.
  ASSERT_TRUE(recomp_moderation_set("acct-1", "Rude %s", 2));
  np_state(m_.get()).np.network_settings_open = true;
  np_state(m_.get()).npx.join_password_open = true;
  np_state(m_.get()).np.join_direct_open = true;
  np_state(m_.get()).npx.moderation_open = true;
  frames(kViewNetplay);
  // The host joins its own room: the frame follows it there and draws the
  // lobby footer.
  s.in_lobby = true;
  np_state(m_.get()).np.room_info_open = true;
  views_item_log_enable(true);
  frames(kViewNetplay);
  // Logging stops here but the entries stay, so the footer button can still be looked up before
  // the log is cleared.
  views_item_log_enable(false);
  EXPECT_EQ(m_->view, kViewLobby);
  EXPECT_NE(views_item_find("##lobby_play"), nullptr);
  views_item_log_clear();
  recomp_moderation_set("acct-1", "", 0);
}

TEST(CreateLobbyGate, PortAndAddressRules) {
  LauncherModel m{};
  std::strcpy(np_state(&m).np.host_address, "10.0.0.2");
  struct Case {
    const char* port;
    bool ok;
  } cases[] = {{"70000", false}, {"77a7", false}, {"0", false}, {"", false}, {"65535", true}, {"7777", true}};
  for (const Case& c : cases) {
    std::strcpy(np_state(&m).np.host_port, c.port);
    // The disc check is a separate condition, so it is joined to each expected result. The ports
    // cover a value above 65535, a letter among digits, zero, empty text, the highest port and an
    // ordinary one.
    EXPECT_EQ(np_host_create_allowed(&m), c.ok && launcher_model_netplay_disc_ok(&m)) << c.port;
  }
  // An accepted port is put back first, so that the address is what this last check changes.
  std::strcpy(np_state(&m).np.host_port, "7777");
  std::strcpy(np_state(&m).np.host_address, "Unavailable");
  EXPECT_FALSE(np_host_create_allowed(&m));
}

}  // namespace
