// The write-to-temp-then-rename file writer that every file rewrite of this
// program uses, so the previous copy survives a failed write.
#pragma once
#include <cstddef>

// Writes `len` bytes to `path` through a temporary file in the same folder:
// every write, the flush and the close are checked, then the temporary file
// is renamed over `path`. On any failure the temporary file is removed, the
// old file is left untouched, a line "<tag> ..." naming the cause goes to
// standard error (when `tag` is non-null) and false is returned.
bool halvex_write_file_atomic(const char* path, const void* data, size_t len, const char* tag);
