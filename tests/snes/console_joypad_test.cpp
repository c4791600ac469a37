// Serial and automatic joypad reads, multitaps and the I/O lines.
#include <gtest/gtest.h>

#include <set>

#include "runtime/frame/console_start.h"
#include "runtime/bus/cpu_bus.h"
#include "tests/snes/console_fixture.h"

namespace {

using Pads = consoletest::Console;

uint16_t serial_word(int port, int bits = 16) {
  uint16_t w = 0;
  for (int i = 0; i < bits; i++) w |= uint16_t((ReadRegOpenBus(uint16_t(0x4016 + port), 0) & 1) << i);
  return w;
}

TEST_F(Pads, SerialReadAfterStrobe) {
  joypad_set_pad(0, 0x0A5F);
  joypad_set_pad(1, 0x0801);
  WriteReg(0x4016, 1);
  EXPECT_EQ(ReadRegOpenBus(0x4016, 0), 1);  // strobe held: live B button
  WriteReg(0x4016, 0);
  // Sixteen reads: the twelve buttons B, Y, Select, Start, Up, Down, Left,
  // Right, A, X, L, R, then four 0s.
  EXPECT_EQ(serial_word(0), 0x0A5F);
  EXPECT_EQ(serial_word(1), 0x0801);
  for (int i = 0; i < 3; i++) EXPECT_EQ(ReadRegOpenBus(0x4016, 0), 1);
  EXPECT_EQ(g_jp.serialBit[0], 16);
  // A new strobe starts over.
  WriteReg(0x4016, 1);
  WriteReg(0x4016, 0);
  EXPECT_EQ(serial_word(0, 4), 0x000F);
}

TEST_F(Pads, PadWordsAndMultitapSwitch) {
  joypad_set_pad(0, 0xFFFF);
  EXPECT_EQ(joypad_get_pad(0), 0x0FFF);
  joypad_set_pad(8, 0x0001);
  EXPECT_EQ(joypad_get_pad(8), 0);
  EXPECT_EQ(joypad_player_count(), 2);
  joypad_set_multitap(1, true);
  EXPECT_EQ(joypad_player_count(), 5);
  EXPECT_TRUE(joypad_get_connected(4));
  joypad_set_multitap(1, false);
  EXPECT_EQ(joypad_player_count(), 2);
  EXPECT_TRUE(joypad_get_connected(2));
  EXPECT_TRUE(joypad_get_connected(4));
  joypad_set_multitap(0, true);
  joypad_set_multitap(1, true);
  EXPECT_EQ(joypad_player_count(), 8);
  EXPECT_TRUE(joypad_get_connected(7));
  joypad_reset_state();
  EXPECT_TRUE(joypad_get_multitap(0));
  EXPECT_EQ(joypad_get_pad(0), 0);
}

TEST_F(Pads, MultitapOnPortOne) {
  joypad_set_multitap(1, true);
  for (int i = 0; i < 8; i++) joypad_set_pad(i, uint16_t(0x100 * i + i + 1));
  WriteReg(0x4016, 1);
  // JOYB: the two data lines, bits 2-4 set, bits 5-7 the bus.
  EXPECT_EQ(ReadRegOpenBus(0x4017, 0xA0), 0xA0 | 0x1C | 0x02);  // strobe held: D1 = 1, D0 = 0
  WriteReg(0x4016, 0);
  WriteReg(0x4201, 0x00);  // bit 7 clear: pads 3 and 4
  uint16_t d0 = 0, d1 = 0;
  for (int i = 0; i < 16; i++) {
    uint8_t v = ReadRegOpenBus(0x4017, 0);
    d0 |= uint16_t((v & 1) << i);
    d1 |= uint16_t(((v >> 1) & 1) << i);
  }
  EXPECT_EQ(d0, joypad_get_pad(3));
  EXPECT_EQ(d1, joypad_get_pad(4));
  EXPECT_EQ(ReadRegOpenBus(0x4017, 0) & 3, 0x03);  // 17th: both connected
  EXPECT_EQ(ReadRegOpenBus(0x4017, 0) & 3, 0x03);
  // Bit 7 set: pads 1 and 2, on their own serial stream.
  WriteReg(0x4201, 0x80);
  EXPECT_EQ(ReadRegOpenBus(0x4017, 0) & 3, uint8_t((joypad_get_pad(1) & 1) | ((joypad_get_pad(2) & 1) << 1)));
  // Port 0 without a multitap serves pad 0.
  EXPECT_EQ(ReadRegOpenBus(0x4016, 0), joypad_get_pad(0) & 1);  // JOYA: bits 2-7 the bus (0)
}

TEST_F(Pads, AutomaticReadWithMultitaps) {
  joypad_set_multitap(0, true);
  joypad_set_multitap(1, true);
  for (int i = 0; i < 8; i++) joypad_set_pad(i, uint16_t(1u << i));
  EXPECT_EQ(ReadRegOpenBus(0x4218, 0xFF), 0);  // nothing read yet
  WriteReg(0x4201, 0xC0);
  joypad_auto_read(snes);
  // JOY1..JOY4 = pads 0, 4, 1, 5, bit-reversed.
  const int pads_of[4] = {0, 4, 1, 5};
  for (int j = 0; j < 4; j++) {
    uint16_t w = uint16_t(ReadRegOpenBus(uint16_t(0x4218 + 2 * j), 0) | ReadRegOpenBus(uint16_t(0x4219 + 2 * j), 0) << 8);
    EXPECT_EQ(w, joypad_auto_read_word(joypad_get_pad(pads_of[j]))) << j;
  }
  // The read consumed the serial streams of the selected lines.
  EXPECT_EQ(ReadRegOpenBus(0x4016, 0), 0x03);
  WriteReg(0x4201, 0x00);  // other lines: pads 2/3 still at bit 0
  EXPECT_EQ(ReadRegOpenBus(0x4016, 0), 0x00);
}

TEST_F(Pads, AutoReadRegistersWithoutMultitap) {
  joypad_set_pad(0, 0x0009);
  joypad_set_pad(1, 0x0800);
  EXPECT_EQ(ReadRegOpenBus(0x4218, 0), 0x00);
  EXPECT_EQ(ReadRegOpenBus(0x4219, 0), 0x90);
  EXPECT_EQ(ReadRegOpenBus(0x421A, 0), 0x10);
  EXPECT_EQ(ReadRegOpenBus(0x421B, 0), 0x00);
  EXPECT_EQ(ReadRegOpenBus(0x421C, 0xFF), 0x00);
  EXPECT_EQ(joypad_read_port(nullptr, 0), 1);
  EXPECT_EQ(joypad_read_port(snes, 2), 1);
}

// A WRIO write while the automatic read runs switches a multitap's pads
// for the bits still to come only: the bits before it were the pads the
// old select line chose, however late the next JOYn access comes.
TEST_F(Pads, SelectLineSwitchedWhileTheAutomaticReadRuns) {
  joypad_set_multitap(0, true);
  joypad_set_pad(0, 0x0A5F);  // line 0: pads 0 and 1
  joypad_set_pad(1, 0x0000);
  joypad_set_pad(2, 0x0C33);  // line 1: pads 2 and 3
  joypad_set_pad(3, 0x0FFF);
  WriteReg(0x4201, 0xC0);
  WriteReg(0x4200, 0x01);
  place_beam(224, 1200);
  // At 2,496 clocks into the read: nine bits taken and their pulses given,
  // the tenth sampled at 2,560.
  g_cpu.master_cycles += (kClocksPerLine - 1200) + 2496;
  WriteReg(0x4201, 0x00);
  g_cpu.master_cycles += 2000;  // past the read's end
  const uint16_t joy1 = uint16_t(ReadRegOpenBus(0x4218, 0) | ReadRegOpenBus(0x4219, 0) << 8);
  const uint16_t joy3 = uint16_t(ReadRegOpenBus(0x421C, 0) | ReadRegOpenBus(0x421D, 0) << 8);
  // Pad 0's bits 0-8, then pad 2's 0-6 (its own stream, not clocked
  // before); JOY3 the same of pads 1 and 3.
  auto taken = [](uint16_t first, uint16_t second) {
    uint16_t w = 0;
    for (int i = 0; i < 9; i++) w = uint16_t(w << 1 | ((first >> i) & 1));
    for (int i = 0; i < 7; i++) w = uint16_t(w << 1 | ((second >> i) & 1));
    return w;
  };
  EXPECT_EQ(joy1, taken(0x0A5F, 0x0C33));
  EXPECT_EQ(joy3, taken(0x0000, 0x0FFF));
}

// A word read of JOYn gives what the two byte reads at the same clock give,
// at every point of the automatic read, the beam and the read brought up
// by the word read itself (the CPU's clock runs ahead of the beam here):
// with and without a multitap, at every word address $4218-$421E.
TEST_F(Pads, WordReadsGiveTheBytesAcrossTheAutomaticRead) {
  for (bool tap : {false, true}) {
    SCOPED_TRACE(tap ? "multitap on port 1" : "two pads");
    joypad_set_multitap(1, tap);
    for (int i = 0; i < 5; i++) joypad_set_pad(i, uint16_t(0x0A5F ^ (0x111 * i)));
    WriteReg(0x4200, 0x01);  // the automatic read on
    place_beam(224, 1200);
    std::set<uint16_t> seen;
    for (int step = 0; step < 64; step++) {
      g_cpu.master_cycles += 97;  // the beam left behind
      for (uint16_t a = 0x4218; a <= 0x421E; a++) {
        g_cpu.open_bus = 0x5A;
        const uint16_t w = cpu_read16(&g_cpu, 0x00, a);
        EXPECT_EQ(g_cpu.open_bus, w >> 8);
        const uint8_t lo = cpu_read8(&g_cpu, 0x00, a), hi = cpu_read8(&g_cpu, 0x00, uint16_t(a + 1));
        ASSERT_EQ(w, uint16_t(lo | hi << 8)) << std::hex << "$" << a << " step " << std::dec << step;
        if (a == 0x4218) seen.insert(w);
      }
    }
    EXPECT_GT(seen.size(), 8u) << "the reads span the automatic read";
  }
}

}  // namespace
