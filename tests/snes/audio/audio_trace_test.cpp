// Audio trace: port-watch events, drop runs, the once-a-second statistics
// line, the event and snapshot rings, the WAV dump read back, and the
// nanosecond clock's arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/env.h"
#include "snes/audio/audio_trace.h"
#include "tests/kit/temp_dir.h"

namespace {

// Milliseconds the trace sees as wall time. Tests move it by hand, so one-second boundaries fall
// on exact frames and no test has to sleep.
uint64_t s_fake_ms = 5000;
uint64_t fake_clock() { return s_fake_ms; }

// The trace is driven through free functions that share state between calls, so each test starts
// and ends with a reset. The environment is cached too: a setenv or unsetenv takes effect here
// only when halvex_env_reset_cache_for_tests follows it.
struct AudioTrace : ::testing::Test {
  void SetUp() override {
    unsetenv("HALVEX_AUDIO_STATS");
    halvex_env_reset_cache_for_tests();
    s_fake_ms = 5000;
    audio_trace_set_clock_for_tests(fake_clock);
    audio_trace_reset();
  }
  void TearDown() override {
    audio_trace_reset();
    audio_trace_set_clock_for_tests(nullptr);
    unsetenv("HALVEX_AUDIO_STATS");
    halvex_env_reset_cache_for_tests();
  }
  static AudioTraceStats stats() {
    AudioTraceStats s;
    audio_trace_get_stats(&s);
    return s;
  }
  // Copies from event 0 into a buffer of full ring size, then shrinks it to the count returned, so
  // tests can index the events that were really recorded.
  static std::vector<AudioTraceEvent> events() {
    std::vector<AudioTraceEvent> e(kAudioTraceEvents);
    uint64_t first = 0;
    e.resize(audio_trace_copy_events(0, kAudioTraceEvents, e.data(), &first));
    return e;
  }
  // Turns the event sequence into one digit per event, so a single string compare checks both
  // kinds and order. This works while kinds stay below 10; here 1 is a register write, 2 a drop
  // run, 3 a consume, and 4 to 8 are port events.
  static std::string kinds() {
    std::string k;
    for (const AudioTraceEvent& e : events()) k += char('0' + e.kind);
    return k;
  }
};

// The digit beside each call is the event kind it should add. A write makes the port fresh for the
// other side even when the value is unchanged, so the next read is recorded again, while a second
// read of the same write is not.
TEST_F(AudioTrace, RepeatedPortValuesRecordNothingUntilTheOtherSideTouchesThePort) {
  audio_trace_on_spc_port_write(0, 5);  // 6
  audio_trace_on_spc_port_write(0, 5);  // same value: nothing
  audio_trace_on_cpu_port_read(0, 5);   // fresh: 7
  audio_trace_on_cpu_port_read(0, 5);   // nothing
  audio_trace_on_spc_port_write(0, 5);  // marks it fresh again, no event
  audio_trace_on_cpu_port_read(0, 5);   // 7
  audio_trace_on_cpu_port_apply(1, 3);  // 8
  audio_trace_on_spc_port_read(1, 3);   // 5
  audio_trace_on_spc_port_read(1, 3);   // nothing
  audio_trace_on_cpu_port_write(2, 9);  // 4
  EXPECT_EQ(kinds(), "677854");
  AudioTraceStats s = stats();
  // The plain counters include the calls that left no event: three writes to port 0 count although
  // only the first was recorded. The _changed counters follow the recorded reads.
  EXPECT_EQ(s.spc_port_writes, 3u);
  EXPECT_EQ(s.cpu_port_reads_changed, 2u);
  EXPECT_EQ(s.spc_port_reads, 2u);
  EXPECT_EQ(s.spc_port_reads_changed, 1u);
  EXPECT_EQ(s.cpu_port_writes, 1u);

  // A non-zero value replaced before the SPC700 read it is an overwrite.
  audio_trace_on_cpu_port_apply(3, 1);
  audio_trace_on_cpu_port_apply(3, 2);
  audio_trace_on_spc_port_read(3, 2);
  // Replacing 2 is no overwrite because the SPC700 has just read it, and replacing the unread 0
  // with 4 is none because the lost value is zero. Only 1 replaced by 2 counts, hence the total of
  // 1.
  audio_trace_on_cpu_port_apply(3, 0);
  audio_trace_on_cpu_port_apply(3, 4);
  EXPECT_EQ(stats().port_overwrites[3], 1u);
}

TEST_F(AudioTrace, DroppedFramesMakeOneRunEventUntilSomethingElseHappens) {
  audio_trace_set_producer(1);
  // Four dropped frames in a row, of which only the one at 300 is loud enough for dropped_audible;
  // the frames at 10 are not.
  for (int i = 0; i < 4; i++) audio_trace_on_sample(int16_t(i == 2 ? 300 : 10), 0, 1, 8192);
  // A consume ends the open drop run even though no frame was kept in between, so the next dropped
  // frame starts a second run. Its event carries the third argument as arg and the four frames
  // produced so far as its time.
  audio_trace_on_consume(0, 534, 7658);
  audio_trace_on_sample(0, -257, 1, 8192);
  audio_trace_on_reg_write(0x4C, 0x01);
  // Both writes to 0x4C count in reg_writes, but only the non-zero one counts in kon_writes.
  audio_trace_on_reg_write(0x4C, 0x00);
  audio_trace_set_producer(0);
  audio_trace_on_sample(0, 0, 1, 8192);
  audio_trace_on_sample(0, 0, 0, 100);
  std::vector<AudioTraceEvent> e = events();
  // Reads as a run of 4, the consume, a run of 1, two register writes and a last run of 1 under
  // producer 0.
  ASSERT_EQ(kinds(), "232112");
  EXPECT_EQ(e[0].arg, 4u);
  EXPECT_EQ(e[0].producer, 1);
  EXPECT_EQ(e[1].arg, 7658u);
  EXPECT_EQ(e[1].time, 4u);
  EXPECT_EQ(e[2].arg, 1u);
  EXPECT_EQ(e[5].producer, 0);
  AudioTraceStats s = stats();
  EXPECT_EQ(s.produced, 7u);
  EXPECT_EQ(s.prod_cpu, 5u);
  EXPECT_EQ(s.dropped, 6u);
  EXPECT_EQ(s.dropped_audible, 2u);
  EXPECT_EQ(s.drop_runs, 3u);
  EXPECT_EQ(s.kon_writes, 1u);
  EXPECT_EQ(s.reg_writes, 2u);
  EXPECT_EQ(s.hiwater, 8192u);
  EXPECT_EQ(s.occupancy, 100u);
  EXPECT_EQ(audio_trace_consume_quantum(), 534u);
  audio_trace_on_consume(0, 2000, 0);
  EXPECT_EQ(audio_trace_consume_quantum(), 2000u);
}

TEST_F(AudioTrace, RingsKeepTheNewestAndReportTheOldestHeld) {
  // Ten more events than the ring holds, so events 0 to 9 are lost. A copy asked to start at 0
  // starts at 10 instead and reports that through first.
  for (uint32_t i = 0; i < kAudioTraceEvents + 10; i++) audio_trace_on_reg_write(uint8_t(i), 0);
  AudioTraceEvent e[4];
  uint64_t first = 0;
  EXPECT_EQ(audio_trace_copy_events(0, 4, e, &first), 4u);
  EXPECT_EQ(first, 10u);
  EXPECT_EQ(e[0].port, 10);
  // Only two events exist from this index on, so the copy returns 2 although there is room for 4.
  EXPECT_EQ(audio_trace_copy_events(kAudioTraceEvents + 8, 4, e, &first), 2u);
  EXPECT_EQ(e[1].port, uint8_t(kAudioTraceEvents + 9));

  // Each frame comes a full second after the last, so each takes a snapshot. Of 600, the newest
  // 512 remain, numbers 88 to 599; produced already counts the current frame, so the oldest one
  // shows 89.
  for (int i = 0; i < 600; i++) {
    audio_trace_on_sample(0, 0, 0, uint32_t(i));
    s_fake_ms += 1000;
  }
  AudioTraceSnap snaps[600];
  EXPECT_EQ(audio_trace_copy_snaps(0, 600, snaps, &first), 512u);
  EXPECT_EQ(first, 88u);
  EXPECT_EQ(snaps[0].produced, 89u);
  EXPECT_EQ(snaps[0].wall_ms, 5000u + 88 * 1000);
  EXPECT_EQ(snaps[511].occupancy, 599u);
}

// The S-DSP's hook records every frame but reads the clock only on the
// first frame and every 32nd after it.
TEST_F(AudioTrace, DspHookReadsTheClockEvery32Frames) {
  // Static because a lambda passed as a plain function pointer cannot capture. It is zeroed on
  // entry since it would otherwise keep its count if the test runs again in the same process.
  static int calls;
  calls = 0;
  audio_trace_set_clock_for_tests([]() -> uint64_t {
    calls++;
    return s_fake_ms;
  });
  for (int i = 0; i < 100; i++) {
    audio_trace_on_dsp_sample(int16_t(i), 0, 0, uint32_t(i));
    s_fake_ms += 1000;
  }
  EXPECT_EQ(calls, 4);  // frames 1, 32, 64, 96
  AudioTraceSnap snaps[8];
  uint64_t first = 0;
  ASSERT_EQ(audio_trace_copy_snaps(0, 8, snaps, &first), 4u);
  EXPECT_EQ(snaps[0].produced, 1u);
  EXPECT_EQ(snaps[1].produced, 32u);
  EXPECT_EQ(snaps[3].produced, 96u);
  // Fill equals the zero-based loop index, so frame 96 was passed 95. The statistics below still
  // show 99, as occupancy is updated on frames that skip the clock.
  EXPECT_EQ(snaps[3].occupancy, 95u);
  AudioTraceStats s = stats();
  EXPECT_EQ(s.produced, 100u);
  EXPECT_EQ(s.occupancy, 99u);
}

// The S-DSP's hook keeps the same record as the plain one through drops,
// producer changes and the clock reads: counts per producer, drop runs
// that a kept frame or another event ends, the frames in the PCM ring
// (dropped ones too) and the snapshots on frames 1 and 32.
TEST_F(AudioTrace, DspHookRecordsDropRunsProducersAndFrames) {
  // One row is count identical frames from one producer. reg_write_first puts a register write
  // ahead of the row, so that its event must come before the row's drop run.
  struct Run {
    int producer, count;
    int16_t left, right;
    int dropped;
    uint32_t fill;
    bool reg_write_first;
  };
  // The rows cover frames 0-2, 3, 4-5, 6, 7, 8-40, 41 and 42. Rows two and three are both dropped
  // and join into one run of 3 although their samples differ. A sample of 256 is not audible but
  // -257 is, which fixes the threshold on both sides.
  const Run runs[] = {
      {1, 3, 5, -5, 0, 10, false},   {1, 1, 300, 0, 1, 8192, false}, {1, 2, 0, 256, 1, 8192, false},
      {1, 1, 7, 7, 0, 8191, false},  {2, 1, -300, 0, 1, 8192, false}, {0, 33, 1, 2, 0, 100, false},
      {0, 1, 0, -257, 1, 8192, true}, {2, 1, 9, 9, 0, 40, false},
  };
  for (const Run& r : runs) {
    audio_trace_set_producer(r.producer);
    if (r.reg_write_first) audio_trace_on_reg_write(0x2C, 0x11);
    for (int i = 0; i < r.count; i++) {
      audio_trace_on_dsp_sample(r.left, r.right, r.dropped, r.fill);
      s_fake_ms += 1000;
    }
  }
  AudioTraceStats s = stats();
  EXPECT_EQ(s.produced, 43u);
  EXPECT_EQ(s.prod_cpu, 7u);
  EXPECT_EQ(s.prod_audio, 2u);
  EXPECT_EQ(s.dropped, 5u);
  EXPECT_EQ(s.dropped_audible, 3u);
  EXPECT_EQ(s.drop_runs, 3u);
  EXPECT_EQ(s.hiwater, 8192u);
  EXPECT_EQ(s.occupancy, 40u);
  const std::vector<AudioTraceEvent> e = events();
  // A run's time is the index of its first dropped frame: 3, 7 and 41. The register write comes
  // just before frame 41, so it precedes the last run.
  ASSERT_EQ(kinds(), "2212");
  EXPECT_EQ(e[0].arg, 3u);
  EXPECT_EQ(e[0].time, 3u);
  EXPECT_EQ(e[1].arg, 1u);
  EXPECT_EQ(e[1].time, 7u);
  EXPECT_EQ(e[1].producer, 2);
  EXPECT_EQ(e[3].time, 41u);
  EXPECT_EQ(e[3].producer, 0);
  AudioTraceSnap snaps[4];
  uint64_t first = 0;
  ASSERT_EQ(audio_trace_copy_snaps(0, 4, snaps, &first), 2u);
  EXPECT_EQ(snaps[0].produced, 1u);
  EXPECT_EQ(snaps[1].produced, 32u);
  // By frame 32 the runs of 3 and 1 are over, and the drop at frame 41 is still to come.
  EXPECT_EQ(snaps[1].dropped, 4u);
  EXPECT_EQ(snaps[1].occupancy, 100u);

  testkit::TempDir dir;
  const std::string wav = (dir / "dsp.wav").string();
  uint64_t start = 0;
  uint32_t written = 0;
  ASSERT_EQ(audio_trace_dump_wav(wav.c_str(), 0, 0, &start, &written), 0);
  ASSERT_EQ(written, 43u);
  std::ifstream f(wav, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 44u + 43 * 4);
  // Samples are little-endian 16-bit pairs after a 44-byte header. The casts to uint8_t matter
  // because a signed char would sign-extend and corrupt the high byte when the two are combined.
  auto frame = [&](int i, int side) {
    const size_t at = 44 + size_t(i) * 4 + size_t(side) * 2;
    return int16_t(uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8));
  };
  // Frame index, left, right. Dropped frames 3, 5, 7 and 41 are included, so a dump that left them
  // out would shift the later ones.
  const int16_t expect[][3] = {{0, 5, -5}, {3, 300, 0}, {5, 0, 256}, {6, 7, 7}, {7, -300, 0}, {40, 1, 2}, {41, 0, -257}, {42, 9, 9}};
  for (const auto& x : expect) {
    EXPECT_EQ(frame(x[0], 0), x[1]) << x[0];
    EXPECT_EQ(frame(x[0], 1), x[2]) << x[0];
  }
}

TEST_F(AudioTrace, StatisticsLineOncePerSecondToTheChosenOutput) {
  testkit::TempDir dir;
  const std::string path = (dir / "stats.txt").string();
  setenv("HALVEX_AUDIO_STATS", path.c_str(), 1);
  halvex_env_reset_cache_for_tests();
  for (int i = 0; i < 3000; i++) {
    audio_trace_on_sample(int16_t(i), 0, i == 5 ? 1 : 0, 40);
    // Of frames 0 to 998, 333 are multiples of 3 and add 1 ms each, then frame 999 adds 1000.
    // Frame 1000 is therefore at 5000 + 333 + 1000 = 6333, the first moment a second has passed
    // since the line at 5000.
    if (i % 1000 == 999) s_fake_ms += 1000;
    else s_fake_ms += (i % 3 == 0) ? 1 : 0;
  }
  // The file is read while the trace is still running, with no reset before it, so lines must
  // reach the file as they are written.
  std::vector<std::string> lines;
  std::istringstream in(testkit::read_text(path));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // The header plus lines at frames 0, 1000 and 2000.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "# ms produced consumed dropped dropped_audible drop_runs underflows consume_calls occupancy hiwater "
            "prod_cpu prod_audio missing_frames priming");
  EXPECT_EQ(lines[1], "5000 1 0 0 0 0 0 0 40 40 0 0 0 0");
  EXPECT_EQ(lines[2], "6333 1001 0 1 0 1 0 0 40 40 0 0 0 0");

  // "0" turns the line off and "1" sends it to stderr, where other text is taken as a file path.
  // The second frame comes 999 ms after the first, one short of a new line, so "1" gives just the
  // header and one line.
  for (const char* v : {"0", "1"}) {
    audio_trace_reset();
    setenv("HALVEX_AUDIO_STATS", v, 1);
    halvex_env_reset_cache_for_tests();
    testing::internal::CaptureStderr();
    audio_trace_on_sample(0, 0, 0, 0);
    s_fake_ms += 999;
    audio_trace_on_sample(0, 0, 0, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.empty(), *v == '0') << v;
    if (*v == '1') {
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    }
  }
}

// Reads a little-endian word. Each byte is widened before its shift, so a top byte of 0x80 or more
// does not shift into the sign bit of an int.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST_F(AudioTrace, WavDumpStartsAtTheOldestFrameHeldAndReadsBack) {
  const uint32_t total = kAudioTracePcmFrames + 1000;
  for (uint32_t i = 0; i < total; i++) audio_trace_on_sample(int16_t(i * 3), int16_t(-int(i & 0x3FFF)), 0, 0);
  testkit::TempDir dir;
  const std::string path = (dir / "dump.wav").string();
  // Starting both outputs at 99 shows that the dump really sets them. A frame count of 0 asks for
  // all frames held.
  uint64_t start = 99;
  uint32_t written = 99;
  ASSERT_EQ(audio_trace_dump_wav(path.c_str(), 0, 0, &start, &written), 0);
  EXPECT_EQ(start, 1000u);
  EXPECT_EQ(written, kAudioTracePcmFrames);
  std::vector<uint8_t> b = testkit::read_bytes(path);
  ASSERT_EQ(b.size(), 44u + 4u * kAudioTracePcmFrames);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(get32(b, 4), 36u + 4u * kAudioTracePcmFrames);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(get32(b, 16), 16u);
  EXPECT_EQ(get32(b, 20), 1u | 2u << 16);  // PCM, two channels
  EXPECT_EQ(get32(b, 24), 32040u);
  // Byte rate is 32040 frames times 4 bytes, and the next word packs the 4-byte frame size with 16
  // bits per sample.
  EXPECT_EQ(get32(b, 28), 128160u);
  EXPECT_EQ(get32(b, 32), 4u | 16u << 16);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  for (uint32_t f : {0u, 1u, 40000u, kAudioTracePcmFrames - 1}) {
    const uint32_t i = 1000 + f;
    const uint32_t w = get32(b, 44 + 4 * size_t(f));
    EXPECT_EQ(int16_t(w), int16_t(i * 3)) << f;
    EXPECT_EQ(int16_t(w >> 16), int16_t(-int(i & 0x3FFF))) << f;
  }

  ASSERT_EQ(audio_trace_dump_wav(path.c_str(), total - 10, 100, &start, &written), 0);
  EXPECT_EQ(start, total - 10);
  EXPECT_EQ(written, 10u);
  EXPECT_EQ(testkit::read_bytes(path).size(), 44u + 40u);
  // A start beyond the newest frame is not an error: the dump succeeds with no frames.
  ASSERT_EQ(audio_trace_dump_wav(path.c_str(), total + 50, 100, &start, &written), 0);
  EXPECT_EQ(written, 0u);

  testing::internal::CaptureStderr();
  EXPECT_EQ(audio_trace_dump_wav((dir / "no/such/dir.wav").string().c_str(), 0, 0, &start, &written), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot open"), std::string::npos);
  // A failed open also clears both outputs, so values from the previous dump do not linger.
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(audio_trace_dump_wav("", 0, 0, &start, &written), -1);
}

TEST_F(AudioTrace, DivergenceGroupsAndTheFirstBrrMismatch) {
  audio_trace_on_shadow_div(0.5, -1.5);
  audio_trace_on_shadow_div(0.25, 0.0);
  audio_trace_on_brr_compare(3, 0x34, 0x12, 100, 100, 0, 0);
  audio_trace_on_brr_compare(5, 0x78, 0x56, 16384, 0, 7, 8);
  audio_trace_on_brr_compare(6, 0, 0, 1, 2, 0, 0);
  AudioTraceStats s = stats();
  EXPECT_EQ(s.shadow.count, 2u);
  // Each comparison adds the mean of its two channels' squares: 1.25 from the first and 0.03125
  // from the second. largest goes by magnitude, so -1.5 gives 1.5.
  EXPECT_DOUBLE_EQ(s.shadow.sum_squares, (0.25 + 2.25) / 2 + 0.0625 / 2);
  EXPECT_DOUBLE_EQ(s.shadow.largest, 1.5);
  EXPECT_EQ(s.brr.count, 3u);
  EXPECT_DOUBLE_EQ(s.brr.largest, 0.5);
  // The first call matches and sets nothing, the second is kept, and the third mismatch does not
  // replace it. Its address joins 0x78 as low byte and 0x56 as high byte; the 0.5 above is 16384 /
  // 32768.
  EXPECT_EQ(s.first_brr_mismatch.flag, 1);
  EXPECT_EQ(s.first_brr_mismatch.voice, 5);
  EXPECT_EQ(uint16_t(s.first_brr_mismatch.address), 0x5678);
  EXPECT_EQ(s.first_brr_mismatch.context[1], 8);
}

TEST(AudioTraceClock, TicksToNanosecondsDoesNotOverflow) {
  struct Case {
    uint64_t count, freq;
  } cases[] = {{0, 1000}, {999, 1000}, {~0ull, 1000000000}, {60000000000000000ull, 3579545},
               {400000000000000000ull, 24000000}, {123456789012345ull, 10000000}};
  for (const Case& c : cases) {
    // The 128-bit product is exact, while count * 1000000000 in 64 bits would wrap for the last
    // four cases. Their quotients still fit in 64 bits, so the cast back loses nothing.
    const unsigned __int128 exact = (unsigned __int128)c.count * 1000000000u / c.freq;
    EXPECT_EQ(audio_trace_ticks_to_ns(c.count, c.freq), uint64_t(exact)) << c.count << " / " << c.freq;
  }
  // A frequency of 0 must give 0 and not divide by zero.
  EXPECT_EQ(audio_trace_ticks_to_ns(5, 0), 0u);
  const uint64_t a = audio_trace_wall_ns(), b = audio_trace_wall_ns();
  EXPECT_LE(a, b);
}

}  // namespace
