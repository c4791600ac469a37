// A console built from a synthetic LoROM image, for the console tests.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "runtime/cpu_state.h"
#include "snes/cart.h"
#include "snes/dma.h"
#include "snes/joypad.h"
#include "snes/ppu.h"
#include "snes/snes.h"
#include "tests/kit/synth_rom.h"

namespace consoletest {

inline Snes* boot(const std::vector<uint8_t>& img) {
  snes_beam_hold(0);
  for (int p = 0; p < 2; p++) joypad_set_multitap(p, false);
  Snes* s = SnesInit(img.data(), int(img.size()));
  if (s) snes_saveload_set_version(9);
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
