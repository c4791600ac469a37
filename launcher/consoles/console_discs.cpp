// The disc set of a disc-based console's model: the descriptor's discs, the
// paths chosen for them and the chosen disc, behind the core's disc calls.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/consoles/consoles_module.h"
#include "launcher/consoles/consoles_state.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_model.h"
#include "launcher/lm_files.h"

namespace {

bool nonempty(const char* s) { return s && *s; }

// Guards each use of an index into the descriptor's discs, and is also false when there is no set.
bool in_set(const LauncherConsolesState& s, int i) { return s.discs && i >= 0 && i < s.disc_count; }

// A disc without a positive number takes its position counted from 1, so index 0 becomes 1. The
// caller must have checked the index.
int number_of(const LauncherConsolesState& s, int i) {
  int n = s.discs[i].number;
  return n > 0 ? n : i + 1;
}

const LauncherConsolesState& st(const LauncherModel* m) { return *launcher_consoles_state(m); }

int count(const LauncherModel* m) { return st(m).disc_count; }

// Gives -1 for an empty set, otherwise an index that is in range: a stored 5 in a set of 3 gives
// 2.
int selected(const LauncherModel* m) {
  const LauncherConsolesState& s = st(m);
  if (s.disc_count <= 0) return -1;
  return std::clamp(static_cast<int>(s.disc_selected), 0, s.disc_count - 1);
}

int number(const LauncherModel* m, int i) { return in_set(st(m), i) ? number_of(st(m), i) : 0; }

// A made-up label is written to the disc's own buffer in the state, so the pointer outlives the
// call and labels of different discs do not overwrite each other.
const char* label(LauncherModel* m, int i) {
  LauncherConsolesState& s = *launcher_consoles_state(m);
  if (!in_set(s, i)) return "";
  if (nonempty(s.discs[i].label)) return s.discs[i].label;
  std::snprintf(s.disc_labels[i], sizeof s.disc_labels[i], "Disc %d", number_of(s, i));
  return s.disc_labels[i];
}

// A path chosen by the user wins over the descriptor's default. The result is an empty string, not
// null, when there is none.
const char* path(const LauncherModel* m, int i) {
  const LauncherConsolesState& s = st(m);
  if (!in_set(s, i)) return "";
  if (s.disc_paths[i][0]) return s.disc_paths[i];
  return nonempty(s.discs[i].default_path) ? s.discs[i].default_path : "";
}

// The file name part of the default path, after the last separator of either kind:
// "discs/game.cue" gives "game.cue".
const char* suggested_name(const LauncherModel* m, int i) {
  const LauncherConsolesState& s = st(m);
  if (!in_set(s, i) || !nonempty(s.discs[i].default_path)) return "";
  const char* p = s.discs[i].default_path;
  const char* a = std::strrchr(p, '/');
  const char* b = std::strrchr(p, '\\');
  const char* sep = a > b ? a : b;
  return sep ? sep + 1 : p;
}

// Storing null or an empty path removes the choice, and path() falls back to the default.
void store_path(LauncherModel* m, int i, const char* p) {
  LauncherConsolesState& s = *launcher_consoles_state(m);
  if (in_set(s, i)) lm_copy_str(s.disc_paths[i], sizeof s.disc_paths[i], p ? p : "");
}

// True only when the selection really changes, so choosing the current disc again reports false.
bool select(LauncherModel* m, int i) {
  LauncherConsolesState& s = *launcher_consoles_state(m);
  if (!in_set(s, i) || i == s.disc_selected) return false;
  s.disc_selected = i;
  return true;
}

// Matches the model's new image to a disc of the set, by whole path or by file name without its
// extension, and selects the first match. "b/Game 2.cue" thus finds a disc listed as "a/Game
// 2.bin". An image that matches none becomes the selected disc's path if the user chose it.
void rom_changed(LauncherModel* m) {
  LauncherConsolesState& s = *launcher_consoles_state(m);
  if (!s.discs || s.disc_count <= 0) {
    s.disc_selected = -1;
    return;
  }
  // Brought into range first, because the index is used below to store a path.
  if (s.disc_selected < 0 || s.disc_selected >= s.disc_count) s.disc_selected = 0;
  if (m->rom_path[0]) {
    char stem[128], other[128];
    lm_path_stem(m->rom_path, stem);
    int found = -1;
    for (int i = 0; i < s.disc_count && found < 0; ++i) {
      const char* p = path(m, i);
      if (!*p) continue;
      lm_path_stem(p, other);
      // Empty stems are left out, as two of them would compare equal and select the wrong disc.
      if (std::strcmp(p, m->rom_path) == 0 || (stem[0] && std::strcmp(stem, other) == 0)) found = i;
    }
    if (found >= 0)
      s.disc_selected = found;
    else if (m->rom_chosen)
      lm_copy_str(s.disc_paths[s.disc_selected], sizeof s.disc_paths[0], m->rom_path);
  }
  m->settings.DiscSlot = number_of(s, s.disc_selected);
}

// False when the host has no handler. The handler writes its message straight into the model's
// status line.
bool apply_sbi(LauncherModel* m, const char* disc, const char* sbi, char* out, size_t cap) {
  LauncherSbiHandlerFn h = st(m).sbi_handler;
  return h && h(disc, sbi, out, cap, m->status_text, sizeof m->status_text);
}

// Two or more discs go to the host's set callback, whose result is returned. Otherwise the
// single-image callback runs and the result is 0.
int saved(LauncherModel* m, const char* rom, const char* const* discs, int n, const char* bios) {
  const LauncherConsolesState& s = st(m);
  if (n >= 2 && s.discs_saved) return s.discs_saved(m->host_user, discs, n, bios);
  if (s.media_saved) s.media_saved(m->host_user, rom, bios);
  return 0;
}

}  // namespace

const LauncherDiscSet kConsoleDiscSet = {.count = count,
                                         .selected = selected,
                                         .number = number,
                                         .label = label,
                                         .path = path,
                                         .suggested_name = suggested_name,
                                         .store_path = store_path,
                                         .select = select,
                                         .rom_changed = rom_changed,
                                         .apply_sbi = apply_sbi,
                                         .saved = saved};

void consoles_discs_init(LauncherModel* m, const LauncherGameDesc* d) {
  LauncherConsolesState& s = *launcher_consoles_state(m);
  if (d) {
    s.sbi_handler = d->sbi_handler;
    s.media_saved = d->media_saved;
    s.discs_saved = d->discs_saved;
  }
  // The leading entries with a default path.
  if (d && d->discs && d->disc_count > 0 && nonempty(d->discs[0].default_path)) {
    // The state keeps a pointer to the descriptor's array, not a copy, so the array must outlive
    // the model.
    s.discs = d->discs;
    // Counting stops at 8 or at the first disc without a default path: if only the third of four
    // lacks one, the set has 2.
    int n = 0;
    while (n < 8 && n < d->disc_count && nonempty(d->discs[n].default_path)) ++n;
    s.disc_count = n;
  }
  // The saved slot counts from 1: in a set of 3, slot 2 gives index 1, 0 gives 0 and 9 gives 2.
  // The call after it may still pick another disc to match the image.
  s.disc_selected = s.disc_count > 0 ? std::clamp(m->settings.DiscSlot - 1, 0, s.disc_count - 1) : -1;
  rom_changed(m);
}
