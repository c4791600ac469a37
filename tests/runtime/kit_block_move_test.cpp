// Block moves of the body kit: runs of plain work RAM go through host
// pointers, the watched store window and everything else byte by byte.
// Every case is checked against the instruction's own rule (A+1 bytes from
// src:X to dst:Y in order, X/Y stepping at the index width, the store hook
// told of each watched address, 7 cycles and 52 master clocks between
// bytes).
#include <gtest/gtest.h>

#include <vector>

#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/kit.h"

namespace {

std::vector<uint16_t> g_hooked;
void record_hook(uint16_t address, uint32_t) { g_hooked.push_back(address); }

uint32_t wram_index(uint8_t bank, uint16_t a) {
  if (bank == 0x7F) return 0x10000u + a;
  return a;  // bank $7E, or the low mirror (a < $2000)
}

struct MoveCase {
  const char* what;
  uint8_t src, dst;
  uint16_t x, y, count;  // count = A (A + 1 bytes move)
  uint8_t xf;
  int step;
};

TEST(KitBlockMove, MatchesTheInstructionRule) {
  const MoveCase cases[] = {
      {"plain run in bank $7E", 0x7E, 0x7E, 0x1000, 0x3000, 0x3F, 0, +1},
      {"across the watched store window", 0x7E, 0x7E, 0x4000, 0x1E60, 0x2F, 0, +1},
      {"into the low mirror's watched window", 0x7E, 0x00, 0x4000, 0x1E70, 0x0F, 0, +1},
      {"bank $7F is not watched", 0x7E, 0x7F, 0x4000, 0x1E60, 0x2F, 0, +1},
      {"8-bit indexes wrap", 0x7E, 0x7E, 0x00F0, 0x0010, 0x1F, 1, +1},
      {"across 8 KiB edges", 0x7F, 0x7E, 0x1FF0, 0x5FF8, 0x1F, 0, +1},
      {"downwards across an edge", 0x7E, 0x7F, 0x2008, 0x4004, 0x0F, 0, -1},
      {"overlapping upwards repeats the first byte", 0x7E, 0x7E, 0x1000, 0x1001, 0x0F, 0, +1},
      {"index wrap at $FFFF", 0x7E, 0x7F, 0xFFF8, 0x8000, 0x0F, 0, +1},
      {"single byte", 0x7E, 0x7E, 0x0100, 0x0200, 0x00, 0, +1},
  };
  cpu_state_init(&g_cpu, g_ram);
  cpu_set_stage_window_store_hook(&record_hook);
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t i = 0; i < 0x20000; i++) g_ram[i] = uint8_t(i * 13 + (i >> 8));
    // The rule, on a copy.
    std::vector<uint8_t> want(g_ram, g_ram + 0x20000);
    std::vector<uint16_t> want_hooked;
    uint16_t x = c.x, y = c.y;
    uint8_t last = 0;
    const uint32_t bytes = uint32_t(c.count) + 1;
    for (uint32_t k = 0; k < bytes; k++) {
      last = want[wram_index(c.src, x)];
      want[wram_index(c.dst, y)] = last;
      if (c.dst != 0x7F && y >= 0x1E72 && y <= 0x1E79) want_hooked.push_back(y);
      x = c.xf ? uint8_t(x + c.step) : uint16_t(x + c.step);
      y = c.xf ? uint8_t(y + c.step) : uint16_t(y + c.step);
    }

    g_hooked.clear();
    g_cpu.xf = c.xf;
    g_cpu.x = c.x;
    g_cpu.y = c.y;
    g_cpu.a = c.count;
    g_cpu.open_bus = 0xEE;
    const uint64_t master0 = g_cpu.master_cycles, cycles0 = g_cpu.cycles;
    kit::Frame f{"move", 0x01F0, 0, -1, 0x00, false};
    EXPECT_EQ(kit::block_move(&g_cpu, f, 0x008000, c.dst, c.src, c.step), -1);
    EXPECT_TRUE(std::vector<uint8_t>(g_ram, g_ram + 0x20000) == want);
    EXPECT_EQ(g_hooked, want_hooked);
    EXPECT_EQ(g_cpu.x, x);
    EXPECT_EQ(g_cpu.y, y);
    EXPECT_EQ(g_cpu.a, 0xFFFF);
    EXPECT_EQ(g_cpu.db, c.dst);
    EXPECT_EQ(g_cpu.open_bus, last);
    EXPECT_EQ(g_cpu.cycles - cycles0, 7u * (bytes - 1));
    // Per byte: three fetches, a read and a write of work RAM at 8 clocks,
    // two internal cycles at 6.
    EXPECT_EQ(g_cpu.master_cycles - master0, 52u * (bytes - 1));
  }
  cpu_set_stage_window_store_hook(nullptr);
}

}  // namespace
