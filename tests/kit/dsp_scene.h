// An S-DSP scene of eight busy voices, for the S-DSP's tests and its
// benchmark: looping BRR samples of every filter and shift range, ADSR and
// GAIN envelopes, noise on voice 7, the echo on with its FIR and feedback,
// and pitch modulation where asked. A score of key ons and key offs, the
// same every 4,096 frames, takes the envelopes round attack, decay,
// sustain and release.
#pragma once
#include <cstdint>
#include <cstring>

#include "snes/audio/dsp.h"

namespace testkit {

struct DspScene {
  bool pitchModulation = false;  // PMON on voices 1-6
  uint32_t seed = 1;             // the samples' nibbles
};

// Four samples in audio RAM from $1000, their directory at $0200: sample n
// has 6 + 5n blocks and loops back to its block n + 1. Their headers go
// round the four filters and the shifts 0-12, with one block of shift 13
// or more in each; the nibbles are a rough wave with noise on it.
inline void dsp_scene_samples(uint8_t* ram, uint32_t seed) {
  uint32_t rng = seed * 2654435761u + 1;
  auto next = [&rng]() {
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return rng;
  };
  uint16_t at = 0x1000;
  for (int n = 0; n < 4; n++) {
    const int blocks = 6 + 5 * n;
    const uint16_t start = at, loop = uint16_t(start + 9 * (n + 1));
    ram[0x200 + 4 * n] = uint8_t(start);
    ram[0x201 + 4 * n] = uint8_t(start >> 8);
    ram[0x202 + 4 * n] = uint8_t(loop);
    ram[0x203 + 4 * n] = uint8_t(loop >> 8);
    for (int b = 0; b < blocks; b++) {
      const int filter = (b + n) & 3;
      const int shift = b == 2 ? 13 + n % 3 : (filter ? 6 + (b * 3 + n) % 4 : (b * 5 + n) % 13);
      ram[at] = uint8_t(shift << 4 | filter << 2 | (b == blocks - 1 ? 3 : 0));
      for (int k = 0; k < 8; k++) {
        const int phase = (b * 16 + k * 2) * (n + 1);
        const int hi = ((phase >> 3) & 8 ? 5 : -5) + int(next() % 5) - 2;
        const int lo = ((phase >> 3) & 8 ? 4 : -4) + int(next() % 5) - 2;
        ram[at + 1 + k] = uint8_t((hi & 15) << 4 | (lo & 15));
      }
      at = uint16_t(at + 9);
    }
  }
}

// The scene's registers, written through dsp_write after a reset.
inline void dsp_scene_start(Dsp* d, const DspScene& s) {
  dsp_scene_samples(d->ram, s.seed);
  dsp_write(d, 0x5D, 0x02);  // directory at $0200
  static const uint8_t kAdsr1[8] = {0x8F, 0xAE, 0xC9, 0xFF, 0x9A, 0x00, 0x00, 0x00};
  static const uint8_t kAdsr2[8] = {0xE0, 0x73, 0x4C, 0x1F, 0xB8, 0x00, 0x00, 0x00};
  // Voice 5 direct, 6 bent increase, 7 linear increase (the noise voice);
  // voice 4 switches to GAIN at times in the score.
  static const uint8_t kGain[8] = {0x7F, 0x7F, 0x7F, 0x7F, 0xBA, 0x58, 0xF6, 0xD2};
  static const uint8_t kFir[8] = {0x50, 0x18, 0xF0, 0x10, 0x08, 0xF8, 0x04, 0x02};
  for (int v = 0; v < 8; v++) {
    const uint8_t r = uint8_t(v << 4);
    dsp_write(d, r | 0, uint8_t(0x20 + 9 * v));
    dsp_write(d, r | 1, uint8_t(v & 1 ? 0xE0 + v : 0x38 - 3 * v));
    const uint16_t pitch = uint16_t(0x0400 + 0x0731 * v);
    dsp_write(d, r | 2, uint8_t(pitch));
    dsp_write(d, r | 3, uint8_t(pitch >> 8));
    dsp_write(d, r | 4, uint8_t(v & 3));
    dsp_write(d, r | 5, kAdsr1[v]);
    dsp_write(d, r | 6, kAdsr2[v]);
    dsp_write(d, r | 7, kGain[v]);
    dsp_write(d, r | 0xF, kFir[v]);
  }
  dsp_write(d, 0x0C, 0x70);
  dsp_write(d, 0x1C, 0x90);
  dsp_write(d, 0x2C, 0x28);
  dsp_write(d, 0x3C, 0xD8);
  dsp_write(d, 0x0D, 0x30);   // feedback
  dsp_write(d, 0x2D, s.pitchModulation ? 0x7E : 0x00);
  dsp_write(d, 0x3D, 0x80);   // noise on voice 7
  dsp_write(d, 0x4D, 0x6F);   // echo on voices 0-3, 5 and 6
  dsp_write(d, 0x6D, 0xC0);   // echo buffer at $C000
  dsp_write(d, 0x7D, 0x02);   // 1,024 frames
  dsp_write(d, 0x6C, 0x1A);   // out of reset, unmuted, echo writes on, a noise rate
}

// The score's writes before frame f.
inline void dsp_scene_step(Dsp* d, uint64_t f) {
  switch (f & 4095) {
    case 0: dsp_write(d, 0x5C, 0x00); dsp_write(d, 0x4C, 0xFF); break;
    case 1500: dsp_write(d, 0x47, 0xBA); dsp_write(d, 0x45, 0x1A); break;  // voice 4 to GAIN
    case 2200: dsp_write(d, 0x5C, 0x0A); break;                           // voices 1 and 3 released
    case 2900: dsp_write(d, 0x5C, 0x00); dsp_write(d, 0x4C, 0x0A); break;
    case 3100: dsp_write(d, 0x45, 0x9A); dsp_write(d, 0x57, 0x7F); break;  // voice 4 back to ADSR
    case 3500: dsp_write(d, 0x5C, 0x20); break;                           // voice 5 released
    default: break;
  }
}

}  // namespace testkit
