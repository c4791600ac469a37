// The other consoles' binding stores against files written here: what each
// reads, what it writes back, and that a file in another form is never
// replaced by defaults.
#include <string>

#include <SDL.h>

#include "launcher/consoles/console_binds.h"
#include "launcher/consoles/consoles_module.h"
#include "launcher/keybinds.h"
#include "launcher/launcher_binds.h"
#include "tests/launcher/launcher_fixture.h"

namespace {

// Runs the PlayStation, NES, N64, Genesis and Game Boy binding stores against small files in a
// temporary folder. A typical test writes a file, loads it with the store's init call, compares
// what the getters answer, then changes a binding and compares the text on disk. Calls take the
// file's path, and player numbers start at 0 where the file's sections start at 1. Loaded bindings
// live outside the fixture, so they are reset before and after a test; SetUp also registers the
// console module, which the launcher_binds calls rely on.
class ConsoleBinds : public lt::InTempDir {
 protected:
  // The base class goes first because it prepares the temporary folder; TearDown runs in the
  // opposite order.
  void SetUp() override {
    InTempDir::SetUp();
    ltl_console_binds_reset_for_tests();
    launcher_consoles_register();  // the module behind the binding calls
  }
  void TearDown() override {
    ltl_console_binds_reset_for_tests();
    InTempDir::TearDown();
  }
  std::string text(const char* name) const { return testkit::read_text(tmp_.path() / name); }
};

TEST_F(ConsoleBinds, PsxFormReadAndWritten) {
  std::string p = path("keybinds.ini");
  ltl_psx_binds_init(p.c_str());
  std::string made = text("keybinds.ini");
  // rfind with position 0 can match only at the start, so a result of 0 means the file begins with
  // this line.
  EXPECT_EQ(made.rfind("# Durnel Keyboard Keybinds (keyboard -> DualShock).\n", 0), 0u);
  EXPECT_NE(made.find("[player5]\nup        = Up\n"), std::string::npos) << made;
  // Mouse first, Space second; player 2 binds nothing and gets the defaults;
  // headers of players 0 and 6 select nobody.
  std::string empty2 = "[player2]\n";
  // All twenty rows are written out as None, so player 2 has a complete section and still counts
  // as empty.
  for (const char* row : {"up", "down", "left", "right", "triangle", "circle", "cross", "square", "l1", "l2", "r1",
                          "r2", "l3", "r3", "start", "select", "ls_up", "ls_down", "ls_left", "ls_right"})
    empty2 += std::string(row) + " = None\n";
  tmp_.write("keybinds.ini", "[player1]\ncross = Mouse1, Space\ntriangle = Nonsense\n" + empty2 +
                                 "[player6]\nup = Z\n[player0]\nup = Z\n");
  ltl_psx_binds_init(p.c_str());
  // Row 6 is cross and row 4 is triangle, counted in the order of the list above. Mouse buttons
  // are stored as 512 plus their number, so Mouse1 is 513; Space is scancode 44.
  EXPECT_EQ(ltl_psx_binds_get(p.c_str(), 0, 6), 513);
  EXPECT_EQ(ltl_psx_binds_get_slot(p.c_str(), 0, 6, 1), 44);
  EXPECT_EQ(ltl_psx_binds_get_slot(p.c_str(), 0, 6, 2), 513) << "slot 2 answers the primary";
  // A key name that is not recognised leaves the row unbound and does not bring back its default.
  EXPECT_EQ(ltl_psx_binds_get(p.c_str(), 0, 4), 0);
  EXPECT_EQ(ltl_psx_binds_get(p.c_str(), 1, 0), 82) << "an empty player gets the defaults";
  // Index 4 is player 5, who has no section in this file and therefore has the default Up key, 82.
  EXPECT_EQ(ltl_psx_binds_get(p.c_str(), 4, 0), 82);
  // Setting the primary to the alternate's key clears the alternate.
  ltl_psx_binds_set(p.c_str(), 0, 6, 44);
  EXPECT_EQ(ltl_psx_binds_get_slot(p.c_str(), 0, 6, 1), 0);
  // Space is now the primary, so putting Mouse1 in slot 1 saves the pair in the reverse of the
  // order it was loaded in.
  ltl_psx_binds_set_slot(p.c_str(), 0, 6, 1, 513);
  EXPECT_NE(text("keybinds.ini").find("cross     = Space, Mouse1\n"), std::string::npos) << text("keybinds.ini");
  EXPECT_NE(text("keybinds.ini").find("triangle  = None\n"), std::string::npos);
}

// This program's own SNES "keybinds.ini" has no PlayStation rows. Rewriting
// it in PlayStation form at load would throw away the player's SNES
// bindings, so the PlayStation store keeps its defaults in memory and leaves
// the file as it is; the SNES store still reads its rebound keys from it.
TEST_F(ConsoleBinds, ThisProgramsSnesBindingsSurviveThePlayStationLoad) {
  std::string p = path("keybinds.ini");
  keybinds_init(p.c_str());
  keybinds_set_button(1, 0, SDL_SCANCODE_K);  // a -> K
  keybinds_set_button(2, 8, SDL_SCANCODE_I);  // player 2 up -> I
  keybinds_save();
  // This copy of the saved file is the reference for the comparisons below, which must match it
  // byte for byte.
  const std::string snes = text("keybinds.ini");
  ASSERT_NE(snes.find("K"), std::string::npos) << snes;
  ltl_psx_binds_init(p.c_str());
  EXPECT_EQ(text("keybinds.ini"), snes) << "the SNES bindings were rewritten in PlayStation form";
  EXPECT_EQ(ltl_psx_binds_get(p.c_str(), 0, 6), 27) << "PlayStation defaults in memory";
  EXPECT_EQ(ltl_psx_binds_get_slot(p.c_str(), 1, 0, 0), 82);
  // Compared again because the getters have run since the last check, and a read must not save
  // anything either.
  EXPECT_EQ(text("keybinds.ini"), snes) << "reading the store wrote the file";
  keybinds_reset_player(1);
  keybinds_reset_player(2);
  keybinds_init(p.c_str());
  EXPECT_EQ(keybinds_get_button(1, 0), SDL_SCANCODE_K);
  EXPECT_EQ(keybinds_get_button(2, 8), SDL_SCANCODE_I);
  // Puts the default keys back, because this store is shared by the whole process and later tests
  // would see K and I.
  keybinds_reset_player(1);
  keybinds_reset_player(2);
}

TEST_F(ConsoleBinds, ExistingFilesOfAnotherFormAreKept) {
  const std::string snes = "[player1]\na = X\nb = Z\nup = Up\n";
  // "up" is a row both forms have, so one familiar row is not enough for the PlayStation store to
  // take the file as its own.
  tmp_.write("keybinds.ini", snes);
  std::string p = path("keybinds.ini");
  ltl_psx_binds_init(p.c_str());
  EXPECT_EQ(ltl_psx_binds_get(p.c_str(), 0, 6), 27) << "defaults in memory";
  EXPECT_EQ(text("keybinds.ini"), snes) << "the other form's file is not replaced";
  // The NES store keeps every line it does not own.
  tmp_.write("nes.ini", std::string("[player1]\na = Q\n[gamepad1]\na = b\n[camera]\nzoom_in = Z\n"));
  std::string n = path("nes.ini");
  ltl_nes_binds_init(n.c_str());
  // The row "a" has index 4 here, and 20 is the scancode of Q.
  EXPECT_EQ(ltl_nes_binds_get(n.c_str(), 0, 4), 20);
  EXPECT_EQ(ltl_nes_camera_bind_get(n.c_str(), 6), 29);
  // The file sets only zoom_in, so look_up answers its default, 96, which is Keypad 8. The load
  // also writes that default into the file, as checked below.
  EXPECT_EQ(ltl_nes_camera_bind_get(n.c_str(), 0), 96);
  std::string after = text("nes.ini");
  EXPECT_NE(after.find("[gamepad1]\na = b\n"), std::string::npos) << after;
  EXPECT_NE(after.find("look_up = Keypad 8"), std::string::npos) << "missing camera keys are added";
}

TEST_F(ConsoleBinds, NesNewFileZapperAndReset) {
  std::string n = path("keybinds.ini");
  ltl_nes_binds_init(n.c_str());
  std::string made = text("keybinds.ini");
  // The name of key 49 comes from the launcher's own function, so the test does not depend on how
  // that key is spelled.
  EXPECT_NE(made.find(std::string("[player2]\na = K\nb = L\nselect = Right Shift\nstart = ") + ltl_key_code_name(49) +
                      "\n"),
            std::string::npos)
      << made;
  // A new file has no section for the third player, whose keys read as 0. The reset at the end of
  // this test is what adds one, with None in its rows.
  EXPECT_EQ(made.find("[player3]"), std::string::npos);
  EXPECT_EQ(ltl_nes_binds_get(n.c_str(), 2, 0), 0);
  // Case does not matter for "yes" and "true", and 1 also switches the mouse on. The word "on" is
  // not among the accepted ones and reads as off.
  for (auto [word, on] : std::initializer_list<std::pair<const char*, int>>{
           {"YES", 1}, {"True", 1}, {"1", 1}, {"on", 0}, {"0", 0}}) {
    tmp_.write("z.ini", std::string("[zapper]\nmouse = ") + word + "\n[Player1]\nup = Z\n");
    std::string z = path("z.ini");
    ltl_nes_binds_init(z.c_str());
    // Starts at -1 so that a call that fills in nothing cannot pass for either 0 or 1.
    int mouse = -1;
    ltl_nes_zapper_get(z.c_str(), &mouse, nullptr);
    EXPECT_EQ(mouse, on) << word;
    EXPECT_EQ(ltl_nes_binds_get(z.c_str(), 0, 0), 82) << "a capital P is another section";
  }
  // Loads the first file again, since the loop left z.ini as the last one loaded.
  ltl_nes_binds_init(n.c_str());
  ltl_nes_binds_reset(n.c_str(), 2);
  EXPECT_NE(text("keybinds.ini").find("[player3]\nup = None\ndown = None"), std::string::npos);
}

TEST_F(ConsoleBinds, N64FileRules) {
  std::string p = path("input.cfg");
  // The order of the lines and the blanks around '=' matter here: slot 1 of A comes before slot 0
  // on purpose, and the B line is the only one with blanks.
  tmp_.write("input.cfg", std::string("kb.A.1=key:4\nkb.A.0=key:5\npad.Z.1=axis+:5\nkb.B.0 = key:6\n"
                                      "kb.start.0=key:7\nkb.L.0=key:999\nkb.R.0=key:-3\n"));
  ltl_n64_binds_init(p.c_str());
  uint32_t k;
  int32_t c;
  // The numbers after the path are the device (0 keyboard, 1 pad), the action and the slot. The
  // binding comes back as a kind in k and a code in c.
  ltl_n64_binds_get(p.c_str(), 0, 0, 1, &k, &c);
  EXPECT_EQ(k, 0u) << "a slot-1 line before its slot-0 line is lost";
  ltl_n64_binds_get(p.c_str(), 0, 1, 0, &k, &c);
  // 29 is the default key of B, not the 6 in the file.
  EXPECT_EQ(c, 29) << "blanks around '=' skip the line";
  ltl_n64_binds_get(p.c_str(), 1, 2, 0, &k, &c);
  EXPECT_EQ(k, 3u);
  ltl_n64_binds_get(p.c_str(), 1, 2, 1, &k, &c);
  EXPECT_EQ(k, 3u);
  // "axis+:5" comes back as kind 3 with code 5.
  EXPECT_EQ(c, 5);
  // Key codes outside 1..511 read as unbound.
  ltl_n64_binds_get(p.c_str(), 0, 8, 0, &k, &c);
  EXPECT_EQ(k, 0u);
  ltl_n64_binds_get(p.c_str(), 0, 9, 0, &k, &c);
  EXPECT_EQ(k, 0u);
  // There is no device 2, so the answer is an unbound one: kind 0 and code -1.
  ltl_n64_binds_get(p.c_str(), 2, 0, 0, &k, &c);
  EXPECT_EQ(k, 0u);
  EXPECT_EQ(c, -1);
  // Unbinding a slot whose default is bound survives a reload.
  ltl_n64_binds_set(p.c_str(), 0, 3, 0, 0, -1);
  // The word "none" has to be in the file: a slot without a usable line gets its default back at
  // load, as B did above.
  EXPECT_NE(text("input.cfg").find("kb.START.0=none\n"), std::string::npos) << text("input.cfg");
  ltl_n64_binds_init(p.c_str());
  ltl_n64_binds_get(p.c_str(), 0, 3, 0, &k, &c);
  EXPECT_EQ(k, 0u) << "the unbound slot stays unbound after a restart";
  char label[32];
  // A button number without a name of its own gets the general word.
  ltl_n64_binds_label(2, 20, label, sizeof label);
  EXPECT_STREQ(label, "Button");
  ltl_n64_binds_label(9, 0, label, sizeof label);
  EXPECT_STREQ(label, "\xE2\x80\x94");
  // Kind 4 is the negative direction of an axis, and SDL reports the left stick's vertical axis,
  // number 1, as negative when pushed up.
  ltl_n64_binds_label(4, 1, label, sizeof label);
  EXPECT_STREQ(label, "L-Stick Up");
}

TEST_F(ConsoleBinds, GenesisSectionsAreEditedInPlace) {
  // Only the first lines end in CR LF, so the file mixes line ends, and [video] belongs to
  // something other than the bindings.
  tmp_.write("settings.ini",
             std::string("[video]\nscale = 3\r\n\r\n[input.p1]\nkey.Up = 12\nkey.start = 5\nkey.Start = abc\n"
                         "pad.A = axis:3\npad.B = axis:3:-\nkey.Mode = 600\n\n[input.p2]\nkey.Up = 1\n"));
  std::string p = path("settings.ini");
  ltl_genesis_binds_init(p.c_str());
  EXPECT_EQ(ltl_genesis_binds_get_key(p.c_str(), 0, 0), 12);
  EXPECT_EQ(ltl_genesis_binds_get_key(p.c_str(), 0, 7), 0) << "a non-number unbinds Start";
  EXPECT_EQ(ltl_genesis_binds_get_key(p.c_str(), 0, 11), 0) << "600 is no key code";
  int kind, code, dir;
  ltl_genesis_binds_get_pad(p.c_str(), 0, 4, &kind, &code, &dir);
  // "axis:3" has no sign and reads as the positive direction, 1. "axis:3:-" on the next row gives
  // -1, which the call also returns, so the output pointers may be null.
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(dir, 1);
  EXPECT_EQ(ltl_genesis_binds_get_pad(p.c_str(), 0, 5, nullptr, nullptr, nullptr), -1);
  // A direction means nothing for a button, so the -1 passed with kind 1 is stored as 0.
  ltl_genesis_binds_set_pad(p.c_str(), 0, 6, 1, 7, -1);
  ltl_genesis_binds_get_pad(p.c_str(), 0, 6, &kind, &code, &dir);
  EXPECT_EQ(dir, 0);
  std::string out = text("settings.ini");
  EXPECT_EQ(out.find('\r'), std::string::npos) << "rewritten with LF line ends";
  EXPECT_EQ(out.rfind("[video]\nscale = 3\n\n[input.p1]\nkey.Up = 12\n", 0), 0u) << out;
  // The new line for pad.C goes after the section's last non-blank line.
  EXPECT_NE(out.find("pad.Mode = button:4\n\n[input.p2]"), std::string::npos) << out;
  // A player without a section gets one at the end.
  ltl_genesis_binds_set_key(p.c_str(), 2, 0, 4);
  out = text("settings.ini");
  // The new section is set off from the one before it by a blank line.
  EXPECT_NE(out.find("\n\n[input.p3]\nkey.Up = 4\n"), std::string::npos) << out;
}

TEST_F(ConsoleBinds, GameBoyKeysLiveInOneSlot) {
  // A key bound twice stays in one slot. A line in the file beats a default: 82 moves from Up to
  // A, and 40 leaves Start's slot 0 for slot 1. Between two lines, slot 0 beats slot 1 even when
  // it comes later, so Select keeps 10 and Up loses it. With both in slot 0, the first one, Right,
  // keeps the key.
  struct Case {
    const char* file;
    int action, slot, code;  // the slot that keeps the key
    int cleared_action, cleared_slot;
  } cases[] = {
      {"keyboard.a.0=key:82\n", 4, 0, 82, 0, 0},
      {"keyboard.up.1=key:10\nkeyboard.select.0=key:10\n", 7, 0, 10, 0, 1},
      {"keyboard.right.0=key:10\nkeyboard.a.0=key:10\n", 3, 0, 10, 4, 0},
      {"keyboard.start.1=key:40\n", 6, 1, 40, 6, 0},
  };
  std::string p = path("runtime_prefs.ini");
  for (const Case& c : cases) {
    tmp_.write("runtime_prefs.ini", std::string(c.file));
    ltl_gb_binds_init(p.c_str());
    EXPECT_EQ(ltl_gb_binds_get_slot(p.c_str(), c.action, c.slot), c.code) << c.file;
    EXPECT_EQ(ltl_gb_binds_get_slot(p.c_str(), c.cleared_action, c.cleared_slot), 0) << c.file;
  }
  tmp_.write("runtime_prefs.ini", std::string("volume=3\nkeyboard.b.0=key:zz\nkeyboard.b.1=Z\nkeyboard.a.1=key:900\n"));
  ltl_gb_binds_init(p.c_str());
  // A malformed code after "key:" unbinds the slot, while a value without "key:" is ignored and
  // the default, 14, stays.
  EXPECT_EQ(ltl_gb_binds_get_slot(p.c_str(), 5, 0), 0) << "key: with letters";
  EXPECT_EQ(ltl_gb_binds_get_slot(p.c_str(), 5, 1), 14) << "a key name leaves the default";
  EXPECT_EQ(ltl_gb_binds_get_slot(p.c_str(), 4, 1), 0) << "900 is no key code";
  ltl_gb_binds_set(p.c_str(), 0, 26);  // W: up's own slot 1 loses it
  EXPECT_EQ(ltl_gb_binds_get_slot(p.c_str(), 0, 1), 0);
  ltl_gb_binds_set_slot(p.c_str(), 0, 1, 513);  // mouse codes are refused
  EXPECT_EQ(ltl_gb_binds_get_slot(p.c_str(), 0, 1), 0);
  std::string out = text("runtime_prefs.ini");
  // The save edits lines where they stand: volume is kept, and the two rows for B come back in the
  // store's own spelling, "none" and "key:14". Up had no line before and now has one.
  EXPECT_EQ(out.rfind("volume=3\nkeyboard.b.0=none\nkeyboard.b.1=key:14\n", 0), 0u) << out;
  EXPECT_NE(out.find("keyboard.up.0=key:26\n"), std::string::npos);
}

// The facade: the Zapper switches reach only the NES file.
TEST_F(ConsoleBinds, ZapperOnlyForTheNes) {
  // The descriptor holds bare pointers into these strings, so they have to stay alive and
  // unchanged while it is in use.
  std::string kb = path("keybinds.ini"), cfg = path("config.ini");
  LauncherGameDesc d = lt::snes_desc();
  d.keybinds_path = kb.c_str();
  d.config_path = cfg.c_str();
  auto snes = make_model(&d);
  launcher_binds_load(snes.get(), cfg.c_str(), kb.c_str());
  // Taken after the load, because loading creates the keyboard file when it is missing.
  std::string before = text("keybinds.ini");
  launcher_binds_set_zapper(snes.get(), 0, 0);
  EXPECT_EQ(text("keybinds.ini"), before) << "the SNES file gained NES lines";
  d.console_label = "NINTENDO ENTERTAINMENT SYSTEM";
  // A separate file, so that the NES store does not meet the SNES rows already written to
  // keybinds.ini.
  std::string nes_kb = path("nes.ini");
  d.keybinds_path = nes_kb.c_str();
  auto nes = make_model(&d);
  launcher_binds_load(nes.get(), cfg.c_str(), nes_kb.c_str());
  // The first switch is the mouse, so 0 and 1 turn the mouse off, and that shows as "mouse =
  // false".
  launcher_binds_set_zapper(nes.get(), 0, 1);
  EXPECT_NE(text("nes.ini").find("mouse = false"), std::string::npos) << text("nes.ini");
}

}  // namespace
