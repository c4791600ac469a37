// Every translated body of every bank against the interpreter running the
// user's own ROM bytes, and whether our transcription's bytes equal the
// ROM's at each body's code (game/check/body_check.h): one line per body and
// a table per bank on standard output. Needs the verified image:
// GLIMMERFEN_ROM names it; without it the test is skipped. With
// GLIMMERFEN_BODY_LIST naming a file, the entry addresses of the bodies that
// differ in behaviour are written there, in the form
// HALVEX_LLE_INTERP_TARGET_FILE reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/rom_digests.h"
#include "runtime/rom_image_verify.h"
#include "game/check/body_check.h"

namespace {

using namespace b00test;

TEST(UserRom, EveryBodyAgainstTheRomsOwnBytes) {
  const char* path = std::getenv("GLIMMERFEN_ROM");
  if (!path || !*path) GTEST_SKIP() << "set GLIMMERFEN_ROM to the verified ROM image to run this check";
  size_t size = 0;
  char err[256] = {};
  uint8_t* rom = load_and_verify_rom(path, &size, err, sizeof err);
  ASSERT_NE(rom, nullptr) << path << ": " << err;
  const std::vector<uint8_t> image(rom, rom + size);
  std::free(rom);
  const std::vector<BodyResult> results = check_bodies(image, stdout);
  if (const char* list = std::getenv("GLIMMERFEN_BODY_LIST"); list && *list) {
    ASSERT_TRUE(write_interp_list(list, results)) << list;
    std::printf("bodies that differ in behaviour listed in %s\n", list);
  }
  for (const BodyResult& r : results) EXPECT_EQ(r.verdict, BodyVerdict::kEqual) << r.body->name << ": " << r.first;
}

}  // namespace
