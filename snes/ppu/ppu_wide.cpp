// The renderers' hottest loops in 256-bit vectors (AVX2), compiled for
// that instruction set function by function and called only while
// g_ppu_wide_vectors says the host has it. Each does what the loop it
// stands for does, eight columns at a time; the callers finish the
// columns left over.
#include "snes/ppu/ppu_internal.h"

#if HALVEX_PPU_WIDE
#include <immintrin.h>

namespace {
bool host_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
}  // namespace

bool ppu_detail::g_ppu_wide_vectors = host_has_avx2();

namespace ppu_detail {

#define HALVEX_WIDE __attribute__((target("avx2")))
// A lambda's own body compiled for the same set (it does not inherit it).
#define HALVEX_WIDE_LAMBDA __attribute__((target("avx2")))

HALVEX_WIDE int wide_palette_row(uint32_t* out, const uint32_t* codes, int n, const uint32_t* pal) {
  const __m256i low = _mm256_set1_epi32(0xFF);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i c = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + i)), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_i32gather_epi32(reinterpret_cast<const int*>(pal), c, 4));
  }
  return i;
}

HALVEX_WIDE int wide_palette_row16(uint32_t* out, const uint16_t* codes, int n, const uint32_t* pal) {
  const __m256i low = _mm256_set1_epi32(0xFF);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i c = _mm256_and_si256(
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + i))), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_i32gather_epi32(reinterpret_cast<const int*>(pal), c, 4));
  }
  return i;
}

HALVEX_WIDE int wide_m7_plane(uint32_t* out, int n, const uint16_t* vram, int32_t& planeX, int32_t& planeY,
                              int32_t stepX, int32_t stepY, uint32_t base) {
  const __m256i lanes = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
  __m256i vx = _mm256_add_epi32(_mm256_set1_epi32(planeX), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(stepX)));
  __m256i vy = _mm256_add_epi32(_mm256_set1_epi32(planeY), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(stepY)));
  const __m256i stepX8 = _mm256_set1_epi32(8 * stepX), stepY8 = _mm256_set1_epi32(8 * stepY);
  const __m256i column7 = _mm256_set1_epi32(0x7F), row7 = _mm256_set1_epi32(0x3F80);
  const __m256i pixel3 = _mm256_set1_epi32(7), line3 = _mm256_set1_epi32(0x38), tile6 = _mm256_set1_epi32(0x3FC0);
  const __m256i codeBase = _mm256_set1_epi32(int(base));
  // The whole-pixel position within the 1,024-pixel map is bits 8-17 of
  // each coordinate: 7 bits of tile and 3 of pixel. Map and character words
  // lie below word 0x4000; each 32-bit read starts one word lower, so that
  // the word wanted is its high half.
  const int* words = reinterpret_cast<const int*>(reinterpret_cast<const char*>(vram) - 2);
  // Eight columns' codes at plane positions (vx, vy).
  auto eight = [&](__m256i vx, __m256i vy) HALVEX_WIDE_LAMBDA {
    const __m256i map = _mm256_or_si256(_mm256_and_si256(_mm256_srai_epi32(vy, 4), row7),
                                        _mm256_and_si256(_mm256_srai_epi32(vx, 11), column7));
    const __m256i tex = _mm256_or_si256(_mm256_and_si256(_mm256_srai_epi32(vy, 5), line3),
                                        _mm256_and_si256(_mm256_srai_epi32(vx, 8), pixel3));
    // The tile number (the map word's low byte) times 64.
    const __m256i tiles = _mm256_and_si256(_mm256_srli_epi32(_mm256_i32gather_epi32(words, map, 2), 10), tile6);
    // The texel: the character word's high byte.
    const __m256i t = _mm256_srli_epi32(_mm256_i32gather_epi32(words, _mm256_or_si256(tiles, tex), 2), 24);
    // base | t where t is nonzero, 0 where it is 0 (t is never negative).
    return _mm256_sign_epi32(_mm256_or_si256(t, codeBase), t);
  };
  int i = 0;
  // Sixteen columns a step, then a last eight.
  for (; i + 16 <= n; i += 16) {
    const __m256i vx2 = _mm256_add_epi32(vx, stepX8), vy2 = _mm256_add_epi32(vy, stepY8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), eight(vx, vy));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8), eight(vx2, vy2));
    vx = _mm256_add_epi32(vx2, stepX8);
    vy = _mm256_add_epi32(vy2, stepY8);
  }
  if (i + 8 <= n) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), eight(vx, vy));
    i += 8;
  }
  planeX += i * stepX;
  planeY += i * stepY;
  return i;
}

namespace {
template <bool SUBTRACT, bool HALF>
HALVEX_WIDE int math_row(uint32_t* out, const uint32_t* zm, const uint32_t* zs, const uint8_t* win, int n,
                              const uint32_t* pk, const uint32_t* operand, uint32_t on, uint32_t keep0,
                              uint32_t keep1) {
  constexpr uint32_t kFieldLow = 1u | 1u << 10 | 1u << 20;
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
  const __m256i bit5 = _mm256_set1_epi32(int(32 * kFieldLow)), f5 = _mm256_set1_epi32(int(31 * kFieldLow));
  const __m256i low8 = _mm256_set1_epi32(0xFF), low3 = _mm256_set1_epi32(0x070707), c31 = _mm256_set1_epi32(31);
  const __m256i g8 = _mm256_set1_epi32(31 << 8), seven = _mm256_set1_epi32(7), five = _mm256_set1_epi32(5);
  const __m256i eight = _mm256_set1_epi32(8), onBits = _mm256_set1_epi32(int(on));
  const __m256i keepOut = _mm256_set1_epi32(int(keep0)), keepIn = _mm256_set1_epi32(int(keep1));
  const int* pal = reinterpret_cast<const int*>(pk);
  const int* ops = reinterpret_cast<const int*>(operand);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i mv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(zm + i));
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(zs + i));
    const __m256i cw = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(win + i)));
    const __m256i inside = _mm256_cmpgt_epi32(cw, zero);
    const __m256i a = _mm256_and_si256(_mm256_i32gather_epi32(pal, _mm256_and_si256(mv, low8), 4),
                                       _mm256_blendv_epi8(keepOut, keepIn, inside));
    const __m256i b = _mm256_i32gather_epi32(ops, _mm256_and_si256(sv, low8), 4);
    const __m256i blank = _mm256_cmpeq_epi32(mv, zero);
    const __m256i layer = _mm256_blendv_epi8(_mm256_and_si256(_mm256_srli_epi32(mv, 17), seven), five, blank);
    const __m256i key = _mm256_or_si256(layer, _mm256_and_si256(inside, eight));
    const __m256i use = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_srlv_epi32(onBits, key), one), one);
    __m256i v;
    if constexpr (SUBTRACT) {
      const __m256i d = _mm256_sub_epi32(_mm256_or_si256(a, bit5), b);
      const __m256i m = _mm256_srli_epi32(_mm256_and_si256(d, bit5), 5);
      v = _mm256_and_si256(d, _mm256_sub_epi32(_mm256_slli_epi32(m, 5), m));
      if constexpr (HALF) {
        const __m256i vh = _mm256_and_si256(_mm256_srli_epi32(v, 1), f5);
        v = _mm256_blendv_epi8(vh, v, _mm256_cmpeq_epi32(sv, zero));
      }
    } else {
      const __m256i sum = _mm256_add_epi32(a, b);
      const __m256i m = _mm256_srli_epi32(_mm256_and_si256(sum, bit5), 5);
      v = _mm256_and_si256(_mm256_or_si256(sum, _mm256_sub_epi32(_mm256_slli_epi32(m, 5), m)), f5);
      if constexpr (HALF) {
        const __m256i vh = _mm256_and_si256(_mm256_srli_epi32(sum, 1), f5);
        v = _mm256_blendv_epi8(vh, v, _mm256_cmpeq_epi32(sv, zero));
      }
    }
    const __m256i c = _mm256_blendv_epi8(a, v, use);
    const __m256i t = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(c, 20), c31),
                                                      _mm256_and_si256(_mm256_srli_epi32(c, 2), g8)),
                                      _mm256_slli_epi32(_mm256_and_si256(c, c31), 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_or_si256(_mm256_slli_epi32(t, 3), _mm256_and_si256(_mm256_srli_epi32(t, 2), low3)));
  }
  return i;
}
}  // namespace

int wide_math_row(bool subtract, bool half, uint32_t* out, const uint32_t* zm, const uint32_t* zs, const uint8_t* win,
                  int n, const uint32_t* pk, const uint32_t* operand, uint32_t on, uint32_t keep0, uint32_t keep1) {
  auto* row = subtract ? (half ? math_row<true, true> : math_row<true, false>)
                       : (half ? math_row<false, true> : math_row<false, false>);
  return row(out, zm, zs, win, n, pk, operand, on, keep0, keep1);
}

namespace {

// Pixel i (0 leftmost) of eight character rows, one row per lane: bit 7 - i
// of each plane byte, planes 0-3 in the bytes of x (and 4-7 in those of x1
// at 8 bits per pixel). The bits, masked to bit 0 of each byte (`bits`), are
// gathered into bits 24-27 by one product with `spread` (2^24 + 2^17 +
// 2^10 + 2^3, the first two at 2 bits per pixel): the partial products land
// on distinct bits, so nothing carries into them.
template <int BPP, int I>
HALVEX_WIDE inline __m256i row_pixel(__m256i x, __m256i x1, __m256i bits, __m256i spread) {
  constexpr int b = 7 - I;
  const __m256i lo = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(x, b), bits), spread), 24);
  if constexpr (BPP != 8) return lo;
  const __m256i hi = _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(x1, b), bits), spread);
  return _mm256_or_si256(lo, _mm256_and_si256(_mm256_srli_epi32(hi, 20), _mm256_set1_epi32(0xF0)));
}

// Eight lanes' words of VRAM at word addresses a (15 bits): each 32-bit read
// starts one word lower, so that it ends on the word wanted (never past
// the end of VRAM), which is then the high half.
HALVEX_WIDE inline __m256i vram_words(const uint16_t* vram, __m256i a) {
  const int* below = reinterpret_cast<const int*>(reinterpret_cast<const char*>(vram) - 2);
  return _mm256_srli_epi32(_mm256_i32gather_epi32(below, a, 2), 16);
}

// q[0, 16) (or [0, 8)) = the larger of q[i] and v[i].
HALVEX_WIDE inline void merge16(uint16_t* q, const uint16_t* v) {
  __m256i* at = reinterpret_cast<__m256i*>(q);
  _mm256_storeu_si256(at, _mm256_max_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v)), _mm256_loadu_si256(at)));
}
HALVEX_WIDE inline void merge8(uint16_t* q, const uint16_t* v) {
  __m128i* at = reinterpret_cast<__m128i*>(q);
  _mm_storeu_si128(at, _mm_max_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)), _mm_loadu_si128(at)));
}

template <int BPP, bool MERGE16>
HALVEX_WIDE int tile_rows(void* dst, int tiles, int room, int lead, int count, const uint16_t* vram, uint32_t screen0,
                          uint32_t screen1, uint32_t column, uint32_t rowPlain, uint32_t rowFlipped,
                          const uint32_t* codeBase) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i words = _mm256_set1_epi32(0x7FFF), zero = _mm256_setzero_si256();
  const __m256i scr0 = _mm256_set1_epi32(int(screen0)), scr1 = _mm256_set1_epi32(int(screen1));
  const __m256i plain = _mm256_set1_epi32(int(rowPlain)), flipped = _mm256_set1_epi32(int(rowFlipped));
  const __m256i bases0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codeBase));
  const __m256i bases1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codeBase + 8));
  // 32-bit codes: one or two rows past the whole groups are left to the
  // caller (cheaper one by one); a last group of three to seven is stored
  // whole where there is room, else built in `spare` and only its rows
  // moved on. 16-bit merges take every row, and only the columns [lead,
  // lead + count) of the rows, through `spare` where a group reaches past.
  alignas(32) uint32_t spare[64];
  // The product's factor, kept opaque so that it stays one multiplication.
  __m256i bits = _mm256_set1_epi32(BPP == 2 ? 0x0101 : 0x01010101);
  __m256i spread = _mm256_set1_epi32(BPP == 2 ? 1 << 24 | 1 << 17 : 1 << 24 | 1 << 17 | 1 << 10 | 1 << 3);
  __asm__("" : "+x"(spread), "+x"(bits));
  const bool roomy = room >= (tiles + 7) / 8 * 8;
  const int taken = MERGE16 || tiles % 8 >= 3 ? tiles : tiles & ~7;
  int t = 0;
  for (; t < taken; t += 8, column += 8) {
    const bool whole = MERGE16 ? 8 * t >= lead && 8 * t + 64 <= lead + count : roomy || t + 8 <= tiles;
    // Map columns wrap at 64; columns 32-63 are the right screen's.
    const __m256i col = _mm256_and_si256(_mm256_add_epi32(_mm256_set1_epi32(int(column)), lanes), _mm256_set1_epi32(63));
    const __m256i right = _mm256_cmpgt_epi32(col, _mm256_set1_epi32(31));
    const __m256i at = _mm256_and_si256(
        _mm256_add_epi32(_mm256_blendv_epi8(scr0, scr1, right), _mm256_and_si256(col, _mm256_set1_epi32(31))), words);
    // Eight map columns inside one screen's row, and not across the end
    // of VRAM, are one read; else each its own.
    const uint32_t first = ((column & 32) ? screen1 : screen0) + (column & 31);
    const __m256i e = (column & 31) <= 24 && (first & 0x7FFF) <= 0x7FF8
                          ? _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(vram + (first & 0x7FFF))))
                          : vram_words(vram, at);
    // The code base of entry bits 10-13: bit 13 picks the half of the table.
    const __m256i pick = _mm256_srli_epi32(e, 10);
    __m256i base = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(bases0, pick), _mm256_permutevar8x32_epi32(bases1, pick),
                                      _mm256_srai_epi32(_mm256_slli_epi32(pick, 28), 31));
    const __m256i vflip = _mm256_cmpgt_epi32(e, _mm256_set1_epi32(0x7FFF));
    const __m256i hflip = _mm256_cmpeq_epi32(_mm256_and_si256(e, _mm256_set1_epi32(0x4000)), _mm256_set1_epi32(0x4000));
    const __m256i addr = _mm256_add_epi32(_mm256_blendv_epi8(plain, flipped, vflip),
                                          _mm256_slli_epi32(_mm256_and_si256(e, _mm256_set1_epi32(0x3FF)),
                                                            BPP == 2 ? 3 : BPP == 4 ? 4 : 5));
    const __m256i w0 = vram_words(vram, _mm256_and_si256(addr, words));
    __m256i x = w0, x1 = zero;
    if constexpr (BPP >= 4) {
      const __m256i w1 = vram_words(vram, _mm256_and_si256(_mm256_add_epi32(addr, _mm256_set1_epi32(8)), words));
      x = _mm256_or_si256(w0, _mm256_slli_epi32(w1, 16));
    }
    if constexpr (BPP == 8) {
      const __m256i w2 = vram_words(vram, _mm256_and_si256(_mm256_add_epi32(addr, _mm256_set1_epi32(16)), words));
      const __m256i w3 = vram_words(vram, _mm256_and_si256(_mm256_add_epi32(addr, _mm256_set1_epi32(24)), words));
      x1 = _mm256_or_si256(w2, _mm256_slli_epi32(w3, 16));
    }
    // A zero base (a priority without a slot) leaves the row transparent.
    const __m256i none = _mm256_cmpeq_epi32(base, zero);
    x = _mm256_andnot_si256(none, x);
    x1 = _mm256_andnot_si256(none, x1);
    __m256i px[8] = {row_pixel<BPP, 0>(x, x1, bits, spread), row_pixel<BPP, 1>(x, x1, bits, spread),
                     row_pixel<BPP, 2>(x, x1, bits, spread), row_pixel<BPP, 3>(x, x1, bits, spread),
                     row_pixel<BPP, 4>(x, x1, bits, spread), row_pixel<BPP, 5>(x, x1, bits, spread),
                     row_pixel<BPP, 6>(x, x1, bits, spread), row_pixel<BPP, 7>(x, x1, bits, spread)};
    // A flipped row's pixel i is the plain row's 7 - i; then the code.
    __m256i c[8];
    for (int i = 0; i < 8; i++) {
      const __m256i v = _mm256_blendv_epi8(px[i], px[7 - i], hflip);
      // base + v where v is nonzero, 0 where it is 0 (v is never negative).
      c[i] = _mm256_sign_epi32(_mm256_add_epi32(v, base), v);
    }
    // Rows are lanes: transpose so that each vector is one row's eight codes.
    const __m256i a0 = _mm256_unpacklo_epi32(c[0], c[1]), a1 = _mm256_unpackhi_epi32(c[0], c[1]);
    const __m256i a2 = _mm256_unpacklo_epi32(c[2], c[3]), a3 = _mm256_unpackhi_epi32(c[2], c[3]);
    const __m256i a4 = _mm256_unpacklo_epi32(c[4], c[5]), a5 = _mm256_unpackhi_epi32(c[4], c[5]);
    const __m256i a6 = _mm256_unpacklo_epi32(c[6], c[7]), a7 = _mm256_unpackhi_epi32(c[6], c[7]);
    const __m256i b0 = _mm256_unpacklo_epi64(a0, a2), b1 = _mm256_unpackhi_epi64(a0, a2);
    const __m256i b2 = _mm256_unpacklo_epi64(a1, a3), b3 = _mm256_unpackhi_epi64(a1, a3);
    const __m256i b4 = _mm256_unpacklo_epi64(a4, a6), b5 = _mm256_unpackhi_epi64(a4, a6);
    const __m256i b6 = _mm256_unpacklo_epi64(a5, a7), b7 = _mm256_unpackhi_epi64(a5, a7);
    const __m256i r[8] = {_mm256_permute2x128_si256(b0, b4, 0x20), _mm256_permute2x128_si256(b1, b5, 0x20),
                          _mm256_permute2x128_si256(b2, b6, 0x20), _mm256_permute2x128_si256(b3, b7, 0x20),
                          _mm256_permute2x128_si256(b0, b4, 0x31), _mm256_permute2x128_si256(b1, b5, 0x31),
                          _mm256_permute2x128_si256(b2, b6, 0x31), _mm256_permute2x128_si256(b3, b7, 0x31)};
    if (!whole) {
      if constexpr (MERGE16) {
        // The group's 16-bit codes, then the columns wanted merged 16 (or
        // 8) at a time; the maximum is idempotent, so the last block may
        // overlap the one before it.
        uint16_t* codes16 = reinterpret_cast<uint16_t*>(spare);
        for (int k = 0; k < 4; k++)
          _mm256_store_si256(reinterpret_cast<__m256i*>(codes16 + 16 * k),
                             _mm256_permute4x64_epi64(_mm256_packus_epi32(r[2 * k], r[2 * k + 1]), 0xD8));
        const int from = lead > 8 * t ? lead - 8 * t : 0, to = lead + count - 8 * t < 64 ? lead + count - 8 * t : 64;
        uint16_t* d = static_cast<uint16_t*>(dst) + 8 * t - lead + from;
        const uint16_t* sp = codes16 + from;
        const int n = to - from;
        if (n >= 16) {
          int i = 0;
          for (; i + 16 <= n; i += 16) merge16(d + i, sp + i);
          if (i < n) merge16(d + n - 16, sp + n - 16);
        } else if (n >= 8) {
          merge8(d, sp);
          merge8(d + n - 8, sp + n - 8);
        } else {
          for (int i = 0; i < n; i++) d[i] = sp[i] > d[i] ? sp[i] : d[i];
        }
      } else {
        for (int k = 0; k < 8; k++) _mm256_store_si256(reinterpret_cast<__m256i*>(spare + 8 * k), r[k]);
        uint32_t* d = static_cast<uint32_t*>(dst) + 8 * t;
        for (int i = 0; i < 8 * (taken - t); i++) d[i] = spare[i];
      }
    } else if constexpr (MERGE16) {
      // 16-bit codes merged as a maximum into the line.
      uint16_t* d = static_cast<uint16_t*>(dst) + 8 * t - lead;
      for (int k = 0; k < 4; k++) {
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(r[2 * k], r[2 * k + 1]), 0xD8);
        __m256i* q = reinterpret_cast<__m256i*>(d + 16 * k);
        _mm256_storeu_si256(q, _mm256_max_epu16(packed, _mm256_loadu_si256(q)));
      }
    } else {
      uint32_t* d = static_cast<uint32_t*>(dst) + 8 * t;
      for (int k = 0; k < 8; k++) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 8 * k), r[k]);
    }
  }
  return taken;
}

}  // namespace

int wide_tile_rows(int bpp, void* dst, int tiles, int room, const uint16_t* vram, uint32_t screen0, uint32_t screen1,
                   uint32_t column, uint32_t rowPlain, uint32_t rowFlipped, const uint32_t* codeBase) {
  auto* rows = bpp == 2 ? tile_rows<2, false> : bpp == 4 ? tile_rows<4, false> : tile_rows<8, false>;
  return rows(dst, tiles, room, 0, 8 * tiles, vram, screen0, screen1, column, rowPlain, rowFlipped, codeBase);
}

void wide_tile_rows16(int bpp, uint16_t* dst, int lead, int count, const uint16_t* vram, uint32_t screen0,
                      uint32_t screen1, uint32_t column, uint32_t rowPlain, uint32_t rowFlipped,
                      const uint32_t* codeBase) {
  auto* rows = bpp == 2 ? tile_rows<2, true> : bpp == 4 ? tile_rows<4, true> : tile_rows<8, true>;
  const int tiles = (lead + count + 7) / 8;
  rows(dst, tiles, tiles, lead, count, vram, screen0, screen1, column, rowPlain, rowFlipped, codeBase);
}

namespace {
template <int K>
HALVEX_WIDE int max_rows(uint32_t* z, const uint32_t* const* srcs, int n) {
  const uint32_t* s[K];
  for (int j = 0; j < K; j++) s[j] = srcs[j];
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s[0] + i));
    for (int j = 1; j < K; j++) m = _mm256_max_epi32(m, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s[j] + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(z + i), m);
  }
  return i;
}
}  // namespace

int wide_max_rows(uint32_t* z, const uint32_t* const* srcs, int k, int n) {
  return k == 2 ? max_rows<2>(z, srcs, n) : k == 3 ? max_rows<3>(z, srcs, n) : max_rows<4>(z, srcs, n);
}

HALVEX_WIDE int wide_merge_row(uint32_t* z, const uint32_t* src, const uint8_t* win, int n, bool first) {
  const __m256i zero = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    if (win) {
      const __m256i w = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(win + i)));
      c = _mm256_and_si256(c, _mm256_cmpeq_epi32(w, zero));
    }
    __m256i* at = reinterpret_cast<__m256i*>(z + i);
    _mm256_storeu_si256(at, first ? c : _mm256_max_epi32(c, _mm256_loadu_si256(at)));
  }
  return i;
}

HALVEX_WIDE int wide_sprite_merge(uint32_t* z, const uint16_t* obj, const uint8_t* win, const uint8_t* ranks, int n) {
  const __m256i zero = _mm256_setzero_si256(), empty = _mm256_set1_epi32(0x0500);
  const __m256i rank = _mm256_setr_epi32(int(uint32_t(ranks[0]) << 24), int(uint32_t(ranks[1]) << 24),
                                         int(uint32_t(ranks[2]) << 24), int(uint32_t(ranks[3]) << 24), 0, 0, 0, 0);
  const __m256i layerBits = _mm256_set1_epi32(0x0F00), valueBits = _mm256_set1_epi32(0xFF);
  const __m128i empty16 = _mm_set1_epi16(0x0500);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i v16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(obj + i));
    // Eight columns without a sprite pixel are passed over whole.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(v16, empty16)) == 0xFFFF) continue;
    const __m256i v = _mm256_cvtepu16_epi32(v16);
    __m256i hidden = _mm256_cmpeq_epi32(v, empty);
    if (win) {
      const __m256i w = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(win + i)));
      hidden = _mm256_or_si256(hidden, _mm256_xor_si256(_mm256_cmpeq_epi32(w, zero), _mm256_set1_epi32(-1)));
    }
    const __m256i c = _mm256_or_si256(_mm256_permutevar8x32_epi32(rank, _mm256_srli_epi32(v, 14)),
                                      _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(v, layerBits), 9),
                                                      _mm256_and_si256(v, valueBits)));
    __m256i* at = reinterpret_cast<__m256i*>(z + i);
    _mm256_storeu_si256(at, _mm256_max_epi32(_mm256_andnot_si256(hidden, c), _mm256_loadu_si256(at)));
  }
  return i;
}

}  // namespace ppu_detail

#else

bool ppu_detail::g_ppu_wide_vectors = false;

namespace ppu_detail {
int wide_palette_row(uint32_t*, const uint32_t*, int, const uint32_t*) { return 0; }
int wide_palette_row16(uint32_t*, const uint16_t*, int, const uint32_t*) { return 0; }
int wide_m7_plane(uint32_t*, int, const uint16_t*, int32_t&, int32_t&, int32_t, int32_t, uint32_t) { return 0; }
int wide_tile_rows(int, void*, int, int, const uint16_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                   const uint32_t*) {
  return 0;
}
void wide_tile_rows16(int, uint16_t*, int, int, const uint16_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                      const uint32_t*) {}
int wide_max_rows(uint32_t*, const uint32_t* const*, int, int) { return 0; }
int wide_merge_row(uint32_t*, const uint32_t*, const uint8_t*, int, bool) { return 0; }
int wide_sprite_merge(uint32_t*, const uint16_t*, const uint8_t*, const uint8_t*, int) { return 0; }
int wide_math_row(bool, bool, uint32_t*, const uint32_t*, const uint32_t*, const uint8_t*, int, const uint32_t*,
                  const uint32_t*, uint32_t, uint32_t, uint32_t) {
  return 0;
}
}  // namespace ppu_detail

#endif
