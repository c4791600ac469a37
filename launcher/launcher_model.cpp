// Launcher model set-up from the game descriptor and the settings record,
// the per-console system profiles, and the hand-back at the end of a run.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "launcher/launcher_model.h"

#include "launcher/launcher_binds.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_jobs.h"
#include "launcher/lm_files.h"

// ---- system profiles ----

const char* const kSnesPadButtons[12] = {"Up", "Down", "Left", "Right", "A",     "B",
                                         "X",  "Y",    "L",    "R",     "Start", "Select"};
// Identity order: entry n is n, so the SNES buttons stay in the sequence of kSnesPadButtons.
const int32_t kSnesGamepadBindOrder[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// A permutation of 0 to 23. Read as indexes into kPsxPadButtons it gives the D-pad, left stick,
// Cross, Circle, Square, Triangle, right stick, L1, L2, R1, R2, Start, Select, L3 and R3.
// Reordering that name table would change what these numbers pick.
const int32_t kPsxGamepadBindOrder[24] = {0, 1, 2,  3,  16, 17, 18, 19, 6,  5,  7,  4,
                                          20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

namespace {

// The position in this table is the button's index. It has 24 names because the model's label
// arrays hold 24 buttons per player, so a longer pad would need those arrays enlarged too.
const char* const kPsxPadButtons[24] = {
    "Up",          "Down",         "Left",          "Right",          "Triangle",    "Circle",
    "Cross",       "Square",       "L1",            "L2",             "R1",          "R2",
    "L3",          "R3",           "Start",         "Select",         "L-Stick Up",  "L-Stick Down",
    "L-Stick Left", "L-Stick Right", "R-Stick Up",  "R-Stick Down",   "R-Stick Left", "R-Stick Right"};
const char* const kN64PadButtons[18] = {"A",      "B",         "Z",          "Start",     "D-Up",
                                        "D-Down", "D-Left",    "D-Right",    "L",         "R",
                                        "C-Up",   "C-Down",    "C-Left",     "C-Right",   "Stick Up",
                                        "Stick Down", "Stick Left", "Stick Right"};
const int32_t kN64GamepadBindOrder[18] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
const char* const kNesPadButtons[8] = {"Up", "Down", "Left", "Right", "A", "B", "Start", "Select"};
const char* const kGenesisPadButtons[12] = {"Up", "Down", "Left", "Right", "A",    "B",
                                            "C",  "X",    "Y",    "Z",     "Start", "Mode"};
const char* const kGbPadButtons[8] = {"Up", "Down", "Left", "Right", "A", "B", "Start", "Select"};
const char* const kGbaPadButtons[10] = {"Up", "Down", "Left", "Right", "A", "B", "L", "R", "Start", "Select"};
const char* const kNdsPadButtons[12] = {"Up", "Down", "Left", "Right", "A",     "B",
                                        "X",  "Y",    "L",    "R",     "Start", "Select"};
// The first number is the id kept in the settings' PadMode. The first entry doubles as the
// fallback: launcher_model_init replaces a stored id that is not listed here with the id of entry
// 0.
const LauncherPadMode kGenesisPadModes[2] = {{0, "3-Button", 8}, {1, "6-Button", 12}};

// The panel lists end in nullptr and have no count field in the profile, so the terminator must
// stay last when a panel is added.
const char* const kDashGameController[] = {"game", "controller", nullptr};
const char* const kDashPsx[] = {"game", "controller", "save", nullptr};
const char* const kDashN64[] = {"game", "controller", "tpak", nullptr};
const char* const kDashNds[] = {"game", "controller", "identity", nullptr};
const char* const kSetVideoAudioHotkeys[] = {"video", "audio", "hotkeys", nullptr};
const char* const kSetVideoAudio[] = {"video", "audio", nullptr};
const char* const kSetPsx[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
const char* const kSetGba[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
const char* const kSetNds[] = {"video", "audio", "input", nullptr};
const char* const kCtrl[] = {"controller_config", nullptr};

// Unlike the panel lists, the pattern lists have no terminator. The builder sets
// file_pattern_count by hand, so a pattern added here needs the matching count raised there.
const char* const kPatSnes[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};
const char* const kPatPsx[] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
const char* const kPatN64[] = {"*.z64", "*.n64", "*.v64"};
const char* const kPatNes[] = {"*.nes"};
const char* const kPatGenesis[] = {"*.bin", "*.md", "*.gen", "*.smd"};
const char* const kPatGb[] = {"*.gb", "*.gbc", "*.sgb"};
const char* const kPatGba[] = {"*.gba", "*.agb", "*.bin"};
const char* const kPatNds[] = {"*.nds", "*.srl"};

// The settings store the chosen screen as an index into this table, so inserting or reordering
// names changes what an already saved ScreenKind means. New names belong at the end, with
// screen_kind_count raised to match.
const char* const kGbScreenKinds[7] = {"DMG",           "Game Boy Pocket",  "Game Boy Light",
                                       "Black & White", "Amber (Phosphor)", "Super Game Boy",
                                       "Super Game Boy (No Border)"};
const char* const kGbaScreenKinds[5] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};
const char* const kNesRenderers[2] = {"Accelerated", "Software"};

// Common starting point of the builders below. It keeps the pointers it is given without copying
// the text or arrays, so they must live as long as the profile; string literals and the constant
// tables above do.
LauncherSystemProfile base(const char* id, const char* pad_image, const char* const* buttons, int count,
                           int max_players, int key_slots, int save_kind) {
  // Value initialisation zeroes every field, so whatever a builder does not set reads as null, 0
  // or off. Code that uses optional parts such as pad_modes or screen_kinds relies on that to see
  // that they are absent.
  LauncherSystemProfile p{};
  p.id = id;
  p.id2 = id;
  p.media_kind = "ROM";
  p.pad_buttons = buttons;
  p.pad_button_count = count;
  p.pad_image = pad_image;
  p.max_players = max_players;
  p.key_slots = key_slots;
  p.save_kind = save_kind;
  // These three panel lists are defaults; a builder replaces them after calling base when its
  // console shows other panels.
  p.panels_dashboard = kDashGameController;
  p.panels_settings = kSetVideoAudio;
  p.panels_controller = kCtrl;
  return p;
}

LauncherSystemProfile make_snes() {
  LauncherSystemProfile p = base("snes", "pad.tga", kSnesPadButtons, 12, 2, 1, 1);
  p.gamepad_bind_order = kSnesGamepadBindOrder;
  // 3 columns by 4 rows makes 12 cells, one for each of the 12 pad buttons; the N64 profile does
  // the same with 3 by 6 for its 18.
  p.bind_grid_columns = 3;
  p.bind_grid_rows = 4;
  p.pad_binds_in_table = 1;
  // The game window performs Fullscreen only (beside its fixed F11 and
  // Alt+Enter); rows for actions it does not perform are not offered.
  p.hotkey_mask = 1u << kHotkeyFullscreen;
  p.panels_settings = kSetVideoAudioHotkeys;
  p.file_patterns = kPatSnes;
  p.file_pattern_count = 4;
  p.filter_text = "SNES ROM (.sfc .smc .fig .swc)";
  return p;
}
LauncherSystemProfile make_psx() {
  LauncherSystemProfile p = base("psx", "pad.tga", kPsxPadButtons, 24, 8, 2, 2);
  p.media_kind = "Disc";
  p.pad_image_analog = "pad_analog.tga";
  p.pad_image_digital = "pad_digital.tga";
  p.panels_dashboard = kDashPsx;
  p.panels_settings = kSetPsx;
  p.file_patterns = kPatPsx;
  p.file_pattern_count = 5;
  p.filter_text = "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)";
  p.disc_based = 1;
  p.unused2 = 1;
  // One bit per hotkey action, in the same form as the shifted mask in make_snes.
  p.hotkey_mask = 0x2C391;
  p.brand_image = "brand_psx.tga";
  return p;
}
LauncherSystemProfile make_n64() {
  LauncherSystemProfile p = base("n64", "pad_n64.tga", kN64PadButtons, 18, 4, 1, 1);
  p.gamepad_bind_order = kN64GamepadBindOrder;
  p.bind_grid_columns = 3;
  p.bind_grid_rows = 6;
  p.pad_binds_in_table = 1;
  p.per_player_paks = 1;
  p.panels_dashboard = kDashN64;
  p.file_patterns = kPatN64;
  p.file_pattern_count = 3;
  p.filter_text = "N64 ROM (.z64 .n64 .v64)";
  p.wordmark_image = "wordmark_n64.tga";
  return p;
}
LauncherSystemProfile make_nes() {
  LauncherSystemProfile p = base("nes", "pad_nes.tga", kNesPadButtons, 8, 4, 0, 1);
  p.file_patterns = kPatNes;
  p.file_pattern_count = 1;
  p.filter_text = "NES ROM (.nes)";
  p.renderer_labels = kNesRenderers;
  p.fixed_audio_rate = 1;
  p.brand_image = "brand_nes.tga";
  return p;
}
LauncherSystemProfile make_genesis() {
  LauncherSystemProfile p = base("genesis", "pad_genesis.tga", kGenesisPadButtons, 12, 4, 1, 1);
  p.file_patterns = kPatGenesis;
  p.file_pattern_count = 4;
  p.filter_text = "Sega Genesis ROM (.bin/.md/.gen/.smd)";
  p.pad_modes = kGenesisPadModes;
  p.pad_mode_count = 2;
  p.pad_binds_in_table = 1;
  p.widescreen_cells = 1;
  p.brand_image = "brand_genesis.tga";
  return p;
}
// One builder serves both handhelds: the flag picks the id, images and filter text, while buttons,
// file patterns and screen kinds are shared. A change to the shared part therefore reaches both
// profiles.
LauncherSystemProfile make_gb(bool color) {
  LauncherSystemProfile p =
      base(color ? "gbc" : "gb", color ? "pad_gbc.tga" : "pad_gb.tga", kGbPadButtons, 8, 1, 2, 1);
  p.file_patterns = kPatGb;
  p.file_pattern_count = 3;
  p.filter_text = color ? "Game Boy Color ROM (.gbc/.gb)" : "Game Boy ROM (.gb/.gbc)";
  p.screen_kinds = kGbScreenKinds;
  p.screen_kind_count = 7;
  p.brand_image = color ? "brand_gbc.tga" : "brand_gb.tga";
  return p;
}
LauncherSystemProfile make_gba() {
  LauncherSystemProfile p = base("gba", "pad_gba.tga", kGbaPadButtons, 10, 1, 0, 1);
  p.panels_settings = kSetGba;
  p.file_patterns = kPatGba;
  p.file_pattern_count = 3;
  p.filter_text = "Game Boy Advance ROM (.gba)";
  p.screen_kinds = kGbaScreenKinds;
  p.screen_kind_count = 5;
  p.hotkey_mask = 0x3F5;
  return p;
}
LauncherSystemProfile make_nds() {
  LauncherSystemProfile p = base("nds", "pad_nds.tga", kNdsPadButtons, 12, 1, 0, 0);
  p.panels_dashboard = kDashNds;
  p.panels_settings = kSetNds;
  p.file_patterns = kPatNds;
  p.file_pattern_count = 2;
  p.filter_text = "Nintendo DS ROM (.nds .srl)";
  p.fixed_audio_rate = 1;
  p.brand_image = "brand_nds.tga";
  return p;
}
// Minimal profile that borrows the SNES button names and pad image. It sets no file patterns or
// filter text, so those stay null with a count of 0, and readers of the profile have to cope with
// that.
LauncherSystemProfile make_small(const char* id) {
  LauncherSystemProfile p = base(id, "pad.tga", kSnesPadButtons, 12, 2, 0, 0);
  p.panels_settings = kSetVideoAudioHotkeys;
  p.hotkey_mask = 0x7FF;
  return p;
}

// The lower bound is tested first. With an empty range (hi below lo) the result is one of the two
// bounds, possibly -1 for a range of 0 to -1, so callers that clamp to count - 1 first check that
// the count is positive.
int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool nonempty(const char* s) { return s && *s; }

}  // namespace

// The extern declaration in the header gives this const object external linkage. It is filled in
// by a function call at start-up, so an initialiser of a global in another source file must not
// depend on it being ready.
const LauncherSystemProfile kSystemProfileSnes = make_snes();

// The rows expand from the same LAUNCHER_PAGES list as the LauncherView enum, so row n always
// describes view n. A page is added by editing that one list, and the array size follows from it.
const LauncherPage kLauncherPages[kLauncherPageCount] = {
#define LAUNCHER_PAGE_ROW(view, name, script) {view, name, script},
    LAUNCHER_PAGES(LAUNCHER_PAGE_ROW)
#undef LAUNCHER_PAGE_ROW
};

// Takes a plain int because the model stores its view that way, and checks the range before
// indexing. A null result has two causes: a view out of range, or a page listed without a name,
// such as kViewNetplayMode.
const char* launcher_page_name(int view) {
  return view >= 0 && view < kLauncherPageCount ? kLauncherPages[view].name : nullptr;
}

// Linear search with an exact, case-sensitive match. "netplay_mode" gives 8, while "Netplay_Mode"
// gives -1. Rows without a script name are skipped before strcmp, which must not be given a null
// pointer.
int launcher_page_by_script(const char* script) {
  if (!script) return -1;
  for (const LauncherPage& p : kLauncherPages)
    if (p.script && std::strcmp(p.script, script) == 0) return p.view;
  return -1;
}
const LauncherSystemProfile kSystemProfilePsx = make_psx();
const LauncherSystemProfile kSystemProfileN64 = make_n64();
const LauncherSystemProfile kSystemProfileNes = make_nes();
const LauncherSystemProfile kSystemProfileGenesis = make_genesis();
const LauncherSystemProfile kSystemProfileGb = make_gb(false);
const LauncherSystemProfile kSystemProfileGbc = make_gb(true);
const LauncherSystemProfile kSystemProfileGba = make_gba();
const LauncherSystemProfile kSystemProfileNds = make_nds();
const LauncherSystemProfile kSystemProfile_smsgg = make_small("smsgg");
const LauncherSystemProfile kSystemProfile_vb = make_small("vb");

// Picks the profile in three steps: by console label, then by hints in the descriptor, then SNES.
// The result is never null, and launcher_model_init dereferences it without a check, so a final
// fallback has to remain.
const LauncherSystemProfile* launcher_profile_for_label(const char* label, const LauncherGameDesc* d) {
  struct Row {
    const char* label;
    const LauncherSystemProfile* p;
  };
  // Some consoles have two accepted spellings. The whole label is compared, so "GAME BOY" does not
  // catch "GAME BOY COLOR" and the order of the rows does not matter.
  static const Row kRows[] = {{"PLAYSTATION", &kSystemProfilePsx},
                              {"SUPER NINTENDO", &kSystemProfileSnes},
                              {"NINTENDO 64", &kSystemProfileN64},
                              {"SEGA GENESIS", &kSystemProfileGenesis},
                              {"genesis", &kSystemProfileGenesis},
                              {"GAME BOY ADVANCE", &kSystemProfileGba},
                              {"NINTENDO ENTERTAINMENT SYSTEM", &kSystemProfileNes},
                              {"nintendo", &kSystemProfileNes},
                              {"GAME BOY COLOR", &kSystemProfileGbc},
                              {"GAME BOY", &kSystemProfileGb},
                              {"NINTENDO DS", &kSystemProfileNds},
                              {"MASTER SYSTEM", &kSystemProfile_smsgg},
                              {"VIRTUAL BOY", &kSystemProfile_vb}};
  // Case is ignored, so "PlayStation" matches the "PLAYSTATION" row. A null or empty label goes
  // straight to the fallbacks.
  if (nonempty(label))
    for (const Row& r : kRows)
      if (strcasecmp(label, r.label) == 0) return r.p;
  // Reached only when the label matched no row. Any one of these offers in the descriptor is
  // enough to select the PlayStation profile.
  if (d && (d->pad_modes || d->window_size || d->renderer || d->supersampling || d->bios))
    return &kSystemProfilePsx;
  return &kSystemProfileSnes;
}

namespace {

bool is_keyboard(const LauncherSettings& s, int i) { return s.Source[i] == 1; }

// Fills labels for the first two players only; the rows of players 3 to 8 and the second key
// labels keep the empty strings left by the zeroed model. It needs m->profile set first to know
// how many buttons there are.
void init_labels(LauncherModel* m) {
  // Indexed by button position, not by name. With the SNES table, position 4 (A) is labelled "X"
  // and position 10 (Start) is labelled "Enter".
  static const char* const kP1Defaults[12] = {"Up", "Down", "Left", "Right", "X",     "Z",
                                              "S",  "A",    "D",    "C",     "Enter", "RShift"};
  // Capped at 24, the number of buttons in the label arrays. Positions from 12 up have no entry in
  // kP1Defaults, so a 24-button pad shows "(unbound)" for its last twelve.
  int count = m->profile ? std::min(m->profile->pad_button_count, 24) : 12;
  for (int b = 0; b < count; ++b) {
    lm_copy_str(m->key_labels[0][b], 32, b < 12 ? kP1Defaults[b] : "(unbound)");
    lm_copy_str(m->key_labels[1][b], 32, "(unbound)");
    lm_copy_str(m->pad_labels[0][b], 32, "(unbound)");
    lm_copy_str(m->pad_labels[1][b], 32, "(unbound)");
  }
  for (auto& l : m->hotkey_labels) l[0] = 0;
}

// Chooses the start-up ROM: the caller's path if that file exists, otherwise the first remembered
// path that can be found. The choice then goes through launcher_model_set_rom like any other.
void load_rom_choice(LauncherModel* m, const char* initial) {
  const char* cache = nonempty(m->rom_cache_name) ? m->rom_cache_name : "rom.cfg";
  char found[1024] = {0};
  // If nothing remembered is found, the caller's path is still passed on, even when it is null or
  // names a missing file.
  const char* pick = initial;
  if (!(nonempty(initial) && lm_file_exists(initial))) {
    // Tries the game's own cache name, then rom.cfg, then disc.cfg, stopping at the first hit. The
    // strcmp tests avoid asking twice for one name: with a cache name of "disc.cfg" the order is
    // disc.cfg, rom.cfg, and no third try.
    if (lm_try_cached_rom_name(cache, found) ||
        (std::strcmp(cache, "rom.cfg") != 0 && lm_try_cached_rom_name("rom.cfg", found)) ||
        (std::strcmp(cache, "disc.cfg") != 0 && lm_try_cached_rom_name("disc.cfg", found)))
      pick = found;
  }
  // pick may point into the local buffer found, so it is valid only until this function returns.
  launcher_model_set_rom(m, pick);
}

// What the model takes from the game descriptor (null: none), all in one
// place: the game's texts and digests, what it offers (the cap_ switches)
// and the host's callbacks and lists.
void take_descriptor(LauncherModel* m, const LauncherGameDesc* d) {
  // Without a descriptor only these four fields are set. The rest stays zero from the memset in
  // launcher_model_init: every cap_ switch is off, callbacks are null, and ff_min and ff_max are
  // 0, which the caller treats as 2.
  if (!d) {
    m->players = 2;
    m->region = "";
    m->title = "Unknown Game";
    m->media_kind = "ROM";
  } else {
    // Texts, lists and callbacks are taken as pointers here, not copied, so the descriptor's
    // strings and arrays must outlive the model.
    m->title = d->title ? d->title : "Unknown Game";
    m->region = d->region ? d->region : "";
    m->console_label = d->console_label;
    m->rom_cache_name = d->rom_cache_name;
    m->cap_widescreen = d->widescreen;
    m->cap_msu1 = d->msu1;
    m->msu1_aux = d->msu1_note;
    m->msu1_patch_path = d->msu1_patch_path;
    m->has_save_path = nonempty(d->save_path);
    m->save_path = d->save_path;
    m->save_size_for_rom = d->save_size_for_rom;
    // An empty label is turned into null, so readers need to test only for null before using their
    // own wording.
    m->source_zero_label = nonempty(d->source_zero_label) ? d->source_zero_label : nullptr;
    m->cap_solar = d->solar;
    m->ingame_mode = d->ingame_mode;
    m->cap_reopen_hotkey = d->reopen_hotkey;
    m->cap_integer_scale = d->integer_scale;
    m->cap_hd_pack = d->hd_pack;
    m->host_user = d->host_user;
    // Without the set-up wizard these fields stay null or false even when the descriptor fills
    // them in, so a rebuild job is available only together with the wizard.
    if (d->setup_wizard) {
      m->rebuild = d->rebuild;
      m->progress_heading = d->progress_heading;
      m->prepare_text = d->prepare_text;
      m->prepared_text = d->prepared_text;
      m->rebuild_text = d->rebuild_text;
      m->rebuilt_text = d->rebuilt_text;
      m->build_after_prepare = d->build_after_prepare;
      m->relaunch_after_build = d->relaunch_after_build;
      m->setup_needs_build = d->setup_needs_build;
    }
    m->pgo_optimize = d->pgo_optimize;
    m->fmv_timing = d->fmv_timing;
    m->pgo_text = d->pgo_text;
    m->pgo_done_text = d->pgo_done_text;
    m->fmv_timing_text = d->fmv_timing_text;
    m->fmv_timing_done_text = d->fmv_timing_done_text;
    m->boxart_path = d->boxart_path;
    m->audio_devices = d->audio_devices;
    m->audio_device_count = d->audio_device_count;
    m->renderer_labels = d->renderer_labels;
    m->renderer_count = d->renderer_count;
    m->renderer_ids = d->renderer_ids;
    m->renderer_note = d->renderer_note;
    m->hide_bindings = d->hide_bindings;
    m->cap_mouse = d->mouse;
    m->cap_gyro = d->gyro;
    m->cap_sharp_scaling = d->sharp_scaling;
    m->cap_affine_filter = d->affine_filter;
    m->cap_frame_blend = d->frame_blend;
    m->cap_run_ahead = d->run_ahead;
    m->cap_shader = d->shader;
    m->cap_rom_patch = d->rom_patch;
    m->rom_patch_cache_dir = d->rom_patch_cache_dir;
    m->patched_rom_expected_sha1 = d->patched_rom_expected_sha1;
    m->aspect_labels = d->aspect_labels;
    m->aspect_label_count = d->aspect_label_count;
    m->aspect_flag = d->aspect_experimental;
    m->aspect_title = d->aspect_title;
    m->aspect_note = d->aspect_note;
    m->cap_adaptive_view = d->adaptive_view;
    m->display_layouts = d->display_layouts;
    m->display_layout_count = d->display_layout_count;
    m->cap_assist = d->assist;
    m->assist_title = d->assist_title;
    m->cap_virtual_stylus = d->virtual_stylus;
    m->cap_binding_records = d->binding_records;
    m->assist_names = d->assist_names;
    // Limited to 8 because the assist key and pad arrays have 8 slots, and launcher_model_init
    // loops over this count to index them.
    m->assist_count = clampi(d->assist_count, 0, 8);
    m->credits_text = d->credits_text;
    // A minimum below 1 becomes 2, and the maximum is then raised to at least the minimum, so the
    // range is never empty. A descriptor with 0 and 0 gives 2 to 2; 3 and 0 gives 3 to 3.
    m->ff_min = d->ff_min < 1 ? 2 : d->ff_min;
    m->ff_max = std::max(m->ff_min, d->ff_max);
    // Zero means the descriptor does not say and gives 2 players; other values are held to 1 to 8,
    // so 12 becomes 8. The console profile may lower the number later.
    m->players = d->players == 0 ? 2 : clampi(d->players, 1, 8);
    m->expected_crc32 = d->expected_crc32;
    m->has_crc32 = d->has_crc32;
    m->sha256_list = d->sha256_list;
    // The count is forced to 0 when the list is null, so a loop bounded by the count never touches
    // a missing list. The SHA-1 and language lists follow the same rule.
    m->sha256_count = d->sha256_list ? d->sha256_count : 0;
    m->sha1_list = d->sha1_list;
    m->sha1_count = d->sha1_list ? d->sha1_count : 0;
    m->expected_rom_size = d->expected_rom_size;
    m->cap_pad_modes = d->pad_modes;
    m->cap_pad_mode_list = d->pad_mode_list;
    m->default_pad_mode = clampi(d->default_pad_mode, 0, 2);
    m->hide_controller_panel = d->hide_controller_panel;
    m->aspect_mask = d->aspect_mask;
    m->cap_window_size = d->window_size;
    m->cap_renderer = d->renderer;
    m->cap_supersampling = d->supersampling;
    m->cap_antialiasing = d->antialiasing;
    m->cap_texture_filter = d->texture_filter;
    m->cap_fmv_filter = d->fmv_filter;
    m->cap_screen_kind = d->screen_kind;
    m->cap_scanlines = d->scanlines;
    m->cap_frame_interp = d->frame_interp;
    m->cap_spu_hq = d->spu_hq;
    m->cap_rewind = d->rewind;
    m->cap_vsync = d->vsync;
    m->cap_skip_fmv = d->skip_fmv;
    m->cap_perspective = d->perspective;
    m->cap_deadzone_steps = d->deadzone_steps;
    m->cap_identity = d->identity;
    m->identity_text = d->identity_text;
    m->media_kind = d->media_kind ? d->media_kind : "ROM";
    m->languages = d->languages;
    m->language_count = d->languages ? d->language_count : 0;
  }
}

}  // namespace

// Builds a usable model from scratch. The order matters: the descriptor sets the cap_ switches
// that steer the settings repair, the profile must be known before pad modes and screen kinds are
// checked, and the ROM is loaded after both.
void launcher_model_init(LauncherModel* m, const LauncherSettings* settings, const LauncherGameDesc* d,
                         const char* initial_rom) {
  if (!m) return;
  // Wipes the whole model, including its settings, so the settings argument must not point into
  // this same model. The model has to remain plain data for this to be valid; a member with a
  // constructor would be overwritten.
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  launcher_extensions_tell(m, LauncherTell::model_begin);
  take_descriptor(m, d);
  LauncherSettings& s = m->settings;
  // With no record given, the settings stay all zero and the repairs below turn them into usable
  // values, for example RewindDepth 0 into 50.
  if (settings) std::memcpy(&s, settings, sizeof s);
  // An unlisted depth goes back to 50 instead of to the nearest step: 120 becomes 50, not 100.
  if (s.RewindDepth != 50 && s.RewindDepth != 100 && s.RewindDepth != 150 && s.RewindDepth != 200)
    s.RewindDepth = 50;
  // The interval must be one the cycle offers, so a stored 30 stays 30.
  if (!launcher_rewind_interval_valid(s.RewindInterval)) s.RewindInterval = 15;
  // With patch support the stored path is kept, but the patch cannot be on without one. Without
  // support both are cleared, and launcher_model_commit later hands back the cleared values.
  if (m->cap_rom_patch) {
    if (!s.RomPatchPath[0]) s.RomPatchEnabled = 0;
  } else {
    s.RomPatchEnabled = 0;
    s.RomPatchPath[0] = 0;
  }
  // The results of an earlier patching are dropped whether or not patches are supported, so a
  // patched file from a previous run is not taken for the current one.
  s.PatchedRomPath[0] = 0;
  s.PatchedSha1[0] = 0;
  s.PatchedCrc32[0] = 0;
  // Without a descriptor both limits are 0, and the fallback to 2 pins the speed at 2.
  s.FastForwardSpeed = clampi(s.FastForwardSpeed, m->ff_min ? m->ff_min : 2, m->ff_max ? m->ff_max : 2);
  // Both default lists are needed; with only one of them the descriptor's defaults are ignored as
  // a whole.
  if (d && d->default_assist_keys && d->default_assist_pads) {
    for (int i = 0; i < 8; ++i) {
      m->default_assist_keys[i] = d->default_assist_keys[i];
      m->default_assist_pads[i] = d->default_assist_pads[i];
    }
    for (int i = 0; i < m->assist_count; ++i) {
      // Zero counts as no stored binding and is filled from the defaults. Only the first
      // assist_count slots are filled, while all 8 defaults are remembered above.
      if (s.AssistKeys[i] == 0) s.AssistKeys[i] = static_cast<int32_t>(m->default_assist_keys[i]);
      if (s.AssistPads[i] == 0) s.AssistPads[i] = static_cast<int32_t>(m->default_assist_pads[i]);
    }
  } else {
    // With no defaults from the game, the bindings just loaded are recorded as the defaults.
    for (int i = 0; i < 8; ++i) {
      m->default_assist_keys[i] = static_cast<uint32_t>(s.AssistKeys[i]);
      m->default_assist_pads[i] = static_cast<uint32_t>(s.AssistPads[i]);
    }
  }
  if (m->cap_sharp_scaling) {
    s.LinearFiltering = s.LinearFiltering ? 1 : 0;
    // Linear filtering and sharp fractional scaling exclude each other, and linear wins when a
    // record has both on.
    if (s.LinearFiltering) s.SharpFractionalScaling = 0;
  }
  if (m->cap_frame_blend) s.FrameBlend = s.FrameBlend ? 1 : 0;
  if (m->cap_run_ahead) s.RunAhead = clampi(s.RunAhead, 0, 4);

  std::memset(s.NetplaySession, 0, sizeof s.NetplaySession);

  // Copied by value and as given; none of the range repairs in this function are applied to this
  // second record.
  if (d && d->default_settings) {
    std::memcpy(&m->default_settings, d->default_settings, sizeof m->default_settings);
    m->has_default_settings = true;
  }
  s.AdaptiveView = m->cap_adaptive_view ? (s.AdaptiveView ? 1 : 0) : 0;
  for (int i = 0; i < 2; ++i) s.MemcardEnabled[i] = s.MemcardEnabled[i] >= 0 ? 1 : 0;

  m->profile = launcher_profile_for_label(d ? d->console_label : nullptr, d);
  // The profile can only lower the count: a descriptor with 4 players on a Game Boy profile, whose
  // maximum is 1, ends up with 1.
  if (m->profile->max_players > 0) m->players = std::min(m->players, m->profile->max_players);

  const LauncherSystemProfile* pr = m->profile;
  if (m->cap_pad_modes) {
    for (int i = 0; i < 8; ++i) {
      // Without a choice of modes, every player gets the descriptor's default and the stored value
      // is ignored. All 8 slots are repaired, even those beyond the number of players.
      if (!m->cap_pad_mode_list) {
        s.PadMode[i] = m->default_pad_mode;
        continue;
      }
      // When the profile lists its modes, an unknown stored id falls back to the first one; on
      // Genesis a stored 2 becomes 0.
      if (pr->pad_modes && pr->pad_mode_count > 0) {
        bool ok = false;
        for (int k = 0; k < pr->pad_mode_count; ++k) ok |= pr->pad_modes[k].id == s.PadMode[i];
        if (!ok) s.PadMode[i] = pr->pad_modes[0].id;
      } else {
        // For a profile without its own mode list, an unset mode becomes 1, and a player on the
        // keyboard is then put on mode 2 whatever was stored.
        if (s.PadMode[i] == 0) s.PadMode[i] = 1;
        if (is_keyboard(s, i)) s.PadMode[i] = 2;
      }
    }
  }
  // Pak inspection belongs to the Transfer Pak support, which this build leaves out.

  if (m->aspect_labels && m->aspect_label_count > 0) {
    // Labels from the descriptor take priority over the aspect mask; the setting is then simply an
    // index into them.
    s.DisplayAspect = clampi(s.DisplayAspect, 0, m->aspect_label_count - 1);
  } else if (m->aspect_mask != 0) {
    // Bit n of the mask permits choice n, and 0 needs no bit. Values above 2 count as 2. With mask
    // 2, a stored 2 is not permitted and drops to 1; with mask 4, a stored 1 drops to 0.
    if (s.DisplayAspect < 1) {
      s.DisplayAspect = 0;
    } else {
      int sv = std::min(s.DisplayAspect, 2);
      if (m->aspect_mask & (1 << sv)) s.DisplayAspect = sv;
      else if ((m->aspect_mask & 2) && s.DisplayAspect != 1) s.DisplayAspect = 1;
      else s.DisplayAspect = 0;
    }
  }
  // An index past the end becomes the last layout, while a negative one, or a game without
  // layouts, gives 0.
  if (m->display_layouts && m->display_layout_count > 0 && s.DisplayLayout >= 0)
    s.DisplayLayout = std::min(s.DisplayLayout, m->display_layout_count - 1);
  else
    s.DisplayLayout = 0;
  if (m->cap_window_size && s.WindowWidth != 960 && s.WindowWidth != 1280 && s.WindowWidth != 1600 &&
      s.WindowWidth != 1920)
    s.WindowWidth = 960;
  if (m->cap_supersampling) s.Supersampling = clampi(s.Supersampling, 1, 4);
  if (m->cap_screen_kind) {
    // A profile without a screen list is treated as having 4 kinds. With the Game Boy's 7 the
    // stored index is held to 0 to 6.
    int n = (pr->screen_kinds && pr->screen_kind_count > 0) ? pr->screen_kind_count : 4;
    s.ScreenKind = clampi(s.ScreenKind, 0, n - 1);
  }
  if (m->cap_texture_filter) s.TextureFilter = s.TextureFilter ? 1 : 0;
  if (m->cap_fmv_filter && (s.FmvFilter < 1 || s.FmvFilter > 4)) s.FmvFilter = 4;
  launcher_model_apply_renderer_settings(m);
  if (m->cap_frame_interp) {
    // Zero is allowed beside the listed rates, and anything else falls back to it, so a stored 60
    // becomes 0.
    int v = s.InterpolationFps;
    if (v != 0 && v != 90 && v != 120 && v != 144 && v != 165 && v != 240) s.InterpolationFps = 0;
  }
  if (m->cap_vsync && (s.VSync < 1 || s.VSync > 3)) s.VSync = 1;
  if (m->languages && m->language_count > 0) s.Language = clampi(s.Language, 0, m->language_count - 1);
  if (m->cap_deadzone_steps) {
    // Integer division rounds to a multiple of 5 before clamping: 23 gives 20, and 58 gives 55 and
    // then 50. The first player's value is copied to the second, so both always match here.
    int v = clampi((s.Deadzone[0] / 5) * 5, 0, 50);
    s.Deadzone[0] = s.Deadzone[1] = v;
  }
  if (m->cap_mouse) {
    // A sensitivity of 0 or less marks mouse settings that were never filled in. The whole default
    // set is then installed, including input source 1 for the first player; otherwise only the
    // sensitivity is limited.
    if (s.MouseSensitivity <= 0.0f) {
      s.Source[0] = 1;
      s.MouseSource = 1;
      s.MouseSensitivity = 0.06f;
      s.MouseInvertX = 0;
      s.MouseInvertY = 1;
      s.MouseBind[0] = 0;
      s.MouseBind[1] = 2;
      s.MouseBind[2] = -1;
    } else {
      s.MouseSensitivity = std::clamp(s.MouseSensitivity, 0.01f, 0.5f);
    }
  }
  // Zero or less means unset and gives 1.0, not the lower limit; a positive 0.1 is raised to 0.25.
  if (m->cap_gyro)
    s.GyroSensitivity = s.GyroSensitivity > 0.0f ? std::clamp(s.GyroSensitivity, 0.25f, 4.0f) : 1.0f;
  // Zero stands for unset and becomes 8, while other values are held to 1 to 16, so 20 becomes 16.
  // Of the profiles above only Genesis turns this on.
  if (pr->widescreen_cells) s.WidescreenCells = s.WidescreenCells == 0 ? 8 : clampi(s.WidescreenCells, 1, 16);

  // Needs the cache name and the expected digests from the descriptor, so it cannot move ahead of
  // take_descriptor.
  load_rom_choice(m, initial_rom);

  m->view = 0;
  m->exit_action = 0;
  m->config_player = 0;
  m->skip_confirm_open = m->pgo_confirm_open = m->fmv_timing_confirm_open = false;
  m->restore_defaults_open = false;
  m->job_busy = false;
  m->job_progress = -1.0f;
  m->job_anim = 0.0f;
  m->job_text[0] = 0;  // status_text keeps why the initial ROM was refused
  // The notice is shown only when the ROM step left no message, so the reason for a refused ROM
  // takes precedence.
  if (d && nonempty(d->settings_notice) && !m->status_text[0])
    lm_copy_str(m->status_text, sizeof m->status_text, d->settings_notice);
  init_labels(m);
  // The extension modules reset their parts of the model.
  launcher_extensions_model_init(m, d);
}

// Hands back the whole settings record, including the repairs made at start-up. The chosen ROM is
// still remembered when out is null; only a null model makes the call do nothing.
void launcher_model_commit(LauncherModel* m, LauncherSettings* out) {
  if (!m) return;
  if (out) std::memcpy(out, &m->settings, sizeof *out);
  lm_persist_cart_rom(m);
}
