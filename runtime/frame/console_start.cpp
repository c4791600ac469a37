// The console's start-up, and the register entry points of the CPU-state
// bus for system-bank addresses $2000-$5FFF.
#include "runtime/frame/console_start.h"

#include <cstdlib>
#include <cstring>

#include "runtime/bus/frame_counter.h"
#include "runtime/bus/game_record.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bus/apu_bridge.h"
#include "snes/audio/audio_trace.h"
#include "snes/cart.h"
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

// Looks the console up at each call, so the position stays right after SnesInit swaps consoles; 0,
// 0 without one.
void beam_source(uint16_t* hClock, uint16_t* vLine) {
  *hClock = g_snes ? g_snes->hPos : 0;
  *vLine = g_snes ? g_snes->vPos : 0;
}

}  // namespace

// (The decode is the console's, snes/registers.h: these hand it the CPU's
// open bus and the running console.)
uint8_t ReadRegOpenBus(uint16_t address, uint8_t open_bus) {
  return g_snes ? snes_cpu_read(g_snes, address, open_bus) : open_bus;
}

uint8_t ReadReg(uint16_t address) { return ReadRegOpenBus(address, g_cpu.open_bus); }

uint16_t ReadRegWord(uint16_t address) {
  // Without a console both bytes are the open bus: $42 times $101 gives $4242.
  if (!g_snes) return uint16_t(g_cpu.open_bus * 0x101);
  return snes_cpu_read_word(g_snes, address, &g_cpu.open_bus);
}

void WriteReg(uint16_t address, uint8_t value) {
  if (g_snes) snes_cpu_write(g_snes, address, value);
}

void WriteRegWord(uint16_t address, uint16_t value) {
  if (g_snes) snes_cpu_write_word(g_snes, address, value);
}

void SnesEnterNativeMode() {
  Cpu* cpu = g_snes_cpu;
  if (!cpu) return;
  // These go to the console's own Cpu object, not to g_cpu. Clearing mf and xf selects 16-bit
  // accumulator and index registers.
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
    // The pointers lead into the console being freed, so they are cleared before a new one is
    // built. The failure path below clears neither g_rom nor g_sram, as both are still null there.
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
  // Clocks, frame counter and open bus are passed as addresses of globals, so their users can read
  // current values and the addresses outlive any one console. The cartridge gets sync_cycles, the
  // console master_cycles.
  cart_set_master_clock_source(snes->cart, &g_cpu.sync_cycles);
  snes_set_clock_source(&g_cpu.master_cycles);
  snes_set_apu_host(
      {&rtl_sync_apu_to_cpu_run, &RtlApuWrite, &g_interp_apu_driving, &rtl_sync_apu_to_cpu_owed, &snes_frame_counter});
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
    // The beam starts level with the CPU's clock, so no elapsed time is waiting to be caught up.
    snes->beamClock = g_cpu.master_cycles;
    SnesEnterNativeMode();
  } else {
    // Without an image g_rom stays null, and the PPU and DMA are reset singly instead of through
    // snes_reset.
    cart_load(snes->cart, kCartNone, nullptr, 0, 2048);
    if (game && game->after_rom_load) game->after_rom_load();
    ppu_reset(snes->ppu);
    dma_reset(snes->dma);
  }
  g_sram = snes->cart->sram;
  g_sram_size = int(snes->cart->sramSize);
  // Comes after the two assignments above, because page_table_fill reads g_sram and g_sram_size
  // when it looks a page up.
  memmap_changed();  // (the bus's battery RAM)
  return snes;
}
