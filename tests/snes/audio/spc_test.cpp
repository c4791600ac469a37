// SPC700 instruction behaviour: small hand-encoded programs in audio RAM,
// registers and memory before -> registers, flags, memory and cycles after.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "snes/audio/apu.h"
#include "snes/audio/dsp.h"
#include "snes/audio/spc.h"

namespace {

// Flag bits of the status byte.
constexpr uint8_t N = 0x80, V = 0x40, P = 0x20, B = 0x10, H = 0x08, I = 0x04, Z = 0x02, C = 0x01;

// Tiny encoder: operand helpers for the forms the table uses.
uint8_t lo(uint16_t w) { return uint8_t(w); }
uint8_t hi(uint16_t w) { return uint8_t(w >> 8); }
// mem.bit operand: 13-bit address, bit number in the top 3 bits.
std::vector<uint8_t> membit(uint8_t opcode, uint16_t adr, int bit) {
  // Address $1FFF with bit 5 gives $1FFF | $A000 = $BFFF, stored low byte first as $FF, $BF. The
  // mask keeps a larger address from spilling into the bit number.
  uint16_t w = uint16_t((adr & 0x1FFF) | (bit << 13));
  return {opcode, lo(w), hi(w)};
}
std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  // The first vector came in by value, so appending leaves the caller's bytes as they were.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Regs {
  // Rows name only the registers that matter to them. What a row leaves out starts at these values
  // and, on the expected side, is still checked against them: a row silent about the stack asserts
  // that SP is $EF afterwards, and one silent about flags asserts that all eight are clear.
  uint8_t a = 0, x = 0, y = 0, sp = 0xEF, psw = 0;
};
using Mem = std::vector<std::pair<uint16_t, uint8_t>>;

// Above pages 0 and 1, where the direct page and the stack live, so that the operands and pushes
// of the rows do not overwrite the code being run.
constexpr uint16_t kOrg = 0x0200;
// No 16-bit program counter can be -1, so it cannot be taken for a real target.
constexpr int kNextPc = -1;  // expected pc = after the code

// The rows fill this by position, so the order of the fields is part of the table. The last two
// have defaults and can be left off; a row that needs steps must give pc as well.
struct Case {
  const char* name;
  std::vector<uint8_t> code;
  Regs in;
  Mem memIn;
  Regs out;
  // Only the addresses listed here are compared. An empty list says nothing about memory, so a row
  // that has to prove a byte was left alone must list it, as the CMP dp,#imm row does.
  Mem memOut;
  // The total over all steps: CALL then RET is 8 + 5 = 13.
  int cycles;
  int pc = kNextPc;
  int steps = 1;
};

struct SpcFixture : ::testing::Test {
  Apu* apu = nullptr;
  void SetUp() override {
    apu = apu_init();
    apu_reset(apu);
    // The TCALL and BRK rows put their vectors at $FFDC to $FFDF, inside the range of the boot
    // ROM. With the ROM mapped in, the core would read its bytes there and not the ones the row
    // stored.
    apu->romReadable = 0;  // whole 64 KiB is RAM for these programs
  }
  // Tests that want a new unit for each row call this and then SetUp themselves. Kept in that
  // order, the pair frees the old unit before its pointer is replaced and leaves one alive for the
  // framework's own TearDown at the end.
  void TearDown() override {
    apu_free(apu);
    apu = nullptr;
  }
  void load(const Case& c) {
    // Written straight into the array, not through the bus, so placing bytes sets off no register
    // at $F0 to $FF and costs no cycles.
    for (size_t k = 0; k < c.code.size(); k++) apu->ram[kOrg + k] = c.code[k];
    // Stored after the code, so a row that listed an address from kOrg on would overwrite its own
    // program.
    for (auto& m : c.memIn) apu->ram[m.first] = m.second;
    Spc* s = apu->spc;
    s->pc = kOrg;
    s->a = c.in.a;
    s->x = c.in.x;
    s->y = c.in.y;
    s->sp = c.in.sp;
    // The flags go in as one status byte and are read back the same way through spc_getPsw, so a
    // row can spell them as N | V | H.
    spc_setPsw(s, c.in.psw);
  }
};

// Comparing these strings makes a failure show $80 and not a raw character, which is how a uint8_t
// would print. The callers pass bytes, which need four of the eight characters: the dollar sign,
// two digits and the terminator.
std::string hex(int v) {
  char b[8];
  snprintf(b, sizeof b, "$%02X", v);
  return b;
}

// Built once, on the first call, and handed out by reference. A row reads as name, code, registers
// and memory before, registers and memory after, then cycles. In the ADC overflow row $7F + $01
// gives $80: N because bit 7 is set, V because two positive numbers gave a negative one, H because
// bit 3 carried. For subtraction C means no borrow, so $00 - $01 ends with C clear, and a row that
// wants a plain subtraction sets C beforehand.
const std::vector<Case>& cases() {
  // Word operations take H from the carry out of bit 11: $0FFF + $0001 = $1000 sets it, while
  // $1000 - $0001 = $0FFF borrows there and leaves it clear. DAA on $9A first adds $60 and sets C,
  // as the value is above $99, then adds 6 for the low digit: $FA + 6 wraps to $00, hence Z and C.
  // Branch offsets count from the next instruction, so $FE, which is -2, leads a two-byte branch
  // back to kOrg.
  static const std::vector<Case> k = {
      // Loads and flags.
      {"MOV A,#0 sets Z", {0xE8, 0x00}, {.a = 5, .psw = N}, {}, {.a = 0, .psw = Z}, {}, 2},
      {"MOV A,#$80 sets N", {0xE8, 0x80}, {}, {}, {.a = 0x80, .psw = N}, {}, 2},
      {"MOV X,!abs", {0xE9, 0x34, 0x12}, {}, {{0x1234, 0x7F}}, {.x = 0x7F}, {}, 4},
      {"MOV Y,dp+X wraps in page", {0xFB, 0xF0}, {.x = 0x20}, {{0x0010, 0x99}}, {.x = 0x20, .y = 0x99, .psw = N}, {}, 4},
      {"MOV A,!abs+Y wraps at $FFFF", {0xF6, 0xFF, 0xFF}, {.y = 2}, {{0x0001, 0x42}}, {.a = 0x42, .y = 2}, {}, 5},
      {"MOV A,[dp+X]", {0xE7, 0x10}, {.x = 2}, {{0x12, 0x00}, {0x13, 0x30}, {0x3000, 0x55}}, {.a = 0x55, .x = 2}, {}, 6},
      {"MOV A,[dp]+Y", {0xF7, 0x10}, {.y = 1}, {{0x10, 0xFF}, {0x11, 0x2F}, {0x3000, 0x66}}, {.a = 0x66, .y = 1}, {}, 6},
      {"MOV A,(X)+ increments X", {0xBF}, {.x = 0x40}, {{0x40, 0x81}}, {.a = 0x81, .x = 0x41, .psw = N}, {}, 4},
      {"direct page 1 with P", {0xE4, 0x10}, {.psw = P}, {{0x0110, 0x33}, {0x0010, 0x44}}, {.a = 0x33, .psw = P}, {}, 3},
      {"MOV X,SP sets N", {0x9D}, {.sp = 0x80}, {}, {.x = 0x80, .sp = 0x80, .psw = N}, {}, 2},
      {"MOV SP,X sets no flags", {0xBD}, {.x = 0}, {}, {.x = 0, .sp = 0}, {}, 2},
      {"MOV A,Y", {0xDD}, {.y = 0}, {}, {.psw = Z}, {}, 2},
      // Stores set no flags.
      {"MOV !abs,A", {0xC5, 0x00, 0x30}, {.a = 0, .psw = N}, {}, {.a = 0, .psw = N}, {{0x3000, 0}}, 5},
      {"MOV [dp]+Y,A", {0xD7, 0x10}, {.a = 7, .y = 3}, {{0x10, 0x00}, {0x11, 0x30}}, {.a = 7, .y = 3}, {{0x3003, 7}}, 7},
      {"MOV dp+Y,X", {0xD9, 0x10}, {.x = 9, .y = 1}, {}, {.x = 9, .y = 1}, {{0x11, 9}}, 5},
      {"MOV dp,#imm", {0x8F, 0x5A, 0x20}, {}, {}, {}, {{0x20, 0x5A}}, 5},
      {"MOV dp,dp (source first)", {0xFA, 0x10, 0x20}, {}, {{0x10, 0x80}}, {}, {{0x20, 0x80}}, 5},
      {"MOV (X)+,A", {0xAF}, {.a = 3, .x = 0x30}, {}, {.a = 3, .x = 0x31}, {{0x30, 3}}, 4},
      {"MOVW dp,YA", {0xDA, 0x30}, {.a = 0x34, .y = 0x12}, {}, {.a = 0x34, .y = 0x12}, {{0x30, 0x34}, {0x31, 0x12}}, 5},
      {"MOVW YA,$FF wraps in page", {0xBA, 0xFF}, {}, {{0x00FF, 0x00}, {0x0000, 0x80}, {0x0100, 0x11}}, {.a = 0, .y = 0x80, .psw = N}, {}, 5},
      // Arithmetic.
      {"ADC overflow and half carry", {0x88, 0x01}, {.a = 0x7F}, {}, {.a = 0x80, .psw = N | V | H}, {}, 2},
      {"ADC carry in and out", {0x88, 0x01}, {.a = 0xFF, .psw = C}, {}, {.a = 0x01, .psw = H | C}, {}, 2},
      {"SBC borrow", {0xA8, 0x01}, {.a = 0x00, .psw = C}, {}, {.a = 0xFF, .psw = N}, {}, 2},
      {"SBC signed overflow", {0xA8, 0x01}, {.a = 0x80, .psw = C}, {}, {.a = 0x7F, .psw = V | C}, {}, 2},
      {"SBC with borrow in", {0xA8, 0x10}, {.a = 0x30, .psw = 0}, {}, {.a = 0x1F, .psw = C}, {}, 2},
      {"CMP A,#imm below", {0x68, 0x20}, {.a = 0x10}, {}, {.a = 0x10, .psw = N}, {}, 2},
      {"CMP X,#imm equal", {0xC8, 0x44}, {.x = 0x44}, {}, {.x = 0x44, .psw = Z | C}, {}, 2},
      {"CMP Y,dp", {0x7E, 0x10}, {.y = 0x80}, {{0x10, 0x7F}}, {.y = 0x80, .psw = C}, {}, 3},
      {"CMP dp,#imm does not write", {0x78, 0x05, 0x10}, {}, {{0x10, 0x05}}, {.psw = Z | C}, {{0x10, 0x05}}, 5},
      {"OR dp,#imm", {0x18, 0x0F, 0x10}, {}, {{0x10, 0xF0}}, {.psw = N}, {{0x10, 0xFF}}, 5},
      {"AND (X),(Y)", {0x39}, {.x = 0x10, .y = 0x11}, {{0x10, 0xF0}, {0x11, 0x0F}}, {.x = 0x10, .y = 0x11, .psw = Z}, {{0x10, 0x00}}, 5},
      {"EOR dp,dp", {0x49, 0x11, 0x10}, {}, {{0x10, 0xFF}, {0x11, 0x0F}}, {.psw = N}, {{0x10, 0xF0}}, 6},
      {"ADC dp,dp", {0x89, 0x11, 0x10}, {.psw = C}, {{0x10, 0x0F}, {0x11, 0x01}}, {.psw = H}, {{0x10, 0x11}}, 6},
      {"SBC (X),(Y)", {0xB9}, {.x = 0x10, .y = 0x11, .psw = C}, {{0x10, 0x05}, {0x11, 0x05}}, {.x = 0x10, .y = 0x11, .psw = Z | H | C}, {{0x10, 0x00}}, 5},
      {"ADC dp,#imm", {0x98, 0x80, 0x10}, {}, {{0x10, 0x80}}, {.psw = V | Z | C}, {{0x10, 0x00}}, 5},
      {"OR A,!abs+X", {0x15, 0x00, 0x30}, {.a = 1, .x = 1}, {{0x3001, 0x80}}, {.a = 0x81, .x = 1, .psw = N}, {}, 5},
      // Shifts, INC, DEC.
      {"ASL A carries out", {0x1C}, {.a = 0x81}, {}, {.a = 0x02, .psw = C}, {}, 2},
      {"ROL dp+X", {0x3B, 0x10}, {.x = 1, .psw = C}, {{0x11, 0x80}}, {.x = 1, .psw = C}, {{0x11, 0x01}}, 5},
      {"LSR !abs", {0x4C, 0x00, 0x30}, {}, {{0x3000, 0x01}}, {.psw = Z | C}, {{0x3000, 0x00}}, 5},
      {"ROR dp", {0x6B, 0x10}, {.psw = C}, {{0x10, 0x02}}, {.psw = N}, {{0x10, 0x81}}, 4},
      {"INC dp wraps", {0xAB, 0x10}, {}, {{0x10, 0xFF}}, {.psw = Z}, {{0x10, 0x00}}, 4},
      {"DEC X", {0x1D}, {.x = 0}, {}, {.x = 0xFF, .psw = N}, {}, 2},
      {"INC Y", {0xFC}, {.y = 0x7F}, {}, {.y = 0x80, .psw = N}, {}, 2},
      // Word operations.
      {"INCW wraps to zero", {0x3A, 0x10}, {}, {{0x10, 0xFF}, {0x11, 0xFF}}, {.psw = Z}, {{0x10, 0}, {0x11, 0}}, 6},
      {"DECW of zero", {0x1A, 0x10}, {}, {}, {.psw = N}, {{0x10, 0xFF}, {0x11, 0xFF}}, 6},
      {"ADDW half carry from bit 11", {0x7A, 0x10}, {.a = 0xFF, .y = 0x0F}, {{0x10, 0x01}}, {.a = 0x00, .y = 0x10, .psw = H}, {}, 5},
      {"ADDW signed overflow", {0x7A, 0x10}, {.a = 0xFF, .y = 0x7F}, {{0x10, 0x01}}, {.a = 0x00, .y = 0x80, .psw = N | V | H}, {}, 5},
      {"ADDW carry out", {0x7A, 0x10}, {.a = 0x00, .y = 0x80}, {{0x10, 0x00}, {0x11, 0x80}}, {.psw = V | Z | C}, {}, 5},
      {"SUBW borrow across bit 12", {0x9A, 0x10}, {.a = 0x00, .y = 0x10}, {{0x10, 0x01}}, {.a = 0xFF, .y = 0x0F, .psw = C}, {}, 5},
      {"SUBW below zero", {0x9A, 0x10}, {.a = 0x00, .y = 0x00}, {{0x10, 0x01}}, {.a = 0xFF, .y = 0xFF, .psw = N}, {}, 5},
      {"CMPW equal", {0x5A, 0x10}, {.a = 0x34, .y = 0x12}, {{0x10, 0x34}, {0x11, 0x12}}, {.a = 0x34, .y = 0x12, .psw = Z | C}, {}, 4},
      {"CMPW below", {0x5A, 0x10}, {.a = 0x00, .y = 0x00, .psw = V | H}, {{0x10, 0x01}}, {.psw = N | V | H}, {}, 4},
      {"MUL flags from Y", {0xCF}, {.a = 0x10, .y = 0x10}, {}, {.a = 0x00, .y = 0x01}, {}, 9},
      {"MUL zero high byte", {0xCF}, {.a = 0x03, .y = 0x05}, {}, {.a = 0x0F, .y = 0x00, .psw = Z}, {}, 9},
      {"DIV quotient above 255", {0x9E}, {.a = 0x34, .x = 0x10, .y = 0x12}, {}, {.a = 0x23, .x = 0x10, .y = 0x04, .psw = V | H}, {}, 12},
      {"DIV plain", {0x9E}, {.a = 100, .x = 7, .y = 0}, {}, {.a = 14, .x = 7, .y = 2}, {}, 12},
      {"DIV by zero", {0x9E}, {.a = 0x34, .x = 0, .y = 0x12}, {}, {.a = 0xED, .x = 0, .y = 0x34, .psw = N | V | H}, {}, 12},
      {"DAA", {0xDF}, {.a = 0x9A}, {}, {.a = 0x00, .psw = Z | C}, {}, 3},
      {"DAA half carry", {0xDF}, {.a = 0x12, .psw = H}, {}, {.a = 0x18, .psw = H}, {}, 3},
      {"DAS", {0xBE}, {.a = 0x00}, {}, {.a = 0x9A, .psw = N}, {}, 3},
      {"DAS no adjust", {0xBE}, {.a = 0x45, .psw = C | H}, {}, {.a = 0x45, .psw = H | C}, {}, 3},
      {"XCN", {0x9F}, {.a = 0x12}, {}, {.a = 0x21}, {}, 5},
      // Bit operations.
      {"SET1 dp.3", {0x62, 0x10}, {}, {{0x10, 0x01}}, {}, {{0x10, 0x09}}, 4},
      {"CLR1 dp.7", {0xF2, 0x10}, {}, {{0x10, 0xFF}}, {}, {{0x10, 0x7F}}, 4},
      {"TSET1", {0x0E, 0x00, 0x30}, {.a = 0x0F}, {{0x3000, 0xF0}}, {.a = 0x0F}, {{0x3000, 0xFF}}, 6},
      {"TCLR1", {0x4E, 0x00, 0x30}, {.a = 0xF0}, {{0x3000, 0xF0}}, {.a = 0xF0, .psw = Z}, {{0x3000, 0x00}}, 6},
      {"AND1 C,mem.bit", membit(0x4A, 0x0030, 2), {.psw = C}, {{0x30, 0x04}}, {.psw = C}, {}, 4},
      {"AND1 C,/mem.bit", membit(0x6A, 0x0030, 2), {.psw = C}, {{0x30, 0x04}}, {}, {}, 4},
      {"OR1 C,/mem.bit", membit(0x2A, 0x0030, 0), {}, {{0x30, 0x00}}, {.psw = C}, {}, 5},
      {"EOR1 C,mem.bit", membit(0x8A, 0x0030, 7), {.psw = C}, {{0x30, 0x80}}, {}, {}, 5},
      {"MOV1 C,mem.bit", membit(0xAA, 0x1FFF, 5), {}, {{0x1FFF, 0x20}}, {.psw = C}, {}, 4},
      {"MOV1 mem.bit,C", membit(0xCA, 0x0030, 1), {.psw = C}, {{0x30, 0x80}}, {.psw = C}, {{0x30, 0x82}}, 6},
      {"NOT1 mem.bit", membit(0xEA, 0x0030, 4), {}, {{0x30, 0x1F}}, {}, {{0x30, 0x0F}}, 5},
      // Branches: a taken branch adds 2 except BRA.
      {"BNE taken", {0xD0, 0x10}, {}, {}, {}, {}, 4, kOrg + 2 + 0x10},
      {"BNE not taken", {0xD0, 0x10}, {.psw = Z}, {}, {.psw = Z}, {}, 2},
      {"BMI backwards", {0x30, 0xFE}, {.psw = N}, {}, {.psw = N}, {}, 4, kOrg},
      {"BRA costs 4", {0x2F, 0x04}, {}, {}, {}, {}, 4, kOrg + 6},
      {"BBS taken", {0x23, 0x10, 0x02}, {}, {{0x10, 0x02}}, {}, {}, 7, kOrg + 5},
      {"BBC not taken", {0x33, 0x10, 0x02}, {}, {{0x10, 0x02}}, {}, {}, 5},
      {"CBNE taken", {0x2E, 0x10, 0x03}, {.a = 1}, {{0x10, 2}}, {.a = 1}, {}, 7, kOrg + 6},
      {"CBNE dp+X equal", {0xDE, 0x10, 0x03}, {.a = 2, .x = 1}, {{0x11, 2}}, {.a = 2, .x = 1}, {}, 6},
      {"DBNZ dp to zero", {0x6E, 0x10, 0x03}, {}, {{0x10, 1}}, {}, {{0x10, 0}}, 5},
      {"DBNZ Y taken", {0xFE, 0xFE}, {.y = 2}, {}, {.y = 1}, {}, 6, kOrg},
      // Jumps, calls, stack.
      {"JMP !abs", {0x5F, 0x00, 0x40}, {}, {}, {}, {}, 3, 0x4000},
      {"JMP [!abs+X]", {0x1F, 0x00, 0x30}, {.x = 2}, {{0x3002, 0x78}, {0x3003, 0x56}}, {.x = 2}, {}, 6, 0x5678},
      {"CALL pushes return", {0x3F, 0x00, 0x40}, {.sp = 0xEF}, {}, {.sp = 0xED}, {{0x01EF, 0x02}, {0x01EE, 0x03}}, 8, 0x4000},
      {"PCALL", {0x4F, 0x20}, {.sp = 0xEF}, {}, {.sp = 0xED}, {{0x01EF, 0x02}, {0x01EE, 0x02}}, 6, 0xFF20},
      {"TCALL 1", {0x11}, {.sp = 0xEF}, {{0xFFDC, 0x00}, {0xFFDD, 0x45}}, {.sp = 0xED}, {{0x01EF, 0x02}, {0x01EE, 0x01}}, 8, 0x4500},
      {"BRK", {0x0F}, {.sp = 0xEF, .psw = I | C}, {{0xFFDE, 0x00}, {0xFFDF, 0x46}}, {.sp = 0xEC, .psw = B | C}, {{0x01EF, 0x02}, {0x01EE, 0x01}, {0x01ED, I | C}}, 8, 0x4600},
      {"RET", {0x6F}, {.sp = 0xED}, {{0x01EE, 0x34}, {0x01EF, 0x12}}, {.sp = 0xEF}, {}, 5, 0x1234},
      {"RETI restores flags", {0x7F}, {.sp = 0xEC}, {{0x01ED, N | Z}, {0x01EE, 0x34}, {0x01EF, 0x12}}, {.sp = 0xEF, .psw = N | Z}, {}, 6, 0x1234},
      {"PUSH A", {0x2D}, {.a = 0x77, .sp = 0xEF}, {}, {.a = 0x77, .sp = 0xEE}, {{0x01EF, 0x77}}, 4},
      {"PUSH PSW", {0x0D}, {.sp = 0xEF, .psw = N | H}, {}, {.sp = 0xEE, .psw = N | H}, {{0x01EF, N | H}}, 4},
      {"POP X sets no flags", {0xCE}, {.sp = 0xEE}, {{0x01EF, 0x00}}, {.x = 0, .sp = 0xEF}, {}, 4},
      {"POP PSW", {0x8E}, {.sp = 0xEE}, {{0x01EF, 0xFF}}, {.sp = 0xEF, .psw = 0xFF}, {}, 4},
      // Flag instructions.
      {"CLRV clears H too", {0xE0}, {.psw = V | H | C}, {}, {.psw = C}, {}, 2},
      {"NOTC", {0xED}, {.psw = C}, {}, {}, {}, 3},
      {"SETP", {0x40}, {}, {}, {.psw = P}, {}, 2},
      {"EI takes 3", {0xA0}, {}, {}, {.psw = I}, {}, 3},
      {"DI takes 3", {0xC0}, {.psw = I}, {}, {}, {}, 3},
      {"NOP", {0x00}, {.psw = N}, {}, {.psw = N}, {}, 2},
      // Two-instruction sequences.
      {"CALL then RET", cat({0x3F, 0x00, 0x30}, {}), {.sp = 0xEF}, {{0x3000, 0x6F}}, {.sp = 0xEF}, {}, 13, kOrg + 3, 2},
  };
  // The last row calls $3000, where memIn placed a RET, so the second step returns to $0203, just
  // after the three-byte CALL, with SP back at $EF.
  return k;
}

TEST_F(SpcFixture, InstructionTable) {
  for (const Case& c : cases()) {
    // A new unit for each row: bytes one row stores in RAM would otherwise still be there for the
    // next, and rows such as DECW of zero rely on memory they do not set up.
    TearDown();
    SetUp();
    load(c);
    int cycles = 0;
    for (int k = 0; k < c.steps; k++) cycles += spc_runOpcode(apu->spc);
    Spc* s = apu->spc;
    // Names the row in each failure below. The checks are EXPECT and not ASSERT, so one bad row
    // does not hide the rest of the table.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cycles, c.cycles);
    EXPECT_EQ(hex(s->a), hex(c.out.a));
    EXPECT_EQ(hex(s->x), hex(c.out.x));
    EXPECT_EQ(hex(s->y), hex(c.out.y));
    EXPECT_EQ(hex(s->sp), hex(c.out.sp));
    EXPECT_EQ(hex(spc_getPsw(s)), hex(c.out.psw));
    // A row without a target expects execution to fall through: two bytes of code give $0202. This
    // holds for a single instruction that does not jump, so the others state their pc.
    int pc = c.pc == kNextPc ? kOrg + int(c.code.size()) : c.pc;
    EXPECT_EQ(s->pc, pc);
    for (auto& m : c.memOut) EXPECT_EQ(hex(apu->ram[m.first]), hex(m.second)) << "at " << m.first;
  }
}

// Stores read their destination first: a store to $FD clears timer 0's
// output through that read; MOV (X)+,A writes without reading.
// DIV YA,X over divisors at both ends and in the middle, with Y below X,
// from X to 2X and from 2X up: below 2X the quotient fits 9 bits (A its low
// 8, Y the remainder); from 2X up the divider's loop gives
// A = 255 - (YA - 512X) / (256 - X), Y = X + (YA - 512X) mod (256 - X).
// V = Y >= X and H = (Y & 15) >= (X & 15), both of Y before.
TEST_F(SpcFixture, DivideBeyondAnEightBitQuotient) {
  // Two rows worked through. X = $10, YA = $1234: the quotient is $123, so A keeps $23, Y gets the
  // remainder 4 and V stands for the lost ninth bit. X = $10, YA = $405A: Y is above 2X, so YA -
  // 512X = 8,282, which divided by 240 is 34 with 122 left; A = 255 - 34 = $DD and Y = 16 + 122 =
  // $8A.
  struct Div {
    // The flags here are N, V, H and Z alone. N and Z follow the quotient in A, not the remainder:
    // the rows for X = $FF that end with Y = 0 and A = 1 have Z clear.
    uint8_t x, y, a, wantA, wantY, psw;
  } const table[] = {
      {0x00, 0x00, 0x5A, 0xFF, 0x5A, N | V | H},
      {0x00, 0x12, 0x34, 0xED, 0x34, N | V | H},
      {0x00, 0xFF, 0xFF, 0x00, 0xFF, V | H | Z},
      {0x01, 0x00, 0xC3, 0xC3, 0x00, N},
      {0x01, 0x01, 0xC3, 0xC3, 0x00, N | V | H},
      {0x01, 0x80, 0xC3, 0x80, 0x43, N | V},
      {0x10, 0x05, 0x5A, 0x55, 0x0A, H},
      {0x10, 0x12, 0x34, 0x23, 0x04, V | H},
      {0x10, 0x40, 0x5A, 0xDD, 0x8A, N | V | H},
      {0x7F, 0x10, 0xC3, 0x21, 0x64, 0},
      {0x7F, 0x90, 0xC3, 0x23, 0x66, V},
      {0x7F, 0xFF, 0xFF, 0xFC, 0xFB, N | V | H},
      {0x80, 0x7F, 0xFF, 0xFF, 0x7F, N | H},
      {0x80, 0x80, 0x00, 0x00, 0x00, V | H | Z},
      {0x80, 0xFF, 0x5A, 0xFE, 0x5A, N | V | H},
      {0xFF, 0x00, 0xFF, 0x01, 0x00, 0},
      {0xFF, 0xFE, 0xC3, 0xFF, 0xC2, N},
      {0xFF, 0xFF, 0xFF, 0x01, 0x00, V | H},
  };
  for (const Div& d : table) {
    // substr(1) drops the dollar sign of each byte, so the pair reads as one word, $405A.
    SCOPED_TRACE("YA $" + hex(d.y).substr(1) + hex(d.a).substr(1) + " / X " + hex(d.x));
    // (C, P and I set beforehand: DIV leaves them.)
    Case c{"DIV", {0x9E}, {.a = d.a, .x = d.x, .y = d.y, .psw = C | P | I}, {}, {}, {}, 12};
    // This sets the opcode and all the registers again, and DIV works on registers alone, so one
    // unit can serve the whole table.
    load(c);
    EXPECT_EQ(spc_runOpcode(apu->spc), 12);
    const Spc* s = apu->spc;
    EXPECT_EQ(hex(s->a), hex(d.wantA)) << "A";
    EXPECT_EQ(hex(s->y), hex(d.wantY)) << "Y";
    EXPECT_EQ(hex(s->x), hex(d.x)) << "X";
    // The three flags set beforehand are added to the expected value here, so a DIV that cleared
    // one of them would fail.
    EXPECT_EQ(hex(spc_getPsw(apu->spc)), hex(d.psw | C | P | I)) << "flags";
  }
}

TEST_F(SpcFixture, StoresReadTheirDestinationFirst) {
  struct {
    const char* name;
    std::vector<uint8_t> code;
    // Matters only to the (X)+ row, where it points the store at $FD; the other rows carry the
    // address in their code.
    uint8_t x;
    // The rows with false do more than cover other opcodes: they store to $FD as well and the
    // count survives, which shows that it is the read and not the write that clears it.
    bool clears;
  } rows[] = {
      {"MOV dp,A", {0xC4, 0xFD}, 0, true},
      {"MOV !abs,A", {0xC5, 0xFD, 0x00}, 0, true},
      {"MOV dp,#imm", {0x8F, 0x00, 0xFD}, 0, true},
      {"MOVW dp,YA", {0xDA, 0xFD}, 0, true},
      {"MOV (X)+,A", {0xAF}, 0xFD, false},
      {"MOV dp,dp", {0xFA, 0x10, 0xFD}, 0, false},
  };
  for (auto& r : rows) {
    TearDown();
    SetUp();
    SCOPED_TRACE(r.name);
    // Here load is not used, so the registers not set below keep their reset values. P has to be
    // clear among them, or dp addresses would land in page 1 and miss the timer.
    for (size_t k = 0; k < r.code.size(); k++) apu->ram[kOrg + k] = r.code[k];
    apu->spc->pc = kOrg;
    apu->spc->x = r.x;
    // Any nonzero count would do, as long as clearing it can be seen.
    apu->timer[0].output = 5;
    spc_runOpcode(apu->spc);
    EXPECT_EQ(apu->timer[0].output, r.clears ? 0 : 5);
  }
}

TEST_F(SpcFixture, SleepAndStopHaltForGood) {
  // $EF is SLEEP and $FF is STOP; both are held to the same behaviour.
  for (uint8_t op : {uint8_t(0xEF), uint8_t(0xFF)}) {
    TearDown();
    SetUp();
    apu->ram[kOrg] = op;
    apu->ram[kOrg + 1] = 0xBC;  // INC A, never reached
    apu->spc->pc = kOrg;
    // The halting instruction itself costs 3 cycles and moves pc past its one byte.
    EXPECT_EQ(spc_runOpcode(apu->spc), 3);
    EXPECT_TRUE(apu->spc->stopped);
    // A halted core still reports one cycle a call, so a caller that counts cycles goes on
    // advancing, while pc stays where it is.
    for (int k = 0; k < 3; k++) EXPECT_EQ(spc_runOpcode(apu->spc), 1);
    EXPECT_EQ(apu->spc->pc, kOrg + 1);
    // Still the reset value: the INC A would have made it 1.
    EXPECT_EQ(apu->spc->a, 0);
    // The unit keeps running the timers and the S-DSP around a halted core.
    apu->cpuCyclesLeft = 0;
    uint32_t before = apu->cycles;
    for (int k = 0; k < 64; k++) apu_cycle(apu);
    EXPECT_EQ(apu->cycles, before + 64);
    // The S-DSP makes one stereo sample every 32 cycles, so 64 cycles leave two waiting.
    EXPECT_EQ(dsp_available(apu->dsp), 2u);
  }
}

TEST_F(SpcFixture, ResetStartsAtBootVectorAndSnapshotRoundTrips) {
  apu_reset(apu);
  // $FFC0 is the first byte of the 64-byte boot ROM, which is where the core begins after a reset.
  EXPECT_EQ(apu->spc->pc, 0xFFC0);
  EXPECT_EQ(apu->spc->sp, 0);
  Spc* s = apu->spc;
  for (bool older : {false, true}) {
    SCOPED_TRACE(older ? "older form" : "current form");
    // Each register gets a different value, so two fields swapped in the layout would show up.
    s->a = 1; s->x = 2; s->y = 3; s->sp = 4; s->pc = 0x1234;
    spc_setPsw(s, 0xA5);
    s->stopped = 1;
    // Sized for the older form, which spends a byte on each flag where the current one packs them
    // into a single byte, so one buffer serves both.
    uint8_t b[kSpcOlderBlockBytes] = {};
    // The cursor type picks the direction: the same spc_block_layout stores through ByteStore here
    // and loads through ByteLoad below. One field list for both keeps saving and loading in the
    // same order.
    ByteCursor<ByteStore> out{{b}};
    if (older)
      spc_block_layout<true>(out, *s);
    else
      spc_block_layout<false>(out, *s);
    // The program counter sits at offsets 4 and 5 in both forms, low byte first; the forms part
    // ways from offset 6.
    EXPECT_EQ(b[4], 0x34);
    EXPECT_EQ(b[5], 0x12);
    if (older) {  // a byte a flag, C first
      EXPECT_EQ(b[6], 1);   // c
      EXPECT_EQ(b[9], 1);   // n
      EXPECT_EQ(b[12], 1);  // p
      EXPECT_EQ(b[14], 1);  // stopped
    } else {
      EXPECT_EQ(b[6], 0xA5);  // the status byte
      EXPECT_EQ(b[7], 1);     // stopped
    }
    // Wipes the registers, so the values checked at the end can only have come from the block.
    spc_reset(s);
    ByteCursor<ByteLoad> in{{b}};
    if (older)
      spc_block_layout<true>(in, *s);
    else
      spc_block_layout<false>(in, *s);
    // A null refusal means the loaded state was accepted; anything else would be the reason
    // against it.
    EXPECT_EQ(spc_block_refusal(*s), nullptr);
    EXPECT_EQ(s->pc, 0x1234);
    // In the older form this byte has been put together again from the separate flag bytes.
    EXPECT_EQ(spc_getPsw(s), 0xA5);
    EXPECT_EQ(s->stopped, 1);
    EXPECT_EQ(s->y, 3);
  }
}

}  // namespace
