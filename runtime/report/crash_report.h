// Crash reporting: a ring of time-stamped breadcrumbs (echoed to standard
// error), a recorded fatal message, JSON members describing the build, the
// system, SDL, the loaded modules and the breadcrumbs, a time-stamped copy
// of a report file, and a crash drill.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int kHostReportBreadcrumbs = 160;
constexpr size_t kHostReportMessage = 192;

extern char g_game_name[64];
extern char g_build_version[64];
extern char g_output_directory[512];
extern uint32_t g_bc_write_idx;

void host_report_init(const char* game, const char* version);
void host_report_set_output_directory(const char* path);
[[gnu::format(printf, 1, 2)]] void host_report_breadcrumb(const char* format, ...);
void host_report_fatal(const char* message);
int host_report_has_fatal();
void host_report_dump_json(FILE* f);
// The members that do not change while the program runs: build, os, sdl,
// modules (host_report_dump_json = these + breadcrumbs and fatal).
void host_report_dump_static_json(FILE* f);
// Destination path (static storage) or null.
const char* host_report_preserve_crash_copy(const char* path);
// Minidumps are a Windows facility: always null here, no file is created.
const char* host_report_write_minidump(void* exception_pointers);
void host_report_crash_test_tick();
// Installs handlers for fatal signals that write "crash_report_<stamp>.json"
// (UTC) to the output directory with the signal as the fatal message. The
// signal path is async-signal-safe: the folder is opened and the unchanging
// members are formatted beforehand; in the handler only write(2) of that
// text and of the breadcrumbs as they lie, no stdio, locks or allocation.
void host_report_install_crash_handler();
// Formats the unchanging members again (after SDL has started its video and
// audio drivers or more modules were loaded), for the next crash report.
void host_report_refresh_crash_context();

// "crash_report_YYYYMMDD_HHMMSS.json" of a Unix time (UTC) into out (at
// least 64 bytes); safe inside a signal handler.
void hr_crash_file_name(char* out, int64_t unix_time);

// Escapes src as a JSON string body into dst (always terminated; stops
// before a character would start within the last 6 bytes).
void hr_json_escape(char* dst, size_t cap, const char* src);
