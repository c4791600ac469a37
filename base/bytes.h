// Little-endian loads and stores, one meaning on every host: byte 0 is the
// lowest. Files, snapshots and the console's own blocks are little-endian.
//
// A fixed byte layout is stated once as a function template that names each
// field in order through a cursor (ByteCursor, below); run over ByteStore it
// fills a block, over ByteLoad it reads one back, so the two directions
// cannot disagree, and over ByteCount it finds the section's size at
// compile time:
//
//   template <class C, class S> constexpr void layout(C& c, S& s) {
//     c(s.count);            // u32 at 0
//     c.bytes(s.name, 8);    // 8 raw bytes at 4
//   }
//   static_assert(section_size([](auto& c) { S s{}; layout(c, s); }) == 12);
//
// ByteStore and ByteLoad themselves take a field's offset.
//
// A field whose stored width differs from its type's goes through as<W>:
// c.as<uint32_t>(s.on) stores a bool as u32 0/1 and loads it as != 0;
// c.flag(byte) loads a flag byte as 0 or 1. C::kLoads tells a layout that
// also converts a field which direction it runs in, C::kCounts that it only
// counts (and must read nothing).
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T>
inline T load_le(const uint8_t* p) {
  if constexpr (std::is_same_v<T, bool>) {
    return p[0] != 0;
  } else if constexpr (std::is_floating_point_v<T>) {
    using U = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
    static_assert(sizeof(T) == sizeof(U), "floats and doubles");
    return std::bit_cast<T>(load_le<U>(p));
  } else if constexpr (std::is_enum_v<T>) {
    return T(load_le<std::underlying_type_t<T>>(p));
  } else {
    static_assert(std::is_integral_v<T>, "integers, enums and floating point");
    using U = std::make_unsigned_t<T>;
    U v = 0;
    for (size_t i = 0; i < sizeof(T); i++) v = U(v | U(U(p[i]) << (8 * i)));
    return T(v);
  }
}

template <class T>
inline void store_le(uint8_t* p, T v) {
  if constexpr (std::is_same_v<T, bool>) {
    p[0] = v ? 1 : 0;
  } else if constexpr (std::is_floating_point_v<T>) {
    using U = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
    static_assert(sizeof(T) == sizeof(U), "floats and doubles");
    store_le(p, std::bit_cast<U>(v));
  } else if constexpr (std::is_enum_v<T>) {
    store_le(p, std::underlying_type_t<T>(v));
  } else {
    static_assert(std::is_integral_v<T>, "integers, enums and floating point");
    using U = std::make_unsigned_t<T>;
    for (size_t i = 0; i < sizeof(T); i++) p[i] = uint8_t(U(v) >> (8 * i));
  }
}

inline uint16_t load_le16(const uint8_t* p) { return load_le<uint16_t>(p); }
inline uint32_t load_le24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
inline uint32_t load_le32(const uint8_t* p) { return load_le<uint32_t>(p); }
inline uint64_t load_le64(const uint8_t* p) { return load_le<uint64_t>(p); }
inline void store_le16(uint8_t* p, uint16_t v) { store_le(p, v); }
inline void store_le24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
}
inline void store_le32(uint8_t* p, uint32_t v) { store_le(p, v); }
inline void store_le64(uint8_t* p, uint64_t v) { store_le(p, v); }

// n bytes (1 to 8), for blocks whose field widths are data.
inline uint64_t load_le_n(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; i++) v |= uint64_t(p[i]) << (8 * i);
  return v;
}
inline void store_le_n(uint8_t* p, uint64_t v, int n) {
  for (int i = 0; i < n; i++) p[i] = uint8_t(v >> (8 * i));
}

// Fills a block from a layout (see above).
struct ByteStore {
  static constexpr bool kLoads = false;
  uint8_t* b;
  template <class T>
  void operator()(size_t at, const T& v) const { store_le(b + at, v); }
  template <class W, class T>
  void as(size_t at, const T& v) const {
    if constexpr (std::is_same_v<W, bool>)
      store_le(b + at, v != T{});
    else
      store_le(b + at, W(v));
  }
  // A flag byte, stored as it is.
  void flag(size_t at, uint8_t v) const { b[at] = v; }
  void bytes(size_t at, const void* src, size_t n) const { std::memcpy(b + at, src, n); }
};

// Reads a block back through the same layout.
struct ByteLoad {
  static constexpr bool kLoads = true;
  const uint8_t* b;
  template <class T>
  void operator()(size_t at, T& v) const { v = load_le<T>(b + at); }
  template <class W, class T>
  void as(size_t at, T& v) const {
    if constexpr (std::is_same_v<T, bool>)
      v = load_le<W>(b + at) != W{};
    else
      v = T(load_le<W>(b + at));
  }
  // A flag byte, loaded as 0 or 1.
  void flag(size_t at, uint8_t& v) const { v = b[at] ? 1 : 0; }
  void bytes(size_t at, void* dst, size_t n) const { std::memcpy(dst, b + at, n); }
};

// Passes through a layout without touching a byte, in a constant
// expression too: a section's size is where its cursor ends (section_size).
struct ByteCount {
  static constexpr bool kLoads = false;
  static constexpr bool kCounts = true;
  template <class T>
  constexpr void operator()(size_t, const T&) const {}
  template <class W, class T>
  constexpr void as(size_t, const T&) const {}
  constexpr void flag(size_t, uint8_t) const {}
  constexpr void bytes(size_t, const void*, size_t) const {}
};

// A section of a saved block: its fields follow one another from the
// section's start, each where the one before it ended, so no offset is
// typed and a new field goes at the section's end. gap(n) passes n bytes no
// field uses (zero in a stored block); place(n) answers where a part of n
// bytes lies that another owner fills and reads (a section of its own).
// A layout is a constexpr function template over the cursor, so that
//   static_assert(section_size([](auto& c) { my_layout(c, ...); }) == kSize);
// checks its fields against the section's size at compile time.
template <class Io>
struct ByteCursor {
  static constexpr bool kLoads = Io::kLoads;
  static constexpr bool kCounts = requires { Io::kCounts; };
  Io io;
  size_t at = 0;
  template <class T>
  constexpr void operator()(T& v) {
    io(at, v);
    at += sizeof(T);
  }
  // A field stored at width W (see as<W> above).
  template <class W, class T>
  constexpr void as(T& v) {
    io.template as<W>(at, v);
    at += sizeof(W);
  }
  // A flag byte (uint8_t; see flag above).
  template <class T>
  constexpr void flag(T& v) {
    io.flag(at, v);
    at += 1;
  }
  template <class P>
  constexpr void bytes(P* p, size_t n) {
    io.bytes(at, p, n);
    at += n;
  }
  // Every element of an array, in order (counted in one step; integers on
  // a little-endian host go as the array's bytes).
  template <class T, size_t N>
  constexpr void each(T (&a)[N]) {
    if constexpr (kCounts) {
      at += N * sizeof(T);
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<std::remove_cv_t<T>, bool> &&
                         std::endian::native == std::endian::little) {
      bytes(a, sizeof a);
    } else {
      for (T& v : a) (*this)(v);
    }
  }
  constexpr void gap(size_t n) { at += n; }
  // A part of n bytes another owner fills and reads: where it starts.
  constexpr size_t place(size_t n) {
    const size_t start = at;
    at += n;
    return start;
  }
};

// A section's form in a saved block: the version of its layout and its
// size. A block that holds sections names their forms by its own version.
struct SectionForm {
  uint32_t version;
  size_t size;
};

// The row of a table of forms by the stream's version (rows of `since`,
// rising) that a stream of VERSION holds: the last one since at most it.
template <class Row, size_t N>
constexpr const Row& form_since(const Row (&rows)[N], uint32_t version) {
  const Row* f = &rows[0];
  for (const Row& row : rows)
    if (row.since <= version) f = &row;
  return *f;
}

template <class F>
constexpr size_t section_size(F layout) {
  ByteCursor<ByteCount> c{};
  layout(c);
  return c.at;
}
