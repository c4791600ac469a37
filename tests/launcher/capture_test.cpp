// Binding capture states and per-player input sources.
#include <cstring>

#include "tests/launcher/launcher_fixture.h"

namespace {

// Drives the launcher model directly, with no window or input device, and reads its public state
// after each step. The tests arm a capture, hand it a key or controller code and look at which
// settings slot received it; others change input sources, pad modes, deadzones and the multitap.
// SetUp gives each test a fresh SNES model for two players, and tests about another console build
// their own model from a local descriptor.
class Capture : public lt::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    d_ = lt::snes_desc();
    d_.players = 2;
    m_ = make_model(&d_);
  }
  LauncherGameDesc d_;
  std::unique_ptr<LauncherModel> m_;
};

TEST_F(Capture, ArmingAndSwitching) {
  LauncherModel* m = m_.get();
  // Buttons run from 0 to 11, so 12 is refused: the answer is 12 instead of 1 and nothing is
  // armed.
  EXPECT_EQ(launcher_model_begin_capture(m, 12), 12);
  EXPECT_FALSE(m->capture_active);
  EXPECT_EQ(launcher_model_begin_capture(m, 3), 1);
  EXPECT_TRUE(m->capture_active);
  EXPECT_TRUE(m->capture_accepts_mouse);
  // Button 30 is out of range, so the button armed before, 3, stays selected, but the capture has
  // turned into a controller capture.
  EXPECT_EQ(launcher_model_begin_pad_capture(m, 30), 12);
  EXPECT_TRUE(m->capture_pad);
  EXPECT_EQ(m->capture_button, 3);

  // The capture kinds exclude one another: arming the camera ends the button capture, and arming a
  // hotkey ends the camera one.
  launcher_model_begin_camera_capture(m, 4);
  EXPECT_FALSE(m->capture_active);
  launcher_model_begin_hk_capture(m, 5);
  EXPECT_FALSE(m->camera_capture_active);
  EXPECT_TRUE(m->hotkey_capture_active);
  // Cancelling here leaves a hotkey capture armed; it ends only when the slot capture below
  // replaces it.
  launcher_model_cancel_capture(m);
  EXPECT_TRUE(m->hotkey_capture_active);
  // Row 18 is refused without disturbing the capture already armed on row 5.
  launcher_model_begin_hk_capture(m, 18);
  EXPECT_EQ(m->hotkey_capture_row, 5);
  launcher_model_begin_capture_slot(m, 2, 1);
  EXPECT_FALSE(m->hotkey_capture_active);
  EXPECT_EQ(m->capture_slot, 1);
}

TEST_F(Capture, StoringIntoBindingRecords) {
  LauncherModel* m = m_.get();
  m->config_player = 1;
  // The result goes to the player in config_player, hence index 1 in the checks. The refused key
  // leaves the capture armed, so the pad code that follows is still stored.
  launcher_model_begin_pad_capture(m, 4);
  launcher_model_set_captured_key(m, 44);  // a controller capture takes no key
  EXPECT_EQ(m->settings.KeyBinds[1][4], 0);
  launcher_model_set_captured_pad(m, 7);
  EXPECT_EQ(m->settings.PadBinds[1][4], 7);

  m->cap_binding_records = true;
  // With a count of 2 the valid assist slots are 0 and 1.
  m->assist_count = 2;
  launcher_model_begin_assist_capture(m, 2, 0);  // slot == count: refused
  launcher_model_cancel_capture(m);
  launcher_model_begin_assist_capture(m, 1, 0);
  launcher_model_set_captured_key(m, 55);
  EXPECT_EQ(m->settings.AssistKeys[1], 55);
  // The reset copies the model's default over the captured 55, so the default is changed to 9
  // first to make the copy visible.
  m->default_assist_keys[1] = 9;
  launcher_model_reset_assist_bindings(m);
  EXPECT_EQ(m->settings.AssistKeys[1], 9);

  // The arguments are a button bit mask, an axis number (-1 for none) and the axis value. Bits 4
  // and 10 together form a chord with its own code, while bit 4 alone gives 0 so that the chord
  // can still be completed.
  EXPECT_EQ(launcher_assist_pad_code((1u << 4) | (1u << 10), -1, 0), 2040);
  EXPECT_EQ(launcher_assist_pad_code(1u << 4, -1, 0), 0);  // back alone
  EXPECT_EQ(launcher_assist_pad_code(1u << 0, -1, 0), 1);
  // The sign of the axis value picks the code: axis 2 gives 104 when negative and 105 when
  // positive. A value of 19999 is still too small to count.
  EXPECT_EQ(launcher_assist_pad_code(0, 2, -25000), 104);
  EXPECT_EQ(launcher_assist_pad_code(0, 2, 25000), 105);
  EXPECT_EQ(launcher_assist_pad_code(0, 2, 19999), 0);
}

// The walk follows its own order and not the button numbers: eight advances from button 0 land on
// button 6. The 24th advance ends both the walk and the capture.
TEST_F(Capture, MapAllWalksThePlayStationOrder) {
  LauncherGameDesc d = lt::snes_desc();
  d.console_label = "PLAYSTATION";
  auto m = make_model(&d);
  launcher_model_begin_map_all(m.get());
  EXPECT_TRUE(m->map_all_active);
  EXPECT_EQ(m->capture_button, 0);
  for (int i = 0; i < 8; ++i) launcher_model_map_all_advance(m.get());
  EXPECT_EQ(m->capture_button, 6);  // Cross
  for (int i = 8; i < 24; ++i) launcher_model_map_all_advance(m.get());
  EXPECT_FALSE(m->map_all_active);
  EXPECT_FALSE(m->capture_active);
  // Not offered on the SNES.
  launcher_model_begin_map_all(m_.get());
  EXPECT_FALSE(m_->map_all_active);
}

TEST_F(Capture, SourcesAndControllerFields) {
  LauncherModel* m = m_.get();
  launcher_model_set_source(m, 0, 2, 7, nullptr, nullptr);
  EXPECT_EQ(m->pad_device[0], 7);
  // PadSlot holds the device number plus one, so 7 is stored as 8 and 0 is left to mean no
  // controller.
  EXPECT_EQ(m->settings.PadSlot[0], 8);
  EXPECT_STREQ(m->pad_profile_names[0], "Gamepad");
  EXPECT_STREQ(m->settings.Guid[0], "");
  EXPECT_STREQ(launcher_model_player_src_label(m, 0), "Gamepad");
  std::string longname(70, 'n');
  launcher_model_set_source(m, 0, 2, 1, longname.c_str(), "03000000aaaa");
  // The 70-character name is cut to 63 characters.
  EXPECT_EQ(std::strlen(m->pad_profile_names[0]), 63u);
  // A source of -1 is stored as 0, "None", and the controller slot is cleared with it.
  launcher_model_set_source(m, 0, -1, 0, nullptr, nullptr);
  EXPECT_EQ(m->settings.Source[0], 0);
  EXPECT_EQ(m->settings.PadSlot[0], 0);
  EXPECT_STREQ(launcher_model_player_src_label(m, 0), "None");
  EXPECT_EQ(launcher_model_cycle_player_src(m, 0), 1);
  EXPECT_STREQ(launcher_model_player_src_label(m, 0), "Keyboard");

  // A GUID with a line break is stored on one line.
  launcher_model_set_source(m, 1, 2, 2, "Pad", "ab\ncd");
  EXPECT_STREQ(m->settings.Guid[1], "ab cd");

  // Players the console does not serve are left alone.
  launcher_model_set_source(m, 5, 2, 3, "X", "g");
  // The model serves two players, indexes 0 and 1, so calls for 4, 5 and 6 must leave the settings
  // as they were.
  EXPECT_EQ(m->settings.Source[5], 0);
  EXPECT_EQ(launcher_model_cycle_player_src(m, 4), 0);
  EXPECT_EQ(m->settings.Source[4], 0);
  launcher_model_set_deadzone(m, 6, 40);
  EXPECT_EQ(m->settings.Deadzone[6], 0);
  launcher_model_set_deadzone(m, 1, 140);
  EXPECT_EQ(m->settings.Deadzone[1], 100);
}

TEST_F(Capture, PadModesAndButtonCounts) {
  LauncherGameDesc d = lt::snes_desc();
  d.console_label = "SEGA GENESIS";
  d.pad_modes = 1;
  d.pad_mode_list = 1;
  d.players = 4;
  auto m = make_model(&d);
  launcher_model_set_pad_mode(m.get(), 0, 1);
  EXPECT_EQ(launcher_model_active_button_count(m.get(), 0), 12);
  launcher_model_set_pad_mode(m.get(), 0, 0);
  EXPECT_EQ(launcher_model_active_button_count(m.get(), 0), 8);
  // A mode outside the table, written straight into the settings, counts as twelve buttons.
  m->settings.PadMode[0] = 9;
  EXPECT_EQ(launcher_model_active_button_count(m.get(), 0), 12);
  // A request for a player the mode table does not cover changes nobody.
  m->settings.PadMode[1] = 1;
  launcher_model_set_pad_mode(m.get(), 5, 0);
  EXPECT_EQ(m->settings.PadMode[1], 1);
  EXPECT_EQ(launcher_model_active_button_count(m_.get(), 0), 12);
}

TEST_F(Capture, DeadzoneStepsAndMultitap) {
  LauncherModel* m = m_.get();
  // A value between steps moves up to the next one, 48 to 50 and 7 to 10, and 50 wraps to 0. The
  // new value is written for player 2 as well.
  m->settings.Deadzone[0] = 48;
  EXPECT_EQ(launcher_model_cycle_deadzone_pct(m), 50);
  EXPECT_EQ(launcher_model_cycle_deadzone_pct(m), 0);
  m->settings.Deadzone[0] = 7;
  EXPECT_EQ(launcher_model_cycle_deadzone_pct(m), 10);
  EXPECT_EQ(m->settings.Deadzone[1], 10);
  EXPECT_STREQ(launcher_model_deadzone_pct_label(m), "10%");

  LauncherGameDesc d = lt::snes_desc();
  d.console_label = "PLAYSTATION";
  d.players = 4;
  auto p = make_model(&d);
  // Four players are described, but only two show until the multitap is on.
  EXPECT_EQ(launcher_model_visible_player_count(p.get()), 2);
  launcher_model_toggle_multitap(p.get());
  EXPECT_EQ(launcher_model_visible_player_count(p.get()), 4);
  // Player index 3 disappears when the multitap goes off, so the selection falls back to 1, the
  // last index still visible.
  p->config_player = 3;
  launcher_model_toggle_multitap(p.get());
  EXPECT_EQ(p->config_player, 1);
  EXPECT_EQ(launcher_model_visible_player_count(nullptr), 1);
}

}  // namespace
