// The bus's page table and the inline reads against the bus itself: on
// every board kind the table's plain pages, and the reads translated code
// makes inline (cpu_read8, cart_plain_read_ptr, cpu_region_speed), must
// give the bytes and the clocks the CPU bus's general path gives, at either
// MEMSEL speed and after a new cartridge in the same record, and every
// change of the map (MEMSEL's speed, a new cartridge, the store hook, a
// snapshot load) must move the map's generation so that the next read, the
// interpreter's included, sees the new mapping.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "runtime/frame/run_frame.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bus/page_table.h"
#include "runtime/state/snapshot.h"
#include "snes/cart.h"
#include "snes/memory_map.h"
#include "snes/snes.h"
#include "tests/kit/synth_rom.h"

namespace {

const GameInfo kGame = {"rt", nullptr, nullptr, nullptr, nullptr, "save", nullptr, nullptr,
                        nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};

struct Board {
  const char* title;
  testkit::MapKind map;
  uint8_t map_mode, chipset, ram_size_byte;
  int type;
  bool sram;
  bool table_rom;  // the table keeps ROM pages (not where the chip takes every access)
};

const Board kBoards[] = {
    {"LOROM", testkit::MapKind::LoROM, 0x20, 0x00, 0, kCartLoRom, false, true},
    {"LOROM SRAM", testkit::MapKind::LoROM, 0x20, 0x02, 3, kCartLoRom, true, true},
    {"HIROM", testkit::MapKind::HiROM, 0x21, 0x00, 0, kCartHiRom, false, true},
    {"HIROM SRAM", testkit::MapKind::HiROM, 0x21, 0x02, 3, kCartHiRom, true, true},
    {"DSP BOARD", testkit::MapKind::LoROM, 0x20, 0x03, 3, kCartDsp1LoRom, true, true},
    {"FX BOARD", testkit::MapKind::LoROM, 0x20, 0x13, 0, kCartSuperFx, true, false},
};

// An image of the board whose bytes differ from their neighbours (header
// and the program at $00:8000 kept).
std::vector<uint8_t> board_image(const Board& b, const std::vector<uint8_t>& prog = {0x6B}) {
  testkit::SynthRomSpec spec;
  spec.map = b.map;
  spec.map_mode = b.map_mode;
  spec.cart_type = b.chipset;
  spec.ram_size_byte = b.ram_size_byte;
  spec.title = b.title;
  spec.size = 0x200000;
  testkit::SynthRom rom(spec);
  std::vector<uint8_t> img = rom.image();
  const size_t header = rom.header_offset() - 0x10, code = rom.offset_of(0x008000);
  for (size_t i = 0; i < img.size(); i++)
    if ((i < header || i >= header + 0x50) && (i < code || i >= code + prog.size()))
      img[i] = uint8_t((i * 31 + 7) ^ (i >> 9) ^ (i >> 17));
  for (size_t i = 0; i < prog.size(); i++) img[code + i] = prog[i];
  return img;
}

void boot(const std::vector<uint8_t>& img) {
  RtlRegisterGame(&kGame);
  ASSERT_NE(SnesInit(img.data(), int(img.size())), nullptr);
  cpu_select_empty_program();
  interp_bridge_frame_reset();
  g_cpu.e = 0;
  g_cpu.mf = 1;
  g_cpu.xf = 1;
  g_cpu.i = 1;
  g_cpu.s = 0x1FF0;
  g_cpu.dp = 0;
  g_cpu.db = 0;
}

// The table's answer for one address, looked up as the bridge looks it up.
const uint8_t* table_read(uint32_t a) {
  const uint32_t page = (a >> 12) & 0xFFF;
  const PageTable& t = g_page_table;
  if (t.kind[page] == kPageUnknown) page_table_fill(page);
  return t.read[page] ? t.read[page] + (a & 0xFFF) : nullptr;
}

// Every bank, addresses at both ends of the halves and of the windows below
// them (registers left out: reading them changes what they hold).
void expect_table_matches_bus(const Board& b) {
  const PageTable& t = g_page_table;
  int rom_pages = 0;
  for (int bank = 0; bank < 0x100; bank++)
    for (uint16_t adr : {0x0000, 0x1E75, 0x1FFF, 0x6000, 0x7FFF, 0x8000, 0x9ABC, 0xC001, 0xFFFF}) {
      if (!(bank & 0x40) && adr >= 0x2000 && adr < 0x6000) continue;
      const uint32_t a = (uint32_t(bank) << 16) | adr, page = a >> 12;
      SCOPED_TRACE(testing::Message() << "address $" << std::hex << a);
      const uint8_t* p = table_read(a);
      const MemRoute route = memmap_route(g_snes->cart, g_sram ? uint32_t(g_sram_size) : 0, uint8_t(bank), adr);
      const bool wram = bank == 0x7E || bank == 0x7F;
      if (p) {
        // A plain page: the very byte the bus reads, at the bus's clocks.
        g_cpu.open_bus = 0x5A;
        EXPECT_EQ(*p, cpu_read8(&g_cpu, uint8_t(bank), adr));
        EXPECT_EQ(t.speed[page] & 0x7F, cpu_region_speed(a));
        if (wram) {
          EXPECT_EQ(p, g_ram + (a & 0x1FFFF));
          EXPECT_EQ(t.speed[page], 8);
        } else {
          rom_pages++;
          EXPECT_EQ(route, MemRoute::kRom);
          EXPECT_EQ(p, RomPtr(a));
          EXPECT_TRUE(t.speed[page] & 0x80) << "a ROM read notes the bus address";
        }
      } else {
        // Low work RAM is a volatile place, SRAM and the chip's windows the
        // bus's; ROM halves are plain pages, and lower halves wherever the
        // bus's plain look-up reads them.
        EXPECT_FALSE(wram);
        EXPECT_FALSE(route == MemRoute::kRom && (adr >= 0x8000 || cart_plain_read_ptr(g_snes->cart, uint8_t(bank), adr)))
            << "a ROM page left out";
      }
      uint8_t* w = t.write[page];
      if (route == MemRoute::kWorkRam) {
        const uint8_t* host = g_ram + (wram ? (a & 0x1FFFF) : adr);
        if (w) {
          EXPECT_EQ(w + (a & 0xFFF), host);
        } else {
          EXPECT_EQ(adr & 0xF000, 0x1000) << "only the hook's page stays with the bus";
        }
      } else {
        EXPECT_EQ(w, nullptr);
      }
      if (route == MemRoute::kSram) {
        // Battery RAM takes stores: never a plain read page.
        cpu_write8(&g_cpu, uint8_t(bank), adr, uint8_t(a * 7));
        EXPECT_EQ(cpu_read8(&g_cpu, uint8_t(bank), adr), uint8_t(a * 7));
      }
    }
  EXPECT_EQ(rom_pages > 0, b.table_rom);
  EXPECT_EQ(g_sram != nullptr, b.sram);
}

TEST(PageTable, AgreesWithTheBusOnEveryBoardAtBothSpeeds) {
  for (const Board& b : kBoards) {
    SCOPED_TRACE(b.title);
    boot(board_image(b));
    ASSERT_EQ(g_snes->cart->type, b.type);
    for (const uint8_t memsel : {0, 1, 0}) {
      SCOPED_TRACE(memsel ? "FastROM" : "SlowROM");
      memmap_memsel_write(memsel);
      page_table_check(g_ram);
      expect_table_matches_bus(b);
    }
  }
}

// The access times of the hardware: the ROM of banks $80-$FF at 6 clocks
// while FastROM is on, else 8; banks $40-$7F at 8; in the system banks
// from each of these starts on:
struct Region {
  uint16_t from;
  uint8_t clocks;
};
const Region kSystemRegions[] = {
    {0x0000, 8},   // low work RAM
    {0x2000, 6},   // the B bus and the unused stretch to $3FFF
    {0x4000, 12},  // the joypad ports
    {0x4200, 6},   // the CPU's registers
    {0x6000, 8},   // the cartridge
};
uint32_t hardware_speed(uint8_t bank, uint16_t address, bool fast) {
  if (bank >= 0xC0 || (bank >= 0x80 && address >= 0x8000)) return fast ? 6 : 8;
  if (bank & 0x40) return 8;
  uint32_t clocks = 0;
  for (const Region& r : kSystemRegions)
    if (address >= r.from) clocks = r.clocks;
  return clocks;
}

// The reads translated code makes inline (cpu_read8, the cartridge's plain
// look-up, the access time) against the bus's slow read of the same
// address: the same byte, the same open-bus byte and cartridge bus address
// left behind, the same clocks. Registers are left out of the reads
// (reading them changes what they hold), and so are the windows of a chip
// that does not take every access (its registers lie there).
void expect_inline_reads_match_slow_bus(const Board& b) {
  Cart* const cart = g_snes->cart;
  const uint32_t sram_size = g_sram ? uint32_t(g_sram_size) : 0;
  const bool fast = g_memsel & 1;
  int plain = 0;
  for (int bank = 0; bank < 0x100; bank++)
    for (uint16_t adr : {0x0000, 0x1E75, 0x1FFF, 0x2100, 0x4016, 0x4210, 0x6000, 0x7FFF, 0x8000, 0x9ABC, 0xC001,
                         0xFFFF}) {
      const uint8_t bk = uint8_t(bank);
      const uint32_t a = (uint32_t(bank) << 16) | adr;
      SCOPED_TRACE(testing::Message() << "address $" << std::hex << a);
      EXPECT_EQ(cpu_region_speed(a), hardware_speed(bk, adr, fast));
      const MemRoute route = memmap_route(cart, sram_size, bk, adr);
      if (route == MemRoute::kRegister || (route == MemRoute::kChip && b.type != kCartSuperFx)) continue;
      g_cpu.open_bus = 0x5A;
      cart->lastBusAddr = 0;
      const uint8_t slow = cpu_read8_slow(&g_cpu, bk, adr);
      const uint8_t slow_bus = g_cpu.open_bus;
      const uint32_t slow_note = cart->lastBusAddr;
      g_cpu.open_bus = 0x5A;
      cart->lastBusAddr = 0;
      EXPECT_EQ(cpu_read8(&g_cpu, bk, adr), slow);
      EXPECT_EQ(g_cpu.open_bus, slow_bus);
      // (Work RAM is no access of the cartridge's: the inline read leaves
      // its bus address.)
      if (route != MemRoute::kWorkRam) { EXPECT_EQ(cart->lastBusAddr, slow_note); }
      const uint8_t* p = cart_plain_read_ptr(cart, bk, adr);
      if (p) {
        plain++;
        EXPECT_EQ(*p, slow);
      }
      // LoROM and HiROM images read plainly wherever the route is the
      // image's, save the battery-RAM window (which the bus decides by the
      // battery RAM it shows).
      if (b.type == kCartLoRom || b.type == kCartHiRom) {
        EXPECT_EQ(p != nullptr, route == MemRoute::kRom && !memmap_sram_window(b.type, bk, adr));
      }
    }
  EXPECT_EQ(plain > 0, b.type == kCartLoRom || b.type == kCartHiRom || b.type == kCartSuperFx);
}

// Every page of the table looked up, so that a path that trusted a table
// made for an earlier map would read through it.
void fill_table() {
  page_table_check(g_ram);
  for (uint32_t page = 0; page < 0x1000; page++)
    if (g_page_table.kind[page] == kPageUnknown) page_table_fill(page);
}

TEST(PageTable, InlineReadsAgreeWithTheSlowBusAcrossMemselAndANewCartridge) {
  const size_t n = std::size(kBoards);
  for (size_t i = 0; i < n; i++) {
    const Board& b = kBoards[i];
    const Board& next = kBoards[(i + 1) % n];
    SCOPED_TRACE(testing::Message() << b.title << ", then " << next.title);
    const std::vector<uint8_t> img = board_image(b), next_img = board_image(next);
    boot(img);
    ASSERT_EQ(g_snes->cart->type, b.type);
    Cart* const cart = g_snes->cart;
    for (uint32_t k = 0; cart->sram && k < cart->sramSize; k++) cart->sram[k] = uint8_t(k * 13 + 1);
    memmap_memsel_write(0);
    fill_table();
    {
      SCOPED_TRACE("SlowROM");
      expect_inline_reads_match_slow_bus(b);
    }
    memmap_memsel_write(1);
    {
      SCOPED_TRACE("FastROM, the table not made again");
      expect_inline_reads_match_slow_bus(b);
    }
    // The next board's image in the same cartridge record, published as
    // the runtime publishes it; the table still holds the last image's pages.
    fill_table();
    const uint32_t sram_size = next.ram_size_byte ? 1024u << next.ram_size_byte : next.sram ? 0x10000 : 0;
    cart_load(cart, next.type, next_img.data(), uint32_t(next_img.size()), sram_size);
    g_rom = cart->rom;
    g_sram = cart->sram;
    g_sram_size = int(cart->sramSize);
    ASSERT_EQ(g_snes->cart, cart);
    for (uint32_t k = 0; cart->sram && k < cart->sramSize; k++) cart->sram[k] = uint8_t(k * 7 + 3);
    {
      SCOPED_TRACE("the new cartridge, FastROM");
      expect_inline_reads_match_slow_bus(next);
    }
    memmap_memsel_write(0);
    {
      SCOPED_TRACE("the new cartridge, SlowROM");
      expect_inline_reads_match_slow_bus(next);
    }
  }
}

// Battery RAM as the CPU bus and the cartridge's own read and write paths
// (DMA's, the coprocessors') see it: one window, one offset, on LoROM
// ($70-$7D and $F0-$FF below $8000) and HiROM ($6000-$7FFF of the system
// banks) alike.
TEST(PageTable, BusAndCartridgeShowTheSameBatteryRam) {
  for (const Board& b : {kBoards[1], kBoards[3]}) {
    SCOPED_TRACE(b.title);
    boot(board_image(b));
    Cart* const cart = g_snes->cart;
    ASSERT_NE(cart->sram, nullptr);
    int n = 0;
    for (int bank = 0; bank < 0x100; bank++)
      for (uint16_t adr : {0x0000, 0x6001, 0x7FFF, 0x8000}) {
        SCOPED_TRACE(testing::Message() << "address $" << std::hex << bank << ":" << adr);
        if (bank == 0x7E || bank == 0x7F || (!(bank & 0x40) && adr < 0x6000)) continue;
        const uint8_t v = uint8_t(bank * 3 + adr);
        const int32_t off = memmap_sram_offset(cart->type, cart->sramSize, uint8_t(bank), adr);
        const bool window = b.map == testkit::MapKind::LoROM
                                ? adr < 0x8000 && ((bank & 0x7F) >= 0x70 || bank >= 0xF0)
                                : !(bank & 0x40) && adr >= 0x6000 && adr < 0x8000;
        EXPECT_EQ(off >= 0, window);
        if (off < 0) continue;
        n++;
        cpu_write8(&g_cpu, uint8_t(bank), adr, v);
        EXPECT_EQ(cart->sram[off], v) << "the bus's store";
        EXPECT_EQ(cpu_read8(&g_cpu, uint8_t(bank), adr), v) << "the bus's read";
        EXPECT_EQ(cart_read(cart, uint8_t(bank), adr), v) << "the cartridge's read";
        cart_write(cart, uint8_t(bank), adr, uint8_t(~v));
        EXPECT_EQ(cpu_read8(&g_cpu, uint8_t(bank), adr), uint8_t(~v)) << "the cartridge's store";
      }
    EXPECT_GT(n, 0);
  }
}

// The program the runs below execute: LDA $80:9000, STA $0200, LDA #$A5,
// STA $1E72 (a byte the store hook watches), RTL.
const std::vector<uint8_t> kProgram = {0xAF, 0x00, 0x90, 0x80, 0x8D, 0x00, 0x02, 0xA9,
                                       0xA5, 0x8D, 0x72, 0x1E, 0x6B};
int s_hook_calls = 0;
void count_hook(uint16_t, uint32_t) { s_hook_calls++; }

// Runs the program; the byte its LDA read.
uint8_t run_program() {
  g_ram[0x200] = 0;
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008000), 1);
  return g_ram[0x200];
}

TEST(PageTable, EveryChangeOfTheMapMovesTheGenerationAndTheNextReadSeesIt) {
  const Board& lo = kBoards[0];
  const Board& hi = kBoards[2];
  const std::vector<uint8_t> lo_img = board_image(lo, kProgram), hi_img = board_image(hi, kProgram);
  boot(lo_img);
  memmap_memsel_write(0);
  testkit::SynthRom lo_map({.map = testkit::MapKind::LoROM}), hi_map({.map = testkit::MapKind::HiROM});
  ASSERT_EQ(run_program(), lo_img[lo_map.offset_of(0x809000)]);
  const uint32_t page = 0x809;

  // MEMSEL: a write of the same speed leaves the map; a new speed moves it.
  uint64_t g = g_memmap_generation;
  cpu_write8(&g_cpu, 0x00, 0x420D, 0x00);
  EXPECT_EQ(g_memmap_generation, g);
  cpu_write8(&g_cpu, 0x00, 0x420D, 0x01);
  EXPECT_NE(g_memmap_generation, g);
  page_table_check(g_ram);
  table_read(0x809000);
  EXPECT_EQ(g_page_table.speed[page] & 0x7F, 6);
  cpu_write8(&g_cpu, 0x00, 0x420D, 0x00);
  page_table_check(g_ram);
  table_read(0x809000);
  EXPECT_EQ(g_page_table.speed[page] & 0x7F, 8);

  // A HiROM image loaded into the same cartridge record: $80:9000 is
  // another byte of another image.
  g = g_memmap_generation;
  Cart* const cart = g_snes->cart;
  cart_load(cart, kCartHiRom, hi_img.data(), uint32_t(hi_img.size()), 0);
  g_rom = cart->rom;
  EXPECT_NE(g_memmap_generation, g);
  ASSERT_EQ(g_snes->cart, cart);
  ASSERT_NE(hi_img[hi_map.offset_of(0x809000)], lo_img[lo_map.offset_of(0x809000)]);
  EXPECT_EQ(run_program(), hi_img[hi_map.offset_of(0x809000)]) << "the interpreter read the old mapping";

  // The store hook: on, the interpreter's store to $1E72 reaches it; off,
  // the page is plain again.
  s_hook_calls = 0;
  g = g_memmap_generation;
  cpu_set_stage_window_store_hook(count_hook);
  EXPECT_NE(g_memmap_generation, g);
  run_program();
  EXPECT_EQ(s_hook_calls, 1) << "the store went past the hook";
  EXPECT_EQ(g_ram[0x1E72], 0xA5);
  g = g_memmap_generation;
  cpu_set_stage_window_store_hook(nullptr);
  EXPECT_NE(g_memmap_generation, g);
  page_table_check(g_ram);
  EXPECT_EQ(g_page_table.write[0x001], g_ram + 0x1000);

  // A snapshot load.
  std::vector<uint8_t> snap(8u << 20);
  const size_t n = RtlSaveSnapshotToMemory(snap.data(), snap.size());
  ASSERT_GT(n, 0u);
  page_table_check(g_ram);
  g = g_memmap_generation;
  ASSERT_EQ(RtlLoadSnapshotFromMemory(snap.data(), n), 1);
  EXPECT_NE(g_memmap_generation, g);
  EXPECT_TRUE(page_table_stale());
  EXPECT_EQ(run_program(), hi_img[hi_map.offset_of(0x809000)]);
}

}  // namespace
