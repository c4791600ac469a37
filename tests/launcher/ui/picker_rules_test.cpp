// The built-in browser's pattern test and start folder, the game-file pick
// request, and the game panel's and footer's window-free decisions (browse
// caption and pick title, save-name shortening, BIOS gate, display layout).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "launcher/consoles/consoles_module.h"
#include "launcher/consoles/consoles_state.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/launcher_ui.h"
#include "tests/kit/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Sets or clears an environment variable for one test and puts it back.
class EnvVar {
 public:
  // Takes hold of the variable for the guard's lifetime. A null value means "unset during the
  // test", which differs from setting it to an empty string.
  EnvVar(const char* name, const char* value) : name_(name) {
    // The old text is copied into a string before setenv runs, because the pointer from getenv may
    // stop being valid once the environment changes.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Nested guards on one name unwind in reverse order, so an inner block gives back the outer
  // guard's setting and the outermost gives back the setting from before the test.
  ~EnvVar() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; the tests here pass string
  // literals.
  const char* name_;
  // Empty when the variable did not exist, so that the destructor unsets it rather than leaving it
  // set to "".
  std::optional<std::string> old_;
};

// Runs a test body with the working directory in a folder of its own.
class InDir {
 public:
  // old_ is initialised before the body runs, so it holds the folder in force before the change.
  explicit InDir(const fs::path& p) : old_(fs::current_path()) { fs::current_path(p); }
  // A guard local to a test body ends before the fixture's members do, so the process has left the
  // temporary folder by the time that folder's owner is destroyed.
  ~InDir() { fs::current_path(old_); }

 private:
  fs::path old_;
};

TEST(PickerMatches, PatternRulesIgnoreCaseAndKnowOnlyALeadingStar) {
  struct Case {
    const char* path;
    std::vector<std::string> patterns;
    bool match;
  };
  // A leading star compares the end of the name: ".sfc" closes "Game.SFC" once case is ignored,
  // but not "game.sfc.bak". Without the star the whole name must be equal, which is why "xrom.bin"
  // fails "rom.bin". One matching pattern in the list is enough, and an empty list accepts every
  // name.
  const Case cases[] = {
      {"C:/roms/Game.SFC", {"*.sfc"}, true},
      {"/roms/game.sfc.bak", {"*.sfc"}, false},
      {"/roms/.sfc", {"*.sfc"}, true},
      {"/roms/game.sfc", {"*.SFC"}, true},
      {"/bios/ROM.BIN", {"rom.bin"}, true},
      {"/bios/xrom.bin", {"rom.bin"}, false},
      {"/roms/a.bin", {"?.bin"}, false},  // "?" is an ordinary character
      {"/roms/?.bin", {"?.bin"}, true},
      {"/roms/game.smc", {"*.sfc", "*.smc"}, true},
      {"/roms/noext", {"*.*"}, true},
      {"/roms/noext", {"*"}, true},
      {"/roms/noext", {"*.sfc", ""}, true},  // an empty pattern accepts everything
      {"/roms/noext", {}, true},
      {"/roms/", {"*.sfc"}, false},  // no name part
      {"C:\\roms\\Game.sfc", {"*.sfc"}, true},
      {"/roms/g[1].sfc", {"g[1].sfc"}, true},  // brackets are no class either
  };
  for (const Case& c : cases) EXPECT_EQ(builtin_picker_matches(c.path, c.patterns), c.match) << c.path;
}

// Gives each test a folder tree with one real ROM and the empty folders app and work, plus a fresh
// model. What the picker decided is read back from the global g_picker.
class PickerStart : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(t_.path() / "roms");
    fs::create_directories(t_.path() / "app");
    fs::create_directories(t_.path() / "work");
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // test looks for it.
    std::ofstream(t_.path() / "roms" / "game.sfc") << "rom";
    m_ = std::make_unique<LauncherModel>();
  }
  // g_picker outlives the fixture, so a picker left open by one test is ended here before the next
  // one starts.
  void TearDown() override { builtin_picker_finish(nullptr); }
  // Builds a request and opens the picker on it. A test may call this repeatedly without finishing
  // the earlier pick, so each opening has to replace the folder and selection of the last.
  void open(int mode, const std::string& initial = "") {
    PickRequest r;
    r.mode = mode;
    r.initial_path = initial;
    open_builtin_picker(m_.get(), std::move(r));
  }
  // Returns a temporary string: its c_str() lasts until the end of the full expression, long
  // enough for strcpy or for setenv, which copies the value.
  std::string p(const char* rel) { return (t_.path() / rel).string(); }
  testkit::TempDir t_;
  std::unique_ptr<LauncherModel> m_;
};

// Walks down the order of start places: the requested path, the chosen ROM, the package's folder,
// HOME, the working directory. Each step disables the places before it.
TEST_F(PickerStart, TheFirstUsableStartPathWins) {
  // The work folder is none of the other candidates, so ending there can only mean the last
  // fallback.
  InDir cwd(t_.path() / "work");
  // Both variables start out unset whatever the host has; the blocks below set them for their own
  // scope only.
  EnvVar app("RECOMP_APPIMAGE_PATH", nullptr);
  EnvVar home("HOME", nullptr);
  // Folder mode with a file to start on: its folder, nothing selected.
  open(2, p("roms/game.sfc"));
  EXPECT_EQ(std::string(g_picker.folder), p("roms"));
  EXPECT_STREQ(g_picker.selection, "");
  // Open mode selects it.
  open(0, p("roms/game.sfc"));
  EXPECT_EQ(std::string(g_picker.selection), p("roms/game.sfc"));
  // A missing start path falls to the chosen ROM, which must exist.
  std::strcpy(m_->rom_path, p("roms/gone.sfc").c_str());
  // Neither the requested path nor the ROM exists here, and both variables are unset, so nothing
  // is left but the working directory.
  open(0, p("nope/x.sfc"));
  EXPECT_EQ(fs::path(g_picker.folder), fs::current_path()) << "no HOME: the working directory";
  std::strcpy(m_->rom_path, p("roms/game.sfc").c_str());
  open(0);
  EXPECT_EQ(std::string(g_picker.folder), p("roms"));
  // With the ROM cleared, the remaining cases get as far as the environment variables.
  m_->rom_path[0] = 0;
  {
    // The package's folder comes before HOME.
    EnvVar a("RECOMP_APPIMAGE_PATH", p("app/Glimmerfen.AppImage").c_str());
    // HOME names a folder that exists and would be accepted, so landing in app shows the order and
    // not just a lack of choice.
    EnvVar h("HOME", p("roms").c_str());
    open(0);
    EXPECT_EQ(std::string(g_picker.folder), p("app"));
  }
  {
    // The guards of the block above are gone, which leaves the package variable unset again and
    // HOME as the first usable place.
    EnvVar h("HOME", p("roms").c_str());
    open(0);
    EXPECT_EQ(std::string(g_picker.folder), p("roms"));
  }
  {
    // A HOME that does not exist ends in the working directory, not beside it.
    EnvVar h("HOME", p("missing/home").c_str());
    open(0);
    EXPECT_EQ(fs::path(g_picker.folder), fs::current_path());
  }
}

TEST_F(PickerStart, GameFileRequest) {
  // A hint set on the host would otherwise fill initial_path and break the check that it is empty.
  EnvVar hint("RECOMP_DISC_HINT", nullptr);
  // The null in the middle must be skipped without ending the list: a count of 3 yields the two
  // patterns around it.
  const char* pats[] = {"*.sfc", nullptr, "*.smc"};
  PickRequest r = rom_pick_request(m_.get(), "", pats, 3, "SNES ROM", true);
  EXPECT_EQ(r.mode, 0);
  // An empty title is replaced by the default one.
  EXPECT_EQ(r.title, "Select game file");
  EXPECT_EQ(r.patterns, (std::vector<std::string>{"*.sfc", "*.smc"}));
  EXPECT_EQ(r.filter_label, "SNES ROM");
  EXPECT_TRUE(r.inline_browser);
  EXPECT_TRUE(r.initial_path.empty());
  EXPECT_FALSE(r.on_done);
  // The chosen ROM is the start only while it exists.
  std::strcpy(m_->rom_path, p("roms/gone.sfc").c_str());
  // Null patterns with a count of 0 and a null filter label are accepted as "no filter".
  EXPECT_TRUE(rom_pick_request(m_.get(), "Select ROM", nullptr, 0, nullptr, false).initial_path.empty());
  std::strcpy(m_->rom_path, p("roms/game.sfc").c_str());
  EXPECT_EQ(rom_pick_request(m_.get(), "Select ROM", nullptr, 0, nullptr, false).initial_path, p("roms/game.sfc"));
  // Without a ROM the disc hint counts, but only when it names a file.
  m_->rom_path[0] = 0;
  {
    // The folder exists, so this tells a test for a regular file from a mere test for existence.
    EnvVar h("RECOMP_DISC_HINT", p("roms").c_str());
    EXPECT_TRUE(rom_pick_request(m_.get(), "t", nullptr, 0, nullptr, false).initial_path.empty());
  }
  {
    EnvVar h("RECOMP_DISC_HINT", p("roms/game.sfc").c_str());
    // The model may be null; the hint is then the only source for a start path.
    EXPECT_EQ(rom_pick_request(nullptr, "t", nullptr, 0, nullptr, false).initial_path, p("roms/game.sfc"));
  }
}

// The Import-save pick starts in the home folder (a save to import comes
// from elsewhere), else in the saves folder, else in the working folder;
// never on the ROM.
TEST_F(PickerStart, SaveImportStartsInTheHomeFolder) {
  // The save paths in the table are relative, so they resolve against this folder:
  // "saves/save.srm" leads to work/saves.
  InDir cwd(t_.path() / "work");
  fs::create_directories(t_.path() / "work" / "saves");
  fs::create_directories(t_.path() / "home");
  // The ROM exists and would be a valid start for a game-file pick, so the checks below can notice
  // if it slips into this one.
  std::strcpy(m_->rom_path, p("roms/game.sfc").c_str());
  struct {
    const char* home;  // null: unset
    const char* save;
    std::string start;
  } cases[] = {{"home", "saves/save.srm", p("home")},
               {nullptr, "saves/save.srm", p("work/saves")},
               {"nohome", "saves/save.srm", p("work/saves")},
               {nullptr, "nosaves/save.srm", fs::current_path().string()}};
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.home ? c.home : "(no HOME)") + ", " + c.save);
    EnvVar home("HOME", c.home ? p(c.home).c_str() : nullptr);
    m_->save_path = c.save;
    PickRequest r = save_import_request(m_.get());
    EXPECT_EQ(r.patterns, (std::vector<std::string>{"*.srm", "*.sav"}));
    EXPECT_EQ(fs::path(r.initial_path), fs::path(c.start));
    // Opening the picker on the request checks that the folder survives the picker's own choice of
    // a start place, where the ROM is also a candidate.
    open_builtin_picker(m_.get(), std::move(r));
    EXPECT_EQ(fs::path(g_picker.folder), fs::path(c.start));
    EXPECT_STREQ(g_picker.selection, "") << "the ROM is not offered as the save";
  }
}

// One pixel per character (continuation bytes are free).
float char_width(const char* b, const char* e, void*) {
  // Counting characters instead of real glyph widths makes the expected cuts exact and independent
  // of a font. The range ends at e, not at a terminator.
  float w = 0;
  for (const char* c = b; c < e; ++c)
    if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) w += 1;
  return w;
}

TEST(SaveName, ShortenedAtItsEnd) {
  struct Case {
    const char* name;
    float width;
    const char* shown;
  };
  // "Glimmerfen.srm" is 14 wide, so it fits in 20. In 8 the ellipsis takes 1 and leaves 7 for
  // "Glimmer". In 4 the accented name keeps three letters, which are six bytes, so a cut counted
  // in bytes would show up here.
  const Case cases[] = {
      {"Glimmerfen.srm", 20, "Glimmerfen.srm"},      // fits
      {"Glimmerfen.srm", 8, "Glimmer\xE2\x80\xA6"},  // seven characters and the ellipsis
      {"Glimmerfen.srm", 0, "Glimmerfen.srm"},       // no room measured: kept whole
      {"Glimmerfen.srm", 0.5f, "\xE2\x80\xA6"},      // nothing fits
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.srm", 4, "\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x80\xA6"},  // whole characters
  };
  for (const Case& c : cases) {
    // Larger than any result in the table, so only the measured width shortens a name, never the
    // buffer.
    char out[160];
    elide_right_measured(c.name, c.width, out, sizeof out, char_width, nullptr);
    EXPECT_EQ(std::string(out), c.shown) << c.name << " in " << c.width;
  }
}

TEST(GamePanel, BrowseCaptionAndPickTitle) {
  launcher_consoles_register();  // the module keeping the disc set
  // The first field is the disc's own number; 0 means it has none and its position counts instead.
  // The array is static because the state is given a pointer to it.
  static const LauncherDiscEntry kDiscs[] = {{0, "Disc 1", nullptr}, {0, "Disc 2", nullptr}, {5, "Bonus", nullptr}};
  struct Case {
    const char* what;
    const char* media;
    // selected is an index from 0, so 1 is the second disc.
    int discs, selected;
    bool sbi;
    const char* caption;
    const char* title;
  };
  // A number appears only with more than one disc. Index 2 of three shows 5, the entry's own
  // number, and index 7 of two is held to the last disc. The title drops "/ SBI" once it carries a
  // number, while the caption keeps both.
  const Case cases[] = {
      {"cartridge", nullptr, 0, 0, false, "Browse For ROM", "Select ROM"},
      {"second of two discs", "Disc", 2, 1, false, "Browse For Disc 2", "Select Disc 2"},
      {"numbered entry", "Disc", 3, 2, false, "Browse For Disc 5", "Select Disc 5"},
      {"selection past the set", "Disc", 2, 7, false, "Browse For Disc 2", "Select Disc 2"},
      {"one disc: no number", "Disc", 1, 0, false, "Browse For Disc", "Select Disc"},
      {"subchannel file", "Disc", 0, 0, true, "Browse For Disc / SBI", "Select Disc / SBI"},
      {"number and subchannel", "Disc", 2, 0, true, "Browse For Disc 1 / SBI", "Select Disc 1"},
  };
  for (const Case& c : cases) {
    auto m = std::make_unique<LauncherModel>();
    m->media_kind = c.media;
    // Done before the state is fetched, so that a case does not inherit the discs or the handler
    // of the one before, even if the new model lands at the freed one's address.
    launcher_consoles_forget(m.get());
    LauncherConsolesState& s = *launcher_consoles_state(m.get());
    s.discs = c.discs ? kDiscs : nullptr;
    s.disc_count = c.discs;
    s.disc_selected = c.selected;
    // The texts depend on whether a handler is present; what it returns plays no part in the
    // expected strings.
    if (c.sbi) s.sbi_handler = [](const char*, const char*, char*, size_t, char*, size_t) { return true; };
    char caption[48], title[64];
    game_browse_texts(m.get(), "Browse For", c.media ? c.media : "ROM", caption, sizeof caption, title, sizeof title);
    EXPECT_STREQ(caption, c.caption) << c.what;
    EXPECT_STREQ(title, c.title) << c.what;
  }
  // The caption keeps to its 48 bytes.
  auto m = std::make_unique<LauncherModel>();
  launcher_consoles_forget(m.get());
  launcher_consoles_state(m.get())->sbi_handler = [](const char*, const char*, char*, size_t, char*, size_t) { return true; };
  char caption[48], title[64];
  // "Browse For " is 11 characters and the 40 letters make 51, so the text is already too long
  // before any suffix. 47 characters and the terminator remain.
  std::string media(40, 'M');
  game_browse_texts(m.get(), "Browse For", media.c_str(), caption, sizeof caption, title, sizeof title);
  EXPECT_EQ(std::strlen(caption), 47u);
  EXPECT_EQ(std::string(caption).substr(0, 11), "Browse For ");
}

TEST(Footer, BiosBlocksPlayOnlyForAChosenRetailBios) {
  launcher_consoles_register();  // the module keeping the BIOS and the disc identity
  struct Case {
    const char* what;
    bool cap, job, chosen, disc_based;
    const char* size;
    int verdict;
    const char* bios;
    bool ok, regen, blocks;
  };
  // The first and third rows differ from the rest in one condition each: a block needs the
  // capability, no running job, a readable chosen ROM, a BIOS path, and a BIOS that is refused or
  // still needs generating. For a disc the verdict must also be 1; 0 and 3 do not block here.
  const Case cases[] = {
      {"retail BIOS not accepted", true, false, true, false, "4 MB", 1, "/b/scph.bin", false, false, true},
      {"accepted but needs generating", true, false, true, false, "4 MB", 1, "/b/scph.bin", true, true, true},
      {"accepted", true, false, true, false, "4 MB", 1, "/b/scph.bin", true, false, false},
      {"empty path: the open BIOS", true, false, true, false, "4 MB", 1, "", false, false, false},
      {"no BIOS capability", false, false, true, false, "4 MB", 1, "/b/scph.bin", false, false, false},
      {"a job runs", true, true, true, false, "4 MB", 1, "/b/scph.bin", false, false, false},
      {"no ROM", true, false, false, false, "4 MB", 1, "/b/scph.bin", false, false, false},
      {"unreadable ROM", true, false, true, false, "--", 1, "/b/scph.bin", false, false, false},
      {"disc not verified", true, false, true, true, "700 MB", 0, "/b/scph.bin", false, false, false},
      {"disc refused", true, false, true, true, "700 MB", 3, "/b/scph.bin", false, false, false},
      {"disc verified", true, false, true, true, "700 MB", 1, "/b/scph.bin", false, false, true},
  };
  // Static, since the models hold a pointer to it. The fields not set below stay zero.
  static LauncherSystemProfile disc_profile{};
  disc_profile.disc_based = 1;
  for (const Case& c : cases) {
    auto m = std::make_unique<LauncherModel>();
    launcher_consoles_state(m.get())->cap_bios = c.cap;
    m->job_busy = c.job;
    m->rom_chosen = c.chosen;
    if (c.disc_based) m->profile = &disc_profile;
    std::strcpy(m->rom_size_text, c.size);
    launcher_consoles_state(m.get())->disc_identity.verdict = c.verdict;
    std::strcpy(m->settings.BiosPath, c.bios);
    launcher_consoles_state(m.get())->bios_ok = c.ok;
    launcher_consoles_state(m.get())->bios_needs_regen = c.regen;
    EXPECT_EQ(bios_blocks_play(m.get()), c.blocks) << c.what;
  }
}

TEST(DisplayPanel, FullLayoutOnlyForTheExtendedCapabilities) {
  auto m = std::make_unique<LauncherModel>();
  EXPECT_FALSE(display_uses_full_layout(m.get()));
  // Rows of the compact layout do not switch it.
  m->cap_vsync = m->cap_hd_pack = m->cap_integer_scale = m->cap_frame_blend = m->cap_run_ahead = true;
  m->cap_sharp_scaling = m->cap_affine_filter = m->cap_shader = true;
  m->display_layout_count = 2;
  EXPECT_FALSE(display_uses_full_layout(m.get()));
  // Pointers to members let one loop raise each flag on its own, so a flag left out of the
  // decision fails its own pass instead of hiding behind another.
  bool LauncherModel::*flags[] = {&LauncherModel::cap_window_size, &LauncherModel::cap_supersampling,
                                  &LauncherModel::cap_antialiasing, &LauncherModel::cap_texture_filter,
                                  &LauncherModel::cap_screen_kind,  &LauncherModel::cap_scanlines,
                                  &LauncherModel::cap_fmv_filter,   &LauncherModel::cap_frame_interp,
                                  &LauncherModel::cap_skip_fmv,     &LauncherModel::cap_perspective,
                                  &LauncherModel::cap_rewind};
  for (auto f : flags) {
    // A new model for each flag keeps the flags of earlier passes from deciding the result.
    auto one = std::make_unique<LauncherModel>();
    (*one).*f = true;
    EXPECT_TRUE(display_uses_full_layout(one.get()));
  }
}

}  // namespace
