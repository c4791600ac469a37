// Every body of the bank's dispatch table against the interpreter running
// the same bytes: for each row and each width with a body, starting states
// generated from a per-routine fixture (registers within the widths, the
// other flags and, where the routine allows, the direct page varied), all
// compared with clocks, the clocks up to the sites a body leaves to the
// interpreter included.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>

#include "game/game_banks.h"
#include "runtime/bus/cpu_bus.h"
#include "snes/snes.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"

namespace {

using b00test::Harness;
using b00test::Options;
using b00test::StartState;
using b00test::Fixture;
using b00test::fixtures;
using b00test::options_for;
using b00test::start_for;

// One case per bank of the program's registry (by its index there).
class Rows : public ::testing::TestWithParam<size_t> {
 protected:
  static Harness& h() {
    static Harness harness;
    return harness;
  }
};

TEST(RowsRegistry, HoldsBanks) { ASSERT_GT(kGameBankCount, 0u); }

// Each bank, with its own plan where its test gives one, else each body
// from its fixture.
TEST_P(Rows, EveryBodyAtEveryWidthMatchesTheInterpreter) {
  const GameBank& bank = kGameBanks[GetParam()];
  SCOPED_TRACE(bank.stem);
  size_t n_rows = 0, n_bodies = 0;
  const DispatchEntry* rows = bank.rows(&n_rows);
  const BodyInfo* bodies = bank.bodies(&n_bodies);
  // Every body slot of the table is one generated body, and the reverse.
  std::set<RecompBody> slots;
  for (size_t i = 0; i < n_rows; i++)
    for (RecompBody b : rows[i].bodies)
      if (b) slots.insert(b);
  ASSERT_EQ(slots.size(), n_bodies);
  for (size_t i = 0; i < n_bodies; i++) EXPECT_TRUE(slots.count(bodies[i].body)) << bodies[i].name;
  if (n_bodies == 0) return;
  auto plan = b00test::bank_plans().find(bank.bank);
  if (plan != b00test::bank_plans().end()) {
    const std::vector<DispatchEntry> table = plan->second.rows();
    ASSERT_TRUE(h().Load(plan->second.image, table.data(), table.size()));
    h().SetBounds(1000, 2000000);
    for (size_t i = 0; i < n_bodies; i++) {
      b00test::Tally t;
      plan->second.compare(h(), bodies[i], t);
      EXPECT_TRUE(t.result()) << bodies[i].name;
    }
    h().Unload();
    return;
  }
  std::string loaded;
  for (size_t i = 0; i < n_bodies; i++) {
    const BodyInfo& b = bodies[i];
    auto it = fixtures().find(b.label);
    ASSERT_NE(it, fixtures().end()) << "no fixture for " << b.label;
    const Fixture& f = it->second;
    if (loaded != f.image) {
      if (!loaded.empty()) h().Unload();
      ASSERT_TRUE(h().Load(f.image, rows, n_rows));
      h().SetBounds(1000, 2000000);
      loaded = f.image;
    }
    const Options opt = options_for(b);
    for (unsigned seed = 0; seed < 3; seed++) {
      const StartState s = start_for(b, f, seed);
      EXPECT_TRUE(f.outer ? h().Compare(f.outer, f.outer_pc, s, b00test::outer_options(opt)) : h().Compare(b.body, b.pc, s, opt))
          << b.name << " seed " << seed;
    }
  }
  if (!loaded.empty()) h().Unload();
}

INSTANTIATE_TEST_SUITE_P(EveryBank, Rows, ::testing::Range(size_t(0), kGameBankCount),
                         [](const ::testing::TestParamInfo<size_t>& p) { return std::string(kGameBanks[p.param].stem); });

}  // namespace
