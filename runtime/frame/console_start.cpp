// Register entry points of the CPU-state bus for system-bank addresses
// $2000-$5FFF, and the console's start-up.
#include "runtime/frame/console_start.h"

#include <cstdlib>
#include <cstring>

#include "runtime/bus/frame_counter.h"
#include "runtime/bus/game_record.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bus/apu_bridge.h"
#include "snes/audio/apu.h"
#include "snes/audio/audio_trace.h"
#include "snes/audio/msu1.h"
#include "snes/cart.h"
#include "snes/catch_up.h"
#include "snes/chips/sa1.h"
#include "snes/cpu.h"
#include "snes/dma.h"
#include "snes/memory_map.h"
#include "snes/ppu/ppu.h"
#include "snes/registers.h"
#include "snes/ppu/ws_shadow.h"

uint8_t* g_rom = nullptr;
uint8_t* g_sram = nullptr;
int g_sram_size = 0;

namespace {

Cart* cart_now() { return g_snes ? g_snes->cart : nullptr; }
bool is_sa1() {
  Cart* c = cart_now();
  return c && c->type == kCartSa1 && c->sa1;
}
bool is_type(uint8_t type) {
  Cart* c = cart_now();
  return c && c->type == type;
}
void catch_up_chips() {
  if (g_snes) snes_catch_up(g_snes, &g_cpu.master_cycles, {kCatchUpChips});
}
void catch_up_beam(Snes* snes) { snes_catch_up(snes, &g_cpu.master_cycles, {kCatchUpBeam}); }

void beam_source(uint16_t* hClock, uint16_t* vLine) {
  *hClock = g_snes ? g_snes->hPos : 0;
  *vLine = g_snes ? g_snes->vPos : 0;
}

}  // namespace

uint8_t ReadRegOpenBus(uint16_t address, uint8_t open_bus) {
  Snes* snes = g_snes;
  if (!snes) return open_bus;
  if (is_sa1() && ((address >= 0x2200 && address < 0x2400) || (address >= 0x3000 && address < 0x3800))) {
    catch_up_chips();
    return sa1_cpu_read(snes->cart->sa1, 0, address, open_bus);
  }
  if (address >= 0x2000 && address <= 0x2007) return msu1_enabled() ? msu1_read(address) : open_bus;
  if (address == 0x2137) {
    catch_up_beam(snes);
    return snes->ppu ? ppu_read(snes->ppu, 0x37) : open_bus;
  }
  if (address >= 0x3000 && address < 0x3300) {
    if (!is_type(kCartSuperFx)) return open_bus;
    catch_up_chips();
    return cart_read(snes->cart, 0, address);
  }
  if (address >= 0x2100 && address < 0x2140) return snes->ppu ? ppu_read(snes->ppu, uint8_t(address)) : open_bus;
  if (address >= 0x2140 && address < 0x2180) return snes_apu_port_read(snes, address);
  if (address == 0x2180) return snes_readBBus(snes, 0x80);
  if (address == 0x4016 || address == 0x4017) {
    // The ports drive their two data lines; JOYB's bits 2-4 read 1; the
    // rest is the byte left on the data bus.
    const uint8_t v = uint8_t(snes_readReg(snes, address) & 3);
    return address == 0x4016 ? uint8_t(v | (open_bus & 0xFC)) : uint8_t(v | 0x1C | (open_bus & 0xE0));
  }
  if (address >= 0x4200 && address < 0x4220) {
    // RDNMI, TIMEUP and HVBJOY drive only some of their bits; the rest are
    // the byte left on the data bus.
    static const uint8_t kDriven[3] = {0x8F, 0x80, 0xC1};
    const uint8_t v = snes_readReg(snes, address);
    if (uint16_t(address - 0x4210) < 3) {
      const uint8_t m = kDriven[address - 0x4210];
      return uint8_t((v & m) | (open_bus & ~m));
    }
    return v;
  }
  if (address >= 0x4300 && address < 0x4380) return dma_read(snes->dma, address);
  if (address >= 0x4800 && address <= 0x4807 && is_type(kCartSdd1)) {
    catch_up_chips();
    return cart_read(snes->cart, 0, address);
  }
  return open_bus;
}

uint8_t ReadReg(uint16_t address) { return ReadRegOpenBus(address, g_cpu.open_bus); }

uint16_t ReadRegWord(uint16_t address) {
  if (address >= 0x2140 && address < 0x2180 && g_snes) {
    int port = address & 3;
    RtlApuLock();
    rtl_sync_apu_to_cpu_locked();
    Apu* apu = g_snes->apu;
    uint8_t lo = apu ? apu->outPorts[port] : 0;
    uint8_t hi = apu ? apu->outPorts[(port + 1) & 3] : 0;
    lo = snes_apu_port_observers_read(uint16_t(0x2100 | (address & 0xFF)), lo);
    hi = snes_apu_port_observers_read(uint16_t(0x2100 | ((address + 1) & 0xFF)), hi);
    RtlApuUnlock();
    g_cpu.open_bus = hi;
    return uint16_t(lo | (hi << 8));
  }
  uint8_t lo = ReadRegOpenBus(address, g_cpu.open_bus);
  g_cpu.open_bus = lo;
  uint8_t hi = ReadRegOpenBus(uint16_t(address + 1), lo);
  g_cpu.open_bus = hi;
  return uint16_t(lo | (hi << 8));
}

void WriteReg(uint16_t address, uint8_t value) {
  Snes* snes = g_snes;
  if (!snes) return;
  catch_up_beam(snes);
  // The PPU and DMA channel registers first: no board maps anything over
  // them, so the checks below cannot take these addresses.
  if (uint16_t(address - 0x2100) < 0x40) {
    if (snes->ppu) ppu_write(snes->ppu, uint8_t(address), value);
    ppu_rasterRecord(address, snes->vPos, value);
    return;
  }
  if (uint16_t(address - 0x4300) < 0x80) {
    dma_write(snes->dma, address, value);
    return;
  }
  if (is_sa1() && ((address >= 0x2200 && address < 0x2400) || (address >= 0x3000 && address < 0x3800))) {
    catch_up_chips();
    cart_write(snes->cart, 0, address, value);
    return;
  }
  if (address >= 0x2000 && address <= 0x2007) {
    if (msu1_enabled()) msu1_write(address, value);
    return;
  }
  if (address >= 0x3000 && address < 0x3300) {
    if (is_type(kCartSuperFx)) {
      catch_up_chips();
      cart_write(snes->cart, 0, address, value);
    }
    return;
  }
  if (address >= 0x2140 && address < 0x2180) {
    RtlApuWrite(address, value);
    return;
  }
  if (address >= 0x2180 && address <= 0x2183) {
    snes_writeBBus(snes, uint8_t(address), value);
    return;
  }
  if (address == 0x4016) {
    snes_writeReg(snes, address, value);
    return;
  }
  if (address >= 0x4200 && address < 0x4220) {
    if (address == 0x420C) {
      g_halvex_last_hdmaen = value;
      ppu_rasterRecord(0x420C, snes->vPos, value);
    }
    if (address == 0x420D) memmap_memsel_write(value);
    snes_writeReg(snes, address, value);
    return;
  }
  if (address >= 0x4800 && address <= 0x4807 && is_type(kCartSdd1)) {
    catch_up_chips();
    cart_write(snes->cart, 0, address, value);
  }
}

void WriteRegWord(uint16_t address, uint16_t value) {
  Ppu* ppu = g_snes ? g_snes->ppu : nullptr;
  // A word store to VMDATA equals two byte writes only when the address
  // steps after the high byte and no remapping applies.
  if (address == 0x2118 && ppu && ppu->vramIncOnHigh && ppu->vramRemap == 0) {
    // (Outside forced blank the beam decides whether the port takes it.)
    if (!(ppu->inidisp & 0x80) && g_snes) catch_up_beam(g_snes);
    if (ppu_vram_writable(ppu)) {
      uint16_t wa = ppu->vramAddr & 0x7FFF;
      ppu->vram[wa] = value;
      WsShadowOnVramWrite(wa, value);
    }
    ppu->vramAddr = uint16_t(ppu->vramAddr + ppu->vramStep);
    return;
  }
  if (address >= 0x2140 && address < 0x2180) {
    WriteReg(uint16_t(address + 1), uint8_t(value >> 8));
    WriteReg(address, uint8_t(value));
    return;
  }
  // Both bytes on PPU or on DMA channel registers: the two byte writes,
  // each after its beam sync (the second one still matters when the first
  // stopped at an IRQ), without deciding the address twice.
  Snes* snes = g_snes;
  if (snes && uint16_t(address - 0x2100) < 0x3F) {
    catch_up_beam(snes);
    if (ppu) ppu_write(ppu, uint8_t(address), uint8_t(value));
    ppu_rasterRecord(address, snes->vPos, uint8_t(value));
    catch_up_beam(snes);
    if (ppu) ppu_write(ppu, uint8_t(address + 1), uint8_t(value >> 8));
    ppu_rasterRecord(uint16_t(address + 1), snes->vPos, uint8_t(value >> 8));
    return;
  }
  if (snes && uint16_t(address - 0x4300) < 0x7F) {
    catch_up_beam(snes);
    dma_write(snes->dma, address, uint8_t(value));
    catch_up_beam(snes);
    dma_write(snes->dma, uint16_t(address + 1), uint8_t(value >> 8));
    return;
  }
  WriteReg(address, uint8_t(value));
  WriteReg(uint16_t(address + 1), uint8_t(value >> 8));
}

void SnesEnterNativeMode() {
  Cpu* cpu = g_snes_cpu;
  if (!cpu) return;
  cpu->e = 0;
  cpu->s = 0x01FF;
  cpu->dp = 0;
  cpu->i = 1;
  cpu->d = 0;
  cpu->mf = 0;
  cpu->xf = 0;
}

Snes* SnesInit(const uint8_t* rom, int size) {
  // One console at a time: a new start-up replaces the previous one.
  if (g_snes) {
    snes_free(g_snes);
    g_snes = nullptr;
    g_snes_cpu = nullptr;
    g_dma = nullptr;
    g_ppu = nullptr;
    g_rom = nullptr;
    g_sram = nullptr;
    g_sram_size = 0;
  }
  Snes* snes = snes_init(g_ram);
  g_snes = snes;
  cpu_state_init(&g_cpu, g_ram);
  cart_set_master_clock_source(snes->cart, &g_cpu.sync_cycles);
  snes_set_clock_source(&g_cpu.master_cycles);
  snes_set_apu_host({&rtl_sync_apu_to_cpu_run, &RtlApuWrite, &g_interp_apu_driving});
  cart_set_open_bus_source(&g_cpu.open_bus);
  dma_set_rom_ptr(&RomPtr);
  audio_trace_set_frame_counter(&snes_frame_counter);
  WsShadowSetFrameCounter(&snes_frame_counter);
  g_snes_cpu = snes->cpu;
  g_dma = snes->dma;
  g_ppu = snes->ppu;
  ppu_setBeamSource(&beam_source);
  const GameInfo* game = g_rtl_game_info;
  if (rom && size > 0) {
    if (!snes_loadRom(snes, rom, size)) {
      snes_free(snes);
      g_snes = nullptr;
      g_snes_cpu = nullptr;
      g_dma = nullptr;
      g_ppu = nullptr;
      return nullptr;
    }
    g_rom = snes->cart->rom;
    if (game && game->after_rom_load) game->after_rom_load();
    snes_reset(snes, true);
    rtl_reset_host_pacing();
    snes->beamClock = g_cpu.master_cycles;
    SnesEnterNativeMode();
  } else {
    cart_load(snes->cart, kCartNone, nullptr, 0, 2048);
    if (game && game->after_rom_load) game->after_rom_load();
    ppu_reset(snes->ppu);
    dma_reset(snes->dma);
  }
  g_sram = snes->cart->sram;
  g_sram_size = int(snes->cart->sramSize);
  memmap_changed();  // (the bus's battery RAM)
  return snes;
}
