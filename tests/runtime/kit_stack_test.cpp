// The body kit's return-address pushes and pulls: in low work RAM away
// from the watched store window they are done at once; elsewhere they go
// byte by byte through the bus. Both must leave the same memory, S,
// open-bus value and store-hook reports as the byte-by-byte bus path.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/kit.h"

namespace {

std::vector<uint16_t> g_hooked;
void record_hook(uint16_t address, uint32_t) { g_hooked.push_back(address); }

struct After {
  std::vector<uint8_t> ram;
  uint16_t s;
  uint8_t open_bus;
  std::vector<uint16_t> hooked;
  uint8_t pulled[3];
};

void start(uint16_t s) {
  for (uint32_t i = 0; i < 0x2000; i++) g_cpu.ram[i] = uint8_t(i * 7 + 1);
  g_cpu.s = s;
  g_cpu.open_bus = 0xEE;
  g_hooked.clear();
}

After finish() {
  After a;
  a.ram.assign(g_cpu.ram, g_cpu.ram + 0x2000);
  a.s = g_cpu.s;
  a.open_bus = g_cpu.open_bus;
  a.hooked = g_hooked;
  return a;
}

class KitStack : public ::testing::Test {
 protected:
  void SetUp() override {
    cpu_state_init(&g_cpu, g_ram);
    cpu_set_stage_window_store_hook(&record_hook);
  }
  void TearDown() override { cpu_set_stage_window_store_hook(nullptr); }
};

const uint16_t kStacks[] = {0x01F0, 0x0000, 0x0001, 0x0002, 0x1E70, 0x1E71, 0x1E72, 0x1E73, 0x1E7A,
                            0x1E7B, 0x1E7C, 0x1E6F, 0x1FFC, 0x1FFD, 0x1FFE, 0x1FFF};

TEST_F(KitStack, PushesMatchTheBytePath) {
  const uint8_t bytes[3] = {0x81, 0x42, 0x17};
  for (int n = 2; n <= 3; n++)
    for (uint16_t s : kStacks) {
      SCOPED_TRACE(testing::Message() << n << " bytes at S=$" << std::hex << s);
      start(s);
      kit::push_return(&g_cpu, n, bytes);
      const After at_once = finish();
      start(s);
      for (int k = 0; k < n; k++) kit::push8(&g_cpu, bytes[k]);
      const After by_byte = finish();
      EXPECT_EQ(at_once.ram, by_byte.ram);
      EXPECT_EQ(at_once.s, by_byte.s);
      EXPECT_EQ(at_once.open_bus, by_byte.open_bus);
      EXPECT_EQ(at_once.hooked, by_byte.hooked);
    }
}

TEST_F(KitStack, PullsMatchTheBytePath) {
  for (int n = 2; n <= 3; n++)
    for (uint16_t s : kStacks) {
      SCOPED_TRACE(testing::Message() << n << " bytes at S=$" << std::hex << s);
      start(s);
      const uint32_t at_once = kit::pull_return(&g_cpu, n);
      const After a = finish();
      start(s);
      g_cpu.open_bus = n == 3 ? 0x6B : 0x60;  // the RTL or RTS fetched before its pulls
      uint32_t by_byte = 0;
      for (int k = 0; k < n; k++) by_byte |= uint32_t(kit::pull8(&g_cpu)) << (8 * k);
      const After b = finish();
      EXPECT_EQ(at_once, by_byte);
      EXPECT_EQ(a.s, b.s);
      EXPECT_EQ(a.open_bus, b.open_bus);
    }
}

}  // namespace

namespace {

// A pull that reads the bus where nothing answers (S moved past low work
// RAM) finds the pull's own opcode there, the console's last bus value
// after its fetch; pulls in work RAM are left as they were.
TEST_F(KitStack, APullFromOpenBusReadsItsOpcode) {
  struct Case {
    uint16_t s;
    uint8_t op;
    int n;
    uint16_t want;
  };
  const Case cases[] = {
      {0x2FF0, 0x2B, 2, 0x2B2B},  // PLD
      {0x2FF0, 0xAB, 1, 0x00AB},  // PLB
      {0x2FF0, 0x68, 1, 0x0068},  // PLA
      {0x01F0, 0x2B, 2, 0x0000},  // PLD in work RAM: its bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "S=$" << std::hex << c.s << " op $" << int(c.op));
    start(c.s);
    g_cpu.ram[0x1F1] = 0;
    g_cpu.ram[0x1F2] = 0;
    const uint16_t v = c.n == 2 ? kit::pull16(&g_cpu, c.op) : kit::pull8(&g_cpu, c.op);
    EXPECT_EQ(v, c.want);
    EXPECT_EQ(g_cpu.s, uint16_t(c.s + c.n));
  }
}

}  // namespace
