// The CPU bus's page table (see page_table.h).
#include "runtime/bus/page_table.h"

#include <cstring>

#include "runtime/bus/cpu_bus.h"
#include "snes/cart.h"
#include "snes/snes.h"

PageTable g_page_table;

void page_table_rebuild(const uint8_t* ram) {
  PageTable& t = g_page_table;
  t.generation = g_memmap_generation;
  t.cart = g_snes ? g_snes->cart : nullptr;
  t.ram = ram;
  memset(t.kind, kPageUnknown, sizeof t.kind);
  memset(t.speed, 0, sizeof t.speed);
  memset(t.read, 0, sizeof t.read);
  uint8_t* const wram = const_cast<uint8_t*>(ram);
  // Work RAM: 8 clocks. The store hook watches $1E72-$1E79: the page holding
  // them stays with the bus for stores while a hook is set.
  const bool hook = g_cpu_bus_store_hook != nullptr;
  if (t.write_ram != ram || t.write_hook != hook) {
    t.write_ram = ram;
    t.write_hook = hook;
    memset(t.write, 0, sizeof t.write);
    memset(t.logged, 0, sizeof t.logged);
    for (uint32_t page = 0; wram && page < 32; page++)
      if (!hook || page != 1) t.write[0x7E0 + page] = wram + page * 0x1000;
    for (uint32_t bank = 0; wram && bank < 0x100; bank++) {
      if (bank & 0x40) continue;  // low work RAM shows in the system banks only
      for (uint32_t page = 0; page < 2; page++) {
        t.logged[(bank << 4) | page] = wram + page * 0x1000;
        if (!hook || page != 1) t.write[(bank << 4) | page] = wram + page * 0x1000;
      }
    }
  }
  if (!wram) return;
  for (uint32_t page = 0; page < 32; page++) {
    t.read[0x7E0 + page] = wram + page * 0x1000;
    t.speed[0x7E0 + page] = 8;
  }
  for (uint32_t bank = 0; bank < 0x100; bank++)
    if (!(bank & 0x40)) t.speed[bank << 4] = t.speed[(bank << 4) | 1] = 8;
}

const uint8_t* page_table_fill(uint32_t page) {
  PageTable& t = g_page_table;
  // The memory map decides, with the battery RAM the bus shows.
  const uint32_t sram_size = g_sram && g_sram_size > 0 ? uint32_t(g_sram_size) : 0;
  const uint8_t* p = memmap_rom_page(const_cast<Cart*>(t.cart), sram_size, page);
  t.kind[page] = p ? kPageRom : kPageOther;
  if (p) {
    t.speed[page] = uint8_t(memmap_speed(uint8_t(page >> 4), uint16_t(page << 12)) | 0x80);
    t.read[page] = p;
  }
  return p;
}
