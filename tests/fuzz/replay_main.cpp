// A fuzz target as a plain program: each file named on the command line, and
// each file of each folder named (in name order), goes once through the
// target's entry. With nothing named, or a folder without files, the entry
// gets one empty input. Built with the normal compiler for the test suite,
// so a target that stops compiling or linking, or aborts on its seeds, fails
// the suite; the libFuzzer build supplies its own main instead.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool read_all(const std::filesystem::path& p, std::vector<uint8_t>* out) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> inputs;
  bool empty_input = argc < 2;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    fs::path p(argv[i]);
    if (fs::is_directory(p, ec)) {
      std::vector<fs::path> files;
      for (const auto& e : fs::directory_iterator(p, ec))
        if (e.is_regular_file()) files.push_back(e.path());
      std::sort(files.begin(), files.end());
      if (files.empty()) empty_input = true;
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else if (fs::is_regular_file(p, ec)) {
      inputs.push_back(p);
    } else {
      std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
      return 2;
    }
  }
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<uint8_t> data;
  size_t count = 0;
  if (empty_input) {
    LLVMFuzzerTestOneInput(data.data(), 0);
    ++count;
  }
  for (const fs::path& p : inputs) {
    if (!read_all(p, &data)) {
      std::fprintf(stderr, "%s: cannot be read\n", p.c_str());
      return 2;
    }
    // A copy of exactly the input's size, so that a read past its end is
    // one past an allocation of that size.
    std::vector<uint8_t> exact(data);
    LLVMFuzzerTestOneInput(exact.data(), exact.size());
    ++count;
  }
  std::fprintf(stderr, "replayed %zu input%s\n", count, count == 1 ? "" : "s");
  return 0;
}
