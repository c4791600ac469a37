// The fixed byte layouts that snapshots and rollback records hold, checked
// against blocks committed in data/: a Super FX test ROM run for a number
// of frames from power-on writes exactly those bytes, and the committed
// blocks load back into a machine that writes them again unchanged. Older
// streams (the 216-byte DMA block and the 40-byte timing block) still load.
// Then each block's round trip: a byte pattern in every field comes back.
//
// This binary holds these tests alone: the first one needs the process's
// state as power-on leaves it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/frame/frame_driver.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/state/snapshot.h"
#include "snes/base/timing.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"
#include "tests/kit/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kFrames = 40;
constexpr size_t kBridgeAt = 16560;       // the bridge's block in the residue
constexpr size_t kDriverAt = kBridgeAt + 584;  // the frame driver's, after it
constexpr size_t kRamPointerAt = 32;      // host pointer: never compared
constexpr size_t kMasterCyclesAt = 48;    // the CPU's master clock

GameInfo make_game() {
  GameInfo g{};
  g.title = "layouts";
  g.run_one_frame = GameRunOneFrame;
  g.draw_ppu_frame = GameDrawPpuFrame;
  return g;
}
const GameInfo kGame = make_game();

fs::path data_path(const std::string& name) {
  return fs::path(HALVEX_SOURCE_DIR) / "tests/snapshot_golden/data" / name;
}

// Compares with the committed file; a missing or different file leaves the
// bytes written here in a temporary folder of this test for inspection.
void expect_golden(const std::string& name, const Bytes& actual) {
  Bytes want = testkit::read_bytes(data_path(name));
  if (want == actual) return;
  fs::path out = fs::temp_directory_path() / "halvex_saved_layouts";
  fs::create_directories(out);
  std::ofstream(out / name, std::ios::binary).write(reinterpret_cast<const char*>(actual.data()),
                                                    std::streamsize(actual.size()));
  size_t first = 0;
  while (first < want.size() && first < actual.size() && want[first] == actual[first]) first++;
  ADD_FAILURE() << name << ": " << actual.size() << " bytes written, " << want.size()
                << " committed, first difference at " << first << "; written bytes left in " << (out / name);
}

Bytes snapshot_now() {
  Bytes b(RtlSaveSnapshotToMemory(nullptr, 0));
  EXPECT_EQ(RtlSaveSnapshotToMemory(b.data(), b.size()), b.size());
  return b;
}

Bytes residue_now() {
  Bytes rec(RtlRollbackSnapshotBound());
  size_t n = RtlRollbackSaveToMemory(rec.data(), rec.size());
  EXPECT_GT(n, kRollbackTail);
  Bytes r(rec.begin() + long(n - kResidueSize), rec.begin() + long(n));
  std::memset(r.data() + kRamPointerAt, 0, 8);
  return r;
}

// Every visitor call of a console save: where each block starts, how long.
struct Recorder {
  SaveLoadInfo base{&Recorder::func, nullptr};
  std::vector<std::pair<size_t, size_t>> calls;
  size_t pos = 8;
  static void func(SaveLoadInfo* s, void*, size_t len) {
    auto* r = reinterpret_cast<Recorder*>(s);
    r->calls.push_back({r->pos, len});
    r->pos += len;
  }
};

// The console block written at VERSION, with the position of the timing
// block (the block just before work RAM) and of the DMA block (the 222
// bytes before the PPU's "PPU0" header).
struct ConsoleStream {
  Bytes bytes;
  size_t timing_at = 0, dma_at = 0;
};
ConsoleStream console_stream(uint32_t version) {
  snes_saveload_set_version(version);
  Recorder rec;
  EXPECT_TRUE(snes_saveload(g_snes, &rec.base));
  ConsoleStream s;
  s.bytes.assign(rec.pos, 0);
  MemorySaveLoadInfo m{};
  m.base.func = memory_sli_func;
  m.buf = s.bytes.data();
  m.capacity = s.bytes.size();
  m.writing = 1;
  m.pos = 8;
  EXPECT_TRUE(snes_saveload(g_snes, &m.base));
  snes_saveload_set_version(kSnapshotVersion);
  uint32_t hdr[2] = {kSnapshotMagic, version};
  std::memcpy(s.bytes.data(), hdr, 8);
  for (size_t i = 1; i < rec.calls.size(); i++)
    if (rec.calls[i].second == 0x20000) s.timing_at = rec.calls[i - 1].first;
  for (size_t i = 8; i + 8 <= s.bytes.size(); i++) {
    uint32_t size;
    std::memcpy(&size, s.bytes.data() + i + 4, 4);
    if (std::memcmp(s.bytes.data() + i, "PPU0", 4) == 0 && size == 66656) {
      s.dma_at = i - 222;
      break;
    }
  }
  return s;
}

Bytes timing_block_now() {
  ConsoleStream s = console_stream(kSnapshotVersion);
  return Bytes(s.bytes.begin() + long(s.timing_at), s.bytes.begin() + long(s.timing_at + 96));
}

// The older stream: the current one at version 6 with the 222-byte DMA
// block cut to the 216-byte one and the 96-byte timing block replaced by
// the 40-byte TIMING40.
Bytes legacy_stream(const Bytes& timing40) {
  ConsoleStream s = console_stream(6);
  EXPECT_GT(s.dma_at, 8u);
  EXPECT_GT(s.timing_at, s.dma_at);
  const uint8_t* d = s.bytes.data() + s.dma_at;
  Bytes dma216(d, d + 208);                           // channel records
  dma216.insert(dma216.end(), d + 210, d + 214);      // owed clocks
  dma216.push_back(d[214]);                           // busy
  dma216.insert(dma216.end(), 3, 0);
  Bytes out(s.bytes.begin(), s.bytes.begin() + long(s.dma_at));
  out.insert(out.end(), dma216.begin(), dma216.end());
  out.insert(out.end(), s.bytes.begin() + long(s.dma_at + 222), s.bytes.begin() + long(s.timing_at));
  out.insert(out.end(), timing40.begin(), timing40.end());
  out.insert(out.end(), s.bytes.begin() + long(s.timing_at + 96), s.bytes.end());
  return out;
}

// A 40-byte timing block of the older layout, every field set to a value
// the hardware can hold.
Bytes timing40_fixture() {
  Bytes b(40, 0);
  auto put16 = [&](size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
  };
  put16(0, 0x0123);  // H
  put16(2, 0x0045);  // V
  double debt = 12.5;
  std::memcpy(b.data() + 8, &debt, 8);
  b[16] = 1;  // H IRQ on
  b[17] = 0;
  b[18] = 1;  // NMI on
  put16(20, 0x01AB);
  put16(22, 0x00CD);
  b[24] = 1;  // NMI flag
  b[25] = 0;
  b[26] = 1;  // in vblank
  b[27] = 1;  // auto-joypad on
  put16(28, 0x0010);
  put16(32, 0xBEEF);  // multiply result
  put16(34, 0x1234);  // dividend
  put16(36, 0x5678);  // divide result
  return b;
}

Bytes rollback_record(const Bytes& snapshot, const Bytes& residue) {
  Bytes rec = snapshot;
  rec.insert(rec.end(), 4, 0);  // no game data
  rec.insert(rec.end(), residue.begin(), residue.end());
  return rec;
}

Bytes slice(const Bytes& b, size_t at, size_t n) { return Bytes(b.begin() + long(at), b.begin() + long(at + n)); }

// Whole streams are compared only while the program writes the committed
// stream's version; a later version must still load the committed one.
uint32_t version_of(const Bytes& stream) {
  uint32_t v = 0;
  if (stream.size() >= 8) std::memcpy(&v, stream.data() + 4, 4);
  return v;
}
bool writes_version_of(const Bytes& stream) { return version_of(stream) == kSnapshotVersion; }

class SavedLayouts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    rom_ = testkit::read_bytes(testkit::test_rom_path("gsu_plot"));
    RtlRegisterGame(&kGame);
    ASSERT_NE(SnesInit(rom_.data(), int(rom_.size())), nullptr);
    cpu_select_empty_program();
    GameSessionReset();
    snes_frame_counter = 0;
  }
  static Bytes rom_;
};
Bytes SavedLayouts::rom_;

TEST_F(SavedLayouts, PowerOnRunWritesTheCommittedBlocks) {
  Bytes fb(256 * 1024);
  for (int i = 0; i < kFrames; i++) {
    PpuBeginDrawing(g_ppu, fb.data(), 1024, 0);
    RtlRunFrame(0);
  }
  if (writes_version_of(testkit::read_bytes(data_path("gsu_plot.snapshot"))))
    expect_golden("gsu_plot.snapshot", snapshot_now());
  Bytes residue = residue_now();
  expect_golden("gsu_plot.residue", residue);
  Bytes bridge(kInterpBridgeRbStateSize);
  interp_bridge_rb_state_save(bridge.data());
  expect_golden("gsu_plot.bridge", bridge);
  Bytes driver(kFrameDriverStateSize);
  game_frame_driver_state_save(driver.data());
  expect_golden("gsu_plot.driver", driver);
  EXPECT_EQ(slice(residue, kBridgeAt, bridge.size()), bridge) << "the residue holds the bridge's block";
  EXPECT_EQ(slice(residue, kDriverAt, driver.size()), driver) << "and the frame driver's after it";
  expect_golden("gsu_plot.timing96", timing_block_now());
}

TEST_F(SavedLayouts, CommittedBlocksLoadBackUnchanged) {
  Bytes snapshot = testkit::read_bytes(data_path("gsu_plot.snapshot"));
  Bytes residue = testkit::read_bytes(data_path("gsu_plot.residue"));
  ASSERT_EQ(residue.size(), kResidueSize);
  Bytes rec = rollback_record(snapshot, residue);
  ASSERT_EQ(RtlRollbackLoadFromMemory(rec.data(), rec.size()), 1);
  EXPECT_EQ(g_cpu.ram, g_ram) << "the work-RAM pointer stays the machine's own";
  const bool same_version = writes_version_of(snapshot);
  if (same_version) { EXPECT_EQ(snapshot_now(), snapshot); }
  // A stream of an earlier version, written again in that version's forms,
  // is the committed one byte for byte.
  if (!same_version) { EXPECT_TRUE(console_stream(version_of(snapshot)).bytes == snapshot); }
  EXPECT_EQ(residue_now(), residue);
  Bytes bridge(kInterpBridgeRbStateSize);
  interp_bridge_rb_state_save(bridge.data());
  EXPECT_EQ(bridge, testkit::read_bytes(data_path("gsu_plot.bridge")));
  Bytes driver(kFrameDriverStateSize);
  game_frame_driver_state_save(driver.data());
  EXPECT_EQ(driver, testkit::read_bytes(data_path("gsu_plot.driver")));
  EXPECT_EQ(timing_block_now(), testkit::read_bytes(data_path("gsu_plot.timing96")));

  // A plain snapshot load of the same stream writes it again too.
  Bytes fb(256 * 1024);
  PpuBeginDrawing(g_ppu, fb.data(), 1024, 0);
  RtlRunFrame(0);
  ASSERT_EQ(RtlLoadSnapshotFromMemory(snapshot.data(), snapshot.size()), 1);
  if (same_version) { EXPECT_EQ(snapshot_now(), snapshot); }
}

TEST_F(SavedLayouts, OlderStreamLoadsItsTimingBlock) {
  Bytes snapshot = testkit::read_bytes(data_path("gsu_plot.snapshot"));
  ASSERT_EQ(RtlLoadSnapshotFromMemory(snapshot.data(), snapshot.size()), 1);
  Bytes timing40 = timing40_fixture();
  expect_golden("timing40.block", timing40);
  Bytes legacy = legacy_stream(timing40);
  ASSERT_EQ(RtlLoadSnapshotFromMemory(legacy.data(), legacy.size()), 1);
  expect_golden("timing40.loaded", timing_block_now());
  EXPECT_EQ(g_snes->hPos, 0x0123);
  EXPECT_EQ(g_snes->multiplyResult, 0xBEEF);
  EXPECT_EQ(g_snes->multiplicand, 0) << "fields the older block lacks load as 0";
  // The rest of the machine came through as well: written again at the
  // current version it is the committed stream but for the timing block.
  if (!writes_version_of(snapshot)) return;
  Bytes now = snapshot_now();
  ConsoleStream s = console_stream(kSnapshotVersion);
  ASSERT_EQ(now.size(), snapshot.size());
  std::memcpy(now.data() + s.timing_at, snapshot.data() + s.timing_at, 96);
  EXPECT_EQ(now, snapshot);
}

// ---- round trips: a byte pattern in every field comes back ----

// Bytes of a block: value V at offset AT, W bytes little-endian.
void put_le(Bytes& b, size_t at, uint64_t v, int w) {
  for (int i = 0; i < w; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

TEST_F(SavedLayouts, BridgeBlockRoundTrip) {
  Bytes real(kInterpBridgeRbStateSize);
  interp_bridge_rb_state_save(real.data());
  Bytes p(kInterpBridgeRbStateSize, 0);
  put_le(p, 0, 0x49425253u, 4);
  put_le(p, 8, 0x0102030405060708ull, 8);   // APU batch pending
  put_le(p, 16, 0x1112131415161718ull, 8);  // write epoch
  put_le(p, 24, 0x2122232425262728ull, 8);  // read epoch
  put_le(p, 32, 0x3132333435363738ull, 8);  // dynamic-value epoch
  put_le(p, 40, 0x4142434445464748ull, 8);  // bus master clocks
  put_le(p, 48, 0x51525354u, 4);            // bus accesses
  put_le(p, 52, 1, 4);                      // bus timing on
  put_le(p, 56, 0x00C0FFEEu, 4);            // resume PC
  put_le(p, 60, 1, 4);                      // took WAI
  put_le(p, 64, 0x6162636465666768ull, 8);  // deadline
  for (size_t i = 0; i < 64; i++) {
    p[72 + 8 * i] = uint8_t(i % 3 != 0);    // used
    p[73 + 8 * i] = uint8_t(0x80 + i);      // value
    put_le(p, 76 + 8 * i, 0x7E0000u + 0x1111u * i, 4);
  }
  interp_bridge_rb_state_load(p.data());
  Bytes cleared(kInterpBridgeRbStateSize, 0);
  put_le(cleared, 0, 0x49425253u, 4);
  Bytes saved(kInterpBridgeRbStateSize);
  interp_bridge_rb_state_save(saved.data());
  interp_bridge_rb_state_load(cleared.data());
  Bytes zero(kInterpBridgeRbStateSize);
  interp_bridge_rb_state_save(zero.data());
  interp_bridge_rb_state_load(saved.data());
  Bytes again(kInterpBridgeRbStateSize);
  interp_bridge_rb_state_save(again.data());
  EXPECT_EQ(saved, p);
  EXPECT_EQ(zero, cleared) << "the cleared block comes back cleared: no field kept from before";
  EXPECT_EQ(again, p);
  Bytes other = p;
  other[0] ^= 1;
  interp_bridge_rb_state_load(other.data());
  interp_bridge_rb_state_save(again.data());
  EXPECT_EQ(again, p) << "a block with another magic is ignored";
  interp_bridge_rb_state_load(real.data());
}

TEST_F(SavedLayouts, FrameDriverBlockRoundTrip) {
  Bytes real(kFrameDriverStateSize);
  game_frame_driver_state_save(real.data());
  struct Case {
    uint32_t park, parked;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 2}};
  for (const Case& c : cases) {
    Bytes p(kFrameDriverStateSize, 0);
    put_le(p, 0, 0x53444647u, 4);
    put_le(p, 4, 0x00C1D2E3u, 4);               // resume PC
    put_le(p, 8, 0x0102030405060708ull, 8);     // frame base clock
    put_le(p, 16, c.park, 4);
    put_le(p, 20, 0x0A0B0C0Du, 4);              // frame
    game_frame_driver_state_load(p.data());
    Bytes saved(kFrameDriverStateSize);
    game_frame_driver_state_save(saved.data());
    put_le(p, 16, c.parked, 4);
    EXPECT_EQ(saved, p) << "parked " << c.park;
  }
  game_frame_driver_state_load(real.data());
}

// The timing fields set to a pattern, and the 96-byte block it must give.
void fill_timing(Snes* s) {
  s->hPos = 0x0456;
  s->vPos = 0x0105;
  g_snes_apu_time.debt = 1234.75;
  s->hIrqEnabled = 1;
  s->vIrqEnabled = 0;
  s->nmiEnabled = 1;
  s->hTimer = 0x0155;
  s->vTimer = 0x00AA;
  s->nmiFlag = 0;
  s->irqFlag = 1;
  s->irqCount = 0x11223344u;
  s->irqlessFrames = 0x55667788u;
  s->irqlessFrameVTimer = 0x0199;
  s->irqThisFrame = 1;
  s->irqMissCount = 0x01020304u;
  s->irqMissAt = 0x05060708u;
  s->irqMissLate = 0x090A0B0Cu;
  s->vTimerBehindCount = 0x0D0E0F10u;
  s->vTimerBehindAt = 0x11121314u;
  for (int i = 0; i < 20; i++) s->reserved[i] = uint8_t(0xA0 + i);
  s->inVblank = 1;
  s->hdmaBeamOff = 1;
  s->autoJoyEnabled = 1;
  s->autoJoyBusy = 0x0789;
  s->wrioLatch = 1;
  s->multiplicand = 0xC3;
  s->multiplyResult = 0xD4E5;
  s->dividend = 0xF607;
  s->divideResult = 0x1829;
}
Bytes timing_pattern() {
  Bytes b(96, 0);
  put_le(b, 0, 0x0456, 2);
  put_le(b, 2, 0x0105, 2);
  double debt = 1234.75;
  std::memcpy(b.data() + 8, &debt, 8);
  b[16] = 1, b[17] = 0, b[18] = 1;
  put_le(b, 20, 0x0155, 2);
  put_le(b, 22, 0x00AA, 2);
  b[24] = 0, b[25] = 1;
  put_le(b, 28, 0x11223344u, 4);
  put_le(b, 32, 0x55667788u, 4);
  put_le(b, 36, 0x0199, 2);
  b[38] = 1;
  put_le(b, 40, 0x01020304u, 4);
  put_le(b, 44, 0x05060708u, 4);
  put_le(b, 48, 0x090A0B0Cu, 4);
  put_le(b, 52, 0x0D0E0F10u, 4);
  put_le(b, 56, 0x11121314u, 4);
  for (int i = 0; i < 20; i++) b[60 + size_t(i)] = uint8_t(0xA0 + i);
  b[80] = 1, b[81] = 1, b[82] = 1;
  put_le(b, 84, 0x0789, 2);
  b[86] = 1, b[87] = 0xC3;
  put_le(b, 88, 0xD4E5, 2);
  put_le(b, 90, 0xF607, 2);
  put_le(b, 92, 0x1829, 2);
  return b;
}

TEST_F(SavedLayouts, TimingBlockRoundTrip) {
  Bytes real = snapshot_now();
  fill_timing(g_snes);
  EXPECT_EQ(timing_block_now(), timing_pattern()) << "every field at its offset";
  Bytes filled = snapshot_now();
  auto* from = reinterpret_cast<uint8_t*>(&g_snes->hPos);
  auto* to = reinterpret_cast<uint8_t*>(&g_snes->divideResult + 1);
  std::memset(from, 0, size_t(to - from));  // every timing field cleared
  g_snes_apu_time.debt = 0;                 // and the APU's debt the block keeps
  ASSERT_EQ(g_snes->multiplyResult, 0);
  ASSERT_EQ(RtlLoadSnapshotFromMemory(filled.data(), filled.size()), 1);
  EXPECT_EQ(timing_block_now(), timing_pattern()) << "every field read back";
  EXPECT_EQ(g_snes->divideResult, 0x1829);
  ASSERT_EQ(RtlLoadSnapshotFromMemory(real.data(), real.size()), 1);
}

TEST_F(SavedLayouts, ResidueRoundTrip) {
  Bytes snapshot = snapshot_now();
  Bytes real = residue_now();
  Bytes p = real;
  // The CPU record: every byte but the work-RAM pointer.
  for (size_t i = 8; i < 64; i++) p[i] = uint8_t(0x40 + i);
  std::memset(p.data() + kRamPointerAt, 0, 8);
  // The frame driver's base clock: the start of the frame the pattern's CPU
  // clock lies in, or the record would be refused as out of step.
  uint64_t master = 0;
  std::memcpy(&master, p.data() + kMasterCyclesAt, 8);
  put_le(p, kDriverAt + 8, master - master % kClocksPerFrame, 8);
  put_le(p, 16504, 0x0000001122334455ull, 8);  // beam clock
  put_le(p, 16512, 0x0102030405060708ull, 8);  // APU pacing estimate
  put_le(p, 16520, 0x1112131415161718ull, 8);  // APU last sync (cycles)
  put_le(p, 16528, 0x2122232425262728ull, 8);  // APU last sync (master)
  put_le(p, 16536, 0x3132333435363738ull, 8);  // APU frame start
  put_le(p, 16544, 0x4142434445464748ull, 8);  // main CPU estimate
  put_le(p, 16552, 0x51525354u, 4);            // frame counter
  p[16556] = 1;                                // frame timeline valid
  p[17584] = 1;                                // MEMSEL
  p[17585] = 0xA5;                             // HDMAEN
  p[17586] = 1;                                // the interpreter drives the APU
  put_le(p, 17592, 0x0000000000000123ull, 8);  // refresh phase
  put_le(p, 17600, 0x0000000061626364ull, 8);  // refresh charged up to
  p[17608] = 0x5A;                             // HDMA init pending
  Bytes rec = rollback_record(snapshot, p);
  ASSERT_EQ(RtlRollbackLoadFromMemory(rec.data(), rec.size()), 1);
  Bytes saved = residue_now();
  ASSERT_EQ(RtlLoadSnapshotFromMemory(snapshot.data(), snapshot.size()), 1);
  for (size_t i = 0; i < kResidueSize; i++)
    if (saved[i] != p[i]) {
      ADD_FAILURE() << "residue byte " << i << " came back " << int(saved[i]) << ", not " << int(p[i]);
      break;
    }
  rec = rollback_record(snapshot, real);
  ASSERT_EQ(RtlRollbackLoadFromMemory(rec.data(), rec.size()), 1);
  EXPECT_EQ(residue_now(), real);
}

}  // namespace
