// Media of other consoles: disc sets and disc identity, memory cards and
// Transfer Paks, and the game password record. All of it stays inert for a
// descriptor that offers none of it.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>
#include <string>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_digest.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/lm_files.h"
#include "base/file_read.h"

namespace {

bool nonempty(const char* s) { return s && *s; }

bool in_set(const LauncherModel* m, int i) { return m && m->discs && i >= 0 && i < m->disc_count; }

int number_of(const LauncherModel* m, int i) {
  int n = m->discs[i].number;
  return n > 0 ? n : i + 1;
}

// A disc image that can be read: a regular file (checked without blocking).
bool opens(const char* path) {
  if (!nonempty(path)) return false;
  RegularFile f;
  if (regular_file_open(path, UINT64_MAX, &f) != FileReadStatus::kOk) return false;
  ::close(f.fd);
  return true;
}

bool disc_based(const LauncherModel* m) { return m->profile && m->profile->disc_based; }

}  // namespace

// ---- disc sets ----

int launcher_model_disc_count(const LauncherModel* m) { return m ? m->disc_count : 0; }

int launcher_model_disc_number(const LauncherModel* m, int i) { return in_set(m, i) ? number_of(m, i) : 0; }

const char* launcher_model_disc_label(LauncherModel* m, int i) {
  if (!in_set(m, i)) return "";
  if (nonempty(m->discs[i].label)) return m->discs[i].label;
  std::snprintf(m->disc_labels[i], sizeof m->disc_labels[i], "Disc %d", number_of(m, i));
  return m->disc_labels[i];
}

const char* launcher_model_disc_path(const LauncherModel* m, int i) {
  if (!in_set(m, i)) return "";
  if (m->disc_paths[i][0]) return m->disc_paths[i];
  return nonempty(m->discs[i].default_path) ? m->discs[i].default_path : "";
}

bool launcher_model_disc_ready(const LauncherModel* m, int i) { return opens(launcher_model_disc_path(m, i)); }

int launcher_model_discs_ready_count(const LauncherModel* m) {
  int n = 0;
  for (int i = 0; m && i < m->disc_count; ++i) n += launcher_model_disc_ready(m, i) ? 1 : 0;
  return n;
}

int launcher_model_disc_selected(const LauncherModel* m) {
  if (!m || m->disc_count <= 0) return -1;
  return std::clamp(static_cast<int>(m->disc_selected), 0, m->disc_count - 1);
}

const char* launcher_model_disc_suggested_name(const LauncherModel* m, int i) {
  if (!in_set(m, i) || !nonempty(m->discs[i].default_path)) return "";
  const char* p = m->discs[i].default_path;
  const char* a = std::strrchr(p, '/');
  const char* b = std::strrchr(p, '\\');
  const char* sep = a > b ? a : b;
  return sep ? sep + 1 : p;
}

void launcher_model_select_disc(LauncherModel* m, int i) {
  if (!in_set(m, i) || i == m->disc_selected) return;
  m->disc_selected = i;
  std::string path = launcher_model_disc_path(m, i);
  launcher_model_set_rom(m, path.c_str());
}

void lm_update_disc_choice(LauncherModel* m) {
  if (!m) return;
  if (!m->discs || m->disc_count <= 0) {
    m->disc_selected = -1;
  } else {
    if (m->disc_selected < 0 || m->disc_selected >= m->disc_count) m->disc_selected = 0;
    if (m->rom_path[0]) {
      char stem[128], other[128];
      lm_path_stem(m->rom_path, stem);
      int found = -1;
      for (int i = 0; i < m->disc_count && found < 0; ++i) {
        const char* p = launcher_model_disc_path(m, i);
        if (!*p) continue;
        lm_path_stem(p, other);
        if (std::strcmp(p, m->rom_path) == 0 || (stem[0] && std::strcmp(stem, other) == 0)) found = i;
      }
      if (found >= 0)
        m->disc_selected = found;
      else if (m->rom_chosen)
        lm_copy_str(m->disc_paths[m->disc_selected], sizeof m->disc_paths[0], m->rom_path);
    }
    m->settings.DiscSlot = number_of(m, m->disc_selected);
  }
  if (!disc_based(m)) return;
  LauncherDiscIdentity& id = m->disc_identity;
  id = LauncherDiscIdentity{};
  if (!m->rom_chosen) return;
  unsigned char rec[kDiscIdentityRecordBytes] = {0};
  if (m->disc_identify && m->disc_identify(m->rom_path, rec)) {
    auto text = [&](char* dst, size_t cap, int off, int len) {
      lm_copy_str(dst, cap, std::string(reinterpret_cast<const char*>(rec + off), strnlen(reinterpret_cast<const char*>(rec + off), len)).c_str());
    };
    auto i32 = [&](int off) {
      int32_t v;
      std::memcpy(&v, rec + off, 4);
      return v;
    };
    text(id.serial, sizeof id.serial, 0, 15);
    text(id.region, sizeof id.region, 16, 7);
    id.recognised = i32(24) != 0;
    id.verdict = i32(28);
    id.verdict_detail = i32(32);
    id.netplay_ready = i32(36);
    text(id.title, sizeof id.title, 40, 64);
    text(id.detail, sizeof id.detail, 105, 159);
    id.extra = i32(268);
    id.sbi_state = i32(272);
    id.track_count = i32(276);
    text(id.layout_note, sizeof id.layout_note, 280, 159);
    return;
  }
  lm_copy_str(id.serial, sizeof id.serial, "SZZZ-00000");
  lm_copy_str(id.region, sizeof id.region, nonempty(m->region) ? m->region : "NTSC-U");
  id.recognised = true;
  id.verdict = 1;
}

void launcher_model_set_disc_path(LauncherModel* m, int i, const char* path) {
  if (!in_set(m, i)) return;
  std::string use = path ? path : "";
  size_t n = use.size();
  if (n >= 4 && strcasecmp(use.c_str() + n - 4, ".sbi") == 0) {
    m->status_text[0] = 0;
    std::string disc = launcher_model_disc_path(m, i);
    if (disc.empty() || !m->sbi_handler) {
      lm_copy_str(m->status_text, sizeof m->status_text,
                  "Select a supported disc first, then select its matching SBI file.");
      return;
    }
    char out[512] = {0};
    if (!m->sbi_handler(disc.c_str(), use.c_str(), out, sizeof out, m->status_text, sizeof m->status_text)) return;
    use = out;
  }
  lm_copy_str(m->disc_paths[i], sizeof m->disc_paths[i], use.c_str());
  if (i == m->disc_selected) {
    std::string p = launcher_model_disc_path(m, i);
    launcher_model_set_rom(m, p.c_str());
  }
}

namespace {

// Replaces every "<word><sep><from>" not followed by a digit (the word
// compared without regard to case) with the word and separator as written
// followed by `to`. Empty when nothing was replaced.
std::string replace_disc_number(const std::string& src, const char* word, const char* sep, int from, int to) {
  std::string pat_tail = std::string(sep) + std::to_string(from);
  size_t wl = std::strlen(word);
  std::string out;
  bool any = false;
  size_t i = 0;
  while (i < src.size()) {
    bool hit = i + wl + pat_tail.size() <= src.size() && strncasecmp(src.c_str() + i, word, wl) == 0 &&
               src.compare(i + wl, pat_tail.size(), pat_tail) == 0;
    size_t end = i + wl + pat_tail.size();
    if (hit && (end >= src.size() || !std::isdigit(static_cast<unsigned char>(src[end])))) {
      out.append(src, i, wl + std::strlen(sep));
      out += std::to_string(to);
      i = end;
      any = true;
    } else {
      out += src[i++];
    }
  }
  return any ? out : std::string();
}

}  // namespace

int launcher_model_autofill_sibling_discs(LauncherModel* m) {
  if (!m || !m->discs || m->disc_count < 2) return 0;
  int source = -1;
  for (int i = 0; i < m->disc_count && source < 0; ++i)
    if (launcher_model_disc_ready(m, i)) source = i;
  if (source < 0) return 0;
  std::string src = launcher_model_disc_path(m, source);
  int from = number_of(m, source), filled = 0;
  for (int j = 0; j < m->disc_count; ++j) {
    if (j == source || launcher_model_disc_ready(m, j)) continue;
    int to = number_of(m, j);
    if (to == from) continue;
    static const char* const kWords[] = {"disc", "cd"};
    static const char* const kSeps[] = {" ", ""};
    bool done = false;
    for (const char* w : kWords)
      for (const char* sep : kSeps) {
        if (done) continue;
        std::string cand = replace_disc_number(src, w, sep, from, to);
        if (cand.empty() || cand.size() >= 512 || !opens(cand.c_str())) continue;
        launcher_model_set_disc_path(m, j, cand.c_str());
        ++filled;
        done = true;
      }
  }
  return filled;
}

bool launcher_model_netplay_disc_ok(const LauncherModel* m) {
  if (!m || !launcher_extensions_ask(m, "netplay")) return false;
  if (!disc_based(m)) return true;
  const LauncherDiscIdentity& id = m->disc_identity;
  return m->rom_chosen && id.verdict == 1 && id.netplay_ready != 0 && id.title[0];
}

const char* np_disc_note(const LauncherModel* m) {
  if (!m || !launcher_extensions_ask(m, "netplay") || launcher_model_netplay_disc_ok(m) || !disc_based(m) ||
      !m->rom_chosen)
    return "";
  const LauncherDiscIdentity& id = m->disc_identity;
  return id.layout_note[0] ? id.layout_note : id.detail;
}

// ---- memory cards ----

namespace {

void inspect_card(LauncherModel* m, int card) {
  const char* path = m->settings.MemcardPath[card];
  if (!path[0] || !m->memcard_inspect) return;
  unsigned char info[24] = {0};
  if (!m->memcard_inspect(path, info)) return;
  int32_t formatted;
  std::memcpy(&formatted, info, 4);
  uint16_t mask = 0;
  for (int b = 0; b < 15; ++b)
    if (info[8 + b]) mask = static_cast<uint16_t>(mask | (1u << b));
  m->memcard_mask[card] = mask;
  m->memcard_inspected[card] = true;
  m->memcard_formatted[card] = formatted != 0;
}

}  // namespace

void launcher_model_toggle_memcard(LauncherModel* m, int card) {
  if (!m || card < 0 || card > 1) return;
  m->settings.MemcardEnabled[card] = m->settings.MemcardEnabled[card] >= 0 ? -1 : 1;
}

void launcher_model_set_memcard_path(LauncherModel* m, int card, const char* path) {
  if (!m || card < 0 || card > 1) return;
  lm_copy_str(m->settings.MemcardPath[card], sizeof m->settings.MemcardPath[card], path);
  m->memcard_created[card] = m->memcard_inspected[card] = m->memcard_formatted[card] = false;
  inspect_card(m, card);
}

void launcher_model_new_memcard(LauncherModel* m, int card, const char* path) {
  if (!m || card < 0 || card > 1 || !nonempty(path)) return;
  if (lantrel_memcard_format_file(path) != 0) return;  // 0 on success
  launcher_model_set_memcard_path(m, card, path);
  m->memcard_created[card] = true;
}

uint16_t launcher_model_memcard_blocks_used(LauncherModel* m, int card) {
  if (!m || card < 0 || card > 1) return 0;
  if (m->memcard_inspected[card]) return m->memcard_mask[card];
  if (m->memcard_created[card] || m->memcard_inspect) return 0;
  if (m->profile && m->profile->memcard_default_inspect && m->profile->memcard_default_inspect(m, card))
    return m->memcard_mask[card];
  return card == 0 ? 0x25 : 0x09;
}

// ---- Transfer Paks ----

namespace {
bool port_ok(const LauncherModel* m, int port) { return m && port >= 0 && port < launcher_model_pak_ports(m); }
}  // namespace

void lm_inspect_tpak(LauncherModel* m, int port) {
  if (!port_ok(m, port)) return;
  std::memset(m->tpak_info[port], 0, sizeof m->tpak_info[port]);
  m->tpak_info_ok[port] = false;
  const char* rom = m->settings.TpakRomPath[port];
  const char* save = m->settings.TpakSavePath[port];
  if (!m->tpak_inspect || !rom[0]) return;
  unsigned char info[152] = {0};
  if (!m->tpak_inspect(rom, save[0] ? save : nullptr, info)) return;
  std::memcpy(m->tpak_info[port], info, sizeof info);
  m->tpak_info_ok[port] = true;
}

bool launcher_model_tpak_enabled(const LauncherModel* m, int port) {
  if (!port_ok(m, port)) return false;
  int e = m->settings.TpakEnabled[port];
  return e > 0 || (e == 0 && m->settings.TpakRomPath[port][0]);
}

void launcher_model_toggle_tpak(LauncherModel* m, int port) {
  if (!port_ok(m, port)) return;
  m->settings.TpakEnabled[port] = launcher_model_tpak_enabled(m, port) ? -1 : 1;
}

void launcher_model_set_tpak_rom(LauncherModel* m, int port, const char* path) {
  if (!port_ok(m, port)) return;
  lm_copy_str(m->settings.TpakRomPath[port], sizeof m->settings.TpakRomPath[port], path);
  if (nonempty(path)) m->settings.TpakEnabled[port] = 1;
  lm_inspect_tpak(m, port);
}

void launcher_model_set_tpak_save(LauncherModel* m, int port, const char* path) {
  if (!port_ok(m, port)) return;
  lm_copy_str(m->settings.TpakSavePath[port], sizeof m->settings.TpakSavePath[port], path);
  lm_inspect_tpak(m, port);
}

void launcher_model_clear_tpak(LauncherModel* m, int port) {
  if (!port_ok(m, port)) return;
  m->settings.TpakRomPath[port][0] = m->settings.TpakSavePath[port][0] = 0;
  m->settings.TpakEnabled[port] = 0;
  lm_inspect_tpak(m, port);
}

// ---- game password ----

namespace {

constexpr size_t kRecordSize = 22;
// Battery saves holding a password record are small; larger files are refused.
constexpr uint64_t kPasswordSaveMaxBytes = 16u << 20;

uint8_t password_check(const uint8_t digits[12]) {
  uint32_t h = 0x9Au ^ digits[0];
  for (int i = 1; i < 12; ++i) h = (h * 33u) ^ digits[i];
  return static_cast<uint8_t>(h);
}

}  // namespace

void launcher_model_password_reload(LauncherModel* m) {
  if (!m) return;
  m->password_text[0] = 0;
  if (nonempty(m->password_save_file)) {
    FILE* f = fopen_regular(m->password_save_file, kPasswordSaveMaxBytes);
    if (!f) return;
    uint8_t rec[kRecordSize];
    bool ok = (m->password_record_offset <= 0 || std::fseek(f, m->password_record_offset, SEEK_SET) == 0) &&
              std::fread(rec, 1, kRecordSize, f) == kRecordSize;
    std::fclose(f);
    if (!ok || std::memcmp(rec, "ZAQPASS\0", 8) != 0 || rec[8] != 1) return;
    for (int i = 0; i < 12; ++i)
      if (rec[9 + i] < 1 || rec[9 + i] > 8) return;
    if (password_check(rec + 9) != rec[21]) return;
    const uint8_t* d = rec + 9;
    std::snprintf(m->password_text, sizeof m->password_text, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2], d[3], d[4],
                  d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
    return;
  }
  if (nonempty(m->password_file)) {
    FILE* f = fopen_regular(m->password_file, kTextFileMaxBytes);
    if (!f) return;
    char line[128] = "";
    if (!std::fgets(line, sizeof line, f)) line[0] = 0;
    std::fclose(f);
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    lm_copy_str(m->password_text, sizeof m->password_text, line);
  }
}

void launcher_model_password_commit(LauncherModel* m, const char* text) {
  if (!m) return;
  if (!nonempty(m->password_save_file)) {
    if (!nonempty(m->password_file)) return;
    std::string body = std::string(text ? text : "") + "\n";
    // One line, replaced whole; a file that cannot be written stays as it was.
    lm_write_file_atomic(m->password_file, body.data(), body.size());
    launcher_model_password_reload(m);
    return;
  }
  if (!nonempty(text)) return;
  uint8_t digits[12];
  int n = 0;
  for (const char* c = text; *c; ++c) {
    if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r' || *c == '-') continue;
    if (*c < '1' || *c > '8' || n == 12) return;
    digits[n++] = static_cast<uint8_t>(*c - '0');
  }
  if (n != 12) return;
  long offset = std::max<long>(0, m->password_record_offset);
  long need = std::max<long>(m->password_save_size > 0 ? m->password_save_size : 2048, offset + kRecordSize);
  if (static_cast<uint64_t>(need) > kPasswordSaveMaxBytes) return;
  // The whole save is rebuilt in memory and replaced through a temporary
  // file: a failed write keeps the old save. A save that exists but cannot
  // be read is left as it is.
  std::vector<uint8_t> save;
  FileReadStatus rs = read_regular_file(m->password_save_file, kPasswordSaveMaxBytes, &save);
  if (rs != FileReadStatus::kOk && rs != FileReadStatus::kMissing) return;
  if (rs == FileReadStatus::kMissing && !lm_file_missing(m->password_save_file)) return;
  if (save.size() < static_cast<size_t>(need)) save.resize(static_cast<size_t>(need), 0);
  uint8_t* rec = save.data() + offset;
  std::memcpy(rec, "ZAQPASS\0", 8);
  rec[8] = 1;
  std::memcpy(rec + 9, digits, 12);
  rec[21] = password_check(digits);
  lm_write_file_atomic(m->password_save_file, save.data(), save.size());
  launcher_model_password_reload(m);
}
