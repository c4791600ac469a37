// The pointer while a binding capture waits for a key: clicks reach the
// page through the window loop's own event path (SDL's queue, the loop's
// routing, the GUI's SDL back end), so Cancel Auto Map, Back and PLAY do
// what they say; the keys still go to the capture.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/lantrel_keybinds.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/launcher_window.h"
#include "launcher/ui/views_sections.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/launcher/ui/headless_gui.h"

namespace {

class CaptureClicks : public lt::InTempDir {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    InTempDir::SetUp();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("clicks", 0, 0, 1000, 700, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    ctx_ = lt::headless_gui_begin(&theme_);
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    imgui_compat::SdlInitForOpenGL(window_, nullptr);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    views_item_log_enable(true);
    d_ = lt::snes_desc();
    cfg_ = path("config.ini");
    kb_ = path("keybinds.ini");
    d_.config_path = cfg_.c_str();
    d_.keybinds_path = kb_.c_str();
  }
  void TearDown() override {
    if (!window_) return;
    s_automap_i = s_automap_player = -1;
    views_item_log_enable(false);
    ImGui_ImplSDL2_Shutdown();
    lt::headless_gui_end(ctx_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    InTempDir::TearDown();
  }
  // One turn of the loop: the queued events routed, then a frame. The
  // pointer rests at `at_` (the window has no focus to report it).
  void turn() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) launcher_route_event(nullptr, m_.get(), &e);
    views_item_log_clear();
    imgui_compat::SdlNewFrame();
    ImGui::GetIO().MousePos = at_;
    launcher_nav_keys_frame();
    ImGui::NewFrame();
    draw_ui(m_.get(), &theme_, 1000);
    ImGui::Render();
    launcher_keys_frame_drawn();
    last_ = views_item_log();
  }
  const ViewsItem* drawn(const std::string& label) const {
    for (const ViewsItem& v : last_)
      if (v.label == label) return &v;
    return nullptr;
  }
  // A left click on a control the last frame drew, as SDL queues it.
  void click(const char* label) {
    const ViewsItem* it = drawn(label);
    ASSERT_NE(it, nullptr) << label << " not drawn";
    at_ = ImVec2((it->x0 + it->x1) / 2, (it->y0 + it->y1) / 2);
    turn();
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = static_cast<Sint32>(at_.x);
      e.button.y = static_cast<Sint32>(at_.y);
      SDL_PushEvent(&e);
      turn();
    }
    turn();
  }
  void key(SDL_Scancode sc) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    SDL_PushEvent(&e);
    turn();
  }
  // A model on the default keys with the Controller page open.
  void controller_page() {
    std::filesystem::remove(kb_);
    m_ = make_model(&d_);
    lantrel_keybinds_reset_player(1);
    lantrel_keybinds_reset_player(2);
    launcher_binds_load(m_.get(), cfg_.c_str(), kb_.c_str());
    launcher_model_open_config(m_.get(), 0);
    for (int i = 0; i < 3; ++i) turn();
  }
  SDL_Window* window_ = nullptr;
  ImGuiContext* ctx_ = nullptr;
  LauncherTheme theme_{};
  LauncherGameDesc d_{};
  std::string cfg_, kb_;
  std::unique_ptr<LauncherModel> m_;
  std::vector<ViewsItem> last_;
  ImVec2 at_{-1000, -1000};
};

// During Auto Map (a key capture armed and waiting): a click on Cancel Auto
// Map stops it, one on Back leaves the page and ends it, one on a binding
// button arms that button instead; a key pressed then still binds.
TEST_F(CaptureClicks, ClicksReachThePageDuringACapture) {
  struct Case {
    const char* name;
    const char* target;  // clicked while Auto Map waits
    int view_after;
    bool automap_after, capture_after;
  } cases[] = {
      {"Cancel Auto Map", "Cancel Auto Map", kViewController, false, false},
      {"Back", "< Back", kViewDashboard, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller_page();
    click("Auto Map All");
    ASSERT_TRUE(m_->capture_active) << "Auto Map did not start";
    ASSERT_GE(s_automap_i, 0);
    ASSERT_NE(drawn("automap_hint"), nullptr) << "the Auto Map line does not say how to stop it";
    click(c.target);
    EXPECT_EQ(m_->view, c.view_after);
    EXPECT_EQ(s_automap_i >= 0, c.automap_after);
    EXPECT_EQ(m_->capture_active, c.capture_after);
    s_automap_i = s_automap_player = -1;
  }
  // A click on another button's key arms that button; the key pressed
  // then is that button's.
  controller_page();
  launcher_model_begin_capture(m_.get(), 4);  // A
  turn();
  click("Z");  // B's key
  ASSERT_TRUE(m_->capture_active);
  EXPECT_EQ(m_->capture_button, 5) << "the click did not arm B";
  key(SDL_SCANCODE_Q);
  EXPECT_FALSE(m_->capture_active);
  EXPECT_STREQ(m_->key_labels[0][5], "Q");
  EXPECT_STREQ(m_->key_labels[0][4], "X") << "A changed";
}

}  // namespace
