/*
 * Moves the cartridge's battery RAM between g_sram and files on disk, by two separate routes.
 * load_sram and save_sram work on g_active_sram_path, which sram_choose_active_path points at the
 * save it finds, so that choice belongs before the load. RtlReadSram and RtlWriteSram build their
 * path from the save root instead and also keep a ".bak" of the previous save. Writes on both
 * routes end in replace_file, which completes a temporary file before it takes the save's name.
 */
#include "runtime/sram.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/common_rtl.h"
#include "runtime/cpu_bus.h"

char g_active_sram_path[1024] = "saves/save.srm";

namespace {

// At most 95 characters plus the terminator, so "<root>/save.srm" needs no more than 105 bytes and
// fits the 128-byte path buffers below.
char s_save_root[96] = "saves";

bool readable(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

// Returns -1 for a missing path and for anything but a regular file, so -1 also compares as
// shorter than any wanted size.
long file_size(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long>(st.st_size);
}

// Writes the buffer to "<path>.tmpXXXXXX" and renames it over `path`. When
// `backup` is non-null, an existing `path` is first renamed to it, so the
// previous contents survive as the backup. Messages carry `tag`.
bool replace_file(const char* path, const uint8_t* buf, size_t size, const char* tag, const char* backup) {
  // The temporary file sits beside the target because rename cannot cross file systems.
  std::string tmp = std::string(path) + ".tmpXXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) {
    fprintf(stderr, "%s Error: Failed to open %s for writing!\n", tag, path);
    return false;
  }
  // mkstemp creates the file readable by its owner only; this gives it ordinary save file
  // permissions.
  fchmod(fd, 0644);
  size_t done = 0;
  // write may accept only part of the buffer, so the loop continues from done. An interrupted call
  // is repeated; any other error, or no progress, leaves done below size and counts as a short
  // write.
  while (done < size) {
    ssize_t n = write(fd, buf + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == size;
  if (!ok) fprintf(stderr, "%s Warning: Short write to %s (%zu/%zu bytes); the old file is kept\n", tag, path, done, size);
  // The data must reach the disk before the rename makes it the save. EINVAL and EROFS mean that
  // the descriptor does not support syncing, which is no write failure.
  if (ok && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) ok = false;
  if (close(fd) != 0) ok = false;
  if (!ok) {
    if (done == size) fprintf(stderr, "%s Error: Could not finish writing %s; the old file is kept\n", tag, path);
    unlink(tmp.c_str());
    return false;
  }
  // Runs only once the new file is complete. A failed backup gives a warning and the save still
  // goes ahead.
  if (backup && file_size(path) >= 0 && rename(path, backup) != 0)
    fprintf(stderr, "%s Warning: Could not keep a backup of %s in %s\n", tag, path, backup);
  if (rename(tmp.c_str(), path) != 0) {
    fprintf(stderr, "%s Error: Could not replace %s (%s)\n", tag, path, strerror(errno));
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

// Copies `from` to `to` completely or not at all.
bool copy_file_checked(const char* from, const char* to, const char* tag) {
  FILE* in = fopen(from, "rb");
  if (!in) return false;
  // The source is read to its end before the target is touched, so a read error leaves the target
  // as it was.
  std::string data;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, in)) > 0) data.append(chunk, n);
  bool bad = ferror(in) != 0;
  fclose(in);
  if (bad) {
    fprintf(stderr, "%s Error: Could not read %s\n", tag, from);
    return false;
  }
  return replace_file(to, reinterpret_cast<const uint8_t*>(data.data()), data.size(), tag, nullptr);
}

}  // namespace

// Creates only the last folder of the path: for "a/b/c.srm" it makes "a/b", and "a" must already
// exist. The result is mkdir's, so an existing folder also gives -1; the callers here ignore it.
int ensure_dir_for_file(const char* path) {
  if (!path) return 0;
  std::string p(path);
  if (p.size() > 1023) p.resize(1023);
  size_t cut = p.rfind('/');
  if (cut == std::string::npos) cut = p.rfind('\\');
  if (cut == std::string::npos) return 0;
  p.resize(cut);
  if (p.empty()) return 0;
  return mkdir(p.c_str(), 0755);
}

const char* sram_choose_active_path() {
  if (readable("saves/save.srm")) {
    strcpy(g_active_sram_path, "saves/save.srm");
  } else if (readable("save.srm")) {
    strcpy(g_active_sram_path, "save.srm");
  } else if (readable("../saves/save.srm")) {
    ensure_dir_for_file("saves/save.srm");
    if (copy_file_checked("../saves/save.srm", "saves/save.srm", "[SRAM]")) {
      printf("[SRAM] Migrated existing save from ../saves/save.srm to saves/save.srm\n");
      strcpy(g_active_sram_path, "saves/save.srm");
    } else {
      // Keep playing on the old file rather than starting an empty one.
      fprintf(stderr, "[SRAM] Error: Could not copy ../saves/save.srm; using it in place\n");
      strcpy(g_active_sram_path, "../saves/save.srm");
    }
  } else {
    ensure_dir_for_file("saves/save.srm");
    strcpy(g_active_sram_path, "saves/save.srm");
  }
  return g_active_sram_path;
}

// Returns the bytes read, which may be fewer than size, or -1 when the arguments are unusable or
// the file does not open. Buffer bytes past the count are not filled in.
long sram_read_file(const char* path, uint8_t* buf, size_t size) {
  if (!path || (!buf && size)) return -1;
  FILE* f = fopen(path, "rb");
  if (!f) return -1;
  size_t n = size ? fread(buf, 1, size, f) : 0;
  fclose(f);
  return static_cast<long>(n);
}

int sram_write_file(const char* path, const uint8_t* buf, size_t size) {
  if (!path || !*path || !buf || !size) return 0;
  ensure_dir_for_file(path);
  return replace_file(path, buf, size, "[SRAM]", nullptr) ? 1 : 0;
}

void load_sram() {
  if (!g_sram || g_sram_size <= 0) return;
  long n = sram_read_file(g_active_sram_path, g_sram, static_cast<size_t>(g_sram_size));
  if (n >= 0) printf("[SRAM] Loaded %zu bytes from %s\n", static_cast<size_t>(n), g_active_sram_path);
}

void save_sram() {
  if (!g_sram || g_sram_size < 1) return;
  sram_write_file(g_active_sram_path, g_sram, static_cast<size_t>(g_sram_size));
}

// ---- Runtime save root ----------------------------------------------------

int RtlSetSaveRoot(const char* path) {
  if (!path || !*path) {
    strcpy(s_save_root, "saves");
    return 1;
  }
  size_t n = strlen(path);
  if (n >= sizeof s_save_root) {
    fprintf(stderr, "[saves] Save root '%s' is longer than %zu characters; keeping '%s'\n", path,
            sizeof s_save_root - 1, s_save_root);
    return 0;
  }
  // The copy includes the terminator. Trailing separators are then cut, so "data//" becomes
  // "data", while a lone "/" stays.
  memcpy(s_save_root, path, n + 1);
  while (n > 1 && (s_save_root[n - 1] == '/' || s_save_root[n - 1] == '\\')) s_save_root[--n] = 0;
  return 1;
}

const char* RtlSaveRoot() { return s_save_root; }

int RtlEnsureSaveDir() {
  // mkdir makes one level only, so a root inside "saves" needs that parent first.
  if (!strncmp(s_save_root, "saves/", 6) || !strncmp(s_save_root, "saves\\", 6)) mkdir("saves", 0755);
  return mkdir(s_save_root, 0755);
}

// Returns the length without the terminator: 14 for the default "saves/save.srm", which needs a
// cap of 15. A path that does not fit leaves an empty string and gives -1.
int RtlSramFilePath(char* buf, size_t cap) {
  if (!buf || !cap) return -1;
  int n = snprintf(buf, cap, "%s/save.srm", s_save_root);
  if (n < 0 || static_cast<size_t>(n) >= cap) {
    buf[0] = 0;
    return -1;
  }
  return n;
}

void RtlMigrateLegacySram(const char* name) {
  if (!name || !*name || strcmp(s_save_root, "saves") != 0) return;
  char fresh[128];
  if (RtlSramFilePath(fresh, sizeof fresh) < 0 || readable(fresh)) return;
  if (strlen(name) > 63) {
    fprintf(stderr, "[saves] Game name '%s' is too long for a legacy save name; not migrating\n", name);
    return;
  }
  char legacy[256];
  snprintf(legacy, sizeof legacy, "%s/%s.srm", s_save_root, name);
  // A game named "save" yields the same path as the new file, so there is nothing to copy.
  if (!strcmp(legacy, fresh) || !readable(legacy)) return;
  RtlEnsureSaveDir();
  if (copy_file_checked(legacy, fresh, "[saves]")) fprintf(stderr, "[saves] migrated legacy %s -> %s\n", legacy, fresh);
}

void RtlReadSram() {
  if (!g_sram || g_sram_size <= 0) return;
  const char* title = g_rtl_game_info ? rtl_game_title() : nullptr;
  // Migration comes before the sizes are checked, so a save copied just now is the one loaded.
  if (title) RtlMigrateLegacySram(title);
  char path[128];
  if (RtlSramFilePath(path, sizeof path) < 0) return;
  size_t size = static_cast<size_t>(g_sram_size);
  std::string bak = std::string(path) + ".bak";
  long main_size = file_size(path);
  // With 8192 bytes of RAM, a 4000-byte main file and an 8192-byte backup, the backup is loaded.
  // If the backup is short too, the main file is read below for what it holds.
  if (main_size < static_cast<long>(size) && file_size(bak.c_str()) >= static_cast<long>(size)) {
    // The main file is missing or cut short: the backup holds the last full save.
    if (sram_read_file(bak.c_str(), g_sram, size) == static_cast<long>(size)) {
      fprintf(stderr, "[saves] %s is missing or short; loaded the backup %s\n", path, bak.c_str());
      return;
    }
  }
  long n = sram_read_file(path, g_sram, size);
  if (n >= 0 && n < static_cast<long>(size)) fprintf(stderr, "Error reading %s\n", path);
}

void RtlWriteSram() {
  if (!g_sram || g_sram_size <= 0) return;
  RtlEnsureSaveDir();
  char path[128];
  if (RtlSramFilePath(path, sizeof path) < 0) return;
  std::string bak = std::string(path) + ".bak";
  if (!replace_file(path, g_sram, static_cast<size_t>(g_sram_size), "[saves]", bak.c_str()))
    fprintf(stderr, "Unable to write %s\n", path);
}
