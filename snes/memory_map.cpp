// The main CPU's memory map: the plain ROM pages and the generation counter
// of every cache built on them (the routes and the other rules are inline,
// in the header).
#include "snes/memory_map.h"

#include "snes/cart.h"
#include "snes/snes.h"

uint64_t g_memmap_generation = 1;  // (caches start at 0: stale)

MemRoute memmap_route(const Cart* cart, uint32_t sram_size, uint8_t bank, uint16_t address, int32_t* sram_offset) {
  return memmap_route_by(cart, [sram_size] { return sram_size; }, bank, address, sram_offset);
}

const uint8_t* memmap_rom_page(Cart* cart, uint32_t sram_size, uint32_t page) {
  if (!cart) return nullptr;
  const uint8_t bank = uint8_t(page >> 4);
  const uint16_t base = uint16_t((page & 15) << 12), last = uint16_t(base + 0xFFF);
  if (memmap_route(cart, sram_size, bank, base) != MemRoute::kRom ||
      memmap_route(cart, sram_size, bank, last) != MemRoute::kRom)
    return nullptr;
  // The ROM halves through the board's map; the lower halves only where the
  // bus's plain look-up reads the bytes as ROM too.
  const uint8_t *p0, *p1;
  if (base >= 0x8000) {
    p0 = cart_getRomPtr(cart, bank, base);
    p1 = cart_getRomPtr(cart, bank, last);
  } else {
    p0 = cart_plain_read_ptr(cart, bank, base);
    p1 = cart_plain_read_ptr(cart, bank, last);
  }
  if (!p0 || p1 != p0 + 0xFFF) return nullptr;
  return p0;
}
