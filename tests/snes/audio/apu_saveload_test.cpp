// The audio unit's saved block: written and read back field by field in
// both its forms, the sound going on after a load as if it never stopped,
// the previous build's form read at its offsets, and a damaged block
// refused whole with the unit left as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/saveload.h"
#include "snes/audio/apu.h"
#include "snes/audio/dsp.h"
#include "snes/audio/spc.h"
#include "tests/kit/buffer_saveload.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kNow = 10, kOlder = 9;  // stream versions of the two forms

// A program at $0200 that sets up two voices (voice 0 a looping BRR wave
// under ADSR with echo and the FIR on, voice 1 noise at a direct gain),
// keys them on, starts timer 0 and copies its output to port 0 forever.
Bytes sound_program() {
  Bytes p;
  auto dsp = [&p](uint8_t reg, uint8_t val) {
    for (uint8_t b : {uint8_t(0x8F), reg, uint8_t(0xF2), uint8_t(0x8F), val, uint8_t(0xF3)}) p.push_back(b);
  };
  dsp(0x6C, 0x20);  // out of the soft reset, echo writes off
  dsp(0x5D, 0x03);  // sample directory at $0300
  dsp(0x6D, 0x60), dsp(0x7D, 0x01), dsp(0x0D, 0x30), dsp(0x0F, 0x40), dsp(0x1F, 0x20);
  dsp(0x2C, 0x30), dsp(0x3C, 0x30), dsp(0x4D, 0x01);
  dsp(0x0C, 0x7F), dsp(0x1C, 0x7F);
  dsp(0x00, 0x60), dsp(0x01, 0x60), dsp(0x02, 0x00), dsp(0x03, 0x08), dsp(0x04, 0x00), dsp(0x05, 0x8F),
      dsp(0x06, 0xE5);
  dsp(0x10, 0x40), dsp(0x11, 0x20), dsp(0x12, 0x00), dsp(0x13, 0x10), dsp(0x15, 0x00), dsp(0x17, 0x60);
  dsp(0x3D, 0x02);  // voice 1 plays noise
  dsp(0x6C, 0x1C);  // noise rate, echo writes on
  dsp(0x4C, 0x03);  // key on 0 and 1
  for (uint8_t b : {0x8F, 0x20, 0xFA, 0x8F, 0x01, 0xF1}) p.push_back(uint8_t(b));  // T0TARGET, CONTROL
  // loop: MOV A,$FD; BEQ loop; MOV $F4,A; BRA loop
  for (uint8_t b : {0xE4, 0xFD, 0xF0, 0xFC, 0xC4, 0xF4, 0x2F, 0xF8}) p.push_back(uint8_t(b));
  return p;
}

Apu* sound_unit() {
  Apu* a = apu_init();
  apu_reset(a);
  const Bytes prog = sound_program();
  std::memcpy(&a->ram[0x0200], prog.data(), prog.size());
  const uint8_t dir[4] = {0x00, 0x04, 0x00, 0x04};
  std::memcpy(&a->ram[0x0300], dir, sizeof dir);
  for (int i = 0; i < 9; i++) {
    a->ram[0x0400 + i] = i ? 0x73 : 0xB0;  // shift 11
    a->ram[0x0409 + i] = i ? 0x9D : 0xB3;  // end and loop
  }
  a->spc->pc = 0x0200;
  return a;
}

// Runs n cycles and returns the frames the S-DSP made meanwhile.
std::vector<int16_t> play(Apu* a, int n) {
  std::vector<int16_t> out;
  for (; n > 0; n -= 32000) {
    apu_run_cycles(a, uint64_t(n < 32000 ? n : 32000));
    std::vector<int16_t> part(2 * kDspRingFrames);
    const int got = dsp_getSamples(a->dsp, part.data(), int(kDspRingFrames));
    out.insert(out.end(), part.begin(), part.begin() + 2 * got);
  }
  return out;
}

Bytes save(Apu* a) {
  testkit::BufferSaveLoad b;
  EXPECT_TRUE(apu_saveload(a, b.info()));
  return b.data;
}

bool load(Apu* a, const Bytes& block) {
  testkit::BufferSaveLoad b;
  b.data = block;
  b.rewind_for_load();
  return apu_saveload(a, b.info());
}

struct Saveload : ::testing::Test {
  void TearDown() override { snes_saveload_set_version(kNow); }
};

TEST_F(Saveload, LoadedUnitSoundsAsTheOneThatNeverSaved) {
  for (uint32_t version : {kNow, kOlder}) {
    SCOPED_TRACE(version);
    snes_saveload_set_version(version);
    Apu* plain = sound_unit();
    Apu* saver = sound_unit();
    Apu* loaded = sound_unit();
    play(plain, 150000);
    play(saver, 150000);
    play(loaded, 7000);  // elsewhere: the load replaces all of it
    const Bytes block = save(saver);
    EXPECT_EQ(block.size(), version == kNow ? kApuBlockBytes : size_t(65576 + 33664 + 15));
    ASSERT_TRUE(load(loaded, block));
    EXPECT_EQ(save(loaded), block) << "save, load, save: the same bytes";
    const std::vector<int16_t> heard = play(plain, 400000);
    EXPECT_EQ(play(saver, 400000), heard) << "saving changes nothing";
    EXPECT_EQ(play(loaded, 400000), heard);
    int loud = 0;
    for (int16_t s : heard) loud = s > loud ? s : -s > loud ? -s : loud;
    EXPECT_GT(loud, 1000) << "the program makes sound";
    EXPECT_EQ(save(loaded), save(plain));
    for (Apu* a : {plain, saver, loaded}) apu_free(a);
  }
}

// The previous build wrote the three records as they lay in memory; a
// block of it, fields placed by hand at those offsets, loads into them and
// is written back in that form byte for byte (its padding 0).
TEST_F(Saveload, PreviousBuildsBlockLoadsAtItsOffsets) {
  Bytes b(65576 + 33664 + 15, 0);
  auto put16 = [&b](size_t at, unsigned v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
  };
  b[0x1234] = 0x56;
  b[65536] = 1;                         // boot ROM mapped
  put16(65540, 0x4321);                 // cycles
  b[65546] = 0x9A;                      // CPU -> SPC700 port 2
  b[65553] = 0x77;                      // SPC700 -> CPU port 3
  b[65559] = 3, b[65560] = 4, b[65561] = 5, b[65562] = 6, b[65563] = 1;  // timer 1
  b[65569] = 5;                         // cycles owed
  const size_t dsp = 65576, voice1 = dsp + 128 + 86;
  b[dsp + 0x4C] = 0x81;                 // a register
  put16(voice1, 0x0577);                // voice 1 pitch
  put16(voice1 + 76, 1500);             // its envelope level
  b[voice1 + 66] = 2;                   // in sustain
  b[dsp + 819] = 1;                     // muted
  put16(dsp + 840, 324);                // echo buffer index
  b[dsp + 842] = 5;                     // FIR slot
  put16(dsp + 884 + 4 * 2, 0x1111);     // ring frame 2, left
  put16(dsp + 33652, 3);                // ring write counter
  const size_t spc = dsp + 33664;
  b[spc] = 0x11;                        // A
  put16(spc + 4, 0x1234);               // PC
  b[spc + 9] = 1;                       // N
  b[spc + 14] = 1;                      // stopped

  snes_saveload_set_version(kOlder);
  Apu* a = apu_init();
  apu_reset(a);
  ASSERT_TRUE(load(a, b));
  EXPECT_EQ(a->ram[0x1234], 0x56);
  EXPECT_EQ(a->romReadable, 1);
  EXPECT_EQ(a->cycles, 0x4321u);
  EXPECT_EQ(a->inPorts[2], 0x9A);
  EXPECT_EQ(a->outPorts[3], 0x77);
  EXPECT_EQ(a->timer[1].target, 5);
  EXPECT_EQ(a->timer[1].enabled, 1);
  EXPECT_EQ(a->cpuCyclesLeft, 5);
  const Dsp* d = a->dsp;
  EXPECT_EQ(d->regs[0x4C], 0x81);
  EXPECT_EQ(d->channel[1].pitch, 0x0577);
  EXPECT_EQ(d->channel[1].gain, 1500);
  EXPECT_EQ(d->channel[1].adsrState, 2);
  EXPECT_EQ(d->mute, 1);
  EXPECT_EQ(d->echoBufferIndex, 324);
  EXPECT_EQ(d->firBufferIndex, 5);
  EXPECT_EQ(d->outRing[2][0], 0x1111);
  EXPECT_EQ(dsp_available(d), 3u);
  EXPECT_EQ(a->spc->a, 0x11);
  EXPECT_EQ(a->spc->pc, 0x1234);
  EXPECT_EQ(spc_getPsw(a->spc), 0x80);
  EXPECT_EQ(a->spc->stopped, 1);
  EXPECT_EQ(save(a), b);
  apu_free(a);
}

struct Damage {
  const char* name;
  uint32_t version;
  std::function<void(Apu*)> state;   // on the unit that writes the block
  std::function<void(Bytes&)> bytes;  // on the block written
  const char* says;
};

TEST_F(Saveload, DamagedBlockIsRefusedWhole) {
  auto none = [](auto) {};
  const Damage cases[] = {
      {"cut short", kNow, none, [](Bytes& b) { b.pop_back(); }, "ends inside it"},
      {"cut short, older form", kOlder, none, [](Bytes& b) { b.erase(b.end() - 15, b.end()); }, "ends inside it"},
      {"another mark", kNow, none, [](Bytes& b) { b[0] = 'X'; }, "no audio block"},
      {"another version", kNow, none, [](Bytes& b) { b[4] = 3; }, "version 3, this program reads version 2"},
      {"another size", kNow, none, [](Bytes& b) { b[8]++; }, "99179 bytes"},
      {"boot ROM mapping", kNow, [](Apu* a) { a->romReadable = 2; }, none, "boot ROM"},
      {"timer 2's divider", kNow, [](Apu* a) { a->timer[2].divider = 16; }, none, "divider"},
      {"timer 0's divider, older form", kOlder, [](Apu* a) { a->timer[0].divider = 128; }, none, "divider"},
      {"timer output", kNow, [](Apu* a) { a->timer[0].output = 16; }, none, "output"},
      {"timer enable", kOlder, [](Apu* a) { a->timer[1].enabled = 2; }, none, "enable"},
      {"cycles owed", kNow, [](Apu* a) { a->cpuCyclesLeft = 13; }, none, "owes"},
      {"pitch", kNow, [](Apu* a) { a->dsp->channel[3].pitch = 0x4000; }, none, "pitch"},
      {"envelope level", kOlder, [](Apu* a) { a->dsp->channel[5].gain = 2048; }, none, "level"},
      {"envelope state", kNow, [](Apu* a) { a->dsp->channel[0].adsrState = 3; }, none, "envelope is in none"},
      {"gain mode", kNow, [](Apu* a) { a->dsp->channel[7].gainMode = 4; }, none, "gain mode"},
      {"BRR flags", kNow, [](Apu* a) { a->dsp->channel[2].previousFlags = 4; }, none, "BRR"},
      {"voice switch", kNow, [](Apu* a) { a->dsp->channel[6].keyOn = 2; }, none, "voice's switch"},
      {"S-DSP switch", kOlder, [](Apu* a) { a->dsp->mute = 2; }, none, "S-DSP switch"},
      {"FIR slot", kNow, [](Apu* a) { a->dsp->firBufferIndex = 8; }, none, "FIR"},
      {"ring overfull", kNow, [](Apu* a) { a->dsp->outWrite = a->dsp->outRead + kDspRingFrames + 1; }, none, "ring"},
      {"SPC700 stopped", kNow, [](Apu* a) { a->spc->stopped = 2; }, none, "stopped"},
      {"SPC700 flag, older form", kOlder, [](Apu* a) { a->spc->c = 2; }, none, "flag"},
  };
  Apu* target = sound_unit();
  play(target, 60000);
  apu_owe_cycles(target, 777);  // owed cycles stay owed
  const Bytes unit(reinterpret_cast<const uint8_t*>(target), reinterpret_cast<const uint8_t*>(target + 1));
  const Bytes dsp(reinterpret_cast<const uint8_t*>(target->dsp), reinterpret_cast<const uint8_t*>(target->dsp + 1));
  const Bytes spc(reinterpret_cast<const uint8_t*>(target->spc), reinterpret_cast<const uint8_t*>(target->spc + 1));
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    snes_saveload_set_version(c.version);
    Apu* src = sound_unit();
    play(src, 90000);
    dsp_voices_to_records(src->dsp);
    c.state(src);
    Bytes block = save(src);
    apu_free(src);
    c.bytes(block);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load(target, block));
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("Audio block: "), std::string::npos) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(std::memcmp(target, unit.data(), unit.size()), 0) << "the unit untouched";
    EXPECT_EQ(std::memcmp(target->dsp, dsp.data(), dsp.size()), 0) << "the S-DSP untouched";
    EXPECT_EQ(std::memcmp(target->spc, spc.data(), spc.size()), 0) << "the SPC700 untouched";
  }
  // An undamaged block still loads.
  snes_saveload_set_version(kNow);
  Apu* src = sound_unit();
  const Bytes good = save(src);
  EXPECT_TRUE(load(target, good));
  EXPECT_EQ(target->owedCycles, 0u);
  EXPECT_EQ(save(target), good);
  apu_free(src);
  apu_free(target);
}

}  // namespace
