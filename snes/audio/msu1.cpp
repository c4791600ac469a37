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
  size_t i = end;
  while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') i--;
  if (i == end || i == 0 || name[i - 1] != '-') return false;
  *stem = name.substr(0, i - 1);
  return true;
}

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

// Snapshot block after the 8-byte tag: seek bytes 0-3, data position 4-11,
// data-open flag 12, track 13-14, track-open flag 15, track position 16-23,
// playing 24, repeat 25, missing 26, volume 27, trackLow 28-29, carry count
// 30, phase 32-39, carry frames 40-71.
constexpr uint32_t kBlockSize = 72;

}  // namespace

bool msu1_init() {
  SnesApuGuard lock;
  close_file(g.trackFile);
  close_file(g.dataFile);
  g = Msu1State{};
  g.volume = 255;
  reset_mixer();
  const char* v = halvex_env_str("HALVEX_MSU1");
  if (!v || !*v) return false;
  g.enabled = 1;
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
      open_data_once();
      if (g.dataFile) {
        std::clearerr(g.dataFile);
        fseeko(g.dataFile, off_t(seek_offset()), SEEK_SET);
      }
      break;
    case 4: g.trackLow = value; break;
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
  const int used = std::min(int(std::floor(end)), need);
  const int carry = std::min(need - used, kMaxCarry);
  s_mix_carry_count = carry > 0 ? carry : 0;
  if (s_mix_carry_count) std::memcpy(s_mix_carry, b + used, size_t(s_mix_carry_count) * 4);
  s_mix_phase = end - double(used);
}

uint32_t msu1_snapshot_bytes() { return active() ? 8 + kBlockSize : 0; }

bool msu1_saveload(SaveLoadInfo* sli) {
  const bool loading = sli->peek != nullptr;
  uint8_t b[8 + kBlockSize] = {};
  SnesApuGuard lock;
  if (!loading) {
    if (!active()) return true;
    std::memcpy(b, "MSU1", 4);
    store_le32(b + 4, kBlockSize);
    uint8_t* p = b + 8;
    std::memcpy(p, g.dataSeek, 4);
    long long dpos = g.dataFile ? (long long)ftello(g.dataFile) : -1;
    store_le64(p + 4, dpos < 0 ? seek_offset() : uint64_t(dpos));
    p[12] = g.dataOpenTried;
    p[13] = uint8_t(g.track);
    p[14] = uint8_t(g.track >> 8);
    p[15] = g.trackFile ? 1 : 0;
    long long tpos = g.trackFile ? (long long)ftello(g.trackFile) : 0;
    store_le64(p + 16, tpos < 0 ? 0 : uint64_t(tpos));
    p[24] = g.playing;
    p[25] = g.repeat;
    p[26] = g.trackMissing;
    p[27] = g.volume;
    p[28] = uint8_t(g.trackLow);
    p[29] = uint8_t(g.trackLow >> 8);
    p[30] = uint8_t(s_mix_carry_count);
    std::memcpy(p + 32, &s_mix_phase, 8);
    std::memcpy(p + 40, s_mix_carry, sizeof s_mix_carry);
    sli->func(sli, b, sizeof b);
    return true;
  }
  uint8_t tag[8];
  if (!sli->peek(sli, 0, tag, sizeof tag) || std::memcmp(tag, "MSU1", 4) != 0 || load_le32(tag + 4) != kBlockSize)
    return true;
  if (!sli->peek(sli, 0, b, sizeof b)) return false;
  sli->func(sli, b, sizeof b);
  if (!active()) return true;
  const uint8_t* p = b + 8;
  std::memcpy(g.dataSeek, p, 4);
  close_file(g.dataFile);
  g.dataOpenTried = 0;
  if (p[12]) {
    open_data_once();
    if (g.dataFile) fseeko(g.dataFile, off_t(load_le64(p + 4)), SEEK_SET);
  }
  g.track = uint16_t(p[13] | p[14] << 8);
  g.trackMissing = p[26] & 1;
  close_file(g.trackFile);
  g.loopFrame = g.headerSize = 0;
  if (p[15] && !open_track(g.track)) g.trackMissing = 1;
  if (g.trackFile) fseeko(g.trackFile, off_t(load_le64(p + 16)), SEEK_SET);
  g.playing = (p[24] & 1) && g.trackFile ? 1 : 0;
  g.repeat = p[25] & 1;
  g.volume = p[27];
  g.trackLow = uint16_t(p[28] | p[29] << 8);
  double phase;
  std::memcpy(&phase, p + 32, 8);
  s_mix_carry_count = std::min<int>(p[30], kMaxCarry);
  s_mix_phase = std::isfinite(phase) && phase >= 0.0 && phase < 16.0 ? phase : 0.0;
  std::memcpy(s_mix_carry, p + 40, sizeof s_mix_carry);
  return true;
}
