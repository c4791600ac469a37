// Battery RAM in files: the host program's save file (chosen at start-up,
// read once, written every 300 frames and at exit) and the runtime's
// save-root set with a backup copy and a migration of an older file name.
// Every write goes to a temporary file first and replaces the old file only
// once the whole buffer is on disk.
#pragma once
#include <cstddef>
#include <cstdint>

extern char g_active_sram_path[1024];  // initially "saves/save.srm"

// Chooses g_active_sram_path relative to the working folder: "saves/save.srm",
// else "save.srm", else a copy of "../saves/save.srm" into "saves/" (kept in
// "../saves" when the copy fails) unless a save was kept in "saves" before
// (a backup of a cleared save, a numbered copy), else a new "saves/save.srm".
const char* sram_choose_active_path();

// Buffer forms. Read: up to `size` bytes into `buf`; the count read, or -1
// when the file does not open. Write: 1 when the whole buffer replaced the
// file; 0 (old file kept, "[SRAM]" line on standard error) otherwise, also
// while writes are off (below) or when `path` names something other than a
// regular file.
long sram_read_file(const char* path, uint8_t* buf, size_t size);
int sram_write_file(const char* path, const uint8_t* buf, size_t size);

// 1 when a save of `size` bytes cannot replace the file at `path`: it holds
// another number of bytes (*had), and every name "<file>.1" to
// "<file>.999" for the copy kept of it is taken, so that nothing is saved.
int sram_other_size_unkept(const char* path, size_t size, long* had);

// The cartridge's buffer (g_sram, g_sram_size) from/to g_active_sram_path.
// A save file that exists but cannot be read whole (no permission, an I/O
// error, fewer bytes than it holds, not a regular file) leaves the buffer as
// it was and turns off every battery-RAM write for the session, so the file
// is never replaced by blank RAM; one "[SRAM]" error line says so.
void load_sram();
// Writes the buffer to g_active_sram_path (every 300 frames and at exit):
// 1 written, 0 failed or nothing to write, -1 writes are off.
int save_sram();
// 1 while writes are off after such a failed load; the error line (for the
// window title) or null.
int sram_writes_blocked();
const char* sram_load_error();
// 1 when writes are off because another running copy holds the save
// (sram_lock_session), not because the save could not be read.
int sram_blocked_by_lock();
// Turns writes back on (a new session; tests).
void sram_reset_block();
// The save in use: while a game runs its copy of the program holds a lock
// on the folder of its battery save (of the file a link names), so that a
// second copy started in the same folder learns of it instead of loading
// and replacing the same save. Taking it: 1 when this process holds it (or
// the folder cannot be locked at all), 0 when another copy holds it; then
// battery writes are off for the session and sram_load_error() says why.
int sram_lock_session(const char* path);
void sram_unlock_session();
// 1 when another running copy holds the lock of the save at `path`.
int sram_in_use_elsewhere(const char* path);
// Creates the folder holding `path` (one level). mkdir's result, or 0 when
// the path has no separator.
int ensure_dir_for_file(const char* path);

// ---- Runtime save root ----------------------------------------------------

// Null or "" restores "saves". A root of 96 characters or more is refused
// (0, the root is unchanged); trailing separators are removed.
int RtlSetSaveRoot(const char* path);
const char* RtlSaveRoot();
int RtlEnsureSaveDir();
// "<root>/save.srm" into buf; its length, or -1 (buf emptied) when it does
// not fit.
int RtlSramFilePath(char* buf, size_t cap);
// Reads the save file into g_sram, falling back to its ".bak" copy when the
// file is missing, shorter than the buffer or unreadable (an unreadable file
// turns writes off as load_sram does).
void RtlReadSram();
// Writes g_sram; the previous file becomes the ".bak" copy (a hard link, so
// the save file's name exists at every moment).
void RtlWriteSram();
// Copies "saves/<name>.srm" to "saves/save.srm" when only the former exists.
void RtlMigrateLegacySram(const char* name);
