/*
 * Keeps on-screen notices in file-level state and renders them into static pixel buffers on
 * demand. The push, set and note calls change that state and mark an image dirty; snes_osd_image
 * and snes_osd_volume_image hand out pixels, while snes_osd_draw_sdl uploads the text image to a
 * cached texture and draws it. No timer runs: deadlines are checked when a host asks for an image,
 * a draw or snes_osd_needs_present. When a notice vanishes, s_needs_clear requests a further
 * present to erase it, until snes_osd_present_done or a draw resets it.
 */
#include "overlay/snes_osd.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "overlay/snes_overlay_draw.h"

namespace {

constexpr int kMaxChars = 64;
// Sized for the widest text and two lines. Each character takes 16 pixels and the margins 8, so no
// text that fits the 64-byte buffers can overrun s_img.
constexpr int kImgW = kMaxChars * 16 + 8, kImgH = 42;
constexpr int kVolW = 60, kVolH = 160;
constexpr int kDefaultMs = 2000, kVolumeMs = 1500;

char s_msg[64];
bool s_msg_active;
uint32_t s_expire_ms;
char s_status[64];
bool s_status_active;
bool s_turbo;
bool s_fps_visible;
float s_fps_history[64];
int s_fps_pos;
bool s_fps_filled;
// Sum of the 64 history entries divided by 64, with unused entries counting as zero, so it reads
// low until the history has filled once.
float s_fps_average;
uint64_t s_fps_last_tick;
// Rows are packed at the current s_img_w, not at kImgW, so the row pitch changes with the text.
uint32_t s_img[kImgW * kImgH];
int s_img_w, s_img_h;
bool s_img_dirty = true;
bool s_needs_clear;
SDL_Texture* s_tex;
int s_tw, s_th;
SDL_Renderer* s_ren;
// -1 lies outside the clamped range, so the first reported volume always differs and gets drawn.
int s_vol_percent = -1;
bool s_vol_active, s_vol_dirty;
uint32_t s_vol_expire_ms;
uint32_t s_vol_img[kVolW * kVolH];

uint32_t (*s_ticks)() = nullptr;
uint64_t (*s_counter)() = nullptr;
uint64_t (*s_frequency)() = nullptr;

uint32_t now_ms() { return s_ticks ? s_ticks() : SDL_GetTicks(); }
// The signed difference survives the wrap of the 32-bit clock while the two times are less than
// 2^31 ms apart: t = 0xFFFFFFFE and now = 5 give 7, so the deadline has passed.
bool before(uint32_t now, uint32_t t) { return int32_t(now - t) < 0; }

void retire_message() {
  if (s_msg_active && !before(now_ms(), s_expire_ms)) {
    s_msg_active = false;
    s_msg[0] = 0;
    s_needs_clear = true;
    s_img_dirty = true;
  }
}

void reset_meter() {
  s_fps_pos = 0;
  memset(s_fps_history, 0, sizeof s_fps_history);
  s_fps_filled = false;
  s_fps_average = 0;
  s_fps_last_tick = 0;
}

int fps_number() {
  if (s_fps_filled) return int(s_fps_average + 0.5f);
  if (s_fps_pos == 0) return 0;
  // Undoes the division by 64 for a partly filled history: 16 samples of 60 leave an average of
  // 15, and 64 * 15 / 16 gives 60.
  return int(64.0f * s_fps_average / float(s_fps_pos) + 0.5f);
}

void status_refresh() {
  char text[64];
  if (s_fps_visible)
    snprintf(text, sizeof text, s_turbo ? "%d FPS  TURBO" : "%d FPS", fps_number());
  else
    snprintf(text, sizeof text, "%s", s_turbo ? "TURBO" : "");
  // Frames arrive far more often than the rounded number changes, so equal text leaves the image
  // and its dirty flag alone.
  if (strcmp(text, s_status) == 0) return;
  const bool was = s_status_active;
  snprintf(s_status, sizeof s_status, "%s", text);
  s_status_active = text[0] != 0;
  if (was && !s_status_active) s_needs_clear = true;
  s_img_dirty = true;
}

// FONT8X8 text, each glyph pixel a 2x2 white block, at most 64 characters;
// x and y count in units of two pixels.
void draw_text_into(uint32_t* img, int w, int h, int x2, int y2, const char* text) {
  for (int i = 0; i < kMaxChars && text[i]; i++) {
    const uint8_t* g = snes_ovl_font8x8_glyph(uint8_t(text[i]));
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++) {
        if (!((g[r] >> c) & 1)) continue;
        for (int dy = 0; dy < 2; dy++)
          for (int dx = 0; dx < 2; dx++) {
            const unsigned px = unsigned(2 * (x2 + 8 * i + c) + dx), py = unsigned(2 * (y2 + r) + dy);
            // A negative coordinate turns into a huge unsigned value, so one comparison per axis
            // clips both edges.
            if (px < unsigned(w) && py < unsigned(h)) img[py * unsigned(w) + px] = 0xFFFFFFFFu;
          }
      }
  }
}

bool build_image() {
  const int lines = (s_status_active ? 1 : 0) + (s_msg_active ? 1 : 0);
  if (!lines) return false;
  // With nothing changed since the last build, the pixels in s_img are reused as they are.
  if (!s_img_dirty) return s_img_w > 0 && s_img_h > 0;
  size_t len = 0;
  if (s_status_active) len = strlen(s_status);
  if (s_msg_active && strlen(s_msg) > len) len = strlen(s_msg);
  // "60 FPS" has 6 characters and gives an image 104 pixels wide and 24 high; a message below it
  // raises the height to 42.
  s_img_w = 16 * int(len) + 8;
  s_img_h = lines == 1 ? 24 : 42;
  for (int i = 0; i < s_img_w * s_img_h; i++) s_img[i] = 0xFF202020u;
  if (s_status_active) draw_text_into(s_img, s_img_w, s_img_h, 2, 2, s_status);
  // The message moves to the second line, 18 pixels further down, only while a status line
  // occupies the first.
  if (s_msg_active) draw_text_into(s_img, s_img_w, s_img_h, 2, s_status_active ? 11 : 2, s_msg);
  s_img_dirty = false;
  return true;
}

void release_texture() {
  if (s_tex) SDL_DestroyTexture(s_tex);
  s_tex = nullptr;
  s_ren = nullptr;
  s_tw = s_th = 0;
}

}  // namespace

void snes_osd_set_clock(uint32_t (*ticks)(), uint64_t (*counter)(), uint64_t (*frequency)()) {
  s_ticks = ticks;
  s_counter = counter;
  s_frequency = frequency;
}

void snes_osd_push(const char* text, int duration_ms) {
  if (!text || !*text) return;
  snprintf(s_msg, sizeof s_msg, "%s", text);
  s_msg_active = true;
  // The sum may wrap past zero, which before() allows for. A duration of zero or less selects the
  // default.
  s_expire_ms = now_ms() + uint32_t(duration_ms > 0 ? duration_ms : kDefaultMs);
  // An active message already makes snes_osd_needs_present return 1, and the coming draw replaces
  // what was there.
  s_needs_clear = false;
  s_img_dirty = true;
}

void snes_osd_push_slot_saved(int slot) {
  char t[32];
  snprintf(t, sizeof t, "Slot %d saved", slot);
  snes_osd_push(t, kDefaultMs);
}
void snes_osd_push_slot_loaded(int slot) {
  char t[32];
  snprintf(t, sizeof t, "Slot %d loaded", slot);
  snes_osd_push(t, kDefaultMs);
}
void snes_osd_push_slot_empty(int slot) {
  char t[32];
  snprintf(t, sizeof t, "Slot %d empty", slot);
  snes_osd_push(t, kDefaultMs);
}

void snes_osd_set_turbo(int on) {
  if ((on != 0) == s_turbo) return;
  s_turbo = on != 0;
  status_refresh();
}
int snes_osd_turbo() { return s_turbo ? 1 : 0; }

void snes_osd_set_fps_visible(int on) {
  if ((on != 0) == s_fps_visible) return;
  s_fps_visible = on != 0;
  // Starts a fresh measurement on showing the meter, so it reads 0 until two frames have been
  // noted.
  if (s_fps_visible) reset_meter();
  status_refresh();
}
void snes_osd_toggle_fps() { snes_osd_set_fps_visible(!s_fps_visible); }
int snes_osd_fps_visible() { return s_fps_visible ? 1 : 0; }

void snes_osd_note_frame() {
  const uint64_t counter = s_counter ? s_counter() : SDL_GetPerformanceCounter();
  const uint64_t freq = s_frequency ? s_frequency() : SDL_GetPerformanceFrequency();
  // A rate needs two different ticks. The first call after a reset only records its tick, and an
  // unchanged counter would divide by zero.
  if (freq == 0 || s_fps_last_tick == 0 || counter == s_fps_last_tick) {
    s_fps_last_tick = counter;
    return;
  }
  const float rate = float(double(freq) / double(counter - s_fps_last_tick));
  // Swaps the oldest sample for the new one in the running average (0.015625 is 1/64), so no call
  // has to sum the history. It must run before the entry is overwritten.
  s_fps_average += (rate - s_fps_history[s_fps_pos]) * 0.015625f;
  s_fps_history[s_fps_pos] = rate;
  s_fps_pos = (s_fps_pos + 1) % 64;
  if (s_fps_pos == 0) s_fps_filled = true;
  if (s_fps_visible) status_refresh();
  s_fps_last_tick = counter;
}

float snes_osd_fps() {
  if (s_fps_filled) return s_fps_average;
  return s_fps_pos ? 64.0f * s_fps_average / float(s_fps_pos) : 0.0f;
}

void snes_osd_note_volume(int percent) {
  percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
  // Repeating the same volume extends the display time without redrawing the image.
  if (percent != s_vol_percent) {
    s_vol_percent = percent;
    s_vol_dirty = true;
  }
  s_vol_active = true;
  s_vol_expire_ms = now_ms() + kVolumeMs;
}

int snes_osd_image(const uint32_t** pixels, int* width, int* height) {
  retire_message();
  const bool ok = build_image();
  if (pixels) *pixels = ok ? s_img : nullptr;
  if (width) *width = ok ? s_img_w : 0;
  if (height) *height = ok ? s_img_h : 0;
  return ok ? 1 : 0;
}

int snes_osd_volume_image(const uint32_t** pixels, int* width, int* height) {
  bool ok = s_vol_active;
  if (ok && !before(now_ms(), s_vol_expire_ms)) {
    s_vol_active = false;
    s_needs_clear = true;
    ok = false;
  }
  if (ok && s_vol_dirty) {
    for (uint32_t& p : s_vol_img) p = 0xC0202020u;
    snes_ovl_fill_rect(s_vol_img, kVolW, kVolH, 22, 4, 16, 128, 0xFF505050u);
    if (s_vol_percent > 0) {
      // Rounds to 64 steps of two pixels, growing up from y = 132: 50 percent gives n = 32, a bar
      // from y = 68 to 132.
      const int n = (64 * s_vol_percent + 50) / 100;
      snes_ovl_fill_rect(s_vol_img, kVolW, kVolH, 22, 132 - 2 * n, 16, 2 * n, 0xFFFFFFFFu);
    }
    // Marks on both sides of the bar at 75, 50 and 25 percent.
    for (int y : {36, 68, 100}) {
      snes_ovl_fill_rect(s_vol_img, kVolW, kVolH, 20, y, 2, 2, 0xFFC0C0C0u);
      snes_ovl_fill_rect(s_vol_img, kVolW, kVolH, 38, y, 2, 2, 0xFFC0C0C0u);
    }
    char label[8];
    const int len = snprintf(label, sizeof label, "%d%%", s_vol_percent);
    // Centres the label in the 30 two-pixel units of the width. "100%" gives (30 - 32) >> 1 = -1,
    // and the overhang on both sides is clipped.
    draw_text_into(s_vol_img, kVolW, kVolH, (30 - 8 * len) >> 1, 69, label);
    s_vol_dirty = false;
  }
  if (pixels) *pixels = ok ? s_vol_img : nullptr;
  if (width) *width = ok ? kVolW : 0;
  if (height) *height = ok ? kVolH : 0;
  return ok ? 1 : 0;
}

int snes_osd_needs_present() {
  retire_message();
  if (s_msg_active || s_status_active) return 1;
  if (!s_vol_active) return s_needs_clear ? 1 : 0;
  // The call that notices the volume has expired still returns 1, so the host presents a frame
  // without it.
  if (!before(now_ms(), s_vol_expire_ms)) {
    s_vol_active = false;
    s_needs_clear = true;
  }
  return 1;
}

void snes_osd_present_done() { s_needs_clear = false; }

void snes_osd_draw_sdl(SDL_Renderer* renderer) {
  if (!renderer) return;
  retire_message();
  if (build_image()) {
    // A texture belongs to one renderer and has a fixed size, so a change of either needs a new
    // one. If creation fails, nothing is drawn and the next draw tries again.
    if (!s_tex || s_ren != renderer || s_tw != s_img_w || s_th != s_img_h) {
      release_texture();
      s_tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, s_img_w, s_img_h);
      if (s_tex) {
        s_ren = renderer;
        s_tw = s_img_w;
        s_th = s_img_h;
        SDL_SetTextureBlendMode(s_tex, SDL_BLENDMODE_BLEND);
      }
    }
    if (s_tex) {
      SDL_UpdateTexture(s_tex, nullptr, s_img, s_img_w * 4);
      const SDL_Rect dst{8, 8, s_img_w, s_img_h};
      SDL_RenderCopy(renderer, s_tex, nullptr, &dst);
    }
  }
  s_needs_clear = false;
}

// SDL frees a renderer's textures along with it, so this has to come first or s_tex would be left
// dangling.
void snes_osd_release_renderer(SDL_Renderer* renderer) {
  if (!renderer || renderer == s_ren) release_texture();
}

// The clock functions given to snes_osd_set_clock stay in place.
void snes_osd_shutdown() {
  release_texture();
  s_msg[0] = 0;
  s_msg_active = false;
  s_expire_ms = 0;
  s_status[0] = 0;
  s_status_active = false;
  s_turbo = s_fps_visible = false;
  reset_meter();
  s_img_w = s_img_h = 0;
  s_img_dirty = true;
  s_needs_clear = false;
  s_vol_percent = -1;
  s_vol_active = s_vol_dirty = false;
  s_vol_expire_ms = 0;
}
