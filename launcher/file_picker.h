// Native open, save and folder dialogs through zenity or kdialog found on
// the PATH (started with an argument vector, never through a shell), with
// the picker's extension filter enforced on the chosen file.
#pragma once

// 1 with a path, 0 when cancelled or refused, -1 for a bad buffer, -2 when
// no native picker is available.
int launcher_try_pick_file(const char* title, const char* const* patterns, int count, const char* filter,
                           char* buf, int size);
int launcher_try_pick_save_file(const char* title, const char* const* patterns, int count, const char* filter,
                                char* buf, int size);
int launcher_try_pick_folder(const char* title, char* buf, int size);
bool launcher_pick_file(const char* title, const char* const* patterns, int count, const char* filter, char* buf,
                        int size);
bool launcher_pick_save_file(const char* title, const char* const* patterns, int count, const char* filter,
                             char* buf, int size);
bool launcher_pick_folder(const char* title, char* buf, int size);
bool launcher_pick_rom(char* buf, int size);
// The folder the following native dialogs open in (null or "" = the
// working folder).
void launcher_picker_set_start_folder(const char* folder);
// True when zenity or kdialog is on the PATH.
bool launcher_native_file_picker_available();
bool launcher_file_picker_selftest();

// The extension check applied to an opened file (exposed for tests).
bool launcher_picker_accepts(const char* path, const char* const* patterns, int count);
// Tests only: use this program instead of searching the PATH ("" = none, null = search).
void launcher_picker_set_program_for_tests(const char* program);
