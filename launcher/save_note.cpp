/*
 * Answers from one static NoteCache, so a repeated call costs little more than two stat calls and
 * a string compare. A changed key from note_key makes it look again at the save's copies, while
 * the costlier save size query waits for another ROM or callback. The returned text lives in the
 * cache and is overwritten by the next change, so use it at once and call from one thread.
 */
#include "launcher/save_note.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/atomic_file.h"
#include "runtime/state/battery_ram.h"

namespace {

struct NoteCache {
  std::string key;
  uint32_t want = 0;
  std::string rom;
  char text[320] = "";
};

// What the note depends on: the ROM, the save's size and time, and the
// time of the folder its numbered copies would go in.
std::string note_key(const LauncherModel* m, const char* rom) {
  std::string target;
  if (!halvex_write_target(m->save_path, &target)) return "";
  // Zeroed first, so a save that does not exist yet gives a steady key of zeros, which changes
  // once the file appears.
  struct stat f {}, d {};
  ::stat(target.c_str(), &f);
  // Finds the folder: "saves/a.srm" gives "saves", "/a.srm" gives "/" because a cut of 0 is raised
  // to 1, and a bare "a.srm" gives ".".
  size_t cut = target.rfind('/');
  ::stat(cut == std::string::npos ? "." : target.substr(0, cut ? cut : 1).c_str(), &d);
  char k[160];
  std::snprintf(k, sizeof k, "%lld/%lld.%ld/%lld.%ld", static_cast<long long>(f.st_size),
                static_cast<long long>(f.st_mtim.tv_sec), f.st_mtim.tv_nsec, static_cast<long long>(d.st_mtim.tv_sec),
                d.st_mtim.tv_nsec);
  return std::string(rom) + "|" + target + "|" + k;
}

}  // namespace

const char* launcher_model_save_note(LauncherModel* m) {
  static NoteCache c;
  if (!m || !m->save_path || !*m->save_path || !m->save_size_for_rom || !m->rom_chosen) return nullptr;
  const char* rom = launcher_model_effective_rom_path(m);
  if (!rom) return nullptr;
  std::string key = note_key(m, rom);
  if (key.empty()) return nullptr;
  if (key != c.key) {
    c.key = key;
    // The ROM's save size (a console is built to learn it): once per ROM.
    char fn[32];
    std::snprintf(fn, sizeof fn, "%p|", reinterpret_cast<void*>(m->save_size_for_rom));
    if (c.rom != fn + std::string(rom)) {
      c.rom = fn + std::string(rom);
      c.want = m->save_size_for_rom(rom);
    }
    long had = 0;
    c.text[0] = 0;
    if (c.want && sram_other_size_unkept(m->save_path, c.want, &had))
      std::snprintf(c.text, sizeof c.text,
                    "This save holds %ld bytes, not the %u the game keeps, and every name for a copy of it (%s.1 to "
                    ".999) is taken: the game will not save this session. Move some of those copies away.",
                    had, static_cast<unsigned>(c.want), m->save_path);
  }
  return c.text[0] ? c.text : nullptr;
}
