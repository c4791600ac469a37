// A hotkey capture in the window loop: the key-down it takes is stored in
// the settings file's KeyMap section as a chord of modifier words and SDL's
// name of the key code (the key the layout puts there, not the physical
// position), so the binding facade must receive the key code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/launcher_window.h"
#include "tests/launcher/launcher_fixture.h"

namespace {

SDL_Event key_down(SDL_Keycode sym, SDL_Scancode sc, Uint16 mod = 0, bool repeat = false) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

class HotkeyCapture : public lt::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    d_ = lt::snes_desc();
    cfg_ = path("config.ini");
    kb_ = path("keybinds.ini");
    d_.config_path = cfg_.c_str();
    d_.keybinds_path = kb_.c_str();
    m_ = make_model(&d_);
    launcher_binds_load(m_.get(), cfg_.c_str(), kb_.c_str());
  }
  std::string config() const { return testkit::read_text(cfg_); }
  LauncherGameDesc d_{};
  std::string cfg_, kb_;
  std::unique_ptr<LauncherModel> m_;
};

TEST_F(HotkeyCapture, StoresTheChordOfTheKeyCode) {
  struct Case {
    const char* what;
    std::vector<SDL_Event> keys;
    const char* label;
    const char* stored;
  } cases[] = {
      {"letter with Ctrl and Shift", {key_down(SDLK_r, SDL_SCANCODE_R, KMOD_LCTRL | KMOD_RSHIFT)}, "Ctrl+Shift+R",
       "Ctrl+Shift+R"},
      // On an AZERTY layout the key at the Q position types A.
      {"layout decides the key", {key_down(SDLK_a, SDL_SCANCODE_Q)}, "A", "A"},
      {"keypad key", {key_down(SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS)}, "Keypad +", "Keypad +"},
      {"a lone modifier waits for the key",
       {key_down(SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT), key_down(SDLK_F8, SDL_SCANCODE_F8, KMOD_LALT)}, "Alt+F8",
       "Alt+F8"},
      {"Backspace clears", {key_down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)}, "(unbound)", "None"},
  };
  for (const Case& c : cases) {
    launcher_model_begin_hk_capture(m_.get(), 2);  // Pause
    ASSERT_TRUE(m_->hotkey_capture_active) << c.what;
    for (SDL_Event e : c.keys) launcher_route_event(nullptr, m_.get(), &e);
    EXPECT_FALSE(m_->hotkey_capture_active) << c.what;
    EXPECT_STREQ(m_->hotkey_labels[2], c.label) << c.what;
    EXPECT_NE(config().find(std::string("Pause = ") + c.stored + "\n"), std::string::npos) << c.what << "\n"
                                                                                            << config();
  }
  // Escape ends the capture and leaves the stored chord alone.
  launcher_model_begin_hk_capture(m_.get(), 2);
  SDL_Event esc = key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  launcher_route_event(nullptr, m_.get(), &esc);
  EXPECT_FALSE(m_->hotkey_capture_active);
  EXPECT_STREQ(m_->hotkey_labels[2], "(unbound)");
}

// Escape while Auto Map runs stops Auto Map, not only the capture it armed
// (the view would otherwise arm the next button on the following frame).
TEST_F(HotkeyCapture, EscapeStopsAutoMap) {
  s_automap_i = 3;
  s_automap_player = 0;
  launcher_model_begin_capture(m_.get(), 2);
  ASSERT_TRUE(m_->capture_active);
  SDL_Event esc = key_down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  launcher_route_event(nullptr, m_.get(), &esc);
  EXPECT_FALSE(m_->capture_active);
  EXPECT_EQ(s_automap_i, -1);
  EXPECT_EQ(s_automap_player, -1);
}

}  // namespace
