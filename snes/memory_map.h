// The main CPU's memory map: where an access to a 24-bit address goes (the
// bus's route), how long it takes, which 4 KiB pages are plain ROM bytes of
// the image, and the generation counter that tells whoever keeps answers
// of the map that they may be stale.
//
// The rules below are the one statement of the map. The bus's slow paths
// take memmap_route; the inline paths of the bus and the cartridge (the
// CPU-state bus's cpu_read8 and cpu_region_speed, cart_plain_read_ptr,
// DMA's and the coprocessor boards' ROM reads) ask the same inline rules
// for the part they serve: work RAM, registers, the cartridge's side, the
// plain ROM of a board, the battery-RAM windows, the access speed.
//
// Every cache of the map (the bus's page table, runtime/bus/page_table.h, which
// the bridge reads and hands to the interpreter as its inline pages, the
// bridge's run layout built on it, and the body kit's view of the Super FX
// board's memories, runtime/bodies/kit.cpp) keeps the generation it was made at
// and compares it with g_memmap_generation: one compare, and on a
// difference the cache is made afresh. The generation moves on with
// every change of what the map depends on:
//   - MEMSEL's speed bit changed (memmap_memsel_write),
//   - a cartridge made, loaded, reset or freed, battery RAM published
//     (cart_init, cart_load, cart_reset, cart_free, the runtime's start-up),
//   - a snapshot loaded (cart_saveload while loading, the runtime's loads),
//   - the work-RAM store hook installed or removed (runtime/bus/cpu_bus.cpp).
// The write log's gate is no part of it: the interpreter reads the gate
// itself at every inline write.
#pragma once
#include <cstdint>

#include "snes/records.h"

struct Cart;

// The boards the map knows (Cart::type).
enum CartType : uint8_t {
  kCartNone = 0,
  kCartLoRom = 1,
  kCartHiRom = 2,
  kCartSuperFx = 3,
  kCartCx4 = 4,
  kCartDsp1LoRom = 5,
  kCartDsp1HiRom = 6,
  kCartSa1 = 7,
  kCartSdd1 = 8,
};

// An offset into a memory of the given size, mirrored.
[[gnu::always_inline]] inline uint32_t cart_wrap_offset(uint32_t offset, uint32_t size) {
  return (size & (size - 1)) == 0 ? offset & (size - 1) : offset % size;
}

// The map's change count: g_memmap_generation (snes/records.h).
inline void memmap_changed() { ++g_memmap_generation; }

// A store to MEMSEL ($420D): bit 0 (FastROM) into g_memsel; the generation
// moves on only when the speed changes.
inline void memmap_memsel_write(uint8_t value) {
  value &= 1;
  if (value == g_memsel) return;
  g_memsel = value;
  memmap_changed();
}

// ---- the system's part: the same on every board ------------------------
//
// Banks $7E/$7F are work RAM. Banks $00-$3F and $80-$BF are the system
// banks: low work RAM at $0000-$1FFF, the registers at $2000-$5FFF, the
// cartridge from $6000. Every other address is the cartridge's, where the
// board decides. (Tested in this order, which the inline reads take: a
// cartridge read costs two tests after the work-RAM banks'.)
//
// The rules here are always inlined: the inline reads of every translated
// body are built from them, and the compiler folds them only when it sees
// them whole.
enum class MemPart : uint8_t { kWorkRamBank, kCart, kRegister, kLowWorkRam };
[[gnu::always_inline]] inline bool memmap_system_bank(uint8_t bank) { return !(bank & 0x40); }
[[gnu::always_inline]] inline bool memmap_wram_bank(uint8_t bank) { return bank == 0x7E || bank == 0x7F; }
// The tests one at a time, each where the ones before it failed: outside
// the work-RAM banks, the cartridge's; then, in a system bank below $6000,
// a register.
[[gnu::always_inline]] inline bool memmap_cart_part(uint8_t bank, uint16_t address) {
  return address >= 0x6000 || !memmap_system_bank(bank);
}
[[gnu::always_inline]] inline bool memmap_register_part(uint16_t address) { return address >= 0x2000; }
inline MemPart memmap_part(uint8_t bank, uint16_t address) {
  if (memmap_wram_bank(bank)) return MemPart::kWorkRamBank;
  if (memmap_cart_part(bank, address)) return MemPart::kCart;
  if (memmap_register_part(address)) return MemPart::kRegister;
  return MemPart::kLowWorkRam;
}

// Master clocks of one access at bank:address (6, 8 or 12): the ROM of
// banks $80-$FF runs at 6 while MEMSEL's FastROM bit is set.
[[gnu::always_inline]] inline uint32_t memmap_speed(uint8_t bank, uint16_t address) {
  if (bank >= 0x40 && bank <= 0x7F) return 8;
  if (bank >= 0xC0 || (bank >= 0x80 && address >= 0x8000)) return (g_memsel & 1) ? 6 : 8;
  if (address < 0x2000) return 8;
  if (address < 0x4000) return 6;
  if (address < 0x4200) return 12;
  if (address < 0x6000) return 6;
  return 8;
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

// The lower halves ($0000-$7FFF) of LoROM's banks past the system banks:
// the image's in banks $40-$6F and $C0-$EF, battery RAM's in the rest
// ($70-$7D and $F0-$FF; $7E/$7F are work RAM).
[[gnu::always_inline]] inline bool memmap_lorom_low_rom(uint8_t bank) {
  const uint8_t b = bank & 0x7F;
  return b >= 0x40 && b <= 0x6F;
}
// The battery-RAM window of a board of the given type: LoROM $70-$7D and
// $F0-$FF below $8000, HiROM $6000-$7FFF of the system banks, DSP-1 boards
// $6000-$7FFF of banks $20-$3F/$A0-$BF; none on other boards.
// (Inline: the cartridge's ROM reads, DMA's among them, ask it at every byte.)
[[gnu::always_inline]] inline bool memmap_sram_window(uint8_t type, uint8_t bank, uint16_t address) {
  switch (type) {
    case kCartLoRom:
      return address < 0x8000 && !memmap_system_bank(bank) && !memmap_wram_bank(bank) && !memmap_lorom_low_rom(bank);
    case kCartDsp1LoRom:
    case kCartDsp1HiRom: return (bank & 0x60) == 0x20 && address >= 0x6000 && address < 0x8000;
    case kCartHiRom: return memmap_system_bank(bank) && address >= 0x6000 && address < 0x8000;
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

namespace memmap_detail {

inline bool in_6000_window(uint8_t bank, uint16_t address) {
  return memmap_system_bank(bank) && address >= 0x6000 && address < 0x8000;
}
// The chip's own windows: Cx4 at $6000-$7FFF of the system banks, DSP-1 at
// $6000-$7FFF of banks $00-$1F/$80-$9F, the S-DD1's armed read channels in
// the ROM halves of banks $C0-$FF; Super FX and SA-1 boards take everything.
inline bool chip_takes(uint8_t type, uint8_t bank, uint16_t address) {
  switch (type) {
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

// The route of a read of bank:address (memmap_route_by inline: the bus's
// slow read asks it at every byte). cart may be null. sram_size() gives the
// battery RAM the bus shows (0: none), asked only inside a board's window.
// For kSram the offset goes to *sram_offset when that is given.
// (A template on the cartridge record, which this header comes before.)
template <typename CartRecord, typename SramSize>
[[gnu::always_inline]] inline MemRoute memmap_route_by(const CartRecord* cart, SramSize&& sram_size, uint8_t bank,
                                                       uint16_t address, int32_t* sram_offset) {
  using namespace memmap_detail;
  switch (memmap_part(bank, address)) {
    case MemPart::kWorkRamBank:
    case MemPart::kLowWorkRam: return MemRoute::kWorkRam;
    case MemPart::kRegister: return MemRoute::kRegister;
    case MemPart::kCart: break;
  }
  if (!cart) return MemRoute::kRom;
  if (chip_takes(cart->type, bank, address)) return MemRoute::kChip;
  if (memmap_sram_window(cart->type, bank, address)) {
    if (const int32_t off = memmap_sram_offset(cart->type, sram_size(), bank, address); off >= 0) {
      if (sram_offset) *sram_offset = off;
      return MemRoute::kSram;
    }
  }
  if (cart->type == kCartLoRom && in_6000_window(bank, address)) return MemRoute::kOpen;
  return MemRoute::kRom;
}
MemRoute memmap_route(const Cart* cart, uint32_t sram_size, uint8_t bank, uint16_t address,
                      int32_t* sram_offset = nullptr);

// Where a board's image shows as plain ROM (LoROM and HiROM, and the Super
// FX board's ROM while the chip leaves it to the CPU): the cartridge's side
// save the lower halves ($0000-$7FFF) of the system banks (LoROM's unmapped
// $6000-$7FFF, HiROM's battery-RAM window, the Super FX RAM) and the
// board's battery-RAM window, whatever battery RAM the board carries. On
// LoROM and HiROM the route is kRom at every such address; the byte is the
// image's at the layout's offset (cart_plain_read_ptr).
[[gnu::always_inline]] inline bool memmap_plain_rom(uint8_t type, uint8_t bank, uint16_t address) {
  if (memmap_wram_bank(bank)) return false;
  if (address >= 0x8000) return true;
  if (type == kCartLoRom) return memmap_lorom_low_rom(bank);
  return !memmap_system_bank(bank) && !memmap_sram_window(type, bank, address);
}

// The Super FX board's game-pak RAM banks ($70/$71 and their mirrors $F0/$F1,
// $78/$79), and the offset of bank:address there; the system banks show its
// first 8 KiB at $6000-$7FFF.
[[gnu::always_inline]] inline bool memmap_superfx_ram_bank(uint8_t bank) {
  return bank == 0x70 || bank == 0x71 || bank == 0x78 || bank == 0x79 || bank == 0xF0 || bank == 0xF1;
}
[[gnu::always_inline]] inline bool memmap_superfx_ram(uint8_t bank, uint16_t address) {
  return memmap_superfx_ram_bank(bank) || (memmap_system_bank(bank) && address >= 0x6000 && address < 0x8000);
}
[[gnu::always_inline]] inline uint32_t memmap_superfx_ram_offset(uint8_t bank, uint16_t address) {
  return memmap_superfx_ram_bank(bank) ? (uint32_t(bank & 1) << 16) | address : uint32_t(address & 0x1FFF);
}

// The host bytes of page (address >> 12) where every read of the page is a
// plain read of ROM bytes, one after another: the route is kRom at both of
// its ends, the bytes are contiguous, and in a lower half ($0000-$7FFF) the
// bus's plain look-up (cart_plain_read_ptr) reads them as well. Null
// elsewhere.
const uint8_t* memmap_rom_page(Cart* cart, uint32_t sram_size, uint32_t page);
