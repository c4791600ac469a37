// The launcher's core without its extension modules: this binary links the
// core libraries only (no mods, setup, netplay or consoles module), and its pages
// still draw, the modules' views with only the core's header and footer.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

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

namespace {

std::atomic<int> g_core_prepare_calls{0};
bool core_prepare(const char*, char* result, size_t rs, char*, size_t) {
  ++g_core_prepare_calls;
  std::snprintf(result, rs, "%s", "/out/game.bin");
  return true;
}
bool core_prepare_progress(const char* path, char* result, size_t rs, char* message, size_t ms, LauncherProgressFn,
                           void*) {
  return core_prepare(path, result, rs, message, ms);
}
bool core_rebuild(const char*, char* result, size_t rs, char*, size_t, LauncherProgressFn, void*) {
  std::snprintf(result, rs, "%s", "/out/game");
  return true;
}

// The disc preparation job belongs to the consoles module: without it the
// descriptor's prepare callbacks are not offered, the start call starts no
// job on the worker and nothing counts as prepared, while the worker's own
// jobs (a rebuild) still run.
TEST(LauncherCore, DiscPreparationIsUnavailableWithoutItsModule) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("core_prep_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path old_cwd = fs::current_path();
  fs::current_path(dir);
  // The build writes the setup's sidecar files here and beside the program:
  // the program's folder, for this test, is the temporary one too.
  lm_set_exe_dir_for_tests(dir.string().c_str());
  std::string cue = (dir / "game.cue").string();
  std::FILE* f = std::fopen(cue.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("disc", f);
  std::fclose(f);
  LauncherGameDesc d{};
  d.title = "Glimmerfen";
  d.console_label = "PLAYSTATION";
  d.players = 1;
  d.setup_wizard = 1;
  d.prepare_disc = core_prepare;
  d.prepare_disc_progress = core_prepare_progress;
  d.rebuild = core_rebuild;
  auto m = std::make_unique<LauncherModel>();
  launcher_model_init(m.get(), nullptr, &d, nullptr);
  launcher_model_set_rom(m.get(), cue.c_str());
  ASSERT_TRUE(m->rom_chosen);
  EXPECT_FALSE(launcher_model_prepare_offered(m.get()));
  launcher_model_start_prepare_disc(m.get(), cue.c_str());
  EXPECT_FALSE(m->job_busy);
  EXPECT_FALSE(launcher_prep_job_pending());
  launcher_prep_wait_and_release();
  EXPECT_EQ(g_core_prepare_calls, 0);

  launcher_model_start_rebuild(m.get());
  ASSERT_TRUE(m->job_busy);
  for (int i = 0; i < 2000 && m->job_busy; ++i) {
    launcher_model_poll_prepare_disc(m.get());
    if (m->job_busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(m->job_busy);
  EXPECT_STREQ(m->job_text, "Build complete.");
  EXPECT_EQ(g_core_prepare_calls, 0);
  EXPECT_FALSE(launcher_model_disc_prepared(m.get()));
  EXPECT_STREQ(launcher_model_prepared_path(m.get()), "");
  launcher_prep_wait_and_release();
  EXPECT_TRUE(fs::exists(dir / "rom.cfg")) << "the sidecar lands in the stand-in program folder";
  lm_set_exe_dir_for_tests(nullptr);
  fs::current_path(old_cwd);
  fs::remove_all(dir);
}

}  // namespace
