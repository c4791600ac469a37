// The launcher's core without its extension modules: this binary links the
// core libraries only (no mods, setup or netplay module), and its pages
// still draw, the modules' views with only the core's header and footer.
#include <gtest/gtest.h>

#include <memory>

#include "launcher/launcher_extension.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/launcher_window.h"
#include "tests/launcher/ui/headless_gui.h"

namespace {

TEST(LauncherCore, DrawsItsPagesWithoutAnyModule) {
  EXPECT_EQ(launcher_extension_count(), 0);
  LauncherTheme theme{};
  ImGuiContext* ctx = lt::headless_gui_begin(&theme);
  LauncherGameDesc d{};
  d.title = "Glimmerfen";
  d.console_label = "SUPER NINTENDO";
  d.players = 1;
  auto m = std::make_unique<LauncherModel>();
  launcher_model_init(m.get(), nullptr, &d, nullptr);
  for (int view : {kViewDashboard, kViewSettings, kViewController, kViewMods, kViewNetplayMode, kViewLobby}) {
    m->view = view;
    int verts = 0;
    for (int i = 0; i < 3; ++i) {
      ImGui::NewFrame();
      draw_ui(m.get(), &theme, 1100);
      lt::expect_gui_balanced();
      ImGui::Render();
      verts = ImGui::GetDrawData()->TotalVtxCount;
    }
    EXPECT_GT(verts, 100) << "view " << view;
  }
  EXPECT_EQ(m->exit_action, 0);
  // Closing over a running game: no module holds the window open.
  m->ingame_mode = true;
  EXPECT_FALSE(launcher_window_close_keeps_open(m.get()));
  lt::headless_gui_end(ctx);
}

}  // namespace
