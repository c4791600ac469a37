// The desktop program around the console: start-up (command line, settings,
// ROM choice, launcher hand-off), the game window with its input, frame
// pacing and shutdown. main() in host/desktop.cpp only strings these together.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <cstdio>

struct SDL_KeyboardEvent;

struct LauncherSettings;
struct LauncherGameDesc;
struct SDL_Window;
extern char g_keybinds_path[1024];

// 1 when the strings are equal with 'A'-'Z' folded to 'a'-'z', else 0.
int lps_streq_ci(const char* a, const char* b);

// ---- Start-up -------------------------------------------------------------
using ProgramLauncherFn = int (*)(const char* title, LauncherSettings* settings, const LauncherGameDesc* desc,
                                  const char* exe_dir, const char* initial_rom, char* out_path, size_t out_size);

// What start-up uses from outside; tests replace parts of it.
struct ProgramHooks {
  ProgramLauncherFn launcher;       // recomp_launcher_run_window
  const uint8_t* expected_sha256;   // 32 bytes; the build constants by default
  uint32_t expected_crc32;
  int (*display_ok)(char* err, size_t cap);  // 1 when a video driver starts
  const char* fifth_default_rom;    // absolute system-wide location
};
ProgramHooks* program_hooks();
void program_hooks_reset();

constexpr const char* kProgramSystemRomPath = "/usr/local/share/glimmerfen/Glimmerfen (USA).sfc";

// Help text for the program name (null: "GlimmerfenRecomp.exe").
void program_print_help(const char* prog, FILE* out);

// Runs start-up up to the choice of the ROM to play. `root`, when non-null,
// stands in for the executable's folder. Returns -1 with the path to play in
// `chosen`, or the exit status when the program ends here.
int program_startup(int argc, char** argv, const char* root, char* chosen, size_t cap);

// Removes this program's stale temporaries ("<file>.tmpXXXXXX" of its own
// files, older than a minute) in the folders it writes; start-up calls it.
void program_remove_stale_temporaries();

// Loads the bindings, verifies the chosen ROM (Die on failure), registers the
// game, builds the console and reads battery RAM.
void program_prepare_console(const char* chosen);

// Opens the game window and runs the game until the user quits; returns 0.
int program_run_game();

// ---- Input ----------------------------------------------------------------
struct ControllerState {
  bool up, down, left, right;
  bool south, east, west, north;
  bool left_shoulder, right_shoulder, start, back;
  int16_t left_x, left_y;          // stick axes, -32768..32767
  int16_t left_trigger, right_trigger;
};
uint16_t controller_word(const ControllerState& st, int deadzone_percent);
// Player 1's keyboard word: bound keys plus the fixed second keys that
// apply (keybinds_second_key).
uint16_t keyboard_word(const uint8_t* keyboard_state);
// Combines the two by the player's source (1 keyboard, 2 controller, else both).
uint16_t joypad_word(int source, uint16_t keyboard, bool have_controller, uint16_t controller);
// The output's line for a controller opened for player 1 (its name), by
// the player's source: with the keyboard alone the controller is not read,
// and the line says so and where to change it.
std::string gamepad_connected_line(int source, const char* name);

// Keys pressed during one frame's events: a key pressed and released again
// before the frame reads the keyboard still counts, once, in that frame.
// Keys the game window took for itself (the fullscreen toggle's) stay out
// of the word until they are released.
struct KeyLatch {
  uint8_t keys[512];   // pressed since the last frame (SDL scancodes)
  uint8_t kept[512];   // taken by the window, out of the word until released
  uint8_t state[512];  // the live state with those keys added
};
void key_latch_press(KeyLatch* l, int scancode);
void key_latch_keep(KeyLatch* l, int scancode);
void key_latch_release(KeyLatch* l, int scancode);
// The keyboard state the frame reads: `live` (SDL_GetKeyboardState's 512
// entries, may be null) with the latched presses held and the kept keys
// left out; the latch is emptied for the next frame.
const uint8_t* key_latch_take(KeyLatch* l, const uint8_t* live);
// What a key event in the game window does: latches a press for the next
// frame's word, or quits (Escape), or toggles fullscreen, whose key and the
// modifiers held with it (from `live`) are then kept out of the word.
enum class GameKey { kNone, kQuit, kToggleFullscreen };
GameKey game_window_key(KeyLatch* l, const SDL_KeyboardEvent& key, int fs_key, int fs_mods, const uint8_t* live);

// Window titles reach the desktop in the character type's encoding: the
// program's UTF-8 titles need a UTF-8 one (the environment's, else
// C.UTF-8). Only the character type: numbers keep the "C" form in which
// the settings files are written. Returns the character type now in use.
const char* program_use_utf8_text();

// ---- Game window ------------------------------------------------------------
// SDL window flag of the Fullscreen setting: 1 borderless (the desktop's own
// mode), 2 exclusive (a real display mode change), anything else windowed.
uint32_t fullscreen_window_flag(int setting);
// Switches between windowed and the setting's fullscreen kind (borderless
// for a windowed setting), starting from the window's real state; true when
// the window is now fullscreen.
bool toggle_fullscreen(SDL_Window* window, int setting);
// The key toggles fullscreen: F11, Alt+Enter, or the chord bound to the
// Fullscreen hotkey (bound_key 0: none). Key repeats are not presses.
bool fullscreen_key(int key, int modifiers, bool repeat, int bound_key, int bound_modifiers);

// ---- Frame pacing ---------------------------------------------------------
constexpr double kNtscFrameRate = 60.09881389744051;
struct PaceClock {
  uint64_t (*now)(void* ctx);
  void (*delay_ms)(void* ctx, uint32_t ms);
  void (*yield)(void* ctx);
  void* ctx;
};
struct FramePacer {
  uint64_t freq;
  double period;
  uint64_t ref;
};
void frame_pacer_init(FramePacer* p, uint64_t freq, uint64_t now);
// Waits for the end of the current frame period and moves the reference on.
void frame_pace_wait(FramePacer* p, const PaceClock* clock);

// ---- Orderly end ------------------------------------------------------------
// Set by SIGINT/SIGTERM; the game loop treats it as a quit request.
extern volatile int g_program_quit_signal;
void program_install_signal_handlers();
