// Files that are not plain readable files, for testing that every reader
// refuses them at once instead of hanging or reading without end.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testkit {

enum class Special { kFolder, kFifo, kDevZero, kSymlinkLoop, kEmpty };

struct SpecialCase {
  Special kind;
  const char* name;
};

inline std::vector<SpecialCase> special_cases() {
  return {{Special::kFolder, "folder"},
          {Special::kFifo, "fifo"},
          {Special::kDevZero, "/dev/zero"},
          {Special::kSymlinkLoop, "symlink loop"},
          {Special::kEmpty, "empty"}};
}

// Replaces whatever is at `p` with the special file.
inline void make_special(const std::filesystem::path& p, Special kind) {
  std::error_code ec;
  std::filesystem::remove_all(p, ec);
  std::filesystem::create_directories(p.parent_path(), ec);
  switch (kind) {
    case Special::kFolder: std::filesystem::create_directory(p); break;
    case Special::kFifo: ::mkfifo(p.c_str(), 0644); break;
    case Special::kDevZero: std::filesystem::create_symlink("/dev/zero", p); break;
    case Special::kSymlinkLoop: std::filesystem::create_symlink(p.filename(), p); break;
    case Special::kEmpty: {
      std::FILE* f = std::fopen(p.c_str(), "wb");
      if (f) std::fclose(f);
      break;
    }
  }
}

// A sparse file of `size` bytes (zeros) at `p`: larger than a reader takes.
inline void make_oversized(const std::filesystem::path& p, uintmax_t size) {
  std::error_code ec;
  std::filesystem::remove_all(p, ec);
  std::filesystem::create_directories(p.parent_path(), ec);
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (f) std::fclose(f);
  std::filesystem::resize_file(p, size, ec);
}

// The special file made by make_special is still there, untouched in kind
// (a folder is still a folder, a FIFO a FIFO, a symlink a symlink).
inline bool special_kept(const std::filesystem::path& p, Special kind) {
  auto st = std::filesystem::symlink_status(p);
  switch (kind) {
    case Special::kFolder: return std::filesystem::is_directory(st);
    case Special::kFifo: return std::filesystem::is_fifo(st);
    case Special::kDevZero:
    case Special::kSymlinkLoop: return std::filesystem::is_symlink(st);
    case Special::kEmpty: return std::filesystem::is_regular_file(st);
  }
  return false;
}

// Runs `fn` in a child process without root's rights (as "nobody" when
// the tests run as root), so that permission bits apply; returns what it
// wrote to standard error followed by the text it returned.
inline std::string unprivileged(const std::function<std::string()>& fn) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "(no pipe)";
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    ::dup2(pipe_fds[1], 2);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    const std::string said = fn();
    std::fputs(said.c_str(), stderr);
    std::fflush(stderr);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  ::close(pipe_fds[0]);
  int st = 0;
  if (pid > 0) ::waitpid(pid, &st, 0);
  return out;
}

}  // namespace testkit
