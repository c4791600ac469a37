/*
 * Does the non-drawing work of the mods pages against the host's callback table. The pages read a
 * struct from the host, pass it to mod_terminate so its texts are bounded, and then search, sort
 * or show it with the helpers here. Changes and apply steps go straight to the host, and a refusal
 * ends as text in the model's mods status line. The apply functions also return false, which holds
 * the start back, while a missing table or slot counts as nothing to apply.
 */
#include "launcher/mods/mods_ops.h"

#include <algorithm>
#include <cctype>
#include <strings.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/mods/mods_module.h"

namespace {

template <size_t N>
void cut(char (&field)[N]) {
  // Overwrites the last byte whatever it holds: a text that fills the whole field loses its final
  // character, and a shorter one is unchanged.
  field[N - 1] = '\0';
}

void links_terminate(RecompLauncherCModAuthorLink* links, int32_t* count) {
  // All eight entries are bounded whatever the host's count says. The count is clamped afterwards,
  // so a loop that trusts it stays inside the array.
  for (int i = 0; i < 8; ++i) {
    cut(links[i].name);
    cut(links[i].url);
  }
  *count = std::clamp(*count, 0, 8);
}

std::string lower(std::string s) {
  // The cast to unsigned char matters because std::tolower is undefined for negative values, which
  // bytes above 127 become where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool contains_lower(const char* query, const std::string& joined) {
  if (!query || !*query) return true;
  return lower(joined).find(lower(query)) != std::string::npos;
}

const char* i18n(const char* s) { return s; }

}  // namespace

void mod_write_failure(LauncherModel* m) {
  if (!m) return;
  const RecompLauncherCModCallbacks* t = mods_table(m);
  // The text belongs to the host, so it is copied into the status line at once. A missing slot, a
  // null and an empty string all lead to the generic sentence.
  const char* err = t && t->last_error ? t->last_error(t->user_data) : nullptr;
  std::snprintf(mods_status(m), sizeof mods_status(m), "%s",
                err && *err ? err : "The mod operation failed.");
}

const char* mod_package_extension(const RecompLauncherCModCallbacks* t) {
  return t && t->package_extension && *t->package_extension ? t->package_extension : ".tovmod";
}

const char* mod_package_filter_label(const RecompLauncherCModCallbacks* t) {
  return t && t->package_filter_label && *t->package_filter_label ? t->package_filter_label
                                                                   : "Durnel mod package (.tovmod)";
}

bool mod_feature_interface(const RecompLauncherCModCallbacks* t) {
  return t && t->feature_count && t->get_feature && t->get_feature_option && t->set_feature_enabled &&
         t->set_feature_option;
}

void mod_terminate(RecompLauncherCModPackage* r) {
  cut(r->id), cut(r->version), cut(r->name), cut(r->authors), cut(r->description), cut(r->license);
  cut(r->source_label), cut(r->source_url), cut(r->notice);
  links_terminate(r->author_links, &r->author_link_count);
}
void mod_terminate(RecompLauncherCModFeature* r) {
  cut(r->id), cut(r->package_id), cut(r->package_version), cut(r->package_name), cut(r->title);
  cut(r->authors), cut(r->description), cut(r->source_label), cut(r->source_url), cut(r->group);
  cut(r->notice);
  links_terminate(r->author_links, &r->author_link_count);
}
void mod_terminate(RecompLauncherCModOption* r) {
  cut(r->id), cut(r->label), cut(r->description), cut(r->section), cut(r->value);
}
void mod_terminate(RecompLauncherCModChoice* r) { cut(r->value), cut(r->label); }
void mod_terminate(RecompLauncherCModVersion* r) { cut(r->version); }
void mod_terminate(RecompLauncherCModFile* r) {
  cut(r->id), cut(r->label), cut(r->description), cut(r->path), cut(r->status), cut(r->patterns);
  cut(r->filter_label), cut(r->kind);
}
void mod_terminate(RecompLauncherCModDiagnostic* r) {
  cut(r->resource), cut(r->message), cut(r->other_package), cut(r->other_feature);
}

const char* mod_badge_name(int badge) {
  return badge == 1 ? i18n("EXPERIMENTAL") : badge == 2 ? i18n("DEVELOPER") : nullptr;
}
const char* mod_badge_label(int badge) { return badge == 1 ? i18n("EXP") : badge == 2 ? i18n("DEV") : nullptr; }
const char* mod_badge_explanation(int badge) {
  if (badge == 1)
    return i18n(
        "Works, but has not been validated on this game. Expect rough edges, and turn it off if something "
        "looks wrong.");
  if (badge == 2)
    return i18n(
        "A work-in-progress instrument rather than a player feature. Released builds do not include it -- "
        "you are seeing it because this is a local build.");
  return nullptr;
}

bool mod_text_matches(const char* query, const RecompLauncherCModPackage& p) {
  if (!query || !*query) return true;
  std::string j = std::string(p.name) + " " + p.id + " " + p.authors + " " + p.description;
  return contains_lower(query, j);
}

bool mod_feature_text_matches(const char* query, const RecompLauncherCModFeature& f) {
  if (!query || !*query) return true;
  std::string j = std::string(f.title) + " " + f.id + " " + f.group + " " + f.authors + " " + f.description +
                  " " + f.package_name + " " + f.package_id + " " + f.notice;
  if (const char* b = mod_badge_name(f.badge)) j += std::string(" ") + b;
  return contains_lower(query, j);
}

bool mod_feature_less(const ModFeatureListItem& a, const ModFeatureListItem& b) {
  // Compares group, title, package id and feature id in that order. Group comes first because the
  // Features page draws its headings from runs of neighbouring rows with the same group.
  const RecompLauncherCModFeature &x = a.feature, &y = b.feature;
  if (int c = std::strcmp(x.group, y.group)) return c < 0;
  if (int c = std::strcmp(x.title, y.title)) return c < 0;
  if (int c = std::strcmp(x.package_id, y.package_id)) return c < 0;
  return std::strcmp(x.id, y.id) < 0;
}

// Scans from left to right and at each step takes the linked name that occurs earliest. With the
// text "Ann and Bob" and one link for "Bob", the result is the plain piece "Ann and " followed by
// the link piece "Bob". Joined together, the pieces give back the whole text.
std::vector<ModAuthorPiece> mod_author_pieces(const char* text, const RecompLauncherCModAuthorLink* links,
                                              int count) {
  std::vector<ModAuthorPiece> out;
  if (!text || !*text) return out;
  std::string s(text);
  count = std::clamp(count, 0, 8);
  if (!links) count = 0;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t best = std::string::npos;
    int which = -1;
    for (int i = 0; i < count; ++i) {
      const char* name = links[i].name;
      // An entry without a name or address is passed over. An empty name would match at pos with
      // length zero, and the outer loop would never advance.
      if (!name[0] || !links[i].url[0]) continue;
      size_t at = s.find(std::string(name, strnlen(name, sizeof links[i].name)), pos);
      // The strict comparison lets the entry that comes first in the array win when two names
      // start at the same place.
      if (at != std::string::npos && (best == std::string::npos || at < best)) best = at, which = i;
    }
    if (which < 0) {
      out.push_back({s.substr(pos), ""});
      break;
    }
    if (best > pos) out.push_back({s.substr(pos, best - pos), ""});
    std::string name(links[which].name, strnlen(links[which].name, sizeof links[which].name));
    out.push_back({name, std::string(links[which].url, strnlen(links[which].url, sizeof links[which].url))});
    pos = best + name.size();
  }
  return out;
}

int64_t mod_int_parse(const char* value, int64_t min) {
  if (!value || !*value) return 0;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(value, &end, 10);
  // Rejects a value out of range for long long (errno), a text without digits (end == value) and
  // trailing characters. "12" gives 12, while "12px" gives min.
  if (errno != 0 || end == value || *end != '\0') return min;
  return v;
}

int64_t mod_int_clamp(int64_t v, int64_t min, int64_t max) {
  if (v > max) v = max;
  if (v < min) v = min;
  return v;
}

// With min 1, max 10 and step 4, the value 8 is 7 above min, 7 % 4 is 3, and the result is 5. A
// step of zero or less acts as 1, which leaves the clamped value alone.
int64_t mod_int_commit(int64_t v, int64_t min, int64_t max, int64_t step) {
  v = mod_int_clamp(v, min, max);
  uint64_t s = step > 0 ? static_cast<uint64_t>(step) : 1u;
  // The distance is taken in unsigned arithmetic because v - min can exceed the signed range, for
  // example when min is the lowest int64_t and v is positive.
  uint64_t off = (static_cast<uint64_t>(v) - static_cast<uint64_t>(min)) % s;
  return static_cast<int64_t>(static_cast<uint64_t>(v) - off);
}

std::vector<std::string> mod_split_patterns(const char* patterns) {
  std::vector<std::string> out;
  if (!patterns) return out;
  std::string s(patterns), piece;
  size_t start = 0;
  // The bound includes s.size(), so the text after the last comma is handled by the same path.
  // Empty pieces are dropped: "*.a,,*.b" gives two entries. Blanks around a piece are kept.
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string::npos) comma = s.size();
    piece = s.substr(start, comma - start);
    if (!piece.empty()) out.push_back(piece);
    start = comma + 1;
  }
  return out;
}

const char* mod_base_name(const char* path) {
  if (!path) return "";
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

// Works in two passes: it first reads all features into a snapshot, then switches those that
// differ from the wanted state. The snapshot also supplies the old values for the undo.
void set_all_mod_features(LauncherModel* m, bool enable) {
  if (!m || !mods_table(m)) return;
  RecompLauncherCModCallbacks* t = mods_table(m);
  if (!t->feature_count || !t->get_feature || !t->set_feature_enabled) return;
  const char* done = enable ? "All mod features enabled. Changes apply on PLAY."
                            : "All mod features disabled. Changes apply on PLAY.";
  int n = t->feature_count(t->user_data);
  // Returning here also keeps a negative count from turning into a huge vector size in the cast
  // below.
  if (n <= 0) {
    std::snprintf(mods_status(m), sizeof mods_status(m), "%s", done);
    return;
  }
  std::vector<RecompLauncherCModFeature> snap(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::memset(&snap[i], 0, sizeof snap[i]);
    // A read failure stops the operation before any feature has been switched, so nothing needs
    // undoing.
    if (!t->get_feature(t->user_data, i, &snap[i])) {
      mod_write_failure(m);
      return;
    }
    mod_terminate(&snap[i]);
  }
  std::vector<int> changed;
  for (int i = 0; i < n; ++i) {
    const RecompLauncherCModFeature& f = snap[i];
    // Concealed features are left as they are, because the user cannot see them on the page.
    // Features already in the wanted state are skipped, which also keeps them out of the undo
    // list.
    if (launcher_mod_feature_concealed(t, &f) || (f.enabled != 0) == enable) continue;
    if (t->set_feature_enabled(t->user_data, f.package_id, f.id, enable ? 1 : 0)) {
      changed.push_back(i);
      continue;
    }
    // The reason is copied before the undo, since the undo calls the host again and could replace
    // its last error.
    char reason[256] = {};
    if (t->last_error) {
      const char* e = t->last_error(t->user_data);
      if (e && *e) std::snprintf(reason, sizeof reason, "%s", e);
    }
    // Undoes in reverse order of the changes and restores the enabled value from the snapshot. The
    // results of these calls are not checked.
    for (auto it = changed.rbegin(); it != changed.rend(); ++it) {
      const RecompLauncherCModFeature& u = snap[static_cast<size_t>(*it)];
      t->set_feature_enabled(t->user_data, u.package_id, u.id, u.enabled ? 1 : 0);
    }
    if (reason[0])
      std::snprintf(mods_status(m), sizeof mods_status(m), "%s", reason);
    else
      mod_write_failure(m);
    return;
  }
  std::snprintf(mods_status(m), sizeof mods_status(m), "%s", done);
}

bool mods_camera_feature_enabled(const RecompLauncherCModCallbacks* mods) {
  if (!mods || !mods->feature_count || !mods->get_feature) return false;
  int n = mods->feature_count(mods->user_data);
  for (int i = 0; i < n; ++i) {
    RecompLauncherCModFeature f;
    std::memset(&f, 0, sizeof f);
    if (mods->get_feature(mods->user_data, i, &f) && f.enabled && f.camera_input) return true;
  }
  return false;
}

bool launcher_mods_apply_for_play(LauncherModel* m) {
  RecompLauncherCModCallbacks* t = m ? mods_table(m) : nullptr;
  // With no table or no slot there is nothing to apply, so the game may start.
  if (!t || !t->apply_for_play) return true;
  if (t->apply_for_play(t->user_data, launcher_model_effective_rom_path(m))) return true;
  mod_write_failure(m);
  return false;
}

bool launcher_mods_apply_lobby(LauncherModel* m, char* why, size_t cap) {
  RecompLauncherCModCallbacks* t = m ? mods_table(m) : nullptr;
  if (!t || !t->apply_lobby_mods) return true;
  if (t->apply_lobby_mods(t->user_data, launcher_model_rom_path(m))) return true;
  mod_write_failure(m);
  // Must follow mod_write_failure, because the reason is read back from the status line that call
  // has just filled.
  std::snprintf(why, cap, "%s", mods_status(m));
  return false;
}

bool launcher_mods_apply_on_close(LauncherModel* m) {
  if (launcher_mods_apply_for_play(m)) return true;
  std::fprintf(stderr, "[Launcher] mods could not be applied, staying open: %s\n", mods_status(m));
  return false;
}

// ---- which features and packages are listed ----

bool launcher_mod_feature_concealed(const RecompLauncherCModCallbacks* mods, const RecompLauncherCModFeature* f) {
  return f && f->hidden && mods && mods->conceal_hidden_features;
}

bool launcher_mod_feature_listed(const RecompLauncherCModCallbacks* mods, const RecompLauncherCModFeature* f) {
  if (!f) return false;
  if (!f->hidden) return true;
  if (mods && mods->conceal_hidden_features) return false;
  // A hidden feature that is still on stays listed, so the user can find it and switch it off.
  return f->enabled != 0;
}

int launcher_mod_listed_feature_count(const RecompLauncherCModCallbacks* mods) {
  if (!mods || !mods->feature_count || !mods->get_feature) return 0;
  int n = mods->feature_count(mods->user_data), listed = 0;
  for (int i = 0; i < n; ++i) {
    RecompLauncherCModFeature f;
    std::memset(&f, 0, sizeof f);
    if (mods->get_feature(mods->user_data, i, &f) && launcher_mod_feature_listed(mods, &f)) ++listed;
  }
  return listed;
}

bool launcher_mod_package_listed(const RecompLauncherCModCallbacks* mods, const char* package) {
  // Without concealment, or without the means to look at the features, the package stays listed.
  if (!mods || !mods->feature_count || !mods->get_feature || !package || !mods->conceal_hidden_features) return true;
  int n = mods->feature_count(mods->user_data);
  bool any = false;
  for (int i = 0; i < n; ++i) {
    RecompLauncherCModFeature f;
    std::memset(&f, 0, sizeof f);
    if (!mods->get_feature(mods->user_data, i, &f)) continue;
    if (std::strcmp(f.package_id, package) != 0) continue;
    // One visible feature settles the answer. If the loop ends without one, the package is dropped
    // when it had hidden features, and kept when no feature named it at all.
    if (!f.hidden) return true;
    any = true;
  }
  return !any;
}
