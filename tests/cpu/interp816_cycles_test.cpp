// The interpreter's per-opcode cycle counts against the published 65C816
// counts, native mode, D low byte 0, no page crossing, branches not taken:
// every opcode with 8-bit registers and again with 16-bit ones.
#include <gtest/gtest.h>

#include "runtime/bodies/kit.h"

namespace {

// Published counts with M = 1 and X = 1 (BRK left out: its native count
// belongs with the interrupt entry).
constexpr int kPublished[256] = {
    0, 6, 8, 4, 5, 3, 5, 6, 3, 2, 2, 4, 6, 4, 6, 5,  // 0_
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 2, 2, 6, 4, 7, 5,  // 1_
    6, 6, 8, 4, 3, 3, 5, 6, 4, 2, 2, 5, 4, 4, 6, 5,  // 2_
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 2, 2, 4, 4, 7, 5,  // 3_
    7, 6, 2, 4, 7, 3, 5, 6, 3, 2, 2, 3, 3, 4, 6, 5,  // 4_
    2, 5, 5, 7, 7, 4, 6, 6, 2, 4, 3, 2, 4, 4, 7, 5,  // 5_
    6, 6, 6, 4, 3, 3, 5, 6, 4, 2, 2, 6, 5, 4, 6, 5,  // 6_
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 4, 2, 6, 4, 7, 5,  // 7_
    3, 6, 4, 4, 3, 3, 3, 6, 2, 2, 2, 3, 4, 4, 4, 5,  // 8_
    2, 6, 5, 7, 4, 4, 4, 6, 2, 5, 2, 2, 4, 5, 5, 5,  // 9_
    2, 6, 2, 4, 3, 3, 3, 6, 2, 2, 2, 4, 4, 4, 4, 5,  // A_
    2, 5, 5, 7, 4, 4, 4, 6, 2, 4, 2, 2, 4, 4, 4, 5,  // B_
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5,  // C_
    2, 5, 5, 7, 6, 4, 6, 6, 2, 4, 3, 3, 6, 4, 7, 5,  // D_
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5,  // E_
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 4, 2, 8, 4, 7, 5,  // F_
};

// Extra cycles with a 16-bit accumulator: 1 for every accumulator-width
// operand, 2 for read-modify-write memory operands.
int m_extra(uint8_t op) {
  const int lo = op & 0x1F, hi = op & 0xE0;
  // ORA AND EOR ADC STA LDA CMP SBC, in every addressing mode.
  switch (lo) {
    case 0x01: case 0x03: case 0x05: case 0x07: case 0x09: case 0x0D: case 0x0F: case 0x11:
    case 0x12: case 0x13: case 0x15: case 0x17: case 0x19: case 0x1D: case 0x1F:
      return 1;
    default: break;
  }
  switch (op) {
    case 0x89: case 0x24: case 0x2C: case 0x34: case 0x3C:  // BIT
    case 0x64: case 0x74: case 0x9C: case 0x9E:             // STZ
    case 0x48: case 0x68:                                   // PHA PLA
      return 1;
    case 0x04: case 0x0C: case 0x14: case 0x1C:             // TSB TRB
      return 2;
    default: break;
  }
  // ASL ROL LSR ROR on memory; INC DEC on memory.
  if (hi <= 0x60 && (lo == 0x06 || lo == 0x0E || lo == 0x16 || lo == 0x1E)) return 2;
  if ((hi == 0xC0 || hi == 0xE0) && (lo == 0x06 || lo == 0x0E || lo == 0x16 || lo == 0x1E)) return 2;
  return 0;
}

// Extra cycles with 16-bit index registers: 1 for the index-width operand
// (LDX LDY STX STY CPX CPY, PHX PHY PLX PLY) and 1 for the indexing of an
// abs,X, abs,Y or (dp),Y read.
int x_extra(uint8_t op) {
  int n = 0;
  switch (op) {
    case 0xA0: case 0xA4: case 0xAC: case 0xB4: case 0xBC:  // LDY
    case 0xA2: case 0xA6: case 0xAE: case 0xB6: case 0xBE:  // LDX
    case 0x84: case 0x8C: case 0x94:                        // STY
    case 0x86: case 0x8E: case 0x96:                        // STX
    case 0xC0: case 0xC4: case 0xCC: case 0xE0: case 0xE4: case 0xEC:
    case 0xDA: case 0x5A: case 0xFA: case 0x7A:
      n = 1;
      break;
    default: break;
  }
  const int lo = op & 0x1F;
  const bool reads = (op & 0xE0) != 0x80;  // the $8x/$9x column holds the stores
  if (reads && (lo == 0x11 || lo == 0x19 || lo == 0x1D)) n++;  // (dp),Y  abs,Y  abs,X
  if (op == 0x3C || op == 0xBC || op == 0xBE) n++;              // BIT abs,X  LDY abs,X  LDX abs,Y
  return n;
}

TEST(InterpCycles, EveryOpcodeAtBothWidthsHasItsPublishedCount) {
  for (int op = 1; op < 256; op++) {
    const uint8_t o = uint8_t(op);
    // Operand bytes 0: immediate operands at the widths in force.
    EXPECT_EQ(kit::cost_of(1, 1, {{o, 0, 0, 0}}), kPublished[op]) << "opcode $" << std::hex << op << " M1X1";
    const int wide = kPublished[op] + m_extra(o) + x_extra(o);
    EXPECT_EQ(kit::cost_of(0, 0, {{o, 0, 0, 0}}), wide) << "opcode $" << std::hex << op << " M0X0";
  }
}

}  // namespace
