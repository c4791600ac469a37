// CPU-side audio bridge and the audio callback: port stamps, syncs, the
// end-of-frame catch-up, debt, the resampler's priming, fades and ratio,
// volume, observers and the high-level upload. Runs with SDL's dummy driver.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bus/apu_bridge.h"
#include "snes/audio/apu.h"
#include "snes/audio/audio_callback.h"
#include "snes/audio/dsp.h"
#include "snes/audio/spc.h"
#include "snes/snes.h"
#include "tests/kit/synth_rom.h"

namespace {

// The player's audio switch and volume, as the launcher's settings hold them.
struct {
  int32_t EnableAudio, Volume;
} s_controls;

struct Bridge : ::testing::Test {
  std::vector<uint8_t> rom;
  void SetUp() override {
    ASSERT_TRUE(snes_apu_mutex_create());
    testkit::SynthRom r;
    build(r);
    rom = r.image();
    ASSERT_NE(SnesInit(rom.data(), int(rom.size())), nullptr);
    apu_reset(apu());
    g_cpu.master_cycles = 0;
    rtl_reset_host_pacing();
    g_snes_apu_time.debt = 0;
    audio_out_set_rate(32040);
    audio_out_reset_renderer();
    audio_callback_reset_priming();
    s_controls.EnableAudio = 1;
    s_controls.Volume = 100;
    audio_callback_set_controls(&s_controls.EnableAudio, &s_controls.Volume);
  }
  virtual void build(testkit::SynthRom&) {}
  void TearDown() override { audio_out_free_block(); }
  static Apu* apu() { return g_snes->apu; }
  static Dsp* dsp() { return g_snes->apu->dsp; }
  // Puts n frames in the output ring: left = base + i, right = -(base + i).
  static void fillRing(uint32_t n, int base, int step = 1) {
    Dsp* d = dsp();
    for (uint32_t i = 0; i < n; i++) {
      int16_t* slot = d->outRing[(d->outWrite + i) & (kDspRingFrames - 1)];
      slot[0] = int16_t(base + int(i) * step);
      slot[1] = int16_t(-(base + int(i) * step));
    }
    d->outWrite += n;
  }
};

// ---- time stamps and syncs ----

TEST_F(Bridge, StampsFollowTheCpuPositionInTheFrame) {
  snes_frame_counter = 3;
  rtl_apu_begin_frame(1000);
  EXPECT_TRUE(rtl_apu_frame_timeline_active());
  EXPECT_EQ(rtl_apu_target_cycle(1000), 3u * 17088);
  EXPECT_EQ(rtl_apu_target_cycle(1000 + 178684), 3u * 17088 + 8544);
  // At or past the frame's length the stamp stays on its last cycle.
  EXPECT_EQ(rtl_apu_target_cycle(1000 + 357367), 3u * 17088 + 17087);
  EXPECT_EQ(rtl_apu_target_cycle(1000 + 357368), 3u * 17088 + 17087);
  EXPECT_EQ(rtl_apu_target_cycle(1000 + 900000), 3u * 17088 + 17087);
  // Extended timing: from the frame-clock words, no cap.
  RtlEnableExtendedFrameTiming();
  g_snes_apu_time.frame_clock[0] = 1000;
  g_snes_apu_time.frame_clock[1] = 50000;
  EXPECT_EQ(rtl_apu_target_cycle(1000 + 2 * 357368), 50000u + 2 * 17088);
  EXPECT_EQ(rtl_apu_target_cycle(10), 50000u);
  g_snes_apu_time.extended = 0;
}

TEST_F(Bridge, PortWritesAreQueuedAndTheFrameEndCatchesUp) {
  apu()->spc->stopped = 1;
  snes_frame_counter = 0;
  rtl_apu_begin_frame(0);
  g_cpu.master_cycles = 357368 / 4;  // a quarter into the frame: stamp 4272
  RtlApuWrite(0x2141, 0x5A);
  g_cpu.master_cycles = 357368 / 2;  // stamp 8544
  RtlApuWrite(0x2143 + 0x3C, 0x6B);  // mirror of port 3
  EXPECT_EQ(apu_portQueueDepth(apu()), 2);
  EXPECT_EQ(apu()->inPorts[1], 0);  // not yet applied: nothing ran
  EXPECT_EQ(apu()->portQueue[1].dueCycle - apu()->portQueue[0].dueCycle, 8544u - 4272u);

  // A port read first runs the APU up to the CPU's time.
  snes_apu_lock();
  rtl_sync_apu_to_cpu_locked();
  snes_apu_unlock();
  EXPECT_EQ(apu_portQueueDepth(apu()), 0);
  EXPECT_EQ(apu()->inPorts[1], 0x5A);
  EXPECT_EQ(apu()->inPorts[3], 0x6B);

  // End of frame: the counter advanced, the APU runs to 17,088 on the line.
  const uint64_t base = apu()->anchorCycle - apu()->anchorStamp;
  snes_frame_counter = 1;
  rtl_apu_end_of_frame();
  EXPECT_EQ(apu()->totalCycles, base + 17088);
  // Next frame: stamps continue from the last target.
  rtl_apu_begin_frame(357368);
  g_cpu.master_cycles = 357368;
  RtlApuWrite(0x2140, 1);
  EXPECT_EQ(apu()->portQueue[2].dueCycle, base + 17088);
}

TEST_F(Bridge, OffTheTimelineWritesAreImmediateAndPayTheDebt) {
  apu()->spc->stopped = 1;
  ASSERT_FALSE(rtl_apu_frame_timeline_active());
  g_snes_apu_time.port_count = 700;  // 700 CPU cycles of bus activity = 200 SPC700 cycles
  const uint64_t before = apu()->totalCycles;
  RtlApuWrite(0x2142, 0x77);
  EXPECT_EQ(apu()->inPorts[2], 0x77);
  EXPECT_EQ(apu_portQueueDepth(apu()), 0);
  EXPECT_EQ(apu()->totalCycles - before, 200u);
  EXPECT_EQ(g_snes_apu_time.last_sync_cycles, 700u);
  // While the interpreter drives the APU itself, no debt is added.
  g_interp_apu_driving = 1;
  g_snes_apu_time.port_count = 1400;
  RtlApuWrite(0x2142, 0x78);
  EXPECT_EQ(apu()->totalCycles - before, 200u);
  g_interp_apu_driving = 0;
}

int s_seen_writes = 0;
int obs_count(uint16_t, uint8_t) { s_seen_writes++; return 0; }
int obs_eat_port0(uint16_t a, uint8_t) { return (a & 3) == 0; }
int robs_invert(uint16_t, uint8_t* v) { *v = uint8_t(~*v); return 1; }
int robs_never(uint16_t, uint8_t* v) { *v = 0; return 0; }
template <int N> int obs_n(uint16_t, uint8_t) { return 0; }

TEST_F(Bridge, PortObservers) {
  ASSERT_EQ(snes_apu_add_port_observer(obs_eat_port0), 1);
  ASSERT_EQ(snes_apu_add_port_observer(obs_count), 1);
  EXPECT_EQ(snes_apu_add_port_observer(obs_count), 1);  // already there
  EXPECT_EQ(snes_apu_add_port_observer(nullptr), 0);
  s_seen_writes = 0;
  RtlApuWrite(0x2140, 0x99);  // consumed, yet every observer still sees it
  EXPECT_EQ(s_seen_writes, 1);
  EXPECT_EQ(apu()->inPorts[0], 0);
  RtlApuWrite(0x2141, 0x98);
  EXPECT_EQ(apu()->inPorts[1], 0x98);
  EXPECT_EQ(s_seen_writes, 2);
  snes_apu_remove_port_observer(obs_eat_port0);
  snes_apu_remove_port_observer(obs_count);
  RtlApuWrite(0x2140, 0x97);
  EXPECT_EQ(apu()->inPorts[0], 0x97);

  // Eight fit, the ninth does not.
  SnesApuPortObserver fns[9] = {obs_n<0>, obs_n<1>, obs_n<2>, obs_n<3>, obs_n<4>,
                               obs_n<5>, obs_n<6>, obs_n<7>, obs_n<8>};
  for (int k = 0; k < 8; k++) EXPECT_EQ(snes_apu_add_port_observer(fns[k]), 1);
  EXPECT_EQ(snes_apu_add_port_observer(fns[8]), 0);
  for (int k = 0; k < 9; k++) snes_apu_remove_port_observer(fns[k]);
  EXPECT_EQ(snes_apu_add_port_observer(fns[8]), 1);
  snes_apu_remove_port_observer(fns[8]);

  // Read chain: stops at the first observer that returns non-zero.
  ASSERT_EQ(snes_apu_add_port_read_observer(robs_invert), 1);
  ASSERT_EQ(snes_apu_add_port_read_observer(robs_never), 1);
  EXPECT_EQ(snes_apu_port_observers_read(0x2140, 0x0F), 0xF0);
  snes_apu_remove_port_read_observer(robs_invert);
  EXPECT_EQ(snes_apu_port_observers_read(0x2140, 0x0F), 0x00);
  snes_apu_remove_port_read_observer(robs_never);
  EXPECT_EQ(snes_apu_port_observers_read(0x2140, 0x0F), 0x0F);
}

// ---- resampler ----

TEST_F(Bridge, RendererPrimesThenFadesIn) {
  std::vector<int16_t> out(2 * 534, 0x1111);
  fillRing(2135, 1000);
  audio_out_render(out.data(), 534, 2);
  for (int16_t s : out) ASSERT_EQ(s, 0);
  EXPECT_EQ(dsp_available(dsp()), 2135u);  // nothing consumed while priming

  fillRing(1, 1000 + 2135);  // 2,136: playback starts
  audio_out_render(out.data(), 534, 2);
  // Ratio exactly 1 at rate 32,040: output frame i is ring frame i, the first
  // 64 scaled by i/64.
  for (int i = 0; i < 534; i++) {
    int v = 1000 + i;
    int want = i < 64 ? int16_t(v) * i / 64 : v;
    ASSERT_EQ(out[2 * i], want) << i;
    ASSERT_EQ(out[2 * i + 1], i < 64 ? int16_t(-v) * i / 64 : -v) << i;
  }
  EXPECT_EQ(dsp_available(dsp()), 2136u - 534);
}

TEST_F(Bridge, UnderflowFadesOutAndPrimesAgain) {
  std::vector<int16_t> out(2 * 534);
  fillRing(2136, 2000, 0);
  audio_out_render(out.data(), 534, 2);  // primed, fade-in done
  // Drain to 100 frames, then ask for a whole block.
  dsp_advance(dsp(), dsp_available(dsp()) - 100);
  audio_out_render(out.data(), 534, 2);
  // The frames that could be made carry the value; then 64 frames fade the
  // last one out (63/64 .. 0/64) and the rest is silence.
  int n = 0;
  while (n < 534 && out[2 * n] == 2000) n++;
  ASSERT_GT(n, 90);
  ASSERT_LT(n, 100);
  for (int k = 0; k < 64; k++) ASSERT_EQ(out[2 * (n + k)], 2000 * (63 - k) / 64) << k;
  for (int i = n + 64; i < 534; i++) ASSERT_EQ(out[2 * i], 0) << i;
  // Priming again: silence even with 2,000 frames waiting.
  fillRing(2000, 500, 0);
  const uint32_t avail = dsp_available(dsp());
  audio_out_render(out.data(), 534, 2);
  for (int i = 0; i < 534; i++) ASSERT_EQ(out[2 * i], 0);
  EXPECT_EQ(dsp_available(dsp()), avail);
}

TEST_F(Bridge, FillAverageSetsTheRatio) {
  struct Row {
    uint32_t fill;
    double ratio;
  } rows[] = {{2136, 1.0}, {2200, 1.0 + 0.05 * 64 / 2136}, {2400, 1.005}, {6000, 1.005}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fill);
    audio_out_reset_renderer();
    dsp_advance(dsp(), dsp_available(dsp()));
    fillRing(r.fill, 0, 0);
    std::vector<int16_t> out(2 * 534);
    audio_out_render(out.data(), 534, 2);
    const uint32_t consumed = r.fill - dsp_available(dsp());
    EXPECT_EQ(consumed, uint32_t(534 * r.ratio));
  }
  // Output rate: 48 kHz takes 32,040 / 48,000 input frames per output frame.
  audio_out_set_rate(48000);
  EXPECT_EQ(audio_out_rate(), 48000.0);
  audio_out_set_rate(500);  // refused
  EXPECT_EQ(audio_out_rate(), 48000.0);
  audio_out_reset_renderer();
  dsp_advance(dsp(), dsp_available(dsp()));
  fillRing(2136, 0, 0);
  std::vector<int16_t> out(2 * 800);
  audio_out_render(out.data(), 800, 2);
  EXPECT_EQ(2136 - dsp_available(dsp()), uint32_t(800 * 32040.0 / 48000.0));
}

TEST_F(Bridge, LinearInterpolationBetweenFrames) {
  audio_out_set_rate(64080);  // half a frame per output frame
  fillRing(2136, 0, 100);
  std::vector<int16_t> out(2 * 200);
  audio_out_render(out.data(), 200, 2);
  for (int i = 64; i < 200; i++) ASSERT_EQ(out[2 * i], 50 * i) << i;
  for (int i = 64; i < 200; i++) ASSERT_EQ(out[2 * i + 1], -50 * i) << i;
}

TEST_F(Bridge, FastForwardTrimsAndCrossFades) {
  std::vector<int16_t> out(2 * 534);
  fillRing(4000, 1000, 0);
  audio_out_render(out.data(), 534, 2);  // last output frame is 1000 / -1000
  ASSERT_EQ(out[2 * 533], 1000);
  audio_out_set_fast_forward(true);
  fillRing(4000, 0, 0);  // fast-forward piles up frames of 0
  audio_out_set_fast_forward(false);
  EXPECT_EQ(dsp_available(dsp()), 2136u);  // trimmed to the target fill
  audio_out_render(out.data(), 534, 2);
  // Cross-fade from the last output over 128 frames:
  // (anchor x (R - 1) + sample x (129 - R)) / 128 with R = 128, 127, ...
  // The trim dropped the oldest frames, so the ring now holds only zeros.
  for (int i = 0; i < 128; i++) {
    const int R = 128 - i;
    const int want = 1000 * (R - 1) / 128;
    ASSERT_EQ(out[2 * i], want) << i;
    ASSERT_EQ(out[2 * i + 1], -want) << i;
  }
  EXPECT_EQ(out[2 * 200], 0);
}

// Nobody consumed audio for 250 ms or more: the APU is owed 1,024 cycles per
// millisecond since the previous call, at most 32 ms' worth.
TEST_F(Bridge, DebtFallsBackToTheWallClock) {
  rtl_accumulate_apu_catchup();
  g_snes_apu_time.debt = 0;
  SDL_Delay(260);
  rtl_accumulate_apu_catchup();
  EXPECT_EQ(g_snes_apu_time.debt, 32.0 * 1024);
  // Consumption resumes: no extra.
  fillRing(10, 0, 0);
  dsp_advance(dsp(), 5);
  g_snes_apu_time.debt = 0;
  SDL_Delay(40);
  rtl_accumulate_apu_catchup();
  EXPECT_EQ(g_snes_apu_time.debt, 0.0);
}

// ---- audio callback ----

TEST_F(Bridge, CallbackPrimingAtTheThreshold) {
  ASSERT_TRUE(audio_out_allocate_block(32040));
  EXPECT_EQ(g_frames_per_block, 534);
  std::vector<uint8_t> stream(534 * 4, 0xAB);
  fillRing(2135, 7, 0);
  AudioCallback(nullptr, stream.data(), int(stream.size()));
  for (uint8_t b : stream) ASSERT_EQ(b, 0);
  EXPECT_EQ(dsp_available(dsp()), 2135u);
  EXPECT_FALSE(audio_callback_primed());
  fillRing(1, 7, 0);  // 2,136
  AudioCallback(nullptr, stream.data(), int(stream.size()));
  EXPECT_TRUE(audio_callback_primed());
  EXPECT_EQ(dsp_available(dsp()), 2136u - 534);
  // A rendered block that leaves 3 frames or fewer clears the flag.
  dsp_advance(dsp(), dsp_available(dsp()) - 200);
  AudioCallback(nullptr, stream.data(), int(stream.size()));
  EXPECT_FALSE(audio_callback_primed());
}

TEST_F(Bridge, CallbackBlocksAndRequestSizes) {
  ASSERT_TRUE(audio_out_allocate_block(32040));
  fillRing(6000, 0, 1);
  // A request of two and a half blocks is served by three blocks.
  std::vector<uint8_t> big(534 * 4 * 5 / 2);
  AudioCallback(nullptr, big.data(), int(big.size()));
  // Well above the fill target the ratio is 1.005: 3 x 534 x 1.005 frames.
  EXPECT_EQ(6000 - dsp_available(dsp()), 1610u);
  // The rest of the third block serves the next small request.
  std::vector<uint8_t> small(534 * 2);
  AudioCallback(nullptr, small.data(), int(small.size()));
  EXPECT_EQ(6000 - dsp_available(dsp()), 1610u);
  int16_t first;
  memcpy(&first, small.data(), 2);
  EXPECT_NEAR(first, 1341, 1);  // output frame 1,335 reads ring position 1,335 x 1.005
}

TEST_F(Bridge, CallbackVolumeAndSwitch) {
  ASSERT_TRUE(audio_out_allocate_block(32040));
  struct Row {
    int enable, volume;
    int16_t l, r;
  } rows[] = {{1, 100, 3, -3}, {1, 50, 1, -1}, {1, 1, 0, 0}, {1, 0, 0, 0}, {0, 100, 0, 0}, {1, 99, 2, -2}};
  fillRing(8000, 3, 0);
  std::vector<uint8_t> stream(534 * 4);
  AudioCallback(nullptr, stream.data(), int(stream.size()));  // past the fade-in
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.enable << "/" << r.volume);
    s_controls.EnableAudio = r.enable;
    s_controls.Volume = r.volume;
    dsp_advance(dsp(), dsp_available(dsp()));
    fillRing(3000, 3, 0);
    AudioCallback(nullptr, stream.data(), int(stream.size()));
    int16_t s[2];
    memcpy(s, stream.data() + 4 * 100, 4);
    EXPECT_EQ(s[0], r.l);
    EXPECT_EQ(s[1], r.r);
    EXPECT_GE(3000u - dsp_available(dsp()), 534u);  // consumed as usual
  }
}

TEST_F(Bridge, CallbackWithoutConsoleOrBufferIsSilent) {
  std::vector<uint8_t> stream(256, 0xCD);
  AudioCallback(nullptr, stream.data(), int(stream.size()));  // no block buffer yet
  for (uint8_t b : stream) ASSERT_EQ(b, 0);
  ASSERT_TRUE(audio_out_allocate_block(44100));
  EXPECT_EQ(g_frames_per_block, (44100 * 534 + 16020) / 32040);
  Snes* saved = g_snes;
  g_snes = nullptr;
  std::fill(stream.begin(), stream.end(), 0xCD);
  AudioCallback(nullptr, stream.data(), int(stream.size()));
  g_snes = saved;
  for (uint8_t b : stream) ASSERT_EQ(b, 0);
  EXPECT_FALSE(audio_callback_primed());
}

// The dummy SDL device calls the callback on its own thread.
TEST_F(Bridge, DummyDevicePullsFromTheRing) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  ASSERT_TRUE(audio_out_allocate_block(32040));
  SDL_AudioSpec want{}, have{};
  want.freq = 32040;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 512;
  want.callback = AudioCallback;
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  ASSERT_NE(dev, 0u) << SDL_GetError();
  snes_apu_lock();
  fillRing(6000, 0, 0);
  snes_apu_unlock();
  SDL_PauseAudioDevice(dev, 0);
  uint32_t left = 6000;
  for (int k = 0; k < 100 && left == 6000; k++) {
    SDL_Delay(10);
    snes_apu_lock();
    left = dsp_available(dsp());
    snes_apu_unlock();
  }
  SDL_CloseAudioDevice(dev);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  EXPECT_LT(left, 6000u);
}

// The APU mutex nests on one thread and keeps a second one out until the
// outermost unlock; an unlock by a thread that holds nothing changes nothing.
TEST_F(Bridge, ApuMutexNestsAndExcludes) {
  std::atomic<int> phase{0};
  long shared = 0;
  snes_apu_lock();
  snes_apu_lock();
  std::thread other([&] {
    snes_apu_unlock();  // not held here
    phase = 1;
    snes_apu_lock();
    phase = 2;
    for (int k = 0; k < 100000; k++) {
      snes_apu_lock();
      shared++;
      snes_apu_unlock();
    }
    snes_apu_unlock();
  });
  while (phase.load() < 1) std::this_thread::yield();
  SDL_Delay(20);
  EXPECT_EQ(phase.load(), 1);  // still held once
  snes_apu_unlock();
  SDL_Delay(20);
  EXPECT_EQ(phase.load(), 1);  // the outer lock still stands
  snes_apu_unlock();
  for (int k = 0; k < 100000; k++) {
    SnesApuGuard g;
    shared++;
  }
  other.join();
  EXPECT_EQ(phase.load(), 2);
  EXPECT_EQ(shared, 200000);
}

// ---- high-level upload ----

// Stream in ROM at $00:9000: a 6-byte program for $0500, then the entry.
struct Upload : Bridge {
  void build(testkit::SynthRom& r) override {
    r.put(0x009000, {0x06, 0x00, 0x00, 0x05,                    // 6 bytes to $0500
                     0xE8, 0x42, 0xC4, 0xF4, 0xFF, 0x00,        // MOV A,#$42; MOV $F4,A; STOP
                     0x00, 0x00, 0x00, 0x05});                  // end, entry $0500
    // A stream of 600 one-byte blocks without an end.
    std::vector<uint8_t> bad;
    for (int k = 0; k < 600; k++) bad.insert(bad.end(), {0x01, 0x00, 0x00, 0x06, 0xEA});
    r.put(0x00A000, bad);
  }
  void pointAt(uint32_t a) {
    g_cpu.dp = 0x0010;
    g_ram[0x10] = uint8_t(a);
    g_ram[0x11] = uint8_t(a >> 8);
    g_ram[0x12] = uint8_t(a >> 16);
  }
};

TEST_F(Upload, ImmediateModeStartsTheProgram) {
  pointAt(0x009000);
  g_cpu.x = 0x1234;
  g_cpu.y = 0x5678;
  g_cpu.a = 0xABCD;
  g_cpu.n = 1;
  g_cpu.z = 0;
  ASSERT_EQ(RtlHandleSpcUpload(&g_cpu), 1);
  EXPECT_EQ(g_cpu.x, 0);
  EXPECT_EQ(g_cpu.y, 0);
  EXPECT_EQ(g_cpu.a, 0xAB00);
  EXPECT_EQ(g_cpu.n, 0);
  EXPECT_EQ(g_cpu.z, 1);
  EXPECT_EQ(g_cpu.p & 0x82, 0x02);
  EXPECT_EQ(apu()->romReadable, 0);
  EXPECT_EQ(apu()->spc->pc, 0x0500);
  EXPECT_EQ(apu()->spc->sp, 0xEF);
  EXPECT_EQ(apu()->ram[0x0501], 0x42);
  for (int k = 0; k < 100 && !apu()->spc->stopped; k++) apu_cycle(apu());
  EXPECT_EQ(apu()->outPorts[0], 0x42);
}

TEST_F(Upload, LiveModeFinishesThroughTheSoundProgramsHandshake) {
  // The boot program runs from RAM with the ROM overlay off, as a sound
  // program that went back to its loader would.
  memcpy(&apu()->ram[0xFFC0], bootRom, 64);
  apu()->romReadable = 0;
  pointAt(0x009000);
  ASSERT_EQ(RtlUploadSpcImageFromDpLive(&g_cpu), 1);
  for (int k = 0; k < 1000 && !apu()->spc->stopped; k++) apu_cycle(apu());
  EXPECT_TRUE(apu()->spc->stopped);
  EXPECT_EQ(apu()->outPorts[0], 0x42);
}

TEST_F(Upload, StreamWithoutEndIsRefused) {
  pointAt(0x00A000);
  testing::internal::CaptureStderr();
  EXPECT_EQ(RtlUploadSpcImageFromDp(&g_cpu), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[apu] bad SPC upload stream at 00:A000"), std::string::npos) << err;
  EXPECT_EQ(apu()->romReadable, 1);  // nothing started
}

}  // namespace
