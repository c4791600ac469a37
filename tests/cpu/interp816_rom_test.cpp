// Small 65816 programs, assembled into LoROM images, run on the interpreter
// over a test bus: what only a running program shows (stack wrap in
// emulation mode, interrupts during WAI, block moves across bank ends,
// direct-page wrap).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/interp816.h"
#include "tests/kit/temp_dir.h"

namespace {

// LoROM: banks $7E/$7F are work RAM, $0000-$1FFF of banks $00-$3F (and
// $80-$BF) mirror its first 8 KiB, $8000-$FFFF is ROM; everything else is
// plain memory so that wrong bank carries land somewhere visible. Reading
// $4211 drops a pending IRQ, like the console's timer flag.
struct LoRomBus {
  std::vector<uint8_t> rom;
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x20000);
  std::vector<uint8_t> other = std::vector<uint8_t>(1u << 24);
  Interp816* cpu = nullptr;

  uint8_t* map(uint32_t a, bool write) {
    uint32_t bank = (a >> 16) & 0xFF, off = a & 0xFFFF, low = bank & 0x7F;
    if (bank == 0x7E || bank == 0x7F) return &ram[(bank - 0x7E) * 0x10000 + off];
    if (low < 0x40 && off < 0x2000) return &ram[off];
    if (off >= 0x8000 && low < 0x7E) {
      if (write) return nullptr;
      return &rom[(low * 0x8000 + (off & 0x7FFF)) % rom.size()];
    }
    return &other[a & 0xFFFFFF];
  }
  static uint8_t read8(void* o, uint32_t a) {
    auto* b = static_cast<LoRomBus*>(o);
    if ((a & 0x40FFFF) == 0x004211) b->cpu->irq_wanted = 0;
    return *b->map(a, false);
  }
  static void write8(void* o, uint32_t a, uint8_t v) {
    if (uint8_t* p = static_cast<LoRomBus*>(o)->map(a, true)) *p = v;
  }
  uint8_t wram(uint32_t off) { return ram[off]; }
  uint16_t wram16(uint32_t off) { return uint16_t(ram[off] | (ram[off + 1] << 8)); }
};

struct RomRun {
  LoRomBus bus;
  Interp816* cpu;
  long steps = 0;

  explicit RomRun(const std::string& name) {
    bus.rom = testkit::read_bytes(testkit::test_rom_path(name));
    cpu = interp816_init(&bus, LoRomBus::read8, LoRomBus::write8);
    bus.cpu = cpu;
    interp816_set_brk_hook_enabled(cpu, false);
    interp816_reset(cpu);
  }
  ~RomRun() { interp816_free(cpu); }

  // Runs to STP; while the CPU waits, raises the request the program left
  // in $0F00 (1 IRQ, 2 NMI).
  bool run(long cap = 200000) {
    while (!cpu->stopped && steps < cap) {
      if (cpu->waiting && bus.ram[0x0F00]) {
        if (bus.ram[0x0F00] == 1)
          cpu->irq_wanted = 1;
        else
          cpu->nmi_wanted = 1;
        bus.ram[0x0F00] = 0;
      }
      interp816_runOpcode(cpu);
      steps++;
    }
    return cpu->stopped && bus.wram(0x03FF) == 0xA5;
  }
};

// The generated self-checking program (tools/gen_cpu_selfcheck.py): every
// case compares registers, P, E and the memory written against the
// published rules, including the emulation-mode (dp,X) and stack rules and
// decimal-mode flags; it stops at the first difference.
TEST(Interp816Rom, SelfCheckingProgramPassesEveryCase) {
  RomRun r("cpu_selfcheck");
  ASSERT_FALSE(r.bus.rom.empty());
  const bool passed = r.run(4000000);
  EXPECT_TRUE(passed) << "first failing case " << r.bus.wram16(0x0400) << ", result byte "
                      << int(r.bus.wram(0x0402)) << " (running " << r.bus.wram16(0x1DFA) << ", stopped=" << int(r.cpu->stopped) << ", pc=$"
                      << std::hex << int(r.cpu->pb) << ":" << r.cpu->pc << ")";
}

TEST(Interp816Rom, EmulationModeStackStaysInPageOne) {
  RomRun r("cpu_stack");
  ASSERT_FALSE(r.bus.rom.empty());
  ASSERT_TRUE(r.run()) << "stopped=" << int(r.cpu->stopped) << " pc=" << std::hex << r.cpu->pc;
  auto& b = r.bus;
  EXPECT_EQ(b.wram(0x0400), 0xFE) << "two pushes from $0100";
  EXPECT_EQ(b.wram(0x0401), 0x11) << "first push at $0100";
  EXPECT_EQ(b.wram(0x0402), 0x22) << "second push wrapped to $01FF";
  EXPECT_EQ(b.wram(0x0403), 0x11);
  EXPECT_EQ(b.wram(0x0404), 0x00);
  EXPECT_EQ(b.wram(0x0405), 0xFE) << "JSR from $0100";
  EXPECT_EQ(b.wram(0x0406), b.wram(0x0500)) << "return address high byte at $0100";
  EXPECT_EQ(b.wram(0x0407), b.wram(0x0501)) << "return address low byte at $01FF";
  EXPECT_EQ(b.wram(0x0408), 0x00) << "RTS wraps back";
  EXPECT_EQ(b.wram(0x0409), 0xFE) << "PEA leaves S in page 1";
  EXPECT_EQ(b.wram(0x040A), 0xEF) << "PEA's low byte went to $00FF";
  EXPECT_EQ(b.wram(0x040B), 0xBE);
  EXPECT_EQ(b.wram(0x040C), 0x01) << "PLD from $01FF: S = $0201 put back into page 1";
  EXPECT_EQ(b.wram(0x040D), 0x34) << "PLD read $0200";
  EXPECT_EQ(b.wram(0x040E), 0x12);
  EXPECT_EQ(b.wram(0x040F), 0xFC);
  EXPECT_EQ(b.wram(0x0410), 0xFE) << "RTI pulled exactly three bytes (then PHP pushed one)";
  EXPECT_EQ(b.wram(0x0411), 0xF3) << "RTI's P with M and X forced";
}

TEST(Interp816Rom, InterruptsDuringWaitAndEmulationFrames) {
  RomRun r("cpu_wai");
  ASSERT_TRUE(r.run()) << "stopped=" << int(r.cpu->stopped) << " pc=" << std::hex << r.cpu->pc;
  auto& b = r.bus;
  EXPECT_EQ(b.wram(0x0400), 1) << "IRQ handler ran once";
  EXPECT_EQ(b.wram(0x0401), 1) << "masked IRQ woke the CPU without the handler";
  EXPECT_EQ(b.wram(0x0402), 1) << "NMI handler ran";
  EXPECT_EQ(b.wram16(0x0403), 0x1FFB) << "native frame: four bytes";
  EXPECT_EQ(b.wram(0x0405), 0x00) << "PB pushed first";
  EXPECT_EQ(b.wram(0x0406), 1) << "emulation IRQ handler ran";
  EXPECT_EQ(b.wram(0x0407), 0xFC) << "emulation frame: three bytes";
  EXPECT_EQ(b.wram(0x0408), 0x20) << "IRQ pushes P with B clear";
  EXPECT_EQ(b.wram(0x0409), 0x34) << "BRK pushes P with B set";
  EXPECT_EQ(b.wram(0x040A), b.wram(0x0501)) << "BRK returns past its signature byte";
  EXPECT_EQ(b.wram(0x040D), b.wram(0x0500));
  EXPECT_EQ(b.wram(0x040B), 1) << "COP took the emulation COP vector";
  EXPECT_EQ(b.wram(0x040C), 0xFF) << "every RTI pulled its whole frame";
}

TEST(Interp816Rom, BlockMovesWrapInsideTheirBanks) {
  RomRun r("cpu_moves");
  ASSERT_TRUE(r.run()) << "stopped=" << int(r.cpu->stopped) << " pc=" << std::hex << r.cpu->pc;
  auto& b = r.bus;
  // MVN $7E -> $7F, X from $FFFE.
  EXPECT_EQ(b.wram(0x13000), 0x11);
  EXPECT_EQ(b.wram(0x13001), 0x22);
  EXPECT_EQ(b.wram(0x13002), 0x33) << "source X wrapped to $0000 in bank $7E";
  EXPECT_EQ(b.wram(0x13003), 0x44);
  EXPECT_EQ(b.wram16(0x0400), 0xFFFF);
  EXPECT_EQ(b.wram16(0x0402), 0x0002);
  EXPECT_EQ(b.wram16(0x0404), 0x3004);
  EXPECT_EQ(b.wram(0x0406), 0x7F) << "DB = destination bank";
  // MVP $7E -> $7F, Y from $0001 downwards.
  EXPECT_EQ(b.wram(0x10001), 0xDD);
  EXPECT_EQ(b.wram(0x10000), 0xCC);
  EXPECT_EQ(b.wram(0x1FFFF), 0xBB) << "destination Y wrapped to $FFFF in bank $7F";
  EXPECT_EQ(b.wram(0x1FFFE), 0xAA);
  EXPECT_EQ(b.wram16(0x0408), 0xFFFF);
  EXPECT_EQ(b.wram16(0x040A), 0x1FFF);
  EXPECT_EQ(b.wram16(0x040C), 0xFFFD);
  // 8-bit index: X $FE, $FF, $00, $01.
  EXPECT_EQ(b.wram(0x0010), 0x55);
  EXPECT_EQ(b.wram(0x0011), 0x66);
  EXPECT_EQ(b.wram(0x0012), 0x33);
  EXPECT_EQ(b.wram(0x0013), 0x44);
  EXPECT_EQ(b.wram16(0x0410), 0xFFFF);
  EXPECT_EQ(b.wram16(0x0412), 0x0002);
  EXPECT_EQ(b.wram16(0x0414), 0x0014);
  EXPECT_EQ(b.wram(0x0416), 0x7E);
}

TEST(Interp816Rom, DirectPageWrapWithDLowByteZeroAndNot) {
  RomRun r("cpu_dpage");
  ASSERT_TRUE(r.run()) << "stopped=" << int(r.cpu->stopped) << " pc=" << std::hex << r.cpu->pc;
  auto& b = r.bus;
  EXPECT_EQ(b.wram(0x0400), 0x5A) << "native dp,X wraps in bank 0";
  EXPECT_EQ(b.wram(0x0401), 0x77) << "native (dp,X) pointer in bank 0";
  EXPECT_EQ(b.wram(0x0402), 0x61) << "emulation, D = $0000: inside page 0";
  EXPECT_EQ(b.wram(0x0403), 0x63) << "emulation, D = $0100: inside page 1";
  EXPECT_EQ(b.wram(0x0404), 0x65) << "emulation, D = $0101: no page wrap";
  EXPECT_EQ(b.wram(0x0405), 0x67) << "emulation (dp,X): pointer high byte wraps in the page";
  EXPECT_EQ(b.wram(0x0406), 0x68) << "[dp] never wraps in the page";
}

}  // namespace
