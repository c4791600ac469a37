/*
 * Keeps a running record of the audio path: counters, plus rings of events, samples and periodic
 * snapshots. Hooks along the path update the counters and stamp events with the number of samples
 * produced so far, which serves as the common clock. Ring entries are numbered by running totals
 * and masked by size - 1, so ring sizes must be powers of two. The hooks take no lock themselves,
 * while the copying readers and the reset hold the APU mutex. Snapshots can also be written as
 * lines of text, as an environment variable decides.
 */
#include "snes/audio/audio_trace.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/bytes.h"
#include "base/env.h"
#include "snes/audio/audio_out.h"

namespace {

constexpr int64_t kNoEvent = -1;

constexpr AudioTraceStats& s_stats = audio_trace_detail::stats;
AudioTraceEvent s_events[kAudioTraceEvents];
constexpr uint32_t (&s_pcm)[kAudioTracePcmFrames] = audio_trace_detail::pcm;
AudioTraceSnap s_snaps[kAudioTraceSnaps];
const uint32_t kNoFrames = 0;
// Points at a constant zero when no counter is set, so it can be read without a null test.
const uint32_t* s_frame_counter = &kNoFrames;

// The fresh flags are set when the other side writes a port and cleared by the first recorded
// read, so a rewrite of the same value still shows up as one read.
uint8_t s_cpu_rd_fresh[4];
uint8_t s_cpu_rd_last[4];
// Set while a nonzero value from the CPU has not yet been read on the SPC side.
uint8_t s_cpu_wr_pending[4];
uint8_t s_spc_rd_fresh[4];
uint8_t s_spc_rd_last[4];
uint8_t s_spc_wr_last[4];

// Holds the running number of the drop run's event, not its slot, so it can be told whether the
// event has been overwritten.
constexpr int64_t& s_open_drop_event = audio_trace_detail::open_drop_event;
uint32_t s_max_consume_chunk = 0;
uint64_t s_last_snap_ms = 0;
constexpr bool& s_snap_taken = audio_trace_detail::snap_taken;

// Statistics output: -1 not decided yet, 0 off, 1 standard error, 2 file.
int s_stats_mode = -1;
FILE* s_stats_out = nullptr;
bool s_stats_header_written = false;

uint64_t (*s_clock_ms)() = nullptr;

void add_event(uint8_t kind, uint8_t port, uint8_t value, uint32_t arg) {
  // The event's number is the total before the increment; once the ring is full, the oldest event
  // is replaced.
  AudioTraceEvent& e = s_events[s_stats.events & (kAudioTraceEvents - 1)];
  e.time = s_stats.produced;
  e.arg = arg;
  e.kind = kind;
  e.port = port;
  e.value = value;
  e.producer = uint8_t(g_audio_trace_producer);
  s_stats.events++;
}

void close_drop_run() { s_open_drop_event = kNoEvent; }

// Keeps the sum of squares and the count, from which a mean square can be formed later without
// storing the single values.
void divergence(AudioTraceDivergence& d, double sq, double mag) {
  d.count++;
  d.sum_squares += sq;
  if (mag > d.largest) d.largest = mag;
}

void open_stats_output() {
  const char* v = halvex_env_str("HALVEX_AUDIO_STATS");
  // Off is set before anything is tried, so a file that cannot be opened is not tried again until
  // audio_trace_reset.
  s_stats_mode = 0;
  if (!v || !*v || std::strcmp(v, "0") == 0) return;
  if (std::strcmp(v, "1") == 0) {
    s_stats_out = stderr;
    s_stats_mode = 1;
    return;
  }
  s_stats_out = std::fopen(v, "a");
  if (s_stats_out) s_stats_mode = 2;
}

void take_snapshot(uint64_t ms) {
  AudioTraceSnap& s = s_snaps[s_stats.snaps & (kAudioTraceSnaps - 1)];
  s = AudioTraceSnap{ms, s_stats.produced, s_stats.dropped, s_stats.consumed, s_stats.occupancy};
  s_stats.snaps++;
  s_last_snap_ms = ms;
  s_snap_taken = true;
  // The output is chosen at the first snapshot, not at program start.
  if (s_stats_mode < 0) open_stats_output();
  if (s_stats_mode <= 0 || !s_stats_out) return;
  if (!s_stats_header_written) {
    std::fputs("# ms produced consumed dropped dropped_audible drop_runs underflows consume_calls occupancy "
               "hiwater prod_cpu prod_audio missing_frames priming\n",
               s_stats_out);
    s_stats_header_written = true;
  }
  const AudioTraceStats& t = s_stats;
  std::fprintf(s_stats_out, "%llu %llu %llu %llu %llu %llu %llu %llu %u %u %llu %llu %llu %llu\n",
               (unsigned long long)ms, (unsigned long long)t.produced, (unsigned long long)t.consumed,
               (unsigned long long)t.dropped, (unsigned long long)t.dropped_audible,
               (unsigned long long)t.drop_runs, (unsigned long long)t.underflows,
               (unsigned long long)t.consume_calls, t.occupancy, t.hiwater, (unsigned long long)t.prod_cpu,
               (unsigned long long)t.prod_audio, (unsigned long long)t.missing_frames,
               (unsigned long long)t.priming);
  // Flushed per line, so the file can be followed while the program runs.
  std::fflush(s_stats_out);
}

template <typename T>
uint32_t copy_ring(const T* ring, uint32_t size, uint64_t total, uint64_t from, uint32_t max, T* out,
                   uint64_t* first) {
  // Entries older than this have been overwritten. With size 8 and total 20 the oldest is 12, so a
  // request from 5 copies 12 to 19.
  const uint64_t oldest = total > size ? total - size : 0;
  // This is the oldest entry held, not the first one copied: asking from 15 in that ring still
  // reports 12.
  if (first) *first = oldest;
  uint32_t n = 0;
  for (uint64_t i = std::max(oldest, from); i < total && n < max; i++) {
    // A null out only counts the entries that would be copied.
    if (out) out[n] = ring[i & (size - 1)];
    n++;
  }
  return n;
}

}  // namespace

namespace {

// n more dropped frames: the open drop run grows while its event is still
// in the ring, else a new run starts.
inline void add_to_drop_run(uint32_t n) {
  AudioTraceStats& t = s_stats;
  // Event E keeps its slot until event E + kAudioTraceEvents is written, so a difference equal to
  // the ring size still finds it in place.
  if (s_open_drop_event != kNoEvent && t.events - uint64_t(s_open_drop_event) <= kAudioTraceEvents) {
    s_events[uint64_t(s_open_drop_event) & (kAudioTraceEvents - 1)].arg += n;
  } else {
    // The number must be taken before add_event raises the total.
    s_open_drop_event = int64_t(t.events);
    add_event(kAudioEventDropRun, 0, 0, n);
    t.drop_runs++;
  }
}

inline void record_sample(int16_t left, int16_t right, int dropped, uint32_t fill) {
  AudioTraceStats& t = s_stats;
  // Left goes in the low half and right in the high half. The casts to uint16_t stop a negative
  // left from spreading into right: -1 and 2 give 0x0002FFFF.
  s_pcm[t.produced & (kAudioTracePcmFrames - 1)] = uint32_t(uint16_t(left)) | uint32_t(uint16_t(right)) << 16;
  if (dropped > 0) {
    t.dropped += uint64_t(dropped);
    // A drop counts as audible if either channel is more than 256 away from zero.
    if (left < -256 || left > 256 || right < -256 || right > 256) t.dropped_audible += uint64_t(dropped);
    add_to_drop_run(uint32_t(dropped));
  } else {
    // A kept sample ends the run, so the next drop starts a new event.
    close_drop_run();
  }
  t.produced++;
  ++*audio_trace_detail::prod_count;
  if (fill > t.hiwater) t.hiwater = fill;
  t.occupancy = fill;
}

inline void snapshot_if_due() {
  const uint64_t ms = audio_trace_wall_ms();
  if (!s_snap_taken || ms - s_last_snap_ms >= 1000) take_snapshot(ms);
}

}  // namespace

void audio_trace_on_sample(int16_t left, int16_t right, int dropped, uint32_t fill) {
  record_sample(left, right, dropped, fill);
  snapshot_if_due();
}

void audio_trace_on_dsp_sample_slow(int16_t left, int16_t right, int dropped, uint32_t fill) {
  record_sample(left, right, dropped, fill);
  // Reads the clock only when the total reaches a multiple of kAudioTraceClockEvery, or while no
  // snapshot has been taken, to spare a clock call per sample.
  if (!s_snap_taken || (s_stats.produced & (kAudioTraceClockEvery - 1)) == 0) snapshot_if_due();
}

// kept + dropped frames of 0 from the S-DSP, the kept ones first, as that
// many calls of audio_trace_on_dsp_sample leave the record: the stretch is
// taken up to each frame at which the hook would read the clock, and the
// dropped frames add to one drop run as one by one.
void audio_trace_on_dsp_silence(uint32_t kept, uint64_t dropped, uint32_t fill) {
  AudioTraceStats& t = s_stats;
  while (kept || dropped) {
    // Frames up to the next clock reading; before the first snapshot that is 1, since the first
    // frame already triggers it.
    const uint64_t to_check = s_snap_taken ? kAudioTraceClockEvery - (t.produced & (kAudioTraceClockEvery - 1)) : 1;
    const uint64_t k = std::min<uint64_t>(kept, to_check);
    // Dropped frames get only what the kept ones leave of the stretch, which preserves the order.
    const uint64_t dr = std::min<uint64_t>(dropped, to_check - k);
    // Must run before the total is advanced, as the slots are counted from it. Dropped frames are
    // recorded here as well.
    for (uint64_t i = 0; i < k + dr; i++) s_pcm[(t.produced + i) & (kAudioTracePcmFrames - 1)] = 0;
    if (k) {
      close_drop_run();
      t.produced += k;
      // Only kept frames raise the fill, so the caller passes the fill from before the first of
      // them.
      fill += uint32_t(k);
      kept -= uint32_t(k);
    }
    if (dr) {
      t.dropped += dr;
      // Kept frames are already in the total here and dropped ones are not, so a new run is
      // stamped with the time of its first dropped frame.
      add_to_drop_run(uint32_t(dr));
      t.produced += dr;
      dropped -= dr;
    }
    *audio_trace_detail::prod_count += k + dr;
    if (fill > t.hiwater) t.hiwater = fill;
    t.occupancy = fill;
    // A stretch cut short by running out of frames has not reached a clock reading.
    if (k + dr == to_check) snapshot_if_due();
  }
}

void audio_trace_on_consume(uint32_t, uint32_t count, uint32_t left) {
  s_stats.consume_calls++;
  s_stats.consumed += count;
  s_stats.occupancy = left;
  add_event(kAudioEventConsume, 0, 0, left);
  if (count > s_max_consume_chunk) s_max_consume_chunk = count;
  // Taking samples out ends a drop run, so drops on either side of it are separate events.
  close_drop_run();
}

void audio_trace_on_reg_write(uint8_t reg, uint8_t value) {
  s_stats.reg_writes++;
  add_event(kAudioEventRegWrite, reg, value, 0);
  // 0x4C is the S-DSP's key-on register; writing 0 starts no voice and is not counted.
  if (reg == 0x4C && value != 0) s_stats.kon_writes++;
  close_drop_run();
}

void audio_trace_on_cpu_port_write(int port, uint8_t value) {
  s_stats.cpu_port_writes++;
  add_event(kAudioEventCpuPortWrite, uint8_t(port & 3), value, *s_frame_counter);
}

void audio_trace_on_cpu_port_apply(int port, uint8_t value) {
  port &= 3;
  // Counts a nonzero value replaced before the SPC side read it. Writing 5, 0 and 7 with no read
  // between counts once: 0 replaces 5, but 7 replacing 0 loses nothing.
  if (s_cpu_wr_pending[port]) s_stats.port_overwrites[port]++;
  s_cpu_wr_pending[port] = value != 0;
  s_spc_rd_fresh[port] = 1;
  add_event(kAudioEventCpuPortApply, uint8_t(port), value, 0);
}

void audio_trace_on_spc_port_read(int port, uint8_t value) {
  port &= 3;
  s_stats.spc_port_reads++;
  s_cpu_wr_pending[port] = 0;
  // A program polling a port repeats the same read many times; recording only fresh or changed
  // values keeps that from filling the ring.
  if (s_spc_rd_fresh[port] || value != s_spc_rd_last[port]) {
    s_stats.spc_port_reads_changed++;
    add_event(kAudioEventSpcPortRead, uint8_t(port), value, 0);
    s_spc_rd_last[port] = value;
    s_spc_rd_fresh[port] = 0;
  }
}

// Adds repeated reads in bulk; they carry no new value, so no event is made.
void audio_trace_on_spc_port_rereads(uint64_t n) { s_stats.spc_port_reads += n; }

void audio_trace_on_spc_port_write(int port, uint8_t value) {
  port &= 3;
  s_stats.spc_port_writes++;
  // Set even for an unchanged value, which makes no write event but does make the CPU's next read
  // count.
  s_cpu_rd_fresh[port] = 1;
  if (value != s_spc_wr_last[port]) {
    add_event(kAudioEventSpcPortWrite, uint8_t(port), value, 0);
    s_spc_wr_last[port] = value;
  }
}

void audio_trace_on_cpu_port_read(int port, uint8_t value) {
  port &= 3;
  if (s_cpu_rd_fresh[port] || value != s_cpu_rd_last[port]) {
    s_stats.cpu_port_reads_changed++;
    add_event(kAudioEventCpuPortRead, uint8_t(port), value, 0);
    s_cpu_rd_last[port] = value;
    s_cpu_rd_fresh[port] = 0;
  }
}

void audio_trace_on_pace(int consumerAlive, uint64_t extraCycles) {
  s_stats.pace_cycles += extraCycles;
  s_stats.pace_calls++;
  s_stats.pace_last = consumerAlive != 0;
}

void audio_trace_on_output_priming(uint32_t available) {
  s_stats.priming++;
  s_stats.occupancy = available;
}

void audio_trace_on_output_underflow(uint32_t available, int framesShort) {
  s_stats.underflows++;
  s_stats.occupancy = available;
  // Missing frames are output frames at the device rate, whereas available counts frames in the
  // ring.
  if (framesShort > 0) s_stats.missing_frames += uint64_t(framesShort);
}

void audio_trace_on_fast_forward_discard(uint32_t dropped, uint32_t left) {
  s_stats.ff_discarded += dropped;
  s_stats.occupancy = left;
}

void audio_trace_on_shadow_div(double a, double b) {
  // The two values make one entry, with the mean of their squares and the larger magnitude: 0.3
  // and -0.4 give 0.125 and 0.4.
  divergence(s_stats.shadow, (a * a + b * b) / 2, std::max(std::fabs(a), std::fabs(b)));
}

void audio_trace_on_faithful_div(double x) { divergence(s_stats.faithful, x * x, std::fabs(x)); }

void audio_trace_on_echo_div(double x) { divergence(s_stats.echo, x * x, std::fabs(x)); }

void audio_trace_on_brr_compare(int voice, uint8_t addressLow, uint8_t addressHigh, int32_t first, int32_t second,
                                int32_t context0, int32_t context1) {
  // Scaled so that a difference of 32768 counts as 1.0.
  const double x = (double(first) - double(second)) / 32768.0;
  divergence(s_stats.brr, x * x, std::fabs(x));
  AudioTraceBrrMismatch& m = s_stats.first_brr_mismatch;
  // The flag keeps the first mismatch; later ones only add to the divergence figures.
  if (first != second && !m.flag) {
    m.flag = 1;
    m.voice = int16_t(voice);
    m.address = int16_t(uint16_t(addressLow | addressHigh << 8));
    m.first = first;
    m.second = second;
    m.context[0] = context0;
    m.context[1] = context1;
  }
}

// The pointer is kept and read at each CPU port write, so the counter must outlive its use here;
// null goes back to zero.
void audio_trace_set_frame_counter(const uint32_t* frames) { s_frame_counter = frames ? frames : &kNoFrames; }

void audio_trace_get_stats(AudioTraceStats* out) {
  if (!out) return;
  SnesApuGuard lock;
  *out = s_stats;
}

uint32_t audio_trace_copy_events(uint64_t from, uint32_t max, AudioTraceEvent* out, uint64_t* first) {
  SnesApuGuard lock;
  return copy_ring(s_events, kAudioTraceEvents, s_stats.events, from, max, out, first);
}

uint32_t audio_trace_copy_snaps(uint64_t from, uint32_t max, AudioTraceSnap* out, uint64_t* first) {
  SnesApuGuard lock;
  return copy_ring(s_snaps, kAudioTraceSnaps, s_stats.snaps, from, max, out, first);
}

int audio_trace_dump_wav(const char* path, uint64_t from, uint32_t count, uint64_t* start, uint32_t* written) {
  if (start) *start = 0;
  if (written) *written = 0;
  if (!path || !*path) return -1;
  // A count of 0, or more than the ring holds, asks for the whole ring.
  const uint32_t room = count == 0 || count > kAudioTracePcmFrames ? kAudioTracePcmFrames : count;
  std::vector<uint8_t> file;
  try {
    // Allocated for the largest case before the mutex is taken, so the audio thread does not wait
    // on the allocation; file writing likewise follows the release.
    file.resize(44 + size_t(room) * 4);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "audio_trace_dump_wav: out of memory for %llu samples\n", (unsigned long long)room);
    return -1;
  }
  uint64_t first;
  uint32_t n;
  {
    SnesApuGuard lock;
    const uint64_t produced = s_stats.produced;
    const uint64_t oldest = produced > kAudioTracePcmFrames ? produced - kAudioTracePcmFrames : 0;
    // A start that is too old moves up to the oldest sample held, and one in the future moves back
    // to the total, which yields a file with a header and no samples.
    first = std::min(std::max(from, oldest), produced);
    n = uint32_t(std::min<uint64_t>(room, produced - first));
    for (uint32_t i = 0; i < n; i++) store_le32(&file[44 + 4 * size_t(i)], s_pcm[(first + i) & (kAudioTracePcmFrames - 1)]);
  }
  const uint32_t data = n * 4;
  uint8_t* h = file.data();
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 plus the data.
  store_le32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  store_le32(h + 16, 16);
  store_le16(h + 20, 1);
  store_le16(h + 22, 2);
  store_le32(h + 24, 32040);
  // Bytes per second: 32040 frames of 4 bytes each.
  store_le32(h + 28, 128160);
  store_le16(h + 32, 4);
  store_le16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  store_le32(h + 40, data);
  FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::fprintf(stderr, "audio_trace_dump_wav: cannot open %s\n", path);
    return -1;
  }
  const size_t size = 44 + size_t(data);
  bool ok = std::fwrite(h, 1, size, f) == size;
  // Buffered data may fail to reach the disk only at the close, so its result counts too; the file
  // is closed even after a failed write.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    std::fprintf(stderr, "audio_trace_dump_wav: write failed for %s\n", path);
    std::remove(path);
    return -1;
  }
  if (start) *start = first;
  if (written) *written = n;
  return 0;
}

void audio_trace_sample_clocks(uint64_t* produced, uint64_t* consumed) {
  if (produced) *produced = s_stats.produced;
  if (consumed) *consumed = s_stats.consumed;
}

// At least 534 frames, the value used until a larger consume has been seen.
uint32_t audio_trace_consume_quantum() { return std::max<uint32_t>(s_max_consume_chunk, 534); }

uint64_t audio_trace_wall_ms() {
  if (s_clock_ms) return s_clock_ms();
  timespec ts;
  // A monotonic clock, so setting the system time cannot disturb the snapshot interval.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

uint64_t audio_trace_ticks_to_ns(uint64_t count, uint64_t freq) {
  if (freq == 0) return 0;
  // Whole seconds are split off so that count * 1000000000 cannot overflow on a long uptime: 25
  // ticks at 10 Hz give 2000000000 + 500000000.
  return (count / freq) * 1000000000ull + ((count % freq) * 1000000000ull) / freq;
}

uint64_t audio_trace_wall_ns() {
  using Clock = std::chrono::steady_clock;
  static_assert(Clock::period::num == 1, "whole ticks of a clock of period::den Hz");
  return audio_trace_ticks_to_ns(uint64_t(Clock::now().time_since_epoch().count()), Clock::period::den);
}

void audio_trace_reset() {
  SnesApuGuard lock;
  s_stats = AudioTraceStats{};
  std::memset(s_events, 0, sizeof s_events);
  std::memset(s_pcm, 0, sizeof s_pcm);
  std::memset(s_snaps, 0, sizeof s_snaps);
  audio_trace_set_producer(0);
  for (uint8_t* a : {s_cpu_rd_fresh, s_cpu_rd_last, s_cpu_wr_pending, s_spc_rd_fresh, s_spc_rd_last, s_spc_wr_last})
    std::memset(a, 0, 4);
  // Event numbers start over at 0, so an old number would point at the wrong event.
  s_open_drop_event = kNoEvent;
  s_max_consume_chunk = 0;
  s_last_snap_ms = 0;
  s_snap_taken = false;
  // Only a file opened here is closed; standard error stays open. Mode -1 then makes the next
  // snapshot read the setting again.
  if (s_stats_mode == 2 && s_stats_out) std::fclose(s_stats_out);
  s_stats_out = nullptr;
  s_stats_mode = -1;
  s_stats_header_written = false;
}

// Null brings back the system clock; audio_trace_reset leaves this choice alone.
void audio_trace_set_clock_for_tests(uint64_t (*clock_ms)()) { s_clock_ms = clock_ms; }
