// The body kit's out-of-line accesses (past work RAM) serve the Super FX
// board's game-pak RAM and ROM windows of the system banks from a view of
// the board before the bus's general path. Reads and writes, byte and word,
// must be what the bus does, with the bus address and the open-bus byte its
// own accesses leave, in every window and while the chip runs with its ROM
// and RAM, for any bank and through bank 0's calls, with the write log on,
// and on the next cartridge loaded; a body's inline reads serve the windows
// from the same view and must give the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/bus/cpu_bus.h"
#include "runtime/bodies/kit.h"
#include "runtime/bus/write_log.h"
#include "snes/cart.h"
#include "snes/chips/superfx.h"
#include "tests/kit/temp_dir.h"
#include "tests/snes/console_fixture.h"

namespace {

struct At {
  uint8_t bank;
  uint16_t address;
};

TEST(KitBusRead, TheKitsReadsAreTheBusReads) {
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
      // A body's inline read, its bank and address known only at run time
      // (a data bank, an index), which serves the windows itself.
      volatile uint8_t bank = c.bank;
      volatile uint16_t address = c.address;
      g_cpu.open_bus = 0xA5;
      cart->lastBusAddr = 0;
      EXPECT_EQ(kit::bus_rd8(&g_cpu, bank, address), want8);
      EXPECT_EQ(g_cpu.open_bus, bus8);
      EXPECT_EQ(cart->lastBusAddr, addr8);
      g_cpu.open_bus = 0xA5;
      cart->lastBusAddr = 0;
      EXPECT_EQ(kit::bus_rd16(&g_cpu, bank, address), want16);
      EXPECT_EQ(g_cpu.open_bus, bus16);
      EXPECT_EQ(cart->lastBusAddr, addr16);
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

// What a store leaves: game-pak RAM, open bus, the bus address.
struct After {
  std::vector<uint8_t> ram;
  uint8_t open_bus;
  uint32_t bus_addr;
  bool operator==(const After&) const = default;
};

TEST(KitBusRead, OutOfLineWritesAreTheBusWrites) {
  Snes* snes = consoletest::boot_patterned_superfx("KIT WRITES", 29, 7, 9, 13, 1);
  ASSERT_NE(snes, nullptr);
  Cart* cart = snes->cart;
  SuperFx* fx = cart->superfx;
  cpu_write8(&g_cpu, 0x7E, 0x0000, 0);  // the write log's switches read: off
  ASSERT_EQ(g_wlog_any, 0);
  const std::vector<uint8_t> pattern(fx->ram, fx->ram + fx->ram_size);

  // The RAM window at both ends and across its last byte into ROM, its
  // banks, ROM of the system banks and of banks $40-$5F, open space.
  const At cases[] = {
      {0x00, 0x6000}, {0x00, 0x7FFE}, {0x00, 0x7FFF}, {0x3F, 0x7123}, {0x80, 0x6001}, {0xBF, 0x7FFF},
      {0x70, 0x0042}, {0x71, 0xFFFF}, {0x00, 0x8000}, {0x40, 0x1234}, {0xC0, 0x8000},
  };
  auto store = [&](auto&& write) {
    std::copy(pattern.begin(), pattern.end(), fx->ram);
    g_cpu.open_bus = 0xA5;
    cart->lastBusAddr = 0;
    write();
    return After{std::vector<uint8_t>(fx->ram, fx->ram + fx->ram_size), g_cpu.open_bus, cart->lastBusAddr};
  };
  auto check_all = [&](const char* state) {
    for (const At& c : cases) {
      SCOPED_TRACE(testing::Message() << state << ", $" << std::hex << int(c.bank) << ":" << c.address);
      const After want8 = store([&] { cpu_write8(&g_cpu, c.bank, c.address, 0x3C); });
      const After want16 = store([&] { cpu_write16(&g_cpu, c.bank, c.address, 0x5AC3); });
      for (bool bank0 : {false, true}) {
        if (bank0 && c.bank != 0) continue;
        EXPECT_EQ(store([&] {
                    bank0 ? kit::bus_wr8_rest0(&g_cpu, c.address, 0x3C) : kit::bus_wr8_rest(&g_cpu, c.bank, c.address, 0x3C);
                  }),
                  want8);
        EXPECT_EQ(store([&] {
                    bank0 ? kit::bus_wr16_rest0(&g_cpu, c.address, 0x5AC3)
                          : kit::bus_wr16_rest(&g_cpu, c.bank, c.address, 0x5AC3);
                  }),
                  want16);
      }
    }
  };
  check_all("idle");
  // Stores reach the RAM while the chip runs with it too.
  fx->sfr |= kSfrGO;
  fx->scmr |= 0x18;
  check_all("running with ROM and RAM");
  fx->sfr &= uint16_t(~kSfrGO);
  std::copy(pattern.begin(), pattern.end(), fx->ram);
}

TEST(KitBusRead, WindowStoresAreLoggedWhileTheWriteLogIsOn) {
  Snes* snes = consoletest::boot_patterned_superfx("KIT LOG", 29, 7, 9, 13, 1);
  ASSERT_NE(snes, nullptr);
  SuperFx* fx = snes->cart->superfx;
  testkit::TempDir dir;
  const std::string path = (dir / "a.log").string();
  kit::bus_rd8_rest0(&g_cpu, 0x6000);  // (the kit's view of this board made)
  setenv("HALVEX_WLOG_ADDR", ("6000:7fff:" + path).c_str(), 1);
  wlog_reset_for_tests();
  const char* last = g_last_recomp_func;
  g_last_recomp_func = "kit";
  kit::bus_wr16_rest(&g_cpu, 0x00, 0x6100, 0x1234);
  kit::bus_wr8_rest0(&g_cpu, 0x7FF0, 0x56);
  kit::bus_wr16_rest(&g_cpu, 0x7E, 0x6200, 0x789A);  // work RAM: not the window's
  g_last_recomp_func = last;
  unsetenv("HALVEX_WLOG_ADDR");
  wlog_reset_for_tests();
  auto line = [](const char* store) {
    char text[64];
    std::snprintf(text, sizeof text, "f%-6d %s kit\n", int(snes_frame_counter), store);
    return std::string(text);
  };
  EXPECT_EQ(testkit::read_text(path), line("00:6100=1234 w2") + line("00:7FF0=56 w1") + line("7E:6200=789A w2"));
  EXPECT_EQ(fx->ram[0x0100], 0x34);
  EXPECT_EQ(fx->ram[0x0101], 0x12);
  EXPECT_EQ(fx->ram[0x1FF0], 0x56);
}

// A board as the bus shows it: every test address, byte and word, read
// through the bus and through the kit, and a store through the kit read
// back through the bus.
void expect_kit_is_the_bus(const std::vector<At>& cases, const char* board) {
  for (const At& c : cases) {
    SCOPED_TRACE(testing::Message() << board << ", $" << std::hex << int(c.bank) << ":" << c.address);
    g_cpu.open_bus = 0xA5;
    const uint8_t want8 = cpu_read8(&g_cpu, c.bank, c.address);
    const uint8_t bus8 = g_cpu.open_bus;
    g_cpu.open_bus = 0xA5;
    EXPECT_EQ(kit::bus_rd8_rest(&g_cpu, c.bank, c.address), want8);
    EXPECT_EQ(g_cpu.open_bus, bus8);
    g_cpu.open_bus = 0xA5;
    const uint16_t want16 = cpu_read16(&g_cpu, c.bank, c.address);
    const uint8_t bus16 = g_cpu.open_bus;
    g_cpu.open_bus = 0xA5;
    EXPECT_EQ(kit::bus_rd16_rest(&g_cpu, c.bank, c.address), want16);
    EXPECT_EQ(g_cpu.open_bus, bus16);
    volatile uint8_t bank = c.bank;
    volatile uint16_t address = c.address;
    g_cpu.open_bus = 0xA5;
    EXPECT_EQ(kit::bus_rd8(&g_cpu, bank, address), want8);
    EXPECT_EQ(g_cpu.open_bus, bus8);
    g_cpu.open_bus = 0xA5;
    EXPECT_EQ(kit::bus_rd16(&g_cpu, bank, address), want16);
    EXPECT_EQ(g_cpu.open_bus, bus16);
    kit::bus_wr8_rest(&g_cpu, c.bank, c.address, uint8_t(want8 ^ 0xFF));
    g_cpu.open_bus = 0xA5;
    const uint8_t now8 = cpu_read8(&g_cpu, c.bank, c.address);
    g_cpu.open_bus = 0xA5;
    cpu_write8(&g_cpu, c.bank, c.address, uint8_t(want8 ^ 0xFF));
    g_cpu.open_bus = 0xA5;
    EXPECT_EQ(now8, cpu_read8(&g_cpu, c.bank, c.address));
    cpu_write8(&g_cpu, c.bank, c.address, want8);
  }
}

// The kit's view of the board is made again for the next cartridge: a Super
// FX board with other memories (ROM twice the size, 2 KiB of game-pak RAM
// against 64 KiB, other bytes) and then a LoROM board.
TEST(KitBusRead, TheNextCartridgeIsTheOneTheKitReads) {
  const std::vector<At> cases = {
      {0x00, 0x6000}, {0x00, 0x67FF}, {0x00, 0x6800}, {0x3F, 0x7ABC}, {0x00, 0x8000},
      {0x02, 0x9234}, {0x05, 0xC001}, {0x07, 0xFFFE}, {0x87, 0x8765}, {0x00, 0x7FFE},
  };
  Snes* first = consoletest::boot_patterned_superfx("KIT FIRST", 29, 7, 9, 13, 1);
  ASSERT_NE(first, nullptr);
  cpu_write8(&g_cpu, 0x7E, 0x0000, 0);  // the write log's switches read: off
  expect_kit_is_the_bus(cases, "first Super FX board");

  testkit::SynthRomSpec spec;
  spec.cart_type = 0x13;
  spec.size = 0x40000;
  spec.ram_size_byte = 1;
  spec.title = "KIT SECOND";
  testkit::SynthRom rom(spec);
  std::vector<uint8_t> img = rom.image();
  const size_t header = rom.header_offset() - 0x10;
  for (size_t i = 0; i < img.size(); i++)
    if (i < header || i >= header + 0x50) img[i] = uint8_t(i * 53 + (i >> 15) + 11);
  Snes* second = consoletest::boot(img);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second->cart->superfx, nullptr);
  SuperFx* fx = second->cart->superfx;
  ASSERT_EQ(fx->ram_size, 0x800u);
  ASSERT_EQ(fx->rom_size, 0x40000u);
  for (uint32_t i = 0; i < fx->ram_size; i++) fx->ram[i] = uint8_t(i * 5 + 200);
  expect_kit_is_the_bus(cases, "second Super FX board");
  // The hardware's bytes: the 2 KiB mirrored through the window, the ROM's
  // 32 KiB banks past the first board's 128 KiB.
  EXPECT_EQ(kit::bus_rd8_rest(&g_cpu, 0x3F, 0x7ABC), uint8_t(0x2BC * 5 + 200));
  EXPECT_EQ(kit::bus_rd16_rest0(&g_cpu, 0x6800), uint16_t(200 | ((5 + 200) & 0xFF) << 8));
  EXPECT_EQ(kit::bus_rd8_rest(&g_cpu, 0x05, 0xC001), img[0x2C001]);
  EXPECT_EQ(kit::bus_rd16_rest(&g_cpu, 0x87, 0x8765), uint16_t(img[0x38765] | img[0x38766] << 8));

  Snes* third = consoletest::boot(consoletest::lorom_image());
  ASSERT_NE(third, nullptr);
  expect_kit_is_the_bus(cases, "LoROM board");
}

}  // namespace
