// ROM image intake: loading and verifying the supported image, the "rom.cfg"
// file that remembers the last ROM, a general loader with digest checks, and
// the command-line ROM resolvers with their file picker.
#pragma once
#include <cstddef>
#include <cstdint>

// Loads `path`, strips a 512-byte copier header and checks size, SHA-256 and
// CRC32 of the payload against the given digests (the game's are
// load_and_verify_rom, game/rom_digests.h; tests verify synthetic images
// with their own). Returns the 2,097,152-byte payload (malloc; the caller
// frees it) and sets *out_size, or returns null with a message in `err` (cut
// at its capacity). Never prints.
uint8_t* load_and_verify_rom_expect(const char* path, size_t* out_size, char* err, size_t err_cap,
                                    const uint8_t expected_sha256[32], uint32_t expected_crc32);
// The same checks on an image in memory (the whole file, a copier header
// included): the payload (malloc) or null with the message.
uint8_t* rom_verify_image(const uint8_t* file, size_t size, size_t* out_size, char* err, size_t err_cap,
                          const uint8_t expected_sha256[32], uint32_t expected_crc32);

// Limits checked before any read: the general loader takes images of the
// cartridge profiles (at most 64 MiB and a copier header); "rom.cfg" holds
// one line of at most 4 KiB.
constexpr uint64_t kRomImageMaxBytes = (64u << 20) + 512;
constexpr uint64_t kRomCacheMaxBytes = 4096;

struct RomImage {
  uint8_t* data;           // whole file (malloc; the caller frees it)
  const uint8_t* payload;  // inside data, after a copier header if any
  size_t payload_size;
};
// 1 with the record filled; 0 with every field null or zero.
int rom_image_load(const char* path, RomImage* out);

int halvex_rom_is_readable(const char* path);
// Index of the first digest equal to the payload's SHA-256, or -1.
int halvex_rom_match_sha256(const char* path, const uint8_t (*digests)[32], int count);
// 1 when the payload matches or nothing is expected (CRC 0, null digest);
// else 0 after a "Wrong ROM" warning.
int halvex_rom_verify_crc32(const char* path, uint32_t expected_crc);
int halvex_rom_verify_sha256(const char* path, const uint8_t* expected_sha256);

// "rom.cfg" beside the executable (or in the working folder). Read: 1 with
// the remembered path in `buf`; 0 for a missing or empty file, for a path
// that does not fit (it is never cut) and for a file over 4 KiB or not a
// regular file (refused before it is read, with a "[rom.cfg]" line). Write: temporary file + rename; a
// path holding a line break is refused.
int halvex_rom_cache_read(char* buf, size_t cap);
int halvex_rom_cache_write(const char* rom_path);
// Redirects "rom.cfg" to another file (null restores the default).
void halvex_rom_cache_set_file(const char* path);

// Native open-file dialog "Select SNES ROM". 1 when a file was chosen; 0 when
// the user cancelled or no desktop dialog helper exists.
int halvex_pick_rom_file(char* buf, size_t cap);

int halvex_launcher_resolve_rom(int argc, char** argv, char* buf, size_t cap, uint32_t expected_crc);
int halvex_launcher_resolve_rom_sha256(int argc, char** argv, char* buf, size_t cap, const uint8_t* expected_sha256);
int halvex_launcher_resolve_rom_sha256_multi(int argc, char** argv, char* buf, size_t cap,
                                             const uint8_t (*digests)[32], int count);

// Replaceable user-facing hooks (tests set them): the warning box and the
// file picker. Null restores the default.
using HalvexWarningBoxFn = void (*)(const char* title, const char* text);
using HalvexPickFileFn = int (*)(char* buf, size_t cap);
void halvex_rom_set_warning_box(HalvexWarningBoxFn fn);
void halvex_rom_set_picker(HalvexPickFileFn fn);
