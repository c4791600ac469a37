// Bank-00 bodies under the scanline scheduler: a long block move yields at
// line deadlines and the interpreter finishes it; the audio upload hands its
// handshake to the interpreter. Each bounced run is checked against the same
// main line interpreted throughout.
#include <gtest/gtest.h>

#include <vector>

#include "game/bank00_rows.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/frame/frame_driver.h"
#include "runtime/bridge/interp_bridge.h"
#include "snes/audio/apu.h"
#include "snes/audio/spc.h"
#include "snes/snes.h"
#include "game/check/harness.h"
#include "tests/game/harness_suite.h"

namespace {

using b00test::Harness;
using b00test::StartState;

constexpr uint32_t kMainDivCopy = 0x009400, kMainMusic = 0x009409, kMainUpload = 0x009412;
constexpr uint16_t kDoneFlag = 0x0310;
constexpr uint64_t kLine = 1364;

// What the hooks saw while the interpreter ran.
struct Seen {
  int entries = 0;          // arrivals at the watched routine entry
  bool resumed = false;     // first arrival at the resume address seen
  CpuState at_resume{};     // registers at that first arrival
  std::vector<uint8_t> wram_at_resume;
  bool returned = false;    // first arrival at the watched return
  CpuState at_return{};
  std::vector<uint8_t> apu_ram_at_return;
  std::vector<uint8_t> wram_at_return;
};
Seen g_seen;
void on_entry(CpuState*, uint32_t) { g_seen.entries++; }
void on_resume(CpuState* c, uint32_t) {
  if (g_seen.resumed) return;
  g_seen.resumed = true;
  g_seen.at_resume = *c;
  g_seen.wram_at_resume.assign(c->ram, c->ram + 0x20000);
}
void on_return(CpuState* c, uint32_t) {
  if (g_seen.returned) return;
  g_seen.returned = true;
  g_seen.at_return = *c;
  g_seen.wram_at_return.assign(c->ram, c->ram + 0x20000);
  g_seen.apu_ram_at_return.assign(g_snes->apu->ram, g_snes->apu->ram + 0x10000);
}

struct Hooks {
  uint32_t entry, resume, ret;
};

// One line of the scheduler's progress.
struct Line {
  uint64_t deadline, master;
  uint32_t resume_pc;
  uint16_t v_pos;
  CpuState cpu;
};

class Sched : public HarnessSuite<Sched> {
 protected:
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank00_rows(&n);
    ASSERT_TRUE(h().Load("bank00_core", rows, n));
  }
  void TearDown() override {
    interp_bridge_set_scheduler_aot_policy(-1);
    interp_bridge_set_pre_opcode_hook(0, nullptr);
  }

  // Runs `main` as the main line, one scheduler call per scanline, until it
  // sets the done flag (bounded by `max_lines`). `bounce` lets the main line
  // bounce into translated bodies.
  std::vector<Line> run(uint32_t main, const StartState& st, bool bounce, const Hooks& hooks, int max_lines) {
    h().Prepare(st);
    g_seen = Seen{};
    interp_bridge_set_pre_opcode_hook(0, nullptr);
    interp_bridge_set_pre_opcode_hook(hooks.entry, on_entry);
    interp_bridge_set_pre_opcode_hook(hooks.resume, on_resume);
    interp_bridge_set_pre_opcode_hook(hooks.ret, on_return);
    interp_bridge_set_scheduler_aot_policy(bounce ? 1 : 0);
    resume_pc = main;
    parked = 0;
    const uint64_t base = g_cpu.master_cycles;
    std::vector<Line> lines;
    for (int k = 1; k <= max_lines && g_cpu.ram[kDoneFlag] == 0; k++) {
      const uint64_t deadline = base + uint64_t(k) * kLine;
      run_scanline(deadline);
      lines.push_back({deadline, g_cpu.master_cycles, resume_pc, g_snes->vPos, g_cpu});
    }
    interp_bridge_set_scheduler_aot_policy(-1);
    interp_bridge_set_pre_opcode_hook(0, nullptr);
    return lines;
  }
};

uint16_t sram_rom_match(uint16_t n) {
  // Bytes of $70:2200.. that equal the division table at $00:E552..
  uint16_t k = 0;
  while (k < n && g_sram[0x2200 + k] == cpu_read8(&g_cpu, 0x00, uint16_t(0xE552 + k))) k++;
  return k;
}

TEST_F(Sched, BlockMoveYieldsAtEachLineAndTheInterpreterFinishesIt) {
  StartState st;  // M1X1, D = 0, DB = 0
  const Hooks hooks{0x00BE26, 0x00BE32, 0x00BE34};
  std::vector<Line> lines = run(kMainDivCopy, st, true, hooks, 80);
  ASSERT_GE(lines.size(), 3u);
  ASSERT_EQ(g_cpu.ram[kDoneFlag], 1) << "the main line got past the call";
  EXPECT_EQ(g_seen.entries, 0) << "the routine's entry was not interpreted: its body ran";
  ASSERT_TRUE(g_seen.resumed);
  // The body moved bytes until the first deadline, then yielded at the MVN
  // with its registers as they stood: the interpreter's first look at the
  // move already has bytes behind it.
  const Line& first = lines[0];
  EXPECT_EQ(first.resume_pc, 0x00BE32u) << "yield at the move instruction";
  EXPECT_GE(first.master, first.deadline);
  EXPECT_LT(first.master, first.deadline + 7 * 8) << "the yield comes after the byte that reached the deadline";
  const uint16_t moved = uint16_t(0x03FF - g_seen.at_resume.a);
  EXPECT_GT(moved, 0);
  EXPECT_LT(moved, 1364 / 56 + 1);
  EXPECT_EQ(g_seen.at_resume.x, 0xE552 + moved);
  EXPECT_EQ(g_seen.at_resume.y, 0x2200 + moved);
  EXPECT_EQ(g_seen.at_resume.db, 0x70) << "the destination bank";
  EXPECT_EQ(g_seen.at_resume.mf, 0);
  EXPECT_EQ(g_seen.at_resume.xf, 0);
  // Every later line: the move goes on where it stopped, the beam follows.
  for (size_t k = 0; k < lines.size(); k++) {
    SCOPED_TRACE(testing::Message() << "line " << k + 1);
    EXPECT_GE(lines[k].master, lines[k].deadline);
    EXPECT_LT(lines[k].master, lines[k].deadline + 7 * 8 + 40);
    EXPECT_EQ(lines[k].v_pos, k + 1);
    if (k + 1 < lines.size() && lines[k + 1].resume_pc == 0x00BE32) {
      EXPECT_EQ(lines[k].resume_pc, 0x00BE32u);
      EXPECT_LT(lines[k + 1].cpu.a, lines[k].cpu.a) << "bytes moved on this line";
      EXPECT_EQ(uint16_t(lines[k].cpu.x - lines[k].cpu.y), 0xE552 - 0x2200) << "X and Y step together";
    }
  }
  EXPECT_GT(lines.size(), 30u) << "the 1,024 bytes of 7 cycles each span tens of lines";
  EXPECT_EQ(sram_rom_match(0x400), 0x400) << "every byte arrived";
  const CpuState done = g_cpu;
  const std::vector<uint8_t> sram(g_sram, g_sram + g_sram_size);
  const std::vector<uint8_t> wram(g_cpu.ram, g_cpu.ram + 0x20000);

  // The same main line interpreted throughout ends in the same state.
  run(kMainDivCopy, st, false, hooks, 80);
  ASSERT_EQ(g_cpu.ram[kDoneFlag], 1);
  EXPECT_GT(g_seen.entries, 0) << "reference: the entry was interpreted";
  EXPECT_EQ(g_seen.at_resume.a, 0x03FF) << "reference: nothing moved before the interpreter reached the move";
  EXPECT_EQ(done.a, g_cpu.a);
  EXPECT_EQ(done.a, 0xFFFF);
  EXPECT_EQ(done.x, g_cpu.x);
  EXPECT_EQ(done.y, g_cpu.y);
  EXPECT_EQ(done.s, g_cpu.s);
  EXPECT_EQ(done.db, g_cpu.db);
  EXPECT_EQ(cpu_state_compose_p(&done), cpu_state_compose_p(&g_cpu));
  EXPECT_TRUE(sram == std::vector<uint8_t>(g_sram, g_sram + g_sram_size));
  EXPECT_TRUE(wram == std::vector<uint8_t>(g_cpu.ram, g_cpu.ram + 0x20000));
}

// Music state: index 0 wants sets 3, 6 and 9 in slots 0, 1 and 3.
StartState music_state() {
  StartState s;
  s.mem = {{0x00014E, {0x00}}, {0x000203, {0x00}}, {0x000207, {0, 0, 0, 0}}, {0x000310, {0x00}}};
  return s;
}
// Source list in direct page: set 9's stream alone.
StartState upload_state() {
  StartState s;
  s.mem = {{0x000000, {0x80, 0x80, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00}}, {0x000310, {0x00}}};
  return s;
}

TEST_F(Sched, AudioUploadHandsTheHandshakeToTheInterpreter) {
  struct Case {
    const char* what;
    uint32_t main;
    StartState st;
    Hooks hooks;  // entry of the bounced routine, the upload's entry, its RTS
    bool entry_interpreted;
  } cases[] = {
      {"music sets, the upload called from their body", kMainMusic, music_state(), {0x008546, 0x00841F, 0x0084AB}, false},
      {"the upload called from the main line", kMainUpload, upload_state(), {0x009412, 0x00841F, 0x0084AB}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Line> lines = run(c.main, c.st, true, c.hooks, 400);
    ASSERT_EQ(g_cpu.ram[kDoneFlag], 1) << "the main line got past the call";
    const Seen nat = g_seen;
    const CpuState nat_done = g_cpu;
    const std::vector<uint8_t> nat_wram(g_cpu.ram, g_cpu.ram + 0x20000);
    const std::vector<uint8_t> nat_ports(g_snes->apu->inPorts, g_snes->apu->inPorts + 4);
    // The handshake outlasts a line: the interpreter is stopped at line
    // deadlines inside the upload and resumed there.
    int in_upload = 0;
    for (const Line& l : lines) in_upload += l.resume_pc >= 0x00841F && l.resume_pc <= 0x0084AB;
    EXPECT_GT(in_upload, 1);
    if (!c.entry_interpreted) {
      EXPECT_EQ(nat.entries, 0) << "the music routine's body ran natively";
      // Its work before the call was done: the index and the slot sets.
      EXPECT_EQ(nat.wram_at_resume[0x0203], 0x01);
      EXPECT_EQ(nat.wram_at_resume[0x0207], 0x03);
      EXPECT_EQ(nat.wram_at_resume[0x0208], 0x06);
      EXPECT_EQ(nat.wram_at_resume[0x020A], 0x09);
    }
    ASSERT_TRUE(nat.resumed && nat.returned);

    run(c.main, c.st, false, c.hooks, 400);
    ASSERT_EQ(g_cpu.ram[kDoneFlag], 1);
    const Seen& ref = g_seen;
    ASSERT_TRUE(ref.resumed && ref.returned);
    // The upload starts with the stack of the call (its return address on
    // top) and the registers the call left.
    for (auto f : {&CpuState::a, &CpuState::x, &CpuState::y, &CpuState::s, &CpuState::dp})
      EXPECT_EQ(nat.at_resume.*f, ref.at_resume.*f);
    EXPECT_EQ(nat.wram_at_resume, ref.wram_at_resume);
    // At its RTS: the same audio RAM, registers and memory.
    EXPECT_TRUE(nat.apu_ram_at_return == ref.apu_ram_at_return) << "audio RAM after the upload";
    EXPECT_EQ(ref.apu_ram_at_return[0x0501], 0x07) << "set 9's first block uploaded";
    EXPECT_EQ(ref.apu_ram_at_return[0x0600], 0x55) << "set 9's second block uploaded";
    for (auto f : {&CpuState::a, &CpuState::x, &CpuState::y, &CpuState::s, &CpuState::dp})
      EXPECT_EQ(nat.at_return.*f, ref.at_return.*f);
    EXPECT_EQ(cpu_state_compose_p(&nat.at_return), cpu_state_compose_p(&ref.at_return));
    EXPECT_EQ(nat.wram_at_return, ref.wram_at_return);
    // And after the call returned to the main line.
    for (auto f : {&CpuState::a, &CpuState::x, &CpuState::y, &CpuState::s, &CpuState::dp})
      EXPECT_EQ(nat_done.*f, g_cpu.*f);
    EXPECT_EQ(cpu_state_compose_p(&nat_done), cpu_state_compose_p(&g_cpu));
    EXPECT_EQ(nat_wram, std::vector<uint8_t>(g_cpu.ram, g_cpu.ram + 0x20000));
    EXPECT_EQ(nat_ports, std::vector<uint8_t>(g_snes->apu->inPorts, g_snes->apu->inPorts + 4));
  }
}

}  // namespace
