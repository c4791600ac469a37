// S-DSP: eight BRR voices with Gaussian interpolation, ADSR/GAIN envelopes,
// noise, pitch modulation, stereo mix and the echo unit with its 8-tap FIR.
// One dsp_cycle makes one stereo frame (32,040 Hz) into the output ring.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

struct DspShadow;

struct DspChannel {
  uint16_t pitch;  // 14 bits
  uint16_t pitchCounter;
  uint8_t pitchModulation;
  int16_t decodeBuffer[19];  // 3 carried over + 16 of the current block
  uint8_t srcn;
  uint16_t decodeOffset;  // next BRR byte
  uint8_t previousFlags;  // end/loop bits of the block being played
  int16_t old;
  int16_t older;
  uint8_t useNoise;
  uint16_t adsrRates[4];  // attack, decay, sustain, GAIN periods
  uint16_t rateCounter;
  uint8_t adsrState;  // 0 attack, 1 decay, 2 sustain, 4 release
  uint16_t sustainLevel;
  uint8_t useGain;
  uint8_t gainMode;
  uint8_t directGain;
  uint16_t gainValue;
  uint16_t gain;  // 0-2047
  uint8_t keyOn;
  uint8_t keyOff;
  int16_t sampleOut;
  int8_t volumeL;
  int8_t volumeR;
  uint8_t echoEnable;
};

constexpr uint32_t kDspRingFrames = 8192;
// The S-DSP's part of the audio unit's saved block (apu_saveload), in the
// current form and in that of streams before version 10.
constexpr size_t kDspBlockBytes = 33602;
constexpr size_t kDspOlderBlockBytes = 33664;
constexpr size_t kDspRingBlockSize = 32776;

struct Dsp {
  // Not part of the saved block (which holds regs and what follows): bit n
  // set while voice n stands at pitch 0, silenced (release, gain 0, outputs
  // and ENVX/OUTX 0) with no key on pending (in the soft reset a pending
  // key on does not count: only a register write, which clears the bits,
  // ends the reset). A frame leaves such a voice as it is. Cleared by every
  // register write, a reset and a loaded block; code that changes a voice's
  // fields directly clears it too.
  uint8_t voicesAtRest;
  // Not part of the saved block either: the voices' settings as the lanes
  // take them (see laneSettings), valid while set. Cleared with
  // voicesAtRest, by dsp_voices_to_records, and by code that changes a
  // voice's settings or key flags directly; gathered again when the lanes
  // take the voices' state.
  uint8_t laneSettingsReady;
  // The voices that sounded in the last frame outside the soft reset, which
  // only picks the way the next frame is made (each way makes the same).
  uint8_t soundingVoices;
  // Not part of the saved block either: set while the voices' running
  // state (pitch counters, envelope levels, modes and rate counters,
  // outputs, ENVX and OUTX) lives in voiceLanes, and those fields of
  // channel[] and regs are stale (dsp_read reads ENVX and OUTX from there).
  // dsp_voices_to_records writes them back and clears it; a saved block,
  // every other way of making a frame, and code that reads or changes those
  // fields directly go through it first.
  uint8_t voiceLanesLive;
  // With laneSettings: the voices keyed on, keyed off, at pitch 0 and
  // modulated (voices 1-7), bit n for voice n; and set where the lanes
  // cannot make the frame (the shadow mixer on, the noise outside 15 bits).
  uint8_t laneKeyOn;
  uint8_t laneKeyOff;
  uint8_t laneZeroPitch;
  uint8_t laneModulated;
  uint8_t laneRefused;
  // The voices' settings, one row each (volumes with the left one in the
  // low byte and each on its own, echo and noise switches, envelope rates,
  // modes, levels and steps), one voice a 16-bit lane in the order 0, 2, 4,
  // 6, 1, 3, 5, 7.
  alignas(16) int16_t laneSettings[18][8];
  // Constants the lanes take, each in all eight lanes (filled with the
  // settings; from memory they cost the vectors no instructions of their own).
  alignas(16) int16_t laneConstants[10][8];
  // The voices' running state while voiceLanesLive is set, one voice a lane
  // in the same order.
  struct VoiceLanes {
    uint16_t pitchCounter[8];
    uint16_t gain[8];
    uint16_t rateCounter[8];
    uint16_t state[8];  // adsrState
    int16_t sampleOut[8];
    uint16_t envxOutx[8];  // ENVX in the low byte, OUTX in the high (regs holds them only after)
  };
  alignas(16) VoiceLanes voiceLanes;
  // Not part of the saved block either: what each voice's envelope takes
  // in its present state (its period, where it stands still, the kind of
  // step and the state's tests), one voice a lane in the same order, made
  // from voiceLanes' states and laneSettings wherever either changes.
  alignas(16) int16_t envelopeRows[9][8];
  // Not part of the saved block either: the FIR's taps as the history
  // meets them with its newest slot at j (made with laneSettings): firTurned[j]
  // holds taps 0-6 at the slots they take and 0 at slot j, firLast[j] tap 7
  // at slot j and 0 elsewhere.
  alignas(16) int16_t firTurned[8][8];
  alignas(16) int16_t firLast[8][8];
  uint8_t* ram;       // the APU's audio RAM, not owned
  DspShadow* shadow;  // optional shadow mixer, null unless enabled
  uint8_t regs[128];
  DspChannel channel[8];
  uint16_t dirPage;
  uint8_t evenCycle;
  uint8_t mute;
  uint8_t reset;
  int8_t masterVolumeL;
  int8_t masterVolumeR;
  int16_t noiseSample;
  uint16_t noiseRate;
  uint16_t noiseCounter;
  uint8_t echoWrites;
  int8_t echoVolumeL;
  int8_t echoVolumeR;
  int8_t feedbackVolume;
  uint16_t echoBufferAdr;
  uint16_t echoDelay;
  uint16_t echoRemain;
  uint16_t echoBufferIndex;
  uint8_t firBufferIndex;
  int8_t firValues[8];
  int16_t firBufferL[8];
  int16_t firBufferR[8];
  int16_t outRing[kDspRingFrames][2];
  uint32_t outWrite;  // free-running; slot = counter & $1FFF
  uint32_t outRead;
};

Dsp* dsp_init(uint8_t* ram);
void dsp_free(Dsp* dsp);
void dsp_reset(Dsp* dsp);
uint8_t dsp_read(Dsp* dsp, uint8_t adr);
void dsp_write(Dsp* dsp, uint8_t adr, uint8_t val);
void dsp_cycle(Dsp* dsp);
// n frames, as n calls of dsp_cycle leave them.
void dsp_run_frames(Dsp* dsp, uint64_t n);
// Tests: false makes dsp_cycle compute every voice and the echo filter in
// full, for comparing its shortcuts against.
void dsp_set_fast_paths_for_tests(bool on);
// Writes the voices' running state back to channel[] while the lanes hold
// it (see voiceLanesLive), for code that reads or changes those fields or
// any other of the unit's.
void dsp_voices_to_records(Dsp* dsp);
// Before the S-DSP's part of a saved block is written or read: the voices'
// running state back in their records, what is made from it dropped.
void dsp_block_settle(Dsp* dsp);
// Null when a part read into D (dsp_block_layout) fits the S-DSP, else what
// is wrong with it: a field out of the range the unit keeps it in.
const char* dsp_block_refusal(const Dsp& d);

// Output ring (callers hold the APU mutex).
uint32_t dsp_available(const Dsp* dsp);
void dsp_peek(const Dsp* dsp, uint32_t offset, int16_t* left, int16_t* right);
void dsp_advance(Dsp* dsp, uint32_t n);
int dsp_getSamples(Dsp* dsp, int16_t* dest, int count);
uint32_t dsp_trimSamples(Dsp* dsp, uint32_t keep);
uint32_t dsp_output_ring_write(const Dsp* dsp);
void dsp_output_ring_set_write(Dsp* dsp, uint32_t counter);
void dsp_output_ring_save(const Dsp* dsp, void* block);
void dsp_output_ring_restore(Dsp* dsp, const void* block);

// The output ring's block: its frames (left, right), then the two counters.
// With kWhole, on a little-endian host, the samples go as the ring's bytes
// in one step (as `each` takes an array of integers), for a cursor that
// hands long runs on as they lie; a frame at a time they make the same.
template <bool kWhole = false, class C, class D>
constexpr void dsp_output_ring_layout(C& c, D& d) {
  if constexpr (kWhole && std::endian::native == std::endian::little)
    c.bytes(&d.outRing[0][0], sizeof d.outRing);
  else
    for (auto& frame : d.outRing) c.each(frame);
  c(d.outWrite);
  c(d.outRead);
}

// A voice in the S-DSP's part of the audio unit's saved block. The older
// form (streams before version 10) has a byte of padding after each byte
// that a 16-bit field follows, as the voice's record once lay in memory.
template <bool kOlder, class C, class V>
constexpr void dsp_voice_layout(C& c, V& v) {
  constexpr size_t kPad = kOlder ? 1 : 0;
  c(v.pitch);
  c(v.pitchCounter);
  c(v.pitchModulation);
  c.gap(kPad);
  c.each(v.decodeBuffer);
  c(v.srcn);
  c.gap(kPad);
  c(v.decodeOffset);
  c(v.previousFlags);
  c.gap(kPad);
  c(v.old);
  c(v.older);
  c(v.useNoise);
  c.gap(kPad);
  c.each(v.adsrRates);
  c(v.rateCounter);
  c(v.adsrState);
  c.gap(kPad);
  c(v.sustainLevel);
  c(v.useGain);
  c(v.gainMode);
  c(v.directGain);
  c.gap(kPad);
  c(v.gainValue);
  c(v.gain);
  c(v.keyOn);
  c(v.keyOff);
  c(v.sampleOut);
  c(v.volumeL);
  c(v.volumeR);
  c(v.echoEnable);
  c.gap(kPad);
}

// The S-DSP's part (after dsp_block_settle): the registers, the eight
// voices, the unit's own state and the output ring. (The older form pads
// as the voices do, and ends on four bytes of padding.)
template <bool kOlder, class C, class D>
constexpr void dsp_block_layout(C& c, D& d) {
  c.each(d.regs);
  for (auto& v : d.channel) dsp_voice_layout<kOlder>(c, v);
  c(d.dirPage);
  c(d.evenCycle);
  c(d.mute);
  c(d.reset);
  c(d.masterVolumeL);
  c(d.masterVolumeR);
  if constexpr (kOlder) c.gap(1);
  c(d.noiseSample);
  c(d.noiseRate);
  c(d.noiseCounter);
  c(d.echoWrites);
  c(d.echoVolumeL);
  c(d.echoVolumeR);
  c(d.feedbackVolume);
  c(d.echoBufferAdr);
  c(d.echoDelay);
  c(d.echoRemain);
  c(d.echoBufferIndex);
  c(d.firBufferIndex);
  c.each(d.firValues);
  if constexpr (kOlder) c.gap(1);
  c.each(d.firBufferL);
  c.each(d.firBufferR);
  dsp_output_ring_layout<true>(c, d);
  if constexpr (kOlder) c.gap(4);
}
