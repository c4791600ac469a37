// Native pickers: the extension filter, the result convention, and the
// dialog program started with an argument vector (a stand-in script here).
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/file_picker.h"
#include "tests/kit/temp_dir.h"
#include <gtest/gtest.h>

namespace {

// Checks the extension filter by itself, then the pickers from call to result buffer. A small
// shell script takes the place of the dialog program: it logs its arguments, prints a fixed answer
// and exits with a chosen status. The launcher_try calls return 1 for a chosen path, 0 for a
// cancelled or refused one, -1 for an unusable buffer and -2 when no dialog program is available.
// The program setting outlives a test, so TearDown puts it back.
const char* const kSnes[] = {"*.sfc", "*.smc"};

TEST(PickerFilter, ExtensionRules) {
  const char* const any[] = {"*.cue", "*"};
  // None of these is a usable pattern: each needs a star, a dot and an extension. They match
  // nothing, yet they still count as a filter, so the file is refused; only a count of 0 accepts
  // everything.
  const char* const odd[] = {nullptr, "", "sfc", "*."};
  struct Case {
    const char* path;
    const char* const* pats;
    int count;
    bool ok;
  } cases[] = {{"/r/GAME.SFC", kSnes, 2, true},   {"/r/game.sfc.bak", kSnes, 2, false},
               {"/r/game", kSnes, 2, false},       {"/r.d/game", kSnes, 2, false},
               {"C:\\r\\g.smc", kSnes, 2, true},   {"/r/x.bin", any, 2, true},
               {"/r/x.sfc", odd, 4, false},        {"/r/x.sfc", kSnes, 0, true}};
  for (const Case& c : cases) EXPECT_EQ(launcher_picker_accepts(c.path, c.pats, c.count), c.ok) << c.path;
}

class Picker : public ::testing::Test {
 protected:
  // A stand-in "zenity" that prints `answer` (or records a warning call).
  std::string fake(const std::string& answer, int rc = 0) {
    std::string p = (tmp_ / "zenity").string();
    std::ofstream f(p);
    // Arguments are appended, so args.txt gathers every call of a test. The answer sits inside
    // single quotes and must not contain one itself.
    f << "#!/bin/sh\n"
      << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << (tmp_ / "args.txt").string() << "'; done\n"
      << "case \"$1\" in --warning) exit 0;; esac\n"
      << "printf '%s\\n' '" << answer << "'\nexit " << rc << "\n";
    // The script must be flushed and closed before it runs; Linux refuses to execute a file that
    // is still open for writing.
    f.close();
    ::chmod(p.c_str(), 0755);
    launcher_picker_set_program_for_tests(p.c_str());
    return p;
  }
  void TearDown() override { launcher_picker_set_program_for_tests(nullptr); }
  std::string args() { return testkit::read_text(tmp_ / "args.txt"); }
  testkit::TempDir tmp_;
};

TEST_F(Picker, ChosenFileIsReturnedAndFiltered) {
  fake("/roms/My Game.SFC");
  char buf[512];
  EXPECT_EQ(launcher_try_pick_file("Pick; rm -rf /", kSnes, 2, "SNES ROM", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "/roms/My Game.SFC");
  // The title reached the program as one argument, untouched.
  EXPECT_NE(args().find("--title=Pick; rm -rf /\n"), std::string::npos);
  EXPECT_NE(args().find("--file-filter=SNES ROM | *.sfc *.smc\n"), std::string::npos);

  fake("/roms/game.zip");
  // The dialog did return a path, but ".zip" is not in the patterns, so the buffer is emptied and
  // a second, --warning call tells the user.
  EXPECT_EQ(launcher_try_pick_file(nullptr, kSnes, 2, nullptr, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_NE(args().find("--warning"), std::string::npos);
  EXPECT_NE(args().find("--title=Select file"), std::string::npos);

  fake("/roms/x.sfc");
  char small[6];
  EXPECT_EQ(launcher_try_pick_save_file(nullptr, kSnes, 2, nullptr, small, sizeof small), 1);
  // The answer "/roms/x.sfc" is cut to the five characters that fit before the terminator, and the
  // result is still 1. The filter must therefore see the full path, since "/roms" has no
  // extension.
  EXPECT_STREQ(small, "/roms");
  EXPECT_NE(args().find("--save"), std::string::npos);
}

TEST_F(Picker, StartFolderReachesTheDialog) {
  fake("/saves/a.srm");
  char buf[512];
  launcher_picker_set_start_folder("/home/u/saves");
  EXPECT_EQ(launcher_try_pick_file("t", nullptr, 0, nullptr, buf, sizeof buf), 1);
  EXPECT_NE(args().find("--filename=/home/u/saves/\n"), std::string::npos) << args();
  // TearDown does not clear the start folder, so the test does.
  launcher_picker_set_start_folder(nullptr);
  // The log is only ever appended to, so the --filename of the first call would still be found
  // below.
  std::filesystem::remove(tmp_ / "args.txt");
  EXPECT_EQ(launcher_try_pick_file("t", nullptr, 0, nullptr, buf, sizeof buf), 1);
  EXPECT_EQ(args().find("--filename"), std::string::npos) << "no folder: the working one";
}

TEST_F(Picker, CancelBadBufferAndNoProgram) {
  fake("", 1);
  char buf[64] = "old";
  // A failing exit status means the user cancelled, and the old buffer text must not survive it.
  EXPECT_EQ(launcher_try_pick_folder(nullptr, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_NE(args().find("--directory"), std::string::npos);
  EXPECT_FALSE(launcher_pick_folder("t", buf, sizeof buf));
  EXPECT_EQ(launcher_try_pick_file("t", kSnes, 2, nullptr, nullptr, 10), -1);
  EXPECT_EQ(launcher_try_pick_save_file("t", kSnes, 2, nullptr, buf, 0), -1);
  EXPECT_EQ(launcher_try_pick_folder("t", nullptr, 10), -1);
  EXPECT_FALSE(launcher_pick_file("t", kSnes, 2, nullptr, nullptr, 10));

  launcher_picker_set_program_for_tests("");
  EXPECT_FALSE(launcher_native_file_picker_available());
  EXPECT_EQ(launcher_try_pick_file("t", kSnes, 2, nullptr, buf, sizeof buf), -2);
}

TEST_F(Picker, SelfTestSwitch) {
  // With no dialog program the self-test cannot open a window, and its output is predictable.
  launcher_picker_set_program_for_tests("");
  for (const char* off : {"", "0", "false"}) {
    ::setenv("LANTREL_PICKER_SELFTEST", off, 1);
    EXPECT_FALSE(launcher_file_picker_selftest()) << off;
  }
  for (const char* on : {"1", "yes"}) {
    ::setenv("LANTREL_PICKER_SELFTEST", on, 1);
    testing::internal::CaptureStdout();
    // True says that the self-test was asked for and ran, not that a file was picked: the result
    // it prints is 0.
    EXPECT_TRUE(launcher_file_picker_selftest());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[picker-selftest] native_available=0\n"), std::string::npos);
    EXPECT_NE(out.find("[picker-selftest] result=0 path=[]\n"), std::string::npos);
  }
  ::unsetenv("LANTREL_PICKER_SELFTEST");
}

}  // namespace
