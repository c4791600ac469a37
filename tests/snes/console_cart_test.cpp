// Header analysis, board choice, padding, battery-RAM sizing, the memory
// map of each board and the SA-1 board's saved bus address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/bus/cpu_bus.h"
#include "snes/chips/cx4.h"
#include "snes/chips/sa1.h"
#include "snes/chips/superfx.h"
#include "tests/kit/buffer_saveload.h"
#include "tests/snes/console_fixture.h"

using consoletest::boot;

namespace {

// Boots synthetic ROM images through the loader and checks what comes out: header score, board
// type, padded ROM, battery RAM size and the coprocessor notice. The later tests bypass the choice
// of board: a fixture boots a small LoROM image, then loads a patterned ROM into that console's
// cart under a given type, so an expected read is simply the pattern at a computed offset. Both
// kinds work on the global console g_snes and its cart, so a cart pointer has to be fetched after
// the boot it belongs to. The last tests raise chip IRQs and write and reload an SA-1 board's
// saved block.
struct HeaderCase {
  const char* what;
  uint8_t map, chipset, region;
  bool checksum_ok;
  uint16_t reset;
  uint8_t first_op;
  int expected;
};

// Score terms written out from the header rules: map 2x/3x +10 (odd low
// nibble +3), other maps +1 (odd -6); coprocessor nibble 6-13 -7; chipset low
// nibble 0-6/9/10 +7; region < $15 +7; checksum pair +14; -5; reset bit 15
// +8 else -20; first opcode SEI/CLC +6, JMP/JML/STZ +3, BRK/$FF/STP -6.
TEST(CartHeader, ScoreTerms) {
  // Each row changes one input of the plain row, so a failure names a single term. The plain sum
  // is 10+7+7+14-5+8+6 = 47; with the reset vector below $8000 the +8 turns into -20 and the sum
  // is 19.
  const HeaderCase cases[] = {
      {"plain LoROM", 0x20, 0x00, 0x01, true, 0x8000, 0x78, 10 + 7 + 7 + 14 - 5 + 8 + 6},
      {"map low nibble C", 0x2C, 0x00, 0x01, true, 0x8000, 0x78, 3 + 7 + 7 + 14 - 5 + 8 + 6},
      {"map low nibble 5 is not odd", 0x25, 0x00, 0x01, true, 0x8000, 0x78, 10 + 7 + 7 + 14 - 5 + 8 + 6},
      {"map high nibble 1", 0x10, 0x00, 0x01, true, 0x8000, 0x78, 1 + 7 + 7 + 14 - 5 + 8 + 6},
      {"map high 1, odd low", 0x1A, 0x00, 0x01, true, 0x8000, 0x78, -6 + 7 + 7 + 14 - 5 + 8 + 6},
      {"coprocessor nibble 6", 0x20, 0x60, 0x01, true, 0x8000, 0x78, 10 - 7 + 7 + 7 + 14 - 5 + 8 + 6},
      {"chipset low nibble 7", 0x20, 0x07, 0x01, true, 0x8000, 0x78, 10 + 7 + 14 - 5 + 8 + 6},
      {"region $15", 0x20, 0x00, 0x15, true, 0x8000, 0x78, 10 + 7 + 14 - 5 + 8 + 6},
      {"bad checksum", 0x20, 0x00, 0x01, false, 0x8000, 0x78, 10 + 7 + 7 - 5 + 8 + 6},
      {"reset below $8000", 0x20, 0x00, 0x01, true, 0x0000, 0x78, 10 + 7 + 7 + 14 - 5 - 20 + 6},
      {"JMP first", 0x20, 0x00, 0x01, true, 0x8000, 0x4C, 10 + 7 + 7 + 14 - 5 + 8 + 3},
      {"STP first", 0x20, 0x00, 0x01, true, 0x8000, 0xDB, 10 + 7 + 7 + 14 - 5 + 8 - 6},
      {"LDA first", 0x20, 0x00, 0x01, true, 0x8000, 0xA9, 10 + 7 + 7 + 14 - 5 + 8},
  };
  for (const auto& c : cases) {
    testkit::SynthRomSpec spec;
    spec.map_mode = c.map;
    spec.cart_type = c.chipset;
    spec.country = c.region;
    spec.fix_checksum = c.checksum_ok;
    spec.reset = c.reset;
    testkit::SynthRom rom(spec);
    // $00:8000 is image offset 0. The row with reset vector $0000 still expects the +6 for SEI, so
    // its first opcode has to be found at this same offset.
    rom.put8(0x008000, c.first_op);
    auto img = rom.image();
    if (!c.checksum_ok) {
      // Writing the two low bytes is enough: $12 + $34 = $46, so the low byte of the sum cannot be
      // $FF whatever the high bytes hold.
      img[0x7FDC] = 0x12;  // complement + checksum != $FFFF
      img[0x7FDE] = 0x34;
    }
    CartHeader h;
    readHeader(img.data(), int(img.size()), 0x7FC0, &h);
    EXPECT_EQ(h.score, c.expected) << c.what;
  }
}

TEST(CartHeader, RamSizeByteIsCapped) {
  auto img = consoletest::lorom_image(0x02, 0xF0);
  CartHeader h;
  readHeader(img.data(), int(img.size()), 0x7FC0, &h);
  // A size byte n gives 1024 << n bytes, with n held at 8, so $F0 yields 262,144. Without the cap
  // the shift would be wider than the 32-bit value, which C++ leaves undefined.
  EXPECT_EQ(h.ramSize, 1024u << 8);
}

// Writes a plain header at position p of img that scores like the kit's.
void write_header(std::vector<uint8_t>& img, size_t p, uint8_t map, uint8_t chipset, const char* title = "BOARD") {
  // The title field is exactly 21 bytes. A shorter title is filled with spaces and a longer one is
  // cut, so the copy neither reads past the string nor reaches the map byte at p + 21.
  std::string t = title;
  t.resize(21, ' ');
  std::memcpy(&img[p], t.data(), 21);
  img[p + 21] = map;
  img[p + 22] = chipset;
  // A region below $15, which earns its +7.
  img[p + 25] = 0x01;
  img[p + 28] = 0xFF;  // complement $00FF, checksum $FF00: sum $FFFF
  img[p + 29] = 0x00;
  img[p + 30] = 0x00;
  img[p + 31] = 0xFF;
  // Reset vector $8000, low byte first; for p = $7FC0 this is image offset $7FFC. The caller must
  // leave at least 62 bytes of img from p on, as nothing here checks the bounds.
  img[p + 60] = 0x00;
  img[p + 61] = 0x80;
}

TEST(CartBoard, EqualScoresPickTheEarlierCandidate) {
  // The uniform $EA fill puts the same first opcode behind both reset vectors, so the opcode term
  // cannot break the tie.
  std::vector<uint8_t> img(0x200000, 0xEA);
  write_header(img, 0x7FC0, 0x20, 0x00);
  write_header(img, 0xFFC0, 0x21, 0x00);
  CartHeader lo, hi;
  readHeader(img.data(), int(img.size()), 0x7FC0, &lo);
  readHeader(img.data(), int(img.size()), 0xFFC0, &hi);
  // The tie is the precondition: with unequal scores the board type below would say nothing about
  // the order of the candidates.
  ASSERT_EQ(lo.score, hi.score);
  Snes* s = boot(img);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->cart->type, kCartLoRom);
}

TEST(CartBoard, CopierHeaderedHiRomDropsTheFirst512Bytes) {
  testkit::SynthRomSpec spec;
  spec.size = 0x200000;
  spec.map = testkit::MapKind::HiROM;
  spec.map_mode = 0x21;
  spec.copier_header = true;
  testkit::SynthRom rom(spec);
  // In this map $C0:8000 is offset $8000 after the copier header, and $C0:0000 is offset 0. The
  // $42 there is the marker that must end up as the first ROM byte once the 512 bytes are gone.
  rom.put8(0xC08000, 0x78).put8(0xC00000, 0x42);
  auto img = rom.image();
  ASSERT_EQ(img.size(), 2097664u);
  Snes* s = boot(img);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->cart->type, kCartHiRom);
  EXPECT_EQ(s->cart->romSize, 0x200000u);
  EXPECT_EQ(s->cart->rom[0], 0x42);
}

TEST(CartBoard, ImagesArePaddedByRepeatingTheirTail) {
  // repeat_from and repeat_len describe the first copy, the one placed directly after the image.
  // For 160 KiB that is the last 32 KiB, giving 192 KiB; the second copy, up to 256 KiB, is
  // checked after the loop.
  struct Case { size_t size, padded, repeat_from, repeat_len; };
  const Case cases[] = {
      {0x300000, 0x400000, 0x200000, 0x100000},  // 24 Mbit: last 1 MiB again
      {0x180000, 0x200000, 0x100000, 0x080000},  // 1.5 MiB: last 512 KiB again
      {0x28000, 0x40000, 0x20000, 0x08000},      // 160 KiB -> 32 KiB then 64 KiB
  };
  for (const auto& c : cases) {
    testkit::SynthRomSpec spec;
    spec.size = c.size;
    testkit::SynthRom rom(spec);
    rom.put8(0x008000, 0x78);
    auto img = rom.image();
    // The fill starts at 64 KiB to keep the header and the first opcode intact. i * 7 alone
    // repeats every 256 bytes; the i >> 12 term makes the 4 KiB blocks within one MiB differ, so a
    // copy from the wrong block there shows.
    for (size_t i = 0x10000; i < img.size(); i++) img[i] = uint8_t(i * 7 + (i >> 12));
    Snes* s = boot(img);
    ASSERT_NE(s, nullptr);
    // Has to be fatal: the second comparison below reads up to c.size + repeat_len, which lies
    // inside the ROM only if the padding took place.
    ASSERT_EQ(s->cart->romSize, c.padded) << c.size;
    EXPECT_EQ(0, std::memcmp(s->cart->rom, img.data(), img.size()));
    EXPECT_EQ(0, std::memcmp(s->cart->rom + c.size, img.data() + c.repeat_from, c.repeat_len)) << c.size;
  }
  // 160 KiB: the final 64 KiB copies the padded 128 KiB..192 KiB.
  testkit::SynthRomSpec spec;
  spec.size = 0x28000;
  auto img = testkit::SynthRom(spec).image();
  for (size_t i = 0x10000; i < img.size(); i++) img[i] = uint8_t(i * 13);
  Snes* s = boot(img);
  ASSERT_NE(s, nullptr);
  // The source is the loaded ROM, not img, because its upper half, from $28000 on, exists only
  // through the first padding step.
  EXPECT_EQ(0, std::memcmp(s->cart->rom + 0x30000, s->cart->rom + 0x20000, 0x10000));
}

TEST(CartBoard, TooSmallImageIsRejected) {
  // One byte short of 32 KiB, the smallest size that holds a whole header at $7FC0 with its
  // vectors.
  std::vector<uint8_t> img(0x7FFF, 0);
  EXPECT_EQ(SnesInit(img.data(), int(img.size())), nullptr);
  // A refused load must leave no console behind in the global either.
  EXPECT_EQ(g_snes, nullptr);
}

TEST(CartBoard, ChipsetChoosesTheType) {
  struct Case { uint8_t map, chipset; const char* title; uint8_t sub; int type; };
  // The last row has the plain chipset $00, so it is the title that leads to S-DD1. The two $Fx
  // rows carry a further byte, sub, that goes in front of the header.
  const Case cases[] = {
      {0x20, 0x13, "FX BOARD", 0, kCartSuperFx},
      {0x23, 0x35, "SA1 BOARD", 0, kCartSa1},
      {0x20, 0xF3, "CX4 BOARD", 0x10, kCartCx4},
      {0x20, 0xF5, "OTHER CUSTOM", 0x02, kCartLoRom},  // unknown custom chip: warning only
      {0x20, 0x03, "DSP BOARD", 0, kCartDsp1LoRom},
      {0x22, 0x43, "SDD1 BOARD", 0, kCartSdd1},
      {0x20, 0x00, "STAR OCEAN", 0, kCartSdd1},
  };
  for (const auto& c : cases) {
    testkit::SynthRomSpec spec;
    spec.map_mode = c.map;
    spec.cart_type = c.chipset;
    spec.title = c.title;
    testkit::SynthRom rom(spec);
    rom.put8(0x008000, 0x78);
    auto img = rom.image();
    // The byte just before the header at $7FC0. It is set after the image is built, which leaves
    // the checksum pair, and so the score, as it was.
    img[0x7FBF] = c.sub;
    Snes* s = boot(img);
    ASSERT_NE(s, nullptr) << c.title;
    EXPECT_EQ(s->cart->type, c.type) << c.title;
  }
  // A DSP board that is neither modelled layout fails the load.
  testkit::SynthRomSpec spec;
  spec.cart_type = 0x05;
  EXPECT_EQ(boot(testkit::SynthRom(spec).image()), nullptr);
}

// The cartridge's notice: a board with its Super FX says the coprocessor is
// active on standard output; any other board, a Super FX board whose chip
// is missing and no cartridge at all warn on standard error. Loading a
// cartridge says nothing by itself.
TEST(CartBoard, CoprocessorNotice) {
  const std::string kActive = "[Hardware] SuperFX (GSU-2) coprocessor active.";
  const std::string kMissing = "Warning: SuperFX coprocessor was not initialized!";
  struct Heard { std::string out, err; };
  // Runs the report with both streams captured and hands back what went to each, so a message on
  // the wrong stream is noticed too.
  auto notice = [](const Cart* cart) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    cart_report_coprocessor(cart);
    Heard h;
    h.out = ::testing::internal::GetCapturedStdout();
    h.err = ::testing::internal::GetCapturedStderr();
    return h;
  };
  struct Case { uint8_t map, chipset; const char* title; bool fx; };
  const Case cases[] = {
      {0x20, 0x13, "FX BOARD", true},
      {0x20, 0x1A, "FX BATTERY BOARD", true},
      {0x20, 0x00, "PLAIN BOARD", false},
      {0x20, 0x02, "BATTERY BOARD", false},
      {0x23, 0x35, "SA1 BOARD", false},
  };
  for (const auto& c : cases) {
    testkit::SynthRomSpec spec;
    spec.map_mode = c.map;
    spec.cart_type = c.chipset;
    spec.title = c.title;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Snes* s = boot(testkit::SynthRom(spec).image());
    // These captures must end before notice() starts its own, since googletest allows one capture
    // per stream at a time. They also end before the fatal check below, which would otherwise
    // return with the streams still captured.
    const std::string load_out = ::testing::internal::GetCapturedStdout();
    const std::string load_err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(s, nullptr) << c.title;
    EXPECT_EQ(load_out.find("SuperFX"), std::string::npos) << c.title << ": " << load_out;
    EXPECT_EQ(load_err.find("SuperFX"), std::string::npos) << c.title << ": " << load_err;
    const Heard h = notice(s->cart);
    // Compared with c.fx in both directions: a Super FX board must print the active line and no
    // warning, and the other boards the reverse.
    EXPECT_EQ(h.out.find(kActive) != std::string::npos, c.fx) << c.title << ": " << h.out;
    EXPECT_EQ(h.err.find(kMissing) != std::string::npos, !c.fx) << c.title << ": " << h.err;
  }
  testkit::SynthRomSpec spec;
  spec.cart_type = 0x13;
  Snes* s = boot(testkit::SynthRom(spec).image());
  ASSERT_NE(s, nullptr);
  superfx_destroy(s->cart->superfx);
  // Cleared after the destroy so that the report sees a missing chip and not a dangling pointer.
  s->cart->superfx = nullptr;
  // The casts give both entries one type; the braced list could not be deduced from a Cart* and a
  // bare nullptr.
  for (const Cart* cart : {static_cast<const Cart*>(s->cart), static_cast<const Cart*>(nullptr)}) {
    const Heard h = notice(cart);
    EXPECT_EQ(h.out.find(kActive), std::string::npos) << h.out;
    EXPECT_NE(h.err.find(kMissing), std::string::npos) << h.err;
  }
}

TEST(CartBoard, BatteryRamSizing) {
  struct Case { uint8_t chipset, ram_byte; uint32_t expected; };
  // The size byte is a shift of 1 KiB: $03 is 1024 << 3 = 8,192 and $07 is 131,072. The chipset
  // then decides whether that size stands, is raised to 64 KiB or becomes none.
  const Case cases[] = {
      {0x13, 0x00, 65536},    // Super FX: 1 KiB or less becomes 64 KiB
      {0x13, 0x07, 131072},
      {0x13, 0xFF, 262144},   // huge size byte is capped
      {0x02, 0x03, 8192},     // LoROM with battery
      {0x00, 0x03, 0},        // LoROM, ROM only
      {0x03, 0x00, 0},        // DSP-1: 1 KiB or less is none
      {0x03, 0x03, 8192},
  };
  for (const auto& c : cases) {
    auto img = consoletest::lorom_image(c.chipset, c.ram_byte);
    Snes* s = boot(img);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->cart->sramSize, c.expected) << int(c.chipset) << "/" << int(c.ram_byte);
    // The global size and pointer must describe the same RAM as the cart, also when the size is 0.
    EXPECT_EQ(g_sram_size, int(c.expected));
    EXPECT_EQ(g_sram, s->cart->sram);
  }
}

// ---- board maps, through a cartridge loaded with a known pattern ----

class CartMap : public ::testing::Test {
 protected:
  // XORs the three offset bytes with $5A: pat($18000) is $00 ^ $80 ^ $01 ^ $5A = $DB. pat(0) is
  // $5A, so ROM offset 0 is told apart from the 0 that unmapped addresses read.
  static uint8_t pat(uint32_t off) { return uint8_t(off ^ (off >> 8) ^ (off >> 16) ^ 0x5A); }
  // Boots afresh on each call, so a test may load several boards in turn. The type and RAM size
  // are passed straight to cart_load, with no header deciding them.
  void load(int type, uint32_t romSize, uint32_t sramSize) {
    ASSERT_NE(consoletest::boot(consoletest::lorom_image()), nullptr);
    cart = g_snes->cart;
    std::vector<uint8_t> rom(romSize);
    for (uint32_t i = 0; i < romSize; i++) rom[i] = pat(i);
    cart_load(cart, type, rom.data(), romSize, sramSize);
  }
  Cart* cart = nullptr;
};

TEST_F(CartMap, LoRom) {
  load(kCartLoRom, 0x100000, 8192);
  struct R { uint8_t bank; uint16_t addr; int rom_off; };
  // The offset is (bank & $7F) << 15 | (addr & $7FFF), wrapped to the 1 MiB ROM: bank $C1 gives
  // $41 << 15 = $208000, which wraps to $8000. A rom_off of -1 marks an unmapped address, which
  // reads 0.
  const R reads[] = {
      {0x00, 0x8000, 0x000000}, {0x01, 0x8000, 0x008000}, {0x80, 0xFFFF, 0x007FFF},
      {0x40, 0x1234, 0x201234 % 0x100000}, {0xC1, 0x0000, 0x208000 % 0x100000},
      {0x00, 0x6000, -1}, {0x3F, 0x4000, -1},
  };
  for (const auto& r : reads)
    EXPECT_EQ(cart_read(cart, r.bank, r.addr), r.rom_off < 0 ? 0 : pat(uint32_t(r.rom_off)))
        << std::hex << int(r.bank) << ":" << r.addr;
  // Battery RAM: offset masked by the RAM size, for reads and writes alike.
  cart_write(cart, 0x70, 0x2000, 0x11);
  // $2000 & $1FFF = 0, so the write lands on the first byte of the 8 KiB; bank $F0 then reads it
  // back as a mirror of $70.
  EXPECT_EQ(cart->sram[0], 0x11);
  EXPECT_EQ(cart_read(cart, 0xF0, 0x0000), 0x11);
  cart_write(cart, 0xF0, 0x0001, 0x22);
  EXPECT_EQ(cart_read(cart, 0x70, 0x2001), 0x22);
  EXPECT_EQ(cart_read(cart, 0x7D, 0x0001), 0x22);
  // ROM writes are dropped.
  cart_write(cart, 0x00, 0x8000, 0xEE);
  EXPECT_EQ(cart_read(cart, 0x00, 0x8000), pat(0));
  EXPECT_EQ(cart_getRomPtr(cart, 0x7E, 0x8000), nullptr);
  EXPECT_EQ(cart_getRomPtr(cart, 0x70, 0x0000), nullptr);  // RAM, not ROM
  EXPECT_EQ(cart_getRomPtr(cart, 0x01, 0x8001), cart->rom + 0x8001);
}

TEST_F(CartMap, LoRomWithoutRamReadsRomInTheRamBanks) {
  // 4 MiB makes $70 << 15 = $380000 a real offset, so the expected value comes from there without
  // any wrapping.
  load(kCartLoRom, 0x400000, 0);
  EXPECT_EQ(cart_read(cart, 0x70, 0x0010), pat(0x380010));
  cart_write(cart, 0x70, 0x0010, 0x99);
  EXPECT_EQ(cart_read(cart, 0x70, 0x0010), pat(0x380010));
}

TEST_F(CartMap, HiRom) {
  load(kCartHiRom, 0x200000, 32768);
  EXPECT_EQ(cart_read(cart, 0xC0, 0x0000), pat(0));
  EXPECT_EQ(cart_read(cart, 0x40, 0x1234), pat(0x1234));
  EXPECT_EQ(cart_read(cart, 0x01, 0x8000), pat(0x18000));
  // Here the offset is (bank & $3F) << 16 | addr: $3FFFFF for this address, which wraps to $1FFFFF
  // in a 2 MiB ROM.
  EXPECT_EQ(cart_read(cart, 0xFF, 0xFFFF), pat(0x1FFFFF));
  EXPECT_EQ(cart_read(cart, 0x00, 0x5000), 0);
  cart_write(cart, 0x01, 0x6003, 0x77);  // ((1 << 13) | 3)
  EXPECT_EQ(cart->sram[0x2003], 0x77);
  EXPECT_EQ(cart_read(cart, 0x81, 0x6003), 0x77);
  EXPECT_EQ(cart_read(cart, 0x05, 0x6003), 0x77);  // (5 << 13) & $7FFF = $2000
  EXPECT_EQ(cart_getRomPtr(cart, 0x00, 0x6000), nullptr);
}

TEST_F(CartMap, SuperFx) {
  load(kCartSuperFx, 0x200000, 131072);
  EXPECT_EQ(cart_read(cart, 0x00, 0x4000), 0);
  EXPECT_EQ(cart_read(cart, 0x00, 0x8000), pat(0));
  // Banks $00 and $01 map ROM in 32 KiB steps from $8000, while banks $40 and $C1 below map it in
  // whole 64 KiB banks, so $C1:0000 is offset $10000.
  EXPECT_EQ(cart_read(cart, 0x01, 0x8000), pat(0x8000));
  EXPECT_EQ(cart_read(cart, 0x40, 0x1234), pat(0x1234));
  EXPECT_EQ(cart_read(cart, 0xC1, 0x0000), pat(0x10000));
  EXPECT_EQ(cart_read(cart, 0x7E, 0x0000), 0);
  // Bank $70 and the $6000 window see the same game-pak RAM.
  cart_write(cart, 0x70, 0x0010, 0x3C);
  EXPECT_EQ(cart_read(cart, 0x00, 0x6010), 0x3C);
  cart_write(cart, 0x71, 0x0020, 0x4D);
  // Bank $71 continues bank $70: ($71 - $70) << 16 | $20 = $10020, which is why this test loads
  // 128 KiB of RAM.
  EXPECT_EQ(cart->sram[0x10020], 0x4D);
  EXPECT_EQ(cart_read(cart, 0xF1, 0x0020), 0x4D);
  // This address reads ROM through cart_read, yet gives no direct pointer on this board, so
  // callers must be ready for null even where ROM is mapped.
  EXPECT_EQ(cart_getRomPtr(cart, 0x00, 0x8000), nullptr);
}

TEST_F(CartMap, SuperFxWithoutRamIsOpenBusAndDropsWrites) {
  load(kCartSuperFx, 0x100000, 0);
  // Brings the globals into line with the cart just loaded, so that the accesses through the bus
  // below also find no RAM.
  g_sram = cart->sram;
  g_sram_size = 0;
  g_cpu.open_bus = 0xA7;
  EXPECT_EQ(cart_read(cart, 0x70, 0x0000), 0xA7);
  EXPECT_EQ(cart_read(cart, 0x00, 0x6000), 0xA7);
  cart_write(cart, 0x70, 0x0000, 0x12);  // no crash, nothing stored
  // Through the bus as well.
  g_cpu.open_bus = 0x3B;
  // A second open-bus value shows that the read returns the current one and not something kept
  // from the earlier reads.
  EXPECT_EQ(cpu_read8(&g_cpu, 0x70, 0x0004), 0x3B);
  cpu_write8(&g_cpu, 0x70, 0x0004, 0x99);
  EXPECT_EQ(cart->sram, nullptr);
}

TEST_F(CartMap, Dsp1LoRomWindows) {
  load(kCartDsp1LoRom, 0x100000, 2048);
  cart_write(cart, 0x20, 0x6005, 0x61);
  EXPECT_EQ(cart->sram[5], 0x61);
  // $6805 & $7FF = 5 with 2 KiB of RAM, the byte written through bank $20.
  EXPECT_EQ(cart_read(cart, 0xA0, 0x6805), 0x61);  // masked by the RAM size
  // Bank $40 lies outside the RAM window, so the same $6000 reads ROM there: $206000 wraps to
  // $6000.
  EXPECT_EQ(cart_read(cart, 0x40, 0x6000), pat(((0x40u << 15) | 0x6000) % 0x100000));
  EXPECT_EQ(cart_read(cart, 0x30, 0x6000), cart->sram[0]);
  EXPECT_EQ(cart_read(cart, 0x00, 0x8000), pat(0));
  EXPECT_EQ(cart_getRomPtr(cart, 0x00, 0x6000), nullptr);
  EXPECT_EQ(cart_getRomPtr(cart, 0x20, 0x6000), nullptr);
}

TEST_F(CartMap, Cx4AndSdd1FallBackToLoRomOutsideTheirWindows) {
  for (int type : {int(kCartCx4), int(kCartSdd1)}) {
    load(type, 0x100000, 8192);
    EXPECT_EQ(cart_read(cart, 0x00, 0x8000), pat(0)) << type;
    EXPECT_EQ(cart_read(cart, 0x81, 0x9234), pat(0x9234)) << type;
    cart_write(cart, 0x70, 0x0007, 0x5B);
    EXPECT_EQ(cart->sram[7], 0x5B) << type;
    EXPECT_EQ(cart_read(cart, 0x70, 0x0007), 0x5B) << type;
    EXPECT_EQ(cart_getRomPtr(cart, 0x01, 0x8000), cart->rom + 0x8000) << type;
  }
  // Relies on the loop's order: the cart left loaded is the S-DD1 one.
  EXPECT_EQ(cart_getRomPtr(cart, 0x00, 0x4800), nullptr);  // S-DD1 registers
}

// The CPU's IRQ line: the console's timer flag on every board, and on a
// board with a coprocessor also the IRQ its chip holds (the Super FX's line,
// the Cx4's, the SA-1's towards the S-CPU; the DSP-1 and the S-DD1 have none).
TEST_F(CartMap, ChipIrqsReachTheCpuLine) {
  struct C {
    int type;
    bool has_chip;
    // Puts the chip into a state that holds its IRQ; null for the rows with no such source. Both
    // SA-1 rows set the enable bit and the flag bit together, one pair for each of its two
    // sources.
    void (*raise)(Cart*);
  };
  const C cases[] = {
      {kCartLoRom, false, nullptr},
      {kCartSuperFx, true, [](Cart* c) { c->superfx->irq_line = 1; }},
      {kCartCx4, true, [](Cart* c) { c->cx4->irq_line = 1; }},
      {kCartSa1, true, [](Cart* c) { c->sa1->r.sirq_enable = c->sa1->r.sirq_flag = 0x80; }},
      {kCartSa1, true, [](Cart* c) { c->sa1->r.scdma_enable = c->sa1->r.scdma_flag = 0x20; }},
      {kCartDsp1LoRom, true, nullptr},
      {kCartSdd1, true, nullptr},
  };
  for (const C& c : cases) {
    load(c.type, 0x100000, 8192);
    // Read after load(), which boots again, so the row works on the console that owns this cart.
    Snes* snes = g_snes;
    // With the timer flag down, a pending IRQ can come only from the chip.
    snes->irqFlag = 0;
    EXPECT_EQ(cart_has_chip(cart), c.has_chip) << c.type;
    EXPECT_FALSE(snes_irq_pending(snes, c.has_chip)) << c.type;
    if (c.raise) {
      c.raise(cart);
      EXPECT_TRUE(cart_chip_irq(cart)) << c.type;
      EXPECT_TRUE(snes_irq_pending(snes, true)) << c.type;
      EXPECT_FALSE(snes_irq_pending(snes, false)) << c.type << ": the caller said the board has no chip";
    }
    // The timer flag must be enough by itself, also when the caller passes false and the chip is
    // not asked.
    snes->irqFlag = 1;
    EXPECT_TRUE(snes_irq_pending(snes, false)) << c.type;
  }
  EXPECT_FALSE(cart_chip_irq(nullptr));
}

// The SA-1 board's block: its battery RAM, then the CPU's last bus address
// as a little-endian u32, then the chip's own block.
TEST_F(CartMap, Sa1BoardSavesItsBusAddressBeforeTheChip) {
  load(kCartSa1, 0x100000, 8192);
  ASSERT_NE(cart->sa1, nullptr);
  for (uint32_t i = 0; i < 8192; i++) cart->sram[i] = uint8_t(i * 7 + 1);
  cart->lastBusAddr = 0xC0B2A1;
  testkit::BufferSaveLoad out;
  ASSERT_TRUE(cart_saveload(cart, out.info()));
  // The chip's block is recorded separately and appended as it stands, so this test fixes the
  // order of the parts and the address bytes, not the chip's own layout.
  testkit::BufferSaveLoad chip;
  sa1_saveload(cart->sa1, chip.info());
  std::vector<uint8_t> want(cart->sram, cart->sram + 8192);
  want.insert(want.end(), {0xA1, 0xB2, 0xC0, 0x00});
  want.insert(want.end(), chip.data.begin(), chip.data.end());
  EXPECT_EQ(out.data, want);
  const std::vector<uint8_t> address = {0x56, 0x34, 0x7E, 0x00};
  // Replaces the four address bytes after the 8,192 bytes of RAM, so the load must bring in
  // $7E3456 and not the value that was saved.
  std::copy(address.begin(), address.end(), want.begin() + 8192);
  // Cleared so that the value checked after the load can come only from the stream.
  cart->lastBusAddr = 0;
  testkit::BufferSaveLoad in;
  in.data = want;
  in.rewind_for_load();
  ASSERT_TRUE(cart_saveload(cart, in.info()));
  ASSERT_FALSE(in.error);
  // The load must use up the whole stream: stopping short or running over would shift whatever is
  // saved after this block.
  EXPECT_EQ(in.pos, want.size());
  EXPECT_EQ(cart->lastBusAddr, 0x7E3456u);
  testkit::BufferSaveLoad again;
  ASSERT_TRUE(cart_saveload(cart, again.info()));
  EXPECT_EQ(again.data, want) << "loaded and written again";
}

}  // namespace
