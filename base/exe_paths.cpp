/*
 * Works out where the executable lies and builds absolute paths as text. The folder and base name
 * functions both start from halvex_platform_module_file_name, so an override set there changes
 * both. halvex_abspath wraps halvex_platform_full_path, which consults the working folder only for
 * relative paths. Results are copied out only when they fit with their terminator.
 */
#include "base/exe_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string s_module_override;
// A separate flag, because an empty override is meaningful: it makes the file name unknown,
// whereas no override means asking the system.
bool s_module_overridden = false;

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Executable directory including its trailing separator; "./" when unknown.
std::string exe_dir() {
  char buf[1024];
  size_t n = halvex_platform_module_file_name(buf, sizeof buf);
  if (!n) return "./";
  std::string p(buf, n);
  size_t cut = p.find_last_of("/\\");
  if (cut == std::string::npos) return "./";
  return p.substr(0, cut + 1);
}

// Catches the "./" that exe_dir returns for an unknown folder. A name such as ".games/" does not
// count, since its second character is no separator.
bool is_relative_dir(const std::string& d) {
  return d.size() >= 1 && d[0] == '.' && (d.size() == 1 || is_sep(d[1]));
}

}  // namespace

size_t halvex_platform_module_file_name(char* out, size_t cap) {
  if (!out || cap < 2) return 0;
  std::string p;
  if (s_module_overridden) {
    p = s_module_override;
  } else {
    char buf[1024];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    // readlink cuts a long name without saying so, so a completely filled buffer is treated as a
    // failure.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf)) return 0;
    p.assign(buf, static_cast<size_t>(n));
  }
  if (p.empty() || p.size() > 1023 || p.size() >= cap) return 0;
  memcpy(out, p.c_str(), p.size() + 1);
  return p.size();
}

void halvex_platform_set_module_file_name(const char* path) {
  s_module_overridden = path != nullptr;
  s_module_override = path ? path : "";
}

int halvex_platform_full_path(const char* path, char* out, size_t cap) {
  if (!path || !*path || !out || !cap) return 0;
  std::string full;
  if (path[0] == '/') {
    full = path;
  } else {
    std::vector<char> cwd(4096);
    if (!getcwd(cwd.data(), cwd.size())) return 0;
    full.assign(cwd.data());
    full.push_back('/');
    full.append(path);
  }
  // Segments act as a stack: "/a/./b//../c" pushes a and b, pops b at "..", pushes c, and gives
  // "/a/c".
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < full.size()) {
    while (i < full.size() && full[i] == '/') i++;
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    std::string seg = full.substr(i, j - i);
    i = j;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      // At the root ".." has nothing to remove, so "/../x" gives "/x".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(seg);
  }
  std::string res;
  for (const auto& s : parts) {
    res.push_back('/');
    res.append(s);
  }
  // Every segment cancelled out, which leaves the root itself.
  if (res.empty()) res.push_back('/');
  if (res.size() + 1 > cap) return 0;
  memcpy(out, res.c_str(), res.size() + 1);
  return 1;
}

int halvex_platform_set_cwd(const char* dir) { return dir && chdir(dir) == 0 ? 1 : 0; }

int halvex_abspath(const char* path, char* out, size_t cap) {
  if (!path || !*path || !out || !cap) return 0;
  // This buffer also sets a limit: a result of 4,096 characters or more fails however large `cap`
  // is.
  char tmp[4096];
  if (!halvex_platform_full_path(path, tmp, sizeof tmp)) return 0;
  size_t n = strlen(tmp);
  if (n + 1 > cap) return 0;
  memcpy(out, tmp, n + 1);
  return 1;
}

int halvex_exe_dir_path(const char* name, char* out, size_t cap) {
  if (!name || !out || !cap) return 0;
  std::string dir = exe_dir();
  if (is_relative_dir(dir)) return 0;
  std::string full = dir + name;
  if (full.size() + 1 > cap) return 0;
  memcpy(out, full.c_str(), full.size() + 1);
  return 1;
}

int halvex_exe_basename(char* out, size_t cap) {
  if (!out || !cap) return 0;
  char buf[1024];
  size_t n = halvex_platform_module_file_name(buf, sizeof buf);
  if (!n) return 0;
  std::string p(buf, n);
  size_t cut = p.find_last_of("/\\");
  std::string base = cut == std::string::npos ? p : p.substr(cut + 1);
  // "Game.EXE" becomes "Game", but a file named just ".exe" keeps its name, since stripping it
  // would leave nothing.
  if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".exe") == 0) base.resize(base.size() - 4);
  if (base.empty() || base.size() + 1 > cap) return 0;
  memcpy(out, base.c_str(), base.size() + 1);
  return 1;
}
