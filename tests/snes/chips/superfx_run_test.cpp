// superfx_sync runs the chip in stretches of steps against the owed clocks.
// These tests hold it against the plain path, superfx_step one instruction
// at a time under the same rules (run while GO is set and more than five
// clocks are owed, at most 2,000,000 iterations per call), on random GSU
// programs and random register, buffer and RAM contents, synced in random
// slices so that stretches end in the middle of programs, prefixes and
// pending buffer operations.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "tests/kit/buffer_saveload.h"
#include "tests/snes/chips/gsu_harness.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Rng = std::mt19937;

uint8_t rnd(Rng& g, unsigned n) { return uint8_t(g() % n); }

// Program fragments, hand-encoded. Register numbers stay below 14 unless the
// fragment is about R14 or R15.
void alu(Rng& g, Bytes& p) {
  static const uint8_t kPrefix[] = {0x01, 0x3D, 0x3E, 0x3F};  // none, ALT1, ALT2, ALT3
  static const uint8_t kOps[] = {0x50, 0x60, 0x70, 0x80, 0xC0, 0x03, 0x04, 0x95, 0x96, 0x97,
                                 0x9E, 0x9F, 0x4D, 0x4F, 0xD0, 0xE0};
  if (rnd(g, 2)) p.push_back(uint8_t(0x20 | rnd(g, 14)));  // WITH
  if (rnd(g, 2)) p.push_back(uint8_t(0xB0 | rnd(g, 14)));  // FROM
  if (rnd(g, 2)) p.push_back(uint8_t(0x10 | rnd(g, 14)));  // TO
  p.push_back(kPrefix[rnd(g, 4)]);
  uint8_t op = kOps[rnd(g, sizeof kOps)];
  if (op == 0x70) op = uint8_t(0x71 + rnd(g, 14));                // AND/BIC, not MERGE
  else if (op == 0xC0 || op == 0xD0 || op == 0xE0) op = uint8_t(op + 1 + rnd(g, 13));
  else if ((op & 0x0F) == 0) op = uint8_t(op | rnd(g, 14));
  p.push_back(op);
}

void immediates(Rng& g, Bytes& p) {
  if (rnd(g, 2)) {
    p.push_back(uint8_t(0xA0 | rnd(g, 14)));  // IBT
    p.push_back(uint8_t(g()));
  } else {
    p.push_back(uint8_t(0xF0 | rnd(g, 14)));  // IWT
    p.push_back(uint8_t(g()));
    p.push_back(uint8_t(g()));
  }
}

void plotting(Rng& g, Bytes& p) {
  switch (rnd(g, 7)) {
    case 0:  // x, y
      p.insert(p.end(), {0xA1, uint8_t(g()), 0xA2, uint8_t(g() % 200)});
      break;
    case 1:  // COLOR from R0, or CMODE
      p.insert(p.end(), {0xA0, uint8_t(g())});
      if (rnd(g, 4) == 0) p.push_back(0x3D);
      p.push_back(0x4E);
      break;
    case 2:  // RPIX into a register
      p.insert(p.end(), {uint8_t(0x10 | rnd(g, 14)), 0x3D, 0x4C});
      break;
    case 3:  // a short plotted run with LOOP
      p.insert(p.end(), {0xAC, uint8_t(1 + rnd(g, 20)), 0x93, 0x4C, 0x3C, 0x01});
      break;
    case 4:  // a span: MOVE R13,R15 points R13 at LOOP, PLOT in its delay slot,
             // now and then with CMODE and COLOR 0 (a colour that draws nothing),
             // or from the start of an 8-pixel line whose last pixel is plotted
             // first (the span fills the line: BIC #7, ADD #7, PLOT, SUB #8), or
             // whose right half is plotted first (the span fills it midway:
             // BIC #7, ADD #4, four PLOTs, SUB #8)
      if (rnd(g, 3) == 0) p.insert(p.end(), {0xA0, 0x00, 0x3D, 0x4E, 0x4E});
      else if (rnd(g, 2) == 0)
        p.insert(p.end(), {0x21, 0x3F, 0x77, 0x21, 0x3E, 0x57, 0x4C, 0x21, 0x3E, 0x68});
      else if (rnd(g, 2) == 0)
        p.insert(p.end(), {0x21, 0x3F, 0x77, 0x21, 0x3E, 0x54, 0x4C, 0x4C, 0x4C, 0x4C, 0x21, 0x3E, 0x68});
      p.insert(p.end(), {0xAC, uint8_t(1 + rnd(g, 40)), 0x2F, 0x1D, 0x3C, 0x4C});
      break;
    default: {  // plots in a row, with steps in x and y
      int n = 1 + rnd(g, 12);
      for (int i = 0; i < n; i++) {
        p.push_back(0x4C);
        if (rnd(g, 3) == 0) p.push_back(0xD2);  // INC R2
      }
    }
  }
}

void rom_buffer(Rng& g, Bytes& p) {
  static const uint8_t kPrefix[] = {0x01, 0x3D, 0x3E, 0x3F};
  switch (rnd(g, 4)) {
    case 0:  // IWT R14 and read
      p.insert(p.end(), {0xFE, uint8_t(g()), uint8_t(g())});
      break;
    case 1:  // INC R14, then GETB/GETBH/GETBL/GETBS
      p.insert(p.end(), {0xDE, uint8_t(0x10 | rnd(g, 14)), kPrefix[rnd(g, 4)], 0xEF});
      break;
    case 2:  // GETC
      p.insert(p.end(), {0xDF});
      break;
    default:  // ROMB from a small value
      p.insert(p.end(), {0xA0, uint8_t(rnd(g, 4)), 0x3F, 0xDF});
  }
}

void ram(Rng& g, Bytes& p) {
  uint8_t reg = rnd(g, 12);
  switch (rnd(g, 7)) {
    case 0:  // STW / STB (Rn), ALT1
      if (rnd(g, 2)) p.push_back(0x3D);
      p.push_back(uint8_t(0x30 | reg));
      break;
    case 1:  // LDW / LDB (Rn)
      if (rnd(g, 2)) p.push_back(0x3D);
      p.push_back(uint8_t(0x40 | reg));
      break;
    case 2:  // SM / LM
      p.insert(p.end(), {uint8_t(rnd(g, 2) ? 0x3E : 0x3D), uint8_t(0xF0 | reg), uint8_t(g()),
                         uint8_t(g())});
      break;
    case 3:  // SMS / LMS
      p.insert(p.end(), {uint8_t(rnd(g, 2) ? 0x3E : 0x3D), uint8_t(0xA0 | reg), uint8_t(g())});
      break;
    case 4:  // SBK
      p.push_back(0x90);
      break;
    case 5:  // RAMB
      p.insert(p.end(), {0xA0, uint8_t(rnd(g, 2)), 0x3E, 0xDF});
      break;
    default:  // back-to-back stores: the second waits for the first
      p.insert(p.end(), {uint8_t(0x30 | reg), 0x3D, uint8_t(0x30 | reg)});
  }
}

void branches(Rng& g, Bytes& p) {
  switch (rnd(g, 4)) {
    case 0:  // conditional or not, short hop either way, with a delay slot
      p.insert(p.end(), {uint8_t(0x05 + rnd(g, 11)), uint8_t(int8_t(int(rnd(g, 24)) - 12)), 0x01});
      break;
    case 1:  // LINK and JMP via R11 to just past the JMP
      p.insert(p.end(), {0x94, 0x9B, 0x01});
      break;
    case 2:  // CACHE
      p.push_back(0x02);
      break;
    default:  // computed jump through R15 as destination
      p.insert(p.end(), {0x1F, 0xD1, 0x01});
  }
}

void stop(Rng& g, Bytes& p) {
  p.push_back(0x00);
  p.push_back(rnd(g, 2) ? 0x01 : uint8_t(g()));
}

void random_bytes(Rng& g, Bytes& p) { p.push_back(uint8_t(g())); }

using Fragment = void (*)(Rng&, Bytes&);

struct Case {
  const char* name;
  std::vector<Fragment> fragments;
  bool in_cache;  // the program starts with CACHE and runs from the cache
};

Bytes make_program(Rng& g, const Case& c) {
  Bytes p;
  if (c.in_cache) p.push_back(0x02);
  while (p.size() < 400) c.fragments[g() % c.fragments.size()](g, p);
  // Whatever runs off the end finds a loop back to the start.
  p.insert(p.end(), {0xFF, uint8_t(c.in_cache ? 0x01 : 0x00), 0x80, 0x01});
  return p;
}

// Random state on a chip that is about to run from $00:8000.
void randomize(Rng& g, gsutest::Chip& chip) {
  SuperFx* s = chip.sfx;
  for (auto& b : chip.ram) b = uint8_t(g());
  for (size_t i = 0x1000; i < chip.rom.size(); i++) chip.rom[i] = uint8_t(g());
  for (int i = 0; i < 15; i++) s->r[i].value = uint16_t(g());
  s->r[14].written = rnd(g, 2);
  s->sfr = uint16_t(g() & (kSfrZ | kSfrCY | kSfrS | kSfrOV));
  s->rombr = rnd(g, 3);
  s->rambr = rnd(g, 2);
  s->scbr = rnd(g, 0x40);
  s->scmr = uint8_t(g() & 0x27);
  s->colr = uint8_t(g());
  s->por = uint8_t(g() & 0x1F);
  s->cfgr = uint8_t(g() & 0xA0);
  s->clsr = rnd(g, 2);
  s->ram_addr = uint16_t(g());
  if (rnd(g, 2)) {
    s->rom_buffer_delay = 1 + rnd(g, 6);
    s->sfr |= kSfrR;
  }
  if (rnd(g, 2)) {
    s->ram_buffer_delay = 1 + rnd(g, 6);
    s->ram_buffer_addr = uint16_t(g());
    s->ram_buffer_data = uint8_t(g());
  }
  for (auto& pc : s->pixel_cache) {
    pc.offset = rnd(g, 4) ? uint16_t(g() & 0x1FFF) : 0xFFFF;
    pc.bitpend = pc.offset == 0xFFFF ? 0 : uint8_t(g());
    for (auto& d : pc.data) d = uint8_t(g());
  }
}

// One superfx_sync call, done by the plain path. Returns false when the
// iteration limit was reached with clocks still owed (the call ends there).
bool plain_sync(SuperFx* s, uint64_t clock) {
  s->owed_clocks += int64_t(clock - s->last_clock);
  s->last_clock = clock;
  if (s->owed_clocks <= 5) return true;
  uint32_t it = 0;
  while ((s->sfr & kSfrGO) && s->owed_clocks > 5 && it < 2000000) {
    superfx_step(s);
    it++;
  }
  if (it == 2000000) return false;
  // Stopped or out of clocks: the idle part of the call is the same code.
  superfx_sync(s, clock);
  return true;
}

std::vector<uint8_t> state_block(SuperFx* s) {
  testkit::BufferSaveLoad b;
  superfx_saveload(s, b.info());
  return b.data;
}

void expect_same(gsutest::Chip& plain, gsutest::Chip& run, const std::string& where) {
  ASSERT_EQ(state_block(plain.sfx), state_block(run.sfx)) << where;
  ASSERT_EQ(plain.sfx->step_count, run.sfx->step_count) << where;
  ASSERT_TRUE(plain.ram == run.ram) << where;
}

TEST(GsuRun, StretchesOfStepsMatchThePlainPath) {
  const std::vector<Case> cases = {
      {"plotting", {plotting, immediates, alu}, false},
      {"plotting from the cache", {plotting, immediates, branches}, true},
      {"ROM buffer reads", {rom_buffer, immediates, alu}, false},
      {"RAM stores and loads", {ram, immediates, alu}, true},
      {"branches", {branches, alu, immediates}, false},
      {"ALT prefixes", {alu}, true},
      {"STOP", {stop, alu, ram, rom_buffer, plotting}, false},
      {"everything", {plotting, rom_buffer, ram, branches, alu, immediates, stop}, true},
      {"random bytes", {random_bytes}, false},
  };
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 12; seed++) {
      Rng g(seed * 7919u + uint32_t(c.name[0]));
      Bytes program = make_program(g, c);
      gsutest::Chip plain, run;
      for (gsutest::Chip* chip : {&plain, &run}) {
        Rng state(seed);
        randomize(state, *chip);
        chip->load(program);
        chip->start();
      }
      uint64_t clock = 0;
      for (int call = 0; call < 60; call++) {
        // Mostly short slices, some long ones, a few that restart a stopped chip.
        uint32_t r = g() % 10;
        clock += r < 6 ? 1 + g() % 40 : r < 9 ? 1 + g() % 3000 : 20000;
        if (call % 20 == 19 && !(plain.sfx->sfr & kSfrGO)) {
          plain.start();
          run.start();
        }
        ASSERT_TRUE(plain_sync(plain.sfx, clock));
        superfx_sync(run.sfx, clock);
        expect_same(plain, run,
                    std::string(c.name) + " seed " + std::to_string(seed) + " call " +
                        std::to_string(call));
      }
    }
  }
}

// Spans that fill plot cache lines and move them on (a line begun by four
// PLOTs, then a span from its start across three more lines, one row down
// each time), in slices of random length: a stretch ends wherever the owed
// clocks run out, often just short of a flush's clocks.
TEST(GsuRun, SpansThatMoveCacheLinesMatchThePlainPathAtAnyCut) {
  const Bytes program = {
      0x02,                    // CACHE
      0x21, 0x3F, 0x77,        // R1 &= ~7
      0x21, 0x3E, 0x54,        // R1 += 4
      0x4C, 0x4C, 0x4C, 0x4C,  // PLOT x4: the line's right half
      0x21, 0x3E, 0x68,        // R1 -= 8
      0xAC, 0x1C,              // IBT R12,#28
      0x2F, 0x1D,              // MOVE R13,R15
      0x3C, 0x4C,              // LOOP; PLOT
      0xD2,                    // INC R2
      0xFF, 0x01, 0x80,        // IWT R15,#$8001
      0x01,                    // NOP
  };
  for (uint8_t scmr : {0x00, 0x01, 0x03}) {
    for (uint8_t clsr : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "scmr " << int(scmr) << " clsr " << int(clsr));
      gsutest::Chip plain, run;
      for (gsutest::Chip* chip : {&plain, &run}) {
        chip->load(program);
        chip->sfx->scmr = scmr;
        chip->sfx->clsr = clsr;
        chip->sfx->colr = 0x5A;
        chip->sfx->por = 0x02;  // dithered in the 2- and 4-bit modes
        chip->sfx->r[1].value = 3;
        chip->start();
      }
      Rng g(scmr * 2u + clsr + 1u);
      uint64_t clock = 0;
      for (int call = 0; call < 3000; call++) {
        clock += 1 + g() % 150;
        ASSERT_TRUE(plain_sync(plain.sfx, clock));
        superfx_sync(run.sfx, clock);
        expect_same(plain, run, "call " + std::to_string(call));
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// A chip that never stops, owed more clocks than 2,000,000 iterations spend:
// the call ends at the iteration limit and the rest stays owed.
TEST(GsuRun, IterationLimitEndsTheCallWithClocksOwed) {
  for (uint8_t clsr : {0, 1}) {
    gsutest::Chip plain, run;
    for (gsutest::Chip* chip : {&plain, &run}) {
      chip->load({0x02, 0xD3, 0x05, 0xFD, 0x01});  // CACHE; loop: INC R3; BRA loop; NOP
      chip->sfx->clsr = clsr;
      chip->start();
    }
    const uint64_t clock = 9000000;
    EXPECT_FALSE(plain_sync(plain.sfx, clock));
    superfx_sync(run.sfx, clock);
    expect_same(plain, run, "clsr " + std::to_string(clsr));
    EXPECT_EQ(run.sfx->step_count, 2000000u);
    EXPECT_GT(run.sfx->owed_clocks, 5);
    // The next call goes on from there.
    plain_sync(plain.sfx, clock + 1);
    superfx_sync(run.sfx, clock + 1);
    expect_same(plain, run, "second call, clsr " + std::to_string(clsr));
  }
}

// An idle chip owed its clocks in one call frames later (the console brings
// an idle chip up only at the CPU's next access or a snapshot) ends as one
// brought up in short pieces: however long the gap, only the clocks short of
// a 6-clock iteration stay owed.
TEST(GsuRun, IdleChipEndsTheSameHoweverTheTimeIsCut) {
  gsutest::Chip once, pieces;
  for (const uint64_t gap : {uint64_t(5), uint64_t(1001), uint64_t(13000000), uint64_t(40) * 357368 + 7}) {
    SCOPED_TRACE(gap);
    const uint64_t from = once.sfx->last_clock;
    superfx_sync(once.sfx, from + gap);
    for (uint64_t t = from; t < from + gap;) {
      t = std::min(t + 1024, from + gap);
      superfx_sync(pieces.sfx, t);
    }
    EXPECT_EQ(once.sfx->last_clock, pieces.sfx->last_clock);
    EXPECT_EQ(once.sfx->owed_clocks, pieces.sfx->owed_clocks);
    EXPECT_LE(once.sfx->owed_clocks, 5);
  }
}

}  // namespace
