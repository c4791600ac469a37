// One instruction per case: registers, flags, memory and cycles expected from
// the 65816's rules (addressing with its bank and wrap rules, operation
// semantics, the cycle count with its added-cycle conditions).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cpu/interp816.h"
#include "tests/cpu/interp816_bus_test.h"

using i816test::Cpu816;

namespace {

// P bits.
constexpr int N = 0x80, V = 0x40, M = 0x20, X = 0x10, D = 0x08, Z = 0x02, C = 0x01;

// Every field starts at -1, a value no register can hold, so that zero stays usable as a real
// value. Writing .a = 0 sets or expects zero, while leaving the field out selects the default. The
// fields are int, not register-sized, because -1 stored in a uint16_t would turn into $FFFF and
// look like data.
struct Regs {
  int a = -1, x = -1, y = -1, s = -1, d = -1, db = -1, pb = -1, pc = -1, p = -1, e = -1;
};

// A run of bytes at consecutive 24-bit addresses, used both to seed memory and to check it. The
// address simply counts up, so a run that starts at $00FFFF continues at $010000. A wrap inside a
// bank therefore needs two entries, as the (dp) pointer case has with $00FFFF and $000000.
struct Mem {
  uint32_t addr;
  std::vector<uint8_t> bytes;
};

// The tables fill this by position, so reordering the members would shift the meaning of each row.
// Empty braces in a row mean default registers, no seeded memory or no memory check, depending on
// the slot.
struct OpCase {
  const char* name;
  std::vector<uint8_t> code;  // placed at PB:PC of the setup
  Regs in;                    // unset fields: A=X=Y=0, S=$1FF0, D=0, DB=0, PB=0, PC=$8000, P=M|X, E=0
  // Written after the code bytes, so an entry that overlaps the instruction replaces it.
  std::vector<Mem> mem;
  Regs out;                   // unset fields: unchanged, except PC = PC + code size
  // Only the bytes listed here are compared. A stray write to some other address goes unnoticed by
  // the case.
  std::vector<Mem> out_mem;
  // An exact count, not an upper bound: a conditional cycle that is missing fails just as one too
  // many does.
  int cycles;
};

// Any negative v counts as unset. In run_case the fallback is a fixed default on the input side
// and the register's value before the step on the output side.
int or_default(int v, int d) { return v < 0 ? d : v; }

// Runs one table row on a fresh CPU and bus: load the registers, note them as the baseline, place
// code and memory, step once, then compare. Because unset outputs fall back to the baseline, a
// register the instruction was not meant to touch is checked as well.
void run_case(const OpCase& t) {
  // The generated test names hold only an index, so this trace is what puts the readable case name
  // into a failure message.
  SCOPED_TRACE(t.name);
  Cpu816 c;
  Interp816* cpu = c.cpu;
  cpu->e = uint8_t(or_default(t.in.e, 0));
  cpu->s = uint16_t(or_default(t.in.s, 0x1FF0));
  cpu->a = uint16_t(or_default(t.in.a, 0));
  cpu->x = uint16_t(or_default(t.in.x, 0));
  cpu->y = uint16_t(or_default(t.in.y, 0));
  cpu->dp = uint16_t(or_default(t.in.d, 0));
  cpu->db = uint8_t(or_default(t.in.db, 0));
  cpu->pb = uint8_t(or_default(t.in.pb, 0));
  cpu->pc = uint16_t(or_default(t.in.pc, 0x8000));
  interp816_setFlags(cpu, uint8_t(or_default(t.in.p, M | X)));
  // The baseline is read back from the CPU after the flags are set, not taken from the table.
  // Whatever interp816_setFlags does to the registers is then part of the starting state and is
  // not mistaken for an effect of the instruction.
  const uint16_t a0 = cpu->a, x0 = cpu->x, y0 = cpu->y, s0 = cpu->s, d0 = cpu->dp;
  const uint8_t db0 = cpu->db, pb0 = cpu->pb, p0 = interp816_getFlags(cpu), e0 = cpu->e;
  const uint16_t pc0 = cpu->pc;
  // This is a linear 24-bit address that does not wrap at the end of the bank, whereas the CPU's
  // fetch does. The JMP case at $05FFFE therefore lists just two code bytes and seeds its third at
  // $050000 through mem, with a decoy at $060000.
  uint32_t at = (uint32_t(cpu->pb) << 16) | cpu->pc;
  for (uint8_t b : t.code) c.bus.at(at++) = b;
  for (const Mem& m : t.mem) {
    uint32_t a = m.addr;
    for (uint8_t b : m.bytes) c.bus.at(a++) = b;
  }

  int cycles = c.step();

  EXPECT_EQ(cycles, t.cycles);
  // Comparing strings makes a mismatch print as $1280 and not as 4736. The width of four is a
  // minimum, so a larger value would be shown in full, and 16 bytes hold the longest result, which
  // is a dollar sign, eight digits and the terminator.
  auto hex = [](int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%04X", v);
    return std::string(buf);
  };
  // These checks are EXPECT, not ASSERT, so one run shows every register that differs and not just
  // the first.
  EXPECT_EQ(hex(cpu->a), hex(or_default(t.out.a, a0))) << "A";
  EXPECT_EQ(hex(cpu->x), hex(or_default(t.out.x, x0))) << "X";
  EXPECT_EQ(hex(cpu->y), hex(or_default(t.out.y, y0))) << "Y";
  EXPECT_EQ(hex(cpu->s), hex(or_default(t.out.s, s0))) << "S";
  EXPECT_EQ(hex(cpu->dp), hex(or_default(t.out.d, d0))) << "D";
  EXPECT_EQ(hex(cpu->db), hex(or_default(t.out.db, db0))) << "DB";
  EXPECT_EQ(hex(cpu->pb), hex(or_default(t.out.pb, pb0))) << "PB";
  // The default is the address after the instruction, cut to 16 bits because PC wraps without
  // touching PB. A two-byte branch at $8000 that is not taken leaves $8002, while taken branches
  // and jumps state their target in out.pc.
  EXPECT_EQ(hex(cpu->pc), hex(or_default(t.out.pc, uint16_t(pc0 + t.code.size())))) << "PC";
  // P is compared as a whole byte, so a flag that changes when it should not fails the case. A row
  // that expects new flags must also list the bits that stay set, such as M | X.
  EXPECT_EQ(hex(interp816_getFlags(cpu)), hex(or_default(t.out.p, p0))) << "P";
  EXPECT_EQ(cpu->e, or_default(t.out.e, e0)) << "E";
  for (const Mem& m : t.out_mem) {
    for (size_t i = 0; i < m.bytes.size(); i++)
      EXPECT_EQ(hex(c.bus.at(m.addr + uint32_t(i))), hex(m.bytes[i])) << "memory at " << std::hex << m.addr + i;
  }
}

// ---- Loads and the addressing modes ------------------------------------------------

const OpCase kLoads[] = {
    {"LDA #imm 8-bit keeps B, sets N", {0xA9, 0x80}, {.a = 0x1200}, {}, {.a = 0x1280, .p = M | X | N}, {}, 2},
    {"LDA #imm 16-bit zero", {0xA9, 0x00, 0x00}, {.a = 0x1234, .p = X}, {}, {.a = 0, .p = X | Z}, {}, 3},
    {"LDA dp,X wraps in bank 0, D low byte not 0", {0xB5, 0x10}, {.x = 0x20, .d = 0xFFF0},
     {{0x000020, {0x42}}}, {.a = 0x42}, {}, 5},
    {"LDA dp with D low byte 0: no penalty", {0xA5, 0x10}, {.d = 0x0100}, {{0x000110, {0x07}}}, {.a = 0x07}, {}, 3},
    {"LDA dp with D low byte 1: penalty", {0xA5, 0x10}, {.d = 0x0101}, {{0x000111, {0x08}}}, {.a = 0x08}, {}, 4},
    {"LDA abs,X crossing a page", {0xBD, 0xFF, 0x12}, {.x = 1, .db = 0x7E}, {{0x7E1300, {0x33}}}, {.a = 0x33}, {}, 5},
    {"LDA abs,X 16-bit index, no crossing: the indexed cycle", {0xBD, 0x00, 0x12}, {.x = 0x0010, .p = M},
     {{0x001210, {0x44}}}, {.a = 0x44}, {}, 5},
    {"LDA abs,Y carries into the next bank", {0xB9, 0xF0, 0xFF}, {.y = 0x0020, .db = 0x12, .p = M},
     {{0x130010, {0x55}}}, {.a = 0x55}, {}, 5},
    {"LDA abs 16-bit at $FFFF reads across the bank", {0xAD, 0xFF, 0xFF}, {.db = 0x12, .p = X},
     {{0x12FFFF, {0x34}}, {0x130000, {0x12}}}, {.a = 0x1234, .p = X}, {}, 5},
    {"LDA long", {0xAF, 0x56, 0x34, 0x12}, {}, {{0x123456, {0x01}}}, {.a = 0x01}, {}, 5},
    {"LDA long,X carries into the bank", {0xBF, 0xFF, 0xFF, 0x12}, {.x = 2}, {{0x130001, {0x02}}}, {.a = 0x02}, {}, 5},
    {"LDA (dp)", {0xB2, 0x10}, {.db = 0x7E}, {{0x000010, {0x12, 0x34}}, {0x7E3412, {0x03}}}, {.a = 0x03}, {}, 5},
    {"LDA (dp,X)", {0xA1, 0x10}, {.x = 4, .db = 0x7E}, {{0x000014, {0x00, 0x20}}, {0x7E2000, {0x04}}},
     {.a = 0x04}, {}, 6},
    {"LDA (dp),Y crossing a page", {0xB1, 0x10}, {.y = 0x10, .db = 0x7F},
     {{0x000010, {0xF8, 0x12}}, {0x7F1308, {0x05}}}, {.a = 0x05}, {}, 6},
    {"LDA (dp),Y carries into the next bank", {0xB1, 0x10}, {.y = 0x10, .db = 0x12},
     {{0x000010, {0xF8, 0xFF}}, {0x130008, {0x06}}}, {.a = 0x06}, {}, 6},
    {"LDA (dp) pointer wraps at $FFFF in bank 0", {0xB2, 0xFF}, {.d = 0xFF00, .db = 0x01},
     {{0x00FFFF, {0x00}}, {0x000000, {0x30}}, {0x013000, {0x07}}}, {.a = 0x07}, {}, 5},
    {"LDA [dp]", {0xA7, 0x10}, {}, {{0x000010, {0x00, 0x80, 0x7F}}, {0x7F8000, {0x08}}}, {.a = 0x08}, {}, 6},
    {"LDA [dp],Y carries into the bank", {0xB7, 0x10}, {.y = 0xFF},
     {{0x000010, {0xF0, 0xFF, 0x7F}}, {0x8000EF, {0x09}}}, {.a = 0x09}, {}, 6},
    {"LDA sr,S", {0xA3, 0x03}, {}, {{0x001FF3, {0x0A}}}, {.a = 0x0A}, {}, 4},
    {"LDA (sr,S),Y", {0xB3, 0x03}, {.y = 5, .db = 0x01}, {{0x001FF3, {0x00, 0x20}}, {0x012005, {0x0B}}},
     {.a = 0x0B}, {}, 7},
    {"LDX #imm 16-bit", {0xA2, 0x34, 0x12}, {.p = M}, {}, {.x = 0x1234}, {}, 3},
    {"LDX dp,Y", {0xB6, 0x10}, {.y = 2}, {{0x000012, {0x80}}}, {.x = 0x80, .p = M | X | N}, {}, 4},
    {"LDY abs,X 16-bit", {0xBC, 0x00, 0x20}, {.x = 2, .p = M}, {{0x002002, {0x00, 0x00}}}, {.y = 0, .p = M | Z}, {}, 6},
    {"emulation: LDA dp,X stays in the page when D low byte is 0", {0xB5, 0xF0}, {.x = 0x20, .s = 0x01F0, .e = 1},
     {{0x000010, {0x11}}, {0x000110, {0x99}}}, {.a = 0x11}, {}, 4},
    {"emulation: LDA dp,X leaves the page when D low byte is not 0", {0xB5, 0xF0}, {.x = 0x20, .s = 0x01F0, .d = 0x0001, .e = 1},
     {{0x000011, {0x99}}, {0x000111, {0x22}}}, {.a = 0x22}, {}, 5},
    {"emulation: LDA (dp),Y pointer high byte wraps in the page", {0xB1, 0xFF}, {.y = 1, .s = 0x01F0, .e = 1},
     {{0x0000FF, {0x00}}, {0x000000, {0x30}}, {0x000100, {0x40}}, {0x003001, {0x12}}}, {.a = 0x12}, {}, 5},
};

// ---- Stores ---------------------------------------------------------------------------

const OpCase kStores[] = {
    // Indexed stores take their indexing cycle always and once: the base
    // count holds it, whatever the index width or page.
    {"STA abs,X 16-bit index, no crossing", {0x9D, 0x00, 0x12}, {.a = 0x77, .x = 0x0010, .p = M}, {},
     {}, {{0x001210, {0x77}}}, 5},
    {"STA abs,X 8-bit index, no crossing", {0x9D, 0x00, 0x12}, {.a = 0x77, .x = 0x10}, {}, {}, {{0x001210, {0x77}}}, 5},
    {"STA abs,X 8-bit index, crossing", {0x9D, 0xFF, 0x12}, {.a = 0x78, .x = 0x01}, {}, {}, {{0x001300, {0x78}}}, 5},
    {"STA long 16-bit", {0x8F, 0xFF, 0xFF, 0x7E}, {.a = 0xBEEF, .p = X}, {}, {}, {{0x7EFFFF, {0xEF, 0xBE}}}, 6},
    {"STA dp 16-bit wraps in bank 0", {0x85, 0xFF}, {.a = 0x1234, .d = 0xFF00, .p = X}, {},
     {}, {{0x00FFFF, {0x34}}, {0x000000, {0x12}}}, 4},
    {"STZ abs,X 16-bit", {0x9E, 0x00, 0x20}, {.x = 1, .p = X}, {{0x002001, {0xAA, 0xBB}}}, {}, {{0x002001, {0, 0}}}, 6},
    {"STA (dp),Y 16-bit index, no crossing", {0x91, 0x10}, {.a = 0x12, .y = 0x0001, .db = 0x7E, .p = M},
     {{0x000010, {0x00, 0x20}}}, {}, {{0x7E2001, {0x12}}}, 6},
    {"STA (dp),Y 8-bit index, no crossing", {0x91, 0x10}, {.a = 0x12, .y = 0x01, .db = 0x7E},
     {{0x000010, {0x00, 0x20}}}, {}, {{0x7E2001, {0x12}}}, 6},
    {"STX abs 16-bit", {0x8E, 0x00, 0x20}, {.x = 0x1234, .p = M}, {}, {}, {{0x002000, {0x34, 0x12}}}, 5},
    {"STY dp,X", {0x94, 0x10}, {.x = 1, .y = 0x56}, {}, {}, {{0x000011, {0x56}}}, 4},
};

// ---- ALU ------------------------------------------------------------------------------

const OpCase kAlu[] = {
    {"ADC binary 8-bit signed overflow", {0x69, 0x50}, {.a = 0x50}, {}, {.a = 0xA0, .p = M | X | N | V}, {}, 2},
    {"ADC binary 8-bit carry out, B kept", {0x69, 0x01}, {.a = 0x33FF, .p = M | X | C}, {}, {.a = 0x3301, .p = M | X | C}, {}, 2},
    {"ADC binary 16-bit overflow", {0x69, 0x01, 0x00}, {.a = 0x7FFF, .p = X}, {}, {.a = 0x8000, .p = X | N | V}, {}, 3},
    {"ADC decimal 8-bit $58 + $46 + 1", {0x69, 0x46}, {.a = 0x58, .p = M | X | D | C}, {}, {.a = 0x05, .p = M | X | D | V | C}, {}, 2},
    {"ADC decimal 16-bit $1234 + $8766", {0x69, 0x66, 0x87}, {.a = 0x1234, .p = X | D}, {}, {.a = 0x0000, .p = X | D | Z | C}, {}, 3},
    {"SBC binary 8-bit overflow with borrow", {0xE9, 0xB0}, {.a = 0x50, .p = M | X | C}, {}, {.a = 0xA0, .p = M | X | N | V}, {}, 2},
    {"SBC binary 16-bit", {0xE9, 0x01, 0x00}, {.a = 0x0000, .p = X | C}, {}, {.a = 0xFFFF, .p = X | N}, {}, 3},
    {"SBC decimal 8-bit $10 - $01", {0xE9, 0x01}, {.a = 0x10, .p = M | X | D | C}, {}, {.a = 0x09, .p = M | X | D | C}, {}, 2},
    {"SBC decimal 8-bit $00 - $01 borrows", {0xE9, 0x01}, {.a = 0x00, .p = M | X | D | C}, {}, {.a = 0x99, .p = M | X | D | N}, {}, 2},
    {"SBC decimal 16-bit $1000 - $0001", {0xE9, 0x01, 0x00}, {.a = 0x1000, .p = X | D | C}, {}, {.a = 0x0999, .p = X | D | C}, {}, 3},
    {"CMP 8-bit less", {0xC9, 0x41}, {.a = 0x40}, {}, {.p = M | X | N}, {}, 2},
    {"CMP 16-bit greater", {0xC9, 0xFF, 0x7F}, {.a = 0x8000, .p = X}, {}, {.p = X | C}, {}, 3},
    {"CMP 8-bit ignores B", {0xC9, 0x40}, {.a = 0xFF40}, {}, {.p = M | X | Z | C}, {}, 2},
    {"CPX 16-bit equal", {0xE0, 0x34, 0x12}, {.x = 0x1234, .p = M}, {}, {.p = M | Z | C}, {}, 3},
    {"CPY dp 8-bit", {0xC4, 0x10}, {.y = 0x05}, {{0x000010, {0x06}}}, {.p = M | X | N}, {}, 3},
    {"AND 8-bit keeps B", {0x29, 0x0F}, {.a = 0xAAF3}, {}, {.a = 0xAA03}, {}, 2},
    {"ORA 16-bit", {0x09, 0x00, 0x80}, {.a = 0x0001, .p = X}, {}, {.a = 0x8001, .p = X | N}, {}, 3},
    {"EOR dp 16-bit to zero", {0x45, 0x10}, {.a = 0x1234, .p = X}, {{0x000010, {0x34, 0x12}}}, {.a = 0, .p = X | Z}, {}, 4},
    {"BIT #imm changes only Z", {0x89, 0xF0}, {.a = 0x0F, .p = M | X | N | V}, {}, {.p = M | X | N | V | Z}, {}, 2},
    {"BIT dp copies N and V", {0x24, 0x10}, {.a = 0x01}, {{0x000010, {0xC0}}}, {.p = M | X | N | V | Z}, {}, 3},
    {"BIT abs 16-bit", {0x2C, 0x00, 0x20}, {.a = 0x0001, .p = X}, {{0x002000, {0x01, 0x40}}}, {.p = X | V}, {}, 5},
};

// ---- Read-modify-write --------------------------------------------------------------

const OpCase kRmw[] = {
    {"ASL A 8-bit", {0x0A}, {.a = 0x1281}, {}, {.a = 0x1202, .p = M | X | C}, {}, 2},
    {"ROL A 16-bit takes C in", {0x2A}, {.a = 0x8000, .p = X | C}, {}, {.a = 0x0001, .p = X | C}, {}, 2},
    {"ROR A 8-bit puts C on top", {0x6A}, {.a = 0x02, .p = M | X | C}, {}, {.a = 0x81, .p = M | X | N}, {}, 2},
    {"LSR dp 16-bit", {0x46, 0x10}, {.p = X}, {{0x000010, {0x01, 0x00}}}, {.p = X | Z | C}, {{0x000010, {0, 0}}}, 7},
    {"INC abs 8-bit wraps, C kept", {0xEE, 0x00, 0x20}, {.p = M | X | C}, {{0x002000, {0xFF}}}, {.p = M | X | Z | C},
     {{0x002000, {0x00}}}, 6},
    {"DEC A 16-bit", {0x3A}, {.a = 0, .p = X}, {}, {.a = 0xFFFF, .p = X | N}, {}, 2},
    {"INC A 8-bit keeps B", {0x1A}, {.a = 0x12FF}, {}, {.a = 0x1200, .p = M | X | Z}, {}, 2},
    {"ASL dp 16-bit with D low byte not 0", {0x06, 0x10}, {.d = 0x0001, .p = X}, {{0x000011, {0x00, 0x40}}},
     {.p = X | N}, {{0x000011, {0x00, 0x80}}}, 8},
    {"INC abs,X 16-bit index takes the indexed cycle once", {0xFE, 0x00, 0x12}, {.x = 1, .p = M},
     {{0x001201, {0x7F}}}, {.p = M | N}, {{0x001201, {0x80}}}, 7},
    {"ASL abs,X 8-bit index, no crossing", {0x1E, 0x00, 0x12}, {.x = 1}, {{0x001201, {0x40}}}, {.p = M | X | N},
     {{0x001201, {0x80}}}, 7},
    {"TSB dp", {0x04, 0x10}, {.a = 0x0F}, {{0x000010, {0xF0}}}, {.p = M | X | Z}, {{0x000010, {0xFF}}}, 5},
    {"TRB abs", {0x1C, 0x00, 0x20}, {.a = 0x0F}, {{0x002000, {0xFF}}}, {}, {{0x002000, {0xF0}}}, 6},
    {"TSB abs 16-bit", {0x0C, 0x00, 0x20}, {.a = 0x8001, .p = X | N}, {{0x002000, {0x01, 0x00}}}, {.p = X | N},
     {{0x002000, {0x01, 0x80}}}, 8},
};

// ---- Transfers, flags, increments ------------------------------------------------------

const OpCase kRegs[] = {
    {"TAX to 8-bit index takes the low byte", {0xAA}, {.a = 0x1280, .p = M | X}, {}, {.x = 0x80, .p = M | X | N}, {}, 2},
    {"TAX 16-bit index from 8-bit A takes all 16 bits", {0xAA}, {.a = 0x1234, .p = M}, {}, {.x = 0x1234}, {}, 2},
    {"TXA 8-bit keeps B", {0x8A}, {.a = 0xAB00, .x = 0x80}, {}, {.a = 0xAB80, .p = M | X | N}, {}, 2},
    {"TSX 8-bit", {0xBA}, {.s = 0x1F00}, {}, {.x = 0x00, .p = M | X | Z}, {}, 2},
    {"TXY 16-bit", {0x9B}, {.x = 0x8000, .p = M}, {}, {.y = 0x8000, .p = M | N}, {}, 2},
    {"TCS moves 16 bits, no flag", {0x1B}, {.a = 0x2000}, {}, {.s = 0x2000}, {}, 2},
    {"TCS in emulation keeps S in page 1", {0x1B}, {.a = 0x2034, .s = 0x01F0, .e = 1}, {}, {.s = 0x0134}, {}, 2},
    {"TXS in emulation", {0x9A}, {.x = 0x80, .s = 0x01F0, .e = 1}, {}, {.s = 0x0180}, {}, 2},
    {"TCD", {0x5B}, {.a = 0x8000}, {}, {.d = 0x8000, .p = M | X | N}, {}, 2},
    {"TDC 16 bits whatever M", {0x7B}, {.a = 0x1234, .d = 0}, {}, {.a = 0, .p = M | X | Z}, {}, 2},
    {"TSC", {0x3B}, {}, {}, {.a = 0x1FF0}, {}, 2},
    {"XBA sets N and Z from the new low byte", {0xEB}, {.a = 0x8012}, {}, {.a = 0x1280, .p = M | X | N}, {}, 3},
    {"XBA with 16-bit A too", {0xEB}, {.a = 0x0080, .p = 0}, {}, {.a = 0x8000, .p = Z}, {}, 3},
    {"REP #$30 widens both", {0xC2, 0x30}, {.p = M | X | C}, {}, {.p = C}, {}, 3},
    {"SEP #$10 clears the index high bytes", {0xE2, 0x10}, {.x = 0x1234, .y = 0xFF01, .p = 0}, {}, {.x = 0x34, .y = 0x01, .p = X}, {}, 3},
    {"SEP #$20 keeps B", {0xE2, 0x20}, {.a = 0x1234, .p = X}, {}, {.a = 0x1234, .p = M | X}, {}, 3},
    {"REP in emulation cannot widen", {0xC2, 0x30}, {.s = 0x01F0, .p = M | X | C, .e = 1}, {}, {.p = M | X | C}, {}, 3},
    {"XCE into emulation", {0xFB}, {.x = 0x1234, .s = 0x1FF0, .p = C}, {}, {.x = 0x34, .s = 0x01F0, .p = M | X, .e = 1}, {}, 2},
    {"XCE out of emulation", {0xFB}, {.s = 0x01F0, .p = M | X, .e = 1}, {}, {.p = M | X | C, .e = 0}, {}, 2},
    {"INX 8-bit wraps", {0xE8}, {.x = 0xFF}, {}, {.x = 0, .p = M | X | Z}, {}, 2},
    {"DEY 16-bit", {0x88}, {.y = 0, .p = M}, {}, {.y = 0xFFFF, .p = M | N}, {}, 2},
    {"CLC SEC CLD ... CLV", {0xB8}, {.p = M | X | V}, {}, {.p = M | X}, {}, 2},
    {"SED", {0xF8}, {}, {}, {.p = M | X | D}, {}, 2},
    {"WDM skips its byte", {0x42, 0xFF}, {}, {}, {}, {}, 2},
    {"NOP", {0xEA}, {}, {}, {}, {}, 2},
};

// ---- Branches, jumps, calls and returns ------------------------------------------------

const OpCase kFlow[] = {
    {"BNE taken", {0xD0, 0x05}, {}, {}, {.pc = 0x8007}, {}, 3},
    {"BNE not taken", {0xD0, 0x05}, {.p = M | X | Z}, {}, {}, {}, 2},
    {"BNE taken backwards across a page: no page penalty", {0xD0, 0x80}, {}, {}, {.pc = 0x7F82}, {}, 3},
    {"BEQ taken", {0xF0, 0x02}, {.p = M | X | Z}, {}, {.pc = 0x8004}, {}, 3},
    {"BCC/BCS/BPL/BMI/BVC/BVS: BVS taken", {0x70, 0x10}, {.p = M | X | V}, {}, {.pc = 0x8012}, {}, 3},
    {"BMI not taken", {0x30, 0x10}, {}, {}, {}, {}, 2},
    {"BRA wraps within the bank", {0x80, 0x04}, {.pb = 0x05, .pc = 0xFFFE}, {}, {.pc = 0x0004}, {}, 3},
    {"BRL", {0x82, 0xFD, 0xFF}, {}, {}, {.pc = 0x8000}, {}, 4},
    {"JMP abs keeps PB", {0x4C, 0x34, 0x12}, {.pb = 0x05}, {}, {.pc = 0x1234}, {}, 3},
    {"JMP abs at the bank's end takes its high byte from the bank's start", {0x4C, 0x34}, {.pb = 0x05, .pc = 0xFFFE},
     {{0x050000, {0x12}}, {0x060000, {0x99}}}, {.pc = 0x1234}, {}, 3},
    {"JML long", {0x5C, 0x56, 0x34, 0x12}, {}, {}, {.pb = 0x12, .pc = 0x3456}, {}, 4},
    {"JMP (abs) reads the pointer in bank 0", {0x6C, 0x00, 0x20}, {.pb = 0x05}, {{0x002000, {0x78, 0x56}}, {0x052000, {0x11, 0x11}}},
     {.pc = 0x5678}, {}, 5},
    {"JMP (abs,X) reads the pointer in the program bank", {0x7C, 0x00, 0x20}, {.x = 2, .pb = 0x05},
     {{0x052002, {0x78, 0x56}}}, {.pc = 0x5678}, {}, 6},
    {"JML [abs]", {0xDC, 0x00, 0x20}, {.pb = 0x05}, {{0x002000, {0x78, 0x56, 0x34}}}, {.pb = 0x34, .pc = 0x5678}, {}, 6},
    {"JSR pushes the address of its last byte", {0x20, 0x34, 0x12}, {}, {}, {.s = 0x1FEE, .pc = 0x1234},
     {{0x001FEF, {0x02, 0x80}}}, 6},
    {"JSL pushes PB then the return address", {0x22, 0x56, 0x34, 0x12}, {.pb = 0x05}, {},
     {.s = 0x1FED, .pb = 0x12, .pc = 0x3456}, {{0x001FEE, {0x03, 0x80, 0x05}}}, 8},
    {"JSR (abs,X)", {0xFC, 0x00, 0x20}, {.x = 4}, {{0x002004, {0x00, 0x90}}}, {.s = 0x1FEE, .pc = 0x9000},
     {{0x001FEF, {0x02, 0x80}}}, 8},
    {"RTS", {0x60}, {}, {{0x001FF1, {0x02, 0x90}}}, {.s = 0x1FF2, .pc = 0x9003}, {}, 6},
    {"RTL", {0x6B}, {}, {{0x001FF1, {0x02, 0x90, 0x7E}}}, {.s = 0x1FF3, .pb = 0x7E, .pc = 0x9003}, {}, 6},
    {"RTS in emulation wraps in page 1", {0x60}, {.s = 0x01FF, .e = 1}, {{0x000100, {0x02}}, {0x000101, {0x90}}},
     {.s = 0x0101, .pc = 0x9003}, {}, 6},
};

// ---- Stack -----------------------------------------------------------------------------------

const OpCase kStack[] = {
    {"PHA 16-bit pushes high first", {0x48}, {.a = 0x1234, .p = X}, {}, {.s = 0x1FEE}, {{0x001FEF, {0x34, 0x12}}}, 4},
    {"PHA 8-bit", {0x48}, {.a = 0x1234}, {}, {.s = 0x1FEF}, {{0x001FF0, {0x34}}}, 3},
    {"PLA 8-bit keeps B", {0x68}, {.a = 0x1200}, {{0x001FF1, {0x80}}}, {.a = 0x1280, .s = 0x1FF1, .p = M | X | N}, {}, 4},
    {"PLA 16-bit", {0x68}, {.p = X}, {{0x001FF1, {0x00, 0x00}}}, {.a = 0, .s = 0x1FF2, .p = X | Z}, {}, 5},
    {"PHX 16-bit", {0xDA}, {.x = 0xABCD, .p = M}, {}, {.s = 0x1FEE}, {{0x001FEF, {0xCD, 0xAB}}}, 4},
    {"PLY 8-bit", {0x7A}, {.y = 0}, {{0x001FF1, {0x00}}}, {.s = 0x1FF1, .p = M | X | Z}, {}, 4},
    {"PHP", {0x08}, {.p = N | C}, {}, {.s = 0x1FEF}, {{0x001FF0, {N | C}}}, 3},
    {"PLP with X set clears the index high bytes", {0x28}, {.x = 0x1234, .p = 0}, {{0x001FF1, {X | C}}},
     {.x = 0x34, .s = 0x1FF1, .p = X | C}, {}, 4},
    {"PHB / PLB sets N and Z", {0xAB}, {.db = 0x12}, {{0x001FF1, {0x80}}}, {.s = 0x1FF1, .db = 0x80, .p = M | X | N}, {}, 4},
    {"PHK", {0x4B}, {.pb = 0x7F}, {}, {.s = 0x1FEF}, {{0x001FF0, {0x7F}}}, 3},
    {"PHD", {0x0B}, {.d = 0x4321}, {}, {.s = 0x1FEE}, {{0x001FEF, {0x21, 0x43}}}, 4},
    {"PLD sets N and Z from 16 bits", {0x2B}, {}, {{0x001FF1, {0x00, 0x80}}}, {.s = 0x1FF2, .d = 0x8000, .p = M | X | N}, {}, 5},
    {"PEA $C2AE is a plain push", {0xF4, 0xAE, 0xC2}, {.y = 0x55}, {}, {.s = 0x1FEE}, {{0x001FEF, {0xAE, 0xC2}}}, 5},
    {"PEI pushes the direct-page word", {0xD4, 0x10}, {.d = 0x0001}, {{0x000011, {0xEF, 0xBE}}}, {.s = 0x1FEE},
     {{0x001FEF, {0xEF, 0xBE}}}, 7},
    {"PER pushes PC + displacement", {0x62, 0x00, 0x10}, {}, {}, {.s = 0x1FEE}, {{0x001FEF, {0x03, 0x90}}}, 6},
    {"emulation: PHA at $0100 wraps to $01FF", {0x48}, {.a = 0x66, .s = 0x0100, .e = 1}, {}, {.s = 0x01FF},
     {{0x000100, {0x66}}}, 3},
    {"emulation: PLA at $01FF wraps to $0100", {0x68}, {.s = 0x01FF, .e = 1}, {{0x000100, {0x05}}, {0x000200, {0x99}}},
     {.a = 0x05, .s = 0x0100}, {}, 4},
    {"emulation: PHD at $0100 runs into page 0, S back in page 1", {0x0B}, {.s = 0x0100, .d = 0x1234, .e = 1}, {},
     {.s = 0x01FE}, {{0x0000FF, {0x34, 0x12}}}, 4},
};

// ---- Block moves, one byte per step --------------------------------------------------------

const OpCase kMoves[] = {
    {"MVN with A = 0 copies one byte and finishes", {0x54, 0x7E, 0x12}, {.a = 0, .x = 0x10, .y = 0x20, .p = 0},
     {{0x120010, {0xAB}}}, {.a = 0xFFFF, .x = 0x11, .y = 0x21, .db = 0x7E}, {{0x7E0020, {0xAB}}}, 7},
    {"MVN with A = 2 steps back to repeat", {0x54, 0x7E, 0x12}, {.a = 2, .x = 0x10, .y = 0x20, .p = 0},
     {{0x120010, {0xAB}}}, {.a = 1, .x = 0x11, .y = 0x21, .db = 0x7E, .pc = 0x8000}, {{0x7E0020, {0xAB}}}, 7},
    {"MVP moves downwards", {0x44, 0x01, 0x02}, {.a = 0, .x = 0x10, .y = 0x20, .p = 0}, {{0x020010, {0xCD}}},
     {.a = 0xFFFF, .x = 0x0F, .y = 0x1F, .db = 0x01}, {{0x010020, {0xCD}}}, 7},
    {"MVN 8-bit index wraps X and Y in 8 bits", {0x54, 0x00, 0x00}, {.a = 0, .x = 0xFF, .y = 0xFF, .p = X},
     {{0x0000FF, {0x01}}}, {.a = 0xFFFF, .x = 0x00, .y = 0x00}, {}, 7},
};

// One parameterized fixture serves all eight tables, so a new case is a new row and needs no test
// body. The fixture holds no state, since run_case builds its own CPU.
class OpTable : public ::testing::TestWithParam<OpCase> {};
TEST_P(OpTable, Executes) { run_case(GetParam()); }

// GoogleTest accepts only letters, digits and underscores in a parameter name, and the case names
// contain spaces, commas and signs. The index counts from 0 within each suite, giving names like
// Loads/OpTable.Executes/case0. Inserting a row renumbers those after it, which matters to saved
// test filters.
std::string case_name(const ::testing::TestParamInfo<OpCase>& info) {
  return "case" + std::to_string(info.index);
}

// The added-cycle rules show up in pairs of rows. LDA dp takes 3 cycles with D = $0100 and 4 with
// D = $0101, because a nonzero low byte of D costs one. LDA abs,X takes 5 with an 8-bit index when
// $12FF + 1 crosses into $1300, and also 5 with a 16-bit index that crosses nothing.
INSTANTIATE_TEST_SUITE_P(Loads, OpTable, ::testing::ValuesIn(kLoads), case_name);
INSTANTIATE_TEST_SUITE_P(Stores, OpTable, ::testing::ValuesIn(kStores), case_name);
// For SBC a set C means no borrow: $50 - $B0 with C set gives $A0, leaves C clear because a borrow
// occurred, and sets V because 80 - (-80) = 160 does not fit a signed byte. Rows with M set put a
// value in the high half of A where it must survive.
INSTANTIATE_TEST_SUITE_P(Alu, OpTable, ::testing::ValuesIn(kAlu), case_name);
// A 16-bit operand in memory costs two cycles more than an 8-bit one, one for the extra read and
// one for the extra write. INC abs takes 6 with M set, and TSB abs takes 8 with M clear.
INSTANTIATE_TEST_SUITE_P(Rmw, OpTable, ::testing::ValuesIn(kRmw), case_name);
INSTANTIATE_TEST_SUITE_P(Regs, OpTable, ::testing::ValuesIn(kRegs), case_name);
// Relative targets count from the next instruction and stay in the bank. BRA at $05FFFE with
// displacement 4 has its next PC wrapped to $0000, so it lands on $0004 with PB still 5. JSR
// pushes the address of its own last byte, $8002 here, and RTS adds one to what it pulls, so $9002
// returns to $9003.
INSTANTIATE_TEST_SUITE_P(Flow, OpTable, ::testing::ValuesIn(kFlow), case_name);
// A push stores at S and then decrements, and a pull increments first. With S = $1FF0, a 16-bit
// PHA puts the high byte at $1FF0 and the low byte at $1FEF and leaves S at $1FEE, which is why
// out_mem lists the low byte first.
INSTANTIATE_TEST_SUITE_P(Stack, OpTable, ::testing::ValuesIn(kStack), case_name);
// The first operand byte is the destination bank and the second the source, so 54 7E 12 copies
// from $12 to $7E. One step moves one byte. With A = 2 it ends at A = 1 and PC back on the
// instruction, so the next step repeats it; with A = 0 it ends at $FFFF and PC moves past.
INSTANTIATE_TEST_SUITE_P(Moves, OpTable, ::testing::ValuesIn(kMoves), case_name);

// ---- Instruction lengths ---------------------------------------------------------------------
// Bytes per instruction from the opcode matrix, one row per high nibble:
// 'm' immediate at the accumulator width, 'x' at the index width, '-' an
// instruction that sets PC itself (branches, jumps, calls, returns, BRK,
// COP, block moves).
const char* const kLengths[16] = {
    "-2-222221m113334", "-222222213113334", "-2-222221m113334", "-222222213113334",
    "-222-2221m11-334", "-222-2221311-334", "-23222221m1--334", "-22222221311-334",
    "-2-222221m113334", "-222222213113334", "x2x222221m113334", "-222222213113334",
    "x22222221m113334", "-22222221311-334", "x22222221m113334", "-22232221311-334",
};

// Steps each opcode that has a length in kLengths once with 8-bit registers and once with 16-bit
// ones, and checks where PC ends up. A wrong immediate width would make a running program read its
// operand bytes as opcodes.
TEST(Lengths, EveryStraightLineOpcodeAdvancesPcByItsLength) {
  for (int wide = 0; wide < 2; wide++) {
    for (int op = 0; op < 256; op++) {
      // The high nibble picks the row and the low nibble the character. Opcode $A9 is row 10,
      // column 9, which is 'm': two bytes with M set, three with M clear.
      char l = kLengths[op >> 4][op & 15];
      // For these entries the table gives no length to compare with.
      if (l == '-') continue;
      // M and X are set or cleared together below, so the single wide flag decides the length for
      // both letters. The other characters are digits and do not depend on the width.
      int len = (l == 'm' || l == 'x') ? (wide ? 3 : 2) : l - '0';
      // A new CPU for each opcode keeps lasting effects apart. After STP, for one, a shared CPU
      // would not run the next opcode.
      Cpu816 c;
      c.bus.logging = false;
      c.native();
      // $30 is M | X, so the narrow pass has both widths at 8 bits and the wide pass clears both.
      interp816_setFlags(c.cpu, wide ? 0x00 : 0x30);
      // Only the opcode is written. The operand bytes stay as the bus has them, because their
      // values do not affect the length.
      c.bus.at(0x8000) = uint8_t(op);
      int cycles = c.step();
      EXPECT_EQ(c->pc, 0x8000 + len) << "opcode " << std::hex << op << (wide ? " 16-bit" : " 8-bit");
      // No 65816 instruction takes fewer than two cycles, so this catches an opcode that reports
      // none. Exact counts are left to the case tables.
      EXPECT_GE(cycles, 2) << "opcode " << std::hex << op;
    }
  }
}

// ---- Decimal arithmetic, exhaustive over valid 8-bit BCD --------------------------------------

int bcd_to_int(int v) { return (v >> 4) * 10 + (v & 15); }
// Valid for 0 to 99 only: 58 becomes $58, but 100 would give $A0, whose upper digit is not
// decimal.
int int_to_bcd(int v) { return ((v / 10) << 4) | (v % 10); }

// Runs 100 x 100 operand pairs with both carry values for ADC and SBC, 40000 steps in all. The
// expected values come from plain integer arithmetic on the decimal numbers, so they share no
// digit-correction logic with the interpreter.
TEST(Decimal, AdcAndSbcMatchDecimalArithmeticFor8BitOperands) {
  Cpu816 c;
  Interp816* cpu = c.cpu;
  c.bus.logging = false;
  int failures = 0;
  for (int sbc = 0; sbc < 2; sbc++) {
    for (int a = 0; a < 100; a++) {
      for (int v = 0; v < 100; v++) {
        for (int carry = 0; carry < 2; carry++) {
          // The CPU is reused, and the previous step moved PC past the instruction. The loop
          // relies on this call to bring it back to $8000, where the next one is written.
          c.native();
          // The $55 in the high byte is a marker: with M set the addition must not carry into it
          // or clear it.
          cpu->a = uint16_t(0x5500 | int_to_bcd(a));
          // C is bit 0 of P, so the 0 or 1 in carry can be ORed in directly. Z and N start clear,
          // so a result that needs them shows they were really set.
          interp816_setFlags(cpu, uint8_t(M | X | D | carry));
          c.bus.at(0x8000) = sbc ? 0xE9 : 0x69;
          c.bus.at(0x8001) = uint8_t(int_to_bcd(v));
          c.step();
          int want, want_c;
          if (!sbc) {
            // For example 58 + 46 + 1 = 105, so the expected digits are 05 with C set.
            int sum = a + v + carry;
            want = sum % 100;
            want_c = sum >= 100;
          } else {
            // C is the inverse of a borrow, so a clear C takes one more away. 0 - 1 with C set is
            // -1, which gives 99 and C clear.
            int diff = a - v - (1 - carry);
            want_c = diff >= 0;
            // The lowest difference is 0 - 99 - 1 = -100, so adding 100 keeps the left side of %
            // from going negative, where C++ would return a negative remainder.
            want = (diff + 100) % 100;
          }
          int want_a = 0x5500 | int_to_bcd(want);
          // Z and N must follow the decimal-corrected result. N is bit 7 of the BCD byte, so it is
          // set for results from 80 to 99. V is not compared in this loop.
          bool ok = cpu->a == want_a && cpu->c == want_c && cpu->z == (want == 0) &&
                    cpu->n == ((int_to_bcd(want) >> 7) & 1);
          // The counter rises only on a mismatch, because && skips the increment when ok is true.
          // The first nine are printed and later ones just counted, so a broken ADC does not flood
          // the log.
          if (!ok && ++failures < 10)
            ADD_FAILURE() << (sbc ? "SBC " : "ADC ") << a << " " << v << " c=" << carry << " -> A=$"
                          << std::hex << cpu->a << " C=" << int(cpu->c);
        }
      }
    }
  }
  // Reports the total, including the mismatches that were not printed.
  EXPECT_EQ(failures, 0);
  (void)bcd_to_int;
}

// All pairs of four-digit operands would be too many, so this samples them: 271 values of a by 189
// of v, for ADC and SBC. Only A and C are compared.
TEST(Decimal, SixteenBitAdcAndSbcCarryThroughAllFourDigits) {
  Cpu816 c;
  Interp816* cpu = c.cpu;
  c.bus.logging = false;
  // Needs 0 to 9999, since the thousands digit is not reduced and a larger value would spill past
  // bit 15. 1234 becomes $1234.
  auto to_bcd16 = [](int v) {
    return ((v / 1000) << 12) | (((v / 100) % 10) << 8) | (((v / 10) % 10) << 4) | (v % 10);
  };
  int failures = 0;
  // The steps 37 and 53 share no factor with 10, so the last digits run through all values and do
  // not repeat a few round numbers.
  for (int a = 0; a < 10000; a += 37) {
    for (int v = 0; v < 10000; v += 53) {
      for (int sbc = 0; sbc < 2; sbc++) {
        // Takes the carry from the parity of a + v, which mixes both carry values into the samples
        // without another loop.
        int carry = (a + v) & 1;
        c.native();
        cpu->a = uint16_t(to_bcd16(a));
        // M is left clear, which makes the accumulator and the immediate 16 bits wide. X plays no
        // part in ADC or SBC with an immediate.
        interp816_setFlags(cpu, uint8_t(X | D | carry));
        int bv = to_bcd16(v);
        // The immediate is stored low byte first: $8766 goes in as $66, $87.
        c.bus.put(0x8000, {uint8_t(sbc ? 0xE9 : 0x69), uint8_t(bv), uint8_t(bv >> 8)});
        c.step();
        int want, want_c;
        if (!sbc) {
          want = (a + v + carry) % 10000;
          want_c = a + v + carry >= 10000;
        } else {
          // For a = 0 and v = 53 the sum is odd, so C is set and nothing more is taken away: d =
          // -53, which gives 9947 with C clear.
          int d = a - v - (1 - carry);
          want_c = d >= 0;
          want = (d + 10000) % 10000;
        }
        if ((cpu->a != to_bcd16(want) || cpu->c != want_c) && ++failures < 10)
          ADD_FAILURE() << (sbc ? "SBC " : "ADC ") << a << " " << v << " c=" << carry << " -> A=$" << std::hex
                        << cpu->a;
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// Binary mode over all 8-bit operands: result, C and V from signed arithmetic.
TEST(Binary, AdcAndSbcFlagsFor8BitOperands) {
  Cpu816 c;
  Interp816* cpu = c.cpu;
  c.bus.logging = false;
  int failures = 0;
  for (int sbc = 0; sbc < 2; sbc++)
    for (int a = 0; a < 256; a++)
      for (int v = 0; v < 256; v++) {
        // One carry value per operand pair, set when exactly one of them is odd. Both values occur
        // many times over the 65536 pairs.
        int carry = (a ^ v) & 1;
        c.native();
        // The high byte starts at zero and A is later compared in full, so a carry leaking out of
        // bit 7 is caught: $FF + $00 + 1 must leave $0000, not $0100.
        cpu->a = uint16_t(a);
        interp816_setFlags(cpu, uint8_t(M | X | carry));
        c.bus.put(0x8000, {uint8_t(sbc ? 0xE9 : 0x69), uint8_t(v)});
        c.step();
        // The same bytes read as signed numbers, $80 being -128. They are held in int so that the
        // sums below can leave the signed 8-bit range and be tested for it.
        int sa = int8_t(a), sv = int8_t(v);
        int want, want_c, want_v;
        if (!sbc) {
          want = (a + v + carry) & 0xFF;
          want_c = a + v + carry > 0xFF;
          // V is tied to the signed sum and C to the unsigned one. $50 + $50 is 160: it fits a
          // byte, so C is clear, but it exceeds 127, so V is set.
          int s = sa + sv + carry;
          want_v = s < -128 || s > 127;
        } else {
          // The mask turns a negative difference into its two's-complement byte. $50 - $B0 with C
          // clear is 80 - 176 - 1 = -97, which becomes $9F with C clear, and the signed result 159
          // sets V.
          want = (a - v - (1 - carry)) & 0xFF;
          want_c = a - v - (1 - carry) >= 0;
          int s = sa - sv - (1 - carry);
          want_v = s < -128 || s > 127;
        }
        // Compares A, C and V. N and Z are not part of this check.
        if ((cpu->a != want || cpu->c != want_c || cpu->v != want_v) && ++failures < 10)
          ADD_FAILURE() << (sbc ? "SBC " : "ADC ") << a << " " << v;
      }
  EXPECT_EQ(failures, 0);
}

}  // namespace
