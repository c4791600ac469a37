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
  const __m256i within = _mm256_set1_epi32(0x3FF), rowBits = _mm256_set1_epi32(0x3F8);
  const __m256i pixBits = _mm256_set1_epi32(7), low8 = _mm256_set1_epi32(0xFF);
  const __m256i zero = _mm256_setzero_si256(), codeBase = _mm256_set1_epi32(int(base));
  // A map word and a character word each lie below word 0x4000, so the
  // 32-bit reads at their 16-bit addresses stay inside VRAM; the word wanted
  // is the low half.
  const int* words = reinterpret_cast<const int*>(vram);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i u = _mm256_and_si256(_mm256_srai_epi32(vx, 8), within);
    const __m256i v = _mm256_and_si256(_mm256_srai_epi32(vy, 8), within);
    const __m256i map = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(v, rowBits), 4), _mm256_srli_epi32(u, 3));
    const __m256i tex = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(v, pixBits), 3), _mm256_and_si256(u, pixBits));
    const __m256i tiles = _mm256_and_si256(_mm256_i32gather_epi32(words, map, 2), low8);
    const __m256i at = _mm256_or_si256(_mm256_slli_epi32(tiles, 6), tex);
    const __m256i t = _mm256_and_si256(_mm256_srli_epi32(_mm256_i32gather_epi32(words, at, 2), 8), low8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_andnot_si256(_mm256_cmpeq_epi32(t, zero), _mm256_or_si256(t, codeBase)));
    vx = _mm256_add_epi32(vx, stepX8);
    vy = _mm256_add_epi32(vy, stepY8);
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

}  // namespace ppu_detail

#else

bool ppu_detail::g_ppu_wide_vectors = false;

namespace ppu_detail {
int wide_palette_row(uint32_t*, const uint32_t*, int, const uint32_t*) { return 0; }
int wide_palette_row16(uint32_t*, const uint16_t*, int, const uint32_t*) { return 0; }
int wide_m7_plane(uint32_t*, int, const uint16_t*, int32_t&, int32_t&, int32_t, int32_t, uint32_t) { return 0; }
int wide_math_row(bool, bool, uint32_t*, const uint32_t*, const uint32_t*, const uint8_t*, int, const uint32_t*,
                  const uint32_t*, uint32_t, uint32_t, uint32_t) {
  return 0;
}
}  // namespace ppu_detail

#endif
