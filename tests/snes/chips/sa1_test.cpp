// SA-1: the S-CPU interface, the memory controller, the units behind the
// registers, clocking, and a program pair run on the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "runtime/bus/cpu_bus.h"
#include "cpu/interp816.h"
#include "snes/chips/sa1.h"
#include "tests/kit/buffer_saveload.h"
#include "tests/kit/placed_fields.h"
#include "tests/kit/temp_dir.h"
#include "tests/snes/console_fixture.h"
#include "tests/snes/chips/chip_test_util.h"

namespace {

// Drives the SA-1 model from both of its sides and compares registers, memory and clock with
// worked values. The fixture tests build a chip over patterned ROM and zeroed BW-RAM, write as the
// S-CPU through sa1_cpu_write or as the SA-1 through reg and sa1_bus_write, then read back over
// the bus or straight from the record. make has to run before anything touches s. The remaining
// tests use no fixture: one checks the arguments of the observer call, the other boots a test
// program on a whole console and inspects the work RAM it leaves.
class Sa1Chip : public ::testing::Test {
 protected:
  void make(uint32_t rom_size, uint32_t ram_size) {
    rom.assign(rom_size, 0);
    // Folding the upper offset bytes into the low one makes banks differ at equal low offsets:
    // $000000 holds $00, $200000 holds $20, and $012345 holds $45 ^ $23 ^ $01 = $67. A read from a
    // wrongly mapped bank therefore shows up.
    for (uint32_t i = 0; i < rom_size; i++) rom[i] = uint8_t(i ^ (i >> 8) ^ (i >> 16));
    ram.assign(ram_size, 0);
    // The chip works on these buffers directly, so neither vector may be resized while s is in
    // use. A size of 0 passes a null BW-RAM pointer.
    s = sa1_create(rom.data(), rom_size, ram_size ? ram.data() : nullptr, ram_size);
    ASSERT_NE(s, nullptr);
  }
  void TearDown() override { sa1_destroy(s); }
  // SA-1 side register write.
  void reg(uint16_t a, uint8_t v) { sa1_bus_write(s, a, v); }
  uint8_t rom_at(uint32_t off) { return rom[off % rom.size()]; }
  std::vector<uint8_t> rom, ram;
  Sa1* s = nullptr;
};

TEST_F(Sa1Chip, ResetReleaseStartsAtTheResetVector) {
  make(0x100000, 0x2000);
  EXPECT_EQ(s->r.resb, 1);
  sa1_cpu_write(s, 0, 0x2203, 0x34);
  sa1_cpu_write(s, 0, 0x2204, 0x92);
  // A nonzero bank beforehand makes its clearing on release visible; the vector supplies only the
  // 16-bit PC.
  s->cpu->pb = 0x55;
  sa1_cpu_write(s, 0, 0x2200, 0x20);
  EXPECT_EQ(s->r.resb, 1) << "still held";
  sa1_cpu_write(s, 0, 0x2200, 0x00);
  EXPECT_EQ(s->r.resb, 0);
  EXPECT_EQ(s->cpu->pc, 0x9234);
  EXPECT_EQ(s->cpu->pb, 0);
  // Held in reset, only time passes.
  sa1_cpu_write(s, 0, 0x2200, 0x20);
  sa1_sync(s, 1001);
  // The sync target is an absolute master clock that the chip may step past, so this is a lower
  // bound.
  EXPECT_GE(sa1_master_clock(s), 1001u);
  EXPECT_EQ(sa1_instructions_executed(s), 0u);
}

TEST_F(Sa1Chip, MemoryControllerAndVectorSubstitution) {
  make(0x400000, 0x2000);
  EXPECT_EQ(sa1_cpu_read(s, 0x00, 0x8000, 0), rom_at(0));
  EXPECT_EQ(sa1_cpu_read(s, 0x80, 0x8000, 0), rom_at(0x200000));
  EXPECT_EQ(sa1_cpu_read(s, 0xC1, 0x2345, 0), rom_at(0x012345));
  // The low bits choose a 1 MiB block and bit 7 makes the $8000 window follow it too: block 3
  // gives 3 x $100000 = $300000, and bank $C1 lies $10000 above that.
  sa1_cpu_write(s, 0, 0x2220, 0x83);
  EXPECT_EQ(sa1_cpu_read(s, 0x00, 0x8000, 0), rom_at(0x300000));
  EXPECT_EQ(sa1_cpu_read(s, 0xC1, 0x0000, 0), rom_at(0x310000));
  sa1_cpu_write(s, 0, 0x2223, 0x01);
  EXPECT_EQ(sa1_cpu_read(s, 0xF0, 0x0000, 0), rom_at(0x100000));
  // NVSW: the S-CPU's NMI vector comes from SNV.
  reg(0x220C, 0x34);
  reg(0x220D, 0x12);
  reg(0x2209, 0x10);
  EXPECT_EQ(sa1_cpu_read(s, 0x00, 0xFFEA, 0), 0x34);
  EXPECT_EQ(sa1_cpu_read(s, 0x00, 0xFFEB, 0), 0x12);
  // A substituted vector byte comes from a register, so there is no ROM byte to point at and the
  // caller has to use the read path. $FFEE is not substituted and resolves to $300000 + ($FFEE -
  // $8000) = $307FEE.
  EXPECT_EQ(sa1_cpu_memory_ptr(s, 0x00, 0xFFEA), nullptr);
  EXPECT_EQ(sa1_cpu_memory_ptr(s, 0x00, 0xFFEE), rom.data() + 0x307FEE) << "IVSW clear";
  EXPECT_EQ(sa1_cpu_memory_ptr(s, 0x00, 0x2300), nullptr);
  EXPECT_EQ(sa1_cpu_read(s, 0x00, 0x2300, 0) & 0x10, 0x10);
  EXPECT_EQ(sa1_cpu_read(s, 0x00, 0x2301, 0x5A), 0x5A) << "open bus";
}

TEST_F(Sa1Chip, BwramProtectionAndWindows) {
  make(0x100000, 0x10000);
  sa1_cpu_write(s, 0x00, 0x6005, 0x77);
  EXPECT_EQ(ram[5], 0) << "BWPA 15 protects everything";
  sa1_cpu_write(s, 0x00, 0x2226, 0x80);
  sa1_cpu_write(s, 0x00, 0x6005, 0x77);
  EXPECT_EQ(ram[5], 0x77);
  // With the write enable cleared, the protected size counts again: $0100 is the first byte
  // outside the 256 and $00FF the last one inside.
  sa1_cpu_write(s, 0x00, 0x2226, 0x00);
  sa1_cpu_write(s, 0x00, 0x2228, 0x00);  // 256 bytes protected
  sa1_cpu_write(s, 0x41, 0x0100, 0x66);
  EXPECT_EQ(ram[0x0100], 0x66) << "bank $41 wraps a 64 KiB BW-RAM";
  sa1_cpu_write(s, 0x40, 0x00FF, 0x66);
  EXPECT_EQ(ram[0xFF], 0);
  // Blocks are 8 KiB, so block 2 starts at 2 x $2000 = $4000 and $6100 reaches ram[0x4100].
  sa1_cpu_write(s, 0x00, 0x2224, 0x02);  // S-CPU window block 2
  EXPECT_EQ(sa1_cpu_read(s, 0x00, 0x6100, 0), 0x00);
  ram[0x4100] = 0x99;
  EXPECT_EQ(sa1_cpu_read(s, 0x00, 0x6100, 0), 0x99);
  EXPECT_EQ(*sa1_cpu_memory_ptr(s, 0x00, 0x6100), 0x99);
  // I-RAM write protection per page from the S-CPU side.
  sa1_cpu_write(s, 0x00, 0x3100, 0x12);
  EXPECT_EQ(s->iram[0x100], 0);
  // Bit 1 opens page 1, which holds $3100; the identical write before this one was dropped.
  sa1_cpu_write(s, 0x00, 0x2229, 0x02);
  sa1_cpu_write(s, 0x00, 0x3100, 0x12);
  EXPECT_EQ(sa1_cpu_read(s, 0x00, 0x3100, 0), 0x12);
  // The 4-bit bitmap view: pixel 1 is the high nibble of byte 0.
  reg(0x2227, 0x80);
  ram[0] = 0xAB;
  // Only the low four bits of the value are stored: the 2 replaces the A of $AB, while the B,
  // pixel 0, stays.
  sa1_bus_write(s, 0x600001, 0x12);
  EXPECT_EQ(ram[0], 0x2B);
  EXPECT_EQ(sa1_bus_read(s, 0x600000), 0x0B);
  reg(0x223F, 0x80);  // 2-bit pixels
  // Four pixels now share a byte, lowest bits first: $2B is 00 10 10 11, so pixel 3 is 0 and pixel
  // 1 is 2.
  EXPECT_EQ(sa1_bus_read(s, 0x600003), 0x0);
  EXPECT_EQ(sa1_bus_read(s, 0x600001), 0x2);
}

TEST_F(Sa1Chip, ArithmeticUnit) {
  make(0x100000, 0);
  struct Case {
    uint8_t mode;
    int16_t ma, mb;
    // For a division the low 16 bits hold the quotient and the next 16 the remainder, as in -7 = 2
    // x -4 + 1; a zero divisor gives 0. A product fills 32 bits and leaves the fifth byte clear,
    // while a cumulative sum extends its sign over all 40 bits.
    uint64_t mr;
    uint8_t overflow;
  };
  const Case cases[] = {
      {0x01, -7, 2, 0x0001FFFC, 0},        // remainder 1, quotient -4
      {0x01, 100, 7, (2u << 16) | 14, 0},
      {0x01, 5, 0, 0, 0},
      {0x00, -1, 1, 0xFFFFFFFF, 0},
      {0x00, 300, -300, uint32_t(-90000), 0},
      {0x02, -1, 1, 0xFFFFFFFFFFull, 1},  // cumulative sum onto 0
  };
  for (const Case& c : cases) {
    reg(0x2250, c.mode);
    reg(0x2251, uint8_t(c.ma));
    reg(0x2252, uint8_t(uint16_t(c.ma) >> 8));
    reg(0x2253, uint8_t(c.mb));
    // The high byte of the second operand goes last, since that write starts the operation.
    reg(0x2254, uint8_t(uint16_t(c.mb) >> 8));
    uint64_t mr = 0;
    for (int i = 0; i < 5; i++) mr |= uint64_t(sa1_bus_read(s, 0x2306 + i)) << (8 * i);
    EXPECT_EQ(mr, c.mr) << int(c.mode) << " " << c.ma << " " << c.mb;
    EXPECT_EQ(sa1_bus_read(s, 0x230B) >> 7, c.overflow);
  }
  // Cumulative sums add up.
  reg(0x2250, 0x02);
  // The mode write above has cleared the -1 left by the last table case; without that, three sums
  // of 200 would end at 599 instead of 600.
  for (int i = 0; i < 3; i++) {
    reg(0x2251, 10);
    reg(0x2252, 0);
    reg(0x2253, 20);
    reg(0x2254, 0);
  }
  EXPECT_EQ(s->r.mr, 600u);
}

TEST_F(Sa1Chip, VariableLengthReads) {
  make(0x100000, 0);
  const uint32_t a = 0x008123;  // ROM offset $0123
  reg(0x2258, 0x84);            // automatic, 4 bits per step
  reg(0x2259, uint8_t(a));
  reg(0x225A, uint8_t(a >> 8));
  reg(0x225B, uint8_t(a >> 16));
  const uint32_t w = rom_at(0x123) | (rom_at(0x124) << 8) | (rom_at(0x125) << 16);
  EXPECT_EQ(sa1_bus_read(s, 0x230C), uint8_t(w));
  // Reading the low byte leaves the position alone, while reading the high byte advances it by
  // four bits. The second high read therefore returns bits 12-19 of w, and the step after it
  // completes a byte, which moves the address on by one and brings the bit position back to 0.
  EXPECT_EQ(sa1_bus_read(s, 0x230D), uint8_t(w >> 8));
  EXPECT_EQ(s->r.vl_bit, 4);
  EXPECT_EQ(sa1_bus_read(s, 0x230D), uint8_t(w >> 12));
  EXPECT_EQ(s->r.vl_address, a + 1);
  EXPECT_EQ(s->r.vl_bit, 0);
  reg(0x2258, 0x03);  // manual: advance three bits now
  EXPECT_EQ(s->r.vl_bit, 3);
}

TEST_F(Sa1Chip, DmaAndConversions) {
  make(0x100000, 0x10000);
  reg(0x2227, 0x80);
  // ROM -> BW-RAM, length 0 = 65,536 bytes.
  reg(0x2230, 0x84);
  reg(0x2232, 0x00), reg(0x2233, 0x00), reg(0x2234, 0xC0);  // $C0:0000
  reg(0x2235, 0), reg(0x2236, 0);
  reg(0x2237, 0);  // starts the transfer
  EXPECT_EQ(std::vector<uint8_t>(ram.begin(), ram.end()), std::vector<uint8_t>(rom.begin(), rom.begin() + 0x10000));
  EXPECT_EQ(s->r.dma_flag, 1);
  EXPECT_EQ(s->r.dma_length, 0);
  // Type 2, 2 bits per pixel: rows 0-7 fill the first 16-byte character.
  reg(0x2230, 0xA0);
  reg(0x2231, 0x02);
  reg(0x2235, 0x00);
  reg(0x2236, 0x01);  // DDA $0100
  // Each row has one nonzero pixel, on the diagonal. The same eight registers serve the next row,
  // so a row has to be converted as soon as its eighth pixel is written. Row 3 has pixel 3 = 1 and
  // gives $10 at $0106; row 11 has pixel 3 = 2 and gives $10 at $0117.
  for (int row = 0; row < 16; row++) {
    const uint16_t base = (row & 8) ? 0x2248 : 0x2240;
    for (int k = 0; k < 8; k++) reg(uint16_t(base + k), uint8_t(k == row % 8 ? (row < 8 ? 1 : 2) : 0));
  }
  for (int row = 0; row < 8; row++) {
    EXPECT_EQ(s->iram[0x100 + 2 * row], 0x80 >> row) << "plane 0 of row " << row;
    EXPECT_EQ(s->iram[0x101 + 2 * row], 0);
    EXPECT_EQ(s->iram[0x110 + 2 * row], 0);
    EXPECT_EQ(s->iram[0x111 + 2 * row], 0x80 >> row) << "plane 1 of the second character";
  }
  // Type 1, 4 bits per pixel, 1 character per line: the S-CPU reading the
  // character at SDA gets its planar form.
  for (int i = 0; i < 32; i++) ram[0x1000 + i] = uint8_t(i % 4 == 0 ? 0x21 : 0);  // pixels 1, 2
  reg(0x2230, 0xB0);
  sa1_cpu_write(s, 0, 0x2231, 0x01);
  sa1_cpu_write(s, 0, 0x2232, 0x00);
  sa1_cpu_write(s, 0, 0x2233, 0x10);
  sa1_cpu_write(s, 0, 0x2234, 0x00);
  sa1_cpu_write(s, 0, 0x2235, 0x00);
  sa1_cpu_write(s, 0, 0x2236, 0x02);  // DDA $0200: conversion armed
  EXPECT_EQ(s->cc1_active, 1);
  EXPECT_EQ(s->r.scdma_flag, 1);
  sa1_cpu_write(s, 0, 0x2224, 0x00);
  std::vector<uint8_t> got;
  // Each 4-byte source row begins with $21, low nibble first. With window block 0, SDA $1000
  // appears at $7000. Planes 0 and 1 alternate in the first 16 bytes, and planes 2 and 3 take the
  // other 16.
  for (int i = 0; i < 32; i++) got.push_back(sa1_cpu_read(s, 0x00, uint16_t(0x7000 + i), 0));
  // Pixel 0 = 1 (plane 0), pixel 1 = 2 (plane 1) in each row.
  for (int row = 0; row < 8; row++) {
    EXPECT_EQ(got[2 * row], 0x80) << row;
    EXPECT_EQ(got[2 * row + 1], 0x40) << row;
    EXPECT_EQ(got[16 + 2 * row], 0) << row;
  }
}

TEST_F(Sa1Chip, WithoutBwramConversionsAndDmaSeeOpenBus) {
  make(0x100000, 0);
  s->open_bus = 0x5A;
  // The S-CPU gets back the value it passed in, not the SA-1's own open bus byte.
  EXPECT_EQ(sa1_cpu_read(s, 0x00, 0x6000, 0x33), 0x33);
  sa1_cpu_write(s, 0x00, 0x2226, 0x80);
  sa1_cpu_write(s, 0x00, 0x6000, 0x11);  // dropped, no crash
  // BW-RAM -> I-RAM DMA reads the open bus.
  reg(0x2230, 0x81);
  reg(0x2238, 4);
  reg(0x2239, 0);
  s->open_bus = 0x5A;
  reg(0x2235, 0x00);
  // A marker, so that a transfer which writes nothing is noticed.
  s->iram[0] = 0x77;
  sa1_bus_write(s, 0x2236, 0x08);  // I-RAM $0800 & $7FF = 0
  EXPECT_EQ(s->iram[0], 0x08) << "the register write itself is the last bus byte";
  // ROM -> BW-RAM drops its writes.
  reg(0x220B, 0x20);
  reg(0x2230, 0x84);
  reg(0x2238, 4);
  reg(0x2237, 0x00);
  // The $220B write cleared the flag of the previous transfer, so this shows that a transfer still
  // completes when its writes are dropped.
  EXPECT_EQ(s->r.dma_flag, 1);
  // Type 1 conversion reads the open bus for every row.
  reg(0x2230, 0xB0);
  sa1_cpu_write(s, 0, 0x2231, 0x02);
  sa1_cpu_write(s, 0, 0x2236, 0x00);
  ASSERT_EQ(s->cc1_active, 1);
  // The character is converted when its first byte is read, so the bus value has to be in place
  // before that read; changing it afterwards does not alter byte 1.
  s->open_bus = 0xFF;
  EXPECT_EQ(sa1_cpu_read(s, 0x00, 0x6000, 0xFF), 0xFF) << "every pixel 3: both planes set";
  s->open_bus = 0x00;
  EXPECT_EQ(sa1_cpu_read(s, 0x00, 0x6001, 0xFF), 0xFF) << "the converted character, not the bus";
  EXPECT_EQ(sa1_cpu_memory_ptr(s, 0x00, 0x6000), nullptr);
}

TEST_F(Sa1Chip, TimerMatchesAndClocking) {
  make(0x100000, 0x2000);
  // Program: LDA $10 with D = $6000 (three cycles, one BW-RAM access).
  rom[0x0000] = 0xA5;
  rom[0x0001] = 0x10;
  rom[0x0002] = 0x80;  // BRA -2 ... loops back onto the LDA
  // The displacement $FC is -4, counted from $8004 after the branch, so the jump lands on $8000.
  rom[0x0003] = 0xFC;
  sa1_cpu_write(s, 0, 0x2203, 0x00);
  sa1_cpu_write(s, 0, 0x2204, 0x80);
  sa1_cpu_write(s, 0, 0x2200, 0x00);
  s->cpu->dp = 0x6000;
  s->cpu_bus_address = 0x7E0000;  // the S-CPU is not in ROM: no ROM waits
  const uint64_t c0 = s->clock;
  // A target one clock ahead still runs a whole instruction, so the overshoot reveals its full
  // cost.
  sa1_sync(s, c0 + 1);
  EXPECT_EQ(s->clock - c0, 8u) << "(3 cycles + 1 wait) x 2";
  // H match: HCNT = 10 raises the flag at h_count = 40.
  reg(0x2211, 0);
  reg(0x2212, 10);
  reg(0x2213, 0);
  reg(0x2210, 0x01);
  // HCNT counts in units of four clocks, hence 10 x 4 = 40. The $2211 write restarted the beam at
  // 0. The flag is looked at only between syncs, so the beam may already be past the match, and
  // the limit of 100 clocks ends the loop if no match comes.
  const uint64_t c1 = s->clock;
  while (!s->r.timer_flag && s->clock < c1 + 100) sa1_sync(s, s->clock + 1);
  EXPECT_TRUE(s->r.timer_flag);
  EXPECT_GE(s->h_count, 40u);
  EXPECT_LE(s->h_count, 40u + 16);
  // Latched position through $2302.
  reg(0x2211, 0);
  // The read itself copies the beam into the latches, and right after a restart that position is
  // 0.
  sa1_bus_read(s, 0x2302);
  EXPECT_EQ(s->r.latch_h, 0);
}

TEST_F(Sa1Chip, IrqTakesTheCivVector) {
  make(0x100000, 0x2000);
  rom[0x0000] = 0x18;  // CLC
  rom[0x0001] = 0xFB;  // XCE: native
  rom[0x0002] = 0x58;  // CLI
  rom[0x0003] = 0xCB;  // WAI
  // A branch to itself: if the IRQ did not enter the handler, the CPU would spin here and not
  // reach the STP.
  rom[0x0004] = 0x80;
  rom[0x0005] = 0xFE;
  rom[0x1000] = 0xDB;  // STP at $9000
  sa1_cpu_write(s, 0, 0x2203, 0x00);
  sa1_cpu_write(s, 0, 0x2204, 0x80);
  sa1_cpu_write(s, 0, 0x2207, 0x00);
  sa1_cpu_write(s, 0, 0x2208, 0x90);
  sa1_cpu_write(s, 0, 0x2200, 0x00);
  // The program's CLI and this enable are both needed before the $2200 request can enter the
  // handler.
  reg(0x220A, 0x80);
  sa1_sync(s, s->clock + 200);
  EXPECT_TRUE(s->cpu->waiting);
  sa1_cpu_write(s, 0, 0x2200, 0x80);  // IRQ to the SA-1
  sa1_sync(s, s->clock + 200);
  EXPECT_TRUE(s->cpu->stopped) << "the handler at CIV ran";
  // PC has moved past the one-byte STP at $9000.
  EXPECT_EQ(s->cpu->pc, 0x9001);
}

TEST_F(Sa1Chip, SnapshotRoundTrip) {
  make(0x100000, 0x2000);
  reg(0x2251, 0x34);
  s->iram[7] = 9;
  s->clock = 12345;
  testkit::BufferSaveLoad buf;
  sa1_saveload(s, buf.info());
  // The sum is 2,238 bytes: 28 for the CPU, then the registers, I-RAM and the trailing fields. ROM
  // and BW-RAM are not included, so the chip that loads the snapshot has to be given their buffers
  // separately.
  EXPECT_EQ(buf.data.size(), 28u + 128 + 2048 + 8 + 8 + 4 + 2 + 4 + 4 + 4);
  Sa1* t = sa1_create(rom.data(), uint32_t(rom.size()), ram.data(), uint32_t(ram.size()));
  buf.rewind_for_load();
  sa1_saveload(t, buf.info());
  ASSERT_FALSE(buf.error);
  EXPECT_EQ(t->r.ma, 0x34);
  EXPECT_EQ(t->iram[7], 9);
  EXPECT_EQ(t->clock, 12345u);
  sa1_destroy(t);
}

// The chip's block after its CPU's keeps the byte order files hold: the
// registers' 128 bytes (zero where no register lies), I-RAM, then the
// clock, the step count, the timer's beam, the bitmap row, the conversion
// flag, the open bus, the vector mode, the wait and the S-CPU's bus
// address. A block in that order loads and is written again as it was.
TEST_F(Sa1Chip, SavedBlockKeepsItsByteOrder) {
  make(0x100000, 0x2000);
  using testkit::placed;
  Sa1Regs& r = s->r;
  // Offsets count from the end of the CPU's part. I-RAM follows the 128 register bytes, so the
  // clock lies at 128 + 2048 = 2176, and the last field takes four bytes at 2206, which makes the
  // block 2,210 bytes long. Unplaced offsets such as 7 are padding.
  const std::vector<testkit::PlacedField> fs = {
      placed(0, r.irq_to_sa1_bit), placed(1, r.rdyb), placed(2, r.resb), placed(3, r.nmi_to_sa1_bit),
      placed(4, r.smeg), placed(5, r.sirq_enable), placed(6, r.scdma_enable), placed(8, r.crv),
      placed(10, r.cnv), placed(12, r.civ), placed(14, r.b2209_7), placed(15, r.ivsw), placed(16, r.nvsw),
      placed(17, r.cmeg), placed(18, r.cirq_enable), placed(19, r.timer_enable), placed(20, r.dma_irq_enable),
      placed(21, r.nmi_enable), placed(22, r.snv), placed(24, r.siv), placed(26, r.timer_linear),
      placed(27, r.ven), placed(28, r.hen), placed(30, r.hcnt), placed(32, r.vcnt), placed(34, r.bank_mapped),
      placed(38, r.bank_number), placed(42, r.bmaps), placed(43, r.bitmap_window), placed(44, r.bmap),
      placed(45, r.sbwe), placed(46, r.cbwe), placed(47, r.bwpa), placed(48, r.siwp), placed(49, r.ciwp),
      placed(50, r.dma_enable), placed(51, r.dma_b6), placed(52, r.cc_enable), placed(53, r.cc_type1),
      placed(54, r.dma_dst_bwram), placed(55, r.dma_src), placed(56, r.b2231_7), placed(57, r.width_code),
      placed(58, r.depth_code), placed(60, r.dma_source), placed(64, r.dma_dest), placed(68, r.dma_length),
      placed(70, r.bitmap_2bit), placed(71, r.brf), placed(87, r.cumulative), placed(88, r.division),
      placed(90, r.ma), placed(92, r.mb), placed(96, r.mr), placed(104, r.overflow), placed(105, r.vl_auto),
      placed(106, r.vl_step), placed(107, r.vl_bit), placed(108, r.vl_address), placed(112, r.sirq_flag),
      placed(113, r.scdma_flag), placed(114, r.cirq_flag), placed(115, r.timer_flag), placed(116, r.dma_flag),
      placed(117, r.nmi_flag), placed(118, r.latch_h), placed(120, r.latch_v), placed(122, r.nmi_delivered),
      placed(128, s->iram), placed(2176, s->clock), placed(2184, s->steps), placed(2192, s->h_count),
      placed(2196, s->v_count), placed(2198, s->brf_row), placed(2199, s->cc1_active), placed(2200, s->open_bus),
      placed(2201, s->vector_mode), placed(2202, s->wait_cycles), placed(2206, s->cpu_bus_address)};
  const std::vector<uint8_t> want = testkit::fill_placed(fs, 2210);
  testkit::BufferSaveLoad out;
  sa1_saveload(s, out.info());
  // Checked first because the unsigned subtraction below would wrap on a shorter output. The CPU's
  // part leads, so whatever exceeds the expected block is its length.
  ASSERT_GE(out.data.size(), want.size());
  const size_t cpu_bytes = out.data.size() - want.size();
  EXPECT_EQ(std::vector<uint8_t>(out.data.begin() + long(cpu_bytes), out.data.end()), want);
  Sa1* t = sa1_create(rom.data(), uint32_t(rom.size()), ram.data(), uint32_t(ram.size()));
  testkit::BufferSaveLoad in;
  in.data = out.data;
  std::copy(want.begin(), want.end(), in.data.begin() + long(cpu_bytes));
  in.rewind_for_load();
  sa1_saveload(t, in.info());
  ASSERT_FALSE(in.error);
  testkit::BufferSaveLoad again;
  sa1_saveload(t, again.info());
  EXPECT_EQ(again.data, in.data) << "loaded and written again";
  sa1_destroy(t);
}

TEST(Sa1Observer, Arguments) {
  std::vector<uint8_t> rom(0x8000, 0xEA);
  Sa1* s = sa1_create(rom.data(), uint32_t(rom.size()), nullptr, 0);
  // Five addresses are more than the chip accepts, and $1000000 is the first value beyond 24 bits.
  const uint32_t five[5] = {1, 2, 3, 4, 5}, bad[1] = {0x1000000};
  auto cb = [](void*, const Sa1ObserverEvent*) {};
  EXPECT_EQ(sa1_set_observer(s, five, 5, cb, nullptr), 0);
  EXPECT_EQ(sa1_set_observer(s, bad, 1, cb, nullptr), 0);
  EXPECT_EQ(sa1_set_observer(s, nullptr, 1, cb, nullptr), 0);
  EXPECT_EQ(sa1_set_observer(s, five, 2, cb, nullptr), 1);
  EXPECT_EQ(s->observer_count, 2u);
  // A null list is refused with a count of 1 but accepted with 0, which detaches the observer.
  EXPECT_EQ(sa1_set_observer(s, nullptr, 0, nullptr, nullptr), 1);
  EXPECT_EQ(s->observer_count, 0u);
  sa1_destroy(s);
  EXPECT_EQ(sa1_cpu_read(nullptr, 0, 0x2300, 0xAB), 0xAB);
  EXPECT_EQ(sa1_cpu_irq_pending(nullptr), 0);
}

// ---- on the console ----


TEST(Sa1Console, SecondCpuComputesAndSignals) {
  auto img = testkit::read_bytes(testkit::test_rom_path("sa1_compute"));
  Snes* snes = consoletest::boot(img);
  ASSERT_NE(snes, nullptr);
  // The cartridge type and the chip record are asserted before the run, because the last check
  // reads the record's instruction count.
  ASSERT_EQ(snes->cart->type, kCartSa1);
  ASSERT_NE(snes->cart->sa1, nullptr);
  ASSERT_TRUE(chiptest::run_until_done(snes, 400000)) << "program did not finish";
  // The fifth byte stays 0 because a plain product is only 32 bits wide and its sign is not
  // carried further.
  const uint8_t mr[5] = {0x10, 0xF2, 0xFE, 0xFF, 0x00};  // 1234 x -56 = -69104
  EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x20, g_ram + 0x25), std::vector<uint8_t>(mr, mr + 5));
  EXPECT_EQ(g_ram[0x25] | (g_ram[0x26] << 8), 5050);
  EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x28, g_ram + 0x30),
            (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
  EXPECT_EQ(g_ram[0x31], 5) << "message";
  EXPECT_EQ(g_ram[0x30], 1) << "the NMI handler ran once";
  EXPECT_GT(sa1_instructions_executed(snes->cart->sa1), 300u);
}

}  // namespace
