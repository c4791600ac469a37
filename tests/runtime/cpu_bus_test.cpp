// The CPU-state bus over a console built from synthetic images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "runtime/frame/console_start.h"
#include "runtime/bus/cpu_bus.h"
#include "snes/memory_map.h"
#include "base/env.h"
#include "runtime/state/battery_ram.h"
#include "tests/kit/temp_dir.h"
#include "tests/snes/console_fixture.h"

namespace {

class Bus : public ::testing::Test {
 protected:
  void boot(uint8_t chipset = 0x00, uint8_t ram_byte = 0x00) {
    ASSERT_NE(consoletest::boot(consoletest::lorom_image(chipset, ram_byte)), nullptr);
  }
  CpuState* cpu = &g_cpu;
};

TEST_F(Bus, WorkRamAndItsWraps) {
  boot();
  cpu_write8(cpu, 0x7E, 0xFFFF, 0x12);
  cpu_write8(cpu, 0x7E, 0x0000, 0x34);
  EXPECT_EQ(cpu_read16(cpu, 0x7E, 0xFFFF), 0x3412);
  cpu_write16(cpu, 0x7F, 0xFFFF, 0xBBAA);
  EXPECT_EQ(g_ram[0x1FFFF], 0xAA);
  EXPECT_EQ(g_ram[0x10000], 0xBB);
  EXPECT_EQ(cpu->open_bus, 0xBB);
  // Low RAM mirrors in every bank with bit 6 clear.
  cpu_write8(cpu, 0x80, 0x0123, 0x77);
  EXPECT_EQ(cpu_read8(cpu, 0x3F, 0x0123), 0x77);
  EXPECT_EQ(cpu_read8(cpu, 0x7E, 0x0123), 0x77);
  // $1FFF: the high byte comes from $2000, an unmapped register: open bus,
  // which is the low byte just read.
  g_ram[0x1FFF] = 0x5D;
  EXPECT_EQ(cpu_read16(cpu, 0x00, 0x1FFF), 0x5D5D);
  // A word write there sends its high byte to the register space.
  cpu_write16(cpu, 0x00, 0x1FFF, 0x0102);
  EXPECT_EQ(g_ram[0x1FFF], 0x02);
  EXPECT_EQ(g_ram[0x2000], 0x00);
}

// Every bank at the edges of its regions: work RAM where the map puts it
// (banks $7E/$7F whole, the low 8 KiB of the banks with bit 6 clear), the
// registers counted, and everything else as the slow path serves it.
TEST_F(Bus, ByteReadsDecideEveryBankAsTheMapSays) {
  boot();
  for (uint32_t i = 0; i < 0x20000; i++) g_ram[i] = uint8_t(i * 13 + 7 + (i >> 9));
  const uint16_t kAddresses[] = {0x0000, 0x0ABC, 0x1FFF, 0x2000, 0x5FFF, 0x6000, 0x7FFF, 0x8000, 0xFFFF};
  for (uint32_t bank = 0; bank < 0x100; bank++) {
    for (uint16_t address : kAddresses) {
      SCOPED_TRACE(testing::Message() << std::hex << bank << ":" << address);
      const bool system = !(bank & 0x40);
      const uint64_t est = g_snes_apu_time.bus_count;
      cpu->open_bus = 0x3C;
      const uint8_t v = cpu_read8(cpu, uint8_t(bank), address);
      const bool counted = g_snes_apu_time.bus_count != est;
      if (bank == 0x7E || bank == 0x7F) {
        EXPECT_EQ(v, g_ram[((bank & 1) << 16) | address]);
      } else if (system && address < 0x2000) {
        EXPECT_EQ(v, g_ram[address]);
      } else if (system && address < 0x6000) {
        EXPECT_TRUE(counted);
        continue;
      } else {
        cpu->open_bus = 0x3C;
        EXPECT_EQ(v, cpu_read8_slow(cpu, uint8_t(bank), address));
      }
      EXPECT_FALSE(counted);
      EXPECT_EQ(cpu->open_bus, v);
    }
  }
}

// Byte stores land alike with the write log on (every store then takes the
// logged path) and off; stores into the stage window of low work RAM, in
// any of its banks, are reported with the interpreter's PC.
std::vector<std::pair<uint16_t, uint32_t>> s_window_stores;

TEST_F(Bus, ByteStoresAlikeWithTheWriteLogOnOrOff) {
  boot(0x02, 0x03);  // LoROM with 8 KiB of battery RAM
  cpu_set_stage_window_store_hook([](uint16_t a, uint32_t pc) { s_window_stores.push_back({a, pc}); });
  g_interp816_cur_pc = 0x7E8123;
  struct Case {
    uint8_t bank;
    uint16_t address;
    uint8_t* where;
    bool reported;
  };
  for (int logged = 0; logged < 2; logged++) {
    SCOPED_TRACE(logged);
    g_wlog_any = uint8_t(logged);
    const uint8_t v = uint8_t(0x40 + logged);
    const Case cases[] = {
        {0x7E, 0x1E72, &g_ram[0x1E72], true},   {0x80, 0x1E79, &g_ram[0x1E79], true},
        {0x7E, 0x1E71, &g_ram[0x1E71], false},  {0x00, 0x1E7A, &g_ram[0x1E7A], false},
        {0x7F, 0x1E72, &g_ram[0x11E72], false}, {0x7E, 0x9000, &g_ram[0x9000], false},
        {0x70, 0x0005, &g_sram[5], false},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.address);
      s_window_stores.clear();
      cpu_write8(cpu, k.bank, k.address, v);
      EXPECT_EQ(*k.where, v);
      EXPECT_EQ(cpu->open_bus, v);
      if (k.reported) {
        ASSERT_EQ(s_window_stores.size(), 1u);
        EXPECT_EQ(s_window_stores[0].first, k.address);
        EXPECT_EQ(s_window_stores[0].second, 0x7E8123u);
      } else {
        EXPECT_TRUE(s_window_stores.empty());
      }
    }
    // The registers: the multiplier's operands.
    cpu_write8(cpu, 0x00, 0x4202, 3);
    cpu_write8(cpu, 0x80, 0x4203, uint8_t(5 + logged));
    EXPECT_EQ(cpu_read16(cpu, 0x00, 0x4216), 3 * (5 + logged));
  }
  g_wlog_any = 0;
  cpu_set_stage_window_store_hook(nullptr);
}

// Byte stores at the edges of the regions of banks on both sides of every
// bank boundary of the map land in work RAM exactly where it is mapped.
TEST_F(Bus, ByteStoresReachWorkRamExactlyWhereItIsMapped) {
  boot();
  const uint8_t kBanks[] = {0x00, 0x3F, 0x40, 0x7D, 0x7E, 0x7F, 0x80, 0xBF, 0xC0, 0xFF};
  const uint16_t kAddresses[] = {0x0000, 0x0ABC, 0x1E72, 0x1FFF, 0x2000, 0x5FFF, 0x6000, 0x8000, 0xFFFF};
  for (uint8_t bank : kBanks) {
    for (uint16_t address : kAddresses) {
      SCOPED_TRACE(testing::Message() << std::hex << int(bank) << ":" << address);
      std::fill(g_ram, g_ram + 0x20000, uint8_t(0));
      cpu_write8(cpu, bank, address, 0xA5);
      int expected = -1;
      if (bank == 0x7E || bank == 0x7F) expected = ((bank & 1) << 16) | address;
      else if (!(bank & 0x40) && address < 0x2000) expected = address;
      if (expected >= 0) {
        EXPECT_EQ(g_ram[expected], 0xA5);
        g_ram[expected] = 0;
      }
      EXPECT_EQ(std::count(g_ram, g_ram + 0x20000, uint8_t(0)), 0x20000);
    }
  }
}

TEST_F(Bus, RegistersThroughTheBus) {
  boot();
  cpu_write8(cpu, 0x00, 0x4202, 12);
  cpu_write8(cpu, 0x80, 0x4203, 11);
  EXPECT_EQ(cpu_read16(cpu, 0x00, 0x4216), 132);
  cpu_write16(cpu, 0x00, 0x4204, 1000);
  cpu_write8(cpu, 0x00, 0x4206, 10);
  EXPECT_EQ(cpu_read16(cpu, 0x00, 0x4214), 100);
  EXPECT_EQ(cpu->open_bus, 0);
  uint64_t est = g_snes_apu_time.bus_count;
  cpu_read8(cpu, 0x00, 0x4000);
  EXPECT_EQ(g_snes_apu_time.bus_count, est + 256);
  uint64_t apu_est = g_snes_apu_time.port_count;
  cpu_read8(cpu, 0x00, 0x2140);
  EXPECT_EQ(g_snes_apu_time.port_count, apu_est + 256);
  // Unmapped registers keep the open-bus byte.
  cpu->open_bus = 0x4E;
  EXPECT_EQ(cpu_read8(cpu, 0x00, 0x4000), 0x4E);
}

TEST_F(Bus, LoRomOpenBusWindowAndRom) {
  boot();
  Cart* cart = g_snes->cart;
  cpu->open_bus = 0x9A;
  EXPECT_EQ(cpu_read8(cpu, 0x00, 0x6000), 0x9A);
  EXPECT_EQ(cpu->open_bus, 0x9A);
  EXPECT_EQ(cpu_read16(cpu, 0x00, 0x6000), 0x9A9A);
  EXPECT_EQ(cpu_read8(cpu, 0x80, 0x8000), cart->rom[0]);
  EXPECT_EQ(cpu->open_bus, cart->rom[0]);
  cart->rom[0x8001] = 0x21;
  cart->rom[0x8002] = 0x43;
  EXPECT_EQ(cpu_read16(cpu, 0x01, 0x8001), 0x4321);
  cpu_write8(cpu, 0x00, 0x8000, 0xEE);  // dropped
  EXPECT_EQ(cpu_read8(cpu, 0x00, 0x8000), cart->rom[0]);
}

TEST_F(Bus, WordReadOfTheLastRomByteStaysInsideTheImage) {
  boot();
  Cart* cart = g_snes->cart;
  ASSERT_EQ(cart->romSize, 0x20000u);
  cart->rom[0x1FFFF] = 0xC7;
  g_ram[0x0000] = 0x3E;  // $03:0000 is low RAM: the byte path's answer
  EXPECT_EQ(cpu_read16(cpu, 0x03, 0xFFFF), 0x3EC7);
}

TEST_F(Bus, BatteryRam) {
  boot(0x02, 0x03);  // LoROM with 8 KiB
  ASSERT_EQ(g_sram_size, 8192);
  cpu_write16(cpu, 0x70, 0x1FFF, 0x2211);
  EXPECT_EQ(g_sram[0x1FFF], 0x11);
  EXPECT_EQ(g_sram[0x0000], 0x22);  // $70:2000 masks to offset 0
  EXPECT_EQ(cpu_read8(cpu, 0xF0, 0x0000), 0x22);
  EXPECT_EQ(cpu_read16(cpu, 0x70, 0x1FFF), 0x2211);
  EXPECT_EQ(cpu_sram_offset(0x7D, 0x0004), 4);
  EXPECT_EQ(cpu_sram_offset(0x70, 0x8000), -1);
  EXPECT_EQ(cpu_sram_offset(0x6F, 0x0000), -1);
  // A word whose low byte is ROM writes nothing, even when its high byte
  // would be battery RAM ($70:FFFF wraps to $70:0000).
  g_sram[0] = 0x00;
  cpu_write16(cpu, 0x70, 0xFFFF, 0x5566);
  EXPECT_EQ(g_sram[0], 0x00);
}

TEST_F(Bus, BatteryRamFileSeesTheCartridgeBuffer) {
  boot(0x02, 0x01);  // 2 KiB
  testkit::TempDir dir;
  std::string path = (dir.path() / "save.srm").string();
  std::snprintf(g_active_sram_path, sizeof g_active_sram_path, "%s", path.c_str());
  cpu_write8(cpu, 0x70, 0x0003, 0x9C);
  save_sram();
  auto bytes = testkit::read_bytes(path);
  ASSERT_EQ(bytes.size(), 2048u);
  EXPECT_EQ(bytes[3], 0x9C);
  g_sram[3] = 0;
  load_sram();
  EXPECT_EQ(cpu_read8(cpu, 0xF0, 0x0003), 0x9C);
}

TEST_F(Bus, RegionSpeeds) {
  boot();
  struct Case { uint32_t a; uint32_t slow, fast; };
  const Case cases[] = {
      {0x004016, 12, 12}, {0x000000, 8, 8},   {0x002100, 6, 6},   {0x004300, 6, 6},
      {0x006000, 8, 8},   {0x008000, 8, 8},   {0x808000, 8, 6},   {0x800000, 8, 8},
      {0xC00000, 8, 6},   {0x7E0000, 8, 8},   {0x400000, 8, 8},   {0xBFFFFF, 8, 6},
  };
  for (int fast = 0; fast < 2; fast++) {
    memmap_memsel_write(uint8_t(fast));
    for (const auto& c : cases)
      EXPECT_EQ(cpu_region_speed(c.a), fast ? c.fast : c.slow) << std::hex << c.a << " memsel " << fast;
  }
  memmap_memsel_write(0);
  uint64_t m = cpu->master_cycles;
  cpu_read16_paced(cpu, 0x00, 0x41FF);  // 12 + 6
  EXPECT_EQ(cpu->master_cycles - m, 18u);
}

TEST_F(Bus, OffRailsPointerReportsOnceWhenAsked) {
  boot();
  setenv("HALVEX_OFFRAILS_STDERR", "1", 1);
  halvex_env_reset_cache_for_tests();
  g_fail = 0;
  testing::internal::CaptureStderr();
  uint8_t* p = RomPtr(0x7E1234);
  uint8_t* q = RomPtr(0x005000);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(p, g_rom);
  EXPECT_EQ(q, g_rom);
  EXPECT_EQ(g_fail, 1);
  EXPECT_NE(err.find("[off-rails-romptr] addr=$7E1234"), std::string::npos);
  EXPECT_EQ(err.find("addr=$005000"), std::string::npos);
  EXPECT_EQ(RomPtr(0x018000), g_snes->cart->rom + 0x8000);

  setenv("HALVEX_OFFRAILS_STDERR", "0", 1);
  halvex_env_reset_cache_for_tests();
  g_fail = 0;
  testing::internal::CaptureStderr();
  RomPtr(0x7E0000);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  unsetenv("HALVEX_OFFRAILS_STDERR");
  halvex_env_reset_cache_for_tests();

  // Before any console exists the answer is a guard buffer, never null.
  Snes* keep = g_snes;
  uint8_t* rom = g_rom;
  g_snes = nullptr;
  g_rom = nullptr;
  uint8_t* guard = RomPtr(0x008000);
  EXPECT_NE(guard, nullptr);
  EXPECT_EQ(guard[1], 0);
  g_snes = keep;
  g_rom = rom;
}

}  // namespace
