// Bank-00 bodies against the interpreter running the same 65816 code at the
// routines' ROM addresses, from small tables of starting states.
#include <gtest/gtest.h>

#include "game/bank00.h"
#include "game/bank00_rows.h"
#include "runtime/bus/cpu_bus.h"
#include "snes/audio/apu.h"
#include "snes/audio/spc.h"
#include "snes/dma.h"
#include "snes/joypad.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"
#include "game/check/harness.h"
#include "tests/game/harness_suite.h"

namespace {

using b00test::Harness;
using b00test::Options;
using b00test::StartState;

// Checks native routine bodies in two ways. Table tests build a StartState for each case and hand
// it, with the body and its 65816 address, to the harness, which runs both and compares them.
// Effect tests run only the native body and assert literal results from the returned Outcome and
// from the emulated PPU, DMA unit and APU behind g_snes. Small builders seed the queues, lists,
// palettes and slots that the routines consume. g_snes is shared by all runs, so device state has
// to be read before the next run starts. The constants are status values: bit 5 selects 8-bit A,
// bit 4 8-bit X and Y.
constexpr uint8_t kM1X1 = 0x30, kM0X1 = 0x10, kM0X0 = 0x00;

// Suite fixture whose one-time set-up loads the bank-00 dispatch rows into the shared harness. The
// tests reach that harness through h(), so a setting changed on it, such as the run bounds, stays
// in force for later tests until it is put back.
class Bank00 : public HarnessSuite<Bank00> {
 protected:
  static void SetUpTestSuite() {
    size_t n = 0;
    const DispatchEntry* rows = bank00_rows(&n);
    ASSERT_TRUE(h().Load("bank00_core", rows, n));
  }
};

// One row of a comparison table. body and pc have to name the same routine with the same register
// widths as st.p, because the body is compiled for one width while the interpreter takes its
// widths from the status register. An empty opt keeps the harness's default comparison.
struct Case {
  const char* what;
  RecompBody body;
  uint32_t pc;
  StartState st;
  Options opt;
};

// Base state for routines entered with 8-bit A, X and Y; callers then overwrite single fields.
// Each mem item is a 24-bit address and the bytes stored from there on. Assigning setup later
// replaces the forced-blank hook instead of adding to it, so such a test has to write $2100
// itself.
StartState st8(std::vector<std::pair<uint32_t, std::vector<uint8_t>>> mem = {}, bool forced_blank = false) {
  StartState s;
  s.p = kM1X1;
  s.mem = std::move(mem);
  // The PPU takes VRAM and OAM writes only in forced blank or vertical blank.
  if (forced_blank) s.setup = [] { cpu_write8(&g_cpu, 0, 0x2100, 0x80); };
  return s;
}

void run_cases(Harness& h, const std::vector<Case>& cases) {
  // EXPECT rather than ASSERT, so one failing row is reported by name and the rows after it still
  // run.
  for (const Case& c : cases) EXPECT_TRUE(h.Compare(c.body, c.pc, c.st, c.opt)) << c.what;
}

TEST_F(Bank00, NmiSwitches) {
  run_cases(h(), {
                     {"disable_nmi", disable_nmi_M1X1, 0x008239, st8(), {}},
                     {"enable_nmi", enable_nmi_M1X1, 0x008245, st8(), {}},
                 });
}

TEST_F(Bank00, SoundQueue) {
  // With a 16-bit accumulator a read of the count at $57 takes in $58 too, so the wide cases seed
  // both bytes. The byte-wide cases seed $57 alone.
  StartState wide = st8({{0x000057, {0x02, 0x00}}});
  wide.p = kM0X1;
  wide.a = 0x1234;
  StartState wide16 = st8({{0x000057, {0xF0, 0xFF}}});
  // X and Y are 16 bits here, so the count $FFF0 can serve as an index that carries a base address
  // past the end of its bank. An 8-bit index could not get there.
  wide16.p = kM0X0;
  wide16.a = 0xBEEF;
  StartState keepx = st8({{0x000057, {0x05}}});
  keepx.a = 0x2C;
  keepx.x = 0x77;
  // D = 1 moves every direct-page operand up by one byte, and on the 65816 a D with a non-zero low
  // byte also costs one cycle per direct-page access. The seed stays at $57, so a body that
  // ignored D would read another byte than the interpreter.
  StartState keepx_dp = keepx;
  keepx_dp.dp = 0x0001;
  run_cases(h(), {
                     {"push count 0", push_sound_queue_M1X1, 0x0085D2, [] { auto s = st8({{0x000057, {0x00}}}); s.a = 0x2C; return s; }(), {}},
                     {"push count $FF crosses a page", push_sound_queue_M1X1, 0x0085D2, [] { auto s = st8({{0x000057, {0xFF}}}); s.a = 0x41; return s; }(), {}},
                     {"push M0X1", push_sound_queue_M0X1, 0x0085D2, wide, {}},
                     {"push M0X0, bank carry", push_sound_queue_M0X0, 0x0085D2, wide16, {}},
                     {"push keeping X", push_sound_queue_pres_x_M1X1, 0x00E372, keepx, {}},
                     {"push keeping X, D = 1", push_sound_queue_pres_x_M1X1, 0x00E372, keepx_dp, {}},
                 });
}

TEST_F(Bank00, DmaFillAndCopy) {
  // Builds the fill's arguments: the 24-bit destination in $20-$22, the byte count in 16-bit A and
  // the value in Y. A count of 0 means 65,536 bytes to the DMA unit, which is how the third case
  // covers a whole bank.
  auto fill = [](uint8_t bank, uint16_t addr, uint16_t count, uint8_t value) {
    StartState s = st8({{0x000020, {uint8_t(addr), uint8_t(addr >> 8), bank}}});
    s.p = kM0X1;
    s.a = count;
    s.y = value;
    return s;
  };
  // Six pointer bytes, low byte first: destination $7F:3000 in $20-$22, then source $00:E552 in
  // $23-$25. A holds the count, $0100 bytes.
  StartState copy = st8({{0x000020, {0x00, 0x30, 0x7F, 0x52, 0xE5, 0x00}}});
  copy.p = kM0X1;
  copy.a = 0x0100;
  StartState copy_dp = copy;
  copy_dp.dp = 0x0010;
  // The pointers move to $30 along with D = $0010, and $20 is no longer seeded, so a body using
  // absolute $20 would copy from and to other places. The destination bank changes to $7E as well.
  copy_dp.mem = {{0x000030, {0x00, 0x30, 0x7E, 0x52, 0xE5, 0x00}}};
  run_cases(h(), {
                     {"fill 16 bytes", dma_init_gen_purpose_M0X1, 0x0082AB, fill(0x7E, 0x2000, 16, 0x5A), {}},
                     {"fill one byte", dma_init_gen_purpose_M0X1, 0x0082AB, fill(0x7E, 0x2000, 1, 0xA5), {}},
                     {"fill all of bank $7F", dma_init_gen_purpose_M0X1, 0x0082AB, fill(0x7F, 0x0000, 0, 0x5A), {}},
                     {"copy ROM to $7F:3000", dma_wram_gen_purpose_M0X1, 0x008288, copy, {}},
                     {"copy with D = $0010", dma_wram_gen_purpose_M0X1, 0x008288, copy_dp, {}},
                 });
}

TEST_F(Bank00, RamClearing) {
  // The seeds are non-zero because clearing a byte that is already zero leaves no trace. $34-$35
  // are seeded for both routines, so a difference in where a clear starts or stops around them can
  // be seen.
  StartState all = st8({{0x000118, {0x33}}, {0x7E4000, {0x12, 0x34, 0x56}}, {0x000034, {0x77, 0x88}}});
  StartState level = st8({{0x000034, {0x77, 0x88}}, {0x00093B, {0x99, 0xAA}}, {0x702603, {0x11, 0x22}}});
  run_cases(h(), {
                     {"clear all RAM", CODE_0082D0_M1X1, 0x0082D0, all, {}},
                     {"clear the level state", clear_basic_states_M1X1, 0x00831C, level, {}},
                 });
}

TEST_F(Bank00, SceneRegisters) {
  // X carries twice the scene number, so the cases pass 0, 2 and 4 for scenes 0, 1 and 2. The
  // three seeded colour words differ from each other, which lets a moved backdrop be told from a
  // kept one.
  auto scene = [](uint8_t x) {
    StartState s = st8({{0x702000, {0xFF, 0x7F}}, {0x702D6C, {0x34, 0x12}}, {0x702020, {0x11, 0x11}}});
    s.x = x;
    s.db = 0x7E;
    return s;
  };
  run_cases(h(), {
                     {"scene 0, backdrop kept", init_scene_regs_M1X1, 0x00BDA2, scene(0), {}},
                     {"scene 1, backdrop moved", init_scene_regs_M1X1, 0x00BDA2, scene(2), {}},
                     {"scene 2, records cross a page", init_scene_regs_M1X1, 0x00BDA2, scene(4), {}},
                 });
}

TEST_F(Bank00, RequestListAndVramQueue) {
  auto request = [](uint8_t p, uint16_t index) {
    // The JSL at $7E:2000 is followed by the 8 request bytes.
    StartState s = st8({{0x7E2004, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
                        {0x00096D, {uint8_t(index), uint8_t(index >> 8)}}});
    // The caller field is the address of the JSL itself. That instruction is four bytes long, so
    // the inline request begins at $7E:2004. The index word at $096D counts bytes: 8 is the second
    // 8-byte entry and $10 the third.
    s.p = p;
    s.db = 0x7E;
    s.caller = 0x7E2000;
    return s;
  };
  // Arguments of one queued VRAM record: A is the byte count, X the source address, $01 the source
  // bank and Y the VRAM word address. The word at $7E:4800 points at the next free place, and
  // $4802, directly behind that word, means an empty queue.
  StartState vram = st8({{0x7E4800, {0x02, 0x48}}, {0x000000, {0x12, 0x7F}}});
  vram.p = kM0X0;
  vram.a = 0x0200;
  vram.x = 0xA000;
  vram.y = 0x6000;
  vram.db = 0x00;
  StartState vram_next = vram;
  // Replaces the pointer entry, which is mem[0] because it comes first in the list given to st8.
  // $480E is $4802 plus one 12-byte record, so the new record has to land behind an existing one.
  vram_next.mem[0] = {0x7E4800, {0x0E, 0x48}};
  run_cases(h(), {
                     {"request, M1X1", CODE_00BE39_M1X1, 0x00BE39, request(kM1X1, 0), {}},
                     {"request, M0X1, second entry", CODE_00BE39_M0X1, 0x00BE39, request(kM0X1, 8), {}},
                     {"request, M1X0", CODE_00BE39_M1X0, 0x00BE39, request(0x20, 0x10), {}},
                     {"VRAM record into the empty queue", CODE_00BEA6_M0X0, 0x00BEA6, vram, {}},
                     {"VRAM record behind another", CODE_00BEA6_M0X0, 0x00BEA6, vram_next, {}},
                 });
}

TEST_F(Bank00, DivisionCopyAndIrqRearm) {
  StartState irq = st8({{0x000125, {0xFF}}});
  // Kind 2 enters the routine as a JSR does, with a two-byte return address on the stack. The long
  // forms further down use kind 3, a JSL with three bytes.
  irq.kind = 2;
  irq.a = 0x50;
  run_cases(h(), {
                     {"division table copy", copy_division_lookup_to_sram_M1X1, 0x00BE26, st8(), {}},
                     {"next_irq", next_irq_M1X1, 0x00C431, irq, {}},
                 });
}

TEST_F(Bank00, JoypadWords) {
  // Seeds the previous words of both pads at $0944 and $0946 and places the new ones directly in
  // the auto-read result. In the first case pad 1 goes from $0080 to $8080, so only bit 15 is a
  // new press while bit 7 is held.
  auto pads = [](uint16_t p1, uint16_t p2, uint16_t prev1, uint16_t prev2) {
    StartState s = st8({{0x000944, {uint8_t(prev1), uint8_t(prev1 >> 8), uint8_t(prev2), uint8_t(prev2 >> 8)}}});
    s.kind = 2;
    // Capturing by value is required: the hook is stored in the state and called after this lambda
    // has returned, when references to its parameters would dangle.
    s.setup = [p1, p2] {
      g_jp.multitap[1] = 1;
      g_jp.autoValid = 1;
      g_jp.autoRead[0] = p1;
      g_jp.autoRead[1] = p2;
    };
    return s;
  };
  run_cases(h(), {
                     {"new presses", CODE_00E507_M1X1, 0x00E507, pads(0x8080, 0x4000, 0x0080, 0x0000), {}},
                     {"held over two reads", CODE_00E507_M1X1, 0x00E507, pads(0x8000, 0x4000, 0x8000, 0x4000), {}},
                     {"pad 1 signature bits", CODE_00E507_M1X1, 0x00E507, pads(0x8001, 0x0010, 0x8000, 0x0000), {}},
                     {"released", CODE_00E507_M1X1, 0x00E507, pads(0x0000, 0x0000, 0xFFF0, 0xFFF0), {}},
                 });
  // g_jp is a global that outlives the test, so the flag raised by the setup hook is lowered again
  // before other tests run.
  g_jp.multitap[1] = 0;
}

TEST_F(Bank00, GameModeDispatchRunsTheHandler) {
  // Brightness $0200 and direction $0201: 0 fades in towards 15, 1 (set when
  // a fade in completes) fades out towards 0.
  auto mode = [](uint8_t m, uint8_t p = kM1X1, uint8_t bright = 0x83, uint8_t dir = 0) {
    // The mode goes to $0118 and the fade's brightness and direction to $0200 and $0201. The
    // defaults give a fade in from brightness byte $83.
    StartState s = st8({{0x000118, {m}}, {0x000200, {bright, dir, 0x00}}});
    s.p = p;
    return s;
  };
  // For the case whose handler is left to the interpreter. It is marked by a null `last`, and its
  // registers and memory are still compared, but not its clocks.
  Options no_clocks;
  no_clocks.clocks = false;
  struct ModeCase {
    const char* what;
    StartState st;
    const char* last;  // the last translated routine the game mode entered
  } cases[] = {
      {"mode 0: fade step", mode(0), "gm_fade_screen_in_out_M1X1"},
      {"mode 0: fading out", mode(0, kM1X1, 0x0F, 1), "gm_fade_screen_in_out_M1X1"},
      {"mode 0: fade out complete", mode(0, kM1X1, 0x00, 1), "gm_fade_screen_in_out_M1X1"},
      {"mode 1: start-select fade", mode(1), "gm1e_start_select_level_fade_M1X1"},
      {"mode 2: divided fade", mode(2), "gm_fade_alt_M1X1"},
      {"mode 4: interpreted handler", mode(4), nullptr},
      {"mode 5 decimal", mode(5, kM1X1 | 0x08), "gm1e_start_select_level_fade_M1X1"},
      {"mode $32 crosses a page", mode(0x32), "gm_fade_alt_M1X1"},
      {"mode $81 carries", mode(0x81), "gm_fade_alt_M1X1"},
  };
  for (const ModeCase& c : cases)
    EXPECT_TRUE(h().Compare(run_current_gamemode_M1X1, 0x008150, c.st, c.last ? Options() : no_clocks)) << c.what;
}

TEST_F(Bank00, ExecutePtr) {
  // Builds a call whose jump table sits inline behind the JSL at $00:9000, that is from $00:9004.
  // A of $1203 has a non-zero high byte, which 8-bit arithmetic leaves out but any 16-bit use of A
  // would bring in. X gets a marker value, so a change to it shows.
  auto call = [](uint16_t a, uint8_t y) {
    StartState s = st8();
    s.caller = 0x009000;  // the JSL that the inline table follows
    s.a = a;
    s.y = y;
    s.x = 0x44;
    return s;
  };
  Options at_jump;
  at_jump.handovers = {0x00837D};  // the JML [$0000] the interpreter runs
  // Y comes back from $03 just before the jump, and its N and Z are those the
  // target starts with: a negative, a zero and a positive Y.
  for (uint16_t a : {0x0000, 0x1203, 0x0002})
    for (uint8_t y : {0x99, 0x00, 0x12})
      EXPECT_TRUE(h().Compare(execute_ptr_M1X1, 0x008365, call(a, y), at_jump)) << "A = " << a << ", Y = " << int(y);
}

}  // namespace

namespace {

// Pins the byte layouts as literal values, which a comparison of two runs does not state. For the
// request, $0977 starts as $AAAA so that the closing zero word is seen to be written and not
// merely left over.
TEST_F(Bank00, RequestAndVramRecordLayouts) {
  StartState req = st8({{0x7E2004, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
                        {0x00096D, {0x00, 0x00}}, {0x000977, {0xAA, 0xAA}}});
  req.db = 0x7E;
  req.caller = 0x7E2000;
  auto out = h().RunNative(CODE_00BE39_M1X1, req);
  EXPECT_EQ(out.result, 0) << "returns past the inline bytes to its native caller";
  const std::vector<uint8_t> list(out.wram.begin() + 0x096D, out.wram.begin() + 0x0979);
  // Index word first, now 8. Then the request in rotated order: its last two inline bytes, $77
  // $88, lead and the first six follow. The zero word at $0977 lies where the next entry would
  // start, since $096F + 8 = $0977.
  EXPECT_EQ(list, (std::vector<uint8_t>{0x08, 0x00, 0x77, 0x88, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x00, 0x00}));
  EXPECT_EQ(out.cpu.mf, 1);
  EXPECT_EQ(out.cpu.xf, 1);

  StartState vram = st8({{0x7E4800, {0x02, 0x48}}, {0x000000, {0x12, 0x7F}}});
  vram.p = kM0X0;
  vram.a = 0x0200;
  vram.x = 0xA000;
  vram.y = 0x6000;
  out = h().RunNative(CODE_00BEA6_M0X0, vram);
  const std::vector<uint8_t> rec(out.wram.begin() + 0x4802, out.wram.begin() + 0x480E);
  // Y, X, bank $7F and count $0200 appear low byte first around the fixed VMAIN $80, DMAP $01 and
  // BBAD $18. The last word, $480E, is the record's own end: $4802 + 12.
  EXPECT_EQ(rec, (std::vector<uint8_t>{0x00, 0x60, 0x80, 0x01, 0x18, 0x00, 0xA0, 0x7F, 0x00, 0x02, 0x0E, 0x48}));
  EXPECT_EQ(out.wram[0x4800] | (out.wram[0x4801] << 8), 0x480E);
  // The queue's new end comes back in A and the start of the record just written in X.
  EXPECT_EQ(out.cpu.a, 0x480E);
  EXPECT_EQ(out.cpu.x, 0x4802);
  EXPECT_EQ(out.cpu.db, 0x00);
}

}  // namespace

namespace {

// One 12-byte VRAM record: VRAM word address, VMAIN, DMAP0, BBAD0, 24-bit
// source, byte count, next-record word.
std::vector<uint8_t> vram_record(uint16_t vmadd, uint8_t vmain, uint8_t dmap, uint8_t bbad, uint32_t src,
                                 uint16_t count, uint16_t next) {
  // Words go out low byte first and the source as three bytes, so $7E5000 becomes 00 50 7E. In a
  // well-formed list `next` is the record's own address plus 12, and for the last record it equals
  // the list's end pointer.
  return {uint8_t(vmadd), uint8_t(vmadd >> 8), vmain, dmap, bbad, uint8_t(src), uint8_t(src >> 8),
          uint8_t(src >> 16), uint8_t(count), uint8_t(count >> 8), uint8_t(next), uint8_t(next >> 8)};
}

// Test pattern that steps by 7 modulo 256. Because 7 is odd, 256 consecutive bytes are all
// different, so a copy shifted by a few bytes does not match. From $21 it runs $21, $28, $2F.
std::vector<uint8_t> ramp(size_t n, uint8_t start) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = uint8_t(start + i * 7);
  return v;
}

// Selects a list through the word at $0129: 0 is the default list at $7E:4800 and 3 the second
// table entry, at $7F:2000. The payloads in the two banks start from different values, so a
// transfer that took the wrong source bank would show.
StartState vram_queue_state(uint16_t select, uint16_t dp = 0, uint8_t kind = 2) {
  StartState s = st8({{0x000129, {uint8_t(select), uint8_t(select >> 8)}},
                      {0x7E5000, ramp(0x40, 0x11)},
                      {0x7F3000, ramp(0x40, 0x90)}});
  s.kind = kind;
  s.dp = dp;
  return s;
}

TEST_F(Bank00, VramQueueConsumer) {
  StartState empty = vram_queue_state(0);
  empty.mem.push_back({0x7E4800, {0x02, 0x48}});
  StartState one = vram_queue_state(0);
  one.mem.push_back({0x7E4800, {0x0E, 0x48}});
  one.mem.push_back({0x7E4802, vram_record(0x1000, 0x80, 0x01, 0x18, 0x7E5000, 0x0020, 0x480E)});
  // Second table entry: a list in bank $7F with two records, one stepping by 32 words.
  StartState other = vram_queue_state(3);
  // End pointer of the selected list: two records of 12 bytes from $2002 end at $201A. The first
  // record's next word, $200E, leads to the second.
  other.mem.push_back({0x7F2000, {0x1A, 0x20}});
  other.mem.push_back({0x7F2002, vram_record(0x2000, 0x80, 0x01, 0x18, 0x7F3000, 0x0010, 0x200E)});
  other.mem.push_back({0x7F200E, vram_record(0x3000, 0x81, 0x01, 0x18, 0x7E5000, 0x0008, 0x201A)});
  StartState one_dp = one;
  one_dp.dp = 0x0101;
  StartState wrapped = one;
  wrapped.kind = 3;
  // In bank $7E the addresses of the PPU and DMA registers are plain RAM, so a long entry with DB
  // = $7E works only if the routine selects its register bank itself. The interpreter comparison
  // covers DB on return too.
  wrapped.db = 0x7E;
  run_cases(h(), {
                     {"empty default list", process_vram_dma_queue_M1X1, 0x00E3DF, empty, {}},
                     {"one record", process_vram_dma_queue_M1X1, 0x00E3DF, one, {}},
                     {"selected list of two records", process_vram_dma_queue_M1X1, 0x00E3DF, other, {}},
                     {"one record, D = $0101", process_vram_dma_queue_M1X1, 0x00E3DF, one_dp, {}},
                     {"long form, DB = $7E", process_vram_dma_queue_l_M1X1, 0x00E3D7, wrapped, {}},
                 });
}

TEST_F(Bank00, VramQueueEmptiesOnlyTheDefaultList) {
  StartState one = vram_queue_state(0);
  one.mem.push_back({0x7E4800, {0x0E, 0x48}});
  one.mem.push_back({0x7E4802, vram_record(0x1000, 0x80, 0x01, 0x18, 0x7E5000, 0x0020, 0x480E)});
  // $04 starts as $AAAA, so finding $480E there afterwards proves that the consumer stored the end
  // pointer.
  one.mem.push_back({0x000004, {0xAA, 0xAA}});
  auto out = h().RunNative(process_vram_dma_queue_M1X1, one);
  // Emptying a list means setting its end pointer back to $4802, the address of its first record;
  // the record bytes may stay. The selector at $0129 returns to 0, so the next call takes the
  // default list unless a producer chooses again.
  EXPECT_EQ(out.wram[0x4800] | (out.wram[0x4801] << 8), 0x4802);
  EXPECT_EQ(out.wram[0x0129] | (out.wram[0x012A] << 8), 0);
  EXPECT_EQ(out.wram[0x0004] | (out.wram[0x0005] << 8), 0x480E) << "end pointer kept in direct page";
  EXPECT_EQ(out.wram[0x0000], 0x7E) << "list bank kept in direct page";
  EXPECT_EQ(out.cpu.mf, 1);
  EXPECT_EQ(out.cpu.xf, 1);
  EXPECT_EQ(out.cpu.db, 0x00);

  StartState other = vram_queue_state(3);
  other.mem.push_back({0x7F2000, {0x0E, 0x20}});
  other.mem.push_back({0x7F2002, vram_record(0x2000, 0x80, 0x01, 0x18, 0x7F3000, 0x0010, 0x200E)});
  // The default list is left non-empty while the other one is selected. If the consumer reset it
  // by mistake, this pointer would read $4802 afterwards.
  other.mem.push_back({0x7E4800, {0x0E, 0x48}});
  out = h().RunNative(process_vram_dma_queue_M1X1, other);
  EXPECT_EQ(out.wram[0x4800] | (out.wram[0x4801] << 8), 0x480E) << "default list untouched";
  // The WRAM image is flat: bank $7E takes the first $10000 bytes and bank $7F the next, hence the
  // added $10000 for $7F:2000.
  EXPECT_EQ(out.wram[0x10000 + 0x2000] | (out.wram[0x10000 + 0x2001] << 8), 0x200E) << "selected list not reset";
  EXPECT_EQ(out.wram[0x0129] | (out.wram[0x012A] << 8), 0);
}

}  // namespace

namespace {

// Tilemap list entries: VRAM word address, length-and-mode word, payload.
void put16(std::vector<uint8_t>& v, uint16_t w) {
  v.push_back(uint8_t(w));
  v.push_back(uint8_t(w >> 8));
}
// The low 13 bits of `mode` hold the payload length minus one: $000F is 16 bytes and $1FFF is
// 8,192. Bit 15 steps the VRAM address by 32 words, down a column. The helper does not check
// `data` against the length, and a mismatch would make the walker take payload bytes for the next
// entry.
void tile_write(std::vector<uint8_t>& v, uint16_t vaddr, uint16_t mode, const std::vector<uint8_t>& data) {
  put16(v, vaddr);
  put16(v, mode);
  v.insert(v.end(), data.begin(), data.end());
}
// A fill has bit 14 set and bit 13 clear. Its payload is one word whatever the length, so the
// entry takes 6 bytes: $C00F writes that word 8 times down a column.
void tile_fill(std::vector<uint8_t>& v, uint16_t vaddr, uint16_t mode, uint16_t word) {
  put16(v, vaddr);
  put16(v, mode);
  put16(v, word);
}
// A read-back has bits 13 and 14 set, and its payload is the 24-bit address that receives the
// data, so the entry takes 7 bytes. Mode $6007 moves 8 bytes out of VRAM.
void tile_read(std::vector<uint8_t>& v, uint16_t vaddr, uint16_t mode, uint32_t dst) {
  put16(v, vaddr);
  put16(v, mode);
  v.push_back(uint8_t(dst));
  v.push_back(uint8_t(dst >> 8));
  v.push_back(uint8_t(dst >> 16));
}

// Default list: a 16-byte write, a column fill of 8 words, a read-back of
// 8 bytes (bits 13 and 14 both set), then the end marker.
std::vector<uint8_t> mixed_list() {
  std::vector<uint8_t> v;
  put16(v, 0x0033);  // producers' index word
  // The order matters: the last entry reads back from $1000 what this one writes there, so the
  // read-back proves both directions. The entries take 20, 6 and 7 bytes, which puts the end
  // marker at $4002 + 33 = $4023.
  tile_write(v, 0x1000, 0x000F, ramp(16, 0x21));
  tile_fill(v, 0x2000, 0xC00F, 0xABCD);
  tile_read(v, 0x1000, 0x6007, 0x7E6000);
  put16(v, 0xFFFF);
  return v;
}

// Scratch bytes $00-$06 start as $55 so that what the walker leaves in them shows. The order of
// the entries is relied on: the scratch block is mem[1], and the D = $0101 case changes its
// address by that position.
StartState tilemap_state(uint8_t select, std::vector<std::pair<uint32_t, std::vector<uint8_t>>> lists) {
  StartState s = st8({{0x000127, {select, 0x00}}, {0x000000, {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}}});
  for (auto& l : lists) s.mem.push_back(std::move(l));
  // Forced blank: VRAM takes the queue's writes (the game runs it in the
  // vertical blank).
  s.mem.push_back({0x002100, {0x80}});
  s.kind = 2;
  return s;
}

TEST_F(Bank00, TilemapQueueConsumer) {
  StartState mixed = tilemap_state(0, {{0x7E4000, mixed_list()}});
  // Second table entry: a list in bank $7F with a 1-byte write, a step-32
  // write and an 8,192-byte write.
  std::vector<uint8_t> other;
  // This list opens with an entry, without the index word that the default list carries. One byte
  // to $0400 is the smallest transfer, since a length field of 0 means 1.
  tile_write(other, 0x0400, 0x0000, {0x99});
  // Four bytes make two words, and with bit 15 set they land at $0401 and $0421.
  tile_write(other, 0x0401, 0x8003, {1, 2, 3, 4});
  tile_write(other, 0x4000, 0x1FFF, ramp(0x2000, 0x05));
  put16(other, 0x8000);
  // The default list is filled as well, so a consumer that took the wrong list, or reset the
  // unselected one, would change memory that the comparison sees.
  StartState sel = tilemap_state(3, {{0x7F2000, other}, {0x7E4000, mixed_list()}});
  StartState mixed_dp = mixed;
  mixed_dp.dp = 0x0101;
  // Moves the scratch block to where D = $0101 places direct-page offset 0.
  mixed_dp.mem[1].first = 0x000101;
  // Index word $0010 followed at once by the end word $8000. The end words in these tests have bit
  // 15 set, which no address among VRAM's 32,768 words needs.
  StartState empty = tilemap_state(0, {{0x7E4000, {0x10, 0x00, 0x00, 0x80}}});
  StartState wrapped = mixed;
  wrapped.kind = 3;
  wrapped.db = 0x7E;
  StartState direct = mixed;
  // The walker takes a 16-bit list address in X. It starts at $4002, past the index word, which
  // belongs to the producers and not to the walk.
  direct.p = 0x20;  // M1X0, list address in X, bank in A
  direct.x = 0x4002;
  direct.a = 0x7E;
  run_cases(h(), {
                     {"write, fill and read-back", prepare_tilemap_dma_queue_M1X1, 0x00E3AA, mixed, {}},
                     {"selected list: 1 byte, column, 8 KiB", prepare_tilemap_dma_queue_M1X1, 0x00E3AA, sel, {}},
                     {"mixed list, D = $0101", prepare_tilemap_dma_queue_M1X1, 0x00E3AA, mixed_dp, {}},
                     {"empty default list", prepare_tilemap_dma_queue_M1X1, 0x00E3AA, empty, {}},
                     {"long form, DB = $7E", prepare_tilemap_dma_queue_l_M1X1, 0x00E37B, wrapped, {}},
                     {"walker entered directly", process_tilemap_dma_queue_M1X0, 0x00E44A, direct, {}},
                 });
}

TEST_F(Bank00, TilemapQueueModesAndReset) {
  auto out = h().RunNative(prepare_tilemap_dma_queue_M1X1, tilemap_state(0, {{0x7E4000, mixed_list()}}));
  const Ppu* p = g_snes->ppu;
  for (int i = 0; i < 8; i++) {
    // Rebuilds word i of ramp(16, $21) from its two bytes. Word 0 is $21 and $28, stored low byte
    // first, so $2821.
    uint16_t w = uint16_t(uint8_t(0x21 + 2 * i * 7) | (uint8_t(0x21 + (2 * i + 1) * 7) << 8));
    EXPECT_EQ(p->vram[0x1000 + i], w) << "written word " << i;
    EXPECT_EQ(p->vram[0x2000 + 32 * i], 0xABCD) << "filled word " << i << " down the column";
    if (i < 4) {
      EXPECT_EQ(out.wram[0x6000 + 2 * i] | (out.wram[0x6001 + 2 * i] << 8), w) << "read-back word " << i;
    }
  }
  EXPECT_EQ(out.wram[0x6008], 0x00) << "the read-back stops after 8 bytes";
  // The column continues 32 words further on: 8 words from $2000 end at $20E0, so $2100 is the
  // first address that has to be left alone.
  EXPECT_NE(p->vram[0x2000 + 32 * 8], 0xABCD) << "the fill stops after 8 words";
  // An emptied list has index 0 and an end marker in place of its first entry. $4003 held $10, the
  // high byte of VRAM address $1000, so $FF there can only come from the reset.
  EXPECT_EQ(out.wram[0x4000], 0x00);
  EXPECT_EQ(out.wram[0x4001], 0x00);
  EXPECT_EQ(out.wram[0x4003], 0xFF);
  EXPECT_EQ(out.wram[0x0127], 0x00);
  EXPECT_EQ(out.wram[0x0003] | (out.wram[0x0004] << 8), 3) << "payload size of the last entry: read-back";
  EXPECT_EQ(out.wram[0x0000], 0x7E) << "list bank in direct page";
  // $4002 + 33 is $4023, and the return to 8-bit index registers keeps only $23.
  EXPECT_EQ(out.cpu.x, (0x4002 + 20 + 6 + 7) & 0xFF) << "walker stops at the end marker (X now 8 bits)";
  // The read-back ran last, so channel 0 is still set to read from $2139 towards memory. Adding an
  // entry behind it in mixed_list would change this check.
  EXPECT_EQ(g_snes->dma->channel[0].bAdr, 0x39);
  EXPECT_EQ(g_snes->dma->channel[0].fromB, 1);
}

}  // namespace

namespace {

// Strip-upload request state: flag bytes (with their high neighbours), the
// VRAM addresses, the row lengths, and strip data in the cartridge RAM window.
StartState strip_state(uint8_t cols, uint8_t rows, uint16_t len1 = 8, uint16_t len2 = 56) {
  auto w = [](uint32_t addr, uint16_t v) {
    return std::pair<uint32_t, std::vector<uint8_t>>{addr, {uint8_t(v), uint8_t(v >> 8)}};
  };
  // The flag bytes get non-zero neighbours at $78 and $7A to tell a byte test from a word test.
  // The data from $6DAA holds two columns of 64 bytes, then runs of len1, len2, len1 and len2: $80
  // + 2 * (8 + 56) = $100 bytes by default.
  StartState s = st8({{0x000077, {cols, 0x11, rows, 0x22}},
              w(0x00007B, 0x1000), w(0x00007F, 0x2020),                          // columns
              w(0x00007D, 0x3000), w(0x000081, 0x3040), w(0x000085, 0x3100), w(0x000089, 0x3200),  // runs
              w(0x000083, len1), w(0x000087, len2),
              {0x006DAA, ramp(0x80 + 2 * (len1 + len2), 0x31)}});
  // Forced blank, and DAS0 at 0 as every completed transfer leaves it: the
  // column copies set only its low byte.
  s.setup = [] {
    cpu_write8(&g_cpu, 0, 0x2100, 0x80);
    cpu_write8(&g_cpu, 0, 0x4305, 0x00);
    cpu_write8(&g_cpu, 0, 0x4306, 0x00);
  };
  return s;
}

TEST_F(Bank00, OamAndStripUploads) {
  StartState oam = st8({{0x00096D, ramp(544, 0x03)}}, true);
  oam.kind = 2;
  StartState wrapper = st8();
  // Kind 3 because this entry is called long. The flags $80 and $FF in the table show that any
  // non-zero byte requests a strip, not just 1.
  auto strip = [](uint8_t cols, uint8_t rows) {
    StartState s = strip_state(cols, rows);
    s.kind = 3;
    return s;
  };
  StartState inner = strip_state(1, 1);
  inner.kind = 2;
  inner.p = kM0X1;
  // Conditions the inner routine expects from its caller. With D = $420B, direct-page offset 0 is
  // the DMA start register, and X = $01 written there starts channel 0.
  inner.dp = 0x420B;
  inner.x = 0x01;
  // This hook replaces the one from strip_state, so it repeats forced blank. It also sets up
  // channel 0 as the outer routine would have: mode 1 to $2118, which feeds the low and high VRAM
  // data ports in turn.
  inner.setup = [] {
    cpu_write8(&g_cpu, 0, 0x2100, 0x80);
    cpu_write8(&g_cpu, 0, 0x4306, 0x00);
    cpu_write8(&g_cpu, 0, 0x4300, 0x01);
    cpu_write8(&g_cpu, 0, 0x4301, 0x18);
  };
  run_cases(h(), {
                     {"OAM upload", CODE_00D4C3_M1X1, 0x00D4C3, oam, {}},
                     {"strips: nothing requested", CODE_00DB94_M1X1, 0x00DB94, strip(0, 0), {}},
                     {"strips: columns", CODE_00DB94_M1X1, 0x00DB94, strip(1, 0), {}},
                     {"strips: rows", CODE_00DB94_M1X1, 0x00DB94, strip(0, 0x80), {}},
                     {"strips: both", CODE_00DB94_M1X1, 0x00DB94, strip(0xFF, 1), {}},
                     {"strip upload entered directly", CODE_00DBA9_M0X1, 0x00DBA9, inner, {}},
                     {"wrapper of an interpreted routine", CODE_00E013_M1X1, 0x00E013, wrapper, {}},
                 });
}

TEST_F(Bank00, StripUploadEffects) {
  StartState s = strip_state(1, 1);
  s.kind = 3;
  auto out = h().RunNative(CODE_00DB94_M1X1, s);
  const Ppu* p = g_snes->ppu;
  auto src = [](int i) { return uint8_t(0x31 + i * 7); };
  // Word at byte offset `off` of the strip data, low byte first. Offset 0 gives $31 and $38, so
  // $3831.
  auto word = [&](int off) { return uint16_t(src(off) | (src(off + 1) << 8)); };
  for (int i = 0; i < 32; i++) {
    // The first column uses source bytes 0-63 and the second bytes 64-127. Each of their 32 words
    // lands one tilemap row, 32 words, below the one before.
    EXPECT_EQ(p->vram[0x1000 + 32 * i], word(2 * i)) << "first column entry " << i;
    EXPECT_EQ(p->vram[0x2020 + 32 * i], word(64 + 2 * i)) << "second column entry " << i;
  }
  // Row runs of 8, 56, 8 and 56 bytes from $6E2A onward.
  const uint16_t dest[4] = {0x3000, 0x3040, 0x3100, 0x3200};
  const int len[4] = {8, 56, 8, 56};
  // The runs lie behind the 128 column bytes and share one source in sequence: offsets $80, $88,
  // $C0 and $C8, ending at $100. A run that advanced by a wrong length would shift every run after
  // it.
  int off = 0x80;
  for (int r = 0; r < 4; r++) {
    for (int i = 0; i < len[r] / 2; i++) EXPECT_EQ(p->vram[dest[r] + i], word(off + 2 * i)) << "run " << r << " word " << i;
    off += len[r];
  }
  EXPECT_EQ(out.wram[0x0077] | (out.wram[0x0078] << 8), 0) << "request words cleared whole";
  EXPECT_EQ(out.wram[0x0079] | (out.wram[0x007A] << 8), 0);
  EXPECT_EQ(out.cpu.dp, 0x0000) << "D restored";

  // A zero flag byte with a non-zero high neighbour requests nothing.
  out = h().RunNative(CODE_00DB94_M1X1, strip_state(0, 0));
  EXPECT_EQ(out.wram[0x0078], 0x11);
  EXPECT_EQ(out.wram[0x007A], 0x22);
  EXPECT_EQ(g_snes->ppu->vram[0x1000], 0x0000);

  StartState oam = st8({{0x00096D, ramp(544, 0x03)}}, true);
  oam.kind = 2;
  h().RunNative(CODE_00D4C3_M1X1, oam);
  const std::vector<uint8_t> expect = ramp(544, 0x03);
  for (int i = 0; i < 544; i++) {
    // The first 512 bytes are kept as 256 words, so an even byte is the low half and an odd one
    // the high half: byte 3 is oam[1] >> 8. The last 32 bytes are the high table, so byte 513 is
    // highOam[1].
    uint8_t got = i < 512 ? uint8_t(g_snes->ppu->oam[i / 2] >> (8 * (i & 1))) : g_snes->ppu->highOam[i - 512];
    ASSERT_EQ(got, expect[i]) << "OAM byte " << i;
  }
  // DMA counts its size register down to 0, so 0 shows that the whole transfer ran. The strip
  // uploads rely on that state, as they set only the low byte for columns.
  EXPECT_EQ(g_snes->dma->channel[0].size, 0);
}

}  // namespace

namespace {

// Palette choices of a level: $0130/$0134, $0138, $013C, $0140, $0144, $0383
// and the level mode word $0218.
StartState palette_state(uint16_t mode, uint8_t c134, uint8_t c138, uint8_t c13c, uint8_t x = 0) {
  // Each choice is a word, four bytes apart from $0130 on, with zero high bytes. The values
  // differ, so a routine that took the wrong one would pick another table entry.
  StartState s = st8({{0x000130, {0x20, 0x00, 0x00, 0x00, c134, 0x00, 0x00, 0x00, c138, 0x00, 0x00, 0x00, c13c, 0x00,
                                  0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x03, 0x00}},
                      {0x000383, {0x02, 0x00}},
                      {0x000218, {uint8_t(mode), uint8_t(mode >> 8)}}});
  s.x = x;
  s.db = 0x7E;
  return s;
}

// Outcome.sram begins at $70:0000, so $70:2000 is offset $2000.
uint16_t pal(const b00test::Outcome& o, uint32_t off) { return uint16_t(o.sram[off] | (o.sram[off + 1] << 8)); }
// Colour word i of the test image's palette data at $5F:A000.
uint16_t colour(uint32_t i) { return uint16_t((i * 37) & 0x7FFF); }

TEST_F(Bank00, LevelPaletteLoaders) {
  StartState carry = palette_state(0x0001, 0x85, 3, 7);  // $0134 << 1 carries into the sum
  StartState decimal = palette_state(0x000A, 1, 2, 3);
  decimal.p |= 0x08;
  run_cases(h(), {
                     {"level palettes", load_level_palettes_M1X1, 0x00BA24, palette_state(0x0001, 4, 2, 9), {}},
                     {"level palettes, mode $0A table", load_level_palettes_M1X1, 0x00BA24, palette_state(0x000A, 4, 2, 9), {}},
                     {"level palettes, shift carry", load_level_palettes_M1X1, 0x00BA24, carry, {}},
                     {"level palettes, decimal flag", load_level_palettes_M1X1, 0x00BA24, decimal, {}},
                     {"pair tables, X = 0", CODE_00BAEA_M1X1, 0x00BAEA, palette_state(0, 0, 0, 0, 0), {}},
                     {"pair tables, X = 2", CODE_00BAEA_M1X1, 0x00BAEA, palette_state(0, 0, 0, 0, 2), {}},
                     {"level mode $0A palettes", load_levelmode_0A_palettes_M1X1, 0x00BB90, palette_state(0, 0, 0, 0), {}},
                 });
}

TEST_F(Bank00, PaletteCommands) {
  auto out = h().RunNative(load_level_palettes_M1X1, palette_state(0x0001, 4, 2, 9));
  EXPECT_EQ(out.result, 0);
  // First command: source 0, colour $10, 2 rows of 3.
  const uint32_t dst[6] = {0x20, 0x22, 0x24, 0x40, 0x42, 0x44};
  for (uint32_t i = 0; i < 6; i++) {
    // Palette rows are 16 colours or $20 bytes apart, and colour $10 begins at byte $20. The
    // source is read straight on across rows: the second row's first colour, at byte $40, is
    // colour(3).
    EXPECT_EQ(pal(out, 0x2000 + dst[i]), colour(i)) << "colour " << i;
    EXPECT_EQ(pal(out, 0x2D6C + dst[i]), colour(i)) << "copy of colour " << i;
  }
  EXPECT_EQ(pal(out, 0x2000 + 0x26), 0) << "row holds 3 colours";
  // $8004 takes slot $14 = table $B8F4 entry 9 = $0A00 + 9 * 8: 1 row of 2 at colour $40.
  const uint32_t slot14 = 0x0A00 + 9 * 8;
  EXPECT_EQ(out.wram[0x14] | (out.wram[0x15] << 8), slot14);
  // The slot holds a byte offset, so it is halved for a colour index: $0A00 + 72 = $0A48 gives
  // colour $0524. Destination colour $40 lies at byte $80.
  EXPECT_EQ(pal(out, 0x2000 + 0x80), colour(slot14 / 2));
  EXPECT_EQ(pal(out, 0x2000 + 0x82), colour(slot14 / 2 + 1));
  // $10 = ($0134 << 1) + $0130; $12 from $B874 (mode not $0A); $1A = $12 + $3C.
  EXPECT_EQ(out.wram[0x10] | (out.wram[0x11] << 8), 4 * 2 + 0x20);
  // $0138 is 2 and the entries step by $10, giving $0220. In mode $0A the same choice gives $0620,
  // so only the table differs and not the index.
  EXPECT_EQ(out.wram[0x12] | (out.wram[0x13] << 8), 0x0200 + 2 * 0x10);
  EXPECT_EQ(out.wram[0x1A] | (out.wram[0x1B] << 8), 0x0200 + 2 * 0x10 + 0x3C);
  EXPECT_EQ(out.cpu.mf, 1);
  EXPECT_EQ(out.cpu.xf, 1);
  EXPECT_EQ(out.cpu.db, 0x7E);

  out = h().RunNative(load_level_palettes_M1X1, palette_state(0x000A, 4, 2, 9));
  EXPECT_EQ(out.wram[0x12] | (out.wram[0x13] << 8), 0x0600 + 2 * 0x10) << "mode $0A table at $B8B4";
}

}  // namespace

namespace {

// Ambient slots: state words at $6EC0 + offset in the cartridge-RAM window of
// bank $00. `busy` has one bit per slot number; `keys` are $6EB6-$6EBB.
StartState ambient_state(uint16_t type, uint16_t busy, uint8_t takeover = 0, std::vector<uint8_t> keys = {0, 0, 0, 0, 0, 0}) {
  // Sixteen slots of four bytes, so slot number k has offset 4 * k, and a non-zero state word
  // means busy. The mask $7FF7 leaves bits 15 and 3 clear, that is the slots at offsets $3C and
  // $0C.
  std::vector<uint8_t> states(64, 0);
  for (int k = 0; k < 16; k++)
    if (busy & (1u << k)) states[k * 4] = 0x0E;
  StartState s;
  s.p = kM0X1;
  s.a = type;
  s.x = 0x5A;
  s.y = 0x77;
  s.db = 0x00;
  // The fields from $70A0 and $7140 start with marker patterns. Words the routine does not store
  // keep $A5A5 or $5C5C, which is how the position fields are shown to be left to the caller.
  s.mem = {{0x006EC0, states}, {0x007E4A, {takeover}}, {0x006EB6, keys}, {0x0070A0, std::vector<uint8_t>(64, 0xA5)},
           {0x007140, std::vector<uint8_t>(64, 0x5C)}};
  return s;
}

// Cartridge RAM appears at $6000 in the bank-00 window, so the address less $6000 is the offset;
// subtracting $5FFF gives the byte after it.
uint16_t ram_word(const b00test::Outcome& o, uint16_t addr) { return uint16_t(o.sram[addr - 0x6000] | (o.sram[addr - 0x5FFF] << 8)); }

TEST_F(Bank00, AmbientSpawnMatchesInterpreter) {
  StartState dec = ambient_state(2, 0, 0, {0, 0x66, 0, 0, 0, 0});
  dec.p |= 0x08;
  run_cases(h(), {
                     {"all free", spawn_ambient_sprite_M0X1, 0x008B21, ambient_state(0, 0x0000), {}},
                     {"slots 15 and 3 free", spawn_ambient_sprite_M0X1, 0x008B21, ambient_state(1, 0x7FF7), {}},
                     {"only slot 3 free", spawn_ambient_sprite_M0X1, 0x008B21, ambient_state(1, 0xFFF7), {}},
                     {"only slot 0 free", spawn_ambient_sprite_M0X1, 0x008B21, ambient_state(3, 0xFFFE), {}},
                     {"all busy, index $00", spawn_ambient_sprite_M0X1, 0x008B21, ambient_state(2, 0xFFFF, 0x00), {}},
                     {"all busy, index $3C", spawn_ambient_sprite_M0X1, 0x008B21, ambient_state(2, 0xFFFF, 0x3C), {}},
                     {"all busy, index $04", spawn_ambient_sprite_M0X1, 0x008B21, ambient_state(0, 0xFFFF, 0x04), {}},
                     {"all busy, index $84", spawn_ambient_sprite_M0X1, 0x008B21, ambient_state(0, 0xFFFF, 0x84), {}},
                     {"key at $6EB6", spawn_ambient_sprite_M0X1, 0x008B21, ambient_state(0, 0, 0, {0x44, 0, 0, 0, 0, 0}), {}},
                     {"key at $6EBB", spawn_ambient_sprite_M0X1, 0x008B21, ambient_state(1, 0, 0, {0, 0, 0, 0, 0, 0x55}), {}},
                     {"two keys equal", spawn_ambient_sprite_M0X1, 0x008B21, ambient_state(3, 0, 0, {0, 0x77, 0, 0x77, 0, 0}), {}},
                     {"key match, decimal flag", spawn_ambient_sprite_M0X1, 0x008B21, dec, {}},
                 });
}

// Spells out the slot choice. The highest free slot wins and leaves the index at $7E4A alone. With
// all slots busy the index steps down by 4 and the result is both used and stored: $3C gives $38,
// while $00 and $84 give $3C because the step ends negative as a signed byte.
TEST_F(Bank00, AmbientSpawnFields) {
  struct Row {
    uint16_t type, busy;
    uint8_t takeover;
    std::vector<uint8_t> keys;
    uint8_t slot, takeover_after;
    uint16_t key_word, w7002, w7462, w7502, w75a2;
  };
  const Row rows[] = {
      // Type 0: $B19E entry $81 $42 (next $07), $B39E entry $05 $FE.
      {0, 0x0000, 0x10, {0x44, 0, 0, 0, 0, 0}, 0x3C, 0x10, 0x0020, 0x0742 ^ 0x30, 0x0081, 0x0005, 0xFFE0},
      // Type 1: $07 $C3 (next $FE); $FE $07.
      {1, 0xFFF7, 0x00, {0, 0, 0, 0, 0, 0x55}, 0x0C, 0x00, 0x0034, 0xFEC3 ^ 0x30, 0x0007, 0xFFFE, 0x0070},
      // Type 3 with two equal key bytes: the higher address wins.
      {3, 0xFFFF, 0x00, {0, 0x77, 0, 0x77, 0, 0}, 0x3C, 0x3C, 0x002C, 0x0005 ^ 0x30, 0x0000, 0x0000, 0x0000},
      {2, 0xFFFF, 0x3C, {0, 0, 0, 0, 0, 0}, 0x38, 0x38, 0x0000, 0x0010 ^ 0x30, 0x00FE, 0xFF80, 0x07F0},
      {0, 0xFFFF, 0x84, {0, 0, 0, 0, 0, 0}, 0x3C, 0x3C, 0x0000, 0x0742 ^ 0x30, 0x0081, 0x0005, 0xFFE0},
  };
  for (const Row& r : rows) {
    auto out = h().RunNative(spawn_ambient_sprite_M0X1, ambient_state(r.type, r.busy, r.takeover, r.keys));
    SCOPED_TRACE(testing::Message() << "type " << r.type << " busy " << r.busy);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.cpu.y, r.slot);
    EXPECT_EQ(out.cpu.a, 0x00FF);
    EXPECT_EQ(out.cpu.x, 0x5A);
    EXPECT_EQ(out.cpu.mf, 0);
    EXPECT_EQ(out.cpu.xf, 1);
    EXPECT_EQ(out.cpu.s, 0x01F0);
    EXPECT_EQ(out.sram[0x7E4A - 0x6000], r.takeover_after);
    const uint16_t y = r.slot;
    EXPECT_EQ(ram_word(out, 0x6EC0 + y), 0x000E);
    EXPECT_EQ(ram_word(out, 0x7320 + y), r.type);
    EXPECT_EQ(ram_word(out, 0x7140 + y), r.key_word);
    // Two bytes are read from the type's second table byte on, so the high half comes from the
    // next type's entry, and then XORed with $30. Type 0 reads $42 and $07: $0742 becomes $0772.
    EXPECT_EQ(ram_word(out, 0x7002 + y), r.w7002);
    EXPECT_EQ(ram_word(out, 0x7462 + y), r.w7462);
    // Signed table bytes are widened to words here, and the field at $75A2 is also multiplied by
    // 16. For type 0, $05 stays $0005 and $FE, which is -2, becomes -32 or $FFE0.
    EXPECT_EQ(ram_word(out, 0x7502 + y), r.w7502);
    EXPECT_EQ(ram_word(out, 0x75A2 + y), r.w75a2);
    EXPECT_EQ(ram_word(out, 0x6F60 + y), 0x1111 + r.type);
    EXPECT_EQ(ram_word(out, 0x6F62 + y), 0x2221 + r.type);
    EXPECT_EQ(ram_word(out, 0x7000 + y), 0x3331 + r.type);
    EXPECT_EQ(ram_word(out, 0x7460 + y), 0x00FF);
    EXPECT_EQ(ram_word(out, 0x7322 + y), 0xFFFF);
    EXPECT_EQ(ram_word(out, 0x76E2 + y), 0xFFFF);
    EXPECT_EQ(ram_word(out, 0x7822 + y), 0x1FFF);
    EXPECT_EQ(ram_word(out, 0x70A0 + y), 0x0000);
    EXPECT_EQ(ram_word(out, 0x70A2 + y), 0xA5A5) << "x position is the caller's";
    EXPECT_EQ(ram_word(out, 0x7142 + y), 0x5C5C) << "y position is the caller's";
  }
}

}  // namespace

namespace {

// Upload entered by JSR with the source list in direct page $00-$0C.
[[maybe_unused]] StartState upload_state(uint32_t first, uint16_t more = 0, std::vector<uint32_t> others = {}) {
  std::vector<uint8_t> dp = {uint8_t(first), uint8_t(first >> 8), uint8_t(first >> 16)};
  for (uint32_t p : others) dp.insert(dp.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
  dp.resize(12, 0);
  dp.push_back(uint8_t(more));
  dp.push_back(uint8_t(more >> 8));
  StartState s = st8({{0x000000, dp}});
  s.kind = 2;
  return s;
}

// Music state: index $014E, loaded index + 1 $0203, slot sets $0207-$020A,
// sound words $004D-$005A non-zero.
StartState music_state(uint8_t index, uint8_t loaded, std::vector<uint8_t> slots) {
  // The loaded value is the index plus one, which leaves 0 for nothing loaded: index 0 with loaded
  // value 1 is the case that needs no upload. The other fields start non-zero so that any clearing
  // by the routine can be seen.
  return st8({{0x00014E, {index}},
              {0x000203, {loaded}},
              {0x000205, {0x77}},
              {0x000207, slots},
              {0x000B48, {0x99}},
              {0x00004D, std::vector<uint8_t>(14, 0x3C)}});
}

TEST_F(Bank00, AudioUploadMatchesInterpreter) {
  StartState set_music = music_state(0, 0, {0, 0, 0, 0});
  set_music.x = 2;
  run_cases(h(), {
                     {"music, all slots new", upload_music_data_M1X1, 0x008546, music_state(0, 0, {0, 0, 0, 0}), {}},
                     {"music, loaded already", upload_music_data_M1X1, 0x008546, music_state(0, 1, {0, 0, 0, 0}), {}},
                     {"music, no set changed", upload_music_data_M1X1, 0x008546, music_state(1, 0, {3, 6, 0xFF, 9}), {}},
                     {"music, two sets changed", upload_music_data_M1X1, 0x008546, music_state(3, 0, {3, 6, 0xFF, 9}), {}},
                     {"set music, nothing to load", set_level_music_M1X1, 0x008543, set_music, {}},
                 });
}

// With the decimal flag set by the caller, ADC #$7F of A = 0 sets V (the
// decimal sum $85 lies outside -128..127 as a signed byte), so the start
// command is taken for a data block: the loader echoes the command and runs
// the uploaded program, and the upload sends a first data byte and waits for
// its echo forever. Both paths are bounded and must be stuck in that wait.
TEST_F(Bank00, DecimalUploadWaitsForAnEchoThatNeverComes) {
  StartState st = music_state(0, 0, {0, 0, 0, 0});
  st.p |= 0x08;
  // Neither run can finish, so each lasts until its bound; smaller bounds keep the test short. The
  // harness is shared by the suite, so the larger bounds are set again before the checks.
  h().SetBounds(300, 300000);
  struct Stuck {
    b00test::Outcome out;
    uint16_t spc_pc;
    uint8_t program[2];  // set 3's two bytes at $0300
    uint8_t port0_in, port0_out;
  };
  // Copies the APU's state along with the outcome as soon as a run ends. The second run works on
  // the same g_snes, so reading it only after both would show the native state twice.
  auto stuck = [](b00test::Outcome o) {
    const Apu* apu = g_snes->apu;
    return Stuck{std::move(o), apu->spc->pc, {apu->ram[0x0300], apu->ram[0x0301]}, apu->inPorts[0],
                 apu->outPorts[0]};
  };
  const Stuck ref = stuck(h().RunInterp(0x008546, st));
  const Stuck nat = stuck(h().RunNative(upload_music_data_M1X1, st));
  h().SetBounds(3000, 4000000);
  for (const Stuck* r : {&ref, &nat}) {
    SCOPED_TRACE(r == &ref ? "interpreter" : "native");
    EXPECT_FALSE(r->out.finished);
    EXPECT_EQ(r->out.cpu.x, 0xFFFF) << "size 0 counted down past zero";
    EXPECT_EQ(r->out.cpu.a & 0xFF, 0x00) << "waiting for the echo of counter 0";
    EXPECT_EQ(r->out.cpu.d, 1);
    EXPECT_EQ(r->out.cpu.s, st.s - 6) << "inside the upload: two return addresses and the status pushed";
    EXPECT_EQ(r->program[0], 0x2F) << "set 3 was uploaded";
    EXPECT_EQ(r->program[1], 0xFE);
    // The sound CPU's boot ROM occupies $FFC0-$FFFF, so a program counter below it means that
    // uploaded code is running and the loader's echo has ended.
    EXPECT_LT(r->spc_pc, 0xFFC0) << "the loader took the start command and left the boot ROM";
    EXPECT_EQ(r->port0_in, 0x00) << "counter 0 sent";
    EXPECT_NE(r->port0_out, 0x00) << "never echoed";
  }
  // The two runs are cut off at separate bounds, so cycle counts say nothing here. A, Y and WRAM
  // no longer change inside the wait and can be compared wherever each run stopped.
  EXPECT_EQ(nat.out.cpu.a, ref.out.cpu.a);
  EXPECT_EQ(nat.out.cpu.y, ref.out.cpu.y);
  EXPECT_EQ(nat.out.wram, ref.out.wram);
}

}  // namespace
