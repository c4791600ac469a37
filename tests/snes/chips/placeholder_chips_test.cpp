// The chips without a model: create reports once and yields null, and every
// entry point accepts the null record the cartridge then holds.
#include <gtest/gtest.h>

#include <string>

#include "snes/chips/cx4.h"
#include "snes/chips/dsp1.h"
#include "snes/chips/sa1.h"
#include "snes/chips/sdd1.h"

namespace {

// Checks how four coprocessor interfaces behave when there is no chip behind them. The capture
// helper runs a callable with stderr redirected and returns the text, so the first test compares
// the null result and the whole message in one statement. The second test hands null straight to
// the entry points and checks the neutral answer that the reading calls give.
template <typename F>
std::string stderr_of(F f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

TEST(PlaceholderChips, CreateReportsAndReturnsNull) {
  uint8_t rom[16] = {}, ram[16] = {};
  // The inner expectation runs while stderr is captured and the outer one compares the complete
  // text, so a second report or extra output fails as well as a missing one.
  EXPECT_EQ(stderr_of([&] { EXPECT_EQ(cx4_create(rom, 16, ram, 16), nullptr); }),
            "[cx4] coprocessor model not available\n");
  EXPECT_EQ(stderr_of([&] { EXPECT_EQ(sa1_create(rom, 16, ram, 16), nullptr); }),
            "[sa1] coprocessor model not available\n");
  EXPECT_EQ(stderr_of([&] { EXPECT_EQ(sdd1_create(rom, 16, ram, 16), nullptr); }),
            "[sdd1] coprocessor model not available\n");
  EXPECT_EQ(stderr_of([&] { EXPECT_EQ(dsp1_create(), nullptr); }), "[dsp1] coprocessor model not available\n");
}

TEST(PlaceholderChips, NullRecordsAreInert) {
  // A marker that the later check on out relies on: a refused read has to leave the caller's byte
  // alone.
  uint8_t out = 0x55;
  EXPECT_EQ(cx4_load_firmware(nullptr, nullptr), 0);
  cx4_reset(nullptr);
  cx4_sync(nullptr, 100);
  cx4_saveload(nullptr, nullptr);
  cx4_saveload_clock(nullptr, nullptr);
  cx4_write(nullptr, 0x7F4F, 1);
  EXPECT_EQ(cx4_read(nullptr, 0x7F5E), 0);
  EXPECT_FALSE(cx4_owns_bus(nullptr));
  EXPECT_EQ(cx4_read_vector_override(nullptr, 0xFFEA), 0);
  EXPECT_EQ(cx4_ram_ptr(nullptr, 0x6000), nullptr);
  EXPECT_EQ(cx4_irq_pending(nullptr), 0);
  cx4_destroy(nullptr);

  EXPECT_EQ(dsp1_load_firmware(nullptr, nullptr), 0);
  dsp1_reset(nullptr);
  dsp1_sync(nullptr, 100);
  dsp1_saveload(nullptr, nullptr);
  dsp1_write(nullptr, 0, 1);
  EXPECT_EQ(dsp1_read(nullptr, 1), 0);
  dsp1_destroy(nullptr);

  sa1_reset(nullptr);
  sa1_sync(nullptr, 100);
  sa1_saveload(nullptr, nullptr);
  sa1_set_cpu_bus_address(nullptr, 0x008000);
  sa1_cpu_write(nullptr, 0, 0x2200, 1);
  EXPECT_EQ(sa1_cpu_read(nullptr, 0, 0x2300, 0xAB), 0xAB) << "open bus";
  EXPECT_EQ(sa1_cpu_memory_ptr(nullptr, 0xC0, 0), nullptr);
  EXPECT_EQ(sa1_cpu_irq_pending(nullptr), 0);
  sa1_destroy(nullptr);

  sdd1_reset(nullptr);
  sdd1_sync();
  sdd1_saveload(nullptr, nullptr);
  sdd1_write(nullptr, 0x4800, 1);
  EXPECT_EQ(sdd1_read(nullptr, 0x4801), 0);
  EXPECT_FALSE(sdd1_cpu_read(nullptr, 0xC00000, &out));
  EXPECT_EQ(out, 0x55);
  EXPECT_EQ(sdd1_mmc_read(nullptr, 0xC00000), 0);
  // Offsets answer -1 because 0 is a valid ROM offset and could not signal that nothing is mapped.
  EXPECT_EQ(sdd1_mmc_offset(nullptr, 0xC00000), -1);
  EXPECT_EQ(sdd1_lorom_window_offset(nullptr, 0, 0x8000), -1);
  sdd1_dma_channel_write(nullptr, 0x4302, 0);
  sdd1_dma_init(nullptr, 0, 0xC00000, 16);
  EXPECT_FALSE(sdd1_dma_active(nullptr, 0));
  EXPECT_EQ(sdd1_dma_get_byte(nullptr, 0), 0);
  sdd1_destroy(nullptr);
}

}  // namespace
