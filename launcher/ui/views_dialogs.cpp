// The dialogs any page may raise: the BIOS switch and the BIOS play prompt,
// the build-job confirmations and their progress, the built-in file browser,
// and the skip-launcher and restore-defaults confirmations.
#include <cstdio>

#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/view_helpers.h"
#include "launcher/ui/views_sections.h"

using namespace launcher_view;

// The BIOS and FMV dialogs answer through the model's BIOS and job
// operations; the jobs run only when the host supplies their callbacks.
static void gen_rebuild_button(LauncherModel* m, bool* pressed) {
  // Without a host there is nothing to run, so that tooltip wins over the disc one: with no host
  // and no disc, the user reads that Generate is unavailable, and "Select a disc image first"
  // appears only once a host exists.
  bool host = m->rebuild || launcher_model_prepare_offered(m);
  bool ok = host && m->rom_chosen && m->rom_path[0];
  // ok does not change between here and EndDisabled, which keeps the pair balanced. A disabled
  // button returns false, so *pressed can be true only when ok is.
  if (!ok) ImGui::BeginDisabled();
  *pressed = ImGui::Button("Generate & rebuild\xE2\x80\xA6", ImVec2(200, 32));
  views_log_item("Generate & rebuild");
  if (!ok) ImGui::EndDisabled();
  // A disabled item reports no hover by default; without the flag the tooltip that explains the
  // grey button would not show.
  if (!ok && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", host ? "Select a disc image first"
                                 : "Generate is unavailable (project/SDK not found).\nLaunch from Quillmoor Launcher, "
                                   "or run the game from its source tree (src/current).");
}

// The caller's label brings its own colon. A null or empty name is shown as OpenBIOS on the
// label's line.
static void bios_selection_lines(const LauncherTheme& th, const char* label, const char* name) {
  ImGui::Dummy(ImVec2(0, 8));
  if (name && *name) {
    ImGui::TextColored(C(th.text_dim), "%s", label);
    ImGui::SameLine();
    ImGui::TextWrapped("%s", name);
  } else {
    ImGui::TextColored(C(th.text_dim), "%s OpenBIOS", label);
  }
}

// w is an x position inside the window, not a text width. TextWrapped keeps a wrap position that
// is already set, so the line length stays fixed even in dialogs that size themselves to their
// contents.
static void wrapped_at(float w, const char* text) {
  ImGui::PushTextWrapPos(w);
  ImGui::TextWrapped("%s", text);
  ImGui::PopTextWrapPos();
}

// A global modal: opened while its flag is set, centred when it appears,
// sized to its contents.
static bool modal(bool flag, const char* title) {
  // Opening again on each frame is harmless: ImGui keeps a popup that is already open. The title
  // is also the popup's ID, so both calls must get the same string.
  if (flag) ImGui::OpenPopup(title);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  // True obliges the caller to call EndPopup; false forbids it. ImGui may still hold the popup
  // open after the flag has fallen, so true does not mean the flag is set: callers test it again
  // and close the popup themselves.
  return ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

// A confirmation for a build job: its text, a warning and a note, then the
// job's button (accept) and Cancel.
static void job_dialog(LauncherModel* m, bool& open, const char* title, const char* body, const char* warning,
                       const char* note, const char* go, float go_w, const LauncherTheme& th,
                       void (*accept)(LauncherModel*), void (*cancel)(LauncherModel*)) {
  if (!modal(open, title)) return;
  // open refers to the model's own field, so a change made by accept or cancel, or elsewhere in
  // the model, is seen here on the next frame.
  if (!open) {
    ImGui::CloseCurrentPopup();
  } else {
    wrapped_at(460, body);
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::TextColored(C(th.warn), "%s", warning);
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::TextColored(C(th.text_dim), "%s", note);
    ImGui::Dummy(ImVec2(0, 12));
    // accept runs in the middle of drawing, and the rest of the dialog is still drawn after it.
    // The popup is not closed here; that waits for a frame in which open reads false.
    if (ImGui::Button(go, ImVec2(go_w, 32))) accept(m);
    views_log_item(go);
    ImGui::SameLine();
    if (ImGui::Button(T("Cancel"), ImVec2(100, 32))) cancel(m);
  }
  ImGui::EndPopup();
}

// While a worker job runs: its heading, text, progress (or a moving bar
// when the fraction is unknown) and the status line.
static void job_progress_dialog(LauncherModel* m, const LauncherTheme& th) {
  // Remembers the last frame so that the dialog gets one more pass after the job ends. For busy,
  // busy, idle, idle the passes are draw, draw, close, return; returning on the first idle frame
  // would leave the popup open.
  static bool was_busy = false;
  bool busy = m->job_busy;
  if (!busy && !was_busy) return;
  was_busy = busy;
  const char* title = m->job_heading[0] ? m->job_heading
                      : (m->progress_heading && *m->progress_heading) ? m->progress_heading
                                                                       : "Working\xE2\x80\xA6";
  char id[160];
  // ImGui takes the ID from "###" onward, so the heading may change during the job, or fall back
  // to another at its end, and still name the same popup. The suffix is 15 bytes, which leaves
  // room for a title of up to 144.
  std::snprintf(id, sizeof id, "%s###job_progress", title);
  if (!modal(busy, id)) return;
  if (!busy) {
    ImGui::CloseCurrentPopup();
  } else {
    wrapped_at(420, m->job_text[0] ? m->job_text : " ");
    views_log_item(m->job_text);
    ImGui::Dummy(ImVec2(0, 6));
    // Zero is a known fraction and draws an empty bar; only a negative value means unknown.
    if (m->job_progress >= 0) {
      ImGui::ProgressBar(m->job_progress, ImVec2(420, 0));
    } else {
      // Unknown progress: a short bar sweeping with the job's animation.
      ImVec2 a = ImGui::GetCursorScreenPos();
      // The segment is 105 wide, a quarter of 420. job_anim 0 puts it at the left edge, 0.5 at
      // 157.5 and 1 at 315, where its right end meets the track's; values within 0 to 1 keep it
      // inside.
      float w = 420, h = ImGui::GetFrameHeight(), seg = 0.25f * w, x = a.x + m->job_anim * (w - seg);
      ImDrawList* dl = ImGui::GetWindowDrawList();
      dl->AddRectFilled(a, ImVec2(a.x + w, a.y + h), U(th.frame), th.round_sm);
      dl->AddRectFilled(ImVec2(x, a.y), ImVec2(x + seg, a.y + h), U(th.accent), th.round_sm);
      // Draw list shapes take no room in the layout. The Dummy claims it, so the status line falls
      // below the bar and the window grows to hold both.
      ImGui::Dummy(ImVec2(w, h));
    }
    if (m->status_text[0])
      ImGui::TextColored(C(launcher_model_status_is_notice(m) ? th.ok : th.warn), "%s", m->status_text);
  }
  ImGui::EndPopup();
}

// Has to run on every frame, with no dialog showing as well, because a popup whose flag has fallen
// is closed from here. draw_ui calls it inside the launcher window, after the body and footer.
void draw_global_modals(LauncherModel* m, const LauncherTheme* th) {
  if (modal(launcher_model_bios_confirm_open(m), "Switch BIOS?")) {
    if (!launcher_model_bios_confirm_open(m)) {
      ImGui::CloseCurrentPopup();
    } else {
      wrapped_at(420,
                 "This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its BIOS "
                 "C and rebuild the game binary with your current disc and toolchain. OpenBIOS switches never need "
                 "this \xE2\x80\x94 use Use OpenBIOS instead.");
      bios_selection_lines(*th, "Selected:", launcher_model_bios_pending_path(m));
      // The status must not be null, as its first character is read at once; an empty one leaves
      // out the line and its gap.
      if (const char* st = launcher_model_bios_status(m); st[0]) {
        ImGui::Dummy(ImVec2(0, 6));
        ImGui::TextColored(C(th->warn), "%s", st);
      }
      ImGui::Dummy(ImVec2(0, 12));
      bool gen = false;
      gen_rebuild_button(m, &gen);
      if (gen) launcher_model_bios_confirm_accept(m);
      ImGui::SameLine();
      if (ImGui::Button("Use OpenBIOS", ImVec2(130, 32))) {
        // The close comes before the request, so it cannot undo anything the request sets.
        launcher_model_bios_confirm_close(m);
        launcher_model_request_bios_path(m, "");
      }
      ImGui::SameLine();
      if (ImGui::Button(T("Cancel"), ImVec2(100, 32))) launcher_model_bios_confirm_cancel(m);
    }
    ImGui::EndPopup();
  }
  if (modal(launcher_model_bios_play_prompt_open(m), "BIOS not ready to Play")) {
    if (!launcher_model_bios_play_prompt_open(m)) {
      ImGui::CloseCurrentPopup();
    } else {
      wrapped_at(440,
                 "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc and "
                 "toolchain), switch to OpenBIOS to Play without rebuilding, or cancel and keep the current "
                 "selection.");
      // This prompt shows the BIOS path already in the settings, where the switch dialog above
      // shows the pending one.
      bios_selection_lines(*th, "Current selection:", m->settings.BiosPath);
      if (const char* st = launcher_model_bios_status(m); st[0]) {
        ImGui::Dummy(ImVec2(0, 6));
        ImGui::TextColored(C(th->warn), "%s", st);
      }
      ImGui::Dummy(ImVec2(0, 12));
      bool gen = false;
      gen_rebuild_button(m, &gen);
      // gen_rebuild_button does not look at job_busy, so the button can still be pressed while a
      // job runs; the press is dropped here.
      if (gen && !m->job_busy) launcher_model_bios_play_generate(m);
      ImGui::SameLine();
      if (ImGui::Button("Use OpenBIOS", ImVec2(130, 32))) launcher_model_bios_play_use_openbios(m);
      views_log_item("Use OpenBIOS");
      ImGui::SameLine();
      if (ImGui::Button(T("Cancel"), ImVec2(100, 32))) launcher_model_bios_play_cancel(m);
    }
    ImGui::EndPopup();
  }
  job_dialog(m, m->pgo_confirm_open, "Optimize FMV Playback?",
             "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window open "
             "\xE2\x80\x94 do not close or interact with it), then rebuild the game with those profiles. Existing "
             "generated C is reused; the setup wizard is not run.",
             "Expect several minutes. Keep this launcher open until training finishes, then the "
             "optimized binary relaunches.",
             "Each peer may run this independently for rollback netplay. Digests must still match.", "Start training",
             160, *th, launcher_model_pgo_confirm_accept, launcher_model_pgo_confirm_cancel);
  job_dialog(m, m->fmv_timing_confirm_open, "Apply FMV Timing Opt?",
             "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then rebuilds. "
             "It does not disable load-delay and does not run PGO training.",
             "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when "
             "done.",
             "Both peers need the same load_charge_batch setting for matching rollback digests.", "Generate & rebuild",
             180, *th, launcher_model_fmv_timing_confirm_accept, launcher_model_fmv_timing_confirm_cancel);
  // Drawn after the confirmations, so a job that an accept above marks busy shows its progress in
  // the same frame.
  job_progress_dialog(m, *th);
  if (g_picker.open && !g_picker.inline_browser) {
    ImGui::OpenPopup("##builtin_picker_modal");
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // A height of 0 lets ImGui fit that axis to the contents, while the width stays at 720.
    ImGui::SetNextWindowSize(ImVec2(720, 0));
    if (ImGui::BeginPopupModal("##builtin_picker_modal", nullptr,
                               ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoTitleBar)) {
      draw_builtin_rom_picker_contents(m, *th, true);
      ImGui::EndPopup();
    }
  }
  if (modal(m->skip_confirm_open, "Skip the launcher on boot?")) {
    if (!m->skip_confirm_open) {
      ImGui::CloseCurrentPopup();
    } else {
      ImGui::PushTextWrapPos(460);
      ImGui::TextWrapped(
          "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" or set "
          "\"SkipLauncher = 0\" in config.ini to bring it back.");
      ImGui::PopTextWrapPos();
      if (ImGui::Button(T("Cancel"), ImVec2(120, 0))) {
        launcher_model_skip_cancel(m);
        // Closing here takes effect at once, but the model call must also clear skip_confirm_open,
        // or modal() would open the popup again on the next frame. draw_ui notes the open modal
        // before the dialogs are drawn, so this one still counts as open for the frame and PLAY
        // can take the keyboard after it.
        ImGui::CloseCurrentPopup();
      }
      ImGui::SameLine();
      if (ImGui::Button(T("Skip on Boot"), ImVec2(140, 0))) {
        launcher_model_skip_confirm(m);
        ImGui::CloseCurrentPopup();
      }
    }
    ImGui::EndPopup();
  }
  if (modal(m->restore_defaults_open, "Restore default settings?")) {
    if (!m->restore_defaults_open) {
      ImGui::CloseCurrentPopup();
    } else {
      // This text is not wrapped: it is one line, and its length sets the width of the dialog.
      ImGui::TextUnformatted(
          "This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and save states "
          "are not changed.");
      if (ImGui::Button(T("Cancel"), ImVec2(120, 0))) {
        launcher_model_cancel_restore_defaults(m);
        ImGui::CloseCurrentPopup();
      }
      ImGui::SameLine();
      if (ImGui::Button(T("Restore Defaults"), ImVec2(150, 0))) {
        launcher_model_restore_defaults(m);
        ImGui::CloseCurrentPopup();
      }
    }
    ImGui::EndPopup();
  }
}
