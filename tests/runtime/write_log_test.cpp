// Write logs: the scoped log around a chosen routine and the address-range
// log, fed by the bus's write functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/protocol.h"
#include "runtime/bus/write_log.h"
#include "snes/snes.h"
#include "tests/kit/temp_dir.h"

namespace {

// Feeds bus writes to the two write logs and compares the text they produce. The scoped log opens
// when a pushed routine name matches the prefix and closes when the depth it opened at is popped;
// the address log takes writes by their offset, whatever the bank. Switches are set before the
// first push or write, and the log is reset before its file is read back. TearDown reuses SetUp,
// so no switch reaches the next test.
struct WriteLog : ::testing::Test {
  void SetUp() override {
    for (const char* v : {"HALVEX_WLOG", "HALVEX_WLOG_MAXCALLS", "HALVEX_WLOG_ADDR", "HALVEX_WLOG_ADDR_CAP",
                          "HALVEX_WLOG_STATE", "HALVEX_WLOG_FUNC_PREFIX"})
      unsetenv(v);
    // Comes after the variables are removed, so that settings read later cannot pick up old ones.
    wlog_reset_for_tests();
    cpu_state_init(&g_cpu, g_ram);
  }
  void TearDown() override {
    SetUp();
    wlog_reset_for_tests();
  }
  testkit::TempDir dir;
};

TEST_F(WriteLog, ScopesRecordWritesBetweenEntryAndExit) {
  std::string path = (dir / "w.log").string();
  setenv("HALVEX_WLOG", path.c_str(), 1);
  setenv("HALVEX_WLOG_MAXCALLS", "2", 1);
  setenv("HALVEX_WLOG_FUNC_PREFIX", "upload_", 1);
  g_cpu.a = 0x1234;
  g_cpu.db = 0x7E;
  wlog_on_stack_push("other_fn", 1);
  cpu_write8(&g_cpu, 0x7E, 0x0100, 0x11);  // no scope open: not logged
  wlog_on_stack_push("upload_tiles_M1X1", 2);
  wlog_on_stack_push("upload_inner", 3);  // nested: the open scope stays
  cpu_write8(&g_cpu, 0x7E, 0x0100, 0x5A);
  // The log keeps the bank as written, 00, although the byte lands in work RAM, where
  // g_ram[0x0200] is checked below.
  cpu_write16(&g_cpu, 0x00, 0x0200, 0xBEEF);
  cpu_write16(&g_cpu, 0x7E, 0xFFFF, 0x0102);  // split across the bank edge: one line
  // The scope opened at depth 2, so popping depth 3 leaves it open.
  wlog_on_stack_pop(3);
  EXPECT_TRUE(g_wlog_scope_open);
  g_cpu.a = 0x00FF;
  wlog_on_stack_pop(2);
  EXPECT_FALSE(g_wlog_scope_open);
  // A scope without writes leaves nothing and does not count.
  wlog_on_stack_push("upload_quiet", 2);
  wlog_on_stack_pop(2);
  EXPECT_EQ(g_wlog_calls, 1);
  // Entering directly skips the prefix test, so a name without upload_ opens a scope too.
  wlog_scope_enter("third");
  cpu_write8(&g_cpu, 0x7E, 0x0300, 1);
  wlog_scope_exit();
  EXPECT_EQ(g_wlog_calls, 2);
  EXPECT_FALSE(wlog_scope_available()) << "maximum reached";
  wlog_scope_enter("fourth");
  cpu_write8(&g_cpu, 0x7E, 0x0300, 2);
  wlog_scope_exit();
  wlog_reset_for_tests();
  // Logging only observes; the writes still reach memory, low byte first.
  EXPECT_EQ(g_ram[0x0100], 0x5A);
  EXPECT_EQ(g_ram[0x0200], 0xEF);
  EXPECT_EQ(testkit::read_text(path),
            "# CALL 0 upload_tiles_M1X1 A=1234 X=0000 Y=0000 M=1 Xf=1 DB=7E PB=00\n"
            "7E:0100=5A w1\n"
            "00:0200=BEEF w2\n"
            "7E:FFFF=0102 w2\n"
            "# EXIT 0 A=00FF X=0000 Y=0000 M=1 Xf=1 DB=7E\n"
            "# CALL 1 third A=00FF X=0000 Y=0000 M=1 Xf=1 DB=7E PB=00\n"
            "7E:0300=01 w1\n"
            "# EXIT 1 A=00FF X=0000 Y=0000 M=1 Xf=1 DB=7E\n");
}

// The same scope rules, driven through the recompiled code's call stack instead of explicit
// depths.
TEST_F(WriteLog, RecompiledCallStackOpensAndClosesTheScope) {
  std::string path = (dir / "w.log").string();
  setenv("HALVEX_WLOG", path.c_str(), 1);
  setenv("HALVEX_WLOG_FUNC_PREFIX", "upload_", 1);
  recomp_runtime_reset_frame_state();
  const int base = g_recomp_stack_top;
  RecompStackPush("caller");
  RecompStackPush("upload_tiles");
  RecompStackPush("upload_inner");
  cpu_write8(&g_cpu, 0x7E, 0x0100, 0x5A);
  RecompStackPop();
  EXPECT_TRUE(g_wlog_scope_open) << "the inner level is not the scope's";
  RecompStackPop();
  EXPECT_FALSE(g_wlog_scope_open) << "leaving the matching level closes it";
  // The caller's level is still on the stack, but the scope is closed, so this write must be
  // missing from the text.
  cpu_write8(&g_cpu, 0x7E, 0x0101, 0x11);
  RecompStackPop();
  EXPECT_EQ(g_recomp_stack_top, base);
  wlog_reset_for_tests();
  EXPECT_EQ(testkit::read_text(path),
            "# CALL 0 upload_tiles A=0000 X=0000 Y=0000 M=1 Xf=1 DB=00 PB=00\n"
            "7E:0100=5A w1\n"
            "# EXIT 0 A=0000 X=0000 Y=0000 M=1 Xf=1 DB=00\n");
}

TEST_F(WriteLog, AddressRangeWithStateAndCap) {
  std::string path = (dir / "a.log").string();
  // The bounds are hexadecimal without a prefix, followed by the path. Both ends belong to the
  // range, as the write at 01FF shows.
  setenv("HALVEX_WLOG_ADDR", ("100:1ff:" + path).c_str(), 1);
  setenv("HALVEX_WLOG_ADDR_CAP", "0x2", 1);
  setenv("HALVEX_WLOG_STATE", "1", 1);
  g_cpu.dp = 0x0000;
  g_ram[0x34] = 0x22;
  g_ram[0x35] = 0x11;
  // With dp at 0, the bytes 22 11 7F at 0x34 to 0x36 form a little-endian 24-bit pointer, logged
  // as p34=7F1122.
  g_ram[0x36] = 0x7F;
  g_interp_wlog_pc24 = 0x80C123;
  const char* last = g_last_recomp_func;
  g_last_recomp_func = "fill_row";
  cpu_write8(&g_cpu, 0x00, 0x00FF, 1);   // below the range
  cpu_write8(&g_cpu, 0x7F, 0x0150, 0xAB); // any bank
  // Starts on the last offset of the range; its second byte lies outside, yet the write is logged
  // whole, as one w2 line.
  cpu_write16(&g_cpu, 0x7E, 0x01FF, 0x1234);
  cpu_write8(&g_cpu, 0x7E, 0x0180, 3);   // past the cap: counted only
  // Three writes fall in the range and are counted, though the cap of 2 lets only two lines out;
  // the one at 00FF is not counted.
  EXPECT_EQ(g_wlog_addr_n, 3u);
  g_last_recomp_func = last;
  wlog_reset_for_tests();
  std::string text = testkit::read_text(path);
  EXPECT_EQ(text.rfind("f0      7F:0150=AB w1 fill_row A=", 0), 0u) << text;
  EXPECT_NE(text.find("\nf0      7E:01FF=1234 w2 fill_row A="), std::string::npos);
  EXPECT_NE(text.find(" IPC=80C123 p34=7F1122 "), std::string::npos) << text;
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 2u);
}

TEST_F(WriteLog, MalformedAddressSwitchKeepsTheLogOff) {
  // The path after the second colon is absent, so the switch is rejected as a whole. The first
  // write makes the log find this out, and the second is no longer counted.
  setenv("HALVEX_WLOG_ADDR", "100:1ff", 1);
  cpu_write8(&g_cpu, 0x7E, 0x0150, 1);
  EXPECT_EQ(g_wlog_addr_enabled, 0);
  EXPECT_EQ(g_wlog_any, 0) << "the bus stops calling once nothing is configured";
  cpu_write8(&g_cpu, 0x7E, 0x0151, 1);
  EXPECT_EQ(g_wlog_addr_n, 0u);
}

}  // namespace
