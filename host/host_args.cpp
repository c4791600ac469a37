/*
 * Splits the host's command line into the options it knows and the arguments it does not. The
 * parser fills a HostArgs, squeezes the leftovers to the front of the caller's own vector and
 * makes the paths absolute. The caller can then pick its own options out of that vector, and the
 * rejecting function refuses whatever still looks like one. Both print the usage text when they
 * turn a command line down.
 */
#include "host/host_args.h"

#include <cstdio>
#include <cstring>

#include "host/host_paths.h"

void halvex_host_args_usage(const char* program, const char* extra) {
  static const char* const kLines[][2] = {
      {"<rom>", "ROM to run. Optional: the launcher or a\n                        cached rom.cfg supplies one otherwise."},
      {"--rom <path>", "the same thing under a flag, for callers\n                        that build a command line programmatically."},
      {"--no-launcher", "boot straight into the game."},
      {"--launcher", "force the launcher even with a ROM given."},
      {"--config <path>", "use this config.ini instead of anchoring to\n                        the executable's directory."},
      {"--paused", "start paused."},
      {"--script <path>", "run an input script."},
      {"--framedump <dir>", "write frames to this directory."},
      {"--help, -h", "this message."},
  };
  fprintf(stderr, "usage: %s [options] [<rom>]\n\n", program && *program ? program : "<game>");
  for (const auto& l : kLines) fprintf(stderr, "  %-22s%s\n", l[0], l[1]);
  if (extra && *extra) fputs(extra, stderr);
}

int halvex_host_args_parse(int* argc, char*** argv, HostArgs* out) {
  if (!argc || !argv || !out) return 0;
  memset(out, 0, sizeof *out);
  int n = *argc;
  char** v = *argv;
  const char* program = (n > 0 && v && v[0]) ? v[0] : "<game>";
  const char* rom_flag = nullptr;
  const char* positional = nullptr;
  // Entry 0 is the program name, so leftovers start at 1. With `game --paused --foo a.rom b.rom`,
  // --paused and the first bare word are consumed, the vector becomes game, --foo, b.rom, null,
  // and *argc becomes 3.
  int kept = 1;
  for (int i = 1; i < n; i++) {
    char* a = v[i];
    if (!a) continue;
    const char** slot = nullptr;
    if (!strcmp(a, "--help") || !strcmp(a, "-h")) out->help = 1;
    else if (!strcmp(a, "--no-launcher")) out->no_launcher = 1;
    else if (!strcmp(a, "--launcher")) out->launcher = 1;
    else if (!strcmp(a, "--paused")) out->paused = 1;
    else if (!strcmp(a, "--rom")) slot = &rom_flag;
    else if (!strcmp(a, "--config")) slot = &out->config;
    else if (!strcmp(a, "--script")) slot = &out->script;
    else if (!strcmp(a, "--framedump")) slot = &out->framedump;
    else if (!positional && a[0] && a[0] != '-') positional = a;
    else {
      v[kept++] = a;  // kept in place for the caller, in order
      continue;
    }
    if (slot) {
      if (i + 1 >= n || !v[i + 1]) {
        fprintf(stderr, "%s requires a path\n\n", a);
        halvex_host_args_usage(program, nullptr);
        return 0;
      }
      *slot = v[++i];
    }
  }
  if (n > 0) {
    // kept can equal n, so the array needs room for one entry after its n arguments, as the argv
    // of main has.
    v[kept] = nullptr;
    *argc = kept;
  }
  // Help wins over the conflict below; on this return rom is still null and the other paths are as
  // typed.
  if (out->help) return 1;
  if (out->launcher && out->no_launcher) {
    fprintf(stderr, "--launcher and --no-launcher are mutually exclusive\n\n");
    halvex_host_args_usage(program, nullptr);
    return 0;
  }
  out->rom = rom_flag ? rom_flag : positional;
  if (rom_flag && positional && strcmp(rom_flag, positional) != 0)
    fprintf(stderr, "note: --rom %s overrides the positional ROM %s\n", rom_flag, positional);
  struct { const char** p; char* buf; } paths[] = {
      {&out->rom, out->rom_abs}, {&out->config, out->config_abs},
      {&out->script, out->script_abs}, {&out->framedump, out->framedump_abs}};
  // A converted pointer aims into out's own buffer, so a byte copy of the struct would still point
  // into the original. When halvex_abspath returns 0 the argument itself stays in use.
  for (auto& p : paths)
    if (*p.p && halvex_abspath(*p.p, p.buf, sizeof out->rom_abs)) *p.p = p.buf;
  return 1;
}

int halvex_host_args_reject_unknown(int argc, char** argv, const char* program, const char* extra) {
  for (int i = 1; i < argc && argv; i++) {
    const char* a = argv[i];
    // Bare words and a lone "-" are let through.
    if (!a || a[0] != '-' || !a[1]) continue;
    fprintf(stderr, "unknown option: %s\n\n", a);
    halvex_host_args_usage(program, extra);
    return 0;
  }
  return 1;
}
