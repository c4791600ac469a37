/*
 * Answers the CPU's accesses to the cartridge according to the board type, and works out that type
 * when an image is loaded. snes_loadRom scores the candidate headers, pads the image and hands it
 * to cart_load, which copies it, allocates the battery RAM and creates the board's chip model on
 * those buffers. After that cart_read and cart_write send plain boards straight to the ROM and RAM
 * rules, while boards with a chip may first have the chip brought up to the master clock and, the
 * SA-1 apart, get their scheduler slot set again afterwards. A sync still owed is kept in chipsDue
 * and has to be settled before chip state is touched.
 */
#include "snes/cart.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/bytes.h"
#include "snes/chips/cx4.h"
#include "snes/chips/dsp1.h"
#include "snes/chips/sa1.h"
#include "snes/chips/sdd1.h"
#include "snes/chips/superfx.h"
#include "snes/memory_map.h"
#include "snes/scheduler.h"
#include "snes/snes.h"

namespace {

const uint8_t kNoOpenBus = 0;
// Shared by all cartridges and never null, because cart_set_open_bus_source puts kNoOpenBus in
// place of a null source; the reads can therefore dereference it unchecked.
const uint8_t* s_open_bus = &kNoOpenBus;

// True for banks $00-$3F and $80-$BF, the ones with bit 6 clear.
bool is_system_bank(uint8_t bank) { return (bank & 0x40) == 0; }
bool is_wram_bank(uint8_t bank) { return bank == 0x7E || bank == 0x7F; }

// Each bank holds 32 KiB and address bit 15 is dropped, so both halves of a bank name the same
// bytes: $81:$8000 and $01:$0000 both give 0x8000.
uint32_t lorom_offset(uint8_t bank, uint16_t address) {
  return (uint32_t(bank & 0x7F) << 15) | (address & 0x7FFF);
}
// Each bank holds 64 KiB and the top two bank bits are dropped: $C1:$2345 and $41:$2345 both give
// 0x12345.
uint32_t hirom_offset(uint8_t bank, uint16_t address) { return (uint32_t(bank & 0x3F) << 16) | address; }

// Mirrors an offset into the image, by mask when the size is a power of two and by remainder
// otherwise: 0x108000 in a 1 MiB image becomes 0x8000. A size of 0 would pass the offset through
// unchanged, which is why rom_ptr_at rejects it first.
uint32_t wrap(uint32_t offset, uint32_t size) {
  return (size & (size - 1)) == 0 ? offset & (size - 1) : offset % size;
}

uint8_t* rom_ptr_at(Cart* cart, uint32_t offset) {
  if (!cart->rom || cart->romSize == 0) return nullptr;
  return cart->rom + wrap(offset, cart->romSize);
}
uint8_t rom_at(Cart* cart, uint32_t offset) {
  uint8_t* p = rom_ptr_at(cart, offset);
  return p ? *p : 0;
}

// Every chip of the board to the clock, in the one order.
inline void sync_each(Cart* cart, uint64_t masterClock) {
  if (cart->superfx) superfx_sync(cart->superfx, masterClock);
  if (cart->cx4) cx4_sync(cart->cx4, masterClock);
  if (cart->dsp1) dsp1_sync(cart->dsp1, masterClock);
  if (cart->sdd1) sdd1_sync();
  if (cart->sa1) {
    // The chip must have the CPU's last bus address before it runs, so this comes ahead of the
    // sync.
    sa1_set_cpu_bus_address(cart->sa1, cart->lastBusAddr);
    sa1_sync(cart->sa1, masterClock);
  }
}

// The sync a run left owing to idle chips (see snes_chips_follow), made
// now: by then they would have been brought there, and an idle chip's sync
// ends the same however the time is cut up.
[[gnu::noinline]] void bring_up_due(Cart* cart) {
  const uint64_t due = cart->chipsDue;
  // Cleared so that the debt is paid once; left standing, it would send later accesses back to an
  // old clock.
  cart->chipsDue = 0;
  sync_each(cart, due);
}
inline void bring_up(Cart* cart) {
  if (cart->chipsDue) [[unlikely]] bring_up_due(cart);
}

// Whether a chip of the board may do something of its own before the CPU
// touches it (the SA-1 is taken so always, its timers and DMA counting on
// its clock; the S-DD1 has no time of its own).
inline bool chips_running(const Cart* cart) {
  return cart->sa1 || (cart->superfx && !superfx_idle(cart->superfx)) || (cart->cx4 && !cx4_idle(cart->cx4)) ||
         (cart->dsp1 && !dsp1_idle(cart->dsp1));
}
// The board's slot in the console's scheduler re-scheduled from the chips'
// state (the console's own cartridge only).
inline void schedule_chips(const Cart* cart) {
  // A cartridge made without a console has no scheduler slot to set.
  if (cart->snes) snes_chips_schedule(chips_running(cart));
}

void catch_up(Cart* cart) {
  if (!cart) return;
  // The owed sync comes first, then the one to the present clock. Without a clock source the
  // second one goes to clock 0.
  bring_up(cart);
  sync_each(cart, cart->clockSource ? *cart->clockSource : 0);
}
// The SA-1's: never owed (its slot always stands at now), not re-scheduled.
inline void sa1_catch_up(Cart* cart) { sync_each(cart, cart->clockSource ? *cart->clockSource : 0); }

// Battery RAM by the memory map's windows and offsets (the LoROM window
// also on the coprocessor boards laid out like LoROM).
uint8_t* board_sram_ptr(Cart* cart, uint8_t type, uint8_t bank, uint16_t address) {
  if (!cart->sram) return nullptr;
  const int32_t off = memmap_sram_offset(type, cart->sramSize, bank, address);
  // A negative offset means that the memory map places no battery RAM at this address.
  return off >= 0 ? cart->sram + off : nullptr;
}
bool lorom_sram_window(uint8_t bank, uint16_t address) { return memmap_sram_window(kCartLoRom, bank, address); }

// The ROM byte a LoROM read would return, or null when it returns none.
uint8_t* lorom_rom_ptr(Cart* cart, uint8_t bank, uint16_t address) {
  if (is_wram_bank(bank)) return nullptr;
  if (lorom_sram_window(bank, address)) {
    // Fitted RAM hides the ROM in its window. On a board without RAM the window shows the ROM
    // bytes instead, in the lower half of the bank too.
    if (cart->sram && cart->sramSize) return nullptr;
    return rom_ptr_at(cart, lorom_offset(bank, address));
  }
  uint8_t b = bank & 0x7F;
  // Banks $40-$6F and their mirrors $C0-$EF give ROM in both halves, the other banks only from
  // $8000 up. So $40:$1234 and $40:$9234 both lead to offset 0x201234.
  if ((b >= 0x40 && b <= 0x6F) || address >= 0x8000) return rom_ptr_at(cart, lorom_offset(bank, address));
  return nullptr;
}

// A plain board's bus: battery RAM where its window holds some, else the
// ROM byte (`rom_ptr`); a write reaches only the battery RAM.
template <uint8_t kType, uint8_t* (*rom_ptr)(Cart*, uint8_t, uint16_t)>
uint8_t plain_board_read(Cart* cart, uint8_t bank, uint16_t address) {
  // A window without RAM behind it does not end the read: it falls through to the ROM rule, which
  // decides whether a byte shows there.
  if (memmap_sram_window(kType, bank, address))
    if (uint8_t* p = board_sram_ptr(cart, kType, bank, address)) return *p;
  uint8_t* p = rom_ptr(cart, bank, address);
  return p ? *p : 0;
}
template <uint8_t kType>
void plain_board_write(Cart* cart, uint8_t bank, uint16_t address, uint8_t value) {
  if (memmap_sram_window(kType, bank, address))
    if (uint8_t* p = board_sram_ptr(cart, kType, bank, address)) *p = value;
}

uint8_t lorom_read(Cart* cart, uint8_t bank, uint16_t address) {
  return plain_board_read<kCartLoRom, lorom_rom_ptr>(cart, bank, address);
}
void lorom_write(Cart* cart, uint8_t bank, uint16_t address, uint8_t value) {
  plain_board_write<kCartLoRom>(cart, bank, address, value);
}

bool hirom_sram_window(uint8_t bank, uint16_t address) { return memmap_sram_window(kCartHiRom, bank, address); }
uint8_t* hirom_rom_ptr(Cart* cart, uint8_t bank, uint16_t address) {
  if (is_wram_bank(bank)) return nullptr;
  // Without RAM the window follows the general rule below, so in a system bank its part under
  // $8000 returns nothing.
  if (hirom_sram_window(bank, address) && cart->sram && cart->sramSize) return nullptr;
  // Outside the system banks the whole 64 KiB is ROM; inside them only the upper half is.
  if (!is_system_bank(bank) || address >= 0x8000) return rom_ptr_at(cart, hirom_offset(bank, address));
  return nullptr;
}
uint8_t hirom_read(Cart* cart, uint8_t bank, uint16_t address) {
  return plain_board_read<kCartHiRom, hirom_rom_ptr>(cart, bank, address);
}
void hirom_write(Cart* cart, uint8_t bank, uint16_t address, uint8_t value) {
  plain_board_write<kCartHiRom>(cart, bank, address, value);
}

// Bit 0 of these banks picks the 64 KiB half of the game-pak RAM, as the callers' (bank & 1) << 16
// shows.
bool superfx_ram_bank(uint8_t bank) {
  return bank == 0x70 || bank == 0x71 || bank == 0x78 || bank == 0x79 || bank == 0xF0 || bank == 0xF1;
}

// DSP-1 windows at $6000-$7FFF: 0 registers ($00-$1F/$80-$9F), 1 battery
// RAM ($20-$3F/$A0-$BF), 2 other banks.
int dsp1_window(uint8_t bank) {
  uint8_t b = bank & 0x7F;
  if (b < 0x20) return 0;
  if (b < 0x40) return 1;
  return 2;
}

// The pointers are cleared because cart_load runs this on a cartridge that lives on, and then
// creates only the new type's chip. Run it before freeing ROM and RAM, since most of the models
// were created on those buffers.
void destroy_models(Cart* cart) {
  if (cart->superfx) superfx_destroy(cart->superfx);
  if (cart->cx4) cx4_destroy(cart->cx4);
  if (cart->dsp1) dsp1_destroy(cart->dsp1);
  if (cart->sa1) sa1_destroy(cart->sa1);
  if (cart->sdd1) sdd1_destroy(cart->sdd1);
  cart->superfx = nullptr;
  cart->cx4 = nullptr;
  cart->dsp1 = nullptr;
  cart->sa1 = nullptr;
  cart->sdd1 = nullptr;
}

}  // namespace

Cart* cart_init(Snes* snes) {
  // The zeroed block matters: cart_load frees the old chips and buffers unconditionally, and
  // relies on their pointers being null the first time.
  Cart* cart = static_cast<Cart*>(calloc(1, sizeof(Cart)));
  cart->snes = snes;
  cart->clockSource = snes ? &snes->beamClock : nullptr;
  memmap_changed();  // (a new cartridge may sit where a freed one was)
  return cart;
}

void cart_free(Cart* cart) {
  if (!cart) return;
  // The slot is switched off while the cartridge still exists, so that the scheduler does not go
  // on calling for chips that are gone.
  if (cart->snes) snes_chips_schedule(false);
  destroy_models(cart);
  free(cart->rom);
  free(cart->sram);
  free(cart);
  memmap_changed();
}

// Resets the chips only; ROM, battery RAM and board type stay. A sync owed from before the reset
// is dropped, as it belonged to the old chip state.
void cart_reset(Cart* cart) {
  if (!cart) return;
  memmap_changed();
  if (cart->superfx) superfx_reset(cart->superfx);
  if (cart->cx4) cx4_reset(cart->cx4);
  if (cart->dsp1) dsp1_reset(cart->dsp1);
  if (cart->sa1) sa1_reset(cart->sa1);
  if (cart->sdd1) sdd1_reset(cart->sdd1);
  cart->chipsDue = 0;
  schedule_chips(cart);
}

// Replaces whatever was loaded. The image is copied, so the caller keeps its own buffer, while the
// battery RAM starts zeroed. The cartridge must not be null, and a type without a case in the
// switch simply gets no chip.
void cart_load(Cart* cart, int type, const uint8_t* rom, uint32_t romSize, uint32_t sramSize) {
  memmap_changed();
  destroy_models(cart);
  free(cart->rom);
  free(cart->sram);
  cart->rom = nullptr;
  cart->sram = nullptr;
  cart->romSize = 0;
  cart->sramSize = 0;
  cart->type = uint8_t(type);
  if (rom && romSize) {
    cart->rom = static_cast<uint8_t*>(malloc(romSize));
    std::memcpy(cart->rom, rom, romSize);
    cart->romSize = romSize;
  }
  if (sramSize) {
    cart->sram = static_cast<uint8_t*>(calloc(1, sramSize));
    cart->sramSize = sramSize;
  }
  // The models receive the cartridge's own ROM and RAM pointers, so both buffers must already be
  // in place here and must not be reallocated while a model lives.
  switch (type) {
    case kCartSuperFx: cart->superfx = superfx_create(cart->rom, cart->romSize, cart->sram, cart->sramSize); break;
    case kCartCx4:
      cart->cx4 = cx4_create(cart->rom, cart->romSize, cart->sram, cart->sramSize);
      if (cart->cx4) cx4_load_firmware(cart->cx4, nullptr);
      break;
    case kCartDsp1LoRom:
    case kCartDsp1HiRom:
      cart->dsp1 = dsp1_create();
      if (cart->dsp1) dsp1_load_firmware(cart->dsp1, nullptr);
      break;
    case kCartSa1: cart->sa1 = sa1_create(cart->rom, cart->romSize, cart->sram, cart->sramSize); break;
    case kCartSdd1: cart->sdd1 = sdd1_create(cart->rom, cart->romSize, cart->sram, cart->sramSize); break;
    default: break;
  }
  cart->chipsDue = 0;
  schedule_chips(cart);
}

namespace {

// A CPU read on a board with a chip.
[[gnu::noinline]] uint8_t chip_board_read(Cart* cart, uint8_t bank, uint16_t address) {
  switch (cart->type) {
    case kCartSuperFx: {
      SuperFx* fx = cart->superfx;
      if (is_system_bank(bank)) {
        if (address >= 0x3000 && address < 0x3300) {
          // Only the register window settles an owed sync; the RAM and ROM reads below leave it
          // standing. This also pays just the debt and, unlike catch_up, does not advance the chip
          // to the present clock.
          bring_up(cart);
          return fx ? superfx_cpu_read_io(fx, address) : 0;
        }
        if (address >= 0x6000 && address < 0x8000) {
          // Without game-pak RAM the window is open bus.
          if (!fx || !cart->sram) return *s_open_bus;
          // The 8 KiB window shows the start of the game-pak RAM in every system bank: $00:$6123
          // reads RAM offset 0x0123.
          return superfx_cpu_read_ram(fx, address & 0x1FFF, 0);
        }
        if (address >= 0x8000) return fx ? superfx_cpu_read_rom(fx, lorom_offset(bank, address), 0) : 0;
        return 0;
      }
      if (superfx_ram_bank(bank)) {
        if (!fx || !cart->sram) return *s_open_bus;
        // $71:$0010 reads RAM offset 0x10010.
        return superfx_cpu_read_ram(fx, (uint32_t(bank & 1) << 16) | address, 0);
      }
      if (is_wram_bank(bank)) return 0;
      // Here the ROM lies in whole 64 KiB banks counted from $40, so $41:$8000 and $C1:$8000 both
      // read offset 0x18000. The RAM and WRAM banks have to be sorted out above, or they would be
      // read as ROM.
      return fx ? superfx_cpu_read_rom(fx, (uint32_t((bank & 0x7F) - 0x40) << 16) | address, 0) : 0;
    }
    case kCartCx4:
      catch_up(cart);
      if (is_system_bank(bank) && address >= 0x6000 && address < 0x8000) return cx4_read(cart->cx4, address);
      // While the chip owns the bus, the top 64 bytes of banks $00 and $80, where the CPU fetches
      // its vectors, come from the chip instead of the ROM. This must be tested before the
      // ordinary LoROM read.
      if (cx4_owns_bus(cart->cx4) && (bank == 0x00 || bank == 0x80) && address >= 0xFFC0)
        return cx4_read_vector_override(cart->cx4, address);
      return lorom_read(cart, bank, address);
    case kCartDsp1LoRom:
    case kCartDsp1HiRom:
      catch_up(cart);
      if (address >= 0x6000 && address < 0x8000) {
        int w = dsp1_window(bank);
        // Address bit 12 picks the register: $6000-$6FFF gives 0 and $7000-$7FFF gives 1.
        if (w == 0) return dsp1_read(cart->dsp1, (address >> 12) & 1);
        if (w == 1 && cart->sram) {
          const uint8_t* p = board_sram_ptr(cart, cart->type, bank, address);
          return p ? *p : 0;
        }
        // Only window 2 gets ROM here. A battery window on a board without RAM also reaches this
        // test, but its banks are system banks, so it reads 0.
        if (!is_system_bank(bank) && !is_wram_bank(bank))
          return rom_at(cart, cart->type == kCartDsp1LoRom ? lorom_offset(bank, address) : hirom_offset(bank, address));
        return 0;
      }
      return cart->type == kCartDsp1LoRom ? lorom_read(cart, bank, address) : hirom_read(cart, bank, address);
    case kCartSdd1: {
      catch_up(cart);
      Sdd1* s = cart->sdd1;
      // Without a model the board still answers as plain LoROM.
      if (!s) return lorom_read(cart, bank, address);
      uint32_t a24 = (uint32_t(bank) << 16) | address;
      if (is_system_bank(bank) && address >= 0x4800 && address <= 0x4807) return sdd1_read(s, address);
      if (bank >= 0xC0) {
        uint8_t v;
        // Only the upper half is offered to sdd1_cpu_read. When that declines, v holds nothing
        // usable and the byte comes from the bank mapping instead.
        if (address >= 0x8000 && sdd1_cpu_read(s, a24, &v)) return v;
        return sdd1_mmc_read(s, a24);
      }
      // A negative offset means the chip does not remap this address, and the plain LoROM rule
      // applies.
      int32_t off = sdd1_lorom_window_offset(s, bank, address);
      if (off >= 0) return rom_at(cart, uint32_t(off));
      return lorom_read(cart, bank, address);
    }
    default: return 0;
  }
}

// A CPU write on a board with a chip.
[[gnu::noinline]] void chip_board_write(Cart* cart, uint8_t bank, uint16_t address, uint8_t value) {
  switch (cart->type) {
    case kCartSuperFx: {
      SuperFx* fx = cart->superfx;
      // With no model every write is dropped, even one to the RAM windows, because the RAM is
      // written through the chip.
      if (!fx) return;
      if (is_system_bank(bank)) {
        if (address >= 0x3000 && address < 0x3300) {
          bring_up(cart);
          superfx_cpu_write_io(fx, address, value);
        } else if (address >= 0x6000 && address < 0x8000 && cart->sram)
          superfx_cpu_write_ram(fx, address & 0x1FFF, value);
        return;
      }
      if (superfx_ram_bank(bank) && cart->sram) superfx_cpu_write_ram(fx, (uint32_t(bank & 1) << 16) | address, value);
      return;
    }
    case kCartCx4:
      catch_up(cart);
      if (is_system_bank(bank) && address >= 0x6000 && address < 0x8000) {
        cx4_write(cart->cx4, address, value);
        return;
      }
      lorom_write(cart, bank, address, value);
      return;
    case kCartDsp1LoRom:
    case kCartDsp1HiRom:
      catch_up(cart);
      if (address >= 0x6000 && address < 0x8000) {
        int w = dsp1_window(bank);
        if (w == 0) {
          dsp1_write(cart->dsp1, (address >> 12) & 1, value);
          return;
        }
        if (w == 1) {
          // Window 1 ends the write whether or not RAM was found; only window 2 goes on to the
          // LoROM rule below.
          if (uint8_t* p = board_sram_ptr(cart, cart->type, bank, address)) *p = value;
          return;
        }
      }
      // The LoROM board may still have battery RAM in the banks its memory map names. On the HiROM
      // board a write that gets this far is dropped.
      if (cart->type == kCartDsp1LoRom) lorom_write(cart, bank, address, value);
      return;
    case kCartSdd1:
      catch_up(cart);
      if (cart->sdd1 && is_system_bank(bank) && address >= 0x4800 && address <= 0x4807) {
        sdd1_write(cart->sdd1, address, value);
        return;
      }
      lorom_write(cart, bank, address, value);
      return;
    default: return;
  }
}

}  // namespace

// (Every access to a chip brings it up first, and may start it or stop it:
// the board's slot is re-scheduled after it.)
uint8_t cart_read(Cart* cart, uint8_t bank, uint16_t address) {
  if (!cart) return 0;
  switch (cart->type) {
    case kCartLoRom: return lorom_read(cart, bank, address);
    case kCartHiRom: return hirom_read(cart, bank, address);
    case kCartSa1:
      sa1_catch_up(cart);
      return sa1_cpu_read(cart->sa1, bank, address, 0xFF);
    case kCartSuperFx:
    case kCartCx4:
    case kCartDsp1LoRom:
    case kCartDsp1HiRom:
    case kCartSdd1: {
      const uint8_t v = chip_board_read(cart, bank, address);
      schedule_chips(cart);
      return v;
    }
    default: return 0;
  }
}

void cart_write(Cart* cart, uint8_t bank, uint16_t address, uint8_t value) {
  if (!cart) return;
  switch (cart->type) {
    case kCartLoRom: lorom_write(cart, bank, address, value); return;
    case kCartHiRom: hirom_write(cart, bank, address, value); return;
    case kCartSa1:
      sa1_catch_up(cart);
      sa1_cpu_write(cart->sa1, bank, address, value);
      return;
    case kCartSuperFx:
    case kCartCx4:
    case kCartDsp1LoRom:
    case kCartDsp1HiRom:
    case kCartSdd1:
      chip_board_write(cart, bank, address, value);
      schedule_chips(cart);
      return;
    default: return;
  }
}

// Finds the host byte behind an address without syncing or re-scheduling a chip, so it may be
// called without moving the machine on. Null means that no pointer can stand for the read: RAM
// windows, chip registers, and the Super FX board, which has no case here.
uint8_t* cart_getRomPtr(Cart* cart, uint8_t bank, uint16_t address) {
  if (!cart || !cart->rom || is_wram_bank(bank)) return nullptr;
  switch (cart->type) {
    case kCartLoRom: return lorom_rom_ptr(cart, bank, address);
    case kCartCx4:
      if (is_system_bank(bank) && address >= 0x6000 && address < 0x8000) return nullptr;
      return lorom_rom_ptr(cart, bank, address);
    case kCartHiRom: return hirom_rom_ptr(cart, bank, address);
    case kCartDsp1LoRom:
    case kCartDsp1HiRom:
      if (address >= 0x6000 && address < 0x8000) {
        // The register and battery windows are not ROM; the remaining banks follow the same
        // offsets as chip_board_read.
        if (dsp1_window(bank) != 2) return nullptr;
        return rom_ptr_at(cart, cart->type == kCartDsp1LoRom ? lorom_offset(bank, address) : hirom_offset(bank, address));
      }
      return cart->type == kCartDsp1LoRom ? lorom_rom_ptr(cart, bank, address) : hirom_rom_ptr(cart, bank, address);
    case kCartSa1: return sa1_cpu_memory_ptr(cart->sa1, bank, address);
    case kCartSdd1: {
      Sdd1* s = cart->sdd1;
      if (!s) return lorom_rom_ptr(cart, bank, address);
      if (is_system_bank(bank) && address >= 0x4800 && address <= 0x4807) return nullptr;
      uint32_t a24 = (uint32_t(bank) << 16) | address;
      if (bank >= 0xC0) {
        // This follows the bank mapping alone. It does not ask sdd1_cpu_read, so where that
        // supplies the byte, cart_read can return something other than what this points to.
        int32_t off = sdd1_mmc_offset(s, a24);
        return off >= 0 ? rom_ptr_at(cart, uint32_t(off)) : nullptr;
      }
      int32_t off = sdd1_lorom_window_offset(s, bank, address);
      if (off >= 0) return rom_ptr_at(cart, uint32_t(off));
      return lorom_rom_ptr(cart, bank, address);
    }
    default: return nullptr;
  }
}

namespace {
[[gnu::noinline]] void sync_coprocessors_each(Cart* cart, uint64_t masterClock) { sync_each(cart, masterClock); }
}  // namespace

namespace {
// A board carries one chip as a rule: that chip's sync then ends the call
// (the CPU loop calls this after every instruction while one runs); the
// order of several is the one of sync_coprocessors_each.
void sync_board(Cart* cart, uint64_t masterClock) {
  SuperFx* const fx = cart->superfx;
  Cx4* const cx4 = cart->cx4;
  Dsp1* const dsp1 = cart->dsp1;
  Sdd1* const sdd1 = cart->sdd1;
  Sa1* const sa1 = cart->sa1;
  // Each branch asks only about the chips later in the order, as the earlier ones are known to be
  // absent. With a Cx4 alone, fx is null, the other three are null, and cx4_sync ends the call;
  // any second chip drops through to the general sync at the bottom.
  if (fx) {
    if (!cx4 && !dsp1 && !sdd1 && !sa1) return superfx_sync(fx, masterClock);
  } else if (cx4) {
    if (!dsp1 && !sdd1 && !sa1) return cx4_sync(cx4, masterClock);
  } else if (dsp1) {
    if (!sdd1 && !sa1) return dsp1_sync(dsp1, masterClock);
  } else if (sdd1) {
    if (!sa1) return sdd1_sync();
  } else {
    if (sa1) return sa1_sync_from_bus(sa1, cart->lastBusAddr, masterClock);
    return;
  }
  sync_coprocessors_each(cart, masterClock);
}
}  // namespace

void cart_sync_coprocessors(Cart* cart, uint64_t masterClock) {
  if (!cart) return;
  if (cart->type == kCartSa1) {  // (see sa1_catch_up)
    if (cart->sa1) sa1_sync_from_bus(cart->sa1, cart->lastBusAddr, masterClock);
    return;
  }
  if (cart->type < kCartSuperFx) return;  // (the board types from the Super FX on have a chip)
  // The debt lies at an earlier clock, so it is settled before the chips move on to masterClock.
  bring_up(cart);
  sync_board(cart, masterClock);
  schedule_chips(cart);  // (a chip's own stop)
}

// Looks at the chips' state as it stands and brings nothing up to the clock first.
bool cart_chip_irq(const Cart* cart) {
  if (!cart) return false;
  if (cart->superfx && cart->superfx->irq_line) return true;
  if (cart->cx4 && cx4_irq_pending(cart->cx4)) return true;
  return cart->sa1 && sa1_cpu_irq_pending(cart->sa1);
}

void cart_chips_bring_up(Cart* cart) {
  if (cart) bring_up(cart);
}

// The pointer is kept and read at each open-bus access, so the byte must outlive its use here.
void cart_set_open_bus_source(const uint8_t* source) { s_open_bus = source ? source : &kNoOpenBus; }

void cart_set_master_clock_source(Cart* cart, uint64_t* source) {
  // The clock is read through this pointer at every catch-up, so it has to stay valid; with null
  // the chips are synced to clock 0.
  if (cart) cart->clockSource = source;
}

namespace {
// The Super FX block's forms by the stream's version: none before 9.
struct SuperFxForm {
  uint32_t since;
  SectionForm form;
};
// A stream older than version 9 yields form version 0, and cart_saveload then skips the block.
constexpr SuperFxForm kSuperFxForms[] = {{0, {0, 0}}, {9, {1, kSuperFxStateBytes}}};

// The size is worked out at compile time from the same layout function that moves the data, so a
// field added to the layout changes both together.
constexpr size_t kBusAddressBytes = section_size([](auto& c) {
  Cart k{};
  cart_bus_address_layout(c, k);
});
}  // namespace

bool cart_saveload(Cart* cart, SaveLoadInfo* sli) {
  if (sli->peek) memmap_changed();  // loading: the chips' bus ownership may change
  // Saving: the chips as a run leaves them; loading: the loaded state
  // replaces whatever was owed.
  if (sli->peek) cart->chipsDue = 0;
  else bring_up(cart);
  // The order of the blocks is the snapshot format: battery RAM, then each chip that is present.
  // Moving one would make existing snapshots load into the wrong places.
  if (cart->sram && cart->sramSize) sli->func(sli, cart->sram, cart->sramSize);
  // Older streams carry no such block; reading one anyway would eat the bytes of whatever follows.
  if (cart->superfx && form_since(kSuperFxForms, snes_saveload_get_version()).form.version == 1)
    superfx_saveload(cart->superfx, sli);
  if (cart->cx4) cx4_saveload(cart->cx4, sli);
  if (cart->dsp1) dsp1_saveload(cart->dsp1, sli);
  if (cart->sdd1) sdd1_saveload(cart->sdd1, sli);
  if (cart->sa1) {
    saveload_section<kBusAddressBytes>(sli, *cart, [](auto& c, Cart& k) { cart_bus_address_layout(c, k); });
    sa1_saveload(cart->sa1, sli);
  }
  // A loaded chip may be running where the old one was idle, or the reverse, so the slot is set
  // from the new state.
  schedule_chips(cart);
  return true;
}

// ---- header analysis ----

void readHeader(const uint8_t* data, int size, int position, CartHeader* h) {
  // Cleared first, so that a rejected candidate carries nothing but its score.
  std::memset(h, 0, sizeof *h);
  // The extended fields reach 16 bytes back from the title and the vectors end at byte 63, so all
  // 80 bytes must lie inside the image.
  if (!data || position < 16 || position + 64 > size) {
    h->score = -50;
    return;
  }
  const uint8_t* p = data + position;
  h->headerVersion = p[26] == 0x33 ? 3 : (p[20] == 0 ? 2 : 1);
  for (int i = 0; i < 21; i++) h->name[i] = (p[i] >= 0x20 && p[i] <= 0x7E) ? char(p[i]) : '.';
  h->name[21] = 0;
  h->mapMode = p[21];
  h->mapHigh = p[21] >> 4;
  h->mapLow = p[21] & 15;
  h->chipsetByte = p[22];
  h->coprocessor = p[22] >> 4;
  h->chips = p[22] & 15;
  // A size byte of $0A gives 1024 << 10, which is 1 MiB.
  h->romSize = 1024u << (p[23] > 24 ? 24 : p[23]);
  // Header RAM sizes above 256 KiB do not exist; cap the shift.
  h->ramSize = 1024u << (p[24] > kMaxRamSizeByte ? kMaxRamSizeByte : p[24]);
  h->region = p[25];
  h->maker = p[26];
  h->version = p[27];
  h->checksumComplement = uint16_t(p[28] | (p[29] << 8));
  h->checksum = uint16_t(p[30] | (p[31] << 8));
  if (h->headerVersion == 3) {
    h->makerCode[0] = char(p[-16]);
    h->makerCode[1] = char(p[-15]);
    for (int i = 0; i < 4; i++) h->gameCode[i] = char(p[-14 + i]);
    h->flashSize = 1024u << (p[-4] > 24 ? 24 : p[-4]);
    h->exRamSize = 1024u << (p[-3] > 24 ? 24 : p[-3]);
    h->specialVersion = p[-2];
    h->chipsetSubType = p[-1];
  } else if (h->headerVersion == 2) {
    h->chipsetSubType = p[-1];
  }
  h->pal = (h->region >= 2 && h->region <= 12) || h->region == 0x11;
  // The positions 0x7FC0 and 0x81C0 fall below the limit and mean LoROM; 0xFFC0 and 0x101C0 mean
  // HiROM.
  h->cartType = position < 0x9000 ? kCartLoRom : kCartHiRom;

  // Adds up how believable the candidate is. A header with map byte $20, chipset 0, region 1, a
  // matching checksum pair and a reset vector leading to SEI scores 10 + 7 + 7 + 14 - 5 + 8 + 6 =
  // 47.
  int score = 0;
  // Odd means a low nibble with bit 2 or 3 set, 5 excepted: $21 and $25 pass, $2C does not.
  bool odd_map = (h->mapLow & 0xC) && h->mapLow != 5;
  if (h->mapHigh == 2 || h->mapHigh == 3) score += odd_map ? 3 : 10;
  else score += odd_map ? -6 : 1;
  if (h->coprocessor >= 6 && h->coprocessor <= 13) score -= 7;
  if (h->chips <= 6 || h->chips == 9 || h->chips == 10) score += 7;
  if (h->region < 0x15) score += 7;
  // A true header stores the checksum and its bitwise complement, for example 0x1234 and 0xEDCB,
  // which add up to 0xFFFF. Random bytes seldom do, hence the largest single bonus.
  if (uint16_t(h->checksum + h->checksumComplement) == 0xFFFF) score += 14;
  score -= 5;
  // Bytes 60 and 61 are the emulation-mode reset vector at $FFFC. Execution starts in bank $00,
  // where ROM lies from $8000 up, so a vector below that counts heavily against the candidate.
  uint16_t vec = uint16_t(p[60] | (p[61] << 8));
  score += (vec & 0x8000) ? 8 : -20;
  // Turns the vector into a position in the file, measured from the start of the 32 KiB block that
  // holds the header. With the header at 0x81C0 and vector $8000, the target is 0x200.
  long target = long(position - 0x7FC0) + (vec & 0x7FFF);
  if (target < 0 || target >= size) {
    score -= 20;
  } else {
    uint8_t op = data[target];
    // Judges the first instruction at reset: SEI or CLC is a usual opening, jumps and STZ are
    // plausible, while BRK, STP or an $FF filler byte suggests that this is not code.
    if (op == 0x78 || op == 0x18) score += 6;
    else if (op == 0x4C || op == 0x5C || op == 0x9C) score += 3;
    else if (op == 0x00 || op == 0xFF || op == 0xDB) score -= 6;
  }
  h->score = int16_t(score);
}

bool snes_loadRom(Snes* snes, const uint8_t* data, int size) {
  if (!snes || !data || size < 32768) {
    fprintf(stderr, "Failed to load rom: rom to small (%d bytes)\n", size);
    return false;
  }
  // The second and fourth places are the first and third moved on by 512 bytes, for images with a
  // copier header in front.
  static const int kPos[4] = {0x7FC0, 0x81C0, 0xFFC0, 0x101C0};
  CartHeader cand[4];
  for (int i = 0; i < 4; i++) {
    bool read = i == 0 || (i == 1 && size > 0x81FF) || (i == 2 && size >= 0x10000) || (i == 3 && size > 0x101FF);
    if (read) readHeader(data, size, kPos[i], &cand[i]);
    else {
      std::memset(&cand[i], 0, sizeof cand[i]);
      cand[i].score = -50;
    }
  }
  // The first candidate is the fallback: raised to at least 0, it wins unless another scores
  // strictly higher, and ties go to the earlier position.
  if (cand[0].score < 0) cand[0].score = 0;
  int best = 0;
  for (int i = 1; i < 4; i++)
    if (cand[i].score > cand[best].score) best = i;
  const CartHeader& h = cand[best];
  if (best == 1 || best == 3) {
    // The copier header is not part of the ROM; left in, it would shift every offset by 512.
    data += 512;
    size -= 512;
  }
  // The header position gives the plain type, and the chipset byte below may replace it with a
  // chip board.
  int type = (best < 2) ? kCartLoRom : kCartHiRom;
  switch (h.coprocessor) {
    case 1: type = kCartSuperFx; break;
    case 3: type = kCartSa1; break;
    case 0xF:
      if (h.chipsetSubType == 0x10) type = kCartCx4;
      else
        fprintf(stderr, "Warning! Unmodelled custom coprocessor ($FFBF sub-type %02x) — its register window is unbacked; expect off-rails reads.\n",
                h.chipsetSubType);
      break;
    case 0:
      if (h.chips == 3 || h.chips == 5) {
        if (h.mapHigh == 2 && h.mapLow == 0 && h.chipsetByte == 0x03) type = kCartDsp1LoRom;
        else if (std::memcmp(h.name, "SUPER KESTO KART     ", 21) == 0 && h.mapMode == 0x31 && h.chipsetByte == 0x05)
          type = kCartDsp1HiRom;
        else {
          fprintf(stderr, "Failed to load rom: unsupported NEC DSP board (map=%x, cartridge type=%02x)\n", h.mapMode,
                  h.chipsetByte);
          // Leaves before cart_load, so the cartridge loaded earlier stays as it was.
          return false;
        }
      }
      break;
    case 4:
      if ((h.chips == 3 || h.chips == 5) && h.maker == 0x33) type = kCartSdd1;
      break;
    default: break;
  }
  // These titles get the S-DD1 board whatever the switch above chose.
  if (std::strncmp(h.name, "STAR OCEAN", 10) == 0 || std::strncmp(h.name, "STREET FIGHTER ALPHA2", 21) == 0 ||
      std::strncmp(h.name, "STREET FIGHTER ZERO2", 20) == 0)
    type = kCartSdd1;
  fprintf(stderr, "[snes_load] name=%s coproc=%d chips=%d maker=%02x -> cartType=%d\n", h.name, h.coprocessor,
          h.chips, h.maker, type);

  // The image grows to the next power of two, with 32 KiB as the least, so that offsets can be
  // wrapped with a mask.
  uint32_t padded = 32768;
  while (padded < uint32_t(size)) padded <<= 1;
  uint8_t* buf = static_cast<uint8_t*>(malloc(padded));
  std::memcpy(buf, data, size);
  uint32_t len = uint32_t(size);
  while (len < padded) {
    // The lowest set bit of the length is the size of the last, smaller piece, and that piece is
    // repeated until the image is full. For 1.25 MiB, 0x140000 gives 0x40000 and reaches 0x180000,
    // then 0x80000 reaches 0x200000. The source ends where the copy begins, so the two never
    // overlap.
    uint32_t b = len & (~len + 1);
    if (len + b > padded) b = padded - len;
    std::memcpy(buf + len, buf + len - b, b);
    len += b;
  }

  uint32_t sram = 0;
  switch (type) {
    // A header that states no real RAM size gets 64 KiB, since this board is always given game-pak
    // RAM.
    case kCartSuperFx: sram = h.ramSize <= 1024 ? 65536 : h.ramSize; break;
    case kCartCx4: sram = 0; break;
    case kCartDsp1LoRom:
    case kCartDsp1HiRom:
    case kCartSa1:
    case kCartSdd1: sram = h.ramSize > 1024 ? h.ramSize : 0; break;
    // On plain boards a chipset low nibble of 0 means ROM only, whatever the RAM size byte says.
    default: sram = h.chips ? h.ramSize : 0; break;
  }
  // The padded length is passed on, not the file's, and cart_load makes its own copy, so the
  // buffer can be freed right after.
  cart_load(snes->cart, type, buf, padded, sram);
  free(buf);
  return true;
}

void cart_report_coprocessor(const Cart* cart) {
  if (cart && cart->superfx)
    printf("[Hardware] SuperFX (GSU-2) coprocessor active.\n");
  else
    fprintf(stderr, "Warning: SuperFX coprocessor was not initialized!\n");
}
