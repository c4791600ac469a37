// The game window's own keys and fullscreen switching: the chord bound to the
// Fullscreen hotkey beside F11 and Alt+Enter, one press out of a key tapped
// within a frame, and the window's real fullscreen state as the start of a
// toggle.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/desktop_app.h"
#include "launcher/launcher_binds.h"
#include "tests/kit/temp_dir.h"

namespace {

int chord_key(const char* text, int* mods) {
  int key = 0;
  *mods = -1;
  return launcher_hotkey_chord_parse(text, &key, mods) ? key : 0;
}

TEST(GameWindowKeys, ChordTextsParse) {
  struct {
    const char* text;
    int key, mods;
  } cases[] = {
      {"F9", SDLK_F9, 0},
      {"Alt+Return", SDLK_RETURN, KMOD_ALT},
      {"Ctrl+Shift+R", 'r', KMOD_CTRL | KMOD_SHIFT},
      {"ctrl+alt+F2", SDLK_F2, KMOD_CTRL | KMOD_ALT},
      {"Keypad +", SDLK_KP_PLUS, 0},  // the '+' of a key name is no separator
      {"None", 0, -1},
      {"(unbound)", 0, -1},
      {"", 0, -1},
      {"Ctrl+", 0, -1},
      {"Ctrl+NoSuchKey", 0, -1},
  };
  for (auto& c : cases) {
    int mods;
    EXPECT_EQ(chord_key(c.text, &mods), c.key) << c.text;
    if (c.key) {
      EXPECT_EQ(mods, c.mods) << c.text;
    }
  }
}

TEST(GameWindowKeys, FullscreenKeyIsF11AltEnterOrTheBoundChord) {
  int f9 = SDLK_F9;
  struct {
    int key, mods;
    bool repeat;
    int bound, bound_mods;
    bool toggles;
  } cases[] = {
      {SDLK_F11, 0, false, 0, 0, true},
      {SDLK_RETURN, KMOD_LALT, false, 0, 0, true},
      {SDLK_RETURN, 0, false, 0, 0, false},
      {SDLK_F9, 0, false, f9, 0, true},                 // rebound to F9 in the HOTKEYS panel
      {SDLK_F9, KMOD_NUM | KMOD_CAPS, false, f9, 0, true},  // lock keys do not count
      {SDLK_F9, KMOD_LSHIFT, false, f9, 0, false},      // an extra modifier is another chord
      {SDLK_F9, KMOD_RCTRL, false, f9, KMOD_CTRL, true},  // either Ctrl
      {SDLK_F9, 0, false, f9, KMOD_CTRL, false},
      {SDLK_F9, 0, true, f9, 0, false},                 // a held key repeating is no press
      {SDLK_F11, 0, false, f9, 0, true},                // F11 stays beside the chord
      {SDLK_F9, 0, false, 0, 0, false},
  };
  for (auto& c : cases)
    EXPECT_EQ(fullscreen_key(c.key, c.mods, c.repeat, c.bound, c.bound_mods), c.toggles)
        << SDL_GetKeyName(c.key) << " mods " << c.mods;
}

TEST(GameWindowKeys, ChordTextComesFromTheKeyMapSection) {
  testkit::TempDir t;
  std::string cfg = (t.path() / "config.ini").string();
  char out[64];
  launcher_hotkey_chord_text(cfg.c_str(), kHotkeyFullscreen, out, sizeof out);
  EXPECT_STREQ(out, "Alt+Return") << "no file: the default";
  t.write("config.ini", std::string("[Graphics]\nFullscreen = F1\n[KeyMap]\nReset = F2\nfullscreen = F9 # mine\n"));
  launcher_hotkey_chord_text(cfg.c_str(), kHotkeyFullscreen, out, sizeof out);
  EXPECT_STREQ(out, "F9");
  t.write("config.ini", std::string("[KeyMap]\nFullscreen = None\n"));
  launcher_hotkey_chord_text(cfg.c_str(), kHotkeyFullscreen, out, sizeof out);
  int key = 0, mods = 0;
  EXPECT_FALSE(launcher_hotkey_chord_parse(out, &key, &mods));
}

TEST(GameWindowKeys, TapWithinAFrameCountsOnce) {
  static KeyLatch latch;  // zero-initialised
  std::vector<uint8_t> live(SDL_NUM_SCANCODES, 0);
  // Down and up both arrived before the frame read the keyboard.
  key_latch_press(&latch, SDL_SCANCODE_X);
  const uint8_t* st = key_latch_take(&latch, live.data());
  EXPECT_EQ(st[SDL_SCANCODE_X], 1) << "the tap counts in its frame";
  st = key_latch_take(&latch, live.data());
  EXPECT_EQ(st[SDL_SCANCODE_X], 0) << "and only in that frame";
  // A held key stays held through the live state; other keys are untouched.
  live[SDL_SCANCODE_Z] = 1;
  key_latch_press(&latch, SDL_SCANCODE_Z);
  st = key_latch_take(&latch, live.data());
  EXPECT_EQ(st[SDL_SCANCODE_Z], 1);
  st = key_latch_take(&latch, live.data());
  EXPECT_EQ(st[SDL_SCANCODE_Z], 1);
  EXPECT_EQ(st[SDL_SCANCODE_X], 0);
  key_latch_press(&latch, -1);
  key_latch_press(&latch, SDL_NUM_SCANCODES);
  EXPECT_EQ(key_latch_take(&latch, nullptr)[0], 0);
}

TEST(GameWindowKeys, FullscreenSettingFlags) {
  EXPECT_EQ(fullscreen_window_flag(0), 0u);
  EXPECT_EQ(fullscreen_window_flag(1), uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP));
  EXPECT_EQ(fullscreen_window_flag(2), uint32_t(SDL_WINDOW_FULLSCREEN)) << "Exclusive changes the display mode";
  EXPECT_EQ(fullscreen_window_flag(7), 0u);
}

class GameWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override {
    if (w_) SDL_DestroyWindow(w_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  Uint32 fs_flags() const {
    SDL_PumpEvents();
    return SDL_GetWindowFlags(w_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  SDL_Window* w_ = nullptr;
};

// A window created fullscreen leaves fullscreen at the first press.
TEST_F(GameWindow, ToggleStartsFromTheWindowsRealState) {
  for (int setting : {1, 2}) {
    w_ = SDL_CreateWindow("fs", 0, 0, 320, 240, SDL_WINDOW_SHOWN | fullscreen_window_flag(setting));
    ASSERT_NE(w_, nullptr) << SDL_GetError();
    EXPECT_NE(fs_flags(), 0u) << setting;
    EXPECT_FALSE(toggle_fullscreen(w_, setting)) << "one press leaves fullscreen, setting " << setting;
    EXPECT_EQ(fs_flags(), 0u) << setting;
    EXPECT_TRUE(toggle_fullscreen(w_, setting));
    EXPECT_EQ(fs_flags(), setting == 2 ? uint32_t(SDL_WINDOW_FULLSCREEN) : uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP))
        << setting;
    SDL_DestroyWindow(w_);
    w_ = nullptr;
  }
  // Started windowed: the first press enters the borderless kind.
  w_ = SDL_CreateWindow("win", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
  ASSERT_NE(w_, nullptr);
  EXPECT_TRUE(toggle_fullscreen(w_, 0));
  EXPECT_EQ(fs_flags(), uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP));
}

}  // namespace
