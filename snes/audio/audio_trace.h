// Audio trace: an always-on, low-cost record of what happens to sound between
// the emulated CPU and the host device. Hooks from the APU, the S-DSP, the
// port entries, the catch-up and the resampler count frames produced,
// consumed and dropped, underflows, priming, port traffic and register
// writes; a ring keeps recent events, another the last 65,536 produced
// frames, and once a second a snapshot is taken (and, with
// HALVEX_AUDIO_STATS, a statistics line printed). Hooks do no locking: their
// callers hold the APU mutex or run on the main thread; queries take it.
#pragma once
#include <cstdint>

struct AudioTraceDivergence {
  uint64_t count;
  double sum_squares;
  double largest;
};

struct AudioTraceBrrMismatch {
  int32_t flag;
  int16_t voice;
  int16_t address;
  int32_t first;
  int32_t second;
  int32_t context[2];
};

struct AudioTraceStats {
  uint64_t produced;
  uint64_t prod_cpu;
  uint64_t prod_audio;
  uint64_t dropped;
  uint64_t drop_runs;
  uint64_t dropped_audible;
  uint64_t consumed;
  uint64_t ff_discarded;
  uint64_t underflows;
  uint64_t priming;
  uint64_t missing_frames;
  uint64_t consume_calls;
  uint64_t reg_writes;
  uint64_t kon_writes;
  uint32_t hiwater;
  uint32_t occupancy;
  uint64_t events;
  uint64_t snaps;
  uint64_t pace_cycles;
  uint64_t pace_calls;
  int32_t pace_last;
  uint64_t sync_cycles_frame;
  uint64_t sync_cycles_port;
  uint64_t cpu_port_writes;
  uint64_t spc_port_reads;
  uint64_t spc_port_reads_changed;
  uint64_t spc_port_writes;
  uint64_t cpu_port_reads_changed;
  uint64_t port_overwrites[4];
  AudioTraceDivergence shadow;
  AudioTraceDivergence faithful;
  AudioTraceDivergence brr;
  AudioTraceBrrMismatch first_brr_mismatch;
  AudioTraceDivergence echo;
};

// Event kinds.
enum : uint8_t {
  kAudioEventRegWrite = 1,
  kAudioEventDropRun = 2,
  kAudioEventConsume = 3,
  kAudioEventCpuPortWrite = 4,
  kAudioEventSpcPortRead = 5,
  kAudioEventSpcPortWrite = 6,
  kAudioEventCpuPortRead = 7,
  kAudioEventCpuPortApply = 8,
};

struct AudioTraceEvent {
  uint64_t time;  // frames produced when it happened
  uint32_t arg;
  uint8_t kind;
  uint8_t port;  // or register
  uint8_t value;
  uint8_t producer;
};
static_assert(sizeof(AudioTraceEvent) == 16, "event layout");

struct AudioTraceSnap {
  uint64_t wall_ms;
  uint64_t produced;
  uint64_t dropped;
  uint64_t consumed;
  uint32_t occupancy;
};
static_assert(sizeof(AudioTraceSnap) == 40, "snapshot layout");

constexpr uint32_t kAudioTraceEvents = 16384;
constexpr uint32_t kAudioTracePcmFrames = 65536;
constexpr uint32_t kAudioTraceSnaps = 512;
constexpr uint32_t kAudioTraceClockEvery = 32;

// ---- hooks ----
void audio_trace_on_cpu_port_write(int port, uint8_t value);
void audio_trace_on_cpu_port_apply(int port, uint8_t value);
void audio_trace_on_cpu_port_read(int port, uint8_t value);
void audio_trace_on_spc_port_read(int port, uint8_t value);
// Counts n further SPC700 reads of ports it read last with the same values
// (a polling loop the APU ran without interpreting it).
void audio_trace_on_spc_port_rereads(uint64_t n);
void audio_trace_on_spc_port_write(int port, uint8_t value);
void audio_trace_on_reg_write(uint8_t reg, uint8_t value);
void audio_trace_on_sample(int16_t left, int16_t right, int dropped, uint32_t fill);
// The S-DSP's per-frame hook, below: the same record, but the clock for the
// once-a-second snapshot is read only every kAudioTraceClockEvery frames
// (1 ms of sound), not on each. This is the hook's rare case (a frame
// dropped, or the clock due), made out of line.
void audio_trace_on_dsp_sample_slow(int16_t left, int16_t right, int dropped, uint32_t fill);
// A stretch of silent S-DSP frames, as that many calls of the hook above:
// `kept` frames into the ring, whose fill was `fill` before them, then
// `dropped` frames dropped.
void audio_trace_on_dsp_silence(uint32_t kept, uint64_t dropped, uint32_t fill);
void audio_trace_on_consume(uint32_t oldRead, uint32_t count, uint32_t left);
// Who is making frames now (0 none, 1 the CPU's catch-up, 2 the audio
// thread), as stamped on the events and counted per frame.
inline int g_audio_trace_producer = 0;

// The state the S-DSP's hook touches on every frame, kept here so that its
// common case is made inline at the caller; audio_trace.cpp owns it.
namespace audio_trace_detail {
inline AudioTraceStats stats;
inline uint32_t pcm[kAudioTracePcmFrames];
inline int64_t open_drop_event = -1;  // the drop run's event, -1 none open
inline bool snap_taken = false;
// The producer's frame count (prod_cpu, prod_audio, or one nobody reads).
inline uint64_t prod_none;
inline uint64_t* prod_count = &prod_none;
}  // namespace audio_trace_detail

inline void audio_trace_set_producer(int tag) {
  namespace t = audio_trace_detail;
  g_audio_trace_producer = tag;
  t::prod_count = tag == 1 ? &t::stats.prod_cpu : tag == 2 ? &t::stats.prod_audio : &t::prod_none;
}

// A frame from the S-DSP, `dropped` of it (0 or 1) dropped, the output
// ring's fill `fill` after it. Kept and with no clock read due, it is
// recorded here.
inline void audio_trace_on_dsp_sample(int16_t left, int16_t right, int dropped, uint32_t fill) {
  namespace t = audio_trace_detail;
  AudioTraceStats& s = t::stats;
  const uint64_t n = s.produced;
  if (dropped > 0 || !t::snap_taken || ((n + 1) & (kAudioTraceClockEvery - 1)) == 0) [[unlikely]] {
    audio_trace_on_dsp_sample_slow(left, right, dropped, fill);
    return;
  }
  t::pcm[n & (kAudioTracePcmFrames - 1)] = uint32_t(uint16_t(left)) | uint32_t(uint16_t(right)) << 16;
  t::open_drop_event = -1;
  s.produced = n + 1;
  ++*t::prod_count;
  if (fill > s.hiwater) s.hiwater = fill;
  s.occupancy = fill;
}
// The frame driver's count of completed frames, stamped on port writes;
// handed over at start-up (null: 0).
void audio_trace_set_frame_counter(const uint32_t* frames);
// `cycles` run (or owed) by a sync of the APU to the CPU: the frame end's
// (frameFlag 1) or a port access's (0). Inline: the batch's every hand-over
// on the frame line counts its owed sync here.
inline void audio_trace_on_guest_sync(int frameFlag, uint64_t cycles) {
  namespace t = audio_trace_detail;
  (frameFlag == 1 ? t::stats.sync_cycles_frame : t::stats.sync_cycles_port) += cycles;
}
void audio_trace_on_pace(int consumerAlive, uint64_t extraCycles);
void audio_trace_on_output_priming(uint32_t available);
void audio_trace_on_output_underflow(uint32_t available, int framesShort);
void audio_trace_on_fast_forward_discard(uint32_t dropped, uint32_t left);
void audio_trace_on_shadow_div(double a, double b);
void audio_trace_on_faithful_div(double x);
void audio_trace_on_echo_div(double x);
void audio_trace_on_brr_compare(int voice, uint8_t addressLow, uint8_t addressHigh, int32_t first, int32_t second,
                                int32_t context0, int32_t context1);

// ---- queries ----
void audio_trace_get_stats(AudioTraceStats* out);
// Copies events from index `from` on (never older than the oldest still
// held), at most max; *first gets the oldest index held. Returns the count.
uint32_t audio_trace_copy_events(uint64_t from, uint32_t max, AudioTraceEvent* out, uint64_t* first);
uint32_t audio_trace_copy_snaps(uint64_t from, uint32_t max, AudioTraceSnap* out, uint64_t* first);
// Writes up to count (0 = 65,536) produced frames from `from` on as a
// 32,040 Hz stereo WAV file; 0 with the first frame and the count written,
// or -1 (outputs zeroed).
int audio_trace_dump_wav(const char* path, uint64_t from, uint32_t count, uint64_t* start, uint32_t* written);
void audio_trace_sample_clocks(uint64_t* produced, uint64_t* consumed);
// Largest single consumption, at least 534 frames.
uint32_t audio_trace_consume_quantum();
uint64_t audio_trace_wall_ms();
uint64_t audio_trace_wall_ns();
// count ticks of a clock of freq Hz in nanoseconds, without overflowing.
uint64_t audio_trace_ticks_to_ns(uint64_t count, uint64_t freq);

// Tests and tools: forget everything (the statistics switch is read again)
// and optionally replace the millisecond clock (null restores it).
void audio_trace_reset();
void audio_trace_set_clock_for_tests(uint64_t (*clock_ms)());
