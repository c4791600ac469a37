// The first-run setup wizard: a modal in front of the launcher until the
// game has what it needs (build tools, BIOS, game file or every disc, and
// the host's prepare job), and the progress modal shown while a setup job
// runs. This program's descriptor asks for no setup, so neither shows.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_extension.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_url.h"
#include "launcher/setup/toolchain_pin.h"
#include "launcher/setup/setup_module.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/view_helpers.h"
#include "launcher/ui/views_sections.h"

using namespace launcher_view;

namespace {

const char kPackRepo[] = "halvex-tools/lodrin-toolchains";
const char kPackPage[] = "https://github.com/halvex-tools/lodrin-toolchains";
const char kPackReleases[] = "https://github.com/halvex-tools/lodrin-toolchains/releases";
const char kRedumperPage[] = "https://github.com/superg/redumper";
// disc_set_section passes the length of this list as a literal 6, so adding or removing a pattern
// means changing that number too.
const char* const kDiscPatterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};

// Tries the needle at each position of hay and stops a try at hay's terminator, so it does not
// read past the end. An empty needle matches a non-empty hay but not an empty one. The casts to
// unsigned char are needed because tolower is undefined for negative char values, which UTF-8
// bytes can be.
bool contains_nocase(const char* hay, const char* needle) {
  size_t n = std::strlen(needle);
  for (const char* p = hay; *p; ++p) {
    size_t i = 0;
    while (i < n && p[i] &&
           std::tolower(static_cast<unsigned char>(p[i])) == std::tolower(static_cast<unsigned char>(needle[i])))
      ++i;
    if (i == n) return true;
  }
  return false;
}

void text_col(const LauncherRgba& c, const char* s) {
  ImGui::PushStyleColor(ImGuiCol_Text, C(c));
  ImGui::TextUnformatted(s);
  ImGui::PopStyleColor();
}

// wrap_x is a screen coordinate, while ImGui wants the wrap position relative to the window, hence
// the subtraction: a wrap_x of 700 in a window at x = 80 wraps at 620.
void wrapped_col(const LauncherRgba& c, const char* s, float wrap_x) {
  ImGui::PushStyleColor(ImGuiCol_Text, C(c));
  ImGui::PushTextWrapPos(wrap_x - ImGui::GetWindowPos().x);
  ImGui::TextUnformatted(s);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// The style's item spacing is added to px, so the visible gap is somewhat larger than the number
// given.
void spacing(float px) { ImGui::Dummy(ImVec2(0, px)); }

// Hover test that also answers on disabled items.
bool hovered_any() { return ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled); }

// The text is drawn unformatted, so a percent sign in a URL or a path shows as it is.
void tooltip(const char* s) {
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(s);
  ImGui::EndTooltip();
}

// A button that may be disabled; true when clicked while enabled.
bool button_if(const char* label, ImVec2 size, bool enabled) {
  // The button must stay the last item drawn here: callers test hover right after the call to
  // attach a tooltip, and for a disabled button they use hovered_any, since the plain hover test
  // does not answer on it.
  if (!enabled) ImGui::BeginDisabled();
  bool r = ImGui::Button(label, size);
  if (!enabled) ImGui::EndDisabled();
  views_log_item(label);
  return r && enabled;
}

void web_link(const char* label, const char* url, const LauncherTheme& th) {
  if (imgui_compat::TextLink(label, C(th.link))) launcher_open_url(url);
  if (ImGui::IsItemHovered()) tooltip(url);
}

// What both steps need for one frame, filled by draw_setup_wizard_modal after the popup has begun.
// The strings are borrowed from the model or are literals, so nothing here is freed or kept for
// the next frame.
struct Shared {
  const char* title;
  const char* media;
  float wrap_x;
  // From setup_console_kind: 1 PlayStation, 2 Game Boy Advance, 3 Super Nintendo, 0 anything else.
  int kind;
  // has_generate is never set together with confirm_only. When regen and confirm_only are both
  // set, main_step goes by regen.
  bool confirm_only, regen, has_generate;
};

void status_lines(const LauncherModel* m, const LauncherTheme& th, float wrap_x) {
  // job_text is the model's success line, status_text its problem line.
  if (m->job_text[0]) {
    spacing(8);
    wrapped_col(th.ok, m->job_text, wrap_x);
  }
  if (m->status_text[0]) {
    spacing(6);
    wrapped_col(th.warn, m->status_text, wrap_x);
  }
}

// The alignment call lowers the plain text to the baseline of the framed buttons that follow on
// the same row.
void ok_mark(bool ok, const LauncherTheme& th) {
  ImGui::AlignTextToFramePadding();
  text_col(ok ? th.ok : th.warn, T(ok ? "OK" : "Needed"));
}

// The size text doubles as a flag: exactly "--" counts as unreadable, so that placeholder must
// stay the same here and where the model sets it.
bool rom_readable(const LauncherModel* m) { return std::strcmp(m->rom_size_text, "--") != 0; }
// A model without a profile counts as not disc based, which leaves out the disc verdict checks.
bool disc_media(const LauncherModel* m) { return m->profile && m->profile->disc_based; }

// ---- toolchain step ----

// Returns true when a job started and the progress modal took over.
bool toolchain_step(LauncherModel* m, const LauncherTheme& th, const Shared& s) {
  // Both ways out of this function end the popup the caller began, so the caller must not call
  // EndPopup after it.
  const LauncherSetupState& st = setup_state(m);
  // Selects the update wording for the heading, body, checkbox and button, and adds the Skip
  // button. Clearing toolchain_update_skipped, as Back on the main step does, lets the offer
  // appear again.
  bool update = st.toolchain_found && st.toolchain_info_ok && !st.toolchain_update_skipped;
  char buf[512];
  text_col(th.accent, T(update ? "Toolchain update" : "Build tools"));
  // Both wordings share the one argument, so each must keep exactly one %s.
  std::snprintf(buf, sizeof buf,
                update ? "%s found a newer portable cmake/clang pack. Update now (recommended), keep your current "
                         "install for this session, or install from an offline zip."
                       : "%s builds game sources on your machine. Install the portable cmake/clang pack "
                         "(cmake-clang-v1), or provide a matching zip for offline setup.",
                s.title);
  wrapped_col(th.text_dim, buf, s.wrap_x);
  spacing(12);
  ImGui::TextUnformatted(T("1. Portable toolchain"));
  wrapped_col(th.text_dim,
              T("Automatic download pulls the latest cmake-clang-v1 release and caches it for reuse across titles "
                "(no per-game version pin). Uncheck to browse a local zip instead (for offline machines, grab a "
                "release asset from the repo below)."),
              s.wrap_x);
  // The line shows as soon as either version is known, with a dash for the other: an installed
  // "2.0" and an empty latest give "Installed: 2.0" and "Latest:" with the dash. Two full
  // 63-character versions and 22 characters of fixed text make 148, which fits the 160 bytes.
  if (update || setup_state(m).toolchain_version[0] || setup_state(m).toolchain_latest[0]) {
    spacing(4);
    char line[160];
    std::snprintf(line, sizeof line, "Installed: %s   Latest: %s",
                  setup_state(m).toolchain_version[0] ? setup_state(m).toolchain_version : "\xE2\x80\x94",
                  setup_state(m).toolchain_latest[0] ? setup_state(m).toolchain_latest : "\xE2\x80\x94");
    text_col(update ? th.warn : th.ok, line);
  }
  spacing(4);
  text_col(th.text_dim, T("Source / manual download:"));
  ImGui::SameLine();
  web_link(kPackRepo, kPackPage, th);
  spacing(6);
  // The checkbox writes straight into the record, so the old value has to be saved first to notice
  // the change.
  bool was = setup_state(m).toolchain_auto_download;
  ImGui::Checkbox(update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc",
                  &setup_state(m).toolchain_auto_download);
  views_log_item("tc_auto");
  // Only the switch from off to on clears the status line: a message about a zip no longer applies
  // once the download is chosen.
  if (!was && setup_state(m).toolchain_auto_download) m->status_text[0] = 0;
  if (!setup_state(m).toolchain_auto_download) {
    spacing(8);
    ImGui::TextUnformatted(T("Toolchain zip"));
    std::snprintf(buf, sizeof buf, "Select a cmake-clang-v1-*.zip from %s releases.", kPackRepo);
    wrapped_col(th.text_dim, buf, s.wrap_x);
    web_link("Open lodrin-toolchains releases", kPackReleases, th);
    spacing(4);
    // Read once, so the mark, the text colour and the picker's starting path all agree within the
    // frame.
    bool set = setup_state(m).toolchain_zip_path[0] != 0;
    char shown[512];
    elide_left(set ? setup_state(m).toolchain_zip_path : "(none selected)", 320, shown, sizeof shown);
    ok_mark(set, th);
    ImGui::SameLine();
    text_col(set ? th.text : th.text_dim, shown);
    ImGui::SameLine();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
    // The click is kept in a variable so that the style is popped and the item logged before the
    // picker is asked for.
    bool browse = ImGui::Button("Browse zip\xE2\x80\xA6##tc", ImVec2(128, 32));
    ImGui::PopStyleVar();
    views_log_item("tc_browse");
    if (browse) {
      PickRequest r;
      r.title = "Select cmake-clang-v1 toolchain zip";
      r.patterns = {"*.zip"};
      r.filter_label = "Toolchain zip archives";
      if (set) r.initial_path = setup_state(m).toolchain_zip_path;
      r.inline_browser = true;
      // Runs when the picker is done, not here, so it captures the model pointer, which must still
      // be valid then, and asks for the record anew. A null path leaves the earlier choice alone;
      // a new zip also clears the message that may have been about the old one.
      r.on_done = [m](const char* path) {
        if (!path) return;
        std::snprintf(setup_state(m).toolchain_zip_path, sizeof setup_state(m).toolchain_zip_path, "%s", path);
        m->status_text[0] = 0;
      };
      ui_pick(m, std::move(r));
    }
  }
  status_lines(m, th, s.wrap_x);
  spacing(14);
  // Asked after the checkbox and zip controls, so ticking the box takes effect on the button in
  // the same frame.
  bool can = launcher_model_can_advance_toolchain(m);
  if (button_if(update ? "Update##tc_next" : "Next##tc_next", ImVec2(140, 34), can)) {
    // The pack is checked against the pinned digest before any install.
    toolchain_start_checked(m);
    // When the press started a job, this popup is closed and ended first, because the progress
    // modal is a popup of its own and would otherwise be nested in this one. Drawing it at once
    // avoids a frame without a modal. If no job runs, for instance after a refusal, the step is
    // drawn to its end, and status_lines shows the reason from the next frame on.
    if (m->job_busy) {
      ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
      draw_setup_progress_modal(m, &th);
      return true;
    }
  }
  // Refers to the Next button, the last item drawn, so this test has to come before the Skip
  // button.
  if (!can && hovered_any()) tooltip(T("Enable automatic download or select a toolchain zip"));
  if (update) {
    ImGui::SameLine();
    if (button_if("Skip for now##tc_skip", ImVec2(140, 34), true)) launcher_model_skip_toolchain_update(m);
    if (ImGui::IsItemHovered()) tooltip(T("Keep the installed toolchain for this session."));
  }
  ImGui::SameLine();
  if (button_if("Quit", ImVec2(100, 34), true)) m->exit_action = 2;
  ImGui::EndPopup();
  return false;
}

// ---- main step sections ----

void bios_section(LauncherModel* m, const LauncherTheme& th, const Shared& s) {
  // Without a BIOS to offer, the section is left out, and the later sections ask the same question
  // to number themselves from 1 instead of 2.
  if (!launcher_model_bios_offered(m)) return;
  // Each branch must set all four strings, as they have no default. Kind 3 has no branch of its
  // own and takes the general wording.
  const char *cap, *help, *empty, *title;
  if (s.kind == 2) {
    cap = "1. GBA BIOS (required)";
    help =
        "Browse for your gba_bios.bin dump (16 KB, SHA-1 starting 300c2062). It is dumped from a Game Boy Advance; "
        "setup packages do not include a redistributable GBA BIOS.";
    empty = "(none selected)";
    title = "Select GBA BIOS (gba_bios.bin)";
  } else if (s.kind == 1) {
    cap = "1. PlayStation BIOS (optional)";
    help = "Optional \xE2\x80\x94 OpenBIOS is used unless you browse for a retail dump (exactly 512 KB).";
    empty = "OpenBIOS";
    title = "Select PlayStation BIOS (SCPH1001.BIN)";
  } else {
    cap = "1. BIOS";
    help = "Browse for a BIOS image required by this console.";
    empty = "(none selected)";
    title = "Select BIOS file";
  }
  ImGui::TextUnformatted(T(cap));
  wrapped_col(th.text_dim, T(help), s.wrap_x);
  ok_mark(!launcher_model_bios_unready(m), th);
  ImGui::SameLine();
  // An empty path means that no file was picked; for kind 1 this stands for OpenBIOS, which is why
  // its empty text is that name.
  const char* bp = m->settings.BiosPath;
  if (bp[0]) {
    char shown[220];
    elide_left(bp, 300, shown, sizeof shown);
    text_col(th.text, shown);
  } else {
    text_col(th.text_dim, T(empty));
  }
  ImGui::SameLine();
  // This padding stays pushed across both buttons and is popped once after them, whether or not
  // the OpenBIOS button is drawn.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
  bool browse = button_if("Browse BIOS##setup", ImVec2(120, 32), true);
  if (browse) request_bios_picker(m, title, true);
  if (s.kind == 1) {
    ImGui::SameLine();
    bool en = bp[0] != 0;
    // The empty string is the request for OpenBIOS. With the path already empty there is nothing
    // to switch, so the button is disabled and its tooltip says so.
    if (button_if("Use OpenBIOS##setup", ImVec2(128, 32), en)) launcher_model_request_bios_path(m, "");
    if (hovered_any()) tooltip(T(en ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected."));
  }
  ImGui::PopStyleVar();
  // The first character is read without a null test, so launcher_model_bios_status must return a
  // string, an empty one when there is nothing to say.
  if (const char* status = launcher_model_bios_status(m); status[0])
    wrapped_col(launcher_model_bios_alert(m) || launcher_model_bios_needs_regen(m) ? th.warn : th.text_dim, status,
                s.wrap_x);
  spacing(12);
}

// Takes the ordinary game file request and replaces its on_done, so the chosen path goes to the
// given disc slot. The slot index is captured by value because the caller's loop has moved on when
// the picker finishes; a null path leaves the slot as it was.
void request_disc_slot_picker(LauncherModel* m, int disc, const char* title, const char* const* patterns, int count,
                              const char* filter, bool inline_browser) {
  PickRequest r = rom_pick_request(m, title, patterns, count, filter, inline_browser);
  r.on_done = [m, disc](const char* path) {
    if (path) launcher_model_set_disc_path(m, disc, path);
  };
  ui_pick(m, std::move(r));
}

void game_file_section(LauncherModel* m, const LauncherTheme& th, const Shared& s) {
  char buf[512];
  // The section is the second one only when bios_section drew the first.
  std::snprintf(buf, sizeof buf, "%s. %s image", launcher_model_bios_offered(m) ? "2" : "1", s.media);
  ImGui::TextUnformatted(buf);
  if (s.kind == 1) {
    std::snprintf(buf, sizeof buf,
                  "NOTE: durnel games require a .cue + .bin dump of the disc, a .chd compressed dump, or an official "
                  "re-release image (.car, e.g. from the Steam Special Edition). Note the number of tracks required "
                  "by this project; multitrack discs are often Redump-formatted dumps. You can generate your own "
                  "from the original disc with redumper (%s). You cannot convert a single-track .bin or .iso to "
                  "multitrack.",
                  kRedumperPage);
    wrapped_col(th.text_dim, buf, s.wrap_x);
    web_link("Open redumper", kRedumperPage, th);
  } else {
    wrapped_col(th.text_dim,
                T(s.kind == 2   ? "Select your verified Game Boy Advance ROM (.gba)."
                  : s.kind == 3 ? "Select your Super Nintendo ROM (.sfc / .smc)."
                                : "Select your game ROM file."),
                s.wrap_x);
  }
  int verdict = launcher_extensions_disc_identity(m).verdict;
  // A chosen, readable file is enough for a game that is not disc based. For a disc game, verdicts
  // 0 and 3 still count as needed.
  bool needed = !m->rom_chosen || !rom_readable(m) || (disc_media(m) && (verdict == 0 || verdict == 3));
  ok_mark(!needed, th);
  ImGui::SameLine();
  char shown[220];
  elide_left(m->rom_chosen && m->rom_path[0] ? m->rom_path : "(none selected)", 360, shown, sizeof shown);
  text_col(th.text, shown);
  ImGui::SameLine();
  char caption[48], title[96];
  // ImGui draws only the part before ## but uses the whole string as the button's identity. The
  // fixed parts take 14 characters of the 47 that fit, leaving 33 for the media name before the
  // suffix is cut.
  std::snprintf(caption, sizeof caption, "Browse %s##setup", s.media);
  std::snprintf(title, sizeof title, s.kind == 1 ? "Select %s (.cue/.bin/.car/.chd)" : "Select %s", s.media);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
  bool browse = button_if(caption, ImVec2(128, 32), true);
  ImGui::PopStyleVar();
  if (browse) {
    const LauncherSystemProfile* p = m->profile;
    // Patterns, count and filter text go together: either all three come from the profile, or the
    // picker gets null, 0 and null.
    bool pats = p && p->file_pattern_count > 0 && p->file_patterns;
    request_rom_picker(m, title, pats ? p->file_patterns : nullptr, pats ? p->file_pattern_count : 0,
                       pats ? p->filter_text : nullptr, true);
  }
  if (disc_media(m)) draw_verdict_block(m, th, ImGui::GetContentRegionAvail().x);
  if (s.kind == 1 && m->rom_chosen && m->rom_path[0]) {
    const char* dot = std::strrchr(m->rom_path, '.');
    // The length test turns the substring search into an exact extension match in either case:
    // "game.BIN" gives ".BIN", four characters, and warns, while "game.binary" gives ".binary" and
    // does not.
    if (dot && (contains_nocase(dot, ".bin") || contains_nocase(dot, ".img")) && std::strlen(dot) == 4) {
      std::snprintf(buf, sizeof buf,
                    "You picked a track image (%s). Prefer the matching .cue in the same folder so multitrack discs "
                    "are handled correctly.",
                    dot);
      wrapped_col(th.warn, buf, s.wrap_x);
    }
  }
}

void disc_set_section(LauncherModel* m, const LauncherTheme& th) {
  // Both counts are taken once at the top, so discs located by a button further down show in the
  // count from the next frame.
  int n = launcher_model_disc_count(m), ready = launcher_model_discs_ready_count(m);
  char buf[512];
  std::snprintf(buf, sizeof buf, "%s. Disc images (%d)", launcher_model_bios_offered(m) ? "2" : "1", n);
  ImGui::TextUnformatted(buf);
  std::snprintf(buf, sizeof buf, "%d of %d located", ready, n);
  text_col(ready < n ? th.warn : th.ok, buf);
  ImGui::SameLine();
  text_col(th.text_dim, T("- all discs are required."));
  ImGui::SameLine();
  text_col(th.text_dim, "(?)");
  // The help text is formatted only while the mark is hovered. It is drawn here and not through
  // tooltip() because it needs wrapping, at 32 font heights: 512 pixels for a 16 pixel font.
  if (ImGui::IsItemHovered()) {
    std::snprintf(buf, sizeof buf,
                  "durnel games require a .cue + .bin dump of the disc, a .chd compressed dump, or an official "
                  "re-release image (.car, e.g. from the Steam Special Edition).\n\nA single-track .bin or .iso "
                  "cannot be converted to multitrack. Redump-style dumps are the usual source; you can make your own "
                  "from the original disc with redumper (%s).\n\nAlways point Generate at the .cue when one exists.",
                  kRedumperPage);
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32);
    ImGui::TextUnformatted(buf);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
  const ImGuiStyle& st = ImGui::GetStyle();
  // The child has no scrollbar, so its height must hold all the rows: with a padding of 8, rows of
  // 24 and four discs it is 16 + 96 = 112 pixels.
  float h = 2 * st.WindowPadding.y + ImGui::GetFrameHeightWithSpacing() * n;
  if (imgui_compat::BeginChild("##setup_discs", ImVec2(0, h), imgui_compat::ChildFlags_Border,
                               ImGuiWindowFlags_NoScrollbar)) {
    for (int i = 0; i < n; ++i) {
      // The rows all have a button labelled "Browse"; the index on the ID stack keeps them apart,
      // and PopID at the end of the row must match it.
      ImGui::PushID(i);
      // Measured before anything is drawn in the row, because each item moves the cursor and
      // shrinks the space left.
      float x0 = ImGui::GetCursorPosX(), row_w = ImGui::GetContentRegionAvail().x;
      const char* label = launcher_model_disc_label(m, i);
      ImGui::AlignTextToFramePadding();
      text_col(th.text, label ? label : "");
      ImGui::SameLine(x0 + 72);
      // What remains for the path after the label column (72), the button (88) and a gap (12): a
      // row of 560 leaves 388. The lower bound of 1 keeps the width positive in a very narrow
      // window.
      float col_w = std::max(1.0f, row_w - 72 - 88 - 12);
      char shown[260];
      // The path is shown only for a ready disc. A slot that is not ready shows the suggested file
      // name instead, even if a path is set.
      if (launcher_model_disc_ready(m, i)) {
        const char* p = launcher_model_disc_path(m, i);
        elide_left(p ? p : "", col_w, shown, sizeof shown);
        text_col(th.text, shown);
        if (ImGui::IsItemHovered()) tooltip(p ? p : "");
      } else {
        const char* sug = launcher_model_disc_suggested_name(m, i);
        if (sug && *sug) {
          elide_left(sug, col_w, shown, sizeof shown);
          text_col(th.text_dim, shown);
          if (ImGui::IsItemHovered()) {
            std::snprintf(buf, sizeof buf, "Look for a file named:\n%s", sug);
            tooltip(buf);
          }
        } else {
          text_col(th.text_dim, T("(not selected)"));
        }
      }
      ImGui::SameLine();
      // Moves the cursor only to the right, to put the button at the row's right edge: x0 = 8 and
      // a width of 560 give 480. If the text already reaches past that point, the button simply
      // follows it, so the two do not overlap.
      if (x0 + row_w - 88 > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(x0 + row_w - 88);
      if (button_if("Browse", ImVec2(88, 0), true)) {
        char title[96];
        std::snprintf(title, sizeof title, "Select %s (.cue/.bin/.car/.chd)", label ? label : "");
        request_disc_slot_picker(m, i, title, kDiscPatterns, 6, "Disc image (.cue .bin .img .iso .car .chd)", true);
      }
      ImGui::PopID();
    }
  }
  // ImGui wants EndChild whatever BeginChild returned, so it stands outside the if.
  imgui_compat::EndChild();
  // The search needs one located disc to start from, and has nothing to do when all are there.
  bool en = ready >= 1 && ready < n;
  if (button_if("Find other discs", ImVec2(150, 28), en)) {
    // The result, found or not, goes into job_text, which main_step draws through status_lines
    // below this section.
    int found = launcher_model_autofill_sibling_discs(m);
    if (found > 0)
      std::snprintf(m->job_text, sizeof m->job_text, "Located %d more disc image(s).", found);
    else
      std::snprintf(m->job_text, sizeof m->job_text, "%s",
                    "No sibling disc images found next to the one you picked -- browse for them.");
  }
  // Explains only the case with no disc yet; the button is also disabled when all discs are
  // located, and then has no tooltip.
  if (ready == 0 && hovered_any()) tooltip(T("Pick one disc first, then this looks for the rest."));
}

void generate_section(LauncherModel* m, const LauncherTheme& th, const Shared& s) {
  spacing(12);
  // Follows the game section, which is number 2 after a BIOS section and number 1 without one.
  const char* num = launcher_model_bios_offered(m) ? "3" : "2";
  char caption[128];
  const char* step_title = setup_state(m).setup_step_title;
  if (step_title && *step_title)
    std::snprintf(caption, sizeof caption, "%s. %s", num, step_title);
  else
    std::snprintf(caption, sizeof caption, s.kind == 1 ? "%s. Generate from disc" : "%s. Convert raw dump (optional)",
                  num);
  ImGui::TextUnformatted(caption);
  // For the title, the hint and the button label alike, null and the empty string both mean the
  // default text.
  const char* hint = setup_state(m).setup_action_hint;
  wrapped_col(th.text_dim,
              hint && *hint ? hint
              : s.kind == 1 ? T("Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) "
                                "with the local SDK, then verifies digests against the game identity. Always point "
                                "Generate at the .cue when one exists.")
                            : T("If your disc image is a raw dump that this game cannot boot directly, convert it "
                                "here. Output is written next to the game."),
              s.wrap_x);
  const char* label = setup_state(m).setup_action_label;
  // A label set in the record wins; the rebuild wording needs both the record's switch and the
  // model's rebuild; otherwise the console kind decides.
  const char* cap = label && *label ? label
                    : setup_state(m).setup_generate_rebuilds && m->rebuild ? "Generate & rebuild\xE2\x80\xA6"
                    : s.kind == 1                            ? "Prepare disc\xE2\x80\xA6"
                                                             : "Convert raw dump\xE2\x80\xA6";
  // Two ways to start the same job: with setup_prepare_selected the file already chosen above is
  // used, so the button waits for a readable one; otherwise the button opens a picker of its own.
  if (setup_state(m).setup_prepare_selected) {
    bool en = m->rom_chosen && m->rom_path[0] && rom_readable(m);
    if (button_if(cap, ImVec2(240, 32), en)) launcher_model_start_prepare_disc(m, m->rom_path);
    if (!en && hovered_any()) {
      char tip[96];
      std::snprintf(tip, sizeof tip, "Select a verified %s first", s.media);
      tooltip(tip);
    }
  } else if (button_if(cap, ImVec2(240, 32), true)) {
    PickRequest r;
    if (s.kind == 1) {
      r.title = "Select disc (.cue/.bin/.car)";
      r.patterns = {"*.cue", "*.bin", "*.car"};
      r.filter_label = "PlayStation disc (.cue/.bin/.car)";
    } else {
      r.title = "Select raw disc dump to convert";
      r.patterns = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
      r.filter_label = "Disc dump";
    }
    r.inline_browser = true;
    // The job starts as soon as a file is picked, without a second press. A null path starts
    // nothing.
    r.on_done = [m](const char* path) {
      if (path) launcher_model_start_prepare_disc(m, path);
    };
    ui_pick(m, std::move(r));
  }
}

// Gives the first reason that applies, in the order the player can clear them from the top. buf is
// used only for the message with the media name, and the result may point into it, so it must live
// until the tooltip is drawn. Null means none of these reasons was found, and a disabled button
// then has no tooltip.
const char* confirm_blocker(const LauncherModel* m, const Shared& s, char* buf, size_t cap) {
  if (!m->rom_chosen || !m->rom_path[0]) {
    std::snprintf(buf, cap, "Select a %s first", s.media);
    return buf;
  }
  if (m->job_busy) return "Wait for the current job to finish";
  if (launcher_model_bios_offered(m) && launcher_model_bios_needs_regen(m)) return "Generate & rebuild with this BIOS first, or switch to OpenBIOS";
  if (launcher_model_bios_unready(m)) return "BIOS check required";
  // Asked only when the netplay question is answered yes and the game is disc based; other games
  // are not held up by track layout.
  if (launcher_extensions_ask(m, LauncherAsk::netplay) && disc_media(m) && !launcher_extensions_disc_identity(m).netplay_ready) return "Disc mount / track layout not accepted";
  return nullptr;
}

// Draws the main step from top to bottom inside the popup the caller began, and ends that popup
// itself on both ways out.
void main_step(LauncherModel* m, const LauncherTheme& th, const Shared& s) {
  char head[128], body[512];
  bool bios = launcher_model_bios_offered(m);
  // A BIOS that calls for a rebuild takes precedence over plain confirmation, so this wording is
  // used only without regen.
  if (s.confirm_only && !s.regen) {
    std::snprintf(head, sizeof head, bios ? "Confirm BIOS and %s" : "Confirm %s", s.media);
    if (s.kind == 1 && bios)
      std::snprintf(body, sizeof body,
                    "This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a Redump-style "
                    ".cue with sibling .bin tracks so %s can launch. Your previous disc/BIOS picks were cleared from "
                    "settings.",
                    s.title);
    else
      std::snprintf(body, sizeof body,
                    bios ? "This build is already ready. Confirm a BIOS image and a playable %s below \xE2\x80\x94 "
                           "previous picks were cleared from settings."
                         : "This build is already ready. Confirm a playable %s below \xE2\x80\x94 the previous pick "
                           "was cleared from settings.",
                    s.media);
  } else if (s.regen) {
    std::snprintf(head, sizeof head, "%s", "Rebuild required for this BIOS");
    std::snprintf(body, sizeof body,
                  "%s was built against a different BIOS. Keep your selection below and choose Generate & rebuild to "
                  "compile this one in (you need a disc image for that), or switch back to OpenBIOS to play now.",
                  s.title);
  } else {
    std::snprintf(head, sizeof head, "%s", "Setup required");
    // The chosen wording is used as the format below, so each one must take exactly two strings,
    // the title first and then the media name.
    const char* f;
    if (s.kind == 1 && bios)
      f = "%s needs a %s to launch. You must legally own the dumps.";
    else if (s.kind == 2 && bios)
      f = "%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick both below (you must "
          "legally own these dumps).";
    else if (s.kind == 3)
      f = "%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you must legally own "
          "this dump).";
    else if (s.kind == 0 && bios)
      f = "%s needs a BIOS image and a playable %s before you can launch. Pick both below (you must legally own "
          "these dumps).";
    else
      f = "%s needs a playable %s before you can launch. Pick your file below (you must legally own this dump).";
    std::snprintf(body, sizeof body, f, s.title, s.media);
  }
  text_col(th.accent, head);
  wrapped_col(th.text_dim, body, s.wrap_x);
  spacing(10);
  bios_section(m, th, s);
  // One disc, or no disc list, uses the single file section; from two discs on, each has a slot of
  // its own.
  if (launcher_model_disc_count(m) <= 1)
    game_file_section(m, th, s);
  else
    disc_set_section(m, th);
  if (s.has_generate) {
    generate_section(m, th, s);
    // The button in generate_section may have started the job just now. The popup is then ended
    // and handed over as in toolchain_step, and the return keeps the rest from drawing into a
    // popup that has ended.
    if (m->job_busy) {
      ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
      draw_setup_progress_modal(m, &th);
      return;
    }
  }
  status_lines(m, th, s.wrap_x);
  spacing(14);
  // Tells whether the button row has begun. SameLine with no button before it would place the next
  // one beside the spacing item.
  bool line = false;
  if (setup_state(m).setup_toolchain_step) {
    if (button_if("Back", ImVec2(100, 34), true)) {
      // Step 0 makes draw_setup_wizard_modal choose the toolchain step on the next frame. Both
      // messages are cleared because they belong to the step being left.
      setup_state(m).toolchain_ok = 0;
      setup_state(m).toolchain_update_skipped = false;
      m->status_text[0] = 0;
      m->job_text[0] = 0;
    }
    line = true;
  }
  // With a generate section on screen, its button already serves the rebuild, so these two are
  // drawn only without it.
  if (s.regen && !s.has_generate) {
    if (line) ImGui::SameLine();
    // Null means the rebuild may start; otherwise the text both disables the button and becomes
    // its tooltip.
    const char* blocker = launcher_model_setup_bios_regen_blocker(m);
    if (button_if("Generate & rebuild", ImVec2(220, 34), !blocker)) launcher_model_setup_start_bios_regen(m);
    if (blocker && hovered_any()) tooltip(blocker);
    ImGui::SameLine();
    if (button_if("Use OpenBIOS", ImVec2(130, 34), true)) launcher_model_request_bios_path(m, "");
    if (ImGui::IsItemHovered()) tooltip(T("Play now with the bundled OpenBIOS (no rebuild)."));
    line = true;
  } else if (m->setup_needs_build) {
    // There is no Continue button in this case: setup finishes by itself in the first frame in
    // which it can, unless exit_action is already 3.
    if (launcher_model_can_finish_setup(m) && m->exit_action != 3) {
      launcher_model_finish_setup(m);
      ImGui::CloseCurrentPopup();
    }
  } else {
    if (line) ImGui::SameLine();
    char cap[64];
    if (s.confirm_only)
      std::snprintf(cap, sizeof cap, bios ? "Confirm BIOS and %s" : "Confirm %s", s.media);
    else
      std::snprintf(cap, sizeof cap, "%s", "Continue to launcher");
    bool en = launcher_model_can_finish_setup(m);
    if (button_if(cap, ImVec2(220, 34), en)) {
      launcher_model_finish_setup(m);
      // This only marks the popup as closed. The Quit button is still drawn, and EndPopup below is
      // still required.
      ImGui::CloseCurrentPopup();
    }
    // Declared outside the test because why may point into it while the tooltip is drawn.
    char tip[96];
    const char* why = en ? nullptr : confirm_blocker(m, s, tip, sizeof tip);
    if (why && hovered_any()) tooltip(why);
    line = true;
  }
  if (line) ImGui::SameLine();
  if (button_if("Quit", ImVec2(100, 34), true)) m->exit_action = 2;
  ImGui::EndPopup();
}

}  // namespace

// Looks for known names anywhere in the label, ignoring case, and the first match wins: "PSX"
// gives 1, "Game Boy Advance" 2, "SNES" 3. A null, empty or unknown label gives 0, which selects
// the general wording.
int setup_console_kind(const char* label) {
  if (!label || !*label) return 0;
  if (contains_nocase(label, "PLAYSTATION") || contains_nocase(label, "psx") || contains_nocase(label, "ps1"))
    return 1;
  if (contains_nocase(label, "GAME BOY ADVANCE") || contains_nocase(label, "gba")) return 2;
  if (contains_nocase(label, "SUPER NINTENDO") || contains_nocase(label, "snes")) return 3;
  return 0;
}

// Shortens text until it is at most max_h high when wrapped at wrap_w, marking the cut with an
// ellipsis. Null is treated as empty text, and anything beyond the 260 byte working copy is
// dropped before measuring.
void setup_status_fit(const char* text, float wrap_w, float max_h, char* out, size_t cap) {
  if (!out || cap == 0) return;
  char whole[260];
  utf8_copy(whole, sizeof whole, text ? text : "");
  auto height = [wrap_w](const char* s) { return ImGui::CalcTextSize(s, nullptr, false, wrap_w).y; };
  if (height(whole) <= max_h) {
    utf8_copy(out, cap, whole);
    return;
  }
  // Searches by halves for the longest prefix that still fits with its ellipsis. With 200 bytes of
  // which 120 fit: 100 fits, so lo = 100; 150 is too high, so hi = 149; 125 is too high, so hi =
  // 124; and so on towards 120.
  int lo = 0, hi = static_cast<int>(std::strlen(whole));
  char scratch[260];
  while (lo < hi) {
    // Rounded up so that the last candidate is tried: lo = 4 and hi = 5 give 5, where rounding
    // down would give 4 again.
    int mid = (lo + hi + 1) / 2;
    while (mid > 0 && mid < hi && (static_cast<unsigned char>(whole[mid]) & 0xC0) == 0x80) --mid;
    // Stepping back to the start of a character can bring mid down to lo; going on would measure
    // the same prefix again without end.
    if (mid <= lo) break;
    std::snprintf(scratch, sizeof scratch, "%.*s\xE2\x80\xA6", mid, whole);
    if (height(scratch) <= max_h)
      lo = mid;
    else
      hi = mid - 1;
  }
  // hi may have landed inside a character: keep lo on a boundary.
  while (lo > 0 && (static_cast<unsigned char>(whole[lo]) & 0xC0) == 0x80) --lo;
  // If not even one character fits, lo is 0 and the result is the ellipsis alone.
  std::snprintf(scratch, sizeof scratch, "%.*s\xE2\x80\xA6", lo, whole);
  utf8_copy(out, cap, scratch);
}

// Draws the modal for a running job. It opens, begins and ends its own popup, so callers must have
// ended theirs. It has no button: it is shown for as long as it is called.
void draw_setup_progress_modal(LauncherModel* m, const LauncherTheme* thp) {
  if (!m || !thp) return;
  const LauncherTheme& th = *thp;
  ImGui::OpenPopup("Setup progress");
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(480, 0), ImGuiCond_Always);
  // When this returns false nothing was begun, and EndPopup must not be called.
  if (!ImGui::BeginPopupModal("Setup progress", nullptr,
                              ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                  ImGuiWindowFlags_AlwaysAutoResize))
    return;
  float wrap_x = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  const char* title = m->title && *m->title ? m->title : "this game";
  const char* label = setup_state(m).setup_action_label;
  // The job's own heading comes first, then the record's action label, then the plain word.
  text_col(th.accent, m->job_heading[0] ? m->job_heading : label && *label ? label : T("Setup"));
  char buf[512];
  std::snprintf(buf, sizeof buf, "Please wait \xE2\x80\x94 %s is working. Do not close this window.", title);
  wrapped_col(th.text_dim, buf, wrap_x);
  spacing(14);
  const char* st = m->job_text[0] ? m->job_text : "Working\xE2\x80\xA6";
  // The warning colour depends on the wording of the job text: "WARNING" counts only at the very
  // start, the other two phrases anywhere, all with exact case. Rewording such a message elsewhere
  // loses the colour.
  bool warn = std::strncmp(st, "WARNING", 7) == 0 || std::strstr(st, "Do not close") || std::strstr(st, "DO NOT");
  // Room for two lines, plus one pixel against rounding: a line height of 16 gives 33, so a third
  // line at 48 is refused by setup_status_fit.
  float H = 2 * ImGui::GetTextLineHeight() + 1;
  char shown[260];
  setup_status_fit(st, ImGui::GetContentRegionAvail().x, H, shown, sizeof shown);
  ImVec2 at = ImGui::GetCursorPos();
  if (warn)
    wrapped_col(th.warn, shown, wrap_x);
  else
    wrapped_col(th.accent, shown, wrap_x);
  // Puts the cursor below the full two lines whatever the text took, so the bar does not jump when
  // the message changes between one line and two.
  ImGui::SetCursorPos(ImVec2(at.x, at.y + H));
  spacing(8);
  // A negative job_progress means that no fraction is known, and the animation value is shown in
  // its place. The empty overlay string keeps ImGui from writing a percentage on the bar.
  ImGui::ProgressBar(m->job_progress >= 0 ? m->job_progress : m->job_anim, ImVec2(-1, 14), "");
  if (m->status_text[0]) {
    spacing(8);
    wrapped_col(th.warn, m->status_text, wrap_x);
  }
  ImGui::EndPopup();
}

void draw_setup_wizard_modal(LauncherModel* m, const LauncherTheme* thp) {
  // A busy job is enough to go on even when the wizard itself is not open, so that its progress
  // shows.
  if (!m || !thp || !setup_state(m).cap_setup_wizard || !(setup_state(m).setup_open || m->job_busy)) return;
  const LauncherTheme& th = *thp;
  // Polling can change the job's state, so it comes before the test of job_busy that chooses
  // between the progress modal and the steps.
  launcher_model_poll_prepare_disc(m);
  if (m->job_busy) {
    draw_setup_progress_modal(m, thp);
    return;
  }
  ImGui::OpenPopup("First-run setup");
  // A picker asked for with inline_browser is drawn inside this popup, in place of the step and in
  // a wider window, and not as a second modal on top.
  bool inline_picker = g_picker.open && g_picker.inline_browser;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(inline_picker ? 720.0f : 640.0f, 0), ImGuiCond_Always);
  // Long steps grow the window only to 92% of the viewport height, about 993 pixels of 1080.
  ImGui::SetNextWindowSizeConstraints(ImVec2(520, 0), ImVec2(FLT_MAX, vp->Size.y * 0.92f));
  if (!ImGui::BeginPopupModal("First-run setup", nullptr,
                              ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize))
    return;
  if (inline_picker) {
    draw_builtin_rom_picker_contents(m, th, false);
    ImGui::EndPopup();
    return;
  }
  Shared s;
  s.title = m->title && *m->title ? m->title : "this game";
  s.media = m->media_kind && *m->media_kind ? m->media_kind : "ROM";
  // The right edge of the content in screen coordinates, as wrapped_col expects. It can be
  // measured only after the popup has begun.
  s.wrap_x = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  s.kind = setup_console_kind(m->console_label);
  s.confirm_only = launcher_model_setup_media_confirm_only(m);
  s.regen = launcher_model_setup_needs_bios_regen(m);
  // A build that only needs its files confirmed gets no generate section, even where a prepare job
  // is offered.
  s.has_generate = !s.confirm_only && launcher_model_prepare_offered(m);
  // toolchain_ok is the step: 0 the toolchain step, 1 the main step.
  if (setup_state(m).setup_toolchain_step && setup_state(m).toolchain_ok == 0)
    toolchain_step(m, th, s);
  else
    main_step(m, th, s);
}

namespace {
// Ties the wizard's drawing and the model hooks together in one record. Designated initializers
// must follow the order in which the struct declares its fields.
const LauncherExtension kSetupModule = {.name = "setup",
                                        .model_init = setup_model_init,
                                        .view = -1,
                                        .draw_modals = draw_setup_wizard_modal,
                                        .ask = setup_ask,
                                        .tell = setup_tell};
}  // namespace

// Hands over the record's address, which is why the record is a static object that lasts as long
// as the program.
void launcher_setup_register() { launcher_extension_register(&kSetupModule); }
