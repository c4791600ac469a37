// A console built from a synthetic LoROM image, for the console tests.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "runtime/bus/cpu_state.h"
#include "snes/cart.h"
#include "snes/chips/superfx.h"
#include "snes/dma.h"
#include "snes/joypad.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"
#include "tests/kit/synth_rom.h"

namespace consoletest {

inline Snes* boot(const std::vector<uint8_t>& img) {
  snes_beam_hold(0);
  for (int p = 0; p < 2; p++) joypad_set_multitap(p, false);
  Snes* s = SnesInit(img.data(), int(img.size()));
  if (s) snes_saveload_set_version(10);
  return s;
}

inline std::vector<uint8_t> lorom_image(uint8_t cart_type = 0x00, uint8_t ram_byte = 0x00) {
  testkit::SynthRomSpec spec;
  spec.cart_type = cart_type;
  spec.ram_size_byte = ram_byte;
  testkit::SynthRom rom(spec);
  rom.put8(0x008000, 0x78);  // SEI at the reset vector
  return rom.image();
}

// A Super FX board whose ROM holds (i * rom_mul + rom_add) ^ (i >> rom_shift)
// at every byte outside the header and whose game-pak RAM holds
// i * ram_mul + ram_add, so that every window reads back distinct bytes.
// Null when the console or the chip's RAM is not there.
inline Snes* boot_patterned_superfx(const char* title, unsigned rom_mul, unsigned rom_add, unsigned rom_shift,
                                    unsigned ram_mul, unsigned ram_add) {
  testkit::SynthRomSpec spec;
  spec.cart_type = 0x13;
  spec.title = title;
  testkit::SynthRom rom(spec);
  std::vector<uint8_t> img = rom.image();
  const size_t header = rom.header_offset() - 0x10;
  for (size_t i = 0; i < img.size(); i++)
    if (i < header || i >= header + 0x50) img[i] = uint8_t((i * rom_mul + rom_add) ^ (i >> rom_shift));
  Snes* snes = boot(img);
  if (!snes || !snes->cart->superfx || !snes->cart->superfx->ram) return nullptr;
  SuperFx* fx = snes->cart->superfx;
  for (uint32_t i = 0; i < fx->ram_size; i++) fx->ram[i] = uint8_t(i * ram_mul + ram_add);
  return snes;
}

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    snes = boot(lorom_image());
    ASSERT_NE(snes, nullptr);
  }
  // Advances the CPU clock and brings the beam along.
  void run_clocks(uint64_t n) {
    g_cpu.master_cycles += n;
    snes_sync_master_clock(snes, g_cpu.master_cycles);
  }
  // Puts the beam at a position without running the events in between.
  void place_beam(uint16_t v, uint16_t h) {
    snes->vPos = v;
    snes->hPos = h;
    snes->beamClock = g_cpu.master_cycles;
    snes_beam_placed();
  }
  Snes* snes = nullptr;
};

}  // namespace consoletest
