// Cx4: the data ROM's closed forms, clocking, the register window, cache,
// DMA and the instruction set on small hand-encoded programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "snes/chips/cx4.h"
#include "tests/kit/buffer_saveload.h"
#include "tests/kit/placed_fields.h"
#include "tests/kit/special_files.h"
#include "tests/kit/temp_dir.h"
#include "tests/snes/console_fixture.h"
#include "tests/snes/chips/chip_test_util.h"

namespace {

using chiptest::stderr_of;

// Instruction words.
uint16_t ld_a_imm(uint8_t v) { return uint16_t(0x6400 | v); }
uint16_t ld_a_reg(uint8_t r) { return uint16_t(0x6000 | r); }
uint16_t st_a(uint8_t r) { return uint16_t(0xE000 | r); }
uint16_t sub_imm(uint8_t v) { return uint16_t(0x9400 | v); }
uint16_t add_reg(uint8_t r) { return uint16_t(0x8000 | r); }
uint16_t ror_imm(uint8_t k) { return uint16_t(0xD400 | k); }
uint16_t asr_imm(uint8_t k) { return uint16_t(0xCC00 | k); }
// The lane sits in bits 8 and 9, so rdram(2) is 0x6A00. A lane of 4 would set bit 10 and turn the
// word into the immediate form below, 0x6C00.
uint16_t rdram(int lane) { return uint16_t(0x6800 | (lane << 8)); }
uint16_t rdram_imm(int lane, uint8_t v) { return uint16_t(0x6C00 | (lane << 8) | v); }
uint16_t wrram_imm(int lane, uint8_t v) { return uint16_t(0xEC00 | (lane << 8) | v); }
uint16_t call(uint8_t pc) { return uint16_t(0x2800 | pc); }
constexpr uint16_t kRet = 0x3C00, kHalt = 0xFC00, kNop = 0x0000;
uint16_t jmp(uint8_t pc) { return uint16_t(0x0800 | pc); }

// The chip works directly on the two vectors: a program stored after SetUp is what it fetches, and
// DMA output shows up in ram. Neither vector may be resized during a test, since the chip got its
// pointers at creation.
class Cx4Chip : public ::testing::Test {
 protected:
  void SetUp() override {
    rom.assign(0x80000, 0);
    ram.assign(0x2000, 0);
    c = cx4_create(rom.data(), uint32_t(rom.size()), ram.data(), uint32_t(ram.size()));
    // With no ROM path there is no folder to look in for a data ROM file. The log line is captured
    // to keep the test output quiet.
    stderr_of([&] { cx4_load_firmware(c, nullptr); });
    cx4_sync(c, clock);
  }
  void TearDown() override { cx4_destroy(c); }
  // Words at a page of the program at $00:8000 (ROM offset page * 512).
  void program(int page, const std::vector<uint16_t>& words, int at = 0) {
    // A page is 256 words of two bytes, low byte first. Word 0 of program(3, ..., 16) therefore
    // lands at 3 * 512 + 16 * 2 = 1568 in the ROM.
    for (size_t i = 0; i < words.size(); i++) {
      rom[page * 512 + (at + i) * 2] = uint8_t(words[i]);
      rom[page * 512 + (at + i) * 2 + 1] = uint8_t(words[i] >> 8);
    }
  }
  // Sets the program base to $00:8000, low byte first, then the 16-bit page with a zero high byte.
  // The index in $7F4F goes last because that write sets the program going, so the base and page
  // must already be in place.
  void start(int page, uint8_t pc) {
    cx4_write(c, 0x7F49, 0x00);
    cx4_write(c, 0x7F4A, 0x80);
    cx4_write(c, 0x7F4B, 0x00);
    cx4_write(c, 0x7F4D, uint8_t(page));
    cx4_write(c, 0x7F4E, 0);
    cx4_write(c, 0x7F4F, pc);
  }
  // cx4_sync takes the absolute master clock, not a step, so the total is kept in clock.
  // 21,477,272 master clocks are worth 20,000,000 chip cycles.
  void run(uint64_t clocks) {
    clock += clocks;
    cx4_sync(c, clock);
  }
  // Registers are three bytes each from $7F80, low byte first, so register 15 covers $7FAD to
  // $7FAF. Bits 24 to 31 of v are dropped.
  void set_gpr(int n, uint32_t v) {
    for (int b = 0; b < 3; b++) cx4_write(c, uint16_t(0x7F80 + 3 * n + b), uint8_t(v >> (8 * b)));
  }
  std::vector<uint8_t> rom, ram;
  Cx4* c = nullptr;
  uint64_t clock = 1000;
};

TEST(Cx4DataRom, ClosedForms) {
  Cx4* c = cx4_create(nullptr, 0, nullptr, 0);
  cx4_synthesize_data_rom(c);
  // Samples of each curve, cut to whole numbers. 255 is 0x800000 / 255 = 32896; 511 is sqrt(255) *
  // 2^20; 576 is sin(45 degrees) * 2^24; 704 is asin(0.5) as a share of a quarter turn, a third of
  // 2^23; 800 is tan(22.5 degrees) * 2^16; 960 is cos(45 degrees) * 2^24. Entries 0 and 896 are
  // held at the 24-bit maximum.
  const struct {
    int index;
    uint32_t value;
  } cases[] = {{0, 0xFFFFFF}, {1, 0x800000}, {255, 0x008080}, {256, 0},      {257, 0x100000},
               {511, 0xFF7FDF}, {576, 11863283}, {704, 2796202}, {800, 27145}, {832, 0x010000},
               {896, 0xFFFFFF}, {960, 11863283}, {1023, 205882}};
  for (const auto& k : cases) EXPECT_EQ(c->data_rom[k.index], k.value) << k.index;
  EXPECT_TRUE(cx4_firmware_loaded(c));
  cx4_destroy(c);
}

TEST(Cx4DataRom, FileCrossCheck) {
  testkit::TempDir dir;
  Cx4* c = cx4_create(nullptr, 0, nullptr, 0);
  // The ROM file itself is not created; its path only tells the loader which folder to search for
  // cx4.rom.
  const std::string rom_path = (dir / "game.sfc").string();
  EXPECT_NE(stderr_of([&] { cx4_load_firmware(c, rom_path.c_str()); })
                .find("[cx4] data ROM synthesized from closed forms"),
            std::string::npos);
  std::vector<uint8_t> file(3072);
  // Writes the computed table out as the file would hold it, 1024 entries of three bytes with the
  // low byte first, so the next load must find no difference.
  for (int i = 0; i < 1024; i++)
    for (int b = 0; b < 3; b++) file[3 * i + b] = uint8_t(c->data_rom[i] >> (8 * b));
  dir.write("cx4.rom", file);
  EXPECT_NE(stderr_of([&] { cx4_load_firmware(c, rom_path.c_str()); }).find("VERIFIED bit-exact"), std::string::npos);
  // Entry 5 is 0x800000 / 5 = 0x199999, and the flip makes it 0x199998 in the file. It is a plain
  // division, so even a difference of one must not be put down to the maths library.
  file[3 * 5] ^= 1;
  dir.write("cx4.rom", file);
  const std::string log = stderr_of([&] { cx4_load_firmware(c, rom_path.c_str()); });
  const std::string file_path = (dir / "cx4.rom").string();
  EXPECT_NE(log.find("1 of 1024 synthesized entries differ from " + file_path), std::string::npos) << log;
  EXPECT_NE(log.find("Keeping the computed table; " + file_path + " is not used."), std::string::npos) << log;
  EXPECT_EQ(c->data_rom[5], 0x800000u / 5) << "the computed table stays";
  EXPECT_NE(log.find("The file does not match the Cx4's data ROM"), std::string::npos) << log;
  EXPECT_EQ(log.find("maths library"), std::string::npos) << log;
  // Off by one in a sine entry: the platform's rounding is blamed.
  file[3 * 5] ^= 1;
  // Entry 600 lies in the sine part that starts at 512. The sum is formed before it is split into
  // bytes, so a carry out of the low byte reaches the next one.
  for (int b = 0; b < 3; b++) file[3 * 600 + b] = uint8_t((c->data_rom[600] + 1) >> (8 * b));
  dir.write("cx4.rom", file);
  const std::string ulp = stderr_of([&] { cx4_load_firmware(c, rom_path.c_str()); });
  EXPECT_NE(ulp.find("1 of 1024 synthesized entries differ"), std::string::npos) << ulp;
  EXPECT_NE(ulp.find("this platform's maths library"), std::string::npos) << ulp;
  // Only a regular file of exactly 3,072 bytes is compared; the others are
  // named with the reason and leave the table alone.
  const std::vector<uint32_t> table(c->data_rom, c->data_rom + 1024);
  // Every case puts something else at the same path, cx4.rom, so the making is wrapped in a
  // function and done only when the loop reaches that case.
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* says;
  } cases[] = {
      {"short", [&] { dir.write("cx4.rom", std::vector<uint8_t>(100)); }, "cx4.rom is 100 bytes, expected 3072"},
      {"one byte over", [&] { dir.write("cx4.rom", std::vector<uint8_t>(3073)); }, "cx4.rom is 3073 bytes, expected 3072"},
      {"sparse 10 GB", [&] { testkit::make_oversized(dir / "cx4.rom", 10000000000ull); },
       "cx4.rom is 10000000000 bytes, expected 3072"},
      {"/dev/zero", [&] { testkit::make_special(dir / "cx4.rom", testkit::Special::kDevZero); },
       "cx4.rom is not a regular file"},
      {"folder", [&] { testkit::make_special(dir / "cx4.rom", testkit::Special::kFolder); },
       "cx4.rom is not a regular file"},
      {"link loop", [&] { testkit::make_special(dir / "cx4.rom", testkit::Special::kSymlinkLoop); },
       "cx4.rom could not be opened (cannot open: Too many levels of symbolic links)"},
  };
  for (auto& k : cases) {
    k.make();
    const std::string msg = stderr_of([&] { cx4_load_firmware(c, rom_path.c_str()); });
    EXPECT_NE(msg.find(k.says), std::string::npos) << k.what << ": " << msg;
    // The whole table is compared, so a file read part of the way before being refused would show
    // up here.
    EXPECT_EQ(std::vector<uint32_t>(c->data_rom, c->data_rom + 1024), table) << k.what;
  }
  cx4_destroy(c);
}

TEST_F(Cx4Chip, ClockingAndIdleTime) {
  program(0, {jmp(0)});
  // A fill takes 256 * (rom_wait + 1) cycles, so zero wait brings it down to 256, the number the
  // count below subtracts.
  c->rom_wait = 0;  // a quick cache fill
  run(5000000);     // idle: banks nothing
  EXPECT_EQ(c->cycle_budget, 0);
  // Clears the fraction left by the idle stretch. Otherwise the exact remainder and instruction
  // count checked below would depend on it.
  c->clock_remainder = 0;
  start(0, 0);
  // One clock adds 20,000,000 to the remainder, still short of the 21,477,272 that make a cycle,
  // so nothing may run yet.
  run(1);
  EXPECT_EQ(c->clock_remainder, 20000000u);
  EXPECT_EQ(cx4_instructions_executed(c), 0u);
  run(21477272 - 1);
  // One second: 20,000,000 cycles, 256 of them for the cache fill and
  // three for each jump.
  EXPECT_EQ(cx4_instructions_executed(c), (20000000u - 256) / 3 + ((20000000u - 256) % 3 ? 1 : 0));
  EXPECT_EQ(cx4_read(c, 0x7F5E), 0x40) << "running";
  // Any time passed while suspended must add no instructions. The status keeps its running bit
  // 0x40 and gains bit 0.
  cx4_write(c, 0x7F55, 0);
  const uint64_t n = cx4_instructions_executed(c);
  run(100000);
  EXPECT_EQ(cx4_instructions_executed(c), n) << "suspended until $7F5D";
  EXPECT_EQ(cx4_read(c, 0x7F5E), 0x41);
  cx4_write(c, 0x7F5D, 0);
  run(1000);
  EXPECT_GT(cx4_instructions_executed(c), n);
}

TEST_F(Cx4Chip, ArithmeticFlagsAndShifts) {
  struct Case {
    std::vector<uint16_t> code;
    uint32_t a;
    uint8_t n, z, c, v;
  };
  set_gpr(0, 0x800000);
  // Carry after a subtraction means no borrow: 5 - 3 sets it and 0 - 1 clears it. Rotating by 24
  // gives back the same 24-bit value, while an arithmetic shift by 24 leaves only copies of the
  // sign. Rotating $81 right by one moves bit 0 to bit 23 and gives $800040.
  const Case cases[] = {
      {{ld_a_imm(0), sub_imm(1)}, 0xFFFFFF, 1, 0, 0, 1},
      {{ld_a_reg(0x60), add_reg(0x60)}, 0x000000, 0, 1, 1, 1},
      {{ld_a_imm(5), sub_imm(3)}, 2, 0, 0, 1, 0},
      {{ld_a_reg(0x60), ror_imm(24)}, 0x800000, 1, 0, 0, 0},
      {{ld_a_reg(0x60), asr_imm(24)}, 0xFFFFFF, 1, 0, 0, 0},
      {{ld_a_reg(0x60), asr_imm(4)}, 0xF80000, 1, 0, 0, 0},
      {{ld_a_imm(0x81), ror_imm(1)}, 0x800040, 1, 0, 0, 0},
      {{ld_a_imm(0x12), uint16_t(0x5900)}, 0x000012, 0, 0, 0, 0},  // SXB
      {{ld_a_imm(0x80), uint16_t(0x5900)}, 0xFFFF80, 1, 0, 0, 0},  // SXB: N from the old bit 7
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    const Case& k = cases[i];
    std::vector<uint16_t> code = k.code;
    code.push_back(kHalt);
    program(0, code);
    // Loads and shifts need not touch every flag, so what the preceding case left is cleared; the
    // zeros expected for C and V after a shift rely on it.
    c->flag_n = c->flag_z = c->flag_c = c->flag_v = 0;
    // Tags hold 24-bit ROM addresses, so all ones matches no page and both cache halves are
    // fetched again. Without this the chip could go on running the preceding case's words.
    c->cache_tag[0] = c->cache_tag[1] = 0xFFFFFFFF;  // the ROM changed
    start(0, 0);
    // About 93,000 chip cycles, far more than the 1024 of a cache fill plus a few instructions.
    run(100000);
    ASSERT_TRUE(c->halted) << i;
    EXPECT_EQ(c->a, k.a) << i;
    EXPECT_EQ(c->flag_n, k.n) << i;
    EXPECT_EQ(c->flag_z, k.z) << i;
    EXPECT_EQ(c->flag_c, k.c) << i;
    EXPECT_EQ(c->flag_v, k.v) << i;
  }
  // MUL: $800000 x 2 (signed) = -2^24 in 48 bits.
  program(0, {ld_a_reg(0x60), uint16_t(0x9C02), kHalt});
  c->cache_tag[0] = c->cache_tag[1] = 0xFFFFFFFF;
  start(0, 0);
  run(100000);
  // The product is -16,777,216; kept to 48 bits that is 2^48 - 2^24.
  EXPECT_EQ(c->mac, 0xFFFFFF000000ull);
}

TEST_F(Cx4Chip, DataRamIndexFoldsBelow3072) {
  c->data_ram[0x800] = 0x5A;
  c->data_ram[0x801] = 0xA5;
  // $C00 is the first index past the 3072 bytes, and it folds to $C00 - $400 = $800. The code sets
  // DPR to 1 and then to $C00, so the immediate forms reach $C01 and $C02, which fold to $801 and
  // $802.
  set_gpr(1, 0xC00);
  // Register form, then the immediate form through DPR = $C01: both fold
  // minus $400; the write goes to $801 + 0 through the fold as well.
  program(0, {ld_a_reg(0x61), rdram(0), ld_a_imm(0x01), uint16_t(0xE01C) /* ST A -> DPR */, ld_a_reg(0x61),
              st_a(0x1C), rdram_imm(1, 0x01), wrram_imm(0, 0x02), kHalt});
  start(0, 0);
  run(100000);
  ASSERT_TRUE(c->halted);
  // Lane 0 took $5A from $800 and lane 1 took $A5 from $801. Lane 2 is masked off because the
  // program never loads it.
  EXPECT_EQ(c->ram_data & 0xFFFF, 0xA55Au);
  EXPECT_EQ(c->data_ram[0x802], 0x5A) << "WRRAM imm at $C02 folds to $802";
}

TEST_F(Cx4Chip, CallReturnAndPageEnd) {
  // Page 3 index 16 calls index 40; there A = 7 and return; then halt.
  program(3, {call(40), kHalt}, 16);
  program(3, {ld_a_imm(7), kRet}, 40);
  start(3, 16);
  run(20000);
  ASSERT_TRUE(c->halted);
  EXPECT_EQ(c->a, 7u);
  EXPECT_EQ(c->stack[0], 0u) << "popped";
  // The halt stands at index 17, and the index has already moved past it to 18.
  EXPECT_EQ(c->pc, 0x12);
  // The return point pushed: (page << 8) | index after the call.
  program(3, {call(40), kHalt}, 16);
  // This time the called code halts and does not return, so the pushed return point stays on the
  // stack: page 3 and index 17 give 0x000311.
  program(3, {kHalt}, 40);
  c->cache_tag[0] = c->cache_tag[1] = 0xFFFFFFFF;  // the ROM changed
  start(3, 16);
  run(20000);
  EXPECT_EQ(c->stack[0], 0x000311u);
  // Page end: index 255 of page 0 continues on page 1 at P; its index 255
  // executes, then the chip halts with its interrupt.
  std::vector<uint16_t> nops(255, kNop);
  program(4, nops);
  program(4, {ld_a_imm(1)}, 255);
  program(5, nops);
  program(5, {ld_a_imm(2)}, 255);
  c->p = 5;
  c->irq_flag = c->irq_line = 0;
  c->cache_page = 1;  // the load then fills page 0, the other one
  start(4, 0);
  c->p = 5;
  run(100000);
  EXPECT_TRUE(c->halted);
  EXPECT_EQ(c->a, 2u) << "the last word of the second page ran";
  EXPECT_TRUE(cx4_irq_pending(c));
  EXPECT_EQ(cx4_read(c, 0x7F5E) & 0x02, 0x02);
  cx4_write(c, 0x7F51, 0x01);
  EXPECT_FALSE(cx4_irq_pending(c));
}

TEST_F(Cx4Chip, CacheLoadAndDmaCosts) {
  // A requested cache load from ROM with rom_wait = 3: 256 x 4 cycles.
  cx4_write(c, 0x7F49, 0x00);
  cx4_write(c, 0x7F4A, 0x80);
  cx4_write(c, 0x7F48, 0x00);
  EXPECT_TRUE(cx4_owns_bus(c));
  EXPECT_EQ(cx4_read(c, 0x7F5E) & 0xC0, 0xC0);
  // Emptied so that two clocks give a known amount: 40,000,000 / 21,477,272 is one whole cycle.
  c->cycle_budget = 0;
  c->clock_remainder = 0;
  run(2);  // one cycle of budget: the fill runs whole and leaves the debt
  EXPECT_EQ(c->cycle_budget, 1 - 1024);
  EXPECT_FALSE(cx4_owns_bus(c));
  EXPECT_EQ(c->cache_tag[1], 0x008000u);
  // DMA ROM $00:8000 -> cartridge RAM $70:0000, 16 bytes: 8 cycles a byte.
  for (int i = 0; i < 16; i++) rom[i] = uint8_t(0xA0 + i);
  // Source, length and destination, each low byte first: $008000, 16 bytes and $700000. The
  // transfer becomes pending with the last byte at $7F47, so the order of the writes matters.
  const uint8_t regs[8] = {0x00, 0x80, 0x00, 16, 0, 0x00, 0x00, 0x70};
  for (int i = 0; i < 8; i++) cx4_write(c, uint16_t(0x7F40 + i), regs[i]);
  ASSERT_TRUE(c->dma_pending);
  // Wipes out the 1023 cycles still owed from the cache fill, which the 279 cycles granted next
  // could not pay off.
  c->cycle_budget = 0;
  clock += 300;  // 279 cycles: more than 128
  cx4_sync(c, clock);
  EXPECT_FALSE(c->dma_pending);
  for (int i = 0; i < 16; i++) EXPECT_EQ(ram[i], 0xA0 + i);
  // ROM to ROM locks the chip until $7F53.
  const uint8_t bad[8] = {0x00, 0x80, 0x00, 1, 0, 0x00, 0x90, 0x00};
  for (int i = 0; i < 8; i++) cx4_write(c, uint16_t(0x7F40 + i), bad[i]);
  run(100);
  EXPECT_TRUE(cx4_locked(c));
  cx4_write(c, 0x7F53, 0);
  EXPECT_FALSE(cx4_locked(c));
}

TEST_F(Cx4Chip, WindowAndSnapshot) {
  // $6000 and $7000 open on the same data RAM, so $6005 and $7005 are both index 5. The pointer
  // form covers indices 0 to $BFF and gives null for $C00.
  cx4_write(c, 0x6005, 0x11);
  EXPECT_EQ(c->data_ram[5], 0x11);
  EXPECT_EQ(cx4_read(c, 0x7005), 0x11);
  EXPECT_EQ(cx4_ram_ptr(c, 0x6C00), nullptr);
  EXPECT_EQ(cx4_ram_ptr(c, 0x7BFF), c->data_ram + 0xBFF);
  set_gpr(15, 0x123456);
  EXPECT_EQ(cx4_read(c, 0x7FAD), 0x56);
  EXPECT_EQ(cx4_read(c, 0x7FAF), 0x12);
  cx4_write(c, 0x7F60, 0x99);
  // Vector reads map onto $7F40 plus the low six bits of the address: $FFE0 reaches $7F60 and
  // $FFC0 reaches $7F40.
  EXPECT_EQ(cx4_read_vector_override(c, 0xFFE0), 0x99);
  EXPECT_EQ(cx4_read_vector_override(c, 0xFFC0), cx4_read(c, 0x7F40));
  // The high digit is the ROM wait and the low digit the RAM wait; the copy loaded below must show
  // 5 and 2.
  cx4_write(c, 0x7F50, 0x52);
  EXPECT_EQ(cx4_read(c, 0x7F50), 0x52);
  testkit::BufferSaveLoad buf;
  cx4_saveload(c, buf.info());
  // 4337 bytes in all, the same length that the byte order test below spells out field by field.
  EXPECT_EQ(buf.data.size(), 1024u + 3072 + 112 + 84 + 32 + 1 + 8 + 4);
  Cx4* d = cx4_create(rom.data(), uint32_t(rom.size()), ram.data(), uint32_t(ram.size()));
  buf.rewind_for_load();
  cx4_saveload(d, buf.info());
  ASSERT_FALSE(buf.error);
  EXPECT_EQ(d->gpr[15], 0x123456u);
  EXPECT_EQ(d->rom_wait, 5);
  EXPECT_EQ(d->ram_wait, 2);
  EXPECT_EQ(d->data_ram[5], 0x11);
  EXPECT_EQ(d->vectors[0], 0x99);
  cx4_destroy(d);
}

// The chip's block keeps the byte order files hold: the program cache,
// data RAM, the registers (112 bytes), the control state (84 bytes), the
// stack, the interrupt line, the cycle budget and the clock's remainder;
// every byte no field holds is zero. A block in that order loads and is
// written again as it was.
TEST_F(Cx4Chip, SavedBlockKeepsItsByteOrder) {
  using testkit::placed;
  // Offsets are written out by hand, so a field that is moved, resized or reordered in the chip's
  // record fails here before old files stop loading. The registers end at 4204 and the next field
  // starts at 4208, which leaves four zero bytes; the cycle budget follows the one-byte interrupt
  // line directly at 4325.
  const std::vector<testkit::PlacedField> fs = {
      placed(0, c->program_cache[0]), placed(512, c->program_cache[1]), placed(1024, c->data_ram),
      placed(4096, c->program_page), placed(4098, c->pc), placed(4099, c->flag_n), placed(4100, c->flag_z),
      placed(4101, c->flag_c), placed(4102, c->flag_v), placed(4103, c->irq_flag), placed(4104, c->a),
      placed(4108, c->p), placed(4112, c->mac), placed(4120, c->mdr), placed(4124, c->rom_data),
      placed(4128, c->ram_data), placed(4132, c->mar), placed(4136, c->dpr), placed(4140, c->gpr),
      placed(4208, c->locked), placed(4209, c->halted), placed(4210, c->irq_disable), placed(4211, c->rom_config),
      placed(4212, c->vectors), placed(4244, c->rom_wait), placed(4245, c->ram_wait), placed(4246, c->suspended),
      placed(4247, c->suspend_cycles), placed(4248, c->cache_load_pending), placed(4249, c->cache_page),
      placed(4250, c->page_lock), placed(4252, c->cache_tag), placed(4260, c->program_base),
      placed(4264, c->start_page), placed(4266, c->start_pc), placed(4268, c->dma_pending),
      placed(4272, c->dma_source), placed(4276, c->dma_dest), placed(4280, c->dma_length),
      placed(4284, c->bus_busy), placed(4285, c->bus_read_pending), placed(4286, c->bus_write_pending),
      placed(4287, c->bus_countdown), placed(4288, c->bus_address), placed(4292, c->stack),
      placed(4324, c->irq_line), placed(4325, c->cycle_budget), placed(4333, c->clock_remainder)};
  // Gives the listed fields of c values and returns the block that saving c must then produce.
  const std::vector<uint8_t> want = testkit::fill_placed(fs, 4337);
  testkit::BufferSaveLoad out;
  cx4_saveload(c, out.info());
  EXPECT_EQ(out.data, want);
  Cx4* d = cx4_create(rom.data(), uint32_t(rom.size()), ram.data(), uint32_t(ram.size()));
  testkit::BufferSaveLoad in;
  in.data = want;
  in.rewind_for_load();
  cx4_saveload(d, in.info());
  ASSERT_FALSE(in.error);
  // The load must use up the whole block; stopping early would put whatever follows it in a file
  // out of step.
  EXPECT_EQ(in.pos, want.size());
  testkit::BufferSaveLoad again;
  // Saving the second chip shows that each byte really reached a field, since a value skipped on
  // loading would come back different.
  cx4_saveload(d, again.info());
  EXPECT_EQ(again.data, want) << "loaded and written again";
  cx4_destroy(d);
}

}  // namespace

namespace {

TEST(Cx4Console, ProgramStartedByTheCpu) {
  // The S-CPU program writes the chip's registers itself, so this also covers the cartridge's
  // address mapping and the clock hand-over, which the fixture tests bypass.
  auto img = testkit::read_bytes(testkit::test_rom_path("cx4_run"));
  Snes* snes = nullptr;
  stderr_of([&] { snes = consoletest::boot(img); });
  ASSERT_NE(snes, nullptr);
  ASSERT_EQ(snes->cart->type, kCartCx4);
  ASSERT_NE(snes->cart->cx4, nullptr);
  ASSERT_TRUE(chiptest::run_until_done(snes, 200000)) << "program did not finish";
  // sin(pi/4) x 2^24 = 11,863,283 = $B504F3, then 200 - 50.
  EXPECT_EQ(std::vector<uint8_t>(g_ram + 0x20, g_ram + 0x24), (std::vector<uint8_t>{0xF3, 0x04, 0xB5, 150}));
  EXPECT_TRUE(cx4_irq_pending(snes->cart->cx4)) << "the halt raised the interrupt";
}

}  // namespace
