// The settings page (view 1): display, audio, system, input, solar sensor and
// hotkey panels with their rows, laid out in one or two columns, and the
// BIOS pick the system panel and the set-up wizard ask for.
#include <SDL.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/view_helpers.h"
#include "launcher/ui/views_sections.h"

using namespace launcher_view;

// Draws the settings page as panels of label-and-control rows. draw_settings runs first: it picks
// one or two columns, stores the choice in g_settings_two_col and then calls the panels the
// profile lists, where the video and audio panels read that flag to size themselves. Each panel
// opens its frame through wrapped_child, which calls a body function. Rows copy a setting into a
// local, let ImGui edit the copy and pass changes back through launcher_model functions, while
// capability fields decide which optional rows exist. Solar text being edited lives in static
// buffers that outlast a frame.
static bool g_settings_two_col = false;

namespace {

// A settings row: muted label, control flush with the right edge.
void row_label(const char* label, float control_w, const LauncherTheme& th) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(C(th.text_dim), "%s", T(label));
  ImGui::SameLine(0, 0);
  float avail = ImGui::GetContentRegionAvail().x;
  // Pushes the control right by whatever the label left over: with 400 left and a 150 wide control
  // the shift is 250. In a narrow panel the shift stops at space_md, so the control may run past
  // the edge but does not cover the label.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(th.space_md, avail - control_w));
}

// A field that steps to its next choice when pressed: a button with a
// "next" arrow at its right end, so it does not read as a label.
bool cycle_button(const char* caption, const ImVec2& size) {
  bool r = ImGui::Button(caption, size);
  // The rectangle is that of the last submitted item, so it has to be read straight after the
  // button.
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  // The arrow scales with the button's height: at h = 30 it has s = 4.8, is centred 13.5 left of
  // the right edge and spans 9.6 vertically. It is painted on the window's draw list, so it takes
  // no clicks of its own.
  float h = b.y - a.y, s = h * 0.16f, x = b.x - h * 0.45f, y = (a.y + b.y) / 2;
  ImGui::GetWindowDrawList()->AddTriangleFilled(ImVec2(x - s * 0.6f, y - s), ImVec2(x - s * 0.6f, y + s),
                                                ImVec2(x + s * 0.6f, y), ImGui::GetColorU32(ImGuiCol_Text));
  return r;
}

// Draws label and button and returns true in the frame of the press; stepping the setting is left
// to the caller. The pushed id keeps two rows with the same caption, say "Off", from sharing an
// ImGui id. A null caption is drawn as empty text.
bool cycle_row(const char* id, const char* label, const char* caption, float w, const LauncherTheme& th) {
  ImGui::PushID(id);
  row_label(label, w, th);
  bool r = cycle_button(T(caption ? caption : ""), ImVec2(w, 30));
  ImGui::PopID();
  views_log_item(id);
  return r;
}

// The checkbox flips only the local v, and the return value tells the caller to run the model's
// toggle. A caller that ignores it would see the box jump back on the next frame, as v is loaded
// from the setting again.
bool check_row(const char* id, const char* label, int value, const LauncherTheme& th) {
  row_label(label, ImGui::GetFrameHeight(), th);
  bool v = value != 0;
  bool r = ImGui::Checkbox(id, &v);
  views_log_item(id);
  return r;
}

}  // namespace

// The setter runs on each draw with the chosen value, whether or not the user picked one. A stored
// value below 1 is therefore handed back as 1, while one above 6 is handed back unchanged.
static void row_window_scale(LauncherModel* m, const LauncherTheme& th) {
  static const char* const kScale[] = {"1x", "2x", "3x", "4x", "5x", "6x"};
  row_label("Window scale", 150, th);
  ImGui::SetNextItemWidth(150);
  int cur = std::max(1, m->settings.WindowScale), chosen = cur;
  // A scale above 6 has no entry in kScale, so the preview stays blank instead of indexing past
  // the table; anything below 2 reads as 1x.
  const char* preview = m->settings.WindowScale < 2 ? "1x" : m->settings.WindowScale > 6 ? "" : kScale[cur - 1];
  if (ImGui::BeginCombo("##window_scale", preview)) {
    for (int i = 1; i <= 6; ++i)
      if (ImGui::Selectable(kScale[i - 1], i == cur)) chosen = i;
    ImGui::EndCombo();
  }
  views_log_item("##window_scale");
  page_first_control();
  launcher_model_set_scale(m, chosen);
  // Where the game window would not fit this display, say what it opens at.
  int room_w = 0, room_h = 0;
  if (launcher_display_room(SDL_GL_GetCurrentWindow(), &room_w, &room_h)) {
    // Takes the scale from the model after the setter call above, not from the local copies, and
    // works out what fits the room on this display. The note appears only if the size had to be
    // fitted, and without a known display room it is skipped.
    GameWindowSize g = launcher_game_window_size(m->settings.WindowScale, m->settings.DisplayAspect, room_w, room_h);
    if (g.fitted) {
      char note[128];
      std::snprintf(note, sizeof note, "%dx does not fit this display: the game window opens at %dx.",
                    g.chosen_scale, g.scale);
      ImGui::PushStyleColor(ImGuiCol_Text, C(th.warn));
      ImGui::TextWrapped("%s", note);
      ImGui::PopStyleColor();
      views_log_item(note);
    }
  }
}

// The stored number is the index into kFs. A value outside 0 to 2 shows a blank preview, selects
// no entry and goes back to the model unchanged until the user picks one.
static void row_fullscreen(LauncherModel* m, const LauncherTheme& th) {
  static const char* const kFs[] = {"Off", "Borderless", "Exclusive"};
  row_label("Fullscreen", 150, th);
  ImGui::SetNextItemWidth(150);
  int cur = m->settings.Fullscreen, chosen = cur;
  if (ImGui::BeginCombo("##fullscreen", cur >= 0 && cur <= 2 ? T(kFs[cur]) : "")) {
    for (int i = 0; i < 3; ++i)
      if (ImGui::Selectable(T(kFs[i]), i == cur)) chosen = i;
    ImGui::EndCombo();
  }
  views_log_item("##fullscreen");
  launcher_model_set_fullscreen(m, chosen);
}

// Appears when the model supplies aspect labels or a nonzero aspect mask. The row's title can be
// replaced by the model; a null or empty one falls back to "Aspect ratio".
static void draw_aspect_row(LauncherModel* m, const LauncherTheme& th) {
  if (!((m->aspect_labels && m->aspect_label_count > 0) || m->aspect_mask)) return;
  const char* label = (m->aspect_title && *m->aspect_title) ? m->aspect_title : "Aspect ratio";
  float w = 180;
  // Reserves room for the flag text and the 8 px gap drawn after the button, so that button and
  // flag together end at the right edge.
  if (m->aspect_flag) w += ImGui::CalcTextSize("EXPERIMENTAL").x + 8;
  ImGui::PushID("aspect_ratio");
  row_label(label, w, th);
  if (cycle_button(launcher_model_aspect_label(m), ImVec2(180, 30))) launcher_model_cycle_aspect(m);
  views_log_item("aspect_ratio");
  // The hover test refers to the last item, so it must stay before the EXPERIMENTAL text, which
  // would otherwise become the tooltip's target.
  if (m->aspect_note && *m->aspect_note && imgui_compat::IsItemHoveredDelayed()) ImGui::SetTooltip("%s", m->aspect_note);
  if (m->aspect_flag) {
    ImGui::SameLine(0, 8);
    ImGui::TextColored(C(th.warn), "EXPERIMENTAL");
  }
  ImGui::PopID();
}

// Compares by file identity rather than by spelling, so a relative and an absolute path to the
// same preset match. The setting is tried as it stands, then resolved through asset(). The
// error_code overloads turn a file that does not exist into "no match" instead of an exception.
static bool shader_path_matches(const std::string& entry, const char* current) {
  if (!current || !*current) return false;
  std::error_code ec;
  if (std::filesystem::equivalent(entry, current, ec) && !ec) return true;
  ec.clear();
  return std::filesystem::equivalent(entry, asset(current), ec) && !ec;
}

static void draw_shader_row(LauncherModel* m, const LauncherTheme& th) {
  if (!m->cap_shader) return;
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(C(th.text_dim), "%s", T("Shader"));
  ImGui::SameLine(0, th.space_md);
  float a = ImGui::GetContentRegionAvail().x, sp = th.space_sm;
  refresh_shader_presets();
  const char* cur = m->settings.Shader;
  // Three outcomes: "None" for an empty setting, the preset's label when the path matches a listed
  // file, and "Custom" for a path that matches none of them.
  std::string preview = cur[0] ? T("Custom") : T("None");
  bool matched = false;
  for (const ShaderPresetEntry& e : g_shader_presets)
    if (shader_path_matches(e.path, cur)) {
      preview = e.label;
      matched = true;
      break;
    }
  // The combo gets what the three buttons (78 + 72 + 64 = 214) and their gaps leave: with a = 600
  // and sp = 8 that is 600 - 214 - 24 = 362. It does not shrink below 120.
  ImGui::SetNextItemWidth(std::max(120.0f, a - 78 - 72 - 64 - 3 * sp));
  if (ImGui::BeginCombo("##shader_preset", preview.c_str())) {
    refresh_shader_presets();
    if (ImGui::Selectable(T("None"), !cur[0])) launcher_model_clear_shader_path(m);
    for (const ShaderPresetEntry& e : g_shader_presets) {
      if (ImGui::Selectable(e.label.c_str(), shader_path_matches(e.path, cur))) {
        namespace fs = std::filesystem;
        std::error_code ec;
        bool snes = m->console_label && std::strcmp(m->console_label, "SUPER NINTENDO") == 0;
        // Decides what the stored path is relative to: the shader folder under the assets for the
        // SNES label, the working directory otherwise.
        fs::path base = snes ? fs::path(asset("assets/shaders")) : fs::current_path(ec);
        fs::path rel = fs::path(e.path).lexically_relative(base);
        // For the SNES label, a preset at crt/a.glslp inside the shader folder is stored as
        // "assets/shaders/crt/a.glslp", with forward slashes on every platform. lexically_relative
        // returns an empty path when no relative form exists, for example across drives, and then
        // the entry's full path is stored.
        std::string stored = rel.empty() ? e.path : (snes ? (fs::path("assets/shaders") / rel) : rel).generic_string();
        launcher_model_set_shader_path(m, stored.c_str());
      }
      if (imgui_compat::IsItemHoveredDelayed()) ImGui::SetTooltip("%s", e.path.c_str());
    }
    // Shows an unlisted shader as the current choice. It is disabled because there is no preset
    // behind it to pick.
    if (cur[0] && !matched) {
      ImGui::BeginDisabled();
      ImGui::Selectable(T("Custom"), true);
      ImGui::EndDisabled();
    }
    ImGui::EndCombo();
  }
  // With the popup code finished, the last item is the combo itself again, so this tooltip shows
  // the stored path for it.
  if (cur[0] && imgui_compat::IsItemHoveredDelayed()) ImGui::SetTooltip("%s", cur);
  ImGui::SameLine(0, sp);
  if (ImGui::Button(T("Browse"), ImVec2(78, 30)))
    ui_pick_file(m, "Select GLSL shader", {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)", [m](const char* path) {
      if (path) launcher_model_set_shader_path(m, path);
    });
  ImGui::SameLine(0, sp);
  if (ImGui::Button(T("Folder"), ImVec2(72, 30))) {
    std::error_code ec;
    std::string dir = asset("assets/shaders");
    // Creates the folder before opening it, so the button also works on a fresh install. An
    // existing folder is no error, and a failure only lands in ec. Nothing opens where the
    // platform provides no shell function.
    std::filesystem::create_directories(dir, ec);
    if (imgui_compat::Platform_OpenInShellFn()) imgui_compat::Platform_OpenInShellFn()(dir.c_str());
  }
  if (imgui_compat::IsItemHoveredDelayed()) ImGui::SetTooltip("Open assets/shaders to add presets.");
  ImGui::SameLine(0, sp);
  if (!cur[0]) ImGui::BeginDisabled();
  if (ImGui::Button(T("Clear"), ImVec2(64, 30))) launcher_model_clear_shader_path(m);
  if (!cur[0]) ImGui::EndDisabled();
}

// Acts on the item submitted just before the call, so it must follow its control directly. Pass
// AllowWhenDisabled in flags for a control that can be greyed out, as ImGui reports no hover on
// disabled items by default.
static void tooltip_delayed(const char* text, ImGuiHoveredFlags flags = 0) {
  if (imgui_compat::IsItemHoveredDelayed(0.45f, flags)) ImGui::SetTooltip("%s", text);
}

// The list index is the number of frames, 0 meaning off. As with the fullscreen row, an
// out-of-range value shows blank and is passed back unchanged.
static void row_run_ahead(LauncherModel* m, const LauncherTheme& th) {
  static const char* const kRunAhead[] = {"Off", "1 frame", "2 frames", "3 frames", "4 frames"};
  row_label("Run-ahead", 150, th);
  ImGui::SetNextItemWidth(150);
  int cur = m->settings.RunAhead, chosen = cur;
  if (ImGui::BeginCombo("##run_ahead", cur >= 0 && cur <= 4 ? T(kRunAhead[cur]) : "")) {
    for (int i = 0; i <= 4; ++i)
      if (ImGui::Selectable(T(kRunAhead[i]), i == cur)) chosen = i;
    ImGui::EndCombo();
  }
  views_log_item("##run_ahead");
  tooltip_delayed(
      "Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each frame of "
      "depth\ncosts one extra emulated frame -- start at 1.\n\nLocal only: the runtime turns it off during "
      "netplay,\nwhere a peer's input cannot be predicted.");
  launcher_model_set_run_ahead(m, chosen);
}

static const char kFrameBlendTip[] =
    "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n(thrusters, "
    "explosions) as a CRT would; costs a\nlittle motion ghosting.";

static void row_screen_layout(LauncherModel* m, const LauncherTheme& th) {
  // The count is tested first, so short-circuiting keeps the row from being drawn at all when
  // there is no layout to choose. The other optional rows built on && rely on the same order.
  if (m->display_layout_count > 0 &&
      cycle_row("screen_layout", "Screen layout", launcher_model_display_layout_label(m), 180, th))
    launcher_model_cycle_display_layout(m);
}

static void row_integer_scale(LauncherModel* m, const LauncherTheme& th) {
  if (m->cap_integer_scale && check_row("##intscale", "Integer scaling", m->settings.IntegerScale, th))
    launcher_model_toggle_integer_scale(m);
}

static void row_frame_blend(LauncherModel* m, const LauncherTheme& th) {
  // Returning early matters for the tooltip too: without the checkbox it would attach to whichever
  // row was drawn before.
  if (!m->cap_frame_blend) return;
  if (check_row("##frame_blend", "Frame blending", m->settings.FrameBlend, th)) launcher_model_toggle_frame_blend(m);
  tooltip_delayed(kFrameBlendTip);
}

static void row_affine(LauncherModel* m, const LauncherTheme& th) {
  if (m->cap_affine_filter && check_row("##affine_filter", "Affine background smoothing", m->settings.AffineFilter, th))
    launcher_model_toggle_affine_filter(m);
}

// The shorter display panel, for profiles that do not use the full layout. It shares its row
// helpers with draw_display_full, so a change to one of those shows in both; rows written inline
// here have their own counterpart there.
static void draw_display_compact(LauncherModel* m, const LauncherTheme& th) {
  const LauncherSettings& s = m->settings;
  row_window_scale(m, th);
  row_fullscreen(m, th);
  row_screen_layout(m, th);
  draw_aspect_row(m, th);
  row_integer_scale(m, th);
  // The two filter controls exclude each other: a scaling filter with several choices takes the
  // place of the plain on/off switch.
  if (m->cap_sharp_scaling) {
    if (cycle_row("scaling_filter", "Scaling filter", launcher_model_scaling_filter_label(m), 180, th))
      launcher_model_cycle_scaling_filter(m);
  } else if (check_row("##filter", "Linear filtering", s.LinearFiltering, th)) {
    launcher_model_toggle_filter(m);
  }
  row_affine(m, th);
  row_frame_blend(m, th);
  if (m->cap_run_ahead) row_run_ahead(m, th);
  if (m->cap_vsync) {
    // VSync is not a plain boolean: 2 is off, 1 on and 3 adaptive, as the table in
    // draw_display_full shows. The box is therefore ticked for both 1 and 3.
    if (check_row("##vsync", "VSync", s.VSync != 2, th)) launcher_model_toggle_vsync(m);
    tooltip_delayed(
        "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest display "
        "latency, may tear.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not "
        "run the game fast.");
  }
  draw_shader_row(m, th);
  if (m->cap_hd_pack) {
    bool v = s.HdPackEnabled != 0;
    if (ImGui::Checkbox(T("HD texture pack"), &v)) launcher_model_toggle_hdpack(m);
    views_log_item("HD texture pack");
    ImGui::SameLine(0, 14);
    char dir[192];
    // Keeps 78 for the Browse button plus a gap, and gives the path at least 50. With 400 left and
    // a gap of 8 the path gets 314.
    elide_left(s.HdPackDir[0] ? s.HdPackDir : "(not set)",
               std::max(50.0f, ImGui::GetContentRegionAvail().x - 78 - th.space_sm), dir, sizeof dir);
    ImGui::TextColored(C(th.text_dim), "%s", dir);
    // After the text the cursor is back at the start of a new line, so cursor x plus available
    // width is the content's right edge; the button starts 78 before it, unless the cursor already
    // lies further right.
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionAvail().x + ImGui::GetCursorPosX() - 78));
    if (ImGui::Button(T("Browse"), ImVec2(78, 30)))
      ui_pick_folder(m, "Select HD pack folder (contains hires.txt)", [m](const char* path) {
        if (path) launcher_model_set_hdpack_dir(m, path);
      });
  }
}

// The longer display panel. Several rows stand in for one another depending on the capabilities,
// so adding a capability can remove a row as well as add one.
static void draw_display_full(LauncherModel* m, const LauncherTheme& th) {
  const LauncherSettings& s = m->settings;
  // A console with its own window sizes gets that choice instead of the 1x to 6x scale, and so
  // does not see the "does not fit this display" note either.
  if (m->cap_window_size) {
    if (cycle_row("window_size", "Window size", launcher_model_window_size_label(m), 150, th))
      launcher_model_cycle_window_size(m);
  } else {
    row_window_scale(m, th);
  }
  row_integer_scale(m, th);
  if (launcher_model_renderer_offered(m)) {
    row_label("Renderer", 150, th);
    ImGui::SetNextItemWidth(150);
    const char* cur = launcher_model_renderer_label(m);
    if (ImGui::BeginCombo("##renderer", T(cur))) {
      for (int i = 0; i < launcher_model_renderer_count(m); ++i) {
        const char* l = launcher_model_renderer_label_at(m, i);
        // Nameless renderers are skipped without renumbering: i stays the model's index, which is
        // what RendererIndex holds and the setter expects.
        if (!l || !*l) continue;
        ImGui::PushID(i);
        if (ImGui::Selectable(T(l), s.RendererIndex == i)) launcher_model_set_renderer(m, i);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    views_log_item("##renderer");
    tooltip_delayed(T(cur));
    const char* note = launcher_model_renderer_note(m);
    if (note && *note) ImGui::TextColored(C(th.text_dim), "%s", T(note));
  }
  if (m->cap_supersampling) {
    if (cycle_row("supersampling", "Supersampling", launcher_model_supersampling_label(m), 150, th))
      launcher_model_cycle_supersampling(m);
    tooltip_delayed(
        "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present quality via "
        "GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.");
  }
  row_fullscreen(m, th);
  row_screen_layout(m, th);
  draw_aspect_row(m, th);
  // Exactly one filter row is drawn, in this order of precedence: scaling filter, texture filter,
  // then the linear filtering checkbox that needs no capability.
  if (m->cap_sharp_scaling) {
    if (cycle_row("scaling_filter", "Scaling filter", launcher_model_scaling_filter_label(m), 150, th))
      launcher_model_cycle_scaling_filter(m);
  } else if (m->cap_texture_filter) {
    if (cycle_row("texture_filter", "Texture filtering", launcher_model_texture_filter_label(m), 150, th))
      launcher_model_toggle_texture_filter(m);
  } else if (check_row("##filter", "Linear filtering", s.LinearFiltering, th)) {
    launcher_model_toggle_filter(m);
  }
  row_frame_blend(m, th);
  if (m->cap_antialiasing && cycle_row("antialiasing", "Antialiasing", launcher_model_aa_label(m), 150, th))
    launcher_model_cycle_aa(m);
  if (m->cap_fmv_filter) {
    // The video filter can be changed unless antialiasing is offered and switched off. In that
    // case a disabled "Nearest" button takes its place, with a tooltip giving the reason. A
    // console without the antialiasing row keeps the choice.
    if (!m->cap_antialiasing || s.AntiAliasing != 0) {
      if (cycle_row("fmv_filter", "FMV filtering", launcher_model_fmv_filter_label(m), 150, th))
        launcher_model_cycle_fmv_filter(m);
    } else {
      ImGui::PushID("fmv_filter");
      row_label("FMV filtering", 150, th);
      ImGui::BeginDisabled();
      ImGui::Button(T("Nearest"), ImVec2(150, 30));
      ImGui::EndDisabled();
      views_log_item("Nearest");
      // The button above is disabled, so the hover test needs this flag; without it the
      // explanation would not appear.
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", T("Antialiasing is off, so video is presented with hard pixels."));
      ImGui::PopID();
    }
  }
  row_affine(m, th);
  draw_shader_row(m, th);
  if (m->cap_perspective) {
    if (check_row("##persptex", "Perspective textures", s.PerspectiveTexturing, th))
      launcher_model_toggle_perspective_texturing(m);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", T("Interpolates textures with perspective, which stops large floors and walls from "
                                "warping as the camera moves.\n\nApplied only to polygons the runtime can prove came "
                                "from the 3D pipeline, so 2D art and menus are left alone."));
  }
  if (m->cap_screen_kind && cycle_row("screen_kind", "Screen model", launcher_model_screen_kind_label(m), 220, th))
    launcher_model_cycle_screen_kind(m);
  if (m->cap_scanlines) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(C(th.text_dim), "%s", T("Scanlines"));
    ImGui::SameLine(0, th.space_md);
    bool on = s.Scanlines != 0;
    if (ImGui::Checkbox("##scanlines", &on)) launcher_model_toggle_scanlines(m);
    views_log_item("##scanlines");
    tooltip_delayed(
        "Darkens the gaps between display lines for a CRT look.\nApplied at the console's own scanline pitch; "
        "cleanest when the\nwindow is at least twice the console's line count tall.");
    // Reads the setting again after the checkbox, so the strength slider follows the switch
    // instead of the value from before the click.
    if (m->settings.Scanlines) {
      ImGui::PushID("scanline_strength");
      ImGui::AlignTextToFramePadding();
      ImGui::TextColored(C(th.text_dim), "%s", T("Scanline strength"));
      ImGui::SameLine(0, th.space_md);
      ImGui::SetNextItemWidth(150);
      int v = launcher_model_scanline_strength_pct(m);
      // AlwaysClamp also holds values typed in with Ctrl+click to 1 to 100; by itself the slider's
      // range limits only dragging.
      if (ImGui::SliderInt("##scanline_strength", &v, 1, 100, "%d%%", ImGuiSliderFlags_AlwaysClamp))
        launcher_model_set_scanline_strength_pct(m, v);
      views_log_item("##scanline_strength");
      ImGui::PopID();
    }
  }
  // Offered only with a renderer other than index 0. The target rate below it further requires
  // interpolation to be on.
  if (m->cap_frame_interp && s.RendererIndex != 0) {
    if (check_row("##fi", "Frame interpolation", s.FrameInterpolation, th)) launcher_model_toggle_frame_interp(m);
    if (m->settings.FrameInterpolation &&
        cycle_row("interp_fps", "Presentation target", launcher_model_interp_fps_label(m), 150, th))
      launcher_model_cycle_interp_fps(m);
  }
  if (m->cap_vsync) {
    // The menu order differs from the stored numbers, so each label carries its value; using the
    // loop position here would store the wrong mode.
    static const struct {
      int value;
      const char* label;
    } kVsync[] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}};
    row_label("VSync", 150, th);
    ImGui::SetNextItemWidth(150);
    if (ImGui::BeginCombo("##vsync_mode", T(launcher_model_vsync_label(m)))) {
      for (const auto& v : kVsync)
        if (ImGui::Selectable(T(v.label), s.VSync == v.value)) launcher_model_set_vsync(m, v.value);
      ImGui::EndCombo();
    }
    views_log_item("##vsync_mode");
    tooltip_delayed(
        "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest display "
        "latency, may tear.\nAdaptive: vsync while the game keeps up, immediate when it drops below the refresh "
        "rate.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not run the game "
        "fast.");
  }
  if (m->cap_skip_fmv && check_row("##skipfmv", "Skip FMVs", s.SkipFmv, th)) launcher_model_toggle_skip_fmv(m);
  if (m->cap_rewind) {
    if (check_row("##rewind_enabled", "Rewind", s.RewindEnabled, th)) launcher_model_toggle_rewind_enabled(m);
    tooltip_delayed(
        "Rewind the last few seconds of play (F8, or Select+R3).\nOff by default: it keeps whole-machine snapshots "
        "in memory,\nwhich costs hundreds of MB and a capture every few frames.\nTurning it off frees that "
        "immediately.");
    // Sampled after the Rewind checkbox and kept in a local, so BeginDisabled and EndDisabled stay
    // paired whatever the rows between them do. The depth and interval stay visible but greyed out
    // while rewind is off.
    bool off = !m->settings.RewindEnabled;
    if (off) ImGui::BeginDisabled();
    if (cycle_row("rewind_depth", "Rewind buffer", launcher_model_rewind_depth_label(m), 150, th))
      launcher_model_cycle_rewind_depth(m);
    views_log_item("Rewind buffer");
    tooltip_delayed(
        "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nEach one is a few MB of machine "
        "state.\nTakes effect on the next launch.",
        ImGuiHoveredFlags_AllowWhenDisabled);
    if (cycle_row("rewind_interval", "Rewind interval", launcher_model_rewind_interval_label(m), 150, th))
      launcher_model_cycle_rewind_interval(m);
    tooltip_delayed(
        "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nFMV still densifies toward 4 when this is "
        "sparser.\nTakes effect on the next launch.",
        ImGuiHoveredFlags_AllowWhenDisabled);
    if (off) ImGui::EndDisabled();
  }
  if (m->cap_run_ahead) row_run_ahead(m, th);
  if (m->cap_hd_pack) {
    bool v = s.HdPackEnabled != 0;
    if (ImGui::Checkbox(T("HD textures"), &v)) launcher_model_toggle_hdpack(m);
    views_log_item("HD textures");
    ImGui::SameLine(0, 14);
    // Shows just the last folder name, taking both slash styles: "packs/hd" and "packs\hd" both
    // give "hd". A path without a separator is shown whole, and the tooltip below carries the full
    // path.
    const char* leaf = s.HdPackDir;
    for (const char* c = s.HdPackDir; *c; ++c)
      if (*c == '/' || *c == '\\') leaf = c + 1;
    char dir[192];
    elide_left(*leaf ? leaf : "(none selected)", ImGui::GetContentRegionAvail().x, dir, sizeof dir);
    ImGui::TextColored(C(th.text_dim), "%s", dir);
    if (s.HdPackDir[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", s.HdPackDir);
  }
}

static void draw_display_controls(LauncherModel* m, const LauncherTheme& th) {
  eyebrow_tracked("DISPLAY", th);
  if (display_uses_full_layout(m))
    draw_display_full(m, th);
  else
    draw_display_compact(m, th);
}

// Sample rate, volume, output device, the optional sound features and, at the end, the language
// choice. With no profile loaded the sample rate row is shown, since only a profile can declare
// the rate fixed.
static void draw_audio_controls(LauncherModel* m, const LauncherTheme& th) {
  eyebrow_tracked("AUDIO", th);
  if (!(m->profile && m->profile->fixed_audio_rate) &&
      cycle_row("freq", "Sample rate", launcher_model_freq_label(m), 150, th))
    launcher_model_cycle_freq(m);
  ImGui::PushID("vol");
  row_label("Volume", 150, th);
  float x0 = ImGui::GetCursorPosX();
  bool minus = ImGui::Button("-", ImVec2(32, 30));
  views_log_item("vol -");
  ImGui::SameLine(0, 6);
  char v[16];
  std::snprintf(v, sizeof v, "%d%s", m->settings.Volume, "%");
  float tw = ImGui::CalcTextSize(v).x;
  float slot = ImGui::GetCursorPosX();
  // Centres the number in a slot 74 wide: text 30 wide starts 22 in. The plus button is placed
  // from the slot, not from the text, so it stays put between "5%" and "100%". Buttons, gaps and
  // slot add up to 32 + 6 + 74 + 6 + 32 = 150, the width given to row_label.
  ImGui::SetCursorPosX(slot + (74 - tw) / 2);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(v);
  ImGui::SameLine(slot + 74 + 6 - 0);
  (void)x0;
  bool plus = ImGui::Button("+", ImVec2(32, 30));
  views_log_item("vol +");
  if (plus)
    launcher_model_volume_delta(m, 5);
  else if (minus)
    launcher_model_volume_delta(m, -5);
  ImGui::PopID();
  if (m->audio_device_count > 0 && m->audio_devices) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(C(th.text_dim), "%s", T("Output device"));
    ImGui::SameLine(0, th.space_md);
    // A tiny negative width is ImGui's way of saying "up to the right edge"; 0 would mean the
    // default width.
    ImGui::SetNextItemWidth(-FLT_MIN);
    const char* cur = m->settings.AudioDevice;
    // The result is kept so that the combo can be logged before the popup's entries become the
    // last item.
    bool open = ImGui::BeginCombo("##audiodev", launcher_model_audio_device_label(m));
    views_log_item("##audiodev");
    if (open) {
      // An empty stored name stands for the system default, which is picked by passing null. Other
      // devices are remembered by name, not by position, so a list in a different order still
      // marks the right one.
      if (ImGui::Selectable(T("(system default)"), !cur[0])) launcher_model_set_audio_device(m, nullptr);
      for (int i = 0; i < m->audio_device_count; ++i) {
        const char* name = m->audio_devices[i];
        if (!name || !*name) continue;
        ImGui::PushID(i);
        if (ImGui::Selectable(name, std::strcmp(name, cur) == 0)) launcher_model_set_audio_device(m, name);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
  }
  if (m->cap_spu_hq && check_row("##spuhq", "High-quality SPU", m->settings.SpuHighQuality, th))
    launcher_model_toggle_spu_hq(m);
  if (m->cap_msu1) {
    bool on = m->settings.Msu1Enabled != 0;
    if (ImGui::Checkbox(T("Enable MSU-1 music"), &on)) launcher_model_toggle_msu1(m);
    if (m->msu1_aux && *m->msu1_aux) {
      ImGui::SameLine(0, 6);
      ImGui::TextColored(C(th.accent), "(?)");
      if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360);
        ImGui::TextUnformatted(m->msu1_aux);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
      }
    }
    ImGui::SameLine(0, 14);
    char dir[192];
    elide_left(m->settings.Msu1Dir[0] ? m->settings.Msu1Dir : "(not set)",
               std::max(50.0f, ImGui::GetContentRegionAvail().x - 78 - th.space_sm), dir, sizeof dir);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(C(th.text_dim), "%s", dir);
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 78));
    if (ImGui::Button(T("Browse"), ImVec2(78, 30)))
      ui_pick_folder(m, "Select MSU-1 music folder", [m](const char* path) {
        if (path) launcher_model_set_msu1_dir(m, path);
      });
  }
  if (m->language_count >= 1) {
    ImGui::Dummy(ImVec2(0, 6));
    eyebrow_tracked("LOCALIZATION", th);
    if (cycle_row("lang", "Language", launcher_model_language_label(m), 150, th)) launcher_model_cycle_language(m);
  }
}

static void wrapped_child(const char* id, bool grow, void (*body)(LauncherModel*, const LauncherTheme&),
                          LauncherModel* m, const LauncherTheme& th) {
  // The panel colour is popped as soon as the child has begun, so it paints this panel's
  // background without tinting children that the body opens.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, C(th.panel));
  // The panels are layout, not places of their own: the arrow keys move
  // through their controls as through the page's.
  int flat = imgui_compat::ChildFlags_Border | imgui_compat::ChildFlags_NavFlattened;
  // A growing panel takes its height from its content. Otherwise it fills the height left in its
  // parent and does not scroll, so the content has to fit. The body is skipped when the child is
  // not visible, but EndChild still runs.
  bool vis = grow ? imgui_compat::BeginChild(id, ImVec2(0, 0), flat | imgui_compat::ChildFlags_AutoResizeY)
                  : imgui_compat::BeginChild(id, ImVec2(0, 0), flat,
                                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleColor();
  if (vis) body(m, th);
  imgui_compat::EndChild();
}

// Grows when the content is tall or there is just one column; otherwise it fills the 240 high box
// draw_settings opens. Both places test settings_video_tall and the column flag, and they have to
// agree: a filling panel needs a parent of fixed height.
void panel_video_draw(LauncherModel* m, const LauncherTheme* t) {
  wrapped_child("disp", settings_video_tall(m) || !g_settings_two_col, draw_display_controls, m, *t);
}
// Same rule as the video panel, with settings_audio_tall as its test.
void panel_audio_draw(LauncherModel* m, const LauncherTheme* t) {
  wrapped_child("audio", settings_audio_tall(m) || !g_settings_two_col, draw_audio_controls, m, *t);
}

// The BIOS pick: a file request for "*.bin" / "*.rom" whose completion hands
// the chosen path to the model (cancelling changes nothing).
void request_bios_picker(LauncherModel* m, const char* title, bool inline_browser) {
  PickRequest r;
  r.mode = 0;
  r.title = (title && *title) ? title : "Select BIOS file";
  r.patterns = {"*.bin", "*.rom"};
  r.filter_label = "BIOS image (.bin .rom)";
  // Starts the browser from the BIOS already selected, when there is one.
  if (m && m->settings.BiosPath[0]) r.initial_path = m->settings.BiosPath;
  r.inline_browser = inline_browser;
  // Captures the bare model pointer, so the model must still exist when the pick completes.
  r.on_done = [m](const char* path) {
    if (path) launcher_model_request_bios_path(m, path);
  };
  ui_pick(m, std::move(r));
}

// Tooltip without a delay for the item just submitted; when_disabled lets it explain a greyed-out
// button.
static void tooltip_now(const char* text, bool when_disabled) {
  if (ImGui::IsItemHovered(when_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0)) ImGui::SetTooltip("%s", text);
}

// The BIOS line and, below it, the button that returns to the default, plus the FMV optimisation
// for "psx". The spacing pushed at the top is popped at the very end, so an early return in
// between would unbalance ImGui's style stack.
static void draw_system_controls(LauncherModel* m, const LauncherTheme& th) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 8));
  eyebrow_tracked(T("SYSTEM"), th);
  const char* pid = m->profile && m->profile->id ? m->profile->id : "";
  bool gba = std::strcmp(pid, "gba") == 0, psx = std::strcmp(pid, "psx") == 0;
  const char* bios = m->settings.BiosPath;
  bool set = bios[0] != 0;
  float line_x = ImGui::GetCursorPosX();
  // Measured before anything is drawn on the line, while available width plus cursor x still
  // equals the right edge. Browse is placed from it.
  float right = ImGui::GetContentRegionAvail().x + line_x;
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(C(th.text_dim), "%s", T("BIOS"));
  ImGui::SameLine(0, th.space_md);
  char b[192];
  elide_left(set ? bios : (gba ? T("Retail GBA BIOS required") : "OpenBIOS"),
             std::max(50.0f, ImGui::GetContentRegionAvail().x - 96 - th.space_sm), b, sizeof b);
  ImGui::TextColored(C(set ? th.text : th.text_dim), "%s", b);
  views_log_item(b);
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - 96));
  if (ImGui::Button(T("Browse"), ImVec2(96, 34)))
    request_bios_picker(m, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file", false);
  views_log_item("Browse");
  // "psx" keeps the second line at all times, with its button greyed out when nothing is set;
  // other consoles get a Clear button only once a BIOS is selected.
  if (psx || set) {
    float indent = ImGui::CalcTextSize(T("BIOS")).x + th.space_md;
    // Lines the button up under the BIOS value by skipping the label's width and the gap used
    // above.
    ImGui::SetCursorPosX(line_x + indent);
    if (psx) {
      if (!set) ImGui::BeginDisabled();
      // An empty path is the request to drop the selected BIOS.
      if (ImGui::Button(T("Use OpenBIOS"), ImVec2(0, 34))) launcher_model_request_bios_path(m, "");
      views_log_item("Use OpenBIOS");
      if (!set) ImGui::EndDisabled();
      tooltip_now(set ? T("Switch to bundled OpenBIOS (no rebuild).") : T("OpenBIOS is already selected."), true);
      if (m->pgo_optimize) {
        ImGui::Dummy(ImVec2(0, 14));
        ImGui::PushStyleColor(ImGuiCol_Text, C(th.text_dim));
        ImGui::TextWrapped("%s", T("Train this PC on the intro FMV, then rebuild with profile-guided optimization. "
                                   "Safe for rollback netplay \xE2\x80\x94 each peer may optimize independently."));
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0, 8));
        // A size text of "--" counts as no disc, even when a path is set. Either this or a running
        // job disables the button, and the tooltip names the job first if both apply.
        bool no_disc = !m->rom_chosen || !m->rom_path[0] || std::strcmp(m->rom_size_text, "--") == 0;
        bool off = no_disc || m->job_busy;
        if (off) ImGui::BeginDisabled();
        if (ImGui::Button(T("Optimize FMV Playback"), ImVec2(0, 34))) launcher_model_request_pgo_optimize(m);
        views_log_item("Optimize FMV Playback");
        if (off) ImGui::EndDisabled();
        if (off)
          tooltip_now(m->job_busy ? T("A build job is already running.") : T("Select a disc image first."), true);
        else
          tooltip_now(T("Instrument \xE2\x86\x92 play intro (~3 min) \xE2\x86\x92 rebuild with PGO. Uses existing "
                        "generated C (no setup wizard)."),
                      false);
      }
    } else {
      if (ImGui::Button(T("Clear"), ImVec2(0, 34))) launcher_model_request_bios_path(m, "");
      views_log_item("Clear");
      tooltip_now(gba ? T("Remove this selection. A retail GBA BIOS is required before the game can launch.")
                      : T("Stop using this BIOS and go back to the one included with this build."),
                  false);
    }
  }
  ImGui::PopStyleVar();
}
void panel_system_draw(LauncherModel* m, const LauncherTheme* t) { wrapped_child("system", true, draw_system_controls, m, *t); }

static void tooltip_delayed_wrapped(const char* text) {
  if (!imgui_compat::IsItemHoveredDelayed()) return;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 320);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

static void draw_input_controls(LauncherModel* m, const LauncherTheme& th) {
  eyebrow_tracked(T("INPUT"), th);
  bool drawn = false;
  if (launcher_model_multitap_available(m)) {
    bool v = launcher_model_multitap_enabled(m);
    // The toggle flips the state rather than setting it, so it is called only if the box really
    // differs from the model.
    if (ImGui::Checkbox("Multitap", &v) && v != launcher_model_multitap_enabled(m)) launcher_model_toggle_multitap(m);
    views_log_item("Multitap");
    tooltip_delayed_wrapped(
        "Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native controller ports. "
        "Netplay lobbies with 3 or more players always use multitap.");
    drawn = true;
  }
  if (launcher_model_multitap_analog_available(m)) {
    // The gap is added only below an earlier row, so the panel does not open with an empty strip
    // when multitap is not offered.
    if (drawn) ImGui::Dummy(ImVec2(0, th.space_sm));
    bool v = launcher_model_multitap_analog_enabled(m);
    if (ImGui::Checkbox("Multitap analog (hack)", &v) && v != launcher_model_multitap_analog_enabled(m))
      launcher_model_toggle_multitap_analog(m);
    tooltip_delayed_wrapped(
        "Allow DualShock sticks on multitap tap seats (not faithful \xE2\x80\x94 many titles expect digital taps). "
        "Saved to game.toml / settings. Netplay hosts can enforce this for the lobby.");
    drawn = true;
  }
  if (launcher_model_virtual_stylus_available(m)) {
    if (drawn) ImGui::Dummy(ImVec2(0, th.space_sm));
    bool v = launcher_model_virtual_stylus_enabled(m);
    if (ImGui::Checkbox("Virtual Stylus", &v) && v != launcher_model_virtual_stylus_enabled(m))
      launcher_model_toggle_virtual_stylus(m);
  }
}
void panel_input_draw(LauncherModel* m, const LauncherTheme* t) { wrapped_child("input", true, draw_input_controls, m, *t); }

// Edit state of the two solar text rows. It sits outside the model so that unsaved text survives
// from frame to frame; the buffers hold 15 and 7 bytes of text plus the terminator.
static bool s_zip_editing = false;
static char s_zip_buf[16];
static bool s_cc_editing = false;
static char s_cc_buf[8];

static void solar_label(const char* label, const LauncherTheme& th) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(C(th.text_dim), "%s", T(label));
  ImGui::SameLine(0, th.space_md);
}

// A postal-code style row: the stored text with "Edit", or while editing a
// field with "Save" and "Cancel". Save or Enter hands the text to set().
static void solar_text_row(LauncherModel* m, const LauncherTheme& th, const char* label, const char* field,
                           float min_w, bool* editing, char* buf, size_t cap, const char* value, const char* empty_text,
                           bool empty_dim, const char* save_id, const char* cancel_id, const char* edit_id,
                           void (*set)(LauncherModel*, const char*)) {
  float right = ImGui::GetContentRegionAvail().x + ImGui::GetCursorPosX();
  solar_label(label, th);
  if (*editing) {
    // Leaves room for Save and Cancel (2 x 78 = 156) and two gaps: with 400 available and a gap of
    // 8 the field is 228 wide, and it never gets narrower than min_w.
    ImGui::SetNextItemWidth(std::max(min_w, ImGui::GetContentRegionAvail().x - 156 - 2 * th.space_sm));
    // With this flag InputText returns true on Enter rather than on each change, so the stored
    // value stays untouched while typing.
    bool enter = ImGui::InputText(field, buf, cap, ImGuiInputTextFlags_EnterReturnsTrue);
    views_log_item(field);
    ImGui::SameLine(0, th.space_sm);
    bool save = ImGui::Button(T(save_id), ImVec2(78, 28));
    views_log_item(save_id);
    ImGui::SameLine(0, th.space_sm);
    bool cancel = ImGui::Button(T(cancel_id), ImVec2(78, 28));
    views_log_item(cancel_id);
    if (save || enter) {
      set(m, buf);
      *editing = false;
    } else if (cancel) {
      *editing = false;
    }
  } else {
    if (value[0])
      ImGui::TextColored(C(th.text), "%s", value);
    else
      ImGui::TextColored(C(empty_dim ? th.text_dim : th.text), "%s", T(empty_text));
    views_log_item(value[0] ? value : empty_text);
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - 78));
    if (ImGui::Button(T(edit_id), ImVec2(78, 28))) {
      // Each edit starts from the stored value, so text left behind by a cancelled edit does not
      // come back. The copy is bounded by the buffer's size.
      utf8_copy(buf, cap, value);
      *editing = true;
    }
    views_log_item(edit_id);
  }
}

static void draw_solar_controls(LauncherModel* m, const LauncherTheme& th) {
  eyebrow_tracked(T("SOLAR SENSOR"), th);
  const LauncherSettings& s = m->settings;
  // Read once before the buttons, so a click changes the stored source but the rows below still
  // follow the old one until the next frame.
  int src = s.SolarSource;
  float right = ImGui::GetContentRegionAvail().x + ImGui::GetCursorPosX();
  solar_label("Light source", th);
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - 192 - th.space_sm));
  if (ImGui::Button(src == 0 ? "Live \xE2\x9C\x93" : "Live", ImVec2(96, 28))) launcher_model_set_solar_source(m, 0);
  views_log_item("Live");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Read the current sunlight where you are."));
  ImGui::SameLine(0, th.space_sm);
  if (ImGui::Button(src != 0 ? "Fixed \xE2\x9C\x93" : "Fixed", ImVec2(96, 28))) launcher_model_set_solar_source(m, 1);
  views_log_item("Fixed");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T("Hold a chosen level. Makes no network request."));
  ImGui::Dummy(ImVec2(0, 4));
  // A fixed source needs just its level from 0 to 8. Returning here hides the postal code, country
  // and full sun rows, which belong to the live source.
  if (src != 0) {
    int v = s.SolarManualStep;
    solar_label("Level", th);
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - 200));
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderInt("##solarlevel", &v, 0, 8, "%d / 8")) launcher_model_set_solar_manual_step(m, v);
    views_log_item("##solarlevel");
    return;
  }
  solar_text_row(m, th, "Postal code", "##solarzip", 80, &s_zip_editing, s_zip_buf, sizeof s_zip_buf, s.SolarZip,
                 "(not set \xE2\x80\x94 sensor stays dark)", true, "Save", "Cancel", "Edit", launcher_model_set_solar_zip);
  ImGui::Dummy(ImVec2(0, 4));
  // The "##cc" suffixes are not displayed but give these buttons ids of their own; with plain
  // "Save" and "Edit" they would collide with the postal code row.
  solar_text_row(m, th, "Country", "##solarcc", 60, &s_cc_editing, s_cc_buf, sizeof s_cc_buf, s.SolarCountry, "us",
                 true, "Save##cc", "Cancel##cc", "Edit##cc", launcher_model_set_solar_country);
  ImGui::Dummy(ImVec2(0, 4));
  // An unset or negative value is displayed as 900. That default is not written to the settings
  // until the user moves the slider.
  int fs = s.SolarFullSun > 0 ? s.SolarFullSun : 900;
  solar_label("Full sun", th);
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - 200));
  ImGui::SetNextItemWidth(200);
  if (ImGui::SliderInt("##solarfullsun", &fs, 300, 1200, "%d W/m\xC2\xB2")) launcher_model_set_solar_full_sun(m, fs);
  views_log_item("##solarfullsun");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", T("Irradiance that reads as a full gauge. Lower it in winter or at high latitude."));
}
void panel_solar_draw(LauncherModel* m, const LauncherTheme* t) { wrapped_child("solar", true, draw_solar_controls, m, *t); }

static void draw_hotkeys(LauncherModel* m, const LauncherTheme& th) {
  eyebrow_tracked("HOTKEYS", th);
  uint32_t mask = hotkey_shown_mask(m);
  float w = 0;
  // Finds the widest name among the hotkeys in use; bit i of the mask stands for hotkey i. Hidden
  // ones are left out so that they do not widen the columns.
  for (int i = 0; i < 18; ++i)
    if (mask & (1u << i)) w = std::max(w, ImGui::CalcTextSize(T(launcher_hotkey_name(i))).x);
  int c = hotkey_columns(ImGui::GetContentRegionAvail().x);
  if (ImGui::BeginTable("hk", c)) {
    for (int i = 0; i < 18; ++i) {
      if (!(mask & (1u << i))) continue;
      ImGui::TableNextColumn();
      ImGui::PushID(i);
      const char* name = T(launcher_hotkey_name(i));
      ImGui::AlignTextToFramePadding();
      ImGui::TextColored(C(th.text_dim), "%s", name);
      // Pads each name to the common width plus 16, so the buttons in a column line up: with w =
      // 120 and a name 80 wide the gap is 56, and the button starts 136 from the name.
      ImGui::SameLine(0, w + 16 - ImGui::CalcTextSize(name).x);
      // Kept in a local because the button below can start a capture: push and pop of the accent
      // colour must both go by the state from before the click.
      bool cap = m->hotkey_capture_active && m->hotkey_capture_row == i;
      if (cap) ImGui::PushStyleColor(ImGuiCol_Button, C(th.accent));
      const char* label = cap ? "[ press... ]" : (m->hotkey_labels[i][0] ? m->hotkey_labels[i] : "(unbound)");
      if (ImGui::Button(label, ImVec2(130, 0))) launcher_model_begin_hk_capture(m, i);
      char tag[24];
      std::snprintf(tag, sizeof tag, "hotkey %d", i);
      views_log_item(tag);
      if (cap) ImGui::PopStyleColor();
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
}
void panel_hotkeys_draw(LauncherModel* m, const LauncherTheme* t) { wrapped_child("hotkeys", true, draw_hotkeys, m, *t); }

void draw_settings(LauncherModel* m, const LauncherTheme* th) {
  float gap = th->space_md, A = ImGui::GetContentRegionAvail().x, cw;
  float L = ImGui::CalcTextSize("Affine background smoothing").x;
  // Must run before the panels are drawn, since the video and audio panels read this flag. The
  // call also fills in cw, the column width, and takes the width of one long label as its measure.
  g_settings_two_col = settings_two_columns(A, gap, L, &cw);
  const char* const* list = m->profile ? m->profile->panels_settings : nullptr;
  const LauncherPanel* video = find_composed(list, "video", m);
  const LauncherPanel* audio = find_composed(list, "audio", m);
  const LauncherPanel* hot = find_composed(list, "hotkeys", m);
  bool psx = m->profile && m->profile->id && std::strcmp(m->profile->id, "psx") == 0;
  float x0 = ImGui::GetCursorPosX();
  float bottom_l = ImGui::GetCursorPosY(), bottom_r = bottom_l, right_x = x0;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  if (video) {
    // Two columns with short content use a box 240 high, so that video and audio match; otherwise
    // the height follows the content.
    bool fixed = g_settings_two_col && !settings_video_tall(m);
    imgui_compat::BeginChild("set_l", ImVec2(cw, fixed ? 240 : 0),
                             imgui_compat::ChildFlags_NavFlattened | (fixed ? 0 : imgui_compat::ChildFlags_AutoResizeY));
    video->draw(m, th);
    imgui_compat::EndChild();
    // Turns the child's lower edge from screen to window coordinates, which SetCursorPos uses: a
    // screen y of 500 in a window at 100 scrolled by 50 becomes 450.
    bottom_l = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
  }
  bool right = false;
  if (audio) {
    if (video) {
      if (g_settings_two_col)
        ImGui::SameLine(0, gap);
      else
        ImGui::SetCursorPos(ImVec2(x0, bottom_l + gap));
    }
    // Remembered as the x for the panels stacked below: the second column when there are two, the
    // left edge when audio sits under video.
    right_x = ImGui::GetCursorPosX();
    float top = ImGui::GetCursorPosY();
    bool fixed = g_settings_two_col && !settings_audio_tall(m);
    imgui_compat::BeginChild("set_r", ImVec2(cw, fixed ? 240 : 0),
                             imgui_compat::ChildFlags_NavFlattened | (fixed ? 0 : imgui_compat::ChildFlags_AutoResizeY));
    audio->draw(m, th);
    imgui_compat::EndChild();
    bottom_r = top + ImGui::GetItemRectSize().y;
    right = true;
  }
  bool stacked = false;
  if (list)
    for (const char* const* p = list; *p; ++p) {
      const char* id = *p;
      if (!*id || !std::strcmp(id, "video") || !std::strcmp(id, "audio")) continue;
      // Except on "psx", hotkeys are drawn last, after both columns, so they are passed over here.
      // On "psx" they join the stack whatever column they declare.
      if (!psx && !std::strcmp(id, "hotkeys")) continue;
      const LauncherPanel* row = find_composed(list, id, m);
      if (!row || (row->column != 1 && !(psx && !std::strcmp(id, "hotkeys")))) continue;
      // With an audio panel the others go beneath it, each one placed from bottom_r, which moves
      // down by gap plus height every time. Without one they simply follow in the normal flow.
      if (right) {
        ImGui::SetCursorPos(ImVec2(right_x, bottom_r + gap));
        char cid[48];
        std::snprintf(cid, sizeof cid, "set_r_%s", id);
        imgui_compat::BeginChild(cid, ImVec2(cw, 0), imgui_compat::ChildFlags_AutoResizeY | imgui_compat::ChildFlags_NavFlattened);
        row->draw(m, th);
        imgui_compat::EndChild();
        bottom_r = bottom_r + gap + ImGui::GetItemRectSize().y;
      } else {
        row->draw(m, th);
      }
      stacked = true;
    }
  // The stacking moved the cursor by hand, so it is put back at the left edge below the taller of
  // the two columns; what is drawn next would otherwise overlap a longer left column.
  if (right && stacked) ImGui::SetCursorPos(ImVec2(x0, std::max(bottom_l, bottom_r) + gap));
  ImGui::PopStyleColor();
  if (hot && !psx) hot->draw(m, th);
}
