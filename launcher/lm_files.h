// Small file helpers of the launcher: whole-file reads, safe replacement
// writes and copies.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The most any launcher reader takes in: ROM images of the cartridge
// profiles (64 MiB) with a copier header, patches, binding files.
constexpr uint64_t kLmMaxReadBytes = (64u << 20) + 512;

// Pictures (box art, pad pictures, flag sheets) and font files are refused
// above this size before a byte is read.
constexpr uint64_t kLmMaxImageBytes = 64u << 20;

// Reads a whole file into a new buffer (a 1-byte buffer for an empty file);
// the caller frees it with free(). False when the file cannot be read, is
// not a regular file or is larger than `max_size` (checked before reading).
bool lm_read_whole_file(const char* path, uint8_t** data, size_t* size, uint64_t max_size = kLmMaxReadBytes);

// Replaces path with the bytes through the program's one file writer
// (halvex_write_file_atomic: a temporary file beside the file, flushed and
// renamed over it; through a symbolic link to the link's target, a dangling
// link refused; the old file's permissions kept). On failure the old file
// stays; the reason is logged to standard error.
bool lm_write_file_atomic(const char* path, const void* data, size_t size);

// Copies a file in 8 KiB blocks through the same writer; true only after a
// complete write, flush, close and rename. A failed copy leaves no partial
// file. A new `dst` gets the source's permission bits less the umask.
bool lm_copy_file(const char* src, const char* dst);

// The name opens for reading (checked without blocking on a FIFO).
bool lm_file_exists(const char* path);
// Nothing at all is at `path` (lstat fails with ENOENT). A name that exists
// but cannot be opened (no permission, a symlink loop, an I/O error) is not
// missing: writers that create a default file only when it is missing keep
// such a file as it is.
bool lm_file_missing(const char* path);

// Replaces CR, LF and other control characters by blanks so that device or
// user text can be stored on one INI line.
std::string lm_ini_safe(const char* text);

// Copies src into dst of size n, truncating (n - 1 characters at most).
void lm_copy_str(char* dst, size_t n, const char* src);
