#include "runtime/state/battery_ram.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/bus/game_record.h"
#include "runtime/bus/cpu_bus.h"
#include "base/atomic_file.h"
#include "base/file_read.h"

char g_active_sram_path[1024] = "saves/save.srm";

namespace {

char s_save_root[96] = "saves";

// Set when a save file exists but could not be read: the file is then kept
// as it is for the rest of the session (no write replaces it).
bool s_writes_blocked = false;
bool s_blocked_by_lock = false;  // by another copy's lock, not a failed read
std::string s_load_error;

// A save of another size is kept as "<file>.1" up to "<file>.999".
constexpr int kSizeCopies = 999;

// Larger save files than this are not battery RAM; migration refuses them.
constexpr uint64_t kMaxSaveCopy = 16u << 20;

// The name opens for reading (a non-blocking open, so that a FIFO never
// stalls it); *err gets the reason when it does not.
bool readable(const char* path, int* err = nullptr) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (err) *err = errno;
    return false;
  }
  close(fd);
  return true;
}

// Only a name that is not there at all is absent: a save that exists but
// does not open (no permission, an I/O error, a link loop) is still a save,
// and nothing may be copied over it.
bool absent(const char* path) {
  struct stat st;
  return lstat(path, &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

void block_writes(const char* path, const std::string& why) {
  if (s_writes_blocked) return;  // the first reason stands; one line
  s_writes_blocked = true;
  s_load_error = std::string("[SRAM] Error: ") + path + " could not be read (" + why +
                 "); battery saving is off for this session and the file is left untouched";
  fprintf(stderr, "%s\n", s_load_error.c_str());
}

// Keeps the current `path` as `backup` without ever removing `path`: a hard
// link under a temporary name renamed over the backup, else a copy.
bool link_backup(const char* path, const char* backup, const char* tag);

long file_size(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long>(st.st_size);
}

// Why a write of `path` cannot go through (a symbolic link whose target
// does not exist, a link loop); empty when it can.
std::string unwritable_link(const char* path) {
  std::string why;
  return halvex_write_target(path, nullptr, &why) ? std::string() : why;
}

// The file a write of `path` replaces: for a symbolic link its final
// target, so that the new file is renamed in beside the target and the
// link (say into a synced folder) stays a link.
std::string write_target(const char* path) {
  std::string t;
  return halvex_write_target(path, &t) ? t : std::string(path);
}

// Writes the buffer through the program's one file writer (a temporary
// file renamed over the target of `name`, its permissions kept). When
// `backup` is non-null, the file being replaced is first kept as it (a
// hard link), so the previous contents survive as the backup. Messages
// carry `tag`.
bool replace_file(const char* name, const uint8_t* buf, size_t size, const char* tag, const char* backup,
                  unsigned new_mode = 0666) {
  AtomicWrite w;
  if (!atomic_write_open(&w, name, new_mode)) {
    fprintf(stderr, "%s Error: Failed to open %s for writing! (%s: %s)\n", tag, name, w.what.c_str(), strerror(w.err));
    return false;
  }
  const char* path = w.target.c_str();
  if (!atomic_write_data(&w, buf, size)) {
    fprintf(stderr, "%s Error: Could not finish writing %s (%s); the old file is kept\n", tag, path, strerror(w.err));
    return false;
  }
  if (backup && file_size(path) >= 0 && !link_backup(path, backup, tag))
    fprintf(stderr, "%s Warning: Could not keep a backup of %s in %s\n", tag, path, backup);
  if (!atomic_write_commit(&w)) {
    fprintf(stderr, "%s Error: Could not replace %s (%s: %s); the old file is kept\n", tag, path, w.what.c_str(),
            strerror(w.err));
    return false;
  }
  return true;
}

// "Could not read PATH (reason)", and what follows from it.
void say_unreadable(const char* tag, const char* path, const std::string& why, const char* then = "") {
  fprintf(stderr, "%s Error: Could not read %s (%s)%s\n", tag, path, why.c_str(), then);
}

// Copies `from` to `to` completely or not at all.
bool copy_file_checked(const char* from, const char* to, const char* tag) {
  std::vector<uint8_t> data;
  int err = 0;
  FileReadStatus st = read_regular_file(from, kMaxSaveCopy, &data, &err);
  if (st == FileReadStatus::kMissing) return false;
  if (st != FileReadStatus::kOk) {
    say_unreadable(tag, from, file_read_status_text(st, err));
    return false;
  }
  struct stat from_st;
  unsigned mode = stat(from, &from_st) == 0 ? (from_st.st_mode & 0666) : 0666;
  return replace_file(to, data.data(), data.size(), tag, nullptr, mode);
}

bool link_backup(const char* path, const char* backup, const char* tag) {
  std::string tmp = temp_name_template(backup);
  int fd = mkstemp(tmp.data());
  if (fd >= 0) {
    close(fd);
    unlink(tmp.c_str());
    if (link(path, tmp.c_str()) == 0) {
      if (rename(tmp.c_str(), backup) == 0) {
        fsync_parent_dir(backup);
        return true;
      }
      unlink(tmp.c_str());
    }
  }
  // No hard links on this file system: a full copy does the same job.
  return copy_file_checked(path, backup, tag);
}

}  // namespace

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

namespace {

// Why a name that exists does not open: a link to nothing, or the
// system's reason.
std::string open_failure(const char* path, int err) {
  std::string link;
  bool dangling = !halvex_write_target(path, nullptr, &link) && errno == ENOENT;
  return dangling ? link : file_read_status_text(FileReadStatus::kOpenFailed, err);
}

// A save name that exists but does not open: writes stay off for the
// session, so the file (or the link's missing target) is never replaced.
void block_if_unopenable(const char* path) {
  int err = 0;
  if (readable(path, &err)) return;
  block_writes(path, open_failure(path, err));
}

}  // namespace

namespace {

// A save was kept in "saves" before: a backup the launcher made when it was
// cleared or imported over ("save.srm.bak..."), or a numbered copy of one
// of another size ("save.srm.N"). An older save elsewhere is then not
// brought back in.
std::string earlier_save_kept() {
  DIR* d = opendir("saves");
  if (!d) return "";
  std::string found;
  while (struct dirent* e = readdir(d)) {
    const char* n = e->d_name;
    if (strncmp(n, "save.srm.", 9) != 0) continue;
    if (strncmp(n + 9, "bak", 3) == 0 || (n[9] >= '0' && n[9] <= '9' && !strstr(n, ".tmp"))) {
      found = std::string("saves/") + n;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

const char* sram_choose_active_path() {
  if (!absent("saves/save.srm")) {
    strcpy(g_active_sram_path, "saves/save.srm");
    block_if_unopenable(g_active_sram_path);
  } else if (!absent("save.srm")) {
    strcpy(g_active_sram_path, "save.srm");
    block_if_unopenable(g_active_sram_path);
  } else if (readable("../saves/save.srm") && !earlier_save_kept().empty()) {
    // The save here was cleared (or moved aside): the older one stays out.
    fprintf(stderr, "[SRAM] Not copying ../saves/save.srm: a save was kept here before (%s); starting without one\n",
            earlier_save_kept().c_str());
    ensure_dir_for_file("saves/save.srm");
    strcpy(g_active_sram_path, "saves/save.srm");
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
    // An older save that is there but does not open is not brought in:
    // say so, as for one that is no file.
    int err = 0;
    if (!absent("../saves/save.srm") && !readable("../saves/save.srm", &err) && earlier_save_kept().empty())
      say_unreadable("[SRAM]", "../saves/save.srm", open_failure("../saves/save.srm", err), "; starting without it");
    ensure_dir_for_file("saves/save.srm");
    strcpy(g_active_sram_path, "saves/save.srm");
  }
  return g_active_sram_path;
}

long sram_read_file(const char* path, uint8_t* buf, size_t size) {
  if (!path || (!buf && size)) return -1;
  size_t got = 0;
  FileReadStatus st = read_regular_file_prefix(path, buf, size, &got);
  if (st == FileReadStatus::kMissing || st == FileReadStatus::kNotRegular || st == FileReadStatus::kOpenFailed)
    return -1;
  return static_cast<long>(got);
}

namespace {

int s_lock_fd = -1;

// The folder that holds the save `path` names (through a link, its
// target's), opened for a lock; -1 when it cannot be, or when the save is
// something other than a file (a folder, a device, a FIFO): no copy ever
// writes such a save, and a link to a device would lock a folder every
// copy shares (/dev).
int open_save_folder(const char* path) {
  struct stat st;
  if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return -1;
  std::string t = write_target(path);
  size_t cut = t.rfind('/');
  std::string dir = cut == std::string::npos ? "." : t.substr(0, cut ? cut : 1);
  return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool same_file(int a, int b) {
  struct stat x, y;
  return a >= 0 && b >= 0 && fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

}  // namespace

int sram_lock_session(const char* path) {
  if (!path || !*path) return 1;
  int fd = open_save_folder(path);
  if (fd < 0) return 1;
  if (same_file(fd, s_lock_fd)) {
    close(fd);
    return 1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    sram_unlock_session();
    s_lock_fd = fd;
    return 1;
  }
  int e = errno;
  close(fd);
  if (e != EWOULDBLOCK) return 1;  // a folder that takes no locks
  if (!s_writes_blocked) {
    s_writes_blocked = true;
    s_blocked_by_lock = true;
    s_load_error = std::string("[SRAM] ") + path +
                   " is in use by another copy of the program; battery saving is off for this session and the file "
                   "is left to that copy";
    fprintf(stderr, "%s\n", s_load_error.c_str());
  }
  return 0;
}

void sram_unlock_session() {
  if (s_lock_fd >= 0) close(s_lock_fd);
  s_lock_fd = -1;
}

int sram_in_use_elsewhere(const char* path) {
  if (!path || !*path) return 0;
  int fd = open_save_folder(path);
  if (fd < 0) return 0;
  bool busy = !same_file(fd, s_lock_fd) && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // a lock taken here goes with the descriptor
  return busy ? 1 : 0;
}

int sram_writes_blocked() { return s_writes_blocked ? 1 : 0; }
int sram_blocked_by_lock() { return s_writes_blocked && s_blocked_by_lock ? 1 : 0; }
const char* sram_load_error() { return s_writes_blocked ? s_load_error.c_str() : nullptr; }
void sram_reset_block() {
  s_writes_blocked = false;
  s_blocked_by_lock = false;
  s_load_error.clear();
}

namespace {

// Reads `path` into g_sram. Missing: false, the buffer as it was. A file
// that exists but cannot be read whole (up to the buffer's size) blocks all
// later writes and leaves the buffer as it was. *got: the bytes loaded.
bool read_into_sram(const char* path, size_t* got) {
  size_t size = static_cast<size_t>(g_sram_size);
  std::vector<uint8_t> keep(g_sram, g_sram + size);
  int err = 0;
  FileReadStatus st = read_regular_file_prefix(path, g_sram, size, got, nullptr, &err);
  if (st == FileReadStatus::kOk) return true;
  memcpy(g_sram, keep.data(), size);
  *got = 0;
  if (st != FileReadStatus::kMissing) block_writes(path, file_read_status_text(st, err));
  return false;
}

// The one check every battery-RAM write passes: no write after a save file
// could not be read, and never over a name that is not a regular file (a
// FIFO, a device or a folder there is not a save this program wrote).
bool battery_write_allowed(const char* path, const char* tag) {
  if (s_writes_blocked) {
    fprintf(stderr, "%s Not writing %s: battery saving is off for this session\n", tag, path);
    return false;
  }
  std::string missing = unwritable_link(path);
  if (!missing.empty()) {
    fprintf(stderr, "%s Not writing %s: %s\n", tag, path, missing.c_str());
    return false;
  }
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    fprintf(stderr, "%s Not writing %s: it is not a regular file\n", tag, path);
    return false;
  }
  return true;
}

// A save file of another size than the battery RAM (a save of another
// release, a file cut short) is kept as "<file>.N", the first number free,
// before a write of `size` bytes replaces it. False when it could not be
// kept: the write then waits. *kept: the copy's name (empty when none was
// needed), to be told once the write succeeded or removed if it failed.
bool keep_other_size(const char* path, size_t size, const char* tag, std::string* kept, long* had) {
  kept->clear();
  std::string target = write_target(path);
  *had = file_size(target.c_str());
  if (*had <= 0 || static_cast<size_t>(*had) == size) return true;  // nothing to lose
  for (int n = 1; n <= kSizeCopies; ++n) {
    std::string name = target + "." + std::to_string(n);
    if (!absent(name.c_str())) continue;
    bool done = link(target.c_str(), name.c_str()) == 0;
    if (done)
      fsync_parent_dir(name.c_str());
    else if (errno == EEXIST)
      continue;
    else
      done = copy_file_checked(target.c_str(), name.c_str(), tag);
    if (!done) break;
    *kept = name;
    return true;
  }
  fprintf(stderr, "%s Not writing %s: it holds %ld bytes, not the %zu of the battery RAM, and no copy of it could be kept\n",
          tag, path, *had, size);
  return false;
}

}  // namespace

int sram_other_size_unkept(const char* path, size_t size, long* had) {
  if (had) *had = -1;
  if (!path || !*path) return 0;
  std::string target = write_target(path);
  long have = file_size(target.c_str());
  if (had) *had = have;
  if (have <= 0 || static_cast<size_t>(have) == size) return 0;
  for (int n = 1; n <= kSizeCopies; ++n)
    if (absent((target + "." + std::to_string(n)).c_str())) return 0;
  return 1;
}

namespace {

// Writes a battery-RAM image over `path` (see replace_file), keeping a
// file of another size first.
bool write_battery_file(const char* path, const uint8_t* buf, size_t size, const char* tag, const char* backup) {
  std::string kept;
  long had = 0;
  if (!keep_other_size(path, size, tag, &kept, &had)) return false;
  if (!replace_file(path, buf, size, tag, backup)) {
    if (!kept.empty()) unlink(kept.c_str());  // the file itself is untouched
    return false;
  }
  if (!kept.empty())
    fprintf(stderr, "%s %s held %ld bytes, not the %zu of the cartridge's battery RAM: it is kept as %s\n", tag, path,
            had, size, kept.c_str());
  return true;
}

}  // namespace

int sram_write_file(const char* path, const uint8_t* buf, size_t size) {
  if (!path || !*path || !buf || !size) return 0;
  if (!battery_write_allowed(path, "[SRAM]")) return 0;
  ensure_dir_for_file(path);
  return write_battery_file(path, buf, size, "[SRAM]", nullptr) ? 1 : 0;
}

void load_sram() {
  if (!g_sram || g_sram_size <= 0) return;
  size_t got = 0;
  if (!read_into_sram(g_active_sram_path, &got)) return;
  printf("[SRAM] Loaded %zu bytes from %s\n", got, g_active_sram_path);
  long have = file_size(g_active_sram_path);
  if (have > 0 && have != g_sram_size)
    fprintf(stderr,
            "[SRAM] %s holds %ld bytes, but the cartridge's battery RAM is %d bytes: %zu were loaded, and the file is "
            "kept as a numbered copy before the first save replaces it\n",
            g_active_sram_path, have, g_sram_size, got);
}

int save_sram() {
  if (!g_sram || g_sram_size < 1) return 0;
  if (s_writes_blocked) return -1;
  return sram_write_file(g_active_sram_path, g_sram, static_cast<size_t>(g_sram_size));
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
  memcpy(s_save_root, path, n + 1);
  while (n > 1 && (s_save_root[n - 1] == '/' || s_save_root[n - 1] == '\\')) s_save_root[--n] = 0;
  return 1;
}

const char* RtlSaveRoot() { return s_save_root; }

int RtlEnsureSaveDir() {
  if (!strncmp(s_save_root, "saves/", 6) || !strncmp(s_save_root, "saves\\", 6)) mkdir("saves", 0755);
  return mkdir(s_save_root, 0755);
}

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
  if (RtlSramFilePath(fresh, sizeof fresh) < 0 || !absent(fresh)) return;
  if (strlen(name) > 63) {
    fprintf(stderr, "[saves] Game name '%s' is too long for a legacy save name; not migrating\n", name);
    return;
  }
  char legacy[256];
  snprintf(legacy, sizeof legacy, "%s/%s.srm", s_save_root, name);
  if (!strcmp(legacy, fresh) || !readable(legacy)) return;
  RtlEnsureSaveDir();
  if (copy_file_checked(legacy, fresh, "[saves]")) fprintf(stderr, "[saves] migrated legacy %s -> %s\n", legacy, fresh);
}

void RtlReadSram() {
  if (!g_sram || g_sram_size <= 0) return;
  const char* title = g_rtl_game_info ? rtl_game_title() : nullptr;
  if (title) RtlMigrateLegacySram(title);
  char path[128];
  if (RtlSramFilePath(path, sizeof path) < 0) return;
  size_t size = static_cast<size_t>(g_sram_size);
  std::string bak = std::string(path) + ".bak";
  size_t got = 0;
  bool read = read_into_sram(path, &got);
  if (read && got == size) return;
  if (file_size(bak.c_str()) >= static_cast<long>(size)) {
    // The main file is missing, cut short or unreadable: the backup holds the
    // last full save (an unreadable main file still stays untouched).
    std::vector<uint8_t> keep(g_sram, g_sram + size);
    size_t bgot = 0;
    if (read_regular_file_prefix(bak.c_str(), g_sram, size, &bgot) == FileReadStatus::kOk && bgot == size) {
      fprintf(stderr, "[saves] %s is missing or short; loaded the backup %s\n", path, bak.c_str());
      return;
    }
    memcpy(g_sram, keep.data(), size);
  }
  // A short main file without a usable backup: its bytes stay loaded.
  if (read) fprintf(stderr, "Error reading %s\n", path);
}

void RtlWriteSram() {
  if (!g_sram || g_sram_size <= 0 || s_writes_blocked) return;
  RtlEnsureSaveDir();
  char path[128];
  if (RtlSramFilePath(path, sizeof path) < 0) return;
  if (!battery_write_allowed(path, "[saves]")) return;
  std::string bak = std::string(path) + ".bak";
  if (!write_battery_file(path, g_sram, static_cast<size_t>(g_sram_size), "[saves]", bak.c_str()))
    fprintf(stderr, "Unable to write %s\n", path);
}
