// The cartridge: ROM copy, battery RAM and the board's coprocessor model,
// answering every CPU access the system bus does not serve itself.
#pragma once
#include <cstddef>
#include <cstdint>

#include "snes/chips/sdd1.h"
#include "snes/chips/superfx.h"
#include "base/saveload.h"
#include "snes/memory_map.h"

struct Snes;
struct SuperFx;
struct Cx4;
struct Dsp1;
struct Sa1;
struct Sdd1;

struct Cart {
  Snes* snes;
  uint8_t type;
  uint8_t* rom;
  uint32_t romSize;          // power of two, at least 32 KiB
  uint8_t* sram;             // null when none
  uint32_t sramSize;
  uint64_t* clockSource;     // master clock the coprocessors follow
  uint32_t lastBusAddr;      // bank << 16 | address of the CPU's last access
  // The clock an idle board's chips were last to be brought to by a run
  // that left them behind (0: none; see snes_chips_follow).
  uint64_t chipsDue;
  SuperFx* superfx;
  Cx4* cx4;
  Dsp1* dsp1;
  Sa1* sa1;
  Sdd1* sdd1;
};

// One internal-header candidate.
struct CartHeader {
  int headerVersion;         // 1 plain, 2 when title byte 21 is 0, 3 when maker is $33
  char name[22];
  uint8_t mapMode;           // whole map byte
  uint8_t mapHigh, mapLow;   // its nibbles
  uint8_t chipsetByte;
  uint8_t coprocessor;       // chipset high nibble
  uint8_t chips;             // chipset low nibble
  uint32_t romSize;          // 1024 << byte
  uint32_t ramSize;          // 1024 << byte (capped)
  uint8_t region, maker, version;
  uint16_t checksumComplement, checksum;
  char makerCode[3];
  char gameCode[5];
  uint32_t flashSize;
  uint32_t exRamSize;
  uint8_t specialVersion;
  uint8_t chipsetSubType;
  int16_t score;
  bool pal;
  uint8_t cartType;          // board guess: 1 LoROM, 2 HiROM
};

// The largest header RAM-size byte honoured: 1024 << 8 = 256 KiB.
constexpr uint8_t kMaxRamSizeByte = 8;

void readHeader(const uint8_t* data, int size, int position, CartHeader* header);

Cart* cart_init(Snes* snes);
void cart_free(Cart* cart);
void cart_reset(Cart* cart);
void cart_load(Cart* cart, int type, const uint8_t* rom, uint32_t romSize, uint32_t sramSize);
// The cartridge's notice of its coprocessor, said once by the program as a
// game starts: "[Hardware] SuperFX (GSU-2) coprocessor active." on standard
// output when there is a cartridge with a Super FX, else a warning on
// standard error (the game cannot run without one). A null cart is none.
void cart_report_coprocessor(const Cart* cart);
uint8_t cart_read(Cart* cart, uint8_t bank, uint16_t address);
void cart_write(Cart* cart, uint8_t bank, uint16_t address, uint8_t value);
uint8_t* cart_getRomPtr(Cart* cart, uint8_t bank, uint16_t address);
void cart_sync_coprocessors(Cart* cart, uint64_t masterClock);
// Whether the board carries a coprocessor's model (a null cart has none).
inline bool cart_has_chip(const Cart* cart) {
  return cart && (cart->superfx || cart->cx4 || cart->dsp1 || cart->sdd1 || cart->sa1);
}
// Whether a coprocessor of the board holds its IRQ towards the CPU: the
// Super FX's line, the Cx4's halt, the SA-1's for the S-CPU (a null cart:
// none).
bool cart_chip_irq(const Cart* cart);
// The chips brought to the clock a run left them behind at (chipsDue), for
// whatever looks at their state from outside the bus (a snapshot).
void cart_chips_bring_up(Cart* cart);
// Records the CPU's bus address (the SA-1 and the snapshot keep it).
inline void cart_note_cpu_bus(Cart* cart, uint8_t bank, uint16_t address) {
  if (cart) cart->lastBusAddr = (uint32_t(bank) << 16) | address;
}
void cart_set_master_clock_source(Cart* cart, uint64_t* source);
// The CPU's open-bus byte (the last value on the data bus), which reads of
// unmapped cartridge space return; handed over at start-up (null: 0).
void cart_set_open_bus_source(const uint8_t* source);
// Snapshot block; loading answers false when a nested block fails.
bool cart_saveload(Cart* cart, SaveLoadInfo* sli);
// The SA-1 board's section of that block, before its chip's: the CPU's last
// bus address, which each sync hands the chip.
template <class C, class K>
constexpr void cart_bus_address_layout(C& c, K& cart) {
  c(cart.lastBusAddr);
}

// ---- plain memory reads --------------------------------------------------
//
// The host byte that a read of bank:address returns when that read is plain
// memory on this board: LoROM/HiROM ROM, Super FX ROM and game-pak RAM while
// the GSU does not own that bus. Null wherever the full path must decide
// (registers, battery-RAM windows of LoROM/HiROM, coprocessor boards, a GSU
// running with the bus, no image). Where it answers, the byte equals what
// cart_read returns, and for LoROM/HiROM what the CPU bus's ROM path returns.
// Where the bytes lie is the memory map's rule (snes/memory_map.h:
// memmap_plain_rom, the Super FX RAM windows); the board adds the offset.

// The image's byte at bank:address by the LoROM and the HiROM offset rules
// (the caller has checked that the board has an image and the address is ROM).
inline const uint8_t* cart_lorom_byte(const Cart* cart, uint8_t bank, uint16_t address) {
  return cart->rom + cart_wrap_offset((uint32_t(bank & 0x7F) << 15) | (address & 0x7FFF), cart->romSize);
}
inline const uint8_t* cart_hirom_byte(const Cart* cart, uint8_t bank, uint16_t address) {
  return cart->rom + cart_wrap_offset((uint32_t(bank & 0x3F) << 16) | address, cart->romSize);
}

// (Always inlined: the read callbacks of coprocessor boards take it on
// every ROM read, and left to itself the compiler may call it out of line.)
[[gnu::always_inline]] inline const uint8_t* cart_plain_read_ptr(const Cart* cart, uint8_t bank, uint16_t address) {
  switch (cart->type) {
    case kCartLoRom:
      if (!cart->rom || !cart->romSize || !memmap_plain_rom(kCartLoRom, bank, address)) return nullptr;
      return cart_lorom_byte(cart, bank, address);
    case kCartHiRom:
      if (!cart->rom || !cart->romSize || !memmap_plain_rom(kCartHiRom, bank, address)) return nullptr;
      return cart_hirom_byte(cart, bank, address);
    case kCartSuperFx: {
      const SuperFx* fx = cart->superfx;
      if (!fx) return nullptr;
      if (memmap_superfx_ram(bank, address)) {
        // Game-pak RAM: the GSU running with RAN set owns it.
        if (!cart->sram || !fx->ram || !fx->ram_size) return nullptr;
        if (superfx_owns_ram(fx)) return nullptr;
        return fx->ram + (memmap_superfx_ram_offset(bank, address) & fx->ram_mask);
      }
      if (!memmap_plain_rom(kCartSuperFx, bank, address)) return nullptr;
      // ROM: the GSU running with RON set owns it.
      if (!fx->rom || !fx->rom_size) return nullptr;
      if (superfx_owns_rom(fx)) return nullptr;
      const uint8_t b = bank & 0x7F;
      const uint32_t off = memmap_system_bank(bank) ? (uint32_t(b) << 15) | (address & 0x7FFF)
                                                    : (uint32_t(b - 0x40) << 16) | address;
      return fx->rom + (off & fx->rom_mask);
    }
    default: return nullptr;
  }
}

// The host bytes of the reads of bank:first .. bank:last (first <= last,
// one 32 KiB half) where both ends are plain memory (cart_plain_read_ptr)
// and the bytes lie in a row in the host's memory: bank:first + k at p + k.
// Null elsewhere. One look at the board, where two look-ups would ask it
// twice: the offsets move with the address inside a half, so the far end
// is the near one's offset plus the distance, wrapped as the board wraps.
[[gnu::always_inline]] inline const uint8_t* cart_plain_read_half_run(const Cart* cart, uint8_t bank, uint16_t first,
                                                                      uint16_t last) {
  const uint32_t d = uint32_t(last - first);
  switch (cart->type) {
    case kCartLoRom:
    case kCartHiRom: {
      const uint8_t* p = cart_plain_read_ptr(cart, bank, first);
      const uint8_t* q = p ? cart_plain_read_ptr(cart, bank, last) : nullptr;
      return q && q - p == ptrdiff_t(d) ? p : nullptr;
    }
    case kCartSuperFx: {
      const SuperFx* fx = cart->superfx;
      if (!fx) return nullptr;
      const uint8_t* base;
      uint32_t off, mask;
      if (memmap_superfx_ram(bank, first)) {
        // (A half that starts in the RAM window ends in it.)
        if (!cart->sram || !fx->ram || !fx->ram_size || superfx_owns_ram(fx)) return nullptr;
        base = fx->ram;
        off = memmap_superfx_ram_offset(bank, first);
        mask = fx->ram_mask;
      } else {
        if (!memmap_plain_rom(kCartSuperFx, bank, first)) return nullptr;
        if (!fx->rom || !fx->rom_size || superfx_owns_rom(fx)) return nullptr;
        const uint8_t b = bank & 0x7F;
        base = fx->rom;
        off = memmap_system_bank(bank) ? (uint32_t(b) << 15) | (first & 0x7FFF) : (uint32_t(b - 0x40) << 16) | first;
        mask = fx->rom_mask;
      }
      const uint32_t at = off & mask;
      return ((off + d) & mask) == at + d ? base + at : nullptr;
    }
    default: return nullptr;
  }
}

// The same for any first <= last of the bank: a range across $8000 is one
// run where the board's memory goes on there in the host's memory as it
// does in the bank (game-pak RAM, HiROM-like ROM banks), each half a run of
// its own and the upper one right after the lower one.
[[gnu::always_inline]] inline const uint8_t* cart_plain_read_run(const Cart* cart, uint8_t bank, uint16_t first,
                                                                 uint16_t last) {
  if (!((first ^ last) & 0x8000)) return cart_plain_read_half_run(cart, bank, first, last);
  const uint8_t* p = cart_plain_read_half_run(cart, bank, first, 0x7FFF);
  const uint8_t* q = p ? cart_plain_read_half_run(cart, bank, 0x8000, last) : nullptr;
  return q && q == p + (0x8000 - first) ? p : nullptr;
}

// The host byte a CPU read of bank:address ($8000-$FFFF, bank other than
// $7E/$7F) returns on a coprocessor board when that read is ROM, as the CPU
// bus's general path finds it through the board's map (cart_getRomPtr);
// null where that path must decide: the chip windows (S-DD1's banks $C0-$FF), the S-DD1's
// banks $40-$7D (volatile places), the SA-1, a Super FX holding its ROM, no
// image. Cx4 and DSP-1 windows all lie below $8000.
inline const uint8_t* cart_chip_rom_read_ptr(const Cart* cart, uint8_t bank, uint16_t address) {
  if (memmap_wram_bank(bank)) return nullptr;
  switch (cart->type) {
    case kCartSuperFx: return cart_plain_read_ptr(cart, bank, address);
    case kCartCx4:
    case kCartDsp1LoRom:
      if (!cart->rom || !cart->romSize) return nullptr;
      return cart_lorom_byte(cart, bank, address);
    case kCartDsp1HiRom:
      if (!cart->rom || !cart->romSize) return nullptr;
      return cart_hirom_byte(cart, bank, address);
    case kCartSdd1: {
      if (!cart->rom || !cart->romSize || !memmap_system_bank(bank)) return nullptr;
      const int32_t off = cart->sdd1 ? sdd1_lorom_window_offset(cart->sdd1, bank, address) : -1;
      const uint32_t o = off >= 0 ? uint32_t(off) : (uint32_t(bank & 0x7F) << 15) | (address & 0x7FFF);
      return cart->rom + cart_wrap_offset(o, cart->romSize);
    }
    default: return nullptr;
  }
}

// The Super FX game-pak RAM byte a write of bank:address stores to (writes
// are taken whether the GSU runs or not); null elsewhere.
inline uint8_t* cart_plain_write_ptr(const Cart* cart, uint8_t bank, uint16_t address) {
  if (cart->type != kCartSuperFx || !memmap_superfx_ram(bank, address)) return nullptr;
  SuperFx* fx = cart->superfx;
  if (!fx || !cart->sram || !fx->ram || !fx->ram_size) return nullptr;
  return fx->ram + (memmap_superfx_ram_offset(bank, address) & fx->ram_mask);
}
