// A leaf body (no calls; it leaves by RTS or RTL alone) runs without its
// level on the recompiled-call stack. Each of its returns must give what
// the same body with the level pushed and popped gives: the result, S, the
// levels, their count and the name of the last routine. The two bodies
// below are the same code on the two protocols: each pulls `g_extra` bytes
// (dropping return addresses, so that its return lands in an ancestor's
// frame or elsewhere) and returns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/bodies/kit.h"
#include "runtime/bodies/protocol.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bus/write_log.h"

namespace {

int g_extra = 0;
bool g_long = false;

int leaf_body(CpuState* cpu) {
  KIT_ENTER_LEAF("leaf", 0x00);
  for (int k = 0; k < g_extra; k++) kit::pull8(cpu);
  return g_long ? kit::rtl_leaf(cpu, F, 0x008000) : kit::rts_leaf(cpu, F, 0x008000);
}
int plain_body(CpuState* cpu) {
  KIT_ENTER("leaf", 0x00);
  for (int k = 0; k < g_extra; k++) kit::pull8(cpu);
  return g_long ? kit::rtl(cpu, F, 0x008000) : kit::rts(cpu, F, 0x008000);
}

struct Level {
  const char* name;
  uint16_t s;
  uint8_t frame;
  uint8_t valid;
  uint8_t tail;
  bool operator==(const Level&) const = default;
};
struct After {
  int result;
  uint16_t s;
  std::string last;
  std::vector<Level> levels;
  bool operator==(const After&) const = default;
};

// The callers' levels (entry S, tail flag), each entered by a JSL, and the
// leaf entered by JSR or JSL with S at $01E0: the return addresses the
// calls pushed sit above each entry S.
struct Case {
  const char* what;
  std::vector<std::pair<uint16_t, bool>> callers;
  int extra;
  bool jsl;
  int result;  // the levels the return ends, by the skip rule
  int invalid = -1;  // a caller's level marked not valid
};

After run(RecompBody body, const Case& c) {
  cpu_state_init(&g_cpu, g_ram);
  recomp_runtime_reset_frame_state();
  static const char* const kNames[] = {"caller0", "caller1", "caller2", "caller3"};
  for (size_t i = 0; i < c.callers.size(); i++) {
    g_cpu.s = c.callers[i].first;
    g_cpu.entry_kind = 3;
    RecompStackPush(kNames[i]);
    g_cpu_entry_tailcall[i] = c.callers[i].second;
  }
  if (c.invalid >= 0) g_cpu_entry_s_valid[c.invalid] = 0;
  g_cpu.master_cycles = 1000;
  g_watchdog_counter = 9999;
  for (uint16_t a = 0x01C0; a < 0x0200; a++) g_ram[a] = uint8_t(a * 5);
  g_cpu.s = 0x01E0;
  g_cpu.pb = 0x00;
  g_cpu.entry_kind = c.jsl ? 3 : 2;
  g_extra = c.extra;
  g_long = c.jsl;
  After a;
  a.result = body(&g_cpu);
  a.s = g_cpu.s;
  a.last = g_last_recomp_func ? g_last_recomp_func : "";
  for (int i = 0; i < g_recomp_stack_top; i++)
    a.levels.push_back({g_recomp_stack[i], g_cpu_entry_s[i], g_cpu_entry_return_frame[i], g_cpu_entry_s_valid[i],
                        g_cpu_entry_tailcall[i]});
  return a;
}

// S = $01E0 at the leaf's entry; with `extra` bytes pulled its return
// pulls at $01E0 + extra, which matches a caller entered at that S.
const Case kCases[] = {
    {"plain return, no caller", {}, 0, false, 0},
    {"plain return by RTL", {{0x01F0, false}}, 0, true, 0},
    {"into the caller's frame", {{0x01F0, false}, {0x01E3, false}}, 3, false, 1},
    {"two levels up", {{0x01F0, false}, {0x01EA, false}, {0x01E4, false}}, 10, true, 2},
    {"three levels up", {{0x01EA, false}, {0x01E7, false}, {0x01E4, false}}, 10, false, 3},
    {"three levels up past a tail level", {{0x01EA, false}, {0x01E7, false}, {0x01E4, true}}, 10, false, 2},
    {"into the only caller's frame", {{0x01E4, false}}, 4, false, 1},
    {"a matching level that is not valid", {{0x01F0, false}, {0x01E4, false}}, 4, false, 0, 1},
    {"no level matches: goes on where the bytes point", {{0x01F0, false}}, 6, false, 0},
};

class KitLeaf : public ::testing::Test {
 protected:
  void TearDown() override {
    recomp_runtime_reset_frame_state();
    g_watchdog_master_bound = 0;
    g_watchdog_enabled = false;
    snes_frame_counter = 0;
  }
  void compare_all(const char* how) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message() << how << ": " << c.what);
      const After plain = run(plain_body, c);
      const After leaf = run(leaf_body, c);
      EXPECT_EQ(plain.result, c.result);
      EXPECT_EQ(leaf.result, plain.result);
      EXPECT_EQ(leaf.s, plain.s);
      EXPECT_EQ(leaf.last, plain.last);
      EXPECT_EQ(leaf.levels.size(), plain.levels.size());
      EXPECT_TRUE(leaf.levels == plain.levels);
    }
  }
};

TEST_F(KitLeaf, ReturnsLeaveWhatThePoppedLevelLeaves) { compare_all("fast path"); }

TEST_F(KitLeaf, TheSlowPathsPushTheLevelAndAgree) {
  // A write-log scope open at the return.
  g_wlog_scope_open = 1;
  compare_all("write-log scope open");
  g_wlog_scope_open = 0;
  // The ancestor trap not known to be off.
  const bool trap_off = g_ancestor_trap_off;
  g_ancestor_trap_off = false;
  compare_all("ancestor trap on");
  g_ancestor_trap_off = trap_off;
  // A watchdog whose every call goes to WatchdogCheck (a bound by clock that
  // is not reached): the level is on for the call and off again after it.
  snes_frame_counter = 1;
  g_watchdog_enabled = true;
  g_watchdog_master_bound = ~0ull;
  compare_all("watchdog checks each call");
}

TEST_F(KitLeaf, AWatchdogTripFindsTheLeafsLevel) {
  snes_frame_counter = 1;
  const Case c = {"trip", {{0x01F0, false}}, 0, false, 0};
  for (RecompBody body : {plain_body, leaf_body}) {
    g_watchdog_enabled = true;
    g_watchdog_master_bound = 1;  // reached at once (the clock starts at 1000)
    bool tripped = false;
    try {
      run(body, c);
    } catch (const WatchdogTrip&) {
      tripped = true;
    }
    EXPECT_TRUE(tripped);
    ASSERT_EQ(g_recomp_stack_top, 2);
    EXPECT_STREQ(g_recomp_stack[1], "leaf");
    EXPECT_EQ(g_cpu_entry_s[1], 0x01E0);
    EXPECT_EQ(g_cpu_entry_return_frame[1], 2);
  }
}

}  // namespace
