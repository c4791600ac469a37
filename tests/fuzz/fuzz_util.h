// Small pieces the fuzz drivers share: a private temporary folder, writing
// an input to a file, and silencing the code's own log lines.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fuzzutil {

// The folders temp_dir made; removed with what they hold when the process
// exits normally.
inline std::vector<std::string>& made_dirs() {
  static std::vector<std::string> dirs;
  return dirs;
}
inline void remove_made_dirs() {
  std::error_code ec;
  for (const std::string& d : made_dirs()) std::filesystem::remove_all(d, ec);
}

// A new folder "halvex-<tag>-fuzz-XXXXXX" in memory (/dev/shm) when the
// system has it, else in /tmp: the writers under test flush every file
// and folder, which on a disk would dominate the run. Removed at exit.
// Aborts when no folder can be made.
inline std::string temp_dir(const char* tag) {
  for (const char* base : {"/dev/shm", "/tmp"}) {
    std::string t = std::string(base) + "/halvex-" + tag + "-fuzz-XXXXXX";
    if (mkdtemp(t.data())) {
      if (made_dirs().empty()) atexit(remove_made_dirs);
      made_dirs().push_back(t);
      return t;
    }
  }
  abort();
}

inline void write_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);
}

// The readers report on standard output; keep the fuzzer's log readable.
// (Standard error stays: libFuzzer reports there; run with -close_fd_mask=2
// to silence a target's own error lines.)
inline void quiet_stdout() {
  if (!freopen("/dev/null", "w", stdout)) abort();
}

}  // namespace fuzzutil
