// Snapshot blocks of the console: round trips, the older DMA layout, and
// loads that must be checked before use.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <vector>

#include "runtime/frame/console_start.h"
#include "snes/console_time.h"
#include "snes/cpu.h"
#include "tests/kit/buffer_saveload.h"
#include "tests/kit/placed_fields.h"
#include "tests/snes/console_fixture.h"

namespace {

using testkit::BufferSaveLoad;

class Snap : public consoletest::Console {
 protected:
  void TearDown() override { snes_saveload_set_version(10); }
  void scribble() {
    snes->hPos = 777;
    snes->vPos = 123;
    g_snes_apu_time.debt = 12.5;
    snes->hIrqEnabled = 1;
    snes->hTimer = 0x155;
    snes->vTimer = 0x0AA;
    snes->irqFlag = 1;
    snes->irqCount = 4242;
    snes->irqMissAt = 0x00050010;
    snes->hdmaBeamOff = 1;
    snes->autoJoyEnabled = 1;
    snes->autoJoyBusy = 300;
    snes->wrioLatch = 1;
    snes->multiplicand = 0x21;
    snes->multiplyResult = 0xBEEF;
    snes->dividend = 0x1357;
    snes->divideResult = 0x2468;
    snes->wramPortAddr = 0x1ABCD;
    g_jp.serialStrobe = 1;
    g_jp.serialBit[1] = 9;
    g_jp.serialShift[0] = 0x0F0F;
    for (int i = 0; i < 0x20000; i += 97) g_ram[i] = uint8_t(i >> 3);
    DmaChannel& ch = snes->dma->channel[3];
    ch.bAdr = 0x18;
    ch.aAdr = 0x1234;
    ch.mode = 5;
    ch.offIndex = 2;
    ch.hdmaActive = 1;
    snes->dma->owedClocks = 66;
    g_jp.pads[6] = 0x0ABC;
    g_jp.serialIndex[2] = 5;
    g_jp.autoRead[1] = 0x4321;
    g_jp.autoStep = 5;
    if (snes->cart->sram) snes->cart->sram[0] = 0x5A;
    snes->ppu->vram[0x100] = 0x7777;
    ppu_vram_written();
    snes->ppu->inidisp = 0x0F;
  }
  void check_scribbled() {
    EXPECT_EQ(snes->hPos, 777);
    EXPECT_EQ(snes->vPos, 123);
    EXPECT_EQ(g_snes_apu_time.debt, 12.5);
    EXPECT_EQ(snes->hIrqEnabled, 1);
    EXPECT_EQ(snes->hTimer, 0x155);
    EXPECT_EQ(snes->vTimer, 0x0AA);
    EXPECT_EQ(snes->irqFlag, 1);
    EXPECT_EQ(snes->irqCount, 4242u);
    EXPECT_EQ(snes->irqMissAt, 0x00050010u);
    EXPECT_EQ(snes->hdmaBeamOff, 1);
    EXPECT_EQ(snes->autoJoyEnabled, 1);
    EXPECT_EQ(snes->autoJoyBusy, 300);
    EXPECT_EQ(snes->wrioLatch, 1);
    EXPECT_EQ(snes->multiplicand, 0x21);
    EXPECT_EQ(snes->multiplyResult, 0xBEEF);
    EXPECT_EQ(snes->dividend, 0x1357);
    EXPECT_EQ(snes->divideResult, 0x2468);
    EXPECT_EQ(snes->wramPortAddr, 0x1ABCDu);
    EXPECT_EQ(g_jp.serialStrobe, 1);
    EXPECT_EQ(g_jp.serialBit[1], 9);
    EXPECT_EQ(g_jp.serialShift[0], 0x0F0F);
    for (int i = 0; i < 0x20000; i += 97) ASSERT_EQ(g_ram[i], uint8_t(i >> 3)) << i;
    const DmaChannel& ch = snes->dma->channel[3];
    EXPECT_EQ(ch.bAdr, 0x18);
    EXPECT_EQ(ch.aAdr, 0x1234);
    EXPECT_EQ(ch.mode, 5);
    EXPECT_EQ(ch.offIndex, 2);
    EXPECT_EQ(ch.hdmaActive, 1);
    EXPECT_EQ(snes->dma->owedClocks, 66u);
    EXPECT_EQ(g_jp.pads[6], 0x0ABC);
    EXPECT_EQ(g_jp.serialIndex[2], 5);
    EXPECT_EQ(g_jp.autoRead[1], 0x4321);
    EXPECT_EQ(g_jp.autoStep, 5);
    EXPECT_EQ(snes->ppu->vram[0x100], 0x7777);
    EXPECT_EQ(snes->ppu->inidisp, 0x0F);
  }
  void wipe() {
    snes_reset(snes, true);
    snes->hdmaBeamOff = 0;
    snes->irqCount = 0;
    snes->irqMissAt = 0;
    std::memset(snes->ppu->vram, 0, sizeof snes->ppu->vram);
    ppu_vram_written();
    std::memset(&g_jp, 0, sizeof g_jp);
  }
};

TEST_F(Snap, WholeConsoleRoundTrip) {
  scribble();
  BufferSaveLoad buf;
  ASSERT_TRUE(snes_saveload(snes, buf.info()));
  size_t saved = buf.data.size();
  wipe();
  buf.rewind_for_load();
  ASSERT_TRUE(snes_saveload(snes, buf.info()));
  EXPECT_FALSE(buf.error);
  EXPECT_EQ(buf.pos, saved);
  check_scribbled();
  EXPECT_EQ(snes->cpu->e, 0);
}

// The joypads' two sections bring every field of the record back: the
// record filled with a pattern (in range where a load checks it), saved,
// cleared, loaded.
TEST_F(Snap, JoypadSectionsRoundTripEveryField) {
  JoypadState want{};
  uint8_t n = 0x21;
  auto fill = [&n](auto& field) {
    for (auto& v : field) v = static_cast<std::remove_reference_t<decltype(v)>>(0x0111 * n++);
  };
  fill(want.pads);
  fill(want.latched);
  fill(want.serialIndex);
  fill(want.autoRead);
  fill(want.serialShift);
  for (auto& w : want.pads) w &= 0x0FFF;
  for (auto& w : want.latched) w &= 0x0FFF;
  for (int i = 0; i < 8; i++) want.connected[i] = uint8_t(i & 1);
  want.multitap[0] = 1;
  want.ioLatch[1] = 1;
  want.autoValid = 1;
  want.autoStep = 9;
  want.serialStrobe = 1;
  want.serialBit[0] = 16;
  want.serialBit[1] = 3;
  g_jp = want;
  BufferSaveLoad buf;
  ASSERT_TRUE(joypad_saveload(buf.info(), 8));
  EXPECT_EQ(buf.data.size(), 7u + 58u);
  g_jp = JoypadState{};
  buf.rewind_for_load();
  ASSERT_TRUE(joypad_saveload(buf.info(), 8));
  auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  EXPECT_TRUE(same(g_jp.pads, want.pads));
  EXPECT_TRUE(same(g_jp.connected, want.connected));
  EXPECT_TRUE(same(g_jp.multitap, want.multitap));
  EXPECT_TRUE(same(g_jp.ioLatch, want.ioLatch));
  EXPECT_TRUE(same(g_jp.latched, want.latched));
  EXPECT_TRUE(same(g_jp.serialIndex, want.serialIndex));
  EXPECT_TRUE(same(g_jp.autoRead, want.autoRead));
  EXPECT_EQ(g_jp.autoValid, want.autoValid);
  EXPECT_EQ(g_jp.autoStep, want.autoStep);
  EXPECT_EQ(g_jp.serialStrobe, want.serialStrobe);
  EXPECT_TRUE(same(g_jp.serialBit, want.serialBit));
  EXPECT_TRUE(same(g_jp.serialShift, want.serialShift));
}

// The automatic joypad read saved part-way goes on after the load with the
// bits it had left.
TEST_F(Snap, AutomaticReadSavedPartWayGoesOn) {
  joypad_set_pad(0, 0x0009);  // B and Start
  snes->autoJoyBusy = kAutoJoyClocks;
  joypad_auto_read(snes);
  snes->autoJoyBusy = uint16_t(kAutoJoyClocks - 5 * 256);
  joypad_auto_read_sync(snes);
  ASSERT_EQ(g_jp.autoRead[0], 0x0012);  // B, Y, Select, Start, Up so far
  BufferSaveLoad buf;
  ASSERT_TRUE(snes_saveload(snes, buf.info()));
  wipe();
  buf.rewind_for_load();
  ASSERT_TRUE(snes_saveload(snes, buf.info()));
  EXPECT_EQ(snes->autoJoyBusy, kAutoJoyClocks - 5 * 256);
  snes->autoJoyBusy = 0;
  joypad_auto_read_sync(snes);
  EXPECT_EQ(g_jp.autoRead[0], 0x9000);
  EXPECT_EQ(g_jp.autoStep, 0) << "the read is over";
}

TEST_F(Snap, OlderVersionsOmitBlocks) {
  // Version 0 stands for 7; 7 has no joypad block; 5 has no timing block
  // and no serial bytes either.
  size_t sizes[10] = {};
  for (uint32_t v : {0u, 5u, 7u, 8u, 9u}) {
    snes_saveload_set_version(v);
    BufferSaveLoad buf;
    snes_saveload(snes, buf.info());
    sizes[v] = buf.data.size();
  }
  EXPECT_EQ(sizes[0], sizes[7]);
  EXPECT_EQ(sizes[8] - sizes[7], 58u);
  EXPECT_EQ(sizes[7] - sizes[5], 96u + 7u);
  // Version 7 read back with version 7 restores the 96-byte timing block
  // (its stream is not mistaken for the older layout).
  snes_saveload_set_version(7);
  scribble();
  BufferSaveLoad v7;
  snes_saveload(snes, v7.info());
  wipe();
  v7.rewind_for_load();
  ASSERT_TRUE(snes_saveload(snes, v7.info()));
  EXPECT_EQ(v7.pos, v7.data.size());
  EXPECT_EQ(snes->hPos, 777);
  EXPECT_EQ(snes->multiplicand, 0x21);
  EXPECT_EQ(snes->dma->channel[3].offIndex, 2);
  // A version-5 stream leaves the timing fields as they were.
  snes_saveload_set_version(5);
  BufferSaveLoad buf;
  snes_saveload(snes, buf.info());
  snes->hPos = 999;
  snes->multiplyResult = 0x4444;
  buf.rewind_for_load();
  ASSERT_TRUE(snes_saveload(snes, buf.info()));
  EXPECT_EQ(snes->hPos, 999);
  EXPECT_EQ(snes->multiplyResult, 0x4444);
}

// A Super FX board's block comes with version 9: a version-8 stream has
// none and reads back to its end without it.
TEST_F(Snap, SuperFxBlockSinceVersion9) {
  snes = consoletest::boot_patterned_superfx("FX SNAP", 29, 7, 9, 13, 1);
  ASSERT_NE(snes, nullptr);
  size_t sizes[10] = {};
  for (uint32_t v : {8u, 9u}) {
    SCOPED_TRACE(v);
    snes_saveload_set_version(v);
    BufferSaveLoad buf;
    ASSERT_TRUE(snes_saveload(snes, buf.info()));
    sizes[v] = buf.data.size();
    buf.rewind_for_load();
    ASSERT_TRUE(snes_saveload(snes, buf.info()));
    EXPECT_EQ(buf.pos, buf.data.size());
  }
  EXPECT_EQ(sizes[9] - sizes[8], kSuperFxStateBytes);
}

TEST_F(Snap, DmaBlockLayouts) {
  snes->dma->channel[1].aAdr = 0xCAFE;
  snes->dma->owedClocks = 0x01020304;
  snes->dma->busy = 1;
  BufferSaveLoad buf;
  ASSERT_TRUE(dma_saveload(snes->dma, buf.info()));
  ASSERT_EQ(buf.data.size(), 222u);
  EXPECT_EQ(buf.data[208 + 2], 0x04);  // owedClocks after 2 reserved bytes
  EXPECT_EQ(buf.data[208 + 6], 1);

  // Older 216-byte layout, recognised by the PPU header right behind it.
  std::vector<uint8_t> old(216 + 8, 0);
  std::memcpy(old.data(), snes->dma->channel, 208);
  old[208] = 0x11;  // owedClocks low byte
  old[212] = 1;     // busy
  std::memcpy(&old[216], "PPU0", 4);
  uint32_t ppu_size = 66656;
  std::memcpy(&old[220], &ppu_size, 4);
  dma_reset(snes->dma);
  BufferSaveLoad in;
  in.data = old;
  in.rewind_for_load();
  ASSERT_TRUE(dma_saveload(snes->dma, in.info()));
  EXPECT_EQ(in.pos, 216u);
  EXPECT_EQ(snes->dma->channel[1].aAdr, 0xCAFE);
  EXPECT_EQ(snes->dma->owedClocks, 0x11u);
  EXPECT_EQ(snes->dma->busy, 1);
}

// A version-7 stream in the older layout: 216-byte DMA block (found by the
// PPU header behind it) and the 40-byte timing block.
TEST_F(Snap, LegacyLayoutLoads) {
  snes_saveload_set_version(7);
  snes->dma->channel[2].bAdr = 0x22;
  BufferSaveLoad buf;
  ASSERT_TRUE(snes_saveload(snes, buf.info()));
  const std::vector<uint8_t>& v = buf.data;
  size_t ppu = 0;
  for (size_t i = 0; i + 4 <= v.size(); i++)
    if (std::memcmp(&v[i], "PPU0", 4) == 0) { ppu = i; break; }
  ASSERT_GT(ppu, 222u);
  size_t dma = ppu - 222;
  size_t timing = v.size() - (0x20000 + 4 + 7) - 96;
  std::vector<uint8_t> old(v.begin(), v.begin() + long(dma) + 208);
  uint8_t tail[8] = {0x2A, 0, 0, 0, 1, 0, 0, 0};  // owedClocks 42, busy 1
  old.insert(old.end(), tail, tail + 8);
  old.insert(old.end(), v.begin() + long(ppu), v.begin() + long(timing));
  uint8_t t40[40] = {};
  t40[0] = 0x10; t40[1] = 0x02;  // hPos $210
  t40[2] = 0x64;                 // vPos 100
  t40[17] = 1;                   // vIrqEnabled
  t40[22] = 0x80;                // vTimer $80
  t40[26] = 7;                   // inVblank (non-zero = set)
  t40[28] = 0x20; t40[29] = 0x01;  // autoJoyBusy $120
  t40[32] = 0x34; t40[33] = 0x12;  // multiplyResult
  t40[36] = 0x78; t40[37] = 0x56;  // divideResult
  old.insert(old.end(), t40, t40 + 40);
  old.insert(old.end(), v.begin() + long(timing) + 96, v.end());

  snes->irqCount = 99;
  snes->multiplicand = 0x44;
  snes->hdmaBeamOff = 1;
  snes->dma->hdmaPendingInit = 0x80;
  snes->dma->channel[2].bAdr = 0;
  BufferSaveLoad in;
  in.data = old;
  in.rewind_for_load();
  ASSERT_TRUE(snes_saveload(snes, in.info()));
  EXPECT_FALSE(in.error);
  EXPECT_EQ(in.pos, old.size());
  EXPECT_EQ(snes->dma->channel[2].bAdr, 0x22);
  EXPECT_EQ(snes->dma->owedClocks, 42u);
  EXPECT_EQ(snes->dma->busy, 1);
  EXPECT_EQ(snes->dma->hdmaPendingInit, 0);
  EXPECT_EQ(snes->hPos, 0x210);
  EXPECT_EQ(snes->vPos, 100);
  EXPECT_EQ(snes->vIrqEnabled, 1);
  EXPECT_EQ(snes->vTimer, 0x80);
  EXPECT_EQ(snes->inVblank, 1);
  EXPECT_EQ(snes->autoJoyBusy, 0x120);
  EXPECT_EQ(snes->multiplyResult, 0x1234);
  EXPECT_EQ(snes->divideResult, 0x5678);
  EXPECT_EQ(snes->irqCount, 0u);       // bookkeeping zeroed
  EXPECT_EQ(snes->multiplicand, 0);    // not in the old block: loads as 0
  EXPECT_EQ(snes->hdmaBeamOff, 0);
}

// The DMA block keeps the byte order files hold: each channel's 26 bytes
// (the registers, then the transfer state), the pacing counter and the
// busy flag, every byte between them zero; the older 216-byte block lacks
// the two zero bytes after the channels. A block in that order loads and is
// written again as it was.
TEST_F(Snap, DmaBlockKeepsItsByteOrder) {
  struct Form {
    const char* name;
    size_t size, owed_at;
    bool (*pass)(Dma*, SaveLoadInfo*);
  } forms[] = {{"222-byte block", 222, 210, dma_saveload}, {"216-byte block", 216, 208, dma_saveload_legacy216}};
  Dma* d = snes->dma;
  uint64_t seed = 1;
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    using testkit::placed;
    std::vector<testkit::PlacedField> fs;
    for (size_t i = 0; i < 8; i++) {
      DmaChannel& ch = d->channel[i];
      const size_t at = 26 * i;
      fs.insert(fs.end(), {placed(at + 0, ch.bAdr),         placed(at + 2, ch.aAdr),
                           placed(at + 4, ch.aBank),        placed(at + 6, ch.size),
                           placed(at + 8, ch.indBank),      placed(at + 10, ch.tableAdr),
                           placed(at + 12, ch.repCount),    placed(at + 13, ch.spareReg),
                           placed(at + 14, ch.dmaActive, 1), placed(at + 15, ch.hdmaActive, 1),
                           placed(at + 16, ch.mode, 7),     placed(at + 17, ch.fixed, 1),
                           placed(at + 18, ch.decrement, 1), placed(at + 19, ch.indirect, 1),
                           placed(at + 20, ch.fromB, 1),    placed(at + 21, ch.dmapBit5, 1),
                           placed(at + 22, ch.doTransfer, 1), placed(at + 23, ch.terminated, 1),
                           placed(at + 24, ch.offIndex, 3)});
    }
    fs.push_back(placed(f.owed_at, d->owedClocks));
    fs.push_back(placed(f.owed_at + 4, d->busy, 1));
    const std::vector<uint8_t> want = testkit::fill_placed(fs, f.size, seed++);
    BufferSaveLoad out;
    ASSERT_TRUE(f.pass(d, out.info()));
    EXPECT_EQ(out.data, want);
    dma_reset(d);
    d->owedClocks = 0;
    d->busy = 0;
    BufferSaveLoad in;
    in.data = want;
    in.rewind_for_load();
    ASSERT_TRUE(f.pass(d, in.info()));
    EXPECT_EQ(in.pos, f.size);
    BufferSaveLoad again;
    ASSERT_TRUE(f.pass(d, again.info()));
    EXPECT_EQ(again.data, want) << "loaded and written again";
  }
}

TEST_F(Snap, LoadedIndexesAreMaskedBeforeUse) {
  BufferSaveLoad dbuf;
  dma_saveload(snes->dma, dbuf.info());
  dbuf.data[16] = 0xFF;  // channel 0's mode
  dbuf.data[17] = 7;     // its fixed flag
  dbuf.data[24] = 9;     // its unit index
  dbuf.rewind_for_load();
  ASSERT_TRUE(dma_saveload(snes->dma, dbuf.info()));
  EXPECT_EQ(snes->dma->channel[0].mode, 7);
  EXPECT_EQ(snes->dma->channel[0].offIndex, 1);
  EXPECT_EQ(snes->dma->channel[0].fixed, 1);

  BufferSaveLoad jbuf;
  joypad_saveload(jbuf.info(), 8);
  jbuf.data[7 + 0] = 0xFF;  // pads[0] = $xxFF -> 12 bits (after the serial lines' 7 bytes)
  jbuf.data[7 + 1] = 0xFF;
  jbuf.data[7 + 24] = 5;    // multitap flag
  jbuf.rewind_for_load();
  ASSERT_TRUE(joypad_saveload(jbuf.info(), 8));
  EXPECT_EQ(g_jp.pads[0], 0x0FFF);
  EXPECT_EQ(g_jp.multitap[0], 1);
}

TEST_F(Snap, ConsoleBlockWithImpossibleBeamFailsAndPortIsMasked) {
  BufferSaveLoad buf;
  ASSERT_TRUE(snes_saveload(snes, buf.info()));
  // Find the timing block: it follows the cartridge block, right before the
  // 128 KiB of work RAM, the port address and the serial/joypad bytes.
  size_t tail = 0x20000 + 4 + 7 + 58;
  size_t timing = buf.data.size() - tail - 96;
  size_t port = buf.data.size() - 4 - 7 - 58;
  uint32_t wild = 0xFFFFFFFF;
  std::memcpy(&buf.data[port], &wild, 4);
  buf.rewind_for_load();
  ASSERT_TRUE(snes_saveload(snes, buf.info()));
  EXPECT_EQ(snes->wramPortAddr, 0x1FFFFu);

  uint16_t h = 5000;
  std::memcpy(&buf.data[timing], &h, 2);
  buf.rewind_for_load();
  EXPECT_FALSE(snes_saveload(snes, buf.info()));
  EXPECT_LT(snes->hPos, kClocksPerLine);
}

TEST_F(Snap, ShortStreamFailsWithoutReadingPastIt) {
  BufferSaveLoad buf;
  ASSERT_TRUE(snes_saveload(snes, buf.info()));
  // Cut inside the work RAM: the load stops there, the RAM is untouched.
  buf.data.resize(buf.data.size() - 0x10000);
  g_ram[0x1234] = 0xAB;
  buf.rewind_for_load();
  EXPECT_FALSE(snes_saveload(snes, buf.info()));
  EXPECT_FALSE(buf.error);
  EXPECT_EQ(g_ram[0x1234], 0xAB);
  // A DMA block cut short fails on its own.
  BufferSaveLoad d;
  dma_saveload(snes->dma, d.info());
  d.data.resize(100);
  d.rewind_for_load();
  EXPECT_FALSE(dma_saveload(snes->dma, d.info()));
  EXPECT_EQ(d.pos, 0u);
}

}  // namespace
