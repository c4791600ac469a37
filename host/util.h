// Small host services: byte arrays, packed-table lookups and the flag for
// unexpected paths. The text helpers and the safe file writer live with the
// other leaf helpers and are included here for the host's callers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/atomic_file.h"
#include "base/text_util.h"

// ---- Byte arrays ----------------------------------------------------------

struct ByteArray {
  uint8_t* data;
  uint64_t size;
  uint64_t capacity;
};
void ByteArray_Resize(ByteArray* arr, size_t new_size);
void ByteArray_AppendData(ByteArray* arr, const uint8_t* data, size_t len);
void ByteArray_Destroy(ByteArray* arr);

// ---- Packed tables --------------------------------------------------------

struct MemBlk {
  const uint8_t* ptr;
  size_t size;
};
// Address map: u16 count N, N sorted 24-bit keys, N 24-bit offsets.
const uint8_t* FindAddrInMemblk(MemBlk data, uint32_t addr);
// Indexed list with a u16 trailer (see util.cpp for the layout).
MemBlk FindIndexInMemblk(MemBlk data, size_t index);

// ---- Unexpected paths -----------------------------------------------------

// Prints "Unreachable!" and raises g_unreachable_hit; returns 0.
int Unreachable();
// Set by Unreachable(); kept outside the console's memory.
extern volatile int g_unreachable_hit;
