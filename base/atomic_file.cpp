#include "base/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_read.h"

bool halvex_write_file_atomic(const char* path, const void* data, size_t len, const char* tag) {
  auto fail = [&](const char* what, const std::string& tmp) {
    int e = errno;
    if (!tmp.empty()) unlink(tmp.c_str());
    if (tag) fprintf(stderr, "%s could not write '%s': %s (%s); the old file is kept\n", tag, path ? path : "", what, strerror(e));
    return false;
  };
  if (!path || !*path || (len && !data)) {
    errno = EINVAL;
    return fail("bad arguments", "");
  }
  // A symbolic link is followed, so the file it names is the one replaced.
  std::string target = path;
  struct stat lst;
  if (lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = realpath(path, nullptr)) {
      target = real;
      free(real);
    }
  }
  path = target.c_str();
  std::string tmp = target + ".tmpXXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return fail("cannot create a temporary file", "");
  // Keep the permissions of the file being replaced.
  struct stat st;
  if (stat(path, &st) == 0) fchmod(fd, st.st_mode & 07777);
  else fchmod(fd, 0644);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t left = len;
  while (left) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      close(fd);
      errno = e;
      return fail("write failed", tmp);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    int e = errno;
    close(fd);
    errno = e;
    return fail("flush failed", tmp);
  }
  if (close(fd) != 0) return fail("close failed", tmp);
  if (rename(tmp.c_str(), path) != 0) return fail("rename failed", tmp);
  fsync_parent_dir(path);
  return true;
}
