// Fuzz entry: the moderation list ("moderation.ini") reader, then the
// writer and a second read: the entries survive a save and load unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/netplay/moderation.h"
#include "tests/fuzz/fuzz_util.h"

namespace {
std::string g_dir;

struct Entry {
  std::string id, name;
  int level;
  bool operator==(const Entry& o) const { return id == o.id && name == o.name && level == o.level; }
  bool operator<(const Entry& o) const {
    return id != o.id ? id < o.id : name != o.name ? name < o.name : level < o.level;
  }
};

std::vector<Entry> entries() {
  std::vector<Entry> out;
  int n = recomp_moderation_count();
  for (int i = 0; i < n; i++) {
    char id[40], name[64];
    int level = -1;
    if (!recomp_moderation_get(i, id, sizeof id, name, sizeof name, &level)) abort();
    if (!memchr(id, 0, sizeof id) || !memchr(name, 0, sizeof name)) abort();
    if (level != 1 && level != 2) abort();
    out.push_back({id, name, level});
  }
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = fuzzutil::temp_dir("moderation");
  fuzzutil::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzutil::write_file(g_dir + "/moderation.ini", data, size);
  recomp_moderation_load(g_dir.c_str());
  std::vector<Entry> first = entries();
  char list[4096];
  recomp_moderation_blocked_list(list, sizeof list);
  if (!memchr(list, 0, sizeof list)) abort();
  if (recomp_moderation_save() != 0) abort();
  recomp_moderation_load(g_dir.c_str());
  // The same entries come back (the file groups them by level, so their
  // order may change; a name cut or cleaned to begin or end in blanks
  // reads back without them), and a second round changes nothing at all.
  std::vector<Entry> second = entries();
  std::vector<Entry> trimmed = first;
  for (Entry& e : trimmed) {
    while (!e.name.empty() && (e.name.back() == ' ' || e.name.back() == '\t')) e.name.pop_back();
    while (!e.name.empty() && (e.name[0] == ' ' || e.name[0] == '\t')) e.name.erase(0, 1);
  }
  std::sort(trimmed.begin(), trimmed.end());
  std::vector<Entry> sorted_second = second;
  std::sort(sorted_second.begin(), sorted_second.end());
  if (!(sorted_second == trimmed)) abort();
  if (recomp_moderation_save() != 0) abort();
  recomp_moderation_load(g_dir.c_str());
  std::vector<Entry> third = entries();
  std::sort(third.begin(), third.end());
  if (!(third == sorted_second)) abort();
  // Changing and removing an entry read from the file (the first one of
  // its id answers) keeps the list whole.
  if (!first.empty()) {
    const std::string id_text = first[0].id;
    const char* id = id_text.c_str();
    recomp_moderation_set(id, "renamed", 2);
    int n = recomp_moderation_count();
    recomp_moderation_set(id, "", 0);
    if (recomp_moderation_count() > n) abort();
    entries();
  }
  return 0;
}
