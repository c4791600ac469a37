// Frame pacing of the window loop: an event wakes the loop and keeps a few
// frames coming; without events the settle count runs out, after which the
// loop draws nothing until something happens.
#include <SDL.h>
#include <gtest/gtest.h>

#include "launcher/ui/launcher_window.h"
#include "tests/launcher/launcher_fixture.h"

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

}  // namespace
