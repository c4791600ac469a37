/*
 * Checks the CRC-32, SHA-1 and SHA-256 routines against well-known check values. The two hash
 * helpers compute a raw digest and return it as lower-case hex, so that a result can be compared
 * with a literal.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/crc32.h"
#include "base/sha1.h"
#include "base/sha256.h"

namespace {

// 32 digest bytes make 64 hex digits, plus one byte for the terminator.
std::string sha256_of(const std::string& s) {
  uint8_t d[32];
  char hex[65];
  sha256_compute(s.data(), s.size(), d);
  sha256_hex(d, hex);
  return hex;
}

std::string sha1_of(const std::string& s) {
  uint8_t d[20];
  char hex[41];
  sha1_compute(s.data(), s.size(), d);
  sha1_hex(d, hex);
  return hex;
}

// 56 bytes, or 448 bits: the padding byte and the 8-byte length no longer fit in the first 64-byte
// block, so a second block is needed.
const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

TEST(Digest, Crc32CheckValues) {
  EXPECT_EQ(crc32_compute("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32_compute("", 0), 0u);
  EXPECT_EQ(lantrel_crc32_compute("123456789", 9), 0xCBF43926u);
  // A running register over two pieces equals one pass.
  uint32_t reg = crc32_update(0xFFFFFFFFu, "1234", 4);
  // The register starts as all ones and the caller does the final inversion, so pieces can be
  // chained without inverting in between.
  EXPECT_EQ(~crc32_update(reg, "56789", 5), 0xCBF43926u);
}

TEST(Digest, Sha256StandardVectors) {
  EXPECT_EQ(sha256_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_of(k448), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million bytes are exactly 15625 blocks, so the padding takes a block of its own.
  EXPECT_EQ(sha256_of(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Digest, Sha1StandardVectors) {
  EXPECT_EQ(sha1_of(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(sha1_of("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha1_of(k448), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(sha1_of(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

}  // namespace
