/*
 * Keeps the save-state panel as static state: pad and key calls change the selection, the status
 * or the open flag and mark the picture dirty, and the next overlay request redraws it. Thumbnails
 * are read from disk once per opening and again after a save. While the panel is closed, game
 * frames feed the live thumbnail that a later save writes. Both poll functions store the pad word
 * to detect new presses, so of two calls with the same word the second sees none. On closing,
 * buttons still held are masked from the game until released.
 */
#include "overlay/snes_savestate_menu.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "overlay/snes_osd.h"
#include "overlay/snes_overlay_draw.h"
#include "runtime/state/snapshot.h"
#include "runtime/state/battery_ram.h"
#include "base/atomic_file.h"
#include "base/file_read.h"

namespace {

constexpr int kSlots = 12;
constexpr int kPanelW = 512, kPanelH = 448;
constexpr int kThumbPixels = kOvlThumbW * kOvlThumbH;
constexpr uint32_t kThumbMagic = 0x42485453u;  // "STHB"
constexpr uint32_t kPadB = 0x001, kPadSelect = 0x004, kPadUp = 0x010, kPadDown = 0x020, kPadA = 0x100,
                   kPadX = 0x200, kPadR = 0x800, kChord = kPadSelect | kPadR;
constexpr int kPathCap = 512;

bool s_open;
int s_selected;
uint32_t s_prev_inputs;
// Buttons withheld from the game since the panel closed; a bit clears once its button is seen
// released.
uint32_t s_input_guard;
int s_repeat_dir;
// Time in milliseconds at which a held direction moves the selection again.
uint32_t s_repeat_next;
char s_status[48];
bool s_dirty = true;
uint32_t s_panel[kPanelW * kPanelH];
uint32_t s_thumbs[kSlots][kThumbPixels];
bool s_have_thumb[kSlots];
bool s_thumbs_scanned;
uint32_t s_live_thumb[kThumbPixels];
bool s_have_live_thumb;

bool slot_path(int slot, char* out) { return RtlSaveSlotPath(slot, out, kPathCap) >= 0; }

// Size of the slot file, or -1 when it does not exist.
long long slot_file_size(int slot, time_t* mtime) {
  char path[kPathCap];
  struct stat st;
  if (!slot_path(slot, path) || stat(path, &st) != 0) return -1;
  if (mtime) *mtime = st.st_mtime;
  return (long long)st.st_size;
}

bool read_thumb(int slot) {
  char path[kPathCap];
  if (snes_savestate_thumb_path(slot, path, kPathCap) < 0) return false;
  // A thumbnail is exactly its header and pixels; anything larger is not one.
  FILE* f = fopen_regular(path, 12 + 4 * uint64_t(kThumbPixels));
  if (!f) return false;
  uint32_t hdr[3];
  // A short read can leave part of the slot's pixels overwritten; the false result makes
  // scan_thumbs mark the slot as without a picture, so they are not drawn.
  bool ok = fread(hdr, 4, 3, f) == 3 && hdr[0] == kThumbMagic && hdr[1] == uint32_t(kOvlThumbW) &&
            hdr[2] == uint32_t(kOvlThumbH) && fread(s_thumbs[slot], 4, kThumbPixels, f) == size_t(kThumbPixels);
  fclose(f);
  return ok;
}

void scan_thumbs() {
  for (int i = 0; i < kSlots; i++) s_have_thumb[i] = read_thumb(i);
  s_thumbs_scanned = true;
}

// Written beside the slot through the program's one file writer (a link's
// target replaced and the link kept, the replaced file's mode kept); a
// failure says why and leaves the old file.
bool write_thumb(int slot) {
  char path[kPathCap];
  if (snes_savestate_thumb_path(slot, path, kPathCap) < 0) return false;
  constexpr size_t kHeaderWords = 3;
  std::vector<uint32_t> file(kHeaderWords + kThumbPixels);
  file[0] = kThumbMagic;
  file[1] = uint32_t(kOvlThumbW);
  file[2] = uint32_t(kOvlThumbH);
  std::memcpy(file.data() + kHeaderWords, s_live_thumb, sizeof s_live_thumb);
  return halvex_write_file_atomic(path, file.data(), file.size() * sizeof file[0], "[savestate]");
}

void set_status(const char* fmt, int slot_number) {
  snprintf(s_status, sizeof s_status, fmt, slot_number);
  s_dirty = true;
}

// The guard takes the buttons held at closing, so the press that closed the panel does not reach
// the game.
void close_panel(uint32_t guard) {
  s_open = false;
  s_repeat_dir = 0;
  s_status[0] = 0;
  s_dirty = true;
  s_input_guard = guard;
}

void open_panel() {
  s_open = true;
  s_status[0] = 0;
  // Makes the next draw read the thumbnails again, so files changed while the panel was closed
  // show up.
  s_thumbs_scanned = false;
  s_repeat_dir = 0;
  s_dirty = true;
}

void select_slot(int slot) {
  // The remainder keeps its sign in C++, so kSlots is added: -1 stays -1, then becomes 11, while
  // 12 becomes 0.
  s_selected = ((slot % kSlots) + kSlots) % kSlots;
  s_status[0] = 0;
  s_dirty = true;
}

// Acts on the selected slot. A load that succeeds closes the panel; a save, or a failure of either
// kind, leaves it open with a status line.
void menu_submit(bool save) {
  RtlEnsureSaveDir();
  char path[kPathCap];
  const int number = s_selected + 1;
  if (!slot_path(s_selected, path)) {
    set_status(save ? "SAVE FAILED: SLOT %02d" : "LOAD FAILED: SLOT %02d", number);
    return;
  }
  if (!save) {
    // A missing file (-1) and one of zero length both count as empty, and the loader is not
    // called.
    if (slot_file_size(s_selected, nullptr) <= 0) {
      set_status("SLOT %02d IS EMPTY", number);
      snes_osd_push_slot_empty(number);
      return;
    }
    if (RtlLoadSnapshot(path)) {
      snes_osd_push_slot_loaded(number);
      close_panel(s_prev_inputs);
    } else {
      set_status("LOAD FAILED: SLOT %02d", number);
    }
    return;
  }
  // A failed save keeps the slot's file, and its thumbnail with it.
  if (!RtlSaveSnapshot(path)) {
    scan_thumbs();
    set_status("SAVE FAILED: SLOT %02d", number);
    return;
  }
  // The new save's picture; without one the old picture goes (a link the
  // player made there stays).
  char thumb[kPathCap];
  struct stat st;
  // write_thumb runs only when a live picture exists. If there is none or the write fails, the old
  // picture would belong to an overwritten save, so it is removed. lstat examines a link itself,
  // where stat would follow it.
  if (!(s_have_live_thumb && write_thumb(s_selected)) && snes_savestate_thumb_path(s_selected, thumb, kPathCap) >= 0 &&
      lstat(thumb, &st) == 0 && !S_ISLNK(st.st_mode))
    unlink(thumb);
  scan_thumbs();
  set_status("SAVED SLOT %02d", number);
  snes_osd_push_slot_saved(number);
}

void rasterize_panel() {
  uint32_t* p = s_panel;
  const int W = kPanelW, H = kPanelH;
  snes_ovl_fill_rect(p, W, H, 0, 0, W, H, 0xFF0F1118u);
  snes_ovl_fill_rect(p, W, H, 0, 0, 512, 40, 0xFF171B25u);
  snes_ovl_draw_text(p, W, H, 20, 12, "SAVE STATES", 0xFFFFD24Du, 2);
  snes_ovl_draw_text(p, W, H, 384, 16, "SELECT+R MENU", 0xFFB8BDC8u, 1);
  if (!s_thumbs_scanned) scan_thumbs();
  int first = s_selected - 1;
  // Keeps the selection in the middle of three rows except at the ends: index 0 gives -1, raised
  // to 0; index 5 shows 4 to 6; index 11 gives 10, capped at 9, so 9 to 11 are shown. The cap is
  // kSlots minus the three rows.
  first = first < 0 ? 0 : (first > 9 ? 9 : first);
  char text[48];
  snprintf(text, sizeof text, "%02d-%02d / %02d", first + 1, first + 3, kSlots);
  snes_ovl_draw_text(p, W, H, 20, 42, text, 0xFF7F8796u, 1);
  for (int k = 0; k < 3; k++) {
    // Rows start at 52, 164 and 276; the last ends at 382, above the footer that begins at 388.
    const int slot = first + k, y0 = 52 + 112 * k;
    const bool sel = slot == s_selected;
    snes_ovl_fill_rect(p, W, H, 20, y0, 472, 106, sel ? 0xFF2B2830u : 0xFF191D27u);
    snes_ovl_stroke_rect(p, W, H, 20, y0, 472, 106, sel ? 0xFFFFD24Du : 0xFF303746u);
    snprintf(text, sizeof text, "SLOT %02d", slot + 1);
    snes_ovl_draw_text(p, W, H, 32, y0 + 14, text, sel ? 0xFFFFD24Du : 0xFFE2E5EBu, 1);
    time_t mtime = 0;
    const long long size = slot_file_size(slot, &mtime);
    if (s_have_thumb[slot]) {
      snes_ovl_draw_thumbnail(p, W, H, 108, y0 + 3, 116, 100, s_thumbs[slot]);
    } else {
      snes_ovl_fill_rect(p, W, H, 108, y0 + 3, 116, 100, 0xFF242A35u);
      // The text tells a save without a picture from a slot with no save.
      snes_ovl_draw_text(p, W, H, 142, y0 + 46, size > 0 ? "SAVED" : "NEW", size > 0 ? 0xFF9AA3B2u : 0xFF707887u, 1);
    }
    snes_ovl_stroke_rect(p, W, H, 108, y0 + 3, 116, 100, 0xFF3A4352u);
    if (size > 0) {
      struct tm tmv;
      localtime_r(&mtime, &tmv);
      strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tmv);
    } else {
      snprintf(text, sizeof text, "NEW SLOT");
    }
    snes_ovl_draw_text(p, W, H, 242, y0 + 42, text, sel ? 0xFFFFFFFFu : 0xFFB2B8C2u, 1);
    if (sel) snes_ovl_draw_text(p, W, H, 420, y0 + 84, "SELECT", 0xFFFFD24Du, 1);
  }
  snes_ovl_fill_rect(p, W, H, 0, 388, 512, 60, 0xFF171B25u);
  snes_ovl_draw_button(p, W, H, 20, 398, 'A', 0xFF6BE06Bu);
  snes_ovl_draw_button(p, W, H, 116, 398, 'X', 0xFF5FA8FFu);
  snes_ovl_draw_button(p, W, H, 212, 398, 'B', 0xFFFF6B6Bu);
  snes_ovl_draw_text(p, W, H, 44, 402, "LOAD", 0xFFE2E5EBu, 1);
  snes_ovl_draw_text(p, W, H, 140, 402, "SAVE", 0xFFE2E5EBu, 1);
  snes_ovl_draw_text(p, W, H, 236, 402, "BACK", 0xFFE2E5EBu, 1);
  snes_ovl_draw_text(p, W, H, 316, 402, "UP DOWN SLOT", 0xFF7F8796u, 1);
  snes_ovl_draw_text(p, W, H, 20, 422, "KEYS: ARROWS SLOT  X LOAD  S SAVE  ESC BACK  1-9 JUMP", 0xFFB8BDC8u, 1);
  if (s_status[0]) snes_ovl_draw_text(p, W, H, 20, 436, s_status, 0xFFFFD24Du, 1);
  s_dirty = false;
}

}  // namespace

int snes_savestate_thumb_path(int slot, char* buffer, int capacity) {
  if (!buffer || capacity <= 0) return -1;
  char path[kPathCap];
  if (!slot_path(slot, path)) {
    buffer[0] = 0;
    return -1;
  }
  const int n = snprintf(buffer, size_t(capacity), "%s.thumb", path);
  // snprintf returns the full length wanted, so n >= capacity means the text was cut. With 512
  // bytes, a 505-character slot path fits (511), and one of 506 does not.
  if (n < 0 || n >= capacity) {
    buffer[0] = 0;
    return -1;
  }
  return n;
}

int snes_savestate_menu_poll_open(uint32_t joypad) {
  // The panel opens when the chord becomes complete, so holding Select+R does not open it a second
  // time.
  const bool was_chord = (s_prev_inputs & kChord) == kChord;
  s_prev_inputs = joypad;
  if (s_open || (joypad & kChord) != kChord || was_chord) return 0;
  open_panel();
  return 1;
}

void snes_savestate_menu_poll_nav(uint32_t joypad, uint32_t now_ms) {
  const uint32_t pressed = joypad & ~s_prev_inputs;
  s_prev_inputs = joypad;
  if (!s_open) return;
  // A new press of either chord button with both down closes the panel. The chord that opened it
  // is already in s_prev_inputs and so does not count as new.
  if (((pressed & kChord) && (joypad & kChord) == kChord) || (pressed & kPadB)) {
    close_panel(joypad);
    return;
  }
  if (pressed & kPadA) {
    menu_submit(false);
    return;
  }
  if (pressed & kPadX) {
    menu_submit(true);
    return;
  }
  // Down wins when both directions are held.
  const int dir = (joypad & kPadDown) ? 1 : ((joypad & kPadUp) ? -1 : 0);
  if (!dir) {
    s_repeat_dir = 0;
    return;
  }
  // A new direction moves at once, then after 350 ms, then every 90 ms at the earliest: pressed at
  // 1000, it moves again at 1350 and sets the next move to 1440.
  if (dir != s_repeat_dir) {
    s_repeat_dir = dir;
    s_repeat_next = now_ms + 350;
  } else if (int32_t(now_ms - s_repeat_next) >= 0) {
    s_repeat_next = now_ms + 90;
  } else {
    return;
  }
  select_slot(s_selected + dir);
}

void snes_savestate_menu_handle_key(int key, int flag) {
  if (!s_open || flag) return;
  // 8 and 27 are the ASCII codes of Backspace and Escape.
  if (key == 8 || key == 27) {
    close_panel(s_prev_inputs);
  } else if (key >= '1' && key <= '9') {
    // The digit row maps in order: '1' to '9' give indexes 0 to 8, then '0', '-' and '=' give 9,
    // 10 and 11.
    select_slot(key - '1');
  } else if (key == '0') {
    select_slot(9);
  } else if (key == '-') {
    select_slot(10);
  } else if (key == '=') {
    select_slot(11);
  }
}

int snes_savestate_menu_is_open() { return s_open ? 1 : 0; }

void snes_savestate_menu_close() { close_panel(s_prev_inputs); }

uint32_t snes_savestate_menu_filter_guest_input(uint32_t joypad) {
  // With guard 0x001 and pad 0x101 the game gets 0x100. Once a pad word lacks bit 0x001 the guard
  // drops it, and the next press of that button passes.
  const uint32_t out = joypad & ~s_input_guard;
  s_input_guard &= joypad;
  return out;
}

void snes_savestate_menu_note_frame(const uint32_t* pixels, int width, int height) {
  // Frames are ignored while the panel is open, so a save made from it gets the picture from
  // before it opened.
  if (s_open || !pixels || width < 1 || height < 1) return;
  snes_ovl_thumbnail(s_live_thumb, pixels, width, height);
  s_have_live_thumb = true;
}

int snes_savestate_menu_overlay_image(const uint32_t** pixels, int* width, int* height) {
  // Redraws only after a change. The pointer handed out is the static panel buffer, which a later
  // redraw overwrites in place.
  if (s_open && s_dirty) rasterize_panel();
  if (pixels) *pixels = s_open ? s_panel : nullptr;
  if (width) *width = s_open ? kPanelW : 0;
  if (height) *height = s_open ? kPanelH : 0;
  return s_open ? 1 : 0;
}

int snes_savestate_menu_selected() { return s_selected; }
const char* snes_savestate_menu_status() { return s_status; }
