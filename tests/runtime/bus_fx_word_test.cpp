// Super FX word reads: inside an 8 KiB block the high byte is taken as the
// host byte after the low one; at a block's last byte (window ends, bank
// ends, the end of the image or of game-pak RAM) it is looked up again.
// Either way the word must be the two bytes the board's own reads give,
// also while the chip runs and owns its memory.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/bus/cpu_bus.h"
#include "snes/cart.h"
#include "snes/chips/superfx.h"
#include "tests/snes/console_fixture.h"

namespace {

struct FxWord {
  uint8_t bank;
  uint16_t address;
};

TEST(BusSuperFxWord, WordIsTheBoardsTwoBytes) {
  Snes* snes = consoletest::boot_patterned_superfx("FX WORDS", 37, 3, 8, 11, 5);
  ASSERT_NE(snes, nullptr);
  Cart* cart = snes->cart;
  SuperFx* fx = cart->superfx;
  const uint8_t last_rom_bank = uint8_t(0x40 + ((fx->rom_size - 1) >> 16));
  const uint8_t last_ram_bank = uint8_t(0x70 + ((fx->ram_size - 1) >> 16));

  const FxWord cases[] = {
      {0x00, 0x8000}, {0x00, 0x9FFE}, {0x00, 0x9FFF}, {0x01, 0xBFFF}, {0x80, 0xFFFE}, {0x00, 0xFFFF},
      {0x40, 0x1FFF}, {0x40, 0x2000}, {0x5F, 0xFFFF}, {last_rom_bank, 0xFFFE}, {last_rom_bank, 0xFFFF},
      {0x00, 0x6000}, {0x00, 0x7FFE}, {0x00, 0x7FFF}, {0x20, 0x7123}, {0x70, 0x1FFF}, {0x70, 0x4567},
      {0x70, 0xFFFF}, {last_ram_bank, 0xFFFF}, {0x71, 0x0000}, {0x78, 0x1FFE}, {0x79, 0xFFFF},
  };
  for (const FxWord& c : cases) {
    SCOPED_TRACE(testing::Message() << "bank $" << std::hex << int(c.bank) << " $" << c.address);
    const uint8_t lo = cart_read(cart, c.bank, c.address);
    const uint8_t hi = cart_read(cart, c.bank, uint16_t(c.address + 1));
    g_cpu.open_bus = 0xEE;
    cart->lastBusAddr = 0;
    EXPECT_EQ(cpu_read16(&g_cpu, c.bank, c.address), uint16_t(lo | (hi << 8)));
    EXPECT_EQ(g_cpu.open_bus, hi);
    EXPECT_EQ(cart->lastBusAddr, (uint32_t(c.bank) << 16) | c.address);
  }
  // While the chip runs with ROM and RAM access, the CPU's word is what the
  // board answers then, not the memory behind it.
  fx->sfr |= kSfrGO;
  fx->scmr |= 0x18;
  for (const FxWord& c : {FxWord{0x00, 0x8004}, FxWord{0x81, 0xC00A}, FxWord{0x00, 0x6004}, FxWord{0x3F, 0x7F00}}) {
    SCOPED_TRACE(testing::Message() << "running, bank $" << std::hex << int(c.bank) << " $" << c.address);
    const uint8_t lo = cart_read(cart, c.bank, c.address);
    const uint8_t hi = cart_read(cart, c.bank, uint16_t(c.address + 1));
    EXPECT_EQ(cpu_read16(&g_cpu, c.bank, c.address), uint16_t(lo | (hi << 8)));
  }
  fx->sfr &= uint16_t(~kSfrGO);
}

// A word at $5FFF of a system bank has its low byte in register space and
// its high byte in the board's game-pak RAM at $6000, both ways.
TEST(BusSuperFxWord, WordAt5FFFReachesGamePakRam) {
  Snes* snes = consoletest::boot_patterned_superfx("FX WORDS", 37, 3, 8, 11, 5);
  ASSERT_NE(snes, nullptr);
  Cart* cart = snes->cart;
  for (uint8_t bank : {uint8_t(0x00), uint8_t(0x12), uint8_t(0x80)}) {
    SCOPED_TRACE(int(bank));
    cpu_write8(&g_cpu, bank, 0x6000, 0x3C);
    g_cpu.open_bus = 0xEE;
    EXPECT_EQ(cpu_read16(&g_cpu, bank, 0x5FFF), 0x3CEE) << "the low byte open bus, the high byte the RAM's";
    EXPECT_EQ(g_cpu.open_bus, 0x3C);
    cpu_write16(&g_cpu, bank, 0x5FFF, 0xA55A);
    EXPECT_EQ(cart_read(cart, bank, 0x6000), 0xA5);
  }
}

}  // namespace
