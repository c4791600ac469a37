// The link fixture (tests/game/trlink): calls and a tail jump from a bank
// translated against the game's banks into the bodies of banks 00, 02 and 03,
// whose real code the image holds, against the interpreter running the same
// image, with clocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/bank00.h"
#include "game/bank02.h"
#include "game/bank03.h"
#include "game/trlink01_gen.h"
#include "runtime/bridge/interp_bridge.h"
#include "game/check/harness.h"
#include "tests/game/harness_suite.h"

namespace {

using b00test::Harness;
using b00test::Outcome;
using b00test::StartState;

class TrLink : public HarnessSuite<TrLink> {
 protected:
  static void SetUpTestSuite() {
    for (auto rows_of : {trlink01_rows, bank00_rows, bank02_rows, bank03_rows}) {
      size_t n = 0;
      const DispatchEntry* r = rows_of(&n);
      rows().insert(rows().end(), r, r + n);
    }
    std::sort(rows().begin(), rows().end(),
              [](const DispatchEntry& a, const DispatchEntry& b) { return a.pc24 < b.pc24; });
    ASSERT_TRUE(h().Load("trlink01_link", rows().data(), rows().size()));
    h().SetBounds(1000, 200000);
  }
  static std::vector<DispatchEntry>& rows() {
    static std::vector<DispatchEntry> r;
    return r;
  }
};

TEST_F(TrLink, CallsAndTailsIntoBanks00_02And03RunTheirBodies) {
  struct Case {
    const char* what;
    RecompBody body;
    uint32_t pc;
    uint8_t p;
    unsigned interpreted;  // routines the interpreter ran
  } cases[] = {
      {"calls into banks 00 and 02, one stand-in", tl_calls_M1X1, 0x018000, 0x30, 1},
      {"tail jump into bank 03", tl_tail_M0X1, 0x018013, 0x10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartState st;
    st.p = c.p;
    st.mem = {{0x000057, {0x02}}, {0x006F08, {0x05}}, {0x007730, {0xFF, 0xFF}}};
    EXPECT_TRUE(h().Compare(c.body, c.pc, st));
    const uint32_t tiers = interp_tier_hit_count();
    const Outcome o = h().RunNative(c.body, st);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.cpu.s, st.s);
    EXPECT_EQ(interp_tier_hit_count() - tiers, c.interpreted);
    if (c.body == tl_calls_M1X1) {
      EXPECT_EQ(o.wram[0x005B], 0x21) << "push_sound_queue queued the sound";
      EXPECT_EQ(o.wram[0x0057], 0x03);
      EXPECT_EQ(o.wram[0x0F80], 0x77) << "the stand-in ran";
    } else {
      EXPECT_EQ(o.sram[0x0F08], 0x00) << "slot 8 freed";
    }
  }
}

}  // namespace
