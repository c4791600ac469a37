// The launcher's core without its extension modules: this binary links the
// core libraries only (no mods, setup, netplay or consoles module), and its pages
// still draw, the modules' views with only the core's header and footer.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "launcher/host_tables.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_jobs.h"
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

namespace {

// Another console's bindings belong to its module: without it the core's
// binding calls leave that console's file alone (none is made) rather than
// writing the SNES store, while this program's SNES keys still rebind.
TEST(LauncherCore, LeavesOtherConsolesBindingsAlone) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("core_alone_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string nes_file = (dir / "nes.ini").string(), snes_file = (dir / "keybinds.ini").string(),
              cfg = (dir / "config.ini").string();
  LauncherGameDesc d{};
  d.title = "Glimmerfen";
  d.console_label = "NINTENDO ENTERTAINMENT SYSTEM";
  d.players = 1;
  auto nes = std::make_unique<LauncherModel>();
  launcher_model_init(nes.get(), nullptr, &d, nullptr);
  ASSERT_STREQ(nes->profile->id, "nes");
  launcher_binds_load(nes.get(), cfg.c_str(), nes_file.c_str());
  std::string label = nes->key_labels[0][0];
  launcher_binds_set_button(nes.get(), 1, 0, SDL_SCANCODE_K);
  launcher_binds_set_zapper(nes.get(), 0, 1);
  launcher_binds_reset_player(nes.get(), 1);
  EXPECT_FALSE(fs::exists(nes_file));
  EXPECT_EQ(nes->key_labels[0][0], label);
  EXPECT_FALSE(fs::exists(snes_file)) << "the NES keys went to the SNES store";

  d.console_label = "SUPER NINTENDO";
  auto snes = std::make_unique<LauncherModel>();
  launcher_model_init(snes.get(), nullptr, &d, nullptr);
  launcher_binds_load(snes.get(), cfg.c_str(), snes_file.c_str());
  launcher_binds_set_button(snes.get(), 1, 0, SDL_SCANCODE_K);
  EXPECT_STREQ(snes->key_labels[0][0], "K");
  EXPECT_TRUE(fs::exists(snes_file));
  fs::remove_all(dir);
}

}  // namespace

namespace {

// Other consoles' pages without their module: the views draw what the core
// owns, and the module's parts (password line, memory cards, Transfer Pak
// cards, Zapper, PlayStation tables) and accessory ports are simply absent.
TEST(LauncherCore, DrawsOtherConsolesPagesWithoutTheirModule) {
  LauncherTheme theme{};
  ImGuiContext* ctx = lt::headless_gui_begin(&theme);
  for (const char* console : {"PLAYSTATION", "NINTENDO 64", "NINTENDO ENTERTAINMENT SYSTEM"}) {
    LauncherGameDesc d{};
    d.title = "Glimmerfen";
    d.console_label = console;
    d.players = 2;
    d.pak_count = 2;
    d.zapper = 1;
    d.password_file = "password.txt";
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &d, nullptr);
    EXPECT_EQ(launcher_model_pak_ports(m.get()), 0) << console;
    EXPECT_FALSE(launcher_extensions_ask(m.get(), "password")) << console;
    EXPECT_FALSE(launcher_extensions_ask(m.get(), "zapper")) << console;
    for (int view : {kViewDashboard, kViewController}) {
      m->view = view;
      int verts = 0;
      for (int i = 0; i < 3; ++i) {
        ImGui::NewFrame();
        draw_ui(m.get(), &theme, 1100);
        lt::expect_gui_balanced();
        ImGui::Render();
        verts = ImGui::GetDrawData()->TotalVtxCount;
      }
      EXPECT_GT(verts, 100) << console << " view " << view;
    }
  }
  lt::headless_gui_end(ctx);
}

}  // namespace

namespace {

// The BIOS choice belongs to the consoles module: without it a console that
// asks for a BIOS has none to choose, nothing about it blocks PLAY, a chosen
// file is left unkept and the settings page draws without its BIOS row.
TEST(LauncherCore, BiosChoiceIsAbsentWithoutItsModule) {
  LauncherTheme theme{};
  ImGuiContext* ctx = lt::headless_gui_begin(&theme);
  LauncherGameDesc d{};
  d.title = "Glimmerfen";
  d.console_label = "PLAYSTATION";
  d.players = 1;
  d.bios = 1;
  d.bios_verify = [](const char*, void*) { return false; };
  auto m = std::make_unique<LauncherModel>();
  launcher_model_init(m.get(), nullptr, &d, nullptr);
  EXPECT_FALSE(launcher_model_bios_offered(m.get()));
  EXPECT_FALSE(launcher_model_bios_unready(m.get()));
  EXPECT_FALSE(launcher_model_bios_blocks_play(m.get()));
  launcher_model_request_bios_path(m.get(), "/nowhere/retail.bin");
  EXPECT_STREQ(m->settings.BiosPath, "");
  EXPECT_FALSE(launcher_model_bios_confirm_open(m.get()));
  EXPECT_STREQ(launcher_model_bios_status(m.get()), "");
  EXPECT_EQ(launcher_model_setup_bios_regen_blocker(m.get()), nullptr);
  m->view = kViewSettings;
  for (int i = 0; i < 3; ++i) {
    ImGui::NewFrame();
    draw_ui(m.get(), &theme, 1100);
    lt::expect_gui_balanced();
    ImGui::Render();
  }
  lt::headless_gui_end(ctx);
}

}  // namespace
