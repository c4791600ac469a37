// Window-free decisions of the launcher views: text cutting, pad labels,
// the panel registry, asset paths, layout numbers, shader preset order,
// the built-in browser's listing and confirm rules, player status and the
// controller source list.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "launcher/consoles/consoles_state.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/launcher_ui.h"
#include "tests/kit/special_files.h"
#include "tests/kit/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Every byte is 10 px wide.
float fixed_width(const char* b, const char* e, void*) { return 10.0f * static_cast<float>(e - b); }

// With fixed_width every width here is a byte count times ten, so "abc" measures 30 px, fits in
// 100 and is copied without an ellipsis.
TEST(ElideLeft, KeepsTheEndAndNeverSplitsACharacter) {
  char out[192];
  elide_left_measured("abc", 100, out, sizeof out, fixed_width, nullptr);
  EXPECT_STREQ(out, "abc");
  // Ellipsis (3 bytes = 30 px) plus the last nine bytes fit in 120 px.
  elide_left_measured("/home/user/games/Glimmerfen.sfc", 120, out, sizeof out, fixed_width, nullptr);
  // The literal is split because a hex escape takes in every hex digit after it; joined, the "e"
  // of "erfen" would become part of \xA6. The same holds for "ab" below.
  EXPECT_EQ(std::string(out), "\xE2\x80\xA6" "erfen.sfc");
  // The ellipsis alone measures 30 px, more than the 25 allowed, yet it is still written: too
  // little room gives a bare ellipsis, not an empty string.
  elide_left_measured("abcdef", 25, out, sizeof out, fixed_width, nullptr);
  EXPECT_STREQ(out, "\xE2\x80\xA6");
  // A three-byte character at the cut is dropped whole, never half.
  elide_left_measured("xxxx\xE2\x82\xAC" "ab", 60, out, sizeof out, fixed_width, nullptr);
  // After the ellipsis 30 px remain, room for the last three bytes: \xAC, "a" and "b". \xAC is the
  // tail of the three-byte character, so the cut moves on to "a".
  EXPECT_EQ(std::string(out), "\xE2\x80\xA6" "ab");
  // A path longer than the buffer keeps its end, not its start.
  std::string longp = "/" + std::string(400, 'd') + "/rom.sfc";
  // The huge width leaves the 32-byte buffer as the only limit: 3 bytes of ellipsis, 28 bytes of
  // path tail and the terminator, hence a length of 31.
  elide_left_measured(longp.c_str(), 1e9f, out, 32, fixed_width, nullptr);
  EXPECT_EQ(std::strlen(out), 31u);
  EXPECT_EQ(std::string(out).substr(std::strlen(out) - 8), "/rom.sfc");
}

TEST(Utf8Copy, CutsOnCharacterBoundaries) {
  // Room for four bytes and the terminator, which is why "abcdef" ends as "abcd".
  char out[5];
  utf8_copy(out, sizeof out, "ab\xE2\x80\xA6z");  // 'ab' + 3-byte char would need 6 bytes
  EXPECT_STREQ(out, "ab");
  utf8_copy(out, sizeof out, "abcdef");
  EXPECT_STREQ(out, "abcd");
  // A null source must still write the terminator, or the "abcd" from the previous call would
  // remain.
  utf8_copy(out, sizeof out, nullptr);
  EXPECT_STREQ(out, "");
}

TEST(PadLabels, CodesToText) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {{1, "a"},          {5, "select"},         {10, "l1"},      {11, "r1"},   {8, "l3"},
               {100, "leftx-"},   {101, "leftx+"},       {103, "lefty+"}, {1005, "a + x"},
               {0, "(unbound)"},  {-5, "(unbound)"},     {1000, "(unbound)"}};
  // Codes from 100 go in pairs for each axis, minus first and then plus, and 1005 names two
  // buttons held together. Zero, negative codes and a bare 1000 all read as unbound.
  for (const Case& c : cases) {
    char buf[96];
    settings_pad_label(c.code, buf, sizeof buf);
    EXPECT_STREQ(buf, c.text) << c.code;
  }
  char small[4];
  settings_pad_label(1005, small, sizeof small);
  // "a + x" needs six bytes with its terminator; in four it is cut after three characters and
  // still terminated.
  EXPECT_STREQ(small, "a +");
  // A number without a name of its own yields a generic word, not null, so callers can print the
  // result directly.
  EXPECT_STREQ(settings_pad_button_label(99), "button");
}

TEST(PanelRegistry, LookupAndComposition) {
  // The table ends with an entry whose id is null, and the loop depends on it to stop. Adding or
  // removing a panel changes the count expected below.
  const LauncherPanel* all = launcher_panels_all();
  int n = 0;
  while (all[n].id) ++n;
  EXPECT_EQ(n, 12);
  // Ids are matched with case: "game" is a panel, "Game" is not.
  EXPECT_EQ(launcher_panel_find("Game"), nullptr);
  EXPECT_EQ(launcher_panel_find(nullptr), nullptr);
  ASSERT_NE(launcher_panel_find("hotkeys"), nullptr);
  EXPECT_EQ(launcher_panel_find("hotkeys")->column, 2);
  auto m = std::make_unique<LauncherModel>();
  // A view's panel list is an array of ids ended by nullptr. find_composed returns a panel only if
  // it is in this list, is registered and is available for the model; the checks below break one
  // condition at a time.
  static const char* const kList[] = {"game", "solar", nullptr};
  EXPECT_NE(find_composed(kList, "game", m.get()), nullptr);
  EXPECT_EQ(find_composed(kList, "controller", m.get()), nullptr);  // registered but not listed
  EXPECT_EQ(find_composed(kList, "solar", m.get()), nullptr);       // listed but unavailable
  // The same list and id now succeed, which shows that the capability flag alone had kept the
  // panel out.
  m->cap_solar = true;
  EXPECT_NE(find_composed(kList, "solar", m.get()), nullptr);
  EXPECT_EQ(find_composed(nullptr, "game", m.get()), nullptr);
  EXPECT_FALSE(launcher_panel_available(nullptr, m.get()));
  EXPECT_STREQ(launcher_view_name(7), "Lobby");
  EXPECT_STREQ(launcher_view_name(8), "?");
  EXPECT_STREQ(launcher_view_name(9), "?");
  EXPECT_STREQ(launcher_backend_name(), "Dear ImGui");
  EXPECT_STREQ(launcher_i18n_text(nullptr), "");
}

TEST(Assets, PathsAgainstTheExecutableFolder) {
  // Backslashes become slashes, and the join adds a slash only if the base lacks one. A path that
  // is rooted or has a drive letter ignores the base, an empty or null path gives the base itself,
  // and an empty base adds no leading slash.
  struct Case {
    const char* base;
    const char* rel;
    const char* out;
  } cases[] = {{"/opt/g", "assets\\img\\a.tga", "/opt/g/assets/img/a.tga"},
               {"/opt/g/", "assets/x", "/opt/g/assets/x"},
               {"/opt/g", "C:\\x\\y.tga", "C:/x/y.tga"},
               {"/opt/g", "\\x\\y.tga", "/x/y.tga"},
               {"/opt/g", "/abs/f", "/abs/f"},
               {"/opt/g", "", "/opt/g"},
               {"/opt/g", nullptr, "/opt/g"},
               {"", "rel", "rel"}};
  for (const Case& c : cases) EXPECT_EQ(asset_in(c.base, c.rel), c.out) << (c.rel ? c.rel : "(null)");
}

TEST(Layout, NumbersTheViewsUse) {
  float w, h;
  // The smaller scale wins: 44/200 = 0.22 against 33/100 = 0.33, so the picture becomes 44 by 22.
  image_fit_size(200, 100, 44, 33, &w, &h);
  EXPECT_FLOAT_EQ(w, 44);
  EXPECT_FLOAT_EQ(h, 22);
  // A picture without a size has no ratio to keep, so the height falls back to that of the box.
  image_fit_size(0, 0, 44, 33, &w, &h);
  EXPECT_FLOAT_EQ(h, 33);
  EXPECT_FALSE(dashboard_is_wide(819));
  EXPECT_TRUE(dashboard_is_wide(820));

  auto m = std::make_unique<LauncherModel>();
  // At 500 the picture leaves 198 for the rest of the panel. The same reserve would give 802 at
  // 1000 and 102 at 300, but the results are held to 368 and 120.
  struct PH {
    float avail, P;
  } ph[] = {{500, 302}, {1000, 368}, {300, 120}};
  for (const PH& c : ph) EXPECT_FLOAT_EQ(game_picture_height(c.avail, m.get()), c.P) << c.avail;
  // A save path takes height away from the picture: 600 - 306 = 294 is reserved now, 96 more than
  // the 198 above.
  m->has_save_path = true;
  EXPECT_FLOAT_EQ(game_picture_height(600, m.get()), 306);
  float P = 302;
  game_art_size(512, 448, 250, &P, &w);
  // P is both input and output. At height 302 the width would be 302 * 512 / 448, about 345, which
  // is over 250; so the width is held to 250 and P shrinks to 250 * 448 / 512 = 218.75.
  EXPECT_FLOAT_EQ(w, 250);
  EXPECT_FLOAT_EQ(P, 218.75f);

  // W is the row width, n the number of cards, k the expected cards per row and w the width of
  // each. With a gap of 16, four cards in 1300 get (1300 - 3 * 16) / 4 = 313; in 600, two cards
  // would get only 292 each, so one takes the whole row.
  struct Cards {
    float W;
    int n, k;
    float w;
  } cards[] = {{1300, 4, 4, 313}, {600, 4, 1, 600}, {1300, 2, 2, 642}};
  for (const Cards& c : cards) {
    float cw;
    EXPECT_EQ(player_cards_per_row(c.W, 16, c.n, &cw), c.k) << c.W;
    EXPECT_FLOAT_EQ(cw, c.w) << c.W;
  }
  float cw;
  // Two columns share the width less the gap: (900 - 16) / 2 = 442. At 700 each would get 342,
  // which is refused, and the output is then the full width, so it can be used whatever the return
  // value.
  EXPECT_TRUE(settings_two_columns(900, 16, 200, &cw));
  EXPECT_FLOAT_EQ(cw, 442);
  EXPECT_FALSE(settings_two_columns(700, 16, 200, &cw));
  EXPECT_FLOAT_EQ(cw, 700);
  EXPECT_EQ(hotkey_columns(559), 1);
  EXPECT_EQ(hotkey_columns(560), 2);
  // The third column appears by 900, and extra width adds no more after that.
  EXPECT_EQ(hotkey_columns(900), 3);
  EXPECT_EQ(hotkey_columns(2000), 3);
  // Bit k of the mask stands for hotkey action k. 0x7FF shows actions 0 to 10; the two
  // capabilities below add bits 11, 12, 13 and 16.
  EXPECT_EQ(hotkey_shown_mask(m.get()), 0x7FFu);
  m->cap_solar = m->cap_reopen_hotkey = true;
  EXPECT_EQ(hotkey_shown_mask(m.get()), 0x13FFFu);
  // This program's game window performs Fullscreen only: the SNES profile
  // offers that row alone, not the twelve actions nothing would carry out.
  LauncherGameDesc snes{};
  // Both capabilities are cleared again so that the mask checked next comes from the profile and
  // not from them.
  m->cap_solar = m->cap_reopen_hotkey = false;
  m->profile = launcher_profile_for_label("SUPER NINTENDO", &snes);
  // This must stop the test: without a profile the next check would run against the general list
  // of hotkeys instead.
  ASSERT_NE(m->profile, nullptr);
  EXPECT_EQ(hotkey_shown_mask(m.get()), 1u << kHotkeyFullscreen);
  m->profile = nullptr;
  // SNES grid, 3 columns by 4 rows: Up A L / Down B R / Left X Start / Right Y Select.
  const int expect[12] = {0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11};
  // Cells are drawn row by row while the buttons run down the columns, so the button is column * 4
  // + row. Cell 5 is row 1, column 2, which gives 9.
  for (int k = 0; k < 12; ++k) EXPECT_EQ(bind_grid_button(k, 12, kSnesGamepadBindOrder, 3, 4), expect[k]) << k;
  EXPECT_EQ(bind_grid_button(5, 10, kSnesGamepadBindOrder, 3, 4), 5);  // grid does not fit: plain order
  // The slider normally ends at 50, but a stored value of 60 widens it to 100 so that the value
  // stays on the scale.
  EXPECT_EQ(deadzone_slider_max(40), 50);
  EXPECT_EQ(deadzone_slider_max(60), 100);
  EXPECT_FLOAT_EQ(header_buttons_start(1000, 1), 890);
  EXPECT_EQ(header_back_target(9), 8);
  EXPECT_EQ(header_back_target(3), 8);
  EXPECT_EQ(header_back_target(1), 0);
}

// The Controller page's binding table in the room it has: the SNES grid
// (3 columns, names 70 wide, "or Right Shift" 110 after the keys) keeps
// its columns with narrower keys, and wraps into fewer columns below that,
// never cutting a column off.
TEST(Layout, BindingGridFitsTheRoom) {
  // The widths are ranges, so the table fixes the choice of columns and not the exact rounding.
  // With one slot a grid column needs 70 + 16 + 110 = 196 besides its key: at 900 each of three
  // columns has 300, which leaves about 104 for the key.
  struct {
    float avail;
    int grid_cols;
    int slots;
    int cols;
    float button_min, button_max;
    bool wrapped;
  } cases[] = {
      {1200, 3, 1, 3, 160, 160, false},  // room to spare: full-width keys
      {900, 3, 1, 3, 100, 110, false},   // narrower keys, still three columns
      {720, 3, 1, 2, 160, 160, true},    // wrapped into two columns
      {300, 3, 1, 1, 100, 110, true},    // one column
      {1000, 0, 2, 3, 118, 118, false},  // no grid: as many full columns as fit
  };
  for (auto& c : cases) {
    float extra = c.grid_cols ? 110 : 0;
    BindGridLayout l = bind_grid_layout(c.avail, 70, extra, c.slots, c.grid_cols);
    EXPECT_EQ(l.cols, c.cols) << c.avail;
    EXPECT_GE(l.button_w, c.button_min) << c.avail;
    EXPECT_LE(l.button_w, c.button_max) << c.avail;
    EXPECT_EQ(l.wrapped, c.wrapped) << c.avail;
    // This rebuilds the column width on its own: name, keys, gaps of 6 between keys, 16 of spacing
    // and the text after the keys. For the last row it is 70 + 2 * 118 + 6 + 16 = 328, and three
    // of those take 984 of 1000. The sum must follow bind_grid_layout if its spacing changes.
    float colw = 70 + c.slots * l.button_w + (c.slots - 1) * 6 + 16 + extra;
    EXPECT_LE(l.cols * colw, c.avail + 0.5f) << "a column is cut at " << c.avail;
  }
}

TEST(GamePanel, StatusAndPlayTooltipTexts) {
  auto m = std::make_unique<LauncherModel>();
  char buf[128];
  // Starts as true so that the false expected below proves the call wrote it.
  bool v = true;
  game_status_text(m.get(), buf, sizeof buf, &v);
  EXPECT_STREQ(buf, "No ROM loaded");
  EXPECT_FALSE(v);
  play_disabled_tooltip(m.get(), buf, sizeof buf);
  EXPECT_STREQ(buf, "Select a valid ROM first");
  m->rom_chosen = true;
  // With rom_path still empty there is no missing file to report, so a chosen ROM with "--" as its
  // size reads as not recognized.
  std::strcpy(m->rom_size_text, "--");
  game_status_text(m.get(), buf, sizeof buf, &v);
  EXPECT_STREQ(buf, "ROM not recognized");
  play_disabled_tooltip(m.get(), buf, sizeof buf);
  EXPECT_STREQ(buf, "Select a valid ROM first");
  // A path with no file behind it is not an unknown ROM: none is there.
  std::strcpy(m->rom_path, "/nonexistent-folder/Glimmerfen.sfc");
  game_status_text(m.get(), buf, sizeof buf, &v);
  EXPECT_STREQ(buf, "ROM not found");
  // The path is cleared and a real size is set to get past the ROM checks, so that the tooltip
  // reaches the busy job.
  m->rom_path[0] = 0;
  std::strcpy(m->rom_size_text, "4 MB");
  m->job_busy = true;
  play_disabled_tooltip(m.get(), buf, sizeof buf);
  EXPECT_STREQ(buf, "Wait for the current setup job to finish");
  // job_busy is still true here, so this also fixes the order of the reasons: a missing BIOS is
  // named before a running job.
  launcher_consoles_state(m.get())->cap_bios = true;
  launcher_consoles_state(m.get())->bios_ok = false;
  play_disabled_tooltip(m.get(), buf, sizeof buf);
  EXPECT_STREQ(buf, "Select a valid BIOS first (or Use OpenBIOS when this build allows it).");
}

// The save row's word on the battery-save file, for each state it can be
// in (looked at, never opened).
TEST(GamePanel, SaveRowSaysWhyTheSaveCannotBeUsed) {
  testkit::TempDir t;
  t.write("save.srm", std::vector<uint8_t>(8192, 1));
  std::filesystem::create_directories(t.path() / "folder.srm");
  testkit::make_special((t.path() / "loop.srm").string(), testkit::Special::kSymlinkLoop);
  // An empty text means the save can be used. A missing parent folder counts as no save yet, just
  // like a missing file. The symlink loop expects the system's own error text, so that row depends
  // on the C library's wording.
  struct {
    const char* name;
    std::string said;
  } cases[] = {{"save.srm", ""},
               {"none.srm", "no save yet"},
               {"none/save.srm", "no save yet"},
               {"folder.srm", "cannot be read (a folder)"},
               {"loop.srm", "cannot be read (Too many levels of symbolic links)"}};
  for (auto& c : cases) EXPECT_EQ(save_file_problem((t.path() / c.name).string().c_str()), c.said) << c.name;
  EXPECT_EQ(save_file_problem(""), "no save yet");
}

TEST(ShaderPresets, ByteOrderWithStableTies) {
  std::vector<ShaderPresetEntry> l = {{"Zeta", "z"}, {"alpha", "a"}, {"Alpha/x", "ax"},
                                      {"crt/royale", "1"}, {"crt-easy", "2"}, {"crt", "3"},
                                      {"A", "/s/a.glslp"}, {"A", "/s/a.glsl"}};
  // Plain byte order puts capitals before small letters and "-" (0x2D) before "/" (0x2F). The two
  // "A" entries are ordered by path, so "/s/a.glsl" comes first although it was added last.
  shader_presets_sort(l);
  std::vector<std::string> labels, tie;
  for (auto& e : l) labels.push_back(e.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"A", "A", "Alpha/x", "Zeta", "alpha", "crt", "crt-easy", "crt/royale"}));
  EXPECT_EQ(l[0].path, "/s/a.glsl");
  // Slashes, dashes and underscores turn into spaces and each word gets a capital; letters that
  // are already capitals stay, as "CRT" shows.
  EXPECT_EQ(shader_display_name("crt/crt-royale_fast"), "Crt Crt Royale Fast");
  EXPECT_EQ(shader_display_name("CRT"), "CRT");

  testkit::TempDir t;
  fs::create_directories(t.path() / "crt");
  fs::create_directories(t.path() / "_wip");
  // Four of the seven should be listed: the extension is matched without regard to case,
  // subfolders are searched, and the "_wip" folder, the dot file and the .txt file are passed
  // over.
  for (const char* f : {"b.glsl", "a.glslp", "CRT.GLSLP", "_wip/test.glsl", ".hidden.glslp", "crt/x-y.glsl", "n.txt"})
    std::ofstream(t.path() / f) << "x";
  refresh_shader_presets_in(t.path().string());
  labels.clear();
  for (auto& e : g_shader_presets) labels.push_back(e.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"A", "B", "CRT", "Crt X Y"}));
  // A missing folder must empty the shared list, not leave the presets of the previous folder in
  // it.
  refresh_shader_presets_in((t.path() / "missing").string());
  EXPECT_TRUE(g_shader_presets.empty());
}

// Gives each picker test a fresh folder and a record of what the pick's callback received. The
// picker's own state is the global g_picker, so the tests set its text fields directly, as typing
// would, and then confirm or cancel.
class Picker : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(t_.path() / "zeta");
    std::ofstream(t_.path() / "b.txt") << "b";
    std::ofstream(t_.path() / "A.txt") << "a";
    std::ofstream(t_.path() / "game.sfc") << "rom";
  }
  // Opens a pick that starts in the test folder. The callback captures this fixture, so the pick
  // has to end before the test does; a null path is stored as "(null)" to keep a cancel apart from
  // an empty path.
  void open(int mode, std::vector<std::string> patterns = {}) {
    PickRequest r;
    r.mode = mode;
    r.patterns = std::move(patterns);
    r.initial_path = t_.path().string();
    r.on_done = [this](const char* p) {
      ++calls_;
      got_ = p ? p : "(null)";
    };
    open_builtin_picker(nullptr, std::move(r));
  }
  testkit::TempDir t_;
  // Counted because got_ alone can't show a callback that ran twice, or one that ran when the pick
  // should have stayed open.
  int calls_ = 0;
  std::string got_;
};

TEST_F(Picker, ListsFoldersFirstThenFilesCaseBlind) {
  std::vector<PickerEntry> l;
  ASSERT_TRUE(builtin_picker_list(t_.path().string(), 0, {}, &l));
  // Stops the test on a wrong count, since the lines below index into the list.
  ASSERT_EQ(l.size(), 4u);
  EXPECT_TRUE(l[0].is_dir);
  EXPECT_EQ(l[0].name, "zeta");
  EXPECT_EQ(l[1].name, "A.txt");
  EXPECT_EQ(l[2].name, "b.txt");
  // The pattern matches without regard to case and applies to files only, so the folder stays in
  // view. The count of 2 also shows that the list is replaced, not appended to.
  ASSERT_TRUE(builtin_picker_list(t_.path().string(), 0, {"*.SFC"}, &l));
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[1].name, "game.sfc");
  // Mode 2 picks folders, so the three files drop out and only "zeta" is left.
  ASSERT_TRUE(builtin_picker_list(t_.path().string(), 2, {}, &l));
  ASSERT_EQ(l.size(), 1u);
  EXPECT_FALSE(builtin_picker_list((t_.path() / "nope").string(), 0, {}, &l));
}

TEST_F(Picker, HiddenEntriesComeAfterTheOthersOfTheirKind) {
  // A home folder: ".cache" sorts before "Documents" by name alone.
  for (const char* d : {".cache", ".Config", "Documents", "zeta"}) fs::create_directories(t_.path() / "home" / d);
  for (const char* f : {".profile", "notes.txt"}) std::ofstream(t_.path() / "home" / f) << "x";
  std::vector<PickerEntry> l;
  ASSERT_TRUE(builtin_picker_list((t_.path() / "home").string(), 0, {}, &l));
  std::vector<std::string> names;
  for (auto& e : l) names.push_back(e.name);
  // Folders come before files, and names with a leading dot come last within each kind. ".cache"
  // before ".Config" shows the case-blind compare; byte order would swap them.
  EXPECT_EQ(names, (std::vector<std::string>{"Documents", "zeta", ".cache", ".Config", "notes.txt", ".profile"}));
}

TEST_F(Picker, OpenModeResolvesTypedNamesInTheBrowsedFolder) {
  open(0, {"*.sfc"});
  EXPECT_TRUE(g_picker.open);
  std::strcpy(g_picker.selection, "b.txt");
  // b.txt exists but fails the "*.sfc" pattern, so the confirm is refused: the error is set and
  // the callback does not run.
  builtin_picker_confirm(false);
  EXPECT_EQ(calls_, 0);
  EXPECT_STREQ(g_picker.error, "Select an existing file of the right type.");
  std::strcpy(g_picker.selection, "game.sfc");
  builtin_picker_confirm(false);
  EXPECT_EQ(calls_, 1);
  // The typed bare name comes back joined to the browsed folder.
  EXPECT_EQ(got_, (t_.path() / "game.sfc").string());
  EXPECT_FALSE(g_picker.open);
}

TEST_F(Picker, SaveModeChecksFolderAndAsksForEachOverwrite) {
  open(1);
  g_picker.selection[0] = 0;
  builtin_picker_confirm(false);
  EXPECT_STREQ(g_picker.error, "Type a file name to save as.");
  std::strcpy(g_picker.selection, "missing/out.srm");
  // The name may contain a folder part, and that folder must already exist; saving does not create
  // it.
  builtin_picker_confirm(false);
  EXPECT_STREQ(g_picker.error, "That folder does not exist.");
  EXPECT_EQ(calls_, 0);
  // An existing target asks first, then accepts.
  std::strcpy(g_picker.selection, "A.txt");
  builtin_picker_confirm(false);
  EXPECT_TRUE(g_picker.overwrite_armed);
  EXPECT_STREQ(g_picker.error, "That file already exists. Press Overwrite to replace it.");
  // A different existing target gets its own warning.
  std::strcpy(g_picker.selection, "b.txt");
  // The armed overwrite belongs to A.txt. If it carried over to the new name, this confirm would
  // replace b.txt without a warning.
  builtin_picker_confirm(false);
  EXPECT_EQ(calls_, 0);
  builtin_picker_confirm(false);
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(got_, (t_.path() / "b.txt").string());
  open(1);
  std::strcpy(g_picker.selection, "new.srm");
  // A name that is not taken needs no second confirm.
  builtin_picker_confirm(false);
  EXPECT_EQ(got_, (t_.path() / "new.srm").string());
}

TEST_F(Picker, FolderModeCancelAndReplacement) {
  open(2);
  EXPECT_STREQ(g_picker.title, "Select folder");
  // Folder mode takes the browsed folder itself as the result, so the test changes that field and
  // not the selection.
  std::strcpy(g_picker.folder, (t_.path() / "gone").string().c_str());
  builtin_picker_confirm(false);
  EXPECT_STREQ(g_picker.error, "Open an existing folder first.");
  std::strcpy(g_picker.folder, (t_.path() / "zeta").string().c_str());
  builtin_picker_confirm(false);
  EXPECT_EQ(got_, (t_.path() / "zeta").string());
  // A replaced pick drops its callback; cancel reports null exactly once.
  open(0);
  open(0);
  builtin_picker_cancel(false);
  // One call came from the folder pick above and one from the cancel; the first of the two picks
  // opened in a row added none.
  EXPECT_EQ(calls_, 2);
  EXPECT_EQ(got_, "(null)");
  EXPECT_FALSE(g_picker.open);
  EXPECT_STREQ(g_picker.title, "Select file");
}

TEST_F(Picker, StartsOnTheInitialFile) {
  PickRequest r;
  r.initial_path = (t_.path() / "game.sfc").string();
  open_builtin_picker(nullptr, std::move(r));
  EXPECT_EQ(std::string(g_picker.folder), t_.path().string());
  // The selection is preset with the full path, not with the bare file name.
  EXPECT_EQ(std::string(g_picker.selection), (t_.path() / "game.sfc").string());
  // Opening starts in the listing, on that file (saving in the name field).
  EXPECT_TRUE(g_picker.focus_list);
  EXPECT_FALSE(g_picker.focus_name);
  // This request set no on_done, so finishing it also covers a pick without a callback.
  builtin_picker_finish(nullptr);
  // An empty pattern list lets every file name through.
  EXPECT_TRUE(builtin_picker_matches("x.bin", {}));
  EXPECT_FALSE(builtin_picker_matches("x.bin", {"*.rom"}));
}

// Builds a controller record for the tests. The rest of the record is zeroed, and snprintf cuts a
// long name or guid to its field and still terminates it.
LauncherGamepadInfo pad(int id, const char* name, const char* guid) {
  LauncherGamepadInfo g{};
  g.instance_id = id;
  std::snprintf(g.name, sizeof g.name, "%s", name);
  std::snprintf(g.guid, sizeof g.guid, "%s", guid);
  return g;
}

TEST(Players, TwoIdenticalControllersStayApartAndUnpluggedShows) {
  auto m = std::make_unique<LauncherModel>();
  m->players = 2;
  m->profile = &kSystemProfileSnes;
  // Both pads share the name and guid, so only the instance id can tell them apart.
  const char* g = "030000005e0400008e02000010010000";
  LauncherGamepadInfo pads[2] = {pad(3, "Gamepad", g), pad(4, "Gamepad", g)};
  LauncherSettings& s = m->settings;
  s.Source[0] = s.Source[1] = 2;
  std::strcpy(s.Guid[0], g);
  std::strcpy(s.Guid[1], g);
  // PadSlot holds the instance id plus one, so pad 3 is stored as 4.
  s.PadSlot[0] = 3 + 1;
  s.PadSlot[1] = 4 + 1;
  auto l0 = source_entries(m.get(), 0, pads, 2);
  ASSERT_EQ(l0.size(), 2u);
  EXPECT_EQ(l0[0].label, "Controller");
  EXPECT_TRUE(l0[0].selected);
  EXPECT_FALSE(l0[0].disabled);
  EXPECT_FALSE(l0[1].selected);
  // A unit held by another player stays in the list but can't be chosen.
  EXPECT_TRUE(l0[1].disabled);  // player 2's unit
  auto l1 = source_entries(m.get(), 1, pads, 2);
  EXPECT_TRUE(l1[0].disabled);
  EXPECT_TRUE(l1[1].selected);
  EXPECT_EQ(player_status(m.get(), 1, pads, 2), kPlayerConnected);
  // Player 2's unit unplugged: disconnected, even though a controller of
  // the same model is still there.
  EXPECT_EQ(player_status(m.get(), 1, pads, 1), kPlayerDisconnected);
  // Passing a count of 1 hides the second pad. The list then has an entry for the missing unit,
  // still selected, followed by the pad that remains.
  auto gone = source_entries(m.get(), 1, pads, 1);
  ASSERT_EQ(gone.size(), 2u);
  EXPECT_EQ(gone[0].label, "Controller (disconnected)");
  EXPECT_TRUE(gone[0].selected);
  s.Source[0] = 1;
  // The keyboard source counts as connected with no controller plugged in.
  EXPECT_EQ(player_status(m.get(), 0, pads, 0), kPlayerConnected);
  s.Source[0] = 0;
  EXPECT_EQ(player_status(m.get(), 0, pads, 2), kPlayerNotAssigned);
  EXPECT_TRUE(source_entries(m.get(), 0, pads, 0).empty());
}

// A controller plugged in while player 1 reads the keyboard alone (the
// default source): the page says it is not used and how to change that;
// with a source that reads it, or one another player holds, nothing.
TEST(Players, ControllerNotUsedByTheKeyboardSourceIsSaid) {
  auto m = std::make_unique<LauncherModel>();
  m->players = 2;
  m->profile = &kSystemProfileSnes;
  m->source_zero_label = "Keyboard + controller";
  const char* g = "030000005e0400008e02000010010000";
  LauncherGamepadInfo pads[1] = {pad(3, "Pad X", g)};
  LauncherSettings& s = m->settings;
  // Only player 2 gets the guid, and no PadSlot is set, so in the last case the claim on the pad
  // rests on Source and Guid.
  std::strcpy(s.Guid[1], g);
  struct {
    int source0, source1, pads;
    bool said;
  } cases[] = {
      {1, 1, 1, true},   // the keyboard alone: not used
      {1, 1, 0, false},  // nothing plugged in
      {0, 1, 1, false},  // Keyboard + controller reads it
      {2, 1, 1, false},  // the controller itself
      {1, 2, 1, false},  // player 2 holds it
  };
  for (auto& c : cases) {
    s.Source[0] = c.source0;
    s.Source[1] = c.source1;
    std::string note = pad_unused_note(m.get(), 0, pads, c.pads);
    EXPECT_EQ(!note.empty(), c.said) << c.source0 << " " << c.source1 << " " << c.pads << ": " << note;
    if (c.said) {
      EXPECT_NE(note.find("Pad X is connected, not used: Player 1's input source is Keyboard"), std::string::npos);
      // The advice quotes the label set in source_zero_label, so it matches the name the model
      // gives that source.
      EXPECT_NE(note.find("\"Keyboard + controller\""), std::string::npos) << "how to change it";
    }
  }
}

TEST(ColourKey, ToleranceAgainstTheFirstPixel) {
  // Four RGBA pixels, with the first as the key colour. The second is 24 away in both red and
  // green, which passes a tolerance of 24 because each channel is compared by itself and the
  // distances are not added up.
  unsigned char px[] = {100, 100, 100, 255, 124, 76, 100, 255, 125, 100, 100, 255, 100, 100, 100, 255};
  unsigned char copy[sizeof px];
  // The key is applied in place, so the second run needs untouched pixels.
  std::memcpy(copy, px, sizeof px);
  launcher_colorkey_apply(px, 4, 1, 24);
  EXPECT_EQ(px[3], 0);
  EXPECT_EQ(px[7], 0);
  EXPECT_EQ(px[11], 255);  // 25 away in red
  EXPECT_EQ(px[15], 0);
  EXPECT_EQ(px[4], 124);  // colour kept
  launcher_colorkey_apply(copy, 4, 1, 0);
  EXPECT_EQ(copy[3], 0);
  // With a tolerance of 0 only exact matches turn transparent; the pixel that is 24 away keeps its
  // alpha.
  EXPECT_EQ(copy[7], 255);
  EXPECT_EQ(copy[15], 0);
  // A failed load returns a texture with id 0 and no size, and the free call must accept that as
  // well as null.
  LauncherTexture t = launcher_texture_load("/no/such/file.tga");
  EXPECT_EQ(t.id, 0u);
  EXPECT_EQ(t.width, 0);
  launcher_texture_free(&t);
  launcher_texture_free(nullptr);
  EXPECT_EQ(launcher_image_load_rgba("", nullptr, nullptr), nullptr);
}

}  // namespace
