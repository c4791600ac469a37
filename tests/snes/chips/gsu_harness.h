// Small harness for running hand-encoded GSU programs on a bare chip.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "snes/chips/superfx.h"

namespace gsutest {

// A chip bound to a zeroed ROM and RAM; the program is placed at ROM offset 0,
// which the GSU sees at $00:8000 (outside the cache window while CBR = 0).
struct Chip {
  std::vector<uint8_t> rom;
  std::vector<uint8_t> ram;
  SuperFx* sfx = nullptr;

  explicit Chip(uint32_t rom_size = 0x20000, uint32_t ram_size = 0x20000, bool with_ram = true)
      : rom(rom_size, 0), ram(with_ram ? ram_size : 0, 0) {
    sfx = superfx_create(rom.data(), rom_size, with_ram ? ram.data() : nullptr,
                         with_ram ? ram_size : 0);
  }
  ~Chip() { superfx_destroy(sfx); }
  Chip(const Chip&) = delete;
  Chip& operator=(const Chip&) = delete;

  void load(const std::vector<uint8_t>& program, uint32_t rom_offset = 0) {
    std::memcpy(rom.data() + rom_offset, program.data(), program.size());
  }
  // Points the chip at bank:address and sets GO, as the S-CPU's $301F write does
  // but without the register window (the pipeline holds a NOP).
  void start(uint8_t bank = 0, uint16_t pc = 0x8000) {
    sfx->pbr = bank;
    sfx->r[15].value = pc;
    sfx->pipe = 1;
    sfx->sfr |= kSfrGO;
  }
  // Steps until GO clears; returns the master clocks spent (0 on a runaway).
  int64_t run(int max_steps = 100000) {
    int64_t before = sfx->owed_clocks;
    for (int i = 0; i < max_steps && (sfx->sfr & kSfrGO); i++) superfx_step(sfx);
    if (sfx->sfr & kSfrGO) return 0;
    return before - sfx->owed_clocks;
  }
};

}  // namespace gsutest
