#include "snes/audio/dsp.h"

#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/host.h"
#if HALVEX_HOST_SSE2
#include <emmintrin.h>
#endif

#include "snes/audio/audio_trace.h"
#include "snes/audio/dsp_shadow.h"
#include "base/bytes.h"

namespace {

constexpr uint16_t kRates[32] = {0,   2048, 1536, 1280, 1024, 768, 640, 512, 384, 320, 256,
                                 192, 160,  128,  96,   80,   64,  48,  40,  32,  24,  20,
                                 16,  12,   10,   8,    6,    5,   4,   3,   2,   1};

constexpr uint16_t kGauss[512] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    1,    2,    2,    2,    2,    2,
    2,    2,    3,    3,    3,    3,    3,    4,    4,    4,    4,    4,    5,    5,    5,    5,
    6,    6,    6,    6,    7,    7,    7,    8,    8,    8,    9,    9,    9,    10,   10,   10,
    11,   11,   11,   12,   12,   13,   13,   14,   14,   15,   15,   15,   16,   16,   17,   17,
    18,   19,   19,   20,   20,   21,   21,   22,   23,   23,   24,   24,   25,   26,   27,   27,
    28,   29,   29,   30,   31,   32,   32,   33,   34,   35,   36,   36,   37,   38,   39,   40,
    41,   42,   43,   44,   45,   46,   47,   48,   49,   50,   51,   52,   53,   54,   55,   56,
    58,   59,   60,   61,   62,   64,   65,   66,   67,   69,   70,   71,   73,   74,   76,   77,
    78,   80,   81,   83,   84,   86,   87,   89,   90,   92,   94,   95,   97,   99,   100,  102,
    104,  106,  107,  109,  111,  113,  115,  117,  118,  120,  122,  124,  126,  128,  130,  132,
    134,  137,  139,  141,  143,  145,  147,  150,  152,  154,  156,  159,  161,  163,  166,  168,
    171,  173,  175,  178,  180,  183,  186,  188,  191,  193,  196,  199,  201,  204,  207,  210,
    212,  215,  218,  221,  224,  227,  230,  233,  236,  239,  242,  245,  248,  251,  254,  257,
    260,  263,  267,  270,  273,  276,  280,  283,  286,  290,  293,  297,  300,  304,  307,  311,
    314,  318,  321,  325,  328,  332,  336,  339,  343,  347,  351,  354,  358,  362,  366,  370,
    374,  378,  381,  385,  389,  393,  397,  401,  405,  410,  414,  418,  422,  426,  430,  434,
    439,  443,  447,  451,  456,  460,  464,  469,  473,  477,  482,  486,  491,  495,  499,  504,
    508,  513,  517,  522,  527,  531,  536,  540,  545,  550,  554,  559,  563,  568,  573,  577,
    582,  587,  592,  596,  601,  606,  611,  615,  620,  625,  630,  635,  640,  644,  649,  654,
    659,  664,  669,  674,  678,  683,  688,  693,  698,  703,  708,  713,  718,  723,  728,  732,
    737,  742,  747,  752,  757,  762,  767,  772,  777,  782,  787,  792,  797,  802,  806,  811,
    816,  821,  826,  831,  836,  841,  846,  851,  855,  860,  865,  870,  875,  880,  884,  889,
    894,  899,  904,  908,  913,  918,  923,  927,  932,  937,  941,  946,  951,  955,  960,  965,
    969,  974,  978,  983,  988,  992,  997,  1001, 1005, 1010, 1014, 1019, 1023, 1027, 1032, 1036,
    1040, 1045, 1049, 1053, 1057, 1061, 1066, 1070, 1074, 1078, 1082, 1086, 1090, 1094, 1098, 1102,
    1106, 1109, 1113, 1117, 1121, 1125, 1128, 1132, 1136, 1139, 1143, 1146, 1150, 1153, 1157, 1160,
    1164, 1167, 1170, 1174, 1177, 1180, 1183, 1186, 1190, 1193, 1196, 1199, 1202, 1205, 1207, 1210,
    1213, 1216, 1219, 1221, 1224, 1227, 1229, 1232, 1234, 1237, 1239, 1241, 1244, 1246, 1248, 1251,
    1253, 1255, 1257, 1259, 1261, 1263, 1265, 1267, 1269, 1270, 1272, 1274, 1275, 1277, 1279, 1280,
    1282, 1283, 1284, 1286, 1287, 1288, 1290, 1291, 1292, 1293, 1294, 1295, 1296, 1297, 1297, 1298,
    1299, 1300, 1300, 1301, 1302, 1302, 1303, 1303, 1303, 1304, 1304, 1304, 1304, 1304, 1305, 1305,
};

// The four weights for each fraction f, in the order the four samples take
// them: g[255 - f], g[511 - f], g[256 + f], g[f].
struct GaussRow {
  int16_t w[4];
};
struct GaussRows {
  GaussRow row[256];
};
constexpr GaussRows make_gauss_rows() {
  GaussRows t{};
  for (int f = 0; f < 256; f++) {
    t.row[f].w[0] = int16_t(kGauss[255 - f]);
    t.row[f].w[1] = int16_t(kGauss[511 - f]);
    t.row[f].w[2] = int16_t(kGauss[256 + f]);
    t.row[f].w[3] = int16_t(kGauss[f]);
  }
  return t;
}
constexpr GaussRows kGaussRows = make_gauss_rows();

// The frame's and BRR decoding's code made twice on x86-64 ELF hosts, for
// processors with AVX2 (whose three-operand forms save the copies) and for
// any; the loader picks one. Both make the same.
// (Code made twice is never inlined.)
#if HALVEX_HOST_CLONES
#define DSP_HOST_CLONES [[gnu::target_clones("avx2", "default")]]
#define DSP_HOST_CLONES_NOINLINE [[gnu::target_clones("avx2", "default")]]
#else
#define DSP_HOST_CLONES
#define DSP_HOST_CLONES_NOINLINE [[gnu::noinline]]
#endif

// Shortcuts that skip work whose result is known (off only to test them
// against the full computation).
bool s_fastPaths = true;

// A value out of 16-bit range goes to the end it passed: v >> 31 is 0 above
// the range (0 ^ $7FFF = 32767) and -1 below it (-1 ^ $7FFF = -32768).
inline int clamp16(int v) { return int16_t(v) == v ? v : (v >> 31) ^ 0x7FFF; }

// clamp16 of a value out of 16-bit range, kept out of line so that the
// test before it stays a branch the sum seldom takes.
[[gnu::cold, gnu::noinline]] int clamp16_out_of_range(int v) { return (v >> 31) ^ 0x7FFF; }

// A block's 16 nibbles (high one of each byte first), signed and scaled by
// the shift: (n << shift) >> 1 for shifts 0-12, and for 13-15 only the sign
// kept (-2048 or 0). Each fits in 16 bits.
inline void brr_scale(const uint8_t* bytes, int shift, int16_t* scaled) {
#if HALVEX_HOST_SSE2
  // Each byte at the top of a 16-bit lane; its nibbles shifted down from
  // there keep their sign.
  const __m128i top = _mm_unpacklo_epi8(_mm_setzero_si128(), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)));
  const __m128i hi = _mm_srai_epi16(top, 12), lo = _mm_srai_epi16(_mm_slli_epi16(top, 4), 12);
  __m128i first = _mm_unpacklo_epi16(hi, lo), second = _mm_unpackhi_epi16(hi, lo);
  if (shift <= 12) [[likely]] {
    const __m128i count = _mm_cvtsi32_si128(shift);
    first = _mm_srai_epi16(_mm_sll_epi16(first, count), 1);
    second = _mm_srai_epi16(_mm_sll_epi16(second, count), 1);
  } else {
    const __m128i sign = _mm_set1_epi16(-2048);
    first = _mm_and_si128(_mm_srai_epi16(first, 3), sign);
    second = _mm_and_si128(_mm_srai_epi16(second, 3), sign);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(scaled), first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(scaled + 8), second);
#else
  for (int i = 0; i < 16; i++) {
    const int n = i & 1 ? int8_t(uint8_t(bytes[i >> 1] << 4)) >> 4 : int8_t(bytes[i >> 1]) >> 4;
    scaled[i] = int16_t(shift <= 12 ? (n * (1 << shift)) >> 1 : n < 0 ? -2048 : 0);
  }
#endif
}

// The 16 scaled nibbles widened to 32 bits for the filters' sums. The
// block is then taken as changed, so that
// each sum adds its nibble straight from memory rather than taking it out
// of a vector first.
inline void brr_widen(const int16_t* scaled, int32_t (&wide)[16]) {
#if HALVEX_HOST_SSE2
  for (int k = 0; k < 2; k++) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scaled + 8 * k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + 8 * k), _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + 8 * k + 4), _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16));
  }
#else
  for (int i = 0; i < 16; i++) wide[i] = scaled[i];
#endif
  asm("" : "+m"(wide));
}

// The block's 16 scaled nibbles through BRR filter kFilter over the two
// samples before (old, older, carried on), clamped and kept to 15 bits.
// Filter 0 needs neither: its samples stay within -16,384..16,383. Nor
// does filter 1 the clamp while old stands within 15 bits (kClamp false):
// a nibble adds -16,384..14,336 to old's 15/16, which keeps the sum within
// -31,744..29,695, and each sample it makes is one of 15 bits.
// (Filter 0 is the nibbles as they stand, made by the caller.)
template <int kFilter, bool kClamp = true>
inline void brr_filter(const int16_t* nibbles, int16_t* out, int& old, int& older) {
  static_assert(kFilter >= 1 && kFilter <= 3);
  int32_t scaled[16];
  brr_widen(nibbles, scaled);
  // Each filter's terms in old and older, as one product shifted each: a
  // whole multiple of 2^k added before the shift comes out whole, so
  //   old + (-old >> 4)                = (15 * old) >> 4
  //   2 * old + ((-3 * old) >> 5)      = (61 * old) >> 5
  //   2 * old + ((-13 * old) >> 6)     = (115 * old) >> 6
  //   -older + (older >> 4)            = (-15 * older) >> 4
  //   -older + ((3 * older) >> 4)      = (-13 * older) >> 4
  constexpr int kOld = kFilter == 1 ? 15 : kFilter == 2 ? 61 : 115;
  constexpr int kOldShift = kFilter == 1 ? 4 : kFilter == 2 ? 5 : 6;
  constexpr int kOlder = kFilter == 2 ? -15 : -13;
#pragma GCC unroll 16
  for (int i = 0; i < 16; i++) {
    int s = scaled[i] + ((kOld * old) >> kOldShift);
    if constexpr (kFilter != 1) s += (kOlder * older) >> 4;
    // Clamped (a sum seldom leaves the range), then the low 15 bits
    // sign-extended.
    if constexpr (kClamp) {
      if (int16_t(s) != s) [[unlikely]] s = clamp16_out_of_range(s);
    }
    s = int32_t(uint32_t(s) << 17) >> 17;
    out[i] = int16_t(s);
    older = old;
    old = s;
  }
}

// The voice's next BRR block into its samples; true when the block before
// ended without a loop, which releases the voice at gain 0 (left to the
// caller, as the envelope's fields may stand in the lanes).
[[gnu::always_inline]] inline bool brr_block(Dsp* d, int ch) {
  DspChannel& c = d->channel[ch];
  c.decodeBuffer[0] = c.decodeBuffer[16];
  c.decodeBuffer[1] = c.decodeBuffer[17];
  c.decodeBuffer[2] = c.decodeBuffer[18];
  const uint8_t* ram = d->ram;
  const bool released = c.previousFlags == 1;
  if (c.previousFlags == 1 || c.previousFlags == 3) {
    uint16_t e = uint16_t(d->dirPage + c.srcn * 4 + 2);
    c.decodeOffset = uint16_t(ram[e] | (ram[uint16_t(e + 1)] << 8));
    d->regs[0x7C] |= uint8_t(1 << ch);
  }
  const uint16_t at = c.decodeOffset;
  const uint8_t header = ram[at];
  const int shift = header >> 4, filter = (header >> 2) & 3;
  c.previousFlags = header & 3;
  // The block's bytes, the address wrapping at the top of audio RAM.
  uint8_t bytes[8];
  if (at < 0xFFF7) [[likely]] {
    memcpy(bytes, &ram[at + 1], 8);
  } else {
    for (int i = 0; i < 8; i++) bytes[i] = ram[uint16_t(at + 1 + i)];
  }
  int16_t scaled[16];
  brr_scale(bytes, shift, scaled);
  // (Made in a local block and copied, which keeps the voice's address out
  // of the loop.)
  alignas(16) int16_t made[16];
  int old = c.old, older = c.older;
  switch (filter) {
    case 0:  // the nibbles as they stand
      memcpy(made, scaled, sizeof made);
      old = scaled[15];
      older = scaled[14];
      break;
    case 1:
      if (int32_t(uint32_t(old) << 17) >> 17 == old) {
        brr_filter<1, false>(scaled, made, old, older);
      } else {
        brr_filter<1>(scaled, made, old, older);
      }
      break;
    case 2: brr_filter<2>(scaled, made, old, older); break;
    default: brr_filter<3>(scaled, made, old, older); break;
  }
  memcpy(&c.decodeBuffer[3], made, sizeof made);
  c.decodeOffset = uint16_t(at + 9);
  c.old = int16_t(old);
  c.older = int16_t(older);
  return released;
}

DSP_HOST_CLONES bool brr_next_block(Dsp* d, int ch) { return brr_block(d, ch); }

void decodeBrr(Dsp* d, int ch) {
  if (brr_next_block(d, ch)) {
    d->channel[ch].adsrState = 4;
    d->channel[ch].gain = 0;
  }
}

[[gnu::always_inline]] inline int gaussian(const DspChannel& c, int idx, int f) {
  const int16_t* d = &c.decodeBuffer[idx];
  int out = (d[0] * kGauss[255 - f]) >> 10;
  out += (d[1] * kGauss[511 - f]) >> 10;
  out += (d[2] * kGauss[256 + f]) >> 10;
  out = int16_t(uint16_t(out));
  out += (d[3] * kGauss[f]) >> 10;
  return clamp16(out) >> 1;
}

// Steps the voice's envelope; false while the soft reset silences it.
[[gnu::always_inline]] inline bool envelope(Dsp* d, DspChannel& c) {
  if (d->reset) {
    c.adsrState = 4;
    c.gain = 0;
    return false;
  }
  // Key on / key off are looked at on every other frame.
  if (d->evenCycle) {
    if (c.keyOff) {
      c.adsrState = 4;
    } else if (c.keyOn) {
      c.keyOn = 0;
      c.previousFlags = 0;
      uint16_t e = uint16_t(d->dirPage + c.srcn * 4);
      c.decodeOffset = uint16_t(d->ram[e] | (d->ram[uint16_t(e + 1)] << 8));
      memset(c.decodeBuffer, 0, sizeof(c.decodeBuffer));
      c.gain = 0;
      c.adsrState = 0;
    }
  }
  if (c.adsrState == 4) {
    int g = int(c.gain) - 8;
    c.gain = uint16_t(g < 0 ? 0 : g);
    return true;
  }
  int g = c.gain;
  bool step = false;
  if (!c.useGain) {
    uint16_t rate = c.adsrRates[c.adsrState < 2 ? c.adsrState : 2];
    if (rate != 0 && ++c.rateCounter >= rate) {
      c.rateCounter = 0;
      step = true;
      if (c.adsrState == 0) {
        g += c.adsrRates[0] == 1 ? 1024 : 32;
      } else {
        g -= ((g - 1) >> 8) + 1;
      }
    }
  } else if (c.directGain) {
    g = c.gainValue;
    step = true;
  } else {
    uint16_t rate = c.adsrRates[3];
    if (rate != 0 && ++c.rateCounter >= rate) {
      c.rateCounter = 0;
      step = true;
      switch (c.gainMode) {
        case 0: g -= 32; if (g < 0) g = 0; break;
        case 1: g -= ((g - 1) >> 8) + 1; break;
        case 2: g += 32; break;
        default: g += g <= 0x5FF ? 32 : 8; break;
      }
    }
  }
  if (!step) return true;
  if (g < 0) g = 0;
  if (g > 2047) g = 2047;
  c.gain = uint16_t(g);
  if (c.adsrState == 0 && g > 2015) c.adsrState = 1;
  else if (c.adsrState == 1 && g < c.sustainLevel) c.adsrState = 2;
  return true;
}

// A voice silenced for this frame: released at gain 0, putting out 0.
inline void silence(Dsp* d, DspChannel& c, int ch) {
  c.adsrState = 4;
  c.gain = 0;
  c.sampleOut = 0;
  d->regs[ch * 16 + 8] = 0;
  d->regs[ch * 16 + 9] = 0;
}

}  // namespace

Dsp* dsp_init(uint8_t* ram) {
  Dsp* d = static_cast<Dsp*>(calloc(1, sizeof(Dsp)));
  if (!d) return nullptr;
  d->ram = ram;
  d->shadow = dsp_shadow_create(d);
  return d;
}

void dsp_free(Dsp* dsp) {
  if (!dsp) return;
  dsp_shadow_free(dsp->shadow);
  free(dsp);
}

void dsp_reset(Dsp* d) {
  uint8_t* ram = d->ram;
  DspShadow* shadow = d->shadow;
  memset(d, 0, sizeof(Dsp));
  d->ram = ram;
  d->shadow = shadow;
  d->regs[0x7C] = 0xFF;
  d->mute = 1;
  d->reset = 1;
  d->noiseSample = -16384;
  d->echoDelay = 1;
  d->echoRemain = 1;
}

uint8_t dsp_read(Dsp* d, uint8_t adr) {
  adr &= 0x7F;
  if (d->voiceLanesLive && (adr & 0x0E) == 0x08) {  // ENVX, OUTX as the lanes hold them
    const int ch = adr >> 4;
    return uint8_t(d->voiceLanes.envxOutx[(ch >> 1) + (ch & 1) * 4] >> (8 * (adr & 1)));
  }
  return d->regs[adr];
}

void dsp_write(Dsp* d, uint8_t adr, uint8_t val) {
  adr &= 0x7F;
  d->voicesAtRest = 0;
  d->laneSettingsReady = 0;
  audio_trace_on_reg_write(adr, val);
  const int ch = adr >> 4;
  DspChannel& c = d->channel[ch];
  switch (adr & 15) {
    case 0: c.volumeL = int8_t(val); break;
    case 1: c.volumeR = int8_t(val); break;
    case 2: c.pitch = uint16_t((c.pitch & 0x3F00) | val); break;
    case 3: c.pitch = uint16_t(((val << 8) & 0x3FFF) | (c.pitch & 0xFF)); break;
    case 4: c.srcn = val; break;
    case 5:
      c.adsrRates[0] = kRates[(val & 15) * 2 + 1];
      c.adsrRates[1] = kRates[((val >> 4) & 7) * 2 + 16];
      c.useGain = (val & 0x80) == 0;
      break;
    case 6:
      c.adsrRates[2] = kRates[val & 31];
      c.sustainLevel = uint16_t(((val >> 5) + 1) * 0x100);
      break;
    case 7:
      c.directGain = (val & 0x80) == 0;
      if (val & 0x80) {
        c.gainMode = (val >> 5) & 3;
        c.adsrRates[3] = kRates[val & 31];
      } else {
        c.gainValue = uint16_t((val & 0x7F) * 16);
      }
      break;
    case 0xC:
      switch (ch) {
        case 0: d->masterVolumeL = int8_t(val); break;
        case 1: d->masterVolumeR = int8_t(val); break;
        case 2: d->echoVolumeL = int8_t(val); break;
        case 3: d->echoVolumeR = int8_t(val); break;
        case 4: for (int i = 0; i < 8; i++) d->channel[i].keyOn = (val >> i) & 1; break;
        case 5: for (int i = 0; i < 8; i++) d->channel[i].keyOff = (val >> i) & 1; break;
        case 6:
          d->reset = (val >> 7) & 1;
          d->mute = (val >> 6) & 1;
          d->echoWrites = (val & 0x20) == 0;
          d->noiseRate = kRates[val & 31];
          break;
        default: d->regs[adr] = 0; return;  // ENDX: any write clears it
      }
      break;
    case 0xD:
      switch (ch) {
        case 0: d->feedbackVolume = int8_t(val); break;
        case 2: for (int i = 0; i < 8; i++) d->channel[i].pitchModulation = (val >> i) & 1; break;
        case 3: for (int i = 0; i < 8; i++) d->channel[i].useNoise = (val >> i) & 1; break;
        case 4: for (int i = 0; i < 8; i++) d->channel[i].echoEnable = (val >> i) & 1; break;
        case 5: d->dirPage = uint16_t(val << 8); break;
        case 6: d->echoBufferAdr = uint16_t(val << 8); break;
        case 7: d->echoDelay = uint16_t((val & 15) * 512); if (d->echoDelay == 0) d->echoDelay = 1; break;
        default: break;
      }
      break;
    case 0xF: d->firValues[ch] = int8_t(val); break;
    case 8:
    case 9:
      if (d->voiceLanesLive) {  // the lanes hold ENVX and OUTX
        uint16_t& kept = d->voiceLanes.envxOutx[(ch >> 1) + (ch & 1) * 4];
        kept = adr & 1 ? uint16_t((kept & 0xFF) | val << 8) : uint16_t((kept & 0xFF00) | val);
      }
      break;
    default: break;
  }
  d->regs[adr] = val;
}

void dsp_set_fast_paths_for_tests(bool on) { s_fastPaths = on; }

namespace {

// The echo buffer's frame at the running index into the FIR history at j
// (halved samples); returns its address.
inline uint16_t echo_read(Dsp* d, int j) {
  const uint16_t ea = uint16_t(d->echoBufferAdr + d->echoBufferIndex * 4);
  const uint8_t* ram = d->ram;
  if (ea <= 0xFFFC) [[likely]] {
    uint32_t both;
    if constexpr (std::endian::native == std::endian::little) {
      memcpy(&both, &ram[ea], sizeof both);
    } else {
      both = load_le<uint32_t>(&ram[ea]);
    }
    d->firBufferL[j] = int16_t(int16_t(uint16_t(both)) >> 1);
    d->firBufferR[j] = int16_t(int16_t(uint16_t(both >> 16)) >> 1);
  } else {
    d->firBufferL[j] = int16_t(int16_t(ram[ea] | (ram[uint16_t(ea + 1)] << 8)) >> 1);
    d->firBufferR[j] = int16_t(int16_t(ram[uint16_t(ea + 2)] | (ram[uint16_t(ea + 3)] << 8)) >> 1);
  }
  return ea;
}

// The echo buffer and FIR history move on a frame.
inline void echo_step(Dsp* d) {
  d->echoBufferIndex++;
  d->firBufferIndex = (d->firBufferIndex + 1) & 7;
  if (d->echoRemain == 1) {
    d->echoBufferIndex = 0;
    d->echoRemain = d->echoDelay;
  } else {
    d->echoRemain--;
  }
}

inline void noise_step(Dsp* d) {
  if (d->noiseRate != 0 && ++d->noiseCounter >= d->noiseRate) {
    d->noiseCounter = 0;
    int old = d->noiseSample;
    int bit = ((old >> 0) ^ (old >> 1)) & 1;
    int v = ((old >> 1) & 0x3FFF) | (bit << 14);
    d->noiseSample = int16_t(uint16_t(v | (bit << 15)));
  }
}

// The frame's output into the ring (dropped while it is full), and the
// frame count's parity.
inline void put_frame(Dsp* d, int left, int right) {
  const uint32_t fill = d->outWrite - d->outRead;
  const bool drop = fill >= kDspRingFrames;
  if (!drop) {
    int16_t* slot = d->outRing[d->outWrite & (kDspRingFrames - 1)];
    slot[0] = int16_t(left);
    slot[1] = int16_t(right);
    d->outWrite++;
  }
  d->evenCycle ^= 1;
  audio_trace_on_dsp_sample(int16_t(left), int16_t(right), drop ? 1 : 0, d->outWrite - d->outRead);
}

// The FIR filter's output (echoL, echoR) from the history, whose newest
// slot is j: taps 0-6 over the slots after it, oldest first, each product
// shifted, the sum wrapped to 16 bits; then tap 7 over slot j; clamped and
// the lowest bit cleared.
inline void fir_plain(const Dsp* d, int j, int& echoL, int& echoR) {
  int sumL = 0, sumR = 0;
  for (int k = 0; k < 7; k++) {
    sumL += (d->firValues[k] * d->firBufferL[(j + 1 + k) & 7]) >> 6;
    sumR += (d->firValues[k] * d->firBufferR[(j + 1 + k) & 7]) >> 6;
  }
  sumL = int16_t(uint16_t(sumL));
  sumR = int16_t(uint16_t(sumR));
  sumL += (d->firValues[7] * d->firBufferL[j]) >> 6;
  sumR += (d->firValues[7] * d->firBufferR[j]) >> 6;
  echoL = clamp16(sumL) & ~1;
  echoR = clamp16(sumR) & ~1;
}

// The same filter with the host's 128-bit vectors: the taps turned so that
// each meets its slot where the history lies (slot m takes tap
// (m - j - 1) & 7, a rotation of the eight tap bytes), tap 7 left out (its
// slot j takes 0). Taps 0-6's sum is wrapped to 16 bits, so each product
// shifted is taken as its low 16 bits (from the product's two halves) and
// the seven summed in 16-bit lanes, both sides at once; tap 7's product is
// added to that sum in full.
#if HALVEX_HOST_SSE2
// Taps 0-6's sums as above: lane 0 the left side's, lane 1 the right's.
inline __m128i fir_seven(const Dsp* d, int j) {
  uint64_t taps;
  memcpy(&taps, d->firValues, sizeof taps);
  const uint64_t turned = std::rotl(taps & 0x00FFFFFFFFFFFFFFull, 8 * ((j + 1) & 7));
  __m128i t = _mm_set_epi64x(0, int64_t(turned));
  t = _mm_srai_epi16(_mm_unpacklo_epi8(t, t), 8);
  const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d->firBufferL));
  const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d->firBufferR));
  const __m128i pl = _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(l, t), 10), _mm_srli_epi16(_mm_mullo_epi16(l, t), 6));
  const __m128i pr = _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(r, t), 10), _mm_srli_epi16(_mm_mullo_epi16(r, t), 6));
  __m128i sum = _mm_add_epi16(_mm_unpacklo_epi16(pl, pr), _mm_unpackhi_epi16(pl, pr));
  sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
  return _mm_add_epi16(sum, _mm_srli_si128(sum, 4));
}
#endif

inline void fir_fast(const Dsp* d, int j, int& echoL, int& echoR) {
#if HALVEX_HOST_SSE2
  const uint32_t sums = uint32_t(_mm_cvtsi128_si32(fir_seven(d, j)));
  const int lastL = (d->firValues[7] * d->firBufferL[j]) >> 6;
  const int lastR = (d->firValues[7] * d->firBufferR[j]) >> 6;
  echoL = clamp16(int16_t(uint16_t(sums)) + lastL) & ~1;
  echoR = clamp16(int16_t(uint16_t(sums >> 16)) + lastR) & ~1;
#else
  fir_plain(d, j, echoL, echoR);
#endif
}

// The frame after the voices: master volume, echo read, FIR and write,
// the output and the noise step.
[[gnu::always_inline]] inline void frame_end(Dsp* d, bool fast, int left, int right, int echoInL, int echoInR) {
  left = (left * d->masterVolumeL) >> 7;
  right = (right * d->masterVolumeR) >> 7;
  if (left > 32767) left = 32767;
  if (right > 32767) right = 32767;
  if (d->shadow) dsp_shadow_process(d->shadow, d, &left, &right);

  // Echo read and FIR.
  const int j = d->firBufferIndex;
  const uint16_t ea = echo_read(d, j);
  int echoL = 0, echoR = 0;
  uint64_t taps;
  memcpy(&taps, d->firValues, sizeof taps);
  if (!fast) {
    fir_plain(d, j, echoL, echoR);
  } else if (taps != 0) {  // with every tap 0 the filter's output is 0
    fir_fast(d, j, echoL, echoR);
  }

  if (d->echoWrites) {
    int wl = clamp16(echoInL + ((echoL * d->feedbackVolume) >> 7)) & ~1;
    int wrr = clamp16(echoInR + ((echoR * d->feedbackVolume) >> 7)) & ~1;
    uint8_t* ram = d->ram;
    if (ea <= 0xFFFC) [[likely]] {
      store_le<uint32_t>(&ram[ea], uint32_t(uint16_t(wl)) | uint32_t(uint16_t(wrr)) << 16);
    } else {
      ram[ea] = uint8_t(wl);
      ram[uint16_t(ea + 1)] = uint8_t(wl >> 8);
      ram[uint16_t(ea + 2)] = uint8_t(wrr);
      ram[uint16_t(ea + 3)] = uint8_t(wrr >> 8);
    }
  }
  echo_step(d);

  if (d->mute) {
    left = right = 0;
  } else {
    left = clamp16(left + ((d->echoVolumeL * echoL) >> 7));
    right = clamp16(right + ((d->echoVolumeR * echoR) >> 7));
  }
  noise_step(d);
  put_frame(d, left, right);
}

// A frame with nothing to make: every voice at rest (see voicesAtRest), no
// shadow mixer, every FIR tap 0 and the echo writes off. The mix, the echo
// input and the filter's output are 0, so the frame puts out 0, muted or
// not, and only the echo read, the counters and the noise move.
inline void frame_quiet(Dsp* d) {
  echo_read(d, d->firBufferIndex);
  echo_step(d);
  noise_step(d);
  put_frame(d, 0, 0);
}

// The frame with its voices: their mix and echo input, then the rest.
// kRest: some voices are at rest (see voicesAtRest) and are left out.
template <bool kRest>
[[gnu::always_inline]] inline void frame_with_voices(Dsp* d, bool fast) {
  int left = 0, right = 0, echoInL = 0, echoInR = 0;
  if (fast && d->reset) {
    // The soft reset silences every voice each frame (release, gain 0,
    // output 0); the voices still step through their samples. The voice
    // before a modulated one has just put out 0, which leaves its pitch
    // as it stands: ((0 >> 4) + $400) * p >> 10 = p. Voices at rest (see
    // voicesAtRest) are left out: at pitch 0 a voice neither moves nor
    // decodes, and it is silenced already.
    uint8_t rest = d->voicesAtRest;
    for (int ch = 0; ch < 8; ch++) {
      if (rest >> ch & 1) continue;
      DspChannel& c = d->channel[ch];
      if (uint32_t(c.pitchCounter) + c.pitch > 0xFFFF) decodeBrr(d, ch);
      c.pitchCounter = uint16_t(c.pitchCounter + c.pitch);
      silence(d, c, ch);
      if (c.pitch == 0) rest |= uint8_t(1 << ch);
    }
    d->voicesAtRest = rest;
  } else {
    for (int ch = 0; ch < 8; ch++) {
      // A voice at rest stays so: pitch 0 (modulated or not) moves it on by
      // 0, and it takes the silent release below unchanged.
      if (kRest && (d->voicesAtRest >> ch & 1)) continue;
      DspChannel& c = d->channel[ch];
      int p = c.pitch;
      if (ch > 0 && c.pitchModulation) {
        p = (((d->channel[ch - 1].sampleOut >> 4) + 0x400) * p) >> 10;
        if (p > 0x3FFF) p = 0x3FFF;
      }
      if (uint32_t(c.pitchCounter) + uint32_t(p) > 0xFFFF) decodeBrr(d, ch);
      c.pitchCounter = uint16_t(c.pitchCounter + p);
      // A voice in release at gain 8 or less ends this frame at gain 0 unless
      // a key on starts it now. Its output is then 0 whatever the sample, so
      // the sample is not made: the envelope's whole effect is gain 0.
      if (fast && c.adsrState == 4 && c.gain <= 8 && !(d->evenCycle && c.keyOn && !c.keyOff)) {
        silence(d, c, ch);
        if (c.pitch == 0 && !c.keyOn) d->voicesAtRest |= uint8_t(1 << ch);
        continue;
      }
      int sample = c.useNoise ? d->noiseSample : gaussian(c, c.pitchCounter >> 12, (c.pitchCounter >> 4) & 0xFF);
      if (!envelope(d, c)) {
        silence(d, c, ch);
        continue;
      }
      c.sampleOut = int16_t((sample * c.gain) >> 11);
      d->regs[ch * 16 + 8] = uint8_t(c.gain >> 4);
      d->regs[ch * 16 + 9] = uint8_t((sample * c.gain) >> 18);
      int vl = (c.sampleOut * c.volumeL) >> 6, vr = (c.sampleOut * c.volumeR) >> 6;
      left = clamp16(left + vl);
      right = clamp16(right + vr);
      if (c.echoEnable) {
        echoInL = clamp16(echoInL + vl);
        echoInR = clamp16(echoInR + vr);
      }
    }
  }
  frame_end(d, fast, left, right, echoInL, echoInR);
}

// The interpolation of gaussian, its weights taken as one row.
[[gnu::always_inline]] inline int gaussian_row(const int16_t* s, const int16_t* w) {
  int out = (s[0] * w[0]) >> 10;
  out += (s[1] * w[1]) >> 10;
  out += (s[2] * w[2]) >> 10;
  out = int16_t(uint16_t(out));
  out += (s[3] * w[3]) >> 10;
  return clamp16(out) >> 1;
}

// envelope outside the soft reset (which frame_voices leaves to the other
// loop), the frame's parity given; returns the new gain.
[[gnu::always_inline]] inline int envelope_running(Dsp* d, DspChannel& c, bool even) {
  if (even && (c.keyOff | c.keyOn)) {
    if (c.keyOff) {
      c.adsrState = 4;
    } else {
      c.keyOn = 0;
      c.previousFlags = 0;
      uint16_t e = uint16_t(d->dirPage + c.srcn * 4);
      c.decodeOffset = uint16_t(d->ram[e] | (d->ram[uint16_t(e + 1)] << 8));
      memset(c.decodeBuffer, 0, sizeof(c.decodeBuffer));
      c.gain = 0;
      c.adsrState = 0;
    }
  }
  const int state = c.adsrState;
  int g = c.gain;
  if (state == 4) {
    g = g > 8 ? g - 8 : 0;
    c.gain = uint16_t(g);
    return g;
  }
  if (c.useGain && c.directGain) {
    g = c.gainValue;
  } else {
    const uint16_t rate = c.adsrRates[c.useGain ? 3 : state < 2 ? state : 2];
    if (rate == 0) return g;
    const uint16_t counter = uint16_t(c.rateCounter + 1);
    if (counter < rate) {
      c.rateCounter = counter;
      return g;
    }
    c.rateCounter = 0;
    if (!c.useGain) {
      if (state == 0) {
        g += c.adsrRates[0] == 1 ? 1024 : 32;
      } else {
        g -= ((g - 1) >> 8) + 1;
      }
    } else {
      switch (c.gainMode) {
        case 0: g -= 32; if (g < 0) g = 0; break;
        case 1: g -= ((g - 1) >> 8) + 1; break;
        case 2: g += 32; break;
        default: g += g <= 0x5FF ? 32 : 8; break;
      }
    }
  }
  if (g < 0) g = 0;
  if (g > 2047) g = 2047;
  c.gain = uint16_t(g);
  if (state == 0 && g > 2015) c.adsrState = 1;
  else if (state == 1 && g < c.sustainLevel) c.adsrState = 2;
  return g;
}

// The four sums of the mix (left, right, echo left, echo right), each
// clamped to 16 bits after every voice: on the host's 128-bit vectors four
// 32-bit lanes, added together and clamped at once by the saturating pack.
struct MixSums {
#if HALVEX_HOST_SSE2
  __m128i sums = _mm_setzero_si128();
  [[gnu::always_inline]] void add(int vl, int vr, int echoMask) {
    const __m128i dry = _mm_unpacklo_epi32(_mm_cvtsi32_si128(vl), _mm_cvtsi32_si128(vr));
    const __m128i v = _mm_unpacklo_epi64(dry, _mm_and_si128(dry, _mm_set1_epi32(echoMask)));
    const __m128i packed = _mm_packs_epi32(_mm_add_epi32(sums, v), _mm_setzero_si128());
    sums = _mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16);
  }
  void get(int& l, int& r, int& el, int& er) const {
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
    l = lanes[0];
    r = lanes[1];
    el = lanes[2];
    er = lanes[3];
  }
#else
  int sl = 0, sr = 0, sel = 0, ser = 0;
  void add(int vl, int vr, int echoMask) {
    sl = clamp16(sl + vl);
    sr = clamp16(sr + vr);
    sel = clamp16(sel + (vl & echoMask));
    ser = clamp16(ser + (vr & echoMask));
  }
  void get(int& l, int& r, int& el, int& er) const {
    l = sl;
    r = sr;
    el = sel;
    er = ser;
  }
#endif
};

// The voices of a frame outside the soft reset with every shortcut: what
// frame_with_voices makes there, the frame's parity, the noise and the
// voices at rest read once, the weights by row. A voice without echo adds
// 0 to the echo sums, which stand within range, so clamping them changes
// nothing.
// kRest: some voices are at rest and are passed over.
template <bool kRest>
[[gnu::always_inline]] inline void frame_voices(Dsp* d, int& left, int& right, int& echoInL, int& echoInR) {
  const bool even = d->evenCycle;
  const int noise = d->noiseSample;
  uint8_t rest = d->voicesAtRest;
  MixSums mix;
  int sounding = 0;
  const uint32_t live = ~rest & 0xFFu;
  DspChannel* c = d->channel;
  for (int ch = 0; ch < 8; ch++, c++) {
    if (kRest && (rest >> ch & 1)) {
      // On to the next voice not at rest, if any.
      const uint32_t ahead = live >> ch;
      if (!ahead) break;
      const int skip = std::countr_zero(ahead) - 1;
      ch += skip;
      c += skip;
      continue;
    }
    int p = c->pitch;
    if (ch > 0 && c->pitchModulation) {
      p = (((c[-1].sampleOut >> 4) + 0x400) * p) >> 10;
      if (p > 0x3FFF) p = 0x3FFF;
    }
    const uint32_t counter = uint32_t(c->pitchCounter) + uint32_t(p);
    if (counter > 0xFFFF) [[unlikely]] decodeBrr(d, ch);
    const uint16_t pc = uint16_t(counter);
    c->pitchCounter = pc;
    if (c->adsrState == 4 && c->gain <= 8 && !(even && c->keyOn && !c->keyOff)) {
      silence(d, *c, ch);
      if (c->pitch == 0 && !c->keyOn) rest |= uint8_t(1 << ch);
      continue;
    }
    const int sample = c->useNoise ? noise : gaussian_row(c->decodeBuffer + (pc >> 12), kGaussRows.row[(pc >> 4) & 0xFF].w);
    const int gain = envelope_running(d, *c, even);
    const int product = sample * gain;
    const int out = int16_t(product >> 11);
    sounding += gain != 0;
    c->sampleOut = int16_t(out);
    mix.add((out * c->volumeL) >> 6, (out * c->volumeR) >> 6, c->echoEnable ? -1 : 0);
    d->regs[ch * 16 + 8] = uint8_t(gain >> 4);
    d->regs[ch * 16 + 9] = uint8_t(product >> 18);
  }
  d->voicesAtRest = rest;
  d->soundingVoices = uint8_t(sounding);
  mix.get(left, right, echoInL, echoInR);
}

#if HALVEX_HOST_SSE2
// The low 16 bits of (a * b) >> k in each 16-bit lane.
template <int k>
[[gnu::always_inline]] inline __m128i product_shifted(__m128i a, __m128i b) {
  return _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(a, b), 16 - k), _mm_srli_epi16(_mm_mullo_epi16(a, b), k));
}

// The voices sounding for each mask of silent lanes.
struct SoundingTable {
  uint8_t n[256];
};
constexpr SoundingTable make_sounding_table() {
  SoundingTable t{};
  for (int m = 0; m < 256; m++) t.n[m] = uint8_t(8 - std::popcount(unsigned(m)));
  return t;
}
constexpr SoundingTable kSoundingTable = make_sounding_table();
constexpr const uint8_t* kSoundingOf = kSoundingTable.n;

// What frame_voices_lanes gathers from the voices for the vectors.
struct VoiceLanes {
  alignas(16) int16_t samples[8][4];  // the four samples each interpolates
  alignas(16) int16_t weights[8][4];  // and their weights
  alignas(16) int16_t gain[8];
  uint32_t gainBits = 0;
  int previousOut = 0;  // the voice before's output, made when the next one is modulated
  uint8_t rest = 0;
};

// Voice ch's own steps for frame_voices_lanes, into its lane. A voice
// modulated by the one before takes that one's output of this frame, which
// the one before makes here for it (as the lanes make it after).
template <int ch>
[[gnu::always_inline]] inline void voice_lane(Dsp* d, bool even, VoiceLanes& g) {
  constexpr int lane = (ch >> 1) + (ch & 1) * 4;
  DspChannel& v = d->channel[ch];
  int p = v.pitch;
  if constexpr (ch > 0) {
    if (v.pitchModulation) [[unlikely]] {
      p = (((g.previousOut >> 4) + 0x400) * p) >> 10;
      if (p > 0x3FFF) p = 0x3FFF;
    }
  }
  const uint32_t counter = uint32_t(v.pitchCounter) + uint32_t(p);
  if (counter > 0xFFFF) [[unlikely]] decodeBrr(d, ch);
  const uint16_t pc = uint16_t(counter);
  v.pitchCounter = pc;
  if (v.adsrState == 4 && v.gain <= 8 && !(even && v.keyOn && !v.keyOff)) {
    v.gain = 0;
    memset(g.samples[ch], 0, sizeof g.samples[ch]);
    memset(g.weights[ch], 0, sizeof g.weights[ch]);
    g.gain[lane] = 0;
    g.previousOut = 0;
    if (v.pitch == 0 && !v.keyOn) g.rest |= uint8_t(1 << ch);
    return;
  }
  memcpy(g.samples[ch], v.decodeBuffer + (pc >> 12), sizeof g.samples[ch]);
  memcpy(g.weights[ch], kGaussRows.row[(pc >> 4) & 0xFF].w, sizeof g.weights[ch]);
  const int gain = envelope_running(d, v, even);
  g.gain[lane] = int16_t(gain);
  g.gainBits |= uint32_t(gain);
  if constexpr (ch < 7) {
    if (d->channel[ch + 1].pitchModulation) [[unlikely]] {
      const int sample = v.useNoise ? d->noiseSample : gaussian_row(g.samples[ch], g.weights[ch]);
      g.previousOut = int16_t((sample * gain) >> 11);
    }
  }
}

template <int... ch>
[[gnu::always_inline]] inline void voice_lanes(Dsp* d, bool even, VoiceLanes& g, std::integer_sequence<int, ch...>) {
  (voice_lane<ch>(d, even, g), ...);
}

// The lane of voice ch: voices 0, 2, 4, 6 in lanes 0-3, voices 1, 3, 5, 7
// in lanes 4-7.
constexpr int lane_of(int ch) { return (ch >> 1) + (ch & 1) * 4; }

// The voices (bit n for voice n) of each mask of lanes (bit i for lane i).
struct LaneVoiceTable {
  uint8_t voices[256];
};
constexpr LaneVoiceTable make_lane_voice_table() {
  LaneVoiceTable t{};
  for (int m = 0; m < 256; m++) {
    for (int ch = 0; ch < 8; ch++) {
      if (m >> lane_of(ch) & 1) t.voices[m] |= uint8_t(1 << ch);
    }
  }
  return t;
}
constexpr LaneVoiceTable kLaneVoices = make_lane_voice_table();

// The lanes set in a mask of 16-bit lanes, bit i for lane i.
[[gnu::always_inline]] inline uint32_t lane_bits(__m128i mask) {
  return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(mask, mask))) & 0xFF;
}

// The rows of Dsp::laneSettings.
enum LaneRow {
  kRowVolumes,      // left volume in the low byte, right in the high
  kRowEcho,         // -1 with echoEnable
  kRowNoise,        // -1 with useNoise
  kRowAttackRate,   // the counter's period in attack, decay and the other
  kRowDecayRate,    // states (GAIN's in all three with useGain), each
  kRowSustainRate,  // less $8000 (to compare unsigned)
  kRowDirect,       // -1 with useGain and directGain
  kRowGainValue,    // gainValue, at most 2,047 (what the cap leaves of it)
  kRowSustainLevel, // sustainLevel, at most 2,048 (no gain reaches it)
  kRowDownAttack,   // -1 where a step in attack (kRowDownOther: in any
  kRowDownOther,    // other state) is the exponential decrease
  kRowBent,         // -1 where a step is the bent increase (GAIN mode 3)
  kRowAddAttack,    // the step in attack (kRowAddOther: in any other state)
  kRowAddOther,     // where it adds a constant, else 0
  kRowPitch,
  kRowMaster,       // not a voice's: MVOLL, MVOLR, EFB twice, EVOLL, EVOLR, 0, 0
  kRowVolumeL,      // the left volume, and the right, each on its own
  kRowVolumeR,
  kLaneRows
};
static_assert(kLaneRows <= int(sizeof(Dsp::laneSettings) / sizeof(Dsp::laneSettings[0])));

// The rows of Dsp::laneConstants and their values.
enum LaneConstant { kC4, kCBias, kC5FF, kCMinus24, kC32, kC2047, kC8, kC2015, kCLowByte, kCEven, kLaneConstants };
constexpr int16_t kLaneConstantValues[kLaneConstants] = {4, -32768, 0x5FF, -24, 32, 2047, 8, 2015, 0xFF, -2};
static_assert(kLaneConstants <= int(sizeof(Dsp::laneConstants) / sizeof(Dsp::laneConstants[0])));

void envelope_rows_make(Dsp* d);

// Dsp::laneSettings and the voice masks beside it, from the voices' records
// (and Dsp::envelopeRows from them).
[[gnu::noinline]] void lane_settings_gather(Dsp* d) {
  int16_t (*row)[8] = d->laneSettings;
  uint8_t on = 0, off = 0, zero = 0, modulated = 0;
  for (int ch = 0; ch < 8; ch++) {
    const DspChannel& c = d->channel[ch];
    const int lane = lane_of(ch);
    uint16_t volumes;
    static_assert(offsetof(DspChannel, volumeR) == offsetof(DspChannel, volumeL) + 1);
    memcpy(&volumes, &c.volumeL, sizeof volumes);
    row[kRowVolumes][lane] = int16_t(volumes);
    row[kRowEcho][lane] = int16_t(c.echoEnable ? -1 : 0);
    row[kRowNoise][lane] = int16_t(c.useNoise ? -1 : 0);
    row[kRowVolumeL][lane] = c.volumeL;
    row[kRowVolumeR][lane] = c.volumeR;
    const bool gain = c.useGain != 0;
    for (int k = 0; k < 3; k++) row[kRowAttackRate + k][lane] = int16_t(c.adsrRates[gain ? 3 : k] ^ 0x8000);
    row[kRowDirect][lane] = int16_t(gain && c.directGain ? -1 : 0);
    row[kRowGainValue][lane] = int16_t(c.gainValue < 2047 ? c.gainValue : 2047);
    row[kRowSustainLevel][lane] = int16_t(c.sustainLevel < 2048 ? c.sustainLevel : 2048);
    int downAttack = 0, downOther = 0, bent = 0, addAttack = 0, addOther = 0;
    if (!gain) {
      downOther = -1;
      addAttack = c.adsrRates[0] == 1 ? 1024 : 32;
    } else if (c.gainMode == 0) {
      addAttack = addOther = -32;
    } else if (c.gainMode == 1) {
      downAttack = downOther = -1;
    } else if (c.gainMode == 2) {
      addAttack = addOther = 32;
    } else {
      bent = -1;
    }
    row[kRowDownAttack][lane] = int16_t(downAttack);
    row[kRowDownOther][lane] = int16_t(downOther);
    row[kRowBent][lane] = int16_t(bent);
    row[kRowAddAttack][lane] = int16_t(addAttack);
    row[kRowAddOther][lane] = int16_t(addOther);
    row[kRowPitch][lane] = int16_t(c.pitch);
    on |= uint8_t((c.keyOn != 0) << ch);
    off |= uint8_t((c.keyOff != 0) << ch);
    zero |= uint8_t((c.pitch == 0) << ch);
    if (ch > 0 && c.pitchModulation) modulated |= uint8_t(1 << ch);
  }
  const int16_t master[8] = {d->masterVolumeL, d->masterVolumeR, d->feedbackVolume, d->feedbackVolume,
                             d->echoVolumeL,   d->echoVolumeR,   0,                 0};
  memcpy(row[kRowMaster], master, sizeof master);
  for (int k = 0; k < kLaneConstants; k++) {
    for (int16_t& lane : d->laneConstants[k]) lane = kLaneConstantValues[k];
  }
  // Slot m takes tap (m - j - 1) & 7; tap 7 stands apart (see fir_seven).
  for (int j = 0; j < 8; j++) {
    for (int m = 0; m < 8; m++) {
      const int tap = (m - j - 1) & 7;
      d->firTurned[j][m] = int16_t(tap == 7 ? 0 : d->firValues[tap]);
      d->firLast[j][m] = int16_t(tap == 7 ? d->firValues[7] : 0);
    }
  }
  d->laneKeyOn = on;
  d->laneKeyOff = off;
  d->laneZeroPitch = zero;
  // The noise leaves 15 bits only by a loaded block or a change from
  // outside, both of which gather the settings again; each step of the
  // noise keeps it within them.
  const int noise = d->noiseSample;
  d->laneModulated = modulated;
  d->laneRefused = d->shadow || int16_t(int32_t(uint32_t(noise) << 17) >> 17) != noise;
  d->laneSettingsReady = 1;
  envelope_rows_make(d);
}

[[gnu::always_inline]] inline __m128i lane_constant(const Dsp* d, LaneConstant k) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(d->laneConstants[k]));
}

[[gnu::always_inline]] inline __m128i lane_row(const Dsp* d, LaneRow r) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(d->laneSettings[r]));
}

// The voices' settings the mix takes, one voice a lane.
struct LaneSettings {
  __m128i volumes, echo;
};

// The settings as the voices hold them, gathered again after any change.
inline LaneSettings lane_settings(Dsp* d) {
  if (!d->laneSettingsReady) [[unlikely]] lane_settings_gather(d);
  return {lane_row(d, kRowVolumes), lane_row(d, kRowEcho)};
}

// The interpolation, output, ENVX and OUTX, volumes and mix of the eight
// voices at once from the four samples and weights each takes (voice
// order) and the gains (lane order). Each product shifted is taken as its
// low 16 bits from the product's two halves, which is exact: the three
// first terms' sum is wrapped to 16 bits anyway, and the fourth term
// (weight 370 at most) stands within 16 bits. With gains up to 2,047 and
// the noise within 15 bits (as the unit keeps them; only a loaded block can
// hold others) the output and the volumes' products stand within 16 bits
// too, and the saturating add is the clamp after each voice, taken in
// voice order. Otherwise (never with kLive, whose caller sees to both) the
// output and the mix go voice by voice. A voice silenced takes gain 0,
// which puts out 0 whatever the sample. kLive: the outputs go to the
// lanes' state, else to the records.
// Four samples (or weights) of voices 2k and 2k + 1 a vector.
struct VoicePairs {
  __m128i v01, v23, v45, v67;
};
inline VoicePairs voice_pairs(const int16_t (*q)[4]) {
  const __m128i* p = reinterpret_cast<const __m128i*>(q);
  return {_mm_load_si128(p), _mm_load_si128(p + 1), _mm_load_si128(p + 2), _mm_load_si128(p + 3)};
}

template <bool kLive>
[[gnu::always_inline]] inline __m128i lanes_mix(Dsp* d, const VoicePairs& samples, const VoicePairs& weights,
                                             __m128i gain, uint32_t gainBits, int& left, int& right, int& echoInL,
                                             int& echoInR) {
  DspChannel* c = d->channel;
  const LaneSettings set = lane_settings(d);
  const __m128i silent = _mm_cmpeq_epi16(gain, _mm_setzero_si128());
  d->soundingVoices = kSoundingOf[lane_bits(silent)];

  // The pairs turned to one vector a sample in the lanes' order.
  auto turn = [](const VoicePairs& q, __m128i* out) {
    const __m128i a = _mm_unpacklo_epi16(q.v01, q.v23), b = _mm_unpackhi_epi16(q.v01, q.v23);
    const __m128i cc = _mm_unpacklo_epi16(q.v45, q.v67), dd = _mm_unpackhi_epi16(q.v45, q.v67);
    const __m128i e = _mm_unpacklo_epi32(a, cc), f = _mm_unpackhi_epi32(a, cc);
    const __m128i g = _mm_unpacklo_epi32(b, dd), h = _mm_unpackhi_epi32(b, dd);
    out[0] = _mm_unpacklo_epi64(e, g);
    out[1] = _mm_unpackhi_epi64(e, g);
    out[2] = _mm_unpacklo_epi64(f, h);
    out[3] = _mm_unpackhi_epi64(f, h);
  };
  // Each sample by its weight where they stand, then the products turned.
  const VoicePairs products{product_shifted<10>(samples.v01, weights.v01), product_shifted<10>(samples.v23, weights.v23),
                            product_shifted<10>(samples.v45, weights.v45), product_shifted<10>(samples.v67, weights.v67)};
  __m128i p[4];
  turn(products, p);
  const __m128i three = _mm_add_epi16(_mm_add_epi16(p[0], p[1]), p[2]);
  const __m128i interpolated = _mm_srai_epi16(_mm_adds_epi16(three, p[3]), 1);
  const __m128i noisy = lane_row(d, kRowNoise);
  const __m128i sample = _mm_or_si128(_mm_andnot_si128(noisy, interpolated),
                                      _mm_and_si128(noisy, _mm_set1_epi16(d->noiseSample)));
  if constexpr (!kLive) {
    const int noise = d->noiseSample;
    if (gainBits > 2047 || int16_t(int32_t(uint32_t(noise) << 17) >> 17) != noise) [[unlikely]] {
      alignas(16) int16_t made[8], gains[8], volumes[8], echoOn[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(made), sample);
      _mm_store_si128(reinterpret_cast<__m128i*>(gains), gain);
      _mm_store_si128(reinterpret_cast<__m128i*>(volumes), set.volumes);
      _mm_store_si128(reinterpret_cast<__m128i*>(echoOn), set.echo);
      MixSums mix;
      for (int ch = 0; ch < 8; ch++) {
        const int lane = lane_of(ch);
        const int product = made[lane] * int(uint16_t(gains[lane]));
        const int out = int16_t(product >> 11);
        c[ch].sampleOut = int16_t(out);
        const int vl = int8_t(uint8_t(volumes[lane])), vr = int8_t(uint16_t(volumes[lane]) >> 8);
        mix.add((out * vl) >> 6, (out * vr) >> 6, echoOn[lane] ? -1 : 0);
        d->regs[ch * 16 + 8] = uint8_t(uint16_t(gains[lane]) >> 4);
        d->regs[ch * 16 + 9] = uint8_t(product >> 18);
      }
      mix.get(left, right, echoInL, echoInR);
      return _mm_setzero_si128();
    }
  } else {
    (void)gainBits;
  }
  const __m128i out = product_shifted<11>(sample, gain);
  // ENVX (gain >> 4, within 7 bits) and OUTX (bits 7-14 of the output) as
  // the two bytes they stand in.
  const __m128i envxOutx = _mm_or_si128(_mm_srli_epi16(gain, 4), _mm_slli_epi16(_mm_srli_epi16(out, 7), 8));
  const __m128i vl = product_shifted<6>(out, lane_row(d, kRowVolumeL));
  const __m128i vr = product_shifted<6>(out, lane_row(d, kRowVolumeR));
  const __m128i wet = set.echo;
  const __m128i el = _mm_and_si128(wet, vl), er = _mm_and_si128(wet, vr);
  // Each voice's (left, right, echo left, echo right) as four lanes: voices
  // 0 and 2 in one vector, 4 and 6, 1 and 3, 5 and 7.
  const __m128i lrEven = _mm_unpacklo_epi16(vl, vr), lrOdd = _mm_unpackhi_epi16(vl, vr);
  const __m128i eEven = _mm_unpacklo_epi16(el, er), eOdd = _mm_unpackhi_epi16(el, er);
  const __m128i v02 = _mm_unpacklo_epi32(lrEven, eEven), v46 = _mm_unpackhi_epi32(lrEven, eEven);
  const __m128i v13 = _mm_unpacklo_epi32(lrOdd, eOdd), v57 = _mm_unpackhi_epi32(lrOdd, eOdd);
  __m128i sums = v02;
  sums = _mm_adds_epi16(sums, v13);
  sums = _mm_adds_epi16(sums, _mm_srli_si128(v02, 8));
  sums = _mm_adds_epi16(sums, _mm_srli_si128(v13, 8));
  sums = _mm_adds_epi16(sums, v46);
  sums = _mm_adds_epi16(sums, v57);
  sums = _mm_adds_epi16(sums, _mm_srli_si128(v46, 8));
  sums = _mm_adds_epi16(sums, _mm_srli_si128(v57, 8));
  if constexpr (!kLive) {
    left = int16_t(_mm_extract_epi16(sums, 0));
    right = int16_t(_mm_extract_epi16(sums, 1));
    echoInL = int16_t(_mm_extract_epi16(sums, 2));
    echoInR = int16_t(_mm_extract_epi16(sums, 3));
  }
  if constexpr (kLive) {
    _mm_store_si128(reinterpret_cast<__m128i*>(d->voiceLanes.sampleOut), out);
    _mm_store_si128(reinterpret_cast<__m128i*>(d->voiceLanes.envxOutx), envxOutx);
  } else {
    alignas(16) int16_t outs[8];
    alignas(16) uint16_t envxOutxs[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(outs), out);
    _mm_store_si128(reinterpret_cast<__m128i*>(envxOutxs), envxOutx);
#pragma GCC unroll 8
    for (int ch = 0; ch < 8; ch++) {
      const int lane = lane_of(ch);
      c[ch].sampleOut = outs[lane];
      store_le<uint16_t>(&d->regs[ch * 16 + 8], envxOutxs[lane]);
    }
  }
  return sums;
}

// The voices of a frame outside the soft reset side by side on the host's
// 128-bit vectors: what frame_voices makes. Each voice's own steps (the
// pitch counter, BRR decoding, the silent release, the envelope) go voice
// by voice, each taking the four samples and weights it interpolates
// before a key on clears its samples (and making its output at once for a
// voice after it that it modulates); the rest goes for the eight at once
// (lanes_mix).
[[gnu::always_inline]] inline void frame_voices_lanes(Dsp* d, int& left, int& right, int& echoInL, int& echoInR) {
  VoiceLanes g;
  g.rest = d->voicesAtRest;
  voice_lanes(d, d->evenCycle, g, std::make_integer_sequence<int, 8>{});
  d->voicesAtRest = g.rest;
  lanes_mix<false>(d, voice_pairs(g.samples), voice_pairs(g.weights),
                   _mm_load_si128(reinterpret_cast<const __m128i*>(g.gain)), g.gainBits, left, right, echoInL,
                   echoInR);
}

// The lanes take the voices' running state from their records: false (and
// nothing taken) while a gain stands above 2,047, which only a loaded
// block or a change from outside leaves.
inline bool voice_lanes_take(Dsp* d) {
  Dsp::VoiceLanes& v = d->voiceLanes;
  for (const DspChannel& c : d->channel) {
    if (c.gain > 2047) return false;
  }
  for (int ch = 0; ch < 8; ch++) {
    const DspChannel& c = d->channel[ch];
    const int lane = lane_of(ch);
    v.pitchCounter[lane] = c.pitchCounter;
    v.gain[lane] = c.gain;
    v.rateCounter[lane] = c.rateCounter;
    v.state[lane] = c.adsrState;
    v.sampleOut[lane] = c.sampleOut;
    v.envxOutx[lane] = load_le<uint16_t>(&d->regs[ch * 16 + 8]);
  }
  d->voiceLanesLive = 1;
  return true;
}

// The rows of Dsp::envelopeRows, for each voice's envelope state (attack,
// decay, sustain or release) and settings.
enum EnvelopeRow {
  kEnvRate,     // the counter's period less $8000, or -$8000 where it stands still
  kEnvIdle,     // -1 where the counter stands still (released, direct, period 0)
  kEnvStepped,  // -1 where the gain moves each frame the counter allows
                // (a period not 0, released or direct)
  kEnvDown,     // -1 where a step is the exponential decrease
  kEnvBent,     // -1 where a step is the bent increase
  kEnvAdd,      // the step where it adds a constant (-8 released), else 0
  kEnvDirect,   // -1 where the gain is set directly (not released)
  kEnvAttack,   // -1 in attack
  kEnvDecay,    // -1 in decay
  kEnvRows
};
static_assert(kEnvRows <= int(sizeof(Dsp::envelopeRows) / sizeof(Dsp::envelopeRows[0])));

[[gnu::always_inline]] inline __m128i envelope_row(const Dsp* d, EnvelopeRow r) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(d->envelopeRows[r]));
}

// Dsp::envelopeRows from the lanes' states and the settings.
[[gnu::noinline]] void envelope_rows_make(Dsp* d) {
  auto pick = [](__m128i mask, __m128i a, __m128i b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); };
  auto put = [d](EnvelopeRow r, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(d->envelopeRows[r]), v); };
  const __m128i st = _mm_load_si128(reinterpret_cast<const __m128i*>(d->voiceLanes.state));
  const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(-32768);
  const __m128i release = _mm_cmpeq_epi16(st, _mm_set1_epi16(4));
  const __m128i attack = _mm_cmpeq_epi16(st, zero), decay = _mm_cmpeq_epi16(st, _mm_set1_epi16(1));
  const __m128i direct = _mm_andnot_si128(release, lane_row(d, kRowDirect));
  const __m128i fixed = _mm_or_si128(release, direct);
  const __m128i rate = pick(attack, lane_row(d, kRowAttackRate),
                            pick(decay, lane_row(d, kRowDecayRate), lane_row(d, kRowSustainRate)));
  const __m128i still = _mm_cmpeq_epi16(rate, bias);
  put(kEnvRate, pick(fixed, bias, rate));
  put(kEnvIdle, _mm_or_si128(fixed, still));
  put(kEnvStepped, _mm_or_si128(fixed, _mm_cmpeq_epi16(still, zero)));
  put(kEnvDown, _mm_andnot_si128(fixed, pick(attack, lane_row(d, kRowDownAttack), lane_row(d, kRowDownOther))));
  put(kEnvBent, _mm_andnot_si128(fixed, lane_row(d, kRowBent)));
  put(kEnvAdd, pick(release, _mm_set1_epi16(-8),
                    _mm_andnot_si128(direct, pick(attack, lane_row(d, kRowAddAttack), lane_row(d, kRowAddOther)))));
  put(kEnvDirect, direct);
  put(kEnvAttack, attack);
  put(kEnvDecay, decay);
}

// An envelope's state moved on (moves -1 in each lane that did): the
// states and the rows made from them.
[[gnu::noinline]] void envelope_states_move(Dsp* d, __m128i moves) {
  __m128i* pState = reinterpret_cast<__m128i*>(d->voiceLanes.state);
  _mm_store_si128(pState, _mm_sub_epi16(_mm_load_si128(pState), moves));
  envelope_rows_make(d);
}

// The envelopes of the eight voices at once after the key ons and key offs
// (which go voice by voice): envelope_running's steps, each lane taking
// the branch its voice takes, with what the voice's state takes read from
// Dsp::envelopeRows (a released voice steps by -8 each frame, its counter
// standing still; a direct one takes its value). The gains stay within
// 0..2,047, so every sum fits the lanes; the rate counters compare
// unsigned. Returns the gains.
[[gnu::always_inline]] inline __m128i envelope_lanes(Dsp* d) {
  Dsp::VoiceLanes& v = d->voiceLanes;
  __m128i* pGain = reinterpret_cast<__m128i*>(v.gain);
  __m128i* pCounter = reinterpret_cast<__m128i*>(v.rateCounter);
  const __m128i g = _mm_load_si128(pGain), counter = _mm_load_si128(pCounter);
  const __m128i zero = _mm_setzero_si128(), ones = _mm_cmpeq_epi16(zero, zero);
  // The counter runs where it does not stand still and steps the envelope
  // where it reaches the period, going back to 0. (Where it stands still
  // the period row holds the lowest value, which nothing stands below.)
  const __m128i next = _mm_sub_epi16(counter, ones);
  const __m128i below = _mm_cmplt_epi16(_mm_xor_si128(next, lane_constant(d, kCBias)), envelope_row(d, kEnvRate));
  const __m128i steps = _mm_andnot_si128(below, envelope_row(d, kEnvStepped));
  _mm_store_si128(pCounter, _mm_or_si128(_mm_and_si128(below, next), _mm_and_si128(envelope_row(d, kEnvIdle), counter)));
  // The step: the exponential decrease (-((g - 1) >> 8) - 1), the bent
  // increase (32 up to $5FF, then 8) or a constant.
  const __m128i down = _mm_xor_si128(_mm_srai_epi16(_mm_add_epi16(g, ones), 8), ones);
  const __m128i bent = _mm_add_epi16(lane_constant(d, kC32), _mm_and_si128(_mm_cmpgt_epi16(g, lane_constant(d, kC5FF)),
                                                                        lane_constant(d, kCMinus24)));
  const __m128i add = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(envelope_row(d, kEnvDown), down), _mm_and_si128(envelope_row(d, kEnvBent), bent)),
      envelope_row(d, kEnvAdd));
  __m128i made = _mm_add_epi16(g, _mm_and_si128(steps, add));
  made = _mm_min_epi16(_mm_max_epi16(made, zero), lane_constant(d, kC2047));
  const __m128i direct = envelope_row(d, kEnvDirect);
  made = _mm_or_si128(_mm_and_si128(direct, lane_row(d, kRowGainValue)), _mm_andnot_si128(direct, made));
  _mm_store_si128(pGain, made);
  // After a step or a direct gain, attack past 2,015 goes to decay, decay
  // below the sustain level to sustain: each one state on.
  const __m128i moves = _mm_and_si128(
      steps, _mm_or_si128(_mm_and_si128(envelope_row(d, kEnvAttack), _mm_cmpgt_epi16(made, lane_constant(d, kC2015))),
                          _mm_and_si128(envelope_row(d, kEnvDecay), _mm_cmplt_epi16(made, lane_row(d, kRowSustainLevel)))));
  if (_mm_movemask_epi8(moves)) [[unlikely]] envelope_states_move(d, moves);
  // Voices released at gain 0 at pitch 0 with no key on to come stay so:
  // at rest.
  const uint32_t candidates = d->laneZeroPitch & ~d->laneKeyOn & ~d->voicesAtRest;
  if (candidates) [[unlikely]] {
    const __m128i st = _mm_load_si128(reinterpret_cast<const __m128i*>(v.state));
    const __m128i silent = _mm_and_si128(_mm_cmpeq_epi16(st, lane_constant(d, kC4)), _mm_cmpeq_epi16(made, zero));
    d->voicesAtRest |= uint8_t(kLaneVoices.voices[lane_bits(silent)] & candidates);
  }
  return made;
}

// The key ons and key offs of a frame with the lanes live (on frames with
// evenCycle set): a key off releases, a key on without one starts the
// voice (gain 0, attack) from its sample's start. lanes_keys_envelope makes
// the envelope's part in the lanes, before their step, and returns the
// voices keyed on; lanes_keys_records the records' part (the sample's
// start, its blocks cleared), after those voices' samples for the frame
// are taken; lanes_keys makes both.
[[gnu::noinline]] uint32_t lanes_keys_envelope(Dsp* d) {
  Dsp::VoiceLanes& v = d->voiceLanes;
  const uint32_t off = d->laneKeyOff;
  bool moved = false;  // (a key off held on over many frames releases once)
  for (uint32_t m = off; m; m &= m - 1) {
    uint16_t& state = v.state[lane_of(std::countr_zero(m))];
    moved |= state != 4;
    state = 4;
  }
  const uint32_t on = d->laneKeyOn & ~off;
  for (uint32_t m = on; m; m &= m - 1) {
    const int lane = lane_of(std::countr_zero(m));
    v.gain[lane] = 0;
    v.state[lane] = 0;
  }
  d->laneKeyOn = uint8_t(d->laneKeyOn & ~on);
  if (moved || on) envelope_rows_make(d);
  return on;
}

[[gnu::noinline]] void lanes_keys_records(Dsp* d, uint32_t on) {
  for (uint32_t m = on; m; m &= m - 1) {
    DspChannel& c = d->channel[std::countr_zero(m)];
    c.keyOn = 0;
    c.previousFlags = 0;
    const uint16_t e = uint16_t(d->dirPage + c.srcn * 4);
    c.decodeOffset = uint16_t(d->ram[e] | (d->ram[uint16_t(e + 1)] << 8));
    memset(c.decodeBuffer, 0, sizeof(c.decodeBuffer));
  }
}

[[gnu::noinline]] void lanes_keys(Dsp* d) { lanes_keys_records(d, lanes_keys_envelope(d)); }

// Whether a frame can be made with the voices' state in the lanes (taking
// it from the records first if it is not there): not while laneRefused.
inline bool voice_lanes_ready(Dsp* d) {
  if (!d->laneSettingsReady) [[unlikely]] lane_settings_gather(d);
  if (d->laneRefused) return false;
  if (!d->voiceLanesLive) {
    if (!voice_lanes_take(d)) return false;
    lane_settings_gather(d);  // the key flags as the records hold them now
  }
  return true;
}

// What frame_voices_lanes makes, the voices' state in the lanes: each
// voice's pitch counter, BRR decoding and samples voice by voice, the key
// ons and offs, then the envelopes and the rest for the eight at once.
[[gnu::always_inline]] inline __m128i frame_voices_live(Dsp* d) {
  Dsp::VoiceLanes& v = d->voiceLanes;
  // The pitch counters step at once; one that passed $FFFF (now below
  // where it stood, unsigned) has its voice decode the next block.
  __m128i* pCounter = reinterpret_cast<__m128i*>(v.pitchCounter);
  const __m128i before = _mm_load_si128(pCounter);
  const __m128i counter = _mm_add_epi16(before, lane_row(d, kRowPitch));
  _mm_store_si128(pCounter, counter);
  const __m128i bias = lane_constant(d, kCBias);
  const uint32_t crossing =
      kLaneVoices.voices[lane_bits(_mm_cmplt_epi16(_mm_xor_si128(counter, bias), _mm_xor_si128(before, bias)))];
  for (uint32_t m = crossing; m; m &= m - 1) {
    const int ch = std::countr_zero(m);
    if (brr_block(d, ch)) {
      v.gain[lane_of(ch)] = 0;
      v.state[lane_of(ch)] = 4;
      envelope_rows_make(d);
    }
  }
  // Each voice's four samples from index counter >> 12 and its weights
  // from row (counter >> 4) & $FF, two voices a vector.
  alignas(16) uint16_t index[8], row[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_srli_epi16(counter, 12));
  _mm_store_si128(reinterpret_cast<__m128i*>(row), _mm_and_si128(_mm_srli_epi16(counter, 4), lane_constant(d, kCLowByte)));
  const DspChannel* c = d->channel;
  auto pair = [&](int ch) {
    const __m128i s0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c[ch].decodeBuffer + index[lane_of(ch)]));
    const __m128i s1 =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c[ch + 1].decodeBuffer + index[lane_of(ch + 1)]));
    return _mm_unpacklo_epi64(s0, s1);
  };
  auto weightPair = [&](int ch) {
    const __m128i w0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kGaussRows.row[row[lane_of(ch)]].w));
    const __m128i w1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kGaussRows.row[row[lane_of(ch + 1)]].w));
    return _mm_unpacklo_epi64(w0, w1);
  };
  const VoicePairs samples{pair(0), pair(2), pair(4), pair(6)};
  const VoicePairs weights{weightPair(0), weightPair(2), weightPair(4), weightPair(6)};
  if (d->evenCycle && (d->laneKeyOn | d->laneKeyOff)) lanes_keys(d);
  const __m128i gain = envelope_lanes(d);
  int unused = 0;
  return lanes_mix<true>(d, samples, weights, gain, 0, unused, unused, unused, unused);
}

// frame_voices_live with voices modulated: the envelopes first (after the
// key ons and key offs), then voice by voice the pitch (modulated by the
// output the voice before has just made), the counter and BRR decoding,
// the samples, and the voice's output where the next voice is modulated by
// it. A block ending without a loop releases the voice at gain 0 before its
// envelope: the envelope then leaves it there (its rate counter as it
// stood), unless a key on starts it this frame, which makes what the
// envelope made without the release.
DSP_HOST_CLONES_NOINLINE __m128i frame_voices_live_modulated(Dsp* d) {
  Dsp::VoiceLanes& v = d->voiceLanes;
  uint32_t on = 0;
  if (d->evenCycle && (d->laneKeyOn | d->laneKeyOff)) on = lanes_keys_envelope(d);
  alignas(16) uint16_t counterBefore[8];
  memcpy(counterBefore, v.rateCounter, sizeof counterBefore);
  envelope_lanes(d);
  alignas(16) int16_t samples[8][4], weights[8][4];
  const DspChannel* c = d->channel;
  int previousOut = 0;
#pragma GCC unroll 8
  for (int ch = 0; ch < 8; ch++) {
    const int lane = lane_of(ch);
    int p = c[ch].pitch;
    if (d->laneModulated >> ch & 1) {
      p = (((previousOut >> 4) + 0x400) * p) >> 10;
      if (p > 0x3FFF) p = 0x3FFF;
    }
    const uint32_t counter = uint32_t(v.pitchCounter[lane]) + uint32_t(p);
    if (counter > 0xFFFF) [[unlikely]] {
      if (brr_next_block(d, ch) && !(on >> ch & 1)) {
        v.gain[lane] = 0;
        v.state[lane] = 4;
        v.rateCounter[lane] = counterBefore[lane];
        envelope_rows_make(d);
      }
    }
    const uint16_t pc = uint16_t(counter);
    v.pitchCounter[lane] = pc;
    memcpy(samples[ch], c[ch].decodeBuffer + (pc >> 12), sizeof samples[ch]);
    memcpy(weights[ch], kGaussRows.row[(pc >> 4) & 0xFF].w, sizeof weights[ch]);
    if (d->laneModulated >> (ch + 1) & 1) {
      const int sample = c[ch].useNoise ? d->noiseSample : gaussian_row(samples[ch], weights[ch]);
      previousOut = int16_t((sample * v.gain[lane]) >> 11);
    }
  }
  if (on) lanes_keys_records(d, on);
  int unused = 0;
  return lanes_mix<true>(d, voice_pairs(samples), voice_pairs(weights),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(v.gain)), 0, unused, unused, unused, unused);
}

// frame_end after the lanes (no shadow mixer), the mix's sums given as
// lanes 0-3 (left, right, echo left, echo right), both sides of each step
// at once: the master volume's products (the cap a saturating pack, the
// products never falling below -32,768), the FIR's output, then the echo
// input's feedback and the output's echo volume as four 32-bit lanes
// clamped by one saturating pack.
[[gnu::always_inline]] inline void frame_end_lanes(Dsp* d, __m128i mix) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i volumes = lane_row(d, kRowMaster);
  const __m128i master = _mm_packs_epi32(
      _mm_srai_epi32(_mm_unpacklo_epi16(_mm_mullo_epi16(mix, volumes), _mm_mulhi_epi16(mix, volumes)), 7), zero);
  const int j = d->firBufferIndex;
  const uint16_t ea = echo_read(d, j);
  __m128i echo = zero;  // echoL, echoR in lanes 0 and 1
  uint64_t taps;
  memcpy(&taps, d->firValues, sizeof taps);
  if (taps != 0) {  // with every tap 0 the filter's output is 0
    // fir_seven's sums with the taps turned ahead (Dsp::firTurned), and tap
    // 7's products in full: one 16-bit product in each pair's sum, the four
    // pairs added.
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d->firBufferL));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d->firBufferR));
    const __m128i turned = _mm_load_si128(reinterpret_cast<const __m128i*>(d->firTurned[j]));
    const __m128i pl = product_shifted<6>(l, turned), pr = product_shifted<6>(r, turned);
    __m128i seven = _mm_add_epi16(_mm_unpacklo_epi16(pl, pr), _mm_unpackhi_epi16(pl, pr));
    seven = _mm_add_epi16(seven, _mm_srli_si128(seven, 8));
    seven = _mm_add_epi16(seven, _mm_srli_si128(seven, 4));
    const __m128i tap7 = _mm_load_si128(reinterpret_cast<const __m128i*>(d->firLast[j]));
    const __m128i ml = _mm_madd_epi16(l, tap7), mr = _mm_madd_epi16(r, tap7);
    __m128i last = _mm_add_epi32(_mm_unpacklo_epi32(ml, mr), _mm_unpackhi_epi32(ml, mr));
    last = _mm_srai_epi32(_mm_add_epi32(last, _mm_srli_si128(last, 8)), 6);
    const __m128i sum = _mm_add_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(seven, seven), 16), last);
    echo = _mm_and_si128(_mm_packs_epi32(sum, sum), lane_constant(d, kCEven));
  }
  // (echo input left, right, master left, right) plus the echo's products.
  const __m128i base16 = _mm_unpacklo_epi32(_mm_srli_si128(mix, 4), master);
  const __m128i base = _mm_srai_epi32(_mm_unpacklo_epi16(base16, base16), 16);
  const __m128i echo4 = _mm_shuffle_epi32(echo, 0);
  const __m128i factors = _mm_srli_si128(volumes, 4);
  const __m128i products =
      _mm_srai_epi32(_mm_unpacklo_epi16(_mm_mullo_epi16(echo4, factors), _mm_mulhi_epi16(echo4, factors)), 7);
  const __m128i made = _mm_packs_epi32(_mm_add_epi32(base, products), zero);
  if (d->echoWrites) {
    const uint32_t written = uint32_t(_mm_cvtsi128_si32(made)) & 0xFFFEFFFEu;
    uint8_t* ram = d->ram;
    if (ea <= 0xFFFC) [[likely]] {
      store_le<uint32_t>(&ram[ea], written);
    } else {
      for (int k = 0; k < 4; k++) ram[uint16_t(ea + k)] = uint8_t(written >> (8 * k));
    }
  }
  echo_step(d);
  int left = 0, right = 0;
  if (!d->mute) {
    const uint32_t out = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(made, 4)));
    left = int16_t(uint16_t(out));
    right = int16_t(uint16_t(out >> 16));
  }
  noise_step(d);
  put_frame(d, left, right);
}
#endif

// The voices' running state back from the lanes to their records.
void voice_lanes_give(Dsp* d) {
  if (!d->voiceLanesLive) [[likely]] return;
  const Dsp::VoiceLanes& v = d->voiceLanes;
  for (int ch = 0; ch < 8; ch++) {
    DspChannel& c = d->channel[ch];
    const int lane = (ch >> 1) + (ch & 1) * 4;
    c.pitchCounter = v.pitchCounter[lane];
    c.gain = v.gain[lane];
    c.rateCounter = v.rateCounter[lane];
    c.adsrState = uint8_t(v.state[lane]);
    c.sampleOut = v.sampleOut[lane];
    store_le<uint16_t>(&d->regs[ch * 16 + 8], v.envxOutx[lane]);
  }
  d->voiceLanesLive = 0;
}

// Any frame but a quiet one.
DSP_HOST_CLONES_NOINLINE void frame_full(Dsp* d, bool fast) {
  if (!fast) {
    voice_lanes_give(d);
    frame_with_voices<false>(d, false);
  } else if (d->voicesAtRest == 0xFF) {
    frame_end(d, true, 0, 0, 0, 0);  // every voice at rest: nothing to mix, no echo input
  } else if (d->reset) {
    voice_lanes_give(d);
    frame_with_voices<false>(d, true);
  } else {
    int left, right, echoInL, echoInR;
#if HALVEX_HOST_SSE2
    // The lanes pay for themselves from about four voices sounding on;
    // with fewer the loop that passes over the silent ones costs less.
    if (d->soundingVoices >= 4) {
      if (voice_lanes_ready(d)) [[likely]] {
        frame_end_lanes(d, d->laneModulated ? frame_voices_live_modulated(d) : frame_voices_live(d));
        return;
      }
      voice_lanes_give(d);
      frame_voices_lanes(d, left, right, echoInL, echoInR);
      frame_end(d, true, left, right, echoInL, echoInR);
      return;
    }
#endif
    voice_lanes_give(d);
    if (d->voicesAtRest) {
      frame_voices<true>(d, left, right, echoInL, echoInR);
    } else {
      frame_voices<false>(d, left, right, echoInL, echoInR);
    }
    frame_end(d, true, left, right, echoInL, echoInR);
  }
}

}  // namespace

namespace {

// Whether the next frame is a quiet one (see frame_quiet). A quiet frame
// leaves every part of this test as it found it, so the frames after it
// are quiet too until a register write.
inline bool frame_is_quiet(const Dsp* d, bool fast) {
  if (d->voicesAtRest != 0xFF) return false;  // (the test most frames fail)
  uint64_t taps;
  memcpy(&taps, d->firValues, sizeof taps);
  return fast && !d->shadow && !taps && !d->echoWrites;
}

// n quiet frames in one pass. Each one's echo read only fills the FIR
// history slot it stands on, which the eighth frame after it fills again,
// so only the last eight are read; the echo and noise counters (which
// nothing else in a quiet frame looks at) move on in one go. The frames, all 0, go into the ring while it has room and are
// dropped after, and reach the trace as one stretch.
// n steps of the echo buffer's counters at once: the index counts up and
// goes back to 0 on the frame the count-down stands at 1, which then starts
// over from the delay (a count-down at 0, or a delay of 0 in a loaded
// block, goes round all 65,536 values first).
inline void echo_steps(Dsp* d, uint64_t n) {
  d->firBufferIndex = uint8_t((d->firBufferIndex + n) & 7);
  const uint64_t first = d->echoRemain ? d->echoRemain : 65536;
  if (n < first) {
    d->echoBufferIndex = uint16_t(d->echoBufferIndex + n);
    d->echoRemain = uint16_t(d->echoRemain - n);
    return;
  }
  const uint64_t period = d->echoDelay ? d->echoDelay : 65536;
  const uint64_t q = (n - first) % period;
  d->echoBufferIndex = uint16_t(q);
  d->echoRemain = uint16_t(d->echoDelay - q);
}

// n steps of the noise: the counter counts up to the rate, and the
// generator steps each time it gets there. (A counter at or past the rate,
// which a rate change can leave, goes frame by frame.)
inline void noise_steps(Dsp* d, uint64_t n) {
  const uint64_t rate = d->noiseRate, c = d->noiseCounter;
  if (!rate) return;
  if (c >= rate) {
    for (; n; n--) noise_step(d);
    return;
  }
  if (n < rate - c) {
    d->noiseCounter = uint16_t(c + n);
    return;
  }
  const uint64_t after = n - (rate - c);
  d->noiseCounter = 0;
  for (uint64_t k = after / rate + 1; k; k--) {
    d->noiseCounter = uint16_t(rate - 1);
    noise_step(d);
  }
  d->noiseCounter = uint16_t(after % rate);
}

[[gnu::noinline]] void frames_quiet(Dsp* d, uint64_t n) {
  const uint64_t read = n < 8 ? n : 8;
  echo_steps(d, n - read);
  for (uint64_t k = 0; k < read; k++) {
    echo_read(d, d->firBufferIndex);
    echo_step(d);
  }
  noise_steps(d, n);
  const uint32_t fill = d->outWrite - d->outRead;
  const uint32_t room = fill >= kDspRingFrames ? 0 : kDspRingFrames - fill;
  const uint32_t kept = n < room ? uint32_t(n) : room;
  for (uint32_t k = 0; k < kept; k++) {
    int16_t* slot = d->outRing[(d->outWrite + k) & (kDspRingFrames - 1)];
    slot[0] = 0;
    slot[1] = 0;
  }
  d->outWrite += kept;
  d->evenCycle ^= uint8_t(n & 1);
  audio_trace_on_dsp_silence(kept, n - kept, fill);
}

}  // namespace

void dsp_cycle(Dsp* d) {
  const bool fast = s_fastPaths;
  if (frame_is_quiet(d, fast)) [[likely]] {
    frame_quiet(d);
    return;
  }
  frame_full(d, fast);
}

void dsp_run_frames(Dsp* d, uint64_t n) {
  const bool fast = s_fastPaths;
  if (frame_is_quiet(d, fast)) {
    if (n == 1) {
      frame_quiet(d);
    } else {
      frames_quiet(d, n);
    }
    return;
  }
  // (A frame that turns quiet on the way is made in full, which makes what
  // the quiet frame makes.)
  for (; n; n--) frame_full(d, fast);
}

void dsp_voices_to_records(Dsp* d) {
  voice_lanes_give(d);
  d->laneSettingsReady = 0;  // the caller may change what the settings come from
}

uint32_t dsp_available(const Dsp* d) { return d->outWrite - d->outRead; }

void dsp_peek(const Dsp* d, uint32_t offset, int16_t* left, int16_t* right) {
  const int16_t* slot = d->outRing[(d->outRead + offset) & (kDspRingFrames - 1)];
  *left = slot[0];
  *right = slot[1];
}

void dsp_advance(Dsp* d, uint32_t n) {
  uint32_t avail = d->outWrite - d->outRead;
  if (n > avail) n = avail;
  if (n == 0) return;
  uint32_t old = d->outRead;
  d->outRead += n;
  audio_trace_on_consume(old, n, d->outWrite - d->outRead);
}

int dsp_getSamples(Dsp* d, int16_t* dest, int count) {
  if (count <= 0) return 0;
  uint32_t avail = d->outWrite - d->outRead;
  uint32_t n = uint32_t(count) < avail ? uint32_t(count) : avail;
  for (uint32_t k = 0; k < n; k++) dsp_peek(d, k, &dest[2 * k], &dest[2 * k + 1]);
  dsp_advance(d, n);
  return int(n);
}

uint32_t dsp_trimSamples(Dsp* d, uint32_t keep) {
  uint32_t avail = d->outWrite - d->outRead;
  if (avail <= keep) return 0;
  uint32_t drop = avail - keep;
  d->outRead += drop;
  return drop;
}

uint32_t dsp_output_ring_write(const Dsp* d) { return d ? d->outWrite : 0; }

void dsp_output_ring_set_write(Dsp* d, uint32_t counter) {
  if (!d) return;
  int32_t diff = int32_t(counter - d->outRead);
  if (diff < 0) {
    d->outWrite = d->outRead;
  } else if (uint32_t(diff) > kDspRingFrames) {
    d->outWrite = d->outRead + kDspRingFrames;  // the fill never exceeds the ring
  } else {
    d->outWrite = counter;
  }
}

namespace {
static_assert(section_size([](auto& c) {
                Dsp d{};
                dsp_output_ring_layout(c, d);
              }) == kDspRingBlockSize);
static_assert(section_size([](auto& c) {
                Dsp d{};
                dsp_block_layout<false>(c, d);
              }) == kDspBlockBytes);
static_assert(section_size([](auto& c) {
                Dsp d{};
                dsp_block_layout<true>(c, d);
              }) == kDspOlderBlockBytes);
}  // namespace

void dsp_block_settle(Dsp* d) {
  voice_lanes_give(d);
  d->voicesAtRest = 0;
  d->laneSettingsReady = 0;
}

const char* dsp_block_refusal(const Dsp& d) {
  for (const DspChannel& v : d.channel) {
    for (uint8_t on : {v.pitchModulation, v.useNoise, v.useGain, v.directGain, v.keyOn, v.keyOff, v.echoEnable})
      if (on > 1) return "a voice's switch is neither 0 nor 1";
    if (v.pitch > 0x3FFF) return "a voice's pitch is over 14 bits";
    if (v.previousFlags > 3) return "a voice's BRR end and loop bits are over 2 bits";
    if (v.adsrState > 2 && v.adsrState != 4) return "a voice's envelope is in none of attack, decay, sustain and release";
    if (v.gainMode > 3) return "a voice's gain mode is over 2 bits";
    if (v.gain > 2047) return "a voice's envelope level is over 2,047";
  }
  for (uint8_t on : {d.evenCycle, d.mute, d.reset, d.echoWrites})
    if (on > 1) return "an S-DSP switch is neither 0 nor 1";
  if (d.firBufferIndex > 7) return "the FIR history's slot is past its eight";
  if (d.outWrite - d.outRead > kDspRingFrames) return "the output ring claims more frames than it holds";
  return nullptr;
}

void dsp_output_ring_save(const Dsp* d, void* block) {
  if (!d || !block) return;
  ByteCursor<ByteStore> c{{static_cast<uint8_t*>(block)}};
  dsp_output_ring_layout(c, *d);
}

void dsp_output_ring_restore(Dsp* d, const void* block) {
  if (!d || !block) return;
  ByteCursor<ByteLoad> c{{static_cast<const uint8_t*>(block)}};
  dsp_output_ring_layout(c, *d);
  if (d->outWrite - d->outRead > kDspRingFrames) d->outWrite = d->outRead + kDspRingFrames;
}
