// Emoji sequences found in UTF-8 text, the flag sheet, the FreeType colour
// renderer and the sprite store's display/restore round trip.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <string>
#include <vector>

#include "launcher/ui/launcher_ui.h"
#include "tests/kit/temp_dir.h"

namespace {

struct ScanCase {
  std::string text;
  int from, start, len;  // start -1: nothing found
};

TEST(EmojiScan, Sequences) {
  const std::string thumbs = "\xF0\x9F\x91\x8D", tone = "\xF0\x9F\x8F\xBD", tone2 = "\xF0\x9F\x8F\xBB",
                    vs = "\xEF\xB8\x8F", heart = "\xE2\x9D\xA4", keycap = "\xE2\x83\xA3", zwj = "\xE2\x80\x8D",
                    man = "\xF0\x9F\x91\xA8", woman = "\xF0\x9F\x91\xA9", girl = "\xF0\x9F\x91\xA7",
                    fire = "\xF0\x9F\x94\xA5", ri_a = "\xF0\x9F\x87\xA6", ri_t = "\xF0\x9F\x87\xB9",
                    flag = "\xF0\x9F\x8F\xB4", tag = "\xF3\xA0\x81\xA7";
  const ScanCase cases[] = {
      {"a" + thumbs + tone + "b", 0, 1, 8},
      {thumbs + vs + tone, 0, 0, 11},
      {thumbs + tone + vs, 0, 0, 8},
      {tone + tone, 0, 0, 4},
      {tone + tone, 4, 4, 4},
      {heart, 0, -1, 0},
      {heart + vs, 0, 0, 6},
      {heart + vs + tone2, 0, 0, 10},
      {"#" + keycap, 0, 0, 4},
      {"#" + vs + keycap, 0, 0, 7},
      {"#" + vs, 0, -1, 0},
      {ri_a + ri_t + ri_a, 0, 0, 8},
      {ri_a + ri_t + ri_a, 8, 8, 4},
      {flag + tag + tag, 0, 0, 4},
      {man + zwj + woman + zwj + girl, 0, 0, 18},
      {man + zwj + zwj + woman, 0, 0, 4},
      {heart + zwj + fire, 0, 6, 4},
      {"\xF0\x9F" + fire, 0, 2, 4},
      {"plain text", 0, -1, 0},
  };
  for (const ScanCase& c : cases) {
    int s = -1, l = 0;
    int r = recomp_emoji_scan(c.text.data(), static_cast<int>(c.text.size()), c.from, &s, &l);
    if (c.start < 0) {
      EXPECT_EQ(r, 0) << c.text;
    } else {
      EXPECT_EQ(r, 1) << c.text;
      EXPECT_EQ(s, c.start) << c.text;
      EXPECT_EQ(l, c.len) << c.text;
    }
  }
  int s, l;
  EXPECT_EQ(recomp_emoji_scan(nullptr, 3, 0, &s, &l), 0);
  EXPECT_EQ(recomp_emoji_scan("x", 1, 0, nullptr, &l), 0);
}

TEST(EmojiFlags, SheetLoadCodesAndScaling) {
  testkit::TempDir t;
  std::string bad = (t.path() / "bad.png").string(), good = (t.path() / "flags.png").string();
  std::vector<unsigned char> px100(100 * 100 * 4, 255);
  stbi_write_png(bad.c_str(), 100, 100, 4, px100.data(), 100 * 4);
  // 26 x 26 cells of 64 x 48: only the cell of "AT" (row A, column T) holds a flag.
  int W = 26 * 64, H = 26 * 48;
  std::vector<unsigned char> sheet(static_cast<size_t>(W) * H * 4, 0);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      unsigned char* p = &sheet[(static_cast<size_t>(y) * W + 19 * 64 + x) * 4];
      p[0] = 200;
      p[3] = 255;
    }
  stbi_write_png(good.c_str(), W, H, 4, sheet.data(), W * 4);
  ASSERT_EQ(recomp_emoji_flags_load(good.c_str()), 1);
  EXPECT_EQ(recomp_emoji_flags_load(bad.c_str()), 0);  // keeps the earlier sheet
  EXPECT_EQ(recomp_emoji_flags_available(), 1);
  EXPECT_EQ(recomp_emoji_flags_has('a', 't'), 1);
  EXPECT_EQ(recomp_emoji_flags_has('A', 'U'), 0);
  EXPECT_EQ(recomp_emoji_flags_has('1', 'T'), 0);
  char a = 0, b = 0;
  EXPECT_EQ(recomp_emoji_flags_code("\xF0\x9F\x87\xA6\xF0\x9F\x87\xB9", 8, &a, &b), 1);
  EXPECT_EQ(a, 'A');
  EXPECT_EQ(b, 'T');
  EXPECT_EQ(recomp_emoji_flags_code("\xF0\x9F\x87\xA6", 4, &a, &b), 0);
  RecompEmojiImage img{0, 0, nullptr};
  ASSERT_EQ(recomp_emoji_render("\xF0\x9F\x87\xA6\xF0\x9F\x87\xB9", 8, 24, &img), 1);
  EXPECT_EQ(img.width, 32);
  EXPECT_EQ(img.height, 24);
  EXPECT_EQ(img.pixels[0], 200);
  EXPECT_EQ(img.pixels[3], 255);
  recomp_emoji_free(&img);
  EXPECT_EQ(img.pixels, nullptr);
  EXPECT_EQ(recomp_emoji_flags_render('A', 'T', 0, &img), 0);
  EXPECT_EQ(recomp_emoji_render("x", 1, 0, &img), 0);
}

TEST(EmojiRender, FreeTypeColourFontOrNone) {
  recomp_emoji_set_font_for_tests("/no/such/font.ttf");
  EXPECT_STREQ(recomp_emoji_backend_name(), "none");
  RecompEmojiImage img{0, 0, nullptr};
  EXPECT_EQ(recomp_emoji_render("\xF0\x9F\x98\x80", 4, 32, &img), 0);
  recomp_emoji_set_font_for_tests(nullptr);
  if (!recomp_emoji_backend_available()) GTEST_SKIP() << "no colour emoji font installed";
  EXPECT_STREQ(recomp_emoji_backend_name(), "freetype");
  ASSERT_EQ(recomp_emoji_render("\xF0\x9F\x98\x80", 4, 32, &img), 1);
  EXPECT_EQ(img.height, 32);
  EXPECT_GT(img.width, 16);
  // The grinning face is mostly yellow at its centre: red and green high, blue low.
  const unsigned char* c = img.pixels + (static_cast<size_t>(img.height / 2) * img.width + img.width / 2) * 4;
  EXPECT_EQ(c[3], 255);
  EXPECT_GT(c[0], 150);
  EXPECT_LT(c[2], 120);
  recomp_emoji_free(&img);
}

TEST(EmojiSprites, DisplayRestoreKeepsTypedPrivateUseCharacters) {
  emoji_reset_for_tests();
  char out[64];
  const std::string fire = "\xF0\x9F\x94\xA5";
  emoji_display(("hi " + fire).c_str(), out, sizeof out);
  EXPECT_EQ(std::string(out), "hi " + fire);  // no sprites before the fonts are built
  if (!recomp_emoji_backend_available()) GTEST_SKIP() << "no colour emoji renderer";
  g_emoji_px = 18;
  const std::string typed_pua = "\xEE\x80\x80";  // U+E000 typed by the user
  std::string text = typed_pua + "a" + fire + "b" + fire;
  EmojiMarks marks;
  emoji_display(text.c_str(), out, sizeof out, &marks);
  ASSERT_EQ(g_emoji_sprites.size(), 1u);
  EXPECT_TRUE(g_emoji_atlas_dirty);
  EXPECT_EQ(g_emoji_sprites[0].code_point, 0xE000u);
  // Both fires became U+E000, the user's own U+E000 stayed in place.
  EXPECT_EQ(std::string(out), typed_pua + "a" + typed_pua + "b" + typed_pua);
  EXPECT_EQ(marks, (EmojiMarks{4, 8}));
  EXPECT_EQ(emoji_restore(out, marks), text);
  // No record, no restore: a text the scan never touched comes back as is.
  EXPECT_EQ(emoji_restore(out, {}), std::string(out));
  // A long restored text is not cut at a fixed size.
  std::string many;
  for (int i = 0; i < 400; ++i) many += fire;
  std::vector<char> big(4096);
  emoji_display(many.c_str(), big.data(), big.size(), &marks);
  EXPECT_EQ(emoji_restore(big.data(), marks), many);
  // A full buffer never ends in half a character.
  char tiny[6];
  emoji_display(("ab" + fire + "c").c_str(), tiny, sizeof tiny, &marks);
  EXPECT_EQ(std::string(tiny), "ab" + typed_pua);
  emoji_reset_for_tests();
}

}  // namespace
