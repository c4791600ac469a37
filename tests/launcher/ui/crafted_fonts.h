// Fonts crafted from a real font's bytes the way a bug report made them:
// its character map gets one more Unicode encoding record pointing 2 GB
// away or just past the end of the file, or a record count of 65,535. The
// table directory and FreeType accept all three; the atlas rasteriser then
// reads outside the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CraftedFont {
  std::string name;
  std::vector<uint8_t> bytes;
};

namespace crafted_detail {

inline uint32_t rd32(const std::vector<uint8_t>& d, size_t at) {
  return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | d[at + 3];
}
inline uint16_t rd16(const std::vector<uint8_t>& d, size_t at) { return static_cast<uint16_t>((d[at] << 8) | d[at + 1]); }
inline void put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void push16(std::vector<uint8_t>& d, uint16_t v) {
  d.push_back(static_cast<uint8_t>(v >> 8));
  d.push_back(static_cast<uint8_t>(v));
}
inline void push32(std::vector<uint8_t>& d, uint32_t v) {
  push16(d, static_cast<uint16_t>(v >> 16));
  push16(d, static_cast<uint16_t>(v));
}

// The font with its cmap replaced by one with `extra_offset` as the offset
// of one more (platform 0, encoding 3) record, none when it is 0, or with
// the record count `count` (0: the true count); the new table goes at the
// end of the file (its offset then depends on that new place when
// `past_end` is set: just past the end of the file).
inline std::vector<uint8_t> with_cmap(const std::vector<uint8_t>& font, uint32_t extra_offset, uint16_t count,
                                      bool past_end) {
  std::vector<uint8_t> d = font;
  uint16_t tables = rd16(d, 4);
  size_t entry = 0;
  for (uint16_t i = 0; i < tables; ++i)
    if (d[12 + 16 * i] == 'c' && d[13 + 16 * i] == 'm' && d[14 + 16 * i] == 'a' && d[15 + 16 * i] == 'p')
      entry = 12 + 16 * i;
  if (!entry) return d;
  uint32_t off = rd32(d, entry + 8), len = rd32(d, entry + 12);
  std::vector<uint8_t> cmap(d.begin() + off, d.begin() + off + len);
  uint16_t n = rd16(cmap, 2);
  bool extra = extra_offset != 0 || past_end;
  uint32_t shift = extra ? 8 : 0;
  while (d.size() % 4) d.push_back(0);
  uint32_t at = static_cast<uint32_t>(d.size());
  std::vector<uint8_t> out;
  push16(out, 0);
  push16(out, count ? count : static_cast<uint16_t>(n + (extra ? 1 : 0)));
  for (uint16_t i = 0; i < n; ++i) {
    push16(out, rd16(cmap, 4 + 8 * i));
    push16(out, rd16(cmap, 6 + 8 * i));
    push32(out, rd32(cmap, 8 + 8 * i) + shift);
  }
  size_t far_at = 0;
  if (extra) {
    push16(out, 0);
    push16(out, 3);
    far_at = out.size();
    push32(out, extra_offset);
  }
  out.insert(out.end(), cmap.begin() + 4 + 8 * n, cmap.end());
  if (past_end) put32(out, far_at, static_cast<uint32_t>(out.size() + 64));
  d.insert(d.end(), out.begin(), out.end());
  put32(d, entry + 8, at);
  put32(d, entry + 12, static_cast<uint32_t>(out.size()));
  return d;
}

}  // namespace crafted_detail

inline std::vector<CraftedFont> crafted_fonts(const std::vector<uint8_t>& font) {
  using crafted_detail::with_cmap;
  return {{"cmap_far", with_cmap(font, 0x7FFFFF00u, 0, false)},
          {"cmap_past_end", with_cmap(font, 0, 0, true)},
          {"cmap_count", with_cmap(font, 0, 0xFFFF, false)}};
}
