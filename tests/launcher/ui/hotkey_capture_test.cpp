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

// A button's key capture refuses the keys of the game window's fullscreen
// chords, their modifier keys among them: Alt+Enter (and the Fullscreen
// hotkey's default, Alt+Return) reaches a capture as Left Alt first, then
// Return with Alt held; neither binds, the capture stays armed and says
// why, and the next key binds. With the Fullscreen hotkey on Ctrl+F, Ctrl
// is refused and Alt still is (Alt+Enter stays the window's).
TEST_F(HotkeyCapture, ButtonCaptureRefusesTheFullscreenChordsModifiers) {
  struct {
    const char* what;
    const char* fullscreen;  // the KeyMap's Fullscreen, null: the default
    std::vector<SDL_Event> refused;
    SDL_Event taken;
  } cases[] = {
      {"Alt+Enter",
       nullptr,
       {key_down(SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT), key_down(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT),
        key_down(SDLK_RALT, SDL_SCANCODE_RALT, KMOD_RALT)},
       key_down(SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL)},
      {"Ctrl+F bound",
       "Ctrl+F",
       {key_down(SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL), key_down(SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL),
        key_down(SDLK_f, SDL_SCANCODE_F, KMOD_LCTRL), key_down(SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT)},
       key_down(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.fullscreen) tmp_.write("config.ini", std::string("[KeyMap]\nFullscreen = ") + c.fullscreen + "\n");
    const int kButton = 8;
    launcher_binds_set_button(m_.get(), 1, kButton, SDL_SCANCODE_Q);
    ASSERT_EQ(launcher_model_begin_capture(m_.get(), kButton), 1);
    for (SDL_Event e : c.refused) {
      launcher_route_event(nullptr, m_.get(), &e);
      EXPECT_TRUE(m_->capture_active) << SDL_GetKeyName(e.key.keysym.sym) << " ended the capture";
      EXPECT_STREQ(m_->key_labels[0][kButton], "Q") << SDL_GetKeyName(e.key.keysym.sym) << " was bound";
      EXPECT_NE(std::string(m_->capture_note).find("toggle"), std::string::npos) << m_->capture_note;
    }
    SDL_Event e = c.taken;
    launcher_route_event(nullptr, m_.get(), &e);
    EXPECT_STREQ(m_->key_labels[0][kButton], SDL_GetScancodeName(e.key.keysym.scancode));
    launcher_model_cancel_capture(m_.get());
  }
}

}  // namespace
