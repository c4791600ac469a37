// The 65C816 opcode facts as one constexpr table, built from op65816.def
// (which the translator reads too): per opcode its mnemonic, addressing
// mode, base cycle count, length and traits. Every per-opcode table of the
// interpreter is derived from it.
#pragma once
#include <cstdint>

// (Named mode_NAME: some names are C++ keywords.)
enum class Op816Mode : uint8_t {
#define OP816_MODE(name, operand_bytes, grows) mode_##name,
#include "cpu/op65816.def"
};

struct Op816ModeInfo {
  const char* name;
  uint8_t operand_bytes;  // with 8-bit registers
  uint8_t grows;          // 1: one more with a 16-bit accumulator, 2: with 16-bit index registers
};
inline constexpr Op816ModeInfo kOp816Modes[] = {
#define OP816_MODE(name, operand_bytes, grows) {#name, operand_bytes, grows},
#include "cpu/op65816.def"
};

// What an instruction may do besides reading its operands (the .def's
// last column; see there).
namespace op816_trait {
inline constexpr uint8_t none = 0, widths = 1 << 0, self_jump = 1 << 1, halts = 1 << 2, quiet = 1 << 3,
                         jumps = 1 << 4, far = 1 << 5, stack = 1 << 6;
}  // namespace op816_trait

struct OpInfo {
  uint8_t opcode;
  const char* mnemonic;
  Op816Mode mode;
  uint8_t cycles;  // base count (see op65816.def)
  uint8_t traits;  // op816_trait bits
  // The instruction's bytes, opcode included, at the given register widths.
  constexpr uint8_t length(bool m16, bool x16) const {
    const Op816ModeInfo& mi = kOp816Modes[int(mode)];
    return uint8_t(1 + mi.operand_bytes + ((mi.grows == 1 && m16) || (mi.grows == 2 && x16) ? 1 : 0));
  }
  constexpr bool changes_widths() const { return traits & op816_trait::widths; }
  constexpr bool self_jump() const { return traits & op816_trait::self_jump; }
  constexpr bool halts() const { return traits & op816_trait::halts; }
  constexpr bool quiet() const { return traits & op816_trait::quiet; }
  constexpr bool moves_pc() const { return traits & (op816_trait::jumps | op816_trait::far); }
  constexpr bool moves_bank() const { return traits & op816_trait::far; }
  constexpr bool moves_sp() const { return traits & op816_trait::stack; }
  constexpr bool is(const char* name) const {
    int k = 0;
    while (mnemonic[k] && mnemonic[k] == name[k]) k++;
    return mnemonic[k] == name[k];
  }
  // The calls (JSR, JSL) and the returns from them (RTS, RTL; RTI is
  // none of these).
  constexpr bool calls() const { return is("JSR") || is("JSL"); }
  constexpr bool returns() const { return is("RTS") || is("RTL"); }
  // The jumps through a pointer in memory (JMP (a), JMP (a,X), JML [a]).
  constexpr bool jumps_indirect() const {
    return moves_pc() && !calls() &&
           (mode == Op816Mode::mode_absind || mode == Op816Mode::mode_absindx || mode == Op816Mode::mode_absindl);
  }
  // The moves of a register into S (TCS, TXS), which may put it anywhere.
  constexpr bool loads_sp() const { return quiet() && moves_sp() && !changes_widths(); }
};

namespace op816_detail {
using namespace op816_trait;
inline constexpr OpInfo kTable[256] = {
#define OP816(opcode, mnemonic, mode, cycles, traits) \
  {opcode, #mnemonic, Op816Mode::mode_##mode, cycles, uint8_t(traits)},
#include "cpu/op65816.def"
};
constexpr bool in_order() {
  for (int i = 0; i < 256; i++)
    if (kTable[i].opcode != i) return false;
  return true;
}
}  // namespace op816_detail
inline constexpr const OpInfo (&kOpInfo)[256] = op816_detail::kTable;
static_assert(sizeof kOpInfo / sizeof kOpInfo[0] == 256 && op816_detail::in_order(),
              "op65816.def lists every opcode once, in order");
