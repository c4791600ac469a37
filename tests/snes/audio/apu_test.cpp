// Audio unit: the time-stamped port queue, timers, the I/O page, the boot
// program's upload handshake and the snapshot blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "snes/audio/apu.h"
#include "snes/audio/audio_trace.h"
#include "snes/audio/dsp.h"
#include "snes/audio/spc.h"
#include "tests/kit/buffer_saveload.h"

namespace {

struct ApuFixture : ::testing::Test {
  Apu* apu = nullptr;
  void SetUp() override {
    apu = apu_init();
    ASSERT_NE(apu, nullptr);
    apu_reset(apu);
  }
  void TearDown() override { apu_free(apu); }
  void run(int n) {
    for (int k = 0; k < n; k++) apu_cycle(apu);
  }
  // Runs until pred holds; false after limit cycles.
  bool runUntil(const std::function<bool()>& pred, int limit = 200000) {
    for (int k = 0; k < limit; k++) {
      if (pred()) return true;
      apu_cycle(apu);
    }
    return pred();
  }
  void halt() { apu->spc->stopped = 1; }
};

// ---- port queue ----

TEST_F(ApuFixture, SameStampWritesApplyInOrderOnOneCycle) {
  halt();
  run(10);
  ASSERT_TRUE(apu_schedulePortWrite(apu, 0, 0x11, 5000));
  ASSERT_TRUE(apu_schedulePortWrite(apu, 4, 0x22, 5000));  // port is masked: 4 -> 0
  EXPECT_EQ(apu_portQueueDepth(apu), 2);
  apu_cycle(apu);
  EXPECT_EQ(apu_portQueueDepth(apu), 0);
  EXPECT_EQ(apu->inPorts[0], 0x22);
}

TEST_F(ApuFixture, StampSpacingIsKeptAndThePastReanchors) {
  halt();
  run(100);
  // First write anchors stamp 1000 at cycle 100; the next is 50 cycles on.
  ASSERT_TRUE(apu_schedulePortWrite(apu, 1, 0xA0, 1000));
  ASSERT_TRUE(apu_schedulePortWrite(apu, 1, 0xA1, 1050));
  EXPECT_EQ(apu->portQueue[1].dueCycle, 150u);
  run(50);  // cycles 100..149
  EXPECT_EQ(apu->inPorts[1], 0xA0);
  run(1);
  EXPECT_EQ(apu->inPorts[1], 0xA1);

  // A stamp that maps behind the present is due at once and re-anchors.
  run(400);  // now 551; stamp 1100 maps to 200
  ASSERT_TRUE(apu_schedulePortWrite(apu, 2, 0xB0, 1100));
  EXPECT_EQ(apu->portQueue[2].dueCycle, 551u);
  EXPECT_EQ(apu->anchorStamp, 1100u);
  EXPECT_EQ(apu->anchorCycle, 551u);
  ASSERT_TRUE(apu_schedulePortWrite(apu, 2, 0xB1, 1120));
  EXPECT_EQ(apu->portQueue[3].dueCycle, 571u);

  // A stamp going backwards re-anchors too, never before the previous write.
  ASSERT_TRUE(apu_schedulePortWrite(apu, 3, 0xC0, 10));
  EXPECT_EQ(apu->portQueue[4].dueCycle, 571u);
  EXPECT_EQ(apu->anchorStamp, 10u);
  EXPECT_EQ(apu->lastStamp, 10u);
}

TEST_F(ApuFixture, FullQueueRefusesUntilOneIsApplied) {
  halt();
  for (int k = 0; k < kApuPortQueueSize; k++) ASSERT_TRUE(apu_schedulePortWrite(apu, 0, uint8_t(k), 100 + uint64_t(k)));
  const uint32_t w = apu->queueWrite;
  EXPECT_FALSE(apu_schedulePortWrite(apu, 0, 0xEE, 5000));
  EXPECT_EQ(apu->queueWrite, w);
  EXPECT_EQ(apu->lastStamp, 100u + kApuPortQueueSize - 1);
  apu_cycle(apu);  // applies the first (due now)
  EXPECT_TRUE(apu_schedulePortWrite(apu, 0, 0xEE, 5000));
  EXPECT_EQ(apu_portQueueDepth(apu), kApuPortQueueSize);
}

TEST_F(ApuFixture, RunToGuestCycle) {
  halt();
  // Nothing was ever placed on the time line: true without running.
  EXPECT_TRUE(apu_runToGuestCycle(apu, 1000000, 10));
  EXPECT_EQ(apu->totalCycles, 0u);

  run(20);
  ASSERT_TRUE(apu_schedulePortWrite(apu, 0, 1, 500));  // anchor 500 -> 20
  ASSERT_TRUE(apu_schedulePortWrite(apu, 0, 2, 800));  // due 320
  // Earlier than the anchor: at once.
  EXPECT_TRUE(apu_runToGuestCycle(apu, 499, 10));
  EXPECT_EQ(apu->totalCycles, 20u);
  // The target is never before the last due write, so the queue drains.
  EXPECT_TRUE(apu_runToGuestCycle(apu, 600, 1000));
  EXPECT_EQ(apu->totalCycles, 321u);
  EXPECT_EQ(apu_portQueueDepth(apu), 0);
  EXPECT_EQ(apu->inPorts[0], 2);
  EXPECT_TRUE(apu_runToGuestCycle(apu, 1000, 1000));
  EXPECT_EQ(apu->totalCycles, 520u);
  // Step limit.
  EXPECT_FALSE(apu_runToGuestCycle(apu, 100000, 50));
  EXPECT_EQ(apu->totalCycles, 570u);

  ASSERT_TRUE(apu_schedulePortWrite(apu, 3, 9, 1055));  // due at cycle 575
  EXPECT_FALSE(apu_runUntilPortQueueEmpty(apu, 0));
  EXPECT_TRUE(apu_runUntilPortQueueEmpty(apu, 10));
  EXPECT_EQ(apu->inPorts[3], 9);

  apu_clearPortQueue(apu);
  EXPECT_EQ(apu->anchorValid, 0);
  EXPECT_EQ(apu->lastDueCycle, 0u);
  EXPECT_GT(apu->totalCycles, 0u);
}

TEST_F(ApuFixture, PortScheduleBlockRoundTrips) {
  halt();
  run(7);
  ASSERT_TRUE(apu_schedulePortWrite(apu, 2, 0x42, 700));
  ASSERT_TRUE(apu_schedulePortWrite(apu, 3, 0x43, 760));
  std::vector<uint8_t> block(kApuPortSchedBlockSize, 0xFF);
  apu_port_sched_save(apu, block.data());
  EXPECT_EQ(block[16 * 1 + 8], 3);
  EXPECT_EQ(block[16 * 1 + 9], 0x43);
  EXPECT_EQ(block[16433], 0);  // padding after the used part
  apu_port_sched_save(nullptr, block.data());
  apu_port_sched_restore(apu, nullptr);

  Apu* other = apu_init();
  apu_reset(other);
  other->spc->stopped = 1;
  apu_port_sched_restore(other, block.data());
  EXPECT_EQ(other->totalCycles, 7u);
  EXPECT_EQ(apu_portQueueDepth(other), 2);
  EXPECT_EQ(other->anchorStamp, 700u);
  EXPECT_TRUE(apu_runToGuestCycle(other, 760, 1000));
  EXPECT_EQ(other->totalCycles, 68u);  // the write due at 67 lands in cycle 67
  EXPECT_EQ(other->inPorts[3], 0x43);
  apu_free(other);
}

// ---- timers ----

TEST_F(ApuFixture, TimersTickAtTheirRates) {
  halt();
  apu_cpuWrite(apu, 0xFA, 2);  // timer 0: output step every 2 ticks of 128 cycles
  apu_cpuWrite(apu, 0xFC, 3);  // timer 2: every 3 ticks of 16 cycles
  apu_cpuWrite(apu, 0xF1, 0x05);
  // Ticks of timer 0 fall on calls 1, 129, 257, ...; output steps on even ticks.
  run(640);
  EXPECT_EQ(apu->timer[0].output, 2);
  run(1);
  EXPECT_EQ(apu->timer[0].output, 3);
  // Timer 2: ticks on calls 1, 17, 33, ...; 641 calls = 41 ticks -> 13 steps.
  EXPECT_EQ(apu->timer[2].output, 13);
  EXPECT_EQ(apu->timer[1].output, 0);  // disabled

  // Reading the output clears it.
  EXPECT_EQ(apu_cpuRead(apu, 0xFD), 3);
  EXPECT_EQ(apu_cpuRead(apu, 0xFD), 0);
  EXPECT_EQ(apu_cpuRead(apu, 0xFF), 13);
}

TEST_F(ApuFixture, TimerTargetZeroIs256AndOutputIsFourBits) {
  halt();
  apu_cpuWrite(apu, 0xFC, 0);
  apu_cpuWrite(apu, 0xF1, 0x04);
  run(16 * 256);  // 256 ticks
  EXPECT_EQ(apu->timer[2].output, 1);
  apu_cpuWrite(apu, 0xFC, 1);
  run(16 * 16);  // 16 more steps wrap the 4-bit output
  EXPECT_EQ(apu->timer[2].output, 1);
}

TEST_F(ApuFixture, ControlEnableClearsOnlyStoppedTimers) {
  halt();
  apu_cpuWrite(apu, 0xFA, 1);
  apu_cpuWrite(apu, 0xF1, 0x01);
  run(129);
  ASSERT_EQ(apu->timer[0].output, 2);
  apu_cpuWrite(apu, 0xF1, 0x01);  // already running: kept
  EXPECT_EQ(apu->timer[0].output, 2);
  apu_cpuWrite(apu, 0xF1, 0x00);
  EXPECT_EQ(apu->timer[0].output, 2);  // disabling keeps the output
  apu_cpuWrite(apu, 0xF1, 0x01);  // enabling a stopped timer clears it
  EXPECT_EQ(apu->timer[0].output, 0);
  EXPECT_EQ(apu->timer[0].counter, 0);
}

// ---- I/O page ----

TEST_F(ApuFixture, ControlRegisterAndIoPage) {
  for (int p = 0; p < 4; p++) {
    apu->inPorts[p] = uint8_t(0x10 + p);
    apu->outPorts[p] = uint8_t(0x20 + p);
  }
  apu_cpuWrite(apu, 0xF1, 0x10);  // clears CPU->SPC ports 0 and 1 only
  EXPECT_EQ(apu->inPorts[0], 0);
  EXPECT_EQ(apu->inPorts[1], 0);
  EXPECT_EQ(apu->inPorts[2], 0x12);
  EXPECT_EQ(apu->outPorts[0], 0x20);
  EXPECT_EQ(apu->romReadable, 0);
  apu_cpuWrite(apu, 0xF1, 0xA0);  // ports 2, 3 and the boot ROM back
  EXPECT_EQ(apu->inPorts[3], 0);
  EXPECT_EQ(apu->romReadable, 1);
  EXPECT_EQ(apu->ram[0xF1], 0xA0);

  // Boot ROM overlays reads only; writes reach RAM.
  apu_cpuWrite(apu, 0xFFC0, 0x99);
  EXPECT_EQ(apu->ram[0xFFC0], 0x99);
  EXPECT_EQ(apu_cpuRead(apu, 0xFFC0), bootRom[0]);
  EXPECT_EQ(apu_cpuRead(apu, 0xFFFE), 0xC0);
  EXPECT_EQ(apu_cpuRead(apu, 0xFFFF), 0xFF);
  apu_cpuWrite(apu, 0xF1, 0x00);
  EXPECT_EQ(apu_cpuRead(apu, 0xFFC0), 0x99);

  // S-DSP window: $F3 reaches register dspAdr; addresses >= $80 ignore
  // writes and mirror reads.
  apu_cpuWrite(apu, 0xF2, 0x0C);
  apu_cpuWrite(apu, 0xF3, 0x7F);
  EXPECT_EQ(apu->dsp->regs[0x0C], 0x7F);
  apu_cpuWrite(apu, 0xF2, 0x8C);
  apu_cpuWrite(apu, 0xF3, 0x11);
  EXPECT_EQ(apu->dsp->regs[0x0C], 0x7F);
  EXPECT_EQ(apu_cpuRead(apu, 0xF3), 0x7F);
  EXPECT_EQ(apu_cpuRead(apu, 0xF2), 0x8C);

  apu_cpuWrite(apu, 0xF8, 0x55);
  apu_cpuWrite(apu, 0xF5, 0x66);
  EXPECT_EQ(apu_cpuRead(apu, 0xF8), 0x55);
  EXPECT_EQ(apu->outPorts[1], 0x66);
  EXPECT_EQ(apu_cpuRead(apu, 0xF5), apu->inPorts[1]);  // reads see the CPU's side
  apu_cpuWrite(apu, 0xFB, 9);
  EXPECT_EQ(apu->timer[1].target, 9);
  for (uint16_t a : {0xF0, 0xF1, 0xFA, 0xFB, 0xFC}) EXPECT_EQ(apu_cpuRead(apu, a), 0) << a;
}

TEST_F(ApuFixture, FirstOpcodeOnEighthCycleAndDspEvery32) {
  EXPECT_EQ(apu->spc->pc, 0xFFC0);
  run(7);
  EXPECT_EQ(apu->spc->pc, 0xFFC0);
  EXPECT_EQ(dsp_available(apu->dsp), 1u);  // stepped on cycle 0
  run(1);
  EXPECT_EQ(apu->spc->pc, 0xFFC2);
  run(24);  // cycles 8..31
  EXPECT_EQ(dsp_available(apu->dsp), 1u);
  run(1);  // cycle 32
  EXPECT_EQ(dsp_available(apu->dsp), 2u);
}

// ---- boot program handshake, driven as the CPU does ----

struct Uploader {
  ApuFixture* f;
  // Writes a port and waits until the SPC700 echoes `echo` in port 0.
  bool kick(uint8_t value0, uint8_t echo) {
    apu_writePortNow(f->apu, 0, value0);
    return f->runUntil([&] { return f->apu->outPorts[0] == echo; });
  }
  bool block(uint16_t dst, const std::vector<uint8_t>& data, uint8_t announce) {
    apu_writePortNow(f->apu, 2, uint8_t(dst));
    apu_writePortNow(f->apu, 3, uint8_t(dst >> 8));
    apu_writePortNow(f->apu, 1, 1);
    if (!kick(announce, announce)) return false;
    for (size_t i = 0; i < data.size(); i++) {
      apu_writePortNow(f->apu, 1, data[i]);
      if (!kick(uint8_t(i), uint8_t(i))) return false;
    }
    return true;
  }
  bool start(uint16_t entry, uint8_t announce) {
    apu_writePortNow(f->apu, 2, uint8_t(entry));
    apu_writePortNow(f->apu, 3, uint8_t(entry >> 8));
    apu_writePortNow(f->apu, 1, 0);
    return kick(announce, announce);
  }
};

TEST_F(ApuFixture, BootProgramUploadsBlocksAndJumps) {
  apu->ram[0x0050] = 0x77;  // page 0 is cleared by the boot program
  ASSERT_TRUE(runUntil([&] { return apu->outPorts[0] == 0xAA && apu->outPorts[1] == 0xBB; }));
  EXPECT_EQ(apu->ram[0x0050], 0);
  EXPECT_EQ(apu->spc->sp, 0xEF);

  // Block 1: 300 bytes at $0400 (crosses a 256-byte page of the counter).
  std::vector<uint8_t> data(300);
  for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7 + 3);
  Uploader up{this};
  ASSERT_TRUE(up.block(0x0400, data, 0xCC));
  // Block 2: a program at $0300: MOV A,#$5A; MOV $F4,A; MOV $F5,$0400+299; STOP.
  std::vector<uint8_t> prog = {0xE8, 0x5A, 0xC4, 0xF4, 0xE5, 0x2B, 0x05, 0xC4, 0xF5, 0xFF};
  const uint8_t next = uint8_t((data.size() - 1 + 2) & 0xFF);
  ASSERT_TRUE(up.block(0x0300, prog, next == 0 ? 1 : next));
  const uint8_t last = uint8_t(prog.size() - 1 + 2);
  ASSERT_TRUE(up.start(0x0300, last));

  for (size_t i = 0; i < data.size(); i++) ASSERT_EQ(apu->ram[0x0400 + i], data[i]) << i;
  ASSERT_TRUE(runUntil([&] { return apu->spc->stopped != 0; }));
  EXPECT_EQ(apu->outPorts[0], 0x5A);
  EXPECT_EQ(apu->outPorts[1], data[299]);
}

TEST_F(ApuFixture, HighLevelTransferHelpers) {
  EXPECT_FALSE(apu_waitForTransferReady(apu, 0, 0, 10));
  ASSERT_TRUE(apu_waitForTransferReady(apu, 1, 0x33, 100000));
  EXPECT_EQ(apu->inPorts[1], 0x33);
  // Program placed directly in RAM; the helper makes the boot program jump.
  const uint8_t prog[] = {0x8F, 0x77, 0xF6, 0xFF};  // MOV $F6,#$77; STOP
  memcpy(&apu->ram[0x0600], prog, sizeof(prog));
  EXPECT_FALSE(apu_finishHleTransfer(apu, 0x0600, 2));
  ASSERT_TRUE(apu_finishHleTransfer(apu, 0x0600, 100000));
  for (int p = 0; p < 4; p++) EXPECT_EQ(apu->inPorts[p], 0) << p;
  ASSERT_TRUE(runUntil([&] { return apu->spc->stopped != 0; }));
  EXPECT_EQ(apu->outPorts[2], 0x77);
}

// ---- snapshot stream ----

TEST_F(ApuFixture, SaveLoadBlocksKeepTheQueueOutOfTheSnapshot) {
  run(1000);
  apu->ram[0x1234] = 0x56;
  apu->timer[1] = {3, 4, 5, 6, 1};
  apu->inPorts[2] = 0x9A;
  testkit::BufferSaveLoad buf;
  ASSERT_TRUE(apu_saveload(apu, buf.info()));
  ASSERT_EQ(buf.data.size(), kApuBlockBytes);

  Apu* other = apu_init();
  apu_reset(other);
  ASSERT_TRUE(apu_schedulePortWrite(other, 0, 1, 5));
  buf.rewind_for_load();
  ASSERT_TRUE(apu_saveload(other, buf.info()));
  EXPECT_FALSE(buf.error);
  EXPECT_EQ(other->inPorts[2], 0x9A);
  EXPECT_EQ(other->timer[1].divider, 3);
  EXPECT_EQ(other->ram[0x1234], 0x56);
  EXPECT_EQ(other->timer[1].output, 6);
  EXPECT_EQ(other->spc->pc, apu->spc->pc);
  EXPECT_EQ(other->cycles, apu->cycles);
  EXPECT_EQ(apu_portQueueDepth(other), 1);  // untouched
  EXPECT_EQ(other->totalCycles, 0u);
  apu_free(other);
}

// ---- whole instructions at a time ----

// The unit's whole state as the snapshot stream holds it, plus the clocks
// and queue position that stay outside it.
std::vector<uint8_t> apu_state(Apu* a) {
  testkit::BufferSaveLoad b;
  apu_saveload(a, b.info());
  const uint64_t extra[2] = {a->totalCycles, a->queueRead};
  const uint8_t* e = reinterpret_cast<const uint8_t*>(extra);
  b.data.insert(b.data.end(), e, e + sizeof extra);
  return b.data;
}

struct PortWrite {
  uint8_t port, value;
  uint64_t stamp;
};

struct RunCase {
  const char* name;
  std::function<void(Apu*)> setup;
  std::vector<PortWrite> writes;
  uint64_t cycles;
  // Done to both units between two runs, after `done` cycles in all, as a
  // caller changing the unit behind the SPC700's back would.
  std::function<void(Apu*, uint64_t done)> between = nullptr;
};

// SPC700 program at $0200 that waits for the byte at $0301 to turn non-zero
// (MOV A,!$0301 ; BEQ), then posts it at port 0 and counts in X from then
// on (INC X ; BRA), so X tells when the wait ended.
void ram_poll_program(Apu* a) {
  const uint8_t prog[] = {0xE5, 0x01, 0x03, 0xF0, 0xFB, 0xC4, 0xF4, 0x3D, 0x2F, 0xFD};
  for (size_t i = 0; i < sizeof prog; i++) a->ram[0x200 + i] = prog[i];
  a->spc->pc = 0x0200;
}

// The echo unit rewrites $0300-$0303 every sample: the left word starts
// small and grows through the feedback until its high byte ($0301) is set.
void echo_into_polled_byte(Apu* a, bool echo_writes) {
  ram_poll_program(a);
  a->ram[0x300] = 0x40;
  dsp_write(a->dsp, 0x6D, 0x03);  // ESA: $0300
  dsp_write(a->dsp, 0x7D, 0x00);  // EDL: one sample
  dsp_write(a->dsp, 0x0D, 0x7F);  // EFB
  dsp_write(a->dsp, 0x6F, 0x7F);  // FIR taps 6 and 7: the newest two samples
  dsp_write(a->dsp, 0x7F, 0x7F);
  dsp_write(a->dsp, 0x6C, echo_writes ? 0x00 : 0x20);
}

// The runs below go in chunks of 1, 7, 49, 3, 1000, 64 and 9 cycles: true
// from `from` on where the 1000-cycle chunk comes next.
bool before_long_run(uint64_t done, uint64_t from) { return done >= from && done % 1133 == 60; }

TEST(ApuRunCycles, MatchesCycleByCycleStepping) {
  const RunCase cases[] = {
      {"boot program idle", [](Apu*) {}, {}, 60000},
      {"boot program upload", [](Apu*) {},
       {{0, 0xCC, 40000}, {2, 0x00, 40000}, {3, 0x02, 40000}, {1, 0x01, 40000},
        {1, 0x5A, 40700}, {0, 0x00, 40700}, {1, 0x00, 41500}, {0, 0x05, 41500}},
       80000},
      {"port written while polled", [](Apu*) {}, {{0, 0xCC, 1000}, {0, 0x11, 1001}, {1, 0x22, 30007}}, 50000},
      {"RAM poll, echo writes on", [](Apu* a) { echo_into_polled_byte(a, true); }, {}, 60000},
      {"RAM poll, echo writes off", [](Apu* a) { echo_into_polled_byte(a, false); }, {}, 60000},
      {"timers running", [](Apu* a) {
         ram_poll_program(a);
         a->ram[0x301] = 0;
         apu_cpuWrite(a, 0xFA, 3);
         apu_cpuWrite(a, 0xFC, 0);
         apu_cpuWrite(a, 0xF1, 0x05);
       }, {}, 30011},
      {"timer output polled", [](Apu* a) {
         // loop: MOV A,$FD ; BEQ loop ; ADC A,$10 ; MOV $10,A ; BRA loop
         const uint8_t prog[] = {0xE4, 0xFD, 0xF0, 0xFC, 0x84, 0x10, 0xC4, 0x10, 0x2F, 0xF6};
         for (size_t i = 0; i < sizeof prog; i++) a->ram[0x200 + i] = prog[i];
         a->spc->pc = 0x0200;
         apu_cpuWrite(a, 0xFA, 0x05);
         apu_cpuWrite(a, 0xFC, 0x03);
         apu_cpuWrite(a, 0xF1, 0x01);
       }, {}, 60000,
       [](Apu* a, uint64_t done) {
         // Now and then the poll moves to timer 2, then to timer 1 (off).
         if (done > 20000 && done < 21000) a->ram[0x201] = 0xFF;
         if (done > 40000 && done < 41000) a->ram[0x201] = 0xFE;
       }},
      // The timer's step ends an idle stretch; the code after it comes back
      // to the poll, which stands for its passes again once the registers
      // and what it reads are as before.
      {"timer output polled, steps counted in RAM", [](Apu* a) {
         // loop: MOV A,$FD ; BEQ loop ; INC $00 ; BRA loop
         const uint8_t prog[] = {0xE4, 0xFD, 0xF0, 0xFC, 0xAB, 0x00, 0x2F, 0xF8};
         std::copy(std::begin(prog), std::end(prog), a->ram + 0x200);
         a->spc->pc = 0x0200;
         apu_cpuWrite(a, 0xFA, 0x05);
         apu_cpuWrite(a, 0xF1, 0x01);
       }, {}, 60000},
      {"timer poll that also reads a byte its step handling sets", [](Apu* a) {
         // loop: MOV A,$FD ; OR A,$10 ; BEQ loop ; INC $11 ; MOV A,$11 ;
         //       AND A,#3 ; MOV $10,A ; MOV A,#0 ; BRA loop
         // (back at the poll with the same registers each time, $10 set
         // on three steps in four)
         const uint8_t prog[] = {0xE4, 0xFD, 0x04, 0x10, 0xF0, 0xFA, 0xAB, 0x11, 0xE4,
                                 0x11, 0x28, 0x03, 0xC4, 0x10, 0xE8, 0x00, 0x2F, 0xEE};
         std::copy(std::begin(prog), std::end(prog), a->ram + 0x200);
         a->spc->pc = 0x0200;
         apu_cpuWrite(a, 0xFA, 0x05);
         apu_cpuWrite(a, 0xF1, 0x01);
       }, {}, 60000},
      {"RAM poll, echo writes elsewhere", [](Apu* a) {
         ram_poll_program(a);
         dsp_write(a->dsp, 0x6D, 0x04);  // ESA $0400, one frame: $0400-$0403
         dsp_write(a->dsp, 0x7D, 0x00);
         dsp_write(a->dsp, 0x0D, 0x7F);
         a->ram[0x400] = 0x40;
         dsp_write(a->dsp, 0x6C, 0x00);
       }, {}, 30000,
       [](Apu* a, uint64_t done) {
         if (before_long_run(done, 12000) && a->spc->pc == 0x0203) a->ram[0x301] = 0x42;
       }},
      {"timer target lowered under its counter", [](Apu* a) {
         ram_poll_program(a);
         apu_cpuWrite(a, 0xFA, 3);
         apu_cpuWrite(a, 0xFB, 0);
         apu_cpuWrite(a, 0xFC, 5);
         apu_cpuWrite(a, 0xF1, 0x07);
       }, {}, 90000,
       [](Apu* a, uint64_t) {
         // With the counter past the new target it wraps through 256 first.
         for (int t = 0; t < 3; t += 2)
           if (a->timer[t].target > 1 && a->timer[t].counter == a->timer[t].target - 1) a->timer[t].target = 1;
       }},
      // The program itself switches the timers over and sets their
      // targets between reads of their outputs, each pass followed by a
      // stretch with no timer access.
      {"timers switched and retargeted by the program", [](Apu* a) {
         // loop: MOV $F1,#$01 ; MOV $FA,#$03 ; MOV A,$FD ; ADC A,$10 ; MOV $10,A ;
         //       MOV $F1,#$04 ; MOV $FC,#$02 ; MOV A,$FF ; ADC A,$11 ; MOV $11,A ;
         // spin: INC X ; BNE spin ; BRA loop
         const uint8_t prog[] = {0x8F, 0x01, 0xF1, 0x8F, 0x03, 0xFA, 0xE4, 0xFD, 0x84, 0x10, 0xC4, 0x10,
                                 0x8F, 0x04, 0xF1, 0x8F, 0x02, 0xFC, 0xE4, 0xFF, 0x84, 0x11, 0xC4, 0x11,
                                 0x3D, 0xD0, 0xFD, 0x2F, 0xE3};
         std::copy(std::begin(prog), std::end(prog), a->ram + 0x200);
         a->spc->pc = 0x0200;
       }, {}, 60000},
      // Asleep, the SPC700 takes one cycle a turn while the timers step.
      {"asleep with the timers on", [](Apu* a) {
         // MOV $FA,#$03 ; MOV $FC,#$07 ; MOV $F1,#$05 ; SLEEP
         const uint8_t prog[] = {0x8F, 0x03, 0xFA, 0x8F, 0x07, 0xFC, 0x8F, 0x05, 0xF1, 0xEF};
         std::copy(std::begin(prog), std::end(prog), a->ram + 0x200);
         a->spc->pc = 0x0200;
       }, {}, 20000},
      {"registers change inside the pass", [](Apu* a) {
         // loop: MOV X,#0 ; MOV A,$F4 ; INC X ; CMP A,#$CC ; BNE loop
         // then MOV $F5,A ; BRA $
         const uint8_t prog[] = {0xCD, 0x00, 0xE4, 0xF4, 0x3D, 0x68, 0xCC, 0xD0, 0xF7, 0xC4, 0xF5, 0x2F, 0xFE};
         for (size_t i = 0; i < sizeof prog; i++) a->ram[0x200 + i] = prog[i];
         a->spc->pc = 0x0200;
       }, {{0, 0x11, 20000}, {0, 0xCC, 35000}}, 50000},
      {"branch to itself", [](Apu* a) {
         a->ram[0x200] = 0x2F;  // BRA $
         a->ram[0x201] = 0xFE;
         a->spc->pc = 0x0200;
       }, {}, 40000},
      // The changes below come while the pass that read the old value is
      // still under way (the branch back is next) and before a long run:
      // that pass must not be taken as a pattern for the ones after it.
      {"port set outside the queue", [](Apu*) {}, {}, 60000,
       [](Apu* a, uint64_t done) {
         if (before_long_run(done, 20000) && a->spc->pc == 0xFFD2) apu_writePortNow(a, 0, 0xCC);
       }},
      {"port byte changed without a port write", [](Apu*) {}, {}, 60000,
       [](Apu* a, uint64_t done) {
         // As the upload helper's clearing of the ports does: no write counted.
         if (before_long_run(done, 20000) && a->spc->pc == 0xFFD2) a->inPorts[0] = 0xCC;
       }},
      {"polled RAM byte set outside", [](Apu* a) { ram_poll_program(a); }, {}, 40000,
       [](Apu* a, uint64_t done) {
         if (before_long_run(done, 15000) && a->spc->pc == 0x0203) a->ram[0x301] = 0x42;
       }},
      {"echo writes switched on outside", [](Apu* a) { echo_into_polled_byte(a, false); }, {}, 60000,
       [](Apu* a, uint64_t done) {
         if (before_long_run(done, 9000) && a->spc->pc == 0x0203) dsp_write(a->dsp, 0x6C, 0x00);
       }},
  };
  const uint64_t chunks[] = {1, 7, 49, 3, 1000, 64, 9};
  // A third unit is only owed its cycles, and caught up every few chunks
  // through one of the ways in that run the unit or look at it.
  const std::function<void(Apu*)> settles[] = {
      [](Apu* a) { apu_settle(a); },
      [](Apu* a) { apu_run_cycles(a, 0); },
      [](Apu* a) { (void)apu_portQueueDepth(a); },
      [](Apu* a) { apu_runToGuestCycle(a, 0, 1000); },
      [](Apu* a) {
        uint8_t block[kApuPortSchedBlockSize];
        apu_port_sched_save(a, block);
      },
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    Apu* ref = apu_init();
    Apu* fast = apu_init();
    Apu* owed = apu_init();
    ASSERT_TRUE(ref && fast && owed);
    AudioTraceStats s0, s1, s2;
    for (Apu* a : {ref, fast, owed}) {
      apu_reset(a);
      c.setup(a);
      for (const PortWrite& w : c.writes) ASSERT_TRUE(apu_schedulePortWrite(a, w.port, w.value, w.stamp));
    }
    uint64_t refReads = 0, fastReads = 0;
    for (uint64_t done = 0, i = 0; done < c.cycles; i++) {
      const uint64_t n = std::min<uint64_t>(chunks[i % 7], c.cycles - done);
      audio_trace_get_stats(&s0);
      for (uint64_t k = 0; k < n; k++) apu_cycle(ref);
      audio_trace_get_stats(&s1);
      apu_run_cycles(fast, n);
      audio_trace_get_stats(&s2);
      refReads += s1.spc_port_reads - s0.spc_port_reads;
      fastReads += s2.spc_port_reads - s1.spc_port_reads;
      apu_owe_cycles(owed, n);
      done += n;
      // Whatever changes the unit from outside looks at it first.
      if (i % 3 == 2 || c.between) {
        settles[i % 5](owed);
        EXPECT_EQ(owed->owedCycles, 0u);
        ASSERT_TRUE(owed->spc->pc == ref->spc->pc && owed->spc->a == ref->spc->a && owed->spc->x == ref->spc->x &&
                    owed->cpuCyclesLeft == ref->cpuCyclesLeft && owed->totalCycles == ref->totalCycles &&
                    owed->queueRead == ref->queueRead && owed->dsp->outWrite == ref->dsp->outWrite)
            << "owed, after " << done << " cycles";
      }
      // Between runs the SPC700 stands where stepping has it, mid-way
      // through an instruction or not, and the timers with it.
      const Spc& r = *ref->spc;
      const Spc& f = *fast->spc;
      ASSERT_TRUE(r.a == f.a && r.x == f.x && r.y == f.y && r.sp == f.sp && r.pc == f.pc &&
                  spc_getPsw(&r) == spc_getPsw(&f) && ref->cpuCyclesLeft == fast->cpuCyclesLeft &&
                  ref->totalCycles == fast->totalCycles && memcmp(ref->timer, fast->timer, sizeof ref->timer) == 0)
          << "after " << done << " cycles";
      if (c.between) {
        c.between(ref, done);
        c.between(fast, done);
        c.between(owed, done);
      }
    }
    EXPECT_TRUE(apu_state(ref) == apu_state(fast));
    EXPECT_TRUE(apu_state(ref) == apu_state(owed));
    EXPECT_EQ(refReads, fastReads);
    apu_free(ref);
    apu_free(fast);
    apu_free(owed);
  }
}

// The RAM poll above only means something when the echo unit really sets
// the polled byte within the run, and leaves it alone with its writes off.
TEST(ApuRunCycles, EchoFixtureReachesThePolledByte) {
  for (bool on : {true, false}) {
    Apu* a = apu_init();
    ASSERT_NE(a, nullptr);
    apu_reset(a);
    echo_into_polled_byte(a, on);
    apu_run_cycles(a, 60000);
    EXPECT_EQ(a->outPorts[0] != 0, on);
    apu_free(a);
  }
}

// A frame-line caller's hand-overs (a catch-up of some cycles, then the
// sync to the CPU's stamp), port writes placed on the APU's time line and
// port reads (a sync, then the ports looked at), against a driver that
// polls timer 0, counts its steps in audio RAM and echoes port 0 at port 1
// while a voice plays, or one that also sets timer 0's next target from
// its count at each step (inside the cycles owed): with the cycles owed while nothing is queued, the ports at every read,
// the unit, its RAM, its clocks and the S-DSP's output come out as with
// every hand-over run at once. The stamps run ahead of the catch-ups at
// times and behind them at others, and now and then further than one sync
// may run.
TEST(ApuGuestSync, OwedHandOversMatchRunOnes) {
  // $0200: MOV A,$FD ; BEQ $0200 ; INC $00 ; MOV A,$F4 ; MOV $F5,A ; BRA $0200
  const std::vector<uint8_t> echo = {0xE4, 0xFD, 0xF0, 0xFC, 0xAB, 0x00, 0xE4, 0xF4, 0xC4, 0xF5, 0x2F, 0xF4};
  // $0200: MOV A,$FD ; BEQ $0200 ; INC $00 ; MOV A,$00 ; AND A,#$0F ;
  //        OR A,#$04 ; MOV $FA,A ; MOV A,$F4 ; MOV $F5,A ; BRA $0200
  const std::vector<uint8_t> retarget = {0xE4, 0xFD, 0xF0, 0xFC, 0xAB, 0x00, 0xE4, 0x00, 0x28, 0x0F,
                                         0x08, 0x04, 0xC4, 0xFA, 0xE4, 0xF4, 0xC4, 0xF5, 0x2F, 0xEC};
  const struct {
    const char* name;
    const std::vector<uint8_t>& prog;
  } drivers[] = {{"port 0 echoed", echo}, {"timer retargeted at each step", retarget}};
  for (const auto& d : drivers) {
    SCOPED_TRACE(d.name);
    auto setup = [&](Apu* a) {
      apu_reset(a);
      std::copy(d.prog.begin(), d.prog.end(), a->ram + 0x200);
      // One looping BRR block at $0310 (directory at $0300), voice 0 keyed on.
      const uint8_t brr[] = {0xC3, 0x77, 0x77, 0x77, 0x77, 0x99, 0x99, 0x99, 0x99};
      std::copy(std::begin(brr), std::end(brr), a->ram + 0x310);
      a->ram[0x300] = a->ram[0x302] = 0x10;
      a->ram[0x301] = a->ram[0x303] = 0x03;
      const uint8_t regs[][2] = {{0x6C, 0x20}, {0x5D, 0x03}, {0x0C, 0x7F}, {0x1C, 0x7F}, {0x00, 0x30},
                                 {0x01, 0x30}, {0x03, 0x08}, {0x04, 0x00}, {0x05, 0x00}, {0x07, 0x7F},
                                 {0x4C, 0x01}};
      for (const auto& r : regs) dsp_write(a->dsp, r[0], r[1]);
      apu_cpuWrite(a, 0xFA, 0x10);
      apu_cpuWrite(a, 0xF1, 0x01);
      a->spc->pc = 0x0200;
      a->cpuCyclesLeft = 0;
    };
    Apu* run = apu_init();
    Apu* owed = apu_init();
    ASSERT_TRUE(run && owed);
    setup(run);
    setup(owed);
    constexpr int kLimit = 3000;
    const uint64_t steps[] = {31, 17, 40, 5, 260, 33, 1500, 29, 3900, 64};
    const int64_t ahead[] = {0, 3, -2, 1, 40, -30, 0, -20};
    uint64_t stamp = 100, owedTimes = 0, refused = 0;
    for (int i = 0; i < 4000; i++) {
      stamp += steps[i % 10];
      const uint64_t n = uint64_t(std::max<int64_t>(0, int64_t(steps[i % 10]) + ahead[i % 8]));
      apu_run_cycles(run, n);
      const bool runOk = apu_runToGuestCycle(run, stamp, kLimit);
      apu_owe_cycles(owed, n);
      uint64_t cycles = 0;
      bool owedOk = apu_oweToGuestCycle(owed, stamp, kLimit, &cycles);
      if (owedOk) {
        owedTimes += owed->owedCycles != 0;
      } else {
        refused++;
        owedOk = apu_runToGuestCycle(owed, stamp, kLimit);
      }
      ASSERT_EQ(runOk, owedOk) << i;
      if (owed->owedCycles > 4096) apu_settle(owed);
      if (i % 7 == 3) {
        const uint8_t port = uint8_t(i % 3 == 0 ? 0 : 2), value = uint8_t(i * 13);
        ASSERT_TRUE(apu_schedulePortWrite(run, port, value, stamp + (i % 5) * 9));
        ASSERT_TRUE(apu_schedulePortWrite(owed, port, value, stamp + (i % 5) * 9));
      }
      if (i % 11 == 5) {
        apu_runToGuestCycle(run, stamp, kLimit);
        apu_runToGuestCycle(owed, stamp, kLimit);
        ASSERT_TRUE(std::equal(run->outPorts, run->outPorts + 4, owed->outPorts)) << i;
        ASSERT_EQ(run->totalCycles, owed->totalCycles) << i;
        const uint32_t made = dsp_available(run->dsp);
        ASSERT_EQ(made, dsp_available(owed->dsp)) << i;
        ASSERT_EQ(memcmp(run->dsp->outRing, owed->dsp->outRing, sizeof run->dsp->outRing), 0) << i;
        dsp_advance(run->dsp, made);
        dsp_advance(owed->dsp, made);
      }
    }
    EXPECT_GT(owedTimes, 1000u);  // the owed form was taken ...
    EXPECT_GT(refused, 0u);       // ... and refused where a write was queued or the sync too long
    EXPECT_GT(run->ram[0x00], 10);  // the timer stepped, the count went on
    EXPECT_TRUE(apu_state(run) == apu_state(owed));
    EXPECT_EQ(run->dsp->outWrite, owed->dsp->outWrite);
    EXPECT_EQ(memcmp(run->dsp->outRing, owed->dsp->outRing, sizeof run->dsp->outRing), 0);
    EXPECT_GT(run->dsp->outWrite, 50000u);
    EXPECT_TRUE(std::any_of(&run->dsp->outRing[0][0], &run->dsp->outRing[0][0] + 2 * kDspRingFrames,
                            [](int16_t v) { return v != 0; }));  // the voice is heard
    apu_free(run);
    apu_free(owed);
  }
}

}  // namespace
