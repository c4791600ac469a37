/*
 * Holds the player's ignore and block list in a fixed array and mirrors it to moderation.ini.
 * Loading fills the array and records the path that saving later writes to, so it has to come
 * first: until a load has found a readable file or none at all, saving is refused. A change edits
 * the array and then rewrites the whole file. Lookups and the joined list of blocked ids read the
 * array alone. An entry is keyed by its account id; the name is carried along for display.
 */
#include "launcher/netplay/moderation.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/lm_files.h"
#include "base/file_read.h"

namespace {

struct ModerationEntry {
  char id[40];
  char name[64];
  int level;
};

constexpr int kMaxEntries = 512;
ModerationEntry g_entries[kMaxEntries];
int g_count = 0;
bool g_loaded = false;
std::string g_path;

const char kHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";
static_assert(sizeof kHeader - 1 == 561, "header size");

// Line ends are stripped from the tail alone, and only when lead_only_blank is false. A string of
// blanks runs b up to e and gives an empty result.
std::string trim(const std::string& s, bool lead_only_blank) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || (!lead_only_blank && (s[e - 1] == '\r' || s[e - 1] == '\n'))))
    --e;
  return s.substr(b, e - b);
}

// Ids go into the file as keys: they must read back as the same key.
bool id_storable(const char* id) {
  size_t n = std::strlen(id);
  // 39 bytes and the terminator fill ModerationEntry::id exactly.
  if (n == 0 || n > 39) return false;
  // The loader trims keys, so an id with a blank at either end would come back as a different one.
  if (id[0] == ' ' || id[0] == '\t' || id[n - 1] == ' ' || id[n - 1] == '\t') return false;
  for (const char* c = id; *c; ++c) {
    unsigned char u = static_cast<unsigned char>(*c);
    // '=' would end the key early, and '[', ';' or '#' at the start of a line would make it a
    // section or a comment. ';' also separates ids in recomp_moderation_blocked_list. The unsigned
    // value lets bytes from 0x80 up pass.
    if (u < 0x20 || u == 0x7F || *c == '=' || *c == '[' || *c == ';' || *c == '#') return false;
  }
  return true;
}

// Names are labels on one line: control characters are dropped, and the
// result cut to 63 bytes.
std::string clean_name(const char* name) {
  std::string out;
  for (const char* c = name ? name : ""; *c && out.size() < 63; ++c) {
    unsigned char u = static_cast<unsigned char>(*c);
    if (u >= 0x20 && u != 0x7F) out += *c;
  }
  return out;
}

int find(const char* id) {
  for (int i = 0; i < g_count; ++i)
    if (std::strcmp(g_entries[i].id, id) == 0) return i;
  return -1;
}

}  // namespace

void recomp_moderation_load(const char* folder) {
  g_count = 0;
  g_loaded = true;
  // A null or empty folder means the current directory.
  g_path = std::string(folder && *folder ? folder : ".") + "/moderation.ini";
  if (g_path.size() > 1023) g_path.resize(1023);
  FileReadStatus rs = FileReadStatus::kOk;
  FILE* f = fopen_regular(g_path.c_str(), kTextFileMaxBytes, &rs);
  if (!f) {
    // A list that exists but cannot be read (not a regular file, too large)
    // stays as it is: no save replaces it with this empty one.
    if (rs != FileReadStatus::kMissing) g_loaded = false;
    return;
  }
  char buf[512];
  int level = 0;
  // The count is tested first, so a full table stops the reading. A saved entry takes at most 39 +
  // 3 + 63 + 1 = 106 bytes and fits the buffer.
  while (g_count < kMaxEntries && std::fgets(buf, sizeof buf, f)) {
    std::string line = trim(buf, false);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      // An unknown section gives level 0, and its lines are skipped until the next known one.
      level = line == "[ignored]" ? 1 : line == "[blocked]" ? 2 : 0;
      continue;
    }
    if (!level) continue;
    // The first '=' splits the line: "abc = x=y" gives id "abc" and name "x=y". Without one, the
    // whole line is the id and the name is empty.
    size_t eq = line.find('=');
    std::string id = trim(line.substr(0, eq), false);
    std::string name = eq == std::string::npos ? "" : trim(line.substr(eq + 1), false);
    // An overlong id is dropped, not cut, because a shortened key could match another account.
    if (id.empty() || id.size() > 39) continue;
    ModerationEntry& e = g_entries[g_count++];
    lm_copy_str(e.id, sizeof e.id, id.c_str());
    lm_copy_str(e.name, sizeof e.name, clean_name(name.c_str()).c_str());
    e.level = level;
  }
  std::fclose(f);
}

int recomp_moderation_save() {
  if (!g_loaded) return -1;
  std::string body = kHeader;
  for (int level : {1, 2}) {
    bool any = false;
    for (int i = 0; i < g_count; ++i)
      if (g_entries[i].level == level) any = true;
    if (!any) continue;
    body += level == 1 ? "\n[ignored]\n" : "\n[blocked]\n";
    for (int i = 0; i < g_count; ++i)
      if (g_entries[i].level == level) body += std::string(g_entries[i].id) + " = " + g_entries[i].name + "\n";
  }
  // Temporary file and rename: a failed write leaves the old list whole.
  return lm_write_file_atomic(g_path.c_str(), body.data(), body.size()) ? 0 : -1;
}

bool recomp_moderation_set(const char* id, const char* name, int level) {
  if (!id || !*id) return false;
  if (!id_storable(id)) {
    std::fprintf(stderr, "[moderation] refusing an account id the list cannot hold: \"%.60s\"\n", id);
    return false;
  }
  if (level != 0 && level != 1 && level != 2) return false;
  int i = find(id);
  std::string label = clean_name(name);
  if (i >= 0) {
    if (level == 0) {
      // The last entry fills the gap, so order and indexes change: removing index 0 of 3 moves
      // entry 2 to slot 0.
      g_entries[i] = g_entries[--g_count];
    } else {
      g_entries[i].level = level;
      // An empty label keeps the name stored earlier.
      if (!label.empty()) lm_copy_str(g_entries[i].name, sizeof g_entries[i].name, label.c_str());
    }
  } else {
    if (level == 0 || g_count >= kMaxEntries) return false;
    ModerationEntry& e = g_entries[g_count++];
    lm_copy_str(e.id, sizeof e.id, id);
    lm_copy_str(e.name, sizeof e.name, label.c_str());
    e.level = level;
  }
  recomp_moderation_save();
  // True speaks for the list in memory; the result of the save is not passed on.
  return true;
}

int recomp_moderation_count() { return g_count; }

bool recomp_moderation_get(int index, char* id, size_t id_size, char* name, size_t name_size, int* level) {
  if (index < 0 || index >= g_count) return false;
  if (id && id_size) lm_copy_str(id, id_size, g_entries[index].id);
  if (name && name_size) lm_copy_str(name, name_size, g_entries[index].name);
  if (level) *level = g_entries[index].level;
  return true;
}

int recomp_moderation_level(const char* id) {
  if (!id || !*id) return 0;
  int i = find(id);
  return i >= 0 ? g_entries[i].level : 0;
}

// Blocked includes ignored: level 2 passes this test too.
bool recomp_moderation_is_ignored(const char* id) { return recomp_moderation_level(id) != 0; }
bool recomp_moderation_is_blocked(const char* id) { return recomp_moderation_level(id) == 2; }

// With ids "ab" and "cde" the return is 6, without the terminator, so 7 bytes are needed. A 6-byte
// buffer receives just "ab".
int recomp_moderation_blocked_list(char* buffer, size_t size) {
  size_t total = 0, written = 0;
  bool stopped = false;
  if (buffer && size) buffer[0] = 0;
  for (int i = 0; i < g_count; ++i) {
    if (g_entries[i].level != 2) continue;
    std::string piece = std::string(total ? ";" : "").append(g_entries[i].id);
    total += piece.size();
    if (!buffer || !size || stopped) continue;
    if (written + piece.size() + 1 > size) {
      // Stays set, so a shorter id further on cannot slip in after a skipped one.
      stopped = true;
      continue;
    }
    std::memcpy(buffer + written, piece.c_str(), piece.size() + 1);
    written += piece.size();
  }
  return static_cast<int>(total);
}
