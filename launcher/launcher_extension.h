// The launcher's extension modules meet its core here. A module (its own
// folder and library: the mods pages, later netplay and lobby, the setup
// wizard, other consoles' media and bindings) registers one record; the core
// calls the registered records at fixed points and links no module itself,
// so it builds and runs without any of them.
//
// A module keeps its part of the model itself, in a LauncherModuleState<T>
// of its own (below): one record per model, reset by the module's
// model_init. The core reaches it only through the record's hooks.
#pragma once
#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "launcher/launcher_desc.h"

// The keys of the core's calls into the modules, one enum per call, each
// listed once (the names are what the hooks receive). The program names a
// key by its enum, so a misspelt key does not compile; the calls by name
// below remain for a module's own name and for records a program adds.
#define LAUNCHER_ASK_KEYS(X)                                                                        \
  X(netplay) X(mods) X(setup) X(mods_camera) X(setup_open) X(setup_toolchain_missing) X(password)  \
  X(password_file) X(zapper) X(sbi) X(bios) X(bios_unready) X(bios_alert) X(bios_needs_regen)      \
  X(bios_blocks_play) X(bios_regen_requested) X(bios_confirm_open) X(bios_play_prompt_open)        \
  X(bios_setup_needs_regen) X(bios_can_start_regen) X(prepare_disc) X(disc_prepared)
#define LAUNCHER_TELL_KEYS(X)                                                                       \
  X(setup_open) X(setup_open_media) X(setup_open_toolchain) X(setup_close) X(bios_refresh)         \
  X(bios_confirm_accept) X(bios_confirm_cancel) X(bios_confirm_close) X(bios_play_prompt)          \
  X(bios_play_cancel) X(bios_play_use_openbios) X(bios_play_generate) X(bios_start_regen)          \
  X(bios_kick_generate) X(build_done) X(build_failed) X(disc_chosen) X(model_begin)
#define LAUNCHER_REQUEST_KEYS(X) X(apply_lobby_mods)
#define LAUNCHER_PART_KEYS(X) X(password) X(memcards) X(zapper) X(tpak_body) X(psx_binds)
#define LAUNCHER_TEXT_KEYS(X) X(bios_status) X(bios_pending_path) X(bios_regen_blocker) X(prepared_path)
#define LAUNCHER_CHOICE_KEYS(X) X(bios) X(bios_set)

#define LAUNCHER_KEY_ENUMERATOR(k) k,
enum class LauncherAsk { LAUNCHER_ASK_KEYS(LAUNCHER_KEY_ENUMERATOR) };
enum class LauncherTell { LAUNCHER_TELL_KEYS(LAUNCHER_KEY_ENUMERATOR) };
enum class LauncherRequest { LAUNCHER_REQUEST_KEYS(LAUNCHER_KEY_ENUMERATOR) };
enum class LauncherPart { LAUNCHER_PART_KEYS(LAUNCHER_KEY_ENUMERATOR) };
enum class LauncherText { LAUNCHER_TEXT_KEYS(LAUNCHER_KEY_ENUMERATOR) };
enum class LauncherChoice { LAUNCHER_CHOICE_KEYS(LAUNCHER_KEY_ENUMERATOR) };
#undef LAUNCHER_KEY_ENUMERATOR

// A key's name, as the hooks receive it.
const char* launcher_key_name(LauncherAsk k);
const char* launcher_key_name(LauncherTell k);
const char* launcher_key_name(LauncherRequest k);
const char* launcher_key_name(LauncherPart k);
const char* launcher_key_name(LauncherText k);
const char* launcher_key_name(LauncherChoice k);
// Whether a hook's argument is that key (false for null).
template <class Key>
inline bool launcher_key_is(const char* name, Key k) {
  const char* want = launcher_key_name(k);
  if (!name) return false;
  while (*name && *name == *want) ++name, ++want;
  return *name == *want;
}

struct LauncherModel;
struct LauncherTheme;
struct LauncherGameDesc;
struct LauncherGamepadInfo;
struct LauncherDiscIdentity;

// Keyboard bindings of a console the core does not keep itself (every
// profile but this program's SNES ones): the module that keeps that
// console's binding file answers these for the core's binding calls
// (launcher_binds.h), which hand such a console to the first module whose
// `serves` accepts the model and leave its bindings alone without one.
// Players are 1-8; a call for a player or row the console lacks does
// nothing.
struct LauncherConsoleBinds {
  bool (*serves)(const LauncherModel* m);
  // Fills the player's key labels (key_labels / key2_labels) from the file.
  void (*player_display)(LauncherModel* m, int player);
  void (*set_button)(LauncherModel* m, int player, int button, int code);
  void (*set_button_slot)(LauncherModel* m, int player, int button, int slot, int code);
  // A field of a multi-kind layout (kind as the console's store counts it).
  void (*set_field)(LauncherModel* m, int player, int field, int slot, int kind, int code);
  void (*reset_player)(LauncherModel* m, int player);
  // The 3D camera keys (slots 0-11) and their labels (camera_labels).
  void (*set_camera)(LauncherModel* m, int slot, int code);
  void (*refresh_camera)(LauncherModel* m);
  void (*reset_camera)(LauncherModel* m);
  // Writes the store the console keeps in memory until asked.
  void (*save_keyboard)(LauncherModel* m, int player);
  // The light gun's switches, where the console's file keeps them.
  void (*set_zapper)(LauncherModel* m, int mouse, int crosshair);
  // Accessory (controller pak) ports of any model, this program's SNES
  // included (the core's launcher_model_pak_ports and friends; no module:
  // none): their count, whether a port's Transfer Pak is in, and its switch.
  int (*pak_ports)(const LauncherModel* m);
  bool (*pak_enabled)(const LauncherModel* m, int port);
  void (*toggle_pak)(LauncherModel* m, int port);
  // Controller profiles, where the console keeps a store of them (players
  // 1-8, player_index 0-7): save, rename and forget the player's
  // controller, take up its stored name and deadzone, fill in missing
  // names, follow the connected controllers, and store every player's
  // controller before the game starts.
  void (*save_pad)(LauncherModel* m, int player);
  void (*rename_pad)(LauncherModel* m, int player, const char* name);
  void (*delete_pad)(LauncherModel* m, int player);
  void (*apply_pad)(LauncherModel* m, int player_index);
  void (*pad_names)(LauncherModel* m);
  void (*pads_seen)(LauncherModel* m, const LauncherGamepadInfo* pads, int count);
  void (*prepare_launch)(LauncherModel* m, const LauncherGamepadInfo* pads, int count);
  // The stored controllers of the PlayStation store, by index.
  int (*known_count)();
  int (*known_at)(int index, char* guid, int guid_size, char* name, int name_size);
  int (*name_is_custom)(const char* guid);
};

// The disc set of a disc-based console's model (up to 8 discs), kept by the
// module that serves it: the core's disc calls (launcher_jobs.h) hand a
// model to the first module with this table and answer "no discs" without
// one. Indexes outside the set give 0, "" or do nothing.
struct LauncherDiscSet {
  int (*count)(const LauncherModel* m);
  // The chosen disc (-1 without discs).
  int (*selected)(const LauncherModel* m);
  // A disc's number (its position + 1 where the entry gives none).
  int (*number)(const LauncherModel* m, int i);
  const char* (*label)(LauncherModel* m, int i);
  // The disc's chosen path, else its default path.
  const char* (*path)(const LauncherModel* m, int i);
  // The file-name part of the disc's default path.
  const char* (*suggested_name)(const LauncherModel* m, int i);
  // Keeps the path for the disc as it stands (no checks, no ROM change).
  void (*store_path)(LauncherModel* m, int i, const char* path);
  // Makes the disc the chosen one (false: it already was, or it is outside
  // the set); the core then chooses its path as the ROM.
  bool (*select)(LauncherModel* m, int i);
  // The ROM changed: the chosen disc follows it (the disc whose path or file
  // stem matches, else the chosen disc takes the ROM's path) and the
  // settings' DiscSlot follows the chosen disc.
  void (*rom_changed)(LauncherModel* m);
  // Hands the subchannel (SBI) file for the disc image to the descriptor's
  // handler: true with the path to play in out (cap bytes); false when the
  // handler refused (its reason in the model's status_text) or the console
  // has none (ask "sbi" tells which).
  bool (*apply_sbi)(LauncherModel* m, const char* disc, const char* sbi, char* out, size_t cap);
  // The setup's media were written to their sidecar files: hands them to
  // the descriptor's callbacks (the n disc paths where n >= 2, else the ROM,
  // with the BIOS; "" for none) and gives back the disc callback's answer
  // (0 without one).
  int (*saved)(LauncherModel* m, const char* rom, const char* const* discs, int n, const char* bios);
};

// The host callbacks of a worker job (launcher_jobs.h) that a module keeps
// for a model, handed to the core's worker when the job starts: the one with
// progress is used where both are given.
struct LauncherJobCallbacks {
  LauncherPrepareDiscFn plain;
  LauncherJobFn progress;
};

struct LauncherExtension {
  const char* name;
  // At the end of launcher_model_init: the module resets its part of the
  // model from the descriptor d (null: none) and the model's settings.
  void (*model_init)(LauncherModel* m, const LauncherGameDesc* d) = nullptr;
  // The view whose page the module draws, after the core's own content for
  // that view (-1: none; kLauncherAnyView: every view, the module looks at
  // the model's view itself).
  int view;
  void (*draw_page)(LauncherModel* m, const LauncherTheme* th) = nullptr;
  // The window was closed over a running game: false keeps the launcher
  // open (the module has put the reason in the model).
  bool (*close_allowed)(LauncherModel* m) = nullptr;
  // The module's modal windows, once per frame over every view.
  void (*draw_modals)(LauncherModel* m, const LauncherTheme* th) = nullptr;
  // The footer row of a view the module owns, from (x0, y) over width w:
  // true when it drew it (the core's own footer actions then stay away).
  bool (*draw_footer)(LauncherModel* m, const LauncherTheme* th, float x0, float y, float w) = nullptr;
  // The header's right-hand controls of a view the module owns, right-aligned
  // to x_right.
  void (*draw_header)(LauncherModel* m, const LauncherTheme* th, float x_right, float y) = nullptr;
  // Once per frame before the views draw.
  void (*frame_begin)(LauncherModel* m) = nullptr;
  // The launcher window opened; asset_dir is the folder of its assets.
  void (*window_open)(const char* asset_dir) = nullptr;
  // PLAY was pressed and the core is ready to start the game: false keeps
  // the launcher open (the module has put the reason in its state).
  bool (*play_allowed)(LauncherModel* m) = nullptr;
  // The view changes from `from` to `to` (m->view still holds `from`);
  // from is -1 when the automation script opens the view afresh.
  void (*view_set)(LauncherModel* m, int from, int to) = nullptr;
  // The core's questions about the module's part of a model, by name; the
  // module answers the ones it knows and false to the rest. Its own name
  // (the record's `name`) asks whether it serves this model (the
  // descriptor turned it on). The other names are listed at
  // launcher_extensions_ask.
  bool (*ask)(const LauncherModel* m, const char* question) = nullptr;
  // The core's news to the module, by name (listed at
  // launcher_extensions_tell); unknown names are ignored.
  void (*tell)(LauncherModel* m, const char* event) = nullptr;
  // An action asked of the module by name (by the core or, through the
  // core, by another module): false when the module tried and failed, with
  // the reason in out (cap bytes, always ended); true when it succeeded or
  // does not know the action. Actions are listed at
  // launcher_extensions_request.
  bool (*request)(LauncherModel* m, const char* action, char* out, size_t cap) = nullptr;
  // A part of a core view that belongs to the module, drawn at the cursor
  // (names listed at launcher_extensions_draw_part; index: the part's
  // player or slot, 0 where it has none): true when the module drew it.
  bool (*draw_part)(LauncherModel* m, const LauncherTheme* th, const char* part, int index) = nullptr;
  // A text of the module's part of a model, by name (listed at
  // launcher_extensions_text): null when the module does not know it.
  const char* (*text)(const LauncherModel* m, const char* name) = nullptr;
  // A file the user chose for the module's part, by what it is for (listed
  // at launcher_extensions_choose; path "" for none); unknown names are
  // ignored.
  void (*choose)(LauncherModel* m, const char* what, const char* path) = nullptr;
  // The keyboard bindings of the consoles the module serves (null: none).
  const LauncherConsoleBinds* console_binds = nullptr;
  // The identity of the model's chosen disc, where the module identifies
  // the discs of disc-based consoles (null: it does not serve the model).
  // The module identifies the disc again when told "disc_chosen".
  const LauncherDiscIdentity* (*disc_identity)(const LauncherModel* m) = nullptr;
  // The disc sets of the consoles the module serves (null: none).
  const LauncherDiscSet* disc_set = nullptr;
  // The core worker's jobs whose callbacks the module keeps (kinds of
  // launcher_jobs.h; the core keeps the rest itself). job_start fills out
  // with the model's callbacks for a job of that kind and answers true, or
  // answers false when it keeps none; the core starts no such job without
  // one. job_end gets the end of each of the worker's jobs but the modules'
  // own, once the core has settled it on the main thread: ok with the job's
  // result when it succeeded with one and the launcher keeps it, else false.
  // A disc preparation that hands over to the build that follows it ends
  // with that build.
  bool (*job_start)(const LauncherModel* m, int kind, LauncherJobCallbacks* out) = nullptr;
  void (*job_end)(LauncherModel* m, int kind, bool ok, const char* result) = nullptr;
};
constexpr int kLauncherAnyView = -2;

// Registers a record (kept by pointer; a second registration of the same
// record is ignored; at most kLauncherExtensionsMax). Any member may be null.
constexpr int kLauncherExtensionsMax = 8;
void launcher_extension_register(const LauncherExtension* e);
int launcher_extension_count();

// The core's calls into every registered module, in registration order.
void launcher_extensions_model_init(LauncherModel* m, const LauncherGameDesc* d);
void launcher_extensions_draw_page(LauncherModel* m, const LauncherTheme* th, int view);
bool launcher_extensions_close_allowed(LauncherModel* m);
void launcher_extensions_draw_modals(LauncherModel* m, const LauncherTheme* th);
bool launcher_extensions_draw_footer(LauncherModel* m, const LauncherTheme* th, float x0, float y, float w);
void launcher_extensions_draw_header(LauncherModel* m, const LauncherTheme* th, float x_right, float y);
void launcher_extensions_frame_begin(LauncherModel* m);
void launcher_extensions_window_open(const char* asset_dir);
// True when every module allows it (no module: true).
bool launcher_extensions_play_allowed(LauncherModel* m);
void launcher_extensions_view_set(LauncherModel* m, int from, int to);
// True when any module answers yes. Questions the core asks:
//   a module's name ("netplay", "mods", "setup"): the module serves m;
//   "mods_camera": a mod has turned on the camera feature;
//   "setup_open": the setup wizard is showing;
//   "setup_toolchain_missing": the wizard's toolchain step still needs a
//   toolchain (looked for again first).
//   "password": the model keeps a game password (a text file or a record
//   in the battery save); "password_file": in a text file;
//   "zapper": the console has the light gun;
//   "sbi": the console takes subchannel (SBI) files for its discs;
//   "bios": the console runs a BIOS the user may choose;
//   "bios_unready": it does and the chosen one does not pass its check;
//   "bios_alert", "bios_needs_regen": the check's warning and its verdict
//   that the build must be generated again for the chosen BIOS;
//   "bios_blocks_play": PLAY asks about the BIOS first;
//   "bios_regen_requested": the setup wizard asked for that rebuild;
//   "bios_confirm_open", "bios_play_prompt_open": the BIOS dialogs show;
//   "bios_setup_needs_regen", "bios_can_start_regen": the wizard's rebuild
//   for the BIOS is needed / can start now;
//   "prepare_disc": the descriptor's disc preparation is available;
//   "disc_prepared": a preparation or build finished and is kept.
bool launcher_extensions_ask(const LauncherModel* m, const char* question);
bool launcher_extensions_ask(const LauncherModel* m, LauncherAsk question);
// Passes the news to every module. News the core tells:
//   "setup_open": show the setup wizard (at the step it stands);
//   "setup_open_media": show it at its main step (BIOS and disc);
//   "setup_open_toolchain": show it at its toolchain step;
//   "setup_close": hide it;
//   "bios_refresh": check the chosen BIOS again;
//   "bios_confirm_accept", "bios_confirm_cancel", "bios_confirm_close": the
//   BIOS switch dialog's answers (close: it goes away, nothing else);
//   "bios_play_prompt", "bios_play_cancel", "bios_play_use_openbios",
//   "bios_play_generate": PLAY's BIOS prompt opens and its answers;
//   "bios_start_regen": the wizard's rebuild for the chosen BIOS;
//   "bios_kick_generate": generate and rebuild for the chosen BIOS now;
//   "build_done": a build or disc preparation finished and is kept;
//   "build_failed": it failed (a BIOS switch waiting on it goes back);
//   "disc_chosen": the chosen ROM or disc changed (identify it again);
//   "model_begin": launcher_model_init starts on the model (whatever the
//   module kept for a model at that address is stale until model_init).
void launcher_extensions_tell(LauncherModel* m, const char* event);
void launcher_extensions_tell(LauncherModel* m, LauncherTell event);
// Asks every module for the action until one fails: false then, with its
// reason in out (empty when it gave none). Actions:
//   "apply_lobby_mods": make the mods the joined lobby uses active for the
//   ROM in play.
bool launcher_extensions_request(LauncherModel* m, const char* action, char* out, size_t cap);
bool launcher_extensions_request(LauncherModel* m, LauncherRequest action, char* out, size_t cap);
// Has the first module that knows the part draw it: false when none did (the
// core then draws nothing there). Parts:
//   "password": the game password line of the dashboard's save row;
//   "memcards": the memory-card slots of the dashboard's save panel;
//   "zapper": the light gun section of the controller view;
//   "tpak_body": the Transfer Pak card of port `index`;
//   "psx_binds": the PlayStation binding tables of player `index` (0-7).
bool launcher_extensions_draw_part(LauncherModel* m, const LauncherTheme* th, const char* part, int index);
bool launcher_extensions_draw_part(LauncherModel* m, const LauncherTheme* th, LauncherPart part, int index);
// The first module's answer (null: none knows it). Texts:
//   "bios_status": the chosen BIOS's check ("" none);
//   "bios_pending_path": the BIOS the switch dialog asks about;
//   "bios_regen_blocker": why the wizard's rebuild for it cannot start
//   (null: it can, or none is needed);
//   "prepared_path": the program the last kept build made ("" none).
const char* launcher_extensions_text(const LauncherModel* m, const char* name);
const char* launcher_extensions_text(const LauncherModel* m, LauncherText name);
// Hands the file to every module. Names:
//   "bios": the BIOS the user chose, checked before it is kept ("": the
//   bundled one);
//   "bios_set": kept as it stands.
void launcher_extensions_choose(LauncherModel* m, const char* what, const char* path);
void launcher_extensions_choose(LauncherModel* m, LauncherChoice what, const char* path);

// A module's own part of each model it serves: one T per model, keyed by
// the model's address, value-initialised on the first ask and kept until
// the program ends (a new model at a used address finds the old record,
// which the module's model_init resets). Safe to reach from any thread;
// the record itself is the caller's to guard.
template <class T>
class LauncherModuleState {
 public:
  T& of(const LauncherModel* m) {
    std::lock_guard<std::mutex> lock(mu_);
    std::unique_ptr<T>& p = records_[m];
    if (!p) p = std::make_unique<T>();
    return *p;
  }
  // Back to value-initialised.
  T& reset(const LauncherModel* m) {
    T& t = of(m);
    t = T{};
    return t;
  }

 private:
  std::mutex mu_;
  std::unordered_map<const LauncherModel*, std::unique_ptr<T>> records_;
};
// The binding table of the first module that serves the model's console,
// or null.
const LauncherConsoleBinds* launcher_extensions_console_binds(const LauncherModel* m);
// The chosen disc's identity from the first module that keeps it; an empty
// one (verdict 0: not identified) when none does.
const LauncherDiscIdentity& launcher_extensions_disc_identity(const LauncherModel* m);
// The callbacks of a worker job of that kind from the first module that
// keeps them for the model (false, out cleared: none does).
bool launcher_extensions_job_start(const LauncherModel* m, int kind, LauncherJobCallbacks* out);
// Hands the end of a worker job to every module (see job_end).
void launcher_extensions_job_end(LauncherModel* m, int kind, bool ok, const char* result);
// The first registered disc-set table, or null.
const LauncherDiscSet* launcher_extensions_disc_set();
// The first registered binding table (for the calls about no one model and
// the accessory ports), or null.
const LauncherConsoleBinds* launcher_extensions_console_table();
