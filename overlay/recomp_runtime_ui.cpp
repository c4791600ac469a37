/*
 * Keeps the navigation state of a settings menu, turns input actions into calls on the host's
 * callbacks, and paints the menu into a 32-bit pixel buffer. Creation copies the description and
 * lists the distinct sections; items stay in the caller's array and are found by comparing section
 * names. The input handler moves the cursor or passes on to the adjust step, which reads the
 * host's value, computes a new one and writes it back. The renderer works from the same state,
 * asks the host for the values of visible rows, and counts down the status message.
 */
#include "overlay/recomp_runtime_ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Counted in render calls, not time: both renderers take one off status_frames per call that draws
// the message.
constexpr int kChangeStatusFrames = 90;
constexpr int kStatusFrames = 180;

const char* effective_section(const RecompRuntimeUiItem& item) {
  // Null and empty names fall into one shared section, so grouping and counting must go through
  // this helper rather than read item.section.
  return item.section && *item.section ? item.section : "Settings";
}

void notify_visibility(RecompRuntimeUi* ui, int open) {
  if (ui->desc.on_visibility) ui->desc.on_visibility(ui->desc.user_data, open);
}

void flash_status(RecompRuntimeUi* ui, const char* text) {
  snprintf(ui->status, sizeof ui->status, "%s", text);
  ui->status_frames = kChangeStatusFrames;
}

void close_menu(RecompRuntimeUi* ui) {
  // Text entry ends even when the menu is already closed; the visibility callback below fires only
  // on a real open-to-closed change.
  ui->text_active = 0;
  if (!ui->open) return;
  ui->open = 0;
  ui->in_section = 0;
  notify_visibility(ui, 0);
}

// Floored remainder: always in 0..m-1 for m > 0.
int64_t floor_mod(int64_t a, int64_t m) {
  // C++ remainders take the sign of the dividend: -1 % 4 is -1, which becomes 3, so stepping left
  // from the first choice lands on the last.
  int64_t r = a % m;
  return r < 0 ? r + m : r;
}

}  // namespace

// Returns null for a missing or empty item list or a failed allocation. The new menu starts
// closed, since calloc zeroes its state.
RecompRuntimeUi* recomp_runtime_ui_create(const RecompRuntimeUiDesc* desc) {
  if (!desc || !desc->items || desc->item_count == 0) return nullptr;
  auto* ui = static_cast<RecompRuntimeUi*>(calloc(1, sizeof(RecompRuntimeUi)));
  if (!ui) return nullptr;
  ui->desc = *desc;
  ui->sections = static_cast<const char**>(calloc(size_t(desc->item_count), sizeof(const char*)));
  if (!ui->sections) {
    free(ui);
    return nullptr;
  }
  for (uint64_t i = 0; i < desc->item_count; i++) {
    const char* name = effective_section(desc->items[i]);
    bool seen = false;
    // Sections keep the order of first appearance, and items of one section need not be adjacent:
    // items in A, B, A give the list A, B.
    for (uint64_t s = 0; s < ui->section_count && !seen; s++) seen = strcmp(ui->sections[s], name) == 0;
    if (!seen) ui->sections[ui->section_count++] = name;
  }
  ui->backdrop_dim = 0.5882353f;
  ui->panel_opacity = 1.0f;
  return ui;
}

void recomp_runtime_ui_destroy(RecompRuntimeUi* ui) {
  if (!ui) return;
  if (ui->open) notify_visibility(ui, 0);
  free(ui->sections);
  free(ui->owned_items);
  free(ui->owned_view_labels);
  free(ui->owned_view_values);
  free(ui);
}

void recomp_runtime_ui_open(RecompRuntimeUi* ui) {
  if (!ui) return;
  // Opening starts at the section list but keeps section_index, so the last section is highlighted
  // again. Calling this on an open menu returns to the list without a second notification.
  ui->in_section = 0;
  ui->cursor = 0;
  if (!ui->open) {
    ui->open = 1;
    notify_visibility(ui, 1);
  }
}

void recomp_runtime_ui_close(RecompRuntimeUi* ui) {
  if (ui) close_menu(ui);
}

int recomp_runtime_ui_is_open(const RecompRuntimeUi* ui) { return ui && ui->open ? 1 : 0; }

uint64_t recomp_runtime_ui_section_item_count(const RecompRuntimeUi* ui, uint64_t section) {
  if (!ui || section >= ui->section_count) return 0;
  uint64_t n = 0;
  for (uint64_t i = 0; i < ui->desc.item_count; i++)
    if (strcmp(effective_section(ui->desc.items[i]), ui->sections[section]) == 0) n++;
  return n;
}

// Maps a position within a section to an entry of the item array by counting index down at each
// match. With items in sections A, B, A, index 1 of A is the third item. Returns null past the
// end; the pointer lives as long as the item array.
const RecompRuntimeUiItem* recomp_runtime_ui_section_item(const RecompRuntimeUi* ui, uint64_t section,
                                                          uint64_t index) {
  if (!ui || section >= ui->section_count || !ui->desc.items) return nullptr;
  for (uint64_t i = 0; i < ui->desc.item_count; i++) {
    if (strcmp(effective_section(ui->desc.items[i]), ui->sections[section]) != 0) continue;
    if (index == 0) return &ui->desc.items[i];
    index--;
  }
  return nullptr;
}

int recomp_runtime_ui_item_enabled(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item) {
  if (!ui || !item) return 0;
  return !ui->desc.is_enabled || ui->desc.is_enabled(ui->desc.user_data, item) ? 1 : 0;
}

int recomp_runtime_ui_current_value(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, int32_t* out) {
  if (!ui || !item || !out || !ui->desc.get_value) return 0;
  return ui->desc.get_value(ui->desc.user_data, item, out) ? 1 : 0;
}

// Leaves a terminated string in a non-empty buffer: the text is emptied if the host reports
// failure, and the last byte is forced to zero in case the host filled the whole buffer.
void recomp_runtime_ui_current_text(const RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, char* buffer,
                                    size_t capacity) {
  if (!buffer || capacity == 0) return;
  buffer[0] = 0;
  if (ui && item && ui->desc.get_text) {
    if (!ui->desc.get_text(ui->desc.user_data, item, buffer, capacity)) buffer[0] = 0;
  }
  buffer[capacity - 1] = 0;
}

// Status message and on_changed follow only if the host accepts the text; text_active is left for
// the caller to clear.
int recomp_runtime_ui_commit_text(RecompRuntimeUi* ui, const RecompRuntimeUiItem* item, const char* text) {
  if (!ui || !item || !text || !ui->desc.set_text) return 0;
  if (!ui->desc.set_text(ui->desc.user_data, item, text)) return 0;
  flash_status(ui, "Saved");
  if (ui->desc.on_changed) ui->desc.on_changed(ui->desc.user_data);
  return 1;
}

int recomp_runtime_ui_wants_text_input(const RecompRuntimeUi* ui) {
  return ui && ui->open && ui->text_active ? 1 : 0;
}

void recomp_runtime_ui_set_status(RecompRuntimeUi* ui, const char* text) {
  if (!ui) return;
  snprintf(ui->status, sizeof ui->status, "%s", text ? text : "");
  ui->status_frames = ui->status[0] ? kStatusFrames : 0;
}

void recomp_runtime_ui_set_backdrop(RecompRuntimeUi* ui, float dim, float opacity) {
  if (!ui) return;
  // The test v > 0 is false for NaN, so NaN becomes 0 as well.
  auto clamp01 = [](float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; };
  ui->backdrop_dim = clamp01(dim);
  ui->panel_opacity = clamp01(opacity);
}

void recomp_runtime_ui_enter_section(RecompRuntimeUi* ui, uint64_t section) {
  if (!ui || section >= ui->section_count) return;
  ui->section_index = section;
  ui->cursor = 0;
  ui->in_section = 1;
}

void recomp_runtime_ui_leave_section(RecompRuntimeUi* ui) {
  if (!ui) return;
  ui->in_section = 0;
  ui->cursor = 0;
}

int64_t recomp_runtime_ui_choice_index(const RecompRuntimeUiItem* item, int32_t value) {
  if (!item || !item->choices || item->choice_count == 0) return -1;
  // With choice_values the label is found by search, so values may be sparse: {0, 2} gives index 1
  // for value 2 and -1 for value 1.
  if (item->choice_values) {
    for (uint64_t k = 0; k < item->choice_count; k++)
      if (item->choice_values[k] == value) return int64_t(k);
    return -1;
  }
  if (value < item->min) return -1;
  // Widened to 64 bits first, since value - min can overflow int32_t when min is far below zero.
  const uint64_t k = uint64_t(int64_t(value) - item->min);
  return k < item->choice_count ? int64_t(k) : -1;
}

// Changes the item under the cursor by one step. A direction below 0 means backwards, anything
// else forwards; accept marks a confirm press, which actions and text items require; repeat marks
// a held key, which toggles, actions and text items ignore. It uses section_index and cursor
// without checking in_section, so callers set these first.
void recomp_runtime_ui_adjust_current(RecompRuntimeUi* ui, int direction, int accept, int repeat) {
  if (!ui || ui->section_index >= ui->section_count || !ui->desc.items || ui->desc.item_count == 0) return;
  const RecompRuntimeUiItem* item = recomp_runtime_ui_section_item(ui, ui->section_index, ui->cursor);
  if (!item) return;
  if (!recomp_runtime_ui_item_enabled(ui, item)) return;
  const RecompRuntimeUiDesc& d = ui->desc;
  if (item->kind == RECOMP_RUNTIME_UI_ACTION) {
    if (!accept || repeat) return;
    if (d.activate && d.activate(d.user_data, item)) flash_status(ui, "Done");
    return;
  }
  if (item->kind == RECOMP_RUNTIME_UI_TEXT) {
    if (!accept || repeat) return;
    // Editing starts from the host's current text; nothing is written back until
    // recomp_runtime_ui_commit_text.
    recomp_runtime_ui_current_text(ui, item, ui->text_buffer, sizeof ui->text_buffer);
    ui->text_active = 1;
    return;
  }
  if (!d.set_value || !d.get_value) return;
  int32_t v = 0;
  if (!d.get_value(d.user_data, item, &v)) return;
  int64_t n;
  if (item->kind == RECOMP_RUNTIME_UI_TOGGLE) {
    if (repeat) return;
    n = v == 0 ? 1 : 0;
  } else if (item->kind == RECOMP_RUNTIME_UI_CHOICE) {
    // Without a label count, min..max supplies it. A huge count is capped so that it fits int64_t
    // and k + step cannot overflow.
    const int64_t c = item->choice_count ? int64_t(item->choice_count > uint64_t(INT64_MAX / 4) ? INT64_MAX / 4
                                                                                               : item->choice_count)
                                         : int64_t(item->max) - item->min + 1;
    if (c <= 0) return;
    const int64_t step = direction < 0 ? -1 : 1;
    if (item->choice_values && item->choice_count > 0) {
      // A value missing from the list is treated as index 0, so with three entries a right step
      // goes to entry 1 and a left step to entry 2.
      int64_t k = 0;
      for (int64_t i = 0; i < c; i++)
        if (item->choice_values[i] == v) {
          k = i;
          break;
        }
      n = item->choice_values[floor_mod(k + step, c)];
    } else {
      // Wraps around in 64 bits: with min 0 and 4 choices, right from 3 gives 0 and left from 0
      // gives 3. The item's step field plays no part for choices.
      n = item->min + floor_mod(int64_t(v) - item->min + step, c);
      if (n > INT32_MAX) n = INT32_MAX;
    }
  } else {
    const int64_t s = item->step > 0 ? item->step : 1;
    n = direction < 0 ? int64_t(v) - s : int64_t(v) + s;
    // Ranges stop at their ends instead of wrapping: volume 98 with step 5 gives 103, held at 100.
    if (n < item->min) n = item->min;
    if (n > item->max) n = item->max;
  }
  // At a limit nothing changes, so the host gets no write and no on_changed.
  if (n == v) return;
  if (d.set_value(d.user_data, item, int32_t(n))) {
    flash_status(ui, "Saved");
    if (d.on_changed) d.on_changed(d.user_data);
  }
}

// Returns 1 when the menu has taken the input. While closed it takes only a fresh menu press;
// while open it takes everything, key releases and unknown actions included, so a host that
// honours the result keeps them from the game.
int recomp_runtime_ui_handle_input(RecompRuntimeUi* ui, int action, int pressed, int repeat) {
  if (!ui) return 0;
  if (!ui->open) {
    if (action == RECOMP_RUNTIME_UI_INPUT_MENU && pressed && !repeat) {
      recomp_runtime_ui_open(ui);
      return 1;
    }
    return 0;
  }
  if (!pressed || action < 0 || action > RECOMP_RUNTIME_UI_INPUT_ACCEPT) return 1;
  const bool inside = ui->in_section != 0;
  switch (action) {
    case RECOMP_RUNTIME_UI_INPUT_MENU:
      // A held menu key is ignored; otherwise the press that opened the menu would close it again
      // on its first repeat.
      if (!repeat) close_menu(ui);
      break;
    case RECOMP_RUNTIME_UI_INPUT_BACK:
      if (repeat) break;
      if (inside)
        recomp_runtime_ui_leave_section(ui);
      else
        close_menu(ui);
      break;
    case RECOMP_RUNTIME_UI_INPUT_UP:
    case RECOMP_RUNTIME_UI_INPUT_DOWN: {
      uint64_t* index = inside ? &ui->cursor : &ui->section_index;
      const uint64_t n = inside ? recomp_runtime_ui_section_item_count(ui, ui->section_index) : ui->section_count;
      // Both ends wrap: with 5 rows, up from 0 gives 4 and down from 4 gives 0. An index already
      // past the end is brought back into range.
      if (n == 0)
        *index = 0;
      else if (action == RECOMP_RUNTIME_UI_INPUT_UP)
        *index = *index == 0 || *index > n ? n - 1 : *index - 1;
      else
        *index = *index + 1 >= n ? 0 : *index + 1;
      break;
    }
    case RECOMP_RUNTIME_UI_INPUT_LEFT:
    case RECOMP_RUNTIME_UI_INPUT_RIGHT:
      // Passing accept as 0 keeps left and right from firing actions or starting text entry.
      if (inside) recomp_runtime_ui_adjust_current(ui, action == RECOMP_RUNTIME_UI_INPUT_LEFT ? -1 : 1, 0, repeat);
      break;
    case RECOMP_RUNTIME_UI_INPUT_ACCEPT:
      if (inside)
        recomp_runtime_ui_adjust_current(ui, 1, 1, repeat);
      else if (!repeat && ui->section_index < ui->section_count)
        recomp_runtime_ui_enter_section(ui, ui->section_index);
      break;
  }
  return 1;
}

// ---- software renderer (ARGB8888) ----------------------------------------

namespace {

// 5x7 glyphs for codes 32-95: row r in bits 5r..5r+4, bit 4 the leftmost.
const uint64_t kMenuGlyphs5x7[64] = {
    0x0,         0x100421084, 0x100420A2E, 0x15F52BEA,  0x100420A2E, 0x460821051, 0x100420A2E, 0x884,
    0x88842082,  0x208210888, 0x100420A2E, 0x84F9080,   0x10C600000, 0xF8000,     0x18C000000, 0x410820841,
    0x3A39ACE2E, 0x388421184, 0x7D041062E, 0x78217043E, 0x85F928C2,  0x7821F421F, 0x3A31F420E, 0x21082083F,
    0x3A317462E, 0x38217C62E, 0x8401080,   0x100420A2E, 0x88882082,  0x1F07C00,   0x208208888, 0x10041062E,
    0x100420A2E, 0x4631FC62E, 0x7A31F463E, 0x3A308422E, 0x7A318C63E, 0x7E10F421F, 0x4210F421F, 0x3E31BC22E,
    0x4631FC631, 0x38842108E, 0x325210847, 0x4654C5251, 0x7E1084210, 0x4631AD771, 0x46319D731, 0x3A318C62E,
    0x4210F463E, 0x36558C62E, 0x4654F463E, 0x78217420F, 0x10842109F, 0x3A318C631, 0x11518C631, 0x2AB5AC631,
    0x462A22A31, 0x108422A31, 0x7E082083F, 0x39084210E, 0x100420A2E, 0x38421084E, 0x100420A2E, 0x7C0000000,
};
constexpr uint64_t kReplacementGlyph = 0x100420A2E;

uint64_t menu_glyph(uint8_t c) {
  // Lowercase shares the uppercase glyphs: 'a' (97) becomes 65 and reads entry 33.
  if (c >= 'a' && c <= 'z') c = uint8_t(c - 32);
  if (c >= 32 && c <= 95) return kMenuGlyphs5x7[c - 32];
  return kReplacementGlyph;
}

struct Palette {
  uint32_t panel, accent, muted, divider, highlight, text;
};

const Palette kPalettes[9] = {
    {0x131A28, 0x9A5CFF, 0x8690A8, 0x2B3550, 0x242F46, 0xEBEDF6},  // default
    {0x121725, 0x2D7CFF, 0x7D89A2, 0x283147, 0x202C45, 0xE8EBF5},  // P S
    {0x17152A, 0x766CF0, 0x8582A4, 0x342F52, 0x292545, 0xEBEAF4},  // G B A
    {0x1A121D, 0x9A5CFF, 0x97899E, 0x3B2943, 0x2D1F34, 0xEEEAF0},  // G B C
    {0x141A0F, 0x9A5CFF, 0x8A9279, 0x2D381F, 0x232C18, 0xE9ECDF},  // G B
    {0x111725, 0x16A1E6, 0x7E8AA3, 0x25344B, 0x1F2C43, 0xE9ECF5},  // G E
    {0x13151A, 0x5392EC, 0x8E97A2, 0x343B44, 0x212A30, 0xEBEFF4},  // N D S
    {0x181A1D, 0x3473DF, 0x898E97, 0x34363B, 0x2C2E34, 0xECEDF0},  // N 6 4
    {0x181B1E, 0xE43127, 0x898E95, 0x33373C, 0x2C2F36, 0xEBEBED},  // N E S
};

// Matches the id by case-insensitive prefix and returns a row of kPalettes, so the numbers below
// follow that table's order. Null or unmatched ids get row 0.
int palette_index(const char* id) {
  if (!id) return 0;
  auto up = [&](int i) {
    char c = id[i];
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
  };
  auto at = [&](const char* pre) {
    for (int i = 0; pre[i]; i++)
      if (up(i) != pre[i]) return false;
    return true;
  };
  if (at("PS")) return 1;
  // The two longer prefixes must be tested before "GB", which would otherwise match them and pick
  // row 4.
  if (at("GBA")) return 2;
  if (at("GBC")) return 3;
  if (at("GB")) return 4;
  if (at("GE")) return 5;
  if (at("NDS")) return 6;
  if (at("N64")) return 7;
  if (at("NES")) return 8;
  return 0;
}

struct Surface {
  uint32_t* px;
  int w, h, pitch;
  // pitch counts bytes and may exceed w * 4, hence the byte arithmetic.
  uint32_t* row(int y) const { return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(px) + size_t(y) * pitch); }
};

void rect(const Surface& s, int x, int y, int w, int h, uint32_t rgb, int alpha) {
  int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  int x1 = int(int64_t(x) + w > s.w ? s.w : int64_t(x) + w), y1 = int(int64_t(y) + h > s.h ? s.h : int64_t(y) + h);
  for (int yy = y0; yy < y1; yy++) {
    uint32_t* r = s.row(yy);
    for (int xx = x0; xx < x1; xx++) {
      if (alpha >= 255) {
        r[xx] = 0xFF000000u | rgb;
        continue;
      }
      const uint32_t o = r[xx];
      uint32_t out = 0xFF000000u;
      for (int sh = 0; sh <= 16; sh += 8) {
        const uint32_t c = (rgb >> sh) & 0xFF, d = (o >> sh) & 0xFF;
        // Black at alpha 130 over a channel of 200 gives 200 * 125 / 255 = 98. The result is
        // written opaque.
        out |= ((c * uint32_t(alpha) + d * uint32_t(255 - alpha)) / 255) << sh;
      }
      r[xx] = out;
    }
  }
}

int text_width(const char* t, int s) {
  int n = 0;
  for (; t && *t; t++)
    if (uint8_t(*t) < 128) n++;
  // A glyph is 5 columns plus 1 blank, each s pixels wide, so "On" at s = 2 is 24 pixels. Bytes
  // from 128 up are skipped here and in draw_text, which keeps right alignment consistent.
  return 6 * s * n;
}

void draw_text(const Surface& sf, int x, int y, int s, uint32_t rgb, const char* text, int limit) {
  if (!text) return;
  for (; *text; text++) {
    const uint8_t c = uint8_t(*text);
    if (c >= 128) continue;
    // limit is an exclusive right edge; a glyph that would cross it ends the text, so letters are
    // not cut in half.
    if (x + 5 * s > limit) return;
    const uint64_t g = menu_glyph(c);
    for (int r = 0; r < 7; r++)
      for (int col = 0; col < 5; col++)
        if ((g >> (5 * r + (4 - col))) & 1) rect(sf, x + col * s, y + r * s, s, s, rgb, 255);
    x += 6 * s;
  }
}

}  // namespace

void recomp_runtime_ui_render_argb8888(RecompRuntimeUi* ui, uint32_t* pixels, int W, int H, int pitch) {
  if (!ui || !ui->open || !pixels || W <= 0 || H <= 0 || int64_t(pitch) < int64_t(W) * 4) return;
  const Surface sf{pixels, W, H, pitch};
  const Palette& pal = kPalettes[palette_index(ui->desc.console_id)];
  // One scale step per 224 rows of height: 480 gives s = 2, and the layout below is in multiples
  // of s.
  const int s = H < 224 ? 1 : H / 224;
  // For 640 x 480, pw is min(488, 616) = 488 and px is 76, so text runs from tx = 92 to tr = 548.
  const int pw = 244 * s < W - 12 * s ? 244 * s : W - 12 * s;
  const int px = (W - pw) / 2;
  const int tx = px + 8 * s, tr = px + pw - 8 * s;

  // Maps the default dim of 0.5882353 to an alpha of about 130; full dim gives 221.
  int dim = int(ui->backdrop_dim * 130.0f / 0.5882353f);
  rect(sf, 0, 0, W, H, 0x000000, dim < 255 ? dim : 255);
  rect(sf, px, 6 * s, pw, H - 12 * s, pal.panel, int(ui->panel_opacity * 238.0f));
  rect(sf, px, 6 * s, pw, s, pal.accent, 255);
  rect(sf, px, H - 7 * s, pw, s, pal.accent, 255);
  rect(sf, px, 6 * s, s, H - 12 * s, pal.accent, 255);
  rect(sf, px + pw - s, 6 * s, s, H - 12 * s, pal.accent, 255);

  const char* title = ui->desc.title ? ui->desc.title : "Settings";
  draw_text(sf, tx, 14 * s, s, pal.accent, title, tr);
  const int tw = text_width(title, s);
  int shift = 0;
  const char* sub = ui->desc.subtitle;
  if (sub && *sub) {
    const int sw = text_width(sub, s);
    int sy = 14 * s;
    // Title and subtitle share a line only if both fit with a gap of 4 * s; otherwise the subtitle
    // gets its own line and shift moves the rows below down by 10 * s.
    if (tw + sw + 4 * s > pw - 16 * s) {
      sy = 24 * s;
      shift = 10 * s;
    }
    draw_text(sf, tx > tr - sw ? tx : tr - sw, sy, s, pal.muted, sub, tr);
  }
  rect(sf, tx, 30 * s + shift, tr - tx, s, pal.divider, 255);

  const int y0 = 38 * s + shift, pitch_rows = 15 * s, fy = H - 34 * s;
  // In the 640 x 480 example without shift, fy = 412, y0 = 76 and rows are 30 apart, so (412 - 76)
  // / 30 = 11 rows fit.
  int visible = (fy - y0) / pitch_rows;
  if (visible < 1) visible = 1;
  const bool inside = ui->in_section != 0;
  const uint64_t rows = inside ? recomp_runtime_ui_section_item_count(ui, ui->section_index) : ui->section_count;
  const uint64_t selected = inside ? ui->cursor : ui->section_index;
  // Scrolls just far enough to keep the selected row in view: with 11 visible rows, selection 12
  // starts the list at row 2.
  const uint64_t first = selected >= uint64_t(visible) ? selected - visible + 1 : 0;
  for (uint64_t row = first; row < rows && row < first + uint64_t(visible); row++) {
    const int y = y0 + pitch_rows * int(row - first);
    const bool sel = row == selected;
    if (sel) rect(sf, px + 4 * s, y - 3 * s, pw - 8 * s, 15 * s, pal.highlight, 255);
    if (!inside) {
      draw_text(sf, tx, y, s, sel ? pal.text : pal.muted, ui->sections[row], tr - 12 * s);
      draw_text(sf, tr - 5 * s, y, s, sel ? pal.accent : pal.muted, ">", tr);
      continue;
    }
    const RecompRuntimeUiItem* item = recomp_runtime_ui_section_item(ui, ui->section_index, row);
    if (!item) continue;
    char value[96];
    int32_t v = 0;
    if (item->kind == RECOMP_RUNTIME_UI_ACTION) {
      snprintf(value, sizeof value, ">");
    } else if (!recomp_runtime_ui_current_value(ui, item, &v)) {
      snprintf(value, sizeof value, "?");
    } else if (item->kind == RECOMP_RUNTIME_UI_TOGGLE) {
      snprintf(value, sizeof value, "%s", v ? "On" : "Off");
    } else if (item->kind == RECOMP_RUNTIME_UI_CHOICE && item->choices) {
      const int64_t k = recomp_runtime_ui_choice_index(item, v);
      snprintf(value, sizeof value, "%s", k >= 0 && item->choices[k] ? item->choices[k] : "?");
    } else {
      snprintf(value, sizeof value, "%d", int(v));
    }
    const int vw = text_width(value, s);
    const int vx = tr - vw;
    const bool bright = sel && recomp_runtime_ui_item_enabled(ui, item);
    if (item->label) draw_text(sf, tx, y, s, bright ? pal.text : pal.muted, item->label, vx - 8 * s);
    draw_text(sf, vx, y, s, bright ? pal.accent : pal.muted, value, tr);
  }

  rect(sf, tx, fy - 4 * s, tr - tx, s, pal.divider, 255);
  const char* hint = "UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT";
  if (inside) {
    const RecompRuntimeUiItem* cur = recomp_runtime_ui_section_item(ui, ui->section_index, ui->cursor);
    if (cur && cur->help && *cur->help) hint = cur->help;
  }
  draw_text(sf, tx, fy + 3 * s, s, pal.muted, hint, tr);
  // The countdown runs only while the menu is drawn, so a message set while it is closed waits for
  // the next opening.
  if (ui->status_frames) {
    draw_text(sf, tr - text_width(ui->status, s), H - 18 * s, s, pal.accent, ui->status, tr);
    ui->status_frames--;
  }
}
