// Entry point of GlimmerfenRecomp and the program's fatal-error exit.
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host/desktop_app.h"
#include "base/env.h"
#include "runtime/report/fatal.h"
#include "runtime/rom/intake.h"

namespace {

constexpr int kFatalStatus = 1;
constexpr int kFatalBoxSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// "/proc/self/task/<tid>/children" of the thread that shows the fatal box,
// made before the handler is armed (the handler only reads it).
char s_box_children[64];

// While the fatal box is up, SIGTERM, SIGINT, SIGHUP (the terminal or the
// session went away) and SIGQUIT end the process at once with the fatal
// status: the box waits for a click (in a child process on X11), so a
// logout or a supervisor could not end the program otherwise. The box's
// own process goes first, so it never stays on screen without its
// program; everything here is async-signal-safe.
void end_fatal_box(int) {
  int fd = s_box_children[0] ? ::open(s_box_children, O_RDONLY | O_CLOEXEC) : -1;
  if (fd >= 0) {
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    long pid = 0;
    for (ssize_t i = 0; i < n; i++) {
      if (buf[i] >= '0' && buf[i] <= '9') {
        pid = pid * 10 + (buf[i] - '0');
      } else {
        if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
        pid = 0;
      }
    }
    if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
  }
  _exit(kFatalStatus);
}

// The process the box's own process (SDL forks one on X11) belongs to.
pid_t s_box_owner = 0;

// In the box's process, right after the fork: it asks to be ended when its
// program ends by any means, a signal no handler sees (SIGKILL) included,
// and ends at once if the program is already gone. Only system calls here:
// the fork came from a program with other threads.
void box_process_follows_its_program() {
  if (s_box_owner == 0) return;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != s_box_owner) _exit(kFatalStatus);
}

void arm_fatal_box_signals() {
  if (s_box_owner == 0) {
    s_box_owner = ::getpid();
    pthread_atfork(nullptr, nullptr, box_process_follows_its_program);
  }
  snprintf(s_box_children, sizeof s_box_children, "/proc/self/task/%ld/children", static_cast<long>(syscall(SYS_gettid)));
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = end_fatal_box;
  sigemptyset(&sa.sa_mask);
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kFatalBoxSignals) {
    sigaction(sig, &sa, nullptr);
    sigaddset(&set, sig);
  }
  // A signal that came before the handler was armed is not lost.
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  if (g_program_quit_signal) _exit(kFatalStatus);
}

}  // namespace

// Shows the message on standard error and, when a display exists, in a box;
// without a display the standard-error line is all there is.
[[noreturn]] void Die(const char* message) {
  fprintf(stderr, "FATAL: %s\n", message ? message : "Unknown fatal error");
  fflush(stderr);
  fflush(stdout);
  arm_fatal_box_signals();
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Glimmerfen", message ? message : "Fatal Error", nullptr);
  exit(kFatalStatus);
}

#ifdef HALVEX_PROGRAM_TEST_DIGESTS
// Test build only: the expected digests of a synthetic image come from the
// environment, and ROM warnings never open a box.
namespace {
uint8_t s_test_sha[32];
void quiet_box(const char*, const char*) {}
int no_picker(char*, size_t) { return 0; }
// The display drops right after the start-up check found it: the windows
// opened later find none.
int (*s_checked_display)(char*, size_t) = nullptr;
int display_then_drop(char* err, size_t cap) {
  int ok = s_checked_display ? s_checked_display(err, cap) : 1;
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  return ok;
}
void apply_test_digests() {
  if (const char* drop = halvex_env_now("HALVEX_TEST_DISPLAY_DROPS"); drop && *drop) {
    s_checked_display = program_hooks()->display_ok;
    program_hooks()->display_ok = display_then_drop;
  }
  halvex_rom_set_warning_box(quiet_box);
  halvex_rom_set_picker(no_picker);
  const char* sha = halvex_env_now("HALVEX_TEST_EXPECT_SHA256");
  const char* crc = halvex_env_now("HALVEX_TEST_EXPECT_CRC32");
  // A fatal error once the game's signal handlers are in place, for the
  // tests of the fatal box.
  if (const char* die = halvex_env_now("HALVEX_TEST_DIE_AT_START")) {
    program_install_signal_handlers();  // as while the game runs
    Die(die);
  }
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
  program_use_utf8_text();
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
[[gnu::constructor]] void keep_arguments(int argc, char** argv, char**) {
  s_argc = argc;
  s_argv = argv;
}
}  // namespace

int main(int argc, char** argv) { return program_main(argc, argv); }

// The Windows GUI entry's counterpart: main with the runtime's arguments.
// Nothing calls it; start-up enters main directly.
int WinMain() { return program_main(s_argc, s_argv); }
