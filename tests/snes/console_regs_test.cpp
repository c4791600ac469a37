// System registers through the CPU-side entry points, and the console-side
// A-bus view that DMA uses.
#include <gtest/gtest.h>

#include "runtime/frame/console_start.h"
#include "runtime/bus/cpu_bus.h"
#include "tests/snes/console_fixture.h"

namespace {

using Regs = consoletest::Console;

TEST_F(Regs, StatusFlagsReadOnceAndClear) {
  snes->nmiFlag = 1;
  EXPECT_EQ(ReadRegOpenBus(0x4210, 0), 0x82);
  EXPECT_EQ(ReadRegOpenBus(0x4210, 0), 0x02);
  snes->irqFlag = 1;
  EXPECT_EQ(ReadRegOpenBus(0x4211, 0), 0x80);
  EXPECT_EQ(ReadRegOpenBus(0x4211, 0), 0x00);
  // NMITIMEN without either IRQ enable drops a pending IRQ.
  WriteReg(0x4200, 0x30);
  snes->irqFlag = 1;
  WriteReg(0x4200, 0x81);
  EXPECT_EQ(snes->irqFlag, 0);
  EXPECT_EQ(snes->nmiEnabled, 1);
  EXPECT_EQ(snes->autoJoyEnabled, 1);
}

// Bits 6-4 of RDNMI, 6-0 of TIMEUP and 5-1 of HVBJOY are the byte on the
// data bus; translated code, which fetches no operand, gets the absolute
// form's operand high byte $42 there.
TEST_F(Regs, StatusRegistersOpenBusBits) {
  place_beam(10, 0);
  struct Case { uint16_t addr; uint8_t open_bus; uint8_t expect; };
  const Case cases[] = {
      {0x4210, 0xFF, 0x72}, {0x4210, 0x00, 0x02}, {0x4211, 0xFF, 0x7F},
      {0x4211, 0x00, 0x00}, {0x4212, 0xFF, 0x3E}, {0x4212, 0x00, 0x00},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadRegOpenBus(c.addr, c.open_bus), c.expect) << std::hex << c.addr << " " << int(c.open_bus);
  snes->nmiFlag = 1;
  snes->irqFlag = 1;
  EXPECT_EQ(ReadRegOpenBus(0x4210, 0xFF), 0xF2) << "driven bits stay driven";
  EXPECT_EQ(ReadRegOpenBus(0x4211, 0x00), 0x80);
  g_cpu.open_bus = 0x00;
  EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x4210), 0x42);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x80, 0x4211), 0x42);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x4212), 0x02);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x4214) , snes->divideResult & 0xFF) << "other registers unchanged";
}

TEST_F(Regs, MultiplyAndDivide) {
  struct Op { bool divide; uint16_t a; uint8_t b; uint16_t quotient; uint16_t product_or_rem; };
  const Op ops[] = {
      {false, 200, 3, 0, 600},  {false, 255, 255, 0, 65025}, {false, 7, 0, 0, 0},
      {true, 0xFFFF, 0, 0xFFFF, 0xFFFF}, {true, 1000, 7, 142, 6}, {true, 5, 9, 0, 5},
      {true, 0x1234, 0, 0xFFFF, 0x1234},
  };
  for (const auto& op : ops) {
    if (op.divide) {
      WriteReg(0x4204, uint8_t(op.a));
      WriteReg(0x4205, uint8_t(op.a >> 8));
      WriteReg(0x4206, op.b);
      EXPECT_EQ(ReadRegOpenBus(0x4214, 0) | ReadRegOpenBus(0x4215, 0) << 8, op.quotient) << op.a << "/" << int(op.b);
    } else {
      WriteReg(0x4202, uint8_t(op.a));
      WriteReg(0x4203, op.b);
    }
    EXPECT_EQ(ReadRegOpenBus(0x4216, 0) | ReadRegOpenBus(0x4217, 0) << 8, op.product_or_rem) << op.a << "," << int(op.b);
  }
  WriteReg(0x4202, 200);
  WriteReg(0x4203, 3);
  EXPECT_EQ(ReadRegOpenBus(0x4216, 0), 0x58);
  EXPECT_EQ(ReadRegOpenBus(0x4217, 0), 0x02);
}

// A word read takes its two bytes from two addresses: the APU's ports in
// pairs (port 3's high byte is port 0 at $2143), but at $217F, the last
// port's mirror, the high byte is WMDATA at $2180, which steps the address.
TEST_F(Regs, WordReadAtTheLastPortMirrorEndsOnWmdata) {
  snes->apu->outPorts[0] = 0xA0;
  snes->apu->outPorts[3] = 0xA3;
  g_ram[0x00100] = 0x5C;
  WriteReg(0x2181, 0x00);
  WriteReg(0x2182, 0x01);
  WriteReg(0x2183, 0x00);
  EXPECT_EQ(ReadRegWord(0x2143), 0xA0A3);
  EXPECT_EQ(snes->wramPortAddr, 0x100u);
  EXPECT_EQ(ReadRegWord(0x217F), 0x5CA3);
  EXPECT_EQ(snes->wramPortAddr, 0x101u);
}

TEST_F(Regs, WramPort) {
  g_ram[0x1FFFE] = 0x11;
  g_ram[0x1FFFF] = 0x22;
  g_ram[0x00000] = 0x33;
  WriteReg(0x2181, 0xFE);
  WriteReg(0x2182, 0xFF);
  WriteReg(0x2183, 0x03);  // only bit 0 counts
  EXPECT_EQ(snes->wramPortAddr, 0x1FFFEu);
  EXPECT_EQ(ReadRegOpenBus(0x2180, 0), 0x11);
  EXPECT_EQ(ReadRegOpenBus(0x2180, 0), 0x22);
  EXPECT_EQ(ReadRegOpenBus(0x2180, 0), 0x33);  // wrapped from $1FFFF to 0
  WriteReg(0x2180, 0x44);
  EXPECT_EQ(g_ram[1], 0x44);
  // The address registers read back as open bus on the CPU side, 0 through DMA.
  EXPECT_EQ(ReadRegOpenBus(0x2181, 0x5A), 0x5A);
  EXPECT_EQ(ReadRegOpenBus(0x21FF, 0x5A), 0x5A);
  EXPECT_EQ(snes_read(snes, 0x002181), 0);
}

TEST_F(Regs, UnmappedAddressesAnswerOpenBus) {
  for (uint16_t a : {0x2008, 0x20FF, 0x2200, 0x3000, 0x4000, 0x4015, 0x4018, 0x4220, 0x4380, 0x4800, 0x5FFF})
    EXPECT_EQ(ReadRegOpenBus(a, 0xC3), 0xC3) << std::hex << a;
  WriteReg(0x4000, 0x12);  // dropped, no crash
}

TEST_F(Regs, WrioFallingEdgeLatchesTheCountersOnce) {
  place_beam(100, 800);
  WriteReg(0x4201, 0x80);
  EXPECT_EQ(snes->ppu->countersLatched, 0);
  WriteReg(0x4201, 0x00);
  EXPECT_EQ(snes->ppu->countersLatched, 1);
  EXPECT_EQ(snes->ppu->vCount, 100);
  EXPECT_EQ(snes->ppu->hCount, 200);
  ReadRegOpenBus(0x213F, 0);  // reading STAT78 clears the latch flag
  WriteReg(0x4201, 0x00);
  EXPECT_EQ(snes->ppu->countersLatched, 0);
  WriteReg(0x4201, 0xC0);
  EXPECT_EQ(ReadRegOpenBus(0x4213, 0), 0xC0);
}

TEST_F(Regs, MdmaenChargesTheTransferTimeFirst) {
  uint64_t before = g_cpu.master_cycles;
  // Channel 0: 0 bytes (65,536) fixed from $7E:0000 into the WRAM port.
  WriteReg(0x4300, 0x08);
  WriteReg(0x4301, 0x80);
  WriteReg(0x4302, 0x00);
  WriteReg(0x4303, 0x00);
  WriteReg(0x4304, 0x7E);
  WriteReg(0x4305, 0x00);
  WriteReg(0x4306, 0x00);
  g_ram[0] = 0x6B;
  WriteReg(0x2181, 0x00);
  WriteReg(0x2182, 0x00);
  WriteReg(0x2183, 0x01);
  WriteReg(0x420B, 0x01);
  EXPECT_EQ(g_cpu.master_cycles - before, 12u + 8u * 65537u);
  EXPECT_EQ(snes->beamClock, g_cpu.master_cycles);
  EXPECT_EQ(g_ram[0x10000], 0x6B);
  EXPECT_EQ(g_ram[0x1FFFF], 0x6B);
  EXPECT_EQ(snes->wramPortAddr, 0u);
  EXPECT_EQ(snes->dma->busy, 0);
  // Two channels of 4 and 2 bytes: 12 + 8 * 5 + 8 * 3.
  WriteReg(0x4305, 4);
  WriteReg(0x4310, 0x08);
  WriteReg(0x4311, 0x80);
  WriteReg(0x4314, 0x7E);
  WriteReg(0x4315, 2);
  WriteReg(0x4316, 0);
  before = g_cpu.master_cycles;
  WriteReg(0x420B, 0x03);
  EXPECT_EQ(g_cpu.master_cycles - before, 12u + 40u + 24u);
}

TEST_F(Regs, MemselAndHdmaenMirrors) {
  WriteReg(0x420D, 0x03);
  EXPECT_EQ(g_memsel, 1);
  EXPECT_EQ(cpu_region_speed(0x808000), 6u);
  WriteReg(0x420D, 0x00);
  EXPECT_EQ(cpu_region_speed(0x808000), 8u);
  WriteReg(0x420C, 0x05);
  EXPECT_EQ(g_halvex_last_hdmaen, 0x05);
  EXPECT_EQ(snes->dma->channel[2].hdmaActive, 1);
}

// A 16-bit VMDATA write must equal two byte writes whatever VMAIN says.
TEST_F(Regs, WordWriteToVmdataMatchesTwoByteWrites) {
  for (uint8_t vmain : {0x80, 0x81, 0x82, 0x00, 0x01, 0x84, 0x88, 0x8C}) {
    for (uint16_t start : {0x0000, 0x1234, 0x7FFF}) {
      Ppu* ppu = snes->ppu;
      ppu_reset(ppu);
      WriteReg(0x2100, 0x80);  // forced blank: VRAM takes the data
      WriteReg(0x2115, vmain);
      WriteReg(0x2116, uint8_t(start));
      WriteReg(0x2117, uint8_t(start >> 8));
      WriteReg(0x2118, 0xAA);
      WriteReg(0x2119, 0xBB);
      WriteReg(0x2118, 0xCC);
      WriteReg(0x2119, 0xDD);
      std::vector<uint16_t> bytes(ppu->vram, ppu->vram + 0x8000);
      uint16_t addr_bytes = ppu->vramAddr;
      ppu_reset(ppu);
      WriteReg(0x2100, 0x80);  // forced blank: VRAM takes the data
      WriteReg(0x2115, vmain);
      WriteReg(0x2116, uint8_t(start));
      WriteReg(0x2117, uint8_t(start >> 8));
      WriteRegWord(0x2118, 0xBBAA);
      WriteRegWord(0x2118, 0xDDCC);
      EXPECT_EQ(ppu->vramAddr, addr_bytes) << int(vmain) << " " << start;
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), ppu->vram)) << int(vmain) << " " << start;
    }
  }
  // VMAIN $80 at $7FFF: the word lands at $7FFF, the address moves to $8000,
  // whose next use is masked to $0000.
  ppu_reset(snes->ppu);
  WriteReg(0x2100, 0x80);
  WriteReg(0x2115, 0x80);
  WriteReg(0x2116, 0xFF);
  WriteReg(0x2117, 0x7F);
  WriteRegWord(0x2118, 0x1234);
  EXPECT_EQ(snes->ppu->vram[0x7FFF], 0x1234);
  EXPECT_EQ(snes->ppu->vramAddr, 0x8000);
  WriteRegWord(0x2118, 0x5678);
  EXPECT_EQ(snes->ppu->vram[0x0000], 0x5678);
}

TEST_F(Regs, ConsoleSideBus) {
  g_ram[0x0042] = 0x99;
  EXPECT_EQ(snes_read(snes, 0x800042), 0x99);  // low RAM mirror
  snes_write(snes, 0x7F0010, 0x5E);
  EXPECT_EQ(g_ram[0x10010], 0x5E);
  EXPECT_EQ(snes_read(snes, 0x008000), snes->cart->rom[0]);
  snes_write(snes, 0x004302, 0x34);  // DMA registers through the A-bus
  EXPECT_EQ(snes_read(snes, 0x004302), 0x34);
  snes_write(snes, 0x004202, 10);
  snes_write(snes, 0x004203, 10);
  EXPECT_EQ(snes_read(snes, 0x004216), 100);
  EXPECT_EQ(SwapInputBits(0x0001), 0x8000);
  EXPECT_EQ(SwapInputBits(0x0C00), 0x0030);
}

}  // namespace
