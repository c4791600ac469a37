// Run-ahead against the real console: the shown picture is the one a plain
// run reaches N frames later, the sound is not duplicated, the console and
// the frame counter end where the real frame left them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlay/snes_runahead.h"
#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/state/snapshot.h"
#include "snes/snes.h"
#include "tests/overlay/console_fixture.h"

namespace {

// Every frame the game runs, as seen from inside it.
std::string g_log;
// While this is null, bound_hook answers 1. A test puts a function here to give another answer.
uint32_t (*g_bound_hook)() = nullptr;

// Logs R for a real frame, h for a hidden speculative one and s for the speculative one that is
// shown. It writes before the game runs, so the letters follow the order of the frames.
void logged_frame() {
  g_log += RtlSpeculativeFrame() ? (g_snes->hide_frame ? "h" : "s") : "R";
  GameRunOneFrame();
}

uint32_t bound_hook() { return g_bound_hook ? g_bound_hook() : 1; }

// Shared by all tests and registered by address in boot, so a field changed in one test has to be
// put back in TearDown.
GameInfo g_game = overlay_test::make_game(logged_frame, "ratest");

// Capture off adds "-" and on adds "+", so one string holds the order of the switches.
void capture_cb(void* ctx, int on) { *static_cast<std::string*>(ctx) += on ? "+" : "-"; }

class RunAhead : public overlay_test::Console {
 protected:
  // The frame count, the capture callback and the game's hook outlive the fixture. The callback's
  // context is a local string of the test, so it must be unhooked here.
  void TearDown() override {
    snes_runahead_set_frames(0);
    snes_runahead_set_capture(nullptr, nullptr);
    g_game.rollback_extra_bound = nullptr;
  }
  void boot(const char* rom_name) { Console::boot(rom_name, &g_game); }
  // A plain run: the picture after every frame and all the sound.
  void plain(int frames, std::vector<std::vector<uint8_t>>* pics, std::vector<int16_t>* audio) {
    for (int i = 0; i < frames; i++) {
      PpuBeginDrawing(g_ppu, fb_.data(), 1024, 0);
      RtlRunFrame(0);
      pics->push_back(fb_);
      drain(audio);
    }
  }
};

TEST_F(RunAhead, ShowsThePictureOfNFramesLaterAndKeepsTheRealTimeline) {
  // One frame ahead has just a shown speculative frame; two also have a hidden one before it.
  for (int n : {1, 2}) {
    boot("ra_count");
    std::vector<std::vector<uint8_t>> want;
    std::vector<int16_t> unused;
    plain(12, &want, &unused);
    ASSERT_NE(want[3], want[4]) << "the fixture's picture changes every frame";

    // A second boot of the same ROM starts the timeline again, so frame i can be compared with the
    // plain run.
    boot("ra_count");
    std::string events;
    snes_runahead_set_capture(capture_cb, &events);
    snes_runahead_set_frames(n);
    ASSERT_EQ(snes_runahead_active(), 1);
    // Stops n frames early, because want[i + n] must stay within the 12 recorded pictures.
    for (int i = 0; i < 12 - n; i++) {
      g_log.clear();
      events.clear();
      PpuBeginDrawing(g_ppu, fb_.data(), 1024, 0);
      ASSERT_EQ(snes_runahead_run_frame(0), 1);
      EXPECT_EQ(fb_, want[i + n]) << "n " << n << " frame " << i;
      EXPECT_EQ(snes_frame_counter, uint32_t(i + 1));
      EXPECT_EQ(g_snes->hide_frame, 0);
      EXPECT_EQ(RtlSpeculativeFrame(), 0);
      EXPECT_EQ(g_log, n == 1 ? "Rs" : "Rhs");
      // Capture goes off before the speculative frames and comes back on after them, once per
      // call.
      EXPECT_EQ(events, "-+");
    }
    // Run-ahead off: the next plain frame continues the real timeline.
    snes_runahead_set_frames(0);
    EXPECT_EQ(snes_runahead_run_frame(0), 0);
    PpuBeginDrawing(g_ppu, fb_.data(), 1024, 0);
    RtlRunFrame(0);
    // After 12 - n real frames the next picture has index 12 - n. It would differ if a speculative
    // frame had left a trace.
    EXPECT_EQ(fb_, want[12 - n]);
  }
}

TEST_F(RunAhead, SoundOfSpeculativeFramesIsDropped) {
  boot("audio_tone");
  std::vector<std::vector<uint8_t>> pics;
  std::vector<int16_t> want;
  plain(30, &pics, &want);
  // Makes sure there is sound to compare; two silent, empty runs would match as well.
  ASSERT_GT(want.size(), 1000u);

  boot("audio_tone");
  std::string events;
  snes_runahead_set_capture(capture_cb, &events);
  snes_runahead_set_frames(3);
  std::vector<int16_t> got;
  for (int i = 0; i < 30; i++) {
    ASSERT_EQ(snes_runahead_run_frame(0), 1);
    // Drained after each call, as in the plain run, so samples left over from speculative frames
    // would show up as extra.
    drain(&got);
  }
  EXPECT_EQ(got.size(), want.size());
  EXPECT_EQ(got, want);
}

TEST_F(RunAhead, SwitchesItselfOffWithoutCaptureOrRollback) {
  boot("ra_count");
  // Capturing starts before the frame count is set, because that call already prints the first
  // expected line.
  testing::internal::CaptureStderr();
  snes_runahead_set_frames(2);
  EXPECT_EQ(snes_runahead_run_frame(0), 0) << "no capture switch: the caller runs the frame";
  EXPECT_EQ(snes_runahead_frames(), 0);
  EXPECT_EQ(snes_frame_counter, 0u);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[runahead] 2 frame(s)\n"), std::string::npos);
  EXPECT_NE(err.find("host provided no frame capture"), std::string::npos);

  // A game that cannot be rolled back: 119 frames keep run-ahead on, the
  // 120th switches it off.
  std::string events;
  snes_runahead_set_capture(capture_cb, &events);
  snes_runahead_set_frames(1);
  // The hook returns 0, which marks the game as one that cannot be rolled back.
  g_game.rollback_extra_bound = bound_hook;
  g_bound_hook = [] { return 0u; };
  testing::internal::CaptureStderr();
  for (int i = 0; i < 119; i++) ASSERT_EQ(snes_runahead_run_frame(0), 1);
  EXPECT_EQ(snes_runahead_frames(), 1);
  // The call that switches run-ahead off still returns 1: it ran the real frame itself, so the
  // caller must not run it again.
  EXPECT_EQ(snes_runahead_run_frame(0), 1);
  EXPECT_EQ(snes_runahead_frames(), 0);
  EXPECT_EQ(snes_frame_counter, 120u) << "only real frames ran";
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot rewind the game's execution position"), std::string::npos);
}

TEST_F(RunAhead, HiddenFrameFlagStaysOutOfSnapshots) {
  boot("ra_count");
  frame();
  // With no buffer the call returns the size needed, which is then used for both snapshots.
  const size_t n = RtlSaveSnapshotToMemory(nullptr, 0);
  std::vector<uint8_t> shown(n), hidden(n);
  RtlSaveSnapshotToMemory(shown.data(), n);
  g_snes->hide_frame = 1;
  RtlSaveSnapshotToMemory(hidden.data(), n);
  // Equal bytes show that the flag is not stored, so a snapshot taken during a hidden frame cannot
  // hide a later one.
  EXPECT_EQ(shown, hidden);
  g_snes->hide_frame = 0;
  ASSERT_EQ(RtlLoadSnapshotFromMemory(hidden.data(), n), 1);
  EXPECT_EQ(g_snes->hide_frame, 0) << "a load leaves the flag of the frame being run";
}

TEST(RunAheadConfig, EnvironmentAndClamping) {
  // Values are clamped to 0..4, so 9 becomes 4 and -1 becomes 0. A message appears when the count
  // changes, and an empty variable leaves the 3 in place.
  struct Case {
    const char* env;
    int before, after;
    const char* message;
  } cases[] = {
      {"2", 0, 2, "[runahead] 2 frame(s)\n"},
      {"9", 0, 4, "[runahead] 4 frame(s)\n"},
      {"-1", 0, 0, ""},
      {"0", 0, 0, ""},
      {"0", 3, 0, "[runahead] 0 frame(s) (off)\n"},
      {"", 3, 3, ""},
  };
  for (const Case& c : cases) {
    // Set before capturing starts, so its own message does not get into the text compared below.
    snes_runahead_set_frames(c.before);
    setenv("HALVEX_RUNAHEAD", c.env, 1);
    testing::internal::CaptureStderr();
    snes_runahead_configure();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.env;
    EXPECT_EQ(snes_runahead_frames(), c.after) << c.env;
  }
  // The variable belongs to the whole process and would otherwise carry over into later tests.
  unsetenv("HALVEX_RUNAHEAD");
  snes_runahead_set_frames(0);
  EXPECT_EQ(snes_runahead_set_frames(-7), 0);
  EXPECT_EQ(snes_runahead_set_frames(6), 4);
  snes_runahead_set_frames(0);
}

}  // namespace
