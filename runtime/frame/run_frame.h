// Frame-level runtime shared by the program and its tools: the game record's
// registration (the record itself is runtime/bus/game_record.h), RtlRunFrame and
// its per-frame diagnostics. The frame counter it moves on is
// runtime/bus/frame_counter.h, the fatal end Die runtime/report/fatal.h.
#pragma once
#include <cstdint>

#include "runtime/bus/game_record.h"
// The translated-routine protocol (result codes, recompiled-call stack,
// watchdog) comes with the frame-level runtime.
#include "runtime/bodies/protocol.h"

int recomp_snap_lookup();
// Tier-2 capture default chosen at registration.
extern bool g_rtl_tier2_default;

extern uint8_t g_rtl_speculative_frame;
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
