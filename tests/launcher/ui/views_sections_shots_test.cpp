// Pages of other consoles' profiles in the real window (under a display),
// kept as test artefacts in <build>/test-artifacts/launcher_ui/: an N64
// controller page with the controller pak, mouse, motion, Zapper and assist
// sections (controller_sections.png), and a Game Boy Advance settings page
// with the system and solar panels (settings_panels.png).
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "launcher/consoles/consoles_module.h"
#include "launcher/launcher_debug.h"
#include "launcher/launcher_desc.h"
#include "launcher/ui/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_settings.h"
#include "tests/kit/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Bright pixels (text, frames) of a screenshot's body; -1 when it cannot be read.
int bright_pixels(const std::string& path) {
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 3);
  if (!px) return -1;
  int bright = 0;
  for (int y = 120; y < h - 120; ++y)
    for (int x = 24; x < w - 24; ++x) {
      const unsigned char* p = px + (static_cast<size_t>(y) * w + x) * 3;
      if (p[0] + p[1] + p[2] > 200) ++bright;
    }
  stbi_image_free(px);
  return bright;
}

TEST(ControllerSectionsWindow, ScreenshotsOfOtherConsolesPages) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  launcher_consoles_register();  // the Zapper section is the module's
  testkit::TempDir tmp;
  fs::path old = fs::current_path();
  fs::current_path(tmp.path());
  fs::create_directories(tmp.path() / "exe");
  std::string exe = (tmp.path() / "exe").string();
  lm_set_exe_dir_for_tests(exe.c_str());
  fs::path art = fs::path(HALVEX_BIN_DIR).parent_path() / "test-artifacts" / "launcher_ui";
  fs::create_directories(art);
  std::string shot = (art / "controller_sections.png").string();
  fs::remove(shot);
  launcher_debug_reset_for_tests();
  std::string cfg = (tmp.path() / "config.ini").string(), kb = (tmp.path() / "keybinds.ini").string();
  LauncherGameDesc d{};
  d.title = "Sections";
  d.console_label = "NINTENDO 64";
  d.players = 2;
  d.config_path = cfg.c_str();
  d.keybinds_path = kb.c_str();
  d.mouse = 1;
  d.gyro = 1;
  d.zapper = 1;
  static const char* const kAssist[] = {"Fast-forward", "Slow motion"};
  d.assist_names = kAssist;
  d.assist_count = 2;
  LauncherSettings s{};
  launcher_settings_host_defaults(&s);
  s.Source[0] = 1;
  ::setenv("LNG_SCRIPT", ("size:1100x1700;view:controller;wait:8;shot:" + shot + ";quit").c_str(), 1);
  char out[512] = "";
  int r = recomp_launcher_run_window("Sections", &s, &d, nullptr, nullptr, out, sizeof out);
  ::unsetenv("LNG_SCRIPT");
  launcher_debug_reset_for_tests();
  lm_set_exe_dir_for_tests(nullptr);
  fs::current_path(old);
  EXPECT_EQ(r, 1);  // quit
  EXPECT_GT(bright_pixels(shot), 3000) << shot;

  std::string shot2 = (art / "settings_panels.png").string();
  fs::remove(shot2);
  LauncherGameDesc g{};
  g.title = "Panels";
  g.console_label = "GAME BOY ADVANCE";
  g.players = 1;
  g.config_path = cfg.c_str();
  g.keybinds_path = kb.c_str();
  g.bios = 1;
  g.solar = 1;
  LauncherSettings s2{};
  launcher_settings_host_defaults(&s2);
  fs::current_path(tmp.path());
  lm_set_exe_dir_for_tests(exe.c_str());
  ::setenv("LNG_SCRIPT", ("size:1100x1000;view:settings;wait:8;shot:" + shot2 + ";quit").c_str(), 1);
  r = recomp_launcher_run_window("Panels", &s2, &g, nullptr, nullptr, out, sizeof out);
  ::unsetenv("LNG_SCRIPT");
  launcher_debug_reset_for_tests();
  lm_set_exe_dir_for_tests(nullptr);
  fs::current_path(old);
  EXPECT_EQ(r, 1);
  EXPECT_GT(bright_pixels(shot2), 3000) << shot2;
}

}  // namespace
