// Frame pacing of the window loop: an event wakes the loop and keeps a few
// frames coming; without events the settle count runs out, after which the
// loop draws nothing until something happens.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/launcher_window.h"
#include "launcher/ui/views_sections.h"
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

// A text field left focused stops blinking: the caret blinks for
// kCaretBlinkMs after the focus or the last input, then one frame shows it
// for good and the loop draws nothing more; a key starts the blink again.
TEST_F(FramePacing, FocusedTextFieldStopsBlinkingWhenLeftAlone) {
  LauncherTheme theme{};
  ImGuiContext* ctx = lt::headless_gui_begin(&theme);
  char text[64] = "game.sfc";
  auto draw = [&](bool focus) {
    launcher_caret_frame();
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
  Uint32 now = SDL_GetTicks();
  int32_t left = static_cast<int32_t>(launcher_caret_blink_end() - now);
  EXPECT_GT(left, static_cast<int32_t>(kCaretBlinkMs) - 2000) << "the focus did not start the blink";
  EXPECT_LE(left, static_cast<int32_t>(kCaretBlinkMs));
  ASSERT_GE(launcher_caret_wait_ms(), 0);
  // The last input long enough ago: the next frame is due now.
  launcher_caret_input(now - kCaretBlinkMs - 1);
  FramePace pace;
  pace.period_ms = 16;
  pace.settle = 0;
  pace.drawn_at = now;
  bool woke = pace_events(nullptr, m_.get(), false, &pace);
  EXPECT_TRUE(launcher_frame_wanted(m_.get(), &pace, woke)) << "no frame to show the caret for good";
  draw(false);
  EXPECT_FALSE(ImGui::GetIO().ConfigInputTextCursorBlink);
  EXPECT_EQ(launcher_caret_wait_ms(), -1);
  for (int i = 0; i < 3; ++i) {
    woke = pace_events(nullptr, m_.get(), false, &pace);
    EXPECT_FALSE(launcher_frame_wanted(m_.get(), &pace, woke)) << "a frame drawn for a caret that no longer blinks";
  }
  // A key: the caret blinks again.
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_A;
  e.key.keysym.sym = SDLK_a;
  launcher_route_event(nullptr, m_.get(), &e);
  draw(false);
  EXPECT_TRUE(ImGui::GetIO().ConfigInputTextCursorBlink);
  EXPECT_GE(launcher_caret_wait_ms(), 0);
  lt::headless_gui_end(ctx);
}

// The window loop's pacing with a real window's events: a page opened by a
// key (Enter on the header's Settings, on a player's Configure) is drawn
// whole before the loop goes idle, with no further input: the controls of
// the last frame drawn are those (and where) the page shows once settled.
class PacedWindow : public lt::InTempDir {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    InTempDir::SetUp();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("paced", 0, 0, 1000, 636, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    ctx_ = lt::headless_gui_begin(&theme_);
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    imgui_compat::SdlInitForOpenGL(window_, nullptr);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    views_item_log_enable(true);
    d_ = lt::snes_desc();
    cfg_ = path("config.ini");
    d_.config_path = cfg_.c_str();
    m_ = make_model(&d_);
  }
  void TearDown() override {
    if (!window_) return;
    views_item_log_enable(false);
    ImGui_ImplSDL2_Shutdown();
    lt::headless_gui_end(ctx_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    InTempDir::TearDown();
  }
  void frame() {
    views_item_log_clear();
    imgui_compat::SdlNewFrame();
    launcher_nav_keys_frame();
    ImGui::NewFrame();
    draw_ui(m_.get(), &theme_, 1000);
    ImGui::Render();
    launcher_frame_drawn(&pace_);
    launcher_keys_frame_drawn();
    last_ = views_item_log();
  }
  // The window loop's own decisions: frames while it wants them, until it
  // waits without an event (idle).
  void run_until_idle() {
    for (int guard = 0; guard < 400; ++guard) {
      bool woke = pace_events(nullptr, m_.get(), false, &pace_);
      if (launcher_frame_wanted(m_.get(), &pace_, woke))
        frame();
      else if (!woke)
        return;
    }
    FAIL() << "the loop never went idle";
  }
  // A key pressed and released on the window, through SDL's queue.
  static void key(SDL_Scancode sc) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event e{};
      e.type = type;
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = sc;
      e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
      SDL_PushEvent(&e);
    }
  }
  // Puts the keyboard on a control the last frame drew.
  void focus(const char* label) {
    const ViewsItem* it = nullptr;
    for (const ViewsItem& v : last_)
      if (v.label == label) it = &v;
    ASSERT_NE(it, nullptr) << label << " not drawn";
    ImGuiWindow* w = ImGui::FindWindowByName("##launcher");
    ImGui::SetFocusID(it->id, w);
    ImGui::GetCurrentContext()->NavDisableHighlight = false;
  }
  static std::string layout(const std::vector<ViewsItem>& items) {
    std::string out;
    for (const ViewsItem& v : items) {
      char line[160];
      std::snprintf(line, sizeof line, "%s @%.0f,%.0f%s\n", v.label.c_str(), v.x0, v.y0, v.shown ? "" : " (clipped)");
      out += line;
    }
    return out;
  }
  SDL_Window* window_ = nullptr;
  ImGuiContext* ctx_ = nullptr;
  LauncherTheme theme_{};
  LauncherGameDesc d_{};
  std::string cfg_;
  std::unique_ptr<LauncherModel> m_;
  FramePace pace_;
  std::vector<ViewsItem> last_;
};

TEST_F(PacedWindow, APageOpenedByAKeyIsDrawnWholeWithoutFurtherInput) {
  pace_.period_ms = 1;
  struct {
    const char* control;
    int view;
  } pages[] = {{"Settings", kViewSettings}, {"Configure", kViewController}};
  for (auto& pg : pages) {
    SCOPED_TRACE(pg.control);
    key(SDL_SCANCODE_ESCAPE);  // (back to the dashboard from the page before)
    run_until_idle();
    ASSERT_EQ(m_->view, kViewDashboard);
    focus(pg.control);
    key(SDL_SCANCODE_RETURN);
    run_until_idle();
    ASSERT_EQ(m_->view, pg.view);
    std::string idle = layout(last_);
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(idle, layout(last_)) << "the loop went idle before the page was laid out";
  }
}

}  // namespace
