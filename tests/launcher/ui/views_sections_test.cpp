// The controller configuration view's sections: which sections a page shows,
// the captions and readings they compute, the other consoles' panel
// predicates, and headless frames of each section (ImGui context with a
// built font atlas, NewFrame/Render without a renderer) driven by simulated
// mouse clicks and keys.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <fstream>
#include <functional>
#include <string>

#include "launcher/consoles/consoles_module.h"
#include "launcher/consoles/consoles_state.h"
#include "launcher/file_picker.h"
#include "launcher/lantrel_keybinds.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/mods/mods_module.h"
#include "launcher/mods/mods_ops.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/launcher_window.h"
#include "launcher/ui/views_sections.h"
#include "tests/kit/special_files.h"
#include "tests/launcher/launcher_fixture.h"

namespace {

// ---------------------------------------------------------------- fixture

LauncherGameDesc desc_for(const char* console) {
  LauncherGameDesc d = lt::snes_desc();
  d.console_label = console;
  d.players = 2;
  return d;
}

class Model : public lt::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    // The other consoles' parts of these views come from their module.
    launcher_consoles_register();
  }
  std::unique_ptr<LauncherModel> model(const char* console = "SUPER NINTENDO", int players = 2) {
    d_ = desc_for(console);
    d_.players = players;
    return make_model(&d_);
  }
  LauncherGameDesc d_{};
};

void bind_pad(LauncherModel* m, int p, const char* guid, int device = 0) {
  m->settings.Source[p] = 2;
  std::snprintf(m->settings.Guid[p], sizeof m->settings.Guid[p], "%s", guid);
  m->pad_device[p] = device;
}

LauncherGamepadInfo pad(int id, const char* name, const char* guid, bool gyro = false, float rate = 0) {
  LauncherGamepadInfo g{};
  g.instance_id = id;
  std::snprintf(g.name, sizeof g.name, "%s", name);
  std::snprintf(g.guid, sizeof g.guid, "%s", guid);
  g.has_gyro = gyro ? 1 : 0;
  g.gyro_z = rate;
  return g;
}

// A host mods interface with a fixed feature list; counts its queries.
struct FakeMods {
  struct Feature {
    bool reported;
    int enabled, camera;
  };
  std::vector<Feature> features;
  int gets = 0;
  RecompLauncherCModCallbacks table{};
  FakeMods() {
    table.user_data = this;
    table.feature_count = [](void* u) { return static_cast<int>(static_cast<FakeMods*>(u)->features.size()); };
    table.get_feature = [](void* u, int i, RecompLauncherCModFeature* out) {
      FakeMods* f = static_cast<FakeMods*>(u);
      ++f->gets;
      const Feature& e = f->features[static_cast<size_t>(i)];
      out->enabled = e.enabled;
      out->camera_input = e.camera;
      std::snprintf(out->package_id, sizeof out->package_id, "voxel");
      return e.reported ? 1 : 0;
    };
  }
};

// ---------------------------------------------------------------- decisions

using Sections = Model;

TEST_F(Sections, WhichSectionsAPageShows) {
  struct Case {
    const char* what;
    const char* console;
    int players, p, source;
    bool mouse, gyro, camera, hide, zapper, assist;
    uint32_t expect;
  };
  const uint32_t S = kCfgSource, B = kCfgBinds;
  const Case cases[] = {
      {"SNES keyboard page", "SUPER NINTENDO", 2, 0, 1, false, false, false, false, false, false, S | B},
      {"mouse on a keyboard player", "SUPER NINTENDO", 2, 0, 1, true, false, false, false, false, false, S | kCfgMouse | B},
      {"no mouse for a controller player", "SUPER NINTENDO", 2, 0, 2, true, false, false, false, false, false, S | B},
      {"gyro on player 1", "SUPER NINTENDO", 2, 0, 1, false, true, false, false, false, false, S | kCfgMotion | B},
      {"player 2: no motion, no camera", "SUPER NINTENDO", 2, 1, 1, false, true, true, false, false, false, S | B},
      {"camera feature on player 1", "SUPER NINTENDO", 2, 0, 1, false, false, true, false, false, false, S | kCfgCamera | B},
      {"zapper and assist", "SUPER NINTENDO", 2, 0, 1, false, false, false, false, true, true,
       S | B | kCfgZapper | kCfgAssist},
      {"N64 pak ports", "NINTENDO 64", 4, 3, 1, false, false, false, false, false, false, S | kCfgPak | B},
      {"hide_bindings keeps the first five", "NINTENDO 64", 4, 0, 1, true, true, true, true, true, true,
       S | kCfgPak | kCfgMouse | kCfgMotion | kCfgCamera},
  };
  static const char* const kNames[] = {"Turbo"};
  for (const Case& c : cases) {
    auto m = model(c.console, c.players);
    m->settings.Source[c.p] = c.source;
    m->cap_mouse = c.mouse;
    m->cap_gyro = c.gyro;
    m->hide_bindings = c.hide;
    launcher_consoles_state(m.get())->cap_zapper = c.zapper;
    if (c.assist) {
      m->assist_names = kNames;
      m->assist_count = 1;
    }
    EXPECT_EQ(controller_view_sections(m.get(), c.p, c.camera), c.expect) << c.what;
  }
  // Assist names are needed as well as a count.
  auto m = model();
  m->assist_count = 2;
  EXPECT_EQ(controller_view_sections(m.get(), 0, false) & kCfgAssist, 0u);
}

TEST_F(Sections, PakPortsAndTheOtherConsolesPanels) {
  struct Case {
    const char* console;
    int players, pak_count;
    int ports;
  } cases[] = {
      {"SUPER NINTENDO", 2, 0, 0},  // no paks on this console
      {"SUPER NINTENDO", 4, 2, 2},  // the descriptor's pak count limits
      {"NINTENDO 64", 4, 0, 4},     // one pak per player
      {"NINTENDO 64", 1, 0, 1},
  };
  for (const Case& c : cases) {
    auto m = model(c.console, c.players);
    launcher_consoles_state(m.get())->pak_count = c.pak_count;
    EXPECT_EQ(launcher_model_pak_ports(m.get()), c.ports) << c.console << " " << c.players;
    // No pak kind has a body in this program, so the Transfer Pak panel stays away.
    EXPECT_EQ(avail_tpak(m.get()), 0);
  }
  // Identity follows the descriptor's capability; save follows the profile's
  // save kind (memory cards always, a cartridge save only with a save path).
  auto m = model();
  EXPECT_EQ(avail_identity(m.get()), 0);
  m->cap_identity = true;
  EXPECT_EQ(avail_identity(m.get()), 1);
  LauncherSystemProfile prof = *m->profile;
  m->profile = &prof;
  struct Save {
    int kind;
    bool path;
    int expect;
  } saves[] = {{2, false, 1}, {2, true, 1}, {1, true, 1}, {1, false, 0}, {0, true, 0}};
  for (const Save& s : saves) {
    prof.save_kind = s.kind;
    m->has_save_path = s.path;
    EXPECT_EQ(avail_save(m.get()), s.expect) << s.kind << " " << s.path;
  }
  m->profile = nullptr;
  EXPECT_EQ(avail_save(m.get()), 0);
}

TEST_F(Sections, CameraFeatureQuery) {
  FakeMods f;
  EXPECT_FALSE(mods_camera_feature_enabled(&f.table));  // no features
  f.features = {{true, 0, 1}, {true, 1, 0}, {false, 1, 1}, {true, 1, 1}, {true, 1, 1}};
  EXPECT_TRUE(mods_camera_feature_enabled(&f.table));
  EXPECT_EQ(f.gets, 4) << "features after the first enabled camera are not queried";
  f.features = {{true, 0, 1}, {false, 1, 1}};
  EXPECT_FALSE(mods_camera_feature_enabled(&f.table));
  f.features = {{true, 1, 1}};
  f.table.feature_count = nullptr;
  EXPECT_FALSE(mods_camera_feature_enabled(&f.table));
  EXPECT_FALSE(mods_camera_feature_enabled(nullptr));
}

TEST_F(Sections, CaptionsAndSmallDecisions) {
  auto m = model();
  // Mouse rows name a pad button of the profile, else "None".
  struct Bind {
    int index;
    const char* expect;
  } binds[] = {{-1, "None"}, {0, kSnesPadButtons[0]}, {11, kSnesPadButtons[11]}, {12, "None"}, {500, "None"}};
  for (const Bind& b : binds) {
    m->settings.MouseBind[1] = b.index;
    EXPECT_STREQ(mouse_bind_preview(m.get(), 1), b.expect) << b.index;
  }
  EXPECT_STREQ(mouse_bind_preview(m.get(), 3), "None");
  const LauncherSystemProfile* keep = m->profile;
  m->profile = nullptr;
  m->settings.MouseBind[0] = 0;
  EXPECT_STREQ(mouse_bind_preview(m.get(), 0), "None");
  m->profile = keep;

  EXPECT_FALSE(rename_can_confirm(nullptr));
  EXPECT_FALSE(rename_can_confirm(""));
  EXPECT_TRUE(rename_can_confirm("x"));

  // Profile buttons need a controller source and a GUID.
  EXPECT_FALSE(pad_profile_buttons_enabled(m.get(), 0));
  m->settings.Source[0] = 2;
  EXPECT_FALSE(pad_profile_buttons_enabled(m.get(), 0));
  bind_pad(m.get(), 0, "0300aa");
  EXPECT_TRUE(pad_profile_buttons_enabled(m.get(), 0));

  // The delete button sits at the right edge unless that is left of the cursor.
  EXPECT_FLOAT_EQ(right_button_x(600, 300, 130), 470);
  EXPECT_FLOAT_EQ(right_button_x(400, 300, 130), 300);

  EXPECT_EQ(automap_status_text(1, 12, "Up", false), "Auto Map 1/12 - press Up");
  EXPECT_EQ(automap_status_text(3, 12, "Left", true), "Auto Map 3/12 - press Left on the controller");
  for (int step : {0, 13, -1}) EXPECT_EQ(automap_status_index(step, 12), 0) << step;
  EXPECT_EQ(automap_status_index(12, 12), 11);
}

TEST_F(Sections, GyroReading) {
  auto m = model();
  m->cap_gyro = true;
  LauncherGamepadInfo pads[] = {pad(3, "Plain", "g-plain"), pad(7, "Motion Pad", "g-motion", true, 2.0f)};
  // Player 1 on the keyboard: nothing is looked for.
  GyroReading r = gyro_reading(m.get(), pads, 2);
  EXPECT_EQ(r.pad, nullptr);
  EXPECT_EQ(r.heading, "No gyro controller detected");
  EXPECT_FLOAT_EQ(r.output, 0);
  EXPECT_EQ(gyro_output_text(r), "Output +0 / 1536   Sensor +0.00 rad/s") << "a still reading is not -0";
  // Found by GUID: rate 2 rad/s at sensitivity 1 gives -256, needle left of centre.
  bind_pad(m.get(), 0, "g-motion");
  m->settings.GyroSensitivity = 1.0f;
  r = gyro_reading(m.get(), pads, 2);
  ASSERT_EQ(r.pad, &pads[1]);
  EXPECT_EQ(r.heading, "Motion Pad");
  EXPECT_FLOAT_EQ(r.output, -256);
  EXPECT_FLOAT_EQ(r.rate, 2.0f);
  EXPECT_LT(r.needle, 0);
  EXPECT_EQ(gyro_output_text(r), "Output -256 / 1536   Sensor +2.00 rad/s");
  // Clamped at -1536.
  pads[1].gyro_z = 10;
  m->settings.GyroSensitivity = 4.0f;
  EXPECT_FLOAT_EQ(gyro_reading(m.get(), pads, 2).output, -1536);
  EXPECT_FLOAT_EQ(gyro_reading(m.get(), pads, 2).needle, -1);
  // A known instance id finds its unit whatever the GUID says.
  bind_pad(m.get(), 0, "other", 3);
  r = gyro_reading(m.get(), pads, 2);
  EXPECT_EQ(r.pad, &pads[0]);
  EXPECT_FALSE(r.has_gyro);
  EXPECT_EQ(r.heading, "Selected controller has no gyro sensor");
  EXPECT_FLOAT_EQ(r.output, 0);
  // No instance id and an empty GUID find nothing, even beside a pad without a GUID.
  LauncherGamepadInfo blank[] = {pad(1, "No GUID", "")};
  bind_pad(m.get(), 0, "", 0);
  EXPECT_EQ(gyro_find_pad(m.get(), blank, 1), nullptr);
  EXPECT_EQ(gyro_find_pad(m.get(), pads, 0), nullptr);
}

TEST_F(Sections, AssistColumnAndCaptions) {
  auto snes = model();
  auto psx = model("PLAYSTATION");
  LauncherGamepadInfo pads[] = {pad(4, "Pad", "g-one")};
  EXPECT_TRUE(assist_pad_column_available_in(nullptr, pads, 1));
  EXPECT_TRUE(assist_pad_column_available_in(snes.get(), nullptr, 0));
  // PlayStation: only while player 1's controller is connected.
  EXPECT_FALSE(assist_pad_column_available_in(psx.get(), pads, 1));
  EXPECT_STREQ(assist_hidden_note(psx.get()), "Controller shortcuts hidden: set Player 1's input source to a gamepad.");
  bind_pad(psx.get(), 0, "g-one");
  EXPECT_TRUE(assist_pad_column_available_in(psx.get(), pads, 1));
  bind_pad(psx.get(), 0, "g-two", 4);
  EXPECT_TRUE(assist_pad_column_available_in(psx.get(), pads, 1));  // by instance id
  bind_pad(psx.get(), 0, "g-two", 9);
  EXPECT_FALSE(assist_pad_column_available_in(psx.get(), pads, 1));
  EXPECT_STREQ(assist_hidden_note(psx.get()), "Controller shortcuts hidden: Player 1's gamepad is not connected.");
  LauncherGamepadInfo zero[] = {pad(0, "Pad", "g-zero")};
  bind_pad(psx.get(), 0, "g-two", 0);
  EXPECT_FALSE(assist_pad_column_available_in(psx.get(), zero, 1)) << "instance 0 is no match";

  // Pad captions: single buttons get the Select prefix on the PlayStation;
  // code 5 is button 4, which SDL names "back" and we call "select";
  // code 1005 is the chord of buttons 0 and 2.
  char buf[112];
  char one[96], chord[96];
  settings_pad_label(5, one, sizeof one);
  settings_pad_label(1005, chord, sizeof chord);
  assist_pad_caption(psx.get(), 5, buf, sizeof buf);
  EXPECT_EQ(std::string(buf), std::string("select + ") + one);
  assist_pad_caption(psx.get(), 1005, buf, sizeof buf);
  EXPECT_STREQ(buf, chord);
  assist_pad_caption(snes.get(), 5, buf, sizeof buf);
  EXPECT_STREQ(buf, one);
  EXPECT_EQ(scancode_caption(0), "(unbound)");
  EXPECT_EQ(scancode_caption(SDL_SCANCODE_A), "A");

  // The chord hint shows on the PlayStation for a single-button shortcut only.
  static const char* const kNames[] = {"Turbo", "Slow"};
  psx->assist_names = snes->assist_names = kNames;
  psx->assist_count = snes->assist_count = 2;
  psx->settings.AssistPads[0] = 1005;
  psx->settings.AssistPads[1] = 0;
  EXPECT_FALSE(assist_chord_hint_shown(psx.get()));
  psx->settings.AssistPads[1] = 5;
  EXPECT_TRUE(assist_chord_hint_shown(psx.get()));
  psx->assist_count = 1;
  EXPECT_FALSE(assist_chord_hint_shown(psx.get())) << "only the first assist_count entries count";
  snes->settings.AssistPads[0] = 5;
  EXPECT_FALSE(assist_chord_hint_shown(snes.get()));
}

// ---------------------------------------------------------------- headless frames

class CfgView : public Model {
 protected:
  void SetUp() override {
    Model::SetUp();
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1100, 900);
    io.DeltaTime = 1.0f / 60;
    io.KeyMap[ImGuiKey_Enter] = 40;
    io.KeyMap[ImGuiKey_Escape] = 41;
    io.KeyMap[ImGuiKey_Backspace] = 42;
    launcher_theme_for_console(&theme_, nullptr);
    g_th = &theme_;
    launcher_build_fonts(&theme_, 1.0f, false);
    views_item_log_enable(true);
    g_pad_count = 0;
    s_automap_i = s_automap_player = -1;
  }
  void TearDown() override {
    views_item_log_enable(false);
    views_item_log_clear();
    g_pad_count = 0;
    ImGui::DestroyContext(ctx_);
    g_th = nullptr;
    Model::TearDown();
  }
  void use(const char* console, int players = 2) {
    m_ = model(console, players);
    cfg_ = path("config.ini");
    kb_ = path("keybinds.ini");
    launcher_binds_load(m_.get(), cfg_.c_str(), kb_.c_str());
    m_->view = kViewController;
  }
  void frame() {
    views_item_log_clear();
    ImGui::NewFrame();
    draw_ui(m_.get(), &theme_, 1100);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    EXPECT_EQ(g.CurrentWindowStack.Size, 1) << "unbalanced Begin/End";
    EXPECT_EQ(g.ColorStack.Size, 0) << "unbalanced style colours";
    EXPECT_EQ(g.StyleVarStack.Size, 0);
    EXPECT_EQ(g.DisabledStackSize, 0);
    EXPECT_TRUE(imgui_compat::AutoChildStack().empty());
    ImGui::Render();
  }
  void frames(int n = 3) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Child windows of the page drawn in the last frame, by their id.
  bool shown(const char* id) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    std::string key = std::string("/") + id + "_";
    for (ImGuiWindow* w : g.Windows)
      if (std::strstr(w->Name, key.c_str()) && w->LastFrameActive == g.FrameCount) return true;
    return false;
  }
  bool window_open(const char* name) {
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w && w->LastFrameActive == ImGui::GetCurrentContext()->FrameCount;
  }
  const ViewsItem& item(const char* label) {
    const ViewsItem* it = views_item_find(label);
    if (!it) {
      ADD_FAILURE() << "not drawn: " << label;
      static ViewsItem none{};
      return none;
    }
    return *it;
  }
  void click(const char* label) {
    const ViewsItem it = item(label);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2((it.x0 + it.x1) / 2, (it.y0 + it.y1) / 2);
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    io.MousePos = ImVec2(-1000, -1000);
  }
  void press(int key_index) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[key_index] = true;
    frame();
    io.KeysDown[key_index] = false;
    frame();
  }
  ImGuiContext* ctx_ = nullptr;
  LauncherTheme theme_{};
  std::string cfg_, kb_;
  std::unique_ptr<LauncherModel> m_;
};

TEST_F(CfgView, SnesPageKeepsItsTwoSections) {
  use("SUPER NINTENDO");
  frames();
  EXPECT_TRUE(shown("cfg_src"));
  EXPECT_TRUE(shown("cfg_binds"));
  for (const char* id : {"cfg_pak", "cfg_mouse", "cfg_motion", "cfg_camera", "cfg_zapper", "cfg_assist_binds"})
    EXPECT_FALSE(shown(id)) << id;
  // Keyboard player: the profile buttons are drawn disabled.
  for (const char* b : {"Save Profile", "Rename", "Delete Profile"}) EXPECT_TRUE(item(b).disabled) << b;
  // On a bound controller they are enabled.
  bind_pad(m_.get(), 0, "030000005e0400008e02000010010000");
  frames();
  for (const char* b : {"Save Profile", "Rename", "Delete Profile"}) EXPECT_FALSE(item(b).disabled) << b;
  // The binding grid reads Up, A, L on its first row.
  EXPECT_LT(item("Up").x0, item("A").x0);
  EXPECT_LT(item("A").x0, item("L").x0);
  EXPECT_FLOAT_EQ(item("Up").y0, item("L").y0);
  EXPECT_LT(item("Up").y0, item("Down").y0);
}

TEST_F(CfgView, SnesRenameConfirmsWithEnterOnlyWithText) {
  use("SUPER NINTENDO");
  bind_pad(m_.get(), 0, "030000005e0400008e02000010010000");
  std::strcpy(m_->pad_profile_names[0], "Pad");
  frames();
  click("Rename");
  frames(2);
  ASSERT_TRUE(window_open("Rename Controller"));
  EXPECT_FALSE(item("OK").disabled);
  click("##snes_rename_pad");
  ImGui::GetIO().AddInputCharacter('X');
  frame();
  press(40);
  frames(2);
  EXPECT_FALSE(window_open("Rename Controller"));
  EXPECT_STREQ(m_->pad_profile_names[0], "PadX");
  // An empty name: OK stays disabled and Enter does nothing.
  m_->pad_profile_names[0][0] = 0;
  frames();
  click("Rename");
  frames(2);
  ASSERT_TRUE(window_open("Rename Controller"));
  EXPECT_TRUE(item("OK").disabled);
  click("##snes_rename_pad");
  press(40);
  frames(2);
  EXPECT_TRUE(window_open("Rename Controller"));
  click("Cancel");
  frames(2);
  EXPECT_FALSE(window_open("Rename Controller"));
  EXPECT_STREQ(m_->pad_profile_names[0], "");
}

TEST_F(CfgView, N64PageWithPakAndRenameGamepad) {
  use("NINTENDO 64", 4);
  m_->config_player = 3;
  frames();
  EXPECT_TRUE(shown("cfg_src"));
  EXPECT_TRUE(shown("cfg_pak"));
  EXPECT_TRUE(shown("cfg_binds"));
  EXPECT_FALSE(item("##pakkind").disabled);
  for (const char* b : {"Save Profile", "Rename Gamepad", "Delete Gamepad"}) EXPECT_TRUE(item(b).disabled) << b;
  EXPECT_EQ(views_item_find("Rename"), nullptr) << "the SNES buttons belong to the SNES page";
  bind_pad(m_.get(), 3, "n64-guid");
  std::strcpy(m_->pad_profile_names[3], "Stick");
  frames();
  click("Save Profile");
  EXPECT_NE(views_item_find("Input Profile Saved!"), nullptr);
  click("Rename Gamepad");
  frames(2);
  ASSERT_TRUE(window_open("Rename Gamepad"));
  EXPECT_NE(views_item_find("##n64_rename_pad"), nullptr);
  EXPECT_FALSE(item("OK").disabled);
  click("OK");
  frames(2);
  EXPECT_FALSE(window_open("Rename Gamepad"));
  // The saved note goes away after 2.5 seconds of GUI time.
  ImGui::GetIO().DeltaTime = 1.0f;
  frames(3);
  ImGui::GetIO().DeltaTime = 1.0f / 60;
  frame();
  EXPECT_EQ(views_item_find("Input Profile Saved!"), nullptr);
}

TEST_F(CfgView, PlayStationRenameAndDelete) {
  use("PLAYSTATION");
  frames();
  for (const char* b : {"Rename Gamepad", "Delete Gamepad"}) EXPECT_TRUE(item(b).disabled) << b;
  EXPECT_EQ(views_item_find("Save Profile"), nullptr);
  bind_pad(m_.get(), 0, "psx-guid");
  std::strcpy(m_->pad_profile_names[0], "Dual");
  frames();
  EXPECT_FALSE(item("Delete Gamepad").disabled);
  // Delete ends at the content's right edge.
  ImGuiWindow* src = nullptr;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::strstr(w->Name, "/cfg_src_")) src = w;
  ASSERT_NE(src, nullptr);
  EXPECT_NEAR(item("Delete Gamepad").x1, src->ContentRegionRect.Max.x, 1.0f);
  click("Rename Gamepad");
  frames(2);
  ASSERT_TRUE(window_open("Rename Gamepad"));
  EXPECT_NE(views_item_find("##rename_pad"), nullptr);
  click("Cancel");
  frames(2);
  EXPECT_FALSE(window_open("Rename Gamepad"));
}

TEST_F(CfgView, MouseSectionBindsARow) {
  use("SUPER NINTENDO");
  m_->cap_mouse = true;
  m_->settings.Source[0] = 1;
  m_->settings.MouseBind[2] = 99;  // outside the buttons: "None"
  frames();
  ASSERT_TRUE(shown("cfg_mouse"));
  for (const char* r : kMouseRows) EXPECT_NE(views_item_find(r), nullptr) << r;
  int x = m_->settings.MouseInvertX;
  click("Invert X");
  EXPECT_EQ(m_->settings.MouseInvertX, x ? 0 : 1);
  // Player 2 (keyboard) gets the section too; a controller player does not.
  m_->config_player = 1;
  m_->settings.Source[1] = 2;
  frames();
  EXPECT_FALSE(shown("cfg_mouse"));
}

TEST_F(CfgView, MotionMeterAndCameraOnlyOnPlayerOne) {
  use("SUPER NINTENDO");
  m_->cap_gyro = true;
  FakeMods mods;
  mods.features = {{true, 1, 1}};
  mods_table(m_.get()) = &mods.table;
  g_pads[0] = pad(7, "Motion Pad", "g-motion", true, 2.0f);
  g_pad_count = 1;
  bind_pad(m_.get(), 0, "g-motion", 7);
  frames();
  EXPECT_TRUE(shown("cfg_motion"));
  EXPECT_TRUE(shown("cfg_camera"));
  EXPECT_NE(views_item_find("Motion Pad"), nullptr);
  const ViewsItem& meter = item("##gyro_meter");
  EXPECT_FLOAT_EQ(meter.y1 - meter.y0, 26);
  EXPECT_LE(meter.x1 - meter.x0, 360);
  // The camera table: one capture button per action; pressing arms the capture.
  click("Reset Camera Bindings");
  const ViewsItem* cam = nullptr;
  for (const ViewsItem& it : views_item_log())
    if (it.label.find("##cam") != std::string::npos) cam = &it;
  ASSERT_NE(cam, nullptr);
  int cams = 0;
  for (const ViewsItem& it : views_item_log()) cams += it.label.find("##cam") != std::string::npos;
  EXPECT_EQ(cams, 12);
  m_->config_player = 1;
  frames();
  EXPECT_FALSE(shown("cfg_motion"));
  EXPECT_FALSE(shown("cfg_camera"));
  // hide_bindings: the page ends after the camera section.
  m_->config_player = 0;
  m_->hide_bindings = true;
  launcher_consoles_state(m_.get())->cap_zapper = true;
  frames();
  EXPECT_TRUE(shown("cfg_camera"));
  EXPECT_FALSE(shown("cfg_binds"));
  EXPECT_FALSE(shown("cfg_zapper"));
  mods_table(m_.get()) = nullptr;
}

TEST_F(CfgView, AssistShortcutsAndZapper) {
  use("SUPER NINTENDO");
  static const char* const kNames[] = {"Turbo", "Slow"};
  m_->assist_names = kNames;
  m_->assist_count = 2;
  launcher_consoles_state(m_.get())->cap_zapper = true;
  m_->cap_binding_records = true;  // the model arms assist captures only with binding records
  frames();
  EXPECT_TRUE(shown("cfg_zapper"));
  EXPECT_TRUE(shown("cfg_assist_binds"));
  bool z = launcher_consoles_state(m_.get())->zapper_mouse;
  click("Mouse acts as the Zapper");
  EXPECT_NE(launcher_consoles_state(m_.get())->zapper_mouse, z);
  // The keyboard button of a row arms an assist key capture, the controller
  // button an assist pad capture.
  ImGui::GetIO().DisplaySize = ImVec2(1100, 1800);
  frames();
  EXPECT_NE(views_item_find("assist pad 1"), nullptr);
  click("assist key 1");
  frames();  // auto-height sections settle a frame later
  EXPECT_TRUE(m_->capture_active && m_->capture_assist && !m_->capture_pad);
  EXPECT_EQ(m_->capture_button, 1);
  EXPECT_NE(views_item_find("[ key... ]"), nullptr);
  click("assist pad 0");
  EXPECT_TRUE(m_->capture_active && m_->capture_assist && m_->capture_pad);
  EXPECT_EQ(m_->capture_button, 0);
  launcher_model_cancel_capture(m_.get());
  // PlayStation with player 1 on the keyboard: no controller column, and the note says why.
  use("PLAYSTATION");
  m_->assist_names = kNames;
  m_->assist_count = 2;
  frames();
  EXPECT_NE(views_item_find("Controller shortcuts hidden: set Player 1's input source to a gamepad."), nullptr);
}

TEST_F(CfgView, AutoMapWalksTheTwelveButtons) {
  use("SUPER NINTENDO");
  frames();
  click("Auto Map All");
  frame();
  ASSERT_TRUE(m_->capture_active);
  EXPECT_EQ(m_->capture_button, kSnesGamepadBindOrder[0]);
  EXPECT_NE(views_item_find("Auto Map 1/12 - press Up"), nullptr);
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(m_->capture_active) << i;
    // The window loop takes the next key for the armed capture.
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + i);
    e.key.keysym.sym = SDLK_a + i;
    launcher_route_event(nullptr, m_.get(), &e);
    ASSERT_FALSE(m_->capture_active) << i;
    frame();
  }
  EXPECT_EQ(s_automap_i, -1) << "Auto Map ends after the twelfth capture";
  EXPECT_FALSE(m_->capture_active);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- settings panels

bool host_job_fn(const char*, char*, size_t, char*, size_t, LauncherProgressFn, void*) { return true; }

TEST_F(CfgView, SystemPanelBiosRows) {
  use("PLAYSTATION");
  launcher_consoles_state(m_.get())->cap_bios = true;
  m_->view = kViewSettings;
  frames();
  // No BIOS chosen: the bundled one is named and "Use OpenBIOS" cannot be pressed.
  EXPECT_NE(views_item_find("OpenBIOS"), nullptr);
  EXPECT_TRUE(item("Use OpenBIOS").disabled);
  EXPECT_EQ(views_item_find("Clear"), nullptr);
  EXPECT_EQ(views_item_find("Optimize FMV Playback"), nullptr) << "only with the host's optimise job";
  std::strcpy(m_->settings.BiosPath, "/bios/scph1001.bin");
  m_->pgo_optimize = host_job_fn;
  frames();
  EXPECT_NE(views_item_find("/bios/scph1001.bin"), nullptr);
  EXPECT_FALSE(item("Use OpenBIOS").disabled);
  struct Case {
    bool chosen;
    const char* path;
    const char* size;
    bool busy, enabled;
  } cases[] = {{false, "/g/disc.cue", "700 MB", false, false},
               {true, "", "700 MB", false, false},
               {true, "/g/disc.cue", "--", false, false},
               {true, "/g/disc.cue", "700 MB", true, false},
               {true, "/g/disc.cue", "700 MB", false, true}};
  for (const Case& c : cases) {
    m_->rom_chosen = c.chosen;
    std::strcpy(m_->rom_path, c.path);
    std::strcpy(m_->rom_size_text, c.size);
    m_->job_busy = c.busy;
    frames(1);
    EXPECT_EQ(item("Optimize FMV Playback").disabled, !c.enabled) << c.chosen << c.path << c.size << c.busy;
  }
  // Other consoles: "Clear" with a chosen BIOS, and the GBA names the BIOS it needs.
  use("GAME BOY ADVANCE");
  launcher_consoles_state(m_.get())->cap_bios = true;
  m_->view = kViewSettings;
  frames();
  EXPECT_NE(views_item_find("Retail GBA BIOS required"), nullptr);
  EXPECT_EQ(views_item_find("Clear"), nullptr);
  EXPECT_EQ(views_item_find("Use OpenBIOS"), nullptr);
  std::strcpy(m_->settings.BiosPath, "/bios/gba_bios.bin");
  frames();
  EXPECT_FALSE(item("Clear").disabled);
  EXPECT_EQ(views_item_find("Use OpenBIOS"), nullptr);
}

TEST_F(CfgView, SolarPanelEditsThePostalCode) {
  use("GAME BOY ADVANCE");
  m_->cap_solar = true;
  m_->settings.SolarSource = 0;
  m_->settings.SolarZip[0] = 0;
  m_->settings.SolarCountry[0] = 0;
  m_->view = kViewSettings;
  ImGui::GetIO().DisplaySize = ImVec2(1100, 1800);
  frames();
  EXPECT_NE(views_item_find("(not set \xE2\x80\x94 sensor stays dark)"), nullptr);
  EXPECT_NE(views_item_find("us"), nullptr);
  EXPECT_NE(views_item_find("##solarfullsun"), nullptr);
  EXPECT_EQ(views_item_find("##solarlevel"), nullptr);
  click("Edit");
  frames();
  ASSERT_NE(views_item_find("##solarzip"), nullptr);
  click("##solarzip");
  ImGui::GetIO().AddInputCharactersUTF8(" 12345 ");
  frame();
  press(40);
  frames();
  EXPECT_STREQ(m_->settings.SolarZip, "12345") << "stored without the blanks around it";
  EXPECT_EQ(views_item_find("##solarzip"), nullptr) << "editing ended";
  EXPECT_NE(views_item_find("12345"), nullptr);
  // Cancel leaves the country as it was.
  click("Edit##cc");
  frames();
  ASSERT_NE(views_item_find("##solarcc"), nullptr);
  click("##solarcc");
  ImGui::GetIO().AddInputCharactersUTF8("de");
  frame();
  click("Cancel##cc");
  frames();
  EXPECT_STREQ(m_->settings.SolarCountry, "");
  EXPECT_EQ(views_item_find("##solarcc"), nullptr);
  // The fixed source shows the level slider instead of the live rows.
  click("Fixed");
  frames();
  EXPECT_EQ(m_->settings.SolarSource, 1);
  EXPECT_NE(views_item_find("##solarlevel"), nullptr);
  EXPECT_EQ(views_item_find("Edit"), nullptr);
}

TEST_F(CfgView, AudioOutputDeviceRow) {
  use("SUPER NINTENDO");
  m_->view = kViewSettings;
  frames();
  EXPECT_EQ(views_item_find("##audiodev"), nullptr);
  static const char* const kDevices[] = {"Speakers", "", "HDMI"};
  m_->audio_devices = kDevices;
  m_->audio_device_count = 3;
  frames();
  EXPECT_NE(views_item_find("##audiodev"), nullptr);
}

}  // namespace

namespace {

TEST_F(CfgView, DeadzoneSliderClampsTypedValues) {
  use("SUPER NINTENDO");
  m_->settings.Source[0] = 0;  // a source that reads the controller
  m_->settings.Deadzone[0] = 40;
  frames();
  // Ctrl+click turns the slider into a text field; 70 is past its 0..50 range.
  ImGuiIO& io = ImGui::GetIO();
  io.KeyCtrl = true;
  click("##dz");
  io.KeyCtrl = false;
  frame();
  io.AddInputCharactersUTF8("70");  // the field starts with its text selected
  frame();
  press(40);
  frames();
  EXPECT_EQ(m_->settings.Deadzone[0], 50);
  // A value past 50 widens the range to 100.
  m_->settings.Deadzone[0] = 60;
  frames();
  EXPECT_EQ(m_->settings.Deadzone[0], 60);
}

}  // namespace

namespace {

TEST_F(CfgView, InputPanelTogglesTheMultitap) {
  use("PLAYSTATION", 4);
  m_->view = kViewSettings;
  ImGui::GetIO().DisplaySize = ImVec2(1100, 1800);
  frames();
  ASSERT_NE(views_item_find("Multitap"), nullptr);
  bool before = launcher_model_multitap_enabled(m_.get());
  click("Multitap");
  EXPECT_NE(launcher_model_multitap_enabled(m_.get()), before);
  frames();
  click("Multitap");
  EXPECT_EQ(launcher_model_multitap_enabled(m_.get()), before);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- display panel

TEST_F(CfgView, CompactDisplayPanelShowsOnlyItsRows) {
  use("SUPER NINTENDO");
  static const char* const kAspects[] = {"4:3", "8:7", "1:1"};
  m_->aspect_labels = kAspects;
  m_->aspect_label_count = 3;
  m_->view = kViewSettings;
  m_->settings.WindowScale = 0;
  frames();
  for (const char* id : {"##window_scale", "##fullscreen", "aspect_ratio", "##filter"})
    EXPECT_NE(views_item_find(id), nullptr) << id;
  for (const char* id : {"window_size", "##renderer", "##vsync", "##vsync_mode", "##scanlines", "screen_layout",
                         "##intscale", "##run_ahead", "HD texture pack"})
    EXPECT_EQ(views_item_find(id), nullptr) << id;
  EXPECT_LT(item("##window_scale").y0, item("##fullscreen").y0);
  EXPECT_LT(item("##fullscreen").y0, item("aspect_ratio").y0);
  EXPECT_LT(item("aspect_ratio").y0, item("##filter").y0);
  EXPECT_EQ(m_->settings.WindowScale, 1) << "a scale below 1 is stored back as 1";
  m_->settings.WindowScale = 8;
  frame();
  EXPECT_EQ(m_->settings.WindowScale, 6);
  // Adaptive VSync shows the compact box checked; clicking it turns it off.
  m_->cap_vsync = true;
  m_->settings.VSync = 3;
  frames();
  click("##vsync");
  EXPECT_EQ(m_->settings.VSync, 2);
}

TEST_F(CfgView, FullDisplayPanelRows) {
  use("SUPER NINTENDO");
  m_->view = kViewSettings;
  ImGui::GetIO().DisplaySize = ImVec2(1100, 1800);
  m_->cap_fmv_filter = m_->cap_antialiasing = m_->cap_scanlines = m_->cap_rewind = true;
  m_->cap_vsync = m_->cap_hd_pack = true;
  m_->settings.AntiAliasing = 0;
  m_->settings.Scanlines = 0;
  m_->settings.RewindEnabled = 0;
  frames();
  // Antialiasing off: the FMV filter is a disabled "Nearest".
  ASSERT_NE(views_item_find("Nearest"), nullptr);
  EXPECT_TRUE(item("Nearest").disabled);
  EXPECT_EQ(views_item_find("fmv_filter"), nullptr);
  // The full layout's VSync is the three-way combo; HD textures has no browse.
  EXPECT_NE(views_item_find("##vsync_mode"), nullptr);
  EXPECT_EQ(views_item_find("##vsync"), nullptr);
  EXPECT_NE(views_item_find("HD textures"), nullptr);
  EXPECT_EQ(views_item_find("HD texture pack"), nullptr);
  // Scanline strength only while scanlines are on; rewind rows disabled while off.
  EXPECT_EQ(views_item_find("##scanline_strength"), nullptr);
  EXPECT_TRUE(item("Rewind buffer").disabled);
  click("##scanlines");
  frames();
  EXPECT_NE(m_->settings.Scanlines, 0);
  EXPECT_NE(views_item_find("##scanline_strength"), nullptr);
  m_->settings.AntiAliasing = 4;
  frames();
  EXPECT_EQ(views_item_find("Nearest"), nullptr);
  EXPECT_NE(views_item_find("fmv_filter"), nullptr);
}

// ---------------------------------------------------------------- game panel and footer

TEST_F(CfgView, GamePanelOffersTheMsu1PatchAndSkipsIt) {
  use("SUPER NINTENDO");
  m_->view = kViewDashboard;
  ImGui::GetIO().DisplaySize = ImVec2(1100, 1400);
  m_->msu1_patch_offered = true;
  frames();
  ASSERT_NE(views_item_find("Patch ROM"), nullptr);
  ASSERT_NE(views_item_find("Skip (Play Unpatched)"), nullptr);
  EXPECT_LT(item("Patch ROM").y0, item("Skip (Play Unpatched)").y0);
  EXPECT_GT(item("Patch ROM").y0, item("browse").y1);
  click("Skip (Play Unpatched)");
  frames();
  EXPECT_FALSE(m_->msu1_patch_offered);
  EXPECT_EQ(views_item_find("Patch ROM"), nullptr);
}

TEST_F(CfgView, SaveRowShowsTheFileAndItsButtons) {
  use("SUPER NINTENDO");
  m_->view = kViewDashboard;
  std::string save = path("Glimmerfen.srm");
  m_->has_save_path = true;
  m_->save_path = save.c_str();
  frames();
  EXPECT_TRUE(item("Clear").disabled) << "no save yet";
  std::ofstream(save) << std::string(8192, '\0');
  frames();
  EXPECT_FALSE(item("Clear").disabled);
  // The name stands on the button row.
  EXPECT_LT(item("save_name").y0, item("Clear").y1);
  EXPECT_GT(item("save_name").y1, item("Clear").y0);
  // A reason too long for the row (the 400-unit column) follows below it
  // in full, within the panel.
  std::filesystem::remove(save);
  testkit::make_special(save, testkit::Special::kSymlinkLoop);
  frames();
  const std::string reason = "save_problem: cannot be read (Too many levels of symbolic links)";
  ASSERT_NE(views_item_find(reason.c_str()), nullptr) << "the reason is cut";
  EXPECT_GT(item(reason.c_str()).y0, item("Clear").y0);
  EXPECT_LE(item(reason.c_str()).x1, item("Clear").x1 + 1) << "wider than the panel";
  // The row points to it rather than show it cut.
  EXPECT_NE(views_item_find("save_row: see below"), nullptr);
  for (const ViewsItem& it : views_item_log())
    if (it.label.rfind("save_row: ", 0) == 0) {
      EXPECT_EQ(it.label.find("\xE2\x80\xA6"), std::string::npos) << it.label;
      EXPECT_EQ(it.label.find("..."), std::string::npos) << it.label;
    }
}

// Without a desktop picker the game panel has one Browse button, which
// opens the built-in browser, and a line that says so.
TEST_F(CfgView, OneBrowseButtonWithoutADesktopPicker) {
  launcher_picker_set_program_for_tests("");
  use("SUPER NINTENDO");
  m_->view = kViewDashboard;
  frames();
  int browse = 0;
  for (const ViewsItem& it : views_item_log()) browse += it.label.rfind("browse", 0) == 0;
  EXPECT_EQ(browse, 1);
  EXPECT_NE(views_item_find("picker_note"), nullptr);
  click("browse");
  frames();
  EXPECT_TRUE(g_picker.open) << "Browse did not open the built-in browser";
  builtin_picker_finish(nullptr);
  launcher_picker_set_program_for_tests(nullptr);
}

// The dead zone row shows only for a source that reads a controller.
TEST_F(CfgView, DeadzoneOnlyForAControllerSource) {
  struct {
    int source;
    bool shown;
  } cases[] = {{1, false}, {0, true}, {2, true}};
  for (auto& c : cases) {
    use("SUPER NINTENDO");
    m_->settings.Source[0] = c.source;
    frames();
    EXPECT_EQ(views_item_find("##dz") != nullptr, c.shown) << "source " << c.source;
    EXPECT_NE(views_item_find("##csrc"), nullptr);
  }
}

// A narrow window (640 x 480) cuts no caption of the Controller page: the
// source box fits "Keyboard + controller", the profile buttons that do
// not fit the row go to the next line, and a capture button's waiting
// caption fits inside it.
TEST_F(CfgView, NarrowWindowCutsNoCaption) {
  use("SUPER NINTENDO");
  m_->source_zero_label = "Keyboard + controller";  // as the program's descriptor names it
  m_->settings.Source[0] = 0;
  ImGui::GetIO().DisplaySize = ImVec2(640, 480);
  launcher_model_begin_capture(m_.get(), 4);
  frames(4);
  ASSERT_STREQ(launcher_model_player_src_label(m_.get(), 0), "Keyboard + controller");
  const ImGuiStyle& st = ImGui::GetStyle();
  const ViewsItem& src = item("##csrc");
  EXPECT_GE(src.x1 - src.x0, ImGui::CalcTextSize("Keyboard + controller").x + 2 * st.FramePadding.x +
                                 ImGui::GetFrameHeight() - 0.5f)
      << "the source box cuts its caption";
  ImGuiWindow* section = nullptr;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (w->Active && std::string(w->Name).find("/cfg_src_") != std::string::npos) section = w;
  ASSERT_NE(section, nullptr);
  float right = section->Pos.x + section->Size.x;
  for (const char* b : {"Save Profile", "Rename", "Delete Profile"}) EXPECT_LE(item(b).x1, right) << b << " is cut";
  bool waiting = false;
  for (const ViewsItem& it : views_item_log())
    if (it.label.rfind("[ ", 0) == 0) {
      waiting = true;
      EXPECT_LE(ImGui::CalcTextSize(it.label.c_str()).x + 2 * st.FramePadding.x, it.x1 - it.x0 + 0.5f)
          << it.label << " runs past its button";
    }
  EXPECT_TRUE(waiting) << "no waiting caption drawn";
}

// Clear asks first; each clear keeps its own backup and says where it went,
// so clearing, playing and clearing again loses nothing.
TEST_F(CfgView, ClearAsksFirstAndKeepsEveryBackup) {
  use("SUPER NINTENDO");
  m_->view = kViewDashboard;
  std::string save = path("Glimmerfen.srm");
  m_->has_save_path = true;
  m_->save_path = save.c_str();
  tmp_.write("Glimmerfen.srm", std::string("first"));
  frames();
  click("Clear");
  frames();
  EXPECT_EQ(testkit::read_text(save), "first") << "one click cleared the save";
  ASSERT_NE(views_item_find("clear_save_modal"), nullptr);
  click("clear_save_cancel");
  frames();
  EXPECT_EQ(views_item_find("clear_save_modal"), nullptr);
  EXPECT_EQ(testkit::read_text(save), "first");
  EXPECT_FALSE(std::filesystem::exists(save + ".bak"));
  for (const char* content : {"first", "second"}) {
    tmp_.write("Glimmerfen.srm", std::string(content));
    frames();
    click("Clear");
    frames();
    click("Clear Save");
    frames();
    EXPECT_FALSE(std::filesystem::exists(save)) << content;
  }
  EXPECT_EQ(testkit::read_text(save + ".bak"), "first") << "the older backup was overwritten";
  EXPECT_EQ(testkit::read_text(save + ".bak.2"), "second");
  EXPECT_EQ(std::string(m_->status_text), "Save cleared. The old save is kept as " + save + ".bak.2.");
  // With every backup name taken the save stays, and the line says why.
  for (int n = 3; n <= kSaveBackupsKept; ++n) tmp_.write("Glimmerfen.srm.bak." + std::to_string(n), std::string("x"));
  tmp_.write("Glimmerfen.srm", std::string("third"));
  EXPECT_FALSE(launcher_model_clear_sram(m_.get()));
  EXPECT_EQ(testkit::read_text(save), "third");
  EXPECT_EQ(std::string(m_->status_text),
            "The save was kept: its 99 backups (Glimmerfen.srm.bak ...) are all in place; move some away first.");
}

struct PlayMods {
  int result = 0, calls = 0;
  std::string rom;
  RecompLauncherCModCallbacks table{};
  PlayMods() {
    table.user_data = this;
    table.apply_for_play = [](void* u, const char* rom) {
      PlayMods* p = static_cast<PlayMods*>(u);
      ++p->calls;
      p->rom = rom ? rom : "";
      return p->result;
    };
    table.last_error = [](void*) { return "voxel: manifest refused"; };
  }
};

TEST_F(CfgView, PlayRunsTheModsHookAndKeepsTheLauncherOpenOnRefusal) {
  use("SUPER NINTENDO");
  m_->view = kViewDashboard;
  m_->rom_chosen = true;
  std::strcpy(m_->rom_path, "/roms/Glimmerfen.sfc");
  std::strcpy(m_->rom_size_text, "4 MB");
  PlayMods mods;
  mods_table(m_.get()) = &mods.table;
  frames();
  ASSERT_FALSE(item("##play").disabled);
  click("##play");
  EXPECT_EQ(mods.calls, 1);
  EXPECT_EQ(mods.rom, launcher_model_effective_rom_path(m_.get()));
  EXPECT_EQ(m_->exit_action, 0);
  EXPECT_STREQ(mods_status(m_.get()), "voxel: manifest refused");
  mods.result = 1;
  click("##play");
  EXPECT_EQ(m_->exit_action, 1);
}

TEST_F(CfgView, PlayRaisesTheBiosPromptInsteadOfStarting) {
  use("SUPER NINTENDO");
  m_->view = kViewDashboard;
  m_->rom_chosen = true;
  std::strcpy(m_->rom_path, "/g/game.sfc");
  std::strcpy(m_->rom_size_text, "4 MB");
  launcher_consoles_state(m_.get())->cap_bios = true;
  launcher_consoles_state(m_.get())->bios_ok = false;
  std::strcpy(m_->settings.BiosPath, "/bios/retail.bin");
  frames();
  ASSERT_FALSE(item("##play").disabled) << "a blocking BIOS keeps PLAY clickable";
  click("##play");
  EXPECT_EQ(m_->exit_action, 0);
  EXPECT_TRUE(launcher_consoles_state(m_.get())->bios_play_prompt_open);
  frames();
  EXPECT_TRUE(window_open("BIOS not ready to Play"));
  ASSERT_NE(views_item_find("Generate & rebuild"), nullptr);
  EXPECT_TRUE(item("Generate & rebuild").disabled) << "no host build tree";
  // A preparation with progress alone is a host build tree too.
  launcher_consoles_state(m_.get())->prepare_disc_progress = [](const char*, char*, size_t, char*, size_t,
                                                                LauncherProgressFn, void*) { return false; };
  frames();
  EXPECT_FALSE(item("Generate & rebuild").disabled);
  click("Use OpenBIOS");
  EXPECT_FALSE(launcher_consoles_state(m_.get())->bios_play_prompt_open);
}

// ---------------------------------------------------------------- player cards

// The keyboard reaches PLAY and the pages' way back: Enter, the keypad's
// Enter and Space press PLAY where its focus ring is, as a click does (and
// only with a ROM that can start); Escape on the Settings and Controller
// pages goes back to the dashboard, but not while a key capture or Auto Map
// takes it.
TEST_F(CfgView, KeyboardPressesPlayAndEscapeGoesBack) {
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  io.KeyMap[ImGuiKey_KeyPadEnter] = 88;
  io.KeyMap[ImGuiKey_Space] = 44;
  for (int key : {40, 88, 44}) {
    use("SUPER NINTENDO");
    m_->view = kViewDashboard;
    frames();
    press(key);
    EXPECT_EQ(m_->exit_action, 0) << key << ": no ROM chosen, PLAY is off";
    m_->rom_chosen = true;
    std::strcpy(m_->rom_path, "/roms/Glimmerfen.sfc");
    std::strcpy(m_->rom_size_text, "4 MB");
    frames();
    ASSERT_FALSE(item("##play").disabled);
    press(key);
    EXPECT_EQ(m_->exit_action, 1) << "key " << key;
  }
  for (int view : {kViewSettings, kViewController}) {
    use("SUPER NINTENDO");
    m_->view = view;
    frames();
    press(41);
    EXPECT_EQ(m_->view, kViewDashboard) << view;
  }
  use("SUPER NINTENDO");
  frames();
  s_automap_i = 0;
  s_automap_player = 0;
  press(41);
  EXPECT_EQ(m_->view, kViewController) << "Escape stops Auto Map first";
  EXPECT_EQ(s_automap_i, -1);
  press(41);
  EXPECT_EQ(m_->view, kViewDashboard);
}

// A window scale the display cannot hold is named on the Settings page with
// the scale the game window opens at instead.
TEST_F(CfgView, SettingsSayWhenTheScaleDoesNotFit) {
  ::setenv("LNG_FORCE_USABLE_BOUNDS", "1280x800", 1);
  use("SUPER NINTENDO");
  m_->view = kViewSettings;
  m_->settings.WindowScale = 6;
  frames();
  EXPECT_NE(views_item_find("6x does not fit this display: the game window opens at 3x."), nullptr);
  m_->settings.WindowScale = 3;
  frames();
  EXPECT_EQ(views_item_find("6x does not fit this display: the game window opens at 3x."), nullptr);
  EXPECT_EQ(views_item_find("3x does not fit this display: the game window opens at 3x."), nullptr);
  ::unsetenv("LNG_FORCE_USABLE_BOUNDS");
}

// The game window's second keys stand beside player 1's keys where they
// apply: with the default keys only W (Up) and D (Right) are free; S and A
// press X and Y. Moving Y off A gives A back to Left; player 2 has none.
TEST_F(CfgView, ControllerPageShowsTheSecondKeysThatApply) {
  lantrel_keybinds_reset_player(1);  // the default keys, whatever ran before
  use("SUPER NINTENDO");
  frames();
  EXPECT_NE(views_item_find("or W"), nullptr);
  EXPECT_NE(views_item_find("or D"), nullptr);
  for (const char* no : {"or S", "or A", "or Space", "or Z", "or X", "or C", "or Right Shift"})
    EXPECT_EQ(views_item_find(no), nullptr) << no;
  int y = -1;
  for (int b = 0; b < 12; ++b)
    if (std::strcmp(launcher_button_name(b), "Y") == 0) y = b;
  ASSERT_GE(y, 0);
  launcher_binds_set_button(m_.get(), 1, y, SDL_SCANCODE_K);
  frames();
  EXPECT_NE(views_item_find("or A"), nullptr);
  m_->config_player = 1;
  frames();
  EXPECT_EQ(views_item_find("or W"), nullptr) << "player 2";
  lantrel_keybinds_reset_player(1);
}

TEST_F(CfgView, PadModeButtonsOnThePlayerCard) {
  use("SUPER NINTENDO", 1);
  m_->view = kViewDashboard;
  m_->cap_pad_modes = m_->cap_pad_mode_list = true;
  m_->settings.Source[0] = 1;
  frames();
  // A keyboard player without the profile's own list: Analog is not offered.
  ASSERT_NE(views_item_find("Analog"), nullptr);
  EXPECT_TRUE(item("Analog").disabled);
  EXPECT_FALSE(item("D-Pad").disabled);
  EXPECT_FLOAT_EQ(item("Analog").y0, item("D-Pad").y0);
  click("D-Pad");
  EXPECT_EQ(m_->settings.PadMode[0], 2);
  m_->cap_pad_mode_list = false;
  frames();
  EXPECT_EQ(views_item_find("D-Pad"), nullptr);
}

}  // namespace

namespace {

TEST_F(CfgView, HeadingReservesItsTravelAndTheStandardSpacing) {
  use("SUPER NINTENDO");
  ImGui::NewFrame();
  ImGui::Begin("probe");
  const float h = ImGui::GetTextLineHeight(), sy = ImGui::GetStyle().ItemSpacing.y;
  float y0 = ImGui::GetCursorPosY();
  eyebrow_tracked("", theme_);
  EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 10.0f) << "an empty heading is the bar and its gap";
  EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, h);
  EXPECT_FLOAT_EQ(ImGui::GetCursorPosY() - y0, h + sy + sy) << "line, item spacing, standard spacing";
  eyebrow_tracked("AB", theme_);
  float ab = ImGui::CalcTextSize("A").x + ImGui::CalcTextSize("B").x + 2 * 2.2f;
  EXPECT_NEAR(ImGui::GetItemRectSize().x, 10.0f + ab, 0.01f);
  ImGui::End();
  ImGui::Render();
}

}  // namespace

namespace {

// ---------------------------------------------------------------- other consoles' dashboard panels

TEST(DashboardPanels, MemoryCardLayout) {
  struct {
    float avail;
    int per_row;
    float width;
  } cases[] = {{620, 2, 300}, {600, 1, 300}, {500, 1, 300}, {250, 1, 250}};
  for (const auto& c : cases) {
    int n;
    float w;
    memcard_card_layout(c.avail, 8, 2, &n, &w);
    EXPECT_EQ(n, c.per_row) << c.avail;
    EXPECT_FLOAT_EQ(w, c.width) << c.avail;
  }
}

TEST_F(CfgView, MemoryCardSlotsOnThePlayStationDashboard) {
  use("PLAYSTATION");
  m_->view = kViewDashboard;
  std::strcpy(m_->settings.MemcardPath[1], "/cards/slot2/");
  m_->settings.MemcardEnabled[0] = 0;
  m_->settings.MemcardEnabled[1] = -1;
  frames();
  EXPECT_TRUE(shown("mcp0"));
  EXPECT_TRUE(shown("mcp1"));
  EXPECT_NE(views_item_find("Memory Card 1"), nullptr);
  EXPECT_NE(views_item_find("Memory Card 2"), nullptr) << "a path ending in a separator";
  // Toggling the second card's switch turns it on.
  const ViewsItem& en = item("Enabled");
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2((en.x0 + en.x1) / 2, (en.y0 + en.y1) / 2);
  frame();
  io.MouseDown[0] = true;
  frame();
  io.MouseDown[0] = false;
  frame();
  EXPECT_GE(m_->settings.MemcardEnabled[1], 0);
}

TEST_F(CfgView, TransferPakCardsOnTheN64Dashboard) {
  use("NINTENDO 64", 2);
  m_->view = kViewDashboard;
  frames();
  EXPECT_FALSE(shown("pak0")) << "no Transfer Pak on: no card";
  launcher_model_toggle_tpak(m_.get(), 0);
  frames();
  EXPECT_TRUE(shown("pak0"));
  EXPECT_NE(views_item_find("No cartridge"), nullptr);
  launcher_model_set_tpak_rom(m_.get(), 0, "/gb/red.gb");
  frames();
  EXPECT_NE(views_item_find("No save data"), nullptr);
  EXPECT_NE(views_item_find("Default (runtime chooses)"), nullptr);
  // Remove on an automatic switch keeps the empty pak inserted.
  m_->settings.TpakEnabled[0] = 0;
  const ViewsItem& rm = item("Remove");
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2((rm.x0 + rm.x1) / 2, (rm.y0 + rm.y1) / 2);
  frame();
  io.MouseDown[0] = true;
  frame();
  io.MouseDown[0] = false;
  frames();
  EXPECT_STREQ(m_->settings.TpakRomPath[0], "");
  EXPECT_TRUE(launcher_model_tpak_enabled(m_.get(), 0));
  EXPECT_NE(views_item_find("No cartridge"), nullptr);
}

TEST_F(CfgView, IdentityPanelEditsTheNickname) {
  use("NINTENDO DS", 1);
  m_->view = kViewDashboard;
  m_->cap_identity = true;
  m_->identity_text = "Shown to other players.";
  frames();
  EXPECT_TRUE(shown("identity"));
  EXPECT_NE(views_item_find("##identity_name"), nullptr);
}

}  // namespace

namespace {

bool quick_job(const char*, char* result, size_t rs, char*, size_t, LauncherProgressFn, void*) {
  std::snprintf(result, rs, "/out/x");
  return true;
}

// The optimise confirmation starts the host's job; the progress dialog
// shows it while it runs, and the poll ends it.
TEST_F(CfgView, OptimiseDialogStartsTheJobAndShowsItsProgress) {
  use("PLAYSTATION");
  m_->view = kViewDashboard;
  m_->pgo_optimize = quick_job;
  m_->rom_chosen = true;
  std::strcpy(m_->rom_path, "/g/disc.cue");
  launcher_model_request_pgo_optimize(m_.get());
  frames();
  const ViewsItem& go = item("Start training");
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2((go.x0 + go.x1) / 2, (go.y0 + go.y1) / 2);
  frame();
  io.MouseDown[0] = true;
  frame();
  io.MouseDown[0] = false;
  frame();
  ASSERT_TRUE(m_->job_busy);
  frames();
  EXPECT_TRUE(window_open("Optimize FMV Playback###job_progress"));
  for (int i = 0; i < 2000 && m_->job_busy; ++i) {
    launcher_model_poll_prepare_disc(m_.get());
    if (m_->job_busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  launcher_prep_wait_and_release();
  frames();
  EXPECT_FALSE(window_open("Optimize FMV Playback###job_progress"));
  EXPECT_STREQ(m_->job_text, "FMV optimize complete.");
}

}  // namespace

namespace {

TEST(VerdictBlock, LineTextAndIconByVerdict) {
  launcher_consoles_register();  // the module keeping the disc identity
  LauncherModel m{};
  int icon = -1;
  EXPECT_STREQ(verdict_line_text(&m, &icon), "No disc selected");
  EXPECT_EQ(icon, 3);
  m.rom_chosen = true;
  struct {
    int verdict, icon;
    const char* text;
  } cases[] = {{1, 0, "Disc verified"},
               {2, 1, "Disc verified (warnings)"},
               {3, 2, "Disc verification failed"},
               {0, 3, "Disc not recognized"},
               {7, 3, "Disc not recognized"}};
  for (const auto& c : cases) {
    launcher_consoles_state(&m)->disc_identity.verdict = c.verdict;
    EXPECT_STREQ(verdict_line_text(&m, &icon), c.text) << c.verdict;
    EXPECT_EQ(icon, c.icon) << c.verdict;
  }
}

TEST_F(CfgView, DiscGamePanelShowsTheVerdictAndTheDiscSelector) {
  std::string cue1 = tmp_.write("g1.cue", std::string("x")).string(), cue2 = tmp_.write("g2.cue", std::string("x")).string();
  static LauncherDiscEntry set[2];
  set[0] = {1, "Disc One", cue1.c_str()};
  set[1] = {2, nullptr, cue2.c_str()};
  d_ = desc_for("PLAYSTATION");
  d_.discs = set;
  d_.disc_count = 2;
  d_.region = "NTSC-U";
  m_ = make_model(&d_, nullptr, cue1.c_str());
  m_->view = kViewDashboard;
  frames();
  EXPECT_NE(views_item_find("Disc verified"), nullptr);
  EXPECT_NE(views_item_find("SZZZ-00000"), nullptr) << "the default identity without an identifier";
  EXPECT_NE(views_item_find("##disc_selection"), nullptr);
  launcher_model_set_rom(m_.get(), "");
  frames();
  EXPECT_NE(views_item_find("No disc selected"), nullptr);
}

// An identifier's record reaches the checklist: the SBI row by its state,
// and with netplay the Tracks row and the layout note; the same note is what
// Host Lobby and the Create Lobby tooltip say.
struct IdentifierRecord {
  int32_t netplay_ready, sbi_state, track_count;
  const char* note;
};
IdentifierRecord g_identified;
bool identify_for_test(const char*, void* out) {
  unsigned char* r = static_cast<unsigned char*>(out);
  std::memcpy(r, "SLUS-01234", 10);
  std::memcpy(r + 16, "NTSC-U", 6);
  int32_t one = 1;
  std::memcpy(r + 24, &one, 4);
  std::memcpy(r + 28, &one, 4);
  std::memcpy(r + 36, &g_identified.netplay_ready, 4);
  std::memcpy(r + 40, "Lantern Road", 12);
  std::memcpy(r + 105, "the detail text", 15);
  std::memcpy(r + 272, &g_identified.sbi_state, 4);
  std::memcpy(r + 276, &g_identified.track_count, 4);
  if (g_identified.note) std::memcpy(r + 280, g_identified.note, std::strlen(g_identified.note));
  return true;
}

TEST_F(CfgView, VerdictChecklistShowsSbiTracksAndTheLayoutNote) {
  std::string cue = tmp_.write("g.cue", std::string("x")).string();
  d_ = desc_for("PLAYSTATION");
  d_.disc_identify = identify_for_test;
  struct Case {
    IdentifierRecord rec;
    bool netplay;
    const char* sbi;     // the SBI row's value
    const char* tracks;  // the Tracks row's value, null: no row
    bool note_shown;
    const char* disc_note;
  } cases[] = {
      {{0, 1, 7, "Track 2 is missing from the .cue sheet."}, true, "Missing", "7", true,
       "Track 2 is missing from the .cue sheet."},
      {{1, 2, 3, nullptr}, true, "OK", "3", false, ""},
      {{0, 0, 0, "No audio tracks found."}, true, "N/A", "\xE2\x80\x94", true, "No audio tracks found."},
      {{0, 0, 0, nullptr}, true, "N/A", nullptr, false, "the detail text"},
      {{0, 1, 7, "Track 2 is missing from the .cue sheet."}, false, "Missing", nullptr, false, ""},
  };
  for (const Case& c : cases) {
    g_identified = c.rec;
    m_ = make_model(&d_, nullptr, cue.c_str());
    np_state(m_.get()).cap_netplay = c.netplay;
    m_->view = kViewDashboard;
    frames();
    std::string what = c.sbi + std::string(" ") + (c.tracks ? c.tracks : "-");
    EXPECT_NE(views_item_find("SLUS-01234"), nullptr) << what;
    EXPECT_NE(views_item_find(c.sbi), nullptr) << what;
    if (c.tracks) {
      ASSERT_NE(views_item_find(c.tracks), nullptr) << what;
      EXPECT_GT(item(c.tracks).y0, item(c.sbi).y0) << "Tracks comes after the SBI row";
    } else {
      EXPECT_EQ(views_item_find("7"), nullptr) << what;
    }
    EXPECT_EQ(views_item_find("layout_note") != nullptr, c.note_shown) << what;
    EXPECT_STREQ(np_disc_note(m_.get()), c.disc_note) << what;
  }
  g_identified = {};
}

}  // namespace
