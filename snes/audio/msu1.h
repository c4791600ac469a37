// MSU-1 audio and data streaming. Switched on by HALVEX_MSU1 (a pack base
// path or folder; "1", "on", "true" or "auto" wait for the ROM's path). While
// it is on and a base is known, $2000-$2007 are its registers: a byte port
// into "<base>.msu" and playback of "<base>-<n>.pcm" tracks (44,100 Hz
// stereo, optional "MSU1" header with a loop point), mixed into every
// rendered audio block. Register access and mixing hold the APU mutex.
#pragma once
#include <cstdint>

struct SaveLoadInfo;

// (Re)reads HALVEX_MSU1 and resets the device; true when it is switched on.
bool msu1_init();
// Gives the base as the ROM's path without extension, when waiting for one.
void msu1_set_rom_path(const char* path);
// On and a base path known.
bool msu1_enabled();
uint8_t msu1_read(uint32_t address);
void msu1_write(uint32_t address, uint8_t value);
// Adds the playing track to an interleaved stereo block at the device rate
// (called with the APU mutex held).
void msu1_mix(int16_t* out, int frames);
// The base path in use ("" when none).
const char* msu1_base_path();

// Snapshot block: written only while the device is enabled, as a tagged
// block; a load takes it when the stream holds one at this point (and
// applies it only while enabled). False when a tagged block is cut short.
bool msu1_saveload(SaveLoadInfo* sli);
// Bytes msu1_saveload writes now (0 while the device is off).
uint32_t msu1_snapshot_bytes();
