// PlayStation binding tables: layout, duplicate detection, the "Also bound
// to" list, status lines, and headless frames of the controller view with
// the PlayStation profile.
#include "launcher/consoles/psx_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/launcher_window.h"
#include "tests/launcher/launcher_fixture.h"

namespace {

// Indexed by button number, not by table position: 6 is Cross, 9 is L2 and 16 to 23 are the stick
// directions. The status and list tests rely on this order.
const char* const kNames[24] = {"Up",           "Down",          "Left",       "Right",        "Triangle",
                                "Circle",       "Cross",         "Square",     "L1",           "L2",
                                "R1",           "R2",            "L3",         "R3",           "Start",
                                "Select",       "L-Stick Up",    "L-Stick Down", "L-Stick Left", "L-Stick Right",
                                "R-Stick Up",   "R-Stick Down",  "R-Stick Left", "R-Stick Right"};

// Holds the label arrays in the shape the table functions take, 24 buttons of 32 bytes for each
// slot, and wraps the calls so that a test can name a button and a slot.
struct Labels {
  char primary[24][32] = {};
  char alternate[24][32] = {};
  // Slot 0 is the primary key and anything else the alternate. The copy is unchecked, so a label
  // must stay under 32 bytes with its terminator.
  void set(int b, int slot, const char* s) { std::strcpy(slot ? alternate[b] : primary[b], s); }
  bool dup(int b, int slot) const { return psx_key_label_duplicated(primary, alternate, b, slot); }
  // Every call also checks the return value: it is the length actually written, below cap even
  // when the list is cut. cap must not exceed the 512 bytes of out.
  std::string also(int b, int slot, size_t cap = kPsxAlsoBoundCap) const {
    char out[512];
    size_t n = psx_also_bound_list(primary, alternate, b, slot, kNames, out, cap);
    EXPECT_EQ(n, std::strlen(out));
    EXPECT_LT(n, cap);
    return out;
  }
};

TEST(PsxTables, RowsComeFromTheBindOrderInColumnsOfEight) {
  // Each entry is a row and the buttons in its three columns. Row 4, for example, holds 16, 20 and
  // 14: L-Stick Up, R-Stick Up and Start.
  struct Row {
    int row, a, b, c;
  } const kRows[] = {{0, 0, 6, 8}, {1, 1, 5, 9}, {3, 3, 4, 11}, {4, 16, 20, 14}, {6, 18, 22, 12}, {7, 19, 23, 13}};
  for (const Row& r : kRows) {
    EXPECT_EQ(psx_table_button(r.row, 0), r.a) << r.row;
    EXPECT_EQ(psx_table_button(r.row, 1), r.b) << r.row;
    EXPECT_EQ(psx_table_button(r.row, 2), r.c) << r.row;
  }
  // Every button appears exactly once.
  int seen[24] = {};
  // Eight rows of three columns give 24 cells for 24 buttons, so a button missing from the table
  // means another one appears twice.
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 3; ++c) ++seen[psx_table_button(r, c)];
  for (int b = 0; b < 24; ++b) EXPECT_EQ(seen[b], 1) << b;
  // Positions outside the table give -1, for a row or a column past the end as well as for a
  // negative row.
  EXPECT_EQ(psx_table_button(8, 0), -1);
  EXPECT_EQ(psx_table_button(0, 3), -1);
  EXPECT_EQ(psx_table_button(-1, 0), -1);
}

TEST(PsxTables, DuplicatesAcrossButtonsAndWithinOneButton) {
  Labels l;
  // Starts from both spellings of an unbound slot, "(unbound)" and the empty text, each repeated
  // 24 times. Neither may count as a shared key.
  for (int b = 0; b < 24; ++b) {
    l.set(b, 0, "(unbound)");
    l.set(b, 1, "");
  }
  l.set(0, 0, "W");      // Up primary
  l.set(6, 0, "W");      // Cross primary: same key on another button
  l.set(5, 0, "K");      // Circle primary and alternate hold the same key
  l.set(5, 1, "K");
  l.set(7, 0, "J");      // Square: bound once
  l.set(4, 1, "(unbound)");

  EXPECT_TRUE(l.dup(0, 0));
  EXPECT_TRUE(l.dup(6, 0));
  // The list for a slot leaves that slot out, so Up sees Cross and Cross sees Up.
  EXPECT_EQ(l.also(0, 0), "Cross");
  EXPECT_EQ(l.also(6, 0), "Up");

  EXPECT_TRUE(l.dup(5, 0));
  EXPECT_TRUE(l.dup(5, 1));
  // Circle names itself because its other slot holds the same key; only the slot being asked about
  // is skipped.
  EXPECT_EQ(l.also(5, 0), "Circle");
  EXPECT_EQ(l.also(5, 1), "Circle");

  EXPECT_FALSE(l.dup(7, 0));
  EXPECT_EQ(l.also(7, 0), "");
  // Unbound texts repeat everywhere but are never duplicates.
  EXPECT_FALSE(l.dup(1, 0));
  EXPECT_FALSE(l.dup(4, 1));
  EXPECT_FALSE(l.dup(1, 1));
  EXPECT_FALSE(psx_label_bound(""));
  EXPECT_FALSE(psx_label_bound("(unbound)"));
  EXPECT_TRUE(psx_label_bound("Mouse1"));
}

TEST(PsxTables, AlsoBoundListNamesEachButtonOnceAndStopsAt160Bytes) {
  Labels l;
  for (int b = 0; b < 24; ++b) {
    l.set(b, 0, "Space");
    l.set(b, 1, "Space");
  }
  // Button 0's own other slot counts; every other button once despite two slots.
  std::string all = l.also(0, 0, 512);
  // rfind with position 0 can match only at the start, so this is a prefix test. "Up" comes first
  // because button 0's alternate slot holds the key too.
  EXPECT_EQ(all.rfind("Up, Down, Left, Right, Triangle", 0), 0u) << all;
  EXPECT_NE(all.find("R-Stick Right"), std::string::npos);
  EXPECT_EQ(all.find("Circle, Circle"), std::string::npos);

  std::string cut = l.also(0, 0);
  EXPECT_LT(cut.size(), kPsxAlsoBoundCap);
  EXPECT_EQ(all.rfind(cut, 0), 0u) << "the cut list is a prefix of the full one";
  EXPECT_LT(cut.size(), all.size());
  // The cut falls on a name boundary: the next name would not have fitted.
  ASSERT_EQ(all.compare(cut.size(), 2, ", "), 0);
  // Finds where the list would end with one more name. With a cap of 160 the cut falls after
  // "L-Stick Right" at 148 characters; ", R-Stick Up" would bring it to 160, and the terminator no
  // longer fits.
  size_t next_end = all.find(", ", cut.size() + 2);
  // The last name has no separator after it, so the end of the full list stands in.
  if (next_end == std::string::npos) next_end = all.size();
  EXPECT_GE(next_end + 1, kPsxAlsoBoundCap);

  // A tiny buffer holds nothing but the terminator.
  EXPECT_EQ(l.also(0, 0, 2), "");
}

// One capture state and the line expected from each of the two status functions. At most one of
// the texts is set, since a capture belongs either to the gamepad or to the keyboard.
struct StatusCase {
  bool pad, assist, map_all, wait_rest;
  int button, slot;
  const char* pad_text;  // nullptr: no gamepad status line
  const char* key_text;  // nullptr: no keyboard status line
};

TEST(PsxTables, StatusLines) {
  // Buttons 24 and 40 lie past the 24 names and must read "?" instead of running off the array. An
  // assist capture gives neither line. Waiting for release changes only the start of the gamepad
  // text, and Map All adds its suffix to both kinds.
  const StatusCase kCases[] = {
      {true, false, false, false, 6, 0, "Map an input to Cross (Esc cancels, Backspace unbinds)", nullptr},
      {true, false, true, true, 6, 0, "Release Button (Esc cancels, Backspace unbinds) \xE2\x80\x94 Map All", nullptr},
      {true, false, true, false, 23, 0,
       "Map an input to R-Stick Right (Esc cancels, Backspace unbinds) \xE2\x80\x94 Map All", nullptr},
      {true, false, false, false, 24, 0, "Map an input to ? (Esc cancels, Backspace unbinds)", nullptr},
      {true, true, false, false, 3, 0, nullptr, nullptr},
      {false, false, false, false, 3, 0, nullptr, "Map a key to Right (Esc cancels, Backspace unbinds)"},
      {false, false, true, false, 9, 1, nullptr,
       "Map an alternate key / mouse button to L2 (Esc cancels, Backspace unbinds) \xE2\x80\x94 Map All"},
      {false, false, false, false, 40, 1, nullptr,
       "Map an alternate key / mouse button to ? (Esc cancels, Backspace unbinds)"},
      {false, true, false, false, 3, 0, nullptr, nullptr},
  };
  auto m = std::make_unique<LauncherModel>();
  for (const StatusCase& c : kCases) {
    *m = LauncherModel{};
    m->capture_active = true;
    m->capture_pad = c.pad;
    m->capture_assist = c.assist;
    m->map_all_active = c.map_all;
    m->map_all_wait_rest = c.wait_rest;
    m->capture_button = c.button;
    m->capture_slot = c.slot;
    char out[256];
    EXPECT_EQ(psx_pad_status_text(m.get(), kNames, out, sizeof out), c.pad_text != nullptr);
    EXPECT_STREQ(out, c.pad_text ? c.pad_text : "");
    // Both functions write into the same buffer, so the empty text expected after a false result
    // shows that they clear it and do not leave the other's line behind.
    EXPECT_EQ(psx_key_status_text(m.get(), kNames, out, sizeof out), c.key_text != nullptr);
    EXPECT_STREQ(out, c.key_text ? c.key_text : "");
    // The other capture fields keep their values, so this shows that capture_active alone silences
    // both lines.
    m->capture_active = false;
    EXPECT_FALSE(psx_pad_status_text(m.get(), kNames, out, sizeof out));
    EXPECT_FALSE(psx_key_status_text(m.get(), kNames, out, sizeof out));
  }
}

TEST(PsxTables, GamepadTableNeedsControllerSourceAndGuid) {
  auto m = std::make_unique<LauncherModel>();
  *m = LauncherModel{};
  EXPECT_FALSE(psx_uses_gamepad_table(m.get(), 0));
  m->settings.Source[0] = 2;
  EXPECT_FALSE(psx_uses_gamepad_table(m.get(), 0)) << "no GUID";
  std::strcpy(m->settings.Guid[0], "030000005e0400008e02000010010000");
  EXPECT_TRUE(psx_uses_gamepad_table(m.get(), 0));
  // The GUID stays in place, so the source by itself switches the table off.
  m->settings.Source[0] = 1;
  EXPECT_FALSE(psx_uses_gamepad_table(m.get(), 0));
}

// Headless frames of the controller view with the PlayStation profile.
class PsxView : public lt::InTempDir {
 protected:
  // The order matters: the theme and fonts need a current ImGui context, and the model is made
  // last from the descriptor.
  void SetUp() override {
    InTempDir::SetUp();
    ctx_ = ImGui::CreateContext();
    // Stops ImGui from writing its settings file and from carrying window positions over between
    // runs.
    ImGui::GetIO().IniFilename = nullptr;
    // No platform backend runs here, so the display size and frame time that NewFrame relies on
    // are set by hand.
    ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    launcher_theme_for_console(&theme_, nullptr);
    // The drawing code reads the theme through this global, which points into the fixture;
    // TearDown clears it so that it does not dangle.
    g_th = &theme_;
    launcher_build_fonts(&theme_, 1.0f, false);
    d_ = lt::snes_desc();
    d_.console_label = "PLAYSTATION";
    d_.players = 2;
    m_ = make_model(&d_);
    ASSERT_NE(m_->profile, nullptr);
    // The profile is picked through the descriptor's console label. Without this check the frames
    // could draw another console's page and still pass.
    ASSERT_STREQ(m_->profile->id, "psx");
  }
  void TearDown() override {
    ImGui::DestroyContext(ctx_);
    g_th = nullptr;
    InTempDir::TearDown();
  }
  // Draws n frames of the controller view and returns the vertex count of the last. Several frames
  // are needed because ImGui settles automatic sizes from what the previous frame measured.
  int frames(int n = 3) {
    int verts = 0;
    m_->view = kViewController;
    for (int i = 0; i < n; ++i) {
      ImGui::NewFrame();
      draw_ui(m_.get(), &theme_, 1280);
      ImGuiContext& g = *ImGui::GetCurrentContext();
      // One window is expected, not zero: ImGui's own fallback window stays on the stack until the
      // frame ends. The checks therefore come before Render, which ends the frame.
      EXPECT_EQ(g.CurrentWindowStack.Size, 1) << "unbalanced Begin/End";
      EXPECT_EQ(g.ColorStack.Size, 0) << "unbalanced style colours";
      // A window's ID stack always holds the window's own ID, so 1 is the balanced state.
      EXPECT_EQ(g.CurrentWindow->IDStack.Size, 1) << "unbalanced PushID";
      EXPECT_TRUE(imgui_compat::AutoChildStack().empty());
      ImGui::Render();
      verts = ImGui::GetDrawData()->TotalVtxCount;
    }
    return verts;
  }
  ImGuiContext* ctx_ = nullptr;
  LauncherTheme theme_{};
  LauncherGameDesc d_{};
  std::unique_ptr<LauncherModel> m_;
};

TEST_F(PsxView, KeyboardAndGamepadTablesDraw) {
  EXPECT_GT(frames(), 1000);
  // Keyboard capture of an alternate slot in Map All.
  m_->capture_active = true;
  m_->capture_button = 9;
  m_->capture_slot = 1;
  m_->map_all_active = true;
  EXPECT_GT(frames(), 1000);
  // Gamepad table, waiting for the controller to be released.
  m_->settings.Source[0] = 2;
  std::strcpy(m_->settings.Guid[0], "030000005e0400008e02000010010000");
  m_->capture_pad = true;
  m_->map_all_wait_rest = true;
  // Past the 24 buttons on purpose: the drawing has to cope with a capture index that has no name.
  m_->capture_button = 30;
  EXPECT_GT(frames(), 1000);
  launcher_binds_save_psx_gamepad(m_.get(), 1);  // keeps nothing, must not fail
  m_->capture_active = false;
  m_->config_player = 1;
  EXPECT_GT(frames(), 1000);
}

// Clicks land on the slots the table lays out: the middle column of the
// first row is Cross (button 6), its second button the alternate slot.
TEST_F(PsxView, ClickOnASlotArmsItsCapture) {
  ImGuiIO& io = ImGui::GetIO();
  ImGuiID table_id = 0;
  // Draws only the binding tables, in a window fixed at the origin, so that the click position can
  // be computed from the table's layout.
  auto frame = [&] {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1280, 800));
    ImGui::Begin("psx", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoDecoration);
    // An ID is hashed with the window's ID stack, so it has to be taken inside the same window as
    // the table for the later lookup to find it.
    table_id = ImGui::GetID("psx_key_binds");
    draw_psx_binding_tables(m_.get(), theme_, 0);
    ImGui::End();
    ImGui::Render();
  };
  frame();
  frame();
  ImGuiTable* t = ImGui::TableFindByID(table_id);
  ASSERT_NE(t, nullptr);
  // Repeats the width of the table's label area: at least 90, or the widest button name plus 20.
  float L = 90;
  for (int b = 0; b < 24; ++b) L = std::max(L, ImGui::CalcTextSize(m_->profile->pad_buttons[b]).x + 20);
  // Aims at the middle of the second button: past the label, the first button of 112 and a gap of
  // 6, then half of the next 112. With a label width of 90 that is 264 from the column's start.
  ImVec2 at(t->Columns[1].WorkMinX + L + 112 + 6 + 56,
            t->OuterRect.Min.y + ImGui::GetStyle().CellPadding.y + ImGui::GetFrameHeight() * 0.5f);
  // Set beforehand so that the last check can see the click switch it off.
  m_->map_all_active = true;
  // Hover, press and release each get a frame of their own, because an ImGui button reacts on
  // release and only if the press began over it.
  io.MousePos = at;
  frame();
  io.MouseDown[0] = true;
  frame();
  io.MouseDown[0] = false;
  frame();
  EXPECT_TRUE(m_->capture_active);
  EXPECT_FALSE(m_->capture_pad);
  EXPECT_EQ(m_->capture_button, 6);
  EXPECT_EQ(m_->capture_slot, 1);
  EXPECT_FALSE(m_->map_all_active) << "a single rebind leaves Map All";
}

}  // namespace
