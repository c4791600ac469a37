// Every generated body sits under a comment naming the line its code starts
// on in the bank's sources: "// FILE:LINE", FILE from the tree's root. That
// is its label's line, in the unit or a file it includes, else its `;@ body`
// line. Each case finds the line in the source itself and looks for that
// comment right above the body in the bank's generated units.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const fs::path& path) {
  std::vector<std::string> out;
  std::ifstream f(path);
  for (std::string line; std::getline(f, line);) out.push_back(line);
  return out;
}

// The 1-based number of the source's first line that reads `want`, 0 for none.
size_t line_of(const std::string& source, const std::string& want) {
  std::vector<std::string> text = lines_of(fs::path(HALVEX_SOURCE_DIR) / source);
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] == want) return i + 1;
  return 0;
}

// The line above `int BODY(CpuState* cpu) {` in the bank's body units, or
// why there is none.
std::string line_above(const fs::path& gen, const std::string& stem, const std::string& body) {
  const std::string head = "int " + body + "(CpuState* cpu) {";
  int units = 0;
  for (const auto& e : fs::directory_iterator(gen)) {
    std::string name = e.path().filename().string();
    if (name.rfind(stem + "_gen_p", 0) != 0) continue;
    units++;
    std::vector<std::string> text = lines_of(e.path());
    for (size_t i = 0; i < text.size(); i++)
      if (text[i] == head) return i ? text[i - 1] : "(the unit's first line)";
  }
  return units ? "(no body " + body + ")" : "(no units of " + stem + " in " + gen.string() + ")";
}

struct Case {
  const char* gen;     // the generated folder, from the build tree
  const char* stem;    // the bank's stem
  const char* body;    // a generated body
  const char* source;  // the file its code starts in, from the tree's root
  const char* line;    // the line it starts on
};

// A body named after its label, one named apart from it (bank_00_D6E6 is
// r04 in the source), a routine translated at several widths, one whose
// code an included file holds, another bank, and a fixture bank whose
// source lies under tests/.
const Case kCases[] = {
    {"game/gen/game", "bank00", "spawn_ambient_sprite_M0X1", "game/bank00/core.s", "spawn_ambient_sprite:"},
    {"game/gen/game", "bank00", "bank_00_D6E6_M0X1", "game/bank00/anim.s", "r04:"},
    {"game/gen/game", "bank00", "random_number_gen_M1X1", "game/bank00/core.s", "random_number_gen:"},
    {"game/gen/game", "bank00", "random_number_gen_M0X0", "game/bank00/core.s", "random_number_gen:"},
    {"game/gen/game", "bank00", "push_sound_queue_M0X1", "game/bank00/sound_queue.inc", "push_sound_queue:"},
    {"game/gen/game", "bank0C", "CODE_0C96CF_M0X1", "game/bank0C/sprites.s", "CODE_0C96CF:"},
    {"tests/trfeat_gen/game", "trfeat01", "tf_call_body_M1X1", "tests/game/trfeat/feat.s", "tf_call_body:"},
};

TEST(SourceLines, EachBodyNamesWhereItsCodeStarts) {
  const fs::path build = fs::path(HALVEX_BIN_DIR).parent_path();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    size_t line = line_of(c.source, c.line);
    ASSERT_NE(line, 0u) << c.source << " has no line " << c.line;
    EXPECT_EQ(line_above(build / c.gen, c.stem, c.body), "// " + std::string(c.source) + ":" + std::to_string(line));
  }
}

}  // namespace
