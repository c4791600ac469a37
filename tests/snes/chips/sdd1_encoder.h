// A test-only S-DD1 stream encoder. It follows the decoder's context model
// bit by bit; each bits generator's run is left open from the moment the
// decoder would read its codeword until the run is settled (a least-probable
// bit, or 2^k most-probable ones), and the codewords are laid out in the
// order the decoder asks for them.
#pragma once
#include <cstdint>
#include <vector>

namespace sdd1test {

struct BitWriter {
  std::vector<uint8_t> bytes;
  int used = 0;  // bits used in the last byte
  void put(int bit) {
    if (used == 0) bytes.push_back(0);
    if (bit) bytes.back() |= uint8_t(0x80 >> used);
    used = (used + 1) & 7;
  }
};

// header: bitplane type ($00, $40, $80, $C0) | context type ($00-$30).
inline std::vector<uint8_t> encode(const std::vector<uint8_t>& data, uint8_t header) {
  static const uint8_t kEvo[33][3] = {
      {0, 25, 25}, {0, 2, 1},   {0, 3, 1},   {0, 4, 2},   {0, 5, 3},   {1, 6, 4},   {1, 7, 5},
      {1, 8, 6},   {1, 9, 7},   {2, 10, 8},  {2, 11, 9},  {2, 12, 10}, {2, 13, 11}, {3, 14, 12},
      {3, 15, 13}, {3, 16, 14}, {3, 17, 15}, {4, 18, 16}, {4, 19, 17}, {5, 20, 18}, {5, 21, 19},
      {6, 22, 20}, {6, 23, 21}, {7, 24, 22}, {7, 24, 23}, {0, 26, 1},  {1, 27, 2},  {2, 28, 4},
      {3, 29, 8},  {4, 30, 12}, {5, 31, 16}, {6, 32, 18}, {7, 24, 22},
  };
  const uint8_t planes = header & 0xC0, ctx_type = header & 0x30;
  // The bits in the order the decoder produces them.
  std::vector<uint8_t> bits;
  const size_t n = data.size();
  if (planes == 0xC0) {
    for (uint8_t b : data)
      for (int i = 0; i < 8; i++) bits.push_back((b >> i) & 1);
  } else {
    for (size_t j = 0; j < n; j += 2)
      for (int i = 7; i >= 0; i--) {
        bits.push_back((data[j] >> i) & 1);
        bits.push_back(j + 1 < n ? (data[j + 1] >> i) & 1 : 0);
      }
  }
  struct Slot {
    std::vector<uint8_t> code;
  };
  std::vector<Slot> slots;
  int open[8];
  unsigned count[8] = {};
  for (int& o : open) o = -1;
  uint8_t status[32] = {}, mps[32] = {};
  uint16_t prev[8] = {};
  static const uint8_t kStart[4] = {1, 7, 3, 0};
  unsigned plane = kStart[planes >> 6];
  uint16_t bit_number = 0;
  for (uint8_t bit : bits) {
    switch (planes) {
      case 0x00: plane ^= 1; break;
      case 0x40:
        plane ^= 1;
        if (!(bit_number & 0x7F)) plane = (plane + 2) & 7;
        break;
      case 0x80:
        plane ^= 1;
        if (!(bit_number & 0x7F)) plane ^= 2;
        break;
      default: plane = bit_number & 7; break;
    }
    const uint16_t p = prev[plane];
    int x = (plane & 1) << 4;
    switch (ctx_type) {
      case 0x00: x |= ((p & 0x1C0) >> 5) | (p & 1); break;
      case 0x10: x |= ((p & 0x180) >> 5) | (p & 1); break;
      case 0x20: x |= ((p & 0xC0) >> 5) | (p & 1); break;
      default: x |= ((p & 0x180) >> 5) | (p & 3); break;
    }
    const uint8_t s = status[x];
    const int k = kEvo[s][0];
    const int g = bit ^ mps[x];
    if (open[k] < 0) {
      open[k] = int(slots.size());
      slots.push_back({});
      count[k] = 0;
    }
    bool end = false;
    if (g == 0) {
      if (++count[k] == (1u << k)) {
        slots[open[k]].code = {0};
        open[k] = -1;
        end = true;
      }
    } else {
      // "1" then j, where the run-count table maps 2^k + j to count.
      const unsigned want = (1u << k) - 1 - count[k];
      unsigned j = 0;
      for (int b = 0; b < k; b++)
        if (want & (1u << b)) j |= 1u << (k - 1 - b);
      std::vector<uint8_t> code = {1};
      for (int b = k - 1; b >= 0; b--) code.push_back((j >> b) & 1);
      slots[open[k]].code = code;
      open[k] = -1;
      end = true;
    }
    if (end) {
      if (g) {
        if (s < 2) mps[x] ^= 1;
        status[x] = kEvo[s][2];
      } else {
        status[x] = kEvo[s][1];
      }
    }
    prev[plane] = uint16_t((p << 1) | bit);
    bit_number++;
  }
  BitWriter w;
  for (int i = 7; i >= 4; i--) w.put((header >> i) & 1);
  for (const Slot& s : slots) {
    if (s.code.empty()) w.put(0);  // a run the data never settled
    for (uint8_t b : s.code) w.put(b);
  }
  return w.bytes;
}

}  // namespace sdd1test
