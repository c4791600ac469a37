#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "host/host_paths.h"
#include "tests/kit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class ExePaths : public ::testing::Test {
 protected:
  void SetUp() override { cwd_ = fs::current_path(); }
  void TearDown() override {
    halvex_platform_set_module_file_name(nullptr);
    fs::current_path(cwd_);
  }
  fs::path cwd_;
};

TEST_F(ExePaths, AbsPathNormalisesFilesThatDoNotExist) {
  testkit::TempDir td;
  fs::current_path(td.path());
  std::string base = fs::current_path().string();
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
  halvex_platform_set_module_file_name("./bin/app");
  EXPECT_EQ(halvex_exe_dir_path("config.ini", out, sizeof out), 0);
  halvex_platform_set_module_file_name("/opt/game/Glimmerfen.EXE");
  EXPECT_EQ(halvex_exe_dir_path("config.ini", out, sizeof out), 1);
  EXPECT_STREQ(out, "/opt/game/config.ini");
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
  EXPECT_STREQ(out, "test_host");
}

TEST_F(ExePaths, AnchorProbesAndChangesFolder) {
  testkit::TempDir td;
  fs::create_directory(td / "bin");
  std::string exe = (td / "bin" / "app").string();
  halvex_platform_set_module_file_name(exe.c_str());
  EXPECT_EQ(halvex_anchor_to_exe_dir(), 1);
  EXPECT_EQ(fs::current_path(), fs::canonical(td / "bin"));
  EXPECT_FALSE(fs::exists(td / "bin" / ".halvex_write_probe"));
  // A folder that cannot take the probe: no change.
  fs::current_path(td.path());
  std::string gone = (td / "missing" / "app").string();
  halvex_platform_set_module_file_name(gone.c_str());
  EXPECT_EQ(halvex_anchor_to_exe_dir(), 0);
  EXPECT_EQ(fs::current_path(), fs::canonical(td.path()));
  halvex_platform_set_module_file_name("app");
  EXPECT_EQ(halvex_anchor_to_exe_dir(), 0);
}

}  // namespace
