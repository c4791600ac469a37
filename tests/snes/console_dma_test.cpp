// General DMA patterns and HDMA tables in work RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/frame/console_start.h"
#include "tests/kit/dma_channel.h"
#include "tests/snes/console_fixture.h"

namespace {

using DmaTest = consoletest::Console;

using testkit::dma_channel;
void set_channel(int c, uint8_t dmap, uint8_t bAdr, uint32_t src, uint16_t size) { dma_channel(c, dmap, bAdr, src, size); }

void set_wram_port(uint32_t a) {
  WriteReg(0x2181, uint8_t(a));
  WriteReg(0x2182, uint8_t(a >> 8));
  WriteReg(0x2183, uint8_t(a >> 16));
}

// Every transfer pattern into the VRAM data port with VMAIN = $80 (address
// steps after the high byte). The B-bus offsets of each pattern are the
// hardware's; the VRAM port rule is applied here byte by byte.
TEST_F(DmaTest, PatternsIntoTheVramPort) {
  static const int kOffsets[8][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
                                     {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1}};
  for (int mode = 0; mode < 8; mode++) {
    ppu_reset(snes->ppu);
    std::memset(snes->ppu->vram, 0, sizeof snes->ppu->vram);
    ppu_vram_written();
    WriteReg(0x2100, 0x80);  // forced blank: VRAM takes the data
    WriteReg(0x2115, 0x80);
    WriteReg(0x2116, 0x00);
    WriteReg(0x2117, 0x10);
    for (int i = 0; i < 8; i++) g_ram[0x1000 + i] = uint8_t(0x10 + i);
    // B-bus target $18 (or $18 - offsets that reach $1A/$1B for mode 4:
    // those are M7 registers; keep mode 4 aimed so that it ends at $19).
    uint8_t bAdr = mode == 4 ? 0x16 : 0x18;
    set_channel(0, uint8_t(mode), bAdr, 0x7E1000, 8);
    WriteReg(0x420B, 0x01);
    // Expected: replay the byte stream through the port rule.
    uint16_t vram[0x40] = {};
    uint16_t addr = 0x1000;
    for (int i = 0; i < 8; i++) {
      int reg = bAdr + kOffsets[mode][i % 4];
      uint8_t v = uint8_t(0x10 + i);
      switch (reg) {
        case 0x16: addr = uint16_t((addr & 0xFF00) | v); break;
        case 0x17: addr = uint16_t((addr & 0x00FF) | (v << 8)); break;
        case 0x18: vram[(addr - 0x1000) & 0x3F] = uint16_t((vram[(addr - 0x1000) & 0x3F] & 0xFF00) | v); break;
        case 0x19:
          vram[(addr - 0x1000) & 0x3F] = uint16_t((vram[(addr - 0x1000) & 0x3F] & 0x00FF) | (v << 8));
          addr++;
          break;
      }
    }
    if (mode == 4) {
      // $16,$17 set the address to $1110 then $18,$19 store $1312 there; again
      // $1514 -> address $1514, then $1716 stored at $1514.
      EXPECT_EQ(snes->ppu->vram[0x1110], 0x1312);
      EXPECT_EQ(snes->ppu->vram[0x1514], 0x1716);
      continue;
    }
    for (int w = 0; w < 8; w++)
      EXPECT_EQ(snes->ppu->vram[0x1000 + w], vram[w]) << "mode " << mode << " word " << w;
  }
}

TEST_F(DmaTest, AddressSteppingAndDirection) {
  for (int i = 0; i < 4; i++) g_ram[0x2000 + i] = uint8_t(0xA0 + i);
  struct Case { uint8_t dmap; uint32_t src; uint8_t expect[4]; uint16_t end_addr; };
  const Case cases[] = {
      {0x00, 0x7E2000, {0xA0, 0xA1, 0xA2, 0xA3}, 0x2004},
      {0x08, 0x7E2001, {0xA1, 0xA1, 0xA1, 0xA1}, 0x2001},  // fixed: the same byte again
      {0x10, 0x7E2003, {0xA3, 0xA2, 0xA1, 0xA0}, 0x1FFF},  // decrement
  };
  for (const auto& c : cases) {
    set_wram_port(0x8000);
    set_channel(1, c.dmap, 0x80, c.src, 4);
    WriteReg(0x420B, 0x02);
    EXPECT_EQ(0, std::memcmp(&g_ram[0x8000], c.expect, 4)) << int(c.dmap);
    EXPECT_EQ(snes->dma->channel[1].aAdr, c.end_addr) << int(c.dmap);
    EXPECT_EQ(snes->dma->channel[1].size, 0);
  }
  // B-bus to A-bus: read the WRAM port, write to $7E:9000.
  set_wram_port(0x2000);
  set_channel(2, 0x80, 0x80, 0x7E9000, 4);
  WriteReg(0x420B, 0x04);
  EXPECT_EQ(0, std::memcmp(&g_ram[0x9000], &g_ram[0x2000], 4));
  EXPECT_EQ(g_ram[0x9003], 0xA3);
}

TEST_F(DmaTest, ChannelsRunLowestFirst) {
  g_ram[0x3000] = 0x01;
  g_ram[0x3001] = 0x02;
  set_wram_port(0x4000);
  set_channel(3, 0x00, 0x80, 0x7E3001, 1);
  set_channel(1, 0x00, 0x80, 0x7E3000, 1);
  WriteReg(0x420B, 0x0A);
  EXPECT_EQ(g_ram[0x4000], 0x01);
  EXPECT_EQ(g_ram[0x4001], 0x02);
}

// A transfer whose bytes land on MDMAEN starts nothing, and one whose bytes
// land on the channels' registers changes none: the unit is busy with it. Channel 0 writes the PPU product's low byte (2 × 1) to $420B;
// channel 1, which that byte names, would copy $7E:3000 to WRAM $4000.
TEST_F(DmaTest, ATransfersOwnWritesToTheDmaRegistersDoNothing) {
  g_ram[0x3000] = 0x5A;
  g_ram[0x4000] = 0x00;
  WriteReg(0x211B, 0x02);
  WriteReg(0x211B, 0x00);
  WriteReg(0x211C, 0x01);
  set_wram_port(0x4000);
  set_channel(0, 0x88, 0x34, 0x00420B, 1);  // B-bus to A-bus, the A-bus address fixed
  set_channel(1, 0x00, 0x80, 0x7E3000, 1);
  WriteReg(0x420B, 0x01);
  EXPECT_EQ(g_ram[0x4000], 0x00);
  WriteReg(0x420B, 0x02);
  EXPECT_EQ(g_ram[0x4000], 0x5A) << "channel 1 runs when the CPU starts it";
  // Nor does one onto a channel's registers change them: channel 0's byte
  // lands on channel 1's A-bus address.
  set_channel(1, 0x00, 0x80, 0x7E3000, 1);
  set_channel(0, 0x88, 0x34, 0x004312, 1);
  WriteReg(0x420B, 0x01);
  EXPECT_EQ(ReadReg(0x4312), 0x00);
  EXPECT_EQ(ReadReg(0x4313), 0x30);
}

TEST_F(DmaTest, RegisterReadback) {
  WriteReg(0x4350, 0xFF);
  EXPECT_EQ(ReadRegOpenBus(0x4350, 0), 0xFF);
  WriteReg(0x4350, 0x24);
  EXPECT_EQ(ReadRegOpenBus(0x4350, 0), 0x24);
  WriteReg(0x435B, 0x3C);
  EXPECT_EQ(ReadRegOpenBus(0x435F, 0), 0x3C);
  WriteReg(0x435C, 0x77);
  EXPECT_EQ(ReadRegOpenBus(0x435C, 0xEE), 0);
  WriteReg(0x4358, 0x34);
  WriteReg(0x4359, 0x12);
  WriteReg(0x435A, 0x81);
  EXPECT_EQ(ReadRegOpenBus(0x4359, 0), 0x12);
  EXPECT_EQ(ReadRegOpenBus(0x435A, 0), 0x81);
  // Reset values.
  dma_reset(snes->dma);
  EXPECT_EQ(ReadRegOpenBus(0x4370, 0), 0xFF);
  EXPECT_EQ(ReadRegOpenBus(0x4372, 0), 0xFF);
}

class Hdma : public consoletest::Console {
 protected:
  // Channel 0, direct or indirect, one byte per line into the WRAM port, so
  // that every transferred byte lands at the next WRAM address.
  void arm(uint8_t dmap, uint32_t table, uint8_t indBank = 0x7E) {
    set_wram_port(0x10000);
    set_channel(0, dmap, 0x80, table, 0);
    WriteReg(0x4307, indBank);
  }
  int bytes_moved() const { return int(snes->wramPortAddr - 0x10000); }
  // Runs the beam to H 1,100 of the given line (past its HDMA point).
  void to_line(int v) {
    uint64_t target_pos = uint64_t(v) * 1364 + 1100;
    uint64_t pos = uint64_t(snes->vPos) * 1364 + snes->hPos;
    run_clocks(target_pos - pos);
  }
};

TEST_F(Hdma, RepeatAndPlainEntries) {
  const uint8_t table[] = {0x83, 0xA1, 0xA2, 0xA3, 0x03, 0xB1, 0x00};
  std::memcpy(&g_ram[0x5000], table, sizeof table);
  arm(0x00, 0x7E5000);
  WriteReg(0x420C, 0x01);
  dma_initHdma(snes->dma);  // as at the start of a frame
  const int moved_after_line[] = {1, 2, 3, 4, 4, 4, 4, 4};
  for (int v = 0; v < 8; v++) {
    to_line(v);
    EXPECT_EQ(bytes_moved(), moved_after_line[v]) << "line " << v;
  }
  EXPECT_EQ(0, std::memcmp(&g_ram[0x10000], "\xA1\xA2\xA3\xB1", 4));
  EXPECT_EQ(snes->dma->channel[0].terminated, 1);
}

TEST_F(Hdma, IndirectEntries) {
  const uint8_t table[] = {0x82, 0x00, 0x60, 0x01, 0x10, 0x60, 0x00};
  std::memcpy(&g_ram[0x5000], table, sizeof table);
  g_ram[0x6000] = 0xC1;
  g_ram[0x6001] = 0xC2;
  g_ram[0x6010] = 0xD1;
  arm(0x40, 0x7E5000);
  WriteReg(0x420C, 0x01);
  dma_initHdma(snes->dma);
  to_line(4);
  EXPECT_EQ(bytes_moved(), 3);
  EXPECT_EQ(0, std::memcmp(&g_ram[0x10000], "\xC1\xC2\xD1", 3));
}

TEST_F(Hdma, EnabledMidFrameStartsOnTheLineAfterNext) {
  const uint8_t table[] = {0x81, 0xE1, 0x81, 0xE2, 0x00};
  std::memcpy(&g_ram[0x5000], table, sizeof table);
  arm(0x00, 0x7E5000);
  to_line(10);
  WriteReg(0x420C, 0x01);
  to_line(11);  // loads the first entry, moves nothing
  EXPECT_EQ(bytes_moved(), 0);
  to_line(12);
  EXPECT_EQ(bytes_moved(), 1);
  to_line(13);
  EXPECT_EQ(bytes_moved(), 2);
}

// The line's HDMA takes its channels from HDMAEN 12 clocks before its point
// (H 1,012): a write whose bus cycle starts there or later does not count
// for the line, whichever way it switches the channel. (No bus here to say
// where the store's cycle starts: an absolute store's 24 clocks.)
TEST_F(Hdma, HdmaenWriteCountsForItsLineBeforeTheChannelsAreTaken) {
  struct Case {
    bool on;        // the write switches the channel on (else off)
    uint16_t start;  // H where the write's bus cycle starts, on line 7
    bool counts;    // the line's HDMA has the new channel set
  } cases[] = {
      {true, 1000, true},  {true, 1011, true},  {true, 1012, false},  {true, 1023, false},
      {false, 1000, true}, {false, 1011, true}, {false, 1012, false}, {false, 1023, false},
  };
  std::vector<uint8_t> table(1 + 127, 0xEE);
  table[0] = 0xFF;  // 127 lines of one byte each
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.on ? "on" : "off") + ", bus cycle from H " + std::to_string(c.start));
    std::memcpy(&g_ram[0x5000], table.data(), table.size());
    arm(0x00, 0x7E5000);
    place_beam(0, 0);
    WriteReg(0x420C, 0x01);
    dma_initHdma(snes->dma);
    to_line(5);  // lines 0-5: six bytes
    if (c.on) {
      place_beam(6, 100);
      WriteReg(0x420C, 0x00);  // off for line 6
    }
    to_line(6);
    place_beam(7, uint16_t(c.start - 24));
    WriteReg(0x420C, c.on ? 0x01 : 0x00);
    to_line(7);
    // Line 6 runs while the channel is on; line 7 with the set the write
    // leaves when it counts, else the one before; line 8 with the new one.
    const bool line7 = c.counts ? c.on : !c.on;
    const int by7 = 6 + (c.on ? 0 : 1) + (line7 ? 1 : 0);
    EXPECT_EQ(bytes_moved(), by7) << "bytes by line 7";
    to_line(8);
    EXPECT_EQ(bytes_moved(), by7 + (c.on ? 1 : 0)) << "bytes by line 8";
    WriteReg(0x420C, 0x00);
  }
}

TEST_F(Hdma, FrameWrapReloadsTheTable) {
  const uint8_t table[] = {0x01, 0xF1, 0x00};
  std::memcpy(&g_ram[0x5000], table, sizeof table);
  arm(0x00, 0x7E5000);
  place_beam(261, 1300);
  WriteReg(0x420C, 0x01);  // on before the frame start, which loads the table
  run_clocks(64 + 1364 * 2);  // line 0 moves $F1, then the table ends
  EXPECT_EQ(bytes_moved(), 1);
  place_beam(261, 1300);
  run_clocks(64 + 1100);  // through the frame start to line 0, H 1,100
  EXPECT_EQ(bytes_moved(), 2);
  // With the beam's HDMA off nothing moves and nothing reloads.
  snes_set_hdma_beam_enabled(snes, false);
  place_beam(261, 1300);
  run_clocks(64 + 1100 + 1364 * 3);
  EXPECT_EQ(bytes_moved(), 2);
  EXPECT_EQ(snes->dma->channel[0].terminated, 1);  // no reload at the frame start
  EXPECT_EQ(snes->dma->channel[0].tableAdr, 0x5003);
  snes_set_hdma_beam_enabled(snes, true);
}

TEST_F(Hdma, PendingMaskAndEstimate) {
  // HDMAEN loads no table of its own: nothing waits for a first entry.
  WriteReg(0x420C, 0x05);
  EXPECT_EQ(dma_hdma_pending_init_get(snes->dma), 0x00);
  WriteReg(0x420C, 0x04);
  EXPECT_EQ(dma_hdma_pending_init_get(snes->dma), 0x00);
  EXPECT_EQ(dma_hdma_pending_init_get(nullptr), 0);
  dma_hdma_pending_init_set(nullptr, 1);
  WriteReg(0x4320, 0x41);  // mode 1, indirect
  EXPECT_EQ(dma_hdmaMasterEstimate(snes->dma), 224u * (8 * 2 + 16 + 8) + 4160);
}

TEST_F(DmaTest, TablePlayerWritesPpuRegistersFromHostMemory) {
  const uint8_t table[] = {0x02, 0x0F, 0x81, 0x05, 0x00};
  std::memcpy(&g_ram[0x7000], table, sizeof table);
  DmaChannel ch = {};
  ch.hdmaActive = 1;
  ch.aBank = 0x7E;
  ch.aAdr = 0x7000;
  ch.bAdr = 0x00;  // INIDISP
  SimpleHdma st;
  SimpleHdma_Init(&st, &ch);
  EXPECT_EQ(snes->hdmaBeamOff, 1);
  const uint8_t inidisp_after[] = {0x0F, 0x0F, 0x05, 0x05};
  for (int line = 0; line < 4; line++) {
    SimpleHdma_DoLine(&st);
    EXPECT_EQ(snes->ppu->inidisp, inidisp_after[line]) << line;
  }
  EXPECT_EQ(st.table, nullptr);  // the 0 entry ended the table
  // A channel without HDMA leaves the player idle.
  ch.hdmaActive = 0;
  SimpleHdma_Init(&st, &ch);
  EXPECT_EQ(st.table, nullptr);
  SimpleHdma_DoLine(&st);
  snes_set_hdma_beam_enabled(snes, true);
}

// ---- general DMA against HDMA on the beam ----

// The INIDISP value the HDMA table gives line v.
uint8_t line_value(int v) { return uint8_t(((v * 7) & 0x0F) | ((v & 1) << 7)); }

class DmaUnderHdma : public consoletest::Console {
 protected:
  // Channel 1: HDMA, one byte per line to INIDISP from a table at $7E:5000
  // (entries for lines 0-224); its byte count is never written.
  void arm_hdma() {
    for (int v = 0; v <= 224; v++) {
      g_ram[0x5000 + 2 * v] = 0x01;
      g_ram[0x5001 + 2 * v] = line_value(v);
    }
    g_ram[0x5000 + 2 * 225] = 0x00;
    WriteReg(0x4310, 0x00);
    WriteReg(0x4311, 0x00);
    WriteReg(0x4312, 0x00);
    WriteReg(0x4313, 0x50);
    WriteReg(0x4314, 0x7E);
    WriteReg(0x420C, 0x02);
  }
  // The INIDISP value in force with the beam where it stands.
  uint8_t inidisp_now() const {
    int v = snes->vPos;
    if (v > 224) return line_value(224);
    if (snes->hPos >= kHdmaPointH) return line_value(v);
    return line_value(v == 0 ? 224 : v - 1);
  }
};

// $420B = 3 in vertical blank: channel 0 moves 8 KiB to VRAM (about 48
// lines, past the frame start); channel 1, whose turn would come after
// that, has its general transfer ended by its table reload while it waits.
TEST_F(DmaUnderHdma, HdmaEventEndsTheGeneralTransferOnItsChannel) {
  arm_hdma();
  // Forced blank throughout (the table's values too): VRAM takes the data
  // on the lines of the picture as well.
  for (int v = 0; v <= 224; v++) g_ram[0x5001 + 2 * v] |= 0x80;
  WriteReg(0x2100, 0x80);
  for (int i = 0; i < 0x2000; i++) g_ram[0x8000 + i] = uint8_t(i * 13 + 1);
  WriteReg(0x2115, 0x80);
  WriteReg(0x2116, 0x00);
  WriteReg(0x2117, 0x00);
  set_channel(0, 0x01, 0x18, 0x7E8000, 0x2000);
  place_beam(230, 0);
  const uint64_t start = g_cpu.master_cycles;
  const DmaChannel before = snes->dma->channel[1];
  WriteReg(0x420B, 0x03);
  const DmaChannel& ch1 = snes->dma->channel[1];
  EXPECT_EQ(ch1.aAdr, before.aAdr);
  EXPECT_EQ(ch1.aBank, before.aBank);
  EXPECT_EQ(ch1.size, before.size) << "channel 1 moved nothing";
  EXPECT_EQ(ch1.dmaActive, 0);
  EXPECT_EQ(snes->dma->channel[0].size, 0);
  // Channel 0's 8 KiB all arrived.
  EXPECT_EQ(0, std::memcmp(snes->ppu->vram, &g_ram[0x8000], 0x2000));
  // Only channel 0's time: 12 + 8 x (8,192 + 1).
  EXPECT_EQ(g_cpu.master_cycles - start, 12u + 8u * 8193);
  EXPECT_EQ(snes->beamClock, g_cpu.master_cycles);
  EXPECT_LT(snes->vPos, 20) << "the beam went through the frame start";
  EXPECT_EQ(snes->ppu->inidisp, inidisp_now()) << "INIDISP holds HDMA's value";
}

// A running general transfer on an HDMA channel stops at the channel's
// next line transfer: only the bytes before it move.
TEST_F(DmaUnderHdma, RunningTransferStopsAtTheLineTransfer) {
  arm_hdma();
  place_beam(261, 1300);
  run_clocks(64 + 10);  // through the frame start: the table is loaded
  place_beam(0, 1024 - 12 - 8 - 8 * 10);
  set_channel(1, 0x00, 0x80, 0x7E6000, 100);
  set_wram_port(0x10000);
  const uint64_t start = g_cpu.master_cycles;
  WriteReg(0x420B, 0x02);
  const DmaChannel& ch1 = snes->dma->channel[1];
  EXPECT_EQ(ch1.aAdr, 0x6000 + 10) << "ten bytes started before H 1,024";
  EXPECT_EQ(ch1.size, 90);
  EXPECT_EQ(ch1.dmaActive, 0);
  // The line's HDMA byte (the channel now points at the WRAM port too).
  EXPECT_EQ(snes->wramPortAddr, 0x10000u + 10 + 1);
  EXPECT_EQ(g_cpu.master_cycles - start, 12u + 8 + 8 * 10);
}

// A transfer whose own bytes switch HDMA off (B to A, its fixed A-bus
// address HDMAEN, every byte 0) has no event left on the beam after its
// first line's point: the rest moves in one go and the transfer ends, with
// the time of all its bytes.
TEST_F(DmaUnderHdma, TransferThatSwitchesHdmaOffEnds) {
  arm_hdma();
  place_beam(261, 1300);
  run_clocks(64 + 10);
  std::memset(&g_ram[0x3000], 0, 0x1000);
  set_wram_port(0x3000);
  set_channel(0, 0x88, 0x80, 0x00420C, 0x1000);
  place_beam(0, 900);
  const uint64_t start = g_cpu.master_cycles;
  WriteReg(0x420B, 0x01);
  const DmaChannel& ch0 = snes->dma->channel[0];
  EXPECT_EQ(ch0.dmaActive, 0);
  EXPECT_EQ(ch0.size, 0);
  EXPECT_EQ(snes->dma->channel[1].hdmaActive, 0) << "HDMAEN took the transfer's bytes";
  EXPECT_EQ(snes->wramPortAddr, 0x3000u + 0x1000);
  EXPECT_EQ(g_cpu.master_cycles - start, 12u + 8u * (0x1000 + 1));
  EXPECT_EQ(snes->beamClock, g_cpu.master_cycles);
}

std::vector<std::pair<int, uint8_t>> g_drawn;
void record_line(int line, uint64_t) { g_drawn.push_back({line, g_ppu ? g_ppu->inidisp : 0}); }

// Two 64 KiB transfers (about three frames) from line 0: every line whose
// render point the beam passes is drawn then, with the INIDISP value HDMA
// set on the line before.
TEST_F(DmaUnderHdma, LongTransferDrawsTheLinesItCrosses) {
  arm_hdma();
  place_beam(261, 1300);
  run_clocks(64 + 100);
  set_channel(0, 0x01, 0x18, 0x7E0000, 0);
  set_channel(2, 0x00, 0x22, 0x7F0000, 0);
  g_drawn.clear();
  snes_set_line_render_hook(record_line);
  const uint64_t start = g_cpu.master_cycles;
  WriteReg(0x420B, 0x05);
  snes_set_line_render_hook(nullptr);
  EXPECT_EQ(g_cpu.master_cycles - start, 12u + 2 * 8u * 65537);
  ASSERT_GT(g_drawn.size(), 600u);
  int expect_line = 0;
  for (const auto& [line, inidisp] : g_drawn) {
    EXPECT_EQ(line, expect_line);
    EXPECT_EQ(inidisp, line_value(line == 0 ? 224 : line - 1)) << "line " << line;
    expect_line = line == 224 ? 0 : line + 1;
  }
  EXPECT_EQ(snes->ppu->inidisp, inidisp_now());
}

// Without HDMA or a render hook the transfer moves at once and only its
// time passes.
TEST_F(DmaUnderHdma, QuietBeamMovesEverythingAtOnce) {
  for (int i = 0; i < 16; i++) g_ram[0x3000 + i] = uint8_t(0x40 + i);
  set_wram_port(0x4000);
  set_channel(3, 0x00, 0x80, 0x7E3000, 16);
  place_beam(100, 0);
  const uint64_t start = g_cpu.master_cycles;
  WriteReg(0x420B, 0x08);
  EXPECT_EQ(0, std::memcmp(&g_ram[0x4000], &g_ram[0x3000], 16));
  EXPECT_EQ(g_cpu.master_cycles - start, 12u + 8u * 17);
  EXPECT_EQ(snes->hPos, 12u + 8 * 17);
}

void draw_nothing(int, uint64_t) {}

// A transfer with nothing on the beam to stop at (no IRQ, no HDMA, no
// render hook) moves the beam in one go; the same transfer with a render
// hook installed goes channel by channel through the render points. Both
// must end with the same beam, clock, auto-joypad read and data: starts
// across the frame, transfers into the auto-joypad start and over the frame
// start.
TEST_F(DmaUnderHdma, QuietTransferEndsAsTheWalkThroughItsPoints) {
  struct Start {
    uint16_t v, h, size;
    bool joy;
  } starts[] = {{10, 100, 16, false}, {100, 1300, 600, true}, {224, 900, 2000, true}, {224, 1363, 0x4000, true},
                {225, 0, 40, true}, {230, 500, 0x8000, true}, {261, 1200, 300, false}, {261, 1350, 0x9000, true}};
  for (int i = 0; i < 0x9000; i++) g_ram[0x10000 + i] = uint8_t(i * 13 + 1);
  for (const Start& st : starts) {
    SCOPED_TRACE(testing::Message() << "v=" << st.v << " h=" << st.h << " size=" << st.size);
    struct End {
      uint64_t clock, beam;
      uint16_t h, v, busy;
      uint8_t vblank, irq_frame;
      uint32_t port;
    } end[2];
    for (int pass = 0; pass < 2; pass++) {
      snes_writeReg(snes, 0x4200, st.joy ? 0x01 : 0x00);
      set_wram_port(0x0000);
      set_channel(2, 0x00, 0x80, 0x7F0000, st.size);
      place_beam(st.v, st.h);
      snes->autoJoyBusy = 0;
      snes->irqThisFrame = 1;
      const uint64_t start = g_cpu.master_cycles;
      if (pass == 1) snes_set_line_render_hook(draw_nothing);
      WriteReg(0x420B, 0x04);
      snes_set_line_render_hook(nullptr);
      end[pass] = {g_cpu.master_cycles - start, snes->beamClock - start, snes->hPos, snes->vPos, snes->autoJoyBusy,
                   snes->inVblank, snes->irqThisFrame, snes->wramPortAddr};
      EXPECT_EQ(0, std::memcmp(&g_ram[0x0000], &g_ram[0x10000], st.size));
      std::memset(&g_ram[0x0000], 0, st.size);
    }
    EXPECT_EQ(end[0].clock, end[1].clock);
    EXPECT_EQ(end[0].beam, end[1].beam);
    EXPECT_EQ(end[0].h, end[1].h);
    EXPECT_EQ(end[0].v, end[1].v);
    EXPECT_EQ(end[0].busy, end[1].busy);
    EXPECT_EQ(end[0].vblank, end[1].vblank);
    EXPECT_EQ(end[0].irq_frame, end[1].irq_frame);
    EXPECT_EQ(end[0].port, end[1].port);
  }
  snes_writeReg(snes, 0x4200, 0x00);
}

}  // namespace
