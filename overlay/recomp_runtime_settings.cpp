// The ready-made settings items: display, graphics, audio and system.
#include <cstdlib>
#include <cstring>

#include "overlay/recomp_runtime_ui.h"

namespace {

const char* const kFullscreenChoices[] = {"Windowed", "Borderless", "Exclusive"};
const char* const kTextureFilterChoices[] = {"Nearest", "Linear"};
// Labels are looked up by value minus the item's min, which is 0 here, so value 3 shows "Bicubic";
// reordering this list changes what a host value means.
const char* const kFmvFilterChoices[] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};

struct StandardItem {
  // Bit position in the features mask, not a menu position: bit 16 sits between 6 and 7 in the
  // table, and the table order is what the menu shows.
  int bit;
  const char* id;
  const char* section;
  const char* label;
  const char* help;
  uint32_t kind;
  int32_t min, max, step;
  const char* const* choices;
  uint64_t choice_count;
};

constexpr uint32_t T = RECOMP_RUNTIME_UI_TOGGLE, R = RECOMP_RUNTIME_UI_RANGE, C = RECOMP_RUNTIME_UI_CHOICE,
                   A = RECOMP_RUNTIME_UI_ACTION;

// In menu order; a max of -1 or -2 stands for the window or resolution scale
// limit of the description.
const StandardItem kItems[] = {
    {0, "display.fullscreen", "Display", "Fullscreen", "Choose windowed or fullscreen output.", C, 0, 2, 1,
     kFullscreenChoices, 3},
    {1, "display.window_scale", "Display", "Window scale", "Resize the window in native-size steps.", R, 1, -1, 1,
     nullptr, 0},
    {2, "display.view_mode", "Display", "View mode", "Native, fixed widescreen, or live window aspect.", C, 0, 2,
     1, nullptr, 0},
    {3, "display.widescreen_hud", "Display", "Edge HUD", "Anchor status groups to widescreen edges.", T, 0, 1, 1,
     nullptr, 0},
    {4, "graphics.integer_scale", "Graphics", "Integer scaling", "Snap output to whole native-pixel multiples.", T,
     0, 1, 1, nullptr, 0},
    {5, "graphics.linear_filter", "Graphics", "Linear filter", "Smooth the final game image.", T, 0, 1, 1, nullptr,
     0},
    {6, "graphics.texture_filter", "Graphics", "Texture filtering", "Choose nearest or linear sampling.", C, 0, 1,
     1, kTextureFilterChoices, 2},
    {16, "graphics.fmv_filter", "Graphics", "FMV filtering", "Choose how full-motion video is scaled up.", C, 0, 3,
     1, kFmvFilterChoices, 4},
    {7, "graphics.resolution_scale", "Graphics", "Resolution scale", "Set the internal rendering resolution.", R,
     1, -2, 1, nullptr, 0},
    {8, "graphics.color_correction", "Graphics", "Color correction",
     "Use display-aware handheld color correction.", T, 0, 1, 1, nullptr, 0},
    {9, "graphics.lcd_ghosting", "Graphics", "LCD ghosting", "Simulate the original LCD response.", T, 0, 1, 1,
     nullptr, 0},
    {10, "audio.enabled", "Audio", "Audio", "Enable or mute game audio output.", T, 0, 1, 1, nullptr, 0},
    {11, "audio.volume", "Audio", "Volume", "Set the in-game mixer volume.", R, 0, 100, 5, nullptr, 0},
    {12, "system.resume", "System", "Resume game", "Close settings and return to the game.", A, 0, 0, 0, nullptr,
     0},
    {13, "system.save_state", "System", "Save state", "Save the current state.", A, 0, 0, 0, nullptr, 0},
    {14, "system.load_state", "System", "Load state", "Load the current state slot.", A, 0, 0, 0, nullptr, 0},
    {15, "system.reset", "System", "Reset game", "Reset the emulated machine.", A, 0, 0, 0, nullptr, 0},
};

int popcount64(uint64_t v) {
  int n = 0;
  // v & (v - 1) clears the lowest set bit, so the loop runs once per set bit: 0b1011 goes to
  // 0b1010, 0b1000 and 0, giving 3.
  for (; v; v &= v - 1) n++;
  return n;
}

}  // namespace

// Builds one item array from the selected table rows followed by the host's extra items, then
// hands it to recomp_runtime_ui_create. Returns null for a null description, an empty selection or
// a failed allocation; on success the returned menu owns the arrays built here.
RecompRuntimeUi* recomp_runtime_ui_create_standard(const RecompRuntimeUiStandardDesc* desc) {
  if (!desc) return nullptr;
  const uint64_t extras = desc->extra_items ? desc->extra_item_count : 0;
  // An upper bound for the array size: a feature bit with no row in kItems is counted too, so
  // filled can end up below total.
  const uint64_t total = uint64_t(popcount64(desc->features)) + desc->extra_item_count;
  if (total == 0) return nullptr;
  auto* items = static_cast<RecompRuntimeUiItem*>(calloc(size_t(total), sizeof(RecompRuntimeUiItem)));
  if (!items) return nullptr;
  const char** labels = nullptr;
  int32_t* values = nullptr;
  uint64_t view_count = 0;
  if (desc->features & RECOMP_RUNTIME_UI_STD_VIEW_MODE) {
    // Native is always offered, and bits 1 and 2 add one entry each. With only the adaptive bit
    // set (4) this gives 1 + 0 + 1 = 2 entries, valued 0 and 2; that gap is why the item needs a
    // choice_values list.
    view_count = 1 + ((desc->view_modes >> 1) & 1) + ((desc->view_modes >> 2) & 1);
    labels = static_cast<const char**>(calloc(size_t(view_count), sizeof(const char*)));
    values = static_cast<int32_t*>(calloc(size_t(view_count), sizeof(int32_t)));
    if (!labels || !values) {
      free(items);
      free(labels);
      free(values);
      return nullptr;
    }
    uint64_t k = 0;
    labels[k] = desc->native_label ? desc->native_label : "Native";
    values[k++] = 0;
    if (desc->view_modes & RECOMP_RUNTIME_UI_VIEW_WIDESCREEN) {
      labels[k] = desc->widescreen_label ? desc->widescreen_label : "16:9 fixed";
      values[k++] = 1;
    }
    if (desc->view_modes & RECOMP_RUNTIME_UI_VIEW_ADAPTIVE) {
      labels[k] = desc->adaptive_label ? desc->adaptive_label : "Adaptive";
      values[k++] = 2;
    }
  }
  uint64_t filled = 0;
  for (const StandardItem& s : kItems) {
    if (!(desc->features & (1ull << s.bit))) continue;
    RecompRuntimeUiItem& it = items[filled++];
    it.id = s.id;
    it.section = s.section;
    it.label = s.label;
    it.help = s.help;
    it.kind = s.kind;
    it.min = s.min;
    // With max_window_scale 6 the window scale row gets the range 1..6; with a zero or negative
    // limit it gets 1..8.
    it.max = s.max == -1   ? (desc->max_window_scale > 0 ? desc->max_window_scale : 8)
             : s.max == -2 ? (desc->max_resolution_scale > 0 ? desc->max_resolution_scale : 8)
                           : s.max;
    it.step = s.step;
    it.choices = s.choices;
    it.choice_count = s.choice_count;
    // Bit 2 is the view mode row, whose null table choices are replaced by the arrays built above.
    if (s.bit == 2) {
      it.choices = labels;
      it.choice_count = view_count;
      it.choice_values = values;
    }
  }
  if (extras) {
    // A shallow copy: the strings, choices and choice_values of the extra items stay the host's
    // and must outlive the menu.
    memcpy(items + filled, desc->extra_items, size_t(extras) * sizeof(RecompRuntimeUiItem));
    filled += extras;
  }
  RecompRuntimeUiDesc base = desc->base;
  base.items = items;
  base.item_count = filled;
  RecompRuntimeUi* ui = recomp_runtime_ui_create(&base);
  // Until creation succeeds nothing else owns the three arrays, so they are released here.
  if (!ui) {
    free(items);
    free(labels);
    free(values);
    return nullptr;
  }
  // From here recomp_runtime_ui_destroy frees the arrays. The menu's copied description points at
  // items, so they must live as long as it does.
  ui->owned_items = items;
  ui->owned_view_labels = labels;
  ui->owned_view_values = values;
  return ui;
}
