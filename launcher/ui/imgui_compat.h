// The one place where the launcher's views meet the Dear ImGui release this
// build uses (Debian's 1.86). Calls that newer releases spell differently
// are given here in the form the views use.
#pragma once
#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

namespace imgui_compat {

// Child-window flags of newer releases; with 1.86 only the border matters.
enum ChildFlags : int {
  ChildFlags_None = 0,
  ChildFlags_Border = 1 << 0,
  ChildFlags_AlwaysUseWindowPadding = 1 << 1,
  ChildFlags_AutoResizeY = 1 << 6,
};

inline bool BeginChild(const char* id, const ImVec2& size, int child_flags, ImGuiWindowFlags flags = 0) {
  if (child_flags & ChildFlags_AlwaysUseWindowPadding) flags |= ImGuiWindowFlags_AlwaysUseWindowPadding;
  return ImGui::BeginChild(id, size, (child_flags & ChildFlags_Border) != 0, flags);
}

// Item flags were internal in 1.86.
inline void PushItemFlag(ImGuiItemFlags flag, bool enabled) { ImGui::PushItemFlag(flag, enabled); }
inline void PopItemFlag() { ImGui::PopItemFlag(); }

// A clickable link-coloured text (TextLink of newer releases).
inline bool TextLink(const char* label, const ImVec4& colour) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(label);
  ImGui::PopStyleColor();
  bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return clicked;
}

// Newer releases hold a platform hook that opens a folder in the system's
// file browser; 1.86 has none, so the launcher keeps its own (null = absent).
using OpenInShellFn = bool (*)(const char* path);
inline OpenInShellFn& Platform_OpenInShellFn() {
  static OpenInShellFn fn = nullptr;
  return fn;
}

inline bool SdlInitForOpenGL(SDL_Window* window, void* context) { return ImGui_ImplSDL2_InitForOpenGL(window, context); }
inline void SdlNewFrame() { ImGui_ImplSDL2_NewFrame(); }

}  // namespace imgui_compat
