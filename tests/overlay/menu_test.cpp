// The settings menu: sections, input actions, the stepping rules, the
// standard item set and both renderers.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "overlay/recomp_runtime_ui.h"

namespace {

// Host side of a menu: values by item pointer, a change log.
struct Host {
  // Indexing inserts a zero for an item not seen before, so an item the test never set reads as 0.
  std::map<const RecompRuntimeUiItem*, int32_t> values;
  std::map<const RecompRuntimeUiItem*, std::string> texts;
  // set_calls counts attempts, refused ones included, while changed counts the on_changed
  // callbacks. Comparing the two tells a refusal from a stored value.
  int set_calls = 0, changed = 0, activations = 0;
  // Switches a test flips between calls to make the host refuse a set, report its items disabled,
  // or fail to read a value.
  bool accept = true, enabled = true, readable = true;
  // The arguments of on_visibility in call order, 1 for opened and 0 for closed, so a doubled or
  // missing report shows up in the sequence.
  std::vector<int> visibility;
};

// An unreadable value returns 0 and leaves *v unwritten, so the caller has to check the result
// before it uses the number.
int get_value(void* u, const RecompRuntimeUiItem* it, int32_t* v) {
  auto* h = static_cast<Host*>(u);
  if (!h->readable) return 0;
  *v = h->values[it];
  return 1;
}
// The attempt is counted before the refusal check, so a test can see that the menu asked even
// though the stored value stays the same.
int set_value(void* u, const RecompRuntimeUiItem* it, int32_t v) {
  auto* h = static_cast<Host*>(u);
  h->set_calls++;
  if (!h->accept) return 0;
  h->values[it] = v;
  return 1;
}
// The comma operator bumps the counter and then yields 1, so the callback reports success each
// time.
int activate(void* u, const RecompRuntimeUiItem*) { return ++static_cast<Host*>(u)->activations, 1; }
int is_enabled(void* u, const RecompRuntimeUiItem*) { return static_cast<Host*>(u)->enabled; }
void on_changed(void* u) { static_cast<Host*>(u)->changed++; }
void on_visibility(void* u, int open) { static_cast<Host*>(u)->visibility.push_back(open); }
// snprintf cuts the text to n bytes including the terminator, so a long host string cannot run
// past the menu's buffer.
int get_text(void* u, const RecompRuntimeUiItem* it, char* b, size_t n) {
  snprintf(b, n, "%s", static_cast<Host*>(u)->texts[it].c_str());
  return 1;
}
int set_text(void* u, const RecompRuntimeUiItem* it, const char* t) {
  static_cast<Host*>(u)->texts[it] = t;
  return 1;
}

// Wires all the callbacks to one Host through user_data. The items stay in the caller's array and
// the menu hands out pointers into it, which the Host maps use as keys, so the array has to
// outlive the menu and must not move.
RecompRuntimeUiDesc make_desc(Host* h, const RecompRuntimeUiItem* items, uint64_t n) {
  RecompRuntimeUiDesc d{};
  d.title = "Options";
  d.items = items;
  d.item_count = n;
  d.user_data = h;
  d.get_value = get_value;
  d.set_value = set_value;
  d.activate = activate;
  d.is_enabled = is_enabled;
  d.on_changed = on_changed;
  d.on_visibility = on_visibility;
  d.get_text = get_text;
  d.set_text = set_text;
  return d;
}

// Builds an item with just the fields the stepping rules read. The tests pass kind either as a
// named constant or as a bare number, where 0 steps as a toggle and 1 as a range.
RecompRuntimeUiItem item(uint32_t kind, int32_t min = 0, int32_t max = 0, int32_t step = 1,
                         const char* section = "S") {
  RecompRuntimeUiItem it{};
  it.section = section;
  it.label = "item";
  it.kind = kind;
  it.min = min;
  it.max = max;
  it.step = step;
  return it;
}

TEST(Menu, SectionsAndNavigation) {
  Host h;
  // Sections come out in order of first appearance. The empty name becomes "Settings", and the
  // second "Video" joins the first, so four items give three sections.
  RecompRuntimeUiItem items[4] = {item(0, 0, 1, 1, "Video"), item(0, 0, 1, 1, ""), item(0, 0, 1, 1, "Audio"),
                                  item(0, 0, 1, 1, "Video")};
  RecompRuntimeUiDesc d = make_desc(&h, items, 4);
  RecompRuntimeUi* ui = recomp_runtime_ui_create(&d);
  ASSERT_NE(ui, nullptr);
  ASSERT_EQ(ui->section_count, 3u);
  EXPECT_STREQ(ui->sections[0], "Video");
  EXPECT_STREQ(ui->sections[1], "Settings");
  EXPECT_STREQ(ui->sections[2], "Audio");
  EXPECT_EQ(recomp_runtime_ui_section_item_count(ui, 0), 2u);
  // The index counts within the section, not within the array: entry 1 of "Video" is items[3]. One
  // past the end gives null.
  EXPECT_EQ(recomp_runtime_ui_section_item(ui, 0, 1), &items[3]);
  EXPECT_EQ(recomp_runtime_ui_section_item(ui, 0, 2), nullptr);

  EXPECT_EQ(recomp_runtime_ui_handle_input(ui, RECOMP_RUNTIME_UI_INPUT_MENU, 1, 1), 0) << "a repeat does not open";
  // A closed menu returns 0 for a direction, which leaves the key to the game.
  EXPECT_EQ(recomp_runtime_ui_handle_input(ui, RECOMP_RUNTIME_UI_INPUT_UP, 1, 0), 0);
  EXPECT_EQ(recomp_runtime_ui_handle_input(ui, RECOMP_RUNTIME_UI_INPUT_MENU, 1, 0), 1);
  EXPECT_EQ(recomp_runtime_ui_is_open(ui), 1);
  EXPECT_EQ(recomp_runtime_ui_handle_input(ui, RECOMP_RUNTIME_UI_INPUT_DOWN, 0, 0), 1) << "a release is consumed";
  // While open, even an action number without a handler of its own is consumed, so it does not
  // reach the game.
  EXPECT_EQ(recomp_runtime_ui_handle_input(ui, 9, 1, 0), 1);
  recomp_runtime_ui_handle_input(ui, RECOMP_RUNTIME_UI_INPUT_UP, 1, 0);
  EXPECT_EQ(ui->section_index, 2u) << "up from the first section wraps to the last";
  recomp_runtime_ui_handle_input(ui, RECOMP_RUNTIME_UI_INPUT_DOWN, 1, 1);
  EXPECT_EQ(ui->section_index, 0u) << "down from the last wraps, repeats included";
  recomp_runtime_ui_handle_input(ui, RECOMP_RUNTIME_UI_INPUT_ACCEPT, 1, 0);
  EXPECT_EQ(ui->in_section, 1);
  // Items wrap as sections do: "Video" holds two, so up from cursor 0 lands on 1.
  recomp_runtime_ui_handle_input(ui, RECOMP_RUNTIME_UI_INPUT_UP, 1, 0);
  EXPECT_EQ(ui->cursor, 1u);
  // Back works in two stages. Inside a section it returns to the section list and resets the
  // cursor; a second press closes the menu.
  recomp_runtime_ui_handle_input(ui, RECOMP_RUNTIME_UI_INPUT_BACK, 1, 0);
  EXPECT_EQ(ui->in_section, 0);
  EXPECT_EQ(ui->cursor, 0u);
  EXPECT_EQ(recomp_runtime_ui_is_open(ui), 1);
  recomp_runtime_ui_handle_input(ui, RECOMP_RUNTIME_UI_INPUT_BACK, 1, 0);
  EXPECT_EQ(recomp_runtime_ui_is_open(ui), 0);
  // One open and one close were reported. Moving in and out of a section adds nothing to the log.
  EXPECT_EQ(h.visibility, (std::vector<int>{1, 0}));

  // A status keeps at most 47 characters, so 60 are cut, and it runs for 180 frames. A null text
  // clears the countdown.
  recomp_runtime_ui_set_status(ui, std::string(60, 'z').c_str());
  EXPECT_EQ(strlen(ui->status), 47u);
  EXPECT_EQ(ui->status_frames, 180);
  recomp_runtime_ui_set_status(ui, nullptr);
  EXPECT_EQ(ui->status_frames, 0);
  // Both values are clamped to 0..1: -1 becomes 0 and 3 becomes 1.
  recomp_runtime_ui_set_backdrop(ui, -1, 3);
  EXPECT_EQ(ui->backdrop_dim, 0.0f);
  EXPECT_EQ(ui->panel_opacity, 1.0f);
  // Opened again on purpose, so that the destroy call has a visible menu to report as closed.
  recomp_runtime_ui_open(ui);
  recomp_runtime_ui_destroy(ui);
  EXPECT_EQ(h.visibility.back(), 0) << "destroying an open menu reports it closed";

  // Null menus and items are tolerated everywhere.
  int32_t v;
  EXPECT_EQ(recomp_runtime_ui_item_enabled(nullptr, &items[0]), 0);
  EXPECT_EQ(recomp_runtime_ui_current_value(nullptr, &items[0], &v), 0);
  recomp_runtime_ui_adjust_current(nullptr, 1, 1, 0);
  EXPECT_EQ(recomp_runtime_ui_handle_input(nullptr, 0, 1, 0), 0);
  // The copy keeps a valid items pointer, so the zero count alone is what makes creation fail.
  RecompRuntimeUiDesc empty = d;
  empty.item_count = 0;
  EXPECT_EQ(recomp_runtime_ui_create(&empty), nullptr);
}

// Runs each stepping rule as a table row: one item, a start value, one adjust call, then the
// stored value and the number of set calls. Where set_calls is 0, the menu must leave the host
// alone rather than store the same value again.
TEST(Menu, SteppingRules) {
  const char* labels3[] = {"a", "b", "c"};
  const int32_t values[] = {10, 20, 40};
  struct Case {
    const char* what;
    RecompRuntimeUiItem it;
    int32_t start;
    int direction, accept, repeat;
    int32_t want;
    int set_calls;
  };
  // Labels are passed in all cases. The count decides whether they are used, and vals decides
  // whether an entry stands for a listed value or for min plus its index.
  auto choice = [&](int32_t min, int32_t max, uint64_t count, const int32_t* vals) {
    RecompRuntimeUiItem it = item(RECOMP_RUNTIME_UI_CHOICE, min, max);
    it.choices = labels3;
    it.choice_count = count;
    it.choice_values = vals;
    return it;
  };
  // An unlisted 15 steps as if it were the first entry: forward gives 20, backward wraps to 40.
  // Labels without values start at min, so min 1 with three labels covers 1 to 3. A choice below
  // its range is first raised to min, so 2 becomes 5 and one step back wraps to 7. Ranges clamp
  // instead of wrapping: 98 + 5 stops at 100. A step of 0 counts as 1, so 50 goes to 49. The INT32
  // rows need the sum formed without signed overflow.
  const Case cases[] = {
      {"toggle accept", item(0, 0, 1), 7, 1, 1, 0, 0, 1},
      {"toggle left", item(0, 0, 1), 0, -1, 0, 0, 1, 1},
      {"toggle repeat", item(0, 0, 1), 0, 1, 0, 1, 0, 0},
      {"values forward", choice(0, 0, 3, values), 15, 1, 0, 0, 20, 1},
      {"values backward", choice(0, 0, 3, values), 15, -1, 0, 0, 40, 1},
      {"values wrap", choice(0, 0, 3, values), 40, 1, 0, 0, 10, 1},
      {"labels wrap forward", choice(1, 0, 3, nullptr), 3, 1, 0, 0, 1, 1},
      {"labels wrap backward", choice(1, 0, 3, nullptr), 1, -1, 0, 0, 3, 1},
      // Values given but no count: the range decides and the values are
      // not read past their (empty) end.
      {"values without count", choice(0, 2, 0, values), 2, 1, 0, 0, 0, 1},
      {"below min floors", choice(5, 7, 0, nullptr), 2, -1, 0, 0, 7, 1},
      {"full int range", choice(INT32_MIN, INT32_MAX, 0, nullptr), INT32_MAX, 1, 0, 0, INT32_MIN, 1},
      {"empty range", choice(3, 1, 0, nullptr), 2, 1, 0, 0, 2, 0},
      {"range clamps", item(1, 0, 100, 5), 98, 1, 0, 0, 100, 1},
      {"range at max", item(1, 0, 100, 5), 100, 1, 0, 0, 100, 0},
      {"range step 0", item(1, 0, 100, 0), 50, -1, 0, 0, 49, 1},
      {"range no overflow", item(1, INT32_MIN, INT32_MAX, INT32_MAX), INT32_MAX - 1, 1, 0, 0, INT32_MAX, 1},
      {"range no underflow", item(1, INT32_MIN, 0, INT32_MAX), INT32_MIN + 1, -1, 0, 0, INT32_MIN, 1},
  };
  for (const Case& c : cases) {
    // A new Host and menu for each row keep the counters and the status of one case out of the
    // next.
    Host h;
    RecompRuntimeUiDesc d = make_desc(&h, &c.it, 1);
    RecompRuntimeUi* ui = recomp_runtime_ui_create(&d);
    recomp_runtime_ui_open(ui);
    recomp_runtime_ui_enter_section(ui, 0);
    // The key is the address that was given to make_desc, so the menu's callbacks find this same
    // entry.
    h.values[&c.it] = c.start;
    recomp_runtime_ui_adjust_current(ui, c.direction, c.accept, c.repeat);
    EXPECT_EQ(h.values[&c.it], c.want) << c.what;
    EXPECT_EQ(h.set_calls, c.set_calls) << c.what;
    // The host accepts here, so one set means one on_changed. A step that stores nothing must not
    // notify either.
    EXPECT_EQ(h.changed, c.set_calls) << c.what;
    // A stored value shows "Saved" for 90 frames, half as long as a status set through
    // recomp_runtime_ui_set_status.
    if (c.set_calls) {
      EXPECT_STREQ(ui->status, "Saved") << c.what;
      EXPECT_EQ(ui->status_frames, 90) << c.what;
    }
    recomp_runtime_ui_destroy(ui);
  }
}

TEST(Menu, ActionsTextAndRefusals) {
  Host h;
  RecompRuntimeUiItem items[3] = {item(RECOMP_RUNTIME_UI_ACTION), item(RECOMP_RUNTIME_UI_TEXT),
                                  item(RECOMP_RUNTIME_UI_TOGGLE, 0, 1)};
  RecompRuntimeUiDesc d = make_desc(&h, items, 3);
  RecompRuntimeUi* ui = recomp_runtime_ui_create(&d);
  recomp_runtime_ui_open(ui);
  recomp_runtime_ui_enter_section(ui, 0);
  // Left and right alone must not trigger an action; the same call with accept set does.
  recomp_runtime_ui_adjust_current(ui, 1, 0, 0);
  EXPECT_EQ(h.activations, 0) << "actions need accept";
  recomp_runtime_ui_adjust_current(ui, 1, 1, 0);
  EXPECT_EQ(h.activations, 1);
  EXPECT_STREQ(ui->status, "Done");
  // An action shows "Done" but does not count as a changed value, so the host gets no on_changed.
  EXPECT_EQ(h.changed, 0);

  h.texts[&items[1]] = "hello";
  // Moving the cursor directly selects the text item without going through the input path.
  ui->cursor = 1;
  // Accept on a text item loads the host's current text into text_buffer and starts editing;
  // nothing is stored yet.
  recomp_runtime_ui_adjust_current(ui, 1, 1, 0);
  EXPECT_EQ(ui->text_active, 1);
  EXPECT_STREQ(ui->text_buffer, "hello");
  EXPECT_EQ(recomp_runtime_ui_wants_text_input(ui), 1);
  // Committing goes through the host's set_text, so the new string shows up in the texts map.
  EXPECT_EQ(recomp_runtime_ui_commit_text(ui, &items[1], "world"), 1);
  EXPECT_EQ(h.texts[&items[1]], "world");
  EXPECT_EQ(ui->text_active, 1) << "committing leaves the editing flag to the renderer";
  // Closing in the middle of an edit has to end the request for text input, or the host would keep
  // sending typed characters to a hidden menu.
  recomp_runtime_ui_close(ui);
  EXPECT_EQ(recomp_runtime_ui_wants_text_input(ui), 0);

  recomp_runtime_ui_open(ui);
  recomp_runtime_ui_enter_section(ui, 0);
  ui->cursor = 2;
  h.enabled = false;
  // Clears what earlier statuses left of the countdown, so the zero check further down proves that
  // the refused set started none.
  ui->status_frames = 0;
  recomp_runtime_ui_adjust_current(ui, 1, 1, 0);
  EXPECT_EQ(h.set_calls, 0) << "disabled items stay as they are";
  h.enabled = true;
  h.accept = false;
  recomp_runtime_ui_adjust_current(ui, 1, 1, 0);
  // The count rises to 1 because the refused request did reach the host, unlike the one for the
  // disabled item.
  EXPECT_EQ(h.set_calls, 1);
  EXPECT_EQ(ui->status_frames, 0) << "a refused value shows no status";
  // The read comes before the set, so a failed read stops the step and the count stays at 1.
  h.readable = false;
  recomp_runtime_ui_adjust_current(ui, 1, 1, 0);
  EXPECT_EQ(h.set_calls, 1) << "nothing changes when the value cannot be read";
  recomp_runtime_ui_destroy(ui);
}

TEST(MenuStandard, BuildsTheFixedItems) {
  Host h;
  RecompRuntimeUiStandardDesc sd{};
  // The base brings no items of its own. With no feature bits either there is nothing to show, and
  // creation fails.
  sd.base = make_desc(&h, nullptr, 0);
  EXPECT_EQ(recomp_runtime_ui_create_standard(&sd), nullptr);
  // Bit 20 lies above the 17 feature bits used below. It adds no item, so the result is null as
  // with no features at all.
  sd.features = 1ull << 20;
  EXPECT_EQ(recomp_runtime_ui_create_standard(&sd), nullptr);
  EXPECT_EQ(recomp_runtime_ui_create_standard(nullptr), nullptr);

  // Sets bits 0 to 16. These give 17 items, and with the extra one the four sections hold 4 + 7 +
  // 3 + 4 = 18.
  sd.features = (1ull << 17) - 1;
  RecompRuntimeUiItem extra = item(RECOMP_RUNTIME_UI_TOGGLE, 0, 1, 1, "Audio");
  extra.id = "audio.extra";
  sd.extra_items = &extra;
  sd.extra_item_count = 1;
  sd.view_modes = RECOMP_RUNTIME_UI_VIEW_ADAPTIVE;
  sd.max_window_scale = 4;
  RecompRuntimeUi* ui = recomp_runtime_ui_create_standard(&sd);
  ASSERT_NE(ui, nullptr);
  ASSERT_EQ(ui->section_count, 4u);
  const char* names[] = {"Display", "Graphics", "Audio", "System"};
  const uint64_t counts[] = {4, 7, 3, 4};
  for (int s = 0; s < 4; s++) {
    EXPECT_STREQ(ui->sections[s], names[s]);
    EXPECT_EQ(recomp_runtime_ui_section_item_count(ui, s), counts[s]) << names[s];
  }
  EXPECT_STREQ(recomp_runtime_ui_section_item(ui, 2, 2)->id, "audio.extra") << "extras join their section";
  EXPECT_STREQ(recomp_runtime_ui_section_item(ui, 1, 3)->id, "graphics.fmv_filter");
  // The upper bound is the max_window_scale given above. The resolution scale was left at zero in
  // the descriptor and falls back to 8.
  EXPECT_EQ(recomp_runtime_ui_section_item(ui, 0, 1)->max, 4);
  EXPECT_EQ(recomp_runtime_ui_section_item(ui, 1, 4)->max, 8) << "resolution scale defaults to 8";
  // One view mode bit gives two choices, because the native entry is added ahead of the modes
  // asked for.
  const RecompRuntimeUiItem* view = recomp_runtime_ui_section_item(ui, 0, 2);
  ASSERT_EQ(view->choice_count, 2u);
  EXPECT_STREQ(view->choices[0], "Native");
  EXPECT_STREQ(view->choices[1], "Adaptive");
  // Stepping the view mode moves between the offered entries only.
  recomp_runtime_ui_open(ui);
  recomp_runtime_ui_enter_section(ui, 0);
  ui->cursor = 2;
  h.values[view] = 0;
  recomp_runtime_ui_adjust_current(ui, 1, 0, 0);
  // The stored number belongs to the mode, not to its place in the list. "Adaptive" is entry 1 but
  // stores 2, so leaving out a mode does not change the meaning of a saved value.
  EXPECT_EQ(h.values[view], 2);
  recomp_runtime_ui_adjust_current(ui, 1, 0, 0);
  EXPECT_EQ(h.values[view], 0);
  recomp_runtime_ui_destroy(ui);

  sd.features = RECOMP_RUNTIME_UI_STD_VIEW_MODE;
  // 6 has two bits set, which makes three choices together with the native entry. The native label
  // can be replaced through native_label.
  sd.view_modes = 6;
  sd.native_label = "Original";
  sd.extra_items = nullptr;
  sd.extra_item_count = 0;
  ui = recomp_runtime_ui_create_standard(&sd);
  ASSERT_NE(ui, nullptr);
  view = recomp_runtime_ui_section_item(ui, 0, 0);
  ASSERT_EQ(view->choice_count, 3u);
  EXPECT_STREQ(view->choices[0], "Original");
  EXPECT_STREQ(view->choices[1], "16:9 fixed");
  recomp_runtime_ui_destroy(ui);
}

// ---- software renderer ----

struct Canvas {
  int w, h;
  std::vector<uint32_t> px;
  // Starts as white with alpha 0. The renderer's output is expected with alpha 0xFF, so an
  // untouched pixel differs from a drawn one even where the colour is white.
  Canvas(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_, 0x00FFFFFF) {}
  // Rows are w pixels apart with no padding and the index is not checked, so callers keep x and y
  // inside the canvas.
  uint32_t at(int x, int y) const { return px[size_t(y) * w + x]; }
};

TEST(MenuArgb, LayoutColoursAndStatus) {
  Host h;
  // Twenty rows do not fit on the 224-line picture, which forces the list to scroll.
  std::vector<RecompRuntimeUiItem> items(20, item(RECOMP_RUNTIME_UI_RANGE, 0, 9));
  RecompRuntimeUiDesc d = make_desc(&h, items.data(), items.size());
  RecompRuntimeUi* ui = recomp_runtime_ui_create(&d);
  Canvas c(256, 224);
  // The last argument is the row length in bytes, hence width times four.
  recomp_runtime_ui_render_argb8888(ui, c.px.data(), c.w, c.h, c.w * 4);
  EXPECT_EQ(c.at(0, 0), 0x00FFFFFFu) << "a closed menu draws nothing";
  recomp_runtime_ui_open(ui);
  recomp_runtime_ui_enter_section(ui, 0);
  // Places the cursor beyond the first page, so the visible rows have to move to keep it in view.
  ui->cursor = 12;
  recomp_runtime_ui_set_status(ui, "HI");
  recomp_runtime_ui_render_argb8888(ui, c.px.data(), c.w, c.h, c.w * 4);
  // Backdrop: white under black at alpha 130: 255 * 125 / 255 = 125.
  EXPECT_EQ(c.at(2, 100), 0xFF7D7D7Du);
  EXPECT_EQ(c.at(6, 6), 0xFF9A5CFFu) << "frame in the default accent";
  // The opposite corner of the frame: 255 - 6 and 223 - 6.
  EXPECT_EQ(c.at(249, 217), 0xFF9A5CFFu);
  EXPECT_EQ(c.at(250, 100), 0xFF7D7D7Du) << "6-pixel margin";
  // Ten rows shown: 3..12; row 12 is the last, highlighted at y 38 + 135 - 3.
  EXPECT_EQ(c.at(11, 38 + 9 * 15 - 3), 0xFF242F46u);
  // One line higher is outside the highlight, which fixes its top edge at y 170.
  EXPECT_EQ(c.at(11, 38 + 9 * 15 - 4) == 0xFF242F46u, false);
  // One render of the open menu takes one frame from 180. The earlier render came before the
  // status was set.
  EXPECT_EQ(ui->status_frames, 179);
  recomp_runtime_ui_destroy(ui);

  // Choices without a matching label show "?", a missing reader too; the
  // snes id keeps the default palette, "ps" picks the second.
  RecompRuntimeUiItem one = item(RECOMP_RUNTIME_UI_TOGGLE, 0, 1);
  d = make_desc(&h, &one, 1);
  d.console_id = "ps1";
  ui = recomp_runtime_ui_create(&d);
  recomp_runtime_ui_open(ui);
  // Twice the base size in both directions, so the 6-pixel margin becomes 12.
  Canvas p(512, 448);
  recomp_runtime_ui_render_argb8888(ui, p.px.data(), p.w, p.h, p.w * 4);
  EXPECT_EQ(p.at(12, 12), 0xFF2D7CFFu) << "scale 2: the frame is 2 pixels thick from row 12";
  EXPECT_EQ(p.at(12, 13), 0xFF2D7CFFu);
  recomp_runtime_ui_set_backdrop(ui, 1.0f, 0.5f);
  // A new canvas, because the backdrop is blended over what is there and a used one would already
  // be dark.
  Canvas q(256, 224);
  recomp_runtime_ui_render_argb8888(ui, q.px.data(), q.w, q.h, q.w * 4);
  EXPECT_EQ(q.at(2, 100), 0xFF232323u) << "dim 1.0 gives alpha 220: 255 * 35 / 255";
  recomp_runtime_ui_render_argb8888(ui, q.px.data(), q.w, q.h, q.w * 4 - 1);  // refused: pitch too small
  // A second pass would have darkened the pixel again, to about 35 * 35 / 255 = 4. The unchanged
  // 0x23 shows that the refused call drew nothing.
  EXPECT_EQ(q.at(2, 100), 0xFF232323u);
  recomp_runtime_ui_destroy(ui);
}

TEST(MenuImgui, WindowGeometryAndStatusCountdown) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* tex;
  int tw, th;
  // Dear ImGui needs a built font atlas before NewFrame. No render backend does that here, so
  // asking for the pixels builds it.
  io.Fonts->GetTexDataAsRGBA32(&tex, &tw, &th);
  // Keeps ImGui from reading or writing its settings file, which could carry window sizes from one
  // run to the next.
  io.IniFilename = nullptr;
  Host h;
  RecompRuntimeUiItem items[3] = {item(RECOMP_RUNTIME_UI_RANGE, 0, 9), item(RECOMP_RUNTIME_UI_TEXT),
                                  item(RECOMP_RUNTIME_UI_TOGGLE, 0, 1, 1, "Other")};
  RecompRuntimeUiDesc d = make_desc(&h, items, 3);
  d.subtitle = "v1";
  RecompRuntimeUi* ui = recomp_runtime_ui_create(&d);
  recomp_runtime_ui_open(ui);
  recomp_runtime_ui_set_status(ui, "Hello");
  // The expected sizes fit a cap of 780 by 680 with 48 pixels left free: 720 - 48 = 672 and 600 -
  // 48 = 552. The touch case drops the cap and leaves 54: 1920 - 54 = 1866 and 1080 - 54 = 1026.
  struct Case {
    float w, h;
    uint32_t flags;
    float win_w, win_h;
  } cases[] = {{1280, 720, 0, 780, 672}, {600, 800, 0, 552, 680}, {1920, 1080, RECOMP_RUNTIME_UI_TOUCH, 1866, 1026}};
  int frames = 0;
  for (const Case& c : cases) {
    // Changed in the menu's own descriptor between frames, so one menu can serve all the cases.
    ui->desc.flags = c.flags;
    io.DisplaySize = ImVec2(c.w, c.h);
    for (int i = 0; i < 2; i++) {
      io.DeltaTime = 1.0f / 60;
      ImGui::NewFrame();
      recomp_runtime_ui_render_imgui(ui);
      ImGui::Render();
      frames++;
    }
    // The lookup by name comes from imgui_internal.h and depends on the exact window id, so
    // renaming the window breaks the test here.
    ImGuiWindow* w = ImGui::FindWindowByName("##recomp-runtime-ui");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, c.win_w) << c.w;
    EXPECT_FLOAT_EQ(w->Size.y, c.win_h) << c.w;
  }
  // Three cases of two frames each make six, so 180 drops to 174: one per rendered frame, whatever
  // the window size.
  EXPECT_EQ(ui->status_frames, 180 - frames);
  // The menu goes before the context its renderer draws into.
  recomp_runtime_ui_destroy(ui);
  ImGui::DestroyContext();
}

}  // namespace
