// ROM choice and verification, remembered-path files, ROM patches and the
// MSU-1 patch, battery-save import and clear, and mod visibility.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/launcher_digest.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/lm_files.h"
#include "base/file_read.h"
#include "runtime/rom/patch_formats.h"
#include "runtime/state/battery_ram.h"
#include "base/atomic_file.h"

namespace {

bool nonempty(const char* s) { return s && *s; }

std::string s_exe_dir_override;
// Kept apart from the text so that an empty override means "no folder known" and does not fall
// back to the real one.
bool s_exe_dir_overridden = false;

// Whichever slash comes last ends the folder part, so "a/b\c.sfc" gives "c.sfc". The result points
// into `path` and lives no longer than it.
const char* base_name(const char* path) {
  const char* a = std::strrchr(path, '/');
  const char* b = std::strrchr(path, '\\');
  const char* sep = a > b ? a : b;
  return sep ? sep + 1 : path;
}

// A drive prefix such as "C:" counts as a folder part even without a slash.
bool has_dir_part(const char* name) {
  return std::strchr(name, '/') || std::strchr(name, '\\') ||
         (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':');
}

std::string to_hex(const uint8_t* d, int n) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += kHex[d[i] >> 4];
    s += kHex[d[i] & 15];
  }
  return s;
}

std::string sha1_hex_of(const uint8_t* data, size_t size) {
  uint8_t d[20];
  lantrel_sha1_compute(data, size, d);
  return to_hex(d, 20);
}

bool digests_given(const LauncherModel* m) { return m->has_crc32 || m->sha256_count > 0 || m->sha1_count > 0; }

// True when the descriptor gives no digest at all. Callers that need proof of a match must ask
// digests_given as well, as launcher_model_rom_verified does.
bool every_given_digest_matched(const LauncherModel* m) {
  if (m->has_crc32 && !m->crc32_ok) return false;
  if (m->sha256_count > 0 && !m->sha256_ok) return false;
  if (m->sha1_count > 0 && !m->sha1_ok) return false;
  return true;
}

bool ends_with_ci(const char* s, const char* suffix) {
  size_t a = std::strlen(s), b = std::strlen(suffix);
  // The length test comes first, so the pointer cannot land before the start of a shorter string.
  return a >= b && strcasecmp(s + a - b, suffix) == 0;
}

// Files above this size are never cartridge images and are not read.
constexpr long kMaxCartridgeBytes = 64L * 1024 * 1024;

// Why a readable cartridge image did not verify: its size when the
// descriptor names one and the image differs from it, else which digest
// failed; with the file's size and whether a copier or iNES header was taken
// off first.
void rom_refusal_text(const LauncherModel* m, size_t file_size, size_t image_size, bool header, char* out,
                      size_t cap) {
  char hdr[64] = "";
  if (header) std::snprintf(hdr, sizeof hdr, ", %zu after its header", image_size);
  // An expected size of 0 means the descriptor names none, and the message then goes by digest.
  if (m->expected_rom_size && image_size != m->expected_rom_size) {
    std::snprintf(out, cap, "Not the supported ROM: the file is %zu bytes%s, where the supported image is %llu bytes.",
                  file_size, hdr, static_cast<unsigned long long>(m->expected_rom_size));
    return;
  }
  // Names the first digest that failed, in this order. SHA-1 can be the remaining answer because
  // the caller comes here only after some given digest did not match.
  const char* which = (m->has_crc32 && !m->crc32_ok) ? "CRC32" : (m->sha256_count > 0 && !m->sha256_ok) ? "SHA-256"
                                                                                                           : "SHA-1";
  std::snprintf(out, cap, "Not the supported ROM: the %s checksum does not match (%zu bytes%s).", which, file_size,
                hdr);
}

}  // namespace

// ---- small file routines ----

const char* lm_exe_dir() {
  if (s_exe_dir_overridden) return s_exe_dir_override.c_str();
  static std::string dir;
  static bool done = false;
  if (!done) {
    // Set before the lookup, so a failure is remembered as an empty folder and not tried again.
    done = true;
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no terminator, hence the one byte held back above and the zero written below.
    // A path of 260 bytes or more is treated as unknown, not cut.
    if (n > 0 && n < 260) {
      buf[n] = 0;
      const char* sep = std::strrchr(buf, '/');
      if (sep) dir.assign(buf, static_cast<size_t>(sep - buf));
    }
  }
  return dir.c_str();
}

// Null returns to the real folder; an empty string makes the folder unknown. Pointers obtained
// earlier from an override may become invalid.
void lm_set_exe_dir_for_tests(const char* dir) {
  s_exe_dir_overridden = dir != nullptr;
  s_exe_dir_override = dir ? dir : "";
}

// Compares only the last path component and ignores case, so "/a/ROM.cfg" and "rom.cfg" are the
// same name. Empty names match nothing.
bool lm_same_cache_name(const char* a, const char* b) {
  if (!nonempty(a) || !nonempty(b)) return false;
  return strcasecmp(base_name(a), base_name(b)) == 0;
}

bool lm_cache_candidate_path(const char* dir, const char* name, char* out, size_t size) {
  if (!nonempty(name) || !out || size == 0) return false;
  // A name that carries its own folder part is used as it stands, and `dir` is ignored.
  std::string p = (has_dir_part(name) || !nonempty(dir)) ? std::string(name) : std::string(dir) + "/" + name;
  // Leaves room for the terminator. A path that is too long is refused with `out` untouched, since
  // a cut path could name another file.
  if (p.size() > size - 1) return false;
  std::memcpy(out, p.c_str(), p.size() + 1);
  return true;
}

namespace {

// A remembered-ROM file is one short line: anything over 4 KiB, or not a
// regular file, is refused before it is read.
constexpr uint64_t kCacheFileMaxBytes = 4096;

// `out` has no size parameter: it must hold 1024 bytes, the longest line read here with its
// terminator.
bool read_first_line(const char* path, char* out) {
  FileReadStatus st;
  int err = 0;
  FILE* f = fopen_regular(path, kCacheFileMaxBytes, &st, &err);
  if (!f) {
    // A file that does not exist is the normal first run and stays silent; other refusals are
    // reported.
    if (st != FileReadStatus::kMissing)
      std::fprintf(stderr, "[launcher] ignoring %s: %s\n", path, file_read_status_text(st, err).c_str());
    return false;
  }
  char line[1024];
  bool got = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!got) return false;
  size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
  // A remembered path counts only while its file still exists, so a moved ROM reads as nothing
  // remembered.
  if (n == 0 || !lm_file_exists(line)) return false;
  std::memcpy(out, line, n + 1);
  return true;
}

}  // namespace

bool lm_try_cached_rom_name(const char* name, char* out) {
  if (!nonempty(name) || !out) return false;
  char path[1100];
  // The working folder comes first and the executable's folder second, so a copy in the working
  // folder wins.
  if (lm_cache_candidate_path(nullptr, name, path, sizeof path) && read_first_line(path, out)) return true;
  const char* exe = lm_exe_dir();
  // A name with a folder part would lead to the same file again, so there is no second try.
  if (!nonempty(exe) || has_dir_part(name)) return false;
  if (lm_cache_candidate_path(exe, name, path, sizeof path) && read_first_line(path, out)) return true;
  return false;
}

// The executable's folder takes the remembered paths only when a new file
// can be made there: a read-only program folder keeps none (the settings
// notice says they live in the working folder then), and no write to it is
// tried. The probe is a new file of its own name, removed at once.
static bool exe_dir_takes_files() {
  const char* dir = lm_exe_dir();
  if (!nonempty(dir)) return false;
  std::string probe = std::string(dir) + "/.launcher-write-probe-XXXXXX";
  // mkstemp replaces the X characters inside `probe`, so the removal below hits the file that was
  // really created.
  int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

// Stores one remembered value as a small file in `dir`, or relative to the working folder when
// `dir` is null or empty.
void lm_write_sidecar_in_dir(const char* dir, const char* name, const char* text) {
  if (!nonempty(name)) return;
  std::string path;
  if (!nonempty(dir)) {
    path = name;
  } else {
    path = dir;
    char last = path.back();
    if (last != '/' && last != '\\') path += "/";
    path += name;
  }
  // The same limit as the 1100-byte path buffers used for reading, terminator included; a longer
  // path writes nothing.
  if (path.size() > 1099) return;
  // No text means nothing to remember: the old file is removed so that a stale path does not come
  // back at the next start.
  if (!nonempty(text)) {
    std::remove(path.c_str());
    return;
  }
  std::string body = lm_ini_safe(text) + "\n";
  lm_write_file_atomic(path.c_str(), body.data(), body.size());
}

int lm_path_stem(const char* path, char* out) {
  if (!out) return 0;
  out[0] = 0;
  if (!path) return 0;
  std::string name = base_name(path);
  size_t dot = name.rfind('.');
  // A dot in first place is part of the name, so ".sfc" stays whole, while "Game.v1.SFC" loses its
  // last part and ends as "game.v1".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  // `out` must hold 128 bytes: at most 127 characters and the terminator.
  if (name.size() > 127) name.resize(127);
  // Only ASCII letters are lowered, so the result does not depend on the locale and bytes of UTF-8
  // text stay as they are.
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::memcpy(out, name.c_str(), name.size() + 1);
  return static_cast<int>(name.size());
}

// ---- ROM choice ----

bool launcher_model_set_rom(LauncherModel* m, const char* path) {
  if (!m) return false;
  // An SBI file belongs to a disc that is already chosen, so it does not replace the ROM. When it
  // is applied, the path it yields is chosen through this same function.
  if (path && ends_with_ci(path, ".sbi")) {
    m->status_text[0] = 0;
    if (m->rom_chosen && launcher_extensions_ask(m, LauncherAsk::sbi)) {
      char out[512] = {0};
      if (lm_apply_sbi(m, m->rom_path, path, out, sizeof out))
        return launcher_model_set_rom(m, out);
    } else {
      lm_copy_str(m->status_text, sizeof m->status_text,
                  "Select a supported disc first, then select its matching SBI file.");
    }
    return m->msu1_patch_offered;
  }
  m->status_text[0] = 0;
  m->rom_chosen = nonempty(path);
  lm_copy_str(m->rom_path, sizeof m->rom_path, path);
  // Everything derived from the previous ROM is dropped before the new one is looked at. A patched
  // path left behind would still be returned by launcher_model_effective_rom_path and start the
  // old game.
  m->rom_sha1_hex[0] = 0;
  m->patched_rom_path[0] = 0;
  m->patched_rom_sha1[0] = 0;
  m->msu1_patched_path[0] = 0;
  lm_copy_str(m->rom_file_name, sizeof m->rom_file_name, m->rom_chosen ? base_name(m->rom_path) : "(none)");
  m->rom_size_text[0] = 0;
  m->crc32_ok = m->sha256_ok = m->sha1_ok = false;
  if (m->rom_chosen) {
    // The size is known before anything is read or hashed: folders, FIFOs,
    // devices and files too large for any cartridge are refused here.
    RegularFile rf;
    int err = 0;
    // Opening only looks at the file (no read): the cartridge size rule
    // below decides what is too large.
    FileReadStatus st = regular_file_open(m->rom_path, UINT64_MAX, &rf, &err);
    long size = 0;
    if (st == FileReadStatus::kOk) {
      size = static_cast<long>(rf.size);
      ::close(rf.fd);
    }
    // Disc images skip both the 64 MB limit and the digests below.
    bool cart = !(m->profile && m->profile->disc_based);
    if (st == FileReadStatus::kMissing) {
      lm_copy_str(m->status_text, sizeof m->status_text, "This file does not exist.");
    } else if (st != FileReadStatus::kOk) {
      std::snprintf(m->status_text, sizeof m->status_text, "The chosen ROM cannot be used: %s.",
                    file_read_status_text(st, err).c_str());
    } else if (size <= 0) {
      lm_copy_str(m->status_text, sizeof m->status_text, "This file is empty.");
    } else if (cart && size > kMaxCartridgeBytes) {
      // No cartridge is that large: the file is not read at all.
      std::snprintf(m->status_text, sizeof m->status_text,
                    "This file is %.1f MB; no cartridge ROM is larger than 64 MB.", size / 1048576.0);
    } else {
      // This text also marks a usable file: where it stays empty it becomes "--" below, and
      // launcher_model_can_launch refuses on that. 131072 bytes are one Mbit, so a file of
      // 1,048,576 bytes reads "1.00 MB (8 Mbit)".
      std::snprintf(m->rom_size_text, sizeof m->rom_size_text, "%.2f MB (%ld Mbit)", size / 1048576.0,
                    size / 131072);
      if (cart) {
        uint8_t* data = nullptr;
        size_t len = 0;
        if (lm_read_whole_file(m->rom_path, &data, &len)) {
          const uint8_t* img = data;
          size_t n = len;
          // At 17 bytes or more, something is left after a 16-byte iNES header is taken off.
          if (len >= 17) {
            if (std::memcmp(data, "NES\x1a", 4) == 0) {
              img += 16;
              n -= 16;
            } else if (len % 1024 == 512) {
              img += 512;
              n -= 512;
            }
          }
          // The digests cover the image without its header, so a dump with a header and one
          // without verify alike.
          m->crc32_ok = m->has_crc32 && lantrel_crc32_compute(img, n) == m->expected_crc32;
          if (m->sha256_count > 0 && m->sha256_list) {
            uint8_t d[32];
            lantrel_sha256_compute(img, n, d);
            // The list holds alternatives: matching any one entry is enough.
            for (uint64_t i = 0; i < m->sha256_count; ++i)
              if (std::memcmp(d, m->sha256_list[i], 32) == 0) m->sha256_ok = true;
          }
          if (m->sha1_count > 0 && m->sha1_list) {
            std::string hex = sha1_hex_of(img, n);
            // This hash is stored just when the descriptor lists SHA-1 values.
            // launcher_model_prepare_rom_patch needs it and refuses without it.
            lm_copy_str(m->rom_sha1_hex, sizeof m->rom_sha1_hex, hex.c_str());
            for (uint64_t i = 0; i < m->sha1_count; ++i) {
              const char* e = m->sha1_list[i];
              // Entries that are not 40 characters long cannot be a SHA-1 and are passed over.
              if (!e || std::strlen(e) != 40) continue;
              if (strcasecmp(e, hex.c_str()) == 0) m->sha1_ok = true;
            }
          }
          // Without any digest to compare there is nothing to complain about, and the status line
          // stays empty.
          if (digests_given(m) && !every_given_digest_matched(m))
            rom_refusal_text(m, len, n, img != data, m->status_text, sizeof m->status_text);
          std::free(data);
        }
      }
    }
  }
  if (!m->rom_size_text[0]) lm_copy_str(m->rom_size_text, sizeof m->rom_size_text, "--");
  lm_update_disc_choice(m);
  // Offered only for a ROM whose CRC32 matched, and not while msu1_patch_done is set by an earlier
  // apply or skip.
  m->msu1_patch_offered =
      m->cap_msu1 && nonempty(m->msu1_patch_path) && m->rom_chosen && m->crc32_ok && !m->msu1_patch_done;
  return m->msu1_patch_offered;
}

const char* launcher_model_rom_path(LauncherModel* m) { return m ? m->rom_path : ""; }

bool launcher_model_rom_verified(const LauncherModel* m) {
  // Stricter than the launch test: with no digests given, a ROM does not count as verified.
  if (!m || !m->rom_chosen || !digests_given(m)) return false;
  return every_given_digest_matched(m);
}

bool launcher_model_can_launch(const LauncherModel* m) {
  // "--" is the size text launcher_model_set_rom leaves for a file that is absent, empty, too
  // large or otherwise refused.
  if (!m || !m->rom_chosen || std::strcmp(m->rom_size_text, "--") == 0) return false;
  // A patch that is switched on but has no file would start the plain game unannounced, so the
  // launch is held back.
  if (m->cap_rom_patch && m->settings.RomPatchEnabled && !m->settings.RomPatchPath[0]) return false;
  if (m->profile && m->profile->disc_based) {
    if (launcher_extensions_disc_identity(m).verdict == 0 || launcher_extensions_disc_identity(m).verdict == 3) return false;
  } else if (!every_given_digest_matched(m)) {
    return false;
  }
  if (launcher_model_bios_unready(m)) return false;
  return !m->job_busy;
}

// The user's own patch comes before the MSU-1 copy, and that before the chosen file. The pointer
// leads into the model, so its text changes with the next ROM or patch choice.
const char* launcher_model_effective_rom_path(const LauncherModel* m) {
  if (!m) return "";
  if (m->patched_rom_path[0]) return m->patched_rom_path;
  return m->msu1_patched_path[0] ? m->msu1_patched_path : m->rom_path;
}

// Remembers the chosen cartridge for the next start. Disc-based games, sets of several discs and
// models with the setup extension are left out here; lm_persist_setup_sidecars writes the files
// for a setup.
void lm_persist_cart_rom(LauncherModel* m) {
  if (!m || launcher_extensions_ask(m, LauncherAsk::setup) || launcher_model_disc_count(m) > 1 || (m->profile && m->profile->disc_based)) return;
  if (!m->rom_path[0] || !lm_file_exists(m->rom_path)) return;
  // A ROM that failed a digest is not remembered, so the next start does not bring it back.
  if (!every_given_digest_matched(m)) return;
  char full[PATH_MAX];
  // The absolute path still works when the next start has another working folder.
  if (!::realpath(m->rom_path, full)) return;
  size_t n = std::strlen(full);
  // 1023 is the longest line read_first_line can take back whole.
  if (n < 1 || n > 1023) return;
  const char* name = nonempty(m->rom_cache_name) ? m->rom_cache_name : "rom.cfg";
  char path[1100];
  if (lm_cache_candidate_path(nullptr, name, path, sizeof path)) lm_write_sidecar_in_dir(nullptr, path, full);
  // The second copy beside the executable lets lm_try_cached_rom_name find the ROM from any
  // working folder. A name with its own folder part has just one place.
  if (!has_dir_part(name) && exe_dir_takes_files()) lm_write_sidecar_in_dir(lm_exe_dir(), name, full);
}

// Writes rom.cfg, disc.cfg and bios.cfg to up to three folders and then tells the disc-set
// extension. A null value here makes lm_write_sidecar_in_dir remove the file concerned.
int lm_persist_setup_sidecars(LauncherModel* m) {
  if (!m) return 0;
  const char* rom = m->rom_path[0] ? m->rom_path : nullptr;
  const char* bios = (launcher_model_bios_offered(m) && m->settings.BiosPath[0]) ? m->settings.BiosPath : nullptr;
  std::string disc_text;
  const char* disc = rom;
  std::string paths[8];
  int disc_count = launcher_model_disc_count(m);
  if (disc_count >= 2) {
    bool any_open = false;
    for (int i = 0; i < disc_count; ++i) {
      paths[i] = launcher_model_disc_path(m, i);
      if (i) disc_text += "\n";
      disc_text += paths[i];
      any_open |= lm_file_exists(paths[i].c_str());
    }
    // A list over 4159 bytes, or one of which no disc file exists, is not stored; the single ROM
    // path takes its place.
    disc = (disc_text.size() > 4159 || !any_open) ? rom : disc_text.c_str();
  }
  // The empty first entry is the working folder. The executable's folder joins it when files can
  // be made there.
  std::string dirs[3] = {"", exe_dir_takes_files() ? lm_exe_dir() : "", ""};
  int ndirs = dirs[1].empty() ? 1 : 2;
  const std::string built = launcher_model_prepared_path(m);
  if (!built.empty()) {
    size_t sep = built.find_last_of("/\\");
    // The folder of the prepared path becomes the last target. A separator at position 0 would
    // leave an empty name, which means the working folder, so it is excluded.
    if (sep != std::string::npos && sep >= 1 && sep <= 1023) dirs[ndirs++] = built.substr(0, sep);
  }
  for (int i = 0; i < ndirs; ++i) {
    const char* dir = dirs[i].empty() ? nullptr : dirs[i].c_str();
    lm_write_sidecar_in_dir(dir, "rom.cfg", rom);
    lm_write_sidecar_in_dir(dir, "disc.cfg", disc);
    lm_write_sidecar_in_dir(dir, "bios.cfg", bios);
  }
  // These pointers lead into `paths`, so they are valid only until this function returns.
  const char* arr[8];
  int n = disc_count >= 2 ? (disc_count > 8 ? 8 : disc_count) : 0;
  for (int i = 0; i < n; ++i) arr[i] = paths[i].c_str();
  const LauncherDiscSet* t = launcher_extensions_disc_set();
  // Without a disc-set extension nothing more is saved, and the result is 0.
  return t ? t->saved(m, rom ? rom : "", arr, n, bios ? bios : "") : 0;
}

// ---- ROM patches ----

void launcher_model_set_rom_patch(LauncherModel* m, const char* path) {
  if (!m || !m->cap_rom_patch) return;
  lm_copy_str(m->settings.RomPatchPath, sizeof m->settings.RomPatchPath, path);
  // Choosing a patch switches it on at once, and an empty path switches it off. The prepared copy
  // belonged to the previous patch and is forgotten below.
  m->settings.RomPatchEnabled = m->settings.RomPatchPath[0] ? 1 : 0;
  m->patched_rom_path[0] = 0;
  m->patched_rom_sha1[0] = 0;
  m->rom_patch_status[0] = 0;
}

// Beyond switching the patch off, this wipes the recorded result in the settings, so no hash of an
// earlier patched image is left there.
void launcher_model_clear_rom_patch(LauncherModel* m) {
  if (!m) return;
  m->settings.RomPatchEnabled = 0;
  m->settings.RomPatchPath[0] = 0;
  m->settings.PatchedRomPath[0] = 0;
  m->settings.PatchedSha1[0] = 0;
  m->settings.PatchedCrc32[0] = 0;
  m->patched_rom_path[0] = 0;
  m->patched_rom_sha1[0] = 0;
  m->rom_patch_status[0] = 0;
}

void launcher_model_toggle_rom_patch(LauncherModel* m) {
  if (!m || !m->cap_rom_patch) return;
  if (m->settings.RomPatchPath[0]) {
    m->settings.RomPatchEnabled = !m->settings.RomPatchEnabled;
    // Switching either way drops the prepared copy from the model. The effective path then falls
    // back until launcher_model_prepare_rom_patch has run again.
    m->patched_rom_path[0] = 0;
    m->patched_rom_sha1[0] = 0;
  } else {
    m->settings.RomPatchEnabled = 0;
    lm_copy_str(m->rom_patch_status, sizeof m->rom_patch_status, "Select a patch file first.");
  }
}

namespace {

bool patch_fail(LauncherModel* m, const char* why) {
  lm_copy_str(m->rom_patch_status, sizeof m->rom_patch_status, why);
  return false;
}

// Keeps the ROM's own extension for the cached copy: "Game.sfc" gives ".sfc". Without a dot, or
// with 13 or more characters counting the dot, it is ".rom".
std::string cache_extension(const char* rom) {
  const char* name = base_name(rom);
  const char* dot = std::strrchr(name, '.');
  if (!dot || std::strlen(dot) >= 13) return ".rom";
  return dot;
}

}  // namespace

// Builds the patched copy that launcher_model_effective_rom_path then returns. False means the
// launch should not go on, with the reason in rom_patch_status; having no patch to apply is a
// success.
bool launcher_model_prepare_rom_patch(LauncherModel* m) {
  if (!m) return true;
  LauncherSettings& s = m->settings;
  if (!m->cap_rom_patch || !s.RomPatchEnabled) {
    m->patched_rom_path[0] = 0;
    m->patched_rom_sha1[0] = 0;
    // With no patch in force, the settings record the plain ROM and no patched hashes.
    lm_copy_str(s.PatchedRomPath, sizeof s.PatchedRomPath, m->rom_path);
    s.PatchedSha1[0] = 0;
    s.PatchedCrc32[0] = 0;
    return true;
  }
  // The source hash is part of the cache file's name, so a ROM verified by other digests alone is
  // not enough.
  if (!launcher_model_rom_verified(m) || !m->rom_sha1_hex[0])
    return patch_fail(m, "The source ROM must verify before applying a patch.");
  if (!s.RomPatchPath[0] || !nonempty(m->rom_patch_cache_dir))
    return patch_fail(m, "Patch file or cache directory is unavailable.");
  uint8_t *src = nullptr, *patch = nullptr;
  size_t src_size = 0, patch_size = 0;
  if (!lm_read_whole_file(m->rom_path, &src, &src_size) || !lm_read_whole_file(s.RomPatchPath, &patch, &patch_size)) {
    // Either pointer may still be null here, which free accepts.
    std::free(src);
    std::free(patch);
    return patch_fail(m, "Could not read the source ROM or patch file.");
  }
  std::vector<uint8_t> out;
  uint8_t* res = nullptr;
  size_t res_size = 0;
  bool applied = rom_patch_apply(src, src_size, patch, patch_size, &res, &res_size) != 0;
  // Copied into the vector so that the patcher's buffer can be freed at once and the exits below
  // have nothing to release.
  if (applied) out.assign(res, res + res_size);
  std::free(res);
  std::string patch_sha = sha1_hex_of(patch, patch_size);
  std::free(src);
  std::free(patch);
  if (!applied) return patch_fail(m, "Patch rejected: wrong source, invalid data, or checksum failure.");
  std::string img_sha = sha1_hex_of(out.data(), out.size());
  // An expected hash ties this program to one patch release: a patch that applies well but yields
  // another image is refused.
  if (nonempty(m->patched_rom_expected_sha1) && strcasecmp(img_sha.c_str(), m->patched_rom_expected_sha1) != 0)
    return patch_fail(m, "This executable was built for a different patch release.");
  std::snprintf(s.PatchedCrc32, sizeof s.PatchedCrc32, "%08x",
                static_cast<unsigned>(lantrel_crc32_compute(out.data(), out.size())));
  std::string dir = m->rom_patch_cache_dir;
  const char* sep = (dir.back() == '/' || dir.back() == '\\') ? "" : "/";
  // The name joins the source hash and the patch hash, so another ROM or another patch gets a file
  // of its own, and the same pair writes to the same file again.
  std::string cache = dir + sep + m->rom_sha1_hex + "-" + patch_sha + cache_extension(m->rom_path);
  if (cache.size() >= 512) return patch_fail(m, "The patched-ROM cache path is too long.");
  if (!lm_write_file_atomic(cache.c_str(), out.data(), out.size()))
    return patch_fail(m, "Could not write the patched-ROM cache.");
  // Set after the write has succeeded, so the effective path cannot name a copy that was not
  // written.
  lm_copy_str(m->patched_rom_path, sizeof m->patched_rom_path, cache.c_str());
  lm_copy_str(m->patched_rom_sha1, sizeof m->patched_rom_sha1, img_sha.c_str());
  lm_copy_str(s.PatchedSha1, sizeof s.PatchedSha1, img_sha.c_str());
  // Despite its name, this setting holds the source ROM's path; the cache file's path is in the
  // model's patched_rom_path.
  lm_copy_str(s.PatchedRomPath, sizeof s.PatchedRomPath, m->rom_path);
  lm_copy_str(m->rom_patch_status, sizeof m->rom_patch_status, "Patch prepared and checksum-verified.");
  return true;
}

// Puts ".msu1" before the extension and keeps the folder: "/roms/Game.sfc" becomes
// "/roms/Game.msu1.sfc", and a name without a dot, "Game", becomes "Game.msu1".
void lm_msu1_output_path(const char* rom, char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  if (!rom) return;
  const char* name = base_name(rom);
  const char* dot = std::strrchr(name, '.');
  // Counts the closing slash too, so the folder part can be printed as it stands.
  int dir_len = static_cast<int>(name - rom);
  int stem_len = static_cast<int>(dot ? dot - name : static_cast<long>(std::strlen(name)));
  std::snprintf(out, size, "%.*s%.*s.msu1%s", dir_len, rom, stem_len, name, dot ? dot : "");
}

// Writes the patched copy beside the chosen ROM. On each failure the flags stay as they were, so
// the offer remains open and can be tried again.
void launcher_model_apply_msu1_patch(LauncherModel* m) {
  if (!m || !m->msu1_patch_offered || !m->rom_chosen || !nonempty(m->msu1_patch_path)) return;
  // The patch addresses the bare cartridge image, so a copier header is
  // stripped first and the copy is written without it.
  uint8_t *rom = nullptr, *patch = nullptr;
  size_t rom_size = 0, patch_size = 0;
  if (!lm_read_whole_file(m->rom_path, &rom, &rom_size) || !lm_read_whole_file(m->msu1_patch_path, &patch, &patch_size)) {
    std::free(rom);
    std::free(patch);
    return;
  }
  // The same 512-byte rule as in launcher_model_set_rom, so the patch meets the image whose
  // digests were checked.
  size_t header = (rom_size >= 17 && rom_size % 1024 == 512) ? 512 : 0;
  std::vector<uint8_t> out;
  uint8_t* res = nullptr;
  size_t res_size = 0;
  bool ok = ips_apply(rom + header, rom_size - header, patch, patch_size, &res, &res_size) != 0;
  if (ok) out.assign(res, res + res_size);
  std::free(res);
  std::free(rom);
  std::free(patch);
  if (!ok) {
    std::fprintf(stderr, "launcher: IPS patch failed (%s)\n", m->msu1_patch_path);
    return;
  }
  char path[600];
  lm_msu1_output_path(m->rom_path, path, sizeof path);
  if (!lm_write_file_atomic(path, out.data(), out.size())) {
    std::fprintf(stderr, "launcher: cannot write %s\n", path);
    return;
  }
  std::fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", path);
  m->msu1_patch_done = true;
  m->msu1_patch_offered = false;
  // The original stays the verified source; the patched copy is what gets played.
  lm_copy_str(m->msu1_patched_path, sizeof m->msu1_patched_path, path);
}

void launcher_model_skip_msu1_patch(LauncherModel* m) {
  if (!m || !m->msu1_patch_offered) return;
  m->msu1_patch_offered = false;
  // Marking it done keeps launcher_model_set_rom from making the offer again.
  m->msu1_patch_done = true;
}

// ---- battery save ----

namespace {

// The first backup name not yet taken: "<save>.bak", then "<save>.bak.2"
// up to "<save>.bak.99"; empty when every one is taken. An older backup is
// never overwritten by a newer one.
std::string free_backup_path(const char* save) {
  for (int n = 1; n <= kSaveBackupsKept; ++n) {
    std::string bak = std::string(save) + ".bak";
    if (n > 1) bak.append(".").append(std::to_string(n));
    if (lm_file_missing(bak.c_str())) return bak;
  }
  return "";
}

// Copies the save to a backup of its own (`used`) when it exists; false when
// a backup was needed and could not be made.
bool backup_save(const char* save, bool* existed, std::string* used = nullptr) {
  *existed = !lm_file_missing(save);
  // No save means nothing to protect, which counts as success.
  if (!*existed) return true;
  std::string bak = free_backup_path(save);
  // Handed out even when the backup fails: an empty name tells launcher_model_clear_sram that all
  // names were taken, a filled one that the copy itself failed.
  if (used) *used = bak;
  return !bak.empty() && lm_copy_file(save, bak.c_str());
}

// The battery-save bytes the game keeps, as the descriptor tells: for the
// chosen ROM, or with no ROM chosen the game's own (a null path). Never the
// size of the save already there: that may be a file of another size that
// was imported while the size was not known. 0: unknown, or the descriptor
// takes saves of any size.
uint32_t battery_save_size(const LauncherModel* m) {
  if (!m->save_size_for_rom) return 0;
  // The effective path is asked about, since a patched copy is what will be played and may keep
  // saves of another size.
  return m->save_size_for_rom(m->rom_chosen ? launcher_model_effective_rom_path(m) : nullptr);
}

// A save no write may go to: one another running copy of the game holds,
// or a name no write may go through (a link whose target is gone, a link
// loop), named in the status line and on standard error.
bool save_unwritable(LauncherModel* m) {
  if (sram_in_use_elsewhere(m->save_path)) {
    lm_copy_str(m->status_text, sizeof m->status_text,
                "The save is in use by another copy of the game that is running; close it first.");
    return true;
  }
  std::string why;
  if (halvex_write_target(m->save_path, nullptr, &why)) return false;
  std::snprintf(m->status_text, sizeof m->status_text, "The save file %s is kept as it is: %s.", m->save_path,
                why.c_str());
  std::fprintf(stderr, "[launcher] Not writing %s: %s\n", m->save_path, why.c_str());
  return true;
}

}  // namespace

// Replaces the battery save with the file at `path`. The checks come first, then the backup, then
// the copy, so no refusal touches the save and the old one is stored before it is overwritten.
bool launcher_model_import_sram(LauncherModel* m, const char* path) {
  if (!m || !nonempty(m->save_path) || !nonempty(path)) return false;
  // The game keeps battery saves of one size: a file of another size is
  // not one of its saves (it would be loaded in part and cut at exit).
  uint32_t want = battery_save_size(m);
  if (want) {
    struct stat st;
    // A path that cannot be examined or is no regular file is not judged here; the copy below
    // decides about it.
    if (::stat(path, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) != want) {
      std::snprintf(m->status_text, sizeof m->status_text,
                    "Not imported: %s is %llu bytes, but %s keeps battery saves of %u bytes.", base_name(path),
                    static_cast<unsigned long long>(st.st_size), m->title ? m->title : "this game",
                    static_cast<unsigned>(want));
      return false;
    }
  }
  if (save_unwritable(m)) return false;
  bool existed = false;
  std::string bak;
  // No import without a backup: going on would destroy the only copy of the old save.
  if (!backup_save(m->save_path, &existed, &bak)) {
    lm_copy_str(m->status_text, sizeof m->status_text, "Could not back up the save file; nothing was imported.");
    return false;
  }
  if (!lm_copy_file(path, m->save_path)) {
    lm_copy_str(m->status_text, sizeof m->status_text, "Could not import the save file.");
    return false;
  }
  if (existed)
    std::snprintf(m->status_text, sizeof m->status_text, "Save imported. The old save is kept as %s.", bak.c_str());
  else
    lm_copy_str(m->status_text, sizeof m->status_text, "Save imported.");
  // Marks the text as good news, so the status line can tell it from an error.
  launcher_model_mark_status_notice(m);
  return true;
}

void launcher_model_mark_status_notice(LauncherModel* m) {
  if (m) lm_copy_str(m->status_notice, sizeof m->status_notice, m->status_text);
}

bool launcher_model_status_is_notice(const LauncherModel* m) {
  // Compares the texts themselves, so a message set later stops being a notice without anyone
  // having to clear the mark.
  return m && m->status_text[0] && std::strcmp(m->status_text, m->status_notice) == 0;
}

bool launcher_model_clear_sram(LauncherModel* m) {
  if (!m || !nonempty(m->save_path)) return false;
  // A save reached through a symbolic link (into a synced folder, say) is
  // emptied where it lies, so the link keeps naming it; an empty one is
  // already clear.
  struct stat lst, st;
  bool linked = ::lstat(m->save_path, &lst) == 0 && S_ISLNK(lst.st_mode);
  // Without this test, clearing an already empty linked save would use up another backup name for
  // an empty file.
  if (linked && ::stat(m->save_path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) return false;
  if (save_unwritable(m)) return false;
  bool existed = false;
  std::string bak;
  if (!backup_save(m->save_path, &existed, &bak)) {
    // An empty name means that every backup slot is taken, which the user can solve by moving
    // files; otherwise the copy failed.
    if (bak.empty())
      std::snprintf(m->status_text, sizeof m->status_text,
                    "The save was kept: its %d backups (%s.bak ...) are all in place; move some away first.",
                    kSaveBackupsKept, base_name(m->save_path));
    else
      lm_copy_str(m->status_text, sizeof m->status_text, "Could not back up the save file; it was kept.");
    return false;
  }
  // There was no save, so nothing was cleared, and the status line is left alone.
  if (!existed) return false;
  // Removing a linked save would delete the link and leave the data behind it, so a link's target
  // is emptied and only a plain file is removed.
  if (linked ? !lm_write_file_atomic(m->save_path, "", 0) : std::remove(m->save_path) != 0) {
    lm_copy_str(m->status_text, sizeof m->status_text, "Could not remove the save file; it was kept.");
    return false;
  }
  std::snprintf(m->status_text, sizeof m->status_text, "Save cleared. The old save is kept as %s.", bak.c_str());
  launcher_model_mark_status_notice(m);
  return true;
}

void launcher_model_open_config(LauncherModel* m, int player) {
  if (!m) return;
  m->view = kViewController;
  // Players are numbered from 0 to 7; a number outside goes to the nearer end, so 9 opens player
  // 7.
  m->config_player = player < 0 ? 0 : (player > 7 ? 7 : player);
}

