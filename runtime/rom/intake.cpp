/*
 * Loads and checks ROM images and settles which ROM path the launcher uses. Files are read whole
 * into malloc'd memory, a copier header is skipped where the size shows one, and the rest is
 * compared by SHA-256 or CRC-32. The three resolvers share one routine that tries the command
 * line, then the remembered path, then a picker, and stores the accepted path for the next run.
 * The warning box, picker and cache file are shared settings, so replacements have to be set
 * before a resolver is called.
 */
#include "runtime/rom/intake.h"

#include <SDL.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "base/atomic_file.h"
#include "base/crc32.h"
#include "base/env.h"
#include "base/exe_paths.h"
#include "base/file_read.h"
#include "base/sha256.h"
#include "runtime/rom/rom_size.h"
#include "runtime/rom/spawn_capture.h"

namespace {

void default_warning_box(const char* title, const char* text) {
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title, text, nullptr);
}

// Never null, since the setter turns null into the default; callers use it untested. A null
// picker, in contrast, selects the desktop dialog helpers.
HalvexWarningBoxFn s_warning_box = default_warning_box;
HalvexPickFileFn s_picker = nullptr;
std::string s_cache_file;  // empty: beside the executable

std::string cache_file() {
  if (!s_cache_file.empty()) return s_cache_file;
  // If no path beside the executable can be built, the bare name is used, relative to the current
  // directory.
  char buf[1024];
  if (halvex_exe_dir_path("rom.cfg", buf, sizeof buf)) return buf;
  return "rom.cfg";
}

void copy_cut(char* buf, size_t cap, const char* s) {
  if (!cap) return;
  snprintf(buf, cap, "%s", s);
}

}  // namespace

void halvex_rom_set_warning_box(HalvexWarningBoxFn fn) { s_warning_box = fn ? fn : default_warning_box; }
void halvex_rom_set_picker(HalvexPickFileFn fn) { s_picker = fn; }
void halvex_rom_cache_set_file(const char* path) { s_cache_file = path ? path : ""; }

// ---- The supported image --------------------------------------------------

namespace {

// Returns null so that a pointer-returning caller can report and fail in one statement. Without an
// error buffer the message is dropped.
template <typename... Args>
uint8_t* verify_fail(char* err, size_t err_cap, const char* fmt, Args... args) {
  if (err && err_cap) snprintf(err, err_cap, fmt, args...);
  return nullptr;
}

// The size rule shared by files and memory images: the copier header to
// skip, or false with the message.
bool payload_skip(uint64_t fsize, size_t* skip, char* err, size_t err_cap) {
  // The messages print a long, so larger sizes are clamped to LONG_MAX and cannot show up as
  // negative.
  long size = fsize > uint64_t(LONG_MAX) ? LONG_MAX : static_cast<long>(fsize);
  if (fsize < kRomPayloadSize) {
    verify_fail(err, err_cap, "File size (%ld bytes) is smaller than expected (%u bytes).", size, kRomPayloadSize);
    return false;
  }
  // Only two exact sizes pass; anything between or above them is refused, even if it contains a
  // whole payload.
  if (fsize == kRomHeaderedSize) *skip = kRomCopierHeaderSize;
  else if (fsize == kRomPayloadSize) *skip = 0;
  else {
    verify_fail(err, err_cap, "Invalid file size %ld (expected %u headerless or %u headered).", size,
                kRomPayloadSize, kRomHeaderedSize);
    return false;
  }
  return true;
}

}  // namespace

uint8_t* rom_verify_image(const uint8_t* file, size_t size, size_t* out_size, char* err, size_t err_cap,
                          const uint8_t expected_sha256[32], uint32_t expected_crc32) {
  size_t skip = 0;
  // A null pointer with size 0 gets past this line and is refused by the size rule before any byte
  // is touched.
  if (!file && size) return verify_fail(err, err_cap, "%s", "No ROM image provided.");
  if (!payload_skip(size, &skip, err, err_cap)) return nullptr;
  uint8_t digest[32];
  // Both checksums cover the payload alone, so headered and headerless copies of the same image
  // give the same result.
  const uint8_t* body = file + skip;
  sha256_compute(body, kRomPayloadSize, digest);
  if (memcmp(digest, expected_sha256, 32) != 0) {
    char got_hex[65], exp_hex[65];
    sha256_hex(digest, got_hex);
    sha256_hex(expected_sha256, exp_hex);
    return verify_fail(err, err_cap, "ROM SHA-256 mismatch!\n  Got: %s\n  Exp: %s", got_hex, exp_hex);
  }
  uint32_t crc = crc32_compute(body, kRomPayloadSize);
  if (crc != expected_crc32)
    return verify_fail(err, err_cap, "ROM CRC32 mismatch! Got 0x%08X, expected 0x%08X", crc, expected_crc32);
  // The caller gets its own buffer, to be released with free(); it starts at the payload and does
  // not depend on the input's lifetime.
  uint8_t* payload = static_cast<uint8_t*>(malloc(kRomPayloadSize));
  if (!payload) return verify_fail(err, err_cap, "%s", "Out of memory allocating ROM payload buffer.");
  memcpy(payload, body, kRomPayloadSize);
  if (out_size) *out_size = kRomPayloadSize;
  return payload;
}

uint8_t* load_and_verify_rom_expect(const char* path, size_t* out_size, char* err, size_t err_cap,
                                    const uint8_t expected_sha256[32], uint32_t expected_crc32) {
  if (!path || !*path) return verify_fail(err, err_cap, "%s", "No ROM path provided.");
  // Only the size is known before a byte is read: a folder, FIFO, device
  // or huge file is refused here.
  RegularFile rf;
  int why = 0;
  // No limit is set here, so that an odd size is reported by payload_skip with the actual number.
  FileReadStatus st = regular_file_open(path, UINT64_MAX, &rf, &why);
  if (st == FileReadStatus::kNotRegular)
    return verify_fail(err, err_cap, "Failed to open file: %s (not a regular file)", path);
  // The system's reason where there is one beyond the file's absence
  // (permission, a link loop, a name too long).
  if (st == FileReadStatus::kOpenFailed)
    return verify_fail(err, err_cap, "Failed to open file: %s (%s)", path, strerror(why));
  if (st != FileReadStatus::kOk) return verify_fail(err, err_cap, "Failed to open file: %s", path);
  size_t skip = 0;
  if (!payload_skip(rf.size, &skip, err, err_cap)) {
    close(rf.fd);
    return nullptr;
  }
  size_t size = static_cast<size_t>(rf.size);
  uint8_t* file = static_cast<uint8_t*>(malloc(size));
  // A failed malloc is folded into kReadFailed, which lets one close() serve success and both
  // failures.
  const FileReadStatus got = file ? read_exact(rf.fd, file, size, &why) : FileReadStatus::kReadFailed;
  close(rf.fd);
  if (got != FileReadStatus::kOk) {
    // Tells a real read error from a failed malloc, where `why` holds no reason worth printing.
    const bool read_error = file && got == FileReadStatus::kReadFailed;
    free(file);
    if (read_error)
      return verify_fail(err, err_cap, "Failed to read %ld bytes from %s (%s).", static_cast<long>(size), path,
                         strerror(why));
    return verify_fail(err, err_cap, "Failed to read %ld bytes from %s.", static_cast<long>(size), path);
  }
  // The verified payload is a separate copy, so the file buffer is freed whether or not the check
  // passes.
  uint8_t* payload = rom_verify_image(file, size, out_size, err, err_cap, expected_sha256, expected_crc32);
  free(file);
  return payload;
}

// ---- General loader and checks --------------------------------------------

int rom_image_load(const char* path, RomImage* out) {
  // On success the caller frees out->data, not out->payload, which may point 512 bytes into it. On
  // failure the members stay null and zero.
  if (!out) return 0;
  *out = RomImage{nullptr, nullptr, 0};
  RegularFile f;
  int err = 0;
  FileReadStatus st = regular_file_open(path, kRomImageMaxBytes, &f, &err);
  if (st != FileReadStatus::kOk) {
    fprintf(stderr, "[Launcher] Cannot open '%s': %s\n", path ? path : "", file_read_status_text(st, err).c_str());
    return 0;
  }
  size_t size = static_cast<size_t>(f.size);
  // An empty file gets no buffer and so takes the same path as a failed read.
  uint8_t* data = size ? static_cast<uint8_t*>(malloc(size)) : nullptr;
  bool ok = data && read_exact(f.fd, data, size, &err) == FileReadStatus::kOk;
  close(f.fd);
  if (!ok) {
    free(data);
    return 0;
  }
  // A remainder of 512 is taken as a copier header: 524800 bytes leave 524288 of payload, while
  // 524288 bytes are kept whole.
  size_t skip = (size % 1024 == 512) ? 512 : 0;
  out->data = data;
  out->payload = data + skip;
  out->payload_size = size - skip;
  return 1;
}

// Opens the file without reading it, so it checks the file type and size limit but not the
// contents.
int halvex_rom_is_readable(const char* path) {
  RegularFile f;
  if (regular_file_open(path, kRomImageMaxBytes, &f) != FileReadStatus::kOk) return 0;
  close(f.fd);
  return 1;
}

// Returns the index of the first equal digest. The result -1 covers an unreadable file as well as
// no match, and also a null or empty list.
int halvex_rom_match_sha256(const char* path, const uint8_t (*digests)[32], int count) {
  RomImage img;
  if (!rom_image_load(path, &img)) return -1;
  uint8_t d[32];
  sha256_compute(img.payload, img.payload_size, d);
  free(img.data);
  for (int i = 0; i < count && digests; i++)
    if (memcmp(d, digests[i], 32) == 0) return i;
  char hex[65];
  sha256_hex(d, hex);
  fprintf(stderr, "[Launcher] ROM SHA-256 %s matches no known hash.\n", hex);
  return -1;
}

int halvex_rom_verify_crc32(const char* path, uint32_t expected_crc) {
  // Zero means no checksum is required: the result is a pass without the file being opened.
  if (expected_crc == 0) return 1;
  RomImage img;
  if (!rom_image_load(path, &img)) return 0;
  uint32_t crc = crc32_compute(img.payload, img.payload_size);
  free(img.data);
  if (crc == expected_crc) return 1;
  char msg[256];
  snprintf(msg, sizeof msg,
           "ROM CRC32 mismatch.\n\nExpected: %08X\nGot:      %08X\n\nPlease select the correct ROM file.",
           expected_crc, crc);
  fprintf(stderr, "[Launcher] %s\n", msg);
  s_warning_box("Wrong ROM", msg);
  return 0;
}

int halvex_rom_verify_sha256(const char* path, const uint8_t* expected_sha256) {
  // A null digest likewise passes without opening the file.
  if (!expected_sha256) return 1;
  RomImage img;
  if (!rom_image_load(path, &img)) return 0;
  uint8_t d[32];
  sha256_compute(img.payload, img.payload_size, d);
  free(img.data);
  if (memcmp(d, expected_sha256, 32) == 0) return 1;
  char got[65], exp[65], msg[512];
  sha256_hex(d, got);
  sha256_hex(expected_sha256, exp);
  snprintf(msg, sizeof msg, "ROM SHA-256 mismatch.\n\nExpected:\n%s\n\nGot:\n%s\n\nPlease select the correct ROM file.",
           exp, got);
  fprintf(stderr, "[Launcher] %s\n", msg);
  // The box appears only for a mismatch; a file that cannot be loaded fails with no box.
  s_warning_box("Wrong ROM", msg);
  return 0;
}

// ---- "rom.cfg" ------------------------------------------------------------

int halvex_rom_cache_read(char* buf, size_t cap) {
  if (!buf || !cap) return 0;
  // Emptied first, so each later failure leaves the caller an empty string.
  buf[0] = 0;
  std::string file = cache_file();
  std::string text;
  int err = 0;
  FileReadStatus st = read_regular_file(file.c_str(), kRomCacheMaxBytes, &text, &err);
  // No file simply means nothing has been remembered yet, so this case stays silent; other
  // failures are reported.
  if (st == FileReadStatus::kMissing) return 0;
  if (st != FileReadStatus::kOk) {
    fprintf(stderr, "[rom.cfg] %s: %s; ignored\n", file.c_str(),
            st == FileReadStatus::kTooLarge ? "larger than 4096 bytes" : file_read_status_text(st, err).c_str());
    return 0;
  }
  // Only the first line counts, cut at an embedded NUL because the path is used as a C string.
  // Without a newline, find() gives npos and substr keeps the whole text. "a.sfc\r\nb" ends up as
  // "a.sfc".
  std::string line = text.substr(0, text.find('\n'));
  line = line.substr(0, line.find('\0'));
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (line.empty()) return 0;
  // The extra 1 is the terminator: with cap 256 a path of 255 characters still fits.
  if (line.size() + 1 > cap) {
    // A cut path would name some other file; treat it as nothing remembered.
    fprintf(stderr, "[rom.cfg] remembered path in %s is longer than %zu characters; ignored\n", file.c_str(), cap - 1);
    return 0;
  }
  memcpy(buf, line.c_str(), line.size() + 1);
  return 1;
}

int halvex_rom_cache_write(const char* rom_path) {
  if (!rom_path || !*rom_path) return 0;
  std::string file = cache_file();
  // The reader stops at the first line break, so such a path would come back cut short.
  if (strpbrk(rom_path, "\r\n")) {
    fprintf(stderr, "[rom.cfg] not remembering a path that holds a line break\n");
    return 0;
  }
  std::string text = std::string(rom_path) + "\n";
  return halvex_write_file_atomic(file.c_str(), text.data(), text.size(), "[rom.cfg]") ? 1 : 0;
}

// ---- File picker ----------------------------------------------------------

namespace {

// Runs a desktop dialog helper (zenity, else kdialog) with an argument vector
// (no shell) and reads the chosen path from its output.
int run_dialog_helper(char* buf, size_t cap) {
  // Without a display no dialog can open, so this ends like a cancelled choice.
  if (!halvex_env_now("DISPLAY") && !halvex_env_now("WAYLAND_DISPLAY")) return 0;
  const char* const zenity[] = {"zenity", "--file-selection", "--title=Select SNES ROM",
                                "--file-filter=SNES ROMs (*.sfc;*.smc) | *.sfc *.smc",
                                "--file-filter=All Files (*.*) | *", nullptr};
  const char* const kdialog[] = {"kdialog", "--title", "Select SNES ROM", "--getopenfilename", ".",
                                 "SNES ROMs (*.sfc *.smc)", nullptr};
  for (const char* const* argv : {zenity, kdialog}) {
    std::string out;
    int rc = spawn_capture(argv, &out);
    // Only this status moves on to the next helper. A cancelled dialog returns 0 below, so the
    // user isn't asked a second time by kdialog.
    if (rc == 127) continue;  // helper not installed
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (rc != 0 || out.empty() || out.size() + 1 > cap) return 0;
    struct stat st;
    // stat() follows links, so a link to a regular file is accepted while a folder is not.
    if (stat(out.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    memcpy(buf, out.c_str(), out.size() + 1);
    return 1;
  }
  return 0;
}

}  // namespace

int halvex_pick_rom_file(char* buf, size_t cap) {
  if (!buf || !cap) return 0;
  buf[0] = 0;
  // An installed picker replaces the helpers entirely; its result is passed on without the
  // regular-file test made for them.
  if (s_picker) return s_picker(buf, cap);
  return run_dialog_helper(buf, cap);
}

// ---- Command-line resolvers -----------------------------------------------

namespace {

enum class Check { kCrc, kSha, kMulti };

// What a resolver accepts: kCrc reads crc, kSha reads sha, and kMulti reads digests and count. The
// fields of the other kinds are left zero or null.
struct Want {
  Check kind;
  uint32_t crc;
  const uint8_t* sha;
  const uint8_t (*digests)[32];
  int count;
};

// Meant for the single-checksum kinds; resolve() handles kMulti itself and does not call this for
// it.
bool passes(const Want& w, const char* path) {
  if (w.kind == Check::kCrc) return halvex_rom_verify_crc32(path, w.crc) != 0;
  return halvex_rom_verify_sha256(path, w.sha) != 0;
}

int accept(char* buf) {
  // The result is ignored on purpose: failing to remember the path must not stop the launch.
  halvex_rom_cache_write(buf);
  printf("[Launcher] ROM: %s\n", buf);
  return 1;
}

// Returns 1 with the path in buf, or 0 with buf empty once the picker gives nothing. How strict it
// is depends on the source: a command-line path is used even on a mismatch, while a remembered or
// picked path must pass for the single-checksum kinds.
int resolve(int argc, char** argv, char* buf, size_t cap, const Want& w) {
  if (!buf || !cap) return 0;
  buf[0] = 0;
  bool have = false;
  for (int i = 1; i < argc && argv; i++) {
    const char* a = argv[i];
    // Arguments starting with '-' are skipped; the first other one is taken as the path and later
    // ones are ignored.
    if (!a || !*a || a[0] == '-') continue;
    // An absolute path stays valid when the next run reads it from the cache in another directory.
    // If none can be formed, the argument is used as typed, cut to fit.
    if (!halvex_abspath(a, buf, cap)) copy_cut(buf, cap, a);
    have = true;
    if (w.kind != Check::kMulti && !passes(w, buf))
      fprintf(stderr, "[Launcher] Warning: %s mismatch for '%s' - continuing anyway\n",
              w.kind == Check::kCrc ? "CRC" : "SHA-256", buf);
    if (w.kind != Check::kMulti) return accept(buf);
    break;
  }
  // The cache is consulted only when the command line named no file, so an explicit path wins.
  if (!have && halvex_rom_cache_read(buf, cap)) {
    // For kMulti the remembered path is taken unread here; the digest comparison at the end can
    // only warn.
    if (w.kind == Check::kMulti) have = true;
    else if (passes(w, buf)) return accept(buf);
    else buf[0] = 0;
  }
  // Asks again until a file is accepted or the picker returns 0, which is the way out for the
  // user.
  while (!have) {
    if (!halvex_pick_rom_file(buf, cap)) {
      fprintf(stderr, "[Launcher] No ROM selected - exiting.\n");
      buf[0] = 0;
      return 0;
    }
    if (w.kind == Check::kMulti) {
      // With several digests a readable file is enough to leave the loop, since an unknown image
      // is allowed.
      if (halvex_rom_is_readable(buf)) {
        have = true;
        break;
      }
      fprintf(stderr, "[Launcher] '%s' is not readable - pick again.\n", buf);
      continue;
    }
    if (passes(w, buf)) return accept(buf);
    buf[0] = 0;
  }
  // Reached only for kMulti, as the other kinds return inside the branches above. A negative
  // result, whether from no match or a failed load, gives a warning and the path is still
  // accepted. With count 0 the comparison is skipped.
  if (w.count != 0 && halvex_rom_match_sha256(buf, w.digests, w.count) < 0)
    fprintf(stderr,
            "[Launcher] Warning: '%s' is not a recognized ROM for this build - loading anyway; the game may misbehave.\n",
            buf);
  return accept(buf);
}

}  // namespace

// With expected_crc 0 every path passes, so a remembered path is accepted without being opened.
int halvex_launcher_resolve_rom(int argc, char** argv, char* buf, size_t cap, uint32_t expected_crc) {
  return resolve(argc, argv, buf, cap, Want{Check::kCrc, expected_crc, nullptr, nullptr, 0});
}

int halvex_launcher_resolve_rom_sha256(int argc, char** argv, char* buf, size_t cap, const uint8_t* expected_sha256) {
  return resolve(argc, argv, buf, cap, Want{Check::kSha, 0, expected_sha256, nullptr, 0});
}

// The digests are read only during this call, so the array need not outlive it.
int halvex_launcher_resolve_rom_sha256_multi(int argc, char** argv, char* buf, size_t cap,
                                             const uint8_t (*digests)[32], int count) {
  return resolve(argc, argv, buf, cap, Want{Check::kMulti, 0, nullptr, digests, count});
}
