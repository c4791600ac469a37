// A console made without the runtime's start-up (no CPU clock, open-bus
// byte, ROM pointer or APU port calls handed over) still runs on its own.
#include <gtest/gtest.h>

#include <vector>

#include "snes/audio/apu.h"
#include "snes/cart.h"
#include "snes/dma.h"
#include "snes/refresh.h"
#include "snes/snes.h"

TEST(ConsoleStandalone, RunsWithoutHandOver) {
  snes_set_clock_source(nullptr);
  snes_set_apu_host({});
  cart_set_open_bus_source(nullptr);
  dma_set_rom_ptr(nullptr);
  std::vector<uint8_t> ram(0x20000);
  Snes* snes = snes_init(ram.data());
  ASSERT_NE(snes, nullptr);
  snes_reset(snes, true);

  // APU ports: a read sees the port as it stands, a write goes nowhere.
  snes->apu->outPorts[1] = 0x5A;
  EXPECT_EQ(snes_readBBus(snes, 0x41), 0x5A);
  snes_writeBBus(snes, 0x42, 0x77);
  EXPECT_EQ(snes->apu->inPorts[2], 0);

  // The console's own clock: no work yet, so no refresh is owed; $4212
  // reads the beam at it.
  EXPECT_EQ(snes_refresh_charge(), 0u);
  EXPECT_EQ(snes_readReg(snes, 0x4212) & 0x80, 0);

  // A general DMA from work RAM to WRAM's port moves the CPU's clock it has.
  ram[0x100] = 0xAB;
  snes_write(snes, 0x4300, 0x00);  // A -> B, one register
  snes_write(snes, 0x4301, 0x80);  // $2180
  snes_write(snes, 0x4302, 0x00);
  snes_write(snes, 0x4303, 0x01);
  snes_write(snes, 0x4304, 0x7E);
  snes_write(snes, 0x4305, 0x01);
  snes_write(snes, 0x4306, 0x00);
  snes_write(snes, 0x2181, 0x00);
  snes_write(snes, 0x2182, 0x02);
  snes_write(snes, 0x2183, 0x00);
  snes_write(snes, 0x420B, 0x01);
  EXPECT_EQ(ram[0x200], 0xAB);
  snes_free(snes);
}
