// Reading the files this program is given (ROMs, "rom.cfg", INI files,
// battery RAM, snapshots) without hanging or running out of memory: the
// file is opened without blocking (a FIFO or a device never stalls the
// open), must be a regular file, and its size is checked against the
// reader's limit before a byte is read. Also the small pieces the writers
// share: syncing a folder after a rename and clearing stale temporaries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

enum class FileReadStatus {
  kOk,
  kMissing,     // no such file
  kNotRegular,  // a folder, FIFO, device or socket
  kTooLarge,    // over the reader's limit
  kOpenFailed,  // any other open failure (permission, symlink loop, ...)
  kReadFailed,  // an I/O error part-way
  kShort,       // fewer bytes than the file holds
};

// The reason as a short phrase ("not a regular file", "file too large", ...);
// for open and read failures it carries the system's reason (`err`).
std::string file_read_status_text(FileReadStatus s, int err = 0);

// An open regular file: its descriptor (close it) and its size.
struct RegularFile {
  int fd = -1;
  uint64_t size = 0;
};
// Opens `path` for reading (O_NONBLOCK, then back to blocking), requires a
// regular file of at most `max_size` bytes. On failure nothing stays open
// and *err_out (when given) holds errno.
FileReadStatus regular_file_open(const char* path, uint64_t max_size, RegularFile* out, int* err_out = nullptr);
// Reads exactly `len` bytes from `fd` (retrying interrupted reads):
// kOk, kShort when the file ended early, kReadFailed on an error.
FileReadStatus read_exact(int fd, void* buf, size_t len, int* err_out = nullptr);

// The whole file (at most `max_size` bytes) into `out`.
FileReadStatus read_regular_file(const char* path, uint64_t max_size, std::vector<uint8_t>* out,
                                 int* err_out = nullptr);
FileReadStatus read_regular_file(const char* path, uint64_t max_size, std::string* out, int* err_out = nullptr);
// The first min(file size, cap) bytes into `buf`; *got the count read. Any
// size of file is accepted (only its front is read).
FileReadStatus read_regular_file_prefix(const char* path, uint8_t* buf, size_t cap, size_t* got,
                                        uint64_t* file_size = nullptr, int* err_out = nullptr);

// Text settings and binding files (INI) are refused above this size.
constexpr uint64_t kTextFileMaxBytes = 1u << 20;

// The same checks for readers that stream text: a FILE* ("rb") over the
// checked descriptor, or null with *status (and *err_out) telling why.
// Streams read through stdio, not through the replaceable reader below.
std::FILE* fopen_regular(const char* path, uint64_t max_size, FileReadStatus* status = nullptr,
                         int* err_out = nullptr);
// Text files written by editors may start with a UTF-8 byte-order mark:
// skips it at the stream's start (else the stream stays at its start).
void skip_utf8_bom(std::FILE* f);
// The same on text in memory.
void strip_utf8_bom(std::string* text);

// Replaces the read(2) call used by every reader above (tests simulate I/O
// errors and short reads this way); null restores read(2).
using FileReadFn = ssize_t (*)(int fd, void* buf, size_t len);
void file_read_set_reader(FileReadFn fn);

// Flushes the folder that holds `path` so that a rename in it survives a
// power cut. 0 on success (or where folders cannot be synced), -1 otherwise.
int fsync_parent_dir(const char* path);

// The temporary name every writer of this program uses beside its target:
// "<target>.tmpXXXXXX" (mkstemp's six characters).
std::string temp_name_template(const std::string& target);
// Removes this program's leftover temporaries in `dir`: regular files named
// "<target>.tmp" + six letters or digits whose <target> matches the
// shell-style `target_pattern` (for example "save.srm" or "*.sav") and that
// were last changed at least `min_age_s` seconds ago (a second running copy
// of the program may be writing a fresh one). Returns the count removed.
int remove_stale_temporaries(const char* dir, const char* target_pattern, int min_age_s = 60);
// The same for files named `prefix` + six letters or digits (the probe a
// folder's writability is tested with, ".halvex-write-probe-XXXXXX").
int remove_stale_probes(const char* dir, const char* prefix, int min_age_s = 60);
