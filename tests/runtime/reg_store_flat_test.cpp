// The inline register stores of translated code (VRAM port, DMA channel
// registers, DMA start) against the full register path: from the same
// console state, both must leave the same PPU, DMA, beam, clock, bus and
// activity state, including when the beam stops at an IRQ on the way and
// when it already stands at the clock. A store to the registers of a
// channel that runs no HDMA leaves the beam where it stands; brought to the
// clock afterwards, it must find the same console as the full path's. With
// HDMA on the channel the store waits for the beam: the HDMA lines the beam
// passes on its way still read what the registers held before.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/bodies/kit.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/register_access.h"
#include "tests/snes/console_fixture.h"

namespace {

struct Store {
  const char* what;
  uint16_t address;
  uint16_t value;
  bool word;
  uint8_t vmain;   // $2115 before the store
  bool irq;        // an H-IRQ between the beam and the clock
  uint32_t ahead;  // master clocks the CPU is ahead of the beam
  uint8_t hdma = 0;  // HDMAEN from the frame's start
};

const Store kStores[] = {
    {"VMAIN", 0x2115, 0x81, false, 0x80, false, 40},
    {"VMADDL", 0x2116, 0x34, false, 0x80, false, 40},
    {"VMADDH", 0x2117, 0x12, false, 0x80, true, 600},
    {"VMDATAL", 0x2118, 0x5A, false, 0x00, false, 12},
    {"VMDATAH", 0x2119, 0xA5, false, 0x80, false, 0},
    {"VMADD word", 0x2116, 0x1234, true, 0x80, true, 600},
    {"VMADD word, remapped", 0x2116, 0x0A53, true, 0x8C, false, 30},
    {"VMADD word, beam at the clock", 0x2116, 0x7FFF, true, 0x00, false, 0},
    {"VMAIN+VMADDL word", 0x2115, 0x3480, true, 0x00, false, 30},
    {"VMADDH+VMDATAL word", 0x2117, 0x7711, true, 0x80, false, 30},
    {"VMDATA word, step after high", 0x2118, 0xBEEF, true, 0x80, false, 30},
    {"VMDATA word, step after low", 0x2118, 0xBEEF, true, 0x00, true, 600},
    {"VMDATA word, remapped", 0x2118, 0xCAFE, true, 0x84, false, 30},
    {"DMAP0", 0x4300, 0xC9, false, 0x80, false, 24},
    {"A1T3 word", 0x4332, 0x8765, true, 0x80, true, 600},
    {"DAS5 word", 0x4355, 0x0200, true, 0x80, false, 0},
    {"DASB7 + unused", 0x437A, 0x1122, true, 0x80, false, 24},
    {"channel 2 last + channel 3 first", 0x432F, 0x3344, true, 0x80, false, 24},
    {"A1T3 word, HDMA on channel 3", 0x4332, 0x8765, true, 0x80, true, 3000, 0x08},
    {"table address of channel 3, HDMA on it", 0x4338, 0x1180, true, 0x80, false, 3000, 0x08},
    {"line counter of channel 3, HDMA on it", 0x433A, 0x05, false, 0x80, false, 3000, 0x08},
    {"channel 2 last + channel 3 first, HDMA on 3", 0x432F, 0x3344, true, 0x80, false, 3000, 0x08},
    {"table address of channel 2, HDMA on 3", 0x4328, 0x1180, true, 0x80, true, 3000, 0x08},
    {"MDMAEN", 0x420B, 0x01, false, 0x80, false, 48},
    {"MDMAEN, IRQ on the way", 0x420B, 0x03, false, 0x80, true, 600},
};

struct State {
  std::vector<uint16_t> vram;
  uint16_t vramAddr, vramReadBuffer;
  uint8_t vramIncOnHigh, vramRemap, vramStep;
  DmaChannel channel[8];
  uint32_t owed;
  uint8_t busy;
  uint64_t beamClock, master;
  uint16_t hPos, vPos;
  uint8_t irqFlag, open_bus;
  uint32_t lastBusAddr;
};

State capture(const Snes* s) {
  State st;
  const Ppu* p = s->ppu;
  st.vram.assign(p->vram, p->vram + 0x8000);
  st.vramAddr = p->vramAddr;
  st.vramReadBuffer = p->vramReadBuffer;
  st.vramIncOnHigh = p->vramIncOnHigh;
  st.vramRemap = p->vramRemap;
  st.vramStep = p->vramStep;
  std::memcpy(st.channel, s->dma->channel, sizeof st.channel);
  st.owed = s->dma->owedClocks;
  st.busy = s->dma->busy;
  st.beamClock = s->beamClock;
  st.master = g_cpu.master_cycles;
  st.hPos = s->hPos;
  st.vPos = s->vPos;
  st.irqFlag = s->irqFlag;
  st.open_bus = g_cpu.open_bus;
  st.lastBusAddr = s->cart->lastBusAddr;
  return st;
}

// A console mid-frame in forced blank, VRAM filled, channels 0 and 1 armed
// for VRAM from work RAM, the CPU `ahead` clocks past the beam.
Snes* prepare(const Store& c) {
  Snes* s = consoletest::boot(consoletest::lorom_image());
  if (!s) return nullptr;
  for (uint32_t i = 0; i < 0x400; i++) g_cpu.ram[0x1000 + i] = uint8_t(i * 7 + 3);
  // VRAM words all different, so that a read buffer filled from the wrong
  // address shows.
  for (uint32_t i = 0; i < 0x8000; i++) s->ppu->vram[i] = uint16_t(i * 40503u + 17);
  WriteReg(0x2100, 0x80);
  WriteReg(0x2115, c.vmain);
  WriteReg(0x2116, 0x00);
  WriteReg(0x2117, 0x08);
  const uint8_t chan[2][7] = {{0x01, 0x18, 0x00, 0x10, 0x00, 0x40, 0x00}, {0x00, 0x19, 0x40, 0x11, 0x00, 0x21, 0x00}};
  for (int k = 0; k < 2; k++)
    for (int r = 0; r < 7; r++) WriteReg(uint16_t(0x4300 + 0x10 * k + r), chan[k][r]);
  if (c.hdma) {
    // Channel 3: one byte a line to COLDATA from a table at $1100 of
    // one-line entries, each line's byte different; channel 2 the same
    // from $1180, not enabled. From the next frame's start on.
    for (uint32_t i = 0; i < 0x80; i += 2) {
      g_cpu.ram[0x1100 + i] = 0x01;
      g_cpu.ram[0x1101 + i] = uint8_t(0x20 + i);
    }
    for (int k = 2; k < 4; k++) {
      const uint16_t at = uint16_t(0x4300 + 0x10 * k);
      WriteReg(at, 0x00);
      WriteReg(uint16_t(at + 1), 0x32);
      WriteReg(uint16_t(at + 2), k == 3 ? 0x00 : 0x80);
      WriteReg(uint16_t(at + 3), 0x11);
      WriteReg(uint16_t(at + 4), 0x00);
    }
    WriteReg(0x420C, c.hdma);
    g_cpu.master_cycles += uint64_t(kClocksPerLine) * kLinesPerFrame;
    snes_sync_master_clock(s, g_cpu.master_cycles);
  }
  g_cpu.master_cycles += 5000;
  snes_sync_master_clock(s, g_cpu.master_cycles);
  if (c.irq) {
    const uint32_t h = (s->hPos + c.ahead / 2) % kClocksPerLine;
    WriteReg(0x4207, uint8_t(h / 4));
    WriteReg(0x4208, uint8_t((h / 4) >> 8));
    WriteReg(0x4200, 0x10);
  }
  g_cpu.master_cycles += c.ahead;
  g_cpu.open_bus = 0x5D;
  return s;
}

// The bank of the byte stores (the bus address notes it).
uint8_t g_byte_bank = 0x80;
void store_full(const Store& c) {
  if (c.word)
    cpu_write_reg16(&g_cpu, 0x00, c.address, c.value);
  else
    cpu_write_reg8(&g_cpu, g_byte_bank, c.address, uint8_t(c.value));
}
bool store_flat(const Store& c) {
  return c.word ? cpu_write_reg16_flat(&g_cpu, 0x00, c.address, c.value)
                : cpu_write_reg8_flat(0x80, c.address, uint8_t(c.value));
}

// The kit's own channel stores (cpu_write_dma_reg*_unsynced) take exactly
// the stores that may wait for the beam, and leave nothing else touched.
bool store_unsynced(const Store& c) {
  return c.word ? cpu_write_dma_reg16_unsynced(&g_cpu, 0x00, c.address, c.value)
                : cpu_write_dma_reg8_unsynced(0x80, c.address, uint8_t(c.value));
}

// The body kit's out-of-line stores, which a body's store through a moved
// direct page (D = $4300, $420B) or a data bank takes: the channel
// registers' own path, the DMA start's, every other register's.
void store_kit(const Store& c) {
  if (c.word)
    kit::bus_wr16_rest0(&g_cpu, c.address, c.value);
  else
    kit::bus_wr8_rest(&g_cpu, 0x80, c.address, uint8_t(c.value));
}

// The inline store of a body through a moved direct page (bank 0, the
// address known only at run time), which goes straight to the channel
// registers' and the DMA start's own calls.
void store_kit_inline(const Store& c) {
  volatile uint16_t a = c.address;
  if (c.word)
    kit::bus_wr16(&g_cpu, 0, a, c.value);
  else
    kit::bus_wr8(&g_cpu, 0, a, uint8_t(c.value));
}

enum class Path { kFlat, kUnsynced, kKit, kKitInline };

void compare_with_full(const Store& c, Path path) {
  Snes* s = prepare(c);
  ASSERT_NE(s, nullptr);
  const uint64_t est0 = g_snes_apu_time.bus_count;
  store_full(c);
  // A store that may wait for the beam is compared once both consoles are
  // brought to the clock (through the IRQ on the way, as a later sync does).
  auto hdma_on = [&](uint32_t a) { return ((c.hdma >> ((a >> 4) & 7)) & 1) != 0; };
  const bool waits = c.address >= 0x4300 && !hdma_on(c.address) && !(c.word && hdma_on(c.address + 1u));
  auto bring_up = [&] {
    for (int k = 0; k < 4 && s->beamClock < g_cpu.master_cycles; k++) snes_sync_master_clock(s, g_cpu.master_cycles);
  };
  if (waits) bring_up();
  const State want = capture(s);
  const uint64_t want_counted = g_snes_apu_time.bus_count - est0;
  s = prepare(c);
  ASSERT_NE(s, nullptr);
  const uint64_t est1 = g_snes_apu_time.bus_count;
  // The byte stores set the bus first, as the body kit does.
  if (!c.word) g_cpu.open_bus = uint8_t(c.value);
  const uint64_t beam_before = s->beamClock;
  if (path == Path::kUnsynced) {
    const State before = capture(s);
    const bool taken = store_unsynced(c);
    ASSERT_EQ(taken, waits) << "taken by the kit's own store";
    if (!taken) {
      const State now = capture(s);
      EXPECT_EQ(0, std::memcmp(now.channel, before.channel, sizeof now.channel));
      EXPECT_EQ(now.beamClock, before.beamClock);
      EXPECT_EQ(now.lastBusAddr, before.lastBusAddr);
      EXPECT_EQ(g_snes_apu_time.bus_count, est1);
      return;
    }
  } else if (path == Path::kKit) {
    store_kit(c);
  } else if (path == Path::kKitInline) {
    store_kit_inline(c);
  } else {
    ASSERT_TRUE(store_flat(c)) << "taken inline";
  }
  if (waits) {
    EXPECT_EQ(s->beamClock, beam_before) << "left for later";
    bring_up();
  }
  const State got = capture(s);
  EXPECT_EQ(g_snes_apu_time.bus_count - est1, want_counted);
  EXPECT_EQ(got.vram, want.vram);
  EXPECT_EQ(got.vramAddr, want.vramAddr);
  EXPECT_EQ(got.vramReadBuffer, want.vramReadBuffer);
  EXPECT_EQ(got.vramIncOnHigh, want.vramIncOnHigh);
  EXPECT_EQ(got.vramRemap, want.vramRemap);
  EXPECT_EQ(got.vramStep, want.vramStep);
  EXPECT_EQ(0, std::memcmp(got.channel, want.channel, sizeof got.channel));
  EXPECT_EQ(got.owed, want.owed);
  EXPECT_EQ(got.busy, want.busy);
  EXPECT_EQ(got.beamClock, want.beamClock);
  EXPECT_EQ(got.master, want.master);
  EXPECT_EQ(got.hPos, want.hPos);
  EXPECT_EQ(got.vPos, want.vPos);
  EXPECT_EQ(got.irqFlag, want.irqFlag);
  EXPECT_EQ(got.lastBusAddr, want.lastBusAddr);
  if (c.word) {
    EXPECT_EQ(got.open_bus, want.open_bus);
  }
}

TEST(RegStoreFlat, LeavesTheStateOfTheFullPath) {
  for (const Store& c : kStores) {
    SCOPED_TRACE(c.what);
    compare_with_full(c, Path::kFlat);
  }
}

TEST(RegStoreFlat, TheKitsChannelStoresAreTheOnesThatWait) {
  for (const Store& c : kStores) {
    SCOPED_TRACE(c.what);
    compare_with_full(c, Path::kUnsynced);
  }
}

TEST(RegStoreFlat, TheKitsOutOfLineStoresLeaveTheStateOfTheFullPath) {
  for (const Store& c : kStores) {
    SCOPED_TRACE(c.what);
    compare_with_full(c, Path::kKit);
  }
}

TEST(RegStoreFlat, TheKitsInlineBankZeroStoresLeaveTheStateOfTheFullPath) {
  g_byte_bank = 0x00;
  for (const Store& c : kStores) {
    SCOPED_TRACE(c.what);
    compare_with_full(c, Path::kKitInline);
  }
  g_byte_bank = 0x80;
}

// Addresses the inline path leaves to the full one: nothing is touched.
TEST(RegStoreFlat, OtherRegistersTakeTheFullPath) {
  Snes* s = consoletest::boot(consoletest::lorom_image());
  ASSERT_NE(s, nullptr);
  WriteReg(0x4300, 0x01);  // the DMA debug switch looked up
  const uint64_t est = g_snes_apu_time.bus_count;
  const uint32_t bus = s->cart->lastBusAddr;
  for (uint16_t a : {0x2100, 0x2114, 0x211A, 0x2140, 0x4200, 0x420A, 0x420C, 0x4380})
    EXPECT_FALSE(cpu_write_reg8_flat(0x00, a, 0x12)) << std::hex << a;
  for (uint16_t a : {0x2114, 0x2119, 0x2140, 0x420B, 0x437F})
    EXPECT_FALSE(cpu_write_reg16_flat(&g_cpu, 0x00, a, 0x1234)) << std::hex << a;
  EXPECT_EQ(g_snes_apu_time.bus_count, est);
  EXPECT_EQ(s->cart->lastBusAddr, bus);
}

}  // namespace
