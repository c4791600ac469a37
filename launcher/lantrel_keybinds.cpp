#include "launcher/lantrel_keybinds.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/lm_files.h"
#include "base/file_read.h"
#include "launcher/keybinds_file.h"

namespace {

// Register-order bit of rows 0..11 (B in bit 11 down to R in bit 0).
const int kRegisterBit[12] = {3, 11, 2, 10, 1, 0, 8, 9, 7, 6, 5, 4};

KeybindFileTable s_table = keybinds_file_defaults();
int32_t* const s_binds = s_table.rows;
char s_ini_path[512];

int base(int player) { return player == 2 ? kLantrelKeybindRows : 0; }

// Reads the bindings; false (the bindings as they were, *status and *err
// telling why) when the file is not a readable regular file of at most
// kTextFileMaxBytes.
bool load(const char* path, FileReadStatus* status, int* err) {
  FILE* f = fopen_regular(path, kTextFileMaxBytes, status, err);
  if (!f) return false;
  skip_utf8_bom(f);
  keybinds_file_read(f, s_binds);
  std::fclose(f);
  return true;
}

}  // namespace

void lantrel_keybinds_init(const char* path) {
  const char* sep = nullptr;
  if (path)
    for (const char* p = path; *p; ++p)
      if (*p == '/' || *p == '\\') sep = p;
  size_t dir_len = sep ? static_cast<size_t>(sep - path + 1) : 0;
  if (sep && dir_len + 12 + 1 <= 511)
    std::snprintf(s_ini_path, sizeof s_ini_path, "%.*skeybinds.ini", static_cast<int>(dir_len), path);
  else
    lm_copy_str(s_ini_path, sizeof s_ini_path, "keybinds.ini");
  // Only a file that is really absent is created: one that exists but cannot
  // be read (no permission, not a regular file, too large) stays as it is.
  if (lm_file_missing(s_ini_path)) {
    lantrel_keybinds_save();
    return;
  }
  FileReadStatus rs = FileReadStatus::kOk;
  int err = 0;
  if (load(s_ini_path, &rs, &err))
    std::printf("[Keybinds] Loaded %s\n", s_ini_path);
  else
    std::fprintf(stderr, "[Keybinds] Could not read %s (%s); using the default bindings, the file is left as it is\n",
                 s_ini_path, file_read_status_text(rs, err).c_str());
}

bool lantrel_keybinds_save() {
  if (!s_ini_path[0]) lm_copy_str(s_ini_path, sizeof s_ini_path, "keybinds.ini");
  std::string text = keybinds_file_text(s_binds);
  if (!lm_write_file_atomic(s_ini_path, text.data(), text.size())) return false;
  std::printf("[Keybinds] Wrote %s\n", s_ini_path);
  return true;
}

const int32_t* lantrel_keybinds_get() { return s_binds; }
int32_t lantrel_keybinds_get_button(int player, int row) {
  return (row >= 0 && row < kLantrelKeybindRows) ? s_binds[base(player) + row] : 0;
}
void lantrel_keybinds_set_button(int player, int row, int32_t scancode) {
  if (row >= 0 && row < kLantrelKeybindRows) s_binds[base(player) + row] = scancode;
}
void lantrel_keybinds_reset_player(int player) {
  std::memcpy(s_binds + base(player), kKeybindFileDefaults, sizeof kKeybindFileDefaults);
}
int lantrel_keybinds_button_count() { return kLantrelKeybindRows; }
const char* lantrel_keybinds_button_name(int row) {
  return (row >= 0 && row < kLantrelKeybindRows) ? kKeybindFileRowNames[row] : "?";
}
uint16_t lantrel_keybinds_read_player(const uint8_t* state, int player) {
  if (!state) return 0;
  uint16_t mask = 0;
  for (int r = 0; r < 12; ++r) {
    int32_t sc = s_binds[base(player) + r];
    if (sc > 0 && state[sc] && keybinds_key_owner(s_binds + base(player), r) < 0) mask |= static_cast<uint16_t>(1u << kRegisterBit[r]);
  }
  return mask;
}
const char* lantrel_keybinds_path() { return s_ini_path; }
