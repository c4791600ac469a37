// Programs a DMA channel through the CPU's register stores, for the DMA
// tests and benchmarks.
#pragma once
#include <cstdint>

#include "runtime/bus/register_access.h"

namespace testkit {

// DMAP, BBAD, A1T/A1B and DAS of channel c, and DASB (the indirect bank)
// where one is given.
inline void dma_channel(int c, uint8_t dmap, uint8_t bAdr, uint32_t src, uint16_t size, int ind_bank = -1) {
  const uint16_t base = uint16_t(0x4300 | (c << 4));
  WriteReg(base + 0, dmap);
  WriteReg(base + 1, bAdr);
  WriteReg(base + 2, uint8_t(src));
  WriteReg(base + 3, uint8_t(src >> 8));
  WriteReg(base + 4, uint8_t(src >> 16));
  WriteReg(base + 5, uint8_t(size));
  WriteReg(base + 6, uint8_t(size >> 8));
  if (ind_bank >= 0) WriteReg(base + 7, uint8_t(ind_bank));
}

}  // namespace testkit
