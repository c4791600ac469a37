// What the mods pages do through the host's mods table that is not
// drawing: failure texts, search and ordering, the author line's links,
// integer option arithmetic, Enable all / Disable all with undo, the apply
// step on the closing path, and opening web links safely.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/host_tables.h"
#include "launcher/launcher_url.h"

struct LauncherModel;

// Writes the host's last_error text (or "The mod operation failed.") into
// the mods status line.
void mod_write_failure(LauncherModel* m);
// Installed-package extension with its dot and the picker's filter label.
const char* mod_package_extension(const RecompLauncherCModCallbacks* mods);
const char* mod_package_filter_label(const RecompLauncherCModCallbacks* mods);
// The feature interface: the Features page exists.
bool mod_feature_interface(const RecompLauncherCModCallbacks* mods);

// Host texts end inside their fields after these; the link count is
// clamped to 0..8.
void mod_terminate(RecompLauncherCModPackage* r);
void mod_terminate(RecompLauncherCModFeature* r);
void mod_terminate(RecompLauncherCModOption* r);
void mod_terminate(RecompLauncherCModChoice* r);
void mod_terminate(RecompLauncherCModVersion* r);
void mod_terminate(RecompLauncherCModFile* r);
void mod_terminate(RecompLauncherCModDiagnostic* r);

const char* mod_badge_name(int badge);         // "EXPERIMENTAL", "DEVELOPER" or null
const char* mod_badge_label(int badge);        // "EXP", "DEV" or null
const char* mod_badge_explanation(int badge);  // null for no badge
bool mod_text_matches(const char* query, const RecompLauncherCModPackage& p);
bool mod_feature_text_matches(const char* query, const RecompLauncherCModFeature& f);
struct ModFeatureListItem {
  int32_t index;
  RecompLauncherCModFeature feature;
};
bool mod_feature_less(const ModFeatureListItem& a, const ModFeatureListItem& b);

// The author line cut into plain runs (url empty) and links.
struct ModAuthorPiece {
  std::string text;
  std::string url;
};
std::vector<ModAuthorPiece> mod_author_pieces(const char* text, const RecompLauncherCModAuthorLink* links,
                                              int count);

// Integer options: the value text read (min for anything but a whole base-10
// number; "" reads 0), clamped (max first, so min wins) and snapped onto
// min + k*step at or below it.
int64_t mod_int_parse(const char* value, int64_t min);
int64_t mod_int_clamp(int64_t v, int64_t min, int64_t max);
int64_t mod_int_commit(int64_t v, int64_t min, int64_t max, int64_t step);

// The non-empty comma-separated pieces, taken as they stand.
std::vector<std::string> mod_split_patterns(const char* patterns);
// The text after the last '/' or '\\'.
const char* mod_base_name(const char* path);

// Enable all (true) / Disable all (false); rolls back on the first failure.
void set_all_mod_features(LauncherModel* m, bool enable);

// Which features and packages the pages list: hidden features are concealed
// when the host asks, else listed while enabled; a package is listed unless
// every feature of it is hidden and concealed.
bool launcher_mod_feature_concealed(const RecompLauncherCModCallbacks* mods, const RecompLauncherCModFeature* f);
bool launcher_mod_feature_listed(const RecompLauncherCModCallbacks* mods, const RecompLauncherCModFeature* f);
int launcher_mod_listed_feature_count(const RecompLauncherCModCallbacks* mods);
bool launcher_mod_package_listed(const RecompLauncherCModCallbacks* mods, const char* package);

// The apply step of the launcher's closing path when the game starts
// without PLAY: true when the game may start (no table or slot, or the host
// applied the mods); on failure the reason goes into the mods status line
// and a "[Launcher]" line to standard error, and the launcher stays open.
bool launcher_mods_apply_on_close(LauncherModel* m);
// The same step for PLAY, without the standard-error line.
bool launcher_mods_apply_for_play(LauncherModel* m);
// The mods of the joined lobby for a netplay start: true when applied (or
// there is no table or slot); on failure the reason goes into the mods
// status line and into why (cap bytes).
bool launcher_mods_apply_lobby(LauncherModel* m, char* why, size_t cap);
// Whether the host's mods interface (with both its feature count and its
// feature query) reports a feature that is enabled and provides the camera;
// only the first such report counts, the rest are not queried.
bool mods_camera_feature_enabled(const RecompLauncherCModCallbacks* mods);
