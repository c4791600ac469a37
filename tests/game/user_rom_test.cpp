// Every translated body of every bank against the interpreter running the
// user's own ROM bytes, and whether our transcription's bytes equal the
// ROM's at each body's code (game/check/body_check.h): one line per body and
// a table per bank on standard output. Needs the verified image:
// GLIMMERFEN_ROM names it; without it the test is skipped (our own image,
// `romrun --write-our-image`, is taken under the digests it prints). With
// GLIMMERFEN_BODY_LIST naming a file, the entry addresses of the bodies not
// shown equal to the ROM's code (bytes or behaviour differ, not compared,
// not proven) are written there, in the form HALVEX_LLE_INTERP_TARGET_FILE
// reads. Every body is expected equal with its bytes equal (a body the
// game never enters at its widths: never entered).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/check/body_check.h"

namespace {

using namespace b00test;

TEST(UserRom, EveryBodyAgainstTheRomsOwnBytes) {
  const char* path = std::getenv("GLIMMERFEN_ROM");
  if (!path || !*path) GTEST_SKIP() << "set GLIMMERFEN_ROM to the verified ROM image to run this check";
  size_t size = 0;
  char err[256] = {};
  bool test_digests = false;
  uint8_t* rom = load_image_for_check(path, &size, err, sizeof err, &test_digests);
  ASSERT_NE(rom, nullptr) << path << ": " << err;
  const std::vector<uint8_t> image(rom, rom + size);
  std::free(rom);
  const std::vector<BodyResult> results = check_bodies(image, stdout);
  if (const char* list = std::getenv("GLIMMERFEN_BODY_LIST"); list && *list) {
    ASSERT_TRUE(write_interp_list(list, results)) << list;
    std::printf("bodies not shown equal to the ROM's code listed in %s\n", list);
  }
  for (const BodyResult& r : results) {
    EXPECT_EQ(r.verdict, r.body->never_entered ? BodyVerdict::kNeverEntered : BodyVerdict::kEqual)
        << r.body->name << ": " << r.first;
    EXPECT_TRUE(r.bytes_equal) << r.body->name;
  }
}

}  // namespace
