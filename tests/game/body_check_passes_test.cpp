// The body check's passes end at their first failure, and the pass without
// the clocks takes that failure's two runs from the pass before: on an
// image whose bytes outside every body's code are random (and one byte of
// a body's code planted), bodies that differ first at a later state, that
// differ in their clocks only and whose states run into the same BRK get
// the verdicts and texts the whole passes give them. (The sample leaves out bodies whose runs on such an image
// depend on the comparisons run before them in the process: the first
// native run of some of their states takes other clocks than its reruns.)
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "game/check/body_check.h"
#include "game/check/our_image.h"
#include "game/game_banks.h"
#include "tests/game/code_bytes.h"

namespace {

using namespace b00test;

// Our image with every byte outside the bodies' code spans random, but the
// cartridge header and the vectors.
std::vector<uint8_t> random_outside_code(unsigned seed) {
  std::vector<uint8_t> img = our_image();
  std::vector<bool> code = body_code_bytes(img.size());
  for (size_t off = 0x7FB0; off < 0x8000; off++) code[off] = true;
  std::mt19937 rng(seed);
  for (size_t off = 0; off < img.size(); off++)
    if (!code[off]) img[off] = uint8_t(rng());
  return img;
}

TEST(BodyCheckPasses, EndingAtTheFirstFailureGivesTheWholePassesVerdicts) {
  ASSERT_FALSE(our_image().empty());
  std::vector<uint8_t> img = random_outside_code(3);
  // CODE_11942C's LDA $1170 made an LDA $xx:1170 (a byte of its own code
  // planted): it reads the list number from elsewhere and differs from its
  // second state on.
  ASSERT_EQ(img[rom_image_offset(0x11942C)], 0xAD);
  img[rom_image_offset(0x11942C)] = 0xAF;
  const std::set<std::string> names = {"CODE_04B81F_M1X1", "CODE_17CD0B_M1X1", "CODE_03A1BE_M1X1",
                                       "CODE_0CFB64_M0X1", "bank_11_8DBB_M1X1", "CODE_119845_M1X1",
                                       "CODE_0FB8F0_M1X1", "CODE_13958C_M1X1", "init_scene_regs_M1X1",
                                       "CODE_0C9B02_M0X1", "CODE_11942C_M1X1", "CODE_11A4F4_M1X1",
                                       "CODE_0DBBB1_M0X1", "CODE_0EBB38_M0X1"};
  auto run = [&](bool whole) {
    check_whole_passes(whole);
    std::vector<BodyResult> all;
    for (uint8_t bank : {0x00, 0x03, 0x04, 0x0C, 0x0D, 0x0E, 0x0F, 0x11, 0x13, 0x17}) {
      const std::vector<BodyResult> r =
          check_bodies(img, nullptr, bank, [&](const BodyInfo& b) { return names.count(b.name) != 0; });
      all.insert(all.end(), r.begin(), r.end());
    }
    check_whole_passes(false);
    return all;
  };
  const std::vector<BodyResult> whole = run(true), first = run(false);
  ASSERT_EQ(whole.size(), names.size());
  ASSERT_EQ(first.size(), whole.size());
  std::set<BodyVerdict> verdicts;
  bool later_state = false;
  for (size_t i = 0; i < whole.size(); i++) {
    EXPECT_EQ(first[i].verdict, whole[i].verdict) << whole[i].body->name;
    EXPECT_EQ(first[i].first, whole[i].first) << whole[i].body->name;
    verdicts.insert(whole[i].verdict);
    later_state |= whole[i].first.find(" seed 0") == std::string::npos && whole[i].first.find(" seed ") != std::string::npos;
  }
  // The sample still holds what it is for.
  EXPECT_GE(verdicts.size(), 2u);
  EXPECT_TRUE(later_state);
}

}  // namespace

namespace {

// Every body's comparisons on our image return in at most half their clock
// bound: a bound cut to what the bodies' work needs still leaves their
// longest state room, and the check finds every body equal.
TEST(BodyCheckPasses, EveryBodyOfOurImageReturnsWithinHalfItsBound) {
  const std::vector<uint8_t>& ours = our_image();
  ASSERT_FALSE(ours.empty());
  size_t checked = 0;
  for (const BodyResult& r : check_bodies(ours, nullptr)) {
    checked++;
    EXPECT_FALSE(verdict_listed(r.verdict)) << r.body->name << ": " << r.first;
    EXPECT_LE(2 * r.longest, check_clock_bound(*r.body)) << r.body->name << ": " << r.longest << " master clocks";
  }
  EXPECT_GT(checked, 700u);
}

}  // namespace

namespace {

// The sound upload's states give it a stream in work RAM: on an image whose
// bytes outside the bodies' code are random its comparisons still end
// within its bound, run it natively and agree.
TEST(BodyCheckPasses, TheUploadIsComparedWhateverTheImageHoldsOutsideTheCode) {
  ASSERT_FALSE(our_image().empty());
  for (unsigned seed : {1u, 3u}) {
    const std::vector<BodyResult> r = check_bodies(random_outside_code(seed), nullptr, 0x00,
                                                   [](const BodyInfo& b) { return std::string(b.label) == "SPC700Upload"; });
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].verdict, BodyVerdict::kEqual) << "seed " << seed << ": " << verdict_text(r[0].verdict) << ": " << r[0].first;
  }
}

}  // namespace
