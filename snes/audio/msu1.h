// MSU-1 audio and data streaming. Switched on by HALVEX_MSU1 (a pack base
// path or folder; "1", "on", "true" or "auto" wait for the ROM's path). While
// it is on and a base is known, $2000-$2007 are its registers: a byte port
// into "<base>.msu" and playback of "<base>-<n>.pcm" tracks (44,100 Hz
// stereo, optional "MSU1" header with a loop point), mixed into every
// rendered audio block. Register access and mixing hold the APU mutex.
#pragma once
#include <cstdint>

struct SaveLoadInfo;

// The device's snapshot block: what the registers, the two files and the
// mixer hold, with the files as their positions.
struct Msu1Block {
  char tag[4];        // "MSU1"
  uint32_t size;      // the bytes after the tag and size (72)
  uint8_t dataSeek[4];
  uint64_t dataPos;   // the data file's position (the seek offset while it is closed)
  uint8_t dataOpenTried;
  uint16_t track;
  uint8_t trackOpen;
  uint64_t trackPos;
  uint8_t playing, repeat, trackMissing, volume;
  uint16_t trackLow;
  uint8_t carryCount;  // frames the mixer carries into its next block
  double phase;
  uint32_t carry[8];
};

// The block's layout (base/bytes.h), which saving and loading both walk.
template <class C, class B>
constexpr void msu1_block_layout(C& c, B& b) {
  c.bytes(b.tag, 4);
  c(b.size);
  c.each(b.dataSeek);
  c(b.dataPos);
  c(b.dataOpenTried);
  c(b.track);
  c(b.trackOpen);
  c(b.trackPos);
  c(b.playing);
  c(b.repeat);
  c(b.trackMissing);
  c(b.volume);
  c(b.trackLow);
  c(b.carryCount);
  c.gap(1);
  c(b.phase);
  c.each(b.carry);
}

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
