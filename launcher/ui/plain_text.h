#pragma once
// Text helpers of the netplay and mods pages. Host and user texts go
// through these: drawn unformatted, never as a format string.
#include <cstdio>
#include <string>

#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/view_helpers.h"

namespace plain_text {

inline ImVec4 col(const LauncherRgba& c) { return launcher_view::C(c); }
using launcher_view::T;
inline void text(const LauncherRgba& c, const char* s) {
  ImGui::PushStyleColor(ImGuiCol_Text, col(c));
  ImGui::TextUnformatted(s ? s : "");
  ImGui::PopStyleColor();
}
// Wrapped at `wrap_width` from the cursor, or at the window's edge for 0.
inline void wrapped(const LauncherRgba& c, const char* s, float wrap_width = 0.0f) {
  ImGui::PushStyleColor(ImGuiCol_Text, col(c));
  ImGui::PushTextWrapPos(wrap_width > 0 ? ImGui::GetCursorPosX() + wrap_width : 0.0f);
  ImGui::TextUnformatted(s ? s : "");
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}
// The display form of a text (emoji as sprites), cut to `cap` bytes.
inline std::string shown(const char* s, size_t cap) {
  std::string buf(cap, '\0');
  emoji_display(s ? s : "", buf.data(), cap);
  return std::string(buf.c_str());
}
template <size_t N>
void put(char (&field)[N], const char* s) {
  std::snprintf(field, N, "%.*s", int(N - 1), s ? s : "");
}

}  // namespace plain_text
