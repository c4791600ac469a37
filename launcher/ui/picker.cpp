// File and folder picks: the desktop dialog first, the built-in browser
// (drawn in the launcher window) when no desktop dialog can run; and the
// shader preset scan, which walks the presets folder the same way.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "launcher/file_picker.h"
#include "base/env.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/views_sections.h"

namespace fs = std::filesystem;

BuiltinPickerState g_picker;
// Set by ui_pick when a desktop dialog is reported available and the pick still ends up in the
// built-in browser; nothing here clears it.
bool g_native_picker_failed = false;
// Storage behind the pointer that ui_pick passes to on_done after a desktop dialog. The next such
// pick overwrites it, so a callback that needs the path for longer has to copy it.
char g_pick_buf[512];
// The path the overwrite warning was given for; a confirmation counts only
// for that same target.
static std::string s_overwrite_target;

// Only the bytes A to Z change, so multi-byte UTF-8 names stay intact and the result does not
// depend on the locale.
static std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Patterns are whole names or one leading star plus a suffix, not full globs. "*.srm" accepts
// "GAME.SRM", because both sides are lowered and the last four characters agree; a star anywhere
// else is compared as a literal character. An empty list accepts everything.
bool builtin_picker_matches(const char* path, const std::vector<std::string>& patterns) {
  if (patterns.empty()) return true;
  if (!path) return false;
  // The name part: everything after the last separator (empty when the path
  // ends with one), compared without regard to ASCII case.
  const char* base = path;
  for (const char* c = path; *c; ++c)
    if (*c == '/' || *c == '\\') base = c + 1;
  std::string name = lower_ascii(base);
  for (const std::string& raw : patterns) {
    std::string p = lower_ascii(raw);
    if (p.empty() || p == "*" || p == "*.*") return true;
    if (p[0] == '*') {
      std::string rest = p.substr(1);
      // The size test comes first because the subtraction is unsigned: a name shorter than the
      // suffix would wrap to a huge offset and make compare throw.
      if (name.size() >= rest.size() && name.compare(name.size() - rest.size(), rest.size(), rest) == 0) return true;
    } else if (name == p) {
      return true;
    }
  }
  return false;
}

// Folders before files; within each, hidden names (a leading '.') after the
// others, so a home folder opens on the folders a user made.
void builtin_picker_sort(std::vector<PickerEntry>& list) {
  std::stable_sort(list.begin(), list.end(), [](const PickerEntry& a, const PickerEntry& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    bool ha = !a.name.empty() && a.name[0] == '.', hb = !b.name.empty() && b.name[0] == '.';
    // Exactly one of the two is hidden here, so a goes first precisely when b is the hidden one.
    // The files ".b", "c" and "A" therefore come out as "A", "c", ".b".
    if (ha != hb) return hb;
    return lower_ascii(a.name) < lower_ascii(b.name);
  });
}

// Only a folder that cannot be opened gives false, with out left empty. An error later in the walk
// just ends the loop, and the entries read so far are sorted and returned as a success.
bool builtin_picker_list(const std::string& folder, int mode, const std::vector<std::string>& patterns,
                         std::vector<PickerEntry>* out) {
  out->clear();
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& e = *it;
    std::error_code tec;
    fs::file_status st = e.symlink_status(tec);
    if (tec || st.type() == fs::file_type::symlink || st.type() == fs::file_type::unknown) {
      // Links are resolved to what they point at, so a link to a folder is listed as a folder and
      // can be entered. An entry whose lookup reports an error is left out.
      st = fs::status(e.path(), tec);
      if (tec) continue;
    }
    bool dir = st.type() == fs::file_type::directory;
    std::string p = e.path().string();
    // Choosing a folder lists folders alone. In the other modes folders skip the pattern test,
    // since filtering them out would leave no way to walk down to a matching file.
    if (mode == 2 && !dir) continue;
    if (!dir && !builtin_picker_matches(p.c_str(), patterns)) continue;
    out->push_back({p, e.path().filename().string(), dir});
  }
  builtin_picker_sort(*out);
  return true;
}

static void picker_reset() {
  g_picker.open = g_picker.inline_browser = g_picker.focus_name = g_picker.overwrite_armed = false;
  g_picker.focus_list = g_picker.nav_in_list = false;
  g_picker.mode = 0;
  std::snprintf(g_picker.title, sizeof g_picker.title, "Select file");
  g_picker.folder[0] = g_picker.selection[0] = g_picker.error[0] = 0;
  g_picker.patterns.clear();
  g_picker.filter_label.clear();
  g_picker.on_done = nullptr;
  s_overwrite_target.clear();
}

void builtin_picker_finish(const char* path) {
  // The callback is moved out and the path copied before the reset, because the reset clears the
  // buffers that path may point into. The callback runs last so that it can open another pick,
  // whose state a later reset would wipe. Null stays null and tells the callback that nothing was
  // chosen.
  auto cb = std::move(g_picker.on_done);
  std::string keep = path ? path : "";
  picker_reset();
  if (cb) cb(path ? keep.c_str() : nullptr);
}

static bool is_dir(const std::string& p) {
  // The error_code overload turns a filesystem error, such as a folder that may not be read, into
  // false instead of an exception; is_file works the same way.
  std::error_code ec;
  return !p.empty() && fs::is_directory(fs::path(p), ec);
}

static bool is_file(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(fs::path(p), ec);
}

static std::string cwd_text() {
  std::error_code ec;
  return fs::current_path(ec).string();
}

// Replaces whatever state the browser held, then works out where it starts. The draw function
// shows the result on later frames, and on_done runs only once the user confirms or cancels.
void open_builtin_picker(LauncherModel* m, PickRequest req) {
  picker_reset();
  g_picker.mode = req.mode;
  g_picker.inline_browser = req.inline_browser;
  g_picker.patterns = std::move(req.patterns);
  g_picker.filter_label = std::move(req.filter_label);
  g_picker.on_done = std::move(req.on_done);
  const char* title = req.title.empty() ? (req.mode == 2 ? "Select folder" : req.mode == 1 ? "Save file" : "Select file")
                                        : req.title.c_str();
  utf8_copy(g_picker.title, sizeof g_picker.title, title);
  // Start path: the request's own, the chosen ROM, the package's folder,
  // HOME, the working directory; the first that applies.
  std::string start;
  if (!req.initial_path.empty() && (is_file(req.initial_path) || is_dir(req.initial_path)))
    start = req.initial_path;
  else if (m && m->rom_path[0] && is_file(m->rom_path))
    start = m->rom_path;
  else if (const char* app = halvex_env_now("RECOMP_APPIMAGE_PATH");
           app && is_dir(fs::path(app).parent_path().string()))
    start = fs::path(app).parent_path().string();
  else if (const char* home = halvex_env_now("HOME"))
    start = home;
  else
    start = cwd_text();
  // A file as the start is split in two: "/roms/a.sfc" marks that file and shows "/roms". When a
  // folder is being chosen, only the parent is used.
  if (is_file(start)) {
    if (req.mode != 2) utf8_copy(g_picker.selection, sizeof g_picker.selection, start.c_str());
    start = fs::path(start).parent_path().string();
  }
  // HOME is taken above without a check, so this also covers a HOME that names no existing folder.
  if (!is_dir(start)) start = cwd_text();
  utf8_copy(g_picker.folder, sizeof g_picker.folder, start.c_str());
  // Saving starts in the name field; opening in the listing, on the file
  // already chosen or the first one, where Enter takes it.
  g_picker.focus_name = req.mode == 1;
  g_picker.focus_list = req.mode != 1;
  g_picker.open = true;
}

// The desktop dialog blocks and answers before this returns: 1 is a chosen path, 0 ends the pick
// with null, and any other result falls through to the built-in browser, which answers on a later
// frame. Callers therefore cannot rely on on_done having run when this returns.
void ui_pick(LauncherModel* m, PickRequest req) {
  if (launcher_native_file_picker_available() && req.mode >= 0 && req.mode <= 2) {
    // These pointers refer to the strings inside req.patterns, so req must stay whole until the
    // dialog has returned; it is moved only at the very end, for the built-in browser.
    std::vector<const char*> pats;
    for (auto& p : req.patterns) pats.push_back(p.c_str());
    const char* title = req.title.empty() ? nullptr : req.title.c_str();
    const char* label = req.filter_label.empty() ? nullptr : req.filter_label.c_str();
    // A larger buffer than the result slot tells a too-long path from a
    // path that fits, so a long result is refused instead of cut.
    char big[4096];
    int r;
    // The desktop dialog opens where the built-in browser would start.
    std::string start = is_dir(req.initial_path)    ? req.initial_path
                        : is_file(req.initial_path) ? fs::path(req.initial_path).parent_path().string()
                                                    : std::string();
    // The start folder is set for this one dialog and withdrawn right after it, so that a later
    // pick does not inherit it. It is empty when the request names no existing path.
    launcher_picker_set_start_folder(start.c_str());
    if (req.mode == 0)
      r = launcher_try_pick_file(title, pats.data(), static_cast<int>(pats.size()), label, big, sizeof big);
    else if (req.mode == 1)
      r = launcher_try_pick_save_file(title, pats.data(), static_cast<int>(pats.size()), label, big, sizeof big);
    else
      r = launcher_try_pick_folder(title, big, sizeof big);
    launcher_picker_set_start_folder(nullptr);
    if (r == 1) {
      // The result slot has 512 bytes, so 511 bytes plus the terminator is the longest path
      // accepted. A longer one is reported in the status line and ends the pick like a cancel.
      if (std::strlen(big) >= sizeof g_pick_buf) {
        if (m) std::snprintf(m->status_text, sizeof m->status_text, "The chosen path is too long to use.");
        if (req.on_done) req.on_done(nullptr);
        return;
      }
      std::memcpy(g_pick_buf, big, std::strlen(big) + 1);
      if (req.on_done) req.on_done(g_pick_buf);
      return;
    }
    if (r == 0) {
      if (req.on_done) req.on_done(nullptr);
      return;
    }
  }
  if (launcher_native_file_picker_available()) g_native_picker_failed = true;
  open_builtin_picker(m, std::move(req));
}

void ui_pick_file(LauncherModel* m, const char* title, std::vector<std::string> patterns, const char* filter,
                  std::function<void(const char*)> on_done) {
  PickRequest r;
  r.mode = 0;
  if (title) r.title = title;
  r.patterns = std::move(patterns);
  if (filter) r.filter_label = filter;
  r.on_done = std::move(on_done);
  ui_pick(m, std::move(r));
}

void ui_pick_folder(LauncherModel* m, const char* title, std::function<void(const char*)> on_done) {
  PickRequest r;
  r.mode = 2;
  r.title = title ? title : "";
  r.on_done = std::move(on_done);
  ui_pick(m, std::move(r));
}

PickRequest rom_pick_request(LauncherModel* m, const char* title, const char* const* patterns, int count,
                             const char* filter_label, bool inline_browser) {
  PickRequest r;
  r.mode = 0;
  r.title = (title && *title) ? title : "Select game file";
  // A null array adds nothing and null elements are skipped. If no pattern remains, the built-in
  // browser shows every file.
  for (int i = 0; patterns && i < count; ++i)
    if (patterns[i]) r.patterns.push_back(patterns[i]);
  if (filter_label) r.filter_label = filter_label;
  if (m && m->rom_path[0] && is_file(m->rom_path))
    r.initial_path = m->rom_path;
  else if (const char* hint = halvex_env_now("RECOMP_DISC_HINT"); hint && is_file(hint))
    r.initial_path = hint;
  r.inline_browser = inline_browser;
  return r;
}

void request_rom_picker(LauncherModel* m, const char* title, const char* const* patterns, int count,
                        const char* filter_label, bool inline_browser) {
  PickRequest r = rom_pick_request(m, title, patterns, count, filter_label, inline_browser);
  // The callback keeps the bare model pointer, and the built-in browser may call it many frames
  // later, so the model must outlive the pick. A cancelled pick leaves the current ROM alone.
  r.on_done = [m](const char* path) {
    if (path) launcher_model_set_rom(m, path);
  };
  ui_pick(m, std::move(r));
}

static void close_popup(bool in_popup) {
  if (in_popup) ImGui::CloseCurrentPopup();
}

void builtin_picker_cancel(bool in_popup) {
  close_popup(in_popup);
  builtin_picker_finish(nullptr);
}

// Each accepted choice closes the popup and then finishes, which resets g_picker and runs the
// callback. Every other path writes p.error and leaves the browser open for another try.
void builtin_picker_confirm(bool in_popup) {
  BuiltinPickerState& p = g_picker;
  if (p.mode == 2) {
    if (is_dir(p.folder)) {
      std::string f = p.folder;
      close_popup(in_popup);
      builtin_picker_finish(f.c_str());
    } else {
      std::snprintf(p.error, sizeof p.error, "Open an existing folder first.");
    }
    return;
  }
  fs::path sel(p.selection);
  if (p.mode == 1) {
    // A text ending in a separator, such as "/saves/", has no file name part and is turned away
    // like an empty field.
    if (p.selection[0] == 0 || !sel.has_filename()) {
      std::snprintf(p.error, sizeof p.error, "Type a file name to save as.");
      return;
    }
    // With "/saves" on show, "a.srm" becomes "/saves/a.srm" and "old/a.srm" becomes
    // "/saves/old/a.srm"; the second is accepted only if "/saves/old" already exists, as no folder
    // is created here.
    if (!sel.is_absolute()) sel = fs::path(p.folder) / sel;
    fs::path parent = sel.parent_path();
    std::string target_dir = parent.empty() ? std::string(p.folder) : parent.string();
    if (!is_dir(target_dir)) {
      std::snprintf(p.error, sizeof p.error, "That folder does not exist.");
      return;
    }
    std::error_code ec;
    fs::file_status st = fs::status(sel, ec);
    std::string target = sel.string();
    bool exists = !ec && fs::exists(st);
    // Replacing a file takes two confirmations. The first finds it there, arms the flag and
    // remembers the target; the second passes only if the target is still the same. Going to
    // another folder in between changes the full path, so the warning is given again.
    if (!exists || (p.overwrite_armed && s_overwrite_target == target)) {
      close_popup(in_popup);
      builtin_picker_finish(target.c_str());
      return;
    }
    p.overwrite_armed = true;
    s_overwrite_target = target;
    std::snprintf(p.error, sizeof p.error, "That file already exists. Press Overwrite to replace it.");
    return;
  }
  // Open mode: a typed relative name is taken inside the folder on show.
  if (p.selection[0] && !sel.is_absolute()) sel = fs::path(p.folder) / sel;
  std::error_code ec;
  std::string target = sel.string();
  // The patterns are checked again because a typed name never went through the filtered listing.
  if (p.selection[0] && fs::is_regular_file(sel, ec) && builtin_picker_matches(target.c_str(), p.patterns)) {
    close_popup(in_popup);
    builtin_picker_finish(target.c_str());
    return;
  }
  if (!p.filter_label.empty())
    std::snprintf(p.error, sizeof p.error, "Select an existing file matching: %s", p.filter_label.c_str());
  else
    std::snprintf(p.error, sizeof p.error, "Select an existing file of the right type.");
}

static ImVec4 col(const LauncherRgba& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// Draws one frame of the browser and acts on its input. State that must survive between frames
// lives in g_picker, while the listing is read from disk each time, so a folder changed by the
// buttons above it shows at once. Confirming or cancelling comes last because it resets g_picker,
// which everything before it still reads.
void draw_builtin_rom_picker_contents(LauncherModel*, const LauncherTheme& th, bool in_popup) {
  BuiltinPickerState& p = g_picker;
  ImGui::TextColored(col(th.accent), "%s", p.title);
  ImGui::TextColored(col(th.text_dim), "Built-in browser (no desktop file-picker service required)");
  if (!p.filter_label.empty()) ImGui::TextColored(col(th.text_dim), "Showing: %s", p.filter_label.c_str());
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(launcher_i18n_text("Folder"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(500);
  if (ImGui::InputText("##builtin_picker_directory", p.folder, sizeof p.folder,
                       ImGuiInputTextFlags_EnterReturnsTrue)) {
    if (is_dir(p.folder))
      p.error[0] = 0;
    else
      std::snprintf(p.error, sizeof p.error, "That folder does not exist or cannot be opened.");
  }
  if (ImGui::Button("Up", ImVec2(82, 30))) {
    std::string parent = fs::path(p.folder).parent_path().string();
    // The parent of "/" is "/" again and a single relative name has an empty parent; in both cases
    // Up does nothing, and the selection is kept.
    if (!parent.empty() && parent != p.folder) {
      utf8_copy(p.folder, sizeof p.folder, parent.c_str());
      p.selection[0] = p.error[0] = 0;
    }
  }
  ImGui::SameLine();
  if (ImGui::Button("Home", ImVec2(82, 30))) {
    if (const char* h = halvex_env_now("HOME")) {
      utf8_copy(p.folder, sizeof p.folder, h);
      p.selection[0] = p.error[0] = 0;
    }
  }
  std::vector<PickerEntry> entries;
  // A message already on show is kept, so this general one does not replace a more exact one.
  if (!builtin_picker_list(p.folder, p.mode, p.patterns, &entries) && !p.error[0])
    std::snprintf(p.error, sizeof p.error, "Unable to open this folder.");
  // Clicks are only noted during the loop and acted on after the child has ended: entering a
  // folder changes the path being listed, and finishing would clear the state the remaining
  // widgets use.
  std::string go_to;
  bool take = false;
  bool in_list = false;
  if (imgui_compat::BeginChild("##builtin_picker_entries", ImVec2(-1, 300), imgui_compat::ChildFlags_Border)) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // The keyboard is in use: its navigation is on and shows its ring (a
    // browser opened with the mouse leaves the keyboard where it was).
    bool keyboard = (g.IO.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) && !g.NavDisableHighlight;
    in_list = keyboard && g.NavWindow == ImGui::GetCurrentWindow();
    // Where the keyboard starts: the chosen file, else the first file,
    // else the first entry.
    size_t start = entries.size();
    // A start equal to entries.size() means nothing found yet, and each pass runs only while that
    // holds. In an empty folder it ends as 0, which no entry has, so no item is given the focus.
    for (size_t i = 0; i < entries.size() && start == entries.size(); ++i)
      if (!entries[i].is_dir && entries[i].path == p.selection) start = i;
    for (size_t i = 0; i < entries.size() && start == entries.size(); ++i)
      if (!entries[i].is_dir) start = i;
    if (start == entries.size()) start = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      const PickerEntry& e = entries[i];
      std::string text = e.is_dir ? "[Folder] " + e.name : e.name;
      // ImGui shows only the text before "##" but builds the item's identity from the whole
      // string, so the path keeps entries with the same shown name apart.
      std::string id = text + "##" + e.path;
      bool sel = !e.is_dir && e.path == p.selection;
      // With this flag the item also reports the second press of a double click: the first click
      // marks the file, the second finds the double click below and takes it.
      if (ImGui::Selectable(id.c_str(), sel, ImGuiSelectableFlags_AllowDoubleClick)) {
        if (e.is_dir) {
          go_to = e.path;
        } else {
          utf8_copy(p.selection, sizeof p.selection, e.path.c_str());
          p.error[0] = 0;
          // Enter or a double click takes the file; Space or a click marks it.
          take = ImGui::IsMouseDoubleClicked(0) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                 ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
        }
      }
      if (p.focus_list && keyboard && i == start) {
        imgui_compat::NavFocusLastItem();
        p.focus_list = false;
      }
    }
    // The request lasts for one drawn listing even when the keyboard was not in use; left set, it
    // would pull the focus here as soon as the user touched a navigation key.
    p.focus_list = false;
  }
  imgui_compat::EndChild();
  // The selection and the message belonged to the folder being left, so both are cleared along
  // with the move.
  if (!go_to.empty()) {
    utf8_copy(p.folder, sizeof p.folder, go_to.c_str());
    p.selection[0] = p.error[0] = 0;
    // The entry the keyboard was on is gone with the old listing: it starts
    // again in the new one (where the listing starts it), with its ring.
    p.focus_list = in_list;
  }
  if (p.mode != 2) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(p.mode == 1 ? "Save as" : "File");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1);
    // Asked for once, on the first frame; repeating it every frame would keep the keyboard from
    // ever leaving the field.
    if (p.focus_name) {
      ImGui::SetKeyboardFocusHere();
      p.focus_name = false;
    }
    // Enter in the field takes the name as the button does.
    if (ImGui::InputText("##builtin_picker_selected", p.selection, sizeof p.selection,
                         ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
                         [](ImGuiInputTextCallbackData*) {
                           // Any edit of the name withdraws the overwrite confirmation, so the
                           // button drawn below reads "Save here" again. The lambda goes through
                           // the global because ImGui takes a plain function pointer, which rules
                           // out captures.
                           g_picker.overwrite_armed = false;
                           return 0;
                         }))
      take = true;
    views_log_item("picker_file");
  }
  if (p.error[0]) ImGui::TextColored(col(th.warn), "%s", p.error);
  ImGui::Dummy(ImVec2(0, 6));
  const char* confirm = p.mode == 2                           ? "Use this folder"
                        : (p.mode == 1 && p.overwrite_armed) ? "Overwrite"
                        : p.mode == 1                         ? "Save here"
                                                              : "Use selected file";
  bool ok = ImGui::Button(confirm, ImVec2(180, 34));
  ImGui::SameLine();
  bool cancel = ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(110, 34));
  // Escape in the listing only leaves it (the file marked there stays
  // chosen); outside it, Escape cancels as the button does.
  bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) && !p.nav_in_list;
  // Kept for the next frame's Escape test. ImGui handles Escape at the start of a frame, so by the
  // time this code runs the keyboard may already have left the listing; last frame's value tells
  // that the key was meant for it.
  p.nav_in_list = in_list;
  if (ok || take)
    builtin_picker_confirm(in_popup);
  else if (cancel || escape)
    builtin_picker_cancel(in_popup);
}

PickRequest save_import_request(const LauncherModel* m) {
  PickRequest r;
  r.mode = 0;
  r.title = "Import SRAM save";
  r.patterns = {"*.srm", "*.sav"};
  r.filter_label = "Battery save (.srm .sav)";
  // A save to import comes from elsewhere (a download, another copy of the
  // game): the home folder, else the saves folder (the one the game writes
  // to), else the working folder.
  std::string folder;
  if (const char* home = halvex_env_now("HOME")) folder = home;
  // Made absolute first, because a bare "game.srm" has an empty parent path; as an absolute path
  // its parent is the working folder.
  if (!is_dir(folder) && m && m->save_path && *m->save_path)
    folder = fs::absolute(fs::path(m->save_path)).parent_path().string();
  r.initial_path = is_dir(folder) ? folder : cwd_text();
  return r;
}

// ---------------------------------------------------------------- shader presets

void refresh_shader_presets_in(const std::string& root) {
  // Cleared before the root is looked at, so a missing presets folder leaves an empty list rather
  // than the previous one.
  g_shader_presets.clear();
  std::error_code ec;
  if (!fs::exists(fs::path(root), ec) || ec) return;
  // By default this iterator does not descend into linked folders, which also keeps a link cycle
  // from looping. Linked files do count, because their status is resolved below.
  fs::recursive_directory_iterator it(fs::path(root), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& e = *it;
    std::error_code tec;
    fs::file_status st = e.symlink_status(tec);
    if (tec || st.type() == fs::file_type::symlink || st.type() == fs::file_type::unknown) st = fs::status(e.path(), tec);
    if (tec || st.type() != fs::file_type::regular) continue;
    std::string ext = lower_ascii(e.path().extension().string());
    if (ext != ".glsl" && ext != ".glslp") continue;
    fs::path rel = e.path().lexically_relative(fs::path(root));
    if (rel.empty()) continue;
    bool hidden = false;
    // One component starting with '_' or '.' hides the preset at any depth: "crt/_inc/blur.glsl"
    // is skipped. Only the part below root is tested, so a dot folder above it hides nothing.
    for (const fs::path& c : rel) {
      std::string s = c.string();
      if (!s.empty() && (s[0] == '_' || s[0] == '.')) hidden = true;
    }
    if (hidden) continue;
    // The name keeps its subfolder but loses the extension: "crt/scan.glslp" gives "crt/scan", and
    // "scan.glsl" directly under root gives "scan". The stored path stays complete.
    std::string stem = rel.parent_path().empty() ? rel.stem().string()
                                                 : (rel.parent_path() / rel.stem()).generic_string();
    g_shader_presets.push_back({shader_display_name(stem), e.path().generic_string()});
  }
  shader_presets_sort(g_shader_presets);
}

void refresh_shader_presets() {
  // The root is worked out on the first call and reused; the folder's contents are scanned anew on
  // each call.
  static const std::string root = asset("assets/shaders");
  refresh_shader_presets_in(root);
}
