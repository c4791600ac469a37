// The launcher's font check: every font it takes builds into the GUI's atlas,
// and fonts whose tables send the atlas rasteriser outside the file are
// refused with a reason before the atlas sees them.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "launcher/ui/font_check.h"
#include "tests/launcher/ui/crafted_fonts.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool atlas_builds(std::vector<uint8_t> bytes) {
  ImFontAtlas atlas;
  ImFontConfig cfg;
  cfg.FontDataOwnedByAtlas = false;
  static const ImWchar kRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2000, 0x206F, 0};
  atlas.AddFontFromMemoryTTF(bytes.data(), static_cast<int>(bytes.size()), 16.0f, &cfg, kRanges);
  return atlas.Build();
}

// The fuzz target's seeds: "usable_*" pass and build into an atlas (so the
// fuzzer reaches the atlas build from them), "refused_*" stay refused.
TEST(FontCheck, SeedsUsableReachTheAtlasAndRefusedStayRefused) {
  fs::path dir = fs::path(HALVEX_SOURCE_DIR) / "tests" / "fuzz" / "seeds" / "font";
  int usable = 0, refused = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes = read_file(e.path());
    std::string why;
    bool ok = launcher_font_bytes_usable(bytes.data(), bytes.size(), &why);
    if (name.rfind("usable_", 0) == 0) {
      ++usable;
      EXPECT_TRUE(ok) << why;
      if (ok) {
        EXPECT_TRUE(atlas_builds(bytes));
      }
    } else {
      ASSERT_EQ(name.rfind("refused_", 0), 0u) << "a seed is named usable_* or refused_*";
      ++refused;
      EXPECT_FALSE(ok);
      EXPECT_FALSE(why.empty());
    }
  }
  EXPECT_GE(usable, 2);
  EXPECT_GE(refused, 10);
}

// Fonts made from the system's DejaVu Sans as a bug report made them: the
// real font passes, each crafted one is refused naming its character map.
TEST(FontCheck, CraftedCharacterMapsAreRefused) {
  std::vector<uint8_t> good = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (good.size() < 4096) GTEST_SKIP() << "no DejaVu Sans";
  std::string why;
  ASSERT_TRUE(launcher_font_bytes_usable(good.data(), good.size(), &why)) << why;
  for (const CraftedFont& c : crafted_fonts(good)) {
    SCOPED_TRACE(c.name);
    why.clear();
    EXPECT_FALSE(launcher_font_bytes_usable(c.bytes.data(), c.bytes.size(), &why));
    EXPECT_NE(why.find("character map"), std::string::npos) << why;
  }
}

// A damaged directory's tag reaches the log escaped, never as raw bytes.
TEST(FontCheck, RefusalPrintsATableTagEscaped) {
  std::vector<uint8_t> f(12 + 16, 0);
  f[1] = 1;  // version 0x00010000
  f[5] = 1;  // one table
  const uint8_t tag[4] = {0x01, 'a', 'b', '\n'};
  std::memcpy(&f[12], tag, 4);
  f[12 + 8] = 0x7f;  // offset far past the end
  f[12 + 15] = 4;
  std::string why;
  EXPECT_FALSE(launcher_font_bytes_usable(f.data(), f.size(), &why));
  EXPECT_NE(why.find("'\\x01ab\\x0a'"), std::string::npos) << why;
  for (char c : why) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << why;
}

}  // namespace
