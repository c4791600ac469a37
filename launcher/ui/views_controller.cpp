// The controller configuration view (view 2): a stack of bordered sections
// for one player - input source with the gamepad-profile buttons and the
// deadzone, controller pak, mouse, motion, 3D camera, the binding table with
// Auto Map, Zapper and the assist shortcuts - plus the decisions the
// sections take, the pak-kind picker and the other consoles' panel
// predicates.
#include <SDL.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/view_helpers.h"
#include "launcher/ui/views_sections.h"

using namespace launcher_view;

// Each frame draw_controller_config_view turns the model into a mask of sections and draws the
// ones that are set. The widgets edit local copies and hand changes back through launcher_model_
// and launcher_binds_ calls, while a click on a binding only starts a capture that later frames
// read from the capture fields. The decision functions draw nothing; they take the model, and some
// a pad list, and return a value. Auto Map and the rename dialogs last over many frames, so their
// step, flags and text live outside the drawing functions. log_item reads ImGui's last item and
// has to follow the widget it records.
const char* const kMouseRows[3] = {"Left click", "Right click", "Middle click"};
const char* const kActionLabels[12] = {"Look up",   "Look down",       "Look left",       "Look right",
                                       "Roll left", "Roll right",      "Zoom in",         "Zoom out",
                                       "Sprites smaller", "Sprites larger", "Reset view", "Toggle Voxel 3D"};
const char* const kPadDefaults[12] = {"Right stick up", "Right stick down", "Right stick left", "Right stick right",
                                      "-",              "-",                "-",                "-",
                                      "-",              "-",                "-",                "-"};

// The Transfer Pak card is the consoles module's part tpak_body.
const PakKind kPakKinds[2] = {{0, "None", nullptr},
                              {1, "Transfer Pak", launcher_key_name(LauncherPart::tpak_body)}};

namespace {

// False when the model, its profile or the id is null, so callers may pass a null model.
bool profile_is(const LauncherModel* m, const char* id) {
  return m && m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// Player indexes run from 0 to 7; a config_player of 9 becomes 7 and -1 becomes 0 before it
// indexes the settings arrays.
int clamp_player(int p) { return std::clamp(p, 0, 7); }

// ---- test hook ----
bool g_log_on = false;
// Grows by one entry per logged item while logging is on; nothing here empties it except
// views_item_log_clear.
std::vector<ViewsItem> g_log;

// Records the item ImGui handled last, so a call placed after another widget would store the wrong
// id and rectangle. It submits nothing itself, which lets a caller still ask IsItemHovered about
// the same widget afterwards.
void log_item(const char* label) {
  if (!g_log_on) return;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ViewsItem it;
  it.label = label ? label : "";
  it.id = ImGui::GetItemID();
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  it.x0 = a.x;
  it.y0 = a.y;
  it.x1 = b.x;
  it.y1 = b.y;
  // The disabled state is read from ImGui's internal context.
  it.disabled = (g.LastItemData.InFlags & ImGuiItemFlags_Disabled) != 0;
  it.shown = ImGui::IsItemVisible();
  g_log.push_back(std::move(it));
}

}  // namespace

void views_log_item(const char* label) { log_item(label); }
void views_item_log_enable(bool on) { g_log_on = on; }
void views_item_log_clear() { g_log.clear(); }
// This is the live list, not a copy: later logging or a clear changes what the caller sees.
const std::vector<ViewsItem>& views_item_log() { return g_log; }
// Searches from the newest entry back, so a label drawn in several frames or places yields its
// latest record. The pointer leads into g_log and must not be kept over another logged item or a
// clear.
const ViewsItem* views_item_find(const char* label) {
  for (auto it = g_log.rbegin(); it != g_log.rend(); ++it)
    if (it->label == label) return &*it;
  return nullptr;
}

// ---------------------------------------------------------------- decisions

uint32_t controller_view_sections(const LauncherModel* m, int p, bool camera_feature) {
  if (!m) return kCfgSource;
  uint32_t s = kCfgSource;
  if (p < launcher_model_pak_ports(m)) s |= kCfgPak;
  if (m->cap_mouse && m->settings.Source[clamp_player(p)] == 1) s |= kCfgMouse;
  if (m->cap_gyro && p == 0) s |= kCfgMotion;
  if (p == 0 && camera_feature) s |= kCfgCamera;
  // Leaving here also drops the Zapper and assist sections, not just the binding table.
  if (m->hide_bindings) return s;
  s |= kCfgBinds;
  if (launcher_extensions_ask(m, LauncherAsk::zapper)) s |= kCfgZapper;
  if (m->assist_count > 0 && m->assist_names) s |= kCfgAssist;
  return s;
}

// Picks which set of profile buttons is drawn; a null model or another profile id gives none.
PadProfileFlow pad_profile_flow(const LauncherModel* m) {
  if (profile_is(m, "snes")) return kPadFlowSnes;
  if (profile_is(m, "n64")) return kPadFlowN64;
  if (profile_is(m, "psx")) return kPadFlowPsx;
  return kPadFlowNone;
}

// Needs a gamepad as the player's source and a stored GUID. Unlike clamp_player, an index outside
// 0 to 7 is refused and not moved into range.
bool pad_profile_buttons_enabled(const LauncherModel* m, int p) {
  if (!m || p < 0 || p > 7) return false;
  return m->settings.Source[p] == 2 && m->settings.Guid[p][0] != 0;
}

// Right-aligns a control but never moves it left over what is already in the row. With the edge at
// 600 and a width of 130 the result is 470; if the cursor already stands at 500, it stays 500.
float right_button_x(float right_edge, float cursor_x, float width) {
  float x = right_edge - width;
  return x > cursor_x ? x : cursor_x;
}

// Only the first byte is looked at, so a single space counts as a name.
bool rename_can_confirm(const char* text) { return text && text[0] != 0; }

// Returns "None" for an unbound row (the picker stores -1), and also for an index beyond the
// profile's buttons or a button without a name.
const char* mouse_bind_preview(const LauncherModel* m, int row) {
  if (!m || row < 0 || row > 2) return "None";
  int i = m->settings.MouseBind[row];
  const LauncherSystemProfile* pr = m->profile;
  if (pr && pr->pad_buttons && i >= 0 && i < pr->pad_button_count && pr->pad_buttons[i]) return pr->pad_buttons[i];
  return "None";
}

// Looks for player 1's pad and returns the first match in list order, or null. The pointer belongs
// to the caller's list.
const LauncherGamepadInfo* gyro_find_pad(const LauncherModel* m, const LauncherGamepadInfo* pads, int n) {
  if (!m || !pads || n <= 0 || m->settings.Source[0] != 2) return nullptr;
  const char* guid = m->settings.Guid[0];
  int dev = m->pad_device[0];
  for (int i = 0; i < n; ++i) {
    bool same_guid = guid[0] && std::strcmp(pads[i].guid, guid) == 0;
    // With a device number set, either that instance id or the GUID matches; without one only the
    // GUID counts. An empty GUID matches nothing, so pads without a GUID are not taken for each
    // other.
    if (dev != 0 ? (pads[i].instance_id == dev || same_guid) : same_guid) return &pads[i];
  }
  return nullptr;
}

// Gathers what the motion meter shows. Without a gyro the rate stays 0 from the zeroed struct, so
// the output and needle rest at 0 and only the heading tells why.
GyroReading gyro_reading(const LauncherModel* m, const LauncherGamepadInfo* pads, int n) {
  GyroReading r{};
  r.pad = gyro_find_pad(m, pads, n);
  if (r.pad && r.pad->has_gyro) {
    r.has_gyro = true;
    r.rate = r.pad->gyro_z;
    r.heading = r.pad->name;
  } else {
    r.heading = r.pad ? "Selected controller has no gyro sensor" : "No gyro controller detected";
  }
  float sens = m ? m->settings.GyroSensitivity : 1.0f;
  // + 0.0f keeps a zero reading from printing as "-0".
  r.output = std::clamp(-128.0f * r.rate * sens, -1536.0f, 1536.0f) + 0.0f;
  // Scales the output to -1 to 1; -256 becomes about -0.17.
  r.needle = r.output / 1536.0f;
  return r;
}

std::string gyro_output_text(const GyroReading& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "Output %+.0f / 1536   Sensor %+.2f rad/s", r.output + 0.0f, r.rate + 0.0f);
  return buf;
}

// On any profile but psx, and for a null model, the column is there. On psx, player 1 must use a
// gamepad that is in the list now, found by a nonzero instance id or a nonempty GUID.
bool assist_pad_column_available_in(const LauncherModel* m, const LauncherGamepadInfo* pads, int n) {
  if (!m || !m->profile || !m->profile->id || !profile_is(m, "psx")) return true;
  if (m->settings.Source[0] != 2) return false;
  const char* guid = m->settings.Guid[0];
  // A null list ends the loop at once, whatever n says.
  for (int i = 0; i < n && pads; ++i) {
    if (pads[i].instance_id != 0 && pads[i].instance_id == m->pad_device[0]) return true;
    if (guid[0] && pads[i].guid[0] && std::strcmp(guid, pads[i].guid) == 0) return true;
  }
  return false;
}

// The same decision on the launcher's current pad list; the variant above takes the list as an
// argument.
bool assist_pad_column_available(const LauncherModel* m) { return assist_pad_column_available_in(m, g_pads, g_pad_count); }

// True on psx when at least one of the first 8 shortcuts has a code from 1 to 999, the range that
// assist_pad_caption marks with "select + ".
bool assist_chord_hint_shown(const LauncherModel* m) {
  if (!m || m->assist_count <= 0 || !m->profile || !m->profile->id || !profile_is(m, "psx")) return false;
  int n = std::min(8, static_cast<int>(m->assist_count));
  for (int i = 0; i < n; ++i)
    if (m->settings.AssistPads[i] >= 1 && m->settings.AssistPads[i] <= 999) return true;
  return false;
}

// Draws nothing when the hint does not apply, so callers need not test it first.
void draw_assist_pad_chord_hint(const LauncherModel* m, const LauncherTheme* th) {
  if (!th || !assist_chord_hint_shown(m)) return;
  ImGui::TextColored(ImVec4(th->text_dim.r, th->text_dim.g, th->text_dim.b, th->text_dim.a), "%s",
                     "Single-button shortcuts fire with Select held; capture two buttons together for a chord "
                     "without Select.");
}

// Writes at most cap bytes with the ending zero. On psx a code of 5 whose label is "X" reads
// "select + X"; codes outside 1 to 999 and other profiles show the bare label.
void assist_pad_caption(const LauncherModel* m, int code, char* out, size_t cap) {
  if (!out || cap == 0) return;
  // 95 characters of label and the 9 of the prefix fit the 112-byte buffers that the assist tables
  // pass.
  char lab[96];
  settings_pad_label(code, lab, sizeof lab);
  if (profile_is(m, "psx") && code >= 1 && code <= 999)
    std::snprintf(out, cap, "select + %s", lab);
  else
    std::snprintf(out, cap, "%s", lab);
}

// The range test comes before the cast, so a stored code outside SDL's scancodes never reaches
// SDL. Codes for which SDL has no name read "(unbound)" as well.
std::string scancode_caption(int code) {
  const char* n = (code >= 1 && code < SDL_NUM_SCANCODES) ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) : "";
  return (n && *n) ? n : "(unbound)";
}

// Goes with a false assist_pad_column_available: it tells a gamepad that is chosen but absent from
// a source that is no gamepad.
const char* assist_hidden_note(const LauncherModel* m) {
  return (m && m->settings.Source[0] == 2) ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                                           : "Controller shortcuts hidden: set Player 1's input source to a gamepad.";
}

// The Auto Map step is one ahead of the button being captured, because it moves on as soon as a
// capture begins. Step 3 of 12 gives index 2; a step outside 1 to count gives 0.
int automap_status_index(int step, int count) {
  int i = step - 1;
  return (i < 0 || i >= count) ? 0 : i;
}

// Step 3 of 12 for a button named "B" on a pad gives "Auto Map 3/12 - press B on the controller".
// Text beyond 159 bytes is cut.
std::string automap_status_text(int step, int count, const char* name, bool pad_mode) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "Auto Map %d/%d - press %s%s", step, count, name ? name : "",
                pad_mode ? " on the controller" : "");
  return buf;
}

// Indexes kPakKinds by the on/off state, so the table must keep "None" first and the Transfer Pak
// second.
const PakKind& pak_kind_of(const LauncherModel* m, int p) { return kPakKinds[launcher_model_tpak_enabled(m, p) ? 1 : 0]; }

int avail_identity(const LauncherModel* m) { return (m && m->cap_identity) ? 1 : 0; }

// Kind 2 is available at once, kind 1 only when the model has a save path, and other kinds not at
// all.
int avail_save(const LauncherModel* m) {
  if (!m || !m->profile) return 0;
  if (m->profile->save_kind == 2) return 1;
  if (m->profile->save_kind == 1) return m->has_save_path ? 1 : 0;
  return 0;
}

// One port with a pak that has a body to draw is enough.
int avail_tpak(const LauncherModel* m) {
  int n = launcher_model_pak_ports(m);
  for (int p = 0; p < n; ++p)
    if (pak_kind_of(m, p).body) return 1;
  return 0;
}

// ---------------------------------------------------------------- drawing

namespace {

// A label row: the muted label, then the control after space_md.
void label_row(const char* label, float width, const LauncherTheme& th) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(C(th.text_dim), "%s", T(label));
  ImGui::SameLine(0, th.space_md);
  // The width applies to the next item only, so the control must be the next thing the caller
  // draws.
  ImGui::SetNextItemWidth(width);
}

// Opens a bordered child that grows with its content. The caller must call EndChild even when this
// returns false, as ImGui requires for child windows.
bool section(const char* id, const LauncherTheme& th) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, C(th.panel));
  // A section is layout: the arrow keys move through it as through the page.
  bool v = imgui_compat::BeginChild(id, ImVec2(0, 0),
                                    imgui_compat::ChildFlags_Border | imgui_compat::ChildFlags_AutoResizeY |
                                        imgui_compat::ChildFlags_NavFlattened);
  ImGui::PopStyleColor();
  return v;
}

// A button that may be drawn disabled; returns true only when clicked while enabled.
bool button(const char* label, const ImVec2& size, bool enabled) {
  if (!enabled) ImGui::BeginDisabled();
  bool r = ImGui::Button(label, size);
  log_item(label);
  if (!enabled) ImGui::EndDisabled();
  // The result is masked as well, so a disabled button cannot report a click.
  return r && enabled;
}

// An accent-coloured button while a capture waits on it.
bool capture_button(const char* label, bool armed, const ImVec2& size, const LauncherTheme& th) {
  // armed does not change during the call, so the push here and the pop below stay paired.
  if (armed) ImGui::PushStyleColor(ImGuiCol_Button, C(th.accent));
  bool r = ImGui::Button(label, size);
  log_item(label);
  if (armed) ImGui::PopStyleColor();
  return r;
}

// Each profile flow has its own dialog flag and text buffer. They are shared by the players and
// keep their state between frames.
bool s_snes_rename_open = false;
char s_snes_rename_buf[64];
bool s_n64_rename_open = false;
char s_n64_rename_buf[64];
bool s_rename_open = false;
char s_rename_buf[64];
double s_n64_saved_until = 0;

// The buffer holds the display form of the name. After a confirmed dialog the callers turn it back
// with emoji_field_restore before they store it.
void fill_rename_buffer(char* buf, size_t cap, const char* name) {
  emoji_field_forget(buf);
  emoji_display(name ? name : "", buf, cap);
}

// The rename dialog: a prompt, a 320-pixel field (Enter confirms), Cancel
// and OK (disabled while the text is empty). Returns true when confirmed with
// text; the dialog then clears its flag and closes.
bool rename_modal(const char* title, const char* prompt, const char* field, bool* open, char* buf, size_t cap) {
  // The flag asks for the dialog and the popup is opened here, not at the button, so OpenPopup and
  // BeginPopupModal see the same ID stack. The callers therefore run this each frame, outside the
  // button's own block.
  if (*open && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  bool confirmed = false;
  if (ImGui::BeginPopupModal(title, open, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::TextUnformatted(T(prompt));
    ImGui::SetNextItemWidth(320);
    // With this flag InputText returns true on Enter and not on each change; the edits go to the
    // emoji callback.
    bool enter = ImGui::InputText(field, buf, cap, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
                                  [](ImGuiInputTextCallbackData* d) { return emoji_input_callback(d); });
    log_item(field);
    ImGui::Spacing();
    if (ImGui::Button(T("Cancel"), ImVec2(120, 0))) {
      *open = false;
      ImGui::CloseCurrentPopup();
    }
    log_item("Cancel");
    ImGui::SameLine();
    bool can = rename_can_confirm(buf);
    bool ok = button(T("OK"), ImVec2(120, 0), can);
    // Enter passes the same empty-text test as OK. The test of *open keeps a Cancel from the same
    // frame from confirming too.
    if ((ok || enter) && can && *open) {
      confirmed = true;
      *open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  return confirmed;
}

// A button of at least `width` pixels (wider when its caption needs it) that
// ends at the content's right edge.
float fit_width(const char* label, float width) {
  // The third argument leaves out whatever follows "##" in a label. A 100-pixel caption with 8
  // pixels of padding needs 116, so a minimum of 130 wins; a width of 0 gives the natural size.
  return std::max(width, ImGui::CalcTextSize(label, nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x);
}

// Continues the row when a control `width` wide still fits in it; else the
// control starts the next line (a narrow window cuts nothing off).
void same_line_or_wrap(float width) {
  // The content edge is relative to the window while item rectangles are in screen pixels, so the
  // window position is added before they are compared.
  float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width <= right) ImGui::SameLine();
}

void place_right(float width) {
  same_line_or_wrap(width);
  // Both values are relative to the window here, so no window position is added. This runs after
  // the wrap decision, because that sets the cursor the button must not pass.
  float x = right_button_x(ImGui::GetWindowContentRegionMax().x, ImGui::GetCursorPosX(), width);
  ImGui::SetCursorPosX(x);
}

// The caption a capture button shows while it waits: the longest of the
// forms that fits the button.
const char* waiting_caption(bool pad, float width) {
  static const char* const kKey[] = {"[ press a key... ]", "[ press... ]", "[ ... ]"};
  static const char* const kPad[] = {"[ press a button... ]", "[ press... ]", "[ ... ]"};
  const char* const* forms = pad ? kPad : kKey;
  float room = width - 2 * ImGui::GetStyle().FramePadding.x;
  // Only the first two forms are measured; the shortest is the fallback even if it does not fit.
  for (int i = 0; i < 2; ++i)
    if (ImGui::CalcTextSize(forms[i]).x <= room) return forms[i];
  return forms[2];
}

// Draws the row for the current flow and, for a flow with a rename dialog, runs that dialog each
// frame. Without a usable controller the buttons stay visible but disabled. The launcher_binds_
// calls number players from 1, hence p + 1.
void draw_profile_buttons(LauncherModel* m, const LauncherTheme& th, int p) {
  PadProfileFlow flow = pad_profile_flow(m);
  bool en = pad_profile_buttons_enabled(m, p);
  if (flow == kPadFlowSnes) {
    same_line_or_wrap(fit_width("Save Profile", 0));
    if (button("Save Profile", ImVec2(0, 0), en)) launcher_binds_save_snes_gamepad(m, p + 1);
    // Kept as the left end of the row for the shared tooltip below; the Delete button gives the
    // right end.
    ImVec2 profile_row_min = ImGui::GetItemRectMin();
    if (en && ImGui::IsItemHovered())
      ImGui::SetTooltip("Store this controller's mapping, name and deadzone so it comes back next time it is selected");
    same_line_or_wrap(fit_width("Rename", 0));
    if (button("Rename", ImVec2(0, 0), en)) {
      fill_rename_buffer(s_snes_rename_buf, sizeof s_snes_rename_buf, m->pad_profile_names[p]);
      s_snes_rename_open = true;
    }
    place_right(fit_width("Delete Profile", 130));
    if (button("Delete Profile", ImVec2(fit_width("Delete Profile", 130), 0), en)) launcher_binds_delete_snes_gamepad(m, p + 1);
    if (en && ImGui::IsItemHovered())
      ImGui::SetTooltip("Forget this controller's saved profile. The mapping in use is not changed.");
    // Disabled, the three say why together: a profile belongs to a controller.
    if (!en && ImGui::IsMouseHoveringRect(profile_row_min, ImGui::GetItemRectMax()))
      ImGui::SetTooltip("%s", T("Profiles belong to a controller: choose one as the input source to save, rename "
                                "or delete its profile."));
    if (rename_modal("Rename Controller", "Display name for this controller:", "##snes_rename_pad", &s_snes_rename_open,
                     s_snes_rename_buf, sizeof s_snes_rename_buf))
      launcher_binds_rename_snes_gamepad(m, p + 1, emoji_field_restore(s_snes_rename_buf).c_str());
  } else if (flow == kPadFlowN64) {
    ImGui::SameLine();
    if (button(T("Save Profile"), ImVec2(0, 0), en)) {
      launcher_binds_save_n64_gamepad(m, p + 1);
      // ImGui's clock counts seconds, so the saved note stays for 2.5 seconds. A second save in
      // that time starts the span again.
      s_n64_saved_until = ImGui::GetTime() + 2.5;
    }
    if (en && ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", T("Store this controller's mapping, name and deadzone so it comes back next time it is selected"));
    ImGui::SameLine();
    if (button(T("Rename Gamepad"), ImVec2(0, 0), en)) {
      fill_rename_buffer(s_n64_rename_buf, sizeof s_n64_rename_buf, m->pad_profile_names[p]);
      s_n64_rename_open = true;
    }
    place_right(fit_width(T("Delete Gamepad"), 130));
    if (button(T("Delete Gamepad"), ImVec2(fit_width(T("Delete Gamepad"), 130), 0), en)) launcher_binds_delete_n64_gamepad(m, p + 1);
    if (en && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Forget this controller's saved mapping, name and deadzone."));
    if (ImGui::GetTime() < s_n64_saved_until) {
      // The note joins the row of the Delete button, the last item drawn before it.
      ImGui::SameLine();
      ImGui::TextColored(C(th.link), "%s", T("Input Profile Saved!"));
      log_item("Input Profile Saved!");
    }
    if (rename_modal(T("Rename Gamepad"), "Display name for this gamepad:", "##n64_rename_pad", &s_n64_rename_open,
                     s_n64_rename_buf, sizeof s_n64_rename_buf))
      launcher_binds_rename_n64_gamepad(m, p + 1, emoji_field_restore(s_n64_rename_buf).c_str());
  } else if (flow == kPadFlowPsx) {
    ImGui::SameLine();
    if (button("Rename Gamepad", ImVec2(0, 0), en)) {
      // Filled once, on the click; filling it each frame would overwrite what the user types.
      fill_rename_buffer(s_rename_buf, sizeof s_rename_buf, m->pad_profile_names[p]);
      s_rename_open = true;
    }
    place_right(fit_width("Delete Gamepad", 130));
    if (button("Delete Gamepad", ImVec2(fit_width("Delete Gamepad", 130), 0), en)) launcher_binds_delete_psx_gamepad(m, p + 1);
    if (rename_modal("Rename Gamepad", "Display name for this gamepad:", "##rename_pad", &s_rename_open, s_rename_buf,
                     sizeof s_rename_buf))
      launcher_binds_rename_psx_gamepad(m, p + 1, emoji_field_restore(s_rename_buf).c_str());
  }
}

// Draws the source picker and the profile buttons, then a warning when pad_unused_note returns
// text, then the dead zone.
void draw_source_section(LauncherModel* m, const LauncherTheme& th, int p) {
  ImGui::TextColored(C(th.link), "%s %d", T("CONTROLLER - PLAYER"), p + 1);
  ImGui::Spacing();
  // The box is as wide as the source it shows (its arrow beside it).
  const char* src = T(launcher_model_player_src_label(m, p));
  // A frame height is added for the combo's square arrow. Text of 180 pixels with padding 8 and a
  // frame height of 24 gives 220; short names get 200.
  float src_w = std::max(200.0f, ImGui::CalcTextSize(src).x + 2 * ImGui::GetStyle().FramePadding.x +
                                     ImGui::GetFrameHeight());
  label_row("Input source", src_w, th);
  if (ImGui::BeginCombo("##csrc", src)) {
    draw_source_selectables(m, p);
    ImGui::EndCombo();
  }
  log_item("##csrc");
  page_first_control();
  draw_profile_buttons(m, th, p);
  std::string unused = pad_unused_note(m, p, g_pads, g_pad_count);
  if (!unused.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, C(th.warn));
    ImGui::TextWrapped("%s", unused.c_str());
    ImGui::PopStyleColor();
    log_item("pad_unused");
  }
  // The stick's dead zone means nothing while the keyboard alone is read.
  if (m->settings.Source[p] == 1) return;
  int dz = m->settings.Deadzone[p];
  // The slider's top end depends on the stored value, so it is worked out before the slider
  // changes dz.
  int mx = deadzone_slider_max(dz);
  label_row("Deadzone", 240, th);
  if (ImGui::SliderInt("##dz", &dz, 0, mx, "%d%%", ImGuiSliderFlags_AlwaysClamp))
    launcher_model_set_deadzone(m, p, std::clamp(dz, 0, mx));
  log_item("##dz");
}

void draw_pak_section(LauncherModel* m, const LauncherTheme& th, int p) {
  eyebrow_tracked(T("CONTROLLER PAK"), th);
  // Gives the picker's widgets a different ID for each player.
  ImGui::PushID(p);
  pak_kind_picker(m, p, ImGui::GetContentRegionAvail().x);
  ImGui::PopID();
  // Read after the picker and not before, so that the part drawn below follows a choice made in
  // this frame.
  const PakKind& k = pak_kind_of(m, p);
  if (k.body) {
    ImGui::Dummy(ImVec2(0, 8));
    launcher_extensions_draw_part(m, &th, k.body, p);
  }
}

void draw_mouse_section(LauncherModel* m, const LauncherTheme& th) {
  eyebrow_tracked(T("MOUSE"), th);
  LauncherSettings& s = m->settings;
  float v = s.MouseSensitivity;
  label_row("Sensitivity", 200, th);
  if (ImGui::SliderFloat("##msens", &v, 0.01f, 0.5f, "%.2f")) launcher_model_set_mouse_sensitivity(m, v);
  log_item("##msens");
  // Local copies for the checkboxes. A click calls the model's toggle, and the next frame reads
  // the setting again.
  bool ix = s.MouseInvertX != 0, iy = s.MouseInvertY != 0;
  if (ImGui::Checkbox(T("Invert X"), &ix)) launcher_model_toggle_mouse_invert_x(m);
  log_item("Invert X");
  ImGui::SameLine();
  if (ImGui::Checkbox(T("Invert Y"), &iy)) launcher_model_toggle_mouse_invert_y(m);
  log_item("Invert Y");
  const LauncherSystemProfile* pr = m->profile;
  // Without profile buttons the lists offer "None" alone.
  int nb = (pr && pr->pad_buttons) ? pr->pad_button_count : 0;
  for (int i = 0; i < 3; ++i) {
    ImGui::PushID(i);
    label_row(kMouseRows[i], 200, th);
    int cur = s.MouseBind[i];
    if (ImGui::BeginCombo("##mbtn", T(mouse_bind_preview(m, i)))) {
      if (ImGui::Selectable(T("None"), cur < 0)) launcher_model_set_mouse_bind(m, i, -1);
      for (int b = 0; b < nb; ++b) {
        // Buttons with equal names, or several shown as "?", would otherwise share one ID in the
        // list.
        ImGui::PushID(b);
        if (ImGui::Selectable(pr->pad_buttons[b] ? pr->pad_buttons[b] : "?", cur == b)) launcher_model_set_mouse_bind(m, i, b);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    ImGui::PopID();
    // Logged under the row's name, since the three combos share the label "##mbtn".
    log_item(kMouseRows[i]);
  }
}

// The meter is drawn by hand: an invisible button reserves the space and gives the rectangle, and
// the lines and the bar are then painted into it.
void draw_motion_section(LauncherModel* m, const LauncherTheme& th) {
  eyebrow_tracked(T("MOTION"), th);
  float v = m->settings.GyroSensitivity;
  label_row("Gyro sensitivity", 200, th);
  if (ImGui::SliderFloat("##gyrosens", &v, 0.25f, 4.0f, "%.2fx")) launcher_model_set_gyro_sensitivity(m, v);
  log_item("##gyrosens");
  GyroReading r = gyro_reading(m, g_pads, g_pad_count);
  ImGui::Spacing();
  ImGui::TextUnformatted(T(r.heading.c_str()));
  log_item(r.heading.c_str());
  float w = std::min(ImGui::GetContentRegionAvail().x, 360.0f);
  // ImGui does not accept an invisible button of zero width, which a very narrow window could ask
  // for.
  if (w < 1) w = 1;
  ImGui::InvisibleButton("##gyro_meter", ImVec2(w, 26));
  log_item("##gyro_meter");
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  float l = a.x, t = a.y, rt = b.x, bo = b.y, cx = (l + rt) / 2;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, U(th.frame), th.round_sm);
  dl->AddRect(a, b, U(th.border), th.round_sm, 0, 1);
  // Five marks, one fifth of the width apart. At 360 pixels they stand 72 and 144 from the centre,
  // and the middle one is thicker.
  for (int i = -2; i <= 2; ++i) {
    float x = cx + i * 0.2f * w;
    if (i == 0)
      dl->AddLine(ImVec2(x, t + 7), ImVec2(x, bo - 7), U(th.text_dim), 2);
    else
      dl->AddLine(ImVec2(x, t + 7), ImVec2(x, bo - 7), U(th.border), 1);
  }
  // Half the width stands for the full output: at 360 pixels a needle of -0.17 lies about 30 left
  // of the centre.
  float n = cx + 0.5f * w * r.needle;
  // The smaller x goes first, so a negative reading gives a proper rectangle to the left. At 0
  // only the needle line is drawn.
  if (r.needle != 0) dl->AddRectFilled(ImVec2(std::min(n, cx), t + 9), ImVec2(std::max(n, cx), bo - 9), U(th.accent), 3);
  dl->AddLine(ImVec2(n, t + 3), ImVec2(n, bo - 3), U(r.has_gyro ? th.ok : th.warn), 3);
  std::string line = gyro_output_text(r);
  ImGui::TextUnformatted(line.c_str());
  log_item(line.c_str());
  ImGui::PushStyleColor(ImGuiCol_Text, C(th.text_dim));
  ImGui::TextWrapped("%s", T("A compatible controller motion sensor is used automatically. Mouse drag remains available as a fallback."));
  ImGui::PopStyleColor();
}

void draw_camera_section(LauncherModel* m, const LauncherTheme& th) {
  eyebrow_tracked(T("3D CAMERA"), th);
  ImGui::PushStyleColor(ImGuiCol_Text, C(th.text_dim));
  ImGui::TextWrapped("%s", T("Active while the enabled Voxel mod is running. Right-stick look is the gamepad default; "
                             "keyboard actions use the numpad."));
  ImGui::PopStyleColor();
  ImGui::Spacing();
  if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg)) {
    ImGui::TableSetupColumn(T("Action"), ImGuiTableColumnFlags_WidthStretch, 1.2f);
    ImGui::TableSetupColumn(T("Keyboard"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn(T("Gamepad default"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableHeadersRow();
    for (int j = 0; j < 12; ++j) {
      // Several actions can show the same caption, and the row's ID keeps their buttons apart.
      ImGui::PushID(j);
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(T(kActionLabels[j]));
      ImGui::TableSetColumnIndex(1);
      bool armed = m->camera_capture_active && m->camera_capture_slot == j;
      const char* lab = armed ? "[ press a key... ]" : m->camera_labels[j];
      char shown[48];
      std::snprintf(shown, sizeof shown, "%s##cam", lab);
      // A negative width this small makes the button fill its cell.
      if (capture_button(shown, armed, ImVec2(-FLT_MIN, 0), th)) launcher_model_begin_camera_capture(m, j);
      ImGui::TableSetColumnIndex(2);
      ImGui::TextColored(C(th.text_dim), "%s", T(kPadDefaults[j]));
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::Spacing();
  if (ImGui::Button(T("Reset Camera Bindings"))) launcher_binds_reset_camera(m);
  log_item("Reset Camera Bindings");
  if (m->camera_capture_active) {
    ImGui::SameLine();
    ImGui::TextColored(C(th.warn), "%s", T("Listening... (Esc cancels, Backspace unbinds)"));
  }
}

// Draws the binding table, the notes on shared keys, and Reset with Auto Map. Auto Map runs as a
// state machine: each frame that finds no capture active may start the next one. The early returns
// below end the section for that frame.
void draw_bindings(LauncherModel* m, const LauncherTheme& th, int p) {
  const LauncherSystemProfile* pr = m->profile;
  // With binding records the captions come from the codes in the settings; otherwise from the
  // label arrays in the model. Records also mean one slot per button.
  bool live = m->cap_binding_records;
  int slots = live ? 1 : std::max(1, pr ? static_cast<int>(pr->key_slots) : 1);
  bool in_table = live || (pr && pr->pad_binds_in_table);
  // Pad bindings replace the keys in the table only when the player uses a gamepad and this
  // profile shows them here.
  bool pad = in_table && m->settings.Source[p] == 2;
  launcher_binds_refresh(m);
  ImGui::TextColored(C(th.link), in_table ? "INPUT BINDINGS - PLAYER %d" : "KEYBOARD BINDINGS - PLAYER %d", p + 1);
  ImGui::Spacing();
  // The limit of 24 matches the second array below, which is indexed by button.
  int count = std::clamp(launcher_model_active_button_count(m, p), 0, 24);
  auto name_of = [&](int b) -> const char* {
    return (pr && pr->pad_buttons && b < pr->pad_button_count) ? pr->pad_buttons[b] : launcher_button_name(b);
  };
  // The name column is as wide as the longest name plus 20, and at least 70.
  float L = 70;
  for (int b = 0; b < count; ++b) L = std::max(L, ImGui::CalcTextSize(name_of(b)).x + 20);
  float B = 0;
  // The game window's second keys, where they apply, stand after the key.
  int second[24] = {};
  float second_w = 0;
  for (int b = 0; b < count && slots == 1 && !pad; ++b) {
    // Zero means no second key. With two slots or pad bindings the loop does not run, so the
    // entries stay 0 and take no width.
    second[b] = launcher_binds_second_key(m, p + 1, b);
    // A sample text sets the width once for the whole table, whichever second keys apply.
    if (second[b]) second_w = std::max(second_w, ImGui::CalcTextSize("or Right Shift").x + 8);
  }
  const int32_t* order = pr ? pr->gamepad_bind_order : nullptr;
  int gc = pr ? pr->bind_grid_columns : 0, gr = pr ? pr->bind_grid_rows : 0;
  // The profile's grid is used only if it has a cell for each button: 2 by 6 suits 12 buttons, but
  // with 10 the plain order is used.
  bool grid = order && gc > 0 && gr > 0 && gc * gr == count;
  BindGridLayout lay = bind_grid_layout(ImGui::GetContentRegionAvail().x, L, second_w, slots, grid ? gc : 0);
  B = lay.button_w;
  // Must add up to what a cell draws. With L 70 and B 120 one slot takes 206 and two take 332, the
  // 6 being the gap between them; room for a second key comes on top.
  float colw = (slots == 1 ? L + B + 16 : L + B + 6 + B + 16) + second_w;
  int cols = lay.cols;
  if (count > 0 && ImGui::BeginTable("binds", cols, ImGuiTableFlags_SizingFixedFit)) {
    for (int c = 0; c < cols; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, colw);
    for (int k = 0; k < count; ++k) {
      // k counts cells and b is the button in that cell. From here on captions, captures and IDs
      // go by b, so the order must hold valid button indexes.
      int b = !grid ? k : lay.wrapped ? order[k] : bind_grid_button(k, count, order, gc, gr);
      ImGui::TableNextColumn();
      ImGui::PushID(b);
      const char* nm = name_of(b);
      ImGui::AlignTextToFramePadding();
      ImGui::TextColored(C(th.text_dim), "%s", nm);
      log_item(nm);
      // Pads the name so that the buttons line up: a 30-pixel name in a 70-pixel column gets a gap
      // of 40. The gap is never under 6.
      ImGui::SameLine(0, std::max(6.0f, L - ImGui::CalcTextSize(nm).x));
      if (slots == 1) {
        // Both the assist flag and the device kind must fit, because capture_button is shared by
        // the assist, key and pad captures.
        bool armed = m->capture_active && !m->capture_assist && m->capture_button == b && m->capture_pad == pad;
        char label[96];
        if (pad) {
          if (live)
            settings_pad_label(m->settings.PadBinds[p][b], label, sizeof label);
          else
            std::snprintf(label, sizeof label, "%s", m->pad_labels[p][b][0] ? m->pad_labels[p][b] : "(unbound)");
        } else if (live) {
          std::snprintf(label, sizeof label, "%s", scancode_caption(m->settings.KeyBinds[p][b]).c_str());
        } else {
          std::snprintf(label, sizeof label, "%s", m->key_labels[p][b][0] ? m->key_labels[p][b] : "(unbound)");
        }
        ImGui::PushID(pad ? "pad" : "key");
        // Only the caption changes while the button waits; the stored binding stays as it was read
        // above.
        if (capture_button(armed ? waiting_caption(pad, B) : label, armed, ImVec2(B, 0), th)) {
          if (pad)
            launcher_model_begin_pad_capture(m, b);
          else
            launcher_model_begin_capture(m, b);
        }
        ImGui::PopID();
        if (second[b]) {
          char also[48];
          std::snprintf(also, sizeof also, "or %s", SDL_GetScancodeName(static_cast<SDL_Scancode>(second[b])));
          ImGui::SameLine(0, 8);
          ImGui::TextColored(C(th.text_dim), "%s", also);
          log_item(also);
          if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", T("In the game window this key presses the button too, while no other button uses it."));
        }
      } else {
        // There are two label arrays, so a profile with more slots still draws two.
        for (int l = 0; l < slots && l < 2; ++l) {
          if (l) ImGui::SameLine(0, 6);
          ImGui::PushID(l);
          bool armed = m->capture_active && !m->capture_assist && m->capture_button == b && m->capture_slot == l;
          const char* lab = l == 0 ? m->key_labels[p][b] : m->key2_labels[p][b];
          if (capture_button(armed ? waiting_caption(false, B) : (lab[0] ? lab : "(unbound)"), armed, ImVec2(B, 0), th))
            launcher_model_begin_capture_slot(m, b, l);
          ImGui::PopID();
        }
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  // One key, one button: what the last binding took from another button,
  // and a key a hand-edited file gives two buttons.
  if (!pad && slots == 1) {
    if (m->bind_note[0]) {
      ImGui::TextColored(C(th.warn), "%s", m->bind_note);
      log_item("bind_note");
    }
    for (int b = 0; b < count; ++b) {
      // A negative owner means no conflict. Otherwise owner is the button the key presses in the
      // game, and b is the one that shares it without effect.
      int owner = launcher_binds_key_owner(m, p + 1, b);
      if (owner < 0) continue;
      char why[160];
      std::snprintf(why, sizeof why, "%s is bound to both %s and %s: in the game it presses only %s. Bind one of them again.",
                    m->key_labels[p][b], name_of(owner), name_of(b), name_of(owner));
      ImGui::PushStyleColor(ImGuiCol_Text, C(th.warn));
      ImGui::TextWrapped("%s", why);
      ImGui::PopStyleColor();
      log_item("shared_key");
    }
  }
  ImGui::Spacing();
  // Used in both the idle and the running state. The model call takes the player from 0, the binds
  // call from 1.
  auto reset = [&]() {
    if (ImGui::Button(T("Reset to Defaults"))) {
      if (live)
        launcher_model_reset_player_bindings(m, m->config_player);
      else
        launcher_binds_reset_player(m, m->config_player + 1);
    }
    log_item("Reset to Defaults");
  };
  // A run belongs to the player it was started for, so another player's page shows the idle
  // buttons.
  bool running = s_automap_i >= 0 && s_automap_player == p;
  // In a grid Auto Map follows the profile's order; otherwise it goes by button index.
  auto target = [&](int i) { return grid ? order[i] : i; };
  if (!running) {
    if (ImGui::Button(T("Auto Map All"))) {
      // This only sets the state. The first capture begins on the next frame, as running was
      // worked out before the click.
      s_automap_i = 0;
      s_automap_player = p;
    }
    log_item("Auto Map All");
    ImGui::SameLine();
    reset();
    if (m->capture_active) ImGui::TextColored(C(th.warn), "Listening... (Esc cancels, Backspace unbinds)");
    if (m->capture_active && m->capture_note[0]) {
      ImGui::TextColored(C(th.warn), "%s", m->capture_note);
      log_item("capture_note");
    }
    return;
  }
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
    // Step and player are cleared together, since running needs both.
    s_automap_i = s_automap_player = -1;
    return;
  }
  int d = m->pad_device[p];
  if (!m->capture_active) {
    // A real pad must be at rest before the next step, so that the press which bound one button
    // does not bind the next as well. Keys, and a player without a device number, need no wait.
    bool ready = d == 0 || !pad || launcher_input_gamepad_at_rest(d);
    if (ready) {
      // With 12 buttons the captures start at steps 0 to 11. The first free frame with the step at
      // 12 ends the run.
      if (s_automap_i < count) {
        if (pad)
          launcher_model_begin_pad_capture(m, target(s_automap_i));
        else
          launcher_model_begin_capture(m, target(s_automap_i));
        // Moved on when the capture starts, not when it ends, which is why the status line goes
        // through automap_status_index.
        ++s_automap_i;
      } else {
        s_automap_i = s_automap_player = -1;
        return;
      }
    }
  }
  if (ImGui::Button(T("Cancel Auto Map"))) {
    s_automap_i = s_automap_player = -1;
    launcher_model_cancel_capture(m);  // the button it waits on, too
  }
  log_item("Cancel Auto Map");
  ImGui::SameLine();
  reset();
  int i = automap_status_index(s_automap_i, count);
  // Names the wait that holds back the next step; while a capture is active the line below names
  // the button.
  if (pad && d != 0 && !m->capture_active && !launcher_input_gamepad_at_rest(d)) {
    ImGui::TextColored(C(th.warn), "Auto Map - release the controller to continue");
    log_item("Auto Map - release the controller to continue");
  } else {
    std::string st = automap_status_text(s_automap_i, count, count > 0 ? name_of(target(i)) : "", pad);
    ImGui::TextColored(C(th.accent), "%s", st.c_str());
    log_item(st.c_str());
  }
  ImGui::TextColored(C(th.text_dim), "%s", T("Escape or Cancel Auto Map stops it; Backspace leaves a button unbound."));
  log_item("automap_hint");
}

// The compact form of the assist tools table. It calls the same capture function, with 0 for the
// key and 1 for the pad.
void draw_assist_section(LauncherModel* m, const LauncherTheme& th) {
  ImGui::TextColored(C(th.link), "%s", m->cap_assist ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS");
  ImGui::SameLine();
  ImGui::TextColored(C(th.text_dim), "%s", m->cap_assist ? "(global; requires Assist Tools)" : "(keyboard and controller)");
  bool col = assist_pad_column_available(m);
  int n = std::min(8, static_cast<int>(m->assist_count));
  if (ImGui::BeginTable("controller_assist_binds", col ? 3 : 2, ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg)) {
    ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.1f);
    ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    if (col) ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableHeadersRow();
    for (int i = 0; i < n; ++i) {
      ImGui::PushID(i);
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(m->assist_names[i] ? m->assist_names[i] : "");
      ImGui::TableSetColumnIndex(1);
      bool ak = m->capture_active && m->capture_assist && !m->capture_pad && m->capture_button == i;
      // Held in a string so that the text lives until the button below has used it.
      std::string key = ak ? "[ key... ]" : scancode_caption(m->settings.AssistKeys[i]);
      ImGui::PushID("key");
      if (capture_button(key.c_str(), ak, ImVec2(-FLT_MIN, 0), th)) launcher_model_begin_assist_capture(m, i, 0);
      ImGui::PopID();
      // The button was already logged under its caption, which changes with the binding. This
      // second entry has a fixed name that views_item_find can look up.
      char tag[32];
      std::snprintf(tag, sizeof tag, "assist key %d", i);
      log_item(tag);
      if (col) {
        ImGui::TableSetColumnIndex(2);
        bool ap = m->capture_active && m->capture_assist && m->capture_pad && m->capture_button == i;
        char lab[112];
        if (ap)
          std::snprintf(lab, sizeof lab, "[ button... ]");
        else
          assist_pad_caption(m, m->settings.AssistPads[i], lab, sizeof lab);
        ImGui::PushID("pad");
        if (capture_button(lab, ap, ImVec2(-FLT_MIN, 0), th)) launcher_model_begin_assist_capture(m, i, 1);
        ImGui::PopID();
        std::snprintf(tag, sizeof tag, "assist pad %d", i);
        log_item(tag);
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  if (col) {
    draw_assist_pad_chord_hint(m, &th);
  } else {
    ImGui::TextColored(C(th.text_dim), "%s", assist_hidden_note(m));
    log_item(assist_hidden_note(m));
  }
  if (m->capture_active && m->capture_assist)
    ImGui::TextColored(C(th.warn), "Listening... (Esc cancels, Backspace unbinds)");
}

}  // namespace

// Lists kPakKinds, but the model holds just an on/off state for the player, so a choice is carried
// out as a toggle.
void pak_kind_picker(LauncherModel* m, int p, float width) {
  ImGui::PushID("pak");
  bool on = launcher_model_tpak_enabled(m, p);
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo("##pakkind", T(on ? "Transfer Pak" : "None"))) {
    for (const PakKind& k : kPakKinds) {
      bool sel = k.kind == (on ? 1 : 0);
      // Choosing the kind that is already set must do nothing, because a toggle would switch it
      // over.
      if (ImGui::Selectable(T(k.label), sel) && !sel) launcher_model_toggle_tpak(m, p);
    }
    ImGui::EndCombo();
  }
  ImGui::PopID();
  log_item("##pakkind");
}

// The entry point of the page; it does nothing without a model or a theme. EndChild stands outside
// each section's if because it must run whether or not the section draws its content.
void draw_controller_config_view(LauncherModel* m, const LauncherTheme* thp) {
  if (!m || !thp) return;
  const LauncherTheme& th = *thp;
  int p = clamp_player(m->config_player);
  // Asks for the stored names only while the chosen controller has none, and before the Rename
  // button copies the name into its dialog.
  if (pad_profile_flow(m) == kPadFlowPsx && m->settings.Source[p] == 2 && m->settings.Guid[p][0] &&
      !m->pad_profile_names[p][0])
    launcher_binds_hydrate_psx_pad_names(m);
  // The player is tested first, so the extensions are asked for player 0 alone.
  bool camera = p == 0 && launcher_extensions_ask(m, LauncherAsk::mods_camera);
  uint32_t shown = controller_view_sections(m, p, camera);
  if (section("cfg_src", th)) draw_source_section(m, th, p);
  imgui_compat::EndChild();
  if (shown & kCfgPak) {
    if (section("cfg_pak", th)) draw_pak_section(m, th, p);
    imgui_compat::EndChild();
  }
  if (shown & kCfgMouse) {
    if (section("cfg_mouse", th)) draw_mouse_section(m, th);
    imgui_compat::EndChild();
  }
  if (shown & kCfgMotion) {
    if (section("cfg_motion", th)) draw_motion_section(m, th);
    imgui_compat::EndChild();
  }
  if (shown & kCfgCamera) {
    // Runs before the section reads the camera labels.
    launcher_binds_refresh_camera(m);
    if (section("cfg_camera", th)) draw_camera_section(m, th);
    imgui_compat::EndChild();
  }
  if (shown & kCfgBinds) {
    if (section("cfg_binds", th)) {
      // The psx profile has its own binding part, so Auto Map and the shared-key notes of
      // draw_bindings do not appear there.
      if (pad_profile_flow(m) == kPadFlowPsx)
        launcher_extensions_draw_part(m, &th, LauncherPart::psx_binds, p);
      else
        draw_bindings(m, th, p);
    }
    imgui_compat::EndChild();
  }
  if (shown & kCfgZapper) {
    // The part gets player 0, whichever player the page shows.
    if (section("cfg_zapper", th)) launcher_extensions_draw_part(m, &th, LauncherPart::zapper, 0);
    imgui_compat::EndChild();
  }
  if (shown & kCfgAssist) {
    if (section("cfg_assist_binds", th)) draw_assist_section(m, th);
    imgui_compat::EndChild();
  }
}

void panel_controller_config_draw(LauncherModel* m, const LauncherTheme* t) { draw_controller_config_view(m, t); }
