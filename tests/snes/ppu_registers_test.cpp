// PPU ports: latches of the three memories, scroll and Mode 7 write pairs,
// counters, multiplier, status, reset and the snapshot block.
#include <gtest/gtest.h>

#include <cstring>

#include "snes/ppu/ppu.h"
#include "tests/kit/buffer_saveload.h"

namespace {

struct PpuRegs : ::testing::Test {
  Ppu* p = nullptr;
  void SetUp() override { p = ppu_init(); }
  void TearDown() override { ppu_free(p); }
  void w(uint8_t reg, uint8_t v) { ppu_write(p, reg, v); }
  uint8_t r(uint8_t reg) { return ppu_read(p, reg); }
};

TEST_F(PpuRegs, InitAndResetStateKeepsOutputBinding) {
  EXPECT_EQ(p->vramStep, 1);
  EXPECT_EQ(p->spriteHistoryLine, -1);
  static uint8_t fb[16];
  PpuBeginDrawing(p, fb, 1024, 8);
  w(0x21, 5);
  w(0x22, 0x34);
  w(0x22, 0x12);
  w(0x15, 0x01);
  p->m7HdPixels = reinterpret_cast<uint32_t*>(fb);
  p->m7HdScale = 2;
  ppu_reset(p);
  EXPECT_EQ(p->cgram[5], 0);
  EXPECT_EQ(p->cgramAddr, 0);
  EXPECT_EQ(p->vramStep, 1);
  EXPECT_EQ(p->spriteHistoryLine, -1);
  EXPECT_EQ(p->pixels, fb);
  EXPECT_EQ(p->pitch, 1024u);
  EXPECT_EQ(p->renderFlags, 8u);
  EXPECT_EQ(p->m7HdScale, 2);
}

TEST_F(PpuRegs, ScrollAndMode7WritePairs) {
  w(0x0D, 0x34);
  w(0x0D, 0x12);
  EXPECT_EQ(p->hScroll[0], 0x234);
  EXPECT_EQ(p->m7hofs, 0x1234);
  // BGnHOFS keeps the fine bits of the previous HOFS byte and bits 3-7 of the
  // previous scroll byte of any kind.
  w(0x12, 0xAF);           // BG3VOFS: scrollPrev = $AF
  w(0x11, 0x03);           // BG3HOFS: (3 << 8) | ($AF & $F8) | ($12 & 7)
  EXPECT_EQ(p->hScroll[2], 0x3AA);
  w(0x10, 0x02);           // BG2VOFS: (2 << 8) | $03
  EXPECT_EQ(p->vScroll[1], 0x203);
  // Mode 7 registers share one latch.
  w(0x1B, 0x00);
  w(0x1B, 0x01);
  EXPECT_EQ(p->m7matrix[0], 0x0100);
  w(0x1F, 0xFF);
  w(0x1F, 0xFF);
  EXPECT_EQ(p->m7x, 0x1FFF);
  w(0x20, 0x05);
  EXPECT_EQ(p->m7y, 0x05FF);
}

TEST_F(PpuRegs, VramPortsStepRemapAndPrefetch) {
  w(0x15, 0x80);
  w(0x16, 0x00);
  w(0x17, 0x10);
  w(0x18, 0x34);
  EXPECT_EQ(p->vramAddr, 0x1000);
  w(0x19, 0x12);
  EXPECT_EQ(p->vram[0x1000], 0x1234);
  EXPECT_EQ(p->vramAddr, 0x1001);

  w(0x15, 0x00);
  w(0x18, 0x55);
  EXPECT_EQ(p->vramAddr, 0x1002);
  w(0x15, 0x01);
  w(0x18, 0x66);
  EXPECT_EQ(p->vramAddr, 0x1022);
  w(0x15, 0x03);
  w(0x18, 0x66);
  EXPECT_EQ(p->vramAddr, 0x10A2);

  // Remap mode 1: address $0001 reaches word $0008.
  w(0x15, 0x84);
  w(0x16, 0x01);
  w(0x17, 0x00);
  EXPECT_EQ(ppu_translateVramAddr(p), 0x0008);
  w(0x18, 0xCD);
  w(0x19, 0xAB);
  EXPECT_EQ(p->vram[0x0008], 0xABCD);
  // The address register itself wraps into 15 bits.
  w(0x15, 0x80);
  w(0x16, 0xFF);
  w(0x17, 0xFF);
  w(0x18, 0x77);
  EXPECT_EQ(p->vram[0x7FFF] & 0xFF, 0x77);

  // A read right after setting the address gives the prefetched word.
  p->vram[0x0200] = 0xBEEF;
  p->vram[0x0201] = 0xCAFE;
  w(0x15, 0x80);
  w(0x16, 0x00);
  w(0x17, 0x02);
  EXPECT_EQ(r(0x39), 0xEF);
  EXPECT_EQ(r(0x3A), 0xBE);
  EXPECT_EQ(p->vramAddr, 0x0201);
  // The refill takes the word at the address before it steps, so the
  // following pair repeats it and the next one reaches $0201.
  EXPECT_EQ(r(0x39), 0xEF);
  EXPECT_EQ(r(0x3A), 0xBE);
  EXPECT_EQ(r(0x39), 0xFE);
  EXPECT_EQ(r(0x3A), 0xCA);
}

TEST_F(PpuRegs, CgramPairs) {
  w(0x21, 0x10);
  w(0x22, 0x11);
  w(0x22, 0xF2);
  w(0x22, 0x33);
  EXPECT_EQ(p->cgram[0x10], 0xF211);  // all 16 bits as written
  EXPECT_EQ(p->cgram[0x11], 0);
  EXPECT_EQ(p->cgramSecondWrite, 1);
  w(0x21, 0x10);
  EXPECT_EQ(r(0x3B), 0x11);
  EXPECT_EQ(r(0x3B), 0x72);  // bits 8-14
  EXPECT_EQ(p->cgramAddr, 0x11);
}

TEST_F(PpuRegs, OamLowAndHighTables) {
  w(0x02, 0x7F);
  w(0x03, 0x00);
  w(0x04, 0x11);
  EXPECT_EQ(p->oam[0x7F], 0);
  w(0x04, 0x22);
  EXPECT_EQ(p->oam[0x7F], 0x2211);
  EXPECT_EQ(p->oamAddr, 0x80);

  // High table: OAMADDL $0F with OAMADDH bit 0 addresses byte 30.
  w(0x02, 0x0F);
  w(0x03, 0x01);
  w(0x04, 0xAA);
  w(0x04, 0xBB);
  EXPECT_EQ(p->highOam[30], 0xAA);
  EXPECT_EQ(p->highOam[31], 0xBB);

  // The last low-table word wraps into the high table.
  w(0x02, 0xFF);
  w(0x03, 0x00);
  w(0x04, 1);
  w(0x04, 2);
  EXPECT_EQ(p->oam[0xFF], 0x0201);
  EXPECT_EQ(p->oamAddr, 0);
  EXPECT_EQ(p->oamInHigh, 1);

  // Reads step the same way.
  w(0x02, 0x7F);
  w(0x03, 0x00);
  EXPECT_EQ(r(0x38), 0x11);
  EXPECT_EQ(r(0x38), 0x22);
  EXPECT_EQ(p->oamAddr, 0x80);
  w(0x02, 0x0F);
  w(0x03, 0x01);
  EXPECT_EQ(r(0x38), 0xAA);
  EXPECT_EQ(r(0x38), 0xBB);
}

TEST_F(PpuRegs, VblankReloadsOamAddressUnlessForcedBlank) {
  w(0x02, 0x20);
  w(0x03, 0x01);
  w(0x04, 1);
  w(0x04, 2);
  w(0x33, 0x05);
  w(0x00, 0x0F);
  ppu_checkOverscan(p);
  ppu_handleVblank(p);
  EXPECT_EQ(p->oamAddr, 0x20);
  EXPECT_EQ(p->oamInHigh, 1);
  EXPECT_EQ(p->overscan, 1);
  EXPECT_EQ(p->interlace, 1);
  w(0x04, 1);
  w(0x00, 0x80);
  ppu_handleVblank(p);
  EXPECT_EQ(p->oamSecondWrite, 1);
}

TEST_F(PpuRegs, CountersLatchAndStatus) {
  ppu_latchHV(p, 4 * 0x123, 0x105);
  EXPECT_EQ(r(0x3C), 0x23);
  EXPECT_EQ(r(0x3C), 0x01);
  EXPECT_EQ(r(0x3D), 0x05);
  EXPECT_EQ(r(0x3D), 0x01);
  EXPECT_EQ(r(0x3F) & 0x40, 0x40);
  EXPECT_EQ(r(0x3F) & 0x40, 0x00);
  EXPECT_EQ(r(0x3F) & 0x0F, 3);
  EXPECT_EQ(r(0x3E), 1);
  p->timeOver = 1;
  p->rangeOver = 1;
  EXPECT_EQ(r(0x3E), 0xC1);

  static uint16_t h = 40, v = 7;
  ppu_setBeamSource([](uint16_t* hh, uint16_t* vv) { *hh = h; *vv = v; });
  EXPECT_EQ(r(0x37), 0);
  ppu_setBeamSource(nullptr);
  EXPECT_EQ(p->hCount, 10);
  EXPECT_EQ(p->vCount, 7);
  EXPECT_EQ(p->countersLatched, 1);
}

TEST_F(PpuRegs, MultiplierAndColdata) {
  w(0x1B, 0x00);
  w(0x1B, 0x01);  // A = $0100
  w(0x1C, 0x00);
  w(0x1C, 0xFF);  // B high byte $FF = -1
  EXPECT_EQ(r(0x34), 0x00);
  EXPECT_EQ(r(0x35), 0xFF);
  EXPECT_EQ(r(0x36), 0xFF);
  w(0x1B, 0x34);
  w(0x1B, 0x12);
  w(0x1C, 0x00);
  w(0x1C, 0x03);
  EXPECT_EQ(r(0x34) | r(0x35) << 8 | r(0x36) << 16, 0x1234 * 3);

  w(0x32, 0xE0 | 7);
  EXPECT_EQ(p->fixedColor, 7 | 7 << 5 | 7 << 10);
  w(0x32, 0x40 | 31);
  w(0x32, 0x80 | 1);
  EXPECT_EQ(p->fixedColor, 7 | 31 << 5 | 1 << 10);
  // Each pick of fields from white: the picked ones take the intensity.
  const struct {
    uint8_t v;
    uint16_t want;
  } picks[] = {
      {0x1F, 0x7FFF},  // none picked
      {0x23, 0x7FE3},  // red
      {0x69, 0x7D29},  // red and green
      {0xA5, 0x17E5},  // red and blue
      {0xC2, 0x085F},  // green and blue
  };
  for (const auto& c : picks) {
    p->fixedColor = 0x7FFF;
    w(0x32, c.v);
    EXPECT_EQ(p->fixedColor, c.want) << int(c.v);
  }
  EXPECT_EQ(r(0x05), 0);  // write-only ports read 0
}

TEST_F(PpuRegs, SnapshotRoundTripAndChecks) {
  w(0x05, 0x09);
  w(0x0D, 0x34);
  w(0x0D, 0x12);
  w(0x2C, 0x13);
  p->vram[0x7FFF] = 0x4321;
  p->cgram[255] = 0x7FFF;
  p->oam[3] = 0x55AA;
  p->highOam[31] = 0x99;
  testkit::BufferSaveLoad buf;
  ASSERT_TRUE(ppu_saveload(p, buf.info()));
  ASSERT_EQ(buf.data.size(), 8u + 66656u);
  EXPECT_EQ(std::memcmp(buf.data.data(), "PPU0", 4), 0);
  EXPECT_EQ(buf.data[4] | buf.data[5] << 8 | buf.data[6] << 16, 66656);

  Ppu* q = ppu_init();
  buf.rewind_for_load();
  ASSERT_TRUE(ppu_saveload(q, buf.info()));
  EXPECT_EQ(std::memcmp(q, p, 64), 0);
  EXPECT_EQ(q->vram[0x7FFF], 0x4321);
  EXPECT_EQ(q->cgram[255], 0x7FFF);
  EXPECT_EQ(q->oam[3], 0x55AA);
  EXPECT_EQ(q->highOam[31], 0x99);
  EXPECT_EQ(buf.pos, buf.data.size());

  // Out-of-range values in a block are masked on load.
  testkit::BufferSaveLoad bad = buf;
  bad.data[8 + 14] = 0xFF;
  bad.data[8 + 15] = 0xFF;  // BG1 horizontal scroll
  bad.data[8 + 47] = 0xFF;  // fixed colour high byte
  bad.rewind_for_load();
  ASSERT_TRUE(ppu_saveload(q, bad.info()));
  EXPECT_EQ(q->hScroll[0], 0x3FF);
  EXPECT_EQ(q->fixedColor & 0x8000, 0);

  // A wrong tag, a wrong size or a short block fails and changes nothing.
  ppu_reset(q);
  for (int kase = 0; kase < 3; kase++) {
    testkit::BufferSaveLoad b2 = buf;
    if (kase == 0) b2.data[3] = '1';
    if (kase == 1) b2.data[4] ^= 1;
    if (kase == 2) b2.data.resize(b2.data.size() - 1);
    b2.rewind_for_load();
    EXPECT_FALSE(ppu_saveload(q, b2.info())) << kase;
    EXPECT_EQ(q->vram[0x7FFF], 0) << kase;
    EXPECT_EQ(q->tm, 0) << kase;
  }
  ppu_free(q);
}

TEST_F(PpuRegs, RollbackResidue) {
  w(0x02, 0x12);
  w(0x03, 0x01);
  w(0x04, 0x44);
  p->oamBuffer = 0x44;
  p->spriteHistoryLine = 77;
  p->spritePrevX[127] = -5;
  p->spritePrevWord[0] = 0xDEADBEEF;
  p->spriteStability[127] = 3;
  uint8_t res[kPpuResidueSize];
  ppu_rb_residue_get(p, res);
  EXPECT_EQ(res[0], 0x12);
  EXPECT_EQ(res[1], 1);
  EXPECT_EQ(res[2], 1);
  EXPECT_EQ(res[3], 0x44);
  Ppu* q = ppu_init();
  res[1] = 7;  // any non-zero flag becomes 1
  ppu_rb_residue_set(q, res);
  EXPECT_EQ(q->oamAddr, 0x12);
  EXPECT_EQ(q->oamInHigh, 1);
  EXPECT_EQ(q->spriteHistoryLine, 77);
  EXPECT_EQ(q->spritePrevX[127], -5);
  EXPECT_EQ(q->spritePrevWord[0], 0xDEADBEEFu);
  EXPECT_EQ(q->spriteStability[127], 3);
  ppu_rb_residue_set(q, nullptr);
  ppu_rb_residue_get(nullptr, res);
  ppu_free(q);
}

}  // namespace
