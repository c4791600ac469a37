/*
 * Gives the launcher bounded whole-file reads, replacement writes, block copies, presence checks
 * and two text helpers. Reads go through the shared regular-file opener, which reports a status
 * that is logged here. Writes and copies go through the atomic writer, so the target changes only
 * at the final commit. Functions share no state, and failure comes back as false.
 */
#include "launcher/lm_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/atomic_file.h"
#include "base/file_read.h"

void lm_copy_str(char* dst, size_t n, const char* src) {
  // A zero size must leave here, because n - 1 below would wrap to a huge value.
  if (!dst || n == 0) return;
  if (!src) src = "";
  size_t len = std::strlen(src);
  // With n = 4, "abcdef" is cut to 3 bytes and the terminator goes in dst[3].
  if (len > n - 1) len = n - 1;
  std::memcpy(dst, src, len);
  dst[len] = 0;
}

bool lm_file_exists(const char* path) {
  if (!path || !*path) return false;
  // Without blocking: a FIFO must not stall the caller.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool lm_file_missing(const char* path) {
  if (!path || !*path) return true;
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as present. errno is looked at
  // only after a failure.
  return lstat(path, &st) != 0 && errno == ENOENT;
}

bool lm_read_whole_file(const char* path, uint8_t** data, size_t* size, uint64_t max_size) {
  if (!data || !size) return false;
  *data = nullptr;
  *size = 0;
  if (!path || !*path) return false;
  RegularFile f;
  int err = 0;
  FileReadStatus st = regular_file_open(path, max_size, &f, &err);
  if (st != FileReadStatus::kOk) {
    // A missing file is an ordinary outcome and stays silent; other open failures are logged.
    if (st != FileReadStatus::kMissing)
      std::fprintf(stderr, "[launcher] cannot read %s: %s\n", path, file_read_status_text(st, err).c_str());
    return false;
  }
  size_t len = static_cast<size_t>(f.size);
  // malloc(0) may return null, which would make an empty file look like a failed allocation.
  uint8_t* buf = static_cast<uint8_t*>(std::malloc(len > 0 ? len : 1));
  bool ok = buf && read_exact(f.fd, buf, len, &err) == FileReadStatus::kOk;
  ::close(f.fd);
  if (!ok) {
    std::free(buf);
    return false;
  }
  *data = buf;
  *size = len;
  return true;
}

bool lm_write_file_atomic(const char* path, const void* data, size_t size) {
  if (!path || !*path) return false;
  return halvex_write_file_atomic(path, data, size, "[launcher]");
}

bool lm_copy_file(const char* src, const char* dst) {
  if (!src || !*src || !dst || !*dst) return false;
  FileReadStatus status = FileReadStatus::kOk;
  int read_err = 0;
  FILE* in = fopen_regular(src, UINT64_MAX, &status, &read_err);
  if (!in) {
    std::fprintf(stderr, "[launcher] copying %s to %s failed: cannot read %s (%s)\n", src, dst, src,
                 file_read_status_text(status, read_err).c_str());
    return false;
  }
  // A new copy is no more open than its source (a private save stays
  // private); a file it replaces keeps its own permissions.
  struct stat st;
  // Execute bits are dropped: a 0755 source gives 0644, and 0600 stays 0600.
  unsigned mode = fstat(fileno(in), &st) == 0 ? (st.st_mode & 0666) : 0666;
  AtomicWrite w;
  bool ok = atomic_write_open(&w, dst, mode);
  uint8_t block[8192];
  while (ok) {
    size_t n = std::fread(block, 1, sizeof block, in);
    if (n > 0 && !atomic_write_data(&w, block, n)) ok = false;
    // A short block means end of file or an error. A 20000-byte file arrives as 8192, 8192 and
    // 3616; without the ferror check a failed read would be committed as a complete copy.
    if (n < sizeof block) {
      if (std::ferror(in)) {
        w.what = "read failed";
        w.err = errno;
        ok = false;
      }
      break;
    }
  }
  std::fclose(in);
  // The commit is skipped once any earlier step has failed.
  if (!ok || !atomic_write_commit(&w)) {
    // The step that failed and the system's reason.
    std::string why = w.what.empty() ? std::string() : ": " + w.what;
    if (w.err) why += std::string(" (") + std::strerror(w.err) + ")";
    std::fprintf(stderr, "[launcher] copying %s to %s failed%s\n", src, dst, why.c_str());
    return false;
  }
  return true;
}

std::string lm_ini_safe(const char* text) {
  std::string s = text ? text : "";
  // The unsigned cast keeps UTF-8 bytes from 0x80 up, which a signed char would make negative and
  // turn into blanks. Length is unchanged: CR LF becomes two blanks.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return s;
}
