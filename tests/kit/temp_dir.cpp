/*
 * Gives each TempDir object a fresh folder of its own, removed with its contents on destruction,
 * and helpers to write and read files. Text goes through the byte overload and files are opened in
 * binary mode, so zeros and line ends survive unchanged.
 */
#include "tests/kit/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace testkit {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "halvex-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the string's writable buffer, and the final
  // name is read from it afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken rights away from the folder, which would stop its removal. Errors go to
  // ec because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& text) const {
  return write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::filesystem::path TempDir::write(const std::string& name, const std::vector<uint8_t>& b) const {
  auto p = path_ / name;
  // The name may contain subfolders, as in "a/b.txt"; they are made here.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  if (!f) throw std::runtime_error("cannot write " + p.string());
  return p;
}

std::string read_text(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  // A file that cannot be opened yields an empty string, just like an empty file, so callers
  // cannot tell the two apart.
  ss << f.rdbuf();
  return ss.str();
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& p) {
  std::string s = read_text(p);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Only joins the path; whether the ROM exists is left to the caller to check.
std::string test_rom_path(const std::string& name) {
  return std::string(HALVEX_TEST_ROM_DIR) + "/" + name + ".sfc";
}

}  // namespace testkit
