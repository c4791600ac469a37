/*
 * Moves launcher settings between a LauncherSettings struct and an INI file, and gives the host
 * small readers for single keys. One table, kSettings, ties each section and key to a byte range
 * in the struct, a gate, a value type and limits; loading and saving both walk it. Loading changes
 * just the fields whose lines parse, so the caller fills in defaults first. Saving compares the
 * struct with a snapshot and hands each changed key to the in-place writer, which edits the file's
 * lines and replaces the file in one step. The host readers scan the file named by g_config_path
 * with their own matching rules.
 */
#include "launcher/launcher_settings.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/file_read.h"

LauncherSettings g_settings;
// Read by host_find alone; load and save take their path from the gates, with the same
// "config.ini" as fallback.
char g_config_path[1024] = "config.ini";

// Expands to two initialisers, the byte offset and the size of a field, so a table row can reach
// it without knowing its name.
#define SET_FIELD(f) offsetof(LauncherSettings, f), sizeof(LauncherSettings::f)
// Same pair for one array element: Deadzone, 1 gives the offset of Deadzone plus the size of one
// element.
#define SET_ELEM(f, i) offsetof(LauncherSettings, f) + (i) * sizeof(LauncherSettings::f[0]), sizeof(LauncherSettings::f[0])

// Columns are section, key, offset, size, gate, type, min and max. The limits bind both ways: a
// number outside them is refused on load and not written on save. String rows ignore them and rely
// on size instead. Non-string fields are copied as int32_t, so a new row of that kind needs a
// field of that width.
const LauncherSettingSpec kSettings[kSettingsCount] = {
    {"Graphics", "WindowScale", SET_FIELD(WindowScale), kGateAlways, kSettingInt, 1, 8},
    {"Graphics", "Fullscreen", SET_FIELD(Fullscreen), kGateAlways, kSettingInt, 0, 2},
    {"Graphics", "IgnoreAspectRatio", SET_FIELD(IgnoreAspectRatio), kGateAlways, kSettingBool, 0, 1},
    {"Graphics", "LinearFiltering", SET_FIELD(LinearFiltering), kGateAlways, kSettingBool, 0, 1},
    {"Graphics", "OutputMethod", SET_FIELD(OutputMethod), kGateAlways, kSettingOutputMethod, 0, 2},
    {"Graphics", "Shader", SET_FIELD(Shader), kGateShader, kSettingString, 0, 0},
    {"Graphics", "DisplayAspect", SET_FIELD(DisplayAspect), kGateDisplayAspect, kSettingDisplayAspect, 0, 2},
    {"Graphics", "FrameBlend", SET_FIELD(FrameBlend), kGateFrameBlend, kSettingBool, 0, 1},
    {"Graphics", "VSync", SET_FIELD(VSync), kGateVSync, kSettingVSync, 1, 3},
    {"Graphics", "Renderer", SET_FIELD(Renderer), kGateRenderer, kSettingString, 0, 0},
    {"Sound", "EnableAudio", SET_FIELD(EnableAudio), kGateAlways, kSettingBool, 0, 1},
    {"Sound", "AudioFreq", SET_FIELD(AudioFreq), kGateAlways, kSettingInt, 8000, 96000},
    {"Sound", "Volume", SET_FIELD(Volume), kGateAlways, kSettingInt, 0, 100},
    {"Sound", "Msu1Enabled", SET_FIELD(Msu1Enabled), kGateMsu1, kSettingBool, 0, 1},
    {"Sound", "Msu1Dir", SET_FIELD(Msu1Dir), kGateMsu1, kSettingString, 0, 0},
    {"General", "SkipLauncher", SET_FIELD(SkipLauncher), kGateAlways, kSettingBool, 0, 1},
    {"General", "RunAhead", SET_FIELD(RunAhead), kGateRunAhead, kSettingInt, 0, 4},
    {"Rewind", "Enabled", SET_FIELD(RewindEnabled), kGateRewind, kSettingBool, 0, 1},
    {"Rewind", "Depth", SET_FIELD(RewindDepth), kGateRewind, kSettingInt, 1, 600},
    {"Rewind", "Interval", SET_FIELD(RewindInterval), kGateRewind, kSettingInt, 1, 60},
    {"Controller", "SourceP1", SET_ELEM(Source, 0), kGateAlways, kSettingInt, 0, 2},
    {"Controller", "SourceP2", SET_ELEM(Source, 1), kGateAlways, kSettingInt, 0, 2},
    {"GamepadMap", "Deadzone", SET_ELEM(Deadzone, 0), kGateAlways, kSettingInt, 0, 100},
    {"GamepadMap", "DeadzoneP2", SET_ELEM(Deadzone, 1), kGateAlways, kSettingInt, 0, 100},
    {"Controller", "GuidP1", SET_ELEM(Guid, 0), kGateAlways, kSettingString, 0, 0},
    {"Controller", "GuidP2", SET_ELEM(Guid, 1), kGateAlways, kSettingString, 0, 0},
};

#undef SET_FIELD
#undef SET_ELEM

// Everything not set here stays zero or an empty string, including the second player's Source and
// Deadzone. VSync becomes 0, which lies outside its 1 to 3 range and so is not written by a save.
void launcher_settings_host_defaults(LauncherSettings* s) {
  if (!s) return;
  memset(s, 0, sizeof *s);
  s->WindowScale = 3;
  s->LinearFiltering = 1;
  s->EnableAudio = 1;
  s->AudioFreq = 44100;
  s->Volume = 100;
  s->Source[0] = 1;
  s->Deadzone[0] = 10;
}

// Compares whole strings ignoring case; a null on either side counts as different, even when both
// are null.
int equal(const char* a, const char* b) {
  if (!a || !b) return 0;
  for (;; a++, b++) {
    // The cast matters because tolower is undefined for negative char values, which bytes above
    // 127 can be.
    if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b))) return 0;
    if (!*a) return 1;
  }
}

namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Text made up of whitespace alone gives an empty string, since the two ends meet.
std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && is_ws(s[b])) b++;
  while (e > b && is_ws(s[e - 1])) e--;
  return s.substr(b, e - b);
}

bool gate_open(LauncherSettingGate g, const LauncherSettingsGates& d) {
  switch (g) {
    case kGateAlways: return true;
    case kGateShader: return d.shader != 0;
    case kGateDisplayAspect: return d.display_aspect != 0;
    case kGateFrameBlend: return d.frame_blend != 0;
    case kGateVSync: return d.vsync != 0;
    case kGateRenderer: return d.renderer != 0;
    case kGateMsu1: return d.msu1 != 0;
    case kGateRunAhead: return d.run_ahead != 0;
    case kGateRewind: return d.rewind != 0;
  }
  // A gate value without a case counts as closed, so its row is neither loaded nor saved.
  return false;
}

const char* config_file(const LauncherSettingsGates& d) {
  return (d.config_path && *d.config_path) ? d.config_path : "config.ini";
}

// Base-10 integer that consumes the whole text without overflow.
bool parse_whole_int(const std::string& s, long* out) {
  if (s.empty()) return false;
  // strtol reports overflow through errno and does not clear it on success, so an old ERANGE would
  // reject a good number.
  errno = 0;
  char* end = nullptr;
  long v = strtol(s.c_str(), &end, 10);
  // The explicit 32-bit limits matter where long has 64 bits: 3000000000 fits there without ERANGE
  // but not in the int32_t that receives it. The check on *end refuses text such as "12px".
  if (errno == ERANGE || end == s.c_str() || *end != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  *out = v;
  return true;
}

// The index is the stored value in both lists, so reordering the names would change the meaning of
// saved settings.
const char* const kOutputNames[3] = {"SDL", "SDL-Software", "OpenGL"};
const char* const kAspectNames[3] = {"4:3", "8:7", "1:1"};

// Returns false and leaves *out alone when the text does not fit the row, so the caller can keep
// the old value.
bool parse_value(const LauncherSettingSpec& row, const std::string& text, int32_t* out) {
  long v;
  switch (row.type) {
    case kSettingInt:
      // Out-of-range numbers are refused, not clamped: a Volume of 101 leaves the field as it was.
      if (!parse_whole_int(text, &v) || v < row.min || v > row.max) return false;
      *out = static_cast<int32_t>(v);
      return true;
    case kSettingBool:
      if (equal(text.c_str(), "true")) { *out = 1; return true; }
      if (equal(text.c_str(), "false")) { *out = 0; return true; }
      if (!parse_whole_int(text, &v) || v < 0 || v > 1) return false;
      *out = static_cast<int32_t>(v);
      return true;
    case kSettingOutputMethod:
      for (int i = 0; i < 3; i++)
        if (equal(text.c_str(), kOutputNames[i])) { *out = i; return true; }
      return false;
    // File text and stored value differ here: "1" is stored as 1, "0" as 2 and "adaptive" as 3.
    // That leaves 0 free as a value no file text produces. format_value holds the reverse mapping,
    // so change both together.
    case kSettingVSync:
      if (equal(text.c_str(), "1") || equal(text.c_str(), "true")) { *out = 1; return true; }
      if (equal(text.c_str(), "0") || equal(text.c_str(), "false")) { *out = 2; return true; }
      if (equal(text.c_str(), "adaptive")) { *out = 3; return true; }
      return false;
    case kSettingDisplayAspect: {
      // Each inner row lists the accepted spellings of one value and its index is what gets
      // stored; "CRT" and "0" both give 0, which is saved back as "4:3".
      static const char* const kNames[3][3] = {
          {"4:3", "CRT", "0"}, {"8:7", "SquarePixels", "1"}, {"1:1", "SquareFrame", "2"}};
      for (int i = 0; i < 3; i++)
        for (const char* n : kNames[i])
          if (equal(text.c_str(), n)) { *out = i; return true; }
      return false;
    }
    case kSettingString:
      return false;
  }
  return false;
}

// Text written for a non-string row, or empty when the value is out of range.
std::string format_value(const LauncherSettingSpec& row, int32_t v) {
  // Also guards the name lookups below, which index three-entry arrays with v; those rows must
  // keep limits of 0 to 2.
  if (v < row.min || v > row.max) return {};
  switch (row.type) {
    case kSettingOutputMethod: return kOutputNames[v];
    case kSettingDisplayAspect: return kAspectNames[v];
    case kSettingVSync: return v == 1 ? "1" : v == 2 ? "0" : "adaptive";
    default: return std::to_string(v);
  }
}

// `taken` marks the rows already read: the first line of a key decides (as
// in the host's reader, and as launcher_ini_kv_write rewrites the first).
void apply_line(LauncherSettings* s, const LauncherSettingsGates& g, const std::string& section,
                const std::string& line, bool* taken) {
  // Splitting at the first '=' lets the value itself contain more of them.
  size_t eq = line.find('=');
  if (eq == std::string::npos) return;
  std::string key = trim(line.substr(0, eq));
  std::string value = trim(line.substr(eq + 1));
  const LauncherSettingSpec* row = nullptr;
  for (const auto& r : kSettings) {
    if (equal(r.section, section.c_str()) && equal(r.key, key.c_str()) && gate_open(r.gate, g)) {
      row = &r;
      break;
    }
  }
  if (!row || taken[row - kSettings]) return;
  // Marked before the value is parsed, so a bad first line still uses up the key: "Volume = loud"
  // followed by "Volume = 50" leaves the field unchanged.
  taken[row - kSettings] = true;
  char* field = reinterpret_cast<char*>(s) + row->offset;
  if (row->type == kSettingString) {
    // Strictly less leaves room for the terminating NUL. A longer string is ignored as a whole,
    // not cut.
    if (value.size() < row->size) memcpy(field, value.c_str(), value.size() + 1);
    return;
  }
  // Trailing comments are cut for non-string rows, so "80 ; quiet" reads as 80. Strings returned
  // above and keep '#' and ';', which may belong to a path.
  size_t cut = value.find_first_of("#;");
  if (cut != std::string::npos) value = trim(value.substr(0, cut));
  int32_t v;
  if (parse_value(*row, value, &v)) memcpy(field, &v, sizeof v);
}

bool has_crlf(const char* s) { return s && strpbrk(s, "\r\n") != nullptr; }

void ini_error(const char* path, const char* what) {
  fprintf(stderr, "[ini] not writing '%s': %s\n", path ? path : "", what);
}

}  // namespace

// Load and save both do nothing unless this accepts the label, which must match in full apart from
// case.
int launcher_settings_supported_label(const char* console_label) {
  return console_label && equal(console_label, "SUPER NINTENDO") ? 1 : 0;
}

namespace {
LauncherSettingsGates gates_of(const LauncherGameDesc& d) {
  // The initialisers are positional, so their order has to follow the member order of
  // LauncherSettingsGates.
  return LauncherSettingsGates{d.console_label, d.config_path, d.shader, d.display_aspect, d.frame_blend,
                               d.vsync, d.renderer, d.msu1, d.run_ahead, d.rewind};
}
}  // namespace

int launcher_settings_supported(const LauncherGameDesc* desc) {
  return desc ? launcher_settings_supported_label(desc->console_label) : 0;
}

void launcher_settings_load(LauncherSettings* settings, const LauncherGameDesc* desc) {
  if (!settings || !desc) return;
  LauncherSettingsGates g = gates_of(*desc);
  launcher_settings_load_gates(settings, &g);
}

void launcher_settings_save(const LauncherSettings* settings, const LauncherSettings* snapshot,
                            const LauncherGameDesc* desc) {
  if (!settings || !snapshot || !desc) return;
  LauncherSettingsGates g = gates_of(*desc);
  launcher_settings_save_gates(settings, snapshot, &g);
}

void launcher_settings_load_gates(LauncherSettings* settings, const LauncherSettingsGates* gates) {
  if (!settings || !gates || !launcher_settings_supported_label(gates->console_label)) return;
  FileReadStatus rs;
  int err = 0;
  FILE* f = fopen_regular(config_file(*gates), kTextFileMaxBytes, &rs, &err);
  if (!f) {
    // A missing file is an ordinary case and stays silent: the settings keep what the caller put
    // there. Other failures are reported, with the same effect on the settings.
    if (rs != FileReadStatus::kMissing)
      fprintf(stderr, "[ini] not reading '%s': %s\n", config_file(*gates), file_read_status_text(rs, err).c_str());
    return;
  }
  // With a byte order mark left in front, a header on the first line would not begin with '[' and
  // the keys below it would be lost.
  skip_utf8_bom(f);
  std::string section;
  std::string line;
  bool dropping = false;
  bool taken[kSettingsCount] = {};
  // A line is taken when it and its LF fit in 2,047 bytes; a longer one is
  // dropped whole.
  constexpr size_t kMaxLine = 2046;
  auto take = [&](const std::string& raw) {
    // Text after an embedded NUL is ignored; without one, find gives npos and the whole line is
    // kept.
    std::string t = trim(raw.substr(0, raw.find('\0')));
    if (t.empty() || t[0] == ';' || t[0] == '#') return;
    if (t[0] == '[') {
      size_t close = t.find(']');
      if (close == std::string::npos) {
        // A header with no closing bracket ends the current section, so the keys after it are
        // skipped until a proper header comes.
        section.clear();
      } else {
        section = trim(t.substr(1, close - 1));
        if (section.size() > 63) section.resize(63);
      }
      return;
    }
    if (section.empty()) return;
    apply_line(settings, *gates, section, t, taken);
  };
  int c;
  while ((c = fgetc(f)) != EOF) {
    if (c == '\n' || c == '\r') {  // LF, CR LF and a lone CR end a line (CR LF leaves an empty one)
      if (!dropping && line.size() <= kMaxLine) take(line);
      line.clear();
      dropping = false;
      continue;
    }
    if (dropping) continue;
    line.push_back(static_cast<char>(c));
    // A line of 2,047 characters stays buffered because what follows decides: a line end rejects
    // it, the end of the file accepts it. One more character starts dropping, which lasts until
    // the next line end and keeps the buffer small.
    if (line.size() > kMaxLine + 1) {
      dropping = true;
      line.clear();
    }
  }
  // The last line without LF may hold one more character.
  if (!dropping && !line.empty() && line.size() <= kMaxLine + 1) take(line);
  fclose(f);
}

void launcher_settings_save_gates(const LauncherSettings* settings, const LauncherSettings* snapshot,
                                  const LauncherSettingsGates* gates) {
  if (!settings || !snapshot || !gates || !launcher_settings_supported_label(gates->console_label)) return;
  const char* path = config_file(*gates);
  // Each changed key is a separate read and replacement of the file, so keys written before a
  // failure stay written.
  for (const auto& row : kSettings) {
    if (!gate_open(row.gate, *gates)) continue;
    const char* now = reinterpret_cast<const char*>(settings) + row.offset;
    const char* was = reinterpret_cast<const char*>(snapshot) + row.offset;
    if (row.type == kSettingString) {
      // Both buffers must hold a NUL within the field, or strcmp would run past its end.
      if (!memchr(now, 0, row.size) || !memchr(was, 0, row.size)) continue;
      if (strcmp(now, was) == 0 || has_crlf(now)) continue;
      launcher_ini_kv_write(path, row.section, row.key, now);
      continue;
    }
    int32_t a, b;
    memcpy(&a, now, sizeof a);
    memcpy(&b, was, sizeof b);
    if (a == b) continue;
    std::string text = format_value(row, a);
    // Empty means the value is outside the row's limits; the file keeps its old line.
    if (text.empty()) continue;
    launcher_ini_kv_write(path, row.section, row.key, text.c_str());
  }
  // The table loop already covers SourceP1 and SourceP2; this keeps a second pair of keys in step.
  // Changing player one from 1 to 2 writes "SourceP1 = 2" and then "EnableGamepad1 = true", while
  // 0 and 1 both give "false".
  for (int p = 0; p < 2; p++) {
    if (settings->Source[p] == snapshot->Source[p]) continue;
    launcher_ini_kv_write(path, "GamepadMap", p == 0 ? "EnableGamepad1" : "EnableGamepad2",
                          settings->Source[p] == 2 ? "true" : "false");
  }
}

// ---- In-place key writer --------------------------------------------------

namespace {

// The file's lines: LF, CR LF and a lone CR (old Mac editors) all end one.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find_first_of("\r\n", pos);
    lines.push_back(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (nl == std::string::npos) break;
    pos = nl + 1;
    // Steps over the LF of a CR LF pair, which would otherwise show up as an extra empty line.
    if (text[nl] == '\r' && pos < text.size() && text[pos] == '\n') pos++;
  }
  return lines;
}

bool kv_valid(const char* path, const LauncherIniKv& kv) {
  if (!kv.section || !kv.key) {
    ini_error(path, "missing path, section or key");
    return false;
  }
  const char* value = kv.value ? kv.value : "";
  // A line break would split the entry into several lines, and a ']' would end the section name
  // early when the header is read back.
  if (has_crlf(kv.section) || has_crlf(kv.key) || has_crlf(value) || strchr(kv.section, ']')) {
    ini_error(path, "section, key or value holds a line break (or the section a ']')");
    return false;
  }
  // The 3 stands for " = " and the 2 for the brackets. With the six-letter key "Volume" the value
  // may have up to 758 characters, since 6 + 3 + 758 is 767.
  if (strlen(kv.key) + 3 + strlen(value) > 767 || strlen(kv.section) + 2 > 95) {
    ini_error(path, "line too long");
    return false;
  }
  return true;
}

// Sets one key in the lines, as launcher_ini_kv_write describes.
void apply_kv(std::vector<std::string>& lines, const char* section, const char* key, const char* value) {
  std::string new_line = std::string(key) + " = " + value;
  std::string header = std::string("[") + section + "]";
  auto skip_blanks = [](const std::string& l) {
    size_t i = 0;
    while (i < l.size() && is_blank(l[i])) i++;
    return i;
  };
  auto is_header = [&](const std::string& l) {
    size_t i = skip_blanks(l);
    return i < l.size() && l[i] == '[';
  };
  auto is_blank_line = [&](const std::string& l) { return skip_blanks(l) == l.size(); };
  size_t klen = strlen(key);
  // Key (ignoring case) at `i`, then blanks and '='.
  auto key_then_eq = [&](const std::string& l, size_t i) {
    // The subtraction cannot wrap, as callers pass an index no greater than the line's size.
    // Requiring '=' after the blanks keeps "Volume2 = 5" from matching the key Volume.
    if (l.size() - i < klen || strncasecmp(l.c_str() + i, key, klen) != 0) return false;
    i += klen;
    while (i < l.size() && is_blank(l[i])) i++;
    return i < l.size() && l[i] == '=';
  };
  if (lines.empty()) {
    lines.push_back(header);
    lines.push_back(new_line);
  } else {
    size_t slen = strlen(section);
    // lines.size() stands for "not found", here and for hit below.
    size_t sec = lines.size();
    for (size_t i = 0; i < lines.size(); i++) {
      const std::string& l = lines[i];
      size_t b = skip_blanks(l);
      if (b >= l.size() || l[b] != '[') continue;
      size_t close = l.find(']', b + 1);
      std::string name = l.substr(b + 1, close == std::string::npos ? std::string::npos : close - b - 1);
      if (name.size() == slen && strncasecmp(name.c_str(), section, slen) == 0) {
        sec = i;
        break;
      }
    }
    if (sec == lines.size()) {
      // Sets the new section off with an empty line unless the file already ends in one.
      if (!lines.back().empty()) lines.emplace_back();
      lines.push_back(header);
      lines.push_back(new_line);
    } else {
      size_t body_end = sec + 1;
      while (body_end < lines.size() && !is_header(lines[body_end])) body_end++;
      size_t hit = lines.size();
      for (size_t i = sec + 1; i < body_end && hit == lines.size(); i++) {
        size_t b = skip_blanks(lines[i]);
        if (b < lines[i].size() && lines[i][b] == '#') continue;
        if (key_then_eq(lines[i], b)) hit = i;
      }
      // Second pass, run when no live line matched: "# Volume = 80" is turned into the new setting
      // in place, next to any notes around it.
      for (size_t i = sec + 1; i < body_end && hit == lines.size(); i++) {
        size_t b = skip_blanks(lines[i]);
        if (b >= lines[i].size() || lines[i][b] != '#') continue;
        b++;
        while (b < lines[i].size() && is_blank(lines[i][b])) b++;
        if (key_then_eq(lines[i], b)) hit = i;
      }
      if (hit != lines.size()) {
        // The whole line is replaced, so its indentation and anything after the old value go too.
        lines[hit] = new_line;
      } else {
        // Inserts after the last line that is not blank, keeping the gap before the next header.
        // With the header at index 4, keys at 5 and 6 and a blank at 7, the new line goes in at 7.
        // An empty section gets it right below its header.
        size_t at = sec + 1;
        for (size_t i = sec + 1; i < body_end; i++)
          if (!is_blank_line(lines[i])) at = i + 1;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), new_line);
      }
    }
  }

}

}  // namespace

int launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value) {
  LauncherIniKv kv{section, key, value};
  return launcher_ini_kv_write_many(path, &kv, 1);
}

int launcher_ini_kv_write_many(const char* path, const LauncherIniKv* kvs, int count) {
  if (!path || !*path || !kvs || count < 1) {
    ini_error(path, "missing path, section or key");
    return 0;
  }
  // All entries are checked before the file is touched, so one bad entry refuses the whole batch.
  for (int i = 0; i < count; i++)
    if (!kv_valid(path, kvs[i])) return 0;

  // Read the whole file; a file that exists but cannot be read is kept as is.
  std::string text;
  int rerr = 0;
  FileReadStatus rs = read_regular_file(path, kTextFileMaxBytes, &text, &rerr);
  strip_utf8_bom(&text);
  // kMissing passes through: with no lines, apply_kv starts the file from a header and the key.
  if (rs != FileReadStatus::kOk && rs != FileReadStatus::kMissing) {
    ini_error(path, rs == FileReadStatus::kReadFailed ? "the existing file cannot be read"
                                                       : file_read_status_text(rs, rerr).c_str());
    return 0;
  }
  std::vector<std::string> lines = split_lines(text);
  // Entries work on the same lines in order, so a repeated key ends up with the later value. A
  // null value is written as an empty one.
  for (int i = 0; i < count; i++) apply_kv(lines, kvs[i].section, kvs[i].key, kvs[i].value ? kvs[i].value : "");

  std::string out;
  // Each line gets a plain LF, so a file with CR LF or CR endings is converted by its first write.
  for (const auto& l : lines) {
    out += l;
    out += '\n';
  }
  return halvex_write_file_atomic(path, out.data(), out.size(), "[ini]") ? 1 : 0;
}

// ---- Host readers ---------------------------------------------------------

namespace {

// Finds the first value of section/key (exact case) in g_config_path.
bool host_find(const char* section, const char* key, std::string* value) {
  if (!section || !key) return false;
  std::string text;
  if (read_regular_file(g_config_path, kTextFileMaxBytes, &text) != FileReadStatus::kOk) return false;
  strip_utf8_bom(&text);
  std::string current;
  for (const std::string& line : split_lines(text)) {
    std::string l = line.substr(0, 255);  // the reader's line length
    const char* p = l.c_str();
    while (*p == ' ' || *p == '\t') p++;
    if (!*p || *p == '#' || *p == ';') continue;
    if (*p == '[') {
      const char* close = strchr(p, ']');
      // A header without ']' is skipped and the previous section stays in force, unlike in the
      // launcher's loader.
      if (close) {
        current.assign(p + 1, close);
        if (current.size() > 127) current.resize(127);
      }
      continue;
    }
    // Lines ahead of the first header have an empty current section, so they match just a request
    // for section "".
    if (current != section) continue;
    const char* eq = strchr(p, '=');
    if (!eq) continue;
    const char* kend = eq;
    while (kend > p && (kend[-1] == ' ' || kend[-1] == '\t')) kend--;
    if (std::string(p, kend) != key) continue;
    const char* v = eq + 1;
    while (*v == ' ' || *v == '\t') v++;
    // Trailing blanks stay in the value; ini_read_string strips them and strtol stops at them.
    value->assign(v);
    return true;
  }
  return false;
}

}  // namespace

// Returns 1 and sets *out when a number was found, else 0 with *out untouched. Parsing stops at
// the first non-digit, so "44100 ; Hz" gives 44100.
int ini_read_int(const char* section, const char* key, int* out) {
  std::string v;
  if (!out || !host_find(section, key, &v)) return 0;
  const char* s = v.c_str();
  char* end = nullptr;
  errno = 0;
  long n = strtol(s, &end, 10);
  if (end == s) return 0;  // no digits: nothing was parsed
  // Clamps instead of failing: strtol itself stops at the limits of long, and these lines narrow
  // the result to int.
  if (n > INT_MAX) n = INT_MAX;
  if (n < INT_MIN) n = INT_MIN;
  *out = static_cast<int>(n);
  return 1;
}

// The caller's buffer must hold 128 bytes, 127 characters and the NUL, as no size is passed. A key
// with an empty value counts as found and gives an empty string.
int ini_read_string(const char* section, const char* key, char* out) {
  std::string v;
  if (!out || !host_find(section, key, &v)) return 0;
  while (!v.empty() && (v.back() == '\t' || v.back() == '\n' || v.back() == '\r' || v.back() == ' ')) v.pop_back();
  if (v.size() > 127) v.resize(127);
  memcpy(out, v.c_str(), v.size() + 1);
  return 1;
}
