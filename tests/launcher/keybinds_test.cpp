#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/keybinds.h"
#include "launcher/keybinds_file.h"
#include "launcher/lantrel_keybinds.h"
#include "tests/kit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const char kHeader[] =
    "# SNES Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# The game reads the [player1] keys; [player2] and the rows l2, r2, l3\n"
    "# and r3 are kept as they are.\n"
    "\n";

const char kDefaultRows[] =
    "a       = X\n"
    "b       = Z\n"
    "x       = S\n"
    "y       = A\n"
    "l       = C\n"
    "r       = V\n"
    "start   = Return\n"
    "select  = Right Shift\n"
    "up      = Up\n"
    "down    = Down\n"
    "left    = Left\n"
    "right   = Right\n"
    "l2      = Q\n"
    "r2      = E\n"
    "l3      = None\n"
    "r3      = None\n";

class Keybinds : public ::testing::Test {
 protected:
  void SetUp() override {
    keybinds_reset_player(1);
    keybinds_reset_player(2);
  }
  testkit::TempDir td_;
};

TEST_F(Keybinds, CreatesTheDefaultFileWhenMissing) {
  std::string exe = (td_ / "GlimmerfenRecomp").string();
  keybinds_init(exe.c_str());
  EXPECT_EQ(std::string(keybinds_path()), (td_ / "keybinds.ini").string());
  EXPECT_EQ(testkit::read_text(td_ / "keybinds.ini"),
            std::string(kHeader) + "[player1]\n" + kDefaultRows + "\n[player2]\n" + kDefaultRows + "\n");
}

TEST_F(Keybinds, ReadsHandEditedAndLauncherWrittenFiles) {
  td_.write("keybinds.ini",
            "a = Q\n"                        // before any header
            "[player1] ; mine\n"
            "A = Space\n"                    // key lowered
            "b = enter\n"                    // aliases, after lowering the value
            "x = LSHIFT\n"
            "y = Esc\n"
            "l = None\n"
            "r =\n"
            "start = NoSuchKey\n"
            "select\n"                       // no '=': skipped
            "l2 = F\n"                       // not the runner's: kept for the next save
            "up = W\n"
            "up = pageup\n"                  // later line wins
            "[Player2]\n"
            "a = K\n"                        // not a player section
            "[player2]\n"
            "down = j\n");
  keybinds_init((td_.str() + "/whatever.exe").c_str());
  struct { int player, row; int32_t sc; } want[] = {
      {1, 0, 44}, {1, 1, 40}, {1, 2, 225}, {1, 3, 41}, {1, 4, 0}, {1, 5, 0}, {1, 6, 0},
      {1, 7, 229}, {1, 8, 75}, {2, 0, 27}, {2, 9, 13}, {2, 8, 82},
  };
  for (const auto& w : want) {
    SCOPED_TRACE(testing::Message() << "player " << w.player << " row " << w.row);
    EXPECT_EQ(keybinds_get_button(w.player, w.row), w.sc);
  }
  // The file was read, not rewritten; the next save writes "None" for unbound rows.
  keybinds_save();
  std::string text = testkit::read_text(td_ / "keybinds.ini");
  EXPECT_NE(text.find("[player1]\na       = Space\nb       = Return\nx       = Left Shift\ny       = Escape\n"
                      "l       = None\nr       = None\nstart   = None\n"),
            std::string::npos);
  EXPECT_NE(text.find("up      = PageUp\n"), std::string::npos);
  EXPECT_NE(text.find("right   = Right\nl2      = F\nr2      = E\n"), std::string::npos) << "l2 to r3 kept";
}

// The two copies write one file: the same table makes the same text, and
// each reads all the other wrote (l2 to r3 too, which the runner keeps).
TEST_F(Keybinds, BothCopiesWriteTheSameFile) {
  testkit::TempDir runner_dir, launcher_dir;
  lantrel_keybinds_reset_player(1);
  lantrel_keybinds_reset_player(2);
  for (int p = 1; p <= 2; ++p) {
    keybinds_set_button(p, 6, SDL_SCANCODE_SPACE);
    lantrel_keybinds_set_button(p, 6, SDL_SCANCODE_SPACE);
  }
  keybinds_init((runner_dir.str() + "/x").c_str());  // created from the table
  lantrel_keybinds_init((launcher_dir.str() + "/x").c_str());
  EXPECT_EQ(testkit::read_text(runner_dir / "keybinds.ini"), testkit::read_text(launcher_dir / "keybinds.ini"));
  // The launcher changes a deeper row and a button; the runner reads the
  // button, and its own save keeps the deeper row.
  lantrel_keybinds_set_button(1, 13, SDL_SCANCODE_G);
  lantrel_keybinds_set_button(1, 0, SDL_SCANCODE_K);
  ASSERT_TRUE(lantrel_keybinds_save());
  keybinds_init((launcher_dir.str() + "/x").c_str());
  EXPECT_EQ(keybinds_get_button(1, 0), SDL_SCANCODE_K);
  std::string launcher_wrote = testkit::read_text(launcher_dir / "keybinds.ini");
  keybinds_save();
  EXPECT_EQ(testkit::read_text(launcher_dir / "keybinds.ini"), launcher_wrote);
  lantrel_keybinds_reset_player(1);
  lantrel_keybinds_reset_player(2);
}

TEST_F(Keybinds, ExistingUnreadableFileIsLeftAlone) {
  fs::create_directory(td_ / "keybinds.ini");
  keybinds_set_button(1, 0, 4);
  keybinds_init((td_.str() + "/").c_str());
  EXPECT_TRUE(fs::is_directory(td_ / "keybinds.ini"));
  EXPECT_EQ(keybinds_get_button(1, 0), 4);
  // Saving cannot replace a folder; the folder stays.
  keybinds_save();
  EXPECT_TRUE(fs::is_directory(td_ / "keybinds.ini"));
}

TEST_F(Keybinds, BinaryFileChangesNothingAndIsKept) {
  std::string junk("\0\xff[player1\0]\na=\x01\x02\n\xfe\xfe=\xfe\n", 21);
  junk += std::string(600, 'x') + "\n[player1]\nb = " + std::string(300, '\xC3') + "\n";
  td_.write("keybinds.ini", junk);
  keybinds_init((td_ / "x").c_str());
  EXPECT_EQ(keybinds_get_button(1, 0), 27);
  EXPECT_EQ(keybinds_get_button(1, 1), 0);  // no such key name: unbound
  EXPECT_EQ(testkit::read_text(td_ / "keybinds.ini"), junk);
}

TEST_F(Keybinds, PathWithoutSeparatorUsesTheWorkingFolder) {
  auto cwd = fs::current_path();
  fs::current_path(td_.path());
  keybinds_init("GlimmerfenRecomp");
  EXPECT_STREQ(keybinds_path(), "keybinds.ini");
  EXPECT_TRUE(fs::exists(td_ / "keybinds.ini"));
  fs::current_path(cwd);
}

TEST_F(Keybinds, RowsPastTheEndAndReset) {
  EXPECT_EQ(keybinds_button_count(), 12);
  EXPECT_STREQ(keybinds_button_name(11), "right");
  EXPECT_STREQ(keybinds_button_name(12), "?");
  EXPECT_EQ(keybinds_get_button(1, 12), 0);
  keybinds_set_button(1, 12, 5);
  EXPECT_EQ(keybinds_get()[kKeybindFileRows], 27);  // player 2's row a is untouched
  keybinds_set_button(1, 0, 5);
  keybinds_set_button(2, 0, 6);
  keybinds_reset_player(2);
  EXPECT_EQ(keybinds_get_button(1, 0), 5);
  EXPECT_EQ(keybinds_get_button(2, 0), 27);
  EXPECT_EQ(keybinds_get_button(7, 0), 5);  // any other player is player 1
}

TEST_F(Keybinds, MasksFromTheKeyboardState) {
  uint8_t state[512] = {};
  EXPECT_EQ(keybinds_read_player_runner(nullptr, 1), 0);
  // Default keys, one at a time: row -> joypad-word bit.
  struct { int32_t sc; int bit; } keys[] = {
      {29, 0}, {4, 1}, {229, 2}, {40, 3}, {82, 4}, {81, 5}, {80, 6}, {79, 7}, {27, 8}, {22, 9}, {6, 10}, {25, 11}};
  for (const auto& k : keys) {
    memset(state, 0, sizeof state);
    state[k.sc] = 1;
    EXPECT_EQ(keybinds_read_player_runner(state, 1), 1u << k.bit) << k.sc;
    EXPECT_EQ(keybinds_read_player(state, 2), 1u << (11 - k.bit)) << k.sc;
  }
  // An unbound row never presses its button.
  memset(state, 1, sizeof state);
  keybinds_set_button(1, 0, 0);
  EXPECT_EQ(keybinds_read_player_runner(state, 1), 0xFFF & ~(1u << 8));
  EXPECT_EQ(keybinds_read_player_runner(state, 2), 0xFFF);
}

// A key that a hand-edited file gives several rows presses only the first
// of them: one key never sets two bits.
TEST_F(Keybinds, AKeyOfTwoRowsPressesTheFirst) {
  uint8_t state[512] = {};
  struct {
    int rows[2];
    int32_t key;
    uint16_t mask;  // runner order
  } cases[] = {
      {{0, 1}, SDL_SCANCODE_Z, 1u << 8},  // a and b on Z: A alone
      {{8, 9}, SDL_SCANCODE_DOWN, 1u << 4},  // up and down on Down: Up alone
      {{1, 0}, SDL_SCANCODE_Q, 1u << 8},  // the order set does not matter, the file's does
  };
  for (const auto& c : cases) {
    keybinds_reset_player(1);
    keybinds_set_button(1, c.rows[0], c.key);
    keybinds_set_button(1, c.rows[1], c.key);
    std::memset(state, 0, sizeof state);
    state[c.key] = 1;
    EXPECT_EQ(keybinds_read_player_runner(state, 1), c.mask) << c.key;
    EXPECT_EQ(keybinds_read_player(state, 1), 1u << (11 - __builtin_ctz(c.mask))) << c.key;
  }
  keybinds_reset_player(1);
}

}  // namespace
