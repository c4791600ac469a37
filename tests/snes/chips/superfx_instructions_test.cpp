// GSU instruction set: one row per tiny program (prefixes, opcode, operands,
// STOP), run from ROM at $00:8000 or from the instruction cache. Expected
// registers, flags, RAM and master clocks follow the chip's rules:
// every program byte is fetched once plus the byte after STOP, each fetch
// outside the cache costs mem (6 with CLSR clear, 5 with it set), a cache hit
// 2 / 1, a cache-line fill 16 x mem, and the rows add their own extra costs.
#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/snes/chips/gsu_harness.h"

namespace {

using RegInit = std::vector<std::pair<int, uint16_t>>;
using Bytes = std::vector<std::pair<uint32_t, uint8_t>>;

constexpr uint16_t Z = kSfrZ, C = kSfrCY, S = kSfrS, V = kSfrOV;
constexpr int kAny = -1;

struct Row {
  const char* name;
  std::vector<uint8_t> program;
  RegInit regs;          // initial register values (others 0)
  uint16_t flags;        // initial Z/CY/S/OV
  RegInit expect_regs;   // registers that change; all others must keep their value
  uint16_t expect_flags; // final Z/CY/S/OV
  int64_t clocks;        // master clocks from start to STOP (inclusive of the fetch after it)
  Bytes ram_init = {};
  Bytes expect_ram = {};
  Bytes rom_extra = {};  // further ROM bytes (offset, value)
  uint8_t clsr = 0;
  uint8_t cfgr = 0;
  bool from_cache = false;  // program written into the cache at CBR = 0, run from $0000
  int rom_buffer = kAny;    // preset ROM-buffer byte
  int colr = kAny, por = kAny;
  int expect_colr = kAny, expect_por = kAny, expect_pbr = kAny, expect_cbr = kAny;
  int expect_rombr = kAny, expect_rambr = kAny, expect_ram_addr = kAny;
  int expect_irq = 1;
};

// clocks helper: n fetches outside the cache at 6 master clocks.
constexpr int64_t F(int n) { return 6 * n; }

std::vector<Row> rows() {
  return {
      // ---- prefixes, register selection
      {"ADD R1", {0x51, 0x00}, {{0, 5}, {1, 7}}, 0, {{0, 12}}, 0, F(3)},
      {"ADD sets OV and S", {0x51, 0x00}, {{0, 0x7FFF}, {1, 1}}, 0, {{0, 0x8000}}, S | V, F(3)},
      {"ADD carry out to zero", {0x51, 0x00}, {{0, 0xFFFF}, {1, 1}}, 0, {{0, 0}}, Z | C, F(3)},
      {"ALT1 ADC R1", {0x3D, 0x51, 0x00}, {{0, 1}, {1, 1}}, C, {{0, 3}}, 0, F(4)},
      {"ALT2 then ALT1 gives ADC #n", {0x3E, 0x3D, 0x53, 0x00}, {{0, 1}}, C, {{0, 5}}, 0, F(5)},
      {"ALT2 ADD #15", {0x3E, 0x5F, 0x00}, {{0, 1}}, 0, {{0, 16}}, 0, F(4)},
      {"WITH R1 keeps ALT1 (ADC)", {0x3D, 0x21, 0x52, 0x00}, {{1, 3}, {2, 4}}, C, {{1, 8}}, 0, F(5)},
      {"FROM R1 TO R2 ADD R3", {0xB1, 0x12, 0x53, 0x00}, {{1, 10}, {3, 5}}, 0, {{2, 15}}, 0, F(5)},
      {"WITH R1 TO R2 is MOVE, no flags", {0x21, 0x12, 0x00}, {{1, 0x1234}}, Z | C, {{2, 0x1234}}, Z | C, F(4)},
      {"WITH R2 FROM R1 is MOVES", {0x22, 0xB1, 0x00}, {{1, 0x0080}}, Z, {{2, 0x0080}}, V, F(4)},
      // ---- subtract and compare
      {"SUB 0-1", {0x61, 0x00}, {{1, 1}}, C, {{0, 0xFFFF}}, S, F(3)},
      {"SBC without carry takes one more", {0x3D, 0x61, 0x00}, {{0, 5}, {1, 2}}, 0, {{0, 2}}, C, F(4)},
      {"SUB #3", {0x3E, 0x63, 0x00}, {{0, 3}}, 0, {{0, 0}}, Z | C, F(4)},
      {"SUB signed overflow", {0x61, 0x00}, {{0, 0x8000}, {1, 1}}, 0, {{0, 0x7FFF}}, C | V, F(3)},
      {"CMP equal keeps Rd", {0x3F, 0x61, 0x00}, {{0, 5}, {1, 5}}, 0, {}, Z | C, F(4)},
      {"CMP less sets S clears rest", {0x3F, 0x61, 0x00}, {{0, 3}, {1, 5}}, Z | C | V, {}, S, F(4)},
      // ---- logic
      {"MERGE low", {0x70, 0x00}, {{7, 0x0000}, {8, 0x0800}}, Z | C | S | V, {{0, 0x0008}}, 0, F(3)},
      {"MERGE sets Z on high bits", {0x70, 0x00}, {{7, 0x1000}, {8, 0x0000}}, 0, {{0, 0x1000}}, Z, F(3)},
      {"MERGE all flags", {0x70, 0x00}, {{7, 0x8000}, {8, 0x0000}}, 0, {{0, 0x8000}}, Z | C | S | V, F(3)},
      {"AND R1", {0x71, 0x00}, {{0, 0xF0F0}, {1, 0xFF00}}, 0, {{0, 0xF000}}, S, F(3)},
      {"BIC #3", {0x3F, 0x73, 0x00}, {{0, 0x000F}}, 0, {{0, 0x000C}}, 0, F(4)},
      {"OR #1", {0x3E, 0xC1, 0x00}, {}, Z, {{0, 1}}, 0, F(4)},
      {"XOR R1", {0x3D, 0xC1, 0x00}, {{0, 0xFFFF}, {1, 0xFFFF}}, 0, {{0, 0}}, Z, F(4)},
      {"NOT", {0x4F, 0x00}, {}, 0, {{0, 0xFFFF}}, S, F(3)},
      {"INC R5", {0xD5, 0x00}, {{5, 0xFFFF}}, 0, {{5, 0}}, Z, F(3)},
      {"DEC R3", {0xE3, 0x00}, {}, 0, {{3, 0xFFFF}}, S, F(3)},
      // ---- shifts and byte ops
      {"LSR", {0x03, 0x00}, {{0, 0x8003}}, S, {{0, 0x4001}}, C, F(3)},
      {"ROL through carry", {0x04, 0x00}, {{0, 0x8000}}, C, {{0, 0x0001}}, C, F(3)},
      {"ASR of -1", {0x96, 0x00}, {{0, 0xFFFF}}, 0, {{0, 0xFFFF}}, S | C, F(3)},
      {"DIV2 of -1 is 0", {0x3D, 0x96, 0x00}, {{0, 0xFFFF}}, 0, {{0, 0}}, Z | C, F(4)},
      {"DIV2 of -4", {0x3D, 0x96, 0x00}, {{0, 0xFFFC}}, 0, {{0, 0xFFFE}}, S, F(4)},
      {"ROR carry in", {0x97, 0x00}, {{0, 0x0001}}, C, {{0, 0x8000}}, C | S, F(3)},
      {"SWAP", {0x4D, 0x00}, {{0, 0x1234}}, 0, {{0, 0x3412}}, 0, F(3)},
      {"SEX", {0x95, 0x00}, {{0, 0x1280}}, 0, {{0, 0xFF80}}, S, F(3)},
      {"LOB", {0x9E, 0x00}, {{0, 0x1280}}, 0, {{0, 0x0080}}, S, F(3)},
      {"HIB", {0xC0, 0x00}, {{0, 0x8012}}, 0, {{0, 0x0080}}, S, F(3)},
      // ---- multiplies: extra clocks unless CFGR bit 5
      {"MULT signed", {0x81, 0x00}, {{0, 0x00FE}, {1, 3}}, 0, {{0, 0xFFFA}}, S, F(3) + 2},
      {"UMULT", {0x3D, 0x81, 0x00}, {{0, 0x00FE}, {1, 3}}, 0, {{0, 0x02FA}}, 0, F(4) + 2},
      {"UMULT #15 fast", {0x3F, 0x8F, 0x00}, {{0, 0x0010}}, 0, {{0, 0x00F0}}, 0, F(4), {}, {}, {}, 0, 0x20},
      {"MULT CLSR set costs 1", {0x81, 0x00}, {{0, 2}, {1, 3}}, 0, {{0, 6}}, 0, 5 * 3 + 1, {}, {}, {}, 1},
      {"FMULT", {0x9F, 0x00}, {{0, 0x4000}, {6, 0x4000}}, C, {{0, 0x1000}}, 0, F(3) + 14},
      {"LMULT writes R4", {0x3D, 0x9F, 0x00}, {{0, 0x4000}, {4, 0x5555}, {6, 0x4000}}, 0, {{0, 0x1000}, {4, 0}}, 0, F(4) + 14},
      {"FMULT negative", {0x9F, 0x00}, {{0, 0xFFFF}, {6, 1}}, 0, {{0, 0xFFFF}}, S | C, F(3) + 14},
      {"FMULT fast CLSR set", {0x9F, 0x00}, {{0, 0x4000}, {6, 0x4000}}, 0, {{0, 0x1000}}, 0, 5 * 3 + 3, {}, {}, {}, 1, 0x20},
      {"LMULT ALT3 as ALT1", {0x3F, 0x9F, 0x00}, {{0, 0x0003}, {6, 0x0002}}, 0, {{0, 0}, {4, 6}}, Z, F(4) + 14},
      // ---- immediates and flow
      {"IBT sign-extends", {0xA3, 0xFE, 0x00}, {}, 0, {{3, 0xFFFE}}, 0, F(4)},
      {"IWT", {0xF3, 0x34, 0x12, 0x00}, {}, 0, {{3, 0x1234}}, 0, F(5)},
      // IWT R15 jumps after the byte already in the pipeline.
      {"IWT R15 with delay slot",
       {0xFF, 0x06, 0x80, 0xD1, 0xD2, 0x00, 0xD3, 0x00}, {}, 0, {{1, 1}, {3, 1}, {15, 0x8009}}, 0, F(7)},
      // TO R15 then ADD: the sum is the next fetch address.
      {"TO R15 ADD", {0x1F, 0x51, 0xD3, 0xD4, 0x00, 0xD5, 0x00}, {{0, 0x8000}, {1, 5}}, 0,
       {{3, 1}, {5, 1}, {15, 0x8008}}, 0, F(6)},
      {"BRA over one byte", {0x05, 0x02, 0xD1, 0xD2, 0xD3, 0x00}, {}, 0, {{1, 1}, {3, 1}}, 0, F(6)},
      // A branch keeps ALT1 for its delay slot: ADC instead of ADD.
      {"BRA keeps ALT1", {0x3D, 0x05, 0x01, 0x51, 0x00}, {{0, 1}, {1, 2}}, C, {{0, 4}}, 0, F(6)},
      {"BEQ not taken", {0x09, 0x05, 0xD1, 0x00}, {}, 0, {{1, 1}}, 0, F(5)},
      {"BLT taken on S != OV", {0x07, 0x02, 0x01, 0xD2, 0x00}, {}, S, {}, S, F(5)},
      {"BGE taken on S == OV", {0x06, 0x02, 0x01, 0xD2, 0x00}, {}, S | V, {}, S | V, F(5)},
      {"BCS not taken", {0x0D, 0x02, 0x01, 0xD2, 0x00}, {}, 0, {{2, 1}}, 0, F(6)},
      {"LOOP three times", {0xD1, 0x3C, 0x01, 0x00}, {{12, 3}, {13, 0x8000}}, 0, {{1, 3}, {12, 0}}, Z, F(11)},
      // LINK #4 before a 3-byte IWT R15 and its delay slot: JMP R11 returns past them.
      {"LINK and JMP R11",
       {0x94, 0xFF, 0x0A, 0x80, 0x01, 0xD1, 0x00, 0x00, 0x00, 0x00, 0x9B, 0x01}, {}, 0,
       {{1, 1}, {11, 0x8005}, {15, 0x8008}}, 0, F(10)},
      // ---- loads and stores (RAM bank 0)
      {"STW odd address", {0x31, 0x00}, {{0, 0xBEEF}, {1, 0x0101}}, 0, {}, 0, F(3) + 6, {},
       {{0x0101, 0xEF}, {0x0100, 0xBE}}, {}, 0, 0, false, kAny, kAny, kAny, kAny, kAny, kAny, kAny,
       kAny, kAny, 0x0101},
      {"STB", {0x3D, 0x31, 0x00}, {{0, 0x1234}, {1, 0x0020}}, 0, {}, 0, F(4), {{0x21, 0x77}},
       {{0x20, 0x34}, {0x21, 0x77}}},
      {"LDW", {0x41, 0x00}, {{1, 0x0040}}, 0, {{0, 0x1234}}, 0, F(3), {{0x40, 0x34}, {0x41, 0x12}}},
      {"LDW odd address", {0x41, 0x00}, {{1, 0x0041}}, 0, {{0, 0x3412}}, 0, F(3), {{0x40, 0x34}, {0x41, 0x12}}},
      {"LDB", {0x3D, 0x41, 0x00}, {{1, 0x0040}}, 0, {{0, 0x0034}}, 0, F(4), {{0x40, 0x34}, {0x41, 0x12}}},
      {"SM", {0x3E, 0xF3, 0x00, 0x02, 0x00}, {{3, 0xCAFE}}, 0, {}, 0, F(6) + 6, {},
       {{0x200, 0xFE}, {0x201, 0xCA}}},
      {"LM", {0x3D, 0xF3, 0x00, 0x02, 0x00}, {}, 0, {{3, 0xCAFE}}, 0, F(6), {{0x200, 0xFE}, {0x201, 0xCA}}},
      {"SMS", {0x3E, 0xA2, 0x10, 0x00}, {{2, 0x5566}}, 0, {}, 0, F(5) + 6, {}, {{0x20, 0x66}, {0x21, 0x55}}},
      {"LMS", {0x3D, 0xA2, 0x10, 0x00}, {}, 0, {{2, 0x5566}}, 0, F(5), {{0x20, 0x66}, {0x21, 0x55}}},
      {"SBK after LDW", {0x41, 0xD0, 0x90, 0x00}, {{1, 0x0040}}, 0, {{0, 2}}, 0, F(5) + 6,
       {{0x40, 0x01}}, {{0x40, 0x02}, {0x41, 0x00}}},
      {"RAMB then STB in bank 1", {0x3E, 0xDF, 0x3D, 0x31, 0x00}, {{0, 0x0001}, {1, 0x0005}}, 0, {}, 0, F(6), {},
       {{0x10005, 0x01}, {0x00005, 0x00}}, {}, 0, 0, false, kAny, kAny, kAny, kAny, kAny, kAny, kAny,
       kAny, 1},
      // ---- ROM buffer
      // INC R14 starts a fetch of mem clocks; GETB's own opcode fetch waits for it first.
      {"INC R14 then GETB", {0xDE, 0xEF, 0x00}, {{14, 0x0010}}, 0, {{0, 0x5A}, {14, 0x0011}}, 0, F(4) + 6,
       {}, {}, {{0x11, 0x5A}}},
      {"GETBH", {0x3D, 0xEF, 0x00}, {{0, 0x0012}}, 0, {{0, 0x9C12}}, 0, F(4), {}, {}, {}, 0, 0, false, 0x9C},
      {"GETBL", {0x3E, 0xEF, 0x00}, {{0, 0x1200}}, 0, {{0, 0x129C}}, 0, F(4), {}, {}, {}, 0, 0, false, 0x9C},
      {"GETBS", {0x3F, 0xEF, 0x00}, {}, 0, {{0, 0xFF9C}}, 0, F(4), {}, {}, {}, 0, 0, false, 0x9C},
      {"ROMB", {0x3F, 0xDF, 0x00}, {{0, 0x0085}}, 0, {}, 0, F(4), {}, {}, {}, 0, 0, false, kAny, kAny, kAny,
       kAny, kAny, kAny, kAny, 5},
      // ---- plot colour
      {"COLOR", {0x4E, 0x00}, {{0, 0x1234}}, 0, {}, 0, F(3), {}, {}, {}, 0, 0, false, kAny, 0, 0, 0x34},
      {"COLOR high nibble", {0x4E, 0x00}, {{0, 0x00AB}}, 0, {}, 0, F(3), {}, {}, {}, 0, 0, false, kAny, 0x50, 4, 0x5A},
      {"COLOR freeze high", {0x4E, 0x00}, {{0, 0x00AB}}, 0, {}, 0, F(3), {}, {}, {}, 0, 0, false, kAny, 0x50, 8, 0x5B},
      {"GETC", {0xDF, 0x00}, {}, 0, {}, 0, F(3), {}, {}, {}, 0, 0, false, 0x77, 0, 0, 0x77},
      {"CMODE", {0x3D, 0x4E, 0x00}, {{0, 0x00FF}}, 0, {}, 0, F(4), {}, {}, {}, 0, 0, false, kAny, kAny, 0,
       kAny, 0x1F},
      {"CMODE ALT3 as ALT1", {0x3F, 0x4E, 0x00}, {{0, 0x0012}}, 0, {}, 0, F(4), {}, {}, {}, 0, 0, false, kAny,
       kAny, 0, kAny, 0x12},
      {"COLOR ALT2 as none", {0x3E, 0x4E, 0x00}, {{0, 0x0042}}, 0, {}, 0, F(4), {}, {}, {}, 0, 0, false, kAny,
       0, 0, 0x42, 0},
      // ---- cache and long jumps
      // CACHE at $8000 moves CBR to $8000; the next fetch fills line 0 (16 x 6),
      // the one after hits (2).
      {"CACHE then line fill", {0x02, 0xD1, 0x00}, {}, 0, {{1, 1}}, 0, F(2) + 96 + 2, {}, {}, {}, 0, 0, false,
       kAny, kAny, kAny, kAny, kAny, kAny, 0x8000},
      // LJMP to $01:8000 with the delay-slot NOP fetched from the new bank's line.
      {"LJMP", {0x3D, 0x9A, 0x01}, {{0, 0x8000}, {10, 0x0081}}, 0, {{2, 1}, {15, 0x8003}}, 0,
       F(3) + 96 + 2 + 2, {}, {}, {{0x8000, 0xD2}, {0x8001, 0x00}}, 0, 0, false, kAny, kAny, kAny, kAny,
       kAny, 0x01, 0x8000},
      // LJMP within the same 16-byte base still drops every cache line: the
      // delay-slot NOP hits, the jump target refills line 0.
      {"LJMP invalidates an unchanged CBR", {0x02, 0x3D, 0x9A, 0x01, 0xD2, 0xD1, 0x00}, {{0, 0x8005}}, 0,
       {{1, 1}, {15, 0x8008}}, 0, F(2) + 96 + 2 + 96 + 2 + 2, {}, {}, {}, 0, 0, false, kAny, kAny, kAny,
       kAny, kAny, 0x00, 0x8000},
      // From the cache a store is still pending when the load comes: the load
      // waits for the remaining 2 of its 6 clocks.
      {"store then load from cache", {0x3D, 0x31, 0x3D, 0x41, 0x00}, {{0, 0x00AB}, {1, 0x0030}}, 0,
       {{0, 0x00AB}}, 0, 2 * 6 + 2, {}, {{0x30, 0xAB}}, {}, 0, 0, true},
      {"word store from cache", {0x31, 0x01, 0x01, 0x00}, {{0, 0x1234}, {1, 0x0030}}, 0, {}, 0,
       2 * 5 + 6, {}, {{0x30, 0x34}, {0x31, 0x12}}, {}, 0, 0, true},
      // ---- STOP
      {"STOP with IRQ masked", {0x00}, {}, 0, {}, 0, F(2), {}, {}, {}, 0, 0x80, false, kAny, kAny, kAny, kAny,
       kAny, kAny, kAny, kAny, kAny, kAny, 0},
  };
}

class GsuInstruction : public ::testing::TestWithParam<Row> {};

TEST_P(GsuInstruction, Runs) {
  const Row& row = GetParam();
  gsutest::Chip chip;
  SuperFx* s = chip.sfx;
  for (auto [off, v] : row.rom_extra) chip.rom[off] = v;
  for (auto [off, v] : row.ram_init) chip.ram[off] = v;
  uint16_t init[16] = {};
  for (auto [r, v] : row.regs) init[r] = v;
  s->clsr = row.clsr;
  s->cfgr = row.cfgr;
  if (row.rom_buffer != kAny) s->rom_buffer = uint8_t(row.rom_buffer);
  if (row.colr != kAny) s->colr = uint8_t(row.colr);
  if (row.por != kAny) s->por = uint8_t(row.por);
  uint16_t pc = 0x8000;
  if (row.from_cache) {
    // Two whole cache lines written through the S-CPU window make both valid.
    for (uint32_t i = 0; i < 32; i++)
      superfx_cpu_write_io(s, 0x3100 + i, i < row.program.size() ? row.program[i] : 0);
    pc = 0x0000;
  } else {
    chip.load(row.program);
  }
  for (int i = 0; i < 15; i++) s->r[i].value = init[i];
  s->sfr = row.flags;
  chip.start(0, pc);
  int64_t clocks = chip.run();
  ASSERT_FALSE(s->sfr & kSfrGO) << "program did not stop";

  uint16_t expect[16];
  std::memcpy(expect, init, sizeof(expect));
  expect[15] = 0;
  bool check_pc = false;
  for (auto [r, v] : row.expect_regs) {
    expect[r] = v;
    if (r == 15) check_pc = true;
  }
  for (int i = 0; i < 15; i++) {
    EXPECT_EQ(s->r[i].value, expect[i]) << "R" << i;
  }
  if (check_pc) {
    EXPECT_EQ(s->r[15].value, expect[15]) << "R15";
  }
  EXPECT_EQ(s->sfr & (Z | C | S | V), row.expect_flags) << "flags";
  EXPECT_EQ(s->sfr & (kSfrALT1 | kSfrALT2 | kSfrB), 0) << "prefixes left set";
  if (row.clocks) {
    EXPECT_EQ(clocks, row.clocks) << "master clocks";
  }
  for (auto [off, v] : row.expect_ram) {
    EXPECT_EQ(chip.ram[off], v) << "RAM " << std::hex << off;
  }
  if (row.expect_colr != kAny) {
    EXPECT_EQ(s->colr, row.expect_colr);
  }
  if (row.expect_por != kAny) {
    EXPECT_EQ(s->por, row.expect_por);
  }
  if (row.expect_pbr != kAny) {
    EXPECT_EQ(s->pbr, row.expect_pbr);
  }
  if (row.expect_cbr != kAny) {
    EXPECT_EQ(s->cbr, row.expect_cbr);
  }
  if (row.expect_rombr != kAny) {
    EXPECT_EQ(s->rombr, row.expect_rombr);
  }
  if (row.expect_rambr != kAny) {
    EXPECT_EQ(s->rambr, row.expect_rambr);
  }
  if (row.expect_ram_addr != kAny) {
    EXPECT_EQ(s->ram_addr, row.expect_ram_addr);
  }
  EXPECT_EQ(s->irq_line, row.expect_irq);
  EXPECT_EQ(bool(s->sfr & kSfrIRQ), row.expect_irq == 1);
  EXPECT_EQ(s->pipe, 1) << "STOP leaves a NOP in the pipeline";
}

std::string row_name(const ::testing::TestParamInfo<Row>& info) {
  std::string n = std::to_string(info.index) + "_";
  for (const char* p = info.param.name; *p; p++)
    n += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
  return n;
}

INSTANTIATE_TEST_SUITE_P(Table, GsuInstruction, ::testing::ValuesIn(rows()), row_name);

}  // namespace
