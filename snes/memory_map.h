// The main CPU's memory map as the fast paths ask it: where a read of a
// 24-bit address goes (the bus's route), which 4 KiB pages are plain ROM
// bytes of the image, and the generation counter that tells whoever keeps
// answers of the map that they may be stale.
//
// Every cache of the map (the bridge's ROM pages, the interpreter's inline
// read and write pages, the run layout built on them) keeps the generation
// it was made at and compares it with g_memmap_generation: one compare, and
// on a difference the cache is made afresh. The generation moves on with
// every change of what the map depends on:
//   - MEMSEL's speed bit changed (memmap_memsel_write),
//   - a cartridge made, loaded, reset or freed, battery RAM published
//     (cart_init, cart_load, cart_reset, cart_free, the runtime's start-up),
//   - a snapshot loaded (cart_saveload while loading),
//   - the work-RAM store hook installed or removed (runtime/cpu_bus.cpp).
// The write log's gate is no part of it: the interpreter reads the gate
// itself at every inline write.
#pragma once
#include <cstdint>

struct Cart;

extern uint64_t g_memmap_generation;
inline void memmap_changed() { ++g_memmap_generation; }

// A store to MEMSEL ($420D): bit 0 (FastROM) into g_memsel; the generation
// moves on only when the speed changes.
void memmap_memsel_write(uint8_t value);
