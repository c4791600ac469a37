// The bank's dispatch rows: ordered for the lookup's binary search, one row
// per entry address, and every body reachable through the runtime's lookup
// at the widths its row gives.
#include <gtest/gtest.h>

#include <set>

#include "game/bank00_rows.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"

namespace {

TEST(Bank00Rows, SortedUniqueAndFoundByTheLookup) {
  size_t n = 0;
  const DispatchEntry* rows = bank00_rows(&n);
  ASSERT_GT(n, 0u);
  cpu_select_program(rows, n, nullptr, 0);
  std::set<uint32_t> routines_with_body;
  for (size_t i = 0; i < n; ++i) {
    const DispatchEntry& r = rows[i];
    // Besides its own entries the table holds the two data addresses of
    // banks $30 and $A9, which get no body.
    if (r.pc24 >> 16 != 0) {
      EXPECT_TRUE(r.pc24 == 0x30F010 || r.pc24 == 0xA9F585) << std::hex << r.pc24;
      for (RecompBody b : r.bodies) EXPECT_EQ(b, nullptr) << std::hex << r.pc24;
    }
    if (i) {
      EXPECT_LT(rows[i - 1].pc24, r.pc24) << "rows out of order at " << std::hex << r.pc24;
    }
    for (int w = 0; w < 4; ++w) {
      CpuState c{};
      c.mf = uint8_t(w >> 1);
      c.xf = uint8_t(w & 1);
      EXPECT_EQ(_cpu_dispatch_lookup(&c, r.pc24), r.bodies[w])
          << std::hex << r.pc24 << " widths " << w;
      if (r.bodies[w]) routines_with_body.insert(r.pc24);
    }
  }
  // The translated routines of the bank: the engine core, the audio upload,
  // the queues and uploads, and the twenty of the tile animation.
  EXPECT_EQ(routines_with_body.size(), 57u);
  cpu_select_empty_program();
}

}  // namespace
