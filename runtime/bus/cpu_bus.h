// The CPU-state bus: every memory access of translated code and of the
// interpreter bridge. Work RAM is decided first with a few compares; where
// an address goes is the memory map's rule (snes/memory_map.h).
#pragma once
#include <cstdint>

#include "runtime/bus/cpu_state.h"
#include "runtime/bus/write_log.h"
#include "snes/console_time.h"
#include "snes/cart.h"
#include "snes/dma.h"
#include "snes/memory_map.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"
#include "snes/ppu/ws_shadow.h"

// Cartridge image and battery RAM of the running console (published by
// SnesInit; defined in runtime/frame/console_start.cpp).
extern uint8_t* g_rom;
extern uint8_t* g_sram;
extern int g_sram_size;

// Set after the first off-rails ROM pointer request.
extern uint8_t g_fail;

// Every read cpu_read8 does not serve inline: registers, battery RAM,
// coprocessor windows, open bus.
uint8_t cpu_read8_slow(CpuState* cpu, uint8_t bank, uint16_t address);
// A register address of a system bank ($2000-$5FFF): what the slow paths do
// for it (bus address noted, activity counted, then the register handler),
// without deciding the address again.
uint8_t cpu_read_reg8(CpuState* cpu, uint8_t bank, uint16_t address);
// Set while the interpreter reads: the open-bus byte is then the last byte
// it fetched. Other reads of the status registers with open-bus bits
// ($4210-$4212, $4016/$4017) get what the absolute form leaves there, the
// address's high byte.
extern uint8_t g_cpu_bus_operand_on_bus;
// The same read as the CPU makes it, its operand (or pointer) fetched just
// before: the undriven bits are the bus's last byte whatever the flag says
// (a body's reads; the interpreter's set the flag).
uint8_t cpu_read_reg8_fetched(CpuState* cpu, uint8_t bank, uint16_t address);
void cpu_write_reg8(CpuState* cpu, uint8_t bank, uint16_t address, uint8_t value);
// A word store at a register address: open bus, bus address and activity as
// the slow path leaves them, both bytes through the register handler.
void cpu_write_reg16(CpuState* cpu, uint8_t bank, uint16_t address, uint16_t value);

// The register stores translated code makes most (the VRAM port, the DMA
// channel registers, the DMA start) decided inline: exactly what
// cpu_write_reg8/16 and the register handlers behind them do for these
// addresses (bus address noted, activity counted, the beam brought to the
// CPU's clock before each byte, then the store), without the calls that
// decide the address again. False, with nothing touched, for every other
// address and while the DMA debug log or an S-DD1 needs the full path.
// A channel register's store skips the beam while the console says the
// channel's registers may wait for it (dma_channel_beam_blind).
namespace cpu_bus_flat {
// Whether the n bytes (1 or 2) of a store at a channel register may wait
// for the beam: a word at $43xF reaches the next channel's $43x0.
[[gnu::always_inline]] inline bool dma_blind(const Snes* snes, uint16_t address, int n) {
  const Dma* dma = snes->dma;
  return dma_channel_beam_blind(dma, address >> 4) &&
         (n == 1 || (address & 15) != 15 || dma_channel_beam_blind(dma, uint16_t(address + 1) >> 4));
}
[[gnu::always_inline]] inline void note(Snes* snes, uint8_t bank, uint16_t address) {
  cart_note_cpu_bus(snes->cart, bank, address);
  snes_apu_time_count_access();  // not an APU port: no pacing count
}
// The beam step of the register handlers' catch-up: the beam sync, by the
// beam plan (a plain add while the clock stays before the next beam event;
// the sync itself, which makes the next plan, from there on).
[[gnu::always_inline]] inline void beam(Snes* snes) { snes_beam_to(snes, g_cpu.master_cycles); }
[[gnu::always_inline]] inline bool dma_plain(const Snes* snes) {
  return dma_write_is_plain_store(snes->cart && snes->cart->type == kCartSdd1);
}
[[gnu::always_inline]] inline void dma_store(Snes* snes, uint16_t address, uint8_t value) {
  dma_store_channel_reg(snes->dma, address, value);
}
[[gnu::always_inline]] inline void ppu_store(Snes* snes, uint16_t address, uint8_t value) {
  if (snes->ppu) ppu_write(snes->ppu, uint8_t(address), value);
  ppu_rasterRecord(address, snes->vPos, value);
}
// A word to a channel's address or count register pair (r 2 or 5): the two
// byte stores in one.
[[gnu::always_inline]] inline void dma_store_word(Snes* snes, uint16_t address, uint16_t value) {
  Dma* dma = snes->dma;
  DmaChannel& ch = dma->channel[(address >> 4) & 7];
  switch (address & 15) {
    case 2: ch.aAdr = value; break;
    case 5: ch.size = value; break;
    default:
      dma_store_channel_reg(dma, address, uint8_t(value));
      dma_store_channel_reg(dma, uint16_t(address + 1), uint8_t(value >> 8));
      return;
  }
  dma_channel_changed(dma, (address >> 4) & 7);
}
}  // namespace cpu_bus_flat

// The flat paths' channel register stores that may wait for the beam (no
// HDMA on the channel, the common case) alone: nothing on their way calls
// out, so that a caller of their own saves no registers around them. True
// when the store was one of them and is made (the open-bus byte is the
// caller's, as for cpu_write_reg8_flat); false, with nothing touched,
// otherwise.
[[gnu::always_inline]] inline bool cpu_write_dma_reg8_unsynced(uint8_t bank, uint16_t address, uint8_t value) {
  using namespace cpu_bus_flat;
  Snes* snes = g_snes;
  if (!snes || uint16_t(address - 0x4300) >= 0x80 || !dma_plain(snes) || !dma_blind(snes, address, 1)) return false;
  note(snes, bank, address);
  dma_store(snes, address, value);
  return true;
}
// The same for a word (open bus as cpu_write_reg16_flat leaves it).
[[gnu::always_inline]] inline bool cpu_write_dma_reg16_unsynced(CpuState* cpu, uint8_t bank, uint16_t address,
                                                                uint16_t value) {
  using namespace cpu_bus_flat;
  Snes* snes = g_snes;
  if (!snes || uint16_t(address - 0x4300) >= 0x7F || !dma_plain(snes) || !dma_blind(snes, address, 2)) return false;
  note(snes, bank, address);
  dma_store_word(snes, address, value);
  cpu->open_bus = uint8_t(value >> 8);
  return true;
}

[[gnu::always_inline]] inline bool cpu_write_reg8_flat(uint8_t bank, uint16_t address, uint8_t value) {
  using namespace cpu_bus_flat;
  Snes* snes = g_snes;
  if (!snes) return false;
  if (uint16_t(address - 0x4300) < 0x80) {
    if (!dma_plain(snes)) return false;
    note(snes, bank, address);
    if (!dma_blind(snes, address, 1)) beam(snes);
    dma_store(snes, address, value);
    return true;
  }
  if (uint16_t(address - 0x2115) < 5) {
    note(snes, bank, address);
    beam(snes);
    ppu_store(snes, address, value);
    return true;
  }
  if (address == 0x420B) {
    note(snes, bank, address);
    beam(snes);
    snes_start_general_dma(snes, value);
    return true;
  }
  return false;
}
[[gnu::always_inline]] inline bool cpu_write_reg16_flat(CpuState* cpu, uint8_t bank, uint16_t address,
                                                        uint16_t value) {
  using namespace cpu_bus_flat;
  Snes* snes = g_snes;
  if (!snes) return false;
  const uint8_t lo = uint8_t(value), hi = uint8_t(value >> 8);
  if (uint16_t(address - 0x4300) < 0x7F) {
    if (!dma_plain(snes)) return false;
    cpu->open_bus = lo;
    note(snes, bank, address);
    // The beam before each byte (the first sync may stop at an IRQ on the
    // way), unless the channel's registers may wait for it; they do not look
    // at it, so both syncs may come before both bytes.
    if (!dma_blind(snes, address, 2)) {
      beam(snes);
      beam(snes);
    }
    dma_store_word(snes, address, value);
    cpu->open_bus = hi;
    return true;
  }
  if (uint16_t(address - 0x2115) < 4) {
    cpu->open_bus = lo;
    note(snes, bank, address);
    Ppu* ppu = snes->ppu;
    // A word to VMDATA with the address stepping after the high byte and
    // no remapping: the word itself.
    if (address == 0x2118 && ppu && ppu->vramIncOnHigh && ppu->vramRemap == 0) {
      const uint16_t wa = ppu->vramAddr & 0x7FFF;
      ppu->vram[wa] = value;
      ppu_vram_written();
      WsShadowOnVramWrite(wa, value);
      ppu->vramAddr = uint16_t(ppu->vramAddr + ppu->vramStep);
    } else if (address == 0x2116 && ppu) {
      // A word to VMADD: the address, and the read buffer filled from it
      // (the fill after the low byte is replaced by the one after the high
      // byte). The address registers do not look at the beam, and VMADD is
      // not among the registers the raster log records: the beam syncs of
      // both bytes may come first.
      beam(snes);
      beam(snes);
      ppu->vramAddr = value;
      ppu->vramReadBuffer = ppu->vram[ppu->vramRemap == 0 ? (value & 0x7FFF) : ppu_translateVramAddr(ppu)];
    } else {
      beam(snes);
      ppu_store(snes, address, lo);
      beam(snes);
      ppu_store(snes, uint16_t(address + 1), hi);
    }
    cpu->open_bus = hi;
    return true;
  }
  return false;
}

// The memory map's parts of the address (snes/memory_map.h: memmap_part),
// tested in its order: the work-RAM banks (one at a time), the cartridge's
// side, where plain memory (ROM, and Super FX RAM while the chip leaves it
// to the CPU) is read inline and the rest goes to the slow path, then in
// the system banks the registers and below them low work RAM.
// (Each work-RAM read ends on its own: a read of bank $7E runs straight
// through, one of low work RAM takes one jump, as before. The empty asm
// keeps the compiler from joining low work RAM's read to bank $7E's, the
// same instructions, which costs it a second jump.)
inline uint8_t cpu_read8(CpuState* cpu, uint8_t bank, uint16_t address) {
  uint8_t v;
  if (bank == 0x7E) [[likely]] {
    v = cpu->ram[address];
    cpu->open_bus = v;
    return v;
  }
  if (bank == 0x7F) {
    v = (cpu->ram + 0x10000)[address];
    cpu->open_bus = v;
    return v;
  }
  if (memmap_cart_part(bank, address)) {
    Cart* cart = g_snes ? g_snes->cart : nullptr;
    const uint8_t* p = cart ? cart_plain_read_ptr(cart, bank, address) : nullptr;
    if (!p) return cpu_read8_slow(cpu, bank, address);
    cart->lastBusAddr = (uint32_t(bank) << 16) | address;
    v = *p;
    cpu->open_bus = v;
    return v;
  }
  if (memmap_register_part(address)) return cpu_read_reg8(cpu, bank, address);
  v = cpu->ram[address];  // low work RAM
  asm("" : "+r"(v));
  cpu->open_bus = v;
  return v;
}
uint16_t cpu_read16(CpuState* cpu, uint8_t bank, uint16_t address);

// Super FX words of the system banks with both bytes in one window (the
// game-pak RAM at $6000-$7FFF, the ROM at $8000-$FFFF) while the chip leaves
// that memory to the CPU: the bytes the plain look-up finds, with the high
// byte left on the bus. False (nothing touched) for every other access.
[[gnu::always_inline]] inline bool cpu_read16_superfx_window(CpuState* cpu, const Cart* cart, uint8_t bank, uint16_t address,
                                      uint16_t* out) {
  if (cart->type != kCartSuperFx || (bank & 0x40) || address < 0x6000 || address == 0x7FFF || address == 0xFFFF)
    return false;
  const SuperFx* fx = cart->superfx;
  if (!fx) return false;
  uint8_t lo, hi;
  if (address < 0x8000) {
    if (!cart->sram || !fx->ram || !fx->ram_size || superfx_owns_ram(fx)) return false;
    lo = fx->ram[(address & 0x1FFF) & fx->ram_mask];
    hi = fx->ram[((address + 1) & 0x1FFF) & fx->ram_mask];
  } else {
    if (!fx->rom || !fx->rom_size || superfx_owns_rom(fx)) return false;
    const uint32_t off = (uint32_t(bank & 0x7F) << 15) | (address & 0x7FFF);
    lo = fx->rom[off & fx->rom_mask];
    hi = fx->rom[(off + 1) & fx->rom_mask];
  }
  cpu->open_bus = hi;
  *out = uint16_t(lo | (hi << 8));
  return true;
}

// Work-RAM stores at $1E72-$1E79 are reported to this hook (set through
// cpu_set_stage_window_store_hook) with the interpreter's PC.
using StageWindowStoreHook = void (*)(uint16_t address, uint32_t interpPc);
extern StageWindowStoreHook g_cpu_bus_store_hook;
extern uint32_t g_interp816_cur_pc;

// Every write cpu_write8 does not serve inline (write log already told).
void cpu_write8_slow(CpuState* cpu, uint8_t bank, uint16_t address, uint8_t value);
// The writes past work RAM (registers, plain cartridge memory, the slow
// path), and every write while the write log is on: out of line, so that
// the work-RAM stores inline need no registers saved around the calls.
void cpu_write8_other(CpuState* cpu, uint8_t bank, uint16_t address, uint8_t value);
void cpu_write8_logged(CpuState* cpu, uint8_t bank, uint16_t address, uint8_t value);

// The work-RAM stores; true when the address is work RAM (stored, and the
// stage window told). Low work RAM of the system banks first: the direct
// page and the stack lie there, and a register store takes as many tests
// in either order.
[[gnu::always_inline]] inline bool cpu_write8_wram(CpuState* cpu, uint8_t bank, uint16_t address, uint8_t value) {
  if ((!(bank & 0x40) && address < 0x2000) || bank == 0x7E) {
    cpu->ram[address] = value;
    if (g_cpu_bus_store_hook && address >= 0x1E72 && address <= 0x1E79) [[unlikely]]
      g_cpu_bus_store_hook(address, g_interp816_cur_pc);
    return true;
  }
  if (bank == 0x7F) {
    (cpu->ram + 0x10000)[address] = value;
    return true;
  }
  return false;
}

// The rest of cpu_write8 out of line, in one call: every write while the
// write log is on, else (work RAM already ruled out) cpu_write8_other.
// (One call for both, so that the work-RAM path inline prepares no
// arguments for either.)
void cpu_write8_rest(CpuState* cpu, uint8_t bank, uint16_t address, uint8_t value);

inline void cpu_write8(CpuState* cpu, uint8_t bank, uint16_t address, uint8_t value) {
  cpu->open_bus = value;
  if (!g_wlog_any) [[likely]] {
    if (cpu_write8_wram(cpu, bank, address, value)) return;
  }
  cpu_write8_rest(cpu, bank, address, value);
}
void cpu_write16(CpuState* cpu, uint8_t bank, uint16_t address, uint16_t value);

// The same, charging the access time to master_cycles first.
uint8_t cpu_read8_paced(CpuState* cpu, uint8_t bank, uint16_t address);
uint16_t cpu_read16_paced(CpuState* cpu, uint8_t bank, uint16_t address);
void cpu_write8_paced(CpuState* cpu, uint8_t bank, uint16_t address, uint8_t value);
void cpu_write16_paced(CpuState* cpu, uint8_t bank, uint16_t address, uint16_t value);

// Master clocks of one access at a 24-bit address (6, 8 or 12): the memory
// map's speed (FastROM, MEMSEL bit 0, speeds up the ROM of banks $80-$FF).
inline uint32_t cpu_region_speed(uint32_t a24) { return memmap_speed(uint8_t(a24 >> 16), uint16_t(a24)); }

// Offset into g_sram, or -1 when the address is not battery RAM.
int32_t cpu_sram_offset(uint8_t bank, uint16_t address);

// Host pointer behind a 24-bit address; never null (off-rails requests get
// the start of the ROM image, or a guard buffer before any console exists).
uint8_t* RomPtr(uint32_t address24);

uint8_t recomp_read_internal_reg(uint16_t address);
void recomp_write_internal_reg(uint16_t address, uint8_t value);

void cpu_set_stage_window_store_hook(StageWindowStoreHook hook);
