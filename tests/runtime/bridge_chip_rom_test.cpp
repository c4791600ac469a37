// The interpreter's reads on coprocessor boards: the bridge serves the ROM
// halves of the banks itself; every byte, open-bus value and noted bus
// address must be the ones the CPU bus's general read leaves, whatever the
// board, the chip's bank registers or the Super FX's hold of its buses.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/frame/run_frame.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/bridge/interp_bridge.h"
#include "snes/cart.h"
#include "snes/chips/sdd1.h"
#include "snes/chips/superfx.h"
#include "snes/snes.h"
#include "tests/kit/synth_rom.h"

namespace {

const GameInfo kGame = {"rt", nullptr, nullptr, nullptr, nullptr, "save", nullptr, nullptr,
                        nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr};

struct Board {
  const char* title;
  testkit::MapKind map;
  uint8_t map_mode, chipset, sub;
  int type;
};

const Board kBoards[] = {
    {"CX4 BOARD", testkit::MapKind::LoROM, 0x20, 0xF3, 0x10, kCartCx4},
    {"DSP BOARD", testkit::MapKind::LoROM, 0x20, 0x03, 0, kCartDsp1LoRom},
    {"SUPER KESTO KART", testkit::MapKind::HiROM, 0x31, 0x05, 0, kCartDsp1HiRom},
    {"SDD1 BOARD", testkit::MapKind::LoROM, 0x22, 0x43, 0, kCartSdd1},
    {"FX BOARD", testkit::MapKind::LoROM, 0x20, 0x13, 0, kCartSuperFx},
    {"SA1 BOARD", testkit::MapKind::LoROM, 0x23, 0x35, 0, kCartSa1},
};

// Addresses the run below loads with LDA long.
const uint32_t kRunReads[] = {0x009ABC, 0x01FFFF, 0x3F8001, 0x80C000, 0xA0FF00, 0xBFFFFE};

// Boots the board with an image whose bytes differ from their neighbours
// (header and program kept), then runs the program: each kRunReads byte
// stored to $0200 + i, then RTL. The run also sets the bridge up for the board.
std::vector<uint8_t> boot_and_run(const Board& b) {
  testkit::SynthRomSpec spec;
  spec.map = b.map;
  spec.map_mode = b.map_mode;
  spec.cart_type = b.chipset;
  spec.title = b.title;
  spec.size = 0x200000;  // banks $20-$3F are no mirror of $00-$1F
  testkit::SynthRom rom(spec);
  std::vector<uint8_t> prog;
  for (size_t i = 0; i < sizeof kRunReads / sizeof kRunReads[0]; i++) {
    const uint32_t a = kRunReads[i];
    prog.insert(prog.end(), {0xAF, uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), 0x8D, uint8_t(0x00 + i), 0x02});
  }
  prog.push_back(0x6B);
  std::vector<uint8_t> img = rom.image();
  const size_t header = rom.header_offset() - 0x10, code = rom.offset_of(0x008000);
  for (size_t i = 0; i < img.size(); i++)
    if ((i < header || i >= header + 0x50) && (i < code || i >= code + prog.size()))
      img[i] = uint8_t((i * 31 + 7) ^ (i >> 9) ^ (i >> 17));
  for (size_t i = 0; i < prog.size(); i++) img[code + i] = prog[i];
  img[header + 0x0F] = b.sub;  // $xFBF: the custom chip's sub-type
  RtlRegisterGame(&kGame);
  if (!SnesInit(img.data(), int(img.size()))) return {};
  cpu_select_empty_program();
  interp_bridge_frame_reset();
  g_cpu.e = 0;
  g_cpu.mf = 1;
  g_cpu.xf = 1;
  g_cpu.i = 1;
  g_cpu.s = 0x1FF0;
  g_cpu.dp = 0;
  g_cpu.db = 0;
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008000), 1) << b.title;
  return img;
}

// One read both ways: the callback these boards' runs read through, then the
// bus's general read, each from the same open-bus byte.
void expect_same_read(uint32_t a) {
  SCOPED_TRACE(testing::Message() << "address $" << std::hex << a);
  Cart* cart = g_snes->cart;
  g_cpu.open_bus = 0xE7;
  cart->lastBusAddr = 0;
  const uint8_t got = bridge_bus_read_chip(&g_cpu, a);
  const uint8_t got_bus = g_cpu.open_bus;
  const uint32_t got_addr = cart->lastBusAddr;
  g_cpu.open_bus = 0xE7;
  cart->lastBusAddr = 0;
  const uint8_t want = cpu_read8(&g_cpu, uint8_t(a >> 16), uint16_t(a));
  EXPECT_EQ(got, want);
  EXPECT_EQ(got_bus, g_cpu.open_bus);
  EXPECT_EQ(got_addr, cart->lastBusAddr);
}

// Every bank, addresses at both ends and inside the ROM half, and the
// memory windows below it (the register range is left out: its reads
// change what they read).
void expect_same_reads() {
  for (int bank = 0; bank < 0x100; bank++)
    for (uint16_t adr : {0x0123, 0x6000, 0x7FFF, 0x8000, 0x9ABC, 0xC001, 0xFFFF}) {
      if (!(bank & 0x40) && adr >= 0x2000 && adr < 0x6000) continue;
      expect_same_read((uint32_t(bank) << 16) | adr);
    }
}

TEST(BridgeChipRom, ReadsMatchTheBusOnEveryBoard) {
  for (const Board& b : kBoards) {
    SCOPED_TRACE(b.title);
    const std::vector<uint8_t> img = boot_and_run(b);
    ASSERT_FALSE(img.empty());
    ASSERT_EQ(g_snes->cart->type, b.type);
    for (size_t i = 0; i < sizeof kRunReads / sizeof kRunReads[0]; i++) {
      const uint32_t a = kRunReads[i];
      EXPECT_EQ(g_ram[0x200 + i], cpu_read8(&g_cpu, uint8_t(a >> 16), uint16_t(a))) << std::hex << a;
    }
    expect_same_reads();
  }
}

// The S-DD1's bank registers move the banks $20-$3F/$A0-$BF windows.
TEST(BridgeChipRom, Sdd1WindowsFollowTheBankRegisters) {
  const std::vector<uint8_t> img = boot_and_run(kBoards[3]);
  ASSERT_FALSE(img.empty());
  Sdd1* s = g_snes->cart->sdd1;
  ASSERT_NE(s, nullptr);
  for (uint8_t v1 : {0x01, 0x81, 0x8F})
    for (uint8_t v3 : {0x03, 0x82}) {
      s->bank[1] = v1;
      s->bank[3] = v3;
      for (uint32_t a : {0x208000u, 0x3FFFFFu, 0xA09ABCu, 0xBF8001u, 0x1F8000u}) expect_same_read(a);
    }
}

// A running Super FX holds the ROM (RON) or the RAM (RAN): the CPU gets the
// chip's fixed answers there and the plain bytes elsewhere.
TEST(BridgeChipRom, SuperFxBusHoldsFollowTheChip) {
  const std::vector<uint8_t> img = boot_and_run(kBoards[4]);
  ASSERT_FALSE(img.empty());
  SuperFx* fx = g_snes->cart->superfx;
  ASSERT_NE(fx, nullptr);
  for (bool go : {false, true})
    for (uint8_t hold : {0x00, 0x08, 0x10, 0x18}) {
      SCOPED_TRACE(testing::Message() << "GO " << go << " hold " << int(hold));
      fx->sfr = uint16_t(go ? (fx->sfr | kSfrGO) : (fx->sfr & ~kSfrGO));
      fx->scmr = uint8_t((fx->scmr & ~0x18) | hold);
      for (uint32_t a : {0x008000u, 0x01FFFFu, 0x408000u, 0x5FFFFFu, 0x70C000u, 0x808001u, 0xC0FFFFu, 0x006001u})
        expect_same_read(a);
    }
  fx->sfr = uint16_t(fx->sfr & ~kSfrGO);
}

// Code in work RAM starts the Super FX on a program of its RAM (a loop),
// with both buses its own (the registers set before), reads a ROM byte the
// runs have read before while the chip was idle, and stops the chip: the
// CPU gets the chip's answer there, whether its instructions go one by one
// after every instruction's catch-up or by events (where the start, the
// run's first instruction, goes alone and reads from the bus's pages).
TEST(BridgeChipRom, SuperFxRunningHoldsTheRomForInstructionsAlone) {
  const uint8_t prog[] = {
      0x8D, 0x1F, 0x30,        // sta $301F: R15 high, the chip starts
      0xAF, 0xBC, 0x9A, 0x00,  // lda $009ABC
      0x8D, 0x00, 0x03,        // sta $0300
      0x9C, 0x30, 0x30,        // stz $3030: the chip stops
      0x6B};                   // rtl
  for (const bool each : {true, false}) {
    SCOPED_TRACE(each ? "catch-up after every instruction" : "by events");
    ASSERT_FALSE(boot_and_run(kBoards[4]).empty());
    SuperFx* fx = g_snes->cart->superfx;
    ASSERT_NE(fx, nullptr);
    const uint8_t plain = cpu_read8(&g_cpu, 0x00, 0x9ABC);
    cpu_write8(&g_cpu, 0x70, 0x0000, 0x05);  // bra -2 (a loop) / nop
    cpu_write8(&g_cpu, 0x70, 0x0001, 0xFE);
    cpu_write8(&g_cpu, 0x70, 0x0002, 0x01);
    cpu_write8(&g_cpu, 0x00, 0x3034, 0x70);  // PBR
    cpu_write8(&g_cpu, 0x00, 0x303A, 0x18);  // SCMR: ROM and RAM the chip's
    cpu_write8(&g_cpu, 0x00, 0x301E, 0x00);  // R15 low
    for (size_t i = 0; i < sizeof prog; i++) g_ram[0x2000 + i] = prog[i];
    g_cpu.a = 0;
    g_cpu.s = 0x1FF0;
    interp_bridge_set_sync_each_for_tests(each);
    EXPECT_EQ(interp_bridge_run(&g_cpu, 0x7E2000), 1);
    interp_bridge_set_sync_each_for_tests(0);
    EXPECT_FALSE(fx->sfr & kSfrGO);
    fx->sfr = uint16_t(fx->sfr | kSfrGO);
    const uint8_t held = cpu_read8(&g_cpu, 0x00, 0x9ABC);
    fx->sfr = uint16_t(fx->sfr & ~kSfrGO);
    ASSERT_NE(held, plain);
    EXPECT_EQ(g_ram[0x300], held);
  }
}

}  // namespace
