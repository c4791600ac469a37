#include "host/util.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/file_read.h"

volatile int g_unreachable_hit = 0;

namespace {

[[noreturn]] void util_die(const char* msg) {
  fprintf(stderr, "FATAL: %s\n", msg);
  exit(1);
}

int lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

}  // namespace

// ---- Safe file replacement ------------------------------------------------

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

// ---- Text and files -------------------------------------------------------

uint8_t* ReadWholeFile(const char* path, size_t* length_out) {
  // Only regular files: a FIFO or a device would hang or never end.
  RegularFile f;
  if (regular_file_open(path, SIZE_MAX - 1, &f) != FileReadStatus::kOk) return nullptr;
  size_t size = static_cast<size_t>(f.size);
  uint8_t* buf = static_cast<uint8_t*>(malloc(size + 1));
  if (!buf) util_die("malloc failed");
  if (read_exact(f.fd, buf, size) != FileReadStatus::kOk) util_die("fread failed");
  close(f.fd);
  buf[size] = 0;
  if (length_out) *length_out = size;
  return buf;
}

char* ReplaceFilenameWithNewPath(const char* path, const char* name) {
  size_t dir = 0;
  for (size_t i = 0; path && path[i]; i++)
    if (path[i] == '/' || path[i] == '\\') dir = i + 1;
  size_t nl = strlen(name);
  char* out = static_cast<char*>(malloc(dir + nl + 1));
  if (!out) util_die("malloc failed");
  if (dir) memcpy(out, path, dir);
  memcpy(out + dir, name, nl + 1);
  return out;
}

const char* SkipPrefix(const char* text, const char* prefix) {
  size_t n = strlen(prefix);
  return strncmp(text, prefix, n) == 0 ? text + n : nullptr;
}

bool StringEqualsNoCase(const char* a, const char* b) {
  for (;; a++, b++) {
    if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b))) return false;
    if (!*a) return true;
  }
}

const char* StringStartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; text++, prefix++)
    if (lower(static_cast<unsigned char>(*text)) != lower(static_cast<unsigned char>(*prefix))) return nullptr;
  return text;
}

void StrSet(char** slot, const char* text) {
  char* copy = nullptr;
  if (text) {
    copy = strdup(text);
    if (!copy) util_die("malloc failed");
  }
  free(*slot);
  *slot = copy;
}

char* SplitKeyValue(char* line) {
  char* eq = strchr(line, '=');
  if (!eq) return nullptr;
  char* kend = eq;
  while (kend > line && (kend[-1] == ' ' || kend[-1] == '\t')) kend--;
  *kend = 0;
  char* v = eq + 1;
  while (*v == ' ' || *v == '\t') v++;
  return v;
}

char* NextDelim(char** cursor, int delim) {
  char* s = *cursor;
  if (!s) return nullptr;
  while (*s == ' ' || *s == '\t') s++;
  char* d = strchr(s, delim);
  if (d) {
    *d = 0;
    *cursor = d + 1;
  } else {
    *cursor = nullptr;
  }
  return s;
}

char* NextLineStripComments(char** cursor) {
  char* s = *cursor;
  if (!s) return nullptr;
  char* nl = strchr(s, '\n');
  if (nl) {
    *nl = 0;
    *cursor = nl + 1;
  } else {
    *cursor = nullptr;
  }
  if (char* h = strchr(s, '#')) *h = 0;
  size_t n = strlen(s);
  while (n && (s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == ' ')) s[--n] = 0;
  while (*s == ' ' || *s == '\t') s++;
  return s;
}

char* NextPossiblyQuotedString(char** cursor) {
  char* s = *cursor;
  if (!s) return nullptr;
  while (*s == ' ' || *s == '\t') s++;
  char* tok;
  char* end;
  if (*s == '"') {
    tok = s + 1;
    end = strchr(tok, '"');
  } else {
    tok = s;
    end = tok + strcspn(tok, " \t");
    if (!*end) end = nullptr;
  }
  if (end) {
    *end = 0;
    end++;
    while (*end == ' ' || *end == '\t') end++;
    *cursor = end;
  } else {
    *cursor = tok + strlen(tok);
  }
  return tok;
}

int ParseBool(const char* text, bool* value) {
  static const struct { const char* word; bool v; } kWords[] = {
      {"0", false}, {"1", true}, {"false", false}, {"no", false},
      {"off", false}, {"on", true}, {"true", true}, {"yes", true}};
  if (!text) return 0;
  for (const auto& w : kWords) {
    if (StringEqualsNoCase(text, w.word)) {
      if (value) {
        *value = w.v;
        return 1;
      }
      return w.v ? 1 : 0;
    }
  }
  return 0;
}

// ---- Byte arrays ----------------------------------------------------------

void ByteArray_Resize(ByteArray* arr, size_t new_size) {
  if (new_size > arr->capacity) {
    uint64_t cap = arr->capacity + arr->capacity / 2 + 8;
    if (cap < new_size) cap = new_size;
    uint8_t* d = static_cast<uint8_t*>(realloc(arr->data, cap));
    if (!d) util_die("memory allocation failed");
    arr->data = d;
    arr->capacity = cap;
  }
  arr->size = new_size;
}

void ByteArray_AppendData(ByteArray* arr, const uint8_t* data, size_t len) {
  size_t old = arr->size;
  ByteArray_Resize(arr, old + len);
  if (len) memcpy(arr->data + old, data, len);
}

void ByteArray_Destroy(ByteArray* arr) {
  free(arr->data);
  arr->data = nullptr;
  arr->size = arr->capacity = 0;
}

// ---- Packed tables --------------------------------------------------------

namespace {
uint32_t rd24(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }
uint32_t rd16(const uint8_t* p) { return p[0] | (p[1] << 8); }
}  // namespace

const uint8_t* FindAddrInMemblk(MemBlk data, uint32_t addr) {
  if (data.size <= 1) return nullptr;
  size_t n = rd16(data.ptr);
  if (data.size < 2 + 6 * n) return nullptr;
  const uint8_t* keys = data.ptr + 2;
  const uint8_t* offs = keys + 3 * n;
  size_t lo = 0, hi = n;  // first key >= addr
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (rd24(keys + 3 * mid) < addr) lo = mid + 1;
    else hi = mid;
  }
  size_t i = lo;
  if (i == n || rd24(keys + 3 * i) != addr) {
    if (i == 0) return nullptr;
    i--;
  }
  uint64_t pos = static_cast<uint64_t>(rd24(offs + 3 * i)) + (addr - rd24(keys + 3 * i));
  return pos < data.size ? data.ptr + pos : nullptr;
}

// Indexed list: an offset table, the element data, then a u16 trailer at the
// end (bit 15 16-bit offsets, bit 14 remap table, bits 0-11 the count C or the
// highest remappable index R). With remap, the u16 before the trailer is C and
// a remap table of R+1 entries (bytes when C < 256, else u16) lies before it.
MemBlk FindIndexInMemblk(MemBlk data, size_t index) {
  MemBlk empty{nullptr, 0};
  if (data.size <= 1) return empty;
  size_t end = data.size - 2;
  uint32_t trailer = rd16(data.ptr + end);
  bool wide16 = trailer & 0x8000;
  size_t count = trailer & 0xFFF;
  if (trailer & 0x4000) {
    size_t r = count;
    if (end < 2) return empty;
    end -= 2;
    count = rd16(data.ptr + end);
    size_t esz = count < 256 ? 1 : 2;
    if (index > r || (r + 1) * esz > end) return empty;
    end -= (r + 1) * esz;
    const uint8_t* tab = data.ptr + end;
    index = esz == 1 ? tab[index] : rd16(tab + 2 * index);
  }
  size_t osz = wide16 ? 2 : 4;
  if (index > count || count * osz > end) return empty;
  size_t table_end = count * osz;
  size_t avail = end - table_end;
  auto entry = [&](size_t k) -> uint64_t {
    const uint8_t* p = data.ptr + k * osz;
    return wide16 ? rd16(p) : (rd16(p) | (static_cast<uint64_t>(rd16(p + 2)) << 16));
  };
  uint64_t from = index == 0 ? 0 : entry(index - 1);
  uint64_t to = index == count ? avail : entry(index);
  if (from > to || to > avail) return empty;
  return MemBlk{data.ptr + table_end + from, static_cast<size_t>(to - from)};
}

// ---- Unexpected paths -----------------------------------------------------

// Unexpected paths are flagged in a host variable, never in work RAM: the
// last byte of bank $7F belongs to the game.
int Unreachable() {
  printf("Unreachable!\n");
  fflush(stdout);
  g_unreachable_hit = 1;
  return 0;
}
