// General DMA moved channel-whole, and HDMA moved line by line from host
// memory, against the byte-by-byte steps: the same set-up run both ways must
// leave every memory, port latch, channel register, pacing counter and clock
// the same, and the block move must be taken exactly where it applies.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/frame/console_start.h"
#include "snes/base/timing.h"
#include "snes/cart.h"
#include "snes/chips/superfx.h"
#include "snes/memory_map.h"
#include "snes/ppu/ws_shadow.h"
#include "tests/kit/buffer_saveload.h"
#include "tests/kit/dma_channel.h"
#include "tests/snes/console_fixture.h"

namespace {

using consoletest::boot;

enum class Board { LoRom, SuperFx };

std::vector<uint8_t> image(Board board) {
  testkit::SynthRomSpec spec;
  if (board == Board::SuperFx) {
    spec.cart_type = 0x13;
    spec.title = "FX BOARD";
    spec.size = 0x100000;
  }
  testkit::SynthRom rom(spec);
  rom.put8(0x008000, 0x78);
  std::vector<uint8_t> bytes(0x8000);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 13 + 5);
  rom.put(0x019000 - 0x1000, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 0x7000));
  return rom.image();
}

struct Transfer {
  const char* name;
  Board board;
  uint8_t mask;            // MDMAEN
  uint8_t dmap, bAdr;      // channel 0 (channel 1 below when mask has bit 1)
  uint32_t src;
  uint16_t size;
  uint8_t vmain;
  // Whole-channel moves expected for channel 0: a transfer that starts
  // unusual takes byte steps, and its rest moves whole once it is plain
  // (past a bank wrap, a region edge or back at the first port).
  int whole;
  void (*extra)(Snes*) = nullptr;
};

using testkit::dma_channel;
void channel(int c, uint8_t dmap, uint8_t bAdr, uint32_t src, uint16_t size) { dma_channel(c, dmap, bAdr, src, size); }

// Everything a transfer can touch.
struct Outcome {
  std::vector<uint8_t> wram, vram, cgram, oam, sram;
  std::vector<uint8_t> regs;  // $43x0-$43xF of all channels as read back
  uint16_t vramAddr;
  uint8_t cgramAddr, cgramSecond, cgramBuffer, oamAddr, oamInHigh, oamSecond, oamBuffer;
  uint32_t wramPort, owed;
  uint8_t busy, offIndex0, active;
  uint64_t clocks;
};

Outcome capture(Snes* s) {
  Outcome o;
  Ppu* p = s->ppu;
  o.wram.assign(s->wram, s->wram + 0x20000);
  auto bytes = [](const void* a, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(a);
    return std::vector<uint8_t>(b, b + n);
  };
  o.vram = bytes(p->vram, sizeof p->vram);
  o.cgram = bytes(p->cgram, sizeof p->cgram);
  o.oam = bytes(p->oam, sizeof p->oam + sizeof p->highOam);
  if (s->cart->sram) o.sram = bytes(s->cart->sram, s->cart->sramSize);
  for (int a = 0x4300; a < 0x4380; a++) o.regs.push_back(dma_read(s->dma, uint16_t(a)));
  o.vramAddr = p->vramAddr;
  o.cgramAddr = p->cgramAddr;
  o.cgramSecond = p->cgramSecondWrite;
  o.cgramBuffer = p->cgramBuffer;
  o.oamAddr = p->oamAddr;
  o.oamInHigh = p->oamInHigh;
  o.oamSecond = p->oamSecondWrite;
  o.oamBuffer = p->oamBuffer;
  o.wramPort = s->wramPortAddr;
  o.owed = s->dma->owedClocks;
  o.busy = s->dma->busy;
  o.offIndex0 = s->dma->channel[0].offIndex;
  o.active = 0;
  for (int i = 0; i < 8; i++) o.active |= uint8_t(s->dma->channel[i].dmaActive << i);
  o.clocks = g_cpu.master_cycles;
  return o;
}

// Boots the board, fills the memories with known bytes, programs the
// channels and runs the transfer: started by the MDMAEN store, or (chunks)
// as a transfer split at the beam's events moves it, the armed channels in
// order, each in pieces of the chunks' sizes in turn.
Outcome run(const Transfer& c, bool whole, uint64_t* moved, const std::vector<uint32_t>* chunks = nullptr) {
  dma_set_whole_channel_moves(whole);
  Snes* s = boot(image(c.board));
  EXPECT_NE(s, nullptr);
  if (!s) {
    dma_set_whole_channel_moves(true);
    return {};
  }
  for (int i = 0; i < 0x20000; i++) s->wram[i] = uint8_t(i * 7 + 3);
  Ppu* p = s->ppu;
  for (int i = 0; i < 0x8000; i++) p->vram[i] = uint16_t(0x5A5A ^ (i * 0x0101));
  for (int i = 0; i < 256; i++) p->cgram[i] = p->oam[i] = uint16_t(0x1234 + i);
  if (s->cart->sram)
    for (uint32_t i = 0; i < s->cart->sramSize; i++) s->cart->sram[i] = uint8_t(i ^ 0xC3);
  WriteReg(0x2100, 0x80);
  WriteReg(0x2115, c.vmain);
  WriteReg(0x2116, 0x40);
  WriteReg(0x2117, 0x12);
  WriteReg(0x2121, 0x10);
  WriteReg(0x2102, 0x00);
  WriteReg(0x2103, 0x00);
  WriteReg(0x2181, 0x00);
  WriteReg(0x2182, 0x40);
  WriteReg(0x2183, 0x01);
  channel(0, c.dmap, c.bAdr, c.src, c.size);
  channel(1, 0x00, 0x22, 0x7E0800, 0x0011);
  if (c.extra) c.extra(s);
  const uint64_t before = dma_whole_channel_move_count();
  if (!chunks) {
    WriteReg(0x420B, c.mask);
  } else {
    dma_startDma(s->dma, c.mask, false);
    for (int i = 0; i < 8; i++)
      for (size_t k = 0; s->dma->channel[i].dmaActive; k++) dma_transfer_channel(s->dma, i, (*chunks)[k % chunks->size()]);
    dma_run_to_end(s->dma);
  }
  *moved = dma_whole_channel_move_count() - before;
  Outcome o = capture(s);
  dma_set_whole_channel_moves(true);
  return o;
}

// Every field of the two outcomes alike.
void expect_same(const Outcome& fast, const Outcome& slow) {
  EXPECT_TRUE(fast.wram == slow.wram);
  EXPECT_TRUE(fast.vram == slow.vram);
  EXPECT_TRUE(fast.cgram == slow.cgram);
  EXPECT_TRUE(fast.oam == slow.oam);
  EXPECT_TRUE(fast.sram == slow.sram);
  EXPECT_EQ(fast.regs, slow.regs);
  EXPECT_EQ(fast.vramAddr, slow.vramAddr);
  EXPECT_EQ(fast.cgramAddr, slow.cgramAddr);
  EXPECT_EQ(fast.cgramSecond, slow.cgramSecond);
  EXPECT_EQ(fast.cgramBuffer, slow.cgramBuffer);
  EXPECT_EQ(fast.oamAddr, slow.oamAddr);
  EXPECT_EQ(fast.oamInHigh, slow.oamInHigh);
  EXPECT_EQ(fast.oamSecond, slow.oamSecond);
  EXPECT_EQ(fast.oamBuffer, slow.oamBuffer);
  EXPECT_EQ(fast.wramPort, slow.wramPort);
  EXPECT_EQ(fast.owed, slow.owed);
  EXPECT_EQ(fast.busy, slow.busy);
  EXPECT_EQ(fast.offIndex0, slow.offIndex0);
  EXPECT_EQ(fast.active, slow.active);
  EXPECT_EQ(fast.clocks, slow.clocks);
}

void hdma_on_channel0(Snes* s) { dma_startDma(s->dma, 0x01, true); }
void fx_owns_rom(Snes* s) {
  s->cart->superfx->sfr |= kSfrGO;
  s->cart->superfx->scmr |= 0x10;
}
void fx_owns_ram(Snes* s) {
  s->cart->superfx->sfr |= kSfrGO;
  s->cart->superfx->scmr |= 0x08;
}
void odd_port_phase(Snes* s) { s->dma->channel[0].offIndex = 1; }
void vram_near_end(Snes*) {
  WriteReg(0x2116, 0xF8);
  WriteReg(0x2117, 0x7F);
}
void vram_bit15_set(Snes*) {
  WriteReg(0x2116, 0xF0);
  WriteReg(0x2117, 0xFF);
}

const Transfer kCases[] = {
    {"rom_words_to_vram", Board::LoRom, 1, 0x01, 0x18, 0x019000, 0x0200, 0x80, 1},
    {"wram_words_to_vram", Board::LoRom, 1, 0x01, 0x18, 0x7E2000, 0x0100, 0x80, 1},
    {"bank0_wram_to_vram_odd_count", Board::LoRom, 1, 0x01, 0x18, 0x000100, 0x0021, 0x80, 1},
    {"low_port_only", Board::LoRom, 1, 0x00, 0x18, 0x7E3000, 0x0040, 0x80, 1},
    {"high_port_step_32", Board::LoRom, 1, 0x00, 0x19, 0x7E3000, 0x0040, 0x81, 1},
    {"vram_address_past_7fff", Board::LoRom, 1, 0x01, 0x18, 0x019000, 0x0040, 0x80, 1, vram_near_end},
    {"vram_address_past_ffff", Board::LoRom, 1, 0x01, 0x18, 0x019000, 0x0041, 0x80, 1, vram_bit15_set},
    {"step_after_low_byte", Board::LoRom, 1, 0x01, 0x18, 0x7E3000, 0x0080, 0x00, 1},
    {"mode5_step_128", Board::LoRom, 1, 0x05, 0x18, 0x019800, 0x0080, 0x83, 1},
    {"decrementing_source", Board::LoRom, 1, 0x11, 0x18, 0x7E3000, 0x0080, 0x80, 1},
    {"fixed_source", Board::LoRom, 1, 0x09, 0x18, 0x01A000, 0x0080, 0x80, 1},
    {"das0_is_65536", Board::LoRom, 1, 0x01, 0x18, 0x7F0000, 0x0000, 0x80, 1},
    {"das0_wraps_in_bank", Board::LoRom, 1, 0x01, 0x18, 0x7F0100, 0x0000, 0x80, 1},
    {"source_wraps_in_bank", Board::LoRom, 1, 0x01, 0x18, 0x7EFFF0, 0x0020, 0x80, 1},
    {"rom_source_crosses_half", Board::LoRom, 1, 0x01, 0x18, 0x417FF0, 0x0020, 0x80, 1},
    {"bank0_wram_runs_into_io", Board::LoRom, 1, 0x01, 0x18, 0x001FF0, 0x0020, 0x80, 0},
    {"remapped_vram_address", Board::LoRom, 1, 0x01, 0x18, 0x7E2000, 0x0100, 0x84, 0},
    {"mode1_from_high_port", Board::LoRom, 1, 0x01, 0x19, 0x7E2000, 0x0020, 0x80, 0},
    {"mode4_four_ports", Board::LoRom, 1, 0x04, 0x16, 0x7E2000, 0x0020, 0x80, 0},
    {"cgram_odd_count", Board::LoRom, 1, 0x00, 0x22, 0x019000, 0x0021, 0x80, 1},
    {"oam_through_high_table", Board::LoRom, 1, 0x00, 0x04, 0x7E4000, 0x0230, 0x80, 1},
    {"rom_to_wram_port", Board::LoRom, 1, 0x00, 0x80, 0x019000, 0x0300, 0x80, 1},
    {"wram_to_wram_port", Board::LoRom, 1, 0x00, 0x80, 0x7E1000, 0x0100, 0x80, 0},
    {"source_in_io", Board::LoRom, 1, 0x00, 0x18, 0x004300, 0x0010, 0x80, 0},
    {"b_bus_read", Board::LoRom, 1, 0x80, 0x39, 0x7E6000, 0x0040, 0x80, 0},
    {"hdma_on_the_channel", Board::LoRom, 1, 0x01, 0x18, 0x7E2000, 0x0040, 0x80, 0, hdma_on_channel0},
    {"resumed_port_phase", Board::LoRom, 1, 0x01, 0x18, 0x7E2000, 0x0041, 0x80, 1, odd_port_phase},
    {"two_channels", Board::LoRom, 3, 0x01, 0x18, 0x019000, 0x0100, 0x80, 1},
    {"none_armed", Board::LoRom, 0, 0x01, 0x18, 0x019000, 0x0100, 0x80, 0},
    {"fx_rom_bank_56", Board::SuperFx, 1, 0x01, 0x18, 0x569000, 0x0200, 0x80, 1},
    {"fx_rom_bank_01", Board::SuperFx, 1, 0x01, 0x18, 0x019000, 0x0200, 0x80, 1},
    {"fx_rom_decrementing", Board::SuperFx, 1, 0x11, 0x18, 0x56A000, 0x0100, 0x80, 1},
    {"fx_rom_bank_81", Board::SuperFx, 1, 0x01, 0x18, 0x819000, 0x0200, 0x80, 1},
    {"fx_rom_bank_c1", Board::SuperFx, 1, 0x00, 0x22, 0xC19000, 0x0041, 0x80, 1},
    {"fx_rom_bank_end", Board::SuperFx, 1, 0x01, 0x18, 0x5FFF00, 0x0100, 0x80, 1},
    {"fx_ram_bank_70", Board::SuperFx, 1, 0x01, 0x18, 0x702000, 0x0400, 0x80, 1},
    {"fx_ram_window", Board::SuperFx, 1, 0x00, 0x22, 0x006100, 0x0040, 0x80, 1},
    {"fx_ram_window_runs_into_rom", Board::SuperFx, 1, 0x01, 0x18, 0x007FF0, 0x0020, 0x80, 1},
    {"fx_running_owns_rom", Board::SuperFx, 1, 0x01, 0x18, 0x569000, 0x0040, 0x80, 0, fx_owns_rom},
    {"fx_running_owns_ram", Board::SuperFx, 1, 0x01, 0x18, 0x702000, 0x0040, 0x80, 0, fx_owns_ram},
    {"fx_running_rom_from_wram", Board::SuperFx, 1, 0x01, 0x18, 0x7E2000, 0x0040, 0x80, 1, fx_owns_rom},
    {"fx_ram_decrementing", Board::SuperFx, 1, 0x11, 0x18, 0x713000, 0x0100, 0x80, 1},
    {"fx_ram_fixed_to_cgram", Board::SuperFx, 1, 0x08, 0x22, 0x702000, 0x0020, 0x80, 1},
    {"fx_ram_wraps_in_bank", Board::SuperFx, 1, 0x01, 0x18, 0x70FFF0, 0x0020, 0x80, 1},
    {"fx_ram_across_8000", Board::SuperFx, 1, 0x01, 0x18, 0x707F01, 0x0200, 0x80, 1},
    {"fx_rom_across_8000_decrementing", Board::SuperFx, 1, 0x10, 0x22, 0x418010, 0x0041, 0x80, 1},
    {"fx_ram_bank_end_decrementing", Board::SuperFx, 1, 0x11, 0x18, 0x710010, 0x0020, 0x80, 1},
    {"wram_fixed_to_oam", Board::LoRom, 1, 0x08, 0x04, 0x7E5000, 0x0040, 0x80, 1},
    {"wram_source_crosses_banks_7e_7f", Board::LoRom, 1, 0x01, 0x18, 0x7EFFF8, 0x0010, 0x80, 1},
};

TEST(DmaWholeChannel, SameOutcomeAsTheByteSteps) {
  for (const Transfer& c : kCases) {
    SCOPED_TRACE(c.name);
    uint64_t moved_fast = 0, moved_slow = 0;
    const Outcome fast = run(c, true, &moved_fast);
    const Outcome slow = run(c, false, &moved_slow);
    EXPECT_EQ(moved_slow, 0u);
    // Channel 1 (CGRAM from work RAM) is always a whole-channel case.
    const uint64_t expect = uint64_t(c.whole) + ((c.mask & 2) ? 1u : 0u);
    EXPECT_EQ(moved_fast, expect);
    expect_same(fast, slow);
  }
}

// A transfer split into pieces (as at the beam's events) moves each piece
// as a block, the odd leading byte of a two-port pattern by its step: the
// same outcome as the byte steps, and the piece that ends the channel is a
// whole-channel move even where it starts on the second port.
TEST(DmaWholeChannel, SplitTransfersMoveTheirPiecesAsBlocks) {
  const std::vector<uint32_t> chunks = {3, 167, 168, 1, 2};
  const Transfer cases[] = {
      {"rom_words_to_vram", Board::LoRom, 1, 0x01, 0x18, 0x019000, 0x0201, 0x80, 1},
      {"wram_step_after_low_byte", Board::LoRom, 1, 0x01, 0x18, 0x7E3000, 0x0201, 0x00, 1},
      {"mode5_step_128", Board::LoRom, 1, 0x05, 0x18, 0x019800, 0x0155, 0x83, 1},
      {"wram_decrementing", Board::LoRom, 1, 0x11, 0x18, 0x7E3000, 0x0155, 0x80, 1},
      {"cgram", Board::LoRom, 1, 0x00, 0x22, 0x019000, 0x0155, 0x80, 1},
      {"rom_to_wram_port", Board::LoRom, 1, 0x00, 0x80, 0x019000, 0x0300, 0x80, 1},
      {"fx_ram_words_to_vram", Board::SuperFx, 1, 0x01, 0x18, 0x700000, 0x0C00, 0x80, 1},
      {"fx_ram_words_across_8000", Board::SuperFx, 1, 0x01, 0x18, 0x707E01, 0x0C00, 0x80, 1},
      {"two_channels", Board::LoRom, 3, 0x01, 0x18, 0x019000, 0x0201, 0x80, 1},
  };
  for (const Transfer& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t moved_fast = 0, moved_slow = 0;
    const Outcome fast = run(c, true, &moved_fast, &chunks);
    const Outcome slow = run(c, false, &moved_slow, &chunks);
    EXPECT_EQ(moved_fast, uint64_t(c.whole) + ((c.mask & 2) ? 1u : 0u));
    expect_same(fast, slow);
  }
}

// The hardware result of the common case, worked out from the rules: words
// from the ROM bytes into VRAM from the VMADD word address, the address
// stepping after each high byte, A1T past the block, DAS 0, and the CPU held
// for 12 + 8 * (bytes + 1) master clocks.
TEST(DmaWholeChannel, RomWordsLandAsTheHardwarePutsThem) {
  const Transfer c = {"rom_words", Board::LoRom, 1, 0x01, 0x18, 0x019000, 0x0100, 0x80, 1};
  dma_set_whole_channel_moves(true);
  Snes* s = boot(image(c.board));
  ASSERT_NE(s, nullptr);
  WriteReg(0x2100, 0x80);  // forced blank: VRAM takes the data
  WriteReg(0x2115, 0x80);
  WriteReg(0x2116, 0x40);
  WriteReg(0x2117, 0x12);
  channel(0, c.dmap, c.bAdr, c.src, c.size);
  const uint64_t t0 = g_cpu.master_cycles;
  const uint64_t before = dma_whole_channel_move_count();
  WriteReg(0x420B, 0x01);
  EXPECT_EQ(dma_whole_channel_move_count() - before, 1u);
  EXPECT_EQ(g_cpu.master_cycles - t0, 12u + 8u * (0x100 + 1));
  // ROM byte at $01:9000 + i is the image's file byte $9000 + i.
  auto rom = [](int i) { return uint8_t((0x1000 + i) * 13 + 5); };
  for (int w = 0; w < 0x80; w++)
    ASSERT_EQ(s->ppu->vram[0x1240 + w], uint16_t(rom(2 * w) | (rom(2 * w + 1) << 8))) << w;
  EXPECT_EQ(s->ppu->vramAddr, 0x12C0);
  EXPECT_EQ(dma_read(s->dma, 0x4302), 0x00);
  EXPECT_EQ(dma_read(s->dma, 0x4303), 0x91);
  EXPECT_EQ(dma_read(s->dma, 0x4304), 0x01);
  EXPECT_EQ(dma_read(s->dma, 0x4305), 0x00);
  EXPECT_EQ(dma_read(s->dma, 0x4306), 0x00);
  EXPECT_EQ(s->dma->busy, 0);
  EXPECT_EQ(s->dma->owedClocks, 0u);
}

// A shadow layer armed by the frame start sees every VRAM word a block move
// writes, as it sees the port's.
TEST(DmaWholeChannel, VramWordsReachAnArmedShadowLayer) {
  dma_set_whole_channel_moves(true);
  Snes* s = boot(image(Board::LoRom));
  ASSERT_NE(s, nullptr);
  WsShadowReset();
  WsShadowSetRetainHistory(0, 0);
  WsShadowSetRespectGameWrites(0, 0);
  WriteReg(0x2100, 0x80);
  WriteReg(0x2107, 0x04);  // BG1's map at $0400, one screen
  WsShadowSetWorld(0, 0, 0);
  WsShadowFrame(s->ppu);
  for (int i = 0; i < 8; i++) s->wram[0x2000 + i] = uint8_t(0x31 + i);
  WriteReg(0x2115, 0x80);
  WriteReg(0x2116, 0x00);
  WriteReg(0x2117, 0x04);
  channel(0, 0x01, 0x18, 0x7E2000, 8);
  const uint64_t before = dma_whole_channel_move_count();
  WriteReg(0x420B, 0x01);
  EXPECT_EQ(dma_whole_channel_move_count() - before, 1u);
  for (int w = 0; w < 4; w++) {
    uint16_t e = 0;
    EXPECT_EQ(WsShadowLookupWorldTile(0, w, 0, &e), 1) << w;
    EXPECT_EQ(e, uint16_t((0x31 + 2 * w) | (0x32 + 2 * w) << 8)) << w;
  }
  WsShadowReset();
}

// While the GSU runs with the ROM bus, the CPU side reads its fixed values;
// DMA from its ROM sees the same through the byte steps.
TEST(DmaWholeChannel, RunningSuperFxGivesItsFixedRomValues) {
  static const uint8_t kFixed[16] = {0, 1, 0, 1, 4, 1, 0, 1, 0, 1, 8, 1, 0, 1, 12, 1};
  dma_set_whole_channel_moves(true);
  Snes* s = boot(image(Board::SuperFx));
  ASSERT_NE(s, nullptr);
  fx_owns_rom(s);
  WriteReg(0x2121, 0x00);
  channel(0, 0x00, 0x22, 0x569000, 0x0020);
  WriteReg(0x420B, 0x01);
  for (int i = 0; i < 16; i++)
    EXPECT_EQ(s->ppu->cgram[i], uint16_t(kFixed[(2 * i) & 15] | (kFixed[(2 * i + 1) & 15] << 8))) << i;
}

// A chunk whose source runs across $8000 (split at the beam's events, one
// chunk of $180 bytes, then the rest): where the board's memory goes on in
// a row there (game-pak RAM, the Super FX's ROM banks $40-$5F) it moves as
// one block; at a real boundary of the map (LoROM's halves, the RAM window
// below ROM) as the run up to it and the next, the odd leading byte of a
// two-port pattern by its step. The same outcome as the byte steps.
TEST(DmaWholeChannel, ChunkAcrossHalvesMovesAsBlocks) {
  const std::vector<uint32_t> chunks = {0x180, 0x181};
  struct Case {
    Transfer t;
    uint64_t steps;  // byte steps the block path takes
  } cases[] = {
      {{"fx_ram_words", Board::SuperFx, 1, 0x01, 0x18, 0x707F00, 0x0301, 0x80, 1}, 0},
      {{"fx_ram_words_odd_start", Board::SuperFx, 1, 0x01, 0x18, 0x717F01, 0x0301, 0x80, 1}, 0},
      {{"fx_ram_decrementing", Board::SuperFx, 1, 0x11, 0x18, 0x708080, 0x0301, 0x80, 1}, 0},
      {{"fx_rom_bank_41_to_cgram", Board::SuperFx, 1, 0x00, 0x22, 0x417F00, 0x0301, 0x80, 1}, 0},
      {{"fx_ram_window_into_rom", Board::SuperFx, 1, 0x00, 0x22, 0x007FF0, 0x0301, 0x80, 1}, 0},
      {{"lorom_halves_odd_run", Board::LoRom, 1, 0x01, 0x18, 0x417FF1, 0x0301, 0x80, 1}, 1},
  };
  for (const Case& k : cases) {
    const Transfer& c = k.t;
    SCOPED_TRACE(c.name);
    uint64_t moved_fast = 0, moved_slow = 0;
    const uint64_t at_fast = dma_byte_step_count();
    const Outcome fast = run(c, true, &moved_fast, &chunks);
    const uint64_t at_slow = dma_byte_step_count();
    const Outcome slow = run(c, false, &moved_slow, &chunks);
    EXPECT_EQ(at_slow - at_fast, k.steps);
    EXPECT_EQ(dma_byte_step_count() - at_slow, uint64_t(c.size));
    EXPECT_EQ(moved_fast, uint64_t(c.whole));
    expect_same(fast, slow);
  }
}

// The board's run of plain bytes against the byte-by-byte look-ups: both
// ends plain and every byte the next in the host's memory, across $8000
// too where the board's memory goes on in a row there. The small ROM view
// (a 16 KiB mask on the same bytes) wraps inside a half.
TEST(DmaWholeChannel, PlainRunsAgreeWithTheByteLookUps) {
  struct Range {
    uint8_t bank;
    uint16_t first, last;
  };
  static const Range kRanges[] = {
      {0x56, 0x9000, 0x91FF}, {0x01, 0x9000, 0x9FFF}, {0x81, 0xFF00, 0xFFFF}, {0x41, 0x7F00, 0x80FF},
      {0x40, 0x3F00, 0x40FF}, {0x70, 0xFF00, 0xFFFF}, {0x00, 0x6100, 0x7FFF}, {0x00, 0x5FF0, 0x600F},
      {0x01, 0x7FF0, 0x800F}, {0x56, 0x3F00, 0x40FF}, {0x5F, 0x0000, 0xFFFF}, {0x78, 0x0000, 0x0001}, {0xC1, 0x8000, 0x8000},
      {0x70, 0x7F00, 0x80FF}, {0x71, 0x0000, 0xFFFF}, {0xC1, 0x7FFF, 0x8000},
  };
  for (Board board : {Board::LoRom, Board::SuperFx}) {
    Snes* s = boot(image(board));
    ASSERT_NE(s, nullptr);
    Cart* cart = s->cart;
    for (bool small : {false, true}) {
      if (small && board != Board::SuperFx) continue;
      SuperFx* fx = cart->superfx;
      const uint32_t mask = fx ? fx->rom_mask : 0;
      if (small) fx->rom_mask = 0x3FFF;
      for (const Range& r : kRanges) {
        SCOPED_TRACE(testing::Message() << int(board) << " small " << small << " $" << std::hex << int(r.bank) << ":"
                                        << r.first << "-" << r.last);
        const uint8_t* p = cart_plain_read_ptr(cart, r.bank, r.first);
        bool row = p != nullptr;
        for (uint32_t a = r.first; row && a <= r.last; a++) row = cart_plain_read_ptr(cart, r.bank, uint16_t(a)) == p + (a - r.first);
        EXPECT_EQ(cart_plain_read_run(cart, r.bank, r.first, r.last), row ? p : nullptr);
      }
      if (small) fx->rom_mask = mask;
    }
  }
}

// ---- HDMA ----

// An HDMA table: line counts of both kinds (a transfer on the first line
// only, and on every line), with 4 data bytes an entry (enough for every
// mode) or, indirect, the address of the data; 0 ends it.
std::vector<uint8_t> hdma_table(bool indirect, uint16_t data) {
  static const uint8_t kCounts[] = {0x03, 0x85, 0x01, 0x90, 0x20, 0xC0, 0x02, 0x81};
  std::vector<uint8_t> t;
  for (int e = 0; e < int(sizeof kCounts); e++) {
    t.push_back(kCounts[e]);
    const int lines = kCounts[e] & 0x80 ? kCounts[e] & 0x7F : 1;
    if (indirect) {
      const uint16_t a = uint16_t(data + 0x40 * e);
      t.push_back(uint8_t(a));
      t.push_back(uint8_t(a >> 8));
    } else {
      for (int k = 0; k < 4 * lines; k++) t.push_back(uint8_t(e * 37 + k * 11 + 1));
    }
  }
  t.push_back(0x00);
  return t;
}

struct HdmaCase {
  const char* name;
  Board board;
  uint8_t dmap, bAdr;
  uint32_t table;  // where the table is written (ROM tables are in the image)
  uint8_t ind_bank;
  uint16_t ind_data;  // indirect: where the entries point
  int start_line;     // HDMAEN written before the frame (-1) or at this line
  bool blocks;        // whether any line moves as a block
  void (*extra)(Snes*) = nullptr;
  void (*mid)(Snes*) = nullptr;  // at line 100 of the frame
};

constexpr uint32_t kRomTable = 0x01F000;
constexpr uint32_t kRomIndTable = 0x01F800;
constexpr uint32_t kRomEndTable = 0x01FFF0;  // runs past $01:FFFF into $01:0000

// The image of `board` with the ROM tables in place.
std::vector<uint8_t> hdma_image(Board board) {
  std::vector<uint8_t> img = image(board);
  testkit::SynthRomSpec spec;
  if (board == Board::SuperFx) spec.size = 0x100000;
  testkit::SynthRom rom(spec);
  auto put = [&](uint32_t at, const std::vector<uint8_t>& t) {
    for (size_t i = 0; i < t.size() && ((at + i) & 0xFFFF) >= 0x8000; i++) img[rom.offset_of(uint32_t(at + i))] = t[i];
  };
  put(kRomTable, hdma_table(false, 0));
  put(kRomIndTable, hdma_table(true, 0x9100));
  put(kRomEndTable, hdma_table(false, 0));
  return img;
}

// Writes the table where the case keeps it outside ROM.
void place_table(Snes* s, const HdmaCase& c) {
  const bool ind = (c.dmap & 0x40) != 0;
  const std::vector<uint8_t> t = hdma_table(ind, c.ind_data);
  const uint8_t bank = uint8_t(c.table >> 16);
  for (size_t i = 0; i < t.size(); i++) {
    const uint16_t a = uint16_t(c.table + i);
    if (bank == 0x7E || bank == 0x7F) s->wram[((bank & 1u) << 16) | a] = t[i];
    else if (!(bank & 0x40) && a < 0x2000) s->wram[a] = t[i];
    else if (bank == 0x70 || bank == 0x71) s->cart->superfx->ram[((bank & 1u) << 16 | a) & s->cart->superfx->ram_mask] = t[i];
  }
}

std::vector<uint8_t> console_bytes(Snes* s) {
  testkit::BufferSaveLoad buf;
  EXPECT_TRUE(snes_saveload(s, buf.info()));
  if (s->cart->superfx && s->cart->superfx->ram)
    buf.data.insert(buf.data.end(), s->cart->superfx->ram, s->cart->superfx->ram + s->cart->superfx->ram_size);
  return buf.data;
}

// The beam (and the CPU's clock) on to the start of `line`.
void run_to_line(Snes* s, int line) {
  while (s->vPos != line) {
    g_cpu.master_cycles += 64;
    snes_sync_master_clock(s, g_cpu.master_cycles);
  }
}

// Runs a frame and a half of HDMA on the beam with channel 2 set up as the
// case says; answers the whole console's saved bytes (game-pak RAM added).
std::vector<uint8_t> run_hdma(const HdmaCase& c, bool blocks, uint64_t* block_lines) {
  dma_set_whole_channel_moves(blocks);
  Snes* s = boot(hdma_image(c.board));
  EXPECT_NE(s, nullptr);
  if (!s) {
    dma_set_whole_channel_moves(true);
    return {};
  }
  for (int i = 0; i < 0x20000; i++) s->wram[i] = uint8_t(i * 7 + 3);
  if (s->cart->superfx && s->cart->superfx->ram)
    for (uint32_t i = 0; i < s->cart->superfx->ram_size; i++) s->cart->superfx->ram[i] = uint8_t(i * 3 + 9);
  place_table(s, c);
  WriteReg(0x2100, 0x80);
  WriteReg(0x2115, 0x80);
  WriteReg(0x2181, 0x00);
  WriteReg(0x2182, 0x50);
  const uint16_t base = 0x4320;
  testkit::dma_channel(2, c.dmap, c.bAdr, c.table, 0, c.ind_bank);
  // A channel switched on mid-frame goes on from $43x8-$43xA.
  WriteReg(base + 8, uint8_t(c.table));
  WriteReg(base + 9, uint8_t(c.table >> 8));
  WriteReg(base + 10, 0x01);
  if (c.extra) c.extra(s);
  auto run_to = [&](int line) { run_to_line(s, line); };
  run_to(230);
  if (c.start_line < 0) WriteReg(0x420C, 0x04);
  run_to(0);
  if (c.start_line >= 0) {
    run_to(c.start_line);
    WriteReg(0x420C, 0x04);
  }
  const uint64_t before = dma_hdma_block_count();
  if (c.mid) {
    run_to(100);
    c.mid(s);
  }
  run_to(240);
  run_to(120);
  *block_lines = dma_hdma_block_count() - before;
  std::vector<uint8_t> out = console_bytes(s);
  // The picture processor's registers with the latches the snapshot leaves
  // out (the write-twice bytes, the colour and OAM buffers).
  const uint8_t* regs = reinterpret_cast<const uint8_t*>(s->ppu);
  out.insert(out.end(), regs, regs + offsetof(Ppu, wsLeft));
  dma_set_whole_channel_moves(true);
  return out;
}

void fx_owns_ram_hdma(Snes* s) {
  s->cart->superfx->sfr |= kSfrGO;
  s->cart->superfx->scmr |= 0x08;
}

// A repeat entry at $00:1FF0 whose two-byte lines run on line by line up to
// one that straddles $1FFF and the I/O page at $2000.
void lines_march_into_io(Snes* s) {
  uint8_t t[17] = {0x88};
  for (int k = 1; k < 17; k++) t[k] = uint8_t(k * 29 + 7);
  std::memcpy(s->wram + 0x1FF0, t, sizeof t);
}

// Two repeat entries of 127 lines of Len bytes at $7E:At (the channel
// still runs at line 100, and at the frame's end).
template <int Len, uint16_t At = 0x3000>
void long_entries(Snes* s) {
  uint8_t* t = s->wram + At;
  for (int e = 0; e < 2; e++) {
    *t++ = 0xFF;
    for (int k = 0; k < 127 * Len; k++) *t++ = uint8_t(e * 71 + k * 13 + 5);
  }
  *t = 0x00;
}

// Channel 2's registers rewritten between two lines: its B-bus address,
// and its table address (to a spot further on in the table).
void move_ports(Snes*) { WriteReg(0x4321, 0x0F); }
void move_table(Snes*) {
  WriteReg(0x4328, 0x07);
  WriteReg(0x4329, 0x30);
}

// Two indirect repeat entries of 127 lines at $7E:3000, their data at
// $xx:4000 and $xx:5000; $7E:4000-$6FFF get bytes that do not repeat every
// 256 (else lines from another spot could leave CGRAM as these do).
void long_indirect_entries(Snes* s) {
  const uint8_t t[] = {0xFF, 0x00, 0x40, 0xFF, 0x00, 0x50, 0x00};
  std::memcpy(s->wram + 0x3000, t, sizeof t);
  for (int k = 0; k < 0x3000; k++) s->wram[0x4000 + k] = uint8_t(k * 37 ^ k >> 5);
}

// One-line indirect entries from $7E:FF41, their table across the bank's
// end (on at $7E:0000, an entry split there), their data in one page
// ($7E:4000-$7E:4FFF).
void one_line_indirect_entries(Snes* s) {
  uint16_t a = 0xFF41;
  auto put = [&](int b) { s->wram[a++] = uint8_t(b); };
  for (int l = 0; l < 200; l++) {
    put(0x01);
    put(l * 4);
    put(0x40 + ((l * 4) >> 8));
  }
  put(0x00);
  for (int k = 0; k < 0x1000; k++) s->wram[0x4000 + k] = uint8_t(k * 37 ^ k >> 5);
}

// Channel 2's registers changed between two lines by the CPU. Bank $7F is
// given bytes of its own first (the work RAM pattern repeats every 256
// bytes, so it would read as bank $7E).
template <uint16_t Reg, uint8_t... V>
void rewrite(Snes* s) {
  if (Reg == 0x4324 || Reg == 0x4327)
    for (int i = 0; i < 0x10000; i++) s->wram[0x10000 + i] = uint8_t(i * 3 + 1);
  uint16_t r = Reg;
  (WriteReg(r++, V), ...);
}
// ... by a general DMA on the channel itself (its count is the indirect
// address, which it leaves at 0).
void general_dma_on_the_channel(Snes*) { WriteReg(0x420B, 0x04); }
// ... and the cartridge's ROM moved to other host memory between two
// frames (the map changes; the bytes it left read otherwise from then on).
uint8_t* g_left_rom = nullptr;
void rom_moved_between_frames(Snes* s) {
  run_to_line(s, 230);
  Cart* c = s->cart;
  uint8_t* moved = static_cast<uint8_t*>(malloc(c->romSize));
  std::memcpy(moved, c->rom, c->romSize);
  std::memset(c->rom, 0x5A, c->romSize);
  free(g_left_rom);
  g_left_rom = c->rom;
  c->rom = moved;
  memmap_changed();
}
// ... and by a snapshot taken here and loaded back 50 lines on.
void snapshot_loaded_back(Snes* s) {
  testkit::BufferSaveLoad buf;
  EXPECT_TRUE(snes_saveload(s, buf.info()));
  run_to_line(s, 150);
  buf.rewind_for_load();
  EXPECT_TRUE(snes_saveload(s, buf.info()));
}

const HdmaCase kHdmaCases[] = {
    {"rom_direct_mode0_coldata", Board::LoRom, 0x00, 0x32, kRomTable, 0, 0, -1, true},
    {"rom_direct_mode2_scroll", Board::LoRom, 0x02, 0x0D, kRomTable, 0, 0, -1, true},
    {"rom_direct_mode3_cgram", Board::LoRom, 0x03, 0x21, kRomTable, 0, 0, -1, true},
    {"rom_direct_mode4_windows", Board::LoRom, 0x04, 0x23, kRomTable, 0, 0, -1, true},
    {"rom_direct_mode1_vram", Board::LoRom, 0x01, 0x18, kRomTable, 0, 0, -1, true},
    {"rom_direct_mode5_vram", Board::LoRom, 0x05, 0x18, kRomTable, 0, 0, -1, true},
    {"rom_direct_mode6_oam", Board::LoRom, 0x06, 0x04, kRomTable, 0, 0, -1, true},
    {"rom_direct_mode7_wram_port", Board::LoRom, 0x07, 0x80, kRomTable, 0, 0, -1, true},
    {"rom_table_runs_past_bank_end", Board::LoRom, 0x00, 0x32, kRomEndTable, 0, 0, -1, true},
    {"rom_indirect_from_rom", Board::LoRom, 0x41, 0x26, kRomIndTable, 0x01, 0x9100, -1, true},
    {"rom_indirect_from_wram", Board::LoRom, 0x43, 0x21, kRomIndTable, 0x7E, 0x9100, -1, true},
    {"wram_direct", Board::LoRom, 0x02, 0x0F, 0x7E3000, 0, 0, -1, true},
    {"wram_table_crosses_bank_end", Board::LoRom, 0x00, 0x2C, 0x7FFFF4, 0, 0, -1, true},
    {"wram_indirect_data_crosses_bank_end", Board::LoRom, 0x44, 0x23, 0x7E3000, 0x7E, 0xFEFE, -1, true},
    {"bank0_wram_runs_into_io", Board::LoRom, 0x01, 0x18, 0x001FF0, 0, 0, -1, true},
    {"indirect_data_in_io", Board::LoRom, 0x40, 0x32, 0x7E3000, 0x00, 0x4300, -1, false},
    {"started_mid_frame", Board::LoRom, 0x02, 0x0D, kRomTable, 0, 0, 100, true},
    {"started_at_the_hdma_line_end", Board::LoRom, 0x03, 0x21, 0x7E3000, 0, 0, 224, true},
    {"fx_rom_direct", Board::SuperFx, 0x02, 0x0D, kRomTable, 0, 0, -1, true},
    {"fx_rom_bank_56_indirect", Board::SuperFx, 0x41, 0x26, kRomIndTable, 0x56, 0x9100, -1, true},
    {"fx_ram_direct", Board::SuperFx, 0x03, 0x21, 0x703000, 0, 0, -1, true},
    {"fx_ram_window_indirect", Board::SuperFx, 0x42, 0x0D, 0x7E3000, 0x00, 0x6100, -1, true},
    {"fx_running_owns_ram", Board::SuperFx, 0x03, 0x21, 0x703000, 0, 0, -1, false, fx_owns_ram_hdma},
    {"fx_gsu_takes_ram_mid_frame", Board::SuperFx, 0x03, 0x21, 0x703000, 0, 0, -1, true, nullptr, fx_owns_ram_hdma},
    {"bank0_indirect_entry_runs_into_io", Board::LoRom, 0x40, 0x32, 0x001FFE, 0x7E, 0x5000, -1, true},
    // Each kind of picture processor port a line writer takes, and lines
    // whose last ports lie past it.
    {"mode2_mode7_matrix", Board::LoRom, 0x02, 0x1B, kRomTable, 0, 0, -1, true},
    {"mode3_mode7_centre", Board::LoRom, 0x03, 0x1F, kRomTable, 0, 0, -1, true},
    {"mode4_scroll_h_and_v", Board::LoRom, 0x04, 0x0D, kRomTable, 0, 0, -1, true},
    {"mode4_colour_math", Board::LoRom, 0x04, 0x30, 0x7E3000, 0, 0, -1, true},
    {"mode0_bg_mode", Board::LoRom, 0x00, 0x05, kRomTable, 0, 0, -1, true},
    {"mode1_mosaic_and_map", Board::LoRom, 0x01, 0x06, kRomTable, 0, 0, -1, true},
    {"mode2_cgram_data", Board::LoRom, 0x02, 0x22, kRomTable, 0, 0, -1, true},
    {"mode1_vram_address", Board::LoRom, 0x01, 0x16, kRomTable, 0, 0, -1, true},
    {"mode1_oam_address", Board::LoRom, 0x01, 0x02, kRomTable, 0, 0, -1, true},
    {"mode5_window_pairs", Board::LoRom, 0x05, 0x26, kRomTable, 0, 0, -1, true},
    {"mode0_display_control", Board::LoRom, 0x00, 0x00, kRomTable, 0, 0, -1, true},
    {"mode1_wraps_to_inidisp", Board::LoRom, 0x01, 0xFF, kRomTable, 0, 0, -1, true},
    {"bank0_lines_march_into_io", Board::LoRom, 0x01, 0x0D, 0x001FF0, 0, 0, -1, true, lines_march_into_io},
    {"ports_moved_mid_frame", Board::LoRom, 0x02, 0x0D, 0x7E3000, 0, 0, -1, true, long_entries<2>, move_ports},
    {"table_moved_mid_frame", Board::LoRom, 0x03, 0x21, 0x7E3000, 0, 0, -1, true, long_entries<4>, move_table},
    // A table whose lines run on into the next 4 KiB page: the frame ends
    // there, and the next frame starts the table in the page before.
    {"table_runs_into_the_next_page", Board::LoRom, 0x03, 0x21, 0x7E3E00, 0, 0, -1, true, long_entries<4, 0x3E00>},
    // A running channel's registers changed between lines (its lines land
    // in CGRAM, one word each, so every line shows).
    {"dmap_rewritten", Board::LoRom, 0x03, 0x21, 0x7E3000, 0, 0, -1, true, long_entries<4>, rewrite<0x4320, 0x01>},
    {"table_start_rewritten", Board::LoRom, 0x03, 0x21, 0x7E3000, 0, 0, -1, true, long_entries<4>,
     rewrite<0x4322, 0x40, 0x30>},
    {"table_bank_rewritten", Board::LoRom, 0x03, 0x21, 0x7E3000, 0, 0, -1, true, long_entries<4>,
     rewrite<0x4324, 0x7F>},
    {"line_counter_rewritten", Board::LoRom, 0x03, 0x21, 0x7E3000, 0, 0, -1, true, long_entries<4>,
     rewrite<0x432A, 0x83>},
    {"indirect_address_rewritten", Board::LoRom, 0x43, 0x21, 0x7E3000, 0x7E, 0, -1, true, long_indirect_entries,
     rewrite<0x4325, 0x00, 0x60>},
    {"indirect_bank_rewritten", Board::LoRom, 0x43, 0x21, 0x7E3000, 0x7E, 0, -1, true, long_indirect_entries,
     rewrite<0x4327, 0x7F>},
    {"general_dma_on_the_channel", Board::LoRom, 0x43, 0x21, 0x7E3000, 0x7E, 0, -1, true, long_indirect_entries,
     general_dma_on_the_channel},
    {"rom_moved_between_frames_direct", Board::LoRom, 0x03, 0x21, kRomTable, 0, 0, -1, true, nullptr,
     rom_moved_between_frames},
    {"rom_moved_between_frames_indirect", Board::LoRom, 0x43, 0x21, kRomIndTable, 0x01, 0x9100, -1, true, nullptr,
     rom_moved_between_frames},
    {"snapshot_loaded_back_direct", Board::LoRom, 0x03, 0x21, 0x7E3000, 0, 0, -1, true, long_entries<4>,
     snapshot_loaded_back},
    {"snapshot_loaded_back_indirect", Board::LoRom, 0x43, 0x21, 0x7E3000, 0x7E, 0, -1, true, long_indirect_entries,
     snapshot_loaded_back},
    {"one_line_indirect_entries_across_the_bank_end", Board::LoRom, 0x43, 0x21, 0x7EFF41, 0x7E, 0, -1, true,
     one_line_indirect_entries},
    {"one_line_indirect_table_moved", Board::LoRom, 0x43, 0x21, 0x7EFF41, 0x7E, 0, -1, true,
     one_line_indirect_entries, rewrite<0x4328, 0x50, 0xFF>},
};

TEST(HdmaBlocks, SameOutcomeAsTheByteSteps) {
  for (const HdmaCase& c : kHdmaCases) {
    SCOPED_TRACE(c.name);
    uint64_t fast_lines = 0, slow_lines = 0;
    const std::vector<uint8_t> fast = run_hdma(c, true, &fast_lines);
    const std::vector<uint8_t> slow = run_hdma(c, false, &slow_lines);
    EXPECT_EQ(slow_lines, 0u);
    EXPECT_EQ(fast_lines > 0, c.blocks);
    ASSERT_EQ(fast.size(), slow.size());
    size_t first = 0;
    while (first < fast.size() && fast[first] == slow[first]) first++;
    EXPECT_EQ(first, fast.size()) << "first difference at saved byte " << first;
  }
  free(g_left_rom);
  g_left_rom = nullptr;
}

// A line whose last ports lie past the picture processor's sends them to
// the APU's ports ($2140 on), in order.
std::vector<std::pair<uint16_t, uint8_t>> g_apu_writes;
void record_apu_write(uint16_t address, uint8_t value) { g_apu_writes.emplace_back(address, value); }

TEST(HdmaBlocks, LinesPastThePictureProcessorReachTheApuPorts) {
  struct Case {
    uint8_t dmap, bAdr;
    std::vector<std::pair<uint16_t, uint8_t>> want;
  };
  const Case cases[] = {
      {0x04, 0x3E, {{0x2140, 0x33}, {0x2141, 0x44}}},
      {0x01, 0x3F, {{0x2140, 0x22}}},
      {0x04, 0x3C, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.bAdr));
    dma_set_whole_channel_moves(true);
    Snes* s = boot(hdma_image(Board::LoRom));
    ASSERT_NE(s, nullptr);
    const uint8_t table[] = {0x01, 0x11, 0x22, 0x33, 0x44, 0x00};
    std::memcpy(s->wram + 0x3000, table, sizeof table);
    testkit::dma_channel(0, c.dmap, c.bAdr, 0x7E3000, 0);
    g_apu_writes.clear();
    snes_set_apu_host({nullptr, &record_apu_write, nullptr});
    dma_startDma(s->dma, 0x01, true);
    dma_initHdma(s->dma);
    const uint64_t before = dma_hdma_block_count();
    dma_doHdma(s->dma);
    snes_set_apu_host({});
    EXPECT_EQ(dma_hdma_block_count() - before, 1u);
    EXPECT_EQ(g_apu_writes, c.want);
  }
}

// The lines' bytes land as the hardware moves them: mode 2 writes each
// line's two bytes to BG1HOFS (its write-twice latch), a repeat entry a new
// pair every line, a plain entry one pair on its first line only.
TEST(HdmaBlocks, ScrollPairsLandLineByLine) {
  dma_set_whole_channel_moves(true);
  Snes* s = boot(hdma_image(Board::LoRom));
  ASSERT_NE(s, nullptr);
  // A repeat entry of two lines, a pair each, then the end.
  const uint8_t table[] = {0x82, 0x34, 0x01, 0x78, 0x02, 0x00};
  std::memcpy(s->wram + 0x3000, table, sizeof table);
  WriteReg(0x4300, 0x02);
  WriteReg(0x4301, 0x0D);
  WriteReg(0x4302, 0x00);
  WriteReg(0x4303, 0x30);
  WriteReg(0x4304, 0x7E);
  dma_startDma(s->dma, 0x01, true);
  dma_initHdma(s->dma);
  dma_doHdma(s->dma);
  EXPECT_EQ(s->ppu->hScroll[0], 0x134);
  EXPECT_EQ(s->dma->channel[0].tableAdr, 0x3003);
  dma_doHdma(s->dma);
  EXPECT_EQ(s->ppu->hScroll[0], 0x278);
  // The entry after the two lines is the end.
  EXPECT_EQ(s->dma->channel[0].tableAdr, 0x3006);
  EXPECT_EQ(s->dma->channel[0].terminated, 1);
}

}  // namespace
