// Batches whose own steps read the direct page and the stack from logged
// pages, against the same batches with every such read through the
// owner's callback: the owner takes the log as its callback takes a read,
// and everything comes out the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cpu/interp816.h"

namespace {

// An owner that notes each read of low RAM ($00:0000-$1FFF) and of
// $00:3000-$3FFF as a progress mark, the way the interpreter bridge does:
// the read epoch moves, the value is kept per address, and a value other
// than the one last read there is progress (bit 1 of the stop flag, the
// value epoch). A read in the watch range ends the batch. The program runs
// from a read page at $00:8000; low RAM has write pages (and, for the
// rig with the log, logged pages); $00:3000 is the callbacks' alone.
struct Owner {
  std::vector<uint8_t> mem = std::vector<uint8_t>(0x10000);
  std::vector<const uint8_t*> read = std::vector<const uint8_t*>(4096);
  std::vector<const uint8_t*> logged = std::vector<const uint8_t*>(4096);
  std::vector<uint8_t*> write = std::vector<uint8_t*>(4096);
  std::vector<uint8_t> speed = std::vector<uint8_t>(4096);
  std::vector<int> last = std::vector<int>(0x10000, -1);  // the value last read per address, -1: none
  uint64_t write_epoch = 0, read_epoch = 0, dyn_epoch = 0;
  uint32_t bus_cycles = 0, last_addr = 0;
  uint64_t bus_master = 0;
  uint8_t first = 0, open_bus = 0, stop = 0, gate = 0;
  std::vector<Interp816LoggedRead> log = std::vector<Interp816LoggedRead>(64);
  Interp816Batch* batch = nullptr;  // the running batch
  Interp816* cpu = nullptr;

  bool note(uint32_t a, uint8_t v) {
    read_epoch++;
    const bool changed = last[a & 0xFFFF] != v;
    last[a & 0xFFFF] = v;
    if (changed) dyn_epoch++;
    return changed;
  }
  // The log taken: each read as read8 notes it; a change notes the step,
  // unless it is the one left to the owner (after `passed`).
  void take(uint32_t passed) {
    Interp816Batch& b = *batch;
    const uint32_t n = b.log_count;
    EXPECT_LE(n, b.log_room);
    b.log_count = 0;
    for (uint32_t i = 0; i < n; i++) {
      const Interp816LoggedRead& e = b.log[i];
      if (!note(e.addr(), e.value()) || e.step > passed) continue;
      if (e.step > b.write_step) b.write_step = e.step;
      b.mark2 = *b.epoch2;
    }
  }
  void flush() {
    if (batch && batch->log_count) take(UINT32_MAX);
  }
  static uint8_t rd(void* o, uint32_t a) {
    Owner& w = *static_cast<Owner*>(o);
    w.flush();
    const uint8_t v = w.mem[a & 0xFFFF];
    w.open_bus = v;
    if (w.bus_cycles == 0) w.first = v;
    w.bus_cycles++;
    w.bus_master += 8;
    if (a < 0x2000 || (a >= 0x3000 && a < 0x4000)) {
      if (w.note(a, v)) w.stop |= 2;
    }
    if (w.batch && a - w.batch->watch_lo < w.batch->watch_len) w.stop |= 1;
    return v;
  }
  static void wr(void* o, uint32_t a, uint8_t v) {
    Owner& w = *static_cast<Owner*>(o);
    w.flush();
    w.mem[a & 0xFFFF] = v;
    w.open_bus = v;
    w.write_epoch++;
    w.bus_cycles++;
    w.bus_master += 8;
  }

  Owner(const std::vector<uint8_t>& program, bool logged_pages, bool emulation) {
    std::memcpy(&mem[0x8000], program.data(), program.size());
    read[8] = mem.data() + 0x8000;
    speed[8] = 8 | 0x80;  // (ROM-like: notes the bus address)
    for (int p = 0; p < 2; p++) {
      write[p] = mem.data() + p * 0x1000;
      speed[p] = 8;
      if (logged_pages) logged[p] = write[p];
    }
    speed[3] = 8;
    cpu = interp816_init(this, rd, wr);
    cpu->read_pages = read.data();
    cpu->logged_pages = logged.data();
    cpu->write_pages = write.data();
    cpu->write_gate = &gate;
    cpu->write_epoch = &write_epoch;
    cpu->open_bus = &open_bus;
    cpu->page_speed = speed.data();
    cpu->bus_cycles = &bus_cycles;
    cpu->bus_master = &bus_master;
    cpu->first_read = &first;
    cpu->last_bus_addr = &last_addr;
    cpu->e = emulation;
    cpu->mf = cpu->xf = emulation;
    cpu->s = emulation ? 0x0101 : 0x01FF;
    cpu->pc = 0x8000;
  }
  ~Owner() { interp816_free(cpu); }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
};

// Native mode, 16-bit registers at first; every read and read-modify-write
// of the direct page's plain modes, the absolute loads, the returns and
// the pulls the batch takes from pages, at both widths, with values that change and values
// read again unchanged, and a write and a read through the callbacks
// ($3000) between them:
//   loop: lda $10 ; inc $10 ; pha ; pla ; phx ; plx ; phd ; pld ; phb ; plb
//         jsr sub ; jsl far ; lda $10,x ; ldx $12 ; ldx #$0002 ; ldy $14,x
//         lda $0010 ; ldy $0014
//         adc $16 ; sbc $18 ; and $1a ; ora $1c ; eor $1e ; cmp $10
//         cpx $12 ; cpy $14 ; bit $16 ; asl $20 ; lsr $22 ; rol $24
//         ror $26 ; dec $28,x ; tsb $2a ; trb $2c ; sta $3000 ; lda $3000
//         sep #$30 ; lda $10 ; lda $0011 ; inc $11 ; dec $12,x ; asl $13 ; ldx $14
//         ldy $15,x ; ldx $16,y ; bit $17 ; tsb $18 ; pha ; pla ; phx ; plx
//         jsr sub ; rep #$30 ; ldx #$0000 ; bra loop
//   sub: lda $10 ; inc $30 ; rts
//   far: lda $10 ; inc $31 ; rtl
const std::vector<uint8_t> kProgram = {
    0xA5, 0x10, 0xE6, 0x10, 0x48, 0x68, 0xDA, 0xFA, 0x0B, 0x2B, 0x8B, 0xAB,  // 8000
    0x20, 0x80, 0x80,                                                        // 800C jsr sub
    0x22, 0x90, 0x80, 0x00,                                                  // 800F jsl far
    0xB5, 0x10, 0xA6, 0x12, 0xA2, 0x02, 0x00, 0xB4, 0x14,                    // 8013
    0xAD, 0x10, 0x00, 0xAC, 0x14, 0x00,                                      // 801C
    0x65, 0x16, 0xE5, 0x18, 0x25, 0x1A, 0x05, 0x1C, 0x45, 0x1E, 0xC5, 0x10,  // 8022
    0xE4, 0x12, 0xC4, 0x14, 0x24, 0x16, 0x06, 0x20, 0x46, 0x22, 0x26, 0x24,  // 802E
    0x66, 0x26, 0xD6, 0x28, 0x04, 0x2A, 0x14, 0x2C,                          // 803A
    0x8D, 0x00, 0x30, 0xAD, 0x00, 0x30,                                      // 8042
    0xE2, 0x30, 0xA5, 0x10, 0xAD, 0x11, 0x00,                                // 8048
    0xE6, 0x11, 0xD6, 0x12, 0x06, 0x13, 0xA6, 0x14,                          // 804F
    0xB4, 0x15, 0xB6, 0x16, 0x24, 0x17, 0x04, 0x18, 0x48, 0x68, 0xDA, 0xFA,  // 8057
    0x20, 0x80, 0x80,                                                        // 8063 jsr sub
    0xC2, 0x30, 0xA2, 0x00, 0x00, 0x80, 0x93,                                // 8066
};

// The same in emulation mode (8-bit registers, the stack in page 1, S
// wrapping there from its start at $0101, the direct page's indexed modes
// wrapping in theirs):
//   loop: lda $10 ; inc $10 ; pha ; pla ; phx ; plx ; phd ; pld ; phb ; plb
//         jsr sub ; jsl far ; lda $10,x ; ldx $12 ; ldy $14,x ; lda $0010
//         inc $11 ; dec $12,x ; bit $17 ; tsb $18 ; ldx #$F8 ; bra loop
const std::vector<uint8_t> kProgramE = {
    0xA5, 0x10, 0xE6, 0x10, 0x48, 0x68, 0xDA, 0xFA, 0x0B, 0x2B, 0x8B, 0xAB,  // 8000
    0x20, 0x80, 0x80,                                                        // 800C jsr sub
    0x22, 0x90, 0x80, 0x00,                                                  // 800F jsl far
    0xB5, 0x10, 0xA6, 0x12, 0xB4, 0x14, 0xAD, 0x10, 0x00,                    // 8013
    0xE6, 0x11, 0xD6, 0x12, 0x24, 0x17, 0x04, 0x18, 0xA2, 0xF8, 0x80, 0xD8,  // 801C
};

std::vector<uint8_t> program(bool emulation) {
  std::vector<uint8_t> p = emulation ? kProgramE : kProgram;
  p.resize(0x100, 0xEA);
  const uint8_t sub[] = {0xA5, 0x10, 0xE6, 0x30, 0x60};
  const uint8_t far[] = {0xA5, 0x10, 0xE6, 0x31, 0x6B};
  std::memcpy(&p[0x80], sub, sizeof sub);
  std::memcpy(&p[0x90], far, sizeof far);
  return p;
}

struct Totals {
  uint32_t steps = 0, write_step = 0, last = 0;
  uint64_t cycles = 0, clock = 0, write_mark = 0, mark2 = 0;
  uint8_t open_bus = 0;  // the bus byte the batch's last step left
};

// n instructions in batches of the case's budget and steps (a step left
// to the owner is counted and goes on as the owner's), the log taken at
// each batch's end.
struct Case {
  const char* name;
  uint64_t budget;
  uint32_t max_steps;
  uint32_t log_room;
  uint32_t watch_lo = 0, watch_len = 0;
};

void run(Owner& w, const Case& k, uint32_t n, std::vector<Totals>* out) {
  static const uint8_t kStops[256] = {};
  uint32_t done = 0;
  uint64_t mark = 0, mark2 = 0;
  while (done < n) {
    Interp816Batch b{};
    b.stop_ops = kStops;
    b.stop = &w.stop;
    b.budget = k.budget;
    b.max_steps = std::min(k.max_steps, n - done);
    b.internal_clock = 6;
    b.epoch2 = &w.dyn_epoch;
    b.write_mark = mark;
    b.mark2 = mark2;
    b.log = w.log.data();
    b.log_room = k.log_room;
    b.watch_lo = k.watch_lo;
    b.watch_len = k.watch_len;
    w.stop = 0;
    w.bus_cycles = 0;
    w.bus_master = 0;
    w.batch = &b;
    interp816_run_batch(w.cpu, &b);
    w.take(b.steps);
    w.batch = nullptr;
    ASSERT_EQ(b.log_count, 0u);
    mark = b.write_mark;
    mark2 = b.mark2;
    Totals t;
    t.steps = b.steps;
    t.write_step = b.write_step;
    t.last = b.last;
    t.cycles = b.cycles;
    t.clock = b.clock;
    t.write_mark = b.write_mark;
    t.mark2 = b.mark2;
    t.open_bus = w.open_bus;
    out->push_back(t);
    done += b.steps + b.last;
    if (!b.steps && !b.last) {
      // (Nothing run: one instruction alone.)
      w.bus_cycles = 0;
      interp816_runOpcode(w.cpu);
      done++;
    }
  }
}

void expect_same(const Owner& a, const Owner& b, const std::vector<Totals>& ta, const std::vector<Totals>& tb) {
  ASSERT_EQ(ta.size(), tb.size());
  for (size_t i = 0; i < ta.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ta[i].steps, tb[i].steps);
    EXPECT_EQ(ta[i].last, tb[i].last);
    EXPECT_EQ(ta[i].write_step, tb[i].write_step);
    EXPECT_EQ(ta[i].cycles, tb[i].cycles);
    EXPECT_EQ(ta[i].clock, tb[i].clock);
    EXPECT_EQ(ta[i].write_mark, tb[i].write_mark);
    EXPECT_EQ(ta[i].mark2, tb[i].mark2);
    EXPECT_EQ(ta[i].open_bus, tb[i].open_bus);
  }
  const Regs816& ra = *a.cpu;
  const Regs816& rb = *b.cpu;
  EXPECT_EQ(0, std::memcmp(&ra, &rb, sizeof ra));
  EXPECT_EQ(a.mem, b.mem);
  EXPECT_EQ(a.last, b.last);
  EXPECT_EQ(a.read_epoch, b.read_epoch);
  EXPECT_EQ(a.dyn_epoch, b.dyn_epoch);
  EXPECT_EQ(a.write_epoch, b.write_epoch);
  EXPECT_EQ(a.open_bus, b.open_bus);
  EXPECT_EQ(a.bus_cycles, b.bus_cycles);
  EXPECT_EQ(a.bus_master, b.bus_master);
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.last_addr, b.last_addr);
}

}  // namespace

TEST(Interp816Batch, LoggedReadsComeOutAsTheCallbacksReads) {
  const uint32_t kSteps = 3000;
  const Case cases[] = {
      {"long batches", 1ull << 40, 100000, 64},
      // Batches that end on every kind of step, the budget's end among
      // them: the step left to the owner with its reads in the log.
      {"short budgets", 97, 100000, 64},
      {"few steps", 1ull << 40, 7, 64},
      // A log with room for one read: a word read or a return goes the
      // callbacks' way, with the log holding an entry.
      {"one-entry log", 1ull << 40, 100000, 1},
      {"three-entry log", 331, 100000, 3},
      {"no log", 1ull << 40, 100000, 0},
      // The stack's top: the pulls there are the owner's, which ends the
      // batch at each.
      {"watched stack", 1ull << 40, 100000, 64, 0x01F8, 8},
      {"watched direct page", 1000, 100000, 64, 0x0014, 2},
  };
  for (const bool emulation : {false, true}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      SCOPED_TRACE(emulation ? "emulation mode" : "native mode");
      Owner plain(program(emulation), false, emulation), logged(program(emulation), true, emulation);
      for (int i = 0; i < 0x100; i++) plain.mem[i] = logged.mem[i] = uint8_t(i * 37 + 5);
      std::vector<Totals> tp, tl;
      run(plain, k, kSteps, &tp);
      run(logged, k, kSteps, &tl);
      expect_same(plain, logged, tp, tl);
    }
  }
}
