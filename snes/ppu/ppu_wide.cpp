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

#define HALVEX_WIDE [[gnu::target("avx2")]]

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

}  // namespace ppu_detail

#else

bool ppu_detail::g_ppu_wide_vectors = false;

namespace ppu_detail {
int wide_palette_row(uint32_t*, const uint32_t*, int, const uint32_t*) { return 0; }
int wide_palette_row16(uint32_t*, const uint16_t*, int, const uint32_t*) { return 0; }
int wide_m7_plane(uint32_t*, int, const uint16_t*, int32_t&, int32_t&, int32_t, int32_t, uint32_t) { return 0; }
}  // namespace ppu_detail

#endif
