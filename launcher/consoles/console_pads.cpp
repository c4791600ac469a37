// The PlayStation's and N64's controller profiles behind the core's
// binding calls: each player's controller by GUID in the profile store
// beside the binding file, with its name and deadzone.
#include <algorithm>
#include <cstring>
#include <string>

#include "launcher/consoles/console_pads.h"
#include "launcher/consoles/consoles_module.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/lm_files.h"

namespace {

bool is_psx(const LauncherModel* m) { return m->profile && m->profile->id && !std::strcmp(m->profile->id, "psx"); }
bool is_n64(const LauncherModel* m) { return m->profile && m->profile->id && !std::strcmp(m->profile->id, "n64"); }


// "Gamepad" is a generic name and counts as none, so that a better one can replace it.
bool usable_name(const char* n) { return n && *n && std::strcmp(n, "Gamepad") != 0; }

// Builds a name from the last eight characters, which are enough to tell pads apart in a list:
// 030000004c050000 becomes "Controller …4c050000". A shorter GUID is shown whole.
std::string fallback_name(const char* guid) {
  std::string g = guid ? guid : "";
  if (g.size() < 8) return "Controller " + g;
  return "Controller \xE2\x80\xA6" + g.substr(g.size() - 8);
}

// The profile store lies beside the binding file. Without a path from the descriptor, the
// runtime's default name stands in, which puts the store in the working directory.
std::string psx_store_path() {
  char out[1024];
  ltl_pad_binds_sibling_path(g_launcher_keybinds_path ? g_launcher_keybinds_path : "keybinds.ini", "input.ini", out,
                             sizeof out);
  return out;
}

std::string n64_store_path() {
  char out[1024];
  ltl_n64_pad_binds_path(g_launcher_keybinds_path ? g_launcher_keybinds_path : "input.cfg", out, sizeof out);
  return out;
}

// A player (1-8) on a controller with a GUID; its index through `p`.
bool pad_player(const LauncherModel* m, int player, int* p) {
  // On this return the index is not written, so callers must not use it after false.
  if (!m || player < 1 || player > 8) return false;
  *p = player - 1;
  // Source 2 is a controller; without a GUID there is no key to find its profile by.
  return m->settings.Source[*p] == 2 && m->settings.Guid[*p][0];
}

// Looks at the first `players` entries, and the callers differ: pads_seen passes the visible
// players, prepare_launch just the ones before p.
bool guid_held_by_other(const LauncherModel* m, int p, const char* guid, int players) {
  for (int q = 0; q < players; ++q)
    if (q != p && m->settings.Source[q] == 2 && std::strcmp(m->settings.Guid[q], guid) == 0) return true;
  return false;
}

void set_pad_name(LauncherModel* m, int p, const std::string& name) {
  // Cut to 63 bytes. Comparisons with this name must cut the other side as well.
  lm_copy_str(m->pad_profile_names[p], sizeof m->pad_profile_names[p], name.substr(0, 63).c_str());
}

// Deletes the controller's profile and takes the controller away from everyone who uses it, since
// a profile belongs to the GUID and not to the player.
void forget_gamepad(LauncherModel* m, int player, bool n64) {
  int p;
  if (!pad_player(m, player, &p)) return;
  // A copy, because the loop below resets the player's own entry while still comparing with this
  // GUID.
  std::string guid = m->settings.Guid[p];
  if (n64)
    ltl_n64_pad_binds_delete(n64_store_path().c_str(), guid.c_str());
  else
    ltl_psx_pad_binds_delete(psx_store_path().c_str(), guid.c_str());
  for (int q = 0; q < 8; ++q)
    if (m->settings.Source[q] == 2 && guid == m->settings.Guid[q]) launcher_model_set_source(m, q, 1, 0, nullptr, nullptr);
  launcher_binds_refresh(m);
}

// Writes the player's controller name and deadzone to the console's store, then puts the name back
// in the model, so a fallback name becomes visible too.
void save_gamepad(LauncherModel* m, int player, bool n64) {
  int p;
  if (!pad_player(m, player, &p)) return;
  const char* guid = m->settings.Guid[p];
  std::string name = usable_name(m->pad_profile_names[p]) ? std::string(m->pad_profile_names[p]).substr(0, 63)
                                                          : fallback_name(guid);
  int dz = std::clamp(static_cast<int>(m->settings.Deadzone[p]), 0, 100);
  if (n64) {
    std::string path = n64_store_path();
    // The stored custom flag is read and passed back, so saving does not turn an automatic name
    // into a chosen one or the reverse.
    ltl_n64_pad_binds_save_profile(path.c_str(), guid, name.c_str(), ltl_n64_pad_binds_name_is_custom(path.c_str(), guid), dz);
  } else {
    std::string path = psx_store_path();
    ltl_psx_pad_binds_save_profile(path.c_str(), guid, name.c_str(), ltl_psx_pad_binds_name_is_custom(path.c_str(), guid), dz);
  }
  set_pad_name(m, p, name);
  if (n64)
    launcher_binds_refresh(m);
  else
    reload_player_display(m, player);
}

void rename_gamepad(LauncherModel* m, int player, const char* name, bool n64) {
  // Asks for a GUID but not for source 2, unlike saving and deleting.
  if (!m || !name || !*name || player < 1 || player > 8 || !m->settings.Guid[player - 1][0]) return;
  int p = player - 1;
  if (n64)
    ltl_n64_pad_binds_rename(n64_store_path().c_str(), m->settings.Guid[p], name);
  else
    ltl_psx_pad_binds_rename(psx_store_path().c_str(), m->settings.Guid[p], name);
  set_pad_name(m, p, name);
}



// Loads the stored name and deadzone into the model. The index counts from 0 here, while saving,
// renaming and deleting count from 1, hence the p + 1 at the end.
void apply_pad(LauncherModel* m, int player_index) {
  if (!m || !is_psx(m)) return;
  int p = std::clamp(player_index, 0, 7);
  if (m->settings.Source[p] != 2 || !m->settings.Guid[p][0]) return;
  std::string path = psx_store_path();
  char name[64] = "";
  ltl_psx_pad_binds_name(path.c_str(), m->settings.Guid[p], name, sizeof name);
  // Without a usable stored name the model keeps its own; the deadzone is replaced either way.
  if (usable_name(name)) set_pad_name(m, p, name);
  m->settings.Deadzone[p] = ltl_psx_pad_binds_deadzone(path.c_str(), m->settings.Guid[p]);
  reload_player_display(m, p + 1);
}

void pad_names(LauncherModel* m) {
  if (!m || !is_psx(m)) return;
  std::string path = psx_store_path();
  for (int p = 0; p < 8; ++p) {
    // Fills gaps only: a player who already has a usable name keeps it.
    if (m->settings.Source[p] != 2 || !m->settings.Guid[p][0] || usable_name(m->pad_profile_names[p])) continue;
    char name[64] = "";
    ltl_psx_pad_binds_name(path.c_str(), m->settings.Guid[p], name, sizeof name);
    set_pad_name(m, p, usable_name(name) ? name : fallback_name(m->settings.Guid[p]));
  }
}

// Matches PlayStation players to the connected controllers. A controller player without a GUID
// first gets a pad; then the name and device number are brought up to date.
void pads_seen(LauncherModel* m, const LauncherGamepadInfo* pads, int count) {
  if (!m || !is_psx(m)) return;
  std::string path = psx_store_path();
  int players = std::min(8, launcher_model_visible_player_count(m));
  for (int p = 0; p < players; ++p) {
    if (m->settings.Source[p] != 2) continue;
    if (!m->settings.Guid[p][0]) {
      if (pads && count > 0) {
        // Takes the first pad nobody else holds. With pads A and B and player 1 on A, player 2
        // gets B. If every pad is held, the pick stays at the first.
        int pick = 0;
        for (int i = 0; i < count; ++i)
          if (pads[i].guid[0] && !guid_held_by_other(m, p, pads[i].guid, players)) {
            pick = i;
            break;
          }
        launcher_model_set_source(m, p, 2, pads[pick].instance_id, pads[pick].name, pads[pick].guid);
      } else {
        // With nothing connected, the first remembered controller that is not in use is assigned,
        // with device 0, so the player still has a profile.
        int n = ltl_psx_pad_binds_known_count(path.c_str());
        for (int i = 0; i < n; ++i) {
          char guid[40] = "", name[64] = "";
          if (!ltl_psx_pad_binds_known_at(path.c_str(), i, guid, sizeof guid, name, sizeof name)) continue;
          if (guid[0] && guid_held_by_other(m, p, guid, players)) continue;
          std::string shown = usable_name(name) ? std::string(name) : guid[0] ? fallback_name(guid) : "Controller";
          launcher_model_set_source(m, p, 2, 0, shown.c_str(), guid);
          break;
        }
      }
    }
    // No pad was connected or remembered, so there is nothing to name.
    if (!m->settings.Guid[p][0]) continue;
    const char* guid = m->settings.Guid[p];
    const LauncherGamepadInfo* on = nullptr;
    for (int i = 0; pads && i < count && !on; ++i)
      if (std::strcmp(pads[i].guid, guid) == 0) on = &pads[i];
    char stored[64] = "";
    ltl_psx_pad_binds_name(path.c_str(), guid, stored, sizeof stored);
    if (on) {
      m->pad_device[p] = on->instance_id;
      // A name the user chose wins over the one the device reports.
      if (ltl_psx_pad_binds_name_is_custom(path.c_str(), guid)) {
        if (stored[0]) set_pad_name(m, p, stored);
      } else if (usable_name(on->name)) {
        // The reported name is cut like the stored one before comparing. Otherwise a name over 63
        // bytes would differ each time and the file would be rewritten on every call.
        bool changed = std::strcmp(m->pad_profile_names[p], std::string(on->name).substr(0, 63).c_str()) != 0;
        set_pad_name(m, p, on->name);
        if (changed) ltl_psx_pad_binds_remember(path.c_str(), guid, m->pad_profile_names[p], -1);
      }
    } else {
      // For an absent controller the stored name comes first, then the name already shown, then
      // one made from the GUID.
      if (usable_name(stored))
        set_pad_name(m, p, stored);
      else if (!usable_name(m->pad_profile_names[p]))
        set_pad_name(m, p, fallback_name(guid));
      m->pad_device[p] = 0;
    }
  }
}

// Settles the controllers before a launch and saves a profile for each. Unlike pads_seen it goes
// through all eight players, not just the visible ones.
void prepare_launch(LauncherModel* m, const LauncherGamepadInfo* pads, int count) {
  if (!m || !is_psx(m)) return;
  std::string path = psx_store_path();
  for (int p = 0; p < 8; ++p) {
    if (m->settings.Source[p] != 2) continue;
    if (!m->settings.Guid[p][0] && pads && count > 0) {
      int pick = 0;
      // Player 1 takes the first pad outright. Later ones take the first pad no earlier player
      // holds, as the last argument, p, limits the search to them.
      for (int i = 0; p > 0 && i < count; ++i)
        if (!guid_held_by_other(m, p, pads[i].guid, p)) {
          pick = i;
          break;
        }
      launcher_model_set_source(m, p, 2, pads[pick].instance_id, pads[pick].name, pads[pick].guid);
    }
    const char* guid = m->settings.Guid[p];
    // Still without a GUID, for example with nothing connected, so no profile can be saved.
    if (!guid[0]) continue;
    int custom = ltl_psx_pad_binds_name_is_custom(path.c_str(), guid);
    std::string name;
    // A chosen name is kept as stored. Otherwise the name of the connected pad replaces the
    // model's, and the device number is refreshed with it.
    if (custom) {
      char stored[64] = "";
      ltl_psx_pad_binds_name(path.c_str(), guid, stored, sizeof stored);
      name = stored[0] ? stored : fallback_name(guid);
    } else {
      name = usable_name(m->pad_profile_names[p]) ? m->pad_profile_names[p] : fallback_name(guid);
      for (int i = 0; pads && i < count; ++i)
        if (std::strcmp(pads[i].guid, guid) == 0 && pads[i].name[0]) {
          name = std::string(pads[i].name).substr(0, 63);
          set_pad_name(m, p, name);
          m->pad_device[p] = pads[i].instance_id;
          break;
        }
    }
    // Saved with the flag as it was found, so an automatic name can still follow the device later.
    ltl_psx_pad_binds_save_profile(path.c_str(), guid, name.c_str(), custom,
                                   std::clamp(static_cast<int>(m->settings.Deadzone[p]), 0, 100));
  }
}

// This and the two lookups below take no model, so they cannot ask for the console and read the
// PlayStation store.
int known_count() { return ltl_psx_pad_binds_known_count(psx_store_path().c_str()); }

int known_at(int index, char* guid, int guid_size, char* name, int name_size) {
  return ltl_psx_pad_binds_known_at(psx_store_path().c_str(), index, guid, guid_size, name, name_size);
}

int name_is_custom(const char* guid) {
  if (!guid || !*guid) return 0;
  return ltl_psx_pad_binds_name_is_custom(psx_store_path().c_str(), guid);
}

}  // namespace

// Saving, renaming and deleting serve both consoles; the flag picks the store. Other consoles are
// ignored.
void consoles_save_pad(LauncherModel* m, int player) {
  if (m && (is_psx(m) || is_n64(m))) save_gamepad(m, player, is_n64(m));
}
void consoles_rename_pad(LauncherModel* m, int player, const char* name) {
  if (m && (is_psx(m) || is_n64(m))) rename_gamepad(m, player, name, is_n64(m));
}
void consoles_delete_pad(LauncherModel* m, int player) {
  if (m && (is_psx(m) || is_n64(m))) forget_gamepad(m, player, is_n64(m));
}
// From here to prepare_launch the inner functions check for the PlayStation themselves, so on an
// N64 model these calls do nothing.
void consoles_apply_pad(LauncherModel* m, int player_index) { apply_pad(m, player_index); }
void consoles_pad_names(LauncherModel* m) { pad_names(m); }
void consoles_pads_seen(LauncherModel* m, const LauncherGamepadInfo* pads, int count) { pads_seen(m, pads, count); }
void consoles_prepare_launch(LauncherModel* m, const LauncherGamepadInfo* pads, int count) {
  prepare_launch(m, pads, count);
}
int consoles_known_count() { return known_count(); }
int consoles_known_at(int index, char* guid, int guid_size, char* name, int name_size) {
  return known_at(index, guid, guid_size, name, name_size);
}
int consoles_name_is_custom(const char* guid) { return name_is_custom(guid); }
