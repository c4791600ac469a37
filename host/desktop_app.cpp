// The desktop program: start-up and launcher hand-off, the game window, input,
// frame pacing and shutdown.
#include "host/desktop_app.h"

#include <SDL.h>
#include <langinfo.h>
#include <sched.h>

#include <clocale>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/env.h"
#include "game/cpu_quirks.h"
#include "game/game_info.h"
#include "host/host_paths.h"
#include "launcher/keybinds.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_desc.h"
#include "launcher/launcher_platform.h"
#include "launcher/ui/launcher_entry.h"
#include "launcher/launcher_settings.h"
#include "launcher/consoles/consoles_module.h"
#include "launcher/mods/mods_module.h"
#include "launcher/netplay/netplay_views.h"
#include "launcher/setup/setup_module.h"
#include "runtime/frame/console_start.h"
#include "runtime/frame/run_frame.h"
#include "runtime/report/fatal.h"
#include "runtime/bus/cpu_bus.h"
#include "base/file_read.h"
#include "runtime/frame/frame_driver.h"
#include "cpu/interp816.h"
#include "game/rom_digests.h"
#include "runtime/rom/rom_size.h"
#include "runtime/rom/intake.h"
#include "runtime/bus/apu_bridge.h"
#include "runtime/state/battery_ram.h"
#include "snes/audio/audio_callback.h"
#include "snes/cart.h"
#include "snes/ppu/ppu.h"
#include "snes/snes.h"


// A working-folder name until read_settings puts the executable folder's path here.
char g_keybinds_path[1024] = "keybinds.ini";
// Set by on_quit_signal and polled once a frame by the game loop. The fatal box reads it too when
// it arms its own handler, so a signal that came earlier still ends the program.
volatile int g_program_quit_signal = 0;

namespace {

constexpr const char* kTitle = "Glimmerfen";
constexpr const char* kConsoleId = "snes";
constexpr size_t kPathCap = 1024;

// Tried in this order when no ROM was named or remembered, relative to the executable's folder;
// the first readable one is offered to the launcher.
const char* const kDefaultRomNames[4] = {"Glimmerfen (USA).sfc", "Glimmerfen (USA).smc",
                                         "../Glimmerfen (USA).sfc", "roms/Glimmerfen (USA).sfc"};
// The position is the DisplayAspect value, so this order must agree with kNames in read_settings
// and kAspectNames in write_settings.
const char* const kAspectLabels[3] = {"4:3 (CRT)", "8:7 (Square pixels)", "1:1 (Square frame)"};

// Starts the video subsystem only to learn whether it can start, then releases it again;
// program_run_game does the lasting initialisation. On failure the reason is in `err` for the
// message of program_startup.
int real_display_ok(char* err, size_t cap) {
  if (!launcher_sdl_init_seen(SDL_INIT_VIDEO, err, cap)) return 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return 1;
}

// Filled with the program's own functions and digests on the first call of program_hooks, so
// callers go through that function and do not read this record directly.
ProgramHooks s_hooks;
bool s_hooks_set = false;

// Cuts a path that does not fit and still ends it with a zero; a null source gives an empty
// string. program_startup refuses overlong ROM arguments beforehand, so those are not cut here.
void copy_path(char* dst, size_t cap, const char* src) {
  if (!cap) return;
  snprintf(dst, cap, "%s", src ? src : "");
}

void hex_sha(const uint8_t* d, char out[65]) {
  // Each step writes two digits and a terminator that the next step overwrites, so 32 bytes need
  // 64 characters and one final zero.
  for (int i = 0; i < 32; i++) snprintf(out + 2 * i, 3, "%02x", d[i]);
}

// Takes the expected digests from the hooks rather than from the constants, so a test build can
// play a synthetic image. The returned payload belongs to the caller, who releases it with free();
// null means failure, with the reason in `err`.
uint8_t* verify(const char* path, size_t* size, char* err, size_t cap) {
  const ProgramHooks* h = program_hooks();
  return load_and_verify_rom_expect(path, size, err, cap, h->expected_sha256, h->expected_crc32);
}

// Console alias table: label, id string, media kind.
struct ConsoleRow {
  // Unused places are null. The lookup steps over them and does not stop there, as a row may also
  // fill all four.
  const char* aliases[4];
  const char* label;
  const char* id;
  const char* media;
};
// The id may be null, as it is for the row "snes" finds: the descriptor then carries the label and
// media kind but no console id.
const ConsoleRow kConsoles[] = {
    {{"snes", "sfc", "supernintendo", nullptr}, "SUPER NINTENDO", nullptr, "ROM"},
    {{"psx", "ps1", "playstation", nullptr}, "PLAYSTATION", "psx", "Disc"},
    {{"gba", "gameboyadvance", nullptr, nullptr}, "GAME BOY ADVANCE", "gba", "ROM"},
    {{"n64", "nintendo64", nullptr, nullptr}, "NINTENDO 64", "n64", "ROM"},
    {{"nes", "famicom", "nintendoentertainmentsystem", nullptr}, "NINTENDO ENTERTAINMENT SYSTEM", "nes", "ROM"},
    {{"genesis", "megadrive", "md", "segagenesis"}, "SEGA GENESIS", "genesis", "ROM"},
    {{"gbc", "gameboycolor", "cgb", nullptr}, "GAME BOY COLOR", "gbc", "ROM"},
    {{"gb", "gameboy", "dmg", nullptr}, "GAME BOY", "gb", "ROM"},
    {{"nds", "nintendods", "ds", nullptr}, "NINTENDO DS", "nds", "ROM"},
    {{"smsgg", "sms", "gg", nullptr}, "MASTER SYSTEM", nullptr, "ROM"},
    {{"vb", "virtualboy", nullptr, nullptr}, "VIRTUAL BOY", nullptr, "ROM"},
};

// Compares aliases without regard to ASCII case, so "SFC" finds the first row. An unknown name
// gives null, and fill_descriptor then leaves the console fields zeroed.
const ConsoleRow* console_row(const char* id) {
  for (const ConsoleRow& r : kConsoles)
    for (const char* a : r.aliases)
      if (a && lps_streq_ci(a, id)) return &r;
  return nullptr;
}

// Set at start-up when neither the executable's folder nor the working
// folder takes a new file: the launcher says so.
std::string s_settings_notice;

// The ROM the launcher opens with (remembered, named or found under a
// default name): with no ROM chosen, the game's battery size is its.
char s_launcher_initial_rom[kPathCap] = {0};

// The battery-RAM bytes the console gives the ROM at `path` (null: the
// game's, from the ROM the launcher opened with): the running console's
// when there is one, else those of a console built for the ROM and freed at
// once (0 when the ROM does not verify).
uint32_t save_size_for_rom(const char* path) {
  // A running console answers for itself, whatever the path says. If it has no battery RAM the
  // answer is 0, and no second console is built beside it.
  if (g_snes && g_sram_size > 0) return static_cast<uint32_t>(g_sram_size);
  if (g_snes) return 0;
  if (!path || !*path) path = s_launcher_initial_rom;
  if (!*path) return 0;
  char err[256] = {0};
  size_t size = 0;
  uint8_t* data = verify(path, &size, err, sizeof err);
  if (!data) return 0;
  // The 128 KiB work RAM of the temporary console is static to keep it off the stack, so two calls
  // must not run at the same time.
  static uint8_t wram[0x20000];
  uint32_t bytes = 0;
  Snes* s = snes_init(wram);
  // The size has to be read before snes_free, because the cart belongs to the console freed below.
  // If the image does not load, `bytes` stays 0.
  if (s && snes_loadRom(s, data, static_cast<int>(size))) bytes = s->cart->sramSize;
  snes_free(s);
  free(data);
  return bytes;
}

void fill_descriptor(LauncherGameDesc* d) {
  const ProgramHooks* h = program_hooks();
  static const uint8_t(*sha_list)[32];
  // Set again on each call, since the hooks' digest may have changed since the last one. The cast
  // views the 32 bytes as a list with one entry, which is why sha256_count is 1.
  sha_list = reinterpret_cast<const uint8_t(*)[32]>(h->expected_sha256);
  // Zeroing first gives the fields not named below a null or 0. The pointers stored afterwards are
  // borrowed, so the strings and buffers behind them must outlive the launcher call.
  memset(d, 0, sizeof *d);
  d->title = kTitle;
  d->region = "USA";
  d->expected_crc32 = h->expected_crc32;
  d->has_crc32 = 1;
  d->sha256_list = sha_list;
  d->sha256_count = 1;
  d->expected_rom_size = kRomPayloadSize;
  d->players = 1;
  d->save_path = g_active_sram_path;
  d->save_size_for_rom = save_size_for_rom;
  // The game window reads source 0 as the keyboard and the controller both.
  d->source_zero_label = "Keyboard + controller";
  if (const ConsoleRow* r = console_row(kConsoleId)) {
    d->console_label = r->label;
    d->console_id = r->id;
    d->media_kind = r->media;
  }
  d->config_path = g_config_path;
  d->keybinds_path = g_keybinds_path;
  d->aspect_labels = kAspectLabels;
  d->aspect_label_count = 3;
  d->aspect_title = "Aspect ratio";
  d->aspect_note = "4:3 recreates standard CRT TV. 8:7 uses square pixels. 1:1 presents a square frame.";
  d->rom_cache_name = "rom.cfg";
  // Points into s_settings_notice, so that string must not change while the launcher uses the
  // descriptor. An empty notice becomes null.
  d->settings_notice = s_settings_notice.empty() ? nullptr : s_settings_notice.c_str();
}

// A missing key or a value outside lo..hi leaves the field as it was, which is the default set at
// the top of read_settings. A Volume of 150 is thus ignored, not cut to 100.
void read_int(const char* sec, const char* key, int lo, int hi, int32_t* field) {
  int v = 0;
  if (ini_read_int(sec, key, &v) && v >= lo && v <= hi) *field = v;
}
// Any number other than 0 counts as 1; a missing key keeps the default.
void read_bool(const char* sec, const char* key, int32_t* field) {
  int v = 0;
  if (ini_read_int(sec, key, &v)) *field = v != 0 ? 1 : 0;
}

// Settings files live where start-up anchored: beside the executable, or,
// when that folder is not writable, in the working folder (as the start-up
// message says), "rom.cfg" with them.
void read_settings(bool anchored) {
  // The defaults go in first because the reads below change a field only when they find a usable
  // value.
  launcher_settings_host_defaults(&g_settings);
  if (!anchored || !halvex_exe_dir_path("config.ini", g_config_path, sizeof g_config_path))
    copy_path(g_config_path, sizeof g_config_path, "config.ini");
  if (!anchored || !halvex_exe_dir_path("keybinds.ini", g_keybinds_path, sizeof g_keybinds_path))
    copy_path(g_keybinds_path, sizeof g_keybinds_path, "keybinds.ini");
  // Null leaves the ROM cache at its own place; without an anchor it is named relative to the
  // working folder, like the two files above.
  halvex_rom_cache_set_file(anchored ? nullptr : "rom.cfg");
  LauncherSettings& s = g_settings;
  read_bool("General", "SkipLauncher", &s.SkipLauncher);
  read_int("Graphics", "WindowScale", 1, 6, &s.WindowScale);
  read_int("Graphics", "Fullscreen", 0, 2, &s.Fullscreen);
  read_bool("Graphics", "LinearFiltering", &s.LinearFiltering);
  char name[128] = {0};
  if (ini_read_string("Graphics", "DisplayAspect", name)) {
    // Each aspect is accepted under its written ratio, a word and its number, so "8:7",
    // "SquarePixels" and "1" all give 1. An unknown name keeps the default.
    static const struct {
      const char* name;
      int index;
    } kNames[] = {{"4:3", 0}, {"CRT", 0},          {"0", 0}, {"8:7", 1},         {"SquarePixels", 1},
                  {"1", 1},   {"1:1", 2},          {"SquareFrame", 2}, {"2", 2}};
    for (const auto& n : kNames)
      if (lps_streq_ci(name, n.name)) {
        s.DisplayAspect = n.index;
        break;
      }
  }
  read_int("Sound", "Volume", 0, 100, &s.Volume);
  read_int("Sound", "AudioFreq", 8000, 96000, &s.AudioFreq);
  read_int("Controller", "SourceP1", 0, 2, &s.Source[0]);
  char guid[128] = {0};
  if (ini_read_string("Controller", "GuidP1", guid)) {
    // Clearing the whole field and copying at most one byte less than its size keeps the GUID
    // terminated and leaves nothing of an earlier, longer one behind.
    memset(s.Guid[0], 0, sizeof s.Guid[0]);
    memcpy(s.Guid[0], guid, strnlen(guid, sizeof s.Guid[0] - 1));
  }
  read_int("Controller", "DeadzoneP1", 0, 100, &s.Deadzone[0]);
}

// The ten keys in one write of "config.ini".
void write_settings() {
  const LauncherSettings& s = g_settings;
  // The entries of kvs hold pointers into these rows, so each of the seven fmt calls needs an
  // index of its own. Using one twice would write the later number under both keys.
  char num[7][16];
  auto fmt = [&](int i, int v) {
    snprintf(num[i], sizeof num[i], "%d", v);
    return num[i];
  };
  static const char* const kAspectNames[3] = {"4:3", "8:7", "1:1"};
  int a = s.DisplayAspect;
  // One byte longer than the field and zeroed, so the text ends properly even if the field is
  // filled to its last byte.
  char guid[sizeof s.Guid[0] + 1] = {0};
  memcpy(guid, s.Guid[0], sizeof s.Guid[0]);
  char deadzone[16];
  snprintf(deadzone, sizeof deadzone, "%d", s.Deadzone[0]);
  const LauncherIniKv kvs[] = {
      {"General", "SkipLauncher", fmt(0, s.SkipLauncher ? 1 : 0)},
      {"Graphics", "WindowScale", fmt(1, s.WindowScale)},
      {"Graphics", "Fullscreen", fmt(2, s.Fullscreen)},
      {"Graphics", "LinearFiltering", fmt(3, s.LinearFiltering ? 1 : 0)},
      {"Graphics", "DisplayAspect", (a >= 0 && a <= 2) ? kAspectNames[a] : kAspectNames[0]},
      {"Sound", "Volume", fmt(4, s.Volume)},
      {"Sound", "AudioFreq", fmt(5, s.AudioFreq)},
      {"Controller", "SourceP1", fmt(6, s.Source[0])},
      {"Controller", "GuidP1", guid},
      {"Controller", "DeadzoneP1", deadzone},
  };
  launcher_ini_kv_write_many(g_config_path, kvs, static_cast<int>(sizeof kvs / sizeof kvs[0]));
}

// A regular file that opens (never a FIFO or folder: those would hang or
// fail later).
bool readable(const char* path) { return halvex_rom_is_readable(path) != 0; }

// The folders this program writes and the files it replaces there (each
// written through "<name>.tmpXXXXXX"), and the probes of halvex_dir_writable:
// leftovers of a killed write or start go.
void remove_stale_temporaries_in(const std::string& dir) {
  // The names must follow the files the program replaces: a file missing from this list keeps its
  // leftover temporaries.
  static const char* const kTargets[] = {"save.srm", "save.srm.bak", "*.sav",   "config.ini",
                                         "keybinds.ini", "rom.cfg",  "disc.cfg", "bios.cfg"};
  for (const char* t : kTargets) remove_stale_temporaries(dir.c_str(), t);
  remove_stale_probes(dir.c_str(), kWriteProbePrefix);
}

// Tells whether a ROM would be accepted and throws the payload away. program_prepare_console reads
// and checks the chosen file again when the game really starts.
bool verify_only(const char* path, char* err, size_t cap) {
  size_t size = 0;
  uint8_t* data = verify(path, &size, err, cap);
  if (!data) return false;
  free(data);
  return true;
}

// Does nothing but set the flag, as little else is allowed in a signal handler; the save and the
// shutdown happen later in the game loop's thread.
void on_quit_signal(int) { g_program_quit_signal = 1; }

}  // namespace

// Folds only A to Z, so the result does not depend on the locale. A null matches nothing, not even
// another null. The loop ends at the first difference or at the shared terminator.
int lps_streq_ci(const char* a, const char* b) {
  if (!a || !b) return 0;
  for (;; a++, b++) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return 0;
    if (!x) return 1;
  }
}

// Fills the defaults on first use, so a caller may change single hooks at once without calling
// program_hooks_reset. A later reset discards such changes.
ProgramHooks* program_hooks() {
  if (!s_hooks_set) program_hooks_reset();
  return &s_hooks;
}

void program_hooks_reset() {
  s_hooks.launcher = recomp_launcher_run_window;
  s_hooks.expected_sha256 = kExpectedSha256;
  s_hooks.expected_crc32 = kExpectedCrc32;
  s_hooks.display_ok = real_display_ok;
  s_hooks.fifth_default_rom = kProgramSystemRomPath;
  s_hooks_set = true;
}

void program_print_help(const char* prog, FILE* out) {
  // The digests shown are the hooks' ones, so the help names the image that verify would accept.
  const ProgramHooks* h = program_hooks();
  char sha[65];
  hex_sha(h->expected_sha256, sha);
  fprintf(out,
          "Glimmerfen Recomp\n\n"
          "Usage: %s [options] [rom_path]\n\n"
          "Options:\n"
          "  --launcher       Force opening the launcher\n"
          "  --rom <path>     Specify path to Glimmerfen ROM (.sfc / .smc)\n"
          "  -h, --help       Display this help message and exit\n\n"
          "Game window keys:\n"
          "  Escape           Quit (the battery save is written)\n"
          "  F11, Alt+Enter   Toggle fullscreen\n"
          "  Buttons          keybinds.ini beside the program (the launcher's Controller page)\n\n"
          "Supported ROM:\n"
          "  Glimmerfen (USA), Rev 1.0\n"
          "  Headerless (.sfc): 2,097,152 bytes\n"
          "  Headered   (.smc): 2,097,664 bytes (512-byte Copier Header)\n"
          "  SHA-256: %s\n"
          "  CRC32:   %08X\n",
          prog ? prog : "GlimmerfenRecomp.exe", sha, static_cast<unsigned>(h->expected_crc32));
}

// Chooses the ROM to play. A result of 0 or more is the exit status: 0 after help or a launcher
// left without a choice, 2 for bad arguments. With -1 the ROM's path is in `chosen` and the caller
// goes on to program_prepare_console and program_run_game.
int program_startup(int argc, char** argv, const char* root, char* chosen, size_t cap) {
  ProgramHooks* h = program_hooks();
  // The launcher's extension modules this program links.
  launcher_mods_register();
  launcher_setup_register();
  launcher_netplay_register();
  launcher_consoles_register();
  if (cap) chosen[0] = 0;
  // Help comes before anything is read or written.
  for (int i = 1; i < argc; i++)
    if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
      program_print_help(argc > 0 ? argv[0] : nullptr, stdout);
      fflush(stdout);
      return 0;
    }

  // Anything that looks like an option and is not one is refused, with the
  // usage, before anything is read or written.
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (strcmp(a, "--rom") == 0) {
      // Steps over the path, so a file name that starts with a dash is accepted after --rom. Only
      // a --rom at the very end has no path.
      if (++i < argc) continue;
      fprintf(stderr, "--rom requires a path\n\n");
      program_print_help(argc > 0 ? argv[0] : nullptr, stderr);
      fflush(stderr);
      return 2;
    }
    // A lone "-" passes here as well; the loops below skip it like an option, so it names no ROM.
    if (a[0] != '-' || !a[1] || strcmp(a, "--launcher") == 0) continue;
    fprintf(stderr, "unknown option: %s\n\n", a);
    program_print_help(argc > 0 ? argv[0] : nullptr, stderr);
    fflush(stderr);
    return 2;
  }

  // A ROM path that does not fit the path buffers is refused with the
  // reason (dropping it would open the launcher as if none was named).
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    // The increment stays within argv because the loop above has already refused a --rom without a
    // path.
    if (strcmp(a, "--rom") == 0) a = argv[++i];
    else if (a[0] == '-') continue;
    char abs[kPathCap];
    if (!*a || halvex_abspath(a, abs, sizeof abs)) continue;
    char here[kPathCap];
    // Tells the two causes apart: a relative path cannot be completed when the working folder is
    // unreadable. ERANGE only means that the folder's own name is too long, which belongs to the
    // length message.
    if (a[0] != '/' && !getcwd(here, sizeof here) && errno != ERANGE)
      fprintf(stderr, "[ROM] The ROM path given (%s) is relative, but the current folder cannot be read (%s): give "
              "its full path.\n", a, strerror(errno));
    else
      fprintf(stderr, "[ROM] The ROM path given (%zu characters) is too long: a full path may hold at most %zu.\n",
              strlen(a), kPathCap - 1);
    fflush(stderr);
    return 2;
  }

  // ROM arguments become absolute before the working folder moves.
  char cmdline_rom[kPathCap] = {0};
  // Takes the first ROM argument of either form. It seeds the candidate below, where a later --rom
  // can still replace it.
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--rom") == 0) {
      if (i + 1 < argc) halvex_abspath(argv[i + 1], cmdline_rom, sizeof cmdline_rom);
      break;
    }
    if (argv[i][0] == '-') continue;
    halvex_abspath(argv[i], cmdline_rom, sizeof cmdline_rom);
    break;
  }
  char candidate[kPathCap] = {0};
  bool have_candidate = cmdline_rom[0] != 0;
  if (have_candidate) copy_path(candidate, sizeof candidate, cmdline_rom);
  bool force_launcher = false;
  // The last --rom wins, and a bare path counts only if there is no candidate yet. With "a.sfc
  // --rom b.sfc" the candidate starts as a.sfc and ends as b.sfc; with "a.sfc b.sfc" it stays
  // a.sfc.
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--launcher") == 0) {
      force_launcher = true;
    } else if (strcmp(argv[i], "--rom") == 0) {
      if (i + 1 < argc) {
        char abs[kPathCap] = {0};
        if (halvex_abspath(argv[i + 1], abs, sizeof abs)) {
          copy_path(candidate, sizeof candidate, abs);
          have_candidate = true;
        }
        // Skips the path, so a file named "--launcher" after --rom does not force the launcher.
        i++;
      }
    } else if (argv[i][0] == '-') {
      continue;
    } else if (!have_candidate) {
      char abs[kPathCap] = {0};
      if (halvex_abspath(argv[i], abs, sizeof abs)) {
        copy_path(candidate, sizeof candidate, abs);
        have_candidate = true;
      }
    }
  }

  // Without a display nothing can be shown: stop before any file is touched.
  char derr[256] = {0};
  // A null hook leaves the check out. The reason given by the hook is put into the message when
  // there is one.
  if (h->display_ok && !h->display_ok(derr, sizeof derr)) {
    char msg[512];
    snprintf(msg, sizeof msg, "No display available (%s). Glimmerfen needs a graphical desktop session.",
             derr[0] ? derr : "no video driver");
    Die(msg);
  }

  // A given root poses as the executable's folder, so the anchoring and the path lookups below
  // work there. It must be set before halvex_anchor_to_exe_dir; the normal entry passes null.
  if (root) {
    char exe[kPathCap];
    snprintf(exe, sizeof exe, "%s/GlimmerfenRecomp", root);
    halvex_platform_set_module_file_name(exe);
  }
  bool anchored = halvex_anchor_to_exe_dir() == 1;
  s_settings_notice.clear();
  // Not being anchored is no loss by itself, as the working folder can hold the files. Only when
  // that cannot be written either does the launcher get a notice.
  if (!anchored && !halvex_dir_writable(nullptr)) {
    char here[kPathCap] = ".";
    halvex_abspath(".", here, sizeof here);
    s_settings_notice = std::string("Settings and saves cannot be kept: neither the program's folder nor the current "
                                    "folder (") + here + ") can be written.";
    fprintf(stderr, "[Launcher] %s\n", s_settings_notice.c_str());
  }
  // The save's path has to be known before the cleanup, which takes one of its folders from it.
  sram_choose_active_path();
  program_remove_stale_temporaries();

  const char* bar = "=================================================================";
  printf("%s\n  Glimmerfen (Halvex Native AOT)   \n%s\n", bar, bar);
  read_settings(anchored);

  // A verified ROM from the command line starts the game directly, without the launcher and
  // without becoming the remembered one. A rejected one remains the candidate and is what the
  // launcher opens with.
  if (have_candidate && !force_launcher) {
    char err[256] = {0};
    if (verify_only(candidate, err, sizeof err)) {
      copy_path(chosen, cap, candidate);
      printf("[ROM] Verified from command line: %s\n", candidate);
      fflush(stdout);
      return -1;
    }
    fprintf(stderr, "[ROM] Explicit ROM rejected (%s), opening launcher...\n", err);
  }

  char remembered[kPathCap] = {0};
  if (!halvex_rom_cache_read(remembered, sizeof remembered)) remembered[0] = 0;
  // SkipLauncher needs a remembered ROM that still verifies; otherwise the launcher opens in spite
  // of the setting. --launcher overrides it.
  if (g_settings.SkipLauncher && !force_launcher && remembered[0]) {
    char err[256] = {0};
    if (verify_only(remembered, err, sizeof err)) {
      copy_path(chosen, cap, remembered);
      printf("[ROM] Verified from remembered cache (Skip Launcher active): %s\n", remembered);
      fflush(stdout);
      return -1;
    }
    fprintf(stderr, "[ROM] Remembered ROM invalid (%s), opening launcher...\n", err);
  }

  LauncherGameDesc desc;
  fill_descriptor(&desc);

  // The order of preference is the command line, the remembered ROM, a default name, then the
  // system path. The first two are shown even if verification failed above.
  char initial[kPathCap] = {0};
  if (have_candidate) {
    copy_path(initial, sizeof initial, candidate);
  } else if (remembered[0]) {
    copy_path(initial, sizeof initial, remembered);
  } else {
    // The default names are the executable folder's, also when that folder
    // cannot be written and the program works in the current one.
    for (const char* n : kDefaultRomNames) {
      char at[kPathCap];
      // If the executable's folder is unknown, the name is tried relative to the working folder.
      if (!halvex_exe_dir_path(n, at, sizeof at)) copy_path(at, sizeof at, n);
      if (readable(at)) {
        copy_path(initial, sizeof initial, at);
        break;
      }
    }
    if (!initial[0] && h->fifth_default_rom && readable(h->fifth_default_rom))
      copy_path(initial, sizeof initial, h->fifth_default_rom);
  }

  // Must be set before the launcher runs: save_size_for_rom falls back on it when the launcher
  // asks without a path.
  copy_path(s_launcher_initial_rom, sizeof s_launcher_initial_rom, initial);
  char exe_dir[kPathCap];
  if (!halvex_exe_dir_path("", exe_dir, sizeof exe_dir)) copy_path(exe_dir, sizeof exe_dir, ".");
  printf("[Launcher] Opening native Glimmerfen launcher%s...\n", force_launcher ? " (--launcher)" : "");
  fflush(stdout);
  char picked[kPathCap] = {0};
  // Result 0 means a ROM may have been picked, 1 that the user left. A missing launcher hook
  // counts as 2, the same result that below stands for a window that could not open.
  int result = h->launcher ? h->launcher("Glimmerfen \xE2\x80\x94 Launcher", &g_settings, &desc, exe_dir, initial,
                                         picked, sizeof picked)
                           : 2;
  picked[sizeof picked - 1] = 0;
  // Saved whatever the result, so changes made before leaving the launcher are kept too.
  write_settings();
  if (result == 1) {
    printf("[Launcher] User exited launcher.\n");
    fflush(stdout);
    return 0;
  }
  // With any result other than a completed pick, the ROM the launcher was opened with is played if
  // there is one.
  if (result != 0 || !picked[0]) {
    copy_path(picked, sizeof picked, initial);
    // A launcher that could not open its window has nothing to show: with
    // no ROM to fall back on, that is the end, and the reason is told.
    if (!picked[0] && result == 2 && launcher_platform_open_error()[0]) {
      char msg[512];
      snprintf(msg, sizeof msg, "The launcher window could not open (%s).", launcher_platform_open_error());
      Die(msg);
    }
    // No ROM and no window error to report: an ordinary end with status 0.
    if (!picked[0]) return 0;
  }
  // Remembered for the next start. This path is not verified here; program_prepare_console does
  // that and ends the program with the reason if the file does not match.
  halvex_rom_cache_write(picked);
  copy_path(chosen, cap, picked);
  return -1;
}

void program_remove_stale_temporaries() {
  // Collects every folder the program may have written to, as a killed run can have used another
  // one than this run does.
  std::vector<std::string> dirs = {".", "saves", RtlSaveRoot()};
  std::string sram = g_active_sram_path;
  size_t cut = sram.rfind('/');
  if (cut != std::string::npos) dirs.push_back(sram.substr(0, cut));
  for (const char* p : {static_cast<const char*>(g_config_path), static_cast<const char*>(g_keybinds_path)}) {
    std::string f = p;
    size_t c = f.rfind('/');
    // A file directly under the root is cut at 0, so one character is kept and the folder is "/",
    // not an empty name.
    if (c != std::string::npos) dirs.push_back(f.substr(0, c ? c : 1));
  }
  char exe[1024];
  if (halvex_exe_dir_path("", exe, sizeof exe)) dirs.push_back(exe);
  // unique removes only neighbours, hence the sort. It compares spelling: "." and the full path of
  // the same folder both stay and are both cleaned.
  std::sort(dirs.begin(), dirs.end());
  dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
  for (const std::string& d : dirs) remove_stale_temporaries_in(d);
}

void program_prepare_console(const char* chosen) {
  keybinds_init(g_keybinds_path);
  const ProgramHooks* h = program_hooks();
  char err[512] = {0};
  size_t size = 0;
  // Checks the file again even if program_startup has just done so, because this is the read whose
  // bytes are played.
  uint8_t* payload = verify(chosen, &size, err, sizeof err);
  if (!payload) {
    // The box shows the expected digests next to the path, so the player can compare the file. Die
    // does not return.
    char sha[65];
    hex_sha(h->expected_sha256, sha);
    char msg[1024];
    snprintf(msg, sizeof msg,
             "ROM Error: %s\n\nPath: %s\n\nExpected: Glimmerfen (USA), Rev 1.0\nSHA-256: %s\nCRC32: %08X",
             err[0] ? err : "Verification failed", chosen, sha, static_cast<unsigned>(h->expected_crc32));
    fprintf(stderr, "%s\n", msg);
    Die(msg);
  }
  printf("[ROM] Verified successfully (%zu bytes payload): %s\n", size, chosen);
  GameRegister();  // RtlRegisterGame with the game's record, its routines linked in
  // The quirks are in place before the console is created, so no instruction can run without them.
  interp816_set_main_cpu_quirks(GameCpuQuirks());
  Snes* snes = SnesInit(payload, static_cast<int>(size));
  // The payload is released whether or not the console came up, so it must not be used from here
  // on.
  free(payload);
  if (!snes) Die("Failed to initialize SNES core!");
  cart_report_coprocessor(snes->cart);
  // The save stays this copy's while the game runs: a second copy of the
  // program in this folder is told and saves nothing.
  sram_lock_session(g_active_sram_path);
  load_sram();
  fflush(stdout);
}

// ---- Input ----------------------------------------------------------------

uint16_t controller_word(const ControllerState& st, int deadzone) {
  // Bits 0 to 11 follow the order in which the SNES pad shifts out its buttons: B, Y, Select,
  // Start, Up, Down, Left, Right, A, X, L, R. Buttons are matched by position, so the south one is
  // B.
  uint16_t w = 0;
  if (st.up) w |= 1u << 4;
  if (st.down) w |= 1u << 5;
  if (st.left) w |= 1u << 6;
  if (st.right) w |= 1u << 7;
  // The setting is a percentage of full stick travel: 25 gives 25 * 32767 / 100 = 8191. A value of
  // 0 or one out of range uses 3276, about a tenth.
  int threshold = (deadzone >= 1 && deadzone <= 100) ? deadzone * 32767 / 100 : 3276;
  // The stick adds to the D-pad and does not replace it, so pushing them in opposite directions
  // sets both bits. Negative y is up.
  if (st.left_x < -threshold) w |= 1u << 6;
  if (st.left_x > threshold) w |= 1u << 7;
  if (st.left_y < -threshold) w |= 1u << 4;
  if (st.left_y > threshold) w |= 1u << 5;
  if (st.south) w |= 1u << 0;
  if (st.east) w |= 1u << 8;
  if (st.west) w |= 1u << 1;
  if (st.north) w |= 1u << 9;
  // A trigger counts as the shoulder button from about half its travel of 32767.
  if (st.left_shoulder || st.left_trigger > 16000) w |= 1u << 10;
  if (st.right_shoulder || st.right_trigger > 16000) w |= 1u << 11;
  if (st.start) w |= 1u << 3;
  if (st.back) w |= 1u << 2;
  return w;
}

uint16_t keyboard_word(const uint8_t* keys) {
  // Player 1 may have two keys for a button; either one sets its bit. No key state gives no
  // buttons.
  if (!keys) return 0;
  return static_cast<uint16_t>(keybinds_read_player_runner(keys, 1) | keybinds_read_second_keys(keys, 1));
}

std::string gamepad_connected_line(int source, const char* name) {
  // The name may be null, which prints as "?". With the keyboard as source the line also explains
  // why the connected pad has no effect.
  std::string line = std::string("[Input] Gamepad connected: ") + (name ? name : "?");
  if (source == 1)
    line += " (not used: Player 1's input source is Keyboard; choose the controller or \"Keyboard + controller\" "
            "as Player 1's input source on the launcher's Controller page)";
  return line;
}

uint16_t joypad_word(int source, uint16_t keyboard, bool have_controller, uint16_t controller) {
  // Source 1 ignores a pad and source 2 ignores the keyboard, but only while a pad is connected:
  // without one the keyboard still plays. For the other source, 0, both are merged, so a button
  // held on either counts.
  if (source == 1) return keyboard;
  if (source == 2) return have_controller ? controller : keyboard;
  return have_controller ? static_cast<uint16_t>(keyboard | controller) : keyboard;
}

// ---- Frame pacing ---------------------------------------------------------

void frame_pacer_init(FramePacer* p, uint64_t freq, uint64_t now) {
  // A frequency of 0 becomes 1, so the divisions here and in frame_pace_wait stay defined.
  p->freq = freq ? freq : 1;
  p->period = static_cast<double>(p->freq) / kNtscFrameRate;
  p->ref = now;
}

void frame_pace_wait(FramePacer* p, const PaceClock* c) {
  // The deadline counts from the previous one and not from now, so a slightly late frame is made
  // up by a shorter wait. With ref 1000 and a period of 16.6 ticks the target is 1016.
  uint64_t target = p->ref + static_cast<uint64_t>(p->period);
  uint64_t now = c->now(c->ctx);
  // In that example the limit is 1016 + 49 = 1065. A call at 1040 returns at once and keeps the
  // schedule; one at 1066 drops the missed frames and starts again from there.
  if (now > target + static_cast<uint64_t>(3 * p->period)) {
    p->ref = now;  // far behind: start a new schedule instead of a burst
    return;
  }
  while (now < target) {
    // Sleeps for the larger part and leaves at least a millisecond for a late wake-up, then yields
    // until the deadline: 5 ms left sleeps 4, and 2 ms or less only yields.
    double remaining = static_cast<double>(target - now) * 1000.0 / static_cast<double>(p->freq);
    if (remaining > 2.0)
      c->delay_ms(c->ctx, static_cast<uint32_t>(remaining - 1.0));
    else
      c->yield(c->ctx);
    now = c->now(c->ctx);
  }
  p->ref = target;
}

const char* program_use_utf8_text() {
  // Only the character type is set, so number formatting keeps the C locale's decimal point.
  const char* got = setlocale(LC_CTYPE, "");
  // An environment without UTF-8 is replaced by C.UTF-8. If the system lacks that, the failed call
  // changes nothing and the next line reports the locale still in force.
  if (!got || !strstr(nl_langinfo(CODESET), "UTF-8")) got = setlocale(LC_CTYPE, "C.UTF-8");
  if (!got) got = setlocale(LC_CTYPE, nullptr);
  return got ? got : "C";
}

void program_install_signal_handlers() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  // Takes SIGINT and SIGTERM only. The flags stay 0, so a blocking system call may come back with
  // EINTR when one arrives.
  sa.sa_handler = on_quit_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// ---- Game window ----------------------------------------------------------

void key_latch_press(KeyLatch* l, int scancode) {
  // Remembers a press until the next key_latch_take, so a key pressed and released between two
  // frames still reaches the game for one frame. Scancode 0, SDL's unknown key, is ignored.
  if (l && scancode > 0 && scancode < static_cast<int>(sizeof l->keys)) l->keys[scancode] = 1;
}

void key_latch_keep(KeyLatch* l, int scancode) {
  // Hides a key from the game until it is released, and drops a press already latched for this
  // frame. Used for the keys of the fullscreen chord.
  if (l && scancode > 0 && scancode < static_cast<int>(sizeof l->kept)) {
    l->kept[scancode] = 1;
    l->keys[scancode] = 0;
  }
}

void key_latch_release(KeyLatch* l, int scancode) {
  // The release ends the hiding but leaves a latched press in place, or a short tap would be lost.
  if (l && scancode > 0 && scancode < static_cast<int>(sizeof l->kept)) l->kept[scancode] = 0;
}

const uint8_t* key_latch_take(KeyLatch* l, const uint8_t* live) {
  static_assert(sizeof l->state == SDL_NUM_SCANCODES, "one entry per SDL scancode");
  // A kept key reads as up even while it is held; any other is down if it is held now or was
  // pressed since the last take.
  for (size_t i = 0; i < sizeof l->state; i++)
    l->state[i] = l->kept[i] ? 0 : static_cast<uint8_t>((live ? live[i] : 0) | l->keys[i]);
  // Each latched press counts for one call, so this must be called once a frame. The result points
  // into the latch and is overwritten by the next call.
  memset(l->keys, 0, sizeof l->keys);
  return l->state;
}

// Decides what a key event means for the window and keeps the latch in step with it. The caller
// acts on the returned value; ordinary keys return kNone and reach the game through
// key_latch_take.
GameKey game_window_key(KeyLatch* l, const SDL_KeyboardEvent& key, int fs_key, int fs_mods, const uint8_t* live) {
  int sc = key.keysym.scancode;
  if (key.type == SDL_KEYUP) {
    key_latch_release(l, sc);
    return GameKey::kNone;
  }
  if (key.type != SDL_KEYDOWN) return GameKey::kNone;
  // Comes before the checks for the hotkey and for repeats, so Escape quits with any modifier and
  // cannot be bound to fullscreen.
  if (key.keysym.sym == SDLK_ESCAPE) return GameKey::kQuit;
  if (fullscreen_key(key.keysym.sym, key.keysym.mod, key.repeat != 0, fs_key, fs_mods)) {
    key_latch_keep(l, sc);
    // The modifiers held with the hotkey are hidden as well, or the Alt of Alt+Enter would go to
    // the game if a button is bound to it. The range runs through the eight modifier scancodes.
    for (int m = SDL_SCANCODE_LCTRL; m <= SDL_SCANCODE_RGUI; ++m)
      if (live && live[m]) key_latch_keep(l, m);
    return GameKey::kToggleFullscreen;
  }
  // Repeats are not new presses, and a key still hidden from the game must not be latched.
  if (!key.repeat && !(l && sc > 0 && sc < static_cast<int>(sizeof l->kept) && l->kept[sc])) key_latch_press(l, sc);
  return GameKey::kNone;
}

uint32_t fullscreen_window_flag(int setting) {
  // 1 covers the desktop at its present resolution, 2 takes over the display mode, and anything
  // else opens a normal window.
  if (setting == 1) return SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (setting == 2) return SDL_WINDOW_FULLSCREEN;
  return 0;
}

bool toggle_fullscreen(SDL_Window* window, int setting) {
  if (!window) return false;
  // Asks the window itself and keeps no flag of its own, so the answer holds even if fullscreen
  // was changed by other means.
  bool now_full = (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
  // A setting of 0 describes only how the window opens; the hotkey then uses desktop fullscreen.
  Uint32 full = setting == 2 ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (SDL_SetWindowFullscreen(window, now_full ? 0 : full) != 0) {
    fprintf(stderr, "[Video] Could not %s fullscreen: %s\n", now_full ? "leave" : "enter", SDL_GetError());
    // The switch failed, so the state from before is returned unchanged.
    return now_full;
  }
  return !now_full;
}

bool fullscreen_key(int key, int modifiers, bool repeat, int bound_key, int bound_modifiers) {
  // Holding the keys down must not switch back and forth, hence no repeats.
  return !repeat && launcher_fullscreen_key(key, modifiers, bound_key, bound_modifiers);
}

namespace {

SDL_GameController* s_controller = nullptr;
uint16_t s_pad_state = 0;
uint32_t s_frame_save_counter = 0;
// 256 rows of 1024 bytes, one row being 256 pixels of 4 bytes. The texture shows the first 224
// rows.
uint8_t fb_pixels[256 * 1024];
KeyLatch s_key_latch;

uint64_t sdl_now(void*) { return SDL_GetPerformanceCounter(); }
void sdl_delay(void*, uint32_t ms) { SDL_Delay(ms); }
void sdl_yield(void*) { sched_yield(); }

SDL_JoystickID controller_instance(SDL_GameController* c) {
  // Instance ids start at 0, so -1 for no controller matches no device.
  return c ? SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) : -1;
}

// Opens a controller if none is open: first the one whose GUID the settings name, then the first
// that SDL knows as a game controller. Called at start and on each device event, so it must do
// nothing when the current one is still there.
void refresh_controller_bindings() {
  int n = SDL_NumJoysticks();
  if (n <= 0) return;
  const LauncherSettings& s = g_settings;
  for (int i = 0; i < n; i++) {
    if (!SDL_IsGameController(i)) continue;
    char guid[65] = {0};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), guid, sizeof guid);
    // A terminated copy with one byte to spare, as strcmp needs an end even if the stored field is
    // full.
    char want[sizeof s.Guid[0] + 1] = {0};
    memcpy(want, s.Guid[0], sizeof s.Guid[0]);
    // The GUID matters only for source 2. Identical pads can share one, in which case the first
    // match is taken.
    if (s.Source[0] == 2 && want[0] && strcmp(want, guid) == 0 && !s_controller) {
      s_controller = SDL_GameControllerOpen(i);
      if (s_controller) {
        printf("[Input] Gamepad bound by GUID: %s\n", SDL_GameControllerName(s_controller));
        return;
      }
    }
  }
  for (int i = 0; i < n; i++) {
    if (!SDL_IsGameController(i)) continue;
    if (s_controller) {
      // With a controller open this pass opens no other; it only looks for that one and stops when
      // it is found.
      if (SDL_JoystickGetDeviceInstanceID(i) == controller_instance(s_controller)) return;
      continue;
    }
    s_controller = SDL_GameControllerOpen(i);
    if (s_controller) {
      printf("%s\n", gamepad_connected_line(s.Source[0], SDL_GameControllerName(s_controller)).c_str());
      return;
    }
  }
}

uint16_t poll_controller_with_deadzone(SDL_GameController* c, int deadzone) {
  // No controller reads as no buttons pressed.
  if (!c) return 0;
  ControllerState st{};
  auto btn = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; };
  st.up = btn(SDL_CONTROLLER_BUTTON_DPAD_UP);
  st.down = btn(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  st.left = btn(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  st.right = btn(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  // SDL names the face buttons by the Xbox layout, where A is at the bottom. Passing them on by
  // position puts the SNES B there.
  st.south = btn(SDL_CONTROLLER_BUTTON_A);
  st.east = btn(SDL_CONTROLLER_BUTTON_B);
  st.west = btn(SDL_CONTROLLER_BUTTON_X);
  st.north = btn(SDL_CONTROLLER_BUTTON_Y);
  st.left_shoulder = btn(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  st.right_shoulder = btn(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  st.start = btn(SDL_CONTROLLER_BUTTON_START);
  st.back = btn(SDL_CONTROLLER_BUTTON_BACK);
  st.left_x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
  st.left_y = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
  st.left_trigger = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  st.right_trigger = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  return controller_word(st, deadzone);
}

void save_battery_ram_at_exit() {
  // Nothing to write for a console without battery RAM.
  if (!g_sram || g_sram_size < 1) return;
  // Through the same check as the 300-frame save: a file that could not be
  // read at start stays as it is, and so does one another copy holds.
  int r = save_sram();
  // Above 0 is written, 0 is a failed write and below 0 a refusal. sram_blocked_by_lock then tells
  // the two kinds of refusal apart.
  if (r > 0)
    printf("[SRAM] Saved game state to %s\n", g_active_sram_path);
  else if (r == 0)
    fprintf(stderr, "[SRAM] Could not save game state to %s\n", g_active_sram_path);
  else if (sram_blocked_by_lock())
    fprintf(stderr,
            "[SRAM] Not saving to %s: the save is in use by another copy of the program; this session's game is "
            "not saved\n",
            g_active_sram_path);
  else
    fprintf(stderr, "[SRAM] Not saving to %s: it could not be read at start and is left untouched\n",
            g_active_sram_path);
}

}  // namespace

// Host debug hooks: nothing to do in this program.
void debug_on_block_enter(uint32_t) {}
void debug_on_wram_write_byte(uint32_t, uint8_t, uint8_t) {}
void debug_on_wram_write_word() {}

// Runs the window until the player quits and returns the exit status. Needs the console from
// program_prepare_console; failures that leave nothing to show end in Die, while missing audio,
// texture or controller only cost that part.
int program_run_game() {
  char why[256] = "";
  if (!launcher_sdl_init_seen(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER, why, sizeof why)) {
    char msg[300];
    snprintf(msg, sizeof msg, "SDL_Init Error: %s", why);
    Die(msg);
  }
  // Created before the audio device exists, so it is there before the first callback can run.
  if (!RtlApuCreateMutex()) Die("SDL_CreateMutex failed");
  // After SDL_Init, so these replace SDL's own handlers for the game loop.
  program_install_signal_handlers();

  const LauncherSettings& s = g_settings;
  // The chosen scale, or the largest that fits the display's usable area.
  int room_w = 0, room_h = 0;
  // An unknown room is passed on as 0 by 0, the same value that further down asks for the size
  // without fitting.
  if (!launcher_display_room(nullptr, &room_w, &room_h)) room_w = room_h = 0;
  GameWindowSize size = launcher_game_window_size(s.WindowScale, s.DisplayAspect, room_w, room_h);
  Uint32 wflags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | fullscreen_window_flag(s.Fullscreen);
  // The Fullscreen hotkey as the launcher's HOTKEYS panel stored it.
  int fs_key = 0, fs_mods = 0;
  {
    char chord[64];
    launcher_hotkey_chord_text(g_config_path, kHotkeyFullscreen, chord, sizeof chord);
    // A chord that cannot be parsed leaves both values 0, not half a hotkey.
    if (!launcher_hotkey_chord_parse(chord, &fs_key, &fs_mods)) fs_key = fs_mods = 0;
  }
  SDL_Window* window = SDL_CreateWindow("Glimmerfen - Recompiled Native AOT", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, size.width, size.height, wflags);
  if (!window) {
    char msg[256];
    snprintf(msg, sizeof msg, "SDL_CreateWindow Error: %s", SDL_GetError());
    Die(msg);
  }
  // Its frame is known now: fit again within the room its display leaves.
  if (launcher_display_room(window, &room_w, &room_h)) {
    GameWindowSize framed = launcher_game_window_size(s.WindowScale, s.DisplayAspect, room_w, room_h);
    if (framed.width != size.width || framed.height != size.height) {
      size = framed;
      SDL_SetWindowSize(window, size.width, size.height);
      SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
  }
  if (size.fitted) {
    // Computes the size again without a limit, only to name in the message what the player had
    // asked for.
    GameWindowSize chosen = launcher_game_window_size(s.WindowScale, s.DisplayAspect, 0, 0);
    printf("[Video] Window scale %dx (%dx%d) does not fit the display's usable area (%dx%d); the window opens at "
           "%dx (%dx%d)\n",
           chosen.scale, chosen.width, chosen.height, room_w, room_h, size.scale, size.width, size.height);
  }
  if (const char* sram_error = sram_load_error()) {
    // The unreadable save is kept; say so where the player looks.
    std::string title = std::string("Glimmerfen - Recompiled Native AOT - ") + sram_error;
    SDL_SetWindowTitle(window, title.c_str());
  }
  // Both hints must precede the objects they affect: SDL reads the vsync hint when it creates the
  // renderer and the scale quality when it creates the texture. Vsync is off because
  // frame_pace_wait does the timing.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, s.LinearFiltering ? "1" : "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer) {
    fprintf(stderr, "[Video] Accelerated renderer not available (%s); trying any renderer\n", SDL_GetError());
    // Without flags SDL may choose any driver, the software one included.
    renderer = SDL_CreateRenderer(window, -1, 0);
  }
  if (!renderer) {
    fprintf(stderr, "[Video] SDL_CreateRenderer failed: %s\n", SDL_GetError());
    Die("SDL_CreateRenderer failed");
  }
  // SDL scales this logical area to the window and adds bars where the shape differs. The picture
  // is stretched over the whole area, which is what gives it the chosen aspect.
  SDL_RenderSetLogicalSize(renderer, size.logical_w, size.logical_h);
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 256, 224);
  if (texture)
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  else
    fprintf(stderr, "[Video] Warning: the game picture texture could not be created (%s); no picture\n",
            SDL_GetError());
  // The picture is drawn into fb_pixels with 1024 bytes a row; the loop hands the same buffer and
  // pitch to the texture.
  PpuBeginDrawing(g_ppu, fb_pixels, 1024, 0);

  SDL_AudioSpec want, have;
  memset(&want, 0, sizeof want);
  memset(&have, 0, sizeof have);
  want.freq = (s.AudioFreq >= 8000 && s.AudioFreq <= 96000) ? s.AudioFreq : 44100;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 512;
  want.callback = AudioCallback;
  // Passes the addresses of the settings before the device opens, so the callback has its controls
  // from the first block on.
  audio_callback_set_controls(&g_settings.EnableAudio, &g_settings.Volume);
  // The last argument allows no changes, so SDL converts to the hardware's format itself and the
  // callback keeps working in 16-bit stereo.
  SDL_AudioDeviceID audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audio) {
    g_audio_channels = 2;
    // A device opens paused, which leaves time to allocate the block for its actual rate before it
    // is started below. If that fails the device is closed and the game runs silent.
    if (!RtlAudioAllocateBuffer(have.freq)) {
      SDL_CloseAudioDevice(audio);
      audio = 0;
      fprintf(stderr, "[Audio] Audio device not available: out of memory for the audio block\n");
    } else {
      SDL_PauseAudioDevice(audio, 0);
      printf("[Audio] SDL2 audio output opened at %d Hz stereo (%d samples/cb)\n", have.freq, have.samples);
    }
  } else {
    printf("[Audio] Audio device not available: %s\n", SDL_GetError());
  }

  refresh_controller_bindings();
  FramePacer pacer;
  // The schedule starts here, after the slow set-up, so the first frame is not already late.
  frame_pacer_init(&pacer, SDL_GetPerformanceFrequency(), SDL_GetPerformanceCounter());
  PaceClock clock{sdl_now, sdl_delay, sdl_yield, nullptr};
  printf("[Game] Entering authentic 60 FPS scanline execution loop...\n");
  fflush(stdout);

  bool quit = false;
  while (true) {
    SDL_Event ev;
    // All waiting events are handled before the input is read, so a press that arrived during the
    // last frame counts in this one.
    while (SDL_PollEvent(&ev)) {
      switch (ev.type) {
        case SDL_QUIT:
          quit = true;
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          GameKey what = game_window_key(&s_key_latch, ev.key, fs_key, fs_mods, SDL_GetKeyboardState(nullptr));
          if (what == GameKey::kQuit)
            quit = true;
          else if (what == GameKey::kToggleFullscreen)
            toggle_fullscreen(window, s.Fullscreen);
          break;
        }
        case SDL_CONTROLLERDEVICEREMOVED:
          // For a removal `which` is an instance id, so another pad being unplugged leaves the
          // current one open. Clearing the pointer lets the refresh below take over a pad that is
          // still connected.
          if (s_controller && ev.cdevice.which == controller_instance(s_controller)) {
            printf("[Input] Gamepad disconnected\n");
            SDL_GameControllerClose(s_controller);
            s_controller = nullptr;
          }
          refresh_controller_bindings();
          break;
        case SDL_CONTROLLERDEVICEADDED:
          refresh_controller_bindings();
          break;
        default:
          break;
      }
    }
    if (g_program_quit_signal) quit = true;

    // Taken once a frame whatever the input source is, which keeps old presses from piling up in
    // the latch.
    uint16_t kb = keyboard_word(key_latch_take(&s_key_latch, SDL_GetKeyboardState(nullptr)));
    uint16_t pad = s_controller ? poll_controller_with_deadzone(s_controller, s.Deadzone[0]) : 0;
    s_pad_state = joypad_word(s.Source[0], kb, s_controller != nullptr, pad);
    RtlRunFrame(s_pad_state);
    GameDrawPpuFrame();

    if (texture) SDL_UpdateTexture(texture, nullptr, fb_pixels, 1024);
    // Clears the bars outside the logical area too, and is all that is shown when there is no
    // texture.
    SDL_RenderClear(renderer);
    if (texture) SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);

    // About every five seconds, so a crash loses little progress.
    if (++s_frame_save_counter % 300 == 0) save_sram();
    frame_pace_wait(&pacer, &clock);
    // Checked after the frame, so the frame in which quitting was asked for is still run and its
    // result is in the save below.
    if (quit) break;
  }

  // The save comes before anything is torn down.
  save_battery_ram_at_exit();
  if (s_controller) SDL_GameControllerClose(s_controller);
  s_controller = nullptr;
  // Closing the device ends the callbacks, so it must come before the mutex and the audio block
  // are released.
  if (audio) SDL_CloseAudioDevice(audio);
  RtlApuDestroyMutex();
  RtlAudioFreeBuffer();
  // Reverse order of creation: texture, renderer, window, then SDL itself.
  if (texture) SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  fflush(stdout);
  return 0;
}
