// The launcher's platform window, the entry call driven by an automation
// script with a screenshot, and controller listing with a virtual joystick.
// Window tests need a display (./test.sh provides one under Xvfb).
#include <SDL.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/launcher_debug.h"
#include "launcher/ui/launcher_entry.h"
#include "launcher/launcher_platform.h"
#include "tests/launcher/launcher_fixture.h"

namespace {

// The table fits a wanted 1100x880 window into a usable area, leaving 64 pixels in the tighter
// direction: at 1600x900 the height is 900 - 64 = 836 and the width 836 * 1100 / 880 = 1045. The
// 1024x700 row departs from that ratio: 636 high would give 795 wide, but 820 is expected. An area
// of 0x0 keeps the wanted size.
TEST(PlatformFit, CreationSizeForScreen) {
  struct Case {
    int uw, uh, w, h;
  } cases[] = {{1920, 1080, 1100, 880}, {1600, 900, 1045, 836}, {1366, 768, 880, 704}, {1280, 720, 820, 656},
               {1024, 700, 820, 636},   {850, 700, 786, 628},   {800, 600, 670, 536},  {0, 0, 1100, 880}};
  for (const Case& c : cases) {
    int w = 0, h = 0;
    launcher_platform_fit_size(1100, 880, c.uw, c.uh, &w, &h);
    EXPECT_EQ(w, c.w) << c.uw << "x" << c.uh;
    EXPECT_EQ(h, c.h) << c.uw << "x" << c.uh;
  }
}

// The game window: the chosen scale by the aspect, or where its window
// leaves the room, the largest whole scale below it that fits (1 at the
// least); an unknown room and a scale out of 1-6 (3) keep the chosen size.
TEST(PlatformFit, GameWindowScale) {
  // Heights are 224 times the scale, so a room 800 high holds 3 (672) but not 4 (896). Aspect 0 is
  // 4:3: at scale 4 the width is 896 * 4 / 3, rounded to 1195, so a room 1195 wide keeps scale 4
  // and one 1194 wide drops to 3. The logical width is cut down to 298, while the window at scale
  // 1 rounds up to 299.
  struct Case {
    int scale, aspect, room_w, room_h;
    int used, w, h, logical_w;
    // Set when the room forced a smaller scale. Scale 7 becoming 3 does not count, since that is
    // the fallback for an out-of-range choice.
    bool fitted;
  } cases[] = {
      {6, 0, 1280, 800, 3, 896, 672, 298, true},  {6, 0, 0, 0, 6, 1792, 1344, 298, false},
      {5, 1, 1280, 800, 3, 768, 672, 256, true},  {3, 0, 1280, 800, 3, 896, 672, 298, false},
      {4, 2, 1920, 1040, 4, 896, 896, 224, false}, {6, 2, 1920, 1040, 4, 896, 896, 224, true},
      {2, 0, 100, 100, 1, 299, 224, 298, true},   {7, 1, 1280, 800, 3, 768, 672, 256, false},
      {4, 0, 1195, 896, 4, 1195, 896, 298, false}, {4, 0, 1194, 896, 3, 896, 672, 298, true},
  };
  for (const Case& c : cases) {
    GameWindowSize g = launcher_game_window_size(c.scale, c.aspect, c.room_w, c.room_h);
    EXPECT_EQ(g.scale, c.used) << c.scale << " " << c.room_w << "x" << c.room_h;
    EXPECT_EQ(g.width, c.w) << c.scale << " " << c.room_w << "x" << c.room_h;
    EXPECT_EQ(g.height, c.h) << c.scale << " " << c.room_w << "x" << c.room_h;
    EXPECT_EQ(g.logical_w, c.logical_w);
    EXPECT_EQ(g.logical_h, 224);
    EXPECT_EQ(g.fitted, c.fitted) << c.scale << " " << c.room_w << "x" << c.room_h;
  }
}

TEST(AutomationScript, SplitsCommands) {
  launcher_debug_reset_for_tests();
  std::string many;
  // With the two commands before them these make 72, past the 64 the script keeps. The blank
  // pieces between semicolons take no slot, so view:settings is still command 0.
  for (int i = 0; i < 70; ++i) many += "wait:0;";
  ::setenv("LNG_SCRIPT", ("  ;;   ; view:settings;  wait:3;" + many).c_str(), 1);
  // The script is read here and kept, so the variable can be unset straight after.
  launcher_debug_init();
  ::unsetenv("LNG_SCRIPT");
  EXPECT_TRUE(launcher_debug_active());
  EXPECT_EQ(launcher_debug_command_count(), 64);
  EXPECT_STREQ(launcher_debug_command(0), "view:settings");
  EXPECT_STREQ(launcher_debug_command(1), "wait:3");
  launcher_debug_reset_for_tests();
}

TEST(AutomationScript, StepsOnePerFrame) {
  testkit::TempDir t;
  launcher_debug_reset_for_tests();
  ::setenv("LNG_SCRIPT", "view:settings;wait:2;view:mods;bogus;key:NoSuchKeyName;quit", 1);
  launcher_debug_init();
  ::unsetenv("LNG_SCRIPT");
  LauncherModel m{};
  launcher_debug_step(nullptr, &m);
  EXPECT_EQ(m.view, 1);
  // A wait of 2 uses three steps: the one that reads it and the two below. The checks further down
  // depend on this count, as each looks at one command's own step.
  launcher_debug_step(nullptr, &m);  // wait:2
  launcher_debug_step(nullptr, &m);
  launcher_debug_step(nullptr, &m);
  EXPECT_EQ(m.exit_action, 0);
  launcher_debug_step(nullptr, &m);  // view:mods does nothing
  EXPECT_EQ(m.view, 1);
  // Capturing around a single step ties the message to that command. An unknown command or key
  // uses up its step and the script goes on to the next.
  testing::internal::CaptureStderr();
  launcher_debug_step(nullptr, &m);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[dbg] unknown command: bogus"), std::string::npos);
  testing::internal::CaptureStderr();
  launcher_debug_step(nullptr, &m);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[dbg] unknown key: NoSuchKeyName"), std::string::npos);
  launcher_debug_step(nullptr, &m);
  EXPECT_EQ(m.exit_action, 2);
  launcher_debug_reset_for_tests();
}

TEST(AutomationScript, NetplayViewOpensTheLobbyListAfresh) {
  launcher_debug_reset_for_tests();
  ::setenv("LNG_SCRIPT", "view:netplay;view:netplay;view:dashboard", 1);
  launcher_debug_init();
  ::unsetenv("LNG_SCRIPT");
  LauncherModel m{};
  // A reference into the model's own state, so the checks below see what the script and the view
  // change do to it.
  bool& asked = np_state(&m).np.listing_requested;
  launcher_debug_step(nullptr, &m);
  EXPECT_EQ(m.view, kViewNetplay);
  asked = true;  // the page has asked for the list
  launcher_model_set_view(&m, kViewNetplay);
  EXPECT_TRUE(asked);  // staying on the page keeps it
  launcher_debug_step(nullptr, &m);
  EXPECT_FALSE(asked);  // the script opens the page afresh: asked again
  EXPECT_EQ(m.view, kViewNetplay);
  asked = true;
  launcher_debug_step(nullptr, &m);
  EXPECT_EQ(m.view, kViewDashboard);
  EXPECT_FALSE(asked);  // leaving the page forgets it
  launcher_debug_reset_for_tests();
}

// A value of "0" counts as off even though the variable is set. With "1", a mark with a null label
// prints a line containing "total".
TEST(BootTiming, ZeroKeepsItOff) {
  launcher_debug_reset_for_tests();
  ::setenv("LNG_BOOT_TIMING", "0", 1);
  testing::internal::CaptureStderr();
  launcher_boot_timing_mark("x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ::setenv("LNG_BOOT_TIMING", "1", 1);
  launcher_debug_reset_for_tests();
  testing::internal::CaptureStderr();
  launcher_boot_timing_mark(nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("total"), std::string::npos);
  ::unsetenv("LNG_BOOT_TIMING");
  launcher_debug_reset_for_tests();
}

// Without a display the test is skipped before the temporary folder is set up. GoogleTest still
// calls TearDown after a skip, so TearDown repeats the display check and does not undo a setup
// that never ran.
class Window : public lt::InTempDir {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    InTempDir::SetUp();
    launcher_debug_reset_for_tests();
  }
  void TearDown() override {
    if (!std::getenv("DISPLAY")) return;
    ::unsetenv("LNG_SCRIPT");
    launcher_debug_reset_for_tests();
    InTempDir::TearDown();
  }
};

TEST_F(Window, OpenMetricsAndClose) {
  LauncherPlatform p;
  ASSERT_TRUE(launcher_platform_open(&p, nullptr, 640, 480));
  EXPECT_NE(p.window, nullptr);
  EXPECT_GT(p.drawable_w, 0);
  EXPECT_GT(p.logical_w, 0);
  EXPECT_GE(p.ui_scale, 1.0f);
  // Nothing above names the window, so this is the title it gets by default.
  EXPECT_STREQ(SDL_GetWindowTitle(p.window), "Launcher");
  launcher_platform_present(&p);
  launcher_platform_close(&p);
  EXPECT_EQ(p.window, nullptr);
}

TEST_F(Window, ScriptedRunTakesScreenshotAndQuits) {
  std::string shot = path("shot.png");
  std::string cfg = path("config.ini");
  ::setenv("LNG_SCRIPT", ("wait:2;shot:" + shot + ";quit").c_str(), 1);
  LauncherGameDesc d = lt::snes_desc();
  d.config_path = cfg.c_str();
  std::string kb = path("keybinds.ini");
  d.keybinds_path = kb.c_str();
  LauncherSettings s{};
  s.WindowScale = 3;
  s.Volume = 100;
  s.AudioFreq = 44100;
  // Set to a non-zero value so that the check after the run can tell it was cleared.
  s.NetplaySession[0] = 1;
  // Quitting picks no game, so the buffer must keep this text and not receive "initial.sfc".
  char out[64] = "unchanged";
  int r = recomp_launcher_run_window("Launcher test", &s, &d, nullptr, "initial.sfc", out, sizeof out);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(s.NetplaySession[0], 0);
  EXPECT_STREQ(out, "unchanged");
  int w = 0, h = 0, n = 0;
  // Asking for 3 channels gives three bytes a pixel whatever the file holds, which the size and
  // the steps of the loop below rely on.
  unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr);
  EXPECT_GT(w, 0);
  // The views draw over the theme's background: the shot holds a real
  // picture, not one flat colour (the views' own tests check the regions).
  size_t total = static_cast<size_t>(w) * h * 3;
  bool varied = false;
  // Starts at the second pixel, as the first is the one compared against, and stops at the first
  // difference.
  for (size_t i = 3; i < total && !varied; i += 3)
    varied = px[i] != px[0] || px[i + 1] != px[1] || px[i + 2] != px[2];
  EXPECT_TRUE(varied);
  stbi_image_free(px);
  EXPECT_EQ(recomp_launcher_relaunch_exe(out, sizeof out), 0);
  // The test never creates this file itself, so the run must have written it.
  EXPECT_TRUE(std::filesystem::exists(kb));
}

TEST_F(Window, InGameModeDoesNotReloadConfig) {
  tmp_.write("config.ini", "[Graphics]\nWindowScale = 5\n");
  std::string cfg = path("config.ini");
  // The file says 5 and the caller passes 3: a normal start ends with the file's 5, the in-game
  // mode keeps the caller's 3.
  for (int ingame = 0; ingame <= 1; ++ingame) {
    // Each pass needs its own quit command, so the script state is cleared before the next run
    // reads it again.
    launcher_debug_reset_for_tests();
    ::setenv("LNG_SCRIPT", "quit", 1);
    LauncherGameDesc d = lt::snes_desc();
    d.config_path = cfg.c_str();
    d.ingame_mode = ingame;
    LauncherSettings s{};
    s.WindowScale = 3;
    EXPECT_EQ(recomp_launcher_run_window(nullptr, &s, &d, nullptr, nullptr, nullptr, 0), 1);
    EXPECT_EQ(s.WindowScale, ingame ? 3 : 5);
  }
}

TEST_F(Window, PickerSelfTestOpensNoWindow) {
  ::setenv("LANTREL_PICKER_SELFTEST", "1", 1);
  testing::internal::CaptureStdout();
  LauncherSettings s{};
  // The self-test returns 2, where a run ended by the script's quit returns 1. It also needs no
  // game description.
  EXPECT_EQ(recomp_launcher_run_window(nullptr, &s, nullptr, nullptr, nullptr, nullptr, 0), 2);
  testing::internal::GetCapturedStdout();
  ::unsetenv("LANTREL_PICKER_SELFTEST");
  EXPECT_FALSE(std::filesystem::exists(path("config.ini")));
}

TEST(Controllers, VirtualJoystickIsListedAndClosed) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  // Six axes, 15 buttons and one hat. The result is a device index, used again only to detach; the
  // launcher's calls take the instance id from the list.
  int dev = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1);
  ASSERT_GE(dev, 0) << SDL_GetError();
  LauncherGamepadInfo list[8];
  int n = launcher_input_poll(list, 8, false);
  // Expects the virtual joystick to be the only controller connected.
  ASSERT_EQ(n, 1);
  EXPECT_GE(list[0].instance_id, 0);
  EXPECT_EQ(std::strlen(list[0].guid), 32u);
  EXPECT_NE(list[0].name[0], 0);
  EXPECT_TRUE(launcher_input_gamepad_at_rest(list[0].instance_id));
  EXPECT_EQ(launcher_input_gamepad_button_mask(list[0].instance_id), 0u);
  // SDL finds only opened joysticks by instance id, so a non-null result shows that the poll left
  // the device open.
  SDL_Joystick* js = SDL_JoystickFromInstanceID(list[0].instance_id);
  ASSERT_NE(js, nullptr);
  SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_B, 1);
  // A virtual button's new state is seen only after an update, so the mask is read after this
  // call.
  SDL_GameControllerUpdate();
  // The mask's bits follow SDL's button numbers: B is button 1, so the mask is 2.
  EXPECT_EQ(launcher_input_gamepad_button_mask(list[0].instance_id), 1u << SDL_CONTROLLER_BUTTON_B);
  EXPECT_FALSE(launcher_input_gamepad_at_rest(list[0].instance_id));
  EXPECT_EQ(launcher_input_poll(list, 0, false), 1);  // capacity clamps to 1
  SDL_JoystickDetachVirtual(dev);
  EXPECT_EQ(launcher_input_poll(list, 8, false), 0);
  // An id that belongs to no controller counts as at rest.
  EXPECT_TRUE(launcher_input_gamepad_at_rest(12345));
  // The launcher lets go of its controllers while SDL's controller subsystem is still running.
  launcher_input_shutdown();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace
