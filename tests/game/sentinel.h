// Sentinel-filled memory for the rule tests of translated routines: the
// regions a routine may touch are filled with one byte before the run; after
// it every byte must hold either the word a rule gives or the sentinel.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "runtime/bus/cpu_bus.h"
#include "game/check/harness.h"

namespace sentinel {

constexpr uint8_t kByte = 0xA5;
constexpr uint16_t kWord = 0xA5A5;
using Words = std::map<uint32_t, uint16_t>;  // 24-bit address -> word
using Regions = std::vector<std::pair<uint32_t, uint32_t>>;  // [begin, end), 24-bit

// Direct page and low work RAM without the stack page, the cartridge-RAM
// window (the sprite tables) and the level's spawn list.
inline const Regions& sprite_regions() {
  static const Regions r = {{0x000000, 0x000100}, {0x000200, 0x002000}, {0x006000, 0x008000}, {0x702000, 0x703000}};
  return r;
}

// The regions filled with the sentinel, then `words` written over them.
inline void fill(b00test::StartState& s, const Words& words, const Regions& regions = sprite_regions()) {
  for (const auto& [lo, hi] : regions) s.mem.push_back({lo, std::vector<uint8_t>(hi - lo, kByte)});
  for (const auto& [a, v] : words) s.mem.push_back({a, {uint8_t(v), uint8_t(v >> 8)}});
}

// Every region byte holds the sentinel except the expected words (later
// entries of overlapping words win, as in fill).
inline void expect(const Words& want, const Regions& regions = sprite_regions()) {
  std::map<uint32_t, uint8_t> bytes;
  for (const auto& [a, v] : want) {
    bytes[a] = uint8_t(v);
    bytes[a + 1] = uint8_t(v >> 8);
  }
  int shown = 0;
  for (const auto& [lo, hi] : regions)
    for (uint32_t a = lo; a < hi; a++) {
      const uint8_t got = cpu_read8(&g_cpu, uint8_t(a >> 16), uint16_t(a));
      auto it = bytes.find(a);
      const uint8_t exp = it == bytes.end() ? kByte : it->second;
      if (got != exp && shown++ < 12)
        ADD_FAILURE() << std::hex << "at $" << a << ": $" << int(got) << ", want $" << int(exp);
    }
}

}  // namespace sentinel
