// The real launcher window under a display (Xvfb from ./test.sh), driven by
// the automation script: screenshots of the dashboard, the settings page and
// the controller view are kept in <build>/test-artifacts/launcher_ui/ and
// checked for the regions each view draws; a scripted click on PLAY hands
// the chosen ROM back.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "launcher/consoles/consoles_module.h"
#include "launcher/file_picker.h"
#include "launcher/launcher_debug.h"
#include "launcher/launcher_desc.h"
#include "launcher/ui/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_settings.h"
#include "launcher/mods/mods_module.h"
#include "launcher/netplay/netplay_views.h"
#include "launcher/setup/setup_module.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/views_sections.h"
#include "tests/kit/temp_dir.h"
#include "tests/launcher/ui/crafted_fonts.h"

namespace fs = std::filesystem;

namespace {

struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  bool load(const std::string& path) {
    int n = 0;
    unsigned char* p = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (!p) return false;
    px.assign(p, p + static_cast<size_t>(w) * h * 3);
    stbi_image_free(p);
    return true;
  }
  // Pixels in the rectangle whose colour is far from the background.
  int busy(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1 && y < h; ++y)
      for (int x = x0; x < x1 && x < w; ++x) {
        const unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 3];
        if (p[0] + p[1] + p[2] > 200) ++n;
      }
    return n;
  }
  // Pixels that differ clearly from another shot of the same size.
  int diff(const Shot& o, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1 && y < h; ++y)
      for (int x = x0; x < x1 && x < w; ++x) {
        size_t i = (static_cast<size_t>(y) * w + x) * 3;
        int d = std::abs(px[i] - o.px[i]) + std::abs(px[i + 1] - o.px[i + 1]) + std::abs(px[i + 2] - o.px[i + 2]);
        if (d > 40) ++n;
      }
    return n;
  }
  bool is_purple(int x, int y) const {
    const unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 3];
    return p[2] > 150 && p[0] > 80 && p[1] < p[0] && p[1] < 120;
  }
  // Pixels close to the call-to-action purple.
  int purple(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = std::max(y0, 0); y < y1 && y < h; ++y)
      for (int x = std::max(x0, 0); x < x1 && x < w; ++x)
        if (is_purple(x, y)) ++n;
    return n;
  }
  // The largest connected patch of call-to-action purple at or below row
  // y0: its pixel count and bounding box.
  struct Patch {
    int pixels = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  Patch largest_purple_patch(int from_y) const {
    Patch best;
    std::vector<unsigned char> seen(static_cast<size_t>(w) * h, 0);
    std::vector<std::pair<int, int>> stack;
    for (int y = std::max(from_y, 0); y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (seen[static_cast<size_t>(y) * w + x] || !is_purple(x, y)) continue;
        Patch p{0, x, y, x, y};
        stack.assign(1, {x, y});
        seen[static_cast<size_t>(y) * w + x] = 1;
        while (!stack.empty()) {
          auto [cx, cy] = stack.back();
          stack.pop_back();
          ++p.pixels;
          p.x0 = std::min(p.x0, cx), p.x1 = std::max(p.x1, cx);
          p.y0 = std::min(p.y0, cy), p.y1 = std::max(p.y1, cy);
          const int nb[4][2] = {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}};
          for (const auto& n : nb) {
            if (n[0] < 0 || n[0] >= w || n[1] < from_y || n[1] >= h) continue;
            size_t i = static_cast<size_t>(n[1]) * w + n[0];
            if (seen[i] || !is_purple(n[0], n[1])) continue;
            seen[i] = 1;
            stack.push_back({n[0], n[1]});
          }
        }
        if (p.pixels > best.pixels) best = p;
      }
    return best;
  }
};

class LauncherWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    // The extension modules this program's host registers.
    launcher_mods_register();
    launcher_setup_register();
    launcher_netplay_register();
    launcher_consoles_register();
    ::unsetenv("LNG_FORCE_SCALE");  // the window's own metrics unless a test asks
    old_ = fs::current_path();
    fs::current_path(tmp_.path());
    fs::create_directories(tmp_.path() / "exe");
    exe_ = (tmp_.path() / "exe").string();
    lm_set_exe_dir_for_tests(exe_.c_str());
    art_ = fs::path(HALVEX_BIN_DIR).parent_path() / "test-artifacts" / "launcher_ui";
    fs::create_directories(art_);
    launcher_debug_reset_for_tests();
    rom_ = (tmp_.path() / "Glimmerfen.sfc").string();
    std::ofstream(rom_, std::ios::binary) << std::string(0x80000, '\0');
    cfg_ = (tmp_.path() / "config.ini").string();
    kb_ = (tmp_.path() / "keybinds.ini").string();
    save_ = (tmp_.path() / "Glimmerfen.srm").string();
  }
  void TearDown() override {
    if (!std::getenv("DISPLAY")) return;
    ::unsetenv("LNG_SCRIPT");
    // The views' file-level state outlives a window; the next test starts
    // without a browser left open.
    g_picker = BuiltinPickerState{};
    g_native_picker_failed = false;
    launcher_debug_reset_for_tests();
    lm_set_exe_dir_for_tests(nullptr);
    fs::current_path(old_);
  }
  LauncherGameDesc desc() {
    LauncherGameDesc d{};
    d.title = "Glimmerfen";
    d.console_label = "SUPER NINTENDO";
    d.region = "North America";
    d.players = 2;
    d.config_path = cfg_.c_str();
    d.keybinds_path = kb_.c_str();
    d.save_path = save_.c_str();
    static const char* const kAspects[] = {"4:3", "8:7", "1:1"};
    d.aspect_labels = kAspects;
    d.aspect_label_count = 3;
    d.aspect_title = "Aspect ratio";
    return d;
  }
  int run(const std::string& script, char* out, size_t size) {
    ::setenv("LNG_SCRIPT", script.c_str(), 1);
    LauncherGameDesc d = desc();
    LauncherSettings s{};
    launcher_settings_host_defaults(&s);
    return recomp_launcher_run_window("Glimmerfen", &s, &d, nullptr, rom_.c_str(), out, size);
  }
  testkit::TempDir tmp_;
  fs::path old_, art_;
  std::string exe_, rom_, cfg_, kb_, save_;
};

TEST_F(LauncherWindow, ScreenshotsOfTheThreeMainViews) {
  std::string dash = (art_ / "dashboard.png").string(), set = (art_ / "settings.png").string(),
              ctl = (art_ / "controller.png").string();
  for (const std::string& p : {dash, set, ctl}) fs::remove(p);
  char out[512] = "";
  int r = run("wait:4;shot:" + dash + ";view:settings;wait:4;shot:" + set + ";view:controller;wait:4;shot:" + ctl +
                  ";quit",
              out, sizeof out);
  EXPECT_EQ(r, 1);  // quit
  Shot a, b, c;
  ASSERT_TRUE(a.load(dash)) << dash;
  ASSERT_TRUE(b.load(set));
  ASSERT_TRUE(c.load(ctl));
  ASSERT_GT(a.w, 800);
  int W = a.w, H = a.h;
  // Dashboard: title in the header, the game column on the left, player
  // cards on the right and the lit PLAY button bottom right.
  EXPECT_GT(a.busy(24, 10, 400, 70), 200) << "header title";
  EXPECT_GT(a.busy(24, 120, 424, H - 120), 2000) << "game panel";
  EXPECT_GT(a.busy(440, 120, W - 24, 400), 1000) << "player cards";
  EXPECT_GT(a.purple(W - 260, H - 110, W - 10, H - 5), 2000) << "PLAY";
  EXPECT_GT(a.busy(W - 160, 10, W - 10, 70), 100) << "Settings button";
  // Settings: two columns side by side and the hotkey table below.
  EXPECT_GT(b.busy(24, 120, W / 2 - 20, 400), 1000) << "display column";
  EXPECT_GT(b.busy(W / 2 + 20, 120, W - 24, 300), 500) << "audio column";
  // Below them the hotkey table, one row: Fullscreen, the only hotkey the
  // game window performs.
  EXPECT_GT(b.busy(24, 380, W - 24, 480), 400) << "hotkeys";
  EXPECT_LT(b.busy(24, 500, W - 24, H - 120), 50) << "no rows for actions the game does not perform";
  // Controller view: the source section and the binding grid.
  EXPECT_GT(c.busy(24, 120, W - 24, 260), 1000) << "source section";
  EXPECT_GT(c.busy(24, 260, W - 24, H - 120), 2000) << "binding table";
  // The views differ from one another.
  EXPECT_NE(a.px, b.px);
  EXPECT_NE(b.px, c.px);
}

TEST_F(LauncherWindow, ClickOnPlayReturnsTheChosenRom) {
  // The window takes its size from the screen it opens on, so PLAY is found
  // where the first run drew it: the purple button in the footer. Window
  // coordinates are drawable pixels here (no forced scale).
  std::string shot = (art_ / "play_frame.png").string();
  fs::remove(shot);
  char out[512] = "";
  ASSERT_EQ(run("wait:3;shot:" + shot + ";quit", out, sizeof out), 1);
  Shot a;
  ASSERT_TRUE(a.load(shot)) << shot;
  Shot::Patch play = a.largest_purple_patch(a.h * 3 / 4);
  ASSERT_GT(play.pixels, 2000) << "no PLAY button in the footer";
  EXPECT_GT(play.x0, a.w / 2) << "PLAY sits on the right";
  EXPECT_GT(play.x1 - play.x0, 3 * (play.y1 - play.y0)) << "a wide button";
  int cx = (play.x0 + play.x1) / 2, cy = (play.y0 + play.y1) / 2;
  launcher_debug_reset_for_tests();
  int r = run("wait:10;click:" + std::to_string(cx) + "," + std::to_string(cy) + ";wait:3;quit", out, sizeof out);
  EXPECT_EQ(r, 0) << "click at " << cx << "," << cy;
  EXPECT_EQ(std::string(out), rom_);
}

// A UI scale of 2 inside a window whose pixels are window coordinates:
// the UI lays out in half as many units, draws them twice as large, and a
// click in window coordinates still lands on PLAY.
TEST_F(LauncherWindow, ClickOnPlayUnderADoubledUiScale) {
  std::string one = (art_ / "play_scale1.png").string(), two = (art_ / "play_scale2.png").string();
  char out[512] = "";
  ASSERT_EQ(run("wait:3;size:1100x700;wait:8;shot:" + one + ";quit", out, sizeof out), 1);
  ::setenv("LNG_FORCE_SCALE", "2", 1);
  launcher_debug_reset_for_tests();
  int first = run("wait:3;size:1100x700;wait:8;shot:" + two + ";quit", out, sizeof out);
  ::unsetenv("LNG_FORCE_SCALE");
  ASSERT_EQ(first, 1);
  Shot a, b;
  ASSERT_TRUE(a.load(one));
  ASSERT_TRUE(b.load(two));
  ASSERT_EQ(a.w, b.w) << "the same window size both times";
  Shot::Patch p1 = a.largest_purple_patch(a.h / 2), p2 = b.largest_purple_patch(b.h / 2);
  ASSERT_GT(p1.pixels, 2000);
  ASSERT_GT(p2.pixels, 2000);
  // The button is 46 units tall: twice the pixels at scale 2.
  double ratio = static_cast<double>(p2.y1 - p2.y0) / (p1.y1 - p1.y0);
  EXPECT_GT(ratio, 1.8);
  EXPECT_LT(ratio, 2.2);
  int cx = (p2.x0 + p2.x1) / 2, cy = (p2.y0 + p2.y1) / 2;
  ::setenv("LNG_FORCE_SCALE", "2", 1);
  launcher_debug_reset_for_tests();
  int r = run("wait:3;size:1100x700;wait:10;click:" + std::to_string(cx) + "," + std::to_string(cy) + ";wait:3;quit",
              out, sizeof out);
  ::unsetenv("LNG_FORCE_SCALE");
  EXPECT_EQ(r, 0) << "click at " << cx << "," << cy;
  EXPECT_EQ(std::string(out), rom_);
}

TEST_F(LauncherWindow, BuiltinBrowserOpensFromTheGamePanel) {
  // The button sits inside the game panel's scrolled column, so this runs
  // on the 1100 x 768 window a 1280 x 800 desktop gives; the pointer must
  // reach it, so the real screen has to hold that window.
  SDL_Rect screen{0, 0, 0, 0};
  bool fits = false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    fits = SDL_GetDisplayBounds(0, &screen) == 0 && screen.w >= 1100 + 90 && screen.h >= 768 + 16;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  if (!fits) GTEST_SKIP() << "screen " << screen.w << "x" << screen.h << " cannot hold the 1100x768 window";
  ::setenv("LNG_FORCE_USABLE_BOUNDS", "1280x800", 1);
  launcher_picker_set_program_for_tests("");  // no desktop picker
  std::string shot = (art_ / "builtin_browser.png").string(), before = (art_ / "before_browser.png").string();
  char out[512] = "";
  // "Browse For ROM", which opens the built-in browser while there is no
  // desktop picker: found where a first run drew it.
  views_item_log_enable(true);
  views_item_log_clear();
  ASSERT_EQ(run("wait:4;quit", out, sizeof out), 1);
  views_item_log_enable(false);
  const ViewsItem* b = views_item_find("browse");
  ASSERT_NE(b, nullptr);
  int bx = static_cast<int>((b->x0 + b->x1) / 2), by = static_cast<int>((b->y0 + b->y1) / 2);
  launcher_debug_reset_for_tests();
  // Then Escape closes it: the script's key: sends the press and the
  // release together, as a tap shorter than a frame does, and the tap still
  // counts once.
  int r = run("wait:10;shot:" + before + ";click:" + std::to_string(bx) + "," + std::to_string(by) +
                  ";wait:4;shot:" + shot + ";key:escape;wait:4;quit",
              out, sizeof out);
  EXPECT_FALSE(g_picker.open) << "the Escape tap was lost";
  ::unsetenv("LNG_FORCE_USABLE_BOUNDS");
  launcher_picker_set_program_for_tests(nullptr);
  EXPECT_EQ(r, 1);
  Shot a, bs;
  ASSERT_TRUE(a.load(before));
  ASSERT_TRUE(bs.load(shot));
  ASSERT_EQ(a.w, 1100);
  ASSERT_EQ(a.h, 768);
  // The modal (720 wide, centred) covers the middle of the window with its
  // title, folder row, listing and buttons.
  ASSERT_EQ(a.w, bs.w);
  int W = bs.w, H = bs.h;
  EXPECT_GT(bs.diff(a, W / 2 - 340, H / 2 - 250, W / 2 + 340, H / 2 + 250), 20000);
  EXPECT_GT(bs.busy(W / 2 - 340, H / 2 - 250, W / 2 + 340, H / 2 - 150), 500) << "title and folder row";
}

// Clear on the save row opens its question over the window; the save is
// still there until the question is answered.
TEST_F(LauncherWindow, ClearAsksBeforeTheSaveIsGone) {
  std::ofstream(save_, std::ios::binary) << std::string(8192, '\x11');
  std::string before = (art_ / "before_clear.png").string(), asked = (art_ / "clear_question.png").string();
  char out[512] = "";
  views_item_log_enable(true);
  views_item_log_clear();
  ASSERT_EQ(run("wait:4;quit", out, sizeof out), 1);
  views_item_log_enable(false);
  const ViewsItem* c = views_item_find("Clear");
  ASSERT_NE(c, nullptr);
  int cx = static_cast<int>((c->x0 + c->x1) / 2), cy = static_cast<int>((c->y0 + c->y1) / 2);
  launcher_debug_reset_for_tests();
  ASSERT_EQ(run("wait:6;shot:" + before + ";click:" + std::to_string(cx) + "," + std::to_string(cy) + ";wait:4;shot:" +
                    asked + ";quit",
                out, sizeof out),
            1);
  EXPECT_TRUE(fs::exists(save_)) << "one click removed the save";
  Shot a, b;
  ASSERT_TRUE(a.load(before));
  ASSERT_TRUE(b.load(asked));
  ASSERT_EQ(a.w, b.w);
  int W = b.w, H = b.h;
  EXPECT_GT(b.diff(a, W / 2 - 200, H / 2 - 60, W / 2 + 200, H / 2 + 60), 5000) << "no question in the middle";
}

// A ROM that does not verify leaves PLAY off, and off looks plainly off:
// no call-to-action purple where the lit button sits.
TEST_F(LauncherWindow, DisabledPlayIsPlainlyDifferent) {
  std::string lit = (art_ / "play_lit.png").string(), off = (art_ / "play_off.png").string();
  char out[512] = "";
  ASSERT_EQ(run("wait:3;shot:" + lit + ";quit", out, sizeof out), 1);
  launcher_debug_reset_for_tests();
  ::setenv("LNG_SCRIPT", ("wait:3;shot:" + off + ";quit").c_str(), 1);
  LauncherGameDesc d = desc();
  d.has_crc32 = 1;
  d.expected_crc32 = 0x12345678;  // not the zero-filled image's
  LauncherSettings s{};
  launcher_settings_host_defaults(&s);
  ASSERT_EQ(recomp_launcher_run_window("Glimmerfen", &s, &d, nullptr, rom_.c_str(), out, sizeof out), 1);
  Shot a, b;
  ASSERT_TRUE(a.load(lit));
  ASSERT_TRUE(b.load(off));
  Shot::Patch play = a.largest_purple_patch(a.h * 3 / 4);
  ASSERT_GT(play.pixels, 2000);
  EXPECT_LT(b.purple(play.x0 - 12, play.y0 - 12, play.x1 + 12, play.y1 + 12), play.pixels / 20)
      << "the disabled PLAY still glows like the enabled one";
  EXPECT_GT(b.busy(play.x0, play.y0, play.x1, play.y1), 50) << "the disabled button still shows its label";
}

// Fonts left damaged (a disk that filled during an install, a file cut or
// overwritten): each is refused with a line on standard error, the atlas
// falls back to the next font, and the launcher opens and draws its
// dashboard. The damaged kinds are made from a real font's bytes.
TEST_F(LauncherWindow, DamagedFontsFallBackAndTheWindowDraws) {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (good.size() < 4096) GTEST_SKIP() << "no DejaVu Sans to damage";
  std::string random(65536, '\0');
  uint32_t x = 0x9E3779B9u;
  for (char& c : random) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  size_t dir_end = 12 + 16 * ((static_cast<unsigned char>(good[4]) << 8) | static_cast<unsigned char>(good[5]));
  std::string zeroed = good.substr(0, dir_end) + std::string(good.size() - dir_end, '\0');
  std::string header_kept = good.substr(0, dir_end) + random;  // directory intact, tables overwritten
  std::vector<std::pair<std::string, std::string>> kinds = {
      {"empty", ""},           {"cut_to_half", good.substr(0, good.size() / 2)},
      {"cut_to_100", good.substr(0, 100)}, {"random", random},
      {"zeroed_tables", zeroed}, {"overwritten_tables", header_kept.substr(0, good.size())}};
  // Fonts that pass the table directory and FreeType but send the atlas
  // rasteriser outside the file (its character map's records).
  for (const CraftedFont& c : crafted_fonts(std::vector<uint8_t>(good.begin(), good.end())))
    kinds.emplace_back(c.name, std::string(c.bytes.begin(), c.bytes.end()));
  for (const auto& [kind, bytes] : kinds) {
    SCOPED_TRACE(kind);
    fs::path exe = tmp_.path() / kind;
    fs::create_directories(exe / "assets" / "fonts");
    for (const char* f : {"LatoLatin-Regular.ttf", "NotoSansJP-Subset.ttf", "NotoSansSymbols2-Regular.ttf"})
      std::ofstream(exe / "assets" / "fonts" / f, std::ios::binary) << bytes;
    lm_set_exe_dir_for_tests(exe.string().c_str());
    launcher_debug_reset_for_tests();
    std::string shot = (tmp_.path() / (kind + ".png")).string();
    char out[512] = "";
    testing::internal::CaptureStderr();
    int r = run("wait:3;shot:" + shot + ";quit", out, sizeof out);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 1);
    EXPECT_NE(err.find("assets/fonts/LatoLatin-Regular.ttf is not used"), std::string::npos) << err;
    EXPECT_NE(err.find("assets/fonts/NotoSansSymbols2-Regular.ttf is not used"), std::string::npos) << err;
    Shot a;
    ASSERT_TRUE(a.load(shot));
    EXPECT_GT(a.busy(24, 10, 400, 70), 200) << "header title";
    EXPECT_GT(a.purple(a.w - 260, a.h - 110, a.w - 10, a.h - 5), 2000) << "PLAY";
  }
}

TEST_F(LauncherWindow, SmokeFrameLimitEndsAsQuit) {
  ::setenv("LNG_SMOKE_FRAMES", "3", 1);
  char out[512] = "unchanged";
  LauncherGameDesc d = desc();
  LauncherSettings s{};
  launcher_settings_host_defaults(&s);
  int r = recomp_launcher_run_window("Glimmerfen", &s, &d, nullptr, rom_.c_str(), out, sizeof out);
  ::unsetenv("LNG_SMOKE_FRAMES");
  EXPECT_EQ(r, 1);  // quit: the loop returned 2
  EXPECT_STREQ(out, "unchanged");
}

}  // namespace

TEST_F(LauncherWindow, ScreenshotsOfTheSetupWizardSteps) {
  std::string tool = (art_ / "setup_toolchain.png").string(), main_step = (art_ / "setup_main.png").string(),
              plain = (art_ / "setup_off.png").string();
  for (const std::string& p : {tool, main_step, plain}) fs::remove(p);
  auto run_with = [&](bool wizard, bool toolchain, const std::string& shot) {
    launcher_debug_reset_for_tests();  // a script runs once per reset
    // Every run is brought to one size first: the first frames may still be
    // fitting the window to the screen.
    ::setenv("LNG_SCRIPT", ("wait:3;size:1100x700;wait:8;shot:" + shot + ";quit").c_str(), 1);
    LauncherGameDesc d = desc();
    d.setup_wizard = wizard;
    d.force_setup = wizard;
    d.setup_toolchain_step = toolchain;
    LauncherSettings s{};
    launcher_settings_host_defaults(&s);
    char out[512] = "";
    return recomp_launcher_run_window("Glimmerfen", &s, &d, nullptr, rom_.c_str(), out, sizeof out);
  };
  EXPECT_EQ(run_with(true, true, tool), 1);
  EXPECT_EQ(run_with(true, false, main_step), 1);
  EXPECT_EQ(run_with(false, false, plain), 1);
  Shot a, b, c;
  ASSERT_TRUE(a.load(tool)) << tool;
  ASSERT_TRUE(b.load(main_step));
  ASSERT_TRUE(c.load(plain));
  ASSERT_EQ(a.w, c.w);
  int W = a.w, H = a.h;
  // The modal sits in the middle of the window over the dimmed dashboard:
  // its pictures differ from the plain dashboard there, and the two steps
  // differ from one another.
  auto differs = [&](const Shot& x, const Shot& y) { return x.diff(y, W / 2 - 250, H / 2 - 100, W / 2 + 250, H / 2 + 100); };
  EXPECT_GT(differs(a, c), 2000) << "toolchain step over the dashboard";
  EXPECT_GT(differs(b, c), 2000) << "main step over the dashboard";
  EXPECT_GT(differs(a, b), 500) << "the two steps";
}
