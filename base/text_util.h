// Text and file helpers shared by the INI readers: whole-file reads, path
// joins, case-blind compares and the cursor-based line and token splitters.
#pragma once
#include <cstddef>
#include <cstdint>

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
