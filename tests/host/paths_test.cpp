/*
 * Checks the helpers that build absolute paths, derive the executable's folder and base name, and
 * move the working directory to that folder. Most cases first set a module file name by hand, and
 * the helpers then work from it. That name and the working directory belong to the whole process,
 * so the fixture puts both back after each test. The last test runs the folder change in a forked
 * child and inspects the folder from the parent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/host_paths.h"
#include "tests/kit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class ExePaths : public ::testing::Test {
 protected:
  void SetUp() override { cwd_ = fs::current_path(); }
  // A test's local TempDir is already destroyed when this runs, so the return goes to the absolute
  // path saved in SetUp.
  void TearDown() override {
    halvex_platform_set_module_file_name(nullptr);
    fs::current_path(cwd_);
  }
  fs::path cwd_;
};

TEST_F(ExePaths, AbsPathNormalisesFilesThatDoNotExist) {
  testkit::TempDir td;
  fs::current_path(td.path());
  // Read back from the system because the working directory may be reported with symbolic links
  // resolved, unlike td.path().
  std::string base = fs::current_path().string();
  // In the second row "." and the doubled slash vanish and "b/.." cancels out, leaving a/c.sfc. A
  // ".." at the root stays at the root.
  struct { const char* in; std::string out; } cases[] = {
      {"rom.sfc", base + "/rom.sfc"},
      {"./a//b/../c.sfc", base + "/a/c.sfc"},
      {"/x/./y/../../z", "/z"},
      {"/..", "/"},
  };
  for (const auto& c : cases) {
    char out[1024];
    ASSERT_EQ(halvex_abspath(c.in, out, sizeof out), 1) << c.in;
    EXPECT_EQ(std::string(out), c.out);
  }
  // "/long/path" needs 11 bytes with its terminator; the refused call must leave the old text in
  // place.
  char small[4] = "abc";
  EXPECT_EQ(halvex_abspath("/long/path", small, sizeof small), 0);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(halvex_abspath("", small, sizeof small), 0);
  EXPECT_EQ(halvex_abspath(nullptr, small, sizeof small), 0);
}

TEST_F(ExePaths, ExeDirAndBaseName) {
  char out[64] = "config.ini";
  halvex_platform_set_module_file_name("GlimmerfenRecomp");  // no separator
  EXPECT_EQ(halvex_exe_dir_path("config.ini", out, sizeof out), 0);
  EXPECT_STREQ(out, "config.ini");  // the caller's default stays
  // A separator is not enough: a relative module path is refused too.
  halvex_platform_set_module_file_name("./bin/app");
  EXPECT_EQ(halvex_exe_dir_path("config.ini", out, sizeof out), 0);
  halvex_platform_set_module_file_name("/opt/game/Glimmerfen.EXE");
  EXPECT_EQ(halvex_exe_dir_path("config.ini", out, sizeof out), 1);
  EXPECT_STREQ(out, "/opt/game/config.ini");
  // The result needs 21 bytes with its terminator, so a size of 10 must fail.
  EXPECT_EQ(halvex_exe_dir_path("config.ini", out, 10), 0);
  EXPECT_EQ(halvex_exe_dir_path(nullptr, out, sizeof out), 0);
  EXPECT_EQ(halvex_exe_basename(out, sizeof out), 1);
  EXPECT_STREQ(out, "Glimmerfen");
  halvex_platform_set_module_file_name("/opt/.exe");  // not longer than four characters
  EXPECT_EQ(halvex_exe_basename(out, sizeof out), 1);
  EXPECT_STREQ(out, ".exe");
  halvex_platform_set_module_file_name("/opt/");
  EXPECT_EQ(halvex_exe_basename(out, sizeof out), 0);
  // The real executable is found through the platform layer.
  halvex_platform_set_module_file_name(nullptr);
  EXPECT_EQ(halvex_exe_basename(out, sizeof out), 1);
  // This is the test executable's own name, so renaming that binary means changing this line.
  EXPECT_STREQ(out, "test_host");
}

TEST_F(ExePaths, AnchorProbesAndChangesFolder) {
  testkit::TempDir td;
  fs::create_directory(td / "bin");
  // No file named app is created; only its folder has to exist.
  std::string exe = (td / "bin" / "app").string();
  halvex_platform_set_module_file_name(exe.c_str());
  EXPECT_EQ(halvex_anchor_to_exe_dir(), 1);
  EXPECT_EQ(fs::current_path(), fs::canonical(td / "bin"));
  EXPECT_EQ(std::distance(fs::directory_iterator(td / "bin"), fs::directory_iterator()), 0);  // no probe left
  // A folder that cannot take the probe: no change.
  fs::current_path(td.path());
  std::string gone = (td / "missing" / "app").string();
  halvex_platform_set_module_file_name(gone.c_str());
  EXPECT_EQ(halvex_anchor_to_exe_dir(), 0);
  EXPECT_EQ(fs::current_path(), fs::canonical(td.path()));
  halvex_platform_set_module_file_name("app");
  EXPECT_EQ(halvex_anchor_to_exe_dir(), 0);
}

// Whatever sits in the folder under a name an earlier probe used (a FIFO,
// links to the save, the settings or a file elsewhere, a folder) is left
// as it was, and start-up neither blocks nor calls the folder read-only.
// The probe runs in a child so that a hang shows as a failure.
TEST_F(ExePaths, AnchorProbeLeavesPlantedNamesAlone) {
  enum Kind { kFifo, kLinkToSave, kLinkToConfig, kLinkElsewhere, kFolder };
  for (Kind kind : {kFifo, kLinkToSave, kLinkToConfig, kLinkElsewhere, kFolder}) {
    // The trace prints the enum as a number, so 2 means kLinkToConfig.
    SCOPED_TRACE(kind);
    testkit::TempDir td;
    fs::create_directories(td / "bin" / "saves");
    td.write("bin/saves/save.srm", std::string("battery save"));
    td.write("bin/config.ini", std::string("[Graphics]\nWindowScale = 4\n"));
    td.write("elsewhere.txt", std::string("someone's file"));
    fs::path planted = td / "bin" / ".halvex_write_probe";
    switch (kind) {
      case kFifo: ASSERT_EQ(mkfifo(planted.c_str(), 0644), 0); break;
      case kLinkToSave: fs::create_symlink("saves/save.srm", planted); break;
      case kLinkToConfig: fs::create_symlink("config.ini", planted); break;
      case kLinkElsewhere: fs::create_symlink(td / "elsewhere.txt", planted); break;
      case kFolder: fs::create_directory(planted); break;
    }
    std::string exe = (td / "bin" / "app").string();
    halvex_platform_set_module_file_name(exe.c_str());
    // The child inherits the module name, but its folder change does not reach the parent. It
    // leaves through _exit so that the parent's exit handlers and test reporting do not run twice.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(halvex_anchor_to_exe_dir() == 1 ? 0 : 1);
    int status = -1;
    // Polls up to 100 times, 50 ms apart, giving the child about five seconds.
    for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) == 0; ++i) usleep(50 * 1000);
    // If the loop already reaped the child, this call returns -1 and status keeps the value from
    // then; 0 means it is still running.
    if (waitpid(child, &status, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "start-up blocked on the planted name";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the folder was called read-only";
    EXPECT_EQ(testkit::read_text(td / "bin/saves/save.srm"), "battery save");
    EXPECT_EQ(testkit::read_text(td / "bin/config.ini"), "[Graphics]\nWindowScale = 4\n");
    EXPECT_EQ(testkit::read_text(td / "elsewhere.txt"), "someone's file");
    // symlink_status looks at the link itself, so the check concerns the planted name and not its
    // target.
    EXPECT_TRUE(fs::exists(fs::symlink_status(planted)));
  }
}

}  // namespace
