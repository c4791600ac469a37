// Media of other consoles: disc sets and disc identity. All of it stays
// inert for a descriptor that offers none of it.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>
#include <string>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_digest.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/lm_files.h"
#include "base/file_read.h"

namespace {

// Answers questions about a console's discs by forwarding them to the LauncherDiscSet table of the
// extensions, with neutral values when there is no table. On top of that it tests whether images
// can be opened, makes the selected disc the launcher's ROM, and finds the other discs of a set by
// changing the number in a file name. Path changes go through launcher_model_set_disc_path, which
// keeps table and ROM in step. The last two functions judge the mounted disc for netplay from its
// identity record.
bool nonempty(const char* s) { return s && *s; }


// A disc image that can be read: a regular file (checked without blocking).
bool opens(const char* path) {
  if (!nonempty(path)) return false;
  // The file is opened only as a test and closed again, so a later reader has to open it anew and
  // handle its own failure.
  RegularFile f;
  if (regular_file_open(path, UINT64_MAX, &f) != FileReadStatus::kOk) return false;
  ::close(f.fd);
  return true;
}

bool disc_based(const LauncherModel* m) { return m->profile && m->profile->disc_based; }

}  // namespace

// ---- disc sets (kept by the module that serves the console) ----

namespace {

// Null for a null model too, so the one test of t in each caller covers both a missing model and a
// missing table.
const LauncherDiscSet* set_of(const LauncherModel* m) { return m ? launcher_extensions_disc_set() : nullptr; }

}  // namespace

int launcher_model_disc_count(const LauncherModel* m) {
  const LauncherDiscSet* t = set_of(m);
  return t ? t->count(m) : 0;
}

int launcher_model_disc_number(const LauncherModel* m, int i) {
  const LauncherDiscSet* t = set_of(m);
  return t ? t->number(m, i) : 0;
}

const char* launcher_model_disc_label(LauncherModel* m, int i) {
  const LauncherDiscSet* t = set_of(m);
  return t ? t->label(m, i) : "";
}

const char* launcher_model_disc_path(const LauncherModel* m, int i) {
  const LauncherDiscSet* t = set_of(m);
  return t ? t->path(m, i) : "";
}

// A slot without a path is not ready, as opens refuses an empty one. The file is tested again on
// each call.
bool launcher_model_disc_ready(const LauncherModel* m, int i) { return opens(launcher_model_disc_path(m, i)); }

int launcher_model_discs_ready_count(const LauncherModel* m) {
  int n = 0, count = launcher_model_disc_count(m);
  for (int i = 0; i < count; ++i) n += launcher_model_disc_ready(m, i) ? 1 : 0;
  return n;
}

// -1 without a table, which matches no valid index.
int launcher_model_disc_selected(const LauncherModel* m) {
  const LauncherDiscSet* t = set_of(m);
  return t ? t->selected(m) : -1;
}

const char* launcher_model_disc_suggested_name(const LauncherModel* m, int i) {
  const LauncherDiscSet* t = set_of(m);
  return t ? t->suggested_name(m, i) : "";
}

void launcher_model_select_disc(LauncherModel* m, int i) {
  const LauncherDiscSet* t = set_of(m);
  // When the table refuses the selection, the ROM stays as it is.
  if (!t || !t->select(m, i)) return;
  std::string path = launcher_model_disc_path(m, i);
  launcher_model_set_rom(m, path.c_str());
}

bool lm_apply_sbi(LauncherModel* m, const char* disc, const char* sbi, char* out, size_t cap) {
  const LauncherDiscSet* t = set_of(m);
  return t && t->apply_sbi(m, disc, sbi, out, cap);
}

void lm_update_disc_choice(LauncherModel* m) {
  if (!m) return;
  // The table learns of the new ROM before the extensions hear disc_chosen.
  if (const LauncherDiscSet* t = set_of(m)) t->rom_changed(m);
  if (disc_based(m)) launcher_extensions_tell(m, LauncherTell::disc_chosen);
}

void launcher_model_set_disc_path(LauncherModel* m, int i, const char* path) {
  // Also the null guard for the rest of the function: without a model or a table the count is 0
  // and every index is refused, so m and set_of(m) can be used below.
  if (i < 0 || i >= launcher_model_disc_count(m)) return;
  std::string use = path ? path : "";
  size_t n = use.size();
  // An SBI file is not a disc image, so it is applied to the disc already in this slot instead of
  // being stored. The ending is compared without regard to case: "game.SBI" has 8 characters and
  // is compared from offset 4.
  if (n >= 4 && strcasecmp(use.c_str() + n - 4, ".sbi") == 0) {
    m->status_text[0] = 0;
    std::string disc = launcher_model_disc_path(m, i);
    if (disc.empty() || !launcher_extensions_ask(m, LauncherAsk::sbi)) {
      lm_copy_str(m->status_text, sizeof m->status_text,
                  "Select a supported disc first, then select its matching SBI file.");
      return;
    }
    char out[512] = {0};
    // On failure the slot keeps its path; on success the path written to out is stored in place of
    // the SBI file's.
    if (!lm_apply_sbi(m, disc.c_str(), use.c_str(), out, sizeof out)) return;
    use = out;
  }
  set_of(m)->store_path(m, i, use.c_str());
  // Only the selected slot affects the ROM. The path is read back from the table, so the ROM gets
  // what was actually stored.
  if (i == launcher_model_disc_selected(m)) {
    std::string p = launcher_model_disc_path(m, i);
    launcher_model_set_rom(m, p.c_str());
  }
}

namespace {

// Replaces every "<word><sep><from>" not followed by a digit (the word
// compared without regard to case) with the word and separator as written
// followed by `to`. Empty when nothing was replaced.
std::string replace_disc_number(const std::string& src, const char* word, const char* sep, int from, int to) {
  std::string pat_tail = std::string(sep) + std::to_string(from);
  size_t wl = std::strlen(word);
  std::string out;
  bool any = false;
  size_t i = 0;
  while (i < src.size()) {
    // The length test comes first and keeps both comparisons inside src. For "Game (Disc 1).cue"
    // with from 1 and to 2, the hit is at i = 6 and end is 12, the closing bracket, so the result
    // is "Game (Disc 2).cue".
    bool hit = i + wl + pat_tail.size() <= src.size() && strncasecmp(src.c_str() + i, word, wl) == 0 &&
               src.compare(i + wl, pat_tail.size(), pat_tail) == 0;
    size_t end = i + wl + pat_tail.size();
    if (hit && (end >= src.size() || !std::isdigit(static_cast<unsigned char>(src[end])))) {
      out.append(src, i, wl + std::strlen(sep));
      out += std::to_string(to);
      i = end;
      any = true;
    } else {
      out += src[i++];
    }
  }
  return any ? out : std::string();
}

}  // namespace

int launcher_model_autofill_sibling_discs(LauncherModel* m) {
  int count = launcher_model_disc_count(m);
  if (count < 2) return 0;
  int source = -1;
  // The first disc that can be opened is the pattern for all the others.
  for (int i = 0; i < count && source < 0; ++i)
    if (launcher_model_disc_ready(m, i)) source = i;
  if (source < 0) return 0;
  std::string src = launcher_model_disc_path(m, source);
  int from = launcher_model_disc_number(m, source), filled = 0;
  for (int j = 0; j < count; ++j) {
    // Slots that already open are never replaced.
    if (j == source || launcher_model_disc_ready(m, j)) continue;
    int to = launcher_model_disc_number(m, j);
    if (to == from) continue;
    static const char* const kWords[] = {"disc", "cd"};
    static const char* const kSeps[] = {" ", ""};
    bool done = false;
    // Tries "disc 1", "disc1", "cd 1" and "cd1" in this order and takes the first candidate that
    // exists. The done flag is needed because a break would leave only the inner loop.
    for (const char* w : kWords)
      for (const char* sep : kSeps) {
        if (done) continue;
        std::string cand = replace_disc_number(src, w, sep, from, to);
        // Paths of up to 511 characters are accepted, which leaves room for the terminator in a
        // 512-byte buffer.
        if (cand.empty() || cand.size() >= 512 || !opens(cand.c_str())) continue;
        launcher_model_set_disc_path(m, j, cand.c_str());
        ++filled;
        done = true;
      }
  }
  return filled;
}

bool launcher_model_netplay_disc_ok(const LauncherModel* m) {
  if (!m || !launcher_extensions_ask(m, LauncherAsk::netplay)) return false;
  // Without discs there is no identity to check, so offering netplay is enough.
  if (!disc_based(m)) return true;
  const LauncherDiscIdentity& id = launcher_extensions_disc_identity(m);
  return m->rom_chosen && id.verdict == 1 && id.netplay_ready != 0 && id.title[0];
}

const char* np_disc_note(const LauncherModel* m) {
  if (!m || !launcher_extensions_ask(m, LauncherAsk::netplay) || launcher_model_netplay_disc_ok(m) || !disc_based(m) ||
      !m->rom_chosen)
    return "";
  const LauncherDiscIdentity& id = launcher_extensions_disc_identity(m);
  // The text is not copied and belongs to the identity record, so a caller that keeps it needs its
  // own copy.
  return id.layout_note[0] ? id.layout_note : id.detail;
}
