// Entry point of GlimmerfenRecomp and the program's fatal-error exit.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "host/desktop_app.h"
#include "runtime/common_rtl.h"
#include "runtime/rom_image_verify.h"

#ifdef HALVEX_PROGRAM_TEST_DIGESTS
#include <cstring>
#endif

// Shows the message on standard error and, when a display exists, in a box;
// without a display the standard-error line is all there is.
[[noreturn]] void Die(const char* message) {
  fprintf(stderr, "FATAL: %s\n", message ? message : "Unknown fatal error");
  fflush(stderr);
  fflush(stdout);
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Glimmerfen", message ? message : "Fatal Error", nullptr);
  exit(1);
}

#ifdef HALVEX_PROGRAM_TEST_DIGESTS
// Test build only: the expected digests of a synthetic image come from the
// environment, and ROM warnings never open a box.
namespace {
uint8_t s_test_sha[32];
void quiet_box(const char*, const char*) {}
int no_picker(char*, size_t) { return 0; }
void apply_test_digests() {
  halvex_rom_set_warning_box(quiet_box);
  halvex_rom_set_picker(no_picker);
  const char* sha = getenv("HALVEX_TEST_EXPECT_SHA256");
  const char* crc = getenv("HALVEX_TEST_EXPECT_CRC32");
  if (!sha || strlen(sha) != 64 || !crc) return;
  for (int i = 0; i < 32; i++) {
    char byte[3] = {sha[2 * i], sha[2 * i + 1], 0};
    s_test_sha[i] = static_cast<uint8_t>(strtoul(byte, nullptr, 16));
  }
  program_hooks()->expected_sha256 = s_test_sha;
  program_hooks()->expected_crc32 = static_cast<uint32_t>(strtoul(crc, nullptr, 16));
}
}  // namespace
#endif

namespace {
int program_main(int argc, char** argv) {
#ifdef HALVEX_PROGRAM_TEST_DIGESTS
  apply_test_digests();
#endif
  // Console attachment and the 1 ms timer resolution are desktop-Windows
  // services; on this platform there is nothing to do for either.
  char chosen[1024];
  int rc = program_startup(argc, argv, nullptr, chosen, sizeof chosen);
  if (rc >= 0) return rc;
  program_prepare_console(chosen);
  return program_run_game();
}

// The C runtime hands every start-up constructor the argument vector.
int s_argc = 0;
char** s_argv = nullptr;
__attribute__((constructor)) void keep_arguments(int argc, char** argv, char**) {
  s_argc = argc;
  s_argv = argv;
}
}  // namespace

int main(int argc, char** argv) { return program_main(argc, argv); }

// The Windows GUI entry's counterpart: main with the runtime's arguments.
// Nothing calls it; start-up enters main directly.
int WinMain() { return program_main(s_argc, s_argv); }
