/*
 * Checks that the launcher and the host agree on the same INI files: the launcher's settings
 * reader and writer, its in-place key writer, the host's ini_read_int and ini_read_string, and the
 * key bindings loader. A test puts a file in a temporary folder, runs one or more of these on it,
 * then compares the resulting fields or the exact file text. The launcher's side gets its path
 * through a descriptor or an argument, while the host's readers take it from the global
 * g_config_path. That path and player 1's bindings outlive a test, so tests that change them set
 * them back at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/keybinds.h"
#include "launcher/launcher_settings.h"
#include "tests/kit/special_files.h"
#include "tests/kit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A zero descriptor with the console label set, as the host fills it.
struct FakeDesc : LauncherGameDesc {
  // Value-initialising the base leaves the path null and the vsync and display_aspect gates
  // closed, so a test sets just what it needs. The label must be there, or launcher_settings_load
  // leaves the settings alone.
  FakeDesc() : LauncherGameDesc{} { console_label = "Super Nintendo"; }
};

// Starts from all-zero bytes, so a field that is still 0 after a load shows that the reader did
// not apply the key.
LauncherSettings zeroed() {
  LauncherSettings s;
  memset(&s, 0, sizeof s);
  return s;
}

// ---- In-place key writer --------------------------------------------------

struct KvCase {
  const char* name;
  const char* before;  // null: no file
  // Matched without regard to case: the "sound" row must land in the existing [Sound], whose
  // header keeps its spelling.
  const char* section;
  const char* key;
  const char* value;
  // The whole file expected afterwards, byte for byte, so a change to a neighbouring line fails
  // the row too.
  const char* after;
};

// The rows fix where the key goes. An active line is replaced in place, else a commented one is
// revived, else the key goes after the section's last non-blank line, else a new section is
// appended. An appended section gets one blank line before it: "Volume = 1" without a line end
// gains its newline and a blank line, while "[Sound]\n\n" already ends in a blank line and gains
// none.
const KvCase kKvCases[] = {
    {"missing_file", nullptr, "Graphics", "WindowScale", "3", "[Graphics]\nWindowScale = 3\n"},
    {"empty_file", "", "Graphics", "WindowScale", "3", "[Graphics]\nWindowScale = 3\n"},
    {"replace_active", "[Graphics]\nwindowscale=2\nFullscreen = 1\n", "Graphics", "WindowScale", "4",
     "[Graphics]\nWindowScale = 4\nFullscreen = 1\n"},
    {"revive_comment", "[Graphics]\n# WindowScale = 2\n", "Graphics", "WindowScale", "5",
     "[Graphics]\nWindowScale = 5\n"},
    {"active_beats_comment", "[Graphics]\n#WindowScale = 2\nWindowScale = 1\n", "Graphics", "WindowScale", "6",
     "[Graphics]\n#WindowScale = 2\nWindowScale = 6\n"},
    {"prefix_key_is_not_the_key", "[Graphics]\nWindowScaleX = 2\n", "Graphics", "WindowScale", "7",
     "[Graphics]\nWindowScaleX = 2\nWindowScale = 7\n"},
    {"insert_before_blank_lines", "[Sound]\nVolume = 1\n\n\n[Graphics]\nA = 1\n", "sound", "AudioFreq", "48000",
     "[Sound]\nVolume = 1\nAudioFreq = 48000\n\n\n[Graphics]\nA = 1\n"},
    {"empty_body_goes_after_header", "[Sound]\n\n[Graphics]\n", "Sound", "Volume", "9",
     "[Sound]\nVolume = 9\n\n[Graphics]\n"},
    {"only_in_own_section", "[Sound]\nVolume = 1\n[Graphics]\n", "Graphics", "Volume", "2",
     "[Sound]\nVolume = 1\n[Graphics]\nVolume = 2\n"},
    {"append_section", "; top\n[Sound]\nVolume = 1", "General", "SkipLauncher", "1",
     "; top\n[Sound]\nVolume = 1\n\n[General]\nSkipLauncher = 1\n"},
    {"append_after_empty_last_line", "[Sound]\n\n", "General", "SkipLauncher", "0",
     "[Sound]\n\n[General]\nSkipLauncher = 0\n"},
    {"crlf_becomes_lf", "; c\r\n[Graphics]\r\nWindowScale = 2\r\n\r\n[Sound]\r\n", "Graphics", "Fullscreen", "1",
     "; c\n[Graphics]\nWindowScale = 2\nFullscreen = 1\n\n[Sound]\n"},
    {"null_value_is_empty", "[A]\n", "A", "K", nullptr, "[A]\nK = \n"},
};

TEST(IniKvWrite, RewritesOneKeyAndKeepsEverythingElse) {
  for (const KvCase& c : kKvCases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir td;
    fs::path p = td / "config.ini";
    if (c.before) td.write("config.ini", std::string(c.before));
    // The writer returns 1 on success, also when the file did not exist and had to be created.
    EXPECT_EQ(launcher_ini_kv_write(p.c_str(), c.section, c.key, c.value), 1);
    EXPECT_EQ(testkit::read_text(p), c.after);
    // No temporary file is left behind.
    int files = 0;
    for (auto& e : fs::directory_iterator(td.path())) (void)e, files++;
    // The one entry is config.ini itself.
    EXPECT_EQ(files, 1);
  }
}

// Written as given, "3\n[Evil]\nx=1" would add a section of its own, and a ']' within a section
// name would end the header early. Such input must give 0 with the file unchanged, not a
// cleaned-up write.
TEST(IniKvWrite, RefusesLineBreaksAndBadSectionsWithoutTouchingTheFile) {
  testkit::TempDir td;
  const std::string before = "[Graphics]\nWindowScale = 2\n";
  fs::path p = td.write("config.ini", before);
  // An over-long value is refused as a whole; cutting it short would store something the caller
  // never passed. The string must outlive the table below, which holds just its pointer.
  std::string long_value(800, 'v');
  struct { const char* section; const char* key; const char* value; } bad[] = {
      {"Graphics", "WindowScale", "3\n[Evil]\nx=1"},
      {"Graphics", "Window\rScale", "3"},
      {"Gra\nphics", "WindowScale", "3"},
      {"Graphics]x", "WindowScale", "3"},
      {"Graphics", "WindowScale", long_value.c_str()},
  };
  for (const auto& b : bad) {
    EXPECT_EQ(launcher_ini_kv_write(p.c_str(), b.section, b.key, b.value), 0);
    EXPECT_EQ(testkit::read_text(p), before);
  }
}

TEST(IniKvWrite, KeepsAFileItCannotReadAndReportsWriteFailures) {
  testkit::TempDir td;
  // A path that opens but cannot be read as a file.
  fs::create_directory(td / "config.ini");
  // A failed read must not be taken for an empty file, or the writer would put a fresh file in
  // place of content it never saw.
  EXPECT_EQ(launcher_ini_kv_write((td / "config.ini").c_str(), "A", "K", "1"), 0);
  EXPECT_TRUE(fs::is_directory(td / "config.ini"));
  // A folder that does not exist: nothing can be written.
  EXPECT_EQ(launcher_ini_kv_write((td / "nope" / "config.ini").c_str(), "A", "K", "1"), 0);
  // The writer does not create missing parent folders.
  EXPECT_FALSE(fs::exists(td / "nope"));
}

// ---- Special files and byte-order marks, for every INI reader -------------

// config.ini (launcher reader, host reader, key writer) and keybinds.ini:
// a special file is refused at once (no hang on a FIFO, no endless read of
// /dev/zero) and left as it is.
TEST(IniFiles, SpecialFilesAreRefusedAndKept) {
  for (const auto& c : testkit::special_cases()) {
    SCOPED_TRACE(c.name);
    testkit::TempDir td;
    fs::path cfg = td / "config.ini";
    testkit::make_special(cfg, c.kind);
    FakeDesc d;
    d.config_path = cfg.c_str();
    LauncherSettings s = zeroed();
    // A non-zero start value shows that the load left the field alone, which a 0 could not tell
    // apart from a cleared struct.
    s.WindowScale = 2;
    launcher_settings_load(&s, &d);
    EXPECT_EQ(s.WindowScale, 2);
    snprintf(g_config_path, sizeof g_config_path, "%s", cfg.c_str());
    int v = 7;
    // On failure the host's reader returns 0 and leaves the output untouched, so a caller can
    // preset its default there, here 7.
    EXPECT_EQ(ini_read_int("Graphics", "WindowScale", &v), 0);
    EXPECT_EQ(v, 7);
    snprintf(g_config_path, sizeof g_config_path, "%s", "config.ini");
    // The empty kind is the one the key writer accepts and fills, so its write returns 1 and the
    // checks that the entry is still special are skipped for it.
    bool kept = c.kind != testkit::Special::kEmpty;
    EXPECT_EQ(launcher_ini_kv_write(cfg.c_str(), "Graphics", "WindowScale", "3"), kept ? 0 : 1);
    // symlink_status looks at the link itself. Following it would hide a link that had been
    // replaced by a regular file.
    if (kept) { EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(cfg))); }

    fs::path keys = td / "keybinds.ini";
    testkit::make_special(keys, c.kind);
    keybinds_reset_player(1);
    // Sets a known binding after the reset, so the check below shows that keybinds_init changed
    // nothing when it met the special file.
    keybinds_set_button(1, 0, 4);
    // The loader takes a folder with its trailing slash and finds keybinds.ini inside it.
    keybinds_init((td.str() + "/").c_str());
    EXPECT_EQ(keybinds_get_button(1, 0), 4);
    if (kept) { EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(keys))); }
  }
  // The bindings are global, so the value 4 would otherwise carry over into later tests.
  keybinds_reset_player(1);
}

// LF, CR LF and a lone CR (old Mac editors) all end a line, for the
// launcher's reader, the host's reader and the key writer alike; the writer
// leaves one line per key and no CR behind.
TEST(IniFiles, EveryLineEndIsALineEnd) {
  // The last case also ends without any line end, and the writer must still close that line with
  // an LF.
  const struct {
    const char* name;
    const char* text;
  } cases[] = {{"CR only", "[Graphics]\rWindowScale = 4\r[Sound]\rVolume = 40\r"},
               {"CR LF", "[Graphics]\r\nWindowScale = 4\r\n[Sound]\r\nVolume = 40\r\n"},
               {"mixed", "[Graphics]\nWindowScale = 4\r[Sound]\r\nVolume = 40"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir td;
    fs::path cfg = td.write("config.ini", std::string(c.text));
    FakeDesc d;
    d.config_path = cfg.c_str();
    LauncherSettings s = zeroed();
    launcher_settings_load(&s, &d);
    EXPECT_EQ(s.WindowScale, 4);
    EXPECT_EQ(s.Volume, 40);
    snprintf(g_config_path, sizeof g_config_path, "%s", cfg.c_str());
    int v = 0;
    EXPECT_EQ(ini_read_int("Sound", "Volume", &v), 1);
    EXPECT_EQ(v, 40);
    // Two keys in two sections go through one call; the count passed with the array must match its
    // length.
    const LauncherIniKv kvs[] = {{"Graphics", "WindowScale", "5"}, {"Sound", "Volume", "41"}};
    ASSERT_EQ(launcher_ini_kv_write_many(cfg.c_str(), kvs, 2), 1);
    EXPECT_EQ(testkit::read_text(cfg), "[Graphics]\nWindowScale = 5\n[Sound]\nVolume = 41\n");
    snprintf(g_config_path, sizeof g_config_path, "%s", "config.ini");
  }
}

TEST(IniFiles, ByteOrderMarkIsSkipped) {
  // The UTF-8 mark sits right before the first '['. A reader that kept it would not see the line
  // as a header and would miss the section.
  const std::string bom = "\xEF\xBB\xBF";
  testkit::TempDir td;
  fs::path cfg = td.write("config.ini", bom + "[Graphics]\nWindowScale = 4\n");
  FakeDesc d;
  d.config_path = cfg.c_str();
  LauncherSettings s = zeroed();
  launcher_settings_load(&s, &d);
  EXPECT_EQ(s.WindowScale, 4);
  snprintf(g_config_path, sizeof g_config_path, "%s", cfg.c_str());
  int v = 0;
  EXPECT_EQ(ini_read_int("Graphics", "WindowScale", &v), 1);
  EXPECT_EQ(v, 4);
  snprintf(g_config_path, sizeof g_config_path, "%s", "config.ini");
  // The key writer finds the same section instead of adding a second one.
  ASSERT_EQ(launcher_ini_kv_write(cfg.c_str(), "Graphics", "WindowScale", "5"), 1);
  // The rewritten file no longer carries the mark.
  EXPECT_EQ(testkit::read_text(cfg), "[Graphics]\nWindowScale = 5\n");

  td.write("keybinds.ini", bom + "[player1]\na = Q\n");
  keybinds_reset_player(1);
  keybinds_init((td.str() + "/").c_str());
  // The "a" key of [player1] is button 0.
  EXPECT_EQ(keybinds_get_button(1, 0), 20);  // SDL_SCANCODE_Q
  keybinds_reset_player(1);
}

// ---- Launcher reader ------------------------------------------------------

// A key given twice (a hand edit, a merge): the game's reader and the
// launcher's take the same line, the first, which is also the one the
// writer rewrites; after a write both read the new value.
TEST(LauncherSettingsLoad, BothReadersTakeTheFirstOfAKeyGivenTwice) {
  testkit::TempDir td;
  fs::path p = td.write("config.ini", "[Graphics]\nWindowScale = 2\nWindowScale = 5\n[Sound]\nVolume = 30\n"
                                      "[Sound]\nVolume = 70\n");
  FakeDesc d;
  d.config_path = p.c_str();
  snprintf(g_config_path, sizeof g_config_path, "%s", p.c_str());
  // The first pass reads the original 2 and then writes 4 over the first line, leaving the 5 below
  // it. The second pass must therefore read 4 from both readers. Volume stays 30 throughout, from
  // the first of the two [Sound] sections.
  for (const char* value : {"2", "4"}) {
    SCOPED_TRACE(value);
    LauncherSettings s = zeroed();
    launcher_settings_load(&s, &d);
    int scale = 0, volume = 0;
    EXPECT_EQ(ini_read_int("Graphics", "WindowScale", &scale), 1);
    EXPECT_EQ(ini_read_int("Sound", "Volume", &volume), 1);
    EXPECT_EQ(s.WindowScale, scale);
    EXPECT_EQ(scale, atoi(value));
    EXPECT_EQ(s.Volume, volume);
    EXPECT_EQ(volume, 30);
    ASSERT_EQ(launcher_ini_kv_write(p.c_str(), "Graphics", "WindowScale", "4"), 1);
  }
  snprintf(g_config_path, sizeof g_config_path, "%s", "config.ini");
}

TEST(LauncherSettingsLoad, AcceptsTheTableKeysAndIgnoresBadValues) {
  testkit::TempDir td;
  // Over 2100 characters long. Had the reader cut the line into pieces instead of dropping it, the
  // first piece would give Volume 7 and, as the first occurrence, beat the 80 below.
  std::string long_line = "Volume = 7" + std::string(2100, ' ') + "\n";
  fs::path p = td.write("config.ini",
                        "Fullscreen = 2\n"                 // before any header: ignored
                        "[ graphics ]\n"
                        "windowscale = 3 ; three\n"        // inline comment
                        "WindowScale = 9\n"                // a second line of the key: the first decides
                        "IgnoreAspectRatio = 3x\n"         // malformed
                        "LinearFiltering = TRUE\n"
                        "OutputMethod = opengl\n"
                        "VSync = adaptive\n"               // gate closed
                        "[Sound]\n" + long_line +          // over-long line dropped
                        "Volume = 80\n"
                        "Volume = 90\n"                    // the first one decides
                        "AudioFreq = 99999999999999999999\n"
                        "[Controller]\n"
                        "GuidP1 = " + std::string(40, 'g') + "\n"
                        "GuidP2 = " + std::string(39, 'h') + "\n"
                        "SourceP2 = 2 # pad\n"
                        "[GamepadMap]\nDeadzone = 100\nDeadzoneP2 = 101\n"
                        "[General\nSkipLauncher = 1\n");  // header without ']' empties the section
  FakeDesc d;
  d.config_path = p.c_str();
  LauncherSettings s = zeroed();
  // Preset to non-zero values so that the overflowing AudioFreq and the malformed "3x" can be seen
  // to leave their fields as they were.
  s.AudioFreq = 44100;
  s.IgnoreAspectRatio = 1;
  launcher_settings_load(&s, &d);
  EXPECT_EQ(s.Fullscreen, 0);
  EXPECT_EQ(s.WindowScale, 3);
  EXPECT_EQ(s.IgnoreAspectRatio, 1);
  EXPECT_EQ(s.LinearFiltering, 1);
  EXPECT_EQ(s.OutputMethod, 2);
  EXPECT_EQ(s.VSync, 0);
  EXPECT_EQ(s.Volume, 80);
  EXPECT_EQ(s.AudioFreq, 44100);
  // Length decides between the two GUIDs: 39 characters are stored whole, while 40 are ignored
  // rather than cut to fit.
  EXPECT_STREQ(s.Guid[0], "");
  EXPECT_EQ(std::string(s.Guid[1]), std::string(39, 'h'));
  EXPECT_EQ(s.Source[1], 2);
  EXPECT_EQ(s.Deadzone[0], 100);
  // 100 is the highest deadzone accepted; 101 leaves the field at 0.
  EXPECT_EQ(s.Deadzone[1], 0);
  EXPECT_EQ(s.SkipLauncher, 0);
}

// For VSync, 0 in the struct means the file gave no usable value, so an explicit "0" or "false" is
// stored as 2 and "TRUE" as 1. The text "2" is not accepted for VSync, though it is for
// DisplayAspect. OutputMethod takes names, not numbers.
TEST(LauncherSettingsLoad, EnumeratedNamesFollowTheirGates) {
  struct { const char* line; int32_t vsync; int32_t aspect; int32_t output; } cases[] = {
      {"VSync = 2", 0, 0, 0},          {"VSync = 0", 2, 0, 0},        {"VSync = false", 2, 0, 0},
      {"VSync = TRUE", 1, 0, 0},       {"DisplayAspect = SquarePixels", 0, 1, 0},
      {"DisplayAspect = 2", 0, 2, 0},  {"DisplayAspect = 16:9", 0, 0, 0},
      {"OutputMethod = 2", 0, 0, 0},   {"OutputMethod = sdl-software", 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    testkit::TempDir td;
    fs::path p = td.write("config.ini", std::string("[Graphics]\n") + c.line + "\n");
    FakeDesc d;
    d.config_path = p.c_str();
    // Opens both gates; with vsync at 0 the reader ignores the VSync key, as the previous test
    // shows.
    d.vsync = d.display_aspect = 1;
    LauncherSettings s = zeroed();
    launcher_settings_load(&s, &d);
    EXPECT_EQ(s.VSync, c.vsync);
    EXPECT_EQ(s.DisplayAspect, c.aspect);
    EXPECT_EQ(s.OutputMethod, c.output);
  }
}

TEST(LauncherSettingsLoad, OnlyForTheSnesLabel) {
  testkit::TempDir td;
  fs::path p = td.write("config.ini", "[Graphics]\nWindowScale = 4\n");
  FakeDesc d;
  d.config_path = p.c_str();
  d.console_label = "GENESIS";
  LauncherSettings s = zeroed();
  launcher_settings_load(&s, &d);
  EXPECT_EQ(s.WindowScale, 0);
  EXPECT_EQ(launcher_settings_supported(&d), 0);
  d.console_label = nullptr;
  EXPECT_EQ(launcher_settings_supported(&d), 0);
  d.console_label = "super nintendo";
  EXPECT_EQ(launcher_settings_supported(&d), 1);
  EXPECT_EQ(launcher_settings_supported(nullptr), 0);
  // Same file and same struct as the first load, so the label alone makes the difference. Its
  // comparison ignores case.
  launcher_settings_load(&s, &d);
  EXPECT_EQ(s.WindowScale, 4);
}

// ---- Launcher writer ------------------------------------------------------

TEST(LauncherSettingsSave, WritesOnlyChangedInRangeKeys) {
  testkit::TempDir td;
  fs::path p = td.write("config.ini", "[Graphics]\nWindowScale = 2\n");
  FakeDesc d;
  d.config_path = p.c_str();
  d.vsync = 1;
  // The snapshot is what the save compares against: WindowScale is equal in both and so is not
  // written, whatever the file holds.
  LauncherSettings snap = zeroed();
  snap.WindowScale = 2;
  snap.Source[0] = 1;
  snap.VSync = 1;
  LauncherSettings now = snap;
  now.Source[0] = 2;            // SourceP1 + EnableGamepad1
  now.VSync = 2;                // written as "0"
  now.Volume = 101;             // out of range: not written
  strcpy(now.Guid[1], "ab\ncd");  // line break: not written
  strcpy(now.Guid[0], "030000005e040000");
  launcher_settings_save(&now, &snap, &d);
  // VSync joins the existing [Graphics], and the other sections are appended. The rejected Volume
  // leaves no trace, not even an empty [Sound] header.
  EXPECT_EQ(testkit::read_text(p),
            "[Graphics]\nWindowScale = 2\nVSync = 0\n"
            "\n[Controller]\nSourceP1 = 2\nGuidP1 = 030000005e040000\n"
            "\n[GamepadMap]\nEnableGamepad1 = true\n");
  // Written keys read back to the same values.
  LauncherSettings back = snap;
  launcher_settings_load(&back, &d);
  // The copy started from the snapshot, where this was 1, so the 2 can only have come from the
  // file. VSync makes the full round trip: 2 is written as "0" and read back as 2.
  EXPECT_EQ(back.Source[0], 2);
  EXPECT_EQ(back.VSync, 2);
  EXPECT_STREQ(back.Guid[0], "030000005e040000");
}

// ---- Host readers ---------------------------------------------------------

class HostIni : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so the global path is restored even when a test ends early.
  void TearDown() override { snprintf(g_config_path, sizeof g_config_path, "%s", "config.ini"); }
  // The path text is copied into the global array, so the local path may go out of scope.
  void use(const std::string& text) {
    fs::path p = td_.write("config.ini", text);
    snprintf(g_config_path, sizeof g_config_path, "%s", p.c_str());
  }
  // A member rather than a local, so the folder lasts for the whole test body; each test gets a
  // fresh fixture and with it a fresh folder.
  testkit::TempDir td_;
};

// The host's reader is stricter on names than the launcher's: "[ graphics ]" and "windowscale" do
// not match here. It is looser on numbers: "12abc" gives 12, where the launcher rejects "3x".
TEST_F(HostIni, ExactCaseFirstOccurrence) {
  use("[ graphics ]\nWindowScale = 7\n"
      "[Graphics]\n  windowscale = 6\nWindowScale\t= 12abc\nWindowScale = 5\nFullscreen = x\n"
      "[Controller]\nGuidP1 =  0300abc \t\r\n");
  int v = -1;
  EXPECT_EQ(ini_read_int("Graphics", "WindowScale", &v), 1);
  EXPECT_EQ(v, 12);
  v = -1;
  EXPECT_EQ(ini_read_int("Graphics", "Fullscreen", &v), 0);  // no digits
  EXPECT_EQ(ini_read_int("graphics", "WindowScale", &v), 0);
  EXPECT_EQ(ini_read_int("Graphics", "Missing", &v), 0);
  // Still -1 after three failed reads in a row, so none of them wrote to the output.
  EXPECT_EQ(v, -1);
  char s[128] = "keep";
  EXPECT_EQ(ini_read_string("Controller", "GuidP1", s), 1);
  // Blanks before the value and the space, tab and CR after it are stripped.
  EXPECT_STREQ(s, "0300abc");
}

TEST_F(HostIni, LongAndBinaryInputIsSafe) {
  std::string text = "[Controller]\nGuidP1 = " + std::string(300, 'z') + "\n";
  // The explicit length is needed because the text starts with a NUL, where the plain C string
  // constructor would stop. The 9 covers eight written bytes and the literal's own terminator.
  text += std::string("\0\xff[\x01]\n=\n", 9);
  use(text);
  char s[128];
  EXPECT_EQ(ini_read_string("Controller", "GuidP1", s), 1);
  // 300 characters are cut to 127, which leaves room for the terminator in the 128-byte buffer.
  EXPECT_EQ(std::string(s), std::string(127, 'z'));
  snprintf(g_config_path, sizeof g_config_path, "%s", (td_ / "absent.ini").c_str());
  int v = 3;
  EXPECT_EQ(ini_read_int("Controller", "GuidP1", &v), 0);
  EXPECT_EQ(v, 3);
}

TEST_F(HostIni, ReadsWhatTheKeyWriterWrote) {
  use("; settings\n");
  // The same global serves as the writer's path and the reader's source, so both work on one file.
  // Neither section exists yet, so this also covers headers the writer adds itself, which the host
  // must match in exact case.
  ASSERT_EQ(launcher_ini_kv_write(g_config_path, "Sound", "Volume", "55"), 1);
  ASSERT_EQ(launcher_ini_kv_write(g_config_path, "Controller", "GuidP1", "03abc"), 1);
  int v = 0;
  char s[128];
  EXPECT_EQ(ini_read_int("Sound", "Volume", &v), 1);
  EXPECT_EQ(v, 55);
  EXPECT_EQ(ini_read_string("Controller", "GuidP1", s), 1);
  EXPECT_STREQ(s, "03abc");
}

}  // namespace
