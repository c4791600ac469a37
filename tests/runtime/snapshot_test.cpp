// Whole-machine snapshots: memory and file forms, the stream header, loads
// that fail at any point leaving the machine untouched, rollback records that
// resume the picture and the sound exactly, slot paths and execution state.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/frame/frame_driver.h"
#include "runtime/state/snapshot.h"
#include "runtime/state/battery_ram.h"
#include "snes/audio/apu.h"
#include "snes/audio/dsp.h"
#include "snes/audio/msu1.h"
#include "snes/cart.h"
#include "snes/chips/cx4.h"
#include "snes/chips/dsp1.h"
#include "snes/chips/sa1.h"
#include "snes/chips/sdd1.h"
#include "snes/chips/superfx.h"
#include "snes/dma.h"
#include "snes/joypad.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"
#include "tests/kit/buffer_saveload.h"
#include "tests/kit/special_files.h"
#include "tests/kit/temp_dir.h"

namespace {

// Every field of GameInfo not set here stays zero or null, so a game made this way has no rollback
// hooks and a minimum snapshot version of 0. Tests that need either set it on their own copy
// before registering it.
GameInfo make_game(const char* title, const char* prefix) {
  GameInfo g{};
  g.title = title;
  g.run_one_frame = GameRunOneFrame;
  g.draw_ppu_frame = GameDrawPpuFrame;
  g.save_prefix = prefix;
  return g;
}

const GameInfo kGame = make_game("snaptest", "save");

// The file form: the stream, "SCRC", its length and its CRC-32 (computed
// here bit by bit, independently of the program's table).
std::vector<uint8_t> with_trailer(std::vector<uint8_t> s) {
  // This is the common reflected CRC-32: it starts from all ones, takes each byte into the low end
  // and is complemented at the end. Any other start value or final step would make the file
  // comparisons below fail.
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : s) {
    crc ^= b;
    // 0u - (crc & 1) is all ones when the bit about to be shifted out is 1 and zero otherwise, so
    // the polynomial is applied just for 1 bits, without a branch.
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  crc = ~crc;
  // The length is taken before the tag goes in, so it counts the stream alone. With the tag, the
  // length and the CRC the trailer is 12 bytes, which is where the offsets -12, -13 and -8 in the
  // checksum test come from.
  uint32_t len = uint32_t(s.size());
  s.insert(s.end(), {'S', 'C', 'R', 'C'});
  // Both words go out low byte first: a length of 0x00020304 is stored as 04 03 02 00.
  for (uint32_t v : {len, crc})
    for (int i = 0; i < 4; i++) s.push_back(uint8_t(v >> (8 * i)));
  return s;
}

// Every visitor call of a save: where each block starts and how long it is.
struct Recorder {
  // This must remain the first member, because func gets a pointer to it and casts that back to
  // the whole Recorder.
  SaveLoadInfo base{&Recorder::func, nullptr};
  std::vector<std::pair<size_t, size_t>> calls;
  // Positions start at 8 because the stream opens with four bytes of magic and four of version,
  // which are not visitor calls. With that start, each recorded position is a direct index into a
  // snapshot's bytes.
  size_t pos = 8;
  // The data pointer is ignored, so a pass through a Recorder neither reads nor changes the
  // machine; it only adds up lengths. The console's own save code therefore tells the tests where
  // its blocks lie, and no offsets are written down here.
  static void func(SaveLoadInfo* s, void*, size_t len) {
    auto* r = reinterpret_cast<Recorder*>(s);
    r->calls.push_back({r->pos, len});
    r->pos += len;
  }
};

class Snapshot : public ::testing::Test {
 protected:
  // Brings the console to power-on with a test ROM and kGame registered. A test that wants another
  // GameInfo has to register it after this call. The assertions leave only this function when they
  // fail, not the test that called it. A second call in the same test starts over from power-on.
  void boot(const char* rom_name) {
    rom_ = testkit::read_bytes(testkit::test_rom_path(rom_name));
    ASSERT_FALSE(rom_.empty());
    RtlRegisterGame(&kGame);
    ASSERT_NE(SnesInit(rom_.data(), int(rom_.size())), nullptr);
    // The console runs with an empty CPU program selected, and the session and the frame counter
    // are reset as well, so two boots of the same ROM followed by the same number of frames can be
    // compared with each other.
    cpu_select_empty_program();
    GameSessionReset();
    snes_frame_counter = 0;
    // The picture buffer is 256 rows of 1024 bytes, the same 1024 that frame() passes to
    // PpuBeginDrawing.
    fb_.assign(256 * 1024, 0);
  }
  // One frame; its picture and the S-DSP frames it made are appended.
  void frame(std::vector<uint8_t>* pics, std::vector<int16_t>* audio) {
    // The target is set again for each frame, before the frame runs, so that the whole picture
    // lands in fb_ and can be copied straight after.
    PpuBeginDrawing(g_ppu, fb_.data(), 1024, 0);
    RtlRunFrame(0);
    if (pics) pics->insert(pics->end(), fb_.begin(), fb_.end());
    Dsp* dsp = g_snes->apu->dsp;
    uint32_t n = dsp_available(dsp);
    // The waiting sound frames are read by index without being consumed; left and right are stored
    // as neighbours, so one sound frame adds two entries to the list.
    for (uint32_t i = 0; i < n; i++) {
      int16_t l, r;
      dsp_peek(dsp, i, &l, &r);
      if (audio) {
        audio->push_back(l);
        audio->push_back(r);
      }
    }
    // The ring is emptied even when the caller wants no audio. Otherwise the next call would count
    // these sound frames again and add them to its own.
    dsp_advance(dsp, n);
  }
  void frames(int n) {
    for (int i = 0; i < n; i++) frame(nullptr, nullptr);
  }
  std::vector<uint8_t> snap() {
    // A null buffer of size 0 asks for the size only. The second call must then return the same
    // number, which checks the sizing pass against the writing pass wherever a test takes a
    // snapshot.
    size_t n = RtlSaveSnapshotToMemory(nullptr, 0);
    std::vector<uint8_t> b(n);
    EXPECT_EQ(RtlSaveSnapshotToMemory(b.data(), b.size()), n);
    return b;
  }
  std::vector<uint8_t> rollback() {
    // The bound is an upper limit, so the buffer is made that large first and cut to the real
    // length after the save. The cut matters: the tests find the residue and the extra length by
    // counting back from the end of the record.
    std::vector<uint8_t> b(RtlRollbackSnapshotBound());
    size_t n = RtlRollbackSaveToMemory(b.data(), b.size());
    EXPECT_GT(n, kRollbackTail);
    b.resize(n);
    return b;
  }
  // The execution-state block a game's save data holds: the residue's
  // length word, the residue and the coprocessors' clock.
  std::vector<uint8_t> execution_block() {
    // The 64 bytes past the length word and the residue leave room for the coprocessors' clock.
    // The writer's final position gives the true size, and the rest is cut off.
    std::vector<uint8_t> block(4 + kResidueSize + 64);
    MemorySaveLoadInfo w{};
    w.base.func = memory_sli_func;
    w.buf = block.data();
    w.capacity = block.size();
    w.writing = 1;
    EXPECT_EQ(RtlSaveExecutionState(&w.base), 1);
    block.resize(size_t(w.pos));
    return block;
  }
  // The reader points into the caller's vector and does not copy it, so the vector must outlive it
  // and must not be resized meanwhile. Position and writing flag start at zero, which means
  // loading from the first byte.
  static MemorySaveLoadInfo reader(std::vector<uint8_t>& b) {
    MemorySaveLoadInfo r{};
    r.base.func = memory_sli_func;
    r.base.peek = memory_sli_peek;
    r.buf = b.data();
    r.capacity = b.size();
    return r;
  }
  std::vector<uint8_t> rom_, fb_;
};

// The buffer is 16 bytes longer than the reported size and filled with 0xEE, so a write past the
// end would show at index need.
TEST_F(Snapshot, MemorySizingIsExactAndShortBuffersFail) {
  boot("audio_tone");
  frames(3);
  size_t need = RtlSaveSnapshotToMemory(nullptr, 0);
  // Work RAM alone takes 0x20000 bytes, so a whole-machine stream has to be longer than that.
  ASSERT_GT(need, 0x20000u);
  std::vector<uint8_t> b(need + 16, 0xEE);
  EXPECT_EQ(RtlSaveSnapshotToMemory(b.data(), need), need);
  // The header is the magic followed by the version as a little-endian word: 0A 00 00 00 is
  // version 10.
  EXPECT_EQ(std::memcmp(b.data(), "SLTR\x0A\0\0\0", 8), 0);
  EXPECT_EQ(b[need], 0xEE) << "nothing past the reported size";
  // Seven bytes cannot even hold the 8-byte header, and one byte less than needed fails at the
  // very end of the stream. Both must report 0 and not a partial length.
  EXPECT_EQ(RtlSaveSnapshotToMemory(b.data(), 7), 0u);
  EXPECT_EQ(RtlSaveSnapshotToMemory(b.data(), need - 1), 0u);
}

// The same snapshot is loaded from memory and then from a file, with the machine moved on before
// each load, and the state is judged by saving again and comparing the whole stream.
TEST_F(Snapshot, MemoryAndFileLoadsRestoreEveryBlock) {
  boot("audio_tone");
  frames(20);
  std::vector<uint8_t> before = snap();
  testkit::TempDir dir;
  std::string path = (dir / "a.sav").string();
  ASSERT_EQ(RtlSaveSnapshot(path.c_str()), 1);
  EXPECT_EQ(testkit::read_bytes(path), with_trailer(before)) << "the file is the memory stream and its checksum";

  frames(15);
  // One work RAM byte is also changed directly, so the load has something to undo that running
  // frames alone did not cause.
  g_ram[0x1234] ^= 0xFF;
  ASSERT_NE(snap(), before);
  // The generation goes up by one for each snapshot load that succeeds, from memory or from a
  // file. The rollback test further down relies on the contrast: a rollback leaves the number
  // alone.
  uint64_t gen = RtlStateGeneration();
  ASSERT_EQ(RtlLoadSnapshotFromMemory(before.data(), before.size()), 1);
  EXPECT_EQ(snap(), before);
  EXPECT_EQ(RtlStateGeneration(), gen + 1);

  frames(5);
  ASSERT_EQ(RtlLoadSnapshot(path.c_str()), 1);
  EXPECT_EQ(snap(), before);
  EXPECT_EQ(RtlStateGeneration(), gen + 2);

  // Saving over the slot replaces it and leaves no temporary file behind.
  frames(2);
  std::vector<uint8_t> later = snap();
  ASSERT_EQ(RtlSaveSnapshot(path.c_str()), 1);
  EXPECT_EQ(testkit::read_bytes(path), with_trailer(later));
  // The directory is counted after the second save: the slot itself has to be its single entry.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Two states are kept, good and now. The patched streams are made from good while the machine
// stands at now, so a load that wrongly went through would be seen in the next snapshot.
TEST_F(Snapshot, HeaderVersionsAndMagic) {
  boot("audio_tone");
  frames(4);
  std::vector<uint8_t> good = snap();
  frames(3);
  std::vector<uint8_t> now = snap();
  testkit::TempDir dir;
  // Only SLTR with version 10 is accepted here. Versions 5 and 11 lie on either side of what the
  // loader takes, and the other two rows keep the version right and spoil the magic.
  struct Case {
    const char* magic;
    uint32_t version;
    bool accepted;
  } cases[] = {{"SLTR", 5, false}, {"SLTR", 10, true}, {"SLTR", 11, false}, {"SLTX", 10, false}, {"RTLS", 10, false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data(), c.magic, 4);
    std::memcpy(b.data() + 4, &c.version, 4);
    std::string path = (dir / "h.sav").string();
    // The trailer is computed after the header has been patched, so the checksum matches and it is
    // the header check that has to refuse the file.
    dir.write("h.sav", with_trailer(b));
    testing::internal::CaptureStdout();
    int file_result = RtlLoadSnapshot(path.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    SCOPED_TRACE(std::string(c.magic) + " v" + std::to_string(c.version));
    EXPECT_EQ(file_result, c.accepted ? 1 : 0);
    // Both sides are truth values: the message must appear when the header is refused and must be
    // missing when it is accepted.
    EXPECT_EQ(out.find("bad magic/version") != std::string::npos, !c.accepted) << out;
    if (!c.accepted) {
      EXPECT_EQ(snap(), now) << "a refused file changes nothing";
      // The memory form has no checksum, but it must apply the same header check and leave the
      // machine alone as well.
      EXPECT_EQ(RtlLoadSnapshotFromMemory(b.data(), b.size()), 0);
      EXPECT_EQ(snap(), now);
    } else {
      EXPECT_EQ(snap(), good);
      // The accepted case has moved the machine to good, so it is put back to now, which the later
      // rows compare against.
      ASSERT_EQ(RtlLoadSnapshotFromMemory(now.data(), now.size()), 1);
    }
  }
  // The game's minimum version is honoured.
  GameInfo strict = kGame;
  strict.min_snapshot_version = 11;
  // A minimum of 11 rules out a version 10 stream that loaded a moment ago. The game is registered
  // by the address of a local, so kGame goes back in before the test ends.
  RtlRegisterGame(&strict);
  EXPECT_EQ(RtlLoadSnapshotFromMemory(good.data(), good.size()), 0);
  RtlRegisterGame(&kGame);
  EXPECT_EQ(snap(), now);
}

// Builds an old stream by hand in two passes, one to measure and one to write, then runs on and
// loads it into the present machine.
TEST_F(Snapshot, VersionSixStreamLoads) {
  boot("audio_tone");
  frames(6);
  // The console's own writer at version 6 (no serial or joypad blocks).
  snes_saveload_set_version(6);
  MemorySaveLoadInfo m{};
  m.base.func = memory_sli_func;
  // With no buffer and an unlimited capacity, the first pass just moves the position. It starts at
  // 8, so the final position is the full size with the header counted in.
  m.capacity = SIZE_MAX;
  m.writing = 1;
  m.pos = 8;
  ASSERT_TRUE(snes_saveload(g_snes, &m.base));
  std::vector<uint8_t> v6(m.pos);
  m = MemorySaveLoadInfo{};
  m.base.func = memory_sli_func;
  m.buf = v6.data();
  m.capacity = v6.size();
  m.writing = 1;
  m.pos = 8;
  ASSERT_TRUE(snes_saveload(g_snes, &m.base));
  // The version set above stays in force for later passes as well, so it has to go back to the
  // current one before anything else is saved or loaded.
  snes_saveload_set_version(kSnapshotVersion);
  // The visitor wrote from byte 8 on, so the header is filled in here. Without it the loader would
  // see zeros in place of the magic.
  uint32_t hdr[2] = {kSnapshotMagic, 6};
  std::memcpy(v6.data(), hdr, 8);
  std::vector<uint8_t> wram(g_ram, g_ram + 0x20000);
  frames(4);
  ASSERT_EQ(RtlLoadSnapshotFromMemory(v6.data(), v6.size()), 1);
  // Only work RAM is compared. A full snapshot would be written at the current version and include
  // blocks that the old stream does not carry.
  EXPECT_EQ(std::memcmp(g_ram, wram.data(), wram.size()), 0);
}

// Loads the stream cut short at many points and checks that a load failing halfway leaves no trace
// of the blocks it had already read.
TEST_F(Snapshot, TruncatedStreamsChangeNothing) {
  boot("audio_tone");
  frames(8);
  std::vector<uint8_t> good = snap();
  Recorder rec;
  snes_saveload_set_version(kSnapshotVersion);
  ASSERT_TRUE(snes_saveload(g_snes, &rec.base));
  // The recorded positions can serve as cut points only if the dry pass covers exactly the bytes
  // of the real stream, so this must hold before any cut is made.
  ASSERT_EQ(rec.pos, good.size());
  frames(5);
  std::vector<uint8_t> now = snap();
  ASSERT_NE(now, good);
  // Cut the stream at every block boundary (and one byte into each block).
  std::vector<size_t> cuts;
  // A cut at start leaves out the whole block, and a cut at start + 1 splits it. For a one-byte
  // block start + 1 is already the next boundary, and for a last block of one byte it would be the
  // complete stream, which rightly loads; hence the length test.
  for (auto [start, len] : rec.calls) {
    cuts.push_back(start);
    if (len > 1) cuts.push_back(start + 1);
  }
  cuts.push_back(good.size() - 1);
  int failures = 0;
  for (size_t cut : cuts) {
    // A load that succeeds counts as a failure here, and only the first three are reported by
    // position. The total is checked after the loop, and a single snapshot there stands for the
    // state after all the cuts.
    if (RtlLoadSnapshotFromMemory(good.data(), cut) != 0 && failures++ < 3) ADD_FAILURE() << "cut " << cut;
  }
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(snap(), now) << "the machine is as it was before the failed loads";

  testkit::TempDir dir;
  // In file form the trailer is made for the shortened stream, so length and checksum agree. That
  // gets the load past the checksum and proves that the block reader itself notices the missing
  // half.
  std::string path = (dir / "t.sav").string();
  // A cut stream under a valid trailer still fails in the blocks.
  dir.write("t.sav", with_trailer(std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))));
  testing::internal::CaptureStdout();
  EXPECT_EQ(RtlLoadSnapshot(path.c_str()), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Save read error"), std::string::npos);
  EXPECT_EQ(snap(), now);
}

// A damaged file (anywhere: header, blocks, trailer), one cut short or
// extended, and one without the trailer are refused before the machine
// changes.
TEST_F(Snapshot, FileChecksumRefusesDamage) {
  // The good file is kept in memory and each damaged variant is written over the same path. The
  // machine has moved on to now, which must survive every refusal.
  boot("audio_tone");
  frames(6);
  std::vector<uint8_t> good = snap();
  testkit::TempDir dir;
  std::string path = (dir / "c.sav").string();
  ASSERT_EQ(RtlSaveSnapshot(path.c_str()), 1);
  const std::vector<uint8_t> file = testkit::read_bytes(path);
  frames(4);
  const std::vector<uint8_t> now = snap();
  // With a 12-byte trailer, size - 13 is the last byte of the stream, size - 8 the low byte of the
  // stored length and size - 1 the high byte of the stored CRC. The tag itself is left whole in
  // these rows, so the message has to be the checksum one.
  struct Case {
    const char* name;
    size_t at;  // byte flipped; SIZE_MAX: none
    size_t cut;  // bytes removed from the end
  } cases[] = {{"in work RAM", file.size() / 2, 0},
               {"last stream byte", file.size() - 13, 0},
               {"stored length", file.size() - 8, 0},
               {"stored CRC", file.size() - 1, 0},
               {"one byte added", SIZE_MAX, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = file;
    // Either one bit is flipped, or a zero byte is slipped in just before the trailer. In the
    // second case the tag is still 12 bytes from the end, but the stored length is one short and
    // the CRC no longer fits.
    if (c.at != SIZE_MAX) bad[c.at] ^= 0x10;
    else bad.insert(bad.end() - 12, 0);
    dir.write("c.sav", bad);
    testing::internal::CaptureStdout();
    EXPECT_EQ(RtlLoadSnapshot(path.c_str()), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("checksum mismatch"), std::string::npos);
    EXPECT_EQ(snap(), now);
  }
  // Cut or extended files: the trailer is no longer where it must be.
  struct Shape {
    const char* name;
    std::vector<uint8_t> bytes;
    // The expected text tells which check stopped the load. A tag that is not 12 bytes from the
    // end gives the missing trailer message. A second trailer puts a tag in the right place, but
    // its length leaves out the first trailer's 12 bytes, so the checksum message appears.
    const char* says;
  } shapes[] = {
      {"cut by one byte", std::vector<uint8_t>(file.begin(), file.end() - 1), "no checksum trailer"},
      {"cut trailer", std::vector<uint8_t>(file.begin(), file.end() - 6), "no checksum trailer"},
      {"trailer only", std::vector<uint8_t>(file.end() - 12, file.end()), "bad magic/version"},
      {"one byte appended", [&] { auto b = file; b.push_back(0); return b; }(), "no checksum trailer"},
      {"a second trailer appended", [&] { auto b = file; b.insert(b.end(), file.end() - 12, file.end()); return b; }(),
       "checksum mismatch"},
      {"bare stream", good, "no checksum trailer"},
      // Bytes after the stream's end under a trailer that covers them.
      {"stream with bytes after it", [&] { auto b = good; b.resize(b.size() + 16, 0); return with_trailer(b); }(),
       "Save read error"},
  };
  // The machine is compared after each shape and not just at the end, so the trace names the shape
  // that changed something.
  for (const Shape& c : shapes) {
    SCOPED_TRACE(c.name);
    dir.write("c.sav", c.bytes);
    testing::internal::CaptureStdout();
    EXPECT_EQ(RtlLoadSnapshot(path.c_str()), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_EQ(snap(), now);
  }
  // Special files are refused at once, without hanging or reading on.
  for (const auto& c : testkit::special_cases()) {
    SCOPED_TRACE(c.name);
    testkit::make_special(path, c.kind);
    testing::internal::CaptureStdout();
    EXPECT_EQ(RtlLoadSnapshot(path.c_str()), 0);
    // The captured text is thrown away: only the refusal and the unchanged machine matter for
    // special files, not the wording.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(snap(), now);
  }
  // The untouched file loads.
  std::filesystem::remove(path);
  // The special file left by the last round has been removed, so this creates a regular file under
  // the same name. Its successful load shows that the refusals came from the damage and not from
  // the path or the test's set-up.
  dir.write("c.sav", file);
  ASSERT_EQ(RtlLoadSnapshot(path.c_str()), 1);
  EXPECT_EQ(snap(), good);
}

// The damage is made in the memory form, which carries no checksum, so the bad value is met only
// after earlier blocks have been read. The load then has to undo those blocks.
TEST_F(Snapshot, CorruptBeamPositionLateInTheStreamIsRolledBack) {
  boot("audio_tone");
  frames(8);
  std::vector<uint8_t> good = snap();
  Recorder rec;
  snes_saveload_set_version(kSnapshotVersion);
  ASSERT_TRUE(snes_saveload(g_snes, &rec.base));
  // The console timing block (96 bytes) comes right before work RAM.
  size_t timing = 0;
  // The block is found by its shape, a 96-byte call directly followed by the 0x20000-byte call for
  // work RAM, so the test holds even if blocks before it change size.
  for (size_t i = 1; i < rec.calls.size(); i++)
    if (rec.calls[i].second == 0x20000 && rec.calls[i - 1].second == 96) timing = rec.calls[i - 1].first;
  // Zero can mean "not found" because recorded positions begin at 8.
  ASSERT_NE(timing, 0u);
  frames(5);
  std::vector<uint8_t> now = snap();
  std::vector<uint8_t> bad = good;
  bad[timing + 2] = 0xFF;  // vertical position $FFxx: no such line
  bad[timing + 3] = 0xFF;
  EXPECT_EQ(RtlLoadSnapshotFromMemory(bad.data(), bad.size()), 0);
  EXPECT_EQ(snap(), now) << "CPU, APU, DMA, PPU and cartridge blocks were put back";
}

// The frame driver of the test programs keeps its own frame grid outside the
// console, so the uninterrupted run is replayed from power-on to the same
// frame, the machine is thrown into another state, and the record is loaded.
TEST_F(Snapshot, RollbackResumesPictureAndSoundExactly) {
  // The record is made at frame 12 and the reference run is frames 13 to 18. The second run
  // reaches frame 12 again, is thrown back to the snapshot of frame 5, loads the record and must
  // produce the same six frames.
  for (const char* rom : {"audio_tone", "rt_mode1"}) {
    SCOPED_TRACE(rom);
    boot(rom);
    frames(5);
    std::vector<uint8_t> other = snap();
    frames(7);
    std::vector<uint8_t> rec = rollback();
    std::vector<uint8_t> pics1, pics2;
    std::vector<int16_t> audio1, audio2;
    for (int i = 0; i < 6; i++) frame(&pics1, &audio1);

    boot(rom);
    frames(12);
    ASSERT_EQ(RtlLoadSnapshotFromMemory(other.data(), other.size()), 1);
    // The CPU is disturbed as well as the console, so a load that restored only the snapshot part
    // and forgot the residue would be noticed.
    g_cpu.a ^= 0x5A5A;
    g_cpu.master_cycles += 12345;
    // The number is read after the snapshot load above, which raises it itself. Only the rollback
    // lies between this line and the comparison.
    uint64_t gen = RtlStateGeneration();
    ASSERT_EQ(RtlRollbackLoadFromMemory(rec.data(), rec.size()), 1);
    EXPECT_EQ(RtlStateGeneration(), gen) << "a rollback is not a jump";
    for (int i = 0; i < 6; i++) frame(&pics2, &audio2);
    EXPECT_TRUE(pics1 == pics2) << "pictures differ after the rollback";
    // Two empty lists would compare equal, so the reference run must have made some sound for the
    // next check to mean anything.
    EXPECT_FALSE(audio1.empty());
    EXPECT_TRUE(audio1 == audio2) << "audio differs after the rollback (" << audio1.size() << " vs "
                                  << audio2.size() << " samples)";
  }
}

// From the end backwards a record holds the residue, a 4-byte length of the game's extra data,
// that data, and the snapshot before it. The cases below spoil one of these parts at a time.
TEST_F(Snapshot, RollbackKeepsTheOutputRingAndRefusesBadRecords) {
  boot("audio_tone");
  frames(10);
  std::vector<uint8_t> rec = rollback();
  frames(3);
  // The frame is run directly and not through frame(), which would empty the ring. The sound left
  // waiting is what the rollback must not touch.
  RtlRunFrame(0);  // leave frames in the ring
  Dsp* dsp = g_snes->apu->dsp;
  std::vector<uint8_t> ring(kDspRingBlockSize), ring2(kDspRingBlockSize);
  dsp_output_ring_save(dsp, ring.data());
  std::vector<uint8_t> now = snap();

  // Takes the record by value, so each case owns its bytes. It checks the machine after every
  // attempt, so one case cannot hide behind the next.
  auto refused = [&](std::vector<uint8_t> r, const char* why) {
    SCOPED_TRACE(why);
    EXPECT_EQ(RtlRollbackLoadFromMemory(r.data(), r.size()), 0);
    EXPECT_EQ(snap(), now);
  };
  std::vector<uint8_t> r = rec;
  // The length of the whole record is sure to exceed what lies before the residue, so a loader
  // that trusted it would step back past the start of the buffer.
  uint32_t huge = uint32_t(rec.size());
  std::memcpy(&r[rec.size() - kResidueSize - 4], &huge, 4);
  refused(r, "extra length larger than the space before the residue");
  r = rec;
  // A length of 1 does fit in the record. It is refused for another reason: kGame has no load
  // hook, so the byte would have nobody to take it.
  uint32_t one = 1;
  std::memcpy(&r[rec.size() - kResidueSize - 4], &one, 4);
  refused(r, "extra data but the game has no hook for it");
  r = rec;
  // The residue's first byte belongs to its magic.
  r[rec.size() - kResidueSize] ^= 1;
  refused(r, "residue magic");
  r = rec;
  // Byte 4 is the low byte of the snapshot version, so this turns version 10 into 11.
  r[4] = 11;
  refused(r, "snapshot version");
  // The record is cut to exactly the size of its fixed tail, so nothing is left that could be a
  // snapshot.
  refused(std::vector<uint8_t>(rec.begin(), rec.begin() + long(kRollbackTail)), "no room for a snapshot");

  // The unchanged record goes last. It takes the machine back to frame 10, yet the sound waiting
  // in the ring stays the same: those samples are output still to be played, not state to rewind.
  ASSERT_EQ(RtlRollbackLoadFromMemory(rec.data(), rec.size()), 1);
  dsp_output_ring_save(dsp, ring2.data());
  EXPECT_TRUE(ring == ring2) << "the output ring holds what it held before";
}

// A game with its own rollback data: three bytes, taken or refused on demand.
struct ExtraGame {
  // The hooks are plain function pointers without a context argument, so the answer to give and
  // the bytes received live in static members. A test has to set accept and empty seen before each
  // load.
  static inline int accept = 1;
  static inline std::vector<uint8_t> seen;
  static uint32_t bound() { return 3; }
  static uint32_t save(uint8_t* b, uint32_t cap) {
    // Writes nothing and reports zero bytes if the space is too small for all three.
    if (cap < 3) return 0;
    b[0] = 0xA1, b[1] = 0xB2, b[2] = 0xC3;
    return 3;
  }
  static int load(const uint8_t* b, uint32_t n) {
    // The bytes are noted before the answer is given, so a test can see that the hook was asked
    // even when it refuses.
    seen.assign(b, b + n);
    return accept;
  }
};

// The game's hook is the last thing that can say no. It must be asked before the snapshot, the
// residue or the counters are applied, because its refusal has to leave all of them as they were.
TEST_F(Snapshot, GameMayRefuseARollbackAndNothingChanges) {
  GameInfo g = make_game("snaptest", "save");
  g.rollback_extra_bound = &ExtraGame::bound;
  g.rollback_extra_save = &ExtraGame::save;
  g.rollback_extra_load = &ExtraGame::load;
  boot("audio_tone");
  // This comes after boot(), which registers kGame and would undo it. It also comes before the
  // record is made, so that the save hook adds its three bytes.
  RtlRegisterGame(&g);
  frames(4);
  std::vector<uint8_t> rec = rollback();
  frames(3);
  RtlRunFrame(0);
  Dsp* dsp = g_snes->apu->dsp;
  std::vector<uint8_t> ring(kDspRingBlockSize), ring2(kDspRingBlockSize);
  dsp_output_ring_save(dsp, ring.data());
  std::vector<uint8_t> now = snap();
  // The CPU record and the frame counter are kept apart from the snapshot, since they come back
  // through the residue and need a check of their own.
  CpuState cpu = g_cpu;
  uint32_t frame_no = snes_frame_counter;

  ExtraGame::accept = 0;
  ExtraGame::seen.clear();
  EXPECT_EQ(RtlRollbackLoadFromMemory(rec.data(), rec.size()), 0);
  // The hook got exactly the bytes that were saved, so the refusal came from the game and not from
  // an earlier check of the record.
  EXPECT_EQ(ExtraGame::seen, (std::vector<uint8_t>{0xA1, 0xB2, 0xC3}));
  EXPECT_EQ(snap(), now) << "a refused rollback must not load the snapshot";
  EXPECT_EQ(std::memcmp(&cpu, &g_cpu, sizeof cpu), 0) << "nor the residue";
  EXPECT_EQ(snes_frame_counter, frame_no);
  dsp_output_ring_save(dsp, ring2.data());
  EXPECT_TRUE(ring == ring2);

  ExtraGame::accept = 1;
  ExtraGame::seen.clear();
  EXPECT_EQ(RtlRollbackLoadFromMemory(rec.data(), rec.size()), 1);
  EXPECT_EQ(ExtraGame::seen.size(), 3u);
  // Four frames have run since the record was made, so a rollback that really took place must
  // change the snapshot.
  EXPECT_NE(snap(), now);
  RtlRegisterGame(&kGame);
}

// A prefix, when given, decides the file name and the title is not used. The title appears only
// when the prefix is null, as in Glim_save3.sav; with neither, or with both empty, the name falls
// back to save.
TEST_F(Snapshot, SlotPaths) {
  boot("audio_tone");
  struct Case {
    const char* title;
    const char* prefix;
    const char* want;
  } cases[] = {{"snaptest", "save", "saves/save3.sav"},
               {"Glim", nullptr, "saves/Glim_save3.sav"},
               {nullptr, nullptr, "saves/save3.sav"},
               {"", "", "saves/save3.sav"}};
  RtlSetSaveRoot(nullptr);
  for (const Case& c : cases) {
    GameInfo g = make_game(c.title, c.prefix);
    RtlRegisterGame(&g);
    char buf[128];
    // The return value is the length without the terminator: 15 for saves/save3.sav.
    EXPECT_EQ(RtlSaveSlotPath(3, buf, sizeof buf), int(strlen(c.want)));
    EXPECT_STREQ(buf, c.want);
  }
  RtlRegisterGame(&kGame);
  // The name for slot 0 needs 16 bytes with its terminator. With only 10, the call must return -1
  // and leave an empty string, not a shortened path that might name another file.
  char small[10];
  EXPECT_EQ(RtlSaveSlotPath(0, small, sizeof small), -1) << "a name that does not fit is an error";
  EXPECT_STREQ(small, "");
  char buf[32];
  EXPECT_EQ(RtlSaveSlotPath(0, buf, sizeof buf), 15);
  EXPECT_STREQ(buf, "saves/save0.sav");
}

// The first argument of RtlSaveLoad is 1 to save and 0 to load, the second is the slot.
TEST_F(Snapshot, SaveLoadSlotRoundTrip) {
  boot("audio_tone");
  frames(5);
  testkit::TempDir dir;
  // The save root replaces the default saves directory, so the slot file lies directly in the
  // temporary directory as save2.sav and the test leaves the real saves alone.
  ASSERT_EQ(RtlSetSaveRoot(dir.str().c_str()), 1);
  std::vector<uint8_t> before = snap();
  testing::internal::CaptureStdout();
  EXPECT_EQ(RtlSaveLoad(1, 2), 1);
  frames(3);
  EXPECT_EQ(RtlSaveLoad(0, 2), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("*** Saving slot 2: "), std::string::npos);
  EXPECT_NE(out.find("*** Loading slot 2: "), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir / "save2.sav"));
  EXPECT_EQ(snap(), before);
  EXPECT_EQ(RtlSaveLoad(0, 7), 0) << "a missing slot";
  // The root is a global setting, so it goes back to the default before the temporary directory
  // disappears.
  RtlSetSaveRoot(nullptr);
}

// Execution state is restored in two steps: the load reads and checks the block, and the apply
// puts it into the CPU and the frame counter. A caller can therefore still give up between the
// two.
TEST_F(Snapshot, ExecutionStateRoundTrip) {
  boot("audio_tone");
  frames(5);
  std::vector<uint8_t> block = execution_block();
  CpuState saved = g_cpu;
  uint32_t counter = snes_frame_counter;
  frames(3);
  // The clock must have moved on, or the comparison after the apply would pass without anything
  // having been restored.
  ASSERT_NE(g_cpu.master_cycles, saved.master_cycles);

  MemorySaveLoadInfo r = reader(block);
  ASSERT_EQ(RtlLoadExecutionState(&r.base), 1);
  // The whole block has to be consumed, so that data a game stores after it would be read from the
  // right place.
  EXPECT_EQ(RtlStateBytesRemaining(&r.base), 0);
  RtlApplyExecutionState();
  EXPECT_EQ(g_cpu.master_cycles, saved.master_cycles);
  EXPECT_EQ(g_cpu.a, saved.a);
  // A pointer saved in the block would mean nothing in another run, so the load has to leave the
  // live one in place.
  EXPECT_EQ(g_cpu.ram, g_ram) << "the work-RAM pointer is kept";
  EXPECT_EQ(snes_frame_counter, counter);

  // A wrong length word is refused.
  block[0] ^= 1;
  // The reader looks straight into block, so it sees the changed length byte. It only has to be
  // sent back to the start.
  r.pos = 0;
  EXPECT_EQ(RtlLoadExecutionState(&r.base), 0);
}

// ---- saved sections: every field of the owner's state comes back --------

namespace sections {

// A piece of the owner's state a section keeps: NAME, COUNT elements of
// WIDTH bytes each, STRIDE bytes apart, of which the hardware keeps the bits
// in MASK; SET bits are set in every value (for counters the load holds
// to each other).
struct Field {
  const char* name;
  // The address of the first element; the others follow at multiples of the stride.
  void* at;
  size_t width, count, stride;
  // Both apply to each element: a value is masked first and the set bits are added afterwards, so
  // set may hold bits that mask leaves out.
  uint64_t mask, set = 0;
};
// An array is taken element by element, anything else as one element. Only one dimension is
// unrolled, and an element may be at most 8 bytes wide because its value travels in a uint64_t.
template <class T>
Field field(const char* name, T& v, uint64_t mask = ~0ull, uint64_t set = 0) {
  if constexpr (std::is_array_v<T>)
    return {name, &v, sizeof v[0], std::extent_v<T>, sizeof v[0], mask, set};
  else
    return {name, &v, sizeof v, 1, sizeof v, mask, set};
}
// One member of every element of an array of records.
template <class E, size_t N, class M>
Field member(const char* name, E (&a)[N], M E::*m, uint64_t mask = ~0ull, uint64_t set = 0) {
  // The stride is the size of the whole record, so stepping from one element to the next lands on
  // the same member. A member that is itself an array counts as a single value of sizeof(M) bytes.
  return {name, &(a[0].*m), sizeof(M), N, sizeof(E), mask, set};
}

uint8_t* element(const Field& f, size_t e) { return static_cast<uint8_t*>(f.at) + e * f.stride; }

// A value for element E of field K that differs from its neighbours', in
// the bits the field keeps.
uint64_t pattern(const Field& f, size_t k, size_t e) {
  // The product is formed first and wraps at 64 bits; the shift then brings well-mixed bits down
  // to the low end. The + 1 keeps the factor from being 0 for the first element of the first
  // field. That one gives 0x4F1BBCDCBFA5, so a one-byte field there gets 0xA5.
  const uint64_t v = 0x9E3779B97F4A7C15ull * (k * 4099 + e + 1) >> 17;
  // The value is cut to the field's width so that it can be compared with what is read back. The
  // width of 8 is handled apart because shifting a 64-bit value by 64 is undefined.
  return ((v & f.mask) | f.set) & (f.width < 8 ? (1ull << (8 * f.width)) - 1 : ~0ull);
}

void fill(const std::vector<Field>& fs) {
  for (size_t k = 0; k < fs.size(); k++)
    for (size_t e = 0; e < fs[k].count; e++) {
      const uint64_t v = pattern(fs[k], k, e);
      // This copies the low bytes of v, which come first in memory on a little-endian host;
      // first_wrong() reads them back in the same way.
      std::memcpy(element(fs[k], e), &v, fs[k].width);
    }
}
// Zeroes whole elements, including bits outside the mask, so a pattern found after the load must
// have come from the saved block.
void clear(const std::vector<Field>& fs) {
  for (const Field& f : fs)
    for (size_t e = 0; e < f.count; e++) std::memset(element(f, e), 0, f.width);
}
// The first field that does not hold its pattern, or "".
std::string first_wrong(const std::vector<Field>& fs) {
  for (size_t k = 0; k < fs.size(); k++)
    for (size_t e = 0; e < fs[k].count; e++) {
      // Starting from zero makes a narrow element compare as its zero-extended value. A bit
      // outside the mask that turns up after the load counts as wrong too.
      uint64_t v = 0;
      std::memcpy(&v, element(fs[k], e), fs[k].width);
      if (v != pattern(fs[k], k, e)) return std::string(fs[k].name) + "[" + std::to_string(e) + "]";
    }
  return "";
}

// Does the work of the fixture's snap() as a free function, since the section table holds plain
// function pointers and cannot call a member.
std::vector<uint8_t> snapshot_now() {
  std::vector<uint8_t> b(RtlSaveSnapshotToMemory(nullptr, 0));
  EXPECT_EQ(RtlSaveSnapshotToMemory(b.data(), b.size()), b.size());
  return b;
}

// The masks name the bits that survive a load. A scroll value, for example, keeps 10 bits (0x3FF),
// and a pattern with higher bits set would come back different without any field having been lost.
std::vector<Field> ppu_registers() {
  Ppu* p = g_ppu;
  return {field("inidisp", p->inidisp),  field("obsel", p->obsel),     field("oamaddl", p->oamaddl),
          field("oamaddh", p->oamaddh),  field("bgmode", p->bgmode),   field("mosaic", p->mosaic),
          field("bgsc", p->bgsc),        field("bg12nba", p->bg12nba), field("bg34nba", p->bg34nba),
          field("m7sel", p->m7sel),      field("setini", p->setini),   field("hScroll", p->hScroll, 0x3FF),
          field("vScroll", p->vScroll, 0x3FF), field("m7matrix", p->m7matrix), field("m7x", p->m7x, 0x1FFF),
          field("m7y", p->m7y, 0x1FFF),  field("m7hofs", p->m7hofs, 0x1FFF), field("m7vofs", p->m7vofs, 0x1FFF),
          field("fixedColor", p->fixedColor, 0x7FFF), field("w12sel", p->w12sel), field("w34sel", p->w34sel),
          field("wobjsel", p->wobjsel),  field("wh", p->wh),           field("wbglog", p->wbglog),
          field("wobjlog", p->wobjlog),  field("tm", p->tm),           field("ts", p->ts),
          field("tmw", p->tmw),          field("tsw", p->tsw),         field("cgadsub", p->cgadsub),
          field("cgwsel", p->cgwsel),    field("cgram", p->cgram),     field("oam", p->oam),
          field("highOam", p->highOam),  field("vram", p->vram)};
}

// These fields travel through ppu_rb_residue_get and ppu_rb_residue_set in the section test and
// not through the snapshot stream. The masks of 1 keep flags to the values 0 and 1.
std::vector<Field> ppu_residue() {
  Ppu* p = g_ppu;
  return {field("oamAddr", p->oamAddr),
          field("oamInHigh", p->oamInHigh, 1),
          field("oamSecondWrite", p->oamSecondWrite, 1),
          field("oamBuffer", p->oamBuffer),
          field("spriteHistoryLine", p->spriteHistoryLine),
          field("spritePrevX", p->spritePrevX),
          field("spritePrevWord", p->spritePrevWord),
          field("spriteHistoryValid", p->spriteHistoryValid),
          field("spriteStability", p->spriteStability)};
}

// The port schedule; the unit first runs what it owes, so that its save
// finds nothing to run. The queue's write counter stays ahead of its read
// counter by less than the ring.
std::vector<Field> apu_port_sched() {
  Apu* a = g_snes->apu;
  apu_settle(a);
  // The read counter is at most 0x1FF and the write counter at least 0x200, so the filled queue
  // has its writer ahead whatever the pattern gives.
  return {member("dueCycle", a->portQueue, &ApuPortWrite::dueCycle),
          member("port", a->portQueue, &ApuPortWrite::port, 3),
          member("value", a->portQueue, &ApuPortWrite::value),
          field("queueRead", a->queueRead, 0x1FF),
          field("queueWrite", a->queueWrite, 0x1FF, 0x200),
          field("totalCycles", a->totalCycles),
          field("anchorStamp", a->anchorStamp),
          field("anchorCycle", a->anchorCycle),
          field("lastStamp", a->lastStamp),
          field("lastDueCycle", a->lastDueCycle),
          field("anchorValid", a->anchorValid, 1)};
}

// The S-DSP's output ring, its write counter ahead of its read counter by
// at most the ring.
std::vector<Field> dsp_output_ring() {
  Dsp* d = g_snes->apu->dsp;
  // As with the port queue, the extra bit 0x1000 puts the write counter above any read counter
  // that the mask 0xFFF allows.
  return {field("outRing", d->outRing), field("outRead", d->outRead, 0xFFF),
          field("outWrite", d->outWrite, 0xFFF, 0x1000)};
}

// The joypads' two sections, in the bits and ranges a load keeps.
std::vector<Field> joypads() {
  // Pad values keep their low twelve bits, one for each of the controller's twelve buttons.
  JoypadState& j = g_jp;
  return {field("pads", j.pads, 0x0FFF),         field("connected", j.connected, 1),
          field("multitap", j.multitap, 1),      field("ioLatch", j.ioLatch, 1),
          field("latched", j.latched, 0x0FFF),   field("serialIndex", j.serialIndex),
          field("autoRead", j.autoRead),         field("autoValid", j.autoValid, 1),
          field("autoStep", j.autoStep, 0x0F),   field("serialStrobe", j.serialStrobe, 1),
          field("serialBit", j.serialBit, 0x0F), field("serialShift", j.serialShift)};
}

// A Super FX chip of its own (the console under test has none), and its
// block in the ranges a load keeps.
SuperFx* superfx_chip() {
  // Created on the first call and shared by the field list, the save and the load, which must all
  // see the same chip. The ROM and RAM buffers are static too, so they last as long as the chip
  // that was given them.
  static std::vector<uint8_t> rom(0x10000), ram(0x10000);
  static SuperFx* s = superfx_create(rom.data(), uint32_t(rom.size()), ram.data(), uint32_t(ram.size()));
  return s;
}
std::vector<Field> superfx_state() {
  // The mask 0xFFF0 keeps cbr on a 16-byte boundary, and 15 keeps sreg and dreg within the sixteen
  // registers.
  SuperFx* s = superfx_chip();
  return {member("r.value", s->r, &SuperFxReg::value),
          member("r.written", s->r, &SuperFxReg::written),
          field("sfr", s->sfr),
          field("pbr", s->pbr),
          field("rombr", s->rombr),
          field("rambr", s->rambr, 1),
          field("cbr", s->cbr, 0xFFF0),
          field("scbr", s->scbr),
          field("scmr", s->scmr),
          field("colr", s->colr),
          field("por", s->por),
          field("bramr", s->bramr),
          field("vcr", s->vcr),
          field("cfgr", s->cfgr),
          field("clsr", s->clsr),
          field("pipe", s->pipe),
          field("ram_addr", s->ram_addr),
          field("sreg", s->sreg, 15),
          field("dreg", s->dreg, 15),
          field("rom_buffer_delay", s->rom_buffer_delay),
          field("rom_buffer", s->rom_buffer),
          field("ram_buffer_delay", s->ram_buffer_delay),
          field("ram_buffer_addr", s->ram_buffer_addr),
          field("ram_buffer_data", s->ram_buffer_data),
          field("cache", s->cache),
          field("cache_valid", s->cache_valid),
          member("pixel_cache.offset", s->pixel_cache, &SuperFxPixelCache::offset),
          member("pixel_cache.bitpend", s->pixel_cache, &SuperFxPixelCache::bitpend),
          member("pixel_cache.data", s->pixel_cache, &SuperFxPixelCache::data),
          field("last_clock", s->last_clock),
          field("owed_clocks", s->owed_clocks),
          field("irq_line", s->irq_line)};
}

// The DMA block, flags as flags and the mode and unit index in range.
std::vector<Field> dma_block() {
  Dma* d = g_snes->dma;
  // A reference to the array, not a pointer: member() takes the number of channels, 8, from the
  // array's type.
  DmaChannel(&ch)[8] = d->channel;
  return {member("bAdr", ch, &DmaChannel::bAdr),
          member("aAdr", ch, &DmaChannel::aAdr),
          member("aBank", ch, &DmaChannel::aBank),
          member("size", ch, &DmaChannel::size),
          member("indBank", ch, &DmaChannel::indBank),
          member("tableAdr", ch, &DmaChannel::tableAdr),
          member("repCount", ch, &DmaChannel::repCount),
          member("spareReg", ch, &DmaChannel::spareReg),
          member("dmaActive", ch, &DmaChannel::dmaActive, 1),
          member("hdmaActive", ch, &DmaChannel::hdmaActive, 1),
          member("mode", ch, &DmaChannel::mode, 7),
          member("fixed", ch, &DmaChannel::fixed, 1),
          member("decrement", ch, &DmaChannel::decrement, 1),
          member("indirect", ch, &DmaChannel::indirect, 1),
          member("fromB", ch, &DmaChannel::fromB, 1),
          member("dmapBit5", ch, &DmaChannel::dmapBit5, 1),
          member("doTransfer", ch, &DmaChannel::doTransfer, 1),
          member("terminated", ch, &DmaChannel::terminated, 1),
          member("offIndex", ch, &DmaChannel::offIndex, 3),
          field("owedClocks", d->owedClocks),
          field("busy", d->busy, 1)};
}

// The MSU-1 block as its layout passes it (the device's own state is
// private to it; the test of its snapshot block checks the rest).
Msu1Block& msu1_block() {
  // One block shared by the field list and by both directions of the pass, standing in for the
  // device's own state.
  static Msu1Block b{};
  return b;
}
void msu1_block_pass(SaveLoadInfo* info) {
  // The size is worked out at compile time by running the layout over a blank block. The same
  // layout then does the real pass, so a field added to it changes the size by itself and the two
  // cannot drift apart.
  constexpr size_t kSize = section_size([](auto& c) {
    Msu1Block b{};
    msu1_block_layout(c, b);
  });
  saveload_section<kSize>(info, msu1_block(), [](auto& c, Msu1Block& v) { msu1_block_layout(c, v); });
}
std::vector<Field> msu1_block_fields() {
  // The phase mask clears the top two bits. Read as a 64-bit double, that means no sign and an
  // exponent whose highest bit is 0, so the value lies from 0 to just under 2 and cannot be
  // infinity or NaN, whatever the pattern gives.
  Msu1Block& b = msu1_block();
  return {field("tag", b.tag),           field("size", b.size),
          field("dataSeek", b.dataSeek), field("dataPos", b.dataPos),
          field("dataOpenTried", b.dataOpenTried), field("track", b.track),
          field("trackOpen", b.trackOpen), field("trackPos", b.trackPos),
          field("playing", b.playing),   field("repeat", b.repeat),
          field("trackMissing", b.trackMissing), field("volume", b.volume),
          field("trackLow", b.trackLow), field("carryCount", b.carryCount),
          field("phase", b.phase, 0x3FFFFFFFFFFFFFFFull),  // finite
          field("carry", b.carry)};
}

// Chips of their own (the console under test has none), and their blocks.
std::vector<uint8_t>& chip_rom() {
  // One megabyte of zeros, shared by the SA-1, Cx4 and S-DD1 chips made below.
  static std::vector<uint8_t> rom(0x100000);
  return rom;
}
Sa1* sa1_chip() {
  static std::vector<uint8_t> ram(0x2000);
  static Sa1* s = sa1_create(chip_rom().data(), uint32_t(chip_rom().size()), ram.data(), uint32_t(ram.size()));
  return s;
}
std::vector<Field> sa1_state() {
  // No field in this list has a mask, so the full width of each one has to survive the save and
  // the load. The same goes for the DSP-1 and Cx4 lists.
  Sa1* s = sa1_chip();
  Sa1Regs& r = s->r;
  return {field("irq_to_sa1_bit", r.irq_to_sa1_bit), field("rdyb", r.rdyb), field("resb", r.resb),
          field("nmi_to_sa1_bit", r.nmi_to_sa1_bit), field("smeg", r.smeg), field("sirq_enable", r.sirq_enable),
          field("scdma_enable", r.scdma_enable), field("crv", r.crv), field("cnv", r.cnv), field("civ", r.civ),
          field("b2209_7", r.b2209_7), field("ivsw", r.ivsw), field("nvsw", r.nvsw), field("cmeg", r.cmeg),
          field("cirq_enable", r.cirq_enable), field("timer_enable", r.timer_enable),
          field("dma_irq_enable", r.dma_irq_enable), field("nmi_enable", r.nmi_enable), field("snv", r.snv),
          field("siv", r.siv), field("timer_linear", r.timer_linear), field("ven", r.ven), field("hen", r.hen),
          field("hcnt", r.hcnt), field("vcnt", r.vcnt), field("bank_mapped", r.bank_mapped),
          field("bank_number", r.bank_number), field("bmaps", r.bmaps), field("bitmap_window", r.bitmap_window),
          field("bmap", r.bmap), field("sbwe", r.sbwe), field("cbwe", r.cbwe), field("bwpa", r.bwpa),
          field("siwp", r.siwp), field("ciwp", r.ciwp), field("dma_enable", r.dma_enable),
          field("dma_b6", r.dma_b6), field("cc_enable", r.cc_enable), field("cc_type1", r.cc_type1),
          field("dma_dst_bwram", r.dma_dst_bwram), field("dma_src", r.dma_src), field("b2231_7", r.b2231_7),
          field("width_code", r.width_code), field("depth_code", r.depth_code),
          field("dma_source", r.dma_source), field("dma_dest", r.dma_dest), field("dma_length", r.dma_length),
          field("bitmap_2bit", r.bitmap_2bit), field("brf", r.brf), field("cumulative", r.cumulative),
          field("division", r.division), field("ma", r.ma), field("mb", r.mb), field("mr", r.mr),
          field("overflow", r.overflow), field("vl_auto", r.vl_auto), field("vl_step", r.vl_step),
          field("vl_bit", r.vl_bit), field("vl_address", r.vl_address), field("sirq_flag", r.sirq_flag),
          field("scdma_flag", r.scdma_flag), field("cirq_flag", r.cirq_flag), field("timer_flag", r.timer_flag),
          field("dma_flag", r.dma_flag), field("nmi_flag", r.nmi_flag), field("latch_h", r.latch_h),
          field("latch_v", r.latch_v), field("nmi_delivered", r.nmi_delivered), field("iram", s->iram),
          field("clock", s->clock), field("steps", s->steps), field("h_count", s->h_count),
          field("v_count", s->v_count), field("brf_row", s->brf_row), field("cc1_active", s->cc1_active),
          field("open_bus", s->open_bus), field("vector_mode", s->vector_mode),
          field("wait_cycles", s->wait_cycles), field("cpu_bus_address", s->cpu_bus_address)};
}

Dsp1* dsp1_chip() {
  static Dsp1* d = dsp1_create();
  return d;
}
std::vector<Field> dsp1_state() {
  // The list draws on three places: the register record, the two flag sets and the state of the
  // high-level commands. The section has to carry all three.
  Dsp1* d = dsp1_chip();
  Dsp1Regs& r = d->r;
  Dsp1Hle& h = d->hle;
  return {field("data_ram", d->data_ram), field("stack", r.stack), field("pc", r.pc), field("rp", r.rp),
          field("dp", r.dp), field("sp", r.sp), field("si", r.si), field("so", r.so), field("k", r.k),
          field("l", r.l), field("m", r.m), field("n", r.n), field("a", r.a), field("b", r.b), field("tr", r.tr),
          field("trb", r.trb), field("dr", r.dr), field("p0", r.p0), field("p1", r.p1), field("ei", r.ei),
          field("sic", r.sic), field("soc", r.soc), field("drc", r.drc), field("dma", r.dma), field("drs", r.drs),
          field("usf0", r.usf0), field("usf1", r.usf1), field("rqm", r.rqm), field("siak", r.siak),
          field("soak", r.soak), field("flag_a.ov0", d->flag_a.ov0), field("flag_a.ov1", d->flag_a.ov1),
          field("flag_a.z", d->flag_a.z), field("flag_a.c", d->flag_a.c), field("flag_a.s0", d->flag_a.s0),
          field("flag_a.s1", d->flag_a.s1), field("flag_b.ov0", d->flag_b.ov0), field("flag_b.ov1", d->flag_b.ov1),
          field("flag_b.z", d->flag_b.z), field("flag_b.c", d->flag_b.c), field("flag_b.s0", d->flag_b.s0),
          field("flag_b.s1", d->flag_b.s1), field("cycles_owed", d->cycles_owed),
          field("clock_remainder", d->clock_remainder), field("sin_aas", h.sin_aas), field("cos_aas", h.cos_aas),
          field("sin_azs", h.sin_azs), field("cos_azs", h.cos_azs), field("nx", h.nx), field("ny", h.ny),
          field("nz", h.nz), field("gx", h.gx), field("gy", h.gy), field("gz", h.gz), field("c_les", h.c_les),
          field("e_les", h.e_les), field("g_les", h.g_les), field("vplane_c", h.vplane_c),
          field("vplane_e", h.vplane_e), field("voffset", h.voffset), field("sec_azs_c", h.sec_azs_c),
          field("sec_azs_e", h.sec_azs_e), field("params_valid", h.params_valid), field("inputs", h.inputs),
          field("outputs", h.outputs), field("phase", h.phase), field("command", h.command),
          field("input_words", h.input_words), field("output_words", h.output_words),
          field("input_byte", h.input_byte), field("output_byte", h.output_byte),
          field("stream_stop", h.stream_stop), field("failed_command", h.failed_command),
          field("busy_cycles", h.busy_cycles), field("last_params", h.last_params),
          field("last_access_clock", h.last_access_clock), field("access_seen", h.access_seen)};
}

Cx4* cx4_chip() {
  static std::vector<uint8_t> ram(0x2000);
  static Cx4* c = cx4_create(chip_rom().data(), uint32_t(chip_rom().size()), ram.data(), uint32_t(ram.size()));
  return c;
}
std::vector<Field> cx4_state() {
  // The two program cache pages are listed one by one because field() unrolls a single array
  // dimension; given both at once it would take a whole page for one value.
  Cx4* c = cx4_chip();
  return {field("program_cache[0]", c->program_cache[0]), field("program_cache[1]", c->program_cache[1]),
          field("data_ram", c->data_ram), field("program_page", c->program_page), field("pc", c->pc),
          field("flag_n", c->flag_n), field("flag_z", c->flag_z), field("flag_c", c->flag_c),
          field("flag_v", c->flag_v), field("irq_flag", c->irq_flag), field("a", c->a), field("p", c->p),
          field("mac", c->mac), field("mdr", c->mdr), field("rom_data", c->rom_data), field("ram_data", c->ram_data),
          field("mar", c->mar), field("dpr", c->dpr), field("gpr", c->gpr), field("locked", c->locked),
          field("halted", c->halted), field("irq_disable", c->irq_disable), field("rom_config", c->rom_config),
          field("vectors", c->vectors), field("rom_wait", c->rom_wait), field("ram_wait", c->ram_wait),
          field("suspended", c->suspended), field("suspend_cycles", c->suspend_cycles),
          field("cache_load_pending", c->cache_load_pending), field("cache_page", c->cache_page),
          field("page_lock", c->page_lock), field("cache_tag", c->cache_tag),
          field("program_base", c->program_base), field("start_page", c->start_page),
          field("start_pc", c->start_pc), field("dma_pending", c->dma_pending), field("dma_source", c->dma_source),
          field("dma_dest", c->dma_dest), field("dma_length", c->dma_length), field("bus_busy", c->bus_busy),
          field("bus_read_pending", c->bus_read_pending), field("bus_write_pending", c->bus_write_pending),
          field("bus_countdown", c->bus_countdown), field("bus_address", c->bus_address),
          field("stack", c->stack), field("irq_line", c->irq_line), field("cycle_budget", c->cycle_budget),
          field("clock_remainder", c->clock_remainder)};
}

// The S-DD1 block: every stream armed (or active) and decoded, its buffer
// no longer than a channel takes and its read position inside it, so that
// the load decodes it again to the same size and position.
Sdd1* sdd1_chip() {
  // This chip is made without RAM, hence the null pointer with size 0.
  static Sdd1* s = sdd1_create(chip_rom().data(), uint32_t(chip_rom().size()), nullptr, 0);
  return s;
}
std::vector<Field> sdd1_state() {
  // The set bit 1 makes armed, decoded and active nonzero. Buffer sizes fall between 0x8000 and
  // 0xFFFF while read positions stay at or below 0x7FFF, so a position is inside its buffer
  // whichever pattern values meet.
  Sdd1* s = sdd1_chip();
  Sdd1DmaChannel(&d)[8] = s->dma_channel;
  Sdd1ReadChannel(&r)[8] = s->read_channel;
  return {field("dma_enable", s->dma_enable),
          field("decomp_enable", s->decomp_enable),
          field("bank", s->bank),
          member("dma.armed", d, &Sdd1DmaChannel::armed, ~0ull, 1),
          member("dma.source", d, &Sdd1DmaChannel::source),
          member("dma.position", d, &Sdd1DmaChannel::position),
          member("dma.remaining", d, &Sdd1DmaChannel::remaining),
          member("dma.decoded", d, &Sdd1DmaChannel::decoded, ~0ull, 1),
          member("dma.buffer_size", d, &Sdd1DmaChannel::buffer_size, 0x7FFF, 0x8000),
          member("dma.read_pos", d, &Sdd1DmaChannel::read_pos, 0x7FFF),
          member("read.source", r, &Sdd1ReadChannel::source),
          member("read.size", r, &Sdd1ReadChannel::size),
          member("read.active", r, &Sdd1ReadChannel::active, ~0ull, 1),
          member("read.buffer_size", r, &Sdd1ReadChannel::buffer_size, 0x7FFF, 0x8000),
          member("read.read_pos", r, &Sdd1ReadChannel::read_pos, 0x7FFF)};
}

// The SA-1 board's bus address as its layout passes it (the console under
// test has another board; the cartridge test checks where it lies).
void bus_address_pass(SaveLoadInfo* info) {
  // The size comes from the layout itself, as in the MSU-1 pass. The real pass then works on the
  // live cartridge, whose lastBusAddr is the field being checked.
  constexpr size_t kSize = section_size([](auto& c) {
    Cart k{};
    cart_bus_address_layout(c, k);
  });
  saveload_section<kSize>(info, *g_snes->cart, [](auto& c, Cart& k) { cart_bus_address_layout(c, k); });
}
std::vector<Field> bus_address() { return {field("lastBusAddr", g_snes->cart->lastBusAddr)}; }

// A block saved through a visitor, and loaded back through one: the load
// must take the whole block and no more.
std::vector<uint8_t> saved_through(const std::function<void(SaveLoadInfo*)>& pass) {
  testkit::BufferSaveLoad out;
  pass(out.info());
  return out.data;
}
bool loaded_through(const std::vector<uint8_t>& b, const std::function<void(SaveLoadInfo*)>& pass) {
  testkit::BufferSaveLoad in;
  in.data = b;
  // The helper has to be switched from saving to loading and sent to the start before the section
  // reads from it.
  in.rewind_for_load();
  pass(in.info());
  // A section that reads less than it wrote raises no error by itself, so the end position is
  // checked as well.
  return !in.error && in.pos == b.size();
}

// What an owner's save writes into a block of SIZE bytes.
template <class Owner>
std::vector<uint8_t> save_block(size_t size, Owner* o, void (*save)(const Owner*, void*)) {
  // The 0xEE filling is the same on each call, so bytes the save leaves unwritten compare equal
  // when the section is saved twice. The size must be at least what the save writes.
  std::vector<uint8_t> b(size, 0xEE);
  save(o, b.data());
  return b;
}

}  // namespace sections

// Each section: its owner's fields set to a pattern, saved, cleared and
// loaded back hold the pattern again, so a field left out of the section's
// layout shows.
TEST_F(Snapshot, EverySectionKeepsEveryField) {
  using namespace sections;
  // A new section is added by a row in the table: its field list, a save and a load. The loop then
  // treats all rows alike.
  boot("audio_tone");
  frames(3);
  // The patterns are not a state the console could run from, so the real machine is kept here and
  // put back after each row.
  const std::vector<uint8_t> real = snap();
  // The entries are plain function pointers, so the lambdas in the table cannot capture anything
  // and reach the console through its globals.
  struct Case {
    const char* name;
    std::vector<Field> (*fields)();
    std::vector<uint8_t> (*save)();
    bool (*load)(const std::vector<uint8_t>&);
  };
  const auto load_snapshot = [](const std::vector<uint8_t>& b) {
    return RtlLoadSnapshotFromMemory(b.data(), b.size()) == 1;
  };
  const Case cases[] = {
      {"PPU snapshot block", ppu_registers, snapshot_now, load_snapshot},
      {"joypad sections", joypads, snapshot_now, load_snapshot},
      {"APU port schedule", apu_port_sched,
       [] { return save_block(kApuPortSchedBlockSize, g_snes->apu, apu_port_sched_save); },
       [](const std::vector<uint8_t>& b) {
         // The restore call's outcome is not looked at; the row reports success, and the field
         // comparison in the loop decides whether the data came back.
         apu_port_sched_restore(g_snes->apu, b.data());
         return true;
       }},
      {"S-DSP output ring", dsp_output_ring,
       [] { return save_block(kDspRingBlockSize, g_snes->apu->dsp, dsp_output_ring_save); },
       [](const std::vector<uint8_t>& b) {
         dsp_output_ring_restore(g_snes->apu->dsp, b.data());
         return true;
       }},
      {"Super FX block", superfx_state,
       [] {
         testkit::BufferSaveLoad out;
         superfx_saveload(superfx_chip(), out.info());
         return out.data;
       },
       [](const std::vector<uint8_t>& b) {
         testkit::BufferSaveLoad in;
         in.data = b;
         in.rewind_for_load();
         superfx_saveload(superfx_chip(), in.info());
         return !in.error && in.pos == b.size();
       }},
      {"DMA block", dma_block, [] { return saved_through([](SaveLoadInfo* i) { dma_saveload(g_snes->dma, i); }); },
       [](const std::vector<uint8_t>& b) {
         return loaded_through(b, [](SaveLoadInfo* i) { dma_saveload(g_snes->dma, i); });
       }},
      {"MSU-1 block", msu1_block_fields, [] { return saved_through(msu1_block_pass); },
       [](const std::vector<uint8_t>& b) { return loaded_through(b, msu1_block_pass); }},
      {"SA-1 block", sa1_state, [] { return saved_through([](SaveLoadInfo* i) { sa1_saveload(sa1_chip(), i); }); },
       [](const std::vector<uint8_t>& b) {
         return loaded_through(b, [](SaveLoadInfo* i) { sa1_saveload(sa1_chip(), i); });
       }},
      {"DSP-1 block", dsp1_state,
       [] { return saved_through([](SaveLoadInfo* i) { dsp1_saveload(dsp1_chip(), i); }); },
       [](const std::vector<uint8_t>& b) {
         return loaded_through(b, [](SaveLoadInfo* i) { dsp1_saveload(dsp1_chip(), i); });
       }},
      {"Cx4 block", cx4_state, [] { return saved_through([](SaveLoadInfo* i) { cx4_saveload(cx4_chip(), i); }); },
       [](const std::vector<uint8_t>& b) {
         return loaded_through(b, [](SaveLoadInfo* i) { cx4_saveload(cx4_chip(), i); });
       }},
      {"S-DD1 block", sdd1_state,
       [] { return saved_through([](SaveLoadInfo* i) { sdd1_saveload(sdd1_chip(), i); }); },
       [](const std::vector<uint8_t>& b) {
         return loaded_through(b, [](SaveLoadInfo* i) { sdd1_saveload(sdd1_chip(), i); });
       }},
      {"SA-1 board bus address", bus_address, [] { return saved_through(bus_address_pass); },
       [](const std::vector<uint8_t>& b) { return loaded_through(b, bus_address_pass); }},
      {"PPU rollback residue", ppu_residue,
       [] {
         std::vector<uint8_t> b(kPpuResidueSize, 0xEE);
         ppu_rb_residue_get(g_ppu, b.data());
         return b;
       },
       [](const std::vector<uint8_t>& b) {
         ppu_rb_residue_set(g_ppu, b.data());
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Field> fs = c.fields();
    fill(fs);
    // Checked before saving: if two entries of a list shared storage, the later one would have
    // overwritten the earlier, and the fault would lie in the list and not in the section.
    ASSERT_EQ(first_wrong(fs), "");
    const std::vector<uint8_t> saved = c.save();
    clear(fs);
    ASSERT_TRUE(c.load(saved));
    EXPECT_EQ(first_wrong(fs), "") << "a field did not come back";
    // The second save also catches what the field list does not mention: anything in the block
    // that the load changed or dropped makes the bytes differ.
    EXPECT_EQ(c.save(), saved) << "and the section is written again as it was";
    ASSERT_EQ(RtlLoadSnapshotFromMemory(real.data(), real.size()), 1);
  }
}

// Runs one frame in a child process: 0 when it ended normally, else the
// child's exit status or signal (a fatal end, a hang cut off after a minute).
int frame_in_child() {
  // Text still waiting in the buffer would be copied into the child by fork() and could be printed
  // a second time.
  fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    // The child works on its own copy of memory, so a frame that crashes, hangs or succeeds leaves
    // the parent's machine where it was.
    RtlRunFrame(0);
    // Leaves at once, without the exit handlers or the rest of the test run, which belong to the
    // parent.
    _exit(0);
  }
  int st = 0;
  const auto start = std::chrono::steady_clock::now();
  while (waitpid(pid, &st, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
      kill(pid, SIGKILL);
      // The killed child is still waited for, so it does not remain as a zombie. The -1 then sets
      // a timeout apart from exit codes and signals.
      waitpid(pid, &st, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Signals are reported as 128 plus their number, as shells do: an abort (6) gives 134 and a
  // segmentation fault (11) gives 139.
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// A record whose clocks disagree cannot run: the frame driver's base clock
// is the start of the frame the CPU's clock is in, so any change to one of
// its bytes, or a CPU clock behind it or frames past it, is refused before
// anything applies. Every record that does load runs a frame.
TEST_F(Snapshot, RollbackWithClocksOutOfStepIsRefused) {
  // The record and the snapshot are taken at the same moment, so loading the untouched record
  // brings the machine back to now. The loop uses that to start each attempt from the same state.
  boot("audio_tone");
  frames(6);
  const std::vector<uint8_t> rec = rollback();
  const std::vector<uint8_t> now = snap();
  const size_t residue = rec.size() - kResidueSize;
  // Looks for some bytes within a range of the residue and returns their offset from the residue's
  // start, or SIZE_MAX if they are not there. Finding the fields this way spares the test from
  // fixed offsets into the drivers' blocks.
  auto find = [&](const void* what, size_t len, size_t from, size_t to) {
    const uint8_t* w = static_cast<const uint8_t*>(what);
    const auto at = std::search(rec.begin() + long(residue + from), rec.begin() + long(residue + to), w, w + len);
    return at == rec.begin() + long(residue + to) ? SIZE_MAX : size_t(at - rec.begin()) - residue;
  };
  // The frame driver's block starts with its tag "GFDS"; its base clock
  // follows the tag and the resume address. The CPU's clock is in the CPU
  // record at the residue's head.
  const size_t driver = find("GFDS", 4, 0, kResidueSize);
  ASSERT_NE(driver, SIZE_MAX);
  // No frame has run since the record was made, so the live clock still has the value stored in it
  // and can be searched for byte by byte.
  const uint64_t master = g_cpu.master_cycles;
  // The search starts at 8 to step over the residue's magic and version, and ends at 64 to stay
  // near the head, where an equal value in a later block cannot be taken for the CPU's.
  const size_t cpu_clock = find(&master, 8, 8, 64);
  ASSERT_NE(cpu_clock, SIZE_MAX);
  // Offsets count from the residue's start. The base clock is at driver + 8: four bytes of tag,
  // then four of resume address. Only the CPU clock may change and still load, since a small shift
  // can leave it in the same frame.
  struct Case {
    const char* field;
    size_t at, bytes;
    bool always_refused;
  } cases[] = {{"frame driver's tag", driver, 4, true},
               {"frame driver's base clock", driver + 8, 8, true},
               {"CPU clock", cpu_clock, 8, false}};
  int refused = 0, ran = 0;
  for (const Case& c : cases) {
    for (size_t i = 0; i < c.bytes; i++) {
      // The three masks change all bits, the lowest or the highest. On the CPU clock they range
      // from one master clock (byte 0 with 0x01) to 2 to the power of 63 (byte 7 with 0x80).
      for (uint8_t flip : {uint8_t(0xFF), uint8_t(0x01), uint8_t(0x80)}) {
        SCOPED_TRACE(std::string(c.field) + " byte " + std::to_string(i) + " ^ " + std::to_string(flip));
        std::vector<uint8_t> r = rec;
        r[residue + c.at + i] ^= flip;
        testing::internal::CaptureStdout();
        const int loaded = RtlRollbackLoadFromMemory(r.data(), r.size());
        fflush(stdout);
        const std::string said = testing::internal::GetCapturedStdout();
        if (c.always_refused) {
          EXPECT_EQ(loaded, 0);
        }
        if (!loaded) {
          refused++;
          EXPECT_NE(said.find("Rollback record: "), std::string::npos) << "a refusal says why: " << said;
          EXPECT_EQ(snap(), now) << "nothing applied";
          // A refused record has changed nothing, so the next attempt can start without a reload.
          continue;
        }
        ran++;
        // The frame runs in a child because a bad clock may end the program or keep it looping,
        // which should fail this one attempt and not stop the whole run.
        EXPECT_EQ(frame_in_child(), 0) << "a record that loaded could not run a frame";
        // The altered record has been applied to the parent, so the good one is loaded over it
        // before the next attempt compares against now.
        ASSERT_EQ(RtlRollbackLoadFromMemory(rec.data(), rec.size()), 1);
      }
    }
  }
  EXPECT_GT(ran, 0) << "a CPU clock a few clocks off still loads";
  // The tag and base clock rows make (4 + 8) * 3 = 36 attempts, all of them refused. More than 36
  // therefore means that at least one changed CPU clock was refused too.
  EXPECT_GT(refused, 36);
  // The record itself loads and runs.
  ASSERT_EQ(RtlRollbackLoadFromMemory(rec.data(), rec.size()), 1);
  EXPECT_EQ(frame_in_child(), 0);
}

// A residue of another version or size is refused whole, and says why.
TEST_F(Snapshot, ResidueOfAnotherFormIsRefusedAndSaysSo) {
  // The residue comes in two wrappings, a rollback record and the execution-state block. The same
  // damage is done in both, and each load must refuse it and name the cause.
  boot("audio_tone");
  frames(4);
  std::vector<uint8_t> rec = rollback();
  const std::vector<uint8_t> now = snap();
  const size_t residue = rec.size() - kResidueSize;
  // The bridge's block in the residue starts with its magic, "SRBI".
  const uint8_t kBridgeMagic[] = {'S', 'R', 'B', 'I'};
  const auto found = std::search(rec.begin() + residue, rec.end(), kBridgeMagic, kBridgeMagic + 4);
  ASSERT_NE(found, rec.end());
  // Kept as an offset from the residue's start so that it serves both wrappings, which put the
  // residue at different places.
  const size_t bridge_at = size_t(found - rec.begin()) - residue;
  // Flipping the lowest bit of byte 4 turns the stored version 6 into the 7 that the message has
  // to name.
  const struct {
    const char* why;
    size_t at;
    const char* says;
  } record_cases[] = {{"version", 4, "runtime residue of version 7"}, {"bridge's magic", bridge_at, "bridge's block"}};
  for (const auto& c : record_cases) {
    SCOPED_TRACE(c.why);
    std::vector<uint8_t> r = rec;
    r[residue + c.at] ^= 1;
    testing::internal::CaptureStdout();
    const int loaded = RtlRollbackLoadFromMemory(r.data(), r.size());
    fflush(stdout);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(loaded, 0);
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(snap(), now);
  }

  // The execution-state block: the residue's length word, then the residue.
  const std::vector<uint8_t> block = execution_block();
  // The block starts with a 4-byte length word, so each residue offset moves up by 4: the magic
  // from 0 to 4, the version from 4 to 8.
  struct Case {
    const char* why;
    size_t at;
    const char* says;
  } cases[] = {{"length", 0, "a residue of"},
               {"magic", 4, "no runtime residue"},
               {"version", 8, "of version 7"},
               {"bridge's magic", 4 + bridge_at, "bridge's block"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<uint8_t> b = block;
    b[c.at] ^= 1;
    // A new reader for each case starts at position 0 again, and b lives until the end of the
    // round, after the last use of the reader.
    MemorySaveLoadInfo m = reader(b);
    testing::internal::CaptureStdout();
    const int loaded = RtlLoadExecutionState(&m.base);
    fflush(stdout);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(loaded, 0);
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    // A failed load must not leave anything pending, neither from this block nor a part of it. If
    // it did, the apply would show in the snapshot.
    RtlApplyExecutionState();  // nothing to apply
    EXPECT_EQ(snap(), now);
  }
}

}  // namespace
