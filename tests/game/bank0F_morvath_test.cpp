// Morvath's height, angle and closing states and the four-way position
// routines (the bank-0F unit `morvath`) against the interpreter running the
// same 65816 code at their ROM addresses: every body from seeded states in
// the row harness, the state families over many frames, and the positions
// on the circle against the multiplier's arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "game/bank00.h"
#include "game/bank0F.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "tests/game/harness_suite.h"

namespace {

using b00test::Harness;
using b00test::Options;
using b00test::Outcome;
using b00test::put16;
using b00test::StartState;
using namespace b00test::plan0Fmorvath;

// The suite shares one harness among its tests, so each run has to get its whole state from a
// StartState rather than from what an earlier test left behind.
class Bank0FMorvath : public HarnessSuite<Bank0FMorvath> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(load(h())); }
  // Reads a table byte straight from the image. The bank byte is masked off, so an address always
  // lands in the 32K block at $38000: $0FB6A4 becomes $38000 + $36A4 = $3B6A4. Expectations built
  // with it follow the ROM's tables instead of repeating their bytes.
  static uint8_t rom(uint32_t addr) { return h().image()[7 * 0x8000 + (addr & 0x7FFF)]; }
};

// Looks up the record that ties a native body to its name and its interpreter address, by linear
// search. A body missing from the table records a failure but still yields the first entry,
// because the function must return a valid reference and so cannot use an ASSERT.
const BodyInfo& info(RecompBody body) {
  size_t n = 0;
  const BodyInfo* b = bank0F_bodies(&n);
  for (size_t i = 0; i < n; i++)
    if (b[i].body == body) return b[i];
  ADD_FAILURE() << "no such body";
  return b[0];
}

// The queue's length is at $57 and its bytes start at $59. Starts set $57 to 0, so the result
// holds just what one call queued, in order.
std::vector<uint8_t> sounds(const Outcome& o) { return {o.wram.begin() + 0x59, o.wram.begin() + 0x59 + o.wram[0x57]}; }
// Takes a CPU address but indexes a buffer that begins at $6000, so a below $6000 would run
// outside it. The engine lambdas write the same word with the base already taken off: $7A96 is
// index $1A96.
uint16_t sram16(const std::vector<uint8_t>& s, uint32_t a) { return uint16_t(s[a - 0x6000] | s[a - 0x6000 + 1] << 8); }

// A fight over many frames: each frame the routine of the current state
// ($105F, by a schedule of ours) runs natively in one run and in the
// interpreter in the other, each going on from its own last frame; between
// frames the engine's part (frame counter, countdowns, random byte, the
// boss's y, a head-bop) is played alike in both. The boss RAM, the stand-ins'
// notes, the boss's slot and the sounds must agree on every frame.
struct Fight {
  // Keyed by the value of $105F. A value without an entry ends the fight quietly, which is how a
  // schedule finishes.
  std::map<uint8_t, RecompBody> states;
  // Called twice per frame, once for each run's memory. It must depend only on the frame number
  // and the buffers it is given; any state of its own would make the two runs drift apart.
  std::function<void(unsigned, std::vector<uint8_t>&, std::vector<uint8_t>&)> engine;  // frame, low RAM, cartridge RAM
};

// The memories come by value because both runs start from private copies. The ASSERTs leave only
// this function, so callers check seen afterwards: it gets one entry per frame run, under that
// frame's state.
void run_fight(Harness& h, const Fight& f, uint16_t slot, std::vector<uint8_t> wram, std::vector<uint8_t> sram,
               unsigned frames, std::multiset<uint8_t>& seen) {
  std::vector<uint8_t> nw = wram, ns = sram, iw = wram, is = sram;
  for (unsigned frame = 0; frame < frames; frame++) {
    SCOPED_TRACE(frame);
    f.engine(frame, nw, ns);
    f.engine(frame, iw, is);
    const uint8_t state = nw[0x105F];
    // The two runs must agree on the state before a routine is picked, or the frame would compare
    // two different routines.
    ASSERT_EQ(iw[0x105F], state);
    auto it = f.states.find(state);
    if (it == f.states.end()) break;
    seen.insert(state);
    const BodyInfo& b = info(it->second);
    // Builds a frame's start from one run's memory. Below $0400 only $30 and $4D-$4E are carried
    // over, so anything else an engine writes there never reaches the routine.
    auto start = [&](const std::vector<uint8_t>& lw, const std::vector<uint8_t>& ls) {
      StartState st;
      // Bits 4 and 5 of the status register are set: 8-bit accumulator and 8-bit index registers.
      st.p = 0x30;
      st.kind = 2;
      st.caller = 0x0FF000;
      st.db = 0x0F;
      st.dp = kSpriteDp;
      st.x = st.y = slot;
      // The sound count is cleared every frame, so sounds() later compares this frame's sounds
      // alone.
      st.mem = {{0x000030, {lw[0x30]}}, {0x00004D, {lw[0x4D], lw[0x4E]}}, {0x000057, {0}},
                {0x000400, {lw.begin() + 0x400, lw.begin() + 0x2000}}, {0x006000, ls}};
      return st;
    };
    const Options opt = options(b);
    const Outcome n = h.RunNative(b.body, start(nw, ns));
    const Outcome i = h.RunInterp(b.pc, start(iw, is), &opt);
    ASSERT_EQ(n.result, 0) << b.name;
    ASSERT_TRUE(i.finished) << b.name;
    // Each run takes back its own results, never the other's. A difference outside the ranges
    // compared below is therefore carried forward and can still surface in a later frame.
    std::copy(n.wram.begin() + 0x400, n.wram.begin() + 0x2000, nw.begin() + 0x400);
    std::copy(i.wram.begin() + 0x400, i.wram.begin() + 0x2000, iw.begin() + 0x400);
    std::copy(n.wram.begin() + 0x4D, n.wram.begin() + 0x4F, nw.begin() + 0x4D);
    std::copy(i.wram.begin() + 0x4D, i.wram.begin() + 0x4F, iw.begin() + 0x4D);
    std::copy(n.sram.begin(), n.sram.begin() + 0x2000, ns.begin());
    std::copy(i.sram.begin(), i.sram.begin() + 0x2000, is.begin());
    for (uint32_t a = 0x1015; a < 0x1075; a++) ASSERT_EQ(nw[a], iw[a]) << b.name << " boss RAM $" << std::hex << a;
    for (uint32_t a = 0x0F80; a < 0x0FA8; a++) ASSERT_EQ(nw[a], iw[a]) << b.name << " stand-in note $" << std::hex << a;
    ASSERT_EQ(nw[0x4D], iw[0x4D]) << b.name;
    ASSERT_EQ(ns, is) << b.name << " cartridge RAM";
    ASSERT_EQ(sounds(n), sounds(i)) << b.name;
    // Checks that the native routine leaves the stack pointer balanced at $01F0.
    EXPECT_EQ(n.cpu.s, 0x01F0) << b.name << " returns to the dispatcher";
  }
}

// Waiting, the jump's rise and fall, the landing with sparks, the wait back,
// and the hit animation after a head-bop: 5 wait, 9 jump, 6 land, 7 wait
// back, 12 hit.
TEST_F(Bank0FMorvath, HeightStatesOverFrames) {
  const uint16_t X = 0x18;
  Fight f;
  f.states = {{0x05, bank_0F_B581_M1X1}, {0x09, bank_0F_B5D4_M1X1}, {0x06, bank_0F_B67A_M1X1},
              {0x07, bank_0F_B694_M1X1}, {0x0C, bank_0F_B633_M1X1}};
  // Plays the engine's part for the height states. Both countdowns stop at 0 instead of wrapping,
  // since the routines test for a timer of 0.
  f.engine = [](unsigned frame, std::vector<uint8_t>& lw, std::vector<uint8_t>& ls) {
    lw[0x30] = uint8_t(frame);
    if (lw[0x1060]) lw[0x1060]--;
    if (lw[0x1061]) lw[0x1061]--;
    // Reloads $1061 every 90 frames, frame 0 included, so the states meet it both running and
    // expired.
    if (frame % 90 == 0) lw[0x1061] = 0x20;
    uint16_t t = sram16(ls, 0x7A96 + X);
    if (t) t--;
    ls[0x1A96 + X] = uint8_t(t), ls[0x1A97 + X] = uint8_t(t >> 8);
    // Random byte at $7970. Because 73 is odd, the sequence passes through all 256 values every
    // 256 frames, so both outcomes of the waiting state's random test can come up, and repeatably.
    ls[0x1970] = uint8_t(frame * 73 + 5);
    // A head-bop once; a spawn's mark on $61AE once.
    ls[0x0F00 + X] = frame == 700 ? 0x0E : 0x10;
    if (frame == 300) ls[0x01AE] = 1;
  };
  // Both buffers are $2000 bytes: low RAM from $0000, cartridge RAM from $6000.
  std::vector<uint8_t> wram(0x2000, 0), sram(0x2000, 0);
  // Starts in the wait with ten frames on the timer and the height $105C at $42, its rest value,
  // so the first jump has to come from the routines themselves.
  wram[0x105F] = 0x05;
  wram[0x1060] = 0x0A;
  wram[0x105C] = 0x42;
  sram[0x1900 + X] = 0x03;
  sram[0x1976 + X] = 0x02;
  std::multiset<uint8_t> seen;
  run_fight(h(), f, X, wram, sram, 1400, seen);
  // Guards against an empty pass: if the schedule ended early or never reached a state, the frame
  // comparisons would have said nothing about it.
  for (uint8_t s : {0x05, 0x09, 0x06, 0x07, 0x0C}) EXPECT_GT(seen.count(s), 0u) << "state " << int(s);
}

// The run along the angle to the closing: 13 start, 14 run to $D8, 15
// slow down to 4, 16 palettes and the ambient effect, 17 closing palette,
// 18 the boss replaced (then the schedule ends).
TEST_F(Bank0FMorvath, AngleAndClosingStatesOverFrames) {
  const uint16_t X = 0x0C;
  Fight f;
  f.states = {{0x0D, bank_0F_B6C9_M1X1}, {0x0E, bank_0F_B733_M1X1}, {0x0F, bank_0F_B76E_M1X1},
              {0x10, bank_0F_B7BD_M1X1}, {0x11, bank_0F_B833_M1X1}, {0x12, bank_0F_B8DB_M1X1}};
  f.engine = [](unsigned frame, std::vector<uint8_t>& lw, std::vector<uint8_t>& ls) {
    lw[0x30] = uint8_t(frame);
    if (lw[0x1060]) lw[0x1060]--;
    if (lw[0x1061]) lw[0x1061]--;
    uint16_t t = sram16(ls, 0x7A96 + X);
    if (t) t--;
    ls[0x1A96 + X] = uint8_t(t), ls[0x1A97 + X] = uint8_t(t >> 8);
    // The boss's y sweeps $00C0 to $00FF and starts over every 64 frames, so code that reads it
    // meets changing values.
    const uint16_t y = uint16_t(0x00C0 + frame % 64);
    ls[0x1182 + X] = uint8_t(y), ls[0x1183 + X] = uint8_t(y >> 8);
    // $0FA6 becomes $14 when state 18 replaces the boss. The engine sees it at the start of the
    // next frame and sets a state the map lacks, and run_fight then stops.
    if (lw[0x0FA6] == 0x14) lw[0x105F] = 0xFF;  // replaced: the fight is over
  };
  std::vector<uint8_t> wram(0x2000, 0), sram(0x2000, 0);
  wram[0x105F] = 0x0D;
  // Must start above $9C, the timer value at which state 13 spawns. The engine counts down before
  // each call, so $9C comes up on frame 3.
  wram[0x1060] = 0xA0;
  wram[0x105D] = 0x70;
  wram[0x105C] = 0x42;
  wram[0x0F96] = 0x10;  // the egg list moves dp $00 by $10
  sram[0x10E2 + X] = 0x40, sram[0x10E3 + X] = 0x01;
  // Countdown of $0800. State 18 tests only the low byte, so it need not run all the way down to
  // 0.
  sram[0x1A96 + X] = 0x00, sram[0x1A97 + X] = 0x08;
  std::multiset<uint8_t> seen;
  // 4000 frames is an upper limit; the $FF state set by the engine is the intended way out.
  run_fight(h(), f, X, wram, sram, 4000, seen);
  for (uint8_t s = 0x0D; s <= 0x12; s++) EXPECT_GT(seen.count(s), 0u) << "state " << int(s);
}

// A state routine's start: X = Y = the slot, the sprite still running, the
// sound queue empty.
using Mem = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;
// The case's entries go after the defaults and must win over them: the head-bop case puts $0E at
// $6F00 + X, where the default is $10.
StartState boss(uint16_t slot, const Mem& mem) {
  StartState s;
  s.p = 0x30;
  s.kind = 2;
  s.caller = 0x0FF000;
  s.db = 0x0F;
  s.dp = kSpriteDp;
  s.x = s.y = slot;
  s.mem = {{0x000057, {0}}, {0x006F00u + slot, {0x10}}, {0x007972, {uint8_t(slot), 0}}};
  s.mem.insert(s.mem.end(), mem.begin(), mem.end());
  return s;
}
// Picks the buffer by address: $6000 and up is cartridge RAM, anything lower is low RAM. Addresses
// between $2000 and $5FFF are not meant to be passed.
uint8_t at(const Outcome& o, uint32_t a) { return a >= 0x6000 ? o.sram[a - 0x6000] : o.wram[a]; }
uint16_t at16(const Outcome& o, uint32_t a) { return uint16_t(at(o, a) | at(o, a + 1) << 8); }
// Splits a word into bytes in the 65816's order, low byte first, for use in a Mem entry.
std::vector<uint8_t> w(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

struct Case {
  const char* what;
  RecompBody body;
  Mem mem;
  // Sees the native outcome only; run_cases compares with the interpreter separately.
  std::function<void(const Outcome&)> check;
};

// Each case is judged twice from one start: first against the written expectations, then against
// the interpreter. A rule misread in the expectations thus fails apart from a native routine that
// differs from the ROM. A nonzero result stops the remaining cases too.
void run_cases(Harness& h, uint16_t slot, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StartState s = boss(slot, c.mem);
    const BodyInfo& b = info(c.body);
    const Outcome o = h.RunNative(c.body, s);
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.cpu.s, s.s) << "returns to the dispatcher";
    EXPECT_EQ(o.cpu.mf, 1);
    c.check(o);
    EXPECT_TRUE(h.Compare(c.body, b.pc, s, options(b)));
  }
}

// The height states' choices, each case a start and what the rules give.
TEST_F(Bank0FMorvath, HeightStateCases) {
  const uint16_t X = 0x1C;
  const uint32_t dp76 = kSpriteDp + 0x76 + X, dp77 = kSpriteDp + 0x77 + X, dp16 = kSpriteDp + 0x16 + X;
  // Height at rest and no speed, so the height step changes nothing and a case shows only the
  // choice it is about.
  const Mem still = {{0x105C, {0x42}}, {0x106C, {0}}};
  // Puts the shared entries in front, so a case can still override one of them with its own.
  auto with = [&](Mem m) {
    m.insert(m.begin(), still.begin(), still.end());
    return m;
  };
  run_cases(h(), X, {
      {"the random test passes: the jump", bank_0F_B581_M1X1,
       with({{0x1060, {0}}, {0x61AE, {0}}, {0x7970, {0xF0}}, {0x7900u + X, {0x0F}}, {0x60AC, {0x33}}, {dp76, {0}}}),
       [&](const Outcome& o) {
         EXPECT_EQ(o.wram[0x105F], 9);
         EXPECT_EQ(o.wram[0x106C], 8);
         EXPECT_EQ(o.wram[0x1060], 0);
         EXPECT_EQ(at(o, 0x60AC), 0x33);
         EXPECT_EQ(at(o, 0x61AE), 0);
       }},
      {"a spawn's mark skips the random test: a new wait", bank_0F_B581_M1X1,
       with({{0x1060, {0}}, {0x61AE, {1}}, {0x7970, {0x25}}, {0x7900u + X, {0}}, {0x60AC, w(0x1133)}, {dp76, {0}}}),
       [&](const Outcome& o) {
         EXPECT_EQ(o.wram[0x105F], 5);
         // The new wait is $80 plus the random byte: $25 + $80 = $A5. The failing random test
         // below gives $01 + $80 = $81 in the same way.
         EXPECT_EQ(o.wram[0x1060], 0xA5);
         // The mark is used up, so it skips the random test once.
         EXPECT_EQ(at(o, 0x61AE), 0);
         EXPECT_EQ(at16(o, 0x60AC), 0x1100) << "the low byte only";
       }},
      {"the random test fails: a new wait", bank_0F_B581_M1X1,
       with({{0x1060, {0}}, {0x61AE, {0}}, {0x7970, {0x01}}, {0x7900u + X, {0x01}}, {dp76, {0}}}),
       [&](const Outcome& o) {
         EXPECT_EQ(o.wram[0x105F], 5);
         EXPECT_EQ(o.wram[0x1060], 0x81);
       }},
      {"a palette copy's carry wraps the wait to 0", bank_0F_B581_M1X1,
       with({{0x1060, {0}}, {0x61AE, {1}}, {0x7970, {0xFF}}, {dp76, {0xF8}}, {dp16, {1}}}),
       [&](const Outcome& o) {
         // $00 fits a sum over the random byte's low seven bits: $7F + $80 + carry 1 = $100, which
         // keeps $00. The whole $FF would have given $80.
         EXPECT_EQ(o.wram[0x1060], 0x00);
         // The accumulator climbs by $10 and is held at $FF: $F8 + $10 would pass the top.
         EXPECT_EQ(at(o, dp76), 0xFF);
       }},
      {"waiting: only the steps", bank_0F_B581_M1X1, {{0x1060, {5}}, {0x105C, {0x50}}, {0x106C, {4}}, {0x105F, {5}}, {dp76, {0}}},
       [&](const Outcome& o) {
         // The speed is added first and lowered by 2 afterwards: $50 + 4 = $54, then 4 becomes 2.
         // Lowering it first would give $52.
         EXPECT_EQ(o.wram[0x105C], 0x54);
         EXPECT_EQ(o.wram[0x106C], 2);
         EXPECT_EQ(at(o, dp76), 0x10);
         EXPECT_EQ(o.wram[0x105F], 5);
       }},
      {"a head-bop ends the wait before its steps", bank_0F_B581_M1X1,
       {{0x6F00u + X, {0x0E}}, {0x1060, {0}}, {0x105C, {0x50}}, {0x106C, {4}}, {dp76, {0}}},
       [&](const Outcome& o) {
         EXPECT_EQ(o.wram[0x105F], 0x0C);
         // Neither step ran: a height step would have made this $54, and the accumulator below
         // would have gone to $10.
         EXPECT_EQ(o.wram[0x105C], 0x50);
         EXPECT_EQ(at(o, dp76), 0);
         EXPECT_EQ(sounds(o), std::vector<uint8_t>{0x34});
       }},
      {"the fall's last call at timer 1", bank_0F_B5D4_M1X1,
       {{0x1060, {1}}, {0x1061, {0x04}}, {0x7900u + X, {0x06}}, {dp77, {2}}, {dp76, {0x77}}, {0x1064, {0}}, {0x105C, {0x50}}},
       [&](const Outcome& o) {
         EXPECT_EQ(at(o, 0x7042 + X), 0x2E);
         EXPECT_EQ(at(o, 0x7900 + X), 0x03);
         EXPECT_EQ(at(o, dp77), 3);
         // The table is read with the index after its increase, 3, not with the 2 it started from.
         EXPECT_EQ(at(o, dp16), rom(0x0FB6A1 + 3));
         EXPECT_EQ(at(o, dp76), 0);
         EXPECT_EQ(o.wram[0x1064], 0xFF);
         EXPECT_EQ(o.wram[0x1065], 0xFF);
         // The height is put back to $42 outright, from $50, since the landing must begin at rest.
         EXPECT_EQ(o.wram[0x105C], 0x42);
         EXPECT_EQ(o.wram[0x105F], 6);
         EXPECT_EQ(o.wram[0x1060], 20);
       }},
      {"rising at timer 0: the height step only", bank_0F_B5D4_M1X1,
       {{0x1060, {0}}, {0x1061, {0}}, {0x105C, {0x50}}, {0x106C, {4}}, {0x1064, {0x11}}, {0x105F, {9}}},
       [&](const Outcome& o) {
         EXPECT_EQ(at(o, 0x7042 + X), 0x2C);
         EXPECT_EQ(o.wram[0x105C], 0x54);
         EXPECT_EQ(o.wram[0x1060], 0);
         // The seeded $11 survives, which shows that the display pair is not written on this path.
         EXPECT_EQ(o.wram[0x1064], 0x11);
       }},
      {"back at rest: the landing wait", bank_0F_B5D4_M1X1,
       {{0x1060, {0}}, {0x105C, {0x4A}}, {0x106C, {0xF8}}, {0x105F, {9}}},
       [&](const Outcome& o) {
         // The speed $F8 is -8, so $4A - 8 lands exactly on the rest height $42, and that starts
         // the wait of $30.
         EXPECT_EQ(o.wram[0x105C], 0x42);
         EXPECT_EQ(o.wram[0x1060], 0x30);
         EXPECT_EQ(o.wram[0x1064], 0xFF);
       }},
      {"the fall's display pair by the timer", bank_0F_B5D4_M1X1, with({{0x1060, {0x2B}}}),
       [&](const Outcome& o) {
         // Index 3 equals the low three bits of the timer $2B. The two tables lie 8 bytes apart,
         // one for each half of the pair.
         EXPECT_EQ(o.wram[0x1064], rom(0x0FB5C4 + 3));
         EXPECT_EQ(o.wram[0x1065], rom(0x0FB5CC + 3));
       }},
      {"the hit at $7A96 = $20 reads index 0", bank_0F_B633_M1X1, with({{0x7A96u + X, w(0x0020)}}),
       [&](const Outcome& o) {
         EXPECT_EQ(o.wram[0x1064], rom(0x0FB623));
         EXPECT_EQ(o.wram[0x1065], rom(0x0FB62B));
       }},
      {"the hit's end", bank_0F_B633_M1X1, with({{0x7A96u + X, w(0x0000)}, {0x105F, {0x0C}}}),
       [&](const Outcome& o) {
         EXPECT_EQ(o.wram[0x1064], 0xFF);
         EXPECT_EQ(o.wram[0x105F], 6);
         EXPECT_EQ(o.wram[0x1060], 20);
       }},
      {"landed: sparks and the next state", bank_0F_B67A_M1X1, with({{0x105F, {6}}, {0x1062, {0x07}}}),
       [&](const Outcome& o) {
         EXPECT_EQ(sounds(o), std::vector<uint8_t>{0x47});
         EXPECT_EQ(o.wram[0x105F], 7);
         EXPECT_EQ(o.wram[0x1060], 0x40);
         EXPECT_EQ(o.wram[0x1062], 0x07);
       }},
      {"still in the air: no sparks", bank_0F_B67A_M1X1, {{0x105C, {0x50}}, {0x106C, {2}}, {0x105F, {6}}},
       [&](const Outcome& o) {
         // At $50 the height is still above $42, so the state stays 6 and tries again on the next
         // call.
         EXPECT_TRUE(sounds(o).empty());
         EXPECT_EQ(o.wram[0x105F], 6);
       }},
      {"the wait back ends with the compare's carry", bank_0F_B694_M1X1,
       {{0x1060, {0}}, {0x7970, {0x7F}}, {0x6F00u + X, {0x10}}, {0x105F, {7}}},
       [&](const Outcome& o) {
         EXPECT_EQ(o.wram[0x105F], 5);
         EXPECT_EQ(o.wram[0x1060], 0x00) << "$7F + $80 + the carry of $10 >= $0E";
       }},
  });
}

// The angle and closing states' steps, each case a start and what the
// rules give.
TEST_F(Bank0FMorvath, AngleStateCases) {
  const uint16_t X = 0x08;
  const uint32_t dp76 = kSpriteDp + 0x76 + X, dp77 = kSpriteDp + 0x77 + X, dp16 = kSpriteDp + 0x16 + X,
                 dpD9 = kSpriteDp + 0xD9 + X;
  // The y of 2 is deliberately small: subtracting from it borrows, which brings out the 16-bit
  // wrap in the cases that use y.
  const Mem at_xy = {{0x70E2u + X, w(0x0140)}, {0x7182u + X, w(0x0002)}};
  auto with = [&](Mem m) {
    m.insert(m.begin(), at_xy.begin(), at_xy.end());
    return m;
  };
  run_cases(h(), X, {
      {"the run starts at timer 0", bank_0F_B6C9_M1X1, with({{0x1060, {0}}, {0x105F, {0x0D}}, {dp76, {0x55}}, {0x1061, {0}}}),
       [&](const Outcome& o) {
         EXPECT_EQ(o.wram[0x105F], 0x0E);
         EXPECT_EQ(sounds(o), std::vector<uint8_t>{0x82});
         EXPECT_EQ(at(o, dp76), 0);
         EXPECT_EQ(at(o, dp16), 1);
         EXPECT_EQ(o.wram[0x1066], 0x30);
         EXPECT_EQ(at(o, 0x7042 + X), 0x2C);
         EXPECT_EQ(o.wram[0x1064], rom(0x0FB6A9));
         EXPECT_EQ(o.wram[0x1065], rom(0x0FB6B9));
         EXPECT_EQ(o.wram[0x0F84], 0) << "no spawn";
         // The difference is divided as an unsigned word: $0002 - $00B8 = $FF4A, a quarter of that
         // is $3FD2, plus $76 gives $4048. A sign-keeping shift would give $0048 instead.
         EXPECT_EQ(at16(o, 0x1068), uint16_t(((0x0002 - 0x00B8) & 0xFFFF) / 4 + 0x76));
       }},
      {"the spawn at timer $9C, where the egg list left dp $00", bank_0F_B6C9_M1X1,
       with({{0x1060, {0x9C}}, {0x0F96, {0x10, 0x00, 0x00, 0x00}}}),
       [&](const Outcome& o) {
         // Index $0C equals the low four bits of the timer $9C, just as timer 0 read entry 0 in
         // the case before.
         EXPECT_EQ(o.wram[0x1064], rom(0x0FB6A9 + 0x0C));
         EXPECT_EQ(o.wram[0x0F84], 1) << "the egg list ran";
         EXPECT_EQ(at16(o, 0x004D), 0x00F0);
         EXPECT_EQ(at16(o, 0x0F9A), 0xFFFF) << "countdown";
         // x is $0140 plus the $10 by which the egg list moved dp $00. Using the x from before
         // that call would give $0140.
         EXPECT_EQ(at16(o, 0x0F9C), 0x0150);
         EXPECT_EQ(at16(o, 0x0F9E), 0x0002);
         EXPECT_EQ(o.wram[0x0FA0], 1) << "X = 1";
         // This is the mark that the waiting state reads and clears.
         EXPECT_EQ(at16(o, 0x61AE), 1);
         EXPECT_EQ(o.cpu.x, X) << "X = dp $12 after the spawn";
       }},
      {"$1064 at $FD climbs to $FF", bank_0F_B733_M1X1, with({{0x1064, {0xFD}}, {0x105D, {0x10}}, {0x1066, {0}}}),
       [&](const Outcome& o) { EXPECT_EQ(o.wram[0x1064], 0xFF); }},
      {"$1064 at $FE stays", bank_0F_B733_M1X1, with({{0x1064, {0xFE}}, {0x105D, {0x10}}, {0x1066, {0}}}),
       [&](const Outcome& o) { EXPECT_EQ(o.wram[0x1064], 0xFE); }},
      {"the step lands on $D9: next state, and the fall-in still runs", bank_0F_B733_M1X1,
       with({{0x1064, {0x10}}, {0x105D, {0xD6}}, {0x1067, {0}}, {0x1066, {0x30}}, {0x105F, {0x0E}}, {dpD9, {0x40}},
             {0x0030, {0}}, {0x105C, {0x50}}}),
       [&](const Outcome& o) {
         // The speed counts sixteenths of an angle unit: $30 / 16 = 3, so $D6 becomes $D9. The end
         // test must accept values past $D8, since steps of 3 can jump over it.
         EXPECT_EQ(o.wram[0x105D], 0xD9);
         EXPECT_EQ(o.wram[0x105F], 0x0F);
         EXPECT_EQ(o.wram[0x1061], 0x30);
         EXPECT_EQ(at(o, dpD9), 0x42);
         EXPECT_EQ(o.wram[0x105C], 0x51);
       }},
      {"a negative step turns back", bank_0F_B733_M1X1,
       with({{0x105D, {0x10}}, {0x1067, {0x08}}, {0x1066, {0xF8}}, {0x105F, {0x0E}}, {0x0030, {1}}, {0x105C, {0x50}}}),
       [&](const Outcome& o) {
         // Angle and fraction act as one 8.8 number: $10.08 minus half a unit ($F8 is -8
         // sixteenths) is $0F.88. The negative step must be sign-extended for the borrow to reach
         // the angle.
         EXPECT_EQ(o.wram[0x1067], 0x88);
         EXPECT_EQ(o.wram[0x105D], 0x0F);
         EXPECT_EQ(o.wram[0x105C], 0x50) << "bit 0 of $0030 set";
       }},
      {"the height stops at $60", CODE_0FB758_M1X1, {{0x105C, {0x60}}, {0x0030, {2}}, {dpD9, {0xFF}}},
       [&](const Outcome& o) {
         // $0030 is even, so the height would have risen by 1 here; the limit of $60 holds it.
         EXPECT_EQ(o.wram[0x105C], 0x60);
         // The $D9 byte rises by 2 on each call with no cap: $FF wraps to $01.
         EXPECT_EQ(at(o, dpD9), 0x01);
       }},
      {"$1064 at $40 is left alone; angle 5 ends the slow-down", bank_0F_B76E_M1X1,
       with({{0x1064, {0x40}}, {0x1065, {0x33}}, {0x105D, {0x05}}, {0x1067, {0}}, {0x1066, {0x03}}, {0x1061, {0}},
             {0x105F, {0x0F}}, {0x1060, {9}}, {0x0030, {4}}, {dp76, {0xA0}}}),
       [&](const Outcome& o) {
         EXPECT_EQ(o.wram[0x1064], 0x40);
         EXPECT_EQ(o.wram[0x1065], 0x33);
         EXPECT_EQ(at(o, dp76), 0xA0);
         // A speed of 3 is already under the floor of 4 and is not lowered further; the next case
         // starts from 8 and drops to 7.
         EXPECT_EQ(o.wram[0x1066], 0x03);
         EXPECT_EQ(o.wram[0x105F], 0x10);
         EXPECT_EQ(o.wram[0x1060], 0);
       }},
      {"while $1061 runs the angle does not end it", bank_0F_B76E_M1X1,
       with({{0x1064, {0x50}}, {0x105D, {0x04}}, {0x1067, {0}}, {0x1066, {0x08}}, {0x1061, {1}}, {0x105F, {0x0F}},
             {0x0030, {4}}, {dp76, {0x10}}}),
       [&](const Outcome& o) {
         EXPECT_EQ(o.wram[0x1064], 0x4F);
         EXPECT_EQ(o.wram[0x1065], 0x4F);
         EXPECT_EQ(at(o, dp76), 0x11);
         EXPECT_EQ(o.wram[0x1066], 0x07);
         // The angle is 4 and would allow the change of state, but $1061 is still 1, so both
         // conditions are needed.
         EXPECT_EQ(o.wram[0x105F], 0x0F);
       }},
      {"the accumulator full at timer 0: the palette wait", bank_0F_B7BD_M1X1,
       with({{0x1060, {0}}, {dp76, {0xFE}}, {dpD9, {0x11}}, {dp16, {1}}}),
       [&](const Outcome& o) {
         // The accumulator gains 2 a call and is held at $FF, since $FE + 2 would wrap to 0.
         // Filling it sets the wait of $30 and puts $80 in the $D9 byte, where the filling case
         // below just adds 1.
         EXPECT_EQ(at(o, dp76), 0xFF);
         EXPECT_EQ(o.wram[0x1060], 0x30);
         EXPECT_EQ(at(o, dpD9), 0x80);
       }},
      {"timer 0, accumulator filling", bank_0F_B7BD_M1X1, with({{0x1060, {0}}, {dp76, {0x10}}, {dpD9, {0x11}}}),
       [&](const Outcome& o) {
         EXPECT_EQ(at(o, dp76), 0x12);
         EXPECT_EQ(at(o, dpD9), 0x12);
         EXPECT_EQ(o.wram[0x1060], 0);
       }},
      {"the ambient effect at timer 8", bank_0F_B7BD_M1X1, with({{0x1060, {8}}, {dp76, {0x10}}, {0x0F80, {0x04, 0}}}),
       [&](const Outcome& o) {
         EXPECT_EQ(at16(o, 0x0FA4), 0x021F);
         // Here y is the index of the effect's slot, not a coordinate. The effect's position is
         // checked at $70A2 + y, which is x + 2, and $7142 + y, which is the boss's y - 4.
         const uint16_t y = 0x08;
         EXPECT_EQ(at16(o, 0x73C2 + y), 0x0005);
         EXPECT_EQ(at16(o, 0x7782 + y), 0x0004);
         EXPECT_EQ(at16(o, 0x70A2 + y), 0x0142);
         EXPECT_EQ(at16(o, 0x7142 + y), 0xFFFE) << "y - 4 wraps";
         EXPECT_EQ(sounds(o), std::vector<uint8_t>{0x18});
       }},
      {"the palettes' end at timer 1", bank_0F_B7BD_M1X1, with({{0x1060, {1}}, {0x105F, {0x10}}, {dp76, {0x10}}}),
       [&](const Outcome& o) {
         EXPECT_EQ(at(o, dp16), 2);
         EXPECT_EQ(o.wram[0x1064], 0xA0);
         EXPECT_EQ(o.wram[0x1065], 0xA0);
         EXPECT_EQ(o.wram[0x105F], 0x11);
         EXPECT_EQ(o.wram[0x1060], 0x50);
         EXPECT_EQ(at(o, 0x7042 + X), 0);
       }},
      {"the closing palette", bank_0F_B833_M1X1,
       with({{0x1060, {0}}, {0x105F, {0x11}}, {dp76, {0x10}}, {dp77, {7}}}),
       [&](const Outcome& o) {
         EXPECT_EQ(at(o, dp16), 5);
         EXPECT_EQ(at(o, dp76), 0);
         EXPECT_EQ(at(o, dp77), 0);
         EXPECT_EQ(o.wram[0x105F], 0x12);
       }},
      {"the boss replaced once its countdown's low byte is 0", bank_0F_B8DB_M1X1, {{0x7A96u + X, w(0x0100)}},
       [&](const Outcome& o) {
         EXPECT_EQ(at16(o, 0x004D), 0x0005);
         EXPECT_EQ(o.wram[0x0FA2], X);
         // The value the many-frame closing test waits for to end its fight.
         EXPECT_EQ(at16(o, 0x0FA6), 0x0014);
       }},
      {"not yet", bank_0F_B8DB_M1X1, {{0x7A96u + X, w(0x0001)}, {0x004D, w(0x1234)}},
       [&](const Outcome& o) {
         // The seeded $1234 is still there, so nothing was written before the countdown allowed
         // it.
         EXPECT_EQ(at16(o, 0x004D), 0x1234);
         EXPECT_EQ(at16(o, 0x0FA6), 0);
       }},
  });
}

// The sprite in slot dp $12 on the circle, by both ways in, around every
// quadrant: y = $0118 + r cos, x = the player's x + r sin, from the products
// of the quarter wave rounded at bit 7; the ID $3C keeps the sprite where it
// is, $60AC = $0020 its x.
TEST_F(Bank0FMorvath, PositionOnTheCircle) {
  // X is the boss's slot and S the slot of the sprite being placed; they differ so that mixing
  // them up shows.
  const uint16_t X = 0x10, S = 0x2C;
  // One product as the multiplier gives it: the high byte after adding $80, so a table byte of $80
  // with r = $30 gives $1880, hence $18. With r at most $7F the result is at most $7F, so it and
  // its negative fit a signed byte.
  auto P = [&](unsigned i, unsigned r) { return uint8_t((rom(0x0FBA89 + i) * r + 0x80) >> 8); };
  for (bool long_entry : {false, true})
    for (unsigned r : {0u, 0x30u, 0x7Fu})
      for (unsigned k = 0; k < 0x100; k += 3) {
        // The angle comes to 12k + $81 modulo 256. With k in steps of 3 this reaches every angle
        // that leaves remainder 1 when divided by 4, so all four quadrants are visited, 16 angles
        // in each.
        const uint8_t term = uint8_t(k * 5 + 1), extra = uint8_t(k * 7), offset = uint8_t(k + 0x31);
        const uint8_t angle = uint8_t(term + extra + 0x80);
        // k is a multiple of 3, so k % 9 is 0, 3 or 6: a third of the runs move the sprite, a
        // third keep it fixed and a third keep only its x.
        const bool fixed = k % 9 == 3, x_kept = k % 9 == 6;
        SCOPED_TRACE(testing::Message() << (long_entry ? "long entry" : "boss angle") << " r " << r << " angle " << int(angle));
        StartState s;
        s.p = 0x30;
        s.kind = long_entry ? 3 : 2;
        s.caller = 0x0FF000;
        s.db = long_entry ? 0x7E : 0x0F;
        s.dp = kSpriteDp;
        s.x = X;
        // The term is seeded both at $105D and at dp $00, so the two entries should reach the same
        // angle and share the expectations. The $55, $66 and $77 after it are filler that the
        // result words must overwrite.
        s.mem = {{0x105D, {term}},
                 {0x0D05, {extra}},
                 {0x7A39u + X, {offset}},
                 {kSpriteDp, {term, 0x55, 0x66, 0x77}},
                 {kSpriteDp + 0x0E, {uint8_t(r), 0, 0, 0, S, 0}},
                 {0x60AC, w(x_kept ? 0x0020 : 0x0002)},
                 {0x608C, w(0x0F10)},
                 {0x7360u + S, w(fixed ? 0x013C : 0x3C01)},
                 {0x7182u + S, w(0x4444)},
                 {0x70E2u + S, w(0x5555)}};
        const RecompBody body = long_entry ? CODE_0FB8F0_M1X1 : CODE_0FB905_M1X1;
        const Outcome o = h().RunNative(body, s);
        ASSERT_EQ(o.result, 0);
        const unsigned a = angle & 0x3F;
        const uint8_t p = P(a, r), q = P(64 - a, r), np = uint8_t(-p), nq = uint8_t(-q);
        // Quadrants swap and negate the two products. For k = 0 the angle is $81, which is
        // quadrant 2 with a = 1, so y is -P(1) and x is -P(63).
        const uint8_t yb[4] = {p, nq, np, q}, xb[4] = {q, p, nq, np};
        const uint8_t y = yb[angle >> 6], x = xb[angle >> 6];
        EXPECT_EQ(at(o, kSpriteDp + 0x0C), angle);
        EXPECT_EQ(at(o, kSpriteDp + 0x0F), a);
        // The signed byte is widened to a word. Without the sign extension, a negative offset
        // added to a 16-bit position would move the sprite up to 255 the wrong way.
        EXPECT_EQ(at16(o, kSpriteDp + 0x00), uint16_t(int16_t(int8_t(y))));
        EXPECT_EQ(at16(o, kSpriteDp + 0x02), uint16_t(int16_t(int8_t(x))));
        EXPECT_EQ(at16(o, 0x7182 + S), fixed ? 0x4444 : uint16_t(0x0118 + int8_t(y)));
        // x has two reasons to stay, the ID and $60AC = $0020, while y above is held by the ID
        // alone.
        EXPECT_EQ(at16(o, 0x70E2 + S), fixed || x_kept ? 0x5555 : uint16_t(0x0F10 + int8_t(x)));
        if (long_entry) {
          EXPECT_EQ(o.cpu.db, 0x7E) << "the data bank restored";
        } else {
          EXPECT_EQ(o.wram[0x105E], uint8_t(angle + offset));
        }
        // X comes back as the placed sprite's slot, not the boss's slot it went in with, so a
        // caller cannot count on its own X.
        EXPECT_EQ(o.cpu.x, S);
        EXPECT_EQ(o.cpu.mf, 1);
        EXPECT_TRUE(h().Compare(body, info(body).pc, s, options(info(body))));
      }
}

}  // namespace
