#include "launcher/lm_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_read.h"

namespace {

bool write_all(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// A new temporary file beside `path` under a unique name, created
// exclusively (never an existing file or a planted link). -1 on failure.
int open_temp(const char* path, std::string* tmp) {
  *tmp = temp_name_template(path);
  int fd = ::mkostemp(tmp->data(), O_CLOEXEC);
  if (fd >= 0) ::fchmod(fd, 0644);
  return fd;
}

// Moves the finished temporary over `path` and flushes the folder.
bool commit_temp(const std::string& tmp, const char* path) {
  if (std::rename(tmp.c_str(), path) != 0) return false;
  fsync_parent_dir(path);
  return true;
}

}  // namespace

void lm_copy_str(char* dst, size_t n, const char* src) {
  if (!dst || n == 0) return;
  if (!src) src = "";
  size_t len = std::strlen(src);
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
    if (st != FileReadStatus::kMissing)
      std::fprintf(stderr, "[launcher] cannot read %s: %s\n", path, file_read_status_text(st, err).c_str());
    return false;
  }
  size_t len = static_cast<size_t>(f.size);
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
  std::string tmp;
  int fd = open_temp(path, &tmp);
  if (fd < 0) {
    std::fprintf(stderr, "[launcher] cannot write %s: %s\n", path, std::strerror(errno));
    return false;
  }
  bool ok = write_all(fd, static_cast<const uint8_t*>(data), size) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (!ok || !commit_temp(tmp, path)) {
    std::fprintf(stderr, "[launcher] writing %s failed: %s\n", path, std::strerror(errno));
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

bool lm_copy_file(const char* src, const char* dst) {
  if (!src || !*src || !dst || !*dst) return false;
  FILE* in = fopen_regular(src, UINT64_MAX);
  if (!in) return false;
  std::string tmp;
  int fd = open_temp(dst, &tmp);
  if (fd < 0) {
    std::fclose(in);
    std::fprintf(stderr, "[launcher] cannot write %s: %s\n", dst, std::strerror(errno));
    return false;
  }
  uint8_t block[8192];
  bool ok = true;
  for (;;) {
    size_t n = std::fread(block, 1, sizeof block, in);
    if (n > 0 && !write_all(fd, block, n)) {
      ok = false;
      break;
    }
    if (n < sizeof block) {
      if (std::ferror(in)) ok = false;
      break;
    }
  }
  std::fclose(in);
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok || !commit_temp(tmp, dst)) {
    std::fprintf(stderr, "[launcher] copying %s to %s failed\n", src, dst);
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

std::string lm_ini_safe(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return s;
}
