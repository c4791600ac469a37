// The other consoles' media in a launcher model, kept by the consoles
// module: memory cards, Transfer Paks, the game password and the Zapper
// switches, with the descriptor's settings for them, and the operations the
// views call.
#pragma once
#include <cstdint>

#include "launcher/launcher_desc.h"
#include "launcher/launcher_model.h"

struct LauncherModel;

struct LauncherConsolesState {
  // From the descriptor.
  const char* password_file;
  const char* password_label_alt;
  const char* password_save_file;
  const char* password_label;
  int32_t password_save_size, password_record_offset;
  bool cap_zapper;
  LauncherMemcardInspectFn memcard_inspect;
  int32_t pak_count;  // Transfer Pak ports the descriptor offers, 0-4
  LauncherTpakInspectFn tpak_inspect;
  LauncherDiscIdentifyFn disc_identify;
  bool cap_bios;  // the console runs a BIOS the user may choose
  LauncherBiosVerifyFn bios_verify;

  // The password as read back from its file or save record ("" none).
  char password_text[128];
  bool zapper_mouse, zapper_crosshair;
  // Per memory card: the used-block mask (bit b for block b of 15) and
  // whether the card was made here, is formatted, and was inspected.
  uint16_t memcard_mask[2];
  bool memcard_created[2], memcard_formatted[2], memcard_inspected[2];
  // Per port: the cartridge info the host's inspector filled (152 bytes:
  // label char[48] at 0, title char[64] at 48, game id char[36] at 112, i32
  // colour at 148) and whether it did.
  uint8_t tpak_info[4][152];
  bool tpak_info_ok[4];

  // The disc set (the descriptor's leading discs with a default path, at
  // most 8), the path chosen for each ("" its default) and the chosen disc
  // (-1 without discs).
  const LauncherDiscEntry* discs;
  LauncherSbiHandlerFn sbi_handler;
  LauncherMediaSavedFn media_saved;
  LauncherDiscsSavedFn discs_saved;
  int32_t disc_count;
  int32_t disc_selected;
  char disc_paths[8][512];
  char disc_labels[8][32];

  // The identity of the chosen disc (disc-based consoles; empty for others
  // and before a disc is chosen).
  LauncherDiscIdentity disc_identity;

  // The descriptor's disc preparation (offered with the setup wizard), handed
  // to the core's worker for its disc jobs, and what the last kept job left:
  // that it finished, and the program a build made ("" none).
  LauncherPrepareDiscFn prepare_disc;
  LauncherJobFn prepare_disc_progress;
  bool disc_prepared;
  char prepared_path[512];

  // The chosen BIOS (the settings' BiosPath): its check, the dialogs about
  // it, and a switch kept until the rebuild it needs ends (restored when
  // that fails).
  bool bios_ok, bios_status_alert, bios_needs_regen;
  char bios_status[256];
  bool bios_confirm_open, bios_play_prompt_open;
  char bios_pending_path[512];
  bool bios_regen_requested, bios_restore_pending;
  char bios_previous_path[512];
};

// The record of a model (one per model; reset when the model is).
LauncherConsolesState* launcher_consoles_state(const LauncherModel* m);
// Back to empty (a new model starts at that address).
void launcher_consoles_forget(const LauncherModel* m);

// ---- disc identity ----
// Identifies the model's chosen disc again (the descriptor's identifier, or
// the stand-in identity of an accepted disc when it has none).
void consoles_identify_disc(LauncherModel* m);

// ---- memory cards (cards 0 and 1) ----
void launcher_model_toggle_memcard(LauncherModel* m, int card);
void launcher_model_set_memcard_path(LauncherModel* m, int card, const char* path);
void launcher_model_new_memcard(LauncherModel* m, int card, const char* path);
uint16_t launcher_model_memcard_blocks_used(LauncherModel* m, int card);

// ---- Transfer Paks (ports below launcher_model_pak_ports) ----
void launcher_model_set_tpak_rom(LauncherModel* m, int port, const char* path);
void launcher_model_set_tpak_save(LauncherModel* m, int port, const char* path);
void launcher_model_clear_tpak(LauncherModel* m, int port);
void lm_inspect_tpak(LauncherModel* m, int port);

// ---- game password ----
void launcher_model_password_reload(LauncherModel* m);
void launcher_model_password_commit(LauncherModel* m, const char* text);

// ---- Zapper switches (NES light gun) ----
void launcher_model_toggle_zapper_mouse(LauncherModel* m);
void launcher_model_toggle_zapper_crosshair(LauncherModel* m);
