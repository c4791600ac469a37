// The main CPU's memory map as the fast paths ask it: where a read of a
// 24-bit address goes (the bus's route), which 4 KiB pages are plain ROM
// bytes of the image, and the generation counter that tells whoever keeps
// answers of the map that they may be stale.
//
// Every cache of the map (the bus's page table, runtime/page_table.h, which
// the bridge reads and hands to the interpreter as its inline pages, and
// the bridge's run layout built on it) keeps the generation it was made at
// and compares it with g_memmap_generation: one compare, and on a
// difference the cache is made afresh. The generation moves on with
// every change of what the map depends on:
//   - MEMSEL's speed bit changed (memmap_memsel_write),
//   - a cartridge made, loaded, reset or freed, battery RAM published
//     (cart_init, cart_load, cart_reset, cart_free, the runtime's start-up),
//   - a snapshot loaded (cart_saveload while loading, the runtime's loads),
//   - the work-RAM store hook installed or removed (runtime/cpu_bus.cpp).
// The write log's gate is no part of it: the interpreter reads the gate
// itself at every inline write.
#pragma once
#include <cstdint>

#include "snes/cart.h"

extern uint64_t g_memmap_generation;
inline void memmap_changed() { ++g_memmap_generation; }

// A store to MEMSEL ($420D): bit 0 (FastROM) into g_memsel; the generation
// moves on only when the speed changes.
extern uint8_t g_memsel;
inline void memmap_memsel_write(uint8_t value) {
  value &= 1;
  if (value == g_memsel) return;
  g_memsel = value;
  memmap_changed();
}

// Where the bus sends a read of bank:address.
enum class MemRoute : uint8_t {
  kWorkRam,   // $7E/$7F and $0000-$1FFF of the system banks
  kRegister,  // $2000-$5FFF of the system banks
  kChip,      // the board's chip (Super FX and SA-1 boards take every other access)
  kSram,      // battery RAM at the offset memmap_sram_offset gives
  kOpen,      // nothing answers: the bus keeps its last value
  kRom,       // the image through the board's map (cart_getRomPtr)
};
// The battery-RAM window of a board of the given type: LoROM $70-$7D and
// $F0-$FF below $8000, HiROM $6000-$7FFF of the system banks, DSP-1 boards
// $6000-$7FFF of banks $20-$3F/$A0-$BF; none on other boards.
// (Inline: the cartridge's ROM reads, DMA's among them, ask it at every byte.)
inline bool memmap_sram_window(uint8_t type, uint8_t bank, uint16_t address) {
  switch (type) {
    case kCartLoRom: {
      const uint8_t b = bank & 0x7F;
      return address < 0x8000 && ((b >= 0x70 && b <= 0x7D) || bank >= 0xF0);
    }
    case kCartDsp1LoRom:
    case kCartDsp1HiRom: return (bank & 0x60) == 0x20 && address >= 0x6000 && address < 0x8000;
    case kCartHiRom: return !(bank & 0x40) && address >= 0x6000 && address < 0x8000;
    default: return false;
  }
}
// Offset into battery RAM of sram_size bytes at bank:address on a board of
// the given type, or -1 where the board shows none there (or has none).
inline int32_t memmap_sram_offset(uint8_t type, uint32_t sram_size, uint8_t bank, uint16_t address) {
  if (!sram_size || !memmap_sram_window(type, bank, address)) return -1;
  uint32_t off;
  switch (type) {
    case kCartLoRom: off = uint32_t(bank & 0x0F) * 0x8000 + address; break;
    case kCartHiRom: off = uint32_t(bank & 0x3F) * 0x2000 + (address & 0x1FFF); break;
    default: off = address & 0x1FFF; break;  // DSP-1
  }
  return int32_t(cart_wrap_offset(off, sram_size));
}

// The host bytes of page (address >> 12) where every read of the page is a
// plain read of ROM bytes, one after another: the route is kRom at both of
// its ends, the bytes are contiguous, and in a lower half ($0000-$7FFF) the
// bus's plain look-up (cart_plain_read_ptr) reads them as well. Null
// elsewhere.
const uint8_t* memmap_rom_page(Cart* cart, uint32_t sram_size, uint32_t page);

namespace memmap_detail {

inline bool system_bank(uint8_t bank) { return !(bank & 0x40); }
inline bool in_6000_window(uint8_t bank, uint16_t address) {
  return system_bank(bank) && address >= 0x6000 && address < 0x8000;
}
// The chip's own windows: Cx4 at $6000-$7FFF of the system banks, DSP-1 at
// $6000-$7FFF of banks $00-$1F/$80-$9F, the S-DD1's armed read channels in
// the ROM halves of banks $C0-$FF; Super FX and SA-1 boards take everything.
inline bool chip_takes(const Cart* cart, uint8_t bank, uint16_t address) {
  switch (cart->type) {
    case kCartSuperFx:
    case kCartSa1: return true;
    case kCartCx4: return in_6000_window(bank, address);
    case kCartDsp1LoRom:
    case kCartDsp1HiRom: return !(bank & 0x60) && address >= 0x6000 && address < 0x8000;
    case kCartSdd1: return bank >= 0xC0 && (address & 0x8000);
    default: return false;
  }
}

}  // namespace memmap_detail

// The route of a read of bank:address (memmap_route below, inline: the
// bus's slow read asks it at every byte). cart may be null. sram_size()
// gives the battery RAM the bus shows (0: none), asked only inside a
// board's window. For kSram the offset goes to *sram_offset when that is
// given.
template <typename SramSize>
[[gnu::always_inline]] inline MemRoute memmap_route_by(const Cart* cart, SramSize&& sram_size, uint8_t bank,
                                                       uint16_t address, int32_t* sram_offset) {
  using namespace memmap_detail;
  if (bank == 0x7E || bank == 0x7F || (system_bank(bank) && address < 0x2000)) return MemRoute::kWorkRam;
  if (system_bank(bank) && address < 0x6000) return MemRoute::kRegister;
  if (!cart) return MemRoute::kRom;
  if (chip_takes(cart, bank, address)) return MemRoute::kChip;
  if (memmap_sram_window(cart->type, bank, address)) {
    if (const int32_t off = memmap_sram_offset(cart->type, sram_size(), bank, address); off >= 0) {
      if (sram_offset) *sram_offset = off;
      return MemRoute::kSram;
    }
  }
  if (cart->type == kCartLoRom && in_6000_window(bank, address)) return MemRoute::kOpen;
  return MemRoute::kRom;
}
inline MemRoute memmap_route(const Cart* cart, uint32_t sram_size, uint8_t bank, uint16_t address,
                             int32_t* sram_offset = nullptr) {
  return memmap_route_by(cart, [sram_size] { return sram_size; }, bank, address, sram_offset);
}
