// The save-state panel and rewind against the real console: slot files and
// thumbnails, loads that restore the game, the input guard, and stepping
// back over real snapshots.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "overlay/snes_osd.h"
#include "overlay/snes_rewind.h"
#include "overlay/snes_savestate_menu.h"
#include "runtime/state/snapshot.h"
#include "runtime/state/battery_ram.h"
#include "tests/overlay/console_fixture.h"

namespace {

// Extra save-hook bytes, so a test can make the snapshot grow.
uint32_t g_extra = 0;
// Writes g_extra itself as the first four bytes and pads with 0x5A, so a snapshot carries its own
// length. With g_extra at 0 the hook still writes four bytes.
void save_hook(SaveLoadInfo* sli) {
  std::vector<uint8_t> data(g_extra + 4, 0x5A);
  memcpy(data.data(), &g_extra, 4);
  sli->func(sli, data.data(), data.size());
}
// Takes the length from the snapshot and not from g_extra, so a snapshot loads correctly even if
// g_extra has changed since it was taken. It must consume exactly what save_hook wrote, 4 + n
// bytes.
void load_hook(SaveLoadInfo* sli, int) {
  uint32_t n = 0;
  sli->func(sli, &n, 4);
  std::vector<uint8_t> data(n);
  if (n) sli->func(sli, data.data(), n);
}

GameInfo g_game = [] {
  GameInfo g = overlay_test::make_game(nullptr, "statetest");
  g.snapshot_save = save_hook;
  g.snapshot_load = load_hook;
  return g;
}();

constexpr uint32_t kB = 0x001, kSelect = 0x004, kUp = 0x010, kDown = 0x020, kA = 0x100, kX = 0x200, kR = 0x800;

class SaveStates : public overlay_test::Console {
 protected:
  // The save root is set before anything is saved, so slot files land in this test's own temporary
  // directory.
  void SetUp() override {
    ASSERT_EQ(RtlSetSaveRoot(dir_.str().c_str()), 1);
    boot("ra_count", &g_game);
    g_extra = 0;
  }
  // The panel, its input guard and the save root are global and outlive the fixture. Filtering an
  // input of 0 counts as the release that ends the guard, and the root is cleared before dir_ is
  // destroyed.
  void TearDown() override {
    snes_savestate_menu_close();
    snes_savestate_menu_filter_guest_input(0);
    snes_osd_shutdown();
    RtlSetSaveRoot(nullptr);
  }
  // The poll with nothing held comes first so that the chord counts as a new press. The panel then
  // sees the chord still held and afterwards released, so a later press in the test is a fresh
  // one.
  void open() {
    snes_savestate_menu_poll_open(0);
    ASSERT_EQ(snes_savestate_menu_poll_open(kSelect | kR), 1);
    snes_savestate_menu_poll_nav(kSelect | kR, 0);
    snes_savestate_menu_poll_nav(0, 0);
  }
  // The release after the press makes the next call a new press, even of the same button. Time
  // stays at 0, so the repeat of a held direction plays no part.
  void press(uint32_t bits) {
    snes_savestate_menu_poll_nav(bits, 0);
    snes_savestate_menu_poll_nav(0, 0);
  }
  std::string osd_text() {
    const uint32_t* px;
    int w, h;
    return snes_osd_image(&px, &w, &h) ? std::to_string(w) : "";
  }
  testkit::TempDir dir_;
};

TEST_F(SaveStates, SaveWritesSlotAndThumbnailLoadRestores) {
  for (int i = 0; i < 5; i++) frame();
  snes_savestate_menu_note_frame(picture(), 256, 224);
  open();
  // Keys and on-screen labels count from 1, the selection and file names from 0: key 3 gives index
  // 2, "SLOT 03" and save2.sav.
  snes_savestate_menu_handle_key('3', 0);
  EXPECT_EQ(snes_savestate_menu_selected(), 2);
  press(kX);
  EXPECT_STREQ(snes_savestate_menu_status(), "SAVED SLOT 03");
  const auto slot = dir_ / "save2.sav";
  const auto thumb = dir_ / "save2.sav.thumb";
  ASSERT_TRUE(std::filesystem::exists(slot));
  // A 12-byte header plus 128 x 112 pixels of 4 bytes: 12 + 57344 = 57356. The thumbnail is half
  // the 256 x 224 picture each way.
  ASSERT_EQ(std::filesystem::file_size(thumb), 57356u);
  auto bytes = testkit::read_bytes(thumb);
  // After the four letters come width 0x80 and height 0x70 as little-endian 32-bit values. The
  // length is given explicitly because the header contains zero bytes.
  EXPECT_EQ(memcmp(bytes.data(), "STHB\x80\0\0\0\x70\0\0\0", 12), 0);
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_EQ(e.path().string().find(".thumb."), std::string::npos) << "no temporary file left";
  // No frame has run since the save, so this is the counter value the slot holds.
  const uint16_t saved = counter();
  const uint32_t* px;
  int w, h;
  ASSERT_EQ(snes_savestate_menu_overlay_image(&px, &w, &h), 1);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(px[(52 + 112 + 3 + 50) * 512 + 108 + 58] >> 24, 0xFFu) << "the card shows the thumbnail";

  // Leave, play on, come back and load: the game returns to the save.
  press(kB);
  EXPECT_EQ(snes_savestate_menu_is_open(), 0);
  for (int i = 0; i < 7; i++) frame();
  ASSERT_NE(counter(), saved);
  open();
  // Polled directly and not through press(), so A is still down when the load closes the panel.
  // That is the state the input guard checks below need.
  snes_savestate_menu_poll_nav(kA, 0);
  EXPECT_EQ(snes_savestate_menu_is_open(), 0) << "a successful load closes the panel";
  EXPECT_EQ(counter(), saved);
  EXPECT_EQ(snes_savestate_menu_filter_guest_input(kA), 0u) << "A reaches the game only after a release";
  EXPECT_EQ(snes_savestate_menu_filter_guest_input(0), 0u);
  EXPECT_EQ(snes_savestate_menu_filter_guest_input(kA), kA);
  frame();
  EXPECT_EQ(counter(), uint16_t(saved + 1)) << "the loaded game runs on";
}

TEST_F(SaveStates, EmptyCorruptAndRejectedFiles) {
  frame();
  open();
  snes_savestate_menu_handle_key('5', 0);
  press(kA);
  EXPECT_STREQ(snes_savestate_menu_status(), "SLOT 05 IS EMPTY");
  EXPECT_EQ(snes_savestate_menu_is_open(), 1);

  // A damaged slot file: the load fails and the machine is as it was.
  press(kX);
  std::vector<uint8_t> file = testkit::read_bytes(dir_ / "save4.sav");
  file.resize(file.size() / 2);
  dir_.write("save4.sav", file);
  // Moves the game past the saved state, so a load that restored part of the file before failing
  // would show in the comparison.
  for (int i = 0; i < 3; i++) frame();
  // Called with no buffer, it returns the size needed.
  const size_t n = RtlSaveSnapshotToMemory(nullptr, 0);
  std::vector<uint8_t> before(n), after(n);
  RtlSaveSnapshotToMemory(before.data(), n);
  press(kA);
  EXPECT_STREQ(snes_savestate_menu_status(), "LOAD FAILED: SLOT 05");
  RtlSaveSnapshotToMemory(after.data(), n);
  EXPECT_EQ(before, after);

  // A thumbnail of the wrong size is ignored; the card shows "SAVED".
  std::vector<uint8_t> bad(57356, 0xFF);
  // The header claims 256 x 112, while the file has the length of a 128 x 112 thumbnail. The
  // pixels are all 0xFF, so drawing them could not give the placeholder colour expected below.
  memcpy(bad.data(), "STHB\0\1\0\0\x70\0\0\0", 12);
  dir_.write("save4.sav.thumb", bad);
  snes_savestate_menu_close();
  open();
  const uint32_t* px;
  int w, h;
  ASSERT_EQ(snes_savestate_menu_overlay_image(&px, &w, &h), 1);
  const int card = 52 + 112 * 1;  // slot 05 is the middle card (page 04-06)
  EXPECT_EQ(px[(card + 3 + 10) * 512 + 108 + 10], 0xFF242A35u) << "placeholder instead of the thumbnail";
}

TEST_F(SaveStates, NavigationAndChord) {
  EXPECT_EQ(snes_savestate_menu_poll_open(kR), 0);
  EXPECT_EQ(snes_savestate_menu_poll_open(kR | kSelect), 1) << "R held, then Select";
  EXPECT_EQ(snes_savestate_menu_poll_open(kR | kSelect), 0);
  snes_savestate_menu_poll_nav(kR | kSelect, 0);
  EXPECT_EQ(snes_savestate_menu_is_open(), 1) << "keeping both held does not close";
  snes_savestate_menu_poll_nav(kR, 0);
  snes_savestate_menu_handle_key('1', 0);
  snes_savestate_menu_poll_nav(kUp, 0);
  EXPECT_EQ(snes_savestate_menu_selected(), 11) << "up from 01 wraps to 12";
  snes_savestate_menu_poll_nav(0, 0);
  // A new press moves at once, from 11 round to 0. Held on, it repeats first after 350 time units
  // (1350, not 1349) and then after another 90 (1440).
  snes_savestate_menu_poll_nav(kDown, 1000);
  EXPECT_EQ(snes_savestate_menu_selected(), 0);
  snes_savestate_menu_poll_nav(kDown, 1349);
  EXPECT_EQ(snes_savestate_menu_selected(), 0);
  snes_savestate_menu_poll_nav(kDown, 1350);
  EXPECT_EQ(snes_savestate_menu_selected(), 1);
  snes_savestate_menu_poll_nav(kDown, 1439);
  snes_savestate_menu_poll_nav(kDown, 1440);
  EXPECT_EQ(snes_savestate_menu_selected(), 2);
  snes_savestate_menu_poll_nav(kUp, 1441);
  EXPECT_EQ(snes_savestate_menu_selected(), 1) << "a new direction moves at once";
  snes_savestate_menu_handle_key('=', 1);
  EXPECT_EQ(snes_savestate_menu_selected(), 1) << "flagged keys are ignored";
  snes_savestate_menu_handle_key('=', 0);
  EXPECT_EQ(snes_savestate_menu_selected(), 11);
  snes_savestate_menu_poll_nav(kR, 0);
  snes_savestate_menu_poll_nav(kR | kSelect, 0);
  EXPECT_EQ(snes_savestate_menu_is_open(), 0) << "pressing the chord again closes";
  snes_savestate_menu_handle_key('2', 0);
  EXPECT_EQ(snes_savestate_menu_selected(), 11) << "keys do nothing while closed";
}

// ---- rewind ----

class Rewind : public overlay_test::Console {
 protected:
  // The variables are cleared so that settings in the shell running the tests cannot override the
  // defaults a test sets.
  void SetUp() override {
    unsetenv("HALVEX_REWIND");
    unsetenv("HALVEX_REWIND_DEPTH");
    unsetenv("HALVEX_REWIND_INTERVAL");
    boot("ra_count", &g_game);
    g_extra = 0;
  }
  // The defaults are global too. The environment test expects 60 and 6 where a variable is unset,
  // so they are put back here.
  void TearDown() override {
    snes_rewind_shutdown();
    snes_rewind_set_defaults(1, 60, 6);
  }
  // Runs frames, noting each to rewind; the counter after every snapshot.
  void run(int frames, std::vector<uint16_t>* at_snapshot) {
    // The counter is noted on every interval-th frame of this call, which matches the snapshots
    // only when the call starts on a snapshot boundary, as right after configuring.
    for (int i = 0; i < frames; i++) {
      frame();
      snes_rewind_note_framebuffer(picture(), 256, 224);
      snes_rewind_note_frame();
      if (at_snapshot && (i + 1) % snes_rewind_interval() == 0) at_snapshot->push_back(counter());
    }
  }
};

TEST_F(Rewind, StepsBackOverRealSnapshots) {
  snes_rewind_set_defaults(1, 8, 2);
  testing::internal::CaptureStderr();
  snes_rewind_configure();
  std::string err = testing::internal::GetCapturedStderr();
  // 8 snapshots x 2 frames = 16 frames, and 16 / 60 rounds to 0.3 seconds.
  EXPECT_EQ(err, "[snes_rewind] 8 snapshots every 2 frames (0.3s of history)\n");
  ASSERT_EQ(snes_rewind_enabled(), 1);
  std::vector<uint16_t> at;
  testing::internal::CaptureStderr();
  run(10, &at);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(snes_rewind_count(), 5);
  ASSERT_EQ(at.size(), 5u);

  ASSERT_EQ(snes_rewind_open(), 1);
  snes_rewind_step(1);
  EXPECT_EQ(snes_rewind_selected(), 0) << "newer than the newest stays";
  // Index 0 is the newest snapshot and -1 steps to an older one. Nine steps over five snapshots
  // stop at index 4, and the two steps forward then select index 2.
  for (int i = 0; i < 9; i++) snes_rewind_step(-1);
  EXPECT_EQ(snes_rewind_selected(), 4) << "older than the oldest stays";
  snes_rewind_step(1);
  snes_rewind_step(1);
  EXPECT_NEAR(snes_rewind_selected_seconds(), 2 * 2 / 60.0f, 1e-6);
  const uint32_t* px;
  int w, h;
  ASSERT_EQ(snes_rewind_overlay_image(&px, &w, &h), 1);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 176);
  snes_rewind_commit();
  EXPECT_EQ(snes_rewind_is_open(), 0);
  // The vector runs from oldest to newest while the selection counts back from the newest: index 2
  // of five is at[4 - 2].
  EXPECT_EQ(counter(), at[2]) << "the game is back at the third snapshot";
  EXPECT_EQ(snes_rewind_count(), 3) << "the two newer snapshots are dropped";
  frame();
  EXPECT_EQ(counter(), uint16_t(at[2] + 1));

  // The ring wraps: after depth * interval frames the count stays at depth.
  run(40, nullptr);
  EXPECT_EQ(snes_rewind_count(), 8);
}

TEST_F(Rewind, GrowingSnapshotsAreStillRecorded) {
  snes_rewind_set_defaults(1, 4, 1);
  testing::internal::CaptureStderr();
  snes_rewind_configure();
  run(2, nullptr);
  ASSERT_EQ(snes_rewind_count(), 2);
  // Beyond the slots' headroom (an eighth plus 4 KiB): measured again,
  // the slot grows and the snapshot is kept.
  g_extra = 400000;
  run(3, nullptr);
  testing::internal::GetCapturedStderr();
  // Two small and three large snapshots fill the depth of 4. Had the large ones been dropped, the
  // count would have stayed at 2.
  EXPECT_EQ(snes_rewind_count(), 4);
  const uint16_t newest = counter();
  // These frames are not noted to rewind, so they move the game on without adding a snapshot and
  // the commit has something to undo.
  frame();
  frame();
  ASSERT_EQ(snes_rewind_open(), 1);
  snes_rewind_commit();  // newest: taken with the large extra data
  EXPECT_EQ(counter(), newest);
}

TEST_F(Rewind, ConfigurationFromTheEnvironment) {
  struct Case {
    const char *rewind, *depth, *interval;
    int enabled, want_depth, want_interval;
  } cases[] = {
      {"0", nullptr, nullptr, 0, 60, 6}, {"0x", nullptr, nullptr, 0, 60, 6}, {"", "1", "0", 1, 4, 1},
      {nullptr, "1000", "90", 1, 240, 60},
  };
  // A value starting with 0 turns rewind off, even "0x", while an empty one leaves it on. Depth is
  // held to 4-240 (1 becomes 4, 1000 becomes 240) and interval to 1-60 (0 becomes 1, 90 becomes
  // 60).
  for (const Case& c : cases) {
    snes_rewind_shutdown();
    // A null value removes the variable, which is a different case from setting it to an empty
    // string.
    auto set = [](const char* k, const char* v) { v ? setenv(k, v, 1) : unsetenv(k); };
    set("HALVEX_REWIND", c.rewind);
    set("HALVEX_REWIND_DEPTH", c.depth);
    set("HALVEX_REWIND_INTERVAL", c.interval);
    testing::internal::CaptureStderr();
    snes_rewind_configure();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(snes_rewind_enabled(), c.enabled) << c.rewind;
    EXPECT_EQ(snes_rewind_depth(), c.want_depth);
    EXPECT_EQ(snes_rewind_interval(), c.want_interval);
  }
  snes_rewind_shutdown();
  unsetenv("HALVEX_REWIND");
  unsetenv("HALVEX_REWIND_DEPTH");
  unsetenv("HALVEX_REWIND_INTERVAL");
  snes_rewind_set_defaults(0, 0, 0);
  snes_rewind_configure();
  EXPECT_EQ(snes_rewind_enabled(), 0) << "the host's off wins";
  EXPECT_EQ(snes_rewind_open(), 0);
}

}  // namespace
