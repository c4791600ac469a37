// Other consoles' media and bindings as a launcher extension module: the
// binding files of the PlayStation, NES, N64, Genesis and Game Boy runtimes
// behind the core's binding calls, the model's memory cards, Transfer Paks,
// game password and Zapper switches, the BIOS choice and the disc sets with
// their preparation (consoles_state.h), their parts of the views, and the
// module's registration with the core.
#pragma once

struct LauncherConsoleBinds;
struct LauncherGameDesc;
struct LauncherModel;
struct LauncherTheme;

// Registers the module with the launcher's core. Call once before the
// launcher runs.
void launcher_consoles_register();

// The keyboard-binding table the module hands the core.
extern const LauncherConsoleBinds kConsoleKeyBinds;

// The module's part of model_init: the descriptor's media settings, the
// password read back and the memory cards inspected.
void consoles_media_init(LauncherModel* m, const LauncherGameDesc* d);

// The disc set (console_discs.cpp): its part of model_init and the table
// behind the core's disc calls.
struct LauncherDiscSet;
extern const LauncherDiscSet kConsoleDiscSet;
void consoles_discs_init(LauncherModel* m, const LauncherGameDesc* d);

// The disc preparation (console_prep.cpp): its part of model_init, the
// worker's hooks for its job and the answers to "prepare_disc",
// "disc_prepared" and the text "prepared_path".
void consoles_prep_init(LauncherModel* m, const LauncherGameDesc* d);
bool consoles_prepare_offered(const LauncherModel* m);
struct LauncherJobCallbacks;
bool consoles_job_start(const LauncherModel* m, int kind, LauncherJobCallbacks* out);
void consoles_job_end(LauncherModel* m, int kind, bool ok, const char* result);

// The BIOS choice (console_bios.cpp): its part of model_init and its
// answers to the core's bios_* questions, news, texts and file choices.
void consoles_bios_init(LauncherModel* m, const LauncherGameDesc* d);
bool consoles_bios_ask(const LauncherModel* m, const char* question);
void consoles_bios_tell(LauncherModel* m, const char* event);
const char* consoles_bios_text(const LauncherModel* m, const char* name);
void consoles_bios_choose(LauncherModel* m, const char* what, const char* path);

// The accessory ports behind the core's launcher_model_pak_ports,
// launcher_model_tpak_enabled and launcher_model_toggle_tpak.
int consoles_pak_ports(const LauncherModel* m);
bool consoles_pak_enabled(const LauncherModel* m, int port);
void consoles_toggle_pak(LauncherModel* m, int port);

// The PlayStation's and N64's controller profiles behind the core's
// launcher_binds_*_psx_* / *_n64_* calls (console_pads.cpp).
struct LauncherGamepadInfo;
void consoles_save_pad(LauncherModel* m, int player);
void consoles_rename_pad(LauncherModel* m, int player, const char* name);
void consoles_delete_pad(LauncherModel* m, int player);
void consoles_apply_pad(LauncherModel* m, int player_index);
void consoles_pad_names(LauncherModel* m);
void consoles_pads_seen(LauncherModel* m, const LauncherGamepadInfo* pads, int count);
void consoles_prepare_launch(LauncherModel* m, const LauncherGamepadInfo* pads, int count);
int consoles_known_count();
int consoles_known_at(int index, char* guid, int guid_size, char* name, int name_size);
int consoles_name_is_custom(const char* guid);

// The parts of the core's views the module draws.
void consoles_draw_password(LauncherModel* m, const LauncherTheme& th);
void consoles_draw_memcards(LauncherModel* m, const LauncherTheme& th);
void consoles_draw_zapper(LauncherModel* m, const LauncherTheme& th);
void draw_memcard_slot(LauncherModel* m, const LauncherTheme& th, int slot);
// The Transfer Pak card of a port: its cartridge, battery save and buttons.
void pak_body_transfer(LauncherModel* m, const LauncherTheme* th, int port);
// Cards per row and card width of the memory-card slots at a width.
void memcard_card_layout(float available, float gap, int slots, int* per_row, float* width);
