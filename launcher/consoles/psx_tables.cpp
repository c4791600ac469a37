// PlayStation binding tables of the controller configuration view.
#include "launcher/consoles/psx_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"

namespace {

constexpr const char* kMapAllSuffix = " \xE2\x80\x94 Map All";
constexpr float kPadButtonW = 140;
constexpr float kKeyButtonW = 112;
constexpr float kSaveW = 120;
constexpr double kSavedShowSeconds = 2.5;

// GUI times until which "Input Profile Saved!" shows under each table.
double s_profile_saved_until = 0;
double s_kb_profile_saved_until = 0;

ImVec4 col(const LauncherRgba& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// Returns the names only when the profile has at least kPsxTableButtons of them, so callers may
// index up to that count. Otherwise the result is null and the tables show "?" for each button.
const char* const* profile_names(const LauncherModel* m) {
  const LauncherSystemProfile* pr = m ? m->profile : nullptr;
  return pr && pr->pad_buttons && pr->pad_button_count >= kPsxTableButtons ? pr->pad_buttons : nullptr;
}

// Slot 0 is the primary binding and other values the alternate. The button isn't checked here, so
// callers must keep it in range.
const char* label_of(const char (*primary)[32], const char (*alternate)[32], int b, int slot) {
  return slot == 0 ? primary[b] : alternate[b];
}

// Testing one side is enough, since equal texts are either both bound or both unbound. Without the
// test, two "(unbound)" labels would count as a match.
bool same_bound(const char* a, const char* b) { return psx_label_bound(b) && std::strcmp(a, b) == 0; }

// The two tests exclude each other through capture_pad, so a capture shows in one kind of table
// only; an assist capture shows in neither.
bool pad_capture_shown(const LauncherModel* m) { return m->capture_active && m->capture_pad && !m->capture_assist; }
bool key_capture_shown(const LauncherModel* m) { return m->capture_active && !m->capture_pad && !m->capture_assist; }

// A capture armed while the player's controller is still held waits for the
// controller to return to rest, so the held input is not taken as the binding.
void wait_for_rest_if_held(LauncherModel* m, int p) {
  // Has to run after the capture was started, because it does nothing while capture_active is
  // false. Device 0 is skipped without a query.
  int dev = m->pad_device[p];
  if (m->capture_active && dev != 0 && !launcher_input_gamepad_at_rest(dev)) m->map_all_wait_rest = true;
}

// The widest name plus 20 pixels, but at least 90. One width for the whole table lets the buttons
// of a column line up.
float label_width(const char* const* names) {
  float w = 90;
  if (names)
    for (int b = 0; b < kPsxTableButtons; ++b) w = std::max(w, ImGui::CalcTextSize(names[b]).x + 20);
  return w;
}

// Fills the space after the name up to L, so the next item starts at the same offset in each cell:
// with L 90 and a name 50 wide the gap is 40. A name too long for L still gets 6.
void cell_name(const char* name, float L, const LauncherTheme& th) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(col(th.text_dim), "%s", name);
  ImGui::SameLine(0, std::max(6.0f, L - ImGui::CalcTextSize(name).x));
}

// "Save Profile" at the right edge of the content region (or right after
// the previous button when the region is too narrow).
bool save_button() {
  ImGui::SameLine();
  float right = ImGui::GetWindowContentRegionMax().x - kSaveW;
  if (right > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right);
  return ImGui::Button("Save Profile", ImVec2(kSaveW, 0));
}

// The index p starts at 0, while the heading and the save call count players from 1, hence p + 1.
void draw_gamepad_table(LauncherModel* m, const LauncherTheme& th, int p) {
  const char* const* names = profile_names(m);
  ImGui::TextColored(col(th.link), "GAMEPAD BINDINGS - PLAYER %d", p + 1);
  ImGui::Spacing();
  float L = label_width(names);
  if (ImGui::BeginTable("psx_pad_binds", kPsxTableColumns, ImGuiTableFlags_SizingFixedFit)) {
    for (int c = 0; c < kPsxTableColumns; ++c)
      ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, kPadButtonW + L + 16);
    for (int r = 0; r < kPsxTableRows; ++r) {
      ImGui::TableNextRow();
      for (int c = 0; c < kPsxTableColumns; ++c) {
        int b = psx_table_button(r, c);
        ImGui::TableNextColumn();
        // Several cells can show the same text, such as "(unbound)", and ImGui derives a button's
        // ID from its text. The button index keeps these IDs distinct.
        ImGui::PushID(b);
        cell_name(psx_button_name(names, b), L, th);
        // The value is taken before the click is handled, so the colour push and pop below always
        // agree, even though the click may start a capture.
        bool cap = pad_capture_shown(m) && m->capture_button == b;
        const char* text = cap ? (m->map_all_wait_rest ? "[ release button... ]" : "[ press a button... ]")
                               : (m->pad_labels[p][b][0] ? m->pad_labels[p][b] : "(unbound)");
        if (cap) ImGui::PushStyleColor(ImGuiCol_Button, col(th.accent));
        bool pressed = ImGui::Button(text, ImVec2(kPadButtonW, 0));
        if (cap) ImGui::PopStyleColor();
        if (pressed) {
          // Clicking a single cell ends a running Map All, so only this button is captured.
          m->map_all_active = false;
          launcher_model_begin_pad_capture(m, b);
          wait_for_rest_if_held(m, p);
        }
        ImGui::PopID();
      }
    }
    ImGui::EndTable();
  }
  ImGui::Spacing();
  if (ImGui::Button("Map All Bindings")) {
    // Map All starts a capture too, so a controller still held at the click needs the same wait
    // for rest.
    launcher_model_begin_map_all(m);
    wait_for_rest_if_held(m, p);
  }
  ImGui::SameLine();
  if (ImGui::Button("Reset to Defaults")) launcher_binds_reset_player(m, m->config_player + 1);
  if (save_button()) {
    launcher_binds_save_psx_gamepad(m, p + 1);
    // Sets the end of the notice on ImGui's clock. A save at second 10 shows it until 12.5, and
    // saving again extends it.
    s_profile_saved_until = ImGui::GetTime() + kSavedShowSeconds;
  }
  char status[256];
  if (psx_pad_status_text(m, names, status, sizeof status)) ImGui::TextColored(col(th.warn), "%s", status);
  if (ImGui::GetTime() < s_profile_saved_until) ImGui::TextColored(col(th.link), "Input Profile Saved!");
}

// Draws one of a button's two key bindings. Of the special looks the first that applies wins:
// being captured, bound more than once, then an empty alternate slot, which is dimmed.
void draw_key_slot(LauncherModel* m, const LauncherTheme& th, int p, int b, int slot, const char* const* names) {
  const char (*primary)[32] = m->key_labels[p];
  const char (*alternate)[32] = m->key2_labels[p];
  const char* lab = label_of(primary, alternate, b, slot);
  bool bound = psx_label_bound(lab);
  bool cap = key_capture_shown(m) && m->capture_button == b && m->capture_slot == slot;
  bool dup = !cap && psx_key_label_duplicated(primary, alternate, b, slot);
  // An empty primary slot reads "(unbound)" and an empty alternate one just "-", so unused
  // alternates stay quiet in the table.
  const char* text = cap ? "[ press... ]" : bound ? lab : slot == 0 ? (lab[0] ? lab : "(unbound)") : "-";
  // Counts the pushed colours, so the single pop below fits each branch, including the plain one
  // that pushes none.
  int colours = 0;
  if (cap) {
    ImGui::PushStyleColor(ImGuiCol_Button, col(th.accent));
    ++colours;
  } else if (dup) {
    ImGui::PushStyleColor(ImGuiCol_Text, col(th.warn));
    ++colours;
  } else if (slot == 1 && !bound) {
    ImGui::PushStyleColor(ImGuiCol_Text, col(th.text_dim));
    ++colours;
  }
  // The caller has already pushed the button index; the slot separates the two buttons of that
  // cell when their texts are equal.
  ImGui::PushID(slot);
  bool pressed = ImGui::Button(text, ImVec2(kKeyButtonW, 0));
  ImGui::PopID();
  ImGui::PopStyleColor(colours);
  // IsItemHovered refers to the last item drawn, so it must be read before anything else is drawn.
  // Popping the ID and the colours adds no item.
  bool hovered = ImGui::IsItemHovered();
  if (pressed) {
    m->map_all_active = false;
    launcher_model_begin_capture_slot(m, b, slot);
  }
  // Mouse buttons can be bound as well, so a right click during a capture must not clear a
  // binding; an unbound slot has nothing to clear.
  if (hovered && bound && !m->capture_active && ImGui::IsMouseReleased(ImGuiMouseButton_Right))
    launcher_binds_set_button_slot(m, m->config_player + 1, b, slot, 0);
  if (hovered && !cap) {
    const char* which = slot == 0 ? "Primary" : "Alternate";
    if (dup) {
      char list[kPsxAlsoBoundCap];
      psx_also_bound_list(primary, alternate, b, slot, names, list, sizeof list);
      ImGui::SetTooltip("%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click to clear",
                        which, text, list);
    } else {
      ImGui::SetTooltip("%s bind: %s\nClick to rebind (key or mouse button), right-click to clear", which, text);
    }
  }
}

void draw_keyboard_table(LauncherModel* m, const LauncherTheme& th, int p) {
  const char* const* names = profile_names(m);
  ImGui::TextColored(col(th.link), "KEYBOARD BINDINGS - PLAYER %d", p + 1);
  ImGui::SameLine();
  ImGui::TextColored(col(th.text_dim), "  (click to rebind, right-click to clear; yellow = bound more than once)");
  ImGui::Spacing();
  float L = label_width(names);
  if (ImGui::BeginTable("psx_key_binds", kPsxTableColumns, ImGuiTableFlags_SizingFixedFit)) {
    // Each column holds the name, two key buttons, the 6 pixels between them and 16 spare: with L
    // 90 that is 224 + 90 + 6 + 16 = 336.
    for (int c = 0; c < kPsxTableColumns; ++c)
      ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, 2 * kKeyButtonW + L + 6 + 16);
    for (int r = 0; r < kPsxTableRows; ++r) {
      ImGui::TableNextRow();
      for (int c = 0; c < kPsxTableColumns; ++c) {
        int b = psx_table_button(r, c);
        ImGui::TableNextColumn();
        ImGui::PushID(b);
        cell_name(psx_button_name(names, b), L, th);
        draw_key_slot(m, th, p, b, 0, names);
        ImGui::SameLine(0, 6);
        draw_key_slot(m, th, p, b, 1, names);
        ImGui::PopID();
      }
    }
    ImGui::EndTable();
  }
  ImGui::Spacing();
  if (ImGui::Button("Map All Bindings")) launcher_model_begin_map_all(m);
  ImGui::SameLine();
  if (ImGui::Button("Reset to Defaults")) launcher_binds_reset_player(m, m->config_player + 1);
  if (save_button()) {
    launcher_binds_save_psx_keyboard(m, p + 1);
    // The keyboard table has its own timer, so saving here doesn't show the notice under the
    // gamepad table.
    s_kb_profile_saved_until = ImGui::GetTime() + kSavedShowSeconds;
  }
  char status[256];
  if (psx_key_status_text(m, names, status, sizeof status)) ImGui::TextColored(col(th.warn), "%s", status);
  if (ImGui::GetTime() < s_kb_profile_saved_until) ImGui::TextColored(col(th.link), "Input Profile Saved!");
}

}  // namespace

// The bind order is read column by column, each column taking kPsxTableRows entries: row 2 of
// column 1 is entry kPsxTableRows + 2. A position outside the table gives -1.
int psx_table_button(int row, int c) {
  if (row < 0 || row >= kPsxTableRows || c < 0 || c >= kPsxTableColumns) return -1;
  return kPsxGamepadBindOrder[c * kPsxTableRows + row];
}

// Null, an empty text and the literal "(unbound)" all count as not bound.
bool psx_label_bound(const char* label) { return label && label[0] && std::strcmp(label, "(unbound)") != 0; }

// The count runs over both slots of all buttons and includes the asking slot itself, hence the
// test for more than 1. A key that is primary on button 0 and alternate on button 3 gives 2, so
// both are marked. The same key in both slots of one button counts too.
bool psx_key_label_duplicated(const char (*primary)[32], const char (*alternate)[32], int b, int slot) {
  if (b < 0 || b >= kPsxTableButtons) return false;
  const char* lab = label_of(primary, alternate, b, slot);
  if (!psx_label_bound(lab)) return false;
  int n = 0;
  for (int i = 0; i < kPsxTableButtons; ++i) n += same_bound(lab, primary[i]) + same_bound(lab, alternate[i]);
  return n > 1;
}

// Writes the names of the other holders of this binding, separated by commas, and returns the
// length without the terminator. A usable buffer is emptied first, so it holds a valid string on
// each return path.
size_t psx_also_bound_list(const char (*primary)[32], const char (*alternate)[32], int b, int slot,
                           const char* const* names, char* out, size_t cap) {
  if (!out || cap == 0) return 0;
  out[0] = 0;
  if (b < 0 || b >= kPsxTableButtons) return 0;
  const char* lab = label_of(primary, alternate, b, slot);
  if (!psx_label_bound(lab)) return 0;
  size_t len = 0;
  for (int i = 0; i < kPsxTableButtons; ++i) {
    // For the asking button only its other slot is compared, since its own slot would always
    // match. Each button is listed once even when both of its slots hold the key.
    bool holds = i == b ? same_bound(lab, label_of(primary, alternate, b, 1 - slot))
                        : same_bound(lab, primary[i]) || same_bound(lab, alternate[i]);
    if (!holds) continue;
    const char* name = psx_button_name(names, i);
    size_t add = std::strlen(name) + (len ? 2 : 0);
    // Stops at the first name that doesn't fit whole with its separator and the terminator. With
    // cap 16, "Cross" and ", Circle" make 13 characters; ", Up" would need 13 + 4 + 1 = 18, so the
    // list ends there.
    if (len + add + 1 > cap) break;
    if (len) std::memcpy(out + len, ", ", 2);
    // Copies the name's terminator as well, so the text is complete after each step and the next
    // separator overwrites it.
    std::memcpy(out + len + (len ? 2 : 0), name, std::strlen(name) + 1);
    len += add;
  }
  return len;
}

// Gives "?" for missing names and for an index out of range, so callers can pass capture_button or
// the -1 of psx_table_button unchecked.
const char* psx_button_name(const char* const* names, int b) {
  return names && b >= 0 && b < kPsxTableButtons ? names[b] : "?";
}

// False means no status line, and the buffer is then an empty string. While the controller still
// has to come to rest, the text asks for the release instead of naming the button. A long text is
// cut at cap.
bool psx_pad_status_text(const LauncherModel* m, const char* const* names, char* out, size_t cap) {
  if (!out || cap == 0) return false;
  out[0] = 0;
  if (!m || !pad_capture_shown(m)) return false;
  const char* suffix = m->map_all_active ? kMapAllSuffix : "";
  if (m->map_all_wait_rest)
    std::snprintf(out, cap, "Release Button (Esc cancels, Backspace unbinds)%s", suffix);
  else
    std::snprintf(out, cap, "Map an input to %s (Esc cancels, Backspace unbinds)%s",
                  psx_button_name(names, m->capture_button), suffix);
  return true;
}

// The keyboard counterpart tells the primary slot from the alternate one, and has no release
// message because it doesn't look at map_all_wait_rest.
bool psx_key_status_text(const LauncherModel* m, const char* const* names, char* out, size_t cap) {
  if (!out || cap == 0) return false;
  out[0] = 0;
  if (!m || !key_capture_shown(m)) return false;
  std::snprintf(out, cap, "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                m->capture_slot == 1 ? "an alternate key / mouse button" : "a key",
                psx_button_name(names, m->capture_button), m->map_all_active ? kMapAllSuffix : "");
  return true;
}

// Needs both the source value 2 and a stored controller GUID; a player with only one of them gets
// the keyboard table.
bool psx_uses_gamepad_table(const LauncherModel* m, int p) {
  return m && p >= 0 && p < 8 && m->settings.Source[p] == 2 && m->settings.Guid[p][0] != 0;
}

void draw_psx_binding_tables(LauncherModel* m, const LauncherTheme& th, int p) {
  if (!m) return;
  // The index goes straight into the per-player arrays, so it is brought into 0 to 7 first: -1
  // becomes 0 and 9 becomes 7.
  p = std::clamp(p, 0, 7);
  // Runs before the table is chosen and drawn, since both read their labels from the model.
  launcher_binds_refresh(m);
  if (psx_uses_gamepad_table(m, p))
    draw_gamepad_table(m, th, p);
  else
    draw_keyboard_table(m, th, p);
}

