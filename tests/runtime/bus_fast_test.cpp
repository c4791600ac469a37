// The CPU bus's direct cartridge-memory path: every read it serves must give
// the byte the board's map gives (the image byte at the mapped offset, or
// the game-pak RAM byte), the same as the cartridge's own read, with the
// same open-bus value and bus address left behind; a running Super FX keeps
// its bus and the CPU gets the chip's fixed values.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/bus/cpu_bus.h"
#include "snes/cart.h"
#include "snes/chips/superfx.h"
#include "tests/snes/console_fixture.h"

namespace {

enum class Board { LoRom, LoRomRam, HiRom, SuperFx };

struct Booted {
  Snes* snes = nullptr;
  std::vector<uint8_t> img;  // as loaded (a power-of-two size)
};

// An image whose every byte outside the header differs from its neighbours.
Booted boot(Board board) {
  testkit::SynthRomSpec spec;
  switch (board) {
    case Board::LoRom: break;
    case Board::LoRomRam: spec.cart_type = 0x02; spec.ram_size_byte = 0x03; break;
    case Board::HiRom: spec.map = testkit::MapKind::HiROM; spec.map_mode = 0x21; break;
    case Board::SuperFx: spec.cart_type = 0x13; spec.title = "FX BOARD"; break;
  }
  testkit::SynthRom rom(spec);
  Booted b;
  b.img = rom.image();
  const size_t header = rom.header_offset() - 0x10;
  for (size_t i = 0; i < b.img.size(); i++)
    if (i < header || i >= header + 0x50) b.img[i] = uint8_t((i * 31 + 7) ^ (i >> 9));
  b.snes = consoletest::boot(b.img);
  if (b.snes && b.snes->cart->sram)
    for (uint32_t i = 0; i < b.snes->cart->sramSize; i++) b.snes->cart->sram[i] = uint8_t(i * 5 + 1);
  return b;
}

struct Read {
  Board board;
  uint8_t bank;
  uint16_t address;
  int rom_offset;   // expected image byte, or -1
  int ram_offset;   // expected game-pak RAM byte, or -1
};

const Read kReads[] = {
    {Board::LoRom, 0x00, 0x8000, 0x00000, -1},
    {Board::LoRom, 0x01, 0xC123, 0x0C123, -1},
    {Board::LoRom, 0x83, 0xFFFE, 0x1FFFE, -1},
    {Board::LoRom, 0x45, 0x1234, 0x229234, -1},   // banks $40-$6F: both halves
    {Board::LoRom, 0xC4, 0x8001, 0x220001, -1},            // mirrored past the image
    {Board::LoRom, 0xFE, 0x9000, 0x3F1000, -1},
    {Board::LoRom, 0x70, 0x0010, 0x380010, -1},            // no RAM: the image shows
    {Board::LoRomRam, 0x70, 0x0010, -1, 0x0010},
    {Board::LoRomRam, 0x01, 0x8010, 0x08010, -1},
    {Board::HiRom, 0xC1, 0x2345, 0x12345, -1},
    {Board::HiRom, 0x40, 0x0007, 0x00007, -1},
    {Board::HiRom, 0x01, 0x9000, 0x19000, -1},
    {Board::SuperFx, 0x00, 0x8000, 0x00000, -1},
    {Board::SuperFx, 0x81, 0x8123, 0x08123, -1},
    {Board::SuperFx, 0x41, 0x0123, 0x10123, -1},
    {Board::SuperFx, 0xC0, 0xFFFF, 0x0FFFF, -1},
    {Board::SuperFx, 0x70, 0x1234, -1, 0x01234},
    {Board::SuperFx, 0xF1, 0x0042, -1, 0x10042},
    {Board::SuperFx, 0x00, 0x6042, -1, 0x00042},
    {Board::SuperFx, 0x78, 0x0005, -1, 0x00005},
    {Board::SuperFx, 0x00, 0x7FFF, -1, 0x01FFF},           // word: RAM byte, then ROM byte
};

uint8_t expected(const Booted& b, const Read& r) {
  if (r.rom_offset >= 0) return b.img[size_t(r.rom_offset) % b.img.size()];
  return b.snes->cart->sram[size_t(r.ram_offset) % b.snes->cart->sramSize];
}

TEST(BusCartridge, ReadsGiveTheMappedByte) {
  for (const Read& r : kReads) {
    SCOPED_TRACE(testing::Message() << "bank $" << std::hex << int(r.bank) << " $" << r.address);
    Booted b = boot(r.board);
    ASSERT_NE(b.snes, nullptr);
    Cart* cart = b.snes->cart;
    const uint8_t want = expected(b, r);
    g_cpu.open_bus = 0xEE;
    EXPECT_EQ(cpu_read8(&g_cpu, r.bank, r.address), want);
    EXPECT_EQ(g_cpu.open_bus, want);
    EXPECT_EQ(cart->lastBusAddr, (uint32_t(r.bank) << 16) | r.address);
    EXPECT_EQ(cart_read(cart, r.bank, r.address), want);
    // A word read: low byte here, high byte at the next address.
    cart->lastBusAddr = 0;
    const uint16_t w = cpu_read16(&g_cpu, r.bank, r.address);
    EXPECT_EQ(w & 0xFF, want);
    EXPECT_EQ(w >> 8, cart_read(cart, r.bank, uint16_t(r.address + 1)));
    EXPECT_EQ(g_cpu.open_bus, w >> 8);
    EXPECT_EQ(cart->lastBusAddr, (uint32_t(r.bank) << 16) | r.address);
  }
}

// The last byte of the image: the word's high byte comes through the byte
// path (here $03:0000, low work RAM), never from past the allocation.
TEST(BusCartridge, WordAtTheEndOfTheImage) {
  Booted b = boot(Board::LoRom);
  ASSERT_NE(b.snes, nullptr);
  ASSERT_EQ(b.snes->cart->romSize, 0x20000u);
  g_cpu.ram[0x0000] = 0x6C;
  EXPECT_EQ(cpu_read16(&g_cpu, 0x03, 0xFFFF), uint16_t(b.img[0x1FFFF] | (0x6C << 8)));
  EXPECT_EQ(g_cpu.open_bus, 0x6C);
}

TEST(BusCartridge, SuperFxRamWritesLandInGamePakRam) {
  Booted b = boot(Board::SuperFx);
  ASSERT_NE(b.snes, nullptr);
  uint8_t* ram = b.snes->cart->sram;
  cpu_write8(&g_cpu, 0x70, 0x2200, 0x5A);
  EXPECT_EQ(ram[0x2200], 0x5A);
  EXPECT_EQ(g_cpu.open_bus, 0x5A);
  cpu_write8(&g_cpu, 0x00, 0x7FFE, 0xA5);  // the $6000 window: RAM $1FFE
  EXPECT_EQ(ram[0x1FFE], 0xA5);
  // Bank $71 mirrors the 64 KiB of RAM.
  ASSERT_EQ(b.snes->cart->sramSize, 0x10000u);
  cpu_write16(&g_cpu, 0x71, 0x0010, 0xBEEF);
  EXPECT_EQ(ram[0x0010], 0xEF);
  EXPECT_EQ(ram[0x0011], 0xBE);
  EXPECT_EQ(g_cpu.open_bus, 0xBE);
  EXPECT_EQ(b.snes->cart->lastBusAddr, 0x710010u);
  // Running with the RAM bus does not stop the CPU's writes on this board.
  b.snes->cart->superfx->sfr |= kSfrGO;
  b.snes->cart->superfx->scmr |= 0x08;
  cpu_write8(&g_cpu, 0x70, 0x0001, 0x99);
  EXPECT_EQ(ram[0x0001], 0x99);
}

// GSU running with RON: ROM reads answer the fixed pattern by the low four
// address bits; with RAN: game-pak RAM reads answer 0. ROM and RAM are
// independent.
TEST(BusCartridge, RunningSuperFxKeepsItsBus) {
  static const uint8_t kFixed[16] = {0, 1, 0, 1, 4, 1, 0, 1, 0, 1, 8, 1, 0, 1, 12, 1};
  Booted b = boot(Board::SuperFx);
  ASSERT_NE(b.snes, nullptr);
  SuperFx* fx = b.snes->cart->superfx;
  fx->sfr |= kSfrGO;
  fx->scmr = uint8_t((fx->scmr & ~0x18) | 0x10);
  for (uint16_t a = 0x8000; a < 0x8010; a++) EXPECT_EQ(cpu_read8(&g_cpu, 0x00, a), kFixed[a & 15]) << a;
  EXPECT_EQ(cpu_read8(&g_cpu, 0x56, 0x000A), 8);
  EXPECT_EQ(cpu_read16(&g_cpu, 0x40, 0x000E), 0x010C);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x70, 0x0003), b.snes->cart->sram[3]);
  fx->scmr = uint8_t((fx->scmr & ~0x18) | 0x08);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x70, 0x0003), 0);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x6003), 0);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x8003), b.img[3]);
  // Stopped: both buses back to the CPU.
  fx->sfr &= uint16_t(~kSfrGO);
  fx->scmr |= 0x18;
  EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x8004), b.img[4]);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x70, 0x0004), b.snes->cart->sram[4]);
}

}  // namespace
