// UTF-8 encoding of code points for tests that build texts by code point.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

namespace testkit {

// Builds UTF-8 text from numeric code points: utf8() passes its list in order to put_utf8, which
// appends one to four bytes depending on the value's size.
inline void put_utf8(uint32_t c, std::string& o) {
  if (c < 0x80) {
    o += static_cast<char>(c);
  } else if (c < 0x800) {
    // 0xE9 gives 0xC0 | 3 = 0xC3 here, then 0x80 | 0x29 = 0xA9 below.
    o += static_cast<char>(0xC0 | (c >> 6));
    o += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    o += static_cast<char>(0xE0 | (c >> 12));
    o += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    o += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    o += static_cast<char>(0xF0 | (c >> 18));
    o += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    o += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    o += static_cast<char>(0x80 | (c & 0x3F));
  }
}

inline std::string utf8(std::initializer_list<uint32_t> cps) {
  std::string o;
  for (uint32_t c : cps) put_utf8(c, o);
  return o;
}

}  // namespace testkit
