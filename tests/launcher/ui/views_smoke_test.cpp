// Every view drawn headless: an ImGui context with a built font atlas,
// NewFrame/Render without a renderer, and a SNES model filled by hand.
// Each frame must leave the GUI stacks balanced. Also the event routing of
// the window loop into armed binding captures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "launcher/consoles/consoles_state.h"
#include "launcher/consoles/consoles_module.h"
#include "launcher/file_picker.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/mods/mods_module.h"
#include "launcher/netplay/netplay_views.h"
#include "launcher/setup/setup_module.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/launcher_window.h"
#include "launcher/ui/views_sections.h"
#include "tests/launcher/launcher_fixture.h"

namespace {

class Views : public lt::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    // The pages of the extension modules the program registers.
    launcher_mods_register();
    launcher_setup_register();
    launcher_netplay_register();
    launcher_consoles_register();
    ctx_ = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = ImVec2(1100, 768);
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    launcher_theme_for_console(&theme_, nullptr);
    g_th = &theme_;
    launcher_build_fonts(&theme_, 1.0f, false);
    d_ = lt::snes_desc();
    d_.region = "North America";
    d_.players = 2;
    save_ = path("Glimmerfen.srm");
    d_.save_path = save_.c_str();
    static const char* const kAspects[] = {"4:3", "8:7", "1:1"};
    d_.aspect_labels = kAspects;
    d_.aspect_label_count = 3;
    cfg_ = path("config.ini");
    kb_ = path("keybinds.ini");
    d_.config_path = cfg_.c_str();
    d_.keybinds_path = kb_.c_str();
    m_ = make_model(&d_);
    launcher_binds_load(m_.get(), cfg_.c_str(), kb_.c_str());
    std::strcpy(m_->rom_file_name, "Glimmerfen.sfc");
    m_->rom_chosen = true;
    std::strcpy(m_->rom_size_text, "4 MB");
  }
  void TearDown() override {
    ImGui::DestroyContext(ctx_);
    g_th = nullptr;
    InTempDir::TearDown();
  }
  // Draws a few frames; returns the vertex count of the last one.
  int frames(const std::function<void()>& body, int n = 3) {
    int verts = 0;
    for (int i = 0; i < n; ++i) {
      ImGui::NewFrame();
      body();
      ImGuiContext& g = *ImGui::GetCurrentContext();
      EXPECT_EQ(g.CurrentWindowStack.Size, 1) << "unbalanced Begin/End";
      EXPECT_EQ(g.ColorStack.Size, 0) << "unbalanced style colours";
      EXPECT_EQ(g.StyleVarStack.Size, 0);
      EXPECT_EQ(g.CurrentWindow->IDStack.Size, 1) << "unbalanced PushID";
      EXPECT_EQ(g.DisabledStackSize, 0);
      EXPECT_TRUE(imgui_compat::AutoChildStack().empty());
      ImGui::Render();
      verts = ImGui::GetDrawData()->TotalVtxCount;
    }
    return verts;
  }
  int view(int v, float width = 1100) {
    m_->view = v;
    return frames([&] { draw_ui(m_.get(), &theme_, width); });
  }
  // Vertices the page itself drew in the last frame: the body child and
  // the windows inside it, without the header and the footer.
  static int body_verts() {
    ImGuiWindow* top = ImGui::FindWindowByName("##launcher");
    ImGuiWindow* body = nullptr;
    if (top)
      for (ImGuiWindow* c : top->DC.ChildWindows)
        if (std::strstr(c->Name, "body")) body = c;
    if (!body) return -1;
    std::function<int(ImGuiWindow*)> sum = [&](ImGuiWindow* w) {
      int n = w->DrawList->VtxBuffer.Size;
      for (ImGuiWindow* c : w->DC.ChildWindows) n += sum(c);
      return n;
    };
    return sum(body);
  }
  int page(int v, float width = 1100) {
    view(v, width);
    return body_verts();
  }
  ImGuiContext* ctx_ = nullptr;
  LauncherTheme theme_{};
  LauncherGameDesc d_{};
  std::string save_, cfg_, kb_;
  std::unique_ptr<LauncherModel> m_;
};

TEST_F(Views, DashboardWideAndNarrow) {
  EXPECT_GT(page(kViewDashboard), 1000);
  EXPECT_GT(page(kViewDashboard, 700), 1000);
  EXPECT_EQ(m_->exit_action, 0);
}

// At the default 1100 x 768 window the save row (Import / Clear) is in
// view without scrolling, also with the picker note and a refusal reason.
TEST_F(Views, SaveRowVisibleAtTheDefaultSize) {
  tmp_.write("Glimmerfen.srm", std::vector<uint8_t>(8192, 0));
  launcher_picker_set_program_for_tests("");  // no desktop picker: its note shows
  std::strcpy(m_->status_text, "Not the supported ROM: the CRC32 checksum does not match (4096 bytes).");
  views_item_log_enable(true);
  views_item_log_clear();
  view(kViewDashboard);
  views_item_log_enable(false);
  launcher_picker_set_program_for_tests(nullptr);
  const ViewsItem* clear = views_item_find("Clear");
  ASSERT_NE(clear, nullptr);
  ImGuiWindow* game = nullptr;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::strstr(w->Name, "/game_")) game = w;
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->Scroll.y, 0);
  EXPECT_LE(clear->y1, game->Pos.y + game->Size.y) << "the save row is below the fold";
}

TEST_F(Views, SettingsPage) {
  EXPECT_GT(page(kViewSettings), 1000);
  EXPECT_GT(page(kViewSettings, 600), 1000);
  // Optional rows of other hosts: shader presets, MSU-1, HD pack, solar, input.
  m_->cap_shader = m_->cap_msu1 = m_->cap_hd_pack = m_->cap_solar = m_->cap_vsync = true;
  m_->cap_frame_blend = m_->cap_affine_filter = m_->cap_integer_scale = launcher_consoles_state(m_.get())->cap_bios = true;
  EXPECT_GT(page(kViewSettings), 1000);
}

TEST_F(Views, RomPatchPage) {
  m_->cap_rom_patch = true;
  EXPECT_GT(page(kViewMods), 300);
}

TEST_F(Views, ControllerViewKeyboardAndPad) {
  EXPECT_GT(page(kViewController), 1000);
  m_->settings.Source[0] = 2;
  std::strcpy(m_->settings.Guid[0], "030000005e0400008e02000010010000");
  EXPECT_GT(page(kViewController), 1000);
  m_->config_player = 1;
  EXPECT_GT(page(kViewController), 1000);
}

TEST_F(Views, AssistCreditsAndHostPages) {
  m_->cap_assist = m_->cap_binding_records = true;
  static const char* const kNames[] = {"Fast-forward", "Slow"};
  m_->assist_names = kNames;
  m_->assist_count = 2;
  m_->ff_min = 1;
  m_->ff_max = 8;
  EXPECT_GT(page(kViewAssistTools), 500);
  m_->credits_text = "Made by us.";
  EXPECT_GT(page(kViewCredits), 150);
  // The netplay, lobby and sign-in pages need the host's tables: without
  // them the body stays empty (the header and the footer still draw).
  for (int v : {3, 7, 9, 42}) EXPECT_EQ(page(v), 0) << v;
  // The netplay mode page shows its two cards even then; it calls no host slot.
  EXPECT_GT(page(8), 0);
  EXPECT_EQ(page(kViewMods), 0) << "no ROM patch support, no mods";
  m_->cap_rom_patch = true;
  EXPECT_GT(page(kViewMods), 300);
}

TEST_F(Views, DialogsAndBuiltinBrowser) {
  m_->skip_confirm_open = true;
  EXPECT_GT(view(kViewDashboard), 1000);
  m_->skip_confirm_open = false;
  m_->restore_defaults_open = true;
  EXPECT_GT(view(kViewSettings), 1000);
  m_->restore_defaults_open = false;
  PickRequest r;
  r.mode = 1;
  r.initial_path = tmp_.path().string();
  int calls = 0;
  r.on_done = [&](const char*) { ++calls; };
  open_builtin_picker(m_.get(), std::move(r));
  EXPECT_GT(view(kViewDashboard), 1000);
  EXPECT_TRUE(g_picker.open);
  builtin_picker_cancel(false);
  EXPECT_EQ(calls, 1);
  // Escape closes the browser as Cancel does.
  PickRequest again;
  again.on_done = [&](const char* path) { calls += path ? 100 : 1; };
  open_builtin_picker(m_.get(), std::move(again));
  view(kViewDashboard, 1100);
  ASSERT_TRUE(g_picker.open);
  ImGuiIO& io = ImGui::GetIO();
  io.KeyMap[ImGuiKey_Escape] = 41;
  io.KeysDown[41] = true;
  frames([&] { draw_ui(m_.get(), &theme_, 1100); }, 1);
  io.KeysDown[41] = false;
  EXPECT_FALSE(g_picker.open);
  EXPECT_EQ(calls, 2);
}

TEST_F(Views, PlayClickSetsTheExitAction) {
  // Find the PLAY button from a drawn frame: the footer's last row, right edge.
  m_->view = kViewDashboard;
  frames([&] { draw_ui(m_.get(), &theme_, 1100); });
  ImGuiWindow* w = ImGui::FindWindowByName("##launcher");
  ASSERT_NE(w, nullptr);
  ImVec2 target(1100 - 24 - 105, 0);
  // The footer row sits under the body child; PLAY is 46 high.
  ImGuiWindow* body = nullptr;
  for (ImGuiWindow* c : w->DC.ChildWindows)
    if (std::strstr(c->Name, "body")) body = c;
  ASSERT_NE(body, nullptr);
  target.y = body->Pos.y + body->Size.y + ImGui::GetStyle().ItemSpacing.y + 1.5f + 22.25f + 23;
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = target;
  frames([&] { draw_ui(m_.get(), &theme_, 1100); }, 1);
  io.MouseDown[0] = true;
  frames([&] { draw_ui(m_.get(), &theme_, 1100); }, 1);
  io.MouseDown[0] = false;
  frames([&] { draw_ui(m_.get(), &theme_, 1100); }, 1);
  EXPECT_EQ(m_->exit_action, 1);
}

// One edit event on a field buffer, as the GUI library delivers it.
void edit(char* buf, int size, int cursor) {
  ImGuiInputTextCallbackData d;
  d.EventFlag = ImGuiInputTextFlags_CallbackEdit;
  d.Flags = ImGuiInputTextFlags_CallbackEdit;
  d.Buf = buf;
  d.BufSize = size;
  d.BufTextLen = static_cast<int>(std::strlen(buf));
  d.CursorPos = d.SelectionStart = d.SelectionEnd = cursor;
  emoji_input_callback(&d);
}

TEST_F(Views, EditFieldKeepsTypedPrivateUseCharacters) {
  emoji_reset_for_tests();
  if (!recomp_emoji_backend_available()) GTEST_SKIP() << "no colour emoji renderer";
  g_emoji_px = 18;
  const std::string pua = "\xEE\x80\x80", fire = "\xF0\x9F\x94\xA5";
  char buf[64];
  emoji_field_forget(buf);
  std::snprintf(buf, sizeof buf, "%s", (pua + "a" + fire).c_str());  // the user typed the fire last
  edit(buf, sizeof buf, static_cast<int>(std::strlen(buf)));
  EXPECT_EQ(std::string(buf), pua + "a" + pua);  // fire shown as its sprite
  EXPECT_EQ(emoji_field_restore(buf), pua + "a" + fire);
  // Typing 'b' before the 'a' moves the sprite; the user's own U+E000 stays.
  std::memmove(buf + 4, buf + 3, std::strlen(buf + 3) + 1);
  buf[3] = 'b';
  edit(buf, sizeof buf, 4);
  EXPECT_EQ(emoji_field_restore(buf), pua + "ba" + fire);
  // Deleting the sprite leaves only what the user typed.
  buf[5] = 0;
  edit(buf, sizeof buf, 5);
  EXPECT_EQ(emoji_field_restore(buf), pua + "ba");
  emoji_field_forget(buf);
  emoji_reset_for_tests();
}

SDL_Event key(SDL_Keycode sym, SDL_Scancode sc, Uint16 mod = 0) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  return e;
}

TEST_F(Views, CaptureRouting) {
  LauncherModel* m = m_.get();
  // A key binding takes the next key; Escape cancels every capture.
  launcher_model_begin_capture(m, 4);
  ASSERT_TRUE(m->capture_active);
  SDL_Event e = key(SDLK_q, SDL_SCANCODE_Q);
  launcher_route_event(nullptr, m, &e);
  EXPECT_FALSE(m->capture_active);
  launcher_binds_refresh(m);
  EXPECT_STREQ(m->key_labels[0][4], "Q");
  launcher_model_begin_capture(m, 4);
  launcher_model_begin_hk_capture(m, 2);
  e = key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  launcher_route_event(nullptr, m, &e);
  EXPECT_FALSE(m->capture_active);
  EXPECT_FALSE(m->hotkey_capture_active);
  // Backspace unbinds.
  launcher_model_begin_capture(m, 4);
  e = key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
  launcher_route_event(nullptr, m, &e);
  EXPECT_FALSE(m->capture_active);
  launcher_binds_refresh(m);
  EXPECT_STRNE(m->key_labels[0][4], "Q");
  // A hotkey capture waits through a lone modifier and takes the chord.
  launcher_model_begin_hk_capture(m, 2);
  e = key(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
  launcher_route_event(nullptr, m, &e);
  EXPECT_TRUE(m->hotkey_capture_active);
  e = key(SDLK_k, SDL_SCANCODE_K, KMOD_LSHIFT);
  launcher_route_event(nullptr, m, &e);
  EXPECT_FALSE(m->hotkey_capture_active);
  launcher_binds_refresh(m);
  EXPECT_NE(std::string(m->hotkey_labels[2]).find('K'), std::string::npos) << m->hotkey_labels[2];
  // Other events are dropped while a key capture runs.
  launcher_model_begin_capture(m, 5);
  SDL_Event mm;
  std::memset(&mm, 0, sizeof mm);
  mm.type = SDL_MOUSEMOTION;
  launcher_route_event(nullptr, m, &mm);
  EXPECT_TRUE(m->capture_active);
  launcher_model_cancel_capture(m);
}

TEST_F(Views, GenericPadCaptureCodes) {
  LauncherModel* m = m_.get();
  m->cap_binding_records = true;
  static const char* const kNames[] = {"Turbo"};
  m->assist_names = kNames;
  m->assist_count = 1;
  auto button = [](int b) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = 9999;  // no such controller: nothing else held
    e.cbutton.button = static_cast<Uint8>(b);
    return e;
  };
  auto axis = [](int a, int v) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = 9999;
    e.caxis.axis = static_cast<Uint8>(a);
    e.caxis.value = static_cast<Sint16>(v);
    return e;
  };
  struct Case {
    SDL_Event e;
    bool binds;
    int code;
  } cases[] = {{button(4), false, 0},       {button(0), true, 1},      {axis(1, -25000), true, 102},
               {axis(1, 25000), true, 103}, {axis(1, 19999), false, 0}, {axis(1, -19999), false, 0}};
  for (Case& c : cases) {
    m->settings.AssistPads[0] = -7;
    launcher_model_begin_assist_capture(m, 0, 1);
    ASSERT_TRUE(m->capture_active);
    launcher_route_event(nullptr, m, &c.e);
    EXPECT_EQ(!m->capture_active, c.binds) << c.code;
    EXPECT_EQ(m->settings.AssistPads[0], c.binds ? c.code : -7) << c.code;
    launcher_model_cancel_capture(m);
  }
}

TEST_F(Views, QuitDuringCaptureLeavesTheCaptureUnfinished) {
  launcher_model_begin_capture(m_.get(), 2);
  SDL_Event q;
  std::memset(&q, 0, sizeof q);
  q.type = SDL_QUIT;
  launcher_route_event(nullptr, m_.get(), &q);
  EXPECT_TRUE(launcher_window_quit_requested());
  EXPECT_TRUE(m_->capture_active);
  launcher_model_cancel_capture(m_.get());
}

}  // namespace
