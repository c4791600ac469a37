/*
 * Opens and reads regular files under a size limit, and holds the folder sync and temporary-file
 * cleanup that writers need. The path-based readers start with regular_file_open, which checks the
 * descriptor it has just opened, and then close that descriptor themselves or hand it to a FILE*.
 * Reads into memory go through do_read, so one replaceable function affects them all. The cleanup
 * functions share remove_stale and differ only in how they match names.
 */
#include "base/file_read.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileReadFn s_read = nullptr;

ssize_t do_read(int fd, void* buf, size_t len) { return s_read ? s_read(fd, buf, len) : ::read(fd, buf, len); }

// Six letters or digits and the end of the name (mkstemp's characters).
bool six_random(const char* s) {
  // Stops at the first unsuitable character, the terminator included, so a shorter string is not
  // read past its end.
  for (int i = 0; i < 6; i++) {
    char c = s[i];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return s[6] == 0;
}

bool temp_suffix(const char* s) { return std::strncmp(s, ".tmp", 4) == 0 && six_random(s + 4); }

}  // namespace

void file_read_set_reader(FileReadFn fn) { s_read = fn; }

std::string file_read_status_text(FileReadStatus s, int err) {
  switch (s) {
    case FileReadStatus::kOk: return "ok";
    case FileReadStatus::kMissing: return "no such file";
    case FileReadStatus::kNotRegular: return "not a regular file";
    case FileReadStatus::kTooLarge: return "file too large";
    // An `err` of 0 would produce a "success" text, so EIO stands in for it.
    case FileReadStatus::kOpenFailed: return std::string("cannot open: ") + std::strerror(err ? err : EIO);
    case FileReadStatus::kReadFailed: return std::string("read error: ") + std::strerror(err ? err : EIO);
    case FileReadStatus::kShort: return "the file ended early";
  }
  return "unknown";
}

FileReadStatus regular_file_open(const char* path, uint64_t max_size, RegularFile* out, int* err_out) {
  int dummy;
  int& err = err_out ? *err_out : dummy;
  err = 0;
  *out = RegularFile{};
  if (!path || !*path) {
    err = ENOENT;
    return FileReadStatus::kMissing;
  }
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    err = errno;
    return err == ENOENT ? FileReadStatus::kMissing : FileReadStatus::kOpenFailed;
  }
  struct stat st;
  // Asking the descriptor rather than the path means the file checked is the one later read, even
  // if the path is renamed in between.
  if (fstat(fd, &st) != 0) {
    err = errno;
    ::close(fd);
    return FileReadStatus::kOpenFailed;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    err = EINVAL;
    return FileReadStatus::kNotRegular;
  }
  if (static_cast<uint64_t>(st.st_size) > max_size) {
    ::close(fd);
    err = EFBIG;
    return FileReadStatus::kTooLarge;
  }
  int fl = fcntl(fd, F_GETFL);
  // O_NONBLOCK was only needed for the open itself; later reads should block as usual.
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  out->fd = fd;
  out->size = static_cast<uint64_t>(st.st_size);
  return FileReadStatus::kOk;
}

FileReadStatus read_exact(int fd, void* buf, size_t len, int* err_out) {
  uint8_t* p = static_cast<uint8_t*>(buf);
  size_t done = 0;
  while (done < len) {
    ssize_t n = do_read(fd, p + done, len - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (err_out) *err_out = errno;
      return FileReadStatus::kReadFailed;
    }
    if (n == 0) return FileReadStatus::kShort;
    // A read may return fewer bytes than asked, so the loop goes on from where it stopped.
    done += static_cast<size_t>(n);
  }
  return FileReadStatus::kOk;
}

namespace {

template <typename Buffer>
FileReadStatus read_whole(const char* path, uint64_t max_size, Buffer* out, int* err_out) {
  out->clear();
  RegularFile f;
  FileReadStatus s = regular_file_open(path, max_size, &f, err_out);
  if (s != FileReadStatus::kOk) return s;
  // Tested before the cast to size_t below, which could cut off a large size on a 32-bit host.
  if (f.size > SIZE_MAX / 2) {
    ::close(f.fd);
    return FileReadStatus::kTooLarge;
  }
  try {
    out->resize(static_cast<size_t>(f.size));
  } catch (const std::bad_alloc&) {
    ::close(f.fd);
    // ENOMEM tells this case from a file over the caller's limit, which reports EFBIG under the
    // same status.
    if (err_out) *err_out = ENOMEM;
    return FileReadStatus::kTooLarge;
  }
  // Reads the size seen at opening: bytes appended since are ignored, and a file that has shrunk
  // gives kShort.
  s = read_exact(f.fd, out->data(), out->size(), err_out);
  ::close(f.fd);
  // A failed read leaves the output empty rather than partly filled.
  if (s != FileReadStatus::kOk) out->clear();
  return s;
}

}  // namespace

FileReadStatus read_regular_file(const char* path, uint64_t max_size, std::vector<uint8_t>* out, int* err_out) {
  return read_whole(path, max_size, out, err_out);
}

FileReadStatus read_regular_file(const char* path, uint64_t max_size, std::string* out, int* err_out) {
  return read_whole(path, max_size, out, err_out);
}

FileReadStatus read_regular_file_prefix(const char* path, uint8_t* buf, size_t cap, size_t* got,
                                        uint64_t* file_size, int* err_out) {
  if (got) *got = 0;
  RegularFile f;
  FileReadStatus s = regular_file_open(path, UINT64_MAX, &f, err_out);
  // Set before the status check; a failed open leaves the size at 0.
  if (file_size) *file_size = f.size;
  if (s != FileReadStatus::kOk) return s;
  // A 10-byte file with a `cap` of 64 wants 10 bytes and gives kOk; a 100-byte file wants 64.
  size_t want = f.size < cap ? static_cast<size_t>(f.size) : cap;
  size_t done = 0;
  s = FileReadStatus::kOk;
  // Keeps its own count instead of calling read_exact, because *got must report the bytes that
  // arrived before a failure.
  while (done < want) {
    ssize_t n = do_read(f.fd, buf + done, want - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (err_out) *err_out = errno;
      s = FileReadStatus::kReadFailed;
      break;
    }
    if (n == 0) {
      s = FileReadStatus::kShort;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ::close(f.fd);
  if (got) *got = done;
  return s;
}

std::FILE* fopen_regular(const char* path, uint64_t max_size, FileReadStatus* status, int* err_out) {
  RegularFile f;
  FileReadStatus st = regular_file_open(path, max_size, &f, err_out);
  std::FILE* fp = nullptr;
  if (st == FileReadStatus::kOk) {
    // On success the stream owns the descriptor and fclose closes it; on failure it must be closed
    // here.
    fp = fdopen(f.fd, "rb");
    if (!fp) {
      if (err_out) *err_out = errno;
      ::close(f.fd);
      st = FileReadStatus::kOpenFailed;
    }
  }
  if (status) *status = st;
  return fp;
}

void skip_utf8_bom(std::FILE* f) {
  if (!f) return;
  unsigned char b[3];
  if (std::fread(b, 1, 3, f) == 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return;
  // A file under three bytes has set the end-of-file flag, which is cleared before returning to
  // offset 0. The seek is absolute, so call this before reading anything else.
  std::clearerr(f);
  std::fseek(f, 0, SEEK_SET);
}

void strip_utf8_bom(std::string* text) {
  if (text && text->compare(0, 3, "\xEF\xBB\xBF") == 0) text->erase(0, 3);
}

int fsync_parent_dir(const char* path) {
  if (!path || !*path) return -1;
  const char* slash = std::strrchr(path, '/');
  // "d/a.sav" gives "d", "a.sav" gives ".", and "/a.sav" keeps its one slash to name the root.
  std::string dir = !slash ? std::string(".") : std::string(path, slash == path ? 1 : size_t(slash - path));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int r = ::fsync(fd);
  if (r != 0 && (errno == EINVAL || errno == EROFS || errno == EBADF)) r = 0;
  ::close(fd);
  return r == 0 ? 0 : -1;
}

// The suffix is ten characters long. create_temp cuts off the last six and
// remove_stale_temporaries looks for all ten, so the three must change together.
std::string temp_name_template(const std::string& target) { return target + ".tmpXXXXXX"; }

namespace {

// Removes the regular files of `dir` last changed at least `min_age_s`
// seconds ago whose names `match` accepts.
template <typename Match>
int remove_stale(const char* dir, int min_age_s, Match match) {
  if (!dir || !*dir) return 0;
  DIR* d = opendir(dir);
  if (!d) return 0;
  int removed = 0;
  time_t now = time(nullptr);
  // This descriptor belongs to `d`, and closedir closes it.
  int dfd = dirfd(d);
  while (struct dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (!match(name)) continue;
    struct stat st;
    // Links are not followed, so a link with a matching name is not a regular file and stays.
    if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    // A modification time in the future gives a negative age, which keeps the file for any
    // non-negative limit.
    if (now - st.st_mtime < min_age_s) continue;
    if (unlinkat(dfd, name, 0) == 0) removed++;
  }
  closedir(d);
  return removed;
}

}  // namespace

int remove_stale_temporaries(const char* dir, const char* target_pattern, int min_age_s) {
  if (!target_pattern) return 0;
  return remove_stale(dir, min_age_s, [&](const char* name) {
    size_t n = std::strlen(name);
    // The name must be longer than the ten-character suffix, so the target is not empty:
    // "a.sav.tmpAb12Cd" leaves "a.sav".
    if (n <= 10 || !temp_suffix(name + n - 10)) return false;
    std::string target(name, n - 10);
    // FNM_PERIOD makes a leading dot match only a literal one, so "*.sav" passes over ".a.sav".
    return fnmatch(target_pattern, target.c_str(), FNM_PERIOD) == 0;
  });
}

int remove_stale_probes(const char* dir, const char* prefix, int min_age_s) {
  if (!prefix || !*prefix) return 0;
  size_t p = std::strlen(prefix);
  return remove_stale(dir, min_age_s, [&](const char* name) {
    // The prefix has matched in full by now, so `name + p` still lies within the name.
    return std::strncmp(name, prefix, p) == 0 && six_random(name + p);
  });
}
