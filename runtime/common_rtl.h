// Frame-level runtime shared by the program and its tools: the game record,
// the frame counter, RtlRunFrame and its per-frame diagnostics.
#pragma once
#include <cstdint>

// The translated-routine protocol (result codes, recompiled-call stack,
// watchdog) comes with the frame-level runtime.
#include "runtime/recomp_hw.h"

struct SaveLoadInfo;

struct GameInfo {
  const char* title;
  void (*after_rom_load)();
  void (*run_one_frame)();
  void (*draw_ppu_frame)();
  const void* reserved0;
  const char* save_prefix;
  void (*snapshot_save)(SaveLoadInfo* sli);
  void (*snapshot_load)(SaveLoadInfo* sli, int version);
  void (*snapshot_post_load)(int version);
  const void* reserved1;
  int32_t tier2_default;
  int32_t min_snapshot_version;
  uint32_t (*rollback_extra_bound)();
  uint32_t (*rollback_extra_save)(uint8_t* buffer, uint32_t capacity);
  // 1 when the game took its extra rollback data, 0 to refuse the rollback
  // (the console is left untouched).
  int (*rollback_extra_load)(const uint8_t* buffer, uint32_t size);
};

extern const GameInfo* g_rtl_game_info;
void RtlRegisterGame(const GameInfo* info);
const char* rtl_game_title();
int recomp_snap_lookup();
// Tier-2 capture default chosen at registration.
extern bool g_rtl_tier2_default;

extern uint32_t snes_frame_counter;
extern uint8_t g_rtl_speculative_frame;
extern void (*g_framedump_callback)(uint32_t frame, uint8_t* wram);
extern void* g_spc_player;

void RtlSetSpeculativeFrame(uint8_t on);
uint8_t RtlSpeculativeFrame();

// Clears Up+Down and Left+Right held together, for both players.
uint32_t rtl_cancel_opposite_directions(uint32_t input);

// One video frame: latches the pads, arms the watchdog, runs the registered
// frame function, then the per-frame diagnostics and the APU catch-up.
int RtlRunFrame(uint32_t input);

// Frames whose frame function was ended by the watchdog.
extern uint64_t g_rtl_watchdog_trips;

// Run-ahead: 1 while run-ahead is configured with at least one frame and the
// console exists (defined with run-ahead in overlay/snes_runahead.cpp).
int snes_runahead_active();
// The run-ahead query the frame driver and the audio pacing ask; run-ahead
// installs it when it is configured (null: never active).
void rtl_set_runahead_query(int (*active)());
bool rtl_runahead_active();

// Fatal error: "FATAL: %s" on standard error, exit status 1. The program's
// own definition (with a message box) replaces this one.
[[noreturn]] void Die(const char* message);
