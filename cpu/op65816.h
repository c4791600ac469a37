// The 65C816 opcode facts as one constexpr table, built from op65816.def
// (which the translator reads too): per opcode its mnemonic, addressing
// mode, base cycle count and length.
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

struct Op816Info {
  uint8_t opcode;
  const char* mnemonic;
  Op816Mode mode;
  uint8_t cycles;  // base count (see op65816.def)
  // The instruction's bytes, opcode included, at the given register widths.
  constexpr uint8_t length(bool m16, bool x16) const {
    const Op816ModeInfo& mi = kOp816Modes[int(mode)];
    return uint8_t(1 + mi.operand_bytes + ((mi.grows == 1 && m16) || (mi.grows == 2 && x16) ? 1 : 0));
  }
};

inline constexpr Op816Info kOp816[256] = {
#define OP816(opcode, mnemonic, mode, cycles) {opcode, #mnemonic, Op816Mode::mode_##mode, cycles},
#include "cpu/op65816.def"
};

namespace op816_detail {
constexpr bool in_order() {
  for (int i = 0; i < 256; i++)
    if (kOp816[i].opcode != i) return false;
  return true;
}
}  // namespace op816_detail
static_assert(sizeof kOp816 / sizeof kOp816[0] == 256 && op816_detail::in_order(),
              "op65816.def lists every opcode once, in order");
