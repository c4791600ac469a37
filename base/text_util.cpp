/*
 * Loads a file into a zero-terminated buffer and cuts text up in place: the splitters write zeros
 * over delimiters and return pointers into the caller's text, which must be writable and outlive
 * the pieces. NextDelim and NextLineStripComments null the cursor after the last piece, so the
 * next call returns null. Failed allocations end the process through text_die.
 */
#include "base/text_util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "base/file_read.h"

namespace {

[[noreturn]] void text_die(const char* msg) {
  fprintf(stderr, "FATAL: %s\n", msg);
  exit(1);
}

int lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

}  // namespace

uint8_t* ReadWholeFile(const char* path, size_t* length_out) {
  // Only regular files: a FIFO or a device would hang or never end.
  RegularFile f;
  // The limit of SIZE_MAX - 1 keeps size + 1 below from wrapping to 0.
  if (regular_file_open(path, SIZE_MAX - 1, &f) != FileReadStatus::kOk) return nullptr;
  size_t size = static_cast<size_t>(f.size);
  uint8_t* buf = static_cast<uint8_t*>(malloc(size + 1));
  if (!buf) text_die("malloc failed");
  if (read_exact(f.fd, buf, size) != FileReadStatus::kOk) text_die("fread failed");
  close(f.fd);
  buf[size] = 0;
  if (length_out) *length_out = size;
  return buf;
}

char* ReplaceFilenameWithNewPath(const char* path, const char* name) {
  size_t dir = 0;
  // Ends one past the last separator: "a/b.ini" gives 2, so "a/" is kept. A null path gives 0.
  for (size_t i = 0; path && path[i]; i++)
    if (path[i] == '/' || path[i] == '\\') dir = i + 1;
  size_t nl = strlen(name);
  char* out = static_cast<char*>(malloc(dir + nl + 1));
  if (!out) text_die("malloc failed");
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
    // A string that ends first differs here, so neither is read past its terminator.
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
    if (!copy) text_die("malloc failed");
  }
  // Freed after the copy is made, so text may point into the old string.
  free(*slot);
  *slot = copy;
}

char* SplitKeyValue(char* line) {
  // Splits at the first '=': "k = a=b" gives key "k" and value "a=b".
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
  // Cut before trimming, so the blanks ahead of a '#' go too. A line with nothing else comes back
  // as "", not null.
  if (char* h = strchr(s, '#')) *h = 0;
  size_t n = strlen(s);
  while (n && (s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == ' ')) s[--n] = 0;
  while (*s == ' ' || *s == '\t') s++;
  return s;
}

// At the end of the text this returns an empty token, not null, and leaves the cursor on the
// terminator.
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
    // Without a delimiter the cursor must stop on the terminator, not step past it.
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
      // Without a slot, 0 means either a false word or an unknown one.
      return w.v ? 1 : 0;
    }
  }
  return 0;
}
