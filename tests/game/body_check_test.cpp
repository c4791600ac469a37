// The check against a ROM image without the game: an image made from our own
// transcription of bank 00 (its two units' images in one) checks equal; the same image with one routine's bytes
// changed lists that routine alone, and the list it writes, given to the
// program through HALVEX_LLE_INTERP_TARGET_FILE, has the interpreter run the
// routine where another body calls it directly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/env.h"
#include "game/bank00.h"
#include "game/game_banks.h"
#include "runtime/interp_bridge.h"
#include "snes/dma.h"
#include "snes/snes.h"
#include "tests/game/body_check.h"
#include "tests/game/fixtures.h"
#include "tests/game/harness.h"
#include "tests/kit/temp_dir.h"

namespace {

using namespace b00test;

const BodyInfo* bank00_body(const char* name) {
  size_t n = 0;
  const BodyInfo* b = bank00_bodies(&n);
  for (size_t i = 0; i < n; i++)
    if (std::string(b[i].name) == name) return &b[i];
  return nullptr;
}

// Our transcription of bank 00 as one image: the core unit's image, the
// anim unit's bytes where the core's image holds none, and every body's
// code bytes.
std::vector<uint8_t> our_bank00() {
  std::vector<uint8_t> img = testkit::read_bytes(testkit::test_rom_path("bank00_core"));
  const std::vector<uint8_t> anim = testkit::read_bytes(testkit::test_rom_path("bank00_anim"));
  for (size_t i = 0; i < img.size() && i < anim.size(); i++)
    if (img[i] == 0) img[i] = anim[i];
  size_t n = 0;
  const BodyInfo* b = bank00_bodies(&n);
  for (size_t i = 0; i < n; i++) {
    size_t k = 0;
    for (uint16_t s = 0; s < b[i].code_count; s++)
      for (uint16_t j = 0; j < b[i].code[s].length; j++)
        img[(uint16_t(b[i].code[s].addr + j) - 0x8000u) % img.size()] = b[i].bytes[k++];
  }
  return img;
}

// Where the immediate of dma_init_gen_purpose's LDA #$3480 (the DMA mode
// and B-bus address of channel 0) lies in the image.
size_t dma_mode_byte(const std::vector<uint8_t>& img) {
  for (size_t off = 0x82AB - 0x8000; off + 3 < 0x8400 - 0x8000; off++)
    if (img[off] == 0xA9 && img[off + 1] == 0x80 && img[off + 2] == 0x34) return off + 1;
  return 0;
}

void use_target_file(const char* path) {
  if (path)
    setenv("HALVEX_LLE_INTERP_TARGET_FILE", path, 1);
  else
    unsetenv("HALVEX_LLE_INTERP_TARGET_FILE");
  halvex_env_reset_cache_for_tests();
  interp_bridge_set_interp_targets(nullptr, 0);  // read at the next look-up
}

TEST(BodyCheck, OurImageIsEqualAndAPlantedDifferenceIsListedAndInterpreted) {
  const std::vector<uint8_t> ours = our_bank00();
  size_t n_bodies = 0;
  bank00_bodies(&n_bodies);
  const std::vector<BodyResult> clean = check_bodies(ours, nullptr, 0x00);
  ASSERT_EQ(clean.size(), n_bodies);
  for (const BodyResult& r : clean) {
    EXPECT_EQ(r.verdict, BodyVerdict::kEqual) << r.body->name << ": " << r.first;
    EXPECT_TRUE(r.bytes_equal) << r.body->name;
  }

  std::vector<uint8_t> planted = ours;
  const size_t at = dma_mode_byte(planted);
  ASSERT_NE(at, 0u);
  planted[at] = 0x81;  // channel 0 writes two registers per unit
  const std::vector<BodyResult> found = check_bodies(planted, nullptr, 0x00);
  std::vector<std::string> listed;
  for (const BodyResult& r : found) {
    if (r.verdict != BodyVerdict::kEqual) listed.push_back(r.body->name);
    EXPECT_EQ(r.bytes_equal, r.body->pc != 0x0082AB) << r.body->name;
  }
  EXPECT_EQ(listed, std::vector<std::string>{"dma_init_gen_purpose_M0X1"});

  testkit::TempDir dir;
  const std::string list = (dir / "bodies.txt").string();
  ASSERT_TRUE(write_interp_list(list, found));
  EXPECT_NE(testkit::read_text(list).find("0082AB\n"), std::string::npos);

  // clear_basic_states calls dma_init_gen_purpose directly, five times.
  const BodyInfo* caller = bank00_body("clear_basic_states_M1X1");
  ASSERT_NE(caller, nullptr);
  const auto fx = fixtures().find(caller->label);
  ASSERT_NE(fx, fixtures().end());
  size_t n_rows = 0;
  const DispatchEntry* rows = bank00_rows(&n_rows);
  struct Case {
    const char* file;
    uint8_t mode;  // channel 0's transfer mode after the call: the body's, or the planted code's
  } cases[] = {{nullptr, 0}, {list.c_str(), 1}};
  uint32_t tiers[2] = {};
  for (int k = 0; k < 2; k++) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.file ? "with the list" : "without a list");
    Harness h;
    Harness::PinImage(&planted);
    ASSERT_TRUE(h.Load("", rows, n_rows));
    Harness::PinImage(nullptr);
    use_target_file(c.file);  // in place of the harness's own list
    const uint32_t before = interp_tier_hit_count();
    const Outcome o = h.RunNative(caller->body, start_for(*caller, fx->second, 0));
    tiers[k] = interp_tier_hit_count() - before;
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(g_snes->dma->channel[0].mode, c.mode);
    h.Unload();
  }
  EXPECT_EQ(tiers[0], 0u);
  EXPECT_EQ(tiers[1], 5u) << "each of the five calls went through the interpreter";
  use_target_file(nullptr);
}

}  // namespace
