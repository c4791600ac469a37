// Little-endian loads and stores and the two directions of a layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Bytes, StoresPutTheLowByteFirst) {
  // The 0xEE filler exposes a store that writes past its width; later stores reuse the buffer, so
  // leftovers matter.
  Bytes b(8, 0xEE);
  store_le16(b.data(), 0x1234);
  EXPECT_EQ(b, (Bytes{0x34, 0x12, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
  store_le24(b.data(), 0xABCDEF);
  EXPECT_EQ(b, (Bytes{0xEF, 0xCD, 0xAB, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE})) << "24 bits touch three bytes";
  // The low three bytes equal those already there, so only b[3] changes, from 0xEE to 0x89.
  store_le32(b.data(), 0x89ABCDEFu);
  EXPECT_EQ(b, (Bytes{0xEF, 0xCD, 0xAB, 0x89, 0xEE, 0xEE, 0xEE, 0xEE}));
  store_le64(b.data(), 0x0102030405060708ull);
  EXPECT_EQ(b, (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
  store_le<int16_t>(b.data(), -2);
  EXPECT_EQ(b[0], 0xFE);
  EXPECT_EQ(b[1], 0xFF);
  // The argument's type sets the width: a double fills eight bytes, while the float below replaces
  // just the first four.
  store_le(b.data(), 1.0);  // IEEE double 0x3FF0000000000000
  EXPECT_EQ(b, (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  store_le(b.data(), 1.0f);  // 0x3F800000
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0, 0, 0x80, 0x3F}));
  // A count of 3 must leave b[3] at 0x3F, the float's top byte.
  store_le_n(b.data(), 0x112233, 3);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0x33, 0x22, 0x11, 0x3F}));
}

TEST(Bytes, LoadsReadWhatStoresWrote) {
  // Bytes 0 and 3 have their top bit set, so the int8_t and int32_t loads come out negative.
  const Bytes b{0x80, 0x01, 0x02, 0x83, 0x04, 0x05, 0x06, 0x87};
  EXPECT_EQ(load_le16(b.data()), 0x0180);
  EXPECT_EQ(load_le24(b.data()), 0x020180u);
  EXPECT_EQ(load_le32(b.data()), 0x83020180u);
  EXPECT_EQ(load_le64(b.data()), 0x8706050483020180ull);
  EXPECT_EQ(load_le<int8_t>(b.data()), -128);
  EXPECT_EQ(load_le<int32_t>(b.data()), int32_t(0x83020180u));
  EXPECT_EQ(load_le_n(b.data() + 1, 2), 0x0201u);
  EXPECT_TRUE(load_le<bool>(b.data()));
  Bytes d(8);
  store_le(d.data(), -1234.5);
  EXPECT_EQ(load_le<double>(d.data()), -1234.5);
}

// Member types differ from the stored widths on purpose: on takes four bytes and level one.
struct Rec {
  uint16_t count = 0;
  bool on = false;
  int level = 0;
  uint8_t flag = 0;
  uint8_t name[3] = {};
};

// One field list serves both directions, as Io is ByteStore or ByteLoad. Offsets are explicit and
// must not overlap: on covers 2 to 5, name 8 to 10, 11 bytes in all.
template <class Io, class R>
void rec_layout(Io& io, R& r) {
  io(0, r.count);
  io.template as<uint32_t>(2, r.on);
  io.template as<uint8_t>(6, r.level);
  io.flag(7, r.flag);
  io.bytes(8, r.name, sizeof r.name);
}

TEST(Bytes, ALayoutRunsInBothDirections) {
  Rec in;
  in.count = 0xBEEF;
  in.on = true;
  in.level = 0x1FF;  // stored in one byte: 0xFF
  in.flag = 7;       // a flag byte is stored as it is
  in.name[0] = 'a', in.name[1] = 'b', in.name[2] = 'c';
  Bytes b(11, 0);
  ByteStore out{b.data()};
  rec_layout(out, in);
  EXPECT_EQ(b, (Bytes{0xEF, 0xBE, 1, 0, 0, 0, 0xFF, 7, 'a', 'b', 'c'}));
  Rec back;
  ByteLoad load{b.data()};
  rec_layout(load, back);
  EXPECT_EQ(back.count, 0xBEEF);
  EXPECT_TRUE(back.on);
  EXPECT_EQ(back.level, 0xFF);
  EXPECT_EQ(back.flag, 1) << "and loaded as 0 or 1";
  EXPECT_EQ(back.name[2], 'c');
  // Byte 5 is the top byte of the u32 at offset 2, making it 0x02000000; testing its low byte
  // alone would read off.
  b[2] = 0, b[5] = 2;  // any non-zero u32 is on
  rec_layout(load, back);
  EXPECT_TRUE(back.on);
  // A flag stored through as<bool> is 0 or 1 whatever its value.
  int driving = 5;
  Bytes f(1);
  ByteStore{f.data()}.as<bool>(0, driving);
  EXPECT_EQ(f[0], 1);
}

}  // namespace
