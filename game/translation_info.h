// What the translator records of every generated body, for the harness and
// the inventory checks: the body, its entry and widths, the sites it leaves
// to the interpreter and the fixed cost of each of its blocks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/dispatch.h"

struct BlockInfo {
  uint32_t pc;       // first instruction of the block
  const int* cost;   // its fixed cost in CPU cycles (set at start-up)
};

struct CodeSpan {
  uint16_t addr;  // in the routine's bank
  uint16_t length;
};

struct BodyInfo {
  const char* name;   // label with the width suffix
  const char* label;  // the routine's label
  uint32_t pc;        // entry address
  uint8_t widths;     // (M << 1) | X
  RecompBody body;
  const uint32_t* handovers;  // sites handed to the interpreter
  uint8_t handover_count;
  const BlockInfo* blocks;    // in address order, the entry block first
  uint16_t block_count;
  const CodeSpan* code;       // the bytes the translation was made from
  uint16_t code_count;
};
