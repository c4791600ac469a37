/*
 * Emulates the MSU-1 behind eight registers: a data file read byte by byte and PCM tracks streamed
 * from disk. msu1_init comes first and either takes a base path or leaves it to msu1_set_rom_path;
 * until one is known, registers read 0 and writes are ignored. Register writes select and start a
 * track, which msu1_mix resamples from 44,100 Hz and adds to the output. The device state g and
 * the mixer's carry and phase together form what msu1_saveload stores.
 */
#include "snes/audio/msu1.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/bytes.h"
#include "base/env.h"
#include "base/file_read.h"
#include "snes/audio/audio_out.h"
#include "base/saveload.h"

static_assert(std::endian::native == std::endian::little, "track frames are read as little-endian words");

namespace {

constexpr char kMsuId[] = "S-MSU1";
constexpr size_t kBaseSize = 1024;
constexpr size_t kNameSize = 1024;
constexpr int kMaxCarry = 8;

// loopFrame and headerSize describe the open trackFile. trackLow and dataSeek collect register
// bytes until a later write puts them to use.
struct Msu1State {
  uint8_t enabled;
  uint8_t awaitingRomPath;
  uint8_t baseKnown;
  char basePath[kBaseSize];
  FILE* trackFile;
  uint32_t loopFrame;
  uint32_t headerSize;
  uint8_t playing;
  uint8_t repeat;
  uint8_t trackMissing;
  uint8_t volume;
  uint16_t trackLow;
  uint16_t track;  // number of the last selected track
  FILE* dataFile;
  uint8_t dataOpenTried;
  uint8_t dataSeek[4];
};

Msu1State g;

std::vector<uint32_t> s_mix_buf;
uint32_t s_mix_carry[kMaxCarry];
int s_mix_carry_count = 0;
double s_mix_phase = 0.0;

bool active() { return g.enabled && g.baseKnown; }

bool is_sep(char c) { return c == '/' || c == '\\'; }

void copy_base(const char* text, size_t len) {
  len = std::min(len, kBaseSize - 1);
  std::memcpy(g.basePath, text, len);
  g.basePath[len] = 0;
}

// The data file is addressed by a 32-bit offset and a track's loop point
// is a 32-bit frame number: no pack file is larger than this.
constexpr uint64_t kMsuFileMaxBytes = 8 + (uint64_t(1) << 32) * 4;

// Opens "<base><suffix>"; a name that does not fit counts as a missing file.
// These opens happen under the APU lock, so they never block: only a regular
// file opens (a FIFO or a device at the name counts as missing).
FILE* open_named(const char* fmt, unsigned number) {
  char name[kNameSize];
  int n = std::snprintf(name, sizeof name, fmt, g.basePath, number);
  if (n < 0 || size_t(n) >= sizeof name) return nullptr;
  return fopen_regular(name, kMsuFileMaxBytes);
}

void close_file(FILE*& f) {
  if (f) std::fclose(f);
  f = nullptr;
}

void open_data_once() {
  // One attempt is made, successful or not, so reads of an absent data file do not search the disk
  // each time; msu1_init and a loaded state clear the flag.
  if (g.dataOpenTried) return;
  g.dataOpenTried = 1;
  g.dataFile = open_named("%s.msu", 0);
}

uint32_t seek_offset() {
  return uint32_t(g.dataSeek[0]) | uint32_t(g.dataSeek[1]) << 8 | uint32_t(g.dataSeek[2]) << 16 |
         uint32_t(g.dataSeek[3]) << 24;
}

void reset_mixer() {
  s_mix_carry_count = 0;
  s_mix_phase = 0.0;
}

// Opens track `number` and reads its header; false when it cannot be opened.
bool open_track(unsigned number) {
  close_file(g.trackFile);
  g.loopFrame = 0;
  g.headerSize = 0;
  g.trackFile = open_named("%s-%u.pcm", number);
  if (!g.trackFile) return false;
  uint8_t head[8];
  size_t n = std::fread(head, 1, sizeof head, g.trackFile);
  // A tagged file has an 8-byte header with the loop frame in its last four bytes, low byte first.
  // Without the tag, reading returns to byte 0 and the whole file is samples, looping to frame 0.
  if (n == sizeof head && std::memcmp(head, "MSU1", 4) == 0) {
    g.loopFrame = uint32_t(head[4]) | uint32_t(head[5]) << 8 | uint32_t(head[6]) << 16 | uint32_t(head[7]) << 24;
    g.headerSize = 8;
  } else {
    std::clearerr(g.trackFile);
    std::fseek(g.trackFile, 0, SEEK_SET);
  }
  return true;
}

void select_track(unsigned number) {
  g.track = uint16_t(number);
  g.playing = 0;
  g.trackMissing = 0;
  // Frames carried from the previous track would otherwise be heard at the start of this one.
  // Playing takes a later write to register 7.
  reset_mixer();
  if (!open_track(number)) g.trackMissing = 1;
}

bool ends_with_pcm(const std::string& name) {
  if (name.size() < 4) return false;
  const char* e = name.c_str() + name.size() - 4;
  return e[0] == '.' && (e[1] == 'p' || e[1] == 'P') && (e[2] == 'c' || e[2] == 'C') && (e[3] == 'm' || e[3] == 'M');
}

// Stem of a track file name "<stem>-<digits>.pcm", or false.
bool track_stem(const std::string& name, std::string* stem) {
  if (name.size() <= 6 || !ends_with_pcm(name)) return false;
  size_t end = name.size() - 4;
  // For "game-12.pcm" i walks back from 7 to 5, finds the hyphen at 4 and leaves the stem "game".
  size_t i = end;
  while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') i--;
  if (i == end || i == 0 || name[i - 1] != '-') return false;
  *stem = name.substr(0, i - 1);
  return true;
}

// When the base names a folder, the stem with the most numbered tracks in it becomes the base. At
// most 16 stems are counted and ties go to the first by name; with no track, or a result too long,
// the base stays unchanged.
void msu_resolve_base_if_dir() {
  std::string folder = g.basePath;
  while (!folder.empty() && is_sep(folder.back())) folder.pop_back();
  if (folder.empty()) return;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return;
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  // Listing order differs between file systems; name order keeps ties stable.
  std::sort(names.begin(), names.end());
  struct Stem {
    std::string name;
    int tracks;
  };
  std::vector<Stem> stems;
  for (const std::string& n : names) {
    std::string stem;
    if (!track_stem(n, &stem)) continue;
    auto it = std::find_if(stems.begin(), stems.end(), [&](const Stem& s) { return s.name == stem; });
    if (it != stems.end()) {
      it->tracks++;
    } else if (stems.size() < 16) {
      stems.push_back({stem, 1});
    }
  }
  const Stem* best = nullptr;
  for (const Stem& s : stems)
    if (!best || s.tracks > best->tracks) best = &s;
  if (!best) return;
  std::string base = folder + "/" + best->name;
  if (base.size() >= kBaseSize) return;
  copy_base(base.data(), base.size());
  std::printf("[MSU-1] pack base auto-detected: %s (%d tracks)\n", g.basePath, best->tracks);
  std::fflush(stdout);
}

bool word_is(const char* v, const char* w) {
  for (; *v && *w; v++, w++) {
    char a = *v >= 'A' && *v <= 'Z' ? char(*v + 32) : *v;
    if (a != *w) return false;
  }
  return *v == 0 && *w == 0;
}

// Fills need frames of s_mix_buf: carried frames, then the track.
void fill_source(int need) {
  int have = std::min(s_mix_carry_count, need);
  std::memcpy(s_mix_buf.data(), s_mix_carry, size_t(have) * 4);
  bool seeked = false;
  while (have < need) {
    size_t got = std::fread(s_mix_buf.data() + have, 4, size_t(need - have), g.trackFile);
    have += int(got);
    if (have >= need) break;
    // One rewind per call is allowed, because a loop point at or past the end of the file would
    // yield nothing and repeat forever. At the next shortfall playback stops and the rest is
    // silence. With an 8-byte header, loop frame 1,000 lies at byte 4,008.
    if (g.repeat && !seeked) {
      seeked = true;
      std::clearerr(g.trackFile);
      const long long at = (long long)g.headerSize + (long long)g.loopFrame * 4;
      if (fseeko(g.trackFile, off_t(at), SEEK_SET) == 0) continue;
    }
    g.playing = 0;
    std::fill(s_mix_buf.begin() + have, s_mix_buf.begin() + need, 0u);
    have = need;
  }
}

int side(uint32_t frame, int shift) { return int(int16_t(uint16_t(frame >> shift))); }

constexpr size_t kBlockBytes = section_size([](auto& c) {
  Msu1Block b{};
  msu1_block_layout(c, b);
});
static_assert(kBlockBytes == 80);
static_assert(sizeof(Msu1Block::carry) == sizeof s_mix_carry);

// The block of the device as it stands.
Msu1Block block_now() {
  Msu1Block b{};
  std::memcpy(b.tag, "MSU1", 4);
  b.size = uint32_t(kBlockBytes - 8);
  std::memcpy(b.dataSeek, g.dataSeek, 4);
  const long long dpos = g.dataFile ? (long long)ftello(g.dataFile) : -1;
  b.dataPos = dpos < 0 ? seek_offset() : uint64_t(dpos);
  b.dataOpenTried = g.dataOpenTried;
  b.track = g.track;
  b.trackOpen = g.trackFile ? 1 : 0;
  // The file position already lies past the carried frames, so carry is saved with it; otherwise
  // those frames would be skipped after a load.
  const long long tpos = g.trackFile ? (long long)ftello(g.trackFile) : 0;
  b.trackPos = tpos < 0 ? 0 : uint64_t(tpos);
  b.playing = g.playing;
  b.repeat = g.repeat;
  b.trackMissing = g.trackMissing;
  b.volume = g.volume;
  b.trackLow = g.trackLow;
  b.carryCount = uint8_t(s_mix_carry_count);
  b.phase = s_mix_phase;
  std::memcpy(b.carry, s_mix_carry, sizeof s_mix_carry);
  return b;
}

// Puts a loaded block into the device: the files opened again and sought,
// the flags and the mixer's phase kept in their ranges.
void apply_block(const Msu1Block& b) {
  std::memcpy(g.dataSeek, b.dataSeek, 4);
  close_file(g.dataFile);
  // Cleared first, because open_data_once does nothing while it is set.
  g.dataOpenTried = 0;
  if (b.dataOpenTried) {
    open_data_once();
    if (g.dataFile) fseeko(g.dataFile, off_t(b.dataPos), SEEK_SET);
  }
  g.track = b.track;
  g.trackMissing = b.trackMissing & 1;
  close_file(g.trackFile);
  g.loopFrame = g.headerSize = 0;
  // open_track reads the loop point from the file again, as the block does not supply it. This
  // must precede the playing flag, which is accepted only with a file open.
  if (b.trackOpen && !open_track(g.track)) g.trackMissing = 1;
  if (g.trackFile) fseeko(g.trackFile, off_t(b.trackPos), SEEK_SET);
  g.playing = (b.playing & 1) && g.trackFile ? 1 : 0;
  g.repeat = b.repeat & 1;
  g.volume = b.volume;
  g.trackLow = b.trackLow;
  s_mix_carry_count = std::min<int>(b.carryCount, kMaxCarry);
  // The phase becomes an index into s_mix_buf, so NaN, negative or large values fall back to 0.
  s_mix_phase = std::isfinite(b.phase) && b.phase >= 0.0 && b.phase < 16.0 ? b.phase : 0.0;
  std::memcpy(s_mix_carry, b.carry, sizeof s_mix_carry);
}

}  // namespace

bool msu1_init() {
  SnesApuGuard lock;
  // Both files are closed before g is overwritten, which would lose their handles.
  close_file(g.trackFile);
  close_file(g.dataFile);
  g = Msu1State{};
  g.volume = 255;
  reset_mixer();
  const char* v = halvex_env_str("HALVEX_MSU1");
  if (!v || !*v) return false;
  g.enabled = 1;
  // These words leave the base to msu1_set_rom_path; other text is itself the base path or a
  // folder to search.
  if (word_is(v, "1") || word_is(v, "on") || word_is(v, "true") || word_is(v, "auto")) {
    g.awaitingRomPath = 1;
  } else {
    copy_base(v, std::strlen(v));
    g.baseKnown = 1;
    msu_resolve_base_if_dir();
  }
  std::printf("[MSU-1] enabled: base='%s'\n", g.baseKnown ? g.basePath : "(awaiting ROM path)");
  std::fflush(stdout);
  return true;
}

void msu1_set_rom_path(const char* path) {
  SnesApuGuard lock;
  if (!g.enabled || !g.awaitingRomPath || g.baseKnown || !path || !*path) return;
  size_t len = std::strlen(path);
  size_t dot = len;
  // Only a dot in the last path component starts an extension: "roms/v1.2/game.sfc" becomes
  // "roms/v1.2/game", and "roms/v1.2/game" stays whole.
  for (size_t i = len; i-- > 0;) {
    if (is_sep(path[i])) break;
    if (path[i] == '.') {
      dot = i;
      break;
    }
  }
  copy_base(path, dot);
  g.baseKnown = 1;
}

bool msu1_enabled() { return active(); }

const char* msu1_base_path() { return g.baseKnown ? g.basePath : ""; }

uint8_t msu1_read(uint32_t address) {
  SnesApuGuard lock;
  if (!active()) return 0;
  switch (address & 7) {
    // Playing with repeat on reads as 1 + 16 + 32 = 49.
    case 0: return uint8_t(1 | g.trackMissing << 3 | g.playing << 4 | g.repeat << 5);
    case 1: {
      open_data_once();
      if (!g.dataFile) return 0;
      int c = std::fgetc(g.dataFile);
      return c == EOF ? 0 : uint8_t(c);
    }
    default: return uint8_t(kMsuId[(address & 7) - 2]);
  }
}

void msu1_write(uint32_t address, uint8_t value) {
  SnesApuGuard lock;
  if (!active()) return;
  switch (address & 7) {
    case 0:
    case 1:
    case 2: g.dataSeek[address & 7] = value; break;
    case 3:
      g.dataSeek[3] = value;
      // The fourth byte performs the seek; the first three are only stored, so it has to be
      // written last.
      open_data_once();
      if (g.dataFile) {
        std::clearerr(g.dataFile);
        fseeko(g.dataFile, off_t(seek_offset()), SEEK_SET);
      }
      break;
    case 4: g.trackLow = value; break;
    // The high byte triggers the selection, using the low byte stored earlier: 5 and then 1 select
    // track 261.
    case 5: select_track(unsigned(value) * 256u + g.trackLow); break;
    case 6: g.volume = value; break;
    case 7:
      g.repeat = (value >> 1) & 1;
      g.playing = (value & 1) && g.trackFile && !g.trackMissing ? 1 : 0;
      break;
  }
}

void msu1_mix(int16_t* out, int frames) {
  if (!active() || !g.playing || !g.trackFile || frames <= 0 || !out) return;
  double rate = audio_out_rate();
  const double step = rate < 1.0 ? 1.0 : 44100.0 / rate;
  // The last output frame needs the source frame at its position and the one after, hence + 2: 100
  // frames at 32,000 Hz step by 1.378125, so the last sits at 136.43 and 138 are needed.
  const int need = std::max(2, int(std::floor(double(frames - 1) * step + s_mix_phase)) + 2);
  if (s_mix_buf.size() < size_t(need)) {
    try {
      s_mix_buf.resize(size_t(need));
    } catch (...) {
      return;
    }
  }
  fill_source(need);
  const uint32_t* b = s_mix_buf.data();
  // Volume 0 skips the mixing but not the fill above or the accounting below, so a muted track
  // keeps advancing.
  if (g.volume != 0) {
    const int vol = g.volume;
    for (int i = 0; i < frames; i++) {
      const double pos = double(i) * step + s_mix_phase;
      const int k = int(pos);
      const double t = pos - double(k);
      const uint32_t f0 = b[std::min(k, need - 1)], f1 = b[std::min(k + 1, need - 1)];
      for (int s = 0; s < 2; s++) {
        const int a = side(f0, 16 * s), c = side(f1, 16 * s);
        const int v = a + int(double(c - a) * t);
        int o = out[2 * i + s] + vol * v / 255;
        out[2 * i + s] = int16_t(std::clamp(o, -32768, 32767));
      }
    }
  }
  const double end = double(frames) * step + s_mix_phase;
  // In the same example end is 137.8125: 137 frames are used, one is carried and the phase becomes
  // 0.8125. At low output rates end can pass need; the surplus stays in the phase and the next
  // call skips those frames.
  const int used = std::min(int(std::floor(end)), need);
  const int carry = std::min(need - used, kMaxCarry);
  s_mix_carry_count = carry > 0 ? carry : 0;
  if (s_mix_carry_count) std::memcpy(s_mix_carry, b + used, size_t(s_mix_carry_count) * 4);
  s_mix_phase = end - double(used);
}

uint32_t msu1_snapshot_bytes() { return active() ? uint32_t(kBlockBytes) : 0; }

bool msu1_saveload(SaveLoadInfo* sli) {
  const auto layout = [](auto& c, Msu1Block& b) { msu1_block_layout(c, b); };
  SnesApuGuard lock;
  if (!sli->peek) {
    if (!active()) return true;
    Msu1Block b = block_now();
    saveload_section<kBlockBytes>(sli, b, layout);
    return true;
  }
  // A stream without the tag at this point holds no block of the device.
  uint8_t head[8];
  if (!sli->peek(sli, 0, head, sizeof head) || std::memcmp(head, "MSU1", 4) != 0 ||
      load_le32(head + 4) != kBlockBytes - 8)
    return true;
  uint8_t last;
  // Checks that the whole block is there before any of it is consumed.
  if (!sli->peek(sli, kBlockBytes - 1, &last, 1)) return false;
  Msu1Block b{};
  saveload_section<kBlockBytes>(sli, b, layout);
  // The block is consumed even when the device is off, so that whatever follows in the stream is
  // read from the right place.
  if (active()) apply_block(b);
  return true;
}
