/*
 * Checks that the patch appliers give the exact output for well-formed IPS, IPS32 and BPS patches
 * and refuse malformed ones. Patches are built in memory: the IPS ones by joining literal bytes,
 * the BPS ones by a small encoder that writes sizes, actions and three closing CRCs. A shared
 * runner calls an applier through its out-pointer interface, checks the outputs on failure, and
 * copies and frees the buffer on success. The BPS tests also call the variant that returns its
 * buffer directly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "runtime/rom/patch_formats.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Runs an applier; returns the output, or nullopt-like empty flag.
struct Result {
  bool ok;
  Bytes out;
};
template <class Fn>
Result run(Fn fn, const Bytes& src, const Bytes& patch) {
  // The pointer and size start as values no applier would produce, so a write to either on a
  // failing path shows up in the checks below.
  uint8_t* out = reinterpret_cast<uint8_t*>(1);
  size_t size = 12345;
  int r = fn(src.data(), src.size(), patch.data(), patch.size(), &out, &size);
  if (!r) {
    // Failure leaves the outputs untouched.
    EXPECT_EQ(out, reinterpret_cast<uint8_t*>(1));
    EXPECT_EQ(size, 12345u);
    return {false, {}};
  }
  Result res{true, Bytes(out, out + size)};
  // The applier hands over a buffer that the caller releases with free, so its bytes are copied
  // into the result first.
  free(out);
  return res;
}

TEST(Patch, DetectsFormatsByMagic) {
  struct { std::string bytes; int fmt; } cases[] = {
      {"PATCH", 1}, {"IPS32", 2}, {"BPS1", 3}, {"BPS1xyz", 3}, {"PATC", 0}, {"BPS", 0}, {"UPS1", 0}, {"", 0}};
  // The temporary from B lives until the end of the full expression, so its data pointer stays
  // valid during the call.
  for (const auto& c : cases) EXPECT_EQ(ips_detect_format(B(c.bytes).data(), c.bytes.size()), c.fmt) << c.bytes;
  EXPECT_EQ(ips_detect_format(nullptr, 10), 0);
}

TEST(Patch, IpsRecords) {
  const Bytes src = {1, 2, 3, 4};
  // An IPS record is a 3-byte big-endian offset, a 2-byte size and the data; size 0 means a run,
  // with a 2-byte count and one value. So {0,0,1, 0,0, 0,4, 0xFF} writes four 0xFF bytes from
  // offset 1 and grows the 4-byte source to 5. IPS32 differs in its 4-byte offset. A patch may end
  // without its end mark after a whole record, but not inside a record or straight after the
  // magic.
  struct Case {
    const char* name;
    Bytes src;
    Bytes patch;
    bool ok;
    Bytes out;
  } cases[] = {
      {"empty_patch_copies", src, B("PATCHEOF"), true, src},
      {"data_record", src, cat({B("PATCH"), {0, 0, 1, 0, 2, 9, 8}, B("EOF")}), true, {1, 9, 8, 4}},
      {"extends_with_zero_gap", src, cat({B("PATCH"), {0, 0, 6, 0, 2, 7, 7}, B("EOF")}), true, {1, 2, 3, 4, 0, 0, 7, 7}},
      {"no_eof_after_full_record", src, cat({B("PATCH"), {0, 0, 0, 0, 1, 5}}), true, {5, 2, 3, 4}},
      {"run_record", src, cat({B("PATCH"), {0, 0, 1, 0, 0, 0, 4, 0xFF}, B("EOF")}), true, {1, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"empty_source_grows", {}, cat({B("PATCH"), {0, 0, 2, 0, 1, 6}, B("EOF")}), true, {0, 0, 6}},
      {"truncated_data", src, cat({B("PATCH"), {0, 0, 0, 0, 5, 1, 2}}), false, {}},
      {"truncated_size", src, cat({B("PATCH"), {0, 0, 0, 0}}), false, {}},
      {"truncated_run", src, cat({B("PATCH"), {0, 0, 0, 0, 0, 0, 4}}), false, {}},
      {"magic_only", src, B("PATCH"), false, {}},
      {"ips32_record", src, cat({B("IPS32"), {0, 0, 0, 3, 0, 1, 9}, B("EEOF")}), true, {1, 2, 3, 9}},
      {"ips32_beyond_64mib", src, cat({B("IPS32"), {4, 0, 0, 0, 0, 1, 9}, B("EEOF")}), false, {}},
      {"ips32_run_to_64mib_limit", {}, cat({B("IPS32"), {3, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2, 1}, B("EEOF")}), false, {}},
      {"not_a_patch", src, B("HELLO WORLD"), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = run(ips_apply, c.src, c.patch);
    EXPECT_EQ(r.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(r.out, c.out);
    }
  }
  // Run of 4 at the last byte below 64 MiB is allowed and sized exactly.
  Result big = run(ips_apply, {}, cat({B("IPS32"), {3, 0xFF, 0xFF, 0xFC, 0, 0, 0, 4, 1}, B("EEOF")}));
  // The run starts at 0x3FFFFFC and ends at 0x4000000, exactly the limit. The assert stops the
  // test on failure, since back() on an empty vector is undefined.
  ASSERT_TRUE(big.ok);
  EXPECT_EQ(big.out.size(), kPatchMaxOutput);
  EXPECT_EQ(big.out.back(), 1);
}

// ---- BPS builder ----------------------------------------------------------

void num(Bytes& out, uint64_t v) {
  for (;;) {
    uint8_t x = v & 0x7F;
    v >>= 7;
    if (!v) {
      out.push_back(0x80 | x);
      return;
    }
    out.push_back(x);
    // Each continuation carries an implied one, which the decoder adds back: 128 is written as 00
    // 80, and without this step it would decode as 256.
    v--;
  }
}
void put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

// The values are the low two bits of an encoded action, and the two copies must stay last because
// the builder tests for them with >=.
enum Kind { kSourceRead = 0, kTargetRead = 1, kSourceCopy = 2, kTargetCopy = 3 };
struct Action {
  Kind kind;
  // Must be at least 1: the builder stores length - 1, which would wrap at 0.
  uint64_t length;
  int64_t move = 0;  // cursor move of the copies
  std::string data = "";
};

// Builds a whole patch whose source and patch CRCs are right, so a test can break one thing at a
// time. The target CRC is the caller's, and extra bytes land between the last action and the
// footer.
Bytes bps(const Bytes& src, uint64_t target_size, const std::vector<Action>& actions, uint32_t target_crc,
          const Bytes& extra = {}) {
  Bytes p = B("BPS1");
  num(p, src.size());
  num(p, target_size);
  // Three bytes of metadata, which an applier has to step over to reach the actions.
  num(p, 3);
  p.insert(p.end(), {'m', 'e', 't'});
  for (const Action& a : actions) {
    num(p, ((a.length - 1) << 2) | a.kind);
    if (a.kind == kTargetRead) p.insert(p.end(), a.data.begin(), a.data.end());
    // The sign goes in bit 0 and the distance above it: a move of 4 is stored as 8, a move of -1
    // as 3.
    if (a.kind >= kSourceCopy) num(p, (uint64_t(a.move < 0 ? -a.move : a.move) << 1) | (a.move < 0 ? 1 : 0));
  }
  p.insert(p.end(), extra.begin(), extra.end());
  put32(p, crc32_compute(src.data(), src.size()));
  put32(p, target_crc);
  // Has to come last, as it covers everything before it, the other two CRCs included.
  put32(p, crc32_compute(p.data(), p.size()));
  return p;
}

uint32_t crc_of(const std::string& s) { return crc32_compute(s.data(), s.size()); }

TEST(Patch, BpsAllFourActions) {
  const Bytes src = B("ABCDEFGH");
  const std::string want = "ABxyzEFFFF";
  // TargetCopy from one byte behind the output repeats that byte.
  Bytes p = bps(src, want.size(),
                {{kSourceRead, 2}, {kTargetRead, 3, 0, "xyz"}, {kSourceCopy, 2, 4}, {kTargetCopy, 3, 6}},
                crc_of(want));
  for (auto fn : {bps_apply, rom_patch_apply}) {
    Result r = run(fn, src, p);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(std::string(r.out.begin(), r.out.end()), want);
  }
  size_t size = 0;
  uint8_t* out = ApplyBps(src.data(), src.size(), p.data(), p.size(), &size);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(out, out + size), want);
  free(out);
}

TEST(Patch, BpsRejectsEveryOutOfBoundsStep) {
  const Bytes src = B("ABCDEFGH");
  const uint32_t any = 0;
  Bytes good = bps(src, 2, {{kSourceRead, 2}}, crc_of("AB"));
  Bytes bad_patch_crc = good;
  // Flips a bit in the stored patch CRC only, leaving the body intact.
  bad_patch_crc.back() ^= 1;
  struct Case {
    const char* name;
    Bytes src;
    Bytes patch;
  } cases[] = {
      {"source_crc_differs", B("ABCDEFGX"), bps(B("ABCDEFGH"), 2, {{kSourceRead, 2}}, crc_of("AB"))},
      {"patch_crc_differs", src, bad_patch_crc},
      {"target_crc_differs", src, bps(src, 2, {{kSourceRead, 2}}, crc_of("AC"))},
      {"source_read_past_source", src, bps(src, 10, {{kSourceRead, 10}}, any)},
      {"source_copy_past_source", src, bps(src, 2, {{kSourceCopy, 2, 7}}, any)},
      {"source_copy_before_start", src, bps(src, 2, {{kSourceCopy, 2, -1}}, any)},
      {"target_copy_at_output", src, bps(src, 3, {{kSourceRead, 1}, {kTargetCopy, 2, 1}}, any)},
      {"target_copy_before_start", src, bps(src, 3, {{kSourceRead, 1}, {kTargetCopy, 2, -1}}, any)},
      {"action_longer_than_target", src, bps(src, 2, {{kSourceRead, 3}}, any)},
      {"target_read_into_footer", src, bps(src, 20, {{kTargetRead, 20, 0, "ab"}}, any)},
      {"bytes_after_last_action", src, bps(src, 2, {{kSourceRead, 2}}, crc_of("AB"), {0x80})},
      {"target_above_64mib", src, bps(src, kPatchMaxOutput + 1, {{kSourceRead, 2}}, any)},
      {"source_size_differs", B("ABC"), bps(B("ABC"), 1, {{kSourceRead, 1}}, crc_of("A"))},
      {"too_short", src, B("BPS1123456789012345")},
  };
  // Make "source_size_differs" lie about the source size.
  cases[12].patch[4] = 0x80 | 4;
  // The old patch CRC is dropped and computed again, so that the wrong size is the fault left to
  // find.
  cases[12].patch.resize(cases[12].patch.size() - 4);
  put32(cases[12].patch, crc32_compute(cases[12].patch.data(), cases[12].patch.size()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(run(bps_apply, c.src, c.patch).ok);
    EXPECT_EQ(ApplyBps(c.src.data(), c.src.size(), c.patch.data(), c.patch.size(), nullptr), nullptr);
  }
  // The untouched patch still applies, which shows that the builder's basic output is accepted.
  EXPECT_TRUE(run(bps_apply, src, good).ok);
}

TEST(Patch, DispatcherHandsShortAndUnknownPatchesToIps) {
  EXPECT_FALSE(run(rom_patch_apply, B("abcd"), B("PAT")).ok);
  EXPECT_FALSE(run(rom_patch_apply, B("abcd"), B("XXXXXXXXXX")).ok);
  Result r = run(rom_patch_apply, B("abcd"), cat({B("PATCH"), {0, 0, 0, 0, 1, 'z'}, B("EOF")}));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.out, B("zbcd"));
}

}  // namespace
