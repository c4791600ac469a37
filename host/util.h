// Small host services: text and file helpers, byte arrays, packed-table
// lookups, and the write-to-temp-then-rename file writer that every file
// rewrite of the host uses so the previous copy survives a failed write.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Safe file replacement ------------------------------------------------

// Writes `len` bytes to `path` through a temporary file in the same folder:
// every write, the flush and the close are checked, then the temporary file
// is renamed over `path`. On any failure the temporary file is removed, the
// old file is left untouched, a line "<tag> ..." naming the cause goes to
// standard error (when `tag` is non-null) and false is returned.
bool halvex_write_file_atomic(const char* path, const void* data, size_t len, const char* tag);

// ---- Text and files -------------------------------------------------------

// The file's bytes with a terminating zero (allocated with malloc), or null
// when the file does not open. Dies on allocation failure or a short read.
uint8_t* ReadWholeFile(const char* path, size_t* length_out);
// New string (malloc): the directory part of `path` (through its last '/' or
// '\\') followed by `name`; just `name` when there is no separator.
char* ReplaceFilenameWithNewPath(const char* path, const char* name);
// Text after `prefix`, or null when `text` does not begin with it.
const char* SkipPrefix(const char* text, const char* prefix);
bool StringEqualsNoCase(const char* a, const char* b);
const char* StringStartsWithNoCase(const char* text, const char* prefix);
// Replaces the owned string in `*slot` with a copy of `text` (null clears).
void StrSet(char** slot, const char* text);
// Cuts a key=value line in place; returns the value or null without '='.
char* SplitKeyValue(char* line);
char* NextDelim(char** cursor, int delim);
char* NextLineStripComments(char** cursor);
char* NextPossiblyQuotedString(char** cursor);
// 1 with *value set for a recognised word; without a slot returns the value.
int ParseBool(const char* text, bool* value);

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
