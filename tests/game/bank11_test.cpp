// Bank-11 bodies against the interpreter running the same 65816 code at the
// routines' ROM addresses (every body at its widths, with clocks, from
// seeded states, run by the row harness), what each family of routines is
// stated to do, and the entry functions. The rows against the inventory:
// Inventory.*.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "game/bank11.h"
#include "runtime/bus/cpu_bus.h"
#include "snes/dma.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"
#include "game/check/bank_plans.h"
#include "game/check/fixtures.h"
#include "game/check/harness.h"
#include "tests/game/harness_suite.h"

namespace {

using b00test::Harness;
using b00test::Options;
using b00test::Outcome;
using b00test::put16;
using b00test::put8;
using b00test::StartState;
using namespace b00test::plan11;

// Fixture for the tests below, which reach the shared harness through h().
class Bank11 : public HarnessSuite<Bank11> {
 protected:
  static void SetUpTestSuite() {
    // The rows are registered together with the image. ASSERT stops the setup at a failed load,
    // since the tests read their expected tables out of the image as well.
    ASSERT_TRUE(h().Load("bank11_panel", rows().data(), rows().size()));
    h().SetBounds(2000, 4000000);
  }
};

// Maps a console address onto the captured memories: bank $70 indexes cartridge RAM directly,
// $6000-$7FFF is a window on its first 8 KB, and the rest is work RAM. So $7186 reads
// sram[0x1186], $70218A reads sram[0x218A], which the window cannot reach, and $7F4800 reads
// wram[0x14800].
uint16_t word(const Outcome& o, uint32_t addr) {
  if ((addr >> 16) == 0x70) return uint16_t(o.sram[addr & 0xFFFF] | (o.sram[(addr & 0xFFFF) + 1] << 8));
  if (addr < 0x10000 && addr >= 0x6000 && addr < 0x8000)
    return uint16_t(o.sram[addr - 0x6000] | (o.sram[addr - 0x5FFF] << 8));
  // Addresses below $6000 index work RAM unchanged, which matches the console only for the low
  // mirror $0000-$1FFF; $2000-$5FFF must not be asked for.
  const uint32_t w = addr >= 0x7E0000 ? addr - 0x7E0000 : addr;
  return uint16_t(o.wram[w] | (o.wram[w + 1] << 8));
}
// Byte form of word(), with the same address rules.
uint8_t byte(const Outcome& o, uint32_t addr) {
  if ((addr >> 16) == 0x70) return o.sram[addr & 0xFFFF];
  if (addr < 0x10000 && addr >= 0x6000 && addr < 0x8000) return o.sram[addr - 0x6000];
  return o.wram[addr >= 0x7E0000 ? addr - 0x7E0000 : addr];
}
// A word of the image's bank $11.
uint16_t rom16(Harness& h, uint16_t addr) {
  const std::vector<uint8_t>& img = h.image();
  // In the loaded image $11:8000 sits at offset 0x8000, so the offset equals the address: $9055 is
  // img[0x9055]. Addresses below $8000 are outside the bank's table area.
  const size_t off = 0x8000 + (addr - 0x8000);
  return uint16_t(img[off] | (img[off + 1] << 8));
}
uint8_t rom8(Harness& h, uint16_t addr) { return h.image()[0x8000 + (addr - 0x8000)]; }

// The state a run leaves (work RAM and cartridge RAM) as the start of the next.
StartState carry(const Outcome& o, StartState s) {
  // The old seeds have to go, or they would compete with the carried memory. The registers in s
  // stay as they were set, so X or the flags need no new setup. Writes a caller adds afterwards,
  // such as the next frame counter, land behind these images in the list and must take effect over
  // them.
  s.mem.clear();
  s.mem.push_back({0x7E0000, std::vector<uint8_t>(o.wram.begin(), o.wram.begin() + 0x10000)});
  s.mem.push_back({0x7F0000, std::vector<uint8_t>(o.wram.begin() + 0x10000, o.wram.end())});
  s.mem.push_back({0x700000, o.sram});
  return s;
}

// Finds the inventory record by the body's function pointer; the record supplies the ROM address
// and the comparison options that belong to that body.
const BodyInfo& info(RecompBody body) {
  size_t n = 0;
  const BodyInfo* b = bank11_bodies(&n);
  for (size_t i = 0; i < n; i++)
    if (b[i].body == body) return b[i];
  // The failure is recorded, but a reference still has to be returned, so the caller goes on with
  // the first record and its later mismatches mean nothing.
  ADD_FAILURE() << "no record";
  return b[0];
}
// Native against the interpreter from `s`; the native outcome.
Outcome run(Harness& h, RecompBody body, const StartState& s) {
  const BodyInfo& b = info(body);
  // EXPECT rather than ASSERT: after a mismatch the test still goes on to its own checks, so one
  // failure can show up in both places.
  EXPECT_TRUE(h.Compare(body, b.pc, s, b00test::options_for(b))) << b.name;
  // A second native run from the same start supplies the outcome. It is also the last thing to
  // touch the console, and HighlightWindowOverAFrame relies on that when it samples the window
  // straight after run().
  return h.RunNative(body, s);
}
// Start state of a call from within bank $11. The default p of $30 sets the M and X flags (8-bit
// accumulator and index registers), $10 makes only the accumulator 16 bits wide and $00 makes both
// wide. The data bank is $11 so that 16-bit table addresses read this bank.
StartState near_call(uint8_t p = 0x30) {
  StartState s;
  s.p = p;
  s.kind = 2;
  s.caller = 0x11F000;
  s.db = 0x11;
  return s;
}


// ---- figure drawers ----

TEST_F(Bank11, FigureDrawersFillTheStagingBuffer) {
  // The 4x4 grid at object 2, from both entry widths.
  for (uint8_t p : {0x30, 0x00}) {
    StartState s = near_call(p);
    // Positions are words in arrays indexed by twice the object number: object 2 has x at $70E2 +
    // 4 and y at $7182 + 4. $6092 is the byte offset at which the next staging entry goes.
    put16(s, 0x70E6, 0x0070);
    put16(s, 0x7186, 0x0090);
    put16(s, 0x6092, 0);
    put16(s, 0x0004, 0x0100);
    const Outcome o = run(h(), p ? CODE_1183D6_M1X1 : CODE_1183D6_M0X0, s);
    struct Cell {
      int entry;
      uint16_t x, y;
    } cells[] = {{0, 0x70, 0x90}, {1, 0x80, 0x90}, {4, 0x70, 0xA0}, {15, 0xA0, 0xC0}};
    // Staging entries are eight bytes: x, y, tile with attributes, size. Entry n stands at column
    // n % 4 and row n / 4 in steps of 16 pixels, so entry 15 is at $70 + $30 = $A0 and $90 + $30 =
    // $C0. The sample covers a step right, a step down and the far corner.
    for (const Cell& c : cells) {
      SCOPED_TRACE(c.entry);
      EXPECT_EQ(word(o, 0x6000 + 8 * c.entry), c.x);
      EXPECT_EQ(word(o, 0x6002 + 8 * c.entry), c.y);
      EXPECT_EQ(word(o, 0x6004 + 8 * c.entry), 0x2900 | rom8(h(), uint16_t(0x8433 + c.entry)));
      EXPECT_EQ(word(o, 0x6006 + 8 * c.entry), 2);
    }
    // Sixteen entries of eight bytes. The scratch words checked next are part of what the routine
    // leaves behind.
    EXPECT_EQ(word(o, 0x6092), 0x0080);
    EXPECT_EQ(word(o, 0x0000), 0);
    EXPECT_EQ(word(o, 0x0002), 0x0040);
    EXPECT_EQ(word(o, 0x0004), 0x0120);
    EXPECT_EQ(o.cpu.x & 0xFF, 16);
    // Both flags are set for the 16-bit entry too: the routine returns with 8-bit registers
    // whichever width it was entered with.
    EXPECT_EQ(o.cpu.mf, 1);
    EXPECT_EQ(o.cpu.xf, 1);
  }
  // A run with signed byte offsets: the table bytes $E0, $5F, $60, $DF
  // are the offsets 0, +127, -128 and -1.
  {
    StartState s = near_call();
    put16(s, 0x70E6, 0x0100);
    put16(s, 0x7186, 0x0050);
    // The buffer is already filled to $10, so the first entry must land at $6010; four entries
    // then move the offset to $30.
    put16(s, 0x6092, 0x0010);
    put16(s, 0x0000, 4);
    put16(s, 0x000A, 2);
    put16(s, 0x000C, 0x0101);
    s.x = 0;
    const Outcome o = run(h(), CODE_118682_M1X1, s);
    const int dx[] = {0, 127, -128, -1};
    for (int i = 0; i < 4; i++) {
      SCOPED_TRACE(i);
      // Table bytes are stored $20 too low and are signed after the correction: $60 + $20 = $80 is
      // -128. The cast has to come after the addition, or the bytes $60-$7F would come out as
      // positive offsets.
      const int8_t dy = int8_t(rom8(h(), uint16_t(0x86DA + i)) + 0x20);
      EXPECT_EQ(word(o, 0x6010 + 8 * i), uint16_t(0x0100 + dx[i]));
      EXPECT_EQ(word(o, 0x6012 + 8 * i), uint16_t(0x0050 + dy));
      // The table byte becomes the high byte and the word seeded at $000C is merged beneath it;
      // the shift binds tighter than the OR.
      EXPECT_EQ(word(o, 0x6014 + 8 * i), uint16_t(rom8(h(), uint16_t(0x879C + i)) << 8 | 0x0101));
      EXPECT_EQ(word(o, 0x6016 + 8 * i), 2);
    }
    EXPECT_EQ(word(o, 0x6092), 0x0030);
    EXPECT_EQ(word(o, 0x0000), 0);
    EXPECT_EQ(o.cpu.x & 0xFF, 4);
  }
  // The animated figures: a timer at 0 steps the frame (wrapping) and the
  // new frame is drawn at once; object 1's $31 attribute is a small sprite.
  struct Anim {
    RecompBody body;
    // These two are addresses, while frame_in and timer_out are the values stored there before and
    // after the call.
    uint16_t timer, frame;
    uint8_t frame_in, timer_out;
    int entries;
    uint16_t tiles, xs;  // tables
  } anims[] = {{CODE_118819_M1X1, 0x1146, 0x1156, 3, 0x10, 5, 0x8883, 0x88AB},
               {CODE_118F1F_M1X1, 0x114C, 0x115C, 5, 0x03, 4, 0x8FAE, 0x8F7E}};
  for (const Anim& a : anims) {
    StartState s = near_call();
    put8(s, a.timer, 0);
    // frame_in is the last frame of the figure (3 or 5), so the step has to wrap to 0 rather than
    // count on.
    put16(s, a.frame, a.frame_in);
    // One start state serves both figures: the first takes its position from object 1 ($70E4,
    // $7184), the second from object 4 ($70EA, $718A).
    put16(s, 0x70E4, 0x0040);
    put16(s, 0x7184, 0x0060);
    put16(s, 0x70EA, 0x0080);
    put16(s, 0x718A, 0x0010);
    put16(s, 0x6092, 0);
    const Outcome o = run(h(), a.body, s);
    EXPECT_EQ(byte(o, a.frame), 0);
    EXPECT_EQ(byte(o, a.timer), a.timer_out);
    EXPECT_EQ(word(o, 0x6092), 8 * a.entries);
    for (int i = 0; i < a.entries; i++) {
      SCOPED_TRACE(i);
      // The frame has wrapped to 0, so the expected words are read from the very start of the
      // tables; another frame would need an offset here.
      const uint16_t tile = rom16(h(), uint16_t(a.tiles + 2 * i));
      EXPECT_EQ(word(o, 0x6004 + 8 * i), tile);
      if (a.body == CODE_118819_M1X1) {
        EXPECT_EQ(word(o, 0x6000 + 8 * i), uint16_t(0x40 + rom16(h(), uint16_t(a.xs + 2 * i))));
        EXPECT_EQ(word(o, 0x6006 + 8 * i), (tile >> 8) == 0x31 ? 0 : 2);
      } else {
        EXPECT_EQ(word(o, 0x6000 + 8 * i), uint16_t(0x80 + rom16(h(), uint16_t(a.xs + 2 * i))));
        // Object y $0010 less 32 wraps to $FFF0, which is -16: entries above the top edge keep
        // their 16-bit sign.
        EXPECT_EQ(word(o, 0x6002 + 8 * i), 0xFFF0);
        EXPECT_EQ(word(o, 0x6006 + 8 * i), 0);
      }
    }
  }
}

// ---- phase dispatch and the timer phase ----

// Phase 0 runs natively; the other phases' handlers are run by the
// interpreter at the jump, natively as interpreted.
TEST_F(Bank11, PhaseDispatchRunsEveryPhase) {
  for (uint8_t phase = 0; phase < 3; phase++) {
    SCOPED_TRACE(int(phase));
    StartState s = near_call();
    put16(s, 0x797C, phase);
    put16(s, 0x0030, 1);
    // Level $0100 with both range ends on it and the countdown at 0 gives phase 0 a quiet frame,
    // in which the one-pixel rise of the figure is easy to see.
    put16(s, 0x1164, 0x0100);
    put16(s, 0x1168, 0);
    put16(s, 0x1100, 0x0100);
    put16(s, 0x10FE, 0x0100);
    put16(s, 0x7186, 0x00A0);
    const Outcome o = run(h(), CODE_1182BB_M1X1, s);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.cpu.s, s.s) << "the handler's return is the routine's";
    // Phases 1 and 2 leave native code at the dispatch jump, and the site recorded there must be
    // that jump's address.
    EXPECT_EQ(o.handover.hit, phase != 0);
    if (phase != 0) {
      EXPECT_EQ(o.handover.site, 0x1182CAu);
    }
    EXPECT_EQ(byte(o, 0x1F22), phase) << "the phase's handler ran";
    // Phase 0 moves the figure from $A0 to $9F; in the other phases y must be left alone.
    EXPECT_EQ(word(o, 0x7186), phase == 0 ? 0x009F : 0x00A0);
  }
}

// One call that takes the level from $01FE to its top, $01FF, and so has to do the end-of-phase
// work, once with $7978 at 0 and once with it already nonzero.
TEST_F(Bank11, TimerPhaseEndsAtTheTopLevel) {
  struct Case {
    const char* what;
    uint16_t obj_state;  // $7978
    uint16_t a797a, a7978;
  } cases[] = {{"fresh", 0, 3, 4}, {"objects moving", 2, 4, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartState s = near_call();
    put16(s, 0x797C, 0);
    // A counter that is a multiple of 4 lets the slow step happen on this call; with another value
    // the level would stay at $01FE and the phase would not end.
    put16(s, 0x0030, 0x0004);
    put16(s, 0x1164, 0x01FE);
    put16(s, 0x1168, 0);
    put16(s, 0x1100, 0x01F0);
    put16(s, 0x10FE, 0x0200);
    put16(s, 0x7186, 0x0094);
    put16(s, 0x7978, c.obj_state);
    // $1234 and $77 are markers: they must survive when $7978 is nonzero and be replaced by the
    // jump values when it is 0.
    put16(s, 0x1106, 0x1234);
    put8(s, 0x7222, 0x77);
    // Nonzero seeds, so that the zeros expected afterwards prove the words were cleared.
    put16(s, 0x114A, 0xFFFF);
    put16(s, 0x116A, 0xFFFF);
    const Outcome o = run(h(), bank_11_82D3_M1X1, s);
    // $7C1F is a 15-bit colour with blue 31 (31 << 10 = $7C00), green 0 and red 31. It lies beyond
    // the 8 KB window, hence the long address.
    EXPECT_EQ(word(o, 0x70218A), 0x7C1F) << "blue 31 from $01FE";
    EXPECT_EQ(word(o, 0x1164), 0x01FF);
    EXPECT_EQ(word(o, 0x797C), 2);
    EXPECT_EQ(word(o, 0x797A), c.a797a);
    EXPECT_EQ(word(o, 0x7978), c.a7978);
    EXPECT_EQ(word(o, 0x114A), 0);
    EXPECT_EQ(word(o, 0x116A), 0);
    // The range moves by 3 at each end. The low end goes from $01F0 to $01F3, but $0200 - 3 would
    // pass the level, so the high end stops on $01FF.
    EXPECT_EQ(word(o, 0x1100), 0x01F3) << "the range closes on the level";
    EXPECT_EQ(word(o, 0x10FE), 0x01FF);
    EXPECT_EQ(word(o, 0x7186), 0x0093) << "the figure rises";
    if (c.obj_state == 0) {
      // Speeds are words with the fraction in the low byte, so $FE00 is -2.0 pixels per call,
      // upward.
      EXPECT_EQ(word(o, 0x1106), 0xFE00) << "object 1 jumps at -2.0";
      EXPECT_EQ(byte(o, 0x7222), 0x08);
      EXPECT_EQ(word(o, 0x79D8), 0x00C0);
    } else {
      EXPECT_EQ(word(o, 0x1106), 0x1234);
      EXPECT_EQ(byte(o, 0x7222), 0x77);
    }
  }
}

// Eight calls with the frame counter running: slow steps on counts 0 and 4,
// the countdown's last call opens the range, then it closes on the level and
// the figure rises to y $90 and stays there.
TEST_F(Bank11, TimerPhaseOverFrames) {
  StartState s = near_call();
  put16(s, 0x797C, 0);
  put16(s, 0x1164, 0x0100);
  // A countdown of 1 makes the first frame open the range, $F0 - 3 = $ED and $110 + 3 = $113, and
  // lower the figure to $96. From the second frame on the countdown is over and both movements
  // turn round.
  put16(s, 0x1168, 1);
  put16(s, 0x1100, 0x00F0);
  put16(s, 0x10FE, 0x0110);
  put16(s, 0x7186, 0x0095);
  // Expected state after each frame. At frame 6 the high end would go from $104 to $101, below the
  // level of $102, so it is held at $102; the low end meets it one frame later.
  struct After {
    uint16_t level, low, high, y;
  } after[] = {{0x101, 0xED, 0x113, 0x96}, {0x101, 0xF0, 0x110, 0x95}, {0x101, 0xF3, 0x10D, 0x94},
               {0x101, 0xF6, 0x10A, 0x93}, {0x102, 0xF9, 0x107, 0x92}, {0x102, 0xFC, 0x104, 0x91},
               {0x102, 0xFF, 0x102, 0x90}, {0x102, 0x102, 0x102, 0x90}};
  for (int frame = 0; frame < 8; frame++) {
    SCOPED_TRACE(frame);
    put16(s, 0x0030, uint16_t(frame));
    // The fill offset is reset for each frame, since carry() would otherwise bring in the last one
    // and the 16 entries would not end at $80.
    put16(s, 0x6092, 0);
    const Outcome o = run(h(), CODE_1182BB_M1X1, s);
    EXPECT_EQ(word(o, 0x1164), after[frame].level);
    EXPECT_EQ(word(o, 0x1100), after[frame].low);
    EXPECT_EQ(word(o, 0x10FE), after[frame].high);
    EXPECT_EQ(word(o, 0x7186), after[frame].y);
    EXPECT_EQ(word(o, 0x6092), 0x0080) << "the figure drawn every call";
    s = carry(o, s);
  }
}

// ---- object motion ----

TEST_F(Bank11, VerticalMotion) {
  // Speed is whole pixels plus 256ths (pix, frac) and position is y plus 256ths (sub). The
  // position moves by the speed as it was on entry; gravity and the limits change the speed
  // afterwards. First row: 4.60 takes y from $50 to $54 with sub $60, then 4.60 + .20 = 4.80 is
  // cut to 4.00. As 5.00 is left alone but 5.A0 is cut, a plain comparison with the limit would
  // not match.
  struct Case {
    const char* what;
    uint8_t frac, pix, sub;
    uint16_t y;
    // In the two rows with rise 1, up is subtracted from the speed: FB.50 - .10 = FB.40 becomes
    // FC.FF, while FB.10 - .40 = FA.D0 is kept. The check therefore depends on the fraction as
    // well as on the whole pixels.
    uint8_t grav, up, limit, rise;
    uint8_t frac_out, pix_out, sub_out;
    uint16_t y_out;
  } cases[] = {
      {"limit cuts 4.80 back", 0x60, 0x04, 0x00, 0x0050, 0x20, 0, 4, 0, 0x00, 0x04, 0x60, 0x0054},
      {"5.00 stays", 0x60, 0x04, 0x00, 0x0050, 0xA0, 0, 4, 0, 0x00, 0x05, 0x60, 0x0054},
      {"5.A0 cut back", 0xA0, 0x05, 0x00, 0x0050, 0x00, 0, 4, 0, 0x00, 0x04, 0xA0, 0x0055},
      {"sub-pixel carry", 0x20, 0x00, 0xF0, 0x00FF, 0x00, 0, 4, 0, 0x20, 0x00, 0x10, 0x0100},
      {"upward one pixel", 0x00, 0xFF, 0x00, 0x0100, 0x00, 0, 4, 0, 0x00, 0xFF, 0x00, 0x00FF},
      {"rise limit", 0x50, 0xFB, 0x00, 0x0100, 0x00, 0x10, 4, 1, 0xFF, 0xFC, 0x50, 0x00FB},
      {"rise fraction high", 0x10, 0xFB, 0x00, 0x0100, 0x00, 0x40, 4, 1, 0xD0, 0xFA, 0x10, 0x00FB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartState s = near_call();
    // X is the object's byte offset, so 6 selects object 3 and is added to every array address.
    // The accumulator and the bytes at $0000-$0002 are the routine's arguments.
    s.x = 6;
    s.a = c.rise;
    put8(s, 0x1104 + 6, c.frac);
    put8(s, 0x1105 + 6, c.pix);
    put8(s, 0x1124 + 6, c.sub);
    put16(s, 0x7182 + 6, c.y);
    put8(s, 0x0000, c.grav);
    put8(s, 0x0001, c.up);
    put8(s, 0x0002, c.limit);
    const Outcome o = run(h(), CODE_119073_M1X1, s);
    EXPECT_EQ(byte(o, 0x1104 + 6), c.frac_out);
    EXPECT_EQ(byte(o, 0x1105 + 6), c.pix_out);
    EXPECT_EQ(byte(o, 0x1124 + 6), c.sub_out);
    EXPECT_EQ(word(o, 0x7182 + 6), c.y_out);
  }
  // Object 0 lands on y $B0; the pose follows the speed's sign.
  struct Land {
    uint16_t y;
    uint8_t pix;
    uint16_t y_out;
    uint8_t cleared, pose;
  } lands[] = {{0x00B3, 0x02, 0x00B0, 1, 7}, {0x01AF, 0x00, 0x01AF, 0, 7}, {0x00B0, 0xFE, 0x00AE, 0, 6}};
  for (const Land& l : lands) {
    SCOPED_TRACE(l.y);
    StartState s = near_call();
    put16(s, 0x7182, l.y);
    put8(s, 0x1104, 0x00);
    put8(s, 0x1105, l.pix);
    put8(s, 0x1124, 0x00);
    put8(s, 0x7978, 2);
    put8(s, 0x1144, 5);
    put8(s, 0x1154, 3);
    const Outcome o = run(h(), bank_11_8DEA_M1X1, s);
    EXPECT_EQ(word(o, 0x7182), l.y_out);
    EXPECT_EQ(byte(o, 0x7978), l.cleared ? 0 : 2);
    EXPECT_EQ(byte(o, 0x1144), l.cleared ? 0 : 5);
    EXPECT_EQ(byte(o, 0x60BE), l.pose);
  }
}

TEST_F(Bank11, HorizontalMotionAndFarEntry) {
  // The speed is signed with 16ths of a pixel. $18 is 1.5 pixels: x goes $10, $11, $13, with $80
  // left in the fraction after the first call. $F8 is -0.5: the first call borrows a whole pixel
  // and the second, carrying out of the fraction, moves none.
  struct Case {
    uint8_t speed;
    uint16_t x;
    uint16_t x1, x2;  // after one and two calls
    // The accumulator returns the whole pixels moved on this call and Y their sign extension, $FF
    // for leftward moves, so a caller can add the move to a 16-bit position.
    uint8_t a1, a2, sub1, y1;
  } cases[] = {{0x18, 0x0010, 0x0011, 0x0013, 1, 2, 0x80, 0x00}, {0xF8, 0x0010, 0x000F, 0x000F, 0xFF, 0, 0x80, 0xFF},
               {0x10, 0x00FF, 0x0100, 0x0101, 1, 1, 0x00, 0x00}, {0xF0, 0x0000, 0xFFFF, 0xFFFE, 0xFF, 0xFF, 0x00, 0xFF},
               {0x00, 0x1234, 0x1234, 0x1234, 0, 0, 0x00, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.speed));
    StartState s = near_call();
    s.x = 4;
    put8(s, 0x7220 + 4, c.speed);
    put8(s, 0x1134 + 4, 0);
    put16(s, 0x70E2 + 4, c.x);
    const Outcome o1 = run(h(), CODE_1190EB_M1X1, s);
    EXPECT_EQ(word(o1, 0x70E6), c.x1);
    EXPECT_EQ(o1.cpu.a & 0xFF, c.a1);
    EXPECT_EQ(o1.cpu.y & 0xFF, c.y1);
    EXPECT_EQ(byte(o1, 0x1138), c.sub1);
    EXPECT_EQ(o1.cpu.x, 4);
    // The second call starts from the memory of the first, which is what proves that the fraction
    // at $1138 is kept between calls.
    const Outcome o2 = run(h(), CODE_1190EB_M1X1, carry(o1, s));
    EXPECT_EQ(word(o2, 0x70E6), c.x2);
    EXPECT_EQ(o2.cpu.a & 0xFF, c.a2);
  }
  // The far entry runs $11:91C4 with the data bank $11 and restores the caller's.
  StartState s;
  s.p = 0x30;
  s.db = 0x7E;
  const Outcome o = run(h(), CODE_1191B8_M1X1, s);
  EXPECT_EQ(byte(o, 0x1F10), 0x5A);
  EXPECT_EQ(o.cpu.db, 0x7E);
  EXPECT_EQ(o.cpu.s, s.s);
}

// ---- the step sequencer and list pooling ----

// Step 0 lasts three calls and opens the range each call; the fourth call
// runs step 1's handler, which the interpreter runs at the jump, and ends
// step 1 at once (its duration 0 counts as 1).
TEST_F(Bank11, StepSequencerOverCalls) {
  // The script below is written for a duration of 3; with another table value the remaining checks
  // would make no sense.
  ASSERT_EQ(rom8(h(), 0x9055), 3);
  const uint16_t w = rom16(h(), 0x905F);
  StartState s = near_call();
  put8(s, 0x116A, 0);
  put8(s, 0x1168, 0);
  // The ends are seeded so that the third widening passes both limits. The low end finishes at 5 +
  // 2w - 3w = 5 - w, which is $FFE5 for a width of $20; the high end would be $01F0 + w = $0210
  // and is capped at $01FF.
  put16(s, 0x1100, 0x0005 + 2 * w);
  put16(s, 0x10FE, 0x01F0 - 2 * w);
  // State after each call: the third call raises the step and zeroes the count together, so step 1
  // is first entered on the fourth call.
  struct After {
    uint8_t step, count;
    bool native;
  } after[] = {{0, 1, true}, {0, 2, true}, {1, 0, true}, {2, 0, false}};
  for (int call = 0; call < 4; call++) {
    SCOPED_TRACE(call);
    const Outcome o = run(h(), CODE_118FDE_M1X1, s);
    EXPECT_EQ(o.cpu.s, s.s);
    EXPECT_EQ(byte(o, 0x116A), after[call].step);
    EXPECT_EQ(byte(o, 0x1168), after[call].count);
    EXPECT_EQ(o.handover.hit, !after[call].native);
    if (call == 2) {
      EXPECT_EQ(word(o, 0x1100), 0xFFE5) << "no lower limit";
      EXPECT_EQ(word(o, 0x10FE), 0x01FF) << "capped";
    }
    if (call == 3) {
      EXPECT_EQ(o.handover.site, 0x118FFFu);
      EXPECT_EQ(byte(o, 0x1F20), 1) << "step 1's handler ran";
      // Step 1 must leave the range where step 0 put it.
      EXPECT_EQ(word(o, 0x1100), 0xFFE5);
    }
    s = carry(o, s);
  }
}

TEST_F(Bank11, EntryListPooling) {
  // The word at $1170 is the last index, so n = 3 means four entries, and 8 is the base value. The
  // first routine sums what the entries before the last have over 8, resets them and adds the sum
  // to the last: 2 + 4 + 0 = 6 and 20 + 6 = 26.
  struct Case {
    const char* what;
    RecompBody body;
    uint8_t n;
    std::vector<uint8_t> in, out;
    // The sum left at $0000, a byte that may wrap: 6 - 8 is $FE. The second routine sums from the
    // third entry on and adds half of it to the first; the second entry becomes the first plus
    // one, whatever it held. For 9, 13, 14 that is 1 + 5 + 6 = 12, giving 8 + 6 = 14 and then 15.
    // A sum of $FE is halved unsigned to $7F, so 1 becomes $80.
    uint8_t sum;
  } cases[] = {
      {"excess onto the last", bank_11_8D4B_M1X1, 3, {10, 12, 8, 20}, {8, 8, 8, 26}, 6},
      {"a negative excess", bank_11_8D4B_M1X1, 1, {6, 20}, {8, 18}, 0xFE},
      {"half onto the front", bank_11_8D1F_M1X1, 4, {8, 8, 9, 13, 14}, {14, 15, 8, 8, 8}, 12},
      {"an unsigned half of -2", bank_11_8D1F_M1X1, 2, {1, 0, 6}, {0x80, 0x81, 8}, 0xFE},
      {"an odd sum", bank_11_8D1F_M1X1, 2, {4, 0, 15}, {7, 8, 8}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartState s = near_call();
    put16(s, 0x1170, c.n);
    // Entries are words of which the routines handle the low byte; $5A in the high byte shows any
    // 16-bit write.
    for (size_t i = 0; i < c.in.size(); i++) s.mem.push_back({uint32_t(0x1172 + 2 * i), {c.in[i], 0x5A}});
    const Outcome o = run(h(), c.body, s);
    for (size_t i = 0; i < c.out.size(); i++) {
      EXPECT_EQ(byte(o, uint32_t(0x1172 + 2 * i)), c.out[i]) << i;
      EXPECT_EQ(byte(o, uint32_t(0x1173 + 2 * i)), 0x5A) << "high bytes untouched";
    }
    EXPECT_EQ(byte(o, 0x0000), c.sum);
  }
}

// ---- panel row, single panels, lists and the cursor ----

uint16_t q16(const Outcome& o, uint16_t off) { return word(o, 0x7E4002u + off); }

TEST_F(Bank11, RowWritersQueueTheRow) {
  // The queue's fill offset is the word at $7E:4000, its data starts at $7E:4002 and the word
  // $FFFF ends it. A row takes a 6-byte record plus 30 bytes for each panel: last index 3 is four
  // panels, 6 + 120 = 126.
  struct Case {
    RecompBody body;
    uint8_t last;
    uint16_t start;  // queue offset before
    // The low byte of the control word grows by 8 for each panel: $1D for four, $25 for five, $2D
    // for six.
    uint16_t control, grown;
  } cases[] = {{CODE_1195E8_M1X1, 3, 0, 0x401D, 126}, {CODE_1195E8_M1X1, 5, 0x0010, 0x402D, 186},
               {CODE_11976D_M1X1, 4, 0, 0x4025, 156}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.last));
    StartState s = near_call();
    put16(s, 0x1170, c.last);
    // A picture is 18 bytes, three rows of three words, and the display word is its byte offset.
    // The formula gives 1, 4, 7, 2, 5, 0, so all six panels differ and a mixed-up order is
    // noticed.
    for (int i = 0; i < 6; i++) put16(s, 0x117E + 2 * i, uint16_t(18 * ((i * 3 + 1) % 8)));
    put16(s, 0x7E4000, c.start);
    put16(s, 0x7E4002 + c.start, 0xFFFF);
    const Outcome o = run(h(), c.body, s);
    // The starting column depends on the number of panels; it shifts the background run and the
    // panels alike.
    const uint16_t col = rom8(h(), uint16_t(0x9767 + c.last));
    EXPECT_EQ(q16(o, c.start), 0x68A4 + col);
    EXPECT_EQ(q16(o, c.start + 2), c.control);
    EXPECT_EQ(q16(o, c.start + 4), 0x31DF);
    for (int i = 0; i <= c.last; i++) {
      SCOPED_TRACE(i);
      const uint16_t at = uint16_t(c.start + 6 + 30 * i);
      // The second writer ignores the display words and uses the picture at $9833 for each panel.
      const uint16_t pic = c.body == CODE_1195E8_M1X1 ? uint16_t(0x96D7 + 18 * ((i * 3 + 1) % 8)) : 0x9833;
      for (int row = 0; row < 3; row++) {
        // Each row of a panel is its own ten-byte record: address, control word, three tiles.
        // Panels are 4 tiles apart and the next row is $20 further on, one line of a 32-tile-wide
        // map.
        EXPECT_EQ(q16(o, uint16_t(at + 10 * row)), 0x6884 + col + 4 * i + 0x20 * row);
        EXPECT_EQ(q16(o, uint16_t(at + 10 * row + 2)), 0x0005);
        for (int k = 0; k < 3; k++)
          EXPECT_EQ(q16(o, uint16_t(at + 10 * row + 4 + 2 * k)), rom16(h(), uint16_t(pic + 6 * row + 2 * k)));
      }
    }
    EXPECT_EQ(word(o, 0x7E4000), c.start + c.grown);
    // The end marker must follow the new data at the new offset, ready to be overwritten by the
    // next record.
    EXPECT_EQ(q16(o, uint16_t(c.start + c.grown)), 0xFFFF);
    EXPECT_EQ(word(o, 0x000A), col);
  }
}

TEST_F(Bank11, SinglePanelWritersAndListCopiers) {
  // The panel just answered in palette 6, from both widths of its body.
  struct Case {
    RecompBody body;
    uint8_t p, last, cursor;
  } cases[] = {{CODE_119902_M1X1, 0x30, 3, 1}, {CODE_119902_M0X1, 0x10, 5, 4}, {CODE_1199F8_M1X1, 0x30, 4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.cursor));
    StartState s = near_call(c.p);
    put16(s, 0x1170, c.last);
    put16(s, 0x116E, c.cursor);
    for (int i = 0; i < 6; i++) put16(s, 0x117E + 2 * i, uint16_t(18 * (7 - i)));
    put16(s, 0x7E4000, 0x0008);
    const Outcome o = run(h(), c.body, s);
    // The cursor has already moved on, so the panel drawn is cursor - 1 and a cursor of 0 is not a
    // valid input. The address table has five words for each last index from 3 up: last 5 with
    // cursor 4 gives 20 + 6 = 26.
    const uint16_t k = uint16_t((c.last - 3) * 10 + (c.cursor - 1) * 2);
    const uint16_t a = rom16(h(), uint16_t(0x99DA + k));
    const uint16_t pic = c.body == CODE_1199F8_M1X1 ? 0x9833 : uint16_t(0x96D7 + 18 * (7 - (c.cursor - 1)));
    for (int row = 0; row < 3; row++) {
      EXPECT_EQ(q16(o, uint16_t(8 + 10 * row)), a + 0x20 * row);
      // Bits 10-12 of a tilemap word are the palette. The mask $E3FF clears them and $1800 is 6 <<
      // 10; tile number, priority and flips come from the picture unchanged.
      for (int w = 0; w < 3; w++)
        EXPECT_EQ(q16(o, uint16_t(8 + 10 * row + 4 + 2 * w)),
                  (rom16(h(), uint16_t(pic + 6 * row + 2 * w)) & 0xE3FF) | 0x1800);
    }
    // The offset starts at 8 and one panel adds 30 bytes, with no leading 6-byte record as in the
    // whole row.
    EXPECT_EQ(word(o, 0x7E4000), 38);
    EXPECT_EQ(q16(o, 38), 0xFFFF);
    EXPECT_EQ(word(o, 0x0000), k);
    EXPECT_EQ(o.cpu.mf, 1);
  }
  // The lists: the last-index choice, and the gauge screen's choice, one
  // of which is only the end marker.
  struct List {
    RecompBody body;
    uint16_t last, mode, side;
    // The table words are offsets from a base behind the table, not addresses, so the base has to
    // be added to each.
    uint16_t list;  // the list's address
  } lists[] = {{CODE_11942C_M1X1, 4, 0, 0, uint16_t(0x945D + rom16(h(), 0x9459))},
               {CODE_119305_M1X1, 3, 0, 1, uint16_t(0x9340 + rom16(h(), 0x9338))},
               {CODE_119305_M1X1, 3, 1, 1, uint16_t(0x9340 + rom16(h(), 0x933E))}};
  for (const List& l : lists) {
    SCOPED_TRACE(l.list);
    StartState s = near_call();
    put16(s, 0x1170, l.last);
    put16(s, 0x10F2, l.mode);
    put16(s, 0x10E6, l.side);
    put16(s, 0x7E4000, 0x0004);
    put16(s, 0x7E4006, 0xFFFF);
    const Outcome o = run(h(), l.body, s);
    uint16_t n = 0;
    // Counts the words before the end marker while comparing them. For the list that is nothing
    // but the marker n stays 0, so the queue must stay at offset 4 with its end marker in place.
    while (rom16(h(), uint16_t(l.list + 2 * n)) != 0xFFFF) {
      EXPECT_EQ(q16(o, uint16_t(4 + 2 * n)), rom16(h(), uint16_t(l.list + 2 * n)));
      n++;
    }
    EXPECT_EQ(q16(o, uint16_t(4 + 2 * n)), 0xFFFF);
    EXPECT_EQ(word(o, 0x7E4000), 4 + 2 * n);
  }
}

TEST_F(Bank11, CursorSprite) {
  // The marker moves down two pixels while bit 4 of the frame counter is set: $10 gives $26, $00
  // and $20 give $24. A nonzero hold stops that movement but not the change of the bottom tile, as
  // the row with hold 5 shows.
  struct Case {
    RecompBody body;
    uint8_t p;
    uint16_t cursor, counter, hold;
    uint16_t y;
    uint16_t bottom_tile;  // 0: the body writes no tiles
  } cases[] = {{CODE_119ACC_M1X1, 0x30, 0, 0x0000, 0, 0x24, 0},    {CODE_119ACC_M0X1, 0x10, 2, 0x0010, 0, 0x26, 0},
               {CODE_119AC6_M1X1, 0x30, 1, 0x0010, 0, 0x26, 0x11}, {CODE_119AC6_M0X1, 0x10, 3, 0x0010, 5, 0x24, 0x11},
               {CODE_119AC6_M1X1, 0x30, 0, 0x0020, 0, 0x24, 0x10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor);
    StartState s = near_call(c.p);
    put16(s, 0x1170, 4);
    put16(s, 0x116E, c.cursor);
    put16(s, 0x0030, c.counter);
    put16(s, 0x118A, c.hold);
    put16(s, 0x6092, 0x0040);
    const Outcome o = run(h(), c.body, s);
    // Panels are 32 pixels apart. The starting x belongs to a last index of 4, seeded above, so
    // all rows share one table word. The marker is four 8-pixel sprites in the order top left, top
    // right, bottom left, bottom right.
    const uint16_t x = uint16_t(rom16(h(), 0x9B75) + 32 * c.cursor);
    const uint16_t xs[] = {x, uint16_t(x + 8), x, uint16_t(x + 8)};
    const uint16_t ys[] = {c.y, c.y, uint16_t(c.y + 8), uint16_t(c.y + 8)};
    for (int e = 0; e < 4; e++) {
      EXPECT_EQ(word(o, 0x6040 + 8 * e), xs[e]) << e;
      EXPECT_EQ(word(o, 0x6042 + 8 * e), ys[e]) << e;
    }
    if (c.bottom_tile) {
      EXPECT_EQ(word(o, 0x6044), 0x3300);
      // $7300 is $3300 with bit 14, the horizontal flip: the right half is the left half mirrored.
      EXPECT_EQ(word(o, 0x604C), 0x7300);
      EXPECT_EQ(word(o, 0x6054), 0x3300 | c.bottom_tile);
      EXPECT_EQ(word(o, 0x605C), 0x7300 | c.bottom_tile);
      EXPECT_EQ(word(o, 0x605E), 0);
      EXPECT_EQ(word(o, 0x6092), 0x0060);
      EXPECT_EQ(o.cpu.xf, 1);
    } else {
      EXPECT_EQ(word(o, 0x6092), 0x0040) << "placing alone does not advance";
      EXPECT_EQ(o.cpu.y, 0x0040);
      EXPECT_EQ(o.cpu.mf, 0) << "returns with 16-bit registers";
      EXPECT_EQ(o.cpu.xf, 0);
    }
  }
}

// ---- the button-sequence challenge ----

// A new sequence, then frames with a pad script: a press, a wrong press
// (the miss and its pause), the redraw when the pause ends, and the whole
// sequence entered; every frame native against interpreted.
TEST_F(Bank11, ButtonSequenceChallengeWithAPadScript) {
  StartState s = near_call();
  // Last index 3 makes a sequence of four words at $1172-$1178.
  put16(s, 0x1170, 3);
  put16(s, 0x118C, 300);
  put16(s, 0x118E, 0x0100);
  // This is $117A, the word just behind the sequence. It is seeded with a button so that the last
  // entry can be checked to differ from it as well.
  put16(s, 0x1174 + 6, 0x0080);
  put8(s, 0x118A, 0);
  put16(s, 0x7E4000, 0);
  Outcome o = run(h(), CODE_1195A7_M1X1, s);
  // The sequence is drawn at random, so it is read back from the outcome and the pad script is
  // built from it.
  uint16_t buttons[4];
  for (int i = 0; i < 4; i++) {
    buttons[i] = word(o, 0x1172u + 2 * i);
    // Finds the button's index in the eight-word table; the display word must come from the same
    // index of the second table. k reaching 8 means the word is in no slot, and the lookup after
    // it would be out of range.
    int k = 0;
    while (k < 8 && rom16(h(), uint16_t(0x96B7 + 2 * k)) != buttons[i]) k++;
    ASSERT_LT(k, 8) << "a button word of the table";
    EXPECT_EQ(word(o, 0x117Eu + 2 * i), rom16(h(), uint16_t(0x96C7 + 2 * k))) << "its display word";
    if (i > 0) {
      EXPECT_NE(buttons[i], buttons[i - 1]) << "no two neighbours alike";
    }
  }
  EXPECT_NE(buttons[3], 0x0080) << "the word after the last entry";
  EXPECT_EQ(word(o, 0x116C), 300);
  EXPECT_EQ(word(o, 0x1192), 0x48);
  EXPECT_EQ(word(o, 0x7E4000), 6) << "the full bar queued";
  s = carry(o, s);

  // One frame of the script: the pressed word, the sounds expected in the queue (count at $0057,
  // bytes from $0059), and the position and pause counter after the call.
  struct Frame {
    const char* what;
    uint16_t press;
    std::vector<uint16_t> sounds;
    uint16_t pos;
    uint8_t pause;
    bool paused_look = false;  // the frame began in the pause
  };
  // The wrong press holds the right button plus one more bit, so a match has to be exact. The miss
  // leaves the position at 1 and starts a pause of $20 frames.
  std::vector<Frame> script = {
      {"no press", 0, {}, 0, 0},
      {"entry 0", buttons[0], {0x8F}, 1, 0},
      {"entry 1 with another button", uint16_t(buttons[1] | 0x0010), {0x90}, 1, 0x20},
  };
  // These 31 frames count the pause from $1F down to 1. The right button is pressed throughout and
  // must neither advance the position nor make a sound. The frame that follows reaches 0 and sends
  // the position back to the start.
  for (int f = 0; f < 31; f++) script.push_back({"paused", buttons[1], {}, 1, uint8_t(0x1F - f), true});
  script.push_back({"the pause ends", 0, {}, 0, 0, true});
  script.push_back({"entry 0 again", buttons[0], {0x8F}, 1, 0});
  script.push_back({"entry 1", buttons[1], {0x8F}, 2, 0});
  script.push_back({"entry 2", buttons[2], {0x8F}, 3, 0});
  script.push_back({"the last entry", buttons[3], {0x8F, 0x13, 0x08, 0x34}, 4, 0});
  for (const Frame& f : script) {
    SCOPED_TRACE(f.what);
    put16(s, 0x0037, f.press);
    // Sound count, sprite offset and queue are emptied before each frame, so the checks see what
    // this frame alone has added.
    put16(s, 0x0057, 0);
    put16(s, 0x6092, 0);
    put16(s, 0x7E4000, 0);
    put16(s, 0x7E4002, 0xFFFF);
    o = run(h(), bank_11_8DBB_M1X1, s);
    // ASSERT, because the loop below reads exactly as many sounds as were expected.
    ASSERT_EQ(byte(o, 0x0057), f.sounds.size());
    for (size_t i = 0; i < f.sounds.size(); i++) EXPECT_EQ(byte(o, uint32_t(0x0059 + i)), f.sounds[i]) << i;
    EXPECT_EQ(word(o, 0x116E), f.pos);
    EXPECT_EQ(byte(o, 0x118A), f.pause);
    EXPECT_EQ(word(o, 0x6092), 0x0020) << "the marker";
    const uint16_t marker = word(o, 0x6004);
    // The look follows the state at the start of the frame: the missed press is still drawn with
    // $3300, while the frame that ends the pause still shows $3901.
    EXPECT_EQ(marker, f.paused_look ? 0x3901 : 0x3300);
    if (std::string(f.what) == "the pause ends") {
      EXPECT_EQ(word(o, 0x7E4000), 6 + 4 * 30) << "the whole row queued; the bar holds in the pause";
    }
    if (std::string(f.what) == "entry 1 with another button") {
      EXPECT_EQ(word(o, 0x116C), 300) << "the budget again";
      EXPECT_EQ(word(o, 0x1192), 0x48);
    }
    s = carry(o, s);
  }
  // Completing the sequence leaves its results in the object state: $FD00 is -3.0 for objects 0
  // and 2, and $10 in $7224 is one pixel to the right per call in the 16ths used by the horizontal
  // motion.
  EXPECT_EQ(byte(o, 0x7978), 0x02);
  EXPECT_EQ(byte(o, 0x797C), 0x01);
  EXPECT_EQ(word(o, 0x1104), 0xFD00);
  EXPECT_EQ(word(o, 0x1108), 0xFD00);
  EXPECT_EQ(byte(o, 0x7224), 0x10);
}

// ---- the highlight window ----

// The window-1 positions HDMA channel 3 gives each visible line of a frame
// (left in the low byte, right in the high), run on the console as it is.
std::vector<uint16_t> window_over_a_frame() {
  Snes* snes = g_snes;
  // Bit 3 of $420C enables HDMA channel 3.
  snes_writeReg(snes, 0x420C, 0x08);
  // Places the beam at the start of a frame and ties it to the present master clock before HDMA is
  // initialised, so that the channel starts from the top of its table. Without the beamClock line,
  // the clock already spent by the run would count as beam movement.
  snes->vPos = 0;
  snes->hPos = 0;
  snes->beamClock = g_cpu.master_cycles;
  dma_initHdma(snes->dma);
  std::vector<uint16_t> lines;
  for (int v = 0; v < 224; v++) {
    // A line lasts 1364 master clocks and is sampled 1100 clocks in. The beam position is read
    // back for each line, so a small overshoot does not add up; the target must not lie behind the
    // beam, as the difference is unsigned.
    const uint64_t target = uint64_t(v) * 1364 + 1100;
    const uint64_t pos = uint64_t(snes->vPos) * 1364 + snes->hPos;
    g_cpu.master_cycles += target - pos;
    snes_sync_master_clock(snes, g_cpu.master_cycles);
    lines.push_back(uint16_t(snes->ppu->wh[0] | (snes->ppu->wh[1] << 8)));
  }
  return lines;
}

TEST_F(Bank11, HighlightWindowOverAFrame) {
  struct Case {
    const char* what;
    RecompBody body;
    uint8_t last;
    uint16_t mask_out;
    // Expected window word for a line. $00FF means left 255 and right 0, a left edge beyond the
    // right one, so the window is empty; $FF00 means left 0 and right 255, the full width.
    std::function<uint16_t(int)> line;
  } cases[] = {
      {"band for five entries", CODE_119C27_M1X1, 4, 0x8148,
       [](int v) { return v >= 44 && v < 80 ? rom16(h(), 0x9CC0) : uint16_t(0x00FF); }},
      {"band for six entries", CODE_119C27_M1X1, 5, 0x8148,
       [](int v) { return v >= 44 && v < 80 ? rom16(h(), 0x9CC2) : uint16_t(0x00FF); }},
      {"full screen", CODE_119CCB_M1X1, 4, 0x0028, [](int) { return uint16_t(0xFF00); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartState s;
    s.p = 0x30;
    s.db = 0x11;
    put16(s, 0x1170, c.last);
    put16(s, 0x094A, 0x8140);
    const Outcome o = run(h(), c.body, s);
    EXPECT_EQ(word(o, 0x094A), c.mask_out);
    EXPECT_EQ(byte(o, 0x096C), c.body == CODE_119C27_M1X1 ? 0x72 : 0x00);
    for (int i = 0; i < 7; i++) EXPECT_EQ(byte(o, 0x7E5B18u + i), rom8(h(), uint16_t(0x9CC4 + i)));
    // The order matters: run() has just left the console in the native state, and RunInterp
    // replaces it. The outcome o was captured earlier and stays valid for the checks below.
    const std::vector<uint16_t> native = window_over_a_frame();
    h().RunInterp(info(c.body).pc, s);
    const std::vector<uint16_t> interp = window_over_a_frame();
    EXPECT_EQ(native, interp) << "the same window on both paths";
    int wrong = 0;
    for (int v = 0; v < 224; v++) {
      // Reports the first four wrong lines and merely counts the rest, so that a shifted band does
      // not flood the log with lines.
      if (native[v] != c.line(v) && wrong++ < 4) {
        ADD_FAILURE() << "line " << v << " " << std::hex << native[v];
      }
    }
    if (c.body == CODE_119CCB_M1X1) {
      EXPECT_EQ(word(o, 0x7E552C + 2 * 224), 0x00FF) << "line words 224 on stay empty";
    }
  }
  // Closing twice toggles the two scene bits back; the lines stay empty.
  StartState s;
  s.p = 0x30;
  s.db = 0x11;
  put8(s, 0x0966, 0x20);
  put8(s, 0x0969, 0x00);
  put16(s, 0x094A, 0x002C);
  put16(s, 0x7E5590, 0x1234);
  Outcome o = run(h(), CODE_119D5A_M1X1, s);
  // The bits are toggled, not set: $20 becomes $23 and then $20 again. Bit 3 of $094A, the bit for
  // channel 3, is cleared: $2C becomes $24.
  EXPECT_EQ(byte(o, 0x0966), 0x23);
  EXPECT_EQ(byte(o, 0x0969), 0x10);
  EXPECT_EQ(word(o, 0x094A), 0x0024);
  EXPECT_EQ(word(o, 0x7E5590), 0x00FF);
  o = run(h(), CODE_119D5A_M1X1, carry(o, s));
  EXPECT_EQ(byte(o, 0x0966), 0x20);
  EXPECT_EQ(byte(o, 0x0969), 0x00);
}

// ---- riding and the top edge ----

TEST_F(Bank11, RidingAndTopEdge) {
  // Sprites at slots 8 and 12, both at (100, 80); last moves -3 and +5.
  struct Case {
    const char* what;
    uint8_t a, b;
    // deep is the word at $60D4; a nonzero value selects the 8-pixel zone.
    uint16_t px, py, speed, deep;
    bool ridden;
    uint16_t carried;  // the sprite whose move carries the player
  } cases[] = {
      {"both overlap: the second", 0x20, 0x30, 100, 80 - 30, 0x0100, 0, true, 0x30},
      {"moving upward", 0x20, 0x30, 100, 80 - 30, 0xFF00, 0, false, 0},
      {"below a 4-pixel zone", 0x20, 0x40, 100, 80 - 27, 0x0100, 0, false, 0},
      {"inside an 8-pixel zone", 0x20, 0x40, 100, 80 - 27, 0x0100, 1, true, 0x20},
      {"left edge", 0x20, 0x40, 100 - 11, 80 - 31, 0, 0, true, 0x20},
      {"past the left edge", 0x20, 0x40, 100 - 12, 80 - 31, 0, 0, false, 0},
      {"slot 0 is never ridden", 0x00, 0x40, 100, 80 - 30, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartState s = near_call();
    // The arrays are indexed by four times the slot, so $20 is slot 8 and $30 is slot 12. $40 is
    // parked at $0300, out of reach, for rows that need one sprite. Offset 0 overlaps too, so the
    // last row proves that a stored 0 is skipped because of its value.
    for (uint16_t o : {0x00, 0x20, 0x30, 0x40}) {
      put16(s, 0x70E2 + o, o == 0x40 ? 0x0300 : 100);
      put16(s, 0x7182 + o, o == 0x40 ? 0x0300 : 80);
      put16(s, 0x72C0 + o, o == 0x30 ? 5 : 0xFFFD);
    }
    put8(s, 0x1100, c.a);
    put8(s, 0x1102, c.b);
    put16(s, 0x608C, c.px);
    put16(s, 0x6090, c.py);
    put16(s, 0x60AA, c.speed);
    put16(s, 0x60D4, c.deep);
    put16(s, 0x61B4, 0);
    const Outcome o = run(h(), CODE_119F89_M1X1, s);
    EXPECT_EQ(word(o, 0x61B4), c.ridden ? 1 : 0);
    EXPECT_EQ(word(o, 0x6090), c.ridden ? 80 - 32 : c.py);
    // With two overlapping sprites the player moves by the second one's 5 pixels, not by the sum
    // of both moves.
    EXPECT_EQ(word(o, 0x608C), c.ridden ? uint16_t(c.px + (c.carried == 0x30 ? 5 : -3)) : c.px);
    EXPECT_EQ(word(o, 0x60AA), c.ridden ? 0x0400 : c.speed);
    EXPECT_EQ(o.cpu.mf, 1);
  }
  // The limits $30 and $C0 on x apply only with y above -16: $FFEF clamps and $FFF0 does not. x is
  // compared unsigned, so $8000 goes to $C0 and not to $30. The speed is zeroed only if x had to
  // be changed; standing exactly on $C0 keeps it.
  struct Clamp {
    uint16_t y, x, x_out;
    bool stopped;
  } clamps[] = {{0x8000, 0x8000, 0x00C0, true}, {0xFFEF, 0x00C0, 0x00C0, false}, {0xFFEF, 0x00C1, 0x00C0, true},
                {0xC000, 0x002F, 0x0030, true}, {0xFFF0, 0x0000, 0x0000, false}, {0x0010, 0x00F0, 0x00F0, false}};
  for (const Clamp& c : clamps) {
    SCOPED_TRACE(c.x);
    StartState s = near_call();
    put16(s, 0x6090, c.y);
    put16(s, 0x608C, c.x);
    put16(s, 0x60A8, 0x0123);
    const Outcome o = run(h(), CODE_119F13_M1X1, s);
    EXPECT_EQ(word(o, 0x608C), c.x_out);
    EXPECT_EQ(word(o, 0x60A8), c.stopped ? 0 : 0x0123);
  }
}

// ---- the gauge strip and gauge-out ----

TEST_F(Bank11, GaugeStripAndGaugeOut) {
  // One unit of drain takes 2 from gauge A, and A stops at 0: 5 less 6 gives 0, 8 less 2 gives 6.
  // side is 1 when A is out and 0 when B is out; A is looked at first, so both empty gives 1. In
  // these rows the sprite is spawned only with B out and mode 0.
  struct Case {
    const char* what;
    uint8_t drain;
    uint16_t a, b, mode;
    uint16_t a_out;
    int side;  // -1: nobody out
    bool spawned;
  } cases[] = {
      {"drain empties A", 3, 5, 4, 0, 0, 1, false},
      {"both full", 0, 8, 8, 0, 8, -1, false},
      {"A one cell", 0, 1, 2, 0, 1, -1, false},
      {"B out", 0, 3, 0, 0, 3, 0, true},
      {"B out, no gauge-out sprite", 0, 3, 0, 1, 3, 0, false},
      {"both out count as A", 0, 0, 0, 0, 0, 1, false},
      {"drain 1 of 8", 1, 8, 5, 0, 6, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartState s = near_call();
    put8(s, 0x03BC, c.drain);
    put16(s, 0x1100, c.a);
    put16(s, 0x1102, c.b);
    put16(s, 0x10F2, c.mode);
    put16(s, 0x10E2, 0);
    // The first word of the record buffer points to the next free byte, here just behind itself.
    put16(s, 0x7E4800, 0x4802);
    for (uint16_t o = 0; o <= 0x5C; o += 4) {
      // Slot 1 is the only free one, so a spawn has to land there. Slot 4 holds the $01B7 sprite
      // and slot 6 has property bit 13, the two special cases of the sweep over all 24 slots.
      put16(s, 0x6F00 + o, o == 0x04 ? 0 : 1);
      put16(s, 0x7360 + o, o == 0x10 ? 0x01B7 : 0x0022);
      put16(s, 0x6FA2 + o, o == 0x18 ? 0x2000 : 0);
      put16(s, 0x7220 + o, 0x1111);
      put16(s, 0x7A38 + o, 0x2222);
    }
    // After the gauge-out sprite's spawn CODE_11B9FC returns with 8-bit
    // index registers and the interpreter runs the rest of the routine; the
    // native run notes that hand-over before the DRAM refresh that the
    // interpreted run has charged by then, so clocks are compared only
    // where no hand-over happens (the end clocks agree either way).
    Options opt = b00test::options_for(info(CODE_11B8E2_M1X1));
    opt.clocks = !c.spawned;
    // Called directly instead of through run(), which offers no way to change the options.
    EXPECT_TRUE(h().Compare(CODE_11B8E2_M1X1, 0x11B8E2, s, opt));
    const Outcome o = h().RunNative(CODE_11B8E2_M1X1, s);
    EXPECT_EQ(o.handover.hit, c.spawned);
    EXPECT_EQ(word(o, 0x1100), c.a_out);
    EXPECT_EQ(byte(o, 0x03BC), 0);
    // The two records at $7E:4802 with their cells.
    const uint16_t vram[] = {0x3483, 0x3495};
    const uint16_t level[] = {c.a_out, c.b};
    for (int g = 0; g < 2; g++) {
      // A record is 12 bytes of header and 16 bytes of cells, $1C in all. The header points to its
      // own cells at + $0C and to the next record at + $1C, so two records end at $4802 + $38 =
      // $483A.
      const uint32_t r = 0x7E4802u + 0x1C * g;
      EXPECT_EQ(word(o, r), vram[g]);
      EXPECT_EQ(byte(o, r + 2), 0x80);
      EXPECT_EQ(byte(o, r + 3), 0x01);
      EXPECT_EQ(byte(o, r + 4), 0x18);
      EXPECT_EQ(word(o, r + 5), uint16_t(r + 0x0C));
      EXPECT_EQ(byte(o, r + 7), 0x7E);
      EXPECT_EQ(word(o, r + 8), 0x0010);
      EXPECT_EQ(word(o, r + 10), uint16_t(r + 0x1C));
      for (int cell = 0; cell < 8; cell++) {
        // Cells below the level are full, the one at the level is the tip, and the rest are empty.
        // Level 6 gives five full cells, a tip and two empty ones; level 0 has no tip.
        const uint16_t want = cell + 1 < level[g] ? 0x2948 : cell + 1 == level[g] ? 0x2949 : 0x2946;
        EXPECT_EQ(word(o, r + 0x0C + 2 * cell), want) << "gauge " << g << " cell " << cell;
      }
    }
    EXPECT_EQ(word(o, 0x7E4800), 0x483A);
    EXPECT_EQ(word(o, 0x10E2), c.side >= 0 ? 1 : 0);
    if (c.side >= 0) {
      // The tables hold words, so the side is doubled to index them.
      const uint16_t y = uint16_t(2 * c.side);
      EXPECT_EQ(word(o, 0x10E6), c.side);
      EXPECT_EQ(word(o, 0x004D), rom16(h(), uint16_t(0xB726 + y)));
      EXPECT_EQ(word(o, 0x10F8), rom16(h(), uint16_t(0xB8DE + y)));
      EXPECT_EQ(word(o, 0x10F0), 0x0200);
      EXPECT_EQ(word(o, 0x6F10), c.side == 0 ? 0x000E : 1) << "the $01B7 sprite";
      EXPECT_EQ(word(o, 0x7220), 0) << "speeds cleared";
      EXPECT_EQ(word(o, 0x7238), 0x1111) << "kept under property bit 13";
      EXPECT_EQ(word(o, 0x7A38), 0);
    }
    EXPECT_EQ(word(o, 0x6F04), c.spawned ? 2 : 0);
    if (c.spawned) {
      EXPECT_EQ(word(o, 0x7364), 0x0011);
      EXPECT_EQ(word(o, 0x7186), 0x0098);
      EXPECT_EQ(word(o, 0x70E6), 0x0078);
      const uint16_t pick = word(o, 0x797C);
      // The choice is random, so the test allows the range; that both paths make the same choice
      // is covered by Compare above.
      EXPECT_TRUE(pick >= 7 && pick <= 9) << pick;
    }
  }
}

// A gauge above 8 is drawn as the game's code draws it: the empty-cell
// count 8 - 9 runs as 65,535, so the cells run on through work RAM (the
// index wrapping) until gauge B's row is drawn; both paths alike.
TEST_F(Bank11, GaugeAboveEightRunsOnAsTheGameDoes) {
  StartState s = near_call();
  put8(s, 0x03BC, 0);
  put16(s, 0x1100, 9);
  put16(s, 0x1102, 2);
  put16(s, 0x10F2, 0);
  put16(s, 0x7E4800, 0x4802);
  // Markers far behind the gauge, one in each work RAM bank, to show that the run passes over
  // them.
  put16(s, 0x7E9000, 0x1234);
  put16(s, 0x7F4800, 0x5678);
  const Outcome o = run(h(), CODE_11B8E2_M1X1, s);
  // Cell offsets run up to $FFFE from $7E:480E, which reaches $7F:480C, and then wrap to the
  // start. The full cells drawn first are therefore overwritten and gauge A ends up entirely
  // empty.
  for (int cell = 0; cell < 8; cell++) EXPECT_EQ(word(o, 0x7E480Eu + 2 * cell), 0x2946) << cell;
  EXPECT_EQ(word(o, 0x7E9000), 0x2946);
  EXPECT_EQ(word(o, 0x7F4800), 0x2946);
  EXPECT_EQ(o.wram[0x1480C], 0x46) << "the last cell at $7F:480C";
  EXPECT_EQ(o.wram[0x1480D], 0x29);
  EXPECT_EQ(o.wram[0x1480E], 0x00) << "and no further";
  EXPECT_EQ(word(o, 0x7E482A), 0x2948) << "gauge B drawn after";
  EXPECT_EQ(word(o, 0x7E482C), 0x2949);
  EXPECT_EQ(word(o, 0x0006), 0) << "the count ran out";
}

// ---- the bonus screens' sprite steps ----

TEST_F(Bank11, SpriteAndAmbientSteps) {
  // A count of 0 is the special case: it reloads $F0F1, clears the 16 sprite states from $6EC0 and
  // returns $022B. Other counts go up by one and return $022C, and so does $F0F1 itself on the
  // next call.
  struct Pick {
    uint16_t count;
    uint8_t threshold_index;
    bool cleared;
  } picks[] = {{0x0080, 0, false}, {0x0001, 1, false}, {0x0000, 0, true}, {0xF0F1, 0, false}};
  for (const Pick& p : picks) {
    SCOPED_TRACE(p.count);
    StartState s = near_call();
    s.dp = 0x7960;
    s.y = 0x33;
    put16(s, 0x1130, p.count);
    // Sixteen states, four bytes apart; the checks look at the first and the last.
    for (uint16_t o = 0; o <= 0x3C; o += 4) put16(s, 0x6EC0 + o, 3);
    const Outcome o = run(h(), CODE_11A61A_M1X1, s);
    EXPECT_EQ(o.cpu.a, p.cleared ? 0x022B : 0x022C);
    EXPECT_EQ(o.cpu.mf, 0);
    EXPECT_EQ(o.cpu.y, 0x33);
    EXPECT_EQ(word(o, 0x1130), p.cleared ? 0xF0F1 : uint16_t(p.count + 1));
    EXPECT_EQ(word(o, 0x6EC0), p.cleared ? 0 : 3);
    EXPECT_EQ(word(o, 0x6EFC), p.cleared ? 0 : 3);
  }
  // The two table values pin the outcome of the comparisons with the random number, so the rows
  // above do not depend on the seed.
  ASSERT_EQ(rom8(h(), 0xA657), 32) << "a threshold every random value is below";
  ASSERT_EQ(rom8(h(), 0xA658), 0) << "one none is below";
  struct Carry {
    // With bit 7 of flags clear and other nonzero, the sprite's last move is added to the player's
    // x. The sum is a byte: $FE + 3 gives $01 and the high byte stays 3. An offset of 0 in other
    // means no sprite, so slot 0's move of 5 is not applied.
    uint8_t flags, other, move, x;
    uint8_t x_out, ran;
  } carries[] = {{0x80, 0x20, 0x05, 0x10, 0x10, 0x51}, {0x00, 0x00, 0x05, 0x10, 0x10, 0x41},
                 {0x00, 0x20, 0xFF, 0x00, 0xFF, 0x41}, {0x7F, 0x20, 0x03, 0xFE, 0x01, 0x41}};
  for (const Carry& c : carries) {
    SCOPED_TRACE(int(c.flags));
    StartState s = near_call();
    s.x = 0x0C;
    put8(s, 0x7A36 + 0x0C, c.flags);
    put8(s, 0x0078 + 0x0C, c.other);
    put8(s, 0x72C0 + c.other, c.move);
    put16(s, 0x608C, uint16_t(0x0300 | c.x));
    const Outcome o = run(h(), CODE_11A4F4_M1X1, s);
    EXPECT_EQ(word(o, 0x608C), 0x0300 | c.x_out);
    // $1F31 and $1F30 tell which of the two continuations ran; the other byte must still be 0.
    EXPECT_EQ(byte(o, c.ran == 0x51 ? 0x1F31 : 0x1F30), c.ran);
    EXPECT_EQ(byte(o, c.ran == 0x51 ? 0x1F30 : 0x1F31), 0);
  }
  StartState s = near_call();
  s.x = 8;
  // Four words with equal halves: the low bytes arrive at the player's position and at object
  // offset 8, and a stray high byte would show in $608D.
  put16(s, 0x113E, 0x1111);
  put16(s, 0x1140, 0x2222);
  put16(s, 0x1142, 0x3333);
  put16(s, 0x1144, 0x4444);
  const Outcome o = run(h(), CODE_11A94D_M1X1, s);
  EXPECT_EQ(byte(o, 0x608C), 0x33);
  EXPECT_EQ(byte(o, 0x6090), 0x44);
  EXPECT_EQ(byte(o, 0x70EA), 0x11);
  EXPECT_EQ(byte(o, 0x718A), 0x22);
  EXPECT_EQ(byte(o, 0x608D), 0x00) << "bytes only";
}

// ---- entry functions ----

// An entry at widths without a body, or a row without any, runs the
// routine in the interpreter.
TEST_F(Bank11, EntriesWithoutABodyRunInTheInterpreter) {
  struct Case {
    RecompBody entry;
    uint32_t pc;
    // $10 and $20 are the mixed widths, for which CODE_1183D6 has no body; $11A2CC has none at any
    // width.
    uint8_t p;
  } cases[] = {{CODE_1183D6, 0x1183D6, 0x10}, {CODE_1183D6, 0x1183D6, 0x20}, {CODE_11A2CC, 0x11A2CC, 0x00},
               {CODE_11A2CC, 0x11A2CC, 0x10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pc) + " p " + std::to_string(c.p));
    StartState s = near_call(c.p);
    s.x = 8;
    put16(s, 0x70AA, 0x0100);
    put16(s, 0x714A, 0x0100);
    put16(s, 0x70E6, 0x0070);
    put16(s, 0x7186, 0x0090);
    Options opt;
    // The routine is handed to the interpreter here, so memory and registers are compared but not
    // clocks.
    opt.clocks = false;
    EXPECT_TRUE(h().Compare(c.entry, c.pc, s, opt));
    const Outcome o = h().RunNative(c.entry, s);
    EXPECT_EQ(o.result, 0);
    if (c.pc == 0x11A2CC && c.p == 0x00) {
      // At the 16-bit widths the routine is meant for, the position at offset 8 moves by -12 and
      // -32. At $10 no such result is expected, just agreement between both paths.
      EXPECT_EQ(word(o, 0x70AA), 0x00F4);
      EXPECT_EQ(word(o, 0x714A), 0x00E0);
    }
  }
  // CODE_11B9FC has its body at 16-bit widths only, the rows marked none
  // built have none at all (entered at 8-bit widths their code, written
  // for 16 bits, is not the routine).
  for (const DispatchEntry& r : rows()) {
    const bool none = r.pc24 == 0x11A2CC || r.pc24 == 0x11A5A7 || r.pc24 == 0x11AA47 || r.pc24 == 0x11B570 ||
                      r.pc24 == 0x11FB88;
    for (int w = 0; w < 4; w++) {
      if (r.pc24 == 0x11B9FC) {
        // Width index 0 stands for 16-bit accumulator and index registers. Adding a body at
        // another width has to change this check as well.
        EXPECT_EQ(r.bodies[w] != nullptr, w == 0) << w;
      }
      if (none) {
        EXPECT_EQ(r.bodies[w], nullptr) << std::hex << r.pc24;
      }
    }
  }
  // The entries with bodies pick the body for the widths.
  StartState s = near_call(0x00);
  put16(s, 0x70E6, 0x0070);
  put16(s, 0x7186, 0x0090);
  put16(s, 0x6092, 0);
  // Default options, so this native entry is held to the full comparison, unlike the interpreted
  // ones above.
  EXPECT_TRUE(h().Compare(CODE_1183D6, 0x1183D6, s));
}

}  // namespace
