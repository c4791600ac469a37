// The two enhancement modes: the widescreen re-render of a triggered run and
// the presentation replay with its host callbacks.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/snes/chips/gsu_harness.h"

namespace {

// Checks two ways of repeating a GSU run on copied state: mode 1 re-renders it into a wider frame,
// mode 2 replays it between two host callbacks. The tests place a small program and its RAM words,
// select the mode before the feature's parameters, then start the chip through its R15 registers.
// The snapshot or arming happens at that start, the live run happens inside superfx_sync, and the
// repeat follows once the live run has stopped. A widened frame waits as the back frame until it
// is latched, and only then does the getter hand it out. Several tests change RAM or settings
// between these points to show which run sees the change.
constexpr uint16_t kWordA = 0x1000, kWordB = 0x1002, kZeroed = 0x1006;

// The low byte must go first, because the write to $301F starts the run and the address has to be
// complete by then. Nothing executes until the next superfx_sync, so callers can inspect the
// snapshot or armed state in between.
void cpu_start(SuperFx* s, uint16_t pc) {
  superfx_cpu_write_io(s, 0x301E, uint8_t(pc));
  superfx_cpu_write_io(s, 0x301F, uint8_t(pc >> 8));
}

// Stores the word low byte first, the order in which LM reads it at an even address. Both a and a
// + 1 must lie inside ram.
void put_word(std::vector<uint8_t>& ram, uint16_t a, uint16_t v) {
  ram[a] = uint8_t(v);
  ram[a + 1] = uint8_t(v >> 8);
}

// Plots (B, 0), (B + 1, 0) and (A, y) where y is 1, or the word at kZeroed.
std::vector<uint8_t> ws_program(bool y_from_word) {
  std::vector<uint8_t> p = {
      0x3D, 0xF1, uint8_t(kWordB), uint8_t(kWordB >> 8),  // LM R1,(B)
      0xA2, 0x00,                                         // IBT R2,#0
      0x4C, 0x4C,                                         // PLOT, PLOT
      0x3D, 0xF1, uint8_t(kWordA), uint8_t(kWordA >> 8),  // LM R1,(A)
  };
  // Both variants plot the last pixel on row 1 in the live run, since WsChip stores 1 at kZeroed.
  // They differ only when a replay clears that word, which moves the pixel to row 0.
  if (y_from_word) {
    p.insert(p.end(), {0x3D, 0xF2, uint8_t(kZeroed), uint8_t(kZeroed >> 8)});  // LM R2,(kZeroed)
  } else {
    p.insert(p.end(), {0xA2, 0x01});  // IBT R2,#1
  }
  p.insert(p.end(), {0x4C, 0x00});  // PLOT, STOP
  return p;
}

struct WsChip : gsutest::Chip {
  WsChip(uint16_t a, uint16_t b, bool y_from_word = false) {
    load(ws_program(y_from_word));
    put_word(ram, kWordA, a);
    put_word(ram, kWordB, b);
    put_word(ram, kZeroed, 1);
    sfx->colr = 3;
    sfx->scmr = 0x01;  // 4bpp, 128 rows
    // Mode 1 has to be active before a test calls superfx_set_widescreen; outside it the call
    // leaves the extra columns at 0.
    superfx_set_enhancement_mode(sfx, 1);
  }
  void run_triggered() {
    cpu_start(sfx, 0x8000);
    // The sync target is an absolute clock, so it is taken relative to last_clock to let a second
    // run on the same chip get its full budget.
    superfx_sync(sfx, sfx->last_clock + 100000);
    // A fatal assertion in a helper returns from the helper only; the calling test carries on with
    // its own checks.
    ASSERT_FALSE(sfx->sfr & kSfrGO);
  }
};

TEST(GsuWidescreen, TriggeredRunIsReRenderedWider) {
  WsChip chip(128, 255);
  // Pixel (5, 1) of the bitmap already holds colour 7 (planes 0-2, bit 2 of row 1).
  chip.ram[2] = chip.ram[3] = chip.ram[18] = 0x04;
  superfx_set_widescreen(chip.sfx, 32, 0x00, 0x8000, kWordA, kWordB, 2);
  chip.run_triggered();
  SuperFx* s = chip.sfx;
  // The width is B + 2 * extra + 1: 255 + 64 + 1 = 320.
  EXPECT_EQ(s->ws_width, 320);
  EXPECT_EQ(s->ws_back_ready, 1);
  const uint8_t* color = nullptr;
  const uint8_t* mask = nullptr;
  int w = 0, h = 0;
  EXPECT_EQ(superfx_get_widescreen_frame(s, &color, &mask, &w, &h), 0) << "not latched yet";
  superfx_latch_widescreen_frame(s);
  ASSERT_EQ(superfx_get_widescreen_frame(s, &color, &mask, &w, &h), 1);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 2);
  // The replay saw B = 255 + 64 = 319 and A = 128 + 32 = 160.
  EXPECT_EQ(color[319], 3);
  // The mask marks pixels the replay plotted itself; pixels that came from the pre-fill keep 0, as
  // the check on the old bitmap pixel shows.
  EXPECT_EQ(mask[319], 1);
  EXPECT_EQ(color[320 + 160], 3);
  EXPECT_EQ(mask[320 + 160], 1);
  // The plot at x = 320 fell outside the frame and did not wrap into row 1.
  EXPECT_EQ(color[320], 0);
  // Pre-fill: the old bitmap pixel appears shifted by the extra columns.
  EXPECT_EQ(color[320 + 5 + 32], 7);
  EXPECT_EQ(mask[320 + 5 + 32], 0);
  // The widened words lived only in the replay's RAM.
  EXPECT_EQ(chip.ram[kWordB], 255);
  EXPECT_EQ(chip.ram[kWordA], 128);
  // Latching consumed the back frame, so the ready flag is down again although the latched frame
  // can still be read.
  EXPECT_EQ(s->ws_back_ready, 0);
}

TEST(GsuWidescreen, LatchedFrameKeepsItsOwnSize) {
  WsChip chip(128, 255);
  superfx_set_widescreen(chip.sfx, 32, 0x00, 0x8000, kWordA, kWordB, 2);
  chip.run_triggered();
  superfx_latch_widescreen_frame(chip.sfx);
  // The next run starts with a narrower bitmap while the first frame is shown.
  put_word(chip.ram, kWordB, 191);
  cpu_start(chip.sfx, 0x8000);
  // The new width is fixed at the start, before any sync, while the getter must go on reporting
  // the size stored with the latched frame.
  EXPECT_EQ(chip.sfx->ws_width, 191 + 64 + 1);
  int w = 0, h = 0;
  ASSERT_EQ(superfx_get_widescreen_frame(chip.sfx, nullptr, nullptr, &w, &h), 1);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 2);
  superfx_sync(chip.sfx, chip.sfx->last_clock + 100000);
  superfx_latch_widescreen_frame(chip.sfx);
  const uint8_t* color = nullptr;
  ASSERT_EQ(superfx_get_widescreen_frame(chip.sfx, &color, nullptr, &w, &h), 1);
  EXPECT_EQ(w, 256);
  // In the second replay B is 191 + 64 = 255, the last column of a 256-pixel row.
  EXPECT_EQ(color[255], 3);
}

TEST(GsuWidescreen, WordsThatDoNotFitSkipTheSnapshot) {
  struct Case {
    const char* what;
    // The first case needs 600 + 2 * 100 + 1 = 801 columns. The second would need only 100 + 64 +
    // 1 = 165, so it is the order of the two words that rules it out.
    uint16_t a, b, extra;
  } cases[] = {{"801 columns", 100, 600, 100}, {"B below A", 200, 100, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WsChip chip(c.a, c.b);
    superfx_set_widescreen(chip.sfx, c.extra, 0x00, 0x8000, kWordA, kWordB, 2);
    chip.run_triggered();
    EXPECT_EQ(chip.sfx->ws_back_ready, 0);
    EXPECT_EQ(chip.sfx->ws_snapshot_taken, 0);
  }
}

TEST(GsuWidescreen, WordsAreReadOnlyInsideRam) {
  {
    SCOPED_TRACE("word B straddles the end of RAM");
    gsutest::Chip chip(0x20000, 0x2000);
    chip.load(ws_program(false));
    superfx_set_enhancement_mode(chip.sfx, 1);
    // RAM is 0x2000 bytes, so a word at 0x1FFF has its low byte on the last valid address and its
    // high byte one past the end.
    superfx_set_widescreen(chip.sfx, 32, 0x00, 0x8000, 0x0000, 0x1FFF, 2);
    cpu_start(chip.sfx, 0x8000);
    EXPECT_EQ(chip.sfx->ws_snapshot_taken, 0);
    superfx_sync(chip.sfx, 100000);
    EXPECT_EQ(chip.sfx->ws_back_ready, 0);
  }
  {
    SCOPED_TRACE("no RAM at all");
    gsutest::Chip chip(0x20000, 0, false);
    chip.load(ws_program(false));
    superfx_set_enhancement_mode(chip.sfx, 1);
    superfx_set_widescreen(chip.sfx, 32, 0x00, 0x8000, kWordA, kWordB, 2);
    cpu_start(chip.sfx, 0x8000);
    EXPECT_EQ(chip.sfx->ws_snapshot_taken, 0);
    superfx_sync(chip.sfx, 100000);
    // Without RAM the enhancement drops out, but the live program must still reach its STOP.
    EXPECT_FALSE(chip.sfx->sfr & kSfrGO);
  }
}

TEST(GsuWidescreen, ExtraChangedAfterSnapshotKeepsTheSnapshotWidth) {
  WsChip chip(128, 255);
  superfx_set_widescreen(chip.sfx, 32, 0x00, 0x8000, kWordA, kWordB, 2);
  cpu_start(chip.sfx, 0x8000);
  ASSERT_EQ(chip.sfx->ws_snapshot_taken, 1);
  // The host widens before the run stops; the frame in flight keeps its width.
  superfx_set_widescreen(chip.sfx, 288, 0x00, 0x8000, kWordA, kWordB, 2);
  superfx_sync(chip.sfx, 100000);
  superfx_latch_widescreen_frame(chip.sfx);
  const uint8_t* color = nullptr;
  int w = 0;
  ASSERT_EQ(superfx_get_widescreen_frame(chip.sfx, &color, nullptr, &w, nullptr), 1);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(color[319], 3);
  EXPECT_EQ(color[320 + 160], 3);
  // Rows are packed at the frame width, so two rows end at byte 640. Had the replay used the new
  // extra, the width would be 255 + 576 + 1 = 832 and row 1 would start beyond that point and be
  // caught here.
  for (size_t i = 2 * 320; i < kSuperFxWsFrameBytes; i++) ASSERT_EQ(color[i], 0) << i;
}

TEST(GsuWidescreen, ZeroWordsAreClearedInTheReplayOnly) {
  WsChip chip(128, 255, true);
  superfx_set_widescreen(chip.sfx, 32, 0x00, 0x8000, kWordA, kWordB, 2);
  const uint16_t list[12] = {kZeroed, 0xFFFF, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  superfx_set_widescreen_replay_zero_words(chip.sfx, list, 12);
  EXPECT_EQ(chip.sfx->ws_zero_count, 8);
  // The list is cut to its first 8 entries and kept as given. Slot 7 holds list[7] = 7; if 0xFFFF
  // had been filtered out, it would hold 8.
  EXPECT_EQ(chip.sfx->ws_zero_addr[7], 7);
  chip.run_triggered();
  superfx_latch_widescreen_frame(chip.sfx);
  const uint8_t* color = nullptr;
  ASSERT_EQ(superfx_get_widescreen_frame(chip.sfx, &color, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(color[160], 3) << "the replay read y = 0 from the cleared word";
  EXPECT_EQ(color[320 + 160], 0);
  EXPECT_EQ(chip.ram[kZeroed], 1) << "live RAM keeps the word";
  // A null list clears the stored words whatever count is passed with it.
  superfx_set_widescreen_replay_zero_words(chip.sfx, nullptr, 3);
  EXPECT_EQ(chip.sfx->ws_zero_count, 0);
}

TEST(GsuWidescreen, RunawayReplayIsAbandoned) {
  // Polls a RAM word that the S-CPU sets after the start: the live run stops,
  // the replay (working on the snapshot's RAM) never does.
  gsutest::Chip chip;
  // LM R0,($0040); SUB #0 to set Z; BEQ -8; NOP in the delay slot; STOP. The branch counts from
  // offset 8, so it returns to offset 0 for as long as the word reads 0.
  chip.load({0x3D, 0xF0, 0x40, 0x00, 0x3E, 0x60, 0x09, 0xF8, 0x01, 0x00});
  put_word(chip.ram, kWordA, 10);
  put_word(chip.ram, kWordB, 20);
  superfx_set_enhancement_mode(chip.sfx, 1);
  superfx_set_widescreen(chip.sfx, 8, 0x00, 0x8000, kWordA, kWordB, 4);
  cpu_start(chip.sfx, 0x8000);
  // This write must come after the start: the snapshot already holds 0 at $0040, so only the live
  // run can leave the loop.
  superfx_cpu_write_ram(chip.sfx, 0x40, 1);
  testing::internal::CaptureStderr();
  superfx_sync(chip.sfx, 100000);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(chip.sfx->sfr & kSfrGO);
  EXPECT_EQ(chip.sfx->ws_back_ready, 0);
  EXPECT_NE(err.find("[superfx] widescreen replay exceeded guard"), std::string::npos);
}

TEST(GsuWidescreen, ModeSwitchingAndSetters) {
  gsutest::Chip chip;
  SuperFx* s = chip.sfx;
  superfx_set_widescreen(s, 32, 1, 0x8000, kWordA, kWordB, 100);
  EXPECT_EQ(s->ws_extra, 0) << "outside mode 1 widescreen stays off";
  EXPECT_EQ(s->ws_color, nullptr);
  for (int bad : {3, -1, 99}) {
    superfx_set_enhancement_mode(s, bad);
    EXPECT_EQ(superfx_get_enhancement_mode(s), 0);
  }
  superfx_set_enhancement_mode(s, 1);
  // Both values exceed their limits and are clamped: 500 extra columns become 288, 250 rows become
  // 192.
  superfx_set_widescreen(s, 500, 1, 0x8123, kWordA, kWordB, 250);
  EXPECT_EQ(s->ws_extra, 288);
  EXPECT_EQ(s->ws_height, 192);
  ASSERT_NE(s->ws_color, nullptr);
  ASSERT_NE(s->ws_snapshot, nullptr);
  superfx_set_widescreen_replay_zero_words(s, &kZeroed, 1);
  uint8_t* buffer = s->ws_color;
  superfx_set_enhancement_mode(s, 0);
  superfx_set_enhancement_mode(s, 1);
  // Leaving mode 1 clears the extra, the frame size and the zero-word list, and returning does not
  // restore them. The trigger address and word addresses survive.
  EXPECT_EQ(s->ws_extra, 0);
  EXPECT_EQ(s->ws_width, 0);
  EXPECT_EQ(s->ws_height, 0);
  EXPECT_EQ(s->ws_zero_count, 0);
  EXPECT_EQ(s->ws_trigger_pc, 0x8123);
  EXPECT_EQ(s->ws_word_b_addr, kWordB);
  EXPECT_EQ(s->ws_color, buffer) << "buffers stay allocated";
  // Reset keeps the buffers, the extra and the mode.
  superfx_set_widescreen(s, 16, 1, 0x8123, kWordA, kWordB, 8);
  superfx_reset(s);
  EXPECT_EQ(superfx_get_enhancement_mode(s), 1);
  EXPECT_EQ(s->ws_extra, 16);
  EXPECT_EQ(s->ws_color, buffer);
  // Both mode functions accept a null chip; the getter then reports mode 0.
  EXPECT_EQ(superfx_get_enhancement_mode(nullptr), 0);
  superfx_set_enhancement_mode(nullptr, 1);
}

// ---------------------------------------------------------- presentation

struct Counter {
  int starts = 0;
  int finishes = 0;
  int null_finishes = 0;
  uint8_t accept = 1;
  SuperFx* live = nullptr;
  SuperFxReplay* last = nullptr;
};

uint8_t on_start(void* user, SuperFx* live, uint8_t* ram_copy) {
  auto* c = static_cast<Counter*>(user);
  c->starts++;
  c->live = live;
  EXPECT_NE(ram_copy, nullptr);
  // The return value decides the run: nonzero arms the replay, 0 lets the live run go by without
  // any finish callback.
  return c->accept;
}

void on_finish(void* user, SuperFxReplay* replay) {
  auto* c = static_cast<Counter*>(user);
  if (replay) c->finishes++;
  else c->null_finishes++;
  c->last = replay;
}

// IWT R0,#$BEEF; SM ($0040),R0; STOP
const std::vector<uint8_t> kStoreProgram = {0xF0, 0xEF, 0xBE, 0x3E, 0xF0, 0x40, 0x00, 0x00};

TEST(GsuReplay, AcceptedStartIsReplayedAfterTheLiveStop) {
  gsutest::Chip chip;
  chip.load(kStoreProgram);
  Counter cnt;
  EXPECT_EQ(superfx_set_presentation_replay(chip.sfx, 0, 0x8000, on_start, on_finish, &cnt), 0)
      << "needs mode 2";
  superfx_set_enhancement_mode(chip.sfx, 2);
  ASSERT_EQ(superfx_set_presentation_replay(chip.sfx, 0, 0x8000, on_start, on_finish, &cnt), 1);
  cpu_start(chip.sfx, 0x8000);
  EXPECT_EQ(cnt.starts, 1);
  EXPECT_EQ(cnt.live, chip.sfx);
  EXPECT_EQ(chip.sfx->replay->armed, 1);
  superfx_sync(chip.sfx, 100000);
  EXPECT_EQ(cnt.finishes, 1);
  EXPECT_EQ(cnt.null_finishes, 0);
  ASSERT_EQ(cnt.last, chip.sfx->replay);
  EXPECT_FALSE(cnt.last->state.sfr & kSfrGO);
  // The replay performs the store again in its own RAM copy, so $BEEF shows up there as EF, BE
  // just as it does in live RAM.
  EXPECT_EQ(cnt.last->ram_copy[0x40], 0xEF);
  EXPECT_EQ(cnt.last->ram_copy[0x41], 0xBE);
  EXPECT_EQ(chip.ram[0x40], 0xEF);
  // The copied chip state carries no replay pointer of its own, so it does not refer back to the
  // object that contains it.
  EXPECT_EQ(cnt.last->state.replay, nullptr);
  // Another start at a different address does not trigger.
  chip.load({0x00}, 0x100);
  // The STOP loaded at ROM offset 0x100 is seen at $8100, which does not match the registered
  // $8000, so both counters stay at 1.
  cpu_start(chip.sfx, 0x8100);
  superfx_sync(chip.sfx, 200000);
  EXPECT_EQ(cnt.starts, 1);
  EXPECT_EQ(cnt.finishes, 1);
}

TEST(GsuReplay, DeclinedOrDisarmedRunIsNotReplayed) {
  {
    SCOPED_TRACE("on_start returns 0");
    gsutest::Chip chip;
    chip.load(kStoreProgram);
    Counter cnt;
    cnt.accept = 0;
    superfx_set_enhancement_mode(chip.sfx, 2);
    superfx_set_presentation_replay(chip.sfx, 0, 0x8000, on_start, on_finish, &cnt);
    cpu_start(chip.sfx, 0x8000);
    superfx_sync(chip.sfx, 100000);
    EXPECT_EQ(cnt.starts, 1);
    EXPECT_EQ(cnt.finishes + cnt.null_finishes, 0);
    EXPECT_EQ(chip.sfx->replay->pending, 0);
  }
  {
    SCOPED_TRACE("parameters changed while armed");
    gsutest::Chip chip;
    chip.load(kStoreProgram);
    Counter cnt, other;
    superfx_set_enhancement_mode(chip.sfx, 2);
    superfx_set_presentation_replay(chip.sfx, 0, 0x8000, on_start, on_finish, &cnt);
    cpu_start(chip.sfx, 0x8000);
    ASSERT_EQ(chip.sfx->replay->armed, 1);
    // Only the user pointer differs, yet setting the parameters again drops the armed run. Neither
    // the old nor the new user gets a finished replay for a start made under the previous
    // registration.
    superfx_set_presentation_replay(chip.sfx, 0, 0x8000, on_start, on_finish, &other);
    EXPECT_EQ(chip.sfx->replay->armed, 0);
    superfx_sync(chip.sfx, 100000);
    EXPECT_EQ(cnt.finishes + other.finishes, 0);
  }
}

TEST(GsuReplay, RunawayReplayFinishesWithNull) {
  gsutest::Chip chip;
  chip.load({0x3D, 0xF0, 0x40, 0x00, 0x3E, 0x60, 0x09, 0xF8, 0x01, 0x00});
  Counter cnt;
  superfx_set_enhancement_mode(chip.sfx, 2);
  superfx_set_presentation_replay(chip.sfx, 0, 0x8000, on_start, on_finish, &cnt);
  cpu_start(chip.sfx, 0x8000);
  superfx_cpu_write_ram(chip.sfx, 0x40, 1);  // only the live run sees it
  superfx_sync(chip.sfx, 100000);
  // The replay loops on its RAM copy, where $0040 is still 0, until it is given up; the host still
  // gets its finish call, with null in place of a result.
  EXPECT_EQ(cnt.null_finishes, 1);
  EXPECT_EQ(cnt.finishes, 0);
}

TEST(GsuReplay, SnapshotRunsACopyOnCallerRam) {
  gsutest::Chip chip;
  chip.load(kStoreProgram);
  std::vector<uint8_t> mine(chip.ram.size(), 0);
  auto out = std::make_unique<SuperFx>();
  EXPECT_FALSE(superfx_replay_snapshot(chip.sfx, mine.data(), out.get())) << "needs mode 2";
  superfx_set_enhancement_mode(chip.sfx, 2);
  cpu_start(chip.sfx, 0x8000);
  // The copy must not share anything with the live chip: its own RAM, the live chip as output and
  // a null output are each refused.
  EXPECT_FALSE(superfx_replay_snapshot(chip.sfx, chip.ram.data(), out.get()));
  EXPECT_FALSE(superfx_replay_snapshot(chip.sfx, mine.data(), chip.sfx));
  EXPECT_FALSE(superfx_replay_snapshot(chip.sfx, mine.data(), nullptr));
  ASSERT_TRUE(superfx_replay_snapshot(chip.sfx, mine.data(), out.get()));
  EXPECT_FALSE(out->sfr & kSfrGO);
  EXPECT_EQ(mine[0x40], 0xEF);
  EXPECT_EQ(mine[0x41], 0xBE);
  // The snapshot ran to STOP at once, while the live chip is only started: its store is still to
  // come and GO stays set until a sync.
  EXPECT_EQ(chip.ram[0x40], 0x00) << "the live chip has not run";
  EXPECT_TRUE(chip.sfx->sfr & kSfrGO);
  // The copy comes back with enhancements off and no replay attached, so it is a plain chip state.
  EXPECT_EQ(out->enhancement_mode, 0);
  EXPECT_EQ(out->replay, nullptr);
}

}  // namespace
