// The DSP-1 without its firmware: the command protocol of the data register
// and the fixed-point arithmetic of the commands games use.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "snes/chips/dsp1.h"

namespace {

// in and out count 16-bit words. The data register carries them as bytes, low byte first, so the
// seven inputs of command 0x02 take 14 writes.
struct Shape {
  uint8_t command, in, out;
  uint32_t busy;  // 0: computed from the inputs
};

// No entry may exceed 7 inputs or 4 outputs, because dsp1_hle_execute_state works in buffers of
// those sizes. A command byte without an entry here makes dsp1_hle_write call stop.
constexpr Shape kShapes[] = {
    {0x00, 2, 1, 4},  {0x20, 2, 1, 4},  {0x02, 7, 4, 0},  {0x04, 2, 2, 4},  {0x06, 3, 3, 0},  {0x08, 3, 2, 6},
    {0x0A, 1, 4, 130}, {0x0C, 3, 2, 4}, {0x10, 2, 2, 40}, {0x18, 4, 1, 6}, {0x28, 3, 1, 65}, {0x80, 0, 0, 0},
};

const Shape* shape_of(uint8_t c) {
  for (const Shape& s : kShapes)
    if (s.command == c) return &s;
  return nullptr;
}

// Q15 product, rounded down by the arithmetic shift: -1 times 1 gives -1, not 0. The one product
// out of range, -32768 by -32768, wraps back to -32768.
inline int16_t mul15(int32_t a, int32_t b) { return int16_t((a * b) >> 15); }
// -32768 has no positive counterpart in 16 bits and stays -32768.
inline int16_t neg16(int16_t v) { return int16_t(-int32_t(v)); }

// Q15 sine at a multiple of 1/256 turn: q[i] = sin(i * 256 * pi / 32768).
struct SineTable {
  int32_t q[256];
  // True where the sine reached the top of the range and was clamped to 32767, as at i = 64, a
  // quarter turn.
  bool sat[256];
  SineTable() {
    for (int i = 0; i < 256; i++) {
      const double x = std::sin(double(i * 256) * M_PI / 32768.0) * 32768.0;
      sat[i] = x >= 32767.0;
      q[i] = x >= 32767.0 ? 32767 : x <= -32768.0 ? -32768 : int32_t(x);
    }
  }
};
// The table is built at the first call and shared from then on.
const SineTable& sine_table() {
  static const SineTable t;
  return t;
}

// c and e stand for the value c * 2^e; k is the left shift that norm took to reach them.
struct Normed {
  int16_t c;
  int16_t e;
  int k;
};

// Counts the redundant sign bits. The XOR folds negative values onto positive ones, then the top
// set bit is moved to bit 14: 0x1000 has bit 12 set and gives 2. Both 0 and -1 have no such bit
// and give 15.
int norm_shift(int16_t v) {
  const int t = (v ^ (v >> 15)) & 0x7FFF;
  if (t == 0) return 15;
  return 14 - (31 - __builtin_clz(unsigned(t)));
}

// The exponent falls by the shift, so c * 2^e keeps its value. The shift is done on the unsigned
// form so that a negative mantissa is not shifted directly.
Normed norm(int16_t v, int e) {
  const int k = norm_shift(v);
  return {int16_t(uint16_t(v) << k), int16_t(e - k), k};
}

// Takes a raw product of two Q15 mantissas. The low 15 bits are dropped before normalizing, so a
// large shift fills with zeros, not with the lost bits.
Normed norm_p(int32_t p, int e) { return norm(int16_t(p >> 15), e); }

// Turns c * 2^e back into a plain 16-bit number. A positive exponent saturates whatever the size
// of c, which relies on c being normalized; 0x4000 with e = -3 gives 0x0800. Shifts beyond 15 give
// 0, even for negative c.
int16_t trunc_ce(int16_t c, int e) {
  if (e > 0) return c > 0 ? 32767 : c < 0 ? -32767 : 0;
  if (e == 0) return c;
  return -e <= 15 ? int16_t(c >> -e) : 0;
}

// Normalizes a value wider than 16 bits; k is the shift taken (1..30).
int16_t norm32(int32_t v, int* k_out) {
  const uint32_t a = uint32_t(v ^ (v >> 31));
  int k = 30;
  // The scan runs from bit 28 down to bit 0, and 0 and -1 fall through with 30. Bit 29 is not
  // examined, so projection handles a value that reaches it before calling here.
  for (int s = 1; s <= 29; s++)
    if ((a >> (29 - s)) & 1) {
      k = s;
      break;
    }
  uint32_t c = (uint32_t(v) << k) >> 15;
  // At a shift of 4, c is v >> 11 and the subtracted term is exactly its low four bits, so the
  // mantissa becomes a multiple of 16.
  if (k == 4) c -= (uint32_t(v) & 0x7FFF) >> 11;
  *k_out = k;
  return int16_t(c);
}

// Floor of the square root. A double holds 53 bits, so the estimate may miss for large n; the two
// loops move it to the exact floor.
uint32_t isqrt64(uint64_t n) {
  uint64_t r = uint64_t(std::sqrt(double(n)));
  while (r * r > n) r--;
  while ((r + 1) * (r + 1) <= n) r++;
  return uint32_t(r);
}

// Length of a three-word vector. The sum of squares is normalized, its root interpolated between
// two of a row of evenly spaced points, and the shift undone. Each step truncates: (300, 400, 0)
// sums to 250000, k is 12, w is 31250, j is 61, and 31998 >> 6 gives 499.
bool distance(const int16_t* in, int16_t* out) {
  const int32_t s = int32_t(uint32_t(int32_t(in[0]) * in[0] + int32_t(in[1]) * in[1]) + uint32_t(int32_t(in[2]) * in[2]));
  if (s == 0) {
    out[0] = 0;
    return true;
  }
  const uint32_t a = uint32_t(s ^ (s >> 31));
  int k = -1;
  if ((a >> 29) & 1) k = 0;
  else
    for (int t = 1; t <= 29; t++)
      if ((a >> (29 - t)) & 1) {
        k = t;
        break;
      }
  if (k < 0) return false;
  int32_t w = int32_t((uint32_t(s) << k) >> 15);
  if (k == 4) w -= int32_t((uint32_t(s) & 0x7FFF) >> 11);
  // A root halves the exponent, so the shift must be even. An odd k gives one bit back here, and k
  // >> 1 then undoes the rest after the root.
  if (k & 1) w >>= 1;
  const int32_t j = w >> 9;
  // A normalized w lies in 8192..32767, which puts j in 16..63. Anything else counts as failure
  // and stops the model.
  if (j < 16 || j > 63) return false;
  auto root = [](int32_t n) { return int32_t(isqrt64((uint64_t(n) * 0x3FFF0005ull) >> 6)); };
  const int32_t lo = root(j), hi = root(j + 1), d = hi - lo;
  // Linear interpolation between the two neighbouring roots.
  out[0] = int16_t((lo + (((w & 0x1FF) * d) >> 9)) >> (k >> 1));
  return true;
}

// Sets up the view that projection and raster use: the sines, the unit normal n, the point g and
// the plane height, all kept in st. The outputs are the clamped angle slot, the horizon line and
// the ground position.
bool parameter(Dsp1Hle* st, const int16_t* in, int16_t* out) {
  // Cleared first and set again at the very end, so a rejected command leaves projection and
  // raster refusing to run.
  st->params_valid = 0;
  const int16_t fx = in[0], fy = in[1], fz = in[2], lfe = in[3], les = in[4], aas = in[5], azs = in[6];
  // 0x3800 is 78.75 degrees. Within this range cos_azs stays well away from zero, which the
  // divisions by it below depend on.
  if (azs < -0x3800 || azs > 0x3800) return false;
  st->sin_aas = dsp1_sin(aas);
  st->cos_aas = dsp1_cos(aas);
  st->sin_azs = dsp1_sin(azs);
  st->cos_azs = dsp1_cos(azs);
  st->nx = mul15(st->sin_azs, neg16(st->sin_aas));
  st->ny = mul15(st->sin_azs, st->cos_aas);
  st->nz = mul15(st->cos_azs, 32767);
  int16_t cx = int16_t(fx + mul15(lfe, st->nx));
  int16_t cy = int16_t(fy + mul15(lfe, st->ny));
  const int16_t cz = int16_t(fz + mul15(lfe, st->nz));
  st->gx = int16_t(cx - mul15(les, st->nx));
  st->gy = int16_t(cy - mul15(les, st->ny));
  st->gz = int16_t(cz - mul15(les, st->nz));
  st->g_les = les;
  const Normed nl = norm(les, 0);
  st->c_les = nl.c;
  st->e_les = nl.e;
  const Normed nv = norm(cz, 0);
  st->vplane_c = nv.c;
  st->vplane_e = nv.e;
  int16_t c1, e1;
  dsp1_inverse(st->cos_azs, 0, &c1, &e1);
  const Normed p = norm_p(int32_t(st->vplane_c) * c1, e1 + st->vplane_e);
  const int16_t t = trunc_ce(p.c, p.e);
  // t is cz / cos_azs, the distance along n down to height zero. Moving by t times the horizontal
  // part of n puts cx and cy where that line meets the ground.
  cx = int16_t(cx + mul15(mul15(t, st->sin_azs), st->sin_aas));
  cy = int16_t(cy - mul15(mul15(t, st->sin_azs), st->cos_aas));
  st->voffset = mul15(les, st->cos_azs);
  int16_t c2, e2;
  dsp1_inverse(st->sin_azs, 0, &c2, &e2);
  const Normed n3 = norm(st->voffset, e2);
  const Normed n4 = norm_p(int32_t(c2) * n3.c, n3.e);
  // The line at which sin_azs * line + voffset becomes zero, the same sum raster inverts. For
  // sin_azs = 0 the inverse has exponent 47, so a nonzero voffset saturates the result.
  const int16_t vva = trunc_ce(neg16(n4.c), n4.e);
  out[0] = 0;
  out[1] = vva;
  out[2] = cx;
  out[3] = cy;
  dsp1_inverse(st->cos_azs, 0, &st->sec_azs_c, &st->sec_azs_e);
  st->params_valid = 1;
  return true;
}

// Maps a point to the screen: its offset from g is normalized, its depth along n is found, and the
// reciprocal of that depth scales the horizontal and vertical sums.
bool projection(Dsp1Hle* st, const int16_t* in, int16_t* out) {
  if (!st->params_valid) return false;
  const int32_t diff[3] = {int32_t(in[0]) - st->gx, int32_t(in[1]) - st->gy, int32_t(in[2]) - st->gz};
  int16_t p[3];
  int ex[3];
  for (int i = 0; i < 3; i++) {
    int k;
    p[i] = norm32(diff[i], &k);
    ex[i] = k - 1;
  }
  // r is the smallest exponent, that of the largest difference. The other two are shifted down to
  // it so that the three can be added.
  int r = ex[0];
  if (ex[1] < r) r = ex[1];
  if (ex[2] < r) r = ex[2];
  for (int i = 0; i < 3; i++) {
    int16_t h = int16_t(p[i] >> 1);
    const int d = ex[i] - r;
    if (d >= 16) h = 0;
    else if (d > 0) h = int16_t(h >> d);
    else h = mul15(h, 32767);
    p[i] = h;
  }
  const int16_t px = p[0], py = p[1], pz = p[2];
  int64_t a = int16_t(-mul15(py, st->ny) - mul15(px, st->nx) - mul15(pz, st->nz));
  const int sh = 16 - r;
  a = sh >= 0 ? int64_t(uint64_t(a) << sh) : (a >> -sh);
  const int64_t g = uint16_t(st->g_les);
  // a >> 1 would turn -1 into -1 rather than 0, so that value is taken out and adds nothing.
  const int32_t t = int32_t(a == -1 ? g : g + (a >> 1));
  int16_t ct;
  int et, k;
  if (((uint32_t(t ^ (t >> 31)) >> 29) & 1) != 0) {
    ct = int16_t(t >> 15);
    et = -15;
  } else {
    ct = norm32(t, &k);
    et = k - 15;
  }
  int16_t ci, ei;
  dsp1_inverse(ct, 0, &ci, &ei);
  const int16_t s = mul15(ci, st->c_les);
  const int16_t hsum = int16_t(mul15(px, mul15(st->cos_aas, 32767)) + mul15(py, mul15(st->sin_aas, 32767)));
  const int16_t vsum = int16_t(mul15(px, mul15(st->cos_azs, neg16(st->sin_aas))) +
                               mul15(py, mul15(st->cos_azs, st->cos_aas)) +
                               mul15(pz, mul15(neg16(st->sin_azs), 32767)));
  // Collects the exponents of the differences, of les and of the depth reciprocal. Each result
  // then subtracts its own normalizing shift.
  const int base = (16 - r) + st->e_les + et;
  const Normed nh = norm_p(int32_t(s) * hsum, 0);
  const Normed nv = norm_p(int32_t(s) * vsum, 0);
  out[0] = trunc_ce(nh.c, base - nh.k);
  out[1] = trunc_ce(nv.c, base - nv.k);
  const Normed ns = norm(s, 0);
  out[2] = trunc_ce(ns.c, et + ei + st->e_les - ns.k - 7);
  return true;
}

// Gives the four matrix words for line in[0]. The exponent 7 passed to the inverse lowers the
// result by a factor of 128. out[1] and out[3] carry one more factor, the secant that parameter
// stored.
bool raster(Dsp1Hle* st, const int16_t* in, int16_t* out) {
  if (!st->params_valid) return false;
  int16_t c, e;
  dsp1_inverse(int16_t(mul15(st->sin_azs, in[0]) + st->voffset), 7, &c, &e);
  const int32_t p = int32_t(c) * st->vplane_c;
  const Normed n1 = norm_p(p, 0);
  const int16_t t1 = trunc_ce(n1.c, e + st->vplane_e - n1.k);
  out[0] = mul15(t1, st->cos_aas);
  out[2] = mul15(t1, st->sin_aas);
  const int32_t q = int32_t(int16_t(p >> 15)) * st->sec_azs_c;
  const Normed n2 = norm_p(q, 0);
  const int16_t t2 = trunc_ce(n2.c, e + st->vplane_e + st->sec_azs_e - n2.k);
  out[1] = mul15(t2, neg16(st->sin_aas));
  out[3] = mul15(t2, st->cos_aas);
  return true;
}

// Enters phase 3, in which writes are ignored and reads return 0. With busy_cycles at 0,
// account_access does not raise rqm again. The log is a ring of 32 entries, printed oldest first.
void stop(Dsp1* d) {
  Dsp1Hle& h = d->hle;
  h.phase = 3;
  h.failed_command = h.command;
  d->r.drc = 1;
  d->r.drs = 0;
  d->r.rqm = 0;
  h.busy_cycles = 0;
  const uint64_t n = d->host_log_count < 32 ? d->host_log_count : 32;
  for (uint64_t i = d->host_log_count - n; i < d->host_log_count; i++) {
    const Dsp1HostLogEntry& e = d->host_log[i % 32];
    std::fprintf(stderr, "[dsp1-host] master=%llu %c=%02x sr=%02x phase=%u command=%02x input_byte=%u output_byte=%u\n",
                 (unsigned long long)e.master_clock, e.is_write ? 'W' : 'R', e.value, e.status, unsigned(e.phase),
                 e.command, unsigned(e.input_byte), unsigned(e.output_byte));
  }
  std::fprintf(stderr, "[dsp1] HLE stopped on unsupported or invalid command %02x; provide DSP-1 firmware to continue\n",
               h.command);
}

// Goes back to waiting for a command byte. rqm stays low for 3 cycles, which a single further
// access at the same clock is enough to use up.
void finish_results(Dsp1* d) {
  Dsp1Hle& h = d->hle;
  h.phase = 0;
  h.command = 0;
  h.input_words = h.output_words = 0;
  h.input_byte = h.output_byte = 0;
  h.stream_stop = 0;
  d->r.drc = 1;
  d->r.rqm = 0;
  h.busy_cycles = 3;
}

// Runs the current command on its inputs; false stops the model.
bool run_command(Dsp1* d) {
  Dsp1Hle& h = d->hle;
  // Kept because dsp1_hle_busy_cycles times command 0x06 by the inputs of the latest 0x02.
  if (h.command == 0x02) std::memcpy(h.last_params, h.inputs, sizeof h.inputs);
  int count = 0;
  if (!dsp1_hle_execute_state(&h, h.command, h.inputs, h.input_words, h.outputs, 4, &count)) {
    stop(d);
    return false;
  }
  if (h.output_words) {
    h.phase = 2;
    d->r.drc = 0;
    h.output_byte = 0;
    h.stream_stop = 0;
  } else {
    h.phase = 0;
    h.input_byte = h.output_byte = 0;
    d->r.drc = 1;
  }
  d->r.drs = 0;
  // The callers lower rqm again and set the busy time. On failure they must leave both alone, so
  // that the state set by stop holds.
  d->r.rqm = 1;
  return true;
}

// Six DSP cycles pass for an access at the clock of the previous one.
void account_access(Dsp1* d, uint64_t clock) {
  Dsp1Hle& h = d->hle;
  if (h.access_seen && clock == h.last_access_clock && h.busy_cycles) {
    // A wait of 40 goes 34, 28, 22, 16, 10, 4, and the seventh access ends it and raises rqm.
    if (h.busy_cycles > 6) h.busy_cycles -= 6;
    else {
      h.busy_cycles = 0;
      d->r.rqm = 1;
    }
  }
  h.last_access_clock = clock;
  h.access_seen = 1;
}

}  // namespace

// Splits the angle into a table step and a remainder and uses sin(a + b) = sin a + b cos a. 102944
// / 32768 is 3.1416, which turns lo into Q15 radians. For 0x2040: 23170 + (23170 * 201 >> 15) =
// 23312.
int16_t dsp1_sin(int16_t angle) {
  int32_t a = angle;
  bool negate = false;
  if (a < 0) {
    if (a == -32768) return 0;
    a = -a;
    negate = true;
  }
  const SineTable& t = sine_table();
  const int hi = a >> 8, lo = a & 0xFF;
  const int32_t s = t.q[hi], c = t.q[hi + 0x40];
  int32_t r = s + ((c * ((lo * 102944) >> 15)) >> 15);
  if (r > 32767) r = 32767;
  return int16_t(negate ? -r : r);
}

int16_t dsp1_cos(int16_t angle) {
  int32_t a = angle;
  if (a == -32768) return -32768;
  if (a < 0) a = -a;
  const SineTable& t = sine_table();
  const int hi = a >> 8, lo = a & 0xFF;
  const int32_t s = t.q[hi], c = t.q[hi + 0x40];
  const int32_t d = (s * ((lo * 102944) >> 15)) >> 15;
  if (t.sat[hi + 0x40]) return int16_t(32767 - d);
  int32_t r = c - d;
  // Close to half a turn the sum overshoots: 0x7FFF gives -32758 - 19 = -32777, which becomes
  // -32767.
  if (r < -32768) r = -32767;
  return int16_t(r);
}

// Reciprocal of a Q15 mantissa with exponent, returned in the same form. Zero gives the largest
// mantissa with exponent 47. Powers of two are taken out first, since +1.0 has no Q15 form: 16384
// (0.5) gives 32767 with exponent 1, about 2.
void dsp1_inverse(int16_t coefficient, int16_t exponent, int16_t* oc, int16_t* oe) {
  int32_t c = coefficient, e = exponent;
  if (c == 0) {
    *oc = 32767;
    *oe = 0x002F;
    return;
  }
  if (c == -32768 || c == -16384) {
    *oc = -16384;
    *oe = int16_t((c == -32768 ? 1 : 2) - e);
    return;
  }
  if (c == 16384) {
    *oc = 32767;
    *oe = int16_t(1 - e);
    return;
  }
  const int32_t sign = c < 0 ? -1 : 1;
  int32_t x = c < 0 ? -c : c;
  while (x < 16384) {
    x <<= 1;
    e--;
  }
  if (x == 16384) {
    *oc = sign > 0 ? 32767 : -16384;
    *oe = int16_t(sign > 0 ? 1 - e : 1 - (e - 1));
    return;
  }
  // The first guess is half the reciprocal, from the top bits of x, and two Newton steps refine
  // it. For 24576 (0.75): g = 21845, i1 = 21846, i2 = 10923, so the result is 21846 with exponent
  // 1, about 1.3334.
  uint32_t g = (0x20000000u + ((uint32_t(x) >> 1) & ~0x3Fu)) / (uint32_t(x) & ~0x7Fu);
  if (g > 32767) g = 32767;
  const int32_t gi = int32_t(g);
  const int16_t i1 = int16_t(2 * (gi + ((((x * gi) >> 15) * -gi) >> 15)));
  const int32_t i2 = i1 + ((((x * i1) >> 15) * -int32_t(i1)) >> 15);
  *oc = int16_t(2 * sign * i2);
  *oe = int16_t(1 - e);
}

bool dsp1_hle_command_shape(uint8_t command, int* input_words, int* output_words) {
  const Shape* s = shape_of(command);
  if (!s) return false;
  if (input_words) *input_words = s->in;
  if (output_words) *output_words = s->out;
  return true;
}

// Two commands take a time that depends on their inputs; the others use the table. For 0x06 the
// last_params copy must already be in place.
uint32_t dsp1_hle_busy_cycles(const Dsp1Hle* st, uint8_t command) {
  const Shape* s = shape_of(command);
  if (!s) return 0;
  if (command == 0x02) {
    const uint16_t fx = st->inputs[0], aas = st->inputs[5];
    if (fx == 2176) return 529;
    if (fx == 2048) return 483;
    if (fx == 3808) return aas == 0x8000 ? 505 : aas == 192 ? 517 : 521;
    return 503;
  }
  if (command == 0x06) {
    const uint16_t lfx = st->last_params[0], aas = st->last_params[5];
    const uint16_t x = st->inputs[0], y = st->inputs[1];
    if (lfx == 2048) return y < 2832 ? 336 : 334;
    if (lfx == 3808 && x <= 1072) return aas == 192 ? 327 : aas == 0x8000 ? 339 : 334;
    if (lfx == 3808 && x == 3680) {
      if (aas == 192) return (y & 0x80) ? 351 : 353;
      return aas == 0x8000 ? 353 : 356;
    }
    if (lfx == 3808 && x == 3808) {
      if (aas == 192) return (y == 2832 || y == 3024) ? 346 : y == 2640 ? 342 : 344;
      if (aas == 0x8000) return 321;
      return y == 3024 ? 298 : 338;
    }
    return 338;
  }
  return s->busy;
}

void dsp1_hle_state_reset(Dsp1Hle* st) {
  // Clears the first 38 bytes of the struct and leaves the rest. Changing the fields at its front
  // changes what a reset covers.
  if (st) std::memset(st, 0, 38);
}

// Runs one command without touching the register protocol. The input count must match exactly, and
// on failure outputs and output_count are left unwritten.
bool dsp1_hle_execute_state(Dsp1Hle* st, uint8_t command, const uint16_t* inputs, int input_count, uint16_t* outputs,
                            int output_capacity, int* output_count) {
  const Shape* s = shape_of(command);
  if (!s || input_count != s->in || output_capacity < s->out) return false;
  int16_t in[7] = {};
  for (int i = 0; i < s->in; i++) in[i] = int16_t(inputs[i]);
  int16_t out[4] = {};
  bool ok = true;
  switch (command) {
    case 0x00:
    case 0x20:
      out[0] = mul15(in[0], in[1]);
      if (command == 0x20) out[0] = int16_t(out[0] | 1);
      break;
    case 0x04:
      out[0] = mul15(in[1], dsp1_sin(in[0]));
      out[1] = mul15(in[1], dsp1_cos(in[0]));
      break;
    case 0x08: {
      const int64_t sum = int64_t(in[0]) * in[0] + int64_t(in[1]) * in[1] + int64_t(in[2]) * in[2];
      // The doubled sum is kept to 32 bits and returned low word first: (1, 2, 3) gives 28 and 0.
      const uint32_t v = uint32_t(uint64_t(sum) * 2);
      out[0] = int16_t(v & 0xFFFF);
      out[1] = int16_t(v >> 16);
      break;
    }
    case 0x0C: {
      const int16_t sn = dsp1_sin(in[0]), cs = dsp1_cos(in[0]);
      out[0] = int16_t(mul15(in[2], sn) + mul15(in[1], cs));
      out[1] = int16_t(mul15(in[2], cs) - mul15(in[1], sn));
      break;
    }
    case 0x10: dsp1_inverse(in[0], in[1], &out[0], &out[1]); break;
    case 0x18: {
      const int64_t sum = int64_t(in[0]) * in[0] + int64_t(in[1]) * in[1] + int64_t(in[2]) * in[2] -
                          int64_t(in[3]) * in[3];
      out[0] = int16_t(sum >> 15);
      break;
    }
    case 0x28: ok = distance(in, out); break;
    // The three commands that share the view need a state, so a null st makes them fail.
    case 0x02: ok = st && parameter(st, in, out); break;
    case 0x06: ok = st && projection(st, in, out); break;
    case 0x0A: ok = st && raster(st, in, out); break;
    default: break;  // 0x80: nothing
  }
  if (!ok) return false;
  for (int i = 0; i < s->out; i++) outputs[i] = uint16_t(out[i]);
  if (output_count) *output_count = s->out;
  return true;
}

bool dsp1_hle_execute(uint8_t command, const uint16_t* inputs, int input_count, uint16_t* outputs, int output_capacity,
                      int* output_count) {
  return dsp1_hle_execute_state(nullptr, command, inputs, input_count, outputs, output_capacity, output_count);
}

// Drives the protocol: phase 0 takes a command byte, phase 1 its inputs, phase 2 holds results. A
// low byte sets drs and leaves rqm up; the high byte completes the word and starts a wait.
void dsp1_hle_write(Dsp1* d, uint8_t value, uint64_t clock) {
  Dsp1Hle& h = d->hle;
  account_access(d, clock);
  dsp1_host_log_append(d, clock, value, true);
  switch (h.phase) {
    case 0: {
      d->command_counts[value]++;
      h.command = value;
      int in = 0, out = 0;
      if (!dsp1_hle_command_shape(value, &in, &out)) {
        stop(d);
        return;
      }
      std::memset(h.inputs, 0, sizeof h.inputs);
      h.input_byte = h.output_byte = 0;
      h.stream_stop = 0;
      h.input_words = uint8_t(in);
      h.output_words = uint8_t(out);
      if (in) {
        h.phase = 1;
        d->r.drc = 0;
        d->r.drs = 0;
      } else if (!run_command(d)) {
        return;
      }
      h.busy_cycles = 2;
      d->r.rqm = 0;
      return;
    }
    case 1: {
      const int word = h.input_byte >> 1;
      if ((h.input_byte & 1) == 0) {
        h.inputs[word] = uint16_t((h.inputs[word] & 0xFF00) | value);
        h.input_byte++;
        d->r.drs = 1;
        return;
      }
      h.inputs[word] = uint16_t((h.inputs[word] & 0x00FF) | (value << 8));
      h.input_byte++;
      d->r.drs = 0;
      if (h.input_byte >= h.input_words * 2) {
        if (!run_command(d)) return;
        h.busy_cycles = dsp1_hle_busy_cycles(&h, h.command);
      } else {
        h.busy_cycles = 2;
      }
      d->r.rqm = 0;
      return;
    }
    case 2: {
      // A write during output consumes a result byte as a read would, and tells dsp1_hle_read not
      // to compute another raster line.
      h.stream_stop = 1;
      const bool low = (h.output_byte & 1) == 0;
      h.output_byte++;
      if (low) {
        d->r.drs = 1;
        return;
      }
      d->r.drs = 0;
      if (h.output_byte >= h.output_words * 2) {
        finish_results(d);
      } else {
        h.busy_cycles = 2;
        d->r.rqm = 0;
      }
      return;
    }
    default: return;
  }
}

// Returns 0 and consumes nothing unless results are ready and rqm is up.
uint8_t dsp1_hle_read(Dsp1* d, uint64_t clock) {
  Dsp1Hle& h = d->hle;
  account_access(d, clock);
  uint8_t v = 0;
  if (d->r.rqm && h.phase == 2) {
    const uint16_t w = h.outputs[(h.output_byte >> 1) & 3];
    const bool low = (h.output_byte & 1) == 0;
    v = low ? uint8_t(w) : uint8_t(w >> 8);
    h.output_byte++;
    if (low) {
      d->r.drs = 1;
    } else {
      d->r.drs = 0;
      if (h.output_byte < h.output_words * 2) {
        d->r.rqm = 0;
        h.busy_cycles = 2;
      } else if (h.command == 0x0A && !h.stream_stop) {
        // Raster repeats by itself: after the eighth byte the line number goes up by one and the
        // next four words are computed, with a wait of 121 cycles.
        h.inputs[0]++;
        if (run_command(d)) {
          h.output_byte = 0;
          h.phase = 2;
          d->r.rqm = 0;
          h.busy_cycles = 121;
        }
      } else {
        finish_results(d);
      }
    }
  }
  dsp1_host_log_append(d, clock, v, false);
  return v;
}
