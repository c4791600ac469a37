// The console's records: the process-wide state of the one running console
// outside its Snes record, each declared here once. snes_reset
// (snes/snes.cpp) names every one, with what a reset does to it or why a
// reset leaves it.
//
// Records kept inline beside their own types, and named by snes_reset too:
// g_snes_beam_plan (snes/snes.h), g_snes_refresh, g_snes_apu_time,
// g_snes_sched and g_snes_deadline (snes/console_time.h).
#pragma once
#include <cstdint>

struct Snes;
struct Cpu;
struct Dma;
struct Ppu;
struct JoypadState;
struct SnesApuHost;

// The running console; null before start-up and after it is freed.
extern Snes* g_snes;
// Its CPU register record (g_snes->cpu), set by the console start-up.
extern Cpu* g_snes_cpu;
// Its DMA and HDMA unit (g_snes->dma), set by the console start-up.
extern Dma* g_dma;
// Its picture processor (g_snes->ppu), set by the console start-up.
extern Ppu* g_ppu;
// Work RAM, banks $7E-$7F: the console is built over it (g_snes->wram).
extern uint8_t g_ram[0x20000];
// The pads: connection and multitap, the serial latches and shifts, the
// automatic read's results.
extern JoypadState g_jp;
// Bit 0 of the last MEMSEL ($420D) write: FastROM for banks $80-$FF.
extern uint8_t g_memsel;
// The last value written to HDMAEN ($420C), for the PPU's raster and rollback.
extern uint8_t g_halvex_last_hdmaen;
// Counts the memory map's changes; a cache made under another count is stale.
extern uint64_t g_memmap_generation;
// Counts the stores into VRAM, of every PPU (ppu_vram_written, snes/ppu/ppu.h):
// tiles the renderer decoded under another count are stale.
extern uint64_t g_ppu_vram_writes;
// Nonzero while the beam is held: a sync moves nothing and answers this.
extern int32_t g_snes_beam_hold;
// The CPU's master clock the console follows, handed over at start-up.
extern uint64_t* g_snes_cpu_clock;
// The host's side of the APU (sync, port writes, driving), handed over at
// start-up.
extern SnesApuHost g_snes_apu_host;
