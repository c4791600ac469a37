// Direct checks of the body kit and of what the comparison cannot show: call
// and tail-call results, the entry stub, block costs against the 65816 cycle
// rules, and the random-number routine's beam sampling.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/bank00.h"
#include "game/bank00_rows.h"
#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bodies/kit.h"
#include "snes/memory_map.h"
#include "game/check/harness.h"
#include "tests/game/harness_suite.h"

namespace {

using b00test::Harness;
using b00test::StartState;

int g_callee_result = 0;
int g_callee_calls = 0;

int fake_callee_M1X1(CpuState* cpu) {
  g_callee_calls++;
  cpu->s = uint16_t(cpu->s + 3);
  return g_callee_result;
}

// JSL $00:8245 (enable_nmi, interpreted when no body fits), then LDA #$77.
int fake_caller_M1X1(CpuState* cpu) {
  KIT_ENTER("fake_caller_M1X1", 0x00);
  static const kit::Bodies kCallee = {{nullptr, nullptr, nullptr, fake_callee_M1X1}};
  KIT_CALL(kit::jsl(cpu, F, 0x009100, 0x008245, kCallee));
  kit::lda8(cpu, 0x77);
  RecompStackPop();
  return 0;
}

int fake_tail_M1X1(CpuState* cpu) {
  KIT_ENTER("fake_tail_M1X1", 0x00);
  static const kit::Bodies kCallee = {{nullptr, nullptr, nullptr, fake_callee_M1X1}};
  return kit::tail(cpu, F, 0x009200, 0x008245, kCallee);
}

// A return into the caller's caller: the inner routine drops its own return
// address, so its RTS lands in the outer routine's frame. The middle routine
// must be left without running its code after the call.
int fake_inner_M1X1(CpuState* cpu) {
  KIT_ENTER("fake_inner_M1X1", 0x00);
  kit::pull8(cpu);
  kit::pull8(cpu);
  return kit::rts(cpu, F, 0x009322);
}
int fake_middle_M1X1(CpuState* cpu) {
  KIT_ENTER("fake_middle_M1X1", 0x00);
  static const kit::Bodies kInner = {{nullptr, nullptr, nullptr, fake_inner_M1X1}};
  KIT_CALL(kit::jsr(cpu, F, 0x009310, 0x009320, kInner));
  kit::lda8(cpu, 0x66);
  return kit::rts(cpu, F, 0x009313);
}
int fake_outer_M1X1(CpuState* cpu) {
  KIT_ENTER("fake_outer_M1X1", 0x00);
  static const kit::Bodies kMiddle = {{nullptr, nullptr, nullptr, fake_middle_M1X1}};
  KIT_CALL(kit::jsr(cpu, F, 0x009300, 0x009310, kMiddle));
  kit::ldx8(cpu, 0x55);
  RecompStackPop();
  return 0;
}

class Kit : public HarnessSuite<Kit> {
 protected:
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank00_rows(&n);
    ASSERT_TRUE(h().Load("bank00_core", rows, n));
  }
  void SetUp() override {
    g_callee_calls = 0;
    g_callee_result = 0;
  }
};

TEST_F(Kit, CallResultsTravelUpByOneAndTailJumpsPassThemUnchanged) {
  struct {
    int callee;
    int caller;
    uint8_t a_low;  // 0x77 only when the caller went on after the call
  } cases[] = {{0, 0, 0x77}, {1, 0, 0x00}, {3, 2, 0x00}};
  for (const auto& c : cases) {
    StartState st;
    st.a = 0;
    g_callee_result = c.callee;
    auto out = h().RunNative(fake_caller_M1X1, st);
    EXPECT_EQ(out.result, c.caller) << c.callee;
    EXPECT_EQ(out.cpu.a & 0xFF, c.a_low) << c.callee;
    EXPECT_EQ(g_recomp_stack_top, 0) << "pushed and popped once on every way out";
    g_callee_result = c.callee;
    EXPECT_EQ(h().RunNative(fake_tail_M1X1, st).result, c.callee);
  }
}

TEST_F(Kit, ReturnIntoTheCallersFrameLeavesTheMiddleRoutine) {
  StartState st;
  st.a = 0;
  st.x = 0;
  auto out = h().RunNative(fake_outer_M1X1, st);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.cpu.a & 0xFF, 0x00) << "the middle routine's code after its call did not run";
  EXPECT_EQ(out.cpu.x & 0xFF, 0x55) << "the outer routine went on after its call";
  EXPECT_EQ(out.cpu.s, uint16_t(st.s - 3)) << "both calls' return addresses are off the stack";
  EXPECT_EQ(g_recomp_stack_top, 0);
}

TEST_F(Kit, CallChoosesTheBodyByWidthsOrTheInterpreter) {
  StartState st;
  st.p = 0x30;
  h().RunNative(fake_caller_M1X1, st);
  EXPECT_EQ(g_callee_calls, 1);
  st.p = 0x10;  // M = 0: no body, enable_nmi's code is interpreted
  auto out = h().RunNative(fake_caller_M1X1, st);
  EXPECT_EQ(g_callee_calls, 1);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.cpu.s, uint16_t(st.s - 3)) << "the interpreted RTL returned to the caller, whose own return address stays";
  EXPECT_EQ(out.cpu.a & 0xFF, 0x77);
}

// Fixed costs against the 65816 cycle rules for the widths of each body.
TEST_F(Kit, BlockCostsFollowTheCycleRules) {
  struct {
    const char* what;
    RecompBody body;
    uint8_t p;
    uint8_t kind;
    uint64_t cycles;
  } cases[] = {
      {"disable_nmi", disable_nmi_M1X1, 0x30, 3, 20},
      {"enable_nmi", enable_nmi_M1X1, 0x30, 3, 12},
      {"dma_wram_gen_purpose", dma_wram_gen_purpose_M0X1, 0x10, 3, 57},
      {"random_number_gen M1X1", random_number_gen_M1X1, 0x30, 3, 44},
      {"random_number_gen M0X0", random_number_gen_M0X0, 0x00, 3, 44},
      {"push_sound_queue M1X1", push_sound_queue_M1X1, 0x30, 3, 21},
      {"push_sound_queue M0X1", push_sound_queue_M0X1, 0x10, 3, 24},
      {"push_sound_queue_pres_x", push_sound_queue_pres_x_M1X1, 0x30, 2, 25},
      {"next_irq", next_irq_M1X1, 0x30, 2, 22},
  };
  for (const auto& c : cases) {
    StartState st;
    st.p = c.p;
    st.kind = c.kind;
    st.mem = {{0x000057, {0x00, 0x00}}};
    EXPECT_EQ(h().RunNative(c.body, st).cycles, c.cycles) << c.what;
  }
  // Direct page off a page boundary: one more cycle per direct-page instruction.
  StartState st;
  st.kind = 2;
  st.dp = 0x0001;
  EXPECT_EQ(h().RunNative(push_sound_queue_pres_x_M1X1, st).cycles, 28u);
  st.dp = 0x0100;
  EXPECT_EQ(h().RunNative(push_sound_queue_pres_x_M1X1, st).cycles, 25u);
}

// Master clocks of a block as the console spends them: code fetches at the
// bank's ROM speed (6 in FastROM: banks $80+ with MEMSEL bit 0), internal
// cycles 6, work RAM 8, the old joypad ports ($4000-$41FF) 12.
TEST(KitClocks, BlockCostsFollowTheAccessSpeeds) {
  struct {
    const char* what;
    uint8_t bank, memsel;
    uint64_t cycles, master;
  } cases[] = {
      // NOP 8+6, XBA 8+6+6, REP #$30 8+8+6, RTS 8+6+6+8+8+6.
      {"bank $00", 0x00, 0, 14, 14 + 20 + 22 + 42},
      {"bank $00, FastROM on", 0x00, 1, 14, 98},
      {"bank $80, FastROM off", 0x80, 0, 14, 98},
      {"bank $80, FastROM on", 0x80, 1, 14, 12 + 18 + 18 + 40},
  };
  const uint8_t memsel0 = g_memsel;
  for (const auto& c : cases) {
    memmap_memsel_write(c.memsel);
    kit::Frame f{"clocks", 0x01F0, 0, -1, c.bank, false};
    const uint64_t cy0 = g_cpu.cycles, m0 = g_cpu.master_cycles;
    kit::charge(&g_cpu, f, KIT_COST(1, 1, {0xEA}, {0xEB}, {0xC2, 0x30}, {0x60}));
    EXPECT_EQ(g_cpu.cycles - cy0, c.cycles) << c.what;
    EXPECT_EQ(g_cpu.master_cycles - m0, c.master) << c.what;
  }
  memmap_memsel_write(memsel0);
  // LDA $4016: three fetches and a 12-clock port read; STA $0118 with
  // 16-bit A: three fetches, two work-RAM writes.
  kit::Frame f{"clocks", 0x01F0, 0, -1, 0x00, false};
  uint64_t m0 = g_cpu.master_cycles;
  kit::charge(&g_cpu, f, KIT_COST(1, 1, {0xAD, 0x16, 0x40}));
  EXPECT_EQ(g_cpu.master_cycles - m0, 36u);
  m0 = g_cpu.master_cycles;
  kit::charge(&g_cpu, f, KIT_COST(0, 1, {0x8D, 0x18, 0x01}));
  EXPECT_EQ(g_cpu.master_cycles - m0, 40u);
  // JMP ($9000,X) reads its table from the code's bank: in FastROM three
  // fetches, an internal cycle and the two table bytes at 6 each.
  for (uint8_t memsel : {0, 1}) {
    memmap_memsel_write(memsel);
    kit::Frame fast{"clocks", 0x01F0, 0, -1, 0x80, false};
    m0 = g_cpu.master_cycles;
    kit::charge(&g_cpu, fast, KIT_COST(1, 1, {0x7C, 0x00, 0x90}));
    EXPECT_EQ(g_cpu.master_cycles - m0, memsel ? 36u : 46u) << "MEMSEL " << int(memsel);
  }
  memmap_memsel_write(memsel0);
}

// The block cost counts an operand at D = 0 and DB = 0; the access itself
// pays the difference to where it really lands.
TEST(KitClocks, AccessesPayTheirRealRegionSpeed) {
  CpuState& c = g_cpu;
  c.dp = 0x2100;  // $18 -> $2118, a 6-clock register, counted as work RAM (8)
  uint64_t m0 = c.master_cycles;
  const kit::Ea d = kit::dp(&c, kit::Frame{"clocks", 0x01F0, 0, -1, 0x00, false}, 0x18);
  EXPECT_EQ(d.adj, -2);
  c.db = 0x7E;  // $2100 in bank $7E is work RAM (8), counted as a register (6)
  EXPECT_EQ(kit::abs(&c, 0x2100).adj, 2);
  c.db = 0x00;
  EXPECT_EQ(kit::abs(&c, 0x2100).adj, 0);
  c.dp = 0x0000;
  EXPECT_EQ(c.master_cycles, m0);
}

TEST_F(Kit, GameModeTableReadCostsACycleOnAPageCrossing) {
  // Mode $2C reads $816C + $84 (same page), mode $32 reads $816C + $96
  // (next page); both table entries point at the same divided fade.
  auto cost = [&](uint8_t mode) {
    StartState st;
    st.mem = {{0x000118, {mode}}, {0x000202, {0x05}}};
    return h().RunNative(run_current_gamemode_M1X1, st).cycles;
  };
  // Both land in a divided fade that only counts down: DEC/BPL 8 + 1 taken + PLB/RTL 10.
  const uint64_t same = cost(0x2C), crossing = cost(0x32);
  EXPECT_EQ(crossing, same + 1);
}

TEST_F(Kit, StubRunsTheInterpreterWithoutAFittingBody) {
  StartState st;
  st.p = 0x20;  // M1X0: random_number_gen has no body for it
  st.mem = {{0x007970, {0x00, 0x00}}};
  auto out = h().RunNative(random_number_gen, st);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.cpu.s, st.s);
  EXPECT_EQ(out.cpu.mf, 1);
  EXPECT_EQ(out.cpu.xf, 0) << "the caller's widths came back through PLP";
}

// A body whose result an entry function does not let pass; it leaves S
// somewhere else, as a return into an ancestor frame does.
int g_leak_result = 0;
int leaks_M1X1(CpuState* cpu) {
  cpu->s = uint16_t(cpu->s + 7);
  return g_leak_result;
}

TEST(KitStub, ALeakedResultIsReportedOnceAndTheFrameLeftAsAReturnWould) {
  static const kit::Bodies kB = {{nullptr, nullptr, nullptr, leaks_M1X1}};
  struct Case {
    const char* label;
    int result;
    uint8_t kind;
    int ret_size;
    uint16_t s_after;  // entry S $01F0 plus the return address
  } cases[] = {
      {"leak_rtl_entered_by_jsr", 1, 2, 3, 0x01F3},  // the routine's own return size wins
      {"leak_yield_entered_by_jsr", kRecompYieldUnwind, 2, 0, 0x01F2},
      {"leak_entered_by_jsl", 2, 3, 0, 0x01F3},
      {"leak_entered_by_jump", 1, 0, 0, 0x01F0},
  };
  for (const Case& c : cases) {
    g_leak_result = c.result;
    std::string err;
    for (int pass = 0; pass < 2; pass++) {
      g_cpu.mf = 1;
      g_cpu.xf = 1;
      g_cpu.s = 0x01F0;
      g_cpu.entry_kind = c.kind;
      testing::internal::CaptureStderr();
      const int r = kit::stub(&g_cpu, c.label, 0x009000, kB, c.ret_size);
      err += testing::internal::GetCapturedStderr();
      EXPECT_EQ(r, 0) << c.label;
      EXPECT_EQ(g_cpu.s, c.s_after) << c.label;
    }
    const std::string line =
        "[recomp] non-local-return SKIP_" + std::to_string(c.result) + " leaked past void alias " + c.label + "\n";
    EXPECT_EQ(err, line) << "reported once: " << c.label;
  }
  g_leak_result = 0;
}

TEST_F(Kit, RandomNumbersAddTheSampledBeamWord) {
  auto run = [&](uint16_t seed, uint8_t p) {
    StartState st;
    st.p = p;
    st.clock_offset = 5000;
    st.mem = {{0x007970, {uint8_t(seed), uint8_t(seed >> 8)}}};
    return h().RunNative(p & 0x20 ? random_number_gen_M1X1 : random_number_gen_M0X1, st);
  };
  auto word = [](const b00test::Outcome& o) {
    return uint16_t(o.sram[0x1970] | (o.sram[0x1971] << 8));
  };
  const auto base = run(0x0000, 0x10);
  const uint16_t w = word(base);
  EXPECT_EQ(base.cpu.a, w);
  // Same beam position: the same word is added; no carry survives the PLP.
  const auto high = run(0xFFFF, 0x10);
  EXPECT_EQ(word(high), uint16_t(w + 0xFFFF));
  EXPECT_EQ(high.cpu.c, 0);
  // 8-bit caller: A's low byte and B hold the new value.
  const auto narrow = run(0x1234, 0x30);
  EXPECT_EQ(narrow.cpu.a, uint16_t(w + 0x1234));
  EXPECT_EQ(narrow.cpu.mf, 1);
  // Decimal flag set by the caller: still set after the return.
  const auto dec = run(0x0000, 0x18);
  EXPECT_EQ(dec.cpu.d, 1);
}

// The body latches the H/V counters where the interpreter does, at the
// clock of its own LDA $2137 halfway through the block (after PHP and SEP,
// and the DRAM refresh owed there): the sampled word, the stored number and
// the clocks agree at every beam position, across a refresh pause and a line
// end among them.
TEST_F(Kit, RandomNumbersLatchTheBeamAtTheInterpretersClock) {
  struct Case {
    RecompBody body;
    uint8_t p;
  } widths[] = {{random_number_gen_M1X1, 0x30}, {random_number_gen_M0X1, 0x10}, {random_number_gen_M0X0, 0x00}};
  const uint64_t offsets[] = {0, 37, 530, 1300, 1350, 5000, 123457, 300001};
  for (const Case& c : widths)
    for (uint64_t at : offsets) {
      SCOPED_TRACE(testing::Message() << "p=" << int(c.p) << " at +" << at);
      StartState st;
      st.p = c.p;
      st.clock_offset = at;
      st.mem = {{0x007970, {0x34, 0x12}}};
      EXPECT_TRUE(h().Compare(c.body, 0x008408, st));
    }
}

// The kit's inline paths do what the runtime's functions do: the same
// values, open bus, memory, store-hook calls and write log, the same call
// stack, refresh charge and watchdog count. Each case runs once through the
// runtime and once through the kit from the same state.
int g_hook_calls = 0;
uint16_t g_hook_addr = 0;
void count_store(uint16_t address, uint32_t) {
  g_hook_calls++;
  g_hook_addr = address;
}

TEST_F(Kit, InlinePathsMatchTheRuntime) {
  struct Access {
    uint8_t bank;
    uint16_t addr;
  } accesses[] = {{0x7E, 0x0100}, {0x7E, 0xFFFF}, {0x7F, 0xFFFF}, {0x00, 0x1FFF}, {0x00, 0x1E71},
                  {0x00, 0x1E74}, {0x7E, 0x1E78}, {0x7F, 0x1E74}, {0x3F, 0x1E79}, {0x80, 0x0010},
                  {0x00, 0x2000}, {0x00, 0x8000}, {0x40, 0x1000}, {0x70, 0x0042}};
  StartState st;
  h().RunNative(disable_nmi_M1X1, st);  // a console in its start state
  cpu_set_stage_window_store_hook(count_store);
  const std::vector<uint8_t> sram(g_sram, g_sram + g_sram_size);
  for (const Access& a : accesses) {
    SCOPED_TRACE(testing::Message() << std::hex << unsigned(a.bank) << ":" << a.addr);
    struct After {
      uint16_t v8, v16;
      uint8_t bus8, bus16, bus_w8, bus_w16;
      std::vector<uint8_t> wram;
      int hooks;
      uint16_t hook_addr;
    };
    auto run = [&](bool kit_path) {
      std::memset(g_cpu.ram, 0x5A, 0x20000);
      std::memcpy(g_sram, sram.data(), sram.size());
      g_cpu.ram[0x0100] = 0x12;
      g_cpu.ram[0x1FFF] = 0x34;
      g_cpu.open_bus = 0xEE;
      g_hook_calls = 0;
      g_hook_addr = 0;
      After o{};
      o.v8 = kit_path ? kit::bus_rd8(&g_cpu, a.bank, a.addr) : cpu_read8(&g_cpu, a.bank, a.addr);
      o.bus8 = g_cpu.open_bus;
      o.v16 = kit_path ? kit::bus_rd16(&g_cpu, a.bank, a.addr) : cpu_read16(&g_cpu, a.bank, a.addr);
      o.bus16 = g_cpu.open_bus;
      if (a.bank == 0x00 && a.addr >= 0x2000) return o;  // registers and ROM are read only here
      kit_path ? kit::bus_wr8(&g_cpu, a.bank, a.addr, 0xA1) : cpu_write8(&g_cpu, a.bank, a.addr, 0xA1);
      o.bus_w8 = g_cpu.open_bus;
      kit_path ? kit::bus_wr16(&g_cpu, a.bank, a.addr, 0xB2C3) : cpu_write16(&g_cpu, a.bank, a.addr, 0xB2C3);
      o.bus_w16 = g_cpu.open_bus;
      o.wram.assign(g_cpu.ram, g_cpu.ram + 0x20000);
      o.wram.insert(o.wram.end(), g_sram, g_sram + g_sram_size);
      o.hooks = g_hook_calls;
      o.hook_addr = g_hook_addr;
      return o;
    };
    const After ref = run(false), got = run(true);
    EXPECT_EQ(got.v8, ref.v8);
    EXPECT_EQ(got.v16, ref.v16);
    EXPECT_EQ(got.bus8, ref.bus8);
    EXPECT_EQ(got.bus16, ref.bus16);
    EXPECT_EQ(got.bus_w8, ref.bus_w8);
    EXPECT_EQ(got.bus_w16, ref.bus_w16);
    EXPECT_TRUE(got.wram == ref.wram);
    EXPECT_EQ(got.hooks, ref.hooks);
    EXPECT_EQ(got.hook_addr, ref.hook_addr);
  }
  cpu_set_stage_window_store_hook(nullptr);

  // long,X with the bank a constant (the bodies' form) against the 24-bit
  // sum through the bus: the index staying in the operand's bank, and
  // carrying past $FFFF into the next bank ($7E:FFF0,X reaching $7F).
  for (uint16_t x : {0x0000, 0x0005, 0x000F, 0x0010, 0x0020, 0x7FFF}) {
    SCOPED_TRACE(testing::Message() << "X " << std::hex << x);
    struct Site {
      uint32_t base;
      uint8_t (*rd8)(CpuState*);
      uint16_t (*rd16)(CpuState*);
      void (*wr8)(CpuState*, uint8_t);
      void (*wr16)(CpuState*, uint16_t);
    } sites[] = {
        {0x7EFFF0, [](CpuState* c) { return kit::rd8_lx(c, 0x7E, 0xFFF0); },
         [](CpuState* c) { return kit::rd16_lx(c, 0x7E, 0xFFF0); },
         [](CpuState* c, uint8_t v) { kit::wr8_lx(c, 0x7E, 0xFFF0, v); },
         [](CpuState* c, uint16_t v) { kit::wr16_lx(c, 0x7E, 0xFFF0, v); }},
        {0x702D6E, [](CpuState* c) { return kit::rd8_lx(c, 0x70, 0x2D6E); },
         [](CpuState* c) { return kit::rd16_lx(c, 0x70, 0x2D6E); },
         [](CpuState* c, uint8_t v) { kit::wr8_lx(c, 0x70, 0x2D6E, v); },
         [](CpuState* c, uint16_t v) { kit::wr16_lx(c, 0x70, 0x2D6E, v); }},
    };
    for (const Site& site : sites) {
      const uint32_t at = site.base + x;
      const uint8_t bank = uint8_t(at >> 16);
      const uint16_t addr = uint16_t(at);
      auto run = [&](bool kit_path) {
        std::memset(g_cpu.ram, 0x5A, 0x20000);
        std::memcpy(g_sram, sram.data(), sram.size());
        for (int i = 0; i < 0x20000; i += 7) g_cpu.ram[i] = uint8_t(i >> 3);
        g_cpu.x = x;
        g_cpu.master_cycles = 1000;
        std::vector<uint64_t> o;
        o.push_back(kit_path ? site.rd8(&g_cpu) : kit::rd8(&g_cpu, kit::lngx(&g_cpu, uint8_t(site.base >> 16), uint16_t(site.base))));
        o.push_back(kit_path ? site.rd16(&g_cpu) : kit::rd16(&g_cpu, kit::lngx(&g_cpu, uint8_t(site.base >> 16), uint16_t(site.base))));
        o.push_back(g_cpu.open_bus);
        if (kit_path)
          site.wr8(&g_cpu, 0xA1);
        else
          kit::wr8(&g_cpu, kit::lngx(&g_cpu, uint8_t(site.base >> 16), uint16_t(site.base)), 0xA1);
        o.push_back(g_cpu.master_cycles);
        o.push_back(cpu_read8(&g_cpu, bank, addr));
        if (kit_path)
          site.wr16(&g_cpu, 0xB2C3);
        else
          kit::wr16(&g_cpu, kit::lngx(&g_cpu, uint8_t(site.base >> 16), uint16_t(site.base)), 0xB2C3);
        o.push_back(g_cpu.master_cycles);
        o.push_back(cpu_read16(&g_cpu, bank, addr));
        return o;
      };
      const std::vector<uint64_t> got = run(true), ref = run(false);
      EXPECT_EQ(got, ref);
      EXPECT_EQ(got[4], 0xA1u);
      EXPECT_EQ(got[6], 0xB2C3u);
    }
  }

  // Call stack: push and pop at depth 0, 1 and at the recorded limit.
  for (int depth : {0, 1, kRecompStackDepth - 1, kRecompStackDepth}) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    auto run = [&](bool kit_path) {
      recomp_runtime_reset_frame_state();
      for (int i = 0; i < depth; i++) RecompStackPush("outer");
      g_cpu.entry_kind = 3;
      g_cpu.s = 0x01E9;
      kit_path ? kit::push_name("inner") : RecompStackPush("inner");
      std::vector<int> v = {g_recomp_stack_top, int(g_recomp_stack_overflow), g_cpu_entry_s[depth < kRecompStackDepth ? depth : kRecompStackDepth],
                            g_cpu_entry_return_frame[depth < kRecompStackDepth ? depth : kRecompStackDepth]};
      std::string last_after_push = g_last_recomp_func;
      kit_path ? kit::pop() : RecompStackPop();
      v.push_back(g_recomp_stack_top);
      v.push_back(int(g_recomp_stack_overflow));
      return std::make_pair(v, last_after_push + "/" + g_last_recomp_func);
    };
    EXPECT_EQ(run(true), run(false));
  }
  recomp_runtime_reset_frame_state();

  // Watchdog: refresh phases below, at and past a line, a clock that went
  // back, and the count that ends at the 10,000th call.
  struct Tick {
    uint64_t charged, phase, master;
    uint32_t counter;
  } ticks[] = {{1000, 0, 1500, 0}, {1000, 1300, 1100, 5}, {1000, 1363, 1001, 5}, {1000, 500, 6000, 9998},
               {2000, 10, 1000, 0}, {0, 0, 777, 0}, {1000, 0, 1000 + 5588400, 9999}};
  snes_frame_counter = 2;
  g_watchdog_limit_ms = 60000;
  for (const Tick& t : ticks) {
    SCOPED_TRACE(testing::Message() << "master " << t.master << " counter " << t.counter);
    auto run = [&](bool kit_path) {
      WatchdogFrameStart();
      snes_refresh_state_set(t.phase, t.charged);
      g_cpu.master_cycles = t.master;
      g_watchdog_counter = t.counter;
      kit_path ? kit::watchdog() : WatchdogCheck();
      uint64_t phase = 0, charged = 0;
      snes_refresh_state_get(&phase, &charged);
      return std::vector<uint64_t>{g_cpu.master_cycles, charged, phase, g_watchdog_counter, g_watchdog_calls};
    };
    EXPECT_EQ(run(true), run(false));
  }
  g_watchdog_enabled = false;
  g_watchdog_limit_ms = 5000;
  snes_frame_counter = 0;
}

}  // namespace

namespace {

// RTI: P from the stack (all flags), the 3-byte return address dropped
// unread in native mode, the body's level popped.
int fake_rti_M1X1(CpuState* cpu) {
  KIT_ENTER("fake_rti_M1X1", 0x00);
  kit::push8(cpu, 0x00);  // bank, high and low byte of an interrupted PC
  kit::push8(cpu, 0x12);
  kit::push8(cpu, 0x34);
  kit::push8(cpu, 0xC3);  // N V . . . . Z C with 16-bit registers
  return kit::rti(cpu);
}

// JMP ($9400,X) through a known two-entry table.
int fake_jmp_table_M1X1(CpuState* cpu) {
  KIT_ENTER("fake_jmp_table_M1X1", 0x00);
  static const kit::Bodies kCallee = {{nullptr, nullptr, nullptr, fake_callee_M1X1}};
  static const kit::TableEntry kTable[2] = {{0x008245, &kCallee}, {0x008239, &kCallee}};
  return kit::jmp_table(cpu, F, 0x009500, 0x9400, kTable, 2, false);
}

TEST_F(Kit, RtiTakesEveryFlagAndDropsTheReturnAddress) {
  StartState st;
  st.p = 0x30;
  h().Prepare(st);
  const int depth = g_recomp_stack_top;
  const uint16_t s0 = g_cpu.s;
  EXPECT_EQ(fake_rti_M1X1(&g_cpu), 0);
  EXPECT_EQ(g_cpu.s, s0);
  EXPECT_EQ(cpu_state_compose_p(&g_cpu), 0xC3);
  EXPECT_EQ(g_cpu.mf, 0);
  EXPECT_EQ(g_cpu.xf, 0);
  EXPECT_EQ(g_cpu.n + g_cpu.v + g_cpu.z + g_cpu.c, 4);
  EXPECT_EQ(g_recomp_stack_top, depth);
}

TEST_F(Kit, TestAndSetOrResetBits) {
  struct Row {
    uint8_t a, mem;
    bool set;
    uint8_t after, z;
  } rows[] = {{0x0F, 0xF0, true, 0xFF, 1}, {0x0F, 0x13, true, 0x1F, 0}, {0x0F, 0xFF, false, 0xF0, 0},
              {0x0F, 0xF0, false, 0xF0, 1}};
  for (const Row& r : rows) {
    StartState st;
    h().Prepare(st);
    g_cpu.ram[0x0500] = r.mem;
    g_cpu.a = r.a;
    r.set ? kit::tsb8(&g_cpu, kit::Ea{0, 0x0500}) : kit::trb8(&g_cpu, kit::Ea{0, 0x0500});
    EXPECT_EQ(g_cpu.ram[0x0500], r.after) << int(r.mem);
    EXPECT_EQ(g_cpu.z, r.z) << int(r.mem);
    EXPECT_EQ((g_cpu.p >> 1) & 1, r.z) << "P in step";
  }
}

TEST_F(Kit, JumpTableBeyondItsEntriesHasTheInterpreterMakeTheJump) {
  StartState st;
  st.kind = 3;
  h().Prepare(st);
  const uint16_t entry_s = g_cpu.s;
  g_cpu.x = 4;  // past both entries
  EXPECT_EQ(fake_jmp_table_M1X1(&g_cpu), 0);
  EXPECT_EQ(g_callee_calls, 0);
  EXPECT_EQ(g_cpu.s, uint16_t(entry_s + 3)) << "as if the routine had returned";
}

}  // namespace
