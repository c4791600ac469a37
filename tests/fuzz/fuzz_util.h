// Small pieces the fuzz drivers share: a private temporary folder, writing
// an input to a file, and silencing the code's own log lines.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzutil {

// A new folder "/tmp/halvex-<tag>-fuzz-XXXXXX"; aborts when none can be made.
inline std::string temp_dir(const char* tag) {
  std::string t = std::string("/tmp/halvex-") + tag + "-fuzz-XXXXXX";
  if (!mkdtemp(t.data())) abort();
  return t;
}

inline void write_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);
}

// The readers report on standard output and error; keep the fuzzer's log
// readable.
inline void quiet(bool out, bool err) {
  if (out && !freopen("/dev/null", "w", stdout)) abort();
  if (err && !freopen("/dev/null", "w", stderr)) abort();
}

}  // namespace fuzzutil
