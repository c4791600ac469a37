// The CPU-state bus. Work RAM is served first with a few compares; every
// other access takes the slow path to the registers or the cartridge.
#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/write_log.h"

#include <cstdio>

#include "runtime/bus/frame_counter.h"
#include "base/env.h"
#include "cpu/interp816.h"
#include "runtime/bus/register_access.h"
#include "snes/cart.h"
#include "snes/chips/cx4.h"
#include "snes/chips/superfx.h"
#include "snes/memory_map.h"
#include "snes/snes.h"

// Latched by the first RomPtr miss, so the diagnostic appears at most once.
uint8_t g_fail = 0;
// Null means nobody watches. cpu_write16 calls it for words that start in $1E71-$1E79 of work RAM.
StageWindowStoreHook g_cpu_bus_store_hook = nullptr;

namespace {

// Answer of RomPtr while no console or ROM image exists.
uint8_t s_guard[0x10000];

inline Cart* bus_cart() { return g_snes ? g_snes->cart : nullptr; }

// True for $6000-$7FFF in banks $00-$3F and $80-$BF.
inline bool in_6000_window(uint8_t bank, uint16_t address) {
  return !(bank & 0x40) && address >= 0x6000 && address < 0x8000;
}
// Boards whose chip takes every access the system does not serve itself.
inline bool cart_takes_all(const Cart* cart) { return cart->type == kCartSuperFx || cart->type == kCartSa1; }

// Where the bus sends an access: the memory map's route, with the battery
// RAM the runtime published.
inline uint32_t bus_sram_size() { return g_sram && g_sram_size > 0 ? uint32_t(g_sram_size) : 0; }
// For a battery RAM route the offset comes back through sram_offset. The RAM counts as size 0
// until both its pointer and a positive size are published.
inline MemRoute bus_route(const Cart* cart, uint8_t bank, uint16_t address, int32_t* sram_offset = nullptr) {
  return memmap_route_by(cart, bus_sram_size, bank, address, sram_offset);
}

inline void count_reg(uint16_t address) { snes_apu_time_count_reg(address); }

// Masks for a power of two and divides otherwise: $5000 becomes $1000 in a size of $2000, and
// $2000 in a size of $3000. A size of 0 passes the offset through unwrapped.
inline uint32_t wrap_size(uint32_t offset, uint32_t size) {
  return (size & (size - 1)) == 0 ? offset & (size - 1) : offset % size;
}

// True when both Super FX masks are 2^k - 1 with k >= 13.
inline bool fx_masks_contiguous(const SuperFx* fx) {
  const uint32_t rm = fx->rom_mask, am = fx->ram_mask;
  return rm >= 0x1FFF && am >= 0x1FFF && (rm & (rm + 1)) == 0 && (am & (am + 1)) == 0;
}

// The full byte read: the cartridge is told of the access first, then the map picks the source.
// The byte delivered stays in cpu->open_bus, where a later read of unmapped space finds it.
uint8_t read8_slow(CpuState* cpu, uint8_t bank, uint16_t address) {
  Cart* cart = bus_cart();
  if (cart) cart_note_cpu_bus(cart, bank, address);
  uint8_t v;
  int32_t off = -1;
  switch (bus_route(cart, bank, address, &off)) {
    // Only bank $7F reaches the upper 64 KiB; the low mirrors and bank $7E index by the address
    // alone.
    case MemRoute::kWorkRam: v = cpu->ram[bank == 0x7F ? 0x10000 + address : address]; break;
    case MemRoute::kRegister:
      count_reg(address);
      v = ReadRegOpenBus(address, cpu->open_bus);
      break;
    case MemRoute::kChip: v = cart_read(cart, bank, address); break;
    case MemRoute::kSram: v = g_sram[off]; break;
    case MemRoute::kOpen: return cpu->open_bus;  // unmapped: the bus keeps its last value
    case MemRoute::kRom:
    default: v = *RomPtr((uint32_t(bank) << 16) | address); break;
  }
  cpu->open_bus = v;
  return v;
}

// Does not set cpu->open_bus itself, unlike read8_slow; cpu_write16 puts each half on the bus
// before storing it.
void write8_slow(CpuState* cpu, uint8_t bank, uint16_t address, uint8_t value) {
  Cart* cart = bus_cart();
  if (cart) cart_note_cpu_bus(cart, bank, address);
  int32_t off = -1;
  switch (bus_route(cart, bank, address, &off)) {
    case MemRoute::kWorkRam: cpu_write8_wram(cpu, bank, address, value); return;
    case MemRoute::kRegister:
      count_reg(address);
      WriteReg(address, value);
      return;
    case MemRoute::kChip:
      // A pointer means plain memory that can be stored to directly; null means the cartridge code
      // has to see the write.
      if (uint8_t* p = cart_plain_write_ptr(cart, bank, address)) {
        *p = value;
        return;
      }
      cart_write(cart, bank, address, value);
      return;
    case MemRoute::kSram: g_sram[off] = value; return;
    default: return;  // ROM and unmapped space take no writes
  }
}

// One past the image's last byte. Without an image it is null, which rom_word takes as having no
// end to watch for.
uint8_t* rom_end() {
  Cart* cart = bus_cart();
  return (cart && cart->rom) ? cart->rom + cart->romSize : nullptr;
}

}  // namespace

uint8_t cpu_read8_slow(CpuState* cpu, uint8_t bank, uint16_t address) { return read8_slow(cpu, bank, address); }

// Nonzero tells cpu_read_reg8 that open_bus already holds the operand byte and must not be
// replaced.
uint8_t g_cpu_bus_operand_on_bus = 0;

namespace {
uint8_t read_reg8(CpuState* cpu, uint8_t bank, uint16_t address, bool operand_on_bus) {
  if (Cart* cart = bus_cart()) cart_note_cpu_bus(cart, bank, address);
  count_reg(address);
  uint8_t open_bus = cpu->open_bus;
  // Covers $4210-$4212 and $4016-$4017; the unsigned subtraction turns lower addresses into large
  // numbers, so one compare does for both ends. The last byte fetched for an absolute operand is
  // its high byte, so a read of $4212 supplies $42 for the bits the register does not drive.
  if ((uint16_t(address - 0x4210) < 3 || uint16_t(address - 0x4016) < 2) && !operand_on_bus)
    open_bus = uint8_t(address >> 8);
  const uint8_t v = ReadRegOpenBus(address, open_bus);
  cpu->open_bus = v;
  return v;
}
}  // namespace

uint8_t cpu_read_reg8(CpuState* cpu, uint8_t bank, uint16_t address) {
  return read_reg8(cpu, bank, address, g_cpu_bus_operand_on_bus);
}
// For callers that have already left the operand byte in open_bus; the global flag is not
// consulted.
uint8_t cpu_read_reg8_fetched(CpuState* cpu, uint8_t bank, uint16_t address) {
  return read_reg8(cpu, bank, address, true);
}

void cpu_write_reg8(CpuState*, uint8_t bank, uint16_t address, uint8_t value) {
  if (Cart* cart = bus_cart()) cart_note_cpu_bus(cart, bank, address);
  count_reg(address);
  WriteReg(address, value);
}

// The word counts as one access, noted at its first address. The low byte is on the bus while the
// registers take the write and the high byte remains afterwards: $1234 shows $34, then $12.
void cpu_write_reg16(CpuState* cpu, uint8_t bank, uint16_t address, uint16_t value) {
  cpu->open_bus = uint8_t(value);
  if (Cart* cart = bus_cart()) cart_note_cpu_bus(cart, bank, address);
  count_reg(address);
  WriteRegWord(address, value);
  cpu->open_bus = uint8_t(value >> 8);
}

// A ROM word: the two consecutive bytes of the image, except on its last
// byte, where the high byte must not read past it and goes through the bus.
static inline uint16_t rom_word(CpuState* cpu, uint8_t bank, uint16_t next, const uint8_t* p, const uint8_t* end) {
  const uint8_t lo = p[0];
  uint8_t hi;
  if (end && p + 1 == end) {
    // The low byte goes on the bus first, since the next address may be unmapped and answer with
    // it.
    cpu->open_bus = lo;
    hi = cpu_read8(cpu, bank, next);
  } else {
    hi = p[1];
  }
  cpu->open_bus = hi;
  return uint16_t(lo | (hi << 8));
}

// Tries the cheap sources first: work RAM, then the Super FX window, then memory with a plain host
// pointer, and only then the map's route. The order of the two bytes matters, because the low one
// is what an undriven high byte reads back.
uint16_t cpu_read16(CpuState* cpu, uint8_t bank, uint16_t address) {
  if (bank == 0x7E || bank == 0x7F) {
    uint8_t* base = cpu->ram + (bank == 0x7F ? 0x10000 : 0);
    // The high byte wraps within the bank: a word at $7EFFFF takes it from $7E0000.
    uint8_t lo = base[address], hi = base[uint16_t(address + 1)];
    cpu->open_bus = hi;
    return uint16_t(lo | (hi << 8));
  }
  if (!(bank & 0x40) && address < 0x2000) {
    uint8_t lo = cpu->ram[address];
    // The mirror ends here and the high byte comes from $2000, a register address. read8_slow
    // leaves the bus value right, so it is not set again.
    if (address == 0x1FFF) {
      cpu->open_bus = lo;
      uint8_t hi = read8_slow(cpu, bank, 0x2000);
      return uint16_t(lo | (hi << 8));
    }
    uint8_t hi = cpu->ram[address + 1];
    cpu->open_bus = hi;
    return uint16_t(lo | (hi << 8));
  }
  Cart* cart = bus_cart();
  if (cart) cart_note_cpu_bus(cart, bank, address);
  uint16_t next = uint16_t(address + 1);
  if (cart) {
    uint16_t w;
    if (cpu_read16_superfx_window(cpu, cart, bank, address, &w)) return w;
  }
  if (const uint8_t* p = cart ? cart_plain_read_ptr(cart, bank, address) : nullptr) {
    if (cart->type != kCartSuperFx) {
      // LoROM/HiROM image: the ROM path below, without its look-ups.
      return rom_word(cpu, bank, next, p, cart->rom + cart->romSize);
    }
    // Inside one 8 KiB block the next byte is the next host byte: every
    // Super FX window keeps the address's low 13 bits in its offset, and a
    // power-of-two mask of at least 8 KiB cannot wrap there.
    const SuperFx* fx = cart->superfx;
    const bool contiguous = (address & 0x1FFF) != 0x1FFF && fx_masks_contiguous(fx);
    // If the high byte has no plain pointer, nothing has been changed yet and the access falls
    // through to the route below.
    if (const uint8_t* q = contiguous ? p + 1 : cart_plain_read_ptr(cart, bank, next)) {
      uint8_t lo = *p, hi = *q;
      cpu->open_bus = hi;
      return uint16_t(lo | (hi << 8));
    }
  }
  int32_t off = -1;
  switch (bus_route(cart, bank, address, &off)) {
    case MemRoute::kRegister: {
      count_reg(address);
      // The APU ports are read as one word, not as two byte reads.
      if (address >= 0x2140 && address < 0x2180) {
        uint16_t w = ReadRegWord(address);
        cpu->open_bus = uint8_t(w >> 8);
        return w;
      }
      // Matches $4218-$421E. A word at $421F is left to the general path, as its high byte lies
      // outside the joypad registers.
      if (uint16_t(address - 0x4218) < 7 && g_snes) {
        // JOYn: each byte driven whole, so the bus's byte plays no part.
        const uint16_t w = snes_read_joypad_word(g_snes, address);
        cpu->open_bus = uint8_t(w >> 8);
        return w;
      }
      uint8_t lo = ReadRegOpenBus(address, cpu->open_bus);
      // (A word at $5FFF: its high byte is the cartridge's, at $6000.)
      cpu->open_bus = lo;
      uint8_t hi = address == 0x5FFF ? cpu_read8(cpu, bank, next) : ReadRegOpenBus(next, lo);
      cpu->open_bus = hi;
      return uint16_t(lo | (hi << 8));
    }
    case MemRoute::kChip: {
      uint8_t lo = cart_read(cart, bank, address), hi;
      // These boards also own $8000 and up, so the high byte stays with the chip. On the others a
      // word at $7FFF leaves the chip's window and its high byte goes back through the bus.
      if (cart_takes_all(cart)) {
        hi = cart_read(cart, bank, next);
      } else {
        cpu->open_bus = lo;
        hi = address == 0x7FFF ? cpu_read8(cpu, bank, 0x8000) : cart_read(cart, bank, next);
      }
      cpu->open_bus = hi;
      return uint16_t(lo | (hi << 8));
    }
    case MemRoute::kSram: {
      uint8_t lo = g_sram[off];
      cpu->open_bus = lo;
      // The high byte is mapped on its own, as the next address may wrap in the battery RAM or lie
      // outside it.
      int32_t off2 = cpu_sram_offset(bank, next);
      uint8_t hi = off2 >= 0 ? g_sram[off2] : cpu_read8(cpu, bank, next);
      cpu->open_bus = hi;
      return uint16_t(lo | (hi << 8));
    }
    case MemRoute::kOpen: {
      // Each byte goes through the bus separately, since the second address may be mapped. If
      // neither is, a bus value of $12 reads as $1212.
      uint8_t lo = cpu_read8(cpu, bank, address);
      uint8_t hi = cpu_read8(cpu, bank, next);
      return uint16_t(lo | (hi << 8));
    }
    default: return rom_word(cpu, bank, next, RomPtr((uint32_t(bank) << 16) | address), rom_end());
  }
}

namespace {

// Stores one byte without a log entry; cpu_write16 has already logged the whole word.
inline void write8_store(CpuState* cpu, uint8_t bank, uint16_t address, uint8_t value) {
  if (!cpu_write8_wram(cpu, bank, address, value)) write8_slow(cpu, bank, address, value);
}

}  // namespace

void cpu_write8_slow(CpuState* cpu, uint8_t bank, uint16_t address, uint8_t value) {
  write8_slow(cpu, bank, address, value);
}

void cpu_write8_other(CpuState* cpu, uint8_t bank, uint16_t address, uint8_t value) {
  // Work RAM must have been ruled out by the caller: the low mirror at $0000-$1FFF would pass this
  // test and be taken for registers.
  if (!(bank & 0x40) && address < 0x6000) {
    cpu_write_reg8(cpu, bank, address, value);  // registers
    return;
  }
  Cart* cart = bus_cart();
  if (uint8_t* p = cart ? cart_plain_write_ptr(cart, bank, address) : nullptr) {
    // This shortcut skips cart_note_cpu_bus, so the address is recorded by hand.
    cart->lastBusAddr = (uint32_t(bank) << 16) | address;
    *p = value;
    return;
  }
  write8_slow(cpu, bank, address, value);
}

void cpu_write8_logged(CpuState* cpu, uint8_t bank, uint16_t address, uint8_t value) {
  wlog_on_write(bank, address, value, 1);
  if (cpu_write8_wram(cpu, bank, address, value)) return;
  cpu_write8_other(cpu, bank, address, value);
}
// Expects the caller to have tried work RAM. The logged path tries it again, which is harmless
// here because the address is not in it.
void cpu_write8_rest(CpuState* cpu, uint8_t bank, uint16_t address, uint8_t value) {
  if (g_wlog_any) return cpu_write8_logged(cpu, bank, address, value);
  cpu_write8_other(cpu, bank, address, value);
}

// Handles work RAM, registers, chips and battery RAM in turn, splitting the word wherever its high
// byte belongs to a different target. The high byte is what remains on the bus.
void cpu_write16(CpuState* cpu, uint8_t bank, uint16_t address, uint16_t value) {
  if (g_wlog_any) [[unlikely]] wlog_on_write(bank, address, value, 2);
  uint8_t lo = uint8_t(value), hi = uint8_t(value >> 8);
  uint16_t next = uint16_t(address + 1);
  bool wram = bank == 0x7E || bank == 0x7F || (!(bank & 0x40) && address < 0x2000);
  if (wram) {
    // Two edges need separate bytes: $7EFFFF and $7FFFFF wrap to the start of their bank, while
    // $1FFF in a low mirror puts its high byte at $2000.
    if (address == 0xFFFF || (bank != 0x7E && bank != 0x7F && address == 0x1FFF)) {
      cpu->open_bus = lo;
      write8_store(cpu, bank, address, lo);
      cpu->open_bus = hi;
      write8_store(cpu, bank, next, hi);
      return;
    }
    uint8_t* base = cpu->ram + (bank == 0x7F ? 0x10000 : 0);
    base[address] = lo;
    base[next] = hi;
    cpu->open_bus = hi;
    // Called after both bytes are in RAM, so the hook can read the new values. Bank $7F is left
    // out because its $1E71 is other memory. A word at $1E74 or $1E78 is reported by its high
    // byte's address, $1E75 or $1E79.
    if (g_cpu_bus_store_hook && bank != 0x7F && address >= 0x1E71 && address <= 0x1E79)
      g_cpu_bus_store_hook((address == 0x1E74 || address == 0x1E78) ? next : address, g_interp816_cur_pc);
    return;
  }
  Cart* cart = bus_cart();
  int32_t off = -1;
  const MemRoute route = bus_route(cart, bank, address, &off);
  if (route == MemRoute::kRegister) {
    if (address == 0x5FFF) {
      // The high byte goes to the cartridge, at $6000.
      cpu->open_bus = lo;
      cpu_write_reg8(cpu, bank, address, lo);
      cpu->open_bus = hi;
      write8_store(cpu, bank, next, hi);
      return;
    }
    cpu_write_reg16(cpu, bank, address, value);
    return;
  }
  cpu->open_bus = lo;
  // Comes after the register branch, whose helpers notify the cartridge themselves.
  if (cart) cart_note_cpu_bus(cart, bank, address);
  if (route == MemRoute::kChip && cart_takes_all(cart)) {
    uint8_t* p = cart_plain_write_ptr(cart, bank, address);
    // Both pointers are needed before either byte is stored; otherwise the whole word goes through
    // cart_write, in order.
    uint8_t* q = p ? cart_plain_write_ptr(cart, bank, next) : nullptr;
    if (q) {
      *p = lo;
      *q = hi;
    } else {
      cart_write(cart, bank, address, lo);
      cart_write(cart, bank, next, hi);
    }
    cpu->open_bus = hi;
    return;
  }
  if (route == MemRoute::kChip) {
    cart_write(cart, bank, address, lo);
    // The chip's window ends here, so the high byte is stored at $8000 by way of the bus.
    if (address == 0x7FFF) {
      cpu->open_bus = hi;
      write8_store(cpu, bank, 0x8000, hi);
    } else {
      cart_write(cart, bank, next, hi);
    }
    cpu->open_bus = hi;
    return;
  }
  if (route == MemRoute::kSram) {
    g_sram[off] = lo;
    int32_t off2 = cpu_sram_offset(bank, next);
    // A negative offset means the next address is not battery RAM, so the high byte is sent
    // wherever the map says.
    if (off2 >= 0) {
      g_sram[off2] = hi;
    } else {
      cpu->open_bus = hi;
      write8_store(cpu, bank, next, hi);
    }
  }
  // ROM and unmapped space arrive here with nothing stored, yet the bus still keeps the high byte:
  // writing $ABCD leaves $AB.
  cpu->open_bus = hi;
}


namespace {
bool pacelog_on() {
  // -1 until the environment has been asked; after that the answer is fixed for the run.
  static int on = -1;
  if (on < 0) on = halvex_env_on("HALVEX_PACELOG") ? 1 : 0;
  return on == 1;
}
void pacelog(const char* kind, uint8_t bank, uint16_t address, uint32_t clocks) {
  if (pacelog_on())
    fprintf(stderr, "[pace] f=%d %s b=$%02X a=$%04X sp=%u\n", int(snes_frame_counter), kind, bank, address, clocks);
}
// Each byte pays for its own region, so a word at $001FFF adds the speed of work RAM and that of
// $2000. The second address wraps within the bank.
uint32_t speed16(uint8_t bank, uint16_t address) {
  return cpu_region_speed((uint32_t(bank) << 16) | address) +
         cpu_region_speed((uint32_t(bank) << 16) | uint16_t(address + 1));
}
}  // namespace

// The clock moves before the access, so code reached by the read that looks at the master clock
// sees this access's time included.
uint8_t cpu_read8_paced(CpuState* cpu, uint8_t bank, uint16_t address) {
  uint32_t c = cpu_region_speed((uint32_t(bank) << 16) | address);
  cpu->master_cycles += c;
  pacelog("r8", bank, address, c);
  return cpu_read8(cpu, bank, address);
}
uint16_t cpu_read16_paced(CpuState* cpu, uint8_t bank, uint16_t address) {
  uint32_t c = speed16(bank, address);
  cpu->master_cycles += c;
  pacelog("r16", bank, address, c);
  return cpu_read16(cpu, bank, address);
}
void cpu_write8_paced(CpuState* cpu, uint8_t bank, uint16_t address, uint8_t value) {
  uint32_t c = cpu_region_speed((uint32_t(bank) << 16) | address);
  cpu->master_cycles += c;
  pacelog("w8", bank, address, c);
  cpu_write8(cpu, bank, address, value);
}
// The time of both bytes is charged before the first one is stored.
void cpu_write16_paced(CpuState* cpu, uint8_t bank, uint16_t address, uint16_t value) {
  uint32_t c = speed16(bank, address);
  cpu->master_cycles += c;
  pacelog("w16", bank, address, c);
  cpu_write16(cpu, bank, address, value);
}

// Negative when the address is not battery RAM, and -1 without a cartridge; callers must test it
// before indexing g_sram.
int32_t cpu_sram_offset(uint8_t bank, uint16_t address) {
  const Cart* cart = bus_cart();
  return cart ? memmap_sram_offset(cart->type, bus_sram_size(), bank, address) : -1;
}

// Host address of one bus byte. Add to the pointer only within known contiguous memory; rom_byte
// asks again for each byte instead. A miss still returns a readable pointer, the start of the
// image or of the guard block, whatever the address was.
uint8_t* RomPtr(uint32_t a24) {
  a24 &= 0xFFFFFF;
  uint8_t bank = uint8_t(a24 >> 16);
  uint16_t address = uint16_t(a24);
  Cart* cart = bus_cart();
  if (cart) {
    if (cart->type == kCartCx4 && in_6000_window(bank, address)) {
      if (uint8_t* p = cx4_ram_ptr(cart->cx4, address)) return p;
    }
    if (cart->type == kCartSuperFx && g_sram && g_sram_size > 0) {
      // Both windows wrap to the RAM's real size, then to 128 KiB for the RAM banks or 8 KiB for
      // the $6000 window. With 64 KiB of RAM, $006123 gives offset $0123.
      uint32_t S = uint32_t(g_sram_size);
      if (memmap_superfx_ram_bank(bank))
        return g_sram + (wrap_size(a24, S) & 0x1FFFF);
      if (in_6000_window(bank, address)) return g_sram + (wrap_size(a24, S) & 0x1FFF);
    }
    // Banks $7E and $7F are work RAM and have no place in the image, so they end in the fallback.
    if (bank != 0x7E && bank != 0x7F)
      if (uint8_t* p = cart_getRomPtr(cart, bank, address)) return p;
  }
  if (!g_fail) {
    // Set even when the message is switched off, so the environment is asked only on the first
    // miss.
    g_fail = 1;
    if (halvex_env_on("HALVEX_OFFRAILS_STDERR"))
      fprintf(stderr, "[off-rails-romptr] addr=$%06X PB=$%02X DB=$%02X S=$%04X func=%s interp=$%06X\n", a24, g_cpu.pb,
              g_cpu.db, g_cpu.s, g_last_recomp_func ? g_last_recomp_func : "<none>", g_interp816_cur_pc);
  }
  return g_rom ? g_rom : s_guard;
}

// Without a console, reads give 0 and writes are dropped.
uint8_t recomp_read_internal_reg(uint16_t address) { return g_snes ? snes_readReg(g_snes, address) : 0; }
void recomp_write_internal_reg(uint16_t address, uint8_t value) {
  if (g_snes) snes_writeReg(g_snes, address, value);
}

void cpu_set_stage_window_store_hook(StageWindowStoreHook hook) {
  // Setting the same hook again returns early, so the memory map is not marked as changed for
  // nothing.
  if (hook == g_cpu_bus_store_hook) return;
  g_cpu_bus_store_hook = hook;
  memmap_changed();  // the inline write pages leave the watched page to the bus
}
