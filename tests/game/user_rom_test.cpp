// Every translated body against the interpreter running the user's own ROM
// bytes, from the harness's generated starting states, and whether our
// transcription's bytes equal the ROM's at each body's code. Needs the
// verified image: GLIMMERFEN_ROM names it; without it the test is skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/bank00_rows.h"
#include "game/bank00.h"
#include "runtime/rom_image_verify.h"
#include "tests/game/fixtures.h"
#include "tests/game/harness.h"
#include "tests/kit/temp_dir.h"

namespace {

using namespace b00test;

uint32_t lorom_offset(uint8_t bank, uint16_t addr) { return uint32_t(bank & 0x7F) * 0x8000u + (addr - 0x8000u); }

TEST(UserRom, EveryBodyAgainstTheRomsOwnBytes) {
  const char* path = std::getenv("GLIMMERFEN_ROM");
  if (!path || !*path) GTEST_SKIP() << "set GLIMMERFEN_ROM to the verified ROM image to run this check";
  size_t size = 0;
  char err[256] = {};
  uint8_t* rom = load_and_verify_rom(path, &size, err, sizeof err);
  ASSERT_NE(rom, nullptr) << path << ": " << err;
  std::vector<uint8_t> image(rom, rom + size);
  std::free(rom);

  size_t n_rows = 0, n_bodies = 0;
  const DispatchEntry* rows = bank00_rows(&n_rows);
  const BodyInfo* bodies = bank00_bodies(&n_bodies);
  // Our transcription, as assembled for the harness.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> ours;
  for (const char* name : {"bank00_core", "bank00_anim"})
    ours.push_back({name, testkit::read_bytes(testkit::test_rom_path(name))});

  Harness h;
  ASSERT_TRUE(h.LoadImage(image, rows, n_rows));
  h.SetBounds(1000, 2000000);
  int equal = 0, differ = 0;
  for (size_t i = 0; i < n_bodies; i++) {
    const BodyInfo& b = bodies[i];
    const auto it = fixtures().find(b.label);
    ASSERT_NE(it, fixtures().end()) << b.label;
    // Bytes: the transcription's image of this routine against the ROM.
    const std::vector<uint8_t>* mine = nullptr;
    for (const auto& o : ours)
      if (o.first == it->second.image) mine = &o.second;
    bool same_bytes = mine != nullptr;
    for (uint16_t k = 0; k < b.code_count && same_bytes; k++)
      for (uint16_t j = 0; j < b.code[k].length; j++) {
        const uint32_t off = lorom_offset(uint8_t(b.pc >> 16), uint16_t(b.code[k].addr + j));
        if (off >= image.size() || off >= mine->size() || (*mine)[off] != image[off]) same_bytes = false;
      }
    // Behaviour: the native body against the ROM's code.
    std::string first;
    const Options opt = options_for(b);
    for (unsigned seed = 0; seed < 3 && first.empty(); seed++) {
      const ::testing::AssertionResult r = h.Compare(b.body, b.pc, start_for(b, it->second, seed), opt);
      if (!r) first = "seed " + std::to_string(seed) + ": " + r.message();
    }
    std::printf("%-40s %s; transcription bytes %s\n", b.name, first.empty() ? "equal" : first.c_str(),
                same_bytes ? "equal the ROM's" : "differ from the ROM's");
    first.empty() ? equal++ : differ++;
    EXPECT_TRUE(first.empty()) << b.name << ": " << first;
  }
  h.Unload();
  std::printf("%d bodies equal, %d differ\n", equal, differ);
}

}  // namespace
