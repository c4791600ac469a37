// The first-run setup wizard and its progress modal drawn headless inside
// the launcher window: which step shows, what its buttons allow, and the
// progress modal's status text fitting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/consoles/consoles_state.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/setup/setup_module.h"
#include "launcher/netplay/netplay_views.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/launcher/ui/headless_gui.h"

namespace {

// Drives the launcher's dashboard through a headless ImGui context and judges the setup wizard by
// the items each frame logs and by the model's state afterwards. A test fills d_ first, calls
// use() to build the model from it, then sets fields of the model or of setup_state() by hand.
// Those later changes show only after frame() or frames() has drawn again. item() answers from the
// log of the latest frame, so a null result means that frame did not draw the item.
class Wizard : public lt::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    launcher_setup_register();
    ctx_ = lt::headless_gui_begin(&theme_);
    views_item_log_enable(true);
    d_ = lt::snes_desc();
  }
  void TearDown() override {
    views_item_log_enable(false);
    g_picker = BuiltinPickerState{};  // no browser left open for the next test
    lt::headless_gui_end(ctx_);
    InTempDir::TearDown();
  }
  void use(bool wizard, bool toolchain_step = false) {
    d_.setup_wizard = wizard;
    d_.setup_toolchain_step = toolchain_step;
    m_ = make_model(&d_);
    m_->view = kViewDashboard;
  }
  // The log is emptied before drawing, so it never mixes two frames. The balance check runs while
  // the ImGui frame is still open, ahead of Render().
  void frame() {
    views_item_log_clear();
    ImGui::NewFrame();
    draw_ui(m_.get(), &theme_, 1280);
    lt::expect_gui_balanced();
    ImGui::Render();
  }
  void frames(int n = 3) {
    for (int i = 0; i < n; ++i) frame();
  }
  // ImGui keeps a window's record after it stops being drawn, so finding the name is not enough.
  // The window counts as open only if it was active in the current frame number, which NewFrame()
  // advances.
  bool window_open(const char* name) {
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w && w->LastFrameActive == ImGui::GetCurrentContext()->FrameCount;
  }
  // Matches part of the name, so a title with an ID suffix still counts, and applies the same
  // current-frame test as window_open().
  bool wizard_open() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (ImGuiWindow* w : g.Windows)
      if (std::strstr(w->Name, "First-run setup") && w->LastFrameActive == g.FrameCount) return true;
    return false;
  }
  const ViewsItem* item(const char* label) { return views_item_find(label); }
  // The helper gets frame() to draw with, so the log may describe a newer frame after the click;
  // look items up again instead of reusing earlier results.
  void click(const char* label) {
    lt::click_logged(label, [this] { frame(); });
  }
  // Fills in what a successful choice leaves in the model, without a file on disk. The size text
  // has to look like a real size, because "--" marks a file the model could not read and keeps
  // buttons disabled.
  void choose_rom() {
    m_->rom_chosen = true;
    std::strcpy(m_->rom_path, "/games/glimmerfen.sfc");
    std::strcpy(m_->rom_size_text, "2.0 MB");
  }
  ImGuiContext* ctx_ = nullptr;
  LauncherTheme theme_{};
  LauncherGameDesc d_{};
  std::unique_ptr<LauncherModel> m_;
};

TEST(SetupConsoleKind, LabelsInOrderIgnoringCase) {
  // Order matters when a label names two consoles: "psx + snes" gives 1, not 3. "Nintendo" alone
  // decides nothing, so "Nintendo 64" stays 0 while "Super Nintendo" gives 3.
  struct Case {
    const char* label;
    int kind;
  } cases[] = {
      {nullptr, 0},          {"", 0},
      {"Sony PS1", 1},       {"sony playstation", 1},
      {"psx + snes", 1},     {"Nintendo GBA", 2},
      {"Super Nintendo", 3}, {"sUpEr NiNtEnDo Entertainment System", 3},
      {"SNES", 3},           {"Nintendo 64", 0},
      {"\xC3\x89snes", 3},  // bytes above 0x7F compare as themselves
  };
  for (const Case& c : cases) EXPECT_EQ(setup_console_kind(c.label), c.kind) << (c.label ? c.label : "(null)");
}

TEST_F(Wizard, InertWithoutSetupMode) {
  use(false);
  frames();
  EXPECT_FALSE(wizard_open());
  EXPECT_EQ(item("Continue to launcher"), nullptr);
  EXPECT_EQ(m_->exit_action, 0);
}

TEST_F(Wizard, SnesMainStepAsksForTheRomAndFinishes) {
  use(true);
  ASSERT_TRUE(setup_state(m_.get()).setup_open);  // no ROM yet
  frames();
  ASSERT_TRUE(wizard_open());
  EXPECT_EQ(item("Browse BIOS##setup"), nullptr);  // SNES needs no BIOS
  ASSERT_NE(item("Browse ROM##setup"), nullptr);
  ASSERT_NE(item("Continue to launcher"), nullptr);
  EXPECT_TRUE(item("Continue to launcher")->disabled);
  EXPECT_EQ(item("Back"), nullptr);
  choose_rom();
  frames();
  ASSERT_NE(item("Continue to launcher"), nullptr);
  EXPECT_FALSE(item("Continue to launcher")->disabled);
  click("Continue to launcher");
  EXPECT_FALSE(setup_state(m_.get()).setup_open);
  // setup_open drops with the click, but the window may still have been active in the click's last
  // frame. New frames without it are needed before wizard_open() can turn false.
  frames();
  EXPECT_FALSE(wizard_open());
}

TEST_F(Wizard, QuitKeepsTheWizardOpen) {
  use(true);
  frames();
  click("Quit");
  // Quit records an exit request in the model and does not count as finishing the setup, so
  // setup_open must stay true.
  EXPECT_EQ(m_->exit_action, 2);
  EXPECT_TRUE(setup_state(m_.get()).setup_open);
}

TEST_F(Wizard, ToolchainStepThenBackClearsTheLines) {
  use(true, true);
  setup_state(m_.get()).toolchain_ok = 0;  // the toolchain step
  setup_state(m_.get()).toolchain_found = false;
  setup_state(m_.get()).toolchain_auto_download = true;
  frames();
  ASSERT_TRUE(wizard_open());
  ASSERT_NE(item("tc_auto"), nullptr);
  EXPECT_EQ(item("Continue to launcher"), nullptr);
  EXPECT_EQ(item("tc_browse"), nullptr);  // the zip block only without download
  setup_state(m_.get()).toolchain_auto_download = false;
  frame();
  EXPECT_NE(item("tc_browse"), nullptr);
  ASSERT_NE(item("Next##tc_next"), nullptr);
  EXPECT_TRUE(item("Next##tc_next")->disabled);  // neither download nor a zip
  // The test does not create this file: a filled-in path is enough to enable Next. The content is
  // checked only on the click, as the next test shows.
  std::strcpy(setup_state(m_.get()).toolchain_zip_path, "/tmp/cmake-clang-v1-linux.zip");
  frame();
  EXPECT_FALSE(item("Next##tc_next")->disabled);
  // Update mode: a present toolchain with a newer release offers Skip.
  setup_state(m_.get()).toolchain_found = true;
  setup_state(m_.get()).toolchain_info_ok = true;
  frames();
  ASSERT_NE(item("Update##tc_next"), nullptr);
  // Skipping sets toolchain_ok to 1, which is what moves the wizard on to the main step.
  click("Skip for now##tc_skip");
  EXPECT_TRUE(setup_state(m_.get()).toolchain_update_skipped);
  EXPECT_EQ(setup_state(m_.get()).toolchain_ok, 1);
  frames();
  ASSERT_NE(item("Back"), nullptr);  // main step
  std::strcpy(m_->status_text, "a problem");
  frames();  // the auto-sized modal settles a frame later
  // Back has to undo both effects of Skip, the flag and toolchain_ok, and empty the message lines
  // so that "a problem" does not follow the user to the other step.
  click("Back");
  EXPECT_EQ(setup_state(m_.get()).toolchain_ok, 0);
  EXPECT_FALSE(setup_state(m_.get()).toolchain_update_skipped);
  EXPECT_EQ(m_->status_text[0], 0);
  EXPECT_EQ(m_->job_text[0], 0);
}

TEST_F(Wizard, ToolchainZipIsCheckedBeforeInstall) {
  use(true, true);
  setup_state(m_.get()).toolchain_ok = 0;
  setup_state(m_.get()).toolchain_found = false;
  setup_state(m_.get()).toolchain_info_ok = false;
  // This installer would report success for any input, so a refusal has to come from the check
  // made before it is called.
  setup_state(m_.get()).toolchain_install = [](int, const char*, char*, size_t, LauncherProgressFn, void*) { return true; };
  setup_state(m_.get()).toolchain_auto_download = false;
  std::string zip = path("cmake-clang-v1-linux.zip");
  FILE* f = std::fopen(zip.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not the pinned pack", f);
  std::fclose(f);
  std::snprintf(setup_state(m_.get()).toolchain_zip_path, sizeof setup_state(m_.get()).toolchain_zip_path, "%s", zip.c_str());
  frames();
  click("Next##tc_next");
  EXPECT_FALSE(m_->job_busy);  // refused: nothing unpacked
  EXPECT_NE(m_->status_text[0], 0);
  EXPECT_TRUE(wizard_open());
}

TEST_F(Wizard, BiosConsoleNeedsItsCheck) {
  use(true);
  frames();
  // A BIOS console: the BIOS row shows and a failed check blocks finishing.
  m_->rom_chosen = true;
  std::strcpy(m_->rom_path, "/games/x.sfc");
  std::strcpy(m_->rom_size_text, "--");
  frames();
  ASSERT_NE(item("Continue to launcher"), nullptr);
  // Set on a wizard that is already drawn: the flags take effect at the next frame, without
  // building the model again.
  launcher_consoles_state(m_.get())->cap_bios = true;
  launcher_consoles_state(m_.get())->bios_ok = false;
  // A readable size removes the ROM as a reason for the disabled button, leaving the BIOS check as
  // the one under test.
  std::strcpy(m_->rom_size_text, "2.0 MB");
  frames();
  ASSERT_NE(item("Browse BIOS##setup"), nullptr);
  EXPECT_TRUE(item("Continue to launcher")->disabled);  // BIOS check required
}

TEST_F(Wizard, ProgressModalFitsItsStatus) {
  use(true);
  frames();
  // Opened by hand because measuring text needs the current font, which NewFrame() sets.
  ImGui::NewFrame();
  float line = ImGui::GetTextLineHeight();
  // Room for two lines with a pixel to spare; a third line would not fit.
  float H = 2 * line + 1;
  char out[260];
  setup_status_fit("Copying files", 300, H, out, sizeof out);
  EXPECT_STREQ(out, "Copying files");
  std::string longer;
  // Each round adds 6 bytes, so 40 rounds make 240, which fits in out with its terminator. Any
  // shortening therefore comes from the height limit, not from the buffer size.
  for (int i = 0; i < 40; ++i) longer += "\xC3\xA9t\xC3\xA9 ";  // two-byte characters
  setup_status_fit(longer.c_str(), 200, H, out, sizeof out);
  size_t n = std::strlen(out);
  ASSERT_GE(n, 3u);
  EXPECT_STREQ(out + n - 3, "\xE2\x80\xA6");
  EXPECT_LE(ImGui::CalcTextSize(out, nullptr, false, 200).y, H);
  EXPECT_LT(n, longer.size());
  // The byte before the ellipsis ends a character: no lead byte dangles.
  unsigned char last = static_cast<unsigned char>(out[n - 4]);
  // In UTF-8 a lead byte of a longer character is 0xC0 or above, and continuation bytes run from
  // 0x80 to 0xBF. A cut inside "\xC3\xA9" would leave 0xC3 here and fail, while 0xA9, "t" or a
  // space passes.
  EXPECT_FALSE(last >= 0xC0);
  ImGui::EndFrame();
  // The modal itself: a job with no progress of its own shows the pulse.
  m_->job_busy = true;
  m_->job_text[0] = 0;
  m_->job_heading[0] = 0;
  ImGui::NewFrame();
  draw_setup_progress_modal(m_.get(), &theme_);
  EXPECT_TRUE(window_open("Setup progress"));
  // The modal is drawn directly, not through frame(), so the check that every pushed colour was
  // popped is made here.
  EXPECT_EQ(ImGui::GetCurrentContext()->ColorStack.Size, 0);
  ImGui::EndFrame();
  m_->job_busy = false;
}

TEST_F(Wizard, DiscSetFindsOtherDiscsOnlyWhenSomeAreLocated) {
  static const LauncherDiscEntry set[] = {{1, "Disc 1", "/nowhere/game (Disc 1).cue"},
                                          {2, "Disc 2", "/nowhere/game (Disc 2).cue"}};
  d_.console_label = "PLAYSTATION";
  d_.discs = set;
  d_.disc_count = 2;
  use(true);
  ASSERT_EQ(launcher_model_disc_count(m_.get()), 2);
  frames();
  ASSERT_TRUE(wizard_open());
  EXPECT_EQ(item("Browse ROM##setup"), nullptr);  // the disc list replaces the single file row
  ASSERT_NE(item("Find other discs"), nullptr);
  EXPECT_TRUE(item("Find other discs")->disabled);  // none located
  std::string one = path("game (Disc 1).cue"), two = path("game (Disc 2).cue");
  // Empty files will do, since a disc counts as located without its content being read as an
  // image. Both names differ only in the disc number and share one folder.
  for (const std::string& p : {one, two}) {
    FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  // Indexes start at 0 while the entries number their discs from 1: index 0 is Disc 1, and index 1
  // below is Disc 2, which the search has to find from it.
  launcher_model_set_disc_path(m_.get(), 0, one.c_str());
  frames();
  EXPECT_FALSE(item("Find other discs")->disabled);
  click("Find other discs");
  EXPECT_TRUE(launcher_model_disc_ready(m_.get(), 1));
  EXPECT_STREQ(m_->job_text, "Located 1 more disc image(s).");
  frames();
  EXPECT_TRUE(item("Find other discs")->disabled);  // all located
}

TEST_F(Wizard, PlayStationBiosRowAndGenerateOnTheSelection) {
  d_.console_label = "PLAYSTATION";
  use(true);
  launcher_consoles_state(m_.get())->cap_bios = true;
  // The button is never clicked here, so the result of this stub does not matter; the test looks
  // only at whether the button is drawn and enabled.
  launcher_consoles_state(m_.get())->prepare_disc = [](const char*, char*, size_t, char*, size_t) { return false; };
  setup_state(m_.get()).setup_prepare_selected = true;
  m_->setup_needs_build = true;  // a prepare job with a build to follow: not confirm-only
  m_->rom_chosen = true;
  std::strcpy(m_->rom_path, "/g/disc.cue");
  std::strcpy(m_->rom_size_text, "--");  // the model could not read it
  frames();
  ASSERT_TRUE(wizard_open());
  ASSERT_NE(item("Use OpenBIOS##setup"), nullptr);
  EXPECT_TRUE(item("Use OpenBIOS##setup")->disabled);  // OpenBIOS already in use
  ASSERT_NE(item("Prepare disc\xE2\x80\xA6"), nullptr);
  EXPECT_TRUE(item("Prepare disc\xE2\x80\xA6")->disabled);  // acts on an unreadable file
  EXPECT_EQ(item("Continue to launcher"), nullptr);  // the build finishes the setup by itself
  // Each change frees one button: a BIOS path gives "Use OpenBIOS" something to switch away from,
  // and a readable size enables "Prepare disc".
  std::strcpy(m_->settings.BiosPath, "/bios/scph1001.bin");
  std::strcpy(m_->rom_size_text, "700 MB");
  frames();
  EXPECT_FALSE(item("Use OpenBIOS##setup")->disabled);
  EXPECT_FALSE(item("Prepare disc\xE2\x80\xA6")->disabled);
}

TEST_F(Wizard, InlineBrowserTakesTheWholeWizard) {
  use(true);
  frames();
  ASSERT_NE(item("Continue to launcher"), nullptr);
  // g_picker is global, not part of the model, so it is filled in directly and TearDown() resets
  // it. The folder is the test's own temporary directory.
  std::snprintf(g_picker.folder, sizeof g_picker.folder, "%s", path("").c_str());
  g_picker.open = true;
  g_picker.inline_browser = true;
  frames();
  EXPECT_TRUE(wizard_open());
  EXPECT_EQ(item("Continue to launcher"), nullptr);
  ImGuiWindow* w = nullptr;
  // ImGui builds a child window's name from its parent's, so several windows can contain this
  // text. The modal flag picks out the wizard itself, whose width is measured.
  for (ImGuiWindow* x : ImGui::GetCurrentContext()->Windows)
    if (std::strstr(x->Name, "First-run setup") && (x->Flags & ImGuiWindowFlags_Modal)) w = x;
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->Size.x, 720);  // wider while the browser is inline
}

}  // namespace
