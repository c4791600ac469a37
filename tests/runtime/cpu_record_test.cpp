// The executing CPU state's power-on values and the console's 24-byte
// register record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "snes/cpu.h"
#include "runtime/bus/cpu_state.h"
#include "tests/kit/buffer_saveload.h"

namespace {

// The OR checks below are zero only if every listed field is zero, and the four flags that must be
// set are checked by their sum. cpu_state_compose_p rebuilds P from the separate flags, so it must
// agree with the stored p.
TEST(CpuState, PowerOnValues) {
  CpuState st;
  std::vector<uint8_t> ram(0x20000);
  // A nonzero fill exposes a field that cpu_state_init leaves untouched; on zeroed memory it could
  // pass unnoticed.
  std::memset(&st, 0xAA, sizeof st);
  cpu_state_init(&st, ram.data());
  EXPECT_EQ(st.s, 0x01FF);
  EXPECT_EQ(st.p, 0x34);
  EXPECT_EQ(cpu_state_compose_p(&st), st.p);
  EXPECT_EQ(st.a | st.x | st.y | st.dp | st.db | st.pb | st.entry_kind, 0);
  EXPECT_EQ(st.mf + st.xf + st.e + st.i, 4);
  EXPECT_EQ(st.n | st.v | st.z | st.c | st.d | st.open_bus, 0);
  EXPECT_EQ(st.cycles | st.master_cycles | st.sync_cycles, 0u);
  EXPECT_EQ(st.ram, ram.data());
}

TEST(CpuRecord, ResetKeepsTheReservedByte) {
  Cpu* cpu = cpu_init();
  ASSERT_NE(cpu, nullptr);
  EXPECT_EQ(cpu->s | cpu->a | cpu->e, 0) << "created zeroed";
  cpu->a = cpu->x = cpu->y = 0x1234;
  cpu->pc = cpu->dp = 0x5555;
  cpu->pb = cpu->db = 3;
  cpu->c = cpu->z = cpu->v = cpu->n = cpu->d = 1;
  cpu->reserved = 0x5A;
  cpu_reset(cpu);
  EXPECT_EQ(cpu->a | cpu->x | cpu->y | cpu->pc | cpu->dp | cpu->pb | cpu->db, 0);
  EXPECT_EQ(cpu->s, 0x0100);
  EXPECT_EQ(regs816_p(*cpu), 0x34);
  EXPECT_EQ(cpu->e, 1);
  EXPECT_EQ(cpu->reserved, 0x5A);
  cpu_free(cpu);
}

TEST(CpuRecord, SnapshotBlockIs24BytesAndRestoresEveryField) {
  Cpu* a = cpu_init();
  a->a = 0x0201;
  a->x = 0x0403;
  a->y = 0x0605;
  a->s = 0x0807;
  a->pc = 0x0A09;
  a->dp = 0x0C0B;
  a->pb = 0x0D;
  a->db = 0x0E;
  a->c = 1;
  a->n = 1;
  a->xf = 1;
  a->e = 1;
  testkit::BufferSaveLoad buf;
  cpu_saveload(a, buf.info());
  // Six 16-bit registers, low byte first, fill offsets 0 to 11, then pb and db, then ten one-byte
  // fields. The four flags set above are the ones at offsets 14, 17, 20 and 22.
  const std::vector<uint8_t> want = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x0D, 0x0E,
                                     1, 0, 0, 1, 0, 0, 1, 0, 1, 0};
  EXPECT_EQ(buf.data, want);
  Cpu* b = cpu_init();
  buf.rewind_for_load();
  cpu_saveload(b, buf.info());
  EXPECT_FALSE(buf.error);
  // b started zeroed, so a nonzero register that the load skipped would differ here.
  EXPECT_EQ(std::memcmp(a, b, sizeof(Cpu)), 0);
  cpu_free(a);
  cpu_free(b);
}

}  // namespace
