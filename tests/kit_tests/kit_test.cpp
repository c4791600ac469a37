// Checks of the test kit itself: the assembled ROM and the synthetic builder
// both produce images whose internal checksums hold.
#include <gtest/gtest.h>

#include "tests/kit/synth_rom.h"
#include "tests/kit/temp_dir.h"

using namespace testkit;

namespace {
// Reads ROM images as bytes and checks size, header fields, checksum and address mapping, once for
// the assembled "pattern" ROM and once for images from SynthRom. Two-byte fields go through rd16,
// which takes the low byte first and needs o + 1 to be inside the image.
uint16_t rd16(const std::vector<uint8_t>& d, size_t o) { return uint16_t(d[o] | (d[o + 1] << 8)); }
}

TEST(TestKit, AssembledRomHasHeaderVectorsAndChecksum) {
  auto img = read_bytes(test_rom_path("pattern"));
  ASSERT_EQ(img.size(), 0x20000u);
  EXPECT_EQ(std::string(img.begin() + 0x7FC0, img.begin() + 0x7FC0 + 14), "HALVEX PATTERN");
  EXPECT_EQ(img[0x7FD5], 0x20);
  uint16_t cs = rd16(img, 0x7FDE), cc = rd16(img, 0x7FDC);
  EXPECT_EQ(uint16_t(cs ^ cc), 0xFFFF);
  EXPECT_EQ(snes_byte_sum(img), cs);
  uint16_t reset = rd16(img, 0x7FFC);
  EXPECT_GE(reset, 0x8000);
  // The code bank starts at 0x8000 and maps to file offset 0, so a reset vector of 0x8000 would
  // point at img[0].
  EXPECT_EQ(img[reset - 0x8000], 0x78);  // SEI is the first instruction
}

TEST(TestKit, SynthRomMapsAddressesAndWritesHeader) {
  struct Case { MapKind map; uint32_t addr; size_t off; size_t hdr; };
  // LoROM packs 32 KiB per bank: 0x03FFFF is 3 * 0x8000 + 0x7FFF = 0x1FFFF. HiROM packs 64 KiB, so
  // 0x01ABCD stays 0x1ABCD.
  const Case cases[] = {
      {MapKind::LoROM, 0x008000, 0x0000, 0x7FC0},
      {MapKind::LoROM, 0x808123, 0x0123, 0x7FC0},
      {MapKind::LoROM, 0x03FFFF, 0x1FFFF, 0x7FC0},
      {MapKind::HiROM, 0xC01234, 0x1234, 0xFFC0},
      {MapKind::HiROM, 0x01ABCD, 0x1ABCD, 0xFFC0},
  };
  for (const auto& c : cases) {
    SynthRomSpec s;
    s.map = c.map;
    s.map_mode = c.map == MapKind::LoROM ? 0x20 : 0x21;
    SynthRom r(s);
    EXPECT_EQ(r.offset_of(c.addr), c.off);
    r.put8(c.addr, 0x5A);
    auto img = r.image();
    if (c.off < c.hdr || c.off >= c.hdr + 0x40) {
      EXPECT_EQ(img[c.off], 0x5A);
    }
    EXPECT_EQ(img[c.hdr + 0x15], s.map_mode);
    EXPECT_EQ(img[c.hdr + 0x17], 7);  // 128 KiB
    EXPECT_EQ(rd16(img, c.hdr + 0x1E), snes_byte_sum(img));
  }
  SynthRomSpec h;
  h.copier_header = true;
  EXPECT_EQ(SynthRom(h).image().size(), 0x20000u + 512);
  EXPECT_THROW(SynthRom().offset_of(0x007FFF), std::out_of_range);
}
