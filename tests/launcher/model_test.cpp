// Launcher model set-up, profile choice, theme choice and the settings-row
// operations.
#include <cstring>

#include "launcher/consoles/consoles_module.h"
#include "launcher/consoles/consoles_state.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_theme.h"
#include "tests/launcher/launcher_fixture.h"

namespace {

using lt::InTempDir;

// Adds nothing to the fixture. It groups the set-up tests, and relative names such as "good.mcd"
// still resolve inside the temporary folder.
class ModelInit : public InTempDir {};

// The descriptor's count is used up to the profile's limit, and 0 means the descriptor gives none.
// SNES turns 0 into its own 2, cuts 9 to 2 and keeps 1, while Game Boy cuts 4 to 1.
TEST_F(ModelInit, PlayerCountFollowsDescriptorThenProfileLimit) {
  struct Case {
    const char* label;
    int players;
    int expected;
  } cases[] = {{"SUPER NINTENDO", 0, 2}, {"SUPER NINTENDO", 9, 2}, {"GAME BOY", 4, 1},
               {"NINTENDO 64", 9, 4},    {"PLAYSTATION", 9, 8},    {"SUPER NINTENDO", 1, 1}};
  for (const Case& c : cases) {
    LauncherGameDesc d = lt::snes_desc();
    d.console_label = c.label;
    d.players = c.players;
    // The temporary model lives until the whole expression is evaluated, so its field can be read
    // without naming it. The label and count after it tell which row failed.
    EXPECT_EQ(make_model(&d)->players, c.expected) << c.label << " " << c.players;
  }
}

// The host's notice (settings that cannot be saved) is the status line the
// dashboard shows from the first frame.
TEST_F(ModelInit, SettingsNoticeIsTheFirstStatusLine) {
  LauncherGameDesc d = lt::snes_desc();
  d.settings_notice = "Settings and saves cannot be kept.";
  EXPECT_STREQ(make_model(&d)->status_text, "Settings and saves cannot be kept.");
  // Without a notice the status line must be the empty string, since the comparison would tell a
  // null pointer from "".
  d.settings_notice = nullptr;
  EXPECT_STREQ(make_model(&d)->status_text, "");
}

// The label is compared first, ignoring case. A label that matches no profile falls back to
// PlayStation if the descriptor sets bios, and to SNES otherwise.
TEST_F(ModelInit, ProfileByLabelIgnoringCaseWithPlayStationFallback) {
  LauncherGameDesc d = lt::snes_desc();
  d.console_label = "Super Nintendo";
  EXPECT_EQ(make_model(&d)->profile, &kSystemProfileSnes);
  d.console_label = "psx";
  EXPECT_EQ(make_model(&d)->profile, &kSystemProfileSnes);
  // The label is still "psx", so only the bios flag moves the result from SNES to PlayStation.
  d.bios = 1;
  EXPECT_EQ(make_model(&d)->profile, &kSystemProfilePsx);
  // bios stays 1 here, which shows that a label with a profile of its own wins over the bios
  // fallback.
  d.console_label = "genesis";
  EXPECT_EQ(make_model(&d)->profile, &kSystemProfileGenesis);
  EXPECT_EQ(make_model(nullptr)->profile, &kSystemProfileSnes);
}

// With no descriptor the model still has to be fully usable: the SNES player limit of 2, a
// placeholder title, "--" as the size because no ROM is chosen, keyboard labels for the first
// player and an unbound pad for the second.
TEST_F(ModelInit, NullDescriptorGivesDefaults) {
  auto m = make_model(nullptr);
  EXPECT_STREQ(m->title, "Unknown Game");
  EXPECT_STREQ(m->region, "");
  EXPECT_STREQ(m->media_kind, "ROM");
  EXPECT_EQ(m->players, 2);
  EXPECT_FALSE(m->rom_chosen);
  EXPECT_STREQ(m->rom_size_text, "--");
  EXPECT_STREQ(m->key_labels[0][0], "Up");
  EXPECT_STREQ(m->key_labels[0][10], "Enter");
  EXPECT_STREQ(m->pad_labels[1][3], "(unbound)");
}

// A value outside the offered set becomes the default, not its nearest neighbour. Interval 7 turns
// into 15 although 8 is offered, and depth 99 turns into 50. Depth and interval are mended
// separately, so {0, 30} loses only its depth.
TEST_F(ModelInit, RewindSettingsKeepOfferedValues) {
  LauncherGameDesc d = lt::snes_desc();
  struct Case {
    int depth, interval, want_depth, want_interval;
  } cases[] = {{0, 30, 50, 30}, {150, 7, 150, 15}, {200, 12, 200, 12}, {99, 0, 50, 15}};
  for (const Case& c : cases) {
    LauncherSettings s{};
    s.RewindDepth = c.depth;
    s.RewindInterval = c.interval;
    auto m = make_model(&d, &s);
    EXPECT_EQ(m->settings.RewindDepth, c.want_depth);
    EXPECT_EQ(m->settings.RewindInterval, c.want_interval);
  }
}

TEST_F(ModelInit, CapabilityNormalisations) {
  LauncherGameDesc d = lt::snes_desc();
  d.mouse = 1;
  d.deadzone_steps = 1;
  d.gyro = 1;
  LauncherSettings s{};
  // Only the first entry is set, yet both end at 50: the second deadzone follows the first.
  // Likewise 13 gives 10 in both, and -3 gives 0.
  s.Deadzone[0] = 57;
  auto m = make_model(&d, &s);
  EXPECT_EQ(m->settings.Source[0], 1);
  EXPECT_EQ(m->settings.MouseSource, 1);
  EXPECT_FLOAT_EQ(m->settings.MouseSensitivity, 0.06f);
  EXPECT_EQ(m->settings.MouseBind[2], -1);
  EXPECT_EQ(m->settings.Deadzone[0], 50);
  EXPECT_EQ(m->settings.Deadzone[1], 50);
  EXPECT_FLOAT_EQ(m->settings.GyroSensitivity, 1.0f);

  // Model set-up takes the settings as const and works on its own copy, so s still holds the raw
  // values and each case below changes just the field it names. A sensitivity of 2.0 is capped at
  // 0.5.
  s.MouseSensitivity = 2.0f;
  s.Deadzone[0] = 13;
  EXPECT_FLOAT_EQ(make_model(&d, &s)->settings.MouseSensitivity, 0.5f);
  EXPECT_EQ(make_model(&d, &s)->settings.Deadzone[1], 10);
  s.Deadzone[0] = -3;
  EXPECT_EQ(make_model(&d, &s)->settings.Deadzone[0], 0);
}

// Counting stops at the first entry without a path. Disc 2 has an empty one, so the count is 1
// even though disc 3 has a path.
TEST_F(ModelInit, DiscListCountsLeadingEntriesWithPaths) {
  LauncherDiscEntry discs[3] = {{1, "Disc 1", "a.cue"}, {2, "Disc 2", ""}, {3, "Disc 3", "c.cue"}};
  LauncherGameDesc d = lt::snes_desc();
  d.discs = discs;
  d.disc_count = 3;
  EXPECT_EQ(launcher_model_disc_count(make_model(&d).get()), 1);
}

// Without the rom_patch capability, patch settings left from an earlier run must not take effect,
// so all three fields are emptied. The netplay session bytes are cleared as well.
TEST_F(ModelInit, PatchFieldsAndNetplaySessionAreCleared) {
  LauncherGameDesc d = lt::snes_desc();
  LauncherSettings s{};
  std::strcpy(s.PatchedRomPath, "old.sfc");
  std::strcpy(s.RomPatchPath, "p.ips");
  s.RomPatchEnabled = 1;
  s.NetplaySession[5] = 7;
  auto m = make_model(&d, &s);
  EXPECT_STREQ(m->settings.PatchedRomPath, "");
  EXPECT_EQ(m->settings.RomPatchEnabled, 0);
  EXPECT_STREQ(m->settings.RomPatchPath, "");
  EXPECT_EQ(m->settings.NetplaySession[5], 0);
  // s was not altered by the first set-up and still has the switch at 1, so this model differs
  // only in having the capability, and the switch survives.
  d.rom_patch = 1;
  EXPECT_EQ(make_model(&d, &s)->settings.RomPatchEnabled, 1);
}

// Stands in for the host's card reader and goes by the path alone, so no card file has to exist.
// It fills the result as raw bytes: byte 0 marks the card as formatted, and the bytes from 8 on
// hold one state per block. These offsets must agree with the layout the module reads.
bool fake_card(const char* path, void* out) {
  uint8_t* info = static_cast<uint8_t*>(out);
  if (std::strcmp(path, "bad.mcd") == 0) return false;
  info[0] = 1;
  info[8 + 0] = 1;
  // Blocks 0 and 14 are in use, one with state 1 and the other with 3. Any such nonzero state sets
  // the block's bit, so the mask is 1 + (1 << 14) = 0x4001.
  info[8 + 14] = 3;
  return true;
}

TEST_F(ModelInit, MemoryCardsAreInspected) {
  LauncherGameDesc d = lt::snes_desc();
  d.memcard_inspect = fake_card;
  launcher_consoles_register();  // the module inspects the cards
  LauncherSettings s{};
  std::strcpy(s.MemcardPath[0], "good.mcd");
  std::strcpy(s.MemcardPath[1], "bad.mcd");
  // The two switches start differently: slot 0 is left at 0 and has to come out as 1, while -1 has
  // to come out as 0.
  s.MemcardEnabled[1] = -1;
  auto m = make_model(&d, &s);
  const LauncherConsolesState* cs = launcher_consoles_state(m.get());
  EXPECT_TRUE(cs->memcard_inspected[0]);
  EXPECT_TRUE(cs->memcard_formatted[0]);
  EXPECT_EQ(cs->memcard_mask[0], 0x4001);
  EXPECT_FALSE(cs->memcard_inspected[1]);
  EXPECT_EQ(m->settings.MemcardEnabled[0], 1);
  EXPECT_EQ(m->settings.MemcardEnabled[1], 0);
}

// Ids are matched ignoring case. Null, empty and unknown ids get the SNES theme. "GBx" still gets
// the Game Boy accent, but "n6" is not enough for the Nintendo 64 one. Scanline alpha and row
// height are the same for every row of the table.
TEST(LauncherTheme, ConsoleIdPicksTheme) {
  struct Case {
    const char* id;
    float accent_r;
    int overlay;
  } cases[] = {{nullptr, 0.604f, 1}, {"", 0.604f, 1},   {"psx", 0.180f, 0}, {"PS1", 0.180f, 0},
               {"gb", 0.545f, 0},    {"GBx", 0.545f, 0}, {"gbc", 0.859f, 0}, {"gBa", 0.463f, 0},
               {"n6", 0.604f, 1},    {"n64", 0.878f, 0}, {"NES", 0.898f, 1}, {"genesis", 0.090f, 1},
               {"nds", 0.078f, 0},   {"snes", 0.604f, 1}};
  for (const Case& c : cases) {
    LauncherTheme t;
    launcher_theme_for_console(&t, c.id);
    EXPECT_FLOAT_EQ(t.accent.r, c.accent_r) << (c.id ? c.id : "(null)");
    EXPECT_EQ(t.scanline_overlay, c.overlay) << (c.id ? c.id : "(null)");
    EXPECT_FLOAT_EQ(t.scanline.a, 0.18f);
    EXPECT_FLOAT_EQ(t.row_height, 44.0f);
  }
}

// ---- settings-row operations ----

class SettingsOps : public InTempDir {
 protected:
  // The base set-up goes first, so the working folder and the executable's folder are already the
  // temporary ones when the model is initialised.
  void SetUp() override {
    InTempDir::SetUp();
    d_ = lt::snes_desc();
    m_ = make_model(&d_);
  }
  // Gives the model's live settings, so a test can put in any starting value, even one no
  // operation would produce.
  LauncherSettings& s() { return m_->settings; }
  // Declared before the model, which was given its address, so the descriptor is destroyed after
  // it.
  LauncherGameDesc d_;
  std::unique_ptr<LauncherModel> m_;
};

// Each row sets a field, runs one operation and checks the result. The last offered value wraps to
// the first, as 1920 does to 960. Values outside the list must still lead back to an offered one:
// 32040 Hz gives 32000, width 1000 gives 1280 and supersampling 9 gives 1.
TEST_F(SettingsOps, CyclesStepAndWrap) {
  struct Case {
    // A pointer to member lets one table drive operations on different fields; it fits only fields
    // of type int32_t.
    int32_t LauncherSettings::*field;
    void (*op)(LauncherModel*);
    int from, to;
  } cases[] = {
      {&LauncherSettings::AudioFreq, launcher_model_cycle_freq, 22050, 32000},
      {&LauncherSettings::AudioFreq, launcher_model_cycle_freq, 32040, 32000},
      {&LauncherSettings::AudioFreq, launcher_model_cycle_freq, 44100, 48000},
      {&LauncherSettings::AntiAliasing, launcher_model_cycle_aa, 3, 0},
      {&LauncherSettings::AntiAliasing, launcher_model_cycle_aa, 4, 8},
      {&LauncherSettings::WindowWidth, launcher_model_cycle_window_size, 1920, 960},
      {&LauncherSettings::WindowWidth, launcher_model_cycle_window_size, 1000, 1280},
      {&LauncherSettings::Supersampling, launcher_model_cycle_supersampling, 0, 2},
      {&LauncherSettings::Supersampling, launcher_model_cycle_supersampling, 9, 1},
      {&LauncherSettings::InterpolationFps, launcher_model_cycle_interp_fps, 240, 0},
      {&LauncherSettings::InterpolationFps, launcher_model_cycle_interp_fps, 100, 90},
      {&LauncherSettings::ScreenKind, launcher_model_cycle_screen_kind, 3, 0},
      {&LauncherSettings::ScreenKind, launcher_model_cycle_screen_kind, -2, 1},
  };
  for (const Case& c : cases) {
    s().*c.field = c.from;
    c.op(m_.get());
    EXPECT_EQ(s().*c.field, c.to) << "from " << c.from;
  }
  // Cycling wraps from 6 to 1, but setting a scale directly clamps to 1..6, so 9 gives 6 and 0
  // gives 1.
  s().WindowScale = 6;
  EXPECT_EQ(launcher_model_cycle_scale(m_.get()), 1);
  launcher_model_set_scale(m_.get(), 9);
  EXPECT_EQ(s().WindowScale, 6);
  launcher_model_set_scale(m_.get(), 0);
  EXPECT_EQ(s().WindowScale, 1);
  // Cycling runs through three modes and wraps from 2 to 0, and the toggle then goes from 0 to 1.
  // The volume step is clamped, so +500 stops at 100.
  s().Fullscreen = 2;
  EXPECT_EQ(launcher_model_cycle_fullscreen(m_.get()), 0);
  EXPECT_EQ(launcher_model_toggle_fullscreen(m_.get()), 1);
  launcher_model_volume_delta(m_.get(), 500);
  EXPECT_EQ(s().Volume, 100);
}

// Labels must read well for stored values out of range too: scale 0 shows as "1x", fullscreen 7 as
// the last mode and supersampling 9 as "4x".
TEST_F(SettingsOps, Labels) {
  s().AntiAliasing = 3;
  EXPECT_STREQ(launcher_model_aa_label(m_.get()), "On");
  s().WindowWidth = 0;
  s().DisplayAspect = 2;
  // Width 0 counts as 960, and the height comes from the aspect: 960 * 9 / 21 = 411.4, shown as
  // 411. The two escapes are the UTF-8 multiplication sign, and the blank after them ends the hex
  // escape, which would otherwise take in the digits.
  EXPECT_STREQ(launcher_model_window_size_label(m_.get()), "960 \xC3\x97 411");
  s().DisplayAspect = 1;
  s().WindowWidth = 1280;
  // Aspect 1 is 16:9, so 1280 * 9 / 16 = 720.
  EXPECT_STREQ(launcher_model_window_size_label(m_.get()), "1280 \xC3\x97 720");
  s().WindowScale = 0;
  EXPECT_STREQ(launcher_model_scale_label(m_.get()), "1x");
  s().Fullscreen = 7;
  EXPECT_STREQ(launcher_model_fullscreen_label(m_.get()), "Exclusive");
  s().AudioFreq = 48000;
  EXPECT_STREQ(launcher_model_freq_label(m_.get()), "48000 Hz");
  EXPECT_STREQ(launcher_model_audio_device_label(m_.get()), "(system default)");
  s().InterpolationFps = 0;
  EXPECT_STREQ(launcher_model_interp_fps_label(m_.get()), "Display refresh");
  s().Supersampling = 9;
  EXPECT_STREQ(launcher_model_supersampling_label(m_.get()), "4x");
  // The label functions accept a null model and then give the default's text.
  EXPECT_STREQ(launcher_model_fmv_filter_label(nullptr), "Bicubic");
  EXPECT_STREQ(launcher_model_vsync_label(nullptr), "On");
  EXPECT_STREQ(launcher_model_display_layout_label(m_.get()), "Default");
  s().ScreenKind = 9;
  EXPECT_STREQ(launcher_model_screen_kind_label(m_.get()), "Trinitron");
}

// Set-up, cycling, the label and restoring defaults must agree on which intervals exist. The list
// below is one full round from 1 back to 1.
TEST_F(SettingsOps, RewindIntervalsShareOneSet) {
  m_->cap_rewind = true;
  s().RewindInterval = 1;
  const int expected[] = {4, 8, 12, 15, 30, 1};
  for (int want : expected) {
    launcher_model_cycle_rewind_interval(m_.get());
    EXPECT_EQ(s().RewindInterval, want);
    EXPECT_STREQ(launcher_model_rewind_interval_label(m_.get()), std::to_string(want).c_str());
  }
  // The label shows an unoffered interval as 15, the same value that set-up puts in its place.
  s().RewindInterval = 7;
  EXPECT_STREQ(launcher_model_rewind_interval_label(m_.get()), "15");
  // Restoring defaults keeps an offered 30 and mends a value outside the set.
  m_->has_default_settings = true;
  m_->default_settings.RewindInterval = 30;
  // Run-ahead is limited instead of reset, so 9 becomes 4.
  m_->default_settings.RunAhead = 9;
  launcher_model_restore_defaults(m_.get());
  EXPECT_EQ(s().RewindInterval, 30);
  EXPECT_EQ(s().RunAhead, 4);
  m_->default_settings.RewindInterval = 2;
  launcher_model_restore_defaults(m_.get());
  EXPECT_EQ(s().RewindInterval, 15);
}

// Each operation is tried first with its capability off, where it must change nothing, and then
// with it on. A control that is not offered can therefore never alter a saved setting.
TEST_F(SettingsOps, GatedOperationsNeedTheirCapability) {
  s().VSync = 1;
  launcher_model_cycle_vsync(m_.get());
  EXPECT_EQ(s().VSync, 1);
  m_->cap_vsync = true;
  launcher_model_cycle_vsync(m_.get());
  EXPECT_EQ(s().VSync, 2);
  EXPECT_STREQ(launcher_model_vsync_label(m_.get()), "Off");
  EXPECT_EQ(launcher_model_ws_cells_delta(m_.get(), 1), 0);  // not a Genesis profile
  s().RewindDepth = 200;
  launcher_model_cycle_rewind_depth(m_.get());
  EXPECT_EQ(s().RewindDepth, 200);
  launcher_model_toggle_scanlines(m_.get());
  EXPECT_EQ(s().Scanlines, 0);
  m_->cap_scanlines = true;
  launcher_model_toggle_scanlines(m_.get());
  // Switching scanlines on also supplies a strength of 50, as the test never sets one.
  EXPECT_EQ(s().ScanlineStrength, 50);
  m_->cap_solar = true;
  // Blanks and tabs around the text are trimmed, and text too long for the field is cut, here from
  // twenty digits to fifteen.
  launcher_model_set_solar_zip(m_.get(), "  12345 \t");
  EXPECT_STREQ(s().SolarZip, "12345");
  launcher_model_set_solar_zip(m_.get(), "12345678901234567890");
  EXPECT_STREQ(s().SolarZip, "123456789012345");
}

TEST_F(SettingsOps, AspectAndViewModeCycles) {
  // Bit n of the mask offers aspect n, so 4 offers only aspect 2. Aspect 0 stays in the cycle
  // although its bit is clear, which gives 0, 2, 0.
  m_->aspect_mask = 4;
  s().DisplayAspect = 0;
  launcher_model_cycle_aspect(m_.get());
  EXPECT_EQ(s().DisplayAspect, 2);
  launcher_model_cycle_aspect(m_.get());
  EXPECT_EQ(s().DisplayAspect, 0);

  // With neither a mask nor labels, the two capabilities decide the modes. Starting from native,
  // three steps visit them all and return.
  m_->aspect_mask = 0;
  m_->cap_widescreen = true;
  m_->cap_adaptive_view = true;
  const char* labels[] = {"16:9 fixed", "Adaptive", "Native"};
  for (const char* want : labels) {
    launcher_model_cycle_view_mode(m_.get());
    EXPECT_STREQ(launcher_model_view_mode_label(m_.get()), want);
  }
  // With the descriptor's own list the index steps through it.
  const char* own[] = {"4:3", "8:7", "1:1"};
  // The model stores only the pointer, so the array has to live for as long as the labels are
  // used. Index 2 is the last of three and wraps to 0.
  m_->aspect_labels = own;
  m_->aspect_label_count = 3;
  m_->cap_adaptive_view = false;
  s().DisplayAspect = 2;
  launcher_model_cycle_view_mode(m_.get());
  EXPECT_EQ(s().DisplayAspect, 0);
  EXPECT_STREQ(launcher_model_aspect_label(m_.get()), "4:3");
}

TEST_F(SettingsOps, RendererChoice) {
  const char* ids[] = {"gl", "vk"};
  // The second renderer has no label, so its id "vk" is shown instead.
  const char* labels[] = {"OpenGL", nullptr};
  m_->cap_renderer = true;
  m_->renderer_ids = ids;
  m_->renderer_labels = labels;
  m_->renderer_count = 2;
  // The saved id decides and the index is derived from it, so applying the settings finds "vk" at
  // index 1. The toggle then updates both.
  std::strcpy(s().Renderer, "vk");
  launcher_model_apply_renderer_settings(m_.get());
  EXPECT_EQ(s().RendererIndex, 1);
  EXPECT_STREQ(launcher_model_renderer_label(m_.get()), "vk");
  launcher_model_toggle_renderer(m_.get());
  EXPECT_STREQ(s().Renderer, "gl");
  EXPECT_STREQ(launcher_model_renderer_label(m_.get()), "OpenGL");
  // An unknown id must not leave the index outside the list; it is 0 before and after.
  launcher_model_set_renderer_id(m_.get(), "nope");
  EXPECT_EQ(s().RendererIndex, 0);
  m_->cap_shader = true;
  s().OutputMethod = 0;
  // An empty path selects no shader and leaves the output method alone. A real path sets method 2
  // and also moves the renderer from "gl" to "vk".
  launcher_model_set_shader_path(m_.get(), "");
  EXPECT_EQ(s().OutputMethod, 0);
  launcher_model_set_shader_path(m_.get(), "crt.glslp");
  EXPECT_EQ(s().OutputMethod, 2);
  EXPECT_STREQ(s().Renderer, "vk");
}

// Turning the skip option off takes effect at once, but turning it on only opens a question, and
// the setting changes when that is confirmed.
TEST_F(SettingsOps, DialogsAndViews) {
  s().SkipLauncher = 1;
  launcher_model_request_skip_toggle(m_.get());
  EXPECT_EQ(s().SkipLauncher, 0);
  EXPECT_FALSE(m_->skip_confirm_open);
  launcher_model_request_skip_toggle(m_.get());
  EXPECT_TRUE(m_->skip_confirm_open);
  launcher_model_skip_confirm(m_.get());
  EXPECT_EQ(s().SkipLauncher, 1);
  launcher_model_request_restore_defaults(m_.get());
  EXPECT_FALSE(m_->restore_defaults_open);  // no defaults snapshot
  // A view number out of range is ignored, so the first view stays.
  launcher_model_set_view(m_.get(), 10);
  EXPECT_EQ(m_->view, 0);
  launcher_model_set_view(m_.get(), 3);
  // Set while view 3 is showing, so that the switch to view 1 is what drops the pending netplay
  // listing request.
  np_state(m_.get()).np.listing_requested = true;
  launcher_model_set_view(m_.get(), 1);
  EXPECT_EQ(m_->view, 1);
  EXPECT_FALSE(np_state(m_.get()).np.listing_requested);
  // The player index is clamped to 0..7 instead of being refused, so 9 opens the last player's
  // page and -1 the first.
  launcher_model_open_config(m_.get(), 9);
  EXPECT_EQ(m_->view, 2);
  EXPECT_EQ(m_->config_player, 7);
  launcher_model_open_config(m_.get(), -1);
  EXPECT_EQ(m_->config_player, 0);
}

}  // namespace
