/*
 * Replaces a file by filling a temporary beside it and renaming that over the target.
 * atomic_write_open resolves links and creates the temporary, atomic_write_data may then run
 * repeatedly, and atomic_write_commit syncs, closes and renames. AtomicWrite carries the state
 * between them: `fd` is open only while data can be added, and a non-empty `tmp` names a file that
 * abort must still unlink.
 */
#include "base/atomic_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_read.h"

bool halvex_write_target(const char* path, std::string* target, std::string* why) {
  if (!path || !*path) {
    if (why) *why = "no file name";
    return false;
  }
  struct stat lst;
  // A path lstat cannot examine, such as a file that does not exist yet, is taken as it stands.
  if (lstat(path, &lst) != 0 || !S_ISLNK(lst.st_mode)) {
    if (target) *target = path;
    return true;
  }
  if (char* real = realpath(path, nullptr)) {
    if (target) *target = real;
    free(real);
    return true;
  }
  // Saved here because readlink may change errno, while the message and the caller both need
  // realpath's value.
  int e = errno;
  char buf[4096];
  ssize_t n = readlink(path, buf, sizeof buf - 1);
  buf[n > 0 ? n : 0] = 0;
  if (why) {
    if (e == ELOOP)
      *why = std::string("it is a link that leads back to itself");
    else if (e == ENOENT)
      *why = std::string("it is a link to ") + (n > 0 ? buf : "?") + ", which does not exist";
    else
      *why = std::string("the file its link names cannot be found (") + strerror(e) + ")";
  }
  errno = e;
  return false;
}

namespace {

// "<target>.tmp" and six letters or digits, created exclusively (never an
// existing file or a planted link) with `mode` less the umask.
int create_temp(const std::string& target, unsigned mode, std::string* tmp) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned s_counter = 0;
  std::string base = temp_name_template(target);
  // Drops the six X placeholders: "a.sav.tmpXXXXXX" becomes "a.sav.tmp", ready for the characters
  // added below.
  base.resize(base.size() - 6);
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint8_t r[6] = {0};
    if (getentropy(r, sizeof r) != 0) {
      // Without getentropy the name comes from the process id and a counter, so each retry starts
      // from a new seed.
      unsigned x = static_cast<unsigned>(getpid()) * 2654435761u + ++s_counter * 40503u;
      for (uint8_t& b : r) b = static_cast<uint8_t>(x >>= 5);
    }
    *tmp = base;
    for (uint8_t b : r) *tmp += kChars[b % 62];
    int fd = open(tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode & 0777);
    // Only a name already taken is worth another try; other errors go straight back with errno
    // set.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Copies errno before the abort, whose close and unlink may change it, and restores it afterwards.
bool failed(AtomicWrite* w, const char* what) {
  w->what = what;
  w->err = errno;
  atomic_write_abort(w);
  errno = w->err;
  return false;
}

}  // namespace

AtomicWrite::~AtomicWrite() { atomic_write_abort(this); }

void atomic_write_abort(AtomicWrite* w) {
  if (w->fd >= 0) close(w->fd);
  w->fd = -1;
  if (!w->tmp.empty()) unlink(w->tmp.c_str());
  w->tmp.clear();
}

bool atomic_write_open(AtomicWrite* w, const char* path, unsigned new_mode) {
  atomic_write_abort(w);
  w->what.clear();
  w->err = 0;
  std::string why;
  if (!halvex_write_target(path, &w->target, &why)) {
    w->err = errno;
    w->what = why;
    return false;
  }
  w->fd = create_temp(w->target, new_mode, &w->tmp);
  if (w->fd < 0) {
    // create_temp leaves the last name it tried here. After a collision that file belongs to
    // someone else, so failed() must not unlink it.
    w->tmp.clear();
    return failed(w, "cannot create a temporary file");
  }
  // The replacement keeps the permissions of the file it replaces.
  struct stat st;
  if (stat(w->target.c_str(), &st) == 0 && fchmod(w->fd, st.st_mode & 07777) != 0)
    return failed(w, "cannot keep the file's permissions");
  return true;
}

bool atomic_write_data(AtomicWrite* w, const void* data, size_t len) {
  if (w->fd < 0) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (len) {
    ssize_t n = write(w->fd, p, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(w, "write failed");
    }
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

bool atomic_write_commit(AtomicWrite* w) {
  if (w->fd < 0) return false;
  if (fsync(w->fd) != 0 && errno != EINVAL && errno != EROFS) return failed(w, "flush failed");
  int fd = w->fd;
  // Given up before close, so that failed() cannot close the same number twice.
  w->fd = -1;
  if (close(fd) != 0) return failed(w, "close failed");
  if (rename(w->tmp.c_str(), w->target.c_str()) != 0) return failed(w, "rename failed");
  // The name is gone after the rename; clearing it leaves the destructor nothing to unlink.
  w->tmp.clear();
  // The result is ignored because the new file is already in place.
  fsync_parent_dir(w->target.c_str());
  return true;
}

bool halvex_write_file_atomic(const char* path, const void* data, size_t len, const char* tag) {
  AtomicWrite w;
  bool ok = false;
  if (!path || !*path || (len && !data)) {
    w.what = "bad arguments";
    w.err = EINVAL;
  } else {
    ok = atomic_write_open(&w, path, 0666) && atomic_write_data(&w, data, len) && atomic_write_commit(&w);
  }
  if (!ok && tag)
    fprintf(stderr, "%s could not write '%s': %s (%s); the old file is kept\n", tag, path ? path : "",
            w.what.c_str(), strerror(w.err));
  return ok;
}
