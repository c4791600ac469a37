// Memory cards, Transfer Paks, the game password record and the Zapper
// switches of a model. All of it stays inert for a descriptor that offers none of it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_read.h"
#include "launcher/consoles/consoles_module.h"
#include "launcher/consoles/consoles_state.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_digest.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_model.h"
#include "launcher/lm_files.h"

namespace {

// Keeps this module's data per model, beside the model and not inside it. Everything below reaches
// it through the model pointer.
LauncherModuleState<LauncherConsolesState> s_state;

bool nonempty(const char* s) { return s && *s; }

// The card's used blocks and format as the host's inspector reports them
// (24 bytes: i32 formatted at 0, one byte per block from 8); false when
// nothing could be read.
bool read_card(LauncherConsolesState& s, const char* path, int card) {
  // A failed read returns before any state is written, so callers that need the old card's flags
  // gone must clear them first.
  if (!path[0] || !s.memcard_inspect) return false;
  unsigned char info[24] = {0};
  if (!s.memcard_inspect(path, info)) return false;
  int32_t formatted;
  // Copied out because a byte array need not be aligned for a 32-bit read.
  std::memcpy(&formatted, info, 4);
  uint16_t mask = 0;
  // Bytes 8 to 22 become bits 0 to 14. If just blocks 0 and 2 are in use, the mask is 0x0005.
  for (int b = 0; b < 15; ++b)
    if (info[8 + b]) mask = static_cast<uint16_t>(mask | (1u << b));
  s.memcard_mask[card] = mask;
  s.memcard_inspected[card] = true;
  s.memcard_formatted[card] = formatted != 0;
  return true;
}

}  // namespace

LauncherConsolesState* launcher_consoles_state(const LauncherModel* m) { return &s_state.of(m); }

void launcher_consoles_forget(const LauncherModel* m) { s_state.reset(m); }

// Starts the model's state afresh, then fills it from the descriptor; a null descriptor leaves the
// reset values. The order matters: disc identification, the password reload and the card reads use
// the callbacks, paths and offset copied into the state above them.
void consoles_media_init(LauncherModel* m, const LauncherGameDesc* d) {
  LauncherConsolesState& s = s_state.reset(m);
  if (d) {
    s.password_file = d->password_file;
    s.password_label_alt = d->password_label_alt;
    s.password_save_file = d->password_save_file;
    s.password_label = d->password_label;
    s.password_save_size = d->password_save_size;
    s.password_record_offset = d->password_record_offset;
    s.cap_zapper = d->zapper;
    s.memcard_inspect = d->memcard_inspect;
    // At most four paks, the same ceiling consoles_pak_ports applies.
    s.pak_count = std::clamp(d->pak_count, 0, 4);
    s.tpak_inspect = d->tpak_inspect;
    s.disc_identify = d->disc_identify;
  }
  consoles_discs_init(m, d);
  consoles_prep_init(m, d);
  consoles_identify_disc(m);
  launcher_model_password_reload(m);
  // The result can be ignored: a card that cannot be read keeps the cleared flags from the reset.
  for (int card = 0; card < 2; ++card) read_card(s, m->settings.MemcardPath[card], card);
  consoles_bios_init(m, d);
}

// ---- disc identity ----

void consoles_identify_disc(LauncherModel* m) {
  LauncherDiscIdentity& id = s_state.of(m).disc_identity;
  // Cleared before any early return, so a model without a chosen disc does not keep the identity
  // of the previous one.
  id = LauncherDiscIdentity{};
  if (!(m->profile && m->profile->disc_based) || !m->rom_chosen) return;
  unsigned char rec[kDiscIdentityRecordBytes] = {0};
  if (s_state.of(m).disc_identify && s_state.of(m).disc_identify(m->rom_path, rec)) {
    auto text = [&](char* dst, size_t cap, int off, int len) {
      // strnlen stops at the field's length even when the text has no terminator; lm_copy_str then
      // cuts it to the destination's size.
      lm_copy_str(dst, cap, std::string(reinterpret_cast<const char*>(rec + off), strnlen(reinterpret_cast<const char*>(rec + off), len)).c_str());
    };
    auto i32 = [&](int off) {
      int32_t v;
      std::memcpy(&v, rec + off, 4);
      return v;
    };
    // The offsets are the record's fixed layout and must match what the callback writes. Texts
    // leave room for a terminator: the title takes bytes 40 to 103 and the next field starts at
    // 105. The last field ends at byte 438, so the record must hold at least 439 bytes.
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
  // Reached when there is no identifying callback or it reports failure. The disc then counts as
  // recognised with verdict 1, and its region is the model's own or NTSC-U if that is empty.
  lm_copy_str(id.serial, sizeof id.serial, "SZZZ-00000");
  lm_copy_str(id.region, sizeof id.region, nonempty(m->region) ? m->region : "NTSC-U");
  id.recognised = true;
  id.verdict = 1;
}


// ---- memory cards ----

void launcher_model_toggle_memcard(LauncherModel* m, int card) {
  if (!m || card < 0 || card > 1) return;
  // Zero counts as on, so the first toggle of a card still at 0 gives -1, off. The next one gives
  // 1.
  m->settings.MemcardEnabled[card] = m->settings.MemcardEnabled[card] >= 0 ? -1 : 1;
}

void launcher_model_set_memcard_path(LauncherModel* m, int card, const char* path) {
  if (!m || card < 0 || card > 1) return;
  LauncherConsolesState& s = s_state.of(m);
  lm_copy_str(m->settings.MemcardPath[card], sizeof m->settings.MemcardPath[card], path);
  // Cleared before the read because read_card sets flags on success only; otherwise a card that
  // cannot be read would show the state of the one it replaced.
  s.memcard_created[card] = s.memcard_inspected[card] = s.memcard_formatted[card] = false;
  read_card(s, m->settings.MemcardPath[card], card);
}

void launcher_model_new_memcard(LauncherModel* m, int card, const char* path) {
  if (!m || card < 0 || card > 1 || !nonempty(path)) return;
  if (lantrel_memcard_format_file(path) != 0) return;  // 0 on success
  // Setting the path clears memcard_created, so the flag must be raised after this call.
  launcher_model_set_memcard_path(m, card, path);
  s_state.of(m).memcard_created[card] = true;
}

// Returns one bit per used block, from the best source at hand. An inspected card gives its real
// mask. A card just created, or one the host's inspector could not read, counts as empty. Without
// an inspector the profile may fill the mask itself, and failing that a fixed pattern is shown:
// 0x25 sets blocks 0, 2 and 5, and 0x09 sets blocks 0 and 3.
uint16_t launcher_model_memcard_blocks_used(LauncherModel* m, int card) {
  if (!m || card < 0 || card > 1) return 0;
  LauncherConsolesState& s = s_state.of(m);
  if (s.memcard_inspected[card]) return s.memcard_mask[card];
  if (s.memcard_created[card] || s.memcard_inspect) return 0;
  if (m->profile && m->profile->memcard_default_inspect && m->profile->memcard_default_inspect(m, card))
    return s.memcard_mask[card];
  return card == 0 ? 0x25 : 0x09;
}

// ---- Transfer Paks ----

namespace {

// Guards the per-port arrays below. The limit follows the current player count, so a port can stop
// being valid while its settings remain.
bool port_ok(const LauncherModel* m, int port) { return m && port >= 0 && port < launcher_model_pak_ports(m); }

}  // namespace

// Counts the ports that can take a pak. Four PlayStation players without a multitap come down to
// 2. With per-player paks, six players give 4 ports; otherwise three players and a pak_count of 1
// give 1.
int consoles_pak_ports(const LauncherModel* m) {
  int n = std::clamp(static_cast<int>(m->players), 1, 8);
  bool psx = m->profile && m->profile->id && !std::strcmp(m->profile->id, "psx");
  if (psx && n > 2 && !launcher_model_multitap_enabled(m)) n = 2;
  if (m->profile && m->profile->per_player_paks) return std::min(n, 4);
  return std::clamp(std::min(n, static_cast<int>(s_state.of(m).pak_count)), 0, 4);
}

// The setting has three states: positive is on, negative is off, and 0 follows the ROM path, so a
// port with a ROM chosen is on until someone switches it off.
bool consoles_pak_enabled(const LauncherModel* m, int port) {
  if (!port_ok(m, port)) return false;
  int e = m->settings.TpakEnabled[port];
  return e > 0 || (e == 0 && m->settings.TpakRomPath[port][0]);
}

void consoles_toggle_pak(LauncherModel* m, int port) {
  if (!port_ok(m, port)) return;
  // Stores an explicit 1 or -1, after which the ROM path no longer decides.
  m->settings.TpakEnabled[port] = consoles_pak_enabled(m, port) ? -1 : 1;
}

// Refreshes what is known about the port's cartridge. The old details go first, so a missing ROM,
// a missing callback or a failed inspection leaves tpak_info_ok false with zeroed data.
void lm_inspect_tpak(LauncherModel* m, int port) {
  if (!port_ok(m, port)) return;
  LauncherConsolesState& s = s_state.of(m);
  std::memset(s.tpak_info[port], 0, sizeof s.tpak_info[port]);
  s.tpak_info_ok[port] = false;
  const char* rom = m->settings.TpakRomPath[port];
  const char* save = m->settings.TpakSavePath[port];
  if (!s.tpak_inspect || !rom[0]) return;
  // The callback writes to a local buffer so that a failure halfway leaves nothing behind in the
  // state.
  unsigned char info[152] = {0};
  if (!s.tpak_inspect(rom, save[0] ? save : nullptr, info)) return;
  std::memcpy(s.tpak_info[port], info, sizeof info);
  s.tpak_info_ok[port] = true;
}

void launcher_model_set_tpak_rom(LauncherModel* m, int port, const char* path) {
  if (!port_ok(m, port)) return;
  lm_copy_str(m->settings.TpakRomPath[port], sizeof m->settings.TpakRomPath[port], path);
  // Choosing a ROM switches the port on even if it was off; an empty path leaves the switch alone.
  if (nonempty(path)) m->settings.TpakEnabled[port] = 1;
  lm_inspect_tpak(m, port);
}

void launcher_model_set_tpak_save(LauncherModel* m, int port, const char* path) {
  if (!port_ok(m, port)) return;
  lm_copy_str(m->settings.TpakSavePath[port], sizeof m->settings.TpakSavePath[port], path);
  // The inspection takes the save together with the ROM, so a new save calls for a new look.
  lm_inspect_tpak(m, port);
}

void launcher_model_clear_tpak(LauncherModel* m, int port) {
  if (!port_ok(m, port)) return;
  m->settings.TpakRomPath[port][0] = m->settings.TpakSavePath[port][0] = 0;
  // Back to 0 rather than -1, so a setting left at 0 follows the path again.
  m->settings.TpakEnabled[port] = 0;
  lm_inspect_tpak(m, port);
}

// ---- game password ----

namespace {

// Eight bytes of marker, one byte that must be 1, twelve digits and one check byte: 8 + 1 + 12 +
// 1.
constexpr size_t kRecordSize = 22;
// Battery saves holding a password record are small; larger files are refused.
constexpr uint64_t kPasswordSaveMaxBytes = 16u << 20;

// Mixes the digits in order and keeps the low byte. It takes values 1 to 8, not characters. For
// digits starting 1, 2: 0x9A ^ 1 = 155, then 155 * 33 ^ 2 = 5113, and so on. Reload and commit
// must share this, or saved records are rejected.
uint8_t password_check(const uint8_t digits[12]) {
  uint32_t h = 0x9Au ^ digits[0];
  for (int i = 1; i < 12; ++i) h = (h * 33u) ^ digits[i];
  return static_cast<uint8_t>(h);
}

}  // namespace

void launcher_model_password_reload(LauncherModel* m) {
  if (!m) return;
  LauncherConsolesState& s = s_state.of(m);
  // Emptied first, so each early return below leaves a blank password and not a stale one.
  s.password_text[0] = 0;
  // A save file takes precedence: once one is named, the text file is not consulted, even if the
  // record is missing or invalid.
  if (nonempty(s.password_save_file)) {
    FILE* f = fopen_regular(s.password_save_file, kPasswordSaveMaxBytes);
    if (!f) return;
    uint8_t rec[kRecordSize];
    // An offset of 0 or less means the start of the file. A file too short to hold the 22 bytes
    // fails here.
    bool ok = (s.password_record_offset <= 0 || std::fseek(f, s.password_record_offset, SEEK_SET) == 0) &&
              std::fread(rec, 1, kRecordSize, f) == kRecordSize;
    std::fclose(f);
    // The marker includes its closing zero byte, hence memcmp over 8 bytes and not a string
    // comparison.
    if (!ok || std::memcmp(rec, "ZAQPASS\0", 8) != 0 || rec[8] != 1) return;
    for (int i = 0; i < 12; ++i)
      if (rec[9 + i] < 1 || rec[9 + i] > 8) return;
    if (password_check(rec + 9) != rec[21]) return;
    const uint8_t* d = rec + 9;
    // Each digit is 1 to 8 by now, so the text is 14 characters, as in 1234-5678-1234.
    std::snprintf(s.password_text, sizeof s.password_text, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2], d[3], d[4],
                  d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
    return;
  }
  if (nonempty(s.password_file)) {
    FILE* f = fopen_regular(s.password_file, kTextFileMaxBytes);
    if (!f) return;
    char line[128] = "";
    // An empty file leaves the buffer undefined to rely on, so it is made an empty line.
    if (!std::fgets(line, sizeof line, f)) line[0] = 0;
    std::fclose(f);
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    lm_copy_str(s.password_text, sizeof s.password_text, line);
  }
}

// Stores the password where launcher_model_password_reload looks for it. For a text file, null or
// empty text writes a blank line and so clears it; for a save file, empty or malformed text
// changes nothing.
void launcher_model_password_commit(LauncherModel* m, const char* text) {
  if (!m) return;
  LauncherConsolesState& s = s_state.of(m);
  if (!nonempty(s.password_save_file)) {
    if (!nonempty(s.password_file)) return;
    std::string body = std::string(text ? text : "") + "\n";
    // One line, replaced whole; a file that cannot be written stays as it was.
    lm_write_file_atomic(s.password_file, body.data(), body.size());
    // Reading back shows what the file really holds, also after a failed write.
    launcher_model_password_reload(m);
    return;
  }
  if (!nonempty(text)) return;
  uint8_t digits[12];
  int n = 0;
  for (const char* c = text; *c; ++c) {
    // Separators are skipped, so the dashed form that the reload produces can be entered again.
    if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r' || *c == '-') continue;
    // A character outside 1 to 8, or a thirteenth digit, drops the whole entry before anything is
    // written.
    if (*c < '1' || *c > '8' || n == 12) return;
    digits[n++] = static_cast<uint8_t>(*c - '0');
  }
  if (n != 12) return;
  long offset = std::max<long>(0, s.password_record_offset);
  // The save is at least its declared size, or 2048 bytes without one, and long enough for the
  // record. With no size and an offset of 2040 that is 2040 + 22 = 2062.
  long need = std::max<long>(s.password_save_size > 0 ? s.password_save_size : 2048, offset + kRecordSize);
  if (static_cast<uint64_t>(need) > kPasswordSaveMaxBytes) return;
  // The whole save is rebuilt in memory and replaced through a temporary
  // file: a failed write keeps the old save. A save that exists but cannot
  // be read is left as it is.
  std::vector<uint8_t> save;
  FileReadStatus rs = read_regular_file(s.password_save_file, kPasswordSaveMaxBytes, &save);
  if (rs != FileReadStatus::kOk && rs != FileReadStatus::kMissing) return;
  // A second check that the file is truly absent before a new save is created in its place.
  if (rs == FileReadStatus::kMissing && !lm_file_missing(s.password_save_file)) return;
  // Grows a short save with zeros and never shrinks a longer one, which keeps the 22 bytes written
  // below inside the buffer.
  if (save.size() < static_cast<size_t>(need)) save.resize(static_cast<size_t>(need), 0);
  // Taken after the resize, which may move the buffer.
  uint8_t* rec = save.data() + offset;
  std::memcpy(rec, "ZAQPASS\0", 8);
  rec[8] = 1;
  std::memcpy(rec + 9, digits, 12);
  rec[21] = password_check(digits);
  lm_write_file_atomic(s.password_save_file, save.data(), save.size());
  launcher_model_password_reload(m);
}

// ---- Zapper switches ----

void launcher_model_toggle_zapper_mouse(LauncherModel* m) {
  if (!m) return;
  LauncherConsolesState& s = s_state.of(m);
  // A descriptor without Zapper support leaves the switches as they are.
  if (!s.cap_zapper) return;
  s.zapper_mouse = !s.zapper_mouse;
  // The binding call takes both switches, so the unchanged one is passed along.
  launcher_binds_set_zapper(m, s.zapper_mouse, s.zapper_crosshair);
}

void launcher_model_toggle_zapper_crosshair(LauncherModel* m) {
  if (!m) return;
  LauncherConsolesState& s = s_state.of(m);
  if (!s.cap_zapper) return;
  s.zapper_crosshair = !s.zapper_crosshair;
  launcher_binds_set_zapper(m, s.zapper_mouse, s.zapper_crosshair);
}
