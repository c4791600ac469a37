// Work-RAM frame dumps: for every frame in a chosen range, a small JSON file
// with the CRC-32 of work RAM and a binary copy of the 128 KiB of work RAM.
#pragma once
#include <cstdint>

extern char g_framedump_dir[512];
extern uint32_t g_framedump_start;
extern uint32_t g_framedump_end;
// The hook the frame driver calls after each frame (null: no dumps).
extern void (*g_framedump_callback)(uint32_t frame, uint8_t* wram);

// Stores the directory (at most 511 characters), reads HALVEX_FRAMEDUMP_START
// and HALVEX_FRAMEDUMP_END, creates the directory and installs the hook.
void FrameDump_Init(const char* directory);
// The frame driver's hook: writes "frame_%06u.json" and "frame_%06u_wram.bin"
// for a frame inside the range. Failures are silent.
void framedump_callback(uint32_t frame, uint8_t* wram);
// The standard reflected CRC-32 (polynomial $EDB88320).
uint32_t framedump_crc32(const uint8_t* data, uint32_t size);
