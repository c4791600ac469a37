// Every non-ASCII character that the launcher's sources put in a string
// literal must be drawable from the font atlas the window loop builds:
// inside its glyph ranges and present in the base font. Emoji sequences are
// left out; they reach the atlas as colour sprites.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/launcher_window.h"
#include "tests/kit/utf8.h"
#include "tests/launcher/launcher_fixture.h"

namespace fs = std::filesystem;

namespace {

using testkit::put_utf8;

// The cast matters because bytes of UTF-8 text are negative where char is signed, and the <cctype>
// functions accept only unsigned char values or EOF.
bool ident(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The byte contents of the string literals of one C++ source, escapes
// decoded and adjacent literals joined; comments and character literals are
// passed over.
std::vector<std::string> string_literals(const std::string& src) {
  std::vector<std::string> out;
  std::string cur;
  bool open = false;  // cur holds literals that a following one may extend
  // Tests open rather than cur, so an empty literal still yields an entry while a flush with
  // nothing pending adds none.
  auto flush = [&] {
    if (open) out.push_back(cur);
    cur.clear();
    open = false;
  };
  size_t i = 0, n = src.size();
  while (i < n) {
    char c = src[i];
    // Neither kind of comment flushes, so literals on both sides of one still join, as they do for
    // the compiler.
    if (c == '/' && i + 1 < n && src[i + 1] == '/') {
      while (i < n && src[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && src[i + 1] == '*') {
      size_t e = src.find("*/", i + 2);
      // An unterminated comment runs to the end of the source.
      i = e == std::string::npos ? n : e + 2;
      continue;
    }
    if (c == '\'') {
      // A digit separator (1'000) sits between digits; u'x', L'x' are literals.
      char p = i ? src[i - 1] : ' ', pp = i > 1 ? src[i - 2] : ' ';
      // The character before the prefix must not belong to a word: in 18'000 the 8 follows a 1, so
      // the quote is a separator, while in L'x' the L stands alone and the quote opens a literal.
      bool prefix = (p == 'u' || p == 'U' || p == 'L' || p == '8') && !ident(pp);
      if (ident(p) && !prefix) {
        ++i;
        continue;
      }
      flush();
      // Skipping the character after a backslash keeps '\'' from ending early, and consuming the
      // whole literal keeps '"' from opening a string.
      for (++i; i < n && src[i] != '\''; ++i)
        if (src[i] == '\\') ++i;
      ++i;
      continue;
    }
    if (c == '"') {
      char p = i ? src[i - 1] : ' ', pp = i > 1 ? src[i - 2] : ' ';
      // The R must start the token or follow an encoding prefix; an identifier that merely ends in
      // R does not make the literal raw.
      if (p == 'R' && (!ident(pp) || pp == '8' || pp == 'u' || pp == 'U' || pp == 'L')) {
        size_t paren = src.find('(', i + 1);
        if (paren == std::string::npos) break;
        // The closing mark is a parenthesis, the delimiter and a quote. For R"x(...)x" it is )x",
        // so a plain )" inside the body stays content. No escapes are decoded here.
        std::string close(1, ')');
        close.append(src, i + 1, paren - i - 1);
        close += '"';
        size_t e = src.find(close, paren + 1);
        if (e == std::string::npos) e = n;
        cur += src.substr(paren + 1, e - paren - 1);
        open = true;
        i = e == n ? n : e + close.size();
        continue;
      }
      for (++i; i < n && src[i] != '"'; ++i) {
        if (src[i] != '\\' || i + 1 >= n) {
          cur += src[i];
          continue;
        }
        char e = src[++i];
        switch (e) {
          case 'n': cur += '\n'; break;
          case 't': cur += '\t'; break;
          case 'r': cur += '\r'; break;
          case 'a': cur += '\a'; break;
          case 'b': cur += '\b'; break;
          case 'f': cur += '\f'; break;
          case 'v': cur += '\v'; break;
          // Hex escapes take as many digits as follow and stand for one byte, not a code point: E2
          // gives 14 * 16 + 2 = 226. A character written as several escapes becomes whole only
          // once its bytes sit together in cur.
          case 'x': {
            uint32_t v = 0;
            while (i + 1 < n && hex(src[i + 1])) v = v * 16 + std::stoi(std::string(1, src[++i]), nullptr, 16);
            cur += static_cast<char>(v & 0xFF);
            break;
          }
          case 'u':
          case 'U': {
            int digits = e == 'u' ? 4 : 8;
            uint32_t v = static_cast<uint32_t>(std::stoul(src.substr(i + 1, digits), nullptr, 16));
            // Leaves i on the last digit, since the loop's own increment then moves past it.
            i += digits;
            put_utf8(v, cur);
            break;
          }
          default:
            // At most three octal digits, the first already in e: \342 gives 3 * 64 + 4 * 8 + 2 =
            // 226, the byte 0xE2. This also covers \0.
            if (e >= '0' && e <= '7') {
              uint32_t v = static_cast<uint32_t>(e - '0');
              for (int k = 0; k < 2 && i + 1 < n && src[i + 1] >= '0' && src[i + 1] <= '7'; ++k)
                v = v * 8 + static_cast<uint32_t>(src[++i] - '0');
              cur += static_cast<char>(v & 0xFF);
            } else {
              cur += e;  // \\ \" \' \?
            }
        }
      }
      ++i;
      // The run stays open past the closing quote, because the next literal may continue a
      // character begun in this one.
      open = true;
      continue;
    }
    // Whitespace keeps the run open; any other character between two literals ends it.
    if (!std::isspace(static_cast<unsigned char>(c))) flush();
    ++i;
  }
  flush();
  return out;
}

// Non-ASCII code points of well-formed UTF-8 text outside emoji sequences.
std::vector<uint32_t> text_code_points(const std::string& s) {
  std::vector<uint32_t> out;
  int n = static_cast<int>(s.size());
  int i = 0;
  while (i < n) {
    int es = 0, el = 0;
    // Only a sequence that starts exactly at i is skipped, so text ahead of a later emoji is still
    // decoded.
    if (recomp_emoji_scan(s.data(), n, i, &es, &el) && es == i) {
      i += el;
      continue;
    }
    unsigned char b = static_cast<unsigned char>(s[i]);
    // Number of continuation bytes the lead byte calls for, or -1 for a byte that cannot start a
    // character, such as 0x89.
    int need = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // Keeps the payload bits of the lead byte; each continuation byte adds six more. E2 80 94 goes
    // 0x2, 0x80, 0x2014.
    uint32_t c = need == 1 ? b & 0x1F : need == 2 ? b & 0x0F : need == 3 ? b & 0x07 : b;
    bool ok = need >= 0;
    for (int k = 1; ok && k <= need; ++k) {
      if (i + k >= n || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    // Moves on by one byte only, so a valid character right after a broken one is still found.
    if (!ok) {  // binary bytes, not text
      ++i;
      continue;
    }
    if (c >= 0x80) out.push_back(c);
    i += need + 1;
  }
  return out;
}

// In the cases a doubled backslash reaches the scanner as an escape to decode, while a single \x
// is already a raw byte in the sample source. The comparison is exact, including order and
// repeats.
TEST(GlyphRanges, LiteralScannerReadsWhatTheCompilerReads) {
  struct Case {
    const char* what;
    std::string src;
    std::vector<uint32_t> want;
  } cases[] = {
      {"hex escapes", R"(f(" \xE2\x80\x94 Map All");)", {0x2014}},
      {"raw UTF-8 and universal names", "a = \"W/m\xC2\xB2\"; b = \"\\u2713 \\U00002192\";", {0xB2, 0x2713, 0x2192}},
      {"a character split over adjacent literals", "x(\"\\xE2\\x80\" /* gap */ \"\\xA6\");", {0x2026}},
      {"comments and character literals ignored", "// \xE2\x80\x94\n/* \xC2\xB2 */ c = '\"'; d = 1'000; e = \"\xC3\x97\";",
       {0xD7}},
      {"raw string", "s = R\"x(\xE2\x86\x90)\")x\";", {0x2190}},
      {"emoji and binary bytes left out", "e = \"\\xF0\\x9F\\x94\\xA5 ok\"; sig = \"\\x89PNG\";", {}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> got;
    for (const std::string& lit : string_literals(c.src))
      for (uint32_t cp : text_code_points(lit)) got.push_back(cp);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

TEST(GlyphRanges, EveryCharacterTheLauncherPrintsIsInTheAtlas) {
  if (!fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) GTEST_SKIP() << "DejaVu Sans not installed";
  std::map<uint32_t, std::string> used;  // code point -> first place it appears
  for (const char* dir : {"launcher", "launcher/ui"}) {
    // The iterator does not descend into subfolders, which is why launcher/ui is listed by itself.
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(HALVEX_SOURCE_DIR) / dir)) {
      std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) continue;
      std::ifstream f(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << f.rdbuf();
      for (const std::string& lit : string_literals(ss.str()))
        for (uint32_t cp : text_code_points(lit))
          used.emplace(cp, fs::relative(e.path(), HALVEX_SOURCE_DIR).string() + ": \"" + lit + "\"");
    }
  }
  // With an empty map the glyph loop below would pass without checking anything.
  ASSERT_FALSE(used.empty()) << "the scan found no non-ASCII text at all";

  ImGuiContext* ctx = ImGui::CreateContext();
  // Keeps Dear ImGui from reading or writing its settings file during the test.
  ImGui::GetIO().IniFilename = nullptr;
  LauncherTheme theme{};
  launcher_theme_for_console(&theme, nullptr);
  launcher_build_fonts(&theme, 1.0f, false);
  ASSERT_GT(ImGui::GetIO().Fonts->Fonts.Size, 0);
  ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  for (const auto& [cp, where] : used) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", cp);
    // The range check comes before the cast because a 16-bit ImWchar would turn U+1F525 into
    // U+F525 and look up the wrong glyph. The no-fallback lookup returns null for a missing glyph
    // instead of the replacement one.
    EXPECT_TRUE(cp <= 0xFFFF && font->FindGlyphNoFallback(static_cast<ImWchar>(cp)) != nullptr)
        << name << " has no glyph in the launcher font; first used in " << where;
  }
  ImGui::DestroyContext(ctx);
}

// A base font in the program's folder that lacks the symbols (DejaVu Serif
// has no check marks) still leaves them drawable: DejaVu Sans is merged in.
class BaseFontInAssets : public lt::InTempDir {};

TEST_F(BaseFontInAssets, SymbolsComeFromTheMergedFont) {
  const fs::path serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  if (!fs::exists(serif) || !fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
    GTEST_SKIP() << "DejaVu fonts not installed";
  fs::create_directories(fs::path(exe_) / "assets" / "fonts");
  // The serif font is stored under the name of the launcher's own base font, so the font builder
  // picks it up as the base.
  fs::copy_file(serif, fs::path(exe_) / "assets" / "fonts" / "LatoLatin-Regular.ttf");
  ImGuiContext* ctx = ImGui::CreateContext();
  LauncherTheme theme{};
  launcher_theme_for_console(&theme, nullptr);
  launcher_build_fonts(&theme, 1.0f, false);
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ASSERT_EQ(atlas->Fonts.Size, 1);  // merged fonts add to the one base font
  // One entry per source font, so at least two show that something was merged; entry 0 is the base
  // and must name the copied file.
  ASSERT_GE(atlas->ConfigData.Size, 2);
  EXPECT_NE(std::string(atlas->ConfigData[0].Name).find("LatoLatin-Regular.ttf"), std::string::npos)
      << atlas->ConfigData[0].Name;
  ImFont* font = atlas->Fonts[0];
  // A letter, two marks and the em dash together show that merging adds symbols without losing
  // ordinary text.
  for (ImWchar c : {ImWchar('A'), ImWchar(0x2713), ImWchar(0x2715), ImWchar(0x2014)})
    EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << std::hex << c;
  ImGui::DestroyContext(ctx);
}

}  // namespace
