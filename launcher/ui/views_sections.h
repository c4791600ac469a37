// The controller configuration view's sections and the decisions they take
// (which sections a page shows, captions, the gyro meter, the assist
// shortcut columns), the accessory-pak choice, and the registry predicates of
// the dashboard panels that other consoles' views draw. The decisions are
// free functions so they can be checked without a window.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/launcher_views.h"

struct LauncherModel;
struct LauncherTheme;
struct LauncherGamepadInfo;
struct RecompLauncherCModCallbacks;
struct LauncherRgba;

// ---- drawing helpers shared by the view files (views_shared.cpp) ----
void eyebrow_tracked(const char* text, const LauncherTheme& th);
void state_mark(bool ok, const LauncherTheme& th);
void draw_source_selectables(LauncherModel* m, int p);  // views_dashboard.cpp
// Set by the frame (views_frame.cpp) as the window appears without a game to
// start: the game panel's Browse button takes the keyboard this frame.
extern bool s_browse_focus_due;
// Set by the frame as the Settings or Controller page opens: the page's first
// control takes the keyboard, with its ring (page_first_control).
extern bool s_page_focus_due;
// Set when an imported save was refused: the keyboard goes back to Import,
// not on to PLAY, as the file browser closes.
extern bool s_import_focus_due;
void page_first_control();

// ---- sections of the controller configuration view ----
enum ControllerSection : uint32_t {
  kCfgSource = 1u << 0,
  kCfgPak = 1u << 1,
  kCfgMouse = 1u << 2,
  kCfgMotion = 1u << 3,
  kCfgCamera = 1u << 4,
  kCfgBinds = 1u << 5,
  kCfgZapper = 1u << 6,
  kCfgAssist = 1u << 7,
};
// The sections player p's page shows, in the order above. camera_feature:
// the host's mods interface reports an enabled camera feature.
uint32_t controller_view_sections(const LauncherModel* m, int p, bool camera_feature);

// The console whose gamepad-profile buttons the source section shows.
enum PadProfileFlow { kPadFlowNone = 0, kPadFlowSnes = 1, kPadFlowN64 = 2, kPadFlowPsx = 3 };
PadProfileFlow pad_profile_flow(const LauncherModel* m);
// The profile buttons act on player p's controller: source 2 with a GUID.
bool pad_profile_buttons_enabled(const LauncherModel* m, int p);
// x of a 130-wide button that wants to end at the content's right edge:
// there when that lies right of the cursor, else at the cursor.
float right_button_x(float right_edge, float cursor_x, float width);
// A rename dialog can be confirmed only with some text.
bool rename_can_confirm(const char* text);

// Mouse rows: the name of the pad button that mouse row `row` is bound to,
// or "None" when the index lies outside the profile's buttons.
const char* mouse_bind_preview(const LauncherModel* m, int row);
extern const char* const kMouseRows[3];

// Motion meter of player 1's controller.
struct GyroReading {
  const LauncherGamepadInfo* pad;  // player 1's controller, null when none
  bool has_gyro;                   // the found controller reports a gyro
  float rate;                      // rad/s (0 without gyro)
  float output;                    // -128 x rate x sensitivity, within +-1536
  float needle;                    // output / 1536
  std::string heading;             // controller name or the reason there is none
};
const LauncherGamepadInfo* gyro_find_pad(const LauncherModel* m, const LauncherGamepadInfo* pads, int n);
GyroReading gyro_reading(const LauncherModel* m, const LauncherGamepadInfo* pads, int n);
// "Output %+.0f / 1536   Sensor %+.2f rad/s" of a reading.
std::string gyro_output_text(const GyroReading& r);

// Camera actions and their gamepad defaults.
extern const char* const kActionLabels[12];
extern const char* const kPadDefaults[12];

// ---- assist shortcuts (also the assist tools page) ----
// Whether the bindings table has a controller column, for the connected
// controllers given (assist_pad_column_available uses this frame's list).
bool assist_pad_column_available_in(const LauncherModel* m, const LauncherGamepadInfo* pads, int n);
bool assist_pad_column_available(const LauncherModel* m);
// Whether the chord hint under the table is drawn.
bool assist_chord_hint_shown(const LauncherModel* m);
void draw_assist_pad_chord_hint(const LauncherModel* m, const LauncherTheme* th);
// Caption of an assist slot's pad code ("select + %s" for a single button on
// the PlayStation profile).
void assist_pad_caption(const LauncherModel* m, int code, char* out, size_t cap);
// Caption of a keyboard code shown by its SDL scancode name.
std::string scancode_caption(int code);
// Line under the assist table when the controller column is hidden.
const char* assist_hidden_note(const LauncherModel* m);

// ---- Auto Map status ----
// The status line while Auto Map runs (step = started bindings, N buttons,
// name of the button being asked for): "Auto Map %d/%d - press %s%s".
std::string automap_status_text(int step, int count, const char* name, bool pad_mode);
// Index into the Auto Map order shown by the status line.
int automap_status_index(int step, int count);

// ---- controller pak ----
struct PakKind {
  int32_t kind;
  const char* label;
  const char* body;  // the module's part drawn under the picker (null: none)
};
extern const PakKind kPakKinds[2];
// Row of kPakKinds selected for port p.
const PakKind& pak_kind_of(const LauncherModel* m, int p);
void pak_kind_picker(LauncherModel* m, int p, float width);

// ---- other consoles' dashboard panels (views_panels.cpp) ----
extern bool g_save_fill_h;  // the save panel fills the rest of its column
extern LauncherTexture g_memcard, g_tpak, g_cart[5];
extern LauncherTexture g_verdict[4];  // ok, warn, bad, none
// The disc verdict of disc-based profiles: the verdict line with its icon,
// the disc selector of a multi-disc set and the checklist.
void draw_verdict_block(LauncherModel* m, const LauncherTheme& th, float width);
void request_bios_picker(LauncherModel* m, const char* title, bool inline_browser);
// Text and icon index (into g_verdict) of the verdict line.
const char* verdict_line_text(const LauncherModel* m, int* icon);
void draw_save_row(LauncherModel* m, const LauncherTheme& th);

// ---- registry predicates of the other consoles' dashboard panels ----
int avail_identity(const LauncherModel* m);
int avail_save(const LauncherModel* m);
int avail_tpak(const LauncherModel* m);

// ---- section drawing (controller view) ----
void draw_controller_config_view(LauncherModel* m, const LauncherTheme* th);

// ---- test hook: controls submitted by the controller view ----
struct ViewsItem {
  std::string label;
  unsigned id;
  float x0, y0, x1, y1;
  bool disabled;
  bool shown;  // not clipped away (by a panel drawn too short, say)
};
void views_item_log_enable(bool on);
void views_item_log_clear();
const std::vector<ViewsItem>& views_item_log();
// Records the last submitted control under a label (while the log is on).
void views_log_item(const char* label);
// Finds the last logged control with that label (null when none).
const ViewsItem* views_item_find(const char* label);
