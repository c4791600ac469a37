// Dispatch table lookups, mirrors, computed returns, the RAM-routine guard
// and census.
#include <gtest/gtest.h>

#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "snes/snes.h"

namespace {

// Counts body calls, which tells a lookup that ran something from one that merely returned 0;
// SetUp clears it.
int g_ran = 0;
int body_a(CpuState*) { return ++g_ran, 0; }

// Rows must ascend by address because they are found by binary search. The four bodies are indexed
// by mf * 2 + xf, and the last number is the count of inline argument bytes.
const DispatchEntry kRows[] = {
    {0x008150, {nullptr, nullptr, nullptr, body_a}, 0},  // M1X1 only
    {0x00BE39, {nullptr, nullptr, nullptr, nullptr}, 8},
    {0x00C000, {nullptr, nullptr, nullptr, nullptr}, 0},  // a row without a body
    {0x408150, {body_a, body_a, body_a, body_a}, 0},
    {0x7E2000, {body_a, body_a, body_a, body_a}, 0},
};

class Dispatch : public ::testing::Test {
 protected:
  // The CPU state and the selected program are globals, so each test starts from a fresh state and
  // TearDown deselects the rows.
  void SetUp() override {
    cpu_state_init(&g_cpu, g_ram);
    cpu_select_program(kRows, sizeof kRows / sizeof kRows[0], nullptr, 0);
    g_ran = 0;
  }
  void TearDown() override { cpu_select_empty_program(); }
  void widths(int m, int x) {
    g_cpu.mf = uint8_t(m);
    g_cpu.xf = uint8_t(x);
  }
};

TEST_F(Dispatch, OnlyTheSlotOfTheCurrentWidthsIsUsed) {
  // M0X1 picks slot 1, which is null in the row for $00:8150; M1X1 picks slot 3, the only one
  // filled.
  widths(0, 1);
  EXPECT_EQ(_cpu_dispatch_lookup(&g_cpu, 0x008150), nullptr);
  EXPECT_EQ(cpu_dispatch_pc_paired(&g_cpu, 0x008150, 2), 0);
  EXPECT_EQ(g_ran, 0);
  widths(1, 1);
  EXPECT_EQ(_cpu_dispatch_lookup(&g_cpu, 0x008150), &body_a);
  cpu_dispatch_pc_paired(&g_cpu, 0x008150, 3);
  EXPECT_EQ(g_ran, 1);
  // The last argument of the paired call is stored as the entry kind.
  EXPECT_EQ(g_cpu.entry_kind, 3);
}

TEST_F(Dispatch, MirrorBanksAreRetriedOnlyInTheSystemRanges) {
  widths(1, 1);
  struct Case {
    uint32_t pc;
    int has;
  } cases[] = {{0x008150, 1}, {0x808150, 1}, {0x408150, 1}, {0xC08150, 0}, {0x008151, 0}, {0x3F8150, 0}};
  for (const Case& c : cases) EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, c.pc), c.has) << std::hex << c.pc;
  EXPECT_EQ(cpu_dispatch_inline_arg_bytes(0x00BE39), 8);
  EXPECT_EQ(cpu_dispatch_inline_arg_bytes(0x80BE39), 8);
  EXPECT_EQ(cpu_dispatch_inline_arg_bytes(0x40BE39), 0);
  EXPECT_EQ(cpu_dispatch_inline_arg_bytes(0x00BE3A), 0);
}

TEST_F(Dispatch, ComputedReturnToAnAddressWithoutARowRunsNothing) {
  widths(1, 1);
  g_cpu.s = 0x1F00;
  g_cpu.pb = 0;
  EXPECT_EQ(cpu_dispatch_pc_from(&g_cpu, 0x028123, 0x1F03, 0x008000), 0);
  // Even on a miss, S takes the value passed in and PB takes the target's bank, although no body
  // runs.
  EXPECT_EQ(g_cpu.s, 0x1F03);
  EXPECT_EQ(g_cpu.pb, 0x02);
  EXPECT_EQ(g_ran, 0);
  // A hit through the mirror keeps the target's own bank.
  EXPECT_EQ(cpu_dispatch_pc_from(&g_cpu, 0x808150, 0x1F03, 0x008000), 0);
  EXPECT_EQ(g_ran, 1);
  EXPECT_EQ(g_cpu.pb, 0x80);
}

TEST_F(Dispatch, BuiltInRowsAreSortedOnceAndFoundByBinarySearch) {
  static const DispatchEntry late[] = {{0x05A000, {body_a, body_a, body_a, body_a}, 0},
                                       {0x018000, {body_a, body_a, body_a, body_a}, 2}};
  static const DispatchEntry early[] = {{0x038000, {nullptr, nullptr, nullptr, body_a}, 0}};
  // Registered out of order on purpose: $05:A000, $01:8000, then $03:8000. Selecting a null table
  // puts the built-in rows in force, and they must come out sorted.
  dispatch_register_rows(late, 2);
  dispatch_register_rows(early, 1);
  cpu_select_program(nullptr, 0, nullptr, 0);
  widths(1, 1);
  // Strictly ascending, so a duplicate address would fail as well.
  for (size_t i = 1; i < g_dispatch_table_count; i++)
    ASSERT_LT(g_dispatch_table[i - 1].pc24, g_dispatch_table[i].pc24);
  EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x05A000), 1);
  EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x038000), 1);
  EXPECT_EQ(cpu_dispatch_inline_arg_bytes(0x818000), 2);
  cpu_select_empty_program();
  EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x05A000), 0);
}

TEST_F(Dispatch, RamGuardRefusesChangedBytesAndReportsOnPowersOfTwo) {
  widths(1, 1);
  const uint8_t code[4] = {0xA9, 0x01, 0x60, 0x00};
  memcpy(&g_ram[0x2000], code, 4);
  // The guard hashes only the first three bytes; the fourth lies outside the routine.
  RamRoutineGuard guard = {0x7E2000, 3, rtl_fnv1a(code, 3)};
  cpu_select_program(kRows, sizeof kRows / sizeof kRows[0], &guard, 1);
  EXPECT_EQ(_ram_guard_blocks(&g_cpu, 0x7E2000), 0);
  EXPECT_NE(_cpu_dispatch_lookup(&g_cpu, 0x7E2000), nullptr);
  // Changes one byte inside the guarded range, so the hash no longer matches and the lookup
  // refuses the row although it is still in the table.
  g_ram[0x2001] = 0x02;
  testing::internal::CaptureStderr();
  // Five refusals are reported only at counts 1, 2 and 4, which keeps a routine called every frame
  // from flooding stderr.
  for (int i = 0; i < 5; i++) EXPECT_EQ(_cpu_dispatch_lookup(&g_cpu, 0x7E2000), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  for (const char* n : {"[x1]", "[x2]", "[x4]"}) EXPECT_NE(err.find(n), std::string::npos) << err;
  EXPECT_EQ(err.find("[x3]"), std::string::npos);
  EXPECT_EQ(err.find("[x5]"), std::string::npos);
  // Bank $7F address without a guard row: refused as well.
  EXPECT_EQ(_ram_guard_blocks(&g_cpu, 0x7F0000), 1);
  EXPECT_EQ(_ram_guard_blocks(&g_cpu, 0x008150), 0);
}

TEST_F(Dispatch, CensusMeasuresRamRoutinesUpToTheirReturn) {
  g_ram[0x3000] = 0x60;                    // RTS at once
  const uint8_t body[] = {0xA9, 0x00, 0x6B};  // LDA #0 / RTL
  // Bank $7F is the second 64 KiB of RAM, so $7F:3100 is offset 0x13100.
  memcpy(&g_ram[0x13100], body, 3);
  // The census is global and may already hold entries, so the new ones are found relative to this
  // count.
  int before = g_ram_routine_count;
  ram_routine_note(0x7E3000, 0x008000, 3);
  ram_routine_note(0x7F3100, 0x008010, 1);
  ram_routine_note(0x008000, 0x008000, 3);  // not RAM: ignored
  ASSERT_EQ(g_ram_routine_count, before + 2);
  const RamRoutineNote& a = g_ram_routines[before];
  const RamRoutineNote& b = g_ram_routines[before + 1];
  // The length includes the return opcode itself, so a lone RTS measures 1.
  EXPECT_EQ(a.length, 1);
  EXPECT_EQ(a.hits, 1u);
  EXPECT_EQ(b.length, 3);
  EXPECT_EQ(b.mx, 1);
  EXPECT_EQ(b.fnv, rtl_fnv1a(body, 3));
  // Alters a byte within the measured length. The next note for the same address updates the
  // existing entry, raising its hits and marking it changed.
  g_ram[0x13101] = 0x05;
  ram_routine_note(0x7F3100, 0x008010, 1);
  EXPECT_EQ(b.hits, 2u);
  EXPECT_EQ(b.changed, 1) << "the code changed between calls";
}

}  // namespace
