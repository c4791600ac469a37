// GSU core: lazy clocking against the master clock, the instruction cache and
// its S-CPU window, the ROM buffer, the S-CPU register window, the S-CPU's
// ROM/RAM views, snapshots, reset, and cartridges without RAM.
#include <gtest/gtest.h>

#include <vector>

#include "base/saveload.h"
#include "tests/kit/buffer_saveload.h"
#include "tests/kit/placed_fields.h"
#include "tests/snes/chips/gsu_harness.h"

namespace {

// Starts the chip the way the S-CPU does: R15 low then high byte.
void cpu_start(SuperFx* s, uint16_t pc) {
  superfx_cpu_write_io(s, 0x301E, uint8_t(pc));
  superfx_cpu_write_io(s, 0x301F, uint8_t(pc >> 8));
}

TEST(GsuCore, SyncSpendsOwedClocksLazily) {
  gsutest::Chip chip;
  SuperFx* s = chip.sfx;
  superfx_sync(s, 5);
  EXPECT_EQ(s->owed_clocks, 5) << "five owed clocks are not enough for an iteration";
  EXPECT_EQ(s->last_clock, 5u);
  superfx_sync(s, 6);
  EXPECT_EQ(s->owed_clocks, 0) << "six owed: one idle iteration";
  superfx_sync(s, 6000);
  EXPECT_LE(s->owed_clocks, 5);
  EXPECT_GE(s->owed_clocks, 0);
  // A clock that goes backwards re-bases without running.
  s->owed_clocks = 3;
  superfx_sync(s, 100);
  EXPECT_EQ(s->last_clock, 100u);
  EXPECT_EQ(s->owed_clocks, 0);
  superfx_sync(nullptr, 1000);  // accepted
}

TEST(GsuCore, CacheMissDebtIsPaidByLaterSyncs) {
  gsutest::Chip chip;
  SuperFx* s = chip.sfx;
  chip.load({0xD1, 0xD1, 0xD1, 0x00});  // $00:0000 is ROM offset 0, inside the cache window
  cpu_start(s, 0x0000);
  ASSERT_TRUE(s->sfr & kSfrGO);
  superfx_sync(s, 10);
  // One step: the NOP in the pipeline, while fetching $0000 filled line 0 (16 x 6).
  EXPECT_EQ(s->step_count, 1u);
  EXPECT_EQ(s->owed_clocks, 10 - 96);
  EXPECT_EQ(s->cache_valid[0], 1);
  superfx_sync(s, 96);
  EXPECT_EQ(s->step_count, 1u) << "the debt is paid first";
  superfx_sync(s, 102);
  EXPECT_EQ(s->step_count, 2u);
  EXPECT_EQ(s->owed_clocks, 6 - 2) << "cache hit costs 2 with CLSR clear";
  EXPECT_EQ(s->r[1].value, 1);
}

TEST(GsuCore, CacheWindowWritesValidateWholeLine) {
  gsutest::Chip chip;
  SuperFx* s = chip.sfx;
  const uint8_t prog[16] = {0xD1, 0xD2, 0x00};
  for (int i = 0; i < 15; i++) superfx_cpu_write_io(s, 0x3100 + i, prog[i]);
  EXPECT_EQ(s->cache_valid[0], 0);
  superfx_cpu_write_io(s, 0x310F, prog[15]);
  EXPECT_EQ(s->cache_valid[0], 1);
  EXPECT_EQ(superfx_cpu_read_io(s, 0x3101), 0xD2);
  chip.start(0, 0x0000);
  EXPECT_EQ(chip.run(), 4 * 2) << "four cache hits, no ROM read";
  EXPECT_EQ(s->r[1].value, 1);
  EXPECT_EQ(s->r[2].value, 1);
  // The window is addressed relative to CBR.
  s->cbr = 0x0020;
  superfx_cpu_write_io(s, 0x3100, 0x77);
  EXPECT_EQ(s->cache[0x20], 0x77);
  EXPECT_EQ(superfx_cpu_read_io(s, 0x32E0), s->cache[0]);
}

TEST(GsuCore, StopRaisesIrqUntilSfrHighIsRead) {
  gsutest::Chip chip;
  SuperFx* s = chip.sfx;
  chip.load({0xA0, 0x2A, 0x00});  // IBT R0,#$2A; STOP
  cpu_start(s, 0x8000);
  superfx_sync(s, 1000);
  EXPECT_FALSE(s->sfr & kSfrGO);
  EXPECT_EQ(s->r[0].value, 0x2A);
  EXPECT_EQ(s->irq_line, 1);
  EXPECT_EQ(superfx_cpu_read_io(s, 0x3030) & kSfrGO, 0);
  EXPECT_EQ(superfx_cpu_read_io(s, 0x3031) & 0x80, 0x80);
  EXPECT_EQ(s->irq_line, 0);
  EXPECT_EQ(superfx_cpu_read_io(s, 0x3031) & 0x80, 0);
  // With the IRQ masked in CFGR no request is raised.
  superfx_cpu_write_io(s, 0x3037, 0x80);
  cpu_start(s, 0x8000);
  superfx_sync(s, 2000);
  EXPECT_FALSE(s->sfr & kSfrGO);
  EXPECT_EQ(s->irq_line, 0);
}

TEST(GsuCore, RomBufferFetchCompletesAfterMemClocks) {
  gsutest::Chip chip;
  SuperFx* s = chip.sfx;
  chip.rom[0x34] = 0xC3;
  superfx_cpu_write_io(s, 0x301C, 0x34);  // R14 low byte, chip idle
  EXPECT_TRUE(s->sfr & kSfrR);
  EXPECT_EQ(s->r[14].written, 1);
  superfx_sync(s, 5);
  EXPECT_TRUE(s->sfr & kSfrR) << "not enough clocks yet";
  superfx_sync(s, 6);
  EXPECT_FALSE(s->sfr & kSfrR);
  EXPECT_EQ(s->rom_buffer, 0xC3);
}

TEST(GsuCore, RegisterWindow) {
  gsutest::Chip chip;
  SuperFx* s = chip.sfx;
  superfx_cpu_write_io(s, 0x3006, 0x34);
  superfx_cpu_write_io(s, 0x3007, 0x12);
  EXPECT_EQ(s->r[3].value, 0x1234);
  EXPECT_EQ(superfx_cpu_read_io(s, 0x3006), 0x34);
  EXPECT_EQ(superfx_cpu_read_io(s, 0x3007), 0x12);
  EXPECT_EQ(superfx_cpu_read_io(s, 0x303B), 4) << "version code";
  s->cache_valid[5] = 1;
  superfx_cpu_write_io(s, 0x3034, 0xFF);
  EXPECT_EQ(s->pbr, 0x7F);
  EXPECT_EQ(s->cache_valid[5], 0) << "a PBR write invalidates the cache";
  EXPECT_EQ(superfx_cpu_read_io(s, 0x3034), 0x7F);
  superfx_cpu_write_io(s, 0x3037, 0xFF);
  EXPECT_EQ(s->cfgr, 0xA0);
  superfx_cpu_write_io(s, 0x3039, 0xFF);
  EXPECT_EQ(s->clsr, 1);
  superfx_cpu_write_io(s, 0x303A, 0xFF);
  EXPECT_EQ(s->scmr, 0x3F);
  superfx_cpu_write_io(s, 0x3033, 0xFF);
  EXPECT_EQ(s->bramr, 1);
  superfx_cpu_write_io(s, 0x3038, 0x12);
  EXPECT_EQ(s->scbr, 0x12);
  // Read-only registers stay.
  superfx_cpu_write_io(s, 0x3036, 0x55);
  superfx_cpu_write_io(s, 0x303C, 0x01);
  superfx_cpu_write_io(s, 0x303E, 0x40);
  superfx_cpu_write_io(s, 0x303B, 0x09);
  EXPECT_EQ(s->rombr, 0);
  EXPECT_EQ(s->rambr, 0);
  EXPECT_EQ(s->cbr, 0);
  EXPECT_EQ(s->vcr, 4);
  EXPECT_EQ(superfx_cpu_read_io(s, 0x3020), 0) << "unassigned";
  // SFR high byte write, the window mirrors above $3300.
  superfx_cpu_write_io(s, 0x3031, 0x01);
  EXPECT_EQ(s->sfr & kSfrALT1, kSfrALT1);
  EXPECT_EQ(superfx_cpu_read_io(s, 0x3434), 0x7F) << "only the low 10 bits decode";
}

TEST(GsuCore, CpuStopsChipThroughSfr) {
  gsutest::Chip chip;
  SuperFx* s = chip.sfx;
  chip.load({0x05, 0xFE, 0x01});  // BRA to itself: never stops
  cpu_start(s, 0x8000);
  superfx_sync(s, 10000);
  EXPECT_TRUE(s->sfr & kSfrGO);
  s->cbr = 0x8000;
  s->cache_valid[0] = 1;
  superfx_cpu_write_io(s, 0x3030, 0x00);
  EXPECT_FALSE(s->sfr & kSfrGO);
  EXPECT_EQ(s->cbr, 0);
  EXPECT_EQ(s->cache_valid[0], 0);
  // Writing GO = 1 restarts at the current R15.
  superfx_cpu_write_io(s, 0x3030, kSfrGO);
  EXPECT_TRUE(s->sfr & kSfrGO);
}

TEST(GsuCore, RunawayProgramIsBoundedPerSync) {
  gsutest::Chip chip;
  SuperFx* s = chip.sfx;
  chip.load({0x05, 0xFE, 0x01});
  cpu_start(s, 0x8000);
  superfx_sync(s, 1ull << 40);
  EXPECT_EQ(s->step_count, 2000000u);
  EXPECT_GT(s->owed_clocks, 5) << "the rest stays owed";
}

TEST(GsuCore, CpuViewsOfRomAndRam) {
  gsutest::Chip chip;
  SuperFx* s = chip.sfx;
  chip.rom[0x1234] = 0x99;
  chip.ram[0x0010] = 0x42;
  EXPECT_EQ(superfx_cpu_read_rom(s, 0x1234, 0), 0x99);
  EXPECT_EQ(superfx_cpu_read_ram(s, 0x0010, 0xEE), 0x42);
  s->sfr |= kSfrGO;
  s->scmr = 0x18;  // RON and RAN: the GSU owns both
  EXPECT_EQ(superfx_cpu_read_rom(s, 0x1234, 0), 4);
  EXPECT_EQ(superfx_cpu_read_rom(s, 0x543A, 0), 8);
  EXPECT_EQ(superfx_cpu_read_rom(s, 0x000E, 0), 12);
  EXPECT_EQ(superfx_cpu_read_ram(s, 0x0010, 0xEE), 0xEE) << "open bus while the GSU owns RAM";
  superfx_cpu_write_ram(s, 0x0011, 0x24);
  EXPECT_EQ(chip.ram[0x0011], 0x24) << "S-CPU writes land while the GSU runs";
  s->sfr &= ~kSfrGO;
  EXPECT_EQ(superfx_cpu_read_rom(s, 0x1234, 0), 0x99);
  EXPECT_EQ(superfx_cpu_read_ram(s, 0x20011, 0), 0x24) << "offset masked by RAM size";
}

TEST(GsuCore, SnapshotBlockLayoutAndRoundTrip) {
  gsutest::Chip chip;
  SuperFx* s = chip.sfx;
  s->r[3].value = 0xBEEF;
  s->r[3].written = 1;
  s->sfr = 0x1234;
  s->pbr = 0x45;
  s->cbr = 0x8760;
  s->pipe = 0xA5;
  s->ram_addr = 0x4321;
  s->sreg = 7;
  s->dreg = 9;
  s->rom_buffer_delay = 3;
  s->ram_buffer_addr = 0x1357;
  s->cache[0] = 0x11;
  s->cache[511] = 0x22;
  s->cache_valid[31] = 1;
  s->pixel_cache[0].offset = 0x0102;
  s->pixel_cache[0].bitpend = 0x0F;
  s->pixel_cache[1].data[7] = 0x0C;
  s->last_clock = 0x0102030405060708ull;
  s->owed_clocks = -90;
  s->irq_line = 1;
  testkit::BufferSaveLoad out;
  superfx_saveload(s, out.info());
  ASSERT_EQ(out.data.size(), 696u);
  const std::vector<uint8_t>& b = out.data;
  EXPECT_EQ(b[12], 0xEF);
  EXPECT_EQ(b[13], 0xBE);
  EXPECT_EQ(b[14], 1);
  EXPECT_EQ(b[15], 0);
  EXPECT_EQ(b[64] | (b[65] << 8), 0x1234);
  EXPECT_EQ(b[66], 0x45);
  EXPECT_EQ(b[70] | (b[71] << 8), 0x8760);
  EXPECT_EQ(b[77], 4);
  EXPECT_EQ(b[80], 0xA5);
  EXPECT_EQ(b[82] | (b[83] << 8), 0x4321);
  EXPECT_EQ(b[84], 7);
  EXPECT_EQ(b[85], 9);
  EXPECT_EQ(b[88], 3);
  EXPECT_EQ(b[100] | (b[101] << 8), 0x1357);
  EXPECT_EQ(b[103], 0x11);
  EXPECT_EQ(b[103 + 511], 0x22);
  EXPECT_EQ(b[615 + 31], 1);
  EXPECT_EQ(b[648] | (b[649] << 8), 0x0102);
  EXPECT_EQ(b[650], 0x0F);
  EXPECT_EQ(b[660 + 3 + 7], 0x0C);
  EXPECT_EQ(b[672], 0x08);
  EXPECT_EQ(b[679], 0x01);
  EXPECT_EQ(b[680], uint8_t(-90));
  EXPECT_EQ(b[687], 0xFF);
  EXPECT_EQ(b[688], 1);

  gsutest::Chip other;
  out.rewind_for_load();
  superfx_saveload(other.sfx, out.info());
  SuperFx* t = other.sfx;
  EXPECT_EQ(t->r[3].value, 0xBEEF);
  EXPECT_EQ(t->sfr, 0x1234);
  EXPECT_EQ(t->cbr, 0x8760);
  EXPECT_EQ(t->pipe, 0xA5);
  EXPECT_EQ(t->sreg, 7);
  EXPECT_EQ(t->dreg, 9);
  EXPECT_EQ(t->cache[511], 0x22);
  EXPECT_EQ(t->pixel_cache[1].data[7], 0x0C);
  EXPECT_EQ(t->last_clock, 0x0102030405060708ull);
  EXPECT_EQ(t->owed_clocks, -90);
  EXPECT_EQ(t->irq_line, 1);
  EXPECT_EQ(t->rom, other.rom.data()) << "the binding is not part of the block";

  // A damaged block cannot point the register selectors outside the file.
  out.data[84] = 0xFF;
  out.data[85] = 0x31;
  out.rewind_for_load();
  superfx_saveload(other.sfx, out.info());
  EXPECT_LT(t->sreg, 16);
  EXPECT_LT(t->dreg, 16);
}

// Every field of the block at the offset the chip has always saved it at:
// the sixteen registers (value, written, a spare byte), the control
// registers, the buffers under way, the code cache, the two plot cache
// lines (each with a spare byte), the clock and the interrupt line; the
// loaded ranges held (RAM bank one bit, cache base on a 16-byte line,
// register selectors inside the file).
TEST(GsuCore, SavedBlockKeepsItsByteOrder) {
  gsutest::Chip chip;
  SuperFx* s = chip.sfx;
  using testkit::placed;
  std::vector<testkit::PlacedField> fs;
  for (size_t k = 0; k < 16; k++)
    fs.insert(fs.end(), {placed(4 * k, s->r[k].value), placed(4 * k + 2, s->r[k].written)});
  fs.insert(fs.end(), {placed(64, s->sfr), placed(66, s->pbr), placed(67, s->rombr), placed(68, s->rambr, 1),
                       placed(70, s->cbr, 0xFFF0), placed(72, s->scbr), placed(73, s->scmr), placed(74, s->colr),
                       placed(75, s->por), placed(76, s->bramr), placed(77, s->vcr), placed(78, s->cfgr),
                       placed(79, s->clsr), placed(80, s->pipe), placed(82, s->ram_addr), placed(84, s->sreg, 15),
                       placed(85, s->dreg, 15), placed(88, s->rom_buffer_delay), placed(92, s->rom_buffer),
                       placed(96, s->ram_buffer_delay), placed(100, s->ram_buffer_addr),
                       placed(102, s->ram_buffer_data), placed(103, s->cache), placed(615, s->cache_valid)});
  for (size_t k = 0; k < 2; k++) {
    SuperFxPixelCache& p = s->pixel_cache[k];
    const size_t at = 648 + 12 * k;
    fs.insert(fs.end(), {placed(at, p.offset), placed(at + 2, p.bitpend), placed(at + 3, p.data)});
  }
  fs.insert(fs.end(), {placed(672, s->last_clock), placed(680, s->owed_clocks), placed(688, s->irq_line)});
  const std::vector<uint8_t> want = testkit::fill_placed(fs, 696);
  testkit::BufferSaveLoad out;
  superfx_saveload(s, out.info());
  EXPECT_EQ(out.data, want);
  gsutest::Chip other;
  testkit::BufferSaveLoad in;
  in.data = want;
  in.rewind_for_load();
  superfx_saveload(other.sfx, in.info());
  ASSERT_FALSE(in.error);
  EXPECT_EQ(in.pos, want.size());
  testkit::BufferSaveLoad again;
  superfx_saveload(other.sfx, again.info());
  EXPECT_EQ(again.data, want) << "loaded and written again";
}

TEST(GsuCore, ResetKeepsBindingOnly) {
  gsutest::Chip chip;
  SuperFx* s = chip.sfx;
  s->r[5].value = 9;
  s->sfr = 0xFFFF;
  s->irq_line = 1;
  s->pixel_cache[0].offset = 3;
  s->last_clock = 77;
  superfx_reset(s);
  EXPECT_EQ(s->rom, chip.rom.data());
  EXPECT_EQ(s->ram, chip.ram.data());
  EXPECT_EQ(s->ram_mask, chip.ram.size() - 1);
  EXPECT_EQ(s->r[5].value, 0);
  EXPECT_EQ(s->sfr, 0);
  EXPECT_EQ(s->irq_line, 0);
  EXPECT_EQ(s->vcr, 4);
  EXPECT_EQ(s->pipe, 1);
  EXPECT_EQ(s->pixel_cache[0].offset, 0xFFFF);
  EXPECT_EQ(s->pixel_cache[1].offset, 0xFFFF);
  EXPECT_EQ(s->last_clock, 0u);
  superfx_reset(nullptr);
  superfx_destroy(nullptr);
}

// A cartridge without RAM: every GSU RAM access reads 0 and drops writes,
// the S-CPU reads its open-bus value.
TEST(GsuCore, CartridgeWithoutRam) {
  for (bool null_pointer : {true, false}) {
    SCOPED_TRACE(null_pointer ? "null RAM" : "RAM size 0");
    std::vector<uint8_t> rom(0x10000, 0);
    uint8_t dummy = 0x5A;
    SuperFx* s = superfx_create(rom.data(), uint32_t(rom.size()), null_pointer ? nullptr : &dummy, 0);
    ASSERT_NE(s, nullptr);
    const uint8_t prog[] = {
        0xF1, 0x00, 0x01,  // IWT R1,#$0100
        0x31,              // STW (R1)
        0x3D, 0x31,        // STB (R1)
        0x41,              // LDW (R1)  -> R0
        0x3E, 0xF3, 0x10, 0x00,  // SM ($0010),R3
        0x3D, 0xF4, 0x10, 0x00,  // LM R4,($0010)
        0x90,              // SBK
        0x3E, 0xA5, 0x08,  // SMS ($10),R5
        0x3D, 0xA6, 0x08,  // LMS R6,($10)
        0xA2, 0x03,        // IBT R2,#3
        0x4C, 0x4C,        // PLOT x2
        0xE1,              // DEC R1
        0x3D, 0x4C,        // RPIX -> R0
        0x00};
    std::memcpy(rom.data(), prog, sizeof(prog));
    s->r[0].value = 0x1234;
    s->r[3].value = 0x7777;
    s->r[4].value = 0x4444;
    s->r[6].value = 0x6666;
    s->colr = 0x0F;
    s->scmr = 0x01;
    cpu_start(s, 0x8000);
    superfx_sync(s, 100000);
    EXPECT_FALSE(s->sfr & kSfrGO);
    EXPECT_EQ(s->r[0].value, 0);
    EXPECT_EQ(s->r[4].value, 0);
    EXPECT_EQ(s->r[6].value, 0);
    EXPECT_EQ(dummy, 0x5A);
    EXPECT_EQ(superfx_cpu_read_ram(s, 0x0100, 0xC7), 0xC7);
    superfx_cpu_write_ram(s, 0x0100, 0x01);
    EXPECT_EQ(dummy, 0x5A);
    // A program started in the RAM bank reads 0 = STOP.
    superfx_cpu_write_io(s, 0x3034, 0x70);
    cpu_start(s, 0x0000);
    superfx_sync(s, 200000);
    EXPECT_FALSE(s->sfr & kSfrGO);
    // A snapshot still round-trips.
    testkit::BufferSaveLoad bsl;
    superfx_saveload(s, bsl.info());
    EXPECT_EQ(bsl.data.size(), 696u);
    superfx_destroy(s);
  }
}

}  // namespace
