// The write-to-temp-then-rename file writer that every file rewrite of this
// program uses (settings, bindings, battery saves, save states and their
// thumbnails, the launcher's files), so the previous copy survives a failed
// write.
//
// What it replaces: for a symbolic link (or a chain of them) the file the
// link finally names, so the new file is renamed in beside that target and
// the link stays a link; a link whose target does not exist is named and
// not written. The new file keeps the permission bits of the file it
// replaces; a file that did not exist takes the process's umask (as any
// newly created file does).
#pragma once
#include <cstddef>
#include <string>

// The file a write of `path` replaces: `path` itself, or for a symbolic
// link its final target. False for a dangling link or a link loop, with
// *why (when given) saying so ("it is a link to X, which does not exist").
bool halvex_write_target(const char* path, std::string* target, std::string* why = nullptr);

// One replacement under way: a new temporary file beside the target,
// filled by atomic_write_data and put in place by atomic_write_commit.
// Dropping it (or atomic_write_abort) removes the temporary file and leaves
// the old file as it was.
struct AtomicWrite {
  std::string target;  // the file being replaced
  std::string tmp;     // the temporary file, while it exists
  int fd = -1;
  std::string what;  // on failure: the step that failed, and errno in `err`
  int err = 0;
  AtomicWrite() = default;
  AtomicWrite(const AtomicWrite&) = delete;
  AtomicWrite& operator=(const AtomicWrite&) = delete;
  ~AtomicWrite();
};

// Opens the temporary file for a replacement of `path` (see the rules
// above). `new_mode` is the mode a file that does not exist yet is created
// with, before the umask (a copy passes its source's bits). False (with
// `what` and `err` set) when the target cannot be resolved or no temporary
// file can be made beside it.
bool atomic_write_open(AtomicWrite* w, const char* path, unsigned new_mode = 0666);
// Appends bytes; false on a write error (the replacement is then void).
bool atomic_write_data(AtomicWrite* w, const void* data, size_t len);
// Flushes and closes the temporary file and renames it over the target,
// then flushes the folder. False when any step fails (the old file is kept).
bool atomic_write_commit(AtomicWrite* w);
void atomic_write_abort(AtomicWrite* w);

// The whole replacement in one call: `len` bytes to `path`. On any failure
// the temporary file is removed, the old file is left untouched, a line
// "<tag> could not write ..." naming the cause goes to standard error (when
// `tag` is non-null) and false is returned.
bool halvex_write_file_atomic(const char* path, const void* data, size_t len, const char* tag);
