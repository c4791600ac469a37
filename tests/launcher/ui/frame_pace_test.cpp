// Frame pacing of the window loop: an event wakes the loop and keeps a few
// frames coming; without events the settle count runs out, after which the
// loop draws nothing until something happens.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "launcher/ui/launcher_window.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/launcher/ui/headless_gui.h"

namespace {

class FramePacing : public lt::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    d_ = lt::snes_desc();
    m_ = make_model(&d_);
  }
  void TearDown() override {
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    InTempDir::TearDown();
  }
  static void push() {
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
  }
  LauncherGameDesc d_{};
  std::unique_ptr<LauncherModel> m_;
};

TEST_F(FramePacing, EventsWakeAndSettleFramesRunOut) {
  FramePace pace;
  pace.period_ms = 1;
  push();
  EXPECT_TRUE(pace_events(nullptr, m_.get(), false, &pace));
  EXPECT_EQ(pace.settle, 3);
  for (int left : {2, 1, 0, 0}) {
    EXPECT_FALSE(pace_events(nullptr, m_.get(), false, &pace));
    EXPECT_EQ(pace.settle, left);
  }
  // An event queued during the idle wait ends it and is routed.
  push();
  push();
  EXPECT_TRUE(pace_events(nullptr, m_.get(), false, &pace));
  SDL_Event rest;
  EXPECT_EQ(SDL_PollEvent(&rest), 0) << "every queued event was taken";
  // Unpaced (scripts, smoke runs): only drains, never settles.
  pace.settle = 0;
  push();
  EXPECT_TRUE(pace_events(nullptr, m_.get(), true, &pace));
  EXPECT_EQ(pace.settle, 0);
}

// A focused text field (the pickers' File field) draws a frame when its
// caret shows or hides, not at display rate: two or three frames in 1.9 s
// (it hides 1.1 s after the focus, shows 0.4 s later) where display rate
// would draw over a hundred, and the caret still blinks.
TEST_F(FramePacing, FocusedTextFieldWakesAtTheCaretBlink) {
  LauncherTheme theme{};
  ImGuiContext* ctx = lt::headless_gui_begin(&theme);
  char text[64] = "game.sfc";
  auto draw = [&](bool focus) {
    ImGui::NewFrame();
    ImGui::Begin("picker");
    if (focus) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("File", text, sizeof text);
    ImGui::End();
    ImGui::Render();
  };
  draw(true);
  draw(false);
  draw(false);
  ASSERT_TRUE(ImGui::GetIO().WantTextInput);
  ASSERT_GE(launcher_caret_wait_ms(), 0);
  auto shown = [] {
    float a = ImGui::GetCurrentContext()->InputTextState.CursorAnim;
    return a <= 0 || std::fmod(a, kCaretPeriodSeconds) <= kCaretShownSeconds;
  };
  FramePace pace;
  pace.period_ms = 16;
  pace.settle = 0;
  pace.drawn_at = SDL_GetTicks();
  int drawn = 0, changes = 0;
  bool was = shown();
  for (Uint32 start = SDL_GetTicks(); SDL_GetTicks() - start < 1900;) {
    bool woke = pace_events(nullptr, m_.get(), false, &pace);
    if (!launcher_frame_wanted(m_.get(), &pace, woke)) continue;
    Uint32 now = SDL_GetTicks();
    ImGui::GetIO().DeltaTime = std::max(0.001f, (now - pace.drawn_at) / 1000.0f);
    pace.drawn_at = now;
    draw(false);
    ++drawn;
    changes += shown() != was;
    was = shown();
  }
  EXPECT_GE(drawn, 2);
  EXPECT_LE(drawn, 5) << "a focused text field drew at display rate";
  EXPECT_GE(changes, 2) << "the caret hid and showed again";
  lt::headless_gui_end(ctx);
}

}  // namespace
