// Snapshot streams, rollback records and the execution-state block.
#include "runtime/state/snapshot.h"

#include <sys/stat.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/bytes.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bus/game_record.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/frame/frame_driver.h"
#include "base/crc32.h"
#include "base/file_read.h"
#include "runtime/report/crash_report.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bus/apu_bridge.h"
#include "runtime/state/battery_ram.h"
#include "snes/console_time.h"
#include "snes/audio/apu.h"
#include "snes/audio/dsp.h"
#include "snes/audio/mod_audio.h"
#include "snes/audio/msu1.h"
#include "snes/cart.h"
#include "snes/chips/cx4.h"
#include "snes/dma.h"
#include "snes/memory_map.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"

namespace {

// The stream's header: its magic and version.
struct StreamHeader {
  uint32_t magic = kSnapshotMagic, version = kSnapshotVersion;
};
template <class C>
constexpr void header_layout(C& c, StreamHeader& h) {
  c(h.magic);
  c(h.version);
}
constexpr size_t kHeaderSize = section_size([](auto& c) {
  StreamHeader h;
  header_layout(c, h);
});

StreamHeader header_read(const uint8_t* b) {
  StreamHeader h;
  ByteCursor<ByteLoad> c{{b}};
  header_layout(c, h);
  return h;
}
void header_write(uint8_t* b) {
  StreamHeader h;
  ByteCursor<ByteStore> c{{b}};
  header_layout(c, h);
}

// A file's trailer after the stream: its magic, the stream's length and
// the stream's CRC-32.
struct Trailer {
  uint32_t magic = kSnapshotTrailerMagic, length = 0, crc = 0;
};
template <class C>
constexpr void trailer_layout(C& c, Trailer& t) {
  c(t.magic);
  c(t.length);
  c(t.crc);
}
static_assert(section_size([](auto& c) {
                Trailer t;
                trailer_layout(c, t);
              }) == kSnapshotTrailerSize);

uint8_t s_loaded_execution[kResidueSize];
bool s_loaded_execution_valid = false;

// Copy of the running state taken before a load commits, so that a load
// that fails part-way can put everything back.
std::vector<uint8_t> s_backup;

struct ApuGuard {
  ApuGuard() { RtlApuLock(); }
  ~ApuGuard() { RtlApuUnlock(); }
};

MemorySaveLoadInfo memory_writer(uint8_t* buf, size_t cap) {
  MemorySaveLoadInfo m{};
  m.base.func = memory_sli_func;
  m.base.peek = nullptr;
  m.buf = buf;
  m.capacity = cap;
  m.writing = 1;
  return m;
}

MemorySaveLoadInfo memory_reader(const uint8_t* buf, size_t size) {
  MemorySaveLoadInfo m{};
  m.base.func = memory_sli_func;
  m.base.peek = memory_sli_peek;
  m.buf = const_cast<uint8_t*>(buf);  // never written while reading
  m.capacity = size;
  m.writing = 0;
  return m;
}

bool visitor_failed(SaveLoadInfo* sli) {
  if (sli->func == memory_sli_func) return reinterpret_cast<MemorySaveLoadInfo*>(sli)->error != 0;
  if (sli->func == file_sli_func) return reinterpret_cast<FileSaveLoadInfo*>(sli)->error != 0;
  return false;
}

// Console blocks and the game's data (the caller holds the APU mutex).
bool save_body(SaveLoadInfo* sli, const uint8_t* error) {
  snes_saveload_set_version(kSnapshotVersion);
  bool ok = snes_saveload(g_snes, sli);
  if (ok && g_rtl_game_info && g_rtl_game_info->snapshot_save) g_rtl_game_info->snapshot_save(sli);
  return ok && !*error;
}

// Keeps a copy of the running state in s_backup (s_backup_len bytes); the
// buffer keeps its size between loads, so usually one pass is enough.
size_t s_backup_len = 0;

bool take_backup() {
  if (!s_backup.empty()) {
    MemorySaveLoadInfo w = memory_writer(s_backup.data(), s_backup.size());
    w.pos = kHeaderSize;
    if (save_body(&w.base, &w.error)) {
      s_backup_len = size_t(w.pos);
      return true;
    }
  }
  MemorySaveLoadInfo m = memory_writer(nullptr, SIZE_MAX);
  m.pos = kHeaderSize;
  if (!save_body(&m.base, &m.error)) return false;
  s_backup.resize(size_t(m.pos));
  MemorySaveLoadInfo w = memory_writer(s_backup.data(), s_backup.size());
  w.pos = kHeaderSize;
  if (!save_body(&w.base, &w.error)) return false;
  s_backup_len = size_t(w.pos);
  return true;
}

void restore_backup(uint32_t version_before) {
  MemorySaveLoadInfo r = memory_reader(s_backup.data(), s_backup_len);
  r.pos = kHeaderSize;
  snes_saveload_set_version(kSnapshotVersion);
  snes_saveload(g_snes, &r.base);
  if (g_rtl_game_info && g_rtl_game_info->snapshot_load && r.pos < r.capacity)
    g_rtl_game_info->snapshot_load(&r.base, int(kSnapshotVersion));
  snes_saveload_set_version(version_before);
}

// Loads the console blocks and the game's data; `remaining` tells whether
// the stream holds bytes for the game's hook. On failure the state before
// the call is restored. The caller holds the APU mutex.
// With `whole`, bytes left over after the game's data make the load fail too.
bool load_body(SaveLoadInfo* sli, const uint8_t* error, uint32_t version, bool (*remaining)(SaveLoadInfo*),
               bool whole = false) {
  uint32_t version_before = snes_saveload_get_version();
  if (!take_backup()) return false;
  snes_saveload_set_version(version);
  bool ok = snes_saveload(g_snes, sli) && !*error;
  memmap_changed();
  if (ok && g_rtl_game_info && g_rtl_game_info->snapshot_load && remaining(sli)) {
    g_rtl_game_info->snapshot_load(sli, int(version));
    ok = !*error;
  }
  if (ok && whole && remaining(sli)) ok = false;
  snes_saveload_set_version(version_before);
  if (!ok) {
    restore_backup(version_before);
    return false;
  }
  RtlAudioResetRenderer();
  return true;
}

bool memory_remaining(SaveLoadInfo* sli) {
  auto* m = reinterpret_cast<MemorySaveLoadInfo*>(sli);
  return m->pos < m->capacity;
}

void after_load(int version, bool count_generation) {
  g_snes->beamClock = g_cpu.master_cycles;
  snes_beam_placed();
  game_frame_driver_resync();
  snes_mod_audio_stop_all();
  if (g_snes->ppu) PpuResetWidescreenOamHistory(g_snes->ppu);
  if (g_rtl_game_info && g_rtl_game_info->snapshot_post_load) g_rtl_game_info->snapshot_post_load(version);
  if (count_generation) RtlStateGenerationBump();
}

// Memory load without the after-load steps; 0 on failure, else the version.
int load_memory_stream(const uint8_t* buffer, size_t size) {
  if (!buffer || size < kHeaderSize || !g_snes) return 0;
  if (!rtl_snapshot_header_ok(buffer)) return 0;
  uint32_t version = header_read(buffer).version;
  MemorySaveLoadInfo r = memory_reader(buffer, size);
  r.pos = kHeaderSize;
  ApuGuard lock;
  return load_body(&r.base, &r.error, version, memory_remaining) ? int(version) : 0;
}

}  // namespace

// ---- visitors ----------------------------------------------------------

void file_sli_func(SaveLoadInfo* sli, void* buf, size_t len) {
  auto* v = reinterpret_cast<FileSaveLoadInfo*>(sli);
  if (v->error || len == 0) return;
  size_t n = v->writing ? fwrite(buf, 1, len, v->f) : fread(buf, 1, len, v->f);
  if (n != len) v->error = 1;
}

int file_sli_peek(SaveLoadInfo* sli, size_t offset, void* buf, size_t len) {
  auto* v = reinterpret_cast<FileSaveLoadInfo*>(sli);
  if (v->error || v->writing) return 0;
  long pos = ftell(v->f);
  if (pos < 0 || offset > size_t(INT_MAX) || uint64_t(pos) + offset > uint64_t(INT_MAX)) return 0;
  if (fseek(v->f, long(pos + long(offset)), SEEK_SET) != 0) {
    fseek(v->f, pos, SEEK_SET);
    return 0;
  }
  size_t n = fread(buf, 1, len, v->f);
  clearerr(v->f);
  bool back = fseek(v->f, pos, SEEK_SET) == 0;
  return n == len && back ? 1 : 0;
}

void memory_sli_func(SaveLoadInfo* sli, void* buf, size_t len) {
  auto* m = reinterpret_cast<MemorySaveLoadInfo*>(sli);
  if (m->error) return;
  if (m->pos + len < m->pos || m->pos + len > m->capacity) {
    m->error = 1;
    return;
  }
  if (m->buf) {
    if (len) {
      if (m->writing)
        std::memcpy(m->buf + m->pos, buf, len);
      else
        std::memcpy(buf, m->buf + m->pos, len);
    }
  } else if (!m->writing) {
    m->error = 1;
    return;
  }
  m->pos += len;
}

int memory_sli_peek(SaveLoadInfo* sli, size_t offset, void* buf, size_t len) {
  auto* m = reinterpret_cast<MemorySaveLoadInfo*>(sli);
  if (m->error || m->writing || !m->buf) return 0;
  uint64_t end = m->pos + offset;
  if (end < m->pos || end + len < end || end + len > m->capacity) return 0;
  if (len) std::memcpy(buf, m->buf + end, len);
  return 1;
}

int64_t RtlStateBytesRemaining(SaveLoadInfo* sli) {
  if (!sli) return -1;
  if (sli->func == memory_sli_func) {
    auto* m = reinterpret_cast<MemorySaveLoadInfo*>(sli);
    if (m->writing || m->error || m->pos > m->capacity) return -1;
    return int64_t(m->capacity - m->pos);
  }
  if (sli->func == file_sli_func) {
    auto* v = reinterpret_cast<FileSaveLoadInfo*>(sli);
    if (v->writing || v->error) return -1;
    struct stat st;
    long pos = ftell(v->f);
    if (pos < 0 || fstat(fileno(v->f), &st) != 0 || st.st_size < pos) return -1;
    return int64_t(st.st_size - pos);
  }
  return -1;
}

int rtl_snapshot_header_ok(const uint8_t* h) {
  const StreamHeader head = header_read(h);
  if (head.magic != kSnapshotMagic) return 0;
  uint32_t v = head.version;
  if (v < kSnapshotOldestVersion || v > kSnapshotVersion) return 0;
  int min = g_rtl_game_info ? g_rtl_game_info->min_snapshot_version : 0;
  if (min > 0 && v < uint32_t(min)) return 0;
  return 1;
}


// ---- files ---------------------------------------------------------------

int RtlSaveSnapshot(const char* path) {
  if (!path || !g_snes) return 0;
  // The whole stream is made in memory first, so its checksum can follow
  // it; the slot's previous file stays until the new one is on disk.
  std::vector<uint8_t> data;
  {
    ApuGuard lock;
    MemorySaveLoadInfo m = memory_writer(nullptr, SIZE_MAX);
    m.pos = kHeaderSize;
    bool ok = save_body(&m.base, &m.error);
    if (ok) {
      data.resize(size_t(m.pos) + kSnapshotTrailerSize);
      header_write(data.data());
      MemorySaveLoadInfo w = memory_writer(data.data(), data.size() - kSnapshotTrailerSize);
      w.pos = kHeaderSize;
      ok = save_body(&w.base, &w.error) && w.pos == m.pos;
    }
    if (!ok) {
      printf("Save write error: %s\n", path);
      return 0;
    }
  }
  size_t body = data.size() - kSnapshotTrailerSize;
  Trailer t;
  t.length = uint32_t(body);
  t.crc = crc32_compute(data.data(), body);
  ByteCursor<ByteStore> tc{{data.data() + body}};
  trailer_layout(tc, t);

  // Through the program's one file writer: a link's target is replaced and
  // the link kept, the replaced file's mode kept; a failure names its cause.
  AtomicWrite w;
  if (!atomic_write_open(&w, path, 0666)) {
    printf("Failed fopen for save: %s (%s: %s)\n", path, w.what.c_str(), strerror(w.err));
    return 0;
  }
  if (!atomic_write_data(&w, data.data(), data.size()) || !atomic_write_commit(&w)) {
    printf("Save write error: %s (%s: %s); the old file is kept\n", path, w.what.c_str(), strerror(w.err));
    return 0;
  }
  return 1;
}

int RtlLoadSnapshot(const char* path) {
  if (!path || !g_snes) return 0;
  std::vector<uint8_t> data;
  int err = 0;
  FileReadStatus st = read_regular_file(path, kSnapshotFileMaxBytes, &data, &err);
  if (st == FileReadStatus::kMissing) return 0;
  if (st != FileReadStatus::kOk) {
    printf("Save file %s: %s\n", path, file_read_status_text(st, err).c_str());
    return 0;
  }
  if (data.size() < kHeaderSize || !rtl_snapshot_header_ok(data.data())) {
    printf("Save file %s: bad magic/version (legacy StateRecorder format no longer supported)\n", path);
    return 0;
  }
  // The trailer is required. Every file this program has written since the
  // trailer exists carries it, and the header's version cannot tell an older
  // file without it from a damaged one (the trailer came within version 9),
  // so no version is let through unchecked: a file cut short, one with bytes
  // appended or one whose trailer is cut is refused before the machine
  // changes.
  size_t size = data.size();
  Trailer t;
  if (size >= kHeaderSize + kSnapshotTrailerSize) {
    ByteCursor<ByteLoad> tc{{data.data() + size - kSnapshotTrailerSize}};
    trailer_layout(tc, t);
  }
  if (size < kHeaderSize + kSnapshotTrailerSize || t.magic != kSnapshotTrailerMagic) {
    printf("Save file %s: no checksum trailer at its end (the file is cut short, extended or damaged); not loaded\n",
           path);
    return 0;
  }
  size_t body = size - kSnapshotTrailerSize;
  if (t.length != uint32_t(body) || t.crc != crc32_compute(data.data(), body)) {
    printf("Save file %s: checksum mismatch (the file is damaged); not loaded\n", path);
    return 0;
  }
  uint32_t version = header_read(data.data()).version;
  MemorySaveLoadInfo r = memory_reader(data.data(), body);
  r.pos = kHeaderSize;
  bool ok;
  {
    ApuGuard lock;
    // The stream must end exactly where the trailer begins.
    ok = load_body(&r.base, &r.error, version, memory_remaining, true);
  }
  if (!ok) {
    printf("Save read error: %s\n", path);
    return 0;
  }
  after_load(int(version), true);
  return 1;
}

// ---- memory --------------------------------------------------------------

size_t RtlSaveSnapshotToMemory(uint8_t* buffer, size_t capacity) {
  if (!g_snes) return 0;
  MemorySaveLoadInfo m = memory_writer(buffer, buffer ? capacity : SIZE_MAX);
  m.pos = kHeaderSize;
  if (buffer) {
    if (capacity < kHeaderSize)
      m.error = 1;
    else
      header_write(buffer);
  }
  if (m.error) return 0;
  ApuGuard lock;
  if (!save_body(&m.base, &m.error)) return 0;
  return size_t(m.pos);
}

int RtlLoadSnapshotFromMemory(const uint8_t* buffer, size_t size) {
  int version = load_memory_stream(buffer, size);
  if (!version) return 0;
  after_load(version, true);
  return 1;
}

// ---- slots -----------------------------------------------------------------

int RtlSaveSlotPath(int slot, char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return -1;
  const char* root = RtlSaveRoot();
  const GameInfo* g = g_rtl_game_info;
  int n;
  if (g && g->save_prefix && g->save_prefix[0])
    n = snprintf(buffer, capacity, "%s/%s%d.sav", root, g->save_prefix, slot);
  else if (g && g->title && g->title[0])
    n = snprintf(buffer, capacity, "%s/%s_save%d.sav", root, g->title, slot);
  else
    n = snprintf(buffer, capacity, "%s/save%d.sav", root, slot);
  if (n < 0 || size_t(n) >= capacity) {
    buffer[0] = 0;
    return -1;
  }
  return n;
}

int RtlSaveLoad(int mode, int slot) {
  RtlEnsureSaveDir();
  char path[128];
  if (RtlSaveSlotPath(slot, path, sizeof path) < 0) {
    printf("*** slot %d: the save path does not fit %zu characters\n", slot, sizeof path - 1);
    return 0;
  }
  if (mode == 1) {
    printf("*** %s slot %d: %s\n", "Saving", slot, path);
    host_report_breadcrumb("savestate %s: %s", "save", path);
    return RtlSaveSnapshot(path);
  }
  printf("*** %s slot %d: %s\n", "Loading", slot, path);
  host_report_breadcrumb("savestate %s: %s", "load", path);
  return RtlLoadSnapshot(path);
}

// ---- residue -------------------------------------------------------------

namespace {

// The residue's form by its version: its size, and the version and size of
// each section other owners fill in it. The residue's version names the form of
// every section it holds, so a section whose layout changes takes a new
// version here under a new residue version, and a record of another form
// is known for what it is and refused rather than read through the wrong
// layout.
struct ResidueForms {
  uint32_t residue_version;
  size_t size;
  SectionForm cpu, apu_sched, bridge, driver, ppu;
};
// Each row as records of its version hold it; the owners' sizes are held
// to the row this program writes.
constexpr ResidueForms kResidueForms[] = {
    {6, 18536, {1, 56}, {1, 16440}, {1, 584}, {1, 24}, {1, 920}},
};
// The form this program writes and reads.
constexpr const ResidueForms& kResidueNow = kResidueForms[0];
static_assert(kResidueNow.residue_version == kResidueVersion && kResidueNow.size == kResidueSize);
static_assert(kResidueNow.apu_sched.size == kApuPortSchedBlockSize && kResidueNow.bridge.size == kInterpBridgeRbStateSize &&
                  kResidueNow.driver.size == kFrameDriverStateSize && kResidueNow.ppu.size == kPpuResidueSize,
              "a section that changes its size takes a new version under a new residue version");

const ResidueForms* residue_forms(uint32_t version) {
  for (const ResidueForms& f : kResidueForms)
    if (f.residue_version == version) return &f;
  return nullptr;
}

// The residue's fields as the record keeps them, and where the sections
// that other owners fill lie in it (the APU's port schedule, the bridge's
// and the frame driver's blocks, the PPU's).
struct Residue {
  uint32_t magic = 0, version = 0;
  uint64_t beam = 0;
  SnesApuTimeSaved apu_time{};
  uint32_t frame = 0;
  uint8_t memsel = 0, last_hdmaen = 0;
  bool apu_driving = false;
  uint64_t phase = 0, charged = 0;
  uint8_t hdma_init = 0;
  size_t apu_sched_at = 0, bridge_at = 0, driver_at = 0, ppu_at = 0;
};

// The residue's head: its magic and version.
template <class C>
constexpr void residue_head_layout(C& c, Residue& r) {
  c(r.magic);
  c(r.version);
}
// The CPU record's part of the residue, 56 bytes in the order it has
// always had: the registers, then the bytes beside them, then the clocks.
// The work-RAM pointer's 8 bytes are left zero: the machine's own pointer
// stays in place.
template <class C>
constexpr void residue_cpu_layout(C& c, CpuState& cpu) {
  c(cpu.a);
  c(cpu.x);
  c(cpu.y);
  c(cpu.s);
  c(cpu.dp);
  c(cpu.db);
  c(cpu.pb);
  c(cpu.entry_kind);
  c(cpu.p);
  c(cpu.mf);
  c(cpu.xf);
  c(cpu.e);
  c(cpu.n);
  c(cpu.v);
  c(cpu.z);
  c(cpu.c);
  c(cpu.i);
  c(cpu.d);
  c(cpu.open_bus);
  c.gap(sizeof cpu.ram);
  c(cpu.cycles);
  c(cpu.master_cycles);
  c(cpu.sync_cycles);
}
static_assert(section_size([](auto& c) {
                CpuState cpu{};
                residue_cpu_layout(c, cpu);
              }) == kResidueNow.cpu.size);

// The residue, for both directions; every byte it does not name is zero.
template <class C>
constexpr void residue_layout(C& c, Residue& r) {
  const ResidueForms& f = kResidueNow;
  residue_head_layout(c, r);
  residue_cpu_layout(c, g_cpu);
  r.apu_sched_at = c.place(f.apu_sched.size);
  c(r.beam);
  c(r.apu_time.port_count);
  c(r.apu_time.last_sync_cycles);
  c(r.apu_time.last_sync_master);
  c(r.apu_time.frame_start_master);
  c(r.apu_time.bus_count);
  c(r.frame);
  c.template as<bool>(r.apu_time.frame_valid);
  c.gap(3);
  r.bridge_at = c.place(f.bridge.size);
  r.driver_at = c.place(f.driver.size);
  c.gap(416);
  c(r.memsel);
  c(r.last_hdmaen);
  c.template as<bool>(r.apu_driving);
  c.gap(5);
  c(r.phase);
  c(r.charged);
  c(r.hdma_init);
  c.gap(7);
  r.ppu_at = c.place(f.ppu.size);
}
constexpr Residue residue_places() {
  ByteCursor<ByteCount> c{};
  Residue r;
  residue_layout(c, r);
  return r;
}
static_assert(section_size([](auto& c) {
                Residue r;
                residue_layout(c, r);
              }) == kResidueNow.size);

// Whether a residue has the form this program reads; if not, says why.
bool residue_fits(const uint8_t* b, const char* what) {
  Residue r;
  ByteCursor<ByteLoad> c{{b}};
  residue_head_layout(c, r);
  if (r.magic != kResidueMagic) {
    printf("%s: no runtime residue (its magic is %08X, not %08X); not loaded\n", what, unsigned(r.magic),
           unsigned(kResidueMagic));
    return false;
  }
  if (residue_forms(r.version) != &kResidueNow) {
    printf("%s: runtime residue of version %u, this program reads version %u; not loaded\n", what,
           unsigned(r.version), unsigned(kResidueVersion));
    return false;
  }
  CpuState cpu{};
  residue_cpu_layout(c, cpu);
  const Residue places = residue_places();
  return interp_bridge_rb_state_fits(b + places.bridge_at, what) &&
         game_frame_driver_state_fits(b + places.driver_at, cpu.master_cycles, what);
}

}  // namespace

void rtl_rb_residue_capture(uint8_t* b) {
  std::memset(b, 0, kResidueSize);
  Residue r;
  r.magic = kResidueMagic;
  r.version = kResidueVersion;
  r.beam = g_snes ? g_snes->beamClock : 0;
  r.apu_time = snes_apu_time_saved();
  r.frame = snes_frame_counter;
  r.memsel = g_memsel;
  r.last_hdmaen = g_halvex_last_hdmaen;
  r.apu_driving = g_interp_apu_driving != 0;
  snes_refresh_state_get(&r.phase, &r.charged);
  r.hdma_init = dma_hdma_pending_init_get(g_snes ? g_snes->dma : nullptr);
  ByteCursor<ByteStore> c{{b}};
  residue_layout(c, r);
  if (Apu* apu = g_snes ? g_snes->apu : nullptr) apu_port_sched_save(apu, b + r.apu_sched_at);
  interp_bridge_rb_state_save(b + r.bridge_at);
  game_frame_driver_state_save(b + r.driver_at);
  if (Ppu* ppu = g_snes ? g_snes->ppu : nullptr) ppu_rb_residue_get(ppu, b + r.ppu_at);
}

// Puts the residue back in the order the parts depend on.
void rtl_rb_residue_apply(const uint8_t* b) {
  Residue r;
  ByteCursor<ByteLoad> c{{b}};
  residue_layout(c, r);
  if (Apu* apu = g_snes ? g_snes->apu : nullptr) apu_port_sched_restore(apu, b + r.apu_sched_at);
  if (g_snes) g_snes->beamClock = r.beam;
  snes_beam_placed();
  snes_frame_counter = r.frame;
  snes_apu_time_restore(r.apu_time);
  memmap_memsel_write(r.memsel);
  g_halvex_last_hdmaen = r.last_hdmaen;
  g_interp_apu_driving = r.apu_driving;
  snes_refresh_state_set(r.phase, r.charged);
  interp_bridge_rb_state_load(b + r.bridge_at);
  game_frame_driver_state_load(b + r.driver_at);
  dma_hdma_pending_init_set(g_snes ? g_snes->dma : nullptr, r.hdma_init);
  if (Ppu* ppu = g_snes ? g_snes->ppu : nullptr) ppu_rb_residue_set(ppu, b + r.ppu_at);
}

// ---- rollback ------------------------------------------------------------

namespace {

// A rollback record's tail after the game's data: that data's length, then
// the residue.
template <class C>
constexpr void rollback_tail_layout(C& c, uint32_t& extra, size_t& residue_at) {
  c(extra);
  residue_at = c.place(kResidueSize);
}
static_assert(section_size([](auto& c) {
                uint32_t extra = 0;
                size_t at = 0;
                rollback_tail_layout(c, extra, at);
              }) == kRollbackTail);

}  // namespace

uint32_t RtlRollbackSnapshotBound() {
  uint32_t b = kRollbackBaseBound + msu1_snapshot_bytes();
  if (g_rtl_game_info && g_rtl_game_info->rollback_extra_bound) b += g_rtl_game_info->rollback_extra_bound();
  return b;
}

size_t RtlRollbackSaveToMemory(uint8_t* buffer, size_t capacity) {
  if (!buffer || !g_snes) return 0;
  size_t snap = RtlSaveSnapshotToMemory(buffer, capacity);
  if (!snap || capacity < snap + kRollbackTail) return 0;
  uint32_t extra = 0;
  if (g_rtl_game_info && g_rtl_game_info->rollback_extra_save) {
    size_t room = capacity - snap - kRollbackTail;
    extra = g_rtl_game_info->rollback_extra_save(buffer + snap, uint32_t(room > UINT32_MAX ? UINT32_MAX : room));
    if (extra == 0 || extra > room) return 0;
  }
  uint8_t* tail = buffer + snap + extra;
  size_t residue_at = 0;
  ByteCursor<ByteStore> c{{tail}};
  rollback_tail_layout(c, extra, residue_at);
  ApuGuard lock;
  rtl_rb_residue_capture(tail + residue_at);
  return snap + extra + kRollbackTail;
}

int RtlRollbackLoadFromMemory(const uint8_t* buffer, size_t size) {
  if (!buffer || !g_snes || size <= kRollbackTail) return 0;
  const uint8_t* tail = buffer + size - kRollbackTail;
  uint32_t extra = 0;
  size_t residue_at = 0;
  ByteCursor<ByteLoad> c{{tail}};
  rollback_tail_layout(c, extra, residue_at);
  const uint8_t* residue = tail + residue_at;
  if (!residue_fits(residue, "Rollback record")) return 0;
  if (extra > size - kRollbackTail) return 0;
  size_t snap = size - kRollbackTail - extra;
  if (snap < kHeaderSize || !rtl_snapshot_header_ok(buffer)) return 0;
  // Extra data needs the game's hook; without it the record cannot be taken.
  if (extra && !(g_rtl_game_info && g_rtl_game_info->rollback_extra_load)) return 0;
  // The game decides first: a refused record leaves the console as it was.
  if (extra && !g_rtl_game_info->rollback_extra_load(buffer + snap, extra)) return 0;
  Dsp* dsp = g_snes->apu ? g_snes->apu->dsp : nullptr;
  static uint8_t ring[kDspRingBlockSize];
  ApuGuard lock;
  dsp_output_ring_save(dsp, ring);
  int version = load_memory_stream(buffer, snap);
  if (!version) {
    dsp_output_ring_restore(dsp, ring);
    return 0;
  }
  after_load(version, false);
  dsp_output_ring_restore(dsp, ring);
  rtl_rb_residue_apply(residue);
  return 1;
}

// ---- execution state -----------------------------------------------------

int RtlSaveExecutionState(SaveLoadInfo* sli) {
  if (!sli) return 0;
  static uint8_t residue[kResidueSize];
  {
    ApuGuard lock;
    rtl_rb_residue_capture(residue);
  }
  uint32_t len = uint32_t(kResidueSize);
  sli->func(sli, &len, 4);
  sli->func(sli, residue, kResidueSize);
  if (g_snes) cart_chips_bring_up(g_snes->cart);  // (a run may have left them owed a sync)
  cx4_saveload_clock(g_snes && g_snes->cart ? g_snes->cart->cx4 : nullptr, sli);
  return visitor_failed(sli) ? 0 : 1;
}

int RtlLoadExecutionState(SaveLoadInfo* sli) {
  s_loaded_execution_valid = false;
  if (!sli) return 0;
  uint32_t len = 0;
  sli->func(sli, &len, 4);
  if (visitor_failed(sli)) return 0;
  if (len != kResidueSize) {
    printf("Execution state: a residue of %u bytes, this program reads %zu; not loaded\n", unsigned(len),
           kResidueSize);
    return 0;
  }
  std::memset(s_loaded_execution, 0, kResidueSize);
  sli->func(sli, s_loaded_execution, kResidueSize);
  if (visitor_failed(sli)) return 0;
  cx4_saveload_clock(g_snes && g_snes->cart ? g_snes->cart->cx4 : nullptr, sli);
  if (visitor_failed(sli)) return 0;
  s_loaded_execution_valid = residue_fits(s_loaded_execution, "Execution state");
  return s_loaded_execution_valid ? 1 : 0;
}

void RtlApplyExecutionState() {
  if (!s_loaded_execution_valid) return;
  s_loaded_execution_valid = false;
  ApuGuard lock;
  rtl_rb_residue_apply(s_loaded_execution);
}
