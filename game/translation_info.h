// What the translator records of every generated body, for the harness and
// the inventory checks: the body, its entry and widths, the sites it leaves
// to the interpreter and the fixed cost of each of its blocks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/bodies/dispatch.h"

struct BlockInfo {
  uint32_t pc;       // first instruction of the block
  const int* cost;   // its fixed cost in CPU cycles (set at start-up)
};

struct CodeSpan {
  uint16_t addr;  // in the routine's bank
  uint16_t length;
};

// Flags of a hand-over site (above its 24 address bits): handed over as a
// tail (interp_tier_dispatch_tail) rather than balanced; handed over only
// when a check at run time says so (a callee left other widths, a pointer or
// a table index holds no known target).
constexpr uint32_t kHandoverTail = 1u << 24;
constexpr uint32_t kHandoverChecked = 1u << 25;
// A checked site whose check is the widths after a call: the body hands over
// where M and X differ from those the code after the call was read at, M in
// bit 27 and X in bit 28.
constexpr uint32_t kHandoverWidths = 1u << 26;

struct BodyInfo {
  const char* name;   // label with the width suffix
  const char* label;  // the routine's label
  uint32_t pc;        // entry address
  uint8_t widths;     // (M << 1) | X
  RecompBody body;
  const uint32_t* handovers;  // sites handed to the interpreter, with their flags
  uint8_t handover_count;
  const BlockInfo* blocks;    // in address order, the entry block first
  uint16_t block_count;
  const CodeSpan* code;       // the bytes the translation was made from
  uint16_t code_count;
  const uint8_t* bytes;       // those bytes as our transcription has them, span after span
  // The game never enters the routine at these widths (`never_entered=` on
  // its `;@ body` line): its code, read at them, goes on into code written
  // for other widths and meets a BRK or COP. The check against a ROM tells
  // such a body by its bytes alone.
  bool never_entered;
};

// Whether a LoROM image holds a body's code as our transcription has it:
// the bytes at every one of its code spans (the image mirrored as the
// console mirrors a short one). A body whose bytes differ does something
// else than that image's code; the row harness and the check against a
// player's ROM have the interpreter run it wherever it is entered.
bool body_bytes_match(const BodyInfo& b, const uint8_t* image, size_t size);
