// Binding facade, hotkeys, and the SNES controller layouts kept in
// config.ini, against INI fixtures in a temporary folder.
#include <SDL.h>

#include <cstring>
#include <string>

#include "launcher/lantrel_keybinds.h"
#include "launcher/launcher_binds.h"
#include "tests/kit/special_files.h"
#include "tests/launcher/launcher_fixture.h"

namespace {

class Binds : public lt::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    cfg_ = path("config.ini");
    kb_ = path("data/keybinds.ini");
    std::filesystem::create_directories(tmp_ / "data");
  }
  std::unique_ptr<LauncherModel> load(const std::string& config_text = "") {
    if (!config_text.empty()) tmp_.write("config.ini", config_text);
    d_ = lt::snes_desc();
    d_.players = 2;
    d_.config_path = cfg_.c_str();
    d_.keybinds_path = kb_.c_str();
    auto m = make_model(&d_);
    lantrel_keybinds_reset_player(1);
    lantrel_keybinds_reset_player(2);
    launcher_binds_load(m.get(), cfg_.c_str(), kb_.c_str());
    return m;
  }
  std::string config() { return testkit::read_text(cfg_); }
  std::string cfg_, kb_;
  LauncherGameDesc d_{};
};

TEST_F(Binds, KeyboardStoreOpensTheDescriptorsFile) {
  auto m = load();
  EXPECT_TRUE(std::filesystem::exists(kb_));
  EXPECT_FALSE(std::filesystem::exists(path("keybinds.ini")));
  EXPECT_STREQ(m->key_labels[0][4], "X");  // A on X by default
  // SNES X is keyboard row 2 ("x").
  launcher_binds_set_button(m.get(), 1, 6, SDL_SCANCODE_K);
  EXPECT_EQ(lantrel_keybinds_get_button(1, 2), SDL_SCANCODE_K);
  EXPECT_STREQ(m->key_labels[0][6], "K");
  EXPECT_NE(testkit::read_text(kb_).find("x       = K"), std::string::npos);
  launcher_binds_set_button(m.get(), 1, 7, 515);
  EXPECT_STREQ(m->key_labels[0][7], "Mouse3");
  launcher_binds_set_button(m.get(), 1, 7, 0);
  EXPECT_STREQ(m->key_labels[0][7], "(unbound)");
  // Player 3 is not served.
  launcher_binds_set_button(m.get(), 3, 0, SDL_SCANCODE_Q);
  EXPECT_STREQ(m->key_labels[2][0], "");
}

// One key, one button: a key another button of the player holds moves to
// the button being bound, and that button takes the key it had (or none),
// with a line that says so; a free key, the button's own key and an unbind
// touch no other button.
TEST_F(Binds, AKeyHeldByAnotherButtonSwaps) {
  // Buttons in the launcher's order: Up Down Left Right A B X Y L R Start Select.
  struct Case {
    const char* name;
    int unbind_first;  // a button unbound before (-1: none)
    int button;
    int key;
    const char* labels[12];  // every button's key afterwards
    const char* note;
  } cases[] = {
      {"A takes B's Z", -1, 4, SDL_SCANCODE_Z,
       {"Up", "Down", "Left", "Right", "Z", "X", "S", "A", "C", "V", "Return", "Right Shift"}, "Z was B's key: B now has X."},
      {"Up takes Down's key", -1, 0, SDL_SCANCODE_DOWN,
       {"Down", "Up", "Left", "Right", "X", "Z", "S", "A", "C", "V", "Return", "Right Shift"},
       "Down was Down's key: Down now has Up."},
      {"Select takes Start's Return", -1, 11, SDL_SCANCODE_RETURN,
       {"Up", "Down", "Left", "Right", "X", "Z", "S", "A", "C", "V", "Right Shift", "Return"},
       "Return was Start's key: Start now has Right Shift."},
      {"an unbound A takes B's Z", 4, 4, SDL_SCANCODE_Z,
       {"Up", "Down", "Left", "Right", "Z", "(unbound)", "S", "A", "C", "V", "Return", "Right Shift"},
       "Z was B's key: B is now unbound."},
      {"a free key", -1, 4, SDL_SCANCODE_Q,
       {"Up", "Down", "Left", "Right", "Q", "Z", "S", "A", "C", "V", "Return", "Right Shift"}, ""},
      {"the button's own key", -1, 4, SDL_SCANCODE_X,
       {"Up", "Down", "Left", "Right", "X", "Z", "S", "A", "C", "V", "Return", "Right Shift"}, ""},
      {"an unbind", 5, 4, 0,
       {"Up", "Down", "Left", "Right", "(unbound)", "(unbound)", "S", "A", "C", "V", "Return", "Right Shift"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(kb_);  // the default keys
    auto m = load();
    if (c.unbind_first >= 0) launcher_binds_set_button(m.get(), 1, c.unbind_first, 0);
    launcher_binds_set_button(m.get(), 1, c.button, c.key);
    for (int b = 0; b < 12; ++b) EXPECT_STREQ(m->key_labels[0][b], c.labels[b]) << "button " << b;
    EXPECT_STREQ(m->bind_note, c.note);
    for (int b = 0; b < 12; ++b) EXPECT_EQ(launcher_binds_key_owner(m.get(), 1, b), -1) << "button " << b;
    // The file holds what the page shows: a second load reads the same.
    auto again = load();
    for (int b = 0; b < 12; ++b) EXPECT_STREQ(again->key_labels[0][b], c.labels[b]) << "button " << b;
  }
  // Player 2's keys are their own: player 1's Z does not move.
  std::filesystem::remove(kb_);
  auto m = load();
  launcher_binds_set_button(m.get(), 2, 4, SDL_SCANCODE_Z);
  EXPECT_STREQ(m->key_labels[0][5], "Z");
  EXPECT_STREQ(m->key_labels[1][5], "X");
}

// A file edited by hand that gives one key to two buttons: the page names
// the button the game gives it to (the first in the file's order).
TEST_F(Binds, AKeyTwoButtonsShareInTheFile) {
  tmp_.write("data/keybinds.ini", std::string("[player1]\na = Z\nb = Z\nup = Down\n"));
  auto m = load();
  EXPECT_STREQ(m->key_labels[0][4], "Z");
  EXPECT_STREQ(m->key_labels[0][5], "Z");
  EXPECT_EQ(launcher_binds_key_owner(m.get(), 1, 5), 4) << "B's Z is A's in the game";
  EXPECT_EQ(launcher_binds_key_owner(m.get(), 1, 4), -1);
  EXPECT_EQ(launcher_binds_key_owner(m.get(), 1, 1), 0) << "Down's key is Up's in the game";
  EXPECT_EQ(launcher_binds_key_owner(m.get(), 1, 0), -1);
}

// A keyboard file that exists but cannot be read (not a regular file, a
// symlink loop, too large) is neither replaced by the defaults nor reported
// as loaded.
TEST_F(Binds, KeyboardFileThatCannotBeReadIsKeptAndReported) {
  std::vector<testkit::SpecialCase> cases;
  for (auto c : testkit::special_cases())
    if (c.kind != testkit::Special::kEmpty) cases.push_back(c);
  cases.push_back({testkit::Special::kEmpty, "oversized"});
  for (auto c : cases) {
    if (c.kind == testkit::Special::kEmpty)
      testkit::make_oversized(kb_, (1u << 20) + 1);
    else
      testkit::make_special(kb_, c.kind);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    lantrel_keybinds_init(kb_.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find("Loaded"), std::string::npos) << c.name << ": " << out;
    EXPECT_EQ(out.find("Wrote"), std::string::npos) << c.name << ": " << out;
    EXPECT_NE(err.find("[Keybinds] Could not read " + kb_ + " ("), std::string::npos) << c.name << ": " << err;
    if (c.kind == testkit::Special::kEmpty)
      EXPECT_EQ(std::filesystem::file_size(kb_), (1u << 20) + 1) << c.name;
    else
      EXPECT_TRUE(testkit::special_kept(kb_, c.kind)) << c.name << ": replaced by the defaults";
  }
}

TEST_F(Binds, LauncherKeyboardFileFormat) {
  // A runner-style file (twelve rows, aliases, odd case) loads; the extra
  // rows keep their defaults and the next save writes all sixteen.
  tmp_.write("data/keybinds.ini",
             "# c\n[player1]\nA = enter\nstart = lshift\nb = None\n[Player1]\nx = Q\n[player2] ; note\nselect = Esc\n");
  lantrel_keybinds_reset_player(1);
  lantrel_keybinds_reset_player(2);
  lantrel_keybinds_init(kb_.c_str());
  EXPECT_EQ(lantrel_keybinds_get_button(1, 0), SDL_SCANCODE_RETURN);
  EXPECT_EQ(lantrel_keybinds_get_button(1, 6), SDL_SCANCODE_LSHIFT);
  EXPECT_EQ(lantrel_keybinds_get_button(1, 1), 0);
  EXPECT_EQ(lantrel_keybinds_get_button(1, 2), SDL_SCANCODE_S);  // [Player1] is not a player section
  EXPECT_EQ(lantrel_keybinds_get_button(2, 7), SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(lantrel_keybinds_get_button(1, 12), SDL_SCANCODE_Q);
  EXPECT_EQ(lantrel_keybinds_get_button(1, 16), 0);
  EXPECT_STREQ(lantrel_keybinds_button_name(16), "?");
  ASSERT_TRUE(lantrel_keybinds_save());
  std::string t = testkit::read_text(kb_);
  EXPECT_EQ(t.rfind("# SNES Controller Keybinds\n", 0), 0u);
  EXPECT_NE(t.find("[player1]\na       = Return\nb       = None\n"), std::string::npos);
  EXPECT_NE(t.find("l2      = Q\nr2      = E\nl3      = None\nr3      = None\n\n[player2]"), std::string::npos);
}

TEST_F(Binds, KeyMapHotkeysReadAndWritten) {
  auto m = load(
      "[KeyMap]\n"
      "Pause = none\n"
      "pause = Shift+P   # comment\n"
      "Turbo = (UNBOUND)\n"
      "Bogus = X\n"
      "[Other]\n"
      "Reset = Z\n");
  EXPECT_STREQ(m->hotkey_labels[2], "Shift+P");
  EXPECT_STREQ(m->hotkey_labels[4], "(unbound)");
  EXPECT_STREQ(m->hotkey_labels[1], "Ctrl+R");  // default; [Other] is not KeyMap
  EXPECT_STREQ(m->hotkey_labels[5], "");
  launcher_binds_set_hotkey(m.get(), 1, SDLK_r, KMOD_LCTRL | KMOD_RSHIFT);
  EXPECT_STREQ(m->hotkey_labels[1], "Ctrl+Shift+R");
  EXPECT_NE(config().find("Reset = Ctrl+Shift+R"), std::string::npos);
  launcher_binds_set_hotkey(m.get(), 3, 0, 0);
  EXPECT_STREQ(m->hotkey_labels[3], "(unbound)");
  EXPECT_NE(config().find("PauseDimmed = None"), std::string::npos);
  EXPECT_STREQ(launcher_hotkey_name(16), "Open launcher");
  EXPECT_STREQ(launcher_hotkey_name(18), "?");
  EXPECT_STREQ(launcher_button_name(11), "Select");
  EXPECT_STREQ(launcher_button_name(12), "?");
}

TEST_F(Binds, GamepadMapLayoutReading) {
  char list[12][48];
  tmp_.write("config.ini",
             "[gamepadmap]\n"
             "# Controls = A, A\n"
             "controls = DpadUp, DpadDown\n"
             "Controls = X, X\n");
  load();
  snes_gamepad_read_config_order(0, list);
  EXPECT_STREQ(list[0], "DpadUp");
  EXPECT_STREQ(list[1], "DpadDown");
  EXPECT_STREQ(list[2], "DpadLeft");
  EXPECT_STREQ(list[11], "Rb");
  tmp_.write("config.ini", "[GamepadMap]\nControlsP2 = A,,B, C, D, E, F, G, H, I, J, K, L, M # tail\n");
  snes_gamepad_read_config_order(1, list);
  EXPECT_STREQ(list[0], "A");
  EXPECT_STREQ(list[1], "");
  EXPECT_STREQ(list[11], "K");
}

TEST_F(Binds, SettingControllerElements) {
  auto m = load();
  launcher_binds_set_pad_button(m.get(), 1, 8, 2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1);  // SNES L
  char list[12][48];
  snes_gamepad_read_config_order(0, list);
  EXPECT_STREQ(list[10], "L2");
  EXPECT_STREQ(m->pad_labels[0][8], "L2");
  std::string before = config();
  launcher_binds_set_pad_button(m.get(), 1, 9, 2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -1);
  launcher_binds_set_pad_button(m.get(), 1, 9, 1, 17, 0);
  EXPECT_EQ(config(), before);
  launcher_binds_set_pad_button(m.get(), 2, 0, 1, SDL_CONTROLLER_BUTTON_DPAD_UP, 0);
  EXPECT_STREQ(m->pad_labels[1][0], "D-Pad Up");
  launcher_binds_set_pad_button(m.get(), 2, 0, 0, 0, 0);
  EXPECT_STREQ(m->pad_labels[1][0], "(unbound)");
  EXPECT_NE(config().find("ControlsP2 = , DpadDown"), std::string::npos);
  // Resetting player 2 writes the default layout and keys.
  launcher_binds_reset_player(m.get(), 2);
  EXPECT_NE(config().find("ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb"),
            std::string::npos);
  char label[32];
  snes_gamepad_label("misc1", label);
  EXPECT_STREQ(label, "misc1");
  snes_gamepad_label("rb", label);
  EXPECT_STREQ(label, "R1");
}

TEST_F(Binds, ControllerProfilesApplySaveRenameDelete) {
  auto m = load(
      "[Controller.abc123]\n"
      "Controls = B, A, X, Y, Back, Start, DpadUp, DpadDown, DpadLeft, DpadRight, Lb, Rb\n"
      "Deadzone = 150\n"
      "Name = Pad One\n");
  launcher_model_set_source(m.get(), 0, 2, 4, "Device", "abc123");
  launcher_binds_apply_snes_pad_profile(m.get(), 1);
  EXPECT_EQ(m->settings.Deadzone[0], 100);
  EXPECT_STREQ(m->pad_profile_names[0], "Pad One");
  EXPECT_NE(config().find("Controls = B, A, X, Y"), std::string::npos);
  EXPECT_STREQ(m->pad_labels[0][0], "B");
  EXPECT_EQ(launcher_binds_snes_profile_exists(m.get(), 1), 1);

  // A rename with a line break stays on one line.
  launcher_binds_rename_snes_gamepad(m.get(), 1, "Evil\n[GamepadMap]");
  EXPECT_STREQ(m->pad_profile_names[0], "Evil [GamepadMap]");
  EXPECT_NE(config().find("Name = Evil [GamepadMap]\nNameCustom = 1"), std::string::npos);

  launcher_binds_delete_snes_gamepad(m.get(), 1);
  EXPECT_EQ(launcher_binds_snes_profile_exists(m.get(), 1), 0);
  EXPECT_NE(config().find("NameCustom = 0"), std::string::npos);

  m->settings.Deadzone[0] = 33;
  launcher_binds_save_snes_gamepad(m.get(), 1);
  char v[64];
  EXPECT_EQ(snes_profile_get("abc123", "Deadzone", v, sizeof v), 1);
  EXPECT_STREQ(v, "33");
  tmp_.write("config.ini", "[Controller.abc123]\nDeadzone = abc\n");
  launcher_binds_apply_snes_pad_profile(m.get(), 1);
  EXPECT_EQ(m->settings.Deadzone[0], 0);
  tmp_.write("config.ini", "");
  launcher_binds_apply_snes_pad_profile(m.get(), 1);
  EXPECT_EQ(m->settings.Deadzone[0], 10);
}

TEST_F(Binds, HydrationGivesEachPlayerItsOwnController) {
  auto m = load();
  m->settings.Source[0] = 2;
  m->settings.Source[1] = 2;
  LauncherGamepadInfo pads[2] = {};
  pads[0].instance_id = 3;
  std::strcpy(pads[0].name, "First");
  std::strcpy(pads[0].guid, "0300aaaa");
  pads[1].instance_id = 5;
  std::strcpy(pads[1].name, "Second");
  std::strcpy(pads[1].guid, "0300bbbb");
  launcher_binds_hydrate_snes_pad_names(m.get(), pads, 2);
  EXPECT_STREQ(m->settings.Guid[0], "0300aaaa");
  EXPECT_STREQ(m->settings.Guid[1], "0300bbbb");
  EXPECT_EQ(m->settings.PadSlot[1], 6);
  EXPECT_STREQ(m->pad_profile_names[1], "Second");
}

}  // namespace
