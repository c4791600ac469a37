/*
 * Turns a source image and an IPS, IPS32 or BPS patch, all in memory, into a new patched image.
 * rom_patch_apply chooses by the magic: BPS goes to bps_apply, everything else to ips_apply, which
 * refuses what ips_detect_format does not recognise. Both build the result in a buffer of their
 * own and set the caller's outputs as the last step; a failure after the allocation goes through a
 * local `fail` that frees it. Only the BPS path checks CRCs, of the patch, the source and the
 * result.
 */
#include "runtime/rom/patch_formats.h"

#include <cstdlib>
#include <cstring>

#include "base/bytes.h"
#include "base/crc32.h"

int ips_detect_format(const uint8_t* patch, size_t length) {
  if (!patch || length < 4) return 0;
  if (length >= 5 && memcmp(patch, "PATCH", 5) == 0) return 1;
  if (length >= 5 && memcmp(patch, "IPS32", 5) == 0) return 2;
  if (memcmp(patch, "BPS1", 4) == 0) return 3;
  return 0;
}

// ---- IPS / IPS32 ----------------------------------------------------------

int ips_apply(const uint8_t* src, size_t src_len, const uint8_t* patch, size_t patch_len, uint8_t** out,
              size_t* out_size) {
  if (!out || !out_size || (src_len && !src) || !patch || patch_len <= 4) return 0;
  int fmt = ips_detect_format(patch, patch_len);
  if (fmt != 1 && fmt != 2) return 0;
  const size_t off_len = fmt == 2 ? 4 : 3;
  const char* marker = fmt == 2 ? "EEOF" : "EOF";
  const size_t marker_len = fmt == 2 ? 4 : 3;
  // Sets up the rule of the loop below: at its top at least off_len bytes remain, so the offset
  // read stays in bounds and `patch_len - pos` cannot wrap.
  if (patch_len < 5 + off_len) return 0;
  if (src_len > kPatchMaxOutput) return 0;

  // An empty source starts at 4096 because doubling a capacity of zero would never reach `end`.
  size_t cap = src_len ? src_len : 4096;
  uint8_t* buf = static_cast<uint8_t*>(malloc(cap));
  if (!buf) return 0;
  if (src_len) memcpy(buf, src, src_len);
  size_t size = src_len;
  size_t pos = 5;
  auto be = [&](size_t at, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++) v = (v << 8) | patch[at + i];
    return v;
  };
  auto fail = [&]() {
    free(buf);
    return 0;
  };
  for (;;) {
    // Tested before the offset is read, so bytes that spell the marker end the patch and are not
    // taken as a record's offset.
    if (patch_len - pos >= marker_len && memcmp(patch + pos, marker, marker_len) == 0) break;
    uint64_t offset = be(pos, off_len);
    pos += off_len;
    if (patch_len - pos < 2) return fail();
    uint64_t len = be(pos, 2);
    pos += 2;
    const uint8_t* data = nullptr;
    uint8_t fill = 0;
    if (len) {
      if (patch_len - pos < len) return fail();
      data = patch + pos;
      pos += len;
    } else {
      // A length of zero marks a run: a two-byte count and one fill byte follow instead of data.
      if (patch_len - pos < 3) return fail();
      len = be(pos, 2);
      fill = patch[pos + 2];
      pos += 3;
    }
    uint64_t end = offset + len;
    // A 32-bit offset plus a 16-bit length cannot overflow 64 bits. Checking before the growth
    // keeps the doubled capacity below twice the limit.
    if (end > kPatchMaxOutput) return fail();
    if (end > cap) {
      size_t ncap = cap;
      while (ncap < end) ncap *= 2;
      uint8_t* nb = static_cast<uint8_t*>(realloc(buf, ncap));
      if (!nb) return fail();
      buf = nb;
      cap = ncap;
    }
    if (end > size) {
      // A record may start past the current end. With size 0x100 and 0x10 bytes at 0x180, 0x100 to
      // 0x18F are zeroed first, so the gap holds no stale heap bytes.
      memset(buf + size, 0, end - size);
      size = end;
    }
    if (data) memcpy(buf + offset, data, len);
    else memset(buf + offset, fill, len);
    if (patch_len - pos < off_len) break;  // no room for another record: done
  }
  *out = buf;
  *out_size = size;
  return 1;
}

// ---- BPS ------------------------------------------------------------------

namespace {

// BPS variable-length number: at most 10 bytes, no 64-bit overflow, and
// within [pos, end).
bool bps_number(const uint8_t* p, size_t end, size_t* pos, uint64_t* out) {
  // Each byte gives seven bits, lowest first, and a set top bit marks the last byte. Adding
  // `shift` after every other byte gives each value a single encoding: 0x80 is 0, 0xFF is 127,
  // 0x00 0x80 is 128.
  uint64_t value = 0, shift = 1;
  for (int i = 0; i < 10; i++) {
    if (*pos >= end) return false;
    uint8_t b = p[(*pos)++];
    uint64_t add = uint64_t(b & 0x7F);
    if (add && shift > UINT64_MAX / add) return false;
    if (UINT64_MAX - value < add * shift) return false;
    value += add * shift;
    if (b & 0x80) {
      *out = value;
      return true;
    }
    if (shift > UINT64_MAX >> 7) return false;
    shift <<= 7;
    if (UINT64_MAX - value < shift) return false;
    value += shift;
  }
  return false;
}

}  // namespace

int bps_apply(const uint8_t* src, size_t src_len, const uint8_t* patch, size_t patch_len, uint8_t** out,
              size_t* out_size) {
  // The smallest patch has 19 bytes: the magic, three one-byte numbers and the 12-byte footer with
  // the CRCs of source, target and patch.
  if (!out || !out_size || (src_len && !src) || !patch || patch_len <= 18 || memcmp(patch, "BPS1", 4) != 0)
    return 0;
  const size_t footer = patch_len - 12;
  if (crc32_compute(patch, patch_len - 4) != load_le32(patch + patch_len - 4)) return 0;
  if (crc32_compute(src, src_len) != load_le32(patch + footer)) return 0;
  size_t pos = 4;
  uint64_t source_size, target_size, meta_size;
  if (!bps_number(patch, footer, &pos, &source_size) || !bps_number(patch, footer, &pos, &target_size) ||
      !bps_number(patch, footer, &pos, &meta_size))
    return 0;
  if (source_size != src_len || meta_size > footer - pos || target_size > kPatchMaxOutput) return 0;
  pos += meta_size;

  // An empty target still gets a buffer, so success never yields null.
  uint8_t* dst = static_cast<uint8_t*>(malloc(target_size ? target_size : 1));
  if (!dst) return 0;
  auto fail = [&]() {
    free(dst);
    return 0;
  };
  uint64_t outpos = 0, src_cursor = 0, dst_cursor = 0;
  while (outpos < target_size) {
    uint64_t action;
    if (!bps_number(patch, footer, &pos, &action)) return fail();
    uint64_t kind = action & 3;
    // The length is stored less one, above the two kind bits: action 13 is kind 1 with length 4.
    // As it is at least 1, every action moves outpos forward.
    uint64_t length = (action >> 2) + 1;
    if (length > target_size - outpos) return fail();
    switch (kind) {
      case 0:  // SourceRead
        if (outpos > src_len || length > src_len - outpos) return fail();
        memcpy(dst + outpos, src + outpos, length);
        break;
      case 1:  // TargetRead
        if (length > footer - pos) return fail();
        memcpy(dst + outpos, patch + pos, length);
        pos += length;
        break;
      case 2:    // SourceCopy
      case 3: {  // TargetCopy
        uint64_t n;
        if (!bps_number(patch, footer, &pos, &n)) return fail();
        // Bit 0 of `n` is the sign, the rest the distance: 7 moves the cursor back by 3.
        uint64_t dist = n >> 1;
        uint64_t& cur = kind == 2 ? src_cursor : dst_cursor;
        if (n & 1) {
          if (dist > cur) return fail();
          cur -= dist;
        } else {
          if (dist > UINT64_MAX - cur) return fail();
          cur += dist;
        }
        if (kind == 2) {
          if (cur > src_len || length > src_len - cur) return fail();
          memcpy(dst + outpos, src + cur, length);
        } else {
          if (cur >= outpos || length > target_size - cur) return fail();
          // Copied byte by byte because the ranges may overlap: with `cur` at outpos - 1 the last
          // byte is repeated `length` times, which memcpy could not do.
          for (uint64_t i = 0; i < length; i++) dst[outpos + i] = dst[cur + i];
        }
        cur += length;
        break;
      }
    }
    outpos += length;
  }
  // Actions must use up the patch exactly; bytes left before the footer reject it.
  if (pos != footer) return fail();
  if (crc32_compute(dst, target_size) != load_le32(patch + footer + 4)) return fail();
  *out = dst;
  *out_size = target_size;
  return 1;
}

int rom_patch_apply(const uint8_t* src, size_t src_len, const uint8_t* patch, size_t patch_len, uint8_t** out,
                    size_t* out_size) {
  if (patch && patch_len >= 4 && ips_detect_format(patch, patch_len) == 3)
    return bps_apply(src, src_len, patch, patch_len, out, out_size);
  return ips_apply(src, src_len, patch, patch_len, out, out_size);
}

uint8_t* ApplyBps(const uint8_t* src, size_t src_len, const uint8_t* patch, size_t patch_len, size_t* out_size) {
  uint8_t* out = nullptr;
  size_t size = 0;
  if (!bps_apply(src, src_len, patch, patch_len, &out, &size)) return nullptr;
  if (out_size) *out_size = size;
  return out;
}
