/*
 * Keeps controller button bindings in memory and in an INI file, with one store per binding spec.
 * Each public call goes through ensure_init, which finds the spec's store and reads the file if
 * needed; lookups then use memory, and changes rewrite the whole file at once. A store holds base
 * bindings plus one mapping per device guid, which starts as a copy of the base. The stores are
 * plain globals without locking, so calls must not overlap between threads.
 */
#include "launcher/pad_binds.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/lm_files.h"
#include "base/file_read.h"

namespace {

// A slot belongs to a spec by the spec's address, and a null spec marks it free. Slots are not
// released in normal use, so a spec object must outlive its use here.
PadBindsStore s_stores[LTL_PAD_MAX_STORES];

// Bounds the loops over a spec's buttons: a negative count acts as 0 and a large one is cut to the
// size of the store's arrays.
int button_count(const PadBindsSpec* spec) {
  if (spec->count < 0) return 0;
  return std::min<int>(spec->count, LTL_PAD_MAX_BUTTONS);
}

// Returns an empty string, not null, for a missing default, so results can be compared and copied
// directly.
const char* default_of(const PadBindsSpec* spec, int b) {
  if (!spec->defaults || !spec->defaults[b]) return "";
  return spec->defaults[b];
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

void set_source(char* dst, const std::string& v) { lm_copy_str(dst, 48, v.c_str()); }

// Compares guids exactly. Those read from the file were lower-cased by load_ini.
PadMapping* find_map(PadBindsStore* st, const char* guid) {
  if (!guid || !*guid) return nullptr;
  for (auto& m : st->maps)
    if (m.used && std::strcmp(m.guid, guid) == 0) return &m;
  return nullptr;
}

// Returns the existing mapping or claims a free slot, and null when all are taken. A new mapping
// copies the base bindings as they stand now, with the spec default where a base entry is empty;
// later changes to the base do not reach it.
PadMapping* alloc_map(PadBindsStore* st, const char* guid) {
  if (PadMapping* m = find_map(st, guid)) return m;
  for (auto& m : st->maps) {
    if (m.used) continue;
    std::memset(&m, 0, sizeof m);
    m.used = 1;
    m.deadzone = static_cast<int32_t>(st->spec->default_deadzone);
    lm_copy_str(m.guid, sizeof m.guid, guid);
    int n = button_count(st->spec);
    for (int b = 0; b < n; ++b)
      set_source(m.sources[b], st->base_sources[b][0] ? st->base_sources[b] : default_of(st->spec, b));
    return &m;
  }
  return nullptr;
}

// Stores one "key = source" pair; unknown keys are ignored. Only the first source of a comma list
// is kept, so "A = B, x" stores "b" for key "a". "none" and "disabled" become an empty string, the
// form used for unbound. Since the key is lower-cased, the spec's own keys must be in lower case.
void parse_mapping_line(const PadBindsSpec* spec, char (*sources)[48], const std::string& key,
                        const std::string& value) {
  std::string k = lower(key.substr(0, 31));
  int n = button_count(spec);
  for (int b = 0; b < n; ++b) {
    if (k != spec->keys[b]) continue;
    std::string v = value.substr(0, 47);
    size_t comma = v.find(',');
    if (comma != std::string::npos) v = v.substr(0, comma);
    v = lower(trim(v));
    if (v == "none" || v == "disabled") v.clear();
    set_source(sources[b], v);
    return;
  }
}

bool is_store_section(const std::string& name) {
  return name == "mapping" || name.rfind("mapping.", 0) == 0 || name == "gamepads";
}

// Expects a line starting with '['. "[Mapping.ABC] x" gives "mapping.abc", so section names are
// matched without regard to case.
std::string section_name(const std::string& line) {
  std::string s = line.substr(1);
  size_t close = s.find(']');
  if (close != std::string::npos) s = s.substr(0, close);
  return lower(s.substr(0, 95));
}

// Stores whose file exists but could not be read: never written, so the
// user's file is not replaced by defaults (indexed like s_stores).
bool s_unreadable[LTL_PAD_MAX_STORES];

// Works out the slot number by pointer difference, so it accepts only pointers into s_stores.
bool& unreadable(const PadBindsStore* st) { return s_unreadable[st - s_stores]; }

// False when the file could not be opened (missing or refused).
bool load_ini(PadBindsStore* st) {
  const PadBindsSpec* spec = st->spec;
  int n = button_count(spec);
  // Defaults are set and the old mappings cleared before the file is opened, so a failed load
  // still leaves a usable store.
  for (int b = 0; b < LTL_PAD_MAX_BUTTONS; ++b) set_source(st->base_sources[b], b < n ? default_of(spec, b) : "");
  std::memset(st->maps, 0, sizeof st->maps);
  FileReadStatus rs = FileReadStatus::kOk;
  int err = 0;
  FILE* f = fopen_regular(st->path, kTextFileMaxBytes, &rs, &err);
  if (!f) {
    // A missing file is the normal first run and is not reported; other failures are.
    if (rs != FileReadStatus::kMissing)
      std::fprintf(stderr, "[pad_binds] Could not read %s (%s); using the defaults, the file is left as it is\n",
                   st->path, file_read_status_text(rs, err).c_str());
    return false;
  }
  skip_utf8_bom(f);
  char buf[256];
  std::string section;
  bool in_section = false;
  while (std::fgets(buf, sizeof buf, f)) {
    std::string line = trim(buf);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      section = section_name(line);
      in_section = true;
      // "mapping." is 8 characters long, so a longer name carries a guid. If no slot is free, the
      // section's keys are skipped below because find_map returns null.
      if (section.rfind("mapping.", 0) == 0 && section.size() > 8) alloc_map(st, section.c_str() + 8);
      continue;
    }
    if (!in_section) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(line.substr(0, eq));
    std::string value = trim(line.substr(eq + 1));
    if (section == "mapping") {
      parse_mapping_line(spec, st->base_sources, key, value);
    } else if (section.rfind("mapping.", 0) == 0 && section.size() > 8) {
      PadMapping* m = find_map(st, section.c_str() + 8);
      if (!m) continue;
      std::string k = lower(key.substr(0, 31));
      if (k == "deadzone") {
        m->deadzone = std::clamp(std::atoi(value.c_str()), 0, 100);
      } else if (k == "name_custom") {
        m->name_custom = std::atoi(value.c_str()) != 0 ? 1 : 0;
      } else if (k == "name") {
        // Only fills an empty name, while a [gamepads] entry overwrites it, so a name given there
        // wins whichever section comes first.
        if (!m->name[0]) lm_copy_str(m->name, sizeof m->name, value.c_str());
      } else {
        parse_mapping_line(spec, m->sources, key, value);
      }
    } else if (section == "gamepads") {
      std::string g = lower(key.substr(0, 39));
      if (PadMapping* m = alloc_map(st, g.c_str())) lm_copy_str(m->name, sizeof m->name, value.c_str());
    }
  }
  std::fclose(f);
  return true;
}

// Repairs a row that holds another row's default while that other row holds it too, leaving two
// directions on one source. If up and down are both "dpdown", up returns to "dpup". A deliberate
// swap is kept: with up on "dpdown" and down on "dpup" no source is doubled. Empty rows are left
// unbound.
bool heal_cardinals(const PadBindsSpec* spec, char (*src)[48]) {
  int first = std::max(0, spec->cardinal_first);
  int last = std::min(first + spec->cardinal_count, button_count(spec));
  bool changed = false;
  for (int r = first; r < last; ++r) {
    const char* dr = default_of(spec, r);
    if (!src[r][0] || std::strcmp(src[r], dr) == 0) continue;
    for (int q = first; q < last; ++q) {
      if (q == r) continue;
      const char* dq = default_of(spec, q);
      if (std::strcmp(src[r], dq) == 0 && std::strcmp(src[q], dq) == 0) {
        set_source(src[r], dr);
        changed = true;
        break;
      }
    }
  }
  return changed;
}

// Without a width in the spec, the column is at least 11 wide, the length of "name_custom", and
// grows to fit the longest key.
int key_width(const PadBindsSpec* spec) {
  if (spec->key_width >= 1) return spec->key_width;
  int w = 11;
  for (int b = 0; b < button_count(spec); ++b) w = std::max<int>(w, static_cast<int>(std::strlen(spec->keys[b])));
  return w;
}

void append_line(std::string& out, const char* key, int width, const char* value) {
  char line[256];
  std::snprintf(line, sizeof line, "%-*s = %s\n", width, key, value);
  out += line;
}

// Rebuilds the file from memory: foreign lines first, then this module's sections written afresh.
// Blank lines, and comments inside its own sections, are not carried over. A store marked
// unreadable is not written at all.
void write_ini(PadBindsStore* st) {
  if (unreadable(st)) return;
  const PadBindsSpec* spec = st->spec;
  std::string out;
  // Keep every line outside our own sections.
  uint8_t* data = nullptr;
  size_t size = 0;
  if (lm_read_whole_file(st->path, &data, &size) && size > 0) {
    std::string text(reinterpret_cast<char*>(data), size);
    size_t pos = 0;
    bool skipping = false;
    while (pos < text.size()) {
      size_t nl = text.find('\n', pos);
      std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
      pos = nl == std::string::npos ? text.size() : nl + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string t = trim(line);
      if (t.empty()) continue;
      // Each section header decides anew whether the lines after it are kept. Lines before the
      // first header are kept too, so the seed's comments survive later rewrites.
      if (t[0] == '[') skipping = is_store_section(section_name(t));
      if (!skipping) out += line + "\n";
    }
  }
  // The buffer is owned here, and freeing it is harmless if the read failed and it is still null.
  std::free(data);
  // The seed text is used only when nothing was kept, as with a new file, so it is not added
  // twice.
  if (out.empty() && spec->seed) out = spec->seed;
  int w = key_width(spec);
  int n = button_count(spec);
  bool any_name = false;
  // Checked first so that no empty [gamepads] section is written.
  for (auto& m : st->maps) any_name |= m.used && m.name[0];
  if (any_name) {
    out += "[gamepads]\n";
    for (auto& m : st->maps)
      if (m.used && m.name[0]) out += lm_ini_safe(m.guid) + " = " + lm_ini_safe(m.name) + "\n";
    out += "\n";
  }
  out += "[mapping]\n";
  // An unbound entry is written as "none", which parse_mapping_line turns back into an empty
  // string.
  for (int b = 0; b < n; ++b)
    append_line(out, spec->keys[b], w, st->base_sources[b][0] ? st->base_sources[b] : "none");
  out += "\n";
  for (auto& m : st->maps) {
    if (!m.used) continue;
    out += "[mapping." + lm_ini_safe(m.guid) + "]\n";
    append_line(out, "deadzone", w, std::to_string(std::clamp(m.deadzone, 0, 100)).c_str());
    append_line(out, "name_custom", w, m.name_custom ? "1" : "0");
    for (int b = 0; b < n; ++b) append_line(out, spec->keys[b], w, m.sources[b][0] ? m.sources[b] : "none");
    out += "\n";
  }
  lm_write_file_atomic(st->path, out.data(), out.size());
}

// Tells whether any line, after leading spaces, starts with one of the spec's probe strings. That
// list must end with a null pointer, and the match is case-sensitive.
bool file_has_probe(const PadBindsSpec* spec, const char* path) {
  FILE* f = fopen_regular(path, kTextFileMaxBytes);
  if (!f) return false;
  skip_utf8_bom(f);
  char buf[256];
  bool found = false;
  while (!found && std::fgets(buf, sizeof buf, f)) {
    const char* p = buf;
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    for (const char* const* pr = spec->legacy_probe; *pr; ++pr)
      if (std::strncmp(p, *pr, std::strlen(*pr)) == 0) found = true;
  }
  std::fclose(f);
  return found;
}

// Returns the spec's ready store, or null for a null spec or when no slot is left. The file is
// read again only when forced, on first use or when the path changes; a null path means
// "input.ini" and is read again on each call.
PadBindsStore* ensure_init(const PadBindsSpec* spec, const char* path, bool force = false) {
  if (!spec) return nullptr;
  PadBindsStore* st = nullptr;
  for (auto& s : s_stores)
    if (s.spec == spec) st = &s;
  if (!st) {
    for (auto& s : s_stores)
      if (!s.spec) {
        st = &s;
        std::memset(st, 0, sizeof *st);
        st->spec = spec;
        break;
      }
  }
  if (!st) {
    std::fprintf(stderr, "[pad_binds] no free store for spec %p — raise LTL_PAD_MAX_STORES\n",
                 static_cast<const void*>(spec));
    return nullptr;
  }
  if (!force && st->ready && path && std::strcmp(path, st->path) == 0) return st;
  lm_copy_str(st->path, sizeof st->path, path ? path : "input.ini");
  bool loaded = load_ini(st);
  bool missing = !loaded && lm_file_missing(st->path);
  // A file that exists but could not be loaded blocks writing. This has to be set before the write
  // below, or defaults would replace the user's file.
  unreadable(st) = !loaded && !missing;
  bool changed = heal_cardinals(spec, st->base_sources);
  for (auto& m : st->maps)
    if (m.used) changed |= heal_cardinals(spec, m.sources);
  // Writes back for a new file, after a repair, or when the spec has probe strings and the file
  // contains none of them.
  if (missing || changed || (spec->legacy_probe && !file_has_probe(spec, st->path))) write_ini(st);
  st->ready = 1;
  return st;
}

bool has(const char* s) { return s && *s; }

}  // namespace

void ltl_pad_binds_reset_stores_for_tests() {
  // Both arrays share the same indexes, so they are cleared together.
  std::memset(s_stores, 0, sizeof s_stores);
  std::memset(s_unreadable, 0, sizeof s_unreadable);
}

// Forces a fresh read even if the store is ready, which picks up edits made to the file by others.
void ltl_pad_binds_init(const PadBindsSpec* spec, const char* path) { ensure_init(spec, path, true); }

// An unknown device, or no free store, gives the spec's default; a null spec gives 0.
int ltl_pad_binds_deadzone(const PadBindsSpec* spec, const char* path, const char* guid) {
  PadBindsStore* st = ensure_init(spec, path);
  if (!spec) return 0;
  PadMapping* m = st ? find_map(st, guid) : nullptr;
  if (!m) return static_cast<int>(spec->default_deadzone);
  return std::clamp(m->deadzone, 0, 100);
}

void ltl_pad_binds_delete(const PadBindsSpec* spec, const char* path, const char* guid) {
  PadBindsStore* st = ensure_init(spec, path);
  if (!st) return;
  PadMapping* m = find_map(st, guid);
  if (!m) return;
  // Zeroing the slot marks it free for another device, and the rewrite then drops its section from
  // the file.
  std::memset(m, 0, sizeof *m);
  write_ini(st);
}

int ltl_pad_binds_known_count(const PadBindsSpec* spec, const char* path) {
  PadBindsStore* st = ensure_init(spec, path);
  if (!st) return 0;
  int n = 0;
  for (auto& m : st->maps) n += m.used ? 1 : 0;
  return n;
}

// The index counts used slots only: with slots 0 and 2 in use, index 1 is slot 2. Deleting a
// device therefore shifts the ones after it. Returns 1 when found and 0 past the end, and either
// output may be null.
int ltl_pad_binds_known_at(const PadBindsSpec* spec, const char* path, int index, char* guid_out,
                           int guid_size, char* name_out, int name_size) {
  PadBindsStore* st = ensure_init(spec, path);
  if (!st || index < 0) return 0;
  int seen = 0;
  for (auto& m : st->maps) {
    if (!m.used) continue;
    if (seen++ != index) continue;
    if (guid_out && guid_size > 0) lm_copy_str(guid_out, static_cast<size_t>(guid_size), m.guid);
    if (name_out && name_size > 0) {
      char name[96];
      size_t glen = std::strlen(m.guid);
      // A missing name or the generic "Gamepad" would make devices look alike, so the last eight
      // characters of the guid are shown instead.
      if (m.name[0] && std::strcmp(m.name, "Gamepad") != 0)
        lm_copy_str(name, sizeof name, m.name);
      else if (glen >= 8)
        std::snprintf(name, sizeof name, "Controller \xE2\x80\xA6%s", m.guid + glen - 8);
      else
        lm_copy_str(name, sizeof name, "Controller");
      lm_copy_str(name_out, static_cast<size_t>(name_size), name);
    }
    return 1;
  }
  return 0;
}

void ltl_pad_binds_label(const PadBindsSpec* spec, const char* path, const char* guid, int button,
                         char* out, int out_size) {
  if (!out || out_size <= 0) return;
  out[0] = 0;
  PadBindsStore* st = ensure_init(spec, path);
  const char* text = "";
  // The device's own source comes first, then the base binding, then the spec default. If all are
  // empty, or the button is out of range, the text is "(unbound)".
  if (st && button >= 0 && button < button_count(spec)) {
    PadMapping* m = has(guid) ? find_map(st, guid) : nullptr;
    if (m && m->sources[button][0]) text = m->sources[button];
    else if (st->base_sources[button][0]) text = st->base_sources[button];
    else text = default_of(spec, button);
  }
  lm_copy_str(out, static_cast<size_t>(out_size), *text ? text : "(unbound)");
}

void ltl_pad_binds_name(const PadBindsSpec* spec, const char* path, const char* guid, char* out,
                        int out_size) {
  if (out && out_size > 0) out[0] = 0;
  PadBindsStore* st = ensure_init(spec, path);
  PadMapping* m = st ? find_map(st, guid) : nullptr;
  if (m && m->name[0] && out && out_size > 0) lm_copy_str(out, static_cast<size_t>(out_size), m->name);
}

int ltl_pad_binds_name_is_custom(const PadBindsSpec* spec, const char* path, const char* guid) {
  PadBindsStore* st = ensure_init(spec, path);
  PadMapping* m = st ? find_map(st, guid) : nullptr;
  return m && m->name_custom ? 1 : 0;
}

void ltl_pad_binds_remember(const PadBindsSpec* spec, const char* path, const char* guid,
                            const char* name, int deadzone) {
  if (!has(guid)) return;
  PadBindsStore* st = ensure_init(spec, path);
  PadMapping* m = st ? alloc_map(st, guid) : nullptr;
  if (!m) return;
  // A detected name does not replace one the user chose, and the generic "Gamepad" is not stored.
  // A negative deadzone below means the current value stays.
  if (has(name) && std::strcmp(name, "Gamepad") != 0 && (!m->name_custom || !m->name[0]))
    lm_copy_str(m->name, sizeof m->name, name);
  if (deadzone >= 0) m->deadzone = std::min(deadzone, 100);
  write_ini(st);
}

void ltl_pad_binds_rename(const PadBindsSpec* spec, const char* path, const char* guid,
                          const char* name) {
  if (!has(guid) || !has(name)) return;
  PadBindsStore* st = ensure_init(spec, path);
  PadMapping* m = st ? alloc_map(st, guid) : nullptr;
  if (!m) return;
  lm_copy_str(m->name, sizeof m->name, name);
  // Marks the name as chosen by the user, which stops ltl_pad_binds_remember from replacing it.
  m->name_custom = 1;
  write_ini(st);
}

void ltl_pad_binds_reset(const PadBindsSpec* spec, const char* path, const char* guid) {
  if (!has(guid)) return;
  PadBindsStore* st = ensure_init(spec, path);
  PadMapping* m = st ? alloc_map(st, guid) : nullptr;
  if (!m) return;
  // Goes back to the spec's defaults, not to the file's base bindings. The device's name and
  // deadzone are kept.
  for (int b = 0; b < button_count(spec); ++b) set_source(m->sources[b], default_of(spec, b));
  write_ini(st);
}

void ltl_pad_binds_save_profile(const PadBindsSpec* spec, const char* path, const char* guid,
                                const char* name, int custom, int deadzone) {
  if (!has(guid)) return;
  PadBindsStore* st = ensure_init(spec, path);
  PadMapping* m = st ? alloc_map(st, guid) : nullptr;
  if (!m) return;
  if (has(name)) lm_copy_str(m->name, sizeof m->name, name);
  m->name_custom = custom != 0 ? 1 : 0;
  // Here a negative deadzone selects the spec's default, unlike in ltl_pad_binds_remember, where
  // it keeps the current one.
  m->deadzone = deadzone < 0 ? static_cast<int32_t>(spec->default_deadzone) : std::clamp(deadzone, 0, 100);
  write_ini(st);
}

void ltl_pad_binds_set(const PadBindsSpec* spec, const char* path, const char* guid, int button,
                       int kind, int element, int direction) {
  // The spec is checked before button_count reads it, and the range check keeps the write inside
  // the sources array.
  if (!has(guid) || !spec || button < 0 || button >= button_count(spec)) return;
  PadBindsStore* st = ensure_init(spec, path);
  PadMapping* m = st ? alloc_map(st, guid) : nullptr;
  if (!m) return;
  std::string v;
  // Kind 1 stores SDL's button name; kind 2 stores the axis name with a sign for the direction, so
  // the left stick pushed left becomes "leftx-". Any other kind leaves the text empty, which
  // unbinds the button.
  if (kind == 1) {
    const char* s = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(element));
    v = s ? s : "";
  } else if (kind == 2) {
    const char* s = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(element));
    v = std::string(s ? s : "axis") + (direction < 0 ? "-" : "+");
  }
  set_source(m->sources[button], v.substr(0, 47));
  write_ini(st);
}

void ltl_pad_binds_sibling_path(const char* base, const char* file_name, char* out, int out_size) {
  if (!out || out_size <= 0) return;
  out[0] = 0;
  if (!has(file_name)) return;
  std::string dir;
  if (base) {
    const char* a = std::strrchr(base, '/');
    const char* b = std::strrchr(base, '\\');
    // The later of the two separators ends the directory part, and it is kept: "cfg/input.ini"
    // with "pads.ini" gives "cfg/pads.ini". Without a separator the result is the bare file name.
    const char* sep = a > b ? a : b;
    if (sep) dir.assign(base, static_cast<size_t>(sep - base + 1));
  }
  lm_copy_str(out, static_cast<size_t>(out_size), (dir + file_name).c_str());
}

// ---- console descriptions and front ends ----

namespace {
const char* const kSnesPadKeyName[] = {"up", "down", "left", "right", "select", "start",
                                       "a",  "b",    "x",    "y",     "l",      "r"};
// Runs parallel to the key names above. SNES "a" defaults to SDL "b" and "x" to "y" because the
// two layouts place those letters differently; the defaults follow the position on the pad.
const char* const kSnesPadDefaults[] = {"dpup", "dpdown", "dpleft", "dpright", "back",         "start",
                                        "b",    "a",      "y",      "x",       "leftshoulder", "rightshoulder"};
const char kSnesSeed[] =
    "; halvex input mapping. A SNES button is active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>],\n"
    "; keyed by SDL joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n";
// Maps the interface's button order to store indexes. Entry 4 gives 6, which is "a", and the last
// two give 5 and 4, "start" and "select".
const uint8_t kUiToStore[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
}  // namespace

// The address of this object identifies the SNES store, so pass this one rather than a copy.
const PadBindsSpec kSnesPadSpec = {kSnesPadKeyName, kSnesPadDefaults, 12, 4, 10, 0, kSnesSeed, nullptr, 0};

LTL_PAD_FRONT_END_IMPL(ltl_snes_pad_binds, kSnesPadSpec)

void ltl_snes_pad_binds_label(const char* path, const char* guid, int button, char* out, int size) {
  ltl_pad_binds_label(&kSnesPadSpec, path, guid, button, out, size);
}

int ltl_snes_pad_binds_index_from_ui(int ui_button) {
  return ui_button >= 0 && ui_button < 12 ? kUiToStore[ui_button] : -1;
}

// Translates an older token to the current source name, ignoring case: "L1" gives "leftshoulder".
// Unknown, empty or over-long tokens give null. The result points to static text and must not be
// freed.
const char* ltl_snes_pad_binds_legacy_token(const char* token) {
  static const char* const kLegacyToken[][2] = {
      {"dpadup", "dpup"},  {"dpaddown", "dpdown"}, {"dpadleft", "dpleft"}, {"dpadright", "dpright"},
      {"a", "a"},          {"b", "b"},             {"x", "x"},             {"y", "y"},
      {"back", "back"},    {"start", "start"},     {"guide", "guide"},     {"l1", "leftshoulder"},
      {"lb", "leftshoulder"}, {"r1", "rightshoulder"}, {"rb", "rightshoulder"}, {"l2", "lefttrigger"},
      {"r2", "righttrigger"}, {"l3", "leftstick"}, {"r3", "rightstick"}};
  if (!token || !*token || std::strlen(token) > 23) return nullptr;
  std::string t = lower(token);
  for (auto& p : kLegacyToken)
    if (t == p[0]) return p[1];
  return nullptr;
}
