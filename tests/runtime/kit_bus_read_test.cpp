// The body kit's out-of-line reads (past work RAM) try the Super FX ROM of
// the system banks before the bus's general path. Byte and word must be
// what the board answers, with the bus address and the open-bus byte the
// bus's own reads leave, in every window and while the chip runs with its
// ROM and RAM, for any bank and through bank 0's calls.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/cpu_bus.h"
#include "runtime/recomp_kit.h"
#include "snes/cart.h"
#include "snes/chips/superfx.h"
#include "tests/snes/console_fixture.h"

namespace {

struct At {
  uint8_t bank;
  uint16_t address;
};

TEST(KitBusRead, OutOfLineReadsAreTheBusReads) {
  Snes* snes = consoletest::boot_patterned_superfx("KIT READS", 29, 7, 9, 13, 1);
  ASSERT_NE(snes, nullptr);
  Cart* cart = snes->cart;
  SuperFx* fx = cart->superfx;

  // ROM of the system banks (and its last byte of a bank), game-pak RAM in
  // its window and its banks, ROM of banks $40-$5F, open space, a register.
  const At cases[] = {
      {0x00, 0x8000}, {0x04, 0x9FFF}, {0x0C, 0xFFFF}, {0x3F, 0xC123}, {0x80, 0x8001}, {0xBF, 0xFFFE},
      {0x00, 0x6000}, {0x06, 0x7FFF}, {0x00, 0x7123}, {0x70, 0x0042}, {0x71, 0xFFFF}, {0x40, 0x1FFF},
      {0x5F, 0xFFFF}, {0xC0, 0x8000}, {0x00, 0x5000}, {0x20, 0x2137},
  };
  auto check_all = [&](const char* state) {
    for (const At& c : cases) {
      SCOPED_TRACE(testing::Message() << state << ", $" << std::hex << int(c.bank) << ":" << c.address);
      g_cpu.open_bus = 0xA5;
      cart->lastBusAddr = 0;
      const uint8_t want8 = cpu_read8(&g_cpu, c.bank, c.address);
      const uint8_t bus8 = g_cpu.open_bus;
      const uint32_t addr8 = cart->lastBusAddr;
      g_cpu.open_bus = 0xA5;
      cart->lastBusAddr = 0;
      const uint16_t want16 = cpu_read16(&g_cpu, c.bank, c.address);
      const uint8_t bus16 = g_cpu.open_bus;
      const uint32_t addr16 = cart->lastBusAddr;
      for (bool bank0 : {false, true}) {
        if (bank0 && c.bank != 0) continue;
        g_cpu.open_bus = 0xA5;
        cart->lastBusAddr = 0;
        EXPECT_EQ(bank0 ? kit::bus_rd8_rest0(&g_cpu, c.address) : kit::bus_rd8_rest(&g_cpu, c.bank, c.address),
                  want8);
        EXPECT_EQ(g_cpu.open_bus, bus8);
        EXPECT_EQ(cart->lastBusAddr, addr8);
        g_cpu.open_bus = 0xA5;
        cart->lastBusAddr = 0;
        EXPECT_EQ(bank0 ? kit::bus_rd16_rest0(&g_cpu, c.address) : kit::bus_rd16_rest(&g_cpu, c.bank, c.address),
                  want16);
        EXPECT_EQ(g_cpu.open_bus, bus16);
        EXPECT_EQ(cart->lastBusAddr, addr16);
      }
      // The byte is the board's where the bus maps the cartridge there.
      if (c.address >= 0x6000 || (c.bank & 0x40)) {
        EXPECT_EQ(want8, cart_read(cart, c.bank, c.address));
      }
    }
  };
  check_all("idle");
  // While the chip runs with ROM and RAM access it owns them: the CPU gets
  // what the board answers then, not the memory behind it.
  fx->sfr |= kSfrGO;
  fx->scmr |= 0x18;
  check_all("running with ROM and RAM");
  fx->scmr &= uint8_t(~0x08);
  check_all("running with ROM");
  fx->sfr &= uint16_t(~kSfrGO);
}

}  // namespace
