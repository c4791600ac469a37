// The interpreter's record and stepping: reset, interrupt entry and RTI in
// both modes, WAI/STP, the BRK hook, word callbacks and their byte fallback,
// the save block, the totals, the pre-opcode hook slot and batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/env.h"
#include "cpu/interp816.h"
#include "cpu/interp816_internal.h"
#include "game/cpu_quirks.h"
#include "base/saveload.h"
#include "tests/kit/buffer_saveload.h"
#include "tests/cpu/interp816_bus_test.h"

using i816test::Access;
using i816test::Cpu816;

namespace {

void set_vectors(Cpu816& c) {
  // Native: COP E4, BRK E6, NMI EA, IRQ EE. Emulation: COP F4, NMI FA, RESET FC, IRQ/BRK FE.
  c.bus.put(0xFFE4, {0x00, 0x91});
  c.bus.put(0xFFE6, {0x00, 0x92});
  c.bus.put(0xFFEA, {0x00, 0x93});
  c.bus.put(0xFFEE, {0x00, 0x94});
  c.bus.put(0xFFF4, {0x00, 0xA1});
  c.bus.put(0xFFFA, {0x00, 0xA3});
  c.bus.put(0xFFFC, {0x34, 0x82});
  c.bus.put(0xFFFE, {0x00, 0xA4});
}

TEST(Interp816Record, InitClearsEverythingAndResetLoadsTheVector) {
  Cpu816 c;
  EXPECT_EQ(c->owner, &c.bus);
  EXPECT_EQ(c->read16, nullptr);
  EXPECT_EQ(c->write16, nullptr);
  EXPECT_EQ(c->pre_opcode, nullptr);
  EXPECT_EQ(c->brk_hook_enabled, 1);
  EXPECT_EQ(c->s, 0);
  set_vectors(c);
  c->a = c->x = c->y = 0x1234;
  c->dp = 0x55;
  c->pb = c->db = 7;
  c->d = c->c = 1;
  c->nmi_wanted = c->irq_wanted = c->waiting = c->stopped = 1;
  interp816_set_brk_hook_enabled(c.cpu, false);
  interp816_reset(c.cpu);
  EXPECT_EQ(c->s, 0x0100);
  EXPECT_EQ(c->pc, 0x8234);
  EXPECT_EQ(c->a | c->x | c->y | c->dp | c->pb | c->db, 0);
  EXPECT_EQ(interp816_getFlags(c.cpu), 0x34);
  EXPECT_EQ(c->e, 1);
  EXPECT_EQ(c->nmi_wanted | c->irq_wanted | c->waiting | c->stopped, 0);
  EXPECT_EQ(c->brk_hook_enabled, 0) << "reset keeps the BRK-hook switch";
  interp816_set_brk_hook_enabled(nullptr, true);  // ignored
}

TEST(Interp816Record, SetFlagsAppliesTheWidthRules) {
  Cpu816 c;
  c.native();
  c->a = 0xABCD;
  c->x = 0x1234;
  c->y = 0x5678;
  interp816_setFlags(c.cpu, 0x10);
  EXPECT_EQ(c->x, 0x34);
  EXPECT_EQ(c->y, 0x78);
  EXPECT_EQ(c->a, 0xABCD);
  EXPECT_EQ(c->mf, 0);
  c->e = 1;
  c->s = 0x1FF0;
  interp816_setFlags(c.cpu, 0x00);
  EXPECT_EQ(c->mf, 1);
  EXPECT_EQ(c->xf, 1);
  EXPECT_EQ(c->s, 0x01F0);
}

// Every P unpacks into its flag bytes and packs back; a flag byte past 1
// packs as the shifts of the bytes would.
TEST(Interp816Record, FlagsUnpackAndPackEveryP) {
  Cpu816 c;
  c.native();
  for (int p = 0; p < 256; p++) {
    interp816_setFlags(c.cpu, uint8_t(p));
    const int bits[8] = {c->c, c->z, c->i, c->d, c->xf, c->mf, c->v, c->n};
    for (int k = 0; k < 8; k++) ASSERT_EQ(bits[k], (p >> k) & 1) << "P " << p << " bit " << k;
    ASSERT_EQ(interp816_getFlags(c.cpu), p);
  }
  interp816_setFlags(c.cpu, 0x00);
  c->z = 2;  // not a flag value: lands on I, as (z << 1) does
  c->n = 1;
  EXPECT_EQ(interp816_getFlags(c.cpu), 0x84);
}

// REP and SEP leave the record as unpacking P & ~operand or P | operand
// does, width rules included, for every operand, in both modes, from flag
// bytes as P leaves them and from one that is not a flag value.
TEST(Interp816Record, RepAndSepActOnPAsItsUnpackingDoes) {
  Cpu816 c, want;
  for (int e = 0; e < 2; e++) {
    for (int p : {0x00, 0xFF, 0x30, 0xCF, 0x5A, 0xA5, -1}) {
      for (int op : {0xC2, 0xE2}) {
        for (int v = 0; v < 256; v++) {
          c.native();
          c->e = uint8_t(e);
          c->x = 0x1234;
          c->y = 0xABCD;
          c->s = 0x1FF0;
          if (p >= 0) {
            interp816_setFlags(c.cpu, uint8_t(p));
            c->x = 0x1234;  // (even where X = 1 would have cleared it)
          } else {
            interp816_setFlags(c.cpu, 0x00);
            c->z = 2;  // packs onto I
          }
          c.bus.put(0x8000, {uint8_t(op), uint8_t(v)});
          *want.cpu = *c.cpu;
          const uint8_t before = interp816_getFlags(want.cpu);
          interp816_setFlags(want.cpu, op == 0xC2 ? uint8_t(before & ~v) : uint8_t(before | v));
          want->pc = 0x8002;
          ASSERT_EQ(c.step(), 3);
          ASSERT_EQ(std::vector<int>({c->c, c->z, c->v, c->n, c->i, c->d, c->xf, c->mf, c->x, c->y, c->s, c->pc}),
                    std::vector<int>({want->c, want->z, want->v, want->n, want->i, want->d, want->xf, want->mf,
                                      want->x, want->y, want->s, want->pc}))
              << "E " << e << " P " << p << " op " << op << " operand " << v;
        }
      }
    }
  }
}

// Interrupt frames: native pushes PB, PC, P and uses the native vectors;
// emulation pushes PC and P (B clear for hardware interrupts) and uses the
// emulation vectors.
struct FrameCase {
  const char* name;
  bool emulation;
  int kind;  // 0 NMI request, 1 IRQ request, 2 BRK (hook off), 3 COP
  std::vector<uint8_t> pushed;  // in push order; P has M X D C set before the entry
  uint16_t new_pc;
  int cycles;
};

TEST(Interp816Interrupts, FramesAndVectorsInBothModes) {
  const FrameCase cases[] = {
      {"native NMI", false, 0, {0x05, 0x80, 0x00, 0x39}, 0x9300, 8},
      {"native IRQ", false, 1, {0x05, 0x80, 0x00, 0x39}, 0x9400, 8},
      {"native BRK", false, 2, {0x05, 0x80, 0x02, 0x39}, 0x9200, 7},
      {"native COP", false, 3, {0x05, 0x80, 0x02, 0x39}, 0x9100, 8},
      {"emulation NMI: B clear", true, 0, {0x80, 0x00, 0x29}, 0xA300, 7},
      {"emulation IRQ: B clear", true, 1, {0x80, 0x00, 0x29}, 0xA400, 7},
      {"emulation BRK: B set", true, 2, {0x80, 0x02, 0x39}, 0xA400, 7},
      {"emulation COP", true, 3, {0x80, 0x02, 0x39}, 0xA100, 7},
  };
  for (const FrameCase& t : cases) {
    SCOPED_TRACE(t.name);
    Cpu816 c;
    set_vectors(c);
    interp816_set_brk_hook_enabled(c.cpu, false);
    c->e = t.emulation;
    c->s = t.emulation ? 0x01F0 : 0x1FF0;
    c->pb = t.emulation ? 0 : 5;
    c->pc = 0x8000;
    uint32_t code = (uint32_t(c->pb) << 16) | 0x8000;
    c.bus.put(code, {uint8_t(t.kind == 2 ? 0x00 : 0xEA), 0xEA});
    if (t.kind == 3) c.bus.put(code, {0x02, 0xEA});
    // P = M X (8-bit) with C and D set: the entry clears D and sets I.
    interp816_setFlags(c.cpu, 0x30 | 0x08 | 0x01);
    c->mf = c->xf = 1;
    if (t.kind == 0) c->nmi_wanted = 1;
    if (t.kind == 1) c->irq_wanted = 1;
    c.bus.log.clear();
    int cycles = c.step();
    EXPECT_EQ(cycles, t.cycles);
    std::vector<uint8_t> pushed;
    uint16_t expect_addr = t.emulation ? 0x01F0 : 0x1FF0;
    for (const Access& a : c.bus.log)
      if (a.kind == 'w') {
        EXPECT_EQ(a.addr, expect_addr);
        expect_addr--;
        pushed.push_back(uint8_t(a.value));
      }
    EXPECT_EQ(pushed, t.pushed);
    EXPECT_EQ(c->pc, t.new_pc);
    EXPECT_EQ(c->pb, 0);
    EXPECT_EQ(c->i, 1);
    EXPECT_EQ(c->d, 0);
    EXPECT_EQ(c->s, uint16_t((t.emulation ? 0x01F0 : 0x1FF0) - t.pushed.size()));
  }
}

TEST(Interp816Interrupts, RtiPullsThreeBytesInEmulationAndFourInNative) {
  for (bool emu : {true, false}) {
    SCOPED_TRACE(emu ? "emulation" : "native");
    Cpu816 c;
    c->e = emu;
    c->s = emu ? 0x01FC : 0x1FFC;
    uint16_t base = emu ? 0x01FD : 0x1FFD;
    // P (N and C), PCL, PCH, PB.
    c.bus.put(base, {0x81, 0x34, 0x12, 0x7E});
    c->pb = 0x05;
    c->pc = 0x8000;
    c.bus.put(0x058000, {0x40});
    int cycles = c.step();
    EXPECT_EQ(c->pc, 0x1234);
    EXPECT_EQ(c->pb, emu ? 0x05 : 0x7E);
    EXPECT_EQ(c->s, emu ? 0x01FF : 0x2000);
    EXPECT_EQ(c->n, 1);
    EXPECT_EQ(c->c, 1);
    EXPECT_EQ(c->mf, emu ? 1 : 0) << "native RTI takes M from the frame";
    EXPECT_EQ(cycles, emu ? 6 : 7);
  }
}

TEST(Interp816Interrupts, FrameHelpersRoundTripForTheRuntime) {
  // The helpers the runtime's native interrupt delivery uses: what one pushes
  // the other pulls, with the stack wrapping in page 1 in emulation mode.
  i816test::ArrayBus bus;
  uint16_t s = interp816_push_interrupt_frame(&bus, i816test::ArrayBus::write8, 0x0101, true,
                                              INTERP816_INT_IRQ, 0x12, 0xBEEF, 0xFF);
  EXPECT_EQ(s, 0x01FE);
  EXPECT_EQ(bus.at(0x0101), 0xBE);
  EXPECT_EQ(bus.at(0x0100), 0xEF);
  EXPECT_EQ(bus.at(0x01FF), 0xEF) << "P with B clear";
  Interp816RtiFrame f = interp816_pull_rti_frame(&bus, i816test::ArrayBus::read8, s, true, 0x12);
  EXPECT_EQ(f.p, 0xEF);
  EXPECT_EQ(f.pc, 0xBEEF);
  EXPECT_EQ(f.pb, 0x12);
  EXPECT_EQ(f.s, 0x0101);
  s = interp816_push_interrupt_frame(&bus, i816test::ArrayBus::write8, 0x1000, false, INTERP816_INT_NMI,
                                     0x7F, 0x4321, 0x30);
  EXPECT_EQ(s, 0x0FFC);
  f = interp816_pull_rti_frame(&bus, i816test::ArrayBus::read8, s, false, 0);
  EXPECT_EQ(f.pb, 0x7F);
  EXPECT_EQ(f.pc, 0x4321);
  EXPECT_EQ(f.p, 0x30);
  EXPECT_EQ(f.s, 0x1000);
  EXPECT_EQ(interp816_vector_addr(INTERP816_INT_NMI, false), 0xFFEA);
  EXPECT_EQ(interp816_vector_addr(INTERP816_INT_IRQ, false), 0xFFEE);
  EXPECT_EQ(interp816_vector_addr(INTERP816_INT_NMI, true), 0xFFFA);
  EXPECT_EQ(interp816_vector_addr(INTERP816_INT_IRQ, true), 0xFFFE);
  EXPECT_EQ(interp816_vector_addr(INTERP816_INT_COP, true), 0xFFF4);
  EXPECT_EQ(interp816_vector_addr(INTERP816_INT_ABORT, false), 0xFFE8);
}

TEST(Interp816Stepping, WaitStopAndInterruptRequests) {
  Cpu816 c;
  set_vectors(c);
  c.native();
  c.bus.put(0x8000, {0xCB, 0xEA, 0xEA, 0xDB});  // WAI NOP NOP STP
  c->i = 1;
  EXPECT_EQ(c.step(), 3);
  EXPECT_EQ(c->waiting, 1);
  EXPECT_EQ(c.step(), 1) << "waiting without a request";
  EXPECT_EQ(c->pc, 0x8001);
  // A masked IRQ ends the wait, runs the next instruction and stays pending.
  c->irq_wanted = 1;
  EXPECT_EQ(c.step(), 2);
  EXPECT_EQ(c->waiting, 0);
  EXPECT_EQ(c->pc, 0x8002);
  EXPECT_EQ(c->irq_wanted, 1);
  // Unmasked, it is taken.
  c->i = 0;
  EXPECT_EQ(c.step(), 8);
  EXPECT_EQ(c->irq_wanted, 0);
  EXPECT_EQ(c->pc, 0x9400);
  // NMI wins over IRQ and ends a wait.
  c->pc = 0x8003;
  c->pb = 0;
  c->waiting = 1;
  c->irq_wanted = 1;
  c->i = 0;
  c->nmi_wanted = 1;
  EXPECT_EQ(c.step(), 8);
  EXPECT_EQ(c->pc, 0x9300);
  EXPECT_EQ(c->waiting, 0);
  EXPECT_EQ(c->irq_wanted, 1);
  // STP: one cycle per call, no interrupt, no totals.
  c->pc = 0x8003;
  c->irq_wanted = 0;
  c.step();
  EXPECT_EQ(c->stopped, 1);
  uint64_t insns = interp816_insns_total(), cycles = interp816_cycles_total();
  c->nmi_wanted = 1;
  EXPECT_EQ(c.step(), 1);
  EXPECT_EQ(c->pc, 0x8004);
  EXPECT_EQ(c->nmi_wanted, 1);
  EXPECT_EQ(interp816_insns_total(), insns);
  EXPECT_EQ(interp816_cycles_total(), cycles);
}

TEST(Interp816Stepping, BrkHookOnOnlyFetchesTheOpcode) {
  Cpu816 c;
  set_vectors(c);
  c.native();
  c.bus.put(0x8000, {0x00, 0x42});
  uint8_t p = interp816_getFlags(c.cpu);
  uint16_t s = c->s;
  c.bus.log.clear();
  EXPECT_EQ(c.step(), 7);
  EXPECT_EQ(c->pc, 0x8001);
  EXPECT_EQ(c->s, s);
  EXPECT_EQ(interp816_getFlags(c.cpu), p);
  ASSERT_EQ(c.bus.log.size(), 1u);
  EXPECT_EQ(c.bus.log[0], (Access{'r', 0x008000, 0, 0x00, 0}));
}

TEST(Interp816Stepping, TotalsAndCurrentPc) {
  Cpu816 c;
  c.native(0x12, 0x3456);
  c.bus.put(0x123456, {0xA9, 0x01});
  uint64_t insns = interp816_insns_total(), cycles = interp816_cycles_total();
  uint64_t runs = interp816_opcodes_run_total();
  c.step();
  EXPECT_EQ(g_interp816_cur_pc, 0x123456u);
  EXPECT_EQ(interp816_insns_total(), insns + 1);
  EXPECT_EQ(interp816_cycles_total(), cycles + 2);
  EXPECT_EQ(interp816_opcodes_run_total(), runs + 1);
}

// Word accesses: offered to the callbacks with both byte addresses; when they
// decline, or there are none, bytes follow in the CPU's order (high byte
// first for the write-back of a read-modify-write).
TEST(Interp816Bus, WordCallbacksAndTheirByteFallback) {
  for (int words : {2, 1, 0}) {
    const bool serve = words == 2;
    SCOPED_TRACE(serve ? "served" : words ? "declined" : "byte callbacks alone");
    Cpu816 c(words != 0);
    c.bus.serve_words = serve;
    c.native();
    c->dp = 0xFF00;
    interp816_setFlags(c.cpu, 0x10);  // 16-bit A
    c.bus.put(0x8000, {0xA5, 0xFF, 0x06, 0xFF});  // LDA $FF ; ASL $FF
    c.bus.put(0x00FFFF, {0x01});
    c.bus.put(0x000000, {0x80});
    c.step();
    EXPECT_EQ(c->a, 0x8001);
    c.bus.log.clear();
    c.step();
    std::vector<Access> data;
    for (const Access& a : c.bus.log)
      if (!(a.kind == 'r' && a.addr >= 0x8000 && a.addr < 0x8004)) data.push_back(a);
    if (serve) {
      ASSERT_EQ(data.size(), 2u);
      EXPECT_EQ(data[0], (Access{'R', 0x00FFFF, 0x000000, 0x8001, 0}));
      EXPECT_EQ(data[1], (Access{'W', 0x00FFFF, 0x000000, 0x0002, 1}));
    } else {
      ASSERT_EQ(data.size(), 4u);
      EXPECT_EQ(data[0], (Access{'r', 0x00FFFF, 0, 0x01, 0}));
      EXPECT_EQ(data[1], (Access{'r', 0x000000, 0, 0x80, 0}));
      EXPECT_EQ(data[2], (Access{'w', 0x000000, 0, 0x00, 0}));
      EXPECT_EQ(data[3], (Access{'w', 0x00FFFF, 0, 0x02, 0}));
    }
    EXPECT_EQ(c.bus.at(0xFFFF), 0x02);
    EXPECT_EQ(c.bus.at(0x0000), 0x00);
    EXPECT_EQ(c->c, 1);
  }
}

// Page tables and the owner's counters, handed to an interpreter.
struct PagedBus {
  std::vector<const uint8_t*> pages = std::vector<const uint8_t*>(4096, nullptr);
  std::vector<uint8_t*> wpages = std::vector<uint8_t*>(4096, nullptr);
  std::vector<uint8_t> speed = std::vector<uint8_t>(4096, 0);
  uint8_t gate = 0, open_bus = 0, first = 0;
  uint32_t cycles = 0, last = 0;
  uint64_t master = 0, epoch = 0;
  void attach(Interp816* c, bool writes) {
    c->read_pages = pages.data();
    c->page_speed = speed.data();
    c->open_bus = &open_bus;
    c->bus_cycles = &cycles;
    c->bus_master = &master;
    c->first_read = &first;
    c->last_bus_addr = &last;
    if (writes) {
      c->write_pages = wpages.data();
      c->write_gate = &gate;
      c->write_epoch = &epoch;
    }
  }
};

// A data word on counted pages whose low byte has no page: offered to the
// word callback, and when it declines, read byte by byte, the byte with a
// page from it (counted, on the bus) and the other through read8.
TEST(Interp816Bus, WordOffThePagesGoesToTheWordCallbackThenTheBytes) {
  struct Case {
    uint16_t at;  // LDA $at in bank $7E, page $7E2 paged
    bool serve;
    std::vector<Access> data;
    uint32_t cycles;
    uint8_t open_bus;
  };
  const Case cases[] = {
      {0x1FFE, true, {{'R', 0x7E1FFE, 0x7E1FFF, 0x3412, 0}}, 3, 0x1F},
      {0x1FFE, false, {{'r', 0x7E1FFE, 0, 0x12, 0}, {'r', 0x7E1FFF, 0, 0x34, 0}}, 3, 0x1F},
      {0x1FFF, true, {{'R', 0x7E1FFF, 0x7E2000, 0x5634, 0}}, 3, 0x1F},
      {0x1FFF, false, {{'r', 0x7E1FFF, 0, 0x34, 0}}, 4, 0x56},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "$" << std::hex << k.at << (k.serve ? " served" : " declined"));
    Cpu816 c(true);
    PagedBus pb;
    pb.pages[0x008] = &c.bus.at(0x8000);
    pb.speed[0x008] = 8;
    pb.pages[0x7E2] = &c.bus.at(0x7E2000);
    pb.speed[0x7E2] = 8;
    pb.attach(c.cpu, false);
    c.bus.serve_words = k.serve;
    c.bus.logging = true;
    c.native();
    c->db = 0x7E;
    interp816_setFlags(c.cpu, 0x10);  // 16-bit A
    c.bus.put(0x8000, {0xAD, uint8_t(k.at), uint8_t(k.at >> 8)});
    c.bus.put(0x7E1FFE, {0x12, 0x34, 0x56});
    c.step();
    EXPECT_EQ(c->a, k.at == 0x1FFE ? 0x3412 : 0x5634);
    EXPECT_EQ(c.bus.log, k.data);
    EXPECT_EQ(pb.cycles, k.cycles);
    EXPECT_EQ(pb.open_bus, k.open_bus);
  }
}

// Single steps on counted pages add their accesses to the owner's counters
// as they find them: an owner that does not zero them between steps gets
// the sum, and the first read is the opcode only of a step that starts
// with no bus cycle counted. Each access counts a cycle and its page's
// speed; bit 7 of the speed notes the address of the last one.
TEST(Interp816Bus, StepsAddToTheCountersTheOwnerLeavesRunning) {
  struct Case {
    uint32_t cycles;  // the owner's counters before the first step
    uint64_t master;
    uint16_t at;  // the code's place: in its page, or at the page's end
  };
  const Case cases[] = {{0, 0, 0x8000}, {0, 40, 0x8000}, {5, 40, 0x8000}, {0, 0, 0x8FFD}, {5, 40, 0x8FFD}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "counters " << k.cycles << "/" << k.master << " code at $" << std::hex << k.at);
    Cpu816 c;
    PagedBus pb;
    for (uint32_t p : {0x008u, 0x009u}) {
      pb.pages[p] = &c.bus.at(p << 12);
      pb.speed[p] = 0x88;
    }
    pb.pages[0x001] = pb.wpages[0x001] = &c.bus.at(0x1000);
    pb.speed[0x001] = 0x86;
    pb.attach(c.cpu, true);
    pb.cycles = k.cycles;
    pb.master = k.master;
    pb.first = 0xEE;
    c.native(0, k.at);
    // lda $1234 ; sta $1100 (8-bit A: four accesses each)
    c.bus.put(k.at, {0xAD, 0x34, 0x12, 0x8D, 0x00, 0x11});
    c.bus.put(0x1234, {0x5A});
    c.bus.logging = false;
    EXPECT_EQ(c.step(), 4);
    EXPECT_EQ(pb.cycles, k.cycles + 4);
    EXPECT_EQ(pb.master, k.master + 3 * 8 + 6);
    EXPECT_EQ(pb.last, 0x001234u);
    EXPECT_EQ(c.step(), 4);
    EXPECT_EQ(pb.cycles, k.cycles + 8);
    EXPECT_EQ(pb.master, k.master + 6 * 8 + 2 * 6);
    EXPECT_EQ(pb.last, 0x001100u);
    EXPECT_EQ(pb.first, k.cycles == 0 ? 0xAD : 0xEE);
    EXPECT_EQ(c.bus.at(0x1100), 0x5A);
    EXPECT_EQ(pb.open_bus, 0x5A);
  }
}

// Read pages handed over without the owner's counters are not taken:
// every read of the step goes through read8 (writes through the pages,
// which need no counters).
TEST(Interp816Bus, ReadPagesWithoutCountersLeaveTheReadsToTheCallbacks) {
  Cpu816 c(true);
  PagedBus pb;
  pb.pages[0x008] = &c.bus.at(0x8000);
  pb.pages[0x001] = pb.wpages[0x001] = &c.bus.at(0x1000);
  pb.attach(c.cpu, true);
  c->bus_cycles = nullptr;
  c.native();
  c.bus.put(0x8000, {0xAD, 0x34, 0x12, 0x8D, 0x00, 0x11});  // lda $1234 ; sta $1100
  c.bus.put(0x1234, {0x5A});
  c.bus.logging = true;
  c.step();
  c.step();
  const std::vector<Access> reads = {{'r', 0x8000, 0, 0xAD, 0}, {'r', 0x8001, 0, 0x34, 0}, {'r', 0x8002, 0, 0x12, 0},
                                     {'r', 0x1234, 0, 0x5A, 0}, {'r', 0x8003, 0, 0x8D, 0}, {'r', 0x8004, 0, 0x00, 0},
                                     {'r', 0x8005, 0, 0x11, 0}};
  EXPECT_EQ(c.bus.log, reads);
  EXPECT_EQ(c.bus.at(0x1100), 0x5A);
  EXPECT_EQ(pb.epoch, 1u);
}

// An owner whose read of an opcode runs an instruction of another record
// (as a coprocessor's catch-up may): once the step is over, the current PC
// is the opcode's own, on every bus kind whose opcode comes through read8,
// and both records moved on by their own instructions alone.
TEST(Interp816Stepping, CurrentPcIsTheOpcodesAfterAnotherRecordRanInItsFetch) {
  struct Nested {
    Cpu816 outer, inner;
    bool ran = false;
    static uint8_t read8(void* o, uint32_t a) {
      auto* n = static_cast<Nested*>(o);
      if (a == 0x128000 && !n->ran) {
        n->ran = true;
        n->inner.step();
      }
      return n->outer.bus.at(a);
    }
  };
  Nested n;
  n.outer->owner = &n;
  n.outer->read8 = Nested::read8;
  PagedBus pb;  // (no page holds the opcode)
  for (int kind : {0, 1}) {  // no read pages; counted pages
    SCOPED_TRACE(kind);
    n.ran = false;
    n.outer.native(0x12, 0x8000);
    n.inner.native(0x34, 0x9000);
    n.outer.bus.put(0x128000, {0xA9, 0x42});  // lda #$42
    n.inner.bus.put(0x349000, {0xA2, 0x07});  // ldx #$07
    if (kind) pb.attach(n.outer.cpu, false);
    EXPECT_EQ(n.outer.step(), 2);
    EXPECT_TRUE(n.ran);
    EXPECT_EQ(g_interp816_cur_pc, 0x128000u);
    EXPECT_EQ(n.outer->pc, 0x8002);
    EXPECT_EQ(n.outer->a & 0xFF, 0x42);
    EXPECT_EQ(n.inner->pc, 0x9002);
    EXPECT_EQ(n.inner->x & 0xFF, 0x07);
  }
}

TEST(Interp816Bus, InlinePagesServeReadsAndCountThemAsTheBusWould) {
  Cpu816 c(true);
  c.native();
  // LDA $7E1000 ; STA $0200 ; LDA $0100 ; REP #$20 ; LDA $7E1FFF
  c.bus.put(0x8000, {0xAF, 0x00, 0x10, 0x7E, 0x8D, 0x00, 0x02, 0xAD, 0x00, 0x01, 0xC2, 0x20,
                     0xAF, 0xFF, 0x1F, 0x7E});
  c.bus.put(0x7E1000, {0x5A});
  c.bus.put(0x0100, {0x33});
  c.bus.put(0x7E1FFF, {0x11, 0x22});
  PagedBus pb;
  pb.pages[0x008] = &c.bus.at(0x8000);
  pb.speed[0x008] = 0x80 | 6;  // notes the address
  pb.pages[0x7E1] = &c.bus.at(0x7E1000);
  pb.speed[0x7E1] = 8;
  pb.attach(c.cpu, false);
  uint8_t &open_bus = pb.open_bus, &first = pb.first;
  uint32_t &cycles = pb.cycles, &last = pb.last;
  uint64_t& master = pb.master;
  struct Step {
    uint32_t hits, master;
    uint8_t first, open_bus;
    uint32_t last;
    std::vector<Access> callbacks;
  };
  const Step steps[] = {
      {5, 4 * 6 + 8, 0xAF, 0x5A, 0x008003, {}},
      {3, 3 * 6, 0x8D, 0x02, 0x008006, {{'w', 0x000200, 0, 0x5A, 0}}},
      {3, 3 * 6, 0xAD, 0x01, 0x008009, {{'r', 0x000100, 0, 0x33, 0}}},
      {2, 2 * 6, 0xC2, 0x20, 0x00800B, {}},
      // The word's high byte has no page: the whole word goes to read16.
      {4, 4 * 6, 0xAF, 0x7E, 0x00800F, {{'R', 0x7E1FFF, 0x7E2000, 0x2211, 0}}},
  };
  for (const Step& st : steps) {
    cycles = 0;
    master = 0;
    c.bus.log.clear();
    c.step();
    EXPECT_EQ(cycles, st.hits);
    EXPECT_EQ(master, st.master);
    EXPECT_EQ(first, st.first);
    EXPECT_EQ(open_bus, st.open_bus);
    EXPECT_EQ(last, st.last);
    EXPECT_EQ(c.bus.log, st.callbacks);
  }
  EXPECT_EQ(c.bus.at(0x0200), 0x5A);
  EXPECT_EQ(c->a, 0x2211);
}

TEST(Interp816Bus, InlineWritePagesStoreInBusOrderAndStandAsideWhileGated) {
  Cpu816 c(true);
  c.native();
  interp816_setFlags(c.cpu, 0x00);  // 16-bit A and index
  // STA $10 ; INC $10 ; PHA ; STA $7E2FFF ; STA $0FFF ; STA $7E0010
  c.bus.put(0x8000, {0x85, 0x10, 0xE6, 0x10, 0x48, 0x8F, 0xFF, 0x2F, 0x7E, 0x8D, 0xFF, 0x0F,
                     0x8F, 0x10, 0x00, 0x7E});
  c->a = 0x12FF;
  PagedBus pb;
  // Write pages for bank 0's first page and bank $7E's first and third;
  // the S page and $7E:3000 stay with the callbacks, the code has no page.
  pb.wpages[0x000] = &c.bus.at(0x000000);
  pb.wpages[0x7E0] = &c.bus.at(0x7E0000);
  pb.wpages[0x7E2] = &c.bus.at(0x7E2000);
  pb.speed[0x000] = pb.speed[0x7E0] = pb.speed[0x7E2] = 8;
  pb.attach(c.cpu, true);
  uint8_t &gate = pb.gate, &open_bus = pb.open_bus;
  uint32_t& cycles = pb.cycles;
  uint64_t &master = pb.master, &epoch = pb.epoch;
  struct Step {
    uint32_t hits;
    uint64_t epoch;
    uint8_t open_bus;
    std::vector<Access> callbacks;
  };
  const Step steps[] = {
      {2, 2, 0x12, {{'r', 0x8000, 0, 0x85, 0}, {'r', 0x8001, 0, 0x10, 0}}},
      // The write-back of a read-modify-write: high byte first, so the low
      // byte is the one left on the bus.
      {2, 2, 0x00, {{'r', 0x8002, 0, 0xE6, 0}, {'r', 0x8003, 0, 0x10, 0}, {'R', 0x10, 0x11, 0x12FF, 0}}},
      {0, 0, 0x00, {{'r', 0x8004, 0, 0x48, 0}, {'w', 0x1FF0, 0, 0x12, 0}, {'w', 0x1FEF, 0, 0xFF, 0}}},
      // The word's high byte has no page: the whole word goes to write16.
      {0, 0, 0x00,
       {{'r', 0x8005, 0, 0x8F, 0}, {'r', 0x8006, 0, 0xFF, 0}, {'r', 0x8007, 0, 0x2F, 0},
        {'r', 0x8008, 0, 0x7E, 0}, {'W', 0x7E2FFF, 0x7E3000, 0x12FF, 0}}},
      {0, 0, 0x00,
       {{'r', 0x8009, 0, 0x8D, 0}, {'r', 0x800A, 0, 0xFF, 0}, {'r', 0x800B, 0, 0x0F, 0},
        {'W', 0x000FFF, 0x001000, 0x12FF, 0}}},
  };
  for (const Step& st : steps) {
    cycles = 0;
    epoch = 0;
    c.bus.log.clear();
    c.step();
    EXPECT_EQ(cycles, st.hits);
    EXPECT_EQ(master, uint64_t(st.hits) * 8);
    EXPECT_EQ(epoch, st.epoch);
    EXPECT_EQ(open_bus, st.open_bus);
    EXPECT_EQ(c.bus.log, st.callbacks);
    master = 0;
  }
  EXPECT_EQ(c.bus.word(0x10), 0x1300);
  // A closed gate sends even a paged word to the callbacks.
  gate = 1;
  cycles = 0;
  c.bus.log.clear();
  c.step();
  EXPECT_EQ(cycles, 0u);
  EXPECT_EQ(c.bus.log.back(), (Access{'W', 0x7E0010, 0x7E0011, 0x12FF, 0}));
}

// The steps on counted pages that look their stores up before the body
// (JSR's pushes, the stores of the direct page and the indexed absolute
// ones): into open write pages as the
// byte stores would go, and through the callbacks where the gate is
// closed, a page has no write page, or the bytes lie in two pages (the
// emulation mode's stack kept in page 1).
TEST(Interp816Bus, StoresLookedUpFirstGoWhereTheByteStoresWould) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    bool emulation;
    uint16_t s, d;
    bool gate;
    std::vector<uint32_t> write_pages;
    std::vector<Access> writes;  // the callbacks'
    uint64_t epoch;
    uint16_t at;  // the word stored there (low byte first), as the pushes leave it
    uint16_t s_after;
  };
  const std::vector<Access> none;
  const Case cases[] = {
      {"sta $10", {0x85, 0x10}, false, 0x1FF0, 0, false, {0x000}, none, 2, 0x0010, 0x1FF0},
      {"sta $10 gated", {0x85, 0x10}, false, 0x1FF0, 0, true, {0x000}, {{'W', 0x10, 0x11, 0x12FF, 0}}, 0, 0x0010,
       0x1FF0},
      {"sta $10 unpaged", {0x85, 0x10}, false, 0x1FF0, 0, false, {0x001}, {{'W', 0x10, 0x11, 0x12FF, 0}}, 0,
       0x0010, 0x1FF0},
      {"sta $10,x", {0x95, 0x10}, false, 0x1FF0, 0, false, {0x000}, none, 2, 0x0015, 0x1FF0},
      {"sta $ff across pages", {0x85, 0xFF}, false, 0x1FF0, 0x0F00, false, {0x000, 0x001}, none, 2, 0x0FFF,
       0x1FF0},
      {"sta $ff half paged", {0x85, 0xFF}, false, 0x1FF0, 0x0F00, false, {0x000},
       {{'W', 0x0FFF, 0x1000, 0x12FF, 0}}, 0, 0x0FFF, 0x1FF0},
      {"sta $0ffe,x", {0x9D, 0xFE, 0x0F}, false, 0x1FF0, 0, false, {0x001}, none, 2, 0x1003, 0x1FF0},
      {"sta $0ffa,x half paged", {0x9D, 0xFA, 0x0F}, false, 0x1FF0, 0, false, {0x000},
       {{'W', 0x0FFF, 0x1000, 0x12FF, 0}}, 0, 0x0FFF, 0x1FF0},
      {"jsr", {0x20, 0x10, 0x80}, false, 0x1FF0, 0, false, {0x001}, none, 2, 0x1FEF, 0x1FEE},
      {"jsr gated", {0x20, 0x10, 0x80}, false, 0x1FF0, 0, true, {0x001},
       {{'w', 0x1FF0, 0, 0x80, 0}, {'w', 0x1FEF, 0, 0x02, 0}}, 0, 0x1FEF, 0x1FEE},
      {"jsr across pages", {0x20, 0x10, 0x80}, false, 0x1000, 0, false, {0x000, 0x001}, none, 2, 0x0FFF, 0x0FFE},
      {"jsr half paged", {0x20, 0x10, 0x80}, false, 0x1000, 0, false, {0x000}, {{'w', 0x1000, 0, 0x80, 0}}, 1,
       0x0FFF, 0x0FFE},
      {"jsr, emulation, page 1's wrap", {0x20, 0x10, 0x80}, true, 0x0100, 0, false, {0x000}, none, 2, 0x01FF,
       0x01FE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Cpu816 c(true);
    PagedBus pb;
    pb.pages[0x008] = &c.bus.at(0x8000);
    for (uint32_t p : k.write_pages) {
      pb.wpages[p] = &c.bus.at(p << 12);
      pb.speed[p] = 8;
    }
    pb.speed[0x008] = 8;
    pb.attach(c.cpu, true);
    pb.gate = k.gate;
    c.native();
    interp816_setFlags(c.cpu, 0x00);  // 16-bit A and index
    c->e = k.emulation;
    if (k.emulation) interp816_setFlags(c.cpu, 0x30);
    c->s = k.s;
    c->dp = k.d;
    c->a = 0x12FF;
    c->x = 5;
    for (size_t i = 0; i < k.code.size(); i++) c.bus.at(0x8000 + uint32_t(i)) = k.code[i];
    c.bus.logging = true;
    c.step();
    std::vector<Access> writes;
    for (const Access& a : c.bus.log)
      if (a.kind == 'w' || a.kind == 'W') writes.push_back(a);
    EXPECT_EQ(writes, k.writes);
    EXPECT_EQ(pb.epoch, k.epoch);
    const uint16_t want = k.code[0] == 0x20 ? 0x8002 : 0x12FF;
    // (Emulation mode's stack wraps in page 1: the low byte at $01FF, the high one at $0100.)
    const uint16_t hi_at = k.emulation ? 0x0100 : uint16_t(k.at + 1);
    EXPECT_EQ(c.bus.at(k.at) | c.bus.at(hi_at) << 8, want);
    EXPECT_EQ(c->s, k.s_after);
    EXPECT_EQ(c->pc, k.code[0] == 0x20 ? 0x8010 : 0x8000 + k.code.size());
  }
}

// Write pages on a record without read pages (the bodies that go through
// the callbacks for every read): the same stores as above land in the
// pages, the bus byte and the epoch alike, the rest through the callbacks in
// bus order, and a closed gate sends everything there.
TEST(Interp816Bus, WritePagesWithoutReadPagesStoreAsWithThem) {
  Cpu816 c(true);
  c.native();
  interp816_setFlags(c.cpu, 0x00);  // 16-bit A and index
  // STA $10 ; INC $10 ; PHA ; STA $7E2FFF ; STA $0FFF ; PEA $5678 ; STA $7E0010
  c.bus.put(0x8000, {0x85, 0x10, 0xE6, 0x10, 0x48, 0x8F, 0xFF, 0x2F, 0x7E, 0x8D, 0xFF, 0x0F,
                     0xF4, 0x78, 0x56, 0x8F, 0x10, 0x00, 0x7E});
  c->a = 0x12FF;
  PagedBus pb;
  // Bank 0's first page, $7E's first and third, and the stack's page.
  pb.wpages[0x000] = &c.bus.at(0x000000);
  pb.wpages[0x001] = &c.bus.at(0x001000);
  pb.wpages[0x7E0] = &c.bus.at(0x7E0000);
  pb.wpages[0x7E2] = &c.bus.at(0x7E2000);
  c->write_pages = pb.wpages.data();
  c->write_gate = &pb.gate;
  c->write_epoch = &pb.epoch;
  c->open_bus = &pb.open_bus;
  struct Case {
    uint64_t epoch;
    uint8_t open_bus;
    std::vector<Access> writes;  // the callbacks' writes
    uint16_t s;
  };
  const Case cases[] = {
      {2, 0x12, {}, 0x1FF0},
      {2, 0x00, {}, 0x1FF0},  // (the write-back: high byte first)
      {2, 0xFF, {}, 0x1FEE},  // PHA: high byte at S, then the low one
      // The high byte has no page: the word goes to write16, the bus byte
      // stays the last page's.
      {0, 0xFF, {{'W', 0x7E2FFF, 0x7E3000, 0x12FF, 0}}, 0x1FEE},
      {2, 0x12, {}, 0x1FEE},  // $0FFF and $1000: both paged, in two pages
      {2, 0x78, {}, 0x1FEC},
  };
  for (const Case& k : cases) {
    pb.epoch = 0;
    c.bus.log.clear();
    c.step();
    std::vector<Access> writes;
    for (const Access& a : c.bus.log)
      if (a.kind == 'w' || a.kind == 'W') writes.push_back(a);
    EXPECT_EQ(pb.epoch, k.epoch);
    EXPECT_EQ(pb.open_bus, k.open_bus);
    EXPECT_EQ(writes, k.writes);
    EXPECT_EQ(c->s, k.s);
  }
  EXPECT_EQ(c.bus.word(0x10), 0x1300);
  EXPECT_EQ(c.bus.word(0x1FEF), 0x12FF);
  EXPECT_EQ(c.bus.word(0x1FED), 0x5678);
  EXPECT_EQ(c.bus.word(0x7E2FFF), 0x12FF);
  EXPECT_EQ(c.bus.word(0x0FFF), 0x12FF);
  pb.gate = 1;
  pb.epoch = 0;
  c.bus.log.clear();
  c.step();
  EXPECT_EQ(pb.epoch, 0u);
  EXPECT_EQ(c.bus.log.back(), (Access{'W', 0x7E0010, 0x7E0011, 0x12FF, 0}));
}

// An owner on the array bus that notes what each callback finds of the
// bus byte, PC and (counted) the counters; note() once more after a step.
struct BusWatch {
  i816test::ArrayBus* bus = nullptr;
  const Interp816* cpu = nullptr;
  const PagedBus* pb = nullptr;
  std::vector<uint64_t> seen;
  static BusWatch* of(void* o) { return static_cast<BusWatch*>(o); }
  void note() {
    if (!pb) return;
    const uint64_t counters = cpu->bus_cycles ? uint64_t(pb->cycles) << 40 | (pb->master & 0xFFFF) << 24 : 0;
    seen.push_back(counters | uint64_t(cpu->pc) << 8 | pb->open_bus);
  }
  static uint8_t read8(void* o, uint32_t a) {
    of(o)->note();
    return i816test::ArrayBus::read8(of(o)->bus, a);
  }
  static void write8(void* o, uint32_t a, uint8_t v) {
    of(o)->note();
    i816test::ArrayBus::write8(of(o)->bus, a, v);
  }
  static bool read16(void* o, uint32_t lo, uint32_t hi, uint16_t* out) {
    of(o)->note();
    return i816test::ArrayBus::read16(of(o)->bus, lo, hi, out);
  }
  static bool write16(void* o, uint32_t lo, uint32_t hi, uint16_t v, int reversed) {
    of(o)->note();
    return i816test::ArrayBus::write16(of(o)->bus, lo, hi, v, reversed);
  }
  void attach(Interp816* c) {
    c->owner = this;
    c->read8 = read8;
    c->write8 = write8;
    c->read16 = read16;
    c->write16 = write16;
  }
};

// Random code on every bus set-up the interpreter has bodies for: byte
// callbacks only, counted pages, counted pages stepped through the general path (a pre-opcode hook that
// declines every instruction), and counted pages stepped through the
// general path without a hook (a masked IRQ standing; I is set before
// every step in every set-up). Bank 0 and work RAM hold random bytes (WAI
// and STP made NOPs, the interrupt vectors into bank 0's code, BRK the real
// instruction), the pages cover the direct page, the stack, bank 0's upper
// half and the work RAM with a mix of speeds; jumps and long addresses
// reach memory without pages too. Every set-up ends with the same
// registers, memory and cycles; the paged ones with the same callbacks,
// bus byte and counters, and the same bus byte, PC and counters after
// every step and in every callback as the set-up whose hook
// makes every step take the general path.
TEST(Interp816Bus, EveryBusSetUpRunsRandomCodeAlike) {
  enum SetUp { kCallbacks, kCounted, kCountedGeneral, kCountedMasked, kSetUps };
  struct Rig {
    Cpu816 c{true};
    PagedBus pb;
    BusWatch watch;
    uint64_t cycles = 0;
  };
  std::vector<std::unique_ptr<Rig>> rigs;
  for (int k = 0; k < kSetUps; k++) rigs.push_back(std::make_unique<Rig>());
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    for (int k = 0; k < kSetUps; k++) {
      Rig& r = *rigs[k];
      std::fill(r.c.bus.mem.begin(), r.c.bus.mem.end(), 0);
      r.c.bus.log.clear();
      r.pb = PagedBus();
      r.cycles = 0;
      *r.c.cpu = Interp816{};
      r.watch = BusWatch();
      r.watch.bus = &r.c.bus;
      r.watch.attach(r.c.cpu);
      uint32_t x = seed * 2654435761u;
      auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return uint8_t(x >> 8);
      };
      auto fill = [&](uint32_t from, uint32_t to) {
        for (uint32_t a = from; a < to; a++) {
          uint8_t v = next();
          r.c.bus.at(a) = (v == 0xCB || v == 0xDB) ? 0xEA : v;
        }
      };
      fill(0x000000, 0x010000);
      fill(0x7E0000, 0x800000);
      for (uint32_t v = 0xFFE4; v < 0x10000; v += 2) r.c.bus.put(v, {uint8_t(next()), uint8_t(0x80 | next())});
      r.c.native();
      r.c.bus.logging = k != kCallbacks;
      if (k == kCallbacks) continue;
      for (uint32_t page : {0x000u, 0x001u}) {
        r.pb.pages[page] = r.pb.wpages[page] = &r.c.bus.at(page << 12);
        r.pb.speed[page] = 8;
      }
      for (uint32_t page = 0x008; page < 0x010; page++) {
        r.pb.pages[page] = &r.c.bus.at(page << 12);
        r.pb.speed[page] = page & 1 ? 0x80 | 6 : 8;
      }
      for (uint32_t page = 0x7E0; page < 0x800; page += page == 0x7E3 ? 2 : 1) {
        r.pb.pages[page] = r.pb.wpages[page] = &r.c.bus.at(page << 12);
        r.pb.speed[page] = 8;
      }
      r.pb.attach(r.c.cpu, true);
      r.watch.cpu = r.c.cpu;
      r.watch.pb = &r.pb;
      if (k == kCountedGeneral)
        r.c->pre_opcode = [](void*, Interp816*, uint32_t, uint8_t) { return false; };
      if (k == kCountedMasked) r.c->irq_wanted = 1;
    }
    for (int i = 0; i < 20000; i++)
      for (auto& r : rigs) {
        r->c->i = 1;
        r->cycles += uint64_t(r->c.step());
        r->watch.note();
      }
    EXPECT_EQ(rigs[kCountedMasked]->c->irq_wanted, 1) << "the IRQ stood throughout";
    const Rig& base = *rigs[kCallbacks];
    const Rig& counted = *rigs[kCounted];
    for (int k = kCounted; k < kSetUps; k++) {
      SCOPED_TRACE(testing::Message() << "set-up " << k);
      const Rig& r = *rigs[k];
      const Interp816 &a = *base.c.cpu, &b = *r.c.cpu;
      EXPECT_EQ(std::vector<int>({a.a, a.x, a.y, a.s, a.pc, a.dp, a.pb, a.db, a.e, a.waiting}),
                std::vector<int>({b.a, b.x, b.y, b.s, b.pc, b.dp, b.pb, b.db, b.e, b.waiting}));
      EXPECT_EQ(interp816_getFlags(base.c.cpu), interp816_getFlags(r.c.cpu));
      EXPECT_EQ(base.cycles, r.cycles);
      EXPECT_TRUE(base.c.bus.mem == r.c.bus.mem);
      EXPECT_TRUE(r.c.bus.log == counted.c.bus.log);
      EXPECT_EQ(r.pb.open_bus, counted.pb.open_bus);
      EXPECT_TRUE(r.watch.seen == rigs[kCountedGeneral]->watch.seen);
      EXPECT_EQ(r.pb.epoch, counted.pb.epoch);
      EXPECT_EQ(r.pb.cycles, counted.pb.cycles);
      EXPECT_EQ(r.pb.master, counted.pb.master);
      EXPECT_EQ(r.pb.last, counted.pb.last);
      EXPECT_EQ(r.pb.first, counted.pb.first);
    }
    // The pages served a good share of the accesses.
    EXPECT_GT(counted.pb.cycles, 20000u);
  }
}

// Code on a page whose data, stack and direct page lie behind the
// callbacks: every callback finds the bus byte, PC and the counters as it
// does when the general step runs the same code (a hook
// that declines every instruction), and so does the owner after each step.
TEST(Interp816Bus, CallbacksFindTheRecordAsTheGeneralStepLeavesIt) {
  // lda $20 ; sta $1234 ; pha ; pla ; jsr $8020 ; inc $0300 ; lda [$30] ;
  // rep #$30 ; pea $5678 ; pla ; lda $0302,x ; mvn $00,$00 ; sep #$30 ; nop
  // at $8020: plp ; php ; rts
  const std::initializer_list<uint8_t> code = {0xA5, 0x20, 0x8D, 0x34, 0x12, 0x48, 0x68, 0x20, 0x20, 0x80,
                                               0xEE, 0x00, 0x03, 0xA7, 0x30, 0xC2, 0x30, 0xF4, 0x78, 0x56,
                                               0x68, 0xBD, 0x02, 0x03, 0x54, 0x00, 0x00, 0xE2, 0x30, 0xEA};
  std::vector<uint64_t> general;
  for (bool hooked : {true, false}) {
    SCOPED_TRACE(testing::Message() << (hooked ? "general step" : "own step"));
    Cpu816 c(true);
    c.bus.put(0x8000, code);
    c.bus.put(0x8020, {0x28, 0x08, 0x60});
    c.bus.put(0x0020, {0x5A});
    c.bus.put(0x0030, {0x00, 0x04, 0x00});
    c.bus.put(0x0302, {0x02, 0x00});  // (three bytes moved)
    PagedBus pb;
    pb.pages[0x008] = &c.bus.at(0x8000);
    pb.speed[0x008] = 0x80 | 8;
    pb.attach(c.cpu, false);
    BusWatch watch;
    watch.bus = &c.bus;
    watch.cpu = c.cpu;
    watch.pb = &pb;
    watch.attach(c.cpu);
    if (hooked) c->pre_opcode = [](void*, Interp816*, uint32_t, uint8_t) { return false; };
    c.native();
    c->x = c->y = 0;
    c->a = 1;
    for (int steps = 0; c->pc != 0x801E; steps++) {
      ASSERT_LT(steps, 40);
      c.step();
      watch.note();
    }
    if (hooked)
      general = watch.seen;
    else
      EXPECT_TRUE(watch.seen == general);
  }
}

// Operand bytes laid across page ends and the bank's end, the next page
// paged or not: each byte comes from its own address (PC wrapping inside
// the bank), the last one left on the bus where a page served it and each
// such byte counted at its page's speed. Everything else in the bank reads $EE, which a byte taken from the
// wrong page would show.
TEST(Interp816Bus, OperandsAcrossPageEndsComeFromTheirOwnPages) {
  struct Case {
    uint16_t at;
    uint8_t op;  // JML long, JMP abs or BRA
    uint16_t pc_after;
    uint8_t k_after;
  };
  const Case cases[] = {
      {0x0FFC, 0x5C, 0x1234, 0x56}, {0x0FFD, 0x5C, 0x1234, 0x56}, {0x0FFE, 0x5C, 0x1234, 0x56},
      {0x0FFF, 0x5C, 0x1234, 0x56}, {0x1FFE, 0x5C, 0x1234, 0x56}, {0xFFFE, 0x5C, 0x1234, 0x56},
      {0x0FFE, 0x4C, 0x1234, 0x7E}, {0xFFFF, 0x4C, 0x1234, 0x7E}, {0x0FFF, 0x80, 0x1013, 0x7E},
      {0xFFFF, 0x80, 0x0013, 0x7E},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "opcode " << int(t.op) << " at " << t.at);
    Cpu816 c(true);
    for (uint32_t a = 0x7E0000; a < 0x7F0000; a++) c.bus.at(a) = 0xEE;
    const uint8_t operands[3] = {uint8_t(t.op == 0x80 ? 0x12 : 0x34), 0x12, 0x56};
    c.bus.at(0x7E0000 | t.at) = t.op;
    for (int i = 0; i < 3; i++) c.bus.at(0x7E0000 | uint16_t(t.at + 1 + i)) = operands[i];
    PagedBus pb;
    for (uint32_t page : {0x7E0u, 0x7E1u, 0x7EFu}) pb.pages[page] = &c.bus.at(page << 12);
    pb.speed[0x7E0] = 0x80 | 6;
    pb.speed[0x7E1] = 8;
    pb.speed[0x7EF] = 0x80 | 7;
    pb.attach(c.cpu, false);
    c.native(0x7E, t.at);
    c.step();
    EXPECT_EQ(c->pc, t.pc_after);
    EXPECT_EQ(c->pb, t.k_after);
    const int length = t.op == 0x5C ? 3 : t.op == 0x4C ? 2 : 1;
    // Each byte a page served, at that page's speed.
    uint32_t cycles = 0, last = 0;
    uint64_t master = 0;
    for (int i = 0; i <= length; i++) {
      const uint32_t a = 0x7E0000 | uint16_t(t.at + i);
      if (!pb.pages[a >> 12]) continue;
      cycles++;
      master += pb.speed[a >> 12] & 0x7F;
      if (pb.speed[a >> 12] & 0x80) last = a;
    }
    EXPECT_EQ(pb.cycles, cycles);
    EXPECT_EQ(pb.master, master);
    EXPECT_EQ(pb.last, last);
    // (A byte read through the callback leaves the owner's bus byte alone.)
    if (pb.pages[0x7E0 | (uint16_t(t.at + length) >> 12)]) {
      EXPECT_EQ(pb.open_bus, operands[length - 1]);
    }
  }
}

// Single steps on counted pages whose owner lets its counters run (no
// clearing between steps): each step adds its page hits to them, opcode
// and operand bytes at the page's speed, and *first_read keeps the first
// step's opcode.
TEST(Interp816Bus, SingleStepsAddTheirHitsToCountersLeftRunning) {
  Cpu816 c;
  // LDA #$12 ; INX ; LDA $8010 (8-bit A, data bank $7E)
  c.bus.put(0x7E8000, {0xA9, 0x12, 0xE8, 0xAD, 0x10, 0x80});
  c.bus.at(0x7E8010) = 0x77;
  PagedBus pb;
  pb.pages[0x7E8] = &c.bus.at(0x7E8000);
  pb.speed[0x7E8] = 0x80 | 8;
  pb.attach(c.cpu, false);
  c.native(0x7E, 0x8000);
  c->db = 0x7E;
  struct Step {
    uint32_t cycles, last;
    uint8_t open_bus;
  };
  for (const Step& st : {Step{2, 0x7E8001, 0x12}, Step{3, 0x7E8002, 0xE8}, Step{7, 0x7E8010, 0x77}}) {
    c.step();
    EXPECT_EQ(pb.cycles, st.cycles);
    EXPECT_EQ(pb.master, uint64_t(st.cycles) * 8);
    EXPECT_EQ(pb.last, st.last);
    EXPECT_EQ(pb.open_bus, st.open_bus);
    EXPECT_EQ(pb.first, 0xA9);
  }
  EXPECT_EQ(c->a & 0xFF, 0x77);
  EXPECT_TRUE(c.bus.log.empty());
}

// BRK as its page's last byte (hook off): the signature byte comes from
// the next page where it has one, counted at that page's speed, else
// through read8; the return address pushed is the one past it either way.
// With the hook on BRK reads no signature byte.
TEST(Interp816Bus, BrkAtAPageEndTakesItsSignatureWhereItLies) {
  struct Case {
    bool next_paged, hook;
    uint32_t cycles;
    uint64_t master;
    uint16_t pc_after;
  };
  for (const Case& k : {Case{true, false, 2, 8 + 6, 0x9200}, Case{false, false, 1, 8, 0x9200},
                        Case{true, true, 1, 8, 0x9000}}) {
    SCOPED_TRACE(testing::Message() << "next page " << (k.next_paged ? "paged" : "not paged") << ", hook "
                                    << (k.hook ? "on" : "off"));
    Cpu816 c;
    c.bus.put(0x008FFF, {0x00, 0x5A});
    c.bus.put(0x00FFE6, {0x00, 0x92});  // native BRK vector
    PagedBus pb;
    pb.pages[0x008] = &c.bus.at(0x8000);
    pb.speed[0x008] = 8;
    if (k.next_paged) {
      pb.pages[0x009] = &c.bus.at(0x9000);
      pb.speed[0x009] = 0x80 | 6;
    }
    pb.attach(c.cpu, false);
    c.native(0x00, 0x8FFF);
    c->brk_hook_enabled = k.hook;
    c.step();
    EXPECT_EQ(c->pc, k.pc_after);
    EXPECT_EQ(pb.cycles, k.cycles);
    EXPECT_EQ(pb.master, k.master);
    const bool read_through = std::find(c.bus.log.begin(), c.bus.log.end(), Access{'r', 0x9000, 0, 0x5A, 0}) !=
                              c.bus.log.end();
    EXPECT_EQ(read_through, !k.next_paged && !k.hook);
    if (!k.hook) {
      EXPECT_EQ(c.bus.word(0x1FEE), 0x9001) << "the return address, past the signature byte";
      if (k.next_paged) {
        EXPECT_EQ(pb.last, 0x009000u);
      }
    }
  }
}

// A 16-bit push whose two stack bytes have write pages: stored and counted
// as two byte writes (high byte first), also where the bytes straddle two
// pages or wrap inside page 1 in emulation mode.
TEST(Interp816Bus, PagedPushesCountAsTwoByteWrites) {
  struct Case {
    bool emulation;
    uint16_t s, s_after, hi_at, lo_at;
  };
  for (const Case& k : {Case{false, 0x1FF0, 0x1FEE, 0x1FF0, 0x1FEF}, Case{false, 0x1000, 0x0FFE, 0x1000, 0x0FFF},
                        Case{true, 0x0100, 0x01FE, 0x0100, 0x01FF}}) {
    SCOPED_TRACE(testing::Message() << "S " << std::hex << k.s);
    Cpu816 c;
    c.native();
    c->s = k.s;
    c->a = 0x12AB;
    c->x = 0x34CD;
    // PHX, 16-bit in native mode; in emulation mode, where PHX would be
    // 8-bit, JSR $34CE (pushing $8002).
    if (k.emulation) {
      c->e = 1;
      c.bus.put(0x8000, {0x20, 0xCE, 0x34});
    } else {
      interp816_setFlags(c.cpu, 0x00);
      c.bus.put(0x8000, {0xDA});
    }
    PagedBus pb;
    for (uint32_t page : {0x000u, 0x001u}) {
      pb.wpages[page] = &c.bus.at(page << 12);
      pb.speed[page] = 0x80 | 8;
    }
    pb.attach(c.cpu, true);
    c.bus.log.clear();
    c.step();
    const uint8_t hi = k.emulation ? 0x80 : 0x34, lo = k.emulation ? 0x02 : 0xCD;
    EXPECT_EQ(c->s, k.s_after);
    EXPECT_EQ(c.bus.at(k.hi_at), hi);
    EXPECT_EQ(c.bus.at(k.lo_at), lo);
    const uint32_t fetches = k.emulation ? 3 : 1;  // from the callbacks: not counted
    EXPECT_EQ(c.bus.log.size(), fetches);
    EXPECT_EQ(pb.cycles, 2u);
    EXPECT_EQ(pb.master, 16u);
    EXPECT_EQ(pb.epoch, 2u);
    EXPECT_EQ(pb.open_bus, lo);
    EXPECT_EQ(pb.last, k.lo_at);
  }
}

// The owner's counters as a callback found them.
struct CountsSeen {
  uint32_t cycles, last;
  uint64_t master;
  uint8_t open_bus;
  bool operator==(const CountsSeen&) const = default;
};
const PagedBus* s_counted_bus;
std::vector<CountsSeen> s_counts_seen;
uint8_t counts_read8(void* o, uint32_t a) {
  const PagedBus& pb = *s_counted_bus;
  s_counts_seen.push_back({pb.cycles, pb.last, pb.master, pb.open_bus});
  return i816test::ArrayBus::read8(o, a);
}
void counts_write8(void* o, uint32_t a, uint8_t v) {
  const PagedBus& pb = *s_counted_bus;
  s_counts_seen.push_back({pb.cycles, pb.last, pb.master, pb.open_bus});
  i816test::ArrayBus::write8(o, a, v);
}

// Absolute and direct-page operands and JSR's target read from the
// opcode's page and the data access after them count as the single
// accesses do, whatever serves the data: a page (both counted at their own
// speeds, the last bus address the data's where its page notes addresses,
// else the operand's; the data's last byte on the bus) or the byte
// callbacks (which find the opcode and the operand already counted and the
// operand's last byte on the bus).
TEST(Interp816Bus, OperandAndDataCountAsTheirSingleAccesses) {
  struct Program {
    std::vector<uint8_t> code;
    bool wide;        // 16-bit accumulator
    uint32_t data;    // the data's first byte
    uint8_t stored;   // written by the program (the data's last byte), else 0
    uint32_t last_at;  // the data's last access
    uint8_t on_bus;   // the data's last byte
    uint32_t accesses = 0;  // the data's accesses, when not its width
  };
  // D = $1200, DB = $7E, X = 4, A = $5AC3, S = $1FF0; the data at $7E:1234
  // and $00:1234 (the direct page's) holds $11 $22.
  const Program programs[] = {
      {{0xAD, 0x34, 0x12}, false, 0x7E1234, 0, 0x7E1234, 0x11},     // LDA $1234
      {{0xBD, 0x30, 0x12}, true, 0x7E1234, 0, 0x7E1235, 0x22},      // LDA $1230,X
      {{0x8D, 0x34, 0x12}, true, 0x7E1234, 0x5A, 0x7E1235, 0x5A},   // STA $1234
      {{0x85, 0x34}, false, 0x001234, 0xC3, 0x001234, 0xC3},        // STA $34
      {{0xB5, 0x30}, true, 0x001234, 0, 0x001235, 0x22},            // LDA $30,X
      {{0x20, 0x34, 0x12}, true, 0x001FEF, 0x80, 0x001FEF, 0x02},   // JSR $1234: $80 $02 pushed
      {{0xFE, 0x30, 0x12}, true, 0x7E1234, 0x22, 0x7E1234, 0x12, 4},  // INC $1230,X: $2212
      {{0xAF, 0x34, 0x12, 0x7E}, true, 0x7E1234, 0, 0x7E1235, 0x22},  // LDA $7E1234
      {{0x8F, 0x34, 0x12, 0x00}, false, 0x001234, 0xC3, 0x001234, 0xC3},  // STA $001234
      {{0x22, 0x34, 0x12, 0x00}, false, 0x001FEE, 0, 0x001FEE, 0x03, 3},  // JSL $001234: $00 $80 $03
      {{0xF4, 0x34, 0x12}, true, 0x001FEF, 0x12, 0x001FEF, 0x34},         // PEA $1234
  };
  for (const Program& prog : programs) {
    for (uint8_t op_speed : {uint8_t(6), uint8_t(0x80 | 6)}) {
      for (int data_page = 0; data_page < 3; data_page++) {  // none, plain, noting
        SCOPED_TRACE(testing::Message() << "opcode " << int(prog.code[0]) << " operand speed " << int(op_speed)
                                        << " data page " << data_page);
        // The same instruction on the byte callbacks alone, for its cycles
        // and what it leaves in the registers.
        Cpu816 c, plain;
        for (Cpu816* r : {&c, &plain}) {
          r->native();
          (*r)->dp = 0x1200;
          (*r)->db = 0x7E;
          (*r)->x = 4;
          (*r)->a = 0x5AC3;
          if (prog.wide) (*r)->mf = 0;
          for (size_t i = 0; i < prog.code.size(); i++) r->bus.at(0x8000 + uint32_t(i)) = prog.code[i];
          r->bus.put(prog.data, {0x11, 0x22});
        }
        const int plain_cycles = plain.step();
        c->read8 = counts_read8;
        c->write8 = counts_write8;
        PagedBus pb;
        pb.pages[0x008] = &c.bus.at(0x8000);
        pb.speed[0x008] = op_speed;
        const uint32_t page = prog.data >> 12;
        if (data_page) {
          pb.pages[page] = pb.wpages[page] = &c.bus.at(page << 12);
          pb.speed[page] = data_page == 2 ? 0x80 | 8 : 8;
        }
        pb.attach(c.cpu, true);
        pb.last = 0xDEAD;
        s_counted_bus = &pb;
        s_counts_seen.clear();
        EXPECT_EQ(c.step(), plain_cycles);
        EXPECT_EQ(std::vector<int>({c->a, c->pc, c->s, interp816_getFlags(c.cpu)}),
                  std::vector<int>({plain->a, plain->pc, plain->s, interp816_getFlags(plain.cpu)}));
        for (uint32_t a : {prog.data, prog.data + 1, 0x001FEFu, 0x001FF0u}) EXPECT_EQ(c.bus.at(a), plain.bus.at(a));
        const uint32_t n = uint32_t(prog.code.size()) - 1, width = prog.wide ? 2 : 1;
        const uint32_t accesses = prog.accesses ? prog.accesses : width;
        const uint32_t operand_last = op_speed & 0x80 ? 0x008000 + n : 0xDEAD;
        const uint8_t operand_byte = prog.code.back();
        const CountsSeen before{1 + n, operand_last, (1 + n) * 6, operand_byte};
        if (data_page) {
          EXPECT_TRUE(s_counts_seen.empty());
          EXPECT_EQ((CountsSeen{pb.cycles, pb.last, pb.master, pb.open_bus}),
                    (CountsSeen{1 + n + accesses, data_page == 2 ? prog.last_at : operand_last,
                                (1 + n) * 6 + accesses * 8, prog.on_bus}));
        } else {
          ASSERT_EQ(s_counts_seen.size(), size_t(accesses));
          EXPECT_EQ(s_counts_seen[0], before);
          EXPECT_EQ((CountsSeen{pb.cycles, pb.last, pb.master, pb.open_bus}), before);
        }
        if (prog.code[0] == 0x20) {
          EXPECT_EQ(std::vector<int>({c->pc, c->s, c.bus.at(0x1FF0), c.bus.at(0x1FEF)}),
                    std::vector<int>({0x1234, 0x1FEE, 0x80, 0x02}));
        } else if (prog.code[0] == 0x22) {
          EXPECT_EQ(std::vector<int>({c->pc, c->pb, c->s, c.bus.at(0x1FF0), c.bus.at(0x1FEF), c.bus.at(0x1FEE)}),
                    std::vector<int>({0x1234, 0x00, 0x1FED, 0x00, 0x80, 0x03}));
        } else if (prog.code[0] == 0xFE) {
          EXPECT_EQ(c.bus.word(prog.data), 0x2212);
        } else if (prog.stored) {
          EXPECT_EQ(c.bus.at(prog.data + width - 1), prog.stored);
        } else {
          EXPECT_EQ(c->a & (prog.wide ? 0xFFFF : 0xFF), prog.wide ? 0x2211 : 0x11);
        }
      }
    }
  }
}

TEST(Interp816Bus, StackBytesAlwaysGoThroughTheByteCallbacks) {
  Cpu816 c(true);
  c.native();
  interp816_setFlags(c.cpu, 0x00);
  c->a = 0x1234;
  c.bus.put(0x8000, {0x48});  // PHA (16-bit)
  c.bus.log.clear();
  c.step();
  ASSERT_EQ(c.bus.log.size(), 3u);
  EXPECT_EQ(c.bus.log[1], (Access{'w', 0x1FF0, 0, 0x12, 0}));
  EXPECT_EQ(c.bus.log[2], (Access{'w', 0x1FEF, 0, 0x34, 0}));
}

TEST(Interp816Record, SaveBlockIs28BytesAndRoundTrips) {
  Cpu816 a;
  a->a = 0x1122;
  a->x = 0x3344;
  a->y = 0x5566;
  a->s = 0x7788;
  a->pc = 0x99AA;
  a->dp = 0xBBCC;
  a->pb = 0xDD;
  a->db = 0xEE;
  a->c = 1;
  a->v = 1;
  a->d = 1;
  a->mf = 1;
  a->nmi_wanted = 1;
  a->stopped = 1;
  a->brk_hook_enabled = 0;
  testkit::BufferSaveLoad save;
  interp816_saveload(a.cpu, save.info());
  const std::vector<uint8_t> want = {0x22, 0x11, 0x44, 0x33, 0x66, 0x55, 0x88, 0x77, 0xAA, 0x99,
                                     0xCC, 0xBB, 0xDD, 0xEE, 1,    0,    1,    0,    0,    1,
                                     0,    1,    0,    0,    1,    0,    1,    0};
  EXPECT_EQ(save.data, want);
  Cpu816 b;
  save.rewind_for_load();
  interp816_saveload(b.cpu, save.info());
  EXPECT_FALSE(save.error);
  EXPECT_EQ(b->a, 0x1122);
  EXPECT_EQ(b->pc, 0x99AA);
  EXPECT_EQ(b->pb, 0xDD);
  EXPECT_EQ(b->db, 0xEE);
  EXPECT_EQ(b->v, 1);
  EXPECT_EQ(b->mf, 1);
  EXPECT_EQ(b->nmi_wanted, 1);
  EXPECT_EQ(b->stopped, 1);
  EXPECT_EQ(b->brk_hook_enabled, 0);
}

// The pre-opcode slot and the game's PEA $C2AE quirk installed through it:
// only the operand $C2AE clears Y, and the hooked PEA makes the same bus
// accesses and leaves the same stack as the plain one, in both modes.
TEST(Interp816Hooks, PeaQuirkOnlyWhereTheHookIsInstalled) {
  for (bool emu : {false, true}) {
    std::vector<std::vector<Access>> logs;
    for (bool hooked : {false, true}) {
      SCOPED_TRACE(std::string(hooked ? "hooked" : "plain") + (emu ? " emulation" : " native"));
      Cpu816 c;
      c.native();
      c->e = emu;
      c->s = emu ? 0x0101 : 0x1FF0;
      if (hooked) interp816_set_quirks(c.cpu, GameCpuQuirks());
      c.bus.put(0x8000, {0xF4, 0xAD, 0xC2, 0xF4, 0xAE, 0xC2});  // PEA $C2AD ; PEA $C2AE
      c->y = 0x77;
      EXPECT_EQ(c.step(), 5);
      EXPECT_EQ(c->y, 0x77);
      EXPECT_EQ(c.step(), 5);
      EXPECT_EQ(c->y, hooked ? 0 : 0x77);
      EXPECT_EQ(c->pc, 0x8006);
      EXPECT_EQ(c->s, emu ? 0x01FD : 0x1FEC);
      logs.push_back(c.bus.log);
    }
    EXPECT_EQ(logs[0], logs[1]);
  }
}

TEST(Interp816Hooks, PreOpcodeSeesEveryInstructionAndMayRedirect) {
  struct Seen {
    std::vector<std::pair<uint32_t, uint8_t>> ops;
  } seen;
  Cpu816 c;
  c.native(0x01, 0x2000);
  c.bus.put(0x012000, {0xEA, 0xE8});
  c->pre_opcode_ctx = &seen;
  c->pre_opcode = [](void* ctx, Interp816* cpu, uint32_t pc24, uint8_t op) {
    static_cast<Seen*>(ctx)->ops.push_back({pc24, op});
    if (op == 0xE8) cpu->x = 0x41;  // the hook runs before the instruction
    return false;
  };
  c.step();
  c.step();
  ASSERT_EQ(seen.ops.size(), 2u);
  EXPECT_EQ(seen.ops[0], (std::pair<uint32_t, uint8_t>{0x012000, 0xEA}));
  EXPECT_EQ(seen.ops[1], (std::pair<uint32_t, uint8_t>{0x012001, 0xE8}));
  EXPECT_EQ(c->x, 0x42);
}

// The main CPU's quirks are a copy of the owner's record, kept for the
// bridge to lay into its instances: an instance made by init has none, and
// an instance takes the record's opcode trait only with its hook.
TEST(Interp816Hooks, MainCpuQuirksAreKeptForTheMainCpuAlone) {
  EXPECT_EQ(interp816_main_cpu_quirks()->pre_opcode, nullptr) << "none by default";
  int ctx = 0;
  Interp816Quirks q = *GameCpuQuirks();
  q.pre_opcode_ctx = &ctx;
  interp816_set_main_cpu_quirks(&q);
  q.pre_opcode = nullptr;  // (the copy stays)
  const Interp816Quirks* main = interp816_main_cpu_quirks();
  EXPECT_EQ(main->pre_opcode, GameCpuQuirks()->pre_opcode);
  EXPECT_EQ(main->pre_opcode_ctx, &ctx);
  EXPECT_TRUE(main->one_opcode && main->plain_stack && main->bus_only);
  Cpu816 other;
  EXPECT_EQ(other->pre_opcode, nullptr);
  EXPECT_EQ(other->pre_opcode_one, 0);

  interp816_set_quirks(other.cpu, main);
  EXPECT_EQ(other->pre_opcode, main->pre_opcode);
  EXPECT_EQ(other->pre_opcode_ctx, &ctx);
  EXPECT_EQ(other->pre_opcode_one, 1);
  EXPECT_EQ(other->pre_opcode_op, 0xF4);
  interp816_set_quirks(other.cpu, &q);  // traits without a hook
  EXPECT_EQ(other->pre_opcode, nullptr);
  EXPECT_EQ(other->pre_opcode_ctx, nullptr);
  EXPECT_EQ(other->pre_opcode_one, 0);
  interp816_set_quirks(other.cpu, nullptr);
  EXPECT_EQ(other->pre_opcode, nullptr);

  interp816_set_main_cpu_quirks(nullptr);
  EXPECT_EQ(interp816_main_cpu_quirks()->pre_opcode, nullptr);
  EXPECT_FALSE(interp816_main_cpu_quirks()->one_opcode);
}

TEST(HostClock, IsMonotonicNanoseconds) {
  uint64_t a = halvex_host_now_ns();
  uint64_t b = halvex_host_now_ns();
  EXPECT_GT(a, 0u);
  EXPECT_GE(b, a);
}

}  // namespace

namespace {

// The two diagnostic switches and what their dumps print.
TEST(Interp816Profilers, SwitchesAndDumps) {
  struct Restore {
    ~Restore() {
      unsetenv("HALVEX_PHASE_MS");
      unsetenv("HALVEX_INTERP_OPCODE_HIST");
      halvex_env_reset_cache_for_tests();
      interp816_reset_switches_for_tests();
    }
  } restore;
  Cpu816 c;
  c.bus.logging = false;
  c.native();
  c.bus.put(0x8000, {0x80, 0xFE});  // BRA to itself
  auto run = [&](int n) {
    for (int i = 0; i < n; i++) c.step();
  };

  // HALVEX_PHASE_MS set but empty turns the sampler on; "0" keeps the histogram off.
  setenv("HALVEX_PHASE_MS", "", 1);
  setenv("HALVEX_INTERP_OPCODE_HIST", "0", 1);
  halvex_env_reset_cache_for_tests();
  interp816_reset_switches_for_tests();
  testing::internal::CaptureStderr();  // start from empty profilers
  interp816_perf_dump();
  interp816_opcode_hist_dump();
  testing::internal::GetCapturedStderr();
  run(80);
  testing::internal::CaptureStderr();
  interp816_perf_dump();
  interp816_opcode_hist_dump();
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("[phase] top interp PCs (sampled 10):\n  $008000  10 (100.0%)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[opcode_hist] samples=0 totalhost_ns=0\n"), std::string::npos) << out;

  // Histogram on: the first and then every 64th execution is timed.
  unsetenv("HALVEX_PHASE_MS");
  setenv("HALVEX_INTERP_OPCODE_HIST", "1", 1);
  halvex_env_reset_cache_for_tests();
  interp816_reset_switches_for_tests();
  run(129);
  testing::internal::CaptureStderr();
  interp816_perf_dump();
  interp816_opcode_hist_dump();
  out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("[phase] top interp PCs (sampled 0):\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  op=80 cnt=3 "), std::string::npos) << out;
}

}  // namespace

// ---- Batches ----------------------------------------------------------------

namespace {

// The owner's flag that ends a batch, set by the callbacks below.
uint8_t g_batch_stop = 0;
uint8_t stopping_read8(void* o, uint32_t a) {
  g_batch_stop = 1;
  return i816test::ArrayBus::read8(o, a);
}
void stopping_write8(void* o, uint32_t a, uint8_t v) {
  g_batch_stop = 1;
  i816test::ArrayBus::write8(o, a, v);
}
// A read that only notes its step (bit 1).
uint8_t marking_read8(void* o, uint32_t a) {
  g_batch_stop |= 2;
  return i816test::ArrayBus::read8(o, a);
}

// One side of the comparison: the loop program of the throughput
// benchmark (loads, stores, ALU, branches, JSR/RTS, both widths) on a bus
// with counted read and write pages for the code, the data and the stack,
// the direct page on the callbacks. Without read pages every read goes to
// a callback that only notes its step.
struct BatchRig {
  Cpu816 c;
  PagedBus pb;
  uint64_t cycles = 0, clock = 0;
  uint32_t internal = 6;  // master clocks a cycle without a bus access
  explicit BatchRig(bool read_pages = true) {
    c.native();
    c->s = 0x1FF0;
    c->read8 = stopping_read8;
    c->write8 = stopping_write8;
    c.bus.put(0x8000, {0xC2, 0x30, 0xA2, 0x40, 0x00, 0xBD, 0x00, 0x10, 0x18, 0x69, 0x23, 0x01, 0x9D, 0x00,
                       0x11, 0x20, 0x2A, 0x80, 0xE2, 0x20, 0xA5, 0x20, 0x49, 0x5A, 0x85, 0x21, 0xE6, 0x22,
                       0xC2, 0x20, 0xCA, 0xCA, 0xD0, 0xE3, 0x80, 0xDC, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA,
                       0xA0, 0x04, 0x00, 0x29, 0xFF, 0x7F, 0xC9, 0x00, 0x10, 0x90, 0x01, 0x88, 0x60});
    for (int i = 0; i < 0x100; i++) c.bus.at(0x1000 + i) = uint8_t(i * 7);
    pb.pages[0x008] = &c.bus.at(0x8000);
    pb.speed[0x008] = 0x80 | 8;
    pb.pages[0x001] = pb.wpages[0x001] = &c.bus.at(0x1000);
    pb.speed[0x001] = 8;
    pb.attach(c.cpu, true);
    if (!read_pages) {
      c->read_pages = nullptr;
      c->read8 = marking_read8;
    }
  }
  // An instruction the owner runs itself, charged by the batch's rule.
  void charge_step(int raw) {
    const uint32_t cyc = raw < 1 ? 1u : uint32_t(raw);
    const int idle = int(cyc) - int(pb.cycles);
    cycles += cyc;
    clock += (idle > 0 ? uint64_t(idle) * this->internal : 0) + pb.master;
  }
  Interp816* operator->() { return c.cpu; }
  Interp816* cpu() { return c.cpu; }
  void step() {
    pb.cycles = 0;
    pb.master = 0;
    charge_step(c.step());
  }
};

// Two rigs that ran the same program alike: registers, flags, the time
// charged, the counters, the callbacks' accesses in order, and memory
// (unless left for later).
void expect_rigs_match(BatchRig& many, BatchRig& one, bool memory = true) {
  EXPECT_EQ(many->a, one->a);
  EXPECT_EQ(many->x, one->x);
  EXPECT_EQ(many->y, one->y);
  EXPECT_EQ(many->s, one->s);
  EXPECT_EQ(many->pc, one->pc);
  EXPECT_EQ(interp816_getFlags(many.cpu()), interp816_getFlags(one.cpu()));
  // (The flag bytes themselves: two records can pack to the same P and
  // still differ, where a byte past 1 was left in one and put right in the
  // other.)
  EXPECT_EQ(std::vector<int>({many->c, many->z, many->v, many->n, many->i, many->d, many->xf, many->mf}),
            std::vector<int>({one->c, one->z, one->v, one->n, one->i, one->d, one->xf, one->mf}));
  EXPECT_EQ(many.cycles, one.cycles);
  EXPECT_EQ(many.clock, one.clock);
  EXPECT_EQ(many.pb.open_bus, one.pb.open_bus);
  EXPECT_EQ(many.pb.last, one.pb.last);
  EXPECT_EQ(many.pb.epoch, one.pb.epoch);
  EXPECT_EQ(many.c.bus.log, one.c.bus.log);
  if (memory) { EXPECT_EQ(many.c.bus.mem, one.c.bus.mem); }
}

}  // namespace

// A batch with the rig's stop flag and 6 clocks an internal cycle.
static Interp816Batch make_batch(const uint8_t* stops, uint64_t budget, uint32_t max_steps) {
  Interp816Batch b{};
  b.stop_ops = stops;
  b.stop = &g_batch_stop;
  b.budget = budget;
  b.max_steps = max_steps;
  b.internal_clock = 6;
  return b;
}

// The same n instructions run one at a time on `one` and in one batch on
// `many`, which all pass: the batch's time charged to `many` as the
// owner would (the rigs then compare with expect_rigs_match).
static void run_alike(BatchRig& one, BatchRig& many, const uint8_t* stops, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) one.step();
  Interp816Batch b = make_batch(stops, 1ull << 40, n);
  g_batch_stop = 0;
  b.write_mark = many.pb.epoch;
  interp816_run_batch(many.cpu(), &b);
  EXPECT_EQ(b.steps, n);
  EXPECT_EQ(b.last, 0);
  many.cycles += b.cycles;
  many.clock += b.clock;
}

TEST(Interp816Batch, MatchesOneStepAtATime) {
  uint8_t stops[256] = {};
  stops[0x20] = stops[0x60] = 1;  // JSR, RTS
  struct Case {
    uint64_t budget;
    uint32_t max_steps;
    bool pages;
    bool hook = false;
  };
  // A pre-opcode hook that must see every instruction: it flips bits of A
  // before each DEX and carries out CLC itself, as SEC.
  const Interp816PreOpcode hook = [](void* ctx, Interp816* cpu, uint32_t, uint8_t op) {
    ++*static_cast<long*>(ctx);
    if (op == 0xCA) cpu->a ^= 0x0101;
    if (op != 0x18) return false;
    cpu->c = 1;
    return true;
  };
  for (const Case& k : {Case{1ull << 40, 1u << 20, true}, Case{60, 1u << 20, true}, Case{1ull << 40, 5, true},
                        Case{1ull << 40, 1u << 20, false}, Case{60, 1u << 20, false},
                        Case{1ull << 40, 1u << 20, true, true}, Case{60, 1u << 20, false, true}}) {
    const bool pages = k.pages;
    BatchRig one(pages), many(pages);
    long hook_calls[2] = {0, 0};
    if (k.hook) {
      one->pre_opcode = many->pre_opcode = hook;
      one->pre_opcode_ctx = &hook_calls[0];
      many->pre_opcode_ctx = &hook_calls[1];
    }
    const long kSteps = 3000;
    for (long i = 0; i < kSteps; i++) one.step();
    long done = 0, batches = 0, passed = 0;
    std::vector<uint32_t> ends;
    while (done < kSteps) {
      Interp816Batch b = make_batch(stops, k.budget, uint32_t(std::min<long>(k.max_steps, kSteps - done)));
      g_batch_stop = 0;
      const uint64_t epoch_before = many.pb.epoch;
      b.write_mark = epoch_before;
      interp816_run_batch(many.c.cpu, &b);
      batches++;
      many.cycles += b.cycles;
      many.clock += b.clock;
      done += b.steps;
      passed += b.steps;
      if (b.write_step && pages) { EXPECT_NE(b.write_mark, epoch_before); }  // (else reads mark steps too)
      EXPECT_LE(b.steps, b.max_steps);
      if (b.steps == 0 && !b.last) {
        many.step();  // nothing ran: one at a time
        done++;
        continue;
      }
      EXPECT_LT(b.clock, k.budget);
      if (b.last) {
        many.charge_step(b.last_cycles);
        ends.push_back(g_interp816_cur_pc);
        done++;
      }
    }
    SCOPED_TRACE(testing::Message() << "budget " << k.budget << " max " << k.max_steps << " pages " << pages
                                    << " hook " << k.hook);
    EXPECT_EQ(hook_calls[1], hook_calls[0]);
    EXPECT_EQ(hook_calls[0], k.hook ? kSteps : 0);
    EXPECT_GT(passed, kSteps / 2);
    EXPECT_GT(batches, 10);
    expect_rigs_match(many, one);
    // Every batch that handed an instruction back ended at a stop opcode, a
    // callback, or the budget.
    if (pages && k.budget > 1000 && k.max_steps > 1000)
      for (uint32_t pc : ends) {
        const uint8_t op = many.c.bus.at(pc);
        EXPECT_TRUE(stops[op] || op == 0xA5 || op == 0x85 || op == 0xE6) << std::hex << pc;
      }
  }
}

// A stop entry of 1 ends the batch at that opcode on counted pages too,
// whatever kind of step runs it (quiet, paged load or store, width change,
// branch, return), left to the owner exactly as one step would leave it;
// and the table is read afresh by its entries: the same array with the
// entry cleared again lets the opcode pass.
TEST(Interp816Batch, AStopEntryEndsTheBatchAtItsOpcode) {
  // Without stops the batch runs to the program's first callback; the
  // opcodes met before it, in order, from one step at a time.
  const uint8_t none[256] = {};
  BatchRig free_run, trace;
  Interp816Batch whole = make_batch(none, 1ull << 40, 1000);
  g_batch_stop = 0;
  whole.write_mark = free_run.pb.epoch;
  interp816_run_batch(free_run.cpu(), &whole);
  ASSERT_EQ(whole.last, 1);
  std::vector<uint8_t> met;
  for (uint32_t i = 0; i < whole.steps; i++) {
    met.push_back(trace.c.bus.at(interp816_pc24(trace.cpu())));
    trace.step();
  }
  // REP, LDA abs,X (paged load), CLC, ADC #, STA abs,X (paged store),
  // LDY #, AND #, BCC, RTS, SEP.
  uint8_t stops[256] = {};
  for (const uint8_t op : {0xC2, 0xBD, 0x18, 0x69, 0x9D, 0xA0, 0x29, 0x90, 0x60, 0xE2}) {
    SCOPED_TRACE(testing::Message() << "opcode " << std::hex << int(op));
    const auto found = std::find(met.begin(), met.end(), op);
    ASSERT_NE(found, met.end());
    const uint32_t before = uint32_t(found - met.begin());
    BatchRig one, many;
    for (uint32_t i = 0; i <= before; i++) one.step();
    stops[op] = 1;
    Interp816Batch b = make_batch(stops, 1ull << 40, 1000);
    g_batch_stop = 0;
    b.write_mark = many.pb.epoch;
    interp816_run_batch(many.cpu(), &b);
    EXPECT_EQ(b.steps, before);
    EXPECT_EQ(b.last, 1);
    EXPECT_EQ(many.pb.first, op);
    EXPECT_EQ(many.c.bus.at(g_interp816_cur_pc), op);
    many.cycles += b.cycles;
    many.clock += b.clock;
    many.charge_step(b.last_cycles);
    expect_rigs_match(many, one);
    // The same array, the entry cleared: the batch runs on as without stops.
    stops[op] = 0;
    BatchRig again;
    Interp816Batch b2 = make_batch(stops, 1ull << 40, 1000);
    g_batch_stop = 0;
    b2.write_mark = again.pb.epoch;
    interp816_run_batch(again.cpu(), &b2);
    EXPECT_EQ(b2.steps, whole.steps);
    EXPECT_EQ(again.pb.first, free_run.pb.first);
  }
}

// A table marked fixed is known by its address only when it is the one the
// thread's last batch took its rows for, with the same hook: batches that
// take turns between fixed tables, a table not marked so and a hook each
// stop where their own table says.
TEST(Interp816Batch, FixedStopTablesAreKnownByAddressOnlyForTheLastRows) {
  const uint8_t none[256] = {};
  BatchRig free_run, trace;
  Interp816Batch whole = make_batch(none, 1ull << 40, 1000);
  g_batch_stop = 0;
  interp816_run_batch(free_run.cpu(), &whole);
  ASSERT_EQ(whole.last, 1);
  std::vector<uint8_t> met;
  for (uint32_t i = 0; i < whole.steps; i++) {
    met.push_back(trace.c.bus.at(interp816_pc24(trace.cpu())));
    trace.step();
  }
  const auto first = [&](uint8_t op) { return uint32_t(std::find(met.begin(), met.end(), op) - met.begin()); };
  ASSERT_LT(first(0x18), met.size());  // CLC
  ASSERT_LT(first(0x9D), met.size());  // STA abs,X, met after it
  ASSERT_NE(first(0x18), first(0x9D));
  const auto table = [](uint8_t op) {
    std::array<uint8_t, 256> t{};
    t[op] = 1;
    return t;
  };
  static const std::array<uint8_t, 256> kClc = table(0x18), kSta = table(0x9D);
  const Interp816PreOpcode hook = [](void* ctx, Interp816*, uint32_t, uint8_t) {
    ++*static_cast<long*>(ctx);
    return false;
  };
  struct Case {
    const uint8_t* stops;
    bool fixed;
    bool hook;
    uint32_t steps;
  };
  const Case cases[] = {
      {kClc.data(), true, false, first(0x18)}, {kSta.data(), true, false, first(0x9D)},
      {kClc.data(), true, false, first(0x18)}, {none, false, false, whole.steps},
      {kClc.data(), true, false, first(0x18)}, {kClc.data(), true, true, first(0x18)},
      {kClc.data(), true, false, first(0x18)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "batch " << (&k - cases));
    BatchRig rig;
    long calls = 0;
    if (k.hook) {
      rig->pre_opcode = hook;
      rig->pre_opcode_ctx = &calls;
    }
    Interp816Batch b = make_batch(k.stops, 1ull << 40, 1000);
    b.stops_fixed = k.fixed;
    g_batch_stop = 0;
    interp816_run_batch(rig.cpu(), &b);
    EXPECT_EQ(b.steps, k.steps);
    EXPECT_EQ(b.last, 1);
    EXPECT_EQ(calls, k.hook ? long(k.steps) + 1 : 0);
  }
}

namespace {
// What the owner's counters hold at each callback: the rig being run and
// the counters its callbacks saw, in order.
struct CountersSeen {
  uint32_t cycles, last;
  uint64_t master;
  bool operator==(const CountersSeen&) const = default;
};
PagedBus* g_seen_bus = nullptr;
std::vector<CountersSeen>* g_seen = nullptr;
uint8_t seeing_read8(void* o, uint32_t a) {
  g_seen->push_back({g_seen_bus->cycles, g_seen_bus->last, g_seen_bus->master});
  return i816test::ArrayBus::read8(o, a);
}
void seeing_write8(void* o, uint32_t a, uint8_t v) {
  g_seen->push_back({g_seen_bus->cycles, g_seen_bus->last, g_seen_bus->master});
  i816test::ArrayBus::write8(o, a, v);
}
}  // namespace

// Every opcode at every width, alone in a batch on counted pages against
// one step: at varied places in the code page (up to its end), with
// varied page speeds (noting addresses or not), operands that land on
// the counted data page or on the callbacks, and the counters compared
// after each instruction and at each callback. marked: each batch starts
// with its write mark at the epoch (as after a step of the owner's that
// the batch goes on from), where an opcode whose step makes no access
// past its operands may take the stop flag and the epoch as they stood;
// such a step is then seen to run no callback and move no epoch, and the
// batch to note any other step that moves the epoch.
static void every_opcode_counts_as_one_step(bool marked) {
  BatchRig one, many;
  uint8_t stops[256] = {};
  std::vector<CountersSeen> seen[2];
  for (BatchRig* r : {&one, &many}) {
    (*r)->read8 = seeing_read8;
    (*r)->write8 = seeing_write8;
  }
  uint32_t rng = 0x2468ACE1u;
  const auto next = [&rng] {
    rng = rng * 1103515245u + 12345u;
    return uint8_t(rng >> 16);
  };
  const uint8_t kCodeSpeeds[] = {0x80 | 8, 6, 0x80 | 6, 8};
  const uint8_t kDataSpeeds[] = {8, 0x80 | 6, 6, 0x80 | 8};
  for (int trial = 0; trial < 8; trial++) {
    for (int mx = 0; mx < 4; mx++) {
      for (int op = 0; op < 256; op++) {
        // The place: mostly inside the page, now and then at its last bytes.
        const uint16_t at = uint16_t(0x8000 | (trial == 7 ? 0xFFC + (op & 3) : (next() << 4 | next()) & 0xFFF));
        const uint8_t p = uint8_t((next() & ~0x30) | (mx & 2 ? 0x20 : 0) | (mx & 1 ? 0x10 : 0));
        const uint8_t o1 = next(), o2 = (next() & 1) ? uint8_t(0x10 | (next() & 0xF)) : next(), o3 = next();
        const uint16_t a = uint16_t(next() << 8 | next()), x = uint16_t(next() << 8 | next()),
                       y = uint16_t(next() << 8 | next());
        const uint16_t dp = (next() & 3) ? 0 : uint16_t(next());
        for (BatchRig* r : {&one, &many}) {
          r->pb.speed[0x008] = kCodeSpeeds[trial & 3];
          r->pb.speed[0x001] = kDataSpeeds[(trial >> 1) & 3];
          r->c.bus.put(at, {uint8_t(op), o1, o2, o3});
          Interp816* c = r->cpu();
          c->e = 0;
          c->waiting = c->stopped = 0;
          c->pb = 0;
          c->db = 0;
          c->pc = at;
          c->s = 0x1FF0;
          c->dp = dp;
          c->a = a;
          c->x = x;
          c->y = y;
          interp816_setFlags(c, p);
          r->c.bus.log.clear();
        }
        seen[0].clear();
        seen[1].clear();
        g_seen_bus = &one.pb;
        g_seen = &seen[0];
        one.step();
        g_seen_bus = &many.pb;
        g_seen = &seen[1];
        Interp816Batch b = make_batch(stops, 1ull << 40, 1);
        g_batch_stop = 0;
        const uint64_t epoch_before = many.pb.epoch;
        if (marked) b.write_mark = epoch_before;
        interp816_run_batch(many.cpu(), &b);
        many.cycles += b.cycles;
        many.clock += b.clock;
        if (b.last)
          many.charge_step(b.last_cycles);
        else if (b.steps == 0)
          many.step();
        SCOPED_TRACE(testing::Message() << "opcode " << std::hex << op << " widths " << mx << " at " << at);
        ASSERT_EQ(b.steps + b.last, 1u);
        if (marked) {
          if ((kInterp816BatchStepKind[op] & 8) && (at & 0xFFF) <= kInterp816InPageLast) {
            EXPECT_TRUE(seen[0].empty());
            EXPECT_EQ(one.pb.epoch, epoch_before);
          }
          if (!b.last) {
            EXPECT_EQ(b.write_step, many.pb.epoch != epoch_before ? 1u : 0u);
            if (!b.last) { EXPECT_EQ(b.write_mark, many.pb.epoch); }
          }
        }
        EXPECT_EQ(many.pb.cycles, one.pb.cycles);
        EXPECT_EQ(many.pb.master, one.pb.master);
        EXPECT_EQ(many.pb.last, one.pb.last);
        EXPECT_EQ(seen[1], seen[0]);
        EXPECT_EQ(many->pc, one->pc);
        EXPECT_EQ(many->pb, one->pb);
        EXPECT_EQ(many->db, one->db);
        EXPECT_EQ(many->dp, one->dp);
        expect_rigs_match(many, one, false);
        if (testing::Test::HasFailure()) return;
      }
    }
  }
  expect_rigs_match(many, one);  // (memory too)
}

TEST(Interp816Batch, EveryOpcodeAtEveryWidthCountsAsOneStep) { every_opcode_counts_as_one_step(false); }
TEST(Interp816Batch, EveryOpcodeAtEveryWidthCountsAsOneStepFromTheMark) { every_opcode_counts_as_one_step(true); }

TEST(Interp816Batch, RunsNothingWhileARequestOrTheStopFlagStands) {
  BatchRig r;
  uint8_t stops[256] = {};
  Interp816Batch b = make_batch(stops, 1ull << 40, 100);
  g_batch_stop = 1;
  interp816_run_batch(r.c.cpu, &b);
  EXPECT_EQ(b.steps + b.last, 0u);
  g_batch_stop = 0;
  r->irq_wanted = 1;
  r->i = 1;  // masked: still a request standing
  interp816_run_batch(r.c.cpu, &b);
  EXPECT_EQ(b.steps + b.last, 0u);
  EXPECT_EQ(r->pc, 0x8000);
  r->irq_wanted = 0;
  uint32_t trail[4] = {};
  b.trail = trail;
  b.trail_room = 3;
  interp816_run_batch(r.c.cpu, &b);
  // The first passing steps noted: REP #$30, LDX #$0040, LDA $1000,X.
  EXPECT_EQ(trail[0], 0xC2008000u);
  EXPECT_EQ(trail[1], 0xA2008002u);
  EXPECT_EQ(trail[2], 0xBD008005u);
  EXPECT_EQ(trail[3], 0u);
  // Everything up to LDA $20 stays on the pages (the JSR and RTS stack
  // bytes too); the direct-page read is the first callback.
  EXPECT_EQ(b.steps, 14u);
  EXPECT_EQ(b.last, 1);
  EXPECT_EQ(g_interp816_cur_pc, 0x008014u);
  EXPECT_EQ(r->pc, 0x8016);
  EXPECT_EQ(r.pb.first, 0xA5) << "the opcode of the instruction handed back";
  // A batch that hands nothing back leaves the first-read byte alone.
  r.pb.first = 0x77;
  b = make_batch(stops, 1ull << 40, 1);
  g_batch_stop = 0;
  interp816_run_batch(r.c.cpu, &b);
  EXPECT_EQ(b.steps, 1u);
  EXPECT_EQ(b.last, 0);
  EXPECT_EQ(r.pb.first, 0x77);
}

// A pre-opcode hook that moves K and PC and leaves the instruction to the
// interpreter has its operands read where it left PC, on every way a step
// goes (the single step and a batch's, with read pages and without).
TEST(Interp816Hooks, AHookThatMovesPcHasTheOperandsReadWhereItLeftIt) {
  for (bool batch : {false, true})
    for (bool paged : {false, true}) {
      SCOPED_TRACE(testing::Message() << (batch ? "batch" : "single step") << (paged ? ", paged" : ", callbacks"));
      Cpu816 c;
      PagedBus pb;
      c.native();
      c.bus.put(0x008000, {0xAD, 0x34, 0x12});  // LDA $1234
      c.bus.put(0x019001, {0x78, 0x56});        // where the hook sends it: LDA $5678
      c.bus.at(0x001234) = 0x11;
      c.bus.at(0x005678) = 0x42;
      pb.pages[0x008] = &c.bus.at(0x008000);
      pb.pages[0x019] = &c.bus.at(0x019000);
      pb.speed[0x008] = pb.speed[0x019] = 8;
      pb.attach(c.cpu, false);
      if (!paged) c->read_pages = nullptr;
      c->pre_opcode = [](void*, Interp816* cpu, uint32_t, uint8_t) {
        cpu->pb = 0x01;
        cpu->pc = 0x9001;
        return false;
      };
      if (batch) {
        uint8_t stops[256] = {};
        Interp816Batch b = make_batch(stops, 1ull << 40, 1);
        g_batch_stop = 0;
        interp816_run_batch(c.cpu, &b);
        EXPECT_EQ(b.steps + b.last, 1u);
      } else {
        c.step();
      }
      EXPECT_EQ(c->a & 0xFF, 0x42);
      EXPECT_EQ(c->pb, 0x01);
      EXPECT_EQ(c->pc, 0x9003);
      ASSERT_FALSE(c.bus.log.empty());
      EXPECT_EQ(c.bus.log.back(), (Access{'r', 0x005678, 0, 0x42, 0}));
    }
}

namespace {
uint64_t g_noted_reads = 0;
uint8_t noting_read8(void* o, uint32_t a) {
  g_noted_reads++;
  g_batch_stop |= 2;
  return i816test::ArrayBus::read8(o, a);
}
}  // namespace

TEST(Interp816Batch, TheOwnersNoteBitMarksAStepWithoutEndingTheBatch) {
  BatchRig r;
  r->read8 = noting_read8;
  uint8_t stops[256] = {};
  Interp816Batch b = make_batch(stops, 1ull << 40, 100);
  b.epoch2 = &g_noted_reads;
  g_batch_stop = 0;
  g_noted_reads = 0;
  interp816_run_batch(r.c.cpu, &b);
  // The direct-page read of LDA $20 (step 15) passes and is noted; EOR
  // follows; STA $21 goes to the stopping write callback and is left over.
  EXPECT_EQ(b.steps, 16u);
  EXPECT_EQ(b.last, 1);
  EXPECT_EQ(g_interp816_cur_pc, 0x008018u);
  EXPECT_EQ(b.write_step, 15u);
  EXPECT_EQ(b.mark2, 1u);
  EXPECT_EQ(b.write_mark, r.pb.epoch);  // the stack pushes of JSR were the last page writes
  EXPECT_EQ(g_batch_stop & 2, 0);
  // Without a write epoch the note bit alone notes steps, and the mark
  // stays as the owner left it.
  BatchRig q;
  q->read8 = noting_read8;
  q->write_epoch = nullptr;
  b = make_batch(stops, 1ull << 40, 100);
  b.write_mark = 1234;
  g_batch_stop = 0;
  interp816_run_batch(q.c.cpu, &b);
  EXPECT_EQ(b.steps, 16u);
  EXPECT_EQ(b.write_step, 15u);
  EXPECT_EQ(b.write_mark, 1234u);
}

// Each instruction that changes the widths inside a batch (REP, SEP, PLP,
// XCE) takes effect on the very next one: the immediate operands' lengths
// show it in PC and A.
TEST(Interp816Batch, WidthChangesTakeEffectOnTheNextStep) {
  BatchRig r;
  r.c.bus.put(0x8000, {0xC2, 0x30,         // REP #$30
                       0xA9, 0x34, 0x12,   // LDA #$1234
                       0x08,               // PHP
                       0xE2, 0x30,         // SEP #$30
                       0xA9, 0x56,         // LDA #$56
                       0x28,               // PLP: 16-bit again
                       0xA9, 0x9A, 0x78,   // LDA #$789A
                       0x38, 0xFB,         // SEC ; XCE: emulation, 8-bit
                       0xA9, 0xBC,         // LDA #$BC
                       0x18, 0xFB,         // CLC ; XCE: native, still 8-bit
                       0xC2, 0x20,         // REP #$20
                       0xA9, 0xF0, 0xDE,   // LDA #$DEF0
                       0xA2, 0x11,         // LDX #$11
                       0xEA});
  uint8_t stops[256] = {};
  r.step();  // REP #$30 (a batch declines until a step has read the profiler switches)
  Interp816Batch b = make_batch(stops, 1ull << 40, 14);
  g_batch_stop = 0;
  interp816_run_batch(r.c.cpu, &b);
  EXPECT_EQ(b.steps, 14u);
  EXPECT_EQ(b.last, 0);
  EXPECT_EQ(r->pc, 0x801B);
  EXPECT_EQ(r->a, 0xDEF0);
  EXPECT_EQ(r->x, 0x11);
  EXPECT_EQ(r->e, 0);
  EXPECT_EQ(r->mf, 0);
  EXPECT_EQ(r->xf, 1);
}

// The program bank moves with JSL, RTL, JML, JML [a], BRK, COP and RTI in
// the middle of batches (nothing stops them): every step after one fetches
// from the new bank, as one step at a time does, wherever the batches end.
TEST(Interp816Batch, ProgramBankChangesTakeEffectOnTheNextStep) {
  auto setup = [](BatchRig& r) {
    r.c.bus.put(0x008000, {0x22, 0x00, 0x90, 0x01,    // JSL $019000
                           0x5C, 0x00, 0xA0, 0x02});  // JML $02A000
    r.c.bus.put(0x019000, {0xE8, 0x6B});              // INX ; RTL
    r.c.bus.put(0x02A000, {0xC8, 0xDC, 0x00, 0x10});  // INY ; JML [$1000]
    r.c.bus.put(0x001000, {0x00, 0xB0, 0x03});        // -> $03B000
    r.c.bus.put(0x03B000, {0x00, 0x00,                // BRK
                           0x02, 0x00,                // COP
                           0x5C, 0x00, 0x80, 0x00});  // JML $008000
    r.c.bus.put(0x008100, {0xE8, 0x40});              // INX ; RTI (BRK)
    r.c.bus.put(0x008110, {0xC8, 0x40});              // INY ; RTI (COP)
    r.c.bus.put(0x00FFE4, {0x10, 0x81, 0x00, 0x81});  // COP, BRK vectors
    interp816_set_brk_hook_enabled(r.cpu(), false);  // (BRK takes its vector)
    r->write8 = i816test::ArrayBus::write8;  // (the interrupt frames go there: they end nothing)
    for (uint32_t page : {0x00Fu, 0x019u, 0x02Au, 0x03Bu}) {
      r.pb.pages[page] = &r.c.bus.at(page << 12);
      r.pb.speed[page] = 8;
    }
  };
  uint8_t stops[256] = {};
  for (uint32_t max_steps : {1u, 2u, 3u, 5u, 7u, 1u << 20}) {
    SCOPED_TRACE(testing::Message() << "max steps " << max_steps);
    BatchRig one, many;
    setup(one);
    setup(many);
    const long kSteps = 400;
    for (long i = 0; i < kSteps; i++) one.step();
    long done = 0, passed = 0;
    while (done < kSteps) {
      Interp816Batch b = make_batch(stops, 1ull << 40, uint32_t(std::min<long>(max_steps, kSteps - done)));
      g_batch_stop = 0;
      b.write_mark = many.pb.epoch;
      interp816_run_batch(many.c.cpu, &b);
      many.cycles += b.cycles;
      many.clock += b.clock;
      done += b.steps;
      passed += b.steps;
      if (b.last) {
        many.charge_step(b.last_cycles);
        done++;
      } else if (!b.steps) {
        many.step();
        done++;
      }
    }
    EXPECT_GT(passed, kSteps / 2);
    EXPECT_EQ(many->pb, one->pb);
    expect_rigs_match(many, one);
  }
}

// Instructions up to a page's end leave the bus as one step at a time
// does, whether their operands fit the opcode's page or not: one without
// operand bytes leaves its opcode there, also in the last bytes of the page.
TEST(Interp816Batch, OpcodesAtThePageEndLeaveTheirBusByte) {
  // From $8FF4: LDA #$12 ; INC A ; INX ; DEY ; XBA ; TAX ; INC A ; INX ;
  // DEY ; INC A ; NOP (at $8FFF), run from several starts up to the page's
  // end.
  const std::vector<uint8_t> code = {0xA9, 0x12, 0x1A, 0xE8, 0x88, 0xEB, 0xAA, 0x1A, 0xE8, 0x88, 0x1A, 0xEA};
  const uint8_t stops[256] = {};
  BatchRig one, many;  // (one pair for all starts: the totals run on alike)
  for (BatchRig* r : {&one, &many}) {
    r->c.bus.put(0x80FF, {0xEA});  // NOP, run as a single step first
    for (size_t i = 0; i < code.size(); i++) r->c.bus.at(0x8FF4 + i) = code[i];
    (*r)->pc = 0x80FF;
    r->step();
  }
  for (uint16_t start : {0x8FF4, 0x8FF6, 0x8FF9, 0x8FFA, 0x8FFB, 0x8FFC, 0x8FFD, 0x8FFE, 0x8FFF}) {
    SCOPED_TRACE(testing::Message() << std::hex << start);
    for (BatchRig* r : {&one, &many}) {
      (*r)->pc = start;
      r->pb.open_bus = 0x55;
    }
    run_alike(one, many, stops, 0x9000 - start - (start == 0x8FF4 ? 1 : 0));  // (LDA #$12 is two bytes)
    EXPECT_EQ(many->pc, 0x9000);
    EXPECT_EQ(many.pb.open_bus, many.c.bus.at(0x8FFF)) << "the last opcode on the bus";
    expect_rigs_match(many, one);
  }
}

// An instruction whose operand bytes run past its page's end takes them
// from the next page, also where the steps before it went on one after
// another up to it or a branch jumped to it, from its page or back from
// the next: its own page's host bytes stop at the end. The next page lies
// apart in host memory, and the bytes that follow the first page's there
// differ from it.
TEST(Interp816Batch, OperandsPastThePageEndComeFromTheNextPageInABatch) {
  struct Case {
    uint16_t at;  // the instruction's address, NOPs from $8FF0 up to it
    std::vector<uint8_t> insn;  // LDA long/abs/immediate of $00:1010
    uint16_t bra = 0;  // else a BRA there to it, where the run starts
  };
  const Case cases[] = {
      {0x8FFC, {0xAF, 0x10, 0x10, 0x00}},  // (all in its page)
      {0x8FFD, {0xAF, 0x10, 0x10, 0x00}},
      {0x8FFE, {0xAF, 0x10, 0x10, 0x00}},
      {0x8FFE, {0xAD, 0x10, 0x10}},
      {0x8FFF, {0xA9, 0x5A}},
      {0x8FFD, {0xAF, 0x10, 0x10, 0x00}, 0x8FF0},
      {0x8FFC, {0xAF, 0x10, 0x10, 0x00}, 0x8FF0},  // (all in its page)
      {0x8FFE, {0xAF, 0x10, 0x10, 0x00}, 0x9002},
  };
  const uint8_t stops[256] = {};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.at << " opcode " << int(k.insn[0]));
    std::vector<uint8_t> next(0x1000, 0xEA);  // page $009 as the CPU sees it
    BatchRig one, many;
    for (BatchRig* r : {&one, &many}) {
      const auto put = [&](uint32_t a, uint8_t v) { (a < 0x9000 ? r->c.bus.at(a) : next[a - 0x9000]) = v; };
      for (uint32_t a = 0x8FEF; a < k.at; a++) put(a, 0xEA);
      for (size_t i = 0; i < k.insn.size(); i++) put(k.at + uint32_t(i), k.insn[i]);
      if (k.bra) {
        put(k.bra, 0x80);
        put(k.bra + 1u, uint8_t(k.at - (k.bra + 2)));
      }
      for (uint32_t a = 0x9000; a < 0x9004; a++) r->c.bus.at(a) = 0x7E;  // what follows page $008's bytes
      r->pb.pages[0x009] = next.data();
      r->pb.speed[0x009] = 8;
      (*r)->mf = 1;
      (*r)->pc = 0x8FEF;
      r->step();  // (a first step reads the profiler switches)
      if (k.bra) (*r)->pc = k.bra;
    }
    run_alike(one, many, stops, k.bra ? 2 : uint32_t(k.at - 0x8FF0) + 1);
    EXPECT_EQ(many->a & 0xFF, k.insn[0] == 0xA9 ? 0x5A : 0x10 * 7);
    expect_rigs_match(many, one);
  }
}

// A chain that went on from one page into the next finds a jump's target
// by the page it jumps from: a jump back into the page it came from, or a
// branch within the new page, lands where the CPU does. The new page lies
// apart in host memory and holds other code at the old target's offset.
TEST(Interp816Batch, JumpsInAPageTheChainWentOnIntoLandOnTheirTargets) {
  struct Case {
    std::vector<uint8_t> at9000;  // what the chain runs first in page $009
    uint16_t pc_after;             // PC after the steps
    uint32_t steps;
  };
  const Case cases[] = {
      {{0x4C, 0x00, 0x81}, 0x8102, 8},        // JMP $8100: INX ; NOP there
      {{0x80, 0x01, 0xEA, 0xE8, 0xEA}, 0x9005, 8},  // BRA +1 ; (NOP) ; INX ; NOP
  };
  const uint8_t stops[256] = {};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "opcode " << int(k.at9000[0]));
    std::vector<uint8_t> next(0x1000, 0xEA);  // page $009 as the CPU sees it
    for (size_t i = 0; i < k.at9000.size(); i++) next[i] = k.at9000[i];
    next[0x100] = 0xC8;  // INY, at page $008's target offset
    BatchRig one, many;
    for (BatchRig* r : {&one, &many}) {
      r->c.bus.put(0x8FF8, {0xEA, 0xEA, 0xEA, 0xEA,    // NOP x 4
                            0xAF, 0x10, 0x10, 0x00});  // LDA $001010 (up to the page's end)
      r->c.bus.put(0x8100, {0xE8, 0xEA});              // INX ; NOP
      r->pb.pages[0x009] = next.data();
      r->pb.speed[0x009] = 8;
      (*r)->mf = 1;
      (*r)->pc = 0x8FF7;
      r->c.bus.at(0x8FF7) = 0xEA;
      r->step();  // (a first step reads the profiler switches)
    }
    const uint16_t x = many->x, y = many->y;
    run_alike(one, many, stops, k.steps);
    EXPECT_EQ(many->pc, k.pc_after);
    EXPECT_EQ(many->x, uint16_t(x + 1));
    EXPECT_EQ(many->y, y);
    expect_rigs_match(many, one);
  }
}

// The owner's read that takes the batch's cycles and clock (having
// charged them) and ends the batch.
Interp816Batch* g_taking_batch = nullptr;
uint8_t taking_read8(void* o, uint32_t a) {
  interp816_batch_take(g_taking_batch);
  return stopping_read8(o, a);
}

// The process-wide total of cycles counts every instruction a batch ran
// and the one it left, however it ended (the step count, the budget, a
// stop, a call asked about and let pass or not, by the owner's table or
// its pass, the owner taking the
// batch's cycles while it ran, every step the loop's general one), as one
// step at a time counts them.
TEST(Interp816Batch, TheCyclesTotalCountsEveryInstructionOfABatch) {
  struct Case {
    const char* name;
    uint64_t budget;
    uint32_t max_steps;
    uint8_t jsr;  // JSR's stop entry
    bool listed;  // the call in pass_calls
    bool passes;  // the owner's pass lets every call go
    bool takes;
    bool hook;  // a hook that may act on any opcode (and acts on none)
  };
  const Case cases[] = {
      {"step count", 1ull << 40, 9, 0, false, false, false, false},
      {"budget", 200, 1u << 20, 0, false, false, false, false},
      {"the direct page read stops", 1ull << 40, 1u << 20, 0, false, false, false, false},
      {"a stop", 1ull << 40, 1u << 20, 1, false, false, false, false},
      {"a call asked, not listed", 1ull << 40, 1u << 20, 2, false, false, false, false},
      {"a call asked and listed", 1ull << 40, 1u << 20, 2, true, false, false, false},
      {"a call asked and let pass", 1ull << 40, 1u << 20, 2, false, true, false, false},
      {"the owner takes the cycles", 1ull << 40, 1u << 20, 0, false, false, true, false},
      {"general steps", 1ull << 40, 1u << 20, 0, false, false, false, true},
      {"general steps, the owner takes the cycles", 1ull << 40, 1u << 20, 0, false, false, true, true},
  };
  const Interp816PreOpcode none = [](void*, Interp816*, uint32_t, uint8_t) { return false; };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    BatchRig one, many;
    for (BatchRig* r : {&one, &many}) {
      if (k.hook) (*r)->pre_opcode = none;
      r->step();  // REP #$30 (and the profiler switches read)
    }
    if (k.takes) many->read8 = taking_read8;
    uint8_t stops[256] = {};
    stops[0x20] = k.jsr;
    uint64_t calls[64] = {};
    calls[interp816_call_slot(0x00800F, 0x00802A)] = interp816_call_key(0x00800F, 0x00802A, 0);
    Interp816Batch b = make_batch(stops, k.budget, k.max_steps);
    b.pass_calls = k.listed ? calls : nullptr;
    if (k.passes) b.pass = [](void*, const Interp816*, uint32_t, uint8_t) { return true; };
    g_taking_batch = &b;
    g_batch_stop = 0;
    b.write_mark = many.pb.epoch;
    const uint64_t many0 = interp816_cycles_total();
    interp816_run_batch(many.cpu(), &b);
    const uint64_t by_batch = interp816_cycles_total() - many0;
    const uint32_t n = b.steps + b.last;
    EXPECT_GT(n, 3u);
    const uint64_t one0 = interp816_cycles_total();
    for (uint32_t i = 0; i < n; i++) one.step();
    EXPECT_EQ(by_batch, interp816_cycles_total() - one0) << n << " instructions";
    if (k.takes) {
      EXPECT_EQ(b.cycles, 0u);
    }
    EXPECT_EQ(many->pc, one->pc);
  }
}

// ADC and SBC with D set, which the batch's own steps leave to the general
// step's bodies from the start, at both widths, with the operand in the
// code, the direct page (on the callbacks), a data page and past it: in
// one batch, and one step at a time on the own steps, they leave what the
// general step leaves (a hook that declines every instruction), the
// process-wide total of cycles included.
TEST(Interp816Batch, DecimalArithmeticRunsAsTheGeneralStepRunsIt) {
  // SED ; REP #$30 ; ADC #$1999 ; SBC $1000 ; ADC $20 ; SEP #$30 ;
  // ADC #$58 ; SBC $10F1,X ; BRA $8001
  const std::initializer_list<uint8_t> code = {0xF8, 0xC2, 0x30, 0x69, 0x99, 0x19, 0xED, 0x00, 0x10, 0x65, 0x20,
                                               0xE2, 0x30, 0x69, 0x58, 0xFD, 0xF1, 0x10, 0x80, 0xED};
  const uint8_t stops[256] = {};
  const uint32_t kSteps = 80;
  BatchRig general, one, many;
  uint64_t totals[3];
  BatchRig* const rigs[3] = {&general, &one, &many};
  for (int i = 0; i < 3; i++) {
    BatchRig& r = *rigs[i];
    r.c.bus.put(0x8000, code);
    r.c.bus.put(0x0020, {0x35});
    r->read8 = marking_read8;
    r->x = 0x0007;
    if (i == 0) r->pre_opcode = [](void*, Interp816*, uint32_t, uint8_t) { return false; };
    r.step();  // SED (and the profiler switches read)
    const uint64_t before = interp816_cycles_total();
    if (i < 2) {
      for (uint32_t n = 0; n < kSteps; n++) r.step();
    } else {
      Interp816Batch b = make_batch(stops, 1ull << 40, kSteps);
      g_batch_stop = 0;
      b.write_mark = r.pb.epoch;
      interp816_run_batch(r.cpu(), &b);
      EXPECT_EQ(b.steps, kSteps);
      r.cycles += b.cycles;
      r.clock += b.clock;
    }
    totals[i] = interp816_cycles_total() - before;
  }
  EXPECT_EQ(general->d, 1);
  for (BatchRig* r : {&one, &many}) {
    SCOPED_TRACE(r == &one ? "one step at a time" : "one batch");
    expect_rigs_match(*r, general);
    EXPECT_EQ(totals[r == &one ? 1 : 2], totals[0]);
    EXPECT_EQ(r->pb.cycles, general.pb.cycles);
    EXPECT_EQ(r->pb.master, general.pb.master);
  }
}

// Long batches with nothing that ends them early: the loop program with
// no stops, the direct page read through a callback that only notes its
// step and written through a page, and a loop that runs across a page
// end (into a page with or without a read page), both widths on the way.
// Each batch, however long and wherever it ends (the step limit, the
// budget, a page end, a step count past any run of steps that go on one
// after another), leaves what one step at a time leaves, with the trail
// holding the opcodes the steps ran and the last noted step the one
// after which the owner's counters last moved.
TEST(Interp816Batch, LongBatchesMatchOneStepAtATime) {
  const uint8_t stops[256] = {};
  struct Case {
    bool across;  // the loop across the page end
    bool next_page;  // a read page past it
    uint64_t budget;
    uint32_t max_steps;
    uint32_t trail_room;
  };
  for (const Case& k : {Case{false, false, 1ull << 40, 3000, 0}, Case{false, false, 1ull << 40, 3000, 600},
                        Case{false, false, 1ull << 40, 700, 8}, Case{false, false, 20000, 3000, 300},
                        Case{false, false, 4321, 3000, 0}, Case{true, true, 1ull << 40, 3000, 0},
                        Case{true, false, 1ull << 40, 3000, 0}, Case{true, true, 9000, 3000, 400}}) {
    SCOPED_TRACE(testing::Message() << "across " << k.across << " next page " << k.next_page << " budget "
                                    << k.budget << " max " << k.max_steps << " trail " << k.trail_room);
    BatchRig one, many;
    for (BatchRig* r : {&one, &many}) {
      (*r)->read8 = marking_read8;
      r->pb.wpages[0x000] = &r->c.bus.at(0x0000);
      r->pb.speed[0x000] = 8;
      if (k.across) {
        // $8FF0: REP #$20 ; ADC #$0101 ; SEP #$20 ; STA $1000 ; INX ;
        // INC A ; NOP ; NOP ; NOP ; NOP (at $8FFF) ; LDA $1000 ; DEY ;
        // BNE $8FF0 ; BRA $8FF0
        r->c.bus.put(0x8FF0, {0xC2, 0x20, 0x69, 0x01, 0x01, 0xE2, 0x20, 0x8D, 0x00, 0x10, 0xE8, 0x1A, 0xEA,
                              0xEA, 0xEA, 0xEA, 0xAD, 0x00, 0x10, 0x88, 0xD0, 0xEA, 0x80, 0xE8});
        if (k.next_page) {
          r->pb.pages[0x009] = &r->c.bus.at(0x9000);
          r->pb.speed[0x009] = 6;
        }
      }
    }
    // (A first step reads the profiler switches: batches decline before.)
    for (BatchRig* r : {&one, &many}) {
      if (k.across) (*r)->pc = 0x8FF0;
      r->step();
    }
    // One step at a time: the opcodes as the trail holds them, and the
    // steps after which the counters moved.
    const long kSteps = 6000;
    std::vector<uint32_t> ran;
    std::vector<bool> noted;
    for (long i = 0; i < kSteps; i++) {
      const uint32_t pc24 = uint32_t(one->pb) << 16 | one->pc;
      ran.push_back(pc24 | uint32_t(one.c.bus.at(pc24)) << 24);
      const uint64_t epoch = one.pb.epoch;
      g_batch_stop = 0;
      one.step();
      noted.push_back(one.pb.epoch != epoch || (g_batch_stop & 2));
    }
    long done = 0, batches = 0, longest = 0;
    std::vector<uint32_t> trail(k.trail_room + 1, 0xDEADBEEF);
    while (done < kSteps) {
      Interp816Batch b = make_batch(stops, k.budget, uint32_t(std::min<long>(k.max_steps, kSteps - done)));
      b.trail = k.trail_room ? trail.data() : nullptr;
      b.trail_room = k.trail_room;
      g_batch_stop = 0;
      b.write_mark = many.pb.epoch;
      interp816_run_batch(many.cpu(), &b);
      batches++;
      longest = std::max<long>(longest, b.steps);
      many.cycles += b.cycles;
      many.clock += b.clock;
      if (!b.last) { EXPECT_EQ(b.write_mark, many.pb.epoch); }
      // The last noted step, and the trail's entries.
      uint32_t last_noted = 0;
      for (uint32_t i = 0; i < b.steps; i++)
        if (noted[size_t(done + i)]) last_noted = i + 1;
      EXPECT_EQ(b.write_step, last_noted) << "batch " << batches;
      const uint32_t kept = std::min(b.steps, k.trail_room);
      for (uint32_t i = 0; i < kept; i++) EXPECT_EQ(trail[i], ran[size_t(done + i)]) << "entry " << i;
      EXPECT_EQ(trail[k.trail_room], 0xDEADBEEF);
      done += b.steps;
      if (b.steps == 0 && !b.last) {
        many.step();
        done++;
        continue;
      }
      if (!b.last) { EXPECT_EQ(g_interp816_cur_pc, ran[size_t(done - 1)] & 0xFFFFFF) << "the last step's"; }
      if (b.last) {
        EXPECT_EQ(g_interp816_cur_pc, ran[size_t(done)] & 0xFFFFFF);
        EXPECT_EQ(many.pb.first, ran[size_t(done)] >> 24);
        // (Nothing here stops a batch but its budget: the step left is one
        // whose clock reaches it.)
        const uint64_t clock = many.clock;
        many.charge_step(b.last_cycles);
        EXPECT_GE(b.clock + (many.clock - clock), k.budget) << "batch " << batches << " ended early";
        done++;
      }
    }
    EXPECT_EQ(done, kSteps);
    EXPECT_GT(longest, k.budget > 100000 ? 600 : 50) << "long batches";
    expect_rigs_match(many, one);
  }
}

// The clock an owner's callback reads while a batch runs, and where the
// budget ends batches, where what is left of a budget or the clock of a
// few steps passes 2^32 (2^24 master clocks a cycle without a bus access,
// two of them in XBA), budgets below it too: as one step at a time, the
// callback's reads at the clock charged up to their steps, each batch left
// at a step whose clock reaches its budget. Also with one master clock
// more a cycle, past what the batch's own steps take on.
Interp816Batch* g_clock_batch = nullptr;
uint64_t g_clock_base = 0;
std::vector<uint64_t> g_clocks_seen;
uint8_t clock_read8(void* o, uint32_t a) {
  g_clocks_seen.push_back(g_clock_base + (g_clock_batch ? interp816_batch_clock(g_clock_batch) : 0));
  return i816test::ArrayBus::read8(o, a);
}
TEST(Interp816Batch, ClocksPast32BitsMatchOneStepAtATime) {
  const uint8_t stops[256] = {};
  for (const uint32_t internal : {1u << 24, (1u << 24) + 1})
  for (const uint64_t budget : {(1ull << 36) + 5, (1ull << 32) + 99, 1ull << 32, (1ull << 32) - 1, 3ull << 24}) {
    SCOPED_TRACE(testing::Message() << "internal " << internal << " budget " << budget);
    BatchRig one, many;
    for (BatchRig* r : {&one, &many}) {
      r->internal = internal;
      (*r)->read8 = clock_read8;
      // $8000: XBA (300 of them, past 2^32 clocks) ; LDA $2000 (the
      // owner's) ; JMP $8000
      for (uint32_t i = 0; i < 300; i++) r->c.bus.at(0x8000 + i) = 0xEB;
      r->c.bus.put(0x812C, {0xAD, 0x00, 0x20, 0x4C, 0x00, 0x80});
      r->step();  // (a batch declines until a step has read the profiler switches)
    }
    const long kSteps = 3000;
    g_clocks_seen.clear();
    for (long i = 0; i < kSteps; i++) {
      g_clock_base = one.clock;
      one.step();
    }
    const std::vector<uint64_t> seen_one = g_clocks_seen;
    g_clocks_seen.clear();
    long done = 0, batches = 0;
    while (done < kSteps) {
      Interp816Batch b = make_batch(stops, budget, uint32_t(kSteps - done));
      b.internal_clock = internal;
      g_batch_stop = 0;
      b.write_mark = many.pb.epoch;
      g_clock_batch = &b;
      g_clock_base = many.clock;
      interp816_run_batch(many.cpu(), &b);
      g_clock_batch = nullptr;
      batches++;
      many.cycles += b.cycles;
      many.clock += b.clock;
      done += b.steps;
      if (b.last) {
        const uint64_t clock = many.clock;
        many.charge_step(b.last_cycles);
        EXPECT_GE(b.clock + (many.clock - clock), budget) << "batch " << batches << " ended early";
        done++;
      } else if (b.steps == 0) {
        g_clock_base = many.clock;
        many.step();
        done++;
      }
    }
    EXPECT_EQ(g_clocks_seen, seen_one);
    expect_rigs_match(many, one);
  }
}

// REP and SEP at every width, in native and emulation mode (where REP
// leaves M and X set), around pushes that move S, in batches whose budgets
// end them at every kind of step: the rigs end alike, and after every
// batch the widths and the bus byte, and for a step left to the owner S
// before it, are as one step at a time left them. Also from a flag byte
// that is no flag value (I = 2, which nothing before the first SEP
// touches): the first width change puts it right in both ways alike; and
// from E = 2, which XCE hands to C (C = 2 up to the REP after it).
TEST(Interp816Batch, WidthChangesInBothModesMatchOneStepAtATime) {
  const uint8_t stops[256] = {};
  const std::initializer_list<uint8_t> program = {
      0xC2, 0x30,        // 8000 REP #$30
      0xA2, 0xF0, 0x1F,  // 8002 LDX #$1FF0
      0x9A,              // 8005 TXS
      0xA9, 0x34, 0x12,  // 8006 LDA #$1234
      0xA2, 0xCD, 0xAB,  // 8009 LDX #$ABCD
      0xA0, 0x78, 0x56,  // 800C LDY #$5678
      0x48,              // 800F PHA
      0xE2, 0x10,        // 8010 SEP #$10: X and Y lose their high bytes
      0xC2, 0x10,        // 8012 REP #$10
      0xE8,              // 8014 INX (16 bits)
      0xE2, 0x20,        // 8015 SEP #$20
      0x48,              // 8017 PHA (8 bits)
      0xE2, 0x30,        // 8018 SEP #$30
      0xC2, 0x00,        // 801A REP #$00
      0xC2, 0x30,        // 801C REP #$30
      0xA2, 0x22, 0x11,  // 801E LDX #$1122
      0xE2, 0x00,        // 8021 SEP #$00
      0x38, 0xFB,        // 8023 SEC ; XCE: emulation
      0xC2, 0x30,        // 8025 REP #$30: still 8 bits
      0xA9, 0x56,        // 8027 LDA #$56
      0xE2, 0x30,        // 8029 SEP #$30
      0xC2, 0x10,        // 802B REP #$10
      0xE8,              // 802D INX
      0x18, 0xFB,        // 802E CLC ; XCE: native, 8 bits
      0xC2, 0x20,        // 8030 REP #$20
      0x1A,              // 8032 INC A
      0x4C, 0x00, 0x80,  // 8033 JMP $8000
  };
  enum Odd { kNone, kI2, kE2 };
  for (const Odd odd : {kNone, kI2, kE2}) {
    for (const uint64_t budget : {uint64_t(1) << 40, uint64_t(23), uint64_t(31), uint64_t(47), uint64_t(64),
                                  uint64_t(97), uint64_t(150)}) {
      SCOPED_TRACE(testing::Message() << "budget " << budget << (odd == kI2 ? ", I = 2" : odd == kE2 ? ", E = 2" : ""));
      BatchRig one, many;
      for (BatchRig* r : {&one, &many}) {
        (*r)->read8 = marking_read8;
        r->pb.wpages[0x000] = &r->c.bus.at(0x0000);
        r->pb.speed[0x000] = 8;
        r->c.bus.put(0x8000, program);
        r->step();  // (a batch declines until a step has read the profiler switches)
        if (odd == kI2) (*r)->i = 2;
        if (odd == kE2) (*r)->e = 2;
      }
      const long kSteps = 2000;
      std::vector<uint16_t> sp_before;
      std::vector<uint8_t> widths, bus;
      for (long i = 0; i < kSteps; i++) {
        sp_before.push_back(one->s);
        one.step();
        widths.push_back(uint8_t(one->e << 2 | one->mf << 1 | one->xf));
        bus.push_back(one.pb.open_bus);
      }
      EXPECT_NE(std::find(widths.begin(), widths.end(), 7), widths.end()) << "emulation mode met";
      long done = 0, left = 0;
      while (done < kSteps) {
        Interp816Batch b = make_batch(stops, budget, uint32_t(kSteps - done));
        g_batch_stop = 0;
        b.write_mark = many.pb.epoch;
        interp816_run_batch(many.cpu(), &b);
        many.cycles += b.cycles;
        many.clock += b.clock;
        done += b.steps;
        if (b.steps == 0 && !b.last) {
          many.step();
          done++;
          continue;
        }
        if (b.last) {
          EXPECT_EQ(b.last_sp, sp_before[size_t(done)]) << "step " << done;
          many.charge_step(b.last_cycles);
          done++;
          left++;
        }
        EXPECT_EQ(uint8_t(many->e << 2 | many->mf << 1 | many->xf), widths[size_t(done - 1)]) << "step " << done;
        EXPECT_EQ(many.pb.open_bus, bus[size_t(done - 1)]) << "step " << done;
      }
      EXPECT_EQ(done, kSteps);
      if (budget < 1000) { EXPECT_GT(left, 100); }
      expect_rigs_match(many, one);
    }
  }
}

// WAI and STP end a batch even where the owner's stops let them run on:
// each is the step left to the owner, leaving the CPU waiting or stopped
// as one step at a time does, and the next batch runs nothing.
TEST(Interp816Batch, WaiAndStopEndTheBatchAtThemselves) {
  struct Case {
    const char* name;
    uint8_t op;
    bool pages;
    bool hook;
  };
  const Case cases[] = {
      {"WAI, pages", 0xCB, true, false},   {"STP, pages", 0xDB, true, false},
      {"WAI, callbacks", 0xCB, false, false}, {"STP, callbacks", 0xDB, false, false},
      {"WAI, hook", 0xCB, true, true},     {"STP, hook", 0xDB, false, true},
  };
  const Interp816PreOpcode hook = [](void*, Interp816*, uint32_t, uint8_t) { return false; };
  const uint8_t stops[256] = {};
  // (A pair of rigs with read pages and one without serve all cases: the
  // totals run on alike.)
  BatchRig paged[2], unpaged[2] = {BatchRig(false), BatchRig(false)};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    BatchRig& one = k.pages ? paged[0] : unpaged[0];
    BatchRig& many = k.pages ? paged[1] : unpaged[1];
    for (BatchRig* r : {&one, &many}) {
      // NOP (a single step first) ; LDA #$12 ; INC A ; WAI or STP ; INC A
      r->c.bus.put(0x80FF, {0xEA, 0xA9, 0x12, 0x1A, k.op, 0x1A});
      (*r)->read8 = k.pages ? i816test::ArrayBus::read8 : marking_read8;
      (*r)->pre_opcode = k.hook ? hook : nullptr;
      (*r)->waiting = (*r)->stopped = 0;
      (*r)->pc = 0x80FF;
      r->step();
    }
    for (int i = 0; i < 3; i++) one.step();
    Interp816Batch b = make_batch(stops, 1ull << 40, 100);
    g_batch_stop = 0;
    b.write_mark = many.pb.epoch;
    interp816_run_batch(many.cpu(), &b);
    EXPECT_EQ(b.steps, 2u);
    ASSERT_EQ(b.last, 1);
    EXPECT_EQ(g_interp816_cur_pc, 0x008103u);
    if (k.pages) { EXPECT_EQ(many.pb.first, k.op); }
    many.cycles += b.cycles;
    many.clock += b.clock;
    many.charge_step(b.last_cycles);
    EXPECT_EQ(many->waiting, k.op == 0xCB);
    EXPECT_EQ(many->stopped, k.op == 0xDB);
    expect_rigs_match(many, one);
    interp816_run_batch(many.cpu(), &b);
    EXPECT_EQ(b.steps + b.last, 0u) << "nothing runs while the CPU waits or stands";
    EXPECT_EQ(many->pc, 0x8104);
  }
}

// A jump to itself (BRA, BRL, JMP abs) stands for as many steps as fit the
// budget and max_steps: a batch counts them in one go and leaves everything
// exactly as that many single steps do, the trail's entries too (with or
// without a trail, the end on it or past it), also where the jump's bytes
// leave the page or the loop is not a loop at all.
TEST(Interp816Batch, JumpsToThemselvesCountAsTheStepsTheyStandFor) {
  struct Case {
    const char* name;
    uint16_t at;
    std::vector<uint8_t> code;
    uint64_t budget;
    uint32_t max_steps;
  };
  const Case cases[] = {
      {"BRA, budget", 0x8100, {0x80, 0xFE}, 1000, 1u << 20},
      // (A step costs 22 clocks: two bus reads at 8, one internal cycle at 6.)
      {"BRA, budget on a step's end", 0x8100, {0x80, 0xFE}, 22 * 40, 1u << 20},
      {"BRA, budget past a step's end", 0x8100, {0x80, 0xFE}, 22 * 40 + 1, 1u << 20},
      {"BRA, max steps", 0x8100, {0x80, 0xFE}, 1ull << 40, 300},
      {"BRA, one step", 0x8100, {0x80, 0xFE}, 1ull << 40, 1},
      {"BRA, max steps on the trail", 0x8100, {0x80, 0xFE}, 1ull << 40, 3},
      {"BRA, budget on the trail", 0x8100, {0x80, 0xFE}, 22 * 3 + 5, 1u << 20},
      {"BRA at the page's end", 0x8FFE, {0x80, 0xFE}, 1000, 1u << 20},
      {"BRA across the page's end", 0x8FFF, {0x80, 0xFE}, 1000, 1u << 20},  // (a plain read callback)
      {"BRA off the read pages", 0x9100, {0x80, 0xFE}, 1000, 1u << 20},  // (the same)
      {"BRA to the next instruction", 0x8100, {0x80, 0x00, 0x80, 0xFC}, 1000, 1u << 20},
      {"BRL", 0x8200, {0x82, 0xFD, 0xFF}, 5000, 1u << 20},
      {"JMP", 0x8300, {0x4C, 0x00, 0x83}, 5000, 1u << 20},
      {"JMP elsewhere", 0x8300, {0x4C, 0x03, 0x83, 0x4C, 0x00, 0x83}, 5000, 1u << 20},
  };
  uint8_t stops[256] = {};
  BatchRig one, many;  // (one pair for all cases: the totals run on alike)
  std::vector<std::pair<const Case*, uint32_t>> runs;  // (each case without a trail and with one)
  for (const Case& t : cases)
    for (const uint32_t room : {0u, 5u}) runs.push_back({&t, room});
  for (const auto& [tp, room] : runs) {
    const Case& t = *tp;
    SCOPED_TRACE(testing::Message() << t.name << ", trail " << room);
    for (BatchRig* r : {&one, &many}) {
      (*r)->read8 = t.at == 0x8FFF || t.at >= 0x9000 ? i816test::ArrayBus::read8 : stopping_read8;
      r->c.bus.put(0x80FF, {0xEA});  // NOP, run as a single step first
      for (size_t i = 0; i < t.code.size(); i++) r->c.bus.at(t.at + i) = t.code[i];
      (*r)->pc = 0x80FF;
      r->step();
      (*r)->pc = t.at;
    }
    Interp816Batch b = make_batch(stops, t.budget, t.max_steps);
    std::vector<uint32_t> trail(room + 1, 0xDEADBEEF);
    b.trail = room ? trail.data() : nullptr;
    b.trail_room = room;
    g_batch_stop = 0;
    b.write_mark = many.pb.epoch;
    const uint64_t cycles0 = interp816_cycles_total(), insns0 = interp816_insns_total();
    interp816_run_batch(many.cpu(), &b);
    const uint64_t batch_cycles = interp816_cycles_total() - cycles0, batch_insns = interp816_insns_total() - insns0;
    many.cycles += b.cycles;
    many.clock += b.clock;
    if (b.last) many.charge_step(b.last_cycles);
    EXPECT_LT(b.clock, t.budget);
    EXPECT_LE(b.steps, t.max_steps);
    EXPECT_EQ(b.write_step, 0u);
    const uint64_t one_cycles0 = interp816_cycles_total(), one_insns0 = interp816_insns_total();
    std::vector<uint32_t> ran;
    for (uint32_t i = 0; i < b.steps + b.last; i++) {
      const uint32_t pc24 = uint32_t(one->pb) << 16 | one->pc;
      ran.push_back(pc24 | uint32_t(one.c.bus.at(pc24)) << 24);
      one.step();
    }
    const uint32_t kept = std::min(b.steps, room);
    for (uint32_t i = 0; i < kept; i++) EXPECT_EQ(trail[i], ran[i]) << "entry " << i;
    EXPECT_EQ(trail[kept], 0xDEADBEEF) << "no entry past the steps";
    EXPECT_EQ(interp816_cycles_total() - one_cycles0, batch_cycles);
    EXPECT_EQ(interp816_insns_total() - one_insns0, batch_insns);
    EXPECT_EQ(many.cycles, one.cycles);
    EXPECT_EQ(many.clock, one.clock);
    EXPECT_EQ(many->pc, one->pc);
    EXPECT_EQ(many.pb.cycles, one.pb.cycles);
    EXPECT_EQ(many.pb.master, one.pb.master);
    EXPECT_EQ(many.pb.open_bus, one.pb.open_bus);
    // (On the read pages, every jump's last byte is the code's last.)
    if (t.at < 0x8FFF) { EXPECT_EQ(many.pb.open_bus, t.code.back()) << "the jump's last byte on the bus"; }
    EXPECT_EQ(many.pb.last, one.pb.last);
    if (b.last && t.at < 0x9000) { EXPECT_EQ(many.pb.first, one.pb.first); }  // (a read callback does not count)
    if (b.last) { EXPECT_EQ(b.last_sp, one->s); }  // (the jumps leave S alone)
    EXPECT_EQ(many.c.bus.log, one.c.bus.log);
    // The budget or max_steps ended the batch.
    if (t.max_steps < 1000) {
      EXPECT_EQ(b.steps, t.max_steps);
      EXPECT_EQ(b.last, 0) << "nothing runs past max_steps";
    } else
      EXPECT_EQ(b.last, 1) << "the step past the budget is left to the owner";
    EXPECT_GT(b.steps + b.last, t.max_steps < 10 || t.budget < 100 ? 0u : 10u);
  }
}

namespace {

// An owner that remembers calls by site, target and widths, as the
// interpreter bridge does for calls without a body, and lets a remembered
// one pass unless X says otherwise (standing for a call that stops being
// remembered: a new body, new rows). The decision reads only the CPU. With
// a table, the remembered calls are listed for the batch to look up
// (pass_calls) and X plays no part.
struct CallOwner {
  std::set<std::tuple<uint32_t, uint32_t, uint8_t>> known;
  bool table_only = false;
  uint64_t table[64] = {};
  // Without table_only: a table that lists nothing handed along with pass.
  bool empty_table = false;
  uint64_t empty[64] = {};
  void note(const Interp816* c, uint32_t site) {
    known.insert(key(c, site));
    const uint32_t target = (uint32_t(c->pb) << 16) | c->pc;
    table[interp816_call_slot(site, target)] = interp816_call_key(site, target, uint8_t((c->mf << 1) | c->xf));
  }
  static std::tuple<uint32_t, uint32_t, uint8_t> key(const Interp816* c, uint32_t site) {
    return {site, (uint32_t(c->pb) << 16) | c->pc, uint8_t((c->mf << 1) | c->xf)};
  }
  bool goes_on(const Interp816* c, uint32_t site) const {
    return known.count(key(c, site)) && (table_only || (c->x & 0x0E) != 0x08);
  }
  static bool pass(void* ctx, const Interp816* c, uint32_t pc24, uint8_t op) {
    EXPECT_EQ(op, 0x20);
    return static_cast<const CallOwner*>(ctx)->goes_on(c, pc24);
  }
};

// What the owner sees of a run of batches, as the bridge keeps it: the
// first eight opcodes (the trail and the instructions handed back), the
// steps since the write epoch last moved, and the instructions handed back.
struct BatchOwnerView {
  uint32_t head[8] = {};
  uint32_t nhead = 0;
  long since_progress = 0;
  std::vector<uint32_t> handed_back;
  uint64_t opcodes = 0;
};

BatchOwnerView drive_batches(BatchRig& rig, CallOwner& owner, const uint8_t* stops, bool ask, uint64_t budget,
                             long total) {
  BatchOwnerView v;
  uint64_t base = rig.pb.epoch;
  const uint64_t opcodes0 = interp816_opcodes_run_total();
  long done = 0;
  while (done < total) {
    Interp816Batch b = make_batch(stops, budget, uint32_t(total - done));
    if (ask && owner.table_only) {
      b.pass_calls = owner.table;
    } else if (ask) {
      b.pass = CallOwner::pass;
      b.pass_ctx = &owner;
      if (owner.empty_table) b.pass_calls = owner.empty;
    }
    b.trail = v.head + v.nhead;
    b.trail_room = 8 - v.nhead;
    b.write_mark = base;
    g_batch_stop = 0;
    interp816_run_batch(rig.cpu(), &b);
    EXPECT_LT(b.clock, budget);
    rig.cycles += b.cycles;
    rig.clock += b.clock;
    done += b.steps;
    v.nhead += std::min(b.steps, b.trail_room);
    if (b.write_step) {
      v.since_progress = long(b.steps - b.write_step) + 1;
      base = b.write_mark;
    } else {
      v.since_progress += b.steps;
    }
    if (!b.steps && !b.last) {
      const uint32_t pc = (uint32_t(rig->pb) << 16) | rig->pc;
      rig.step();
      if (v.nhead < 8) v.head[v.nhead++] = pc | uint32_t(rig.pb.first) << 24;
    } else if (b.last) {
      rig.charge_step(b.last_cycles);
      const uint8_t op = rig.pb.first;
      v.handed_back.push_back(g_interp816_cur_pc);
      if (v.nhead < 8) v.head[v.nhead++] = g_interp816_cur_pc | uint32_t(op) << 24;
      // A call the owner does not let go on is remembered now.
      if (op == 0x20 && !owner.goes_on(rig.cpu(), g_interp816_cur_pc)) owner.note(rig.cpu(), g_interp816_cur_pc);
    } else {
      continue;
    }
    done++;
    if (rig.pb.epoch != base) {
      v.since_progress = 0;
      base = rig.pb.epoch;
    }
    v.since_progress++;
  }
  v.opcodes = interp816_opcodes_run_total() - opcodes0;
  return v;
}

}  // namespace

// Calls that the owner lets pass inside a batch leave everything exactly as
// ending the batch at each call and going on leaves it: registers, memory,
// the bus's counts, cycles and clocks, the trail, the progress mark, what
// the owner remembered; the calls it does not let pass (not yet known,
// declined by X), those that reach the budget and those after a stop bit
// still come back to it.
TEST(Interp816Batch, CallsTheOwnerLetsPassMatchEndingAtEachCall) {
  struct Case {
    const char* name;
    uint64_t budget;
    bool pages;
    bool hook;
    bool pass_set;
    bool known = false;  // the call remembered from the start
    bool table = false;  // looked up in pass_calls
    bool stack_on_callbacks = false;  // a call's pushes set the stop bit
    bool empty_table = false;  // pass, with a table that lists nothing
  };
  const Interp816PreOpcode hook = [](void*, Interp816* cpu, uint32_t, uint8_t op) {
    if (op == 0xCA) cpu->a ^= 0x0101;
    return false;
  };
  const Case cases[] = {
      {"pages", 1ull << 40, true, false, true},
      {"pages, small budget", 90, true, false, true},
      {"callbacks", 1ull << 40, false, false, true},
      {"pre-opcode hook", 1ull << 40, true, true, true},
      {"no pass set", 1ull << 40, true, false, false},
      {"remembered from the start", 1ull << 40, true, false, true, true},
      {"table", 1ull << 40, true, false, true, false, true},
      {"table, small budget", 90, true, false, true, false, true},
      {"table, callbacks", 1ull << 40, false, false, true, false, true},
      {"table, pre-opcode hook", 1ull << 40, true, true, true, false, true},
      {"table, remembered from the start", 1ull << 40, true, false, true, true, true},
      {"table, stack on the callbacks", 1ull << 40, true, false, true, true, true, true},
      {"stack on the callbacks", 1ull << 40, true, false, true, true, false, true},
      {"empty table and pass", 1ull << 40, true, false, true, false, false, false, true},
      {"empty table and pass, small budget", 90, true, false, true, false, false, false, true},
  };
  uint8_t ended[256] = {}, asked[256] = {};
  ended[0x20] = 1;
  asked[0x20] = 2;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    BatchRig one(k.pages), many(k.pages);
    if (k.hook) one->pre_opcode = many->pre_opcode = hook;
    CallOwner owner_one, owner_many;
    owner_one.table_only = owner_many.table_only = k.table;
    owner_many.empty_table = k.empty_table;
    if (k.stack_on_callbacks) one->s = many->s = 0x0FF0;
    if (k.known) {
      for (BatchRig* r : {&one, &many}) {  // (the CPU as at the call)
        (*r)->mf = (*r)->xf = 0;
        (*r)->pc = 0x802A;
      }
      owner_one.note(one.cpu(), 0x00800F);
      owner_many.note(many.cpu(), 0x00800F);
      for (BatchRig* r : {&one, &many}) {
        (*r)->mf = (*r)->xf = 1;
        (*r)->pc = 0x8000;
      }
    }
    const long kSteps = 3000;
    const BatchOwnerView a = drive_batches(one, owner_one, ended, true, k.budget, kSteps);
    const BatchOwnerView b = drive_batches(many, owner_many, asked, k.pass_set, k.budget, kSteps);
    expect_rigs_match(many, one);
    EXPECT_EQ(std::vector<uint32_t>(b.head, b.head + 8), std::vector<uint32_t>(a.head, a.head + 8));
    EXPECT_EQ(b.nhead, a.nhead);
    EXPECT_EQ(b.since_progress, a.since_progress);
    EXPECT_EQ(b.opcodes, a.opcodes);
    EXPECT_EQ(b.opcodes, uint64_t(kSteps));
    EXPECT_EQ(owner_many.known, owner_one.known);
    ASSERT_EQ(owner_one.known.size(), 1u) << "one call site, one target, one width";
    // The calls handed back: with a pass, only those not let go on (the
    // first, those X declines) or ended by the budget or a stop bit.
    const auto calls = [&](const BatchOwnerView& v, const BatchRig& r) {
      long n = 0;
      for (uint32_t pc : v.handed_back) n += r.c.bus.mem[pc & 0xFFFF] == 0x20;
      return n;
    };
    const long calls_one = calls(a, one), calls_many = calls(b, many);
    if (!k.pass_set || k.stack_on_callbacks) {
      EXPECT_EQ(calls_many, calls_one) << "every call came back";
    } else if (k.budget > 1000) {
      EXPECT_GT(calls_one, 100);
      EXPECT_LT(calls_many * 3, calls_one) << "remembered calls passed";
      EXPECT_GE(calls_many, k.known ? 0 : 1) << "the first call came back";
      if (!k.table) { EXPECT_GT(calls_many, 1) << "declined calls came back"; }
      if (k.known) { EXPECT_EQ(b.head[6], 0x2000800Fu) << "a passing call in the trail"; }
    }
  }
}

namespace {
// A write callback through which the owner takes every call out of its
// table (its writes to $2100), the batch going on.
uint64_t* g_unlisted_table = nullptr;
void unlisting_write8(void* o, uint32_t a, uint8_t v) {
  if (a == 0x2100) std::fill_n(g_unlisted_table, 64, 0);
  i816test::ArrayBus::write8(o, a, v);
}
}  // namespace

// Calls in one batch that follow one another, each looked up in pass_calls
// by its own site, target and widths, and in the table as it stands then:
// one listed lets pass only itself, and only while it is listed.
TEST(Interp816Batch, EachCallIsLookedUpByItsOwnSiteTargetAndWidths) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;  // at $00:8000; the call at $8001 listed, at M = X = 0
    uint32_t steps;             // the steps that pass before the call left to the owner
    uint32_t left_at;           // that call's site
  };
  const Case cases[] = {
      // nop / jsr $8010 / jsr $8020 ($8010, $8020: rts)
      {"another site and target", {0xEA, 0x20, 0x10, 0x80, 0x20, 0x20, 0x80}, 3, 0x008004},
      // nop / jsr $8010 / jsr $8010
      {"the same target from another site", {0xEA, 0x20, 0x10, 0x80, 0x20, 0x10, 0x80}, 3, 0x008004},
      // nop / jsr $8010 / sep #$30 / bra $8000
      {"the same call at other widths", {0xEA, 0x20, 0x10, 0x80, 0xE2, 0x30, 0x80, 0xF8}, 6, 0x008001},
      // nop / jsr $8010 / sta $2100 (the owner's, which unlists it) / bra $8000
      {"the same call unlisted by a callback", {0xEA, 0x20, 0x10, 0x80, 0x8D, 0x00, 0x21, 0x80, 0xF7}, 6,
       0x008001},
  };
  uint8_t asked[256] = {};
  asked[0x20] = 2;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    BatchRig rig;
    for (size_t i = 0; i < k.code.size(); i++) rig.c.bus.at(uint32_t(0x8000 + i)) = k.code[i];
    rig.c.bus.put(0x8010, {0x60});
    rig.c.bus.put(0x8020, {0x60});
    rig->mf = rig->xf = 0;
    rig->pc = 0x8010;  // (the CPU as at the listed call)
    CallOwner owner;
    owner.note(rig.cpu(), 0x008001);
    rig->pc = 0x8000;
    g_unlisted_table = owner.table;
    rig->write8 = unlisting_write8;
    Interp816Batch b = make_batch(asked, 1ull << 40, 100);
    b.pass_calls = owner.table;
    b.write_mark = rig.pb.epoch;
    g_batch_stop = 0;
    interp816_run_batch(rig.cpu(), &b);
    EXPECT_EQ(b.steps, k.steps);
    EXPECT_EQ(b.last, 1);
    EXPECT_EQ(g_interp816_cur_pc, k.left_at);
    // The same record again, its last batch ended just past the listed
    // call, and then with the call taken out of the table, or with another
    // table that lists nothing: the call is left to the owner.
    const uint64_t none[64] = {};
    for (const bool same_table : {true, false}) {
      rig->mf = rig->xf = 0;
      rig->pc = 0x8010;
      owner.note(rig.cpu(), 0x008001);
      rig->pc = 0x8000;
      b.pass_calls = owner.table;
      b.max_steps = 2;
      interp816_run_batch(rig.cpu(), &b);
      EXPECT_EQ(b.steps, 2u);
      rig->pc = 0x8000;
      b.max_steps = 100;
      if (same_table)
        std::fill_n(owner.table, 64, 0);
      else
        b.pass_calls = none;
      interp816_run_batch(rig.cpu(), &b);
      EXPECT_EQ(b.steps, 1u) << same_table;
      EXPECT_EQ(b.last, 1);
      EXPECT_EQ(g_interp816_cur_pc, 0x008001u);
    }
  }
}

namespace {

// A hook that acts on one opcode alone, another than the game's: INY adds
// 2, flags by the result as INY sets them.
bool iny_adds_two(void*, Interp816* c, uint32_t, uint8_t op) {
  if (op != 0xC8) return false;
  const uint16_t mask = c->xf ? 0x00FF : 0xFFFF;
  c->y = uint16_t((c->y + 2) & mask);
  const uint8_t top = c->xf ? uint8_t(c->y >> 7) : uint8_t(c->y >> 15);
  interp816_setFlags(c, uint8_t((interp816_getFlags(c) & ~0x82) | (c->y == 0 ? 0x02 : 0) | (top ? 0x80 : 0)));
  return true;
}
const Interp816Quirks kInyQuirks = {iny_adds_two, nullptr, true, 0xC8, true, true};

}  // namespace

// Batches on a record with a hook that acts on one opcode alone (the
// game's PEA hook, and one on INY) leave everything as the steps one at a
// time with the hook do: PEA #$C2AE clears Y, every PEA reads and pushes
// through the callbacks (here plain ones, so that the batches run on past
// them), the rest as without a hook; width changes, calls, a jump and the
// hook's steps left over at the budget or the stop flag included.
TEST(Interp816Batch, AOneOpcodeHookActsInBatchesAsOneStepAtATime) {
  const std::vector<uint8_t> code = {
      0xC2, 0x30,        // 8400 REP #$30
      0xF4, 0xAE, 0xC2,  // 8402 PEA #$C2AE
      0xFA,              // 8405 PLX
      0xC8,              // 8406 INY
      0xF4, 0x34, 0x12,  // 8407 PEA #$1234
      0x68,              // 840A PLA
      0x69, 0x01, 0x01,  // 840B ADC #$0101
      0xE2, 0x20,        // 840E SEP #$20
      0x69, 0x01,        // 8410 ADC #$01
      0x20, 0x20, 0x84,  // 8412 JSR $8420
      0x80, 0xE9,        // 8415 BRA $8400
  };
  const std::vector<uint8_t> sub = {0xF4, 0xAE, 0xC2, 0x7A, 0xC8, 0x60};  // PEA #$C2AE ; PLY ; INY ; RTS
  struct Hook {
    const char* name;
    const Interp816Quirks* quirks;
    uint16_t y;  // after the INY at $8406, where the steps end
  };
  const Hook hooks[] = {
      {"the game's PEA hook", GameCpuQuirks(), 1},  // the last PEA was #$C2AE
      {"INY adds 2", &kInyQuirks, 0xC2B2},          // PLY took $C2AE, two INYs since
  };
  struct Case {
    const char* name;
    uint64_t budget;
    bool pages;
    bool stopping_writes;
  };
  const Case cases[] = {
      {"pages", 1ull << 40, true, false},
      {"pages, small budget", 100, true, false},
      {"callbacks", 1ull << 40, false, false},
      {"pushes stop the batch", 1ull << 40, true, true},
  };
  const uint8_t stops[256] = {};
  for (const Hook& h : hooks) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(h.name) + ", " + k.name);
      BatchRig one(k.pages), many(k.pages);
      for (BatchRig* r : {&one, &many}) {
        for (size_t i = 0; i < code.size(); i++) r->c.bus.at(0x8400 + i) = code[i];
        for (size_t i = 0; i < sub.size(); i++) r->c.bus.at(0x8420 + i) = sub[i];
        (*r)->pc = 0x8400;
        (*r)->y = 0x5555;
        interp816_set_quirks(r->cpu(), h.quirks);
        if (k.pages) (*r)->read8 = i816test::ArrayBus::read8;
        if (!k.stopping_writes) (*r)->write8 = i816test::ArrayBus::write8;
      }
      CallOwner owner_one, owner_many;
      const long kSteps = 2000;
      for (long i = 0; i < kSteps; i++) one.step();
      const BatchOwnerView v = drive_batches(many, owner_many, stops, false, k.budget, kSteps);
      expect_rigs_match(many, one);
      EXPECT_EQ(v.opcodes, uint64_t(kSteps));
      EXPECT_EQ(one->y, h.y);
      if (!k.stopping_writes && k.budget > 1000) { EXPECT_LT(v.handed_back.size(), 10u) << "PEA passed in batches"; }
    }
  }
}

// Code is read as it stands when each instruction runs, not as an earlier
// pass found it: a loop of quiet steps rewritten as the batch runs it (an
// opcode turned from INX to DEX and back, an immediate moved on), by a
// store through the code's own write page or through a callback that lets
// the batch go on, or by the owner between batches; and the same bytes run
// at the other accumulator width from one batch to the next. Every batch
// must leave the rig as one step at a time leaves it.
TEST(Interp816Batch, CodeRewrittenOrWidthsChangedRunAsTheyStandThen) {
  const uint8_t stops[256] = {};
  enum Change { kByPage, kByCallback, kBetween, kWidths };
  struct Case {
    Change change;
    uint32_t max_steps;
  };
  // $8002: LDA #$01 ; CLC ; ADC #$02 ; INX ; INX (at $8007), then, where
  // the program rewrites itself: STA $1100 ; LDA $8007 ; EOR #$22 ;
  // STA $8007 ; INC $8003 ; BRA $8002; else BRA $8002. At a 16-bit
  // accumulator the same bytes are LDA #$1801 ; ADC #$E802 ; INX ; BRA.
  const std::initializer_list<uint8_t> kSelf = {0xA2, 0x00, 0xA9, 0x01, 0x18, 0x69, 0x02, 0xE8, 0xE8,
                                                0x8D, 0x00, 0x11, 0xAD, 0x07, 0x80, 0x49, 0x22, 0x8D,
                                                0x07, 0x80, 0xEE, 0x03, 0x80, 0x80, 0xE9};
  const std::initializer_list<uint8_t> kPlain = {0xA2, 0x00, 0xA9, 0x01, 0x18, 0x69, 0x02, 0xE8, 0xE8, 0x80, 0xF7};
  for (const Case& k : {Case{kByPage, 1u << 20}, Case{kByCallback, 1u << 20}, Case{kBetween, 7},
                        Case{kBetween, 12}, Case{kWidths, 9}}) {
    SCOPED_TRACE(testing::Message() << "change " << int(k.change) << " max " << k.max_steps);
    BatchRig one, many;
    for (BatchRig* r : {&one, &many}) {
      r->c.bus.put(0x8000, k.change == kByPage || k.change == kByCallback ? kSelf : kPlain);
      if (k.change == kByPage) r->pb.wpages[0x008] = &r->c.bus.at(0x8000);
      if (k.change == kByCallback) (*r)->write8 = i816test::ArrayBus::write8;  // (no stop)
      r->step();  // (the profiler switches: see LongBatchesMatchOneStepAtATime)
    }
    // The owner's change between batches, to both rigs alike.
    const auto change = [&] {
      for (BatchRig* r : {&one, &many}) {
        if (k.change == kBetween) {
          r->c.bus.at(0x8007) ^= 0x22;
          r->c.bus.at(0x8003)++;
        } else if (k.change == kWidths) {
          interp816_setFlags(r->cpu(), interp816_getFlags(r->cpu()) ^ 0x20);
        }
      }
    };
    const long kSteps = 3000;
    long done = 0, longest = 0;
    while (done < kSteps) {
      Interp816Batch b = make_batch(stops, 1ull << 40, uint32_t(std::min<long>(k.max_steps, kSteps - done)));
      g_batch_stop = 0;
      b.write_mark = many.pb.epoch;
      interp816_run_batch(many.cpu(), &b);
      many.cycles += b.cycles;
      many.clock += b.clock;
      longest = std::max<long>(longest, b.steps);
      uint32_t n = b.steps;
      if (b.last) {
        many.charge_step(b.last_cycles);
        n++;
      } else if (b.steps == 0) {
        many.step();
        n++;
      }
      for (uint32_t i = 0; i < n; i++) one.step();
      done += n;
      change();
    }
    EXPECT_GT(longest, long(std::min<uint32_t>(k.max_steps, 600)) - 1) << "batches that ran on";
    expect_rigs_match(many, one);
  }
}
