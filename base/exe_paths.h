// Paths relative to the executable, on top of a small platform layer
// (module file name, absolute path, working folder).
#pragma once
#include <cstddef>

// 1 with the absolute, normalised form of a non-empty path in `out` (the file
// need not exist); 0 with `out` untouched otherwise or when it does not fit.
int halvex_abspath(const char* path, char* out, size_t cap);
// The executable's folder followed by `name`; 1 when it fitted. 0 without
// writing for null/zero arguments or an undeterminable or relative folder.
int halvex_exe_dir_path(const char* name, char* out, size_t cap);
// The executable's file name without a final ".exe" (any case).
int halvex_exe_basename(char* out, size_t cap);

// ---- Platform layer -------------------------------------------------------

// Full file name of the running executable; its length, 0 when unknown or
// when it does not fit in `cap` (1..1,023 characters are accepted).
size_t halvex_platform_module_file_name(char* out, size_t cap);
// Replaces the module file name the layer reports (null restores the real
// one); lets tests stand in for the executable's location.
void halvex_platform_set_module_file_name(const char* path);
// Lexical absolute form: joins a relative path to the working folder and
// resolves ".", ".." and repeated separators without touching the disk.
int halvex_platform_full_path(const char* path, char* out, size_t cap);
int halvex_platform_set_cwd(const char* dir);
