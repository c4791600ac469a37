// The real program started as a separate process in a temp folder (a copy of
// the executable, so everything it writes stays in that folder).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/crc32.h"
#include "game/rom_digests.h"
#include "runtime/rom/rom_size.h"
#include "base/sha256.h"
#include "tests/kit/special_files.h"
#include "tests/kit/synth_rom.h"
#include "tests/kit/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;  // exit status, or -1 when killed by the watchdog
  std::string out, err;
};

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  }
  void install(const char* name) {
    fs::path src = fs::path(HALVEX_BIN_DIR) / name;
    ASSERT_TRUE(fs::exists(src)) << src;
    exe_ = dir_ / "GlimmerfenRecomp";
    fs::copy_file(src, exe_, fs::copy_options::overwrite_existing);
  }
  // Runs the copy; `stop_after` (when non-empty) is a stdout text after which
  // the process gets SIGTERM one second later.
  Outcome run(std::vector<std::string> args, std::map<std::string, std::string> env = {},
              const std::string& stop_after = "", std::vector<std::string> unset = {}) {
    Outcome o;
    fs::path out = dir_ / ".out", err = dir_ / ".err";
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.str().c_str()) != 0) _exit(127);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      for (auto& k : unset) unsetenv(k.c_str());
      if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
      std::vector<char*> argv;
      std::string self = exe_.string();
      argv.push_back(self.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(self.c_str(), argv.data());
      _exit(127);
    }
    auto start = std::chrono::steady_clock::now();
    bool signalled = false;
    int st = 0;
    for (;;) {
      pid_t r = waitpid(pid, &st, WNOHANG);
      if (r == pid) break;
      auto waited = std::chrono::steady_clock::now() - start;
      if (!stop_after.empty() && !signalled && testkit::read_text(out).find(stop_after) != std::string::npos) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        kill(pid, SIGTERM);
        signalled = true;
      }
      if (waited > std::chrono::seconds(40)) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        o.out = testkit::read_text(out);
        o.err = testkit::read_text(err);
        return o;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    o.out = testkit::read_text(out);
    o.err = testkit::read_text(err);
    fs::remove(out);
    fs::remove(err);
    return o;
  }
  testkit::TempDir dir_;
  fs::path exe_;
};

TEST_F(Program, HelpTextWithBuildConstants) {
  install("GlimmerfenRecomp");
  Outcome o = run({"--rom", "x.sfc", "--help"});
  EXPECT_EQ(o.status, 0);
  char sha[65];
  sha256_hex(kExpectedSha256, sha);
  char crc[16];
  snprintf(crc, sizeof crc, "%08X", kExpectedCrc32);
  std::string expect = "Glimmerfen Recomp\n\nUsage: " + exe_.string() +
                       " [options] [rom_path]\n\n"
                       "Options:\n"
                       "  --launcher       Force opening the launcher\n"
                       "  --rom <path>     Specify path to Glimmerfen ROM (.sfc / .smc)\n"
                       "  -h, --help       Display this help message and exit\n\n"
                       "Game window keys:\n"
                       "  Escape           Quit (the battery save is written)\n"
                       "  F11, Alt+Enter   Toggle fullscreen\n"
                       "  Buttons          keybinds.ini beside the program (the launcher's Controller page)\n\n"
                       "Supported ROM:\n"
                       "  Glimmerfen (USA), Rev 1.0\n"
                       "  Headerless (.sfc): 2,097,152 bytes\n"
                       "  Headered   (.smc): 2,097,664 bytes (512-byte Copier Header)\n"
                       "  SHA-256: " + std::string(sha) + "\n  CRC32:   " + crc + "\n";
  EXPECT_EQ(o.out, expect);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1)
      << "help wrote files";
}

TEST_F(Program, WrongRomOpensTheLauncher) {
  install("GlimmerfenRecomp");
  dir_.write("wrong.sfc", std::vector<uint8_t>(0x200000, 0x11));
  Outcome o = run({"wrong.sfc"}, {{"LNG_SCRIPT", "wait:2;quit"}});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("[ROM] Explicit ROM rejected ("), std::string::npos) << o.err;
  EXPECT_NE(o.out.find("[Launcher] Opening native Glimmerfen launcher...\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("[Launcher] User exited launcher."), std::string::npos) << o.out;
  EXPECT_NE(testkit::read_text(dir_ / "config.ini").find("DisplayAspect = 4:3"), std::string::npos);
}

TEST_F(Program, ForcedLauncherTakesAScreenshotAndQuits) {
  install("GlimmerfenRecomp");
  fs::path shot = dir_ / "shot.png";
  Outcome o = run({"--launcher"}, {{"LNG_SCRIPT", "wait:3;shot:" + shot.string() + ";quit"}});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("[Launcher] Opening native Glimmerfen launcher (--launcher)...\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(shot)) << o.err;
  if (fs::exists(shot)) {
    EXPECT_GT(fs::file_size(shot), 100u);
  }
}

TEST_F(Program, NoDisplayIsFatalAndWritesNothing) {
  install("GlimmerfenRecomp");
  Outcome o = run({}, {{"SDL_VIDEODRIVER", "x11"}}, "", {"DISPLAY", "WAYLAND_DISPLAY"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("FATAL: No display available"), std::string::npos) << o.err;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1)
      << "files were written without a display";
}

// With no display and no driver asked for, SDL's invisible fallbacks
// ("offscreen", "dummy") do not count as a display.
TEST_F(Program, InvisibleFallbackDriverIsNoDisplay) {
  install("GlimmerfenRecomp");
  Outcome o = run({}, {}, "", {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  EXPECT_EQ(o.status, 1) << o.out << o.err;
  EXPECT_NE(o.err.find("FATAL: No display available"), std::string::npos) << o.err;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1)
      << "files were written without a display";
}

// Test build: accepts the synthetic image whose digests the test passes in.
// Writes "game.sfc" (a cartridge with 8 KiB of battery RAM whose program
// stores $5A at its first byte) and returns the digests to pass.
std::map<std::string, std::string> write_battery_game(const testkit::TempDir& dir) {
  testkit::SynthRomSpec spec;
  spec.size = 0x200000;
  spec.cart_type = 0x02;      // ROM + battery RAM
  spec.ram_size_byte = 0x03;  // 8 KiB
  testkit::SynthRom rom(spec);
  // SEI; CLC; XCE; SEP #$20; LDA #$5A; STA $700000 (battery RAM); BRA *
  rom.put(0x8000, {0x78, 0x18, 0xFB, 0xE2, 0x20, 0xA9, 0x5A, 0x8F, 0x00, 0x00, 0x70, 0x80, 0xFE});
  std::vector<uint8_t> img = rom.image();
  dir.write("game.sfc", img);
  uint8_t digest[32];
  sha256_compute(img.data(), img.size(), digest);
  char sha[65];
  sha256_hex(digest, sha);
  char crc[16];
  snprintf(crc, sizeof crc, "%08X", crc32_compute(img.data(), img.size()));
  return {{"HALVEX_TEST_EXPECT_SHA256", sha}, {"HALVEX_TEST_EXPECT_CRC32", crc}};
}

const char kLoopText[] = "[Game] Entering authentic 60 FPS scanline execution loop...";

TEST_F(Program, VerifiedRomPlaysAndSavesBatteryRamOnSignal) {
  install("GlimmerfenRecomp_testbuild");
  auto env = write_battery_game(dir_);
  const std::string ini = "[Graphics]\nWindowScale=1\n";
  dir_.write("config.ini", ini);
  Outcome o = run({"game.sfc"}, env, kLoopText);
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("[ROM] Verified from command line: "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("[ROM] Verified successfully (2097152 bytes payload): "), std::string::npos) << o.out;
  // The board has no Super FX: the cartridge's notice warns, once.
  EXPECT_EQ(o.out.find("SuperFX"), std::string::npos) << o.out;
  const std::string warning = "Warning: SuperFX coprocessor was not initialized!";
  const size_t warn = o.err.find(warning);
  ASSERT_NE(warn, std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("SuperFX", warn + warning.size()), std::string::npos) << o.err;
  EXPECT_EQ(o.err.rfind("SuperFX", warn), std::string::npos) << o.err;
  EXPECT_NE(o.out.find("[SRAM] Saved game state to saves/save.srm"), std::string::npos) << o.out << o.err;
  ASSERT_TRUE(fs::exists(dir_ / "saves" / "save.srm"));
  std::vector<uint8_t> sram = testkit::read_bytes(dir_ / "saves" / "save.srm");
  ASSERT_EQ(sram.size(), 8192u);
  EXPECT_EQ(sram[0], 0x5A) << "the game's battery-RAM write did not reach the save";
  EXPECT_EQ(testkit::read_text(dir_ / "config.ini"), ini) << "config.ini must stay untouched";
  EXPECT_FALSE(fs::exists(dir_ / "rom.cfg"));
}

// A display that answers the start-up check and is gone a moment later:
// the launcher's window and the game window, each on its own SDL start,
// find only SDL's invisible drivers, try once more and stop with the
// reason instead of running unseen.
TEST_F(Program, DisplayLostAfterTheCheckStopsTheProgram) {
  install("GlimmerfenRecomp_testbuild");
  auto game = write_battery_game(dir_);
  struct {
    const char* what;
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {"launcher", {}, "FATAL: The launcher window could not open ("},
      {"game window", {"game.sfc"}, "FATAL: SDL_Init Error: "},
  };
  for (auto& c : cases) {
    auto env = game;
    env["HALVEX_TEST_DISPLAY_DROPS"] = "1";
    Outcome o = run(c.args, env, "", {"SDL_VIDEODRIVER"});
    EXPECT_EQ(o.status, 1) << c.what << "\n" << o.out << o.err;
    EXPECT_NE(o.err.find(c.said), std::string::npos) << c.what << "\n" << o.err;
    EXPECT_EQ(o.out.find(kLoopText), std::string::npos) << c.what << ": the game ran unseen";
  }
}

// The game window fits the display's usable area: a scale too large for it
// opens at the largest whole scale that fits and says so; one that fits
// opens as chosen, without a word.
TEST_F(Program, WindowScaleFitsTheUsableArea) {
  install("GlimmerfenRecomp_testbuild");
  auto env = write_battery_game(dir_);
  env["LNG_FORCE_USABLE_BOUNDS"] = "1280x800";
  struct {
    const char* ini;
    const char* said;
  } cases[] = {
      {"[Graphics]\nWindowScale=6\n",
       "[Video] Window scale 6x (1792x1344) does not fit the display's usable area (1280x800); the window opens at 3x "
       "(896x672)\n"},
      {"[Graphics]\nWindowScale=5\nDisplayAspect=8:7\n",
       "[Video] Window scale 5x (1280x1120) does not fit the display's usable area (1280x800); the window opens at 3x "
       "(768x672)\n"},
      {"[Graphics]\nWindowScale=3\n", nullptr},
  };
  for (auto& c : cases) {
    dir_.write("config.ini", c.ini);
    Outcome o = run({"game.sfc"}, env, kLoopText);
    EXPECT_EQ(o.status, 0) << c.ini << o.out << o.err;
    if (c.said)
      EXPECT_NE(o.out.find(c.said), std::string::npos) << c.ini << o.out;
    else
      EXPECT_EQ(o.out.find("[Video] Window scale"), std::string::npos) << c.ini << o.out;
  }
}

// The processes a program started (its main thread's children): the fatal
// box's own process on X11.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> out;
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  for (long c; in >> c;) out.push_back(static_cast<pid_t>(c));
  return out;
}

bool process_gone(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return true;
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// A fatal error at start-up shows its box; SIGTERM, SIGINT, SIGHUP and
// SIGQUIT still end the program at once, with the fatal status, and the
// box's process with it. A signal the program does not handle (SIGKILL,
// which none can) ends the program by itself, and the box's process too.
TEST_F(Program, FatalBoxEndsOnEachEndingSignal) {
  install("GlimmerfenRecomp_testbuild");
  const struct {
    int sig;
    bool handled;
  } cases[] = {{SIGTERM, true},   {SIGINT, true},   {SIGHUP, true},   {SIGQUIT, true},
               {SIGKILL, false},  {SIGUSR1, false}, {SIGPIPE, false}, {SIGALRM, false}};
  for (const auto& c : cases) {
    const int sig = c.sig;
    SCOPED_TRACE(strsignal(sig));
    fs::path err = dir_ / ".err";
    // Each run's own output: the last run's line would otherwise be read as
    // this one's before the new program has even started.
    std::error_code ec;
    fs::remove(err, ec);
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.str().c_str()) != 0) _exit(127);
      setenv("HALVEX_TEST_DIE_AT_START", "start-up failed on purpose", 1);
      if (!freopen("/dev/null", "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
      std::string self = exe_.string();
      execl(self.c_str(), self.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    auto start = std::chrono::steady_clock::now();
    while (testkit::read_text(err).find("FATAL: start-up failed on purpose") == std::string::npos &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The box is up once its process runs (where the box has one).
    std::vector<pid_t> box;
    start = std::chrono::steady_clock::now();
    while ((box = children_of(pid)).empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, WNOHANG), 0) << "the program ended before the signal; the box did not wait";
    kill(pid, sig);
    pid_t r = 0;
    start = std::chrono::steady_clock::now();
    while ((r = waitpid(pid, &st, WNOHANG)) == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (r == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      ADD_FAILURE() << "the signal did not end the program while its fatal box was up";
      continue;
    }
    if (c.handled)
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << "status " << st;
    else
      EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << "status " << st;
    EXPECT_FALSE(box.empty()) << "the box's process was never seen";
    for (pid_t b : box) {
      start = std::chrono::steady_clock::now();
      while (!process_gone(b) && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_TRUE(process_gone(b)) << "the box's process " << b << " outlived its program";
      if (!process_gone(b)) kill(b, SIGKILL);
    }
  }
}

// A second copy started while another holds the save's folder says at
// exit that the save is in use by that copy and this game is not saved,
// and the save stays as the first copy has it.
TEST_F(Program, SecondCopyBlockedByTheSaveLockSaysSoAtExit) {
  install("GlimmerfenRecomp_testbuild");
  auto env = write_battery_game(dir_);
  dir_.write("config.ini", "[Graphics]\nWindowScale=1\n");
  const std::vector<uint8_t> old(8192, 'O');
  dir_.write("saves/save.srm", old);
  // The first copy's hold on the folder (as sram_lock_session takes it).
  int held = open((dir_ / "saves").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  Outcome o = run({"game.sfc"}, env, kLoopText);
  close(held);
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.err.find("[SRAM] Not saving to saves/save.srm: the save is in use by another copy of the program; "
                       "this session's game is not saved"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.err.find("could not be read at start"), std::string::npos) << o.err;
  EXPECT_EQ(testkit::read_bytes(dir_ / "saves" / "save.srm"), old);
}

// A save file that could not be read at start is never replaced, not by the
// 300-frame save and not by the save when the game ends.
TEST_F(Program, UnreadableSaveIsLeftAloneAtExit) {
  install("GlimmerfenRecomp_testbuild");
  auto env = write_battery_game(dir_);
  dir_.write("config.ini", "[Graphics]\nWindowScale=1\n");
  fs::path save = dir_ / "saves" / "save.srm";
  for (auto c : testkit::special_cases()) {
    if (c.kind == testkit::Special::kEmpty) continue;
    testkit::make_special(save, c.kind);
    Outcome o = run({"game.sfc"}, env, kLoopText);
    EXPECT_EQ(o.status, 0) << c.name << o.out << o.err;
    EXPECT_NE(o.out.find(kLoopText), std::string::npos) << c.name << o.out << o.err;
    EXPECT_NE(o.err.find("the file is left untouched"), std::string::npos) << c.name << o.err;
    EXPECT_EQ(o.out.find("[SRAM] Saved game state"), std::string::npos) << c.name << o.out;
    EXPECT_TRUE(testkit::special_kept(save, c.kind)) << c.name << ": the save was replaced";
  }
}

}  // namespace
