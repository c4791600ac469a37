// Fields of a live record paired with the offsets their bytes hold in a
// saved block, for tests that pin a block's byte order: every field gets a
// value of its own, and the block the record must save is built from the
// offsets alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace testkit {

// COUNT elements of WIDTH bytes each (little-endian), the first at block
// offset AT; only the bits in MASK are given values (a field the load
// reduces to a flag or an index keeps within what it allows).
struct PlacedField {
  size_t at;
  void* field;
  size_t width, count;
  uint64_t mask;
};

template <class T>
PlacedField placed(size_t at, T& v, uint64_t mask = ~0ull) {
  if constexpr (std::is_array_v<T>) {
    static_assert(std::rank_v<T> == 1 && std::is_integral_v<std::remove_extent_t<T>>, "arrays of integers");
    return {at, &v, sizeof v[0], std::extent_v<T>, mask};
  } else {
    static_assert(std::is_integral_v<T>, "integers");
    return {at, &v, sizeof v, 1, mask};
  }
}

// Gives each element of every field a value that differs from its
// neighbours' (SEED varies them between calls) and answers the SIZE-byte
// block that holds those values at the fields' offsets, zero elsewhere
// (the fields take them as a little-endian host stores them).
inline std::vector<uint8_t> fill_placed(const std::vector<PlacedField>& fs, size_t size, uint64_t seed = 1) {
  std::vector<uint8_t> block(size, 0);
  uint64_t n = seed;
  for (const PlacedField& f : fs)
    for (size_t e = 0; e < f.count; e++) {
      n++;
      uint64_t v = (0x9E3779B97F4A7C15ull * n) >> 11;
      v = f.width < 8 ? v & ((1ull << (8 * f.width)) - 1) : v;
      v &= f.mask;
      uint8_t* to = block.data() + f.at + e * f.width;
      for (size_t i = 0; i < f.width; i++) to[i] = uint8_t(v >> (8 * i));
      std::memcpy(static_cast<uint8_t*>(f.field) + e * f.width, to, f.width);
    }
  return block;
}

}  // namespace testkit
