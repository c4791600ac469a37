#include "launcher/lm_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

std::string temp_name(const char* path) {
  return std::string(path) + ".tmp" + std::to_string(static_cast<long>(::getpid()));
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
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

bool lm_read_whole_file(const char* path, uint8_t** data, size_t* size) {
  if (!data || !size) return false;
  *data = nullptr;
  *size = 0;
  if (!path || !*path) return false;
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  if (std::fseek(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    return false;
  }
  long len = std::ftell(f);
  if (len < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return false;
  }
  uint8_t* buf = static_cast<uint8_t*>(std::malloc(len > 0 ? static_cast<size_t>(len) : 1));
  if (!buf) {
    std::fclose(f);
    return false;
  }
  size_t got = len > 0 ? std::fread(buf, 1, static_cast<size_t>(len), f) : 0;
  std::fclose(f);
  if (got != static_cast<size_t>(len)) {
    std::free(buf);
    return false;
  }
  *data = buf;
  *size = got;
  return true;
}

bool lm_write_file_atomic(const char* path, const void* data, size_t size) {
  if (!path || !*path) return false;
  std::string tmp = temp_name(path);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "[launcher] cannot write %s: %s\n", path, std::strerror(errno));
    return false;
  }
  bool ok = write_all(fd, static_cast<const uint8_t*>(data), size) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (!ok || std::rename(tmp.c_str(), path) != 0) {
    std::fprintf(stderr, "[launcher] writing %s failed: %s\n", path, std::strerror(errno));
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

bool lm_copy_file(const char* src, const char* dst) {
  if (!src || !*src || !dst || !*dst) return false;
  FILE* in = std::fopen(src, "rb");
  if (!in) return false;
  std::string tmp = temp_name(dst);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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
  if (!ok || std::rename(tmp.c_str(), dst) != 0) {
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
