// S-DSP: BRR decoding, interpolation, envelopes, noise, pitch modulation,
// echo with its FIR filter, the mix and the output ring. Expected values are
// worked out here from the hardware rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/bytes.h"
#include "snes/audio/audio_trace.h"
#include "snes/audio/dsp.h"
#include "tests/kit/dsp_scene.h"
#include "tests/kit/temp_dir.h"

namespace {

// The S-DSP's part of a saved block, written and read as the audio unit
// does (apu_saveload), in either form.
std::vector<uint8_t> part_of(Dsp* d, bool older) {
  dsp_block_settle(d);
  std::vector<uint8_t> b(older ? kDspOlderBlockBytes : kDspBlockBytes);
  ByteCursor<ByteStore> c{{b.data()}};
  if (older)
    dsp_block_layout<true>(c, *d);
  else
    dsp_block_layout<false>(c, *d);
  return b;
}
void read_part(Dsp& d, const std::vector<uint8_t>& b, bool older) {
  ByteCursor<ByteLoad> c{{b.data()}};
  if (older)
    dsp_block_layout<true>(c, d);
  else
    dsp_block_layout<false>(c, d);
}
void load_part(Dsp* d, const std::vector<uint8_t>& b, bool older) {
  dsp_block_settle(d);
  read_part(*d, b, older);
  dsp_block_settle(d);
}
// What a check of the part says.
const char* refusal_of(const std::vector<uint8_t>& b, bool older) {
  std::unique_ptr<Dsp> t(new Dsp{});
  read_part(*t, b, older);
  return dsp_block_refusal(*t);
}

int clamp16(int v) { return std::min(32767, std::max(-32768, v)); }

struct Rig : ::testing::Test {
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
  Dsp* d = nullptr;
  void SetUp() override {
    d = dsp_init(ram.data());
    dsp_reset(d);
  }
  void TearDown() override { dsp_free(d); }
  void reg(uint8_t a, uint8_t v) { dsp_write(d, a, v); }
  void frames(int n) {
    for (int k = 0; k < n; k++) dsp_cycle(d);
  }
  // Directory at $0200, sample n starts at `start` and loops to `loop`.
  void directory(int n, uint16_t start, uint16_t loop) {
    reg(0x5D, 0x02);
    ram[0x200 + 4 * n] = uint8_t(start);
    ram[0x201 + 4 * n] = uint8_t(start >> 8);
    ram[0x202 + 4 * n] = uint8_t(loop);
    ram[0x203 + 4 * n] = uint8_t(loop >> 8);
  }
  void brr(uint16_t at, uint8_t header, const uint8_t (&bytes)[8]) {
    ram[at] = header;
    memcpy(&ram[at + 1], bytes, 8);
  }
  int16_t outL() {
    int16_t l, r;
    dsp_peek(d, dsp_available(d) - 1, &l, &r);
    return l;
  }
};

// One BRR sample by the decoder rules: nibble scaled by the shift, then the
// filter over the two previous outputs, clamped, then kept to 15 bits.
int brrSample(int nib, int shift, int filter, int o1, int o2) {
  int s = shift <= 12 ? (nib * (1 << shift)) >> 1 : (nib < 0 ? -2048 : 0);
  if (filter == 1) s += o1 + ((-o1) >> 4);
  if (filter == 2) s += 2 * o1 + ((-3 * o1) >> 5) - o2 + (o2 >> 4);
  if (filter == 3) s += 2 * o1 + ((-13 * o1) >> 6) - o2 + ((3 * o2) >> 4);
  s = clamp16(s);
  return int16_t(uint16_t(s * 2)) >> 1;
}

TEST_F(Rig, ResetState) {
  EXPECT_EQ(d->regs[0x7C], 0xFF);
  EXPECT_EQ(d->mute, 1);
  EXPECT_EQ(d->reset, 1);
  EXPECT_EQ(d->noiseSample, -16384);
  EXPECT_EQ(d->echoDelay, 1);
  frames(4);
  EXPECT_EQ(dsp_available(d), 4u);
  EXPECT_EQ(outL(), 0);
  reg(0x7C, 0x12);  // any write clears ENDX
  EXPECT_EQ(d->regs[0x7C], 0);
}

TEST_F(Rig, RegisterDecoding) {
  reg(0x12, 0x34);
  reg(0x13, 0xFF);
  EXPECT_EQ(d->channel[1].pitch, 0x3F34);  // 14 bits
  reg(0x25, 0x8F);  // ADSR on, attack index 31, decay index 16
  EXPECT_EQ(d->channel[2].useGain, 0);
  EXPECT_EQ(d->channel[2].adsrRates[0], 1);
  EXPECT_EQ(d->channel[2].adsrRates[1], 64);
  reg(0x26, 0xBF);  // sustain level 6 -> $600, sustain rate index 31
  EXPECT_EQ(d->channel[2].sustainLevel, 0x600);
  EXPECT_EQ(d->channel[2].adsrRates[2], 1);
  reg(0x37, 0x40);
  EXPECT_EQ(d->channel[3].directGain, 1);
  EXPECT_EQ(d->channel[3].gainValue, 0x400);
  reg(0x37, 0xDA);  // mode 2, rate index 26
  EXPECT_EQ(d->channel[3].directGain, 0);
  EXPECT_EQ(d->channel[3].gainMode, 2);
  EXPECT_EQ(d->channel[3].adsrRates[3], 6);
  reg(0x6C, 0x3F);
  EXPECT_EQ(d->reset, 0);
  EXPECT_EQ(d->mute, 0);
  EXPECT_EQ(d->echoWrites, 0);
  EXPECT_EQ(d->noiseRate, 1);
  reg(0x7D, 0x00);
  EXPECT_EQ(d->echoDelay, 1);
  reg(0x7D, 0x13);
  EXPECT_EQ(d->echoDelay, 3 * 512);
  reg(0x4C, 0x81);
  EXPECT_EQ(d->channel[0].keyOn, 1);
  EXPECT_EQ(d->channel[7].keyOn, 1);
  EXPECT_EQ(d->channel[3].keyOn, 0);
  reg(0x3F, 0x80);
  EXPECT_EQ(d->firValues[3], -128);
  EXPECT_EQ(d->regs[0x3F], 0x80);
}

// Each filter and shift over one block, checked against the decoder rules,
// with a few values worked out by hand.
TEST_F(Rig, BrrFiltersAndShifts) {
  const uint8_t bytes[8] = {0x7F, 0x80, 0x19, 0xE2, 0x4C, 0xA5, 0x3D, 0x6B};
  struct Row {
    int shift, filter, old, older;
  } rows[] = {{0, 0, 0, 0},        {4, 0, 0, 0},        {12, 0, 0, 0},         {12, 1, 1000, 0},
              {8, 2, -3000, 2500}, {9, 3, 12000, 9000}, {13, 0, 0, 0},         {15, 1, 500, 0},
              {12, 2, 30000, -30000},
              // filter 1 from the ends of 15 bits, and from beyond them as
              // only a loaded block leaves old (the first sample clamps)
              {12, 1, 16383, 0},   {12, 1, -16384, 0},  {12, 1, 32000, 0},     {12, 1, -32768, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "shift " << r.shift << " filter " << r.filter);
    dsp_reset(d);
    DspChannel& c = d->channel[0];
    brr(0x1000, uint8_t((r.shift << 4) | (r.filter << 2)), bytes);
    c.decodeOffset = 0x1000;
    c.old = int16_t(r.old);
    c.older = int16_t(r.older);
    c.pitch = 0x1000;
    c.pitchCounter = 0xF000;  // crosses into a new block on the next frame
    frames(1);
    int o1 = r.old, o2 = r.older;
    for (int i = 0; i < 16; i++) {
      int nib = (i & 1) ? (bytes[i / 2] & 15) : (bytes[i / 2] >> 4);
      if (nib >= 8) nib -= 16;
      int s = brrSample(nib, r.shift, r.filter, o1, o2);
      ASSERT_EQ(c.decodeBuffer[3 + i], s) << "sample " << i;
      o2 = o1;
      o1 = s;
    }
    EXPECT_EQ(c.old, o1);
    EXPECT_EQ(c.older, o2);
    EXPECT_EQ(c.decodeOffset, 0x1009);
  }
  // Hand-worked values: shift 12 nibble 7 -> 14336, nibble -8 -> -16384;
  // shift >= 13 gives -2048 for negative nibbles and 0 otherwise; filter 1
  // from 1000 adds 1000 + (-1000 >> 4) = 937.
  EXPECT_EQ(brrSample(7, 12, 0, 0, 0), 14336);
  EXPECT_EQ(brrSample(-8, 12, 0, 0, 0), -16384);
  EXPECT_EQ(brrSample(-1, 13, 0, 0, 0), -2048);
  EXPECT_EQ(brrSample(7, 15, 0, 0, 0), 0);
  EXPECT_EQ(brrSample(0, 0, 1, 1000, 0), 937);
  // Clamped to 32767, then doubled into 16 bits and halved: -1.
  EXPECT_EQ(brrSample(7, 12, 2, 30000, -30000), -1);
}

TEST_F(Rig, BrrEndFlags) {
  const uint8_t z[8] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
  struct Row {
    uint8_t flags;
    bool releases;
  } rows[] = {{1, true}, {3, false}, {2, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.flags));
    dsp_reset(d);
    reg(0x6C, 0x20);
    reg(0x7C, 0);
    directory(0, 0x1000, 0x2000);
    brr(0x1000, uint8_t(0xC0 | r.flags), z);
    brr(0x1009, 0xC0, z);
    brr(0x2000, 0xC0, z);
    reg(0x04, 0);
    reg(0x05, 0x00);  // GAIN mode
    reg(0x07, 0x7F);  // direct gain
    reg(0x03, 0x10);  // pitch $1000: a block every 16 frames
    reg(0x4C, 0x01);
    frames(2);  // key-on happens on the second frame
    DspChannel& c = d->channel[0];
    ASSERT_EQ(c.decodeOffset, 0x1000);
    c.pitchCounter = 0xF000;
    frames(1);  // first block decoded
    EXPECT_EQ(c.decodeOffset, 0x1009);  // 9-byte blocks
    EXPECT_EQ(d->regs[0x7C], 0);
    c.pitchCounter = 0xF000;
    frames(1);  // next block
    if (r.flags & 1) {
      EXPECT_EQ(c.decodeOffset, 0x2009);  // played the loop block
      EXPECT_EQ(d->regs[0x7C], 0x01);
    } else {
      EXPECT_EQ(c.decodeOffset, 0x1012);
      EXPECT_EQ(d->regs[0x7C], 0x00);
    }
    EXPECT_EQ(c.adsrState == 4, r.releases);
    if (r.releases) EXPECT_EQ(c.gain, 0);
    else EXPECT_EQ(c.gain, 0x7F * 16);
  }
}

TEST_F(Rig, GaussianInterpolationAndOutputs) {
  reg(0x6C, 0x20);
  reg(0x0C, 127);
  reg(0x00, 64);
  reg(0x01, -32 & 0xFF);
  reg(0x07, 0x7F);  // gain 2032
  DspChannel& c = d->channel[0];
  const int16_t buf[19] = {0, 0, 0, 1000, -2000, 3000, 4000, 5000, 6000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  memcpy(c.decodeBuffer, buf, sizeof(buf));
  c.pitch = 0x0010;
  c.pitchCounter = 0x2000 + 0x40 * 16 - 0x10;  // index 2, fraction $40 after the step
  c.gain = 2032;
  frames(1);
  // Fraction $40: g[255-64] = g[191] = 168, g[511-64] = g[447] = 1210,
  // g[256+64] = g[320] = 659, g[64] = 11.
  int s = (buf[2] * 168 >> 10) + (buf[3] * 1210 >> 10) + (buf[4] * 659 >> 10);
  s = int16_t(uint16_t(s));
  s += buf[5] * 11 >> 10;
  s = clamp16(s) >> 1;
  const int out = (s * 2032) >> 11;
  EXPECT_EQ(c.sampleOut, out);
  EXPECT_EQ(d->regs[0x08], 2032 >> 4);
  EXPECT_EQ(int8_t(d->regs[0x09]), int8_t((s * 2032) >> 18));
  const int l = clamp16((out * 64) >> 6);
  int16_t ol, orr;
  dsp_peek(d, 0, &ol, &orr);
  EXPECT_EQ(ol, (l * 127) >> 7);
  EXPECT_EQ(orr, 0);  // master right volume 0
}

TEST_F(Rig, KeyOnTakesEffectOnTheNextEvenFrame) {
  reg(0x6C, 0x20);
  directory(0, 0x1000, 0x1000);
  reg(0x05, 0x00);
  reg(0x07, 0x7F);
  // Written and cleared before the even frame: lost.
  reg(0x4C, 0x01);
  reg(0x4C, 0x00);
  frames(2);
  EXPECT_EQ(d->channel[0].gain, 0x7F * 16);  // direct gain still applies
  EXPECT_EQ(d->channel[0].decodeOffset, 0);
  // Written after an even frame: applied within two frames.
  reg(0x4C, 0x01);
  frames(1);
  EXPECT_EQ(d->channel[0].keyOn, 1);
  frames(1);
  EXPECT_EQ(d->channel[0].keyOn, 0);
  EXPECT_EQ(d->channel[0].decodeOffset, 0x1000);
  // Keyed on into attack; the direct gain of 2032 (> 2015) moves it on to decay.
  EXPECT_EQ(d->channel[0].adsrState, 1);
  // KOFF sends it to release: -8 per frame.
  reg(0x07, 0x00);
  reg(0x05, 0x80);  // ADSR with all rates 0 (never steps)
  d->channel[0].gain = 100;
  reg(0x5C, 0x01);
  frames(2);
  EXPECT_EQ(d->channel[0].adsrState, 4);
  EXPECT_EQ(d->channel[0].gain, 100 - 8);  // release from the even frame on
  frames(20);
  EXPECT_EQ(d->channel[0].gain, 0);
}

TEST_F(Rig, AdsrTransitions) {
  reg(0x6C, 0x20);
  directory(0, 0x1000, 0x1000);
  reg(0x05, 0x8F);  // attack period 1 (+1024), decay period 64
  reg(0x06, 0xDF);  // sustain level 7 -> $700, sustain period 1
  reg(0x4C, 0x01);
  frames(1);
  DspChannel& c = d->channel[0];
  frames(1);  // keyed on and first attack step
  EXPECT_EQ(c.gain, 1024);
  EXPECT_EQ(c.adsrState, 0);
  frames(1);
  EXPECT_EQ(c.gain, 2047);  // capped, then into decay
  EXPECT_EQ(c.adsrState, 1);
  // Decay steps every 64 frames by ((g - 1) >> 8) + 1 until below $700.
  int g = 2047, n = 0;
  c.rateCounter = 0;
  while (g >= 0x700) {
    g -= ((g - 1) >> 8) + 1;
    n++;
  }
  frames(64 * n - 1);
  EXPECT_EQ(c.adsrState, 1);
  frames(1);
  EXPECT_EQ(c.gain, g);
  EXPECT_EQ(c.adsrState, 2);
  // Sustain: exponential every frame.
  frames(1);
  EXPECT_EQ(c.gain, g - (((g - 1) >> 8) + 1));

  // Slow attack (+32 per step).
  dsp_reset(d);
  reg(0x6C, 0x20);
  reg(0x05, 0x8E);  // attack index 29 -> period 3
  reg(0x4C, 0x01);
  frames(2);
  EXPECT_EQ(d->channel[0].gain, 0);
  d->channel[0].rateCounter = 0;
  frames(3);
  EXPECT_EQ(d->channel[0].gain, 32);
}

TEST_F(Rig, GainModes) {
  struct Mode {
    uint8_t reg;
    uint16_t start, after;
    uint8_t state;
  } modes[] = {
      {0x9F, 100, 68, 2},             // mode 0: -32
      {0x9F, 20, 0, 2},               // mode 0 floors at 0
      {0xBF, 0x400, 0x400 - 4, 2},    // mode 1: - (((g-1)>>8)+1)
      {0xDF, 0x400, 0x420, 2},        // mode 2: +32
      {0xDF, 2040, 2047, 2},          // capped
      {0xFF, 0x5FF, 0x61F, 2},        // mode 3: +32 up to $5FF
      {0xFF, 0x600, 0x608, 2},        // mode 3: then +8
      {0xDF, 2000, 2032, 0},          // in attack, above 2015 -> decay
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(::testing::Message() << std::hex << int(m.reg) << " from " << m.start);
    dsp_reset(d);
    reg(0x6C, 0x20);
    reg(0x05, 0x00);
    reg(0x06, 0xE0);  // sustain level $800 (for the attack->decay check)
    reg(0x07, m.reg);
    DspChannel& c = d->channel[0];
    c.adsrState = m.state;
    c.gain = m.start;
    c.rateCounter = 0;
    frames(1);  // period 1: one step per frame
    EXPECT_EQ(c.gain, m.after);
    if (m.state == 0) {
      EXPECT_EQ(c.adsrState, 1);
    }
  }
  // Direct gain: value every frame.
  reg(0x07, 0x25);
  frames(1);
  EXPECT_EQ(d->channel[0].gain, 0x25 * 16);
}

TEST_F(Rig, NoiseSequence) {
  reg(0x6C, 0x3F);  // noise every frame
  reg(0x3D, 0x01);
  reg(0x05, 0x00);
  reg(0x07, 0x7F);
  reg(0x00, 0x40);
  reg(0x0C, 0x7F);
  // 15-bit LFSR kept sign-extended.
  int v = -16384;
  for (int k = 0; k < 40; k++) {
    frames(1);
    EXPECT_EQ(d->channel[0].sampleOut, (v * 2032) >> 11) << k;
    int bit = (v ^ (v >> 1)) & 1;
    v = ((v >> 1) & 0x3FFF) | (bit << 14);
    if (bit) v -= 0x8000;  // bit 15 copies bit 14
    ASSERT_EQ(d->noiseSample, v);
  }
  // A rate of 0 freezes it.
  reg(0x6C, 0x20);
  frames(5);
  EXPECT_EQ(d->noiseSample, v);
}

TEST_F(Rig, PitchModulationFollowsThePreviousVoice) {
  reg(0x6C, 0x20);  // noise frozen at its reset value
  reg(0x2D, 0x03);  // voice 0's bit is ignored
  reg(0x3D, 0x01);  // voice 0 plays noise
  reg(0x05, 0x00);
  DspChannel& v0 = d->channel[0];
  DspChannel& v1 = d->channel[1];
  struct Row {
    int noise;
    uint16_t gain0;
    uint16_t pitch;
  } rows[] = {{-16384, 0, 0x1000}, {-16384, 2032, 0x1000}, {16383, 2032, 0x1000}, {16383, 2032, 0x3000}};
  for (const Row& r : rows) {
    d->noiseSample = int16_t(r.noise);
    reg(0x07, uint8_t(r.gain0 / 16));
    v0.pitch = 0x0100;
    v1.pitch = r.pitch;
    v1.pitchCounter = 0;
    const uint16_t pc0 = v0.pitchCounter;
    frames(1);
    const int out0 = (r.noise * r.gain0) >> 11;
    int p = (((out0 >> 4) + 0x400) * r.pitch) >> 10;
    p = std::min(p, 0x3FFF);
    EXPECT_EQ(v1.pitchCounter, p) << r.noise << " " << r.gain0;
    EXPECT_EQ(uint16_t(v0.pitchCounter - pc0), 0x0100);  // voice 0 never modulates
  }
  // Silent previous voice: the pitch as written; full positive: almost 2x, capped.
  d->noiseSample = 0;
  v1.pitchCounter = 0;
  frames(1);
  EXPECT_EQ(v1.pitchCounter, 0x3000);
}

// Impulse through the FIR: the newest echo sample meets C7, the one seven
// frames old meets C0.
TEST_F(Rig, EchoFirImpulseResponse) {
  reg(0x6C, 0x20 | 0x20);  // no echo writes
  reg(0x6D, 0x40);         // ESA $4000
  reg(0x7D, 0x01);         // 512 frames
  reg(0x2C, 100);          // EVOL L
  reg(0x3C, -100 & 0xFF);
  const int8_t coef[8] = {-5, 11, -23, 37, -53, 67, -89, 127};
  for (int k = 0; k < 8; k++) reg(uint8_t(k * 16 + 0xF), uint8_t(coef[k]));
  frames(1);  // the reset's one-frame pass ends; the 512-frame length applies
  ASSERT_EQ(d->echoRemain, 512);
  ram[0x4000] = 0x00;
  ram[0x4001] = 0x40;  // left 0x4000
  ram[0x4002] = 0x00;
  ram[0x4003] = 0xC0;  // right -0x4000
  for (int n = 0; n < 10; n++) {
    frames(1);
    int eL = n < 8 ? (coef[7 - n] * (0x4000 >> 1)) >> 6 : 0;
    int eR = n < 8 ? (coef[7 - n] * (-0x4000 >> 1)) >> 6 : 0;
    eL = clamp16(eL) & ~1;
    eR = clamp16(eR) & ~1;
    int16_t l, r;
    dsp_peek(d, uint32_t(n + 1), &l, &r);
    EXPECT_EQ(l, clamp16((100 * eL) >> 7)) << n;
    EXPECT_EQ(r, clamp16((-100 * eR) >> 7)) << n;
  }
  // The index wraps after the echo length.
  EXPECT_EQ(d->echoBufferIndex, 10);
}

TEST_F(Rig, EchoWriteWithFeedbackAndOneFrameBuffer) {
  reg(0x6C, 0x00);  // echo writes on; noise frozen at its reset value
  reg(0x6D, 0x50);  // ESA $5000, EDL 0: one frame
  reg(0x0D, 64);    // EFB
  reg(0x7F, 64);    // C7 = 64: the echo output is the newest sample
  reg(0x3D, 0x01);
  reg(0x4D, 0x01);
  reg(0x05, 0x00);
  reg(0x07, 0x7F);
  reg(0x00, 0x20);
  reg(0x01, 0x10);
  ram[0x5000] = 0x00;
  ram[0x5001] = 0x10;  // 0x1000
  frames(1);
  const int out0 = (-16384 * 2032) >> 11;
  const int inL = (out0 * 0x20) >> 6, inR = (out0 * 0x10) >> 6;
  const int echoL = clamp16((64 * (0x1000 >> 1)) >> 6) & ~1;
  const int wl = clamp16(inL + ((echoL * 64) >> 7)) & ~1;
  const int wr = clamp16(inR + 0) & ~1;
  EXPECT_EQ(int16_t(ram[0x5000] | (ram[0x5001] << 8)), wl);
  EXPECT_EQ(int16_t(ram[0x5002] | (ram[0x5003] << 8)), wr);
  EXPECT_EQ(d->echoBufferIndex, 0);  // one-frame buffer
  // A new EDL waits until the current pass ends.
  reg(0x7D, 0x02);
  frames(1);
  EXPECT_EQ(d->echoBufferIndex, 0);
  EXPECT_EQ(d->echoRemain, 1024);
  frames(1);
  EXPECT_EQ(d->echoBufferIndex, 1);
}

TEST_F(Rig, OutputRing) {
  frames(int(kDspRingFrames) + 5);
  EXPECT_EQ(dsp_available(d), kDspRingFrames);  // extra frames dropped
  dsp_advance(d, 3);
  EXPECT_EQ(dsp_available(d), kDspRingFrames - 3);
  d->ram[0] = 0;
  // getSamples copies and consumes at most what is there.
  std::vector<int16_t> buf(2 * 10);
  EXPECT_EQ(dsp_getSamples(d, buf.data(), 10), 10);
  EXPECT_EQ(dsp_getSamples(d, buf.data(), 0), 0);
  EXPECT_EQ(dsp_trimSamples(d, 100), kDspRingFrames - 13 - 100);
  EXPECT_EQ(dsp_available(d), 100u);
  EXPECT_EQ(dsp_trimSamples(d, 200), 0u);
  dsp_advance(d, 1000);
  EXPECT_EQ(dsp_available(d), 0u);

  // Producer cursor: behind the reader -> empty; never beyond a full ring.
  const uint32_t rd = d->outRead;
  dsp_output_ring_set_write(d, rd - 5);
  EXPECT_EQ(d->outWrite, rd);
  dsp_output_ring_set_write(d, rd + 100000);
  EXPECT_EQ(dsp_available(d), kDspRingFrames);
  dsp_output_ring_set_write(d, rd + 7);
  EXPECT_EQ(dsp_available(d), 7u);
  EXPECT_EQ(dsp_output_ring_write(nullptr), 0u);
  dsp_output_ring_set_write(nullptr, 1);

  // Ring block round trip.
  d->outRing[(rd + 2) & (kDspRingFrames - 1)][0] = 1234;
  std::vector<uint8_t> block(kDspRingBlockSize);
  dsp_output_ring_save(d, block.data());
  dsp_reset(d);
  dsp_output_ring_restore(d, block.data());
  EXPECT_EQ(dsp_available(d), 7u);
  int16_t l, r;
  dsp_peek(d, 2, &l, &r);
  EXPECT_EQ(l, 1234);
  dsp_output_ring_save(nullptr, block.data());
  dsp_output_ring_restore(d, nullptr);
}

TEST_F(Rig, SaveLoadBlock) {
  reg(0x6C, 0x20);
  reg(0x12, 0x77);
  d->channel[1].gain = 1500;
  d->echoBufferIndex = 321;
  d->echoRemain = 1000;
  frames(3);
  for (bool older : {false, true}) {
    SCOPED_TRACE(older ? "older form" : "current form");
    const std::vector<uint8_t> block = part_of(d, older);
    // Its ring, taken in one step, is the ring's own block, a frame at a time.
    std::vector<uint8_t> ring(kDspRingBlockSize);
    dsp_output_ring_save(d, ring.data());
    const size_t ring_at = older ? 884 : kDspBlockBytes - kDspRingBlockSize;
    EXPECT_TRUE(std::equal(ring.begin(), ring.end(), block.begin() + long(ring_at)));
    if (older) {  // where the previous build's record had them
      EXPECT_EQ(block[128 + 86 * 1 + 0], 0x77);  // voice 1 pitch low byte
      EXPECT_EQ(block[840] | (block[841] << 8), 324);
      EXPECT_EQ(block[33652], 3);  // outWrite
    }
    Dsp* other = dsp_init(ram.data());
    dsp_reset(other);
    ASSERT_EQ(refusal_of(block, older), nullptr);
    load_part(other, block, older);
    EXPECT_EQ(other->channel[1].pitch, 0x77);
    EXPECT_EQ(other->channel[1].gain, d->channel[1].gain);
    EXPECT_EQ(other->echoBufferIndex, 324);
    EXPECT_EQ(dsp_available(other), 3u);
    EXPECT_EQ(other->ram, ram.data());
    dsp_free(other);
  }
}

}  // namespace

namespace {

// A damaged block in the previous build's form is refused where a field
// would index past its table: the FIR slot past its eight entries, a ring
// claiming more than it holds.
TEST_F(Rig, DamagedOlderBlockIsRefused) {
  const std::vector<uint8_t> good = part_of(d, true);
  ASSERT_EQ(refusal_of(good, true), nullptr);
  std::vector<uint8_t> bad = good;
  bad[842] = 0x08;  // firBufferIndex
  EXPECT_NE(refusal_of(bad, true), nullptr);
  bad = good;
  bad[33652] = 0x01;  // outWrite 8193 frames past outRead
  bad[33653] = 0x20;
  EXPECT_NE(refusal_of(bad, true), nullptr);
}

}  // namespace

namespace {

// The shortcuts for silent voices and an all-zero echo filter against the
// full computation: two units on copies of the same audio RAM get the same
// register writes; the whole state, the output ring and the RAM the echo
// unit writes must agree frame for frame.
struct FastPathCase {
  const char* name;
  unsigned seed;
  int writeEvery;  // frames between register writes
  bool firTaps;    // random FIR taps, else the filter stays at 0
  bool zeroPitch;  // pitches mostly written 0
  bool inReset;    // mostly in the soft reset
};

std::vector<uint8_t> dsp_block(Dsp* d) {
  return part_of(d, false);
}

TEST(DspFastPaths, MatchTheFullComputation) {
  const FastPathCase cases[] = {
      {"sparse writes, no filter", 1, 97, false, false, false},
      {"dense writes, no filter", 2, 13, false, false, false},
      {"sparse writes, filter", 3, 61, true, false, false},
      {"dense writes, filter", 4, 7, true, false, false},
      {"voices at rest in the soft reset, filter", 5, 23, true, true, true},
      {"voices at rest in the soft reset, no filter", 6, 17, false, true, true},
      {"voices at rest out of the soft reset", 7, 29, false, true, false},
  };
  for (const FastPathCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t rng = c.seed * 2654435761u;
    auto next = [&rng]() {
      rng ^= rng << 13;
      rng ^= rng >> 17;
      rng ^= rng << 5;
      return rng;
    };
    std::vector<uint8_t> ramA(0x10000), ramB;
    for (uint8_t& b : ramA) b = uint8_t(next());
    // Directory at $0100: sample n starts at $1000 + 0x90 n and loops there.
    for (int n = 0; n < 64; n++) {
      const uint16_t at = uint16_t(0x1000 + 0x90 * (n & 15));
      for (int k = 0; k < 4; k += 2) {
        ramA[0x100 + 4 * n + k] = uint8_t(at);
        ramA[0x101 + 4 * n + k] = uint8_t(at >> 8);
      }
    }
    ramB = ramA;
    Dsp* full = dsp_init(ramA.data());
    Dsp* quick = dsp_init(ramB.data());
    ASSERT_TRUE(full && quick);
    dsp_reset(full);
    dsp_reset(quick);
    auto both = [&](uint8_t a, uint8_t v) {
      dsp_write(full, a, v);
      dsp_write(quick, a, v);
    };
    both(0x5D, 0x01);
    both(0x6D, 0x80);  // echo buffer at $8000
    both(0x7D, 0x01);
    both(0x0C, 0x7F);
    both(0x1C, 0x81);
    both(0x2C, 0x40);
    both(0x3C, 0xC0);
    both(0x0D, 0x50);
    int silentFrames = 0, zeroTapFrames = 0, audibleFrames = 0, restFrames = 0;
    for (int f = 0; f < 6000; f++) {
      if (f % c.writeEvery == 0) {
        const uint32_t r = next();
        const uint8_t v = uint8_t(r >> 8);
        const int ch = (r >> 16) & 7;
        switch (r % 12) {
          case 0: both(0x4C, c.zeroPitch && r % 3 ? 0 : v); break;  // key on
          case 1: both(0x5C, v & (r >> 24)); break;            // key off
          case 2:  // FLG: noise rate, echo writes on or off, now and then mute or the soft reset
            both(0x6C, uint8_t((v & 0x1F) | ((r >> 20) & 1 ? 0x20 : 0) | ((r >> 21) % 5 == 0 ? 0x40 : 0) |
                               (((r >> 24) % 7 == 0) != c.inReset ? 0x80 : 0)));
            break;
          case 3: both(uint8_t(ch << 4 | 5), v); break;        // ADSR1
          case 4: both(uint8_t(ch << 4 | 6), v); break;        // ADSR2
          case 5: both(uint8_t(ch << 4 | 7), v); break;        // GAIN
          case 6:  // pitch
            if (c.zeroPitch && r % 5 != 0) {
              both(uint8_t(ch << 4 | 2), 0);
              both(uint8_t(ch << 4 | 3), 0);
            } else {
              both(uint8_t(ch << 4 | 2), v);
              both(uint8_t(ch << 4 | 3), uint8_t(r >> 24));
            }
            break;
          case 7: both(uint8_t(ch << 4 | 4), v); break;        // source
          case 8: both(uint8_t(0x2D + ((r >> 20) & 1) * 0x10), v); break;  // PMON / NON
          case 9: both(0x4D, v); break;                        // EON
          case 10: if (c.firTaps) both(uint8_t(ch << 4 | 0xF), v); break;
          default: both(uint8_t(ch << 4 | ((r >> 20) & 1)), v); break;  // voice volume
        }
      }
      bool anySilent = false, anyAudible = false;
      for (const DspChannel& v : full->channel) {
        if (v.adsrState == 4 && v.gain <= 8) anySilent = true;
        if (v.gain > 8) anyAudible = true;
      }
      silentFrames += anySilent && !quick->reset;
      audibleFrames += anyAudible && !quick->reset;
      uint64_t taps;
      memcpy(&taps, quick->firValues, sizeof taps);
      zeroTapFrames += taps == 0;
      restFrames += quick->voicesAtRest == 0xFF;
      dsp_set_fast_paths_for_tests(false);
      dsp_cycle(full);
      dsp_set_fast_paths_for_tests(true);
      dsp_cycle(quick);
      if (f % 512 == 511 || f == 5999) {
        ASSERT_TRUE(dsp_block(full) == dsp_block(quick)) << "frame " << f;
        ASSERT_TRUE(ramA == ramB) << "frame " << f;
        dsp_advance(full, dsp_available(full));
        dsp_advance(quick, dsp_available(quick));
      }
    }
    if (c.zeroPitch) {
      EXPECT_GT(restFrames, 500);
    } else {
      EXPECT_GT(silentFrames, 500);
      EXPECT_GT(audibleFrames, 500);
    }
    if (!c.firTaps) {
      EXPECT_EQ(zeroTapFrames, 6000);
    }
    dsp_free(full);
    dsp_free(quick);
  }
}

// Eight busy voices (tests/kit/dsp_scene.h: looping samples of every
// filter, ADSR and GAIN envelopes, noise, echo with FIR and feedback, key
// ons and offs), pitch modulation off and on, made with the shortcuts and
// in full: every output frame, the saved block and audio RAM (the echo
// buffer) must come out the same. Between frames (where the shortcuts keep
// the voices' state in their lanes) every register reads back the same,
// ENVX and OUTX written read back as written, and a block saved earlier and
// loaded into both takes them back to it.
TEST(DspFastPaths, EightVoiceSceneMatchesTheFullComputation) {
  struct SceneCase {
    const char* name;
    bool pitchModulation;
    uint32_t seed;
    // From frame 3,000 values only a loaded block can hold: gains past
    // 2,047 and the noise outside 15 bits.
    bool oddBlock = false;
    // Voices 4-7 at pitch 0, released from frame 1,000 on, come to rest
    // while the others sound.
    bool restHalf = false;
    // Voice 2 plays a one-block sample that ends without a loop at the
    // top pitch and is keyed on every sixth frame, so that some key ons
    // fall on the frame its end releases it.
    bool endingVoice = false;
  };
  const SceneCase cases[] = {
      {"no pitch modulation", false, 1},
      {"pitch modulation", true, 2},
      {"pitch modulation, other samples", true, 7},
      {"no pitch modulation, odd loaded values", false, 3, true},
      {"no pitch modulation, four voices at rest", false, 4, false, true},
      {"pitch modulation, a sample ending under key ons", true, 5, false, false, true},
      {"no pitch modulation, a sample ending under key ons", false, 6, false, false, true},
  };
  for (const SceneCase& sc : cases) {
    SCOPED_TRACE(sc.name);
    std::vector<uint8_t> ramA(0x10000), ramB(0x10000);
    Dsp* full = dsp_init(ramA.data());
    Dsp* quick = dsp_init(ramB.data());
    ASSERT_TRUE(full && quick);
    dsp_reset(full);
    dsp_reset(quick);
    testkit::DspScene scene;
    scene.pitchModulation = sc.pitchModulation;
    scene.seed = sc.seed;
    testkit::dsp_scene_start(full, scene);
    testkit::dsp_scene_start(quick, scene);
    if (sc.endingVoice) {
      for (std::vector<uint8_t>* ram : {&ramA, &ramB}) {
        (*ram)[0x210] = 0x00;  // directory entry 4: $3000, looping to itself
        (*ram)[0x211] = 0x30;
        (*ram)[0x212] = 0x00;
        (*ram)[0x213] = 0x30;
        (*ram)[0x3000] = 0xB5;  // shift 11, filter 1, end without a loop
        for (int k = 1; k < 9; k++) (*ram)[0x3000 + k] = uint8_t(0x73 - 0x21 * k);
      }
      for (Dsp* d : {full, quick}) {
        dsp_write(d, 0x24, 4);
        dsp_write(d, 0x22, 0xFF);
        dsp_write(d, 0x23, 0x3F);
      }
    }
    if (sc.restHalf) {
      for (Dsp* d : {full, quick}) {
        for (int v = 4; v < 8; v++) {
          dsp_write(d, uint8_t(v << 4 | 2), 0);
          dsp_write(d, uint8_t(v << 4 | 3), 0);
        }
      }
    }
    int audible = 0, restFrames = 0;
    std::vector<uint8_t> earlierBlock, earlierRam;
    auto load = [](Dsp* d, const std::vector<uint8_t>& block) { load_part(d, block, false); };
    for (uint64_t f = 0; f < 12288; f++) {
      testkit::dsp_scene_step(full, f);
      testkit::dsp_scene_step(quick, f);
      if (f % 97 == 0) {
        for (int r = 0; r < 128; r++) {
          ASSERT_EQ(dsp_read(full, uint8_t(r)), dsp_read(quick, uint8_t(r))) << "register " << r << ", frame " << f;
        }
      }
      if (f % 4096 == 2500) {
        for (Dsp* d : {full, quick}) {
          dsp_write(d, 0x38, 0x5A);
          dsp_write(d, 0x69, 0xC3);
          ASSERT_EQ(dsp_read(d, 0x38), 0x5A);
          ASSERT_EQ(dsp_read(d, 0x69), 0xC3);
        }
      }
      if (f % 4096 == 1800) {
        earlierBlock = dsp_block(quick);
        earlierRam = ramB;
      }
      if (f % 4096 == 1900) {  // back to frame 1,800 with both
        for (Dsp* d : {full, quick}) load(d, earlierBlock);
        std::copy(earlierRam.begin(), earlierRam.end(), ramA.begin());
        std::copy(earlierRam.begin(), earlierRam.end(), ramB.begin());
      }
      if (sc.endingVoice && f % 6 == 1) {
        dsp_write(full, 0x4C, 0x04);
        dsp_write(quick, 0x4C, 0x04);
      }
      if (sc.restHalf && f % 4096 == 1000) {
        dsp_write(full, 0x5C, 0xF0);
        dsp_write(quick, 0x5C, 0xF0);
      }
      restFrames += quick->voicesAtRest == 0xF0;
      if (sc.oddBlock && f % 4096 == 3000) {
        for (Dsp* d : {full, quick}) {
          dsp_voices_to_records(d);
          d->channel[2].gain = 0x7A00;
          d->channel[5].gain = 0xF123;
          d->noiseSample = 0x7FC1;
          d->voicesAtRest = 0;
        }
      }
      dsp_set_fast_paths_for_tests(false);
      dsp_cycle(full);
      dsp_set_fast_paths_for_tests(true);
      dsp_cycle(quick);
      for (const DspChannel& v : full->channel) audible += v.gain > 0;
      if (f % 1024 == 1023) {
        ASSERT_EQ(dsp_available(full), dsp_available(quick));
        for (uint32_t k = 0; k < dsp_available(full); k++) {
          int16_t al, ar, bl, br;
          dsp_peek(full, k, &al, &ar);
          dsp_peek(quick, k, &bl, &br);
          ASSERT_TRUE(al == bl && ar == br) << "frame " << (f - 1023 + k);
        }
        ASSERT_TRUE(dsp_block(full) == dsp_block(quick)) << "frame " << f;
        ASSERT_TRUE(ramA == ramB) << "frame " << f;
        dsp_advance(full, dsp_available(full));
        dsp_advance(quick, dsp_available(quick));
      }
    }
    if (sc.restHalf) {
      EXPECT_GT(restFrames, 3000);
    } else {
      EXPECT_GT(audible, (sc.endingVoice ? 5 : 6) * 12288);  // most voices sound most of the time
    }
    dsp_free(full);
    dsp_free(quick);
  }
}

// Silent frames in stretches (dsp_run_frames) against one dsp_cycle each:
// the unit's state and output ring, and what the audio trace keeps (counts,
// drop runs, snapshots at the frames where its clock is read, the recent
// frames), must come out the same. The soft reset on the first frame puts
// every voice at rest and the echo writes are off, so every frame after it
// is a silent one. The stretches start in a ring with room, across its
// filling up, inside a drop run, and on a trace with no snapshot yet; the
// echo buffer wraps at the top of audio RAM in one case, and in another
// the counters stand where only a loaded block puts them.
struct SilentCase {
  const char* name;
  int earlier;        // audible frames the trace records first
  int warm;           // frames one by one before the stretches
  bool fresh_trace;   // the trace starts over after them
  uint8_t flg;        // the soft reset, echo writes off, a noise rate
  uint8_t edl, esa;   // echo delay and buffer page
  int producer;
  std::vector<uint64_t> chunks;
  // Before this chunk (0: never) the counters as a loaded block may leave
  // them: the noise counter past the rate, the echo count-down and delay 0.
  size_t poke_at = 0;
};

uint64_t s_silent_ms = 0;
uint64_t silent_clock() { return s_silent_ms += 300; }

struct SilentRecord {
  std::vector<uint8_t> block, ring, wav;
  AudioTraceStats stats;
  std::vector<AudioTraceEvent> events;
  std::vector<AudioTraceSnap> snaps;
};

SilentRecord run_silent(const SilentCase& c, bool stretches, const testkit::TempDir& dir) {
  std::vector<uint8_t> ram(0x10000);
  for (size_t i = 0; i < ram.size(); i++) ram[i] = uint8_t(i * 37 + (i >> 8));
  s_silent_ms = 0;
  audio_trace_set_clock_for_tests(silent_clock);
  audio_trace_reset();
  for (int i = 0; i < c.earlier; i++) audio_trace_on_sample(int16_t(1000 + i), int16_t(-7 * i), 0, 0);
  Dsp* d = dsp_init(ram.data());
  dsp_reset(d);
  dsp_write(d, 0x6C, c.flg);
  dsp_write(d, 0x7D, c.edl);
  dsp_write(d, 0x6D, c.esa);
  audio_trace_set_producer(c.producer);
  for (int i = 0; i < c.warm; i++) dsp_cycle(d);
  if (c.fresh_trace) {
    audio_trace_reset();
    audio_trace_set_producer(c.producer);
  }
  for (size_t i = 0; i < c.chunks.size(); i++) {
    const uint64_t n = c.chunks[i];
    if (i && i == c.poke_at) {
      d->noiseCounter = 3000;
      d->echoRemain = 0;
      d->echoDelay = 0;
    }
    if (stretches) {
      dsp_run_frames(d, n);
    } else {
      for (uint64_t k = 0; k < n; k++) dsp_cycle(d);
    }
  }
  EXPECT_EQ(d->voicesAtRest, 0xFF);
  SilentRecord r;
  r.block = dsp_block(d);
  r.ring.resize(kDspRingBlockSize);
  dsp_output_ring_save(d, r.ring.data());
  audio_trace_get_stats(&r.stats);
  r.events.resize(kAudioTraceEvents);
  uint64_t first = 0;
  r.events.resize(audio_trace_copy_events(0, kAudioTraceEvents, r.events.data(), &first));
  r.snaps.resize(kAudioTraceSnaps);
  r.snaps.resize(audio_trace_copy_snaps(0, kAudioTraceSnaps, r.snaps.data(), &first));
  const std::string wav = (dir / "frames.wav").string();
  uint64_t start = 0;
  uint32_t written = 0;
  EXPECT_EQ(audio_trace_dump_wav(wav.c_str(), 0, 0, &start, &written), 0);
  r.wav = testkit::read_bytes(wav);
  dsp_free(d);
  audio_trace_set_producer(0);
  audio_trace_reset();
  audio_trace_set_clock_for_tests(nullptr);
  return r;
}

TEST(DspRunFrames, SilentStretchesMatchFrameByFrame) {
  const SilentCase cases[] = {
      {"from the reset frame", 0, 0, false, 0xA0, 0, 0x80, 1, {100}},
      {"short stretches around the clock reads", 5, 3, false, 0xBF, 3, 0x80, 2,
       {1, 2, 7, 8, 9, 31, 32, 33, 64, 5, 500}},
      {"a fresh trace", 0, 4, true, 0xA5, 1, 0x40, 1, {40, 3}},
      {"the ring filling up", 9, 8150, false, 0xAA, 15, 0xFF, 1, {20, 100, 2}},
      {"inside a drop run", 3, 8200, false, 0xE1, 2, 0x00, 0, {333, 1, 4096}},
      {"counters as a loaded block leaves them", 0, 2, false, 0xBC, 4, 0x20, 1, {1500, 70000, 66000, 90}, 1},
  };
  testkit::TempDir dir;
  for (const SilentCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SilentRecord a = run_silent(c, false, dir), b = run_silent(c, true, dir);
    EXPECT_TRUE(a.block == b.block);
    EXPECT_TRUE(a.ring == b.ring);
    EXPECT_TRUE(a.wav == b.wav);
    EXPECT_EQ(a.stats.produced, b.stats.produced);
    EXPECT_EQ(a.stats.prod_cpu, b.stats.prod_cpu);
    EXPECT_EQ(a.stats.prod_audio, b.stats.prod_audio);
    EXPECT_EQ(a.stats.dropped, b.stats.dropped);
    EXPECT_EQ(a.stats.drop_runs, b.stats.drop_runs);
    EXPECT_EQ(a.stats.dropped_audible, b.stats.dropped_audible);
    EXPECT_EQ(a.stats.hiwater, b.stats.hiwater);
    EXPECT_EQ(a.stats.occupancy, b.stats.occupancy);
    ASSERT_EQ(a.events.size(), b.events.size());
    for (size_t i = 0; i < a.events.size(); i++) {
      const AudioTraceEvent &x = a.events[i], &y = b.events[i];
      EXPECT_TRUE(x.time == y.time && x.arg == y.arg && x.kind == y.kind && x.producer == y.producer) << i;
    }
    ASSERT_EQ(a.snaps.size(), b.snaps.size());
    for (size_t i = 0; i < a.snaps.size(); i++) {
      const AudioTraceSnap &x = a.snaps[i], &y = b.snaps[i];
      EXPECT_TRUE(x.wall_ms == y.wall_ms && x.produced == y.produced && x.dropped == y.dropped &&
                  x.occupancy == y.occupancy)
          << i;
    }
    EXPECT_GT(a.stats.produced, 0u);
  }
}

}  // namespace
