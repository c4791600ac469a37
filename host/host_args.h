// Second command-line parser of the host, with its usage text.
#pragma once

struct HostArgs {
  const char* rom;        // null, the absolute copy below, or the argument itself
  const char* config;
  const char* script;
  const char* framedump;
  int paused;
  int launcher;
  int no_launcher;
  int help;
  char rom_abs[1024];
  char config_abs[1024];
  char script_abs[1024];
  char framedump_abs[1024];
};

// Parses and compacts the vector: arguments it did not consume stay, in
// order, after the program name, followed by a null entry. 1 parsed, 0 on an
// error (after printing the message and the usage).
int halvex_host_args_parse(int* argc, char*** argv, HostArgs* out);
// 1 when no option is left in the vector; else prints it and returns 0.
int halvex_host_args_reject_unknown(int argc, char** argv, const char* program, const char* extra);
void halvex_host_args_usage(const char* program, const char* extra);
