// Emoji sequences found in UTF-8 text, the flag sheet, the FreeType colour
// renderer and the sprite store's display/restore round trip.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "launcher/ui/emoji_ligatures.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/launcher_window.h"
#include "tests/kit/utf8.h"
#include "tests/kit/temp_dir.h"

namespace {

using testkit::utf8;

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

// A GSUB table written byte by byte from the OpenType layout: big-endian
// fields, offsets from the start of the table that holds them.
struct Blob {
  std::vector<uint8_t> b;
  size_t pos() const { return b.size(); }
  void u16(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  }
  void tag(const char* t) { b.insert(b.end(), t, t + 4); }
  void set16(size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
  }
  void set32(size_t at, uint32_t v) {
    set16(at, v >> 16);
    set16(at + 2, v & 0xFFFF);
  }
};

struct Lig {
  std::vector<uint16_t> components;  // the first one is the covered glyph
  uint16_t glyph;
};

// Ligature substitution subtable, format 1, for one first glyph.
void lig_subtable(Blob& o, uint16_t first, const std::vector<Lig>& ligs, bool range_coverage) {
  size_t s = o.pos();
  o.u16(1);
  o.u16(0);  // coverage offset
  o.u16(1);
  o.u16(0);  // ligature set offset
  o.set16(s + 2, static_cast<uint32_t>(o.pos() - s));
  if (range_coverage) {
    o.u16(2), o.u16(1), o.u16(first), o.u16(first), o.u16(0);
  } else {
    o.u16(1), o.u16(1), o.u16(first);
  }
  size_t set = o.pos();
  o.set16(s + 6, static_cast<uint32_t>(set - s));
  o.u16(static_cast<uint32_t>(ligs.size()));
  for (size_t i = 0; i < ligs.size(); ++i) o.u16(0);
  for (size_t i = 0; i < ligs.size(); ++i) {
    o.set16(set + 2 + 2 * i, static_cast<uint32_t>(o.pos() - set));
    o.u16(ligs[i].glyph);
    o.u16(static_cast<uint32_t>(ligs[i].components.size()));
    for (size_t c = 1; c < ligs[i].components.size(); ++c) o.u16(ligs[i].components[c]);
  }
}

// Lookup 0 (type 4, named by `other_tag`): 10 11 -> 99.
// Lookup 1 (type 7 wrapping type 4, range coverage): 10 11 -> 50,
//   10 11 12 -> 55, 10 20 11 -> 60.
// Lookup 2 (type 4): 50 30 -> 70.
// "ccmp" names lookups 2 and 1 (out of order on purpose).
std::vector<uint8_t> test_gsub(const char* other_tag, bool with_ccmp) {
  Blob o;
  o.u16(1), o.u16(0), o.u16(10), o.u16(12), o.u16(0);
  o.u16(0);  // script list: no scripts
  size_t fl = o.pos();
  int nf = with_ccmp ? 2 : 1;
  o.u16(nf);
  o.tag(other_tag), o.u16(0);
  if (with_ccmp) o.tag("ccmp"), o.u16(0);
  o.set16(fl + 6, static_cast<uint32_t>(o.pos() - fl));
  o.u16(0), o.u16(1), o.u16(0);
  if (with_ccmp) {
    o.set16(fl + 12, static_cast<uint32_t>(o.pos() - fl));
    o.u16(0), o.u16(2), o.u16(2), o.u16(1);
  }
  size_t ll = o.pos();
  o.set16(8, static_cast<uint32_t>(ll));
  o.u16(3), o.u16(0), o.u16(0), o.u16(0);
  // Lookup 0.
  size_t l0 = o.pos();
  o.set16(ll + 2, static_cast<uint32_t>(l0 - ll));
  o.u16(4), o.u16(0), o.u16(1), o.u16(8);
  lig_subtable(o, 10, {{{10, 11}, 99}}, false);
  // Lookup 1: an extension whose 32-bit offset reaches the real subtable.
  size_t l1 = o.pos();
  o.set16(ll + 4, static_cast<uint32_t>(l1 - ll));
  o.u16(7), o.u16(0), o.u16(1), o.u16(8);
  size_t ext = o.pos();
  o.u16(1), o.u16(4), o.u32(0);
  o.u32(0xDEADBEEF);  // padding between the extension and its subtable
  o.set32(ext + 4, static_cast<uint32_t>(o.pos() - ext));
  lig_subtable(o, 10, {{{10, 11}, 50}, {{10, 11, 12}, 55}, {{10, 20, 11}, 60}}, true);
  // Lookup 2.
  size_t l2 = o.pos();
  o.set16(ll + 6, static_cast<uint32_t>(l2 - ll));
  o.u16(4), o.u16(0), o.u16(1), o.u16(8);
  lig_subtable(o, 50, {{{50, 30}, 70}}, false);
  return o.b;
}

TEST(EmojiLigatures, LookupsOfAHandWrittenTable) {
  const EmojiGlyph zwj{20, 0x200D}, vs{0, 0xFE0F}, tag_g{5, 0xE0067}, cancel{6, 0xE007F};
  auto g = [](uint32_t id) { return EmojiGlyph{id, 0x1F600 + id}; };
  struct Case {
    const char* what;
    std::vector<EmojiGlyph> run;
    std::vector<uint32_t> want;
  } cases[] = {
      {"pair joins through the extension lookup, not the other feature", {g(10), g(11)}, {50}},
      {"longest ligature of the set wins", {g(10), g(11), g(12)}, {55}},
      {"shorter one when the longer does not match", {g(10), g(11), g(13)}, {50, 13}},
      {"joiner named by the ligature", {g(10), zwj, g(11)}, {60}},
      {"variation selector between components is passed over", {g(10), vs, g(11), vs}, {50}},
      {"a later lookup joins the result of an earlier one", {g(10), g(11), g(30)}, {70}},
      {"no ligature: each glyph stays, joiner and selector hidden", {g(10), zwj, g(12), vs}, {10, 12}},
      {"match further along the run", {g(11), g(10), g(11)}, {11, 50}},
      {"tag characters left over are hidden", {g(10), tag_g, cancel}, {10}},
      {"glyph 0 is not drawn", {g(10), EmojiGlyph{0, 0x1F9FF}}, {10}},
  };
  std::vector<uint8_t> t = test_gsub("dlig", true);
  for (const Case& c : cases) EXPECT_EQ(emoji_gsub_ligate(t.data(), t.size(), c.run), c.want) << c.what;
  // Without the composition features every ligature lookup runs: lookup 0
  // comes first in the table and takes the pair.
  std::vector<uint8_t> only_other = test_gsub("dlig", false);
  EXPECT_EQ(emoji_gsub_ligate(only_other.data(), only_other.size(), {g(10), g(11)}), (std::vector<uint32_t>{99}));
  // No table or a cut table: never a crash, at most fewer joins.
  EXPECT_EQ(emoji_gsub_ligate(nullptr, 0, {g(10), zwj, g(11)}), (std::vector<uint32_t>{10, 11}));
  for (size_t n = 0; n < t.size(); ++n) {
    std::vector<uint8_t> cut(t.begin(), t.begin() + static_cast<long>(n));
    std::vector<uint32_t> r = emoji_gsub_ligate(cut.data(), cut.size(), {g(10), g(11), g(12), g(30)});
    EXPECT_FALSE(r.empty()) << n;
  }
  // Offsets that point far outside the table.
  std::vector<uint8_t> wild = t;
  for (size_t i = 10; i + 1 < wild.size(); i += 7) wild[i] = 0xFF;
  (void)emoji_gsub_ligate(wild.data(), wild.size(), {g(10), g(11), g(12), g(30)});
}

// Joined sequences, built code point by code point, against the installed
// colour font: each must come out as the font's one joined glyph, about one
// emoji wide and unlike its first member drawn alone.
TEST(EmojiRender, JoinedSequencesDrawTheFontsLigature) {
  recomp_emoji_set_font_for_tests(nullptr);
  if (!recomp_emoji_backend_available()) GTEST_SKIP() << "no colour emoji font installed";
  const int H = 32;
  auto render = [&](const std::string& seq, RecompEmojiImage* img) {
    return recomp_emoji_render(seq.data(), static_cast<int>(seq.size()), H, img);
  };
  RecompEmojiImage one{0, 0, nullptr};
  ASSERT_EQ(render(utf8({0x1F468}), &one), 1);
  const double w1 = one.width;
  recomp_emoji_free(&one);
  struct Case {
    const char* what;
    std::string seq, first;
  } joined[] = {
      {"family ZWJ sequence", utf8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466}), utf8({0x1F468})},
      {"skin tone", utf8({0x1F44D, 0x1F3FD}), utf8({0x1F44D})},
      {"keycap", utf8({'#', 0xFE0F, 0x20E3}), utf8({'#'})},
      {"regional-indicator flag", utf8({0x1F1EF, 0x1F1F5}), utf8({0x1F1EF})},
      {"tag sequence flag", utf8({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F}), utf8({0x1F3F4})},
      {"ZWJ sequence with a selector inside", utf8({0x1F3F3, 0xFE0F, 0x200D, 0x1F308}), utf8({0x1F3F3, 0xFE0F})},
  };
  // Every rendering also goes on one strip kept for a person to look at.
  const int strip_w = 16 * H;
  std::vector<unsigned char> strip(static_cast<size_t>(strip_w) * H * 4, 0);
  int strip_x = 0;
  auto keep = [&](const RecompEmojiImage& img) {
    for (int y = 0; y < img.height && y < H; ++y)
      for (int x = 0; x < img.width && strip_x + x < strip_w; ++x)
        std::memcpy(&strip[(static_cast<size_t>(y) * strip_w + strip_x + x) * 4],
                    img.pixels + (static_cast<size_t>(y) * img.width + x) * 4, 4);
    strip_x += img.width + 4;
  };
  for (const Case& c : joined) {
    RecompEmojiImage img{0, 0, nullptr}, first{0, 0, nullptr};
    ASSERT_EQ(render(c.seq, &img), 1) << c.what;
    ASSERT_EQ(render(c.first, &first), 1) << c.what;
    keep(img);
    EXPECT_EQ(img.height, H) << c.what;
    EXPECT_GT(img.width, 0.7 * w1) << c.what;
    EXPECT_LT(img.width, 1.4 * w1) << c.what;
    int differ = 0, common = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < std::min(img.width, first.width); ++x) {
        const unsigned char* p = img.pixels + (static_cast<size_t>(y) * img.width + x) * 4;
        const unsigned char* q = first.pixels + (static_cast<size_t>(y) * first.width + x) * 4;
        int d = 0;
        for (int k = 0; k < 4; ++k) d += std::abs(p[k] - q[k]);
        ++common;
        if (d > 60) ++differ;
      }
    EXPECT_GT(differ, common / 10) << c.what << ": looks like its first member alone";
    recomp_emoji_free(&img);
    recomp_emoji_free(&first);
  }
  // Members the font does not join are drawn side by side, the joiner unseen.
  struct Apart {
    const char* what;
    std::string seq;
  } apart[] = {
      {"two faces joined by ZWJ", utf8({0x1F600, 0x200D, 0x1F600})},
      {"two people without a joiner", utf8({0x1F468, 0x1F469})},
  };
  for (const Apart& c : apart) {
    RecompEmojiImage img{0, 0, nullptr};
    ASSERT_EQ(render(c.seq, &img), 1) << c.what;
    keep(img);
    EXPECT_GT(img.width, 1.7 * w1) << c.what;
    EXPECT_LT(img.width, 2.3 * w1) << c.what;
    recomp_emoji_free(&img);
  }
  std::filesystem::path art = std::filesystem::path(HALVEX_BIN_DIR).parent_path() / "test-artifacts" / "launcher_ui";
  std::filesystem::create_directories(art);
  stbi_write_png((art / "emoji_sequences.png").string().c_str(), strip_w, H, 4, strip.data(), strip_w * 4);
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

// The whole path of a joined sequence: the display pass turns it into one
// private-use character, and the atlas the window loop builds carries one
// glyph for it about one emoji wide.
TEST(EmojiSprites, JoinedSequenceIsOneAtlasGlyph) {
  recomp_emoji_set_font_for_tests(nullptr);
  if (!recomp_emoji_backend_available()) GTEST_SKIP() << "no colour emoji renderer";
  emoji_reset_for_tests();
  ImGuiContext* ctx = ImGui::CreateContext();
  LauncherTheme theme{};
  launcher_theme_for_console(&theme, nullptr);
  launcher_build_fonts(&theme, 1.0f, false);
  ASSERT_GT(g_emoji_px, 0);
  const std::string family = utf8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466});
  char out[64];
  EmojiMarks marks;
  std::string text = "a";
  text += family;
  text += 'b';
  emoji_display(text.c_str(), out, sizeof out, &marks);
  std::string want = "a";
  want += utf8({kEmojiFirstCodepoint});
  want += 'b';
  EXPECT_EQ(std::string(out), want);
  ASSERT_EQ(g_emoji_sprites.size(), 1u);
  ASSERT_TRUE(g_emoji_atlas_dirty);
  launcher_build_fonts(&theme, 1.0f, false);
  EXPECT_FALSE(g_emoji_atlas_dirty);
  const ImFontGlyph* g = ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(static_cast<ImWchar>(kEmojiFirstCodepoint));
  ASSERT_NE(g, nullptr);
  EXPECT_GT(g->AdvanceX, 0.7f * g_emoji_px);
  EXPECT_LT(g->AdvanceX, 1.5f * g_emoji_px);
  ImGui::DestroyContext(ctx);
  emoji_reset_for_tests();
}

}  // namespace
