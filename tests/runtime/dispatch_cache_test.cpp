// Dispatch look-ups remember recent addresses. Whatever the order of the
// look-ups and however often the program table changes, every answer must
// be the row a fresh binary search of the table in force finds (or none).
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "snes/snes.h"

namespace {

int body_a(CpuState*) { return 0; }
int body_b(CpuState*) { return 0; }

// The reference: a binary search of the table in force.
const DispatchEntry* reference_row(uint32_t pc24) {
  size_t lo = 0, hi = g_dispatch_table_count;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const uint32_t v = g_dispatch_table[mid].pc24;
    if (v == pc24) return &g_dispatch_table[mid];
    if (v < pc24) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

// Rows at every 5th address of a run (so that neighbours and far addresses
// share cache slots), each with its own argument count.
std::vector<DispatchEntry> make_rows(uint32_t base, int n, RecompBody body, uint8_t salt) {
  std::vector<DispatchEntry> rows;
  for (int i = 0; i < n; i++)
    rows.push_back({base + uint32_t(i) * 5, {body, nullptr, body, body}, uint8_t(salt + i)});
  return rows;
}

std::vector<uint32_t> probes() {
  std::vector<uint32_t> pcs;
  uint32_t r = 12345;
  for (int i = 0; i < 600; i++) {
    r = r * 1103515245u + 12345u;
    const uint32_t pick = (r >> 8) % 3;
    if (pick == 0) pcs.push_back(0x008000 + ((r >> 12) % 1200));         // rows of table A and gaps
    else if (pick == 1) pcs.push_back(0x018000 + ((r >> 12) % 1200));    // rows of table B and gaps
    else pcs.push_back(((r >> 4) & 0x3FFFFF) | 0x008000);                 // anywhere
  }
  return pcs;
}

// A few addresses of both tables' rows and gaps, few enough to stay in the
// cache from one check to the next.
const std::vector<uint32_t> kHot = {0x008000, 0x008001, 0x008005, 0x008006, 0x00800A, 0x008064,
                                    0x008065, 0x0083E3, 0x018000, 0x018001, 0x018005, 0x0182E9};

void check_list(const char* what, const std::vector<uint32_t>& pcs) {
  for (uint32_t pc : pcs) {
    const DispatchEntry* ref = reference_row(pc);
    for (int mx = 0; mx < 4; mx++) {
      g_cpu.mf = uint8_t(mx >> 1);
      g_cpu.xf = uint8_t(mx & 1);
      ASSERT_EQ(_cpu_dispatch_lookup(&g_cpu, pc), ref ? ref->bodies[mx] : nullptr)
          << what << " pc " << std::hex << pc << " mx " << mx;
    }
    const bool mirrored = (pc >> 16) < 0x40 || ((pc >> 16) >= 0x80 && (pc >> 16) < 0xC0);
    const DispatchEntry* arg_row = ref ? ref : (mirrored ? reference_row(pc ^ 0x800000) : nullptr);
    ASSERT_EQ(cpu_dispatch_inline_arg_bytes(pc), arg_row ? arg_row->inline_arg_bytes : 0)
        << what << " pc " << std::hex << pc;
  }
}

// The hot addresses first (answered from the cache filled by the previous
// check, if it is stale), then many, then the hot ones again.
void expect_same_as_reference(const char* what) {
  check_list(what, kHot);
  check_list(what, probes());
  check_list(what, kHot);
}

TEST(DispatchCache, AnswersMatchAFreshSearchAcrossTableChanges) {
  static uint8_t ram[0x20000];
  cpu_state_init(&g_cpu, ram);
  std::vector<DispatchEntry> a = make_rows(0x008000, 200, body_a, 1);
  std::vector<DispatchEntry> b = make_rows(0x018000, 150, body_b, 100);

  cpu_select_program(a.data(), a.size(), nullptr, 0);
  expect_same_as_reference("table A");
  expect_same_as_reference("table A again");

  // The same table re-selected after its rows changed in place.
  for (auto& row : a) row.pc24 += 1;
  cpu_select_program(a.data(), a.size(), nullptr, 0);
  expect_same_as_reference("table A moved by one");

  cpu_select_program(b.data(), b.size(), nullptr, 0);
  expect_same_as_reference("table B");

  // A shorter selection of the same storage.
  cpu_select_program(a.data(), a.size() / 2, nullptr, 0);
  expect_same_as_reference("half of table A");

  cpu_select_empty_program();
  expect_same_as_reference("empty program");

  cpu_select_program(nullptr, 0, nullptr, 0);
  expect_same_as_reference("built-in rows");

  cpu_select_empty_program();
}

// Rows registered while the built-in rows are in force, out of order and
// at addresses the cache has just answered "none" for, are found by the
// next look-up.
TEST(DispatchCache, RowsRegisteredLaterAreFoundAtOnce) {
  static uint8_t ram[0x20000];
  cpu_state_init(&g_cpu, ram);
  g_cpu.mf = 1;
  g_cpu.xf = 1;
  cpu_select_program(nullptr, 0, nullptr, 0);
  static std::vector<DispatchEntry> late = make_rows(0x3DF000, 3, body_b, 7);
  std::swap(late[0], late[2]);
  for (const DispatchEntry& row : late) ASSERT_EQ(_cpu_dispatch_lookup(&g_cpu, row.pc24), nullptr);
  dispatch_register_rows(late.data(), late.size());
  for (const DispatchEntry& row : late) EXPECT_EQ(_cpu_dispatch_lookup(&g_cpu, row.pc24), body_b) << std::hex << row.pc24;
  expect_same_as_reference("built-in rows with rows registered later");
  cpu_select_empty_program();
}

}  // namespace
