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
// Keeps vector constants opaque: the loops below are short of registers,
// and would otherwise build them again at every step rather than read them
// back from where they were spilled.
HALVEX_WIDE inline void opaque1(__m256i& v) { __asm__("" : "+x"(v)); }
template <typename... V>
HALVEX_WIDE inline void opaque(V&... v) {
  (opaque1(v), ...);
}

template <bool SUBTRACT, bool HALF>
HALVEX_WIDE int math_row(uint32_t* out, const uint32_t* zm, const uint32_t* zs, const uint8_t* win, int n,
                              const uint32_t* pk, const uint32_t* operand, uint32_t on, uint32_t keep0,
                              uint32_t keep1) {
  constexpr uint32_t kFieldLow = 1u | 1u << 10 | 1u << 20;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i bit5 = _mm256_set1_epi32(int(32 * kFieldLow)), f5 = _mm256_set1_epi32(int(31 * kFieldLow));
  const __m256i low8 = _mm256_set1_epi32(0xFF), c31 = _mm256_set1_epi32(31);
  const __m256i seven = _mm256_set1_epi32(7), five = _mm256_set1_epi32(5);
  const __m256i eight = _mm256_set1_epi32(8), onBits = _mm256_set1_epi32(int(on));
  const __m256i keepOut = _mm256_set1_epi32(int(keep0)), keepIn = _mm256_set1_epi32(int(keep1));
  // Built once, not again at every step.
  __m256i one = _mm256_set1_epi32(1), low3 = _mm256_set1_epi32(0x070707), g8 = _mm256_set1_epi32(31 << 8);
  opaque(one, g8, low3);
  const int* pal = reinterpret_cast<const int*>(pk);
  const int* ops = reinterpret_cast<const int*>(operand);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i mv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(zm + i));
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(zs + i));
    const __m256i cw = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(win + i)));
    const __m256i inside = _mm256_cmpgt_epi32(cw, zero);
    const __m256i keep = _mm256_blendv_epi8(keepOut, keepIn, inside);
    const __m256i blank = _mm256_cmpeq_epi32(mv, zero);
    const __m256i layer = _mm256_blendv_epi8(_mm256_and_si256(_mm256_srli_epi32(mv, 17), seven), five, blank);
    const __m256i key = _mm256_or_si256(layer, _mm256_and_si256(inside, eight));
    const __m256i use = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_srlv_epi32(onBits, key), one), one);
    // Eight columns clipped to black read no main colour, and eight without
    // math no operand (a window's columns come in runs).
    const __m256i a = _mm256_testz_si256(keep, keep)
                          ? zero
                          : _mm256_and_si256(_mm256_i32gather_epi32(pal, _mm256_and_si256(mv, low8), 4), keep);
    __m256i c = a;
    if (!_mm256_testz_si256(use, use)) {
      const __m256i b = _mm256_i32gather_epi32(ops, _mm256_and_si256(sv, low8), 4);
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
      c = _mm256_blendv_epi8(a, v, use);
    }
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

// What both tile-row forms read of a group of eight map columns (column,
// column + 1, ..., wrapping at 64; columns 32-63 on the right screen).
struct RowGroup {
  __m256i base;   // codeBase[entry bits 10-13], one tile per lane
  __m256i hflip;  // all ones for a horizontally flipped entry
  __m256i x, x1;  // the row's plane bytes: planes 0-3, and 4-7 at 8 bits
};

HALVEX_WIDE inline __m256i group_entries(const uint16_t* vram, uint32_t screen0, uint32_t screen1, uint32_t column) {
  // Eight map columns inside one screen's row, and not across the end of
  // VRAM, are one read; else each its own.
  const uint32_t first = ((column & 32) ? screen1 : screen0) + (column & 31);
  if ((column & 31) <= 24 && (first & 0x7FFF) <= 0x7FF8)
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(vram + (first & 0x7FFF))));
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i col = _mm256_and_si256(_mm256_add_epi32(_mm256_set1_epi32(int(column)), lanes), _mm256_set1_epi32(63));
  const __m256i right = _mm256_cmpgt_epi32(col, _mm256_set1_epi32(31));
  const __m256i screen = _mm256_blendv_epi8(_mm256_set1_epi32(int(screen0)), _mm256_set1_epi32(int(screen1)), right);
  const __m256i at = _mm256_add_epi32(screen, _mm256_and_si256(col, _mm256_set1_epi32(31)));
  return vram_words(vram, _mm256_and_si256(at, _mm256_set1_epi32(0x7FFF)));
}

// The fixed operands of a segment's groups: each row's word for an
// unflipped and a flipped tile (less the tile's part), and the code bases.
struct RowSetup {
  __m256i plain, flipped, bases0, bases1, words, tile;
  HALVEX_WIDE RowSetup(uint32_t rowPlain, uint32_t rowFlipped, const uint32_t* codeBase)
      : plain(_mm256_set1_epi32(int(rowPlain))),
        flipped(_mm256_set1_epi32(int(rowFlipped))),
        bases0(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(codeBase))),
        bases1(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(codeBase + 8))),
        words(_mm256_set1_epi32(0x7FFF)),
        tile(_mm256_set1_epi32(0x3FF)) {
    opaque(words, tile);
  }
};

// The rest of a group from its entries e (in any lane order).
template <int BPP>
HALVEX_WIDE inline RowGroup group_rows(const uint16_t* vram, __m256i e, const RowSetup& k) {
  const __m256i zero = _mm256_setzero_si256();
  // 32-bit reads that end on the wanted word, as in vram_words.
  const int* below = reinterpret_cast<const int*>(reinterpret_cast<const char*>(vram) - 2);
  RowGroup g;
  // The code base of entry bits 10-13: bit 13 picks the half of the table.
  const __m256i pick = _mm256_srli_epi32(e, 10);
  g.base = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(k.bases0, pick), _mm256_permutevar8x32_epi32(k.bases1, pick),
                              _mm256_srai_epi32(_mm256_slli_epi32(pick, 28), 31));
  const __m256i vflip = _mm256_cmpgt_epi32(e, k.words);
  g.hflip = _mm256_srai_epi32(_mm256_slli_epi32(e, 17), 31);
  constexpr int kTileShift = BPP == 2 ? 3 : BPP == 4 ? 4 : 5;
  const __m256i addr = _mm256_add_epi32(_mm256_blendv_epi8(k.plain, k.flipped, vflip),
                                        _mm256_slli_epi32(_mm256_and_si256(e, k.tile), kTileShift));
  // Planes 0-1 in the low half, 2-3 in the high half (and 4-7 in x1).
  auto pair = [&](int at) HALVEX_WIDE_LAMBDA {
    const __m256i a = at ? _mm256_add_epi32(addr, _mm256_set1_epi32(at)) : addr;
    const __m256i lo = _mm256_i32gather_epi32(below, _mm256_and_si256(a, k.words), 2);
    if (BPP == 2) return _mm256_srli_epi32(lo, 16);
    const __m256i hi =
        _mm256_i32gather_epi32(below, _mm256_and_si256(_mm256_add_epi32(a, _mm256_set1_epi32(8)), k.words), 2);
    return _mm256_blend_epi16(_mm256_srli_epi32(lo, 16), hi, 0xAA);
  };
  g.x = pair(0);
  g.x1 = BPP == 8 ? pair(16) : zero;
  // A zero base (a priority without a slot) leaves the row transparent.
  const __m256i none = _mm256_cmpeq_epi32(g.base, zero);
  g.x = _mm256_andnot_si256(none, g.x);
  g.x1 = _mm256_andnot_si256(none, g.x1);
  return g;
}

template <int BPP>
HALVEX_WIDE int tile_rows(uint32_t* dst, int tiles, int room, const uint16_t* vram, uint32_t screen0, uint32_t screen1,
                          uint32_t column, uint32_t rowPlain, uint32_t rowFlipped, const uint32_t* codeBase) {
  const RowSetup k(rowPlain, rowFlipped, codeBase);
  // One or two rows past the whole groups are left to the caller (cheaper
  // one by one); a last group of three to seven is stored whole where there
  // is room, else built in `spare` and only its rows moved on.
  alignas(32) uint32_t spare[64];
  // The product's factor, kept opaque so that it stays one multiplication.
  __m256i bits = _mm256_set1_epi32(BPP == 2 ? 0x0101 : 0x01010101);
  __m256i spread = _mm256_set1_epi32(BPP == 2 ? 1 << 24 | 1 << 17 : 1 << 24 | 1 << 17 | 1 << 10 | 1 << 3);
  __asm__("" : "+x"(spread), "+x"(bits));
  const bool roomy = room >= (tiles + 7) / 8 * 8;
  const int taken = tiles % 8 >= 3 ? tiles : tiles & ~7;
  int t = 0;
  for (; t < taken; t += 8, column += 8) {
    const bool whole = roomy || t + 8 <= tiles;
    const RowGroup g = group_rows<BPP>(vram, group_entries(vram, screen0, screen1, column), k);
    const __m256i x = g.x, x1 = g.x1;
    __m256i px[8] = {row_pixel<BPP, 0>(x, x1, bits, spread), row_pixel<BPP, 1>(x, x1, bits, spread),
                     row_pixel<BPP, 2>(x, x1, bits, spread), row_pixel<BPP, 3>(x, x1, bits, spread),
                     row_pixel<BPP, 4>(x, x1, bits, spread), row_pixel<BPP, 5>(x, x1, bits, spread),
                     row_pixel<BPP, 6>(x, x1, bits, spread), row_pixel<BPP, 7>(x, x1, bits, spread)};
    // A flipped row's pixel i is the plain row's 7 - i; then the code.
    __m256i c[8];
    for (int i = 0; i < 8; i++) {
      const __m256i v = _mm256_blendv_epi8(px[i], px[7 - i], g.hflip);
      // base + v where v is nonzero, 0 where it is 0 (v is never negative).
      c[i] = _mm256_sign_epi32(_mm256_add_epi32(v, g.base), v);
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
      for (int k = 0; k < 8; k++) _mm256_store_si256(reinterpret_cast<__m256i*>(spare + 8 * k), r[k]);
      uint32_t* d = dst + 8 * t;
      for (int i = 0; i < 8 * (taken - t); i++) d[i] = spare[i];
    } else {
      uint32_t* d = dst + 8 * t;
      for (int k = 0; k < 8; k++) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 8 * k), r[k]);
    }
  }
  return taken;
}

// Swaps the bits of each lane at positions p and p + S for every p in m.
template <int S>
HALVEX_WIDE inline __m256i delta_swap(__m256i x, __m256i m) {
  const __m256i t = _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi32(x, S), x), m);
  return _mm256_xor_si256(x, _mm256_xor_si256(t, _mm256_slli_epi32(t, S)));
}

// Plane bytes to pixel nibbles, in each 32-bit lane. Bit b of plane k's
// byte (k 0-3 in bytes 0-3) sits at position 8k + b; two swaps of the
// position's bits (b0 with k0, then b1 with k1) take it to
// 16 b1 + 8 b0 + 4 b2 + k: byte j (0-3) then holds the pixel of bit j in
// its low nibble and that of bit j + 4 in its high nibble, plane 0 lowest.
// swap7 and swap14 are the swaps' masks, 0x00AA00AA and 0x0000CCCC.
HALVEX_WIDE inline __m256i planes_to_nibbles(__m256i x, __m256i swap7, __m256i swap14) {
  return delta_swap<14>(delta_swap<7>(x, swap7), swap14);
}

// The 16-bit form, eight rows at a time. Lanes hold the group's tiles 0, 2,
// 4, 6, 1, 3, 5, 7, so that interleaving the halves of two vectors puts
// tiles 2k and 2k + 1 side by side.
template <int BPP>
HALVEX_WIDE void tile_rows16(uint16_t* dst, int lead, int count, const uint16_t* vram, uint32_t screen0,
                             uint32_t screen1, uint32_t column, uint32_t rowPlain, uint32_t rowFlipped,
                             const uint32_t* codeBase) {
  const RowSetup k(rowPlain, rowFlipped, codeBase);
  __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  __m256i nibbles = _mm256_set1_epi32(0x0F0F0F0F);
  const __m256i zero = _mm256_setzero_si256();
  // Bytes 3-0 of each lane: a lane's four pixels right to left.
  __m256i reverse = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4,
                                     11, 10, 9, 8, 15, 14, 13, 12);
  // The base's low and high byte under each pixel byte of the first pair of
  // rows (lanes 0 and 1 of each half) and of the second (lanes 2 and 3).
  __m256i lowFirst = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4,
                                      4, 4, 4, 4, 4);
  __m256i highFirst = _mm256_add_epi8(lowFirst, _mm256_set1_epi8(1));
  __m256i lowSecond = _mm256_add_epi8(lowFirst, _mm256_set1_epi8(8));
  __m256i highSecond = _mm256_add_epi8(highFirst, _mm256_set1_epi8(8));
  __m256i swap7 = _mm256_set1_epi32(0x00AA00AA), swap14 = _mm256_set1_epi32(0x0000CCCC);
  opaque(order, nibbles, reverse, lowFirst, highFirst, lowSecond, highSecond, swap7, swap14);
  alignas(32) uint16_t spare[64];
  const int tiles = (lead + count + 7) / 8;
  for (int t = 0; t < tiles; t += 8, column += 8) {
    const __m256i e = _mm256_permutevar8x32_epi32(group_entries(vram, screen0, screen1, column), order);
    const RowGroup g = group_rows<BPP>(vram, e, k);
    // lo: byte j the pixel of plane bit j; hi: of bit j + 4.
    const __m256i x = planes_to_nibbles(g.x, swap7, swap14);
    __m256i lo = _mm256_and_si256(x, nibbles), hi = _mm256_and_si256(_mm256_srli_epi32(x, 4), nibbles);
    if constexpr (BPP == 8) {
      const __m256i x1 = planes_to_nibbles(g.x1, swap7, swap14);
      lo = _mm256_or_si256(lo, _mm256_slli_epi32(_mm256_and_si256(x1, nibbles), 4));
      hi = _mm256_or_si256(hi, _mm256_andnot_si256(nibbles, x1));
    }
    // Pixels 0-3 and 4-7 of each row: bit 7 is the leftmost pixel, so an
    // unflipped row reads hi then lo, each right to left.
    const __m256i left = _mm256_blendv_epi8(_mm256_shuffle_epi8(hi, reverse), lo, g.hflip);
    const __m256i rightHalf = _mm256_blendv_epi8(_mm256_shuffle_epi8(lo, reverse), hi, g.hflip);
    // Each row's eight pixel bytes: rows of lanes 0, 1 (4, 5 above), and
    // of lanes 2, 3 (6, 7).
    const __m256i px[2] = {_mm256_unpacklo_epi32(left, rightHalf), _mm256_unpackhi_epi32(left, rightHalf)};
    const __m256i lowIdx[2] = {lowFirst, lowSecond}, highIdx[2] = {highFirst, highSecond};
    __m256i codes[4];
    for (int h = 0; h < 2; h++) {
      const __m256i blank = _mm256_cmpeq_epi8(px[h], zero);
      const __m256i low = _mm256_andnot_si256(blank, _mm256_add_epi8(px[h], _mm256_shuffle_epi8(g.base, lowIdx[h])));
      const __m256i high = _mm256_andnot_si256(blank, _mm256_shuffle_epi8(g.base, highIdx[h]));
      // Tiles 4h, 4h + 1, then 4h + 2, 4h + 3.
      codes[2 * h] = _mm256_unpacklo_epi8(low, high);
      codes[2 * h + 1] = _mm256_unpackhi_epi8(low, high);
    }
    if (8 * t >= lead && 8 * t + 64 <= lead + count) {
      uint16_t* d = dst + 8 * t - lead;
      for (int k = 0; k < 4; k++) {
        __m256i* q = reinterpret_cast<__m256i*>(d + 16 * k);
        _mm256_storeu_si256(q, _mm256_max_epu16(codes[k], _mm256_loadu_si256(q)));
      }
      continue;
    }
    // A group reaching past [lead, lead + count): its codes, then the
    // columns wanted merged 16 (or 8) at a time; the maximum is idempotent,
    // so the last block may overlap the one before it.
    for (int k = 0; k < 4; k++) _mm256_store_si256(reinterpret_cast<__m256i*>(spare + 16 * k), codes[k]);
    const int from = lead > 8 * t ? lead - 8 * t : 0, to = lead + count - 8 * t < 64 ? lead + count - 8 * t : 64;
    uint16_t* d = dst + 8 * t - lead + from;
    const uint16_t* sp = spare + from;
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
  }
}

}  // namespace

template <int BPP>
void wide_tile_rows16(uint16_t* dst, int lead, int count, const uint16_t* vram, uint32_t screen0, uint32_t screen1,
                      uint32_t column, uint32_t rowPlain, uint32_t rowFlipped, const uint32_t* codeBase) {
  tile_rows16<BPP>(dst, lead, count, vram, screen0, screen1, column, rowPlain, rowFlipped, codeBase);
}

int wide_tile_rows(int bpp, void* dst, int tiles, int room, const uint16_t* vram, uint32_t screen0, uint32_t screen1,
                   uint32_t column, uint32_t rowPlain, uint32_t rowFlipped, const uint32_t* codeBase) {
  auto* rows = bpp == 2 ? tile_rows<2> : bpp == 4 ? tile_rows<4> : tile_rows<8>;
  return rows(static_cast<uint32_t*>(dst), tiles, room, vram, screen0, screen1, column, rowPlain, rowFlipped, codeBase);
}

namespace {
// One tile's eight character rows: lanes are the tile's rows 0-7 (turned
// for a vertical flip), planes 0-3 in the bytes of x, 4-7 in those of x1.
template <int BPP>
HALVEX_WIDE inline void block_planes(const uint16_t* chars, bool vflip, __m256i& x, __m256i& x1) {
  auto words = [&](int at) HALVEX_WIDE_LAMBDA {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + at)));
  };
  x = words(0);
  if constexpr (BPP >= 4) x = _mm256_or_si256(x, _mm256_slli_epi32(words(8), 16));
  x1 = _mm256_setzero_si256();
  if constexpr (BPP == 8) x1 = _mm256_or_si256(words(16), _mm256_slli_epi32(words(24), 16));
  if (vflip) {
    const __m256i back = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    x = _mm256_permutevar8x32_epi32(x, back);
    if constexpr (BPP == 8) x1 = _mm256_permutevar8x32_epi32(x1, back);
  }
}

// The constants of tile_block, built once a band's update.
struct BlockConsts {
  __m256i nibbles, swap7, swap14, reverse;
  HALVEX_WIDE BlockConsts()
      : nibbles(_mm256_set1_epi32(0x0F0F0F0F)),
        swap7(_mm256_set1_epi32(0x00AA00AA)),
        swap14(_mm256_set1_epi32(0x0000CCCC)),
        reverse(_mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9,
                                 8, 15, 14, 13, 12)) {}
};

// Row k of a tile's codes (base + pixel, 0 for pixel 0; all 0 for a zero
// base) at rows + k x stride, and at mirror + k x stride unless null.
template <int BPP>
HALVEX_WIDE inline void tile_block(uint32_t* rows, uint32_t* mirror, const uint16_t* chars, uint32_t base, bool hflip,
                                   bool vflip, const BlockConsts& k) {
  constexpr size_t stride = TileBand::kStride;
  const __m256i zero = _mm256_setzero_si256();
  auto store = [&](int r, __m256i v) HALVEX_WIDE_LAMBDA {
    _mm256_store_si256(reinterpret_cast<__m256i*>(rows + size_t(r) * stride), v);
    if (mirror) _mm256_store_si256(reinterpret_cast<__m256i*>(mirror + size_t(r) * stride), v);
  };
  if (!base) {
    for (int r = 0; r < 8; r++) store(r, zero);
    return;
  }
  __m256i x, x1;
  block_planes<BPP>(chars, vflip, x, x1);
  // As in tile_rows16: byte j of each lane's lo holds the pixel of plane
  // bit j, of hi the pixel of bit j + 4.
  const __m256i n = planes_to_nibbles(x, k.swap7, k.swap14);
  __m256i lo = _mm256_and_si256(n, k.nibbles), hi = _mm256_and_si256(_mm256_srli_epi32(n, 4), k.nibbles);
  if constexpr (BPP == 8) {
    const __m256i n1 = planes_to_nibbles(x1, k.swap7, k.swap14);
    lo = _mm256_or_si256(lo, _mm256_slli_epi32(_mm256_and_si256(n1, k.nibbles), 4));
    hi = _mm256_or_si256(hi, _mm256_andnot_si256(k.nibbles, n1));
  }
  // Bit 7 is the leftmost pixel: an unflipped row is hi then lo, each
  // read right to left; a flipped one lo then hi as they stand.
  __m256i left = lo, right = hi;
  if (!hflip) {
    left = _mm256_shuffle_epi8(hi, k.reverse);
    right = _mm256_shuffle_epi8(lo, k.reverse);
  }
  // Eight pixel bytes a row: rows 0, 1 (4, 5 in the high half), then 2, 3
  // (6, 7).
  const __m256i pa = _mm256_unpacklo_epi32(left, right), pb = _mm256_unpackhi_epi32(left, right);
  const __m256i add = _mm256_set1_epi32(int(base));
  auto codes = [&](__m128i eight) HALVEX_WIDE_LAMBDA {
    const __m256i v = _mm256_cvtepu8_epi32(eight);
    // base + v where v is nonzero, 0 where it is 0 (v is never negative).
    return _mm256_sign_epi32(_mm256_add_epi32(v, add), v);
  };
  const __m128i a0 = _mm256_castsi256_si128(pa), a1 = _mm256_extracti128_si256(pa, 1);
  const __m128i b0 = _mm256_castsi256_si128(pb), b1 = _mm256_extracti128_si256(pb, 1);
  store(0, codes(a0));
  store(1, codes(_mm_srli_si128(a0, 8)));
  store(2, codes(b0));
  store(3, codes(_mm_srli_si128(b0, 8)));
  store(4, codes(a1));
  store(5, codes(_mm_srli_si128(a1, 8)));
  store(6, codes(b1));
  store(7, codes(_mm_srli_si128(b1, 8)));
}

template <int BPP>
HALVEX_WIDE void band_update(TileBand& b, const uint16_t* vram, uint64_t cols) {
  const BlockConsts k;
  for (; cols; cols &= cols - 1) {
    const int c = __builtin_ctzll(cols);
    const uint16_t e = vram[(c < 32 ? b.screen0 : b.screen1) + uint32_t(c & 31)];
    // A tile's words are one aligned block, inside VRAM.
    const uint32_t at = (b.charBase + (e & 0x3FFu) * 4 * BPP) & 0x7FFF;
    uint32_t* rows = &b.codes[0][TileBand::kPad + 8 * c];
    tile_block<BPP>(rows, c < 32 ? rows + 512 : nullptr, vram + at, b.codeBase[(e >> 10) & 15], e & 0x4000, e & 0x8000,
                    k);
  }
}
}  // namespace

void wide_band_update(int bpp, TileBand& band, const uint16_t* vram, uint64_t columns) {
  auto* update = bpp == 2 ? band_update<2> : bpp == 4 ? band_update<4> : band_update<8>;
  update(band, vram, columns);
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

HALVEX_WIDE int wide_window_row(uint8_t* win, int x0, int n, const uint8_t* wh, bool inv1, bool inv2,
                                const uint8_t* table) {
  const __m256i lanes = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                         22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  const __m256i a0 = _mm256_set1_epi8(char(wh[0])), a1 = _mm256_set1_epi8(char(wh[1]));
  const __m256i b0 = _mm256_set1_epi8(char(wh[2])), b1 = _mm256_set1_epi8(char(wh[3]));
  const __m256i i1 = _mm256_set1_epi8(char(inv1 ? 1 : 0)), i2 = _mm256_set1_epi8(char(inv2 ? 2 : 0));
  const __m256i one = _mm256_set1_epi8(1), two = _mm256_set1_epi8(2);
  // The truth table in the low bytes of both 128-bit halves, for the byte
  // shuffle's lookup by (window 1) | (window 2) << 1.
  const __m256i t = _mm256_setr_epi8(char(table[0]), char(table[1]), char(table[2]), char(table[3]), 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, char(table[0]), char(table[1]), char(table[2]), char(table[3]), 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = _mm256_add_epi8(_mm256_set1_epi8(char(x0 + i)), lanes);
    const __m256i in1 = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(x, a0), x), _mm256_cmpeq_epi8(_mm256_min_epu8(x, a1), x));
    const __m256i in2 = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(x, b0), x), _mm256_cmpeq_epi8(_mm256_min_epu8(x, b1), x));
    const __m256i k = _mm256_or_si256(_mm256_xor_si256(_mm256_and_si256(in1, one), i1),
                                      _mm256_xor_si256(_mm256_and_si256(in2, two), i2));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(win + x0 + i), _mm256_shuffle_epi8(t, k));
  }
  return i;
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
template <int BPP>
void wide_tile_rows16(uint16_t*, int, int, const uint16_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                      const uint32_t*) {}
int wide_max_rows(uint32_t*, const uint32_t* const*, int, int) { return 0; }
int wide_window_row(uint8_t*, int, int, const uint8_t*, bool, bool, const uint8_t*) { return 0; }
int wide_merge_row(uint32_t*, const uint32_t*, const uint8_t*, int, bool) { return 0; }
int wide_sprite_merge(uint32_t*, const uint16_t*, const uint8_t*, const uint8_t*, int) { return 0; }
void wide_band_update(int, TileBand&, const uint16_t*, uint64_t) {}
int wide_math_row(bool, bool, uint32_t*, const uint32_t*, const uint32_t*, const uint8_t*, int, const uint32_t*,
                  const uint32_t*, uint32_t, uint32_t, uint32_t) {
  return 0;
}
}  // namespace ppu_detail

#endif

// The depths the per-layer renderer draws, with either body above.
namespace ppu_detail {
template void wide_tile_rows16<2>(uint16_t*, int, int, const uint16_t*, uint32_t, uint32_t, uint32_t, uint32_t,
                                  uint32_t, const uint32_t*);
template void wide_tile_rows16<4>(uint16_t*, int, int, const uint16_t*, uint32_t, uint32_t, uint32_t, uint32_t,
                                  uint32_t, const uint32_t*);
template void wide_tile_rows16<8>(uint16_t*, int, int, const uint16_t*, uint32_t, uint32_t, uint32_t, uint32_t,
                                  uint32_t, const uint32_t*);
}  // namespace ppu_detail
