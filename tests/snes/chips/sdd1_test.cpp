// S-DD1: decoder fixtures and round trips through the test encoder, the bank
// mapping, DMA and S-CPU read channels, snapshots, and a ROM on the console.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "runtime/bus/cpu_bus.h"
#include "cpu/interp816.h"
#include "base/bytes.h"
#include "snes/chips/sdd1.h"
#include "tests/kit/buffer_saveload.h"
#include "tests/kit/placed_fields.h"
#include "tests/kit/temp_dir.h"
#include "tests/snes/chips/sdd1_encoder.h"
#include "tests/snes/console_fixture.h"
#include "tests/snes/chips/chip_test_util.h"

namespace {

std::vector<uint8_t> sample(size_t n, int kind) {
  std::vector<uint8_t> v(n);
  uint32_t x = 12345;
  for (size_t i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    switch (kind) {
      case 0: v[i] = 0; break;
      case 1: v[i] = uint8_t(x >> 24); break;                                    // noise
      case 2: v[i] = (i / 16) % 3 ? 0xFF : uint8_t(0x81 | (i & 0x3C));          // tile-like planes
      break;
      default: v[i] = ((x >> 28) == 0) ? uint8_t(x >> 16) : uint8_t(i & 0xF0);  // mostly smooth
    }
  }
  return v;
}

TEST(Sdd1Decoder, HandDecodedFixture) {
  // Header $C0 (one bitplane per bit, context type 0), then codewords 1111
  // 0000...: the first byte's bits, least significant first, are
  // 1 1 0 0 1 1 1 1 (worked out from the run, context and state rules).
  const uint8_t in[] = {0xCF, 0x00, 0x00, 0x00};
  uint8_t out[2] = {0, 0x5A};
  sdd1_decompress(out, in, sizeof in, 1);
  EXPECT_EQ(out[0], 0xF3);
  EXPECT_EQ(out[1], 0x5A) << "exactly the requested length";
  // Pair mode, length 1: one byte stored.
  const uint8_t in2[] = {0x0F, 0xFF, 0xFF};
  uint8_t pair[2] = {0x11, 0x22};
  sdd1_decompress(pair, in2, sizeof in2, 1);
  EXPECT_EQ(pair[1], 0x22);
}

TEST(Sdd1Decoder, RoundTripsEveryMode) {
  for (int planes = 0; planes < 4; planes++)
    for (int ctx = 0; ctx < 4; ctx++)
      for (int kind = 0; kind < 4; kind++)
        for (size_t len : {1u, 2u, 255u, 2048u}) {
          const uint8_t header = uint8_t((planes << 6) | (ctx << 4));
          const auto data = sample(len, kind);
          const auto stream = sdd1test::encode(data, header);
          // The input ends exactly at the stream's last byte: the decoder's
          // look-ahead past it reads 0.
          std::vector<uint8_t> out(len, 0xEE);
          sdd1_decompress(out.data(), stream.data(), uint32_t(stream.size()), uint32_t(len));
          ASSERT_EQ(out, data) << "header " << int(header) << " kind " << kind << " length " << len;
        }
  // Smooth data compresses.
  const auto zeros = sample(4096, 0);
  EXPECT_LT(sdd1test::encode(zeros, 0x00).size(), 100u);
}

// The fast decoder against the bit-serial one, on random input bytes (any
// byte string is a valid stream) and on encoded data, in every header mode:
// the same output and the same input consumed.
TEST(Sdd1Decoder, FastDecoderMatchesTheBitSerialOne) {
  uint32_t x = 0x9E3779B9u;
  auto rnd = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  for (int header = 0; header < 256; header += 0x10) {
    for (int trial = 0; trial < 12; trial++) {
      const uint32_t len = trial == 0 ? 0 : 1 + rnd() % (trial < 6 ? 40 : 3000);
      const uint32_t n = len ? len : 65536;
      std::vector<uint8_t> in;
      if (trial % 2) {
        // Encoded data with long runs, so that high code orders occur.
        std::vector<uint8_t> data(n);
        for (uint32_t i = 0; i < n; i++) data[i] = (rnd() & 31) ? uint8_t((i & 8) ? 0xFF : 0x00) : uint8_t(rnd());
        in = sdd1test::encode(data, uint8_t(header));
        // A stream cut short reads 0 beyond.
        in.erase(in.end() - std::ptrdiff_t(rnd() % (in.size() / 2 + 1)), in.end());
      } else {
        in.resize(1 + rnd() % (8 * n + 16));
        for (auto& b : in) b = uint8_t(rnd() >> 7);
        // Bias some streams toward few escapes or many.
        if (trial % 4 == 2)
          for (auto& b : in) b &= uint8_t(rnd());
        in[0] = uint8_t((header & 0xF0) | (in[0] & 0x0F));
      }
      std::vector<uint8_t> fast(n + 1, 0xA5), ref(n + 1, 0xA5);
      const uint32_t end_fast = sdd1_decompress(fast.data(), in.data(), uint32_t(in.size()), len);
      const uint32_t end_ref = sdd1_decompress_reference(ref.data(), in.data(), uint32_t(in.size()), len);
      ASSERT_EQ(fast, ref) << "header " << header << " trial " << trial << " length " << len;
      ASSERT_EQ(end_fast, end_ref) << "header " << header << " trial " << trial;
    }
  }
}

class Sdd1Chip : public ::testing::Test {
 protected:
  void SetUp() override {
    rom.assign(0x400000, 0);
    for (uint32_t i = 0; i < rom.size(); i += 0x8000) rom[i] = uint8_t(i >> 15);
    s = sdd1_create(rom.data(), uint32_t(rom.size()), nullptr, 0);
    sdd1_reset(s);
  }
  void TearDown() override { sdd1_destroy(s); }
  // Places a stream at a ROM offset.
  void place(uint32_t offset, const std::vector<uint8_t>& stream) {
    std::memcpy(rom.data() + offset, stream.data(), stream.size());
  }
  std::vector<uint8_t> rom;
  Sdd1* s = nullptr;
};

TEST_F(Sdd1Chip, BankMapping) {
  EXPECT_EQ(sdd1_mmc_offset(s, 0xC00000), 0x000000);
  EXPECT_EQ(sdd1_mmc_offset(s, 0xD00000), 0x100000);
  EXPECT_EQ(sdd1_mmc_offset(s, 0xE00000), 0x200000);
  EXPECT_EQ(sdd1_mmc_offset(s, 0xF12345), 0x312345);
  sdd1_write(s, 0x4807, 0x01);
  EXPECT_EQ(sdd1_mmc_offset(s, 0xF00000), 0x100000);
  EXPECT_EQ(sdd1_read(s, 0x4807), 0x01);
  sdd1_write(s, 0x4806, 0xFF);
  EXPECT_EQ(sdd1_read(s, 0x4806), 0x8F);
  EXPECT_EQ(sdd1_read(s, 0x480E), 0) << "bit 3 set";
  // LoROM window: banks $20-$3F fold onto $00-$1F with $4805 bit 7.
  EXPECT_EQ(sdd1_lorom_window_offset(s, 0x20, 0x8000), 0x100000);
  sdd1_write(s, 0x4805, 0x81);
  EXPECT_EQ(sdd1_lorom_window_offset(s, 0x20, 0x8000), 0x000000);
  EXPECT_EQ(sdd1_lorom_window_offset(s, 0xA0, 0x8000), 0x100000) << "$4807 governs the upper half";
  EXPECT_EQ(sdd1_lorom_window_offset(s, 0x00, 0x7FFF), -1);
  Sdd1* none = sdd1_create(nullptr, 0, nullptr, 0);
  EXPECT_EQ(sdd1_mmc_offset(none, 0xC00000), -1);
  EXPECT_EQ(sdd1_mmc_read(none, 0xC00000), 0);
  sdd1_destroy(none);
}

TEST_F(Sdd1Chip, DmaDeliversTheStreamAndDisarms) {
  const auto data = sample(300, 2);
  place(0x108000, sdd1test::encode(data, 0x40));
  sdd1_write(s, 0x4800, 0x05);
  sdd1_write(s, 0x4801, 0x04);
  sdd1_dma_init(s, 0, 0xD08000, 300);
  EXPECT_FALSE(sdd1_dma_active(s, 0)) << "$4801 bit clear: the ROM bytes flow";
  sdd1_dma_init(s, 2, 0xD08000, 300);
  ASSERT_TRUE(sdd1_dma_active(s, 2));
  EXPECT_EQ(sdd1_dma_src_addr(s, 2), 0xD08000u);
  std::vector<uint8_t> got;
  while (sdd1_dma_active(s, 2)) got.push_back(sdd1_dma_get_byte(s, 2));
  EXPECT_EQ(got, data);
  EXPECT_EQ(sdd1_read(s, 0x4801), 0x00) << "the channel's bit clears at the end";
  // Size 0 is 65,536 bytes.
  sdd1_write(s, 0x4801, 0x04);
  sdd1_dma_init(s, 2, 0xD08000, 0);
  int n = 0;
  while (sdd1_dma_active(s, 2)) {
    sdd1_dma_get_byte(s, 2);
    n++;
  }
  EXPECT_EQ(n, 65536);
}

TEST_F(Sdd1Chip, CpuReadChannel) {
  const auto data = sample(8, 1);
  place(0x008000, sdd1test::encode(data, 0xC0));
  for (int i = 0; i < 5; i++) sdd1_dma_channel_write(s, uint16_t(0x4332 + i), std::vector<uint8_t>{0x00, 0x80, 0xC0, 8, 0}[i]);
  uint8_t v = 0;
  EXPECT_FALSE(sdd1_cpu_read(s, 0xC08000, &v)) << "not enabled";
  sdd1_write(s, 0x4800, 0x08);
  sdd1_write(s, 0x4801, 0x08);
  EXPECT_FALSE(sdd1_cpu_read(s, 0xC08001, &v)) << "another address";
  std::vector<uint8_t> got;
  for (int i = 0; i < 8; i++) {
    ASSERT_TRUE(sdd1_cpu_read(s, 0xC08000, &v));
    got.push_back(v);
  }
  EXPECT_EQ(got, data);
  EXPECT_EQ(sdd1_read(s, 0x4801), 0x00);
  EXPECT_FALSE(sdd1_cpu_read(s, 0xC08000, &v));
  // Writing $4801 = 0 releases a half-read buffer.
  sdd1_write(s, 0x4801, 0x08);
  ASSERT_TRUE(sdd1_cpu_read(s, 0xC08000, &v));
  EXPECT_NE(s->read_channel[3].buffer, nullptr);
  sdd1_write(s, 0x4801, 0x00);
  EXPECT_EQ(s->read_channel[3].buffer, nullptr);
}

TEST_F(Sdd1Chip, SnapshotMidTransferResumesWithTheRightBytes) {
  const auto data = sample(1000, 3);
  place(0x208000, sdd1test::encode(data, 0x80));
  sdd1_write(s, 0x4800, 0x02);
  sdd1_write(s, 0x4801, 0x02);
  sdd1_dma_init(s, 1, 0xE08000, 1000);
  std::vector<uint8_t> got;
  for (int i = 0; i < 400; i++) got.push_back(sdd1_dma_get_byte(s, 1));
  testkit::BufferSaveLoad buf;
  sdd1_saveload(s, buf.info());
  EXPECT_GE(buf.data.size(), 118u);
  Sdd1* t = sdd1_create(rom.data(), uint32_t(rom.size()), nullptr, 0);
  sdd1_reset(t);
  buf.rewind_for_load();
  sdd1_saveload(t, buf.info());
  ASSERT_FALSE(buf.error);
  while (sdd1_dma_active(t, 1)) got.push_back(sdd1_dma_get_byte(t, 1));
  EXPECT_EQ(got, data);
  sdd1_destroy(t);
}

// The saved block in the order the chip has always written it: the
// registers; each DMA channel (armed, source, position, remaining, decoded);
// each transfer's buffer size and read position; each S-CPU read channel
// (source, size, active, buffer size, read position). Every stream is
// decoded and part read, so that the load decodes it again.
TEST_F(Sdd1Chip, SavedBlockKeepsItsByteOrder) {
  using testkit::placed;
  std::vector<testkit::PlacedField> fs = {placed(0, s->dma_enable), placed(1, s->decomp_enable), placed(2, s->bank)};
  for (size_t k = 0; k < 8; k++) {
    Sdd1DmaChannel& d = s->dma_channel[k];
    Sdd1ReadChannel& r = s->read_channel[k];
    const size_t dma = 6 + 14 * k, read = 182 + 15 * k;
    fs.insert(fs.end(), {placed(dma + 1, d.source, 0xFFFFFF), placed(dma + 5, d.position, 0xFFFFFF),
                         placed(dma + 9, d.remaining), placed(read, r.source, 0xFFFFFF), placed(read + 4, r.size)});
  }
  std::vector<uint8_t> want = testkit::fill_placed(fs, 302);
  for (uint32_t k = 0; k < 8; k++) {
    Sdd1DmaChannel& d = s->dma_channel[k];
    Sdd1ReadChannel& r = s->read_channel[k];
    const size_t dma = 6 + 14 * k, stream = 118 + 8 * k, read = 182 + 15 * k;
    d.armed = want[dma] = 1;
    d.decoded = want[dma + 13] = 1;
    d.buffer_size = 0x40 + k;
    d.read_pos = 3 * k;
    store_le32(&want[stream], d.buffer_size);
    store_le32(&want[stream + 4], d.read_pos);
    r.active = want[read + 6] = 1;
    r.buffer_size = 0x300 + 0x11 * k;
    r.read_pos = 0x51 * k;
    store_le32(&want[read + 7], r.buffer_size);
    store_le32(&want[read + 11], r.read_pos);
  }
  testkit::BufferSaveLoad out;
  sdd1_saveload(s, out.info());
  EXPECT_EQ(out.data, want);
  Sdd1* t = sdd1_create(rom.data(), uint32_t(rom.size()), nullptr, 0);
  testkit::BufferSaveLoad in;
  in.data = want;
  in.rewind_for_load();
  sdd1_saveload(t, in.info());
  ASSERT_FALSE(in.error);
  EXPECT_EQ(in.pos, want.size());
  testkit::BufferSaveLoad again;
  sdd1_saveload(t, again.info());
  EXPECT_EQ(again.data, want) << "loaded and written again";
  sdd1_destroy(t);
}

// A block whose streams are longer than any transfer or read channel can
// be (a damaged file) loads with those streams dropped, not decoded at
// that length.
TEST_F(Sdd1Chip, StreamsLongerThanAChannelTakesAreNotDecoded) {
  const auto data = sample(64, 1);
  place(0x008000, sdd1test::encode(data, 0x40));
  sdd1_write(s, 0x4800, 0x03);
  sdd1_write(s, 0x4801, 0x03);
  sdd1_dma_init(s, 0, 0xC08000, 64);
  sdd1_dma_get_byte(s, 0);
  const uint8_t channel1[] = {0x00, 0x80, 0xC0, 64, 0};  // $4312-$4316: source $C08000, 64 bytes
  for (int i = 0; i < 5; i++) sdd1_dma_channel_write(s, uint16_t(0x4312 + i), channel1[i]);
  uint8_t v = 0;
  ASSERT_TRUE(sdd1_cpu_read(s, 0xC08000, &v));
  testkit::BufferSaveLoad buf;
  sdd1_saveload(s, buf.info());
  ASSERT_EQ(buf.data.size(), 302u);
  store_le32(&buf.data[118], 65537);           // DMA channel 0's buffer
  store_le32(&buf.data[182 + 15 + 7], 65537);  // read channel 1's
  Sdd1* t = sdd1_create(rom.data(), uint32_t(rom.size()), nullptr, 0);
  buf.rewind_for_load();
  sdd1_saveload(t, buf.info());
  ASSERT_FALSE(buf.error);
  EXPECT_EQ(t->dma_channel[0].buffer, nullptr);
  EXPECT_EQ(t->dma_channel[0].buffer_size, 0u);
  EXPECT_EQ(t->dma_channel[0].decoded, 0) << "the transfer decodes afresh";
  EXPECT_EQ(t->read_channel[1].buffer, nullptr);
  EXPECT_EQ(t->read_channel[1].buffer_size, 0u);
  sdd1_destroy(t);
}

TEST_F(Sdd1Chip, ToBufAndTestDecompressAgree) {
  const auto data = sample(500, 2);
  const auto stream = sdd1test::encode(data, 0x10);
  // At the very end of the ROM: the copy reads zeros beyond it.
  place(uint32_t(rom.size() - stream.size()), stream);
  const uint32_t a24 = 0xF00000 | uint32_t(0xFFFFF - stream.size() + 1);
  std::vector<uint8_t> a(500), b(500);
  EXPECT_EQ(sdd1_decompress_to_buf(s, a24, 1000, a.data(), 500), 500u);
  EXPECT_EQ(sdd1_test_decompress(s, a24, 1000, b.data(), 500), 500u);
  EXPECT_EQ(a, data);
  EXPECT_EQ(b, data);
  EXPECT_EQ(sdd1_decompress_to_buf(s, a24, 0, a.data(), 500), 0u);
}

// ---- on the console ----


TEST(Sdd1Console, DmaAndReadsOfACompressedStream) {
  auto img = testkit::read_bytes(testkit::test_rom_path("sdd1_dma"));
  ASSERT_GE(img.size(), 0x10000u);
  const auto data = sample(256, 2);
  const auto stream = sdd1test::encode(data, 0x00);
  std::memcpy(img.data() + 0x8000, stream.data(), stream.size());  // $C0:8000
  Snes* snes = consoletest::boot(img);
  ASSERT_NE(snes, nullptr);
  ASSERT_EQ(snes->cart->type, kCartSdd1);
  ASSERT_NE(snes->cart->sdd1, nullptr);
  ASSERT_TRUE(chiptest::run_until_done(snes, 200000)) << "program did not finish";
  EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x2000, g_ram + 0x2100), data);
  EXPECT_EQ(g_ram[0x0010], 0x00) << "$4801 after the DMA";
  EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x20, g_ram + 0x24), std::vector<uint8_t>(data.begin(), data.begin() + 4));
}

}  // namespace
