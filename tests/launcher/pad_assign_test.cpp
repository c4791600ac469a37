// PlayStation and N64 controller assignment: fallback names, forgetting a
// controller shared by two players, syncing players with the connected
// controllers, and the operations staying off for other profiles.
#include <cstring>
#include <string>

#include "launcher/launcher_binds.h"
#include "launcher/consoles/console_pads.h"
#include "launcher/consoles/consoles_module.h"
#include "launcher/pad_binds.h"
#include "tests/launcher/launcher_fixture.h"

namespace {

// Drives the launcher_binds operations on a model whose descriptor is labelled PLAYSTATION, has
// three players and keeps its files in a temporary folder. SetUp registers the consoles module and
// resets the profile stores before it builds the model and loads the bindings. Each test then sets
// players' sources, calls an operation and reads the result from the model or the store. Model
// arrays count players from 0, while the save, rename and delete calls count from 1.
class PadAssign : public lt::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    launcher_consoles_register();  // the module keeping the profile stores
    ltl_pad_binds_reset_stores_for_tests();
    d_ = lt::snes_desc();
    d_.console_label = "PLAYSTATION";
    d_.players = 3;
    kb_ = path("keybinds.ini");
    cfg_ = path("config.ini");
    // The paths are members, filled before c_str() is taken, so the pointers last as long as the
    // fixture. Assigning to kb_ or cfg_ later could leave them dangling.
    d_.keybinds_path = kb_.c_str();
    d_.config_path = cfg_.c_str();
    m_ = make_model(&d_);
    launcher_binds_load(m_.get(), cfg_.c_str(), kb_.c_str());
  }
  void TearDown() override {
    ltl_pad_binds_reset_stores_for_tests();
    InTempDir::TearDown();
  }
  static LauncherGamepadInfo pad(int id, const char* name, const char* guid) {
    LauncherGamepadInfo g{};
    g.instance_id = id;
    std::snprintf(g.name, sizeof g.name, "%s", name);
    std::snprintf(g.guid, sizeof g.guid, "%s", guid);
    return g;
  }
  LauncherGameDesc d_{};
  std::string kb_, cfg_;
  std::unique_ptr<LauncherModel> m_;
};

TEST_F(PadAssign, FallbackNamesForUnusableNames) {
  const std::string guid = "030000005e0400008e02000001000000";
  launcher_model_set_source(m_.get(), 0, 2, 3, "Gamepad", guid.c_str());
  launcher_model_set_source(m_.get(), 1, 2, 4, "", "abcde");
  launcher_binds_hydrate_psx_pad_names(m_.get());
  // A long GUID is cut to its last eight characters after an ellipsis, here "01000000"; the five
  // of "abcde" are shown whole. The literal is split because the digits would otherwise be read as
  // part of the \xA6 escape.
  EXPECT_STREQ(m_->pad_profile_names[0], "Controller \xE2\x80\xA6" "01000000");
  EXPECT_STREQ(m_->pad_profile_names[1], "Controller abcde");
  // Renaming with an empty name changes nothing; a name is kept and stored.
  launcher_binds_rename_psx_gamepad(m_.get(), 1, "");
  EXPECT_STREQ(m_->pad_profile_names[0], "Controller \xE2\x80\xA6" "01000000");
  launcher_binds_rename_psx_gamepad(m_.get(), 1, "Couch pad");
  EXPECT_STREQ(m_->pad_profile_names[0], "Couch pad");
  EXPECT_EQ(launcher_binds_psx_name_is_custom(guid.c_str()), 1);
  EXPECT_EQ(launcher_binds_psx_name_is_custom(""), 0);
}

TEST_F(PadAssign, ForgettingASharedControllerFreesBothPlayers) {
  launcher_model_set_source(m_.get(), 0, 2, 1, "Pad", "g1");
  launcher_model_set_source(m_.get(), 1, 2, 1, "Pad", "g1");
  launcher_binds_save_psx_gamepad(m_.get(), 2);
  EXPECT_EQ(launcher_binds_psx_known_count(), 1);
  launcher_binds_delete_psx_gamepad(m_.get(), 2);
  // Both players held "g1", so deleting through player 2 also moves player 1 from source 2 back to
  // 1 and clears its GUID.
  EXPECT_EQ(m_->settings.Source[0], 1);
  EXPECT_EQ(m_->settings.Source[1], 1);
  EXPECT_STREQ(m_->settings.Guid[0], "");
  EXPECT_EQ(launcher_binds_psx_known_count(), 0);
}

TEST_F(PadAssign, SyncGivesPlayersTheConnectedControllers) {
  // Source 2 without a name or GUID gives a player who wants a gamepad but has none yet, which is
  // the gap the sync fills.
  for (int p = 0; p < 3; ++p) launcher_model_set_source(m_.get(), p, 2, 0, nullptr, nullptr);
  LauncherGamepadInfo pads[2] = {pad(7, "Left pad", "ga"), pad(9, "Right pad", "gb")};
  m_->settings.Multitap = 1;
  launcher_binds_sync_psx_pad_sources(m_.get(), pads, 2);
  EXPECT_STREQ(m_->settings.Guid[0], "ga");
  EXPECT_STREQ(m_->settings.Guid[1], "gb");
  EXPECT_STREQ(m_->settings.Guid[2], "ga") << "all taken: the first one";
  EXPECT_EQ(m_->pad_device[1], 9);
  EXPECT_STREQ(m_->pad_profile_names[1], "Right pad");
  // Multitap off: only players 1 and 2 are synced.
  auto m = make_model(&d_);
  for (int p = 0; p < 3; ++p) launcher_model_set_source(m.get(), p, 2, 0, nullptr, nullptr);
  m->settings.Multitap = 0;
  launcher_binds_sync_psx_pad_sources(m.get(), pads, 2);
  EXPECT_STREQ(m->settings.Guid[2], "");
  // Nothing connected and an empty store: the player stays unbound.
  auto e = make_model(&d_);
  launcher_model_set_source(e.get(), 0, 2, 0, nullptr, nullptr);
  launcher_binds_sync_psx_pad_sources(e.get(), nullptr, 0);
  EXPECT_STREQ(e->settings.Guid[0], "");
}

TEST_F(PadAssign, OtherProfilesAreLeftAlone) {
  LauncherGameDesc snes = lt::snes_desc();
  auto m = make_model(&snes);
  launcher_model_set_source(m.get(), 0, 2, 1, "Pad", "g1");
  launcher_binds_save_psx_gamepad(m.get(), 1);
  launcher_binds_delete_n64_gamepad(m.get(), 1);
  EXPECT_EQ(launcher_binds_psx_known_count(), 0);
  // A forgotten controller would have left source 1 here, as in the shared controller test.
  EXPECT_EQ(m->settings.Source[0], 2);
}

}  // namespace
