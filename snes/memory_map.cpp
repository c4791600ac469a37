// The main CPU's memory map: the bus's routes, the plain ROM pages, and the
// generation counter of every cache built on them (the inline rules are in
// the header).
#include "snes/memory_map.h"

#include "snes/cart.h"
#include "snes/snes.h"

uint64_t g_memmap_generation = 1;  // (caches start at 0: stale)

namespace {

inline bool in_6000_window(uint8_t bank, uint16_t address) {
  return memmap_system_bank(bank) && address >= 0x6000 && address < 0x8000;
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

}  // namespace

MemRoute memmap_route(const Cart* cart, uint32_t sram_size, uint8_t bank, uint16_t address, int32_t* sram_offset) {
  switch (memmap_part(bank, address)) {
    case MemPart::kWorkRamBank:
    case MemPart::kLowWorkRam: return MemRoute::kWorkRam;
    case MemPart::kRegister: return MemRoute::kRegister;
    case MemPart::kCart: break;
  }
  if (!cart) return MemRoute::kRom;
  if (chip_takes(cart, bank, address)) return MemRoute::kChip;
  if (const int32_t off = memmap_sram_offset(cart->type, sram_size, bank, address); off >= 0) {
    if (sram_offset) *sram_offset = off;
    return MemRoute::kSram;
  }
  if (cart->type == kCartLoRom && in_6000_window(bank, address)) return MemRoute::kOpen;
  return MemRoute::kRom;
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
