// Binding capture state, and the per-player input sources, pad modes,
// deadzones and pointing-device options.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/lm_files.h"

namespace {

// Callers pass lo <= hi; with the bounds reversed the result would depend on which test hits
// first.
int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Capped at 24 whatever the profile says, and 12 without a profile. This is the profile's own
// count; launcher_model_active_button_count also looks at the player's pad mode and may give
// another number.
int profile_button_count(const LauncherModel* m) {
  return m->profile ? std::min(m->profile->pad_button_count, 24) : 12;
}

bool is_psx(const LauncherModel* m) { return m && m->profile && m->profile->id && !std::strcmp(m->profile->id, "psx"); }

// Makes a player button the single capture target: the camera, hotkey and assist captures are
// switched off here, because the flags are separate fields and nothing else keeps two of them from
// being on together. Old notes are blanked so that text from an earlier bind does not stay beside
// the new prompt.
void arm_player_capture(LauncherModel* m, int button, int slot, bool pad) {
  m->capture_active = true;
  m->capture_button = button;
  m->capture_slot = slot;
  m->capture_accepts_mouse = true;
  m->capture_note[0] = 0;
  m->bind_note[0] = 0;
  m->camera_capture_active = false;
  m->capture_assist = false;
  m->hotkey_capture_active = false;
  m->capture_pad = pad;
}

// Returns 1 once the capture is armed. A button outside the profile's range arms nothing and
// returns the button count instead, though a pad request still turns a capture that is already
// running over to the controller.
int begin(LauncherModel* m, int button, int slot, bool pad) {
  int n = profile_button_count(m);
  if (button < 0 || button >= n) {
    if (pad && m->capture_active) m->capture_pad = true;
    return n;
  }
  arm_player_capture(m, button, slot, pad);
  return 1;
}

// Source 2 alone is not enough: without a stored GUID the player counts as having no controller,
// and the map-all run asks for keys.
bool player_on_pad(const LauncherModel* m) {
  int p = clampi(m->config_player, 0, 7);
  return m->settings.Source[p] == 2 && m->settings.Guid[p][0];
}

// The four fields describe one controller and are cleared together, so no stale name or GUID
// outlives the device. Source is left to the caller.
void clear_controller(LauncherModel* m, int p) {
  m->pad_device[p] = 0;
  m->settings.PadSlot[p] = 0;
  m->pad_profile_names[p][0] = 0;
  m->settings.Guid[p][0] = 0;
}

// Keeps PadMode in step with the source: keyboard gives mode 2, a controller gives mode 1, and
// source 0 leaves the mode as it was. Call it after Source is written, since it reads the new
// value.
void mode_adjust(LauncherModel* m, int p) {
  if (!m->cap_pad_modes || !m->cap_pad_mode_list) return;
  // A profile with its own mode list defines its own ids, so the fixed 1 and 2 must not overwrite
  // the player's choice.
  if (m->profile && m->profile->pad_modes) return;
  if (m->settings.Source[p] == 1) m->settings.PadMode[p] = 2;
  else if (m->settings.Source[p] == 2) m->settings.PadMode[p] = 1;
}

}  // namespace

// ---- capture ----

int launcher_model_begin_capture(LauncherModel* m, int button) { return begin(m, button, 0, false); }
// Any slot other than 1 falls back to slot 0.
int launcher_model_begin_capture_slot(LauncherModel* m, int button, int slot) {
  return begin(m, button, slot == 1 ? 1 : 0, false);
}
int launcher_model_begin_pad_capture(LauncherModel* m, int button) { return begin(m, button, 0, true); }

// Here capture_button holds an assist slot, not a player button. capture_assist tells
// store_captured which of the two it is, so both must be set together.
void launcher_model_begin_assist_capture(LauncherModel* m, int slot, int controller) {
  if (!m || !m->cap_binding_records || slot < 0 || slot >= m->assist_count) return;
  m->capture_active = true;
  m->capture_assist = true;
  m->hotkey_capture_active = false;
  m->capture_pad = controller != 0;
  m->capture_button = slot;
  m->capture_slot = 0;
}

// Slots run from 0 to 11. The button and hotkey captures are ended first, so the next input has
// one destination.
void launcher_model_begin_camera_capture(LauncherModel* m, int slot) {
  if (!m || slot < 0 || slot > 11) return;
  m->capture_active = false;
  m->capture_pad = false;
  m->hotkey_capture_active = false;
  m->camera_capture_active = true;
  m->camera_capture_slot = slot;
}

// Rows run from 0 to 17; a row outside that range leaves any running capture untouched.
void launcher_model_begin_hk_capture(LauncherModel* m, int row) {
  if (!m || row < 0 || row > 17) return;
  m->capture_active = false;
  m->camera_capture_active = false;
  m->hotkey_capture_active = true;
  m->hotkey_capture_row = row;
}

// Starts a run through the PlayStation buttons, on the controller or the keyboard depending on the
// player's current source. The first step arms button 0 directly; launcher_model_map_all_advance
// picks the later ones from kPsxGamepadBindOrder.
void launcher_model_begin_map_all(LauncherModel* m) {
  if (!m || !is_psx(m)) return;
  m->map_all_step = 0;
  m->map_all_active = true;
  m->map_all_wait_rest = false;
  int n = profile_button_count(m);
  if (player_on_pad(m)) {
    if (n > 0) arm_player_capture(m, 0, 0, true);
    else if (m->capture_active) m->capture_pad = true;
  } else if (n > 0) {
    arm_player_capture(m, 0, 0, false);
  }
}

// Moves a running map-all to its next button and does nothing when none is running. The source is
// looked at again on each step.
void launcher_model_map_all_advance(LauncherModel* m) {
  if (!m || !m->map_all_active) return;
  m->map_all_step += 1;
  // Steps 0 to 23 index the bind order. The check comes before the table is read, so the advance
  // from step 23 to 24 ends the run and resets its state instead of reading past the last step.
  if (m->map_all_step > 23) {
    m->map_all_wait_rest = false;
    m->map_all_step = 0;
    m->capture_active = false;
    m->capture_pad = false;
    m->map_all_active = false;
    return;
  }
  int button = kPsxGamepadBindOrder[m->map_all_step];
  int n = profile_button_count(m);
  if (player_on_pad(m)) {
    m->map_all_wait_rest = true;
    if (button < n) arm_player_capture(m, button, 0, true);
    else if (m->capture_active) m->capture_pad = true;
  } else {
    m->map_all_wait_rest = false;
    if (button < n) arm_player_capture(m, button, 0, false);
  }
}

namespace {
// Writes the code only when the input kind matches the armed capture, so a key press cannot land
// in a controller bind or the reverse. The capture stays armed afterwards; ending it or advancing
// map-all is left to the caller.
void store_captured(LauncherModel* m, int code, bool pad) {
  if (!m || !m->capture_active || m->capture_pad != pad) return;
  int b = m->capture_button;
  if (m->capture_assist) {
    if (b >= 0 && b < m->assist_count) (pad ? m->settings.AssistPads : m->settings.AssistKeys)[b] = code;
    return;
  }
  int p = clampi(m->config_player, 0, 7);
  // The limit is the button count of the player's current pad mode, so a code for a button that
  // mode lacks is dropped.
  if (b >= 0 && b < launcher_model_active_button_count(m, m->config_player))
    (pad ? m->settings.PadBinds : m->settings.KeyBinds)[p][b] = code;
}
}  // namespace

void launcher_model_set_captured_key(LauncherModel* m, int code) { store_captured(m, code, false); }
void launcher_model_set_captured_pad(LauncherModel* m, int code) { store_captured(m, code, true); }

// Also abandons a map-all run, since its next step would otherwise arm a capture again. Codes
// already stored stay in the settings.
void launcher_model_cancel_capture(LauncherModel* m) {
  if (!m) return;
  m->capture_note[0] = 0;
  m->capture_active = false;
  m->capture_assist = false;
  m->capture_pad = false;
  m->map_all_active = false;
  m->map_all_wait_rest = false;
  m->map_all_step = 0;
}
void launcher_model_cancel_camera_capture(LauncherModel* m) {
  if (m) m->camera_capture_active = false;
}
void launcher_model_cancel_hk_capture(LauncherModel* m) {
  if (m) m->hotkey_capture_active = false;
}

// Copies one player's rows, keys and controller binds alike, from the default settings. Without a
// default record there is nothing to copy from, and the binds stay as they are.
void launcher_model_reset_player_bindings(LauncherModel* m, int player) {
  if (!m || !m->cap_binding_records || !m->has_default_settings) return;
  int p = clampi(player, 0, 7);
  std::memcpy(m->settings.KeyBinds[p], m->default_settings.KeyBinds[p], sizeof m->settings.KeyBinds[p]);
  std::memcpy(m->settings.PadBinds[p], m->default_settings.PadBinds[p], sizeof m->settings.PadBinds[p]);
}

void launcher_model_reset_assist_bindings(LauncherModel* m) {
  if (!m || !m->cap_binding_records) return;
  for (int i = 0; i < 8; ++i) {
    m->settings.AssistKeys[i] = static_cast<int32_t>(m->default_assist_keys[i]);
    m->settings.AssistPads[i] = static_cast<int32_t>(m->default_assist_pads[i]);
  }
}

// Packs controller input into one number, with buttons ahead of the axis. Bits 0 and 3 held give
// 1000 + 9 = 1009; bit 3 alone gives 4; axis 2 pushed positive gives 105 and negative 104. An axis
// counts from 20000 either way, and 0 means nothing usable was pressed.
int launcher_assist_pad_code(uint32_t held, int axis, int axis_value) {
  int count = __builtin_popcount(held);
  if (count >= 2) return 1000 + static_cast<int>(held);
  if (count == 1) {
    int b = __builtin_ctz(held);
    return b == 4 ? 0 : b + 1;  // the back button alone counts only in a chord
  }
  if (axis >= 0 && (axis_value >= 20000 || axis_value <= -20000)) return 100 + 2 * axis + (axis_value > 0 ? 1 : 0);
  return 0;
}

// ---- input sources ----

namespace {
// Per-player requests reach only the players the console serves.
bool served(const LauncherModel* m, int player) { return player >= 0 && player < std::max(1, m->players); }
}  // namespace


// Source is clamped to 0..2, and anything but 2 drops the controller fields. PadSlot holds the
// instance id plus one, so instance 0 is stored as 1 and 0 stays free to mean no controller.
void launcher_model_set_source(LauncherModel* m, int player, int source, int instance_id, const char* name,
                               const char* guid) {
  if (!m || !served(m, player)) return;
  int p = player;
  source = source < 0 ? 0 : (source > 2 ? 2 : source);
  m->settings.Source[p] = source;
  if (source == 2) {
    m->pad_device[p] = instance_id;
    m->settings.PadSlot[p] = instance_id + 1;
    lm_copy_str(m->pad_profile_names[p], 64, lm_ini_safe(name ? name : "Gamepad").c_str());
    lm_copy_str(m->settings.Guid[p], 40, lm_ini_safe(guid).c_str());
  } else {
    clear_controller(m, p);
  }
  mode_adjust(m, p);
}

// Steps 0, 1, 2 and back to 0; a negative stored value restarts at 0. The controller fields are
// not touched, so a remembered pad is still there when the cycle comes round to 2.
int launcher_model_cycle_player_src(LauncherModel* m, int player) {
  if (!m || !served(m, player)) return 0;
  int p = player;
  int v = m->settings.Source[p];
  m->settings.Source[p] = v < 0 ? 0 : (v + 1) % 3;
  mode_adjust(m, p);
  return m->settings.Source[p];
}

// For a controller the stored name wins, then the GUID. The name "Gamepad" is skipped because
// launcher_model_set_source stores it when no name was given, and the GUID says more.
const char* launcher_model_player_src_label(const LauncherModel* m, int player) {
  int p = clampi(player, 0, 7);
  int v = m->settings.Source[p];
  if (v <= 0) return m->source_zero_label ? m->source_zero_label : "None";
  if (v == 1) return (m->cap_mouse && player <= 0 && m->settings.MouseSource) ? "Keyboard + Mouse" : "Keyboard";
  if (m->pad_profile_names[p][0] && std::strcmp(m->pad_profile_names[p], "Gamepad") != 0) return m->pad_profile_names[p];
  if (m->settings.Guid[p][0]) return m->settings.Guid[p];
  return "Gamepad";
}

// Acts for the first two players only. With a profile mode list, only an id from that list is
// accepted and others change nothing; without one, a keyboard player can hold only mode 2.
void launcher_model_set_pad_mode(LauncherModel* m, int player, int mode) {
  if (!m || !m->cap_pad_modes || !m->cap_pad_mode_list) return;
  if (!served(m, player) || player > 1) return;
  int p = player;
  const LauncherSystemProfile* pr = m->profile;
  if (pr && pr->pad_modes && pr->pad_mode_count > 0) {
    for (int i = 0; i < pr->pad_mode_count; ++i)
      if (pr->pad_modes[i].id == mode) m->settings.PadMode[p] = mode;
    return;
  }
  if (m->settings.Source[p] == 1) {
    if (mode == 2) m->settings.PadMode[p] = 2;
    return;
  }
  m->settings.PadMode[p] = mode <= 1 ? 1 : 2;
}

// The player is clamped to 0..1, so later players get the count for the second player's mode. A
// mode id that matches no list entry leaves the profile's general count.
int launcher_model_active_button_count(const LauncherModel* m, int player) {
  if (!m || !m->profile) return 12;
  int p = clampi(player, 0, 1);
  int n = m->profile->pad_button_count;
  const LauncherSystemProfile* pr = m->profile;
  if (pr->pad_modes)
    for (int i = 0; i < pr->pad_mode_count; ++i)
      if (pr->pad_modes[i].id == m->settings.PadMode[p]) n = pr->pad_modes[i].button_count;
  return clampi(n, 0, 24);
}

// A PlayStation game for four players shows two while the multitap is off and four once it is on.
int launcher_model_visible_player_count(const LauncherModel* m) {
  if (!m) return 1;
  int n = clampi(m->players, 1, 8);
  if (m->players > 2 && is_psx(m) && !m->settings.Multitap) return 2;
  return n;
}

void launcher_model_set_deadzone(LauncherModel* m, int player, int pct) {
  if (!m || !served(m, player)) return;
  m->settings.Deadzone[player] = clampi(pct, 0, 100);
}

void launcher_model_deadzone_delta(LauncherModel* m, int player, int delta) {
  if (!m || !served(m, player)) return;
  m->settings.Deadzone[player] = clampi(m->settings.Deadzone[player] + delta, 0, 100);
}

// Rounds down to a multiple of 5, then adds 5: 37 becomes 40, and 50 becomes 55, which wraps to 0.
// Both of the first two players get the result.
int launcher_model_cycle_deadzone_pct(LauncherModel* m) {
  int v = clampi(m->settings.Deadzone[0], 0, 50);
  v = (v / 5) * 5 + 5;
  if (v >= 51) v = 0;
  m->settings.Deadzone[0] = v;
  m->settings.Deadzone[1] = v;
  return v;
}

// The text lives in a static buffer that the next call overwrites, so copy it if it must last.
const char* launcher_model_deadzone_pct_label(const LauncherModel* m) {
  static char buf[16];
  std::snprintf(buf, sizeof buf, "%d%%", clampi(m->settings.Deadzone[0], 0, 50));
  return buf;
}

bool launcher_model_multitap_available(const LauncherModel* m) { return m && m->players > 2 && is_psx(m); }
bool launcher_model_multitap_enabled(const LauncherModel* m) {
  return launcher_model_multitap_available(m) && m->settings.Multitap;
}
// Not offered where the pad mode is fixed at 2, that is, with no mode list and a default mode of
// 2.
bool launcher_model_multitap_analog_available(const LauncherModel* m) {
  return m && m->players > 2 && is_psx(m) && !(!m->cap_pad_mode_list && m->default_pad_mode == 2);
}
bool launcher_model_multitap_analog_enabled(const LauncherModel* m) {
  return launcher_model_multitap_analog_available(m) && m->settings.MultitapAnalog;
}
// Switching off hides the players after the second, so config_player is pulled back to a visible
// one: with player index 3 selected it becomes 1.
void launcher_model_toggle_multitap(LauncherModel* m) {
  if (!m || m->players < 3 || !is_psx(m)) return;
  m->settings.Multitap = m->settings.Multitap ? 0 : 1;
  int visible = m->settings.Multitap ? std::min(m->players, 8) : 2;
  if (m->config_player > visible - 1) m->config_player = visible - 1;
}
void launcher_model_toggle_multitap_analog(LauncherModel* m) {
  if (launcher_model_multitap_analog_available(m)) m->settings.MultitapAnalog = m->settings.MultitapAnalog ? 0 : 1;
}

// Either value of `on` puts the first player on the keyboard and drops the controller; `on` only
// decides whether the mouse joins in.
void launcher_model_set_mouse_source(LauncherModel* m, int on) {
  if (!m || !m->cap_mouse) return;
  m->settings.Source[0] = 1;
  clear_controller(m, 0);
  mode_adjust(m, 0);
  m->settings.MouseSource = on ? 1 : 0;
}
// Any negative value is stored as -1, giving an unset bind a single form.
void launcher_model_set_mouse_bind(LauncherModel* m, int index, int value) {
  if (m && index >= 0 && index <= 2) m->settings.MouseBind[index] = value < 0 ? -1 : value;
}
void launcher_model_set_mouse_sensitivity(LauncherModel* m, float v) {
  if (m) m->settings.MouseSensitivity = std::clamp(v, 0.01f, 0.5f);
}
void launcher_model_toggle_mouse_invert_x(LauncherModel* m) {
  if (m) m->settings.MouseInvertX = m->settings.MouseInvertX ? 0 : 1;
}
void launcher_model_toggle_mouse_invert_y(LauncherModel* m) {
  if (m) m->settings.MouseInvertY = m->settings.MouseInvertY ? 0 : 1;
}
void launcher_model_set_gyro_sensitivity(LauncherModel* m, float v) {
  if (m && m->cap_gyro) m->settings.GyroSensitivity = std::clamp(v, 0.25f, 4.0f);
}
// The setting's sign is the switch: 0 and above is on, below 0 is off. Toggling writes 1 or -1, so
// a stored 0 counts as on and goes to -1.
bool launcher_model_virtual_stylus_available(const LauncherModel* m) { return m && m->cap_virtual_stylus; }
bool launcher_model_virtual_stylus_enabled(const LauncherModel* m) {
  return launcher_model_virtual_stylus_available(m) && m->settings.VirtualStylus >= 0;
}
void launcher_model_toggle_virtual_stylus(LauncherModel* m) {
  if (!launcher_model_virtual_stylus_available(m)) return;
  m->settings.VirtualStylus = m->settings.VirtualStylus < 0 ? 1 : -1;
}
