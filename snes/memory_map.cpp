// The generation counter of every cache built on the main CPU's memory map.
#include "snes/memory_map.h"

#include "snes/cart.h"
#include "snes/snes.h"

uint64_t g_memmap_generation = 1;  // (caches start at 0: stale)

void memmap_memsel_write(uint8_t value) {
  value &= 1;
  if (value == g_memsel) return;
  g_memsel = value;
  memmap_changed();
}
