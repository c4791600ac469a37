// The one place where the launcher's views meet the Dear ImGui release this
// build uses (Debian's 1.86). Calls that newer releases spell differently
// are given here in the form the views use. Besides the helpers below:
// - characters are 16 bits wide, so colour-emoji sprites take private-use
//   code points from U+E000 (kEmojiFirstCodepoint in launcher_ui.h);
// - the start-up version check is IMGUI_CHECKVERSION() of this release.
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
  // A layout container, not a place of its own: the keyboard moves through
  // its controls as through its parent's (no key press to enter it).
  ChildFlags_NavFlattened = 1 << 7,
};

// Child windows that grow with their contents (AutoResizeY of newer
// releases): 1.86 cannot size a child from its contents, so the height its
// contents reached in the previous frame is kept per child id and used as
// the child's height (the first frame uses one line). Every child opened here
// must be closed with imgui_compat::EndChild.
inline ImGuiStorage& AutoChildHeights() {
  static ImGuiStorage s;
  return s;
}
inline ImVector<ImGuiID>& AutoChildStack() {
  static ImVector<ImGuiID> s;
  return s;
}
inline bool BeginChild(const char* id, const ImVec2& size, int child_flags, ImGuiWindowFlags flags = 0) {
  if (child_flags & ChildFlags_AlwaysUseWindowPadding) flags |= ImGuiWindowFlags_AlwaysUseWindowPadding;
  if (child_flags & ChildFlags_NavFlattened) flags |= ImGuiWindowFlags_NavFlattened;
  ImVec2 sz = size;
  ImGuiID key = 0;
  if (child_flags & ChildFlags_AutoResizeY) {
    key = ImGui::GetID(id);
    sz.y = AutoChildHeights().GetFloat(key, ImGui::GetFrameHeightWithSpacing() + 2 * ImGui::GetStyle().WindowPadding.y);
    flags |= ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  }
  AutoChildStack().push_back(key);
  return ImGui::BeginChild(id, sz, (child_flags & ChildFlags_Border) != 0, flags);
}

inline void EndChild() {
  ImGuiID key = 0;
  if (!AutoChildStack().empty()) {
    key = AutoChildStack().back();
    AutoChildStack().pop_back();
  }
  if (key) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    float pad = (w->Flags & ImGuiWindowFlags_AlwaysUseWindowPadding) || w->WindowBorderSize > 0
                    ? ImGui::GetStyle().WindowPadding.y
                    : 0.0f;
    float h = w->DC.CursorMaxPos.y - w->Pos.y + pad;
    AutoChildHeights().SetFloat(key, h < 1 ? 1 : h);
  }
  ImGui::EndChild();
}

// The frame's layout in one number: where every window drawn in the frame
// lies, its size, how far its contents reached and which scroll bars it
// shows. A layout still settling (a child sized by the last frame's
// contents, a scroll bar that the new contents call for) differs from the
// frame before; a settled one repeats it.
inline ImU32 LayoutSignature() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImU32 h = 0;
  for (ImGuiWindow* w : g.Windows) {
    if (!w->Active) continue;
    const float v[] = {w->Pos.x,
                       w->Pos.y,
                       w->Size.x,
                       w->Size.y,
                       w->DC.CursorMaxPos.x - w->Pos.x,
                       w->DC.CursorMaxPos.y - w->Pos.y,
                       w->ScrollbarX ? 1.0f : 0.0f,
                       w->ScrollbarY ? 1.0f : 0.0f};
    h = ImHashData(&w->ID, sizeof w->ID, h);
    h = ImHashData(v, sizeof v, h);
  }
  return h;
}

// Tooltips that wait for the pointer to rest (ImGuiHoveredFlags_DelayNormal
// of newer releases): hovered for at least the given time.
inline bool IsItemHoveredDelayed(float seconds = 0.45f, ImGuiHoveredFlags flags = 0) {
  if (!ImGui::IsItemHovered(flags)) return false;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  return g.HoveredIdTimer >= seconds || g.HoveredIdNotActiveTimer >= seconds;
}

// Puts the keyboard's focus, with its ring, on the item just submitted (in
// its own window, even a child the keyboard had not entered), in place of
// whatever the window would have chosen on appearing.
inline void NavFocusLastItem() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* w = g.CurrentWindow;
  ImGuiID id = g.LastItemData.ID;
  if (!w || !id) return;
  ImGuiWindow* nav = w->RootWindowForNav ? w->RootWindowForNav : w;
  if (g.NavWindow != nav) ImGui::FocusWindow(nav);
  ImGui::SetFocusID(id, nav);
  g.NavInitRequest = false;
  g.NavInitResultId = 0;
  g.NavDisableHighlight = false;
}

// Arrow keys into layout containers nested in layout containers: 1.86 weighs
// a candidate of another window against one of the window the keyboard is
// in only when that window is its direct parent; a control two containers
// down (a dashboard panel inside its column inside the body) always lost to
// any control of the outer window, however far. Call before NewFrame: the
// move scored in the frame just drawn is then settled the same way at any
// depth, the nearer control winning.
inline void NavPreferNearerNestedResult() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (!g.NavMoveSubmitted || !g.NavWindow) return;
  if (g.NavMoveFlags & (ImGuiNavMoveFlags_Tabbing | ImGuiNavMoveFlags_AlsoScoreVisibleSet)) return;
  ImGuiNavItemData& local = g.NavMoveResultLocal;
  const ImGuiNavItemData& other = g.NavMoveResultOther;
  if (!local.ID || !other.ID || !other.Window || other.Window->ParentWindow == g.NavWindow) return;
  if (!ImGui::IsWindowChildOf(other.Window, g.NavWindow, false)) return;
  if (other.DistBox < local.DistBox || (other.DistBox == local.DistBox && other.DistCenter < local.DistCenter))
    local.Clear();
}

// Keeps the keyboard-navigation cursor shown (newer releases' "nav cursor
// always visible" option); call once per frame after NewFrame.
inline void KeepNavCursorVisible() { ImGui::GetCurrentContext()->NavDisableHighlight = false; }

// Font rasterising density (newer releases' RasterizerDensity): the fonts
// are built at size x density and drawn at 1 / density.
inline void SetFontDensity(float density) { ImGui::GetIO().FontGlobalScale = density > 0 ? 1.0f / density : 1.0f; }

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
