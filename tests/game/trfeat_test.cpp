// The translator's feature fixture (tests/game/trfeat): widths after a call,
// the two kinds of hand-over inside and outside an interrupt handler, a call
// of execute_ptr with the table after it, and an indirect jump with known
// targets, each body against the interpreter running the same image, whole
// and with clocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "game/trfeat00_gen.h"
#include "game/trfeat01_gen.h"
#include "runtime/bridge/interp_bridge.h"
#include "game/check/harness.h"
#include "tests/kit/temp_dir.h"
#include "tests/game/harness_suite.h"

namespace {

using b00test::Harness;
using b00test::Options;
using b00test::Outcome;
using b00test::StartState;

class TrFeat : public HarnessSuite<TrFeat> {
 protected:
  static void SetUpTestSuite() {
    size_t n0 = 0, n1 = 0;
    const DispatchEntry* r0 = trfeat00_rows(&n0);
    const DispatchEntry* r1 = trfeat01_rows(&n1);
    rows().assign(r0, r0 + n0);
    rows().insert(rows().end(), r1, r1 + n1);
    std::sort(rows().begin(), rows().end(),
              [](const DispatchEntry& a, const DispatchEntry& b) { return a.pc24 < b.pc24; });
    ASSERT_TRUE(h().Load("trfeat01_feat", rows().data(), rows().size()));
    h().SetBounds(1000, 200000);
  }
  static std::vector<DispatchEntry>& rows() {
    static std::vector<DispatchEntry> r;
    return r;
  }
  // A label's address, from the image's label file.
  static uint32_t label(const char* name) {
    std::ifstream f(std::string(HALVEX_TEST_ROM_DIR) + "/trfeat01_feat.lbl");
    std::string al, addr, lab;
    while (f >> al >> addr >> lab)
      if (lab == std::string(".") + name) return uint32_t(std::stoul(addr, nullptr, 16));
    ADD_FAILURE() << "no label " << name;
    return 0;
  }
  // The body's record: its entry, and the options its hand-overs and code give.
  static const BodyInfo& info(RecompBody body) {
    size_t n = 0;
    const BodyInfo* b = trfeat01_bodies(&n);
    for (size_t i = 0; i < n; i++)
      if (b[i].body == body) return b[i];
    ADD_FAILURE() << "no record";
    return b[0];
  }
  static Options options(const BodyInfo& b) {
    Options opt;
    b00test::take_handovers(opt, b.handovers, b.handover_count);
    const uint32_t bank = b.pc & 0xFF0000;
    for (uint16_t i = 0; i < b.code_count; i++)
      opt.code.push_back({bank | b.code[i].addr, bank | (b.code[i].addr + b.code[i].length)});
    return opt;
  }
  // Compares the body with the interpreter; returns the native outcome.
  static Outcome run(RecompBody body, const StartState& st) {
    const BodyInfo& b = info(body);
    EXPECT_TRUE(h().Compare(body, b.pc, st, options(b)));
    return h().RunNative(body, st);
  }
};

TEST_F(TrFeat, CodeAfterACallIsReadAtTheWidthsTheCalleeLeaves) {
  struct Case {
    const char* what;
    RecompBody body;
    uint8_t flag;      // $0F5F: tf_maybe leaves 16-bit index registers when set
    uint16_t at;       // the word the code after the call stores
    uint16_t value;
    bool handed_over;  // the interpreter ran the code after the call
  } cases[] = {
      {"interpreted callee declared to leave M0", tf_call_widen_M1X1, 0, 0x0F50, 0x1234, false},
      {"callee body that leaves M0", tf_call_body_M1X1, 0, 0x0F54, 0x5678, false},
      {"checked callee keeps the widths", tf_call_maybe_M1X1, 0, 0x0F52, 0x0005, false},
      {"checked callee leaves X0", tf_call_maybe_M1X1, 1, 0x0F52, 0xEA05, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartState st;
    st.db = 0x01;
    st.mem = {{0x000F5F, {c.flag}}};
    const Outcome o = run(c.body, st);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.cpu.s, st.s);
    EXPECT_EQ(o.wram[c.at] | (o.wram[c.at + 1u] << 8), c.value);
    EXPECT_EQ(o.handover.hit, c.handed_over);
    EXPECT_EQ(o.cpu.mf, 1);
    EXPECT_EQ(o.cpu.xf, 1);
  }
}

// A balanced hand-over runs the routine's rest until its frame returns; a
// tail hand-over inside an interrupt handler runs the handler's rest too,
// up to its RTI (the RTI frame sits above the call's return address).
TEST_F(TrFeat, EachHandOverKindInsideAndOutsideAnInterruptHandler) {
  struct Case {
    const char* what;
    RecompBody body;
    uint32_t caller;
    bool interrupt;
    uint8_t after;  // $0F42: the handler's code after the call
    uint16_t s;     // S at the end
  } cases[] = {
      {"balanced", tf_hand_bal_M1X1, 0, false, 0x00, 0x01F0},
      {"balanced in an interrupt", tf_hand_bal_M1X1, 0, true, 0x00, 0x01F0},
      {"tail", tf_hand_tail_M1X1, 0, false, 0x00, 0x01F0},
      {"tail in an interrupt", tf_hand_tail_M1X1, 0, true, 0x33, 0x01F4},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartState st;
    st.db = 0x01;
    st.a = 0x5A00;  // B survives the 8-bit loads of both parts
    st.interrupt = c.interrupt;
    // The handler's call of the routine and, above it, the RTI frame: P, then
    // the interrupted PC ($01:8000) and bank.
    st.caller = label(c.body == tf_hand_bal_M1X1 ? "tf_irq_bal" : "tf_irq_tail");
    st.mem = {{0x0001F1, {0x30, 0x00, 0x80, 0x01}}};
    const Outcome o = run(c.body, st);
    EXPECT_EQ(o.result, 0);
    EXPECT_TRUE(o.handover.hit);
    EXPECT_EQ(o.wram[0x0F40], 0x11) << "the native part";
    EXPECT_EQ(o.wram[0x0F41], 0x22) << "the interpreted rest";
    EXPECT_EQ(o.wram[0x0F42], c.after);
    EXPECT_EQ(o.cpu.s, c.s);
    EXPECT_EQ(o.cpu.a >> 8, 0x5A);
  }
}

// execute_ptr's code runs in the body and the jump is a choice among the
// table's three words; the fourth word, which the table annotation leaves
// out, is reached only through the interpreter making the call.
TEST_F(TrFeat, ExecutePtrCallChoosesAmongTheTablesTargets) {
  struct Case {
    uint8_t index;
    uint8_t mark;
    bool handed_over;
  } cases[] = {{0, 0xA0, false}, {1, 0xA1, false}, {2, 0xA2, false}, {3, 0xA3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    StartState st;
    st.db = 0x01;
    st.y = 0x5C;
    st.mem = {{0x000F60, {c.index}}};
    const Outcome o = run(tf_choose_M1X1, st);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.cpu.s, st.s) << "the target's return goes to the routine's caller";
    EXPECT_EQ(o.wram[0x0F61], c.mark);
    EXPECT_EQ(o.handover.hit, c.handed_over);
    EXPECT_EQ(o.cpu.y, 0x5C);
    EXPECT_EQ(o.wram[0x0003], 0x5C) << "execute_ptr's own stores";
  }
}

// JML [$0003]: the pointer read at run time is one of the known targets
// (inside the routine or another routine's entry), or the interpreter makes
// the jump: a pointer to a target nobody listed, or the jump reached at other
// widths than its targets' code is written for.
TEST_F(TrFeat, IndirectJumpTakesAKnownTargetOrHandsTheJumpOver) {
  struct Case {
    const char* what;
    RecompBody body;
    uint8_t index;
    uint8_t mark;
    bool handed_over;
  } cases[] = {
      {"target in the routine", tf_jump_M1X1, 0, 0xB0, false},
      {"another", tf_jump_M1X1, 2, 0xB2, false},
      {"another routine's entry", tf_jump_M1X1, 3, 0xA2, false},
      {"a target not listed", tf_jump_M1X1, 4, 0xB4, true},
      {"at other widths", tf_jump_M1X0, 1, 0xB1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartState st;
    st.db = 0x01;
    st.p = c.body == tf_jump_M1X0 ? 0x20 : 0x30;
    st.mem = {{0x000F70, {c.index, 0}}};
    const Outcome o = run(c.body, st);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.cpu.s, st.s);
    EXPECT_EQ(c.mark == 0xA2 ? o.wram[0x0F61] : o.wram[0x0F71], c.mark);
    EXPECT_EQ(o.handover.hit, c.handed_over);
  }
}

// A loop that latches and reads the beam counters, under a scripted latch:
// both runs read the same lines and go round the loop as often, so they are
// compared whole, clocks included.
TEST_F(TrFeat, BeamReadLoopUnderAScriptedLatch) {
  struct Case {
    std::vector<std::pair<uint16_t, uint16_t>> beam;  // (H in master clocks, V)
    unsigned rounds;
  } cases[] = {
      {{{400, 0x60}}, 1},
      {{{0, 0x10}, {1000, 0x30}, {4, 0x4F}, {1360, 0x50}}, 4},
      {{{8, 0x00}, {8, 0x01}, {8, 0xE0}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rounds);
    StartState st;
    st.db = 0x01;
    st.beam = c.beam;
    const Outcome o = run(tf_beam_M1X1, st);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.cpu.x, c.rounds);
    for (unsigned i = 0; i < c.rounds; i++) EXPECT_EQ(o.wram[0x0F90 + i], c.beam[i].second & 0xFF);
    EXPECT_EQ(o.wram[0x0F9F], (c.beam.back().first / 4) & 0xFF) << "H of the last latch, in dots";
  }
}

// A near call's execute_ptr target returns for it to its caller: the
// caller goes on in its own bank and returns to its own caller there,
// also where the interpreter made the call (the word the table annotation
// leaves out) and the return went past the callee's frame.
TEST_F(TrFeat, ATableTargetsReturnForItsCallerLeavesTheCallersBank) {
  for (uint8_t index : {0, 1, 2}) {
    SCOPED_TRACE(int(index));
    StartState st;
    st.db = 0x01;
    st.kind = 2;
    st.caller = 0x01F000;
    st.mem = {{0x000F60, {index}}};
    const Outcome o = run(tf_pick_outer_M1X1, st);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.handover.hit, index == 2);
    EXPECT_EQ(o.wram[0x0F61], 0xA0 + index);
    EXPECT_EQ(o.wram[0x0F62], 0xB1);
    EXPECT_EQ(o.cpu.s, st.s);
    EXPECT_EQ(o.cpu.pb, 0x01);
  }
}

// The counters latched through an indexed and an indirect address, with
// plain work after the latch in the same block: the body latches them at its
// own instruction's clock, as the interpreter does, at every beam position
// (a DRAM refresh pause and a line's end among them); also where the latch's
// address is slower or faster than the one its block was counted at, and
// after a word whose high byte lies in a faster region than its low byte.
TEST_F(TrFeat, LatchThroughAnAddressKnownOnlyAtRunTime) {
  const uint64_t offsets[] = {0, 40, 500, 520, 560, 1300, 1340, 5000, 123457};
  for (uint64_t at : offsets) {
    SCOPED_TRACE(at);
    StartState st;
    st.db = 0x01;
    st.clock_offset = at;
    for (RecompBody body : {tf_beam_indexed_M1X1, tf_beam_wide_M1X1, tf_beam_far_M1X1})
      EXPECT_EQ(run(body, st).result, 0);
  }
}

// The bits a status register or a joypad port leaves undriven are the
// bus's last byte, the operand's high byte or the direct page's offset, not
// the register's page: the body reads what the interpreter reads.
TEST_F(TrFeat, UndrivenBitsAreTheBusesLastByte) {
  StartState st;
  st.db = 0x01;
  const Outcome o = run(tf_undriven_M1X1, st);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.wram[0x0FA8] & 0x3E, 0x41 & 0x3E) << "HVBJOY";
  EXPECT_EQ(o.wram[0x0FA9] & 0xFC, 0x3F & 0xFC) << "JOYA";
  EXPECT_EQ(o.wram[0x0FAA] & 0x70, 0x10 & 0x70) << "RDNMI";
}

}  // namespace
