// JSR (a,X) through a table, known to the translation or not: the console
// pushes the return address and then reads the table word, so the target
// starts with the word's high byte on the bus (an open-bus fetch there
// reads it), and the pushed bytes below it are the return address. After
// every near call the caller's code runs in its own bank again, whatever
// bank its callee was left in.
#include <gtest/gtest.h>

#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/bodies/kit.h"

namespace {

uint8_t g_bus_at_entry = 0;
int record_entry(CpuState* c) {
  g_bus_at_entry = c->open_bus;
  c->s = uint16_t(c->s + 2);  // returns
  return 0;
}

TEST(KitJsrTable, TheTargetStartsWithTheTableWordsHighByteOnTheBus) {
  cpu_state_init(&g_cpu, g_ram);
  // A table of two words at $7E:4000 (in work RAM, read through the bus):
  // JSR ($4000,X) at $7E:9000.
  const kit::Bodies body = {{record_entry, record_entry, record_entry, record_entry}};
  const kit::TableEntry table[2] = {{0x7E45DB, &body}, {0x7E1234, &body}};
  const kit::Frame f{"test", 0x01F0, 2, 0, 0x7E, true};
  for (unsigned x : {0u, 2u}) {
    SCOPED_TRACE(x);
    g_cpu.ram[0x4000] = 0xDB;
    g_cpu.ram[0x4001] = 0x45;
    g_cpu.ram[0x4002] = 0x34;
    g_cpu.ram[0x4003] = 0x12;
    g_cpu.x = uint16_t(x);
    g_cpu.s = 0x01F0;
    g_cpu.open_bus = 0xEE;
    g_bus_at_entry = 0;
    EXPECT_EQ(kit::jsr_table(&g_cpu, f, 0x7E9000, 0x4000, table, 2, -1), 0);
    EXPECT_EQ(g_bus_at_entry, x ? 0x12 : 0x45);
    EXPECT_EQ(g_cpu.ram[0x01F0], 0x90);
    EXPECT_EQ(g_cpu.ram[0x01EF], 0x02);
    EXPECT_EQ(g_cpu.s, 0x01F0);
  }
}

TEST(KitJsrTable, ATableTheTranslationDoesNotKnowDoesTheSame) {
  cpu_state_init(&g_cpu, g_ram);
  // JSR ($0400,X) at $00:9000, the table in low work RAM, its targets rows
  // of the dispatch table.
  const DispatchEntry rows[] = {{0x008123, {record_entry, record_entry, record_entry, record_entry}, 0},
                                {0x00C456, {record_entry, record_entry, record_entry, record_entry}, 0}};
  cpu_select_program(rows, 2, nullptr, 0);
  const kit::Frame f{"test", 0x01F0, 2, 0, 0x00, true};
  g_cpu.pb = 0x00;
  g_cpu.ram[0x0400] = 0x23;
  g_cpu.ram[0x0401] = 0x81;
  g_cpu.ram[0x0402] = 0x56;
  g_cpu.ram[0x0403] = 0xC4;
  for (unsigned x : {0u, 2u}) {
    SCOPED_TRACE(x);
    g_cpu.x = uint16_t(x);
    g_cpu.s = 0x01F0;
    g_cpu.open_bus = 0xEE;
    g_bus_at_entry = 0;
    EXPECT_EQ(kit::jsr_indexed(&g_cpu, f, 0x009000, 0x0400), 0);
    EXPECT_EQ(g_bus_at_entry, x ? 0xC4 : 0x81);
    EXPECT_EQ(g_cpu.ram[0x01F0], 0x90);
    EXPECT_EQ(g_cpu.ram[0x01EF], 0x02);
    EXPECT_EQ(g_cpu.s, 0x01F0);
  }
  cpu_select_empty_program();
}

// A callee body left in another bank (its return handed to the interpreter
// tier, which was stopped at its step cap in bank $16): PB is the caller's
// bank after the call, by each of the near calls, so that the caller's own
// RTS finds the return address its call pushed.
int leave_in_bank_16(CpuState* c) {
  c->pb = 0x16;
  c->s = uint16_t(c->s + 2);
  return 0;
}

TEST(KitJsrTable, ANearCallLeavesPBTheCallersBank) {
  cpu_state_init(&g_cpu, g_ram);
  const kit::Bodies body = {{leave_in_bank_16, leave_in_bank_16, leave_in_bank_16, leave_in_bank_16}};
  const DispatchEntry rows[] = {{0x0F8123, {leave_in_bank_16, leave_in_bank_16, leave_in_bank_16, leave_in_bank_16}, 0}};
  cpu_select_program(rows, 1, nullptr, 0);
  const kit::TableEntry table[1] = {{0x0F8123, &body}};
  const kit::Frame f{"test", 0x01F0, 2, 0, 0x0F, true};
  g_cpu.ram[0x0400] = 0x23;
  g_cpu.ram[0x0401] = 0x81;
  struct Case {
    const char* call;
    int (*run)(const kit::Frame&, const kit::Bodies&, const kit::TableEntry*);
  };
  const Case cases[] = {
      {"jsr", [](const kit::Frame& f, const kit::Bodies& b, const kit::TableEntry*) {
         return kit::jsr(&g_cpu, f, 0x0F9000, 0x0F8123, b);
       }},
      {"jsr_table", [](const kit::Frame& f, const kit::Bodies&, const kit::TableEntry* t) {
         return kit::jsr_table(&g_cpu, f, 0x0F9000, 0x0400, t, 1, -1);
       }},
      {"jsr_indexed", [](const kit::Frame& f, const kit::Bodies&, const kit::TableEntry*) {
         return kit::jsr_indexed(&g_cpu, f, 0x0F9000, 0x0400);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    g_cpu.pb = 0x0F;
    g_cpu.x = 0;
    g_cpu.s = 0x01F0;
    EXPECT_EQ(c.run(f, body, table), 0);
    EXPECT_EQ(g_cpu.pb, 0x0F);
    EXPECT_EQ(g_cpu.s, 0x01F0);
  }
  cpu_select_empty_program();
}

}  // namespace
