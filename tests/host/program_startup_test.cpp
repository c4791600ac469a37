// Program start-up: command-line ROM choice, settings from "config.ini", the
// launcher hand-off and what is written back, in temp folders with synthetic
// images verified against their own digests and a scripted launcher.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include <cstring>
#include <string>
#include <vector>

#include "host/desktop_app.h"
#include "host/host_paths.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_settings.h"
#include "base/crc32.h"
#include "runtime/rom/intake.h"
#include "base/sha256.h"
#include "tests/kit/special_files.h"
#include "tests/kit/synth_rom.h"
#include "tests/kit/temp_dir.h"

namespace {

struct LauncherScript {
  int calls = 0;
  std::string initial;
  int result = 1;
  std::string picked;
  std::string notice;
  uint32_t (*save_size)(const char*) = nullptr;
  std::string source_labels[3];  // player 1's card for sources 0, 1, 2
};
LauncherScript g_script;

int scripted_launcher(const char*, LauncherSettings*, const LauncherGameDesc* d, const char*, const char* initial,
                      char* out, size_t cap) {
  g_script.calls++;
  g_script.notice = d && d->settings_notice ? d->settings_notice : "";
  g_script.save_size = d ? d->save_size_for_rom : nullptr;
  if (d) {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, d, nullptr);
    for (int src = 0; src < 3; ++src) {
      launcher_model_set_source(m.get(), 0, src, 1, src == 2 ? "Pad" : nullptr, nullptr);
      g_script.source_labels[src] = launcher_model_player_src_label(m.get(), 0);
    }
  }
  g_script.initial = initial ? initial : "";
  snprintf(out, cap, "%s", g_script.picked.c_str());
  return g_script.result;
}
int display_ok(char*, size_t) { return 1; }
void quiet_box(const char*, const char*) {}
int no_pick(char*, size_t) { return 0; }

std::vector<uint8_t> payload() {
  testkit::SynthRomSpec spec;
  spec.size = 0x200000;
  spec.ram_size_byte = 0x03;
  return testkit::SynthRom(spec).image();
}

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_cwd_ = buf;
    rom_ = payload();
    sha256_compute(rom_.data(), rom_.size(), sha_);
    program_hooks_reset();
    ProgramHooks* h = program_hooks();
    h->launcher = scripted_launcher;
    h->expected_sha256 = sha_;
    h->expected_crc32 = crc32_compute(rom_.data(), rom_.size());
    h->display_ok = display_ok;
    h->fifth_default_rom = nullptr;
    halvex_rom_set_warning_box(quiet_box);
    halvex_rom_set_picker(no_pick);
    g_script = LauncherScript{};
    std::vector<uint8_t> headered(512 + rom_.size(), 0);
    std::copy(rom_.begin(), rom_.end(), headered.begin() + 512);
    start_.write("rom.sfc", rom_);
    start_.write("rom.smc", headered);
    std::vector<uint8_t> bad = rom_;
    bad[0x1234] ^= 0xFF;
    start_.write("bad.sfc", bad);
    ASSERT_EQ(chdir(start_.str().c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
    halvex_platform_set_module_file_name(nullptr);
    program_hooks_reset();
    halvex_rom_set_warning_box(nullptr);
    halvex_rom_set_picker(nullptr);
  }
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "GlimmerfenRecomp");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    chosen_[0] = 0;
    return program_startup(int(args.size()), argv.data(), root_.str().c_str(), chosen_, sizeof chosen_);
  }
  std::string at_start(const char* name) const { return (start_ / name).string(); }
  std::string config() const { return testkit::read_text(root_ / "config.ini"); }

  testkit::TempDir root_, start_;
  std::string old_cwd_;
  std::vector<uint8_t> rom_;
  uint8_t sha_[32];
  char chosen_[1024];
};

TEST(LpsStreqCi, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(lps_streq_ci("SNES", "snes"), 1);
  EXPECT_EQ(lps_streq_ci("SuperNintendo", "supernintendo"), 1);
  EXPECT_EQ(lps_streq_ci("", ""), 1);
  EXPECT_EQ(lps_streq_ci("snes", "snes "), 0);
  EXPECT_EQ(lps_streq_ci("sne", "snes"), 0);
  EXPECT_EQ(lps_streq_ci("[", "{"), 0) << "only A-Z fold";
  EXPECT_EQ(lps_streq_ci("\xC4", "\xE4"), 0) << "no folding beyond ASCII";
}

TEST_F(Startup, HelpAnywhereStopsBeforeAnythingIsWritten) {
  for (auto args : std::vector<std::vector<std::string>>{{"--help"}, {"rom.sfc", "-h"}, {"--launcher", "--help"}}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(args), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Glimmerfen Recomp\n\nUsage: GlimmerfenRecomp [options] [rom_path]\n", 0), 0u) << out;
  }
  EXPECT_EQ(g_script.calls, 0);
  EXPECT_TRUE(std::filesystem::is_empty(root_.path())) << "help wrote files";
}

TEST_F(Startup, UnknownOptionPrintsUsageAndExitsTwo) {
  for (auto args : std::vector<std::vector<std::string>>{{"-hx"}, {"rom.sfc", "--no-launcher"}, {"--fullscreen"}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(args), 2) << args[0];
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("unknown option: " + args.back() + "\n", 0), 0u) << err;
    EXPECT_NE(err.find("Usage: GlimmerfenRecomp [options] [rom_path]"), std::string::npos) << err;
  }
  // --rom without its path is refused the same way, wherever it stands.
  for (auto args : std::vector<std::vector<std::string>>{{"--rom"}, {"rom.sfc", "--rom"}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(args), 2) << args.size();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("--rom requires a path\n\nGlimmerfen Recomp\n\nUsage: GlimmerfenRecomp [options] [rom_path]", 0), 0u)
        << err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(root_.path())) << "an unknown option wrote files";
  // The value after --rom is a path even when it starts with a dash.
  start_.write("-odd.sfc", rom_);
  EXPECT_EQ(run({"--rom", "-odd.sfc"}), -1);
  EXPECT_EQ(std::string(chosen_), at_start("-odd.sfc"));
  EXPECT_EQ(g_script.calls, 0);
}

// A ROM path longer than the path buffers is refused with the reason
// before anything is read or written, not dropped in silence.
TEST_F(Startup, RomPathTooLongIsRefused) {
  std::string longest(5000, 'a');
  for (auto args : std::vector<std::vector<std::string>>{{longest + ".sfc"}, {"--rom", longest + ".sfc"}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(args), 2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("The ROM path given (5004 characters) is too long"), std::string::npos) << err;
    EXPECT_EQ(g_script.calls, 0);
  }
  EXPECT_TRUE(std::filesystem::is_empty(root_.path()));
}

// A relative ROM path from a working folder that was deleted cannot be made
// whole: the reason given is the folder, not the path's length.
TEST_F(Startup, RelativeRomPathFromADeletedFolderNamesTheFolder) {
  testkit::TempDir gone;
  std::filesystem::path dir = gone.path() / "here";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::filesystem::remove(dir);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run({"game.sfc"}), 2);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("The ROM path given (game.sfc) is relative, but the current folder cannot be read"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("too long"), std::string::npos) << err;
  EXPECT_EQ(g_script.calls, 0);
  ASSERT_EQ(chdir(start_.str().c_str()), 0);
}

// "config.ini" saved by an editor with CR line ends is read line by line,
// and the ten keys go back in one replacement of the file.
TEST_F(Startup, ConfigWithCarriageReturnsIsReadAndWrittenOnce) {
  root_.write("config.ini", "[Graphics]\rWindowScale=5\r[Sound]\rVolume=40\r");
  struct stat before{};
  ASSERT_EQ(stat((root_ / "config.ini").c_str(), &before), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run({}), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_settings.WindowScale, 5);
  EXPECT_EQ(g_settings.Volume, 40);
  std::string out = config();
  EXPECT_EQ(out.find('\r'), std::string::npos) << out;
  EXPECT_EQ(out.find("WindowScale"), out.rfind("WindowScale")) << out;
  EXPECT_NE(out.find("[Graphics]\nWindowScale = 5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[Sound]\nVolume = 40\n"), std::string::npos) << out;
}

// Command lines against the synthetic images: which path is played at once,
// or which one the launcher starts with.
TEST_F(Startup, CommandLineTable) {
  struct Case {
    std::vector<std::string> args;
    const char* direct;    // played without launcher, or null
    const char* initial;   // launcher's initial path when it opens ("" none)
  } cases[] = {
      {{"rom.sfc"}, "rom.sfc", nullptr},
      {{"rom.smc"}, "rom.smc", nullptr},
      {{"--rom", "rom.sfc"}, "rom.sfc", nullptr},
      {{"bad.sfc", "--rom", "rom.sfc"}, "rom.sfc", nullptr},
      {{"rom.sfc", "bad.sfc"}, "rom.sfc", nullptr},
      {{"bad.sfc", "rom.sfc"}, nullptr, "bad.sfc"},
      {{"--launcher", "rom.sfc"}, nullptr, "rom.sfc"},
      {{}, nullptr, ""},
  };
  for (const Case& c : cases) {
    std::string what = ::testing::PrintToString(c.args);
    g_script = LauncherScript{};
    ASSERT_EQ(chdir(start_.str().c_str()), 0);
    int rc = run(c.args);
    if (c.direct) {
      EXPECT_EQ(rc, -1) << what;
      EXPECT_EQ(std::string(chosen_), at_start(c.direct)) << what;
      EXPECT_EQ(g_script.calls, 0) << what;
      EXPECT_FALSE(std::filesystem::exists(root_ / "config.ini")) << what << ": config rewritten";
      EXPECT_FALSE(std::filesystem::exists(root_ / "rom.cfg")) << what << ": rom.cfg written";
    } else {
      EXPECT_EQ(g_script.calls, 1) << what;
      EXPECT_EQ(g_script.initial, *c.initial ? at_start(c.initial) : std::string()) << what;
      EXPECT_EQ(rc, 0) << what << " (scripted quit)";
      std::filesystem::remove(root_ / "config.ini");
    }
  }
}

TEST_F(Startup, RejectedRomMessageThenLauncher) {
  testing::internal::CaptureStderr();
  run({"bad.sfc"});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[ROM] Explicit ROM rejected ("), std::string::npos) << err;
  EXPECT_NE(err.find("), opening launcher...\n"), std::string::npos) << err;
}

TEST_F(Startup, LauncherResultDecidesWhatIsPlayed) {
  struct Case {
    std::vector<std::string> args;
    int result;
    const char* picked;
    int rc;
    std::string chosen;
  } cases[] = {
      {{"--launcher", "rom.sfc"}, 0, "/picked/game.sfc", -1, "/picked/game.sfc"},
      {{"--launcher", "rom.sfc"}, 0, "", -1, at_start("rom.sfc")},
      {{"--launcher", "rom.sfc"}, 2, "/ignored.sfc", -1, at_start("rom.sfc")},
      {{"--launcher", "rom.sfc"}, 3, "", -1, at_start("rom.sfc")},
      {{}, 2, "", 0, ""},
      {{"--launcher", "rom.sfc"}, 1, "/picked/game.sfc", 0, ""},
  };
  for (const Case& c : cases) {
    std::string what = ::testing::PrintToString(c.args) + " result " + std::to_string(c.result);
    std::filesystem::remove(root_ / "rom.cfg");
    g_script = LauncherScript{};
    g_script.result = c.result;
    g_script.picked = c.picked;
    ASSERT_EQ(chdir(start_.str().c_str()), 0);
    EXPECT_EQ(run(c.args), c.rc) << what;
    EXPECT_EQ(std::string(chosen_), c.chosen) << what;
    EXPECT_TRUE(std::filesystem::exists(root_ / "config.ini")) << what << ": settings not written back";
    if (c.rc == -1)
      EXPECT_EQ(testkit::read_text(root_ / "rom.cfg").find(c.chosen), 0u) << what;
    else
      EXPECT_FALSE(std::filesystem::exists(root_ / "rom.cfg")) << what;
  }
}

TEST_F(Startup, SkipLauncherPlaysRememberedRomAndLeavesConfigAlone) {
  const std::string ini = "[General]\nSkipLauncher=5\n";
  root_.write("config.ini", ini);
  root_.write("rom.cfg", at_start("rom.smc") + "\n");
  EXPECT_EQ(run({}), -1);
  EXPECT_EQ(std::string(chosen_), at_start("rom.smc"));
  EXPECT_EQ(g_script.calls, 0);
  EXPECT_EQ(config(), ini);

  root_.write("rom.cfg", at_start("bad.sfc") + "\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(run({}), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[ROM] Remembered ROM invalid ("), std::string::npos) << err;
  EXPECT_EQ(g_script.calls, 1);
  EXPECT_EQ(g_script.initial, at_start("bad.sfc"));
}

TEST_F(Startup, SettingsReadValidatedAndWrittenBack) {
  root_.write("config.ini",
              "[Graphics]\nWindowScale=7\nFullscreen=2\nLinearFiltering=0\nDisplayAspect=squarepixels\n"
              "[Sound]\nVolume=101\nAudioFreq=48000\n[Controller]\nSourceP1=2\n"
              "GuidP1 = 0123456789abcdef0123456789abcdef0123456789\nDeadzoneP1=-1\n");
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(g_settings.WindowScale, 3) << "7 is out of range";
  EXPECT_EQ(g_settings.Fullscreen, 2);
  EXPECT_EQ(g_settings.LinearFiltering, 0);
  EXPECT_EQ(g_settings.DisplayAspect, 1);
  EXPECT_EQ(g_settings.Volume, 100);
  EXPECT_EQ(g_settings.AudioFreq, 48000);
  EXPECT_EQ(g_settings.Source[0], 2);
  EXPECT_EQ(std::string(g_settings.Guid[0]), "0123456789abcdef0123456789abcdef0123456");
  EXPECT_EQ(g_settings.Deadzone[0], 10);
  EXPECT_EQ(g_settings.EnableAudio, 1);
  std::string out = config();
  for (const char* line : {"SkipLauncher = 0", "WindowScale = 3", "Fullscreen = 2", "LinearFiltering = 0",
                           "DisplayAspect = 8:7", "Volume = 100", "AudioFreq = 48000", "SourceP1 = 2",
                           "GuidP1 = 0123456789abcdef0123456789abcdef0123456", "DeadzoneP1 = 10"})
    EXPECT_NE(out.find(line), std::string::npos) << line << " missing in\n" << out;
}

// A program folder that takes no new file (here /proc, which not even root
// can write): "config.ini", "keybinds.ini" and "rom.cfg" live in the current
// folder, as the start-up message says. When that folder cannot be written
// either, the launcher is told that nothing can be kept.
TEST_F(Startup, ReadOnlyProgramFolderKeepsSettingsInTheCurrentFolder) {
  root_.write("config.ini", "[Graphics]\nWindowScale=5\n");
  start_.write("config.ini", "[Graphics]\nWindowScale=2\n");
  ASSERT_EQ(chdir(start_.str().c_str()), 0);
  g_script.result = 0;
  g_script.picked = at_start("rom.sfc");
  testing::internal::CaptureStderr();
  std::vector<char*> argv = {const_cast<char*>("GlimmerfenRecomp"), nullptr};
  int r = program_startup(1, argv.data(), "/proc", chosen_, sizeof chosen_);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, -1);
  EXPECT_NE(err.find("config and saves stay in the current directory"), std::string::npos) << err;
  EXPECT_EQ(err.find("could not write"), std::string::npos) << err;
  EXPECT_EQ(err.find("Could not write"), std::string::npos) << err;
  EXPECT_STREQ(g_config_path, "config.ini");
  EXPECT_STREQ(g_keybinds_path, "keybinds.ini");
  EXPECT_EQ(g_settings.WindowScale, 2);  // the current folder's settings
  EXPECT_NE(testkit::read_text(start_ / "config.ini").find("DeadzoneP1 = 10"), std::string::npos);
  EXPECT_EQ(testkit::read_text(start_ / "rom.cfg"), at_start("rom.sfc") + "\n");
  EXPECT_EQ(testkit::read_text(root_ / "config.ini"), "[Graphics]\nWindowScale=5\n");
  EXPECT_EQ(g_script.notice, "");

  ASSERT_EQ(chdir("/proc"), 0);
  g_script.result = 1;
  testing::internal::CaptureStderr();
  program_startup(1, argv.data(), "/proc", chosen_, sizeof chosen_);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(g_script.notice.find("cannot be kept"), std::string::npos) << err;
  EXPECT_NE(g_script.notice.find("(/proc)"), std::string::npos) << g_script.notice;
}

// The launcher's Import learns the battery-save size from the console the
// ROM would get: 8 KiB for a header asking for 8 KiB of battery RAM, none
// for a ROM that does not verify.
TEST_F(Startup, LauncherLearnsTheBatterySaveSize) {
  testkit::SynthRomSpec spec;
  spec.size = 0x200000;
  spec.cart_type = 0x02;  // ROM, RAM and battery
  spec.ram_size_byte = 0x03;
  std::vector<uint8_t> rom = testkit::SynthRom(spec).image();
  sha256_compute(rom.data(), rom.size(), sha_);
  program_hooks()->expected_crc32 = crc32_compute(rom.data(), rom.size());
  start_.write("battery.sfc", rom);
  run({"--launcher"});
  ASSERT_NE(g_script.save_size, nullptr);
  EXPECT_EQ(g_script.save_size(at_start("battery.sfc").c_str()), 8192u);
  EXPECT_EQ(g_script.save_size(at_start("bad.sfc").c_str()), 0u);
}

// Player 1's card names what the game window does with each source: 0
// reads the keyboard and the controller, 1 the keyboard, 2 the controller.
TEST_F(Startup, SourceLabelsSayWhatTheGameReads) {
  run({"--launcher"});
  const uint16_t kKeys = 1, kPad = 2;
  for (int src = 0; src < 3; ++src) {
    uint16_t w = joypad_word(src, kKeys, true, kPad);
    const std::string& label = g_script.source_labels[src];
    EXPECT_EQ(label.find("Keyboard") != std::string::npos, (w & kKeys) != 0) << src << ": " << label;
    bool names_pad = label.find("controller") != std::string::npos || label == "Pad";
    EXPECT_EQ(names_pad, (w & kPad) != 0) << src << ": " << label;
  }
}

TEST_F(Startup, DefaultRomNamesFeedTheLauncher) {
  std::string exe_dir = std::filesystem::canonical(root_.path()).string();
  root_.write("roms/Glimmerfen (USA).sfc", rom_);
  run({});
  EXPECT_EQ(g_script.initial, exe_dir + "/roms/Glimmerfen (USA).sfc");
  root_.write("Glimmerfen (USA).smc", rom_);
  run({});
  EXPECT_EQ(g_script.initial, exe_dir + "/Glimmerfen (USA).smc");
  // The system-wide location comes last.
  std::filesystem::remove_all(root_ / "roms");
  std::filesystem::remove(root_ / "Glimmerfen (USA).smc");
  std::string fifth = at_start("rom.sfc");
  program_hooks()->fifth_default_rom = fifth.c_str();
  run({});
  EXPECT_EQ(g_script.initial, fifth);
}

// A program folder the player cannot write (built by another user): the
// program works in the folder it was started in, and still finds the ROM
// under a default name in its own folder. Run in a child that, started as
// root, becomes an unprivileged user, for whom the folder is read-only.
TEST_F(Startup, DefaultRomNamesAreTheProgramFoldersWhenItIsReadOnly) {
  std::string exe_dir = std::filesystem::canonical(root_.path()).string();
  root_.write("roms/Glimmerfen (USA).sfc", rom_);
  ASSERT_EQ(chmod(root_.str().c_str(), 0555), 0);
  ASSERT_EQ(chmod((root_ / "roms").c_str(), 0555), 0);
  ASSERT_EQ(chmod(start_.str().c_str(), 0777), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
    if (access(exe_dir.c_str(), W_OK) == 0) _exit(4);  // still writable: nothing to show
    run({});
    std::string got = g_script.initial + "\n" + (std::filesystem::current_path().string());
    if (write(fds[1], got.data(), got.size()) != static_cast<ssize_t>(got.size())) _exit(5);
    _exit(0);
  }
  close(fds[1]);
  std::string got;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = -1;
  waitpid(child, &status, 0);
  chmod(root_.str().c_str(), 0755);
  chmod((root_ / "roms").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "3: no unprivileged user, 4: the folder stayed writable";
  EXPECT_EQ(got, exe_dir + "/roms/Glimmerfen (USA).sfc\n" + std::filesystem::canonical(start_.path()).string())
      << "the ROM, then the folder the program worked in";
}

// rom.cfg, config.ini and the ROM named on the command line as special
// files: start-up refuses them and goes on to the launcher, never hanging
// on a FIFO or reading a device without end.
TEST_F(Startup, SpecialFilesAtStartupAreRefused) {
  for (const auto& c : testkit::special_cases()) {
    SCOPED_TRACE(c.name);
    testkit::make_special(root_ / "rom.cfg", c.kind);
    testkit::make_special(root_ / "config.ini", c.kind);
    testkit::make_special(start_ / "special.sfc", c.kind);
    g_script = LauncherScript{};
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({at_start("special.sfc")}), 0);  // the scripted launcher quits
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[ROM] Explicit ROM rejected ("), std::string::npos) << err;
    EXPECT_EQ(g_script.calls, 1);
    std::filesystem::remove_all(root_ / "rom.cfg");
    std::filesystem::remove_all(root_ / "config.ini");
  }
}

// Temporaries left by a killed write are removed at start: only this
// program's own names, only old ones.
TEST_F(Startup, StaleTemporariesAreRemovedAtStart) {
  struct Case {
    const char* name;
    bool old;
    bool removed;
  } cases[] = {
      {"saves/save.srm.tmpAbC123", true, true},    {"saves/save3.sav.tmpQwErTy", true, true},
      {"config.ini.tmp0a1B2c", true, true},        {"rom.cfg.tmpZZZZZZ", true, true},
      {"saves/save.srm.bak.tmpLnk001", true, true}, {"saves/save.srm.tmpFresh1", false, false},
      {"notes.txt.tmpAAAAAA", true, false},         {"save.srm.tmpAB", true, false},
      {"config.ini.tmp-12345", true, false},
      // A writability probe left by a killed start.
      {".halvex-write-probe-a1B2c3", true, true},   {".halvex-write-probe-Fresh1", false, false},
      {".halvex-write-probe-XY", true, false},
  };
  for (const Case& c : cases) {
    auto p = root_.write(c.name, std::string("partial"));
    if (c.old) {
      struct timespec t[2] = {{1000000000, 0}, {1000000000, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
    }
  }
  std::filesystem::create_directory(root_ / "dir.ini.tmpFOLDER");  // a folder is never ours
  run({});
  for (const Case& c : cases) EXPECT_EQ(std::filesystem::exists(root_ / c.name), !c.removed) << c.name;
  EXPECT_TRUE(std::filesystem::exists(root_ / "dir.ini.tmpFOLDER"));
}

}  // namespace
