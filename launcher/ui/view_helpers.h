// The small helpers every view file draws with: a theme colour as ImGui
// takes it, the interface text of a string and its width, the file part of
// a path, and a texture's pixels and ImGui id.
#pragma once
#include <cstdint>
#include <cstring>

#include "launcher/launcher_theme.h"
#include "launcher/launcher_views.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"

namespace launcher_view {

inline ImVec4 C(const LauncherRgba& c) { return ImVec4(c.r, c.g, c.b, c.a); }
inline ImU32 U(const LauncherRgba& c, float alpha_mul = 1.0f) {
  return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a * alpha_mul));
}
inline const char* T(const char* s) { return launcher_i18n_text(s); }
// Pixels of the bytes [b, e) in the current font (a TextWidthFn).
inline float text_width(const char* b, const char* e, void*) { return ImGui::CalcTextSize(b, e).x; }

// The part after the last '/' or '\'.
inline const char* file_part(const char* path) {
  const char* a = std::strrchr(path, '/');
  const char* b = std::strrchr(path, '\\');
  const char* sep = a > b ? a : b;
  return sep ? sep + 1 : path;
}

inline bool has_pixels(const LauncherTexture& t) { return t.id && t.width > 0 && t.height > 0; }
inline ImTextureID tex_id(const LauncherTexture& t) {
  return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id));
}

}  // namespace launcher_view
