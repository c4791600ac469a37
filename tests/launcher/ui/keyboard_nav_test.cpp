// The launcher driven by the keyboard alone, headless: each key is one tap
// (down for a frame, up the next) through the GUI library's keyboard
// navigation as the window loop feeds it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "launcher/file_picker.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/launcher_window.h"
#include "launcher/ui/views_sections.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/launcher/ui/headless_gui.h"

namespace {

class KeyboardOnly : public lt::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    gui_begin();
    launcher_picker_set_program_for_tests("");  // no desktop picker: the built-in browser
    old_home_ = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", tmp_.path().c_str(), 1);
    g_picker = BuiltinPickerState{};
    views_item_log_enable(true);
  }
  // A fresh GUI context, as the launcher's window starts with.
  void gui_begin() {
    ctx_ = lt::headless_gui_begin(&theme_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1100, 768);
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // The SDL back end's key map: SDL scancodes.
    const struct {
      ImGuiKey_ key;
      SDL_Scancode sc;
    } kMap[] = {{ImGuiKey_Tab, SDL_SCANCODE_TAB},         {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
                {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
                {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},   {ImGuiKey_Space, SDL_SCANCODE_SPACE},
                {ImGuiKey_Enter, SDL_SCANCODE_RETURN},     {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},
                {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER}, {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE}};
    for (auto& k : kMap) io.KeyMap[k.key] = k.sc;
  }
  void TearDown() override {
    views_item_log_enable(false);
    g_picker = BuiltinPickerState{};
    launcher_picker_set_program_for_tests(nullptr);
    setenv("HOME", old_home_.c_str(), 1);
    lt::headless_gui_end(ctx_);
    InTempDir::TearDown();
  }
  void frame() {
    views_item_log_clear();
    launcher_nav_keys_frame();
    ImGui::NewFrame();
    draw_ui(m_.get(), &theme_, 1100);
    ImGui::Render();
  }
  void tap(SDL_Scancode sc) {
    ++keys_;
    ImGui::GetIO().KeysDown[sc] = true;
    frame();
    ImGui::GetIO().KeysDown[sc] = false;
    frame();
    frame();
  }
  // The label of the control the keyboard is on ("" when none was logged).
  std::string focused() {
    ImGuiID id = ImGui::GetCurrentContext()->NavId;
    for (const ViewsItem& it : views_item_log())
      if (it.id == id) return it.label;
    return "";
  }
  ImGuiContext* ctx_ = nullptr;
  LauncherTheme theme_{};
  std::unique_ptr<LauncherModel> m_;
  std::string old_home_;
  int keys_ = 0;

  // A verified ROM (its CRC32 is the descriptor's) in the folder the
  // browser opens in (HOME), none chosen yet.
  void with_rom_in_browser_folder() {
    rom_ = std::vector<uint8_t>(0x8000, 0x42);
    rom_path_ = path("Glimmerfen.sfc");
    tmp_.write("Glimmerfen.sfc", rom_);
    tmp_.write("notes.txt", std::vector<uint8_t>(4, 1));
    d_ = lt::snes_desc();
    d_.expected_crc32 = crc32_compute(rom_.data(), rom_.size());
    d_.has_crc32 = 1;
    save_ = path("save.srm");
    d_.save_path = save_.c_str();
    static const char* const kAspects[] = {"4:3", "8:7", "1:1"};
    d_.aspect_labels = kAspects;
    d_.aspect_label_count = 3;
    cfg_ = path("config.ini");
    d_.config_path = cfg_.c_str();
    m_ = make_model(&d_);
    for (int i = 0; i < 4; ++i) frame();
  }
  std::vector<uint8_t> rom_;
  std::string rom_path_, save_, cfg_;
  LauncherGameDesc d_{};

  // The keys of a walk: U D L R the arrows, E Enter, S Space, X Escape.
  void keys(const char* k) {
    for (; *k; ++k) {
      static const std::map<char, SDL_Scancode> kKeys = {
          {'U', SDL_SCANCODE_UP},     {'D', SDL_SCANCODE_DOWN}, {'L', SDL_SCANCODE_LEFT}, {'R', SDL_SCANCODE_RIGHT},
          {'E', SDL_SCANCODE_RETURN}, {'S', SDL_SCANCODE_SPACE}, {'X', SDL_SCANCODE_ESCAPE}};
      tap(kKeys.at(*k));
    }
  }
  bool ring_shown() const {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.NavId != 0 && !g.NavDisableHighlight;
  }
  // The labelled controls the arrow keys reach from the control `from`
  // (reached before by the arrows, or where the keyboard started): each
  // control found is left again by each arrow.
  std::set<std::string> reached_by_arrows(const std::string& from) {
    std::set<ImGuiID> seen;
    std::vector<ImGuiID> todo;
    std::set<std::string> labels;
    auto note = [&] {
      ImGuiContext& g = *ImGui::GetCurrentContext();
      if (!g.NavId || seen.count(g.NavId)) return;
      seen.insert(g.NavId);
      todo.push_back(g.NavId);
      window_of_[g.NavId] = g.NavWindow;
      label_of_[g.NavId] = focused();
      if (!focused().empty()) labels.insert(focused());
    };
    auto it = std::find_if(window_of_.begin(), window_of_.end(), [&](auto& e) { return label_of_[e.first] == from; });
    if (it == window_of_.end()) {
      ADD_FAILURE() << from << " was never reached";
      return labels;
    }
    ImGuiID start = it->first;
    todo.push_back(start);
    seen.insert(start);
    labels.insert(from);
    while (!todo.empty()) {
      ImGuiID id = todo.back();
      todo.pop_back();
      for (char arrow : {'U', 'D', 'L', 'R'}) {
        ImGui::SetFocusID(id, window_of_[id]);
        ImGui::GetCurrentContext()->NavDisableHighlight = false;
        frame();
        const char k[2] = {arrow, 0};
        keys(k);
        note();
      }
    }
    return labels;
  }
  // Remembers the window and label of the control the keyboard is on.
  void remember_focus() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (!g.NavId) return;
    window_of_[g.NavId] = g.NavWindow;
    label_of_[g.NavId] = focused();
  }
  std::map<ImGuiID, ImGuiWindow*> window_of_;
  std::map<ImGuiID, std::string> label_of_;
  // The control last logged under a label, and the label of a control.
  ImGuiID id_of(const char* label) {
    const ViewsItem* it = views_item_find(label);
    return it ? it->id : 0;
  }
  std::string label_of(ImGuiID id) {
    for (const ViewsItem& it : views_item_log())
      if (it.id == id) return it.label;
    return "?";
  }
  // Puts the keyboard on a control drawn in the last frame, ring shown.
  void focus_label(const char* label) {
    const ViewsItem* it = views_item_find(label);
    ASSERT_NE(it, nullptr) << label << " not drawn";
    ImGuiID id = it->id;
    ASSERT_TRUE(window_of_.count(id)) << label << " was never reached by the keyboard";
    ImGui::SetFocusID(id, window_of_[id]);
    ImGui::GetCurrentContext()->NavDisableHighlight = false;
    frame();
  }
};

constexpr SDL_Scancode kEnter = SDL_SCANCODE_RETURN, kSpace = SDL_SCANCODE_SPACE, kEscape = SDL_SCANCODE_ESCAPE;

// From the first frame, with a ROM in the browser's folder, to PLAY: Enter
// on Browse (where the keyboard starts while nothing can be played), Enter
// on the file (where the browser starts), Enter on PLAY (where the
// keyboard lands once the ROM is verified). No more than five keys.
TEST_F(KeyboardOnly, PlayWithinFiveKeys) {
  with_rom_in_browser_folder();
  EXPECT_EQ(focused(), "browse");
  struct {
    SDL_Scancode key;
    bool picker_open;
    const char* focus_after;  // null: not checked
  } steps[] = {{kEnter, true, nullptr}, {kEnter, false, "##play"}, {kEnter, false, nullptr}};
  for (auto& st : steps) {
    tap(st.key);
    EXPECT_EQ(g_picker.open, st.picker_open) << "after key " << keys_;
    if (st.focus_after) {
      EXPECT_EQ(focused(), st.focus_after) << "after key " << keys_;
    }
  }
  EXPECT_EQ(std::string(m_->rom_path), rom_path_);
  EXPECT_EQ(m_->exit_action, 1) << "PLAY not pressed";
  EXPECT_LE(keys_, 5);
}

// In the browser: Space marks a file and Escape leaves the listing with it
// still chosen; Escape again closes the browser without a choice; Enter in
// the File field takes the name typed there.
TEST_F(KeyboardOnly, BrowserListingAndFileField) {
  with_rom_in_browser_folder();
  tap(kEnter);
  ASSERT_TRUE(g_picker.open);
  tap(kSpace);
  EXPECT_EQ(std::string(g_picker.selection), rom_path_);
  tap(kEscape);
  EXPECT_TRUE(g_picker.open) << "Escape in the listing closed the browser";
  EXPECT_EQ(std::string(g_picker.selection), rom_path_) << "the marked file was dropped";
  tap(kEscape);
  EXPECT_FALSE(g_picker.open);
  EXPECT_FALSE(m_->rom_chosen);
  // The File field: a name typed there and Enter.
  tap(kEnter);
  ASSERT_TRUE(g_picker.open);
  std::snprintf(g_picker.selection, sizeof g_picker.selection, "%s", "Glimmerfen.sfc");
  const ViewsItem* field = nullptr;
  for (const ViewsItem& it : views_item_log())
    if (it.label == "picker_file") field = &it;
  ASSERT_NE(field, nullptr);
  lt::click_logged("picker_file", [&] { frame(); });
  ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "the File field is not being edited";
  tap(kEnter);
  EXPECT_FALSE(g_picker.open) << "Enter in the File field did not take the file";
  EXPECT_EQ(std::string(m_->rom_path), rom_path_);
}

// A dialog over the dashboard (the Skip launcher question) hands the
// keyboard back to PLAY when it closes.
TEST_F(KeyboardOnly, PlayKeepsTheKeyboardAfterADialog) {
  with_rom_in_browser_folder();
  launcher_model_set_rom(m_.get(), rom_path_.c_str());
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_EQ(focused(), "##play");
  m_->skip_confirm_open = true;
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_TRUE(ImGui::GetTopMostPopupModal() != nullptr);
  m_->skip_confirm_open = false;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(focused(), "##play");
  EXPECT_FALSE(ImGui::GetCurrentContext()->NavDisableHighlight) << "PLAY has no ring";
  tap(kEnter);
  EXPECT_EQ(m_->exit_action, 1);
}

// Escape with a Settings dropdown open closes only the dropdown; the next
// Escape goes back.
TEST_F(KeyboardOnly, EscapeClosesTheDropdownBeforeThePage) {
  with_rom_in_browser_folder();
  m_->view = kViewSettings;
  for (int i = 0; i < 3; ++i) frame();
  lt::click_logged("##window_scale", [&] { frame(); });
  ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));
  tap(kEscape);
  EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));
  EXPECT_EQ(m_->view, kViewSettings) << "Escape left the page with the dropdown";
  tap(kEscape);
  EXPECT_EQ(m_->view, kViewDashboard);
}

// Walks of the keyboard alone through the dashboard, from the first frame:
// with the ROM remembered (the keyboard starts on PLAY) or none (on Browse,
// its ring shown), the arrows reach every control of the panels from PLAY,
// from the Skip launcher box and from the header's Settings, and come back;
// the Skip launcher question, opened from its box and answered, gives the
// keyboard back to PLAY (the next Enter plays, the setting stays as
// answered); Enter on a folder of the built-in browser and Enter on the
// file in it takes the file.
TEST_F(KeyboardOnly, Walks) {
  const std::set<std::string> kPanel = {"browse", "Import", "Clear", "##src", "Configure"};
  struct Walk {
    const char* name;
    bool remembered;        // the ROM is the launcher's remembered one
    bool rom_in_folder;     // the ROM lies in a folder of the browser's start folder
    const char* start;      // the control the keyboard starts on, ring shown
    const char* walk;       // keys then pressed
    const char* end;        // the control then under the ring
    const char* reach_from; // null, or the arrows are tried from each of these (comma separated)
    int skip_after;         // SkipLauncher afterwards
    int exit_after;         // exit action afterwards (1: PLAY pressed)
    bool rom_chosen;
  } walks[] = {
      {"remembered ROM: panels from PLAY, Skip and Settings", true, false, "##play", "", "##play",
       "##play,skip_launcher,Settings", 0, 0, true},
      {"no ROM: panels from Browse, Skip and Settings", false, false, "browse", "", "browse",
       "browse,skip_launcher,Settings", 0, 0, false},
      {"Skip question from its box, cancelled, then Enter plays", true, false, "##play", "LEE", "##play", nullptr, 0, 0,
       true},
      {"Skip question from its box, accepted, then Enter plays", true, false, "##play", "LERE", "##play", nullptr, 1, 0,
       true},
      {"Enter on a folder, Enter on the file in it", false, true, "browse", "EEE", "##play", nullptr, 0, 0, true},
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.name);
    lt::headless_gui_end(ctx_);
    gui_begin();
    g_picker = BuiltinPickerState{};
    window_of_.clear();
    label_of_.clear();
    std::filesystem::remove_all(tmp_.path() / "Cartridges");
    with_rom_in_browser_folder();
    tmp_.write("save.srm", std::vector<uint8_t>(0x2000, 0));  // a save: Clear is on
    if (w.rom_in_folder) {
      // The browser's start folder lists this folder first, and no file.
      std::filesystem::create_directories(tmp_.path() / "Cartridges");
      std::filesystem::rename(rom_path_, path("Cartridges/Glimmerfen.sfc"));
      rom_path_ = path("Cartridges/Glimmerfen.sfc");
    }
    if (w.remembered) {
      m_ = make_model(&d_, nullptr, rom_path_.c_str());
      for (int i = 0; i < 4; ++i) frame();
    }
    EXPECT_EQ(focused(), w.start);
    EXPECT_TRUE(ring_shown()) << "no ring at start";
    remember_focus();
    keys(w.walk);
    EXPECT_EQ(focused(), w.end);
    EXPECT_TRUE(ring_shown()) << "no ring after the walk";
    EXPECT_EQ(m_->settings.SkipLauncher, w.skip_after);
    EXPECT_EQ(m_->exit_action, w.exit_after);
    EXPECT_EQ(m_->rom_chosen, w.rom_chosen);
    if (w.rom_chosen) {
      EXPECT_EQ(std::string(m_->rom_path), rom_path_);
    }
    if (w.walk[0]) {
      // Enter now plays, and leaves the setting as it was answered.
      keys("E");
      EXPECT_EQ(m_->exit_action, 1) << "Enter did not play";
      EXPECT_EQ(m_->settings.SkipLauncher, w.skip_after);
    }
    if (!w.reach_from) continue;
    // The controls found from the start, then from each of the others.
    std::set<std::string> first = reached_by_arrows(w.start);
    std::string list = w.reach_from;
    for (size_t at = 0; at <= list.size();) {
      size_t comma = std::min(list.find(',', at), list.size());
      std::string from = list.substr(at, comma - at);
      at = comma + 1;
      std::set<std::string> got = from == w.start ? first : reached_by_arrows(from);
      for (const std::string& c : kPanel) EXPECT_TRUE(got.count(c)) << c << " not reached from " << from;
      EXPECT_TRUE(got.count(w.start)) << "no way back to " << w.start << " from " << from;
    }
  }
}

// The Settings and Controller pages by the keyboard alone: Enter on the
// dashboard's button opens the page with the ring on its first control; the
// panels are no stops of their own, so from every control the arrows reach
// every other control of the page (Back and PLAY among them) and one Enter
// presses the control under the ring.
TEST_F(KeyboardOnly, SettingsAndControllerPages) {
  struct Page {
    const char* opener;  // the dashboard's button that opens the page
    int view;
    const char* first;   // the control under the ring when it opens
    const char* enter_on;  // a control one Enter presses
  } pages[] = {
      {"Settings", kViewSettings, "##window_scale", "##filter"},
      {"Configure", kViewController, "##csrc", "Auto Map All"},
  };
  for (const Page& pg : pages) {
    SCOPED_TRACE(pg.opener);
    lt::headless_gui_end(ctx_);
    gui_begin();
    window_of_.clear();
    label_of_.clear();
    with_rom_in_browser_folder();
    m_ = make_model(&d_, nullptr, rom_path_.c_str());
    for (int i = 0; i < 4; ++i) frame();
    ASSERT_EQ(focused(), "##play");
    remember_focus();
    reached_by_arrows("##play");
    focus_label(pg.opener);
    keys("E");
    ASSERT_EQ(m_->view, pg.view) << "Enter did not open the page";
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(focused(), pg.first);
    EXPECT_TRUE(ring_shown()) << "no ring as the page opens";
    // Every enabled control the page drew.
    std::set<ImGuiID> controls;
    for (const ViewsItem& it : views_item_log())
      if (it.id && !it.disabled && it.shown) controls.insert(it.id);
    ASSERT_GT(controls.size(), 8u);
    // The arrows' moves between them, from the first control on.
    std::map<ImGuiID, std::set<ImGuiID>> next;
    std::vector<ImGuiID> todo = {ImGui::GetCurrentContext()->NavId};
    ImGuiID start = todo[0];
    remember_focus();
    while (!todo.empty()) {
      ImGuiID id = todo.back();
      todo.pop_back();
      if (next.count(id)) continue;
      next[id];
      for (char arrow : {'U', 'D', 'L', 'R'}) {
        ImGui::SetFocusID(id, window_of_[id]);
        ImGui::GetCurrentContext()->NavDisableHighlight = false;
        frame();
        const char k[2] = {arrow, 0};
        keys(k);
        ASSERT_EQ(m_->view, pg.view) << "an arrow left the page";
        remember_focus();
        ImGuiID to = ImGui::GetCurrentContext()->NavId;
        if (to && to != id) {
          next[id].insert(to);
          todo.push_back(to);
        }
      }
    }
    // Reached from the first control, and the first control from each.
    std::set<ImGuiID> back = {start};
    for (bool grew = true; grew;) {
      grew = false;
      for (auto& [from, tos] : next)
        for (ImGuiID to : tos)
          if (back.count(to) && back.insert(from).second) grew = true;
    }
    for (ImGuiID c : controls) {
      EXPECT_TRUE(next.count(c)) << label_of(c) << " is not reached by the arrows";
      EXPECT_TRUE(back.count(c)) << "no way back to " << pg.first << " from " << label_of(c);
    }
    EXPECT_TRUE(next.count(id_of("< Back"))) << "Back is not reached";
    EXPECT_TRUE(next.count(id_of("##play"))) << "PLAY is not reached";
    // One Enter presses the control under the ring.
    int filter = m_->settings.LinearFiltering;
    focus_label(pg.enter_on);
    keys("E");
    if (pg.view == kViewSettings)
      EXPECT_NE(m_->settings.LinearFiltering, filter) << "Enter did not press Linear filtering";
    else
      EXPECT_TRUE(m_->capture_active) << "Enter did not start Auto Map";
    launcher_model_cancel_capture(m_.get());
    s_automap_i = s_automap_player = -1;
  }
}

// A battery save refused on Import (not of the game's size): the browser
// closes with the ring back on Import, not on PLAY, so the next Enter picks
// another file instead of starting the game.
TEST_F(KeyboardOnly, RefusedImportKeepsTheKeyboardOnImport) {
  with_rom_in_browser_folder();
  d_.save_size_for_rom = [](const char*) -> uint32_t { return 0x2000; };
  m_ = make_model(&d_, nullptr, rom_path_.c_str());
  for (int i = 0; i < 4; ++i) frame();
  ASSERT_EQ(focused(), "##play");
  remember_focus();
  reached_by_arrows("##play");
  tmp_.write("short.srm", std::vector<uint8_t>(5, 1));
  focus_label("Import");
  keys("E");
  ASSERT_TRUE(g_picker.open) << "Enter on Import opened no browser";
  std::snprintf(g_picker.selection, sizeof g_picker.selection, "%s", path("short.srm").c_str());
  lt::click_logged("picker_file", [&] { frame(); });
  ASSERT_TRUE(ImGui::GetIO().WantTextInput);
  tap(kEnter);
  ASSERT_FALSE(g_picker.open);
  ASSERT_EQ(std::string(m_->status_text).rfind("Not imported", 0), 0u) << m_->status_text;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(focused(), "Import");
  EXPECT_TRUE(ring_shown());
  tap(kEnter);
  EXPECT_EQ(m_->exit_action, 0) << "Enter after the refusal started the game";
  EXPECT_TRUE(g_picker.open) << "Enter did not press Import again";
}

}  // namespace
