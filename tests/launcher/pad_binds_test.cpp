// Gamepad profile store ("input.ini"): file format, repair, naming rules and
// store limits.
#include <SDL.h>

#include <cstring>
#include <string>

#include "launcher/consoles/console_pads.h"
#include "launcher/pad_binds.h"
#include "tests/kit/special_files.h"
#include "tests/kit/temp_dir.h"
#include <gtest/gtest.h>

namespace {

// Exercises the profile store through one "input.ini" in a temporary folder. A test writes the
// file or lets the store create it, makes calls that each take the path, and checks the answers or
// the text written back. The first call for a path loads it, even without an init call. Loaded
// stores outlive a test, so they are reset before and after each one.
class PadStore : public ::testing::Test {
 protected:
  void SetUp() override { ltl_pad_binds_reset_stores_for_tests(); }
  void TearDown() override { ltl_pad_binds_reset_stores_for_tests(); }
  // Returned by value, so file().c_str() is good only within the full expression that uses it;
  // tests that need the path for longer keep a copy.
  std::string file() const { return (tmp_ / "input.ini").string(); }
  std::string text() const { return testkit::read_text(tmp_ / "input.ini"); }
  std::string label(const PadBindsSpec& spec, const char* guid, int button) {
    char out[48];
    ltl_pad_binds_label(&spec, file().c_str(), guid, button, out, sizeof out);
    return out;
  }
  testkit::TempDir tmp_;
};

TEST_F(PadStore, FreshPlayStationFileHasSeedAndDefaults) {
  ltl_psx_pad_binds_init(file().c_str());
  std::string t = text();
  // rfind with start 0 can match only at the very beginning, so this is a prefix check.
  EXPECT_EQ(t.rfind("; Durnel input mapping.", 0), 0u);
  EXPECT_NE(t.find("[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n\n[mapping]\n"), std::string::npos);
  EXPECT_NE(t.find("up        = dpup\n"), std::string::npos);
  EXPECT_NE(t.find("rs_right  = rightx+\n"), std::string::npos);
  // With no controller known yet, the [gamepads] section is left out altogether.
  EXPECT_EQ(t.find("\n[gamepads]\n"), std::string::npos);
}

TEST_F(PadStore, LegacyFileIsRewrittenKeepingForeignLines) {
  tmp_.write("input.ini",
             "; my notes\n[controller]\nenabled = false\n\n[mapping]\nup = dpdown, dpup\ncross = DISABLED\n"
             "[mapping.0300dead]\nname = Old\n[other]\nkeep = 1\n");
  ltl_psx_pad_binds_init(file().c_str());
  std::string t = text();
  // The user's comment, the [controller] values and the unknown [other] section stay in their
  // order, while the mapping sections are lifted out and written anew after them. That is why
  // [other] now directly follows "enabled = false".
  EXPECT_EQ(t.rfind("; my notes\n[controller]\nenabled = false\n[other]\nkeep = 1\n", 0), 0u) << t;
  EXPECT_NE(t.find("cross     = none"), std::string::npos);
  EXPECT_EQ(label(kPsxPadSpec, "", 6), "a");  // an unbound shared source shows the default
  // "up" was saved as "dpdown" while "down" still has it: mended to "dpup".
  EXPECT_EQ(label(kPsxPadSpec, "", 0), "dpup");
  // The old section had only a name, so the missing deadzone is filled with 10 and the name is
  // marked as not chosen by the user.
  EXPECT_NE(t.find("[mapping.0300dead]\ndeadzone  = 10\nname_custom = 0\n"), std::string::npos);
}

TEST_F(PadStore, GamepadsSectionCreatesControllersWithSharedLayout) {
  tmp_.write("input.ini",
             "[mapping]\nup = dpup\nleft = leftx-\n[gamepads]\n0300ABCD = Blue Pad\n"
             "[mapping.0300beef]\ndeadzone = 250\n[mapping.0300cafe]\ndeadzone = -5\n");
  ltl_n64_pad_binds_init(file().c_str());
  // One controller comes from the [gamepads] line and two from their own [mapping.GUID] sections.
  EXPECT_EQ(ltl_n64_pad_binds_known_count(file().c_str()), 3);
  char name[64];
  // The file spells this GUID in capitals, so the lookup must not depend on letter case.
  ltl_n64_pad_binds_name(file().c_str(), "0300abcd", name, sizeof name);
  EXPECT_STREQ(name, "Blue Pad");
  // Deadzones are clamped to 0..100: 250 becomes 100 and -5 becomes 0. A GUID that is not in the
  // store gets 15.
  EXPECT_EQ(ltl_n64_pad_binds_deadzone(file().c_str(), "0300beef"), 100);
  EXPECT_EQ(ltl_n64_pad_binds_deadzone(file().c_str(), "0300cafe"), 0);
  EXPECT_EQ(ltl_n64_pad_binds_deadzone(file().c_str(), "unknown"), 15);
  char out[48];
  ltl_n64_pad_binds_source(file().c_str(), "0300abcd", 0, out, sizeof out);
  EXPECT_STREQ(out, "a");
}

TEST_F(PadStore, RememberRenameAndNamingRules) {
  std::string path = file();
  ltl_psx_pad_binds_remember(path.c_str(), "g1", "Gamepad", 20);
  // Starts non-empty so that the check below proves the call wrote an empty string.
  char name[64] = "x";
  ltl_psx_pad_binds_name(path.c_str(), "g1", name, sizeof name);
  // "Gamepad" is too general to be kept as a name, so the controller is stored without one.
  EXPECT_STREQ(name, "");
  ltl_psx_pad_binds_rename(path.c_str(), "g1", "Mine");
  ltl_psx_pad_binds_remember(path.c_str(), "g1", "Auto Name", -1);
  ltl_psx_pad_binds_name(path.c_str(), "g1", name, sizeof name);
  // A name set by rename wins over any later device name, and a deadzone of -1 leaves the stored
  // 20 alone.
  EXPECT_STREQ(name, "Mine");
  EXPECT_EQ(ltl_psx_pad_binds_deadzone(path.c_str(), "g1"), 20);
  EXPECT_EQ(ltl_psx_pad_binds_name_is_custom(path.c_str(), "g1"), 1);
  // Names from devices never break the file's lines.
  ltl_psx_pad_binds_remember(path.c_str(), "g2", "Bad\r\nName", 5);
  // CR and LF each become a space, hence the two spaces. A raw line break would let a device name
  // start a line of its own in the file.
  EXPECT_NE(text().find("g2 = Bad  Name\n"), std::string::npos);

  char guid[40], shown[64];
  ltl_psx_pad_binds_remember(path.c_str(), "0123456789abcdef0123456789abcdef", "Gamepad", 0);
  // Controllers are listed in the order they were remembered: g1 is 0, g2 is 1 and this one is 2.
  // The assert stops the test before it reads an unset buffer.
  ASSERT_EQ(ltl_psx_pad_binds_known_at(path.c_str(), 2, guid, sizeof guid, shown, sizeof shown), 1);
  EXPECT_STREQ(shown, "Controller \xE2\x80\xA6" "89abcdef");
  ltl_psx_pad_binds_remember(path.c_str(), "abcde", nullptr, 0);
  ltl_psx_pad_binds_known_at(path.c_str(), 3, guid, sizeof guid, shown, sizeof shown);
  // A short GUID adds nothing to the listed name, unlike the model's fallback, which shows
  // "Controller abcde".
  EXPECT_STREQ(shown, "Controller");
  EXPECT_EQ(ltl_psx_pad_binds_known_at(path.c_str(), 4, guid, sizeof guid, shown, sizeof shown), 0);
  EXPECT_EQ(ltl_psx_pad_binds_known_at(path.c_str(), -1, guid, sizeof guid, shown, sizeof shown), 0);
}

TEST_F(PadStore, LabelFallsBackToSharedThenDefault) {
  std::string p = file();
  tmp_.write("input.ini", "[mapping]\ncircle = none\ntriangle = x\n[mapping.g]\ntriangle = none\n");
  EXPECT_EQ(label(kPsxPadSpec, "g", 4), "x");         // own empty -> shared
  EXPECT_EQ(label(kPsxPadSpec, "g", 5), "b");         // own from default at creation
  EXPECT_EQ(label(kPsxPadSpec, "", 5), "b");          // shared empty -> default
  EXPECT_EQ(label(kPsxPadSpec, "g", 24), "(unbound)");
  // Kind 1 binds a button. Kind 2 binds an axis, and the last argument gives its direction, so -1
  // on the right Y axis reads back as "righty-".
  ltl_psx_pad_binds_set(p.c_str(), "g", 6, 1, SDL_CONTROLLER_BUTTON_Y, 0);
  EXPECT_EQ(label(kPsxPadSpec, "g", 6), "y");
  ltl_psx_pad_binds_set(p.c_str(), "g", 6, 2, SDL_CONTROLLER_AXIS_RIGHTY, -1);
  EXPECT_EQ(label(kPsxPadSpec, "g", 6), "righty-");
  ltl_psx_pad_binds_reset(p.c_str(), "g");
  // Reset gives the controller the built-in default "y", not the shared "x" that it showed before.
  EXPECT_EQ(label(kPsxPadSpec, "g", 4), "y");
  ltl_psx_pad_binds_delete(p.c_str(), "g");
  EXPECT_EQ(ltl_psx_pad_binds_known_count(p.c_str()), 0);
}

TEST_F(PadStore, LimitsOfSlotsAndStores) {
  std::string p = file();
  // Seventeen controllers meet sixteen slots: guid0 to guid15 are kept, and guid16 is dropped both
  // from the count and from the file.
  for (int i = 0; i < 17; ++i) ltl_psx_pad_binds_remember(p.c_str(), ("guid" + std::to_string(i)).c_str(), "Pad", 1);
  EXPECT_EQ(ltl_psx_pad_binds_known_count(p.c_str()), 16);
  EXPECT_EQ(text().find("guid16"), std::string::npos);

  static const char* const keys[] = {"k"};
  static const char* const defs[] = {"a"};
  PadBindsSpec extra[3];
  for (auto& s : extra) s = PadBindsSpec{keys, defs, 1, 0, 10, 0, "", nullptr, 0};
  std::string q = (tmp_ / "other.ini").string();
  ltl_pad_binds_init(&extra[0], q.c_str());
  ltl_pad_binds_init(&extra[1], q.c_str());  // fourth store (psx, extra0, extra1, extra2?)
  // This takes the last free store: the PlayStation one is first, and the three extra specs fill
  // the second to the fourth.
  ltl_pad_binds_init(&extra[2], q.c_str());
  testing::internal::CaptureStderr();
  // A copy with the same contents and path as extra[0] still finds no store, so stores are told
  // apart by the address of their spec. The call answers 0 and reports on stderr.
  PadBindsSpec fifth = extra[0];
  EXPECT_EQ(ltl_pad_binds_known_count(&fifth, q.c_str()), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no free store"), std::string::npos);
  EXPECT_EQ(ltl_psx_pad_binds_known_count(p.c_str()), 16);  // the first stores keep working
}

// A store file that exists but cannot be read is never rewritten: not at
// start and not when a controller is renamed.
TEST_F(PadStore, FileThatCannotBeReadIsNeverRewritten) {
  for (auto c : testkit::special_cases()) {
    // An empty file can be read, so it does not belong to the cases that must stay untouched.
    if (c.kind == testkit::Special::kEmpty) continue;
    // Without this reset the store loaded for the previous case would answer, and the new special
    // file would never be opened.
    ltl_pad_binds_reset_stores_for_tests();
    testkit::make_special(tmp_ / "input.ini", c.kind);
    testing::internal::CaptureStderr();
    ltl_psx_pad_binds_init(file().c_str());
    ltl_pad_binds_remember(&kPsxPadSpec, file().c_str(), "03000000aa", "Pad", 10);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(testkit::special_kept(tmp_ / "input.ini", c.kind)) << c.name << ": rewritten";
    EXPECT_NE(err.find("Could not read"), std::string::npos) << c.name << ": " << err;
  }
}

TEST(PadStorePaths, SiblingPath) {
  char out[64];
  ltl_pad_binds_sibling_path("/a/b\\c/keybinds.ini", "input.ini", out, sizeof out);
  // Only what follows the last separator is replaced; a path without one gives the bare name, and
  // an empty name gives an empty result instead of the folder.
  EXPECT_STREQ(out, "/a/b\\c/input.ini");
  ltl_pad_binds_sibling_path("keybinds.ini", "input.ini", out, sizeof out);
  EXPECT_STREQ(out, "input.ini");
  ltl_pad_binds_sibling_path("/a/x", "", out, sizeof out);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(ltl_snes_pad_binds_index_from_ui(10), 5);
  EXPECT_EQ(ltl_snes_pad_binds_index_from_ui(12), -1);
  EXPECT_STREQ(ltl_snes_pad_binds_legacy_token("LB"), "leftshoulder");
  EXPECT_EQ(ltl_snes_pad_binds_legacy_token("triangle"), nullptr);
  EXPECT_EQ(ltl_snes_pad_binds_legacy_token("aaaaaaaaaaaaaaaaaaaaaaaa"), nullptr);
}

}  // namespace
