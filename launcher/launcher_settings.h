// The user settings record shared by the game runner and the launcher, the
// table of its "config.ini" keys, the launcher's table-driven reader and
// writer, the host's two small readers and the in-place INI key writer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/launcher_desc.h"

// Plain record: copied whole between the host, the launcher model and the
// change-detection snapshot; no pointers. Field order is fixed.
struct LauncherSettings {
  int32_t OutputMethod;       // 0 SDL renderer, 1 SDL software, 2 OpenGL
  int32_t WindowScale;        // 1..8 x 256x224
  int32_t Fullscreen;         // 0 off, 1 borderless, 2 exclusive
  int32_t IgnoreAspectRatio;
  int32_t LinearFiltering;
  int32_t WidescreenView;
  int32_t EnableAudio;
  int32_t AudioFreq;          // 8000..96000
  int32_t Volume;             // 0..100
  int32_t Source[8];          // 0 none, 1 keyboard, 2 game controller
  int32_t Deadzone[8];        // percent
  int32_t SkipLauncher;
  int32_t Msu1Enabled;
  char Msu1Dir[512];
  int32_t PadMode[8];
  int32_t DisplayAspect;      // 0 4:3, 1 8:7, 2 1:1
  int32_t WindowWidth;        // 960/1280/1600/1920, 0 = 960
  int32_t RendererIndex;
  int32_t Supersampling;      // 1..4
  int32_t AntiAliasing;       // 0, 2, 4, 8
  int32_t TextureFilter;
  int32_t ScreenKind;
  int32_t FrameInterpolation;
  int32_t InterpolationFps;   // 0, 90, 120, 144, 165, 240
  int32_t SpuHighQuality;
  int32_t SkipFmv;
  int32_t TurboLoads;
  int32_t Language;
  char BiosPath[512];
  char MemcardPath[2][512];
  int32_t MemcardEnabled[2];
  char AudioDevice[128];      // "" = system default
  char TpakRomPath[4][512];
  char TpakSavePath[4][512];
  int32_t TpakEnabled[4];
  int32_t MouseSource;
  float MouseSensitivity;     // 0.01..0.5
  int32_t MouseInvertX;
  int32_t MouseInvertY;
  int32_t MouseBind[3];       // pad button per mouse button, -1 none
  int32_t IntegerScale;
  int32_t HdPackEnabled;
  char HdPackDir[512];
  int32_t WidescreenCells;    // 1..16, 0 = 8
  int32_t AdaptiveView;
  char NetplayName[64];
  uint8_t NetplaySession[236];
  char Guid[8][40];           // SDL joystick GUID text per player
  float GyroSensitivity;      // 0.25..4
  int32_t SharpFractionalScaling;
  int32_t AffineFilter;
  char SolarZip[16];
  char SolarCountry[8];
  int32_t SolarSource;
  int32_t SolarManualStep;
  int32_t SolarFullSun;
  int32_t DisplayLayout;
  int32_t GeometryCorrection;
  int32_t PerspectiveTexturing;
  int32_t Multitap;
  int32_t MultitapAnalog;
  int32_t AssistEnabled;
  int32_t KeyBinds[8][24];
  int32_t PadBinds[8][24];
  int32_t FastForwardSpeed;
  int32_t AssistKeys[8];
  int32_t AssistPads[8];
  int32_t RewindDepth;        // 1..600
  int32_t RewindInterval;     // 1..60
  char ConsoleNickname[64];
  char Shader[512];
  int32_t FmvFilter;          // 1 nearest, 2 bilinear, 3 sharp, 4 bicubic
  int32_t VSync;              // 1 on, 2 off, 3 adaptive (0 shown as on)
  int32_t RomPatchEnabled;
  char RomPatchPath[512];
  char PatchedRomPath[512];
  char PatchedSha1[41];
  char PatchedCrc32[9];
  int32_t RewindEnabled;
  int32_t DiscSlot;
  int32_t VirtualStylus;
  int32_t FrameBlend;
  int32_t RunAhead;           // 0..4
  char Renderer[64];
  int32_t PadSlot[8];         // joystick instance id + 1, 0 none
  int32_t Scanlines;
  int32_t ScanlineStrength;   // 1..100 (0 shown as 50)
  int32_t NetplayView;
};

extern LauncherSettings g_settings;

// Zero-fills the record and applies the host program's presets: WindowScale
// 3, LinearFiltering 1, EnableAudio 1, AudioFreq 44100, Volume 100, player
// 1 on the keyboard with a deadzone of 10.
void launcher_settings_host_defaults(LauncherSettings* s);

// Which descriptor flag must be on for a table row to be read and written.
enum LauncherSettingGate : int32_t {
  kGateAlways = 0,
  kGateShader,
  kGateDisplayAspect,
  kGateFrameBlend,
  kGateVSync,
  kGateRenderer,
  kGateMsu1,
  kGateRunAhead,
  kGateRewind,
};

enum LauncherSettingType : int32_t {
  kSettingInt = 0,
  kSettingBool = 1,
  kSettingString = 2,
  kSettingOutputMethod = 3,
  kSettingVSync = 4,
  kSettingDisplayAspect = 5,
};

struct LauncherSettingSpec {
  const char* section;
  const char* key;
  size_t offset;  // of the field inside LauncherSettings
  size_t size;    // field size in bytes
  LauncherSettingGate gate;
  LauncherSettingType type;
  int32_t min;
  int32_t max;
};

constexpr int kSettingsCount = 26;
extern const LauncherSettingSpec kSettings[kSettingsCount];

// What the table-driven reader and writer need of the game descriptor.
struct LauncherSettingsGates {
  const char* console_label;
  const char* config_path;  // null or "" = "config.ini" in the working folder
  int32_t shader, display_aspect, frame_blend, vsync, renderer, msu1, run_ahead, rewind;
};

// 1 when the label equals "SUPER NINTENDO" ignoring case.
int launcher_settings_supported_label(const char* console_label);
void launcher_settings_load_gates(LauncherSettings* settings, const LauncherSettingsGates* gates);
void launcher_settings_save_gates(const LauncherSettings* settings, const LauncherSettings* snapshot,
                                  const LauncherSettingsGates* gates);

// Descriptor forms: gates, label and config path come from the descriptor.
int launcher_settings_supported(const LauncherGameDesc* desc);
void launcher_settings_load(LauncherSettings* settings, const LauncherGameDesc* desc);
void launcher_settings_save(const LauncherSettings* settings, const LauncherSettings* snapshot,
                            const LauncherGameDesc* desc);

// Whole-string equality ignoring ASCII letter case.
int equal(const char* a, const char* b);

// Sets `key` in `section` of the INI file at `path` in place, keeping every
// other line. A null value writes an empty one. The file is replaced through a
// temporary file, so a failed write keeps the old file. Section, key or value
// holding CR or LF (or a section holding ']'), text too long for a line, and
// an existing file that cannot be read are refused. Returns 1 when written,
// else 0 after an "[ini]" line on standard error.
int launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value);

// The same for several keys: one read and one replacement of the file, in
// the order given. Nothing is written when any key is refused.
struct LauncherIniKv {
  const char* section;
  const char* key;
  const char* value;
};
int launcher_ini_kv_write_many(const char* path, const LauncherIniKv* kvs, int count);

// Host readers of the file named by g_config_path: exact section and key,
// first occurrence. 1 when found (out filled), else 0 with out untouched.
extern char g_config_path[1024];
int ini_read_int(const char* section, const char* key, int* out);
int ini_read_string(const char* section, const char* key, char* out /* 128 bytes */);
