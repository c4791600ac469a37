/*
 * Decodes S-DD1 compressed graphics and maps cartridge ROM through four bank registers. A stream's
 * header byte selects one of sixteen decoder instances, in which 32 adaptive contexts share eight
 * run generators. The bit-serial and the fast decoder implement the same model and must agree on
 * bytes and end position. sdd1_write keeps the enables and banks. A DMA channel armed by
 * sdd1_dma_init, or a read channel described through sdd1_dma_channel_write, gets its stream
 * decoded when the first byte is asked for; later requests drain that buffer, and the last one
 * clears the channel's bit in decomp_enable.
 */
#include "snes/chips/sdd1.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/env.h"
#include "base/saveload.h"

namespace {

bool env_debug() {
  // Evaluated at the first call and held for the life of the process, so a later change of the
  // variable has no effect. Any non-null result turns the traces on, even the text 0.
  static const bool on = halvex_env_now("HALVEX_SDD1_DEBUG") != nullptr;
  return on;
}

bool env_mmc_map() {
  static const bool on = [] {
    // Unlike the debug switch, this one needs a value that is not empty and does not start with 0.
    const char* e = halvex_env_now("HALVEX_MMC_MAP");
    return e && *e && *e != '0';
  }();
  return on;
}

// Lines printed so far by each capped trace. They belong to the process and not to a chip, and
// sdd1_reset leaves them alone, so a trace that has reached its cap stays silent.
int s_write_lines, s_ch_write_lines, s_cpu_read_lines, s_decomp_lines, s_cpu_decomp_lines, s_mmc_lines,
    s_test_lines;

// State: code order, next state after a run of MPS, next state after an LPS.
constexpr uint8_t kEvolution[33][3] = {
    {0, 25, 25}, {0, 2, 1},   {0, 3, 1},   {0, 4, 2},   {0, 5, 3},   {1, 6, 4},   {1, 7, 5},
    {1, 8, 6},   {1, 9, 7},   {2, 10, 8},  {2, 11, 9},  {2, 12, 10}, {2, 13, 11}, {3, 14, 12},
    {3, 15, 13}, {3, 16, 14}, {3, 17, 15}, {4, 18, 16}, {4, 19, 17}, {5, 20, 18}, {5, 21, 19},
    {6, 22, 20}, {6, 23, 21}, {7, 24, 22}, {7, 24, 23}, {0, 26, 1},  {1, 27, 2},  {2, 28, 4},
    {3, 29, 8},  {4, 30, 12}, {5, 31, 16}, {6, 32, 18}, {7, 24, 22},
};

// Entry i (highest set bit m, j = i - 2^m): (2^m - 1) - (j with its low m
// bits reversed).
struct RunCountTable {
  uint8_t v[256];
  constexpr RunCountTable() : v() {
    // Starts at 1 because the search for the highest set bit would not end at a valid m for 0;
    // entry 0 keeps its zero.
    for (int i = 1; i < 256; i++) {
      int m = 7;
      while (!(i & (1 << m))) m--;
      const int j = i - (1 << m);
      int rev = 0;
      for (int b = 0; b < m; b++)
        if (j & (1 << b)) rev |= 1 << (m - 1 - b);
      // For i = 5 (binary 101), m = 2 and j = 1; j reversed in two bits is 2, and 3 - 2 gives 1.
      v[i] = uint8_t(((1 << m) - 1) - rev);
    }
  }
};
constexpr RunCountTable kRunCounts;

uint32_t mmc_offset(const Sdd1* s, uint32_t a24) {
  // Address bits 20-21 pick the register and its low four bits become the megabyte number: with
  // bank[1] = 5, $D23456 gives offset $523456. The result may lie past the end of the ROM, so each
  // caller compares it with rom_size.
  return (uint32_t(s->bank[(a24 >> 20) & 3] & 0x0F) << 20) | (a24 & 0xFFFFF);
}

// Byte sources of the decoder.
struct BufferSource {
  const uint8_t* data;
  uint32_t size;
  // Past its end the input continues as zero bytes, so neither a truncated stream nor the fast
  // decoder's read-ahead leaves the buffer.
  uint8_t operator()(uint32_t pos) const { return pos < size ? data[pos] : 0; }
  uint32_t next(uint32_t pos) const { return pos + 1; }
  uint32_t advance(uint32_t pos, uint32_t n) const { return pos + n; }
};
struct RomSource {
  const Sdd1* chip;
  uint8_t operator()(uint32_t pos) const {
    if (!chip->rom) return 0;
    // Mapped anew for each byte, so a stream that runs from $CFFFFF into $D00000 passes from
    // bank[0] to bank[1].
    const uint32_t off = mmc_offset(chip, pos);
    return off < chip->rom_size ? chip->rom[off] : 0;
  }
  uint32_t next(uint32_t pos) const { return (pos + 1) & 0xFFFFFF; }
  uint32_t advance(uint32_t pos, uint32_t n) const { return (pos + n) & 0xFFFFFF; }
};

// Per context one byte: the evolution state in bits 0-5, the current
// most-probable bit in bit 7. The tables give each state's code order and
// the byte after a run that ends with a most-probable (0) or a
// least-probable (1) bit, the flip of states 0 and 1 included.
struct ContextTables {
  uint8_t order[256];
  uint8_t next[2][256];
  constexpr ContextTables() : order(), next() {
    for (int c = 0; c < 256; c++) {
      // Six bits can hold 0-63 but there are 33 states; the remaining values are built as state 0
      // to keep the index inside kEvolution.
      const int s = (c & 0x3F) < 33 ? (c & 0x3F) : 0;
      const int m = c & 0x80;
      order[c] = kEvolution[s][0];
      next[0][c] = uint8_t(m | kEvolution[s][1]);
      // A least-probable bit in state 0 or 1 also inverts the most-probable bit: $00 goes to $99,
      // which is state 25 with bit 7 set.
      next[1][c] = uint8_t((s < 2 ? (m ^ 0x80) : m) | kEvolution[s][2]);
    }
  }
};
constexpr ContextTables kContexts;

// The decoder for one header: bitplane type kPlanes ($00/$40/$80/$C0) and
// context type kCtx ($00-$30); kDebug adds the per-bit traces.
template <class Source, bool kDebug, int kPlanes, int kCtx>
struct Decoder {
  Source src;
  uint32_t position;
  uint8_t bit_count = 4;  // the header's upper four bits are consumed
  // Most-probable bits left in each generator's run, while lps_ind tells whether a least-probable
  // bit closes it. Both at zero mean that the next use has to fetch a codeword.
  uint8_t mps_count[8] = {};
  uint8_t lps_ind[8] = {};
  uint8_t context[32] = {};
  uint8_t curr_bitplane;
  uint16_t prev_bits[8] = {};
  uint16_t bit_number = 0;

  Decoder(Source s, uint32_t start) : src(s), position(start) {
    // Chosen so that the first next_bit lands on plane 0: 1 toggles to 0, 7 toggles to 6 and wraps
    // to 0 by the +2, 3 toggles to 2 and the ^2 makes it 0. The last type takes the plane from
    // bit_number and ignores its start value.
    static const uint8_t kStart[4] = {1, 7, 3, 0};
    curr_bitplane = kStart[kPlanes >> 6];
  }

  // Takes one codeword at the current bit position: a leading 0 is the whole word, a leading 1 is
  // followed by k more bits. The word comes back left-aligned; what lies below it belongs to later
  // codewords, and the caller shifts it out.
  uint8_t codeword(int k) {
    const uint8_t b0 = src(position);
    uint8_t c = uint8_t(b0 << bit_count);
    bit_count++;
    if constexpr (kDebug)
      std::fprintf(stderr, "[SDD1_GCR_DEBUG] byte_ptr=%u byte0=%02X bit_count=%u code_len=%u codeword_partial=%02X\n",
                   position, b0, bit_count, k, c);
    if (c & 0x80) {
      const uint8_t b1 = src(src.next(position));
      // bit_count has already been stepped, so 9 - bit_count is 8 minus the bits used up before
      // this word. With four used, b0 supplies the upper four bits and b1 >> 4 the lower four.
      c = uint8_t(c | (b1 >> (9 - bit_count)));
      bit_count = uint8_t(bit_count + k);
      if constexpr (kDebug)
        std::fprintf(stderr, "[SDD1_GCR] byte0=%02X byte1=%02X bit_count=%u code_len=%u codeword=%02X ESCAPE\n", b0,
                     b1, bit_count, k, c);
    } else if constexpr (kDebug) {
      std::fprintf(stderr, "[SDD1_GCR] byte0=%02X bit_count=%u code_len=%u codeword=%02X\n", b0, bit_count, k, c);
    }
    // The count is at most 7 + 1 + 7 = 15 here, so a single step of the position is enough.
    if (bit_count >= 8) {
      position = src.next(position);
      bit_count &= 7;
    }
    return c;
  }

  // Bits generator k: the next bit of its run, and whether the run ended.
  int bits_generator(int k, bool* end) {
    // A run belongs to the code order, not to a context: contexts whose states share an order draw
    // bits from the same run in turn.
    uint8_t count = mps_count[k], lps = lps_ind[k];
    if constexpr (kDebug)
      std::fprintf(stderr, "[SDD1_BG_PRE] code_num=%u MPScount(BEFORE)=%u LPSind(BEFORE)=%u will_call_getRunCount=%u\n",
                   k, count, lps, unsigned(!count && !lps));
    if (!(count | lps)) {
      const uint8_t c = codeword(k);
      if (c & 0x80) {
        lps = 1;
        // The leading 1 and its k extra bits form the index. For k = 2, codeword 101 gives index 5
        // and a count of 1: one most-probable bit, then the least-probable one.
        count = kRunCounts.v[c >> (7 - k)];
        if constexpr (kDebug)
          std::fprintf(stderr, "[SDD1_GRC] code_num=%u codeword=%02X -> LPSind=1 MPScount=%u (table_idx=%u)\n", k, c,
                       count, unsigned(c >> (7 - k)));
      } else {
        lps = 0;
        count = uint8_t(1 << k);
        if constexpr (kDebug)
          std::fprintf(stderr, "[SDD1_GRC] code_num=%u codeword=%02X -> LPSind=0 MPScount=%u\n", k, c, count);
      }
      if constexpr (kDebug)
        std::fprintf(stderr, "[SDD1_BG_MID] code_num=%u MPScount(AFTER)=%u LPSind(AFTER)=%u\n", k, count, lps);
    }
    // The count is spent first, and at zero the pending least-probable bit comes out as 1. A
    // refill without such a bit sets a count of at least 1, so a zero here means that lps is set.
    const int bit = count == 0;
    count = uint8_t(count - !bit);
    lps = bit ? 0 : lps;
    mps_count[k] = count;
    lps_ind[k] = lps;
    *end = !(count | lps);
    if constexpr (kDebug) {
      std::fprintf(stderr, "[SDD1_BG_POST] code_num=%u MPScount=%u LPSind=%u -> bit=%u\n", k, count, lps, bit);
      std::fprintf(stderr, "[SDD1_BG] code_num=%u MPScount=%u LPSind=%u -> bit=%u endOfRun=%u\n", k, count, lps, bit,
                   unsigned(*end));
    }
    return bit;
  }

  // The generator tells whether the most-probable value held, so its bit is combined with bit 7 of
  // the context as it was before the update; a flip takes effect from the context's next bit. The
  // context changes state just when a run ends during its own turn.
  int estimate(int x) {
    const uint8_t cs = context[x];
    bool end;
    const int bit = bits_generator(kContexts.order[cs], &end);
    context[x] = end ? kContexts.next[bit][cs] : cs;
    if constexpr (kDebug)
      std::fprintf(stderr, "[SDD1_PEM] context=%u currStatus=%u code_num=%u currentMPS=%u bit=%u endOfRun=%u\n", x,
                   cs & 0x3F, kContexts.order[cs], cs >> 7, bit, unsigned(end));
    return bit ^ (cs >> 7);
  }

  int next_bit() {
    if constexpr (kPlanes == 0x00) {
      curr_bitplane ^= 1;
    } else if constexpr (kPlanes == 0x40) {
      curr_bitplane ^= 1;
      // 128 bits fill 16 output bytes, the rows of one pair of planes in an 8x8 tile, and then the
      // next pair is due. bit_number wraps at 65,536, a multiple of 128, so the rhythm survives
      // the wrap.
      if (!(bit_number & 0x7F)) curr_bitplane = (curr_bitplane + 2) & 7;
    } else if constexpr (kPlanes == 0x80) {
      curr_bitplane ^= 1;
      if (!(bit_number & 0x7F)) curr_bitplane ^= 2;
    } else {
      curr_bitplane = bit_number & 7;
    }
    const uint16_t p = prev_bits[curr_bitplane];
    // Context bit 4 is the parity of the plane. Bit n of the history lies n + 1 bits back in the
    // same plane, so in planar tiles bit 0 is the pixel to the left and bits 6, 7 and 8 are those
    // above right, above and above left.
    int x = (curr_bitplane & 1) << 4;
    if constexpr (kCtx == 0x00) x |= ((p & 0x1C0) >> 5) | (p & 1);
    else if constexpr (kCtx == 0x10) x |= ((p & 0x180) >> 5) | (p & 1);
    else if constexpr (kCtx == 0x20) x |= ((p & 0xC0) >> 5) | (p & 1);
    else x |= ((p & 0x180) >> 5) | (p & 3);
    const int bit = estimate(x);
    prev_bits[curr_bitplane] = uint16_t((p << 1) | bit);
    if constexpr (kDebug)
      std::fprintf(stderr,
                   "[SDD1_CM] bitplane_type=%02X contextBitsInfo=%02X bit_number=%u currBitplane=%u currContext=%u -> "
                   "bit=%u\n",
                   kPlanes, kCtx, bit_number, curr_bitplane, x, bit);
    bit_number++;
    return bit;
  }

  // Writes length bytes (0 = 65,536); returns the position after the input
  // consumed.
  uint32_t run(uint8_t* out, uint32_t length) {
    const uint32_t n = length ? length : 65536;
    if constexpr (kPlanes == 0xC0) {
      for (uint32_t j = 0; j < n; j++) {
        unsigned v = 0;
        // Here the planes run from 0 to 7 within each byte, so bits are placed from the lowest up;
        // the paired types below place theirs from the highest down.
        for (int i = 0; i < 8; i++) v |= unsigned(next_bit()) << i;
        out[j] = uint8_t(v);
      }
    } else {
      for (uint32_t j = 0; j < n; j += 2) {
        unsigned a = 0, b = 0;
        for (int i = 7; i >= 0; i--) {
          a |= unsigned(next_bit()) << i;
          b |= unsigned(next_bit()) << i;
        }
        out[j] = uint8_t(a);
        // With an odd length the second byte is still decoded and its input consumed, which the
        // returned position reflects.
        if (j + 1 < n) out[j + 1] = uint8_t(b);
      }
    }
    return bit_count ? src.next(position) : position;
  }
};

// The fast decoder: the same model with the bit stream in a 64-bit window,
// each bits generator as one counter (remaining most-probable bits times two,
// plus one when the run ends with a least-probable bit) and the contexts'
// most-probable bits in one mask, so that a bit inside a run costs a shift
// and a decrement.

// Per code order k and the next eight input bits: the generator counter of
// the new run in bits 0-8 and the codeword length in bits 12-15.
struct RefillTable {
  uint16_t v[8][256];
  constexpr RefillTable() : v() {
    // For k = 2, input 101xxxxx gives $3003: length 3 and counter 3, one most-probable bit and the
    // closing one. A leading 0 gives $1008: length 1 and four most-probable bits. The largest
    // counter, 256 at k = 7, still fits in nine bits.
    for (int k = 0; k < 8; k++)
      for (int w = 0; w < 256; w++)
        v[k][w] = (w & 0x80) ? uint16_t((1 + k) << 12 | (kRunCounts.v[w >> (7 - k)] << 1) | 1)
                             : uint16_t(1 << 12 | (2 << k));
  }
};
constexpr RefillTable kRefill;

// Per state and outcome (0 inside a run, 1 a run of most-probable bits
// ended, 2 a least-probable bit ended it): the context's new state and code
// order as the fast decoder keeps them, bit 15 when its most-probable bit
// flips.
struct TransitionTable {
  uint16_t v[33][3];
  constexpr TransitionTable() : v() {
    auto entry = [](int s) { return uint16_t(kEvolution[s][0] << 8 | s); };
    for (int s = 0; s < 33; s++) {
      v[s][0] = entry(s);
      v[s][1] = entry(kEvolution[s][1]);
      // States stay below 64 and code orders below 8, so an entry reaches no higher than bit 10
      // and bit 15 is free to carry the flip.
      v[s][2] = uint16_t(entry(kEvolution[s][2]) | (s < 2 ? 0x8000 : 0));
    }
  }
};
constexpr TransitionTable kTransition;

template <class Source, int kPlanes, int kCtx>
struct FastDecoder {
  Source src;
  uint32_t start;
  uint32_t fetch;
  uint64_t window = 0;  // unread bits, the next one in bit 63
  int avail = 0;
  uint32_t consumed = 0;  // bits consumed since the stream start
  uint16_t gen[8] = {};
  // All zero is state 0 with code order 0, which agrees with the first row of kEvolution, so the
  // contexts need no set-up.
  uint16_t ctx[32] = {};
  uint32_t mps = 0;
  uint32_t prev[8] = {};

  FastDecoder(Source s, uint32_t at) : src(s), start(at), fetch(at) {
    fill();
    consume(4);  // the header's upper four bits
  }

  void fill() {
    // Leaves at least 57 bits in the window, more than the eight that the longest codeword needs.
    // Because this reads ahead of the decoding, fetch cannot serve as the end position; run
    // derives that from consumed.
    while (avail <= 56) {
      window |= uint64_t(src(fetch)) << (56 - avail);
      fetch = src.next(fetch);
      avail += 8;
    }
  }
  void consume(int n) {
    window <<= n;
    avail -= n;
    consumed += uint32_t(n);
  }

  static int context_of(uint32_t p) {
    if constexpr (kCtx == 0x00) return int(((p & 0x1C0) >> 5) | (p & 1));
    else if constexpr (kCtx == 0x10) return int(((p & 0x180) >> 5) | (p & 1));
    else if constexpr (kCtx == 0x20) return int(((p & 0xC0) >> 5) | (p & 1));
    else return int(((p & 0x180) >> 5) | (p & 3));
  }

  // The end of a run, or a new one: refill the generator from the next
  // codeword when it is empty, and move the context on when the run ends.
  [[gnu::noinline]] int run_edge(int x, unsigned cs, int k, unsigned g) {
    // Read before the flip further down, because the bit being returned still belongs to the old
    // most-probable value.
    const int m = int((mps >> x) & 1);
    if (!g) {
      fill();
      const uint16_t e = kRefill.v[k][window >> 56];
      consume(e >> 12);
      g = e & 0x1FF;
      // Above 2 the new run goes on after this bit. A counter of 2 is a last most-probable bit and
      // 1 a closing least-probable bit; both can come straight from a refill, as codeword 0 at k =
      // 0 gives 2, and then the run ends on its first bit.
      if (g > 2) {
        gen[k] = uint16_t(g - 2);
        return m;
      }
    }
    // Zero marks the generator as empty, so the next context that uses this code order fetches a
    // codeword.
    gen[k] = 0;
    const unsigned lps = g == 1;
    const uint16_t t = kTransition.v[cs & 0x3F][1 + lps];
    ctx[x] = uint16_t(t & 0x7FF);
    if (t & 0x8000) mps ^= 1u << x;
    return m ^ int(lps);
  }

  // Per context: the state in bits 0-5 and the state's code order in bits
  // 8-10, so that one load gives the generator. Inside a run a bit is the
  // context's most-probable one.
  int bit(int x) {
    const unsigned cs = ctx[x];
    const int k = int(cs >> 8);
    const unsigned g = gen[k];
    // Taking 2 from a counter above 2 leaves at least 1, so a run in progress is never mistaken
    // for an empty generator.
    if (g > 2) [[likely]] {
      gen[k] = uint16_t(g - 2);
      return int((mps >> x) & 1);
    }
    return run_edge(x, cs, k, g);
  }

  int plane_bit(int plane) {
    const uint32_t p = prev[plane];
    const int b = bit(((plane & 1) << 4) | context_of(p));
    prev[plane] = (p << 1) | uint32_t(b);
    return b;
  }

  uint32_t run(uint8_t* out, uint32_t length) {
    const uint32_t n = length ? length : 65536;
    if constexpr (kPlanes == 0xC0) {
      for (uint32_t j = 0; j < n; j++) {
        unsigned v = 0;
#pragma GCC unroll 8
        for (int i = 0; i < 8; i++) v |= unsigned(plane_bit(i)) << i;
        out[j] = uint8_t(v);
      }
    } else {
      // Two bitplanes alternate; every 128 bits (16 bytes) the pair moves on.
      for (uint32_t block = 0; block * 16 < n; block++) {
        // First plane of the pair for this block: type $40 goes through 0, 2, 4, 6 and back to 0,
        // type $80 alternates between 0 and 2, and type $00 stays at 0.
        int base = 0;
        if constexpr (kPlanes == 0x40) base = int((block * 2) & 7);
        else if constexpr (kPlanes == 0x80) base = int((block & 1) * 2);
        // The pair's histories live in locals during the block and must be written back after it,
        // since a later block of the same pair takes its contexts from them.
        uint32_t pa = prev[base], pb = prev[base + 1];
        const uint32_t end = block * 16 + 16 < n ? block * 16 + 16 : n;
        for (uint32_t j = block * 16; j < end; j += 2) {
          unsigned a = 0, b = 0;
          for (int i = 0; i < 8; i++) {
            const int ba = bit(context_of(pa));
            pa = (pa << 1) | uint32_t(ba);
            a = (a << 1) | unsigned(ba);
            const int bb = bit(16 | context_of(pb));
            pb = (pb << 1) | uint32_t(bb);
            b = (b << 1) | unsigned(bb);
          }
          out[j] = uint8_t(a);
          if (j + 1 < n) out[j + 1] = uint8_t(b);
        }
        prev[base] = pa;
        prev[base + 1] = pb;
      }
    }
    // Rounded up to whole bytes to match the serial decoder, which counts a partly used byte as
    // consumed: 12 bits give 2 bytes.
    return src.advance(start, (consumed + 7) / 8);
  }
};

// The bit-serial decoder without and with its traces, as a decoder template
// of the same shape as the fast one.
template <class Source, int kPlanes, int kCtx>
using SerialDecoder = Decoder<Source, false, kPlanes, kCtx>;
template <class Source, int kPlanes, int kCtx>
using TracedDecoder = Decoder<Source, true, kPlanes, kCtx>;

template <template <class, int, int> class D, class Source, int kPlanes>
uint32_t decode_planes(Source src, uint32_t start, int ctx, uint8_t* out, uint32_t length) {
  // Turns the header's fields into template arguments once per stream, so that the per-bit code
  // holds no tests of them.
  switch (ctx) {
    case 0x00: return D<Source, kPlanes, 0x00>(src, start).run(out, length);
    case 0x10: return D<Source, kPlanes, 0x10>(src, start).run(out, length);
    case 0x20: return D<Source, kPlanes, 0x20>(src, start).run(out, length);
    default: return D<Source, kPlanes, 0x30>(src, start).run(out, length);
  }
}

template <template <class, int, int> class D, class Source>
uint32_t decode_header(Source src, uint32_t start, uint8_t* out, uint32_t length) {
  // The low four bits of this byte are already stream data, which is why the decoders get the
  // header's own position and skip four bits themselves.
  const uint8_t header = src(start);
  const int ctx = header & 0x30;
  switch (header & 0xC0) {
    case 0x00: return decode_planes<D, Source, 0x00>(src, start, ctx, out, length);
    case 0x40: return decode_planes<D, Source, 0x40>(src, start, ctx, out, length);
    case 0x80: return decode_planes<D, Source, 0x80>(src, start, ctx, out, length);
    default: return decode_planes<D, Source, 0xC0>(src, start, ctx, out, length);
  }
}

void print_first16(const uint8_t* p, uint32_t n) {
  for (uint32_t i = 0; i < n && i < 16; i++) std::fprintf(stderr, "%02X ", p[i]);
  std::fprintf(stderr, "\n");
}

void release(uint8_t*& buffer, uint32_t& size) {
  std::free(buffer);
  buffer = nullptr;
  size = 0;
}

// Decodes n bytes of the ROM stream at address into a new zeroed buffer.
uint8_t* decode_new(const Sdd1* s, uint32_t address, uint32_t n, uint32_t* end_position) {
  // Callers pass 1 to 65,536, as the decoder takes a length of 0 for 65,536. They own the returned
  // buffer, and a null result means that the allocation failed.
  uint8_t* b = static_cast<uint8_t*>(std::calloc(n ? n : 1, 1));
  if (!b) return nullptr;
  const uint32_t end = sdd1_decompress_stream(s, address, b, n);
  if (end_position) *end_position = end;
  return b;
}

void disarm(Sdd1* s, int ch) {
  // Ends the transfer and takes back its enable bit, so decomp_enable has to be written again
  // before sdd1_dma_init will arm the channel. The buffer stays attached until the channel is
  // armed anew, reset, loaded or destroyed.
  s->dma_channel[ch].armed = 0;
  s->decomp_enable = uint8_t(s->decomp_enable & ~(1u << ch));
}

}  // namespace

// The bit-serial decoder prints its per-bit traces when debugging is on.
template <class Source>
uint32_t decode(Source src, uint32_t start, uint8_t* out, uint32_t length) {
  if (env_debug()) return decode_header<TracedDecoder>(src, start, out, length);
  return decode_header<FastDecoder>(src, start, out, length);
}

// Uses the bit-serial decoder whatever the debug switch says, which gives a result to compare the
// fast decoder with.
uint32_t sdd1_decompress_reference(uint8_t* out, const uint8_t* in, uint32_t in_size, uint32_t length) {
  if (!out || !in) return 0;
  return decode_header<SerialDecoder>(BufferSource{in, in_size}, 0, out, length);
}

uint32_t sdd1_decompress(uint8_t* out, const uint8_t* in, uint32_t in_size, uint32_t length) {
  if (!out || !in) return 0;
  // Decoding starts at position 0, so the end position is also the number of input bytes used,
  // header included.
  const uint32_t end = decode(BufferSource{in, in_size}, 0, out, length);
  if (env_debug() && s_test_lines < 10) {
    s_test_lines++;
    std::fprintf(stderr, "[SDD1_DECOMP_TEST] len=%d first16: ", int(length));
    print_first16(out, length ? length : 65536);
  }
  return end;
}

uint32_t sdd1_decompress_stream(const Sdd1* s, uint32_t address24, uint8_t* out, uint32_t length) {
  return decode(RomSource{s}, address24 & 0xFFFFFF, out, length);
}

uint32_t sdd1_decompress_to_buf(Sdd1* s, uint32_t address24, uint32_t limit, uint8_t* out, uint32_t length) {
  // A length of 0 yields nothing here, unlike in sdd1_decompress_stream, where it stands for
  // 65,536.
  if (!s || !out || !s->rom || !limit || !length) return 0;
  uint32_t n = length < limit ? length : limit;
  if (n > 65535) n = 65535;
  sdd1_decompress_stream(s, address24, out, n);
  return n;
}

uint32_t sdd1_test_decompress(Sdd1* s, uint32_t address24, uint32_t limit, uint8_t* out, uint32_t length) {
  if (!s || !out || !s->rom || !limit || !length) return 0;
  if (sdd1_mmc_offset(s, address24) < 0) return 0;
  uint32_t n = length < limit ? length : limit;
  if (n > 65535) n = 65535;
  // Each output bit takes at most one codeword of up to eight bits.
  const uint32_t copy = 8 * n + 16;
  uint8_t* scratch = static_cast<uint8_t*>(std::malloc(copy));
  if (!scratch) return 0;
  const RomSource rom{s};
  // Flattens the banked ROM into a linear copy, so the same stream is decoded through BufferSource
  // instead of RomSource. Just the start address was checked against the ROM; later bytes outside
  // it are copied as 0.
  for (uint32_t i = 0; i < copy; i++) scratch[i] = rom((address24 + i) & 0xFFFFFF);
  decode(BufferSource{scratch, copy}, 0, out, n);
  std::free(scratch);
  return n;
}

Sdd1* sdd1_create(uint8_t* rom, uint32_t rom_size, uint8_t*, uint32_t) {
  Sdd1* s = static_cast<Sdd1*>(std::calloc(1, sizeof(Sdd1)));
  if (!s) return nullptr;
  // The ROM is borrowed: sdd1_destroy does not free it, so it has to outlive the chip. The bank
  // registers are all 0 until sdd1_reset numbers them 0 to 3.
  s->rom = rom;
  s->rom_size = rom ? rom_size : 0;
  return s;
}

void sdd1_reset(Sdd1* s) {
  if (!s) return;
  s->dma_enable = s->decomp_enable = 0;
  for (int i = 0; i < 4; i++) s->bank[i] = uint8_t(i);
  for (int i = 0; i < 8; i++) {
    // The buffers have to go before the memset, which would wipe the pointers to them.
    release(s->dma_channel[i].buffer, s->dma_channel[i].buffer_size);
    release(s->read_channel[i].buffer, s->read_channel[i].buffer_size);
    std::memset(&s->dma_channel[i], 0, sizeof s->dma_channel[i]);
    std::memset(&s->read_channel[i], 0, sizeof s->read_channel[i]);
  }
}

void sdd1_destroy(Sdd1* s) {
  if (!s) return;
  for (int i = 0; i < 8; i++) {
    std::free(s->dma_channel[i].buffer);
    std::free(s->read_channel[i].buffer);
  }
  std::free(s);
}

// There is nothing to catch up on: the chip does its work inside the register, DMA and read calls
// and keeps no clock.
void sdd1_sync() {}

namespace {

// The chip's saved block: the registers, each DMA channel, where each
// transfer stands, and each S-CPU read channel with where its stream
// stands. The buffers themselves are not kept: a load decodes them again
// from their sources.
template <class C, class S>
constexpr void state_layout(C& c, S& s) {
  // The order of these calls is the saved format. Swapping two fields of equal width would still
  // pass the size check below but would misread existing saves.
  c(s.dma_enable);
  c(s.decomp_enable);
  c.each(s.bank);
  for (auto& d : s.dma_channel) {
    c(d.armed);
    c(d.source);
    c(d.position);
    c(d.remaining);
    c(d.decoded);
  }
  for (auto& d : s.dma_channel) {
    c(d.buffer_size);
    c(d.read_pos);
  }
  for (auto& r : s.read_channel) {
    c(r.source);
    c(r.size);
    c(r.active);
    c(r.buffer_size);
    c(r.read_pos);
  }
}
// Adding, dropping or resizing a saved field changes the total and stops the build at the
// static_assert.
constexpr size_t kStateBytes = 302;
static_assert(section_size([](auto& c) {
                Sdd1 s{};
                state_layout(c, s);
              }) == kStateBytes);

// No stream is longer than one transfer or read channel can take.
constexpr uint32_t kMaxStream = 65536;

// A loaded channel's buffer: its buffer_size bytes of the stream at its
// source decoded again, read up to its read_pos (false, and no buffer, when
// there is none to decode or it cannot be).
template <class Channel>
bool decode_again(const Sdd1* s, Channel& c) {
  // Both values are taken out first because the fields are zeroed below, which leaves the channel
  // consistently empty on each early return. The pointer is not part of the saved block, so the
  // one freed here is from before the load.
  const uint32_t size = c.buffer_size, pos = c.read_pos;
  std::free(c.buffer);
  c.buffer = nullptr;
  c.buffer_size = c.read_pos = 0;
  // The size comes from the loaded state, so it is bounded before it is used for an allocation.
  if (!size || size > kMaxStream) return false;
  c.buffer = decode_new(s, c.source, size, nullptr);
  if (!c.buffer) return false;
  c.buffer_size = size;
  c.read_pos = pos < size ? pos : size;
  return true;
}

}  // namespace

void sdd1_saveload(Sdd1* s, SaveLoadInfo* info) {
  if (!s || !info) return;
  const bool loading = info->peek != nullptr;
  // The registers have to be loaded before any stream is decoded again, since decoding reads the
  // ROM through the restored banks.
  saveload_section<kStateBytes>(info, *s, [](auto& c, Sdd1& v) { state_layout(c, v); });
  if (!loading) return;
  for (Sdd1DmaChannel& c : s->dma_channel) {
    // A size of 0 makes decode_again drop the old buffer and decode nothing. An armed channel that
    // had not started yet is then decoded at its first byte, as usual.
    if (!(c.armed && c.decoded)) c.buffer_size = 0;
    if (!decode_again(s, c)) c.decoded = 0;
  }
  for (Sdd1ReadChannel& c : s->read_channel) {
    if (!c.active) c.buffer_size = 0;
    decode_again(s, c);
  }
}

uint8_t sdd1_read(Sdd1* s, uint16_t address) {
  if (!s || (address & 8)) return 0;
  switch (address & 0xF) {
    case 0: return s->dma_enable;
    case 1: return s->decomp_enable;
    case 4:
    case 5:
    case 6:
    case 7: return s->bank[(address & 0xF) - 4];
    default: return 0;
  }
}

void sdd1_banks(const Sdd1* s, uint8_t out[4]) {
  // 255 stands for no chip; sdd1_write cannot store it, because it masks the banks with $8F.
  for (int i = 0; i < 4; i++) out[i] = s ? s->bank[i] : 255;
}

void sdd1_write(Sdd1* s, uint16_t address, uint8_t value) {
  if (!s || (address & 8)) return;
  const int reg = address & 0xF;
  if ((reg == 0 || reg == 1) && env_debug() && s_write_lines < 30) {
    s_write_lines++;
    std::fprintf(stderr, "[SDD1_WRITE] $480%d=$%02X (raw=$%04X)\n", reg, value, address);
  }
  switch (reg) {
    case 0: s->dma_enable = value; break;
    case 1:
      s->decomp_enable = value;
      for (int n = 0; n < 8; n++) {
        Sdd1ReadChannel& c = s->read_channel[n];
        // A channel needs its bit in both registers, and this is evaluated on writes to register
        // 1, so dma_enable should be set first. With dma_enable = $03 and a value of $02, channel
        // 1 becomes active and the others lose any buffer they held.
        if ((s->dma_enable & value) & (1u << n)) {
          c.active = 1;
        } else if (c.active) {
          c.active = 0;
          release(c.buffer, c.buffer_size);
          c.read_pos = 0;
        }
      }
      break;
    case 4:
    case 5:
    case 6:
    // Bits 0-3 choose the megabyte and bit 7 the mirroring in sdd1_lorom_window_offset; the rest
    // read back as 0.
    case 7: s->bank[reg - 4] = value & 0x8F; break;
    default: break;
  }
}

int32_t sdd1_lorom_window_offset(Sdd1* s, uint8_t bank, uint16_t address) {
  if (!s || !s->rom || !(address & 0x8000) || (bank & 0x40)) return -1;
  uint32_t c = bank & 0x7F;
  // Bit 7 of bank[1] (banks $20-$3F) or bank[3] (banks $A0-$BF) makes the window repeat the 32
  // banks below it. $25:8010 normally gives offset $128010, but $028010 with the bit set.
  if ((bank & 0x20) && (s->bank[bank < 0x80 ? 1 : 3] & 0x80)) c = bank & 0x1F;
  const uint32_t off = (c << 15) | (address & 0x7FFF);
  return off < s->rom_size ? int32_t(off) : -1;
}

int32_t sdd1_mmc_offset(Sdd1* s, uint32_t a24) {
  if (!s || !s->rom) return -1;
  const uint32_t off = mmc_offset(s, a24);
  if (env_mmc_map()) {
    const uint32_t page = a24 & 0xFFF000;
    if (page == 0xC2D000 || page == 0xCA6000 || page == 0xC20000)
      std::fprintf(stderr, "[MMC_MAP] addr24=%06X off=%06X p4=%02X p5=%02X p6=%02X p7=%02X\n", a24, off, s->bank[0],
                   s->bank[1], s->bank[2], s->bank[3]);
  }
  return off < s->rom_size ? int32_t(off) : -1;
}

uint8_t sdd1_mmc_read(Sdd1* s, uint32_t a24) {
  if (!s || !s->rom) return 0;
  const uint32_t off = mmc_offset(s, a24);
  const uint8_t v = off < s->rom_size ? s->rom[off] : 0;
  if (env_debug() && s_mmc_lines < 50) {
    s_mmc_lines++;
    std::fprintf(stderr,
                 "[SDD1_MMC_READ] addr24=%06X -> linear_off=%06X rom_size=%u byte=%02X (r4804=%02X r4805=%02X "
                 "r4806=%02X r4807=%02X)\n",
                 a24, off, s->rom_size, off < s->rom_size ? v : 0xFF, s->bank[0], s->bank[1], s->bank[2], s->bank[3]);
  }
  return v;
}

void sdd1_dma_channel_write(Sdd1* s, uint16_t address, uint8_t value) {
  if (!s || address < 0x4300 || address > 0x437F) return;
  // Keeps a copy of the channel's source and size for sdd1_cpu_read. Address bits 4-6 are the
  // channel and the low four bits the register, so $4335 is the low size byte of channel 3.
  Sdd1ReadChannel& c = s->read_channel[(address >> 4) & 7];
  const int reg = address & 0xF;
  if (reg < 2 || reg > 6) return;
  if (env_debug() && s_ch_write_lines < 30) {
    s_ch_write_lines++;
    std::fprintf(stderr, "[SDD1_CH_WRITE] ch%d $%04X=$%02X\n", (address >> 4) & 7, address, value);
  }
  switch (reg) {
    case 2: c.source = (c.source & 0xFFFF00) | value; break;
    case 3: c.source = (c.source & 0xFF00FF) | (uint32_t(value) << 8); break;
    case 4: c.source = (c.source & 0x00FFFF) | (uint32_t(value) << 16); break;
    case 5: c.size = uint16_t((c.size & 0xFF00) | value); break;
    default: c.size = uint16_t((c.size & 0x00FF) | (value << 8)); break;
  }
}

void sdd1_dma_init(Sdd1* s, int ch, uint32_t source24, uint32_t size) {
  if (!s || ch < 0 || ch > 7 || !s->rom) return;
  // Without both enable bits the channel is left as it was, and the transfer is not set up for
  // decompression.
  if (!((s->dma_enable & s->decomp_enable) & (1u << ch))) return;
  Sdd1DmaChannel& c = s->dma_channel[ch];
  release(c.buffer, c.buffer_size);
  c.read_pos = 0;
  c.armed = 1;
  c.source = c.position = source24 & 0xFFFFFF;
  c.decoded = 0;
  c.remaining = size ? size : 65536;
}

bool sdd1_dma_active(Sdd1* s, int ch) {
  return s && ch >= 0 && ch < 8 && s->dma_channel[ch].armed && s->dma_channel[ch].remaining > 0;
}

uint32_t sdd1_dma_src_addr(Sdd1* s, int ch) { return (s && ch >= 0 && ch < 8) ? s->dma_channel[ch].source : 0; }

uint8_t sdd1_dma_get_byte(Sdd1* s, int ch) {
  if (!sdd1_dma_active(s, ch)) return 0;
  Sdd1DmaChannel& c = s->dma_channel[ch];
  if (!c.decoded) {
    // One decode covers at most 65,536 bytes; should the transfer be longer, its remaining bytes
    // come out as 0.
    const uint32_t n = c.remaining < 65536 ? c.remaining : 65536;
    uint32_t end = c.position;
    uint8_t* b = decode_new(s, c.position, n, &end);
    if (!b) {
      // Disarming makes sdd1_dma_active report false, so a failed allocation is not tried again
      // for each byte.
      disarm(s, ch);
      return 0;
    }
    std::free(c.buffer);
    c.buffer = b;
    c.buffer_size = n;
    c.read_pos = 0;
    c.decoded = 1;
    if (env_debug() && s_decomp_lines < 10) {
      s_decomp_lines++;
      std::fprintf(stderr, "[SDD1_DECOMP] ch%d src=%06X size=%u decomp=%u first16: ", ch, c.position, c.remaining, n);
      print_first16(b, n);
    }
    c.position = end;
  }
  const uint8_t v = c.read_pos < c.buffer_size ? c.buffer[c.read_pos++] : 0;
  if (--c.remaining == 0) disarm(s, ch);
  return v;
}

bool sdd1_cpu_read(Sdd1* s, uint32_t a24, uint8_t* out) {
  if (!s) return false;
  const uint8_t e = s->dma_enable & s->decomp_enable;
  if (!e) return false;
  if (env_debug() && s_cpu_read_lines < 20) {
    s_cpu_read_lines++;
    std::fprintf(stderr, "[SDD1_CPU_READ] addr=%06X en=$%02X r4800=$%02X r4801=$%02X\n", a24, e, s->dma_enable,
                 s->decomp_enable);
  }
  for (int n = 0; n < 8; n++) {
    Sdd1ReadChannel& c = s->read_channel[n];
    // The whole stream is read through one fixed address, so the read must hit the channel's
    // source exactly. Of several matching channels the lowest wins.
    if (!(e & (1u << n)) || c.source != a24) continue;
    if (!c.buffer) {
      const uint32_t size = c.size ? c.size : 65536;
      c.buffer = decode_new(s, a24, size, nullptr);
      if (!c.buffer) return false;
      c.buffer_size = size;
      c.read_pos = 0;
      if (env_debug() && s_cpu_decomp_lines < 10) {
        s_cpu_decomp_lines++;
        std::fprintf(stderr, "[SDD1_CPU_DECOMP] ch%d addr=%06X size=%u first16: ", n, a24, size);
        print_first16(c.buffer, size);
      }
    }
    if (c.read_pos < c.buffer_size) {
      *out = c.buffer[c.read_pos++];
      // The byte is already in *out, so the buffer can go. With the enable bit cleared, later
      // reads of this address are no longer answered by this channel.
      if (c.read_pos >= c.buffer_size) {
        release(c.buffer, c.buffer_size);
        c.read_pos = 0;
        s->decomp_enable = uint8_t(s->decomp_enable & ~(1u << n));
        c.active = 0;
      }
    }
    return true;
  }
  return false;
}
