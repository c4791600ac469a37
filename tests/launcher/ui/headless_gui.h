// Shared pieces of the headless GUI tests: a Dear ImGui context with the
// launcher's fonts and theme, the per-frame balance checks, and a mouse
// click on a control the views logged.
#pragma once
#include <gtest/gtest.h>

#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/launcher_window.h"
#include "launcher/ui/views_sections.h"

namespace lt {

// Creates the context (1280 x 800, 60 Hz, no ini file), fills the default
// theme and builds its fonts; g_th points at the theme until the end.
inline ImGuiContext* headless_gui_begin(LauncherTheme* theme) {
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1280, 800);
  io.DeltaTime = 1.0f / 60;
  launcher_theme_for_console(theme, nullptr);
  g_th = theme;
  launcher_build_fonts(theme, 1.0f, false);
  return ctx;
}

inline void headless_gui_end(ImGuiContext* ctx) {
  ImGui::DestroyContext(ctx);
  g_th = nullptr;
}

// After a frame's views: every Begin, colour, style and disabled push of
// the frame was undone (the launcher window itself stays open).
inline void expect_gui_balanced() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  EXPECT_EQ(g.CurrentWindowStack.Size, 1) << "unbalanced Begin/End";
  EXPECT_EQ(g.ColorStack.Size, 0) << "unbalanced style colours";
  EXPECT_EQ(g.StyleVarStack.Size, 0);
  EXPECT_EQ(g.DisabledStackSize, 0);
  EXPECT_TRUE(imgui_compat::AutoChildStack().empty());
}

// Presses and releases the left button on the centre of the control last
// logged under label, running frame() for each step.
template <class Frame>
void click_logged(const char* label, Frame frame) {
  const ViewsItem* it = views_item_find(label);
  ASSERT_NE(it, nullptr) << "not drawn: " << label;
  ViewsItem at = *it;
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2((at.x0 + at.x1) / 2, (at.y0 + at.y1) / 2);
  frame();
  io.MouseDown[0] = true;
  frame();
  io.MouseDown[0] = false;
  frame();
  io.MousePos = ImVec2(-1000, -1000);
}

}  // namespace lt
