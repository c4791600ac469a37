// The body kit's access-speed adjustment (the master clocks an operand's
// real address costs over the one its block cost counted) takes shortcuts
// for the common banks; it must equal the plain difference of the two
// region speeds everywhere, with FastROM off and on.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/bus/cpu_bus.h"
#include "runtime/bodies/kit.h"
#include "snes/memory_map.h"

namespace {

// The region edges and a step across every bank half.
std::vector<uint16_t> addresses(bool edges_only) {
  std::vector<uint16_t> v;
  for (uint32_t edge : {0x0000u, 0x2000u, 0x4000u, 0x4200u, 0x6000u, 0x8000u, 0x10000u}) {
    for (int d = -2; d <= 2; d++) {
      const int32_t a = int32_t(edge) + d;
      if (a >= 0 && a <= 0xFFFF) v.push_back(uint16_t(a));
    }
  }
  if (!edges_only)
    for (uint32_t a = 0x0013; a <= 0xFFFF; a += 0x0371) v.push_back(uint16_t(a));
  return v;
}

TEST(KitAccessSpeed, AdjustmentIsTheDifferenceOfTheRegionSpeeds) {
  const std::vector<uint16_t> as = addresses(false), edges = addresses(true);
  const uint8_t saved = g_memsel;
  for (uint8_t memsel : {0, 1}) {
    memmap_memsel_write(memsel);
    for (int env_bank : {0x00, 0x01, 0x3F, 0x40, 0x70, 0x7E, 0x7F, 0x80, 0xBF, 0xC0, 0xFF}) {
      for (uint16_t env_a : edges) {
        const int32_t env = int32_t(cpu_region_speed((uint32_t(env_bank) << 16) | env_a));
        for (int bank = 0; bank < 256; bank++) {
          for (uint16_t a : as) {
            const int32_t want = int32_t(cpu_region_speed((uint32_t(bank) << 16) | a)) - env;
            ASSERT_EQ(kit::adj(uint8_t(bank), a, uint8_t(env_bank), env_a), want)
                << "memsel " << int(memsel) << " $" << std::hex << bank << ":" << a << " counted at $" << env_bank
                << ":" << env_a;
          }
        }
      }
    }
  }
  memmap_memsel_write(saved);
}

}  // namespace
