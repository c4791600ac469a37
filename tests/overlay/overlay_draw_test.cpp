// Overlay pixel primitives and fonts, on-screen messages and the flash guard.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "overlay/recomp_flash_guard.h"
#include "overlay/snes_osd.h"
#include "overlay/snes_overlay_draw.h"

namespace {

// Checks the overlay's drawing code by reading back single pixels or counting them in small images
// held in memory. The drawing calls depend on their arguments alone, whereas the on-screen
// messages live in module-wide state, so their fixture shuts that down around each test and feeds
// it a clock made of two globals. The flash guard is an object that compares each frame with the
// ones before it, which makes the order of the apply calls part of each expected value. It works
// in place: a test hands in a picture and reads the softened one from the same buffer.
struct Img {
  int w, h;
  std::vector<uint32_t> px;
  Img(int w_, int h_, uint32_t fill = 0) : w(w_), h(h_), px(size_t(w_) * h_, fill) {}
  uint32_t at(int x, int y) const { return px[size_t(y) * w + x]; }
  int count(uint32_t c) const {
    int n = 0;
    for (uint32_t p : px) n += p == c;
    return n;
  }
};

TEST(OverlayDraw, FontsAndClipping) {
  // Each byte is one row with bit 0 at the left, so 0x0C lights columns 2 and 3.
  const uint8_t A[8] = {0x0C, 0x1E, 0x33, 0x33, 0x3F, 0x33, 0x33, 0x00};
  const uint8_t g[8] = {0x00, 0x00, 0x6E, 0x33, 0x33, 0x3E, 0x30, 0x1F};
  EXPECT_EQ(memcmp(FONT8X8['A' - 32], A, 8), 0);
  EXPECT_EQ(memcmp(FONT8X8['g' - 32], g, 8), 0);
  // Index 58 is 'Z' (90 - 32), where both tables hold the same shape.
  EXPECT_EQ(memcmp(FONT8[58], FONT8X8[58], 8), 0);
  // The smaller font has no lower case: 'a' is folded to 'A', and '[' falls back to '?'. The full
  // font keeps '~' and replaces 0x7F.
  EXPECT_EQ(snes_ovl_font8_glyph('a'), FONT8['A' - 32]);
  EXPECT_EQ(snes_ovl_font8_glyph('['), FONT8['?' - 32]);
  EXPECT_EQ(snes_ovl_font8_glyph(0x141), FONT8['A' - 32]) << "only the low byte counts";
  EXPECT_EQ(snes_ovl_font8x8_glyph(0x7F), FONT8X8['?' - 32]);
  EXPECT_EQ(snes_ovl_font8x8_glyph('~'), FONT8X8['~' - 32]);

  Img a(20, 20), b(20, 20);
  snes_ovl_draw_text(a.px.data(), a.w, a.h, 0, 0, "abc", 1, 1);
  snes_ovl_draw_text(b.px.data(), b.w, b.h, 0, 0, "ABC", 1, 1);
  EXPECT_EQ(a.px, b.px);
  // A null text leaves the image as it was, so it still equals b.
  snes_ovl_draw_text(a.px.data(), a.w, a.h, 0, 0, nullptr, 2, 1);
  EXPECT_EQ(a.px, b.px);

  Img s(20, 20);
  snes_ovl_draw_char(s.px.data(), s.w, s.h, 0, 0, 'A', 7, 2);
  EXPECT_EQ(s.count(7), 4 * 28) << "each of the 28 glyph pixels as a 2x2 block";
  EXPECT_EQ(s.at(4, 0), 7u);  // row 0 bit 2 -> x 4..5
  EXPECT_EQ(s.at(3, 0), 0u);

  Img d(10, 10);
  // A radius of 0 still draws the centre pixel, while a negative one draws nothing.
  snes_ovl_fill_disc(d.px.data(), d.w, d.h, 5, 5, 0, 9);
  EXPECT_EQ(d.count(9), 1);
  snes_ovl_fill_disc(d.px.data(), d.w, d.h, 5, 5, -1, 8);
  EXPECT_EQ(d.count(8), 0);
  snes_ovl_fill_rect(d.px.data(), d.w, d.h, -5, 8, 8, 10, 3);
  EXPECT_EQ(d.count(3), 3 * 2) << "clipped to columns 0-2, rows 8-9";
  // A rectangle wholly outside the image must write nothing, which the count of colour 4 confirms
  // below.
  snes_ovl_fill_rect(d.px.data(), d.w, d.h, 20, 20, 5, 5, 4);
  snes_ovl_stroke_rect(d.px.data(), d.w, d.h, 1, 1, 3, 3, 5);
  EXPECT_EQ(d.count(4), 0);
  // The outline of a 3 by 3 square is 8 pixels; the ninth, in the middle, stays untouched.
  EXPECT_EQ(d.count(5), 8);

  Img panel(512, 448);
  snes_ovl_draw_button(panel.px.data(), panel.w, panel.h, 20, 398, 'A', 0xFF6BE06B);
  EXPECT_EQ(panel.at(29, 398), 0xFF6BE06Bu) << "ring top";
  EXPECT_EQ(panel.at(29, 400), 0xFF171B25u) << "inside the ring";
  EXPECT_EQ(panel.at(27, 403), 0xFF6BE06Bu) << "glyph row 0 bit 2 at column 25 + 2";
}

TEST(OverlayDraw, BlendFitAndScale) {
  // Opaque black makes the blend easy to read: alpha 0 keeps the target, 0xFF replaces it, and
  // 0x80 gives the share of white.
  Img dst(4, 1, 0xFF000000);
  const uint32_t src[4] = {0x00FFFFFF, 0x80FFFFFF, 0xFF123456, 0x80FFFFFF};
  snes_ovl_blit_panel_rect(dst.px.data(), 16, 4, 1, src, 4, 1, 0, 0, 4, 1);
  EXPECT_EQ(dst.at(0, 0), 0xFF000000u);
  EXPECT_EQ(dst.at(1, 0), 0xFF808080u) << "255 * 128 / 255 = 128";
  EXPECT_EQ(dst.at(2, 0), 0xFF123456u);

  // The panel keeps its shape and is centred. At 1024 by 448 it fits unscaled with (1024 - 512) /
  // 2 = 256 free on the left; at 512 by 224 it is halved and starts at 128.
  struct Fit {
    int dw, dh, x, w, h;
  } fits[] = {{1024, 448, 256, 512, 448}, {512, 224, 128, 256, 224}};
  std::vector<uint32_t> p(512 * 448, 0xFFFFFFFF);
  for (const Fit& f : fits) {
    Img o(f.dw, f.dh, 0);
    snes_ovl_blit_panel(o.px.data(), f.dw * 4, f.dw, f.dh, p.data(), 512, 448);
    // The target starts at 0, so the number of white pixels is the drawn area.
    EXPECT_EQ(o.count(0xFFFFFFFF), f.w * f.h) << f.dw;
    EXPECT_EQ(o.at(f.x, 0), 0xFFFFFFFFu) << f.dw;
    EXPECT_EQ(o.at(f.x - 1, 0), 0u) << f.dw;
  }
  const uint32_t two[2] = {1, 2};
  Img up(4, 2);
  // Doubling repeats each source pixel as a 2 by 2 block without blending. The 16 and the 8 are
  // row lengths in bytes.
  snes_ovl_upscale_frame(up.px.data(), 16, 4, 2, two, 8, 2, 1);
  EXPECT_EQ(up.px, (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 2, 2}));
}

// The millisecond clock the tests move by hand, so that timeouts do not depend on real time.
uint32_t g_now = 1000;
uint64_t g_counter = 0;
uint32_t ticks() { return g_now; }
uint64_t counter() { return g_counter; }
// With 600 counts a second, a frame at 60 Hz lasts exactly 10 counts.
uint64_t frequency() { return 600; }

// The message module keeps its state between tests. It is shut down before and after each one, and
// the fake clock is taken out at the end so that later tests do not run on it.
class Osd : public ::testing::Test {
 protected:
  void SetUp() override {
    snes_osd_shutdown();
    snes_osd_set_clock(ticks, counter, frequency);
    g_now = 0xFFFFFF00u;  // times are compared across the counter's wrap
  }
  void TearDown() override {
    snes_osd_shutdown();
    snes_osd_set_clock(nullptr, nullptr, nullptr);
  }
};

TEST_F(Osd, MessagesAndStatusLine) {
  const uint32_t* px;
  int w, h;
  // Empty and null texts add no message, so there is no image and the pointer comes back null.
  snes_osd_push("", 100);
  snes_osd_push(nullptr, 100);
  EXPECT_EQ(snes_osd_image(&px, &w, &h), 0);
  EXPECT_EQ(px, nullptr);
  // The text is cut to 63 characters at 16 pixels each plus 8 of border, which makes 1016. The
  // negative duration is replaced by 2,000 ms.
  snes_osd_push(std::string(100, 'x').c_str(), -5);
  ASSERT_EQ(snes_osd_image(&px, &w, &h), 1);
  EXPECT_EQ(w, 16 * 63 + 8);
  EXPECT_EQ(h, 24);
  // The sum wraps past zero to 1743. Only an unsigned difference still sees 1,999 ms gone by.
  g_now += 1999;
  EXPECT_EQ(snes_osd_needs_present(), 1);
  g_now += 1;
  EXPECT_EQ(snes_osd_image(&px, &w, &h), 0) << "2,000 ms after the push";
  EXPECT_EQ(snes_osd_needs_present(), 1) << "one more present wipes it";
  snes_osd_present_done();
  EXPECT_EQ(snes_osd_needs_present(), 0);

  // Frame rate: 10 frames at a steady 60 Hz read 60, not 60 * 10 / 64.
  snes_osd_set_fps_visible(1);
  ASSERT_EQ(snes_osd_image(&px, &w, &h), 1);
  EXPECT_EQ(w, 16 * 5 + 8) << "\"0 FPS\"";
  // Eleven calls enclose ten intervals of 10 counts: 10 frames in 100 / 600 of a second is 60 a
  // second.
  for (int i = 0; i < 11; i++) {
    g_counter += 10;
    snes_osd_note_frame();
  }
  EXPECT_FLOAT_EQ(snes_osd_fps(), 60.0f);
  snes_osd_push_slot_saved(3);  // "Slot 3 saved": 12 bytes
  ASSERT_EQ(snes_osd_image(&px, &w, &h), 1);
  EXPECT_EQ(w, 200);
  // The rate and the message take a line each; the second adds 18 to the height of 24.
  EXPECT_EQ(h, 42);
  EXPECT_EQ(px[4 * w + 4 + 2 * 2], 0xFFFFFFFFu) << "status glyph '6' row 0 (bits 2-4) from (4, 4)";
  EXPECT_EQ(px[4 * w + 4 + 2], 0xFF202020u);
  EXPECT_EQ(px[0], 0xFF202020u);
  snes_osd_set_fps_visible(0);
  snes_osd_set_turbo(1);
  // Long enough for the slot message to run out, so the width of 88 (16 * 5 + 8) belongs to the
  // turbo text alone.
  g_now += 5000;
  ASSERT_EQ(snes_osd_image(&px, &w, &h), 1);
  EXPECT_EQ(w, 88);
  EXPECT_EQ(h, 24);
  snes_osd_set_turbo(0);
  EXPECT_EQ(snes_osd_image(&px, &w, &h), 0);
  EXPECT_EQ(snes_osd_needs_present(), 1);
}

TEST_F(Osd, VolumeIndicator) {
  const uint32_t* px;
  int w, h;
  struct Case {
    int in, white_rows;
  } cases[] = {{-20, 0}, {50, 64}, {250, 128}};
  // Input is clamped to 0..100 and spread over 128 rows, so 50 fills 64 and 250 fills them all.
  for (const Case& c : cases) {
    snes_osd_note_volume(c.in);
    ASSERT_EQ(snes_osd_volume_image(&px, &w, &h), 1);
    ASSERT_EQ(w, 60);
    int rows = 0;
    for (int y = 4; y < 132; y++) rows += px[y * 60 + 30] == 0xFFFFFFFFu;
    EXPECT_EQ(rows, c.white_rows) << c.in;
    // This pixel keeps its grey at all three levels, so it lies outside the part that fills.
    EXPECT_EQ(px[36 * 60 + 20], 0xFFC0C0C0u);
  }
  // No further volume change arrives, so the indicator has ended 1,500 ms after the last one.
  g_now += 1500;
  EXPECT_EQ(snes_osd_volume_image(&px, &w, &h), 0);
  EXPECT_EQ(snes_osd_needs_present(), 1) << "the indicator's end needs one present";
}

TEST_F(Osd, TextureFollowsTheRenderer) {
  SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(surf, nullptr);
  // The clock stands still during the test, so the message lasts through both rounds.
  snes_osd_push("HELLO", 1000);
  for (int round = 0; round < 2; round++) {
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surf);
    ASSERT_NE(r, nullptr);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    snes_osd_draw_sdl(r);
    SDL_RenderPresent(r);
    const uint32_t* row = static_cast<const uint32_t*>(surf->pixels);
    // The surface pitch is in bytes and may include padding, hence the division. The mask leaves
    // alpha out of the comparison.
    EXPECT_EQ(row[8 * (surf->pitch / 4) + 8] & 0xFFFFFF, 0x202020u) << "image at (8, 8)";
    // The host releases the texture before it destroys the renderer, so a
    // new renderer at the same address never gets a stale texture.
    snes_osd_release_renderer(r);
    SDL_DestroyRenderer(r);
  }
  SDL_FreeSurface(surf);
}

// ---- flash guard ----

struct Frame {
  std::vector<uint32_t> px;
  // Multiplying by 0x010101 copies the level into red, green and blue, so 100 becomes 0xFF646464.
  explicit Frame(uint8_t v, int n = 64 * 32) : px(size_t(n), 0xFF000000u | v * 0x010101u) {}
  uint8_t level() const { return uint8_t(px[0]); }
};

TEST(FlashGuard, CutsAndFlashes) {
  RecompFlashGuard* g = recomp_flash_guard_create();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(recomp_flash_guard_get_limit(g), 12);
  std::vector<int> shown;
  // With the limit at 12, the step from 0 to 255 is scaled by 12 * 256 / 255 = 12, and 255 * 12 >>
  // 8 gives 11. The next one, from 11, adds 11 again. The steady picture then passes in full.
  for (uint8_t v : {0, 255, 255, 255, 255}) {
    Frame f(v);
    recomp_flash_guard_apply(g, f.px.data(), 64, 32, 256);
    shown.push_back(f.level());
    EXPECT_EQ(f.px[5] >> 24, 0xFFu);
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 11, 22, 255, 255})) << "a cut is softened over two frames";

  // A reset drops the previous picture, so the next frame passes unchanged. The counters stay: 5 +
  // 8 frames make the 13 checked below.
  recomp_flash_guard_reset(g);
  shown.clear();
  for (int i = 0; i < 8; i++) {
    Frame f(i % 2 ? 255 : 0);
    recomp_flash_guard_apply(g, f.px.data(), 64, 32, 256);
    shown.push_back(f.level());
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 11, 0, 11, 0, 11, 0, 11}));
  RecompFlashGuardStats st;
  recomp_flash_guard_get_stats(g, &st);
  // The whole alternating run counts as one event, not one per reversal.
  EXPECT_EQ(st.flash_events, 1u);
  EXPECT_EQ(st.window_active, 1);
  EXPECT_EQ(st.peak_delta, 255);
  EXPECT_EQ(st.frames_examined, 13u);

  // The window holds 44 frames after the last reversal; meanwhile a steady
  // white picture is brought up by at most the limit per frame.
  int prev = 11;
  for (int i = 1; i <= 44; i++) {
    Frame f(255);
    recomp_flash_guard_apply(g, f.px.data(), 64, 32, 256);
    // Limits the rise from one shown level to the next, whatever the exact scaling gives.
    EXPECT_LE(f.level() - prev, 12) << i;
    prev = f.level();
    recomp_flash_guard_get_stats(g, &st);
    EXPECT_EQ(st.window_active, i < 44 ? 1 : 0) << i;
  }
  recomp_flash_guard_destroy(g);
}

TEST(FlashGuard, LimitEdgesAndArguments) {
  RecompFlashGuard* g = recomp_flash_guard_create();
  // Chosen around the limit: 100 to 112 is a step of 12 and passes, 112 to 125 is 13 and is cut.
  // 12 * 256 / 13 = 236 and 13 * 236 >> 8 = 11, so 123 is shown.
  Frame a(100), b(112), c(125);
  EXPECT_EQ(recomp_flash_guard_apply(g, a.px.data(), 64, 32, 256), 0);
  EXPECT_EQ(recomp_flash_guard_apply(g, b.px.data(), 64, 32, 256), 0) << "exactly the limit passes";
  EXPECT_EQ(recomp_flash_guard_apply(g, c.px.data(), 64, 32, 256), 1);
  EXPECT_EQ(c.level(), 112 + ((13 * (12 * 256 / 13)) >> 8));
  Frame small(0, 16 * 16);
  EXPECT_EQ(recomp_flash_guard_apply(g, small.px.data(), 16, 16, 64), 0) << "a new size starts over";
  // Sixteen pixels need 64 bytes a row, so a pitch of 60 is refused.
  EXPECT_EQ(recomp_flash_guard_apply(g, small.px.data(), 16, 16, 60), 0);
  // A limit below 0 is raised to 0, which turns the guard off: the jump from 0 to 255 goes through
  // unchanged.
  recomp_flash_guard_set_limit(g, -5);
  EXPECT_EQ(recomp_flash_guard_get_limit(g), 0);
  Frame w(255, 16 * 16);
  EXPECT_EQ(recomp_flash_guard_apply(g, w.px.data(), 16, 16, 64), 0);
  EXPECT_EQ(w.level(), 255);
  recomp_flash_guard_set_limit(g, 300);
  EXPECT_EQ(recomp_flash_guard_get_limit(g), 255);
  RecompFlashGuardStats st;
  // Filled in beforehand, so the zero afterwards shows that the statistics are cleared even
  // without a guard.
  st.frames_examined = 99;
  recomp_flash_guard_get_stats(nullptr, &st);
  EXPECT_EQ(st.frames_examined, 0u);
  EXPECT_EQ(recomp_flash_guard_apply(nullptr, w.px.data(), 16, 16, 64), 0);
  recomp_flash_guard_destroy(g);
  recomp_flash_guard_destroy(nullptr);
}

}  // namespace
