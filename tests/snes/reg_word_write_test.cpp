// Word stores to PPU and DMA channel registers take a shorter way than two
// byte stores; they must leave the console exactly as the two byte stores
// do (registers, beam, IRQ state), also when an IRQ stops the first sync,
// and word stores touching other ranges keep the byte path.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "runtime/bus/register_access.h"
#include "tests/snes/console_fixture.h"

namespace {

using RegWord = consoletest::Console;

struct Image {
  std::unique_ptr<uint8_t[]> ppu, dma, snes;
};

Image take(const Snes* s) {
  Image im{std::make_unique<uint8_t[]>(sizeof(Ppu)), std::make_unique<uint8_t[]>(sizeof(Dma)),
           std::make_unique<uint8_t[]>(sizeof(Snes))};
  std::memcpy(im.ppu.get(), s->ppu, sizeof(Ppu));
  std::memcpy(im.dma.get(), s->dma, sizeof(Dma));
  std::memcpy(im.snes.get(), s, sizeof(Snes));
  return im;
}
void put(Snes* s, const Image& im) {
  std::memcpy(s->ppu, im.ppu.get(), sizeof(Ppu));
  ppu_vram_written();
  std::memcpy(s->dma, im.dma.get(), sizeof(Dma));
  std::memcpy(s, im.snes.get(), sizeof(Snes));
}
bool same(const Image& a, const Image& b) {
  return std::memcmp(a.ppu.get(), b.ppu.get(), sizeof(Ppu)) == 0 &&
         std::memcmp(a.dma.get(), b.dma.get(), sizeof(Dma)) == 0 &&
         std::memcmp(a.snes.get(), b.snes.get(), sizeof(Snes)) == 0;
}

struct WordCase {
  const char* what;
  uint16_t address;
  uint16_t value;
  bool irq_on_the_way;  // an H-IRQ position lies inside the clocks the sync covers
};

TEST_F(RegWord, WordEqualsTwoByteStores) {
  const WordCase cases[] = {
      {"VMADD", 0x2116, 0x1234, false},
      {"VMADD, IRQ stops the first sync", 0x2116, 0x4321, true},
      {"BG1 scroll latch pair", 0x210D, 0x0155, false},
      {"last PPU pair", 0x213E, 0x00FF, false},
      {"PPU into APU ports", 0x213F, 0x5AA5, false},
      {"DMA A1T0", 0x4302, 0x8000, false},
      {"DMA size, IRQ stops the first sync", 0x4305, 0x0200, true},
      {"last DMA pair", 0x437E, 0x1111, false},
      {"DMA end into unmapped", 0x437F, 0x2222, false},
      {"multiplier pair", 0x4202, 0x0307, false},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.what);
    // H-IRQ at H = 400 on every line; the beam a little before it or not.
    snes_writeReg(snes, 0x4207, 100);
    snes_writeReg(snes, 0x4208, 0);
    snes_writeReg(snes, 0x4200, 0x10);
    place_beam(40, c.irq_on_the_way ? 380 : 500);
    snes->irqFlag = 0;
    g_cpu.master_cycles += 60;
    const Image before = take(snes);

    WriteRegWord(c.address, c.value);
    const Image word = take(snes);
    put(snes, before);
    WriteReg(c.address, uint8_t(c.value));
    WriteReg(uint16_t(c.address + 1), uint8_t(c.value >> 8));
    const Image bytes = take(snes);
    put(snes, before);

    EXPECT_TRUE(same(word, bytes));
    if (c.irq_on_the_way) {
      const Snes* after = reinterpret_cast<const Snes*>(word.snes.get());
      EXPECT_EQ(after->irqFlag, 1);
    }
  }
}

}  // namespace
