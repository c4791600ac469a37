/*
 * Keeps a fixed table of registered module records and passes the core's calls to their hooks in
 * registration order, skipping hooks that are null. Notifications go to every record, permission
 * checks need every answering record to agree, and lookups stop at the first record that answers,
 * so registration order decides priority. The calls that take an enum key turn it into its name
 * and continue in the overload that takes a string.
 */
#include "launcher/launcher_extension.h"

#include "launcher/launcher_model.h"

// Expands the key lists that also generate the enums, so each name sits at its enumerator's value:
// LauncherAsk::mods is 1 and kAskNames[1] is "mods".
#define LAUNCHER_KEY_NAME(k) #k,
namespace {
const char* const kAskNames[] = {LAUNCHER_ASK_KEYS(LAUNCHER_KEY_NAME)};
const char* const kTellNames[] = {LAUNCHER_TELL_KEYS(LAUNCHER_KEY_NAME)};
const char* const kRequestNames[] = {LAUNCHER_REQUEST_KEYS(LAUNCHER_KEY_NAME)};
const char* const kPartNames[] = {LAUNCHER_PART_KEYS(LAUNCHER_KEY_NAME)};
const char* const kTextNames[] = {LAUNCHER_TEXT_KEYS(LAUNCHER_KEY_NAME)};
const char* const kChoiceNames[] = {LAUNCHER_CHOICE_KEYS(LAUNCHER_KEY_NAME)};
}  // namespace
#undef LAUNCHER_KEY_NAME

// In all six overloads k must be a listed enumerator, since its value is used directly as the
// array index.
const char* launcher_key_name(LauncherAsk k) { return kAskNames[int(k)]; }
const char* launcher_key_name(LauncherTell k) { return kTellNames[int(k)]; }
const char* launcher_key_name(LauncherRequest k) { return kRequestNames[int(k)]; }
const char* launcher_key_name(LauncherPart k) { return kPartNames[int(k)]; }
const char* launcher_key_name(LauncherText k) { return kTextNames[int(k)]; }
const char* launcher_key_name(LauncherChoice k) { return kChoiceNames[int(k)]; }

// The key name is a const char*, which selects the string overload, so this does not call itself.
bool launcher_extensions_ask(const LauncherModel* m, LauncherAsk q) {
  return launcher_extensions_ask(m, launcher_key_name(q));
}
void launcher_extensions_tell(LauncherModel* m, LauncherTell e) { launcher_extensions_tell(m, launcher_key_name(e)); }
bool launcher_extensions_request(LauncherModel* m, LauncherRequest a, char* out, size_t cap) {
  return launcher_extensions_request(m, launcher_key_name(a), out, cap);
}
bool launcher_extensions_draw_part(LauncherModel* m, const LauncherTheme* th, LauncherPart part, int index) {
  return launcher_extensions_draw_part(m, th, launcher_key_name(part), index);
}
const char* launcher_extensions_text(const LauncherModel* m, LauncherText name) {
  return launcher_extensions_text(m, launcher_key_name(name));
}
void launcher_extensions_choose(LauncherModel* m, LauncherChoice what, const char* path) {
  launcher_extensions_choose(m, launcher_key_name(what), path);
}

namespace {
// Slots 0 to s_count - 1 hold distinct, non-null pointers, which is why the loops below use them
// unchecked. The records are not copied, so each must stay alive as long as these calls are made.
const LauncherExtension* s_ext[kLauncherExtensionsMax];
int s_count = 0;
}  // namespace

// A null, a repeated or a ninth record is dropped without a signal; launcher_extension_count tells
// whether the table grew.
void launcher_extension_register(const LauncherExtension* e) {
  if (!e || s_count >= kLauncherExtensionsMax) return;
  for (int i = 0; i < s_count; ++i)
    if (s_ext[i] == e) return;
  s_ext[s_count++] = e;
}

int launcher_extension_count() { return s_count; }

void launcher_extensions_model_init(LauncherModel* m, const LauncherGameDesc* d) {
  for (int i = 0; i < s_count; ++i)
    if (s_ext[i]->model_init) s_ext[i]->model_init(m, d);
}

void launcher_extensions_draw_page(LauncherModel* m, const LauncherTheme* th, int view) {
  for (int i = 0; i < s_count; ++i)
    if ((s_ext[i]->view == view || s_ext[i]->view == kLauncherAnyView) && s_ext[i]->draw_page)
      s_ext[i]->draw_page(m, th);
}

void launcher_extensions_draw_modals(LauncherModel* m, const LauncherTheme* th) {
  for (int i = 0; i < s_count; ++i)
    if (s_ext[i]->draw_modals) s_ext[i]->draw_modals(m, th);
}

// Does not stop at the first refusal: the later hooks still run, so each module can leave its own
// reason.
bool launcher_extensions_close_allowed(LauncherModel* m) {
  bool allowed = true;
  for (int i = 0; i < s_count; ++i)
    if (s_ext[i]->close_allowed && !s_ext[i]->close_allowed(m)) allowed = false;
  return allowed;
}

// Ends at the first module that reports drawing the row, so two modules do not draw over each
// other.
bool launcher_extensions_draw_footer(LauncherModel* m, const LauncherTheme* th, float x0, float y, float w) {
  for (int i = 0; i < s_count; ++i)
    if (s_ext[i]->draw_footer && s_ext[i]->draw_footer(m, th, x0, y, w)) return true;
  return false;
}

void launcher_extensions_draw_header(LauncherModel* m, const LauncherTheme* th, float x_right, float y) {
  for (int i = 0; i < s_count; ++i)
    if (s_ext[i]->draw_header) s_ext[i]->draw_header(m, th, x_right, y);
}

void launcher_extensions_frame_begin(LauncherModel* m) {
  for (int i = 0; i < s_count; ++i)
    if (s_ext[i]->frame_begin) s_ext[i]->frame_begin(m);
}

void launcher_extensions_window_open(const char* asset_dir) {
  for (int i = 0; i < s_count; ++i)
    if (s_ext[i]->window_open) s_ext[i]->window_open(asset_dir);
}

bool launcher_extensions_play_allowed(LauncherModel* m) {
  bool allowed = true;
  for (int i = 0; i < s_count; ++i)
    if (s_ext[i]->play_allowed && !s_ext[i]->play_allowed(m)) allowed = false;
  return allowed;
}

void launcher_extensions_view_set(LauncherModel* m, int from, int to) {
  for (int i = 0; i < s_count; ++i)
    if (s_ext[i]->view_set) s_ext[i]->view_set(m, from, to);
}

bool launcher_extensions_ask(const LauncherModel* m, const char* question) {
  if (!question) return false;
  for (int i = 0; i < s_count; ++i)
    if (s_ext[i]->ask && s_ext[i]->ask(m, question)) return true;
  return false;
}

void launcher_extensions_tell(LauncherModel* m, const char* event) {
  if (!event) return;
  for (int i = 0; i < s_count; ++i)
    if (s_ext[i]->tell) s_ext[i]->tell(m, event);
}

// Returns false only when a hook fails; a null action or one that no module knows counts as
// success. Modules after the failing one are not asked, and what earlier ones did stays done.
bool launcher_extensions_request(LauncherModel* m, const char* action, char* out, size_t cap) {
  if (out && cap) out[0] = 0;
  if (!action) return true;
  for (int i = 0; i < s_count; ++i) {
    if (!s_ext[i]->request) continue;
    if (!s_ext[i]->request(m, action, out, cap)) {
      // Ends the reason even if the hook filled the whole buffer: with cap 64, byte 63 becomes the
      // terminator.
      if (out && cap) out[cap - 1] = 0;
      return false;
    }
    // Drops text left by a module that succeeded, so it cannot pass for the reason of a later
    // failure.
    if (out && cap) out[0] = 0;
  }
  return true;
}

// A table without a serves hook is passed over here, though launcher_extensions_console_table can
// still return it.
const LauncherConsoleBinds* launcher_extensions_console_binds(const LauncherModel* m) {
  for (int i = 0; i < s_count; ++i) {
    const LauncherConsoleBinds* b = s_ext[i]->console_binds;
    if (b && b->serves && b->serves(m)) return b;
  }
  return nullptr;
}

bool launcher_extensions_draw_part(LauncherModel* m, const LauncherTheme* th, const char* part, int index) {
  if (!part) return false;
  for (int i = 0; i < s_count; ++i)
    if (s_ext[i]->draw_part && s_ext[i]->draw_part(m, th, part, index)) return true;
  return false;
}

const LauncherConsoleBinds* launcher_extensions_console_table() {
  for (int i = 0; i < s_count; ++i) {
    const LauncherConsoleBinds* b = s_ext[i]->console_binds;
    if (b) return b;
  }
  return nullptr;
}

bool launcher_extensions_job_start(const LauncherModel* m, int kind, LauncherJobCallbacks* out) {
  LauncherJobCallbacks none{};
  if (!out) out = &none;
  *out = LauncherJobCallbacks{};
  for (int i = 0; i < s_count; ++i) {
    if (!s_ext[i]->job_start || !s_ext[i]->job_start(m, kind, out)) continue;
    // A yes with neither callback set does not count: out is cleared and the next module is tried.
    if (out->plain || out->progress) return true;
    *out = LauncherJobCallbacks{};
  }
  return false;
}

// Hooks get an empty string in place of a null result, so they need no null check.
void launcher_extensions_job_end(LauncherModel* m, int kind, bool ok, const char* result) {
  for (int i = 0; i < s_count; ++i)
    if (s_ext[i]->job_end) s_ext[i]->job_end(m, kind, ok, result ? result : "");
}

const LauncherDiscSet* launcher_extensions_disc_set() {
  for (int i = 0; i < s_count; ++i)
    if (s_ext[i]->disc_set) return s_ext[i]->disc_set;
  return nullptr;
}

// The fallback is static so that the returned reference outlives the call; otherwise the reference
// is to the module's own object.
const LauncherDiscIdentity& launcher_extensions_disc_identity(const LauncherModel* m) {
  static const LauncherDiscIdentity kNone{};
  for (int i = 0; i < s_count; ++i)
    if (s_ext[i]->disc_identity)
      if (const LauncherDiscIdentity* id = s_ext[i]->disc_identity(m)) return *id;
  return kNone;
}

// Only null moves on to the next module; an empty string is an answer and ends the search.
const char* launcher_extensions_text(const LauncherModel* m, const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < s_count; ++i)
    if (s_ext[i]->text)
      if (const char* t = s_ext[i]->text(m, name)) return t;
  return nullptr;
}

// A null path reaches the hooks as an empty string, the form that stands for no file.
void launcher_extensions_choose(LauncherModel* m, const char* what, const char* path) {
  if (!what) return;
  for (int i = 0; i < s_count; ++i)
    if (s_ext[i]->choose) s_ext[i]->choose(m, what, path ? path : "");
}
