/*
 * Runs zenity or kdialog as a child process to ask for a file, a save name or a folder, and hands
 * the answer back in the caller's buffer. The launcher_try_pick functions empty the buffer,
 * run_dialog builds the arguments for the program it finds and turns exit status and output into a
 * result code, and finish copies the path. An opened file must also pass the extension check,
 * since the filter shown in the dialog does not bind the user. The start folder and the program
 * override are module-wide state that later dialogs read.
 */
#include "launcher/file_picker.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "base/env.h"
#include "launcher/lm_files.h"
#include "runtime/rom/spawn_capture.h"

namespace {

// A separate flag, because an empty override has a meaning of its own: it makes the module behave
// as if no picker were installed.
bool s_program_overridden = false;
std::string s_program_override;

// Tries the PATH folders in order and returns the first candidate that access() reports as
// executable, or "" when PATH is unset or nothing matches.
std::string find_on_path(const char* name) {
  const char* path = halvex_env_now("PATH");
  if (!path) return "";
  std::string all = path;
  size_t pos = 0;
  while (pos <= all.size()) {
    size_t colon = all.find(':', pos);
    std::string dir = all.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
    // Moving past the end after the last folder stops the loop: for "/usr/bin:/bin", 13 characters
    // long, pos goes 0, 9, 14.
    pos = colon == std::string::npos ? all.size() + 1 : colon + 1;
    // An empty entry would otherwise produce "/zenity", a path in the root folder.
    if (dir.empty()) continue;
    std::string cand = dir + "/" + name;
    if (::access(cand.c_str(), X_OK) == 0) return cand;
  }
  return "";
}

// The dialog program: a zenity or kdialog executable, "" when none.
std::string picker_program() {
  if (s_program_overridden) return s_program_override;
  std::string p = find_on_path("zenity");
  if (p.empty()) p = find_on_path("kdialog");
  return p;
}

// Compares only the first seven characters of the file name, so "/opt/kdialog-test" also gets
// kdialog arguments. Any other program is addressed as zenity.
bool is_kdialog(const std::string& prog) {
  const char* base = std::strrchr(prog.c_str(), '/');
  base = base ? base + 1 : prog.c_str();
  return std::strncmp(base, "kdialog", 7) == 0;
}

// Runs the program with the argument vector and collects its standard
// output. Returns the exit status (127 when it could not be started). The
// argument vector is complete before the child exists.
int run_capture(const std::string& prog, const std::vector<std::string>& args, std::string* out) {
  // These pointers borrow from prog and args, so both must stay unchanged until spawn_capture
  // returns.
  std::vector<const char*> argv;
  argv.push_back(prog.c_str());
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return spawn_capture(argv.data(), out);
}

// Joins the usable patterns with spaces, skipping null and empty ones: "*.cue", "", "*.bin" gives
// "*.cue *.bin".
std::string pattern_list(const char* const* patterns, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (!patterns[i] || !*patterns[i]) continue;
    if (!s.empty()) s += " ";
    s += patterns[i];
  }
  return s;
}

enum Mode { kOpen, kSave, kFolder };

// Folder the next dialogs open in ("" = the working folder).
std::string s_start_folder;

// 1 path, 0 cancelled, -2 no picker or it failed.
int run_dialog(Mode mode, const char* title, const char* const* patterns, int count, const char* filter,
               std::string* path) {
  std::string prog = picker_program();
  if (prog.empty()) return -2;
  std::vector<std::string> args;
  std::string pats = count > 0 && patterns ? pattern_list(patterns, count) : "";
  std::string desc = (filter && *filter) ? filter : "Files";
  if (is_kdialog(prog)) {
    args.push_back(mode == kOpen ? "--getopenfilename" : (mode == kSave ? "--getsavefilename" : "--getexistingdirectory"));
    args.push_back(s_start_folder.empty() ? "." : s_start_folder);
    // kdialog wants the patterns before the label, as in "*.cue|Discs"; zenity below wants "Discs
    // | *.cue".
    if (mode != kFolder && !pats.empty()) args.push_back(pats + "|" + desc);
    args.push_back("--title");
    args.push_back(title);
  } else {
    args.push_back("--file-selection");
    args.push_back(std::string("--title=") + title);
    if (mode == kSave) {
      args.push_back("--save");
      args.push_back("--confirm-overwrite");
    }
    if (mode == kFolder) args.push_back("--directory");
    // The trailing slash makes zenity open the folder itself instead of preselecting it as an
    // entry of its parent.
    if (!s_start_folder.empty()) args.push_back("--filename=" + s_start_folder + "/");
    if (mode != kFolder && !pats.empty()) args.push_back("--file-filter=" + desc + " | " + pats);
  }
  std::string out;
  int rc = run_capture(prog, args, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // The path is written only on success, after the line end that the dialog prints has been
  // stripped.
  if (rc == 0 && !out.empty()) {
    *path = out;
    return 1;
  }
  if (rc == 0 || rc == 1) return 0;  // cancelled or nothing chosen
  return -2;
}

// Tells the user why the choice was dropped. The dialog's output and exit status do not matter
// here.
void show_refusal(const char* title) {
  std::string prog = picker_program();
  if (prog.empty()) return;
  const char* text =
      "That file type is not allowed for this picker.\nPlease choose a file matching the filter (for PlayStation "
      "discs, select the .cue sheet).";
  std::string t = (title && *title) ? title : "Select file";
  std::vector<std::string> args;
  if (is_kdialog(prog)) {
    args = {"--sorry", text, "--title", t};
  } else {
    args = {"--warning", std::string("--title=") + t, std::string("--text=") + text};
  }
  std::string ignored;
  run_capture(prog, args, &ignored);
}

// Touches the buffer only for result 1; otherwise it keeps the empty string the caller stored at
// the start.
int finish(int r, const std::string& path, char* buf, int size) {
  if (r == 1) lm_copy_str(buf, static_cast<size_t>(size), path.c_str());
  return r;
}

}  // namespace

void launcher_picker_set_program_for_tests(const char* program) {
  s_program_overridden = program != nullptr;
  s_program_override = program ? program : "";
}

bool launcher_native_file_picker_available() { return !picker_program().empty(); }

// Without patterns every file passes. Otherwise a wildcard entry or a matching last extension is
// needed, compared without regard to case, so "Game.CUE" passes "*.cue".
bool launcher_picker_accepts(const char* path, const char* const* patterns, int count) {
  if (count <= 0 || !patterns) return true;
  const char* a = std::strrchr(path, '/');
  const char* b = std::strrchr(path, '\\');
  const char* name = (a > b ? a : b);
  // The folder part is cut off first, so the dot in "/games.d/readme" is not mistaken for an
  // extension.
  name = name ? name + 1 : path;
  const char* ext = std::strrchr(name, '.');
  // Wildcards are checked before the extension is required, so "*" also admits a name without a
  // dot.
  for (int i = 0; i < count; ++i) {
    const char* p = patterns[i];
    if (p && (std::strcmp(p, "*") == 0 || std::strcmp(p, "*.*") == 0)) return true;
  }
  if (!ext) return false;
  for (int i = 0; i < count; ++i) {
    const char* p = patterns[i];
    // The tests run left to right and stop at the first mismatch, so a short pattern is not read
    // beyond its terminator.
    if (!p || p[0] != '*' || p[1] != '.' || !p[2]) continue;
    if (strcasecmp(p + 1, ext) == 0) return true;
  }
  return false;
}

int launcher_try_pick_file(const char* title, const char* const* patterns, int count, const char* filter,
                           char* buf, int size) {
  if (!buf || size <= 0) return -1;
  buf[0] = 0;
  if (count < 0) count = 0;
  std::string path;
  const char* t = title ? title : "Select file";
  int r = run_dialog(kOpen, t, patterns, count, filter, &path);
  if (r == 1 && !launcher_picker_accepts(path.c_str(), patterns, count)) {
    show_refusal(title);
    // A refused file counts as a cancel, and the buffer stays empty.
    return 0;
  }
  return finish(r, path, buf, size);
}

// The chosen name is returned without an extension check, because patterns only filter the view
// here.
int launcher_try_pick_save_file(const char* title, const char* const* patterns, int count, const char* filter,
                                char* buf, int size) {
  if (!buf || size <= 0) return -1;
  buf[0] = 0;
  if (count < 0) count = 0;
  std::string path;
  int r = run_dialog(kSave, title ? title : "Save file", patterns, count, filter, &path);
  return finish(r, path, buf, size);
}

int launcher_try_pick_folder(const char* title, char* buf, int size) {
  if (!buf || size <= 0) return -1;
  buf[0] = 0;
  std::string path;
  int r = run_dialog(kFolder, title ? title : "Select folder", nullptr, 0, nullptr, &path);
  return finish(r, path, buf, size);
}

// The bool wrappers fold cancel, bad buffer and missing picker into false; use the
// launcher_try_pick functions to tell them apart.
bool launcher_pick_file(const char* title, const char* const* patterns, int count, const char* filter, char* buf,
                        int size) {
  return launcher_try_pick_file(title, patterns, count, filter, buf, size) == 1;
}
bool launcher_pick_save_file(const char* title, const char* const* patterns, int count, const char* filter,
                             char* buf, int size) {
  return launcher_try_pick_save_file(title, patterns, count, filter, buf, size) == 1;
}
bool launcher_pick_folder(const char* title, char* buf, int size) {
  return launcher_try_pick_folder(title, buf, size) == 1;
}
bool launcher_pick_rom(char* buf, int size) { return launcher_pick_file("Select game file", nullptr, 0, nullptr, buf, size); }

// Returns whether the self test ran, not whether a file was chosen. Unset, empty, "0" and
// lowercase "false" leave it off; when a picker exists it opens a real dialog.
bool launcher_file_picker_selftest() {
  const char* v = halvex_env_now("LANTREL_PICKER_SELFTEST");
  if (!v || !*v || std::strcmp(v, "0") == 0 || std::strcmp(v, "false") == 0) return false;
  bool available = launcher_native_file_picker_available();
  std::printf("[picker-selftest] native_available=%d\n", available ? 1 : 0);
  char path[1024] = {0};
  bool got = available && launcher_pick_rom(path, sizeof path);
  std::printf("[picker-selftest] result=%d path=[%s]\n", got ? 1 : 0, got ? path : "");
  std::printf("[picker-selftest] builtin_fallback=%s\n", available ? "no" : "yes");
  std::fflush(stdout);
  return true;
}

void launcher_picker_set_start_folder(const char* folder) { s_start_folder = folder ? folder : ""; }
