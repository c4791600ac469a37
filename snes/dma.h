// The eight DMA/HDMA channels ($4300-$437F).
#pragma once
#include <cstdint>

#include "base/saveload.h"

struct Snes;

// One channel (its saved form: snes/dma.cpp's block layout).
struct DmaChannel {
  uint8_t bAdr;        // $43x1
  uint16_t aAdr;       // $43x2/3, the HDMA table start
  uint8_t aBank;       // $43x4
  uint16_t size;       // $43x5/6 (0 = 65,536); the indirect HDMA address
  uint8_t indBank;     // $43x7
  uint16_t tableAdr;   // $43x8/9
  uint8_t repCount;    // $43xA
  uint8_t spareReg;    // $43xB / $43xF
  uint8_t dmaActive;
  uint8_t hdmaActive;
  uint8_t mode;        // DMAP bits 0-2
  uint8_t fixed;       // DMAP bit 3
  uint8_t decrement;   // DMAP bit 4
  uint8_t indirect;    // DMAP bit 6
  uint8_t fromB;       // DMAP bit 7
  uint8_t dmapBit5;
  uint8_t doTransfer;
  uint8_t terminated;
  uint8_t offIndex;
};

struct Dma {
  Snes* snes;
  uint8_t hdmaPendingInit;
  DmaChannel channel[8];
  uint32_t owedClocks;
  uint8_t busy;
  // The line's HDMA runs the channels HDMAEN held where it took them (see
  // snes_hdma_write_too_late); writes after that act from the next line.
  // Channels switched on too late sit out this line's HDMA point
  // (hdmaLateEnable); channels switched off too late still run it
  // (hdmaLateDisable). Not in snapshots (they last less than a line, and
  // the frame start clears them).
  uint8_t hdmaLateEnable;
  uint8_t hdmaLateDisable;
  // Per channel, where its HDMA line source, kept by the HDMA pass from line
  // to line (snes/dma.cpp), still stands for its registers: one past the
  // last host byte a whole line may start at in the source's page; null
  // where none stands (a line's bytes lie there when their host byte is
  // below it, which none is below null). Every change to a channel's
  // registers other than the pass's own drops it (dma_channel_changed). Not
  // in snapshots: a load drops them all.
  const uint8_t* hdmaRunLimit[8];
};

// Channel c's registers change outside the HDMA pass: its kept line source
// no longer stands.
inline void dma_channel_changed(Dma* dma, int c) { dma->hdmaRunLimit[c & 7] = nullptr; }
// Every channel's kept line source dropped.
inline void dma_runs_drop(Dma* dma) {
  for (const uint8_t*& l : dma->hdmaRunLimit) l = nullptr;
}

// Whether a store to channel c's registers may come before the beam is
// brought to the CPU's clock: while the channel runs no HDMA (nor its
// line's last, switched off too late), nothing the beam does reads them (a
// general transfer starts from MDMAEN's store and HDMA from HDMAEN's, and
// both bring the beam up first), so the beam finds the same console
// whether it moves before the store or after it.
inline bool dma_channel_beam_blind(const Dma* dma, int c) {
  return !dma->channel[c & 7].hdmaActive && !(dma->hdmaLateDisable >> (c & 7) & 1);
}

// True when no channel runs HDMA: a line's HDMA step and the frame's HDMA
// start then do nothing at all.
inline bool dma_hdma_idle(const Dma* dma) {
  uint8_t any = dma->hdmaLateDisable;
  for (int i = 0; i < 8; i++) any |= dma->channel[i].hdmaActive;
  return any == 0;
}

// The host pointer of a 24-bit ROM-side address, as the CPU's bus maps it;
// handed over at start-up. The table-driven HDMA player reads its tables
// through it (and through the console's work RAM); unset, ROM tables are
// not played.
using DmaRomPtr = uint8_t* (*)(uint32_t address24);
void dma_set_rom_ptr(DmaRomPtr fn);
Dma* dma_init(Snes* snes);
// The frame start of every channel, enabled or not: none has ended its
// table or transfers; a channel switched on later in the frame first
// counts its line counter down. (dma_initHdma does it, then loads the
// tables of the enabled channels.)
void dma_hdmaFrameReset(Dma* dma);
void dma_free(Dma* dma);
void dma_reset(Dma* dma);
uint8_t dma_read(Dma* dma, uint16_t address);
void dma_write(Dma* dma, uint16_t address, uint8_t value);

// The channel register store itself ($43cr: channel c = address >> 4 & 7,
// register r = address & 15).
inline void dma_store_channel_reg(Dma* dma, uint16_t address, uint8_t value) {
  const int c = (address >> 4) & 7;
  DmaChannel& ch = dma->channel[c];
  dma_channel_changed(dma, c);
  switch (address & 15) {
    case 0:
      ch.mode = value & 7;
      ch.fixed = (value >> 3) & 1;
      ch.decrement = (value >> 4) & 1;
      ch.dmapBit5 = (value >> 5) & 1;
      ch.indirect = (value >> 6) & 1;
      ch.fromB = (value >> 7) & 1;
      return;
    case 1: ch.bAdr = value; return;
    case 2: ch.aAdr = uint16_t((ch.aAdr & 0xFF00) | value); return;
    case 3: ch.aAdr = uint16_t((ch.aAdr & 0x00FF) | (value << 8)); return;
    case 4: ch.aBank = value; return;
    case 5: ch.size = uint16_t((ch.size & 0xFF00) | value); return;
    case 6: ch.size = uint16_t((ch.size & 0x00FF) | (value << 8)); return;
    case 7: ch.indBank = value; return;
    case 8: ch.tableAdr = uint16_t((ch.tableAdr & 0xFF00) | value); return;
    case 9: ch.tableAdr = uint16_t((ch.tableAdr & 0x00FF) | (value << 8)); return;
    case 10: ch.repCount = value; return;
    case 11:
    case 15: ch.spareReg = value; return;
    default: return;
  }
}
// The DMA debug log switch: -1 until first looked up, then 0 (off) or 1.
extern int g_dma_debug;
// True when a channel register write is the store alone: the debug log off
// and no S-DD1 on the cartridge (`sdd1_cart`) mirroring the registers.
inline bool dma_write_is_plain_store(bool sdd1_cart) { return g_dma_debug == 0 && !sdd1_cart; }
void dma_startDma(Dma* dma, uint8_t mask, bool hdma);
// Runs dma_cycle until it answers false (the armed general transfers done).
void dma_run_to_end(Dma* dma);
// dma_startDma(dma, mask, false), then dma_run_to_end(dma), in one call.
void dma_start_general_and_run(Dma* dma, uint8_t mask);
// One step of a general transfer; repeat until it answers false.
bool dma_cycle(Dma* dma);
// Moves at most max bytes of armed channel i (fewer when its count ends
// first; the channel is then done); answers the bytes moved.
uint32_t dma_transfer_channel(Dma* dma, int i, uint32_t max);
// The line's HDMA transfers and the frame's table reload; either ends a
// general transfer running or waiting on the same channel.
void dma_doHdma(Dma* dma);
void dma_initHdma(Dma* dma);
uint8_t dma_hdma_pending_init_get(Dma* dma);
void dma_hdma_pending_init_set(Dma* dma, uint8_t mask);
// 222-byte block (216 in the older layout); false when loading fails.
bool dma_saveload(Dma* dma, SaveLoadInfo* sli);
// Older layout, read directly by the console's legacy path.
bool dma_saveload_legacy216(Dma* dma, SaveLoadInfo* sli);

using DmaVramNotifyHook = void (*)(uint8_t bank, uint16_t address, uint16_t vramAddr, uint16_t size);
void dma_set_vram_notify_hook(DmaVramNotifyHook hook);
bool dma_source_is_offmap(int cartType, bool fromB, uint8_t bank, uint16_t address);
void dma_primeHdmaFirstLine(Dma* dma);
uint64_t dma_hdmaMasterEstimate(Dma* dma);
uint32_t dma_doDma(Dma* dma);

// Block moves (on by default): general transfers moved channel-whole, and
// HDMA's table bytes and line transfers read from host memory at once where
// they lie in plain memory. Off makes every transfer take the byte-by-byte
// steps through the bus (for comparisons).
void dma_set_whole_channel_moves(bool on);
// Channels moved whole since start-up.
uint64_t dma_whole_channel_move_count();
// HDMA line transfers moved as a block since start-up.
uint64_t dma_hdma_block_count();
// General-transfer bytes moved by their own step since start-up.
uint64_t dma_byte_step_count();

// Bytes a transfer unit moves in each DMAP mode, and the B-bus port offsets
// from $43x1 its bytes go to.
inline constexpr uint8_t kDmaTransferLength[8] = {1, 2, 2, 4, 4, 4, 2, 4};
inline constexpr uint8_t kDmaBAdrOffsets[8][4] = {
    {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
    {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
};

// Table-driven HDMA player writing PPU registers straight from host memory.
struct SimpleHdma {
  const uint8_t* table;      // null = idle
  const uint8_t* indirPtr;
  uint8_t rep_count;
  uint8_t mode;              // indirect << 6 | mode
  uint8_t ppu_addr;
  uint8_t indir_bank;
};
void SimpleHdma_Init(SimpleHdma* state, const DmaChannel* channel);
void SimpleHdma_DoLine(SimpleHdma* state);
